// Plotters: the key table, the blending arithmetic of every family, the
// cursor contract, and every CPU variant against the portable loops.
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <vector>

#include "libraries/rasteriser/plotter.h"
#include "libraries/rasteriser/plotter_spread.h"
#include "libraries/rasteriser/wasp_cpu.h"

namespace {

TEST(Plotter, KeyTable) {
  struct {
    int d, f, a, k, m, p;
    const Wasp_Plotter *want;
  } cases[] = {
      {1, 1, 1, 0, 0, 0, &Wasp_Plotter_g8_g8_c_g8_v},
      {1, 1, 1, 0, 1, 0, &Wasp_Plotter_g8_g8_c_g8_m},
      {1, 1, 1, 1, 0, 0, &Wasp_Plotter_g8_g8_b_g8_v},
      {1, 1, 1, 1, 1, 0, &Wasp_Plotter_g8_g8_b_g8_m},
      {5, 5, 1, 1, 0, 0, &Wasp_Plotter_b5g6r5_b5g6r5_b_g8_v},
      {5, 5, 1, 1, 0, 1, &Wasp_Plotter_b5g6r5_b5g6r5_b_g8_v_g8},
      {5, 5, 1, 1, 1, 0, &Wasp_Plotter_b5g6r5_b5g6r5_b_g8_m},
      {5, 5, 1, 1, 1, 1, &Wasp_Plotter_b5g6r5_b5g6r5_b_g8_m_g8},
      {5, 8, 1, 0, 0, 0, &Wasp_Plotter_b5g6r5_r8g8b8x8_c_g8_v},
      {5, 8, 1, 0, 0, 1, &Wasp_Plotter_b5g6r5_r8g8b8x8_c_g8_v_g8},
      {5, 8, 1, 0, 1, 0, &Wasp_Plotter_b5g6r5_r8g8b8x8_c_g8_m},
      {5, 8, 1, 0, 1, 1, &Wasp_Plotter_b5g6r5_r8g8b8x8_c_g8_m_g8},
      // No plotter: g8 destination with an rgb colour, b5g6r5 constants,
      // alpha planes on g8 destinations, unknown formats.
      {1, 8, 1, 0, 0, 0, nullptr},
      {5, 5, 1, 0, 0, 0, nullptr},
      {1, 1, 1, 0, 0, 1, nullptr},
      {8, 8, 1, 0, 0, 0, nullptr},
      {0, 0, 0, 0, 0, 0, nullptr},
  };
  for (auto &c : cases)
    EXPECT_EQ(Wasp_getPlotter(c.d, c.f, c.a, c.k, c.m, c.p), c.want)
        << c.d << " " << c.f << " " << c.k << " " << c.m << " " << c.p;
  EXPECT_EQ(Wasp_getSquimPlotter(5, 0, 5, 1), &Wasp_SquimPlotter_b5g6r5_b5g6r5_g8);
  EXPECT_EQ(Wasp_getSquimPlotter(5, 1, 5, 1), &Wasp_SquimPlotter_b5g6r5_g8_b5g6r5_g8);
  EXPECT_EQ(Wasp_getSquimPlotter(1, 0, 5, 1), nullptr);
}

TEST(Plotter, BlendHelpers) {
  EXPECT_EQ(Wasp_Blend_alphaCombine(255, 255), 255u);
  EXPECT_EQ(Wasp_Blend_alphaCombine(255, 1), 1u);
  EXPECT_EQ(Wasp_Blend_alphaCombine(0, 200), 0u);
  EXPECT_EQ(Wasp_Blend_alphaCol(0xFF804020u, 255), 0x00804020u);
  EXPECT_EQ(Wasp_Blend_alphaCol(0x00FF80FFu, 128), (uint32_t)(128 | 64 << 8 | 128 << 16));
  // Per channel (k s + (32 - k) d) >> 5, on channels taken apart.
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; i++) {
    uint32_t s = rng() & 0xFFFF, d = rng() & 0xFFFF, k = rng() % 33;
    uint32_t want = 0;
    for (auto [shift, bits] : {std::pair{11, 31u}, {5, 63u}, {0, 31u}}) {
      uint32_t cs = (s >> shift) & bits, cd = (d >> shift) & bits;
      want |= ((k * cs + (32 - k) * cd) >> 5) << shift;
    }
    ASSERT_EQ(Wasp_blend565(s, d, k), want) << s << " " << d << " " << k;
  }
}

// One plotter run over a row: setup, then spans as a walker calls them.
struct SpanRun {
  const Wasp_Plotter *plotter;
  Wasp_PlotterSpans spans;
  Wasp_PlotWord colour, alpha;
  void *cursor[2];
  SpanRun(const Wasp_Plotter *p, const void *colourSrc, const void *alphaSrc, void *dst,
      void *dstAlpha)
      : plotter(p), colour((Wasp_PlotWord)colourSrc), alpha((Wasp_PlotWord)alphaSrc),
        cursor{dst, dstAlpha} {
    p->setup(&spans, &colour, &alpha);
  }
};

TEST(Plotter, G8Family) {
  uint8_t colour = 255, alpha = 255, dst[4] = {0, 0, 0, 0}, cov[4] = {128, 255, 0, 64};
  SpanRun r(&Wasp_Plotter_g8_g8_c_g8_v, &colour, &alpha, dst, nullptr);
  const uint8_t *c = cov;
  r.spans.edge_run(r.cursor, &r.colour, &r.alpha, 4, &c);
  EXPECT_EQ(dst[0], 128); // 255 over 0 at coverage 128
  EXPECT_EQ(dst[1], 255);
  EXPECT_EQ(dst[2], 0);
  EXPECT_EQ(c, cov + 4);
  EXPECT_EQ(r.cursor[0], dst + 4);
  // A constant alpha: the on_run adds alphaCol(colour, v) to the kept part.
  uint8_t grey = 200, half = 128, d2[3] = {100, 100, 100};
  SpanRun v(&Wasp_Plotter_g8_g8_c_g8_v, &grey, &half, d2, nullptr);
  v.spans.on_run(v.cursor, &v.colour, &v.alpha, 3);
  EXPECT_EQ(d2[0], Wasp_mul255(200 * 128) + Wasp_mul255(100 * 127));
  // Bitmap colour with mask alpha: both cursors advance.
  uint8_t src[3] = {10, 20, 30}, mask[3] = {255, 0, 128}, d3[3] = {50, 50, 50};
  SpanRun m(&Wasp_Plotter_g8_g8_b_g8_m, src, mask, d3, nullptr);
  m.spans.on_run(m.cursor, &m.colour, &m.alpha, 2);
  EXPECT_EQ(d3[0], 10);
  EXPECT_EQ(d3[1], 50);
  EXPECT_EQ(m.colour, (Wasp_PlotWord)(src + 2));
  EXPECT_EQ(m.alpha, (Wasp_PlotWord)(mask + 2));
  m.spans.edge_pixel(m.cursor, &m.colour, &m.alpha, 255);
  EXPECT_EQ(d3[2], Wasp_blend8(30, 50, 128));
  m.spans.off_run(m.cursor, &m.colour, &m.alpha, 5);
  // Past the small array: compared as addresses, as no pointer may be made
  // that far past it.
  EXPECT_EQ((uintptr_t)m.cursor[0], (uintptr_t)d3 + 8);
  EXPECT_EQ(m.colour, (Wasp_PlotWord)((uintptr_t)src + 8));
  EXPECT_EQ(m.alpha, (Wasp_PlotWord)((uintptr_t)mask + 8));
  // Counts of 0 or less do nothing.
  void *before = m.cursor[0];
  m.spans.on_run(m.cursor, &m.colour, &m.alpha, 0);
  m.spans.off_run(m.cursor, &m.colour, &m.alpha, -3);
  EXPECT_EQ(m.cursor[0], before);
}

TEST(Plotter, B5g6r5Weights) {
  uint32_t white = 0x00FFFFFF;
  uint8_t opaque = 255;
  struct {
    uint8_t coverage;
    uint32_t weight;
  } cases[] = {{255, 32}, {127, 15}, {128, 16}, {0, 0}, {8, 1}};
  for (auto &c : cases) {
    uint16_t dst = 0;
    SpanRun r(&Wasp_Plotter_b5g6r5_r8g8b8x8_c_g8_v, &white, &opaque, &dst, nullptr);
    const uint8_t *cov = &c.coverage;
    r.spans.edge_run(r.cursor, &r.colour, &r.alpha, 1, &cov);
    EXPECT_EQ(dst, Wasp_blend565(0xFFFF, 0, c.weight)) << (int)c.coverage;
  }
  // Coverage 255 at alpha 255 stores the packed colour exactly.
  uint32_t rgb = 0x00123456; // red 0x56, green 0x34, blue 0x12
  uint16_t dst = 0xABCD;
  SpanRun r(&Wasp_Plotter_b5g6r5_r8g8b8x8_c_g8_v, &rgb, &opaque, &dst, nullptr);
  r.spans.edge_pixel(r.cursor, &r.colour, &r.alpha, 255);
  EXPECT_EQ(dst, (0x56 >> 3) << 11 | (0x34 >> 2) << 5 | (0x12 >> 3));
}

TEST(Plotter, AlphaPlane) {
  struct {
    uint8_t a, da;
    uint8_t wantAlpha;
  } cases[] = {{128, 0, 128}, {128, 128, 192}, {0, 77, 77}, {255, 10, 255}, {200, 255, 255}};
  for (auto &c : cases) {
    uint16_t px = 0x1234;
    uint8_t pa = c.da;
    Wasp_blend_565_8(&px, &pa, 0xF800, c.a);
    EXPECT_EQ(pa, c.wantAlpha) << (int)c.a << " " << (int)c.da;
    if (c.da == 0 || c.a == 255) {
      EXPECT_EQ(px, 0xF800);
    }
    if (c.a == 0) {
      EXPECT_EQ(px, 0x1234);
    }
  }
  // Alpha 128 over alpha 128: red mixes towards the source, by 2/3.
  uint16_t px = 0; // black
  uint8_t pa = 128;
  Wasp_blend_565_8(&px, &pa, 0xF800, 128);
  EXPECT_NEAR(px >> 11, 31 * 128 / 192, 1);
  EXPECT_EQ(px & 0x7FF, 0);
  // The solid spans write the colour and an opaque alpha.
  uint32_t red = 0xFF;
  uint8_t opaque = 255, cov[2] = {255, 128};
  uint16_t dst[2] = {0, 0};
  uint8_t dstA[2] = {0, 255};
  SpanRun r(&Wasp_Plotter_b5g6r5_r8g8b8x8_c_g8_v_g8, &red, &opaque, dst, dstA);
  const uint8_t *cv = cov;
  r.spans.edge_run(r.cursor, &r.colour, &r.alpha, 2, &cv);
  EXPECT_EQ(dst[0], 0xF800);
  EXPECT_EQ(dstA[0], 255);
  EXPECT_EQ(dst[1], Wasp_blend565(0xF800, 0, (128 + 0) >> 3));
  EXPECT_EQ(r.cursor[0], dst + 2);
  EXPECT_EQ(r.cursor[1], dstA + 2);
}

TEST(Plotter, SquimSlots) {
  Wasp_SquimPlotterSpans s;
  Wasp_SquimPlotter_b5g6r5_g8_b5g6r5_g8.setup(&s);
  uint16_t src[3] = {0xF800, 0x07E0, 0x001F}, dst[3] = {0, 0, 0};
  uint8_t dstA[3] = {0, 0, 0};
  void *cursor[2] = {dst, dstA};
  Wasp_PlotWord source = (Wasp_PlotWord)src;
  // m = 248 with g = 255 counts as opaque: copied unblended.
  s.alphaVerbatim(cursor, &source, 255, 3, 248);
  EXPECT_EQ(memcmp(dst, src, sizeof dst), 0);
  EXPECT_EQ(dstA[2], 255);
  EXPECT_EQ(source, (Wasp_PlotWord)(src + 3));
  Wasp_SquimPlotterSpans n;
  Wasp_SquimPlotter_b5g6r5_b5g6r5_g8.setup(&n);
  uint16_t d2[2] = {0, 0};
  void *c2[1] = {d2};
  Wasp_PlotWord colour = 0xFFFF;
  n.repeatedColour(c2, &colour, 255, 2, 128); // p = 128 × 256 < 0xF800: blended
  EXPECT_EQ(d2[0], Wasp_blend565(0xFFFF, 0, Wasp_weight32(128)));
  EXPECT_EQ(colour, 0xFFFFu);
}

// Every variant of the inner loops equals the portable one bit for bit.
TEST(Plotter, VariantsEqualThePortableLoops) {
  const Wasp_PixelCores *portable = Wasp_PixelCores_get(Wasp_Cpu_Portable);
  ASSERT_NE(portable, nullptr);
  std::mt19937 rng(12345);
  int tested = 0;
  for (int v = 1; v < Wasp_Cpu_VariantCount; v++) {
    const Wasp_PixelCores *cores = Wasp_PixelCores_get(v);
    if (cores == nullptr) continue;
    tested++;
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 70; n++) lengths.push_back(n);
    for (size_t n : {255, 1000, 4097}) lengths.push_back(n);
    for (size_t n : lengths)
      for (size_t align = 0; align < 8; align++) {
        std::vector<uint16_t> d(n + 8), want, src(n + 8);
        std::vector<uint8_t> cov(n + 8), mask(n + 8);
        for (auto &x : d) x = (uint16_t)rng();
        for (auto &x : src) x = (uint16_t)rng();
        for (size_t i = 0; i < cov.size(); i++) {
          // Runs of 0 and 255 as in real coverage, and everything between.
          uint32_t r = rng();
          cov[i] = (r & 3) == 0 ? 0 : (r & 3) == 1 ? 255 : (uint8_t)(r >> 8);
          mask[i] = (uint8_t)(r >> 16);
        }
        uint32_t s = rng() & 0xFFFF, alpha = rng() & 0xFF;
        const char *which[] = {"fill16", "blend565c", "blend565cm", "blend565b"};
        for (int k = 0; k < 4; k++) {
          want = d;
          std::vector<uint16_t> got = d;
          for (int side = 0; side < 2; side++) {
            const Wasp_PixelCores *c = side == 0 ? portable : cores;
            uint16_t *p = (side == 0 ? want : got).data() + align;
            switch (k) {
            case 0: c->fill16(p, s, n); break;
            case 1: c->blend565c(p, s, cov.data() + align, n, alpha); break;
            case 2: c->blend565cm(p, s, mask.data() + align, cov.data() + align, n); break;
            case 3: c->blend565b(p, src.data() + align, cov.data() + align, n, alpha); break;
            }
          }
          ASSERT_EQ(got, want) << Wasp_Cpu_name(v) << " " << which[k] << " n " << n
                               << " align " << align;
        }
      }
  }
  if (tested == 0) GTEST_SKIP() << "this CPU has no variant beside the portable loops";
}

// The plotters give the same pixels whichever variant is in use.
TEST(Plotter, SpansAgreeAcrossVariants) {
  std::mt19937 rng(99);
  std::vector<uint16_t> base(300);
  for (auto &x : base) x = (uint16_t)rng();
  std::vector<uint8_t> cov(300), mask(300);
  for (auto &x : cov) x = (uint8_t)rng();
  for (auto &x : mask) x = (uint8_t)rng();
  uint32_t rgb = 0x00336699;
  uint8_t alpha = 190;
  std::vector<uint16_t> first;
  for (int v = 0; v < Wasp_Cpu_VariantCount; v++) {
    if (!Wasp_Cpu_Test_force(v)) continue;
    std::vector<uint16_t> d = base;
    SpanRun r(&Wasp_Plotter_b5g6r5_r8g8b8x8_c_g8_m, &rgb, mask.data(), d.data(), nullptr);
    const uint8_t *c = cov.data();
    r.spans.edge_run(r.cursor, &r.colour, &r.alpha, 150, &c);
    r.spans.on_run(r.cursor, &r.colour, &r.alpha, 150);
    SpanRun s(&Wasp_Plotter_b5g6r5_r8g8b8x8_c_g8_v, &rgb, &alpha, d.data(), nullptr);
    c = cov.data();
    s.spans.edge_run(s.cursor, &s.colour, &s.alpha, 300, &c);
    if (first.empty()) first = d;
    EXPECT_EQ(d, first) << Wasp_Cpu_name(v);
  }
  Wasp_Cpu_Test_force(-1);
}

} // namespace

#include "libraries/core/tests/support/test_support.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/tests/raster_png.h"

namespace {

// Bands drawn by each b5g6r5 plotter over a colour-bar background, written
// as plotters.png in the test's folder for a person to look at; the checks
// hold the sample pixels each band must show.
TEST(Plotter, Picture) {
  const int W = 256, H = 120;
  Wasp_Screen *s = nullptr;
  ASSERT_EQ(Wasp_Screen_createAlphaAllocate(KeldaTest_context(), &s, W, H, 5, 1, 0), 0);
  // Background: vertical bars from a bitmap source (top half blue, bottom grey).
  std::vector<uint16_t> bars(W);
  for (int x = 0; x < W; x++) bars[x] = (x / 32) % 2 ? 0x001F : 0x8410;
  for (int y = 0; y < H; y++) {
    void *cursor[1] = {s->colour.pixels + (ptrdiff_t)y * s->colour.stride};
    Wasp_PlotWord c = (Wasp_PlotWord)bars.data(), a;
    uint8_t opaque = 255;
    a = (Wasp_PlotWord)&opaque;
    Wasp_PlotterSpans spans;
    Wasp_Plotter_b5g6r5_b5g6r5_b_g8_v.setup(&spans, &c, &a);
    spans.on_run(cursor, &c, &a, W);
  }
  // Horizontal coverage ramp 0 → 255, in red at alpha 255, then 128; then a
  // white ramp through a vertical-stripe mask.
  std::vector<uint8_t> ramp(W), stripes(W);
  for (int x = 0; x < W; x++) {
    ramp[x] = (uint8_t)x;
    stripes[x] = (x / 8) % 2 ? 255 : 64;
  }
  struct Band {
    const Wasp_Plotter *p;
    uint32_t colour;
    uint8_t alpha;
    bool mask;
  } bands[] = {{&Wasp_Plotter_b5g6r5_r8g8b8x8_c_g8_v, 0x0000FF, 255, false},
               {&Wasp_Plotter_b5g6r5_r8g8b8x8_c_g8_v, 0x0000FF, 128, false},
               {&Wasp_Plotter_b5g6r5_r8g8b8x8_c_g8_m, 0xFFFFFF, 0, true}};
  for (int b = 0; b < 3; b++)
    for (int y = 10 + b * 35; y < 35 + b * 35; y++) {
      void *cursor[1] = {s->colour.pixels + (ptrdiff_t)y * s->colour.stride};
      Wasp_PlotWord c = (Wasp_PlotWord)&bands[b].colour;
      Wasp_PlotWord a = bands[b].mask ? (Wasp_PlotWord)stripes.data()
                                      : (Wasp_PlotWord)&bands[b].alpha;
      Wasp_PlotterSpans spans;
      bands[b].p->setup(&spans, &c, &a);
      const uint8_t *cov = ramp.data();
      spans.edge_run(cursor, &c, &a, W, &cov);
    }
  auto at = [&](int x, int y) {
    return *(uint16_t *)(s->colour.pixels + (ptrdiff_t)y * s->colour.stride + x * 2);
  };
  EXPECT_EQ(at(0, 5), 0x8410);    // background bar
  EXPECT_EQ(at(40, 5), 0x001F);
  EXPECT_EQ(at(0, 20), 0x8410);   // coverage 0 leaves the background
  EXPECT_EQ(at(255, 20), 0xF800); // full coverage, opaque red
  EXPECT_EQ(at(255, 50), Wasp_blend565(0xF800, at(255, 5), 16)); // half alpha
  EXPECT_EQ(at(255, 90), 0xFFFF); // white through an opaque stripe
  EXPECT_NE(at(247, 90), 0xFFFF); // the faint stripe beside it
  std::string path = "plotters.png";
  EXPECT_EQ(rasterWritePng(&s->colour, path), 0);
  Wasp_Screen_destroy(s);
}

} // namespace
