// Percent-encoding of 8-bit (UTF-8) text for URLs, query strings and OAuth
// signature bases, with upper-case hexadecimal digits.
//
// PercentageEscaper keeps letters, digits and a caller-chosen set and
// appends to a String_Buffer; PecentEncoding_percentEncodeUtf8 escapes by one
// of three fixed tables and returns a new string. The e-mail and password
// tables are for the user-information part of a URL and keep only RFC 3986's
// unreserved characters, so no "@", ":" or "/" can change the URL's host.
#pragma once

#include <stdint.h>

#include "libraries/strings/text/string_buffer.h"

typedef struct PercentageEscaper {
  uint32_t *keep; // keep flags indexed by character
  uint32_t count;
  const char *hexDigits;
} PercentageEscaper;

enum {
  PecentEncoding_TableEmail = 0,
  PecentEncoding_TablePassword = 1,
  PecentEncoding_TablePartial = 2
};

// set: extra characters to keep (NUL-terminated). 0, or 1 when out of memory.
int PercentageEscaper_create(const char *set, PercentageEscaper **escaper);
// Appends string8 escaped; the first append error, else 0.
int PercentageEscaper_escape(PercentageEscaper *escaper, const char *string8,
                             String_Buffer *buffer);
// As above for 16-bit text: unkept characters are written as the escaped
// bytes of their UTF-8 form; a surrogate pair is joined into one character
// first, and a lone surrogate is written as U+FFFD.
int PercentageEscaper_escapeUnicode(PercentageEscaper *escaper, const uint16_t *string16,
                                    String_Buffer *buffer);
void PercentageEscaper_destroy(PercentageEscaper **escaper);

// A new escaped copy by table 0, 1 or 2 (also stored in *out); null when out
// of memory or for another table.
char *PecentEncoding_percentEncodeUtf8(const char *string8, int table, char **out);
