// The colour filter effects: gamma tables, filter choice per source, and
// the value and span filters.
#include <gtest/gtest.h>

#include "libraries/rasteriser/colour_filter.h"
#include "libraries/rasteriser/colour_stages.h"
#include "libraries/rasteriser/wasp_effect.h"
#include "libraries/rasteriser/wasp_error.h"

namespace {

TEST(ColourFilter, GammaTable) {
  // The third argument adds to a slope of 255 and the second lifts the midpoint of 128. With -255
  // the slope is 0, so every entry is 128 + 10 = 138.
  uint8_t t[256];
  Wasp_makeGammaTable(1.0, 0, 0, t);
  for (int i = 0; i < 256; i++) EXPECT_EQ(t[i], i);
  Wasp_makeGammaTable(2.0, 0, 0, t);
  EXPECT_EQ(t[255], 255);
  EXPECT_EQ(t[128], 64);
  Wasp_makeGammaTable(1.0, 10, -255, t);
  for (int i = 0; i < 256; i++) EXPECT_EQ(t[i], 138);
  Wasp_makeGammaTable(1.0, 64, 32, t);
  EXPECT_EQ(t[0], 47);  // 192 - 287 * 128 / 255, truncated
  // 192 + 287 * 127 / 255 is about 334, which is clamped to the byte's maximum.
  EXPECT_EQ(t[255], 255);
}

TEST(ColourFilter, Choice) {
  // 256 keeps the source colour whole and 0 makes it fully grey, so 192 lies in between and needs
  // the desaturating filter.
  uint32_t amount = 192;
  uint8_t table[256];
  int16_t tint[2] = {256, 0};
  struct {
    const Wasp_EffectDescriptor *d;
    int isBitmap, format, notFirst;
    const void *data;
    int err, rows, outFormat, inPlace;
    uint32_t size;
    void *fn;
  } cases[] = {
      {Wasp_Effect_Grey, 0, 8, 0, nullptr, 0, 0, 8, 0, 4, nullptr},
      {Wasp_Effect_Grey, 1, 5, 0, nullptr, 0, 1, 5, 0, 20,
       (void *)Wasp_Filter_grey_b5g6r5_b_thru},
      {Wasp_Effect_Grey, 1, 5, 1, &amount, 0, 1, 5, 1, 20,
       (void *)Wasp_Filter_desaturate_b5g6r5_b_in_place},
      {Wasp_Effect_Grey, 1, 1, 0, nullptr, Error_Wasp_EffectInput, 0, 0, 0, 0, nullptr},
      {Wasp_Effect_Gamma, 0, 8, 0, table, 0, 0, 8, 0, 4, nullptr},
      {Wasp_Effect_Gamma, 1, 5, 0, table, 0, 1, 5, 0, 20, (void *)gamma_b5g6r5_b_thru},
      {Wasp_Effect_Gamma, 1, 5, 1, table, 0, 1, 5, 1, 20, (void *)gamma_b5g6r5_b_in_place},
      {Wasp_Effect_Gamma, 1, 1, 0, table, Error_Wasp_EffectInput, 0, 0, 0, 0, nullptr},
      {Wasp_Effect_AlphaTint, 0, 1, 0, tint, 0, 0, 1, 0, 1, nullptr},
      {Wasp_Effect_AlphaTint, 1, 1, 1, tint, 0, 1, 1, 0, 12, nullptr},
      {Wasp_Effect_AlphaTint, 1, 5, 0, tint, Error_Wasp_EffectInput, 0, 0, 0, 0, nullptr},
  };
  // The source is 9 pixels wide, and output rows are padded to 4 bytes: 9 * 2 = 18 becomes 20 for
  // format 5, and 9 becomes 12 for format 1. A null fn in a case means the filter is not compared.
  for (auto &c : cases) {
    Wasp_EffectStage st = {};
    ASSERT_EQ(c.d->prepare(c.isBitmap, c.format, 9, 3, c.notFirst, c.data, &st), c.err);
    if (c.err != 0) continue;
    EXPECT_EQ(st.rows, c.rows);
    EXPECT_EQ(st.format, c.outFormat);
    EXPECT_EQ(st.inPlace, c.inPlace);
    EXPECT_EQ(st.size, c.size);
    EXPECT_EQ(st.stageData, c.data);
    if (c.fn != nullptr) {
      EXPECT_EQ((void *)st.thruFn, c.fn);
    }
  }
}

uint32_t value(const Wasp_EffectDescriptor *d, const void *data, uint32_t in, int format) {
  Wasp_EffectStage st = {};
  EXPECT_EQ(d->prepare(0, format, 1, 1, 0, data, &st), 0);
  // Format 8 must overwrite the whole word, so it starts as a marker. Format 1 writes one byte, so
  // the others start at zero.
  uint32_t out = 0xDEADBEEF;
  if (format == 1) out = 0;
  st.thruFn(&in, 0, data, 0, 0, 1, 1, &out, 0);
  return out;
}

TEST(ColourFilter, ValueAndSpanFilters) {
  uint32_t keep = 256, none = 0;
  EXPECT_EQ(value(Wasp_Effect_Grey, &keep, 0x00336699, 8), 0x00336699u);
  uint32_t grey = value(Wasp_Effect_Grey, nullptr, 0x00336699, 8);
  EXPECT_EQ(value(Wasp_Effect_Grey, &none, 0x00336699, 8), grey);
  // The weights sum to 256, so white keeps its level. Here the sum is 28560, and 28560 >> 8 = 111
  // in all three channels.
  uint32_t g = (77 * 0x99 + 150 * 0x66 + 29 * 0x33) >> 8;
  EXPECT_EQ(grey, g | g << 8 | g << 16);
  struct {
    int16_t scale, offset;
    uint32_t in, out;
  } tints[] = {{256, 0, 200, 200}, {128, 0, 201, 100}, {-256, 255, 0, 255},
               {-256, 255, 255, 0}, {-256, 255, 100, 155}, {512, 0, 128, 255},
               {512, 0, 200, 255}, {512, 0, 127, 254}};
  // Each result is in * scale / 256 + offset, clamped to a byte: 201 at 128 gives 100, 100 at -256
  // with offset 255 gives 155, and 128 at 512 gives 256, cut to 255.
  for (auto &t : tints) {
    int16_t data[2] = {t.scale, t.offset};
    EXPECT_EQ(value(Wasp_Effect_AlphaTint, data, t.in, 1) & 0xFF, t.out)
        << t.scale << " " << t.offset << " " << t.in;
    // The span filter gives the value filter's result for every pixel.
    Wasp_EffectStage st = {};
    ASSERT_EQ(Wasp_Effect_AlphaTint->prepare(1, 1, 3, 2, 0, data, &st), 0);
    uint8_t in[8] = {(uint8_t)t.in, (uint8_t)t.in, (uint8_t)t.in, 0,
                     (uint8_t)t.in, (uint8_t)t.in, (uint8_t)t.in, 0};
    uint8_t out[8] = {0};
    st.thruFn(in, 4, data, 0, 0, 3, 2, out, 4);
    // Index 6 is row 1 * stride 4 + column 2, the last pixel of the 3 by 2 span.
    EXPECT_EQ(out[6], t.out);
  }
}

} // namespace
