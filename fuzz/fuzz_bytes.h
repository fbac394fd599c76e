// Fuzz input read as a stream of values: past the end every byte reads 0,
// so a short input still builds a whole (mostly empty) case.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct FuzzBytes {
  const uint8_t *p;
  size_t n;
  uint8_t byte() {
    if (n == 0) return 0;
    n--;
    return *p++;
  }
  // Four bytes, high first.
  int32_t word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v = v << 8 | byte();
    return (int32_t)v;
  }
  // A 16.16 coordinate: mostly modest, sometimes any word.
  int32_t coord() {
    uint8_t kind = byte();
    if (kind < 32) return word();
    return (int32_t)(int16_t)(byte() << 8 | byte()) * (kind & 31);
  }
};
