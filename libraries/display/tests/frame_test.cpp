// Window frames: eight pictures loaded from a folder the test writes as PNG
// files, read back through a small libpng loader; a missing picture fails
// with the loader's own error and leaves no frame (nor a context set).
#include <gtest/gtest.h>

#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/context.h"
#include "libraries/display/display_slot.h"
#include "libraries/display/frame.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/rasteriser/bitmap.h"

namespace {

const int LoaderMissingFile = 4242;

std::string narrow(const uint16_t *path) {
  std::string s;
  for (; path && *path; path++)
    s.push_back((char)*path);
  return s;
}

std::u16string wide(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// Writes a w × h grey PNG of one level.
void writePng(const std::string &path, int w, int h, uint8_t level) {
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  png_init_io(p, f);
  png_set_IHDR(p, info, w, h, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(p, info);
  std::string row((size_t)w, (char)level);
  for (int y = 0; y < h; y++)
    png_write_row(p, (png_const_bytep)row.data());
  png_write_end(p, info);
  png_destroy_write_struct(&p, &info);
  fclose(f);
}

// Reads a grey PNG into a b5g6r5 bitmap; a missing file is LoaderMissingFile.
int loadPng(Kelda_Context *, const uint16_t *path, Wasp_Bitmap **bitmap, Wasp_Bitmap **alpha) {
  *bitmap = nullptr;
  *alpha = nullptr;
  FILE *f = fopen(narrow(path).c_str(), "rb");
  if (!f)
    return LoaderMissingFile;
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  png_init_io(p, f);
  png_read_info(p, info);
  int w = (int)png_get_image_width(p, info), h = (int)png_get_image_height(p, info);
  int err = Wasp_Bitmap_create(bitmap, w, h, Pixel_Format_b5g6r5, 72);
  std::string row((size_t)w, 0);
  for (int y = 0; err == 0 && y < h; y++) {
    png_read_row(p, (png_bytep)row.data(), nullptr);
    uint16_t *out = (uint16_t *)Wasp_Bitmap_pixelAt(*bitmap, 0, y);
    for (int x = 0; x < w; x++) {
      unsigned v = (uint8_t)row[(size_t)x];
      out[x] = (uint16_t)((v >> 3) << 11 | (v >> 2) << 5 | (v >> 3));
    }
  }
  png_destroy_read_struct(&p, &info, nullptr);
  fclose(f);
  return err;
}

const char *const names[8] = {"corn-tl", "corn-tr", "corn-bl", "corn-br", "bar-t", "bar-b", "bar-l", "bar-r"};

struct Folder {
  std::string path;
  Folder() {
    char templ[] = "/tmp/frame_test_XXXXXX";
    path = mkdtemp(templ);
    // Part i is (i + 1) × (2 i + 3) pixels of level 20 i.
    for (int i = 0; i < 8; i++)
      writePng(file(i), i + 1, 2 * i + 3, (uint8_t)(20 * i));
  }
  std::string file(int i) const { return path + "/" + names[i] + ".png"; }
  ~Folder() {
    for (int i = 0; i < 8; i++)
      unlink(file(i).c_str());
    rmdir(path.c_str());
  }
};

TEST(Frames, LoadEightPartsInOrderFromAFolder) {
  Kelda_Context *ctx = KeldaTest_context();
  Folder folder;
  std::u16string dir = wide(folder.path);
  UnidispFrame *frame = nullptr;
  ASSERT_EQ(UnidispFrame_loadFromFolder(ctx, (const uint16_t *)dir.c_str(), loadPng, &frame), 0);
  ASSERT_NE(frame, nullptr);
  for (int i = 0; i < 8; i++) {
    Semblance *part = UnidispFrame_getPart(frame, i);
    ASSERT_NE(part, nullptr) << names[i];
    EXPECT_EQ(Semblance_getWidth(part), i + 1) << names[i];
    EXPECT_EQ(Semblance_getHeight(part), 2 * i + 3) << names[i];
    EXPECT_EQ(Semblance_hasAlpha(part), 0);
  }
  EXPECT_EQ(UnidispFrame_getPart(frame, -1), nullptr);
  EXPECT_EQ(UnidispFrame_getPart(frame, 8), nullptr);
  EXPECT_EQ(UnidispFrame_getPart(nullptr, 0), nullptr);
  UnidispFrame_destroy(frame);
  UnidispFrame_destroy(nullptr);

  // A folder missing its last picture: the loader's error, no frame, and
  // the seven loaded pictures freed (the sanitizer build checks for leaks).
  unlink(folder.file(7).c_str());
  frame = (UnidispFrame *)&folder;
  EXPECT_EQ(UnidispFrame_loadFromFolder(ctx, (const uint16_t *)dir.c_str(), loadPng, &frame), LoaderMissingFile);
  EXPECT_EQ(frame, nullptr);
}

TEST(Frames, TheDisplayContextReplacesItsSetsAndEmptiesThemOnFailure) {
  Kelda_Context *ctx = KeldaTest_context();
  Folder folder;
  std::u16string dir = wide(folder.path);
  EXPECT_NE(UnidispContext_loadFrame(ctx, (const uint16_t *)dir.c_str(), loadPng), 0); // no context
  ASSERT_EQ(UnidispContext_initialise(ctx), 0);
  ASSERT_EQ(UnidispContext_loadFrame(ctx, (const uint16_t *)dir.c_str(), loadPng), 0);
  ASSERT_EQ(UnidispContext_loadShadow(ctx, (const uint16_t *)dir.c_str(), loadPng), 0);
  ASSERT_NE(UnidispContext_getFrame(ctx), nullptr);
  EXPECT_NE(UnidispContext_getFrame(ctx), UnidispContext_getShadow(ctx));
  EXPECT_EQ(Semblance_getWidth(UnidispFrame_getPart(UnidispContext_getShadow(ctx), 7)), 8);
  // Reloading replaces the set; a failed load leaves it empty.
  ASSERT_EQ(UnidispContext_loadFrame(ctx, (const uint16_t *)dir.c_str(), loadPng), 0);
  unlink(folder.file(3).c_str());
  EXPECT_EQ(UnidispContext_loadShadow(ctx, (const uint16_t *)dir.c_str(), loadPng), LoaderMissingFile);
  EXPECT_EQ(UnidispContext_getShadow(ctx), nullptr);
  EXPECT_NE(UnidispContext_getFrame(ctx), nullptr);
  // Finalising frees the remaining set.
  UnidispContext_finalise(ctx);
  EXPECT_EQ(Display_slot(ctx)->display, nullptr);
}

} // namespace
