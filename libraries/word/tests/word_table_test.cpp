// Word tables into the document: rows fed as the reader feeds them (cell
// paragraphs, then the row end with its table properties), the groups made
// and the properties their rules give.
#include <gtest/gtest.h>

#include <vector>

#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/word/word_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/word/word_table.h"

namespace {

struct Row {
  std::vector<int32_t> edges; // cell boundaries in twips
  std::vector<uint16_t> flags; // per cell
  int16_t height = 0;
  int16_t jc = 0;
};

class WordTable : public EdrTest {
protected:
  Edr *doc = nullptr;
  MSWord_Styling styling = {};
  MSWord_TableState *state = nullptr;

  void start(Edr *d, Edr_Obj root) {
    doc = d;
    Edr_StyleSheet *sheet = nullptr;
    ASSERT_EQ(Edr_StyleSheet_create(ctx, 2, &sheet), 0);
    Edr_StyleSheet_createReference(sheet);
    ASSERT_EQ(Edr_addStyleSheet(doc, sheet), 0);
    styling = {sheet, 100, 100, {}};
    state = new MSWord_TableState();
    state->doc = doc;
    state->styling = &styling;
    state->baseParent = root;
    MSWord_Edr_Table_initialise(state);
  }
  void finish() {
    EXPECT_EQ(MSWord_Edr_Table_finalise(state), 0);
    MSWord_Styling_release(&styling);
    Edr_StyleSheet_destroy(styling.sheet);
    delete state;
  }

  // One row: a paragraph per cell, then the row end.
  void feed(const Row &row, const WordTAP *base = nullptr) {
    WordPAP pap;
    initPAP(&pap);
    pap.fInTable = 1;
    for (size_t i = 0; i + 1 < row.edges.size(); i++) {
      MSWord_ParagraphContext p = {state, &pap, nullptr, 1};
      Edr_Obj parent = nullptr;
      ASSERT_EQ(MSWord_Edr_Table_getParent(&p, &parent), 0);
      ASSERT_EQ(MSWord_Edr_Table_checkState(&p), 0);
    }
    WordTAP tap;
    if (base != nullptr) tap = *base;
    else initTAP(&tap);
    tap.itcMac = (int16_t)(row.edges.size() - 1);
    for (size_t i = 0; i < row.edges.size(); i++) tap.rgdxaCenter[i] = (int16_t)row.edges[i];
    for (size_t i = 0; i < row.flags.size(); i++) tap.rgtc[i].flags = row.flags[i];
    tap.dyaRowHeight = (uint16_t)row.height;
    tap.jc = row.jc;
    pap.fTtp = 1;
    MSWord_ParagraphContext end = {state, &pap, &tap, 1};
    ASSERT_EQ(MSWord_Edr_Table_checkState(&end), 0);
  }
  void endTable() {
    WordPAP pap;
    initPAP(&pap);
    MSWord_ParagraphContext p = {state, &pap, nullptr, 0};
    Edr_Obj parent = nullptr;
    ASSERT_EQ(MSWord_Edr_Table_getParent(&p, &parent), 0);
  }

  static std::vector<Edr_Obj> children(Edr_Obj g) {
    std::vector<Edr_Obj> out;
    for (Edr_Obj o = Edr_getGroupData(g)->first; o != nullptr; o = o->next) out.push_back(o);
    return out;
  }
  // The rows of the first table under root.
  std::vector<Edr_Obj> rows(Edr_Obj root) {
    auto tables = children(root);
    EXPECT_EQ(tables.size(), 1u);
    if (tables.empty()) return {};
    EXPECT_EQ(Edr_getGroupData(tables[0])->type, MSWord_Group_Table);
    auto body = children(tables[0]);
    EXPECT_EQ(body.size(), 1u);
    return body.empty() ? std::vector<Edr_Obj>{} : children(body[0]);
  }
  // A property of a group's rules: its value kind (0 none) and value.
  uint16_t prop(Edr_Obj g, int32_t type, uintptr_t *value = nullptr) {
    uintptr_t v = 0;
    // The walk gives objects, not handles: the style names are read as stored.
    int32_t namesOne[2];
    const int32_t *names = Edr_Group_styleNames(Edr_getGroupData(g), namesOne);
    for (int i = 0; names != nullptr && names[i] != 0; i++) {
      uint16_t kind = 0;
      if (Word_Style_getStyleValue(doc, names[i], type, &kind, &v) == 0 && kind != 0) {
        if (value != nullptr) *value = v;
        return kind;
      }
    }
    return 0;
  }
};

TEST_F(WordTable, OneRowTableTakesTheTableBorders) {
  withDoc([&](Edr *&d, Edr_Obj root) {
    start(d, root);
    WordTAP tap;
    initTAP(&tap);
    tap.rgbrcTable[0].brcType = 1, tap.rgbrcTable[0].width = 65536 / 72; // top
    tap.rgbrcTable[2].brcType = 3, tap.rgbrcTable[2].width = 65536 / 72; // bottom
    tap.rgbrcTable[4].brcType = 0;                                         // no inside lines
    feed({{0, 1440, 2880}, {}}, &tap);
    endTable();
    auto r = rows(root);
    ASSERT_EQ(r.size(), 1u);
    auto cells = children(r[0]);
    ASSERT_EQ(cells.size(), 2u);
    for (Edr_Obj c : cells) {
      EXPECT_EQ(prop(c, Edr_StyleP_Display), Edr_StyleV_TableCell);
      EXPECT_EQ(prop(c, Edr_StyleP_BorderTopStyle), Edr_StyleV_Solid);
      EXPECT_EQ(prop(c, Edr_StyleP_BorderBottomStyle), Edr_StyleV_Double);
    }
    uintptr_t width = 0;
    prop(cells[0], Edr_StyleP_Width, &width);
    EXPECT_EQ((int32_t)width, 65536);
    finish();
  });
}

TEST_F(WordTable, VerticalMergesBecomeRowSpans) {
  withDoc([&](Edr *&d, Edr_Obj root) {
    start(d, root);
    feed({{0, 1440, 2880}, {0x40, 0x40}}); // both cells start a merge
    feed({{0, 1440, 2880}, {0x20, 0}});     // the first goes on, the second ends after one row
    feed({{1, 1440, 2880}, {0x20, 0}});     // within one twip
    endTable();
    auto r = rows(root);
    ASSERT_EQ(r.size(), 3u);
    auto first = children(r[0]);
    uintptr_t span = 0;
    EXPECT_EQ(prop(first[0], Edr_StyleP_KeldaTableRowSpan, &span), Edr_StyleV__Number);
    EXPECT_EQ((int32_t)span, 3);
    EXPECT_EQ(prop(first[1], Edr_StyleP_KeldaTableRowSpan), 0);
    EXPECT_EQ(prop(first[0], Edr_StyleP_KeldaTableCellVerticalMerging), Edr_StyleV_FirstVerticallyMergedCell);
    EXPECT_EQ(prop(children(r[1])[0], Edr_StyleP_KeldaTableCellVerticalMerging), Edr_StyleV_VerticallyMergedCell);
    finish();
  });
}

// Spans count the boundaries of the whole table, known when it closes.
TEST_F(WordTable, CellEdgesGiveColumnSpans) {
  withDoc([&](Edr *&d, Edr_Obj root) {
    start(d, root);
    feed({{0, 1440, 2880}, {}});
    feed({{0, 2880}, {}});
    endTable();
    auto r = rows(root);
    ASSERT_EQ(r.size(), 2u);
    uintptr_t span = 0;
    EXPECT_EQ(prop(children(r[1])[0], Edr_StyleP_KeldaTableColSpan, &span), Edr_StyleV__Number);
    EXPECT_EQ((int32_t)span, 2);
    EXPECT_EQ(prop(children(r[0])[0], Edr_StyleP_KeldaTableColSpan), 0);
    finish();
  });
  withDoc([&](Edr *&d, Edr_Obj root) {
    start(d, root);
    feed({{0, 1440, 2880}, {}});
    feed({{720, 2880}, {}}); // a new boundary splits the first row's first cell
    endTable();
    auto r = rows(root);
    ASSERT_EQ(r.size(), 2u);
    uintptr_t span = 0;
    EXPECT_EQ(prop(children(r[0])[0], Edr_StyleP_KeldaTableColSpan, &span), Edr_StyleV__Number);
    EXPECT_EQ((int32_t)span, 2);
    EXPECT_EQ(prop(children(r[0])[1], Edr_StyleP_KeldaTableColSpan), 0);
    EXPECT_EQ(prop(children(r[1])[0], Edr_StyleP_KeldaTableColSpan, &span), Edr_StyleV__Number);
    EXPECT_EQ((int32_t)span, 2);
    finish();
  });
}

TEST_F(WordTable, ExactHeightsAndCentredRows) {
  withDoc([&](Edr *&d, Edr_Obj root) {
    start(d, root);
    Row exact{{0, 1440}, {}, (int16_t)65236, 0}; // -300 twips: exactly 300
    feed(exact);
    Row centred{{1000, 2440}, {}, 0, 1};
    feed(centred);
    endTable();
    auto r = rows(root);
    ASSERT_EQ(r.size(), 2u);
    uintptr_t v = 0;
    EXPECT_EQ(prop(r[0], Edr_StyleP_Overflow), Edr_StyleV_Hidden);
    EXPECT_NE(prop(r[0], Edr_StyleP_Height, &v), 0);
    EXPECT_EQ((int32_t)v, 13653);
    EXPECT_EQ(prop(r[1], Edr_StyleP_MarginLeft), 0); // placed by the table's centring
    prop(children(r[1])[0], Edr_StyleP_Width, &v);
    EXPECT_EQ((int32_t)v, 65536);
    auto tables = children(root);
    EXPECT_EQ(prop(tables[0], Edr_StyleP_TextAlign), Edr_StyleV_Center);
    finish();
  });
}

TEST_F(WordTable, TableLook25ShadesBodyRowsInPairs) {
  withDoc([&](Edr *&d, Edr_Obj root) {
    start(d, root);
    WordTAP tap;
    initTAP(&tap);
    tap.tlp.itl = 25;
    tap.tlp.grfatl = 0x02; // fShading
    tap.rgshd80[0] = {1, 8, 0};
    for (int i = 0; i < 6; i++) feed({{0, 1440, 2880, 4320}, {}}, &tap);
    endTable();
    auto r = rows(root);
    ASSERT_EQ(r.size(), 6u);
    std::vector<uint32_t> colours;
    for (Edr_Obj row : r) {
      uintptr_t v = 0;
      prop(children(row)[1], Edr_StyleP_BackgroundColor, &v);
      colours.push_back((uint32_t)v);
    }
    // Rows 2 and 3 share one shading, rows 4 and 5 another.
    EXPECT_EQ(colours[1], colours[2]);
    EXPECT_EQ(colours[3], colours[4]);
    EXPECT_NE(colours[1], colours[3]);
    WordSHD80 shd = MSWord_Edr_Table_lookShading(25, 5);
    EXPECT_EQ(shd.icoFore, 4);
    EXPECT_EQ(shd.ipat, 4);
    EXPECT_EQ(MSWord_Edr_Table_lookShading(99, 5).icoFore, 8); // looks above 42 count as none
    finish();
  });
}

// Tables inside cells: paragraphs fed with their table depth, as the reader
// feeds them. Inner cells end with paragraph marks flagged as cell ends and
// inner rows with a flagged row-end paragraph.
class NestedTable : public WordTable {
protected:
  // One paragraph at a depth (0 outside tables): a paragraph group under
  // the parent the table gives, or, with a row TAP, that depth's row end.
  void para(int32_t depth, bool cellEnd, const WordTAP *rowEnd = nullptr) {
    WordPAP pap;
    initPAP(&pap);
    pap.fInTable = depth > 0;
    pap.itap = depth;
    if (depth > 1) pap.fInnerTableCell = cellEnd || rowEnd != nullptr;
    if (rowEnd != nullptr) {
      (depth > 1 ? pap.fInnerTtp : pap.fTtp) = 1;
      EXPECT_TRUE(MSWord_Edr_Table_isRowEnd(&pap));
      MSWord_ParagraphContext end = {state, &pap, rowEnd, depth == 1};
      ASSERT_EQ(MSWord_Edr_Table_checkState(&end), 0);
      return;
    }
    EXPECT_FALSE(MSWord_Edr_Table_isRowEnd(&pap));
    MSWord_ParagraphContext p = {state, &pap, nullptr, depth == 1 && cellEnd};
    Edr_Obj parent = nullptr, g = nullptr;
    ASSERT_EQ(MSWord_Edr_Table_getParent(&p, &parent), 0);
    ASSERT_EQ(Edr_Primitive_group(doc, parent, Edr_InsertPosition_LastChild, 0, &g), 0);
    Edr_Obj_releaseHandle(doc, g);
    ASSERT_EQ(MSWord_Edr_Table_checkState(&p), 0);
  }
  static WordTAP tapOf(std::vector<int32_t> edges) {
    WordTAP tap;
    initTAP(&tap);
    tap.itcMac = (int16_t)(edges.size() - 1);
    for (size_t i = 0; i < edges.size(); i++) tap.rgdxaCenter[i] = (int16_t)edges[i];
    return tap;
  }
  // [ ] a table and a row, | between cells, p a paragraph; a cell whose
  // rule makes it a table cell is marked with *.
  std::string shape(Edr_Obj g) {
    std::string out;
    for (Edr_Obj o : children(g)) {
      int32_t type = Edr_getGroupData(o)->type;
      if (type == MSWord_Group_Table || type == MSWord_Group_TableRow) out += "[" + shape(o) + "]";
      else if (type == MSWord_Group_TableRowGroup) out += shape(o);
      else if (type == MSWord_Group_TableCell)
        out += (out.empty() ? "" : "|") + shape(o) + (prop(o, Edr_StyleP_Display) == Edr_StyleV_TableCell ? "*" : "");
      else out += "p";
    }
    return out;
  }
};

TEST_F(NestedTable, InnerTablesGoInsideTheirCells) {
  withDoc([&](Edr *&d, Edr_Obj root) {
    start(d, root);
    WordTAP outer = tapOf({0, 2880, 5760}), inner = tapOf({0, 1440, 2880});
    para(1, true);  // cell 1
    para(1, false); // cell 2: a paragraph, a table of two rows, a paragraph
    for (int row = 0; row < 2; row++) {
      para(2, true);
      para(2, true);
      para(2, false, &inner);
    }
    para(1, true);
    para(1, false, &outer);
    para(1, true); // a second outer row
    para(1, true);
    para(1, false, &outer);
    para(0, false);
    EXPECT_EQ(shape(root), "[[p*|p[[p*|p*][p*|p*]]p*][p*|p*]]p");
    // The inner cells are styled from the inner rows' properties.
    auto r = children(children(children(root)[0])[0]); // the outer table's rows
    ASSERT_EQ(r.size(), 2u);
    Edr_Obj innerTable = children(children(r[0])[1])[1];
    Edr_Obj innerCell = children(children(children(innerTable)[0])[0])[0];
    uintptr_t width = 0;
    prop(innerCell, Edr_StyleP_Width, &width);
    EXPECT_EQ((int32_t)width, 65536);
    finish();
  });
}

TEST_F(NestedTable, DamagedNestingStaysBounded) {
  // An inner table left without its row end closes with the outer cell;
  // a second inner table starts in the next cell.
  withDoc([&](Edr *&d, Edr_Obj root) {
    start(d, root);
    WordTAP outer = tapOf({0, 2880, 5760});
    para(2, true);
    para(2, false);
    para(1, true);
    para(3, true); // two levels down at once
    para(1, false, &outer);
    para(0, false);
    EXPECT_EQ(shape(root), "[[[[p|p]]p*|[[[[p]]]]*]]p");
    finish();
  });
  // A depth beyond the limit goes into the deepest table; a row end for a
  // depth with no table open changes nothing; the state closes everything.
  withDoc([&](Edr *&d, Edr_Obj root) {
    start(d, root);
    WordTAP inner = tapOf({0, 1440});
    para(3, false, &inner);
    para(1000000, true);
    std::string expected = "p";
    for (int k = 0; k < MSWord_Table_Depth; k++) expected = "[[" + expected + "]]";
    EXPECT_EQ(shape(root), expected);
    finish();
  });
}

TEST_F(WordTable, RowSpanSlotsRunOutWithoutFailing) {
  withDoc([&](Edr *&d, Edr_Obj root) {
    start(d, root);
    // 65 cells each starting a merge: one more than the span slots.
    Row row;
    for (int i = 0; i <= 64; i++) row.edges.push_back(i * 100);
    row.flags.assign(64, 0x40);
    feed(row);
    endTable();
    EXPECT_EQ(rows(root).size(), 1u);
    finish();
  });
}

} // namespace

namespace {

TEST_F(WordTable, PropertyListsShareRulesAndConvertBorders) {
  withDoc([&](Edr *&d, Edr_Obj root) {
    start(d, root);
    MSWord_Edr_StyleList a, b;
    MSWord_Edr_StyleRule_initialise(&a);
    MSWord_Edr_StyleRule_initialise(&b);
    // A bar border of Word 2: the left side, thick, one point, automatic colour.
    ASSERT_EQ(MSWord_Edr_StyleRule_addBrcpBrcl(16, 1, &a, &styling), 0);
    ASSERT_EQ(a.count, 3);
    EXPECT_EQ(a.properties[0].type, Edr_StyleP_BorderLeftStyle);
    EXPECT_EQ(a.properties[0].valueCode, Edr_StyleV_Thick);
    // An absent border and an empty one add nothing.
    WordBRC none;
    initBRC(&none);
    none.brcType = 255;
    ASSERT_EQ(MSWord_Edr_StyleRule_addBorderStyle(&none, 0, &b, &styling), 0);
    none.brcType = 0;
    none.autoColour = 0;
    ASSERT_EQ(MSWord_Edr_StyleRule_addBorderStyle(&none, 0, &b, &styling), 0);
    EXPECT_EQ(b.count, 0);
    int32_t empty = -1, first = 0, second = 0;
    ASSERT_EQ(MSWord_Edr_StyleRule_getReference(&b, &empty, &styling), 0);
    EXPECT_EQ(empty, 0);
    ASSERT_EQ(MSWord_Edr_StyleRule_addBrcpBrcl(16, 1, &b, &styling), 0);
    ASSERT_EQ(MSWord_Edr_StyleRule_getReference(&a, &first, &styling), 0);
    ASSERT_EQ(MSWord_Edr_StyleRule_getReference(&b, &second, &styling), 0);
    EXPECT_NE(first, 0);
    EXPECT_EQ(first, second); // equal lists, one rule
    MSWord_Edr_StyleRule_finalise(&a);
    MSWord_Edr_StyleRule_finalise(&b);
    finish();
  });
}

} // namespace
