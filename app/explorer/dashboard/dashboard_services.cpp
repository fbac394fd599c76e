// The dashboard's services carousel and the mechanics every service
// category shares: its heading and action tiles, their layout and the
// thumbnails of recent documents.
#include <string.h>

#include "app/explorer/dashboard/dashboard.h"
#include "app/explorer/dashboard/dashboard_util.h"
#include "app/explorer/explorer_host.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/ue2/graphics/ue2_background.h"
#include "ui/ue2/graphics/ue2_border.h"
#include "ui/ue2/panels/ue2_grid.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "ui/ue2/animation/ue2_transitionlist.h"

namespace {

// Builds the carousel of service categories, lays it out for portrait or landscape, and routes
// taps on tiles to the category's select handler. The categories form a doubly linked list in the
// dashboard whose order matches that of the controls in categoryList, so a position in one serves
// as an index in the other. Each category owns a heading, a grid and an array of action tiles, and
// a tile carries its grid place as panel data, which actionTileTapped reads back. The transition
// list reports highlight changes, and these keep d->highlighted current. Errors travel through a
// chain of null checks in which the first failure skips the remaining steps.
enum { kActionGridType = 4098, kInitialCapacity = 5 };

// The position of a category in the carousel, or -1.
int32_t positionOf(Dashboard *d, Dashboard_ServiceCategory *category) {
  // A null category is never equal to a visited node, so it gives -1 as well; callers use that to
  // skip setting a highlight on an empty carousel.
  int32_t i = 0;
  for (Dashboard_ServiceCategory *c = d->firstCategory; c != nullptr; c = c->next, i++)
    if (c == category) return i;
  return -1;
}

// Walks index links from the first category. An index past the end runs into null, and a negative
// one skips the loop and is turned into null by the final test.
Dashboard_ServiceCategory *categoryAt(Dashboard *d, int32_t index) {
  Dashboard_ServiceCategory *c = d->firstCategory;
  for (int32_t i = 0; c != nullptr && i < index; i++) c = c->next;
  return index >= 0 ? c : nullptr;
}

// Acts on the heading of the category that is highlighted at the time of the call, so it has to
// run before d->highlighted is changed.
void hideHeadingLozenge(Dashboard *d) {
  if (d->highlighted != nullptr) RestrictedItem_hideLozenge(d->highlighted->heading);
}

// The action grid's cell size: "dummy.dashboard.serviceActions.cell".
UE2Error *actionCellSize(UE2Application *application, int32_t *w, int32_t *h) {
  return Dash_panelSize(application, "dummy.dashboard.serviceActions.cell", w, h);
}

} // namespace

/* ---- carousel ---------------------------------------------------------------------------------- */

UE2Error *Dashboard_Services_initialise(Dashboard *d, int32_t initialCategory) {
  if (d == nullptr) return Dash_error(nullptr, "Dashboard_Services_initialise invalid params");
  UE2Application *application = d->application;
  // What gets created is stored directly in d's fields, and a failure further down frees nothing
  // here. Dashboard_Services_finalise is what destroys these controls.
  UE2Error *e = UE2Panel_create(application, "panel.dashboard.services", 0, 0, 0, &d->servicesPanel);
  if (e == nullptr) e = UE2TransitionList_create(application, "panel.dashboard.services", 0, 0, 0, &d->categoryList);
  if (e == nullptr) e = UE2TransitionList_setOnHighlightedHandler(d->categoryList, onCategoryHighlight, d);
  if (e == nullptr) e = UE2TransitionList_setOnScrollHandler(d->categoryList, onCategoryScroll, d);
  if (e == nullptr) e = UE2Button_create(application, "button.dashboard.prevService", 0, 0, 0, &d->prevButton);
  if (e == nullptr) e = UE2Button_setOnSelectHandler(d->prevButton, prevButtonHandler, d);
  if (e == nullptr) e = UE2Image_create(application, "image.dashboard.carousel", 0, 0, 0, &d->carouselImage);
  if (e == nullptr) e = UE2Button_create(application, "button.dashboard.nextService", 0, 0, 0, &d->nextButton);
  if (e == nullptr) e = UE2Button_setOnSelectHandler(d->nextButton, nextButtonHandler, d);
  if (e == nullptr) e = UE2Panel_addControl(d->servicesPanel, UE2Control_from(d->carouselImage));
  if (e == nullptr) e = UE2Panel_addControl(d->servicesPanel, UE2Control_from(d->categoryList));
  if (e == nullptr) e = UE2Panel_addControl(d->servicesPanel, UE2Control_from(d->prevButton));
  if (e == nullptr) e = UE2Panel_addControl(d->servicesPanel, UE2Control_from(d->nextButton));
  // The categories come after categoryList because Dashboard_Services_addCategory puts a
  // category's panel into that list. They are set up before the optional ones are taken out again
  // below, so removal works on a complete carousel.
  if (e == nullptr) e = Dashboard_Community_initialise(d);
  if (e == nullptr) e = Dashboard_Help_initialise(d);
  if (e == nullptr) e = Dashboard_Cloud_initialise(d);
  if (e == nullptr) e = Dashboard_Print_initialise(d);
  if (e == nullptr) e = Dashboard_Present_initialise(d);
  if (e == nullptr) {
    if (Dash_configInt(application, "QuarelConfig_printingSupported") == 0) e = Dashboard_Services_removeCategory(d, &d->print.base);
  }
  if (e == nullptr && !Dashboard_Community_hasContents(d))
    e = Dashboard_Services_removeCategory(d, &d->community.base);
  if (e == nullptr) {
    // The first category is the fallback when no id matches. With ids 1, 2 and 4 in the carousel,
    // an initialCategory of 4 gives index 2, while 3 keeps the first category and gives index 0.
    d->highlighted = d->firstCategory;
    for (Dashboard_ServiceCategory *c = d->firstCategory; c != nullptr; c = c->next)
      if (c->id == initialCategory) d->highlighted = c;
    // The list's highlight is the highlighted category's place in the
    // carousel: a remembered id is no index once a category before it was
    // left out, and may name a category this carousel does not have.
    int32_t index = positionOf(d, d->highlighted);
    if (index >= 0) e = UE2TransitionList_setHighlight(d->categoryList, index);
  }
  if (e == nullptr) e = UE2Image_positionAbove(d->carouselImage, nullptr);
  if (e == nullptr) e = UE2Panel_addControl(d->panel, UE2Control_from(d->servicesPanel));
  return e;
}

// The categories are finalised before the list and panel that hold them. Clearing the pointers
// afterwards leaves an empty carousel, for which Dashboard_Services_getServicesItem answers 0.
void Dashboard_Services_finalise(Dashboard *d) {
  if (d == nullptr) return;
  Dashboard_Community_finalise(d);
  Dashboard_Help_finalise(d);
  Dashboard_Cloud_finalise(d);
  Dashboard_Print_finalise(d);
  Dashboard_Present_finalise(d);
  UE2Button_destroy(d->prevButton);
  UE2Button_destroy(d->nextButton);
  UE2Image_destroy(d->carouselImage);
  UE2TransitionList_destroy(d->categoryList);
  UE2Panel_destroy(d->servicesPanel);
  d->prevButton = d->nextButton = nullptr;
  d->carouselImage = nullptr;
  d->categoryList = nullptr;
  d->servicesPanel = nullptr;
  d->firstCategory = d->lastCategory = d->highlighted = nullptr;
}

// The grid extends the services panel along one axis: to the right in landscape, below in
// portrait. With a panel of 240 by 60 and a grid of 240 by 80, portrait needs 240 by 140 and
// landscape 480 by 60. With countGrid 0 the grid's size stays 0 and the panel's own size is the
// answer. Both outputs are written even when measuring fails, so the returned error has to be
// checked before they are used.
UE2Error *Dashboard_Services_getMinimumDimensions(Dashboard *d, int32_t countGrid, int32_t landscape, int32_t *width,
                                                  int32_t *height) {
  if (d == nullptr || width == nullptr || height == nullptr)
    return Dash_error(nullptr, "Dashboard_Services_getMinimumDimensions invalid params");
  int32_t pw = 0, ph = 0, gw = 0, gh = 0;
  UE2Error *e = Dash_panelSize(d->application, "panel.dashboard.services", &pw, &ph);
  if (e == nullptr && countGrid) e = Dash_panelSize(d->application, "grid.dashboard.serviceActions", &gw, &gh);
  *width = landscape ? pw + gw : pw;
  *height = landscape ? ph : ph + gh;
  return e;
}

UE2Error *Dashboard_Services_resize(Dashboard *d, int32_t x, int32_t y, int32_t W, int32_t H, int32_t landscape) {
  if (d == nullptr) return Dash_error(nullptr, "Dashboard_Services_resize invalid params");
  d->landscape = landscape != 0;
  // The orientation's styles are applied before anything is measured, because the positions below
  // are computed from the dimensions the controls have after styling.
  UE2Error *e = UE2Image_applyStyle(d->carouselImage, landscape ? "image.dashboard.carousel-landscape"
                                                                : "image.dashboard.carousel");
  if (e == nullptr)
    e = UE2Button_applyStyle(d->prevButton, landscape ? "button.dashboard.prevService-down" : "button.dashboard.prevService");
  if (e == nullptr)
    e = UE2Button_applyStyle(d->nextButton, landscape ? "button.dashboard.nextService-up" : "button.dashboard.nextService");
  int32_t cw = 0, ch = 0, bw1 = 0, bh1 = 0, bw2 = 0, bh2 = 0;
  if (e == nullptr) e = UE2Image_getDimensions(d->carouselImage, &cw, &ch);
  if (e == nullptr) e = UE2Button_getDimensions(d->prevButton, &bw1, &bh1);
  if (e == nullptr) e = UE2Button_getDimensions(d->nextButton, &bw2, &bh2);
  if (e != nullptr) return e;
  if (landscape) {
    // In landscape the carousel image sits at the left edge and is centred vertically: with H 300
    // and an image 200 high, y is 50. Portrait centres it horizontally at the top in the same way.
    e = UE2Image_setPosition(d->carouselImage, 0, (H - ch) / 2);
    if (e == nullptr) e = UE2Button_setPosition(d->prevButton, (cw - bw1) / 2, H - bh2);
    if (e == nullptr) e = UE2Button_setPosition(d->nextButton, (cw - bw2) / 2, 0);
  } else {
    e = UE2Image_setPosition(d->carouselImage, (W - cw) / 2, 0);
    if (e == nullptr) e = UE2Button_setPosition(d->prevButton, 0, (ch - bh1) / 2);
    if (e == nullptr) e = UE2Button_setPosition(d->nextButton, W - bw1, (ch - bh2) / 2);
  }
  if (e == nullptr) e = UE2Panel_setPosition(d->servicesPanel, x, y);
  if (e == nullptr) e = UE2Panel_setDimensions(d->servicesPanel, W, H);
  if (e == nullptr) e = UE2TransitionList_setDimensions(d->categoryList, W, H);
  if (e == nullptr) e = UE2TransitionList_setInputSettings(d->categoryList, d->landscape, 0x10000);
  // Each category gets the full W by H and divides it between its heading and its grid itself. The
  // loop stops at the first category that fails.
  for (Dashboard_ServiceCategory *c = d->firstCategory; e == nullptr && c != nullptr; c = c->next)
    e = Dashboard_ServiceCategory_resize(c, W, H, landscape);
  return e;
}

// The id returned here is the kind of value Dashboard_Services_initialise takes as
// initialCategory. It is an id and not a position; 0 stands for no dashboard or no highlighted
// category.
int32_t Dashboard_Services_getServicesItem(Dashboard *d) {
  return d != nullptr && d->highlighted != nullptr ? d->highlighted->id : 0;
}

// Appends at the tail of the linked list and then adds the panel to categoryList. Both have to
// grow in the same order, since positionOf and categoryAt treat a place in one as an index into
// the other. The category itself is only linked here, not copied, so it must outlive its
// membership.
UE2Error *Dashboard_Services_addCategory(Dashboard *d, Dashboard_ServiceCategory *category) {
  if (d == nullptr || category == nullptr) return Dash_error(nullptr, "Dashboard_Services_addCategory invalid params");
  category->previous = d->lastCategory;
  category->next = nullptr;
  if (d->lastCategory != nullptr) d->lastCategory->next = category;
  else d->firstCategory = category;
  d->lastCategory = category;
  UE2Error *e = UE2TransitionList_addControl(d->categoryList, UE2Control_from(category->panel));
  if (e == nullptr) e = UE2Panel_setVisible(category->panel, 0);
  return e;
}

UE2Error *Dashboard_Services_removeCategory(Dashboard *d, Dashboard_ServiceCategory *category) {
  if (d == nullptr || category == nullptr)
    return Dash_error(nullptr, "Dashboard_Services_removeCategory invalid params");
  // A category that is not in the carousel is no error, so removing one twice is harmless. The
  // test also has to come before the unlinking, which would otherwise take the null links of an
  // unlinked category for the ends of the list.
  if (positionOf(d, category) < 0) return nullptr;
  if (category->previous != nullptr) category->previous->next = category->next;
  else d->firstCategory = category->next;
  if (category->next != nullptr) category->next->previous = category->previous;
  else d->lastCategory = category->previous;
  // Chosen before the links are cleared: the following category, or the first one when the tail
  // was removed. Taking B out of A, B, C gives C, now at index 1; taking C out gives A at index 0.
  // Removing the last remaining category gives null.
  Dashboard_ServiceCategory *after = category->next != nullptr ? category->next : d->firstCategory;
  category->previous = category->next = nullptr;
  UE2Error *e = UE2TransitionList_removeControl(d->categoryList, UE2Control_from(category->panel));
  if (e == nullptr && d->highlighted == category) {
    // Set before the list's highlight moves, so that onCategoryHighlight finds the category
    // already current and returns without touching a lozenge.
    d->highlighted = after;
    int32_t index = positionOf(d, after);
    if (index >= 0) e = UE2TransitionList_setHighlight(d->categoryList, index);
  }
  return e;
}

// Adds a tile for a recent document to the category's grid, framed in the colour the host derives
// from url. The tile goes into the grid but not into category->actions, so getAction and the tile
// loops of Dashboard_ServiceCategory_resize pass over it.
UE2Error *Dashboard_Services_addThumbnail(Dashboard *d, Dashboard_ServiceCategory *category, const char *url,
                                          int32_t controlId, UE2Bitmap *bitmap, int32_t width, int32_t height) {
  if (d == nullptr || category == nullptr) return Dash_error(nullptr, "Dashboard_Services_addThumbnail invalid params");
  // Without a picture there is nothing to show, and the call succeeds without adding a tile. The
  // size tests also keep the divisions below from dividing by zero.
  if (bitmap == nullptr || width == 0 || height == 0) return nullptr;
  UE2Application *application = d->application;
  ExplorerHost *host = Dash_record(application);
  UE2Panel *panel = nullptr;
  UE2Image *image = nullptr;
  UE2Background *background = nullptr;
  UE2Border *border = nullptr;
  UE2Error *e = UE2Panel_create(application, "panel.dashboard.thumbnail", controlId, 0, 0, &panel);
  int32_t pw = 0, ph = 0;
  if (e == nullptr) e = UE2Panel_getDimensions(panel, &pw, &ph);
  // Fitted to the panel's width, or to its height when that is too tall,
  // and centred.
  int32_t iw = pw, ih = (int32_t)((int64_t)height * pw / width);
  if (ih > ph) {
    ih = ph;
    iw = (int32_t)((int64_t)width * ph / height);
  }
  if (e == nullptr) e = UE2Image_create(application, nullptr, 0, (pw - iw) / 2, (ph - ih) / 2, &image);
  if (e == nullptr) e = UE2Image_setDimensions(image, iw, ih);
  if (e == nullptr) e = UE2Background_create(application, nullptr, &background);
  if (e == nullptr) e = UE2Background_setImage(background, bitmap);
  if (e == nullptr) e = UE2Background_setColourAlpha(background, 0);
  if (e == nullptr) e = UE2Control_setBackground(UE2Control_from(image), background);
  if (e == nullptr) e = UE2Border_create(application, nullptr, &border);
  // Dash_record can return null, and the border colour is then 0.
  if (e == nullptr) e = UE2Border_setColour(border, host != nullptr ? host->fileColourFromName(url) : 0);
  if (e == nullptr) e = UE2Border_setThickness(border, 2);
  if (e == nullptr) e = UE2Control_setBorder(UE2Control_from(image), border);
  if (e == nullptr) e = UE2Panel_addControl(panel, UE2Control_from(image));
  int32_t place = 0;
  // The count is read before the panel joins, which makes it the zero-based place of the new tile.
  // Thumbnails continue the numbering of the controls already in the grid, so the select handler
  // can tell them from the actions before them.
  if (e == nullptr) e = UE2Grid_getControlCount(category->grid, &place);
  if (e == nullptr) e = UE2Panel_setData(panel, place);
  if (e == nullptr) e = UE2Panel_setOnMouseHandler(panel, actionTileTapped, category, 1);
  if (e == nullptr) e = UE2Grid_addControl(category->grid, UE2Control_from(panel));
  // Success and failure both end here, so the local handles are given up on either path. They
  // start as null because an early error arrives before some of them were created.
  UE2Border_destroy(border);
  UE2Background_destroy(background);
  UE2Image_destroy(image);
  UE2Panel_destroy(panel);
  return e;
}

/* ---- a category -------------------------------------------------------------------------------- */

UE2Error *Dashboard_ServiceCategory_initialise(Dashboard *d, Dashboard_ServiceCategory *c,
                                               const RestrictedItemInfo *heading, const RestrictedItemInfo *actions,
                                               int32_t count, Dashboard_ActionSelectHandler handler) {
  // actions may be null only when count is 0; such a category starts with a heading and an empty
  // grid.
  if (d == nullptr || c == nullptr || heading == nullptr || count < 0 || (count > 0 && actions == nullptr))
    return Dash_error(nullptr, "Dashboard_ServiceCategory_initialise invalid params");
  UE2Application *application = d->application;
  UE2Error *e = UE2Panel_create(application, "panel.dashboard.servicecategory", 0, 0, 0, &c->panel);
  if (e == nullptr) e = RestrictedItem_create(application, heading, &c->heading);
  if (e == nullptr) e = RestrictedItem_addToPanel(c->heading, c->panel);
  if (e == nullptr) e = UE2Grid_create(application, "grid.dashboard.serviceActions", 0, 0, 0, &c->grid);
  if (e == nullptr) e = UE2Grid_setInertiaConfig(c->grid, 0x50000, 655);
  if (e != nullptr) return e;
  c->selectHandler = handler;
  // The owner is handed to the select handler as its last argument, so that handler receives the
  // dashboard and not the category.
  c->owner = d;
  c->application = application;
  c->expectedCount = count;
  c->count = 0;
  c->capacity = kInitialCapacity;
  // The array starts with five slots, and Dashboard_ServiceCategory_addAction doubles it when it
  // fills up. If the allocation fails, actions stays null and addAction refuses further calls.
  c->actions = (RestrictedItem **)Pal_Mem_calloc(kInitialCapacity, sizeof *c->actions);
  if (c->actions == nullptr) {
    c->capacity = 0;
    return Dash_memoryError(application, "Dashboard_ServiceCategory_initialise subItems calloc failed");
  }
  // addAction relies on the application, grid, count and array set above, so the tiles can be
  // added only now.
  for (int32_t i = 0; e == nullptr && i < count; i++) e = Dashboard_ServiceCategory_addAction(c, &actions[i]);
  if (e == nullptr) e = UE2Panel_addControl(c->panel, UE2Control_from(c->grid));
  return e;
}

// The tiles are destroyed through the array before the array itself is freed. With the counts back
// at 0 and actions null, loops over the tiles do nothing and addAction reports an error.
void Dashboard_ServiceCategory_finalise(Dashboard_ServiceCategory *c) {
  if (c == nullptr) return;
  RestrictedItem_destroy(c->heading);
  for (int32_t i = 0; i < c->count; i++) RestrictedItem_destroy(c->actions[i]);
  Pal_Mem_free(c->actions);
  UE2Panel_destroy(c->panel);
  UE2Grid_destroy(c->grid);
  c->heading = nullptr;
  c->actions = nullptr;
  c->panel = nullptr;
  c->grid = nullptr;
  c->count = c->capacity = c->expectedCount = 0;
}

UE2Error *Dashboard_ServiceCategory_addAction(Dashboard_ServiceCategory *c, const RestrictedItemInfo *action) {
  if (c == nullptr || action == nullptr || c->actions == nullptr)
    return Dash_error(nullptr, "Dashboard_ServiceCategory_addAction invalid params");
  RestrictedItem *tile = nullptr;
  UE2Error *e = RestrictedItem_create(c->application, action, &tile);
  if (e != nullptr) return e;
  // The category takes ownership as soon as the tile exists, so Dashboard_ServiceCategory_finalise
  // destroys it even when one of the next steps fails.
  c->actions[c->count++] = tile;
  int32_t place = 0;
  // Read before the tile joins the grid at the end: with three controls present the new tile gets
  // place 3. Reading it afterwards would give a number one too high.
  e = UE2Grid_getControlCount(c->grid, &place);
  if (e == nullptr) e = UE2Panel_setData(tile->panel, place);
  if (e == nullptr) e = UE2Panel_setOnMouseHandler(tile->panel, actionTileTapped, c, 1);
  if (e != nullptr) return e;
  if (c->count == c->capacity) {
    int32_t capacity = c->capacity * 2;
    // The result goes into a separate pointer so that a failed realloc does not lose the old
    // array, which the category still owns. Storing the fifth tile fills the first five slots and
    // leads to a capacity of ten, with the five new slots zeroed.
    RestrictedItem **grown = (RestrictedItem **)Pal_Mem_realloc(c->actions, (size_t)capacity * sizeof *grown);
    if (grown == nullptr) return Dash_memoryError(c->application, "Dashboard_ServiceCategory_addAction realloc failed");
    memset(grown + c->capacity, 0, (size_t)(capacity - c->capacity) * sizeof *grown);
    c->actions = grown;
    c->capacity = capacity;
  }
  return RestrictedItem_addToGrid(tile, c->grid);
}

// Removes the first tile with the given id. An unknown id is no error here, whereas
// Dashboard_ServiceCategory_getAction reports one.
UE2Error *Dashboard_ServiceCategory_removeAction(Dashboard_ServiceCategory *c, int32_t id) {
  if (c == nullptr) return Dash_error(nullptr, "Dashboard_ServiceCategory_removeAction invalid params");
  for (int32_t i = 0; i < c->count; i++) {
    if (c->actions[i]->id != id) continue;
    RestrictedItem *tile = c->actions[i];
    // The tile leaves the grid before it is destroyed, since its panel is needed for the removal.
    UE2Error *e = UE2Grid_removeControl(c->grid, UE2Control_from(tile->panel));
    if (e == nullptr) e = UE2Grid_update(c->grid);
    RestrictedItem_destroy(tile);
    // Closes the gap so that the array stays dense. With four tiles and i at 1, two pointers move
    // down, slot 3 becomes null and count drops to 3.
    memmove(c->actions + i, c->actions + i + 1, (size_t)(c->count - i - 1) * sizeof *c->actions);
    c->actions[--c->count] = nullptr;
    c->expectedCount--;
    // The tiles after it move up one place in the grid.
    for (int32_t j = i; e == nullptr && j < c->count; j++) {
      intptr_t place = 0;
      e = UE2Panel_getData(c->actions[j]->panel, &place);
      if (e == nullptr) e = UE2Panel_setData(c->actions[j]->panel, place - 1);
    }
    return e;
  }
  return nullptr;
}

// The out pointer is cleared first, so a failed lookup leaves null in it. The tile returned still
// belongs to the category and is destroyed with it or by removeAction.
UE2Error *Dashboard_ServiceCategory_getAction(Dashboard_ServiceCategory *c, int32_t id, RestrictedItem **out) {
  if (out != nullptr) *out = nullptr;
  if (c == nullptr || out == nullptr) return Dash_error(nullptr, "Dashboard_ServiceCategory_getAction invalid params");
  for (int32_t i = 0; i < c->count; i++) {
    if (c->actions[i]->id == id) {
      *out = c->actions[i];
      return nullptr;
    }
  }
  return Dash_error(c->application, "Dashboard_ServiceCategory_getAction cannot found action");
}

UE2Error *Dashboard_ServiceCategory_resize(Dashboard_ServiceCategory *c, int32_t W, int32_t H, int32_t landscape) {
  if (c == nullptr) return Dash_error(nullptr, "Dashboard_ServiceCategory_resize invalid params");
  UE2Application *application = c->application;
  int32_t hw = 0, hh = 0, pw = 0, ph = 0, cw = 0, ch = 0;
  UE2Error *e = UE2Panel_setDimensions(c->panel, W, H);
  if (e == nullptr) e = RestrictedItem_getDimensions(c->heading, &hw, &hh);
  if (e == nullptr) e = Dash_panelSize(application, "panel.dashboard.services", &pw, &ph);
  int32_t gx = 0, gy = 0, gw = 0, gh = 0;
  // The heading takes a strip as long as the services panel, at the left in landscape and at the
  // top in portrait, and the grid gets the rest. Dash_room keeps that rest from going negative:
  // with W 200 and pw 240 the grid's width is 0.
  if (e == nullptr && landscape) {
    e = RestrictedItem_setWidth(c->heading, pw);
    if (e == nullptr) e = RestrictedItem_setPosition(c->heading, 0, (H - hh) / 2);
    gx = pw, gw = Dash_room(W, pw), gh = H;
  } else if (e == nullptr) {
    e = RestrictedItem_setHeight(c->heading, ph);
    if (e == nullptr) e = RestrictedItem_setPosition(c->heading, (W - hw) / 2, 0);
    gy = ph, gw = W, gh = Dash_room(H, ph);
  }
  // The style is applied first so that the position, size, type and counts set below have the last
  // word over it.
  if (e == nullptr) e = UE2Grid_applyStyle(c->grid, "grid.dashboard.serviceActions");
  if (e == nullptr) e = UE2Grid_setPosition(c->grid, gx, gy);
  if (e == nullptr) e = UE2Grid_setDimensions(c->grid, gw, gh);
  if (e == nullptr) e = UE2Grid_setType(c->grid, kActionGridType);
  if (e == nullptr) e = actionCellSize(application, &cw, &ch);
  if (e == nullptr && landscape) {
    e = UE2Grid_setRowCount(c->grid, -2);
    if (e == nullptr) e = UE2Grid_setColumnCount(c->grid, 1);
    if (e == nullptr) e = UE2Grid_setDragMargins(c->grid, 0, 0, ch / 3, ch / 3);
  } else if (e == nullptr) {
    e = UE2Grid_setRowCount(c->grid, 1);
    if (e == nullptr) e = UE2Grid_setColumnCount(c->grid, -2);
    if (e == nullptr) e = UE2Grid_setDragMargins(c->grid, cw / 3, cw / 3, 0, 0);
  }
  if (e == nullptr) e = UE2Grid_setInertiaConfig(c->grid, 0x30000, 200);
  int wqvga = ExplorerHost_useWQVGA(Dash_record(application));
  // The least length a tile needs along the grid: its packed size.
  int32_t least = 0;
  for (int32_t i = 0; e == nullptr && i < c->count; i++) {
    // Landscape hides the captions. Portrait shows them except on a WQVGA screen, where their
    // state is left as it was. This comes before packing so that the packed size reflects the
    // caption's current state.
    if (landscape) e = RestrictedItem_setTextVisible(c->actions[i], 0);
    else if (!wqvga) e = RestrictedItem_setTextVisible(c->actions[i], 1);
    if (e == nullptr) e = RestrictedItem_pack(c->actions[i]);
    int32_t w = 0, h = 0;
    if (e == nullptr) e = RestrictedItem_getDimensions(c->actions[i], &w, &h);
    int32_t need = landscape ? h : w;
    if (need > least) least = need;
  }
  // The cell length along the grid: one action takes the whole length, two
  // half each, more a third each (the others scroll into view). A grid
  // shorter than the style's cells shrinks them down to what the tiles
  // need (at most the style's length), so that those in view fit it.
  int32_t length = landscape ? gh : gw, styleLength = landscape ? ch : cw;
  // For a portrait grid 300 wide with three tiles, a third is 100. If the widest tile needs 120
  // and the style's cell is 150, the cells become 120 wide; a need of 200 would be capped at 150.
  // A single tile ignores this minimum and takes all 300.
  if (least > styleLength) least = styleLength;
  int32_t along = length;
  if (c->count != 1) {
    along = c->count == 2 ? length / 2 : length / 3;
    if (along < least) along = least;
  }
  int32_t cellW = landscape ? cw : along, cellH = landscape ? along : ch;
  if (e == nullptr) e = UE2Grid_setCellSize(c->grid, cellW, cellH);
  // The tiles are stretched to the final cell size only after the loop above has packed and
  // measured all of them, because the cell depends on the largest.
  for (int32_t i = 0; e == nullptr && i < c->count; i++)
    e = RestrictedItem_setDimensions(c->actions[i], cellW, cellH);
  if (e == nullptr) e = UE2Grid_update(c->grid);
  return e;
}

// Shared by action tiles and thumbnails. The tile's data gives its grid place, which is passed on
// to the select handler. A handler cannot return an error, so a failed lookup is reported here and
// the tap is dropped.
void actionTileTapped(uintptr_t application, uintptr_t tile, uintptr_t kind, uintptr_t, void *data) {
  Dashboard_ServiceCategory *c = (Dashboard_ServiceCategory *)data;
  if (c == nullptr || kind != 1 || tile == 0 || c->selectHandler == nullptr) return;
  intptr_t place = 0;
  UE2Error *e = UE2Control_getData((UE2Control *)tile, &place);
  if (e != nullptr) {
    UE2Error_report(e);
    return;
  }
  c->selectHandler(application, (uintptr_t)c->grid, tile, (uintptr_t)place, c->owner);
}

/* ---- navigation -------------------------------------------------------------------------------- */

void prevButtonHandler(uintptr_t, uintptr_t, void *data) {
  Dashboard *d = (Dashboard *)data;
  if (d != nullptr) UE2Error_report(UE2TransitionList_nudgeHighlight(d->categoryList, -1));
}

void nextButtonHandler(uintptr_t, uintptr_t, void *data) {
  Dashboard *d = (Dashboard *)data;
  if (d != nullptr) UE2Error_report(UE2TransitionList_nudgeHighlight(d->categoryList, 1));
}

void onCategoryHighlight(uintptr_t, uintptr_t, uintptr_t, uintptr_t index, void *data) {
  Dashboard *d = (Dashboard *)data;
  if (d == nullptr) return;
  // The index counts places in the transition list. One that matches no category, or that names
  // the current category, changes nothing.
  Dashboard_ServiceCategory *c = categoryAt(d, (int32_t)index);
  if (c == nullptr || c == d->highlighted) return;
  // Hidden while d->highlighted still names the category being left; after the assignment it would
  // be the new heading's lozenge.
  hideHeadingLozenge(d);
  d->highlighted = c;
}

void onCategoryScroll(uintptr_t, uintptr_t, uintptr_t kind, void *data) {
  Dashboard *d = (Dashboard *)data;
  // Events of other kinds are ignored, and the highlighted category stays the same.
  if (d != nullptr && kind == 0) hideHeadingLozenge(d);
}
