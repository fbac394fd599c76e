// Shared inside the Url module: reading segments of either form.
//
// A segment value is absent (both pointers null), 16-bit text or UTF-8 text
// (the packed form keeps ASCII-heavy segments as UTF-8).
#pragma once

#include <stdint.h>

#include "libraries/files/url.h"

struct Url_Segment {
  const uint16_t *u16;
  const char *u8;
};

enum {
  Url_Packed_ArchiveInfo = 1u << 30,
  Url_Packed_SchemeText = 1u << 29,
  Url_Packed_Authority = 1u << 28,
  Url_Packed_Path = 1u << 27,
  Url_Packed_Query = 1u << 26,
  Url_Packed_Fragment = 1u << 25,
  Url_Packed_Referer = 1u << 24,
  Url_Packed_Header = 1u << 23,
  Url_Packed_Body = 1u << 22,
  Url_Packed_FileData = 1u << 21,
  Url_Packed_Utf8SchemeText = 1u << 20,
  Url_Packed_Utf8Authority = 1u << 19,
  Url_Packed_Utf8Path = 1u << 18,
  Url_Packed_Utf8Query = 1u << 17,
  Url_Packed_Utf8Fragment = 1u << 16
};

static inline int Url_isPacked(const struct Url *url) {
  return (url->flags & Url_Flag_Packed) != 0;
}

// One segment (Url_Scheme reads the stored scheme text) of either form.
struct Url_Segment Url_getSegment(const struct Url *url, int selector);
// Segment value helpers: presence, emptiness, length in code points.
static inline int Url_Segment_present(struct Url_Segment s) {
  return s.u16 != nullptr || s.u8 != nullptr;
}
int Url_Segment_empty(struct Url_Segment s);
// Compares two values: absent before present, then by code point; the
// second ignores case below 384.
int Url_String_cmp(struct Url_Segment a, struct Url_Segment b);
int Url_String_casecmp(struct Url_Segment a, struct Url_Segment b);
// Sum of the first 127 code units (as 16-bit) of a value; 0 when absent.
uint32_t hashString(struct Url_Segment s);
// A new 16-bit copy of a present value; null when absent or out of memory.
uint16_t *Url_Segment_dup16(struct Url_Segment s);
