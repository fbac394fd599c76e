// Test input for JPEG readers: an EXIF segment carrying a thumbnail.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

// An EXIF segment (the APP1 payload) whose IFD1 holds thumbnail, an
// embedded JPEG, followed by padding zero bytes (a thumbnail need not end
// its segment).
inline std::vector<uint8_t> exifThumbnailSegment(const std::vector<uint8_t> &thumbnail,
                                                 size_t padding = 0) {
  std::vector<uint8_t> s = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8};
  auto u16 = [&](uint32_t v) { s.push_back((uint8_t)(v >> 8)), s.push_back((uint8_t)v); };
  auto u32 = [&](uint32_t v) { u16(v >> 16), u16(v & 0xFFFF); };
  u16(0);  // IFD0: no entries
  u32(14); // IFD1
  u16(3);
  u16(259), u16(3), u32(1), u16(6), u16(0);
  u16(513), u16(4), u32(1), u32(14 + 2 + 3 * 12 + 4);
  u16(514), u16(4), u32(1), u32((uint32_t)thumbnail.size());
  u32(0);
  s.insert(s.end(), thumbnail.begin(), thumbnail.end());
  s.insert(s.end(), padding, 0);
  return s;
}
