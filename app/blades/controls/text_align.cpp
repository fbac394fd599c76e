/*
 * Turns clicks on alignment and bold, italic and underline buttons into CSS declarations sent with
 * FormatStyle_apply, and sets the same buttons from style text. The alignment half is a radio
 * group whose selection callback looks up a declaration by option ID; the other half is three
 * images on one panel, each with a stored state flipped on release. In the other direction, the
 * setControls calls take style text from the caller or query the application for it, parse it and
 * update what is shown. The control structs are the user data of their callbacks, so they are
 * freed only after the group or images are destroyed.
 */
#include "app/blades/controls/text_align.h"

#include "app/blades/blades_host.h"
#include "app/blades/blades_util.h"
#include "app/blades/controls/format_style.h"
#include "app/blades/controls/radio_group.h"
#include "app/blades/widgets/widget_util.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/event_classes.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/ue2/graphics/ue2_background.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/base/ue2_css.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

// One alignment button: its two looks and the ID that the radio group hands back to taSelected.
struct TaOption {
  const char *unselected, *selected;
  int32_t id;
};
// Justify has no row here, although TextAlign_declaration and TextAlign_getControlsAlign both know
// it, so a justified selection has no button to light.
const TaOption taOptions[3] = {
    {"blade-properties-align-left", "blade-properties-align-left-pressed", TextAlign_Left},
    {"blade-properties-align-centre", "blade-properties-align-centre-pressed", TextAlign_Centre},
    {"blade-properties-align-right", "blade-properties-align-right-pressed", TextAlign_Right},
};

// Runs when the group reports a choice. An ID without a declaration sends nothing, and a failed
// apply is reported here because the callback cannot return an error.
void taSelected(RadioGroup *, int32_t optionId, void *data) {
  TextAlign *control = (TextAlign *)data;
  const char *declaration = TextAlign_declaration(optionId);
  if (control != nullptr && declaration != nullptr)
    UE2Error_report(FormatStyle_apply(control->application, declaration));
}

// The selection's style: the given text, or the reply to request (then
// *owned is the text to free).
UE2Error *taStyle(UE2Application *application, const char *style, const char *request, const char **text,
                  char **owned) {
  *owned = nullptr;
  *text = style;
  // Given text is used in place and *owned stays null, so callers can pass owned to UE2Mem_free on
  // either path without freeing the caller's string.
  if (style != nullptr) return nullptr;
  UE2Error *e = FormatStyle_query(application, request, owned);
  *text = *owned;
  return e;
}

struct TsToggle {
  const char *off, *on;       // backgrounds
  const char *send[2];        // the declaration sent from the old state 0 and 1
};
// Rows are in toggle order, with toggle n at index n - 1: 1 is bold, 2 italic, 3 underline.
// tsImage and tsState use the same numbers, so all three must change together.
const TsToggle tsToggles[3] = {
    {"blade-properties-boldBackground", "blade-properties-bold-pressedBackground",
     {"font-weight:700", "font-weight:400"}},
    {"blade-properties-italicBackground", "blade-properties-italic-pressedBackground",
     {"font-style:italic", "font-style:normal"}},
    {"blade-properties-underlineBackground", "blade-properties-underline-pressedBackground",
     {"-kelda-underline: underline", "-kelda-underline: none"}},
};

UE2Image *tsImage(TextStyles *c, int32_t toggle) {
  return toggle == 1 ? c->bold : toggle == 2 ? c->italic : toggle == 3 ? c->underline : nullptr;
}
// Returns a pointer into the struct so that the caller can read and flip the state in place; null
// means the number is not a toggle.
int32_t *tsState(TextStyles *c, int32_t toggle) {
  return toggle == 1 ? &c->boldState : toggle == 2 ? &c->italicState : toggle == 3 ? &c->underlineState : nullptr;
}

// Changes only the picture; the caller keeps the state. toggle must be 1 to 3, since it indexes
// the table unchecked.
UE2Error *tsShow(TextStyles *c, int32_t toggle, int32_t on) {
  Blades_RedrawHold hold(c->application);
  UE2Background *background = nullptr;
  const TsToggle &t = tsToggles[toggle - 1];
  UE2Error *e = UE2Background_create(c->application, on ? t.on : t.off, &background);
  if (e == nullptr) e = UE2Image_setBackground(tsImage(c, toggle), background);
  // Reached on success and failure alike, so the background created here does not outlive the
  // call.
  UE2Background_destroy(background);
  return e;
}


} // namespace

// Handles kinds 4 and 8 only. Kind 4 puts the press effect on the image; kind 8 removes it and
// toggles the style if the pointer is still over the image, so dragging off before letting go
// changes nothing.
void TextStyles_onMouse(uintptr_t, uintptr_t control, uintptr_t kind, uintptr_t event, void *data) {
  TextStyles *c = (TextStyles *)data;
  if (c == nullptr || (kind != 4 && kind != 8)) return;
  int32_t toggle = 0;
  // One handler serves all three images, so the toggle is found by comparing control pointers; a
  // control that matches none is ignored.
  for (int32_t t = 1; t <= 3; t++)
    if (UE2Control_from(tsImage(c, t)) == (UE2Control *)control) toggle = t;
  if (toggle == 0) return;
  UE2Image *image = tsImage(c, toggle);
  // Stays null for kind 8, which is how the effect is cleared below.
  void *effect = nullptr;
  if (kind == 4) {
    BladesHost *record = Blades_hostOf(c->application);
    effect = record != nullptr ? record->pressEffect : nullptr;
    if (c->compact) {
      UE2Error_report(UE2Image_positionBelow(image, nullptr));
      UE2Error_report(UE2Control_positionBelow(UE2Control_from(image), nullptr));
    }
  }
  UE2Error_report(UE2Image_applyEffect(image, effect));
  if (kind != 8 || event == 0) return;
  const ControlEvent_Pointer *p = (const ControlEvent_Pointer *)event;
  int32_t hit = 0;
  // The tested point is the sum of two word pairs: words 100, 50, 5, 3 test the point (105, 53).
  UE2Error *e = UE2Control_hitTest(UE2Control_from(image), p->words[0] + p->words[2], p->words[1] + p->words[3], &hit);
  if (e == nullptr && hit) TextStyles_toggle(c, toggle);
  UE2Error_report(e);
}

// The result is a string literal that callers must not free, or null for an ID outside the four
// alignments.
const char *TextAlign_declaration(int32_t optionId) {
  switch (optionId) {
  case TextAlign_Left: return "text-align:left";
  case TextAlign_Centre: return "text-align:center";
  case TextAlign_Right: return "text-align:right";
  case TextAlign_Justify: return "text-align:justify";
  default: return nullptr;
  }
}

UE2Error *TextAlign_create(UE2Application *application, int32_t look, TextAlign **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr || look < 0 || look > 2)
    return Blades_error(application, "TextAlign_create invalid params");
  // Zeroed memory leaves the group null until it is built, and *out is set only at the end, so a
  // failed create leaves the caller with null.
  TextAlign *c = (TextAlign *)Pal_Mem_calloc(1, sizeof(TextAlign));
  if (c == nullptr) return Widget_memoryError(application, "TextAlign_create calloc failed");
  c->application = application;
  // Looks 1 and 2 are treated alike here; only look 0 changes what the group is told. The group
  // keeps c as callback data.
  UE2Error *e = RadioGroup_create(application, look == 0, taSelected, c, &c->group);
  for (int i = 0; e == nullptr && i < 3; i++)
    e = RadioGroup_addOption(c->group, taOptions[i].unselected, taOptions[i].selected, taOptions[i].id);
  if (e != nullptr) {
    UE2Error_report(TextAlign_destroy(c));
    return e;
  }
  *out = c;
  return nullptr;
}

// *out is TextAlign_None on error, when the property is absent and when its value is none of the
// four known words.
UE2Error *TextAlign_getControlsAlign(UE2Application *application, const char *style, int32_t *out) {
  if (out == nullptr) return Blades_error(application, "TextAlign_getControlsAlign invalid params");
  *out = TextAlign_None;
  const char *text = nullptr;
  char *owned = nullptr;
  UE2Error *e = taStyle(application, style, "text-align", &text, &owned);
  if (e == nullptr) {
    const char *v = FormatStyle_find(text, "text-align");
    if (v != nullptr) {
      // Only the leading characters are compared, so text following the value does not matter:
      // "center; color:red" still gives TextAlign_Centre.
      if (UE2String_nCompare(v, "right", 5) == 0) *out = TextAlign_Right;
      else if (UE2String_nCompare(v, "center", 6) == 0) *out = TextAlign_Centre;
      else if (UE2String_nCompare(v, "left", 4) == 0) *out = TextAlign_Left;
      else if (UE2String_nCompare(v, "justify", 7) == 0) *out = TextAlign_Justify;
    }
  }
  // Freed only after the comparisons, because the value found may lie inside this text.
  UE2Mem_free(owned);
  return e;
}

// A null style makes the application supply the current alignment. Failure to read it is returned,
// but failure to select the button is only reported.
UE2Error *TextAlign_setControls(TextAlign *c, const char *style) {
  if (c == nullptr) return Blades_error(nullptr, "TextAlign_setControls invalid params");
  int32_t code = 0;
  UE2Error *e = TextAlign_getControlsAlign(c->application, style, &code);
  if (e != nullptr) return e;
  // Codes no option shows (none, justify) leave the shown option as it was.
  if (code == TextAlign_None || code == TextAlign_Justify) return nullptr;
  UE2Error_report(RadioGroup_selectOption(c->group, code));
  return nullptr;
}

// The alignment control has no panel of its own, so adding, removing, moving and measuring all
// pass straight to the radio group.
UE2Error *TextAlign_addToPanel(UE2Panel *panel, TextAlign *c) {
  if (panel == nullptr || c == nullptr) return Blades_error(nullptr, "TextAlign_addToPanel invalid params");
  return RadioGroup_addToPanel(panel, c->group);
}

UE2Error *TextAlign_removeFromPanel(UE2Panel *panel, TextAlign *c) {
  if (panel == nullptr || c == nullptr) return Blades_error(nullptr, "TextAlign_removeFromPanel invalid params");
  return RadioGroup_removeFromPanel(panel, c->group);
}

UE2Error *TextAlign_setPosition(TextAlign *c, int32_t x, int32_t y) {
  if (c == nullptr) return Blades_error(nullptr, "TextAlign_setPosition invalid params");
  return RadioGroup_setPosition(c->group, x, y);
}

UE2Error *TextAlign_getDimensions(TextAlign *c, int32_t *width, int32_t *height) {
  if (c == nullptr || width == nullptr || height == nullptr)
    return Blades_error(c != nullptr ? c->application : nullptr, "TextAlign_getDimensions invalid params");
  return RadioGroup_getDimensions(c->group, width, height);
}

UE2Error *TextAlign_destroy(TextAlign *c) {
  if (c == nullptr) return nullptr;
  {
    // The inner block ends the redraw hold before c is freed.
    Blades_RedrawHold hold(c->application);
    UE2Error_report(RadioGroup_destroy(c->group));
  }
  Pal_Mem_free(c);
  return nullptr;
}

UE2Error *TextStyles_create(UE2Application *application, int32_t compact, TextStyles **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr) return Blades_error(application, "TextStyles_create invalid params");
  TextStyles *c = (TextStyles *)Pal_Mem_calloc(1, sizeof(TextStyles));
  if (c == nullptr) return Widget_memoryError(application, "TextStyles_create calloc failed");
  c->application = application;
  c->compact = compact;
  UE2Panel *measure = nullptr;
  int32_t cell = 0, unused = 0, bw = 0, bh = 0, iw = 0, ih = 0, uw = 0, uh = 0;
  // This panel is built only to read the width of one cell from its style; it is never shown and
  // is destroyed below whether or not the rest succeeds.
  UE2Error *e = UE2Panel_create(application, "panel.optionGridNarrow", 0, 0, 0, &measure);
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(measure), &cell, &unused);
  if (e == nullptr) e = UE2Panel_create(application, "panel.textStyles", 0, 0, 0, &c->panel);
  if (e == nullptr) e = UE2Panel_setClipping(c->panel, 0);
  if (e == nullptr) e = UE2Image_create(application, "blade-properties-bold", 1, 0, 0, &c->bold);
  if (e == nullptr) e = UE2Panel_addControl(c->panel, UE2Control_from(c->bold));
  if (e == nullptr) e = UE2Image_getDimensions(c->bold, &bw, &bh);
  // Compact packs the images edge to edge; otherwise each is centred in its own cell. With widths
  // 20, 18 and 22 and a cell of 40, compact gives x = 0, 20, 38 and the other layout 10, 51, 89.
  if (e == nullptr) e = UE2Image_setPosition(c->bold, compact ? 0 : (cell - bw) / 2, 0);
  if (e == nullptr) e = UE2Image_create(application, "blade-properties-italic", 2, 0, 0, &c->italic);
  if (e == nullptr) e = UE2Panel_addControl(c->panel, UE2Control_from(c->italic));
  if (e == nullptr) e = UE2Image_getDimensions(c->italic, &iw, &ih);
  if (e == nullptr) e = UE2Image_setPosition(c->italic, compact ? bw : cell + (cell - iw) / 2, 0);
  if (e == nullptr) e = UE2Image_create(application, "blade-properties-underline", 3, 0, 0, &c->underline);
  if (e == nullptr) e = UE2Panel_addControl(c->panel, UE2Control_from(c->underline));
  if (e == nullptr) e = UE2Image_getDimensions(c->underline, &uw, &uh);
  if (e == nullptr) e = UE2Image_setPosition(c->underline, compact ? bw + iw : 2 * cell + (cell - uw) / 2, 0);
  if (e == nullptr) e = UE2Image_setOnMouseHandler(c->bold, TextStyles_onMouse, c, 76);
  if (e == nullptr) e = UE2Image_setOnMouseHandler(c->italic, TextStyles_onMouse, c, 76);
  if (e == nullptr) e = UE2Image_setOnMouseHandler(c->underline, TextStyles_onMouse, c, 76);
  // The same widths make the panel 60 wide when compact and 120 otherwise. Its height is the bold
  // image's alone.
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(c->panel), compact ? bw + iw + uw : 3 * cell, bh);
  UE2Panel_destroy(measure);
  if (e != nullptr) {
    UE2Error_report(TextStyles_destroy(c));
    return e;
  }
  *out = c;
  return nullptr;
}

// Flips one style, redraws its button, then applies the declaration. A null control or a number
// outside 1 to 3 does nothing.
void TextStyles_toggle(TextStyles *c, int32_t toggle) {
  int32_t *state = c != nullptr ? tsState(c, toggle) : nullptr;
  if (state == nullptr) return;
  int32_t old = *state;
  *state = old == 0 ? 1 : 0;
  UE2Error *e = tsShow(c, toggle, *state);
  // The old state picks the declaration: bold at 0 sends "font-weight:700" and ends at 1, and the
  // next call sends "font-weight:400". If the redraw failed, nothing is sent.
  if (e == nullptr) e = FormatStyle_apply(c->application, tsToggles[toggle - 1].send[old != 0]);
  UE2Error_report(e);
}

// Sets states and pictures without applying any declaration, so showing a selection does not alter
// it. The first failure stops the remaining toggles from being updated.
UE2Error *TextStyles_setControls(TextStyles *c, const char *style) {
  if (c == nullptr) return Blades_error(nullptr, "TextStyles_setControls invalid params");
  const char *text = nullptr;
  char *owned = nullptr;
  UE2Error *e = taStyle(c->application, style, "font-weight,font-style,-kelda-underline", &text, &owned);
  if (e == nullptr) {
    c->boldState = UE2Css_isBold(text);
    e = tsShow(c, 1, c->boldState);
  }
  if (e == nullptr) {
    c->italicState = FormatStyle_valueBegins(text, "font-style", "italic");
    e = tsShow(c, 2, c->italicState);
  }
  if (e == nullptr) {
    c->underlineState = FormatStyle_valueBegins(text, "-kelda-underline", "under");
    e = tsShow(c, 3, c->underlineState);
  }
  // All three parses read from this text, so it is freed after the last one, on error too.
  UE2Mem_free(owned);
  return e;
}

// The panel stays owned by c and is destroyed with it; the caller only borrows it.
UE2Error *TextStyles_getControl(TextStyles *c, UE2Control **out) {
  if (c == nullptr || out == nullptr) return Blades_error(nullptr, "TextStyles_getControl invalid params");
  *out = UE2Control_from(c->panel);
  return nullptr;
}

UE2Error *TextStyles_addToPanel(UE2Panel *panel, TextStyles *c) {
  if (panel == nullptr || c == nullptr) return Blades_error(nullptr, "TextStyles_addToPanel invalid params");
  return UE2Panel_addControl(panel, UE2Control_from(c->panel));
}

UE2Error *TextStyles_setPosition(TextStyles *c, int32_t x, int32_t y) {
  if (c == nullptr) return Blades_error(nullptr, "TextStyles_setPosition invalid params");
  return UE2Control_setPosition(UE2Control_from(c->panel), x, y);
}

UE2Error *TextStyles_getDimensions(TextStyles *c, int32_t *width, int32_t *height) {
  if (c == nullptr || width == nullptr || height == nullptr)
    return Blades_error(c != nullptr ? c->application : nullptr, "TextStyles_getDimensions invalid params");
  return UE2Control_getDimensions(UE2Control_from(c->panel), width, height);
}

// c is freed last because the images' mouse handlers hold it as user data.
UE2Error *TextStyles_destroy(TextStyles *c) {
  if (c == nullptr) return nullptr;
  UE2Image_destroy(c->bold);
  UE2Image_destroy(c->italic);
  UE2Image_destroy(c->underline);
  UE2Panel_destroy(c->panel);
  Pal_Mem_free(c);
  return nullptr;
}
