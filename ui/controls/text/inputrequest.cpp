// Input requests (see inputrequest.h).
#include "ui/controls/text/inputrequest.h"

#include "libraries/core/user_request.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "ui/component/comp_lock.h"

static const UIControl_InputRequest_Broker DefaultBroker = {
    CommonUserRequest_registerHandler, CommonUserRequest_deRegisterHandler,
    CommonUserRequest_claimReference, CommonUserRequest_releaseReference,
    CommonUserRequest_internalNotify};

static UIControl_InputRequest *IR(UIControl_Control *c) { return (UIControl_InputRequest *)c; }
static const UIControl_InputRequest_Broker *B(UIControl_InputRequest *r) {
  return r->broker ? r->broker : &DefaultBroker;
}

static const char *inputGetType(UIControl_Object *) { return "InputRequest"; }

static int inputInit(UIControl_Control *c, UIControlContext *context) {
  int err = UIControl_Control_Internal_init(c, context);
  if (err)
    return err;
  IR(c)->current = nullptr;
  IR(c)->core = context && context->engine ? context->engine->core : nullptr;
  return 0;
}

static void freeCopies(UIControl_InputRequest *r) {
  for (char *&s : r->copies) {
    Pal_Mem_free(s);
    s = nullptr;
  }
}

// Answers and lets go of the current request.
static int finish(UIControl_InputRequest *r, void *value) {
  QuarelUserRequest_Request *q = r->current;
  r->current = nullptr;
  int delivered = B(r)->internalNotify(r->core, q, value);
  B(r)->releaseReference(q);
  return delivered ? 0 : 1;
}

void UIControl_InputRequest_Internal_create(UIControlContext *context, UIControl_Control *c) {
  UIControl_Control_Internal_create(context, c);
  c->object.vtable->getType = inputGetType;
  c->object.vtable->control.init = inputInit;
}

// The bit of a kind in the control's kinds word (0 for kinds beyond it).
static uint32_t kindBit(int32_t kind) {
  int32_t n = kind - QuarelUserRequest_Type_Transition;
  return n >= 0 && n < 32 ? 1u << n : 0;
}

void UIControl_InputRequest_Internal_destroy(UIControl_Object *o) {
  UIControl_InputRequest *r = (UIControl_InputRequest *)o;
  // Kinds still registered would send their requests to a control that is
  // gone: the broker takes them back.
  for (int32_t n = 0; n < 32 && r->kinds; n++)
    if (r->kinds & (1u << n))
      UIControl_InputRequest_deregisterHandler(&r->control, QuarelUserRequest_Type_Transition + n);
  if (r->weak) {
    UIControl_Object_destroyWeakRef(r->weak);
    r->weak = nullptr;
  }
  if (r->current) {
    r->current->result = QuarelUserRequest_Result_Rejected;
    finish(r, nullptr);
  }
  freeCopies(r);
  UIControl_Control_Internal_destroy(o);
}

int UIControl_InputRequest_create(UIControlContext *context, UIControl_InputRequest **out) {
  *out = nullptr;
  UIControl_Control *c = nullptr;
  int err = UIControl_Control_Internal_make(context, sizeof(UIControl_InputRequest), UIControl_Type_InputRequest,
                                            UIControl_Vtable_Entries, UIControl_InputRequest_Internal_create,
                                            UIControl_InputRequest_Internal_destroy, &c);
  *out = (UIControl_InputRequest *)c;
  return err;
}

void UIControl_InputRequest_Internal_setBroker(UIControl_Control *c,
                                               const UIControl_InputRequest_Broker *broker) {
  if (c)
    IR(c)->broker = broker;
}

int UIControl_InputRequest_registerHandler(UIControl_Control *c, int32_t kind) {
  if (!c)
    return 8;
  UIControl_InputRequest *r = IR(c);
  if (!r->weak) {
    UIControl_Object_createWeakRef(&c->object);
    r->weak = &c->object;
  }
  if (!B(r)->registerHandler(r->core, (QuarelUserRequest_Type)kind,
                             UIControl_InputRequest_Internal_onRequest,
                             UIControl_InputRequest_Internal_onTerminate, r->weak)) {
    // The broker holds no kind of ours: the weak reference has no owner.
    if (r->registrations == 0 && r->weak) {
      UIControl_Object_destroyWeakRef(r->weak);
      r->weak = nullptr;
    }
    return 1;
  }
  r->registrations++;
  r->kinds |= kindBit(kind);
  return 0;
}

int UIControl_InputRequest_deregisterHandler(UIControl_Control *c, int32_t kind) {
  if (!c)
    return 8;
  UIControl_InputRequest *r = IR(c);
  if (!B(r)->deRegisterHandler(r->core, (QuarelUserRequest_Type)kind))
    return 1;
  r->kinds &= ~kindBit(kind);
  // The broker lets go of the handler's weak reference with the last kind.
  if (r->registrations > 0 && --r->registrations == 0 && r->weak) {
    UIControl_Object *weak = r->weak;
    r->weak = nullptr;
    UIControl_Object_destroyWeakRef(weak);
  }
  return 0;
}

void UIControl_InputRequest_Internal_onRequest(Quarel_Context *core, QuarelUserRequest_Request *request,
                                               void *weak) {
  UIControl_Object *o = (UIControl_Object *)weak;
  // The weak reference keeps the block; the control may be gone.
  UIControlContext *uc = o ? ((UIControl_Control *)o)->context : nullptr;
  Kelda_Context *engine = uc ? uc->engine : nullptr;
  Comp_lock(engine);
  UIControl_Control *c = (UIControl_Control *)UIControl_Object_fromWeakRef(o);
  if (!c) {
    Comp_unlock(engine);
    // Nobody is left to answer: its requester is not kept waiting.
    if (request) {
      request->result = QuarelUserRequest_Result_Rejected;
      CommonUserRequest_internalNotify(core, request, nullptr);
    }
    return;
  }
  UIControl_InputRequest *r = IR(c);
  UIControl_Event e = {UIControl_InputRequest_EventClass, 0, 0, {}};
  int kept = 1;
  switch (request ? (int)request->type : 0) {
  case QuarelUserRequest_Type_Authentication: {
    QuarelUserRequest_Authentication *a = (QuarelUserRequest_Authentication *)request->requestData;
    e.sub = 0x1;
    e.data[1] = a ? a->fields : 0;
    e.data[2] = a ? (intptr_t)a->url : 0;
    e.data[3] = a ? a->digest : 0;
    e.data[4] = a ? (intptr_t)a->usernameDefault : 0;
    e.data[5] = a ? (intptr_t)a->passwordDefault : 0;
    e.data[6] = a ? (intptr_t)a->realm : 0;
    e.data[7] = a ? (intptr_t)a->host : 0;
    break;
  }
  case QuarelUserRequest_Type_Document_Password: {
    QuarelUserRequest_Password *p = (QuarelUserRequest_Password *)request->requestData;
    e.sub = 0x4;
    e.data[1] = p ? (intptr_t)p->passwordDefault : 0;
    break;
  }
  case QuarelUserRequest_Type_String: {
    QuarelUserRequest_String *s = (QuarelUserRequest_String *)request->requestData;
    e.sub = 0x2;
    e.data[1] = s ? (intptr_t)s->stringDefault : 0;
    e.data[2] = s ? (intptr_t)s->caption : 0;
    e.data[3] = s ? s->maxChar : 0;
    e.data[4] = s ? s->multiline : 0;
    e.data[5] = s ? s->secret : 0;
    e.data[6] = s ? s->format.type : 0;
    e.data[7] = s ? s->format.data.required : 0;
    e.data[8] = s ? (intptr_t)s->format.data.specification : 0;
    break;
  }
  case QuarelUserRequest_Type_SearchNextPage: {
    QuarelUserRequest_SearchNextPage *s = (QuarelUserRequest_SearchNextPage *)request->requestData;
    e.sub = 0x8;
    e.data[1] = s ? s->page : 0;
    break;
  }
  default:
    kept = 0;
    break;
  }
  if (kept) {
    // A request still waiting is answered Rejected before it is replaced.
    if (r->current && r->current != request) {
      r->current->result = QuarelUserRequest_Result_Rejected;
      finish(r, nullptr);
    }
    if (r->current != request) {
      B(r)->claimReference(request);
      r->current = request;
    }
  }
  if (!(e.type & ~c->eventTypeMask) && !(e.sub & ~c->eventSubMask))
    UIControl_Control_fireEvent(c, &e);
  UIControl_Object_destroy(&c->object);
  Comp_unlock(engine);
}

void UIControl_InputRequest_Internal_onTerminate(Quarel_Context *, void *weak) {
  UIControl_Control *c = (UIControl_Control *)UIControl_Object_fromWeakRef((UIControl_Object *)weak);
  if (!c)
    return;
  // The broker has ended the request: the control forgets it and lets go
  // of the reference it took when the request arrived.
  UIControl_InputRequest *r = IR(c);
  QuarelUserRequest_Request *q = r->current;
  r->current = nullptr;
  if (q)
    B(r)->releaseReference(q);
  UIControl_Object_destroy(&c->object);
}

static char *copyOf(UIControl_InputRequest *r, int slot, const char *s) {
  Pal_Mem_free(r->copies[slot]);
  r->copies[slot] = s ? Ustring_strdup(s) : nullptr;
  return r->copies[slot];
}

static QuarelUserRequest_Request *currentOf(UIControl_Control *c, int kind) {
  UIControl_InputRequest *r = c ? IR(c) : nullptr;
  return r && r->current && (int)r->current->type == kind ? r->current : nullptr;
}

int UIControl_InputRequest_setAuthenticationValues(UIControl_Control *c, int32_t, const char *userName,
                                                   const char *password) {
  QuarelUserRequest_Request *q = currentOf(c, QuarelUserRequest_Type_Authentication);
  if (!q)
    return 0;
  UIControl_InputRequest *r = IR(c);
  QuarelUserRequest_Authentication *a = (QuarelUserRequest_Authentication *)q->requestData;
  char *u = copyOf(r, 0, userName), *p = copyOf(r, 1, password);
  if ((userName && !u) || (password && !p))
    return 1;
  if (a) {
    a->username = u;
    a->password = p;
  }
  q->result = QuarelUserRequest_Result_Accepted;
  return finish(r, a);
}

int UIControl_InputRequest_setPasswordValue(UIControl_Control *c, int32_t, const char *password) {
  QuarelUserRequest_Request *q = currentOf(c, QuarelUserRequest_Type_Document_Password);
  if (!q)
    return 0;
  UIControl_InputRequest *r = IR(c);
  char *p = copyOf(r, 0, password);
  if (password && !p)
    return 1;
  QuarelUserRequest_Password *d = (QuarelUserRequest_Password *)q->requestData;
  if (d)
    d->password = p;
  q->result = QuarelUserRequest_Result_Accepted;
  return finish(r, p);
}

int UIControl_InputRequest_setStringValue(UIControl_Control *c, int32_t, const char *text) {
  QuarelUserRequest_Request *q = currentOf(c, QuarelUserRequest_Type_String);
  if (!q)
    return 0;
  UIControl_InputRequest *r = IR(c);
  char *t = copyOf(r, 0, text);
  if (text && !t)
    return 1;
  QuarelUserRequest_String *d = (QuarelUserRequest_String *)q->requestData;
  if (d)
    d->string = t;
  q->result = QuarelUserRequest_Result_Accepted;
  return finish(r, t);
}

int UIControl_InputRequest_setSearchNextPageValue(UIControl_Control *c, int32_t, int flag) {
  QuarelUserRequest_Request *q = currentOf(c, QuarelUserRequest_Type_SearchNextPage);
  if (!q)
    return 0;
  q->result = flag ? QuarelUserRequest_Result_Accepted : QuarelUserRequest_Result_Rejected;
  return finish(IR(c), (void *)(intptr_t)q->result);
}
