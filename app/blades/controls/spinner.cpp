/*
 * Builds a one-column scrolling picker from a grid whose rows are option panels, set in a frame
 * with a highlight band and a shadow. The options array is kept sorted by option ID and in the
 * same order as the grid's rows, so one index serves for both. Spinner_setDimensions works out the
 * row sizes: options added earlier wait for it, later ones are laid out as they are added. The
 * grid's handlers report selection, highlight and scrolling; they keep s->current up to date and
 * pass option IDs to the owner's callback. Choosing a row, by touch or by call, ends in
 * spSelectIndex, which also moves the selection mark.
 */
#include "app/blades/controls/spinner.h"

#include <string.h>

#include "app/blades/blades_util.h"
#include "app/blades/widgets/widget_util.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/ue2/graphics/ue2_background.h"
#include "ui/ue2/base/ue2_collection.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/panels/ue2_grid.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "ui/ue2/text/ue2_text.h"

namespace {

// Accepts a null spinner, so every entry point can use it whichever argument was refused.
UE2Error *spInvalid(Spinner *s, const char *text) { return Blades_error(s != nullptr ? s->application : nullptr, text); }

// The spIndents of the grid inside the frame: the halves of the side margins
// of the frame's nine-patch and of the band's, and the frame's top and
// bottom margins.
struct SpIndents {
  int32_t left, right, top, bottom;
};

// The dummy background is created just to read its margins, and both background handles are
// dropped before the result is checked, so no path keeps them. A highlight without a background
// counts as having no margins. On failure the output stays all zero.
UE2Error *spIndents(Spinner *s, SpIndents *out) {
  *out = {};
  UE2Background *dummy = nullptr, *band = nullptr;
  int32_t dl = 0, dr = 0, db = 0, dt = 0, bl = 0, br = 0, bb = 0, bt = 0;
  UE2Error *e = UE2Background_create(s->application, "spinner-dummyBackground", &dummy);
  if (e == nullptr) e = UE2Background_getPatchMargins(dummy, &dl, &dr, &db, &dt);
  if (e == nullptr) e = UE2Control_getBackground(UE2Control_from(s->highlight), &band);
  if (e == nullptr && band != nullptr) e = UE2Background_getPatchMargins(band, &bl, &br, &bb, &bt);
  UE2Background_destroy(band);
  UE2Background_destroy(dummy);
  if (e != nullptr) return e;
  // Side margins of 12 for the frame and 6 for the band give an indent of 9.
  out->left = (int32_t)(((uint32_t)dl + (uint32_t)bl) >> 1);
  out->right = (int32_t)(((uint32_t)dr + (uint32_t)br) >> 1);
  out->top = dt;
  out->bottom = db;
  return nullptr;
}

// Places the option's caption and control in its row.
UE2Error *spLayoutOption(Spinner *s, SpinnerOption *o) {
  // Both sizes are -1 until Spinner_setDimensions has run. Options added before that are left
  // alone here and laid out by its loop.
  if (s->optionWidth < 0 || s->optionHeight < 0) return nullptr;
  int32_t ow = s->optionWidth, oh = s->optionHeight, mw = s->markWidth;
  UE2Error *e = UE2Control_setDimensions(UE2Control_from(o->panel), s->gridWidth, oh);
  if (e != nullptr) return e;
  if (o->control == nullptr) {
    if (o->label == nullptr) return spInvalid(s, "populateOptionPanel no contents");
    // A caption on its own takes the whole option width, and starts after the mark when the mark
    // is on the left.
    e = UE2Control_setDimensions(UE2Control_from(o->label), ow, oh);
    if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(o->label), s->style == Spinner_StyleMarkLeft ? mw : 0, 0);
    return e;
  }
  int32_t cw = 0, ch = 0, lw = 0, lh = 0;
  e = UE2Control_getDimensions(o->control, &cw, &ch);
  if (e == nullptr && ch > oh && ch > 0) {
    // Taller than the row: shown at the percentage that fits, rounded down.
    uint32_t p = (uint32_t)oh * 100u / (uint32_t)ch;
    // For a row 40 high and a control of 100x64, the percentage is 62, and the control becomes
    // 62x39. Width and height use the same percentage, so the shape is roughly kept.
    cw = (int32_t)((uint32_t)cw * p / 100u);
    ch = (int32_t)((uint32_t)ch * p / 100u);
    e = UE2Control_setDimensions(o->control, cw, ch);
  }
  if (e == nullptr && o->label != nullptr) {
    // Measured at its natural size, then held at the row's height.
    e = UE2Label_setAutoSize(o->label, 1);
    if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(o->label), &lw, &lh);
    if (e == nullptr) e = UE2Label_setAutoSize(o->label, 0);
  }
  if (e != nullptr) return e;
  int32_t labelX = 0, controlX = 0, stretched = 0;
  // controlAfterLabel puts the caption at the left and the control after it, otherwise the other
  // way round. stretch makes the control fill the width the caption leaves instead of keeping its
  // own.
  bool after = o->controlAfterLabel != 0, stretch = o->stretch != 0;
  switch (s->style) {
  case Spinner_StyleMarkLeft:
    labelX = after ? mw : ow - lw;
    controlX = after ? (stretch ? lw + mw : ow - cw) : mw;
    stretched = ow - mw - lw;
    break;
  case Spinner_StyleMarkRight:
    labelX = after ? 0 : ow - lw - mw;
    controlX = after ? (stretch ? lw : ow - cw - mw) : 0;
    stretched = ow - mw - lw;
    break;
  // With a width of 200, a caption of 50 and a control of 40: control last puts the caption at 0
  // and the control at 160, or at 50 with width 150 when stretched; control first puts the control
  // at 0 and the caption at 150.
  default:
    labelX = after ? 0 : ow - lw;
    controlX = after ? (stretch ? lw : ow - cw) : 0;
    stretched = ow - lw;
    break;
  }
  if (o->label != nullptr) {
    e = UE2Control_setDimensions(UE2Control_from(o->label), lw, oh);
    if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(o->label), labelX, 0);
  }
  if (e == nullptr && stretch) {
    cw = stretched;
    e = UE2Control_setDimensions(o->control, cw, ch);
  }
  // Centres the control in the row: 30 high in a row of 40 sits at y 5. The scaling above has made
  // ch no larger than oh, so the unsigned difference does not wrap.
  if (e == nullptr) e = UE2Control_setPosition(o->control, controlX, (int32_t)((uint32_t)(oh - ch) >> 1));
  return e;
}

// Gives the first option with this ID, or -1. Where IDs repeat that is the one added first, since
// equal IDs are kept in the order they came.
int32_t spIndexOfId(Spinner *s, int32_t id) {
  for (int32_t i = 0; i < s->count; i++)
    if (s->options[i].optionId == id) return i;
  return -1;
}

// Drops what the option owns, including the reference to its control taken over when it was added.
// The control leaves the panel before either is destroyed. The record is cleared, so its handles
// cannot be dropped twice.
void spDestroyOption(SpinnerOption *o) {
  if (o->control != nullptr) {
    if (o->panel != nullptr) UE2Error_report(UE2Panel_removeControl(o->panel, o->control));
    UE2Control_destroy(o->control);
  }
  UE2Label_destroy(o->label);
  UE2Panel_destroy(o->panel);
  *o = {};
}

// Makes the option at index current, moving the mark into its row and the
// grid's highlight onto it.
UE2Error *spSelectIndex(Spinner *s, int32_t index, int32_t force) {
  UE2Error *e = nullptr;
  Blades_RedrawHold hold(s->application);
  // An index out of range, such as the -1 of an unknown ID, is ignored without an error. force
  // repeats the work for a row that is already current, which matters because
  // Spinner_onHighlighted changes s->current without moving the mark.
  if (index < 0 || index >= s->count || (!force && index == s->current)) return nullptr;
  SpinnerOption *o = &s->options[index];
  if (s->mark != nullptr) {
    if (s->markHolder != nullptr) e = UE2Panel_removeControl(s->markHolder, UE2Control_from(s->mark));
    // Cleared before the mark goes into its new row. If that add fails, no row is recorded as
    // holding the mark, and neither Spinner_removeOption nor Spinner_destroy tries to take it out
    // of a row it is not in.
    s->markHolder = nullptr;
    if (e == nullptr) e = UE2Panel_addControl(o->panel, UE2Control_from(s->mark));
    if (e == nullptr) s->markHolder = o->panel;
  }
  if (e == nullptr) s->current = index;
  if (e == nullptr) e = UE2Grid_setVisible(s->grid, 0);
  if (e == nullptr) e = UE2Grid_setHighlight(s->grid, index);
  if (e == nullptr) e = UE2Grid_setVisible(s->grid, 1);
  return e;
}




// With bounce-back on, the last two drag margins are a third of the grid's height each: 50 for a
// grid 150 high. They depend on the height, so Spinner_setDimensions calls this again after
// resizing the grid.
UE2Error *spApplyDragMargins(Spinner *s) {
  int32_t w = 0, h = 0;
  UE2Error *e = UE2Control_getDimensions(UE2Control_from(s->grid), &w, &h);
  int32_t m = s->bounceBack ? h / 3 : 0;
  if (e == nullptr) e = UE2Grid_setDragMargins(s->grid, 0, 0, m, m);
  return e;
}

// Passes null for border and background, so neither is drawn on the control.
UE2Error *spNoFrame(UE2Control *c) {
  UE2Error *e = UE2Control_setBorder(c, nullptr);
  if (e == nullptr) e = UE2Control_setBackground(c, nullptr);
  return e;
}

} // namespace

// Handles the choice of a row: selects it, then tells the callback. The option ID is read first,
// and the callback comes last, when the mark and s->current already show the new choice.
void Spinner_onSelect(uintptr_t, uintptr_t, uintptr_t, uintptr_t index, void *data) {
  Spinner *s = (Spinner *)data;
  int32_t i = (int32_t)index;
  if (s->flags & Spinner_FlagSettle) {
    // The centred row is chosen. A tap has already moved the grid's
    // highlight onto the row tapped, to snap it to the middle, but the grid
    // reports that move only while its scroll runs, after the tap: the
    // highlight, not the last row reported, is the current one.
    int32_t h = -1;
    UE2Error *e = UE2Grid_getHighlight(s->grid, &h);
    // If the highlight cannot be read or lies outside the options, the last row reported stays
    // current and is used instead.
    if (e == nullptr && h >= 0 && h < s->count) s->current = h;
    UE2Error_report(e);
    i = s->current;
  }
  if (i < 0 || i >= s->count) return;
  int32_t id = s->options[i].optionId;
  // Forced, because this row may already be current through a highlight report while the mark
  // still sits in the old row.
  UE2Error_report(spSelectIndex(s, i, 1));
  if (s->callback != nullptr) s->callback(s->application, s, id, Spinner_ReasonSelected, s->userData);
}

// Follows the highlight as it moves over the rows; the mark stays behind until a row is selected.
// Moves outside a scroll update s->current but are not passed to the callback, and those within
// one only when Spinner_FlagHighlight is set.
void Spinner_onHighlighted(uintptr_t, uintptr_t, uintptr_t, uintptr_t index, void *data) {
  Spinner *s = (Spinner *)data;
  int32_t i = (int32_t)index;
  if (i < 0 || i >= s->count) return;
  s->current = i;
  if (s->scrolling && (s->flags & Spinner_FlagHighlight) && s->callback != nullptr)
    s->callback(s->application, s, s->options[i].optionId, Spinner_ReasonHighlight, s->userData);
}

// Phase 0 begins a scroll and phase 2 ends it; other phases are ignored. The row current at the
// start is remembered, so with Spinner_FlagSettle a scroll from row 2 that comes back to row 2
// reports nothing, while one that ends on row 4 reports that row's ID.
void Spinner_onScroll(uintptr_t, uintptr_t, uintptr_t phase, void *data) {
  Spinner *s = (Spinner *)data;
  if (phase == 0) {
    s->scrolling = 1;
    s->scrollStart = s->current;
  } else if (phase == 2) {
    s->scrolling = 0;
    if ((s->flags & Spinner_FlagSettle) && s->current != s->scrollStart && s->current >= 0 &&
        s->current < s->count && s->callback != nullptr)
      s->callback(s->application, s, s->options[s->current].optionId, Spinner_ReasonSettled, s->userData);
  }
}

UE2Error *Spinner_create(UE2Application *application, Spinner_Callback callback, void *userData, int32_t style,
                         uint32_t flags, Spinner **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr) return Blades_error(application, "Spinner_create invalid params");
  Spinner *s = (Spinner *)Pal_Mem_calloc(1, sizeof(Spinner));
  if (s == nullptr) return Widget_memoryError(application, "Spinner_create calloc failure");
  s->application = application;
  s->callback = callback;
  s->userData = userData;
  s->style = style;
  s->flags = flags;
  // Negative sizes mean "not laid out yet" to spLayoutOption.
  s->optionWidth = s->optionHeight = -1;
  s->bounceBack = 1;
  UE2Error *e = UE2Panel_create(application, nullptr, 0, 0, 0, &s->panel);
  if (e == nullptr) e = spNoFrame(UE2Control_from(s->panel));
  if (e == nullptr) e = UE2Image_create(application, "spinner-image", 0, 0, 0, &s->frame);
  if (e == nullptr) e = UE2Image_create(application, "spinner-highlight-tile", 0, 0, 0, &s->highlight);
  if (e == nullptr) e = UE2Image_setInteractionStyle(s->highlight, 0);
  if (e == nullptr) e = UE2Image_create(application, "spinner-shad", 0, 0, 0, &s->shadow);
  if (e == nullptr) e = UE2Image_setInteractionStyle(s->shadow, 0);
  // Without a mark s->mark stays null and markWidth 0; the rest of the code tests the handle
  // rather than the style.
  if (e == nullptr && style != Spinner_StyleNoMark) {
    int32_t h = 0;
    e = UE2Image_create(application, "spinner-selected", 0, 0, 0, &s->mark);
    if (e == nullptr) e = UE2Image_getDimensions(s->mark, &s->markWidth, &h);
  }
  if (e == nullptr) e = UE2Grid_create(application, nullptr, 0, 0, 0, &s->grid);
  if (e == nullptr) e = UE2Grid_setOnSelectHandler(s->grid, Spinner_onSelect, s);
  if (e == nullptr) e = UE2Grid_setOnHighlightedHandler(s->grid, Spinner_onHighlighted, s);
  if (e == nullptr) e = UE2Grid_setOnScrollHandler(s->grid, Spinner_onScroll, s);
  if (e == nullptr) e = UE2Grid_setType(s->grid, 0x4000);
  if (e == nullptr) e = UE2Grid_setColumnCount(s->grid, 1);
  if (e == nullptr) e = UE2Grid_setRowCount(s->grid, 1);
  if (e == nullptr) e = spNoFrame(UE2Control_from(s->grid));
  if (e == nullptr) e = UE2Grid_setInertiaConfig(s->grid, 0x8000, 48);
  if (e == nullptr) e = UE2Panel_addControl(s->panel, UE2Control_from(s->frame));
  if (e == nullptr) e = UE2Panel_addControl(s->panel, UE2Control_from(s->grid));
  if (e == nullptr) e = UE2Panel_addControl(s->panel, UE2Control_from(s->highlight));
  if (e == nullptr) e = UE2Panel_addControl(s->panel, UE2Control_from(s->shadow));
  // The record came from calloc, so whatever was not reached is still null and the count is 0 when
  // Spinner_destroy takes the half-built spinner apart.
  if (e != nullptr) {
    Spinner_destroy(s);
    return e;
  }
  *out = s;
  return nullptr;
}

// Undoes the nesting from the inside: the mark leaves its row, each row leaves the grid and is
// destroyed, then the grid and the outer panel go. Failed removals are reported and do not stop
// the rest.
void Spinner_destroy(Spinner *s) {
  if (s == nullptr) return;
  if (s->mark != nullptr && s->markHolder != nullptr)
    UE2Error_report(UE2Panel_removeControl(s->markHolder, UE2Control_from(s->mark)));
  for (int32_t i = s->count - 1; i >= 0; i--) {
    if (s->grid != nullptr)
      UE2Error_report(UE2Panel_removeControl(&s->grid->panel, UE2Control_from(s->options[i].panel)));
    spDestroyOption(&s->options[i]);
  }
  Pal_Mem_free(s->options);
  UE2Image_destroy(s->mark);
  UE2Image_destroy(s->shadow);
  UE2Image_destroy(s->highlight);
  UE2Grid_destroy(s->grid);
  UE2Image_destroy(s->frame);
  UE2Panel_destroy(s->panel);
  Pal_Mem_free(s);
}

// Every kind of add ends here. It needs a caption, a control or both. On success the spinner takes
// over the caller's reference to the control; on failure the reference stays with the caller.
UE2Error *Spinner_addColourOption(Spinner *s, const char *caption, UE2Control *control, int32_t optionId,
                                  uint32_t colour, int32_t alignment, int32_t controlAfterLabel, int32_t stretch) {
  if (s == nullptr || (caption == nullptr && control == nullptr))
    return spInvalid(s, "Spinner_addColourOption invalid params");
  if (s->count == s->capacity) {
    // Capacity goes 10, 20, 40 and so on.
    int32_t capacity = s->count > 0 ? s->count * 2 : 10;
    SpinnerOption *grown = (SpinnerOption *)Pal_Mem_realloc(s->options, (size_t)capacity * sizeof(SpinnerOption));
    if (grown == nullptr) return Widget_memoryError(s->application, "Spinner_addOption realloc fail");
    memset(grown + s->count, 0, (size_t)(capacity - s->count) * sizeof(SpinnerOption));
    s->options = grown;
    s->capacity = capacity;
  }
  SpinnerOption o = {};
  o.controlAfterLabel = controlAfterLabel;
  o.stretch = stretch;
  o.optionId = optionId;
  UE2Error *e = UE2Panel_create(s->application, "spinner-panel", 0, 0, 0, &o.panel);
  if (e == nullptr && caption != nullptr) {
    e = UE2Label_create(s->application, "spinner-label", 0, 0, 0, &o.label);
    if (e == nullptr) e = UE2Panel_addControl(o.panel, UE2Control_from(o.label));
    if (e == nullptr) e = UE2Label_setText(o.label, caption);
  }
  if (e == nullptr && control != nullptr) {
    e = UE2Panel_addControl(o.panel, control);
    // Set only once the control is in the row's panel, so the clean-up below removes it only if it
    // went in.
    if (e == nullptr) o.control = control;
  }
  if (e == nullptr) e = spLayoutOption(s, &o);
  // Colour 0 with alignment 4 means a plain option, whose text parameters are not touched at all.
  if (e == nullptr && o.label != nullptr && (colour != 0 || alignment != 4)) {
    UE2TextParams *params = nullptr;
    e = UE2Label_getTextParams(o.label, &params);
    if (e == nullptr) e = UE2TextParams_setColour(params, colour);
    // Alignment 4 is the plain options' own: the label keeps the placing its
    // style gives it, so coloured entries line up with the others.
    if (e == nullptr && alignment != 4) e = UE2TextParams_setAlignment(params, alignment);
    if (e == nullptr) e = UE2Label_setTextParams(o.label, params);
    UE2TextParams_destroy(params);
  }
  // After every option of an equal or smaller ID.
  int32_t at = s->count;
  // With IDs 1, 3, 3 and 7 present, a new 3 goes to index 3, before the 7.
  for (int32_t i = 0; i < s->count; i++)
    if (s->options[i].optionId > optionId) {
      at = i;
      break;
    }
  if (e == nullptr) {
    // A row for the end is simply added; any other must be inserted into the grid's collection at
    // the same index as in the array, or the indexes the grid reports would name the wrong
    // options.
    if (at == s->count) {
      e = UE2Panel_addControl(&s->grid->panel, UE2Control_from(o.panel));
    } else {
      UE2ControlCollection *rows = nullptr;
      e = UE2Panel_getControls(&s->grid->panel, &rows);
      if (e == nullptr) e = UE2ControlCollection_insertAt(rows, at, UE2Control_from(o.panel));
      UE2ControlCollection_destroy(rows);
    }
  }
  if (e != nullptr) {
    // The caller keeps a control that did not go in.
    if (o.control != nullptr) {
      // Taken out before the panel is destroyed, so the caller gets the control back without a
      // parent that is about to go.
      UE2Error_report(UE2Panel_removeControl(o.panel, o.control));
      o.control = nullptr;
    }
    UE2Label_destroy(o.label);
    UE2Panel_destroy(o.panel);
    return e;
  }
  // Records may change places here, so a SpinnerOption pointer must not be kept across an add.
  // s->markHolder points to a panel, not a record, and stays valid.
  memmove(s->options + at + 1, s->options + at, (size_t)(s->count - at) * sizeof(SpinnerOption));
  s->options[at] = o;
  s->count++;
  // After the spinner has been emptied, the first option added becomes current, but the mark
  // enters its row only with a selection.
  if (s->current == -1) s->current = 0;
  // Reported, not returned: the option is already in and owns the control, and an error would tell
  // the caller that the control is still theirs.
  UE2Error_report(UE2Grid_setRowCount(s->grid, s->count));
  return nullptr;
}

UE2Error *Spinner_addEnhancedOption(Spinner *s, const char *caption, UE2Control *control, int32_t controlAfterLabel,
                                    int32_t stretch, int32_t optionId) {
  // Colour 0 and alignment 4 leave the caption's text as its style has it.
  return Spinner_addColourOption(s, caption, control, optionId, 0, 4, controlAfterLabel, stretch);
}

UE2Error *Spinner_addOption(Spinner *s, const char *caption, int32_t optionId) {
  return Spinner_addColourOption(s, caption, nullptr, optionId, 0, 4, 0, 0);
}

UE2Error *Spinner_addOptionFromResourceId(Spinner *s, int32_t stringId, int32_t optionId) {
  if (s == nullptr) return spInvalid(s, "Spinner_addOptionFromResourceId invalid params");
  char *text = nullptr;
  UE2Error *e = UE2Application_getResourceString(s->application, stringId, &text);
  // The string is freed below whether or not the option went in.
  if (e == nullptr) e = Spinner_addOption(s, text, optionId);
  UE2Mem_free(text);
  return e;
}

// Adds one option per string, with last included. IDs continue from the present count: with two
// options there, strings 100 to 102 get IDs 2, 3 and 4. A failure stops the loop and keeps the
// options already added.
UE2Error *Spinner_populateByStringId(Spinner *s, int32_t first, int32_t last, const char *suffix, int32_t colourMode) {
  if (s == nullptr) return spInvalid(s, "Spinner_populateByStringId invalid params");
  int32_t id = s->count;
  for (int32_t stringId = first; stringId <= last; stringId++, id++) {
    char *text = nullptr;
    UE2Error *e = UE2Application_getResourceString(s->application, stringId, &text);
    if (e != nullptr) return e;
    // A text containing "Red" takes the colour branch even when colourMode is 0, and then no
    // suffix is added.
    bool red = text != nullptr && UE2String_substring(text, "Red") != nullptr;
    if (red || colourMode) {
      // A red entry shows the words after its three-byte marker.
      const char *shown = red && UE2String_length(text) >= 3 ? text + 3 : text;
      e = Spinner_addColourOption(s, shown, nullptr, id, red ? 0xff0000u : 0u, colourMode ? 6 : 4, 0, 0);
    } else if (suffix != nullptr) {
      size_t n = UE2String_length(text), k = UE2String_length(suffix);
      // Room for both texts and one terminator; the second copy takes k + 1 bytes to bring the
      // suffix's terminator along.
      char *joined = (char *)Pal_Mem_malloc(n + k + 1);
      if (joined == nullptr) {
        UE2Mem_free(text);
        return Widget_memoryError(s->application, "Spinner_populateByStringId malloc failed");
      }
      memcpy(joined, text, n);
      memcpy(joined + n, suffix, k + 1);
      e = Spinner_addOption(s, joined, id);
      Pal_Mem_free(joined);
    } else {
      e = Spinner_addOption(s, text, id);
    }
    UE2Mem_free(text);
    if (e != nullptr) return e;
  }
  return nullptr;
}

// Removing an ID that is not there counts as success. If the grid refuses to let the row go, the
// option stays in the array.
UE2Error *Spinner_removeOption(Spinner *s, int32_t optionId) {
  if (s == nullptr) return spInvalid(s, "Spinner_removeOption invalid params");
  int32_t i = spIndexOfId(s, optionId);
  if (i < 0) return nullptr;
  SpinnerOption *o = &s->options[i];
  // The mark is shared by all rows, so it has to leave this one before the row's panel is
  // destroyed.
  if (s->mark != nullptr && s->markHolder == o->panel) {
    UE2Error_report(UE2Panel_removeControl(o->panel, UE2Control_from(s->mark)));
    s->markHolder = nullptr;
  }
  UE2Error *e = UE2Panel_removeControl(&s->grid->panel, UE2Control_from(o->panel));
  if (e != nullptr) return e;
  // Lowered first, so that s->count - i is the number of records behind the removed one: taking
  // index 1 out of 5 moves 3. The option is destroyed before the move overwrites it, and the last
  // slot is then cleared, as its handles now live one place lower.
  s->count--;
  spDestroyOption(o);
  memmove(s->options + i, s->options + i + 1, (size_t)(s->count - i) * sizeof(SpinnerOption));
  memset(s->options + s->count, 0, sizeof(SpinnerOption));
  e = UE2Grid_setRowCount(s->grid, s->count);
  // Removing the last of three rows while it is current makes index 1 current; removing the only
  // one gives -1.
  if (s->current > s->count - 1) s->current = s->count - 1;
  return e;
}

UE2Error *Spinner_removeAllOptions(Spinner *s) {
  if (s == nullptr) return spInvalid(s, "Spinner_removeAllOptions invalid params");
  // Each pass removes one option or returns, so the loop ends. Working from the end, unless IDs
  // repeat, leaves no records to move down.
  while (s->count > 0) {
    UE2Error *e = Spinner_removeOption(s, s->options[s->count - 1].optionId);
    if (e != nullptr) return e;
  }
  s->markHolder = nullptr;
  s->current = -1;
  return nullptr;
}

UE2Error *Spinner_setSelectionById(Spinner *s, int32_t optionId, int32_t force) {
  if (s == nullptr || s->count == 0) return spInvalid(s, "Spinner_setSelectionById invalid params");
  // An ID that is not in the spinner gives -1, which spSelectIndex ignores, so the selection stays
  // as it is and no error comes back; an empty spinner, however, is an error.
  return spSelectIndex(s, spIndexOfId(s, optionId), force);
}

// Selects the first option whose caption compares equal. Options without a caption are skipped,
// and one whose caption cannot be read is reported and passed over. No match leaves the selection
// alone and returns null.
UE2Error *Spinner_setSelectionByText(Spinner *s, const char *text, int32_t force) {
  if (s == nullptr || s->count == 0 || text == nullptr) return spInvalid(s, "Spinner_setSelectionByText invalid params");
  for (int32_t i = 0; i < s->count; i++) {
    if (s->options[i].label == nullptr) continue;
    char *caption = nullptr;
    UE2Error *e = UE2Label_getText(s->options[i].label, &caption);
    bool match = e == nullptr && caption != nullptr && UE2String_compare(caption, text) == 0;
    UE2Error_report(e);
    UE2Mem_free(caption);
    if (match) return spSelectIndex(s, i, force);
  }
  return nullptr;
}

// Gives the option's position in the ID order, not its ID: 0 for a spinner just created, even
// without options, and -1 after Spinner_removeAllOptions.
UE2Error *Spinner_getCurrentOption(Spinner *s, int32_t *out) {
  if (s == nullptr || out == nullptr) return spInvalid(s, "Spinner_getCurrentOption invalid params");
  *out = s->current;
  return nullptr;
}

UE2Error *Spinner_getCurrentOptionText(Spinner *s, char **out) {
  if (out != nullptr) *out = nullptr;
  if (s == nullptr || out == nullptr || s->current < 0 || s->current >= s->count)
    return spInvalid(s, "Spinner_getCurrentOptionText invalid params");
  SpinnerOption *o = &s->options[s->current];
  // An option with only a control is no error here: the text stays null.
  // Spinner_setCurrentOptionText does refuse such an option.
  if (o->label == nullptr) return nullptr;
  return UE2Label_getText(o->label, out);
}

UE2Error *Spinner_setCurrentOptionText(Spinner *s, const char *text) {
  if (s == nullptr || text == nullptr || s->current < 0 || s->current >= s->count)
    return spInvalid(s, "Spinner_setCurrentOptionText invalid params");
  SpinnerOption *o = &s->options[s->current];
  if (o->label == nullptr) return spInvalid(s, "Spinner_setCurrentOptionText invalid params");
  return UE2Label_setText(o->label, text);
}

UE2Error *Spinner_setCurrentOptionControl(Spinner *s, UE2Control *control) {
  if (s == nullptr || control == nullptr || s->current < 0 || s->current >= s->count)
    return spInvalid(s, "Spinner_setCurrentOptionControl invalid params");
  Blades_RedrawHold hold(s->application);
  SpinnerOption *o = &s->options[s->current];
  // The new control goes in before the old one is touched, so a failure here leaves the row as it
  // was and the reference with the caller. From then on the spinner owns it, even if the layout
  // below fails.
  UE2Error *e = UE2Panel_addControl(o->panel, control);
  if (e != nullptr) return e;
  if (o->control != nullptr) {
    UE2Error_report(UE2Panel_removeControl(o->panel, o->control));
    UE2Control_destroy(o->control);
  }
  o->control = control;
  e = spLayoutOption(s, o);
  if (e == nullptr) e = UE2Grid_update(s->grid);
  return e;
}

UE2Error *Spinner_getNumberOfOptions(Spinner *s, int32_t *out) {
  if (s == nullptr || out == nullptr) return spInvalid(s, "Spinner_getNumberOfOptions invalid params");
  *out = s->count;
  return nullptr;
}

// A null or empty spinner holds no ID, so the answer is 0.
int Spinner_isIdInSpinner(Spinner *s, int32_t optionId) {
  return s != nullptr && s->count > 0 && spIndexOfId(s, optionId) >= 0;
}

UE2Error *Spinner_enableBounceBack(Spinner *s, int32_t on) {
  if (s == nullptr) return spInvalid(s, "Spinner_enableBounceBack invalid params");
  s->bounceBack = on;
  return spApplyDragMargins(s);
}

// Sizes everything from the outside in, and must run before any option can be laid out. The height
// of the highlight band is the row height. For 240x200, side indents of 9, top and bottom of 8, a
// band 40 high and a mark 20 wide: the grid is 222x184, the options are 202x40 and the band sits
// at y 80.
UE2Error *Spinner_setDimensions(Spinner *s, int32_t width, int32_t height) {
  if (s == nullptr) return spInvalid(s, "Spinner_setDimensions invalid params");
  SpIndents in = {};
  int32_t mw = 0, mh = 0, tw = 0, th = 0;
  UE2Error *e = UE2Control_setDimensions(UE2Control_from(s->panel), width, height);
  if (e == nullptr) e = spIndents(s, &in);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(s->frame), width, height);
  if (e == nullptr && s->mark != nullptr) e = UE2Control_getDimensions(UE2Control_from(s->mark), &mw, &mh);
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(s->highlight), &tw, &th);
  // Only the band's width changes; its height is kept, so calling this again finds the same row
  // height.
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(s->highlight), width, th);
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(s->highlight), 0, (height - th) / 2);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(s->shadow), width, height);
  if (e != nullptr) return e;
  s->gridWidth = width - in.left - in.right;
  e = UE2Grid_setDimensions(s->grid, s->gridWidth, height - in.top - in.bottom);
  if (e == nullptr) e = UE2Grid_setPosition(s->grid, in.left, in.top);
  if (e == nullptr) e = UE2Grid_setCellSize(s->grid, s->gridWidth, th);
  if (e == nullptr) e = spApplyDragMargins(s);
  if (e != nullptr) return e;
  // These fields must be set before the loop below, because spLayoutOption takes its sizes from
  // them.
  s->markWidth = s->mark != nullptr ? mw : 0;
  s->optionWidth = s->gridWidth - s->markWidth;
  s->optionHeight = th;
  // The mark lives inside an option's panel, so this position is relative to the row and suits
  // whichever row holds it; spSelectIndex need not place it again.
  if (s->mark != nullptr)
    e = UE2Control_setPosition(UE2Control_from(s->mark), s->style == Spinner_StyleMarkLeft ? 0 : s->gridWidth - mw, (th - mh) / 2);
  for (int32_t i = 0; e == nullptr && i < s->count; i++) e = spLayoutOption(s, &s->options[i]);
  if (e == nullptr) e = UE2Grid_update(s->grid);
  return e;
}

UE2Error *Spinner_getDimensions(Spinner *s, int32_t *width, int32_t *height) {
  if (s == nullptr || width == nullptr || height == nullptr) return spInvalid(s, "Spinner_getDimensions invalid params");
  // The frame is given the full size in Spinner_setDimensions, so it stands for the whole spinner.
  return UE2Control_getDimensions(UE2Control_from(s->frame), width, height);
}

// Gives the size that fits the widest caption and control side by side and the height of the
// tallest of them, for a single row. With indents of 9 on each side, a mark of 20 and a widest
// option of 130, the width is 168. An empty spinner gives 0 by 0 without an error.
UE2Error *Spinner_getMinimumDimensions(Spinner *s, int32_t *width, int32_t *height) {
  if (width != nullptr) *width = 0;
  if (height != nullptr) *height = 0;
  if (s == nullptr || width == nullptr || height == nullptr)
    return spInvalid(s, "Spinner_getMinimumDimensions invalid params");
  if (s->count == 0) return nullptr;
  SpIndents in = {};
  UE2Error *e = spIndents(s, &in);
  uint32_t wide = 0, high = 0;
  // The options' own labels have been stretched to their rows by the layout, so each caption is
  // measured in a spare label of the same style that sizes itself to its text.
  UE2Label *probe = nullptr;
  if (e == nullptr) e = UE2Label_create(s->application, "spinner-label", 0, 0, 0, &probe);
  if (e == nullptr) e = UE2Label_setAutoSize(probe, 1);
  for (int32_t i = 0; e == nullptr && i < s->count; i++) {
    SpinnerOption *o = &s->options[i];
    int32_t lw = 0, lh = 0, cw = 0, ch = 0;
    if (o->label != nullptr) {
      char *text = nullptr;
      e = UE2Label_getText(o->label, &text);
      if (e == nullptr) e = UE2Label_setText(probe, text != nullptr ? text : "");
      UE2Mem_free(text);
      if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(probe), &lw, &lh);
    }
    if (e == nullptr && o->control != nullptr) e = UE2Control_getDimensions(o->control, &cw, &ch);
    if ((uint32_t)(cw + lw) > wide) wide = (uint32_t)(cw + lw);
    if ((uint32_t)ch > high) high = (uint32_t)ch;
    if ((uint32_t)lh > high) high = (uint32_t)lh;
  }
  UE2Label_destroy(probe);
  if (e != nullptr) return e;
  *width = in.left + in.right + s->markWidth + (int32_t)wide;
  *height = in.top + in.bottom + (int32_t)high;
  return nullptr;
}

// Gives the captions beside stretched controls one common width, so that the controls line up.
// Each control gives up what its label gains: a label of 50 beside a control of 150, with a widest
// label of 80, becomes 80 beside 120. It works on the present sizes, so the options must have been
// laid out first.
UE2Error *Spinner_normaliseControlsAndLabels(Spinner *s) {
  if (s == nullptr || s->count == 0) return spInvalid(s, "Spinner_normaliseControlWidths invalid spinner");
  Blades_RedrawHold hold(s->application);
  int32_t widest = 0;
  UE2Error *e = nullptr;
  for (int32_t i = 0; e == nullptr && i < s->count; i++) {
    if (s->options[i].label == nullptr) continue;
    int32_t w = 0, h = 0;
    e = UE2Control_getDimensions(UE2Control_from(s->options[i].label), &w, &h);
    if (w > widest) widest = w;
  }
  if (e != nullptr || widest == 0) return e;
  for (int32_t i = 0; e == nullptr && i < s->count; i++) {
    SpinnerOption *o = &s->options[i];
    // Only options with a caption and a stretched control are changed, as a control of fixed width
    // cannot give up room.
    if (o->label == nullptr || o->control == nullptr || !o->stretch) continue;
    int32_t lw = 0, lh = 0, cw = 0, ch = 0, x = 0, y = 0;
    e = UE2Label_setAutoSize(o->label, 0);
    if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(o->label), &lw, &lh);
    if (e == nullptr) e = UE2Control_getDimensions(o->control, &cw, &ch);
    if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(o->label), widest, lh);
    if (e == nullptr) e = UE2Control_setDimensions(o->control, lw + cw - widest, ch);
    if (e != nullptr) break;
    // The inner edge between the two moves by the difference, 30 in that example: a control on the
    // right moves right, and a label on the right moves left. The outer edges stay put.
    if (o->controlAfterLabel) {
      e = UE2Control_getPosition(o->control, &x, &y);
      if (e == nullptr) e = UE2Control_setPosition(o->control, x + widest - lw, y);
    } else {
      e = UE2Control_getPosition(UE2Control_from(o->label), &x, &y);
      if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(o->label), x - (widest - lw), y);
    }
  }
  return e;
}

UE2Error *Spinner_setPosition(Spinner *s, int32_t x, int32_t y) {
  if (s == nullptr) return spInvalid(s, "Spinner_setPosition invalid params");
  // The frame, grid, highlight and shadow are all inside s->panel, so moving, hiding or showing
  // that panel does the same for the whole spinner.
  return UE2Control_setPosition(UE2Control_from(s->panel), x, y);
}

UE2Error *Spinner_setVisible(Spinner *s, int32_t visible) {
  if (s == nullptr) return spInvalid(s, "Spinner_setVisible invalid params");
  return UE2Control_setVisible(UE2Control_from(s->panel), visible);
}

UE2Error *Spinner_getVisible(Spinner *s, int32_t *out) {
  if (s == nullptr || out == nullptr) return spInvalid(s, "Spinner_getVisible invalid params");
  return UE2Control_getVisible(UE2Control_from(s->panel), out);
}

// The spinner keeps its own handle to the panel. Spinner_destroy does not take it out of the
// owner's panel; Spinner_removeFromPanel does, given the same panel as here.
UE2Error *Spinner_addToPanel(UE2Panel *panel, Spinner *s) {
  if (panel == nullptr || s == nullptr) return spInvalid(s, "Spinner_addToPanel invalid params");
  return UE2Panel_addControl(panel, UE2Control_from(s->panel));
}

UE2Error *Spinner_removeFromPanel(UE2Panel *panel, Spinner *s) {
  if (panel == nullptr || s == nullptr) return spInvalid(s, "Spinner_removeFromPanel invalid params");
  return UE2Panel_removeControl(panel, UE2Control_from(s->panel));
}
