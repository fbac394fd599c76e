#include "libraries/edr/edr_manager.h"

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
