// The file viewer opening documents through the host's entry, headless: the
// document given on the command line opens in the document view once the
// application has started, fitted to the window (also in a real window
// under Xvfb); an invoked document
// replaces it; a damaged one shows the error dialog and the next one still
// opens; a long PDF loads page by page and Page Down takes the view to its
// last page without the page turns counting as new loads. Each run waits
// for the application's own report that its open has settled (the test
// build answers the script's "wait idle" with it).
#include <gtest/gtest.h>
#include <png.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/tablet-alien/src/tests/xvfb_server.h"
#include "libraries/core/tests/support/test_folder.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace fs = std::filesystem;

namespace {

const uint32_t Surround = 0x3C3F41; // the document view's colour around the pages

struct Run {
  ViewerRun run;
  fs::path folder;
};

class FileViewerOpen : public ::testing::Test {
protected:
  void SetUp() override {
    char dir[] = "/tmp/kelda-fvopen-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    folder = dir;
  }
  void TearDown() override { KeldaTest_dropFolder(folder); }
  // Runs the viewer on document (relative to documents, the engine's file
  // folder) with the script's lines; "%s" in a line stands for the test's
  // folder. With DISPLAY among the entries of env the viewer opens a real
  // window on that X display instead of running headless.
  ViewerRun open(const fs::path &documents, const std::string &document, const std::vector<std::string> &lines,
                 const std::vector<std::string> &env = {}) {
    std::string script = (folder / "script").string();
    std::ofstream out(script);
    for (std::string line : lines) {
      size_t at = line.find("%s");
      if (at != std::string::npos) line.replace(at, 2, folder.string());
      out << line << "\n";
    }
    out.close();
    std::vector<std::string> args = {"--script", script};
    bool window = false;
    for (const std::string &e : env) window = window || e.rfind("DISPLAY=", 0) == 0;
    if (!window) args.insert(args.begin(), "--headless");
    if (!document.empty()) args.push_back(document);
    return ViewerRun_exec(KELDA_START_VIEWER, args,
                          all(env, {"KELDA_DIRECTORY=" + documents.string(),
                                    std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR}));
  }
  static std::vector<std::string> all(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  void checkCommandLinesPdf(const std::string &display);
  fs::path folder;
};

// The box of the picture's pixels that are not the surround.
struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  bool empty() const { return x1 < x0 || y1 < y0; }
};
Box pageBox(const OpenHarness_Image &image) {
  Box b;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++)
      if (!OpenHarness_nearColour(image.at(x, y), Surround)) {
        b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
      }
  return b;
}

// The box of the first page from the top, found below the strip the top
// bar leaves (the title lozenge may stand there, over the page): its rows
// end at the first row of surround below it (the next page may show under
// the gap), and its top is followed up its blank left margin.
Box firstPageBox(const OpenHarness_Image &image) {
  const int strip = 56;
  Box b;
  auto page = [&](int x, int y) { return !OpenHarness_nearColour(image.at(x, y), Surround); };
  for (int y = strip; y < image.height; y++) {
    bool any = false;
    for (int x = 0; x < image.width; x++)
      if (page(x, y)) {
        any = true;
        b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x);
      }
    if (any) b.y0 = std::min(b.y0, y), b.y1 = y;
    else if (!b.empty()) break;
  }
  if (b.empty()) return b;
  while (b.y0 > 0 && page(b.x0 + 2, b.y0 - 1)) b.y0--;
  return b;
}

double grey(uint32_t c) { return 0.299 * (c >> 16 & 0xFF) + 0.587 * (c >> 8 & 0xFF) + 0.114 * (c & 0xFF); }

// Pearson's correlation of the two pictures' grey levels over the box of a
// (the reference b is as large as the box), each averaged over squares of
// four pixels: two rasterisers draw the same glyphs with different edges,
// the page's layout is what is compared.
double correlation(const OpenHarness_Image &a, const Box &box, const OpenHarness_Image &b, int skipTop = 0) {
  const int S = 4;
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  long n = 0;
  for (int y = skipTop; y + S <= b.height; y += S)
    for (int x = 0; x + S <= b.width; x += S) {
      double p = 0, q = 0;
      for (int j = 0; j < S; j++)
        for (int i = 0; i < S; i++) {
          p += grey(a.at(box.x0 + x + i, box.y0 + y + j));
          q += grey(b.at(x + i, y + j));
        }
      sa += p, sb += q, saa += p * p, sbb += q * q, sab += p * q;
      n++;
    }
  double va = saa - sa * sa / n, vb = sbb - sb * sb / n;
  return va > 0 && vb > 0 ? (sab - sa * sb / n) / std::sqrt(va * vb) : 0;
}

bool clean(const ViewerRun &run) { return WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0; }

// The paper given on the command line, opened from a copy of its folder;
// with display set, in a real window on that X display.
void FileViewerOpen::checkCommandLinesPdf(const std::string &display) {
  fs::path corpus = KELDA_CORPUS_DIR;
  if (access((corpus / "pdf/tracemonkey.pdf").c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  fs::path documents = folder / "documents";
  ASSERT_TRUE(OpenHarness_copyFolders(corpus.string(), {"pdf"}, documents.string()));
  std::vector<std::string> env;
  if (!display.empty()) env.push_back("DISPLAY=" + display);
  ViewerRun run = open(documents, "pdf/tracemonkey.pdf",
                       {"0 wait idle 120000", "0 screenshot %s/shown.png", "0 wait idle 60000", "0 exit"}, env);
  ASSERT_TRUE(clean(run)) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  // The loading, the pages reported and the loaded event, in this order.
  size_t loading = run.out.find("FileViewer: loading file://localhost/pdf/tracemonkey.pdf");
  size_t pages = run.out.find("FileViewer: page 1/14");
  size_t loaded = run.out.find("FileViewer: loaded file://localhost/pdf/tracemonkey.pdf");
  ASSERT_NE(loading, std::string::npos) << run.out;
  ASSERT_NE(loaded, std::string::npos) << run.out;
  EXPECT_LT(loading, loaded);
  EXPECT_NE(pages, std::string::npos) << run.out;
  EXPECT_EQ(OpenHarness_count(run.out, "FileViewer: error"), 0) << run.out;

  OpenHarness_Image shot;
  ASSERT_TRUE(OpenHarness_readPng((folder / "shown.png").string(), &shot)) << run.out;
  Box box = firstPageBox(shot);
  ASSERT_FALSE(box.empty());
  int w = box.x1 - box.x0 + 1, h = box.y1 - box.y0 + 1;
  // Fitted: the page fills the document area's height (the window's but
  // for the top bar's strip) or its width, but for a margin.
  const int area = shot.height - 56;
  EXPECT_TRUE(h >= area * 9 / 10 || w >= shot.width * 9 / 10) << w << "x" << h;
  EXPECT_NEAR((double)w / h, 612.0 / 792.0, 0.03) << w << "x" << h;

  // The reference: the first page drawn by pdftoppm at the same size.
  std::string ref = (folder / "ref").string();
  std::string command = "pdftoppm -f 1 -l 1 -png -singlefile -scale-to-x " + std::to_string(w) + " -scale-to-y " +
                        std::to_string(h) + " '" + (corpus / "pdf/tracemonkey.pdf").string() + "' '" + ref + "'";
  ASSERT_EQ(system(command.c_str()), 0);
  OpenHarness_Image reference;
  ASSERT_TRUE(OpenHarness_readPng(ref + ".png", &reference));
  // The title lozenge may still stand over the page's top margin.
  EXPECT_GE(correlation(shot, box, reference, 56), 0.9);
}

TEST_F(FileViewerOpen, TheCommandLinesPdfOpensFittedAndMatchesItsReferencePage) { checkCommandLinesPdf(""); }

// The same through a real window on an X server, drawn by the GPU.
TEST_F(FileViewerOpen, TheCommandLinesPdfOpensFittedAndMatchesItsReferencePageInARealWindow) {
  if (!XvfbServer_available()) GTEST_SKIP() << "Xvfb is not installed";
  std::string display, error;
  pid_t server = XvfbServer_start("1024x768x24", &display, &error);
  ASSERT_GT(server, 0) << error;
  checkCommandLinesPdf(display);
  XvfbServer_stop(server);
}

TEST_F(FileViewerOpen, AnInvokedDocumentReplacesTheFirst) {
  fs::path documents = folder / "documents";
  fs::create_directory(documents);
  std::ofstream(documents / "first.txt") << "The first document.\n";
  std::ofstream(documents / "second.txt") << "The second document, with more text on it.\n";
  ViewerRun run = open(documents, "first.txt",
                       {"0 wait idle 60000", "0 invoke second.txt", "0 wait idle 60000",
                        "0 screenshot %s/second.png", "0 wait idle 60000", "0 exit"});
  ASSERT_TRUE(clean(run)) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  size_t first = run.out.find("FileViewer: loaded file://localhost/first.txt");
  size_t second = run.out.find("FileViewer: loading file://localhost/second.txt");
  size_t secondLoaded = run.out.find("FileViewer: loaded file://localhost/second.txt");
  ASSERT_NE(first, std::string::npos) << run.out;
  ASSERT_NE(secondLoaded, std::string::npos) << run.out;
  EXPECT_LT(first, second);
  EXPECT_LT(second, secondLoaded);
  // One page is shown: the second document's.
  OpenHarness_Image shot;
  ASSERT_TRUE(OpenHarness_readPng((folder / "second.png").string(), &shot)) << run.out;
  EXPECT_FALSE(pageBox(shot).empty());
  EXPECT_EQ(OpenHarness_count(run.out, "FileViewer: error"), 0) << run.out;
}

// Each document opened goes into the document index with its first page as
// its picture once its load has been reported, not before: the picture (the
// first page laid out and drawn again) would hold the load up. A document
// replaced by the next one is written before the next begins to load.
TEST_F(FileViewerOpen, EachDocumentIsIndexedWithItsPictureAfterItsLoadIsReported) {
  fs::path documents = folder / "documents";
  fs::create_directories(documents / "home" / "Documents");
  std::ofstream(documents / "home" / "Documents" / "first.txt") << "The first document.\n";
  std::ofstream(documents / "home" / "Documents" / "second.txt") << "The second document, with more text on it.\n";
  ViewerRun run = open(documents, "home/Documents/first.txt",
                       {"0 wait idle 60000", "0 invoke home/Documents/second.txt", "0 wait idle 60000", "0 exit"},
                       {"HOME=/home"});
  ASSERT_TRUE(clean(run)) << run.out;
  for (const char *name : {"first.txt", "second.txt"}) {
    SCOPED_TRACE(name);
    std::string url = std::string("file://localhost/home/Documents/") + name;
    size_t loaded = run.out.find("FileViewer: loaded " + url + "\n");
    size_t indexed = run.out.find("FileViewer: indexed " + url + "\n");
    ASSERT_NE(loaded, std::string::npos) << run.out;
    ASSERT_NE(indexed, std::string::npos) << run.out;
    EXPECT_LT(loaded, indexed);
    EXPECT_EQ(OpenHarness_count(run.out, "FileViewer: indexed " + url + "\n"), 1) << run.out;
  }
  EXPECT_LT(run.out.find("FileViewer: indexed file://localhost/home/Documents/first.txt"),
            run.out.find("FileViewer: loading file://localhost/home/Documents/second.txt"));
  // Both pictures are in the index, JPEG snapshots of their recorded sizes.
  std::ofstream(folder / "query.py")
      << "import sqlite3, io\nfrom PIL import Image\nc = sqlite3.connect('"
      << (documents / "home" / ".config" / "kelda" / "files.db").string()
      << "')\nfor n, w, h, b in c.execute('SELECT name, thumbWidth, thumbHeight, thumb FROM Thumbnail JOIN File ON "
         "File.id = file_id ORDER BY name'):\n    i = Image.open(io.BytesIO(b))\n    print(n, w > 0 and h > 0 and "
         "(w, h) == i.size, i.format)\n";
  FILE *p = popen(("/usr/bin/python3 " + (folder / "query.py").string() + " 2>&1").c_str(), "r");
  std::string rows;
  char line[512];
  while (p != nullptr && fgets(line, sizeof line, p) != nullptr) rows += line;
  if (p != nullptr) pclose(p);
  EXPECT_EQ(rows, "first.txt True JPEG\nsecond.txt True JPEG\n") << run.out;
}

// A stored ZIP package of the given members; with lie, the last member's
// central record claims (through a ZIP64 field) 2^40 bytes.
std::string storedZip(const std::vector<std::pair<std::string, std::string>> &members, bool lie) {
  auto u16 = [](std::string &s, unsigned v) { s += (char)(v & 0xFF), s += (char)(v >> 8 & 0xFF); };
  auto u32 = [&](std::string &s, uint32_t v) { u16(s, v & 0xFFFF), u16(s, v >> 16); };
  std::string out, central;
  for (size_t i = 0; i < members.size(); i++) {
    const auto &[name, data] = members[i];
    uint32_t crc = (uint32_t)crc32(0, (const Bytef *)data.data(), (uInt)data.size());
    uint32_t offset = (uint32_t)out.size(), size = (uint32_t)data.size();
    u32(out, 0x04034b50), u16(out, 20), u16(out, 0), u16(out, 0), u16(out, 0), u16(out, 0);
    u32(out, crc), u32(out, size), u32(out, size), u16(out, (unsigned)name.size()), u16(out, 0);
    out += name + data;
    bool far = lie && i + 1 == members.size();
    std::string extra;
    if (far) {
      u16(extra, 1), u16(extra, 16);
      u32(extra, 0), u32(extra, 0x100); // 2^40 bytes uncompressed
      u32(extra, size), u32(extra, 0);
    }
    u32(central, 0x02014b50), u16(central, 45), u16(central, 20), u16(central, 0), u16(central, 0);
    u16(central, 0), u16(central, 0), u32(central, crc);
    u32(central, far ? 0xFFFFFFFF : size), u32(central, far ? 0xFFFFFFFF : size);
    u16(central, (unsigned)name.size()), u16(central, (unsigned)extra.size()), u16(central, 0), u16(central, 0);
    u16(central, 0), u32(central, 0), u32(central, offset);
    central += name + extra;
  }
  uint32_t at = (uint32_t)out.size();
  out += central;
  u32(out, 0x06054b50), u16(out, 0), u16(out, 0), u16(out, (unsigned)members.size());
  u16(out, (unsigned)members.size()), u32(out, (uint32_t)central.size()), u32(out, at), u16(out, 0);
  return out;
}

std::string wordPackage(bool lie) {
  return storedZip(
      {{"[Content_Types].xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
        "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
       {"_rels/.rels",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>"},
       {"word/document.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:p><w:r><w:t>Hello"
        "</w:t></w:r></w:p></w:body></w:document>"}},
      lie);
}

// The corpus file with the size of its directory entry named stream set
// far beyond the file; empty when it cannot be read.
std::string withHugeStream(const fs::path &file, const std::u16string &stream) {
  std::ifstream in(file, std::ios::binary);
  std::string d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (d.size() < 512) return "";
  auto u32 = [&](size_t at) {
    return (uint32_t)(uint8_t)d[at] | (uint32_t)(uint8_t)d[at + 1] << 8 | (uint32_t)(uint8_t)d[at + 2] << 16 |
           (uint32_t)(uint8_t)d[at + 3] << 24;
  };
  size_t sector = (size_t)1 << ((uint8_t)d[30] | (uint8_t)d[31] << 8);
  // The directory's sectors, followed through the first FAT sector.
  size_t fat = (u32(76) + 1) * sector;
  bool found = false;
  for (uint32_t s = u32(48), n = 0; s < 0xFFFFFFFA && n < 64 && (s + 2) * sector <= d.size(); n++) {
    for (size_t e = (s + 1) * sector; e + 128 <= (s + 2) * sector; e += 128) {
      std::u16string name;
      for (size_t k = 0; k + 1 < 64 && (d[e + k] || d[e + k + 1]); k += 2)
        name += (char16_t)((uint8_t)d[e + k] | (uint8_t)d[e + k + 1] << 8);
      if (name != stream) continue;
      d[e + 120] = 0, d[e + 121] = (char)0xFF, d[e + 122] = (char)0xFF, d[e + 123] = 0x7F;
      found = true;
    }
    if (fat + 4 * s + 4 > d.size()) break;
    s = u32(fat + 4 * s);
  }
  return found ? d : "";
}

// A load that ends in an error is reported as one: the error sheet, no
// "loaded", and the failure status; the same load of a whole file opens.
// A document opened after the start document that fails leaves the
// status the start document gave.
TEST_F(FileViewerOpen, ALoadEndingInAnErrorFailsTheRun) {
  fs::path documents = folder / "documents";
  fs::create_directory(documents);
  std::ofstream(documents / "whole.docx", std::ios::binary) << wordPackage(false);
  std::ofstream(documents / "lying.docx", std::ios::binary) << wordPackage(true);
  std::vector<std::string> failing = {"lying.docx"};
  fs::path xls = fs::path(KELDA_CORPUS_DIR) / "xls" / "chinese-provinces.xls";
  std::string huge = withHugeStream(xls, u"Workbook");
  if (!huge.empty()) {
    std::ofstream(documents / "huge.xls", std::ios::binary) << huge;
    failing.push_back("huge.xls");
  }
  for (const std::string &file : failing) {
    SCOPED_TRACE(file);
    ViewerRun run = open(documents, file, {"0 wait idle 60000", "0 screenshot %s/error.png", "0 exit"});
    ASSERT_TRUE(WIFEXITED(run.status)) << run.out;
    EXPECT_EQ(WEXITSTATUS(run.status), 3) << run.out;
    EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
    EXPECT_NE(run.out.find("FileViewer: error"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("FileViewer: loaded"), std::string::npos) << run.out;
    OpenHarness_Image shot;
    ASSERT_TRUE(OpenHarness_readPng((folder / "error.png").string(), &shot)) << run.out;
    EXPECT_GT(grey(shot.at(shot.width / 2, shot.height - 60)), 200.0) << "no error sheet";
  }
  ViewerRun whole = open(documents, "whole.docx", {"0 wait idle 60000", "0 exit"});
  EXPECT_TRUE(clean(whole)) << whole.out;
  EXPECT_NE(whole.out.find("FileViewer: loaded file://localhost/whole.docx"), std::string::npos) << whole.out;
  std::ofstream(documents / "broken.docx") << "PK\x03\x04 this archive ends here";
  for (const char *next : {"lying.docx", "broken.docx"}) {
    SCOPED_TRACE(next);
    ViewerRun later = open(documents, "whole.docx",
                           {"0 wait idle 60000", std::string("0 invoke ") + next, "0 wait idle 60000", "0 exit"});
    EXPECT_NE(later.out.find("FileViewer: error"), std::string::npos) << later.out;
    EXPECT_TRUE(clean(later)) << later.out;
  }
}

// An address with a password in it is traced without its user
// information, wherever it is printed.
TEST_F(FileViewerOpen, TheTracePrintsNoPasswordOfAnAddress) {
  fs::path documents = folder / "documents";
  fs::create_directory(documents);
  // Nothing listens on the discard port of the loopback address. A
  // password may hold a slash: the address then names no such server, but
  // its password is not printed either.
  for (const char *password : {"pa55word", "pa55/word"}) {
    SCOPED_TRACE(password);
    ViewerRun run = open(documents, std::string("http://reader:") + password + "@127.0.0.1:9/report.pdf",
                         {"0 wait idle 60000", "0 exit"});
    EXPECT_NE(run.out.find("FileViewer: loading http://127.0.0.1:9/report.pdf"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("pa55"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("reader"), std::string::npos) << run.out;
  }
}

// A header kept outside the package (a relationship whose target mode is
// External) is not read: the page goes without it and the body is shown,
// also when the section naming it comes before the body's text, and the
// load reports no error.
TEST_F(FileViewerOpen, AnExternalHeaderIsSkippedAndTheBodyShown) {
  fs::path source = fs::path(KELDA_CORPUS_DIR) / "docx" / "HeaderFooterUnicode.docx";
  if (access(source.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  fs::path documents = folder / "documents";
  fs::create_directory(documents);
  // The default header (rId7) made external, and named by a section that
  // ends at the first paragraph (its properties come before its text).
  std::ofstream(folder / "external.py") << R"(import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as zin, zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as zout:
    for item in zin.infolist():
        data = zin.read(item.filename)
        if item.filename == 'word/_rels/document.xml.rels':
            old = b'Target="header2.xml"/>'
            assert old in data
            data = data.replace(old, b'Target="file:///etc/hostname" TargetMode="External"/>')
        if item.filename == 'word/document.xml':
            first = b'<w:p w:rsidR="00943983" w:rsidRDefault="00CC27EF">'
            assert data.count(first) == 1
            data = data.replace(first, first + b'<w:pPr><w:sectPr><w:headerReference w:type="default" r:id="rId7"/>'
                                b'<w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1440" '
                                b'w:bottom="1440" w:left="1440" w:header="708" w:footer="708" w:gutter="0"/>'
                                b'</w:sectPr></w:pPr>')
        zout.writestr(item, data)
)";
  ASSERT_EQ(system(("/usr/bin/python3 " + (folder / "external.py").string() + " " + source.string() + " " +
                    (documents / "external.docx").string())
                       .c_str()),
            0);
  ViewerRun run = open(documents, "external.docx", {"0 wait idle 60000", "0 screenshot %s/external.png", "0 exit"});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  EXPECT_EQ(run.out.find("FileViewer: error"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("FileViewer: loaded file://localhost/external.docx"), std::string::npos) << run.out;
  // The first section's text stands on the first page, and the rest of the
  // body follows on the next pages.
  std::string shown;
  for (int y = 60; y < 300 && shown.find("simple") == std::string::npos; y += 20)
    shown += OpenHarness_ocr((folder / "external.png").string(), 270, y, 500, 30, 300) + "\n";
  EXPECT_NE(shown.find("simple word document"), std::string::npos) << shown;
  EXPECT_EQ(OpenHarness_count(run.out, "FileViewer: page 1/3\n"), 1) << run.out;
}

// A load that ends in an error and shows no page did not load, whatever
// the error was: a package whose body part is missing (an internal error
// that only warns), cut after its header, or not XML at all fails with the
// error sheet, the "did not open" line and the failure status, and nothing
// takes the document for loaded (no "loaded", nothing indexed).
TEST_F(FileViewerOpen, ALoadEndingInAnErrorWithNoPageFailsTheRun) {
  fs::path documents = folder / "documents";
  fs::create_directory(documents);
  // A package with a default header named before the body's text; the
  // body part is replaced by the case's text, or left out.
  std::ofstream(folder / "damaged.py") << R"(import sys, zipfile
W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" ' \
    'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
start = '<?xml version="1.0" encoding="UTF-8"?><w:document ' + W + '><w:body>' \
        '<w:p><w:pPr><w:sectPr><w:headerReference w:type="default" r:id="rId2"/></w:sectPr></w:pPr></w:p>'
rels = '<?xml version="1.0" encoding="UTF-8"?><Relationships ' \
       'xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship '
for name, document in {'missing.docx': None, 'cut.docx': start + '<w:p><w:r><w:t>Bo',
                       'bytes.docx': '\x00\x01PK\x03 not xml at all'}.items():
    with zipfile.ZipFile(sys.argv[1] + '/' + name, 'w') as z:
        z.writestr('[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8"?><Types '
                   'xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" '
                   'ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" '
                   'ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/'
                   'vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/><Override '
                   'PartName="/word/header1.xml" ContentType="application/'
                   'vnd.openxmlformats-officedocument.wordprocessingml.header+xml"/></Types>')
        z.writestr('_rels/.rels', rels + 'Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                   'relationships/officeDocument" Target="word/document.xml"/></Relationships>')
        z.writestr('word/_rels/document.xml.rels', rels + 'Id="rId2" Type="http://schemas.openxmlformats.org/'
                   'officeDocument/2006/relationships/header" Target="header1.xml"/></Relationships>')
        z.writestr('word/header1.xml', '<?xml version="1.0" encoding="UTF-8"?><w:hdr ' + W +
                   '><w:p><w:r><w:t>Top</w:t></w:r></w:p></w:hdr>')
        if document is not None:
            z.writestr('word/document.xml', document)
)";
  ASSERT_EQ(system(("/usr/bin/python3 " + (folder / "damaged.py").string() + " " + documents.string()).c_str()), 0);
  for (const std::string file : {"missing.docx", "cut.docx", "bytes.docx"}) {
    SCOPED_TRACE(file);
    ViewerRun run = open(documents, file, {"0 wait idle 60000", "0 screenshot %s/error.png", "0 exit"});
    ASSERT_TRUE(WIFEXITED(run.status)) << run.out;
    EXPECT_EQ(WEXITSTATUS(run.status), 3) << run.out;
    EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
    EXPECT_EQ(OpenHarness_count(run.out, "FileViewer: file://localhost/" + file + " did not open: error 0x1000"), 1)
        << run.out;
    EXPECT_EQ(run.out.find("FileViewer: loaded"), std::string::npos) << run.out;
    // No step of the load's end took the failed document for loaded and
    // failed in turn.
    EXPECT_EQ(run.out.find("): error 0x"), std::string::npos) << run.out;
    OpenHarness_Image shot;
    ASSERT_TRUE(OpenHarness_readPng((folder / "error.png").string(), &shot)) << run.out;
    EXPECT_GT(grey(shot.at(shot.width / 2, shot.height - 60)), 200.0) << "no error sheet";
  }
}

// A document without pages that loaded without an error (a presentation of
// no slides) is loaded, and goes into the index without a picture of a
// first page it does not have: nothing on the way fails.
TEST_F(FileViewerOpen, ADocumentWithoutPagesLoadsWithNothingFailing) {
  fs::path source = fs::path(KELDA_CORPUS_DIR) / "pptx" / "no-slides.pptx";
  if (access(source.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  fs::path documents = folder / "documents";
  fs::create_directory(documents);
  fs::copy_file(source, documents / "empty.pptx");
  ViewerRun run = open(documents, "empty.pptx", {"0 wait idle 60000", "0 exit"});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  EXPECT_NE(run.out.find("FileViewer: loaded file://localhost/empty.pptx"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("): error 0x"), std::string::npos) << run.out;
}

// A name is one line of the trace, whatever it holds: a line feed in it
// cannot make a line of its own, nor an escape sequence reach the terminal.
TEST_F(FileViewerOpen, ControlCharactersOfANameAreEscapedInTheTrace) {
  fs::path documents = folder / "documents";
  fs::create_directory(documents);
  const std::string name = "note\nFileViewer: loaded forged\x1b[31m.txt";
  std::ofstream(documents / name) << "A note with a name of many lines.\n";
  ViewerRun run = open(documents, name, {"0 wait idle 60000", "0 exit"});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("\nFileViewer: loaded forged"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("FileViewer: loaded file://localhost/note\\x0aFileViewer: loaded forged\\x1b[31m.txt\n"),
            std::string::npos)
      << run.out;
}

// A document named through a link inside the file folder opens only while
// the link stays inside: a link to a file outside, or through a link to a
// folder outside, is refused (on the command line, by its full path, or
// invoked), and afterwards the outside file was neither read nor changed.
TEST_F(FileViewerOpen, LinksLeadingOutOfTheFileFolderAreRefused) {
  fs::path documents = folder / "documents", outside = folder / "outside";
  fs::create_directories(documents / "sub");
  fs::create_directory(outside);
  std::ofstream(outside / "secret.txt") << "Outside the folder.\n";
  std::ofstream(documents / "sub" / "real.txt") << "Inside the folder.\n";
  fs::create_symlink(outside / "secret.txt", documents / "out.txt");
  fs::create_symlink("../outside/secret.txt", documents / "rel.txt");
  fs::create_symlink(outside, documents / "outdir");
  fs::create_symlink("sub/real.txt", documents / "in.txt");
  fs::create_symlink(documents / "sub", documents / "indir");
  struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (outside / "secret.txt").c_str(), old, 0), 0);
  const struct {
    std::string name;
    bool opens;
    const char *invoke; // a second document invoked while the first is shown
  } cases[] = {{"out.txt", false, nullptr},
               {(documents / "out.txt").string(), false, nullptr},
               {"rel.txt", false, nullptr},
               {"outdir/secret.txt", false, nullptr},
               {(documents / "outdir" / "secret.txt").string(), false, nullptr},
               {"in.txt", true, nullptr},
               {"indir/real.txt", true, nullptr},
               {"in.txt", true, "out.txt"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name + (c.invoke != nullptr ? std::string(" then ") + c.invoke : ""));
    std::vector<std::string> lines = {"0 wait idle 60000"};
    if (c.invoke != nullptr) lines.insert(lines.end(), {std::string("0 invoke ") + c.invoke, "0 wait idle 60000"});
    lines.push_back("0 exit");
    ViewerRun run = open(documents, c.name, lines);
    bool loaded = run.out.find("FileViewer: loaded file://localhost/") != std::string::npos;
    EXPECT_EQ(loaded, c.opens) << run.out;
    if (c.invoke == nullptr) EXPECT_EQ(clean(run), c.opens) << run.out;
    EXPECT_EQ(run.out.find("Outside the folder"), std::string::npos) << run.out;
  }
  struct stat st;
  ASSERT_EQ(stat((outside / "secret.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, 1000000000) << "the outside file was read";
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000) << "the outside file was changed";
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
}

// A one-page PDF saying text, the whole page a link to another file
// (target, a /GoToR action) when one is given.
std::string linkingPdf(const std::string &text, const std::string &target) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >>" +
          std::string(target.empty() ? "" : " /Annots [6 0 R]") + " >>"};
  std::string stream = "BT /F1 36 Tf 72 700 Td (" + text + ") Tj ET";
  objects.push_back("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  if (!target.empty())
    objects.push_back("<< /Type /Annot /Subtype /Link /Rect [0 0 612 792] /Border [0 0 0] /A << /S /GoToR /F (" +
                      target + ") /D [0 /Fit] >> >>");
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); i++) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t o : offsets) {
    char line[32];
    snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// A word-processing package whose paragraphs are all one hyperlink to
// target.
std::string linkingWord(const std::string &target) {
  std::string paragraph = "<w:p><w:hyperlink r:id=\"rId9\"><w:r><w:rPr><w:sz w:val=\"96\"/></w:rPr><w:t>Linked text"
                          "</w:t></w:r></w:hyperlink></w:p>";
  std::string body;
  for (int i = 0; i < 12; i++) body += paragraph;
  return storedZip(
      {{"[Content_Types].xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
        "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
       {"_rels/.rels",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>"},
       {"word/_rels/document.xml.rels",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId9\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" Target=\"" +
            target + "\" TargetMode=\"External\"/></Relationships>"},
       {"word/document.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>" +
            body + "</w:body></w:document>"}},
      false);
}

// A tapped link of a PDF to another file follows a symbolic link in the
// file folder only while it stays inside: to a file outside (absolute or
// relative) or through a link to a folder outside the load fails, and the
// outside file is neither read nor changed; a link staying inside opens.
// The same for a hyperlink of a .docx. The start document opened: the run
// succeeds either way.
TEST_F(FileViewerOpen, ALinkOfADocumentLeadsNowhereOutsideTheFileFolder) {
  fs::path documents = folder / "documents", outside = folder / "outside";
  fs::create_directories(documents / "home");
  fs::create_directories(documents / "sub");
  fs::create_directory(outside);
  std::ofstream(outside / "secret.pdf", std::ios::binary) << linkingPdf("Outside", "");
  std::ofstream(documents / "sub" / "real.pdf", std::ios::binary) << linkingPdf("Inside", "");
  fs::create_symlink(outside / "secret.pdf", documents / "abs.pdf");
  fs::create_symlink("../outside/secret.pdf", documents / "rel.pdf");
  fs::create_symlink(outside, documents / "outdir");
  fs::create_symlink("sub/real.pdf", documents / "in.pdf");
  struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (outside / "secret.pdf").c_str(), old, 0), 0);
  const struct {
    const char *target;
    bool opens;
  } cases[] = {{"abs.pdf", false}, {"rel.pdf", false}, {"outdir/secret.pdf", false}, {"in.pdf", true}};
  for (const char *start : {"start.pdf", "start.docx"}) {
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(start) + " to " + c.target);
      std::ofstream(documents / start, std::ios::binary)
          << (fs::path(start).extension() == ".pdf" ? linkingPdf("Start", c.target) : linkingWord(c.target));
      // The first tap brings the bars; the second lands on the link. Each
      // counts from the wait before it: a start slower than a few seconds
      // (a busy machine) would have both come at once, a double tap.
      ViewerRun run = open(documents, start,
                           {"0 wait idle 60000", "+100 touch down 0 400 300", "+200 touch up 0 400 300",
                            "0 wait idle 60000", "+800 touch down 0 400 300", "+900 touch up 0 400 300",
                            "0 wait idle 60000", "+100 exit"},
                           {"HOME=/home"});
      std::string loading = std::string("FileViewer: loading file://localhost/") + c.target;
      ASSERT_NE(run.out.find(loading), std::string::npos) << run.out;
      EXPECT_EQ(run.out.find(std::string("FileViewer: loaded file://localhost/") + c.target) != std::string::npos,
                c.opens)
          << run.out;
      EXPECT_TRUE(clean(run)) << run.out;
    }
  }
  struct stat st;
  ASSERT_EQ(stat((outside / "secret.pdf").c_str(), &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, 1000000000) << "the outside file was read";
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000) << "the outside file was changed";
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
}

// A damaged document shows the error sheet (at the bottom of the window, in
// front of a darkened surround) and the next document still opens.
TEST_F(FileViewerOpen, ADamagedDocumentShowsTheErrorDialogAndTheNextOpens) {
  fs::path documents = folder / "documents";
  fs::create_directory(documents);
  std::ofstream(documents / "good.txt") << "A good document.\n";
  // A word-processing package that is no package.
  std::ofstream(documents / "broken.docx") << "PK\x03\x04 this archive ends here";
  std::vector<std::string> files = {"broken.docx"};
  // Copies of the corpus's damaged documents beside it. (The fuzzed
  // Word file of the corpus is read as far as it goes and shown.)
  fs::path corpus = KELDA_CORPUS_DIR;
  for (const char *name : {"pdf/bad1.pdf", "docx/truncated62886.docx"})
    if (access((corpus / name).c_str(), R_OK) == 0) {
      fs::copy_file(corpus / name, documents / fs::path(name).filename());
      files.push_back(fs::path(name).filename().string());
    }
  for (const std::string &file : files) {
    SCOPED_TRACE(file);
    ViewerRun run = open(documents, file,
                         {"0 wait idle 60000", "0 screenshot %s/error.png", "0 invoke good.txt", "0 wait idle 60000",
                          "0 screenshot %s/next.png", "0 exit"});
    ASSERT_TRUE(clean(run)) << run.out;
    EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
    EXPECT_EQ(OpenHarness_count(run.out, "FileViewer: error 6554"), 1) << run.out;
    OpenHarness_Image shot;
    ASSERT_TRUE(OpenHarness_readPng((folder / "error.png").string(), &shot)) << run.out;
    // The sheet's light face at the bottom, the darkened surround above.
    EXPECT_GT(grey(shot.at(shot.width / 2, shot.height - 60)), 200.0);
    EXPECT_LT(grey(shot.at(shot.width / 2, 100)), grey(Surround));
    EXPECT_NE(run.out.find("FileViewer: loaded file://localhost/good.txt"), std::string::npos) << run.out;
    // The sheet went with the failed load: the next document's surround
    // is its own colour again.
    OpenHarness_Image next;
    ASSERT_TRUE(OpenHarness_readPng((folder / "next.png").string(), &next)) << run.out;
    for (int y : {next.height / 2, next.height - 60})
      EXPECT_TRUE(OpenHarness_nearColour(next.at(20, y), Surround)) << "the error sheet is still up: " << std::hex
                                                                     << next.at(20, y);
    if (getenv("KELDA_OPEN_KEEP") != nullptr) {
      fs::copy_file(folder / "error.png", folder / (file + ".png"));
      fs::copy_file(folder / "next.png", folder / (file + "-next.png"));
    }
  }
}

// The viewer started without a document begins on the dashboard, with no
// report of a memory shortage, and an invoked document then opens; started
// on a document it goes straight to it, the dashboard never made.
TEST_F(FileViewerOpen, TheDashboardStartsOnlyWhenNoDocumentIsNamed) {
  fs::path documents = folder / "documents";
  for (const char *home : {"home/Documents", "home/.config/kelda", "home/.local/share/kelda"})
    fs::create_directories(documents / home);
  std::ofstream(documents / "notes.txt") << "Notes for the start.\n";
  const std::string dashboard = "FileViewer: starting on the dashboard";
  // The home screen keeps its index under HOME, inside the file folder.
  ViewerRun bare = open(documents, "", {"0 wait idle 60000", "0 invoke notes.txt", "0 wait idle 60000", "0 exit"},
                        {"HOME=/home"});
  ASSERT_TRUE(clean(bare)) << bare.out;
  EXPECT_EQ(OpenHarness_findings(bare.out), "") << bare.out;
  EXPECT_EQ(OpenHarness_count(bare.out, dashboard), 1) << bare.out;
  EXPECT_EQ(OpenHarness_count(bare.out, "FileViewer: error"), 0) << bare.out;
  EXPECT_NE(bare.out.find("FileViewer: loaded file://localhost/notes.txt"), std::string::npos) << bare.out;

  ViewerRun named = open(documents, "notes.txt", {"0 wait idle 60000", "0 exit"}, {"HOME=/home"});
  ASSERT_TRUE(clean(named)) << named.out;
  EXPECT_EQ(OpenHarness_count(named.out, dashboard), 0) << named.out;
  EXPECT_EQ(OpenHarness_count(named.out, "FileViewer: loading"), 1) << named.out;
  EXPECT_NE(named.out.find("FileViewer: loaded file://localhost/notes.txt"), std::string::npos) << named.out;
}

// A WBMP picture (a format without a signature) opens through the
// application: black on its left half, white on its right.
TEST_F(FileViewerOpen, AWbmpPictureOpens) {
  fs::path documents = folder / "documents";
  fs::create_directory(documents);
  {
    std::ofstream out(documents / "halves.wbmp", std::ios::binary);
    const unsigned char header[] = {0, 0, 64, 32}; // type 0, fixed header, 64 x 32
    out.write((const char *)header, sizeof header);
    const unsigned char row[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}; // 0 black, 1 white
    for (int y = 0; y < 32; y++) out.write((const char *)row, sizeof row);
  }
  ViewerRun run = open(documents, "halves.wbmp", {"0 wait idle 60000", "0 screenshot %s/shown.png", "0 exit"});
  ASSERT_TRUE(clean(run)) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  EXPECT_NE(run.out.find("FileViewer: loaded file://localhost/halves.wbmp"), std::string::npos) << run.out;
  EXPECT_EQ(OpenHarness_count(run.out, "FileViewer: error"), 0) << run.out;
  OpenHarness_Image shot;
  ASSERT_TRUE(OpenHarness_readPng((folder / "shown.png").string(), &shot)) << run.out;
  // The picture's two halves, side by side on one row.
  int blackThenWhite = 0;
  for (int y = 0; y < shot.height && blackThenWhite == 0; y++) {
    int black = 0, white = 0;
    for (int x = 0; x < shot.width; x++) {
      uint32_t c = shot.at(x, y);
      if (OpenHarness_nearColour(c, 0x000000)) black++;
      else if (OpenHarness_nearColour(c, 0xFFFFFF) && black >= 8) white++;
    }
    if (black >= 8 && white >= 8) blackThenWhite = 1;
  }
  EXPECT_EQ(blackThenWhite, 1) << "no row with the picture's black and white halves";
}

// Writes a picture of w x h pixels as an RGB PNG, each pixel the colour of
// its quadrant: quadrants[row][column], the top row first.
bool writeQuadrants(const fs::path &path, int w, int h, const uint32_t quadrants[2][2]) {
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_write_struct(&p, &info);
    fclose(f);
    return false;
  }
  png_init_io(p, f);
  png_set_IHDR(p, info, (png_uint_32)w, (png_uint_32)h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(p, info);
  std::vector<png_byte> row((size_t)w * 3);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      uint32_t c = quadrants[y * 2 / h][x * 2 / w];
      row[(size_t)x * 3] = (png_byte)(c >> 16), row[(size_t)x * 3 + 1] = (png_byte)(c >> 8);
      row[(size_t)x * 3 + 2] = (png_byte)c;
    }
    png_write_row(p, row.data());
  }
  png_write_end(p, info);
  png_destroy_write_struct(&p, &info);
  return fclose(f) == 0;
}

// A picture opens as a page of the picture's own size, fitted to the view
// as any page is: centred, the whole picture on the screen, no stretch of
// the grey page beside it. A small square is enlarged (as far as the view's
// largest zoom allows); a larger one fills the document area's width or
// height.
TEST_F(FileViewerOpen, APictureOpensAsAPageOfItsSizeFittedAndWhole) {
  fs::path documents = folder / "documents";
  fs::create_directory(documents);
  const uint32_t quadrants[2][2] = {{0xFF0000, 0x00FF00}, {0x0000FF, 0xFFFF00}};
  struct Case {
    std::string file;
    int width, height; // the picture's pixels
    bool fills;        // large enough to fill the area at a zoom the view allows
    bool quadrants;    // made by the test, in the four colours
  };
  std::vector<Case> cases = {{"small.png", 32, 32, false, true}, {"wide.png", 240, 120, true, true}};
  ASSERT_TRUE(writeQuadrants(documents / "small.png", 32, 32, quadrants));
  ASSERT_TRUE(writeQuadrants(documents / "wide.png", 240, 120, quadrants));
  fs::path corpus = KELDA_CORPUS_DIR;
  if (access((corpus / "jpeg/cat.jpg").c_str(), R_OK) == 0) { // a landscape photograph, 320 x 240
    fs::copy_file(corpus / "jpeg/cat.jpg", documents / "cat.jpg");
    cases.push_back({"cat.jpg", 320, 240, true, false});
  }
  const uint32_t PageGrey = 0x808080;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    ViewerRun run = open(documents, c.file, {"0 wait idle 60000", "0 screenshot %s/shown.png", "0 exit"});
    ASSERT_TRUE(clean(run)) << run.out;
    EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
    EXPECT_NE(run.out.find("FileViewer: loaded file://localhost/" + c.file), std::string::npos) << run.out;
    OpenHarness_Image shot;
    ASSERT_TRUE(OpenHarness_readPng((folder / "shown.png").string(), &shot)) << run.out;
    if (getenv("KELDA_OPEN_KEEP") != nullptr) fs::copy_file(folder / "shown.png", folder / (c.file + ".shot.png"));
    Box box = pageBox(shot);
    ASSERT_FALSE(box.empty());
    int w = box.x1 - box.x0 + 1, h = box.y1 - box.y0 + 1;
    // The page has the picture's shape and shows it whole.
    EXPECT_NEAR((double)w / h, (double)c.width / c.height, 0.02) << w << "x" << h;
    // Centred across the window and down the document area (the window
    // below the top bar's strip); fitted.
    const int area = shot.height - 56;
    EXPECT_NEAR((box.x0 + box.x1) / 2.0, (shot.width - 1) / 2.0, 2.0) << box.x0 << ".." << box.x1;
    EXPECT_NEAR((box.y0 + box.y1) / 2.0, 56 + (area - 1) / 2.0, 3.0) << box.y0 << ".." << box.y1;
    if (c.fills)
      EXPECT_TRUE(h >= area * 9 / 10 || w >= shot.width * 9 / 10) << w << "x" << h;
    else
      EXPECT_GE(w, 4 * c.width) << w << "x" << h;
    // No band of bare page inside the box (its outermost rows and columns
    // may take the page's colour where the edges round).
    int greyRows = 0, greyColumns = 0;
    for (int y = box.y0 + 2; y <= box.y1 - 2; y++) {
      int n = 0;
      for (int x = box.x0; x <= box.x1; x++) n += OpenHarness_nearColour(shot.at(x, y), PageGrey);
      greyRows += n * 20 >= w * 19;
    }
    for (int x = box.x0 + 2; x <= box.x1 - 2; x++) {
      int n = 0;
      for (int y = box.y0; y <= box.y1; y++) n += OpenHarness_nearColour(shot.at(x, y), PageGrey);
      greyColumns += n * 20 >= h * 19;
    }
    EXPECT_EQ(greyRows, 0);
    EXPECT_EQ(greyColumns, 0);
    // The page's one-pixel frame runs along all four edges (a page cut
    // short by its cell loses its right and bottom edge, frame and picture
    // with it), and the picture meets it on every side: its corners' colours
    // stand just inside the frame's corners.
    int unframed[4] = {0, 0, 0, 0}; // top, bottom, left, right
    for (int x = box.x0; x <= box.x1; x++) {
      unframed[0] += !OpenHarness_nearColour(shot.at(x, box.y0), PageGrey);
      unframed[1] += !OpenHarness_nearColour(shot.at(x, box.y1), PageGrey);
    }
    for (int y = box.y0; y <= box.y1; y++) {
      unframed[2] += !OpenHarness_nearColour(shot.at(box.x0, y), PageGrey);
      unframed[3] += !OpenHarness_nearColour(shot.at(box.x1, y), PageGrey);
    }
    EXPECT_EQ(std::vector<int>(unframed, unframed + 4), std::vector<int>(4, 0)) << "top, bottom, left, right";
    if (c.quadrants)
      for (int row = 0; row < 2; row++)
        for (int column = 0; column < 2; column++) {
          int x = column ? box.x1 - 1 : box.x0 + 1, y = row ? box.y1 - 1 : box.y0 + 1;
          EXPECT_TRUE(OpenHarness_nearColour(shot.at(x, y), quadrants[row][column]))
              << "corner " << row << "," << column << " at " << x << "," << y << ": " << std::hex << shot.at(x, y);
        }
    // The picture's quadrants fill the box, each in its own corner.
    if (c.quadrants)
      for (int row = 0; row < 2; row++)
        for (int column = 0; column < 2; column++) {
          int x = box.x0 + w * (1 + 2 * column) / 4, y = box.y0 + h * (1 + 2 * row) / 4;
          EXPECT_TRUE(OpenHarness_nearColour(shot.at(x, y), quadrants[row][column]))
              << "quadrant " << row << "," << column << " at " << x << "," << y << ": " << std::hex << shot.at(x, y);
        }
  }
}

// The paper's fourteen pages load page by page (a PDF is loaded so); each
// Page Down turns to the next page, fitted whole as the first was, so that
// thirteen presses reach the last page, and a press more stays there: the
// page shown matches pdftoppm's last page, better than the one before it.
// Turning pages asks for pages of the open document, which is no new load:
// the application hears of one load only.
TEST_F(FileViewerOpen, ALongPdfLoadsPageByPageAndPageDownTurnsToEachPage) {
  fs::path corpus = KELDA_CORPUS_DIR;
  if (access((corpus / "pdf/tracemonkey.pdf").c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  if (access("/usr/bin/pdftoppm", X_OK) != 0) GTEST_SKIP() << "no pdftoppm";
  fs::path documents = folder / "documents";
  ASSERT_TRUE(OpenHarness_copyFolders(corpus.string(), {"pdf"}, documents.string()));
  std::vector<std::string> lines = {"0 wait idle 120000"};
  for (int i = 0; i < 14; i++) {
    lines.insert(lines.end(), {"0 key down 0xF056", "0 key up 0xF056", "0 wait idle 60000"});
    if (i == 12) lines.push_back("0 screenshot %s/last.png");
  }
  lines.insert(lines.end(), {"0 screenshot %s/beyond.png", "0 exit"});
  ViewerRun run = open(documents, "pdf/tracemonkey.pdf", lines);
  ASSERT_TRUE(clean(run)) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  EXPECT_NE(run.out.find("FileViewer: on-demand loading 1"), std::string::npos) << run.out;
  EXPECT_EQ(OpenHarness_count(run.out, "FileViewer: loading "), 1) << run.out;
  EXPECT_EQ(OpenHarness_count(run.out, "FileViewer: loaded "), 1) << run.out;
  EXPECT_EQ(OpenHarness_count(run.out, "FileViewer: error"), 0) << run.out;
  // Once all fourteen are counted: page 1, then one page a press.
  std::vector<std::string> pages, expected;
  for (const std::string &line : OpenHarness_linesWith(run.out, {"FileViewer: page "}))
    if (line.size() > 3 && line.compare(line.size() - 3, 3, "/14") == 0) pages.push_back(line);
  for (int i = 1; i <= 14; i++) expected.push_back("FileViewer: page " + std::to_string(i) + "/14");
  EXPECT_EQ(pages, expected) << run.out;

  OpenHarness_Image shot, beyond;
  ASSERT_TRUE(OpenHarness_readPng((folder / "last.png").string(), &shot)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng((folder / "beyond.png").string(), &beyond)) << run.out;
  EXPECT_EQ(shot.rgb, beyond.rgb) << "a press on the last page moved it";
  Box box = firstPageBox(shot);
  ASSERT_FALSE(box.empty()) << "no page";
  const int w = box.x1 - box.x0 + 1, h = box.y1 - box.y0 + 1;
  EXPECT_NEAR(w, 550, 60);
  // The whole page, below the bar's strip.
  EXPECT_NEAR(h, std::lround(w * 792.0 / 612.0), 4);
  EXPECT_GE(box.y0, 50);
  // The pages drawn by pdftoppm at the shown size: the last one matches
  // what is shown, better than the one before.
  auto pageCorrelation = [&](int page) {
    std::string ref = (folder / ("ref" + std::to_string(page))).string();
    std::string command = "pdftoppm -f " + std::to_string(page) + " -l " + std::to_string(page) +
                          " -png -singlefile -scale-to-x " + std::to_string(w) + " -scale-to-y " + std::to_string(h) +
                          " '" + (corpus / "pdf/tracemonkey.pdf").string() + "' '" + ref + "'";
    EXPECT_EQ(system(command.c_str()), 0);
    OpenHarness_Image reference;
    EXPECT_TRUE(OpenHarness_readPng(ref + ".png", &reference));
    if (reference.height < h || reference.width < w) return 0.0;
    return correlation(shot, box, reference);
  };
  double last = pageCorrelation(14), before = pageCorrelation(13);
  EXPECT_GE(last, 0.8) << before;
  EXPECT_GT(last, before + 0.2) << before;
  if (getenv("KELDA_VIEW_PNG") != nullptr)
    fs::copy_file(folder / "last.png", fs::path(getenv("KELDA_VIEW_PNG")) / "ondemand-last.png",
                  fs::copy_options::overwrite_existing);
}

// Closing the window with an edited document asks first (the host's
// default is to ask); "don't save" then lets the application end.
TEST_F(FileViewerOpen, ClosingAnEditedDocumentAsksFirst) {
  fs::path documents = folder / "documents";
  fs::create_directory(documents);
  std::ofstream(documents / "notes.txt") << "Notes to keep.\n";
  // The question's sheet: 150 pixels at the bottom of 1024 x 768; its second
  // button ("don't save") right of the first, 140 wide, 16 apart.
  const int W = 1024, H = 768, buttonX = W - 16 - 2 * (140 + 16) + 16 + 70, buttonY = H - 16 - 22;
  std::string tap = std::to_string(buttonX) + " " + std::to_string(buttonY);
  std::string script = (folder / "script").string();
  ViewerRun run;
  {
    std::ofstream out(script);
    out << "0 wait idle 60000\n+0 exit\n+0 wait idle 20000\n+0 screenshot " << (folder / "ask.png").string()
        << "\n+0 wait idle 20000\n+0 touch down 0 " << tap << "\n+100 touch up 0 " << tap << "\n";
  }
  run = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", script, "notes.txt"},
                       {"KELDA_DIRECTORY=" + documents.string(), std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR,
                        "KELDA_START_EDITED=1"});
  ASSERT_TRUE(clean(run)) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  EXPECT_NE(run.out.find("Start: edited"), std::string::npos) << run.out;
  OpenHarness_Image shot;
  ASSERT_TRUE(OpenHarness_readPng((folder / "ask.png").string(), &shot)) << run.out;
  // The question's sheet is up, with its buttons.
  EXPECT_GT(grey(shot.at(W / 2, H - 60)), 200.0);
  EXPECT_NE(shot.at(buttonX, buttonY), shot.at(W / 2, H - 60));
  // The exit waited for the answer (the question was there to be shot) and
  // then went through.
  EXPECT_EQ(run.out.find("refused to shut down"), std::string::npos) << run.out;
}

} // namespace
