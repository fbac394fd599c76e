// The BMP decoder through the image framework: small files written here
// decode to exact pixels in every row layout, damaged ones end with their
// error code, and the corpus files give the reference decoder's pixels.
#include <gtest/gtest.h>

#include <stdio.h>

#include <map>

#include "libraries/images/bmp/bmp_decoder.h"
#include "libraries/images/image_formats.h"
#include "libraries/images/tests/codec_fixture.h"
#include "libraries/images/tests/reference_images.h"

namespace {

class BmpDecoder : public CodecImages {
protected:
  std::vector<Image_DecoderOps *> decoders() override { return {}; }
  void SetUp() override {
    systemFormat = Pixel_Format_r8g8b8x8;
    CodecImages::SetUp();
    run([this] { ASSERT_EQ(Image_Formats_initialise(ctx), 0); });
  }
};

void put16(std::vector<uint8_t> &v, uint32_t x) {
  v.push_back((uint8_t)x);
  v.push_back((uint8_t)(x >> 8));
}
void put32(std::vector<uint8_t> &v, uint32_t x) {
  put16(v, x & 0xFFFF);
  put16(v, x >> 16);
}

struct BmpSpec {
  uint32_t headerSize = 40;
  int32_t width = 2, height = 2;
  int bits = 24;
  uint32_t compression = 0;
  uint32_t coloursUsed = 0;
  std::vector<uint32_t> palette;   // 0x00RRGGBB
  std::vector<uint32_t> masks;     // written after a 40-byte header when set
  std::vector<uint8_t> data;       // pixel data as it stands
  int32_t extraOffset = 0;         // added to the pixel data offset
};

template <typename Fn> BmpSpec spec(Fn fill) {
  BmpSpec s;
  fill(s);
  return s;
}

std::vector<uint8_t> makeBmp(const BmpSpec &s) {
  std::vector<uint8_t> info;
  if (s.headerSize == 12) {
    put32(info, 12);
    put16(info, (uint32_t)s.width);
    put16(info, (uint32_t)s.height);
    put16(info, 1);
    put16(info, (uint32_t)s.bits);
  } else {
    put32(info, s.headerSize);
    put32(info, (uint32_t)s.width);
    put32(info, (uint32_t)s.height);
    put16(info, 1);
    put16(info, (uint32_t)s.bits);
    put32(info, s.compression);
    put32(info, (uint32_t)s.data.size());
    put32(info, 2835);
    put32(info, 2835);
    put32(info, s.coloursUsed);
    put32(info, 0);
    if (s.headerSize >= 52)
      for (size_t i = 0; i < 3; i++) put32(info, i < s.masks.size() ? s.masks[i] : 0);
    info.resize(s.headerSize, 0);
  }
  std::vector<uint8_t> rest;
  if (s.headerSize < 52)
    for (uint32_t m : s.masks) put32(rest, m);
  for (uint32_t c : s.palette) {
    rest.push_back((uint8_t)c);
    rest.push_back((uint8_t)(c >> 8));
    rest.push_back((uint8_t)(c >> 16));
    if (s.headerSize != 12) rest.push_back(0);
  }
  std::vector<uint8_t> out = {'B', 'M'};
  uint32_t offset = 14 + (uint32_t)info.size() + (uint32_t)rest.size() + (uint32_t)s.extraOffset;
  put32(out, offset + (uint32_t)s.data.size());
  put32(out, 0);
  put32(out, offset);
  out.insert(out.end(), info.begin(), info.end());
  out.insert(out.end(), rest.begin(), rest.end());
  for (int32_t i = 0; i < s.extraOffset; i++) out.push_back(0xEE);
  out.insert(out.end(), s.data.begin(), s.data.end());
  return out;
}

// r8g8b8x8 pixels as 0xRRGGBB values, top row first.
std::vector<uint32_t> rgbOf(const Decoded &d) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i + 3 < d.pixels.size(); i += 4)
    out.push_back((uint32_t)d.pixels[i] << 16 | (uint32_t)d.pixels[i + 1] << 8 | d.pixels[i + 2]);
  return out;
}

const uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, W = 0xFFFFFF, K = 0x000000;

TEST_F(BmpDecoder, RowLayoutsGiveExactPixels) {
  run([&] {
    struct Case {
      const char *name;
      BmpSpec spec;
      std::vector<uint32_t> want; // top row first
    };
    std::vector<Case> cases;
    // 24 bits, bottom-up: the first row of data is the bottom row.
    cases.push_back({"24 bottom-up", spec([&](BmpSpec &s) { s.data = {0, 0, 255, 0, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0}; }),
                     {W, K, R, G}});
    // The same data top-down.
    cases.push_back(
        {"24 top-down", spec([&](BmpSpec &s) { s.height = -2; s.data = {0, 0, 255, 0, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0}; }),
         {R, G, W, K}});
    // 1 bit with two entries, 9 wide (two bytes of bits, padded to 4).
    cases.push_back({"1 bit",
                     spec([&](BmpSpec &s) { s.width = 9; s.height = 1; s.bits = 1; s.palette = {K, W}; s.data = {0xA5, 0x80, 0, 0}; }),
                     {W, K, W, K, K, W, K, W, W}});
    // 4 bits, high nibble first; an index past the two entries reads black.
    cases.push_back({"4 bits",
                     spec([&](BmpSpec &s) { s.width = 3; s.height = 1; s.bits = 4; s.coloursUsed = 2; s.palette = {R, G}; s.data = {0x01, 0x90, 0, 0}; }),
                     {R, G, K}});
    // 8 bits, colours-used 0 means 256 entries.
    {
      BmpSpec s = spec([](BmpSpec &t) { t.width = 2; t.height = 1; t.bits = 8; t.data = {255, 1, 0, 0}; });
      for (int i = 0; i < 256; i++) s.palette.push_back((uint32_t)i * 0x010101);
      cases.push_back({"8 bits, full table", s, {W, 0x010101}});
    }
    // 12-byte header: 3-byte entries and 16-bit sides.
    cases.push_back({"core header", spec([&](BmpSpec &s) { s.headerSize = 12; s.width = 2; s.height = 1; s.bits = 1; s.palette = {B, R}; s.data = {0x40, 0, 0, 0}; }),
                     {B, R}});
    // Pixel data right after a palette shorter than the bits allow, its
    // count not given: the gap is the palette (3- and 4-byte entries).
    cases.push_back({"core header, short palette", spec([&](BmpSpec &s) { s.headerSize = 12; s.width = 3; s.height = 1; s.bits = 8; s.palette = {R, G}; s.data = {1, 0, 7, 0}; }),
                     {G, R, K}});
    cases.push_back({"short palette, count 0", spec([&](BmpSpec &s) { s.width = 2; s.height = 1; s.bits = 4; s.palette = {B, G, R}; s.data = {0x21, 0, 0, 0}; }),
                     {R, G}});
    // 16 bits without fields: 5-5-5 with bit replication.
    cases.push_back({"16 bits 555", spec([&](BmpSpec &s) { s.width = 2; s.height = 1; s.bits = 16; s.data = {0x00, 0x7C, 0x1F, 0x00}; }),
                     {R, 0x0000FF}});
    // 16 bits with 5-6-5 fields after a 40-byte header: shifted, not replicated.
    cases.push_back({"16 bits 565",
                     spec([&](BmpSpec &s) { s.width = 2; s.height = 1; s.bits = 16; s.compression = 3; s.masks = {0xF800, 0x07E0, 0x001F}; s.data = {0xFF, 0xFF, 0x00, 0xF8}; }),
                     {0xF8FCF8, 0xF80000}});
    // 32 bits: the fourth byte is ignored.
    cases.push_back({"32 bits", spec([&](BmpSpec &s) { s.width = 1; s.height = 1; s.bits = 32; s.data = {1, 2, 3, 99}; }), {0x030201}});
    // 32-bit fields in a 108-byte header, one channel wider than 8 bits: its top bits.
    cases.push_back({"32 bit fields 10-11-11",
                     spec([&](BmpSpec &s) { s.headerSize = 108; s.width = 1; s.height = 1; s.bits = 32; s.compression = 3; s.masks = {0xFFC00000, 0x003FF800, 0x000007FF}; s.data = {0xFF, 0x07, 0x00, 0x80}; }),
                     {0x8000FF}});
    // A 124-byte header reads as a 108-byte one; a gap before the pixel data is skipped.
    cases.push_back({"124-byte header with gap",
                     spec([&](BmpSpec &s) { s.headerSize = 124; s.width = 1; s.height = 1; s.data = {0, 255, 0, 0}; s.extraOffset = 7; }),
                     {G}});
    // OS/2 2.x 16-byte header: no compression field, 4-byte entries.
    cases.push_back({"16-byte header", spec([&](BmpSpec &s) { s.headerSize = 16; s.width = 1; s.height = 1; s.bits = 1; s.palette = {B, W}; s.data = {0, 0, 0, 0}; }),
                     {B}});
    // RLE8: an encoded run clipped at the width, an absolute run, end of line and end of bitmap.
    cases.push_back({"RLE8",
                     spec([&](BmpSpec &s) { s.width = 3; s.height = 2; s.bits = 8; s.compression = 1; s.coloursUsed = 3; s.palette = {R, G, B}; s.data = {5, 1, 0, 0, 0, 3, 2, 1, 0, 0, 0, 0, 0, 1}; }),
                     {B, G, R, G, G, G}});
    // RLE4: nibbles alternate, high first.
    cases.push_back({"RLE4",
                     spec([&](BmpSpec &s) { s.width = 3; s.height = 1; s.bits = 4; s.compression = 2; s.coloursUsed = 3; s.palette = {R, G, B}; s.data = {3, 0x12, 0, 0, 0, 1}; }),
                     {G, B, G}});
    for (const Case &c : cases) {
      Decoded d = decode(makeBmp(c.spec));
      ASSERT_TRUE(d.ok()) << c.name << " fatal " << d.fatal;
      EXPECT_EQ(rgbOf(d), c.want) << c.name;
      EXPECT_TRUE(d.alpha.empty()) << c.name;
    }
  });
}

TEST_F(BmpDecoder, DamagedFilesEndWithTheirCode) {
  run([&] {
    BmpSpec rle = spec([](BmpSpec &t) { t.width = 3; t.height = 1; t.bits = 8; t.compression = 1; t.coloursUsed = 1; t.palette = {R}; });
    struct Case {
      const char *name;
      std::vector<uint8_t> bytes;
      int code;
    } cases[] = {
        {"header size 70", [] { auto v = makeBmp({}); v[14] = 70; return v; }(), Image_Bmp_Err_HeaderSize},
        {"2 bits, a variant not read", makeBmp(spec([&](BmpSpec &s) { s.bits = 2; s.palette = {R, G, B, W}; s.data = std::vector<uint8_t>(8); })), Image_Bmp_Err_BitsNotRead},
        {"3 bits", makeBmp(spec([&](BmpSpec &s) { s.bits = 3; s.palette = {R, G, B, W}; s.data = std::vector<uint8_t>(8); })), Image_Bmp_Err_BitCount},
        {"RLE8 at 4 bits", makeBmp(spec([&](BmpSpec &s) { s.bits = 4; s.compression = 1; s.palette = {R}; s.data = {0, 1}; })), Image_Bmp_Err_Compression},
        {"compression 4", makeBmp(spec([&](BmpSpec &s) { s.compression = 4; s.data = std::vector<uint8_t>(16); })), Image_Bmp_Err_Compression},
        {"fields at 24 bits", makeBmp(spec([&](BmpSpec &s) { s.compression = 3; s.masks = {1, 2, 4}; s.data = std::vector<uint8_t>(16); })),
         Image_Bmp_Err_Compression},
        {"zero width", makeBmp(spec([&](BmpSpec &s) { s.width = 0; s.data = std::vector<uint8_t>(16); })), Image_Error_BadSize},
        {"most negative height", makeBmp(spec([&](BmpSpec &s) { s.height = INT32_MIN; s.data = std::vector<uint8_t>(16); })), Image_Error_BadSize},
        {"width 65536", makeBmp(spec([&](BmpSpec &s) { s.width = 65536; s.height = 1; })), Image_Error_BadSize},
        {"rows cut", [] { auto v = makeBmp(spec([&](BmpSpec &s) { s.data = std::vector<uint8_t>(16); })); v.resize(v.size() - 3); return v; }(),
         Image_Bmp_Err_Truncated},
        {"data inside the headers", [] { auto v = makeBmp(spec([&](BmpSpec &s) { s.data = std::vector<uint8_t>(16); })); v[10] = 20; return v; }(),
         Image_Bmp_Err_BadOffset},
        {"RLE short row at end of line", [&] { auto s = rle; s.data = {2, 0, 0, 0, 0, 1}; return makeBmp(s); }(),
         Image_Bmp_Err_Truncated},
        {"RLE delta", [&] { auto s = rle; s.data = {0, 2, 1, 0}; return makeBmp(s); }(), Image_Bmp_Err_RleDelta},
        {"RLE end of bitmap early", [&] { auto s = rle; s.height = 2; s.data = {3, 0, 0, 1}; return makeBmp(s); }(),
         Image_Bmp_Err_Truncated},
        {"RLE without its end", [&] { auto s = rle; s.data = {3, 0, 0, 0, 7, 7}; return makeBmp(s); }(),
         Image_Bmp_Err_NotBmp},
        {"RLE stops after the last row", [&] { auto s = rle; s.data = {3, 0, 0, 0}; return makeBmp(s); }(),
         Image_Bmp_Err_Truncated},
        {"RLE absolute run past the data", [&] { auto s = rle; s.data = {0, 3, 0}; return makeBmp(s); }(),
         Image_Bmp_Err_Truncated},
    };
    for (const Case &c : cases) EXPECT_EQ(decode(c.bytes).fatal, c.code) << c.name;
  });
}

TEST_F(BmpDecoder, DecodeFlag0x800PlacesBottomUpRowsTopDown) {
  run([&] {
    std::vector<uint8_t> bytes = makeBmp(spec([&](BmpSpec &s) { s.width = 1; s.height = 2; s.data = {0, 0, 255, 0, 255, 0, 0, 0}; }));
    EXPECT_EQ(rgbOf(decode(bytes)), (std::vector<uint32_t>{B, R}));
    EXPECT_EQ(rgbOf(decode(bytes, nullptr, -1, 4 | 0x800)), (std::vector<uint32_t>{R, B}));
  });
}

TEST_F(BmpDecoder, EveryCutAndFlippedByteEndsCleanly) {
  run([&] {
    BmpSpec s = spec([](BmpSpec &t) { t.width = 5; t.height = 3; t.bits = 8; t.compression = 1; t.coloursUsed = 3; t.palette = {R, G, B}; t.data = {5, 1, 0, 0, 0, 5, 0, 1, 2, 1, 2, 0, 0, 0, 2, 2, 3, 0, 0, 1}; });
    std::vector<uint8_t> bytes = makeBmp(s);
    ASSERT_TRUE(decode(bytes).ok());
    for (size_t n = 0; n < bytes.size(); n++) {
      std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
      EXPECT_NE(decode(cut).fatal, 0) << n;
    }
    for (size_t i = 0; i < bytes.size(); i++) {
      std::vector<uint8_t> flipped = bytes;
      flipped[i] ^= 0xFF;
      Decoded d = decode(flipped);
      if (d.ok()) {
        EXPECT_EQ(d.pixels.size(), (size_t)d.width * d.height * 4) << i;
      }
    }
  });
}

// Files the reference reads whose pixels differ from ours by design, with
// the reason.
const std::map<std::string, std::string> KnownDifferences = {
    {"badrle.bmp", "an RLE row that ends short ends the decode (7687)"},
    {"V3_A1_R5_G5_B5.bmp", "5-bit field channels are shifted, not widened by replication: full green reads 248"},
    {"rgb32-111110.bmp", "channels wider than 8 bits keep their top 8 bits; the reference rounds"},
    {"clipboard.dib", "a headerless DIB is not a BMP file: no decoder recognises it"},
};

TEST_F(BmpDecoder, CorpusFilesGiveTheReferencePixels) {
  std::vector<std::string> files = corpusFiles("bmp", {".bmp", ".dib"});
  if (files.empty()) GTEST_SKIP() << "corpus absent";
  if (!referenceDecoderPresent()) GTEST_SKIP() << "reference decoder absent";
  run([&] {
    int compared = 0;
    for (const std::string &path : files) {
      std::string name = path.substr(path.rfind('/') + 1);
      Decoded d = decode(readFile(path));
      ReferenceImage ref = referenceDecode(path);
      auto known = KnownDifferences.find(name);
      if (!ref.ok()) {
        // The reference cannot read it: ours ends with an error or gives a picture.
        if (d.ok()) {
          EXPECT_EQ(d.pixels.size(), (size_t)d.width * d.height * 4) << name;
        }
        continue;
      }
      if (known != KnownDifferences.end()) continue;
      ASSERT_TRUE(d.ok()) << name << " fatal " << d.fatal;
      ASSERT_EQ(d.width, ref.frames[0].width) << name;
      ASSERT_EQ(d.height, ref.frames[0].height) << name;
      int differing = 0;
      EXPECT_TRUE(samePixels(ctx, d, ref.frames[0], nullptr, &differing)) << name << " " << differing;
      compared++;
    }
    EXPECT_GE(compared, 15);
  });
}

} // namespace
