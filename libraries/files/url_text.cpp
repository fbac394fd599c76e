// Text helpers of the file subsystem; see url_text.h.
#include "libraries/files/url_text.h"

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"

// Each conversion measures its input, allocates a buffer and copies only if the allocation
// succeeded. Folding and percent decoding allocate nothing: one works on a small local string, the
// other rewrites the caller's buffer. The functions share no state.
uint32_t UrlText_fold(uint32_t cp) {
  if (cp >= 384) return cp;
  // The second unit terminates the one-character string handed to ustrtolower.
  uint16_t unit[2] = {(uint16_t)cp, 0};
  ustrtolower(unit);
  return unit[0];
}

uint16_t *UrlText_fromUtf8(const char *s) {
  if (s == nullptr) return nullptr;
  uint16_t *d = (uint16_t *)Pal_Mem_malloc(Ustring_getLengthOfUtf8AsUnicode(s) * sizeof(uint16_t));
  if (d != nullptr) Ustring_copyUtf8ToUnicode(d, s);
  return d;
}

char *UrlText_toUtf8(const uint16_t *s) {
  if (s == nullptr) return nullptr;
  size_t utf8Size, utf16Size;
  Ustring_calculateUtf8AndUnicodeSizes(s, &utf8Size, &utf16Size);
  char *d = (char *)Pal_Mem_malloc(utf8Size);
  if (d != nullptr) Ustring_copyUnicodeToUtf8(d, s);
  return d;
}

namespace {
int hexValue(uint16_t u) {
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}
} // namespace

int UrlText_percentDecode(uint16_t *s) {
  if (s == nullptr) return 0;
  int sawNul = 0;
  // Writing never overtakes reading, as an escape shrinks three units to one. Output is not
  // rescanned, so %2541 becomes %41, not A.
  uint16_t *out = s;
  for (const uint16_t *in = s; *in != 0;) {
    if (in[0] == '%') {
      int hi = hexValue(in[1]);
      // Skipping in[2] after a bad first digit avoids reading past the terminator when % comes
      // last.
      int lo = hi < 0 ? -1 : hexValue(in[2]);
      if (lo >= 0) {
        int v = hi * 16 + lo;
        // For %00 only the % is copied below; both zeros then follow as ordinary characters.
        if (v == 0) {
          sawNul = 1;
        } else {
          *out++ = (uint16_t)v;
          in += 3;
          continue;
        }
      }
    }
    *out++ = *in++;
  }
  *out = 0;
  return sawNul;
}
