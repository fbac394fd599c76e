// Every corpus text, metafile, HWP and single-image file opened by the viewer
// process as an application opens it (start list, agent table, dispatcher,
// layout, first page drawn): the process ends cleanly for every file and
// the files the readers accept load. The counts per format are printed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/open_harness.h"

namespace fs = std::filesystem;

namespace {

// Files the readers refuse by their rules, with the reason. Pictures that
// do not decode (the damaged files of the image suites) end with their
// decoder's code and are only listed.
bool refused(const std::string &format, const std::string &name) {
  if (format != "txt" && format != "wmf" && format != "emf" && format != "hwp" && format != "xls") return true;
  // Workbooks: the encrypted ones, a file of an older version outside a
  // compound file and a damaged one.
  if (format == "xls") {
    static const char *const workbooks[] = {"password.xls", "xor-encryption-abc.xls", "testEXCEL_4.xls",
                                            "clusterfuzz-testcase-minimized-POIHSSFFuzzer-6137883240824832.xls"};
    return std::find(std::begin(workbooks), std::end(workbooks), name) != std::end(workbooks);
  }
  // HWP: versions after 5.0.3 (27906) and the two damaged samples.
  if (format == "hwp") {
    static const char *const readable[] = {"basicsReport.hwp", "blank.hwp", "blank_hwplib.hwp",
                                           "etc.hwp",          "noori.hwp", "ole.hwp"};
    return std::find(std::begin(readable), std::end(readable), name) == std::end(readable);
  }
  // The text sniffer: NULs of unmarked UTF-16 and UTF-32, C1 bytes no
  // detected encoding explains.
  static const char *const texts[] = {"nobom-utf16le.txt", "utf-16le.txt", "utf-32.be", "_ude_1.txt",
                                      "windows-1252_uchardet.txt", "sample-russian.txt"};
  if (format == "txt") return std::find(std::begin(texts), std::end(texts), name) != std::end(texts);
  // Damaged metafiles and pictures end with their error code.
  return name.find("bad") != std::string::npos || name.find("corrupt") != std::string::npos;
}

class ReadersOpen : public ::testing::TestWithParam<const char *> {};

TEST_P(ReadersOpen, EveryCorpusFile) {
  std::string format = GetParam();
  fs::path dir = fs::path(KELDA_CORPUS_DIR) / format;
  if (!fs::exists(dir)) GTEST_SKIP() << "no corpus at " << dir;
  std::vector<fs::path> files;
  for (auto &e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  int opened = 0, loaded = 0, failed = 0;
  for (const fs::path &p : files) {
    std::string name = p.filename().string();
    OpenHarness_Result r = OpenHarness_open(p.string());
    EXPECT_TRUE(r.ran) << name << "\n" << r.output;
    if (!r.ran) continue;
    opened++;
    EXPECT_TRUE(r.clean) << name << ": " << r.findings;
    if (r.loadCode == 0) {
      loaded++;
      EXPECT_FALSE(r.png.empty()) << name;
    } else {
      failed++;
      if (!refused(format, name)) ADD_FAILURE() << name << " failed to load: " << r.loadCode;
      else printf("  %s: %ld\n", name.c_str(), r.loadCode);
    }
  }
  printf("%s: %d files, %d opened, %d loaded, %d refused or damaged\n", format.c_str(), (int)files.size(), opened,
         loaded, failed);
}

INSTANTIATE_TEST_SUITE_P(Formats, ReadersOpen,
                         ::testing::Values("txt", "wmf", "emf", "hwp", "xls", "png", "gif", "jpeg", "bmp", "wbmp", "ico"));

} // namespace
