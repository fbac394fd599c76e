// Images made by the reader and decoded by the image framework's PDF-image
// decoder.
#include <gtest/gtest.h>

#include <string>

#include "libraries/files/file_fss.h"
#include "libraries/files/file_memory.h"
#include "libraries/files/file_service.h"
#include "libraries/images/pdfi/pdfi_decoder.h"
#include "libraries/images/tests/codec_fixture.h"
#include "libraries/pdf/pdf_image.h"
#include "libraries/pdf/pdf_stream.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/pdf/tests/pdf_fixture.h"

// (A named namespace keeps this file out of the test batches.)
namespace pdfimage {

using namespace pdftest;

// The file services the image data goes through: memory blocks.
int registrar(Kelda_Context *ctx, int flag) {
  int err = Fs_Systems_registerFileFss(ctx, flag);
  return err != 0 ? err : Fs_Systems_registerMemFss(ctx, flag);
}

class PdfImageDecoding : public CodecImages {
protected:
  std::vector<Image_DecoderOps *> decoders() override { return {Image_Pdfi_getDecoder()}; }
  void SetUp() override {
    CodecImages::SetUp();
    run([this] { ASSERT_EQ(Fs_initialise(ctx, registrar), 0); });
  }
  void TearDown() override {
    run([this] { Fs_finalise(ctx, registrar); });
    CodecImages::TearDown();
  }
};

TEST_F(PdfImageDecoding, ARedStencilMaskDecodesRed) {
  // A 96 × 1 stencil (the framework needs 12 bytes to recognise data): the
  // first pixel painted (sample 0), the second not.
  Built b = buildPdf({catalog, stream("/Subtype /Image /Width 96 /Height 1 /ImageMask true /BitsPerComponent 1",
                                      std::string("\x40") + std::string(11, '\xFF'))});
  run([&] {
    PDFFile *pdf = nullptr;
    ASSERT_EQ(openBytes(b.bytes, &pdf, ctx), 0);
    int err = 0;
    PDFObject *image = resolve(pdf, 2, &err);
    Image_Handle *h = nullptr;
    int32_t w = 0, height = 0;
    ASSERT_EQ(PDFStream_image(pdf, image, nullptr, 0x0000FF /* red, low byte */, &h, &w, &height), 0);
    EXPECT_EQ(w, 96);
    EXPECT_EQ(height, 1);
    Image_Info info = {};
    Image_getInfo(h, &info, nullptr, nullptr); // the size first, as a drawing would
    Wasp_Bitmap *bitmap = nullptr, *alpha = nullptr;
    Image_Claim *claim = nullptr;
    int status = 0;
    ASSERT_EQ(Image_claim(h, ctx->images->colourFormat, 1, nullptr, nullptr, 0, nullptr, &bitmap, &alpha, &status,
                          &claim),
              0);
    ASSERT_NE(bitmap, nullptr) << status;
    const uint16_t *px = (const uint16_t *)Wasp_Bitmap_pixelAt(bitmap, 0, 0);
    EXPECT_EQ(px[0], 0xF800); // red, in the decoder's 5-6-5 pixels
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(Wasp_Bitmap_pixelAt(alpha, 0, 0)[0], 255);
    EXPECT_EQ(Wasp_Bitmap_pixelAt(alpha, 1, 0)[0], 0);
    Image_release(h, claim);
    Image_destroy(h);
    PDFFile_Close(pdf, nullptr);
  });
}

TEST_F(PdfImageDecoding, ImagesWithoutDataAndOtherFailures) {
  Built b = buildPdf({catalog, stream("/Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", ""),
                      stream("/Subtype /Image /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", "ab"),
                      stream("/Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /Undefined", "ab")});
  run([&] {
    PDFFile *pdf = nullptr;
    ASSERT_EQ(openBytes(b.bytes, &pdf, ctx), 0);
    struct {
      int object, err;
    } cases[] = {{2, PDF_Error_NoImageData}, {3, PDF_Error_IntMissing}, {4, PDF_Error_Syntax}};
    for (auto &c : cases) {
      int err = 0;
      Image_Handle *h = nullptr;
      int32_t w = 0, height = 0;
      EXPECT_EQ(PDFStream_image(pdf, resolve(pdf, c.object, &err), nullptr, 0, &h, &w, &height), c.err) << c.object;
      EXPECT_EQ(h, nullptr);
    }
    PDFFile_Close(pdf, nullptr);
  });
}

} // namespace pdfimage
