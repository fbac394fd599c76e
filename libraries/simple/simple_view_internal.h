// Small helpers the view's modules share: the tuning record brought up to
// date, the optional features of a handle, properties and information
// events.
#pragma once

#include <stdint.h>

#include "libraries/simple/simple_internal.h"
#include "libraries/core/os_hooks.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/runtime/pal_maths.h"

namespace simple_view {

// The handle's tuning record after its one-time update (null without).
inline SimpleApp_FeatureTuning *viewTuning(SimpleLib *lib) {
  if (lib == nullptr || lib->config.featureTuning == nullptr) return nullptr;
  AppSimple_FeatureTuning_update(lib, lib->config.featureTuning);
  return lib->config.featureTuning;
}

inline uint32_t viewProp(SimpleLib *lib, const char *key, uint32_t fallback) {
  if (lib == nullptr || lib->ctx == nullptr || lib->ctx->properties == nullptr) return fallback;
  return Pal_Properties_getInt(lib->ctx, lib->ctx->properties, key, fallback);
}

inline FlowMode_Feature *flowFeature(SimpleLib *lib) {
  return (FlowMode_Feature *)FeatureAccess_get(lib, FeatureAccess_FlowMode);
}
inline Simple_InertialOps *inertial(SimpleLib *lib) {
  auto *ops = (Simple_InertialOps *)FeatureAccess_get(lib, FeatureAccess_Inertial);
  return ops != nullptr && ops->state != nullptr ? ops : nullptr;
}
inline ViewState_Feature *viewStateFeature(SimpleLib *lib) {
  return (ViewState_Feature *)FeatureAccess_get(lib, FeatureAccess_ViewState);
}

inline void viewSendInfo(SimpleLib *lib, int code, const intptr_t *data) {
  if (lib != nullptr) OsHooks_sendInfoEvent(lib->core, code, (void *)data);
}

inline void viewIgnoreOom(int err) {
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
}

inline SimpleLib *libOf(SimpleDocument *doc) { return doc != nullptr ? doc->owner : nullptr; }
inline UnidispDocView *viewOf(SimpleDocument *doc) { return doc != nullptr ? SimpleDocument_getDocView(doc) : nullptr; }

inline bool emptyBox(const BoundingBox &b) { return b.x1 <= b.x0 || b.y1 <= b.y0; }

// The display side (the facade and its document views) keeps y down in
// the screen's current rotation; the framework's view frame keeps y up
// from the bottom edge. These are the one boundary between the two: boxes
// are flipped about the screen height, vertical moves negated.
inline BoundingBox flipBox(SimpleLib *lib, const BoundingBox &b) {
  int H = lib != nullptr ? SimpleScreen_height(lib->screen) : 0;
  return {b.x0, H - b.y1, b.x1, H - b.y0};
}
inline int flipY(SimpleLib *lib, int y) { return (lib != nullptr ? SimpleScreen_height(lib->screen) : 0) - y; }
inline void pageBox(SimpleLib *lib, UnidispDocView *view, BoundingBox *box) {
  BoundingBox b = {0, 0, 0, 0};
  CommonDocView_getPageBoundingBox(view, &b);
  *box = emptyBox(b) ? BoundingBox{0, 0, 0, 0} : flipBox(lib, b);
}
inline void panLimits(SimpleLib *lib, UnidispDocView *view, BoundingBox *box) {
  BoundingBox b = {0, 0, 0, 0};
  CommonDocView_getPanLimits(view, &b);
  *box = flipBox(lib, b);
}
inline void pagePanLimits(SimpleLib *lib, UnidispDocView *view, BoundingBox *box) {
  BoundingBox b = {0, 0, 0, 0};
  CommonDocView_getPagePanLimits(view, &b);
  *box = flipBox(lib, b);
}
inline void setPanLimits(SimpleLib *lib, UnidispDocView *view, const BoundingBox *box) {
  if (box == nullptr) {
    CommonDocView_setPanLimits(view, nullptr);
    return;
  }
  BoundingBox b = flipBox(lib, *box);
  CommonDocView_setPanLimits(view, &b);
}
// The focus rectangle in the view frame (the whole screen without a facade
// slot). The facade keeps it as the library was given it, already counted
// upward from the bottom edge: it is not flipped.
inline BoundingBox focusRect(SimpleLib *lib) {
  BoundingBox f = {0, 0, SimpleScreen_width(lib->screen), SimpleScreen_height(lib->screen)};
  if (lib->dispman != nullptr && lib->dispman->ops.getFocusRectangle != nullptr)
    CommonDispman_getFocusRectangle(lib->dispman, &f);
  return f;
}
inline void clipContentBox(SimpleLib *lib, BoundingBox *box) {
  BoundingBox b = {0, 0, 0, 0};
  CommonDispman_getClipContentBox(lib->dispman, &b);
  *box = emptyBox(b) ? BoundingBox{0, 0, 0, 0} : flipBox(lib, b);
}
inline void viewPan(UnidispDocView *view, int dx, int dy, intptr_t value, int type, int extentOnly) {
  CommonDocView_pan(view, dx, -dy, value, type, extentOnly);
}
inline void viewPanWithHq(UnidispDocView *view, int dx, int dy) { CommonDocView_panWithHqOnLimit(view, dx, -dy); }
inline void cachePanAll(SimpleLib *lib, int dx, int dy) { CommonDispman_opaqueCachePanAll(lib->dispman, dx, -dy); }

} // namespace simple_view
