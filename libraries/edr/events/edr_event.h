// Document events: how the document model packs what happened (a load
// finished, a title was set, a focus change is asked for, a DOM event ...)
// into events on the engine's event system. Every payload lives in event
// memory and holds weak references to documents only, so a queued event
// never keeps a document alive; handlers turn the weak reference into a
// strong one and find nothing once the document is gone.
#pragma once

#include <stdint.h>

#include "libraries/edr/edr.h"

struct Event;
struct Event_Context;

enum {
  Edr_Info_DocumentDestroyed = 3,
  Edr_Info_Selection = 24, // the selection changed
  Edr_Info_FlowModeOn = 25,
  Edr_Info_FlowModeOff = 26
};

// Information event: kind, the document (for comparison only), a weak
// reference to it, a value.
typedef struct Edr_InfoEvent {
  int32_t kind;
  Edr *doc;
  Edr_WeakRef weak;
  intptr_t value;
} Edr_InfoEvent;

// Error event: category, value (such as the failing code), weak reference,
// message (event memory, owned) or null.
typedef struct Edr_ErrorEvent {
  int32_t category;
  intptr_t value;
  Edr_WeakRef weak;
  uint16_t *message;
} Edr_ErrorEvent;

enum {
  Edr_Request_Input = 0, // owns text and, when textCount is 1, text2
  Edr_Request_Focus = 3,
  Edr_Request_Blur = 4,
  Edr_Request_Object = 11 // holds a claimed handle on obj
};

typedef struct Edr_RequestEvent {
  int32_t kind;
  Edr_WeakRef weak;
  Edr_Obj obj;
  uint16_t *text;
  intptr_t word4;
  int32_t textCount;
  intptr_t word6;
  uint16_t *text2;
} Edr_RequestEvent;

// The DOM event record: category, type, releaseTarget, details (words 3 to
// 13), stopped, prevented, target.
typedef struct Edr_DomEvent {
  intptr_t word[17];
} Edr_DomEvent;
enum { Edr_DomEvent_KeyUp = 14 };

// Transition event: a link, frame or redirection asks for target to be
// loaded into the place ref names. Everything in it is owned by the event.
struct Url;
struct Kelda_AgentLoadData;
typedef struct Edr_TransitionEvent {
  Edr_WeakRef weak;       // the document the transition starts from, or null
  Edr_WeakRef parentWeak; // its parent, or null
  struct Url *target;
  struct Edr_DomRef *ref; // event memory
  int32_t flags;          // 1 a followed link, 0x81 one with link flag 2, 16 a frame, 33 a redirection
  intptr_t word;
  struct Kelda_AgentLoadData *loadData;
} Edr_TransitionEvent;

typedef struct Edr_ThumbEvent {
  intptr_t word0;
  Edr_WeakRef weak;
  intptr_t word2;
  intptr_t word3;
} Edr_ThumbEvent;

typedef struct Edr_ScriptRunEvent {
  Edr_WeakRef weak;
  uint16_t *text; // owned
  intptr_t word2;
  intptr_t word3;
} Edr_ScriptRunEvent;

// Dispatchers: 0, 1 when event memory is exhausted, or Event_dispatch's
// result (56 when the queue is frozen). The event system is the context's
// main one.
//
// Information event of kind about doc (null allowed). Kinds 2 and 48, and
// kind 1 for no document or one that shows itself while loading, replace
// nothing but are dropped when an equal one is already queued.
int Edr_Event_dispatchInfoActual(Kelda_Context *ctx, int kind, Edr *doc, intptr_t value);
// As above without a weak reference and never coalesced.
int Edr_Event_dispatchInfoNoWeak(Kelda_Context *ctx, int kind, Edr *doc, intptr_t value);
// The message (event memory) is taken over, and freed when the event cannot be made.
int Edr_Event_dispatchErrorActual(Edr *doc, Kelda_Context *ctx, int32_t category, intptr_t value,
                                  uint16_t *message);
// request->weak names the document (a plain document pointer, not counted);
// the event takes the references of its kind. Texts of an input request are
// taken over.
int Edr_Event_dispatchRequest(Kelda_Context *ctx, const Edr_RequestEvent *request, Edr *doc);
// The record goes to doc's own event list (the engine's main one when doc
// has none).
int Edr_Event_dispatchDocument(Edr *doc, const Edr_DomEvent *record);
// Transition on the engine's main event system. The event takes over
// target, *ref (copied into event memory; the caller's words must not be
// destroyed afterwards) and loadData, and destroys them when it cannot be
// made (1).
int Edr_Event_dispatchTransition(Kelda_Context *ctx, Edr *doc, struct Url *target, struct Edr_DomRef *ref,
                                 int32_t flags, struct Kelda_AgentLoadData *loadData);
int Edr_Event_dispatchThumb(Edr *doc, Kelda_Context *ctx, intptr_t word0, intptr_t word2, intptr_t word3);
// The weak reference and the text are taken over (destroyed on failure).
int Edr_Event_dispatchScriptRun(Kelda_Context *ctx, const Edr_ScriptRunEvent *run);

// Hooks installed on the events made here.
int Edr_Event_copy(struct Event *source, struct Event *destination);
void Edr_Event_destroy(struct Event *event, void *dataWord);
int Edr_Event_compare(struct Event *newEvent, struct Event *queued);
int Edr_Event_compareInputRequest(struct Event *newEvent, struct Event *queued);

// A question to the user about a document: kind 1 carries two texts, kind 2
// one; the answer is written to answer. The dispatcher fills weak.
typedef struct Edr_ConfirmRecord {
  int32_t kind;
  Edr_WeakRef weak;
  intptr_t word;
  char *text1;
  char *text2;
  int answer;
} Edr_ConfirmRecord;

// Puts the question and waits for the answer (in record->answer). 0 or the
// confirmation's error.
int Edr_Event_dispatchEdrConfirm(Edr *doc, Kelda_Context *ctx, Edr_ConfirmRecord *record);
