// The dashboard's tile: a panel holding an icon, an optional signed-in
// badge (the cloud services' tiles) and a caption on a text panel under the
// icon. Every dashboard tile is one: the my-documents shortcuts, each
// service category's heading and each of its actions. A tile sizes itself
// to its content (pack), lays its parts out inside any size it is given,
// and can be dimmed, hidden or shown without caption. On the smallest
// screens the caption is hidden and holding the tile shows the caption in
// the application's shared caption lozenge instead.
//
// Operations return null or a UE2Error the caller destroys; a missing tile
// gives "<operation> invalid params".
#pragma once

#include <stdint.h>

struct UE2Application;
struct UE2Control;
struct UE2Panel;
struct UE2Grid;
struct UE2Image;
struct UE2Label;
struct UE2Error;

// One tile of a section's constant table: the item id (also the tile
// panel's control id), the icon's UI-model style, the caption's string
// resource (-1 for none) and whether the caption shows.
typedef struct RestrictedItemInfo {
  int32_t id;
  const char *iconStyle;
  int32_t textId;
  int32_t captionVisible;
} RestrictedItemInfo;

typedef struct RestrictedItem RestrictedItem;
typedef void (*RestrictedItem_ClickHandler)(RestrictedItem *tile, void *userData);

struct RestrictedItem {
  struct UE2Application *application;
  int32_t id;
  int32_t textPaddingX, textPaddingY; // "padding.restrictedItem.text"
  int32_t visible;
  int32_t enabled;
  int32_t captionVisible;
  RestrictedItem_ClickHandler clickHandler; // kept for the owner; the tile never calls it
  void *clickUserData;
  struct UE2Panel *panel;     // "panel.restrictedItem", clipping off
  struct UE2Image *icon;      // the info's icon style
  struct UE2Image *badge;     // "label.dashboard.signedIn" / "label.dashboard.notSignedIn", or null
  struct UE2Label *caption;   // "label.restrictedItem.text", in the text panel
  struct UE2Panel *textPanel; // "panel.restrictedItem.text"
  int32_t lozengeEnabled;
};

// Disabled tiles are drawn at this alpha.
enum { RestrictedItem_DisabledAlpha = 63 };

struct UE2Error *RestrictedItem_create(struct UE2Application *application, const RestrictedItemInfo *info,
                                       RestrictedItem **out);
// Destroys the application's shared caption lozenge, then the tile's
// controls, and frees the tile; null is ignored.
void RestrictedItem_destroy(RestrictedItem *tile);
struct UE2Error *RestrictedItem_getID(RestrictedItem *tile, int32_t *out);
// The tile panel (not a new reference).
struct UE2Error *RestrictedItem_getControl(RestrictedItem *tile, struct UE2Control **out);
struct UE2Error *RestrictedItem_getDimensions(RestrictedItem *tile, int32_t *width, int32_t *height);
struct UE2Error *RestrictedItem_getPosition(RestrictedItem *tile, int32_t *x, int32_t *y);
struct UE2Error *RestrictedItem_setPosition(RestrictedItem *tile, int32_t x, int32_t y);
struct UE2Error *RestrictedItem_addToPanel(RestrictedItem *tile, struct UE2Panel *panel);
struct UE2Error *RestrictedItem_addToGrid(RestrictedItem *tile, struct UE2Grid *grid);
// Size the tile panel (keeping the other side) and lay the tile out.
struct UE2Error *RestrictedItem_setWidth(RestrictedItem *tile, int32_t width);
struct UE2Error *RestrictedItem_setHeight(RestrictedItem *tile, int32_t height);
struct UE2Error *RestrictedItem_setDimensions(RestrictedItem *tile, int32_t width, int32_t height);
// Sizes the tile to its content: the icon, and the caption's text panel
// under it when the caption shows (as wide as the wider of the two).
struct UE2Error *RestrictedItem_pack(RestrictedItem *tile);
struct UE2Error *RestrictedItem_setIcon(RestrictedItem *tile, const char *iconStyle);
struct UE2Error *RestrictedItem_setText(RestrictedItem *tile, const char *text);
struct UE2Error *RestrictedItem_setTextColour(RestrictedItem *tile, uint32_t colour);
struct UE2Error *RestrictedItem_setTextVisible(RestrictedItem *tile, int32_t visible);
struct UE2Error *RestrictedItem_setVisible(RestrictedItem *tile, int32_t visible);
// Enabled tiles are opaque, disabled ones dimmed and deaf to input.
struct UE2Error *RestrictedItem_setEnabled(RestrictedItem *tile, int32_t enabled);
int RestrictedItem_isEnabled(RestrictedItem *tile);
struct UE2Error *RestrictedItem_setLozengeEnabled(RestrictedItem *tile, int32_t enabled);
struct UE2Error *RestrictedItem_setOnClickHandler(RestrictedItem *tile, RestrictedItem_ClickHandler handler,
                                                  void *userData);
// Fades the application's caption lozenge out; any tile, or null.
void RestrictedItem_hideLozenge(RestrictedItem *tile);

// The hold handler of tiles on the smallest screens: shows the caption in
// the application's caption lozenge (nothing for an empty or blank one).
void itemMouseHandler(uintptr_t application, uintptr_t control, uintptr_t kind, uintptr_t pointer, void *tile);
