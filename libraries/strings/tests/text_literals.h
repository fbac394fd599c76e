// 16-bit test strings from 8-bit literals (bytes widened as Latin-1).
#pragma once

#include <stdint.h>

#include <string>

inline std::u16string U(const char *s) {
  std::u16string u;
  for (; *s; ++s) u += (char16_t)(unsigned char)*s;
  return u;
}

inline const uint16_t *P(const std::u16string &s) { return (const uint16_t *)s.c_str(); }
