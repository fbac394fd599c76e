// The dashboard's my-documents shortcuts.
#include "app/explorer/dashboard/dashboard.h"
#include "app/explorer/dashboard/dashboard_util.h"
#include "app/explorer/explorer_host.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/event_classes.h"
#include "ui/ue2/graphics/ue2_background.h"
#include "ui/ue2/panels/ue2_grid.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

// The order is that of the grid cells. The first field becomes the control id, which
// gridOnSelectCallback passes on to the select callback.
const RestrictedItemInfo kTiles[3] = {
    {DashboardMyDocs_Hierarchy, "image.dashboard.hierarchy", 430, 1},
    {DashboardMyDocs_Timeline, "image.dashboard.timeline", 431, 1},
    {DashboardMyDocs_Create, "image.dashboard.create", 432, 1},
};

// kMouseKinds is a mask of four event kinds, 4 + 8 + 128 + 256 = 396; onMouseHandler is registered
// for these alone.
enum { kGridType = 8194, kGridFlag = 6, kMouseKinds = 4 | 8 | 128 | 256 };

// Places the subheader along the top and the three tiles in one row beneath it. Each step runs
// only while e is null, so the first failure is the one returned.
UE2Error *layoutLandscape(DashboardMyDocs *s, int32_t W, int32_t H) {
  UE2Application *application = s->application;
  int32_t left = 0, right = 0, sw = 0, sh = 0, lw = 0, lh = 0;
  // A second image is created just to read the patch margins of its background; it is never added
  // to a panel.
  UE2Image *measure = nullptr;
  UE2Background *background = nullptr;
  UE2Error *e = UE2Image_create(application, "image.dashboard.mydocs.subheader", 0, 0, 0, &measure);
  if (e == nullptr) e = UE2Image_getBackground(measure, &background);
  if (e == nullptr && background != nullptr)
    e = UE2Background_getPatchMargins(background, &left, &right, nullptr, nullptr);
  // Both are released before e is tested again, so a failure while measuring does not leak them.
  UE2Background_destroy(background);
  UE2Image_destroy(measure);
  if (e == nullptr) e = UE2Image_getDimensions(s->subHeaderImage, &sw, &sh);
  if (e == nullptr) e = UE2Label_getDimensions(s->subHeaderLabel, &lw, &lh);
  if (e == nullptr) e = UE2Panel_setDimensions(s->subHeaderPanel, W, sh);
  // The image is sized to frame the label: with margins of 10 and 12 and a label 100 wide it
  // becomes 122 wide, and the label is placed at x = 10, just inside the left margin.
  if (e == nullptr) e = UE2Image_setDimensions(s->subHeaderImage, left + lw + right, sh);
  if (e == nullptr) e = UE2Label_setPosition(s->subHeaderLabel, left, (int32_t)((uint32_t)Dash_room(sh, lh) / 2));
  int32_t cellH = s->cellHeight;
  int wqvga = ExplorerHost_useWQVGA(Dash_record(application));
  int32_t widest = 0;
  for (int i = 0; e == nullptr && i < 3; i++) {
    // On a WQVGA screen the text is not switched on here. It has to be set before the pack, so
    // that the packed width measured below includes it.
    if (!wqvga) e = RestrictedItem_setTextVisible(s->tiles[i], 1);
    if (e == nullptr) e = RestrictedItem_pack(s->tiles[i]);
    if (e == nullptr) e = RestrictedItem_setHeight(s->tiles[i], cellH);
    int32_t w = 0, h = 0;
    if (e == nullptr) e = RestrictedItem_getDimensions(s->tiles[i], &w, &h);
    if (w > widest) widest = w;
  }
  // The three cells share the width: wider than the model's cell on a wide
  // screen, narrower on a narrow one down to what the tiles need (at most
  // the model's cell), so that the row stays on the screen while it can.
  int32_t least = widest < s->cellWidth ? widest : s->cellWidth;
  // Say the model's cell is 150 and the widest tile 120, so least is 120. A width of 600 gives
  // cells of 200, while 300 would give 100 and is raised to 120, making a row of 360 that is wider
  // than the screen.
  int32_t cellW = Dash_div(W, 3);
  if (cellW < least) cellW = least;
  if (e == nullptr) e = UE2Grid_setCellSize(s->grid, cellW, cellH);
  if (e == nullptr) e = UE2Grid_setDimensions(s->grid, W, Dash_room(H, sh));
  if (e == nullptr) e = UE2Grid_setPosition(s->grid, 0, sh);
  return e;
}

// Stacks the three tiles in one column without their text. The grid starts at the top, as
// DashboardMyDocs_setDimensions has hidden the subheader in this layout.
UE2Error *layoutPortrait(DashboardMyDocs *s, int32_t W, int32_t H) {
  UE2Error *e = nullptr;
  int32_t tallest = 0;
  for (int i = 0; e == nullptr && i < 3; i++) {
    e = RestrictedItem_setTextVisible(s->tiles[i], 0);
    // The width is set before the tile is measured, so the height read below is the one that goes
    // with that width.
    if (e == nullptr) e = RestrictedItem_setWidth(s->tiles[i], s->cellWidth);
    int32_t w = 0, h = 0;
    if (e == nullptr) e = RestrictedItem_getDimensions(s->tiles[i], &w, &h);
    if (h > tallest) tallest = h;
  }
  // With a tallest tile of 100, a height of 360 gives cells of 120. A height of 240 keeps them at
  // 100, so the column is then taller than the space instead of cutting the tiles. The product is
  // formed in 64 bits so that it cannot overflow.
  int32_t cellH = (int64_t)3 * tallest < H ? Dash_div(H, 3) : tallest;
  if (e == nullptr) e = UE2Grid_setCellSize(s->grid, s->cellWidth, cellH);
  if (e == nullptr) e = UE2Grid_setDimensions(s->grid, W, H);
  if (e == nullptr) e = UE2Grid_setPosition(s->grid, 0, 0);
  return e;
}

} // namespace

UE2Error *DashboardMyDocs_create(UE2Application *application, DashboardMyDocs_SelectCallback callback, void *userData,
                                 DashboardMyDocs **out) {
  if (out != nullptr) *out = nullptr;
  // The callback is required because gridOnSelectCallback and onMouseHandler call it without a
  // test of their own.
  if (application == nullptr || callback == nullptr || out == nullptr)
    return Dash_error(application, "DashboardMyDocs_create invalid params");
  // The zeroed memory matters for the failure path: DashboardMyDocs_destroy then finds null, not
  // garbage, in the fields that were never reached.
  DashboardMyDocs *s = (DashboardMyDocs *)Pal_Mem_calloc(1, sizeof *s);
  if (s == nullptr) return Dash_memoryError(application, "DashboardMyDocs_create calloc failed");
  s->selectCallback = callback;
  s->selectUserData = userData;
  s->application = application;
  PinchHandler_reset(&s->pinch);
  UE2Error *e = Dash_panelSize(application, "cell.dashboard.mydocs", &s->cellWidth, &s->cellHeight);
  if (e == nullptr) e = UE2Panel_create(application, "panel.dashboard.mydocs", 0, 0, 0, &s->panel);
  if (e == nullptr) e = UE2Grid_create(application, "grid.dashboard.mydocs", 0, 0, 0, &s->grid);
  if (e == nullptr) e = UE2Grid_setType(s->grid, kGridType);
  // The grid keeps s as the user data of both handlers, so s has to live as long as the grid can
  // send events.
  if (e == nullptr) e = UE2Grid_setOnSelectHandler(s->grid, gridOnSelectCallback, s);
  if (e == nullptr) e = UE2Grid_setFlag(s->grid, kGridFlag, 1);
  if (e == nullptr) e = UE2Grid_setOnMouseHandler(s->grid, onMouseHandler, s, kMouseKinds);
  if (e == nullptr) e = UE2Panel_addControl(s->panel, UE2Control_from(s->grid));
  if (e == nullptr) e = UE2Panel_create(application, "panel.dashboard.mydocs.subheader", 0, 0, 0, &s->subHeaderPanel);
  if (e == nullptr) e = UE2Panel_addControl(s->panel, UE2Control_from(s->subHeaderPanel));
  if (e == nullptr) e = UE2Image_create(application, "image.dashboard.mydocs.subheader", 0, 0, 0, &s->subHeaderImage);
  if (e == nullptr) e = UE2Label_create(application, "label.dashboard.mydocs.subheader", 0, 0, 0, &s->subHeaderLabel);
  if (e == nullptr) e = UE2Label_setTextFromResourceId(s->subHeaderLabel, 154);
  if (e == nullptr) e = UE2Label_setAutoSize(s->subHeaderLabel, 1);
  if (e == nullptr) e = UE2Panel_addControl(s->subHeaderPanel, UE2Control_from(s->subHeaderImage));
  if (e == nullptr) e = UE2Panel_addControl(s->subHeaderPanel, UE2Control_from(s->subHeaderLabel));
  for (int i = 0; e == nullptr && i < 3; i++) {
    e = RestrictedItem_create(application, &kTiles[i], &s->tiles[i]);
    if (e == nullptr) e = RestrictedItem_setDimensions(s->tiles[i], s->cellWidth, s->cellHeight);
    if (e == nullptr) e = RestrictedItem_addToGrid(s->tiles[i], s->grid);
  }
  if (e == nullptr) e = UE2Grid_setCellSize(s->grid, s->cellWidth, s->cellHeight);
  // One row of three is only the starting shape; DashboardMyDocs_setDimensions sets it again from
  // the real size.
  if (e == nullptr) e = UE2Grid_setRowCount(s->grid, 1);
  if (e == nullptr) e = UE2Grid_setColumnCount(s->grid, 3);
  int32_t unused = 0;
  // Both results go to the same unused variable; only the error counts. The threshold itself is
  // the model's "y" value, read in the next step.
  if (e == nullptr) e = Dash_panelSize(application, "panel.dashboard.pinchThreshold", &unused, &unused);
  if (e == nullptr) e = UE2Application_getModelInt(application, "panel.dashboard.pinchThreshold", "y", &s->pinchThreshold);
  if (e != nullptr) {
    // Frees whatever was built so far. *out was set to null at the start and is written only on
    // success, so the caller never receives a half-built object.
    DashboardMyDocs_destroy(s);
    return e;
  }
  *out = s;
  return nullptr;
}

void DashboardMyDocs_destroy(DashboardMyDocs *s) {
  if (s == nullptr) return;
  UE2Panel_destroy(s->panel);
  UE2Grid_destroy(s->grid);
  UE2Panel_destroy(s->subHeaderPanel);
  UE2Image_destroy(s->subHeaderImage);
  UE2Label_destroy(s->subHeaderLabel);
  for (RestrictedItem *t : s->tiles) RestrictedItem_destroy(t);
  // The structure goes last, since the calls above still read their pointers from it.
  Pal_Mem_free(s);
}

UE2Error *DashboardMyDocs_getSubHeaderHeight(DashboardMyDocs *s, int32_t *height) {
  if (s == nullptr || height == nullptr) return Dash_error(nullptr, "DashboardMyDocs_getMinimumDimensions invalid params");
  int32_t w = 0;
  *height = 0;
  return UE2Image_getDimensions(s->subHeaderImage, &w, height);
}

// Gives the size of a single model cell, with the subheader's height added unless it is left out.
// A cell of 100 by 80 and a subheader of 30 give 100 by 110, or 100 by 80 without it.
UE2Error *DashboardMyDocs_getMinimumDimensions(DashboardMyDocs *s, int32_t leaveOutSubHeader, int32_t *width,
                                               int32_t *height) {
  if (s == nullptr || width == nullptr || height == nullptr)
    return Dash_error(nullptr, "DashboardMyDocs_getMinimumDimensions invalid params");
  *width = s->cellWidth;
  *height = s->cellHeight;
  if (leaveOutSubHeader) return nullptr;
  int32_t sh = 0;
  UE2Error *e = DashboardMyDocs_getSubHeaderHeight(s, &sh);
  *height += sh;
  return e;
}

UE2Error *DashboardMyDocs_setDimensions(DashboardMyDocs *s, int32_t W, int32_t H) {
  if (s == nullptr) return Dash_error(nullptr, "DashboardMyDocs_setDimensions invalid params");
  // A square counts as portrait: 600 by 400 gives one row of three, 400 by 400 gives three rows of
  // one.
  int landscape = H < W;
  UE2Error *e = UE2Panel_setVisible(s->subHeaderPanel, landscape);
  if (e == nullptr) e = UE2Panel_setDimensions(s->panel, W, H);
  if (e == nullptr) e = UE2Grid_setRowCount(s->grid, landscape ? 1 : 3);
  if (e == nullptr) e = UE2Grid_setColumnCount(s->grid, landscape ? 3 : 1);
  if (e == nullptr) e = landscape ? layoutLandscape(s, W, H) : layoutPortrait(s, W, H);
  // The grid is updated last, once its rows, columns, cell size and own size all belong to the new
  // layout.
  if (e == nullptr) e = UE2Grid_update(s->grid);
  return e;
}

UE2Error *DashboardMyDocs_setPosition(DashboardMyDocs *s, int32_t x, int32_t y) {
  if (s == nullptr) return Dash_error(nullptr, "DashboardMyDocs_setPosition invalid params");
  return UE2Panel_setPosition(s->panel, x, y);
}

int DashboardMyDocs_isVisible(DashboardMyDocs *s) {
  int32_t visible = 0;
  if (s == nullptr) return 0;
  UE2Error *e = UE2Panel_getVisible(s->panel, &visible);
  if (e != nullptr) {
    // The function has no way to return an error, so a failed query is reported and answered as
    // not visible.
    UE2Error_report(e);
    return 0;
  }
  return visible != 0;
}

UE2Error *DashboardMyDocs_setVisible(DashboardMyDocs *s, int32_t visible) {
  if (s == nullptr) return Dash_error(nullptr, "DashboardMyDocs_setVisible invalid params");
  return UE2Panel_setVisible(s->panel, visible);
}

UE2Error *DashboardMyDocs_addToPanel(UE2Panel *parent, DashboardMyDocs *s) {
  if (parent == nullptr || s == nullptr) return Dash_error(nullptr, "DashboardMyDocs_addToPanel invalid params");
  return UE2Panel_addControl(parent, UE2Control_from(s->panel));
}

UE2Error *DashboardMyDocs_removeFromPanel(UE2Panel *parent, DashboardMyDocs *s) {
  if (parent == nullptr || s == nullptr) return Dash_error(nullptr, "DashboardMyDocs_removeFromPanel invalid params");
  return UE2Panel_removeControl(parent, UE2Control_from(s->panel));
}

void gridOnSelectCallback(uintptr_t, uintptr_t, uintptr_t item, uintptr_t, void *data) {
  DashboardMyDocs *s = (DashboardMyDocs *)data;
  if (s == nullptr || item == 0) return;
  int32_t id = -1;
  UE2Error *e = UE2Control_getID((UE2Control *)item, &id);
  if (e != nullptr) {
    UE2Error_report(e);
    return;
  }
  // The tile's control id is passed, not its place in the grid. Nothing of s is used after the
  // call.
  s->selectCallback(s, id, s->selectUserData);
}

void onMouseHandler(uintptr_t, uintptr_t, uintptr_t kind, uintptr_t pointer, void *data) {
  DashboardMyDocs *s = (DashboardMyDocs *)data;
  const ControlEvent_Pointer *p = (const ControlEvent_Pointer *)pointer;
  if (s == nullptr || p == nullptr) return;
  // Every event that has a pointer goes through the pinch handler, even when nothing follows from
  // it, because the handler builds up its state across events.
  PinchHandler_process(&s->pinch, (int32_t)kind, p);
  // Only a growing distance counts, and it must exceed the threshold: with a threshold of 40, a
  // change of 40 does nothing and 41 goes on. The separate test against 0 still holds if the
  // threshold is zero or negative.
  if (!s->pinch.active || s->pinch.distanceChange <= 0 || s->pinch.distanceChange <= s->pinchThreshold) return;
  int32_t cw = 0, ch = 0;
  UE2Error *e = UE2Grid_getCellSize(s->grid, &cw, &ch);
  if (e != nullptr) {
    UE2Error_report(e);
    return;
  }
  int32_t x = p->words[0];
  // Rejects a cell width that cannot be divided by and positions outside the three cells. With
  // cells of 100, x = 250 gives column 2 and x = 300 is ignored.
  if (cw <= 0 || x < 0 || (int64_t)x >= (int64_t)3 * cw) return;
  int32_t column = x / cw;
  // Reset before the callback, so that further events of the same pinch do not select again.
  PinchHandler_reset(&s->pinch);
  s->selectCallback(s, column, s->selectUserData);
}
