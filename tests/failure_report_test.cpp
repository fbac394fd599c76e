// Every failure said with its reason, through the viewer program itself
// (the one `make run` starts), its standard error read apart from its
// standard output: a document that does not open gives exactly one line on
// standard error naming it with the application's number, the engine's
// code, the code's name and its reason in words, an error sheet whose text
// says what kind of refusal it is, and exit status 3; a document that opens
// gives none. A part the package does not hold is left out with one line,
// and the rest shown. A backslash is a byte of a file name; the unreadable
// index and the event script's errors are said on standard error, escaped.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace fs = std::filesystem;

namespace {

struct FailureRun {
  int status = -1;
  std::string out, err;
};

std::string failureSlurp(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lines of text that hold what.
std::vector<std::string> failureLinesWith(const std::string &text, const std::string &what) {
  std::vector<std::string> found;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find(what) != std::string::npos) found.push_back(line);
  return found;
}

class FailureReport : public ::testing::Test {
protected:
  fs::path folder, files, documents;

  void SetUp() override {
    char dir[] = "/tmp/kelda-failures-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    folder = dir;
    files = folder / "files";
    documents = files / "home" / "Documents";
    fs::create_directories(documents);
  }
  void TearDown() override { fs::remove_all(folder); }

  // Writes the fixtures into the documents folder.
  void makeFixtures() {
    std::string command = "/usr/bin/python3 " + std::string(KELDA_SOURCE_DIR) + "/tests/data/failure_fixtures.py " +
                          KELDA_CORPUS_DIR + " " + documents.string();
    ASSERT_EQ(system(command.c_str()), 0);
  }

  // Runs the viewer headless on the script's lines (a screenshot of the
  // screen once idle, then exit) with the document, its standard error
  // kept apart.
  FailureRun run(const std::string &document, const std::string &shot, const std::string &script = "") {
    fs::path scriptPath = script.empty() ? folder / "script" : fs::path(script);
    if (script.empty())
      std::ofstream(scriptPath) << "0 wait idle 60000\n0 screenshot " << shot << "\n0 exit\n";
    fs::path errPath = folder / "stderr";
    std::vector<std::string> args = {"-c", "exec /usr/bin/timeout 120 \"$@\" 2>\"$0\"", errPath.string(),
                                     KELDA_PRODUCT_VIEWER, "--headless", "--script", scriptPath.string()};
    if (!document.empty()) args.push_back(document);
    ViewerRun r = ViewerRun_exec("/bin/sh", args,
                                 {"HOME=/home", "KELDA_DIRECTORY=" + files.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
    FailureRun result;
    result.status = WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1;
    result.out = r.out;
    result.err = failureSlurp(errPath);
    return result;
  }
};

// How many dark pixels of type stand beside white paper on the screenshot:
// a shown page with text on it has some.
int typeOnPaper(const std::string &png) {
  OpenHarness_Image shot;
  if (!OpenHarness_readPng(png, &shot)) return -1;
  auto grey = [](uint32_t p) { return (((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255)) / 3; };
  int count = 0;
  for (int y = 0; y < shot.height; y++)
    for (int x = 2; x + 2 < shot.width; x++)
      if (grey(shot.at(x, y)) < 80 && (grey(shot.at(x - 2, y)) > 240 || grey(shot.at(x + 2, y)) > 240)) count++;
  return count;
}

// The error sheet's text, read off the screenshot.
std::string failureSheetText(const std::string &png) {
  OpenHarness_Image shot;
  if (!OpenHarness_readPng(png, &shot)) return "(no screenshot)";
  return OpenHarness_ocr(png, 24, shot.height - 138, 600, 40);
}

// One made document of each kind of refusal: the line names it with the
// control's number and meaning, the engine's code, its name and its reason
// (never a bare template), the sheet says the kind, and the run ends with
// status 3. A package without its main part is such a refusal.
TEST_F(FailureReport, EachRefusalSaysItsCodeAndReasonAndShowsItsKind) {
  makeFixtures();
  const struct {
    const char *file;
    const char *reason; // what follows "did not open: "
    const char *sheet;
  } cases[] = {
      {"page.tif", "error 0x10006 (no format agent recognised the document), engine error 20737: "
                   "AgentList_Err_Unrecognised: no agent claims the file",
       "This type of document is not supported."},
      {"locked.pdf", "error 0x10005 (document is password protected), engine error 5973: PDF_Error_BadEncryption: "
                     "encrypted other than by the standard handler, versions 1 and 2 (RC4)",
       "This document is protected and cannot be opened."},
      {"locked.docx", "error 0x10005 (document is password protected), engine error 30216: Ooxml_Error_Encrypted: "
                      "an encrypted package (a compound file holding EncryptedPackage)",
       "This document is protected and cannot be opened."},
      {"cut.docx", "error 0x10004 (document translation failed), engine error 17666: Zip_Error_NoEndRecord: "
                   "no end record in the last 65535 bytes",
       "This document is damaged."},
      {"huge.png", "error 0x10004 (document translation failed), engine error 7190: Image_Error_TooLarge: "
                   "larger than \"Quarel_Image_MaxSize\"",
       "This document is too large to open."},
      {"memory.xlsx", "error 0x10004 (document translation failed), engine error 1: Error_OutOfMemory: out of memory",
       "This document is too large to open."},
      {"delta.bmp", "error 0x10004 (document translation failed), engine error 7680: Image_Bmp_Err_RleDelta: "
                    "an RLE delta escape, a variant not read",
       "This type of document is not supported."},
      {"jpeg.bmp", "error 0x10004 (document translation failed), engine error 7684: Image_Bmp_Err_Compression: "
                   "a compression not read (JPEG, PNG, unknown), or one that does not fit the bits",
       "This type of document is not supported."},
      {"no-table.gif", "error 0x10004 (document translation failed), engine error 8707: Image_Gif_Err_NoColourTable: "
                       "neither a local nor a global colour table, a variant not read",
       "This type of document is not supported."},
      {"png.ico", "error 0x10004 (document translation failed), engine error 10753: Image_Ico_Err_NoConverter: "
                  "no converter for the colour format, or only entries of a kind not read (PNG)",
       "This type of document is not supported."},
      {"odd.ico", "error 0x10004 (document translation failed), engine error 10753: Image_Ico_Err_NoConverter: "
                  "no converter for the colour format, or only entries of a kind not read (PNG)",
       "This type of document is not supported."},
      {"old.ppt", "error 0x10004 (document translation failed), engine error 6147: PPT_Err_NoCurrentUser: "
                  "no \"Current User\" stream or atom: a PowerPoint file older than 97",
       "This type of document is not supported."},
      {"old.hwp", "error 0x10004 (document translation failed), engine error 27906: Hangul_Err_Version: "
                  "a file version not read (before 5.0, or after 5.0.3)",
       "This type of document is not supported."},
      {"signature.png", "error 0x10004 (document translation failed), engine error 9985: Image_Png_Err_NotPng: "
                        "not a PNG, or fewer than 8 bytes",
       "This document is damaged."},
      {"type.wbmp", "error 0x10004 (document translation failed), engine error 7936: Image_Wbmp_Err_BadHeader: "
                    "type not 0, integers too long or late, a side 0 or above 1024",
       "This document is damaged."},
      {"two-bits.bmp", "error 0x10004 (document translation failed), engine error 7683: Image_Bmp_Err_BitsNotRead: "
                       "2 or 64 bits per pixel, variants not read",
       "This type of document is not supported."},
      {"signature.hwp", "error 0x10004 (document translation failed), engine error 27904: Hangul_Err_Malformed: "
                        "a record, a table or the header is malformed or inconsistent",
       "This document is damaged."},
      {"damaged.ppt", "error 0x10004 (document translation failed), engine error 6144: PPT_Err_Damaged: "
                      "a record of the wrong type or length, a bad count or reference",
       "This document is damaged."},
      {"old.doc", "error 0x10004 (document translation failed), engine error 3845: Word_Err_NotWordFile: "
                  "a Word version not read: neither Word 6/95 nor Word 97-2003",
       "This type of document is not supported."},
      {"old.xls", "error 0x10004 (document translation failed), engine error 12806: Excel_Err_BadVersion: "
                  "unsupported BIFF version",
       "This type of document is not supported."},
      {"empty.docx", "error 0x10004 (document translation failed), engine error 17667: Zip_Error_NotFound: "
                     "no entry of that name (an empty file is an archive without any)",
       "This document is damaged."},
      {"external-main.docx", "error 0x10004 (document translation failed), engine error 30212: "
                             "Ooxml_Error_NoMainDocument: no main part: no officeDocument relationship to a part held",
       "This document is damaged."},
      {"climbing-main.docx", "error 0x10004 (document translation failed), engine error 30212: "
                             "Ooxml_Error_NoMainDocument: no main part: no officeDocument relationship to a part held",
       "This document is damaged."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    std::string shot = (folder / (std::string(c.file) + ".png")).string();
    FailureRun r = run((documents / c.file).string(), shot);
    EXPECT_EQ(r.status, 3) << r.err << r.out;
    EXPECT_EQ(OpenHarness_findings(r.out + r.err), "") << r.err;
    std::vector<std::string> said = failureLinesWith(r.err, "did not open");
    ASSERT_EQ(said.size(), 1u) << r.err;
    EXPECT_EQ(said[0], "FileViewer: file://localhost/home/Documents/" + std::string(c.file) + " did not open: " + c.reason);
    EXPECT_EQ(r.err.find('%'), std::string::npos) << r.err;
    EXPECT_EQ(failureLinesWith(r.out, "did not open").size(), 0u) << r.out;
    EXPECT_EQ(r.out.find("FileViewer: loaded"), std::string::npos) << r.out;
    EXPECT_EQ(failureSheetText(shot), c.sheet);
  }
}

// A picture libpng stops at is damaged, and libpng's own reason is said
// beside the engine's code, which cannot carry it.
TEST_F(FailureReport, LibpngsOwnReasonIsSaid) {
  makeFixtures();
  std::string shot = (folder / "crc.png.png").string();
  FailureRun r = run((documents / "crc.png").string(), shot);
  EXPECT_EQ(r.status, 3) << r.err << r.out;
  std::vector<std::string> said = failureLinesWith(r.err, "did not open");
  ASSERT_EQ(said.size(), 1u) << r.err;
  EXPECT_NE(said[0].find("engine error 9987: Image_Png_Err_Library: libpng stopped the picture"), std::string::npos)
      << said[0];
  EXPECT_GE(failureLinesWith(r.err, "PNG: libpng stopped the picture: IHDR: CRC error").size(), 1u) << r.err;
  EXPECT_EQ(failureSheetText(shot), "This document is damaged.");
}

// An address that does not parse is said as such, not as memory running
// out: its port is no number of a port.
TEST_F(FailureReport, AMalformedAddressIsSaidAsSuch) {
  std::string shot = (folder / "address.png").string();
  FailureRun r = run("http://127.0.0.1:99999/report.pdf", shot);
  EXPECT_EQ(r.status, 3) << r.err << r.out;
  std::vector<std::string> said = failureLinesWith(r.err, "did not open");
  ASSERT_EQ(said.size(), 1u) << r.err;
  EXPECT_EQ(said[0], "FileViewer: http://127.0.0.1:99999/report.pdf did not open: error 0x10004 (document translation "
                     "failed), engine error 1280: Url_Err_BadPort: an address whose port is not a number from 1 to "
                     "65535");
  EXPECT_EQ(failureSheetText(shot), "The document could not be opened.");
}

// A header, a workbook's strings, styles or drawing, or a slide's chart that
// the package does not hold (no such part, no relationship, a target
// climbing out of the package or kept outside it) is left out: the document
// opens with the rest, exit status 0, and one line names what was left out.
TEST_F(FailureReport, APartThePackageDoesNotHoldIsLeftOutWithOneLine) {
  makeFixtures();
  const struct {
    const char *file;
    const char *line;
  } cases[] = {
      {"whole.docx", nullptr},
      {"missing-header.docx",
       "Wordml: the header or footer part /word/header9.xml is not in the package: the pages go without it"},
      {"no-relationship.docx", "Wordml: the header or footer rId7 names no relationship: the pages go without it"},
      {"climbing-header.docx",
       "Wordml: the header or footer part /header1.xml is not in the package: the pages go without it"},
      {"external-strings.xlsx",
       "Ssml: the sharedStrings part /etc/hostname is not in the package: the workbook goes without it"},
      {"external-styles.xlsx", "Ssml: the styles part /styles.xml is not in the package: the workbook goes without it"},
      {"external-drawing.xlsx", "Ssml: the drawing rId1 lies outside the package: the sheet goes without it"},
      {"external-chart.pptx", "Drml: the chart rId2 is not in the package: the slide goes without it"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    if (!fs::exists(documents / c.file)) continue; // made from the corpus, which is absent
    std::string shot = (folder / (std::string(c.file) + ".png")).string();
    FailureRun r = run((documents / c.file).string(), shot);
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_EQ(OpenHarness_findings(r.out + r.err), "") << r.err;
    EXPECT_EQ(failureLinesWith(r.err, "did not open").size(), 0u) << r.err;
    EXPECT_EQ(OpenHarness_count(r.out, "FileViewer: loaded file://localhost/home/Documents/" + std::string(c.file)), 1)
        << r.out;
    if (c.line != nullptr) {
      std::vector<std::string> said = failureLinesWith(r.err, std::string(c.line).substr(0, 6));
      ASSERT_EQ(said.size(), 1u) << r.err;
      EXPECT_EQ(said[0], c.line);
    } else {
      EXPECT_EQ(failureLinesWith(r.err, ": the").size(), 0u) << r.err;
    }
    // The rest is shown: the body's text, the sheet's numbers, the slide's
    // title.
    EXPECT_GT(typeOnPaper(shot), 20);
  }
}

// A backslash is an ordinary byte of a file name: a\b.txt opens as a b.txt
// beside it does.
TEST_F(FailureReport, ANameHoldingABackslashOpens) {
  for (const char *name : {"a\\b.txt", "a b.txt"}) {
    SCOPED_TRACE(name);
    std::ofstream(documents / name) << "Backslash notes.\n";
    FailureRun r = run((documents / name).string(), (folder / "text.png").string());
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_EQ(failureLinesWith(r.err, "did not open").size(), 0u) << r.err;
    EXPECT_EQ(OpenHarness_count(r.out, "FileViewer: loaded file://localhost/home/Documents/" + std::string(name)), 1)
        << r.out;
    EXPECT_GT(typeOnPaper((folder / "text.png").string()), 20);
  }
}

// A document index that cannot be read (found when the document opened goes
// into it) is said on standard error, with the reports, not on the trace of
// standard output.
TEST_F(FailureReport, TheUnreadableIndexIsSaidOnStandardError) {
  fs::create_directories(files / "home/.config/kelda");
  std::string noise(8192, '\0');
  uint32_t x = 7;
  for (char &c : noise) c = (char)((x = x * 1103515245u + 12345u) >> 24);
  std::ofstream(files / "home/.config/kelda/files.db", std::ios::binary) << noise;
  std::ofstream(documents / "notes.txt") << "Notes.\n";
  FailureRun r = run((documents / "notes.txt").string(), (folder / "notes.png").string());
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  const std::string said =
      "The document index files.db could not be read: it is kept as files.db.damaged and a new one is made";
  EXPECT_EQ(OpenHarness_count(r.err, said), 1) << r.err;
  EXPECT_EQ(OpenHarness_count(r.out, said), 0) << r.out;
}

// The event script's errors name its path with its control characters
// escaped: a path holding ESC and a line feed stays one line and sends the
// terminal no control.
TEST_F(FailureReport, TheScriptsErrorsNameItsPathEscaped) {
  const std::string script = (folder / "bad\x1b[31m\nscript").string();
  std::ofstream(script) << "0 wait idle 60000\nsoon exit\n";
  FailureRun r = run("", "", script);
  EXPECT_NE(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  std::vector<std::string> said = failureLinesWith(r.err, "tablet-platform: ");
  ASSERT_FALSE(said.empty()) << r.err;
  EXPECT_NE(said[0].find("bad\\x1b[31m\\x0ascript:2: a line starts with its time"), std::string::npos) << said[0];
  // A script that cannot be read is named the same way.
  FailureRun missing = run("", "", (folder / "gone\x1b\nscript").string());
  EXPECT_EQ(missing.err.find('\x1b'), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("cannot read the event script " + folder.string() + "/gone\\x1b\\x0ascript"),
            std::string::npos)
      << missing.err;
}

} // namespace
