// File-viewer handles: the common control calls under the file viewer's
// names. Each behaves as its UE2Control_ twin on the same handle; the
// cached ones use the common part of the file viewer's property cache.
#include "ui/ue2/ue2_control_internal.h"
#include "ui/ue2/ue2_fileviewer.h"

using namespace ue2control;

namespace {
UE2Control *H(UE2FileViewer *f) { return f != nullptr ? &f->control : nullptr; }
} // namespace

#define SAME(name, params, args)                                                                                \
  UE2Error *UE2FileViewer_##name params { return UE2Control_##name args; }

SAME(setPosition, (UE2FileViewer * h, int32_t x, int32_t y), (H(h), x, y))
SAME(getPosition, (UE2FileViewer * h, int32_t *x, int32_t *y), (H(h), x, y))
SAME(setDimensions, (UE2FileViewer * h, int32_t w, int32_t ht), (H(h), w, ht))
SAME(getDimensions, (UE2FileViewer * h, int32_t *w, int32_t *ht), (H(h), w, ht))
SAME(setScale, (UE2FileViewer * h, int32_t x, int32_t y), (H(h), x, y))
SAME(getScale, (UE2FileViewer * h, int32_t *x, int32_t *y), (H(h), x, y))
SAME(setRotation, (UE2FileViewer * h, int32_t r), (H(h), r))
SAME(getRotation, (UE2FileViewer * h, int16_t *r), (H(h), r))
SAME(setAlpha, (UE2FileViewer * h, int32_t a), (H(h), a))
SAME(getAlpha, (UE2FileViewer * h, uint8_t *a), (H(h), a))
SAME(setProperty, (UE2FileViewer * h, uint32_t n, int32_t v), (H(h), n, v))
SAME(getProperty, (UE2FileViewer * h, uint32_t n, int32_t *v), (H(h), n, v))
SAME(setPropertyInternal, (UE2FileViewer * h, uint32_t n, int32_t v), (H(h), n, v))
SAME(getPropertyInternal, (UE2FileViewer * h, uint32_t n, int32_t *v), (H(h), n, v))
SAME(setPropertyMatrix3d, (UE2FileViewer * h, uint32_t n, const int32_t *m), (H(h), n, m))
SAME(getPropertyMatrix3d, (UE2FileViewer * h, uint32_t n, int32_t *m), (H(h), n, m))
SAME(setOrigin, (UE2FileViewer * h, int32_t x, int32_t y), (H(h), x, y))
SAME(getOrigin, (UE2FileViewer * h, int32_t *x, int32_t *y), (H(h), x, y))
SAME(getRenderBounds, (UE2FileViewer * h, int32_t *x, int32_t *y, int32_t *w, int32_t *ht), (H(h), x, y, w, ht))
SAME(setVisible, (UE2FileViewer * h, int32_t v), (H(h), v))
SAME(getVisible, (UE2FileViewer * h, int32_t *v), (H(h), v))
SAME(getDisplayed, (UE2FileViewer * h, int32_t *v), (H(h), v))
SAME(setEnabled, (UE2FileViewer * h, int32_t v), (H(h), v))
SAME(getEnabled, (UE2FileViewer * h, int32_t *v), (H(h), v))
SAME(setFocus, (UE2FileViewer * h), (H(h)))
SAME(getFocus, (UE2FileViewer * h, int32_t *v), (H(h), v))
SAME(setFlag, (UE2FileViewer * h, int32_t i, int32_t on), (H(h), i, on))
SAME(getFlag, (UE2FileViewer * h, int32_t i, int32_t *v), (H(h), i, v))
SAME(setData, (UE2FileViewer * h, intptr_t d), (H(h), d))
SAME(getData, (UE2FileViewer * h, intptr_t *d), (H(h), d))
SAME(setAcceleratorKey, (UE2FileViewer * h, int32_t k), (H(h), k))
SAME(getAcceleratorKey, (UE2FileViewer * h, int32_t *k), (H(h), k))
SAME(setFocusIndex, (UE2FileViewer * h, int32_t i), (H(h), i))
SAME(getFocusIndex, (UE2FileViewer * h, int32_t *i), (H(h), i))
SAME(setStyle, (UE2FileViewer * h, const char *n), (H(h), n))
SAME(applyStyle, (UE2FileViewer * h, const char *n), (H(h), n))
SAME(positionBelow, (UE2FileViewer * h, UE2Control *o), (H(h), o))
SAME(positionAbove, (UE2FileViewer * h, UE2Control *o), (H(h), o))
SAME(addConstraint, (UE2FileViewer * h, int32_t p, int32_t v), (H(h), p, v))
SAME(addPercentageConstraint, (UE2FileViewer * h, int32_t p, int32_t v), (H(h), p, v))
SAME(removeConstraints, (UE2FileViewer * h, int32_t p), (H(h), p))
SAME(setInteractionStyle, (UE2FileViewer * h, int32_t s), (H(h), s))
SAME(getInteractionStyle, (UE2FileViewer * h, int32_t *s), (H(h), s))
SAME(setDragSupport, (UE2FileViewer * h, int32_t s), (H(h), s))
SAME(getDragSupport, (UE2FileViewer * h, int32_t *s), (H(h), s))
SAME(addDragOverCandidate, (UE2FileViewer * h, UE2Control *o), (H(h), o))
SAME(removeDragOverCandidate, (UE2FileViewer * h, UE2Control *o), (H(h), o))
SAME(setBackground, (UE2FileViewer * h, UE2Background *b), (H(h), b))
SAME(getBackground, (UE2FileViewer * h, UE2Background **b), (H(h), b))
SAME(setBorder, (UE2FileViewer * h, UE2Border *b), (H(h), b))
SAME(getBorder, (UE2FileViewer * h, UE2Border **b), (H(h), b))
SAME(setMesh, (UE2FileViewer * h, UE2Mesh *m), (H(h), m))
SAME(getMesh, (UE2FileViewer * h, UE2Mesh **m), (H(h), m))
SAME(applyEffect, (UE2FileViewer * h, void *e), (H(h), e))
SAME(getImageSnapshot, (UE2FileViewer * h, int32_t x, int32_t y, int32_t w, int32_t ht, UE2Bitmap **out),
     (H(h), x, y, w, ht, out))
#undef SAME

UE2Error *UE2FileViewer_setKeyFiltersVarargs(UE2FileViewer *h, va_list list) {
  va_list copy;
  va_copy(copy, list);
  UE2Error *e = UE2Control_setKeyFiltersInternal(H(h), &copy);
  va_end(copy);
  return e;
}

UE2Error *UE2FileViewer_setKeyFilters(UE2FileViewer *h, ...) {
  va_list list;
  va_start(list, h);
  UE2Error *e = UE2Control_setKeyFiltersInternal(H(h), &list);
  va_end(list);
  return e;
}

namespace {
UE2Error *tagged(UE2FileViewer *f, va_list list, UE2Error *(*apply)(UE2Control *, va_list *)) {
  UE2Control *h = H(f);
  if (!valid(h)) return invalid(h);
  va_list copy;
  va_copy(copy, list);
  UE2Error *e;
  {
    Locked lock(h);
    e = apply(h, &copy);
  }
  va_end(copy);
  return e;
}
} // namespace

UE2Error *UE2FileViewer_setBackgroundPropertiesVarargs(UE2FileViewer *h, va_list list) {
  return tagged(h, list, UE2Control_setBackgroundPropertiesInternal);
}
UE2Error *UE2FileViewer_setBorderPropertiesVarargs(UE2FileViewer *h, va_list list) {
  return tagged(h, list, UE2Control_setBorderPropertiesInternal);
}
UE2Error *UE2FileViewer_setBackgroundProperties(UE2FileViewer *h, ...) {
  va_list list;
  va_start(list, h);
  UE2Error *e = UE2FileViewer_setBackgroundPropertiesVarargs(h, list);
  va_end(list);
  return e;
}
UE2Error *UE2FileViewer_setBorderProperties(UE2FileViewer *h, ...) {
  va_list list;
  va_start(list, h);
  UE2Error *e = UE2FileViewer_setBorderPropertiesVarargs(h, list);
  va_end(list);
  return e;
}
