// The metadata panel of the document information preview: one item per
// fact about the document (edited, viewed, size, shared, printed,
// presented), each an icon, a title and a read-only value text field. An
// item is addressed by its item id, which is also the value field's control
// id and the string resource of its title. The panel lays its items out in
// columns (tablets) or as a list of rows (phones).
//
// Operations return null or a UE2Error the caller destroys; a null panel
// gives "<operation> invalid params".
#pragma once

#include <stdint.h>

struct UE2Application;
struct UE2Control;
struct UE2Panel;
struct UE2Image;
struct UE2Label;
struct UE2TextField;
struct UE2Error;

// One row of the item table: the word the view builds type-specific icon
// styles from, the icon style at creation (empty or null: no icon), the
// item id and the string resource of the value shown before any is set.
typedef struct DocumentInfoView_MetadataEntry {
  const char *iconType;
  const char *iconStyle;
  int32_t id;
  int32_t initialText;
} DocumentInfoView_MetadataEntry;

typedef struct DocumentInfoView_MetadataItem {
  struct UE2Image *icon; // or null
  struct UE2Label *title;
  struct UE2TextField *value;
} DocumentInfoView_MetadataItem;

typedef struct DocumentInfoView_Metadata {
  struct UE2Application *application;
  struct UE2Panel *panel; // "panel.documentInfoView.metaData"
  DocumentInfoView_MetadataItem *items;
  int32_t count;
  int32_t type; // 0 columns, 1 list, other: nothing laid out
} DocumentInfoView_Metadata;

// Builds the panel from count rows of table; *out is cleared first.
struct UE2Error *DocumentInfoView_Metadata_create(struct UE2Application *application,
                                                  const DocumentInfoView_MetadataEntry *table, int32_t count,
                                                  int32_t type, DocumentInfoView_Metadata **out);
// Null is ignored.
void DocumentInfoView_Metadata_destroy(DocumentInfoView_Metadata *metadata);
// The item's value text; "DocumentInfoView_Metadata_update cannot find
// match item" for an id no item has.
struct UE2Error *DocumentInfoView_Metadata_update(DocumentInfoView_Metadata *metadata, int32_t id, const char *text);
struct UE2Error *DocumentInfoView_Metadata_updateIcon(DocumentInfoView_Metadata *metadata, int32_t id,
                                                      const char *style);
// The title's text colour (0xRRGGBB).
struct UE2Error *DocumentInfoView_Metadata_updateTitleColour(DocumentInfoView_Metadata *metadata, int32_t id,
                                                             uint32_t colour);
// Takes an item out and re-lays the rest; an id no item has succeeds.
struct UE2Error *DocumentInfoView_Metadata_remove(DocumentInfoView_Metadata *metadata, int32_t id);
struct UE2Error *DocumentInfoView_Metadata_setType(DocumentInfoView_Metadata *metadata, int32_t type);
struct UE2Error *DocumentInfoView_Metadata_setDimensions(DocumentInfoView_Metadata *metadata, int32_t width,
                                                         int32_t height);
struct UE2Error *DocumentInfoView_Metadata_getDimensions(DocumentInfoView_Metadata *metadata, int32_t *width,
                                                         int32_t *height);
struct UE2Error *DocumentInfoView_Metadata_setPosition(DocumentInfoView_Metadata *metadata, int32_t x, int32_t y);
struct UE2Error *DocumentInfoView_Metadata_getPosition(DocumentInfoView_Metadata *metadata, int32_t *x, int32_t *y);
struct UE2Error *DocumentInfoView_Metadata_setVisible(DocumentInfoView_Metadata *metadata, int32_t visible);
struct UE2Error *DocumentInfoView_Metadata_addToPanel(DocumentInfoView_Metadata *metadata, struct UE2Panel *panel);
// The panel (not a new reference).
struct UE2Error *DocumentInfoView_Metadata_getControl(DocumentInfoView_Metadata *metadata, struct UE2Control **out);
