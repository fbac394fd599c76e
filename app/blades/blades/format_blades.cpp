// The single-control format blades.
#include "app/blades/blades/format_blades.h"

#include "app/blades/blades_util.h"
#include "app/blades/controls/cell_align.h"
#include "app/blades/controls/cell_dimensions_slider.h"
#include "app/blades/controls/font_name_size.h"
#include "app/blades/controls/line_selectors.h"
#include "app/blades/controls/list_styles.h"
#include "app/blades/controls/opacity_slider.h"
#include "app/blades/controls/spinner.h"
#include "app/blades/widgets/widget_util.h"
#include "app/blades/blades_host.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

// The size of a UI-model panel (made for the question and destroyed).
UE2Error *modelPanelSize(UE2Application *application, const char *name, int32_t *width, int32_t *height) {
  // Stays null if the panel cannot be created. The sizes then remain 0 and are still written out,
  // so the caller gets defined values along with the error.
  UE2Panel *panel = nullptr;
  int32_t w = 0, h = 0;
  UE2Error *e = UE2Panel_create(application, name, 0, 0, 0, &panel);
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(panel), &w, &h);
  // Reached on success and failure alike, so the measuring panel does not outlive the call.
  UE2Panel_destroy(panel);
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
  return e;
}

// Reads a position out of the UI model in the way modelPanelSize reads a size. When the panel
// cannot be created x and y are not written, so the caller sets them beforehand.
UE2Error *modelPanelPosition(UE2Application *application, const char *name, int32_t *x, int32_t *y) {
  UE2Panel *panel = nullptr;
  UE2Error *e = UE2Panel_create(application, name, 0, 0, 0, &panel);
  if (e == nullptr) e = UE2Control_getPosition(UE2Control_from(panel), x, y);
  UE2Panel_destroy(panel);
  return e;
}

// Portrait is the file viewer's stored screen being narrower than high.
int viewerPortrait(UE2Application *application) {
  BladesHost *viewer = Blades_hostOf(application);
  // Without a viewer the answer is landscape, and so it is for a square screen.
  return viewer != nullptr && viewer->screenWidth < viewer->screenHeight;
}

// Used both for the panel a blade is created with and for its height after a turn of the screen,
// so the two cannot drift apart.
const char *rowsPanel(int portrait) { return portrait ? "blade.three-line" : "blade.two-line"; }

// Three rows in portrait, two in landscape, when the orientation changed
// since the last base resize.
UE2Error *orientationHeight(Blade *blade) {
  int portrait = blade->screenWidth < blade->screenHeight;
  // Returning here keeps the present height and saves building a measuring panel on each resize. A
  // 360 by 640 screen with a stored landscape flag goes on to take the three-line height.
  if (portrait == blade->portrait) return nullptr;
  int32_t h = 0;
  UE2Error *e = modelPanelSize(blade->application, rowsPanel(portrait), nullptr, &h);
  return e != nullptr ? e : Blade_updateBladeSize(blade, h);
}

// The inset box a one-control blade gives its control.
void insetBox(Blade *blade, int32_t *w, int32_t *h) {
  *w = blade->screenWidth - 2 * blade->insetX;
  *h = blade->height - 2 * blade->insetX;
  // insetX is used for both directions, matching the controls' position at (insetX, insetX). A
  // screen narrower than two insets would give a negative size, which is held at 0.
  if (*w < 0) *w = 0;
  if (*h < 0) *h = 0;
}

// The common start of every create: checks, the zeroed record and the
// base. On failure the record is taken down through its destroy.
template <typename T>
UE2Error *startBlade(UE2Application *application, const char *createName, const char *name, const char *panelName,
                     UE2Control *window, Blade_DismissCallback dismissCallback, void *ownerData,
                     Blade_ShowHook show, Blade_ResizeHook resize, Blade_DestroyHook destroy, T **record) {
  *record = nullptr;
  // Holds the name of the create function with its suffix, such as "AlignBlade_create invalid
  // params", so one template can serve all the blades and still name the one that failed.
  char text[96];
  if (application == nullptr) {
    Widget_name(text, sizeof text, createName, " invalid params");
    return Blades_error(application, text);
  }
  // The zeroed record matters: the controls are created after this function returns, and a destroy
  // that runs before then must find null pointers.
  T *b = (T *)Pal_Mem_calloc(1, sizeof(T));
  if (b == nullptr) {
    Widget_name(text, sizeof text, createName, " calloc failed");
    return Widget_memoryError(application, text);
  }
  UE2Error *e = Blade_baseInitialise(application, name, panelName, window, dismissCallback, &b->base, ownerData, show,
                                     resize, destroy, nullptr);
  if (e != nullptr) {
    // The hook is called directly and not through Blade_destroy, so the cleanup does not depend on
    // how far the base initialisation got.
    destroy(&b->base);
    return e;
  }
  *record = b;
  return nullptr;
}

// The end of every create: lays out, hands the blade out or takes it down.
template <typename T> UE2Error *finishBlade(T *b, UE2Error *e, T **out) {
  // e is the result of creating the controls. Layout is tried only when they all exist, because
  // the resize hooks use them without checks.
  if (e == nullptr) e = Blade_resize(&b->base, b->base.screenWidth, b->base.screenHeight);
  if (e != nullptr) {
    // Takes down the controls made so far together with the base and the record, so a create
    // function needs no cleanup of its own.
    Blade_destroy(&b->base);
    return e;
  }
  if (out != nullptr) *out = b;
  return nullptr;
}

// Every destroy: the controls and the base under a redraw hold that is
// best effort (destroying goes on when redraw cannot be held), the record
// once redraw has been resumed. The controls go first: a control that
// takes itself out of its parent must find the content panel still there.
template <typename T, typename F> void takeDown(Blade *blade, F destroyControls) {
  // The cast back to the derived record is valid because base is its first member. It lets each
  // blade pass a short function that names only its own controls.
  T *b = (T *)blade;
  {
    Blades_RedrawHold hold(blade->application);
    destroyControls(b);
    Blade_baseDestroy(blade);
  }
  Pal_Mem_free(b);
}

/* ---- line capping, type and thickness ---- */

template <typename T, typename Resize>
UE2Error *lineResize(Blade *blade, Resize place) {
  // The order matters: a changed orientation sets the new height first, the base resize then takes
  // it in, and insetBox reads the result. With a width of 360, a height of 150 and an inset of 10
  // the control gets 340 by 130.
  UE2Error *e = orientationHeight(blade);
  if (e == nullptr) e = Blade_baseResize(blade);
  int32_t w = 0, h = 0;
  insetBox(blade, &w, &h);
  if (e == nullptr) e = place((T *)blade, w, h);
  return e;
}

// Only the placing of the selector is particular to this blade; the height, the base and the inset
// box come from lineResize. The type, thickness and font blades follow the same pattern.
UE2Error *cappingResize(Blade *blade, int32_t, int32_t) {
  return lineResize<LineCappingBlade>(blade, [](LineCappingBlade *b, int32_t w, int32_t h) {
    UE2Error *e = LineCappingSelector_setDimensions(b->selector, w, h);
    if (e == nullptr) e = LineCappingSelector_setPosition(b->selector, b->base.insetX, b->base.insetX);
    return e;
  });
}
// The show hook passes 1 where LineCappingBlade_setSpinners passes 0 to the same selector
// function. The type, thickness and font blades have the same pair of calls.
UE2Error *cappingShow(Blade *blade) { return LineCappingSelector_setSpinners(((LineCappingBlade *)blade)->selector, 1); }
// takeDown supplies the order of steps; the selector may still be null if creation stopped early.
void cappingDestroy(Blade *blade) {
  takeDown<LineCappingBlade>(blade, [](LineCappingBlade *b) { LineCappingSelector_destroy(b->selector); });
}

UE2Error *typeResize(Blade *blade, int32_t, int32_t) {
  return lineResize<LineTypeBlade>(blade, [](LineTypeBlade *b, int32_t w, int32_t h) {
    UE2Error *e = LineTypeSelector_setDimensions(b->selector, w, h);
    if (e == nullptr) e = LineTypeSelector_setPosition(b->selector, b->base.insetX, b->base.insetX);
    return e;
  });
}
UE2Error *typeShow(Blade *blade) { return LineTypeSelector_setSpinner(((LineTypeBlade *)blade)->selector, 1); }
void typeDestroy(Blade *blade) {
  takeDown<LineTypeBlade>(blade, [](LineTypeBlade *b) { LineTypeSelector_destroy(b->selector); });
}

UE2Error *thicknessResize(Blade *blade, int32_t, int32_t) {
  return lineResize<LineThicknessBlade>(blade, [](LineThicknessBlade *b, int32_t w, int32_t h) {
    UE2Error *e = LineThicknessSelector_setDimensions(b->selector, w, h);
    if (e == nullptr) e = LineThicknessSelector_setPosition(b->selector, b->base.insetX, b->base.insetX);
    return e;
  });
}
UE2Error *thicknessShow(Blade *blade) {
  return LineThicknessSelector_setSpinner(((LineThicknessBlade *)blade)->selector, 1);
}
void thicknessDestroy(Blade *blade) {
  takeDown<LineThicknessBlade>(blade, [](LineThicknessBlade *b) { LineThicknessSelector_destroy(b->selector); });
}

/* ---- font name and size ---- */

UE2Error *fontResize(Blade *blade, int32_t, int32_t) {
  return lineResize<FontNameSizeBlade>(blade, [](FontNameSizeBlade *b, int32_t w, int32_t h) {
    // The control makes its size wheel as wide as the family wheel is high
    // before the layout; the family wheel gets the blade's height first, so
    // that the first layout already gives the size wheel its full width
    // (it would otherwise keep the wheel's height at creation, a sliver).
    int32_t fw = 0, fh = 0;
    UE2Error *e = Spinner_getDimensions(b->control->families, &fw, &fh);
    // Only the height is changed and the width stays as it was. With a family wheel 5 high and a
    // box 130 high, the size wheel would start out 5 wide; after this step it starts at 130.
    if (e == nullptr && fh != h) e = Spinner_setDimensions(b->control->families, fw, h);
    if (e == nullptr) e = FontNameSize_setDimensions(b->control, w, h);
    if (e == nullptr) e = FontNameSize_setPosition(b->control, b->base.insetX, b->base.insetX);
    return e;
  });
}
UE2Error *fontShow(Blade *blade) { return FontNameSize_setSpinners(((FontNameSizeBlade *)blade)->control, 1); }
void fontDestroy(Blade *blade) {
  // Destroying this control returns an error. It is reported so that taking down the blade goes
  // on.
  takeDown<FontNameSizeBlade>(blade, [](FontNameSizeBlade *b) { UE2Error_report(FontNameSize_destroy(b->control)); });
}

/* ---- opacity slider ---- */

UE2Error *opacityResize(Blade *blade, int32_t, int32_t) {
  // The height of the one-line panel is looked up on each resize, without the orientation check of
  // the line blades, since this blade has one row either way round.
  int32_t h = 0;
  UE2Error *e = modelPanelSize(blade->application, "blade.one-line", nullptr, &h);
  if (e == nullptr) e = Blade_updateBladeSize(blade, h);
  if (e == nullptr) e = Blade_baseResize(blade);
  // The slider is given no size here. It was created with the content panel, so it is resized
  // after the base has been brought up to date.
  if (e == nullptr) e = OpacitySlider_resize(((OpacitySliderBlade *)blade)->slider);
  return e;
}
UE2Error *opacityShow(Blade *blade) {
  return OpacitySlider_setFromSelection(((OpacitySliderBlade *)blade)->slider, nullptr);
}
void opacityDestroy(Blade *blade) {
  takeDown<OpacitySliderBlade>(blade, [](OpacitySliderBlade *b) { OpacitySlider_destroy(b->slider); });
}

/* ---- colour picker ---- */

UE2Error *pickerResize(Blade *blade, int32_t, int32_t) {
  // From top to bottom the blade holds an optional opacity slider, the picker and a bottom
  // padding. The number of picker rows depends on the width and decides the blade's height, so the
  // rows are found before the base resize and the picker is placed after it.
  ColourPickerBlade *b = (ColourPickerBlade *)blade;
  int32_t px = 0, py = 0, oh = 0, rows = 0;
  const int32_t W = blade->screenWidth;
  // This panel is measured for its position only: x is the space kept free to the right of the
  // opacity slider, y the space kept free below the picker.
  UE2Error *e = modelPanelPosition(blade->application, "blade.colourPicker.dummyPadding", &px, &py);
  // Without an opacity panel oh stays 0, and the picker starts at the top of the blade.
  if (e == nullptr && b->opacityPanel != nullptr) {
    e = modelPanelSize(blade->application, "blade.colourPicker.opacitySlider", nullptr, &oh);
    if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(b->opacityPanel), 0, 0);
    if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(b->opacityPanel), W - px > 0 ? W - px : 0, oh);
    if (e == nullptr) e = OpacitySlider_resize(b->opacitySlider);
  }
  if (e == nullptr) e = ColourPicker_getRowsForWidth(b->picker, W, &rows);
  // The height is set only when the row count changes. The zeroed record starts with 0 rows, so
  // the first layout with one or more rows always sets it.
  if (e == nullptr && rows != b->rows) {
    // Any count other than 1 or 2 takes the three-line panel.
    const char *name = rows == 1   ? "blade.colourPicker.one-line"
                       : rows == 2 ? "blade.colourPicker.two-line"
                                   : "blade.colourPicker.three-line";
    int32_t h = 0;
    e = modelPanelSize(blade->application, name, nullptr, &h);
    if (e == nullptr) e = Blade_updateBladeSize(blade, h + oh);
    // Stored only once the new height has been accepted, so a failed update is tried again at the
    // next resize.
    if (e == nullptr) b->rows = rows;
  }
  if (e == nullptr) e = Blade_baseResize(blade);
  if (e == nullptr) e = ColourPicker_setPosition(b->picker, 0, oh);
  // Read after the base resize, which the new height must have passed through. A height of 200
  // with a slider of 40 and a padding of 8 leaves 152: the picker runs from 40 to 192.
  int32_t ph = blade->height - oh - py;
  if (e == nullptr) e = ColourPicker_setDimensions(b->picker, W, ph > 0 ? ph : 0);
  return e;
}
UE2Error *pickerShow(Blade *blade) { return ColourPickerBlade_setControls((ColourPickerBlade *)blade, nullptr); }
// The opacity slider was created inside opacityPanel, so it goes before that panel, and the panel
// goes before the content panel that holds it. Pickers without a slider pass null for both.
void pickerDestroy(Blade *blade) {
  takeDown<ColourPickerBlade>(blade, [](ColourPickerBlade *b) {
    UE2Error_report(ColourPicker_destroy(b->picker));
    OpacitySlider_destroy(b->opacitySlider);
    UE2Panel_destroy(b->opacityPanel);
  });
}

/* ---- align ---- */

UE2Error *alignResize(Blade *blade, int32_t, int32_t) {
  // Puts the horizontal group and the vertical group at the left and the merge control at the
  // right edge, each centred in the height. The controls keep their own sizes; only the gap d
  // adapts to the width.
  AlignBlade *b = (AlignBlade *)blade;
  UE2Error *e = Blade_baseResize(blade);
  int32_t a0 = 0, h0 = 0, a1 = 0, h1 = 0, m = 0, hm = 0;
  if (e == nullptr) e = AlignGroup_getDimensions(b->horizontal, &a0, &h0);
  if (e == nullptr) e = AlignGroup_getDimensions(b->vertical, &a1, &h1);
  if (e == nullptr) e = CellMerge_getDimensions(b->cellMerge, &m, &hm);
  if (e != nullptr) return e;
  const int32_t W = blade->screenWidth, I = blade->insetX, h = blade->height;
  // Three controls need four gaps. Widths of 100, 100 and 40 with an inset of 10 need 280, so a
  // screen of 360 keeps d = 10; a screen of 260 gets d = (260 - 240) / 4 = 5.
  int32_t d = W >= a0 + a1 + m + 4 * I ? I : (W - a0 - a1 - m) / 4;
  e = AlignGroup_setPosition(b->horizontal, d, (h - h0) / 2);
  if (e == nullptr) e = AlignGroup_setPosition(b->vertical, a0 + 2 * d, (h - h1) / 2);
  // Placed from the right edge, so spare width collects between the vertical group and this
  // control. With a width of 360 the three start at 10, 120 and 310; with 260 they start at 5, 110
  // and 215 and the gaps are equal.
  if (e == nullptr) e = CellMerge_setPosition(b->cellMerge, W - d - m, (h - hm) / 2);
  return e;
}
// Refreshes the three controls in turn and stops at the first error, leaving the later ones as
// they were.
UE2Error *alignShow(Blade *blade) {
  AlignBlade *b = (AlignBlade *)blade;
  UE2Error *e = AlignGroup_setControls(b->horizontal, nullptr);
  if (e == nullptr) e = AlignGroup_setControls(b->vertical, nullptr);
  if (e == nullptr) e = CellMerge_setControls(b->cellMerge, nullptr);
  return e;
}
void alignDestroy(Blade *blade) {
  takeDown<AlignBlade>(blade, [](AlignBlade *b) {
    AlignGroup_destroy(b->horizontal);
    AlignGroup_destroy(b->vertical);
    CellMerge_destroy(b->cellMerge);
  });
}

/* ---- cell dimensions ---- */

UE2Error *cellResize(Blade *blade, int32_t, int32_t) {
  // The width slider sits at the top inset and the height slider at the bottom one. Both take the
  // full inset width, so the widths they report are read into ow and not used.
  CellDimensionsBlade *b = (CellDimensionsBlade *)blade;
  UE2Error *e = Blade_baseResize(blade);
  const int32_t W = blade->screenWidth, I = blade->insetX, h = blade->height;
  int32_t w = W - 2 * I > 0 ? W - 2 * I : 0;
  int32_t ow = 0, h0 = 0, h1 = 0;
  if (e == nullptr) e = CellDimensionsSlider_getDimensions(b->width, &ow, &h0);
  if (e == nullptr) e = CellDimensionsSlider_getDimensions(b->height, &ow, &h1);
  // On such a screen the sliders' own heights are replaced by half the inset height each. A blade
  // 120 high with an inset of 10 gives 50 each: the first covers 10 to 60 and the second 60 to
  // 110, with no gap between them.
  if (e == nullptr && BladesHost_useWQVGA(Blades_hostOf(blade->application))) {
    h0 = h1 = (h - 2 * I) / 2;
    if (h0 < 0) h0 = h1 = 0;
  }
  if (e == nullptr) e = CellDimensionsSlider_setDimensions(b->width, w, h0);
  if (e == nullptr) e = CellDimensionsSlider_setDimensions(b->height, w, h1);
  if (e == nullptr) e = CellDimensionsSlider_setPosition(b->width, I, I);
  // Measured from the lower edge, so any height left over ends up between the two sliders.
  if (e == nullptr) e = CellDimensionsSlider_setPosition(b->height, I, h - I - h1);
  return e;
}
// Shared by the show hook and CellDimensionsBlade_updateSelection. Each passes its own complete
// error text as name, so a null blade is reported under the function that was called.
UE2Error *cellRefresh(CellDimensionsBlade *b, const char *name) {
  if (b == nullptr) return Blades_error(nullptr, name);
  UE2Error *e = CellDimensionsSlider_setSlider(b->width);
  if (e == nullptr) e = CellDimensionsSlider_setSlider(b->height);
  return e;
}
UE2Error *cellShow(Blade *blade) { return cellRefresh((CellDimensionsBlade *)blade, "cellDimensionsBladeShow invalid params"); }
void cellDestroy(Blade *blade) {
  takeDown<CellDimensionsBlade>(blade, [](CellDimensionsBlade *b) {
    CellDimensionsSlider_destroy(b->width);
    CellDimensionsSlider_destroy(b->height);
  });
}

/* ---- list styles ---- */

UE2Error *listResize(Blade *blade, int32_t, int32_t) {
  // Places the two controls from left to right at their own sizes, each centred in the height.
  // With an inset of 10 and styles 150 wide, the indent control starts at 2 * 10 + 150 = 170.
  ListStylesBlade *b = (ListStylesBlade *)blade;
  UE2Error *e = Blade_baseResize(blade);
  int32_t sw = 0, sh = 0, iw = 0, ih = 0;
  const int32_t I = blade->insetX, h = blade->height;
  if (e == nullptr) e = ListStyles_getDimensions(b->listStyles, &sw, &sh);
  if (e == nullptr) e = ListIndent_getDimensions(b->listIndent, &iw, &ih);
  if (e == nullptr) e = ListStyles_setPosition(b->listStyles, I, (h - sh) / 2);
  if (e == nullptr) e = ListIndent_setPosition(b->listIndent, 2 * I + sw, (h - ih) / 2);
  return e;
}
// The indent control is refreshed only if the styles were, so an error from the first is the one
// returned.
UE2Error *listShow(Blade *blade) {
  ListStylesBlade *b = (ListStylesBlade *)blade;
  UE2Error *e = ListStyles_setControls(b->listStyles, nullptr);
  if (e == nullptr) e = ListIndent_setControls(b->listIndent, nullptr);
  return e;
}
void listDestroy(Blade *blade) {
  takeDown<ListStylesBlade>(blade, [](ListStylesBlade *b) {
    ListStyles_destroy(b->listStyles);
    ListIndent_destroy(b->listIndent);
  });
}

// Stands between the base and the owner's callback, so that dismissing the blade always finishes
// the font transaction. That has to come first, because an owner may destroy the blade in its
// callback and the control would be gone. A failure is only reported, and the owner is still told.
void fontNameSizeBladeDismissedCallback(Blade *blade, void *data) {
  FontNameSizeBlade *b = (FontNameSizeBlade *)blade;
  if (b == nullptr) return;
  UE2Error_report(FontNameSize_completeTransaction(b->control));
  if (b->ownerDismissCallback != nullptr) b->ownerDismissCallback(blade, data);
}

} // namespace

UE2Error *LineCappingBlade_create(UE2Application *application, UE2Control *window, Blade_DismissCallback dismissCallback,
                                  void *ownerData, LineCappingBlade **out) {
  if (out != nullptr) *out = nullptr;
  LineCappingBlade *b = nullptr;
  // The base starts with the panel that fits the viewer's orientation. The resize in finishBlade
  // then checks the orientation again against the blade's own screen size.
  UE2Error *e = startBlade(application, "LineCappingBlade_create", "LineCappingBlade",
                           rowsPanel(viewerPortrait(application)), window, dismissCallback, ownerData, cappingShow,
                           cappingResize, cappingDestroy, &b);
  // startBlade has already taken down the record, so finishBlade must not be called with the null
  // b.
  if (e != nullptr) return e;
  e = LineCappingSelector_create(application, &b->selector);
  if (e == nullptr) e = LineCappingSelector_addToPanel(b->base.contentPanel, b->selector);
  return finishBlade(b, e, out);
}

UE2Error *LineTypeBlade_create(UE2Application *application, UE2Control *window, Blade_DismissCallback dismissCallback,
                               void *ownerData, LineTypeBlade **out) {
  if (out != nullptr) *out = nullptr;
  LineTypeBlade *b = nullptr;
  UE2Error *e = startBlade(application, "LineTypeBlade_create", "LineTypeBlade", rowsPanel(viewerPortrait(application)),
                           window, dismissCallback, ownerData, typeShow, typeResize, typeDestroy, &b);
  if (e != nullptr) return e;
  // The selector goes straight into the record. If adding it to the panel fails, finishBlade still
  // finds it there and destroys it.
  e = LineTypeSelector_create(application, &b->selector);
  if (e == nullptr) e = LineTypeSelector_addToPanel(b->base.contentPanel, b->selector);
  return finishBlade(b, e, out);
}

UE2Error *LineThicknessBlade_create(UE2Application *application, UE2Control *window,
                                    Blade_DismissCallback dismissCallback, void *ownerData, LineThicknessBlade **out) {
  if (out != nullptr) *out = nullptr;
  LineThicknessBlade *b = nullptr;
  UE2Error *e = startBlade(application, "LineThicknessBlade_create", "LineThicknessBlade",
                           rowsPanel(viewerPortrait(application)), window, dismissCallback, ownerData, thicknessShow,
                           thicknessResize, thicknessDestroy, &b);
  if (e != nullptr) return e;
  e = LineThicknessSelector_create(application, &b->selector);
  if (e == nullptr) e = LineThicknessSelector_addToPanel(b->base.contentPanel, b->selector);
  return finishBlade(b, e, out);
}

UE2Error *FontNameSizeBlade_create(UE2Application *application, UE2Control *window,
                                   Blade_DismissCallback dismissCallback, void *ownerData, FontNameSizeBlade **out) {
  if (out != nullptr) *out = nullptr;
  FontNameSizeBlade *b = nullptr;
  // The base gets this module's own dismiss callback in place of the caller's, which is kept in
  // the record and called from there. ownerData passes through the base unchanged.
  UE2Error *e = startBlade(application, "FontNameSizeBlade_create", "Font Name Size Blade",
                           rowsPanel(viewerPortrait(application)), window, fontNameSizeBladeDismissedCallback,
                           ownerData, fontShow, fontResize, fontDestroy, &b);
  if (e != nullptr) return e;
  // This can be set only now, since startBlade creates the record; the dismiss callback checks for
  // null.
  b->ownerDismissCallback = dismissCallback;
  e = FontNameSize_create(application, 0, &b->control);
  if (e == nullptr) e = FontNameSize_addToPanel(b->base.contentPanel, b->control);
  return finishBlade(b, e, out);
}

UE2Error *OpacitySliderBlade_create(UE2Application *application, UE2Control *window,
                                    Blade_DismissCallback dismissCallback, int32_t sliderKind, void *ownerData,
                                    OpacitySliderBlade **out) {
  if (out == nullptr) return Blades_error(application, "OpacitySliderBlade_create invalid params");
  *out = nullptr;
  OpacitySliderBlade *b = nullptr;
  UE2Error *e = startBlade(application, "OpacitySliderBlade_create", "Opacity Slider Blade", "blade.one-line", window,
                           dismissCallback, ownerData, opacityShow, opacityResize, opacityDestroy, &b);
  if (e != nullptr) return e;
  // The slider takes its parent panel at creation, so no separate step adds it as with the other
  // controls.
  e = OpacitySlider_create(application, b->base.contentPanel, 1, sliderKind, &b->slider);
  return finishBlade(b, e, out);
}

UE2Error *ColourPickerBlade_create(UE2Application *application, UE2Control *window,
                                   Blade_DismissCallback dismissCallback, int32_t pickerKind,
                                   ColourPicker_Handler changeCallback, void *ownerData, ColourPickerBlade **out) {
  if (out == nullptr) return Blades_error(application, "ColourPickerBlade_create invalid params");
  *out = nullptr;
  ColourPickerBlade *b = nullptr;
  UE2Error *e = startBlade(application, "ColourPickerBlade_create", "Colour Picker Blade", "blade.colourPicker", window,
                           dismissCallback, ownerData, pickerShow, pickerResize, pickerDestroy, &b);
  if (e != nullptr) return e;
  // The change callback gets the same ownerData as the dismiss callback, so the owner needs one
  // context for both.
  e = ColourPicker_create(application, pickerKind, 0, changeCallback, ownerData, &b->picker);
  if (e == nullptr) e = ColourPicker_addToPanel(b->base.contentPanel, b->picker);
  // Only these two kinds have an opacity slider. For the others both pointers stay null, which
  // pickerResize and ColourPickerBlade_setControls test before they use them.
  if (e == nullptr && (pickerKind == 2 || pickerKind == 3)) {
    e = UE2Panel_create(application, "blade.colourPicker.opacitySlider", 0, 0, 0, &b->opacityPanel);
    if (e == nullptr) e = UE2Panel_setClipping(b->opacityPanel, 0);
    if (e == nullptr) e = UE2Panel_addControl(b->base.contentPanel, UE2Control_from(b->opacityPanel));
    // The slider sits in its own panel and not in the content panel, so pickerResize can size that
    // panel and let the slider follow. Picker kind 2 gives slider kind 1, and picker kind 3 gives
    // slider kind 0.
    if (e == nullptr) e = OpacitySlider_create(application, b->opacityPanel, 1, pickerKind == 2 ? 1 : 0, &b->opacitySlider);
  }
  return finishBlade(b, e, out);
}

UE2Error *AlignBlade_create(UE2Application *application, UE2Control *window, Blade_DismissCallback dismissCallback,
                            void *ownerData, AlignBlade **out) {
  if (out != nullptr) *out = nullptr;
  AlignBlade *b = nullptr;
  // Uses the same model panel as the list styles blade, so a change to that panel in the UI model
  // affects both.
  UE2Error *e = startBlade(application, "AlignBlade_create", "Align Blade", "blade.listStyles", window, dismissCallback,
                           ownerData, alignShow, alignResize, alignDestroy, &b);
  if (e != nullptr) return e;
  // Each control is stored in the record before the next is tried. When a step fails the rest are
  // skipped, and alignDestroy meets null for those not yet made.
  e = AlignGroup_create(application, AlignGroup_Horizontal, &b->horizontal);
  if (e == nullptr) e = AlignGroup_addToPanel(b->base.contentPanel, b->horizontal);
  if (e == nullptr) e = AlignGroup_create(application, AlignGroup_Vertical, &b->vertical);
  if (e == nullptr) e = AlignGroup_addToPanel(b->base.contentPanel, b->vertical);
  if (e == nullptr) e = CellMerge_create(application, &b->cellMerge);
  if (e == nullptr) e = CellMerge_addToPanel(b->base.contentPanel, b->cellMerge);
  return finishBlade(b, e, out);
}

UE2Error *CellDimensionsBlade_create(UE2Application *application, UE2Control *window,
                                     Blade_DismissCallback dismissCallback, void *ownerData, CellDimensionsBlade **out) {
  if (out == nullptr) return Blades_error(application, "CellDimensionsBlade_create invalid params");
  *out = nullptr;
  CellDimensionsBlade *b = nullptr;
  UE2Error *e = startBlade(application, "CellDimensionsBlade_create", "Cell Dimensions Blade", "blade.cellDimensions",
                           window, dismissCallback, ownerData, cellShow, cellResize, cellDestroy, &b);
  if (e != nullptr) return e;
  e = CellDimensionsSlider_create(application, CellDimensionsSlider_Width, &b->width);
  // This function takes the slider first and the panel second, the reverse of the other addToPanel
  // calls here.
  if (e == nullptr) e = CellDimensionsSlider_addToPanel(b->width, b->base.contentPanel);
  if (e == nullptr) e = CellDimensionsSlider_create(application, CellDimensionsSlider_Height, &b->height);
  if (e == nullptr) e = CellDimensionsSlider_addToPanel(b->height, b->base.contentPanel);
  return finishBlade(b, e, out);
}

UE2Error *ListStylesBlade_create(UE2Application *application, UE2Control *window,
                                 Blade_DismissCallback dismissCallback, void *ownerData, ListStylesBlade **out) {
  if (out != nullptr) *out = nullptr;
  ListStylesBlade *b = nullptr;
  UE2Error *e = startBlade(application, "ListStylesBlade_create", "List Styles Blade", "blade.listStyles", window,
                           dismissCallback, ownerData, listShow, listResize, listDestroy, &b);
  if (e != nullptr) return e;
  // Both list controls are created and added before the first layout, because listResize asks both
  // for their dimensions.
  e = ListStyles_create(application, 0, &b->listStyles);
  if (e == nullptr) e = ListStyles_addToPanel(b->base.contentPanel, b->listStyles);
  if (e == nullptr) e = ListIndent_create(application, 0, &b->listIndent);
  if (e == nullptr) e = ListIndent_addToPanel(b->base.contentPanel, b->listIndent);
  return finishBlade(b, e, out);
}

// The member's address is taken only from a blade that exists; null is passed on to Blade_destroy
// as null. The other destroy functions below do the same.
void LineCappingBlade_destroy(LineCappingBlade *blade) { Blade_destroy(blade != nullptr ? &blade->base : nullptr); }
void LineTypeBlade_destroy(LineTypeBlade *blade) { Blade_destroy(blade != nullptr ? &blade->base : nullptr); }
void LineThicknessBlade_destroy(LineThicknessBlade *blade) { Blade_destroy(blade != nullptr ? &blade->base : nullptr); }
void FontNameSizeBlade_destroy(FontNameSizeBlade *blade) { Blade_destroy(blade != nullptr ? &blade->base : nullptr); }
void OpacitySliderBlade_destroy(OpacitySliderBlade *blade) { Blade_destroy(blade != nullptr ? &blade->base : nullptr); }
void ColourPickerBlade_destroy(ColourPickerBlade *blade) { Blade_destroy(blade != nullptr ? &blade->base : nullptr); }
void AlignBlade_destroy(AlignBlade *blade) { Blade_destroy(blade != nullptr ? &blade->base : nullptr); }
void CellDimensionsBlade_destroy(CellDimensionsBlade *blade) { Blade_destroy(blade != nullptr ? &blade->base : nullptr); }
void ListStylesBlade_destroy(ListStylesBlade *blade) { Blade_destroy(blade != nullptr ? &blade->base : nullptr); }

// Refreshes a blade that is already open, without showing or resizing it; the 0 sets it apart from
// the call in the show hook.
UE2Error *LineCappingBlade_setSpinners(LineCappingBlade *blade) {
  if (blade == nullptr) return Blades_error(nullptr, "LineCappingBlade_setSpinners invalid params");
  return LineCappingSelector_setSpinners(blade->selector, 0);
}

UE2Error *LineTypeBlade_setSpinner(LineTypeBlade *blade) {
  if (blade == nullptr) return Blades_error(nullptr, "LineTypeBlade_setSpinner invalid params");
  return LineTypeSelector_setSpinner(blade->selector, 0);
}

UE2Error *LineThicknessBlade_setSpinners(LineThicknessBlade *blade) {
  if (blade == nullptr) return Blades_error(nullptr, "LineThicknessBlade_setSpinners invalid params");
  return LineThicknessSelector_setSpinner(blade->selector, 0);
}

// The public counterpart of fontShow, with 0 in place of 1.
UE2Error *FontNameSizeBlade_setFontDetails(FontNameSizeBlade *blade) {
  if (blade == nullptr) return Blades_error(nullptr, "FontNameSizeBlade_setFontDetails invalid params");
  return FontNameSize_setSpinners(blade->control, 0);
}

UE2Error *OpacitySliderBlade_setFocus(OpacitySliderBlade *blade) {
  if (blade == nullptr) return Blades_error(nullptr, "OpacitySliderBlade_setFocus invalid params");
  return OpacitySlider_setFocus(blade->slider);
}

// Picker and slider get the same style, so both describe the same thing; the show hook passes
// null. The slider is updated only after the picker succeeded, and only in blades that have one.
UE2Error *ColourPickerBlade_setControls(ColourPickerBlade *blade, const char *style) {
  if (blade == nullptr) return Blades_error(nullptr, "ColourPickerBlade_setControls invalid params");
  UE2Error *e = ColourPicker_setControls(blade->picker, style);
  if (e == nullptr && blade->opacitySlider != nullptr) e = OpacitySlider_setFromSelection(blade->opacitySlider, style);
  return e;
}

// A null blade is caught in cellRefresh, which reports it with the text given here.
UE2Error *CellDimensionsBlade_updateSelection(CellDimensionsBlade *blade) {
  return cellRefresh(blade, "CellDimensionsBlade_updateSelection invalid params");
}
