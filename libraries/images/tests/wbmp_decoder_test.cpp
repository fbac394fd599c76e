// The WBMP decoder through the image framework: the header rules, the
// corpus files as their manifest describes them, and pixels against the
// rows' own bits.
#include <gtest/gtest.h>

#include "libraries/images/image_formats.h"
#include "libraries/images/tests/codec_fixture.h"
#include "libraries/images/wbmp/wbmp_decoder.h"

namespace {

class WbmpDecoder : public CodecImages {
protected:
  std::vector<Image_DecoderOps *> decoders() override { return {}; }
  void SetUp() override {
    CodecImages::SetUp();
    run([this] { ASSERT_EQ(Image_Formats_initialise(ctx), 0); });
  }
};

// The expected b5g6r5 pixels of a type-0 WBMP's rows.
std::vector<uint8_t> expectedPixels(const std::vector<uint8_t> &bytes, int headerLength, int width, int height) {
  std::vector<uint8_t> out;
  int rowBytes = (width + 7) / 8;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      bool white = bytes[headerLength + y * rowBytes + x / 8] & (0x80 >> (x % 8));
      out.push_back(white ? 0xFF : 0x00);
      out.push_back(white ? 0xFF : 0x00);
    }
  return out;
}

TEST(WbmpHeader, IntegersAndLimits) {
  struct Case {
    std::vector<uint8_t> bytes;
    bool valid;
    int width, height, length;
  } cases[] = {
      {{0, 0, 0x88, 0x00, 0x88, 0x00}, true, 1024, 1024, 6},
      {{0, 0, 0x88, 0x01, 0x05, 0x00}, false, 1, 1, 0},  // 1025 wide
      {{0, 0, 0x80, 0x80, 0x05, 0x05}, false, 1, 1, 0},  // a width in three bytes
      {{0, 0, 9, 5, 0xFF, 0x80}, true, 9, 5, 4},
      {{1, 0, 9, 5, 0, 0}, false, 1, 1, 0},               // type 1
      {{0, 0, 0, 5}, false, 0, 5, 4},                     // zero width
      {{0, 0, 9}, false, 1, 1, 0},                        // too short
  };
  for (const Case &c : cases) {
    Image_Wbmp_Header h;
    Image_Wbmp_readHeaderB(c.bytes.data(), (int)c.bytes.size(), &h);
    EXPECT_EQ(h.valid != 0, c.valid);
    if (c.valid) {
      EXPECT_EQ(h.width, c.width);
      EXPECT_EQ(h.height, c.height);
      EXPECT_EQ(h.length, c.length);
    }
    int score = -1;
    Image_Wbmp_recognise(&score, nullptr, nullptr, c.bytes.data(), (int)c.bytes.size(), 4);
    EXPECT_EQ(score, c.valid ? 90 : 0);
  }
}

TEST_F(WbmpDecoder, SmallFixturesDecodeTheirBits) {
  run([&] {
    // 9 × 2: the spare bits of each row's last byte are ignored.
    std::vector<uint8_t> bytes = {0, 0, 9, 2, 0xA5, 0xFF, 0x5A, 0x00};
    Decoded d = decode(bytes);
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(d.width, 9);
    EXPECT_TRUE(d.alpha.empty());
    EXPECT_EQ(d.pixels, expectedPixels(bytes, 4, 9, 2));
    std::vector<uint8_t> cut = {0, 0, 9, 2, 0xA5, 0xFF, 0x5A};
    EXPECT_EQ(decode(cut).fatal, Image_Wbmp_Err_Truncated);
  });
}

TEST_F(WbmpDecoder, CorpusFilesBehaveAsDescribed) {
  if (corpusFiles("wbmp", {".wbmp"}).empty()) GTEST_SKIP() << "corpus absent";
  struct Case {
    const char *name;
    int width, height; // 0: an error
  } cases[] = {{"bad_type_1.wbmp", 0, 0},
               {"checker_9x5_unaligned.wbmp", 9, 5},
               {"hopper_dither_128x128.wbmp", 128, 128},
               {"hopper_threshold_200x150.wbmp", 200, 150},
               {"pngsuite_basn0g01_32x32.wbmp", 32, 32},
               {"sample_640x426.wbmp", 640, 426},
               {"single_black_pixel_1x1.wbmp", 1, 1},
               {"truncated_data.wbmp", 0, 0},
               {"unterminated_width_int.wbmp", 0, 0},
               {"zero_width.wbmp", 0, 0}};
  run([&] {
    for (const Case &c : cases) {
      std::vector<uint8_t> bytes = readFile(std::string(KELDA_CORPUS_DIR) + "/wbmp/" + c.name);
      Decoded d = decode(bytes);
      if (c.width == 0) {
        EXPECT_NE(d.fatal, 0) << c.name;
        EXPECT_FALSE(d.ok()) << c.name;
        continue;
      }
      ASSERT_TRUE(d.ok()) << c.name << " " << d.fatal;
      EXPECT_EQ(d.width, c.width) << c.name;
      EXPECT_EQ(d.height, c.height) << c.name;
      Image_Wbmp_Header h;
      Image_Wbmp_readHeaderB(bytes.data(), (int)bytes.size(), &h);
      EXPECT_EQ(d.pixels, expectedPixels(bytes, h.length, c.width, c.height)) << c.name;
    }
    writeLookPng(::testing::TempDir() + "kelda-wbmp-hopper.png",
                 decode(readFile(std::string(KELDA_CORPUS_DIR) + "/wbmp/hopper_dither_128x128.wbmp")));
  });
}

} // namespace
