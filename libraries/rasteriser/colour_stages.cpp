// The b5g6r5 filter stages of the colour filter effects; see colour_stages.h.
#include "libraries/rasteriser/colour_stages.h"

namespace {

// Applies gamma, grey and desaturate to rows of b5g6r5 pixels. Each exported function wraps its
// node data in a small functor and hands it to one shared loop, which widens the channels to 8
// bits, computes, and packs them again. The in-place versions pass the same buffer and stride as
// input and output. Widening repeats the top bits, so 31 and 63 both become 255.
inline uint32_t expand5(uint32_t v) { return (v * 33) >> 2; }
inline uint32_t expand6(uint32_t v) { return (v * 65) >> 4; }

struct Gamma {
  const uint8_t *t;
  uint16_t operator()(uint32_t p) const {
    // Packing drops the low bits that widening added, so an identity table returns every pixel
    // unchanged.
    return (uint16_t)((t[expand5(p >> 11)] >> 3) << 11 | (t[expand6((p >> 5) & 63)] >> 2) << 5 |
                      t[expand5(p & 31)] >> 3);
  }
};

inline uint32_t luma(uint32_t p, uint32_t *R, uint32_t *G, uint32_t *B) {
  *R = expand5(p >> 11);
  *G = expand6((p >> 5) & 63);
  *B = expand5(p & 31);
  // The sum stays scaled by 256, at most 65280, so callers shift by 11 for 5 bits and by 10 for 6.
  return 77 * *R + 150 * *G + 29 * *B;
}

struct Grey {
  uint16_t operator()(uint32_t p) const {
    uint32_t R, G, B, L = luma(p, &R, &G, &B);
    // Pure red gives L = 77 × 255 = 19635, hence channels 9, 19 and 9.
    return (uint16_t)((L >> 11) << 11 | (L >> 10) << 5 | (L >> 11));
  }
};

struct Desaturate {
  uint32_t a;
  uint16_t operator()(uint32_t p) const {
    uint32_t R, G, B, L = luma(p, &R, &G, &B);
    if (a == 0) return (uint16_t)((L >> 11) << 11 | (L >> 10) << 5 | (L >> 11));
    // a must not exceed 256, or the unsigned subtraction wraps. For pure red with a = 128, k is 76
    // × 128 = 9728 and the channels become 20, 9 and 4.
    uint32_t k = (L >> 8) * (256 - a);
    return (uint16_t)(((k + a * R) >> 11) << 11 | ((k + a * G) >> 10) << 5 | ((k + a * B) >> 11));
  }
};

template <typename F>
void thru(const void *input, ptrdiff_t inStride, int32_t width, int32_t rows, void *output,
          ptrdiff_t outStride, F f) {
  const uint8_t *in = (const uint8_t *)input;
  uint8_t *out = (uint8_t *)output;
  // Strides are in bytes, so rows advance through byte pointers; padding beyond width is not
  // written.
  for (int32_t r = 0; r < rows; r++, in += inStride, out += outStride) {
    const uint16_t *s = (const uint16_t *)in;
    uint16_t *d = (uint16_t *)out;
    // Each pixel is read before the same position is written, which is what lets input and output
    // be one buffer.
    for (int32_t c = 0; c < width; c++) d[c] = f(s[c]);
  }
}

// A null pointer means amount 0, which is plain grey.
uint32_t amountOf(const void *data) { return data != nullptr ? *(const uint32_t *)data : 0; }

} // namespace

void gamma_b5g6r5_b_thru(const void *input, ptrdiff_t inputStride, const void *curve, int32_t,
                         int32_t, int32_t width, int32_t rows, void *output,
                         ptrdiff_t outputStride) {
  thru(input, inputStride, width, rows, output, outputStride, Gamma{(const uint8_t *)curve});
}

void gamma_b5g6r5_b_in_place(void *buffer, ptrdiff_t stride, const void *curve, int32_t,
                             int32_t, int32_t width, int32_t rows) {
  thru(buffer, stride, width, rows, buffer, stride, Gamma{(const uint8_t *)curve});
}

void Wasp_Filter_grey_b5g6r5_b_thru(const void *input, ptrdiff_t inputStride, const void *,
                                    int32_t, int32_t, int32_t width, int32_t rows, void *output,
                                    ptrdiff_t outputStride) {
  thru(input, inputStride, width, rows, output, outputStride, Grey{});
}

void Wasp_Filter_grey_b5g6r5_b_in_place(void *buffer, ptrdiff_t stride, const void *, int32_t,
                                        int32_t, int32_t width, int32_t rows) {
  thru(buffer, stride, width, rows, buffer, stride, Grey{});
}

void Wasp_Filter_desaturate_b5g6r5_b_thru(const void *input, ptrdiff_t inputStride,
                                          const void *data, int32_t, int32_t, int32_t width,
                                          int32_t rows, void *output, ptrdiff_t outputStride) {
  thru(input, inputStride, width, rows, output, outputStride, Desaturate{amountOf(data)});
}

void Wasp_Filter_desaturate_b5g6r5_b_in_place(void *buffer, ptrdiff_t stride, const void *data,
                                              int32_t, int32_t, int32_t width, int32_t rows) {
  thru(buffer, stride, width, rows, buffer, stride, Desaturate{amountOf(data)});
}
