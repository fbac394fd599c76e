// UE2 input requests (see ue2_inputrequest.h).
#include "ui/ue2/text/ue2_inputrequest.h"

#include "ui/component/event_classes.h"
#include "ui/interfaces/ctrl_inputrequest.h"
#include "ui/ue2/base/ue2_control_internal.h"
#include "ui/ue2/base/ue2_typed.h"

using namespace ue2control;

namespace {

// Adapter for the generic control layer, which knows handles as UE2Control. The cast holds because
// the control is the first member of UE2InputRequest; a member placed before it would break this
// and the other casts here.
void destroyFn(UE2Control *h) { UE2InputRequest_destroy((UE2InputRequest *)h); }
IUnknownBaseClass *getInterfaceFn(UE2Control *h) { return UE2InputRequest_getInterface((UE2InputRequest *)h); }

// One handler record of the input request's event object, registered for
// one event bit (and so for one kind of user request).
UE2Error *setHandler(UE2InputRequest *handle, int record, UE2Event_Fn handler, void *userData, uint32_t bit) {
  // One class is listed, which matches the count of 1 that ends the call below; a second entry
  // needs both changed.
  static const InterfaceID classes[] = {IControlInputRequestEventClass_ID};
  return UE2Control_setTypedHandler(UE2Control_from(handle), record, handler, userData, 0, bit, classes, 1);
}

// An answer: one own slot under the lock; an object without the slots
// answers the interface's bad argument.
template <typename Call> UE2Error *answer(UE2InputRequest *handle, Call call) {
  // The type-specific answer functions below come through here, so the handle check, the lock, the
  // table check and the error conversion are written once and each caller supplies just its slot
  // call.
  UE2Control *h = UE2Control_from(handle);
  if (!valid(h)) return invalid(h);
  // Lives until the return, so the table lookup, the slot call and the wrapping of its result all
  // happen under the lock.
  Locked lock(h);
  // The count is compared before the table is cast: calling a slot past the end of a shorter table
  // would jump through whatever lies there. A table with exactly IControlInputRequest_SlotCount
  // entries passes.
  const IControlInputRequest_Methods *m =
      h->controlInterface->methodCount >= IControlInputRequest_SlotCount
          ? (const IControlInputRequest_Methods *)h->controlInterface->methodTable
          : nullptr;
  // Both outcomes go through wrap, so the caller gets a UE2Error in the same form whether the slot
  // was called or was absent.
  return wrap(h, m != nullptr ? call(m, object(h)) : noSlot(h));
}

} // namespace

/* ---- creation and identity ---------------------------------------------------------------- */

UE2Error *UE2InputRequest_create(UE2Application *application, UE2InputRequest **out) {
  // Cleared first, so a creation that fails early leaves null and not an old handle.
  if (out != nullptr) *out = nullptr;
  // The generic creator works on UE2Control, so it is told the full handle size and the two
  // adapters that lead back to this type. The event-class constructor belongs with the class ID
  // that setHandler names; the two must change together.
  return UE2Control_createInternal(application, "", 0, 0, 0, UE2Control_InputRequestID, sizeof(UE2InputRequest),
                                   getInterfaceFn, destroyFn, IControlInputRequestEventClass_new, (UE2Control **)out);
}

void UE2InputRequest_destroy(UE2InputRequest *handle) { UE2Control_destroyGeneric(UE2Control_from(handle)); }

UE2InputRequest *UE2InputRequest_fromInterface(UE2Application *application, IUnknownBaseClass *object) {
  // Takes the same size, adapters and event-class constructor as creation, so that a handle
  // wrapped round an existing object accepts the same handlers and is destroyed the same way.
  return (UE2InputRequest *)UE2Control_wrapInterface(application, object, sizeof(UE2InputRequest), getInterfaceFn,
                                                     destroyFn, IControlInputRequestEventClass_new);
}

UE2InputRequest *UE2InputRequest_fromControl(UE2Control *handle, int addReference) {
  // Uses the type ID given at creation; with another ID here, handles made by
  // UE2InputRequest_create would not match it.
  return (UE2InputRequest *)UE2Control_fromControlOfType(handle, UE2Control_InputRequestID, addReference);
}

IUnknownBaseClass *UE2InputRequest_getInterface(UE2InputRequest *handle) {
  // getInterfaceFn leads here too, so a fetch through the generic layer and a direct call take the
  // same locked path.
  return UE2Control_getInterfaceLocked(UE2Control_from(handle));
}

UE2Error *UE2InputRequest_beginPropertyCache(UE2InputRequest *handle) {
  // Nothing would ever flush a cache opened here, and while one is open
  // every cached setter only records: so none is opened.
  UE2Control *h = UE2Control_from(handle);
  // Null means success, so the result does not tell the caller that no batch was started.
  return valid(h) ? nullptr : invalid(h);
}

/* ---- handlers and answers ----------------------------------------------------------------- */

UE2Error *UE2InputRequest_setAuthenticationHandler(UE2InputRequest *handle,
                                                   UE2InputRequest_AuthenticationHandler handler, void *userData) {
  // Record and bit step together: Own1 with 0x1, Own2 with 0x2, Own3 with 0x4, Own4 with 0x8. A
  // mixed pair would file a handler under another kind of request. The cast drops the parameter
  // list, so the typed parameter of this function is the last point where the compiler checks the
  // handler's signature.
  return setHandler(handle, ControlEvent_Own1, (UE2Event_Fn)handler, userData, 0x1);
}
UE2Error *UE2InputRequest_setStringHandler(UE2InputRequest *handle, UE2InputRequest_StringHandler handler,
                                           void *userData) {
  return setHandler(handle, ControlEvent_Own2, (UE2Event_Fn)handler, userData, 0x2);
}
UE2Error *UE2InputRequest_setPasswordHandler(UE2InputRequest *handle, UE2InputRequest_PasswordHandler handler,
                                             void *userData) {
  // The password and search handlers share one underlying function type, so the compiler would
  // accept either in place of the other; the record and the bit keep them apart.
  return setHandler(handle, ControlEvent_Own3, (UE2Event_Fn)handler, userData, 0x4);
}
UE2Error *UE2InputRequest_setSearchNextPageHandler(UE2InputRequest *handle,
                                                   UE2InputRequest_SearchNextPageHandler handler, void *userData) {
  return setHandler(handle, ControlEvent_Own4, (UE2Event_Fn)handler, userData, 0x8);
}

UE2Error *UE2InputRequest_setAuthenticationValues(UE2InputRequest *handle, intptr_t reserved, const char *userName,
                                                  const char *password) {
  // Capturing by reference is sound because answer runs the call before it returns and does not
  // keep it.
  return answer(handle, [&](const IControlInputRequest_Methods *m, IControlObj *o) {
    return m->setAuthenticationValues(o, reserved, userName, password);
  });
}
UE2Error *UE2InputRequest_setStringValue(UE2InputRequest *handle, intptr_t reserved, const char *text) {
  return answer(handle,
                [&](const IControlInputRequest_Methods *m, IControlObj *o) { return m->setStringValue(o, reserved, text); });
}
UE2Error *UE2InputRequest_setPasswordValue(UE2InputRequest *handle, intptr_t reserved, const char *password) {
  // The string and password answers take the same arguments; the slot chosen here decides which
  // kind of question is answered.
  return answer(handle, [&](const IControlInputRequest_Methods *m, IControlObj *o) {
    return m->setPasswordValue(o, reserved, password);
  });
}
UE2Error *UE2InputRequest_setSearchNextPageValue(UE2InputRequest *handle, intptr_t reserved, int32_t goOn) {
  // goOn is handed on as given and not reduced to 0 or 1.
  return answer(handle, [&](const IControlInputRequest_Methods *m, IControlObj *o) {
    return m->setSearchNextPageValue(o, reserved, goOn);
  });
}

/* ---- the common operations ---------------------------------------------------------------- */

UE2Error *UE2InputRequest_getName(UE2InputRequest *h, char **out) { return UE2Control_getName(UE2Control_from(h), out); }
// This and the following forwarders just convert the handle and pass the arguments on; they test
// nothing and take no lock themselves. A change in behaviour belongs in the UE2Control function,
// where it reaches its other callers too.
UE2Error *UE2InputRequest_setName(UE2InputRequest *h, const char *name) { return UE2Control_setName(UE2Control_from(h), name); }
UE2Error *UE2InputRequest_getID(UE2InputRequest *h, int32_t *out) { return UE2Control_getID(UE2Control_from(h), out); }
UE2Error *UE2InputRequest_setFlag(UE2InputRequest *h, int32_t index, int32_t on) {
  return UE2Control_setFlag(UE2Control_from(h), index, on);
}
UE2Error *UE2InputRequest_getFlag(UE2InputRequest *h, int32_t index, int32_t *out) {
  return UE2Control_getFlag(UE2Control_from(h), index, out);
}
UE2Error *UE2InputRequest_setVisible(UE2InputRequest *h, int32_t v) { return UE2Control_setVisible(UE2Control_from(h), v); }
UE2Error *UE2InputRequest_getVisible(UE2InputRequest *h, int32_t *out) { return UE2Control_getVisible(UE2Control_from(h), out); }
UE2Error *UE2InputRequest_getDisplayed(UE2InputRequest *h, int32_t *out) {
  return UE2Control_getDisplayed(UE2Control_from(h), out);
}
UE2Error *UE2InputRequest_setEnabled(UE2InputRequest *h, int32_t v) { return UE2Control_setEnabled(UE2Control_from(h), v); }
UE2Error *UE2InputRequest_getEnabled(UE2InputRequest *h, int32_t *out) { return UE2Control_getEnabled(UE2Control_from(h), out); }
UE2Error *UE2InputRequest_setFocus(UE2InputRequest *h) { return UE2Control_setFocus(UE2Control_from(h)); }
UE2Error *UE2InputRequest_getFocus(UE2InputRequest *h, int32_t *out) { return UE2Control_getFocus(UE2Control_from(h), out); }
UE2Error *UE2InputRequest_setOrigin(UE2InputRequest *h, int32_t x, int32_t y) {
  return UE2Control_setOrigin(UE2Control_from(h), x, y);
}
UE2Error *UE2InputRequest_getOrigin(UE2InputRequest *h, int32_t *x, int32_t *y) {
  return UE2Control_getOrigin(UE2Control_from(h), x, y);
}
// The word is as wide as a pointer, so it can carry one. This layer neither reads nor frees it, so
// whatever it refers to stays the application's concern.
UE2Error *UE2InputRequest_setData(UE2InputRequest *h, intptr_t data) { return UE2Control_setData(UE2Control_from(h), data); }
UE2Error *UE2InputRequest_getData(UE2InputRequest *h, intptr_t *out) { return UE2Control_getData(UE2Control_from(h), out); }
UE2Error *UE2InputRequest_setAcceleratorKey(UE2InputRequest *h, int32_t key) {
  return UE2Control_setAcceleratorKey(UE2Control_from(h), key);
}
UE2Error *UE2InputRequest_getAcceleratorKey(UE2InputRequest *h, int32_t *out) {
  return UE2Control_getAcceleratorKey(UE2Control_from(h), out);
}
UE2Error *UE2InputRequest_setFocusIndex(UE2InputRequest *h, int32_t index) {
  return UE2Control_setFocusIndex(UE2Control_from(h), index);
}
UE2Error *UE2InputRequest_getFocusIndex(UE2InputRequest *h, int32_t *out) {
  return UE2Control_getFocusIndex(UE2Control_from(h), out);
}
// The other control is taken as a plain UE2Control and passed on unconverted, so a caller that
// holds a typed handle converts it first.
UE2Error *UE2InputRequest_positionBelow(UE2InputRequest *h, UE2Control *other) {
  return UE2Control_positionBelow(UE2Control_from(h), other);
}
UE2Error *UE2InputRequest_positionAbove(UE2InputRequest *h, UE2Control *other) {
  return UE2Control_positionAbove(UE2Control_from(h), other);
}
// The effect is untyped, so the compiler cannot catch a pointer of the wrong kind.
UE2Error *UE2InputRequest_applyEffect(UE2InputRequest *h, void *effect) { return UE2Control_applyEffect(UE2Control_from(h), effect); }
UE2Error *UE2InputRequest_applyStyle(UE2InputRequest *h, const char *name) { return UE2Control_applyStyle(UE2Control_from(h), name); }
UE2Error *UE2InputRequest_setStyle(UE2InputRequest *h, const char *name) { return UE2Control_setStyle(UE2Control_from(h), name); }
UE2Error *UE2InputRequest_addConstraint(UE2InputRequest *h, int32_t constraint, int32_t value) {
  return UE2Control_addConstraint(UE2Control_from(h), constraint, value);
}
// Has the same parameter types as addConstraint, so the function name alone tells whether the last
// number is a percentage; swapping the two compiles without a warning.
UE2Error *UE2InputRequest_addPercentageConstraint(UE2InputRequest *h, int32_t constraint, int32_t percent) {
  return UE2Control_addPercentageConstraint(UE2Control_from(h), constraint, percent);
}
UE2Error *UE2InputRequest_removeConstraints(UE2InputRequest *h, int32_t constraint) {
  return UE2Control_removeConstraints(UE2Control_from(h), constraint);
}
UE2Error *UE2InputRequest_setPropertyInternal(UE2InputRequest *h, uint32_t number, int32_t value) {
  return UE2Control_setPropertyInternal(UE2Control_from(h), number, value);
}
// Forwards to a different control function from setPropertyInternal, although the signatures are
// equal; keep each setter paired with the getter of the same name.
UE2Error *UE2InputRequest_setProperty(UE2InputRequest *h, uint32_t number, int32_t value) {
  return UE2Control_setProperty(UE2Control_from(h), number, value);
}
UE2Error *UE2InputRequest_setPosition(UE2InputRequest *h, int32_t x, int32_t y) {
  return UE2Control_setPosition(UE2Control_from(h), x, y);
}
UE2Error *UE2InputRequest_setDimensions(UE2InputRequest *h, int32_t width, int32_t height) {
  return UE2Control_setDimensions(UE2Control_from(h), width, height);
}
UE2Error *UE2InputRequest_setScale(UE2InputRequest *h, int32_t x, int32_t y) { return UE2Control_setScale(UE2Control_from(h), x, y); }
// The setter takes 32 bits but the getter returns a uint8_t, so a value outside 0..255, such as
// 300, cannot be read back as given.
UE2Error *UE2InputRequest_setAlpha(UE2InputRequest *h, int32_t alpha) { return UE2Control_setAlpha(UE2Control_from(h), alpha); }
UE2Error *UE2InputRequest_setRotation(UE2InputRequest *h, int32_t rotation) {
  return UE2Control_setRotation(UE2Control_from(h), rotation);
}
UE2Error *UE2InputRequest_getPropertyInternal(UE2InputRequest *h, uint32_t number, int32_t *out) {
  return UE2Control_getPropertyInternal(UE2Control_from(h), number, out);
}
UE2Error *UE2InputRequest_getProperty(UE2InputRequest *h, uint32_t number, int32_t *out) {
  return UE2Control_getProperty(UE2Control_from(h), number, out);
}
UE2Error *UE2InputRequest_getPosition(UE2InputRequest *h, int32_t *x, int32_t *y) {
  return UE2Control_getPosition(UE2Control_from(h), x, y);
}
UE2Error *UE2InputRequest_getDimensions(UE2InputRequest *h, int32_t *width, int32_t *height) {
  return UE2Control_getDimensions(UE2Control_from(h), width, height);
}
UE2Error *UE2InputRequest_getScale(UE2InputRequest *h, int32_t *x, int32_t *y) {
  return UE2Control_getScale(UE2Control_from(h), x, y);
}
UE2Error *UE2InputRequest_getAlpha(UE2InputRequest *h, uint8_t *out) { return UE2Control_getAlpha(UE2Control_from(h), out); }
// Sixteen signed bits come back from a 32-bit setter: 40000 lies above 32767 and cannot be
// returned unchanged.
UE2Error *UE2InputRequest_getRotation(UE2InputRequest *h, int16_t *out) { return UE2Control_getRotation(UE2Control_from(h), out); }
// No length goes with the pointer, so the caller must supply as many elements as the control
// function reads; the getter below likewise needs room for all it writes.
UE2Error *UE2InputRequest_setPropertyMatrix3d(UE2InputRequest *h, uint32_t number, const int32_t *matrix) {
  return UE2Control_setPropertyMatrix3d(UE2Control_from(h), number, matrix);
}
UE2Error *UE2InputRequest_getPropertyMatrix3d(UE2InputRequest *h, uint32_t number, int32_t *matrix) {
  return UE2Control_getPropertyMatrix3d(UE2Control_from(h), number, matrix);
}
UE2Error *UE2InputRequest_getRenderBounds(UE2InputRequest *h, int32_t *x, int32_t *y, int32_t *width,
                                          int32_t *height) {
  return UE2Control_getRenderBounds(UE2Control_from(h), x, y, width, height);
}
UE2Error *UE2InputRequest_getImageSnapshot(UE2InputRequest *h, int32_t x, int32_t y, int32_t width, int32_t height,
                                           UE2Bitmap **out) {
  return UE2Control_getImageSnapshot(UE2Control_from(h), x, y, width, height, out);
}
UE2Error *UE2InputRequest_setBorder(UE2InputRequest *h, UE2Border *border) { return UE2Control_setBorder(UE2Control_from(h), border); }
UE2Error *UE2InputRequest_getBorder(UE2InputRequest *h, UE2Border **out) { return UE2Control_getBorder(UE2Control_from(h), out); }
UE2Error *UE2InputRequest_setBackground(UE2InputRequest *h, UE2Background *background) {
  return UE2Control_setBackground(UE2Control_from(h), background);
}
UE2Error *UE2InputRequest_getBackground(UE2InputRequest *h, UE2Background **out) {
  return UE2Control_getBackground(UE2Control_from(h), out);
}
UE2Error *UE2InputRequest_setMesh(UE2InputRequest *h, UE2Mesh *mesh) { return UE2Control_setMesh(UE2Control_from(h), mesh); }
UE2Error *UE2InputRequest_getMesh(UE2InputRequest *h, UE2Mesh **out) { return UE2Control_getMesh(UE2Control_from(h), out); }
// Variadic arguments cannot be forwarded directly, so they are gathered in a va_list for the list
// form. Their types are unchecked: a value passed with another width than the reader expects is
// misread, and so may be those after it.
UE2Error *UE2InputRequest_setBorderProperties(UE2InputRequest *handle, ...) {
  va_list tags;
  va_start(tags, handle);
  // Passed by address, so the callee advances this very list and it stays well defined here for
  // va_end.
  UE2Error *e = UE2Control_setBorderPropertiesList(UE2Control_from(handle), &tags);
  // The C standard wants va_end in the function that ran va_start, so the result is held in e and
  // returned afterwards.
  va_end(tags);
  return e;
}
// Follows the same steps as the border form; just the list function differs, and with it the
// meaning of the tags, so a border list must not be passed here.
UE2Error *UE2InputRequest_setBackgroundProperties(UE2InputRequest *handle, ...) {
  va_list tags;
  va_start(tags, handle);
  UE2Error *e = UE2Control_setBackgroundPropertiesList(UE2Control_from(handle), &tags);
  va_end(tags);
  return e;
}
