/*
 * Builds a slider with a value label out of UE2 controls and keeps three things in step: the
 * stored value, the slider's position and the label text. Slider events enter through one handler,
 * which turns the position into a value, rewrites the label and then calls the owner's handlers;
 * values set by code go the other way, through the inverse curve. Layout is one pass that starts
 * from the parent's size, so it needs a parent first. Most functions return the first error met
 * and skip the remaining steps, with null meaning success.
 */
#include "app/blades/controls/label_slider.h"

#include "app/blades/blades_util.h"
#include "app/blades/controls/format_style.h"
#include "app/blades/widgets/widget_util.h"
#include "app/blades/blades_host.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/ue2/text/ue2_button.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "ui/ue2/panels/ue2_slider.h"
#include "ui/ue2/text/ue2_text.h"

namespace {

// Accepts a null slider, so one call serves both a missing slider and a bad argument; the error
// then carries no application.
UE2Error *lsInvalid(LabelSlider *s, const char *text) {
  return Blades_error(s != nullptr ? s->application : nullptr, text);
}

// The part of the range a value covers, kept in [0, 1] so that the power
// curve never sees a negative base.
double lsFraction(const LabelSlider *s, int32_t v) {
  // The subtraction is done in doubles because max - min can overflow an int32_t, for instance
  // with a large negative min.
  double span = (double)s->max - (double)s->min;
  if (span <= 0) return 0;
  double f = ((double)v - (double)s->min) / span;
  return f < 0 ? 0 : f > 1 ? 1 : f;
}

// Bends a number along the curve and returns it to the same range. With a range of 0 to 100,
// position 50 and power 2 give 0.5 squared, so 25; calling it again with 25 and power 0.5 gives
// 50. Both directions of the mapping rest on this symmetry. The fraction is cut off, not rounded.
int32_t lsCurve(const LabelSlider *s, int32_t v, double power) {
  double span = (double)s->max - (double)s->min;
  double d = (double)s->min + span * Pal_pow(lsFraction(s, v), power);
  return FormatStyle_clampToInt(d, s->min, s->max);
}

// Shows the stored value, not the slider position. A failure to set the text is reported here
// instead of returned, so callers carry on as if the label had been written.
void lsRefreshLabel(LabelSlider *s) {
  char text[64];
  const char *pre = s->prefix, *post = s->suffix;
  // A divisor of 1 prints a plain integer. Any other divisor prints one decimal, so value 125 with
  // divisor 10 reads "12.5".
  if (s->divisor == 1) {
    if (pre && post) UE2String_snprintf(text, sizeof text, "%s%d%s", pre, s->value, post);
    else if (pre) UE2String_snprintf(text, sizeof text, "%s%d", pre, s->value);
    else if (post) UE2String_snprintf(text, sizeof text, "%d%s", s->value, post);
    else UE2String_snprintf(text, sizeof text, "%d", s->value);
  } else {
    // A zero divisor counts as 1 here, which avoids the division by zero but keeps the decimal
    // form: value 5 reads "5.0".
    float shown = (float)s->value / (float)(s->divisor != 0 ? s->divisor : 1);
    if (pre && post) UE2String_snprintf(text, sizeof text, "%s%.1f%s", pre, (double)shown, post);
    else if (pre) UE2String_snprintf(text, sizeof text, "%s%.1f", pre, (double)shown);
    else if (post) UE2String_snprintf(text, sizeof text, "%.1f%s", (double)shown, post);
    else UE2String_snprintf(text, sizeof text, "%.1f", (double)shown);
  }
  UE2Error_report(UE2Label_setText(s->label, text));
}


// Creation relies on this check: min < max gives the curve a span above zero, and step >= 1 gives
// the rounding a usable divisor.
bool lsRangeValid(int32_t min, int32_t max, int32_t step) { return min < max && step >= 1; }

} // namespace

// Runs for each event of the slider. The value and label are brought up to date before any owner
// handler is called, so a handler that reads the slider back sees the new value.
void LabelSlider_onValueChanged(uintptr_t, uintptr_t, uintptr_t position, uintptr_t kind, void *data) {
  LabelSlider *s = (LabelSlider *)data;
  if (s == nullptr) return;
  // The position travels in an unsigned word; the cast to 32 bits brings back negative positions
  // for ranges that start below zero.
  int32_t p = (int32_t)position;
  // Linear positions are taken as they are, without band rounding. A scale mode that is neither of
  // the two leaves the stored value alone, though the handlers still run.
  if (s->scaleMode == LabelSlider_Linear) s->value = p;
  else if (s->scaleMode == LabelSlider_Logarithmic) s->value = LabelSlider_valueForPosition(s, p);
  lsRefreshLabel(s);
  UE2Error *e = nullptr;
  if (s->valueChanged != nullptr) e = s->valueChanged(s, s->value, s->valueChangedData);
  // A drag end or a click is announced in addition to the value change and after it, so an owner
  // with both handlers set is called twice for one event.
  if (kind == 8 && s->dragEnd != nullptr) {
    // Each handler hands over its own error, so the earlier one is freed before the pointer is
    // reused; otherwise it would leak.
    UE2Error_destroy(e);
    e = s->dragEnd(s, s->value, s->dragEndData);
  } else if (kind == 1 && s->clicked != nullptr) {
    UE2Error_destroy(e);
    e = s->clicked(s, s->value, s->clickedData);
  }
  // The remaining error ends here: it is freed, and the slider gets no result back.
  UE2Error_destroy(e);
}

// Goes from position to value in two steps: the curve first, then the rounding of the band the
// curve value falls in. With range 0 to 100, exponent 2 and step 10, position 50 becomes 25 and
// then 20, because an exact half goes down.
int32_t LabelSlider_valueForPosition(const LabelSlider *s, int32_t position) {
  if (s == nullptr) return 0;
  return LabelSlider_roundToBand(s, lsCurve(s, position, s->exponent > 0 ? s->exponent : 1));
}

int32_t LabelSlider_roundToBand(const LabelSlider *s, int32_t raw) {
  if (s == nullptr) return raw;
  // The higher threshold is tested first, and both tests are strict, so a value equal to a
  // threshold still uses the finer step below it.
  int32_t band = raw > s->secondThreshold ? s->secondStep : raw > s->firstThreshold ? s->firstStep : s->step;
  if (band < 1) band = 1;
  // Scaling both sides by ten lets the half-way test work in whole numbers, and 64 bits keep the
  // products from overflowing. Raw 23 in a band of 5 leaves 230 % 50 = 30, which is more than 25,
  // so 20 becomes 25; raw 22 leaves 20 and stays at 20.
  int64_t remainder = (10 * (int64_t)raw) % (10 * (int64_t)band);
  int64_t value = (int64_t)raw - raw % band;
  if (remainder > 5 * (int64_t)band) value += band; // an exact half rounds down
  // Rounding up near the top of the integer range can pass INT32_MAX, which is why the sum is held
  // in 64 bits and cut back here.
  return value > INT32_MAX ? INT32_MAX : (int32_t)value;
}

// The inverse of the curve, using the reciprocal exponent. Band rounding is not undone, and a
// fraction is cut off, so a position that goes to a value and back may come out slightly
// different.
int32_t LabelSlider_positionForValue(const LabelSlider *s, int32_t value) {
  if (s == nullptr) return 0;
  // A linear value passes through without being held to the range, whereas the curve clamps it.
  if (s->scaleMode == LabelSlider_Linear) return value;
  if (s->scaleMode != LabelSlider_Logarithmic) return 0;
  return lsCurve(s, value, 1.0 / (s->exponent > 0 ? s->exponent : 1));
}

UE2Error *LabelSlider_create(UE2Application *application, UE2Panel *parent, int32_t min, int32_t max, int32_t step,
                             int32_t value, int32_t divisor, int32_t snap, const char *prefix, const char *suffix,
                             int32_t labelPosition, int32_t tracePath, int32_t sizeType, int32_t scaleMode,
                             LabelSlider **out) {
  // Cleared before any check, so a caller that ignores the error finds null and not an old
  // pointer.
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr || !lsRangeValid(min, max, step))
    return Blades_error(application, "LabelSlider_create invalid params");
  // The zeroed memory matters: on a failure half-way, LabelSlider_destroy reads these fields, and
  // the owner's handlers must be null until they are set.
  LabelSlider *s = (LabelSlider *)Pal_Mem_calloc(1, sizeof(LabelSlider));
  if (s == nullptr) return Widget_memoryError(application, "LabelSlider_create calloc failed");
  s->application = application;
  s->parent = parent;
  s->min = min, s->max = max, s->step = step, s->value = value, s->divisor = divisor, s->snap = snap;
  // The two texts are kept as pointers and read again at each label refresh, so the caller must
  // keep them alive as long as the slider.
  s->prefix = prefix, s->suffix = suffix;
  s->labelPosition = labelPosition, s->tracePath = tracePath, s->sizeType = sizeType, s->scaleMode = scaleMode;
  // Until LabelSlider_setLogarithmicProperty is called, the curve is a straight line and all bands
  // share the same step, so logarithmic mode merely rounds to that step.
  s->exponent = 1;
  s->firstStep = s->secondStep = step;
  s->firstThreshold = s->secondThreshold = max;
  BladesHost *record = Blades_hostOf(application);
  UE2Error *e = UE2Panel_create(application, "labelSliderPanel", 0, 0, 0, &s->panel);
  if (e == nullptr) e = UE2Slider_create(application, "labelSlider", 0, 0, 0, &s->slider);
  if (e == nullptr) e = UE2Slider_setClipping(s->slider, 0);
  if (e == nullptr) e = UE2Slider_setProfileType(s->slider, 0);
  if (e == nullptr) e = UE2Panel_create(application, "labelSliderTrack", 0, 0, 0, &s->track);
  if (e == nullptr) e = UE2Panel_addControl(&s->slider->panel, UE2Control_from(s->track));
  if (e == nullptr) e = UE2Button_create(application, "labelSliderThumb", 1, 0, 0, &s->thumb);
  // On the small-screen layout the thumb is reduced to 80 percent of its model size: 40 by 30
  // becomes 32 by 24. This is done once, as the later layout does not touch the thumb.
  if (e == nullptr && BladesHost_useWQVGA(record)) {
    int32_t w = 0, h = 0;
    e = UE2Control_getDimensions(UE2Control_from(s->thumb), &w, &h);
    if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(s->thumb), w * 80 / 100, h * 80 / 100);
  }
  if (e == nullptr) e = UE2Panel_addControl(&s->slider->panel, UE2Control_from(s->thumb));
  const char *names[5] = {"labelSliderTrackLeft", "labelSliderTrackMiddle", "labelSliderTrackRight",
                          "labelSliderTrackTop", "labelSliderTrackBottom"};
  // These point at the fields themselves, so each image is stored in the slider as soon as it
  // exists and a failure later in the loop can still release it.
  UE2Image **images[5] = {&s->trackLeft, &s->trackMiddle, &s->trackRight, &s->trackTop, &s->trackBottom};
  for (int i = 0; e == nullptr && i < 5; i++) {
    e = UE2Image_create(application, names[i], 2 + i, 0, 0, images[i]);
    if (e == nullptr) e = UE2Panel_addControl(s->track, UE2Control_from(*images[i]));
  }
  if (e == nullptr) e = UE2Panel_addControl(s->panel, UE2Control_from(s->slider));
  if (e == nullptr) e = UE2Panel_setClipping(s->panel, 0);
  if (e == nullptr) e = UE2Label_create(application, "labelSliderLabel", 7, 0, 0, &s->label);
  if (e == nullptr) e = UE2Panel_addControl(s->panel, UE2Control_from(s->label));
  if (e == nullptr && parent != nullptr) e = UE2Panel_addControl(parent, UE2Control_from(s->panel));
  // From here on the slider holds a pointer to this object as its user data, so the object must
  // not be freed while the slider can still send events.
  if (e == nullptr) e = UE2Slider_setOnValueChangedHandler(s->slider, LabelSlider_onValueChanged, s);
  // Layout needs a parent to measure. A slider created without one has no layout until it is added
  // to a panel and then resized.
  if (e == nullptr && parent != nullptr) e = LabelSlider_resize(s);
  if (e == nullptr) e = LabelSlider_setSlider(s);
  if (e != nullptr) {
    // The failed object is taken apart here, so the caller receives the error and has nothing to
    // free.
    LabelSlider_destroy(s);
    return e;
  }
  *out = s;
  return nullptr;
}

// Frees the object and the controls it made, but not the prefix, the suffix or the handlers' user
// data, which belong to the owner.
void LabelSlider_destroy(LabelSlider *s) {
  if (s == nullptr) return;
  // The panel is the first control created, so without it there is nothing else to take down.
  if (s->panel != nullptr) {
    // The hold lives to the end of this block and so covers the whole teardown, from leaving the
    // parent to the last control.
    Blades_RedrawHold hold(s->application);
    if (s->parent != nullptr) UE2Error_report(UE2Panel_removeControl(s->parent, UE2Control_from(s->panel)));
    // Contents go before their containers: images before the track, track and thumb before the
    // slider, slider and label before the panel.
    UE2Image_destroy(s->trackLeft);
    UE2Image_destroy(s->trackMiddle);
    UE2Image_destroy(s->trackRight);
    UE2Image_destroy(s->trackTop);
    UE2Image_destroy(s->trackBottom);
    UE2Panel_destroy(s->track);
    UE2Button_destroy(s->thumb);
    UE2Slider_destroy(s->slider);
    UE2Label_destroy(s->label);
    UE2Panel_destroy(s->panel);
    s->parent = nullptr;
    s->panel = nullptr;
  }
  Pal_Mem_free(s);
}

// Stores the curve for later use but leaves the current position and label alone; call
// LabelSlider_setValue afterwards to place the thumb by the new curve.
UE2Error *LabelSlider_setLogarithmicProperty(LabelSlider *s, double exponent, int32_t firstThreshold,
                                             int32_t firstStep, int32_t secondThreshold, int32_t secondStep) {
  // Written as !(exponent > 0) so that NaN is refused too; the upper limit also keeps out
  // infinity. The thresholds are not compared with each other, and if the second lies below the
  // first, the first band is never chosen.
  if (s == nullptr || !(exponent > 0) || exponent > 1e6 || firstStep < 1 || secondStep < 1)
    return lsInvalid(s, "LabelSlider_setLogarithmicProperty invalid params");
  s->exponent = exponent;
  s->firstThreshold = firstThreshold, s->firstStep = firstStep;
  s->secondThreshold = secondThreshold, s->secondStep = secondStep;
  return nullptr;
}

// A null handler switches the notification off. There is one slot, so a new handler replaces the
// old one together with its user data.
UE2Error *LabelSlider_setOnValueChangedHandler(LabelSlider *s, LabelSlider_Handler handler, void *userData) {
  if (s == nullptr) return lsInvalid(s, "LabelSlider_setOnValueChangedHandler invalid params");
  s->valueChanged = handler, s->valueChangedData = userData;
  return nullptr;
}

UE2Error *LabelSlider_setOnMouseDragEndHandler(LabelSlider *s, LabelSlider_Handler handler, void *userData) {
  if (s == nullptr) return lsInvalid(s, "LabelSlider_setOnMouseDragEndHandler invalid params");
  s->dragEnd = handler, s->dragEndData = userData;
  return nullptr;
}

UE2Error *LabelSlider_setOnMouseClickedHandler(LabelSlider *s, LabelSlider_Handler handler, void *userData) {
  if (s == nullptr) return lsInvalid(s, "LabelSlider_setOnMouseClickedHandler invalid params");
  s->clicked = handler, s->clickedData = userData;
  return nullptr;
}

// Gives the value in the caller's own units, before the divisor is applied, as last set or last
// reported by the slider.
UE2Error *LabelSlider_getValue(LabelSlider *s, int32_t *out) {
  if (s == nullptr || out == nullptr) return lsInvalid(s, "LabelSlider_getValue invalid params");
  *out = s->value;
  return nullptr;
}

// The slider stays owned by this object and goes away with it. Its own value is a position, which
// in logarithmic mode differs from LabelSlider_getValue.
UE2Error *LabelSlider_getSlider(LabelSlider *s, UE2Slider **out) {
  if (s == nullptr || out == nullptr) return lsInvalid(s, "LabelSlider_getSlider invalid params");
  *out = s->slider;
  return nullptr;
}

UE2Error *LabelSlider_setValue(LabelSlider *s, int32_t value) {
  if (s == nullptr) return lsInvalid(s, "LabelSlider_setValue invalid params");
  // The value is stored exactly as given, without clamping or band rounding, and it stays stored
  // even if moving the slider fails; the label then keeps its old text.
  s->value = value;
  // The control works in positions: with range 0 to 100 and exponent 2, value 25 puts the thumb at
  // 50.
  UE2Error *e = UE2Slider_setValue(s->slider, LabelSlider_positionForValue(s, value));
  if (e == nullptr) lsRefreshLabel(s);
  return e;
}

// Hands the stored settings to the control, the range and step ahead of the value they apply to.
// The label is refreshed once all of them were accepted.
UE2Error *LabelSlider_setSlider(LabelSlider *s) {
  if (s == nullptr) return lsInvalid(s, "LabelSlider_setSlider invalid params");
  UE2Error *e = UE2Slider_setMin(s->slider, s->min);
  if (e == nullptr) e = UE2Slider_setMax(s->slider, s->max);
  if (e == nullptr) e = UE2Slider_setStep(s->slider, s->step);
  if (e == nullptr) e = UE2Slider_setValue(s->slider, s->value);
  if (e == nullptr) e = UE2Slider_setSnap(s->slider, s->snap);
  if (e == nullptr) lsRefreshLabel(s);
  return e;
}

UE2Error *LabelSlider_setLabelColour(LabelSlider *s, uint32_t colour) {
  if (s == nullptr) return lsInvalid(s, "LabelSlider_setLabelColour invalid params");
  UE2TextParams *params = nullptr;
  // Reads the current text settings, changes the colour and writes them back, so that font and
  // other settings survive. The object read belongs to this function and is released on every
  // path.
  UE2Error *e = UE2Label_getTextParams(s->label, &params);
  if (e == nullptr) e = UE2TextParams_setColour(params, colour);
  if (e == nullptr) e = UE2Label_setTextParams(s->label, params);
  UE2TextParams_destroy(params);
  return e;
}

UE2Error *LabelSlider_setFocus(LabelSlider *s) {
  if (s == nullptr) return lsInvalid(s, "LabelSlider_setFocus invalid params");
  return UE2Slider_setFocus(s->slider);
}

// Records the parent that layout measures and that destruction removes the panel from. It does not
// lay anything out, so a resize should follow.
UE2Error *LabelSlider_addToPanel(LabelSlider *s, UE2Panel *panel) {
  if (s == nullptr || panel == nullptr) return lsInvalid(s, "LabelSlider_addToPanel invalid params");
  s->parent = panel;
  return UE2Panel_addControl(panel, UE2Control_from(s->panel));
}

UE2Error *LabelSlider_getDimensions(LabelSlider *s, int32_t *width, int32_t *height) {
  if (s == nullptr || width == nullptr || height == nullptr)
    return lsInvalid(s, "LabelSlider_getDimensions invalid params");
  return UE2Control_getDimensions(UE2Control_from(s->panel), width, height);
}

UE2Error *LabelSlider_getPosition(LabelSlider *s, int32_t *x, int32_t *y) {
  if (s == nullptr || x == nullptr || y == nullptr) return lsInvalid(s, "LabelSlider_getPosition invalid params");
  return UE2Control_getPosition(UE2Control_from(s->panel), x, y);
}

// The position lasts until the next layout, since both size types place the panel themselves.
UE2Error *LabelSlider_setPosition(LabelSlider *s, int32_t x, int32_t y) {
  if (s == nullptr) return lsInvalid(s, "LabelSlider_setPosition invalid params");
  return UE2Control_setPosition(UE2Control_from(s->panel), x, y);
}

// The given size has an effect for a centred slider; one that fills its parent takes the parent's
// size again in the layout that follows.
UE2Error *LabelSlider_setDimensions(LabelSlider *s, int32_t width, int32_t height) {
  if (s == nullptr) return lsInvalid(s, "LabelSlider_setDimensions invalid params");
  UE2Error *e = UE2Control_setDimensions(UE2Control_from(s->panel), width, height);
  if (e == nullptr) e = LabelSlider_resize(s);
  return e;
}

UE2Error *LabelSlider_setTracePath(LabelSlider *s, int32_t path) {
  if (s == nullptr) return lsInvalid(s, "LabelSlider_setTracePath invalid params");
  // Stored before it is checked: a bad path is refused by the layout, after the slider, label and
  // end images have already been moved.
  s->tracePath = path;
  return LabelSlider_resize(s);
}

UE2Error *LabelSlider_setLabelPosition(LabelSlider *s, int32_t position) {
  if (s == nullptr) return lsInvalid(s, "LabelSlider_setLabelPosition invalid params");
  s->labelPosition = position;
  return LabelSlider_resize(s);
}

// Lays out from the outside in: panel, then slider and label, then track images, then the thumb's
// path. Sizes are read back from the controls, so each call starts from their present dimensions.
UE2Error *LabelSlider_resize(LabelSlider *s) {
  if (s == nullptr || s->parent == nullptr) return lsInvalid(s, "LabelSlider_resize invalid params");
  int32_t pw = 0, ph = 0, px = 0, py = 0, W = 0, H = 0;
  UE2Error *e = UE2Control_getDimensions(UE2Control_from(s->parent), &pw, &ph);
  if (e == nullptr) e = UE2Control_getPosition(UE2Control_from(s->parent), &px, &py);
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(s->panel), &W, &H);
  if (e != nullptr) return e;
  if (s->sizeType == LabelSlider_FillParent) {
    W = pw, H = ph;
    e = UE2Control_setDimensions(UE2Control_from(s->panel), W, H);
    if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(s->panel), 0, 0);
  } else if (s->sizeType == LabelSlider_Centred) {
    // The halves are subtracted as unsigned numbers and cast back, so a panel wider than its
    // parent gets a negative offset: parent 100 and panel 200 give -50. The panel keeps its size.
    e = UE2Control_setPosition(UE2Control_from(s->panel), (int32_t)((uint32_t)pw / 2 - (uint32_t)W / 2),
                               (int32_t)((uint32_t)ph / 2 - (uint32_t)H / 2));
  } else {
    return lsInvalid(s, "LabelSlider_resize invalid LabelSlider_SizeType");
  }
  int32_t sw = 0, sh = 0, lw = 0, lh = 0;
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(s->slider), &sw, &sh);
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(s->label), &lw, &lh);
  if (e != nullptr) return e;
  // A label at the side takes its width from the slider: 300 wide with a label of 60 leaves 240. A
  // label above or below leaves the full width. The slider's height is kept either way.
  sw = s->labelPosition == 0 || s->labelPosition == 1 ? W - lw : W;
  e = UE2Control_setDimensions(UE2Control_from(s->slider), sw, sh);
  uint32_t uW = (uint32_t)W, uH = (uint32_t)H, usw = (uint32_t)sw, ush = (uint32_t)sh, ulw = (uint32_t)lw,
           ulh = (uint32_t)lh;
  int32_t sx = 0, sy = 0, lx = 0, ly = 0;
  switch (s->labelPosition) {
  case 0: sx = lw, sy = (int32_t)(uH / 2 - ush / 2), lx = 0, ly = (int32_t)(uH / 2 - ulh / 2); break;
  case 1: sx = 0, sy = (int32_t)(uH / 2 - ush / 2), lx = sw, ly = (int32_t)(uH / 2 - ulh / 2); break;
  case 2: sx = 0, sy = lh, lx = (int32_t)(uW / 2 - ulw / 2), ly = 0; break;
  case 3: sx = 0, sy = 0, lx = (int32_t)(uW / 2 - ulw / 2), ly = sh; break;
  // An unknown label position is not an error; slider and label both stay at the panel's origin.
  default: break;
  }
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(s->slider), sx, sy);
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(s->label), lx, ly);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(s->track), sw, sh);
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(s->track), 0, 0);
  int32_t lW = 0, lH = 0, rW = 0, rH = 0, tW = 0, tH = 0, bW = 0, bH = 0, mW = 0, mH = 0;
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(s->trackLeft), &lW, &lH);
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(s->trackRight), &rW, &rH);
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(s->trackTop), &tW, &tH);
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(s->trackBottom), &bW, &bH);
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(s->trackMiddle), &mW, &mH);
  if (e != nullptr) return e;
  e = UE2Control_setPosition(UE2Control_from(s->trackLeft), 0, (int32_t)(ush / 2 - (uint32_t)lH / 2));
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(s->trackRight), sw - rW, (int32_t)(ush / 2 - (uint32_t)rH / 2));
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(s->trackTop), (int32_t)(usw / 2 - (uint32_t)tW / 2), 0);
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(s->trackBottom), (int32_t)(usw / 2 - (uint32_t)bW / 2), sh - bH);
  if (e != nullptr) return e;
  bool horizontal = s->tracePath == 0 || s->tracePath == 1;
  if (!horizontal && s->tracePath != 2 && s->tracePath != 3)
    return lsInvalid(s, "LabelSlider_resize invalid LabelSlider_TracePath");
  e = UE2Control_setVisible(UE2Control_from(s->trackLeft), horizontal);
  if (e == nullptr) e = UE2Control_setVisible(UE2Control_from(s->trackRight), horizontal);
  if (e == nullptr) e = UE2Control_setVisible(UE2Control_from(s->trackTop), !horizontal);
  if (e == nullptr) e = UE2Control_setVisible(UE2Control_from(s->trackBottom), !horizontal);
  if (e == nullptr && horizontal) {
    // The middle image fills what the two end images leave: a slider 240 wide with ends of 10
    // gives a middle 220 wide, starting at 10.
    e = UE2Control_setDimensions(UE2Control_from(s->trackMiddle), sw - lW - rW, mH);
    if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(s->trackMiddle), lW, (int32_t)(ush / 2 - (uint32_t)mH / 2));
  } else if (e == nullptr) {
    e = UE2Control_setDimensions(UE2Control_from(s->trackMiddle), mW, sh - tH - bH);
    if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(s->trackMiddle), (int32_t)(usw / 2 - (uint32_t)mW / 2), tH);
  }
  // The profile runs along the track, as 16.16 fractions of the slider;
  // an empty slider has no profile to divide by.
  if (e == nullptr) e = UE2Slider_removePoints(s->slider);
  if (e == nullptr && usw > 0 && ush > 0) {
    const int32_t half = 0x8000;
    int32_t a = 0, b = 0;
    if (horizontal) {
      // Widened to 64 bits before the shift, which would overflow 32 bits from a width of 65536.
      // With ends of 10 on a slider 240 wide, the path runs from 2730 to 62805, between the inner
      // edges of the end images.
      a = (int32_t)(((uint64_t)(uint32_t)lW << 16) / usw);
      b = (int32_t)(((uint64_t)(uint32_t)(sw - rW) << 16) / usw);
    } else {
      a = (int32_t)(((uint64_t)(uint32_t)lH << 16) / ush);
      b = (int32_t)(((uint64_t)(uint32_t)(sh - rH) << 16) / ush);
    }
    bool reversed = s->tracePath == 1 || s->tracePath == 3;
    // A reversed path has the same two points in the opposite order, so the far end becomes the
    // start.
    int32_t first = reversed ? b : a, second = reversed ? a : b;
    if (horizontal) {
      // The coordinate across the track is fixed at one half, which keeps the path on the centre
      // line.
      e = UE2Slider_addPoint(s->slider, first, half);
      if (e == nullptr) e = UE2Slider_addPoint(s->slider, second, half);
    } else {
      e = UE2Slider_addPoint(s->slider, half, first);
      if (e == nullptr) e = UE2Slider_addPoint(s->slider, half, second);
    }
  }
  int32_t v = 0;
  // The slider is given its own value again now that its path has changed. It is read from the
  // control and not from the stored value, which in logarithmic mode is not a position.
  if (e == nullptr) e = UE2Slider_getValue(s->slider, &v);
  if (e == nullptr) e = UE2Slider_setValue(s->slider, v);
  return e;
}
