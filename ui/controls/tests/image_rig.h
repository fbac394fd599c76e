// Shared by the bitmap and shape tests: the image system started for a
// control context, fixtures made by the engine's own PNG encoder (flat
// colours, alpha, a nine-patch frame), URLs of files and of the corpus.
#pragma once

#include <functional>
#include <string>

#include "libraries/files/file_fss.h"
#include "libraries/files/url.h"
#include "libraries/images/image.h"
#include "libraries/images/image_formats.h"
#include "libraries/images/png/png_encoder.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/wmf/vector_graphic.h"
#include "ui/controls/graphics/data_blob.h"
#include "ui/controls/tests/controls_fixture.h"

// Runs fn on a soft thread, then the scheduler until everything is idle.
inline void ImageRig_run(std::function<void()> fn) {
  Pal_Thread *t = nullptr;
  ASSERT_EQ(Pal_Thread_create(KeldaTest_context(), &t, 2,
                              [](void *p) { (*(std::function<void()> *)p)(); }, &fn, "controls", 0),
            0);
  Pal_Thread_detach(t);
  KeldaTest_runSchedulerToIdle();
}

inline Url *ImageRig_url(const std::string &text) {
  uint16_t *wide = ustrdupchar(text.c_str());
  Url *url = Url_createPrivate(wide);
  Pal_Mem_free(wide);
  return url;
}

// A corpus file's URL, or null when the corpus is absent.
inline Url *ImageRig_corpus(const std::string &file) {
  std::string path = std::string(KELDA_CORPUS_DIR) + "/" + file;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f)
    return nullptr;
  fclose(f);
  char *full = realpath(path.c_str(), nullptr);
  Url *url = ImageRig_url(std::string("file://root") + full);
  free(full);
  return url;
}

// PNG bytes (engine heap) of w × h 5-6-5 pixels colour(x, y) = 0xAARRGGBB,
// with an alpha plane when withAlpha.
inline std::pair<uint8_t *, uint32_t> ImageRig_png(int w, int h, bool withAlpha,
                                                   std::function<uint32_t(int, int)> colour) {
  Wasp_Bitmap *c = nullptr, *a = nullptr;
  EXPECT_EQ(Wasp_Bitmap_create(&c, w, h, 5, 72), 0);
  if (withAlpha)
    EXPECT_EQ(Wasp_Bitmap_create(&a, w, h, 1, 72), 0);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint32_t v = colour(x, y);
      uint16_t *p = (uint16_t *)(c->pixels + (ptrdiff_t)y * c->stride) + x;
      *p = (uint16_t)((v >> 19 & 31) << 11 | (v >> 10 & 63) << 5 | (v >> 3 & 31));
      if (a)
        a->pixels[(ptrdiff_t)y * a->stride + x] = (uint8_t)(v >> 24);
    }
  uint8_t *data = nullptr;
  size_t length = 0;
  EXPECT_EQ(PngCreate_waspBitmapToPngMem(c, a, &data, &length, nullptr), 0);
  Wasp_Bitmap_destroy(c);
  Wasp_Bitmap_destroy(a);
  return {data, (uint32_t)length};
}

inline UIControl_DataBlob *ImageRig_blob(UIControlContext *uc, std::pair<uint8_t *, uint32_t> bytes) {
  UIControl_DataBlob *blob = nullptr;
  EXPECT_EQ(UIControl_DataBlob_create(uc, &blob), 0);
  EXPECT_EQ(UIControl_DataBlob_setBlob(blob, bytes.first, bytes.second), 0);
  return blob;
}

class ImageControlsTest : public ControlsTest {
protected:
  void SetUp() override {
    ControlsTest::SetUp();
    // The soft threads stay for the whole run: they are not this test's.
    size_t threadsBefore = Pal_Mem_Test_allocatedBytes();
    ASSERT_EQ(KeldaTest_startSoftThreads(), 0);
    before += Pal_Mem_Test_allocatedBytes() - threadsBefore;
    ImageRig_run([this] {
      ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers | Image_Start_AsyncQueue, 5), 0);
      ASSERT_EQ(Image_Formats_initialise(ctx), 0);
      ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
      ASSERT_EQ(PngCreate_initialise(), 0);
    });
  }
  void TearDown() override {
    ImageRig_run([this] {
      closeScreen();
      PngCreate_finalise();
      Fs_finalise(ctx, Fs_Systems_registerFileFss);
      Image_finalise(ctx);
    });
    ControlsTest::TearDown();
  }
};
