// The UI-event component ("UI_Event Component", 0x1020008) and its handler
// sinks (0x1020007).
//
// Input reaches the UI layer as UI events whose first word is the type: 1
// key, 2 pointer, 32 input-method text. The component hands each to the
// one sink registered for its type; types 8 and 63 are kept but never
// dispatched. A sink belongs to another component: its references are its
// owner's, and the owner fills its processing slot and removes it (type 0)
// before it goes away. The component holds no references on its sinks.
#pragma once

#include <stdint.h>

#include "ui/component/component_mgr.h"

enum {
  UIEvent_Key = 1,
  UIEvent_Pointer = 2,
  UIEvent_Kept8 = 8,
  UIEvent_Text = 32,
  UIEvent_Kept63 = 63
};

// A UI event: the type, then its words (key: code, pressed; pointer: x, y,
// phase 0 down 1 move 2 up, pointer id; text: a UTF-8 pointer in text) and
// the time stamp of a pointer event in milliseconds.
typedef struct UIEvent {
  int32_t type;
  int32_t words[4];
  const char *text;
  uint32_t time;
} UIEvent;

typedef struct IUIEventHandlerClass IUIEventHandlerClass;
typedef int (*IUIEventHandler_ProcessFn)(IUIEventHandlerClass *sink, const UIEvent *event);

struct IUIEventHandlerClass {
  IUnknownSink sink;
};

struct IUIEventHandler_Methods {
  IUnknown_Methods unknown;
  IUIEventHandler_ProcessFn processUIEvent; // non-zero: consumed
};

typedef struct IUIEventComponentClass {
  IUnknownBaseClass base;
  char *name;
  IUIEventHandlerClass *keyHandler;     // type 1
  IUIEventHandlerClass *pointerHandler; // type 2
  void *reserved;
  IUIEventHandlerClass *handler8;
  IUIEventHandlerClass *textHandler;    // type 32
  IUIEventHandlerClass *handler63;
} IUIEventComponentClass;

struct IUIEventComponent_Methods {
  IComponent_Methods component;
  struct IErrorClass *(*registerForEvents)(IUIEventComponentClass *c, int type,
                                           IUIEventHandlerClass *sink);
  int (*processUIEvent)(IUIEventComponentClass *c, const UIEvent *event);
};

// 0; 8 for a null context or out; 1 for memory.
int UIEventsComponent_create(Kelda_Context *ctx, IUIEventComponentClass **out);
// Type 1, 2, 8, 32 or 63 sets that type's sink; 0 removes sink from every
// type; other types change nothing. Engine error 8 for a null component or
// sink.
struct IErrorClass *IUIEventComponent_registerForEvents(IUIEventComponentClass *c, int type,
                                                        IUIEventHandlerClass *sink);
// The result of the sink for the event's type, or 0.
int IUIEventComponent_processUIEvent(IUIEventComponentClass *c, const UIEvent *event);
// The result of the sink held in the cell, or 0 when the cell is empty.
int IUIEventComponent_sendEvent(IUIEventHandlerClass **cell, const UIEvent *event);

// A new sink of the owner, whose processing slot answers 1 until the owner
// fills it; null when memory fails. The owner frees it with
// IUnknownBaseClass_release.
IUIEventHandlerClass *IUIEventHandlerClass_create(Kelda_Context *ctx, InterfaceID ownerId,
                                                  IUnknownBaseClass *owner);
// Fills the sink's processing slot.
void IUIEventHandler_setProcess(IUIEventHandlerClass *sink, IUIEventHandler_ProcessFn fn);
