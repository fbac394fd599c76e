/*
 * Checks the blend factor tables and the combine step, which adds a source and a destination term
 * and packs the sum into 5-6-5 colour plus alpha. Ref recomputes each factor in plain integer
 * arithmetic; one test sweeps a grid of colours and alphas, comparing table terms with Ref byte by
 * byte and then the packed sums. A second test pins down rounding and saturation with hand-picked
 * values. Terms are 32-bit words with channel 0 (red) in the low byte and alpha in the top byte.
 */
#include <gtest/gtest.h>

#include "libraries/pixelcores/fxcore.h"

namespace {

// A plain reference of the factor arithmetic, written from the tables.
struct Ref {
  // Copies the top bits into the gap below, so 0 stays 0 and full scale reaches 255: red 31 gives
  // 248 | 7 = 255, red 16 gives 128 | 4 = 132. ch must be 0 to 2, as c has no alpha entry; src and
  // dst skip the call for channel 3.
  static int widen(uint16_t v, int ch) {
    int r5 = v >> 11, g6 = (v >> 5) & 63, b5 = v & 31;
    int c[3] = {(r5 << 3) | (r5 >> 2), (g6 << 2) | (g6 >> 4), (b5 << 3) | (b5 >> 2)};
    return c[ch];
  }
  // Dividing by 256 rather than 255 rounds down, so full times full is 254, and m(x, 255) is x - 1
  // for x from 1 to 255. The expected values depend on this exact rounding.
  static int m(int x, int y) { return (x * y) >> 8; }
  // Channel ch (0-2 colour, 3 alpha) of source factor i.
  static int src(int i, uint16_t s, uint16_t d, int as, int ad, int ch) {
    int a2 = as != 0 ? as : ad;
    bool alpha = ch == 3;
    int sc = alpha ? 0 : widen(s, ch), dc = alpha ? 0 : widen(d, ch);
    switch (i) {
      case 0: return 0;
      case 1: return alpha ? as : sc;
      case 2: return alpha ? m(as, a2) : m(sc, dc);
      case 3: return alpha ? m(as, 255 - a2) : m(sc, 255 - dc);
      // With as 200 and ad 100 the colour is scaled by min(200, 155) = 155, while alpha ignores ad
      // and becomes 199.
      case 4: return alpha ? m(as, 255) : m(sc, std::min(as, 255 - ad));
      case 5: return alpha ? m(as, as) : m(sc, as);
      case 6: return alpha ? m(255 - as, 255 - as) : m(sc, 255 - as);
      case 7: return alpha ? m(as, ad) : m(sc, ad);
      case 8: return alpha ? m(as, 255 - ad) : m(sc, 255 - ad);
      default: return alpha ? 255 : as;
    }
  }
  static int dst(int i, uint16_t s, uint16_t d, int as, int ad, int ch) {
    bool alpha = ch == 3;
    int sc = alpha ? 0 : widen(s, ch), dc = alpha ? 0 : widen(d, ch);
    switch (i) {
      case 0: return 0;
      case 1: return alpha ? ad : dc;
      case 2: return alpha ? m(ad, as) : m(dc, sc);
      case 3: return alpha ? m(ad, 255 - as) : m(dc, 255 - sc);
      case 4: return alpha ? m(ad, as) : m(dc, as);
      case 5: return alpha ? m(ad, 255 - as) : m(dc, 255 - as);
      case 6: return alpha ? m(ad, ad) : m(dc, ad);
      case 7: return alpha ? m(ad, 255 - ad) : m(dc, 255 - ad);
      default: return alpha ? 255 : ad;
    }
  }
};

uint32_t byteOf(uint32_t word, int ch) { return (word >> (8 * ch)) & 0xFF; }

// Every factor of both tables over a grid of colours and alphas against the
// reference, and their sum packed.
TEST(FxBlend, EveryFactorPairAgainstReference) {
  const uint16_t colours[] = {0x0000, 0xFFFF, 0xF800, 0x07E0, 0x001F, 0x8410, 0x1234, 0xABCD};
  const int alphas[] = {0, 1, 64, 127, 128, 200, 254, 255};
  for (uint16_t s : colours)
    for (uint16_t d : colours)
      for (int as : alphas)
        for (int ad : alphas) {
          uint32_t srcTerms[FXCore_SrcBlendCount], dstTerms[FXCore_DstBlendCount];
          for (int i = 0; i < FXCore_SrcBlendCount; i++) {
            srcTerms[i] = FXBlend_srcFns[i](s, d, (uint8_t)as, (uint8_t)ad);
            for (int ch = 0; ch < 4; ch++)
              ASSERT_EQ(byteOf(srcTerms[i], ch), (uint32_t)Ref::src(i, s, d, as, ad, ch))
                  << "src " << i << " ch " << ch << " s " << s << " d " << d << " as " << as
                  << " ad " << ad;
          }
          for (int i = 0; i < FXCore_DstBlendCount; i++) {
            dstTerms[i] = FXBlend_dstFns[i](s, d, (uint8_t)as, (uint8_t)ad);
            for (int ch = 0; ch < 4; ch++)
              ASSERT_EQ(byteOf(dstTerms[i], ch), (uint32_t)Ref::dst(i, s, d, as, ad, ch))
                  << "dst " << i << " ch " << ch;
          }
          for (int i = 0; i < FXCore_SrcBlendCount; i++)
            for (int j = 0; j < FXCore_DstBlendCount; j++) {
              uint8_t alpha = 0;
              uint16_t p = FXBlend_combine(srcTerms[i], dstTerms[j], &alpha);
              int sum[4];
              for (int ch = 0; ch < 4; ch++)
                sum[ch] = std::min(255, Ref::src(i, s, d, as, ad, ch) + Ref::dst(j, s, d, as, ad, ch));
              // Sums are clamped before packing: 200 + 100 becomes 255 and packs to 31 in red,
              // where 300 >> 3 = 37 would not fit five bits.
              ASSERT_EQ(p, (uint16_t)((sum[0] >> 3) << 11 | (sum[1] >> 2) << 5 | sum[2] >> 3));
              ASSERT_EQ(alpha, sum[3]);
            }
        }
}

TEST(FxBlend, EdgeCases) {
  auto blend = [](int i, int j, uint16_t s, uint16_t d, int as, int ad, uint8_t *alpha) {
    return FXBlend_combine(FXBlend_srcFns[i](s, d, (uint8_t)as, (uint8_t)ad),
                           FXBlend_dstFns[j](s, d, (uint8_t)as, (uint8_t)ad), alpha);
  };
  uint8_t a = 0;
  // One, zero: the source unchanged.
  EXPECT_EQ(blend(FXBlend_Src_One, FXBlend_Dst_Zero, 0x1234, 0xFFFF, 77, 9, &a), 0x1234);
  EXPECT_EQ(a, 77);
  // Alpha blending at full opacity: at most one step lower, alpha 254.
  uint16_t p = blend(FXBlend_Src_SrcAlpha, FXBlend_Dst_OneMinusSrcAlpha, 0xFFFF, 0, 255, 255, &a);
  EXPECT_EQ(a, 254);
  EXPECT_GE(p >> 11, 30);
  // Destination colour factor: a zero source alpha takes the destination's.
  EXPECT_EQ(FXBlend_srcFns[FXBlend_Src_DstColor](0xFFFF, 0xFFFF, 0, 200) >> 24, 0u);
  // The source alpha is non-zero, so it is squared: (100 * 100) >> 8 = 39, where the destination's
  // 200 would give 78.
  EXPECT_EQ(FXBlend_srcFns[FXBlend_Src_DstColor](0xFFFF, 0xFFFF, 100, 200) >> 24,
            (uint32_t)((100 * 100) >> 8));
  // Saturation: white plus white stays white.
  EXPECT_EQ(blend(FXBlend_Src_One, FXBlend_Dst_One, 0xFFFF, 0xFFFF, 255, 255, &a), 0xFFFF);
  EXPECT_EQ(a, 255);
}

} // namespace
