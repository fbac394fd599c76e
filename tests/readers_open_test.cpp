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

// PDF files the reader refuses, with the reason.
bool refusedPdf(const std::string &name) {
  static const char *const pdfs[] = {
      // Encrypted with handlers or revisions the security code refuses (5973),
      // or asking for a password the test cannot give (5980).
      "V4-aes.pdf", "V4.pdf", "bad-encryption-length.pdf", "bug1782186.pdf", "c-r5-in.pdf", "issue6010_1.pdf",
      "r6-user-password.pdf", "secHandler.pdf", "enc-R3,V2,U=view,O=master.pdf", "encrypted-attachment.pdf",
      // Damaged: no header (5888), a broken table or trailer (5971), a page
      // tree whose /Count is not a number (5901).
      "bad1.pdf", "helloworld-bad.pdf", "poppler-742-0-fuzzed.pdf", "xref_command_missing.pdf",
      "GHOSTSCRIPT-698804-1-fuzzed.pdf",
  };
  return std::find(std::begin(pdfs), std::end(pdfs), name) != std::end(pdfs);
}

// Files the readers refuse by their rules, with the reason. Pictures that
// do not decode (the damaged files of the image suites) end with their
// decoder's code and are only listed.
bool refused(const std::string &format, const std::string &name) {
  if (format == "pdf") return refusedPdf(name);
  if (format == "xls") {
    // Encrypted (12808), an Excel 4 file and two damaged samples.
    static const char *const refusedXls[] = {"password.xls", "xor-encryption-abc.xls", "testEXCEL_4.xls",
                                             "poi-fuzz.xls",
                                             "clusterfuzz-testcase-minimized-POIHSSFFuzzer-6137883240824832.xls"};
    return std::find(std::begin(refusedXls), std::end(refusedXls), name) != std::end(refusedXls);
  }
  if (format != "txt" && format != "wmf" && format != "emf" && format != "hwp" && format != "doc") return true;
  // Word: the two encrypted files, the Word 2 file the reader does not
  // take, and the two damaged samples (an error code, or read with losses).
  if (format == "doc") {
    if (name.find('.') == std::string::npos) return true; // the fuzzers' damaged compound files
    static const char *const refusedDocs[] = {"PasswordProtected.doc", "password_tika_binaryrc4.doc", "word2.doc",
                                              "Fuzzed.doc", "clusterfuzz-testcase-minimized-POIHWPFFuzzer-5418937293340672.doc"};
    return std::find(std::begin(refusedDocs), std::end(refusedDocs), name) != std::end(refusedDocs);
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
                         ::testing::Values("txt", "wmf", "emf", "hwp", "png", "gif", "jpeg", "bmp", "wbmp", "ico", "pdf", "doc",
                                           "xls"));

} // namespace
