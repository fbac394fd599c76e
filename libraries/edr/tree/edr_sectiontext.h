// The plain text of one section, produced in UTF-8 chunks for a caller that
// speaks or searches it: blocks end lines, inline content runs on. The
// document's read lock and its style-sheet locks are held for the whole run;
// nothing changes the document.
#pragma once

#include <stddef.h>

#include "libraries/edr/edr.h"

// Called when the buffer is full and once at the end with the buffer
// holding that many bytes of UTF-8 and a NUL; nonzero ends the run.
typedef int (*Edr_SectionTextFlushFn)(void *userData);

// Sections: the root group's children that are groups.
int Edr_getSectionCount(Edr *doc);
int Edr_Internal_getSectionCount(Edr *doc);
// The text of section (from 0) through buffer (bufferSize bytes, at least 5
// so that any character fits: 8 otherwise). 0x60b for no such section, else
// the first error of a flush, the style computation or the iterator.
int Edr_getSectionText(Edr *doc, int section, Edr_SectionTextFlushFn flush, void *userData, char *buffer,
                       size_t bufferSize);
