// The document engine's events on a document: its own event list and the
// event handlers of objects. In this form a document has neither.
#pragma once

#include "libraries/edr/edr.h"

int CDE_event_initialise(Edr *doc);
void CDE_event_finalise(Edr *doc);
// Removes every event handler of a group.
void CDE_removeAllEventHandlers(Edr *doc, Edr_Obj group);
