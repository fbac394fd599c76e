// Word boundaries in 16-bit text, as line breaking, minimum widths, the
// renderers' text cut-offs and search context find them: white space and
// hyphens end a word, a character of a script written without spaces is a
// unit of its own and keeps the combining marks that follow it.
#pragma once

#include <stdint.h>

// *position (1 when called from the start of a unit) becomes the length of
// the unit that starts at text; 1 when the unit ends at a boundary
// character, 0 when it reaches the end (the NUL) of the text.
int Text_WordBoundary_findNext(const uint16_t *text, int32_t *position);
// Moves *position back to where the word containing it may be broken; 1
// when a boundary was found, 0 when the word runs back to the start.
int Text_WordBoundary_findPrevious(const uint16_t *text, int32_t *position);
