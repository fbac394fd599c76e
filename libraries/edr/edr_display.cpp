/*
 * Display setup reports success and teardown does nothing; neither reads the document.
 */
#include "libraries/edr/edr_display.h"

int Edr_Display_initDocument(Edr *doc) {
  (void)doc;
  return 0;
}

void Edr_Display_finDocument(Edr *doc) { (void)doc; }
