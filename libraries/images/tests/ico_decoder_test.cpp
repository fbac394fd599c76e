// The icon decoder through the image framework: the choice of the best
// directory entry, the AND mask as the alpha plane and when that plane is
// kept, recognition scores, and the corpus icons against the reference
// decoder.
#include <gtest/gtest.h>

#include "libraries/images/ico/ico_decoder.h"
#include "libraries/images/image_formats.h"
#include "libraries/images/tests/codec_fixture.h"
#include "libraries/images/tests/reference_images.h"

namespace {

// Fixture for the tests that decode whole files. It hands the base class no decoders of its own;
// Image_Formats_initialise, run once the base SetUp is done, sets up the formats instead. With
// r8g8b8x8 as the system format, the tests read four bytes per pixel, red first.
class IcoDecoder : public CodecImages {
protected:
  std::vector<Image_DecoderOps *> decoders() override { return {}; }
  void SetUp() override {
    systemFormat = Pixel_Format_r8g8b8x8;
    CodecImages::SetUp();
    run([this] { ASSERT_EQ(Image_Formats_initialise(ctx), 0); });
  }
};

// Appends the low 16 bits of x, low byte first, and drops the rest. put32 builds on it by writing
// the low half before the high half.
void put16(std::vector<uint8_t> &v, uint32_t x) {
  v.push_back((uint8_t)x);
  v.push_back((uint8_t)(x >> 8));
}
void put32(std::vector<uint8_t> &v, uint32_t x) {
  put16(v, x & 0xFFFF);
  put16(v, x >> 16);
}

// Describes one directory entry and the image behind it. A null colour function gives value 0
// everywhere and a null mask leaves each pixel opaque. Both are plain function pointers, so a
// lambda assigned to them cannot capture.
struct IcoImage {
  int width = 2, height = 2, bits = 24;
  // Colour of pixel (x, y), y from the top, as 0xRRGGBB; index for palettes.
  uint32_t (*colour)(int x, int y) = nullptr;
  // Mask bit of (x, y): 1 transparent.
  int (*mask)(int x, int y) = nullptr;
  std::vector<uint8_t> raw; // stored as it stands (PNG data) when set
};

// The image data of one entry: header, palette, colour rows, mask rows.
std::vector<uint8_t> imageData(const IcoImage &im) {
  if (!im.raw.empty()) return im.raw;
  std::vector<uint8_t> v;
  put32(v, 40);
  put32(v, (uint32_t)im.width);
  // The bitmap header in an icon counts the colour rows and the mask rows together, so a 16-row
  // image stores 32 here.
  put32(v, (uint32_t)(im.height * 2));
  put16(v, 1);
  put16(v, (uint32_t)im.bits);
  // Six zero fields bring the header to the 40 bytes it declares: 16 written above and 24 here.
  // One of them is the palette count, where zero means the full 1 << bits entries, as many as the
  // next loop writes.
  for (int i = 0; i < 6; i++) put32(v, 0);
  if (im.bits <= 8)
    for (int i = 0; i < (1 << im.bits); i++) put32(v, (uint32_t)i * 0x10101 & 0xFFFFFF); // grey ramp
  // Rows are padded to a multiple of four bytes. At width 6 and 4 bits, 24 bits make 3 bytes,
  // padded to 4.
  size_t rowBytes = (((size_t)im.width * im.bits + 7) / 8 + 3) & ~(size_t)3;
  // Rows go out bottom first, while colour and mask take y from the top, so the callbacks can be
  // written in picture coordinates.
  for (int y = im.height - 1; y >= 0; y--) {
    std::vector<uint8_t> row(rowBytes, 0);
    for (int x = 0; x < im.width; x++) {
      uint32_t c = im.colour != nullptr ? im.colour(x, y) : 0;
      if (im.bits == 24 || im.bits == 32) {
        int size = im.bits / 8;
        // The 0xRRGGBB value is stored blue first: 0x123456 becomes 56 34 12.
        row[x * size] = (uint8_t)c, row[x * size + 1] = (uint8_t)(c >> 8), row[x * size + 2] = (uint8_t)(c >> 16);
        if (size == 4) row[x * 4 + 3] = 0; // its own alpha says transparent everywhere
      } else if (im.bits == 8) {
        row[x] = (uint8_t)c;
      } else if (im.bits == 4) {
        // The left pixel of each pair takes the high four bits. One-bit rows likewise put the
        // leftmost pixel in the top bit.
        row[x / 2] |= (uint8_t)((c & 15) << ((x & 1) ? 0 : 4));
      } else if (im.bits == 1) {
        row[x / 8] |= (uint8_t)((c & 1) << (7 - x % 8));
      }
    }
    v.insert(v.end(), row.begin(), row.end());
  }
  // Mask rows hold one bit per pixel whatever the colour depth, with the same padding: width 33
  // needs 5 bytes and takes 8.
  size_t maskBytes = ((size_t)(im.width + 7) / 8 + 3) & ~(size_t)3;
  for (int y = im.height - 1; y >= 0; y--) {
    std::vector<uint8_t> row(maskBytes, 0);
    for (int x = 0; x < im.width; x++)
      if (im.mask != nullptr && im.mask(x, y)) row[x / 8] |= (uint8_t)(0x80 >> (x % 8));
    v.insert(v.end(), row.begin(), row.end());
  }
  return v;
}

// Builds a whole file: a 6-byte header, one 16-byte entry per image, then the image data in the
// same order. The type is 1 for an icon and 2 for a cursor. All image data is made first because
// the entries need its sizes.
std::vector<uint8_t> makeIco(const std::vector<IcoImage> &images, int type = 1) {
  std::vector<uint8_t> out;
  put16(out, 0);
  put16(out, (uint32_t)type);
  put16(out, (uint32_t)images.size());
  std::vector<std::vector<uint8_t>> datas;
  for (const IcoImage &im : images) datas.push_back(imageData(im));
  // Image data starts right after the directory, at 38 for two images, and each entry moves the
  // offset on by its own size.
  uint32_t offset = 6 + 16 * (uint32_t)images.size();
  for (size_t i = 0; i < images.size(); i++) {
    // The directory has one byte per dimension, so larger sizes wrap: 300 is stored as 44 and 257
    // as 1. For those entries only the bitmap header carries the real size, and the case with
    // entries above 256 relies on that.
    out.push_back((uint8_t)images[i].width);
    out.push_back((uint8_t)images[i].height);
    out.push_back(0);
    out.push_back(0);
    put16(out, 1);
    put16(out, (uint32_t)images[i].bits);
    put32(out, (uint32_t)datas[i].size());
    put32(out, offset);
    offset += (uint32_t)datas[i].size();
  }
  for (const std::vector<uint8_t> &d : datas) out.insert(out.end(), d.begin(), d.end());
  return out;
}

IcoImage icon(int width, int height, int bits) {
  IcoImage im;
  im.width = width, im.height = height, im.bits = bits;
  return im;
}

// Each case lists entries in an order that would expose a choice by position. Width counts before
// area: 48x16 has 768 pixels against 1024 for 32x32, yet it wins. The PNG entry claims the larger
// size and depth in the directory and still loses to a 16x16 one-bit bitmap.
TEST_F(IcoDecoder, TheLargestThenDeepestBitmapEntryIsChosen) {
  run([&] {
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                      0, 0, 0, 32, 0, 0, 0, 32, 8, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    IcoImage pngEntry = icon(32, 32, 32);
    pngEntry.raw = png;
    struct Case {
      const char *name;
      std::vector<IcoImage> images;
      int width, height, fatal;
    } cases[] = {
        {"16x16x4 then 32x32x8", {icon(16, 16, 4), icon(32, 32, 8)}, 32, 32, 0},
        {"32x32x8 then 16x16x4", {icon(32, 32, 8), icon(16, 16, 4)}, 32, 32, 0},
        {"two 32x32, more bits second", {icon(32, 32, 4), icon(32, 32, 24)}, 32, 32, 0},
        {"48x16 after 32x32 (wider)", {icon(32, 32, 8), icon(48, 16, 8)}, 48, 16, 0},
        {"a PNG entry is never chosen", {pngEntry, icon(16, 16, 1)}, 16, 16, 0},
        {"only PNG entries, a kind not read", {pngEntry}, 0, 0, Image_Ico_Err_NoConverter},
        {"only entries above 256", {icon(300, 16, 8), icon(16, 257, 8)}, 0, 0, Image_Ico_Err_BadFile},
    };
    for (const Case &c : cases) {
      Decoded d = decode(makeIco(c.images));
      EXPECT_EQ(d.fatal, c.fatal) << c.name;
      if (c.fatal != 0) continue;
      ASSERT_TRUE(d.ok()) << c.name;
      EXPECT_EQ(d.width, c.width) << c.name;
      EXPECT_EQ(d.height, c.height) << c.name;
    }
    // The deeper of two same-size entries: its colours, not the other's.
    IcoImage a = icon(2, 1, 4), b = icon(2, 1, 24);
    // Entry a has no colour function and decodes to black, so a red first pixel can only come from
    // b.
    b.colour = [](int x, int) -> uint32_t { return x == 0 ? 0xFF0000 : 0x0000FF; };
    Decoded d = decode(makeIco({a, b}));
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(std::vector<uint8_t>(d.pixels.begin(), d.pixels.begin() + 3), (std::vector<uint8_t>{255, 0, 0}));
  });
}

TEST_F(IcoDecoder, TheAndMaskDecidesTheAlphaPlane) {
  run([&] {
    // Mixed: exact alpha, the partly-transparent status, colours from the rows.
    IcoImage mixed = icon(4, 2, 8);
    mixed.colour = [](int x, int y) -> uint32_t { return (uint32_t)(x + 4 * y) * 30; };
    // A checkerboard: the top row's mask bits 0 1 0 1 become alpha 255 0 255 0, and the row below
    // is the reverse.
    mixed.mask = [](int x, int y) { return (x + y) & 1; };
    Decoded d = decode(makeIco({mixed}));
    ASSERT_TRUE(d.ok()) << d.fatal << " " << d.claimError;
    EXPECT_EQ(d.alpha, (std::vector<uint8_t>{255, 0, 255, 0, 0, 255, 0, 255}));
    EXPECT_NE(d.infoFlags & 0x100000, 0u);
    // Masked pixels are checked too: pixel 1 has alpha 0 and must still carry its colour, 30.
    for (int i = 0; i < 8; i++) EXPECT_EQ(d.pixels[4 * i], i * 30) << i; // grey ramp entry i*30
    // A 32-bit image ignores its own (all transparent) alpha: an all-zero
    // mask keeps an all-opaque plane.
    IcoImage opaque = icon(4, 4, 32);
    opaque.colour = [](int, int) -> uint32_t { return 0x123456; };
    d = decode(makeIco({opaque}));
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(d.alpha, std::vector<uint8_t>(16, 255));
    EXPECT_EQ(d.infoFlags & 0x100000, 0u);
    EXPECT_EQ(d.pixels[0], 0x12);
    // All ones: the plane is dropped.
    IcoImage clear = icon(4, 4, 1);
    clear.mask = [](int, int) { return 1; };
    // This one is written as a cursor (type 2), so the test also covers that file type being
    // decoded.
    d = decode(makeIco({clear}, 2));
    ASSERT_TRUE(d.ok());
    EXPECT_TRUE(d.alpha.empty());
    // The mask cut short: the stream ends early.
    std::vector<uint8_t> cut = makeIco({mixed});
    // At width 4 a mask row has one byte of bits and three of padding, and the top row is stored
    // last. The two bytes removed are therefore padding only, and the decoder must still report a
    // truncated file.
    cut.resize(cut.size() - 2);
    EXPECT_EQ(decode(cut).fatal, Image_Ico_Err_Truncated);
  });
}

// Calls the recogniser directly, without the fixture. Judging by the scores, a width byte of 15 is
// accepted only when the image at the entry's offset is within the given bytes and starts like a
// bitmap header or PNG data.
TEST(IcoRecognise, Scores) {
  std::vector<uint8_t> good = makeIco({icon(16, 16, 8)});
  std::vector<uint8_t> odd = good;
  // Byte 6 is the first entry's width, directly after the file header.
  odd[6] = 15;
  IcoImage png;
  png.raw = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  png.raw.resize(40, 0);
  std::vector<uint8_t> oddPng = makeIco({png});
  oddPng[6] = 15;
  std::vector<uint8_t> oddJunk = odd;
  // With a single entry the image begins at 6 + 16 = 22, so this turns the header size from 40
  // into 65.
  oddJunk[22] = 0x41; // the bitmap header's size
  std::vector<uint8_t> badType = good;
  badType[2] = 3;
  std::vector<uint8_t> noEntries = good;
  noEntries[4] = 0;
  struct Case {
    const char *name;
    std::vector<uint8_t> bytes;
    int count, score;
  } cases[] = {
      {"whole header and bitmap header", good, (int)good.size(), 100},
      {"directory entry only", good, 22, 95},
      {"file header only", good, 21, 91},
      {"five bytes", good, 5, 0},
      {"odd width byte, its bitmap header at hand", odd, (int)odd.size(), 100},
      {"odd width byte, its image not at hand", odd, 22, 0},
      {"odd width byte, a PNG entry", oddPng, (int)oddPng.size(), 95},
      {"odd width byte, no image at its offset", oddJunk, (int)oddJunk.size(), 0},
      {"type 3", badType, (int)badType.size(), 0},
      {"no entries", noEntries, (int)noEntries.size(), 0},
  };
  for (const Case &c : cases) {
    // Starting at -1 makes a call that leaves the score unwritten fail, even where 0 is expected.
    // Bytes that are not an icon still return 0 as the error code; only the score tells them
    // apart.
    int score = -1;
    EXPECT_EQ(Image_Ico_recognise(&score, nullptr, nullptr, c.bytes.data(), c.count, 4), 0) << c.name;
    EXPECT_EQ(score, c.score) << c.name;
  }
  int score = -1;
  // The same bytes score 100 in the table above, where the last argument is 4; with 0 there they
  // must score 0.
  Image_Ico_recognise(&score, nullptr, nullptr, good.data(), (int)good.size(), 0);
  EXPECT_EQ(score, 0);
  EXPECT_EQ(Image_Ico_recognise(nullptr, nullptr, nullptr, good.data(), 6, 4), Error_MissingArgument);
}

TEST_F(IcoDecoder, EveryCutAndFlippedByteEndsCleanly) {
  run([&] {
    IcoImage im = icon(6, 3, 4);
    im.colour = [](int x, int y) -> uint32_t { return (uint32_t)(x + y); };
    im.mask = [](int x, int) { return x & 1; };
    // The larger image, the one that gets chosen, is stored last. Every cut therefore takes bytes
    // from it or from something before it, which is why each one must fail. With the order
    // reversed, a cut inside the unused image could still decode.
    std::vector<uint8_t> bytes = makeIco({icon(2, 2, 1), im});
    ASSERT_TRUE(decode(bytes).ok());
    for (size_t n = 0; n < bytes.size(); n++) {
      std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
      EXPECT_NE(decode(cut).fatal, 0) << n;
    }
    for (size_t i = 0; i < bytes.size(); i++) {
      std::vector<uint8_t> flipped = bytes;
      flipped[i] ^= 0xFF;
      // A flipped byte may be harmless, as in a colour, or may change the size, so either outcome
      // is accepted. A picture that does come back must have a pixel buffer matching its reported
      // size.
      Decoded d = decode(flipped);
      if (d.ok()) {
        EXPECT_EQ(d.pixels.size(), (size_t)d.width * d.height * 4) << i;
      }
    }
  });
}

TEST_F(IcoDecoder, CorpusIconsGiveTheReferencePixels) {
  std::vector<std::string> files = corpusFiles("ico", {".ico", ".cur"});
  if (files.empty()) GTEST_SKIP() << "corpus absent";
  if (!referenceDecoderPresent()) GTEST_SKIP() << "reference decoder absent";
  run([&] {
    int compared = 0;
    for (const std::string &path : files) {
      std::string name = path.substr(path.rfind('/') + 1);
      std::vector<uint8_t> bytes = readFile(path);
      Decoded d = decode(bytes);
      // Files whose only entry is PNG data are refused as a kind not read.
      bool pngOnly = bytes.size() > 22 && bytes[4] == 1 && bytes[5] == 0;
      if (pngOnly) {
        // The offset field of the first entry is at 6 + 12 = 18, low byte first.
        uint32_t at = bytes[18] | bytes[19] << 8 | bytes[20] << 16 | (uint32_t)bytes[21] << 24;
        pngOnly = at + 4 <= bytes.size() && bytes[at] == 0x89 && bytes[at + 1] == 'P';
      }
      if (pngOnly) {
        EXPECT_EQ(d.fatal, Image_Ico_Err_NoConverter) << name;
        continue;
      }
      ReferenceImage ref = referenceDecode(path);
      // The combination that fails here is a picture from this decoder for a file the reference
      // cannot read.
      if (!d.ok() || !ref.ok()) {
        // A damaged file: an error, or a picture where the reference has one.
        EXPECT_TRUE(d.fatal != 0 || ref.ok()) << name;
        continue;
      }
      const ReferenceFrame *frame = nullptr;
      // Frames are matched by size alone; if several share it, the last one is used.
      for (const ReferenceFrame &f : ref.frames)
        if (f.width == d.width && f.height == d.height) frame = &f;
      ASSERT_NE(frame, nullptr) << name;
      // Colours where the mask leaves the pixel opaque.
      std::vector<bool> opaque((size_t)d.width * d.height, true);
      // When the alpha plane was dropped this loop does nothing, and all pixels are compared.
      for (size_t i = 0; i < d.alpha.size(); i++) opaque[i] = d.alpha[i] == 255;
      int differing = 0;
      EXPECT_TRUE(samePixels(ctx, d, *frame, &opaque, &differing)) << name << " " << differing;
      compared++;
    }
    // Keeps the test from passing when nearly all files were skipped as PNG or damaged.
    EXPECT_GE(compared, 6);
  });
}

} // namespace
