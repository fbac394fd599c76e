// Script event handlers of groups ("onclick" and the like): set, found,
// listed as markup attributes and removed. The chain is read under the
// document's read lock and changed under its write lock; removed entries go
// to the document's free handler list, since a DOM dispatch may still walk
// them, and are freed with the document.
#pragma once

#include <stdint.h>

#include "libraries/edr/edr.h"

// Adds a handler of type (0-29) and phase to group; form must be 1; text is
// length units (null allowed). A markup handler (listener key 0) replaces
// the one of the same type; an equal dynamic one fails with 0x619. 0, 0x600
// null doc, 0x601 null or dead group, 0x620 bad type or form, 1 out of
// memory, or the write lock's error. A non-group gets nothing and 0.
int Edr_Obj_setEventHandler(Edr *doc, Edr_Obj group, int type, int phase, int form, const uint16_t *text,
                            int length, intptr_t dynamicKey, intptr_t listenerKey);
// 1 when group has a handler of type and listener key: *phase, a copy of its
// text (caller frees) and *dynamicKey are given where asked and *found set.
// 0 otherwise, *found untouched.
int Edr_Obj_getEventHandler(Edr *doc, Edr_Obj group, int type, int *phase, int *found, uint16_t **text,
                            intptr_t *dynamicKey, intptr_t listenerKey);
// Removes every entry equal in type, phase, dynamic key and listener key;
// 0 or the write lock's error.
int Edr_Obj_clearDynamicEventHandler(Edr *doc, Edr_Obj group, int type, int phase, intptr_t dynamicKey,
                                     intptr_t listenerKey);
// Removes every handler added while the document runs.
void Edr_Obj_clearDynamicEventHandlers(Edr *doc, Edr_Obj group);
int Edr_Obj_isDynamicEventHandler(Edr *doc, Edr_Obj group, intptr_t dynamicKey);
// ` onclick="text"` for each handler in order (the single quote when the
// text holds a double quote); the empty string without handlers; null when
// out of memory. Caller frees.
uint16_t *Edr_Obj_EventHandlers_toString(Edr *doc, Edr_Obj group);
// 1 when group has a handler of any of the types listed (count of them).
// No lock.
int Edr_Object_hasEventHandlerOfType(Edr_Obj group, const int *types, int count);
