// The option grid's caption lozenge on the small-screen layout: a hold on
// an option with a real caption shows the caption in a big lozenge centred
// in the window; the release hides it (a hidden big lozenge destroys
// itself and clears the grid's field).
#include <string.h>

#include "app/blades/widgets/option_grid.h"
#include "app/blades/widgets/widget_util.h"
#include "app/fileviewer/fileviewer_app.h"
#include "app/fileviewer/fileviewer_lozenge.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/ue2/ue2_background.h"
#include "ui/ue2/ue2_label.h"
#include "ui/ue2/ue2_members.h"
#include "ui/ue2/ue2_panel.h"

namespace {

UE2FileViewerLozenge **lozengeOf(OptionGrid *grid) { return (UE2FileViewerLozenge **)&grid->lozenge; }

// The lozenge's resize operation: the panel is as wide as its background's
// left and right patch margins plus the caption's measured width (kept as
// the lozenge's width setting), keeps its height and is centred in the
// area; a panel larger than the area sits at its top left.
UE2Error *resizeLozenge(UE2Application *, UE2FileViewerLozenge **, int32_t width, int32_t height, int32_t,
                        UE2Panel *panel, int32_t widthSetting, int32_t, int32_t, void *) {
  if (panel == nullptr) return nullptr;
  int32_t left = 0, right = 0, bottom = 0, top = 0;
  UE2Background *background = nullptr;
  UE2Error *e = UE2Panel_getBackground(panel, &background);
  if (e == nullptr && background != nullptr) e = UE2Background_getPatchMargins(background, &left, &right, &bottom, &top);
  UE2Background_destroy(background);
  int32_t pw = 0, ph = 0;
  if (e == nullptr) e = UE2Panel_getDimensions(panel, &pw, &ph);
  if (e != nullptr) return e;
  pw = left + right + widthSetting;
  if ((e = UE2Panel_setDimensions(panel, pw, ph)) != nullptr) return e;
  int32_t x = width > pw ? (int32_t)((uint32_t)(width - pw) >> 1) : 0;
  int32_t y = height > ph ? (int32_t)((uint32_t)(height - ph) >> 1) : 0;
  return UE2Panel_setPosition(panel, x, y);
}

} // namespace

UE2Error *OptionGrid_showLozenge(OptionGrid *grid, GridOption *option) {
  if (grid == nullptr || option == nullptr || option->label == nullptr) return nullptr;
  char *caption = nullptr;
  UE2Error *e = UE2Label_getText(option->label, &caption);
  if (e != nullptr) return e;
  bool blank = caption == nullptr || caption[0] == 0 || strcmp(caption, " ") == 0;
  if (blank) {
    Pal_Mem_free(caption);
    return nullptr;
  }
  UE2Application *application = grid->application;
  UE2FileViewerApp *record = (UE2FileViewerApp *)UE2Application_getUserData(application, nullptr);
  UE2Label *measure = nullptr;
  int32_t w = 0, h = 0;
  e = UE2Label_create(application, "lozenge-label-big", 0, 0, 0, &measure);
  if (e == nullptr) e = UE2Label_setAutoSize(measure, 1);
  if (e == nullptr) e = UE2Label_setText(measure, caption);
  if (e == nullptr) e = UE2Label_getDimensions(measure, &w, &h);
  UE2Control_destroy((UE2Control *)measure);
  if (e == nullptr) {
    OptionGrid_destroyLozenge(grid);
    UE2Panel *window = record != nullptr ? (UE2Panel *)record->blades.mainWindow : nullptr;
    e = UE2FileViewerLozenge_create(application, window, UE2FileViewerLozenge_Big, resizeLozenge, grid, lozengeOf(grid));
  }
  if (e == nullptr) e = UE2FileViewerLozenge_setWidth(application, lozengeOf(grid), w);
  if (e == nullptr)
    e = UE2FileViewerLozenge_show(application, lozengeOf(grid),
                                  record != nullptr ? (UE2Control *)record->topBarPanel : nullptr, nullptr, caption, 0);
  Pal_Mem_free(caption);
  return e;
}

void OptionGrid_hideLozenge(OptionGrid *grid) {
  if (grid != nullptr && grid->lozenge != nullptr) UE2FileViewerLozenge_hide(grid->application, 1, lozengeOf(grid));
}

UE2Error *OptionGrid_recentreLozenge(OptionGrid *grid) {
  if (grid == nullptr || grid->lozenge == nullptr) return nullptr;
  int32_t w = 0, h = 0;
  UE2Error *e = UE2Application_getDimensions(grid->application, &w, &h);
  return e != nullptr ? e : UE2FileViewerLozenge_resize(grid->application, lozengeOf(grid), w, h, 1);
}

void OptionGrid_destroyLozenge(OptionGrid *grid) {
  if (grid != nullptr && grid->lozenge != nullptr)
    Widget_drop(UE2FileViewerLozenge_destroy(grid->application, lozengeOf(grid)));
}
