// Pictures: their size, position and wrapping properties, resizing with
// their content, fitting to the page, and export as PNG and JPEG.
#include <gtest/gtest.h>

#include <jpeglib.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "libraries/drawing/edr_picture.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_image.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/files/file_fss.h"
#include "libraries/images/image.h"
#include "libraries/images/image_formats.h"
#include "libraries/images/png/png_encoder.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/path.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"

namespace {

// Checks picture groups through their style rules and content: size and position are set and read
// back, a resize has to reach the nested content, and a bitmap placed in a picture is exported,
// decoded again with libpng or libjpeg and compared by its pixel size. Lengths are 16.16 fixed
// point with one inch as 0x10000, while bitmaps count in pixels. The export test needs the image,
// format and file systems started on the context before it opens its document, and shuts them down
// after the document is done.
const int32_t Inch = 0x10000;

class Picture : public EdrTest {
protected:
  // The size goes into the group's attribute rule, which is where Edr_Obj_getPictureSize looks for
  // it. The rule is handed over to the group, so it is not destroyed here, and the caller releases
  // the returned handle.
  static Edr_Obj makePicture(Edr *doc, Edr_Obj root, int32_t width, int32_t height) {
    Edr_Obj p = nullptr;
    EXPECT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &p), 0);
    Edr_StyleRule *rule = nullptr;
    EXPECT_EQ(Edr_StyleRule_create(&rule), 0);
    Edr_Style_Property prop;
    Edr_Style_clearProperty(&prop);
    Edr_Style_setPropertyLength(&prop, Edr_StyleP_Width, width);
    EXPECT_EQ(Edr_StyleRule_addProperty(rule, &prop), 0);
    // The same property variable is used again: this call replaces both its id and its value.
    Edr_Style_setPropertyLength(&prop, Edr_StyleP_Height, height);
    EXPECT_EQ(Edr_StyleRule_addProperty(rule, &prop), 0);
    EXPECT_EQ(Edr_Obj_setGroupAttrStyleRule(doc, p, rule), 0);
    return p;
  }
};

TEST_F(Picture, ResizingScalesPathsFromTheOriginAndNestedGroups) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Obj pic = makePicture(doc, root, 2 * Inch, Inch);
    Edr_Style_Property pos;
    Edr_Style_clearProperty(&pos);
    // Positions the content that follows at x 0x1000, y 0x2000, the same point at which the path
    // below starts.
    Edr_Style_setPropertyPosition(&pos, Edr_StyleP_Position, Edr_StyleV__PositionedOrigins, 0x1000, 0x2000);
    Edr_Obj origin = nullptr, path = nullptr, inner = nullptr;
    ASSERT_EQ(Edr_Primitive_style(doc, pic, Edr_InsertPosition_LastChild, &origin, &pos), 0);
    Wasp_Path *line = nullptr;
    ASSERT_EQ(Wasp_Path_create(&line, 0x10000), 0);
    ASSERT_EQ(Wasp_Path_moveTo(line, 0x1000, 0x2000), 0);
    ASSERT_EQ(Wasp_Path_lineTo(line, 0x5000, 0x3000), 0);
    ASSERT_EQ(Edr_Primitive_path(doc, pic, Edr_InsertPosition_LastChild, &path, line), 0);
    ASSERT_EQ(Edr_Primitive_group(doc, pic, Edr_InsertPosition_LastChild, 0, &inner), 0);
    Edr_StyleRule *rule = nullptr;
    ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
    Edr_Style_Property w;
    Edr_Style_clearProperty(&w);
    Edr_Style_setPropertyLength(&w, Edr_StyleP_Width, 0x8000);
    ASSERT_EQ(Edr_StyleRule_addProperty(rule, &w), 0);
    // The nested group carries its width in the inline rule, not in the attribute rule as the
    // picture does, so the resize has to treat both kinds.
    ASSERT_EQ(Edr_Obj_setGroupInlineStyleRule(doc, inner, rule), 0);

    // Width goes from 2 to 4 inches and height stays at 1, so x is scaled by 2 and y by 1. The
    // origin moves from 0x1000 to 0x2000, the path's x range from 0x1000..0x5000 to
    // 0x2000..0xA000, and the nested width grows from 0x8000 to 0x10000. No y value changes, which
    // shows that the two axes are scaled separately.
    ASSERT_EQ(Edr_Obj_setPictureSize(doc, pic, 4 * Inch, Inch), 0);
    int32_t width = 0, height = 0;
    ASSERT_EQ(Edr_Obj_getPictureSize(doc, pic, &width, &height), 0);
    EXPECT_EQ(width, 4 * Inch);
    EXPECT_EQ(height, Inch);
    const Edr_Style_Property *p = Edr_getStyleData(origin);
    EXPECT_EQ(p->value.i, 0x2000) << "the origin is scaled";
    EXPECT_EQ(p->extra.i, 0x2000);
    BoundingBox box;
    Wasp_Path_getRawBoundingBox(nullptr, (const Wasp_Path *)Edr_getPathData(path), &box);
    EXPECT_EQ(box.x0, 0x2000) << "x doubled from the origin";
    EXPECT_EQ(box.x1, 0xA000);
    EXPECT_EQ(box.y0, 0x2000);
    EXPECT_EQ(box.y1, 0x3000);
    // The variable is reused: the rule it held was given to the group above, while the one
    // returned here belongs to the caller and is destroyed below.
    ASSERT_EQ(Edr_Obj_getGroupInlineStyleRule(doc, inner, &rule), 0);
    EXPECT_EQ(Edr_Style_getPropertyLength(Edr_StyleRule_getProperty(rule, Edr_StyleP_Width)), 0x10000);
    Edr_StyleRule_destroy(rule);
    for (Edr_Obj o : {pic, origin, path, inner}) Edr_Obj_releaseHandle(doc, o);
  });
}

TEST_F(Picture, PositionAndWrappingPropertiesAreSetAndRemoved) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Obj bare = nullptr;
    // This group has no attribute rule at all, unlike those from makePicture, so the getters fail
    // until the first setter has supplied one.
    ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &bare), 0);
    int32_t w = 0, h = 0;
    EXPECT_EQ(Edr_Obj_getPictureSize(doc, bare, &w, &h), Error_MissingArgument) << "no attribute rule";
    int v = 0, hz = 0, wrap = 0, type = 0;
    int32_t top = 0, left = 0, z = 0;
    EXPECT_EQ(Edr_Obj_getPicturePosition(doc, bare, nullptr, nullptr, nullptr, nullptr), Error_MissingArgument);
    ASSERT_EQ(Edr_Obj_setPicturePosition(doc, bare, Edr_StyleV_Top, Edr_StyleV_Inline, 3 * Inch, Inch), 0);
    ASSERT_EQ(Edr_Obj_getPicturePosition(doc, bare, &v, &hz, &top, &left), 0);
    EXPECT_EQ(v, Edr_StyleV_Top);
    EXPECT_EQ(hz, Edr_StyleV_Inline);
    EXPECT_EQ(top, 3 * Inch);
    EXPECT_EQ(left, Inch);
    // The values only have to survive the round trip; they are chosen to be non-zero so that their
    // removal shows below.
    ASSERT_EQ(Edr_Obj_setPictureTextWrap(doc, bare, Edr_StyleV_Inline, Edr_StyleV_Top, 7), 0);
    ASSERT_EQ(Edr_Obj_getPictureTextWrap(doc, bare, &wrap, &type, &z), 0);
    EXPECT_EQ(wrap, Edr_StyleV_Inline);
    EXPECT_EQ(type, Edr_StyleV_Top);
    EXPECT_EQ(z, 7);
    // Zero for a value removes its property. The getter still succeeds afterwards and writes 0 for
    // what is absent, overwriting the values read before.
    ASSERT_EQ(Edr_Obj_setPictureTextWrap(doc, bare, 0, 0, 0), 0);
    ASSERT_EQ(Edr_Obj_getPictureTextWrap(doc, bare, &wrap, &type, &z), 0);
    EXPECT_EQ(wrap + type + z, 0) << "all three removed";
    // Null may be passed for results that are not wanted.
    ASSERT_EQ(Edr_Obj_getPicturePosition(doc, bare, &v, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(v, Edr_StyleV_Top) << "the position stays";
    Edr_Obj image = nullptr;
    // A picture without an image object has its own result code, distinct from the one for several
    // images.
    EXPECT_EQ(Edr_Obj_pictureGetImageHandle(doc, bare, &image), Edr_Picture_NoImage);
    Edr_Obj_releaseHandle(doc, bare);
  });
}

TEST(PictureFit, PicturesAreFittedToThePage) {
  const int32_t W = 557056, H = 720896; // 8.5 by 11 inches
  // Pixel size of the picture, page size, and expected result in 16.16 inches. In the landscape
  // case the width comes to about two thirds of the page height, 720896 - 240298 = 480598, and the
  // height to half of that. The square case gives the same 480598 for both sides, since it is less
  // than W.
  struct Case {
    int32_t pw, ph, pageW, pageH, w, h;
  } cases[] = {
      {960, 480, W, H, 480600, 240300},           // landscape: about 7.33 by 3.67 inches
      {300, 300, W, H, H - H / 3, H - H / 3},     // square: min(H - H / 3, W)
      {480, 960, W, H, W / 2 + 2, W + 4},         // portrait: the height fills min(W, H), to the scale's rounding
      {96, 192, 0, 0, Inch, 2 * Inch},            // no page size: 96 pixels per inch
      {0, 10, W, H, 0, 0},
  };
  for (const Case &c : cases) {
    // Started at -1 so that the last case, a picture of zero width, proves that 0 is really
    // written to both.
    int32_t w = -1, h = -1;
    Edr_Obj_fitPictureToPage(c.pw, c.ph, c.pageW, c.pageH, &w, &h);
    // The scale is rounded before it is applied, so results may be off by up to 2 units of 1/65536
    // inch.
    EXPECT_NEAR(w, c.w, 2) << c.pw << "x" << c.ph;
    EXPECT_NEAR(h, c.h, 2) << c.pw << "x" << c.ph;
  }
}

// Decodes a PNG or JPEG block with libpng or libjpeg: its size.
void pngSize(const uint8_t *data, size_t length, int *w, int *h) {
  // libpng's simplified API wants the structure zeroed and its version set before the first call.
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  *w = *h = 0;
  // If the header cannot be read, the size stays 0 by 0.
  if (png_image_begin_read_from_memory(&image, data, length)) {
    *w = (int)image.width;
    *h = (int)image.height;
    // Decodes all the pixels and not just the header: a block with a good header but broken data
    // gives -1 by -1 and fails the comparison. A row stride of 0 lets libpng work out its own.
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) *w = *h = -1;
  }
}

void jpegSize(const uint8_t *data, size_t length, int *w, int *h) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  // The standard handler ends the process on a fatal error, so there is no error return to check
  // after the calls below.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, (unsigned long)length);
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  // The output dimensions are valid only once decompression has started, which is why the row is
  // sized here.
  std::vector<unsigned char> row(cinfo.output_width * cinfo.output_components);
  // Every row has to be read before jpeg_finish_decompress, which treats missing rows as an error.
  // The pixels are not kept, so one row buffer is enough.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW r = row.data();
    jpeg_read_scanlines(&cinfo, &r, 1);
  }
  *w = (int)cinfo.output_width;
  *h = (int)cinfo.output_height;
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
}

TEST_F(Picture, ExportedBitmapsDecodeToThePictureSize) {
  run([&] {
    // Started before the document is opened and stopped in a second run after it is done, the file
    // system first and the images last.
    ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers, Pixel_Format_b5g6r5), 0);
    ASSERT_EQ(Image_Formats_initialise(ctx), 0);
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
  });
  withDoc([&](Edr *&doc, Edr_Obj root) {
    // A 37 by 21 picture.
    Wasp_Bitmap *bitmap = nullptr;
    ASSERT_EQ(Wasp_Bitmap_create(&bitmap, 37, 21, Pixel_Format_b5g6r5, 96), 0);
    // Rows are reached through the stride, as a row may be longer than its 37 * 2 = 74 bytes of
    // pixels. The largest value, 36 * 1000 + 20 = 36020, fits in 16 bits.
    for (int y = 0; y < 21; y++)
      for (int x = 0; x < 37; x++) ((uint16_t *)(bitmap->pixels + y * bitmap->stride))[x] = (uint16_t)(x * 1000 + y);
    Image_Handle *image = nullptr;
    // The image takes the bitmap over, so it is not destroyed here, unlike the second bitmap
    // further down.
    ASSERT_EQ(Image_createFromWaspBitmap(ctx, bitmap, nullptr, nullptr, nullptr, &image), 0);
    // The picture measures one inch by one inch while its bitmap is 37 by 21, so the exports below
    // show that the bitmap's pixels decide the size and not the picture's layout size.
    Edr_Obj pic = makePicture(doc, root, Inch, Inch), imageObj = nullptr;
    ASSERT_EQ(Edr_Primitive_imageHandle(doc, pic, Edr_InsertPosition_LastChild, &imageObj, image), 0);
    size_t length = 0;
    uint8_t *data = nullptr;
    int w = 0, h = 0;
    ASSERT_EQ(Edr_Obj_pictureToPng(doc, pic, &length, &data), 0);
    pngSize(data, length, &w, &h);
    EXPECT_EQ(w, 37);
    EXPECT_EQ(h, 21);
    Pal_Mem_free(data);
    ASSERT_EQ(Edr_Obj_pictureToJpeg(doc, pic, &length, &data), 0);
    jpegSize(data, length, &w, &h);
    EXPECT_EQ(w, 37);
    EXPECT_EQ(h, 21);
    Pal_Mem_free(data);
    int32_t ow = 0, oh = 0;
    ASSERT_EQ(Edr_Obj_getPictureOriginalSize(doc, pic, &ow, &oh), 0);
    EXPECT_GT(ow, 0);
    // A second image: the picture's own size stands in.
    Edr_Obj second = nullptr;
    Image_Handle *copy = nullptr;
    // A new image is made from the first because each image object is given a handle of its own.
    ASSERT_EQ(Image_createFromImage(Edr_getImageUrlData(imageObj)->image, &copy), 0);
    ASSERT_EQ(Edr_Primitive_imageHandle(doc, pic, Edr_InsertPosition_LastChild, &second, copy), 0);
    Edr_Obj found = nullptr;
    EXPECT_EQ(Edr_Obj_pictureGetImageHandle(doc, pic, &found), Edr_Picture_SeveralImages);
    EXPECT_EQ(found, nullptr);
    // With two images there is no single original size, so the one inch from the picture's
    // attribute rule is returned.
    ASSERT_EQ(Edr_Obj_getPictureOriginalSize(doc, pic, &ow, &oh), 0);
    EXPECT_EQ(ow, Inch);
    for (Edr_Obj o : {pic, imageObj, second}) Edr_Obj_releaseHandle(doc, o);

    // A picture inserted from a file: built whole, then refused by the
    // selection (there is none), which leaves nothing behind in the tree;
    // a slide number goes to the slide insertion instead.
    ASSERT_EQ(Wasp_Bitmap_create(&bitmap, 40, 20, Pixel_Format_b5g6r5, 96), 0);
    uint8_t *png = nullptr;
    size_t pngLength = 0;
    ASSERT_EQ(PngCreate_waspBitmapToPngMem(bitmap, nullptr, &png, &pngLength, nullptr), 0);
    Wasp_Bitmap_destroy(bitmap);
    char path[] = "/tmp/picture_XXXXXX";
    // mkstemp replaces the X characters in path with a unique name, so the text built from path
    // below must come after it.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, png, pngLength), (ssize_t)pngLength);
    close(fd);
    Pal_Mem_free(png);
    std::string text = std::string("file://root") + path;
    std::vector<uint16_t> wide(text.begin(), text.end());
    wide.push_back(0);
    Url *url = Url_createPrivate(wide.data());
    ASSERT_NE(url, nullptr);
    ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
    // Counted beforehand, so that the refused insertion can be shown to have removed the picture
    // it built.
    int children = Edr_Obj_countChildren(doc, root);
    EXPECT_EQ(Edr_Obj_insertPictureFromUrl(doc, url, -1), Error_NotFound);
    EXPECT_EQ(Edr_Obj_countChildren(doc, root), children);
    // Slide number 0 takes the other route, and 9 is the result of the slide insertion for this
    // document, which has no slides.
    EXPECT_EQ(Edr_Obj_insertPictureFromUrl(doc, url, 0), 9);
    Url_destroy(url);
    unlink(path);
  });
  run([&] {
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
    Image_finalise(ctx);
  });
}

} // namespace
