// A debugging dump of a document and its object tree as text on a numbered
// debug stream (ufprintfchar). URLs are printed without their user
// information. The dump holds the document's read lock for its whole run
// (the Internal form runs under the caller's) and changes nothing.
#pragma once

#include "libraries/edr/edr.h"

// Edr_dumpTree(doc, stream, 0, 1, 0).
void Edr_dump(Edr *doc, int stream);
void Edr_dumpTree(Edr *doc, int stream, int childDocuments, int refcounts, int addresses);
// highlight (or null) is marked with "****".
void Edr_dumpInternal(Edr *doc, int stream, Edr_Obj highlight, int childDocuments, int refcounts, int addresses);
// One object and, for a group, its subtree.
void Edr_dumpObject(int stream, Edr *doc, Edr_Obj object, int indent, Edr_Obj highlight, int childDocuments,
                    int refcounts, int addresses);
