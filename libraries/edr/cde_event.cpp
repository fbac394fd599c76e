#include "libraries/edr/cde_event.h"

int CDE_event_initialise(Edr *doc) {
  (void)doc;
  return 0;
}

void CDE_event_finalise(Edr *doc) { (void)doc; }

void CDE_removeAllEventHandlers(Edr *doc, Edr_Obj group) {
  (void)doc;
  (void)group;
}
