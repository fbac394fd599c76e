// The input-request interface class: the invisible control through which
// the application answers the questions the engine asks the user (a login,
// a document password, a line of text, whether a search goes on to the
// next page).
//
// Registering a client event object for exactly one of the four event bits
// (mask low 0, mask high 1, 2, 4 or 8) also makes the implementation
// (ui/controls/text/inputrequest.h) the user-request broker's handler of the
// matching kind (0x10001, 0x10005, 0x10002, 0x1001A); other masks register
// no kind. The implementation fires each request as an event of class
// 0x201, low word 0 and that bit, which reaches slots 3-6 of the client
// event object (IControlEvent_InputRequestMethods) with 0 as its first
// value. Slots 65-68 pass the application's answer back; an answer of the
// wrong kind, or with nothing pending, does nothing and succeeds.
#pragma once

#include <stdint.h>

#include "ui/interfaces/ctrl_base.h"

enum {
  IControlInputRequestClass_ID = 0x106001C,
  IControlInputRequest_SlotCount = 69,
  IControlInputRequest_EventClass = 0x201,
  IControlInputRequest_ModelType = 1
};

typedef struct IControlInputRequest_Methods {
  IControlBase_Methods common;
  IErrorClass *(*setAuthenticationValues)(IControlObj *self, intptr_t reserved, const char *userName,
                                          const char *password);                              // 65
  IErrorClass *(*setStringValue)(IControlObj *self, intptr_t reserved, const char *text);     // 66
  IErrorClass *(*setPasswordValue)(IControlObj *self, intptr_t reserved, const char *password); // 67
  IErrorClass *(*setSearchNextPageValue)(IControlObj *self, intptr_t reserved, int32_t goOn);  // 68
} IControlInputRequest_Methods;
ICONTROL_SLOT(IControlInputRequest_Methods, setAuthenticationValues, 65);
ICONTROL_SLOT(IControlInputRequest_Methods, setSearchNextPageValue, 68);
static_assert(sizeof(IControlInputRequest_Methods) == IControlInputRequest_SlotCount * sizeof(void *));

// A new input request with one reference, or null.
IUnknownBaseClass *IControlInputRequestClass_new(Kelda_Context *ctx);
// Null object: error 8; otherwise nothing to do (null).
IErrorClass *IControlInputRequestClass_initialise(IControlBaseClass *self, const char *name, intptr_t argument,
                                                  struct UiModel *model);
void IControlInputRequestClass_destructor(IUnknownBaseClass *self);
// 0, 0x1060000 and 0x106001C; nothing else (no animation facet).
IUnknownBaseClass *IControlInputRequestClass_queryInterface(IUnknownBaseClass *self, InterfaceID id);
IErrorClass *IControlInputRequestClass_registerEventHandler(IControlBaseClass *self, intptr_t ignored,
                                                            uint32_t maskLow, uint32_t maskHigh,
                                                            IUnknownBaseClass *client);
IErrorClass *IControlInputRequestClass_deregisterEventHandler(IControlBaseClass *self, intptr_t ignored,
                                                              uint32_t maskLow, uint32_t maskHigh,
                                                              IUnknownBaseClass *client);
// The delivery of input-request events to a client event object: 1 when
// delivered, 0 for a disabled control, no client or another event.
uint32_t IControlInputRequestClass_onEventhandler(void *record, struct UIControl_Control *source,
                                                  const struct UIControl_Event *event);
// The answers; the texts are copied by the implementation.
IErrorClass *IControlInputRequestClass_setAuthenticationValues(IControlBaseClass *self, intptr_t reserved,
                                                               const char *userName, const char *password);
IErrorClass *IControlInputRequestClass_setStringValue(IControlBaseClass *self, intptr_t reserved, const char *text);
IErrorClass *IControlInputRequestClass_setPasswordValue(IControlBaseClass *self, intptr_t reserved,
                                                        const char *password);
IErrorClass *IControlInputRequestClass_setSearchNextPageValue(IControlBaseClass *self, intptr_t reserved,
                                                              int32_t goOn);
// The user-request kind of one event bit of the high word (0 for any other
// mask).
int32_t IControlInputRequestClass_kindOfMask(uint32_t maskLow, uint32_t maskHigh);
