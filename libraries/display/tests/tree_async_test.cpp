// Shapes filled with asynchronous images: the placeholder shows while the
// information and the decode are on the queue, the picture once its bitmaps
// arrive; a fill removed while its decode is pending leaves the image to
// finish and be destroyed by its owner.
//
// Set KELDA_TREE_PNG to a folder to get the renders as PNG files.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "libraries/display/tests/support/tree_png.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/docview/tests/support/mono_font.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/url.h"
#include "libraries/gpu/tests/gpu_test_fixture.h"
#include "libraries/images/async_image.h"
#include "libraries/images/image.h"
#include "libraries/images/image_formats.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"

namespace {

const int W = 60, H = 40;
const uint16_t White = 0xFFFF, Red = 0xF800, Green = 0x07E0, Blue = 0x001F;

// Runs fn on a soft thread, then the scheduler until everything (the image
// queue's thread included) is idle.
void run(std::function<void()> fn) {
  Pal_Thread *t = nullptr;
  ASSERT_EQ(Pal_Thread_create(KeldaTest_context(), &t, 2,
                              [](void *p) { (*(std::function<void()> *)p)(); }, &fn, "async-fill", 0),
            0);
  Pal_Thread_detach(t);
  KeldaTest_runSchedulerToIdle();
}

// A tree with one 40 × 30 rectangle and an asynchronous image of the
// picture with the placeholder for its first state, over Base (a plain
// test, or a headless GPU).
template <class Base> class AsyncRig : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    ASSERT_EQ(KeldaTest_startSoftThreads(), 0);
    std::string stem = "/tmp/kelda-tree-async-" + std::to_string(getpid());
    picture = stem + "-picture.png";
    placeholder = stem + "-placeholder.png";
    // 8 × 6: red left half, blue right half; the placeholder all green.
    writeRgbPng(picture, 8, 6, [](int x, int) { return x < 4 ? 0xFF0000u : 0x0000FFu; });
    writeRgbPng(placeholder, 4, 4, placeholderColour);
    pixels.assign((size_t)W * H, White);
    run([this] {
      ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers | Image_Start_AsyncQueue, Pixel_Format_b5g6r5),
                0);
      ASSERT_EQ(Image_Formats_initialise(ctx), 0);
      ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
      ASSERT_EQ(DispEng_initialise(ctx, &eng), 0);
      DispTree_Options o;
      DispTree_Options_initialise(&o);
      o.treeResolution = treeResolution;
      o.resourceResolution = 96;
      ASSERT_EQ(DispTree_create(DispEng_getDispTreeContext(eng), &o, &tree, &root), 0);
      ASSERT_EQ(Wasp_Screen_create(ctx, &screen, W, H, Pixel_Format_b5g6r5, 96, pixels.data()), 0);
      BoundingBox box = {0, 0, u(40), u(30)};
      ASSERT_EQ(DispTree_Shape_createRectangle(tree, &box, &shape), 0);
      ASSERT_EQ(DispTree_Object_append(tree, root, shape), 0);
      DispTree_Object_destroy(tree, shape); // the tree holds it
      Url *u = privateUrl("file://root" + picture);
      ASSERT_EQ(AsyncImage_create(ctx, u, 96, nullptr, 0, &image), 0);
      Url_destroy(u);
      AsyncImage_setConfig(image, AsyncImage_Config_Queue);
      u = privateUrl("file://root" + placeholder);
      ASSERT_EQ(AsyncImage_setPlaceholder(image, 0, u), 0);
      Url_destroy(u);
    });
  }
  void TearDown() override {
    run([this] {
      DispTree_Object_destroy(tree, root);
      DispTree_destroy(tree);
      AsyncImage_destroy(image);
      Wasp_Screen_destroy(screen);
      DispEng_finalise(eng);
      Fs_finalise(ctx, Fs_Systems_registerFileFss);
      Image_finalise(ctx);
    });
    unlink(picture.c_str());
    unlink(placeholder.c_str());
    Base::TearDown();
  }
  // Clears the canvas and renders the tree; 0 or the render's error.
  int render() {
    pixels.assign(pixels.size(), White);
    DispTree_Target t = {screen, nullptr, 0, 0};
    return DispTree_Object_render(tree, root, &t);
  }
  // y up, as the tree counts.
  uint16_t px(int x, int y) const { return pixels[(size_t)(H - 1 - y) * W + x]; }
  void dump(const char *name) const { dumpTreePng(name, W, H, [this](int x, int y) { return px(x, y); }); }
  // Pixels of the 96 dpi screen in tree units.
  int32_t u(int32_t pixels) const { return (int32_t)((int64_t)pixels * treeResolution / 96); }
  int32_t treeResolution = 96;
  std::function<uint32_t(int, int)> placeholderColour = [](int, int) { return 0x00FF00u; };
  Kelda_Context *ctx = KeldaTest_context();
  std::string picture, placeholder;
  std::vector<uint16_t> pixels;
  DispEng *eng = nullptr;
  DispTree *tree = nullptr;
  DispTree_Object *root = nullptr, *shape = nullptr;
  Wasp_Screen *screen = nullptr;
  AsyncImage *image = nullptr;
};

class TreeAsyncFill : public AsyncRig<::testing::Test> {};
// A tree counting 0x10000 units per inch, as the controls' trees do, drawn
// on a 96 dpi screen.
class TreeAsyncFillInches : public AsyncRig<::testing::Test> {
 protected:
  void SetUp() override {
    treeResolution = 0x10000;
    // A placeholder of two halves too: green left, red right.
    placeholderColour = [](int x, int) { return x < 2 ? 0x00FF00u : 0xFF0000u; };
    AsyncRig<::testing::Test>::SetUp();
  }
};

class TreeAsyncFillGpu : public AsyncRig<GpuTest> {
 protected:
  void SetUp() override {
    width = W;
    height = H;
    AsyncRig<GpuTest>::SetUp();
  }
  // Renders the tree on the GPU screen (on this thread, which holds the GL
  // context); the pixel at (x, y up) as 0xRRGGBB.
  std::vector<uint8_t> renderGpu() {
    Wasp_Screen_setUsingGpu(screen, 1);
    Gpu_beginRendering();
    Gpu_clearScreen(0xFFFFFFFF);
    DispTree_Target t = {screen, nullptr, 0, 0};
    EXPECT_EQ(DispTree_Object_render(tree, root, &t), 0);
    Gpu_endRendering();
    Wasp_Screen_setUsingGpu(screen, 0);
    return snapshot();
  }
  uint32_t rgb(const std::vector<uint8_t> &shot, int x, int y) {
    const uint8_t *q = at(shot, x, H - 1 - y);
    return (uint32_t)q[0] << 16 | (uint32_t)q[1] << 8 | q[2];
  }
};

TEST_F(TreeAsyncFill, ShowsThePlaceholderUntilThePictureArrives) {
  run([this] {
    // The size is not known yet: the fill takes the placeholder's (4 × 4),
    // stretched over the 40 × 30 rectangle, and asks for the information.
    ASSERT_EQ(DispTree_Shape_setImageFillAsync(tree, shape, image, 1), 0);
    int32_t info[10];
    DispTree_Shape_getImageFillInfo(tree, shape, info);
    EXPECT_TRUE(info[0] == 4 && info[1] == 4) << info[0] << " " << info[1];
    DispTree_Shape_setImageFillTileSize(tree, shape, 40, 30);
    ASSERT_EQ(render(), 0);
    dump("async-waiting");
    EXPECT_EQ(px(5, 15), Green);
    EXPECT_EQ(px(35, 15), Green);
    EXPECT_EQ(px(45, 15), White);
    uint32_t status = 0;
    AsyncImage_getStatus(image, &status, nullptr);
    EXPECT_TRUE(status & AsyncImage_InfoAsked);
  });
  run([this] {
    // The information is in: the picture's own size; the decode is queued
    // by the render and the placeholder stays meanwhile.
    int32_t w = 0, h = 0;
    ASSERT_EQ(AsyncImage_getInfo(image, &w, &h, nullptr, nullptr, nullptr), 1);
    EXPECT_TRUE(w == 8 && h == 6);
    ASSERT_EQ(DispTree_Shape_setImageFillAsync(tree, shape, image, 0), 0);
    DispTree_Shape_setImageFillTileSize(tree, shape, 40, 30);
    ASSERT_EQ(render(), 0);
    dump("async-pending");
    EXPECT_EQ(px(5, 15), Green);
    EXPECT_EQ(px(35, 15), Green);
    uint32_t status = 0;
    AsyncImage_getStatus(image, &status, nullptr);
    EXPECT_TRUE(status & AsyncImage_Pending);
    EXPECT_FALSE(status & AsyncImage_FullReady);
  });
  run([this] {
    // The decode arrived. The placeholder stays until the owner, told by
    // the status, starts the sequence again; then the picture shows, red
    // and blue halves five times their size, and stays.
    uint32_t status = 0;
    AsyncImage_getStatus(image, &status, nullptr);
    EXPECT_TRUE(status & AsyncImage_FullReady);
    ASSERT_EQ(render(), 0);
    EXPECT_EQ(px(5, 15), Green);
    DispTree_Shape_resetImageFillAsync(tree, shape);
    for (int pass = 0; pass < 2; pass++) {
      ASSERT_EQ(render(), 0);
      dump("async-arrived");
      EXPECT_EQ(px(5, 15), Red) << pass;
      EXPECT_EQ(px(12, 2), Red);
      EXPECT_EQ(px(28, 27), Blue);
      EXPECT_EQ(px(35, 15), Blue);
      EXPECT_EQ(px(45, 15), White);
    }
  });
}

// The picture's pixels, and the placeholder's, are spread over the shape
// as they are, whatever resolution the decoded files carry of their own.
TEST_F(TreeAsyncFillInches, ThePlaceholderAndThePictureKeepTheirPixels) {
  run([this] { AsyncImage_requestInfo(image); });
  run([this] {
    ASSERT_EQ(DispTree_Shape_setImageFillAsync(tree, shape, image, 0), 0);
    DispTree_Shape_setImageFillTileSize(tree, shape, u(40), u(30));
    ASSERT_EQ(render(), 0);
    dump("async-inches-pending");
    EXPECT_EQ(px(5, 15), Green);
    EXPECT_EQ(px(15, 2), Green);
    EXPECT_EQ(px(25, 27), Red);
    EXPECT_EQ(px(35, 15), Red);
    EXPECT_EQ(px(45, 15), White);
  });
  run([this] {
    DispTree_Shape_resetImageFillAsync(tree, shape);
    ASSERT_EQ(render(), 0);
    dump("async-inches-arrived");
    EXPECT_EQ(px(5, 15), Red);
    EXPECT_EQ(px(12, 2), Red);
    EXPECT_EQ(px(28, 27), Blue);
    EXPECT_EQ(px(35, 15), Blue);
    EXPECT_EQ(px(45, 15), White);
  });
}

TEST_F(TreeAsyncFill, AFillRemovedWhileItsDecodeIsPendingLeavesTheImageToItsOwner) {
  run([this] {
    AsyncImage_requestInfo(image);
  });
  run([this] {
    ASSERT_EQ(DispTree_Shape_setImageFillAsync(tree, shape, image, 0), 0);
    EXPECT_EQ(DispTree_Shape_prepareImageFillAsync(tree, shape, 96), 0);
    uint32_t status = 0;
    AsyncImage_getStatus(image, &status, nullptr);
    EXPECT_TRUE(status & AsyncImage_Pending);
    ASSERT_EQ(render(), 0);
    EXPECT_EQ(px(5, 5), Green);
    // Removed from the tree while the decode is on the queue.
    DispTree_Object_remove(tree, shape);
    shape = nullptr;
  });
  run([this] {
    uint32_t status = 0;
    AsyncImage_getStatus(image, &status, nullptr);
    EXPECT_TRUE(status & AsyncImage_FullReady);
    ASSERT_EQ(render(), 0);
    EXPECT_EQ(px(5, 5), White);
  });
}

} // namespace

namespace {

TEST_F(TreeAsyncFillGpu, ShowsThePlaceholderThenThePictureAsTextures) {
  run([this] {
    AsyncImage_requestInfo(image);
  });
  run([this] {
    // The decode is queued by a first render and arrives meanwhile.
    ASSERT_EQ(DispTree_Shape_setImageFillAsync(tree, shape, image, 0), 0);
    DispTree_Shape_setImageFillTileSize(tree, shape, 40, 30);
    ASSERT_EQ(render(), 0);
  });
  uint32_t status = 0;
  AsyncImage_getStatus(image, &status, nullptr);
  ASSERT_TRUE(status & AsyncImage_FullReady);
  // The placeholder stays until a reset, then the picture.
  std::vector<uint8_t> shot = renderGpu();
  writePng(shot, "tree-async-placeholder");
  EXPECT_EQ(rgb(shot, 5, 15), 0x00FF00u) << lastPng;
  EXPECT_EQ(rgb(shot, 45, 15), 0xFFFFFFu);
  DispTree_Shape_resetImageFillAsync(tree, shape);
  shot = renderGpu();
  writePng(shot, "tree-async-picture");
  EXPECT_EQ(rgb(shot, 5, 15), 0xFF0000u) << lastPng;
  EXPECT_EQ(rgb(shot, 12, 2), 0xFF0000u);
  EXPECT_EQ(rgb(shot, 28, 27), 0x0000FFu);
  EXPECT_EQ(rgb(shot, 35, 15), 0x0000FFu);
  EXPECT_EQ(rgb(shot, 45, 15), 0xFFFFFFu);
}

} // namespace
