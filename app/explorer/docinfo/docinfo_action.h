// The document information view's action bar: a panel holding a one-row
// (portrait) or one-column (landscape) grid of cells, one action button per
// cell (copy, rename, slideshow, share, print, delete). The view builds it
// from a table of button styles and action ids, removes the actions that do
// not apply, enables and disables single actions or the whole bar, and
// hears the chosen action id through its select handler. Buttons glow
// while pressed; disabled actions and a disabled bar are greyed.
//
// Operations return null or a UE2Error the caller destroys; a null bar
// gives "<operation> invalid params".
#pragma once

#include <stdint.h>

struct UE2Application;
struct UE2Control;
struct UE2Panel;
struct UE2Grid;
struct UE2Button;
struct UE2Error;

// One row of the action table: the button's style and the action id (the
// button's control id).
typedef struct DocumentInfoView_ActionEntry {
  const char *style;
  int32_t id;
  int32_t caption; // string resource of the word under the picture, 0 for none
} DocumentInfoView_ActionEntry;

typedef struct DocumentInfoView_Action DocumentInfoView_Action;

// Called with the bar, the chosen action id, the pressed button and the
// handler's user data.
typedef void (*DocumentInfoView_Action_SelectHandler)(DocumentInfoView_Action *bar, int32_t actionId,
                                                      struct UE2Button *button, void *userData);

typedef struct DocumentInfoView_ActionItem {
  struct UE2Panel *cell;    // "panel.default", clipping off, a child of the grid
  struct UE2Button *button; // the row's style, control id = action id
  struct UE2Label *caption; // the word under the button, or null
} DocumentInfoView_ActionItem;

struct DocumentInfoView_Action {
  struct UE2Application *application;
  struct UE2Panel *panel; // "panel.documentInfoView.action" or its ".landscape" form
  struct UE2Grid *grid;   // "panel.default", grid type 0x2002
  int32_t count;
  DocumentInfoView_ActionItem **items; // room for the table's rows
  int32_t type;                        // 0 row, 1 column
  int32_t autoExpand;
  int32_t cellWidth, cellHeight; // "panel.documentInfoView.action.cell"
  DocumentInfoView_Action_SelectHandler selectHandler;
  void *selectUserData;
};

enum { DocumentInfoView_Action_GridType = 0x2002 };

// Builds the bar from count rows of table; *out is cleared first.
struct UE2Error *DocumentInfoView_Action_create(struct UE2Application *application,
                                                const DocumentInfoView_ActionEntry *table, int32_t count,
                                                int32_t type, int32_t autoExpand, DocumentInfoView_Action **out);
// Destroys every item, the grid and the panel; null is ignored.
void DocumentInfoView_Action_destroy(DocumentInfoView_Action *bar);
struct UE2Error *DocumentInfoView_Action_setOnSelectHandler(DocumentInfoView_Action *bar,
                                                            DocumentInfoView_Action_SelectHandler handler,
                                                            void *userData);
// Enables or disables (and greys) the whole bar.
struct UE2Error *DocumentInfoView_Action_setPanelEnabled(DocumentInfoView_Action *bar, int32_t enabled);
// Enables or disables (and greys) the cell of one action; an id no item has
// changes nothing.
struct UE2Error *DocumentInfoView_Action_setEnabled(DocumentInfoView_Action *bar, int32_t actionId, int32_t enabled);
// Takes an action out and re-lays the rest; an id no item has succeeds.
struct UE2Error *DocumentInfoView_Action_removeAction(DocumentInfoView_Action *bar, int32_t actionId);
// Restyles the bar for the layout type and sizes it along the screen.
struct UE2Error *DocumentInfoView_Action_setType(DocumentInfoView_Action *bar, int32_t type);
struct UE2Error *DocumentInfoView_Action_setAutoExpand(DocumentInfoView_Action *bar, int32_t autoExpand);
struct UE2Error *DocumentInfoView_Action_setDimensions(DocumentInfoView_Action *bar, int32_t width, int32_t height);
struct UE2Error *DocumentInfoView_Action_getDimensions(DocumentInfoView_Action *bar, int32_t *width, int32_t *height);
struct UE2Error *DocumentInfoView_Action_setPosition(DocumentInfoView_Action *bar, int32_t x, int32_t y);
struct UE2Error *DocumentInfoView_Action_getPosition(DocumentInfoView_Action *bar, int32_t *x, int32_t *y);
struct UE2Error *DocumentInfoView_Action_setVisible(DocumentInfoView_Action *bar, int32_t visible);
struct UE2Error *DocumentInfoView_Action_addToPanel(DocumentInfoView_Action *bar, struct UE2Panel *panel);
// The bar panel (not a new reference).
struct UE2Error *DocumentInfoView_Action_getControl(DocumentInfoView_Action *bar, struct UE2Control **out);

// The button handlers every action carries: select reports the action,
// the mouse handler shows the application's press glow from press to
// release.
void actionItemselectHandler(uintptr_t application, uintptr_t button, void *bar);
void actionMouseHandler(uintptr_t application, uintptr_t control, uintptr_t event, uintptr_t pointer, void *bar);
