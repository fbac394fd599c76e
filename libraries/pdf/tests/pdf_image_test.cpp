// Images made by the reader and decoded by the image framework's PDF-image
// decoder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zlib.h>

#include "libraries/files/file_fss.h"
#include "libraries/files/file_memory.h"
#include "libraries/files/file_service.h"
#include "libraries/images/fax/fax_decoder.h"
#include "libraries/images/images_slot.h"
#include "libraries/images/pdfi/pdfi_decoder.h"
#include "libraries/images/tests/codec_fixture.h"
#include "libraries/pdf/pdf_image.h"
#include "libraries/pdf/pdf_scanner.h"
#include "libraries/pdf/pdf_stream.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/pdf/tests/pdf_fixture.h"

// (A named namespace keeps this file out of the test batches.)
namespace pdfimage {

using namespace pdftest;

// The file services the image data goes through: memory blocks.
int registrar(Kelda_Context *ctx, int flag) {
  // Passed to both Fs_initialise and Fs_finalise. The memory files are registered only when the
  // first call has succeeded, and the first error is the one returned.
  int err = Fs_Systems_registerFileFss(ctx, flag);
  return err != 0 ? err : Fs_Systems_registerMemFss(ctx, flag);
}

// Keeps the file services running while a test decodes. They start after the base SetUp and stop
// before the base TearDown, because both calls work on ctx. The test bodies are lambdas handed to
// run, so a failed ASSERT inside one leaves only that lambda, not the function around it.
class PdfImageDecoding : public CodecImages {
protected:
  std::vector<Image_DecoderOps *> decoders() override { return {Image_Pdfi_getDecoder(), Image_Fax_getDecoder()}; }
  void SetUp() override {
    CodecImages::SetUp();
    run([this] { ASSERT_EQ(Fs_initialise(ctx, registrar), 0); });
  }
  void TearDown() override {
    run([this] { Fs_finalise(ctx, registrar); });
    CodecImages::TearDown();
  }
};

// The byte 0x40 is 0100 0000, one bit a pixel from the high end: pixel 0 has sample 0 and is
// painted with alpha 255, pixel 1 has sample 1 and gets alpha 0. The 96 pixels take 96 / 8 = 12
// bytes, which just meets the framework's minimum.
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
    ASSERT_EQ(Image_claim(h, Images_slot(ctx)->images->colourFormat, 1, nullptr, nullptr, 0, nullptr, &bitmap, &alpha, &status,
                          &claim),
              0);
    ASSERT_NE(bitmap, nullptr) << status;
    const uint16_t *px = (const uint16_t *)Wasp_Bitmap_pixelAt(bitmap, 0, 0);
    // Red 255 becomes 31 in the top five bits, and 31 << 11 is 0xF800.
    EXPECT_EQ(px[0], 0xF800); // red, in the decoder's 5-6-5 pixels
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(Wasp_Bitmap_pixelAt(alpha, 0, 0)[0], 255);
    EXPECT_EQ(Wasp_Bitmap_pixelAt(alpha, 1, 0)[0], 0);
    // The pixels are read before the claim is released; then the handle goes, and the file it was
    // made from goes last.
    Image_release(h, claim);
    Image_destroy(h);
    PDFFile_Close(pdf, nullptr);
  });
}

// Object 2 has an empty stream, object 3 lacks /Width and object 4 names a colour space that is
// not defined. Each gives its own error code and leaves the handle null, so the loop has nothing
// to destroy.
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

// Packs a mask by hand from the decoded fax data and compares it with the one metadata_build
// stores for an image that names the same object as its /SMask. The image is appended as an
// incremental update, so the corpus file's own bytes and offsets stay as they are.
TEST_F(PdfImageDecoding, AFaxCodedMaskIsPackedABitPerPixel) {
  std::string bytes = pdftest::readFile(corpusDir() + "/ccitt_EndOfBlock_false.pdf");
  if (bytes.empty()) GTEST_SKIP() << "no corpus";
  // An update adds an 81 × 26 image whose soft mask is the file's fax-coded
  // object 6.
  size_t start = bytes.rfind("startxref");
  ASSERT_NE(start, std::string::npos);
  // The word startxref has nine letters, so adding 10 also passes one line-end byte and reaches
  // the number; atol skips a second one if the line ends in two. The last startxref is the one in
  // force, hence rfind above.
  long previous = atol(bytes.c_str() + start + 10);
  size_t offset = bytes.size();
  std::string samples(81 * 26, '\x80');
  bytes += "\n12 0 obj\n" +
           stream("/Subtype /Image /Width 81 /Height 26 /BitsPerComponent 8 /ColorSpace /DeviceGray /SMask 6 0 R", samples) +
           "\nendobj\n";
  size_t xref = bytes.size();
  char line[32];
  // The appended text opens with a line feed, so the object itself starts at offset + 1. The row
  // is 10 + 1 + 5 + 1 + 1 + 2 = 20 bytes long, the fixed length of a cross-reference row.
  snprintf(line, sizeof line, "%010zu 00000 n \n", offset + 1);
  // The new section lists object 12 alone. /Prev leads back to the old section, through which the
  // catalog and the mask, object 6, are still found.
  bytes += std::string("xref\n12 1\n") + line + "trailer\n<< /Size 13 /Root 1 0 R /Prev " + std::to_string(previous) +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  run([&] {
    PDFFile *pdf = nullptr;
    ASSERT_EQ(openBytes(bytes, &pdf, ctx), 0);
    int err = 0;
    PDFObject *image = resolve(pdf, 12, &err);
    ASSERT_NE(image, nullptr);
    // The mask alone, decoded a byte per pixel, is what the packing reads.
    Image_Handle *maskImage = nullptr;
    int32_t w = 0, h = 0;
    ASSERT_EQ(PDFStream_image(pdf, resolve(pdf, 6, &err), nullptr, 0, &maskImage, &w, &h), 0);
    Wasp_Bitmap *bitmap = nullptr;
    Image_Claim *claim = nullptr;
    int status = 0;
    ASSERT_EQ(Image_claim(maskImage, Pixel_Format_g8, 0, nullptr, nullptr, 0, nullptr, &bitmap, nullptr, &status, &claim), 0);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(Pixel_getSize(bitmap->format), 2); // the framework's 5-6-5 pixels: black is two zero bytes
    // Rows are padded to whole bytes: (81 + 7) / 8 = 11 bytes a row, 286 for the 26 rows.
    std::vector<uint8_t> want((81 + 7) / 8 * 26, 0);
    int set = 0;
    // A black pixel sets its bit, the leftmost pixel in the highest bit. Pixel x = 10 of row 2
    // sets 0x80 >> 2 = 0x20 in byte 2 * 11 + 1 = 23.
    for (int y = 0; y < 26; y++)
      for (int x = 0; x < 81; x++)
        if (Wasp_Bitmap_pixelAt(bitmap, x, y)[0] == 0 && Wasp_Bitmap_pixelAt(bitmap, x, y)[1] == 0)
          want[(size_t)y * 11 + x / 8] |= (uint8_t)(0x80 >> (x % 8)), set++;
    Image_release(maskImage, claim);
    Image_destroy(maskImage);
    // Without a single black pixel the comparison below would only match zeros with zeros.
    EXPECT_GT(set, 0);
    // The image's record carries the packed mask.
    PDFImageMeta *r = (PDFImageMeta *)Pal_Mem_calloc(1, sizeof(PDFImageMeta));
    ASSERT_EQ(metadata_build(pdf, image, 0, r), 0);
    ASSERT_EQ(r->hasMask, 1);
    EXPECT_EQ(r->maskWidth, 81);
    EXPECT_EQ(r->maskHeight, 26);
    // The first element holds the length in bytes, 286 here, and the packed rows begin at the
    // element after it.
    ASSERT_EQ(r->maskSamples[0], want.size());
    EXPECT_EQ(memcmp(r->maskSamples + 1, want.data(), want.size()), 0);
    meta_generic(r, 0, nullptr, nullptr, 0);
    PDFFile_Close(pdf, nullptr);
  });
}

std::string deflated(const std::string &raw) {
  // compressBound gives the room for the worst case; compress then overwrites size with the length
  // really used, and the resize cuts the string to it.
  uLongf size = compressBound(raw.size());
  std::string z(size, '\0');
  compress((Bytef *)z.data(), &size, (const Bytef *)raw.data(), raw.size());
  z.resize(size);
  return z;
}

std::string hex(const std::string &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // Reading the bytes as unsigned keeps c >> 4 within 0 to 15; 0xFB gives "fb". The closing ">" is
  // the end mark of hexadecimal data.
  for (unsigned char c : bytes) out += digits[c >> 4], out += digits[c & 15];
  return out + ">";
}

// Inline images, their data read from a content scanner from the byte after
// the white space that follows "ID" up to "EI", decode
// through the same filters (by their short names) as image streams: every
// pixel of a 12 × 2 picture whose left half is one grey and right half
// another, or a stencil painting its left half red.
TEST_F(PdfImageDecoding, InlineImagesDecodeThroughTheirFilters) {
  std::string grey;
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 12; x++) grey += x < 6 ? '\x00' : '\xFF';
  // Each row is 0000 0011 1111 0000: six zeros for the painted half, six ones for the rest and
  // four bits of padding to a whole byte.
  std::string stencil = std::string("\x03\xF0\x03\xF0", 4); // 12 bits a row, 0 where painted
  std::string predicted;
  // The rows of the picture are alike, so the first 12 bytes serve for both; each row is led by
  // its filter byte, 0 for None.
  for (int y = 0; y < 2; y++) predicted += '\x00' + grey.substr(0, 12); // PNG rows of filter None
  // In the RL case 0xFB is 251 and repeats the next byte 257 - 251 = 6 times, so four runs make
  // the two rows of 12, and 0x80 ends the data. Its length is given as 9 because the literal
  // contains zero bytes. The unfiltered stencil is padded from 4 to 12 bytes to be recognised.
  struct Case {
    const char *what, *dictionary;
    std::string data;
    bool isStencil;
  } cases[] = {
      {"no filter", "/W 12 /H 2 /BPC 8 /CS /G", grey, false},
      {"Fl", "/W 12 /H 2 /BPC 8 /CS /G /F /Fl", deflated(grey), false},
      {"FlateDecode with a predictor", "/W 12 /H 2 /BPC 8 /CS /G /F /FlateDecode /DP << /Predictor 12 /Columns 12 >>",
       deflated(predicted), false},
      {"AHx then Fl", "/W 12 /H 2 /BPC 8 /CS /G /F [/AHx /Fl]", hex(deflated(grey)), false},
      {"RL", "/W 12 /H 2 /BPC 8 /CS /G /F /RL",
       std::string("\xFB\x00\xFB\xFF\xFB\x00\xFB\xFF\x80", 9), false},
      {"a stencil, Fl", "/W 12 /H 2 /IM true /F /Fl", deflated(stencil), true},
      {"a stencil, no filter", "/W 12 /H 2 /ImageMask true /BPC 1", stencil + std::string(8, '\0'), true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Object 2 is a bare dictionary without a stream, so the pixels can only come from the
    // scanner.
    Built b = buildPdf({catalog, std::string("<< ") + c.dictionary + " >>"});
    // The Q after "EI" is a marker: reading it at the end shows where the image data stopped being
    // consumed.
    const std::string content = "ID " + c.data + "\nEI Q";
    run([&] {
      PDFFile *pdf = nullptr;
      ASSERT_EQ(openBytes(b.bytes, &pdf, ctx), 0);
      EStream *source = EStream_fromMemory(content.data(), content.size());
      PDFScanner *scanner = nullptr;
      ASSERT_EQ(PDFScanner_create(&scanner, source), 0);
      PDFObject op;
      int flag = 0;
      // Takes the ID operator off the scanner first, so that PDFStream_image starts right behind
      // it.
      ASSERT_EQ(PDFScanner_readObject(pdf, scanner, &op, &flag), 0);
      ASSERT_EQ(op.kind, PDFObject_Operator);
      int err = 0;
      Image_Handle *h = nullptr;
      int32_t w = 0, height = 0;
      ASSERT_EQ(PDFStream_image(pdf, resolve(pdf, 2, &err), scanner, 0x0000FF, &h, &w, &height), 0);
      EXPECT_EQ(w, 12);
      EXPECT_EQ(height, 2);
      Image_Info info = {};
      Image_getInfo(h, &info, nullptr, nullptr);
      Wasp_Bitmap *bitmap = nullptr, *alpha = nullptr;
      Image_Claim *claim = nullptr;
      int status = 0;
      ASSERT_EQ(Image_claim(h, Images_slot(ctx)->images->colourFormat, 1, nullptr, nullptr, 0, nullptr, &bitmap, &alpha, &status,
                            &claim),
                0);
      ASSERT_NE(bitmap, nullptr) << status;
      ASSERT_EQ(bitmap->width, 12);
      ASSERT_EQ(bitmap->height, 2);
      for (int y = 0; y < 2; y++)
        for (int x = 0; x < 12; x++) {
          const uint16_t px = *(const uint16_t *)Wasp_Bitmap_pixelAt(bitmap, x, y);
          if (c.isStencil) {
            ASSERT_NE(alpha, nullptr);
            EXPECT_EQ(Wasp_Bitmap_pixelAt(alpha, x, y)[0], x < 6 ? 255 : 0) << x << "," << y;
            // The colour is checked only in the painted half, as the other half has alpha 0 and
            // its colour does not show.
            if (x < 6) EXPECT_EQ(px, 0xF800) << x << "," << y;
          } else {
            EXPECT_EQ(px, x < 6 ? 0x0000 : 0xFFFF) << x << "," << y;
          }
        }
      Image_release(h, claim);
      Image_destroy(h);
      // The scanner is left after "EI".
      int next = PDFScanner_readChar(scanner);
      while (next == ' ' || next == '\n') next = PDFScanner_readChar(scanner);
      EXPECT_EQ(next, 'Q');
      // The scanner goes before the stream it reads from.
      PDFScanner_destroy(scanner);
      EStream_destroy(source);
      PDFFile_Close(pdf, nullptr);
    });
  }
}

} // namespace pdfimage
