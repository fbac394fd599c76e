// The input as the content stream of one page over fixed resources: a
// standard font, a Type 3 font, an image, an image mask, a form, a
// transparency group and a graphics state. Seeds: content streams of the
// corpus PDFs (qpdf --qdf), or any operator text.
#include <string>

#include "fuzz/fuzz_pdf.h"
#include "libraries/pdf/tests/pdf_fixture.h"

namespace {

using pdftest::stream;

// An object's number is its place in this list, starting at 1, and the references rely on that:
// the content is object 4, the fonts are 5 and 6, the glyph procedure is 7 and the XObjects are 8
// to 11. A new object belongs at the end, or the references after it must be renumbered.
std::string page(const std::string &content) {
  // The image's pixel data has an explicit length of 12 (2 by 2 pixels of three bytes) because it
  // contains zero bytes. Codes 97 and 98 of the Type 3 font share one glyph procedure but have
  // different widths. The form /Fm draws /Im without resources of its own, so that name can be
  // found only through the page's.
  return pdftest::buildPdf({
                               "<< /Type /Catalog /Pages 2 0 R >>",
                               "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << "
                               "/Font << /F1 5 0 R /T3 6 0 R >> /XObject << /Im 8 0 R /Mk 9 0 R /Fm 10 0 R /Gr 11 0 R >> "
                               "/ExtGState << /G1 << /LW 2 /CA 0.5 /Font [5 0 R 12] >> >> /ColorSpace << /Cs << >> >> >> >>",
                               stream("", content),
                               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
                               "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                               "/FirstChar 97 /LastChar 98 /Widths [500 600] /Encoding << /Differences [97 /a /b] >> "
                               "/CharProcs << /a 7 0 R /b 7 0 R >> >>",
                               stream("", "500 0 0 0 1000 1000 d1 0 0 1000 1000 re f"),
                               stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                                      "/ColorSpace /DeviceRGB",
                                      std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\x80\x80\x80", 12)),
                               stream("/Type /XObject /Subtype /Image /Width 8 /Height 1 /ImageMask true", "\x55"),
                               stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", "0 0 m 50 50 l S /Im Do"),
                               stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency >>",
                                      "0 0 10 10 re f"),
                           })
      .bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return FuzzPdf_start(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 16)) return 0;
  // Building the string from pointer and size keeps zero bytes in the operator text. The finished
  // file is held in a local because FuzzPdf_run is given only a pointer into it.
  const std::string bytes = page(std::string((const char *)data, size));
  FuzzPdf_run((const uint8_t *)bytes.data(), bytes.size());
  return 0;
}
