/*
 * Moves integers between C arguments and a byte buffer by walking a short format string alongside
 * a variable argument list. Both directions share element, which parses one repeat count and
 * letter at a time, and itemSize, whose 0 marks a letter as unknown and ends the walk with -1.
 * Values go through shifts a byte at a time, so neither the host's byte order nor the alignment of
 * the buffer matters.
 */
#include "libraries/strings/text/pack.h"

#include <stdarg.h>
#include <stdint.h>

namespace {

int itemSize(char letter) {
  switch (letter) {
    case 'c':
      return 1;
    case 's':
      return 2;
    case 'l':
      return 4;
    default:
      return 0;
  }
}

void putLittle(unsigned char *p, uint32_t value, int size) {
  // Lowest byte first: 0x0102 with size 2 is stored as 02 01.
  for (int i = 0; i < size; i++) p[i] = (unsigned char)(value >> (8 * i));
}

uint32_t getValue(const unsigned char *p, int size, bool bigEndian) {
  uint32_t v = 0;
  // The bytes 01 02 give 0x0102 in big-endian order, and 0x0201 in the other branch, which starts
  // from the last byte.
  if (bigEndian) {
    for (int i = 0; i < size; i++) v = (v << 8) | p[i];
  } else {
    for (int i = size - 1; i >= 0; i--) v = (v << 8) | p[i];
  }
  return v;
}

// Reads an element's repeat count and letter; advances *f past them.
// Returns false for a missing letter; *star is set for an array element.
bool element(const char **f, unsigned long *count, char *letter, bool *star) {
  const char *p = *f;
  *star = false;
  *count = 1;
  if (*p == '*') {
    *star = true;
    p++;
  } else if (*p >= '0' && *p <= '9') {
    unsigned long n = 0;
    while (*p >= '0' && *p <= '9') n = n * 10 + (unsigned long)(*p++ - '0');
    *count = n;
  }
  *letter = *p;
  // Staying on the terminator lets the callers' loops end. A count without a letter, as in "3",
  // fails because itemSize gives 0 for the terminator.
  if (*p != '\0') p++;
  *f = p;
  return itemSize(*letter) != 0;
}

} // namespace

int pack(unsigned char *destination, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  unsigned char *p = destination;
  const char *f = format;
  while (*f != '\0') {
    unsigned long count;
    char letter;
    bool star;
    if (!element(&f, &count, &letter, &star)) {
      va_end(ap);
      return -1;
    }
    int size = itemSize(letter);
    if (star) {
      int n = va_arg(ap, int);
      const void *array = va_arg(ap, const void *);
      for (int i = 0; i < n; i++) {
        uint32_t v = size == 1   ? ((const uint8_t *)array)[i]
                     : size == 2 ? ((const uint16_t *)array)[i]
                                 : ((const uint32_t *)array)[i];
        putLittle(p, v, size);
        p += size;
      }
    } else {
      for (unsigned long i = 0; i < count; i++) {
        // Arguments narrower than int are promoted when passed through an ellipsis, so int is
        // fetched for the one- and two-byte letters too.
        putLittle(p, (uint32_t)va_arg(ap, int), size);
        p += size;
      }
    }
  }
  va_end(ap);
  return (int)(p - destination);
}

int unpack(const unsigned char *source, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  const unsigned char *p = source;
  const char *f = format;
  bool bigEndian = false;
  // A byte order mark is recognised only here, before the first element; pack has no such step and
  // returns -1 for a leading "<".
  if (*f == '<' || *f == '=') {
    f++;
  } else if (*f == '>') {
    bigEndian = true;
    f++;
  }
  while (*f != '\0') {
    unsigned long count;
    char letter;
    bool star;
    if (!element(&f, &count, &letter, &star)) {
      va_end(ap);
      return -1;
    }
    int size = itemSize(letter);
    if (star) {
      int n = va_arg(ap, int);
      void *array = va_arg(ap, void *);
      // A zero or negative n moves nothing, though both of its arguments have been consumed.
      for (int i = 0; i < n; i++) {
        uint32_t v = getValue(p, size, bigEndian);
        if (size == 1)
          ((uint8_t *)array)[i] = (uint8_t)v;
        else if (size == 2)
          ((uint16_t *)array)[i] = (uint16_t)v;
        else
          ((uint32_t *)array)[i] = v;
        p += size;
      }
    } else {
      for (unsigned long i = 0; i < count; i++) {
        uint32_t v = getValue(p, size, bigEndian);
        if (size == 1)
          *va_arg(ap, uint8_t *) = (uint8_t)v;
        else if (size == 2)
          *va_arg(ap, uint16_t *) = (uint16_t)v;
        else
          *va_arg(ap, uint32_t *) = v;
        p += size;
      }
    }
  }
  va_end(ap);
  return (int)(p - source);
}
