// Error and information callback lists, and information-event targets.
//
// Engine code may register callbacks that see the error and information
// reports the engine core sends to the host. An Event_CbList holds both
// kinds side by side; within a kind a function is held once. Reporting
// calls the callbacks of that kind in list order until one says it has
// dealt with the report.
//
// An Event_TargetList says, per information-event code, whether such an
// event goes to the host, to the callbacks, or to both (the default).
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/platform/error.h"

struct List;

enum {
  Event_CbList_Error_NoList = Error_EventTargets + 0,     // no callback list given
  Event_CbList_Error_Refused = Error_EventTargets + 1,    // the list refused the new item
  Event_CbList_Error_Create = Error_EventTargets + 2,     // creating the callback list failed
  Event_TargetList_Error_NoList = Error_EventTargets + 3, // no target list given
  Event_TargetList_Error_Refused = Error_EventTargets + 4, // the target list refused the pair
  Event_TargetList_Error_Create = Error_EventTargets + 5  // creating the target list failed
};

enum {
  Event_Target_Host = 1,
  Event_Target_Callbacks = 2,
  Event_Target_Both = 3
};

// Nonzero when the callback has dealt with the report and later ones are
// not to be called.
typedef int (*Event_CbFn)(Quarel_Context *core, int code, void *reportData, void *itemData);

typedef struct List Event_CbList;

struct Event_TargetList {
  struct List *list; // pairs {code, target}
};

// 0 or 0x6502.
int Event_CbList_create(Event_CbList **out);
// Destroys the list and its items and nulls *list. Null is accepted.
void Event_CbList_destroy(Event_CbList **list);
// Adds fn of that kind with its data, placed as List_add places (0 head, 1
// tail, 2 before, 3 after the item of the same kind holding reference).
// 0 (also when fn is already registered for the kind: nothing changes), 1
// (memory), 0x6500 (null list) or 0x6501 (the list refused it).
int Event_CbList_errorEntryAdd(Event_CbList *list, Event_CbFn fn, Event_CbFn reference,
                               int placement, void *data);
int Event_CbList_infoEntryAdd(Event_CbList *list, Event_CbFn fn, Event_CbFn reference,
                              int placement, void *data);
// Removes fn of that kind; nothing when absent or for a null list.
void Event_CbList_errorEntryRemove(Event_CbList *list, Event_CbFn fn);
void Event_CbList_infoEntryRemove(Event_CbList *list, Event_CbFn fn);
// Calls that kind's callbacks in order until one returns nonzero. 0.
int Event_CbList_handleErrorEvent(Event_CbList *list, Quarel_Context *core, int code, void *data);
int Event_CbList_handleInfoEvent(Event_CbList *list, Quarel_Context *core, int code, void *data);

// 0, 8 (null out), 1 (memory) or 0x6505.
int Event_TargetList_create(Event_TargetList **out);
// Null *holder or holder is accepted; nulls *holder.
void Event_TargetList_destroy(Event_TargetList **holder);
// The code's target; 3 for a null holder or a code without a pair.
int Event_TargetList_getInfoTarget(Event_TargetList *holder, int code);
// Target 1 or 2 sets the code's pair; 3 removes it; other values change
// nothing. 0, 1 (memory), 0x6503 (null holder) or 0x6504.
int Event_TargetList_setInfoTarget(Event_TargetList *holder, int code, int target);
