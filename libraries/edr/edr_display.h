// Display callbacks: the sets through which layout reports changed areas of
// a document. In this form a document has no sets.
#pragma once

#include "libraries/edr/edr.h"

int Edr_Display_initDocument(Edr *doc);
void Edr_Display_finDocument(Edr *doc);
