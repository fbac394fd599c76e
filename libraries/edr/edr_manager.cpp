/*
 * Keeps a per-document count of running activities, changed only under managerMutex. The other
 * functions leave the document untouched, and those with a result return 0.
 */
#include "libraries/edr/edr_manager.h"

#include "libraries/edr/edr_document.h"

int Edr_notifyDocManager(Edr *doc) {
  (void)doc;
  return 0;
}

int Edr_ThreadManager_init(Edr *doc) {
  (void)doc;
  return 0;
}

void Edr_ThreadManager_shutdown(Edr *doc) { (void)doc; }

void Edr_ThreadManager_finalise(Edr *doc) { (void)doc; }

int Edr_initialiseDocManager(Edr *doc) {
  (void)doc;
  return 0;
}

void Edr_finaliseDocManager(Edr *doc) { (void)doc; }

void Edr_DocManager_activityFinalise(Edr *doc) { (void)doc; }

void Edr_DocManager_activityStarted(Edr *doc) {
  Pal_Thread_doMutexLock(&doc->managerMutex);
  doc->activityCount++;
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
}

void Edr_DocManager_activityCompleted(Edr *doc) {
  Pal_Thread_doMutexLock(&doc->managerMutex);
  // An unmatched completion leaves the count at 0, not -1, so the next start still brings it to 1.
  if (doc->activityCount > 0) doc->activityCount--;
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
}

void Edr_DocManager_resetState(Edr *doc) { (void)doc; }
