// The .docx writer: its value maps against the reader's, the property
// writers, the text filter, and whole documents read by the .docx reader,
// saved and read back by python-docx (with lxml) and by the reader again.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "libraries/drawing/edr_picture.h"
#include "libraries/edr/tree/edr_clone.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_image.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/editing/edr_sel_text.h"
#include "libraries/export/wordml_export.h"
#include "libraries/files/file.h"
#include "libraries/files/file_fss.h"
#include "libraries/streams/file_zip.h"
#include "libraries/files/url.h"
#include "libraries/ooxml/ooxml_context.h"
#include "libraries/ooxml/ooxml_values.h"
#include "libraries/ooxml/tests/ooxml_structure.h"
#include "libraries/ooxml/tests/opc_fixture.h"
#include "libraries/ooxml/wordml/document_reader.h"
#include "libraries/ooxml/wordml/paragraph_pr.h"
#include "libraries/ooxml/wordml/run_pr.h"
#include "libraries/ooxml/wordml/section_pr.h"
#include "libraries/ooxml/wordml/wordml_records.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/streams/xml_writer.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"
#include "libraries/export/tests/docx_fixture.h"

namespace {

/* ---- value maps ---- */

// Every string a map gives reads back, through the reader's parser, as the
// value it was given for.
TEST(DocxMaps, EveryNameReadsBackAsItsValue) {
  const struct {
    const char *name;
    const char *(*map)(int32_t);
    int (*parse)(const char *);
    int count;
  } maps[] = {
      {"numberFormat", Export_Schema_MapSt_numberFormat, Schema_ParseSt_numberFormat, 64},
      {"multiLevelType", Export_Schema_MapSt_multiLevelType, Schema_ParseSt_multiLevelType, 3},
      {"levelSuffix", Export_Schema_MapSt_levelSuffix, Schema_ParseSt_levelSuffix, 3},
      {"underline", Export_Schema_MapSt_underline, Schema_ParseSt_underline, 18},
      {"verticalAlign", Export_Schema_MapSt_verticalAlign, Schema_ParseSt_vertAlign, 3},
      {"tabJc", Export_Schema_MapSt_tabJc, Schema_ParseSt_tabJc, 7},
      {"tabTlc", Export_Schema_MapSt_tabTlc, Schema_ParseSt_tabTlc, 6},
      {"lineSpacingRule", Export_Schema_MapSt_lineSpacingRule, Schema_ParseSt_lineSpacingRule, 3},
      {"jc", Export_Schema_MapSt_jc, Schema_ParseSt_jc, 4},
      {"tblLayoutType", Export_Schema_MapSt_tblLayoutType, Schema_ParseSt_tblLayoutType, 2},
      {"hAnchor", Export_Schema_MapSt_hAnchor, Schema_ParseSt_hAnchor, 3},
      {"xAlign", Export_Schema_MapSt_xAlign, Schema_ParseSt_xAlign, 5},
      {"tblWidth", Export_Schema_MapSt_tblWidth, Schema_ParseSt_tableWidth, 4},
      {"border", Export_Schema_MapSt_border, Schema_ParseSt_borderStyle, 25},
      {"themeColor", Export_Schema_MapSt_themeColor, Schema_ParseSt_themeColor, 17},
      {"highlightColor", Export_Schema_MapSt_highlightColor, Schema_ParseSt_highlightColor, 17},
      {"hint", Export_Schema_MapSt_hint, Schema_ParseSt_hint, 3},
      {"Shd", Export_Schema_MapSt_Shd, Schema_ParseSt_shadingPattern, 38},
      {"verticalJc", Export_Schema_MapSt_verticalJc, Schema_ParseSt_verticalJc, 4},
  };
  for (const auto &m : maps) {
    for (int v = 0; v < m.count; v++) {
      // A number format of no name (or one this reader does not know) is 9.
      if (m.map == Export_Schema_MapSt_numberFormat && v == 9) {
        EXPECT_EQ(m.map(v), nullptr);
        EXPECT_EQ(m.parse("octal"), 9);
        continue;
      }
      const char *s = m.map(v);
      ASSERT_NE(s, nullptr) << m.name << " " << v;
      EXPECT_EQ(m.parse(s), v) << m.name << " " << s;
    }
    if (m.map != Export_Schema_MapSt_border) {
      EXPECT_EQ(m.map(m.count), nullptr) << m.name;
      EXPECT_EQ(m.map(-1), nullptr) << m.name;
    }
  }
  EXPECT_STREQ(Export_Schema_MapSt_border(25), "none");
  EXPECT_STREQ(Export_Schema_MapSt_Shd(33), "thinHorzStripe");
  EXPECT_STREQ(Export_Schema_MapSt_Shd(35), "thinVertStripe");
  for (int v : {9, 10, 11, 12, 129, 130, 131, 132}) EXPECT_EQ(Schema_ParseSt_theme(Export_Schema_MapSt_theme(v)), v);
  for (int v : {0, 8, 13, 128, 133, 255}) EXPECT_EQ(Export_Schema_MapSt_theme(v), nullptr) << v;
  EXPECT_STREQ(Export_Schema_MapSt_merge(1), "restart");
  EXPECT_STREQ(Export_Schema_MapSt_merge(0), "continue");
  EXPECT_STREQ(Export_Schema_MapSt_onOff(7), "1");
}

TEST(DocxMaps, FormattingMaps) {
  char b[16];
  EXPECT_STREQ(Export_Schema_MapSt_cnf(5, b, sizeof b), "000000000101");
  EXPECT_EQ(Export_Schema_MapSt_cnf(5, b, 12), nullptr);
  EXPECT_EQ(Export_Schema_MapSt_cnf(4096, b, sizeof b), nullptr);
  EXPECT_EQ(Export_Schema_MapSt_cnf(5, nullptr, 16), nullptr);
  const struct {
    int32_t inches;
    const char *twips;
  } twips[] = {{65536, "1440"},
               {-32768, "-720"}, // halves round away from zero on both sides
               {0, "0"},
               {23 * 65536, "33120"}, // beyond what 32-bit arithmetic holds
               {INT32_MAX, "47185920"},
               {INT32_MIN, "-47185920"}};
  for (const auto &t : twips) EXPECT_STREQ(Export_Schema_MapSt_signedTwipsMeasure(t.inches, b, sizeof b), t.twips);
  // A length read and written again keeps its value, negative or not
  // (truncating negative halves toward zero moved such a length a twip on
  // every save).
  for (const char *read : {"-900", "-899", "-1", "-719", "899", "1441", "-31680"})
    EXPECT_STREQ(Export_Schema_MapSt_signedTwipsMeasure(Schema_ParseSt_signedTwipsMeasure(read), b, sizeof b), read);
  EXPECT_STREQ(Export_Schema_MapSt_decimalNumber(INT32_MIN, b, sizeof b), "-2147483648");
  EXPECT_STREQ(Export_Schema_MapSt_hexColor(1, 0x123456, b, sizeof b), "auto");
  EXPECT_STREQ(Export_Schema_MapSt_hexColor(0, 0x00FF0A, b, sizeof b), "00FF0A");
  EXPECT_STREQ(Export_Schema_MapSt_uCharHexNumber(0xF04A, b, sizeof b), "F04A");
}

/* ---- property writers ---- */

std::string written(std::function<int(XmlWriter *)> write, int *result = nullptr) {
  XmlWriter *w = nullptr;
  EXPECT_EQ(XmlWriter_createInMemory(nullptr, &w), 0);
  if (w == nullptr) return "";
  int err = write(w);
  if (result != nullptr) *result = err;
  else EXPECT_EQ(err, 0);
  const char *bytes = nullptr;
  size_t length = 0;
  XmlWriter_finish(w);
  XmlWriter_getMemory(w, &bytes, &length);
  std::string out(bytes != nullptr ? bytes : "", length);
  XmlWriter_destroy(w);
  return out;
}

TEST(DocxProperties, RunProperties) {
  const struct {
    const char *name;
    std::function<void(RunPr *)> set;
    const char *xml;
  } cases[] = {
      {"nothing set", [](RunPr *) {}, ""},
      {"bold on", [](RunPr *r) { RunPr_set(r, RunPr_Bold), RunPr_setValue(r, RunPr_Bold, 1); }, "<w:rPr><w:b/></w:rPr>"},
      {"bold off", [](RunPr *r) { RunPr_set(r, RunPr_Bold), RunPr_setValue(r, RunPr_Bold, 0); },
       "<w:rPr><w:b w:val=\"0\"/></w:rPr>"},
      {"auto colour without theme",
       [](RunPr *r) { RunPr_set(r, RunPr_Color), r->colorAuto = 1, r->themeColor = 17; },
       "<w:rPr><w:color w:val=\"auto\"/></w:rPr>"},
      {"theme colour with shade",
       [](RunPr *r) { RunPr_set(r, RunPr_Color), r->color = 0x1F3864, r->themeColor = 0, r->themeShade = 0xBF,
                      RunPr_set(r, RunPr_ThemeShade); },
       "<w:rPr><w:color w:val=\"1F3864\" w:themeColor=\"accent1\" w:themeShade=\"BF\"/></w:rPr>"},
      {"east Asian theme font only", [](RunPr *r) { RunPr_set(r, RunPr_ThemeEastAsia), r->themeEastAsia = 11; },
       "<w:rPr><w:rFonts w:eastAsiaTheme=\"majorEastAsia\"/></w:rPr>"},
      {"shading outside the map is left out",
       [](RunPr *r) { RunPr_set(r, RunPr_Shading), r->shdPattern = 38, RunPr_set(r, RunPr_Size), r->size = 24; },
       "<w:rPr><w:sz w:val=\"24\"/></w:rPr>"},
      {"shading", [](RunPr *r) { RunPr_set(r, RunPr_Shading), r->shdPattern = 33, r->shdFill = 0xFF0000; },
       "<w:rPr><w:shd w:val=\"thinHorzStripe\" w:color=\"000000\" w:fill=\"FF0000\"/></w:rPr>"},
      {"highlight and underline outside their maps",
       [](RunPr *r) { RunPr_set(r, RunPr_Highlight), r->highlight = 17, RunPr_set(r, RunPr_Underline), r->underline = 18; },
       "<w:rPr></w:rPr>"},
      {"order: style, colour, fonts, toggles, size",
       [](RunPr *r) {
         RunPr_setRStyle(r, "Emph");
         RunPr_setFontAscii(r, "Arial");
         RunPr_set(r, RunPr_Italic), RunPr_setValue(r, RunPr_Italic, 1);
         RunPr_set(r, RunPr_Size), r->size = 20;
         RunPr_set(r, RunPr_Emboss), RunPr_setValue(r, RunPr_Emboss, 1);
       },
       "<w:rPr><w:rStyle w:val=\"Emph\"/><w:rFonts w:ascii=\"Arial\"/><w:i/><w:emboss/><w:sz w:val=\"20\"/></w:rPr>"},
  };
  for (const auto &c : cases) {
    RunPr r;
    RunPr_initialise(&r);
    c.set(&r);
    std::string xml = written([&](XmlWriter *w) { return Export_RunPr_write(&r, w); });
    // An empty container comes out as a self-closed element.
    std::string expected = c.xml;
    if (expected == "<w:rPr></w:rPr>") expected = "<w:rPr/>";
    EXPECT_EQ(xml, expected) << c.name;
    RunPr_finalise(&r);
  }
}

TEST(DocxProperties, ParagraphAndSectionProperties) {
  ParagraphPr p;
  ParagraphPr_initialise(nullptr, &p);
  p.mask |= ParagraphPr_Jc;
  p.jc = 4; // not given: left
  ParagraphPr_addBorder(&p, 7, 0); // a side past the map is left out
  ParagraphPr_addBorder(&p, 2, 3);
  ParagraphPr_addTab(&p, 720, 6, 7);
  p.mask |= ParagraphPr_Before | ParagraphPr_LineRule;
  p.before = 240;
  p.lineRule = 3; // not given: left out
  EXPECT_EQ(written([&](XmlWriter *w) { return Export_ParagraphPr_write(&p, nullptr, nullptr, w); }),
            "<w:pPr><w:pBdr><w:bottom w:val=\"dotted\"/></w:pBdr><w:tabs><w:tab w:val=\"left\" w:leader=\"none\" "
            "w:pos=\"720\"/></w:tabs><w:spacing w:before=\"240\"/><w:jc w:val=\"left\"/></w:pPr>");
  ParagraphPr_finalise(&p);
  EXPECT_EQ(written([&](XmlWriter *w) { return Export_ParagraphPr_write(nullptr, nullptr, nullptr, w); }), "<w:pPr/>");

  SectionPr s;
  SectionPr_initialise(&s);
  SectionPr_setHeaderFooterRelIds(&s, "rId8", 2);
  s.mask |= SectionPr_PageWidth | SectionPr_PageHeight | SectionPr_Columns | SectionPr_PgNumFmt | SectionPr_Left;
  s.pageWidth = 11906;
  s.pageHeight = 16838;
  s.left = 1440;
  s.colCount = 1;
  s.colSpace = 708;
  s.equalWidth = 1;
  s.pgNumFmt = 9; // none
  EXPECT_EQ(written([&](XmlWriter *w) { return Export_SectionPr_write(&s, w); }),
            "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId8\"/><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
            "<w:pgMar w:left=\"1440\"/><w:cols w:space=\"708\"/></w:sectPr>");
  SectionPr_finalise(&s);
}

// Characters XML forbids never reach the file; pairs stay, lone halves
// become U+FFFD, the controls the text writer turns into elements stay.
TEST(DocxText, ForbiddenCharactersAreFiltered) {
  const std::u16string in = u"a\u0007b\u000Cc\u0013d\tE\n\u000B\r\uFFFEf\uFFFF\U0001F600\xD800g\xDC00";
  const std::u16string out = u"abcd\tE\n\u000B\rf\U0001F600\uFFFDg\uFFFD";
  std::vector<uint16_t> buffer(in.size());
  size_t n = Export_filterUnicode((const uint16_t *)in.data(), in.size(), buffer.data());
  EXPECT_EQ(std::u16string((const char16_t *)buffer.data(), n), out);
  char *utf8 = nullptr;
  ASSERT_EQ(Export_getCleanUtf8("x\x07y", &utf8), 0);
  EXPECT_STREQ(utf8, "xy");
  Pal_Mem_free(utf8);
}

/* ---- whole documents ---- */

const char *kHeader = "<?xml version=\"1.0\"?><w:hdr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                      "<w:p><w:r><w:t>Header text</w:t></w:r></w:p></w:hdr>";
const char *kFooter = "<?xml version=\"1.0\"?><w:ftr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                      "<w:p><w:r><w:t>Footer text</w:t></w:r></w:p></w:ftr>";
const char *kNumbering =
    "<?xml version=\"1.0\"?><w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:abstractNum w:abstractNumId=\"0\"><w:multiLevelType w:val=\"hybridMultilevel\"/><w:lvl w:ilvl=\"0\">"
    "<w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:suff w:val=\"space\"/><w:lvlText w:val=\"%1.\"/>"
    "<w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr></w:lvl></w:abstractNum>"
    "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>";

const char *kSect1 = "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId5\"/><w:pgSz w:w=\"12240\" "
                     "w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\" "
                     "w:header=\"720\" w:footer=\"720\"/></w:sectPr>";
const char *kSect2 = "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId5\"/><w:footerReference "
                     "w:type=\"default\" r:id=\"rId6\"/><w:pgSz w:w=\"15840\" w:h=\"12240\"/><w:pgMar w:top=\"720\" "
                     "w:right=\"720\" w:bottom=\"720\" w:left=\"720\" w:header=\"360\" w:footer=\"360\"/></w:sectPr>";

class DocxSaveFixture : public DocxSave {
protected:
  // Typed text, a run made bold, a new link and a picture of PIC.PNG.
  void edit(Edr *doc, Edr_Obj root) {

    // root > section 0 > paragraph 1 > run 0 > text
    Edr_Obj text = childAt(doc, root, {0, 1, 0, 0});
    ASSERT_NE(text, nullptr);
    const std::u16string typed = u"Typed\u0007 text\xD800";
    ASSERT_EQ(Edr_Obj_setText(doc, text, (const uint16_t *)typed.data(), (int32_t)typed.size()), 0);
    Edr_Obj_releaseHandle(doc, text);
    // The third run becomes bold.
    Edr_Obj run = childAt(doc, root, {0, 1, 2});
    ASSERT_NE(run, nullptr);
    Edr_StyleRule *rule = nullptr;
    ASSERT_EQ(Edr_Obj_getStyleRule(doc, run, &rule), 0);
    if (rule == nullptr) {
      ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
    }
    ASSERT_EQ(Wordml_addKeywordProperty(rule, Edr_StyleP_FontWeight, Edr_StyleV_Bold), 0);
    int32_t none = 0;
    ASSERT_EQ(Edr_Obj_setGroupStyles(doc, run, &none, 1), 0);
    ASSERT_EQ(Edr_Obj_setGroupStyleRule(doc, run, 2, rule), 0);
    Edr_Obj_releaseHandle(doc, run);
    // A new link and a picture at the end of the last paragraph.
    Edr_Obj paragraph = childAt(doc, root, {1, 0});
    ASSERT_NE(paragraph, nullptr);
    Edr_Obj link = nullptr, linkRun = nullptr;
    ASSERT_EQ(Edr_Primitive_group(doc, paragraph, Edr_InsertPosition_FirstChild,
                                  Wordml_Group_Hyperlink, &link), 0);
    ASSERT_EQ(Edr_Primitive_group(doc, link, Edr_InsertPosition_LastChild, Wordml_Group_TextGroup,
                                  &linkRun), 0);
    ASSERT_EQ(Edr_Primitive_text(doc, linkRun, Edr_InsertPosition_LastChild, nullptr,
                                 (const uint16_t *)u"new link", 8), 0);
    Url *target = Url_createFromUtf8("http://example.org/new");
    ASSERT_EQ(Edr_Obj_setHyperlink(doc, link, target, 0), 0);
    Url_destroy(target);
    Edr_Obj drawing = nullptr, picture = nullptr, image = nullptr;
    ASSERT_EQ(Edr_Primitive_group(doc, link, Edr_InsertPosition_After,
                                  Wordml_Group_DrawingPicture, &drawing), 0);
    ASSERT_EQ(Edr_Primitive_group(doc, drawing, Edr_InsertPosition_LastChild, 0, &picture), 0);
    Url *png = url("PIC.PNG");
    // Without a running update queue the image is made but not queued.
    Edr_Obj_setImageUrlAttrs(doc, picture, &image, png, 0, 0, 0);
    ASSERT_NE(image, nullptr);
    Url_destroy(png);
    ASSERT_EQ(Edr_Obj_setPictureSize(doc, picture, 131072, 65536), 0);
    ASSERT_EQ(Edr_Obj_setPictureTextWrap(doc, picture, Edr_StyleV_Inline, 0, 0), 0);
    for (Edr_Obj o : {link, linkRun, drawing, picture, image, paragraph})
      if (o != nullptr) Edr_Obj_releaseHandle(doc, o);
  }
  void writeFixture(const std::string &name) {
    std::string body =
        "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>Title</w:t></w:r></w:p>"
        "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>Bold</w:t></w:r><w:r><w:rPr><w:i/><w:sz w:val=\"28\"/><w:rFonts "
        "w:ascii=\"Arial\" w:hAnsi=\"Arial\"/></w:rPr><w:t xml:space=\"preserve\"> tab</w:t><w:tab/><w:t>here</w:t></w:r>"
        "<w:r><w:t>a</w:t><w:br/><w:t>b</w:t><w:tab/><w:t>c</w:t></w:r>"
        "<w:hyperlink r:id=\"rId9\"><w:r><w:t>link</w:t></w:r></w:hyperlink></w:p>"
        "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr><w:r><w:t>Item</w:t>"
        "</w:r></w:p>"
        "<w:tbl><w:tblPr><w:tblW w:w=\"5000\" w:type=\"pct\"/><w:tblInd w:w=\"1440\" w:type=\"dxa\"/><w:tblLook "
        "w:val=\"04A0\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"2880\"/><w:gridCol w:w=\"2880\"/></w:tblGrid>"
        "<w:tr><w:tc><w:tcPr><w:tcW w:w=\"2880\" w:type=\"dxa\"/></w:tcPr><w:p><w:r><w:t>A1</w:t></w:r></w:p></w:tc>"
        "<w:tc><w:p><w:r><w:t>B1</w:t></w:r></w:p></w:tc></w:tr><w:tr><w:trPr><w:trHeight w:val=\"400\"/></w:trPr>"
        "<w:tc><w:tcPr><w:vMerge w:val=\"restart\"/></w:tcPr><w:p><w:r><w:t>A2</w:t></w:r></w:p></w:tc><w:tc><w:p/>"
        "</w:tc></w:tr></w:tbl>"
        "<w:p><w:pPr>" + std::string(kSect1) + "</w:pPr><w:r><w:t>End of one</w:t></w:r></w:p>"
        "<w:p><w:r><w:t>Second section</w:t></w:r></w:p>" + kSect2;
    writePackage(name, {{"/word/document.xml", document(body)},
                        {"/word/_rels/document.xml.rels",
                         rels(rel("rId1", "styles", "styles.xml") + rel("rId5", "header", "header1.xml") +
                              rel("rId6", "footer", "footer1.xml") + rel("rId7", "numbering", "numbering.xml") +
                              rel("rId9", "hyperlink", "http://example.com/a%20b", true) +
                              rel("rId10", "hyperlink", "http://unused.example.com/", true))},
                        {"/word/header1.xml", kHeader},
                        {"/word/footer1.xml", kFooter},
                        {"/word/numbering.xml", kNumbering}});
  }
};

// An unchanged document comes back as python-docx and the reader saw it:
// texts, run formatting, the table, sections, headers and footers; package
// parts stay byte for byte; the namespaces of the source root are kept.
TEST_F(DocxSaveFixture, UnchangedDocumentReadsTheSame) {
  if (!havePythonDocx()) GTEST_SKIP() << "no python-docx";
  writeFixture("in.docx");
  ASSERT_EQ(roundTrip("in.docx", "out.docx"), 0);
  std::string before = dump("in.docx"), after = dump("out.docx");
  EXPECT_NE(before.find("T\t0\t0\tA1|B1"), std::string::npos) << before;
  EXPECT_EQ(after.find("X\t"), std::string::npos) << after;
  EXPECT_EQ(after, before);
  EXPECT_EQ(readerTree("out.docx"), readerTree("in.docx"));
  EXPECT_EQ(part("out.docx", "docProps/core.xml"), part("in.docx", "docProps/core.xml"));
  EXPECT_EQ(part("out.docx", "word/styles.xml"), part("in.docx", "word/styles.xml"));
  std::string xml = part("out.docx", "word/document.xml");
  EXPECT_NE(xml.find("xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\""), std::string::npos);
  EXPECT_NE(xml.find("mc:Ignorable=\"wps\""), std::string::npos);
  EXPECT_NE(xml.find("<w:tblInd w:w=\"1440\" w:type=\"dxa\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<w:tblLook w:val=\"04A0\"/>"), std::string::npos);
  // Only the link the writer made is in the new relationships.
  std::string docRels = part("out.docx", "word/_rels/document.xml.rels");
  EXPECT_NE(docRels.find("http://example.com/a%20b"), std::string::npos) << docRels;
  EXPECT_EQ(docRels.find("unused.example.com"), std::string::npos) << docRels;
  // One header part for the two sections that name it.
  EXPECT_EQ(names("out.docx"), names("in.docx"));
  std::string numbering = part("out.docx", "word/numbering.xml");
  EXPECT_NE(numbering.find("<w:suff w:val=\"space\"/>"), std::string::npos) << numbering;
  EXPECT_EQ(folder(), (std::vector<std::string>{"in.docx", "out.docx"}));
}

// Typed text (with characters XML forbids), a run made bold, a new link
// and an inserted picture named in upper case reach the file.
TEST_F(DocxSaveFixture, EditsReachTheFile) {
  if (!havePythonDocx()) GTEST_SKIP() << "no python-docx";
  writeFixture("in.docx");
  shell("/usr/bin/python3 -c \"import zlib,struct,sys\n"
        "def c(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d)&0xffffffff)\n"
        "open(sys.argv[1],'wb').write(b'\\x89PNG\\r\\n\\x1a\\n'+c(b'IHDR',struct.pack('>IIBBBBB',2,2,8,2,0,0,0))"
        "+c(b'IDAT',zlib.compress(b'\\x00'+b'\\xff\\x00\\x00'*2+b'\\x00'+b'\\x00\\xff\\x00'*2))+c(b'IEND',b''))\" '" +
        dir + "/PIC.PNG'");
  ASSERT_EQ(roundTrip("in.docx", "out.docx", [&](Edr *doc, Edr_Obj root) { edit(doc, root); }), 0);
  std::string after = dump("out.docx");
  EXPECT_EQ(after.find("X\t"), std::string::npos) << after;
  EXPECT_NE(after.find("P\tTyped text\\ufffd tab\\therea\\nb\\tclink"), std::string::npos) << after;
  // The third run of the second paragraph: bold now.
  size_t p = after.find("P\tTyped");
  ASSERT_NE(p, std::string::npos);
  std::string lines = after.substr(p);
  EXPECT_NE(lines.find("R\t1\t-\t-\t-\nR\t-\t1\t28\tArial\nR\t1\t"), std::string::npos) << lines;
  std::string docRels = part("out.docx", "word/_rels/document.xml.rels");
  EXPECT_NE(docRels.find("http://example.org/new"), std::string::npos) << docRels;
  std::string xml = part("out.docx", "word/document.xml");
  EXPECT_NE(xml.find("<wp:extent cx=\"1828800\" cy=\"914400\"/>"), std::string::npos) << xml;
  std::string listing = names("out.docx");
  EXPECT_NE(listing.find("word/media/image1.png"), std::string::npos) << listing;
  EXPECT_NE(part("out.docx", "[Content_Types].xml").find("Extension=\"png\""), std::string::npos);
  EXPECT_EQ(shell("/usr/bin/python3 -c \"import docx,sys; d=docx.Document(sys.argv[1]); "
                  "print(len(d.inline_shapes), d.inline_shapes[0].width)\" '" + dir + "/out.docx'"),
            "1 1828800\n");
  std::string reread = readerTree("out.docx");
  EXPECT_NE(reread.find("'Typed text?'"), std::string::npos) << reread;
  EXPECT_NE(reread.find("12[25['new link']]9["), std::string::npos) << reread;
}

// A failing save leaves the source untouched and no file behind; two
// saves in a row over the source keep both edits.
TEST_F(DocxSaveFixture, FailedSaveKeepsSourceAndRepeatedSavesKeepEdits) {
  writeFixture("in.docx");
  std::string before = Slurp(dir + "/in.docx");
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(load(doc, root, "in.docx"), 0);
    for (int where : {1, 2}) {
      ASSERT_EQ(WordML_Export_Test_injectFailure(ctx, where), 0);
      EXPECT_NE(save(doc, "in.docx"), 0);
      EXPECT_EQ(Slurp(dir + "/in.docx"), before);
      EXPECT_EQ(folder(), std::vector<std::string>{"in.docx"});
    }
    for (const char16_t *word : {u"First", u"Again"}) {
      Edr_Obj text = childAt(doc, root, {0, 0, 0, 0});
      ASSERT_NE(text, nullptr);
      uint16_t *old = nullptr;
      ASSERT_EQ(Edr_Obj_getText(doc, text, &old), 0);
      std::u16string joined = std::u16string((const char16_t *)old) + u" " + word;
      Pal_Mem_free(old);
      ASSERT_EQ(Edr_Obj_setText(doc, text, (const uint16_t *)joined.data(), (int32_t)joined.size()), 0);
      Edr_Obj_releaseHandle(doc, text);
      ASSERT_EQ(save(doc, "in.docx"), 0);
    }
  });
  EXPECT_NE(readerTree("in.docx").find("'Title First Again'"), std::string::npos) << readerTree("in.docx");
  EXPECT_EQ(folder(), std::vector<std::string>{"in.docx"});
}

// A document the .docx reader did not make is refused with 9 and nothing
// is written; null arguments give 16.
TEST_F(DocxSave, RefusesDocumentsWithoutDocxRecords) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    Url *u = url("never.docx");
    EXPECT_EQ(WordML_Export_save(ctx, doc, u), WordML_Export_Error_NotDocx);
    EXPECT_EQ(WordML_Export_save(ctx, nullptr, u), Error_MissingArgument);
    EXPECT_EQ(WordML_Export_save(ctx, doc, nullptr), Error_MissingArgument);
    Url_destroy(u);
  });
  EXPECT_TRUE(folder().empty());
}

Pal_Thread_Semaphore saved;
int savedResult = -1;
void onSaved(void *, int *result) {
  savedResult = *result;
  Pal_Thread_semaphoreSignal(&saved);
}

// The document's background save reaches the writer.
TEST_F(DocxSaveFixture, BackgroundSave) {
  writeFixture("in.docx");
  startWorkers();
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &saved, 0, 10), 0);
    ASSERT_EQ(load(doc, root, "in.docx"), 0);
    Url *target = url("bg.docx");
    ASSERT_EQ(Edr_save(doc, target, nullptr, onSaved), 0);
    Pal_Thread_semaphoreWait(&saved);
    EXPECT_EQ(savedResult, (int)Edr_Save_Done);
    Url_destroy(target);
    Pal_Thread_semaphoreDestroy(&saved);
  });
  EXPECT_EQ(readerTree("bg.docx"), readerTree("in.docx"));
}

// Three sections naming headers A, B and A again: two parts, and the third
// section keeps its reference (it would otherwise show B).
TEST_F(DocxSave, HeadersRepeatedAcrossSectionsKeepTheirReferences) {
  if (!havePythonDocx()) GTEST_SKIP() << "no python-docx";
  auto sect = [](const char *id) {
    return std::string("<w:sectPr><w:headerReference w:type=\"default\" r:id=\"") + id +
           "\"/><w:pgSz w:w=\"12240\" w:h=\"15840\"/></w:sectPr>";
  };
  auto header = [](const char *text) {
    return std::string("<?xml version=\"1.0\"?><w:hdr xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/"
                       "2006/main\"><w:p><w:r><w:t>") + text + "</w:t></w:r></w:p></w:hdr>";
  };
  std::string body = "<w:p><w:pPr>" + sect("rId5") + "</w:pPr><w:r><w:t>one</w:t></w:r></w:p><w:p><w:pPr>" +
                     sect("rId6") + "</w:pPr><w:r><w:t>two</w:t></w:r></w:p><w:p><w:r><w:t>three</w:t></w:r></w:p>" +
                     sect("rId5");
  const char *types = "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                      "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-"
                      "officedocument.wordprocessingml.document.main+xml\"/>"
                      "<Override PartName=\"/word/hA.xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
                      "wordprocessingml.header+xml\"/><Override PartName=\"/word/hB.xml\" ContentType=\"application/"
                      "vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/></Types>";
  writePackage("in.docx", {{"/[Content_Types].xml", types},
                           {"/word/document.xml", document(body)},
                           {"/word/_rels/document.xml.rels",
                            rels(rel("rId1", "styles", "styles.xml") + rel("rId5", "header", "hA.xml") +
                                 rel("rId6", "header", "hB.xml"))},
                           {"/word/hA.xml", header("A")},
                           {"/word/hB.xml", header("B")}});
  ASSERT_EQ(roundTrip("in.docx", "out.docx"), 0);
  std::string after = dump("out.docx");
  EXPECT_NE(after.find("H\t0\theader\tA\n"), std::string::npos) << after;
  EXPECT_NE(after.find("H\t1\theader\tB\n"), std::string::npos) << after;
  EXPECT_NE(after.find("H\t2\theader\tA\n"), std::string::npos) << after;
  EXPECT_EQ(after, dump("in.docx"));
}

// Tracked deletions go back as deletions: the deleted words inside w:del
// as w:delText, without the strike-through the reader shows them with, and
// never as live text beside the inserted words; a second save keeps them so.
TEST_F(DocxSave, TrackedDeletionsStayDeleted) {
  std::string body = "<w:p><w:r><w:t xml:space=\"preserve\">keep </w:t></w:r>"
                     "<w:del w:id=\"7\" w:author=\"Ann &amp; Bo\" w:date=\"2020-01-02T03:04:05Z\"><w:r><w:rPr><w:b/></w:rPr>"
                     "<w:delText xml:space=\"preserve\">gone </w:delText><w:tab/><w:delText>too</w:delText></w:r></w:del>"
                     "<w:ins w:id=\"8\" w:author=\"Ann\"><w:r><w:t>new</w:t></w:r></w:ins>"
                     "<w:moveFrom w:id=\"9\" w:author=\"Ann\"><w:r><w:t>moved</w:t></w:r></w:moveFrom></w:p>"
                     "<w:p><w:pPr><w:rPr><w:del w:id=\"5\" w:author=\"Ann\"/></w:rPr></w:pPr><w:r><w:t>joined</w:t></w:r></w:p>"
                     "<w:p><w:pPr><w:rPr><w:b/><w:del w:id=\"6\" w:author=\"Bo\"/></w:rPr></w:pPr></w:p>";
  writePackage("in.docx", {{"/word/document.xml", document(body)}});
  ASSERT_EQ(roundTrip("in.docx", "out.docx"), 0);
  ASSERT_EQ(roundTrip("out.docx", "again.docx"), 0);
  for (const char *name : {"out.docx", "again.docx"}) {
    SCOPED_TRACE(name);
    std::string xml = part(name, "word/document.xml");
    size_t del = xml.find("<w:del w:id=\"7\" w:author=\"Ann &amp; Bo\" w:date=\"2020-01-02T03:04:05Z\"><w:r>");
    ASSERT_NE(del, std::string::npos) << xml;
    size_t end = xml.find("</w:del>", del);
    ASSERT_NE(end, std::string::npos) << xml;
    std::string deleted = xml.substr(del, end - del);
    EXPECT_NE(deleted.find("<w:delText xml:space=\"preserve\">gone </w:delText><w:tab/>"), std::string::npos) << deleted;
    EXPECT_NE(deleted.find(">too</w:delText>"), std::string::npos) << deleted;
    EXPECT_NE(deleted.find("<w:b/>"), std::string::npos) << deleted;
    EXPECT_EQ(deleted.find("<w:t "), std::string::npos) << deleted;
    EXPECT_EQ(deleted.find("strike"), std::string::npos) << deleted;
    // Text moved away goes back deleted from here.
    EXPECT_NE(xml.find("<w:del w:id=\"9\" w:author=\"Ann\"><w:r><w:delText xml:space=\"preserve\">moved</w:delText>"),
              std::string::npos)
        << xml;
    // Deleted paragraph marks stay deleted, before the mark's formatting.
    EXPECT_NE(xml.find("<w:pPr><w:rPr><w:del w:id=\"5\" w:author=\"Ann\"/></w:rPr></w:pPr>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<w:pPr><w:rPr><w:del w:id=\"6\" w:author=\"Bo\"/><w:b/></w:rPr></w:pPr>"), std::string::npos)
        << xml;
    // The live text is what it was.
    EXPECT_EQ(xml.find("gone", end), std::string::npos) << xml;
    EXPECT_NE(xml.find(">new</w:t>", end), std::string::npos) << xml;
    // The live text as python-docx reads it (the inserted run stands in
    // its w:ins, so the text is taken from every w:t of the paragraph).
    if (havePythonDocx())
      EXPECT_EQ(shell("/usr/bin/python3 -c \"import docx,sys\nfrom docx.oxml.ns import qn\n"
                      "p=docx.Document(sys.argv[1]).paragraphs[0]._p\n"
                      "print(''.join(t.text or '' for t in p.iter(qn('w:t'))))\" '" + dir + "/" + name + "'"),
                "keep new\n");
  }
}

// The w:ins elements of each XML part of the package at path, as
// "part=count" lines for the parts holding any (nothing for a package or
// part that does not parse); with authors, each line also lists the
// distinct author and date pairs of the part's w:ins.
std::string insertionCounts(const std::string &path, bool authors = false) {
  return shell("/usr/bin/python3 -c \"import zipfile,sys\nfrom lxml import etree\n"
               "w='{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'\n"
               "try: z=zipfile.ZipFile(sys.argv[1])\nexcept Exception: sys.exit(0)\n"
               "for n in sorted(z.namelist()):\n"
               "  if not n.endswith('.xml'): continue\n"
               "  try: e=list(etree.fromstring(z.read(n)).iter(w+'ins'))\n"
               "  except Exception: continue\n"
               "  a=sorted(set((i.get(w+'author') or '')+'@'+(i.get(w+'date') or '') for i in e))\n"
               "  if e: print(n+'='+str(len(e))+(' '+'|'.join(a) if sys.argv[2]=='1' else ''))\" '" +
               path + "' " + (authors ? "1" : "0") + " 2>&1");
}

// What a save under allocation failures needs.
struct OomSave {
  Kelda_Context *ctx;
  Edr *doc;
};

// A document of tracked insertions and deletions side by side, written to
// dir/name: seven w:ins and three w:del around runs and in paragraph marks,
// one w:ins around a whole link and one inside a link.
class DocxTracked : public DocxSave {
protected:
  void writeTracked(const std::string &name) {
    std::string body =
        "<w:p><w:r><w:t xml:space=\"preserve\">keep </w:t></w:r>"
        "<w:ins w:id=\"11\" w:author=\"Ann &amp; Bo\" w:date=\"2021-02-03T04:05:06Z\"><w:r><w:rPr><w:b/></w:rPr>"
        "<w:t xml:space=\"preserve\">added </w:t></w:r><w:bookmarkStart w:id=\"0\" w:name=\"here\"/><w:r><w:t>twice</w:t>"
        "</w:r><w:bookmarkEnd w:id=\"0\"/></w:ins>"
        "<w:del w:id=\"12\" w:author=\"Cy\" w:date=\"2021-02-03T04:05:07Z\"><w:r><w:delText>gone</w:delText></w:r></w:del>"
        "<w:ins w:id=\"13\" w:author=\"Dee\"><w:del w:id=\"14\" w:author=\"Eve\"><w:r><w:delText>brief</w:delText></w:r>"
        "</w:del></w:ins><w:ins w:id=\"15\" w:author=\"Ann\"><w:r><w:t xml:space=\"preserve\"> last</w:t></w:r></w:ins></w:p>"
        "<w:p><w:pPr><w:rPr><w:ins w:id=\"16\" w:author=\"Ann\" w:date=\"2021-02-03T04:05:08Z\"/></w:rPr></w:pPr>"
        "<w:r><w:t>split</w:t></w:r></w:p>"
        "<w:p><w:pPr><w:rPr><w:ins w:id=\"17\" w:author=\"Ann\"/><w:del w:id=\"18\" w:author=\"Bo\"/><w:b/></w:rPr></w:pPr>"
        "</w:p>"
        "<w:p><w:ins w:id=\"19\" w:author=\"Cy\"><w:hyperlink r:id=\"rId9\"><w:r><w:t>link</w:t></w:r><w:r><w:t>ed</w:t>"
        "</w:r></w:hyperlink></w:ins><w:hyperlink r:id=\"rId9\"><w:r><w:t>plain</w:t></w:r><w:ins w:id=\"20\" "
        "w:author=\"Cy\"><w:r><w:t>more</w:t></w:r></w:ins></w:hyperlink></w:p>";
    writePackage(name, {{"/word/document.xml", document(body)},
                        {"/word/_rels/document.xml.rels",
                         rels(rel("rId1", "styles", "styles.xml") + rel("rId9", "hyperlink", "http://example.com/", true))}});
  }
};

// Tracked insertions go back as insertions beside the deletions: the runs
// of one insertion inside one w:ins with its id, author and date (across a
// bookmark, and around a link inserted whole too), text inserted and then deleted inside both, and
// inserted paragraph marks (one deleted too) in their properties; a second
// save keeps them so.
TEST_F(DocxTracked, InsertionsStayInserted) {
  writeTracked("in.docx");
  ASSERT_EQ(insertionCounts(dir + "/in.docx"), "word/document.xml=7\n");
  ASSERT_EQ(roundTrip("in.docx", "out.docx"), 0);
  ASSERT_EQ(roundTrip("out.docx", "again.docx"), 0);
  for (const char *name : {"out.docx", "again.docx"}) {
    SCOPED_TRACE(name);
    std::string xml = part(name, "word/document.xml");
    for (const char *kept : {
             "<w:r><w:t xml:space=\"preserve\">keep </w:t></w:r>"
             "<w:ins w:id=\"11\" w:author=\"Ann &amp; Bo\" w:date=\"2021-02-03T04:05:06Z\"><w:r><w:rPr><w:b/></w:rPr>"
             "<w:t xml:space=\"preserve\">added </w:t></w:r><w:bookmarkStart w:id=\"0\" w:name=\"here\"/><w:r>"
             "<w:t xml:space=\"preserve\">twice</w:t></w:r></w:ins><w:bookmarkEnd w:id=\"0\"/>"
             "<w:del w:id=\"12\" w:author=\"Cy\" w:date=\"2021-02-03T04:05:07Z\"><w:r>"
             "<w:delText xml:space=\"preserve\">gone</w:delText></w:r></w:del>"
             "<w:ins w:id=\"13\" w:author=\"Dee\"><w:del w:id=\"14\" w:author=\"Eve\"><w:r>"
             "<w:delText xml:space=\"preserve\">brief</w:delText></w:r></w:del></w:ins>"
             "<w:ins w:id=\"15\" w:author=\"Ann\"><w:r><w:t xml:space=\"preserve\"> last</w:t></w:r></w:ins>",
             "<w:pPr><w:rPr><w:ins w:id=\"16\" w:author=\"Ann\" w:date=\"2021-02-03T04:05:08Z\"/></w:rPr></w:pPr>"
             "<w:r><w:t xml:space=\"preserve\">split</w:t></w:r>",
             "<w:pPr><w:rPr><w:ins w:id=\"17\" w:author=\"Ann\"/><w:del w:id=\"18\" w:author=\"Bo\"/><w:b/></w:rPr></w:pPr>",
             // A link inserted whole stays inside one w:ins; an insertion
             // inside a link stays inside it.
             "<w:ins w:id=\"19\" w:author=\"Cy\"><w:hyperlink ",
             "<w:r><w:t xml:space=\"preserve\">link</w:t></w:r><w:r><w:t xml:space=\"preserve\">ed</w:t></w:r></w:hyperlink>"
             "</w:ins><w:hyperlink ",
             "<w:r><w:t xml:space=\"preserve\">plain</w:t></w:r><w:ins w:id=\"20\" w:author=\"Cy\"><w:r>"
             "<w:t xml:space=\"preserve\">more</w:t></w:r></w:ins></w:hyperlink>"})
      EXPECT_NE(xml.find(kept), std::string::npos) << kept << "\n" << xml;
    EXPECT_EQ(insertionCounts(dir + "/" + name), "word/document.xml=7\n");
    // Read back, the runs carry their changes as they were read.
    EXPECT_EQ(readerTree(name), readerTree("in.docx"));
  }
}

// Every allocation failure while saving tracked changes ends with an
// error and frees what the save made; the clean run writes every w:ins.
TEST_F(DocxTracked, EveryAllocationFailureEndsCleanly) {
  writeTracked("in.docx");
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(load(doc, root, "in.docx"), 0);
    ASSERT_EQ(save(doc, "out.docx"), 0);
    OomSave data = {ctx, doc};
    Pal_Mem_Test_Report report = {};
    int fault = Pal_Mem_Test_everyFailure(
        [](void *d) {
          OomSave *o = (OomSave *)d;
          Url *u = Url_createFromUtf8("file://localhost/in.docx");
          int err = u == nullptr ? 1 : WordML_Export_save(o->ctx, o->doc, u);
          Url_destroy(u);
          return err;
        },
        &data, Pal_Mem_Test_AllowRecovery | Pal_Mem_Test_OnlyThatOne, &report);
    EXPECT_EQ(fault, 0) << "allocation " << report.failedAt << " fault " << report.fault << " result "
                        << report.result << " leaked " << report.leakedBytes;
  });
  EXPECT_EQ(insertionCounts(dir + "/in.docx"), "word/document.xml=7\n");
  EXPECT_EQ(readerTree("in.docx"), readerTree("out.docx"));
}

// The text of every text object under obj, in document order.
std::u16string modelText(Edr *doc, Edr_Obj obj) {
  if (Edr_Obj_isText(doc, obj)) {
    uint16_t *t = nullptr;
    Edr_Obj_getText(doc, obj, &t);
    std::u16string out = t != nullptr ? std::u16string((const char16_t *)t) : u"";
    Pal_Mem_free(t);
    return out;
  }
  std::u16string out;
  Edr_Obj child = nullptr;
  Edr_Obj_getFirstChild(doc, obj, &child);
  while (child != nullptr) {
    out += modelText(doc, child);
    Edr_Obj next = nullptr;
    Edr_Obj_getNextSibling(doc, child, &next);
    Edr_Obj_releaseHandle(doc, child);
    child = next;
  }
  return out;
}

// A non-breaking hyphen and a soft hyphen read as U+2011 and U+00AD in the
// run's text, beside a non-breaking space kept as U+00A0, also next to each
// other, at a run's ends and in a deleted run; a save writes the two
// elements back at their places (never the characters inside w:t), keeps
// the space as it was, and the saved document reads back the same.
TEST_F(DocxSave, HyphensAndNonBreakingSpacesSurviveASave) {
  std::string body = "<w:p><w:r><w:t>co</w:t><w:noBreakHyphen/><w:t>op</w:t><w:softHyphen/>"
                     "<w:t xml:space=\"preserve\">er\xC2\xA0" "ate</w:t></w:r>"
                     "<w:r><w:softHyphen/><w:noBreakHyphen/><w:tab/><w:t>x</w:t><w:noBreakHyphen/></w:r>"
                     "<w:del w:id=\"3\" w:author=\"Ann\"><w:r><w:delText>de</w:delText><w:softHyphen/>"
                     "<w:delText>l</w:delText></w:r></w:del></w:p>";
  writePackage("in.docx", {{"/word/document.xml", document(body)}});
  auto readText = [&](const std::string &name) {
    std::u16string text;
    withDoc([&](Edr *&doc, Edr_Obj root) {
      ASSERT_EQ(load(doc, root, name), 0);
      text = modelText(doc, root);
    });
    return text;
  };
  const std::u16string expected = u"co\u2011op\u00ADer\u00A0" u"ate" u"\u00AD\u2011\tx\u2011" u"de\u00ADl\u2029";
  EXPECT_EQ(readText("in.docx"), expected);
  ASSERT_EQ(roundTrip("in.docx", "out.docx"), 0);
  std::string xml = part("out.docx", "word/document.xml");
  for (const char *kept :
       {"<w:r><w:t xml:space=\"preserve\">co</w:t><w:noBreakHyphen/><w:t xml:space=\"preserve\">op</w:t>"
        "<w:softHyphen/><w:t xml:space=\"preserve\">er\xC2\xA0" "ate</w:t></w:r>",
        "<w:r><w:softHyphen/><w:noBreakHyphen/><w:tab/><w:t xml:space=\"preserve\">x</w:t><w:noBreakHyphen/></w:r>",
        "<w:r><w:delText xml:space=\"preserve\">de</w:delText><w:softHyphen/>"
        "<w:delText xml:space=\"preserve\">l</w:delText></w:r>"})
    EXPECT_NE(xml.find(kept), std::string::npos) << kept << "\n" << xml;
  EXPECT_EQ(xml.find("\xE2\x80\x91"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("\xC2\xAD"), std::string::npos) << xml;
  EXPECT_EQ(readText("out.docx"), expected);
}

int occurrences(const std::string &text, const std::string &what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) n++;
  return n;
}

// Rows, cells and tables of equal properties share their records in the
// model: each is still saved with its own properties, and a cell changed
// before the save (a grid span) keeps the change to itself.
TEST_F(DocxSave, SharedTableRecordsAreSavedForEachRowAndCell) {
  std::string body;
  for (int table = 0; table < 2; table++) {
    body += "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"2000\"/>"
            "<w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid>";
    for (int r = 0; r < 30; r++) {
      body += std::string("<w:tr w:rsidR=\"") + (r == 12 ? "00B2" : "00A1") + "\">";
      for (int c = 0; c < 3; c++) {
        body += std::string("<w:tc><w:tcPr><w:tcW w:w=\"") + (c == 2 ? "3000" : "2000") + "\" w:type=\"dxa\"/>";
        if (r == 20 && c == 1) body += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"00FF00\"/>";
        body += "</w:tcPr><w:p><w:r><w:t>" + std::to_string(r) + "." + std::to_string(c) + "</w:t></w:r></w:p></w:tc>";
      }
      body += "</w:tr>";
    }
    body += "</w:tbl><w:p/>";
  }
  writePackage("in.docx", {{"/word/document.xml", document(body)}});
  ASSERT_EQ(roundTrip("in.docx", "out.docx", [](Edr *doc, Edr_Obj root) {
              // The first table's third row's first cell spans two columns.
              std::vector<Edr_Obj> cells;
              std::function<void(Edr_Obj)> walk = [&](Edr_Obj o) {
                Edr_Obj child = nullptr;
                Edr_Obj_getFirstChild(doc, o, &child);
                while (child != nullptr) {
                  int32_t type = -1;
                  if (!Edr_Obj_isText(doc, child) && Edr_Obj_getGroupType(doc, child, &type) == 0) {
                    if (type == Wordml_Group_TableCell) cells.push_back(child);
                    walk(child);
                  }
                  Edr_Obj next = nullptr;
                  Edr_Obj_getNextSibling(doc, child, &next);
                  if (type != Wordml_Group_TableCell) Edr_Obj_releaseHandle(doc, child);
                  child = next;
                }
              };
              walk(root);
              ASSERT_EQ(cells.size(), 180u);
              Wordml_TableCell *c = Opaque_Edr_writableTableCell(doc, cells[6], nullptr);
              ASSERT_NE(c, nullptr);
              TableCellPr_setGridSpan(&c->tcPr, 2);
              for (Edr_Obj o : cells) Edr_Obj_releaseHandle(doc, o);
            }),
            0);
  std::string xml = part("out.docx", "word/document.xml");
  EXPECT_EQ(occurrences(xml, "<w:tc>"), 180) << xml;
  EXPECT_EQ(occurrences(xml, "<w:tcW w:w=\"2000\" w:type=\"dxa\"/>"), 120) << xml;
  EXPECT_EQ(occurrences(xml, "<w:tcW w:w=\"3000\" w:type=\"dxa\"/>"), 60) << xml;
  EXPECT_EQ(occurrences(xml, "w:fill=\"00FF00\""), 2) << xml;
  EXPECT_EQ(occurrences(xml, "<w:gridSpan w:val=\"2\"/>"), 1) << xml;
  EXPECT_EQ(occurrences(xml, "w:rsidR=\"00A1\""), 58) << xml;
  EXPECT_EQ(occurrences(xml, "w:rsidR=\"00B2\""), 2) << xml;
  EXPECT_EQ(occurrences(xml, "<w:gridCol w:w=\"3000\"/>"), 2) << xml;
}

// An inserted picture goes back inside its w:ins and a deleted one inside
// its w:del, never as a live picture.
TEST_F(DocxSave, TrackedPicturesKeepTheirChanges) {
  auto drawing = [](const char *id) {
    return std::string("<w:r><w:drawing><wp:inline><wp:extent cx=\"914400\" cy=\"914400\"/><wp:docPr id=\"") + id +
           "\" name=\"Picture\"/><a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
           "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic xmlns:pic=\""
           "http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:nvPicPr><pic:cNvPr id=\"0\" name=\"a.png\"/>"
           "<pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"rId7\"/><a:stretch><a:fillRect/></a:stretch>"
           "</pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/></a:xfrm>"
           "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic>"
           "</wp:inline></w:drawing></w:r>";
  };
  writePixelPng("image.png");
  std::string body = "<w:p><w:ins w:id=\"31\" w:author=\"Ann\">" + drawing("1") + "</w:ins><w:del w:id=\"32\" "
                     "w:author=\"Bo\" w:date=\"2021-02-03T04:05:06Z\">" + drawing("2") + "</w:del></w:p>";
  writePicturePackage("in.docx", " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\"",
                      body);
  ASSERT_EQ(roundTrip("in.docx", "out.docx"), 0);
  std::string xml = part("out.docx", "word/document.xml");
  // Each picture's run stands in its change: the first inserted, the
  // second deleted.
  const std::string run = "<w:r><w:drawing>", insertion = "<w:ins w:id=\"31\" w:author=\"Ann\">",
                    deletion = "<w:del w:id=\"32\" w:author=\"Bo\" w:date=\"2021-02-03T04:05:06Z\">";
  size_t first = xml.find(run), second = xml.find(run, first + 1);
  ASSERT_NE(second, std::string::npos) << xml;
  EXPECT_EQ(xml.find(run, second + 1), std::string::npos) << xml;
  EXPECT_EQ(xml.compare(first - insertion.size(), insertion.size(), insertion), 0) << xml;
  EXPECT_EQ(xml.compare(second - deletion.size(), deletion.size(), deletion), 0) << xml;
  EXPECT_EQ(insertionCounts(dir + "/out.docx"), "word/document.xml=1\n");
}

// A picture read from the file is written back from its kept markup: its
// relationship id and image part stay, an attribute in a prefix only the
// source root declares stays well-formed, and a new size reaches wp:extent.
TEST_F(DocxSave, KeptPictureMarkup) {
  if (!havePythonDocx()) GTEST_SKIP() << "no python-docx";
  writePixelPng("image.png");
  std::string drawing =
      "<w:p><w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" wp14:anchorId=\"1A2B3C4D\"><wp:extent cx=\"914400\" "
      "cy=\"914400\"/><wp:docPr id=\"1\" name=\"Picture 1\"/><a:graphic xmlns:a=\"http://schemas.openxmlformats.org/"
      "drawingml/2006/main\"><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic "
      "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:nvPicPr><pic:cNvPr id=\"0\" "
      "name=\"image.png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"rId7\"/><a:stretch><a:fillRect/>"
      "</a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/></a:xfrm>"
      "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline>"
      "</w:drawing></w:r></w:p>";
  writePicturePackage("in.docx",
                      " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
                      " xmlns:wp14=\"http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing\"",
                      drawing);
  ASSERT_EQ(roundTrip("in.docx", "out.docx",
                      [&](Edr *doc, Edr_Obj root) {
                        Edr_Obj picture = childAt(doc, root, {0, 0, 0, 0});
                        ASSERT_NE(picture, nullptr);
                        EXPECT_EQ(Edr_Obj_setPictureSize(doc, picture, 131072, 65536), 0);
                        Edr_Obj_releaseHandle(doc, picture);
                      }),
            0);
  std::string after = dump("out.docx");
  EXPECT_EQ(after.find("X\t"), std::string::npos) << after;
  std::string xml = part("out.docx", "word/document.xml");
  EXPECT_NE(xml.find("wp14:anchorId=\"1A2B3C4D\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("<a:blip r:embed=\"rId7\"/>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<wp:extent cx=\"1828800\" cy=\"914400\"/>"), std::string::npos) << xml;
  EXPECT_EQ(part("out.docx", "word/media/image1.png"), part("in.docx", "word/media/image1.png"));
  EXPECT_EQ(shell("/usr/bin/python3 -c \"import docx,sys; d=docx.Document(sys.argv[1]); "
                  "print(len(d.inline_shapes), d.inline_shapes[0].width)\" '" + dir + "/out.docx'"),
            "1 1828800\n");
}

// A picture pasted from another document names that package's
// relationship and prefixes in its kept markup: it is written with a new
// relationship to a copy of its image (content type and all), while the
// target's own picture keeps its markup, and the file opens again.
TEST_F(DocxSave, PictureFromAnotherDocument) {
  if (!havePythonDocx()) GTEST_SKIP() << "no python-docx";
  // Two one-pixel pictures, blue and red.
  writePixelPng("own.png", "\\x00\\x00\\xff");
  writePixelPng("pasted.png");
  auto drawing = [](const char *id, const char *extra) {
    return std::string("<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\"") + extra +
           "><wp:extent cx=\"914400\" cy=\"914400\"/><wp:docPr id=\"1\" name=\"Picture 1\"/><a:graphic "
           "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:graphicData uri=\"http://schemas."
           "openxmlformats.org/drawingml/2006/picture\"><pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/"
           "drawingml/2006/picture\"><pic:nvPicPr><pic:cNvPr id=\"0\" name=\"p\"/><pic:cNvPicPr/></pic:nvPicPr>"
           "<pic:blipFill><a:blip r:embed=\"" + id + "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr>"
           "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/></a:xfrm><a:prstGeom prst=\"rect\">"
           "<a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
  };
  auto root = [](const std::string &declarations, const std::string &body) {
    return std::string("<?xml version=\"1.0\"?><w:document ") + kW +
           " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\"" + declarations +
           "><w:body>" + body + "</w:body></w:document>";
  };
  // The source: its picture is rId7, in a prefix only its root declares,
  // and in a part whose name the target uses for another image.
  writePackage("source.docx",
               {{"/word/document.xml",
                 root(" xmlns:wp14=\"http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing\"",
                      "<w:p>" + drawing("rId7", " wp14:anchorId=\"1A2B3C4D\"") + "</w:p>")},
                {"/word/_rels/document.xml.rels",
                 rels(rel("rId1", "styles", "styles.xml") + rel("rId7", "image", "media/image1.png"))},
                {"/word/media/image1.png", Slurp(dir + "/pasted.png")}});
  // The target: rId7 is its header, image1.png its own picture, and no
  // default type for .png.
  const char *types = "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                      "content-types\"><Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-"
                      "package.relationships+xml\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                      "<Override PartName=\"/word/media/image1.png\" ContentType=\"image/png\"/>"
                      "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-"
                      "officedocument.wordprocessingml.document.main+xml\"/></Types>";
  writePackage("target.docx", {{"/[Content_Types].xml", types},
                               {"/word/document.xml",
                                root("", "<w:p><w:r><w:t>Target</w:t></w:r>" + drawing("rId8", "") + "</w:p>")},
                               {"/word/_rels/document.xml.rels",
                                rels(rel("rId1", "styles", "styles.xml") + rel("rId7", "header", "header1.xml") +
                                     rel("rId8", "image", "media/image1.png"))},
                               {"/word/header1.xml", kHeader},
                               {"/word/media/image1.png", Slurp(dir + "/own.png")}});
  // The drawing's run, pasted last into the target's paragraph.
  ASSERT_EQ(pasteRunAndSave("source.docx", "target.docx", "out.docx"), 0);
  std::string after = dump("out.docx");
  EXPECT_EQ(after.find("X\t"), std::string::npos) << after;
  // The target's picture keeps its markup; the pasted one has a relationship
  // of its own to a copy of its image.
  std::string xml = part("out.docx", "word/document.xml");
  EXPECT_NE(xml.find("<a:blip r:embed=\"rId8\"/>"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("r:embed=\"rId7\""), std::string::npos) << xml;
  EXPECT_EQ(shell("/usr/bin/python3 -c \"import docx,sys\n"
                  "d=docx.Document(sys.argv[1])\n"
                  "for s in d.inline_shapes:\n"
                  "  b=d.part.related_parts[s._inline.graphic.graphicData.pic.blipFill.blip.embed].blob\n"
                  "  print(b==open(sys.argv[2],'rb').read(), b==open(sys.argv[3],'rb').read())\" '" +
                  dir + "/out.docx' '" + dir + "/own.png' '" + dir + "/pasted.png'"),
            "True False\nFalse True\n");
  // The copy's type is the image's whole MIME type.
  std::string written = part("out.docx", "[Content_Types].xml");
  EXPECT_NE(written.find("<Default Extension=\"png\" ContentType=\"image/png\"/>"), std::string::npos) << written;
}

// A picture pasted from another document is saved with the image it had
// when it was copied, through a clip of its own, whatever becomes of the
// source file afterwards; a picture whose image could not be taken then
// and is gone at the save fails the save, leaving no file behind.
TEST_F(DocxSave, PastedPictureOutlivesItsSource) {
  if (!havePythonDocx()) GTEST_SKIP() << "no python-docx";
  writePixelPng("other.png", "\\x00\\x00\\xff");
  writePixelPng("pasted.png");
  const std::string drawing =
      "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"914400\" cy=\"914400\"/><wp:docPr id=\"1\" name=\"P\"/>"
      "<a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:graphicData uri=\"http://"
      "schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/"
      "drawingml/2006/picture\"><pic:nvPicPr><pic:cNvPr id=\"0\" name=\"p\"/><pic:cNvPicPr/></pic:nvPicPr>"
      "<pic:blipFill><a:blip r:embed=\"rId7\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr>"
      "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/></a:xfrm><a:prstGeom prst=\"rect\">"
      "<a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
  auto source = [&](const std::string &image) {
    writePicturePackage("source.docx",
                        " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\"", drawing,
                        image);
  };
  // What happens to the source file, and when: after the copy into the
  // clip, or before it (the image cannot be taken then).
  struct Case {
    const char *name;
    bool beforeCopy, overwrite;
  } cases[] = {{"deleted", false, false}, {"overwritten", false, true}, {"gone before the copy", true, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    shell("rm -f '" + dir + "/out.docx'");
    source("pasted.png");
    writePackage("target.docx", {{"/word/document.xml", document("<w:p><w:r><w:t>Target</w:t></w:r></w:p>")}});
    auto change = [&] {
      if (c.overwrite) source("other.png");
      else shell("rm -f '" + dir + "/source.docx'");
    };
    int saved = -1;
    withDoc([&](Edr *&target, Edr_Obj targetRoot) {
      ASSERT_EQ(Fs_Systems_registerPackFss(ctx, 1), 0);
      Edr *from = nullptr, *clip = nullptr;
      Edr_Obj fromRoot = nullptr, clipRoot = nullptr;
      ASSERT_EQ(Edr_create(ctx, &from, &fromRoot), 0);
      ASSERT_EQ(Edr_create(ctx, &clip, &clipRoot), 0);
      ASSERT_EQ(load(from, fromRoot, "source.docx"), 0);
      ASSERT_EQ(load(target, targetRoot, "target.docx"), 0);
      if (c.beforeCopy) change();
      // root > section > paragraph > the drawing's run: copied into the
      // clip, the source closed, then pasted into the target's paragraph.
      Edr_Obj run = childAt(from, fromRoot, {0, 0, 0});
      ASSERT_NE(run, nullptr);
      Edr_Obj held = nullptr;
      ASSERT_EQ(Edr_Obj_cloneCreate(from, run, 1, clip, &held), 0);
      Edr_Obj_releaseHandle(from, run);
      Edr_Obj_releaseHandle(from, fromRoot);
      Edr_destroy(from);
      if (!c.beforeCopy) change();
      Edr_Obj paragraph = childAt(target, targetRoot, {0, 0});
      ASSERT_NE(paragraph, nullptr);
      Edr_Obj copy = nullptr;
      ASSERT_EQ(Edr_Obj_cloneCreate(clip, held, 1, target, &copy), 0);
      EXPECT_EQ(Edr_insertObject(target, paragraph, Edr_InsertPosition_LastChild, copy, nullptr), 0);
      for (Edr_Obj o : {copy, paragraph}) Edr_Obj_releaseHandle(target, o);
      Edr_Obj_destroy(clip, held);
      Edr_Obj_releaseHandle(clip, clipRoot);
      Edr_destroy(clip);
      saved = save(target, "out.docx");
      Fs_Systems_registerPackFss(ctx, 0);
    });
    if (c.beforeCopy) {
      EXPECT_NE(saved, 0);
      EXPECT_EQ(access((dir + "/out.docx").c_str(), F_OK), -1);
      continue;
    }
    EXPECT_EQ(saved, 0);
    if (saved != 0) continue;
    EXPECT_EQ(shell("/usr/bin/python3 -c \"import docx,sys\n"
                    "d=docx.Document(sys.argv[1])\n"
                    "print(d.paragraphs[0].text, len(d.inline_shapes))\n"
                    "for s in d.inline_shapes:\n"
                    "  b=d.part.related_parts[s._inline.graphic.graphicData.pic.blipFill.blip.embed].blob\n"
                    "  print(b==open(sys.argv[2],'rb').read())\" '" +
                    dir + "/out.docx' '" + dir + "/pasted.png'"),
              "Target 1\nTrue\n");
  }
}

// A drawing that is not a picture, pasted from another document: its kept
// markup is written when it names no relationship of its package and
// declares the prefixes it uses (or uses only those every part declares);
// otherwise nothing of it can be written soundly.
TEST_F(DocxSave, DrawingFromAnotherDocument) {
  if (!havePythonDocx()) GTEST_SKIP() << "no python-docx";
  // A locked canvas holding an ellipse, its prefixes declared where used.
  const std::string shape =
      "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\"><wp:extent cx=\"914400\" cy=\"457200\"/><wp:docPr id=\"5\" "
      "name=\"Canvas 5\"/><a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:graphicData "
      "uri=\"http://schemas.openxmlformats.org/drawingml/2006/lockedCanvas\"><lc:lockedCanvas xmlns:lc=\"http://schemas."
      "openxmlformats.org/drawingml/2006/lockedCanvas\"><a:nvGrpSpPr><a:cNvPr id=\"0\" name=\"\"/><a:cNvGrpSpPr/>"
      "</a:nvGrpSpPr><a:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"457200\"/><a:chOff x=\"0\" "
      "y=\"0\"/><a:chExt cx=\"914400\" cy=\"457200\"/></a:xfrm></a:grpSpPr><a:sp><a:nvSpPr><a:cNvPr id=\"2\" "
      "name=\"Oval\"/><a:cNvSpPr/></a:nvSpPr><a:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" "
      "cy=\"457200\"/></a:xfrm><a:prstGeom prst=\"ellipse\"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr "
      "val=\"FF0000\"/></a:solidFill></a:spPr></a:sp></lc:lockedCanvas></a:graphicData></a:graphic></wp:inline>"
      "</w:drawing></w:r>";
  writePackage("source.docx",
               {{"/word/document.xml",
                 std::string("<?xml version=\"1.0\"?><w:document ") + kW +
                     " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\"><w:body>"
                     "<w:p>" + shape + "</w:p></w:body></w:document>"}});
  writePackage("target.docx", {{"/word/document.xml", document("<w:p><w:r><w:t>Target</w:t></w:r></w:p>")}});
  ASSERT_EQ(pasteRunAndSave("source.docx", "target.docx", "out.docx"), 0);
  std::string xml = part("out.docx", "word/document.xml");
  EXPECT_NE(xml.find("<a:prstGeom prst=\"ellipse\">"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<lc:lockedCanvas xmlns:lc="), std::string::npos) << xml;
  EXPECT_EQ(shell("/usr/bin/python3 -c \"import docx,sys; print(docx.Document(sys.argv[1]).paragraphs[0].text)\" '" +
                  dir + "/out.docx'"),
            "Target\n");
}

// Every allocation failure of a small save ends with an error, frees what
// the save made and leaves source and folder as they were.
TEST_F(DocxSaveFixture, EveryAllocationFailureEndsCleanly) {
  writeFixture("in.docx");
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(load(doc, root, "in.docx"), 0);
    // A first save settles what lasts (records brought in line, caches).
    ASSERT_EQ(save(doc, "out.docx"), 0);
    OomSave data = {ctx, doc};
    Pal_Mem_Test_Report report = {};
    int fault = Pal_Mem_Test_everyFailure(
        [](void *d) {
          OomSave *o = (OomSave *)d;
          Url *u = Url_createFromUtf8("file://localhost/in.docx");
          int err = u == nullptr ? 1 : WordML_Export_save(o->ctx, o->doc, u);
          Url_destroy(u);
          return err;
        },
        &data, Pal_Mem_Test_AllowRecovery | Pal_Mem_Test_OnlyThatOne, &report);
    EXPECT_EQ(fault, 0) << "allocation " << report.failedAt << " fault " << report.fault << " result "
                        << report.result << " leaked " << report.leakedBytes;
    EXPECT_GT(report.runs, 50u);
  });
  // Every failing run left the source as it was; the last, clean run saved.
  EXPECT_EQ(readerTree("in.docx"), readerTree("out.docx"));
  // The writer's own temporary never stays behind. (The package layer's
  // part files can, when the failing allocation is in their own clean-up.)
  for (const std::string &f : folder()) EXPECT_NE(f.compare(0, 4, "docx"), 0) << f;
}

// A page-number field's result, simple or complex, goes back as one run
// (the number the reader set apart inside it is no run of its own).
TEST_F(DocxSave, PageNumberResultsStayOneRun) {
  std::string body =
      "<w:p><w:fldSimple w:instr=\" PAGE \"><w:r><w:t>1</w:t></w:r></w:fldSimple></w:p>"
      "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> PAGE \\* roman </w:instrText></w:r>"
      "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>ii</w:t></w:r>"
      "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>";
  writePackage("in.docx", {{"/word/document.xml", document(body)}});
  std::string before = readerTree("in.docx");
  ASSERT_EQ(roundTrip("in.docx", "out.docx"), 0);
  std::string xml = part("out.docx", "word/document.xml");
  EXPECT_EQ(xml.find("<w:r><w:r>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<w:r><w:t xml:space=\"preserve\">1</w:t></w:r>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<w:t xml:space=\"preserve\">ii</w:t></w:r>"), std::string::npos) << xml;
  EXPECT_EQ(readerTree("out.docx"), before);
}

/* ---- text as the XML holds it ---- */

// The story parts' text of the package at path by a walk of every w:t
// (docx_text.py), with the w:dir, w:bdo and w:customXml around it.
std::string xmlText(const std::string &path) {
  return shell("/usr/bin/python3 '" KELDA_SOURCE_DIR "/libraries/export/tests/docx_text.py' text '" + path + "' 2>&1");
}

// Runs inside w:dir, w:bdo and w:customXml (wrapping runs, hyperlinks,
// fields, bookmarks, tracked insertions and smart tags, inside hyperlinks,
// nested, in a table cell) are read as if the wrappers were not there, and a
// save keeps every w:t with the wrappers around it and the custom element's
// and smart tag's properties. Both a written document and a corpus one are
// wrapped.
TEST_F(DocxSave, RunsInsideInlineWrappersAreReadAndSaved) {
  if (!havePythonDocx()) GTEST_SKIP() << "no lxml";
  std::string body =
      "<w:p><w:r><w:t xml:space=\"preserve\">Alpha </w:t></w:r><w:bookmarkStart w:id=\"1\" w:name=\"b\"/>"
      "<w:r><w:rPr><w:b/></w:rPr><w:t>beta</w:t></w:r><w:bookmarkEnd w:id=\"1\"/></w:p>"
      "<w:p><w:r><w:t xml:space=\"preserve\">Gamma </w:t></w:r><w:hyperlink w:anchor=\"b\"><w:r><w:t>delta</w:t>"
      "</w:r></w:hyperlink><w:r><w:t xml:space=\"preserve\"> epsilon</w:t></w:r></w:p>"
      "<w:p><w:r><w:t xml:space=\"preserve\">Zeta </w:t></w:r><w:fldSimple w:instr=\" PAGE \"><w:r><w:t>1</w:t>"
      "</w:r></w:fldSimple><w:ins w:id=\"4\" w:author=\"Ann\"><w:r><w:t xml:space=\"preserve\"> eta</w:t></w:r>"
      "</w:ins></w:p>"
      "<w:tbl><w:tblGrid><w:gridCol w:w=\"2000\"/></w:tblGrid><w:tr><w:tc><w:p><w:r><w:t>Theta</w:t></w:r></w:p>"
      "</w:tc></w:tr></w:tbl><w:p><w:r><w:t>Iota</w:t></w:r></w:p>"
      "<w:p><w:r><w:t xml:space=\"preserve\">Kappa </w:t></w:r><w:smartTag w:uri=\"urn:test\" w:element=\"place\">"
      "<w:smartTagPr><w:attr w:name=\"kind\" w:val=\"city\"/></w:smartTagPr><w:r><w:t>Kyiv</w:t></w:r></w:smartTag></w:p>";
  writePackage("written.docx", {{"/word/document.xml", document(body)}});
  std::vector<std::string> sources = {"written.docx"};
  if (HaveCorpus()) {
    Spit(dir + "/corpus.docx", Slurp(std::string(KELDA_CORPUS_DIR) + "/docx/par-hyperlinks.docx"));
    sources.push_back("corpus.docx");
  }
  for (const std::string &source : sources) {
    shell("/usr/bin/python3 '" KELDA_SOURCE_DIR "/libraries/export/tests/docx_text.py' wrap '" + dir + "/" + source +
          "' '" + dir + "/wrapped.docx'");
    std::string wrapped = xmlText(dir + "/wrapped.docx");
    for (const char *mark : {"[dir rtl]", "[bdo ltr]", "[customXml note]", "[customXml outer>dir ltr]"})
      ASSERT_NE(wrapped.find(mark), std::string::npos) << source << "\n" << wrapped;
    // The reader sees the text as if nothing wrapped it.
    std::string plain = readerTree(source);
    EXPECT_NE(plain.compare(0, 6, "error "), 0) << source << " " << plain;
    EXPECT_EQ(readerTree("wrapped.docx"), plain) << source;
    ASSERT_EQ(roundTrip("wrapped.docx", "out.docx"), 0) << source;
    EXPECT_EQ(xmlText(dir + "/out.docx"), wrapped) << source;
    std::string xml = part("out.docx", "word/document.xml");
    EXPECT_NE(xml.find("<w:customXmlPr><w:attr w:name=\"kind\" w:val=\"kept\"/></w:customXmlPr>"), std::string::npos)
        << source << "\n" << xml;
    if (source == "written.docx") {
      EXPECT_NE(wrapped.find("smartTag place]Kyiv"), std::string::npos) << wrapped;
      EXPECT_NE(xml.find("<w:smartTag w:uri=\"urn:test\" w:element=\"place\"><w:smartTagPr><w:attr w:name=\"kind\" "
                         "w:val=\"city\"/></w:smartTagPr><w:r><w:t xml:space=\"preserve\">Kyiv</w:t></w:r></w:smartTag>"),
                std::string::npos)
          << xml;
    }
    EXPECT_EQ(dump("out.docx").find("X\t"), std::string::npos) << source;
    EXPECT_EQ(readerTree("out.docx"), plain) << source << "\n" << xml;
  }
}

// Every allocation failure while reading or saving markup kept as read
// (runs inside nested wrappers, a custom element's properties, property
// elements no parser reads, a resized VML shape with a text box, a moved
// anchored picture) ends with an error and leaves nothing allocated.
TEST_F(DocxSave, KeptMarkupSurvivesEveryAllocationFailure) {
  writePackage("in.docx",
               {{"/word/document.xml",
                 std::string("<?xml version=\"1.0\"?><w:document ") + kW +
                     " xmlns:v=\"urn:schemas-microsoft-com:vml\""
                     " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\"><w:body>"
                     "<w:p><w:customXml w:element=\"c\"><w:customXmlPr><w:attr w:name=\"k\" w:val=\"v\"/>"
                     "</w:customXmlPr><w:dir w:val=\"rtl\"><w:r><w:t>a</w:t></w:r><w:bdo w:val=\"ltr\"><w:r>"
                     "<w:t>b</w:t></w:r></w:bdo></w:dir></w:customXml></w:p>"
                     "<w:p><w:pPr><w:keepNext/><w:rPr><w:lang w:val=\"de-DE\"/></w:rPr><w:sectPr><w:type "
                     "w:val=\"continuous\"/></w:sectPr></w:pPr><w:r><w:rPr><w:noProof/></w:rPr><w:t>c</w:t></w:r>"
                     "<w:r><w:pict><v:rect style=\"width:20pt;height:10pt\"><v:textbox><w:txbxContent><w:p><w:r>"
                     "<w:t>d</w:t></w:r></w:p></w:txbxContent></v:textbox></v:rect></w:pict></w:r></w:p>"
                     "<w:p><w:r><w:drawing><wp:anchor simplePos=\"0\" relativeHeight=\"1\" behindDoc=\"0\" "
                     "locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\"><wp:positionH relativeFrom=\"column\">"
                     "<wp:align>left</wp:align></wp:positionH><wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0"
                     "</wp:posOffset></wp:positionV><wp:extent cx=\"914400\" cy=\"914400\"/><wp:wrapNone/><wp:docPr "
                     "id=\"1\" name=\"p\"/><a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/"
                     "main\"><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic "
                     "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:nvPicPr><pic:cNvPr "
                     "id=\"0\" name=\"p\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill/><pic:spPr/></pic:pic>"
                     "</a:graphicData></a:graphic></wp:anchor></w:drawing></w:r></w:p>"
                     "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"><w:ffData><w:name w:val=\"C\"/><w:checkBox>"
                     "<w:sizeAuto/><w:checked/></w:checkBox></w:ffData></w:fldChar></w:r><w:r><w:instrText> "
                     "FORMCHECKBOX </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>"
                     "</w:body></w:document>"}});
  Pal_Mem_Test_Report report = {};
  int fault = -1;
  std::function<int()> loadAndSave = [&] {
    Edr *doc = nullptr;
    Edr_Obj root = nullptr;
    int err = Edr_create(ctx, &doc, &root);
    if (err != 0) return err;
    err = load(doc, root, "in.docx");
    // The VML shape is resized, as editing does.
    Edr_Obj shape = err == 0 ? childAt(doc, root, {0, 1, 1}) : nullptr;
    if (err == 0 && shape == nullptr) err = Error_OutOfMemory;
    if (err == 0) err = Edr_Sel_resizePicture(doc, shape, 65536, 32768);
    if (shape != nullptr) Edr_Obj_releaseHandle(doc, shape);
    // The anchored picture, in the second section, is moved.
    Edr_Obj picture = err == 0 ? childAt(doc, root, {1, 0, 0, 0}) : nullptr;
    if (err == 0 && picture == nullptr) err = Error_OutOfMemory;
    if (err == 0) err = Edr_Obj_setPicturePosition(doc, picture, Edr_StyleV_Page, Edr_StyleV_Page, 65536, 65536);
    if (picture != nullptr) Edr_Obj_releaseHandle(doc, picture);
    if (err == 0) err = save(doc, "out.docx");
    Edr_Obj_releaseHandle(doc, root);
    Edr_destroy(doc);
    return err;
  };
  run([&] {
    fault = Pal_Mem_Test_everyFailure([](void *d) { return (*(std::function<int()> *)d)(); }, &loadAndSave,
                                      Pal_Mem_Test_AllowRecovery | Pal_Mem_Test_OnlyThatOne, &report);
  });
  EXPECT_EQ(fault, 0) << "allocation " << report.failedAt << " fault " << report.fault << " result " << report.result
                      << " leaked " << report.leakedBytes;
  std::string xml = part("out.docx", "word/document.xml");
  for (const char *kept :
       {"<w:customXml w:element=\"c\"><w:customXmlPr><w:attr w:name=\"k\" w:val=\"v\"/></w:customXmlPr>"
        "<w:dir w:val=\"rtl\"><w:r><w:t xml:space=\"preserve\">a</w:t></w:r><w:bdo w:val=\"ltr\"><w:r>"
        "<w:t xml:space=\"preserve\">b</w:t></w:r></w:bdo></w:dir></w:customXml>",
        "<w:pPr><w:keepNext/><w:rPr><w:lang w:val=\"de-DE\"/></w:rPr><w:sectPr><w:type w:val=\"continuous\"/>",
        "<w:r><w:rPr><w:noProof/></w:rPr><w:t xml:space=\"preserve\">c</w:t></w:r>",
        "<w:r><w:pict><v:rect style=\"width:72pt;height:36pt\"><v:textbox><w:txbxContent><w:p><w:r>"
        "<w:t xml:space=\"preserve\">d</w:t></w:r></w:p></w:txbxContent></v:textbox></v:rect></w:pict></w:r>",
        "<wp:positionH relativeFrom=\"page\"><wp:posOffset>914400</wp:posOffset></wp:positionH><wp:positionV "
        "relativeFrom=\"page\"><wp:posOffset>914400</wp:posOffset></wp:positionV>",
        "<w:fldChar w:fldCharType=\"begin\"><w:ffData><w:name w:val=\"C\"/><w:checkBox><w:sizeAuto/><w:checked/>"
        "</w:checkBox></w:ffData></w:fldChar>"})
    EXPECT_NE(xml.find(kept), std::string::npos) << kept << "\n" << xml;
}

// The relationships the VML markup of a package's main document part
// names (v:imagedata, o:OLEObject and the like): one line each with the
// element, the id, the target and whether the target part is there.
std::string vmlReferences(const std::string &path) {
  return shell("/usr/bin/python3 -c \"import zipfile,sys,posixpath\nfrom lxml import etree\n"
               "R='{http://schemas.openxmlformats.org/officeDocument/2006/relationships}'\n"
               "W='{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'\n"
               "z=zipfile.ZipFile(sys.argv[1]); names=set(z.namelist())\n"
               "rels={r.get('Id'):r.get('Target') for r in etree.fromstring(z.read('word/_rels/document.xml.rels'))}\n"
               "for e in etree.fromstring(z.read('word/document.xml')).iter():\n"
               "  if not isinstance(e.tag,str) or e.tag.startswith(W): continue\n"
               "  for k,v in e.attrib.items():\n"
               "    if not k.startswith(R): continue\n"
               "    t=rels.get(v)\n"
               "    there=t is not None and posixpath.normpath('word/'+t) in names\n"
               "    print(etree.QName(e).localname, v, t, there)\" '" +
               path + "' 2>&1");
}

// An embedded object (a worksheet and its picture) and a VML shape with a
// text box go back as they were read: their markup, the relationships it
// names with their parts, and the text box's text from the document (an
// edit of it reaches the file).
TEST_F(DocxSave, EmbeddedObjectsAndVmlShapesKeepTheirMarkup) {
  if (!havePythonDocx()) GTEST_SKIP() << "no lxml";
  writePixelPng("image.png");
  const std::string object =
      "<w:object w:dxaOrig=\"1365\" w:dyaOrig=\"765\"><v:shapetype id=\"_x0000_t75\" coordsize=\"21600,21600\" "
      "o:spt=\"75\" filled=\"f\" stroked=\"f\"><v:path o:extrusionok=\"f\" o:connecttype=\"rect\"/></v:shapetype>"
      "<v:shape id=\"_x0000_i1025\" type=\"#_x0000_t75\" style=\"width:68.25pt;height:38.25pt\" o:ole=\"\">"
      "<v:imagedata r:id=\"rId7\" o:title=\"\"/></v:shape><o:OLEObject Type=\"Embed\" ProgID=\"Excel.Sheet.8\" "
      "ShapeID=\"_x0000_i1025\" DrawAspect=\"Content\" ObjectID=\"_1370263902\" r:id=\"rId8\"><o:FieldCodes>\\s"
      "</o:FieldCodes></o:OLEObject></w:object>";
  const std::string shape =
      "<w:pict><v:shape id=\"box\" style=\"width:100pt;height:40pt\"><v:textbox><w:txbxContent><w:p><w:r>"
      "<w:rPr><w:lang w:val=\"de-DE\"/></w:rPr><w:t>Boxed text</w:t></w:r></w:p></w:txbxContent></v:textbox>"
      "<w10:wrap type=\"square\"/></v:shape></w:pict>";
  writePackage(
      "in.docx",
      {{"/word/document.xml",
        std::string("<?xml version=\"1.0\"?><w:document ") + kW +
            " xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
            "xmlns:w10=\"urn:schemas-microsoft-com:office:word\"><w:body><w:p><w:r><w:t xml:space=\"preserve\">"
            "Sheet: </w:t></w:r><w:r>" + object + "</w:r></w:p><w:p><w:r>" + shape + "</w:r></w:p></w:body></w:document>"},
       {"/[Content_Types].xml",
        "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Default Extension=\"png\" "
        "ContentType=\"image/png\"/><Default Extension=\"bin\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.oleObject\"/><Override "
        "PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
       {"/word/_rels/document.xml.rels",
        rels(rel("rId1", "styles", "styles.xml") + rel("rId7", "image", "media/image1.png") +
             rel("rId8", "oleObject", "embeddings/oleObject1.bin"))},
       {"/word/media/image1.png", Slurp(dir + "/image.png")},
       {"/word/embeddings/oleObject1.bin", "worksheet bytes"}});
  const std::string references = "imagedata rId7 media/image1.png True\nOLEObject rId8 embeddings/oleObject1.bin True\n";
  ASSERT_EQ(vmlReferences(dir + "/in.docx"), references);
  std::string before = readerTree("in.docx");
  ASSERT_EQ(roundTrip("in.docx", "out.docx"), 0);
  std::string xml = part("out.docx", "word/document.xml");
  EXPECT_NE(xml.find(object), std::string::npos) << xml;
  EXPECT_NE(xml.find("<w:pict><v:shape id=\"box\" style=\"width:100pt;height:40pt\"><v:textbox><w:txbxContent><w:p>"
                     "<w:r><w:rPr><w:lang w:val=\"de-DE\"/></w:rPr><w:t xml:space=\"preserve\">Boxed text</w:t></w:r>"
                     "</w:p></w:txbxContent></v:textbox>"
                     "<w10:wrap type=\"square\"/></v:shape></w:pict>"),
            std::string::npos)
      << xml;
  EXPECT_EQ(vmlReferences(dir + "/out.docx"), references);
  EXPECT_EQ(part("out.docx", "word/embeddings/oleObject1.bin"), "worksheet bytes");
  EXPECT_EQ(xmlText(dir + "/out.docx"), xmlText(dir + "/in.docx"));
  EXPECT_EQ(readerTree("out.docx"), before);
  // The text box's text is the document's.
  ASSERT_EQ(roundTrip("in.docx", "edited.docx",
                      [](Edr *doc, Edr_Obj root) {
                        std::function<bool(Edr_Obj)> edit = [&](Edr_Obj obj) {
                          if (Edr_Obj_isText(doc, obj)) {
                            uint16_t *t = nullptr;
                            Edr_Obj_getText(doc, obj, &t);
                            bool boxed = t != nullptr && std::u16string((const char16_t *)t) == u"Boxed text";
                            Pal_Mem_free(t);
                            if (boxed) EXPECT_EQ(Edr_Obj_setText(doc, obj, (const uint16_t *)u"Edited", 6), 0);
                            return boxed;
                          }
                          bool found = false;
                          Edr_Obj child = nullptr;
                          Edr_Obj_getFirstChild(doc, obj, &child);
                          while (child != nullptr) {
                            found = found || edit(child);
                            Edr_Obj next = nullptr;
                            Edr_Obj_getNextSibling(doc, child, &next);
                            Edr_Obj_releaseHandle(doc, child);
                            child = next;
                          }
                          return found;
                        };
                        EXPECT_TRUE(edit(root));
                      }),
            0);
  EXPECT_NE(part("edited.docx", "word/document.xml").find("<w:txbxContent><w:p><w:r><w:rPr><w:lang w:val=\"de-DE\"/>"
                                                          "</w:rPr><w:t xml:space=\"preserve\">Edited</w:t></w:r></w:p>"
                                                          "</w:txbxContent>"),
            std::string::npos)
      << part("edited.docx", "word/document.xml");
  // The corpus document holding a worksheet object keeps it so.
  if (HaveCorpus()) {
    Spit(dir + "/drawing.docx", Slurp(std::string(KELDA_CORPUS_DIR) + "/docx/drawing.docx"));
    std::string kept = vmlReferences(dir + "/drawing.docx");
    ASSERT_NE(kept.find("OLEObject rId5 embeddings/oleObject1.bin True"), std::string::npos) << kept;
    ASSERT_EQ(roundTrip("drawing.docx", "drawing-out.docx"), 0);
    EXPECT_EQ(vmlReferences(dir + "/drawing-out.docx"), kept);
    EXPECT_EQ(xmlText(dir + "/drawing-out.docx"), xmlText(dir + "/drawing.docx"));
  }
}

// A VML picture moved or resized by editing is saved with its new size and
// place in its shape's style, every other declaration and attribute as
// read; an unedited one keeps its style as written. The saved file reads
// back with the edited geometry.
TEST_F(DocxSave, VmlPicturesKeepTheirEditedGeometry) {
  if (!havePythonDocx()) GTEST_SKIP() << "no lxml";
  writePixelPng("image.png");
  const char *placed = "position:absolute;margin-left:10pt;margin-top:20pt;width:100pt;height:50pt;z-index:1;"
                       "mso-position-horizontal-relative:page;mso-position-vertical-relative:text;"
                       "mso-wrap-style:square";
  const char *inlined = " width:100pt ; height:50pt;flip:x;";
  auto picture = [](const char *style) {
    return std::string("<w:r><w:pict><v:shapetype id=\"_x0000_t75\" coordsize=\"21600,21600\" o:spt=\"75\" "
                       "filled=\"f\" stroked=\"f\"><v:path o:extrusionok=\"f\" o:connecttype=\"rect\"/></v:shapetype>"
                       "<v:shape id=\"pic\" o:spid=\"_x0000_s1026\" type=\"#_x0000_t75\" style=\"") +
           style + "\"><v:imagedata r:id=\"rId7\" o:title=\"\"/></v:shape></w:pict></w:r>";
  };
  writePicturePackage("in.docx",
                      " xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\"",
                      "<w:p>" + picture(placed) + "</w:p><w:p>" + picture(inlined) + "</w:p>");
  // Each shape's style, then its other attributes and those of its image.
  auto shapes = [&](const std::string &name) {
    return shell("/usr/bin/python3 -c \"import zipfile,sys\nfrom lxml import etree\n"
                 "V='{urn:schemas-microsoft-com:vml}'\n"
                 "x=etree.fromstring(zipfile.ZipFile(sys.argv[1]).read('word/document.xml'))\n"
                 "for s in x.iter(V+'shape'):\n"
                 "  print(s.get('style'))\n"
                 "  print(sorted((k,v) for k,v in s.attrib.items() if k!='style'),"
                 " [sorted(i.attrib.items()) for i in s.iter(V+'imagedata')])\" '" + dir + "/" + name + "' 2>&1");
  };
  // The geometry the reader gives each shape: size, anchors and offsets.
  auto geometry = [&](const std::string &name) {
    std::string out;
    withDoc([&](Edr *&doc, Edr_Obj root) {
      ASSERT_EQ(load(doc, root, name), 0);
      for (int paragraph : {0, 1}) {
        Edr_Obj shape = childAt(doc, root, {0, paragraph, 0, 0, 0});
        ASSERT_NE(shape, nullptr);
        int32_t width = 0, height = 0, top = 0, left = 0;
        int vertical = 0, horizontal = 0;
        Edr_Obj_getPictureSize(doc, shape, &width, &height);
        Edr_Obj_getPicturePosition(doc, shape, &vertical, &horizontal, &top, &left);
        out += std::to_string(width) + "x" + std::to_string(height) + " " + std::to_string(vertical) + "/" +
               std::to_string(horizontal) + " " + std::to_string(top) + "," + std::to_string(left) + "\n";
        Edr_Obj_releaseHandle(doc, shape);
      }
    });
    return out;
  };
  const std::string before = shapes("in.docx");
  const std::string attributes = before.substr(before.find('\n') + 1, before.find('\n', before.find('\n') + 1) -
                                                                         before.find('\n'));
  ASSERT_NE(attributes.find("'pic'"), std::string::npos) << before;
  // The editing calls act on the picture of the run.
  auto resize = [](Edr *doc, Edr_Obj root, int paragraph) {
    Edr_Obj run = childAt(doc, root, {0, paragraph, 0});
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(Edr_Sel_resizePicture(doc, run, 131072, 65536), 0); // 2 by 1 inches
    Edr_Obj_releaseHandle(doc, run);
  };
  auto move = [](Edr *doc, Edr_Obj root, int paragraph) {
    Edr_Obj own = childAt(doc, root, {0, paragraph, 0, 0});
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(Edr_Obj_setPicturePosition(doc, own, Edr_StyleV_Page, Edr_StyleV_Page, 65536, 32768), 0);
    Edr_Obj_releaseHandle(doc, own);
  };
  const std::string moved = std::to_string(Edr_StyleV_Page) + "/" + std::to_string(Edr_StyleV_Page) + " 65536,32768";
  struct Case {
    const char *name;
    std::function<void(Edr *, Edr_Obj)> edit;
    std::string first, second; // the saved styles
  } cases[] = {
      {"unedited", nullptr, placed, inlined},
      {"resized",
       [&](Edr *doc, Edr_Obj root) { resize(doc, root, 0); },
       "position:absolute;margin-left:10pt;margin-top:20pt;width:144pt;height:72pt;z-index:1;"
       "mso-position-horizontal-relative:page;mso-position-vertical-relative:text;mso-wrap-style:square",
       inlined},
      {"moved",
       [&](Edr *doc, Edr_Obj root) { move(doc, root, 0); },
       "position:absolute;margin-left:36pt;margin-top:72pt;width:100pt;height:50pt;z-index:1;"
       "mso-position-horizontal-relative:page;mso-position-vertical-relative:page;mso-wrap-style:square",
       inlined},
      {"both, declarations added",
       [&](Edr *doc, Edr_Obj root) {
         move(doc, root, 1);
         resize(doc, root, 1);
       },
       placed,
       "width:144pt;height:72pt;flip:x;margin-left:36pt;margin-top:72pt;mso-position-horizontal-relative:page;"
       "mso-position-vertical-relative:page"},
  };
  const std::string read = geometry("in.docx");
  const std::string firstRead = read.substr(0, read.find('\n') + 1), secondRead = read.substr(read.find('\n') + 1);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(roundTrip("in.docx", "out.docx", c.edit), 0);
    std::string after = shapes("out.docx");
    std::string first = after.substr(0, after.find('\n'));
    size_t second = after.find('\n', after.find('\n') + 1) + 1;
    EXPECT_EQ(first, c.first) << after;
    EXPECT_EQ(after.substr(second, after.find('\n', second) - second), c.second) << after;
    // Every other attribute, of the shapes and their images, as read.
    EXPECT_EQ(after.substr(after.find('\n') + 1, attributes.size()), attributes) << after;
    EXPECT_EQ(after.substr(after.find('\n', second) + 1), before.substr(before.rfind('\n', before.size() - 2) + 1))
        << after;
    std::string reread = geometry("out.docx");
    std::string firstBack = reread.substr(0, reread.find('\n') + 1), secondBack = reread.substr(reread.find('\n') + 1);
    if (c.first == placed) EXPECT_EQ(firstBack, firstRead);
    if (c.second == inlined) EXPECT_EQ(secondBack, secondRead);
    bool firstEdited = c.first != placed, secondEdited = c.second != inlined;
    if (firstEdited && strcmp(c.name, "resized") == 0) EXPECT_EQ(firstBack.substr(0, 12), "131072x65536") << reread;
    if (firstEdited && strcmp(c.name, "moved") == 0) EXPECT_NE(firstBack.find(moved), std::string::npos) << reread;
    if (secondEdited) {
      EXPECT_EQ(secondBack.substr(0, 12), "131072x65536") << reread;
    }
  }
}

// An anchored picture read from the file and moved is saved at its new
// place: the position of each axis it moved along is written from the
// model (its reference, and an offset in place of an alignment), the other
// axis and the rest of its markup as read, and an unmoved picture's markup
// is written as read.
TEST_F(DocxSave, MovedPicturesKeepTheirPlace) {
  if (!havePythonDocx()) GTEST_SKIP() << "no lxml";
  writePixelPng("image.png");
  const std::string horizontal = "<wp:positionH relativeFrom=\"column\"><wp:align>center</wp:align></wp:positionH>";
  const std::string vertical = "<wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>457200</wp:posOffset>"
                               "</wp:positionV>";
  writePicturePackage(
      "in.docx", " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\"",
      "<w:p><w:r><w:drawing><wp:anchor distT=\"0\" distB=\"0\" distL=\"114300\" distR=\"114300\" simplePos=\"1\" "
      "relativeHeight=\"3\" behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\"><wp:simplePos "
      "x=\"0\" y=\"0\"/>" + horizontal + vertical + "<wp:extent cx=\"914400\" cy=\"914400\"/><wp:effectExtent "
      "l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:wrapSquare wrapText=\"bothSides\"/><wp:docPr id=\"1\" name=\"Picture "
      "1\"/><a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:graphicData "
      "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic xmlns:pic=\"http://schemas."
      "openxmlformats.org/drawingml/2006/picture\"><pic:nvPicPr><pic:cNvPr id=\"0\" name=\"image.png\"/>"
      "<pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"rId7\"/><a:stretch><a:fillRect/></a:stretch>"
      "</pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/></a:xfrm>"
      "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic>"
      "</wp:anchor></w:drawing></w:r></w:p>");
  // The anchor's positions, its simplePos attribute, then the anchor
  // without its positions, each as canonical XML on a line.
  auto anchor = [&](const std::string &name) {
    return shell("/usr/bin/python3 -c \"import zipfile,sys\nfrom lxml import etree\n"
                 "WP='{http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing}'\n"
                 "x=etree.fromstring(zipfile.ZipFile(sys.argv[1]).read('word/document.xml'))\n"
                 "a=next(x.iter(WP+'anchor'))\n"
                 "c=lambda e: etree.tostring(e,method='c14n',exclusive=True).decode()\n"
                 "for t in ('positionH','positionV'):\n"
                 "  p=a.find(WP+t); print(c(p)); a.remove(p)\n"
                 "print(a.get('simplePos')); a.attrib.pop('simplePos'); print(c(a))\" '" + dir + "/" + name +
                 "' 2>&1");
  };
  // The place the reader gives the picture: anchors, then offsets.
  auto place = [&](const std::string &name) {
    int vertical = 0, horizontal = 0;
    int32_t top = 0, left = 0;
    withDoc([&](Edr *&doc, Edr_Obj root) {
      ASSERT_EQ(load(doc, root, name), 0);
      Edr_Obj picture = childAt(doc, root, {0, 0, 0, 0});
      ASSERT_NE(picture, nullptr);
      Edr_Obj_getPicturePosition(doc, picture, &vertical, &horizontal, &top, &left);
      Edr_Obj_releaseHandle(doc, picture);
    });
    return std::to_string(vertical) + "/" + std::to_string(horizontal) + " " + std::to_string(top) + "," +
           std::to_string(left);
  };
  const std::string before = anchor("in.docx"), read = place("in.docx");
  // The positions as canonical XML, as read.
  const std::string readH = before.substr(0, before.find('\n'));
  const std::string readV = before.substr(readH.size() + 1, before.find('\n', readH.size() + 1) - readH.size() - 1);
  ASSERT_NE(readV.find("457200"), std::string::npos) << before;
  std::string savedRest;
  int readVertical = 0, readHorizontal = 0;
  int32_t readTop = 0, readLeft = 0;
  ASSERT_EQ(sscanf(read.c_str(), "%d/%d %d,%d", &readVertical, &readHorizontal, &readTop, &readLeft), 4) << read;
  const std::string ns = " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\"";
  struct Case {
    const char *name;
    int vertical, horizontal;
    int32_t top, left;
    std::string positionH, positionV;
    const char *simplePos;
  } cases[] = {
      {"unedited", readVertical, readHorizontal, readTop, readLeft, horizontal, vertical, "1"},
      {"across, to the page", readVertical, Edr_StyleV_Page, readTop, 65536,
       "<wp:positionH" + ns + " relativeFrom=\"page\"><wp:posOffset>914400</wp:posOffset></wp:positionH>", vertical,
       "0"},
      {"down, same reference", readVertical, readHorizontal, 131072, readLeft, horizontal,
       "<wp:positionV" + ns + " relativeFrom=\"paragraph\"><wp:posOffset>1828800</wp:posOffset></wp:positionV>", "0"},
      {"both, to the page", Edr_StyleV_Page, Edr_StyleV_Page, -32768, 32768,
       "<wp:positionH" + ns + " relativeFrom=\"page\"><wp:posOffset>457200</wp:posOffset></wp:positionH>",
       "<wp:positionV" + ns + " relativeFrom=\"page\"><wp:posOffset>-457200</wp:posOffset></wp:positionV>", "0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    bool edited = strcmp(c.name, "unedited") != 0;
    ASSERT_EQ(roundTrip("in.docx", "out.docx",
                        [&](Edr *doc, Edr_Obj root) {
                          if (!edited) return;
                          Edr_Obj picture = childAt(doc, root, {0, 0, 0, 0});
                          ASSERT_NE(picture, nullptr);
                          EXPECT_EQ(Edr_Obj_setPicturePosition(doc, picture, c.vertical, c.horizontal, c.top, c.left),
                                    0);
                          Edr_Obj_releaseHandle(doc, picture);
                        }),
              0);
    std::string after = anchor("out.docx");
    // Unedited, the anchor goes back as read, every child with it.
    if (!edited) EXPECT_EQ(after, before);
    // The rest of the anchor as the unedited save writes it.
    const std::string restAfter = after.substr(after.find('\n', after.find('\n', after.find('\n') + 1) + 1) + 1);
    if (!edited) savedRest = restAfter;
    EXPECT_EQ(restAfter, savedRest);
    std::string expected = (c.positionH == horizontal ? readH : c.positionH) + "\n" +
                           (c.positionV == vertical ? readV : c.positionV) + "\n" + c.simplePos + "\n";
    EXPECT_EQ(after.substr(0, after.size() - restAfter.size()), expected) << after;
    std::string back = place("out.docx");
    if (!edited) EXPECT_EQ(back, read);
    else EXPECT_EQ(back, std::to_string(c.vertical) + "/" + std::to_string(c.horizontal) + " " + std::to_string(c.top) +
                             "," + std::to_string(c.left));
  }
}

// The children of every w:pPr, w:rPr and w:sectPr of a package's main
// document part, in order, with their attributes (revision ids left out):
// one line each.
std::string propertyElements(const std::string &path) {
  return shell("/usr/bin/python3 -c \"import zipfile,sys\nfrom lxml import etree\n"
               "W='{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'\n"
               "x=etree.fromstring(zipfile.ZipFile(sys.argv[1]).read('word/document.xml'))\n"
               "def sig(e): return etree.QName(e).localname+''.join(' %s=%s'%(etree.QName(k).localname,v) for k,v in "
               "sorted(e.attrib.items()) if 'rsid' not in k)\n"
               "for e in x.iter(W+'pPr',W+'rPr',W+'sectPr'):\n"
               "  print(etree.QName(e).localname+': '+'; '.join(sig(c) for c in e if isinstance(c.tag,str)))\" '" +
               path + "' 2>&1");
}

// Paragraph, mark, run and section properties the reader does not read
// (keeping with the next paragraph, page breaks before, frames, languages,
// effects of an extension, the section's start type, form protection and
// text direction) go back as read, each where the schema puts it among the
// ones the writer makes; so do a document grid of no type and a paragraph's
// table-style conditions, and a deleted field keeps its instruction as
// deleted text.
TEST_F(DocxSave, PropertiesTheReaderDoesNotReadAreKept) {
  if (!havePythonDocx()) GTEST_SKIP() << "no lxml";
  std::string body =
      "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/><w:keepNext/><w:keepLines/><w:pageBreakBefore/>"
      "<w:framePr w:w=\"2000\" w:wrap=\"around\" w:hAnchor=\"text\"/><w:widowControl w:val=\"0\"/>"
      "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"FFFF00\"/><w:spacing w:after=\"120\"/><w:ind w:left=\"360\"/>"
      "<w:jc w:val=\"center\"/><w:outlineLvl w:val=\"0\"/><w:cnfStyle w:val=\"100000000000\"/><w:rPr><w:b/>"
      "<w:lang w:val=\"de-DE\"/></w:rPr></w:pPr>"
      "<w:r><w:rPr><w:b/><w:noProof/><w:sz w:val=\"28\"/><w:lang w:val=\"en-GB\" w:bidi=\"ar-SA\"/>"
      "<w14:textOutline w14:w=\"9525\"><w14:solidFill><w14:srgbClr w14:val=\"FF0000\"/></w14:solidFill>"
      "</w14:textOutline></w:rPr><w:t>Kept</w:t></w:r></w:p>"
      "<w:p><w:pPr><w:sectPr><w:type w:val=\"continuous\"/><w:pgSz w:w=\"12240\" w:h=\"15840\"/>"
      "<w:formProt w:val=\"0\"/><w:textDirection w:val=\"lrTb\"/><w:docGrid w:linePitch=\"360\" w:charSpace=\"4\"/>"
      "</w:sectPr></w:pPr><w:r><w:rPr><w:rtl/><w:lang w:bidi=\"he-IL\"/></w:rPr><w:t>end</w:t></w:r></w:p>"
      "<w:p><w:del w:id=\"5\" w:author=\"Ann\"><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:delInstrText "
      "xml:space=\"preserve\"> HYPERLINK \"http://example.com/\" </w:delInstrText></w:r><w:r><w:fldChar "
      "w:fldCharType=\"separate\"/></w:r><w:r><w:delText>gone link</w:delText></w:r><w:r><w:fldChar "
      "w:fldCharType=\"end\"/></w:r></w:del></w:p>"
      "<w:sectPr><w:type w:val=\"oddPage\"/><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:docGrid w:type=\"lines\" "
      "w:linePitch=\"360\"/></w:sectPr>";
  writePackage("in.docx", {{"/word/document.xml",
                            std::string("<?xml version=\"1.0\"?><w:document ") + kW +
                                " xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\"><w:body>" + body +
                                "</w:body></w:document>"}});
  std::string before = readerTree("in.docx"), properties = propertyElements(dir + "/in.docx");
  ASSERT_NE(properties.find("rPr: b; noProof; sz val=28; lang bidi=ar-SA val=en-GB; textOutline w=9525"),
            std::string::npos)
      << properties;
  ASSERT_EQ(roundTrip("in.docx", "out.docx"), 0);
  ASSERT_EQ(roundTrip("out.docx", "again.docx"), 0);
  for (const char *name : {"out.docx", "again.docx"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(propertyElements(dir + "/" + name), properties);
    std::string xml = part(name, "word/document.xml");
    EXPECT_NE(xml.find("<w14:textOutline w14:w=\"9525\"><w14:solidFill><w14:srgbClr w14:val=\"FF0000\"/>"
                       "</w14:solidFill></w14:textOutline>"),
              std::string::npos)
        << xml;
    // The deleted field: its codes as deleted text, inside the deletion.
    EXPECT_NE(xml.find("<w:r><w:delInstrText xml:space=\"preserve\"> HYPERLINK &quot;http://example.com/&quot; "
                       "</w:delInstrText></w:r>"),
              std::string::npos)
        << xml;
    EXPECT_EQ(xml.find("<w:instrText"), std::string::npos) << xml;
    EXPECT_EQ(xmlText(dir + "/" + name), xmlText(dir + "/in.docx"));
    EXPECT_EQ(readerTree(name), before);
  }
}

// What the saves (names in dir) lost of the source's XML parts, as
// ooxml_structure.py tells it, but for the package parts a save writes anew.
std::string documentLosses(const std::string &dir, const std::string &source, const std::vector<std::string> &saves,
                           const std::string &alsoAllowed = "") {
  const std::string allowed = alsoAllowed + "* [[]Content_Types[]].xml: * | the content types are written anew\n"
                              "* _rels/.rels: * | the package relationships are written anew\n"
                              "* word/_rels/document.xml.rels: * | the part relationships are written anew\n";
  std::string pairs;
  for (const std::string &save : saves) pairs += save + "\t" + dir + "/" + source + "\t" + dir + "/" + save + "\n";
  std::string losses = ooxml_structure::Losses(allowed, pairs, dir), kept;
  // Lines of the list that allowed nothing are no loss here.
  for (size_t at = 0; at < losses.size();) {
    size_t end = losses.find('\n', at);
    std::string line = losses.substr(at, end - at);
    if (line.compare(0, 7, "UNUSED ") != 0) kept += line + "\n";
    at = end == std::string::npos ? losses.size() : end + 1;
  }
  return kept;
}

// A save keeps what the reader reads of a document but does not lay out:
// a floating table's place, distances and overlap, an exact row height, a
// row's own alignment and exceptions, the revision ids of paragraphs, runs,
// rows and sections, the run properties of a field's code runs, a page's
// orientation, paper code and gutter, a hyperlink's tooltip and history, a
// table bookmark's columns. The whole document part is compared element by
// element and attribute by attribute.
TEST_F(DocxSave, PropertiesReadButNotLaidOutAreKept) {
  if (!havePythonDocx()) GTEST_SKIP() << "no lxml";
  std::string body =
      "<w:p w:rsidR=\"00A10001\" w:rsidRPr=\"00A10002\" w:rsidRDefault=\"00A10003\" w:rsidP=\"00A10004\"><w:r "
      "w:rsidR=\"00A20001\" w:rsidRPr=\"00A20002\"><w:t>Before</w:t></w:r><w:r w:rsidRPr=\"00A20003\"><w:rPr><w:i/>"
      "</w:rPr><w:t>after</w:t></w:r></w:p>"
      "<w:p w:rsidR=\"00B10001\" w:rsidRDefault=\"00B10003\"><w:pPr><w:jc w:val=\"center\"/></w:pPr>"
      "<w:r><w:rPr><w:b/><w:sz w:val=\"28\"/></w:rPr><w:fldChar w:fldCharType=\"begin\"/></w:r>"
      "<w:r><w:rPr><w:b/><w:sz w:val=\"28\"/></w:rPr><w:instrText xml:space=\"preserve\"> PAGE </w:instrText></w:r>"
      "<w:r><w:rPr><w:b/><w:sz w:val=\"28\"/></w:rPr><w:fldChar w:fldCharType=\"separate\"/></w:r>"
      "<w:r><w:rPr><w:b/><w:sz w:val=\"28\"/></w:rPr><w:t>1</w:t></w:r>"
      "<w:r><w:rPr><w:b/><w:sz w:val=\"28\"/></w:rPr><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>"
      "<w:tbl><w:tblPr><w:tblpPr w:leftFromText=\"180\" w:rightFromText=\"181\" w:topFromText=\"182\" "
      "w:bottomFromText=\"183\" w:vertAnchor=\"page\" w:horzAnchor=\"margin\" w:tblpX=\"1440\" w:tblpY=\"2880\"/>"
      "<w:tblOverlap w:val=\"never\"/><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid><w:gridCol "
      "w:w=\"2000\"/></w:tblGrid><w:tr><w:trPr><w:trHeight w:val=\"400\" w:hRule=\"exact\"/><w:jc w:val=\"center\"/>"
      "</w:trPr>"
      "<w:bookmarkStart w:id=\"7\" w:name=\"cols\" w:colFirst=\"0\" w:colLast=\"0\"/><w:tc><w:p><w:r><w:t>cell</w:t>"
      "</w:r></w:p></w:tc></w:tr><w:tr w:rsidR=\"00D10001\" w:rsidTr=\"00D10002\"><w:tblPrEx><w:tblCellMar><w:left w:w=\"0\" w:type=\"dxa\"/></w:tblCellMar>"
      "</w:tblPrEx><w:trPr><w:trHeight w:val=\"300\"/></w:trPr><w:tc><w:p><w:r><w:t>two</w:t>"
      "</w:r><w:bookmarkEnd w:id=\"7\"/></w:p></w:tc></w:tr></w:tbl>"
      "<w:tbl><w:tblPr><w:tblpPr w:vertAnchor=\"text\" w:tblpXSpec=\"center\" w:tblpYSpec=\"bottom\"/>"
      "<w:tblOverlap w:val=\"overlap\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"2000\"/></w:tblGrid><w:tr><w:trPr>"
      "<w:trHeight w:val=\"500\" w:hRule=\"atLeast\"/></w:trPr><w:tc><w:p><w:r><w:t>other</w:t></w:r></w:p></w:tc>"
      "</w:tr></w:tbl>"
      "<w:p><w:hyperlink w:anchor=\"cols\" w:tooltip=\"To the table\" w:history=\"1\"><w:r><w:t>link</w:t></w:r>"
      "</w:hyperlink></w:p>"
      "<w:sectPr w:rsidR=\"00C10001\" w:rsidRPr=\"00C10002\" w:rsidSect=\"00C10003\"><w:pgSz w:w=\"15840\" "
      "w:h=\"12240\" w:orient=\"landscape\" w:code=\"9\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" "
      "w:bottom=\"1440\" w:left=\"1440\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr>";
  writePackage("in.docx", {{"/word/document.xml", std::string("<?xml version=\"1.0\"?><w:document ") + kW +
                                                      "><w:body>" + body + "</w:body></w:document>"}});
  ASSERT_EQ(roundTrip("in.docx", "out.docx"), 0);
  ASSERT_EQ(roundTrip("out.docx", "again.docx"), 0);
  EXPECT_EQ(documentLosses(dir, "in.docx", {"out.docx", "again.docx"}), "") << part("out.docx", "word/document.xml");
}

// The runs of a field's code (its begin character, instruction and
// separator) keep the properties and revision ids each was read with, not
// those of one of them; so do the runs of a deleted field, and a deleted
// page number's result stays deleted text; a paragraph keeps the id of the
// revision that deleted it. Both saves are compared with the source element
// by element.
TEST_F(DocxSave, FieldCodeRunsKeepTheirOwnProperties) {
  if (!havePythonDocx()) GTEST_SKIP() << "no lxml";
  std::string body =
      "<w:p><w:r w:rsidR=\"00000001\"><w:rPr><w:lang w:val=\"de-DE\"/></w:rPr><w:fldChar w:fldCharType=\"begin\"/></w:r>"
      "<w:r w:rsidR=\"00000002\"><w:rPr><w:lang w:val=\"fr-FR\"/></w:rPr><w:instrText xml:space=\"preserve\"> PAGE </w:instrText></w:r>"
      "<w:r w:rsidR=\"00000003\"><w:rPr><w:lang w:val=\"it-IT\"/></w:rPr><w:fldChar w:fldCharType=\"separate\"/></w:r>"
      "<w:r w:rsidR=\"00000004\"><w:rPr><w:b/></w:rPr><w:t>1</w:t></w:r>"
      "<w:r w:rsidR=\"00000005\"><w:rPr><w:lang w:val=\"es-ES\"/></w:rPr><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>"
      "<w:p w:rsidR=\"00000006\" w:rsidDel=\"00000007\"><w:del w:id=\"1\" w:author=\"A\" w:date=\"2020-01-01T00:00:00Z\"><w:r w:rsidR=\"00000006\" w:rsidDel=\"00000007\"><w:delText>gone</w:delText></w:r></w:del></w:p>"
      "<w:p><w:r><w:t>Keep </w:t></w:r><w:del w:id=\"2\" w:author=\"A\" w:date=\"2020-01-01T00:00:00Z\"><w:r w:rsidRPr=\"00000008\" w:rsidDel=\"00000009\"><w:rPr><w:lang w:val=\"de-DE\"/></w:rPr><w:delText xml:space=\"preserve\">two </w:delText></w:r>"
      "<w:r w:rsidDel=\"0000000A\"><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r w:rsidDel=\"0000000B\"><w:delInstrText xml:space=\"preserve\"> PAGE </w:delInstrText></w:r><w:r w:rsidDel=\"0000000C\"><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r w:rsidDel=\"0000000D\"><w:delText>3</w:delText></w:r><w:r w:rsidDel=\"0000000E\"><w:fldChar w:fldCharType=\"end\"/></w:r></w:del></w:p>";
  writePackage("in.docx", {{"/word/document.xml", std::string("<?xml version=\"1.0\"?><w:document ") + kW +
                                                      "><w:body>" + body + "</w:body></w:document>"}});
  ASSERT_EQ(roundTrip("in.docx", "out.docx"), 0);
  ASSERT_EQ(roundTrip("out.docx", "again.docx"), 0);
  EXPECT_EQ(documentLosses(dir, "in.docx", {"out.docx", "again.docx"}), "") << part("out.docx", "word/document.xml");
}

// The settings of every form field (w:ffData in the begin w:fldChar) in a
// .docx, one line each, read with lxml.
std::string formFields(const std::string &path) {
  return shell("/usr/bin/python3 -c \"import zipfile,sys\nfrom lxml import etree\n"
               "W='{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'\n"
               "x=etree.fromstring(zipfile.ZipFile(sys.argv[1]).read('word/document.xml'))\n"
               "def sig(e): return etree.QName(e).localname+''.join(' %s=%s'%(etree.QName(k).localname,v) for k,v in "
               "sorted(e.attrib.items()))+('('+', '.join(sig(c) for c in e)+')' if len(e) else '')\n"
               "for f in x.iter(W+'fldChar'):\n"
               "  print(f.get(W+'fldCharType')+': '+', '.join(sig(c) for c in f))\" '" +
               path + "' 2>&1");
}

// Form fields keep their settings through saves: a check box its checked
// state, a drop-down its entries and chosen result, a text input its
// default, length and format, each its name, help, status and macros.
TEST_F(DocxSave, FormFieldSettingsAreKept) {
  if (!havePythonDocx()) GTEST_SKIP() << "no lxml";
  const std::string checkBox =
      "<w:ffData><w:name w:val=\"Check1\"/><w:enabled/><w:calcOnExit w:val=\"0\"/><w:helpText w:type=\"text\" "
      "w:val=\"Tick it\"/><w:statusText w:type=\"text\" w:val=\"Agree\"/><w:entryMacro w:val=\"OnEnter\"/>"
      "<w:exitMacro w:val=\"OnLeave\"/><w:checkBox><w:sizeAuto/><w:default w:val=\"0\"/><w:checked/></w:checkBox>"
      "</w:ffData>";
  const std::string dropDown =
      "<w:ffData><w:name w:val=\"Colour\"/><w:enabled/><w:calcOnExit w:val=\"1\"/><w:ddList><w:result w:val=\"2\"/>"
      "<w:default w:val=\"0\"/><w:listEntry w:val=\"Red\"/><w:listEntry w:val=\"Green\"/><w:listEntry "
      "w:val=\"Blue\"/></w:ddList></w:ffData>";
  const std::string textInput =
      "<w:ffData><w:name w:val=\"Text1\"/><w:enabled w:val=\"0\"/><w:calcOnExit w:val=\"0\"/><w:textInput>"
      "<w:type w:val=\"regular\"/><w:default w:val=\"Your name\"/><w:maxLength w:val=\"20\"/><w:format "
      "w:val=\"UPPERCASE\"/></w:textInput></w:ffData>";
  auto field = [](const std::string &ffData, const char *code, const char *result) {
    std::string f = "<w:r><w:fldChar w:fldCharType=\"begin\">" + ffData +
                    "</w:fldChar></w:r><w:r><w:instrText xml:space=\"preserve\"> " + code + " </w:instrText></w:r>";
    if (result != nullptr)
      f += "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>" + std::string(result) + "</w:t></w:r>";
    return f + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
  };
  std::string body = "<w:p><w:r><w:t xml:space=\"preserve\">Agreed: </w:t></w:r>" +
                     field(checkBox, "FORMCHECKBOX", nullptr) + "</w:p><w:p>" +
                     field(dropDown, "FORMDROPDOWN", "Blue") + "</w:p><w:p>" +
                     field(textInput, "FORMTEXT", "Your name") + "</w:p>";
  writePackage("in.docx", {{"/word/document.xml", std::string("<?xml version=\"1.0\"?><w:document ") + kW +
                                                      "><w:body>" + body + "</w:body></w:document>"}});
  std::string before = readerTree("in.docx"), fields = formFields(dir + "/in.docx");
  ASSERT_NE(fields.find("checkBox(sizeAuto, default val=0, checked)"), std::string::npos) << fields;
  ASSERT_EQ(roundTrip("in.docx", "out.docx"), 0);
  ASSERT_EQ(roundTrip("out.docx", "again.docx"), 0);
  for (const char *name : {"out.docx", "again.docx"}) {
    SCOPED_TRACE(name);
    std::string xml = part(name, "word/document.xml");
    for (const std::string *kept : {&checkBox, &dropDown, &textInput})
      EXPECT_NE(xml.find("<w:fldChar w:fldCharType=\"begin\">" + *kept + "</w:fldChar>"), std::string::npos)
          << *kept << "\n" << xml;
    // The check box, written with a separator, gains a "separate" line.
    std::string saved = formFields(dir + "/" + name), expected = fields;
    expected.insert(expected.find("end:"), "separate: \n");
    EXPECT_EQ(saved, expected);
    EXPECT_EQ(xmlText(dir + "/" + name), xmlText(dir + "/in.docx"));
    EXPECT_EQ(readerTree(name), before);
  }
  EXPECT_EQ(documentLosses(dir, "in.docx", {"out.docx", "again.docx"}), "") << part("out.docx", "word/document.xml");
}

// An anchored picture keeps what the drawing reader does not read: its
// size relative to the page, a tight wrap's polygon, its frame locks and
// the effect extent.
TEST_F(DocxSave, DrawingMarkupTheReaderDoesNotReadIsKept) {
  if (!havePythonDocx()) GTEST_SKIP() << "no lxml";
  writePixelPng("image.png");
  std::string drawing =
      "<w:p><w:r><w:drawing><wp:anchor distT=\"0\" distB=\"0\" distL=\"114300\" distR=\"114300\" simplePos=\"0\" "
      "relativeHeight=\"2\" behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\"><wp:simplePos x=\"0\" "
      "y=\"0\"/><wp:positionH relativeFrom=\"column\"><wp:posOffset>100</wp:posOffset></wp:positionH><wp:positionV "
      "relativeFrom=\"paragraph\"><wp:posOffset>200</wp:posOffset></wp:positionV><wp:extent cx=\"1677725\" "
      "cy=\"1677725\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:wrapTight wrapText=\"bothSides\">"
      "<wp:wrapPolygon edited=\"0\"><wp:start x=\"0\" y=\"0\"/><wp:lineTo x=\"0\" y=\"21600\"/><wp:lineTo x=\"21600\" "
      "y=\"21600\"/><wp:lineTo x=\"0\" y=\"0\"/></wp:wrapPolygon></wp:wrapTight><wp:docPr id=\"1\" name=\"Picture 1\"/>"
      "<wp:cNvGraphicFramePr><a:graphicFrameLocks xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "noChangeAspect=\"1\"/></wp:cNvGraphicFramePr><a:graphic xmlns:a=\"http://schemas.openxmlformats.org/"
      "drawingml/2006/main\"><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic "
      "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:nvPicPr><pic:cNvPr id=\"0\" "
      "name=\"image.png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"rId7\"/><a:stretch><a:fillRect/>"
      "</a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1677725\" cy=\"1677725\"/></a:xfrm>"
      "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic>"
      "<wp14:sizeRelH relativeFrom=\"page\"><wp14:pctWidth>40000</wp14:pctWidth></wp14:sizeRelH><wp14:sizeRelV "
      "relativeFrom=\"margin\"><wp14:pctHeight>0</wp14:pctHeight></wp14:sizeRelV></wp:anchor></w:drawing></w:r></w:p>";
  writePicturePackage("in.docx",
                      " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
                      " xmlns:wp14=\"http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing\"",
                      drawing);
  ASSERT_EQ(roundTrip("in.docx", "out.docx"), 0);
  ASSERT_EQ(roundTrip("out.docx", "again.docx"), 0);
  std::string xml = part("out.docx", "word/document.xml");
  EXPECT_EQ(documentLosses(dir, "in.docx", {"out.docx", "again.docx"},
                           "* word/document.xml: *@c?=1677725 | the extent is written the nearest inches hold it\n"),
            "")
      << xml;
  EXPECT_NE(xml.find("<wp14:pctWidth>40000</wp14:pctWidth>"), std::string::npos) << xml;
  // An extent that the model's inches do not hold exactly is written the
  // nearest they hold it, and stays so through later saves (it shrank by up
  // to 14 EMUs on each).
  auto extents = [&](const std::string &name) {
    std::string xml = part(name, "word/document.xml"), out;
    for (size_t at = xml.find(" cx=\""); at != std::string::npos; at = xml.find(" cx=\"", at + 1))
      out += xml.substr(at + 5, xml.find('"', at + 5) - at - 5) + " ";
    return out;
  };
  std::string first = extents("out.docx");
  ASSERT_FALSE(first.empty()) << xml;
  EXPECT_LT(std::llabs(std::stoll(first) - 1677725), 14) << first;
  EXPECT_EQ(extents("again.docx"), first);
}

// Every number format of a list's levels is saved as read, those the
// reader knows no name for as "decimal"; a hex level is a numbered list
// item, not a bullet. python-docx's XML reads the saved part.
TEST_F(DocxSave, ListNumberFormatsAreKept) {
  if (!havePythonDocx()) GTEST_SKIP() << "no python-docx";
  const char *formats[] = {"decimalZero", "ordinal", "ordinalText", "chicago", "none",
                           "hex",         "japaneseCounting", "upperRoman", "octal"};
  std::string levels;
  for (int i = 0; i < 9; i++)
    levels += "<w:lvl w:ilvl=\"" + std::to_string(i) + "\"><w:start w:val=\"1\"/><w:numFmt w:val=\"" + formats[i] +
              "\"/><w:lvlText w:val=\"%" + std::to_string(i + 1) + ".\"/></w:lvl>";
  const std::string numbering =
      std::string("<?xml version=\"1.0\"?><w:numbering ") + kW + "><w:abstractNum w:abstractNumId=\"0\">" + levels +
      "</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>";
  std::string body;
  for (int i = 0; i < 9; i++)
    body += "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"" + std::to_string(i) + "\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>"
            "<w:r><w:t>item</w:t></w:r></w:p>";
  writePackage("in.docx", {{"/word/document.xml", std::string("<?xml version=\"1.0\"?><w:document ") + kW +
                                                      "><w:body>" + body + "</w:body></w:document>"},
                           {"/word/_rels/document.xml.rels",
                            rels(rel("rId1", "styles", "styles.xml") + rel("rId7", "numbering", "numbering.xml"))},
                           {"/word/numbering.xml", numbering}});
  ASSERT_EQ(roundTrip("in.docx", "out.docx"), 0);
  std::string read = shell("/usr/bin/python3 -c \"import docx,sys\nd=docx.Document(sys.argv[1])\n"
                           "n=d.part.numbering_part.element\n"
                           "print(' '.join(f.get(docx.oxml.ns.qn('w:val')) for f in n.iter(docx.oxml.ns.qn('w:numFmt'))))\" '" +
                           dir + "/out.docx' 2>&1");
  EXPECT_EQ(read, "decimalZero ordinal ordinalText chicago none hex japaneseCounting upperRoman decimal\n")
      << part("out.docx", "word/numbering.xml");
}

// A list that says whether it restarts after a section break says so again
// after a save, and the part stays readable where that attribute is unknown.
TEST_F(DocxSave, ListRestartAfterBreakIsKept) {
  if (!havePythonDocx()) GTEST_SKIP() << "no lxml";
  const std::string numbering =
      "<?xml version=\"1.0\"?><w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
      "xmlns:w15=\"http://schemas.microsoft.com/office/word/2012/wordml\" "
      "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"w15\">"
      "<w:abstractNum w:abstractNumId=\"0\" w15:restartNumberingAfterBreak=\"0\"><w:multiLevelType "
      "w:val=\"hybridMultilevel\"/><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/>"
      "<w:lvlText w:val=\"%1.\"/><w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr>"
      "</w:lvl></w:abstractNum><w:abstractNum w:abstractNumId=\"1\"><w:multiLevelType w:val=\"singleLevel\"/>"
      "<w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"-\"/><w:lvlJc "
      "w:val=\"left\"/><w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr></w:lvl></w:abstractNum>"
      "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num><w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/>"
      "</w:num></w:numbering>";
  std::string body = "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr><w:r>"
                     "<w:t>one</w:t></w:r></w:p><w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"2\"/>"
                     "</w:numPr></w:pPr><w:r><w:t>two</w:t></w:r></w:p>";
  writePackage("in.docx", {{"/word/document.xml", std::string("<?xml version=\"1.0\"?><w:document ") + kW +
                                                      "><w:body>" + body + "</w:body></w:document>"},
                           {"/word/_rels/document.xml.rels",
                            rels(rel("rId1", "styles", "styles.xml") + rel("rId7", "numbering", "numbering.xml"))},
                           {"/word/numbering.xml", numbering}});
  ASSERT_EQ(roundTrip("in.docx", "out.docx"), 0);
  ASSERT_EQ(roundTrip("out.docx", "again.docx"), 0);
  std::string xml = part("out.docx", "word/numbering.xml");
  EXPECT_EQ(documentLosses(dir, "in.docx", {"out.docx", "again.docx"}), "") << xml;
  // The namespace is declared and marked ignorable on the part's root.
  EXPECT_EQ(shell("/usr/bin/python3 -c \"import zipfile,sys\nfrom lxml import etree\n"
                  "x=etree.fromstring(zipfile.ZipFile(sys.argv[1]).read('word/numbering.xml'))\n"
                  "m='{http://schemas.openxmlformats.org/markup-compatibility/2006}Ignorable'\n"
                  "print(x.get(m), x.nsmap.get('w15'))\" '" + dir + "/out.docx' 2>&1"),
            "w15 http://schemas.microsoft.com/office/word/2012/wordml\n");
}

/* ---- the corpus ---- */

std::vector<std::string> corpusDocx() {
  std::vector<std::string> out;
  for (const std::string &p : CorpusPackages())
    if (p.compare(0, 5, "docx/") == 0 && p.size() > 5 && p.substr(p.size() - 5) == ".docx") out.push_back(p.substr(5));
  return out;
}

// Every readable corpus document holding tracked insertions keeps them
// when saved unchanged: as many w:ins in each part, with the same authors
// and dates.
TEST_F(DocxSave, CorpusInsertionsSurviveSaving) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus";
  int checked = 0;
  for (const std::string &name : corpusDocx()) {
    std::string source = std::string(KELDA_CORPUS_DIR) + "/docx/" + name;
    std::string before = insertionCounts(source, true);
    if (before.empty()) continue;
    Spit(dir + "/in.docx", Slurp(source));
    if (readerTree("in.docx").compare(0, 6, "error ") == 0) continue;
    ASSERT_EQ(roundTrip("in.docx", "out.docx"), 0) << name;
    EXPECT_EQ(insertionCounts(dir + "/out.docx", true), before) << name;
    checked++;
  }
  if (checked == 0) GTEST_SKIP() << "no readable corpus document holds tracked insertions";
}

// The w:noBreakHyphen and w:softHyphen elements of each XML part of the
// package at path, as "part=count count" lines for the parts holding any.
std::string hyphenCounts(const std::string &path) {
  return shell("/usr/bin/python3 -c \"import zipfile,sys\nfrom lxml import etree\n"
               "w='{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'\n"
               "try: z=zipfile.ZipFile(sys.argv[1])\nexcept Exception: sys.exit(0)\n"
               "for n in sorted(z.namelist()):\n"
               "  if not n.endswith('.xml'): continue\n"
               "  try: x=etree.fromstring(z.read(n))\n"
               "  except Exception: continue\n"
               "  c=[len(list(x.iter(w+e))) for e in ('noBreakHyphen','softHyphen')]\n"
               "  if any(c): print(n+'='+' '.join(map(str,c)))\" '" +
               path + "' 2>&1");
}

// Every readable corpus document holding non-breaking or soft hyphens
// keeps as many of each in each part when saved unchanged.
TEST_F(DocxSave, CorpusHyphensSurviveSaving) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus";
  if (!havePythonDocx()) GTEST_SKIP() << "no lxml";
  int checked = 0;
  for (const std::string &name : corpusDocx()) {
    std::string source = std::string(KELDA_CORPUS_DIR) + "/docx/" + name;
    std::string before = hyphenCounts(source);
    if (before.empty()) continue;
    Spit(dir + "/in.docx", Slurp(source));
    if (readerTree("in.docx").compare(0, 6, "error ") == 0) continue;
    ASSERT_EQ(roundTrip("in.docx", "out.docx"), 0) << name;
    EXPECT_EQ(hyphenCounts(dir + "/out.docx"), before) << name;
    checked++;
  }
  if (checked == 0) GTEST_SKIP() << "no readable corpus document holds these hyphens";
}

// What a plain save of a corpus document may lose, one "pattern | reason"
// line each (the patterns are those of ooxml_structure.py). The list only
// shrinks: a line that allows nothing fails the test.
const char *const kDocxAllowedLosses = R"(
# Package parts written anew.
* [[]Content_Types[]].xml: Types/* | content types are written anew for the parts the save writes
* word/_rels/document.xml.rels: Relationships/Relationship* | relationships are renumbered and written for the parts the save writes
* word/header*.xml: (part) | headers are written anew under names of their own (their references follow)
* word/footer*.xml: (part) | footers are written anew under names of their own (their references follow)
* word/document.xml: w:sectPr/w:headerReference* | a header shared by sections or left unused is written once: references are renumbered and only those in use written
* word/document.xml: w:sectPr/w:footerReference* | a footer shared by sections or left unused is written once: references are renumbered and only those in use written
* word/document.xml: w:p/w:hyperlink@r:id=* | hyperlink relationships are renumbered
* word/document.xml: v:background/v:fill@r:id=* | relationship ids are renumbered
# Ids of later Word versions and of revisions of runs and rows.
* *: */w:p@w14:paraId=* | paragraph ids are not kept: they must stay unique and edits split and copy paragraphs
* *: */w:p@w14:textId=* | paragraph text ids are not kept with the paragraph ids
* *: w:tbl/w:tr@w14:paraId=* | row ids are not kept: they must stay unique and edits copy rows
* *: w:tbl/w:tr@w14:textId=* | row text ids are not kept with the row ids
checkboxes.docx word/document.xml: w:p/w:r@w:rsid*=* | empty runs (here between a check box's code and its end) are dropped with their revision ids
bib-chernigovka* word/document.xml: w:p/w:r@w:rsid*=* | a run holding only alternate content is written as its fallback
* *: w:drawing/wp:anchor@wp14:*=* | drawing ids of later Word versions are written from the model
# Proofing and equal forms.
* *: */w:proofErr* | spelling and grammar marks are dropped: the viewer does not check spelling
* *: w:tblPr/w:tblLook@w:*=* | the table look is written as its w:val bits, an equal form of these attributes
* *: w:*/w:cnfStyle@w:*=* | conditional formatting flags are written as their w:val bits, an equal form of these attributes
* *: w:pPr/w:spacing@w:*Autospacing=0 | an automatic spacing of 0 is the default and is not written
* *: w:rPr/w:rFonts@w:*Theme=* | theme fonts are written as the font names they stand for
* *: w:rPr/w:rFonts@w:cstheme=* | theme fonts are written as the font names they stand for
# Drawings: the extent and place come from the model.
* *: a:xfrm/a:ext@c?=* | a picture's extent is written from the model, rounded through its units
* *: wp:*/wp:extent@c?=* | a picture's extent is written from the model, rounded through its units
* *: wp:*/wp:cNvGraphicFramePr* | the frame locks of a picture are not kept
# Alternate content: only the fallback is read.
* *: *mc:AlternateContent* | only the fallback of alternate content is read and written
* *: *mc:Choice* | only the fallback of alternate content is read and written
* *: *mc:Fallback* | only the fallback of alternate content is read and written
bib-chernigovka* word/document.xml: w:drawing/wp:anchor* | a drawing in alternate content is written as its fallback picture
bib-chernigovka* word/document.xml: wp:anchor/* | a drawing in alternate content is written as its fallback picture
bib-chernigovka* word/document.xml: wp:position?/wp:posOffset* | a drawing in alternate content is written as its fallback picture
bib-chernigovka* word/document.xml: wp14:* | a drawing in alternate content is written as its fallback picture
bib-chernigovka* word/document.xml: a:graphic/a:graphicData* | a drawing in alternate content is written as its fallback picture
bib-chernigovka* word/document.xml: a:graphicData/wps:wsp* | a drawing in alternate content is written as its fallback picture
bib-chernigovka* word/document.xml: wps:* | a drawing in alternate content is written as its fallback picture
bib-chernigovka* word/document.xml: a:* | a drawing in alternate content is written as its fallback picture
bib-chernigovka* word/document.xml: w14:* | run effects of a text box in alternate content are written as its fallback
bib-chernigovka* word/document.xml: w:txbxContent/w:p* | a drawing in alternate content is written as its fallback picture
* /w:numbering@mc:Ignorable=* | only the fallback number formats are written, so no extension is ignorable
# Content controls: read through, their content kept.
* *: */w:sdt | content controls are read through: their content is kept, the control is not
* *: w:sdt/* | content controls are read through: their content is kept, the control is not
* *: w:sdtPr/* | content controls are read through: their content is kept, the control is not
* *: w:sdtEndPr/* | content controls are read through: their content is kept, the control is not
* *: w:sdtContent/* | content controls are read through: their content is kept, the control is not
* *: w:docPartObj/* | content controls are read through: their content is kept, the control is not
* *: w:placeholder/* | content controls are read through: their content is kept, the control is not
# Form fields and notes.
* *: w:r/w:footnoteReference* | footnote and endnote references are not read (the notes parts are kept)
* *: w:r/w:endnoteReference* | footnote and endnote references are not read (the notes parts are kept)
* *: w:r/w:commentReference* | comment references are not read (the comments part is kept)
*notes.docx word/document.xml: w:p/w:r | runs holding only a note reference are dropped
comment.docx word/document.xml: w:p/w:r | runs holding only a comment reference are dropped
checkboxes.docx word/document.xml: w:p/w:r | empty runs (here between a check box's code and its end) are dropped
bib-chernigovka* word/document.xml: w:p/w:r | a run holding only alternate content is written as its fallback
*notes.docx word/document.xml: w:r/w:rPr | runs holding only a note reference are dropped with their properties
comment.docx word/document.xml: w:r/w:rPr | runs holding only a comment reference are dropped with their properties
checkboxes.docx word/document.xml: w:r/w:rPr | empty runs (here between a check box's code and its end) are dropped with their properties
bib-chernigovka* word/document.xml: w:r/w:rPr | a run holding only alternate content is written as its fallback
*notes.docx word/document.xml: w:rPr/w:* | runs holding only a note reference are dropped with their properties
checkboxes.docx word/document.xml: w:rPr/w:* | empty runs (here between a check box's code and its end) are dropped with their properties
bib-chernigovka* word/document.xml: w:rPr/w* | runs holding only alternate content are written as their fallback
Bug54771a.docx word/*.xml: w:rPr/w* | run properties of content controls are not kept with the controls
comment.docx word/document.xml: w:pPr/w:rPr | an empty w:rPr of a paragraph mark is not written
bib-chernigovka* word/document.xml: w:pPr/w:rPr | a paragraph of a text box in alternate content is written as its fallback
bib-chernigovka* word/document.xml: w:r/w:t | a run holding only alternate content is written as its fallback
par-hyperlinks.docx word/document.xml: w:r/w:t | the text of two w:t of one run is written as one
bib-chernigovka* word/document.xml: w:pPr/w:jc* | a paragraph of a text box in alternate content is written as its fallback
# Table and border details.
* *: w:tblBorders/w:*@w:space=* | border spacing is not read
* *: w:tcBorders/w:*@w:space=* | border spacing is not read
* *: w:pBdr/w:* | paragraph borders keep their style only
* *: w:tblBorders/w:*@w:theme*=* | border theme colours are written as their colours
* *: w:tcBorders/w:*@w:theme*=* | border theme colours are written as their colours
* *: w:tblPr/w:shd@w:*=* | table shading keeps its fill only
* *: w:trPr/w:wAfter* | the width after a row's last cell is not read
* *: w:tcPr/w:hideMark* | the hidden mark of an empty cell is not read
* *: w:sectPr/w:pgNumType* | a page-number restart at 0 is not read
* *: w:r/w:br@w:clear=* | a line break's clearing of floating objects is not read
* *: w:r/w:br@w:type=textWrapping | a text-wrapping break is written without its type, an equal form
* *: w:p/w:hyperlink@w:tgtFrame=* | a hyperlink's target frame is not read
# The page background.
* *: w:document/w:background* | the page background is not read
* *: w:background/v:background* | the page background is not read
* *: v:background/v:fill* | the page background is not read
)";

// Every readable corpus document, saved unchanged, reads the same in
// python-docx and in the reader, holds the same text by a walk of every
// w:t of its story parts (wrappers around it included), and keeps its
// package-level parts.
TEST_F(DocxSave, CorpusRoundTrip) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus";
  if (!havePythonDocx()) GTEST_SKIP() << "no python-docx";
  // What the reader does not keep, so what a save loses.
  const std::map<std::string, std::string> knownLosses = {};
  int saved = 0;
  std::string pairs;
  for (const std::string &name : corpusDocx()) {
    Spit(dir + "/in.docx", Slurp(std::string(KELDA_CORPUS_DIR) + "/docx/" + name));
    // One load gives the reader's tree and the save (a file the reader
    // refuses is passed over).
    std::string sourceTree;
    int err = -1;
    withDoc([&](Edr *&doc, Edr_Obj root) {
      if (load(doc, root, "in.docx") != 0) return;
      sourceTree = tree(doc, root);
      err = save(doc, "out.docx");
    });
    if (sourceTree.empty()) continue;
    EXPECT_EQ(err, 0) << name;
    if (err != 0) continue;
    saved++;
    std::string kept = dir + "/saved" + std::to_string(saved) + ".docx";
    Spit(kept, Slurp(dir + "/out.docx"));
    pairs += name + "\t" + std::string(KELDA_CORPUS_DIR) + "/docx/" + name + "\t" + kept + "\n";
    std::string after = dump("out.docx");
    EXPECT_EQ(after.find("X\t"), std::string::npos) << name << "\n" << after;
    if (!knownLosses.count(name)) {
      EXPECT_EQ(xmlText(dir + "/out.docx"), xmlText(dir + "/in.docx")) << name;
      EXPECT_EQ(after, dump("in.docx")) << name;
      EXPECT_EQ(readerTree("out.docx"), sourceTree) << name;
    }
    // The package-level parts are read back only where they differ.
    for (const std::string &packagePart :
         partsDiffering("in.docx", "out.docx", {"docProps/core.xml", "docProps/app.xml", "docProps/thumbnail.jpeg"}))
      EXPECT_EQ(part("out.docx", packagePart), part("in.docx", packagePart)) << name << " " << packagePart;
  }
  EXPECT_GT(saved, 15);
  // Every element and attribute of every XML part comes back, but for the
  // losses the list allows.
  EXPECT_EQ(ooxml_structure::Losses(kDocxAllowedLosses, pairs, dir), "");
}

} // namespace
