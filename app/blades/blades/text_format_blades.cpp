// The text format blades and their common base.
#include "app/blades/blades/text_format_blades.h"

#include "app/blades/blades/blade_manager.h"
#include "app/blades/blades/format_blades.h"
#include "app/blades/blades_util.h"
#include "app/blades/controls/text_align.h"
#include "app/blades/widgets/option_grid.h"
#include "app/blades/widgets/widget_util.h"
#include "app/blades/blades_host.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/document/ue2_fileviewer.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

// The properties the base reads, and those the formatting blade reads for
// its alignment.
const char BaseStyleProperties[] = "color,background-color,font-weight,font-style,-kelda-underline";
// It holds the base list's five properties plus text-align. formattingRefresh uses the reply for
// the alignment strip, while the other controls are fed from a separate query made with the base
// list.
const char FormattingStyleProperties[] = "text-align,color,font-style,font-weight,-kelda-underline,background-color";

enum { SeparatorId = 9 };

// The third member of an entry is the option ID handed to the grid's select callback.
// FormattingBlade_ListStyle is not one of the IDs the base handles itself, so a tap on it travels
// on to the kind's own callback, optionGridCallback.
const GridOptionProperties formattingOptions[] = {
    {"blade-actions-text-colour", 81, BaseFormatBlade_TextColour, 3, 0},
    {"blade-actions-background-colour", 82, BaseFormatBlade_BackgroundColour, 3, 0},
    {"blade-actions-list-style", 83, FormattingBlade_ListStyle, 3, 0},
    {"blade-actions-font", 88, BaseFormatBlade_Font, 3, 0},
};
// These IDs are all handled by the base, which is why this kind is created with a null select
// callback. An entry with an ID of its own would need a callback too, or its taps would be
// dropped.
const GridOptionProperties spreadsheetOptions[] = {
    {"blade-actions-text-colour", 81, BaseFormatBlade_TextColour, 3, 0},
    {"blade-actions-background-colour", 82, BaseFormatBlade_BackgroundColour, 3, 0},
    {"blade-actions-font", 88, BaseFormatBlade_Font, 3, 0},
};

// The selection's declarations for properties, asked of the document
// control of the file viewer's record (the blade's owner data, which starts
// with the blades' host). *reply is a new text (UE2Mem_free) or null when
// there is no record, no control or no answer.
UE2Error *selectionStyle(Blade *blade, const char *properties, char **reply) {
  *reply = nullptr;
  BladesHost *viewer = (BladesHost *)blade->ownerData;
  if (viewer == nullptr || viewer->fileViewer == nullptr) return nullptr;
  // The control swaps the list for a new text, or leaves it as it was.
  char *text = (char *)properties;
  // The argument works both ways: it carries the property list in and the answer out.
  UE2Error *e = UE2FileViewer_getSelectionStyle(viewer->fileViewer, &text);
  // The pointers are compared, not the contents. An unchanged pointer still refers to the constant
  // property list, which must never reach UE2Mem_free; a changed one is a new text that this
  // function has to hand on or free.
  if (text != properties) {
    // The text is handed over only on success. If the call failed after swapping the text, it is
    // freed here, so a caller that gets an error finds *reply null and has nothing to release.
    if (e == nullptr)
      *reply = text;
    else
      UE2Mem_free(text);
  }
  return e;
}

// The height of a UI-model panel (made for the question and destroyed).
UE2Error *modelHeight(UE2Application *application, const char *name, int32_t *height) {
  UE2Panel *panel = nullptr;
  int32_t w = 0;
  *height = 0;
  // The error is kept in e rather than returned at once, so the panel is destroyed on the failure
  // paths too.
  UE2Error *e = UE2Panel_create(application, name, 0, 0, 0, &panel);
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(panel), &w, height);
  UE2Panel_destroy(panel);
  return e;
}

/* ---- the base: sub-blades ---- */

// Each hidden callback acts only on the blade its field still holds: the
// manager hands the callback of a hidden blade to every blade that was
// above it too, and those are not the field's to destroy.
void colourPickerHidden(Blade *picker, void *data) {
  BaseFormatBlade *b = (BaseFormatBlade *)data;
  if (b == nullptr || b->colourPickerBlade == nullptr || &b->colourPickerBlade->base != picker) return;
  // The field is cleared before the destroy, so a second call for the same picker stops at the
  // null test and cannot destroy it twice. The next tap on a colour option then creates a new
  // picker.
  b->colourPickerBlade = nullptr;
  Blade_destroy(picker);
}

void colourPickerDismissedCallback(Blade *picker, void *data) {
  BaseFormatBlade *b = (BaseFormatBlade *)data;
  if (b == nullptr) return;
  // This only asks the manager to hide the picker. The picker is destroyed later, in
  // colourPickerHidden, once the manager calls back, so it must not be freed here.
  UE2Error_report(BladeManager_hideBlade(Blade_managerOf(b->base.application), picker, colourPickerHidden));
}

void fontNameSizeBladeDismissedCallback(Blade *font, void *data) {
  BaseFormatBlade *b = (BaseFormatBlade *)data;
  if (b == nullptr) return;
  // No hidden callback is passed, so the font blade outlives its dismissal and showFontBlade can
  // show the same one again. It is destroyed with the base.
  UE2Error_report(BladeManager_hideBlade(Blade_managerOf(b->base.application), font, nullptr));
}

UE2Error *showColourPicker(BaseFormatBlade *b, int optionId) {
  // The mode follows the option tapped: text colour (6) gives 1, background colour (7) gives 2. It
  // is set before the picker is made because the creation flag below is derived from it.
  b->colourMode = optionId == BaseFormatBlade_TextColour ? 1 : 2;
  if (b->colourPickerBlade == nullptr) {
    UE2Error *e = ColourPickerBlade_create(b->base.application, b->base.window, colourPickerDismissedCallback,
                                           b->colourMode == 2 ? 1 : 0, nullptr, b, &b->colourPickerBlade);
    // A new picker has missed the resizes that resizeSubBlades passed on before it existed, so it
    // is brought to the current screen size before it is first shown.
    if (e == nullptr) e = Blade_resize(&b->colourPickerBlade->base, b->base.screenWidth, b->base.screenHeight);
    // A picker that could not be made or sized is destroyed and forgotten, so the next tap starts
    // again from creation instead of showing a half-built blade.
    if (e != nullptr) {
      ColourPickerBlade_destroy(b->colourPickerBlade);
      b->colourPickerBlade = nullptr;
      return e;
    }
  }
  return BladeManager_showBlade(Blade_managerOf(b->base.application), &b->colourPickerBlade->base);
}

UE2Error *showFontBlade(BaseFormatBlade *b) {
  // The blade is made on the first tap on the font option; later taps find the field set and go
  // straight to showing it.
  if (b->fontNameSizeBlade == nullptr) {
    UE2Error *e = FontNameSizeBlade_create(b->base.application, b->base.window, fontNameSizeBladeDismissedCallback, b,
                                           &b->fontNameSizeBlade);
    if (e != nullptr) return e;
  }
  return BladeManager_showBlade(Blade_managerOf(b->base.application), &b->fontNameSizeBlade->base);
}

// data is the BaseFormatBlade given to OptionGrid_create. The callback returns nothing, so errors
// from opening a sub-blade are reported here rather than passed up.
void optionGridSelectCallback(OptionGrid *grid, int optionId, void *data) {
  BaseFormatBlade *b = (BaseFormatBlade *)data;
  if (b == nullptr) return;
  switch (optionId) {
  case BaseFormatBlade_TextColour:
  case BaseFormatBlade_BackgroundColour: UE2Error_report(showColourPicker(b, optionId)); break;
  case BaseFormatBlade_Font: UE2Error_report(showFontBlade(b)); break;
  default:
    // Other IDs go to the kind with the embedded Blade as argument. List style (11) reaches
    // optionGridCallback this way; a kind with a null callback ignores such taps.
    if (b->selectCallback != nullptr) b->selectCallback(grid, optionId, &b->base);
    break;
  }
}

// The sub-blades follow the screen.
UE2Error *resizeSubBlades(BaseFormatBlade *b) {
  const int32_t W = b->base.screenWidth, H = b->base.screenHeight;
  // A sub-blade that does not exist counts as success. If the picker fails to resize, the font
  // blade is left at its old size and that first error is returned.
  UE2Error *e = b->colourPickerBlade != nullptr ? Blade_resize(&b->colourPickerBlade->base, W, H) : nullptr;
  if (e == nullptr && b->fontNameSizeBlade != nullptr) e = Blade_resize(&b->fontNameSizeBlade->base, W, H);
  return e;
}

// A kind's start: checks, the zeroed record and the base. On failure the
// record is taken down through its destroy hook.
template <typename T>
UE2Error *startFormatBlade(UE2Application *application, const char *createName, const char *name,
                           const char *panelName, UE2Control *window, Blade_DismissCallback dismissCallback,
                           void *ownerData, Blade_ShowHook show, Blade_ResizeHook resize, Blade_DestroyHook destroy,
                           BaseFormatBlade_SelectCallback select, const GridOptionProperties *options, unsigned count,
                           T **out) {
  char text[96];
  // BaseFormatBlade_initialise makes the same checks, but testing here lets the message carry the
  // name of the kind's own create function.
  if (application == nullptr || dismissCallback == nullptr) {
    Widget_name(text, sizeof text, createName, " invalid params");
    return Blades_error(application, text);
  }
  // The zeroing matters: the destroy hook may run on a record that is only partly filled, and the
  // sub-blade fields are tested against null to see whether the blade exists.
  T *b = (T *)Pal_Mem_calloc(1, sizeof(T));
  if (b == nullptr) {
    Widget_name(text, sizeof text, createName, " calloc failed");
    return Widget_memoryError(application, text);
  }
  // T must have its BaseFormatBlade as first member, itself starting with the Blade. The hooks
  // receive a Blade pointer and cast it straight back to T.
  UE2Error *e = BaseFormatBlade_initialise(application, name, panelName, window, dismissCallback, &b->base,
                                           ownerData, show, resize, destroy, select, options, count);
  if (e != nullptr) {
    // The hook frees the record as well, so b must not be touched afterwards. The caller's pointer
    // has not been set at this point.
    destroy(&b->base.base);
    return e;
  }
  *out = b;
  return nullptr;
}

// A kind's destroy: its own controls, then the base, under a best-effort
// redraw hold, then the record. Destroying never depends on the hold: a
// blade left on the manager after its record is freed would be touched
// again.
template <typename T, typename F> void takeDownFormatBlade(Blade *blade, F destroyControls) {
  T *b = (T *)blade;
  {
    // The inner block ends the hold before the record is freed. The kind's controls go first,
    // while the base they were added to is still whole.
    Blades_RedrawHold hold(blade->application);
    destroyControls(b);
    BaseFormatBlade_destroy(&b->base);
  }
  Pal_Mem_free(b);
}

/* ---- the formatting blade ---- */

void listStylesHidden(Blade *list, void *data) {
  FormattingBlade *f = (FormattingBlade *)data;
  // The test for null comes before the address is formed from the field. A callback for some other
  // blade, or one arriving after the field was cleared, does nothing.
  if (f == nullptr || f->listStylesBlade == nullptr || &f->listStylesBlade->base != list) return;
  f->listStylesBlade = nullptr;
  Blade_destroy(list);
}

void listStylesBladeDismissedCallback(Blade *list, void *data) {
  FormattingBlade *f = (FormattingBlade *)data;
  if (f == nullptr) return;
  UE2Error_report(BladeManager_hideBlade(Blade_managerOf(f->base.base.application), list, listStylesHidden));
}

void optionGridCallback(OptionGrid *, int optionId, Blade *blade) {
  // The cast is valid because the base passes the address of its embedded Blade, which is also the
  // address of the FormattingBlade around it.
  FormattingBlade *f = (FormattingBlade *)blade;
  if (f == nullptr || optionId != FormattingBlade_ListStyle) return;
  UE2Error *e = nullptr;
  // A list styles blade that still exists is shown again instead of being replaced, which would
  // lose the pointer to the first one. After it has been hidden and destroyed the field is null
  // and a new one is made.
  if (f->listStylesBlade == nullptr)
    e = ListStylesBlade_create(blade->application, blade->window, listStylesBladeDismissedCallback, f,
                               &f->listStylesBlade);
  if (e == nullptr) e = BladeManager_showBlade(Blade_managerOf(blade->application), &f->listStylesBlade->base);
  UE2Error_report(e);
}

UE2Error *formattingRefresh(FormattingBlade *f) {
  char *style = nullptr;
  UE2Error *e = selectionStyle(&f->base.base, FormattingStyleProperties, &style);
  // Success with a null style means the document gave no answer. The controls then keep what they
  // show.
  if (e == nullptr && style != nullptr) {
    // This asks the document a second time, with the base's own property list; the style held here
    // is used just for the alignment strip.
    e = BaseFormatBlade_setControls(&f->base);
    if (e == nullptr) e = TextAlign_setControls(f->textAlign, style);
  }
  UE2Mem_free(style);
  return e;
}

UE2Error *formattingBladeShow(Blade *blade) { return formattingRefresh((FormattingBlade *)blade); }

// The size arguments are ignored; the layout reads the blade's screenWidth. It measures the
// controls, picks one or two rows, sets the blade's height and then places everything.
UE2Error *formattingBladeResize(Blade *blade, int32_t, int32_t) {
  FormattingBlade *f = (FormattingBlade *)blade;
  BaseFormatBlade *b = &f->base;
  int32_t sw = 0, sh = 0, tw = 0, th = 0, aw = 0, ah = 0, gw = 0, gh = 0, h = 0;
  UE2Error *e = UE2Image_getDimensions(f->separator, &sw, &sh);
  if (e == nullptr) e = TextStyles_getDimensions(b->textStyles, &tw, &th);
  if (e == nullptr) e = TextAlign_getDimensions(f->textAlign, &aw, &ah);
  // The previous pass set the grid's size, possibly to the full screen width. It is reset before
  // being measured, because a width of W taken as the grid's own would leave no room for the rest
  // and rule out one row.
  if (e == nullptr) e = OptionGrid_resetDimensions(b->optionGrid);
  if (e == nullptr) e = OptionGrid_getDimensions(b->optionGrid, &gw, &gh);
  if (e != nullptr) return e;
  const int32_t W = blade->screenWidth, gap = blade->insetY;
  // With a grid 240 wide, a separator of 2, strips of 90 each and a gap of 10, the sum is 240 + 4
  // + 90 + 90 + 30 = 454. A 480 screen gets one row, a 320 screen two.
  const bool oneRow = (uint32_t)W >= (uint32_t)(gw + 2 * sw + aw + tw + 3 * gap);
  e = modelHeight(blade->application, oneRow ? "blade.one-line" : "blade.two-line", &h);
  // The new height is set before the base resize, and both must succeed before any control is
  // placed, since the positions below are worked out from h.
  if (e == nullptr) e = Blade_updateBladeSize(blade, h);
  if (e == nullptr) e = Blade_baseResize(blade);
  if (e != nullptr) return e;
  if (oneRow) {
    e = OptionGrid_setPosition(b->optionGrid, 0, (h - gh) / 2);
    if (e == nullptr) e = OptionGrid_setDimensions(b->optionGrid, gw, h);
    // The row is filled from the right: text styles, separator, gap, alignment. For W = 480,
    // strips of 90, a separator of 2 and a gap of 10, they start at x = 390, 388 and 288, and the
    // grid occupies 0 to 240.
    if (e == nullptr) e = TextStyles_setPosition(b->textStyles, W - tw, (h - th) / 2);
    if (e == nullptr) e = UE2Image_setPosition(f->separator, W - tw - sw, h - sh);
    if (e == nullptr) e = TextAlign_setPosition(f->textAlign, W - tw - sw - gap - aw, (h - ah) / 2);
  } else {
    // The grid takes the bottom gh of the blade at full width. The row above is treated as equally
    // high, so the strips and the separator are centred vertically within gh, not h.
    e = OptionGrid_setPosition(b->optionGrid, 0, h - gh);
    if (e == nullptr) e = OptionGrid_setDimensions(b->optionGrid, W, gh);
    if (e == nullptr) e = UE2Image_setPosition(f->separator, W / 2, (gh - sh) / 2);
    if (e == nullptr) e = TextStyles_setPosition(b->textStyles, (W / 2 - tw) / 2, (gh - th) / 2);
    // The alignment is centred in the right half, mirroring the text styles in the left. With W =
    // 320 and both strips 90 wide, the text styles start at (160 - 90) / 2 = 35 and the alignment
    // at 160 + 35 = 195.
    if (e == nullptr) e = TextAlign_setPosition(f->textAlign, W / 2 + (W / 2 - aw) / 2, (gh - ah) / 2);
  }
  if (e == nullptr) e = resizeSubBlades(b);
  return e;
}

void formattingBladeDestroy(Blade *blade) {
  takeDownFormatBlade<FormattingBlade>(blade, [](FormattingBlade *f) {
    UE2Error_report(TextAlign_destroy(f->textAlign));
    UE2Image_destroy(f->separator);
    ListStylesBlade *list = f->listStylesBlade;
    // Clearing the field first makes listStylesHidden return early if it runs during the destroy,
    // so the list blade is not destroyed a second time.
    f->listStylesBlade = nullptr;
    ListStylesBlade_destroy(list);
  });
}

/* ---- the spreadsheet text format blade ---- */

UE2Error *spreadsheetTextFormatBladeShow(Blade *blade) { return BaseFormatBlade_setControls((BaseFormatBlade *)blade); }

UE2Error *spreadsheetTextFormatResize(Blade *blade, int32_t, int32_t) {
  BaseFormatBlade *b = (BaseFormatBlade *)blade;
  int32_t gw = 0, gh = 0, tw = 0, th = 0, h = 0;
  // As in the formatting blade, the size left by the last layout is undone so that the width
  // measured next is the grid's own.
  UE2Error *e = OptionGrid_resetDimensions(b->optionGrid);
  if (e == nullptr) e = OptionGrid_getDimensions(b->optionGrid, &gw, &gh);
  if (e == nullptr) e = TextStyles_getDimensions(b->textStyles, &tw, &th);
  if (e != nullptr) return e;
  const int32_t W = blade->screenWidth;
  // There is no separator or gap to allow for, and an exact fit counts. A grid of 300 and a strip
  // of 90 need 390, so 480 gives one row and 320 gives two.
  const bool oneRow = W >= gw + tw;
  e = modelHeight(blade->application, oneRow ? "blade.one-line" : "blade.two-line", &h);
  if (e == nullptr) e = Blade_updateBladeSize(blade, h);
  if (e == nullptr) e = Blade_baseResize(blade);
  if (e != nullptr) return e;
  // The base's two-row layout resizes the sub-blades itself, so returning here leaves nothing
  // undone.
  if (!oneRow) return BaseFormatBlade_resize(b);
  e = OptionGrid_setPosition(b->optionGrid, 0, (h - gh) / 2);
  if (e == nullptr) e = OptionGrid_setDimensions(b->optionGrid, gw, h);
  if (e == nullptr) e = TextStyles_setPosition(b->textStyles, W - tw, (h - th) / 2);
  if (e == nullptr) e = resizeSubBlades(b);
  return e;
}

void spreadsheetTextFormatBladeDestroy(Blade *blade) {
  // This kind adds no controls to the base, so its own step is empty.
  takeDownFormatBlade<SpreadsheetTextFormatBlade>(blade, [](SpreadsheetTextFormatBlade *) {});
}

} // namespace

/* ---- the base ---- */

UE2Error *BaseFormatBlade_initialise(UE2Application *application, const char *name, const char *panelName,
                                     UE2Control *window, Blade_DismissCallback dismissCallback, BaseFormatBlade *blade,
                                     void *ownerData, Blade_ShowHook showHook, Blade_ResizeHook resizeHook,
                                     Blade_DestroyHook destroyHook, BaseFormatBlade_SelectCallback selectCallback,
                                     const GridOptionProperties *options, unsigned count) {
  if (application == nullptr || dismissCallback == nullptr || blade == nullptr)
    return Blades_error(application, "BaseFormatBlade_initialise invalid params");
  // The base must be initialised first: the grid and the text styles are added to its contentPanel
  // below.
  UE2Error *e = Blade_baseInitialise(application, name, panelName, window, dismissCallback, &blade->base, ownerData,
                                     showHook, resizeHook, destroyHook, nullptr);
  if (e != nullptr) return e;
  blade->selectCallback = selectCallback;
  // The blade's address is stored as the grid's callback data, so the record must stay where it is
  // for as long as the grid lives.
  e = OptionGrid_create(application, optionGridSelectCallback, nullptr, nullptr, nullptr, nullptr,
                        OptionGrid_StyleWide, blade, &blade->optionGrid);
  // Null options or a count of 0 leave the grid empty without an error.
  if (e == nullptr && options != nullptr && count > 0) e = OptionGrid_addOptions(blade->optionGrid, options, count);
  if (e == nullptr) e = OptionGrid_addToPanel(blade->base.contentPanel, blade->optionGrid);
  if (e == nullptr) e = TextStyles_create(application, 0, &blade->textStyles);
  if (e == nullptr) e = TextStyles_addToPanel(blade->base.contentPanel, blade->textStyles);
  return e;
}

UE2Error *BaseFormatBlade_setControls(BaseFormatBlade *blade) {
  if (blade == nullptr) return Blades_error(nullptr, "BaseFormatBlade_setControls invalid params");
  char *style = nullptr;
  UE2Error *e = selectionStyle(&blade->base, BaseStyleProperties, &style);
  // On both of these paths style is null, so there is nothing to free.
  if (e != nullptr || style == nullptr) return e;
  e = TextStyles_setControls(blade->textStyles, style);
  // Sub-blades not yet made are skipped. The picker is fed from the style read here, whereas the
  // font blade is merely told to refresh and is given no style.
  if (e == nullptr && blade->colourPickerBlade != nullptr) e = ColourPickerBlade_setControls(blade->colourPickerBlade, style);
  if (e == nullptr && blade->fontNameSizeBlade != nullptr) e = FontNameSizeBlade_setFontDetails(blade->fontNameSizeBlade);
  UE2Mem_free(style);
  return e;
}

UE2Error *BaseFormatBlade_resize(BaseFormatBlade *blade) {
  if (blade == nullptr) return Blades_error(nullptr, "BaseFormatBlade_resize invalid params");
  int32_t gw = 0, gh = 0, tw = 0, th = 0, H = 0;
  UE2Error *e = OptionGrid_getDimensions(blade->optionGrid, &gw, &gh);
  if (e == nullptr) e = TextStyles_getDimensions(blade->textStyles, &tw, &th);
  if (e == nullptr) e = Blade_baseResize(&blade->base);
  // H is the height of one option row, taken from its own model; the blade's full height is used
  // further down to find the bottom edge.
  if (e == nullptr) e = modelHeight(blade->base.application, "blade.option", &H);
  const int32_t W = blade->base.screenWidth;
  if (e == nullptr) e = OptionGrid_setDimensions(blade->optionGrid, W, H);
  // The grid is measured again after being resized, because its position and the centring of the
  // strip use the height it now reports, which need not equal H.
  if (e == nullptr) e = OptionGrid_getDimensions(blade->optionGrid, &gw, &gh);
  // The grid's lower edge meets the blade's. With a blade 120 high and a grid of 60 it starts at y
  // = 60, and the strip is centred in the 60 above.
  if (e == nullptr) e = OptionGrid_setPosition(blade->optionGrid, 0, blade->base.height - gh);
  if (e == nullptr) e = TextStyles_setPosition(blade->textStyles, (W / 2 - tw) / 2, (gh - th) / 2);
  if (e == nullptr) e = resizeSubBlades(blade);
  return e;
}

void BaseFormatBlade_destroy(BaseFormatBlade *blade) {
  if (blade == nullptr) return;
  Blade_baseDestroy(&blade->base);
  OptionGrid_destroy(blade->optionGrid);
  UE2Error_report(TextStyles_destroy(blade->textStyles));
  // The fields are cleared first, so that a hidden callback running while
  // a sub-blade goes finds it no longer held.
  ColourPickerBlade *picker = blade->colourPickerBlade;
  FontNameSizeBlade *font = blade->fontNameSizeBlade;
  blade->optionGrid = nullptr;
  blade->textStyles = nullptr;
  blade->colourPickerBlade = nullptr;
  blade->fontNameSizeBlade = nullptr;
  ColourPickerBlade_destroy(picker);
  FontNameSizeBlade_destroy(font);
}

/* ---- the formatting blade ---- */

UE2Error *FormattingBlade_create(UE2Application *application, UE2Control *window, Blade_DismissCallback dismissCallback,
                                 void *ownerData, FormattingBlade **out) {
  if (out == nullptr) return Blades_error(application, "FormattingBlade_create invalid params");
  *out = nullptr;
  FormattingBlade *f = nullptr;
  // If this fails, the record has already been taken down and f is still null, so the error can
  // simply be returned. Later failures have to destroy f.
  UE2Error *e = startFormatBlade(application, "FormattingBlade_create", "Formatting Blade", "blade.formatting", window,
                                 dismissCallback, ownerData, formattingBladeShow, formattingBladeResize,
                                 formattingBladeDestroy, optionGridCallback, formattingOptions,
                                 sizeof formattingOptions / sizeof formattingOptions[0], &f);
  if (e != nullptr) return e;
  OptionGrid *grid = f->base.optionGrid;
  BladesHost *viewer = Blades_hostOf(application);
  // Without a host the file type is unknown and the blade takes the other branch, keeping both
  // options.
  if (viewer != nullptr && viewer->fileType == ViewerFile_Slides) {
    e = OptionGrid_enableOption(grid, FormattingBlade_ListStyle, 0);
    if (e == nullptr) e = OptionGrid_removeOption(grid, BaseFormatBlade_BackgroundColour);
  } else {
    e = OptionGrid_enableOption(grid, FormattingBlade_ListStyle, 1);
  }
  if (e == nullptr) e = UE2Image_create(application, "blade-actions-separator", SeparatorId, 0, 0, &f->separator);
  if (e == nullptr) e = UE2Panel_addControl(f->base.base.contentPanel, UE2Control_from(f->separator));
  if (e == nullptr) e = TextAlign_create(application, 0, &f->textAlign);
  if (e == nullptr) e = TextAlign_addToPanel(f->base.base.contentPanel, f->textAlign);
  // The first layout has to wait until the separator and the alignment strip exist, since it
  // measures both.
  if (e == nullptr) e = formattingBladeResize(&f->base.base, f->base.base.screenWidth, f->base.base.screenHeight);
  if (e != nullptr) {
    // The destroy hook also copes with a blade that failed part way: controls not yet made are
    // null in the zeroed record. *out stays null.
    FormattingBlade_destroy(f);
    return e;
  }
  *out = f;
  return nullptr;
}

void FormattingBlade_destroy(FormattingBlade *blade) {
  if (blade != nullptr) Blade_destroy(&blade->base.base);
}

UE2Error *FormattingBlade_updateSelection(FormattingBlade *blade) {
  if (blade == nullptr) return Blades_error(nullptr, "FormattingBlade_updateSelection invalid params");
  return formattingRefresh(blade);
}

/* ---- the spreadsheet text format blade ---- */

UE2Error *SpreadsheetTextFormatBlade_create(UE2Application *application, UE2Control *window,
                                            Blade_DismissCallback dismissCallback, void *ownerData,
                                            SpreadsheetTextFormatBlade **out) {
  if (out == nullptr) return Blades_error(application, "SpreadsheetTextFormatBlade_create invalid params");
  *out = nullptr;
  SpreadsheetTextFormatBlade *s = nullptr;
  UE2Error *e = startFormatBlade(application, "SpreadsheetTextFormatBlade_create", "Spreadsheet Text Format Blade",
                                 "blade.spreadsheetTextFormat", window, dismissCallback, ownerData,
                                 spreadsheetTextFormatBladeShow, spreadsheetTextFormatResize,
                                 spreadsheetTextFormatBladeDestroy, nullptr, spreadsheetOptions,
                                 sizeof spreadsheetOptions / sizeof spreadsheetOptions[0], &s);
  if (e != nullptr) return e;
  // The layout function is called directly so that the blade has its height and positions before
  // the caller receives it.
  e = spreadsheetTextFormatResize(&s->base.base, s->base.base.screenWidth, s->base.base.screenHeight);
  if (e != nullptr) {
    SpreadsheetTextFormatBlade_destroy(s);
    return e;
  }
  *out = s;
  return nullptr;
}

void SpreadsheetTextFormatBlade_destroy(SpreadsheetTextFormatBlade *blade) {
  if (blade != nullptr) Blade_destroy(&blade->base.base);
}

UE2Error *SpreadsheetTextFormatBlade_updateSelection(SpreadsheetTextFormatBlade *blade) {
  // Null is an error here, whereas the destroy function above ignores it.
  if (blade == nullptr) return Blades_error(nullptr, "SpreadsheetTextFormatBlade_updateSelection invalid params");
  return BaseFormatBlade_setControls(&blade->base);
}
