// Every corpus document opened through the application, the way a person
// opens it: the viewer starts headless and the navigator invokes each file
// of a format in turn, one process per format. Each file loads or reports
// the error its damage calls for, and the viewer ends cleanly with nothing
// found by the sanitizers, under the host's 64 MiB cap. Each format prints
// what opened and what was refused, with the codes. Skipped when the corpus
// is absent.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace fs = std::filesystem;

namespace {

// Files whose load is known to report a particular error first (0: none).
const std::map<std::string, int> KnownErrors = {
    {"atom/anitabee.blogspot.com.xml", 0},
    {"bmp/Bad_clrsUsed.bmp", 0x10004},    // malformed: cannot be opened
    {"dae/COLLADA.dae", 0},
    {"doc/Bug50955.doc", 0},
    {"docx/ComplexNumberedLists.docx", 0},
    {"emf/63327.emf", 0},
    {"fax/300-dpi.TIF", 0x10006},         // CCITT Group 3 pages: shown as damaged
    {"gif/alpha_gif_a.gif", 0},
    {"hwp/basicsReport.hwp", 0},
    {"ico/Bad_smile-incorrect-image-length.ico", 0},
    {"jpeg/Landscape_0.jpg", 0},
    {"pdf/90ms_rksj_h_sample.pdf", 0},
    {"png/F-exif-chunk-early.png", 0},
    {"ppt/42474-2.ppt", 0},
    {"pptx/54542_cropped_bitmap.pptx", 0},
    {"txt/_chromium_gb18030_with_no_encoding_specified.html.xml", 0},
    {"wbmp/bad_type_1.wbmp", 0x10006},    // a type field other than 0: damaged
    {"wmf/2doorvan.wmf", 0},
    {"xls/1904DateWindowing.xls", 0},
    {"xlsx/DataValidations-49244.xlsx", 0},
    {"zip/bogus.zip", 0},
};

// Files that ask for their password: the question is given up (Cancel,
// bottom right of the 1024 x 768 screen) and the load ends refused.
const char *const AsksForPassword[] = {"pdf/enc-R3,V2,U=view,O=master.pdf"};

bool asksForPassword(const std::string &file) {
  for (const char *f : AsksForPassword)
    if (file == f) return true;
  return false;
}

// The manifest's files of one format, in its order.
std::vector<std::string> filesOf(const fs::path &corpus, const std::string &format) {
  std::vector<std::string> files;
  std::ifstream in(corpus / "MANIFEST.tsv");
  std::string line;
  while (std::getline(in, line)) {
    std::string path = line.substr(0, line.find('\t'));
    if (path.rfind(format + "/", 0) == 0 && fs::is_regular_file(corpus / path)) files.push_back(path);
  }
  return files;
}

class FileViewerCorpus : public ::testing::TestWithParam<const char *> {};

TEST_P(FileViewerCorpus, EveryDocumentOpensThroughTheApplication) {
  fs::path corpus = KELDA_CORPUS_DIR;
  if (!fs::is_regular_file(corpus / "MANIFEST.tsv")) GTEST_SKIP() << "no corpus at " << corpus;
  const std::string format = GetParam();
  std::vector<std::string> files = filesOf(corpus, format);
  if (files.empty()) GTEST_SKIP() << "no " << format << " files";
  char dir[] = "/tmp/kelda-fvcorpus-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string script = std::string(dir) + "/script";
  {
    std::ofstream out(script);
    out << "0 wait idle 60000\n";
    for (const std::string &f : files) {
      out << "0 invoke " << f << "\n";
      if (asksForPassword(f)) out << "0 wait idle 3000\n0 touch down 0 782 730\n0 touch up 0 782 730\n";
      out << "0 wait idle 30000\n";
    }
    out << "0 exit\n";
  }
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", script},
                                 {"KELDA_DIRECTORY=" + corpus.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR,
                                  "KELDA_START_LOADED_IDLE=1"});
  fs::remove_all(dir);
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  // The wait beside each password question ends with it still asking.
  std::string out = run.out;
  const std::string asking = "tablet-platform: still busy when the wait for idle ended\n";
  for (const std::string &f : files) {
    size_t at = asksForPassword(f) ? out.find(asking) : std::string::npos;
    if (at != std::string::npos) out.erase(at, asking.size());
  }
  EXPECT_EQ(OpenHarness_findings(out), "") << run.out;
  // Each file's part of the trace runs from its loading line to the next.
  int opened = 0;
  std::ostringstream refused;
  int refusedCount = 0;
  for (const std::string &file : files) {
    SCOPED_TRACE(file);
    std::string url = "file://localhost/" + file;
    size_t from = run.out.find("FileViewer: loading " + url + "\n");
    ASSERT_NE(from, std::string::npos) << run.out;
    size_t to = run.out.find("FileViewer: loading ", from + 1);
    std::string part = run.out.substr(from, to == std::string::npos ? std::string::npos : to - from);
    // Every load ends: the document is shown, or the error its damage calls
    // for is.
    size_t error = part.find("FileViewer: error ");
    bool loaded = part.find("FileViewer: loaded " + url + "\n") != std::string::npos;
    EXPECT_TRUE(loaded || error != std::string::npos) << part;
    int code = error != std::string::npos ? atoi(part.c_str() + error + 18) : 0;
    if (code == 0) {
      opened++;
    } else {
      refusedCount++;
      refused << " " << fs::path(file).filename().string() << "=" << code;
    }
    auto known = KnownErrors.find(file);
    if (known != KnownErrors.end()) EXPECT_EQ(code, known->second) << part;
  }
  printf("Corpus %s: %zu files, %d opened, %d refused%s\n", format.c_str(), files.size(), opened, refusedCount,
         refused.str().c_str());
}

INSTANTIATE_TEST_SUITE_P(Formats, FileViewerCorpus,
                         ::testing::Values("atom", "bmp", "dae", "doc", "docx", "emf", "fax", "gif", "hwp", "ico",
                                           "jpeg", "pdf", "png", "ppt", "pptx", "txt", "wbmp", "wmf", "xls", "xlsx",
                                           "zip"),
                         [](const ::testing::TestParamInfo<const char *> &i) { return std::string(i.param); });

} // namespace
