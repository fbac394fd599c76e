// UE2 images (see ue2_image.h).
#include "ui/ue2/graphics/ue2_image.h"

#include "ui/component/event_classes.h"
#include "ui/interfaces/ctrl_image.h"
#include "ui/ue2/base/ue2_control_internal.h"
#include "ui/ue2/base/ue2_typed.h"

using namespace ue2control;

namespace {

void destroyFn(UE2Control *h) { UE2Image_destroy((UE2Image *)h); }
IUnknownBaseClass *getInterfaceFn(UE2Control *h) { return UE2Image_getInterface((UE2Image *)h); }

const IControlImage_Methods *imageSlots(UE2Control *h) {
  return h->controlInterface->methodCount >= IControlImage_SlotCount
             ? (const IControlImage_Methods *)h->controlInterface->methodTable
             : nullptr;
}
UE2ImagePropertyCache *cacheOf(UE2Control *h) { return (UE2ImagePropertyCache *)h->propertyCache; }

// One own slot under the lock after the handle check; call(slots, object)
// gives the slot's error. An object without the image's slots answers the
// interface's bad argument.
template <typename Call> UE2Error *onImage(UE2Control *h, Call call) {
  if (!valid(h)) return invalid(h);
  Locked lock(h);
  const IControlImage_Methods *m = imageSlots(h);
  return wrap(h, m != nullptr ? call(m, object(h)) : noSlot(h));
}

// The image's class update at the end of its cache.
IErrorClass *update(UE2Control *h, UE2PropertyCache *cache) {
  UE2ImagePropertyCache *c = (UE2ImagePropertyCache *)cache;
  const IControlImage_Methods *m = imageSlots(h);
  if (m == nullptr) return UE2Control_updateCommon(h, cache);
  return m->update(object(h), c->common.propertyValues, c->common.dirtyProperties, c->common.originX,
                   c->common.originY, c->common.visible, c->common.enabled, c->common.data, c->decodeMode,
                   c->thumbnailPolicy, c->subsampleMode, c->subsampleFirst, c->subsampleSecond,
                   c->common.dirtyFlags & (0xF | UE2Image_CacheDecodeMode | UE2Image_CacheThumbnail |
                                           UE2Image_CacheSubsample));
}

} // namespace

/* ---- creation and identity ---------------------------------------------------------------- */

UE2Error *UE2Image_create(UE2Application *application, const char *resourceName, int32_t controlId, int32_t x,
                          int32_t y, UE2Image **out) {
  if (out != nullptr) *out = nullptr;
  return UE2Control_createInternal(application, resourceName, controlId, x, y, UE2Control_ImageID, sizeof(UE2Image),
                                   getInterfaceFn, destroyFn, IControlImageEventClass_new, (UE2Control **)out);
}

void UE2Image_destroy(UE2Image *handle) { UE2Control_destroyGeneric(UE2Control_from(handle)); }

UE2Image *UE2Image_fromInterface(UE2Application *application, IUnknownBaseClass *object) {
  return (UE2Image *)UE2Control_wrapInterface(application, object, sizeof(UE2Image), getInterfaceFn, destroyFn,
                                              IControlImageEventClass_new);
}

UE2Image *UE2Image_fromControl(UE2Control *handle, int addReference) {
  return (UE2Image *)UE2Control_fromControlOfType(handle, UE2Control_ImageID, addReference);
}

IUnknownBaseClass *UE2Image_getInterface(UE2Image *handle) { return UE2Control_getInterfaceLocked(UE2Control_from(handle)); }

/* ---- property cache ----------------------------------------------------------------------- */

UE2Error *UE2Image_beginPropertyCache(UE2Image *handle) {
  return UE2Control_beginPropertyCacheSized(UE2Control_from(handle), sizeof(UE2ImagePropertyCache));
}

UE2Error *UE2Image_endPropertyCache(UE2Image *handle) {
  return UE2Control_endPropertyCacheWith(UE2Control_from(handle), update, nullptr);
}

/* ---- image settings ----------------------------------------------------------------------- */

UE2Error *UE2Image_setDecodeMode(UE2Image *handle, int32_t mode) {
  UE2Control *h = UE2Control_from(handle);
  if (!valid(h)) return invalid(h);
  {
    Locked lock(h);
    if (UE2ImagePropertyCache *c = cacheOf(h)) {
      c->decodeMode = mode;
      c->common.dirtyFlags |= UE2Image_CacheDecodeMode;
      return nullptr;
    }
  }
  return onImage(h, [=](const IControlImage_Methods *m, IControlObj *o) { return m->setDecodeMode(o, mode); });
}

UE2Error *UE2Image_getDecodeMode(UE2Image *handle, int32_t *out) {
  if (out != nullptr) *out = 0;
  UE2Control *h = UE2Control_from(handle);
  if (!valid(h)) return invalid(h);
  if (out == nullptr) return bad(h);
  return onImage(h, [=](const IControlImage_Methods *m, IControlObj *o) {
    UE2ImagePropertyCache *c = cacheOf(h);
    *out = c != nullptr && (c->common.dirtyFlags & UE2Image_CacheDecodeMode) ? c->decodeMode : m->getDecodeMode(o);
    return (IErrorClass *)nullptr;
  });
}

UE2Error *UE2Image_setThumbnailDisplay(UE2Image *handle, int32_t policy) {
  UE2Control *h = UE2Control_from(handle);
  if (!valid(h)) return invalid(h);
  {
    Locked lock(h);
    if (UE2ImagePropertyCache *c = cacheOf(h)) {
      c->thumbnailPolicy = policy;
      c->common.dirtyFlags |= UE2Image_CacheThumbnail;
      return nullptr;
    }
  }
  UE2Error_destroy(onImage(
      h, [=](const IControlImage_Methods *m, IControlObj *o) { return m->setThumbnailDisplay(o, policy); }));
  return nullptr;
}

UE2Error *UE2Image_getThumbnailDisplay(UE2Image *handle, int32_t *out) {
  if (out != nullptr) *out = 0;
  UE2Control *h = UE2Control_from(handle);
  if (!valid(h)) return invalid(h);
  if (out == nullptr) return bad(h);
  return onImage(h, [=](const IControlImage_Methods *m, IControlObj *o) {
    UE2ImagePropertyCache *c = cacheOf(h);
    *out = c != nullptr && (c->common.dirtyFlags & UE2Image_CacheThumbnail) ? c->thumbnailPolicy
                                                                            : m->getThumbnailDisplay(o);
    return (IErrorClass *)nullptr;
  });
}

UE2Error *UE2Image_setSubsampleMode(UE2Image *handle, int32_t mode, int32_t first, int32_t second) {
  UE2Control *h = UE2Control_from(handle);
  if (!valid(h)) return invalid(h);
  {
    Locked lock(h);
    if (UE2ImagePropertyCache *c = cacheOf(h)) {
      c->subsampleMode = mode;
      c->subsampleFirst = first;
      c->subsampleSecond = second;
      c->common.dirtyFlags |= UE2Image_CacheSubsample;
      return nullptr;
    }
  }
  return onImage(h, [=](const IControlImage_Methods *m, IControlObj *o) {
    return m->setSubsampleMode(o, mode, first, second);
  });
}

UE2Error *UE2Image_getSubsampleMode(UE2Image *handle, int32_t *mode, int32_t *first, int32_t *second) {
  UE2Control *h = UE2Control_from(handle);
  if (!valid(h)) return invalid(h);
  if (mode == nullptr || first == nullptr || second == nullptr) return bad(h);
  return onImage(h, [=](const IControlImage_Methods *m, IControlObj *o) {
    UE2ImagePropertyCache *c = cacheOf(h);
    if (c != nullptr && (c->common.dirtyFlags & UE2Image_CacheSubsample)) {
      *mode = c->subsampleMode;
      *first = c->subsampleFirst;
      *second = c->subsampleSecond;
      return (IErrorClass *)nullptr;
    }
    return m->getSubsampleMode(o, mode, first, second);
  });
}

UE2Error *UE2Image_setAsyncRequest(UE2Image *handle, uint32_t bits) {
  return onImage(UE2Control_from(handle), [=](const IControlImage_Methods *m, IControlObj *o) { return m->setAsyncRequest(o, bits); });
}

UE2Error *UE2Image_getAsyncRequest(UE2Image *handle, uint32_t *out) {
  UE2Control *h = UE2Control_from(handle);
  if (!valid(h)) return invalid(h);
  if (out == nullptr) return bad(h);
  return onImage(h, [=](const IControlImage_Methods *m, IControlObj *o) {
    *out = m->getAsyncRequest(o);
    return (IErrorClass *)nullptr;
  });
}

UE2Error *UE2Image_setPlaceholder(UE2Image *handle, uint32_t index, const char *url) {
  UE2Control *h = UE2Control_from(handle);
  if (!valid(h)) return invalid(h);
  if (index > 3) return bad(h); // unsigned: a negative index is refused too
  return onImage(h, [=](const IControlImage_Methods *m, IControlObj *o) { return m->setPlaceholder(o, index, url); });
}

UE2Error *UE2Image_setOnDecodeHandler(UE2Image *handle, UE2Image_DecodeHandler handler, void *userData,
                                      uint32_t mask) {
  static const InterfaceID classes[] = {IControlImageEventClass_ID};
  return UE2Control_setTypedHandler(UE2Control_from(handle), ControlEvent_Own1, (UE2Event_Fn)handler, userData, 0,
                                    mask & IControlImage_DecodeCodes, classes, 1);
}

/* ---- the common operations ---------------------------------------------------------------- */

UE2Error *UE2Image_getID(UE2Image *handle, int32_t *out) {
  return UE2Control_getID(UE2Control_from(handle), out);
}
UE2Error *UE2Image_getName(UE2Image *handle, char **out) {
  return UE2Control_getName(UE2Control_from(handle), out);
}
UE2Error *UE2Image_setName(UE2Image *handle, const char *name) {
  return UE2Control_setName(UE2Control_from(handle), name);
}
UE2Error *UE2Image_setProperty(UE2Image *handle, uint32_t number, int32_t value) {
  return UE2Control_setProperty(UE2Control_from(handle), number, value);
}
UE2Error *UE2Image_getProperty(UE2Image *handle, uint32_t number, int32_t *out) {
  return UE2Control_getProperty(UE2Control_from(handle), number, out);
}
UE2Error *UE2Image_setPosition(UE2Image *handle, int32_t x, int32_t y) {
  return UE2Control_setPosition(UE2Control_from(handle), x, y);
}
UE2Error *UE2Image_getPosition(UE2Image *handle, int32_t *x, int32_t *y) {
  return UE2Control_getPosition(UE2Control_from(handle), x, y);
}
UE2Error *UE2Image_setDimensions(UE2Image *handle, int32_t width, int32_t height) {
  return UE2Control_setDimensions(UE2Control_from(handle), width, height);
}
UE2Error *UE2Image_getDimensions(UE2Image *handle, int32_t *width, int32_t *height) {
  return UE2Control_getDimensions(UE2Control_from(handle), width, height);
}
UE2Error *UE2Image_setScale(UE2Image *handle, int32_t xPercent, int32_t yPercent) {
  return UE2Control_setScale(UE2Control_from(handle), xPercent, yPercent);
}
UE2Error *UE2Image_getScale(UE2Image *handle, int32_t *xPercent, int32_t *yPercent) {
  return UE2Control_getScale(UE2Control_from(handle), xPercent, yPercent);
}
UE2Error *UE2Image_setRotation(UE2Image *handle, int32_t rotation) {
  return UE2Control_setRotation(UE2Control_from(handle), rotation);
}
UE2Error *UE2Image_getRotation(UE2Image *handle, uint16_t *out) {
  int16_t v = 0;
  if (out != nullptr) *out = 0;
  UE2Error *e = UE2Control_getRotation(UE2Control_from(handle), out != nullptr ? &v : nullptr);
  if (e == nullptr && out != nullptr) *out = (uint16_t)v;
  return e;
}
UE2Error *UE2Image_setAlpha(UE2Image *handle, int32_t alpha) {
  return UE2Control_setAlpha(UE2Control_from(handle), alpha);
}
UE2Error *UE2Image_getAlpha(UE2Image *handle, uint8_t *out) {
  return UE2Control_getAlpha(UE2Control_from(handle), out);
}
UE2Error *UE2Image_setPropertyMatrix3d(UE2Image *handle, uint32_t number, const int32_t *matrix) {
  return UE2Control_setPropertyMatrix3d(UE2Control_from(handle), number, matrix);
}
UE2Error *UE2Image_getPropertyMatrix3d(UE2Image *handle, uint32_t number, int32_t *matrix) {
  return UE2Control_getPropertyMatrix3d(UE2Control_from(handle), number, matrix);
}
UE2Error *UE2Image_setOrigin(UE2Image *handle, int32_t x, int32_t y) {
  return UE2Control_setOrigin(UE2Control_from(handle), x, y);
}
UE2Error *UE2Image_getOrigin(UE2Image *handle, int32_t *x, int32_t *y) {
  return UE2Control_getOrigin(UE2Control_from(handle), x, y);
}
UE2Error *UE2Image_setVisible(UE2Image *handle, int32_t visible) {
  return UE2Control_setVisible(UE2Control_from(handle), visible);
}
UE2Error *UE2Image_getVisible(UE2Image *handle, int32_t *out) {
  return UE2Control_getVisible(UE2Control_from(handle), out);
}
UE2Error *UE2Image_setEnabled(UE2Image *handle, int32_t enabled) {
  return UE2Control_setEnabled(UE2Control_from(handle), enabled);
}
UE2Error *UE2Image_getEnabled(UE2Image *handle, int32_t *out) {
  return UE2Control_getEnabled(UE2Control_from(handle), out);
}
UE2Error *UE2Image_setData(UE2Image *handle, intptr_t data) {
  return UE2Control_setData(UE2Control_from(handle), data);
}
UE2Error *UE2Image_getData(UE2Image *handle, intptr_t *out) {
  return UE2Control_getData(UE2Control_from(handle), out);
}
UE2Error *UE2Image_setAcceleratorKey(UE2Image *handle, int32_t key) {
  return UE2Control_setAcceleratorKey(UE2Control_from(handle), key);
}
UE2Error *UE2Image_getAcceleratorKey(UE2Image *handle, int32_t *out) {
  return UE2Control_getAcceleratorKey(UE2Control_from(handle), out);
}
UE2Error *UE2Image_setFocusIndex(UE2Image *handle, int32_t index) {
  return UE2Control_setFocusIndex(UE2Control_from(handle), index);
}
UE2Error *UE2Image_getFocusIndex(UE2Image *handle, int32_t *out) {
  return UE2Control_getFocusIndex(UE2Control_from(handle), out);
}
UE2Error *UE2Image_setDragSupport(UE2Image *handle, int32_t support) {
  return UE2Control_setDragSupport(UE2Control_from(handle), support);
}
UE2Error *UE2Image_getDragSupport(UE2Image *handle, int32_t *out) {
  return UE2Control_getDragSupport(UE2Control_from(handle), out);
}
UE2Error *UE2Image_getDisplayed(UE2Image *handle, int32_t *out) {
  return UE2Control_getDisplayed(UE2Control_from(handle), out);
}
UE2Error *UE2Image_setFocus(UE2Image *handle) {
  return UE2Control_setFocus(UE2Control_from(handle));
}
UE2Error *UE2Image_getFocus(UE2Image *handle, int32_t *out) {
  return UE2Control_getFocus(UE2Control_from(handle), out);
}
UE2Error *UE2Image_setInteractionStyle(UE2Image *handle, int32_t style) {
  return UE2Control_setInteractionStyle(UE2Control_from(handle), style);
}
UE2Error *UE2Image_getInteractionStyle(UE2Image *handle, int32_t *out) {
  return UE2Control_getInteractionStyle(UE2Control_from(handle), out);
}
UE2Error *UE2Image_setStyle(UE2Image *handle, const char *name) {
  return UE2Control_setStyle(UE2Control_from(handle), name);
}
UE2Error *UE2Image_applyStyle(UE2Image *handle, const char *name) {
  return UE2Control_applyStyle(UE2Control_from(handle), name);
}
UE2Error *UE2Image_addConstraint(UE2Image *handle, int32_t constraint, int32_t value) {
  return UE2Control_addConstraint(UE2Control_from(handle), constraint, value);
}
UE2Error *UE2Image_addPercentageConstraint(UE2Image *handle, int32_t constraint, int32_t percent) {
  return UE2Control_addPercentageConstraint(UE2Control_from(handle), constraint, percent);
}
UE2Error *UE2Image_removeConstraints(UE2Image *handle, int32_t constraint) {
  return UE2Control_removeConstraints(UE2Control_from(handle), constraint);
}
UE2Error *UE2Image_applyEffect(UE2Image *handle, void *effect) {
  return UE2Control_applyEffect(UE2Control_from(handle), effect);
}
UE2Error *UE2Image_positionBelow(UE2Image *handle, UE2Control *other) {
  return UE2Control_positionBelow(UE2Control_from(handle), other);
}
UE2Error *UE2Image_positionAbove(UE2Image *handle, UE2Control *other) {
  return UE2Control_positionAbove(UE2Control_from(handle), other);
}
UE2Error *UE2Image_getRenderBounds(UE2Image *handle, int32_t *x, int32_t *y, int32_t *width, int32_t *height) {
  return UE2Control_getRenderBounds(UE2Control_from(handle), x, y, width, height);
}
UE2Error *UE2Image_getImageSnapshot(UE2Image *handle, int32_t x, int32_t y, int32_t width, int32_t height, UE2Bitmap **out) {
  return UE2Control_getImageSnapshot(UE2Control_from(handle), x, y, width, height, out);
}
UE2Error *UE2Image_setFlag(UE2Image *handle, int32_t index, int32_t on) {
  return UE2Control_setFlag(UE2Control_from(handle), index, on);
}
UE2Error *UE2Image_getFlag(UE2Image *handle, int32_t index, int32_t *out) {
  return UE2Control_getFlag(UE2Control_from(handle), index, out);
}
UE2Error *UE2Image_addDragOverCandidate(UE2Image *handle, UE2Control *candidate) {
  return UE2Control_addDragOverCandidate(UE2Control_from(handle), candidate);
}
UE2Error *UE2Image_removeDragOverCandidate(UE2Image *handle, UE2Control *candidate) {
  return UE2Control_removeDragOverCandidate(UE2Control_from(handle), candidate);
}
UE2Error *UE2Image_setBackground(UE2Image *handle, UE2Background *background) {
  return UE2Control_setBackground(UE2Control_from(handle), background);
}
UE2Error *UE2Image_getBackground(UE2Image *handle, UE2Background **out) {
  return UE2Control_getBackground(UE2Control_from(handle), out);
}
UE2Error *UE2Image_setBorder(UE2Image *handle, UE2Border *border) {
  return UE2Control_setBorder(UE2Control_from(handle), border);
}
UE2Error *UE2Image_getBorder(UE2Image *handle, UE2Border **out) {
  return UE2Control_getBorder(UE2Control_from(handle), out);
}
UE2Error *UE2Image_setMesh(UE2Image *handle, UE2Mesh *mesh) {
  return UE2Control_setMesh(UE2Control_from(handle), mesh);
}
UE2Error *UE2Image_getMesh(UE2Image *handle, UE2Mesh **out) {
  return UE2Control_getMesh(UE2Control_from(handle), out);
}
UE2Error *UE2Image_setBackgroundProperties(UE2Image *handle, ...) {
  va_list tags;
  va_start(tags, handle);
  UE2Error *e = UE2Control_setBackgroundPropertiesList(UE2Control_from(handle), &tags);
  va_end(tags);
  return e;
}
UE2Error *UE2Image_setBorderProperties(UE2Image *handle, ...) {
  va_list tags;
  va_start(tags, handle);
  UE2Error *e = UE2Control_setBorderPropertiesList(UE2Control_from(handle), &tags);
  va_end(tags);
  return e;
}
UE2Error *UE2Image_setOnFocusHandler(UE2Image *handle, UE2Control_FocusHandler handler, void *userData) {
  return UE2Control_setHandler(UE2Control_from(handle), ControlEvent_Focus, (UE2Event_Fn)handler, userData, 0x1800, 0);
}
UE2Error *UE2Image_setOnMouseHandler(UE2Image *handle, UE2Control_MouseHandler handler, void *userData, uint32_t kinds) {
  return UE2Control_setHandler(UE2Control_from(handle), ControlEvent_Mouse, (UE2Event_Fn)handler, userData, UE2Control_mouseMask(kinds), 0);
}
UE2Error *UE2Image_setOnGestureHandler(UE2Image *handle, UE2Control_GestureHandler handler, void *userData) {
  return UE2Control_setHandler(UE2Control_from(handle), ControlEvent_Gesture, (UE2Event_Fn)handler, userData, 0x2000, 0);
}
UE2Error *UE2Image_setOnKeyHandler(UE2Image *handle, UE2Control_KeyHandler handler, void *userData) {
  return UE2Control_setHandler(UE2Control_from(handle), ControlEvent_Key, (UE2Event_Fn)handler, userData, 0x3, 0);
}
UE2Error *UE2Image_setOnRolloverHandler(UE2Image *handle, UE2Control_RolloverHandler handler, void *userData) {
  return UE2Control_setHandler(UE2Control_from(handle), ControlEvent_Rollover, (UE2Event_Fn)handler, userData, 0x4000, 0);
}
UE2Error *UE2Image_setOnRolloutHandler(UE2Image *handle, UE2Control_RolloutHandler handler, void *userData) {
  return UE2Control_setHandler(UE2Control_from(handle), ControlEvent_Rollout, (UE2Event_Fn)handler, userData, 0x8000, 0);
}
UE2Error *UE2Image_setOnDragHandler(UE2Image *handle, UE2Control_DragHandler handler, void *userData, uint32_t kinds) {
  return UE2Control_setHandler(UE2Control_from(handle), ControlEvent_Drag, (UE2Event_Fn)handler, userData, UE2Control_dragMask(kinds), 0);
}
UE2Error *UE2Image_setOnDragOverHandler(UE2Image *handle, UE2Control_DragOverHandler handler, void *userData, uint32_t kinds) {
  return UE2Control_setHandler(UE2Control_from(handle), ControlEvent_DragOver, (UE2Event_Fn)handler, userData, UE2Control_dragOverMask(kinds), 0);
}
UE2Error *UE2Image_setKeyFilters(UE2Image *handle, ...) {
  va_list list;
  va_start(list, handle);
  UE2Error *e = UE2Control_setKeyFiltersInternal(UE2Control_from(handle), &list);
  va_end(list);
  return e;
}
UE2Error *UE2Image_setPropertyInternal(UE2Image *handle, uint32_t number, int32_t value) {
  return UE2Control_setPropertyInternal(UE2Control_from(handle), number, value);
}
UE2Error *UE2Image_getPropertyInternal(UE2Image *handle, uint32_t number, int32_t *out) {
  return UE2Control_getPropertyInternal(UE2Control_from(handle), number, out);
}
