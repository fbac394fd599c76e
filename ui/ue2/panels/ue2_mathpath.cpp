// Math-path handles: display range, depth, animation, base matrices and
// the math path's cache flush.
#include "ui/ue2/panels/ue2_mathpath.h"

#include "libraries/gpu/gpu_maths.h"
#include "ui/interfaces/ctrl_selector.h"
#include "ui/ue2/base/ue2_control_internal.h"

using namespace ue2control;

// Named, so that a unity build keeps these apart from the other handles'.
namespace ue2mathpath {
namespace {

// A valid handle over a math-path object: only those have its slots.
bool path(UE2Control *h) {
  // The casts in pathSlots and cacheOf rest on this test, so it has to pass before either is used.
  return valid(h) && h->controlInterface->interfaceId == IControlMathPathClass_ID &&
         h->controlInterface->methodCount >= IControlMathPath_SlotCount;
}

typedef const IControlMathPath_Methods *M;
typedef IControlObj *O;
M pathSlots(UE2Control *h) { return (M)h->controlInterface->methodTable; }
// The cast to the longer record holds because UE2Panel_beginPropertyCache gives a math-path ID a
// cache of sizeof(UE2MathPathCache).
UE2MathPathCache *cacheOf(UE2Control *h) { return (UE2MathPathCache *)h->propertyCache; }

// A pair the cache holds under one bit: its two fields.
struct Pair {
  // Pointers to members name a field and not a record, so one constant Pair serves the caches of
  // different handles.
  int32_t UE2MathPathCache::*first;
  int32_t UE2MathPathCache::*second;
  uint32_t bit;
};
const Pair RangePair = {&UE2MathPathCache::displayRangeFirst, &UE2MathPathCache::displayRangeLast,
                        UE2MathPathCache_DisplayRange};
const Pair DepthPair = {&UE2MathPathCache::depthScale, &UE2MathPathCache::depthAlpha, UE2MathPathCache_Depth};

// Inside a batch call does not run: setDisplayRange(-1, 1) stores -1 and 1, sets the range bit and
// returns null, and any error the control has for the pair shows at the flush. Without a batch the
// control's error comes back at once.
template <typename Call>
UE2Error *setPair(UE2MathPath *p, const Pair &pair, int32_t a, int32_t b, Call call) {
  UE2Control *h = UE2Control_from(p);
  if (!path(h)) return invalid(h);
  Locked lock(h);
  if (UE2MathPathCache *c = cacheOf(h)) {
    c->*pair.first = a;
    c->*pair.second = b;
    c->container.common.dirtyFlags |= pair.bit;
    return nullptr;
  }
  return wrap(h, call(pathSlots(h), (O)object(h)));
}

// Both failing checks come before anything is stored. With a batch open but the pair's bit clear,
// the control is asked, since the cache fields were not set in this batch.
template <typename Call>
UE2Error *getPair(UE2MathPath *p, const Pair &pair, int32_t *a, int32_t *b, Call call) {
  UE2Control *h = UE2Control_from(p);
  if (!path(h)) return invalid(h);
  if (a == nullptr || b == nullptr) return bad(h);
  Locked lock(h);
  UE2MathPathCache *c = cacheOf(h);
  if (c != nullptr && (c->container.common.dirtyFlags & pair.bit)) {
    *a = c->*pair.first;
    *b = c->*pair.second;
    return nullptr;
  }
  return wrap(h, call(pathSlots(h), (O)object(h)));
}

// For calls with no place in the cache: they reach the control at once, even while a batch is
// open.
template <typename Call>
UE2Error *plain(UE2MathPath *p, Call call) {
  UE2Control *h = UE2Control_from(p);
  if (!path(h)) return invalid(h);
  Locked lock(h);
  return wrap(h, call(pathSlots(h), (O)object(h)));
}

// The identity first, whatever follows.
UE2Error *matrix(UE2MathPath *p, int32_t *out, bool selectedFillView) {
  // Words 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix and get 0x10000, which is 1.0 in
  // 16.16. This comes before the handle check, so even an invalid handle leaves a defined matrix
  // in out.
  if (out != nullptr)
    for (int i = 0; i < 16; i++) out[i] = i % 5 == 0 ? 0x10000 : 0;
  UE2Control *h = UE2Control_from(p);
  // plain tests the handle again; it is tested here as well so that an invalid handle is reported
  // ahead of a null out.
  if (!path(h)) return invalid(h);
  if (out == nullptr) return bad(h);
  // The caller's 16 words are handed over as a Matrix. Should that type change size, the build
  // stops here instead of the control writing past them.
  static_assert(sizeof(Matrix) == 16 * sizeof(int32_t));
  return plain(p, [&](M m, O o) {
    return selectedFillView ? m->get3dBaseMatrixSelectedFillView(o, (Matrix *)out)
                            : m->get3dBaseMatrixNormal(o, (Matrix *)out);
  });
}

UE2Error *end(UE2MathPath *p) {
  UE2Control *h = UE2Control_from(p);
  // valid comes alone first, so a valid handle of another type without a cache still gets null.
  // The type is tested once there is a cache to be read as a math path's.
  if (!valid(h)) return invalid(h);
  if (h->propertyCache == nullptr) return nullptr;
  if (!path(h)) return invalid(h);
  Locked lock(h);
  UE2Error *flushed = UE2Control_endPropertyCacheInternal(h);
  if (flushed != nullptr) return flushed; // the cache stays open
  UE2MathPathCache *c = cacheOf(h);
  UE2PanelCache *k = &c->container;
  UE2PropertyCache *common = &k->common;
  M m = pathSlots(h);
  O o = (O)object(h);
  // Every value by its name: the record's order is not the call's.
  IErrorClass *e = m->updateMathPath(o, common->propertyValues, common->dirtyProperties, common->originX,
                                     common->originY, common->visible, common->enabled, common->data, k->caching,
                                     k->clipping, k->passThroughWindowExtent, k->mode3d, k->zBuffer, k->focusMode,
                                     c->displayRangeFirst, c->displayRangeLast, c->pathType, c->highlight,
                                     c->highlightStyle, c->depthScale, c->depthAlpha, common->dirtyFlags,
                                     c->inputMode, c->inputFactor);
  const IControlInteractive_Methods *i = &m->panel.interactive;
  // updateMathPath has no parameter for these three, so each goes through its own setter if its
  // bit is set. An earlier error skips the setters that follow it.
  if (e == nullptr && (common->dirtyFlags & UE2PropertyCache_AcceleratorKey))
    e = i->common.setAcceleratorKey(o, common->acceleratorKey);
  if (e == nullptr && (common->dirtyFlags & UE2PropertyCache_FocusIndex))
    e = i->common.setFocusIndex(o, common->focusIndex);
  if (e == nullptr && (common->dirtyFlags & UE2PropertyCache_DragSupport))
    e = i->setDragSupport(o, common->dragSupport);
  // common, k and c point into the cache, so the last use of the dirty bits is above this line. An
  // error in e closes the batch as well.
  UE2Control_destroyCache(&h->propertyCache);
  return wrap(h, e);
}

} // namespace
} // namespace ue2mathpath

UE2Error *UE2MathPath_endPropertyCache(UE2MathPath *p) { return ue2mathpath::end(p); }

UE2Error *UE2MathPath_setDisplayRange(UE2MathPath *p, int32_t first, int32_t last) {
  using namespace ue2mathpath;
  // first and last are given twice: setPair stores them while a cache is open, and otherwise the
  // lambda carries them to the control.
  return setPair(p, RangePair, first, last, [&](M m, O o) { return m->setDisplayRange(o, first, last); });
}
UE2Error *UE2MathPath_getDisplayRange(UE2MathPath *p, int32_t *first, int32_t *last) {
  using namespace ue2mathpath;
  return getPair(p, RangePair, first, last, [&](M m, O o) { return m->getDisplayRange(o, first, last); });
}
UE2Error *UE2MathPath_setDepthProperties(UE2MathPath *p, int32_t scale, int32_t alpha) {
  using namespace ue2mathpath;
  return setPair(p, DepthPair, scale, alpha, [&](M m, O o) { return m->setDepthProperties(o, scale, alpha); });
}
UE2Error *UE2MathPath_getDepthProperties(UE2MathPath *p, int32_t *scale, int32_t *alpha) {
  using namespace ue2mathpath;
  return getPair(p, DepthPair, scale, alpha, [&](M m, O o) { return m->getDepthProperties(o, scale, alpha); });
}
UE2Error *UE2MathPath_pauseAnimation(UE2MathPath *p) {
  using namespace ue2mathpath;
  // Takes effect during an open batch too, ahead of values still waiting in the cache.
  return plain(p, [](M m, O o) { return m->pauseAnimation(o); });
}
UE2Error *UE2MathPath_resumeAnimation(UE2MathPath *p) {
  using namespace ue2mathpath;
  return plain(p, [](M m, O o) { return m->resumeAnimation(o); });
}
UE2Error *UE2MathPath_get3dBaseMatrixNormal(UE2MathPath *p, int32_t *out) { return ue2mathpath::matrix(p, out, false); }
UE2Error *UE2MathPath_get3dBaseMatrixSelectedFillView(UE2MathPath *p, int32_t *out) {
  return ue2mathpath::matrix(p, out, true);
}
