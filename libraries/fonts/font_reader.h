// Reading helpers of the font readers (inside the fonts library only): a
// frame reader that keeps the first error and reads zeros after it, and
// big-endian access to bytes already in memory.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/fonts/font_stream.h"

struct Font_FrameReader {
  Font_Stream *stream;
  int error;

  uint8_t u8() {
    uint8_t v = 0;
    if (error == 0) error = Font_Stream_getUint8(&v, stream);
    return error ? 0 : v;
  }
  uint16_t u16() {
    uint16_t v = 0;
    if (error == 0) error = Font_Stream_getUint16(&v, stream);
    return error ? 0 : v;
  }
  int16_t s16() { return (int16_t)u16(); }
  uint32_t u32() {
    uint32_t v = 0;
    if (error == 0) error = Font_Stream_getUint32(&v, stream);
    return error ? 0 : v;
  }
  void skip(uint32_t n) {
    if (error == 0) error = Font_Stream_jumpFrame(stream, n);
  }
  void block(void *dst, size_t n) {
    if (error == 0) error = Font_Stream_getBlock(stream, dst, n);
  }
};

static inline uint16_t Font_be16(const uint8_t *p) { return (uint16_t)((p[0] << 8) | p[1]); }
static inline uint32_t Font_be32(const uint8_t *p) {
  return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}
