// Test input for GIF readers: image data written as LZW literals.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

// LZW data made only of literals, with a clear code often enough that the
// code size never grows past minSize + 1.
inline std::vector<uint8_t> literalLzw(const std::vector<uint8_t> &indices, int minSize) {
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int count = 0, size = minSize + 1;
  auto put = [&](int code) {
    bits |= (uint32_t)code << count;
    count += size;
    while (count >= 8) {
      out.push_back((uint8_t)bits);
      bits >>= 8;
      count -= 8;
    }
  };
  int clear = 1 << minSize, run = (1 << minSize) - 2;
  for (size_t i = 0; i < indices.size(); i++) {
    if (i % run == 0) put(clear);
    put(indices[i]);
  }
  put(clear + 1);
  if (count > 0) out.push_back((uint8_t)bits);
  return out;
}
