// The document manager: the per-document thread that purges unattached
// objects and lays the document out when the tree changes. In this form the
// manager is not started, and notifications only report success.
#pragma once

#include "libraries/edr/edr.h"

// Tells the manager the tree changed; 0 (1 when out of memory).
int Edr_notifyDocManager(Edr *doc);
int Edr_ThreadManager_init(Edr *doc);
void Edr_ThreadManager_shutdown(Edr *doc);
void Edr_ThreadManager_finalise(Edr *doc);
int Edr_initialiseDocManager(Edr *doc);
void Edr_finaliseDocManager(Edr *doc);
void Edr_DocManager_activityFinalise(Edr *doc);
// Count the document's running activities (loads, frames); the manager
// lays out once none is left.
void Edr_DocManager_activityStarted(Edr *doc);
// Forgets the loading state of an earlier load before a new one starts.
void Edr_DocManager_resetState(Edr *doc);
void Edr_DocManager_activityCompleted(Edr *doc);
