// One corpus document of every format opened through the application, the
// way a person opens it: the viewer starts headless and the navigator
// invokes each file in turn. Each one loads, some after reporting the error
// their damage calls for, and the viewer ends cleanly with nothing found by
// the sanitizers. Skipped when the corpus is absent.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace fs = std::filesystem;

namespace {

struct Format {
  const char *file; // below the corpus folder
  int error;        // the error the load reports first, 0 for none
};

// The first document of each format in the corpus's manifest.
const Format Formats[] = {
    {"atom/anitabee.blogspot.com.xml", 0},
    {"bmp/Bad_clrsUsed.bmp", 0x10004},     // malformed: cannot be opened
    {"dae/COLLADA.dae", 0},
    {"doc/Bug50955.doc", 0},
    {"docx/ComplexNumberedLists.docx", 0},
    {"emf/63327.emf", 0},
    {"fax/300-dpi.TIF", 0x10006},          // CCITT Group 3 pages: shown as damaged
    {"gif/alpha_gif_a.gif", 0},
    {"hwp/basicsReport.hwp", 0},
    {"ico/Bad_smile-incorrect-image-length.ico", 0},
    {"jpeg/Landscape_0.jpg", 0},
    {"pdf/90ms_rksj_h_sample.pdf", 0},
    {"png/F-exif-chunk-early.png", 0},
    {"ppt/42474-2.ppt", 0},
    {"pptx/54542_cropped_bitmap.pptx", 0},
    {"txt/_chromium_gb18030_with_no_encoding_specified.html.xml", 0},
    {"wbmp/bad_type_1.wbmp", 0x10006},     // a type field other than 0: damaged
    {"wmf/2doorvan.wmf", 0},
    {"xls/1904DateWindowing.xls", 0},
    {"xlsx/DataValidations-49244.xlsx", 0},
    {"zip/bogus.zip", 0},
};

TEST(FileViewerCorpus, OneDocumentOfEveryFormatOpensThroughTheApplication) {
  fs::path corpus = KELDA_CORPUS_DIR;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  char dir[] = "/tmp/kelda-fvcorpus-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string script = std::string(dir) + "/script";
  {
    std::ofstream out(script);
    out << "0 wait idle 60000\n";
    for (const Format &f : Formats) out << "0 invoke " << f.file << "\n0 wait idle 60000\n";
    out << "0 exit\n";
  }
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", script},
                                 {"KELDA_DIRECTORY=" + corpus.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  fs::remove_all(dir);
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  // Each file's part of the trace runs from its loading line to the next.
  for (size_t i = 0; i < sizeof Formats / sizeof Formats[0]; i++) {
    const Format &f = Formats[i];
    SCOPED_TRACE(f.file);
    std::string url = std::string("file://localhost/") + f.file;
    size_t from = run.out.find("FileViewer: loading " + url + "\n");
    ASSERT_NE(from, std::string::npos) << run.out;
    size_t to = run.out.find("FileViewer: loading ", from + 1);
    std::string part = run.out.substr(from, to == std::string::npos ? std::string::npos : to - from);
    EXPECT_NE(part.find("FileViewer: loaded " + url + "\n"), std::string::npos) << part;
    size_t error = part.find("FileViewer: error ");
    if (f.error == 0) {
      EXPECT_EQ(error, std::string::npos) << part;
    } else {
      ASSERT_NE(error, std::string::npos) << part;
      EXPECT_EQ(atoi(part.c_str() + error + 18), f.error) << part;
    }
  }
}

} // namespace
