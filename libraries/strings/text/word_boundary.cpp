#include "libraries/strings/text/word_boundary.h"

namespace {

int isWhite(uint16_t c) { return c == 32 || (c >= 9 && c <= 13); }

int inWordScript(uint16_t c) {
  switch (c >> 8) {
  case 0x03: case 0x04: case 0x05: case 0x06: case 0x09: case 0x0A: case 0x0B: case 0x1E:
  case 0x20:
    return 1;
  default:
    return 0;
  }
}

int isDependent(uint16_t c) {
  return c == 0x0E31 || c == 0x0E33 || (c >= 0x0E34 && c <= 0x0E3A) || c == 0x0E45 ||
         (c >= 0x0E47 && c <= 0x0E4E);
}

int isUnit(uint16_t c) { return c > 0x1FF && !inWordScript(c) && !isDependent(c); }

int isHyphen(uint16_t c) {
  return c == 0x2D || c == 0x58A || c == 0x2010 || c == 0x2012 || c == 0x2013 || c == 0x2027 ||
         c == 0xAD || c == 0x2028;
}

} // namespace

int Text_WordBoundary_findNext(const uint16_t *text, int32_t *position) {
  int32_t i = *position;
  if (i > 0 && isUnit(text[i - 1])) {
    // A unit keeps the marks that follow it.
    int32_t start = i;
    while (text[i] != 0 && isDependent(text[i])) i++;
    *position = i;
    return i == start || text[i] != 0;
  }
  while (text[i] != 0 && !isWhite(text[i]) && (text[i] <= 0x1FF || inWordScript(text[i]))) i++;
  while (text[i] != 0 && isDependent(text[i])) i++;
  *position = i;
  return text[i] != 0;
}

int Text_WordBoundary_findPrevious(const uint16_t *text, int32_t *position) {
  int32_t pos = *position;
  uint16_t c = text[pos];
  if (isWhite(c) || isUnit(c) || c == 0x2014) return 1;
  int32_t i = pos - 1;
  while (i >= 0) {
    uint16_t p = text[i];
    if (isWhite(p) || isHyphen(p) || isUnit(p)) break;
    i--;
  }
  if (i < 0) return 0;
  int32_t b = i + 1;
  while (b > 0 && isDependent(text[b])) b--;
  *position = b;
  return 1;
}
