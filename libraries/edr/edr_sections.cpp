/*
 * Returns 0 without reading the section or marking anything.
 */
#include "libraries/edr/edr_sections.h"

int Edr_markSubsequentSectionsAsChanged(Edr *doc, Edr_Obj section) {
  (void)doc;
  (void)section;
  return 0;
}
