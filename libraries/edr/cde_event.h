// The document engine's events on a document: the table of DOM event types
// (names, bubbling, cancelling) and the chains of script event handlers that
// hang off groups. A document has no event list of its own yet: DOM events
// go to the engine's main event system.
#pragma once

#include <stdint.h>

#include "libraries/edr/edr.h"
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
enum { Cde_Event_MouseOver = 16, Cde_Event_MouseOut = 19 };

// Sends pointer event type to obj (null: the innermost focused object, in
// its own document): words 3 and 4 the first point ((0, 0) when null),
// words 5 and 6 the second point or else the centre of the object's
// laid-out box (0x7FFFFFFF both when it has none), word 13 low byte 1.
// The send's error (0 when nothing is focused), or the box lookup's.
int CDE_Event_sendMouseEvent(Edr *doc, Edr_Obj obj, int type, const Point *first,
                             const Point *second);
