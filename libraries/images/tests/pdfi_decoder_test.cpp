// The PDF image-sample decoder through the image framework: fixtures made
// and deflated here for predictors, bit depths, Decode arrays, palettes,
// stencil masks, colour-key and soft masks, and the row converters alone.
#include <gtest/gtest.h>

#include <zlib.h>

#include <map>

#include "libraries/images/pdfi/pdfi_decoder.h"
#include "libraries/images/tests/codec_fixture.h"
#include "libraries/images/pdfi/pdf_image_rows.h"

namespace {

// The answers pdfiOption gives the decoder, keyed by option number. A key should sit in one store
// only: the lookup tries flags, then the soft mask, then arrays, then values, and the first match
// hides the rest.
struct PdfiOptions {
  std::map<int, int32_t> values;
  std::map<int, std::vector<uint8_t>> arrays;
  std::vector<uint8_t> softMask; // count then samples, handed out by pointer
  std::vector<int> flags;        // keys present without a value
};

// Option callback handed to the decoder, with data pointing at a PdfiOptions. It reports through
// type: the byte size of the value, 0 for a key present without a value, -1 for an absent key. The
// return value is 0 in each case, so absence shows only in type. A null value asks for the size
// alone.
int pdfiOption(void *data, int key, void *value, int *type) {
  PdfiOptions *o = (PdfiOptions *)data;
  if (type == nullptr) return 0;
  for (int k : o->flags)
    if (k == key) {
      *type = 0;
      return 0;
    }
  if (key == Image_Pdfi_Key_SoftMask && !o->softMask.empty()) {
    *type = (int)sizeof(void *);
    // Hands out the address inside the vector, not a copy, and type is the size of that pointer.
    // The vector must not grow or die while the decoder may still read the mask.
    if (value != nullptr) *(const uint8_t **)value = o->softMask.data();
    return 0;
  }
  if (auto a = o->arrays.find(key); a != o->arrays.end()) {
    *type = (int)a->second.size();
    if (value != nullptr) memcpy(value, a->second.data(), a->second.size());
    return 0;
  }
  auto v = o->values.find(key);
  if (v == o->values.end()) {
    *type = -1;
    return 0;
  }
  *type = 4;
  if (value != nullptr) *(int32_t *)value = v->second;
  return 0;
}

class PdfiDecoder : public CodecImages {
protected:
  std::vector<Image_DecoderOps *> decoders() override { return {Image_Pdfi_getDecoder()}; }
  // The options travel by pointer as the callback's data, so o has to outlive the decode. It is a
  // non-const reference because that data pointer is a plain void *.
  Decoded decodePdfi(const std::vector<uint8_t> &bytes, PdfiOptions &o) {
    return decode(bytes, nullptr, -1, 4, pdfiOption, &o);
  }
};

// Packs raw into a zlib stream. The buffer starts at the worst-case size, compress overwrites size
// with the length really used, and the resize drops the unused tail.
std::vector<uint8_t> deflated(const std::vector<uint8_t> &raw) {
  uLongf size = compressBound((uLong)raw.size());
  std::vector<uint8_t> out(size);
  compress(out.data(), &size, raw.data(), (uLong)raw.size());
  out.resize(size);
  return out;
}

std::vector<uint8_t> floats(std::vector<float> v) {
  std::vector<uint8_t> out(v.size() * 4);
  memcpy(out.data(), v.data(), out.size());
  return out;
}
std::vector<uint8_t> ints(std::vector<int32_t> v) {
  std::vector<uint8_t> out(v.size() * 4);
  memcpy(out.data(), v.data(), out.size());
  return out;
}

// Packs 8-bit channels into 5-6-5 by dropping low bits, without rounding: rgb(128, 128, 128) is 16
// << 11 | 32 << 5 | 16 = 0x8410. Channels must lie in 0 to 255, or they spill into their
// neighbours.
uint16_t rgb(int r, int g, int b) { return (uint16_t)((r >> 3) << 11 | (g >> 2) << 5 | b >> 3); }

std::vector<uint16_t> pixels565(const Decoded &d) {
  std::vector<uint16_t> out(d.pixels.size() / 2);
  // Copying the bytes avoids reading them through a uint16_t pointer, which would need the right
  // alignment.
  memcpy(out.data(), d.pixels.data(), out.size() * 2);
  return out;
}

// Options for an unfiltered grey image: key 1 is the width, 2 the height, 27 the bits per sample
// and 29 the colour model. Tests change the returned copy to build their variants.
PdfiOptions grey(int w, int h, int bits) {
  PdfiOptions o;
  o.values = {{1, w}, {2, h}, {27, bits}, {29, 1}, {30, 1}};
  o.flags = {Image_Pdfi_Key_Raw};
  return o;
}

const uint16_t White = 0xFFFF, Black = 0;

TEST_F(PdfiDecoder, SamplesDepthsAndDecodeArrays) {
  run([&] {
    struct Case {
      const char *name;
      PdfiOptions options;
      std::vector<uint8_t> data;
      std::vector<uint16_t> want;
    };
    std::vector<Case> cases;
    cases.push_back({"8-bit grey", grey(3, 1, 8), {0, 128, 255}, {Black, rgb(128, 128, 128), White}});
    {
      PdfiOptions o = grey(3, 1, 8);
      o.arrays[16] = floats({1, 0});
      // The inversion is 255 - sample, so 128 becomes 127. After packing that still differs from
      // 128, since 127 >> 3 is 15 and 128 >> 3 is 16.
      cases.push_back({"8-bit grey, Decode [1 0] inverts", o, {0, 128, 255}, {White, rgb(127, 127, 127), Black}});
    }
    // Samples are packed from the high bit down: 0xA0 is 1010 0000 and supplies eight pixels, then
    // the top two bits of 0x40 supply 0 and 1. The six bits left over are padding.
    cases.push_back({"1-bit grey", grey(10, 1, 1), {0xA0, 0x40}, {White, Black, White, Black, Black, Black, Black, Black, Black, White}});
    {
      PdfiOptions o = grey(3, 1, 1);
      o.arrays[16] = floats({1, 0});
      cases.push_back({"1-bit grey, Decode [1 0]", o, {0xA0}, {Black, White, Black}});
    }
    // 0x1B is 00 01 10 11 in binary, and each step of a 2-bit sample is worth 255 / 3 = 85.
    cases.push_back({"2-bit grey", grey(4, 1, 2), {0x1B}, {Black, rgb(85, 85, 85), rgb(170, 170, 170), White}});
    {
      PdfiOptions o;
      o.values = {{1, 2}, {2, 1}, {27, 8}, {29, 2}, {30, 3}};
      o.flags = {Image_Pdfi_Key_Raw};
      cases.push_back({"8-bit RGB", o, {255, 0, 0, 10, 200, 30}, {rgb(255, 0, 0), rgb(10, 200, 30)}});
    }
    {
      PdfiOptions o;
      o.values = {{1, 2}, {2, 1}, {27, 8}, {29, 4}, {30, 4}};
      o.flags = {Image_Pdfi_Key_Raw};
      // Full cyan takes away all the red. Black alone lowers the three channels equally: 255 - 100
      // = 155.
      cases.push_back({"CMYK", o, {255, 0, 0, 0, 0, 0, 0, 100}, {rgb(0, 255, 255), rgb(155, 155, 155)}});
    }
    {
      // Indexed, 4 bits: index 5 is past the three entries and takes the last.
      PdfiOptions o;
      o.values = {{1, 4}, {2, 1}, {27, 4}, {29, 3}, {30, 1}};
      o.arrays[31] = {255, 0, 0, 0, 255, 0, 0, 0, 255};
      o.flags = {Image_Pdfi_Key_Raw};
      // The bytes split into the indices 0, 1, 2 and 5, high nibble first.
      cases.push_back({"indexed", o, {0x01, 0x25}, {rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(0, 0, 255)}});
    }
    {
      // Flate with a PNG predictor: None, Sub, Up, Average and Paeth rows.
      PdfiOptions o;
      o.values = {{1, 2}, {2, 5}, {27, 8}, {29, 1}, {30, 1}, {23, 15}};
      o.flags = {Image_Pdfi_Key_Flate};
      // Five rows of three bytes: the filter type, then two samples. The type must lead each row,
      // since the decoder picks the way to undo that row from it.
      std::vector<uint8_t> raw = {0, 10, 20, 1, 30, 5, 2, 1, 1, 3, 10, 10, 4, 0, 0};
      // The expected pixels stay empty here and are filled in by the loop below, which finds this
      // case by its name. Renaming it in one place only would compare against an empty list.
      cases.push_back({"Flate, PNG predictors", o, deflated(raw), {}});
    }
    {
      // TIFF predictor 2 on RGB: each sample adds the one of the pixel before.
      PdfiOptions o;
      o.values = {{1, 2}, {2, 1}, {27, 8}, {29, 2}, {30, 3}, {23, 2}};
      o.flags = {Image_Pdfi_Key_Flate};
      // Prediction works per channel: the second pixel is 100 + 10, 50 + 20 and 0 + 30.
      cases.push_back({"TIFF predictor", o, deflated({100, 50, 0, 10, 20, 30}), {rgb(100, 50, 0), rgb(110, 70, 30)}});
    }
    {
      // Run-length coded: a literal of two bytes, a repeat of three, the end.
      PdfiOptions o = grey(5, 1, 8);
      o.flags = {Image_Pdfi_Key_RunLength};
      // A length byte of 1 copies the next 1 + 1 bytes, 254 repeats the next byte 257 - 254 = 3
      // times, and a length of 128 ends the data. The 128 before it is the repeated sample.
      cases.push_back({"run-length", o, {1, 0, 255, 254, 128, 128}, {Black, White, rgb(128, 128, 128), rgb(128, 128, 128), rgb(128, 128, 128)}});
    }
    for (Case &c : cases) {
      Decoded d = decodePdfi(c.data, c.options);
      // A failed ASSERT returns from the lambda, so the cases after it are not run; the EXPECT
      // checks below let the loop go on.
      ASSERT_TRUE(d.ok()) << c.name << " fatal " << d.fatal;
      if (std::string(c.name) == "Flate, PNG predictors") {
        // Row 1 Sub: 30, 35; row 2 Up: 31, 36; row 3 Average: 10 + 31/2 = 25, 10 + (25+36)/2 = 40;
        // row 4 Paeth: 25 (above), 40 (above).
        int g[] = {10, 20, 30, 35, 31, 36, 25, 40, 25, 40};
        c.want.clear();
        for (int v : g) c.want.push_back(rgb(v, v, v));
      }
      EXPECT_EQ(pixels565(d), c.want) << c.name;
      EXPECT_TRUE(d.alpha.empty()) << c.name;
    }
  });
}

TEST_F(PdfiDecoder, MasksGiveTheirAlpha) {
  run([&] {
    // A stencil mask paints the fill colour where its samples are 0, or
    // where they are 1 with Decode [1 0].
    PdfiOptions o;
    o.values = {{1, 4}, {2, 1}, {20, 1}, {29, 0}, {30, 1}, {15, 0xFF0000}};
    o.flags = {Image_Pdfi_Key_Raw};
    // 0x50 starts with the bits 0, 1, 0, 1, one for each of the four pixels.
    Decoded d = decodePdfi({0x50}, o);
    ASSERT_TRUE(d.ok()) << d.fatal;
    EXPECT_EQ(d.alpha, (std::vector<uint8_t>{255, 0, 255, 0}));
    EXPECT_EQ(pixels565(d)[0], rgb(255, 0, 0));
    o.arrays[16] = floats({1, 0});
    d = decodePdfi({0x50}, o);
    EXPECT_EQ(d.alpha, (std::vector<uint8_t>{0, 255, 0, 255}));
    // A colour key: grey samples from 100 to 200 are transparent.
    PdfiOptions k = grey(3, 1, 8);
    k.arrays[18] = ints({100, 200});
    d = decodePdfi({50, 150, 250}, k);
    ASSERT_TRUE(d.ok());
    // 150 falls inside the keyed range and gets alpha 0, while 50 and 250 lie outside and stay
    // opaque.
    EXPECT_EQ(d.alpha, (std::vector<uint8_t>{255, 0, 255}));
    // An image smaller than its soft mask is stretched to the mask's size.
    PdfiOptions s = grey(2, 1, 8);
    s.values[3] = 4, s.values[4] = 2, s.values[28] = 8, s.values[21] = 0;
    uint32_t count = 8;
    // The buffer opens with a 4-byte count in the machine's own byte order, and the samples follow
    // it. The count is 8 for a mask of 4 by 2.
    s.softMask.resize(4);
    memcpy(s.softMask.data(), &count, 4);
    for (uint8_t v : {0, 50, 100, 150, 200, 250, 255, 1}) s.softMask.push_back(v);
    d = decodePdfi({0, 255}, s);
    ASSERT_TRUE(d.ok()) << d.fatal;
    EXPECT_EQ(d.width, 4);
    EXPECT_EQ(d.height, 2);
    // Each of the two source pixels covers two columns, and the single source row serves both mask
    // rows.
    EXPECT_EQ(pixels565(d), (std::vector<uint16_t>{Black, Black, White, White, Black, Black, White, White}));
    EXPECT_EQ(d.alpha, (std::vector<uint8_t>{0, 50, 100, 150, 200, 250, 255, 1}));
    // A soft mask whose byte count is short of its rows leaves those rows opaque.
    count = 4;
    // Only the count changes and the eight samples stay in the buffer. The opaque second row
    // therefore shows that the decoder goes by the count.
    memcpy(s.softMask.data(), &count, 4);
    d = decodePdfi({0, 255}, s);
    EXPECT_EQ(d.alpha, (std::vector<uint8_t>{0, 50, 100, 150, 255, 255, 255, 255}));
  });
}

TEST_F(PdfiDecoder, BadParametersAndShortData) {
  run([&] {
    struct Case {
      const char *name;
      PdfiOptions options;
      std::vector<uint8_t> data;
      int fatal;
    };
    std::vector<Case> cases;
    cases.push_back({"16 bits", grey(1, 1, 16), {0, 0}, Image_Pdfi_Err_Bad});
    {
      PdfiOptions o = grey(1, 1, 8);
      o.values[23] = 3;
      cases.push_back({"predictor 3", o, {0}, Image_Pdfi_Err_Bad});
    }
    {
      PdfiOptions o = grey(1, 1, 8);
      o.values.erase(29);
      cases.push_back({"no colour model", o, {0}, Image_Pdfi_Err_Bad});
    }
    {
      PdfiOptions o = grey(1, 1, 8);
      o.values[29] = 3;
      o.arrays[31] = {};
      cases.push_back({"empty palette", o, {0}, Image_Pdfi_Err_Bad});
    }
    {
      PdfiOptions o = grey(1, 1, 2);
      o.values[29] = 0;
      cases.push_back({"a stencil model with 2 bits", o, {0}, Image_Pdfi_Err_Bad});
    }
    // Two by three 8-bit samples need six bytes. Three fill one row and half of the next, and
    // without a predictor this is an error.
    cases.push_back({"rows end early", grey(2, 3, 8), {1, 2, 3}, Image_Pdfi_Err_Bad});
    for (const Case &c : cases) {
      // The cases are const here and decodePdfi takes a non-const reference, hence the copy.
      PdfiOptions o = c.options;
      EXPECT_EQ(decodePdfi(c.data, o).fatal, c.fatal) << c.name;
    }
    // PNG-predicted data that ends early repeats its last row.
    PdfiOptions o = grey(2, 3, 8);
    o.values[23] = 10;
    // The three bytes are one whole row: filter type 0, then the samples 0 and 255. The two
    // missing rows take its pixels.
    Decoded d = decodePdfi({0, 0, 255}, o);
    ASSERT_TRUE(d.ok()) << d.fatal;
    EXPECT_EQ(pixels565(d), (std::vector<uint16_t>{Black, White, Black, White, Black, White}));
    // No filter key: not recognised.
    int score = -1;
    PdfiOptions none = grey(1, 1, 8);
    none.flags.clear();
    Image_Pdfi_recognise(&score, pdfiOption, &none, nullptr, 0, 4);
    EXPECT_EQ(score, 0);
  });
}

TEST(PdfImageRows, ConvertersAlone) {
  uint16_t out[3];
  uint8_t alpha[3];
  const uint8_t samples[] = {0, 1, 2};
  // The pair acts as a start and a step per sample: sample 0 gives 255, sample 1 gives 255 - 255 =
  // 0.
  const float mi[] = {255, -255};
  PDFI_gray_MI_565(samples, out, alpha, 3, mi, nullptr, 0, nullptr, 0);
  EXPECT_EQ(out[0], 0xFFFF);
  EXPECT_EQ(out[1], 0);
  const float di[] = {10, 2};
  PDFI_gray_DI_565(samples, out, alpha, 3, di, nullptr, 0, nullptr, 0);
  // 10 + 2 * 2 = 14. Packing drops the low bits, so this check accepts any grey from 12 to 15.
  EXPECT_EQ(out[2], rgb(14, 14, 14));
  PDFI_mask_565(samples, out, alpha, 3, nullptr, nullptr, 0x1234, nullptr, 0);
  EXPECT_EQ(out[1], PDFI_TransparentColour);
  EXPECT_EQ(alpha[1], 0);
  EXPECT_EQ(out[0], 0x1234);
  // Both ends of a key range are included, so 1 to 1 makes exactly sample 1 transparent.
  const int32_t key[] = {1, 1};
  const uint8_t palette[] = {1, 2, 3};
  PDFI_palettefn_565(samples, out, alpha, 3, nullptr, key, 0, palette, 1);
  EXPECT_EQ(alpha[1], 0);
  EXPECT_EQ(out[2], rgb(1, 2, 3));
  // The opposite sense to PDFI_mask_565: sample 0 is left unpainted and sample 2, being nonzero,
  // takes the fill colour.
  PDFI_imagemask0_16bit(samples, out, alpha, 3, nullptr, nullptr, 0x1234, nullptr, 0);
  EXPECT_EQ(out[0], 0xFFFF);
  EXPECT_EQ(out[2], 0x1234);
}

// The table made once per image gives every sample value, keyed or not, the
// colour and alpha the palette gives it pixel by pixel (indices past the
// palette take its last entry; no palette is black).
TEST(PdfImageRows, PaletteTableMatchesThePalette) {
  uint8_t samples[256];
  for (int i = 0; i < 256; i++) samples[i] = (uint8_t)i;
  uint8_t palette[3 * 256];
  // The odd factor 37 makes the bytes run through all 256 values before repeating, so a wrong
  // index or swapped channel is likely to show.
  for (int i = 0; i < 3 * 256; i++) palette[i] = (uint8_t)(i * 37 + 11);
  const int32_t key[] = {3, 200};
  const struct {
    const uint8_t *palette;
    int32_t entries;
    const int32_t *key;
  } cases[] = {{palette, 1, nullptr}, {palette, 5, key}, {palette, 256, nullptr}, {palette, 256, key},
               {nullptr, 0, nullptr}};
  for (const auto &c : cases) {
    uint16_t table[256], want[256], got[256];
    uint8_t wantAlpha[256], gotAlpha[256];
    PDFI_paletteTable_565(c.palette, c.entries, table);
    PDFI_palettefn_565(samples, want, wantAlpha, 256, nullptr, c.key, 0, c.palette, c.entries);
    // The table of 16-bit colours goes through the byte-pointer palette parameter by a cast. Its
    // count is 256 even for a short palette, because the table already holds a colour for each
    // sample value.
    PDFI_palette16_565(samples, got, gotAlpha, 256, nullptr, c.key, 0, (const uint8_t *)table, 256);
    for (int i = 0; i < 256; i++) {
      EXPECT_EQ(got[i], want[i]) << c.entries << " entries, sample " << i;
      EXPECT_EQ(gotAlpha[i], wantAlpha[i]) << c.entries << " entries, sample " << i;
    }
  }
}

} // namespace
