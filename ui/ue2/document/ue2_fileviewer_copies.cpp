// File-viewer handles: the common control calls under the file viewer's
// names. Each behaves as its UE2Control_ twin on the same handle; the
// cached ones use the common part of the file viewer's property cache.
#include "ui/ue2/base/ue2_control_internal.h"
#include "ui/ue2/document/ue2_fileviewer.h"

using namespace ue2control;

namespace {
UE2Control *H(UE2FileViewer *f) { return f != nullptr ? &f->control : nullptr; }
} // namespace

UE2Error *UE2FileViewer_setPosition(UE2FileViewer *h, int32_t x, int32_t y) { return UE2Control_setPosition(H(h), x, y); }
UE2Error *UE2FileViewer_getPosition(UE2FileViewer *h, int32_t *x, int32_t *y) { return UE2Control_getPosition(H(h), x, y); }
UE2Error *UE2FileViewer_setDimensions(UE2FileViewer *h, int32_t w, int32_t ht) { return UE2Control_setDimensions(H(h), w, ht); }
UE2Error *UE2FileViewer_getDimensions(UE2FileViewer *h, int32_t *w, int32_t *ht) { return UE2Control_getDimensions(H(h), w, ht); }
UE2Error *UE2FileViewer_setScale(UE2FileViewer *h, int32_t x, int32_t y) { return UE2Control_setScale(H(h), x, y); }
UE2Error *UE2FileViewer_getScale(UE2FileViewer *h, int32_t *x, int32_t *y) { return UE2Control_getScale(H(h), x, y); }
UE2Error *UE2FileViewer_setRotation(UE2FileViewer *h, int32_t r) { return UE2Control_setRotation(H(h), r); }
UE2Error *UE2FileViewer_getRotation(UE2FileViewer *h, int16_t *r) { return UE2Control_getRotation(H(h), r); }
UE2Error *UE2FileViewer_setAlpha(UE2FileViewer *h, int32_t a) { return UE2Control_setAlpha(H(h), a); }
UE2Error *UE2FileViewer_getAlpha(UE2FileViewer *h, uint8_t *a) { return UE2Control_getAlpha(H(h), a); }
UE2Error *UE2FileViewer_setProperty(UE2FileViewer *h, uint32_t n, int32_t v) { return UE2Control_setProperty(H(h), n, v); }
UE2Error *UE2FileViewer_getProperty(UE2FileViewer *h, uint32_t n, int32_t *v) { return UE2Control_getProperty(H(h), n, v); }
UE2Error *UE2FileViewer_setPropertyInternal(UE2FileViewer *h, uint32_t n, int32_t v) { return UE2Control_setPropertyInternal(H(h), n, v); }
UE2Error *UE2FileViewer_getPropertyInternal(UE2FileViewer *h, uint32_t n, int32_t *v) { return UE2Control_getPropertyInternal(H(h), n, v); }
UE2Error *UE2FileViewer_setPropertyMatrix3d(UE2FileViewer *h, uint32_t n, const int32_t *m) { return UE2Control_setPropertyMatrix3d(H(h), n, m); }
UE2Error *UE2FileViewer_getPropertyMatrix3d(UE2FileViewer *h, uint32_t n, int32_t *m) { return UE2Control_getPropertyMatrix3d(H(h), n, m); }
UE2Error *UE2FileViewer_setOrigin(UE2FileViewer *h, int32_t x, int32_t y) { return UE2Control_setOrigin(H(h), x, y); }
UE2Error *UE2FileViewer_getOrigin(UE2FileViewer *h, int32_t *x, int32_t *y) { return UE2Control_getOrigin(H(h), x, y); }
UE2Error *UE2FileViewer_getRenderBounds(UE2FileViewer *h, int32_t *x, int32_t *y, int32_t *w, int32_t *ht) { return UE2Control_getRenderBounds(H(h), x, y, w, ht); }
UE2Error *UE2FileViewer_setVisible(UE2FileViewer *h, int32_t v) { return UE2Control_setVisible(H(h), v); }
UE2Error *UE2FileViewer_getVisible(UE2FileViewer *h, int32_t *v) { return UE2Control_getVisible(H(h), v); }
UE2Error *UE2FileViewer_getDisplayed(UE2FileViewer *h, int32_t *v) { return UE2Control_getDisplayed(H(h), v); }
UE2Error *UE2FileViewer_setEnabled(UE2FileViewer *h, int32_t v) { return UE2Control_setEnabled(H(h), v); }
UE2Error *UE2FileViewer_getEnabled(UE2FileViewer *h, int32_t *v) { return UE2Control_getEnabled(H(h), v); }
UE2Error *UE2FileViewer_setFocus(UE2FileViewer *h) { return UE2Control_setFocus(H(h)); }
UE2Error *UE2FileViewer_getFocus(UE2FileViewer *h, int32_t *v) { return UE2Control_getFocus(H(h), v); }
UE2Error *UE2FileViewer_setFlag(UE2FileViewer *h, int32_t i, int32_t on) { return UE2Control_setFlag(H(h), i, on); }
UE2Error *UE2FileViewer_getFlag(UE2FileViewer *h, int32_t i, int32_t *v) { return UE2Control_getFlag(H(h), i, v); }
UE2Error *UE2FileViewer_setData(UE2FileViewer *h, intptr_t d) { return UE2Control_setData(H(h), d); }
UE2Error *UE2FileViewer_getData(UE2FileViewer *h, intptr_t *d) { return UE2Control_getData(H(h), d); }
UE2Error *UE2FileViewer_setAcceleratorKey(UE2FileViewer *h, int32_t k) { return UE2Control_setAcceleratorKey(H(h), k); }
UE2Error *UE2FileViewer_getAcceleratorKey(UE2FileViewer *h, int32_t *k) { return UE2Control_getAcceleratorKey(H(h), k); }
UE2Error *UE2FileViewer_setFocusIndex(UE2FileViewer *h, int32_t i) { return UE2Control_setFocusIndex(H(h), i); }
UE2Error *UE2FileViewer_getFocusIndex(UE2FileViewer *h, int32_t *i) { return UE2Control_getFocusIndex(H(h), i); }
UE2Error *UE2FileViewer_setStyle(UE2FileViewer *h, const char *n) { return UE2Control_setStyle(H(h), n); }
UE2Error *UE2FileViewer_applyStyle(UE2FileViewer *h, const char *n) { return UE2Control_applyStyle(H(h), n); }
UE2Error *UE2FileViewer_positionBelow(UE2FileViewer *h, UE2Control *o) { return UE2Control_positionBelow(H(h), o); }
UE2Error *UE2FileViewer_positionAbove(UE2FileViewer *h, UE2Control *o) { return UE2Control_positionAbove(H(h), o); }
UE2Error *UE2FileViewer_addConstraint(UE2FileViewer *h, int32_t p, int32_t v) { return UE2Control_addConstraint(H(h), p, v); }
UE2Error *UE2FileViewer_addPercentageConstraint(UE2FileViewer *h, int32_t p, int32_t v) { return UE2Control_addPercentageConstraint(H(h), p, v); }
UE2Error *UE2FileViewer_removeConstraints(UE2FileViewer *h, int32_t p) { return UE2Control_removeConstraints(H(h), p); }
UE2Error *UE2FileViewer_setInteractionStyle(UE2FileViewer *h, int32_t s) { return UE2Control_setInteractionStyle(H(h), s); }
UE2Error *UE2FileViewer_getInteractionStyle(UE2FileViewer *h, int32_t *s) { return UE2Control_getInteractionStyle(H(h), s); }
UE2Error *UE2FileViewer_setDragSupport(UE2FileViewer *h, int32_t s) { return UE2Control_setDragSupport(H(h), s); }
UE2Error *UE2FileViewer_getDragSupport(UE2FileViewer *h, int32_t *s) { return UE2Control_getDragSupport(H(h), s); }
UE2Error *UE2FileViewer_addDragOverCandidate(UE2FileViewer *h, UE2Control *o) { return UE2Control_addDragOverCandidate(H(h), o); }
UE2Error *UE2FileViewer_removeDragOverCandidate(UE2FileViewer *h, UE2Control *o) { return UE2Control_removeDragOverCandidate(H(h), o); }
UE2Error *UE2FileViewer_setBackground(UE2FileViewer *h, UE2Background *b) { return UE2Control_setBackground(H(h), b); }
UE2Error *UE2FileViewer_getBackground(UE2FileViewer *h, UE2Background **b) { return UE2Control_getBackground(H(h), b); }
UE2Error *UE2FileViewer_setBorder(UE2FileViewer *h, UE2Border *b) { return UE2Control_setBorder(H(h), b); }
UE2Error *UE2FileViewer_getBorder(UE2FileViewer *h, UE2Border **b) { return UE2Control_getBorder(H(h), b); }
UE2Error *UE2FileViewer_setMesh(UE2FileViewer *h, UE2Mesh *m) { return UE2Control_setMesh(H(h), m); }
UE2Error *UE2FileViewer_getMesh(UE2FileViewer *h, UE2Mesh **m) { return UE2Control_getMesh(H(h), m); }
UE2Error *UE2FileViewer_applyEffect(UE2FileViewer *h, void *e) { return UE2Control_applyEffect(H(h), e); }
UE2Error *UE2FileViewer_getImageSnapshot(UE2FileViewer *h, int32_t x, int32_t y, int32_t w, int32_t ht, UE2Bitmap **out) { return UE2Control_getImageSnapshot(H(h), x, y, w, ht, out); }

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
