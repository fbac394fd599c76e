// Slider handles: the value members, profile points and the slider cache.
#include "ui/ue2/panels/ue2_slider.h"

#include <stddef.h>

#include "ui/interfaces/ctrl_selector.h"
#include "ui/ue2/base/ue2_control_internal.h"

using namespace ue2control;

// Named, so that a unity build keeps these apart from the other handles'.
namespace ue2slider {
namespace {

// A valid handle over a slider object: only those have the slider slots.
bool slider(UE2Control *h) {
  // valid must run first, since the count is read through controlInterface. The count is tested so
  // that the table is long enough for the slider's slots.
  if (!valid(h) || h->controlInterface->methodCount < IControlSlider_SlotCount) return false;
  // Other types may have as many slots, so the object is also asked for its id.
  return slots(h)->getInterfaceID(object(h)) == IControlSliderClass_ID;
}

// Only for a handle that has passed slider, as the cast itself checks nothing.
const IControlSlider_Methods *sliderSlots(UE2Control *h) {
  return (const IControlSlider_Methods *)h->controlInterface->methodTable;
}

// Null stays null, which callers take as "no cache open". Otherwise the record must be the
// slider's, as opened by begin below.
UE2SliderPropertyCache *cacheOf(UE2Control *h) { return (UE2SliderPropertyCache *)h->propertyCache; }

using M = const IControlSlider_Methods *;
using O = IControlObj *;
// Plain function pointers. Lambdas without captures convert to them, so a Value can be a constant
// that needs no state.
typedef IErrorClass *(*SetFn)(M, O, int32_t);
typedef IErrorClass *(*GetFn)(M, O, int32_t *);

// One value of the slider: its cache field, dirty bit, default and slots.
struct Value {
  size_t field;
  uint32_t bit;
  // Stored by getValue before its checks, so it is also what a failed call leaves behind.
  int32_t preset;
  SetFn set;
  GetFn get;
};

// The offset must be that of an int32_t member, as the macro below takes it with offsetof.
int32_t &fieldOf(UE2SliderPropertyCache *c, size_t offset) { return *(int32_t *)((char *)c + offset); }

UE2Error *setValue(UE2Slider *s, const Value &v, int32_t value) {
  UE2Control *h = UE2Control_from(s);
  if (!slider(h)) return invalid(h);
  Locked lock(h);
  // An open cache takes the value without a range check or a call to the slider. setMax with 50
  // stores 50 in sliderMax, sets UE2SliderCache_Max and returns null; the slider gets it from end.
  if (UE2SliderPropertyCache *c = cacheOf(h)) {
    fieldOf(c, v.field) = value;
    c->container.common.dirtyFlags |= v.bit;
    return nullptr;
  }
  return wrap(h, v.set(sliderSlots(h), object(h), value));
}

UE2Error *getValue(UE2Slider *s, const Value &v, int32_t *out) {
  UE2Control *h = UE2Control_from(s);
  if (out != nullptr) *out = v.preset;
  if (!slider(h)) return invalid(h);
  if (out == nullptr) return bad(h);
  Locked lock(h);
  UE2SliderPropertyCache *c = cacheOf(h);
  // A field that was not set in this cache is read from the slider, even while the cache is open.
  if (c != nullptr && (c->container.common.dirtyFlags & v.bit)) {
    *out = fieldOf(c, v.field);
    return nullptr;
  }
  // The slot writes out itself, and its error is passed on.
  return wrap(h, v.get(sliderSlots(h), object(h), out));
}

// setSlot and getSlot are pasted after "m->", so they may be a path such as base.setMin or a
// direct member such as setExtra.
#define SLIDER_VALUE(name, member, bit, preset, setSlot, getSlot)                                                   \
  const Value name = {offsetof(UE2SliderPropertyCache, member), bit, preset,                                        \
                      [](M m, O o, int32_t x) { return m->setSlot(o, x); },                                         \
                      [](M m, O o, int32_t *x) { return m->getSlot(o, x); }}

// The presets of the first four give a range of 0 to 1, value 0 and step 1.
SLIDER_VALUE(MinValue, sliderMin, UE2SliderCache_Min, 0, base.setMin, base.getMin);
SLIDER_VALUE(MaxValue, sliderMax, UE2SliderCache_Max, 1, base.setMax, base.getMax);
SLIDER_VALUE(CurrentValue, sliderValue, UE2SliderCache_Value, 0, base.setValue, base.getValue);
SLIDER_VALUE(StepValue, sliderStep, UE2SliderCache_Step, 1, base.setStep, base.getStep);
// Snap's slots sit in the slider's own table, not in base like the other six.
SLIDER_VALUE(SnapValue, sliderSnap, UE2SliderCache_Snap, 0, setExtra, getExtra);
SLIDER_VALUE(TypeValue, profileType, UE2SliderCache_ProfileType, 0, base.setProfileType, base.getProfileType);
SLIDER_VALUE(OptionValue, profileOption, UE2SliderCache_ProfileOption, 0, base.setProfileOption,
             base.getProfileOption);
#undef SLIDER_VALUE


/* ---- the cache ---- */

UE2Error *begin(UE2Slider *s) {
  UE2Control *h = UE2Control_from(s);
  if (!slider(h)) return invalid(h);
  // The size covers the slider's fields after the container; end reads them from this record.
  return UE2Control_createCache(h->application, sizeof(UE2SliderPropertyCache), &h->propertyCache);
}

UE2Error *end(UE2Slider *s) {
  UE2Control *h = UE2Control_from(s);
  if (!valid(h)) return invalid(h);
  // Ending with no cache open succeeds. This stands before the slider test, so it holds for a
  // valid handle of another type too.
  if (h->propertyCache == nullptr) return nullptr;
  if (!slider(h)) return invalid(h);
  Locked lock(h);
  // Runs before the slider's own values are sent. On failure the record is kept with its bits, so
  // end can be called again.
  UE2Error *flushed = UE2Control_endPropertyCacheInternal(h);
  if (flushed != nullptr) return flushed; // the cache stays open
  UE2SliderPropertyCache *c = cacheOf(h);
  UE2PanelCache *p = &c->container;
  UE2PropertyCache *k = &p->common;
  M m = sliderSlots(h);
  // Hands over the container's and the slider's values in one call, with dirtyFlags last to tell
  // which were set. The slider's seven are handled as int32_t throughout, so a swapped pair could
  // go unnoticed; snap comes after the profile option.
  IErrorClass *e = m->update(object(h), k->propertyValues, k->dirtyProperties, k->originX, k->originY, k->visible,
                             k->enabled, k->data, p->caching, p->clipping, p->passThroughWindowExtent,
                             p->scrollOffsetX, p->scrollOffsetY, p->mode3d, p->zBuffer, p->focusMode, c->sliderMin,
                             c->sliderMax, c->sliderValue, c->sliderStep, c->profileType, c->profileOption,
                             c->sliderSnap, k->dirtyFlags);
  // The accelerator key, focus index and drag support are not among update's arguments, so they
  // follow one by one if their bit is set. The first error stops the rest: if setFocusIndex fails,
  // drag support is not sent.
  const IControlInteractive_Methods *i = &m->base.panel.interactive;
  if (e == nullptr && (k->dirtyFlags & UE2PropertyCache_AcceleratorKey))
    e = i->common.setAcceleratorKey(object(h), k->acceleratorKey);
  if (e == nullptr && (k->dirtyFlags & UE2PropertyCache_FocusIndex))
    e = i->common.setFocusIndex(object(h), k->focusIndex);
  if (e == nullptr && (k->dirtyFlags & UE2PropertyCache_DragSupport))
    e = i->setDragSupport(object(h), k->dragSupport);
  // Unlike after a failed flush, the cache goes even when e holds an error, so a second call to
  // end finds none and returns null. The values must therefore be sent before this line.
  UE2Control_destroyCache(&h->propertyCache);
  return wrap(h, e);
}

/* ---- profile points ---- */

UE2Error *addPoint(UE2Slider *s, int32_t x, int32_t y) {
  UE2Control *h = UE2Control_from(s);
  if (!slider(h)) return invalid(h);
  Locked lock(h);
  // Points have no place in the cache: they reach the slider at once, ahead of any values still
  // waiting in an open cache.
  return wrap(h, sliderSlots(h)->base.addPoint(object(h), x, y));
}

UE2Error *removePoints(UE2Slider *s) {
  UE2Control *h = UE2Control_from(s);
  if (!slider(h)) return invalid(h);
  Locked lock(h);
  return wrap(h, sliderSlots(h)->base.removePoints(object(h)));
}

} // namespace
} // namespace ue2slider

UE2Error *UE2Slider_beginPropertyCache(UE2Slider *s) { return ue2slider::begin(s); }
// Needed after begin for the cached values to reach the slider; until then the getters report them
// from the record.
UE2Error *UE2Slider_endPropertyCache(UE2Slider *s) { return ue2slider::end(s); }
UE2Error *UE2Slider_addPoint(UE2Slider *s, int32_t x, int32_t y) { return ue2slider::addPoint(s, x, y); }
UE2Error *UE2Slider_removePoints(UE2Slider *s) { return ue2slider::removePoints(s); }

/* ---- values ---- */

UE2Error *UE2Slider_setMin(UE2Slider *s, int32_t v) { return ue2slider::setValue(s, ue2slider::MinValue, v); }
UE2Error *UE2Slider_getMin(UE2Slider *s, int32_t *out) { return ue2slider::getValue(s, ue2slider::MinValue, out); }
// Not compared with the minimum here, in the cache or out of it, so min and max can be set in
// either order as far as this layer goes.
UE2Error *UE2Slider_setMax(UE2Slider *s, int32_t v) { return ue2slider::setValue(s, ue2slider::MaxValue, v); }
UE2Error *UE2Slider_getMax(UE2Slider *s, int32_t *out) { return ue2slider::getValue(s, ue2slider::MaxValue, out); }
UE2Error *UE2Slider_setValue(UE2Slider *s, int32_t v) { return ue2slider::setValue(s, ue2slider::CurrentValue, v); }
UE2Error *UE2Slider_getValue(UE2Slider *s, int32_t *out) { return ue2slider::getValue(s, ue2slider::CurrentValue, out); }
UE2Error *UE2Slider_setStep(UE2Slider *s, int32_t v) { return ue2slider::setValue(s, ue2slider::StepValue, v); }
UE2Error *UE2Slider_getStep(UE2Slider *s, int32_t *out) { return ue2slider::getValue(s, ue2slider::StepValue, out); }
UE2Error *UE2Slider_setSnap(UE2Slider *s, int32_t v) { return ue2slider::setValue(s, ue2slider::SnapValue, v); }
// Follows the same path as the other values; only the slots named in SnapValue differ.
UE2Error *UE2Slider_getSnap(UE2Slider *s, int32_t *out) { return ue2slider::getValue(s, ue2slider::SnapValue, out); }
UE2Error *UE2Slider_setProfileType(UE2Slider *s, int32_t v) { return ue2slider::setValue(s, ue2slider::TypeValue, v); }
UE2Error *UE2Slider_getProfileType(UE2Slider *s, int32_t *out) { return ue2slider::getValue(s, ue2slider::TypeValue, out); }
UE2Error *UE2Slider_setProfileOption(UE2Slider *s, int32_t v) { return ue2slider::setValue(s, ue2slider::OptionValue, v); }
UE2Error *UE2Slider_getProfileOption(UE2Slider *s, int32_t *out) { return ue2slider::getValue(s, ue2slider::OptionValue, out); }
