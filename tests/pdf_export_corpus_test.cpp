// Corpus documents of the built readers, opened by the viewer process as an
// application opens them, with their first page exported to PDF through the
// document's save job: the export reports done, the file passes qpdf's
// check without warnings, has one page that poppler reads without a
// complaint, gives back the page's words through pdftotext and holds its
// pictures. With KELDA_VIEW_PNG naming a folder, each exported page is also
// rendered there by pdftoppm for a person to look at. The files of a
// suite are exported one after another in one viewer process.
#include <gtest/gtest.h>
#include <stdio.h>
#include <ctype.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/made_documents.h"
#include "tests/open_harness.h"

namespace {

bool have(const char *tool) {
  return system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A file, words its first page shows and the pictures on it.
struct Case {
  const char *file;
  const char *words[3];
  int pictures;
};

// The report's Hangul is drawn in a font without it, on the screen as in
// the file, so only its Latin text and numbers come back. A PDF's page and a
// sheet come as compact text, paths and tables.
const Case cases[] = {
    {"txt/ascii.txt", {"This is an ASCII TEST.", "uchardet", nullptr}, 0},
    {"doc/simple-table.doc", {"created using Word 97", "Cell 1,2", "This text is below the table."}, 0},
    {"hwp/basicsReport.hwp", {"200012345", "\xe2\x97\x8b\xe2\x97\x8b\xe2\x97\x8b\xe2\x97\x8b", nullptr}, 1},
    {"pdf/mixedfonts.pdf", {"Font Types", "abcdefghijklmnopqrstuvwxyz", nullptr}, 0},
    // A PDF's embedded font holds its own codes: its text comes back as Unicode.
    {"pdf/vertical.pdf", {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "\xe3\x81\x82\xe3\x81\x84", nullptr}, 0},
    // Embedded CFF fonts by CID, written in the standard face with their text.
    {"pdf/bug2009627.pdf", {"Document structures", "Mathematics", "Matrix"}, 0},
    {"pdf/issue18030.pdf", {"Just", "empty", "page"}, 0},
    // A slide's shapes lie in nested containers.
    {"ppt/basic_test_ppt_file.ppt", {"This is a test title", "This is a test subtitle", nullptr}, 0},
    {"pptx/SampleShow.pptx", {"Title of the first slide", "This bit is in italic green", nullptr}, 0},
    {"xls/Formate.xls", {"Huber", "Mittag", nullptr}, 0},
    {"png/basi2c08.png", {nullptr}, 1},
};

// Exports source's first page (in mode) through the viewer process to a
// temporary file, checks the load, the process's end and the export, and
// that the file passes qpdf's check and has one page; the file's path
// ("" when the run could not start).
std::string exportOnePage(const std::string &source, int mode) {
  char tmpl[] = "/tmp/kelda_corpus_pdf_XXXXXX";
  int fd = mkstemp(tmpl);
  EXPECT_GE(fd, 0);
  if (fd < 0) return "";
  close(fd);
  std::string pdf = tmpl;
  OpenHarness_Options options;
  options.exportPdf = pdf;
  options.exportMode = mode;
  OpenHarness_Result r = OpenHarness_open(source, options);
  EXPECT_TRUE(r.ran) << r.output;
  EXPECT_EQ(r.loadCode, 0) << r.output;
  EXPECT_TRUE(r.clean) << r.findings;
  EXPECT_EQ(r.exportResult, 0) << r.output;
  std::string check = OpenHarness_commandOutput("qpdf --check " + pdf + " 2>&1");
  EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
  EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
  std::string info = OpenHarness_commandOutput("pdfinfo " + pdf + " 2>&1");
  size_t at = info.find("Pages:");
  EXPECT_EQ(at == std::string::npos ? -1 : atoi(info.c_str() + at + 6), 1) << info;
  return pdf;
}

// The exports of many files, each's first page in mode, through one viewer
// process.
OpenHarness_EachBatch exportEach(const std::vector<std::string> &sources, int mode) {
  OpenHarness_EachOptions options;
  options.exportPdf = true;
  options.exportMode = mode;
  OpenHarness_EachBatch b = OpenHarness_frameworkEach(sources, options);
  EXPECT_TRUE(b.stoppedIn.empty()) << "the viewer stopped while " << b.stoppedIn << " was open\n" << b.findings;
  EXPECT_TRUE(b.clean) << b.findings;
  EXPECT_EQ(b.files.size(), sources.size());
  return b;
}

// As exportOnePage checks one file's export, for a file of exportEach:
// whether its export was written.
bool exportedClean(const OpenHarness_EachFile &r) {
  EXPECT_TRUE(r.ran) << "the viewer did not report the load\n" << r.trace;
  EXPECT_EQ(r.loadCode, 0) << r.trace;
  EXPECT_EQ(r.exportResult, 0) << r.trace;
  if (!r.ran || r.loadCode != 0 || r.exportResult != 0) return false;
  std::string check = OpenHarness_commandOutput("qpdf --check " + r.exportPdf + " 2>&1");
  EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
  EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
  std::string info = OpenHarness_commandOutput("pdfinfo " + r.exportPdf + " 2>&1");
  size_t at = info.find("Pages:");
  EXPECT_EQ(at == std::string::npos ? -1 : atoi(info.c_str() + at + 6), 1) << info;
  return true;
}

// Every case's first page, exported through one viewer process.
TEST(PdfExportCorpus, FirstPagesExportCleanWithTheirWords) {
  if (!have("qpdf") || !have("pdfinfo") || !have("pdftotext") || !have("pdfimages"))
    GTEST_SKIP() << "qpdf or poppler-utils missing";
  std::vector<const Case *> present;
  std::vector<std::string> sources;
  for (const Case &c : cases) {
    std::string source = std::string(KELDA_CORPUS_DIR) + "/" + c.file;
    if (access(source.c_str(), R_OK) != 0) continue;
    present.push_back(&c);
    sources.push_back(source);
  }
  if (sources.empty()) GTEST_SKIP() << "no corpus";
  OpenHarness_EachBatch b = exportEach(sources, 0);
  for (size_t i = 0; i < b.files.size() && i < present.size(); i++) {
    const Case &c = *present[i];
    SCOPED_TRACE(c.file);
    const std::string &pdf = b.files[i].exportPdf;
    if (!exportedClean(b.files[i])) continue;
    std::string complaints = OpenHarness_commandOutput("pdftotext " + pdf + " /dev/null 2>&1");
    EXPECT_EQ(complaints, "");
    std::string text = OpenHarness_commandOutput("pdftotext -layout " + pdf + " - 2>/dev/null");
    // pdftotext's layout mode may widen spaces: compare with runs of spaces as one.
    std::string squeezed;
    for (char ch : text) {
      if (!(ch == ' ' && !squeezed.empty() && squeezed.back() == ' ')) squeezed += ch;
    }
    for (const char *word : c.words) {
      if (word == nullptr) continue;
      EXPECT_NE(squeezed.find(word), std::string::npos) << word << " in:\n" << text;
    }

    // pdfimages lists two header lines, then a line per picture or mask.
    std::string list = OpenHarness_commandOutput("pdfimages -list " + pdf + " 2>&1");
    int pictures = (int)std::count(list.begin(), list.end(), '\n') - 2;
    if (c.pictures > 0) {
      EXPECT_GE(pictures, c.pictures) << list;
    } else {
      EXPECT_EQ(pictures, 0) << list;
    }

    if (const char *keep = getenv("KELDA_VIEW_PNG")) {
      std::string name = std::string(c.file);
      name = name.substr(name.find('/') + 1);
      OpenHarness_commandOutput("pdftoppm -r 96 -png -singlefile " + pdf + " " + keep + "/" + name + ".pdf");
    }
  }
}

// The words of text (UTF-8), split at white space (no-break spaces among
// it).
std::vector<std::string> wordsOf(const std::string &spaced) {
  std::string text = spaced;
  for (size_t at = text.find("\xc2\xa0"); at != std::string::npos; at = text.find("\xc2\xa0", at))
    text.replace(at, 2, " ");
  std::vector<std::string> words;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find_first_of(" \t\r\n\f", at);
    if (end == std::string::npos) end = text.size();
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// The screen's words of a page that its export does not give back whole:
// a word of the screen that pdftotext reads neither as a word nor inside a
// longer one (which it makes of runs set close together, as in a table's
// cells). Words without a letter or digit are left aside.
std::vector<std::string> wordsNotReadBack(const std::string &screen, const std::string &pdfText) {
  std::vector<std::string> read = wordsOf(pdfText), missing;
  for (const std::string &w : wordsOf(screen)) {
    bool any = false;
    for (unsigned char c : w) any = any || isalnum(c) || c >= 0x80;
    if (!any) continue;
    // pdftotext joins a word broken at a line's end by a hyphen.
    const std::string stem = w.size() > 1 && w.back() == '-' ? w.substr(0, w.size() - 1) : w;
    bool found = false;
    for (const std::string &r : read)
      if (r.find(stem) != std::string::npos) {
        found = true;
        break;
      }
    if (!found) missing.push_back(w);
  }
  return missing;
}

// Neighbouring words of the screen that its export runs together: two words
// the screen shows apart, one after the other, that pdftotext reads
// inside one word ("w1|w2"), where no word of the screen holds them so.
std::vector<std::string> wordsRunTogether(const std::string &screen, const std::string &pdfText) {
  std::vector<std::string> shown = wordsOf(screen), read = wordsOf(pdfText), joined;
  auto alnum = [](const std::string &w) {
    for (unsigned char c : w)
      if (isalnum(c) || c >= 0x80) return true;
    return false;
  };
  for (size_t i = 0; i + 1 < shown.size(); i++) {
    if (!alnum(shown[i]) || !alnum(shown[i + 1])) continue;
    const std::string both = shown[i] + shown[i + 1];
    bool inRead = false, inShown = false;
    for (const std::string &r : read) inRead = inRead || r.find(both) != std::string::npos;
    for (const std::string &w : shown) inShown = inShown || w.find(both) != std::string::npos;
    if (inRead && !inShown) joined.push_back(shown[i] + "|" + shown[i + 1]);
  }
  return joined;
}

// Every metafile and office document of the corpus that opens: its first
// page exported gives back, through pdftotext, the words its screen shows
// (ViewGlue's screen text of the page), in one viewer process. The
// exceptions, with their reasons, are the files below.
TEST(PdfExportCorpus, EveryMetafileAndOfficeFileGivesBackTheWordsItsScreenShows) {
  if (!have("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  struct Exception {
    const char *file, *reason;
  };
  const Exception exceptions[] = {
      // The layout's run of an opening quotation mark reaches over the
      // space after it, which its text leaves out: the screen's text joins
      // the mark to the word, while the page (and its export) shows a
      // space between them.
      {"docx/drawing.docx", "a run's box takes in the space its text drops"},
  };
  // Files whose words set close together on the page pdftotext reads as one
  // word where the screen's text parts them; the export writes them apart.
  const Exception readTogether[] = {
      // A raised ordinal's letters ("4th", "21st") follow its number.
      {"doc/Word95.doc", "a superscript beside its number"},
      {"doc/word_with_embeded.doc", "a superscript beside its number"},
      {"pptx/aascu.org_workarea_downloadasset.aspx_id=5864.pptx", "a superscript beside its number"},
      // A number set right in its cell meets the next cell's text.
      {"xls/WithConditionalFormatting.xls", "a number against the next cell's text"},
      // Each glyph of the tables is written by itself in its cell; glyphs
      // wider than the gaps between the cells meet.
      {"wmf/symbol-font-tables.wmf", "table cells' wide glyphs"},
  };
  std::vector<std::string> sources;
  for (const char *folder : {"wmf", "emf", "doc", "docx", "xls", "xlsx", "ppt", "pptx"}) {
    std::string dir = std::string(KELDA_CORPUS_DIR) + "/" + folder;
    std::string list = OpenHarness_commandOutput("ls " + dir + " 2>/dev/null");
    for (const std::string &name : wordsOf(list)) sources.push_back(dir + "/" + name);
  }
  if (sources.empty()) GTEST_SKIP() << "no corpus";
  OpenHarness_EachOptions options;
  options.exportPdf = true;
  OpenHarness_EachBatch b = OpenHarness_frameworkEach(sources, options);
  EXPECT_TRUE(b.stoppedIn.empty()) << "the viewer stopped while " << b.stoppedIn << " was open";
  int compared = 0;
  std::string passedOver;
  for (const OpenHarness_EachFile &r : b.files) {
    if (!r.ran || r.loadCode != 0 || r.exportResult != 0) {
      // Files that do not open (damaged, encrypted, refused) are others' tests.
      passedOver += " " + r.path.substr(r.path.rfind('/', r.path.rfind('/') - 1) + 1) + "(" +
                    std::to_string(r.loadCode) + "," + std::to_string(r.exportResult) + ")";
      continue;
    }
    std::string name = r.path.substr(std::string(KELDA_CORPUS_DIR).size() + 1);
    SCOPED_TRACE(name);
    std::string screenFile = r.exportPdf.substr(0, r.exportPdf.size() - 4) + ".txt";
    std::string screen = OpenHarness_commandOutput("cat " + screenFile + " 2>/dev/null");
    std::string text = OpenHarness_commandOutput("pdftotext " + r.exportPdf + " - 2>/dev/null");
    std::vector<std::string> missing = wordsNotReadBack(screen, text), together = wordsRunTogether(screen, text);
    if (const char *keep = getenv("KELDA_VIEW_PNG")) {
      std::string base = std::string(keep) + "/" + name.substr(name.find('/') + 1);
      OpenHarness_commandOutput("cp " + r.exportPdf + " '" + base + ".pdf'; cp " + screenFile + " '" + base +
                                ".screen.txt'");
    }
    const Exception *exception = nullptr;
    for (const Exception &e : exceptions)
      if (name == e.file) exception = &e;
    compared++;
    if (exception != nullptr) continue;
    std::string list;
    for (size_t i = 0; i < missing.size() && i < 12; i++) {
      list += " [";
      for (unsigned char c : missing[i]) {
        char hex[8];
        snprintf(hex, sizeof hex, "\\x%02x", c);
        list += c >= 0x20 && c < 0x7F ? std::string(1, (char)c) : std::string(hex);
      }
      list += "]";
    }
    EXPECT_TRUE(missing.empty()) << missing.size() << " words of the screen not read back:" << list;
    bool read = false;
    for (const Exception &e : readTogether) read = read || name == e.file;
    if (read) continue;
    list.clear();
    for (size_t i = 0; i < together.size() && i < 12; i++) list += " [" + together[i] + "]";
    EXPECT_TRUE(together.empty()) << together.size() << " pairs of the screen's words run together:" << list;
  }
  EXPECT_GT(compared, 0);
  printf("%d of %zu files compared; not opened or not exported (load, export):%s\n", compared, sources.size(),
         passedOver.c_str());
}

// Little-endian fields of the metafiles made below.
void le16(std::string &s, int v) { s += (char)(v & 0xFF), s += (char)(v >> 8 & 0xFF); }
void le32(std::string &s, int64_t v) { le16(s, (int)(v & 0xFFFF)), le16(s, (int)(v >> 16 & 0xFFFF)); }

// The advance of a character in a metafile made with a face 15 % wider
// than Arial (whose widths in thousandths of its size are these) at 40
// device units: the viewer draws the text in a face of Arial's widths, so
// that each letter ends short of the next one's place.
int advanceOf(char16_t c) {
  static const struct {
    char16_t c;
    int width;
  } widths[] = {{u'C', 722}, {u'o', 556}, {u'n', 556}, {u't', 278}, {u'e', 556}, {u'w', 722}, {u'i', 222},
                {u'h', 556}, {u'd', 556}, {u'm', 833}, {u'u', 556}, {u'l', 222}, {u'r', 333}, {u's', 500},
                {u' ', 278}};
  for (const auto &w : widths)
    if (w.c == c) return (w.width * 40 * 115 + 50000) / 100000;
  return 22;
}

// An EMF of lines of text in the font face at height device units, each
// line a text record whose characters are placed by an advance array
// (advance), the first line's baseline at 60 and each next one 1.5 heights
// below, as a picture of 900 by 100 pixels.
std::string advancedTextEmf(const std::vector<std::u16string> &lines, const char *face, int height = 40,
                            int (*advance)(char16_t) = advanceOf) {
  std::string records;
  int count = 0;
  auto record = [&](uint32_t type, const std::string &data) {
    le32(records, type), le32(records, 8 + (int64_t)data.size());
    records += data;
    count++;
  };
  std::string font;
  le32(font, 1), le32(font, -height);
  for (int i = 0; i < 3; i++) le32(font, 0);
  le32(font, 400), le32(font, 0), le32(font, 0);
  std::string name(64, '\0');
  for (size_t i = 0; face[i] != 0 && i < 31; i++) name[2 * i] = face[i];
  font += name;
  font.resize(font.size() + 240, '\0'); // the rest of the extended logical font
  record(82, font);
  std::string select;
  le32(select, 1);
  record(37, select);
  std::string align;
  le32(align, 24); // baseline, left
  record(22, align);
  int y = 60;
  for (const std::u16string &text : lines) {
    std::string out(16, '\0');
    le32(out, 1), le32(out, 0), le32(out, 0); // graphics mode and scales
    le32(out, 10), le32(out, y), le32(out, (int64_t)text.size()), le32(out, 76), le32(out, 0);
    for (int i = 0; i < 4; i++) le32(out, 0);
    size_t stringBytes = (text.size() * 2 + 3) & ~(size_t)3;
    le32(out, 76 + (int64_t)stringBytes);
    for (char16_t c : text) le16(out, c);
    out.resize(68 + stringBytes, '\0');
    for (char16_t c : text) le32(out, advance(c));
    record(84, out);
    y += height * 3 / 2;
  }
  std::string header;
  le32(header, 1), le32(header, 88);
  for (int v : {0, 0, 900, 100}) le32(header, v);           // bounds, device units
  for (int v : {0, 0, 23813, 2646}) le32(header, v);        // frame, 0.01 mm at 96 pixels an inch
  header += " EMF";
  le32(header, 0x10000), le32(header, 0), le32(header, count + 2);
  le16(header, 2), le16(header, 0);
  le32(header, 0), le32(header, 0), le32(header, 0);
  le32(header, 1024), le32(header, 768), le32(header, 271), le32(header, 203);
  std::string end;
  le32(end, 14), le32(end, 20), le32(end, 0), le32(end, 16), le32(end, 20);
  std::string emf = header + records + end;
  for (int i = 0; i < 4; i++) emf[48 + i] = (char)((emf.size() >> (8 * i)) & 0xFF);
  return emf;
}

// Whole advances in a 10-unit font, as a metafile writes them: Arial's
// widths (thousandths of its size) cut to whole units, a space 2 units.
// Each letter ends close to the next one's place, the space's gap standing
// under a fifth of the size.
int tenUnitAdvance(char16_t c) {
  static const struct {
    char16_t c;
    int width;
  } widths[] = {{u'I', 278}, {u'S', 667}, {u'O', 778}, {u'E', 667}, {u'F', 611}, {u'C', 722}, {u'Z', 611},
                {u'G', 778}, {u'T', 611}, {u'i', 222}, {u'l', 222}, {u't', 278}, {u'f', 278}, {u'r', 333},
                {u':', 278}, {u'm', 833}, {u'c', 500}, {u's', 500}, {u'y', 500}, {u' ', 278}};
  for (const auto &w : widths)
    if (w.c == c) return w.width * 10 / 1000;
  return 5; // digits and the other lower-case letters: 556
}

// A placeable WMF of two lines of 8-bit text: "Brace" in Arial, then the
// given bytes in the face (by default the Symbol font in its character set
// 2).
std::string symbolTextWmf(const std::string &bytes, const char *face = "Symbol", int charset = 2) {
  std::string records;
  auto record = [&](int fn, const std::string &params) {
    le32(records, 3 + (int64_t)params.size() / 2), le16(records, fn);
    records += params;
  };
  auto fontRecord = [&](const char *face, int charset) {
    std::string f;
    le16(f, -40);
    for (int i = 0; i < 3; i++) le16(f, 0);
    le16(f, 400);
    f += '\0', f += '\0', f += '\0', f += (char)charset;
    f += std::string(4, '\0');
    std::string name(32, '\0');
    for (size_t i = 0; face[i] != 0; i++) name[i] = face[i];
    record(0x2FB, f + name);
  };
  auto textRecord = [&](const std::string &t, int x, int y) {
    std::string p;
    le16(p, (int)t.size());
    p += t;
    if (t.size() & 1) p += '\0';
    le16(p, y), le16(p, x);
    record(0x521, p);
  };
  std::string v;
  fontRecord("Arial", 0);
  le16(v, 0), record(0x12D, v);
  textRecord("Brace", 10, 10);
  fontRecord(face, charset);
  v.clear(), le16(v, 1), record(0x12D, v);
  textRecord(bytes, 10, 60);
  std::string header;
  le16(header, 1), le16(header, 9), le16(header, 0x300);
  le32(header, 9 + (int64_t)records.size() / 2 + 3);
  le16(header, 2), le32(header, 100), le16(header, 0);
  std::string end;
  le32(end, 3), le16(end, 0);
  std::string place;
  le32(place, 0x9AC6CDD7u), le16(place, 0);
  for (int v : {0, 0, 600, 120}) le16(place, v);
  le16(place, 96), le32(place, 0);
  uint16_t x = 0;
  for (int i = 0; i < 10; i++) x ^= (uint16_t)((unsigned char)place[2 * i] | (unsigned char)place[2 * i + 1] << 8);
  le16(place, x);
  return place + header + records + end;
}

// Documents made for the cases the export must read back as the screen
// shows them, exported through one viewer process: metafile text placed
// by an advance array comes back as whole words; Symbol's bracket pieces
// come back as the characters the screen draws for them, not as the
// Latin letters of their codes; an empty subtitle placeholder, whose
// prompt the screen shows in its place, is not written; a picture cut
// outside its edges in a turned group is written.
TEST(PdfExportMade, TextComesBackAsTheScreenShowsIt) {
  if (!have("qpdf") || !have("pdfinfo") || !have("pdftotext")) GTEST_SKIP() << "qpdf or poppler-utils missing";
  char folder[] = "/tmp/kelda_made_pdf_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string placeholder =
      "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Title 1\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"ctrTitle\"/></p:nvPr>"
      "</p:nvSpPr><p:spPr><a:xfrm><a:off x=\"685800\" y=\"914400\"/><a:ext cx=\"7772400\" cy=\"1470025\"/></a:xfrm>"
      "</p:spPr><p:txBody><a:bodyPr/><a:p><a:r><a:rPr lang=\"en-US\" sz=\"4000\"/><a:t>Made title words</a:t></a:r>"
      "</a:p></p:txBody></p:sp>"
      "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"Subtitle 2\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"subTitle\" "
      "idx=\"1\"/></p:nvPr></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"1371600\" y=\"3886200\"/><a:ext cx=\"6400800\" "
      "cy=\"1752600\"/></a:xfrm></p:spPr><p:txBody><a:bodyPr/><a:p><a:endParaRPr lang=\"en-US\"/></a:p></p:txBody>"
      "</p:sp>";
  // A picture (red left half, blue right half) cut outside its edges (a
  // negative crop all round) in a group turned by 30 degrees.
  std::string pixels;
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) pixels += x < 4 ? std::string("\xff\x00\x00", 3) : std::string("\x00\x00\xff", 3);
  const std::string turnedGroup =
      "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"4\" name=\"Group 3\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr>"
      "<a:xfrm rot=\"1800000\"><a:off x=\"1828800\" y=\"1828800\"/><a:ext cx=\"2743200\" cy=\"1828800\"/>"
      "<a:chOff x=\"1828800\" y=\"1828800\"/><a:chExt cx=\"2743200\" cy=\"1828800\"/></a:xfrm></p:grpSpPr>"
      "<p:pic><p:nvPicPr><p:cNvPr id=\"5\" name=\"Picture 4\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>"
      "<a:blip r:embed=\"rId2\"/><a:srcRect l=\"-20000\" t=\"-20000\" r=\"-20000\" b=\"-20000\"/><a:stretch>"
      "<a:fillRect/></a:stretch></p:blipFill><p:spPr><a:xfrm><a:off x=\"1828800\" y=\"1828800\"/><a:ext "
      "cx=\"2743200\" cy=\"1828800\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>"
      "</p:grpSp>";
  const std::string pictureRel = "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/"
                                 "officeDocument/2006/relationships/image\" Target=\"../media/image1.png\"/>";
  // Shapes filled with gradients that follow their box (a rectangle's
  // from its centre, and one that follows the shape).
  auto gradientShape = [](int id, int x, const char *path) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"G" + std::to_string(id) +
           "\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"" + std::to_string(x) +
           "\" y=\"1828800\"/><a:ext cx=\"2743200\" cy=\"2743200\"/></a:xfrm><a:prstGeom prst=\"" +
           (std::string(path) == "shape" ? "ellipse" : "rect") +
           "\"><a:avLst/></a:prstGeom><a:gradFill><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"FF0000\"/></a:gs>"
           "<a:gs pos=\"100000\"><a:srgbClr val=\"0000FF\"/></a:gs></a:gsLst><a:path path=\"" + path +
           "\"><a:fillToRect l=\"50000\" t=\"50000\" r=\"50000\" b=\"50000\"/></a:path></a:gradFill>"
           "</p:spPr></p:sp>";
  };
  const struct {
    const char *name;
    std::string bytes;
    std::vector<std::string> words, absent;
    int pictures = 0;
  } made[] = {
      // Each gradient is written as the picture the screen draws.
      {"square-gradients.pptx",
       MadeDocuments_presentationPackage(gradientShape(2, 914400, "rect") + gradientShape(3, 4572000, "shape")),
       {},
       {},
       2},
      {"advances.emf", advancedTextEmf({u"Content with wide minimum letters"}, "Arial"),
       {"Content", "with", "wide", "minimum", "letters"}, {}},
      {"symbol.wmf", symbolTextWmf("\xec\xef\xee" "ab"),
       {"Brace", "\xe2\x8e\xa7\xe2\x8e\xaa\xe2\x8e\xa9\xce\xb1\xce\xb2"}, {"\xc3\xac"}},
      {"symbol.emf", advancedTextEmf({u"\u00ec\u00ef\u00ee ab"}, "Symbol"),
       {"\xe2\x8e\xa7\xe2\x8e\xaa\xe2\x8e\xa9", "\xce\xb1\xce\xb2"}, {"\xc3\xac"}},
      // Faces of the Symbol family by other names, in the default
      // character set, are symbol-encoded all the same.
      {"euclid.wmf", symbolTextWmf("\xec\xef\xee" "ab", "Euclid Symbol", 1),
       {"Brace", "\xe2\x8e\xa7\xe2\x8e\xaa\xe2\x8e\xa9\xce\xb1\xce\xb2"}, {"\xc3\xac"}},
      {"mt-symbol.emf", advancedTextEmf({u"\u00ec\u00ef\u00ee ab"}, "MT Symbol"),
       {"\xe2\x8e\xa7\xe2\x8e\xaa\xe2\x8e\xa9", "\xce\xb1\xce\xb2"}, {"\xc3\xac"}},
      // The spaces of text placed by advances come back between its words
      // (the screen parts them by the space's advance only).
      {"spaced.emf",
       advancedTextEmf({u"ISO 19107 Ed 2", u"class Fig: Components of Zone Geometry and Topology",
                        u"Zone 3 of 12 parts"},
                       "Arial", 10, tenUnitAdvance),
       {"ISO 19107 Ed 2", "class Fig: Components of Zone Geometry and Topology", "Zone 3 of 12 parts"},
       {"ISO19107", "Ed2", "classFig", "ofZone", "Zone3", "of12"}},
      {"placeholder.pptx", MadeDocuments_presentationPackage(placeholder), {"Made title words"},
       {"Select this paragraph"}},
      {"turned-picture.pptx",
       MadeDocuments_presentationPackage(turnedGroup, pictureRel, {{"ppt/media/image1.png", MadeDocuments_png(8, 8, pixels)}},
                                         {{"/ppt/media/image1.png", "image/png"}}),
       {},
       {},
       1},
  };
  std::vector<std::string> sources;
  for (const auto &m : made) {
    std::string path = std::string(folder) + "/" + m.name;
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(m.bytes.data(), 1, m.bytes.size(), f);
    fclose(f);
    sources.push_back(path);
  }
  OpenHarness_EachBatch b = exportEach(sources, 0);
  for (size_t i = 0; i < b.files.size() && i < sources.size(); i++) {
    SCOPED_TRACE(made[i].name);
    if (!exportedClean(b.files[i])) continue;
    if (const char *keep = getenv("KELDA_VIEW_PNG"))
      OpenHarness_commandOutput("cp " + b.files[i].exportPdf + " " + keep + "/made-" + made[i].name + ".pdf; cp " +
                                sources[i] + " " + keep + "/made-" + made[i].name);
    std::string text = OpenHarness_commandOutput("pdftotext " + b.files[i].exportPdf + " - 2>/dev/null");
    std::vector<std::string> words;
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find_first_of(" \n\f", at);
      if (end == std::string::npos) end = text.size();
      if (end > at) words.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    std::string joined;
    for (const std::string &w : words) joined += (joined.empty() ? "" : " ") + w;
    for (const std::string &w : made[i].words) {
      bool whole = std::find(words.begin(), words.end(), w) != words.end() || joined.find(w) != std::string::npos;
      EXPECT_TRUE(whole) << w << " in: " << joined;
    }
    for (const std::string &w : made[i].absent) EXPECT_EQ(text.find(w), std::string::npos) << w << " in: " << joined;
    // pdfimages lists two header lines, then a line per picture or mask.
    std::string list = OpenHarness_commandOutput("pdfimages -list " + b.files[i].exportPdf + " 2>&1");
    EXPECT_GE((int)std::count(list.begin(), list.end(), '\n') - 2, made[i].pictures) << list;
    if (const char *keep = getenv("KELDA_VIEW_PNG"))
      OpenHarness_commandOutput("pdftoppm -r 96 -png -singlefile " + b.files[i].exportPdf + " " + keep + "/made-" +
                                made[i].name);
    unlink(b.files[i].exportPdf.c_str());
  }
  for (const std::string &s : sources) unlink(s.c_str());
  OpenHarness_commandOutput(std::string("rm -rf ") + folder);
}

// The width (font units) of a character's glyph in cidCff.
int cidWidth(char16_t c) { return 300 + (c % 16) * 40; }

// A CID-keyed CFF program of glyphs 1..count, glyph i a box widths[i - 1]
// units wide, for CIDs 1..count.
std::string cidCff(const std::vector<int> &widths) {
  const int count = (int)widths.size();
  auto be = [](std::string &s, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; i--) s += (char)(v >> (8 * i) & 0xFF);
  };
  auto index = [&](const std::vector<std::string> &items) {
    std::string s;
    be(s, (uint32_t)items.size(), 2);
    if (items.empty()) return s;
    s += (char)4;
    uint32_t off = 1;
    be(s, off, 4);
    for (const std::string &i : items) be(s, off += (uint32_t)i.size(), 4);
    for (const std::string &i : items) s += i;
    return s;
  };
  auto num = [&](std::string &s, int32_t v, bool dict) { // a 5-byte (dict) or 3-byte (charstring) integer
    if (dict) {
      s += (char)29;
      be(s, (uint32_t)v, 4);
    } else {
      s += (char)28;
      be(s, (uint32_t)(uint16_t)(int16_t)v, 2);
    }
  };
  std::vector<std::string> glyphs = {std::string(1, (char)14)}; // .notdef: endchar
  for (int g = 1; g <= count; g++) {
    std::string c;
    int w = widths[g - 1];
    for (int v : {w, 20, 0}) num(c, v, false);
    c += (char)21; // width dx dy rmoveto
    num(c, w - 40, false);
    c += (char)6; // hlineto
    num(c, 600, false);
    c += (char)7; // vlineto
    num(c, -(w - 40), false);
    c += (char)6;
    c += (char)14; // endchar
    glyphs.push_back(c);
  }
  std::string charStrings = index(glyphs), charset(1, (char)0), fdSelect(1, (char)0), priv;
  for (int g = 1; g <= count; g++) be(charset, (uint32_t)g, 2);
  for (int g = 0; g <= count; g++) fdSelect += (char)0;
  std::string head = std::string("\x01\x00\x04\x04", 4), names = index({"Test"});
  std::string strings = index({"Adobe", "Identity"}), globals = index({});
  // Offsets use 5-byte integers, so the Top DICT's size is known before them.
  auto top = [&](size_t at) {
    std::string t;
    num(t, 391, true), num(t, 392, true), num(t, 0, true), t += "\x0c\x1e"; // ROS
    num(t, count + 1, true), t += "\x0c\x22";                          // CIDCount
    num(t, (int32_t)at, true), t += (char)15;                              // charset
    at += charset.size();
    num(t, (int32_t)at, true), t += "\x0c\x25"; // FDSelect
    at += fdSelect.size();
    num(t, (int32_t)at, true), t += (char)17; // CharStrings
    at += charStrings.size();
    num(t, (int32_t)at, true), t += "\x0c\x24"; // FDArray
    return t;
  };
  size_t fixed = head.size() + names.size() + index({top(0)}).size() + strings.size() + globals.size();
  std::string fontDict;
  num(fontDict, 0, true), num(fontDict, 0, true), fontDict += (char)18; // an empty Private DICT
  std::string fdArray = index({fontDict});
  return head + names + index({top(fixed)}) + strings + globals + charset + fdSelect + charStrings + fdArray;
}

// A one-page PDF showing CIDs 1..text.size() of an embedded CID-keyed CFF
// font whose ToUnicode map names text (UTF-16 units, one per CID); each
// glyph is cidWidth of its character wide.
std::string cidCffPdf(const std::u16string &text) {
  int n = (int)text.size();
  std::vector<int> glyphWidths;
  for (char16_t c : text) glyphWidths.push_back(cidWidth(c));
  std::string font = cidCff(glyphWidths), shown, map = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                             "/CMapName /Test-UCS def /CMapType 2 def\n"
                                             "1 begincodespacerange <0000> <FFFF> endcodespacerange\n" +
                                             std::to_string(n) + " beginbfchar\n";
  std::string widths = "[1 [";
  char hex[32];
  for (int i = 1; i <= n; i++) {
    snprintf(hex, sizeof hex, "%04X", i);
    shown += hex;
    snprintf(hex, sizeof hex, "<%04X> <%04X>\n", i, (unsigned)text[i - 1]);
    map += hex;
    widths += std::to_string(glyphWidths[i - 1]) + " ";
  }
  map += "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
  widths += "]]";
  std::string content = "BT /F1 24 Tf 72 700 Td <" + shown + "> Tj ET";
  auto streamOf = [](const std::string &entries, const std::string &data) {
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
      streamOf("", content),
      "<< /Type /Font /Subtype /Type0 /BaseFont /Test /Encoding /Identity-H /DescendantFonts [6 0 R] "
      "/ToUnicode 8 0 R >>",
      "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Test /CIDSystemInfo << /Registry (Adobe) /Ordering "
      "(Identity) /Supplement 0 >> /FontDescriptor 7 0 R /W " + widths + " >>",
      "<< /Type /FontDescriptor /FontName /Test /Flags 4 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 800 "
      "/Descent -200 /CapHeight 700 /StemV 80 /FontFile3 9 0 R >>",
      streamOf("", map),
      streamOf("/Subtype /CIDFontType0C", font)};
  std::string bytes = "%PDF-1.4\n", xref;
  for (size_t i = 0; i < objects.size(); i++) {
    snprintf(hex, sizeof hex, "%010zu 00000 n \n", bytes.size());
    xref += hex;
    bytes += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t at = bytes.size();
  bytes += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n" + xref +
           "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(at) + "\n%%EOF\n";
  return bytes;
}

// A PDF whose text is drawn from an embedded CID-keyed CFF program, which
// the export cannot embed: its page is written in the standard face with
// the text its ToUnicode map gives (also the punctuation the standard
// encoding holds above U+00FF), each character as wide as on the screen.
// Characters the standard face lacks are drawn from the program's outlines
// over invisible text that gives them back.
TEST(PdfExportFonts, AnEmbeddedCffFontIsWrittenWithItsText) {
  if (!have("qpdf") || !have("pdfinfo") || !have("pdftotext")) GTEST_SKIP() << "qpdf or poppler-utils missing";
  char folder[] = "/tmp/kelda_cid_cff_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string source = std::string(folder) + "/cid-cff.pdf";
  const std::u16string shown = u"Just \u2018an\u2019 \u2013 empty \u20ac \u03c0\u2261";
  const std::string bytes = cidCffPdf(shown);
  FILE *f = fopen(source.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  std::string pdf = exportOnePage(source, 0);
  unlink(source.c_str());
  rmdir(folder);
  if (HasFatalFailure() || pdf.empty()) return;
  std::string text = OpenHarness_commandOutput("pdftotext " + pdf + " - 2>/dev/null");
  EXPECT_NE(text.find("Just \xe2\x80\x98" "an\xe2\x80\x99 \xe2\x80\x93 empty \xe2\x82\xac \xcf\x80\xe2\x89\xa1"),
            std::string::npos)
      << text;
  // The two outlines (boxes of four corners) are filled after the text object.
  std::string q = OpenHarness_commandOutput("qpdf --qdf --object-streams=disable " + pdf + " - 2>/dev/null");
  size_t et = q.find("ET\n");
  ASSERT_NE(et, std::string::npos);
  EXPECT_NE(q.find("3 Tr\n"), std::string::npos);
  size_t fills = 0;
  for (size_t at = q.find("\nf\n", et); at != std::string::npos && at < q.find("endstream", et); at = q.find("\nf\n", at + 1))
    fills++;
  EXPECT_EQ(fills, 2u) << q.substr(et, 600);
  // Each character keeps its screen advance: pdftotext's box of the line
  // is as wide as the sum of the glyph widths (at 24 points).
  std::string boxes = OpenHarness_commandOutput("pdftotext -bbox " + pdf + " - 2>/dev/null");
  double x0 = 1e9, x1 = -1e9;
  for (size_t at = boxes.find("<word xMin=\""); at != std::string::npos; at = boxes.find("<word xMin=\"", at + 1)) {
    double a = 0, b = 0, c = 0, d = 0;
    if (sscanf(boxes.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &a, &b, &c, &d) == 4) {
      x0 = std::min(x0, a);
      x1 = std::max(x1, c);
    }
  }
  double units = 0;
  for (char16_t c : shown) units += cidWidth(c);
  EXPECT_NEAR(x0, 72, 1) << boxes;
  EXPECT_NEAR(x1, 72 + units * 24 / 1000, 2) << boxes;
  unlink(pdf.c_str());
}

// Pictures in picture mode: the page is the picture, written once without
// a soft mask, at the pixel size of its file (read here from the PNG
// header: width and height are the big-endian words at bytes 16 and 20).
// Grey, palette, alpha and sixteen-bit pictures, one interlaced, exported
// through one viewer process.
TEST(PdfExportPictureMode, APageOfEachPicture) {
  if (!have("qpdf") || !have("pdfinfo") || !have("pdfimages")) GTEST_SKIP() << "qpdf or poppler-utils missing";
  std::vector<std::string> sources;
  for (const char *name : {"basn0g16.png", "basn3p08.png", "basn6a16.png", "basi2c08.png", "tbbn3p08.png"}) {
    std::string source = std::string(KELDA_CORPUS_DIR) + "/png/" + name;
    if (access(source.c_str(), R_OK) == 0) sources.push_back(source);
  }
  if (sources.empty()) GTEST_SKIP() << "no corpus";
  OpenHarness_EachBatch b = exportEach(sources, 1);
  for (const OpenHarness_EachFile &r : b.files) {
    SCOPED_TRACE(r.path);
    [&] {
      FILE *png = fopen(r.path.c_str(), "rb");
      ASSERT_NE(png, nullptr);
      unsigned char head[24] = {};
      size_t got = fread(head, 1, sizeof head, png);
      fclose(png);
      ASSERT_EQ(got, sizeof head);
      auto word = [&](int at) {
        return (long)head[at] << 24 | (long)head[at + 1] << 16 | (long)head[at + 2] << 8 | head[at + 3];
      };
      long width = word(16), height = word(20);
      if (!exportedClean(r)) return;
      // pdfimages: two header lines, then "page num type width height ...".
      std::string list = OpenHarness_commandOutput("pdfimages -list " + r.exportPdf + " 2>&1");
      EXPECT_EQ((int)std::count(list.begin(), list.end(), '\n') - 2, 1) << list;
      std::string row = list.substr(list.rfind('\n', list.size() - 2) + 1);
      int page = 0, num = 0;
      char type[16] = {};
      long w = 0, h = 0;
      ASSERT_EQ(sscanf(row.c_str(), "%d %d %15s %ld %ld", &page, &num, type, &w, &h), 5) << list;
      EXPECT_STREQ(type, "image");
      EXPECT_EQ(w, width) << list;
      EXPECT_EQ(h, height) << list;
    }();
  }
}

} // namespace
