// Porter-Duff compositing against a floating-point reference, its refusals
// and named cases; the blend cores against their per-channel formulas.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/pixelcores/convolve.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"

namespace {

// Two screens of the same size and format, destroyed together at scope end. Failures in the
// constructor are reported with EXPECT because the ASSERT macros return from the function, which a
// constructor does not allow.
struct Pair {
  Wasp_Screen *src = nullptr, *dst = nullptr;
  Pair(int w, int h, int format = 5) {
    EXPECT_EQ(Wasp_Screen_createAlphaAllocate(KeldaTest_context(), &src, w, h, format, 1, 1), 0);
    EXPECT_EQ(Wasp_Screen_createAlphaAllocate(KeldaTest_context(), &dst, w, h, format, 1, 1), 0);
  }
  ~Pair() {
    Wasp_Screen_destroy(src);
    Wasp_Screen_destroy(dst);
  }
  // Both accessors address row 0 only, so the tests that read or write pixels use screens one row
  // high. The colour is read as 16 bits, which suits the default format 5 but not the format 8
  // pair used for refusals.
  uint16_t *colour(Wasp_Screen *s, int x) {
    return (uint16_t *)Wasp_Bitmap_pixelAt(Wasp_Screen_getAsBitmap(s), x, 0);
  }
  uint8_t *alpha(Wasp_Screen *s, int x) {
    return Wasp_Bitmap_pixelAt(Wasp_Screen_getAsAlphaBitmap(s), x, 0);
  }
};

// Non-premultiplied reference: result alpha and colour channel (0–1 scales).
void reference(int op, double sa, double S, double da, double D, double *ra, double *rc,
               bool *colourKept) {
  // The result alpha is sa × fa + da × fb, and the colour is the same sum weighted by S and D,
  // divided by that alpha. For op 3 with both alphas 0.5, fa is 1 and fb is 0.5, so the alpha is
  // 0.75 and the source supplies two thirds of the colour.
  double fa = 0, fb = 0; // Porter-Duff fractions of source and destination
  switch (op) {
  case 0: fa = 0, fb = 0; break;
  case 1: fa = 1, fb = 0; break;
  case 2: fa = 0, fb = 1; break;
  case 3: fa = 1, fb = 1 - sa; break;
  case 4: fa = 1 - da, fb = 1; break;
  case 5: fa = da, fb = 0; break;
  case 6: fa = 0, fb = sa; break;
  case 7: fa = 1 - da, fb = 0; break;
  case 8: fa = 0, fb = 1 - sa; break;
  case 9: fa = da, fb = 1 - sa; break;
  case 10: fa = 1 - da, fb = sa; break;
  case 11: fa = 1 - da, fb = 1 - sa; break;
  }
  *ra = sa * fa + da * fb;
  *rc = *ra > 0 ? (S * sa * fa + D * da * fb) / *ra : 0;
  *colourKept = false;
  // The operators as given act only where the source is not transparent.
  if ((op == 0 || op == 1) && sa == 0) *ra = da, *rc = D, *colourKept = true;
}

TEST(Composite, AgreesWithFloatingPointReference) {
  // A fixed seed gives the same pixels on each run, so a reported pixel index can be reproduced.
  std::mt19937 rng(12);
  const int n = 4096;
  for (int op = 0; op < 12; op++) {
    SCOPED_TRACE(op);
    Pair p(n, 1);
    std::vector<uint16_t> S(n), D(n);
    std::vector<uint8_t> SA(n), DA(n);
    // The first 25 pixels pair these five alphas with one another in both roles. Pixel 7, for
    // example, gets source alpha special[2] = 1 and destination alpha special[1] = 255.
    const uint8_t special[] = {0, 255, 1, 254, 128};
    for (int i = 0; i < n; i++) {
      S[i] = (uint16_t)rng(), D[i] = (uint16_t)rng();
      SA[i] = i < 25 ? special[i % 5] : (uint8_t)rng();
      DA[i] = i < 25 ? special[i / 5] : (uint8_t)rng();
      *p.colour(p.src, i) = S[i], *p.alpha(p.src, i) = SA[i];
      *p.colour(p.dst, i) = D[i], *p.alpha(p.dst, i) = DA[i];
    }
    // The destination is overwritten here, so the checks below take their inputs from S, D, SA and
    // DA, not from the screens.
    ASSERT_EQ(Composite_composite(op, p.src, p.dst), 0);
    for (int i = 0; i < n; i++) {
      double ra, rc;
      bool kept;
      uint16_t got = *p.colour(p.dst, i);
      int gotA = *p.alpha(p.dst, i);
      // Alpha does not depend on the colours, so zeros stand in for them and rc is ignored until
      // the channel loop.
      reference(op, SA[i] / 255.0, 0, DA[i] / 255.0, 0, &ra, &rc, &kept);
      ASSERT_NEAR(gotA, ra * 255, 1.01) << "pixel " << i << " sa " << (int)SA[i] << " da "
                                        << (int)DA[i];
      // At alpha 24 the slack below already allows about 32 of 255 for the alpha scaling alone.
      // Smaller alphas would make the colour check nearly empty.
      if (ra * 255 < 24) continue; // colour of a (nearly) transparent result is free
      const int shifts[3] = {11, 5, 0}, bits[3] = {5, 6, 5};
      for (int c = 0; c < 3; c++) {
        int max = (1 << bits[c]) - 1;
        // Channels are widened by a plain shift, so a full 5-bit channel becomes 248 and not 255.
        // The result is widened the same way, which keeps both sides on one scale.
        double s8 = ((S[i] >> shifts[c]) & max) << (8 - bits[c]);
        double d8 = ((D[i] >> shifts[c]) & max) << (8 - bits[c]);
        reference(op, SA[i] / 255.0, s8, DA[i] / 255.0, d8, &ra, &rc, &kept);
        double got8 = ((got >> shifts[c]) & max) << (8 - bits[c]);
        // 8 (or 4) for the packing's truncation, and the integer forms'
        // truncations of the premultiplied sums, scaled up by 255 / alpha.
        double slack = (bits[c] == 5 ? 8 : 4) + 3 * 255 / (ra * 255);
        ASSERT_NEAR(got8, rc, slack)
            << "pixel " << i << " channel " << c << " sa " << (int)SA[i] << " da " << (int)DA[i];
      }
    }
  }
}

TEST(Composite, RefusalsAndNamedCases) {
  EXPECT_EQ(Composite_composite(3, nullptr, nullptr), 16);
  {
    Pair small(4, 4), big(5, 4), rgb(4, 4, 8);
    // Unequal widths give 8. So does a pair whose formats differ, as in the last of these three
    // checks, while two matching screens of format 8 give 264.
    EXPECT_EQ(Composite_composite(3, small.src, big.dst), 8);
    EXPECT_EQ(Composite_composite(3, rgb.src, rgb.dst), 264);
    EXPECT_EQ(Composite_composite(3, rgb.src, small.dst), 8);
  }
  Pair p(3, 1);
  const uint16_t sc[3] = {0x1234, 0xF800, 0x07E0}, dc[3] = {0xABCD, 0x001F, 0xFFFF};
  const uint8_t sa[3] = {255, 128, 255}, da[3] = {17, 128, 200};
  // A composite changes the destination, so this has to run again before the next operator is
  // tried.
  auto load = [&]() {
    for (int i = 0; i < 3; i++) {
      *p.colour(p.src, i) = sc[i], *p.alpha(p.src, i) = sa[i];
      *p.colour(p.dst, i) = dc[i], *p.alpha(p.dst, i) = da[i];
    }
  };
  load();
  ASSERT_EQ(Composite_composite(3, p.src, p.dst), 0);
  EXPECT_EQ(*p.colour(p.dst, 0), 0x1234); // sa 255: a copy, alpha too
  EXPECT_EQ(*p.alpha(p.dst, 0), 255);
  // 128 + 128 × 127 / 255 is 191.75, which rounds to 192.
  EXPECT_EQ(*p.alpha(p.dst, 1), 192); // 128 over 128
  load();
  ASSERT_EQ(Composite_composite(8, p.src, p.dst), 0);
  EXPECT_EQ(*p.alpha(p.dst, 0), 0);       // destination out, sa 255
  EXPECT_EQ(*p.colour(p.dst, 0), 0xABCD); // colour bits left
  load();
  ASSERT_EQ(Composite_composite(9, p.src, p.dst), 0);
  // With op 9 the alpha is sa × da + da × (1 − sa), which reduces to da whatever the source alpha
  // is.
  for (int i = 0; i < 3; i++) EXPECT_EQ(*p.alpha(p.dst, i), da[i]); // atop keeps alpha
  load();
  // Op 12 lies past the twelve operators of the reference. It must succeed and leave both screens
  // as they were.
  ASSERT_EQ(Composite_composite(12, p.src, p.dst), 0);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(*p.colour(p.dst, i), dc[i]);
    EXPECT_EQ(*p.alpha(p.dst, i), da[i]);
    EXPECT_EQ(*p.colour(p.src, i), sc[i]);
  }
}

// Fast-form tables for weight w, as the blend effect builds them.
std::vector<int32_t> fastTable(uint32_t t) {
  // Entries 0 to 255 serve a pixel's low byte and 256 to 511 its high byte. The weighted channels
  // sit apart in one word, green from bit 0, blue from bit 11 and red from bit 22, so sums of
  // entries do not carry from one into the next.
  std::vector<int32_t> v(512);
  for (uint32_t k = 0; k < 256; k++) {
    // The low byte holds the lower three bits of green and all of blue.
    v[k] = (int32_t)(((t * (k & 0xE0)) >> 5) + t * (k & 0x1F) * 2048);
    // The high byte holds the upper three bits of green and all of red. The constant adds 8 to
    // each of the three fields. One such entry from each of the two tables makes 16, half of the
    // divisor 32, so the shift by 5 rounds to nearest.
    v[256 + k] = (int32_t)(t * (k & 7) * 8 + ((t * (k & 0xF8)) << 19) + 0x02004008);
  }
  return v;
}

Wasp_Bitmap *row565(const std::vector<uint16_t> &px) {
  Wasp_Bitmap *b = nullptr;
  EXPECT_EQ(Wasp_Bitmap_create(&b, (int)px.size(), 1, 5, 1), 0);
  // The bitmap has a single row, so one copy fills it whatever its stride. The caller must destroy
  // the result.
  memcpy(b->pixels, px.data(), px.size() * 2);
  return b;
}

TEST(Blend, FastAndExactForms) {
  std::mt19937 rng(5);
  std::vector<uint16_t> a(257), b(257);
  for (int i = 0; i < 257; i++) a[i] = (uint16_t)rng(), b[i] = (uint16_t)rng();
  a[0] = 0x0000, b[0] = 0xFFFF;
  Wasp_Bitmap *A = row565(a), *B = row565(b), *out = row565(a);
  for (uint32_t w : {0u, 1u, 16u, 30u}) {
    SCOPED_TRACE(w);
    // The two weights add up to 32, and the first table belongs to A.
    std::vector<int32_t> f = fastTable(32 - w), s = fastTable(w);
    Blend_Tables t = {f.data(), s.data()};
    Blend_b5g6r5_fast(&t, A, B, out);
    const uint16_t *o = (const uint16_t *)out->pixels;
    for (int i = 0; i < 257; i++) {
      auto mix = [&](int shift, int max) {
        return ((((32 - w) * ((a[i] >> shift) & max) + w * ((b[i] >> shift) & max) + 16) >> 5))
               << shift;
      };
      ASSERT_EQ(o[i], mix(11, 31) | mix(5, 63) | mix(0, 31)) << i;
    }
    // With w = 0 a channel c becomes (32c + 16) >> 5 = c, so the output must equal A bit for bit.
    if (w == 0) {
      EXPECT_EQ(memcmp(out->pixels, A->pixels, 257 * 2), 0);
    }
    if (w == 16) {
      // Halfway from black to white, red and blue give (16 × 31 + 16) >> 5 = 16 and green gives
      // (16 × 63 + 16) >> 5 = 32, which packs to 0x8410.
      EXPECT_EQ(o[0], 0x8410);
    }
  }
  // Exact form, x = 1.5.
  std::vector<int32_t> f(64), s(64);
  // The entries are 16.16 fixed point with weights 1 − x = −0.5 and x = 1.5. There are 64 because
  // green runs up to 63.
  for (int i = 0; i < 64; i++) f[i] = i * (65536 - 0x18000), s[i] = i * 0x18000;
  Blend_Tables t = {f.data(), s.data()};
  Wasp_Bitmap *P = row565({0x0000, 0xFFFF}), *Q = row565({0x8410, 0x0000}), *R = row565({0, 0});
  Blend_b5g6r5(&t, P, Q, R);
  const uint16_t *r = (const uint16_t *)R->pixels;
  // Channels 16, 32 and 16 times 1.5 give 24, 48 and 24. In the next pixel white times −0.5 is
  // negative and must clamp to 0 instead of wrapping.
  EXPECT_EQ(r[0], (24 << 11) | (48 << 5) | 24);
  EXPECT_EQ(r[1], 0);
  for (Wasp_Bitmap *x : {A, B, out, P, Q, R}) Wasp_Bitmap_destroy(x);
}

} // namespace
