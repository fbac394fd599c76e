/*
 * Does nothing in any call; creation reports success because there is no queue to build.
 */
#include "libraries/edr/edr_updateq.h"

int Edr_UpdateQ_create(Edr *doc) {
  (void)doc;
  return 0;
}

void Edr_UpdateQ_freeze(Edr *doc) { (void)doc; }

void Edr_UpdateQ_walk(Edr *doc, Edr_Obj target) {
  (void)doc;
  (void)target;
}

void Edr_UpdateQ_destroy(Edr *doc) { (void)doc; }
