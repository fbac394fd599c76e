// The input-request interface class (see ctrl_inputrequest.h).
#include "ui/interfaces/ctrl_inputrequest.h"

#include "libraries/platform/alien_types.h"
#include "libraries/platform/error.h"
#include "ui/component/comp_lock.h"
#include "ui/component/event_classes.h"
#include "ui/controls/text/inputrequest.h"
#include "ui/controls/uicontrol_object.h"

namespace {

// Carries requests for user input out to a client event object and the application's answers back
// in. Registering a client first claims the matching request kind from the implementation and then
// adds the client to the common handler list. A fired request arrives as an event whose data words
// are unpacked into the arguments of one client method. The answer comes later, through a separate
// call that is forwarded to the implementation, so delivery does not wait for it. Methods that
// reach the implementation expect the component lock to be held.
typedef IControlBaseClass B;

// A null result comes back without the lock being asserted, and each caller in this class answers
// it with a bad-argument error.
UIControl_Control *implOf(B *o) {
  UIControl_Control *c = GetControlImpl(o);
  if (c != nullptr) Comp_mutexHeldAssert(o->base.context, 1);
  return c;
}
// Reads the context from the object whenever the code is nonzero, so it must not be given a null
// object together with a failure.
IErrorClass *error(B *o, int code) { return code != 0 ? IError_createError(o->base.context, code) : nullptr; }
// Accepts a null object and then creates the error without a context.
IErrorClass *bad(B *o) { return IError_createError(o != nullptr ? o->base.context : nullptr, Error_BadArgument); }

// The base template has to be copied before the overrides, which would otherwise be overwritten.
// The interactive slots are absent, so the four answer slots follow the common 65 directly.
void fill(void *table) {
  IControlInputRequest_Methods *t = (IControlInputRequest_Methods *)table;
  t->common = IControlBase_Template;
  t->common.unknown.queryInterface = IControlInputRequestClass_queryInterface;
  t->common.registerEventHandler = IControlInputRequestClass_registerEventHandler;
  t->common.deregisterEventHandler = IControlInputRequestClass_deregisterEventHandler;
  t->setAuthenticationValues = IControlInputRequestClass_setAuthenticationValues;
  t->setStringValue = IControlInputRequestClass_setStringValue;
  t->setPasswordValue = IControlInputRequestClass_setPasswordValue;
  t->setSearchNextPageValue = IControlInputRequestClass_setSearchNextPageValue;
}

// The output is written on failure too, from a local that starts as null.
int createImplementation(UIControlContext *context, UIControl_Control **out) {
  UIControl_InputRequest *r = nullptr;
  int code = UIControl_InputRequest_create(context, &r);
  *out = (UIControl_Control *)r;
  return code;
}

} // namespace

IUnknownBaseClass *IControlInputRequestClass_new(Kelda_Context *ctx) {
  // The plain base object is large enough, because this class keeps no fields of its own; the
  // state of a request lives in the implementation.
  IControlBase_ClassInfo info = {IControlInputRequestClass_ID,
                                 IControlInputRequest_SlotCount,
                                 sizeof(IControlInputRequest_Methods),
                                 sizeof(IControlBaseClass),
                                 fill,
                                 IControlInputRequest_ModelType,
                                 IControlInputRequestClass_destructor,
                                 IControlInputRequestClass_initialise,
                                 createImplementation};
  IControlBaseClass *o = IControlBaseClass_construct(ctx, &info);
  return o != nullptr ? &o->base : nullptr;
}

IErrorClass *IControlInputRequestClass_initialise(B *o, const char *, intptr_t, UiModel *) {
  return o == nullptr ? bad(o) : nullptr;
}

// The lock must be held. The base part is torn down while the implementation still exists, and the
// object is still read afterwards to destroy that implementation.
void IControlInputRequestClass_destructor(IUnknownBaseClass *base) {
  B *o = (B *)base;
  if (o == nullptr) return;
  Comp_mutexHeldAssert(o->base.context, 1);
  IControlBaseClass_destructor(base);
  if (o->data.implementation != nullptr) UIControl_Object_destroy(&o->data.implementation->object);
  // Leaves no pointer to the destroyed implementation in the object.
  o->data.implementation = nullptr;
}

// A match returns the same pointer with one more reference, which the caller has to release. An
// unknown id returns null and leaves the count alone.
IUnknownBaseClass *IControlInputRequestClass_queryInterface(IUnknownBaseClass *self, InterfaceID id) {
  if (self == nullptr) return nullptr;
  if (id != InterfaceID_Any && id != IControlBaseClass_ID && id != IControlInputRequestClass_ID) return nullptr;
  self->methodTable->addRef(self);
  return self;
}

/* ---- events ------------------------------------------------------------------------------- */

int32_t IControlInputRequestClass_kindOfMask(uint32_t maskLow, uint32_t maskHigh) {
  // A mixed mask has no kind, even if its high word alone would have one.
  if (maskLow != 0) return 0;
  // The whole word is compared, not tested bit by bit. High word 2 gives the string kind, while 3,
  // which joins the first two events, falls to the default and gives 0.
  switch (maskHigh) {
  case 1: return QuarelUserRequest_Type_Authentication;
  case 2: return QuarelUserRequest_Type_String;
  case 4: return QuarelUserRequest_Type_Document_Password;
  case 8: return QuarelUserRequest_Type_SearchNextPage;
  default: return 0;
  }
}

// The order is deliberate in effect: when the implementation refuses the kind, the error is
// returned and the client is not added to the handler list.
IErrorClass *IControlInputRequestClass_registerEventHandler(B *o, intptr_t, uint32_t maskLow, uint32_t maskHigh,
                                                            IUnknownBaseClass *client) {
  UIControl_Control *c = implOf(o);
  if (c == nullptr) return bad(o);
  // Kind 0 skips this step but not the registration below, so a client with a combined mask is
  // still added as an event handler.
  if (int32_t kind = IControlInputRequestClass_kindOfMask(maskLow, maskHigh))
    if (int code = UIControl_InputRequest_registerHandler(c, kind)) return error(o, code);
  return IControlBaseClass_registerEventHandlerCommon(o, IControlInputRequest_EventClass, maskLow, maskHigh, client,
                                                      IControlInputRequestClass_onEventhandler);
}

IErrorClass *IControlInputRequestClass_deregisterEventHandler(B *o, intptr_t, uint32_t maskLow, uint32_t maskHigh,
                                                              IUnknownBaseClass *client) {
  UIControl_Control *c = implOf(o);
  if (c == nullptr) return bad(o);
  // Gives the kind back before the client is removed. If this fails, the client stays registered.
  if (int32_t kind = IControlInputRequestClass_kindOfMask(maskLow, maskHigh))
    if (int code = UIControl_InputRequest_deregisterHandler(c, kind)) return error(o, code);
  return IControlBaseClass_deregisterEventHandlerCommon(o, IControlInputRequest_EventClass, maskLow, maskHigh,
                                                        client);
}

// Returns 1 once a client method has been called and 0 when the event was not for this class or
// could not be delivered.
uint32_t IControlInputRequestClass_onEventhandler(void *recordData, UIControl_Control *, const UIControl_Event *event) {
  IControlBase_EventHandler *r = (IControlBase_EventHandler *)recordData;
  if (r == nullptr || event == nullptr || r->control == nullptr) return 0;
  B *o = r->control;
  if (!IControlBase_methods(o)->getEnabled(o) || r->handler == nullptr || event->type != 0) return 0;
  IControlEventClass *client = (IControlEventClass *)r->handler;
  const IControlEvent_InputRequestMethods *m = (const IControlEvent_InputRequestMethods *)client->base.methodTable;
  const intptr_t *d = event->data; // d[0] is data 1, always 0
  // The data words are wide enough to hold pointers, and the text arguments travel in them as
  // addresses. They are passed on without copying.
  auto s = [](intptr_t w) { return (const char *)w; };
  // The event bit selects the client method and with it the meaning of the data words; one word
  // read in the wrong case could turn a number into a text pointer. The order in each case must
  // match what the implementation puts into the event.
  switch (event->sub) {
  case 1:
    m->onAuthentication(client, 0, (int32_t)d[1], s(d[2]), (int32_t)d[3], s(d[4]), s(d[5]), s(d[6]), s(d[7]));
    return 1;
  case 2:
    m->onString(client, 0, s(d[1]), s(d[2]), (int32_t)d[3], (int32_t)d[4], (int32_t)d[5], (int32_t)d[6],
                (int32_t)d[7], s(d[8]));
    return 1;
  case 4:
    m->onPassword(client, 0, s(d[1]));
    return 1;
  case 8:
    // This value stays at pointer width, whereas the numbers of the other requests are narrowed to
    // 32 bits.
    m->onSearchNextPage(client, 0, (uintptr_t)d[1]);
    return 1;
  default:
    return 0;
  }
}

/* ---- answers ------------------------------------------------------------------------------ */

IErrorClass *IControlInputRequestClass_setAuthenticationValues(B *o, intptr_t reserved, const char *userName,
                                                               const char *password) {
  // The reserved value is cut to 32 bits on the way down, here and in the other three answers.
  UIControl_Control *c = implOf(o);
  if (c == nullptr) return bad(o);
  return error(o, UIControl_InputRequest_setAuthenticationValues(c, (int32_t)reserved, userName, password));
}

// The text is not checked here, so null reaches the implementation as it is.
IErrorClass *IControlInputRequestClass_setStringValue(B *o, intptr_t reserved, const char *text) {
  UIControl_Control *c = implOf(o);
  if (c == nullptr) return bad(o);
  return error(o, UIControl_InputRequest_setStringValue(c, (int32_t)reserved, text));
}

IErrorClass *IControlInputRequestClass_setPasswordValue(B *o, intptr_t reserved, const char *password) {
  UIControl_Control *c = implOf(o);
  if (c == nullptr) return bad(o);
  return error(o, UIControl_InputRequest_setPasswordValue(c, (int32_t)reserved, password));
}

// The decision is passed on as a number without being reduced to 0 or 1.
IErrorClass *IControlInputRequestClass_setSearchNextPageValue(B *o, intptr_t reserved, int32_t goOn) {
  UIControl_Control *c = implOf(o);
  if (c == nullptr) return bad(o);
  return error(o, UIControl_InputRequest_setSearchNextPageValue(c, (int32_t)reserved, goOn));
}
