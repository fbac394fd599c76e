#include "libraries/edr/edr_redirection.h"

int Edr_Redirection_initialise(Edr *doc) {
  (void)doc;
  return 0;
}

void Edr_Redirection_finalise(Edr *doc) { (void)doc; }
