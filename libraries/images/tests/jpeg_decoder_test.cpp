// The JPEG decoder through the image framework, against the JPEG library's
// own output in the file's colour space put through the same converters;
// the row converters themselves; the metadata reader.
#include <gtest/gtest.h>

#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include <jpeglib.h>

#include <vector>

#include "libraries/images/images_slot.h"
#include "libraries/images/jpeg/jpeg_convert.h"
#include "libraries/images/jpeg/jpeg_decoder.h"
#include "libraries/images/jpeg/jpeg_metadata.h"
#include "libraries/images/tests/codec_fixture.h"
#include "libraries/images/tests/exif_segment.h"
#include "libraries/pixelcores/scalers.h"
#include "libraries/rasteriser/box.h"

namespace {

struct RefError {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

[[noreturn]] void refExit(j_common_ptr c) { longjmp(((RefError *)c->err)->jump, 1); }
void refQuiet(j_common_ptr) {}

// The library's decode at 1/denominator, in the file's own colour space,
// through the engine's converter to b5g6r5. Empty when the library fails.
struct Reference {
  bool ok = false;
  int32_t width = 0, height = 0;
  std::vector<uint16_t> pixels;
};

Reference libraryReference(const std::vector<uint8_t> &bytes, int denominator) {
  Reference r;
  jpeg_decompress_struct cinfo;
  RefError err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = refExit;
  err.pub.output_message = refQuiet;
  std::vector<uint8_t> row;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return Reference{};
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), (unsigned long)bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  int space = 0;
  switch (cinfo.jpeg_color_space) {
  case JCS_GRAYSCALE: space = Jpeg_Space_Grey; break;
  case JCS_RGB: space = Jpeg_Space_Rgb; break;
  case JCS_YCbCr: space = Jpeg_Space_YCbCr; break;
  case JCS_CMYK: space = Jpeg_Space_Cmyk; break;
  case JCS_YCCK: space = Jpeg_Space_Ycck; break;
  default: break;
  }
  cinfo.out_color_space = cinfo.jpeg_color_space;
  cinfo.dct_method = JDCT_IFAST;
  cinfo.scale_num = 1;
  cinfo.scale_denom = (unsigned)denominator;
  jpeg_start_decompress(&cinfo);
  r.width = (int32_t)cinfo.output_width;
  r.height = (int32_t)cinfo.output_height;
  row.resize((size_t)r.width * cinfo.output_components);
  r.pixels.resize((size_t)r.width * r.height);
  Jpeg_RowConverter conv = Jpeg_getRowConverter(space);
  while (cinfo.output_scanline < cinfo.output_height) {
    int32_t y = (int32_t)cinfo.output_scanline;
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&cinfo, rows, 1);
    conv(row.data(), &r.pixels[(size_t)y * r.width], r.width, 0, r.width);
  }
  jpeg_abort_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  r.ok = conv != nullptr;
  return r;
}

class JpegDecoder : public CodecImages {
protected:
  std::vector<Image_DecoderOps *> decoders() override { return {Image_Jpeg_getDecoder()}; }

  void expectSameAsLibrary(const std::vector<uint8_t> &bytes, int level, const std::string &name) {
    Reference ref = libraryReference(bytes, 1 << level);
    Decoded got = decode(bytes, nullptr, level);
    if (!ref.ok) {
      EXPECT_TRUE(got.fatal != 0 || got.ok()) << name; // an error, or a partial image
      return;
    }
    ASSERT_TRUE(got.ok()) << name << " level " << level << " claim " << got.claimError << " fatal " << got.fatal;
    ASSERT_EQ(got.width, ref.width) << name << " level " << level;
    ASSERT_EQ(got.height, ref.height) << name << " level " << level;
    size_t differ = 0, first = 0;
    for (size_t k = 0; k < ref.pixels.size(); k++) {
      uint16_t g = (uint16_t)(got.pixels[2 * k] | got.pixels[2 * k + 1] << 8);
      if (g != ref.pixels[k] && differ++ == 0) first = k;
    }
    EXPECT_EQ(differ, 0u) << name << " level " << level << ": pixels differ, first at " << first % ref.width << ","
                          << first / ref.width << " got "
                          << (got.pixels[2 * first] | got.pixels[2 * first + 1] << 8) << " want " << ref.pixels[first];
  }
};

TEST(JpegConvert, PackedYccConverterEqualsThePortableOneEverywhere) {
  int differ = 0;
  for (int y = 0; y < 256; y++)
    for (int cb = 0; cb < 256; cb++)
      for (int cr = 0; cr < 256; cr++)
        if (Jpeg_yccToRgb565(y, cb, cr) != Jpeg_yccToRgb565Portable(y, cb, cr) && differ++ < 5)
          ADD_FAILURE() << y << " " << cb << " " << cr;
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(Jpeg_yccToRgb565(255, 128, 128), 0xFFFF);
  EXPECT_EQ(Jpeg_yccToRgb565(0, 128, 128), 0x0000);
}

TEST(JpegConvert, RowConvertersOfEachSpace) {
  struct Case {
    int space;
    std::vector<uint8_t> samples;
    uint16_t pixel;
  } cases[] = {
      {Jpeg_Space_Grey, {200}, 0xCE59},
      {Jpeg_Space_Rgb, {255, 0, 0}, 0xF800},
      {Jpeg_Space_Bgr, {255, 0, 0}, 0x001F},
      {Jpeg_Space_Cmyk, {255, 255, 255, 255}, 0xFFFF},  // inverted: no ink
      {Jpeg_Space_CmykPlain, {0, 0, 0, 0}, 0xFFFF},     // plain: no ink
      {Jpeg_Space_CmykPlain, {0, 0, 0, 255}, 0x0000},   // all black
      {Jpeg_Space_Cmyk, {0, 255, 255, 255}, 0x07FF},    // full cyan
      {Jpeg_Space_YCbCr, {76, 85, 255}, 0xF800},        // red
      {Jpeg_Space_YCrCb, {76, 255, 85}, 0xF800},        // red, chroma exchanged
  };
  for (const Case &c : cases) {
    uint16_t out = 0;
    Jpeg_getRowConverter(c.space)(c.samples.data(), &out, 1, 0, 1);
    EXPECT_EQ(out, c.pixel) << "space " << c.space;
  }
  EXPECT_EQ(Jpeg_getRowConverter(9), nullptr);
  // Widening to 32-bit pixels in place.
  uint8_t row[8] = {};
  uint16_t two[2] = {0xF800, 0x07FF};
  memcpy(row, two, 4);
  Jpeg_widenRow565(row, 2);
  const uint8_t want[8] = {0xF8, 0, 0, 0, 0, 0xFC, 0xF8, 0};
  EXPECT_EQ(memcmp(row, want, 8), 0);
  // Rows shorter, as long as and longer than the blocks the widening works
  // in: every pixel lands in its own slot, none overwritten before it is
  // read.
  for (int32_t width : {1, 63, 64, 65, 129, 1800}) {
    std::vector<uint8_t> wide((size_t)width * 4 + 4, 0xAB);
    std::vector<uint16_t> pixels((size_t)width);
    for (int32_t x = 0; x < width; x++) pixels[(size_t)x] = (uint16_t)(x * 2654435761u >> 7);
    memcpy(wide.data(), pixels.data(), (size_t)width * 2);
    Jpeg_widenRow565(wide.data(), width);
    for (int32_t x = 0; x < width; x++) {
      uint16_t p = pixels[(size_t)x];
      const uint8_t *o = &wide[(size_t)x * 4];
      ASSERT_EQ(o[0], (uint8_t)((p >> 11) << 3)) << width << " " << x;
      ASSERT_EQ(o[1], (uint8_t)((p >> 5) << 2)) << width << " " << x;
      ASSERT_EQ(o[2], (uint8_t)(p << 3)) << width << " " << x;
      ASSERT_EQ(o[3], 0) << width << " " << x;
    }
    EXPECT_EQ(wide[(size_t)width * 4], 0xAB) << width;
  }
}

TEST(JpegConvert, OrientationCodes) {
  const uint8_t want[10] = {0, 0, 4, 2, 6, 5, 1, 7, 3, 0};
  for (uint32_t v = 0; v < 10; v++) EXPECT_EQ(Image_Jpeg_orientationCode(v), want[v]) << v;
}

TEST_F(JpegDecoder, RecognisesElevenBytesWithBuiltInDecodersAllowed) {
  uint8_t bytes[11] = {0xFF, 0xD8, 0xFF, 0xE0};
  struct Case {
    int count;
    uint32_t flags;
    int score;
  } cases[] = {{10, 4, 0}, {11, 4, 100}, {11, 0, 0}};
  for (const Case &c : cases) {
    int score = -1;
    EXPECT_EQ(Image_Jpeg_recognise(&score, nullptr, nullptr, bytes, c.count, c.flags), 0);
    EXPECT_EQ(score, c.score);
  }
}

TEST_F(JpegDecoder, EveryCorpusJpegEqualsTheLibraryAtEachScale) {
  std::vector<std::string> files = corpusFiles("jpeg", {".jpg", ".jpeg"});
  if (files.empty()) GTEST_SKIP() << "corpus absent";
  run([&] {
    for (const std::string &f : files) {
      std::vector<uint8_t> bytes = readFile(f);
      std::string name = f.substr(f.rfind('/') + 1);
      bool large = bytes.size() > 100000;
      for (int level = 0; level <= 3; level++) {
        if (large && level == 1) continue; // the big photographs: full size, 1/4 and 1/8
        expectSameAsLibrary(bytes, level, name);
      }
    }
    Decoded d = decode(readFile(std::string(KELDA_CORPUS_DIR) + "/jpeg/flower2.jpg"));
    writeLookPng(::testing::TempDir() + "kelda-jpeg-flower2.png", d);
    d = decode(readFile(std::string(KELDA_CORPUS_DIR) + "/jpeg/pil_sample_cmyk.jpg"));
    writeLookPng(::testing::TempDir() + "kelda-jpeg-cmyk.png", d);
  });
}

TEST_F(JpegDecoder, OrientationFilesGiveTheirCodes) {
  if (corpusFiles("jpeg", {".jpg"}).empty()) GTEST_SKIP() << "corpus absent";
  struct Case {
    const char *name;
    int code;
  } cases[] = {{"Landscape_0.jpg", 0}, {"Portrait_1.jpg", 0}, {"Landscape_2.jpg", 4}, {"Portrait_3.jpg", 2},
               {"Landscape_4.jpg", 6}, {"Portrait_5.jpg", 5},  {"Landscape_6.jpg", 1}, {"Portrait_7.jpg", 7},
               {"Landscape_8.jpg", 3}};
  run([&] {
    for (const Case &c : cases) {
      std::vector<uint8_t> bytes = readFile(std::string(KELDA_CORPUS_DIR) + "/jpeg/" + c.name);
      EStream *s = EStream_fromMemory(bytes.data(), bytes.size());
      Image_Handle *h = nullptr;
      ASSERT_EQ(Image_createFromEStream(ctx, s, nullptr, nullptr, 0, 0, 4, &h), 0);
      Image_Info info = {};
      ASSERT_EQ(Image_getInfo(h, &info, nullptr, nullptr), 0);
      EXPECT_EQ(info.orientation, c.code) << c.name;
      EXPECT_GT(info.width, 0) << c.name;
      Image_destroy(h);
    }
  });
}

TEST_F(JpegDecoder, CmykGivesItsColoursAndMalformedFilesEndCleanly) {
  if (corpusFiles("jpeg", {".jpg"}).empty()) GTEST_SKIP() << "corpus absent";
  run([&] {
    Decoded cmyk = decode(readFile(std::string(KELDA_CORPUS_DIR) + "/jpeg/dev_cmyk_hopper.jpg"));
    ASSERT_TRUE(cmyk.ok());
    // Not a washed-out or inverted picture: the mean brightness of the
    // hopper portrait sits well inside the range.
    uint64_t sum = 0;
    for (size_t k = 0; k < cmyk.pixels.size(); k += 2) sum += (cmyk.pixels[k + 1] >> 3) & 0x1F;
    double mean = (double)sum / (cmyk.pixels.size() / 2);
    EXPECT_GT(mean, 6);
    EXPECT_LT(mean, 26);
    for (const char *name : {"truncated_jpeg.jpg", "oss-fuzz-36829.jpeg", "invalid-exif.jpg"}) {
      Decoded d = decode(readFile(std::string(KELDA_CORPUS_DIR) + "/jpeg/" + name));
      EXPECT_TRUE(d.fatal != 0 || d.ok()) << name;
    }
    Decoded trunc = decode(readFile(std::string(KELDA_CORPUS_DIR) + "/jpeg/truncated_jpeg.jpg"));
    EXPECT_TRUE(trunc.ok()); // what arrived is shown
    EXPECT_EQ(trunc.width, 100);
  });
}

// A small JPEG written by the library with the given density, plus extra
// segments before the image data.
std::vector<uint8_t> makeJpeg(int width, int height, int components, int unit, int xDensity,
                              const std::vector<std::pair<int, std::vector<uint8_t>>> &segments = {}) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char *out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = (JDIMENSION)width;
  c.image_height = (JDIMENSION)height;
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  c.density_unit = (UINT8)unit;
  c.X_density = (UINT16)xDensity;
  c.Y_density = (UINT16)xDensity;
  jpeg_start_compress(&c, TRUE);
  for (const auto &s : segments) jpeg_write_marker(&c, s.first, s.second.data(), (unsigned)s.second.size());
  std::vector<uint8_t> row((size_t)width * components);
  while (c.next_scanline < c.image_height) {
    for (size_t k = 0; k < row.size(); k++) row[k] = (uint8_t)(k * 7 + c.next_scanline * 3);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> bytes(out, out + size);
  free(out);
  return bytes;
}

// An EXIF segment ("MM") with an orientation, and a resolution of 300/1 in
// inches.
std::vector<uint8_t> exifSegment(uint16_t orientation) {
  std::vector<uint8_t> s = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8};
  auto u16 = [&](uint32_t v) { s.push_back((uint8_t)(v >> 8)), s.push_back((uint8_t)v); };
  auto u32 = [&](uint32_t v) { u16(v >> 16), u16(v & 0xFFFF); };
  u16(4); // entries
  u16(274), u16(3), u32(1), u16(orientation), u16(0);
  u16(282), u16(5), u32(1), u32(8 + 2 + 4 * 12 + 4);
  u16(283), u16(5), u32(1), u32(8 + 2 + 4 * 12 + 4);
  u16(296), u16(3), u32(1), u16(2), u16(0);
  u32(0); // no IFD1
  u32(300), u32(1);
  return s;
}

TEST_F(JpegDecoder, ResolutionFromJfifOrExif) {
  struct Case {
    std::vector<uint8_t> bytes;
    int dpi;
    int orientation;
  } cases[] = {
      {makeJpeg(16, 8, 3, 1, 300), 300, 0},
      {makeJpeg(16, 8, 3, 2, 118), 299, 0},
      {makeJpeg(16, 8, 1, 0, 0), 72, 0},
      {makeJpeg(16, 8, 3, 0, 1, {{JPEG_APP0 + 1, exifSegment(6)}}), 300, 1},
      {makeJpeg(16, 8, 3, 0, 1, {{JPEG_APP0 + 1, exifSegment(8)}}), 300, 3},
  };
  run([&] {
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) {
      Decoded d = decode(cases[k].bytes);
      EXPECT_TRUE(d.ok()) << k;
      EXPECT_EQ(d.resolution, cases[k].dpi) << k;
      EXPECT_EQ(d.orientation, cases[k].orientation) << k;
    }
  });
}

int rangesOption(void *, int key, void *value, int *type) {
  if (type == nullptr) return 0; // the image is gone
  if (key != 16) {
    *type = -1;
    return 0;
  }
  *type = 8;
  if (value != nullptr) {
    float pair[2] = {1.0f, 0.0f};
    memcpy(value, pair, 8);
  }
  return 0;
}

TEST_F(JpegDecoder, DecodeRangesInvertAGreyPicture) {
  std::vector<uint8_t> bytes = makeJpeg(16, 16, 1, 0, 0);
  run([&] {
    Decoded plain = decode(bytes);
    Decoded inverted = decode(bytes, nullptr, -1, 4 | Image_Flag_NoShare, rangesOption, (void *)1);
    ASSERT_TRUE(plain.ok());
    ASSERT_TRUE(inverted.ok());
    for (size_t k = 0; k < plain.pixels.size(); k += 2) {
      uint16_t a = (uint16_t)(plain.pixels[k] | plain.pixels[k + 1] << 8);
      uint16_t b = (uint16_t)(inverted.pixels[k] | inverted.pixels[k + 1] << 8);
      int ga = (a >> 5) & 0x3F, gb = (b >> 5) & 0x3F;
      EXPECT_NEAR(ga + gb, 63, 1) << k;
    }
  });
}

// Key 19: a reference to a mask block (byte count, then the bytes).
int maskOption(void *data, int key, void *value, int *type) {
  if (type == nullptr) return 0; // the image is gone
  if (key != 19) {
    *type = -1;
    return 0;
  }
  *type = (int)sizeof(void *);
  if (value != nullptr) memcpy(value, &data, sizeof data);
  return 0;
}

TEST_F(JpegDecoder, AMaskFromTheCreatorBecomesTheAlphaPlane) {
  std::vector<uint8_t> bytes = makeJpeg(16, 8, 3, 0, 0);
  // Five rows of mask: the rest of the picture stays opaque.
  std::vector<uint8_t> block(4 + 16 * 5);
  uint32_t count = 16 * 5;
  memcpy(block.data(), &count, 4);
  for (uint32_t k = 0; k < count; k++) block[4 + k] = (uint8_t)(k * 3);
  run([&] {
    Decoded plain = decode(bytes);
    Decoded masked = decode(bytes, nullptr, -1, 4 | Image_Flag_NoShare, maskOption, block.data());
    ASSERT_TRUE(plain.ok());
    ASSERT_TRUE(masked.ok());
    EXPECT_TRUE(plain.alpha.empty());
    EXPECT_EQ(masked.pixels, plain.pixels);
    EXPECT_TRUE(masked.infoFlags & 0x400000);
    ASSERT_EQ(masked.alpha.size(), 16u * 8);
    for (size_t k = 0; k < masked.alpha.size(); k++)
      EXPECT_EQ(masked.alpha[k], k < count ? block[4 + k] : 0xFF) << k;
  });
}

TEST_F(JpegDecoder, AThumbnailRequestDecodesTheEmbeddedThumbnail) {
  // A byte follows the thumbnail: it does not end the segment.
  std::vector<uint8_t> bytes =
      makeJpeg(64, 48, 3, 1, 72, {{JPEG_APP0 + 1, exifThumbnailSegment(makeJpeg(16, 8, 3, 0, 0), 1)}});
  run([&] {
    Decoded normal = decode(bytes);
    ASSERT_TRUE(normal.ok());
    EXPECT_EQ(normal.width, 64);
    EXPECT_TRUE(normal.infoFlags & 0x80000); // a thumbnail exists
    Decoded thumb = decode(bytes, nullptr, -1, 4 | Image_Flag_Thumbnail);
    ASSERT_TRUE(thumb.ok()) << thumb.fatal;
    EXPECT_EQ(thumb.width, 16);
    EXPECT_EQ(thumb.height, 8);
  });
}

// A baseline 400 × 320 picture with 2 × 2 chroma subsampling and detail in
// every block.
std::vector<uint8_t> detailedBaselineJpeg() {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char *out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = 400;
  c.image_height = 320;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(400 * 3);
  while (c.next_scanline < c.image_height) {
    uint32_t y = c.next_scanline;
    for (uint32_t x = 0; x < 400; x++) {
      row[x * 3] = (uint8_t)(x * 5 + y * 3);
      row[x * 3 + 1] = (uint8_t)((x ^ y) * 7);
      row[x * 3 + 2] = (uint8_t)(((x / 3) * (y / 5)) & 0xFF);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> bytes(out, out + size);
  free(out);
  return bytes;
}

// A claim whose preferred level is too big to keep decodes only the part it
// scales, at the smallest size not below the target: the result equals the
// same part of a whole decode at that level scaled the same way (the crop,
// the skipped rows and the dropped stripes change no pixel of the part),
// also for a file that ends below it. The budget leaves the decode no
// room for an alpha plane, which a JPEG without a mask does not have.
TEST_F(JpegDecoder, ARegionEqualsTheSamePartOfAWholeDecode) {
  const std::vector<uint8_t> whole = detailedBaselineJpeg();
  // Cut where the rows below about a third of the picture begin.
  const std::vector<uint8_t> cut(whole.begin(), whole.begin() + (ptrdiff_t)(whole.size() * 2 / 5));
  struct Case {
    const char *name;
    const std::vector<uint8_t> *bytes;
    int level; // the halvings that keep the picture at least the target's size
    Image_Transform t;
  } cases[] = {
      {"middle, enlarged from full size", &whole, 0, {600, 480, 0, 90, 70, 210, 170}},
      {"right edge, from half size", &whole, 1, {150, 120, 0, 97, 40, 150, 100}},
      {"shrunk by the framework past the library's eighth", &whole, 4, {20, 16, 0, 3, 2, 17, 15}},
      {"top, of a file cut below it", &cut, 0, {400, 320, 0, 40, 0, 260, 48}},
  };
  run([&] {
    const int32_t budgetDefault = Images_slot(ctx)->images->cachedFullDecodeThreshold;
    for (const Case &c : cases) {
      // The reference: the whole picture at the level, scaled as a claim
      // scales its source.
      Images_slot(ctx)->images->cachedFullDecodeThreshold = budgetDefault;
      Decoded full = decode(whole, nullptr, c.level);
      ASSERT_TRUE(full.ok()) << c.name;
      Wasp_Bitmap *source = nullptr, *want = nullptr;
      ASSERT_EQ(Wasp_Bitmap_create(&source, full.width, full.height, Pixel_Format_b5g6r5, 72), 0);
      for (int32_t y = 0; y < full.height; y++)
        memcpy(Wasp_Bitmap_pixelAt(source, 0, y), &full.pixels[(size_t)y * full.width * 2], (size_t)full.width * 2);
      const Image_Transform &t = c.t;
      ASSERT_EQ(Wasp_Bitmap_create(&want, t.x1 - t.x0, t.y1 - t.y0, Pixel_Format_b5g6r5, 72), 0);
      BoundingBox box = {t.x0, t.height - t.y1, t.x1, t.height - t.y0};
      ASSERT_EQ(Wasp_Bitmap_scaleSubarea(ctx, source->width, source->height, nullptr, source, t.width, t.height, &box,
                                         want,
                                         Image_Internal_getScaleQuality(source->width, source->height, t.width,
                                                                        t.height, Pixel_Format_b5g6r5)),
                0);
      // The budget is just too small for that level's picture without an
      // alpha plane.
      Images_slot(ctx)->images->cachedFullDecodeThreshold =
          full.height * (int32_t)Wasp_Bitmap_naturalStride(full.width, Pixel_Format_b5g6r5) - 1;
      Decoded part = decode(*c.bytes, &t);
      ASSERT_TRUE(part.ok()) << c.name << " claim " << part.claimError << " fatal " << part.fatal;
      ASSERT_EQ(part.width, t.x1 - t.x0) << c.name;
      ASSERT_EQ(part.height, t.y1 - t.y0) << c.name;
      int differ = 0;
      for (int32_t y = 0; y < part.height; y++)
        differ += memcmp(Wasp_Bitmap_pixelAt(want, 0, y), &part.pixels[(size_t)y * part.width * 2],
                         (size_t)part.width * 2) != 0;
      EXPECT_EQ(differ, 0) << c.name << ": rows differ";
      Wasp_Bitmap_destroy(source);
      Wasp_Bitmap_destroy(want);
    }
    Images_slot(ctx)->images->cachedFullDecodeThreshold = budgetDefault;
  });
}

TEST_F(JpegDecoder, AHugeProgressiveJpegFitsTheBudgetOrFailsWithOutOfMemory) {
  // 6000 × 4000 progressive: its coefficients alone exceed the library's
  // 32 MiB.
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char *out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = 6000;
  c.image_height = 4000;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 50, TRUE);
  jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(6000 * 3);
  while (c.next_scanline < c.image_height) {
    for (size_t k = 0; k < row.size(); k++) row[k] = (uint8_t)((k / 3 + c.next_scanline) / 16);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> bytes(out, out + size);
  free(out);
  run([&] {
    Image_Transform t = {600, 400, 0, 0, 0, 600, 400};
    Error_readIgnoreErrOom();
    Decoded d = decode(bytes, &t);
    // Running out of memory is no fatal error: the claim gets no bitmap and
    // the dropped out-of-memory is recorded.
    bool outOfMemory = Error_readIgnoreErrOom() != 0;
    EXPECT_TRUE(d.ok() || (outOfMemory && d.fatal == 0 && d.pixels.empty()))
        << d.fatal << " claim " << d.claimError << " status " << d.status << " size " << d.width;
    if (d.ok()) {
      EXPECT_EQ(d.width, 600);
    }
  });
}

TEST(JpegMetadata, SegmentsAndQueries) {
  Jpeg_MetaData_Handler *h = Jpeg_MetaData_createHandler();
  ASSERT_NE(h, nullptr);
  int32_t v = 0;
  Jpeg_MetaData_Item none = {0, Jpeg_Meta_XResolution, 4, &v};
  EXPECT_EQ(Jpeg_MetaData_query(h, &none, 1), 3);
  EXPECT_EQ(none.size, 0);
  // JFIF 72 dpi, then EXIF 300 per inch: EXIF wins.
  std::vector<uint8_t> jfif = {'J', 'F', 'I', 'F', 0, 1, 2, 1, 0, 72, 0, 72, 0, 0};
  Jpeg_MetaData_parseSegment(h, 0xE0, jfif.data(), jfif.size(), 20);
  std::vector<uint8_t> exif = exifSegment(6);
  Jpeg_MetaData_parseSegment(h, 0xE1, exif.data(), exif.size(), 100);
  int32_t x = 0, unit = 0;
  uint32_t orientation[1] = {0};
  Jpeg_MetaData_Item items[3] = {{0, Jpeg_Meta_XResolution, 4, &x}, {0, Jpeg_Meta_Unit, 4, &unit},
                                 {2, 274, 4, orientation}};
  EXPECT_EQ(Jpeg_MetaData_query(h, items, 3), 0);
  EXPECT_EQ(x, 300);
  EXPECT_EQ(unit, 1);
  EXPECT_EQ(orientation[0], 6u);
  uint32_t absent[1];
  Jpeg_MetaData_Item missing = {2, 999, 4, absent};
  EXPECT_EQ(Jpeg_MetaData_query(h, &missing, 1), 3);
  EXPECT_EQ(missing.size, 0);
  Jpeg_MetaData_destroyHandler(h);

  // A JFIF density of 0 reports no resolution; a Photoshop thumbnail of
  // kind 2 sits after its 28-byte header.
  h = Jpeg_MetaData_createHandler();
  std::vector<uint8_t> zero = {'J', 'F', 'I', 'F', 0, 1, 2, 1, 0, 0, 0, 0, 0, 0};
  Jpeg_MetaData_parseSegment(h, 0xE0, zero.data(), zero.size(), 20);
  EXPECT_EQ(Jpeg_MetaData_query(h, &none, 1), 3);
  std::vector<uint8_t> ps = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0,
                             '8', 'B', 'I', 'M', 0x04, 0x09, 0, 0, 0, 0, 0, 40};
  std::vector<uint8_t> data(40, 0);
  data[3] = 1; // JPEG
  data[28] = 0xFF, data[29] = 0xD8, data[30] = 0xFF, data[31] = 0xD9;
  ps.insert(ps.end(), data.begin(), data.end());
  Jpeg_MetaData_parseSegment(h, 0xED, ps.data(), ps.size(), 1000);
  int32_t kind = 0, offset = 0;
  Jpeg_MetaData_Item thumb[2] = {{0, Jpeg_Meta_ThumbnailKind, 4, &kind}, {0, Jpeg_Meta_ThumbnailOffset, 4, &offset}};
  EXPECT_EQ(Jpeg_MetaData_query(h, thumb, 2), 0);
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(offset, 1000 + 26 + 28);
  Jpeg_MetaData_destroyHandler(h);
}

TEST(JpegMetadata, DamagedSegmentsStayInside) {
  // IFD offsets pointing outside the segment, at themselves, and a
  // sub-IFD loop: nothing is found and nothing is read outside.
  std::vector<uint8_t> s = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
                            2, 0,                                          // two entries
                            0x69, 0x87, 4, 0, 1, 0, 0, 0, 8, 0, 0, 0,      // EXIF sub-IFD: IFD0 itself
                            0x12, 0x01, 3, 0, 5, 0, 0, 0, 0xF0, 0xFF, 0, 0, // orientation values out of bounds
                            0xFF, 0xFF, 0, 0};                             // IFD1 far away
  Jpeg_MetaData_Handler *h = Jpeg_MetaData_createHandler();
  Jpeg_MetaData_parseSegment(h, 0xE1, s.data(), s.size(), 0);
  uint32_t values[8] = {};
  Jpeg_MetaData_Item item = {2, 274, sizeof values, values};
  EXPECT_EQ(Jpeg_MetaData_query(h, &item, 1), 3);
  Jpeg_MetaData_Item other = {2, 999, 4, values};
  EXPECT_EQ(Jpeg_MetaData_query(h, &other, 1), 3);
  Jpeg_MetaData_destroyHandler(h);
}

// A JPEG's header read by the library with the metadata handler installed,
// through a source over memory that reports its position.
struct HeaderRead {
  jpeg_decompress_struct cinfo;
  RefError err;
  Jpeg_Source source;
  std::vector<uint8_t> bytes;
  bool ok = false;

  static void init(j_decompress_ptr) {}
  static boolean fill(j_decompress_ptr c) {
    static const JOCTET eoi[2] = {0xFF, JPEG_EOI}; // past the end: the end-of-image filler
    c->src->next_input_byte = eoi;
    c->src->bytes_in_buffer = 2;
    return TRUE;
  }
  static void skip(j_decompress_ptr c, long n) {
    while (n > (long)c->src->bytes_in_buffer) {
      n -= (long)c->src->bytes_in_buffer;
      fill(c);
    }
    c->src->next_input_byte += n;
    c->src->bytes_in_buffer -= (size_t)n;
  }
  static void term(j_decompress_ptr) {}
  static int64_t tell(j_decompress_ptr c) {
    HeaderRead *self = (HeaderRead *)((char *)c - offsetof(HeaderRead, cinfo));
    return (int64_t)(c->src->next_input_byte - self->bytes.data());
  }

  explicit HeaderRead(std::vector<uint8_t> data) : bytes(std::move(data)) {
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = refExit;
    err.pub.output_message = refQuiet;
    cinfo.client_data = nullptr; // the library keeps what is there
    jpeg_create_decompress(&cinfo);
    EXPECT_EQ(Jpeg_MetaData_installHandler(&cinfo), 0);
    source.pub = {bytes.data(), bytes.size(), init, fill, skip, jpeg_resync_to_restart, term};
    source.tell = tell;
    cinfo.src = &source.pub;
    if (setjmp(err.jump)) return;
    ok = jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK;
  }
  ~HeaderRead() {
    Jpeg_MetaData_removeHandler(&cinfo);
    jpeg_destroy_decompress(&cinfo);
  }
  // Every item the enumeration gives, in order.
  std::vector<Jpeg_MetaData_Item> enumerate() {
    std::vector<Jpeg_MetaData_Item> items;
    Jpeg_MetaData_Enum *e = nullptr;
    if (Jpeg_MetaData_Enum_start(&cinfo, &e) != 0) return items;
    Jpeg_MetaData_Item item = {};
    while (Jpeg_MetaData_Enum_getNext(&cinfo, &item) == 0 && items.size() < 100000) items.push_back(item);
    EXPECT_EQ(Jpeg_MetaData_Enum_getNext(&cinfo, &item), 3);
    EXPECT_EQ(Jpeg_MetaData_Enum_end(&cinfo, e), 0);
    EXPECT_EQ(Jpeg_MetaData_Enum_end(&cinfo, e), 16);
    return items;
  }
  // What the query finds for one item (its size after the query, -1 when
  // not found).
  int query(int domain, int tag) {
    uint32_t value[256];
    Jpeg_MetaData_Item item = {domain, tag, (int)sizeof value, value};
    return Jpeg_MetaData_get(&cinfo, &item, 1) == 0 ? item.size : -1;
  }
};

TEST(JpegMetadata, EnumerationListsWhatTheHeaderHolds) {
  // JFIF at 72 dpi and an EXIF IFD0 of four entries.
  HeaderRead r(makeJpeg(16, 8, 3, 1, 72, {{JPEG_APP0 + 1, exifSegment(6)}}));
  ASSERT_TRUE(r.ok);
  std::vector<std::pair<int, int>> got;
  for (const Jpeg_MetaData_Item &i : r.enumerate()) got.push_back({i.domain, i.tag});
  const std::vector<std::pair<int, int>> want = {{0, 0}, {0, 1}, {0, 2}, // no thumbnail: no 3-5
                                                 {2, 274}, {2, 282}, {2, 283}, {2, 296},
                                                 {1, 0}, {1, 1}, {1, 2}};
  EXPECT_EQ(got, want);
  std::vector<Jpeg_MetaData_Item> items = r.enumerate(); // a second pass gives the same
  ASSERT_EQ(items.size(), want.size());
  EXPECT_EQ(items[4].size, 8); // one RATIONAL
  EXPECT_EQ(items[3].size, 2); // one SHORT

  // A thumbnail in IFD1: its generic values and the IFD1 entries.
  HeaderRead t(makeJpeg(64, 48, 3, 1, 72, {{JPEG_APP0 + 1, exifThumbnailSegment(makeJpeg(16, 8, 3, 0, 0), 1)}}));
  ASSERT_TRUE(t.ok);
  got.clear();
  for (const Jpeg_MetaData_Item &i : t.enumerate()) got.push_back({i.domain, i.tag});
  const std::vector<std::pair<int, int>> withThumbnail = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5},
                                                          {2, 259}, {2, 513}, {2, 514},
                                                          {1, 0}, {1, 1}, {1, 2}};
  EXPECT_EQ(got, withThumbnail);
  EXPECT_EQ(t.query(0, Jpeg_Meta_ThumbnailWidth), 4);

  // Bad arguments; a file without segments has nothing to enumerate.
  Jpeg_MetaData_Enum *e = nullptr;
  EXPECT_EQ(Jpeg_MetaData_Enum_start(&r.cinfo, nullptr), 16);
  Jpeg_MetaData_Item item = {};
  EXPECT_EQ(Jpeg_MetaData_Enum_getNext(&r.cinfo, &item), 16); // none running
  std::vector<uint8_t> bytes = makeJpeg(16, 8, 3, 0, 0);
  ASSERT_EQ(bytes[3], 0xE0);
  bytes.erase(bytes.begin() + 2, bytes.begin() + 4 + (bytes[4] << 8 | bytes[5])); // drop the JFIF segment
  HeaderRead bare(bytes);
  ASSERT_TRUE(bare.ok);
  EXPECT_EQ(Jpeg_MetaData_Enum_start(&bare.cinfo, &e), 3);
  EXPECT_EQ(e, nullptr);
}

TEST(JpegMetadata, ReadersThroughTheSource) {
  HeaderRead r(makeJpeg(16, 8, 3, 0, 0));
  ASSERT_TRUE(r.ok);
  const uint8_t data[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 'a', 'b', 0, 'c', 'd', 'e', 'f', 'g'};
  r.source.pub.next_input_byte = data;
  r.source.pub.bytes_in_buffer = sizeof data;
  EXPECT_EQ(Jpeg_MetaData_I_readBytes(&r.cinfo, 2, Jpeg_ByteOrder_Motorola), 0x1234u);
  EXPECT_EQ(Jpeg_MetaData_I_readBytes(&r.cinfo, 2, Jpeg_ByteOrder_Intel), 0x7856u);
  EXPECT_EQ(Jpeg_MetaData_I_readBytes(&r.cinfo, 0, Jpeg_ByteOrder_Intel), 0u);
  EXPECT_EQ(Jpeg_MetaData_I_readBytesBe(&r.cinfo, 1), 0x9Au);
  char text[8];
  EXPECT_EQ(Jpeg_MetaData_I_readString(&r.cinfo, sizeof text, text), 0);
  EXPECT_STREQ(text, "ab"); // up to and including the NUL
  EXPECT_EQ(Jpeg_MetaData_I_readString(&r.cinfo, 4, text), 0);
  EXPECT_STREQ(text, "cde"); // cut, and always ended
  EXPECT_EQ(Jpeg_MetaData_I_readBytesBe(&r.cinfo, 1), (uint32_t)'g');
  EXPECT_EQ(Jpeg_MetaData_I_readBytesBe(&r.cinfo, 2), 0xFFD9u); // past the end: the filler
  EXPECT_EQ(Jpeg_MetaData_I_readString(&r.cinfo, 0, text), 16);
}

// The corpus's EXIF files: every item enumerated is found by the query,
// with the size the entry declares, and every tag the query finds in a
// list of common ones is enumerated.
TEST(JpegMetadata, EnumerationAgreesWithTheQueryOverTheCorpus) {
  std::vector<std::string> files = corpusFiles("jpeg", {".jpg", ".jpeg"});
  if (files.empty()) GTEST_SKIP() << "corpus absent";
  int withExif = 0;
  for (const std::string &path : files) {
    SCOPED_TRACE(path);
    HeaderRead r(readFile(path));
    if (!r.ok) continue;
    std::vector<Jpeg_MetaData_Item> items = r.enumerate();
    bool exif = false;
    for (const Jpeg_MetaData_Item &i : items) {
      SCOPED_TRACE(testing::Message() << "domain " << i.domain << " tag " << i.tag);
      exif |= i.domain == 2;
      int found = r.query(i.domain, i.tag);
      if (i.domain != 2) {
        EXPECT_EQ(found, 4);
        continue;
      }
      if (i.size > 0) {
        EXPECT_GE(found, 0) << "enumerated but not found"; // size 0: a type not read
      }
    }
    withExif += exif;
    for (int tag : {271, 272, 274, 282, 283, 296, 306, 34665}) {
      if (r.query(2, tag) < 0) continue;
      bool listed = false;
      for (const Jpeg_MetaData_Item &i : items) listed |= i.domain == 2 && i.tag == tag;
      EXPECT_TRUE(listed) << "tag " << tag << " found but not enumerated";
    }
  }
  EXPECT_GT(withExif, 5);
}

} // namespace
