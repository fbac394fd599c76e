// Helpers shared by the files of the document model; not for other
// subsystems.
#pragma once

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_object.h"

// Raise and lower an object's count under the document mutex with no live
// or finalised test. The raise refuses to overflow (0x629); the lower only
// undoes the caller's own raise.
int Edr_Internal_incRefcount(Edr *doc, Edr_Obj obj);
void Edr_Internal_decRefcount(Edr *doc, Edr_Obj obj);

// A compact-path object lets go of its block: one share and one user less
// under the write lock (taken without interruption; the caller holds no lock
// of doc). The last user frees the block.
void Edr_compactPath_blockRelease(Edr *doc, Edr_CompactPathBlock *block);

// The document manager's own steps. With managerMutex held:
// Edr_rescheduleLayout arms the one-shot layout timer for a pass of kind
// (1 a retry after the short delay, 2 after the document's layout delay);
// 0, or the timer's error with no pass pending. Edr_manager is the body of
// the manager's worker (data is the document): it turns until no run-now
// request is left.
int Edr_rescheduleLayout(Edr *doc, int kind);
void Edr_manager(void *data);
// The layout timer's function (info is the timer's Event_TimerInfo, whose
// data is the document): sends the document its timer-expired information
// event. Edr_processEvent is the document's handler of information events:
// it turns them into the manager's actions (timer expired, refresh, toggle,
// display started, finished or interrupted, animated content).
void Edr_updateTimer(Kelda_Context *ctx, void *info);
void Edr_processEvent(Kelda_Context *ctx, struct Event *event, void *data, int *release);

// The steps of the tree walks over sections: the pre step notes in *data
// (an int) whether the object had its changed flag, the post step clears the
// flag; Edr_hasLinkCb sets *data (an int) and stops the walk at the first
// group whose optional record has a link.
int Edr_detectChangedPreCallback(Edr *doc, Edr_Obj obj, int *stop, int *skip, void *data);
int Edr_detectChangedPostCallback(Edr *doc, Edr_Obj obj, int *stop, void *data);
int Edr_hasLinkCb(Edr *doc, Edr_Obj obj, int *stop, void *data);

// Adds a copy of the attribute entry (name and value) at the front of the
// group's attributes, replacing an entry of that name (any case). The
// caller holds the write lock and passes a live group. 0; 8 for an entry
// that is not an ordinary attribute; 1 when memory runs out (nothing
// changed).
int Edr_setPropertyValueXInternal(Edr *doc, Edr_Obj group, const struct Edr_Attribute *entry);
