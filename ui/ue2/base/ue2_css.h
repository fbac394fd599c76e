// Lookups of single values in a text of style declarations
// ("name: value; name: value"), as the selection-style call of the
// document control returns it. No style sheet is parsed: a property is
// found by its exact name at the start of the text or after a blank or a
// ";", and its value runs from after the ":" to the next ";" (or the end),
// with surrounding blanks removed.
#pragma once

// A new copy (freed with UE2Mem_free) of the value of name in text; null
// when absent, empty, or for null arguments.
char *UE2Css_getPropValue(const char *text, const char *name);
// The value's first character inside text (not a copy, not terminated at
// the ";"), or null.
const char *UE2Css_findPropValue(const char *text, const char *name);
// 1 when the "font-weight" value is exactly "bold", "700", "800" or "900";
// 0 otherwise and for a null text.
int UE2Css_isBold(const char *text);
