// Every corpus document opened through the application, the way a person
// opens it: the viewer starts headless and the navigator invokes each file
// of a format in turn, one process per format, from a copy of the corpus's
// folder. Each shown document is then paged, zoomed and panned once: the
// pinch zooms every document that shows a page, and the flick reaches the
// second page of every one that has more (but a workbook's, whose pages are
// its sheets). Each file loads or reports the error its damage calls for, a
// file that does not load is one its reader refuses by its rules, and the
// viewer ends cleanly with nothing found by the sanitizers, under the
// host's 64 MiB cap (no allocation refused). Each format prints what opened
// (and how many of those changed page and zoomed) and what was refused,
// with the codes the application reported; each file refused is said once
// with the engine's code and its reason. With KELDA_VIEW_PNG naming a
// folder, the screen of every file that loaded is kept there. Skipped when
// the corpus is absent.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/open_harness.h"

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
    {"fax/300-dpi.TIF", 0x10006},         // TIFF pages: no agent reads them
    {"gif/alpha_gif_a.gif", 0},
    {"hwp/basicsReport.hwp", 0},
    {"ico/Bad_smile-incorrect-image-length.ico", 0},
    {"jpeg/Landscape_0.jpg", 0},
    {"pdf/90ms_rksj_h_sample.pdf", 0},
    {"png/F-exif-chunk-early.png", 0},
    {"ppt/42474-2.ppt", 0},
    {"pptx/54542_cropped_bitmap.pptx", 0},
    {"txt/_chromium_gb18030_with_no_encoding_specified.html.xml", 0},
    {"wbmp/bad_type_1.wbmp", 0x10004},    // a type field other than 0: the decoder refuses it
    {"wmf/2doorvan.wmf", 0},
    {"xls/1904DateWindowing.xls", 0},
    {"xlsx/DataValidations-49244.xlsx", 0},
    {"zip/bogus.zip", 0},
};

// The files the readers refuse by their rules. The codes in the reasons
// are the readers' own; the application reports each as one of its error
// kinds (0x10004 cannot be opened, 0x10005 protected, 0x10006 damaged).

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
  if (format == "xlsx") {
    // The strict namespaces (no agent claims them), an encrypted package,
    // an entity bomb and two damaged packages.
    static const char *const refusedXlsx[] = {"SampleSS.strict.xlsx", "protected_passtika.xlsx", "poc-xmlbomb.xlsx",
                                              "xlsx-corrupted.xlsx",
                                              "clusterfuzz-testcase-minimized-XLSX2CSVFuzzer-5636439151607808.xlsx"};
    return std::find(std::begin(refusedXlsx), std::end(refusedXlsx), name) != std::end(refusedXlsx);
  }
  if (format != "txt" && format != "wmf" && format != "emf" && format != "hwp" && format != "doc" && format != "ppt" &&
      format != "docx" && format != "pptx" && format != "wbmp")
    return true;
  // WBMP: damaged headers and data.
  if (format == "wbmp")
    return name == "bad_type_1.wbmp" || name == "truncated_data.wbmp" || name == "unterminated_width_int.wbmp" ||
           name == "zero_width.wbmp";
  // Presentations: a macro-enabled one no agent takes (its main part's
  // content type is the macro-enabled presentation's, which the OOXML
  // agent's content test does not take, nor any agent its name's type),
  // a damaged ZIP and a layout without its relationships part.
  if (format == "pptx")
    return name == "act-props.pptm" || name == "missing_rels_item.pptx" || name.find("clusterfuzz") == 0;
  // OOXML: a part carrying a document type declaration (30214), an
  // encrypted package (a compound file, no agent's), and two damaged ZIPs.
  if (format == "docx") {
    static const char *const refusedDocx[] = {"ExternalEntityInText.docx", "bug53475-password-is-pass.docx",
                                              "clusterfuzz-testcase-minimized-POIXWPFFuzzer-5313273089884160.docx",
                                              "truncated62886.docx"};
    return std::find(std::begin(refusedDocx), std::end(refusedDocx), name) != std::end(refusedDocx);
  }
  // PowerPoint: the two encrypted files (6145), the PowerPoint 95 file and
  // the fuzzer's case with a short "Current User" stream.
  if (format == "ppt") {
    static const char *const refusedPpts[] = {"Password_Protected-hello.ppt", "ppt_with_png_encrypted.ppt", "PPT95.ppt",
                                              "clusterfuzz-testcase-minimized-POIHSLFFuzzer-6614960949821440.ppt"};
    return std::find(std::begin(refusedPpts), std::end(refusedPpts), name) != std::end(refusedPpts);
  }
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
  // Text: UTF-32 under an extension that names no type (the sniffer
  // refuses its NULs).
  if (format == "txt") return name == "utf-32.be";
  // Damaged metafiles and pictures end with their error code.
  return name.find("bad") != std::string::npos || name.find("corrupt") != std::string::npos;
}


// Files that ask for their password: the question is given up (Cancel,
// bottom right of the 1024 x 768 screen) and the load ends refused.
const char *const AsksForPassword[] = {"pdf/enc-R3,V2,U=view,O=master.pdf"};

bool asksForPassword(const std::string &file) {
  for (const char *f : AsksForPassword)
    if (file == f) return true;
  return false;
}

// What a person does with a document once it shows, on the 1024 x 768
// screen, cheap enough for every file: a flick up to the pages below,
// caught by two fingers that then spread apart, and a drag down and to
// the right. Each wait ends as soon as the viewer is idle (the last one is
// the harness's, after the drag), and only two are needed: the fingers'
// first step must be taken in as a pinch before they spread (its wait also
// outlasts the press's hold time, which the step away cancels), and the
// spread's zoom must have been taken before the fingers lift, which keeps
// it.
const std::string Gestures = "0 touch down 0 512 700\n0 touch move 0 512 550\n0 touch move 0 512 400\n"
                             "0 touch move 0 512 250\n0 touch move 0 512 100\n0 touch up 0 512 100\n"
                             "0 touch down 0 462 384\n0 touch down 1 562 384\n"
                             "0 touch move 0 452 384\n0 touch move 1 572 384\n0 wait idle 10000\n"
                             "0 touch move 0 437 384\n0 touch move 1 587 384\n"
                             "0 touch move 0 412 384\n0 touch move 1 612 384\n0 wait idle 10000\n"
                             "0 touch up 0 412 384\n0 touch up 1 612 384\n"
                             "0 touch down 0 300 300\n0 touch move 0 330 330\n0 touch move 0 360 360\n"
                             "0 touch move 0 400 400\n0 touch up 0 400 400\n";

// The "zoom <hex>" lines of a trace between two places, as their values.
std::vector<std::string> zoomsIn(const std::string &trace, size_t from, size_t to) {
  static const std::string Zoom = "FileViewer: zoom ";
  std::vector<std::string> zooms;
  for (size_t at = trace.find(Zoom, from); at < to; at = trace.find(Zoom, at + 1)) {
    size_t value = at + Zoom.size();
    zooms.push_back(trace.substr(value, trace.find('\n', value) - value));
  }
  return zooms;
}

// Whether the document was shown at another zoom than the one its load
// left it at: the pinch took.
bool zoomChanged(const std::string &trace) {
  size_t loaded = trace.find("FileViewer: loaded ");
  if (loaded == std::string::npos) return false;
  std::vector<std::string> before = zoomsIn(trace, 0, loaded);
  for (const std::string &zoom : zoomsIn(trace, loaded, std::string::npos))
    if (before.empty() || zoom != before.back()) return true;
  return false;
}

// The "page <n>/<count>" lines of a trace from a place on, as pairs.
std::vector<std::pair<int, int>> pagesFrom(const std::string &trace, size_t from) {
  static const std::string Page = "FileViewer: page ";
  std::vector<std::pair<int, int>> pages;
  for (size_t at = trace.find(Page, from); at != std::string::npos; at = trace.find(Page, at + 1)) {
    int page = 0, count = 0;
    if (sscanf(trace.c_str() + at + Page.size(), "%d/%d", &page, &count) == 2) pages.push_back({page, count});
  }
  return pages;
}

// How many pages the document was found to have (0: it showed none).
int pagesOf(const std::string &trace) {
  int most = 0;
  for (const std::pair<int, int> &page : pagesFrom(trace, 0)) most = std::max(most, page.second);
  return most;
}

// Whether a page after the first was current once the document was shown:
// the flick reached the pages below.
bool pageChanged(const std::string &trace) {
  size_t loaded = trace.find("FileViewer: loaded ");
  if (loaded == std::string::npos) return false;
  for (const std::pair<int, int> &page : pagesFrom(trace, loaded))
    if (page.first > 1) return true;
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
  std::vector<OpenHarness_File> each;
  // Every file is handled once it shows.
  for (const std::string &file : files)
    each.push_back({file, asksForPassword(file) ? "0 touch down 0 782 730\n0 touch up 0 782 730\n" : "", Gestures});
  OpenHarness_Batch run = OpenHarness_openEach(corpus.string(), each, getenv("KELDA_VIEW_PNG") != nullptr);
  ASSERT_TRUE(run.ran) << run.output;
  EXPECT_TRUE(run.clean) << run.findings << run.output;
  // Within the host's cap: the host refused the engine no allocation.
  EXPECT_TRUE(OpenHarness_linesWith(run.output, {"engine allocations refused"}).empty()) << run.output;
  int opened = 0, paged = 0, zoomed = 0;
  std::ostringstream refusedFiles;
  int refusedCount = 0;
  for (const OpenHarness_Opened &o : run.files) {
    SCOPED_TRACE(o.name);
    ASSERT_FALSE(o.trace.empty()) << run.output;
    // Every load ends: the document is shown, or the error its damage calls
    // for is.
    EXPECT_TRUE(o.ended) << o.trace;
    const long code = o.ended ? o.loadCode : 0;
    std::string name = fs::path(o.name).filename().string();
    if (code == 0) {
      opened++;
      EXPECT_FALSE(o.stillBusy) << o.trace;
      // After the load: the flick's page change and the pinch's zoom, on
      // every document that shows a page (a sheet's pages are its sheets,
      // which no flick changes).
      const int pages = pagesOf(o.trace);
      const bool changedPage = pageChanged(o.trace), changedZoom = zoomChanged(o.trace);
      paged += changedPage;
      zoomed += changedZoom;
      if (pages > 0) EXPECT_TRUE(changedZoom) << "the pinch did not zoom\n" << o.trace;
      if (pages > 1 && format != "xls" && format != "xlsx")
        EXPECT_TRUE(changedPage) << "the flick did not change page\n" << o.trace;
    } else {
      refusedCount++;
      refusedFiles << " " << name << "=" << code;
      if (!refused(format, name)) ADD_FAILURE() << name << " failed to load: " << code << "\n" << o.trace;
    }
    // A file that does not open is said once, with the engine's code and
    // its reason in words; one that opens is not.
    std::vector<std::string> said = OpenHarness_linesWith(o.trace, {" did not open: "});
    EXPECT_EQ(said.size(), code == 0 ? 0u : 1u) << o.trace;
    for (const std::string &line : said) {
      EXPECT_NE(line.find(", engine error "), std::string::npos) << line;
      EXPECT_EQ(line.find("%1"), std::string::npos) << line;
    }
    auto known = KnownErrors.find(o.name);
    if (known != KnownErrors.end()) EXPECT_EQ(code, known->second) << o.trace;
  }
  printf("Corpus %s: %zu files, %d opened (%d changed page, %d zoomed), %d refused%s\n", format.c_str(), files.size(),
         opened, paged, zoomed, refusedCount, refusedFiles.str().c_str());
}

INSTANTIATE_TEST_SUITE_P(Formats, FileViewerCorpus,
                         ::testing::Values("atom", "bmp", "dae", "doc", "docx", "emf", "fax", "gif", "hwp", "ico",
                                           "jpeg", "pdf", "png", "ppt", "pptx", "txt", "wbmp", "wmf", "xls", "xlsx",
                                           "zip"),
                         [](const ::testing::TestParamInfo<const char *> &i) { return std::string(i.param); });

} // namespace
