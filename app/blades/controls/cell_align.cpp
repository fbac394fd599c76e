// Cell alignment, merge and size controls.
#include "app/blades/controls/cell_align.h"

#include <string.h>

#include "app/blades/blades_host.h"
#include "app/blades/blades_util.h"
#include "app/blades/controls/format_style.h"
#include "app/blades/controls/radio_group.h"
#include "app/blades/widgets/option_grid.h"
#include "app/blades/widgets/widget_util.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/event_classes.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/ue2/graphics/ue2_background.h"
#include "ui/ue2/text/ue2_button.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/base/ue2_css.h"
#include "ui/ue2/document/ue2_fileviewer.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

// One selectable alignment: the id the radio group reports back, and the image names for its two
// states.
struct AlignOption {
  int32_t id;
  const char *unselected;
  const char *selected;
};
// Each row's index equals its id, and AlignGroup_create relies on that when it picks a run of rows
// by index: 0 to 2 horizontal, 3 to 5 vertical, 6 to 14 the grid. Grid ids go row by row, so id =
// 6 + 3 * row + column. Reordering rows would break alignDeclarations and
// AlignGroup_optionForStyle.
const AlignOption AlignOptions[15] = {
    {0, "blade-properties-halign-left", "blade-properties-halign-left-pressed"},
    {1, "blade-properties-halign-center", "blade-properties-halign-center-pressed"},
    {2, "blade-properties-halign-right", "blade-properties-halign-right-pressed"},
    {3, "blade-properties-valign-top", "blade-properties-valign-top-pressed"},
    {4, "blade-properties-valign-middle", "blade-properties-valign-middle-pressed"},
    {5, "blade-properties-valign-bottom", "blade-properties-valign-bottom-pressed"},
    {6, "image.contextual.grid-align-top-left-up", "image.contextual.grid-align-top-left-pressed"},
    {7, "image.contextual.grid-align-top-up-up", "image.contextual.grid-align-top-up-pressed"},
    {8, "image.contextual.grid-align-top-right-up", "image.contextual.grid-align-top-right-pressed"},
    {9, "image.contextual.grid-align-left-up", "image.contextual.grid-align-left-pressed"},
    {10, "image.contextual.grid-align-middle-up", "image.contextual.grid-align-middle-pressed"},
    {11, "image.contextual.grid-align-right-up", "image.contextual.grid-align-right-pressed"},
    {12, "image.contextual.grid-align-bottom-left-up", "image.contextual.grid-align-bottom-left-pressed"},
    {13, "image.contextual.grid-align-bottom-down-up", "image.contextual.grid-align-bottom-down-pressed"},
    {14, "image.contextual.grid-align-bottom-right-up", "image.contextual.grid-align-bottom-right-press"},
};

// The order left, center, right and, below, top, center, bottom is the column and row order of the
// ids. The middle row is written as "center", the word AlignGroup_optionForStyle looks for when it
// reads the style back.
const char *const Horizontal[3] = {"text-align:left", "text-align:center", "text-align:right"};
const char *const Vertical[3] = {"-kelda-textbox-vertical-align:top", "-kelda-textbox-vertical-align:center",
                                 "-kelda-textbox-vertical-align:bottom"};

// The horizontal and vertical declarations of an option id (either null).
void alignDeclarations(int32_t id, const char **horizontal, const char **vertical) {
  *horizontal = *vertical = nullptr;
  // Grid ids split into a column by remainder and a row by division: id 11 gives 5 % 3 = 2, right,
  // and 5 / 3 = 1, center. An id outside 0 to 14 leaves both null, and alignHandler then writes
  // nothing.
  if (id >= 0 && id <= 2) *horizontal = Horizontal[id];
  else if (id >= 3 && id <= 5) *vertical = Vertical[id - 3];
  else if (id >= 6 && id <= 14) *horizontal = Horizontal[(id - 6) % 3], *vertical = Vertical[(id - 6) / 3];
}

// Runs when a radio option is chosen; data is the AlignGroup that AlignGroup_create registered. As
// a callback it has no way to return an error, so failures are reported here.
void alignHandler(RadioGroup *, int32_t optionId, void *data) {
  AlignGroup *group = (AlignGroup *)data;
  if (group == nullptr) return;
  const char *horizontal = nullptr, *vertical = nullptr;
  alignDeclarations(optionId, &horizontal, &vertical);
  if (horizontal != nullptr) {
    UE2Error *e = FormatStyle_apply(group->application, horizontal);
    // A failed horizontal write ends the handler, so a grid tap does not go on to its vertical
    // half.
    if (e != nullptr) {
      UE2Error_report(e);
      return;
    }
  }
  if (vertical != nullptr) UE2Error_report(FormatStyle_apply(group->application, vertical));
}

// Shows control->merged as the button's background. The local background is destroyed on every
// path, also after a failed create, when it may still be null.
UE2Error *setButtonBackground(CellMerge *control) {
  const char *name =
      control->merged ? "blade-properties-merge-pressedBackground" : "blade-properties-mergeBackground";
  UE2Background *background = nullptr;
  UE2Error *e = UE2Background_create(control->application, name, &background);
  if (e == nullptr) e = UE2Control_setBackground((UE2Control *)control->button, background);
  UE2Background_destroy(background);
  return e;
}

// The effect belongs to the host record and is only borrowed. Without a host this is null, the
// same value the release passes to take the effect off.
void *sharedPressEffect(UE2Application *application) {
  BladesHost *viewer = Blades_hostOf(application);
  return viewer != nullptr ? viewer->pressEffect : nullptr;
}

} // namespace

// Works on the CellMerge registered as data in CellMerge_create. Kind 4 puts the press effect on,
// kind 8 takes it off and may toggle, and other kinds return without effect.
void CellMerge_mouseHandler(uintptr_t, uintptr_t, uintptr_t kind, uintptr_t event, void *data) {
  CellMerge *control = (CellMerge *)data;
  if (control == nullptr) return;
  UE2Control *button = (UE2Control *)control->button;
  if (kind == 4) {
    UE2Error_report(UE2Control_applyEffect(button, sharedPressEffect(control->application)));
    return;
  }
  if (kind != 8) return;
  // The effect comes off before the event and the hit test are looked at, so a release that
  // carries no event or lands outside the button does not leave it looking pressed.
  UE2Error_report(UE2Control_applyEffect(button, nullptr));
  if (event == 0) return;
  const ControlEvent_Pointer *p = (const ControlEvent_Pointer *)event;
  int32_t hit = 0;
  // The tested point is the sum of two word pairs: words 100, 20, 5, 3 give x = 100 + 5 = 105 and
  // y = 20 + 3 = 23.
  UE2Error *e = UE2Control_hitTest(button, p->words[0] + p->words[2], p->words[1] + p->words[3], &hit);
  if (e != nullptr || !hit) {
    UE2Error_report(e);
    return;
  }
  // The state before the flip picks the command: 1 splits the cells, 0 merges them. 1 - old stays
  // within 0 and 1 because merged starts zeroed and CellMerge_setControls stores the result of a
  // comparison.
  int32_t old = control->merged;
  control->merged = 1 - old;
  UE2FileViewer *viewer = FormatStyle_viewer(control->application);
  e = old ? UE2FileViewer_tableUnmergeSelectedCells(viewer) : UE2FileViewer_tableMergeSelectedCells(viewer);
  if (e == nullptr) e = setButtonBackground(control);
  UE2Error_report(e);
}

namespace {

// Turns the option grid's callback into the size group's own, passing the SizeGroup in place of
// the grid. Until SizeGroup_setOnClickHandler has set a handler the field is null from calloc, and
// taps are dropped.
void sizeOptionHandler(OptionGrid *, int optionId, void *data) {
  SizeGroup *group = (SizeGroup *)data;
  if (group != nullptr && group->handler != nullptr) group->handler(group, optionId, group->userData);
}

// Measures a named panel style by creating a throwaway panel with no size given and reading back
// its width. The height is read only because the call wants both. If creation fails, *width keeps
// the caller's value.
UE2Error *modelWidth(UE2Application *application, const char *name, int32_t *width) {
  UE2Panel *panel = nullptr;
  int32_t h = 0;
  UE2Error *e = UE2Panel_create(application, name, 0, 0, 0, &panel);
  if (e == nullptr) e = UE2Control_getDimensions((UE2Control *)panel, width, &h);
  UE2Panel_destroy(panel);
  return e;
}

} // namespace

// The reverse of alignDeclarations. Only center and bottom, or center and right, are tested for,
// so a missing property or an unknown value falls back to top and left.
int32_t AlignGroup_optionForStyle(int32_t type, const char *style) {
  int32_t v = FormatStyle_valueBegins(style, "-kelda-textbox-vertical-align", "center")   ? 4
              : FormatStyle_valueBegins(style, "-kelda-textbox-vertical-align", "bottom") ? 5
                                                                                           : 3;
  int32_t h = FormatStyle_valueBegins(style, "text-align", "center")  ? 1
              : FormatStyle_valueBegins(style, "text-align", "right") ? 2
                                                                       : 0;
  // v - 3 turns the vertical id into a row from 0 to 2. For a right and bottom style h = 2 and v =
  // 5: a horizontal group gets 2, a vertical group 5, and a grid 6 + 3 * 2 + 2 = 14.
  return type == AlignGroup_Vertical ? v : type == AlignGroup_Grid ? 6 + 3 * (v - 3) + h : h;
}

// An unknown type returns null just as success does, so a caller that can pass one has to check
// *out too.
UE2Error *AlignGroup_create(UE2Application *application, int32_t type, AlignGroup **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr) return Blades_error(application, "AlignGroup_create invalid params");
  if (type < 0 || type > 2) return nullptr;
  // Zeroed memory lets AlignGroup_destroy run on a half-built group when a later step fails.
  AlignGroup *group = (AlignGroup *)Pal_Mem_calloc(1, sizeof(AlignGroup));
  if (group == nullptr) return Widget_memoryError(application, "AlignGroup_create calloc failed");
  group->application = application;
  group->type = type;
  UE2Error *e = RadioGroup_create(application, type != AlignGroup_Grid, alignHandler, group, &group->radioGroup);
  // Three columns make each row of the grid one vertical alignment, matching the id arithmetic in
  // alignDeclarations.
  if (e == nullptr && type == AlignGroup_Grid) e = RadioGroup_setColumnCount(group->radioGroup, 3);
  // Picks the run of AlignOptions to add: a vertical group starts at 3 and takes rows 3, 4 and 5,
  // a grid starts at 6 and takes 6 to 14. The loop stops at the first option that fails.
  int first = type == AlignGroup_Horizontal ? 0 : type == AlignGroup_Vertical ? 3 : 6;
  int count = type == AlignGroup_Grid ? 9 : 3;
  for (int i = first; e == nullptr && i < first + count; i++)
    e = RadioGroup_addOption(group->radioGroup, AlignOptions[i].unselected, AlignOptions[i].selected, AlignOptions[i].id);
  if (e != nullptr) {
    AlignGroup_destroy(group);
    return e;
  }
  *out = group;
  return nullptr;
}

UE2Error *AlignGroup_setControls(AlignGroup *group, const char *style) {
  if (group == nullptr || group->application == nullptr)
    return Blades_error(group != nullptr ? group->application : nullptr, "AlignGroup_setControls invalid params");
  char *reply = nullptr;
  // Without a style the selection is asked, and only for the axes this type shows. A grid needs
  // both properties to work out its row and column.
  if (style == nullptr) {
    const char *request = group->type == AlignGroup_Horizontal ? "text-align"
                          : group->type == AlignGroup_Vertical ? "-kelda-textbox-vertical-align"
                                                               : "text-align,-kelda-textbox-vertical-align";
    UE2Error *e = FormatStyle_query(group->application, request, &reply);
    // The selected option stays as it was when the query fails. Returning null lets
    // AlignControls_setControls go on to the merge button.
    if (e != nullptr) {
      UE2Error_report(e);
      return nullptr;
    }
    style = reply;
  }
  UE2Error_report(RadioGroup_selectOption(group->radioGroup, AlignGroup_optionForStyle(group->type, style)));
  // style may point at reply, so it is freed only after the option has been worked out. When the
  // caller supplied the style, reply is still null and the caller's string is left alone.
  UE2Mem_free(reply);
  return nullptr;
}

UE2Error *AlignGroup_addToPanel(UE2Panel *panel, AlignGroup *group) {
  if (panel == nullptr || group == nullptr)
    return Blades_error(group != nullptr ? group->application : nullptr, "AlignGroup_addToPanel invalid params");
  return RadioGroup_addToPanel(panel, group->radioGroup);
}

UE2Error *AlignGroup_setPosition(AlignGroup *group, int32_t x, int32_t y) {
  if (group == nullptr) return Blades_error(nullptr, "AlignGroup_setPosition invalid params");
  return RadioGroup_setPosition(group->radioGroup, x, y);
}

UE2Error *AlignGroup_getDimensions(AlignGroup *group, int32_t *width, int32_t *height) {
  if (group == nullptr || width == nullptr || height == nullptr)
    return Blades_error(group != nullptr ? group->application : nullptr, "AlignGroup_getDimensions invalid params");
  return RadioGroup_getDimensions(group->radioGroup, width, height);
}

void AlignGroup_destroy(AlignGroup *group) {
  if (group == nullptr) return;
  {
    // The inner braces end the hold, and so resume redraws, once the radio group is gone but
    // before the record is freed.
    Blades_RedrawHold hold(group->application);
    UE2Error_report(RadioGroup_destroy(group->radioGroup));
    group->radioGroup = nullptr;
  }
  Pal_Mem_free(group);
}

// Builds a panel holding one button. Any failing step skips the rest, and CellMerge_destroy then
// takes down what was made, with the handles not yet created still null from calloc.
UE2Error *CellMerge_create(UE2Application *application, CellMerge **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr) return Blades_error(application, "CellMerge_create invalid params");
  CellMerge *control = (CellMerge *)Pal_Mem_calloc(1, sizeof(CellMerge));
  if (control == nullptr) return Widget_memoryError(application, "CellMerge_create calloc failed");
  control->application = application;
  int32_t w = 0, h = 0;
  UE2Error *e = UE2Panel_create(application, "panel.cellMerge", 0, 0, 0, &control->panel);
  if (e == nullptr) e = UE2Panel_setClipping(control->panel, 0);
  if (e == nullptr) e = UE2Button_create(application, "blade-properties-merge", 1, 0, 0, &control->button);
  if (e == nullptr) e = UE2Panel_addControl(control->panel, (UE2Control *)control->button);
  // The record itself is the handler's data, so it has to outlive the button; CellMerge_destroy
  // frees it last.
  if (e == nullptr)
    e = UE2Control_setOnMouseHandler((UE2Control *)control->button, CellMerge_mouseHandler, control, 4 | 8 | 64);
  // merged is still 0 here, so the button starts with the unmerged background until
  // CellMerge_setControls reads the real state.
  if (e == nullptr) e = setButtonBackground(control);
  // The panel was created with zero size and now takes the button's, so CellMerge_getDimensions,
  // which asks the panel, gives the space the button needs.
  if (e == nullptr) e = UE2Control_getDimensions((UE2Control *)control->button, &w, &h);
  if (e == nullptr) e = UE2Control_setDimensions((UE2Control *)control->panel, w, h);
  if (e != nullptr) {
    CellMerge_destroy(control);
    return e;
  }
  *out = control;
  return nullptr;
}

UE2Error *CellMerge_setControls(CellMerge *control, const char *style) {
  if (control == nullptr) return Blades_error(nullptr, "CellMerge_setControls invalid params");
  char *reply = nullptr;
  if (style == nullptr) {
    UE2Error *e = FormatStyle_query(control->application, "-kelda-cell-merged", &reply);
    // Unlike in AlignGroup_setControls, a failed query goes back to the caller, and neither the
    // state nor the background changes.
    if (e != nullptr) return e;
    style = reply;
  }
  char *value = style != nullptr ? UE2Css_getPropValue(style, "-kelda-cell-merged") : nullptr;
  // Only the exact value "merged" counts as merged; any other value gives 0. When the property is
  // absent, value is null and the previous state is kept.
  if (value != nullptr) control->merged = strcmp(value, "merged") == 0;
  // The property value and the query reply are separate strings, both released here; reply is null
  // when the caller gave the style.
  UE2Mem_free(value);
  UE2Mem_free(reply);
  return setButtonBackground(control);
}

UE2Error *CellMerge_addToPanel(UE2Panel *panel, CellMerge *control) {
  if (panel == nullptr || control == nullptr)
    return Blades_error(control != nullptr ? control->application : nullptr, "CellMerge_addToPanel invalid params");
  return UE2Panel_addControl(panel, (UE2Control *)control->panel);
}

UE2Error *CellMerge_setPosition(CellMerge *control, int32_t x, int32_t y) {
  if (control == nullptr) return Blades_error(nullptr, "CellMerge_setPosition invalid params");
  // Moves the panel, not the button; the button was added to the panel and is placed relative to
  // it.
  return UE2Control_setPosition((UE2Control *)control->panel, x, y);
}

UE2Error *CellMerge_getPosition(CellMerge *control, int32_t *x, int32_t *y) {
  if (control == nullptr || x == nullptr || y == nullptr)
    return Blades_error(control != nullptr ? control->application : nullptr, "CellMerge_getPosition invalid params");
  return UE2Control_getPosition((UE2Control *)control->panel, x, y);
}

UE2Error *CellMerge_getDimensions(CellMerge *control, int32_t *width, int32_t *height) {
  if (control == nullptr || width == nullptr || height == nullptr)
    return Blades_error(control != nullptr ? control->application : nullptr, "CellMerge_getDimensions invalid params");
  return UE2Control_getDimensions((UE2Control *)control->panel, width, height);
}

void CellMerge_destroy(CellMerge *control) {
  if (control == nullptr) return;
  UE2Panel_destroy(control->panel);
  // The button has its own handle besides being in the panel, so it is destroyed separately.
  UE2Button_destroy(control->button);
  Pal_Mem_free(control);
}

// As with AlignGroup_create, an unknown type returns null and leaves *out null.
UE2Error *SizeGroup_create(UE2Application *application, int32_t type, SizeGroup **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr) return Blades_error(application, "SizeGroup_create invalid params");
  if (type < 0 || type > 1) return nullptr;
  SizeGroup *group = (SizeGroup *)Pal_Mem_calloc(1, sizeof(SizeGroup));
  if (group == nullptr) return Widget_memoryError(application, "SizeGroup_create calloc failed");
  group->application = application;
  group->type = type;
  const int stacked = type == SizeGroup_Stacked;
  // The group is passed as the grid's callback data, which is how sizeOptionHandler finds the
  // handler set later.
  UE2Error *e = OptionGrid_create(application, sizeOptionHandler, nullptr, nullptr, nullptr, nullptr, 4, group,
                                  &group->optionGrid);
  if (e == nullptr) e = OptionGrid_setRowCount(group->optionGrid, stacked ? 2 : 1);
  // Width is added first, then height. The ids differ by arrangement, 71 and 72 when stacked, 69
  // and 70 side by side, so a click handler can tell the arrangement from the id alone.
  if (e == nullptr)
    e = OptionGrid_addOption(group->optionGrid, stacked ? "blade-properties-vsize-width" : "blade-properties-hsize-width",
                             0, stacked ? SizeGroup_VWidth : SizeGroup_HWidth, 8);
  if (e == nullptr)
    e = OptionGrid_addOption(group->optionGrid,
                             stacked ? "blade-properties-vsize-height" : "blade-properties-hsize-height", 0,
                             stacked ? SizeGroup_VHeight : SizeGroup_HHeight, 8);
  // A stacked grid gets its measured size back with the sides swapped: one measured 100 wide and
  // 50 high is set to 50 by 100. The measurement is taken before the reset, so w and h hold the
  // size from before it.
  if (e == nullptr && stacked) {
    int w = 0, h = 0;
    e = OptionGrid_getDimensions(group->optionGrid, &w, &h);
    if (e == nullptr) e = OptionGrid_resetDimensions(group->optionGrid);
    if (e == nullptr) e = OptionGrid_setDimensions(group->optionGrid, h, w);
  }
  if (e != nullptr) {
    SizeGroup_destroy(group);
    return e;
  }
  *out = group;
  return nullptr;
}

// A later call replaces the earlier handler, and a null handler silences the group. userData is
// stored as a bare pointer, so it must stay valid for as long as taps can arrive.
UE2Error *SizeGroup_setOnClickHandler(SizeGroup *group, SizeGroup_ClickHandler handler, void *userData) {
  if (group == nullptr) return Blades_error(nullptr, "SizeGroup_setOnClickHandler");
  group->handler = handler;
  group->userData = userData;
  return nullptr;
}

UE2Error *SizeGroup_addToPanel(UE2Panel *panel, SizeGroup *group) {
  if (panel == nullptr || group == nullptr)
    return Blades_error(group != nullptr ? group->application : nullptr, "SizeGroup_addToPanel invalid params");
  return OptionGrid_addToPanel(panel, group->optionGrid);
}

UE2Error *SizeGroup_setPosition(SizeGroup *group, int32_t x, int32_t y) {
  if (group == nullptr) return Blades_error(nullptr, "SizeGroup_setPosition invalid params");
  return OptionGrid_setPosition(group->optionGrid, x, y);
}

UE2Error *SizeGroup_getDimensions(SizeGroup *group, int32_t *width, int32_t *height) {
  if (group == nullptr || width == nullptr || height == nullptr)
    return Blades_error(group != nullptr ? group->application : nullptr, "SizeGroup_getDimensions invalid params");
  // The locals start at 0 and are copied out even when the call fails, so the caller's variables
  // are overwritten on that path too.
  int w = 0, h = 0;
  UE2Error *e = OptionGrid_getDimensions(group->optionGrid, &w, &h);
  *width = w, *height = h;
  return e;
}

void SizeGroup_destroy(SizeGroup *group) {
  if (group == nullptr) return;
  {
    Blades_RedrawHold hold(group->application);
    OptionGrid_destroy(group->optionGrid);
    group->optionGrid = nullptr;
  }
  Pal_Mem_free(group);
}

// Builds the three groups, adds each to the shared panel, then measures them and places them.
// Measuring comes after creation because the sizes depend on the options and buttons inside.
UE2Error *AlignControls_create(UE2Application *application, AlignControls **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr) return Blades_error(application, "AlignControls_create invalid params");
  AlignControls *control = (AlignControls *)Pal_Mem_calloc(1, sizeof(AlignControls));
  if (control == nullptr) return Widget_memoryError(application, "AlignControls_create calloc failed");
  control->application = application;
  // Zero starting values matter because the height below is computed even when an earlier step
  // failed and some sizes were never read.
  int32_t gw = 0, gh = 0, g = 0, mw = 0, mh = 0, sw = 0, sh = 0;
  UE2Error *e = UE2Panel_create(application, "panel.default", 0, 0, 0, &control->panel);
  if (e == nullptr) e = UE2Panel_setClipping(control->panel, 0);
  if (e == nullptr) e = AlignGroup_create(application, AlignGroup_Grid, &control->alignGroup);
  if (e == nullptr) e = AlignGroup_addToPanel(control->panel, control->alignGroup);
  if (e == nullptr) e = CellMerge_create(application, &control->cellMerge);
  if (e == nullptr) e = CellMerge_addToPanel(control->panel, control->cellMerge);
  if (e == nullptr) e = SizeGroup_create(application, SizeGroup_Stacked, &control->sizeGroup);
  if (e == nullptr) e = SizeGroup_addToPanel(control->panel, control->sizeGroup);
  if (e == nullptr) e = AlignGroup_getDimensions(control->alignGroup, &gw, &gh);
  if (e == nullptr) e = modelWidth(application, "tablet-separator-gap", &g);
  if (e == nullptr) e = CellMerge_getDimensions(control->cellMerge, &mw, &mh);
  if (e == nullptr) e = SizeGroup_getDimensions(control->sizeGroup, &sw, &sh);
  if (e == nullptr) e = AlignGroup_setPosition(control->alignGroup, 0, 0);
  // The merge button stands right of the grid after the gap, and the size group directly below it.
  // With a grid 120 wide, a gap of 10 and a merge button 60 by 40, they go to (130, 0) and (130,
  // 40). A size group 90 high then makes the panel 190 wide and max(40 + 90, 120) = 130 high.
  if (e == nullptr) e = CellMerge_setPosition(control->cellMerge, gw + g, 0);
  if (e == nullptr) e = SizeGroup_setPosition(control->sizeGroup, gw + g, mh);
  // As high as the grid is wide, or as the merge button and the size
  // buttons stacked beside it where they stand taller: the panel's popup
  // would cut the last size button off.
  int32_t high = mh + sh > gw ? mh + sh : gw;
  if (e == nullptr) e = UE2Control_setDimensions((UE2Control *)control->panel, gw + g + mw, high);
  if (e != nullptr) {
    // Groups not yet created are null here, and their destroy functions return at once for null.
    AlignControls_destroy(control);
    return e;
  }
  *out = control;
  return nullptr;
}

UE2Error *AlignControls_setControls(AlignControls *control, const char *style) {
  if (control == nullptr) return Blades_error(nullptr, "AlignControls_setControls invalid params");
  // The same style goes to both groups. When it is null, each one queries the selection for its
  // own properties. The size group shows no state, so it has nothing to update.
  UE2Error *e = AlignGroup_setControls(control->alignGroup, style);
  if (e == nullptr) e = CellMerge_setControls(control->cellMerge, style);
  return e;
}

UE2Error *AlignControls_setOnSizeGroupClickHandler(AlignControls *control, SizeGroup_ClickHandler handler,
                                                   void *userData) {
  if (control == nullptr) return Blades_error(nullptr, "AlignControls_setOnSizeGroupClickHandler");
  // The handler is called with the inner SizeGroup, not with this record, so a caller that needs
  // the record should pass it through userData.
  return SizeGroup_setOnClickHandler(control->sizeGroup, handler, userData);
}

// The handle lasts until AlignControls_destroy, which destroys the panel itself, so the caller
// must not destroy it.
UE2Error *AlignControls_getControl(AlignControls *control, UE2Control **out) {
  if (control == nullptr || out == nullptr)
    return Blades_error(control != nullptr ? control->application : nullptr, "AlignControls_getControl invalid params");
  *out = (UE2Control *)control->panel;
  return nullptr;
}

void AlignControls_destroy(AlignControls *control) {
  if (control == nullptr) return;
  {
    // SizeGroup_destroy and AlignGroup_destroy take holds of their own inside this one. This
    // call's suspend is resumed only after the panel and all three groups are gone.
    Blades_RedrawHold hold(control->application);
    UE2Panel_destroy(control->panel);
    control->panel = nullptr;
    SizeGroup_destroy(control->sizeGroup);
    AlignGroup_destroy(control->alignGroup);
    CellMerge_destroy(control->cellMerge);
  }
  Pal_Mem_free(control);
}
