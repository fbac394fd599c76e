// Small helpers shared by the component classes: 8-bit and 16-bit text
// copies through the engine allocator.
#pragma once

#include <stdint.h>

// A new copy of text, or null (null text or no memory).
char *Component_strdup(const char *text);
// New UTF-8 text of a 16-bit string, or null.
char *Component_utf8FromUnicode(const uint16_t *text);
// New 16-bit text of UTF-8, or null.
uint16_t *Component_unicodeFromUtf8(const char *text);
