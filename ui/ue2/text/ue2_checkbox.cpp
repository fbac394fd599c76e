/*
 * Gives the check box its text and font calls through the shared UE2TextControl code, and
 * implements the state, alignment and state image calls for both toggle types. The UE2CheckControl
 * functions take a plain control handle, and the typed wrappers add the numbers that depend on the
 * type, such as the preset state and the highest image state. State and alignment go through the
 * property cache, while image paths go straight to the control under the lock. Controls whose
 * method table is too short for the toggle slots are caught before a slot is called.
 */
#include "ui/ue2/text/ue2_checkbox.h"

#include <stddef.h>

#include "ui/interfaces/ctrl_button.h"
#include "ui/ue2/base/ue2_control_internal.h"
#include "ui/ue2/text/ue2_text_control.h"

UE2Error *UE2CheckBox_beginPropertyCache(UE2CheckBox *h) { return UE2TextControl_beginPropertyCache(UE2Control_from(h), &UE2CheckBox_textKind); }
UE2Error *UE2CheckBox_endPropertyCache(UE2CheckBox *h) { return UE2TextControl_endPropertyCache(UE2Control_from(h), &UE2CheckBox_textKind); }
void UE2CheckBox_destroyCache(UE2CheckBox *h) { UE2TextControl_destroyCache(UE2Control_from(h), &UE2CheckBox_textKind); }

UE2Error *UE2CheckBox_setText(UE2CheckBox *h, const char *text) {
  return UE2TextControl_setText(UE2Control_from(h), &UE2CheckBox_textKind, text);
}
UE2Error *UE2CheckBox_getText(UE2CheckBox *h, char **out) { return UE2TextControl_getText(UE2Control_from(h), &UE2CheckBox_textKind, out); }
// Has no text kind to pass, since this text skips the cache even when a batch is open.
UE2Error *UE2CheckBox_setTextFromResourceId(UE2CheckBox *h, int32_t id) {
  return UE2TextControl_setTextFromResourceId(UE2Control_from(h), id);
}
UE2Error *UE2CheckBox_setTextParams(UE2CheckBox *h, UE2TextParams *params) {
  return UE2TextControl_setTextParams(UE2Control_from(h), &UE2CheckBox_textKind, params);
}
UE2Error *UE2CheckBox_getTextParams(UE2CheckBox *h, UE2TextParams **out) {
  return UE2TextControl_getTextParams(UE2Control_from(h), &UE2CheckBox_textKind, out);
}
UE2Error *UE2CheckBox_setFont(UE2CheckBox *h, UE2Font *font) { return UE2TextControl_setFont(UE2Control_from(h), &UE2CheckBox_textKind, font); }
UE2Error *UE2CheckBox_getFont(UE2CheckBox *h, UE2Font **out) { return UE2TextControl_getFont(UE2Control_from(h), &UE2CheckBox_textKind, out); }
// The arguments are untyped, so each value must have the type its tag calls for, and a 0 must end
// the list.
UE2Error *UE2CheckBox_setTextProperties(UE2CheckBox *h, ...) {
  va_list tags;
  va_start(tags, h);
  UE2Error *e = UE2TextControl_setTextProperties(UE2Control_from(h), &UE2CheckBox_textKind, &tags);
  va_end(tags);
  return e;
}
UE2Error *UE2CheckBox_setFontProperties(UE2CheckBox *h, ...) {
  va_list tags;
  va_start(tags, h);
  UE2Error *e = UE2TextControl_setFontProperties(UE2Control_from(h), &UE2CheckBox_textKind, &tags);
  va_end(tags);
  return e;
}

namespace {

// Null means that the table is too short for the toggle methods. Callers must test for it: the
// setters then report an error, and the getters fall back to a default.
const IControlCheckBox_Methods *stateSlots(UE2Control *h) {
  return h->controlInterface->methodCount >= IControlCheckBox_SlotCount
             ? (const IControlCheckBox_Methods *)h->controlInterface->methodTable
             : nullptr;
}
IControlObj *obj(UE2Control *h) { return (IControlObj *)h->controlInterface; }

// Both toggles keep their state and alignment at the same place of their cache.
static_assert(offsetof(UE2CheckBoxPropertyCache, checkState) == offsetof(UE2RadioButtonPropertyCache, checkState));
// The shared functions below use the check box offsets for radio buttons too. If the fields moved
// apart, a radio button's value would land in some other field of its cache, so the build stops
// instead.
static_assert(offsetof(UE2CheckBoxPropertyCache, checkAlignment) ==
              offsetof(UE2RadioButtonPropertyCache, checkAlignment));

} // namespace

// The state is not range-checked here: a check box accepts 7, keeps it and raises its event. In a
// batch the new state can be read back at once, but the control keeps the old one until the batch
// ends.
UE2Error *UE2CheckControl_setState(UE2Control *h, int32_t state) {
  return UE2TextControl_setCached(h, offsetof(UE2CheckBoxPropertyCache, checkState), UE2PropertyCache_CheckState,
                                  state, [](UE2Control *c, int32_t v) {
                                    const IControlCheckBox_Methods *m = stateSlots(c);
                                    return m != nullptr ? m->setState(obj(c), v) : ue2control::noSlot(c);
                                  });
}

namespace {

// A control without the toggle slots answers the type's preset.
template <int32_t Preset> int32_t askState(UE2Control *c) {
  // The preset is a template argument because a plain function passed as the fallback getter has
  // no other way to carry it.
  const IControlCheckBox_Methods *m = stateSlots(c);
  return m != nullptr ? m->getState(obj(c)) : Preset;
}

} // namespace

// Writes the preset before anything can fail, so a null check box handle still reads as 3 and a
// null radio button as 2.
UE2Error *UE2CheckControl_getState(UE2Control *h, int32_t preset, int32_t *out) {
  if (out != nullptr) *out = preset;
  // Any preset other than 2 selects the function that answers 3, so a new preset needs its own
  // case here. With 5, for example, a failed call would leave 5 but a control without the slots
  // would answer 3.
  return UE2TextControl_getCached(h, offsetof(UE2CheckBoxPropertyCache, checkState), UE2PropertyCache_CheckState,
                                  out, preset == 2 ? askState<2> : askState<3>);
}

// Follows the same path as the state, with its own field and flag, so both can be pending in one
// batch.
UE2Error *UE2CheckControl_setCheckAlignment(UE2Control *h, int32_t alignment) {
  return UE2TextControl_setCached(h, offsetof(UE2CheckBoxPropertyCache, checkAlignment),
                                  UE2PropertyCache_CheckAlignment, alignment, [](UE2Control *c, int32_t v) {
                                    const IControlCheckBox_Methods *m = stateSlots(c);
                                    return m != nullptr ? m->setCheckAlignment(obj(c), v) : ue2control::noSlot(c);
                                  });
}

// 5 is the answer for an invalid handle and for a control without the toggle slots. A new check
// box reports 4 from the control itself.
UE2Error *UE2CheckControl_getCheckAlignment(UE2Control *h, int32_t *out) {
  if (out != nullptr) *out = 5;
  return UE2TextControl_getCached(h, offsetof(UE2CheckBoxPropertyCache, checkAlignment),
                                  UE2PropertyCache_CheckAlignment, out, [](UE2Control *c) {
                                    const IControlCheckBox_Methods *m = stateSlots(c);
                                    return m != nullptr ? m->getCheckAlignment(obj(c)) : 5;
                                  });
}

UE2Error *UE2CheckControl_setImagePath(UE2Control *h, int32_t lastState, int32_t state, const char *path) {
  if (!ue2control::valid(h)) return ue2control::invalid(h);
  // States count from 1. With lastState 3, both 0 and 4 are refused before the lock is taken and
  // the control never sees them.
  if (state < 1 || state > lastState) return ue2control::bad(h);
  ue2control::Locked lock(h);
  const IControlCheckBox_Methods *m = stateSlots(h);
  // Nothing is cached here, so the path reaches the control at once even while a batch is open.
  return ue2control::wrap(h, m != nullptr ? m->setImagePath(obj(h), state, path) : ue2control::noSlot(h));
}

// Null with no error can mean that the state has no image or that the control lacks the toggle
// slots. The state is not range-checked here, unlike in the setter, and goes to the control as
// given.
UE2Error *UE2CheckControl_getImagePath(UE2Control *h, int32_t state, char **out) {
  if (out != nullptr) *out = nullptr;
  if (!ue2control::valid(h)) return ue2control::invalid(h);
  if (out == nullptr) return ue2control::bad(h);
  ue2control::Locked lock(h);
  const IControlCheckBox_Methods *m = stateSlots(h);
  if (m != nullptr) *out = m->getImagePath(obj(h), state);
  return nullptr;
}

UE2Error *UE2CheckBox_setState(UE2CheckBox *h, int32_t state) { return UE2CheckControl_setState(UE2Control_from(h), state); }
// 3 is the preset for check boxes, and a newly created one also reports 3.
UE2Error *UE2CheckBox_getState(UE2CheckBox *h, int32_t *out) { return UE2CheckControl_getState(UE2Control_from(h), 3, out); }
UE2Error *UE2CheckBox_setCheckAlignment(UE2CheckBox *h, int32_t alignment) {
  return UE2CheckControl_setCheckAlignment(UE2Control_from(h), alignment);
}
UE2Error *UE2CheckBox_getCheckAlignment(UE2CheckBox *h, int32_t *out) {
  return UE2CheckControl_getCheckAlignment(UE2Control_from(h), out);
}
// Check boxes have images for states 1 to 3, so 3 is passed as the last valid state.
UE2Error *UE2CheckBox_setImagePath(UE2CheckBox *h, int32_t state, const char *path) {
  return UE2CheckControl_setImagePath(UE2Control_from(h), 3, state, path);
}
UE2Error *UE2CheckBox_getImagePath(UE2CheckBox *h, int32_t state, char **out) {
  return UE2CheckControl_getImagePath(UE2Control_from(h), state, out);
}
