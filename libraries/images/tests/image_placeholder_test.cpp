// The placeholder pictures: loading from the compiled-in ROM files, a
// property naming another source, images made from them, and the MIME
// pattern table.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include "libraries/files/file.h"
#include "libraries/images/images_slot.h"
#include "libraries/start/file_registrars.h"
#include "libraries/images/image_placeholder.h"
#include "libraries/images/png/png_decoder.h"
#include "libraries/images/tests/codec_fixture.h"
#include "libraries/platform/properties/pal_properties.h"

namespace {

// Fixture that gives each test an empty temporary directory as KELDA_DIRECTORY, the legacy file
// systems and a property store. The tests start the placeholders themselves, so a property can be
// set before ImagePlaceholder_initialise runs; TearDown finalises them once, which matches every
// test because the one that starts them twice finalises in between.
class Placeholders : public CodecImages {
protected:
  std::vector<Image_DecoderOps *> decoders() override { return {Image_Png_getDecoder()}; }
  std::string dir;
  bool ownStore = false;
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/kelda-placeholders-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    CodecImages::SetUp();
    // Both variables are settled before Fs_initialise, so a value inherited from the caller's
    // environment cannot decide where files are looked up.
    setenv("KELDA_DIRECTORY", dir.c_str(), 1);
    unsetenv("KELDA_DIRECTORY_RO");
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerLegacy), 0);
    // A store already on the context belongs to someone else: only one made here is finalised and
    // cleared in TearDown.
    ownStore = ctx->properties == nullptr;
    if (ownStore) ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"placeholdertest");
    ASSERT_NE(ctx->properties, nullptr);
  }
  void TearDown() override {
    // The placeholders go first, while the property store and the file systems they were started
    // with still exist; the rest is undone in reverse order of SetUp.
    run([this] { ImagePlaceholder_finalise(ctx); });
    EXPECT_EQ(Images_slot(ctx)->imagePlaceholders, nullptr);
    if (ownStore) {
      Pal_Properties_finalise(ctx, ctx->properties);
      ctx->properties = nullptr;
    }
    Fs_finalise(ctx, Fs_Systems_registerLegacy);
    CodecImages::TearDown();
    unsetenv("KELDA_DIRECTORY");
    // rmdir removes only an empty directory, so a test that leaves a file behind also leaves the
    // directory.
    rmdir(dir.c_str());
  }
  const uint16_t *root() { return (const uint16_t *)u"file://localhost/kelda_dir/Resource"; }
};

TEST_F(Placeholders, AllFiveLoadFromTheRomFiles) {
  run([this] {
    ASSERT_EQ(ImagePlaceholder_initialise(ctx, root()), 0);
    // Width and height by placeholder index; only index 4 differs from 20 x 20.
    const int sizes[5][2] = {{20, 20}, {20, 20}, {20, 20}, {20, 20}, {40, 47}};
    for (int i = 0; i < 5; i++) {
      Wasp_Bitmap *b = ImagePlaceholder_retrieve(ctx, i);
      ASSERT_NE(b, nullptr) << i;
      EXPECT_EQ(b->width, sizes[i][0]) << i;
      EXPECT_EQ(b->height, sizes[i][1]) << i;
      EXPECT_EQ(b->format, Pixel_Format_b5g6r5);
    }
    // The valid indexes are 0 to 4; one past either end gives null.
    EXPECT_EQ(ImagePlaceholder_retrieve(ctx, 5), nullptr);
    EXPECT_EQ(ImagePlaceholder_retrieve(ctx, -1), nullptr);
    // For looking at: the damaged picture.
    Wasp_Bitmap *b = ImagePlaceholder_retrieve(ctx, 1);
    Decoded d;
    d.claimError = 0;
    d.width = b->width, d.height = b->height, d.format = b->format;
    // Copied row by row so that any padding between rows stays out: b5g6r5 takes 2 bytes a pixel,
    // so a 20-pixel row gives 40 bytes and the picture 800.
    for (int32_t y = 0; y < b->height; y++)
      d.pixels.insert(d.pixels.end(), Wasp_Bitmap_pixelAt(b, 0, y), Wasp_Bitmap_pixelAt(b, 0, y) + b->width * 2);
    writeLookPng(::testing::TempDir() + "kelda-placeholder-broken.png", d);
  });
}

TEST_F(Placeholders, APropertyNamingAMissingFileLeavesItsPlaceholderOut) {
  run([this] {
    Pal_Properties_setString(ctx, ctx->properties, "Quarel_corruptImagePlaceholder",
                             (const uint16_t *)u"file://localhost/nothing/here.png", 0);
    // One source that cannot be opened does not fail the start: the result is still 0 and the
    // neighbours at 0 and 2 load.
    ASSERT_EQ(ImagePlaceholder_initialise(ctx, root()), 0);
    EXPECT_EQ(ImagePlaceholder_retrieve(ctx, 1), nullptr); // no fall-back to the default
    EXPECT_NE(ImagePlaceholder_retrieve(ctx, 0), nullptr);
    EXPECT_NE(ImagePlaceholder_retrieve(ctx, 2), nullptr);
    // A memory-file name the engine never registered is refused outright.
    Pal_Properties_setString(ctx, ctx->properties, "Quarel_corruptImagePlaceholder",
                             (const uint16_t *)u"RAM:1234/10/.png", 0);
    // The placeholders are finalised and started again so that the changed property is the one in
    // force.
    ImagePlaceholder_finalise(ctx);
    ASSERT_EQ(ImagePlaceholder_initialise(ctx, root()), 0);
    EXPECT_EQ(ImagePlaceholder_retrieve(ctx, 1), nullptr);
  });
}

TEST_F(Placeholders, AnImageTakesTheBitmapOver) {
  run([this] {
    ASSERT_EQ(ImagePlaceholder_initialise(ctx, root()), 0);
    Image_Handle *h = ImagePlaceholder_retrieveImage(ctx, 0, 96, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    // The bitmap now belongs to the image, so the plain bitmap lookup has nothing left to hand
    // out.
    EXPECT_EQ(ImagePlaceholder_retrieve(ctx, 0), nullptr);
    // The resolution argument counts only when the image is made: this call passes 0, yet the
    // image still reports 96 below.
    EXPECT_EQ(ImagePlaceholder_retrieveImage(ctx, 0, 0, nullptr, nullptr), h); // the same image again
    Image_Info info = {};
    ASSERT_EQ(Image_getInfo(h, &info, nullptr, nullptr), 0);
    EXPECT_EQ(info.width, 20);
    EXPECT_EQ(info.resolution, 96);
    EXPECT_EQ(ImagePlaceholder_retrieveImage(ctx, 7, 0, nullptr, nullptr), nullptr);
  });
}

TEST_F(Placeholders, MimePatternsNewestFirst) {
  run([this] {
    ASSERT_EQ(ImagePlaceholder_initialise(ctx, root()), 0);
    EXPECT_EQ(ImagePlaceholder_getPlaceholderForMime(ctx, (const uint16_t *)u"image/png"), nullptr);
    ASSERT_EQ(ImagePlaceholder_registerPlaceholderForMime(ctx, "image/*", "picture"), 0);
    ASSERT_EQ(ImagePlaceholder_registerPlaceholderForMime(ctx, "image/png", "png"), 0);
    // Reuses the name "picture" on purpose, so that the listing at the end has a duplicate to
    // leave out.
    ASSERT_EQ(ImagePlaceholder_registerPlaceholderForMime(ctx, "text/plain", "picture"), 0);
    EXPECT_EQ(ImagePlaceholder_registerPlaceholderForMime(ctx, nullptr, "x"), Error_MissingArgument);
    struct Case {
      const char16_t *type;
      const char *name;
    } cases[] = {{u"image/png", "png"}, {u"image/gif", "picture"}, {u"image", nullptr}, {u"image/pngx", "picture"},
                 {u"text/plain", "picture"}, {u"text/plai", nullptr}};
    for (const Case &c : cases) {
      const char *got = ImagePlaceholder_getPlaceholderForMime(ctx, (const uint16_t *)c.type);
      if (c.name == nullptr)
        EXPECT_EQ(got, nullptr);
      else
        EXPECT_STREQ(got, c.name);
    }
    // Distinct names in list order: "picture" (text/plain), "png".
    std::vector<std::string> names;
    // The index is the cursor: -1 starts the walk, and each call stores the position to pass to
    // the next. Newest first the table reads picture, png, picture, and the last is skipped as
    // already seen. The refused null pattern left no "x" behind.
    int index = -1;
    for (const char *n = ImagePlaceholder_getNextMimePlaceholder(ctx, -1, &index); n != nullptr;
         n = ImagePlaceholder_getNextMimePlaceholder(ctx, index, &index))
      names.push_back(n);
    EXPECT_EQ(names, (std::vector<std::string>{"picture", "png"}));
  });
}

} // namespace
