// The document information view's slide, fade and bounce operations.
#include "app/explorer/docinfo/docinfo_anim.h"

#include "app/explorer/docinfo/docinfo_util.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/animation/anim_helper.h"
#include "ui/animation/ue2_animation.h"
#include "ui/ue2/ue2_control.h"

UE2Error *calcSlideAnimationPosition(UE2Control *control, int32_t kind, int32_t W, int32_t H, int32_t *startX,
                                     int32_t *startY, int32_t *endX, int32_t *endY) {
  if (control == nullptr || startX == nullptr || startY == nullptr || endX == nullptr || endY == nullptr)
    return DocInfo_error(nullptr, "calcSlideAnimationPosition invalid params");
  int32_t x = 0, y = 0, w = 0, h = 0;
  UE2Error *e = UE2Control_getDimensions(control, &w, &h);
  if (e == nullptr) e = UE2Control_getPosition(control, &x, &y);
  if (e != nullptr) return e;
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
  if (e != nullptr) {
    UE2Animation_destroy(a);
    return e;
  }
  *out = a;
  return nullptr;
}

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
                                int32_t kind, DocInfo_Chain *chain) {
  if (application == nullptr || control == nullptr || chain == nullptr)
    return DocInfo_error(application, "appendBounceAnimation invalid params");
  int32_t nx = restX, ny = restY;
  if (kind == DocInfoBounce_Up) ny -= 5;
  else if (kind == DocInfoBounce_Left) nx -= 5;
  else if (kind == DocInfoBounce_Right) nx += 5;
  UE2Animation *out = nullptr, *back = nullptr;
  UE2Error *e = move(application, control, restX, restY, nx, ny, 50, 1, 16, &out);
  if (e == nullptr) e = move(application, control, nx, ny, restX, restY, 50, 1, 0, &back);
  if (e == nullptr) e = DocInfo_Chain_add(chain, &out);
  if (e == nullptr) e = DocInfo_Chain_add(chain, &back);
  UE2Animation_destroy(out);
  UE2Animation_destroy(back);
  return e;
}

enum { ChainStages = 8 };

struct DocInfo_Chain {
  UE2Application *application;
  UE2Animation *stages[ChainStages];
  int32_t count;
  int32_t current;
  DocInfo_ChainHandler handler;
  void *userData;
};

namespace {

void chainStep(uintptr_t application, uintptr_t animation, uintptr_t event, void *data) {
  DocInfo_Chain *c = (DocInfo_Chain *)data;
  if (c == nullptr || (event != 2 && event != 3)) return;
  if (c->current >= c->count || !UE2Animation_equals(c->stages[c->current], (UE2Animation *)animation)) return;
  if (event == 2 && c->current + 1 < c->count) {
    c->current++;
    UE2Error *e = UE2Animation_start(c->stages[c->current], chainStep, c);
    if (e == nullptr) return;
    DocInfo_drop(e);
  }
  c->current = c->count;
  if (c->handler != nullptr) c->handler(application, (uintptr_t)c, event, c->userData);
}

} // namespace

UE2Error *DocInfo_Chain_create(UE2Application *application, DocInfo_Chain **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr) return DocInfo_error(application, "DocInfo_Chain_create invalid params");
  DocInfo_Chain *c = (DocInfo_Chain *)Pal_Mem_calloc(1, sizeof *c);
  if (c == nullptr) return DocInfo_memoryError(application, "DocInfo_Chain_create calloc failed");
  c->application = application;
  *out = c;
  return nullptr;
}

UE2Error *DocInfo_Chain_add(DocInfo_Chain *c, UE2Animation **stage) {
  if (c == nullptr || stage == nullptr) return DocInfo_error(nullptr, "DocInfo_Chain_add invalid params");
  if (*stage == nullptr) return nullptr;
  if (c->count >= ChainStages) return DocInfo_error(c->application, "DocInfo_Chain_add too many stages");
  c->stages[c->count++] = *stage;
  *stage = nullptr;
  return nullptr;
}

UE2Error *DocInfo_Chain_start(DocInfo_Chain *c, DocInfo_ChainHandler handler, void *userData) {
  if (c == nullptr) return DocInfo_error(nullptr, "DocInfo_Chain_start invalid params");
  c->handler = handler;
  c->userData = userData;
  c->current = 0;
  if (c->count == 0) return DocInfo_error(c->application, "DocInfo_Chain_start nothing to run");
  return UE2Animation_start(c->stages[0], chainStep, c);
}

UE2Animation *DocInfo_Chain_current(DocInfo_Chain *c) {
  return c != nullptr && c->current < c->count ? c->stages[c->current] : nullptr;
}

void DocInfo_Chain_destroy(DocInfo_Chain *c) {
  if (c == nullptr) return;
  c->handler = nullptr;
  for (int32_t i = 0; i < c->count; i++) DocInfo_killAnimation(&c->stages[i]);
  Pal_Mem_free(c);
}

void DocInfo_killChain(DocInfo_Chain **slot) {
  if (slot == nullptr || *slot == nullptr) return;
  DocInfo_Chain *c = *slot;
  *slot = nullptr;
  DocInfo_Chain_destroy(c);
}

void DocInfo_killAnimation(UE2Animation **slot) {
  if (slot == nullptr || *slot == nullptr) return;
  UE2Animation *a = *slot;
  *slot = nullptr;
  DocInfo_drop(UE2Animation_stop(a));
  UE2Animation_destroy(a);
}
