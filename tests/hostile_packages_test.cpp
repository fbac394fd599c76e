// Packages made to hurt the viewer, opened as a person opens them.
//
// Relationship targets written with long runs of dot segments ("a/../"
// and "./" repeated hundreds of thousands of times) in each OOXML format:
// the viewer resolves them to the part they name and shows it, as it shows
// the same package with a plain target. Dot-segment removal costs the
// target's length (its step count is checked in files_tests); here the
// whole road is checked, with the harness's bound on the load.
//
// A word-processing document's first section is found ahead of its
// reading only where it stands as markup: section properties written in a
// comment, a processing instruction or CDATA before the paragraphs (another
// page size, and a paragraph's end after them) leave the pages as the
// document's own section makes them. Each document is shown beside the same
// one read in a single pass (a comment in its head turns the read-ahead
// away), and the two screens must match.
//
// Paragraph indents and spacing at the ends of the 32-bit range (and of 2
// MB of digits) lay out without overflow: the sanitizer viewer reports
// nothing.
//
// Table grids, widths and indents and shape offsets at the ends of their
// ranges lay out as the twin of the document whose lengths stand at the
// longest the layout keeps (512 inches) does, without overflow. A w:sectPr
// inside a text box, an alternate content's branch, a VML picture or a
// drawing is not the body's first section; the body held in a body-level
// mc:AlternateContent is read from its fallback; a table cell outside a
// row is read as a row of its own.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include <string>
#include <vector>

#include "tests/made_documents.h"
#include "tests/open_harness.h"

namespace {

std::string repeated(const char *piece, size_t times) {
  std::string s;
  for (size_t i = 0; i < times; i++) s += piece;
  return s;
}

// A red square's pixels, a block of 16 x 16.
std::string redPng() {
  std::string rgb;
  for (int i = 0; i < 16 * 16; i++) rgb += std::string("\xff\x00\x00", 3);
  return MadeDocuments_png(16, 16, rgb);
}

const char *const RelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A word-processing package whose one paragraph holds a picture two inches
// square reached by the target.
std::string wordWithPicture(const std::string &target) {
  const std::string rels = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                                       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">") +
                           "<Relationship Id=\"rId9\" Type=\"" + RelNs + "/image\" Target=\"" + target +
                           "\"/></Relationships>";
  const std::string body =
      "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"1828800\" cy=\"1828800\"/><wp:docPr id=\"1\" name=\"P\"/>"
      "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
      "<pic:nvPicPr><pic:cNvPr id=\"1\" name=\"p\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip "
      "r:embed=\"rId9\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" "
      "y=\"0\"/><a:ext cx=\"1828800\" cy=\"1828800\"/></a:xfrm><a:prstGeom prst=\"rect\"/></pic:spPr></pic:pic>"
      "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
  return MadeDocuments_zip(
      {{"[Content_Types].xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
        "ContentType=\"application/xml\"/><Default Extension=\"png\" ContentType=\"image/png\"/><Override "
        "PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "</Types>"},
       {"_rels/.rels", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                                   "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                   "<Relationship Id=\"rId1\" Type=\"") +
                           RelNs + "/officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
       {"word/_rels/document.xml.rels", rels},
       {"word/media/p.png", redPng()},
       {"word/document.xml",
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
                    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
                    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                    "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" xmlns:r=\"") +
            RelNs + "\"><w:body>" + body + "</w:body></w:document>"}});
}

// A presentation whose slide holds a picture of most of its page.
std::string slideWithPicture(const std::string &target) {
  const std::string picture =
      "<p:pic><p:nvPicPr><p:cNvPr id=\"5\" name=\"Picture 4\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>"
      "<a:blip r:embed=\"rId2\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr><a:xfrm><a:off "
      "x=\"914400\" y=\"914400\"/><a:ext cx=\"7315200\" cy=\"5029200\"/></a:xfrm><a:prstGeom prst=\"rect\">"
      "<a:avLst/></a:prstGeom></p:spPr></p:pic>";
  return MadeDocuments_presentationPackage(
      picture, std::string("<Relationship Id=\"rId2\" Type=\"") + RelNs + "/image\" Target=\"" + target + "\"/>",
      {{"ppt/media/p.png", redPng()}}, {{"/ppt/media/p.png", "image/png"}});
}

// A workbook of one sheet reached by the target, its cell A1 holding text.
std::string workbookWithSheetAt(const std::string &target) {
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  return MadeDocuments_zip(
      {{"[Content_Types].xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
        "ContentType=\"application/xml\"/><Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/><Override "
        "PartName=\"/xl/worksheets/sheet1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>"},
       {"_rels/.rels", rels + "<Relationship Id=\"rId1\" Type=\"" + RelNs +
                           "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
       {"xl/workbook.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"" + main + "\" xmlns:r=\"" +
                               RelNs + "\"><sheets><sheet name=\"Only\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
       {"xl/_rels/workbook.xml.rels", rels + "<Relationship Id=\"rId1\" Type=\"" + RelNs + "/worksheet\" Target=\"" +
                                          target + "\"/></Relationships>"},
       {"xl/worksheets/sheet1.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + main +
                                        "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Found "
                                        "here</t></is></c></row></sheetData></worksheet>"}});
}

struct Made {
  const char *name;
  std::string bytes;
};

int redPixels(const OpenHarness_Image &image) {
  int n = 0;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) {
      uint32_t v = image.at(x, y);
      n += (v >> 16 & 255) > 200 && (v >> 8 & 255) < 60 && (v & 255) < 60;
    }
  return n;
}

int darkPixels(const OpenHarness_Image &image) {
  int n = 0;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) n += (image.at(x, y) & 255) < 96 && (image.at(x, y) >> 8 & 255) < 96;
  return n;
}

// The document's page on the screen (below the bars and left of the slide
// strip, which move on their own time) is the same for the long target as
// for the plain one; the plain one shows its content.
TEST(LongTargets, DotSegmentsResolveToTheirPartInEachFormat) {
  const std::string up = repeated("a/../", 200000), here = repeated("./", 300000);
  struct Format {
    const char *ext;
    std::string (*make)(const std::string &);
    const char *plain; // the target as written by the format's own applications
    std::string up, here;
  } formats[] = {
      {"docx", wordWithPicture, "media/p.png", up + "media/p.png", here + "media/p.png"},
      {"pptx", slideWithPicture, "../media/p.png", "../" + up + "media/p.png", here + "../media/p.png"},
      {"xlsx", workbookWithSheetAt, "worksheets/sheet1.xml", up + "worksheets/sheet1.xml",
       here + "worksheets/../worksheets/sheet1.xml"},
  };
  char root[] = "/tmp/long-targets-XXXXXX";
  ASSERT_NE(mkdtemp(root), nullptr);
  std::vector<OpenHarness_File> files;
  for (const Format &f : formats) {
    for (const char *kind : {"plain", "up", "here"}) {
      std::string target = kind[0] == 'p' ? std::string(f.plain) : kind[0] == 'u' ? f.up : f.here;
      std::string bytes = f.make(target), dir = std::string(root) + "/" + kind;
      mkdir(dir.c_str(), 0700);
      std::string name = std::string(kind) + "/made." + f.ext;
      FILE *out = fopen((std::string(root) + "/" + name).c_str(), "wb");
      ASSERT_NE(out, nullptr);
      fwrite(bytes.data(), 1, bytes.size(), out);
      fclose(out);
      files.push_back({name, "", ""});
    }
  }
  OpenHarness_Batch b = OpenHarness_openEach(root, files, true);
  std::filesystem::remove_all(root);
  ASSERT_TRUE(b.ran) << b.output;
  EXPECT_TRUE(b.clean) << b.findings;
  ASSERT_EQ(b.files.size(), files.size()) << b.output;
  for (size_t i = 0; i < b.files.size(); i++) {
    const OpenHarness_Opened &o = b.files[i];
    SCOPED_TRACE(o.name);
    EXPECT_TRUE(o.ended) << o.trace;
    EXPECT_EQ(o.loadCode, 0) << o.trace;
  }
  for (size_t i = 0; i + 2 < b.files.size(); i += 3) {
    OpenHarness_Image plain;
    ASSERT_TRUE(OpenHarness_readPng(b.files[i].png, &plain)) << b.files[i].trace;
    if (i < 6) EXPECT_GT(redPixels(plain), 5000) << b.files[i].name;
    else EXPECT_GT(darkPixels(plain), 100) << b.files[i].name;
    for (size_t k = 1; k <= 2; k++) {
      SCOPED_TRACE(b.files[i + k].name);
      OpenHarness_Image image;
      ASSERT_TRUE(OpenHarness_readPng(b.files[i + k].png, &image)) << b.files[i + k].trace;
      ASSERT_EQ(image.width, plain.width);
      ASSERT_EQ(image.height, plain.height);
      int differ = 0;
      for (int y = 140; y < image.height; y++)
        for (int x = 0; x < 860 && x < image.width; x++) differ += image.at(x, y) != plain.at(x, y);
      EXPECT_EQ(differ, 0);
    }
  }
}


// A word-processing package whose main part holds head (between the
// document's and the body's start tags) and body.
std::string wordPackage(const std::string &head, const std::string &body) {
  return MadeDocuments_wordPackage(body, head);
}

// The last "FileViewer: page n/count" line of a trace.
std::string lastPageLine(const std::string &trace) {
  size_t at = trace.rfind("FileViewer: page ");
  if (at == std::string::npos) return "";
  return trace.substr(at, trace.find('\n', at) - at);
}

TEST(ReadAheadDecoys, SectionsInCommentsInstructionsAndCdataAreNotTaken) {
  const std::string decoySection =
      "<w:sectPr><w:pgSz w:w=\"3000\" w:h=\"3000\"/><w:pgMar w:top=\"200\" w:right=\"200\" w:bottom=\"200\" "
      "w:left=\"200\"/></w:sectPr></w:pPr>";
  std::string prose;
  for (int i = 0; i < 90; i++)
    prose += "<w:p><w:r><w:t xml:space=\"preserve\">Paragraph " + std::to_string(i) +
             " of a document whose own page is a letter page.</w:t></w:r></w:p>";
  const std::string ownSection = "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" "
                                 "w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\"/></w:sectPr>";
  const struct {
    const char *name;
    std::string decoy;
  } kinds[] = {
      {"comment", "<!-- " + decoySection + " -->"},
      {"instruction", "<?note " + decoySection + " ?>"},
      {"cdata", "<w:p><w:r><w:t><![CDATA[" + decoySection + "]]></w:t></w:r></w:p>"},
  };
  char root[] = "/tmp/read-ahead-decoys-XXXXXX";
  ASSERT_NE(mkdtemp(root), nullptr);
  std::vector<OpenHarness_File> files;
  for (const auto &k : kinds) {
    for (const char *road : {"ahead", "once"}) {
      std::string dir = std::string(root) + "/" + road;
      mkdir(dir.c_str(), 0700);
      std::string bytes = wordPackage(road[0] == 'o' ? "<!-- read in one pass -->" : "", k.decoy + prose + ownSection);
      std::string name = std::string(road) + "/" + k.name + ".docx";
      FILE *out = fopen((std::string(root) + "/" + name).c_str(), "wb");
      ASSERT_NE(out, nullptr);
      fwrite(bytes.data(), 1, bytes.size(), out);
      fclose(out);
      files.push_back({name, "", ""});
    }
  }
  OpenHarness_Batch b = OpenHarness_openEach(root, files, true, 768, 1024);
  std::filesystem::remove_all(root);
  ASSERT_TRUE(b.ran) << b.output;
  EXPECT_TRUE(b.clean) << b.findings;
  ASSERT_EQ(b.files.size(), files.size()) << b.output;
  for (size_t i = 0; i + 1 < b.files.size(); i += 2) {
    const OpenHarness_Opened &ahead = b.files[i], &once = b.files[i + 1];
    SCOPED_TRACE(ahead.name);
    ASSERT_EQ(ahead.loadCode, 0) << ahead.trace;
    ASSERT_EQ(once.loadCode, 0) << once.trace;
    // A few letter pages, not dozens of small ones.
    EXPECT_EQ(lastPageLine(ahead.trace), lastPageLine(once.trace)) << ahead.trace;
    std::string line = lastPageLine(once.trace);
    ASSERT_NE(line.find('/'), std::string::npos) << once.trace;
    int count = atoi(line.c_str() + line.find('/') + 1);
    EXPECT_GE(count, 2) << once.trace;
    EXPECT_LE(count, 4) << once.trace;
    OpenHarness_Image a, o;
    ASSERT_TRUE(OpenHarness_readPng(ahead.png, &a)) << ahead.trace;
    ASSERT_TRUE(OpenHarness_readPng(once.png, &o)) << once.trace;
    ASSERT_EQ(a.width, o.width);
    ASSERT_EQ(a.height, o.height);
    // The page below the bars (which show the file's name and the clock).
    int differ = 0;
    for (int y = 140; y < a.height; y++)
      for (int x = 0; x < a.width; x++) differ += a.at(x, y) != o.at(x, y);
    EXPECT_EQ(differ, 0);
  }
}

// Indents and spacing far past any page, as a damaged document gives them:
// each paragraph is laid out (its text shown) and the sanitizers see no
// overflow.
TEST(ExtremeLengths, ParagraphIndentsAndSpacingLayOutWithoutOverflow) {
  const char *const INT_MAX_TEXT = "2147483647", *const INT_MIN_TEXT = "-2147483648";
  std::string body;
  for (const char *k : {"left", "right", "firstLine"})
    for (const char *v : {INT_MAX_TEXT, INT_MIN_TEXT})
      body += std::string("<w:p><w:pPr><w:ind w:") + k + "=\"" + v + "\"/></w:pPr><w:r><w:t>" + k + "</w:t></w:r></w:p>";
  for (const char *k : {"before", "after", "line"})
    body += std::string("<w:p><w:pPr><w:spacing w:") + k + "=\"" + INT_MAX_TEXT + "\"/></w:pPr><w:r><w:t>" + k +
            "</w:t></w:r></w:p>";
  body += "<w:p><w:pPr><w:ind w:left=\"" + std::string(2 * 1024 * 1024, '9') + "\"/></w:pPr><w:r><w:t>digits</w:t>"
          "</w:r></w:p><w:p><w:r><w:t>The last paragraph.</w:t></w:r></w:p>";
  char root[] = "/tmp/extreme-lengths-XXXXXX";
  ASSERT_NE(mkdtemp(root), nullptr);
  std::string bytes = wordPackage("", body);
  FILE *out = fopen((std::string(root) + "/lengths.docx").c_str(), "wb");
  ASSERT_NE(out, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), out);
  fclose(out);
  OpenHarness_Batch b = OpenHarness_openEach(root, {{"lengths.docx", "", ""}}, true);
  std::filesystem::remove_all(root);
  ASSERT_TRUE(b.ran) << b.output;
  EXPECT_TRUE(b.clean) << b.findings;
  ASSERT_EQ(b.files.size(), 1u) << b.output;
  EXPECT_EQ(b.files[0].loadCode, 0) << b.files[0].trace;
  EXPECT_EQ(b.output.find("runtime error"), std::string::npos) << b.output;
}


// A word-processing package whose main part declares the namespaces a
// made body may use (w, r, mc, v, o, w10, wp, a, pic, wps, w14).
std::string wordWithNamespaces(const std::string &body) {
  const std::string document =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
      "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
      "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
      "xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
      "xmlns:w10=\"urn:schemas-microsoft-com:office:word\" "
      "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
      "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
      "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" mc:Ignorable=\"w14\"><w:body>" +
      body + "</w:body></w:document>";
  return MadeDocuments_zip(
      {{"[Content_Types].xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
        "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "</Types>"},
       {"_rels/.rels", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                                   "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                   "<Relationship Id=\"rId1\" Type=\"") +
                           RelNs + "/officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
       {"word/document.xml", document}});
}

// A document and the twin whose screen it must give, each written into its
// own folder under root ("made" and "twin") under the same name.
struct Twins {
  std::string name, made, twin;
};

// Opens every pair in one viewer process (the made documents first, then
// their twins) and expects each made document to load, its screen below
// the bars to be its twin's, and the sanitizers to report nothing.
void expectTwinScreens(const char *folderTemplate, const std::vector<Twins> &pairs, int width = 1024,
                       int height = 768) {
  std::string root = folderTemplate;
  ASSERT_NE(mkdtemp(root.data()), nullptr);
  std::vector<OpenHarness_File> files;
  for (const char *side : {"made", "twin"}) {
    mkdir((root + "/" + side).c_str(), 0700);
    for (const Twins &t : pairs) {
      std::string name = std::string(side) + "/" + t.name;
      FILE *out = fopen((root + "/" + name).c_str(), "wb");
      ASSERT_NE(out, nullptr);
      const std::string &bytes = side[0] == 'm' ? t.made : t.twin;
      fwrite(bytes.data(), 1, bytes.size(), out);
      fclose(out);
      files.push_back({name, "", ""});
    }
  }
  OpenHarness_Batch b = OpenHarness_openEach(root, files, true, width, height);
  std::filesystem::remove_all(root);
  ASSERT_TRUE(b.ran) << b.output;
  EXPECT_TRUE(b.clean) << b.findings;
  EXPECT_EQ(b.output.find("runtime error"), std::string::npos) << b.output;
  ASSERT_EQ(b.files.size(), files.size()) << b.output;
  const size_t n = pairs.size();
  for (size_t i = 0; i < n; i++) {
    const OpenHarness_Opened &made = b.files[i], &twin = b.files[i + n];
    SCOPED_TRACE(made.name);
    ASSERT_EQ(twin.loadCode, 0) << twin.trace;
    EXPECT_EQ(made.loadCode, 0) << made.trace;
    EXPECT_EQ(lastPageLine(made.trace), lastPageLine(twin.trace));
    OpenHarness_Image m, t;
    ASSERT_TRUE(OpenHarness_readPng(made.png, &m)) << made.trace;
    ASSERT_TRUE(OpenHarness_readPng(twin.png, &t)) << twin.trace;
    ASSERT_EQ(m.width, t.width);
    ASSERT_EQ(m.height, t.height);
    // The page below the bars, left of the slide strip (which fills on its
    // own time).
    int differ = 0;
    for (int y = 140; y < m.height; y++)
      for (int x = 0; x < 860 && x < m.width; x++) differ += m.at(x, y) != t.at(x, y);
    EXPECT_EQ(differ, 0);
  }
}

// A table whose grid has the widths given (twips, as written), each cell
// (one a column) with a word of text, with the table's width and indent
// written when given.
std::string gridTable(const std::vector<std::string> &widths, const std::string &tblW, const std::string &tblInd,
                      const std::string &inner = "") {
  std::string t = "<w:tbl><w:tblPr>";
  if (!tblW.empty()) t += "<w:tblW w:w=\"" + tblW + "\" w:type=\"dxa\"/>";
  if (!tblInd.empty()) t += "<w:tblInd w:w=\"" + tblInd + "\" w:type=\"dxa\"/>";
  t += "<w:tblBorders><w:top w:val=\"single\" w:sz=\"8\"/><w:left w:val=\"single\" w:sz=\"8\"/><w:bottom "
       "w:val=\"single\" w:sz=\"8\"/><w:right w:val=\"single\" w:sz=\"8\"/><w:insideV w:val=\"single\" "
       "w:sz=\"8\"/></w:tblBorders></w:tblPr><w:tblGrid>";
  for (const std::string &w : widths) t += "<w:gridCol w:w=\"" + w + "\"/>";
  t += "</w:tblGrid><w:tr>";
  size_t cells = widths.size() < 3 ? widths.size() : 3;
  for (size_t k = 0; k < cells; k++)
    t += "<w:tc>" + std::string(k == 0 ? inner : "") + "<w:p><w:r><w:t>Cell" + std::to_string(k) +
         "</w:t></w:r></w:p></w:tc>";
  return t + "</w:tr></w:tbl>";
}

// Blocks on a letter page whose text starts two inches down (below the bars
// of the screen).
std::string onLetterPage(const std::string &blocks) {
  return blocks + "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"2880\" w:right=\"1440\" "
                  "w:bottom=\"1440\" w:left=\"1440\"/></w:sectPr>";
}

// A block between two paragraphs, on a letter page.
std::string withText(const std::string &block) {
  return onLetterPage("<w:p><w:r><w:t>Before the table.</w:t></w:r></w:p>" + block +
                      "<w:p><w:r><w:t>After the table.</w:t></w:r></w:p>");
}

// Tables nested depth deep, each of one column as wide as width (twips)
// with that width as the table's too.
std::string nestedTables(int depth, const std::string &width) {
  std::string inner;
  for (int i = 0; i < depth; i++) inner = gridTable({width}, width, "", inner);
  return inner;
}

// The longest length the layout keeps, 512 inches, in twips.
const char *const LongestTwips = "737280";

TEST(ExtremeLengths, TableGridsAndIndentsLayOutAsTheLongestTheLayoutKeeps) {
  const std::string big = "2147483647", longest = LongestTwips;
  std::vector<Twins> pairs = {
      {"grid.docx", wordWithNamespaces(withText(gridTable({"2000", big, big}, "", ""))),
       wordWithNamespaces(withText(gridTable({"2000", longest, longest}, "", "")))},
      {"wide-grid.docx",
       wordWithNamespaces(withText(gridTable(std::vector<std::string>(10000, big), "", ""))),
       wordWithNamespaces(withText(gridTable(std::vector<std::string>(10000, longest), "", "")))},
      {"nested.docx", wordWithNamespaces(withText(nestedTables(100, big))),
       wordWithNamespaces(withText(nestedTables(100, longest)))},
      {"indent.docx", wordWithNamespaces(withText(gridTable({"2000", "2000"}, "", big))),
       wordWithNamespaces(withText(gridTable({"2000", "2000"}, "", longest)))},
      {"outdent.docx", wordWithNamespaces(withText(gridTable({"2000", "2000"}, "", "-2147483648"))),
       wordWithNamespaces(withText(gridTable({"2000", "2000"}, "", "-" + longest)))},
      {"digits.docx", wordWithNamespaces(withText(gridTable({"2000", "99999999999999999999"}, "", ""))),
       wordWithNamespaces(withText(gridTable({"2000", longest}, "", "")))},
  };
  expectTwinScreens("/tmp/extreme-grids-XXXXXX", pairs);
}

// A picture anchored at an offset (EMU, as written) from its column and
// paragraph, after a line of text.
std::string anchoredPicture(const std::string &x, const std::string &y) {
  return "<w:p><w:r><w:t>A shape far away.</w:t></w:r><w:r><w:drawing><wp:anchor distT=\"0\" distB=\"0\" "
         "distL=\"0\" distR=\"0\" simplePos=\"0\" relativeHeight=\"1\" behindDoc=\"0\" locked=\"0\" "
         "layoutInCell=\"1\" allowOverlap=\"1\"><wp:simplePos x=\"0\" y=\"0\"/><wp:positionH "
         "relativeFrom=\"column\"><wp:posOffset>" +
         x + "</wp:posOffset></wp:positionH><wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>" + y +
         "</wp:posOffset></wp:positionV><wp:extent cx=\"914400\" cy=\"914400\"/><wp:wrapNone/><wp:docPr id=\"1\" "
         "name=\"S\"/><a:graphic><a:graphicData "
         "uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"><wps:wsp><wps:spPr><a:xfrm>"
         "<a:off x=\"" + x + "\" y=\"" + y + "\"/><a:ext cx=\"914400\" cy=\"914400\"/></a:xfrm><a:prstGeom "
         "prst=\"rect\"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></wps:spPr>"
         "<wps:bodyPr/></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></w:r></w:p>"
         "<w:p><w:r><w:t>The text after it.</w:t></w:r></w:p>";
}

std::string farShape(const std::string &x, const std::string &y) {
  return wordWithNamespaces(onLetterPage(anchoredPicture(x, y)));
}

// A graphic frame (a table, or a chart whose part is missing) placed at an
// offset (EMU, as written) with an extent to the end of the range.
std::string frameAt(int id, const std::string &x, const std::string &y, bool chart) {
  return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"" + std::to_string(id) +
         "\" name=\"Frame\"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"" + x +
         "\" y=\"" + y + "\"/><a:ext cx=\"9223372036854775807\" cy=\"9223372036854775807\"/></p:xfrm><a:graphic>" +
         (chart ? "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart "
                  "r:id=\"rIdMissing\"/></a:graphicData>"
                : "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/table\"><a:tbl><a:tblGrid>"
                  "<a:gridCol w=\"914400\"/></a:tblGrid><a:tr h=\"370840\"><a:tc><a:txBody><a:bodyPr/><a:p><a:r>"
                  "<a:t>Far</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc></a:tr></a:tbl></a:graphicData>") +
         "</a:graphic></p:graphicFrame>";
}

// A slide holding frames placed at an offset (EMU, as written), alone and
// in a group, beside a blue square that stays on the slide.
std::string slideWithFramesAt(const std::string &x, const std::string &y) {
  return MadeDocuments_presentationPackage(
      "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Square\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off "
      "x=\"914400\" y=\"914400\"/><a:ext cx=\"1828800\" cy=\"1828800\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/>"
      "</a:prstGeom><a:solidFill><a:srgbClr val=\"0000FF\"/></a:solidFill></p:spPr></p:sp>"
      "<p:sp><p:nvSpPr><p:cNvPr id=\"8\" name=\"Far\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"" +
      x + "\" y=\"" + y + "\"/><a:ext cx=\"914400\" cy=\"914400\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/>"
      "</a:prstGeom><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></p:spPr><p:txBody><a:bodyPr/><a:p><a:r>"
      "<a:t>Far</a:t></a:r></a:p></p:txBody></p:sp>" +
      frameAt(3, x, y, false) + frameAt(4, x, y, true) +
      "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"5\" name=\"Group\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr>"
      "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/><a:chOff x=\"0\" y=\"0\"/><a:chExt "
      "cx=\"914400\" cy=\"914400\"/></a:xfrm></p:grpSpPr>" +
      frameAt(6, x, y, false) + frameAt(7, x, y, true) + "</p:grpSp>");
}

TEST(ExtremeLengths, ShapeOffsetsAtTheEndsOfTheirRangeLayOutWithoutOverflow) {
  const std::string max = "9223372036854775807", min = "-9223372036854775808", far = "1000000000000",
                    near = "-1000000000000";
  std::vector<Twins> pairs = {
      {"right.docx", farShape(max, "0"), farShape(far, "0")},
      {"left.docx", farShape(min, "0"), farShape(near, "0")},
      {"below.docx", farShape("0", max), farShape("0", far)},
      {"above.docx", farShape("0", min), farShape("0", near)},
      {"right.pptx", slideWithFramesAt(max, "0"), slideWithFramesAt(far, "0")},
      {"left.pptx", slideWithFramesAt(min, min), slideWithFramesAt(near, near)},
  };
  expectTwinScreens("/tmp/extreme-offsets-XXXXXX", pairs);
}


// A row of cells, each holding its text.
std::string row(const std::vector<std::string> &cells) {
  std::string r = "<w:tr>";
  for (const std::string &c : cells) r += "<w:tc><w:p><w:r><w:t>" + c + "</w:t></w:r></w:p></w:tc>";
  return r + "</w:tr>";
}

// A table of rows (its grid of two columns) with stray pieces between them.
std::string table(const std::string &rows) {
  return "<w:tbl><w:tblPr><w:tblBorders><w:top w:val=\"single\" w:sz=\"8\"/><w:bottom w:val=\"single\" "
         "w:sz=\"8\"/><w:insideH w:val=\"single\" w:sz=\"8\"/></w:tblBorders></w:tblPr><w:tblGrid><w:gridCol "
         "w:w=\"3000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid>" +
         rows + "</w:tbl>";
}

// Cells standing outside any row: read as a row of one cell each, wherever
// they stand in the table, and the rest of the document shown; a long table
// (whose first page is shown while it is read) as a short one.
TEST(StrayCells, ACellOutsideARowIsReadAsARowOfItsOwn) {
  const std::string stray = "<w:tc><w:p><w:r><w:t>Stray</w:t></w:r></w:p></w:tc>", alone = row({"Stray"});
  const std::string first = row({"A1", "B1"}), second = row({"A2", "B2"});
  std::string longRows, longTwin;
  for (int i = 0; i < 60; i++) longRows += row({"Row " + std::to_string(i), "more"});
  const struct {
    const char *name;
    std::string made, twin;
  } cases[] = {
      {"first.docx", table(stray + first + second), table(alone + first + second)},
      {"between.docx", table(first + stray + second), table(first + alone + second)},
      {"last.docx", table(first + second + stray), table(first + second + alone)},
      {"control.docx", table(first + "<w:sdt><w:sdtContent>" + stray + "</w:sdtContent></w:sdt>" + second),
       table(first + "<w:sdt><w:sdtContent>" + alone + "</w:sdtContent></w:sdt>" + second)},
      {"long.docx", table(longRows + stray + longRows), table(longRows + alone + longRows)},
  };
  std::vector<Twins> pairs;
  for (const auto &c : cases)
    pairs.push_back({c.name, wordWithNamespaces(withText(c.made)), wordWithNamespaces(withText(c.twin))});
  expectTwinScreens("/tmp/stray-cells-XXXXXX", pairs);
}

// Alternate content holding the body's blocks, as the wrappers of a run's
// content hold a run's.
std::string alternate(const std::string &choiceAttributes, const std::string &choice, const std::string &fallback) {
  return "<mc:AlternateContent><mc:Choice " + choiceAttributes + ">" + choice + "</mc:Choice><mc:Fallback>" +
         fallback + "</mc:Fallback></mc:AlternateContent>";
}

// A body-level mc:AlternateContent is read from its fallback, whatever its
// choice asks: the screen is the one of the body holding the fallback.
TEST(BodyAlternateContent, TheFallbackIsReadAsTheBody) {
  const std::string paragraph = "<w:p><w:r><w:t>Read from the fallback.</w:t></w:r></w:p>";
  const std::string choice = "<w:p><w:r><w:t>Read from the choice.</w:t></w:r></w:p>";
  const std::string after = "<w:p><w:r><w:t>After the alternate content.</w:t></w:r></w:p>";
  const std::string section = "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"2880\" "
                              "w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\"/></w:sectPr>";
  const std::string sectionEnd = "<w:p><w:pPr><w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\" w:orient=\"portrait\"/>"
                                 "<w:pgMar w:top=\"4320\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"2880\"/>"
                                 "</w:sectPr></w:pPr><w:r><w:t>Its section ends here.</w:t></w:r></w:p>";
  std::string prose;
  for (int i = 0; i < 40; i++) prose += "<w:p><w:r><w:t>Paragraph " + std::to_string(i) + " of the body.</w:t></w:r></w:p>";
  const struct {
    const char *name;
    std::string body, twin;
  } cases[] = {
      {"undeclared.docx", alternate("Requires=\"zz\"", choice, paragraph) + after + section, paragraph + after + section},
      {"declared.docx", alternate("Requires=\"w14\"", choice, paragraph) + after + section, paragraph + after + section},
      {"wps.docx", alternate("Requires=\"wps\"", choice, paragraph) + after + section, paragraph + after + section},
      {"section.docx", alternate("Requires=\"wps\"", section, section), section},
      {"section-end.docx", alternate("Requires=\"wps\"", sectionEnd, sectionEnd) + after + section,
       sectionEnd + after + section},
      {"whole.docx", alternate("Requires=\"wps\"", prose + section, prose + section), prose + section},
      {"table.docx", alternate("Requires=\"wps\"", table(row({"A1", "B1"})), table(row({"A1", "B1"}))) + section,
       table(row({"A1", "B1"})) + section},
  };
  std::vector<Twins> pairs;
  for (const auto &c : cases) pairs.push_back({c.name, wordWithNamespaces(c.body), wordWithNamespaces(c.twin)});
  expectTwinScreens("/tmp/body-alternate-XXXXXX", pairs, 768, 1024);
}

// Section properties standing in a text box (VML or drawing), in alternate
// content or in a picture before the body's own are not the body's first
// section: the pages are those of the document without them.
TEST(ReadAheadDecoys, SectionsInsideTextBoxesAndPicturesAreNotTaken) {
  const std::string small = "<w:sectPr><w:pgSz w:w=\"2880\" w:h=\"2880\"/><w:pgMar w:top=\"100\" w:right=\"100\" "
                            "w:bottom=\"100\" w:left=\"100\"/></w:sectPr>";
  auto boxParagraph = [](const std::string &section) {
    return "<w:p><w:pPr>" + section + "</w:pPr><w:r><w:t>In the box.</w:t></w:r></w:p>";
  };
  auto vml = [&](const std::string &section) {
    return "<w:p><w:r><w:pict><v:shape id=\"b\" style=\"position:absolute;width:200pt;height:60pt\"><v:textbox>"
           "<w:txbxContent>" + boxParagraph(section) + "</w:txbxContent></v:textbox></v:shape></w:pict></w:r>"
           "<w:r><w:t>First paragraph.</w:t></w:r></w:p>";
  };
  auto drawing = [&](const std::string &section) {
    return "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"2540000\" cy=\"762000\"/><wp:docPr id=\"1\" "
           "name=\"B\"/><a:graphic><a:graphicData "
           "uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"><wps:wsp><wps:spPr><a:xfrm>"
           "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"2540000\" cy=\"762000\"/></a:xfrm><a:prstGeom prst=\"rect\"/>"
           "</wps:spPr><wps:txbx><w:txbxContent>" + boxParagraph(section) + "</w:txbxContent></wps:txbx><wps:bodyPr/>"
           "</wps:wsp></a:graphicData></a:graphic></wp:inline></w:drawing></w:r><w:r><w:t>First paragraph.</w:t>"
           "</w:r></w:p>";
  };
  auto both = [&](const std::string &section) {
    return "<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wp:inline><wp:extent "
           "cx=\"2540000\" cy=\"762000\"/><wp:docPr id=\"1\" name=\"B\"/><a:graphic><a:graphicData "
           "uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"><wps:wsp><wps:spPr/><wps:txbx>"
           "<w:txbxContent>" + boxParagraph(section) + "</w:txbxContent></wps:txbx><wps:bodyPr/></wps:wsp>"
           "</a:graphicData></a:graphic></wp:inline></w:drawing></mc:Choice><mc:Fallback><w:pict><v:shape id=\"b\" "
           "style=\"position:absolute;width:200pt;height:60pt\"><v:textbox><w:txbxContent>" + boxParagraph(section) +
           "</w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r><w:r><w:t>First "
           "paragraph.</w:t></w:r></w:p>";
  };
  std::string prose;
  for (int i = 0; i < 30; i++)
    prose += "<w:p><w:r><w:t>Paragraph " + std::to_string(i) + " of a letter page.</w:t></w:r></w:p>";
  // The body's own section gives its page's size alone: its margins are
  // the defaults, never the box's.
  const std::string own = "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/></w:sectPr>";
  std::vector<Twins> pairs;
  const struct {
    const char *name;
    std::string (*unused)();
  } names[] = {{"vml.docx", nullptr}, {"drawing.docx", nullptr}, {"alternate.docx", nullptr}};
  for (int k = 0; k < 3; k++) {
    auto make = [&](const std::string &section) {
      return k == 0 ? vml(section) : k == 1 ? drawing(section) : both(section);
    };
    pairs.push_back({names[k].name, wordWithNamespaces(make(small) + prose + own),
                     wordWithNamespaces(make("") + prose + own)});
  }
  expectTwinScreens("/tmp/read-ahead-boxes-XXXXXX", pairs, 768, 1024);
}


// Every corpus word-processing document beside its copy whose body's
// content stands in a body-level mc:AlternateContent (its Choice and its
// Fallback both holding it, made by tests/tools/wrap_body.py): the copy
// loads as the document does, to the same pages and screen.
TEST(BodyAlternateContent, EveryCorpusDocumentReadsAsItsWrappedCopy) {
  const std::filesystem::path corpus = std::string(KELDA_CORPUS_DIR) + "/docx";
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus";
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(corpus))
    if (e.is_regular_file() && e.path().extension() == ".docx") names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  char root[] = "/tmp/wrapped-bodies-XXXXXX";
  ASSERT_NE(mkdtemp(root), nullptr);
  const std::string tool = std::string(KELDA_SOURCE_DIR) + "/tests/tools/wrap_body.py";
  mkdir((std::string(root) + "/plain").c_str(), 0700);
  mkdir((std::string(root) + "/wrapped").c_str(), 0700);
  std::vector<std::string> wrapped;
  for (const std::string &n : names) {
    std::string to = std::string(root) + "/wrapped/" + n;
    if (system(("/usr/bin/python3 '" + tool + "' '" + (corpus / n).string() + "' '" + to + "'").c_str()) != 0)
      continue; // no body to wrap (a damaged or protected package)
    std::filesystem::copy_file(corpus / n, std::string(root) + "/plain/" + n);
    wrapped.push_back(n);
  }
  ASSERT_GE(wrapped.size(), names.size() / 2) << "too few documents could be wrapped";
  std::vector<OpenHarness_File> files;
  for (const char *side : {"plain/", "wrapped/"})
    for (const std::string &n : wrapped) files.push_back({side + n, "", ""});
  OpenHarness_Batch b = OpenHarness_openEach(root, files, true, 768, 1024);
  std::filesystem::remove_all(root);
  ASSERT_TRUE(b.ran) << b.output;
  EXPECT_TRUE(b.clean) << b.findings;
  ASSERT_EQ(b.files.size(), files.size()) << b.output;
  const size_t n = wrapped.size();
  for (size_t i = 0; i < n; i++) {
    const OpenHarness_Opened &plain = b.files[i], &copy = b.files[i + n];
    SCOPED_TRACE(copy.name);
    EXPECT_EQ(copy.loadCode, plain.loadCode) << copy.trace;
    if (plain.loadCode != 0 || copy.loadCode != 0) continue;
    EXPECT_EQ(lastPageLine(copy.trace), lastPageLine(plain.trace));
    OpenHarness_Image a, c;
    ASSERT_TRUE(OpenHarness_readPng(plain.png, &a)) << plain.trace;
    ASSERT_TRUE(OpenHarness_readPng(copy.png, &c)) << copy.trace;
    ASSERT_EQ(a.width, c.width);
    ASSERT_EQ(a.height, c.height);
    int differ = 0;
    for (int y = 140; y < a.height; y++)
      for (int x = 0; x < a.width; x++) differ += a.at(x, y) != c.at(x, y);
    EXPECT_EQ(differ, 0);
  }
}

} // namespace
