/*
 * Every hook ignores its document; creation and processing report 0, the others do nothing.
 */
#include "libraries/edr/cde_ondemand.h"

int Cde_onDemandCreate(Edr *doc) {
  (void)doc;
  return 0;
}

void Cde_onDemandShutdownCallbacks(Edr *doc) { (void)doc; }

void Cde_onDemandDestroy(Edr *doc) { (void)doc; }

int Cde_onDemandProcess(Edr *doc) {
  (void)doc;
  return 0;
}
