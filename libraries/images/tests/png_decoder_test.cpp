// The PNG decoder through the image framework, against libpng's own
// output put through the same row converter.
#include <gtest/gtest.h>

#include <png.h>
#include <setjmp.h>
#include <string.h>

#include "libraries/images/images_slot.h"
#include "libraries/images/png/png_decoder.h"
#include "libraries/images/tests/codec_fixture.h"
#include "libraries/platform/event/event_internal.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/rasteriser/bitmap_convert.h"

namespace {

// libpng's reading of a PNG with the decoder's transforms, as RGBA rows.
struct Reference {
  bool ok = false;
  bool truncated = false; // failed only because the data ended
  bool hasAlpha = false;
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

struct ReadCursor {
  const std::vector<uint8_t> *bytes;
  size_t at;
  bool ranOut;
};

void readFn(png_structp png, png_bytep out, png_size_t n) {
  ReadCursor *c = (ReadCursor *)png_get_io_ptr(png);
  if (c->at + n > c->bytes->size()) {
    c->ranOut = true;
    png_error(png, "short");
  }
  memcpy(out, c->bytes->data() + c->at, n);
  c->at += n;
}

void quiet(png_structp, png_const_charp) {}
[[noreturn]] void quietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

Reference libpngReference(const std::vector<uint8_t> &bytes) {
  Reference r;
  ReadCursor cursor = {&bytes, 0, false};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quiet);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    r.ok = false;
    r.truncated = cursor.ranOut;
    return r;
  }
  png_set_user_limits(png, 65535, 65535);
  png_set_read_fn(png, &cursor, readFn);
  png_read_info(png, info);
  int depth, colourType, interlace;
  png_get_IHDR(png, info, &r.width, &r.height, &depth, &colourType, &interlace, nullptr, nullptr);
  bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (colourType == PNG_COLOR_TYPE_PALETTE || (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) || trns)
    png_set_expand(png);
  if (depth == 16) png_set_strip_16(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  r.hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || trns;
  if (!r.hasAlpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  r.rgba.assign((size_t)r.width * r.height * 4, 0);
  rows.resize(r.height);
  for (uint32_t y = 0; y < r.height; y++) rows[y] = &r.rgba[(size_t)y * r.width * 4];
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  r.ok = true;
  return r;
}

// A small PNG made with libpng: pseudo-random samples.
struct PngSpec {
  uint32_t width = 5, height = 4;
  int depth = 8;
  int colourType = PNG_COLOR_TYPE_RGB;
  int interlace = PNG_INTERLACE_NONE;
  bool trns = false;
  int physUnit = -1; // -1: no pHYs
  uint32_t physX = 0;
};

void writeFn(png_structp png, png_bytep data, png_size_t n) {
  std::vector<uint8_t> *out = (std::vector<uint8_t> *)png_get_io_ptr(png);
  out->insert(out->end(), data, data + n);
}
void flushFn(png_structp) {}

std::vector<uint8_t> makePng(const PngSpec &s) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, writeFn, flushFn);
  png_set_IHDR(png, info, s.width, s.height, s.depth, s.colourType, s.interlace, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {250, 250, 250}};
  png_byte trans[2] = {0, 128};
  if (s.colourType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, 4);
  if (s.trns && s.colourType == PNG_COLOR_TYPE_PALETTE) png_set_tRNS(png, info, trans, 2, nullptr);
  if (s.physUnit >= 0) png_set_pHYs(png, info, s.physX, s.physX, s.physUnit);
  png_write_info(png, info);
  int channels = s.colourType == PNG_COLOR_TYPE_RGB ? 3 : s.colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                 : s.colourType == PNG_COLOR_TYPE_GRAY_ALPHA                                  ? 2
                                                                                               : 1;
  size_t rowBytes = ((size_t)s.width * channels * s.depth + 7) / 8;
  std::vector<std::vector<uint8_t>> rows(s.height, std::vector<uint8_t>(rowBytes));
  uint32_t seed = 12345;
  for (auto &row : rows)
    for (uint8_t &b : row) {
      seed = seed * 1103515245 + 12345;
      b = (uint8_t)(seed >> 16);
      if (s.colourType == PNG_COLOR_TYPE_PALETTE) b &= s.depth == 8 ? 3 : (s.depth == 4 ? 0x33 : 0xFF);
    }
  std::vector<png_bytep> pointers;
  for (auto &row : rows) pointers.push_back(row.data());
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The offset of the last chunk of this type in a PNG, or 0.
size_t lastChunk(const std::vector<uint8_t> &png, const char *type) {
  size_t found = 0;
  for (size_t at = 8; at + 12 <= png.size();) {
    const size_t length = (size_t)png[at] << 24 | (size_t)png[at + 1] << 16 | (size_t)png[at + 2] << 8 | png[at + 3];
    if (memcmp(&png[at + 4], type, 4) == 0) found = at;
    at += 12 + length;
  }
  return found;
}

// Sets the CRC of the chunk at offset at right for its type and data.
void setChunkCrc(std::vector<uint8_t> &png, size_t at) {
  const size_t length = (size_t)png[at] << 24 | (size_t)png[at + 1] << 16 | (size_t)png[at + 2] << 8 | png[at + 3];
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t k = at + 4; k < at + 8 + length; k++) {
    crc ^= png[k];
    for (int bit = 0; bit < 8; bit++) crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  crc ^= 0xFFFFFFFFu;
  for (int k = 0; k < 4; k++) png[at + 8 + length + k] = (uint8_t)(crc >> (24 - 8 * k));
}

class PngDecoder : public CodecImages {
protected:
  std::vector<Image_DecoderOps *> decoders() override { return {Image_Png_getDecoder()}; }

  // Our decode equals libpng's rows through the engine's converter.
  void expectSameAsLibpng(const std::vector<uint8_t> &bytes, const std::string &name) {
    Reference ref = libpngReference(bytes);
    Decoded got = decode(bytes);
    if (!ref.ok && ref.truncated) {
      // Data that ends early is no error for a progressive reader: what
      // arrived is kept.
      EXPECT_EQ(got.fatal, 0) << name;
      return;
    }
    if (!ref.ok) {
      EXPECT_NE(got.fatal, 0) << name << ": libpng fails, ours must end with an error";
      return;
    }
    ASSERT_TRUE(got.ok()) << name << " claim " << got.claimError << " fatal " << got.fatal;
    EXPECT_EQ(got.fatal, 0) << name;
    ASSERT_EQ((uint32_t)got.width, ref.width) << name;
    ASSERT_EQ((uint32_t)got.height, ref.height) << name;
    const Wasp_Pixel_ConvRgba *conv = Wasp_Pixel_getConvRgba(ctx, Pixel_Format_b5g6r5, Pixel_Format_g8);
    std::vector<uint8_t> want((size_t)ref.width * ref.height * 2), wantAlpha((size_t)ref.width * ref.height);
    Wasp_Pixel_convertBlockRgba(conv, ref.rgba.data(), (ptrdiff_t)ref.width * 4, (int32_t)ref.width,
                                (int32_t)ref.height, want.data(), (ptrdiff_t)ref.width * 2, wantAlpha.data(),
                                (ptrdiff_t)ref.width);
    EXPECT_TRUE(got.pixels == want) << name << ": pixels differ";
    EXPECT_EQ(!got.alpha.empty(), ref.hasAlpha) << name;
    if (ref.hasAlpha) {
      EXPECT_TRUE(got.alpha == wantAlpha) << name << ": alpha differs";
    }
    EXPECT_EQ((got.infoFlags & Image_Status_Transparent) != 0, ref.hasAlpha) << name;
  }
};

TEST_F(PngDecoder, RecognisesEightSignatureBytesWithBuiltInDecodersAllowed) {
  const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  struct Case {
    int count;
    uint32_t flags;
    int score;
  } cases[] = {{7, 4, 0}, {8, 4, 100}, {8, 0, 0}, {8, 0x1C, 100}};
  for (const Case &c : cases) {
    int score = -1;
    EXPECT_EQ(Image_Png_recognise(&score, nullptr, nullptr, sig, c.count, c.flags), 0);
    EXPECT_EQ(score, c.score) << c.count << " " << c.flags;
  }
  uint8_t other[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, 0};
  int score = -1;
  Image_Png_recognise(&score, nullptr, nullptr, other, 8, 4);
  EXPECT_EQ(score, 0);
}

TEST_F(PngDecoder, KindsOfPixelsMatchLibpng) {
  struct Case {
    const char *name;
    PngSpec spec;
    bool transparent;
  } cases[] = {
      {"grey 1 bit", {.width = 13, .height = 3, .depth = 1, .colourType = PNG_COLOR_TYPE_GRAY}, false},
      {"palette with tRNS", {.width = 6, .height = 5, .depth = 8, .colourType = PNG_COLOR_TYPE_PALETTE, .trns = true},
       true},
      {"RGBA 16 bit", {.width = 4, .height = 4, .depth = 16, .colourType = PNG_COLOR_TYPE_RGB_ALPHA}, true},
      {"grey alpha", {.width = 9, .height = 2, .depth = 8, .colourType = PNG_COLOR_TYPE_GRAY_ALPHA}, true},
      {"RGB interlaced", {.width = 37, .height = 29, .colourType = PNG_COLOR_TYPE_RGB, .interlace = 1}, false},
      {"RGBA interlaced 1 row",
       {.width = 3, .height = 1, .colourType = PNG_COLOR_TYPE_RGB_ALPHA, .interlace = 1}, true},
  };
  run([&] {
    for (const Case &c : cases) {
      std::vector<uint8_t> bytes = makePng(c.spec);
      ASSERT_FALSE(bytes.empty()) << c.name;
      expectSameAsLibpng(bytes, c.name);
      Decoded d = decode(bytes);
      EXPECT_EQ((d.infoFlags & Image_Status_Transparent) != 0, c.transparent) << c.name;
    }
  });
}

TEST_F(PngDecoder, ResolutionComesFromPhysInPixelsPerMetre) {
  struct Case {
    int unit;
    uint32_t x;
    int dpi;
  } cases[] = {{1, 3780, 96}, {1, 2835, 72}, {0, 3780, 72}, {-1, 0, 72}, {1, 9, 72}};
  run([&] {
    for (const Case &c : cases) {
      PngSpec s;
      s.physUnit = c.unit;
      s.physX = c.x;
      Decoded d = decode(makePng(s));
      EXPECT_TRUE(d.ok());
      EXPECT_EQ(d.resolution, c.dpi) << c.unit << " " << c.x;
    }
  });
}

TEST_F(PngDecoder, DataEndingBeforeTheImageDataSetsNoSize) {
  PngSpec s;
  s.width = 20;
  s.height = 10;
  std::vector<uint8_t> bytes = makePng(s);
  // Up to the end of IHDR: libpng reports the header only when IDAT begins.
  std::vector<uint8_t> head(bytes.begin(), bytes.begin() + 33);
  run([&] {
    Decoded d = decode(head);
    EXPECT_FALSE(d.ok());
    EXPECT_EQ(d.width, 0);
    // Rows cut off in the middle: the rows that arrived are kept.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 30);
    Decoded partial = decode(cut);
    EXPECT_TRUE(partial.ok());
    EXPECT_EQ(partial.width, 20);
  });
}

TEST_F(PngDecoder, DamageEndsWithLibpngsError) {
  PngSpec s;
  s.width = 8;
  s.height = 8;
  std::vector<uint8_t> bytes = makePng(s);
  run([&] {
    std::vector<uint8_t> crc = bytes;
    crc[29] ^= 0xFF; // the IHDR's CRC
    Decoded d = decode(crc);
    EXPECT_EQ(d.fatal, Image_Png_Err_Library);
    std::vector<uint8_t> wide = makePng(s);
    wide[16] = 0x7F; // a width beyond the user limit
    d = decode(wide);
    EXPECT_NE(d.fatal, 0);
    EXPECT_FALSE(d.ok());
    // A compressed byte changed: the chunk's CRC no longer matches.
    std::vector<uint8_t> data = bytes;
    const size_t idat = lastChunk(data, "IDAT");
    ASSERT_NE(idat, 0u);
    data[idat + 10] ^= 0x01;
    d = decode(data);
    EXPECT_EQ(d.fatal, Image_Png_Err_Library);
    // A deflate stream broken where its chunks' CRCs are right (libpng's
    // progressive reader takes it as a warning and gives no rows): the
    // image data ends in an error, plain and interlaced.
    for (int interlace : {PNG_INTERLACE_NONE, PNG_INTERLACE_ADAM7}) {
      PngSpec broken = s;
      broken.interlace = interlace;
      std::vector<uint8_t> stream = makePng(broken);
      const size_t at = lastChunk(stream, "IDAT");
      ASSERT_NE(at, 0u);
      stream[at + 10] |= 0x06; // the first block's type: 3, which deflate does not have
      setChunkCrc(stream, at);
      d = decode(stream);
      EXPECT_EQ(d.fatal, Image_Png_Err_Library) << "interlace " << interlace;
    }
  });
}

// The zlib stream's Adler-32 is not checked (libpng's progressive reader
// took a mismatch as a warning and dropped the last row with it): a stream
// whose checksum alone is wrong, its chunks' CRCs right, gives every row.
TEST_F(PngDecoder, OnlyTheStreamsChecksumWrongStillGivesEveryRow) {
  PngSpec s;
  s.width = 20;
  s.height = 10;
  std::vector<uint8_t> bytes = makePng(s), wrong = bytes;
  const size_t idat = lastChunk(wrong, "IDAT");
  ASSERT_NE(idat, 0u);
  const size_t length = (size_t)wrong[idat + 2] << 8 | wrong[idat + 3];
  wrong[idat + 8 + length - 1] ^= 0x5A; // the checksum's last byte ends the chunk's data
  setChunkCrc(wrong, idat);
  run([&] {
    Decoded good = decode(bytes), got = decode(wrong);
    ASSERT_TRUE(good.ok());
    ASSERT_TRUE(got.ok()) << got.claimError << " " << got.fatal;
    EXPECT_EQ(got.fatal, 0);
    EXPECT_TRUE(got.pixels == good.pixels) << "rows lost or changed";
  });
}

TEST_F(PngDecoder, EveryCorpusPngGivesLibpngsOutcome) {
  std::vector<std::string> files = corpusFiles("png", {".png"});
  if (files.empty()) GTEST_SKIP() << "corpus absent";
  run([&] {
    for (const std::string &f : files) {
      std::vector<uint8_t> bytes = readFile(f);
      expectSameAsLibpng(bytes, f.substr(f.rfind('/') + 1));
    }
    // For looking at: a palette picture and an interlaced one.
    for (const char *name : {"basn3p08.png", "basi6a08.png"}) {
      Decoded d = decode(readFile(std::string(KELDA_CORPUS_DIR) + "/png/" + name));
      writeLookPng(::testing::TempDir() + "kelda-png-" + name, d);
    }
  });
}

// With fixed subsampling a large picture is reduced as its rows arrive:
// the result is the full decode halved by the framework's reducers, and the
// decode never holds the picture at its full size. The decoder reduces the
// rows itself: the pixels are those of the framework's reducers, also for
// blocks cut by the right and bottom edges.
TEST_F(PngDecoder, FixedSubsamplingReducesAsRowsArrive) {
  struct Case {
    const char *name;
    PngSpec spec;
    int32_t threshold, shift;
  } cases[] = {
      {"RGB", {.width = 1000, .height = 800, .colourType = PNG_COLOR_TYPE_RGB}, 320, 2}, // → 500 x 400 → 250 x 200
      {"RGBA", {.width = 997, .height = 801, .colourType = PNG_COLOR_TYPE_RGB_ALPHA}, 320, 2},
      {"RGB by 8, edge blocks", {.width = 1003, .height = 805, .colourType = PNG_COLOR_TYPE_RGB}, 130, 3},
      {"grey 16 bit by 2", {.width = 643, .height = 411, .depth = 16, .colourType = PNG_COLOR_TYPE_GRAY}, 330, 1},
      {"palette by 4", {.width = 501, .height = 333, .colourType = PNG_COLOR_TYPE_PALETTE}, 130, 2},
      {"RGBA by 8, edge blocks", {.width = 1001, .height = 803, .colourType = PNG_COLOR_TYPE_RGB_ALPHA}, 130, 3},
      {"palette with tRNS by 2",
       {.width = 641, .height = 331, .colourType = PNG_COLOR_TYPE_PALETTE, .trns = true}, 330, 1},
  };
  run([&] {
    for (const Case &c : cases) {
      std::vector<uint8_t> bytes = makePng(c.spec);
      ASSERT_FALSE(bytes.empty()) << c.name;
      Decoded full = decode(bytes);
      ASSERT_TRUE(full.ok()) << c.name;
      Images_slot(ctx)->images->subsampleThreshold = c.threshold;
      const size_t before = Pal_Mem_Test_allocatedBytes();
      Heap_resetPeakAlloc();
      Decoded reduced = decode(bytes, nullptr, -1, 4 | Image_Flag_FixedSubsample);
      const size_t peak = Heap_getPeakAlloc() - before;
      ASSERT_TRUE(reduced.ok()) << c.name << " claim " << reduced.claimError << " fatal " << reduced.fatal;
      const int32_t block = 1 << c.shift;
      const int32_t w = ((int32_t)c.spec.width + block - 1) / block, h = ((int32_t)c.spec.height + block - 1) / block;
      EXPECT_EQ(reduced.width, w) << c.name;
      EXPECT_EQ(reduced.height, h) << c.name;
      // Below the full colour bitmap alone.
      EXPECT_LT(peak, (size_t)full.width * full.height * 2) << c.name;
      std::vector<uint8_t> pixels = full.pixels, alpha = full.alpha;
      const int32_t fw = full.width, fh = full.height;
      Wasp_Bitmap_subSample565[c.shift](pixels.data(), (ptrdiff_t)fw * 2, fw, fh);
      if (!alpha.empty()) Wasp_Bitmap_subSample8[c.shift](alpha.data(), fw, fw, fh);
      std::vector<uint8_t> want, wantAlpha;
      for (int32_t y = 0; y < h; y++) {
        const uint8_t *row = pixels.data() + (size_t)y * block * fw * 2;
        want.insert(want.end(), row, row + (size_t)w * 2);
        if (!alpha.empty())
          wantAlpha.insert(wantAlpha.end(), alpha.data() + (size_t)y * block * fw,
                           alpha.data() + (size_t)y * block * fw + w);
      }
      EXPECT_TRUE(reduced.pixels == want) << c.name << ": pixels differ from the reduced full decode";
      EXPECT_TRUE(reduced.alpha == wantAlpha) << c.name << ": alpha differs from the reduced full decode";
    }
  });
}

TEST_F(PngDecoder, EveryAllocationFailureEndsCleanly) {
  static std::vector<uint8_t> bytes;
  static Kelda_Context *context;
  PngSpec s;
  s.width = 30;
  s.height = 12;
  s.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  s.interlace = 1;
  bytes = makePng(s);
  context = ctx;
  run([] {
    Pal_Mem_Test_Report report;
    auto workload = [](void *) -> int {
      EStream *st = EStream_fromMemory(bytes.data(), bytes.size());
      if (st == nullptr) return Error_OutOfMemory;
      Image_Handle *h = nullptr;
      int err = Image_createFromEStream(context, st, nullptr, nullptr, 0, 0, 4, &h);
      Wasp_Bitmap *bitmap = nullptr;
      Image_Claim *claim = nullptr;
      int status = 0;
      if (err == 0) err = Image_claim(h, 5, 1, nullptr, nullptr, 0, nullptr, &bitmap, nullptr, &status, &claim);
      if (err == 0) {
        bool none = bitmap == nullptr;
        Image_release(h, claim);
        if (none) err = Error_OutOfMemory;
      }
      if (err == 0 && Image_getLastFatalError(h) != 0) err = Image_getLastFatalError(h);
      Image_destroy(h);
      return err;
    };
    EXPECT_EQ(Pal_Mem_Test_everyFailure(workload, nullptr, Pal_Mem_Test_AllowRecovery, &report), 0)
        << "allocation " << report.failedAt << " fault " << report.fault;
    EXPECT_GE(report.allocations, 5u);
  });
}

// Decoded in the background, an interlaced picture is shown after each of
// its passes that brought pixels: the handle hears of the whole picture once
// per pass, and once more when the decode ends; a non-interlaced one hears
// of bands of rows as they arrive.
class PngOnWorkers : public EngineThreads {
protected:
  void SetUp() override {
    EngineThreads::SetUp();
    startEvents();
    run([this] {
      ASSERT_EQ(Event_startTimer(ctx, ctx->events), 0);
      ASSERT_EQ(Image_initialise(ctx, nullptr, 0, Pixel_Format_b5g6r5), 0);
      Images_slot(ctx)->images->flags &= ~(uint32_t)Image_SystemFlag_FixedSubsample;
      ASSERT_EQ(Image_registerDecoder(ctx, Image_Png_getDecoder()), 0);
    });
  }
  void TearDown() override {
    run([this] { Image_finalise(ctx); });
    EngineThreads::TearDown();
  }
  struct Heard {
    int whole = 0, parts = 0;
    int32_t width = 0, height = 0;
  };
  static void changed(void *user, int x, int y, int width, int height) {
    Heard *h = (Heard *)user;
    if (x == 0 && y == 0 && width == h->width && height == h->height)
      h->whole++;
    else
      h->parts++;
  }
  // Decodes bytes on the workers; what the handle heard until it was idle.
  Heard decodeInBackground(const std::vector<uint8_t> &bytes, uint32_t width, uint32_t height) {
    Heard heard;
    heard.width = (int32_t)width;
    heard.height = (int32_t)height;
    Image_Handle *h = nullptr;
    run([&] {
      EXPECT_GE(Images_slot(ctx)->images->workerCount, 1);
      EStream *s = EStream_fromMemory(bytes.data(), bytes.size());
      ASSERT_EQ(Image_createFromEStream(ctx, s, nullptr, nullptr, 0, 0, 4, &h), 0);
      Image_setCallBackFunctions(h, changed, nullptr, &heard);
    });
    // The scheduler ran until idle: the workers finished the picture.
    run([&] {
      ASSERT_NE(h, nullptr);
      EXPECT_EQ(h->imdec->state, Image_State_Idle) << "failure " << Image_getLastFatalError(h);
      Image_Info info = {};
      uint32_t flags = 0;
      EXPECT_EQ(Image_getInfo(h, &info, nullptr, &flags), 0);
      EXPECT_TRUE(flags & Image_Info_Complete);
      Image_destroy(h);
    });
    return heard;
  }
};

TEST_F(PngOnWorkers, AnInterlacedPictureIsShownOncePerPass) {
  struct Case {
    const char *name;
    uint32_t width, height;
    int interlace;
    int passes; // passes that hold pixels
  } cases[] = {
      {"interlaced, all seven passes hold pixels", 37, 29, PNG_INTERLACE_ADAM7, 7},
      {"interlaced 1 x 1: only the first pass holds pixels", 1, 1, PNG_INTERLACE_ADAM7, 1},
      {"interlaced 5 x 1: passes 1, 2, 4 and 6 hold pixels", 5, 1, PNG_INTERLACE_ADAM7, 4},
  };
  for (const Case &c : cases) {
    PngSpec s;
    s.width = c.width;
    s.height = c.height;
    s.interlace = c.interlace;
    std::vector<uint8_t> bytes = makePng(s);
    Heard heard = decodeInBackground(bytes, c.width, c.height);
    EXPECT_EQ(heard.whole, c.passes + 1) << c.name;
  }
  PngSpec plain;
  plain.width = 40;
  plain.height = 300;
  Heard heard = decodeInBackground(makePng(plain), 40, 300);
  EXPECT_EQ(heard.whole, 1);
  EXPECT_GE(heard.parts, 2); // the size not yet known, then bands of rows
}

} // namespace
