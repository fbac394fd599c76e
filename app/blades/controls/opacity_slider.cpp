// The opacity slider.
#include "app/blades/controls/opacity_slider.h"

#include <stdio.h>
#include <stdlib.h>
#include <strings.h>

#include "app/blades/blades_util.h"
#include "app/blades/controls/format_style.h"
#include "app/blades/controls/label_slider.h"
#include "app/blades/widgets/widget_util.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/ue2/base/ue2_css.h"

namespace {

// Any target other than OpacitySlider_Fill is treated as the line, which is why
// OpacitySlider_setFromSelection checks the target itself before asking.
const char *opacityProperty(int32_t target) { return target == OpacitySlider_Fill ? "fill-opacity" : "line-opacity"; }

// Runs when the label slider's value changes. With the fill target, 45 becomes "45%" and is
// applied as a fill-opacity declaration. A failed apply is reported rather than returned, so the
// slider keeps its new value and the handler's result is always null.
UE2Error *opacityChanged(LabelSlider *, int32_t value, void *data) {
  OpacitySlider *slider = (OpacitySlider *)data;
  if (slider == nullptr) return nullptr;
  slider->opacity = value;
  char number[16], declaration[40];
  snprintf(number, sizeof number, "%d%%", (int)value);
  // Nothing is applied unless the declaration was built with a positive result.
  if (FormatStyle_declare(declaration, sizeof declaration, opacityProperty(slider->target), number) > 0)
    UE2Error_report(FormatStyle_apply(slider->application, declaration));
  return nullptr;
}

} // namespace

// The value counts 65536 as 100 percent. "28180" gives (28180 + 327) * 100 / 65536 = 43, which
// snaps to 45; "none" gives 100, while null or text without leading digits gives 0.
int32_t OpacitySlider_percentFromValue(const char *value) {
  if (value == nullptr) return 0;
  if (strcasecmp(value, "none") == 0) return 100;
  // Any number of digits: the fraction is held well inside 64 bits before
  // it is scaled, and the percentage to 0..100 after.
  long long v = strtoll(value, nullptr, 10);
  const long long bound = 1LL << 40;
  v = v < -bound ? -bound : v > bound ? bound : v;
  // One percent is 655.36 units, so adding 327, just under half of that, makes the truncating
  // division round to the nearest percent.
  int64_t p = ((int64_t)v + 327) * 100 / 65536;
  p = p < 0 ? 0 : p > 100 ? 100 : p;
  // Remainders 0 to 2 go down and 3 or 4 go up: 42 becomes 40 and 98 becomes 100. As 100 is itself
  // a multiple of 5, the result cannot pass it.
  int64_t r = p % 5;
  return (int32_t)(r <= 2 ? p - r : p - r + 5);
}

UE2Error *OpacitySlider_create(UE2Application *application, UE2Panel *parent, int32_t snap, int32_t target,
                               OpacitySlider **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr) return Blades_error(application, "OpacitySlider_create invalid params");
  OpacitySlider *slider = (OpacitySlider *)Pal_Mem_calloc(1, sizeof(OpacitySlider));
  if (slider == nullptr) return Widget_memoryError(application, "OpacitySlider_create calloc failed");
  slider->application = application;
  slider->parent = parent;
  slider->snap = snap;
  slider->target = target;
  slider->opacity = 100;
  UE2Error *e = LabelSlider_create(application, parent, 0, 100, 5, 100, 1, snap, nullptr, "%", LabelSlider_LabelRight,
                                   LabelSlider_LeftToRight, LabelSlider_FillParent, LabelSlider_Linear,
                                   &slider->labelSlider);
  // The record itself is the handler's data, so it must live as long as the label slider.
  if (e == nullptr) e = LabelSlider_setOnValueChangedHandler(slider->labelSlider, opacityChanged, slider);
  if (e != nullptr) {
    OpacitySlider_destroy(slider);
    return e;
  }
  *out = slider;
  return nullptr;
}

// With a null style the selection is queried, and style then points into reply, so reply may be
// freed only after the value has been read. A style without the wanted property leaves the slider
// unchanged and counts as success.
UE2Error *OpacitySlider_setFromSelection(OpacitySlider *slider, const char *style) {
  if (slider == nullptr) return Blades_error(nullptr, "OpacitySlider_setFromSelection invalid params");
  char *reply = nullptr;
  if (style == nullptr) {
    UE2Error *e = FormatStyle_query(slider->application, "fill-opacity,line-opacity", &reply);
    if (e != nullptr) return e;
    style = reply;
  }
  UE2Error *e = nullptr;
  if (style != nullptr && style[0] != 0 && (slider->target == OpacitySlider_Fill || slider->target == OpacitySlider_Line)) {
    char *value = UE2Css_getPropValue(style, opacityProperty(slider->target));
    if (value != nullptr) e = OpacitySlider_setOpacity(slider, OpacitySlider_percentFromValue(value));
    UE2Mem_free(value);
  }
  UE2Mem_free(reply);
  return e;
}

UE2Error *OpacitySlider_setOpacity(OpacitySlider *slider, int32_t percent) {
  if (slider == nullptr) return Blades_error(nullptr, "OpacitySlider_setOpacity invalid params");
  // The percentage is stored as given, before the label slider takes it, so it stays stored even
  // if that call fails.
  slider->opacity = percent;
  return LabelSlider_setValue(slider->labelSlider, percent);
}

UE2Error *OpacitySlider_getOpacity(OpacitySlider *slider, uint8_t *percent) {
  if (slider == nullptr || percent == nullptr)
    return Blades_error(slider != nullptr ? slider->application : nullptr, "OpacitySlider_getOpacity invalid params");
  *percent = (uint8_t)slider->opacity;
  return nullptr;
}

UE2Error *OpacitySlider_setFocus(OpacitySlider *slider) {
  if (slider == nullptr) return Blades_error(nullptr, "OpacitySlider_setFocus invalid params");
  return LabelSlider_setFocus(slider->labelSlider);
}

UE2Error *OpacitySlider_resize(OpacitySlider *slider) {
  if (slider == nullptr) return Blades_error(nullptr, "OpacitySlider_resize invalid params");
  return LabelSlider_resize(slider->labelSlider);
}

void OpacitySlider_destroy(OpacitySlider *slider) {
  if (slider == nullptr) return;
  // Goes before the record, because its change handler holds a pointer to the record.
  LabelSlider_destroy(slider->labelSlider);
  Pal_Mem_free(slider);
}
