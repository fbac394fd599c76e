// The document engine's events on a document: the table of DOM event types
// (names, bubbling, cancelling) and the chains of script event handlers that
// hang off groups. A document has no event list of its own yet: DOM events
// go to the engine's main event system.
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

// Makes (and frees) the document's click state. 0 or 1.
int CDE_event_initialise(Edr *doc);
void CDE_event_finalise(Edr *doc);
// The index of the type named name (length units, any case); 30 for none.
int CDE_getEventType(const uint16_t *name, int length);
// The type's name ("onload" ...), or null outside 0-29.
const char *CDE_getEventName(int index);
// out = {bubbles, cancelable}; zeros outside 0-29.
void CDE_getEventTypeProperties(int index, int out[2]);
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
