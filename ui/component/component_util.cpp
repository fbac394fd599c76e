/*
 * Measures each text first, allocates one block of that size and fills it; the caller owns the
 * result.
 */
#include "ui/component/component_util.h"

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"

char *Component_strdup(const char *text) {
  if (text == nullptr) return nullptr;
  size_t n = 0;
  while (text[n] != '\0') n++;
  char *copy = (char *)Pal_Mem_malloc(n + 1);
  if (copy == nullptr) return nullptr;
  // The inclusive bound copies the terminator too: "ab" gives n = 2 and three bytes.
  for (size_t i = 0; i <= n; i++) copy[i] = text[i];
  return copy;
}

char *Component_utf8FromUnicode(const uint16_t *text) {
  if (text == nullptr) return nullptr;
  size_t bytes = 0, units = 0;
  Ustring_calculateUtf8AndUnicodeSizes(text, &bytes, &units);
  // Only the byte count matters here; units goes unused.
  char *out = (char *)Pal_Mem_malloc(bytes);
  if (out == nullptr) return nullptr;
  Ustring_copyUnicodeToUtf8(out, text);
  return out;
}

uint16_t *Component_unicodeFromUtf8(const char *text) {
  if (text == nullptr) return nullptr;
  size_t units = Ustring_getLengthOfUtf8AsUnicode(text);
  // units counts 16-bit words, so it is scaled to bytes; no terminator is added here.
  uint16_t *out = (uint16_t *)Pal_Mem_malloc(units * sizeof *out);
  if (out == nullptr) return nullptr;
  Ustring_copyUtf8ToUnicode(out, text);
  return out;
}
