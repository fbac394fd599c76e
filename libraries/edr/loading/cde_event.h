// The document engine's events on a document: the table of DOM event types
// (names, bubbling, cancelling), the chains of script event handlers that
// hang off groups, the dispatch of DOM events on each document's own event
// list (capture, target, bubble, clicks made of presses and releases, links
// followed), and link transitions with their insecure-content question.
#pragma once

#include <stdint.h>

#include "libraries/edr/edr.h"
#include "libraries/platform/alien_types.h"
#include "libraries/rasteriser/box.h"

// One script handler of a group, chained in the order added.
typedef struct Edr_EventHandler {
  int32_t type;        // index into the event-type table, 0-29
  int32_t phase;       // 1 capture, 0 target and bubble
  intptr_t listenerKey; // 0 for a handler from the document's markup
  uint16_t *text;      // owned
  intptr_t dynamicKey; // 0 from markup, nonzero when added while running
  struct Edr_EventHandler *next;
} Edr_EventHandler;

enum { Cde_EventType_Count = 30 };

// The document's click state: the group of the last press, the press time,
// the last click time and the click count (times in ms of the engine clock).
typedef struct CdeClickState {
  Edr_Obj pressed;
  uint32_t pressTime;
  uint32_t lastClickTime;
  int32_t clickCount;
} CdeClickState;

struct Event;
struct Event_Context;
struct Url;
struct Edr_DomRef;
struct Kelda_AgentLoadData;

// Makes the document's click state and its own event list, with
// CDE_handleDocumentEvent registered on it. 0, 1 or the event system's error.
int CDE_event_initialise(Edr *doc);
// Stops the event list taking events, handles those queued and removes the
// handlers (destruction calls it once the document is closing).
void CDE_event_shutdown(Edr *doc);
// Shuts the list down when still needed, frees it and the click state.
void CDE_event_finalise(Edr *doc);
// The document's event list, or null.
struct Event_Context *CDE_getDocumentEvents(Edr *doc);
// Handles the events queued on the document's list now (used where no
// worker pool drains it) or waits until they have been handled.
void CDE_processDocumentEvents(Edr *doc);
// Accepts script-run events; there is no script engine to run them.
void CDE_handleScriptRunEvent(Kelda_Context *ctx, struct Event *e, void *data, int *release);
// The index of the type named name (length units, any case); 30 for none.
int CDE_getEventType(const uint16_t *name, int length);
// The type's name ("onload" ...), or null outside 0-29.
const char *CDE_getEventName(int index);
// out = {bubbles, cancelable}; zeros outside 0-29.
void CDE_getEventTypeProperties(int index, int out[2]);
struct Edr_DomEvent;
// Stops the event's propagation (stopped = 1).
void CDE_stopPropagation(struct Edr_DomEvent *event);
// Prevents the event's default action when its type can be cancelled
// (prevented = the type's cancelable flag).
void CDE_preventDefault(struct Edr_DomEvent *event);
// Frees every event handler of a group (and their texts) and empties the
// chain; nothing for a group without handlers.
void CDE_removeAllEventHandlers(Edr *doc, Edr_Obj group);
// Frees a chain of handler entries with their texts.
void Edr_EventHandler_freeChain(Edr_EventHandler *entry);

// Event categories of the DOM event record.
enum { Cde_Event_UserInput = 2, Cde_Event_Load = 3, Cde_Event_Focus = 4, Cde_Event_Update = 5 };
enum {
  Cde_Event_MouseDown = 15,
  Cde_Event_MouseOver = 16,
  Cde_Event_MouseUp = 18,
  Cde_Event_MouseOut = 19,
  Cde_Event_Click = 20,
  Cde_Event_DoubleClick = 21,
  Cde_Event_Activate = 24
};

// Sends pointer event type to obj (null: the innermost focused object, in
// its own document): words 3 and 4 the first point ((0, 0) when null),
// words 5 and 6 the second point or else the centre of the object's
// laid-out box (0x7FFFFFFF both when it has none), word 13 low byte 1.
// The send's error (0 when nothing is focused), or the box lookup's.
int CDE_Event_sendMouseEvent(Edr *doc, Edr_Obj obj, int type, const Point *first,
                             const Point *second);

// The style property of an image group's attribute rule that marks it as a
// server-side image map.
enum { Cde_Style_ServerImageMap = 71 };
struct Edr_DomEvent;
struct Url;
// 1 when group is an image group marked as a server-side image map.
int CDE_isServerImageMap(Edr *doc, Edr_Obj group);
// Puts the click position of event (words 5 and 6, relative to the image's
// laid-out box, y upwards) into link's query as "X,Y" in the image's own
// pixels. Only for links without a scheme or over http(s); nothing for an
// empty box. 0 (also when nothing was done) or 1.
int CDE_handleServerImageMap(Edr *doc, const struct Edr_DomEvent *event, struct Url *link);

// Gathers group's handlers for the phase (1 capture, 0 target and bubble)
// and type; no script runs in this engine, so they are only counted (the
// read lock is let go where handler code would run). The count.
int CDE_runHandlers(Edr_Obj group, Edr *doc, int phase, int type);
// Dispatches a DOM event of doc through the target's ancestors (capture,
// target, bubble), with the default actions: a press and a release on the
// same group make a click and an activation, two clicks within 500 ms a
// double click; update events redraw or relay out their group; a finished
// onload completes an activity. A claimed target (word 2) is released.
void CDE_handleDocumentEvent(Kelda_Context *ctx, struct Edr_DomEvent *event, Edr *doc);

// Results of CDE_transition, and the flags its callers use.
enum { Cde_Transition_Dispatched = 0, Cde_Transition_Script = 1, Cde_Transition_Failed = 2 };
enum {
  Cde_Transition_Link = 1,
  Cde_Transition_LinkFlagged = 0x81,
  Cde_Transition_Frame = 16, // bit 0x10: keep the cache rule, never ask again
  Cde_Transition_Redirection = 33
};
// Asks for target to be loaded into ref's place (null: a new root), from
// doc (null allowed): resolved against doc's source, refused when the top
// document is secure and the user refuses insecure content, with the
// referrer its rules allow. The event takes target and loadData over (they
// are destroyed in every other case). 0, 1 for a script URL, 2 refused or
// failed.
int CDE_transition(Kelda_Context *ctx, Edr *doc, struct Url *target, const struct Edr_DomRef *ref, int flags,
                   struct Kelda_AgentLoadData *loadData);
// A top document's answer to insecure content.
enum { Cde_Insecure_NotAsked = 0, Cde_Insecure_Refused = 1, Cde_Insecure_Allowed = 2 };
// 1 when top may load target: anything but an insecure target of a top
// shown over https is allowed; for that the user is asked once (again after
// a refusal only with askAgain) and the answer is kept. A top without a
// readable source is refused (0).
int CDE_checkAllowUnsecuredObj(Kelda_Context *ctx, Edr *top, const struct Url *target, int askAgain);
