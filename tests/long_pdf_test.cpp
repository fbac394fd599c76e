// PDFs that fail or run out of memory once the viewer process is running:
// a start document whose later page cannot be read fails the run as one
// that never opened does (exit status 3, the failed-open line), and one
// whose memory runs out says so ("too large to open", out of memory),
// never that the file is damaged.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/made_documents.h"
#include "tests/open_harness.h"

namespace fs = std::filesystem;

namespace {

// count light pages sharing one content stream; the last one's media box
// is empty when damagedLast. Objects: 1 catalog, 2 tree, 3 content, pages.
std::string lightPages(int count, bool damagedLast) {
  std::string content = "0 0 1 rg 100 100 300 300 re f";
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                                          "\nendstream"};
  std::string kids;
  for (int i = 0; i < count; i++) {
    kids += std::to_string(4 + i) + " 0 R ";
    const char *box = damagedLast && i == count - 1 ? "[0 0 0 0]" : "[0 0 612 792]";
    objects.push_back(std::string("<< /Type /Page /Parent 2 0 R /MediaBox ") + box + " /Contents 3 0 R >>");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>";
  return MadeDocuments_pdfObjects(objects);
}

// One page drawing count distinct 8 x 8 grey pictures: each is an image of
// its own, with more records than the engine's memory holds.
std::string manyPictures(int count) {
  std::string content, xobjects;
  for (int i = 0; i < count; i++) {
    content += "q 3 0 0 3 " + std::to_string((i % 140) * 4) + " " + std::to_string(20 + (i / 140) * 4) + " cm /I" +
               std::to_string(i) + " Do Q\n";
    xobjects += "/I" + std::to_string(i) + " " + std::to_string(5 + i) + " 0 R ";
  }
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << " + xobjects +
          ">> >> /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
  uint32_t seed = 12345;
  for (int i = 0; i < count; i++) {
    std::string samples(64, '\0');
    for (char &c : samples) {
      seed = seed * 1103515245u + 12345u;
      c = (char)(seed >> 24);
    }
    objects.push_back("<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray "
                      "/BitsPerComponent 8 /Length 64 >>\nstream\n" +
                      samples + "\nendstream");
  }
  return MadeDocuments_pdfObjects(objects);
}

// A failure reached after the first page showed (the page-by-page load
// reads its last page well after the load was reported) ended the run
// with status 0; memory running out on the first page is said as such.
TEST(LongPdf, AStartDocumentThatFailsLateOrRunsOutExitsThree) {
  struct Case {
    const char *name;
    std::string bytes;
    const char *engineError; // in the failed-open line
  } cases[] = {
      {"late-damaged.pdf", lightPages(400, true), "PDF_Error_EmptyMediaBox"},
      {"many-pictures.pdf", manyPictures(20000), "Error_OutOfMemory"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    char dir[] = "/tmp/kelda-longpdf-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/" + c.name;
    std::ofstream(path, std::ios::binary) << c.bytes;
    OpenHarness_Options options;
    options.waitMs = 120000;
    OpenHarness_Result r = OpenHarness_open(path, options);
    fs::remove_all(dir);
    ASSERT_TRUE(r.ran) << r.output;
    EXPECT_EQ(r.exitStatus, 3) << r.output;
    size_t line = r.output.find(std::string(c.name) + " did not open");
    ASSERT_NE(line, std::string::npos) << r.output;
    std::string failed = r.output.substr(line, r.output.find('\n', line) - line);
    EXPECT_NE(failed.find(c.engineError), std::string::npos) << failed;
    EXPECT_EQ(failed.find("DictMissing"), std::string::npos) << failed;
  }
}

} // namespace
