// The GIF decoder through the image framework: small files written here
// decode to exact pixels, damaged ones end with an error code, and the
// corpus files decode at their screen sizes.
#include <gtest/gtest.h>

#include "libraries/images/gif/gif_decoder.h"
#include "libraries/images/image_formats.h"
#include "libraries/streams/estream.h"
#include "libraries/images/tests/codec_fixture.h"
#include "libraries/images/tests/gif_lzw.h"

#ifdef KELDA_HAVE_GIFLIB
#include <gif_lib.h>
#endif

namespace {

class GifDecoder : public CodecImages {
protected:
  std::vector<Image_DecoderOps *> decoders() override { return {}; }
  void SetUp() override {
    systemFormat = Pixel_Format_r8g8b8x8;
    CodecImages::SetUp();
    run([this] { ASSERT_EQ(Image_Formats_initialise(ctx), 0); });
  }
};

struct GifFrame {
  int left = 0, top = 0, width, height;
  bool interlaced = false;
  int transparent = -1;
  int minSize = 2;
  std::vector<uint8_t> indices; // in file order
  std::vector<uint8_t> lzw;     // when set, the image data as it stands
};

// Packs (code, size in bits) pairs least significant bit first.
std::vector<uint8_t> packCodes(const std::vector<std::pair<int, int>> &codes) {
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int count = 0;
  for (auto [code, size] : codes) {
    bits |= (uint32_t)code << count;
    count += size;
    while (count >= 8) {
      out.push_back((uint8_t)bits);
      bits >>= 8;
      count -= 8;
    }
  }
  if (count > 0) out.push_back((uint8_t)bits);
  return out;
}

// A GIF89a file with a 4-colour global table and one frame.
std::vector<uint8_t> makeGif(int screenW, int screenH, const GifFrame &f) {
  std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', (uint8_t)screenW, (uint8_t)(screenW >> 8), (uint8_t)screenH,
                            (uint8_t)(screenH >> 8), 0x81, 0, 0};
  const uint8_t table[] = {10, 20, 30, 200, 0, 0, 0, 200, 0, 0, 0, 200};
  g.insert(g.end(), table, table + 12);
  if (f.transparent >= 0) {
    const uint8_t gce[] = {'!', 0xF9, 4, 1, 0, 0, (uint8_t)f.transparent, 0};
    g.insert(g.end(), gce, gce + 8);
  }
  const uint8_t comment[] = {'!', 0xFE, 3, 'a', 'b', 'c', 0};
  g.insert(g.end(), comment, comment + 7);
  const uint8_t d[] = {',', (uint8_t)f.left, (uint8_t)(f.left >> 8), (uint8_t)f.top, (uint8_t)(f.top >> 8),
                       (uint8_t)f.width, (uint8_t)(f.width >> 8), (uint8_t)f.height, (uint8_t)(f.height >> 8),
                       (uint8_t)(f.interlaced ? 0x40 : 0)};
  g.insert(g.end(), d, d + 10);
  g.push_back((uint8_t)f.minSize);
  std::vector<uint8_t> data = !f.lzw.empty() ? f.lzw : literalLzw(f.indices, f.minSize < 2 ? 2 : f.minSize);
  for (size_t at = 0; at < data.size(); at += 255) {
    size_t n = std::min<size_t>(255, data.size() - at);
    g.push_back((uint8_t)n);
    g.insert(g.end(), data.begin() + at, data.begin() + at + n);
  }
  g.push_back(0);
  g.push_back(';');
  return g;
}

const uint8_t kColours[4][3] = {{10, 20, 30}, {200, 0, 0}, {0, 200, 0}, {0, 0, 200}};

// The colour of pixel (x, y) in r8g8b8x8.
std::vector<uint8_t> at(const Decoded &d, int x, int y) {
  const uint8_t *p = &d.pixels[((size_t)y * d.width + x) * 4];
  return {p[0], p[1], p[2]};
}
std::vector<uint8_t> colour(int i) { return {kColours[i][0], kColours[i][1], kColours[i][2]}; }

TEST_F(GifDecoder, SmallFrameDecodesToExactPixels) {
  run([&] {
    GifFrame f;
    f.width = 3, f.height = 2;
    f.indices = {0, 1, 2, 3, 2, 1};
    Decoded d = decode(makeGif(3, 2, f));
    ASSERT_TRUE(d.ok()) << d.fatal;
    ASSERT_EQ(d.width, 3);
    ASSERT_EQ(d.height, 2);
    EXPECT_TRUE(d.alpha.empty()); // opaque and covering the screen
    for (int i = 0; i < 6; i++) EXPECT_EQ(at(d, i % 3, i / 3), colour(f.indices[i])) << i;
  });
}

TEST_F(GifDecoder, TableCodesAndCodeSizeGrowth) {
  run([&] {
    // Clear, 1, then 6 and 7 each the next free code (the previous string
    // plus its own first index): 1, 11, 111; the table is then full for 3
    // bits, so 2 and the end code come in 4 bits. A second row after a
    // clear starts with the end code's neighbour 6, which is not a colour
    // and reads as colour 0.
    GifFrame f;
    f.width = 7, f.height = 2;
    f.lzw = packCodes({{4, 3}, {1, 3}, {6, 3}, {7, 3}, {2, 4}, {4, 4}, {6, 3}, {0, 3}, {6, 3}, {9, 4}, {5, 4}});
    Decoded d = decode(makeGif(7, 2, f));
    ASSERT_TRUE(d.ok()) << d.fatal;
    const int want[14] = {1, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 14; i++) EXPECT_EQ(at(d, i % 7, i / 7), colour(want[i])) << i;
  });
}

// A model of the LZW decoder's rules, one code at a time: a clear resets
// the table, the first code after it must be a colour (else colour 0), a
// code past the table is the previous string plus its first index, and the
// table stops growing at 4096 codes until the next clear.
struct LzwModel {
  int minSize, clear, size, nextFree, oldCode = -1;
  uint8_t firstChar = 0;
  std::vector<int> prefix = std::vector<int>(4096), suffix = std::vector<int>(4096);
  std::vector<uint8_t> out;
  explicit LzwModel(int m) : minSize(m), clear(1 << m), size(m + 1), nextFree((1 << m) + 2) {}
  void take(int code) {
    if (code == clear) {
      size = minSize + 1, nextFree = clear + 2, oldCode = -1;
      return;
    }
    if (oldCode < 0) {
      int c = code < clear ? code : 0;
      out.push_back((uint8_t)c);
      oldCode = c, firstChar = (uint8_t)c;
      return;
    }
    std::vector<uint8_t> text;
    int in = code;
    if (code >= nextFree) text.push_back(firstChar), in = oldCode;
    for (; in >= clear + 2; in = prefix[in]) text.push_back((uint8_t)suffix[in]);
    if (in >= clear) in = 0;
    text.push_back((uint8_t)in);
    firstChar = (uint8_t)in;
    out.insert(out.end(), text.rbegin(), text.rend());
    if (nextFree < 4096) {
      prefix[nextFree] = oldCode, suffix[nextFree] = firstChar;
      if (++nextFree >= 1 << size && size < 12) size++;
    }
    oldCode = code < nextFree ? code : 0;
  }
};

TEST_F(GifDecoder, RandomCodeStreamsDecodeAsTheRulesSay) {
  run([&] {
    // Streams of every kind of code: long table strings (often longer than
    // what is left of a row, or than the whole row), the next free code,
    // codes past it, non-colours after a clear, a table that stays full
    // without a clear, across narrow and wide frames, plain and interlaced.
    struct Case {
      int width, height;
      bool interlaced;
      int clearEvery; // about one clear in this many codes; 0 for none after the first
      int recent;     // of 100 picks, how many take one of the 8 latest codes (long strings)
    } cases[] = {{1, 40, false, 50, 46},    {3, 17, true, 30, 46},   {7, 300, false, 400, 46},
                 {64, 64, false, 0, 46},    {250, 40, true, 2000, 46}, {97, 120, false, 150, 46},
                 {200, 250, false, 0, 0},   {33, 700, true, 0, 5}};
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) % n;
    };
    for (const Case &c : cases) {
      LzwModel m(2);
      std::vector<std::pair<int, int>> codes;
      auto put = [&](int code) {
        codes.push_back({code, m.size});
        m.take(code);
      };
      put(m.clear);
      const size_t pixels = (size_t)c.width * c.height;
      while (m.out.size() < pixels) {
        uint32_t pick = next(100);
        int top = (1 << m.size) - 1; // the largest code the current size can hold
        int code = (int)next(4); // a colour, unless a case below picks otherwise
        if (c.clearEvery > 0 && next((uint32_t)c.clearEvery) == 0) {
          code = m.clear;
        } else if (m.oldCode < 0) {
          if (pick < 20 && top >= m.clear + 2) code = m.clear + 2 + (int)next(top - m.clear - 1); // not a colour
        } else if (pick < 10) {
          if (m.nextFree <= top) code = m.nextFree;
        } else if (pick < 14) {
          if (m.nextFree < top) code = m.nextFree + 1 + (int)next(top - m.nextFree); // past the table
        } else if (pick >= 24 && m.nextFree > m.clear + 2) {
          // one of the table's codes, most often a recent (long) one
          uint32_t span = pick < 24 + (uint32_t)c.recent ? 8 : (uint32_t)(m.nextFree - m.clear - 2);
          code = m.nextFree - 1 - (int)next(span);
        }
        if (code < 0 || code == m.clear + 1 || (code == m.clear && c.clearEvery == 0)) code = 0;
        put(code);
      }
      codes.push_back({m.clear + 1, m.size});
      GifFrame f;
      f.width = c.width, f.height = c.height, f.interlaced = c.interlaced;
      f.lzw = packCodes(codes);
      Decoded d = decode(makeGif(c.width, c.height, f));
      ASSERT_TRUE(d.ok()) << d.fatal;
      ASSERT_EQ(d.width, c.width);
      ASSERT_EQ(d.height, c.height);
      // File row n is picture row rows[n].
      std::vector<int> rows;
      const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      if (c.interlaced)
        for (int p = 0; p < 4; p++)
          for (int r = start[p]; r < c.height; r += step[p]) rows.push_back(r);
      else
        for (int r = 0; r < c.height; r++) rows.push_back(r);
      int wrong = 0;
      for (int n = 0; n < c.height; n++)
        for (int x = 0; x < c.width; x++) wrong += at(d, x, rows[n]) != colour(m.out[(size_t)n * c.width + x]);
      EXPECT_EQ(wrong, 0) << c.width << " x " << c.height << " from " << codes.size() << " codes";
    }
  });
}

TEST_F(GifDecoder, TransparencyOffsetAndClipping) {
  run([&] {
    // A 3 × 3 frame at (2, 1) on a 4 × 3 screen: its last column and row
    // fall outside; index 1 is transparent.
    GifFrame f;
    f.left = 2, f.top = 1, f.width = 3, f.height = 3, f.transparent = 1;
    f.indices = {2, 1, 3, 3, 2, 1, 1, 1, 1};
    std::vector<uint8_t> file = makeGif(4, 3, f);
    std::vector<uint8_t> withoutBang = file;
    ASSERT_EQ(withoutBang[25], '!');
    ASSERT_EQ(withoutBang[26], 0xF9);
    withoutBang.erase(withoutBang.begin() + 25); // a graphic control whose '!' is missing
    for (const std::vector<uint8_t> &bytes : {file, withoutBang}) {
      Decoded d = decode(bytes);
      ASSERT_TRUE(d.ok()) << d.fatal;
      ASSERT_EQ(d.width, 4);
      ASSERT_EQ(d.height, 3);
      ASSERT_EQ(d.alpha.size(), 12u);
      const uint8_t alpha[12] = {0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 255, 255};
      for (int i = 0; i < 12; i++) EXPECT_EQ(d.alpha[i], alpha[i]) << i;
      EXPECT_EQ(at(d, 2, 1), colour(2));
      EXPECT_EQ(at(d, 2, 2), colour(3));
      EXPECT_EQ(at(d, 3, 2), colour(2));
    }
  });
}

TEST_F(GifDecoder, InterlacedRowsAtAnyHeight) {
  run([&] {
    // Row r of the picture has colour r % 4; the file stores the rows in
    // interlace order: passes start at 0, 4, 2, 1 with steps 8, 8, 4, 2.
    for (int height : {3, 10}) {
      std::vector<int> order;
      const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int p = 0; p < 4; p++)
        for (int r = start[p]; r < height; r += step[p]) order.push_back(r);
      GifFrame f;
      f.width = 2, f.height = height, f.interlaced = true;
      for (int r : order) f.indices.insert(f.indices.end(), 2, (uint8_t)(r % 4));
      Decoded d = decode(makeGif(2, height, f));
      ASSERT_TRUE(d.ok()) << d.fatal;
      for (int r = 0; r < height; r++) EXPECT_EQ(at(d, 1, r), colour(r % 4)) << height << " row " << r;
    }
  });
}

TEST_F(GifDecoder, InterlacedFirstPassesPreviewTheRowsBelow) {
  run([&] {
    // The data ends after the first pass (rows 0 and 8) of a 16-row frame,
    // and after the first two passes (rows 0, 8 and 4, 12) of another: each
    // row written so far stands in for the rows below it until later passes
    // write them.
    struct Case {
      std::vector<uint8_t> rows; // colours in file order
      int want[16];
    } cases[] = {
        {{1, 2}, {1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2}},
        {{1, 2, 3, 0}, {1, 1, 1, 1, 3, 3, 3, 3, 2, 2, 2, 2, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
      GifFrame f;
      f.width = 2, f.height = 16, f.interlaced = true;
      for (uint8_t r : c.rows) f.indices.insert(f.indices.end(), 2, r);
      Decoded d = decode(makeGif(2, 16, f));
      ASSERT_TRUE(d.ok()) << d.fatal;
      for (int r = 0; r < 16; r++) EXPECT_EQ(at(d, 1, r), colour(c.want[r])) << c.rows.size() << " row " << r;
    }
  });
}

TEST(GifStream, BufferingAllComesBackToWhereItWas) {
  const char text[] = "GIF89a and the rest";
  EStream *s = EStream_fromMemory(text, sizeof text - 1);
  ASSERT_NE(s, nullptr);
  for (int k = 0; k < 6; k++) EStream_getByte(s);
  EXPECT_EQ(Image_Gif_Stream_bufferAll(s), 0);
  EXPECT_EQ(EStream_getByte(s), ' ');
  EXPECT_EQ(EStream_getByte(s), 'a');
  EStream_destroy(s);
}

TEST_F(GifDecoder, DamagedFilesEndWithAnErrorCode) {
  run([&] {
    GifFrame f;
    f.width = 3, f.height = 2;
    f.indices = {0, 1, 2, 3, 2, 1};
    std::vector<uint8_t> good = makeGif(3, 2, f);
    struct Case {
      int minSize, width;
      int fatal;
    } cases[] = {{0, 3, Image_Gif_Err_CodeSize}, {9, 3, Image_Gif_Err_CodeSize}, {12, 3, Image_Gif_Err_CodeSize},
                 {2, 0, Image_Gif_Err_EmptyFrame}};
    for (const Case &c : cases) {
      GifFrame bad = f;
      bad.minSize = c.minSize;
      bad.width = c.width;
      Decoded d = decode(makeGif(3, 2, bad));
      EXPECT_FALSE(d.ok()) << c.minSize;
      EXPECT_EQ(d.fatal, c.fatal) << c.minSize;
    }
    // A minimum code size of 1 reads as 2.
    GifFrame one = f;
    one.minSize = 1;
    one.indices = {0, 1, 1, 0, 1, 0};
    Decoded d1 = decode(makeGif(3, 2, one));
    ASSERT_TRUE(d1.ok()) << d1.fatal;
    EXPECT_EQ(at(d1, 1, 0), colour(1));
    // Every cut of the file, and every byte flipped: an error or a picture,
    // never a fault.
    for (size_t n = 0; n < good.size(); n++) {
      Decoded d = decode(std::vector<uint8_t>(good.begin(), good.begin() + n));
      if (!d.ok()) {
        EXPECT_TRUE(d.claimError != 0 || d.fatal != 0) << n;
      }
      std::vector<uint8_t> flipped = good;
      flipped[n] ^= 0xFF;
      decode(flipped);
    }
    // Codes far past the table and chains through clear codes.
    std::vector<uint8_t> hostile = good;
    size_t data = hostile.size() - 8;
    for (size_t i = data; i < hostile.size() - 2; i++) hostile[i] = 0xFF;
    decode(hostile);
  });
}

TEST_F(GifDecoder, CorpusFilesDecodeAtTheirScreenSize) {
  std::vector<std::string> files = corpusFiles("gif", {".gif"});
  if (files.empty()) GTEST_SKIP() << "corpus absent";
  struct Case {
    const char *name;
    int width, height; // 0: an error expected
  } cases[] = {{"alpha_gif_a.gif", 256, 256},       {"any-disposal.gif", 32, 32},
               {"dispose_bgnd.gif", 100, 100},       {"fire.gif", 30, 60},
               {"iss634.gif", 245, 245},             {"multiple_comments.gif", 100, 100},
               {"porsche.gif", 320, 200},            {"sample_1.gif", 10, 10},
               {"test.colors.gif", 807, 606},        {"transparent.gif", 200, 150},
               {"treescap-interlaced.gif", 40, 40},  {"wedge.gif", 640, 350},
               {"x-trans.gif", 100, 100},            {"issue-208-block-type-beta.gif", 8, 8},
               {"decompression_bomb_extents.gif", 100, 100}, {"zero_width.gif", 0, 0}};
  run([&] {
    for (const Case &c : cases) {
      Decoded d = decode(readFile(std::string(KELDA_CORPUS_DIR) + "/gif/" + c.name));
      if (c.width == 0) {
        EXPECT_FALSE(d.ok()) << c.name;
        continue;
      }
      ASSERT_TRUE(d.ok()) << c.name << " " << d.fatal;
      EXPECT_EQ(d.width, c.width) << c.name;
      EXPECT_EQ(d.height, c.height) << c.name;
    }
    // The rest, malformed ones included: no fault.
    for (const std::string &path : files) decode(readFile(path));
    writeLookPng(::testing::TempDir() + "kelda-gif-porsche.png", decode(readFile(std::string(KELDA_CORPUS_DIR) + "/gif/porsche.gif")));
    writeLookPng(::testing::TempDir() + "kelda-gif-treescap.png",
                 decode(readFile(std::string(KELDA_CORPUS_DIR) + "/gif/treescap-interlaced.gif")));
  });
}

#ifdef KELDA_HAVE_GIFLIB
// The first frame of every corpus GIF that giflib reads, against giflib's
// raster: the frame's colours from its table where the index is not the
// transparent one, transparent there and outside the frame.
TEST_F(GifDecoder, FirstFramesMatchGiflib) {
  std::vector<std::string> files = corpusFiles("gif", {".gif"});
  if (files.empty()) GTEST_SKIP() << "corpus absent";
  int compared = 0;
  run([&] {
    for (const std::string &path : files) {
      int error = 0;
      GifFileType *gif = DGifOpenFileName(path.c_str(), &error);
      if (gif == nullptr) continue;
      if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1 || gif->SWidth <= 0 || gif->SHeight <= 0 ||
          (size_t)gif->SWidth * gif->SHeight > 4000000) {
        DGifCloseFile(gif, &error);
        continue;
      }
      const SavedImage &frame = gif->SavedImages[0];
      const GifImageDesc &desc = frame.ImageDesc;
      const ColorMapObject *map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
      GraphicsControlBlock gcb = {0, false, 0, NO_TRANSPARENT_COLOR};
      DGifSavedExtensionToGCB(gif, 0, &gcb);
      Decoded d = decode(readFile(path));
      std::string name = path.substr(path.rfind('/') + 1);
      if (map == nullptr || !d.ok()) {
        ADD_FAILURE() << name << ": giflib reads it, ours does not (" << d.fatal << ")";
        DGifCloseFile(gif, &error);
        continue;
      }
      ASSERT_EQ(d.width, gif->SWidth) << name;
      ASSERT_EQ(d.height, gif->SHeight) << name;
      int wrong = 0;
      for (int y = 0; y < d.height; y++) {
        for (int x = 0; x < d.width; x++) {
          int alpha = d.alpha.empty() ? 255 : d.alpha[(size_t)y * d.width + x];
          const uint8_t *p = &d.pixels[((size_t)y * d.width + x) * 4];
          int fx = x - desc.Left, fy = y - desc.Top;
          if (fx < 0 || fy < 0 || fx >= desc.Width || fy >= desc.Height) {
            wrong += alpha != 0;
            continue;
          }
          int index = frame.RasterBits[(size_t)fy * desc.Width + fx];
          if (index == gcb.TransparentColor) {
            wrong += alpha != 0;
            continue;
          }
          GifColorType c = index < map->ColorCount ? map->Colors[index] : GifColorType{0, 0, 0};
          wrong += alpha != 255 || p[0] != c.Red || p[1] != c.Green || p[2] != c.Blue;
        }
      }
      EXPECT_EQ(wrong, 0) << name;
      compared++;
      DGifCloseFile(gif, &error);
    }
  });
  EXPECT_GT(compared, 10);
}
#endif

} // namespace
