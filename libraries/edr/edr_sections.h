// Sections of a document: the children of its root group. In this form a
// change to one section does not yet mark the sections after it.
#pragma once

#include "libraries/edr/edr.h"

// Marks every object of every section after section changed; 0 or 1.
int Edr_markSubsequentSectionsAsChanged(Edr *doc, Edr_Obj section);
