// The document information view's slide, fade and bounce operations.
#include "app/explorer/docinfo/docinfo_anim.h"

#include "app/explorer/docinfo/docinfo_util.h"
#include "ui/ue2/animation/anim_helper.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/base/ue2_control.h"

// Works out slide end points and builds timed slide, fade and bounce animations, which callers
// collect in one composite variable. calcSlideAnimationPosition only computes coordinates;
// addSlideAnimation takes such points, so the calculation has to run before the slide moves the
// control. Slides and bounces both go through move, which puts two properties on the animation
// made by propertyAnimation, while a fade puts on one. Slides and fades join the composite in
// parallel, bounces go after it, and DocInfo_sequence chains finished stages.
UE2Error *calcSlideAnimationPosition(UE2Control *control, int32_t kind, int32_t W, int32_t H, int32_t *startX,
                                     int32_t *startY, int32_t *endX, int32_t *endY) {
  if (control == nullptr || startX == nullptr || startY == nullptr || endX == nullptr || endY == nullptr)
    return DocInfo_error(nullptr, "calcSlideAnimationPosition invalid params");
  int32_t x = 0, y = 0, w = 0, h = 0;
  UE2Error *e = UE2Control_getDimensions(control, &w, &h);
  if (e == nullptr) e = UE2Control_getPosition(control, &x, &y);
  if (e != nullptr) return e;
  // Both points start as the current position, so a kind changes a single coordinate. A control
  // 200 wide at x 40 sliding in from the left gets start x -200 and end x 40, with y unchanged.
  int32_t sx = x, sy = y, ex = x, ey = y;
  switch (kind) {
  case DocInfoSlide_InLeft: sx = -w; break;
  case DocInfoSlide_InRight: sx = W; break;
  case DocInfoSlide_InTop: sy = -h; break;
  case DocInfoSlide_InBottom: sy = H; break;
  case DocInfoSlide_OutLeft: ex = -w; break;
  case DocInfoSlide_OutRight: ex = W; break;
  case DocInfoSlide_OutTop: ey = -h; break;
  case DocInfoSlide_OutBottom: ey = H; break;
  // The outputs are not written here although the call succeeds, so callers need to initialise
  // them.
  default: return nullptr;
  }
  *startX = sx;
  *startY = sy;
  *endX = ex;
  *endY = ey;
  return nullptr;
}

namespace {

// A property animation of control over ms with easing (form, curve).
UE2Error *propertyAnimation(UE2Application *application, UE2Control *control, uint32_t ms, int32_t form,
                            int32_t curve, UE2Animation **out) {
  *out = nullptr;
  UE2Animation *a = nullptr;
  UE2Error *e = UE2PropertyAnimation_create(application, nullptr, &a);
  if (e == nullptr) e = UE2PropertyAnimation_addControl(a, control);
  if (e == nullptr) e = UE2PropertyAnimation_setType(a, form, curve);
  if (e == nullptr) e = UE2PropertyAnimation_setDuration(a, ms);
  // A half-configured animation is destroyed here, so the caller sees either a complete one or
  // null.
  if (e != nullptr) {
    UE2Animation_destroy(a);
    return e;
  }
  *out = a;
  return nullptr;
}

// Animates property 0 from sx to ex and property 1 from sy to ey on one animation, so both
// coordinates share the same duration and easing.
UE2Error *move(UE2Application *application, UE2Control *control, int32_t sx, int32_t sy, int32_t ex, int32_t ey,
               uint32_t ms, int32_t form, int32_t curve, UE2Animation **out) {
  UE2Error *e = propertyAnimation(application, control, ms, form, curve, out);
  if (e == nullptr) e = UE2PropertyAnimation_addProperty(*out, 0, sx, ex);
  if (e == nullptr) e = UE2PropertyAnimation_addProperty(*out, 1, sy, ey);
  if (e != nullptr) {
    UE2Animation_destroy(*out);
    *out = nullptr;
  }
  return e;
}

} // namespace

UE2Error *addSlideAnimation(UE2Application *application, UE2Control *control, int32_t startX, int32_t startY,
                            int32_t endX, int32_t endY, uint32_t ms, int32_t transition, UE2Animation **composite) {
  if (application == nullptr || control == nullptr || composite == nullptr)
    return DocInfo_error(application, "addSlideAnimation invalid params");
  UE2Animation *a = nullptr;
  UE2Error *e = move(application, control, startX, startY, endX, endY, ms, 0, transition, &a);
  // The control jumps to the start point only once its animation exists, so a failed creation
  // leaves it where it was.
  if (e == nullptr) e = UE2Control_setPosition(control, startX, startY);
  if (e == nullptr) e = AnimHelper_concurrentAnim(composite, &a);
  UE2Animation_destroy(a);
  return e;
}

UE2Error *addFadeAnimation(UE2Application *application, UE2Control *control, int fadeIn, uint32_t ms,
                           UE2Animation **composite) {
  if (application == nullptr || control == nullptr || composite == nullptr)
    return DocInfo_error(application, "addFadeAnimation invalid params");
  uint8_t alpha = 0;
  // The present alpha has to be read before the fade-in sets it to 0, as it is the value to return
  // to. With alpha 200, fading in runs 0 to 200 and fading out runs 200 to 0.
  UE2Error *e = UE2Control_getAlpha(control, &alpha);
  UE2Animation *a = nullptr;
  if (e == nullptr) e = propertyAnimation(application, control, ms, 0, 12, &a);
  if (e == nullptr) e = UE2PropertyAnimation_addProperty(a, 9, fadeIn ? 0 : alpha, fadeIn ? alpha : 0);
  if (e == nullptr && fadeIn) e = UE2Control_setAlpha(control, 0);
  if (e == nullptr) e = AnimHelper_concurrentAnim(composite, &a);
  UE2Animation_destroy(a);
  return e;
}

UE2Error *appendBounceAnimation(UE2Application *application, UE2Control *control, int32_t restX, int32_t restY,
                                int32_t kind, UE2Animation **composite) {
  if (application == nullptr || control == nullptr || composite == nullptr)
    return DocInfo_error(application, "appendBounceAnimation invalid params");
  // From rest point (100, 50), an upward bounce goes to (100, 45) and back. A kind that is none of
  // the three leaves the target at the rest point, giving 100 ms without movement.
  int32_t nx = restX, ny = restY;
  if (kind == DocInfoBounce_Up) ny -= 5;
  else if (kind == DocInfoBounce_Left) nx -= 5;
  else if (kind == DocInfoBounce_Right) nx += 5;
  UE2Animation *out = nullptr, *back = nullptr;
  UE2Error *e = move(application, control, restX, restY, nx, ny, 50, 1, 16, &out);
  if (e == nullptr) e = move(application, control, nx, ny, restX, restY, 50, 1, 0, &back);
  // The nudge and return are joined first, so the composite receives them as one unit.
  if (e == nullptr) e = AnimHelper_appendAnim(&out, &back);
  if (e == nullptr) e = AnimHelper_appendAnim(composite, &out);
  UE2Animation_destroy(out);
  UE2Animation_destroy(back);
  return e;
}

UE2Error *DocInfo_sequence(UE2Animation **stages, int count, UE2Animation **out) {
  if (stages == nullptr || out == nullptr) return DocInfo_error(nullptr, "DocInfo_sequence invalid params");
  UE2Error *e = nullptr;
  // Array order is playing order. The first failure ends the loop, leaving later stages with the
  // caller.
  for (int i = 0; e == nullptr && i < count; i++)
    if (stages[i] != nullptr) e = AnimHelper_appendAnim(out, &stages[i]);
  return e;
}
