// The image framework with the synthetic decoder: start-up and registry,
// sharing of decode instances, recognition, the decode pass and its next
// state, the decoder services and claims.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <list>

#include "libraries/files/file.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/url.h"
#include "libraries/images/image_internal.h"
#include "libraries/images/images_slot.h"
#include "libraries/images/tests/synthetic_decoder.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/cacheman.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/tests/engine_fixture.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/pixel_convert.h"
#include "libraries/pixelcores/scalers.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/squim.h"
#include "libraries/streams/estream.h"

namespace {

class Images : public EngineThreads {
protected:
  void SetUp() override {
    EngineThreads::SetUp();
    Synthetic_reset();
    run([this] {
      ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers, Pixel_Format_b5g6r5), 0);
      // As with "DynamicSubsampling" on: no creation-time pre-decode unless
      // a test asks for one.
      Images_slot(ctx)->images->flags &= ~(uint32_t)Image_SystemFlag_FixedSubsample;
    });
  }
  void TearDown() override {
    run([this] { Image_finalise(ctx); });
    EXPECT_EQ(Images_slot(ctx)->images, nullptr);
    EngineThreads::TearDown();
  }
  void add(SyntheticControl *c, int expect = 0) { EXPECT_EQ(Image_registerDecoder(ctx, Synthetic_getDecoder(c)), expect); }
  // A synchronous image over bytes (copied into the test's store).
  Image_Handle *fromBytes(const std::vector<uint8_t> &bytes, uint32_t flags = 0) {
    store.push_back(bytes);
    EStream *s = EStream_fromMemory(store.back().data(), store.back().size());
    Image_Handle *h = nullptr;
    EXPECT_EQ(Image_createFromEStream(ctx, s, nullptr, nullptr, 0, 0, flags, &h), 0);
    return h;
  }
  std::list<std::vector<uint8_t>> store;
};

TEST_F(Images, RegistryKeepsTheFirstOfAFormatAndHoldsFifteen) {
  run([this] {
    EXPECT_EQ(Image_initialise(ctx, nullptr, 0, 5), 0); // a second start only counts
    Image_finalise(ctx);
    ASSERT_NE(Images_slot(ctx)->images, nullptr);
    static SyntheticControl controls[17];
    for (int i = 0; i < 17; i++) controls[i] = SyntheticControl{};
    controls[0].format = 7;
    controls[1].format = 7; // duplicate: refused quietly
    add(&controls[0]);
    add(&controls[1]);
    EXPECT_EQ(Images_slot(ctx)->images->decoders[1], nullptr);
    Synthetic_reset();
    controls[2].format = 0; // no formatInfo: never a duplicate
    controls[3].format = 0;
    add(&controls[2]);
    add(&controls[3]);
    for (int i = 4; i < 17; i++) { // slots 3 to 14, then a 16th
      controls[i].format = 0;
      add(&controls[i], i < 16 ? 0 : Image_Error_TableFull);
    }
    EXPECT_NE(Images_slot(ctx)->images->decoders[14], nullptr);
    EXPECT_EQ(Image_registerDecoder(ctx, nullptr), Error_OutOfMemory);
  });
}

TEST_F(Images, StartUpSettings) {
  run([this] {
    Image_System *s = Images_slot(ctx)->images;
    EXPECT_EQ(s->maxImageSize, (int)Image_DefaultMaxSize); // 0 is not "no limit"
    Image_config(ctx);
    EXPECT_TRUE(s->flags & Image_SystemFlag_FixedSubsample); // "DynamicSubsampling" 0
    EXPECT_EQ(s->workerCount, 0);
    EXPECT_EQ(s->defaultWidth, 30);
  });
}

TEST_F(Images, EquivalentUrlsShareAnInstanceStreamsNever) {
  run([this] {
    Url *a = Url_createFromUtf8("file:///pictures/cat.png");
    Url *b = Url_createFromUtf8("file:///pictures/cat.png");
    struct Case {
      uint32_t first, second;
      bool shared;
    } cases[] = {
        {0, 0, true},
        {Image_Flag_NoShare, 0, false},
        {0, Image_Flag_NoShare, false},
        {Image_Flag_DropUnclaimed, 0, true},  // an instance with 0x100 serves a request without it
        {0, Image_Flag_DropUnclaimed, false}, // but not the other way round
    };
    for (const Case &c : cases) {
      Image_Handle *x = nullptr, *y = nullptr;
      ASSERT_EQ(Image_create(ctx, a, nullptr, nullptr, nullptr, nullptr, 0, 0, c.first, &x), 0);
      ASSERT_EQ(Image_create(ctx, b, nullptr, nullptr, nullptr, nullptr, 0, 0, c.second, &y), 0);
      EXPECT_EQ(Image_compare(x, y), c.shared ? 1 : 0) << c.first << " " << c.second;
      EXPECT_EQ(Image_getId(x) == Image_getId(y), c.shared);
      Url *back = Image_getUrl(y);
      EXPECT_NE(back, nullptr);
      Url_destroy(back);
      Image_destroy(x);
      Image_destroy(y);
    }
    EXPECT_EQ(Images_slot(ctx)->images->first, nullptr);
    auto bytes = Synthetic_picture(50, 4, 4, 1);
    Image_Handle *s1 = fromBytes(bytes), *s2 = fromBytes(bytes);
    EXPECT_EQ(Image_compare(s1, s2), 0);
    Image_Handle *second = nullptr;
    ASSERT_EQ(Image_createFromImage(s1, &second), 0);
    EXPECT_EQ(Image_compare(s1, second), 1);
    Image_destroy(s1);
    Image_destroy(s2);
    Image_destroy(second);
    Url_destroy(a);
    Url_destroy(b);
  });
}

// URL sources ask a proxy for the largest size wanted only when both
// limits are set.
TEST_F(Images, TheProxyHeaderNeedsBothLimits) {
  struct Case {
    int width, height;
    const char *header; // null: none
  } cases[] = {{0, 0, nullptr}, {640, 0, nullptr}, {0, 480, nullptr}, {640, 480, "X-Quarel-Params: fw:640,fh:480\r\n"}};
  run([&] {
    for (const Case &k : cases) {
      Images_slot(ctx)->images->proxyMaxWidth = k.width;
      Images_slot(ctx)->images->proxyMaxHeight = k.height;
      Url *url = Url_create((const uint16_t *)u"file:///tmp/kelda-none.syn");
      ASSERT_NE(url, nullptr);
      Image_Handle *h = nullptr;
      ASSERT_EQ(Image_create(ctx, url, nullptr, nullptr, nullptr, nullptr, 0, 0, Image_Flag_NoShare, &h), 0);
      Url_destroy(url);
      Url *kept = Image_getUrl(h);
      ASSERT_NE(kept, nullptr);
      const char *header = Url_getHeader(kept);
      if (k.header == nullptr)
        EXPECT_TRUE(header == nullptr || strstr(header, "X-Quarel-Params") == nullptr) << k.width << "x" << k.height;
      else
        EXPECT_STREQ(header, k.header);
      Url_destroy(kept);
      Image_destroy(h);
    }
  });
}

TEST_F(Images, AUrlWithoutSegmentsMakesAFailedImage) {
  run([this] {
    Image_Handle *h = nullptr;
    ASSERT_EQ(Image_create(ctx, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, &h), 0);
    EXPECT_EQ(Image_getDecodeSuccess(h), 0);
    Wasp_Bitmap *bitmap = nullptr;
    Image_Claim *claim = nullptr;
    int status = -1;
    ASSERT_EQ(Image_claim(h, 5, 1, nullptr, nullptr, 0, nullptr, &bitmap, nullptr, &status, &claim), 0);
    EXPECT_EQ(bitmap, nullptr);
    EXPECT_EQ(status, Image_Failure_NoSource);
    Image_release(h, claim);
    Image_destroy(h);
  });
}

// A decoder that writes every row gets its bitmap unfilled on a claim's own
// pass: rows it did not report by the end are the background, rows it did
// keep what it wrote.
TEST_F(Images, RowsADecoderLeftUnwrittenAreFilledAfterConvert) {
  run([this] {
    SyntheticControl c;
    add(&c);
    for (int upTo : {0, 5, 17, 40}) {
      // A whole picture of another value first: a bitmap left unfilled in
      // the same block would show its bytes.
      for (int pass = 0; pass < 2; pass++) {
        c.everyRowUpTo = pass == 0 ? 40 : upTo;
        uint8_t value = pass == 0 ? 0x21 : 0x42;
        Image_Handle *h = fromBytes(Synthetic_picture(80, 33, 40, value));
        Wasp_Bitmap *bitmap = nullptr;
        Image_Claim *claim = nullptr;
        ASSERT_EQ(Image_claim(h, 5, 1, nullptr, nullptr, 0, nullptr, &bitmap, nullptr, nullptr, &claim), 0);
        ASSERT_NE(bitmap, nullptr);
        for (int32_t y = 0; y < 40; y++) {
          uint16_t want = pass == 1 && y >= upTo ? 0xFFFF : (uint16_t)(value * 0x101);
          for (int32_t x = 0; x < 33; x++)
            ASSERT_EQ(*(uint16_t *)Wasp_Bitmap_pixelAt(bitmap, x, y), want) << upTo << " " << x << "," << y;
        }
        Image_release(h, claim);
        Image_destroy(h);
      }
    }
  });
}

// Reads a picture from a real file through the local file service, once by
// its file: URL (opened anew for each pass) and once from an open file.
TEST_F(Images, FileUrlsAndOpenFilesAreReadThroughTheFileLayer) {
  char tmpl[] = "/tmp/kelda-images-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  auto bytes = Synthetic_picture(80, 7, 5, 0x33);
  FILE *f = fopen((dir + "/cat.syn").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fwrite(std::vector<uint8_t>(8).data(), 1, 8, f); // 12 bytes at least for file recognition
  fclose(f);
  auto sure = Synthetic_picture(100, 9, 6, 0x11);
  f = fopen((dir + "/sure.syn").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(sure.data(), 1, sure.size(), f);
  fwrite(std::vector<uint8_t>(8).data(), 1, 8, f);
  fclose(f);
  setenv("KELDA_DIRECTORY", dir.c_str(), 1);
  ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
  run([this] {
    SyntheticControl c;
    add(&c);
    auto check = [](Image_Handle *h, uint16_t pixel) {
      Wasp_Bitmap *bitmap = nullptr;
      Image_Claim *claim = nullptr;
      int status = -1;
      ASSERT_EQ(Image_claim(h, 5, 1, nullptr, nullptr, 0, nullptr, &bitmap, nullptr, &status, &claim), 0);
      ASSERT_NE(bitmap, nullptr);
      EXPECT_EQ(status, 0);
      EXPECT_EQ(bitmap->width, 7);
      EXPECT_EQ(bitmap->height, 5);
      EXPECT_EQ(*Wasp_Bitmap_pixelAt(bitmap, 6, 4), pixel);
      Image_release(h, claim);
    };
    Url *url = Url_createFromUtf8("file:///cat.syn");
    Image_Handle *h = nullptr;
    ASSERT_EQ(Image_create(ctx, url, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, &h), 0);
    Image_Info info = {};
    ASSERT_EQ(Image_getInfo(h, &info, nullptr, nullptr), 0); // a size-only pass, then a full one
    EXPECT_EQ(info.width, 7);
    check(h, 0x33);
    EXPECT_EQ(Image_getDecodeSuccess(h), 1);
    Image_destroy(h);

    File *file = nullptr;
    ASSERT_EQ(File_open(url, File_Mode_Read, &file, nullptr, ctx), 0);
    ASSERT_EQ(Image_createFromFile(ctx, file, nullptr, nullptr, 0, 0, 0, &h), 0);
    check(h, 0x33);
    Image_destroy(h);

    Url *missing = Url_createFromUtf8("file:///dog.syn");
    ASSERT_EQ(Image_create(ctx, missing, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, &h), 0);
    EXPECT_EQ(Image_getInfo(h, &info, nullptr, nullptr), 0);
    EXPECT_EQ(Image_getLastFatalError(h), File_Err_Open);
    EXPECT_EQ(Image_getDecodeSuccess(h), 0);
    Image_destroy(h);

    // The size from a URL needs a certain recognition (score 100).
    int32_t w = -1, hh = -1;
    int found = -1;
    EXPECT_EQ(Image_getInfoFromUrl(ctx, url, &w, &hh, &found), 0);
    EXPECT_EQ(found, 0); // scored 80
    EXPECT_EQ(w, 0);
    Url *sureUrl = Url_createFromUtf8("file:///sure.syn");
    EXPECT_EQ(Image_getInfoFromUrl(ctx, sureUrl, &w, &hh, &found), 0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(w, 9);
    EXPECT_EQ(hh, 6);
    EXPECT_EQ(Image_getInfoFromUrl(ctx, missing, &w, &hh, &found), File_Err_Open);
    EXPECT_EQ(found, 0);
    Url_destroy(sureUrl);
    Url_destroy(missing);
    Url_destroy(url);
  });
  Fs_finalise(ctx, Fs_Systems_registerFileFss);
  unsetenv("KELDA_DIRECTORY");
  unlink((dir + "/sure.syn").c_str());
  unlink((dir + "/cat.syn").c_str());
  rmdir(dir.c_str());
}

TEST_F(Images, ClaimDecodesOnDemandAndKeepsTheBitmap) {
  run([this] {
    SyntheticControl c;
    add(&c);
    // Fixed subsampling pre-decodes at creation.
    Image_Handle *h = fromBytes(Synthetic_picture(80, 6, 3, 0x5A), Image_Flag_FixedSubsample);
    EXPECT_EQ(c.converts, 1);
    Image_Info info = {};
    uint32_t flags = 0;
    ASSERT_EQ(Image_getInfo(h, &info, nullptr, &flags), 0);
    EXPECT_EQ(info.width, 6);
    EXPECT_EQ(info.height, 3);
    EXPECT_EQ(info.dimensionsFinal, 1);
    EXPECT_EQ(Image_getFormat(h), 7);
    for (int round = 0; round < 2; round++) {
      Wasp_Bitmap *bitmap = nullptr, *alpha = nullptr;
      Image_Claim *claim = nullptr;
      int status = -1;
      ASSERT_EQ(Image_claim(h, 5, 1, nullptr, nullptr, 0, nullptr, &bitmap, &alpha, &status, &claim), 0);
      ASSERT_NE(bitmap, nullptr);
      EXPECT_EQ(alpha, nullptr); // the decoder made no alpha plane
      EXPECT_EQ(status, 0);
      EXPECT_EQ(bitmap->width, 6);
      EXPECT_EQ(*Wasp_Bitmap_pixelAt(bitmap, 5, 2), 0x5A);
      Image_release(h, claim);
    }
    EXPECT_EQ(c.converts, 1);
    EXPECT_EQ(Image_getDecodeSuccess(h), 1);
    ASSERT_EQ(Image_getInfo(h, nullptr, nullptr, &flags), 0);
    EXPECT_TRUE(flags & Image_Info_Complete);
    EXPECT_TRUE(flags & Image_Info_Drawable);
    Image_destroy(h);
  });
}

// A released decode is accounted in the image cache; memory pressure (the
// memory manager's evict call) gives it back, and the next claim decodes
// the picture again from its file. A claimed bitmap is never given back.
TEST_F(Images, UnclaimedBitmapsAreCachedEvictedUnderPressureAndRedecoded) {
  char tmpl[] = "/tmp/kelda-images-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  auto bytes = Synthetic_picture(80, 8, 4, 0x44);
  bytes.resize(bytes.size() + 8); // 12 bytes at least for file recognition
  FILE *f = fopen((dir + "/cat.syn").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  setenv("KELDA_DIRECTORY", dir.c_str(), 1);
  ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
  run([this] {
    SyntheticControl c;
    add(&c);
    auto cached = [this] {
      size_t n = 0;
      ImageCache_getCurrentSize(ctx, &n);
      return n;
    };
    auto pressure = [this](int want) {
      CacheMan_lock(ctx);
      int bytes = want;
      ImageCache_Internal_evict(ctx, &bytes, CACHEMAN_COST_NOTHING);
      CacheMan_unlock(ctx);
    };
    const size_t decoded = 4 * Wasp_Bitmap_naturalStride(8, 5);
    size_t before = cached();
    Url *url = Url_createFromUtf8("file:///cat.syn");
    Image_Handle *h = nullptr;
    ASSERT_EQ(Image_create(ctx, url, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, &h), 0);
    Wasp_Bitmap *bitmap = nullptr;
    Image_Claim *claim = nullptr;
    ASSERT_EQ(Image_claim(h, 5, 1, nullptr, nullptr, 0, nullptr, &bitmap, nullptr, nullptr, &claim), 0);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(c.converts, 1);
    EXPECT_EQ(cached(), before); // in use: not accounted yet
    pressure(0x7FFFFFFF);
    EXPECT_EQ(*Wasp_Bitmap_pixelAt(bitmap, 7, 3), 0x44);
    Image_release(h, claim);
    EXPECT_EQ(cached(), before + decoded);

    // Claimed again from the cache: listed but not evictable while held.
    ASSERT_EQ(Image_claim(h, 5, 1, nullptr, nullptr, Image_Claim_NeverDecode, nullptr, &bitmap, nullptr, nullptr,
                          &claim),
              0);
    pressure(0x7FFFFFFF);
    EXPECT_EQ(*Wasp_Bitmap_pixelAt(bitmap, 7, 3), 0x44);
    Image_release(h, claim);
    EXPECT_EQ(c.converts, 1);

    pressure(1);
    EXPECT_EQ(cached(), before);
    EXPECT_EQ(Image_claim(h, 5, 1, nullptr, nullptr, Image_Claim_NeverDecode, nullptr, &bitmap, nullptr, nullptr,
                          &claim),
              Image_Error_WouldDecode);
    int status = -1;
    ASSERT_EQ(Image_claim(h, 5, 1, nullptr, nullptr, 0, nullptr, &bitmap, nullptr, &status, &claim), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(c.converts, 2);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(*Wasp_Bitmap_pixelAt(bitmap, 7, 3), 0x44);
    Image_addCacheReference(claim); // kept beyond the release
    Image_release(h, claim);
    EXPECT_EQ(cached(), before + decoded);
    pressure(0x7FFFFFFF);
    EXPECT_EQ(cached(), before + decoded);
    ASSERT_EQ(Image_claim(h, 5, 1, nullptr, nullptr, Image_Claim_NeverDecode, nullptr, &bitmap, nullptr, nullptr,
                          &claim),
              0);
    Image_removeCacheReference(claim);
    Image_release(h, claim);
    pressure(1);
    EXPECT_EQ(cached(), before);
    ASSERT_EQ(Image_claim(h, 5, 1, nullptr, nullptr, 0, nullptr, &bitmap, nullptr, nullptr, &claim), 0);
    EXPECT_EQ(c.converts, 3);
    Image_release(h, claim);
    EXPECT_EQ(cached(), before + decoded);
    Image_destroy(h); // takes its entries out of the cache
    EXPECT_EQ(cached(), before);

    // Instances that drop what is unclaimed keep nothing in the cache.
    ASSERT_EQ(Image_create(ctx, url, nullptr, nullptr, nullptr, nullptr, 0, 0, Image_Flag_DropUnclaimed, &h), 0);
    ASSERT_EQ(Image_claim(h, 5, 1, nullptr, nullptr, 0, nullptr, &bitmap, nullptr, nullptr, &claim), 0);
    Image_release(h, claim);
    EXPECT_EQ(cached(), before);
    Image_destroy(h);
    Url_destroy(url);
  });
  Fs_finalise(ctx, Fs_Systems_registerFileFss);
  unsetenv("KELDA_DIRECTORY");
  unlink((dir + "/cat.syn").c_str());
  rmdir(dir.c_str());
}

TEST_F(Images, RecognitionOffersShortDataBreaksTiesEarlyAndStopsAt100) {
  run([this] {
    SyntheticControl first, second, third;
    first.format = 7;
    second.format = 5;
    third.format = 4;
    add(&first);
    add(&second);
    add(&third);
    // Five bytes are still offered: the score byte is the fourth.
    std::vector<uint8_t> five = {'S', 'Y', 'N', 60, 1};
    Image_Handle *h = fromBytes(five);
    Image_Info info;
    EXPECT_EQ(Image_getInfo(h, &info, nullptr, nullptr), 0);
    EXPECT_EQ(first.recogniseCalls, 1);
    EXPECT_EQ(third.recogniseCalls, 1);
    EXPECT_EQ(Image_getLastFatalError(h), Image_Error_BadSize); // chosen, then the header is cut short
    Image_destroy(h);

    h = fromBytes(Synthetic_picture(60, 2, 2, 1)); // the three tie at 60
    EXPECT_EQ(Image_getInfo(h, &info, nullptr, nullptr), 0);
    EXPECT_EQ(Image_getFormat(h), 7); // the first registered wins
    Image_destroy(h);

    h = fromBytes(Synthetic_picture(100, 2, 2, 1));
    EXPECT_EQ(Image_getInfo(h, &info, nullptr, nullptr), 0);
    EXPECT_EQ(first.recogniseCalls, 3);
    EXPECT_EQ(second.recogniseCalls, 2); // 100 ended the search
    Image_destroy(h);

    struct Case {
      std::vector<uint8_t> bytes;
      int error;
      int kind;
    } cases[] = {
        {{}, Image_Error_NoData, Image_Failure_NoData},
        {{'X', 'Y', 'Z', 90, 1, 0, 1, 0, 0}, Image_Error_UnknownFormat, Image_Failure_Format},
        {{'S', 'Y', 'N', 0, 1, 0, 1, 0, 0}, Image_Error_UnknownFormat, Image_Failure_Format}, // score 0
    };
    for (const Case &k : cases) {
      h = fromBytes(k.bytes);
      Wasp_Bitmap *bitmap = nullptr;
      Image_Claim *claim = nullptr;
      int status = -1;
      ASSERT_EQ(Image_claim(h, 5, 1, nullptr, nullptr, 0, nullptr, &bitmap, nullptr, &status, &claim), 0);
      EXPECT_EQ(bitmap, nullptr);
      EXPECT_EQ(status, k.kind);
      Image_release(h, claim);
      EXPECT_EQ(Image_getLastFatalError(h), k.error);
      EXPECT_EQ(Image_getDecodeSuccess(h), 0);
      Image_destroy(h);
    }
  });
}

TEST_F(Images, NextStateRule) {
  run([this] {
    Image_Imdec i = {};
    i.ctx = ctx;
    struct Case {
      int error, category, sizeOnly, wasIdle;
      uint32_t status;
      int next, kind;
    } cases[] = {
        {0, 1, 0, 1, 0, Image_State_Idle, 0},
        {0, 1, 0, 0, Image_Status_Detached, Image_State_Detached, 0},
        {Error_Shutdown, 1, 0, 1, 0, Image_State_Idle, 0},
        {Error_Shutdown, 1, 0, 0, 0, Image_State_Failed, 1},
        {Error_OutOfMemory, 1, 0, 1, 0, Image_State_Idle, 0},
        {Error_OutOfMemory, 1, 1, 1, 0, Image_State_Failed, 1}, // a size-only read
        {Error_OutOfMemory, 1, 0, 0, 0, Image_State_Failed, 1},
        {Image_Error_UnknownFormat, 2, 0, 1, 0, Image_State_Failed, Image_Failure_Format},
        {Image_Error_NoData, 2, 0, 1, 0, Image_State_Failed, Image_Failure_NoData},
        {Image_Error_NoBitmap, 1, 0, 1, 0, Image_State_Failed, Image_Failure_Decode},
    };
    for (const Case &c : cases) {
      i.status = c.status;
      i.decoderIndex = -1;
      int next = -9, kind = -9;
      Image_Internal_nextState(&i, c.error, c.category, c.sizeOnly, c.wasIdle, &next, &kind);
      EXPECT_EQ(next, c.next) << c.error << " idle " << c.wasIdle;
      EXPECT_EQ(kind, c.kind) << c.error << " idle " << c.wasIdle;
    }
  });
}

TEST(ImageHeader, XImageSizes) {
  struct Case {
    const char *text;
    int ok;
    int32_t w, h;
  } cases[] = {
      {"width=800, height=600", 1, 800, 600},
      {" height=600,width=800,other=1", 1, 800, 600},
      {"width=800", 0, 0, 0},
      {"width=0, height=600", 0, 0, 0},
      {"width=70000, height=600", 0, 0, 0},     // above 65535
      {"width=99999999999, height=6", 0, 0, 0}, // no overflow
      {"width=8x0, height=600", 0, 0, 0},
      {"", 0, 0, 0},
  };
  for (const Case &c : cases) {
    int32_t w = -1, h = -1;
    EXPECT_EQ(Image_Internal_parseXImage(c.text, &w, &h), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(w, c.w);
      EXPECT_EQ(h, c.h);
    }
  }
}

// The decoder services on an idle instance of the test's own.
class Services : public Images {
protected:
  void with(uint32_t flags, std::function<void(Image_DecodeData &dd, Image_Imdec &i)> body) {
    run([&] {
      Image_Imdec i = {};
      i.ctx = ctx;
      i.state = Image_State_Idle;
      i.flags = flags;
      i.decoderIndex = -1;
      Image_Bitmaps entry = {};
      i.current = &entry;
      Image_DecodeData dd = {};
      dd.imdec = &i;
      body(dd, i);
      Image_Bitmaps_cleanupBitmaps(&entry);
    });
  }
};

TEST_F(Services, HalvingFollowsTheSubsamplingMode) {
  struct Case {
    uint32_t flags;
    int threshold, capacity, stripes, requested;
    int32_t told, outW, destW, level;
  } cases[] = { // fixed shift 3 throughout
      {Image_Flag_FixedSubsample, 320, 3, 0, 0, 2, 250, 250, 2},  // 1000 x 800 → 250 x 200
      {Image_Flag_FixedSubsample, 0, 3, 0, 0, 0, 1000, 1000, 0},  // threshold 0: no halving
      {Image_Flag_FixedSubsample, 320, 1, 16, 0, 1, 500, 250, 2}, // the framework adds one
      {0, 320, 3, 16, 5, 3, 125, 32, 5},                          // dynamic: 3 by the decoder, 2 more
      {0, 320, 3, 0, 5, 3, 125, 125, 3},                          // without stripes the rest is dropped
  };
  for (const Case &c : cases) {
    with(c.flags, [&](Image_DecodeData &dd, Image_Imdec &) {
      Images_slot(ctx)->images->subsampleThreshold = c.threshold;
      dd.requestedLevel = c.requested;
      int32_t halvings = c.capacity;
      ASSERT_EQ(Image_Decoder_setDimensions(&dd, 1000, 800, 72, c.stripes, 3, &halvings, 0), 0);
      EXPECT_EQ(halvings, c.told) << c.flags << " " << c.threshold;
      EXPECT_EQ(dd.outWidth, c.outW);
      EXPECT_EQ(dd.destWidth, c.destW);
      EXPECT_EQ(dd.level, c.level);
    });
  }
}

TEST_F(Services, SizesAreCheckedAndFixedOnceFinal) {
  with(0, [&](Image_DecodeData &dd, Image_Imdec &i) {
    for (int32_t side : {0, -1, 65536})
      EXPECT_EQ(Image_Decoder_setDimensions(&dd, side, 10, 72, 0, 0, nullptr, 0), Image_Error_BadSize) << side;
    ASSERT_EQ(Image_Decoder_setDimensions(&dd, 40, 30, 0, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(i.resolution, 72);
    EXPECT_EQ(Image_Decoder_setDimensions(&dd, 41, 30, 72, 0, 0, nullptr, 0), Image_Error_SizeChanged);
    EXPECT_EQ(i.width, 40);
    EXPECT_EQ(i.presentedWidth, 40);
    // Rows the framework would have to reduce cannot go into the whole bitmap.
    dd.extraShift = 1;
    Wasp_Bitmap *b = nullptr;
    EXPECT_EQ(Image_Decoder_getBitmap(&dd, &b, 5, nullptr, 1, 0), Image_Error_Reduced);
    dd.extraShift = 0;
    ASSERT_EQ(Image_Decoder_getBitmap(&dd, &b, 5, nullptr, 1, 0), 0);
    EXPECT_EQ(*(uint16_t *)Wasp_Bitmap_pixelAt(b, 39, 29), 0xFFFF); // white background
    Wasp_Bitmap *stripe = nullptr;
    int32_t rows = 0;
    EXPECT_EQ(Image_Decoder_getStripe(&dd, &stripe, nullptr, 0, &rows), 0);
    EXPECT_EQ(stripe, b);
    EXPECT_EQ(rows, 30);
  });
}

// A 64 x 47 picture written in stripes while the framework halves twice:
// each stored row is the mean of four written rows, in its place.
TEST_F(Services, StripesAreReducedIntoTheStoredBitmap) {
  with(Image_Flag_FixedSubsample, [&](Image_DecodeData &dd, Image_Imdec &i) {
    Images_slot(ctx)->images->subsampleThreshold = 20; // 64 x 47 → 32 x 24 → 16 x 12 (192 ≤ 400)
    int32_t halvings = 0;
    ASSERT_EQ(Image_Decoder_setDimensions(&dd, 64, 47, 72, 10, 3, &halvings, 0), 0);
    ASSERT_EQ(dd.extraShift, 2);
    // Formats the fixed reducers do not serve cannot be reduced.
    EXPECT_EQ(Image_Decoder_stripeBitmap(&dd, Pixel_Format_r8g8b8x8, Pixel_Format_g8, 0, 0, nullptr),
              Image_Error_Reduced);
    int32_t box[4] = {-1, -1, -1, -1};
    ASSERT_EQ(Image_Decoder_stripeBitmap(&dd, Pixel_Format_b5g6r5, Pixel_Format_g8, 1, 0, box), 0);
    EXPECT_EQ(box[2], 64);
    EXPECT_EQ(box[3], 47);
    EXPECT_EQ(dd.stripeRows, 12); // whole blocks of 4 rows
    int32_t row = 0, stripes = 0;
    while (row < dd.outHeight) {
      Wasp_Bitmap *b = nullptr, *a = nullptr;
      int32_t rows = 0;
      ASSERT_EQ(Image_Decoder_getStripe(&dd, &b, &a, row, &rows), 0);
      ASSERT_EQ(b, dd.stripe);
      ASSERT_NE(a, nullptr);
      ASSERT_GT(rows, 0);
      for (int32_t k = 0; k < rows; k++)
        for (int32_t x = 0; x < b->width; x++) {
          ((uint16_t *)Wasp_Bitmap_pixelAt(b, 0, k))[x] = (uint16_t)(((row + k) & 63) << 5); // green = row
          Wasp_Bitmap_pixelAt(a, 0, k)[x] = (uint8_t)(2 * (row + k) + x);
        }
      ASSERT_EQ(Image_Decoder_returnStripe(&dd, b, a), 0);
      row += rows;
      stripes++;
    }
    EXPECT_EQ(stripes, 4);
    Wasp_Bitmap *stored = i.current->bitmap, *alpha = i.current->alpha;
    ASSERT_NE(stored, nullptr);
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(stored->width, 16);
    EXPECT_EQ(stored->height, 12);
    for (int32_t r = 0; r < 12; r++) {
      // Rows 4r to 4r + 3 (the last block has 3 rows: 44 to 46).
      int32_t last = 4 * r + 3 < 47 ? 4 * r + 3 : 46;
      int32_t green = ((uint16_t *)Wasp_Bitmap_pixelAt(stored, 0, r))[5] >> 5;
      EXPECT_GE(green, 4 * r) << r;
      EXPECT_LE(green, last) << r;
      EXPECT_NEAR(Wasp_Bitmap_pixelAt(alpha, 0, r)[5], (2 * (4 * r + last) / 2) + 21.5, 1.0) << r;
    }
    Wasp_Bitmap_destroy(dd.stripe);
    Wasp_Bitmap_destroy(dd.stripeAlpha);
  });
}

TEST_F(Services, TheStoredBitmapIsBoundedBeforeItIsMade) {
  with(0, [&](Image_DecodeData &dd, Image_Imdec &) {
    Images_slot(ctx)->images->maxImageSize = 4000 * 3000; // 2 bytes a pixel need twice that
    ASSERT_EQ(Image_Decoder_setDimensions(&dd, 4000, 3000, 72, 0, 0, nullptr, 0), 0);
    Wasp_Bitmap *b = nullptr;
    EXPECT_EQ(Image_Decoder_getBitmap(&dd, &b, 5, nullptr, 1, 0), Image_Error_TooLarge);
    EXPECT_EQ(b, nullptr);
  });
}

TEST_F(Services, ProgressIsThrottled) {
  with(0, [&](Image_DecodeData &dd, Image_Imdec &i) {
    int notified = 0;
    Image_Handle h = {};
    h.changed = [](void *user, int, int, int, int) { ++*(int *)user; };
    h.user = &notified;
    i.handles = &h;
    ASSERT_EQ(Pal_Thread_mutexInit(ctx, &i.handlesMutex), 0);
    ASSERT_EQ(Image_Decoder_setDimensions(&dd, 50, 1000, 72, 0, 0, nullptr, 0), 0);
    Wasp_Bitmap *b = nullptr;
    ASSERT_EQ(Image_Decoder_getBitmap(&dd, &b, 5, nullptr, 1, 0), 0);
    EXPECT_EQ(Image_Decoder_moreDecoded(&dd, 0, 0, 50, 1), 0);
    EXPECT_EQ(notified, 0); // an idle instance is drawn when claimed
    i.state = Image_State_Decoding;
    dd.nextUpdate = Pal_ms_clock() + 100000; // the clock does not move in this test
    for (int row = 0; row < 250; row++) ASSERT_EQ(Image_Decoder_moreDecoded(&dd, 0, row, 50, 1), 0);
    EXPECT_EQ(notified, 2); // every 100 calls
    ASSERT_EQ(Image_Decoder_moreDecoded(&dd, 0, 0, 50, 1000), 0);
    EXPECT_EQ(notified, 3); // the whole image
    i.state = Image_State_Idle;
    i.handles = nullptr;
    Pal_Thread_doMutexDestroy(&i.handlesMutex);
  });
}

// Half a second after the last report the next rows are reported at once,
// and the box is scaled to the presented size (as an "X-Image:" header sets
// it) without overflow at the largest sides.
TEST_F(Services, ProgressAfterHalfASecondInThePresentedSize) {
  deterministicClock(true);
  core->clockBase = 10000;
  with(0, [&](Image_DecodeData &dd, Image_Imdec &i) {
    static std::vector<std::vector<int>> boxes;
    boxes.clear();
    Image_Handle h = {};
    h.changed = [](void *, int x, int y, int w, int hh) { boxes.push_back({x, y, w, hh}); };
    i.handles = &h;
    ASSERT_EQ(Pal_Thread_mutexInit(ctx, &i.handlesMutex), 0);
    ASSERT_EQ(Image_Decoder_setDimensions(&dd, 65535, 65535, 72, 0, 0, nullptr, 0), 0);
    i.presentedWidth = i.presentedHeight = 60000;
    i.state = Image_State_Decoding;
    dd.dirty[0] = dd.dirty[1] = INT32_MAX; // nothing reported yet, as a new output starts
    dd.dirty[2] = dd.dirty[3] = INT32_MIN;
    dd.nextUpdate = 10500;
    EXPECT_EQ(Image_Decoder_moreDecoded(&dd, 0, 65000, 65535, 10), 0);
    EXPECT_TRUE(boxes.empty());
    core->clockBase = 10500;
    EXPECT_EQ(Image_Decoder_moreDecoded(&dd, 0, 65010, 65535, 525), 0);
    // Rows 65000 to 65534 of 65535 are rows 59510 to 59999 of 60000.
    EXPECT_EQ(boxes, (std::vector<std::vector<int>>{{0, 59510, 60000, 490}}));
    EXPECT_EQ(Image_Decoder_moreDecoded(&dd, 0, 0, 65535, 1), 0);
    EXPECT_EQ(boxes.size(), 1u); // the next half second has not passed
    i.state = Image_State_Idle;
    i.handles = nullptr;
    Pal_Thread_doMutexDestroy(&i.handlesMutex);
  });
}

TEST_F(Images, OutOfMemoryRetriesOneLevelSmallerUnlessFixed) {
  run([this] {
    SyntheticControl c;
    c.capacity = 4;
    c.oomBelowLevel = 3;
    add(&c);
    Images_slot(ctx)->images->flags &= ~(uint32_t)Image_SystemFlag_FixedSubsample;
    Image_Handle *h = fromBytes(Synthetic_picture(90, 64, 64, 7));
    Image_ClaimRange range = {0, 4, 99};
    Wasp_Bitmap *bitmap = nullptr;
    Image_Claim *claim = nullptr;
    ASSERT_EQ(Image_claim(h, 5, 1, &range, nullptr, 0, nullptr, &bitmap, nullptr, nullptr, &claim), 0);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(range.level, 3u);
    EXPECT_EQ(bitmap->width, 8);
    EXPECT_EQ(c.levelsTried, (std::vector<int>{0, 1, 2, 3}));
    Image_release(h, claim);
    Image_destroy(h);

    c.levelsTried.clear();
    h = fromBytes(Synthetic_picture(90, 64, 64, 7), Image_Flag_FixedSubsample);
    EXPECT_EQ(c.levelsTried, (std::vector<int>{0})); // the creation's pre-decode, not retried
    ASSERT_EQ(Image_claim(h, 5, 1, &range, nullptr, 0, nullptr, &bitmap, nullptr, nullptr, &claim), 0);
    EXPECT_EQ(bitmap, nullptr);
    EXPECT_EQ(c.levelsTried, (std::vector<int>{0, 0}));
    Image_release(h, claim);
    Image_destroy(h);
  });
}

TEST_F(Images, AConvertWithoutABitmapFailsAndClaimFlagOneNeverDecodes) {
  run([this] {
    SyntheticControl c;
    c.takeBitmap = false;
    add(&c);
    Image_Handle *h = fromBytes(Synthetic_picture(90, 4, 4, 7));
    Wasp_Bitmap *bitmap = nullptr;
    Image_Claim *claim = nullptr;
    EXPECT_EQ(Image_claim(h, 5, 1, nullptr, nullptr, Image_Claim_NeverDecode, nullptr, &bitmap, nullptr, nullptr,
                          &claim),
              Image_Error_WouldDecode);
    EXPECT_EQ(claim, nullptr);
    int status = -1;
    ASSERT_EQ(Image_claim(h, 5, 1, nullptr, nullptr, 0, nullptr, &bitmap, nullptr, &status, &claim), 0);
    EXPECT_EQ(status, Image_Failure_Decode);
    Image_release(h, claim);
    EXPECT_EQ(Image_getLastFatalError(h), Image_Error_NoBitmap);
    Image_destroy(h);
  });
}

TEST_F(Images, ABitmapImageHandsOutItsBitmap) {
  run([this] {
    Wasp_Bitmap *b = nullptr;
    ASSERT_EQ(Wasp_Bitmap_create(&b, 3, 2, 5, 96), 0);
    Image_Handle *h = nullptr;
    ASSERT_EQ(Image_createFromWaspBitmap(ctx, b, nullptr, nullptr, nullptr, &h), 0);
    Image_Info info = {};
    ASSERT_EQ(Image_getInfo(h, &info, nullptr, nullptr), 0);
    EXPECT_EQ(info.width, 3);
    EXPECT_EQ(info.resolution, 96);
    int res = 0;
    EXPECT_EQ(Image_getDispRes(h, &res), 0);
    EXPECT_EQ(res, 96);
    Wasp_Bitmap *got = nullptr, *alpha = nullptr;
    Image_Claim *claim = nullptr;
    ASSERT_EQ(Image_claim(h, 5, 1, nullptr, nullptr, Image_Claim_NeverDecode, nullptr, &got, &alpha, nullptr, &claim),
              0);
    EXPECT_EQ(got, b);
    EXPECT_EQ(alpha, nullptr);
    Image_release(h, claim);
    Image_destroy(h); // frees the bitmap
  });
}

// An instance's list of bitmaps entries and the entry primitives, on a
// bare instance record.
TEST_F(Images, BitmapsListsFindIterateAndPopulate) {
  run([this] {
    Image_Imdec i = {};
    i.ctx = ctx;
    Image_BitmapsList_setup(&i);
    const Image_BitmapsKey basic = {0, 0}, scaled = {0, 1}, transformed = {1, 0};
    EXPECT_EQ(Image_BitmapsList_find(ctx, &i, &basic, 0), nullptr); // not created
    Image_Bitmaps *b = Image_BitmapsList_find(ctx, &i, &basic, 1);
    Image_Bitmaps *s = Image_BitmapsList_find(ctx, &i, &scaled, 1);
    Image_Bitmaps *t = Image_BitmapsList_find(ctx, &i, &transformed, 1);
    ASSERT_TRUE(b && s && t);
    EXPECT_EQ(Image_BitmapsList_find(ctx, &i, &scaled, 1), s); // found again, one more reference
    EXPECT_EQ(b->flags, 0x2u);
    std::vector<Image_Bitmaps *> order;
    EXPECT_EQ(Image_BitmapsList_iterate(
                  &i, [](Image_Bitmaps *e, void *o) { return ((std::vector<Image_Bitmaps *> *)o)->push_back(e), 0; },
                  &order),
              0);
    EXPECT_EQ(order, (std::vector<Image_Bitmaps *>{t, s, b})); // newest first
    EXPECT_EQ(Image_BitmapsList_iterate(&i, [](Image_Bitmaps *e, void *) { return e->scaled == 1 ? 7 : 0; }, nullptr),
              7); // stops at the first answer

    // populate makes what is wanted in the geometry, remakes what no longer
    // fits it and drops what is not wanted.
    Image_BitmapsGeometry g = {4, 3, 96, Pixel_Format_b5g6r5, Pixel_Format_g8};
    ASSERT_EQ(Image_Bitmaps_populate(b, 1, 1, &g), 0);
    ASSERT_TRUE(b->bitmap && b->alpha);
    EXPECT_EQ(Image_Bitmaps_check(b), 1);
    Wasp_Bitmap *kept = b->bitmap;
    ASSERT_EQ(Image_Bitmaps_populate(b, 1, 1, &g), 0);
    EXPECT_EQ(b->bitmap, kept);
    g.width = 5;
    EXPECT_EQ(Image_Bitmaps_check(b), 1);
    ASSERT_EQ(Image_Bitmaps_populate(b, 1, 0, &g), 0);
    ASSERT_NE(b->bitmap, nullptr);
    EXPECT_EQ(b->bitmap->width, 5);
    EXPECT_EQ(b->alpha, nullptr);
    b->resolution = 72;
    EXPECT_EQ(Image_Bitmaps_check(b), 0);
    EXPECT_EQ(Image_BitmapsList_hasBitmaps(&i), 1);

    // The recorded transforms: an identity colour transform records none.
    const Wasp_ColTrans identity = {0x10000, 0x10000, 0x10000, 0x10000, 0, 0, 0, 0};
    Wasp_ColTrans half = identity;
    half.mulA = 0x8000;
    EXPECT_EQ(Image_Bitmaps_setCxt(t, &half), 0);
    EXPECT_EQ(t->hasColTrans, 1);
    EXPECT_EQ(t->colTrans[3], 0x8000);
    EXPECT_EQ(Image_Bitmaps_setCxt(t, &identity), 0);
    EXPECT_EQ(t->hasColTrans, 0);
    const Image_Transform target = {8, 6, 0, 0, 0, 8, 6};
    EXPECT_EQ(Image_Bitmaps_setTransform(s, &target), 0);
    EXPECT_EQ(s->hasTransform, 1);
    EXPECT_EQ(s->transform.width, 8);
    EXPECT_EQ(Image_Bitmaps_setTransform(s, nullptr), 0);
    EXPECT_EQ(s->hasTransform, 0);

    Image_Bitmaps *held[4] = {b, s, s, t};
    Image_Imdec_releaseBitmaps(ctx, &i, held, 4);
    Image_BitmapsList_closedown(&i);
    EXPECT_EQ(i.bitmaps, nullptr);
  });
}

TEST_F(Images, CallbacksReportTheSizeAndTheOptionCallbackHearsTheEnd) {
  run([this] {
    SyntheticControl c;
    add(&c);
    static int resized, changed, gone;
    resized = changed = gone = 0;
    Image_OptionFn option = [](void *, int key, void *, int *type) {
      if (key == 0) gone++;
      if (type != nullptr) *type = -1;
      return 0;
    };
    store.push_back(Synthetic_picture(90, 9, 5, 1));
    Image_Handle *h = nullptr;
    ASSERT_EQ(Image_createFromEStream(ctx, EStream_fromMemory(store.back().data(), store.back().size()), option,
                                      &c, 0, 0, 0, &h),
              0);
    Image_setCallBackFunctions(
        h, [](void *, int, int, int w, int) { changed = w; }, [](void *, int w, int, int) { resized = w; }, nullptr);
    EXPECT_EQ(resized, 30); // the default size until the real one is read
    EXPECT_EQ(changed, 30);
    EXPECT_EQ(Image_wait(h, 1), 0);
    EXPECT_EQ(Image_wait(h, 0), 0);
    Image_Info info = {};
    ASSERT_EQ(Image_getInfo(h, &info, nullptr, nullptr), 0);
    EXPECT_EQ(info.width, 9);
    Image_destroy(h);
    EXPECT_EQ(gone, 1);
  });
}

TEST_F(Images, AScaledClaimDecodesWithinTheBudgetAndScales) {
  run([this] {
    SyntheticControl c;
    c.capacity = 5;
    add(&c);
    Image_Handle *h = fromBytes(Synthetic_picture(90, 4000, 3000, 0x21));
    Image_Transform small = {200, 150, 0, 0, 0, 200, 150};
    Wasp_Bitmap *bitmap = nullptr;
    Image_Claim *claim = nullptr;
    Image_ClaimRange range = {0, 0, 0};
    ASSERT_EQ(Image_claim(h, 5, 1, &range, nullptr, 0, &small, &bitmap, nullptr, nullptr, &claim), 0);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->width, 200);
    EXPECT_EQ(bitmap->height, 150);
    EXPECT_EQ(*(uint16_t *)Wasp_Bitmap_pixelAt(bitmap, 199, 149), 0x2121);
    // Level 1 (2000 x 1500) is over the 0x280000-byte budget; 5 is below the target.
    EXPECT_GE(range.level, 2u);
    EXPECT_LE(range.level, 4u);
    Image_Bitmaps *basic = claim->basic;
    ASSERT_NE(basic, nullptr);
    EXPECT_LE(Image_Bitmaps_getSize(basic), 0x280000u);
    Image_release(h, claim);
    EXPECT_EQ(c.converts, 1);

    // A second claim at another size reuses the kept decode.
    Image_Transform other = {400, 300, 0, 100, 100, 200, 180};
    ASSERT_EQ(Image_claim(h, 5, 1, nullptr, nullptr, Image_Claim_SharedScaled, &other, &bitmap, nullptr, nullptr,
                          &claim),
              0);
    EXPECT_EQ(bitmap->width, 100);
    EXPECT_EQ(bitmap->height, 80);
    Image_release(h, claim);
    EXPECT_EQ(c.converts, 1);

    // Preferred level 0 does not fit: decoded apart at the fitting level,
    // nothing of it kept as the basic entry.
    int32_t basicWidth = basic->bitmap == nullptr ? 0 : basic->bitmap->width;
    Image_Transform large = {3000, 2250, 0, 0, 0, 300, 200};
    ASSERT_EQ(Image_claim(h, 5, 1, nullptr, nullptr, 0, &large, &bitmap, nullptr, nullptr, &claim), 0);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->width, 300);
    EXPECT_EQ(*(uint16_t *)Wasp_Bitmap_pixelAt(bitmap, 10, 10), 0x2121);
    Image_release(h, claim);
    EXPECT_EQ(c.converts, 2);
    EXPECT_EQ(basic->bitmap == nullptr ? 0 : basic->bitmap->width, basicWidth);
    Image_destroy(h);
  });
}

// A 4000 x 3000 picture claimed at 200 x 150 never holds more engine memory
// than the claim budget (what the decode to keep may take: the smaller of the
// threshold and half the image cache's maximum) plus the scaled result. The
// kept level sits below the budget by more than the scaler's working plane
// (source rows by target width). The slack covers the records of the claim
// and of its decode pass, the heap's block headers and the scaler's tables
// (about 4 KiB measured); it is far below any bitmap the claim could wrongly
// keep or copy (a level-4 decode alone is 94000 bytes).
TEST_F(Images, AClaimAt200x150OfA4000x3000PictureStaysWithinTheBudgetPlusTheResult) {
  static SyntheticControl c;
  c = SyntheticControl{};
  c.stripeRows = 16;
  const size_t slack = 16 * 1024;
  struct Case {
    const char *name;
    int capacity; // halvings the decoder does; the framework halves the rest
    bool alpha;
    size_t cacheMax; // 0: the default
    uint32_t level;  // of the decode kept
  } cases[] = {
      {"halved by the decoder", 5, false, 0, 2},
      {"halved by the framework, with alpha", 0, true, 0, 2},       // 2250000 bytes kept
      {"half the image cache is the budget", 0, true, 0x180000, 3}, // 786432: level 2 is over
  };
  run([&] {
    add(&c);
    size_t cacheDefault = 0;
    ImageCache_getMaxSize(ctx, &cacheDefault);
    for (const Case &k : cases) {
      c.capacity = k.capacity;
      c.reportAlpha = c.wantAlpha = k.alpha;
      ImageCache_setMaxSize(ctx, k.cacheMax != 0 ? k.cacheMax : cacheDefault);
      size_t budget = (size_t)Images_slot(ctx)->images->cachedFullDecodeThreshold;
      if (k.cacheMax != 0 && k.cacheMax / 2 < budget) budget = k.cacheMax / 2;
      const size_t result = 200 * 150 * (k.alpha ? 3 : 2);
      Image_Handle *h = fromBytes(Synthetic_picture(90, 4000, 3000, 0));
      Image_Transform t = {200, 150, 0, 0, 0, 200, 150};
      Wasp_Bitmap *bitmap = nullptr, *alpha = nullptr;
      Image_Claim *claim = nullptr;
      Image_ClaimRange range = {0, 0, 0};
      const size_t before = Pal_Mem_Test_allocatedBytes();
      Heap_resetPeakAlloc();
      ASSERT_EQ(Image_claim(h, Pixel_Format_b5g6r5, Pixel_Format_g8, &range, nullptr, 0, &t, &bitmap,
                            k.alpha ? &alpha : nullptr, nullptr, &claim),
                0)
          << k.name;
      const size_t peak = Heap_getPeakAlloc() - before;
      ASSERT_NE(bitmap, nullptr) << k.name;
      EXPECT_EQ(bitmap->width, 200) << k.name;
      EXPECT_EQ(bitmap->height, 150) << k.name;
      EXPECT_EQ(alpha != nullptr, k.alpha) << k.name;
      EXPECT_EQ(range.level, k.level) << k.name;
      EXPECT_LE(Image_Bitmaps_getSize(claim->basic), budget) << k.name;
      EXPECT_LE(peak, budget + result + slack) << k.name;
      Image_release(h, claim);
      Image_destroy(h);
    }
    ImageCache_setMaxSize(ctx, cacheDefault);
  });
}

TEST_F(Images, AKeptSourceCanBeReadAgain) {
  run([this] {
    SyntheticControl c;
    add(&c);
    auto bytes = Synthetic_picture(90, 3, 3, 9);
    Image_Handle *plain = fromBytes(bytes);
    EStream *reader = (EStream *)1;
    int format = 0, option = -1;
    ASSERT_EQ(Image_getSource(plain, &reader, &format, &option), 0);
    EXPECT_EQ(reader, nullptr); // sources are not kept by default
    EXPECT_EQ(format, 7);
    EXPECT_EQ(option, 0);
    Image_destroy(plain);

    Images_slot(ctx)->images->flags |= Image_Start_KeepSources;
    Image_Handle *h = fromBytes(bytes);
    Wasp_Bitmap *bitmap = nullptr;
    Image_Claim *claim = nullptr;
    ASSERT_EQ(Image_claim(h, 5, 1, nullptr, nullptr, 0, nullptr, &bitmap, nullptr, nullptr, &claim), 0);
    ASSERT_NE(bitmap, nullptr);
    Image_release(h, claim);
    ASSERT_EQ(Image_getSource(h, &reader, nullptr, nullptr), 0);
    ASSERT_NE(reader, nullptr);
    std::vector<uint8_t> back;
    for (int b; (b = EStream_getByte(reader)) >= 0;) back.push_back((uint8_t)b);
    EXPECT_EQ(back, bytes);
    EStream_destroy(reader);
    EXPECT_EQ(Image_stop(h), 0); // nothing runs behind a synchronous image
    Image_destroy(h);
    Images_slot(ctx)->images->flags &= ~(uint32_t)Image_Start_KeepSources;
  });
}

TEST_F(Images, EachEyeOfASideBySidePairIsAViewOfItsHalf) {
  run([this] {
    Wasp_Bitmap *pair = nullptr;
    ASSERT_EQ(Wasp_Bitmap_create(&pair, 8, 2, Pixel_Format_g8, 72), 0);
    for (int32_t y = 0; y < 2; y++)
      for (int32_t x = 0; x < 8; x++) *Wasp_Bitmap_pixelAt(pair, x, y) = (uint8_t)(x < 4 ? 10 : 20);
    Image_Handle *h = nullptr;
    ASSERT_EQ(Image_createFromWaspBitmap(ctx, pair, nullptr, nullptr, nullptr, &h), 0);
    h->imdec->status |= Image_Status_Stereo;
    Image_Info info = {};
    ASSERT_EQ(Image_getInfo(h, &info, nullptr, nullptr), 0);
    EXPECT_EQ(info.width, 4); // one eye
    for (int right = 0; right < 2; right++) {
      Wasp_Bitmap *eye = nullptr;
      Image_Claim *claim = nullptr;
      ASSERT_EQ(Image_claim(h, 1, 1, nullptr, nullptr, right ? Image_Claim_RightEye : 0, nullptr, &eye, nullptr,
                            nullptr, &claim),
                0);
      ASSERT_NE(eye, nullptr);
      EXPECT_NE(eye, pair);
      EXPECT_EQ(eye->width, 4);
      EXPECT_EQ(*Wasp_Bitmap_pixelAt(eye, 0, 1), right ? 20 : 10);
      EXPECT_EQ(*Wasp_Bitmap_pixelAt(eye, 3, 0), right ? 20 : 10);
      Image_release(h, claim);
    }
    Image_destroy(h);
  });
}

TEST(ImageMime, FormatsToFileTypes) {
  int formats[] = {2, 3, 4, 5, 6, 7, 8, 9, 11, 99};
  int types[] = {4, 57, 10, 16, 57, 25, 57, 37, 57, 57};
  for (int k = 0; k < 10; k++) EXPECT_EQ(Image_getMimeType(formats[k]), types[k]) << formats[k];
}

struct Workload {
  Kelda_Context *ctx;
  std::vector<uint8_t> bytes;
};

Workload work;

int createClaimRelease(void *) {
  Workload *w = &work;
  Image_Handle *h = nullptr;
  int err = Image_createFromEStream(w->ctx, EStream_fromMemory(w->bytes.data(), w->bytes.size()), nullptr, nullptr,
                                    0, 0, 0, &h);
  if (err != 0) return err;
  Wasp_Bitmap *bitmap = nullptr;
  Image_Claim *claim = nullptr;
  err = Image_claim(h, 5, 1, nullptr, nullptr, 0, nullptr, &bitmap, nullptr, nullptr, &claim);
  if (err == 0) {
    bool none = bitmap == nullptr;
    Image_release(h, claim); // before anything else takes the decode lock
    if (none) err = Image_getLastFatalError(h) != 0 ? Image_getLastFatalError(h) : Error_OutOfMemory;
  }
  if (err == 0) {
    Image_Transform t = {10, 8, 0, 0, 0, 10, 8};
    err = Image_claim(h, 5, 1, nullptr, nullptr, 0, &t, &bitmap, nullptr, nullptr, &claim);
    if (err == 0) {
      bool none = bitmap == nullptr;
      Image_release(h, claim);
      if (none) err = Error_OutOfMemory;
    }
  }
  if (err == 0) {
    // A squim of the part of the picture decoded apart (nothing fits the
    // budget the test sets).
    Image_Transform t = {30, 20, 0, 5, 5, 25, 15};
    Wasp_Squim *squim = nullptr;
    err = Image_claimSquim(h, 5, 1, nullptr, nullptr, 0, &t, &squim, nullptr, &claim);
    if (err == 0) {
      bool none = squim == nullptr;
      Image_release(h, claim);
      if (none) err = Error_OutOfMemory;
    }
  }
  Image_destroy(h);
  return err;
}

TEST_F(Images, EveryAllocationFailureBetweenCreateAndReleaseEndsCleanly) {
  static SyntheticControl c;
  c = SyntheticControl{};
  c.wantAlpha = c.reportAlpha = true;
  c.stripeRows = 8;
  run([this] {
    add(&c);
    Images_slot(ctx)->images->cachedFullDecodeThreshold = 1000;
  });
  work = {ctx, Synthetic_picture(90, 40, 30, 3)};
  run([] {
    // The scaler may fall back to nearest neighbour when its tables cannot
    // be made: such a run succeeds.
    Pal_Mem_Test_Report report;
    EXPECT_EQ(Pal_Mem_Test_everyFailure(createClaimRelease, nullptr, Pal_Mem_Test_AllowRecovery, &report), 0)
        << "allocation " << report.failedAt << " fault " << report.fault;
    EXPECT_GE(report.allocations, 5u);
  });
}

TEST_F(Images, AColourTransformedClaimIsKeptUntilTheTransformChanges) {
  static SyntheticControl c;
  c = SyntheticControl{};
  run([&] {
    add(&c);
    Image_Handle *h = fromBytes(Synthetic_picture(90, 6, 4, 0xFF), Image_Flag_Synchronous);
    auto claim = [&](const Wasp_ColTrans *x, Wasp_Bitmap **b, const Image_Transform *t = nullptr) {
      Image_Claim *cl = nullptr;
      int err = Image_claim(h, Pixel_Format_b5g6r5, Pixel_Format_g8, nullptr, x, 0, t, b, nullptr, nullptr, &cl);
      return std::make_pair(err, cl);
    };
    Wasp_Bitmap *basic = nullptr, *red = nullptr, *again = nullptr, *other = nullptr;
    auto r = claim(nullptr, &basic);
    ASSERT_EQ(r.first, 0);
    uint16_t white = *(uint16_t *)Wasp_Bitmap_pixelAt(basic, 0, 0);
    Image_release(h, r.second);
    const Wasp_ColTrans identity = {0x10000, 0x10000, 0x10000, 0x10000, 0, 0, 0, 0};
    r = claim(&identity, &again);
    EXPECT_EQ(again, basic); // the identity is no transform
    Image_release(h, r.second);
    const Wasp_ColTrans noRed = {0, 0x10000, 0x10000, 0x10000, 0, 0, 0, 0};
    r = claim(&noRed, &red);
    ASSERT_EQ(r.first, 0);
    ASSERT_NE(red, nullptr);
    EXPECT_NE(red, basic);
    uint16_t px = *(uint16_t *)Wasp_Bitmap_pixelAt(red, 5, 3);
    EXPECT_EQ(px & 0xF800, 0);                // red gone (the top five bits)
    EXPECT_EQ(px & 0x07FF, white & 0x07FF); // green and blue kept
    EXPECT_EQ(*(uint16_t *)Wasp_Bitmap_pixelAt(basic, 5, 3), white); // the basic picture untouched
    Image_release(h, r.second);
    r = claim(&noRed, &again);
    EXPECT_EQ(again, red); // kept, not remade
    Image_release(h, r.second);
    const Wasp_ColTrans half = {0x8000, 0x8000, 0x8000, 0x10000, 0, 0, 0, 0};
    r = claim(&half, &other);
    ASSERT_EQ(r.first, 0);
    uint16_t hp = *(uint16_t *)Wasp_Bitmap_pixelAt(other, 0, 0);
    EXPECT_GT(hp & 0x1F, 0); // halved blue
    EXPECT_LT(hp & 0x1F, 0x1F);
    Image_release(h, r.second);
    const Wasp_ColTrans alphaOnly = {0x10000, 0x10000, 0x10000, 0x8000, 0, 0, 0, 0};
    r = claim(&alphaOnly, &again);
    EXPECT_EQ(again, basic); // an image without alpha: nothing to transform
    Image_release(h, r.second);
    Image_Transform t = {3, 2, 0, 0, 0, 3, 2};
    EXPECT_EQ(claim(&noRed, &again, &t).first, Error_BadArgument);
    Image_destroy(h);
  });
}

// A claim whose picture is too big to keep at the level it would scale from
// has the decoder write stripes of the part it scales at the smallest size
// not below the target; the result equals that part of a whole decode at the
// same level scaled alike, and nothing of it stays in the basic entry.
TEST_F(Images, AClaimTooBigToKeepDecodesOnlyThePartItScales) {
  static SyntheticControl c;
  c = SyntheticControl{};
  c.stripeRows = 16;
  struct Case {
    const char *name;
    int capacity;
    int width, height;
    Image_Transform t;
    int level; // halvings that keep the picture at least the target's size
  } cases[] = {
      {"enlarged from full size", 0, 300, 200, {600, 400, 0, 100, 50, 300, 150}, 0},
      {"halved by the decoder", 1, 300, 200, {140, 90, 0, 10, 20, 70, 60}, 1},
      {"halved past the decoder by the framework", 1, 640, 480, {70, 50, 0, 0, 10, 40, 50}, 3},
      {"the bottom-right corner", 0, 333, 201, {150, 90, 0, 120, 70, 150, 90}, 1},
  };
  run([&] {
    add(&c);
    const int32_t budget = Images_slot(ctx)->images->cachedFullDecodeThreshold;
    for (const Case &k : cases) {
      c.capacity = k.capacity;
      Images_slot(ctx)->images->cachedFullDecodeThreshold = budget;
      Image_Handle *whole = fromBytes(Synthetic_picture(90, k.width, k.height, 0));
      Wasp_Bitmap *full = nullptr, *part = nullptr, *want = nullptr;
      Image_Claim *claim = nullptr;
      Image_ClaimRange range = {(uint32_t)k.level, (uint32_t)k.level, 0};
      ASSERT_EQ(Image_claim(whole, 5, 1, &range, nullptr, 0, nullptr, &full, nullptr, nullptr, &claim), 0) << k.name;
      ASSERT_NE(full, nullptr) << k.name;
      ASSERT_EQ(full->width, (k.width + (1 << k.level) - 1) >> k.level) << k.name;
      const Image_Transform &t = k.t;
      ASSERT_EQ(Wasp_Bitmap_create(&want, t.x1 - t.x0, t.y1 - t.y0, 5, 72), 0);
      BoundingBox box = {t.x0, t.height - t.y1, t.x1, t.height - t.y0};
      ASSERT_EQ(Wasp_Bitmap_scaleSubarea(ctx, full->width, full->height, nullptr, full, t.width, t.height, &box, want,
                                         Image_Internal_getScaleQuality(full->width, full->height, t.width, t.height, 5)),
                0);
      const int32_t fullWidth = full->width;
      const int32_t outWidth = (k.width + (1 << k.capacity) - 1) >> k.capacity;
      const int32_t outHeight = (k.height + (1 << k.capacity) - 1) >> k.capacity;
      Image_release(whole, claim);
      Image_destroy(whole);

      Images_slot(ctx)->images->cachedFullDecodeThreshold = 1000; // no level fits
      c.outputBoxes.clear();
      c.storedWidths.clear();
      c.rowsWritten = 0;
      Image_Handle *h = fromBytes(Synthetic_picture(90, k.width, k.height, 0));
      ASSERT_EQ(Image_claim(h, 5, 1, nullptr, nullptr, 0, &t, &part, nullptr, nullptr, &claim), 0) << k.name;
      ASSERT_NE(part, nullptr) << k.name;
      ASSERT_EQ(part->width, t.x1 - t.x0) << k.name;
      ASSERT_EQ(part->height, t.y1 - t.y0) << k.name;
      int differ = 0;
      for (int32_t y = 0; y < part->height; y++)
        differ += memcmp(Wasp_Bitmap_pixelAt(want, 0, y), Wasp_Bitmap_pixelAt(part, 0, y), (size_t)part->width * 2) != 0;
      EXPECT_EQ(differ, 0) << k.name << ": rows differ";
      // Only a part was asked for, kept and written.
      ASSERT_EQ(c.outputBoxes.size(), 1u) << k.name;
      const std::vector<int32_t> &ob = c.outputBoxes[0];
      EXPECT_TRUE(ob[0] > 0 || ob[1] > 0 || ob[2] < outWidth || ob[3] < outHeight) << k.name;
      EXPECT_LT(c.storedWidths[0], fullWidth) << k.name;
      EXPECT_LT(c.rowsWritten, outHeight) << k.name;
      EXPECT_TRUE(claim->basic == nullptr || claim->basic->bitmap == nullptr) << k.name;
      Image_release(h, claim);
      Image_destroy(h);
      Wasp_Bitmap_destroy(want);
    }
    Images_slot(ctx)->images->cachedFullDecodeThreshold = budget;
  });
}

// A scaled claim whose decode to keep runs out of memory at every level it
// may keep falls back to decoding only the part it scales.
TEST_F(Images, AScaledClaimOutOfMemoryAtEveryKeptLevelDecodesThePartItScales) {
  static SyntheticControl c;
  c = SyntheticControl{};
  c.stripeRows = 16;
  c.oomAboveBytes = 2000; // level 3 (50 x 38) is 3800 bytes
  run([&] {
    add(&c);
    Image_Handle *h = fromBytes(Synthetic_picture(90, 400, 300, 0));
    Image_Transform t = {50, 38, 0, 0, 0, 10, 10};
    Wasp_Bitmap *bitmap = nullptr;
    Image_Claim *claim = nullptr;
    ASSERT_EQ(Image_claim(h, 5, 1, nullptr, nullptr, 0, &t, &bitmap, nullptr, nullptr, &claim), 0);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->width, 10);
    EXPECT_EQ(bitmap->height, 10);
    EXPECT_EQ(c.levelsTried, (std::vector<int>{0, 1, 2, 3, 3}));
    EXPECT_EQ(claim->basic->bitmap, nullptr);
    Image_release(h, claim);
    EXPECT_EQ(Image_getLastFatalError(h), 0);
    Image_destroy(h);
  });
}

// The keep budget (0x280000 bytes) holds a 1000 x 1000 b5g6r5 picture but
// not with a g8 alpha plane beside it: only a decoder that reports an alpha
// plane makes a claim at 800 x 800 decode apart instead of keeping level 0.
TEST_F(Images, TheKeepBudgetCountsAlphaOnlyWhenTheDecoderReportsIt) {
  static SyntheticControl c;
  c = SyntheticControl{};
  run([&] {
    add(&c);
    for (bool alpha : {false, true}) {
      c.reportAlpha = c.wantAlpha = alpha;
      Image_Handle *h = fromBytes(Synthetic_picture(90, 1000, 1000, 7));
      Image_Transform t = {800, 800, 0, 0, 0, 800, 800};
      Wasp_Bitmap *bitmap = nullptr, *a = nullptr;
      Image_Claim *claim = nullptr;
      ASSERT_EQ(Image_claim(h, 5, 1, nullptr, nullptr, 0, &t, &bitmap, &a, nullptr, &claim), 0);
      ASSERT_NE(bitmap, nullptr);
      EXPECT_EQ(a != nullptr, alpha);
      ASSERT_NE(claim->basic, nullptr);
      EXPECT_EQ(claim->basic->bitmap != nullptr, !alpha) << "alpha " << alpha;
      if (!alpha) {
        EXPECT_EQ(claim->basic->level, 0);
      }
      Image_release(h, claim);
      Image_destroy(h);
    }
  });
}

// Squims are made from what the claim would hand out (basic or scaled),
// remade on each claim, kept in the image cache after release unless handed
// out shared, and absent for a picture without alpha.
TEST_F(Images, SquimsAreMadeFromWhatAClaimHandsOut) {
  static SyntheticControl c;
  c = SyntheticControl{};
  run([&] {
    add(&c);
    c.wantAlpha = true;
    Image_Handle *h = fromBytes(Synthetic_picture(90, 30, 20, 0x80));
    Wasp_Squim *squim = nullptr;
    Image_Claim *claim = nullptr;
    int status = -1;
    ASSERT_EQ(Image_claimSquim(h, 5, 1, nullptr, nullptr, 0, nullptr, &squim, &status, &claim), 0);
    ASSERT_NE(squim, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Wasp_Squim_getWidth(squim), 30);
    EXPECT_EQ(Wasp_Squim_getHeight(squim), 20);
    EXPECT_EQ(Wasp_Squim_isTransparent(squim), 1); // alpha 0x80 throughout
    Image_Squims *entry = claim->basicSquim;
    ASSERT_NE(entry, nullptr);
    const int32_t size = Wasp_Squim_getSize(squim);
    Image_release(h, claim);
    EXPECT_EQ(entry->cache.size, (size_t)size); // listed in the image cache

    struct Case {
      Image_Transform t;
      int flags;
      bool cached;
    } cases[] = {{{20, 10, 0, 0, 0, 20, 10}, 0, true},
                 {{60, 40, 0, 10, 10, 50, 30}, Image_Claim_SharedScaled, false}};
    for (const Case &k : cases) {
      Wasp_Squim *scaled = nullptr;
      ASSERT_EQ(Image_claimSquim(h, 5, 1, nullptr, nullptr, k.flags, &k.t, &scaled, nullptr, &claim), 0);
      ASSERT_NE(scaled, nullptr);
      EXPECT_EQ(Wasp_Squim_getWidth(scaled), k.t.x1 - k.t.x0);
      EXPECT_EQ(Wasp_Squim_getHeight(scaled), k.t.y1 - k.t.y0);
      Image_Squims *e = claim->derivedSquim;
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(claim->basicSquim, nullptr);
      Image_release(h, claim);
      EXPECT_EQ(e->cache.size != 0, k.cached) << k.flags;
    }
    Image_destroy(h);

    c.wantAlpha = false;
    h = fromBytes(Synthetic_picture(90, 30, 20, 0x80));
    ASSERT_EQ(Image_claimSquim(h, 5, 1, nullptr, nullptr, 0, nullptr, &squim, nullptr, &claim), 0);
    EXPECT_EQ(squim, nullptr);
    Image_release(h, claim);
    Image_destroy(h);
  });
}

// A colour transform that changes only the alpha multiplier: the claim gets
// the basic colour bitmap and a transformed copy of the alpha plane.
TEST_F(Images, AnAlphaOnlyColourTransformLeavesTheColourBitmapAlone) {
  static SyntheticControl c;
  c = SyntheticControl{};
  c.wantAlpha = true;
  run([&] {
    add(&c);
    Image_Handle *h = fromBytes(Synthetic_picture(90, 3, 2, 0x55), Image_Flag_Synchronous);
    Wasp_Bitmap *basic = nullptr, *basicAlpha = nullptr, *b = nullptr, *a = nullptr;
    Image_Claim *claim = nullptr;
    ASSERT_EQ(Image_claim(h, Pixel_Format_b5g6r5, Pixel_Format_g8, nullptr, nullptr, 0, nullptr, &basic, &basicAlpha,
                          nullptr, &claim),
              0);
    ASSERT_NE(basicAlpha, nullptr);
    for (int32_t y = 0; y < 2; y++)
      for (int32_t x = 0; x < 3; x++) *Wasp_Bitmap_pixelAt(basicAlpha, x, y) = 200;
    Image_release(h, claim);
    const Wasp_ColTrans alphaOnly = {0x10000, 0x10000, 0x10000, 0x8000, 0, 0, 0, 0};
    ASSERT_EQ(Image_claim(h, Pixel_Format_b5g6r5, Pixel_Format_g8, nullptr, &alphaOnly, 0, nullptr, &b, &a, nullptr,
                          &claim),
              0);
    EXPECT_EQ(b, basic);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, basicAlpha);
    EXPECT_NEAR(*Wasp_Bitmap_pixelAt(a, 2, 1), 100, 1);
    EXPECT_EQ(*Wasp_Bitmap_pixelAt(basicAlpha, 2, 1), 200);
    Image_release(h, claim);
    Image_destroy(h);
  });
}

} // namespace
