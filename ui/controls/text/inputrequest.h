// Input requests: a control without display that lets the application
// answer the engine's user requests (authentication, document password,
// text, search on the next page). Registered for request kinds, it keeps
// the request that arrives, fires an event (class 0x201) that carries the
// request's data to the application's handlers, and passes the answer back
// to the user-request broker.
//
// At most one request is current: a new one replaces it, and the replaced
// one is answered Rejected so that its requester does not wait for ever.
// Answer strings are copied; the copies live until the next answer or the
// control's end. The control gives its kinds back to the broker when it
// ends; a request that still reaches it once gone is answered Rejected.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "ui/controls/base/control.h"

enum { UIControl_InputRequest_EventClass = 0x201 };

// The broker calls the input request makes (the user-request broker's by
// default; tests may put their own).
struct UIControl_InputRequest_Broker {
  int (*registerHandler)(Quarel_Context *core, QuarelUserRequest_Type type,
                         void (*handler)(Quarel_Context *, QuarelUserRequest_Request *, void *),
                         void (*terminate)(Quarel_Context *, void *), void *userData);
  int (*deRegisterHandler)(Quarel_Context *core, QuarelUserRequest_Type type);
  void (*claimReference)(QuarelUserRequest_Request *request);
  void (*releaseReference)(QuarelUserRequest_Request *request);
  int (*internalNotify)(Quarel_Context *core, QuarelUserRequest_Request *request, void *value);
};

struct UIControl_InputRequest {
  UIControl_Control control;
  Quarel_Context *core;
  QuarelUserRequest_Request *current;
  UIControl_Object *weak;          // the handlers' weak reference to this control
  int32_t registrations;           // kinds registered and not yet deregistered
  uint32_t kinds;                  // bit (kind - 0x10000) of each kind registered
  char *copies[2];                 // the strings of the last answer
  const UIControl_InputRequest_Broker *broker;
};

int UIControl_InputRequest_create(UIControlContext *context, UIControl_InputRequest **out);
void UIControl_InputRequest_Internal_create(UIControlContext *context, UIControl_Control *control);
void UIControl_InputRequest_Internal_destroy(UIControl_Object *control);
// 0; 1 when the broker could not queue it.
int UIControl_InputRequest_registerHandler(UIControl_Control *input, int32_t kind);
int UIControl_InputRequest_deregisterHandler(UIControl_Control *input, int32_t kind);
// Each answers the current request when it is of its kind (x is ignored):
// 0 also when there is none; 1 when the answer could not be delivered.
int UIControl_InputRequest_setAuthenticationValues(UIControl_Control *input, int32_t x,
                                                   const char *userName, const char *password);
int UIControl_InputRequest_setPasswordValue(UIControl_Control *input, int32_t x,
                                            const char *password);
int UIControl_InputRequest_setStringValue(UIControl_Control *input, int32_t x, const char *text);
int UIControl_InputRequest_setSearchNextPageValue(UIControl_Control *input, int32_t x, int flag);

// The handler the broker calls with a request (user data: the control's
// weak reference); the terminate function that forgets the current request
// and gives back the control's reference to it.
void UIControl_InputRequest_Internal_onRequest(Quarel_Context *core,
                                               QuarelUserRequest_Request *request, void *weak);
void UIControl_InputRequest_Internal_onTerminate(Quarel_Context *core, void *weak);
// Replaces the broker calls of one control (null: the broker's own).
void UIControl_InputRequest_Internal_setBroker(UIControl_Control *input,
                                               const UIControl_InputRequest_Broker *broker);
