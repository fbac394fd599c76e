// Bitmaps: the lazy open of each source, dimensions and orientation,
// status and the transparency flag, JPEG data, copies, failures reported
// once; corpus pictures when the corpus is there.
#include "ui/controls/tests/image_rig.h"

#include <string.h>

#include "libraries/dataproviders/dataprovider_classes.h"
#include "libraries/dataproviders/dataproviders_slot.h"
#include "libraries/dataproviders/resultset.h"
#include "libraries/images/jpeg/jpeg_encoder.h"
#include "libraries/rasteriser/bitmap.h"
#include "ui/controls/graphics/bitmap.h"
#include "ui/controls/graphics/data_blob.h"
#include "ui/controls/graphics/dataprovider_hooks.h"

namespace {

// Checks what a bitmap reports before and after its source is opened. Each test runs its body
// inside ImageRig_run and opens the screen before make, which needs the control context that
// gives. A source then comes from raw pixels, a data blob, a URL or a data provider column, and a
// query such as getDimensions or getStatus opens it. The second argument of getType tells the two
// states apart: 0 reports the present state, while 1 opens the source first. Bitmaps are released
// with drop, through their embedded object.
class Bitmap : public ImageControlsTest {
protected:
  UIControl_Bitmap *make() {
    UIControl_Bitmap *b = nullptr;
    EXPECT_EQ(UIControl_Bitmap_create(uc, &b), 0);
    UIControl_Bitmap_init(b, ctx);
    return b;
  }
};

void drop(UIControl_Bitmap *b) { UIControl_Object_destroy(&b->object); }

TEST_F(Bitmap, NoSourceAndRawPixels) {
  ImageRig_run([this] {
    openScreen();
    UIControl_Bitmap *b = make();
    EXPECT_STREQ(b->object.vtable->getType(&b->object), "bitmap");
    // Starting values that no correct answer uses, so the zeros expected below prove that the call
    // wrote its outputs.
    int32_t w = -1, h = -1;
    int known = -1;
    UIControl_Bitmap_getDimensions(b, &w, &h, &known, nullptr);
    EXPECT_EQ(UIControl_Bitmap_getType(b, 0), UIControl_Bitmap_NoSource);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(known, 0);
    uint32_t status = 99;
    UIControl_Bitmap_getStatus(b, &status, nullptr);
    EXPECT_EQ(status, 0u);
    uint32_t length = 7;
    // Any non-null pointer would do here: the failing call has to reset both the length and the
    // pointer, so a caller never frees a stale one.
    uint8_t *bytes = (uint8_t *)&length;
    EXPECT_EQ(UIControl_Bitmap_getJpegData(b, &length, &bytes), UIControl_Err_NotAnImage);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(bytes, nullptr);

    uint8_t pixels[4 * 2 * 4];
    struct {
      // A zero and a negative for each side, then two sizes whose byte count does not fit in 32
      // bits: 0x10000 x 0x10000 is 2^32 pixels, which would wrap to 0. They must be refused before
      // any pixel is read, as the buffer holds just 32 bytes and is not filled yet.
      int32_t w, h;
    } bad[] = {{0, 2}, {4, 0}, {-1, 2}, {4, -3}, {0x10000, 0x10000}, {0x7FFFFFFF, 2}};
    for (auto &k : bad)
      EXPECT_EQ(UIControl_Bitmap_setPixels(b, k.w, k.h, pixels), 8) << k.w << "x" << k.h;
    // The size is valid this time, so the missing buffer alone causes the refusal.
    EXPECT_EQ(UIControl_Bitmap_setPixels(b, 4, 2, nullptr), 8);

    // b, g, r, a: left half opaque red, right half half-transparent blue.
    for (int i = 0; i < 8; i++) {
      uint8_t *p = pixels + i * 4;
      // Columns 0 and 1 of each row of four: i = 0, 1, 4 and 5 are red, the other four blue.
      bool left = i % 4 < 2;
      p[0] = left ? 0 : 255;
      p[1] = 0;
      p[2] = left ? 255 : 0;
      p[3] = left ? 255 : 128;
    }
    ASSERT_EQ(UIControl_Bitmap_setPixels(b, 4, 2, pixels), 0);
    memset(pixels, 0xEE, sizeof pixels); // the bitmap copied them
    UIControl_Bitmap_getDimensions(b, &w, &h, &known, nullptr);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(known, 1);
    int32_t error = -1;
    UIControl_Bitmap_getStatus(b, &status, &error);
    // Raw pixels set the opened bit as well, unlike a data blob, whose open leaves it clear in the
    // next test.
    EXPECT_EQ(status, (uint32_t)(UIControl_Bitmap_Opened | UIControl_Bitmap_SizeKnown |
                                 UIControl_Bitmap_Complete));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(UIControl_Bitmap_getTransparency(b), 1); // it has an alpha plane
    ASSERT_EQ(UIControl_Bitmap_getJpegData(b, &length, &bytes), 0);
    ASSERT_GT(length, 4u);
    // 0xFF 0xD8 is the start-of-image marker that begins a JPEG stream, so the raw pixels were
    // really encoded.
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
    // The caller owns the encoded bytes and must free them.
    Pal_Mem_free(bytes);

    // A copy of raw pixels not yet opened has no source.
    UIControl_Bitmap *fresh = make(), *copy = nullptr;
    // The buffer now holds 0xEE throughout, which does not matter, since the picture is never
    // looked at.
    ASSERT_EQ(UIControl_Bitmap_setPixels(fresh, 4, 2, pixels), 0);
    ASSERT_EQ(UIControl_Bitmap_copy(fresh, &copy), 0);
    EXPECT_EQ(UIControl_Bitmap_getType(copy, 1), UIControl_Bitmap_NoSource);
    drop(copy);
    drop(fresh);
    // Copying null succeeds. The variable still holds the dropped bitmap's address, so finding
    // null in it shows that the call overwrote it.
    EXPECT_EQ(UIControl_Bitmap_copy(nullptr, &copy), 0);
    EXPECT_EQ(copy, nullptr);
    drop(b);
  });
}

TEST_F(Bitmap, DataBlobsDecodeAndTellOpaqueFromAlpha) {
  ImageRig_run([this] {
    openScreen();
    struct {
      bool alpha;
      int transparency;
    } cases[] = {{false, 0}, {true, 1}};
    for (auto &k : cases) {
      UIControl_Bitmap *b = make();
      auto png = ImageRig_png(6, 3, k.alpha, [](int x, int) { return x < 3 ? 0x80FF0000u : 0xFF00FF00u; });
      ASSERT_EQ(UIControl_Bitmap_setDataBlob(b, ImageRig_blob(uc, png)), 0);
      UIControl_Bitmap *unopened = nullptr;
      // Taken before any query has opened the blob, so the copy ends up without a source, as with
      // raw pixels above.
      ASSERT_EQ(UIControl_Bitmap_copy(b, &unopened), 0);
      EXPECT_EQ(UIControl_Bitmap_getType(unopened, 1), UIControl_Bitmap_NoSource);
      drop(unopened);

      int32_t w = 0, h = 0;
      int known = 0;
      // This query performs the open; the getType below, with 0, just reports the result.
      UIControl_Bitmap_getDimensions(b, &w, &h, &known, nullptr);
      EXPECT_EQ(UIControl_Bitmap_getType(b, 0), UIControl_Bitmap_Image);
      EXPECT_EQ(w, 6);
      EXPECT_EQ(h, 3);
      EXPECT_EQ(known, 1);
      uint32_t status = 0;
      UIControl_Bitmap_getStatus(b, &status, nullptr);
      EXPECT_EQ(status, (uint32_t)(UIControl_Bitmap_SizeKnown | UIControl_Bitmap_Complete))
          << "a blob's open leaves the opened bit clear";
      EXPECT_EQ(UIControl_Bitmap_getTransparency(b), k.transparency);

      // An opened blob copies into a blob and an image of its own.
      UIControl_Bitmap *copy = nullptr;
      ASSERT_EQ(UIControl_Bitmap_copy(b, &copy), 0);
      ASSERT_NE(copy->blob, nullptr);
      EXPECT_NE(copy->blob, b->blob);
      EXPECT_NE(UIControl_Bitmap_getImage(copy), nullptr);
      // The original goes first, so the size read from the copy afterwards cannot depend on the
      // original's blob or image.
      drop(b);
      UIControl_Bitmap_getDimensions(copy, &w, &h, &known, nullptr);
      EXPECT_EQ(w, 6);
      drop(copy);
    }
  });
}

// A JPEG stored in an image column, as the document index keeps a
// thumbnail, shown through the data layer's hooks: the bitmap opens it as
// an image of the picture's size; its JPEG data go back into a column.
TEST_F(Bitmap, AnImageColumnsJpegOpensAsTheBitmapsImage) {
  ImageRig_run([this] {
    openScreen();
    // The column calls below reach the bitmap through these hooks, so a context without them would
    // make the rest of the test meaningless.
    ASSERT_EQ(DataProviders_slot(ctx)->dataProviderControls, &UIControl_DataProviderHooks);
    Wasp_Bitmap *picture = nullptr;
    ASSERT_EQ(Wasp_Bitmap_create(&picture, 6, 4, 5, 1), 0); // b5g6r5
    // Each row of 6 two-byte pixels gets one repeated byte: 0x80, 0x90, 0xA0 and 0xB0 from top to
    // bottom.
    for (int y = 0; y < 4; y++) memset(Wasp_Bitmap_pixelAt(picture, 0, y), 0x80 + 16 * y, 6 * 2);
    uint8_t *jpeg = nullptr;
    size_t length = 0;
    ASSERT_EQ(Jpeg_fromBitmap(picture, &jpeg, &length, 90), 0);
    Wasp_Bitmap_destroy(picture);
    // The string takes its own copy, so the encoder's buffer can be freed at once.
    std::string bytes((const char *)jpeg, length);
    Pal_Mem_free(jpeg);

    DataProviderContext *dp = nullptr;
    ASSERT_EQ(DataProviderContext_initialise(ctx, &dp), 0);
    DataProvider_Row *row = nullptr;
    ASSERT_EQ(DataProvider_Row_create(dp, &row), 0);
    ASSERT_EQ(DataProvider_Row_Call_setBlob(row, 4, bytes.data(), (int32_t)bytes.size()), 0);
    UIControl_Bitmap *b = make();
    EXPECT_EQ(DataProvider_Row_Call_useColumnForBitmapImage(row, b, 4), 0);
    ASSERT_NE(b->blob, nullptr);
    // The column's bytes must arrive unchanged, not decoded and encoded again.
    EXPECT_EQ(std::string((const char *)b->blob->bytes, b->blob->length), bytes);
    int32_t w = 0, h = 0;
    int known = 0;
    UIControl_Bitmap_getDimensions(b, &w, &h, &known, nullptr);
    EXPECT_EQ(UIControl_Bitmap_getType(b, 0), UIControl_Bitmap_Image);
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(known, 1);
    // The decoded picture back into another column: JPEG data again.
    EXPECT_EQ(DataProvider_Row_Call_useBitmapImageForColumn(row, b, 5), 0);
    int32_t back = 0;
    // Without a buffer the call just reports the length; the string is then sized to it and the
    // second call fills it.
    EXPECT_EQ(DataProvider_Row_Call_getBlob(row, 5, &back, nullptr), 0);
    std::string again((size_t)back, '\0');
    EXPECT_EQ(DataProvider_Row_Call_getBlob(row, 5, &back, again.data()), 0);
    // Only the JPEG marker is compared, because encoding a decoded picture again need not give the
    // same bytes.
    EXPECT_EQ(again.substr(0, 2), "\xFF\xD8");
    drop(b);
    // The row was made from the provider context, so it is destroyed before the context is
    // finalised.
    DataProvider_Base_destroy(&row->base);
    DataProviderContext_finalise(dp);
  });
}

TEST_F(Bitmap, ModesMetafilesAndAStatusThatHolds) {
  ImageRig_run([this] {
    openScreen();
    // Metafiles: kind 4, 30 × 30 without the known flag, in either mode.
    for (const char *name : {"file://root/tmp/a.wmf", "file://root/tmp/b.emf"})
      for (int mode : {0, 1}) {
        UIControl_Bitmap *b = make();
        UIControl_Bitmap_setMode(b, mode);
        UIControl_Bitmap_setUrl(b, ImageRig_url(name));
        int32_t w = 0, h = 0;
        // Starts at 1 so that the 0 expected below shows the flag was cleared.
        int known = 1;
        UIControl_Bitmap_getDimensions(b, &w, &h, &known, nullptr);
        EXPECT_EQ(UIControl_Bitmap_getType(b, 0), UIControl_Bitmap_Vector) << name;
        EXPECT_EQ(w, 30);
        EXPECT_EQ(h, 30);
        EXPECT_EQ(known, 0);
        EXPECT_NE(UIControl_Bitmap_getVec(b), nullptr);
        uint32_t length = 1;
        uint8_t *bytes = nullptr;
        // A metafile opens as a vector picture and not as an image, so there are no pixels to
        // encode and the answer is the same as with no source.
        EXPECT_EQ(UIControl_Bitmap_getJpegData(b, &length, &bytes), UIControl_Err_NotAnImage);
        drop(b);
      }

    // The same mode keeps the content; another closes it.
    UIControl_Bitmap *b = make();
    auto png = ImageRig_png(2, 2, false, [](int, int) { return 0xFF0000FFu; });
    UIControl_Bitmap_setDataBlob(b, ImageRig_blob(uc, png));
    EXPECT_EQ(UIControl_Bitmap_getType(b, 1), UIControl_Bitmap_Image);
    // Kept purely for comparison: an unchanged address means that the content was not closed and
    // opened again.
    void *content = b->content;
    UIControl_Bitmap_setMode(b, 0);
    EXPECT_EQ(b->content, content);
    UIControl_Bitmap_setMode(b, 2);
    // Asking with 0 must not reopen the bitmap, which makes the closed state visible; the next
    // line asks with 1 and gets the image back from the same blob.
    EXPECT_EQ(UIControl_Bitmap_getType(b, 0), UIControl_Bitmap_NotOpened);
    EXPECT_EQ(UIControl_Bitmap_getType(b, 1), UIControl_Bitmap_Image);

    // Garbage (the image system shows its broken-picture sign) answers the
    // same on every query; a new source starts the status afresh.
    uint8_t *junk = (uint8_t *)Pal_Mem_malloc(16);
    memset(junk, 0x5A, 16);
    UIControl_Bitmap_setDataBlob(b, ImageRig_blob(uc, {junk, 16}));
    uint32_t status = 0, again = 0;
    int32_t error = 0, errorAgain = 0;
    UIControl_Bitmap_getStatus(b, &status, &error);
    EXPECT_NE(status & (UIControl_Bitmap_Complete | UIControl_Bitmap_Failed), 0u);
    // All outputs may be null. The call sits between the two status reads to show that another
    // query does not disturb the stored status or error.
    UIControl_Bitmap_getDimensions(b, nullptr, nullptr, nullptr, nullptr);
    UIControl_Bitmap_getStatus(b, &again, &errorAgain);
    EXPECT_EQ(again, status);
    EXPECT_EQ(errorAgain, error);
    // A null URL removes the source, so the status and error return to 0 instead of keeping the
    // junk's result.
    UIControl_Bitmap_setUrl(b, nullptr);
    UIControl_Bitmap_getStatus(b, &status, &error);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(UIControl_Bitmap_getType(b, 0), UIControl_Bitmap_NoSource);
    drop(b);
  });
}

TEST_F(Bitmap, CorpusPictures) {
  // One file stands for the whole corpus. The probe is made outside ImageRig_run because
  // GTEST_SKIP returns from the function it is in, and inside the lambda it would leave just the
  // lambda.
  Url *probe = ImageRig_corpus("png/basn4a16.png");
  if (!probe)
    GTEST_SKIP() << "corpus absent";
  Url_destroy(probe);
  ImageRig_run([this] {
    openScreen();
    struct {
      const char *file;
      int32_t w, h;
      int transparency;
    } opened[] = {{"png/basi6a08.png", 32, 32, 1},
                  {"png/basn4a16.png", 32, 32, 1},
                  {"gif/transparent.gif", 200, 150, 1},
                  {"jpeg/cat.jpg", 320, 240, 0}};
    for (auto &k : opened) {
      UIControl_Bitmap *b = make();
      UIControl_Bitmap_setUrl(b, ImageRig_corpus(k.file));
      int32_t w = 0, h = 0;
      int known = 0;
      UIControl_Bitmap_getDimensions(b, &w, &h, &known, nullptr);
      EXPECT_EQ(w, k.w) << k.file;
      EXPECT_EQ(h, k.h) << k.file;
      uint32_t status = 0;
      UIControl_Bitmap_getStatus(b, &status, nullptr);
      EXPECT_TRUE(status & UIControl_Bitmap_Complete) << k.file;
      EXPECT_EQ(UIControl_Bitmap_getTransparency(b), k.transparency) << k.file;
      drop(b);
    }

    // Orientation 8 becomes the picture's own once its size is known; an
    // odd orientation is a quarter turn, so the shown size swaps.
    const char *turned[] = {"Landscape_0", "Landscape_2", "Landscape_4", "Landscape_6",
                            "Landscape_8", "Portrait_1",  "Portrait_3",  "Portrait_5",
                            "Portrait_7"};
    for (const char *name : turned) {
      UIControl_Bitmap *b = make();
      UIControl_Bitmap_setUrl(b, ImageRig_corpus(std::string("jpeg/") + name + ".jpg"));
      UIControl_Bitmap_setOrientation(b, 8);
      int32_t w = 0, h = 0, orientation = -1;
      int known = 0;
      UIControl_Bitmap_getDimensions(b, &w, &h, &known, &orientation);
      ASSERT_EQ(known, 1) << name;
      EXPECT_NE(orientation, 8) << name;
      // A picture stored as 640 x 480 with orientation 1 is shown as 480 x 640, so it counts as
      // portrait although its stored width is larger.
      int32_t shownW = orientation & 1 ? h : w, shownH = orientation & 1 ? w : h;
      bool landscape = name[0] == 'L';
      EXPECT_EQ(shownW > shownH, landscape) << name << " " << w << "x" << h << " o" << orientation;
      int32_t stored = 0;
      UIControl_Bitmap_getOrientation(b, &stored, nullptr);
      // The bitmap keeps the request, 8, and the picture's own orientation comes out through
      // getDimensions alone, so a new source would be resolved afresh.
      EXPECT_EQ(stored, 8);
      drop(b);
    }

    // Damaged files: a failure status with a code, the same on every query.
    for (const char *file : {"gif/zero_width.gif", "png/badcrc.png", "jpeg/truncated_jpeg.jpg"}) {
      UIControl_Bitmap *b = make();
      UIControl_Bitmap_setUrl(b, ImageRig_corpus(file));
      uint32_t status = 0, again = 0;
      int32_t error = 0, errorAgain = 0;
      UIControl_Bitmap_getStatus(b, &status, &error);
      UIControl_Bitmap_getStatus(b, &again, &errorAgain);
      EXPECT_EQ(again, status) << file;
      EXPECT_EQ(errorAgain, error) << file;
      // A damaged file may still give a usable picture, so a code is demanded just when the failed
      // bit is set.
      if (status & UIControl_Bitmap_Failed)
        EXPECT_NE(error, 0) << file;
      drop(b);
    }
  });
}

} // namespace
