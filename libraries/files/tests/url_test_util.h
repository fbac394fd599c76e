// Helpers for the file subsystem's tests: 16-bit text from literals and
// back, so that tables of cases can be written as plain strings.
#pragma once

#include <stdint.h>

#include <string>

#include "libraries/files/url.h"
#include "libraries/files/url_text.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"

// A 16-bit copy of UTF-8 text that lives as long as the object.
struct U16 {
  std::u16string s;
  explicit U16(const char *utf8) {
    uint16_t *w = UrlText_fromUtf8(utf8);
    for (uint16_t *p = w; *p != 0; p++) s.push_back((char16_t)*p);
    Pal_Mem_free(w);
  }
  operator const uint16_t *() const { return reinterpret_cast<const uint16_t *>(s.c_str()); }
};

// UTF-8 text of a 16-bit string that the engine allocated; frees it.
// A null string reads as "(null)".
inline std::string Utf8Take(uint16_t *w) {
  if (w == nullptr) return "(null)";
  char *c = UrlText_toUtf8(w);
  std::string r = c;
  Pal_Mem_free(c);
  Pal_Mem_free(w);
  return r;
}

inline std::string Utf8Of(const uint16_t *w) {
  if (w == nullptr) return "(null)";
  char *c = UrlText_toUtf8(w);
  std::string r = c;
  Pal_Mem_free(c);
  return r;
}

inline std::string UrlText(const Url *url, int mask = Url_All) { return Utf8Take(Url_toString(url, mask)); }

inline Url *UrlOf(const char *text) { return Url_create(U16(text)); }
