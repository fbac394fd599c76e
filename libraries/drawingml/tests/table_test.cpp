// DrawingML tables: the groups, classes, spans and inline rules a table
// builds; its table style's rules resolved through the cascade onto the
// cells; bad markup and hostile parts ending with a code.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <map>
#include <string>

#include "libraries/drawingml/drawingml.h"
#include "libraries/drawingml/drawingml_table.h"
#include "libraries/drawingml/tests/drawingml_support.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/tests/support/flow_doc.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/styles/edr_style_values.h"

namespace {

std::string nameOf(Edr *doc, int32_t id) {
  uint16_t *w = nullptr;
  if (Edr_Dict_getString(doc, id, &w) != 0 || w == nullptr) return "?";
  std::string s;
  for (const uint16_t *p = w; *p != 0; p++) s += (char)*p;
  Pal_Mem_free(w);
  return s;
}

std::string propertyText(const Edr_StyleRule *rule, int32_t type) {
  const Edr_Style_Property *p = rule != nullptr ? Edr_StyleRule_getProperty(rule, type) : nullptr;
  if (p == nullptr) return "";
  if (p->valueCode >= 1 && p->valueCode <= 8) return std::to_string(p->value.i);
  return Edr_Style_valueString(p->valueCode);
}

// One line per group: indent, type, classes, then the spans of the
// attribute rule and the chosen inline properties.
void dump(Edr *doc, Edr_Obj g, int depth, std::string &out) {
  int32_t type = Edr_getGroupData(g)->type;
  out += std::string(depth * 2, ' ') + (type != 0 ? nameOf(doc, type) : "-");
  int32_t one[2];
  for (const int32_t *p = Edr_Group_styleNames(Edr_getGroupData(g), one); p != nullptr && *p != 0; p++) out += " " + nameOf(doc, *p);
  Edr_StyleRule *attr = nullptr, *inl = nullptr;
  Edr_Internal_Obj_getGroupStyleRule(doc, g, Edr_RuleKind_AttrStyle, &attr);
  Edr_Internal_Obj_getGroupStyleRule(doc, g, Edr_RuleKind_InlineStyle, &inl);
  struct {
    const Edr_StyleRule *rule;
    int32_t type;
    const char *name;
  } shown[] = {{attr, Edr_StyleP_KeldaTableRowSpan, "rows"}, {attr, Edr_StyleP_KeldaTableColSpan, "cols"},
               {inl, Edr_StyleP_Width, "w"},                 {inl, Edr_StyleP_Height, "h"},
               {inl, Edr_StyleP_VerticalAlign, "va"},        {inl, Edr_StyleP_MarginLeft, "ml"},
               {inl, Edr_StyleP_PaddingTop, "pt"},           {inl, Edr_StyleP_BackgroundColor, "bg"},
               {inl, Edr_StyleP_BorderLeftWidth, "blw"}};
  for (const auto &s : shown) {
    std::string v = propertyText(s.rule, s.type);
    if (!v.empty()) out += std::string(" ") + s.name + "=" + v;
  }
  Edr_StyleRule_destroy(attr);
  Edr_StyleRule_destroy(inl);
  out += "\n";
  for (Edr_Obj k = Edr_getFirstObjectInGroup(g); k != nullptr; k = Edr_getNextObjectInGroup(k))
    if (Edr_getObjectType(k) == Edr_ObjectType_Group && depth < 2) dump(doc, k, depth + 1, out);
}

std::string tbl(const std::string &pr, const std::string &grid, const std::string &rows) {
  return "<a:tbl " DML_NS ">" + pr + grid + rows + "</a:tbl>";
}
std::string cell(const std::string &attrs = "", const std::string &inner = "") {
  return "<a:tc " + attrs + "><a:txBody><a:bodyPr/><a:p><a:r><a:t>x</a:t></a:r></a:p></a:txBody>" + inner + "</a:tc>";
}
const char kGrid3[] = "<a:tblGrid><a:gridCol w=\"914400\"/><a:gridCol w=\"914400\"/><a:gridCol w=\"1828800\"/></a:tblGrid>";

class DrawingmlTable : public EdrTest {
protected:
  // Runs body with a document (its own dictionary) and an OOXML context
  // without package.
  void withTable(std::function<void(Ooxml_Context *, Edr *, Edr_Obj)> body) {
    withDoc([&](Edr *&doc, Edr_Obj root) {
      BareOoxml bare;
      bare.ooxml.context = ctx;
      bare.ooxml.document = doc;
      body(&bare.ooxml, doc, root);
    });
  }

  int build(Ooxml_Context *ooxml, Edr_Obj parent, const std::string &xml, const char *styles, Edr_Obj *table) {
    Dom dom(xml);
    EXPECT_EQ(dom.error, 0);
    const int32_t box[4] = {65536, 2 * 65536, 0, 0};
    int err = Drawingml_processTableWithStyles(ooxml, nullptr, dom.root(), parent, box, styles,
                                               styles != nullptr ? strlen(styles) : 0);
    *table = nullptr;
    for (Edr_Obj k = Edr_getFirstObjectInGroup(parent); k != nullptr; k = Edr_getNextObjectInGroup(k))
      if (Edr_getObjectType(k) == Edr_ObjectType_Group) *table = k;
    return err;
  }
};

// Classes, spans and inline rules: banding counted from the first body row,
// merged cells skipped with the column index still advancing, spans kept to
// the rows and columns left, default margins and alignment.
TEST_F(DrawingmlTable, GroupsCarryClassesSpansAndInlineRules) {
  withTable([&](Ooxml_Context *ooxml, Edr *doc, Edr_Obj root) {
    std::string xml = tbl("<a:tblPr firstRow=\"1\" bandRow=\"true\" lastCol=\"0\"><a:tableStyleId>{S1}</a:tableStyleId>"
                          "</a:tblPr>",
                          kGrid3,
                          "<a:tr h=\"370840\">" + cell("gridSpan=\"2\"") + cell("hMerge=\"1\"") + cell() + "</a:tr>"
                          "<a:tr h=\"370840\">" + cell("rowSpan=\"5\"", "<a:tcPr anchor=\"ctr\" marL=\"0\"><a:lnL w=\"12700\"/>"
                          "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></a:tcPr>") + cell("gridSpan=\"9\"") +
                          "</a:tr><a:tr h=\"370840\">" + cell("vMerge=\"true\"") + cell() + cell() + "</a:tr>");
    Edr_Obj table = nullptr;
    ASSERT_EQ(build(ooxml, root, xml, nullptr, &table), 0);
    ASSERT_NE(table, nullptr);
    std::string out;
    dump(doc, table, 0, out);
    EXPECT_EQ(out,
              "DTable .bandRow .firstRow .{S1} w=262144\n"
              "  DColumn w=65536\n"
              "  DColumn w=65536\n"
              "  DColumn w=131072\n"
              "  DRow .Even .First h=26578\n"
              "    DCell .First .Odd cols=2 va=Top\n"
              "    DCell .lastCol .Odd va=Top\n"
              "  DRow .Odd h=26578\n"
              "    DCell .lastRow .First .Odd rows=2 va=Middle bg=_Color blw=910\n"
              "    DCell .lastCol .Even cols=2 va=Top\n"
              "  DRow .Even h=26578\n"
              "    DCell .lastRow .Even va=Top\n"
              "    DCell .lastCol .lastRow .Odd va=Top\n");
    // The text group of a cell: block, margins (given or defaults).
    Edr_Obj row = nullptr;
    for (Edr_Obj k = Edr_getFirstObjectInGroup(table); k != nullptr; k = Edr_getNextObjectInGroup(k)) row = k;
    std::string text;
    dump(doc, Edr_getFirstObjectInGroup(row), 0, text);
    EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1)),
              "DCell .lastRow .Even va=Top\n  - ml=6554 pt=3277");
    // The three position objects come before the table.
    int styles = 0;
    for (Edr_Obj k = Edr_getFirstObjectInGroup(root); k != nullptr; k = Edr_getNextObjectInGroup(k))
      styles += Edr_getObjectType(k) == Edr_ObjectType_Style;
    EXPECT_EQ(styles, 3);
  });
}

const char kStyles[] =
    "<a:tblStyleLst " DML_NS " def=\"{S1}\"><a:tblStyle styleId=\"{S1}\" styleName=\"S\">"
    "<a:tblBg><a:fill><a:solidFill><a:srgbClr val=\"000001\"/></a:solidFill></a:fill></a:tblBg>"
    "<a:wholeTbl><a:tcTxStyle><a:srgbClr val=\"000002\"/></a:tcTxStyle><a:tcStyle><a:tcBdr>"
    "<a:insideH><a:ln w=\"12700\"><a:solidFill><a:srgbClr val=\"000003\"/></a:solidFill></a:ln></a:insideH>"
    "<a:left><a:ln w=\"25400\"><a:solidFill><a:srgbClr val=\"000004\"/></a:solidFill><a:prstDash val=\"sysDot\"/>"
    "</a:ln></a:left></a:tcBdr><a:fill><a:solidFill><a:srgbClr val=\"000005\"/></a:solidFill></a:fill></a:tcStyle>"
    "</a:wholeTbl>"
    "<a:band1H><a:tcStyle><a:tcBdr><a:bottom><a:ln w=\"38100\"/></a:bottom><a:insideH><a:ln w=\"50800\"/></a:insideH>"
    "</a:tcBdr><a:fill><a:solidFill><a:srgbClr val=\"000006\"/></a:solidFill></a:fill></a:tcStyle></a:band1H>"
    "<a:firstRow><a:tcTxStyle b=\"on\" i=\"ON\"/><a:tcStyle><a:fill><a:solidFill><a:srgbClr val=\"000007\"/>"
    "</a:solidFill></a:fill></a:tcStyle></a:firstRow>"
    "<a:lastCol><a:tcStyle><a:fill><a:noFill/></a:fill></a:tcStyle></a:lastCol>"
    "<a:seCell><a:tcStyle><a:fill><a:solidFill><a:srgbClr val=\"000008\"/></a:solidFill></a:fill></a:tcStyle></a:seCell>"
    "<a:swCell><a:tcStyle><a:fill><a:solidFill><a:srgbClr val=\"000009\"/></a:solidFill></a:fill></a:tcStyle></a:swCell>"
    "</a:tblStyle><a:tblStyle styleName=\"no id\"><a:wholeTbl/></a:tblStyle></a:tblStyleLst>";

std::string colourOf(const Edr_Style_Context *c, int32_t id) {
  uint16_t code = 0;
  Edr_Style_Word w[2];
  Edr_Style_getProperty(c, id, &code, w);
  if (code != Edr_StyleV__Color) return Edr_Style_valueString(code);
  char buf[16];
  snprintf(buf, sizeof buf, "%02X%02X%02X", w[0].bytes[0], w[0].bytes[1], w[0].bytes[2]);
  return buf;
}
std::string valueOf(const Edr_Style_Context *c, int32_t id) {
  uint16_t code = 0;
  Edr_Style_Word w[2];
  Edr_Style_getProperty(c, id, &code, w);
  if (code >= 1 && code <= 8) return std::to_string(w[0].i);
  return Edr_Style_valueString(code);
}

// The table style's rules select table, row and cell by their classes: the
// header row, odd body rows, the last column, both bottom corners; the
// whole-table fill and borders fill in the rest. A second table adds no
// rules; a style without id adds none.
TEST_F(DrawingmlTable, TableStyleRulesResolveOntoTheCells) {
  withTable([&](Ooxml_Context *ooxml, Edr *doc, Edr_Obj root) {
    std::string rows;
    for (int r = 0; r < 4; r++) rows += "<a:tr h=\"370840\">" + cell() + cell() + cell() + "</a:tr>";
    std::string xml = tbl("<a:tblPr firstRow=\"1\" bandRow=\"1\" lastRow=\"1\" lastCol=\"1\" firstCol=\"1\">"
                          "<a:tableStyleId>{S1}</a:tableStyleId></a:tblPr>", kGrid3, rows);
    Edr_Obj table = nullptr;
    ASSERT_EQ(build(ooxml, root, xml, kStyles, &table), 0);
    Edr_StyleSheet *sheet = nullptr;
    Edr_getStyleSheet(doc, nullptr, &sheet);
    ASSERT_NE(sheet, nullptr);
    auto countRules = [&] {
      int n = 0;
      Edr_StyleSheet_lock(sheet);
      for (Edr_StyleRule *r = Edr_StyleSheet_firstRule(sheet); r != nullptr; r = Edr_StyleSheet_nextRule(sheet, r)) n++;
      Edr_StyleSheet_unlock(sheet);
      return n;
    };
    // 4 base, 1 background, 2 borders + 1 fill + 9 text levels, then the
    // cell parts (firstRow with 9 text levels).
    int rules = countRules();
    EXPECT_EQ(rules, 4 + 1 + 3 + 9 + 1 + (1 + 9) + 1 + 1 + 1);
    Edr_Obj second = nullptr;
    ASSERT_EQ(build(ooxml, root, xml, kStyles, &second), 0);
    EXPECT_EQ(countRules(), rules);
    Edr_StyleSheet_destroy(sheet);

    Edr_readLockDocument(doc);
    Edr_StyleSheets_lock(doc, nullptr);
    std::map<std::string, Edr_Style_Context *> at;
    std::function<void(Edr_Obj, Edr_Style_Context *, const std::string &)> visit =
        [&](Edr_Obj g, Edr_Style_Context *parent, const std::string &name) {
          Edr_Style_Context *c = nullptr;
          ASSERT_EQ(Edr_Style_Context_create(doc, &c, parent, g), 0);
          at[name] = c;
          int i = 0;
          for (Edr_Obj k = Edr_getFirstObjectInGroup(g); k != nullptr; k = Edr_getNextObjectInGroup(k))
            if (Edr_getObjectType(k) == Edr_ObjectType_Group) visit(k, c, name + "/" + std::to_string(i++));
        };
    // Rules spanning several groups start below a parent context.
    Edr_Style_Context *top = nullptr;
    ASSERT_EQ(Edr_Style_Context_create(doc, &top, nullptr, root), 0);
    visit(table, top, "t");
    // t/3.. are the rows (three columns first); cells below them, their
    // text groups and paragraphs below the cells.
    struct Case {
      const char *path;
      int32_t id;
      const char *want;
    } cases[] = {
        {"t", Edr_StyleP_Display, "Table"},
        {"t", Edr_StyleP_BackgroundColor, "000001"},
        {"t/3/0", Edr_StyleP_Display, "TableCell"},
        {"t/3/0", Edr_StyleP_BackgroundColor, "000007"}, // header row
        {"t/3/2", Edr_StyleP_BackgroundColor, "None"},   // last column beats the header (later rule)
        {"t/4/0", Edr_StyleP_BackgroundColor, "000006"}, // first body row: band 1
        {"t/4/0", Edr_StyleP_BorderBottomWidth, "3641"}, // band1H insideH after bottom
        {"t/5/1", Edr_StyleP_BackgroundColor, "000005"}, // band 2 has no part: whole table
        {"t/5/1", Edr_StyleP_BorderBottomWidth, "910"},  // whole-table insideH
        {"t/5/1", Edr_StyleP_BorderBottomColor, "000003"},
        {"t/5/0", Edr_StyleP_BorderLeftWidth, "1820"},   // whole-table left on first cells only
        {"t/5/0", Edr_StyleP_BorderLeftStyle, "Dotted"},
        {"t/5/1", Edr_StyleP_BorderLeftStyle, "None"},
        {"t/6/2", Edr_StyleP_BackgroundColor, "000008"}, // south-east corner: DCell.lastCol.lastRow
        {"t/6/0", Edr_StyleP_BackgroundColor, "000009"}, // south-west corner: DCell.lastRow.First
        {"t/3/0/0/0", Edr_StyleP_FontWeight, "700"},    // header text
        {"t/3/0/0/0", Edr_StyleP_FontStyle, "Italic"},
        {"t/4/0/0/0", Edr_StyleP_FontWeight, "400"},
        {"t/4/0/0/0", Edr_StyleP_Color, "000002"},       // whole-table text colour
    };
    for (const Case &k : cases) {
      ASSERT_TRUE(at.count(k.path)) << k.path;
      std::string got = k.id == Edr_StyleP_BackgroundColor || k.id == Edr_StyleP_Color ||
                                k.id == Edr_StyleP_BorderBottomColor
                            ? colourOf(at[k.path], k.id)
                            : valueOf(at[k.path], k.id);
      EXPECT_EQ(got, k.want) << k.path << " " << Edr_Style_typeString(k.id);
    }
    for (auto &kv : at) Edr_Style_Context_destroy(kv.second);
    Edr_Style_Context_destroy(top);
    Edr_StyleSheets_unlock(doc);
    Edr_readUnlockDocument(doc);
  });
}

// Markup the table needs, and hostile table-style parts, end with a code;
// what was built stays.
TEST_F(DrawingmlTable, BadMarkupEndsWithACode) {
  const std::string row = "<a:tr h=\"1\">" + cell() + "</a:tr>";
  const std::string pr = "<a:tblPr><a:tableStyleId>{S1}</a:tableStyleId></a:tblPr>";
  const std::string grid = "<a:tblGrid><a:gridCol w=\"9223372036854775807\"/><a:gridCol w=\"9223372036854775807\"/>"
                           "</a:tblGrid>";
  auto styles = [](const std::string &part) {
    return "<a:tblStyleLst " DML_NS "><a:tblStyle styleId=\"{S1}\">" + part + "</a:tblStyle></a:tblStyleLst>";
  };
  struct Case {
    const char *what;
    std::string xml, styles;
    int err;
  } cases[] = {
      {"no tblPr", tbl("", grid, row), "", Drawingml_Error_BadColour},
      {"no tblGrid", tbl(pr, "", row), "", Drawingml_Error_BadColour},
      {"row without height", tbl(pr, grid, "<a:tr>" + cell() + "</a:tr>"), "", Drawingml_Error_BadColour},
      {"empty style id", tbl("<a:tblPr><a:tableStyleId/></a:tblPr>", grid, row), "", Drawingml_Error_BadColour},
      {"huge widths and spans", tbl(pr, grid, "<a:tr h=\"1\">" + cell("gridSpan=\"2147483647\" rowSpan=\"-4\"") +
                                                   cell("gridSpan=\"7\"") + "</a:tr>"), "", 0},
      {"document type", tbl(pr, grid, row), "<!DOCTYPE x [<!ENTITY a \"b\">]>" + styles(""), 30214},
      {"broken styles", tbl(pr, grid, row), styles("<a:wholeTbl>"), 30214},
      {"line reference without theme", tbl(pr, grid, row),
       styles("<a:band1H><a:tcStyle><a:tcBdr><a:top><a:lnRef idx=\"1\"/></a:top></a:tcBdr></a:tcStyle></a:band1H>"),
       Drawingml_Error_BadColour},
      {"fill reference without idx", tbl(pr, grid, row),
       styles("<a:tblBg><a:fillRef><a:srgbClr val=\"FF0000\"/></a:fillRef></a:tblBg>"), Drawingml_Error_BadColour},
      {"font without typeface", tbl(pr, grid, row),
       styles("<a:firstRow><a:tcTxStyle><a:font/></a:tcTxStyle></a:firstRow>"), Drawingml_Error_BadColour},
  };
  for (const Case &k : cases) {
    withTable([&](Ooxml_Context *ooxml, Edr *, Edr_Obj root) {
      Edr_Obj table = nullptr;
      EXPECT_EQ(build(ooxml, root, k.xml, k.styles.empty() ? nullptr : k.styles.c_str(), &table), k.err) << k.what;
    });
  }
  // Without a package the table styles cannot be read.
  withTable([&](Ooxml_Context *ooxml, Edr *, Edr_Obj root) {
    Dom dom(tbl(pr, grid, row));
    const int32_t box[4] = {0, 0, 0, 0};
    EXPECT_EQ(Drawingml_processTable(ooxml, nullptr, dom.root(), root, box), Error_BadArgument);
  });
}

// A table whose document has no style sheet yet makes one; every failed
// allocation on that road (the sheet, its rules, handing it to the document)
// ends with a code and leaves no block behind once the document is gone.
TEST_F(DrawingmlTable, AFailedAllocationLeavesNoSheetBehind) {
  const std::string xml = tbl("<a:tblPr/>", kGrid3, "<a:tr h=\"1\">" + cell() + cell() + cell() + "</a:tr>");
  const char styles[] = "<a:tblStyleLst " DML_NS "/>";
  auto once = [&](unsigned long n, unsigned long *injected) {
    int err = 0;
    withTable([&](Ooxml_Context *ooxml, Edr *, Edr_Obj root) {
      Dom dom(xml);
      ASSERT_EQ(dom.error, 0);
      const int32_t box[4] = {0, 0, 0, 0};
      Pal_Mem_Test_failAllocation(n, 1);
      err = Drawingml_processTableWithStyles(ooxml, nullptr, dom.root(), root, box, styles, strlen(styles));
      *injected = Pal_Mem_Test_failuresInjected();
      Pal_Mem_Test_disarm();
    });
    return err;
  };
  unsigned long injected = 0;
  ASSERT_EQ(once(0, &injected), 0); // fills what lasts beyond a document
  for (unsigned long n = 1; n < 5000; n++) {
    const size_t before = Pal_Mem_Test_allocatedBlocks();
    const int err = once(n, &injected);
    EXPECT_EQ(Pal_Mem_Test_allocatedBlocks(), before) << "allocation " << n << " failed, code " << err;
    if (injected == 0) {
      EXPECT_EQ(err, 0);
      break;
    }
    if (HasFailure()) break;
  }
  EXPECT_EQ(injected, 0u) << "the table made more allocations than the test tried";
}

} // namespace

namespace {

class DrawingmlTableLayout : public FlowTest {};

// A styled table laid out on a page (drawn to $KELDA_VIEW_PNG/table.png
// when set).
TEST_F(DrawingmlTableLayout, StyledTableLaysOut) {
  if (!fontsReady) GTEST_SKIP() << "no fonts";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
    FlowDoc flow(doc, root);
    Edr_Obj section = flow.section("width:6in;height:4in;margin:0.5in");
    Edr_Obj block = flow.block(section);
    std::string rows;
    const char *words[4][3] = {{"Name", "Count", "Total"}, {"apples", "3", "1.50"}, {"pears", "12", "6.00"},
                               {"plums", "7", "2.10"}};
    for (auto &w : words) {
      rows += "<a:tr h=\"370840\">";
      for (const char *t : w)
        rows += std::string("<a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:rPr sz=\"1400\"/><a:t>") + t +
                "</a:t></a:r></a:p></a:txBody></a:tc>";
      rows += "</a:tr>";
    }
    Dom dom(tbl("<a:tblPr firstRow=\"1\" bandRow=\"1\" lastRow=\"1\" lastCol=\"1\" firstCol=\"1\">"
                "<a:tableStyleId>{S1}</a:tableStyleId></a:tblPr>",
                kGrid3, rows));
    BareOoxml bare;
    bare.ooxml.context = ctx;
    bare.ooxml.document = doc;
    const int32_t box[4] = {0, 0, 0, 0};
    ASSERT_EQ(Drawingml_processTableWithStyles(&bare.ooxml, nullptr, dom.root(), block, box, kStyles,
                                               strlen(kStyles)), 0);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    int32_t pages = 0;
    Edr_Layout_countPages(doc, &pages);
    EXPECT_EQ(pages, 1);
    // Four rows of three cells, the third column twice as wide, below the
    // table's own box: each row as high as its h (29.2 pt) and each column
    // as wide as its grid column, the style's borders lying on the grid
    // lines.
    std::string dump = FlowDump_pages(doc);
    EXPECT_NE(dump.find("box 0.00 -116.80 288.00 0.00"), std::string::npos) << dump;
    EXPECT_NE(dump.find("box 144.00 -116.80 288.00 -87.60"), std::string::npos) << dump;
    EXPECT_NE(dump.find("box 72.00 -29.20 144.00 0.00"), std::string::npos) << dump;
    if (getenv("KELDA_TABLE_DUMP") != nullptr) printf("%s\n", FlowDump_pages(doc).c_str());
    if (const char *png = getenv("KELDA_VIEW_PNG")) {
      EXPECT_EQ(FlowDraw_page(ctx, doc, 0, (std::string(png) + "/table.png").c_str()), 0);
    }
  });
}

} // namespace
