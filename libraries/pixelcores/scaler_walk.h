// The one-dimensional walk shared by the scalers' pixel cores: stretching
// and shrinking lines over a contribution table, with the arithmetic of each
// kind of output. Internal to the pixel cores.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "libraries/pixelcores/scalers.h"

// The CPU variant (Wasp_Cpu_*) of the scalers' widest loops: the dithered
// stretch along rows and the Mitchell scaler's vertical pass. Chosen once
// from the CPU; Scaler_Test_forceVariant changes it.
extern int Scaler_cpuVariant;

namespace ScalerWalk {

enum : uint32_t {
  SpreadMask = 0x07E0F81Fu, // blue 0–4, red 11–15, green 21–26
  SpreadHalf = 0x02008010u  // 16 in each field
};

// Kinds of pixel a pass reads and writes.
enum In { InG8, In565 };
enum Out { OutG8, OutG8Trunc, Out565Round, Out565Trunc, Out565Dither, Out444Dither };

inline uint32_t spread(uint32_t p) { return (p | p << 16) & SpreadMask; }
inline uint16_t fold(uint32_t u) { return (uint16_t)(u | u >> 16); }

template <int I> inline uint32_t load(const uint8_t *p) {
  if (I == InG8) return *p;
  uint16_t v;
  memcpy(&v, p, 2);
  return spread(v);
}

// The dithered finish on the spread sum T (weights summing to 32): a field
// that overflows is forced to its maximum.
inline uint32_t dither(uint32_t T, uint32_t k) {
  uint32_t v = ((T & ~0x00200400u) >> 1) + k;
  uint32_t s = v & 0x80100200u;
  return v | (s - (s >> 6));
}

template <int O> inline void store(uint8_t *d, uint32_t T, uint32_t k) {
  if (O == OutG8 || O == OutG8Trunc) {
    *d = (uint8_t)(O == OutG8 ? (T + 16) >> 5 : T >> 5);
    return;
  }
  uint16_t v;
  if (O == Out565Round) {
    v = fold(((T + SpreadHalf) >> 5) & SpreadMask);
  } else if (O == Out565Trunc) {
    v = fold((T >> 5) & SpreadMask);
  } else if (O == Out565Dither) {
    v = fold((dither(T, k) >> 4) & SpreadMask);
  } else {
    uint32_t u = dither(T, k);
    v = (uint16_t)(((u >> 5) & 15) | (((u >> 27) & 15) << 4) | (((u >> 16) & 15) << 8));
  }
  memcpy(d, &v, 2);
}

template <int O> inline const uint32_t *ditherTable() {
  if (O == Out565Dither) return Scaler_b5g6r5_getDitherTable();
  if (O == Out444Dither) return Scaler_b4g4r4x4_getDitherTable();
  return nullptr;
}

// The dither word of output column of a line whose matrix row is row.
template <int O> inline uint32_t ditherWord(const uint32_t *row, int32_t column) {
  if (O != Out565Dither && O != Out444Dither) return 0;
  return row[(uint32_t)column & 31];
}

// Makes the compiler treat a byte just loaded as a whole 32-bit value. Under
// register pressure GCC otherwise spills the table byte as one byte and
// reloads four, a store-forwarding stall on every tap (7× slower dithered
// shrinking passes).
inline void wholeWord(uint32_t &v) {
#if defined(__GNUC__)
  __asm__("" : "+r"(v));
#else
  (void)v;
#endif
}

// One dimension over lines lines of count outputs. Stretching tables hold
// one byte per output; shrinking tables one byte per contributing pixel.
// walk over lines that lie one pixel apart in source and destination: the
// lines are worked in blocks side by side, output by output, so each tap
// reads a run of neighbouring pixels. Same arithmetic as the line order.
template <int I, int O, bool Stretch>
void walkAcross(const uint8_t *src, ptrdiff_t srcAlong, uint8_t *dst, ptrdiff_t dstAlong,
                const uint8_t *table, int32_t count, int32_t lines, int32_t xOffset,
                int32_t yOffset, bool lastPixel) {
  const ptrdiff_t inSize = I == InG8 ? 1 : 2, outSize = O == OutG8 || O == OutG8Trunc ? 1 : 2;
  const uint32_t *matrix = ditherTable<O>();
  enum { Block = 256 };
  uint32_t acc[Block];
  for (int32_t l0 = 0; l0 < lines; l0 += Block) {
    const int32_t n = lines - l0 < Block ? lines - l0 : (int32_t)Block;
    const uint8_t *s = src + l0 * inSize;
    uint8_t *d = dst + l0 * outSize;
    if (Stretch) {
      const uint8_t *p = s;
      for (int32_t i = 0; i < count; i++, d += dstAlong) {
        uint32_t byte = table[i];
        wholeWord(byte);
        uint32_t w = byte & Scaler_Contrib_Weight;
        const uint8_t *r1 = lastPixel ? p : p + srcAlong;
        for (int32_t l = 0; l < n; l++) {
          uint32_t k = matrix ? matrix[((uint32_t)(yOffset + l0 + l) & 31) * 32 +
                                       ((uint32_t)(xOffset + i) & 31)]
                              : 0;
          store<O>(d + l * outSize, w * load<I>(p + l * inSize) + (32 - w) * load<I>(r1 + l * inSize),
                   k);
        }
        if ((byte & Scaler_Contrib_Step) && i + 1 < count && !lastPixel) p += srcAlong;
      }
    } else {
      const uint8_t *pos = s, *t = table;
      for (int32_t i = 0; i < count; i++, d += dstAlong) {
        for (int32_t l = 0; l < n; l++) acc[l] = 0;
        const uint8_t *p = pos, *next = pos;
        for (;; p += srcAlong) {
          uint32_t byte = *t++;
          wholeWord(byte);
          uint32_t w = byte & Scaler_Contrib_Weight;
          for (int32_t l = 0; l < n; l++) acc[l] += w * load<I>(p + l * inSize);
          if (byte & Scaler_Contrib_Next) next = p + srcAlong;
          if (byte & Scaler_Contrib_Step) break;
        }
        for (int32_t l = 0; l < n; l++) {
          uint32_t k = matrix ? matrix[((uint32_t)(yOffset + l0 + l) & 31) * 32 +
                                       ((uint32_t)(xOffset + i) & 31)]
                              : 0;
          store<O>(d + l * outSize, acc[l], k);
        }
        pos = next;
      }
    }
  }
}

// With lastPixel set a stretching line starts on the source's last pixel:
// it is shown alone and nothing beyond it is read.
template <int I, int O, bool Stretch>
void walk(const uint8_t *src, ptrdiff_t srcAlong, ptrdiff_t srcLine, uint8_t *dst,
          ptrdiff_t dstAlong, ptrdiff_t dstLine, const uint8_t *table, int32_t count,
          int32_t lines, int32_t xOffset, int32_t yOffset, bool lastPixel = false) {
  const ptrdiff_t inSize = I == InG8 ? 1 : 2, outSize = O == OutG8 || O == OutG8Trunc ? 1 : 2;
  if (lines > 1 && srcLine == inSize && dstLine == outSize) {
    walkAcross<I, O, Stretch>(src, srcAlong, dst, dstAlong, table, count, lines, xOffset, yOffset,
                              lastPixel);
    return;
  }
  const uint32_t *matrix = ditherTable<O>();
  for (int32_t l = 0; l < lines; l++, src += srcLine, dst += dstLine) {
    uint8_t *d = dst;
    const uint32_t *row = matrix ? matrix + ((uint32_t)(yOffset + l) & 31) * 32 : nullptr;
    if (Stretch) {
      const uint8_t *p = src;
      uint32_t p0 = load<I>(p), p1 = lastPixel ? p0 : load<I>(p + srcAlong);
      for (int32_t i = 0; i < count; i++, d += dstAlong) {
        uint32_t byte = table[i];
        wholeWord(byte);
        uint32_t w = byte & Scaler_Contrib_Weight;
        store<O>(d, w * p0 + (32 - w) * p1, ditherWord<O>(row, xOffset + i));
        if ((byte & Scaler_Contrib_Step) && i + 1 < count && !lastPixel) {
          p += srcAlong;
          p0 = p1;
          p1 = load<I>(p + srcAlong);
        }
      }
    } else {
      const uint8_t *pos = src, *t = table;
      for (int32_t i = 0; i < count; i++, d += dstAlong) {
        // Taps counted from pos; few live values keep the loop in registers.
        uint32_t T = 0;
        ptrdiff_t k = 0, after = 0;
        for (;; k++) {
          uint32_t byte = t[k];
          wholeWord(byte);
          T += (byte & Scaler_Contrib_Weight) * load<I>(pos + k * srcAlong);
          if (byte & Scaler_Contrib_Next) after = k + 1;
          if (byte & Scaler_Contrib_Step) break;
        }
        t += k + 1;
        store<O>(d, T, ditherWord<O>(row, xOffset + i));
        pos += after * srcAlong;
      }
    }
  }
}

} // namespace ScalerWalk
