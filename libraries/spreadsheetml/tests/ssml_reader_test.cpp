// The workbook's global parts read through the import driver: sheets,
// views, the date system and defined names of the workbook part; the
// styles part; the shared strings; the driver's errors; and the corpus
// compared with openpyxl.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <string.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "libraries/excel/cell_fills.h"
#include "libraries/excel/compact_table.h"
#include "libraries/excel/workbook.h"
#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/ooxml/opc_rels.h"
#include "libraries/spreadsheetml/ssml_tags.h"
#include "libraries/spreadsheetml/tests/ssml_fixture.h"

namespace {

// Uses rId1 and rId2, which the keys of TwoSheets supply, so the two belong together. One sheet
// name ends in the other, so a reference to MyData also checks that it is not taken for one to
// Data. The extra text goes in after the sheets element.
std::string Sheets(const std::string &extra = "") {
  return "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/>"
         "<sheet name=\"MyData\" sheetId=\"2\" r:id=\"rId2\"/></sheets>" + extra;
}

// An empty text makes writeWorkbook write the relationship without a part behind it. That is
// enough for the tests of the workbook's global parts, and the import still returns 0.
const std::map<std::string, std::string> TwoSheets = {{"rId1=/xl/ws1.xml:worksheet", ""},
                                                      {"rId2=/xl/ws2.xml:worksheet", ""}};

std::string StylesPart(const std::string &body) {
  return std::string("<?xml version=\"1.0\"?><styleSheet ") + SsmlNs() + ">" + body + "</styleSheet>";
}

// The attributes go on the root element, which lets a test give counts that do not match the
// strings that follow.
std::string SstPart(const std::string &body, const std::string &attributes = "") {
  return std::string("<?xml version=\"1.0\"?><sst ") + SsmlNs() + " " + attributes + ">" + body + "</sst>";
}

// Works on its own copy of the map, so the shared TwoSheets is never changed. Calls can be nested
// to add several parts, and a key that is already there gets the new text.
std::map<std::string, std::string> With(std::map<std::string, std::string> parts,
                                        const std::string &key, const std::string &part) {
  parts[key] = part;
  return parts;
}

// Counts from zero and returns null when the list is shorter, so callers check the result before
// they use it.
const Ssml_Sheet *nthSheet(const Ssml_Context *c, int n) {
  const Ssml_Sheet *s = c->sheetsHead;
  while (s != nullptr && n-- > 0) s = s->next;
  return s;
}

class SsmlReader : public SsmlTest {};

// The lower 24 bits of a tag id are its index in the namespace's name table. The fixed ids must
// stay in step with that table: a name inserted in the middle would shift the ones after it and
// fail here.
TEST(SsmlTags, FixedIdsMatchTheLookup) {
  const struct {
    OoxmlTagId id;
    const char *name;
  } tags[] = {{S_workbook, "workbook"}, {S_sheet, "sheet"}, {S_styleSheet, "styleSheet"}, {S_sst, "sst"},
              {S_xf, "xf"},             {S_rPh, "rPh"},     {S_tableStyleElement, "tableStyleElement"}};
  for (const auto &t : tags) {
    const Ooxml_NameTable &table = Ooxml_nameTables[Ooxml_Slot_Spreadsheet];
    uint32_t index = t.id & 0xFFFFFF;
    // Stops before the table is read with an index beyond its end.
    ASSERT_LT(index, table.count);
    EXPECT_STREQ(table.names[index], t.name);
  }
  // Catches a name or an id added on one side only, even when none of the sampled tags has moved.
  EXPECT_EQ((int)Ooxml_nameTables[Ooxml_Slot_Spreadsheet].count, (int)S_TagCount);
}

TEST_F(SsmlReader, SheetsViewsAndDateSystem) {
  writeWorkbook(WorkbookPart("<workbookPr date1904=\"true\"/><bookViews>"
                             "<workbookView xWindow=\"-120\" yWindow=\"-90\" showSheetTabs=\"true\" "
                             "windowWidth=\"20730\" activeTab=\"1\"/></bookViews>"
                             "<sheets><sheet name=\"One\" sheetId=\"0\" r:id=\"rId1\"/>"
                             "<sheet name=\"Two\" sheetId=\"7\" state=\"hidden\" r:id=\"rId2\"/>"
                             "<sheet name=\"Three\" sheetId=\"8\" state=\"veryHidden\" r:id=\"rId3\"/></sheets>"),
                {{"rId1=/xl/ws1.xml:worksheet", ""}, {"rId2=/xl/ws2.xml:worksheet", ""},
                 {"rId3=/xl/cs.xml:chartsheet", ""}});
  // The expectations sit in a callback, so this flag proves that they ran at all.
  bool looked = false;
  EXPECT_EQ(translate([&](const Ssml_Context *c) {
              looked = true;
              EXPECT_EQ(c->sheetFlags & 2, 2u); // "true" means the 1904 system
              ASSERT_NE(c->viewsHead, nullptr);
              EXPECT_EQ(c->viewsHead->xWindow, -120);
              EXPECT_EQ(c->viewsHead->yWindow, -90);
              EXPECT_EQ(c->viewsHead->showSheetTabs, 1);
              EXPECT_EQ(c->viewsHead->showSheetTabsGiven, 1);
              EXPECT_EQ(c->viewsHead->windowWidth, 20730);
              EXPECT_EQ(c->viewsHead->activeTab, 1);
              // An attribute that is not given reads as -1, which keeps it apart from a given 0.
              EXPECT_EQ(c->viewsHead->tabRatio, -1);
              const char *names[] = {"One", "Two", "Three"};
              // The expected values in sheet order: state 1 is visible, which is also the default,
              // 2 hidden and 3 very hidden; kind 0 is a worksheet and 1 a chart sheet. A sheetId
              // of 0 is accepted.
              const int states[] = {1, 2, 3}, ids[] = {0, 7, 8}, kinds[] = {0, 0, 1};
              for (int i = 0; i < 3; i++) {
                const Ssml_Sheet *s = nthSheet(c, i);
                // A failed ASSERT leaves only the callback, not the test, but it keeps the lines
                // below from following a null sheet.
                ASSERT_NE(s, nullptr);
                EXPECT_EQ(Utf8Of(s->name), names[i]);
                EXPECT_EQ(s->state, states[i]);
                EXPECT_EQ(s->sheetId, ids[i]);
                EXPECT_EQ(s->kind, kinds[i]) << i;
              }
            }),
            0);
  EXPECT_TRUE(looked);
  // "1" reads the same; "0" and an absent attribute mean the 1900 system.
  for (const char *value : {"1", "0", "false"}) {
    writeWorkbook(WorkbookPart(std::string("<workbookPr date1904=\"") + value + "\"/>" + Sheets()), TwoSheets);
    // Of the three values only "1" may set the bit, so "false" must be read as a word and not as
    // just any text that is present.
    EXPECT_EQ(translate([&](const Ssml_Context *c) {
                EXPECT_EQ((c->sheetFlags & 2) != 0, strcmp(value, "1") == 0) << value;
              }),
              0);
  }
}

TEST_F(SsmlReader, DefinedNames) {
  // Rows and columns count from zero and both ends are included. A whole row such as $1:$1 covers
  // columns 0 to 0x3FFF, the last column of a sheet.
  struct Ref {
    std::string sheet;
    int32_t fr, fc, lr, lc;
  };
  // The formula column is the text expected after the import. Each attached reference is replaced
  // by the marker !REF! while its sheet prefix stays, so Data!$A$1 becomes Data!!REF!. In the last
  // row $A1 has three characters and the marker five, so the text grows from 35 to 43 characters
  // and needs more room than the source.
  const struct {
    std::string sheets, text, formula;
    std::vector<Ref> refs;
  } cases[] = {
      {Sheets(), "'My ''Q'' Sheet'!$1:$1", "'My ''Q'' Sheet'!!REF!", {{"My 'Q' Sheet", 0, 0, 0, 0x3FFF}}},
      {Sheets(), "MyData!$A$1", "MyData!!REF!", {{"MyData", 0, 0, 0, 0}}},
      {Sheets(), "SUM(Data!$A$1,Data!$B$2:$C$3)", "SUM(Data!!REF!,Data!!REF!)",
       {{"Data", 0, 0, 0, 0}, {"Data", 1, 1, 2, 2}}},
      {Sheets(), "Data!A1", "", {}},          // relative: not attached anywhere
      {Sheets(), "Nowhere!$A$1", "Nowhere!$A$1", {}}, // no such sheet: kept as written
      // References shorter than their markers.
      {Sheets(), "Data!$A1,Data!$A1,Data!$A1,Data!$A1", "Data!!REF!,Data!!REF!,Data!!REF!,Data!!REF!",
       {{"Data", 0, 0, 0, 0}, {"Data", 0, 0, 0, 0}, {"Data", 0, 0, 0, 0}, {"Data", 0, 0, 0, 0}}},
  };
  for (const auto &c : cases) {
    // The text goes into the XML unescaped, so the cases keep to characters that element content
    // allows.
    writeWorkbook(WorkbookPart(c.sheets + "<definedNames><definedName name=\"n\" localSheetId=\"1\">" + c.text +
                               "</definedName></definedNames>"),
                  TwoSheets);
    ASSERT_EQ(translate([&](const Ssml_Context *ctx) {
                // The list starts with a node for the name itself, numbered 0, followed by one
                // node for each reference, numbered from 1 in the order they stand in the text.
                const Ssml_AttachedNode *first = ctx->names.head;
                ASSERT_NE(first, nullptr) << c.text;
                const auto *fd = (const Ssml_DefinedNameData *)first->data;
                EXPECT_EQ(Utf8Of(fd->name), "n");
                EXPECT_EQ(fd->localSheetId, 1);
                EXPECT_EQ(fd->referenceNumber, 0);
                // A name whose reference is relative keeps no formula at all; null is compared as
                // an empty string.
                EXPECT_EQ(fd->formula ? std::string(fd->formula) : "", c.formula) << c.text;
                EXPECT_EQ(fd->referenceCount, (int)c.refs.size()) << c.text;
                // The name's own node reaches down to 0xFFFFF, the last row of a sheet counted
                // from zero.
                EXPECT_EQ(first->lastRow, 0xFFFFF);
                const Ssml_AttachedNode *node = first->next;
                for (size_t i = 0; i < c.refs.size(); i++, node = node->next) {
                  ASSERT_NE(node, nullptr) << c.text;
                  const auto *d = (const Ssml_DefinedNameData *)node->data;
                  EXPECT_EQ(d->referenceNumber, (int)i + 1);
                  // The sheet name is stored without its quotes and with doubled quotes made
                  // single: 'My ''Q'' Sheet' becomes My 'Q' Sheet.
                  EXPECT_EQ(Utf8Of(d->sheetName), c.refs[i].sheet) << c.text;
                  // Compares pointers, not text: the nodes of one name share a single formula
                  // string.
                  EXPECT_EQ(d->formula, fd->formula);
                  EXPECT_EQ(node->firstRow, c.refs[i].fr) << c.text;
                  EXPECT_EQ(node->firstColumn, c.refs[i].fc) << c.text;
                  EXPECT_EQ(node->lastRow, c.refs[i].lr) << c.text;
                  EXPECT_EQ(node->lastColumn, c.refs[i].lc) << c.text;
                }
                // After the last expected reference the list must end, so surplus nodes are caught
                // too.
                EXPECT_EQ(node, nullptr) << c.text;
                if (!c.refs.empty()) {
                  // The name's own node carries the sheet of its first reference.
                  EXPECT_EQ(Utf8Of(fd->sheetName), c.refs[0].sheet);
                }
              }),
              0)
        << c.text;
  }
}

TEST_F(SsmlReader, DriverErrors) {
  // An err of 0 means that the import succeeds in spite of the input. The bad sheet id comes with
  // valid relationships, so nothing else in that row can cause the error. In the last row
  // substr(21) cuts the 21 characters of the XML declaration, since the text before it already has
  // one.
  const struct {
    std::string workbook;
    std::map<std::string, std::string> parts;
    int err;
  } cases[] = {
      {WorkbookPart("<sheets/>"), {}, Ssml_Err_NoSheets},
      {"<?xml version=\"1.0\"?><other " + std::string(SsmlNs()) + "><sheet name=\"a\" sheetId=\"1\"/></other>", {},
       Ssml_Err_NoWorkbook},
      {WorkbookPart("<sheets><sheet name=\"a\" sheetId=\"x\" r:id=\"rId1\"/></sheets>"), TwoSheets,
       Ssml_Err_BadSheetId},
      // A dialog sheet after a worksheet.
      {WorkbookPart(Sheets()), {{"rId1=/xl/ws1.xml:worksheet", ""}, {"rId2=/xl/d.xml:dialogsheet", ""}},
       Ssml_Err_UnknownSheetKind},
      // A sheet whose relationship is missing is skipped.
      {WorkbookPart(Sheets()), {{"rId1=/xl/ws1.xml:worksheet", ""}}, 0},
      // A document type declaration ends the part before it is expanded.
      {"<?xml version=\"1.0\"?><!DOCTYPE workbook [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;\">]>" +
           WorkbookPart(Sheets()).substr(21),
       TwoSheets, Ooxml_Error_Parse},
  };
  for (const auto &c : cases) {
    writeWorkbook(c.workbook, c.parts);
    // No callback is given here, and the fixture's wrapper skips an empty one.
    EXPECT_EQ(translate(), c.err) << c.workbook;
  }
}

// Elements are recognised by their namespace and not by their prefix: x:sheet must read like a
// plain sheet, while its name and sheetId attributes carry no prefix.
TEST_F(SsmlReader, PrefixedMainNamespace) {
  writeWorkbook("<?xml version=\"1.0\"?><x:workbook xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                "main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><x:sheets>"
                "<x:sheet name=\"P\" sheetId=\"1\" r:id=\"rId1\"/></x:sheets></x:workbook>",
                {{"rId1=/xl/ws1.xml:worksheet", ""}});
  EXPECT_EQ(translate([](const Ssml_Context *c) {
              ASSERT_NE(c->sheetsHead, nullptr);
              EXPECT_EQ(Utf8Of(c->sheetsHead->name), "P");
            }),
            0);
}

// The package has no styles part, yet cells still need font 0, fill 0, border 0 and format 0, so
// one of each must be there.
TEST_F(SsmlReader, MissingStylesGetDefaults) {
  writeWorkbook(WorkbookPart(Sheets()), TwoSheets);
  EXPECT_EQ(translate([](const Ssml_Context *c) {
              ASSERT_EQ(c->fontCount, 1);
              EXPECT_EQ(Utf8Of(c->fonts[0]->name), "Calibri");
              // Sizes are in twentieths of a point: 220 is 11 points.
              EXPECT_EQ(c->fonts[0]->size, 220);
              EXPECT_EQ(c->fillCount, 1);
              EXPECT_EQ(c->fills[0].pattern, 0);
              EXPECT_EQ(c->borderCount, 1);
              // 14 is the style of a side without lines, and all six sides have it.
              for (int s = 0; s < 6; s++) EXPECT_EQ(c->borders[0].style[s], 14);
              ASSERT_EQ(c->workbook->xfCount, 1);
              // 0x20 is the alignment word of a cell that gives no alignment of its own, with
              // vertical alignment at the bottom.
              EXPECT_EQ(c->workbook->xfs[0].grbit2, 0x20);
              ASSERT_NE(c->workbook->cellRules, nullptr);
              // There is one cell rule for each cell format and one font rule for each font, so
              // both counts are 1 here.
              EXPECT_EQ(c->workbook->cellRules->count, 1);
              EXPECT_EQ(c->workbook->fontRuleCount, 1);
            }),
            0);
}

TEST_F(SsmlReader, Styles) {
  // One part that covers defaults, clamping and odd input together. The expectations below go by
  // position: three fonts, two fills, one border and four cell formats, each counted from zero.
  // Some counts are too small on purpose, such as a tableStyles count of 1 before two styles.
  const std::string styles = StylesPart(
      "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0.000\"/></numFmts>"
      "<fonts count=\"3\">"
      "<font><sz val=\"10.5\"/><name val=\"Arial\"/></font>"
      "<font><b/><i val=\"0\"/><sz val=\"4000\"/><color theme=\"0\" tint=\"-0.5\"/></font>"
      "<font><color theme=\"0\" rgb=\"FF112233\"/><name val=\"Calibri\"/></font></fonts>"
      "<fills count=\"2\"><fill><patternFill patternType=\"none\"><bgColor rgb=\"FF00FF00\"/></patternFill></fill>"
      "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"00FF0000\"/></patternFill></fill></fills>"
      "<borders count=\"1\"><border diagonalUp=\"1\"><left style=\"thin\"><color rgb=\"FF0000FF\"/></left>"
      "<right><color rgb=\"FF0000FF\"/></right><diagonal style=\"dashed\"/></border></borders>"
      "<cellXfs count=\"4\"><xf fontId=\"0\" numFmtId=\"164\" fillId=\"1\" borderId=\"0\"/>"
      "<xf fontId=\"9\" fillId=\"1\" applyFill=\"0\"><alignment horizontal=\"center\" vertical=\"top\" "
      "wrapText=\"1\" textRotation=\"90\" indent=\"2\" readingOrder=\"2\"/></xf>"
      "<xf fontId=\"1\" quotePrefix=\"1\" applyAlignment=\"0\"><alignment horizontal=\"right\"/></xf>"
      "<xf numFmtId=\"70000\"/></cellXfs>"
      "<dxfs count=\"1\"><dxf><font><b/></font><fill><patternFill><bgColor rgb=\"FF00FF00\"/></patternFill></fill>"
      "</dxf></dxfs>"
      "<tableStyles count=\"1\" defaultTableStyle=\"TS\"><tableStyle name=\"A\" count=\"1\">"
      "<tableStyleElement type=\"headerRow\" dxfId=\"0\"/><tableStyleElement type=\"odd\" size=\"2\"/>"
      "</tableStyle><tableStyle name=\"Beyond\"/></tableStyles>"
      "<colors><indexedColors>" + [] {
        std::string s;
        // Ten palette entries: the first eight are black, and only 8 and 9 have colours that can
        // be told apart from the rest.
        for (int i = 0; i < 10; i++) s += "<rgbColor rgb=\"00" + std::string(i == 8 ? "ABCDEF" : i == 9 ? "123456" : "000000") + "\"/>";
        return s;
      }() + "</indexedColors></colors>");
  writeWorkbook(WorkbookPart(Sheets()), With(TwoSheets, "/xl/styles.xml:styles", styles));
  EXPECT_EQ(translate([](const Ssml_Context *c) {
              ASSERT_EQ(c->fontCount, 3);
              EXPECT_EQ(c->fonts[0]->size, 210); // 10.5 points, in twentieths
              EXPECT_EQ(Utf8Of(c->fonts[0]->name), "Arial");
              EXPECT_EQ(c->fonts[1]->size, 409 * 20); // clamped
              // 34 is the weight of a bold font. The italic element has val="0", so its presence
              // alone must not set the flag.
              EXPECT_EQ(c->fonts[1]->weight, 34);
              EXPECT_EQ(c->fonts[1]->flags & Ssml_Font_Italic, 0);
              EXPECT_EQ(Utf8Of(c->fonts[1]->name), "Calibri"); // a font without a name
              // Theme 0 is scheme entry 1 (light 1, white), darkened by half.
              EXPECT_NEAR(c->fonts[1]->colour[0], 128, 1);
              // Half of 255 is 127.5, so the tolerance of 1 accepts either rounding.
              EXPECT_NEAR(c->fonts[1]->colour[2], 128, 1);
              // Theme 0 is scheme entry 1 (light 1) whatever rgb says.
              EXPECT_EQ(c->fonts[2]->colour[0], 255);
              EXPECT_EQ(c->fonts[2]->colour[2], 255);
              int32_t width = 0;
              // The width depends on the font: the Calibri entry gives 4778, while a newly created
              // font gives 5566 below.
              ASSERT_EQ(Ssml_Stylesheet_getDefaultCharWidth(c->fonts[2], &width), 0);
              EXPECT_EQ(width, 4778);
              Ssml_Font *arial = Ssml_Font_create();
              ASSERT_EQ(Ssml_Stylesheet_getDefaultCharWidth(arial, &width), 0);
              EXPECT_EQ(width, 5566);
              // This font was made by the test and never added to the context, so the test has to
              // free it.
              Pal_Mem_free(arial);

              ASSERT_EQ(c->fillCount, 2);
              EXPECT_EQ(c->fills[0].background[1], 255); // the none pattern's bgColor reads white
              EXPECT_EQ(c->fills[0].background[0], 255);
              EXPECT_EQ(c->fills[1].pattern, 1);
              // The first byte of an rgb colour is not an opacity: 00FF0000 is opaque red.
              EXPECT_EQ(c->fills[1].foreground[0], 255);
              EXPECT_EQ(c->fills[1].foreground[3], 255);
              ASSERT_EQ(c->borderCount, 1);
              // In the border arrays index 2 is the left side, 3 the right and 4 the diagonal,
              // which the part gives with diagonalUp. Style thin is 1 and dashed is 3.
              EXPECT_EQ(c->borders[0].style[2], 1);
              EXPECT_EQ(c->borders[0].colour[2][2], 255);
              EXPECT_EQ(c->borders[0].style[3], 14);
              EXPECT_EQ(c->borders[0].colour[3][2], 128); // a side without lines keeps grey
              EXPECT_EQ(c->borders[0].style[4], 3);

              const CompactTable_Workbook *wb = c->workbook;
              ASSERT_EQ(wb->xfCount, 4);
              EXPECT_EQ(wb->xfs[0].ifmt, 164);
              // The format code is attached to the cell format itself, so it can be read without
              // looking up id 164.
              ASSERT_NE(wb->xfs[0].pfmt, nullptr);
              EXPECT_EQ(Utf8Of(wb->xfs[0].pfmt), "0.000");
              EXPECT_EQ(wb->xfs[0].fls, 1u);
              // The fill's colour is copied into the cell format along with its index: fill 1 has
              // a red foreground.
              EXPECT_EQ(wb->xfs[0].rgbFore[0], 255);
              EXPECT_EQ(wb->xfs[0].borderStyle[2], 1u);
              EXPECT_EQ(wb->xfs[1].font, 0);   // beyond the fonts
              EXPECT_EQ(wb->xfs[1].fls, 0u);   // applyFill="0": fill 0
              // The high byte 0x5A is the rotation of 90 degrees. The low byte 0x0A joins centred
              // (2) and wrapped (8); top alignment is 0, so the default's 0x20 is gone.
              EXPECT_EQ(wb->xfs[1].grbit2, 0x5A0A);
              EXPECT_EQ(wb->xfs[1].cIndent, 2);
              // The reading order is held from bit 6 upwards: 2 << 6 is 128.
              EXPECT_EQ(wb->xfs[1].order, 128u);
              // quotePrefix="1" shows as bit 4 of the edit flags.
              EXPECT_EQ(wb->xfs[2].editFlags & 4, 4);
              EXPECT_EQ(wb->xfs[2].grbit2, 0x20); // alignment not applied
              // Cutting 70000 to 16 bits would leave 4464; the expected 14 shows that the id is
              // replaced and not truncated.
              EXPECT_EQ(wb->xfs[3].ifmt, 14);     // an id past 16 bits
              EXPECT_EQ(wb->cellRules->count, 4);
              EXPECT_EQ(wb->fontRuleCount, 3);

              CompactTable_Dxf *dxf = CompactTable_nthDxf((CompactTable_Workbook *)wb, 1, 0);
              // The font and fill of a dxf are optional pointers, so each is checked before it is
              // cast and read.
              ASSERT_NE(dxf, nullptr);
              ASSERT_NE(dxf->font, nullptr);
              EXPECT_EQ(((Ssml_Font *)dxf->font)->weight, 34);
              // A dxf only overrides what it names, so a separate flag records that bold was
              // given, beside the weight itself.
              EXPECT_NE(((Ssml_Font *)dxf->font)->flags & Ssml_Font_BoldGiven, 0);
              ASSERT_NE(dxf->fill, nullptr);
              const CompactTable_Fill *fill = (const CompactTable_Fill *)dxf->fill;
              EXPECT_EQ(fill->pattern, 1); // bgColor alone: a solid fill of that colour
              // The green bgColor has moved to the foreground, the colour that a solid fill shows.
              EXPECT_EQ(fill->foreground[1], 255);

              ASSERT_EQ(c->tableStyleCount, 2); // the one past the count got a slot
              EXPECT_EQ(Utf8Of(c->tableStyles[0].name), "A");
              // The style's count attribute says 1 but two elements follow; both are kept.
              ASSERT_EQ(c->tableStyles[0].count, 2);
              EXPECT_EQ(c->tableStyles[0].elements[0].type, 9);
              EXPECT_EQ(c->tableStyles[0].elements[1].type, 30);
              EXPECT_EQ(c->tableStyles[0].elements[1].size, 2);
              EXPECT_EQ(Utf8Of(c->defaultTableStyle), "TS");

              EXPECT_EQ(wb->palette[0][0], 0xAB); // entries 8 and 9 replace slots 0 and 1
              EXPECT_EQ(wb->palette[1][0], 0x12);
              // The entries are written with a first byte of 00, yet they read as opaque, like the
              // rgb colours of the fills.
              EXPECT_EQ(wb->palette[0][3], 255);
            }),
            0);
}

TEST_F(SsmlReader, DamagedStyles) {
  // Wrong counts and misplaced elements are tolerated and give 0. A number format defined with an
  // id past 16 bits, or a theme index far beyond the theme's colours, ends the import with an
  // error code. A cell format that merely refers to such an id does not, as the Styles test shows.
  const struct {
    std::string body;
    int err;
  } cases[] = {
      // Counts far beyond what follows allocate nothing out of the ordinary.
      {"<fills count=\"2000000000\"/><borders count=\"2000000000\"/><tableStyles count=\"2000000000\"/>", 0},
      // A dxf before any dxfs count, and a style element before any style.
      {"<dxf><font><b/></font></dxf><tableStyles><tableStyleElement type=\"headerRow\"/></tableStyles>", 0},
      {"<numFmts><numFmt numFmtId=\"70000\" formatCode=\"0\"/></numFmts>", 14},
      {"<fonts><font><color theme=\"40\"/></font></fonts>", 32775},
  };
  for (const auto &c : cases) {
    writeWorkbook(WorkbookPart(Sheets()), With(TwoSheets, "/xl/styles.xml:styles", StylesPart(c.body)));
    EXPECT_EQ(translate(), c.err) << c.body;
  }
}

TEST_F(SsmlReader, SharedStrings) {
  // Four strings: two runs of which one has no properties, a text with a phonetic reading, an
  // empty text, and two runs with the same font. The uniqueCount of two thousand million must not
  // be trusted for the size of the table.
  const std::string sst = SstPart(
      "<si><r><rPr><b/><sz val=\"11\"/><rFont val=\"Calibri\"/></rPr><t>Bold</t></r><r><t xml:space=\"preserve\"> "
      "normal</t></r></si>"
      "<si><t>\xe6\x9d\xb1\xe4\xba\xac</t><rPh sb=\"0\" eb=\"2\"><t>\xe3\x81\xa8\xe3\x81\x86</t></rPh></si>"
      "<si><t></t></si>"
      "<si><r><rPr><b/><rFont val=\"Calibri\"/></rPr><t>a</t></r><r><rPr><b/><rFont val=\"Calibri\"/></rPr>"
      "<t>b</t></r></si>",
      "count=\"9\" uniqueCount=\"2000000000\"");
  writeWorkbook(WorkbookPart(Sheets()), With(TwoSheets, "/xl/sharedStrings.xml:sharedStrings", sst));
  EXPECT_EQ(translate([](const Ssml_Context *c) {
              const CompactTable_Workbook *wb = c->workbook;
              ASSERT_EQ(wb->sharedStringCount, 4); // exactly the number read
              const CompactTable_SharedString *s = wb->sharedStrings;
              EXPECT_EQ(Utf8Of(s[0].text), "Bold normal");
              ASSERT_EQ(s[0].runCount, 2);
              EXPECT_EQ(s[0].runs[0].first, 0u);
              // A run stores the index of its first character: "Bold" takes 0 to 3, so the next
              // run starts at 4. The string's text is the runs joined, with the preserved space
              // kept.
              EXPECT_EQ(s[0].runs[1].first, 4u);
              EXPECT_EQ(s[0].runs[1].font, 0u); // no rPr: the cell's font
              ASSERT_GE(s[0].runs[0].font, 2u); // a font after the default one
              // Run fonts are numbered from 1 so that 0 can stand for the cell's own font: number
              // n is fonts[n - 1]. Number 1 would be the default font, hence the check for at
              // least 2 before this.
              const Ssml_Font *bold = c->fonts[s[0].runs[0].font - 1];
              EXPECT_EQ(bold->weight, 34);
              EXPECT_EQ(Utf8Of(s[1].text), "\xe6\x9d\xb1\xe4\xba\xac"); // phonetic text left out
              EXPECT_EQ(s[2].text, nullptr);                            // an empty t keeps no text
              // Neighbouring runs with equal fonts stay separate runs; only the font entry is
              // shared.
              ASSERT_EQ(s[3].runCount, 2);
              EXPECT_EQ(s[3].runs[0].font, s[3].runs[1].font); // equal fonts share one entry
              // The first string gives size 11 and this one gives no size, yet both use one entry,
              // so a size left out must read as 11 points.
              EXPECT_EQ(s[3].runs[0].font, s[0].runs[0].font);
            }),
            0);
}

/* ---- the corpus beside openpyxl -------------------------------------------------------------- */

std::string Escape(const std::string &s) {
  std::string out;
  for (char ch : s) {
    // The backslash is doubled so that escaping stays unambiguous: a real tab becomes \t, while a
    // backslash followed by t becomes \\t. Each record thus stays on one line with tabs only
    // between its fields.
    if (ch == '\\') out += "\\\\";
    else if (ch == '\t') out += "\\t";
    else if (ch == '\n') out += "\\n";
    else if (ch == '\r') out += "\\r";
    else out += ch;
  }
  return out;
}

// Our reading in the script's form (fonts: the styles part's first count;
// number formats: the ids the script lists; defined names by name).
std::string Dump(const Ssml_Context *c, int stylesFonts, const std::vector<int> &formatIds) {
  std::ostringstream out;
  for (const Ssml_Sheet *s = c->sheetsHead; s != nullptr; s = s->next)
    out << "S\t" << Escape(Utf8Of(s->name)) << "\t" << s->state << "\n";
  // Defined names: those left with the import and those its sheets took,
  // in name order.
  std::vector<std::string> names;
  for (const Ssml_AttachedNode *n = c->names.head; n != nullptr; n = n->next) {
    const auto *d = (const Ssml_DefinedNameData *)n->data;
    // Only the node numbered 0 stands for the name, so a name with several references is listed
    // once.
    if (d->referenceNumber == 0) names.push_back(Escape(Utf8Of(d->name)));
  }
  for (CompactTable_Worksheet *w = c->workbook != nullptr ? c->workbook->sheets : nullptr; w != nullptr; w = w->next) {
    // Only worksheets whose content was built can have taken names over; the others have no table
    // to ask.
    if (w->kind != CompactTable_SheetKind_Worksheet || w->content == nullptr) continue;
    // The destructor serves as the key that picks out one kind of attached object. A sheet without
    // that kind gives null, which the loop below treats as an empty list.
    CompactTable_AttachedKind *k =
        CompactTable_getAttachedObjectList((CompactTable *)w->content, Ssml_AttachedObj_DefinedNameData_destructor);
    for (CompactTable_AttachedObject *o = k != nullptr ? k->first : nullptr; o != nullptr; o = o->next) {
      const auto *d = (const Ssml_DefinedNameData *)CompactTable_attachedObjectData(o);
      if (d->referenceNumber == 0) names.push_back(Escape(Utf8Of(d->name)));
    }
  }
  std::sort(names.begin(), names.end());
  for (const std::string &n : names) out << "N\t" << n << "\n";
  // Fonts from shared string runs are added after those of the styles part, so the list is cut at
  // the styles part's own count.
  for (int32_t i = 0; i < c->fontCount && i < stylesFonts; i++) {
    const Ssml_Font *f = c->fonts[i];
    out << "F\t" << Escape(Utf8Of(f->name)) << "\t" << f->size << "\t" << (f->weight == 34) << "\t"
        << ((f->flags & Ssml_Font_Italic) != 0) << "\n";
  }
  const CompactTable_Workbook *wb = c->workbook;
  // Without a workbook the sheets, names and fonts gathered so far are still returned.
  if (wb == nullptr) return out.str();
  for (int i = 0; i < wb->xfCount; i++) out << "X\t" << i << "\t" << wb->xfs[i].font << "\t" << wb->xfs[i].ifmt << "\n";
  for (int id : formatIds) {
    const uint16_t *code = CompactTable_Workbook_getFormatStringByIndex(wb, id);
    // An id without a format string prints as "(none)", which shows up as a difference instead of
    // reading a null pointer.
    out << "M\t" << id << "\t" << Escape(code != nullptr ? Utf8Of(code) : "(none)") << "\n";
  }
  // The texts of inline cells are the sheets', not the shared strings'.
  for (int32_t i = 0; i < wb->sharedStringCount; i++)
    if (wb->sharedStrings[i].extra != CompactTable_SharedString_Inline)
      out << "T\t" << Escape(wb->sharedStrings[i].text ? Utf8Of(wb->sharedStrings[i].text) : "") << "\n";
  return out.str();
}

TEST_F(SsmlReader, CorpusAgreesWithOpenpyxl) {
  std::string folder = std::string(KELDA_CORPUS_DIR) + "/xlsx";
  DIR *d = opendir(folder.c_str());
  if (d == nullptr) GTEST_SKIP() << "no corpus";
  if (RunCommand("/usr/bin/python3 -c 'import openpyxl, lxml; print(1)'") != "1\n") {
    // GTEST_SKIP returns from the test, so the folder has to be closed first.
    closedir(d);
    GTEST_SKIP() << "no openpyxl";
  }
  std::vector<std::string> files;
  while (struct dirent *e = readdir(d))
    if (e->d_name[0] != '.') files.push_back(e->d_name);
  closedir(d);
  // readdir gives no fixed order; sorting keeps the output the same from run to run.
  std::sort(files.begin(), files.end());
  int compared = 0;
  for (const std::string &name : files) {
    std::string path = folder + "/" + name;
    std::string expected = RunCommand("/usr/bin/python3 '" + std::string(KELDA_SOURCE_DIR) +
                                      "/libraries/spreadsheetml/tests/xlsx_expect.py' '" + path + "' 2>/dev/null");
    copyPackage(path);
    std::string ours;
    // The expected text is scanned before the dump because the dump depends on it: the C line
    // gives the number of fonts to print and the M lines the format ids to look up. The callback
    // must build the whole dump, as the context is freed once it returns.
    int err = translate([&](const Ssml_Context *c) {
      int fonts = 0;
      std::vector<int> formatIds;
      std::istringstream in(expected);
      std::string line;
      while (std::getline(in, line)) {
        // rfind with position 0 tests for a prefix, and the number starts after the letter and the
        // tab.
        if (line.rfind("C\t", 0) == 0) fonts = atoi(line.c_str() + 2);
        if (line.rfind("M\t", 0) == 0) formatIds.push_back(atoi(line.c_str() + 2));
      }
      ours = Dump(c, fonts, formatIds);
    });
    // Files ours ends with a code of its own: the strict namespaces (its
    // main part named only in the Strict namespace), an entity bomb and a
    // part that is no well-formed XML.
    const struct {
      const char *name;
      int err;
    } refused[] = {{"SampleSS.strict.xlsx", Ooxml_Error_Strict},
                   {"poc-xmlbomb.xlsx", Ooxml_Error_Parse},
                   {"xlsx-corrupted.xlsx", Ooxml_Error_Parse}};
    bool isRefused = false;
    for (const auto &r : refused)
      if (name == r.name) {
        // These files are judged by their exact code, whatever openpyxl makes of them, and then
        // leave the loop before the comparison.
        EXPECT_EQ(err, r.err) << name;
        isRefused = true;
      }
    if (isRefused) continue;
    if (expected.empty()) {
      // openpyxl does not read it (an encrypted or damaged package): ours
      // ends with a code too.
      EXPECT_NE(err, 0) << name;
      printf("  %s: openpyxl refuses it; ours %d\n", name.c_str(), err);
      continue;
    }
    EXPECT_EQ(err, 0) << name;
    // The dump may be empty or partial after an error, so comparing it would only repeat the
    // failure.
    if (err != 0) continue;
    // Compare the lines both sides write.
    std::string filtered;
    std::istringstream in(expected);
    std::string line;
    std::string names, formats;
    while (std::getline(in, line)) {
      // C lines only steer the dump and are left out here, since the dump writes none.
      if (line[0] == 'S' || line[0] == 'F' || line[0] == 'X' || line[0] == 'T') filtered += line + "\n";
      // The dump prints names alone, so each N line is cut at its second tab; the search starts at
      // 2 to pass the tab after the letter. Without a second tab the line stays whole.
      if (line[0] == 'N') names += line.substr(0, line.find('\t', 2)) + "\n";
      if (line[0] == 'M') formats += line + "\n";
    }
    // The dump's order: sheets, names, fonts, formats, number formats, strings.
    std::string sheets, rest;
    std::istringstream f(filtered);
    while (std::getline(f, line)) (line[0] == 'S' ? sheets : rest) += line + "\n";
    std::string fonts, xfs, strings;
    std::istringstream r(rest);
    while (std::getline(r, line)) (line[0] == 'F' ? fonts : line[0] == 'X' ? xfs : strings) += line + "\n";
    std::vector<std::string> nameLines;
    std::istringstream nl(names);
    while (std::getline(nl, line)) nameLines.push_back(line);
    // Sorted after escaping and by bytes, just as the dump sorts its names; otherwise equal sets
    // could differ in order.
    std::sort(nameLines.begin(), nameLines.end());
    names.clear();
    for (const std::string &n : nameLines) names += n + "\n";
    // Within each group, apart from the names, the script's own order is kept, so the order of
    // sheets, fonts, cell formats and strings is compared too.
    filtered = sheets + names + fonts + xfs + formats + strings;
    EXPECT_EQ(ours, filtered) << name;
    compared++;
  }
  // The counts are only printed: files that were refused, or that openpyxl could not read, are in
  // the first number but not in the second.
  printf("xlsx: %d files, %d compared with openpyxl\n", (int)files.size(), compared);
}

} // namespace

namespace {

TEST_F(SsmlReader, RunsAndFontsPastTheirLimits) {
  // 65,537 runs in one string: the ones past 65,535 join the last run.
  std::string si = "<si>";
  // Two more than 65,535, so that several runs have to join the last one and not just a single
  // one.
  for (int i = 0; i < 65537; i++) si += "<r><t>a</t></r>";
  si += "</si>";
  // 65,537 fonts: the ones past the last index are read and dropped.
  std::string fonts = "<fonts>";
  // The size changes from one font to the next, going through 50 values from 8 to 57 points.
  for (int i = 0; i < 65537; i++) fonts += "<font><sz val=\"" + std::to_string(8 + i % 50) + "\"/></font>";
  fonts += "</fonts>";
  writeWorkbook(WorkbookPart(Sheets()),
                With(With(TwoSheets, "/xl/sharedStrings.xml:sharedStrings", SstPart(si)), "/xl/styles.xml:styles",
                     StylesPart(fonts + "<cellXfs><xf fontId=\"65535\"/></cellXfs>")));
  EXPECT_EQ(translate([](const Ssml_Context *c) {
              const CompactTable_Workbook *wb = c->workbook;
              ASSERT_EQ(wb->sharedStringCount, 1);
              // The last kept run has index 65534 and starts at character 65534. The text keeps
              // all 65,537 characters, so that run covers the final three.
              EXPECT_EQ(wb->sharedStrings[0].runCount, 65535);
              EXPECT_EQ(wb->sharedStrings[0].runs[65534].first, 65534u);
              EXPECT_EQ(ustrlen(wb->sharedStrings[0].text), 65537);
              EXPECT_EQ(c->fontCount, 65535);
              EXPECT_EQ(wb->fontRuleCount, 65535);
              // With 65,535 fonts the last index is 65534, so the fontId of 65535 is the first one
              // out of range and falls back to font 0.
              EXPECT_EQ(wb->xfs[0].font, 0); // an index past the fonts
            }),
            0);
}

} // namespace
