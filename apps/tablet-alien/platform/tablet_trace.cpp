// Escaping of the text the host writes to its terminal; see tablet_trace.h.
#include "apps/tablet-alien/platform/tablet_trace.h"

#include <stdio.h>
#include <string.h>

namespace {

void escapeByte(std::string *out, unsigned char b) {
  char code[5];
  snprintf(code, sizeof code, "\\x%02x", b);
  out->append(code);
}

// The length of the well-formed UTF-8 sequence at p (at most n bytes), or 0.
size_t sequenceLength(const unsigned char *p, size_t n) {
  unsigned char b = p[0];
  size_t len = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
  if (len == 0 || len > n) return 0;
  for (size_t i = 1; i < len; i++)
    if ((p[i] & 0xC0) != 0x80) return 0;
  // Overlong forms, surrogates and values above U+10FFFF.
  if ((b == 0xE0 && p[1] < 0xA0) || (b == 0xED && p[1] > 0x9F) || (b == 0xF0 && p[1] < 0x90) ||
      (b == 0xF4 && p[1] > 0x8F))
    return 0;
  return len;
}

} // namespace

std::string Tablet_printable(const char *text, bool keepFinalNewline) {
  std::string out;
  if (text == nullptr) return out;
  size_t n = strlen(text);
  bool finalNewline = keepFinalNewline && n > 0 && text[n - 1] == '\n';
  if (finalNewline) n--;
  const unsigned char *p = (const unsigned char *)text;
  for (size_t i = 0; i < n;) {
    unsigned char b = p[i];
    if (b < 0x80) {
      if (b < 0x20 || b == 0x7F) escapeByte(&out, b);
      else out.push_back((char)b);
      i++;
      continue;
    }
    size_t len = sequenceLength(p + i, n - i);
    // U+0080 to U+009F, the C1 controls, are escaped as their two bytes.
    if (len == 0 || (b == 0xC2 && p[i + 1] <= 0x9F)) {
      size_t bad = len == 0 ? 1 : len;
      for (size_t k = 0; k < bad; k++) escapeByte(&out, p[i + k]);
      i += bad;
      continue;
    }
    out.append(text + i, len);
    i += len;
  }
  if (finalNewline) out.push_back('\n');
  return out;
}
