// Editing documents read from .docx through the hooks the reader installs:
// list restyling, restarting, re-levelling and removal, the table grid
// rebuilt after column edits, hyperlinks, and the edits saved and read back.
#include <gtest/gtest.h>

#include <unistd.h>

#include "libraries/edr/edr_slot.h"
#include "libraries/edr/style/edr_dom_style.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/editing/edr_changeset.h"
#include "libraries/editing/edr_sel_text.h"
#include "libraries/editing/edr_selection.h"
#include "libraries/word/word_edit.h"
#include "libraries/export/tests/docx_fixture.h"
#include "libraries/export/wordml_edit.h"
#include "libraries/export/wordml_export.h"
#include "libraries/streams/file_zip.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/ooxml/wordml/numbering.h"
#include "libraries/ooxml/wordml/wordml_records.h"
#include "libraries/edr/style/edr_css_register.h"
#include "libraries/styles/css.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

namespace {

#ifndef KELDA_CORPUS_DIR
#define KELDA_CORPUS_DIR ""
#endif

const char *kListNumbering =
    "<?xml version=\"1.0\"?><w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:abstractNum w:abstractNumId=\"0\"><w:multiLevelType w:val=\"hybridMultilevel\"/>"
    "<w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:suff w:val=\"space\"/>"
    "<w:lvlText w:val=\"%1.\"/><w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"1440\" w:hanging=\"360\"/></w:pPr></w:lvl>"
    "<w:lvl w:ilvl=\"1\"><w:start w:val=\"1\"/><w:numFmt w:val=\"lowerLetter\"/><w:suff w:val=\"space\"/>"
    "<w:lvlText w:val=\"%2.\"/><w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"2160\" w:hanging=\"360\"/></w:pPr></w:lvl>"
    "</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>";

std::string item(const char *text) {
  return std::string("<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr><w:r><w:t>") +
         text + "</w:t></w:r></w:p>";
}

std::string cell(int twips, int span, const char *text) {
  return "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(twips) + "\" w:type=\"dxa\"/><w:gridSpan w:val=\"" +
         std::to_string(span) + "\"/></w:tcPr><w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:tc>";
}

// Paragraphs 0-3 a numbered list, 4 a plain paragraph indented one inch, 5
// a hyperlink, then a table (child 6) of rows 1+1 and 0.5+1.5 inches.
std::string fixtureBody() {
  return item("One") + item("Two") + item("Three") + item("Four") +
         "<w:p><w:pPr><w:ind w:left=\"1440\"/></w:pPr><w:r><w:t>Plain</w:t></w:r></w:p>"
         "<w:p><w:r><w:t>See </w:t></w:r><w:hyperlink r:id=\"rId9\"><w:r><w:rPr><w:rStyle w:val=\"Hyperlink\"/>"
         "<w:color w:val=\"0000FF\"/><w:u w:val=\"single\"/></w:rPr><w:t>link</w:t></w:r></w:hyperlink></w:p>"
         "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"720\"/>"
         "<w:gridCol w:w=\"720\"/><w:gridCol w:w=\"1440\"/></w:tblGrid>"
         "<w:tr>" + cell(1440, 2, "A1") + cell(1440, 1, "B1") + "</w:tr><w:tr>" + cell(720, 1, "A2") + cell(2160, 2, "B2") +
         "</w:tr></w:tbl><w:p><w:r><w:t>End</w:t></w:r></w:p>"
         "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" "
         "w:left=\"1440\" w:header=\"720\" w:footer=\"720\"/></w:sectPr>";
}

std::string ascii(const uint16_t *t) {
  std::string out;
  for (; t != nullptr && *t != 0; t++) out += *t == 0x2022 ? '*' : *t < 0x80 ? (char)*t : '?';
  return out;
}

// The marker text of a paragraph ("" when it shows none).
std::string marker(Edr *doc, Edr_Obj paragraph) {
  Edr_StyleRule *rule = nullptr;
  Edr_Obj_getStyleRule(doc, paragraph, &rule);
  std::string out;
  const Edr_Style_Property *p = rule != nullptr ? Edr_StyleRule_getProperty(rule, Edr_StyleP_ListStyleType) : nullptr;
  if (p != nullptr && Edr_Style_getPropertyValue(p) == Edr_StyleV__Rule && p->value.p != nullptr) {
    const Edr_Style_Property *c = Edr_StyleRule_getProperty((Edr_StyleRule *)p->value.p, Edr_StyleP_Content);
    if (c != nullptr) {
      uint16_t *text = Edr_Style_getPropertyString(c);
      out = ascii(text);
      Pal_Mem_free(text);
    }
  }
  Edr_StyleRule_destroy(rule);
  return out;
}

Wordml_Document *record(Edr *doc) {
  Edr_Obj root = nullptr;
  Edr_getRoot(doc, &root);
  void *data = Export_privateRecord(doc, root, Wordml_Opaque_destroyDocument);
  Edr_Obj_releaseHandle(doc, root);
  return (Wordml_Document *)data;
}

Wordml_Paragraph *kept(Edr *doc, Edr_Obj paragraph) {
  return (Wordml_Paragraph *)Export_privateRecord(doc, paragraph, Wordml_Paragraph_destroy);
}

// The first text object under obj, claimed.
Edr_Obj firstText(Edr *doc, Edr_Obj obj) {
  if (Edr_Obj_isText(doc, obj)) {
    Edr_Obj out = nullptr;
    Edr_Obj_claimHandle(doc, obj, &out);
    return out;
  }
  Edr_Obj child = nullptr;
  Edr_Obj_getFirstChild(doc, obj, &child);
  while (child != nullptr) {
    Edr_Obj found = firstText(doc, child);
    if (found != nullptr) {
      Edr_Obj_releaseHandle(doc, child);
      return found;
    }
    Edr_Obj next = nullptr;
    Edr_Obj_getNextSibling(doc, child, &next);
    Edr_Obj_releaseHandle(doc, child);
    child = next;
  }
  return nullptr;
}

std::string firstTextOf(Edr *doc, Edr_Obj obj) {
  Edr_Obj t = firstText(doc, obj);
  uint16_t *chars = nullptr;
  if (t != nullptr) Edr_Obj_getText(doc, t, &chars);
  std::string out = ascii(chars);
  Pal_Mem_free(chars);
  if (t != nullptr) Edr_Obj_releaseHandle(doc, t);
  return out;
}

// Makes a caret selection at the start of obj's first text.
void selectIn(Edr *doc, Edr_Obj obj) {
  Edr_Obj text = firstText(doc, obj);
  ASSERT_NE(text, nullptr);
  Edr_Sel *sel = nullptr;
  ASSERT_EQ(Edr_Sel_Internal_createRangeSelection(doc, text, 0, text, 1, &sel), 0);
  ASSERT_EQ(Edr_Sel_set(doc, sel), 0);
  Edr_Obj_releaseHandle(doc, text);
}

class DocxEdit : public DocxSave {
protected:
  void SetUp() override {
    DocxSave::SetUp();
    // Edits mark the document edited, which posts a notice.
    run([&] { ASSERT_EQ(Event_initialiseWithOptions(ctx, &ctx->events, Event_Flag_Polled), 0); });
    writePackage("in.docx", {{"/word/document.xml", document(fixtureBody())},
                             {"/word/_rels/document.xml.rels",
                              rels(rel("rId1", "styles", "styles.xml") + rel("rId7", "numbering", "numbering.xml") +
                                   rel("rId9", "hyperlink", "http://example.com/", true))},
                             {"/word/numbering.xml", kListNumbering}});
  }

  // The paragraph (or other child) at index of the body, claimed.
  static Edr_Obj at(Edr *doc, Edr_Obj root, int index) { return childAt(doc, root, {0, index}); }

  std::string markers(Edr *doc, Edr_Obj root, int count = 4) {
    std::string out;
    for (int i = 0; i < count; i++) {
      Edr_Obj p = at(doc, root, i);
      out += (i ? "|" : "") + marker(doc, p);
      Edr_Obj_releaseHandle(doc, p);
    }
    return out;
  }

  int setList(Edr *doc, Edr_Obj root, int index, std::initializer_list<int32_t> values) {
    int32_t r[6] = {};
    int i = 0;
    for (int32_t v : values) r[i++] = v;
    Edr_Obj p = at(doc, root, index);
    int err = Edr_Document_Edit_setListProperty(doc, p, r);
    Edr_Obj_releaseHandle(doc, p);
    return err;
  }

  ListProperty getList(Edr *doc, Edr_Obj root, int index) {
    int32_t r[6] = {-1, -1, -1, -1, -1, -1};
    Edr_Obj p = at(doc, root, index);
    EXPECT_EQ(Edr_Document_Edit_getListProperty(doc, p, r), 0);
    Edr_Obj_releaseHandle(doc, p);
    return ListProperty{r[0], r[1], r[2], r[3], r[4], r[5]};
  }

  // The numIds python-docx reads from the saved paragraphs ("-" for none).
  std::string savedNumIds(const std::string &name) {
    return shell("/usr/bin/python3 -c \"import docx,sys\nfrom docx.oxml.ns import qn\nd=docx.Document(sys.argv[1])\n"
                 "out=[]\nfor p in d.paragraphs:\n  n=p._p.find('.//'+qn('w:numId'))\n"
                 "  out.append(n.get(qn('w:val')) if n is not None else '-')\nprint(' '.join(out))\" '" + dir + "/" +
                 name + "' 2>&1");
  }
};

// Restarting at the third item moves it and the fourth to a new list
// counting from 5; the first two keep their numbers. The saved file holds
// the new instance and the reader shows the same numbers again.
TEST_F(DocxEdit, RestartAtThirdItemMovesTheRestToANewList) {
  std::string shown;
  ASSERT_EQ(roundTrip("in.docx", "out.docx",
                      [&](Edr *doc, Edr_Obj root) {
                        EXPECT_EQ(markers(doc, root), "1. |2. |3. |4. ");
                        ASSERT_EQ(setList(doc, root, 2, {2, Edr_StyleV_Decimal, 1, 5}), 0);
                        shown = markers(doc, root);
                        EXPECT_EQ(shown, "1. |2. |5. |6. ");
                        ListProperty p = getList(doc, root, 3);
                        EXPECT_EQ(p.kind, 2);
                        EXPECT_EQ(p.style, Edr_StyleV_Decimal);
                        EXPECT_EQ(p.start, 6);
                      }),
            0);
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(load(doc, root, "out.docx"), 0);
    EXPECT_EQ(markers(doc, root), shown);
  });
  if (havePythonDocx()) {
    EXPECT_EQ(savedNumIds("out.docx"), "1 1 2 2 - - -\n");
  }
}

// The requested start is clamped by format; a style of its own level.
TEST_F(DocxEdit, StartValuesAreClampedByFormat) {
  struct Case {
    int32_t style, start, stored;
    const char *first;
  } cases[] = {{Edr_StyleV_LowerAlpha, 1000, 780, nullptr},
               {Edr_StyleV_Decimal, 0, 0, "0. "},
               {Edr_StyleV_UpperRoman, 0, 1, "I. "},
               {Edr_StyleV_UpperAlpha, 3, 3, "C. "}};
  for (const Case &c : cases) {
    withDoc([&](Edr *&doc, Edr_Obj root) {
      ASSERT_EQ(load(doc, root, "in.docx"), 0);
      ASSERT_EQ(setList(doc, root, 0, {2, c.style, 1, c.start}), 0);
      ListProperty p = getList(doc, root, 0);
      EXPECT_EQ(p.style, c.style) << c.start;
      EXPECT_EQ(p.start, c.stored) << c.start;
      if (c.first != nullptr) {
        Edr_Obj para = at(doc, root, 0);
        EXPECT_EQ(marker(doc, para), c.first);
        Edr_Obj_releaseHandle(doc, para);
      }
    });
  }
}

// A plain paragraph one inch in becomes a bulleted list: levels from 2160
// twips in half-inch steps, hanging 360, bullets cycling Symbol, "o" and
// Wingdings; the paragraph shows the Symbol bullet as Unicode.
TEST_F(DocxEdit, BulletingAPlainParagraphMakesANewList) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(load(doc, root, "in.docx"), 0);
    ASSERT_EQ(setList(doc, root, 4, {1, Edr_StyleV_Auto}), 0);
    Edr_Obj para = at(doc, root, 4);
    Wordml_Paragraph *k = kept(doc, para);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->pPr.numId, 2);
    EXPECT_EQ(k->pPr.ilvl, 0);
    Numbering_Instance *instance = Numbering_getInstance(record(doc)->numbering, 2);
    ASSERT_NE(instance, nullptr);
    const char *fonts[3] = {"Symbol", "Courier New", "Wingdings"};
    for (int n = 0; n < 9; n++) {
      SCOPED_TRACE(n);
      Numbering_Lvl *l = Numbering_Instance_getLvl(instance, n);
      ASSERT_NE(l, nullptr);
      EXPECT_EQ(l->pPr.left, 2160 + 720 * n);
      EXPECT_EQ(l->pPr.hanging, 360);
      EXPECT_EQ(l->format, 0);
      ASSERT_NE(l->rPr.fontAscii, nullptr);
      EXPECT_STREQ(l->rPr.fontAscii, fonts[n % 3]);
    }
    EXPECT_EQ(marker(doc, para), "*\t"); // tab after the converted bullet
    ListProperty p = getList(doc, root, 4);
    EXPECT_EQ(p.kind, 1);
    EXPECT_EQ(p.style, Edr_StyleV_Disc);
    Edr_Obj_releaseHandle(doc, para);
  });
}

// Removing the second item: its text started 0.75 inch in (1440 - 360), so
// it keeps 720 twips of left indent, shows as a block, and the list closes
// up to 1, 2, 3.
TEST_F(DocxEdit, RemovingAnItemKeepsItsTextPositionAndRenumbers) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(load(doc, root, "in.docx"), 0);
    ASSERT_EQ(setList(doc, root, 1, {0}), 0);
    Edr_Obj para = at(doc, root, 1);
    Wordml_Paragraph *k = kept(doc, para);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->pPr.left, 720);
    EXPECT_EQ(k->pPr.numId, 0);
    Edr_StyleRule *rule = nullptr;
    ASSERT_EQ(Edr_Obj_getStyleRule(doc, para, &rule), 0);
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(Edr_StyleRule_getPropertyValue(rule, Edr_StyleP_Display), Edr_StyleV_Block);
    EXPECT_EQ(Edr_StyleRule_getProperty(rule, Edr_StyleP_ListStyleType), nullptr);
    Edr_StyleRule_destroy(rule);
    Edr_Obj_releaseHandle(doc, para);
    EXPECT_EQ(markers(doc, root), "1. ||2. |3. ");
    EXPECT_EQ(getList(doc, root, 1).kind, 0);
  });
}

// Indenting the second item changes only its level (it shows "a."); the
// numbers after it carry on; indenting the first item moves every level.
TEST_F(DocxEdit, IndentingItems) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(load(doc, root, "in.docx"), 0);
    Edr_Obj secondPara = at(doc, root, 1);
    Edr_Obj second = firstText(doc, secondPara);
    selectIn(doc, second);
    int32_t level = -1, maximum = -1;
    ASSERT_EQ(Edr_Document_Edit_getIndentLevel(doc, second, &level, &maximum), 0);
    EXPECT_EQ(level, 0);
    EXPECT_GE(maximum, 1);
    ASSERT_EQ(Edr_Document_Edit_setIndentLevel(doc, second, 1), 0);
    EXPECT_EQ(kept(doc, secondPara)->pPr.ilvl, 1);
    EXPECT_EQ(markers(doc, root), "1. |a. |2. |3. ");
    ASSERT_EQ(Edr_Document_Edit_getIndentLevel(doc, second, &level, &maximum), 0);
    EXPECT_EQ(level, 1);
    Edr_Obj_releaseHandle(doc, second);
    Edr_Obj_releaseHandle(doc, secondPara);

    Edr_Obj firstPara = at(doc, root, 0);
    Edr_Obj first = firstText(doc, firstPara);
    Edr_Obj_releaseHandle(doc, firstPara);
    selectIn(doc, first);
    ASSERT_EQ(Edr_Document_Edit_setIndentLevel(doc, first, 2), 0);
    Numbering_Instance *instance = Numbering_getInstance(record(doc)->numbering, 1);
    EXPECT_EQ(Numbering_Instance_getLvl(instance, 0)->pPr.left, 1440 + 720);
    EXPECT_EQ(Numbering_Instance_getLvl(instance, 1)->pPr.left, 2160 + 720);
    Edr_Obj_releaseHandle(doc, first);
  });
}

// The grid follows the cells: rows of 1+1 and 0.5+1.5 inches give columns
// of 0.5, 0.5 and 1 inch (720, 720, 1440 twips saved) with spans 2,1 and
// 1,2.
TEST_F(DocxEdit, GridRebuildFromCellWidths) {
  ASSERT_EQ(roundTrip("in.docx", "out.docx",
                      [&](Edr *doc, Edr_Obj root) {
                        Edr_Obj table = childAt(doc, root, {0, 6, 0});
                        ASSERT_NE(table, nullptr);
                        Wordml_Table *t = (Wordml_Table *)Export_privateRecord(doc, table, Wordml_Table_destroy);
                        ASSERT_NE(t, nullptr);
                        TableGrid_finalise(&t->grid);
                        TableGrid_initialise(&t->grid);
                        ASSERT_EQ(updateTableGridColumn(doc, table), 0);
                        ASSERT_EQ(t->grid.count, 3);
                        EXPECT_EQ(t->grid.widths[0], 0x8000);
                        EXPECT_EQ(t->grid.widths[1], 0x8000);
                        EXPECT_EQ(t->grid.widths[2], 0x10000);
                        int spans[2][2] = {{2, 1}, {1, 2}};
                        for (int r = 0; r < 2; r++)
                          for (int c = 0; c < 2; c++) {
                            Edr_Obj cellObj = childAt(doc, table, {r, c});
                            Wordml_TableCell *k =
                                (Wordml_TableCell *)Export_privateRecord(doc, cellObj, Wordml_TableCell_destroy);
                            ASSERT_NE(k, nullptr);
                            EXPECT_EQ(TableCellPr_getGridSpan(&k->tcPr), spans[r][c]) << r << c;
                            Edr_Obj_releaseHandle(doc, cellObj);
                          }
                        Edr_Obj_releaseHandle(doc, table);
                      }),
            0);
  std::string xml = part("out.docx", "word/document.xml");
  EXPECT_NE(xml.find("<w:gridCol w:w=\"720\"/><w:gridCol w:w=\"720\"/><w:gridCol w:w=\"1440\"/>"), std::string::npos)
      << xml;
}

// Rows and columns inserted and deleted through the hooks reach the saved
// file as python-docx reads it.
TEST_F(DocxEdit, TableEditsAreSaved) {
  ASSERT_EQ(roundTrip("in.docx", "out.docx",
                      [&](Edr *doc, Edr_Obj root) {
                        Edr_Obj a1 = childAt(doc, root, {0, 6, 0, 0, 0});
                        ASSERT_NE(a1, nullptr);
                        selectIn(doc, a1);
                        Edr_Obj_releaseHandle(doc, a1);
                        int done = 0;
                        ASSERT_EQ(Edr_Document_Edit_insertTableRow(doc, (void *)(intptr_t)5, &done), 0);
                        EXPECT_EQ(done, 1);
                        done = 0;
                        ASSERT_EQ(Edr_Document_Edit_insertTableColumn(doc, (void *)(intptr_t)5, &done), 0);
                        EXPECT_EQ(done, 1);
                        Edr_Obj table = childAt(doc, root, {0, 6, 0});
                        EXPECT_EQ(Edr_Obj_countChildren(doc, table), 3);
                        Edr_Obj row = childAt(doc, table, {0});
                        EXPECT_EQ(Edr_Obj_countChildren(doc, row), 3);
                        Edr_Obj_releaseHandle(doc, row);
                        Edr_Obj_releaseHandle(doc, table);
                      }),
            0);
  if (!havePythonDocx()) return;
  EXPECT_EQ(shell("/usr/bin/python3 -c \"import docx,sys; t=docx.Document(sys.argv[1]).tables[0]; "
                  "print(len(t.rows), [len(r._tr.tc_lst) for r in t.rows], t.cell(0,0).text, t.cell(2,0).text)\" '" + dir +
                  "/out.docx' 2>&1"),
            "3 [3, 3, 3] A1 A2\n");
}

// A new 3 x 4 table after the plain paragraph: cells share the body's
// width, a paragraph follows, and python-docx reads it back.
TEST_F(DocxEdit, NewTableIsSaved) {
  ASSERT_EQ(roundTrip("in.docx", "out.docx",
                      [&](Edr *doc, Edr_Obj root) {
                        Edr_Obj plain = at(doc, root, 4);
                        selectIn(doc, plain);
                        Edr_Obj_releaseHandle(doc, plain);
                        int done = 0;
                        EXPECT_EQ(Edr_Document_Edit_insertNewTable(doc, (void *)(intptr_t)33, (void *)(intptr_t)4,
                                                                   (void *)(intptr_t)5, &done),
                                  Error_BadArgument);
                        ASSERT_EQ(Edr_Document_Edit_insertNewTable(doc, (void *)(intptr_t)3, (void *)(intptr_t)4,
                                                                   (void *)(intptr_t)5, &done),
                                  0);
                        EXPECT_EQ(done, 1);
                        Edr_Obj table = childAt(doc, root, {0, 5, 0});
                        ASSERT_NE(table, nullptr);
                        EXPECT_EQ(Edr_Obj_countChildren(doc, table), 3);
                        Edr_Obj_releaseHandle(doc, table);
                      }),
            0);
  if (!havePythonDocx()) return;
  EXPECT_EQ(shell("/usr/bin/python3 -c \"import docx,sys; d=docx.Document(sys.argv[1]); t=d.tables[0]; "
                  "print(len(d.tables), len(t.rows), len(t.columns))\" '" + dir + "/out.docx' 2>&1"),
            "2 3 4\n");
}

// The cells' look the table edits give is saved in each cell's w:tcPr: a
// new 3 x 4 table's cells carry their width, margins and single borders,
// and a column inserted into it shares the width among five cells whose
// saved widths still fit the 6.5 inches between the margins and the 0.15
// inch the row reaches past them (9576 twips).
TEST_F(DocxEdit, CellLookOfTableEditsIsSaved) {
  for (bool column : {false, true})
    ASSERT_EQ(roundTrip("in.docx", column ? "column.docx" : "out.docx",
                        [&](Edr *doc, Edr_Obj root) {
                          Edr_Obj plain = at(doc, root, 4);
                          selectIn(doc, plain);
                          Edr_Obj_releaseHandle(doc, plain);
                          int done = 0;
                          ASSERT_EQ(Edr_Document_Edit_insertNewTable(doc, (void *)(intptr_t)3, (void *)(intptr_t)4,
                                                                     (void *)(intptr_t)5, &done),
                                    0);
                          ASSERT_EQ(done, 1);
                          if (!column) return;
                          Edr_Obj cell = childAt(doc, root, {0, 5, 0, 0, 0});
                          ASSERT_NE(cell, nullptr);
                          Edr_Obj text = firstText(doc, cell);
                          Edr_Obj_releaseHandle(doc, cell);
                          ASSERT_NE(text, nullptr);
                          Edr_Sel *sel = nullptr;
                          ASSERT_EQ(Edr_Sel_Internal_createRangeSelection(doc, text, 0, text, 0, &sel), 0);
                          ASSERT_EQ(Edr_Sel_set(doc, sel), 0);
                          Edr_Obj_releaseHandle(doc, text);
                          done = 0;
                          ASSERT_EQ(Edr_Document_Edit_insertTableColumn(doc, (void *)(intptr_t)5, &done), 0);
                          ASSERT_EQ(done, 1);
                        }),
              0)
        << column;
  // Per saved table: per row, the cells' tcW (type), left and right
  // margins, and the four borders as val/sz/color.
  const char *script =
      "import sys,zipfile,re\n"
      "x=zipfile.ZipFile(sys.argv[1]).read('word/document.xml').decode()\n"
      "t=x[x.index('<w:tbl>'):x.index('</w:tbl>')]\n"
      "for r in re.findall(r'<w:tr[ >].*?</w:tr>',t):\n"
      "  cells=re.findall(r'<w:tcPr>(.*?)</w:tcPr>',r)\n"
      "  ws=[int(re.search(r'<w:tcW w:w=\\\"(\\d+)\\\" w:type=\\\"dxa\\\"/>',c).group(1)) for c in cells]\n"
      "  mar=set(re.search(r'<w:tcMar>(.*)</w:tcMar>',c).group(1) for c in cells)\n"
      "  bd=set(re.search(r'<w:tcBorders>(.*)</w:tcBorders>',c).group(1) for c in cells)\n"
      "  print(len(cells),len(set(ws)),sum(ws)<=9576,sum(ws)>9400,mar,bd)\n";
  std::string expected;
  for (int columns : {4, 5}) {
    std::string row = std::to_string(columns) +
                      " 1 True True {'<w:left w:w=\"108\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/>'} "
                      "{'";
    for (const char *side : {"top", "left", "bottom", "right"})
      row += std::string("<w:") + side + " w:val=\"single\" w:sz=\"8\" w:color=\"000000\"/>";
    row += "'}\n";
    std::string table = row + row + row;
    EXPECT_EQ(shell("/usr/bin/python3 -c \"" + std::string(script) + "\" '" + dir + "/" +
                    (columns == 4 ? "out" : "column") + ".docx' 2>&1"),
              table)
        << columns;
  }
}

// A cell record shared with other cells is copied before it changes; a
// copy that finds no memory keeps the shared record on the cell and the
// grid rebuild reports the failure, and the save still writes every
// cell's properties.
TEST_F(DocxEdit, AFailedCopyOfASharedCellRecordIsReported) {
  std::string body = "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"1440\"/>"
                     "<w:gridCol w:w=\"1440\"/></w:tblGrid>";
  for (int r = 0; r < 3; r++) body += "<w:tr>" + cell(1440, 1, "x") + cell(1440, 1, "y") + "</w:tr>";
  body += "</w:tbl><w:p/>";
  writePackage("shared.docx", {{"/word/document.xml", document(body)}});
  unsigned long failures = 0;
  ASSERT_EQ(roundTrip("shared.docx", "out.docx",
                      [&](Edr *doc, Edr_Obj root) {
                        Edr_Obj table = childAt(doc, root, {0, 0, 0});
                        ASSERT_NE(table, nullptr);
                        for (unsigned long n = 1; n < 200; n++) {
                          Pal_Mem_Test_failAllocation(n, 1);
                          int err = updateTableGridColumn(doc, table);
                          unsigned long injected = Pal_Mem_Test_failuresInjected();
                          Pal_Mem_Test_disarm();
                          if (injected == 0) {
                            EXPECT_EQ(err, 0);
                            break;
                          }
                          failures++;
                          EXPECT_NE(err, 0) << "allocation " << n << " failed unreported";
                          for (int r = 0; r < 3; r++)
                            for (int c = 0; c < 2; c++) {
                              Edr_Obj cellObj = childAt(doc, table, {r, c});
                              EXPECT_NE(Export_privateRecord(doc, cellObj, Wordml_TableCell_destroy), nullptr)
                                  << "allocation " << n << ": cell " << r << "," << c << " lost its record";
                              Edr_Obj_releaseHandle(doc, cellObj);
                            }
                        }
                        Edr_Obj_releaseHandle(doc, table);
                      }),
            0);
  EXPECT_GT(failures, 0u);
  std::string xml = part("out.docx", "word/document.xml");
  size_t n = 0;
  for (size_t at = xml.find("<w:tcW w:w=\"1440\" w:type=\"dxa\"/>"); at != std::string::npos;
       at = xml.find("<w:tcW w:w=\"1440\" w:type=\"dxa\"/>", at + 1))
    n++;
  EXPECT_EQ(n, 6u) << xml;
}

// Removing the link leaves the run where the hyperlink stood, without the
// "Hyperlink" character style, not underlined, in automatic colour.
TEST_F(DocxEdit, RemovingALinkKeepsTheRun) {
  ASSERT_EQ(roundTrip("in.docx", "out.docx",
                      [&](Edr *doc, Edr_Obj root) {
                        Edr_Obj link = childAt(doc, root, {0, 5, 1});
                        int32_t type = -1;
                        Edr_Obj_getGroupType(doc, link, &type);
                        ASSERT_EQ(type, Wordml_Group_Hyperlink);
                        selectIn(doc, link);
                        Edr_Obj_releaseHandle(doc, link);
                        ASSERT_EQ(Edr_Document_Edit_setHyperlink(doc, (void *)u"http://x.org/", (void *)1), 0);
                        Edr_Obj run = childAt(doc, root, {0, 5, 1});
                        Edr_Obj_getGroupType(doc, run, &type);
                        EXPECT_EQ(type, Wordml_Group_TextGroup);
                        Wordml_Run *r = (Wordml_Run *)Export_privateRecord(doc, run, Wordml_Run_destroy);
                        ASSERT_NE(r, nullptr);
                        EXPECT_EQ(r->rPr.rStyle, nullptr);
                        EXPECT_EQ(r->rPr.underline, 11);
                        EXPECT_EQ(r->rPr.colorAuto, 1);
                        Edr_Obj_releaseHandle(doc, run);
                      }),
            0);
  std::string xml = part("out.docx", "word/document.xml");
  EXPECT_EQ(xml.find("<w:hyperlink"), std::string::npos);
  EXPECT_EQ(xml.find("w:val=\"Hyperlink\""), std::string::npos);
  EXPECT_NE(xml.find(">link</w:t>"), std::string::npos);
}

// Setting a link on plain text wraps that run alone; a second call on the
// linked run replaces its address.
TEST_F(DocxEdit, LinkingPlainText) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(load(doc, root, "in.docx"), 0);
    Edr_Obj see = childAt(doc, root, {0, 5, 0});
    selectIn(doc, see);
    ASSERT_EQ(Edr_Document_Edit_setHyperlink(doc, (void *)u"http://a.org/", nullptr), 0);
    Edr_Obj link = childAt(doc, root, {0, 5, 0});
    int32_t type = -1;
    Edr_Obj_getGroupType(doc, link, &type);
    EXPECT_EQ(type, Wordml_Group_Hyperlink);
    EXPECT_EQ(Edr_Obj_countChildren(doc, link), 1);
    Edr_Obj old = childAt(doc, root, {0, 5, 1}); // the link that was there stays
    Edr_Obj_getGroupType(doc, old, &type);
    EXPECT_EQ(type, Wordml_Group_Hyperlink);
    EXPECT_EQ(firstTextOf(doc, old), "link");
    EXPECT_EQ(firstTextOf(doc, link), "See ");
    for (Edr_Obj o : {see, link, old}) Edr_Obj_releaseHandle(doc, o);
  });
}

// Each list edit, undone before saving, leaves nothing of itself: the
// markers shown are the original ones, and the saved numbering and document
// parts equal those of the unedited document saved, so the reopened file
// shows the original list too.
class DocxUndo : public DocxEdit {
protected:
  // The undo history is on for the documents made here.
  void SetUp() override {
    DocxEdit::SetUp();
    run([&] {
      ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"DocxUndo");
      ASSERT_NE(ctx->properties, nullptr);
      Pal_Properties_setInt(ctx, ctx->properties, "EdrChangesetSupport", 1, 0);
    });
  }
  void TearDown() override {
    run([&] {
      Pal_Properties_finalise(ctx, ctx->properties);
      ctx->properties = nullptr;
    });
    DocxEdit::TearDown();
  }

  // Sets the indent level of paragraph index through its text.
  int indent(Edr *doc, Edr_Obj root, int index, int level) {
    Edr_Obj p = at(doc, root, index);
    Edr_Obj t = firstText(doc, p);
    selectIn(doc, t);
    int err = Edr_Document_Edit_setIndentLevel(doc, t, level);
    Edr_Obj_releaseHandle(doc, t);
    Edr_Obj_releaseHandle(doc, p);
    return err;
  }

  // The markers shown and the first list's first-level indent.
  std::string state(Edr *doc, Edr_Obj root) {
    Numbering_Lvl *l = Numbering_Instance_getLvl(Numbering_getInstance(record(doc)->numbering, 1), 0);
    return markers(doc, root, 5) + "@" + (l != nullptr ? std::to_string(l->pPr.left) : "-");
  }
};

TEST_F(DocxUndo, UndoneListEditsAreNotSaved) {
  ASSERT_EQ(roundTrip("in.docx", "base.docx"), 0);
  std::string original;
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(load(doc, root, "base.docx"), 0);
    original = state(doc, root);
  });
  EXPECT_EQ(original, "1. |2. |3. |4. |@1440");
  struct Case {
    const char *name;
    std::function<int(Edr *, Edr_Obj)> edit;
  } cases[] = {
      {"restart at 5", [&](Edr *doc, Edr_Obj root) { return setList(doc, root, 2, {2, Edr_StyleV_Decimal, 1, 5}); }},
      {"restyle", [&](Edr *doc, Edr_Obj root) { return setList(doc, root, 1, {2, Edr_StyleV_UpperRoman}); }},
      {"bullet a plain paragraph", [&](Edr *doc, Edr_Obj root) { return setList(doc, root, 4, {1, Edr_StyleV_Auto}); }},
      {"bullet an item", [&](Edr *doc, Edr_Obj root) { return setList(doc, root, 1, {1, Edr_StyleV_Square}); }},
      {"remove an item", [&](Edr *doc, Edr_Obj root) { return setList(doc, root, 1, {0}); }},
      {"indent an item", [&](Edr *doc, Edr_Obj root) { return indent(doc, root, 1, 1); }},
      {"indent the first item", [&](Edr *doc, Edr_Obj root) { return indent(doc, root, 0, 2); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string edited;
    ASSERT_EQ(roundTrip("in.docx", "out.docx",
                        [&](Edr *doc, Edr_Obj root) {
                          ASSERT_EQ(Edr_ChangeSet_startTransaction(doc), 0);
                          int err = c.edit(doc, root);
                          Edr_ChangeSet_stopTransaction(doc);
                          ASSERT_EQ(err, 0);
                          edited = state(doc, root);
                          ASSERT_EQ(Edr_ChangeSet_switchToVersion(doc, Edr_ChangeSet_getCurrentVersion(doc) - 1), 0);
                          EXPECT_EQ(state(doc, root), original);
                          // Redo gives the edit back.
                          ASSERT_EQ(Edr_ChangeSet_switchToVersion(doc, Edr_ChangeSet_getCurrentVersion(doc) + 1), 0);
                          EXPECT_EQ(state(doc, root), edited);
                          ASSERT_EQ(Edr_ChangeSet_switchToVersion(doc, Edr_ChangeSet_getCurrentVersion(doc) - 1), 0);
                        }),
              0);
    EXPECT_NE(edited, original);
    EXPECT_EQ(part("out.docx", "word/numbering.xml"), part("base.docx", "word/numbering.xml"));
    EXPECT_EQ(part("out.docx", "word/document.xml"), part("base.docx", "word/document.xml"));
    withDoc([&](Edr *&doc, Edr_Obj root) {
      ASSERT_EQ(load(doc, root, "out.docx"), 0);
      EXPECT_EQ(state(doc, root), original);
    });
  }
}

// A style change that is undone before saving leaves the saved paragraph
// and run as they were read: the paragraph that had no alignment, indent
// or run properties of its own is saved without them again, and the
// style shown goes back to the one read. Redone, the edit is saved as it
// was made.
TEST_F(DocxUndo, UndoneStyleEditsAreNotSaved) {
  run([&] { ASSERT_EQ(Css_initialise(ctx), 0); });
  ASSERT_EQ(roundTrip("in.docx", "base.docx"), 0);
  // The "End" paragraph (child 7) and its one run have no properties.
  const int end = 7;
  auto styleRange = [&](Edr *doc, Edr_Obj root, const char16_t *css) {
    Edr_Obj p = at(doc, root, end);
    Edr_Obj text = firstText(doc, p);
    Edr_Obj_releaseHandle(doc, p);
    Edr_Sel *sel = nullptr;
    int err = Edr_Sel_Internal_createRangeSelection(doc, text, 0, text, 3, &sel);
    if (err == 0) err = Edr_Sel_set(doc, sel);
    Edr_Obj_releaseHandle(doc, text);
    return err != 0 ? err : Edr_Sel_setStyle(doc, (const uint16_t *)css);
  };
  // The paragraph's and its run's own rules, as text.
  auto shown = [&](Edr *doc, Edr_Obj root) {
    Edr_Obj p = at(doc, root, end);
    Edr_Obj text = firstText(doc, p);
    Edr_Obj textRun = nullptr;
    Edr_Obj_getParent(doc, text, &textRun);
    std::string out;
    for (Edr_Obj o : {p, textRun}) {
      Edr_StyleRule *rule = nullptr;
      Edr_Obj_getStyleRule(doc, o, &rule);
      uint16_t *css = rule != nullptr ? Edr_slot(ctx)->cssParserFuncs->getRule(rule, 1) : nullptr;
      out += (o == p ? "" : " | ") + ascii(css);
      Pal_Mem_free(css);
      Edr_StyleRule_destroy(rule);
    }
    for (Edr_Obj o : {p, text, textRun}) Edr_Obj_releaseHandle(doc, o);
    return out;
  };
  struct Case {
    const char *name;
    std::function<int(Edr *, Edr_Obj)> edit;
    const char *made = nullptr; // in the paragraph saved with the edit made
  } cases[] = {
      {"align right", [&](Edr *doc, Edr_Obj root) { return styleRange(doc, root, u"text-align:right"); },
       "<w:jc w:val=\"right\"/>"},
      {"align centre", [&](Edr *doc, Edr_Obj root) { return styleRange(doc, root, u"text-align:center"); },
       "<w:jc w:val=\"center\"/>"},
      {"justify", [&](Edr *doc, Edr_Obj root) { return styleRange(doc, root, u"text-align:justify"); },
       "<w:jc w:val=\"both\"/>"},
      {"indent", [&](Edr *doc, Edr_Obj root) { return indent(doc, root, end, 1); }},
      {"colour", [&](Edr *doc, Edr_Obj root) { return styleRange(doc, root, u"color:#0070c0"); }},
      {"bold", [&](Edr *doc, Edr_Obj root) { return styleRange(doc, root, u"font-weight:bold"); }},
      {"size", [&](Edr *doc, Edr_Obj root) { return styleRange(doc, root, u"font-size:20pt"); }},
  };
  // The paragraph as saved, from the table's end to the section's.
  auto saved = [&](const std::string &package) {
    std::string xml = part(package, "word/document.xml");
    size_t from = xml.find("</w:tbl>"), to = xml.find("<w:sectPr");
    return from != std::string::npos && to != std::string::npos ? xml.substr(from + 8, to - from - 8) : xml;
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string original, edited;
    // Makes the edit, then steps back (undo) and forward again (redo) as
    // asked, and saves to out.
    auto editAndSave = [&](const std::string &out, bool undo, bool redo) {
      ASSERT_EQ(roundTrip("in.docx", out,
                          [&](Edr *doc, Edr_Obj root) {
                            original = shown(doc, root);
                            ASSERT_EQ(Edr_ChangeSet_startTransaction(doc), 0);
                            int err = c.edit(doc, root);
                            Edr_ChangeSet_stopTransaction(doc);
                            ASSERT_EQ(err, 0);
                            edited = shown(doc, root);
                            if (undo) {
                              ASSERT_EQ(Edr_ChangeSet_switchToVersion(doc, Edr_ChangeSet_getCurrentVersion(doc) - 1), 0);
                              EXPECT_EQ(shown(doc, root), original);
                            }
                            if (redo) {
                              ASSERT_EQ(Edr_ChangeSet_switchToVersion(doc, Edr_ChangeSet_getCurrentVersion(doc) + 1), 0);
                              EXPECT_EQ(shown(doc, root), edited);
                            }
                          }),
                0);
    };
    editAndSave("out.docx", true, false);
    EXPECT_NE(edited, original);
    EXPECT_EQ(saved("base.docx"), "<w:p><w:r><w:t xml:space=\"preserve\">End</w:t></w:r></w:p>");
    EXPECT_EQ(saved("out.docx"), saved("base.docx"));
    EXPECT_EQ(part("out.docx", "word/document.xml"), part("base.docx", "word/document.xml"));
    // Redone, the edit is saved as it was made.
    editAndSave("made.docx", false, false);
    editAndSave("redone.docx", true, true);
    EXPECT_NE(saved("made.docx"), saved("base.docx"));
    if (c.made != nullptr) EXPECT_NE(saved("made.docx").find(c.made), std::string::npos) << saved("made.docx");
    EXPECT_EQ(part("redone.docx", "word/document.xml"), part("made.docx", "word/document.xml"));
  }
  run([&] { Css_finalise(ctx); });
}

// Numbered paragraphs inside table cells: they show their numbers in
// document order across the cells, and list edits made in a cell renumber
// the items in the other cells (and are saved and read back the same).
TEST_F(DocxEdit, ListItemsInTableCells) {
  auto cellOf = [](const std::string &items) { return "<w:tc><w:tcPr><w:tcW w:w=\"3000\" w:type=\"dxa\"/></w:tcPr>" + items + "</w:tc>"; };
  std::string body = "<w:tbl><w:tblPr><w:tblW w:w=\"6000\" w:type=\"dxa\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"3000\"/>"
                     "<w:gridCol w:w=\"3000\"/></w:tblGrid><w:tr>" + cellOf(item("A1") + item("A2")) + cellOf(item("B1")) +
                     "</w:tr><w:tr>" + cellOf(item("C1")) + cellOf("<w:p><w:r><w:t>plain</w:t></w:r></w:p>") +
                     "</w:tr></w:tbl>" + item("After") + "<w:sectPr/>";
  writePackage("cells.docx", {{"/word/document.xml", document(body)},
                              {"/word/_rels/document.xml.rels",
                               rels(rel("rId1", "styles", "styles.xml") + rel("rId7", "numbering", "numbering.xml"))},
                              {"/word/numbering.xml", kListNumbering}});
  // The paragraphs in document order: A1, A2, B1, C1, plain, After.
  const std::vector<std::vector<int>> paths = {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 1, 0},
                                               {0, 0, 0, 1, 0, 0}, {0, 0, 0, 1, 1, 0}, {0, 1}};
  auto paragraph = [&](Edr *doc, Edr_Obj root, size_t i) {
    const std::vector<int> &v = paths[i];
    Edr_Obj at = nullptr;
    Edr_Obj_claimHandle(doc, root, &at);
    for (int index : v) {
      Edr_Obj next = childAt(doc, at, {index});
      Edr_Obj_releaseHandle(doc, at);
      at = next;
      if (at == nullptr) break;
    }
    return at;
  };
  auto shown = [&](Edr *doc, Edr_Obj root) {
    std::string out;
    for (size_t i = 0; i < paths.size(); i++) {
      Edr_Obj p = paragraph(doc, root, i);
      out += (i ? "|" : "") + (p != nullptr ? firstTextOf(doc, p) + "=" + marker(doc, p) : std::string("?"));
      if (p != nullptr) Edr_Obj_releaseHandle(doc, p);
    }
    return out;
  };
  struct Case {
    const char *name;
    size_t at;
    std::initializer_list<int32_t> prop;
    const char *after;
  } cases[] = {
      {"none", 0, {}, "A1=1. |A2=2. |B1=3. |C1=4. |plain=|After=5. "},
      {"remove A2", 1, {0}, "A1=1. |A2=|B1=2. |C1=3. |plain=|After=4. "},
      {"restart B1 at 5", 2, {2, Edr_StyleV_Decimal, 1, 5}, "A1=1. |A2=2. |B1=5. |C1=6. |plain=|After=7. "},
      {"number the plain cell", 4, {2, Edr_StyleV_UpperRoman}, "A1=1. |A2=2. |B1=3. |C1=4. |plain=I.\t|After=5. "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string edited;
    ASSERT_EQ(roundTrip("cells.docx", "cells-out.docx",
                        [&](Edr *doc, Edr_Obj root) {
                          if (c.prop.size() > 0) {
                            int32_t r[6] = {};
                            int i = 0;
                            for (int32_t v : c.prop) r[i++] = v;
                            Edr_Obj p = paragraph(doc, root, c.at);
                            ASSERT_NE(p, nullptr);
                            ASSERT_EQ(Edr_Document_Edit_setListProperty(doc, p, r), 0);
                            Edr_Obj_releaseHandle(doc, p);
                          }
                          edited = shown(doc, root);
                        }),
              0);
    EXPECT_EQ(edited, c.after);
    withDoc([&](Edr *&doc, Edr_Obj root) {
      ASSERT_EQ(load(doc, root, "cells-out.docx"), 0);
      EXPECT_EQ(shown(doc, root), edited);
    });
  }
}

// What a list edit may change, as one string: the markers shown, the kept
// numbering of each paragraph and every numbering instance with its first
// level.
std::string listState(Edr *doc, Edr_Obj root) {
  std::string out;
  for (int i = 0; i < 5; i++) {
    Edr_Obj p = childAt(doc, root, {0, i});
    Wordml_Paragraph *k = kept(doc, p);
    out += marker(doc, p) + "/" + (k != nullptr ? std::to_string(k->pPr.numId) + "." + std::to_string(k->pPr.ilvl) : "-") + "|";
    Edr_Obj_releaseHandle(doc, p);
  }
  Numbering *n = record(doc)->numbering;
  for (int32_t i = 0; n != nullptr && i < n->instanceCount; i++) {
    Numbering_Lvl *l = Numbering_Instance_getLvl(&n->instances[i], 0);
    out += " #" + std::to_string(n->instances[i].numId) +
           (l != nullptr ? ":" + std::to_string(l->start) + ":" + std::to_string(l->format) : "");
  }
  return out;
}

// A restart in the middle of a list under every allocation failure in turn:
// each failed run reports an error, leaves the document as it was and,
// once the document is gone, nothing allocated; the first run without a
// failure restarts the list.
TEST_F(DocxEdit, ListRestartSurvivesEveryAllocationFailure) {
  std::string original, restarted;
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(load(doc, root, "in.docx"), 0);
    original = listState(doc, root);
    ASSERT_EQ(setList(doc, root, 2, {2, Edr_StyleV_Decimal, 1, 5}), 0);
    restarted = listState(doc, root);
  });
  ASSERT_NE(original, restarted);
  // A document read, looked at and let go leaves the same blocks each time
  // (the layout timer it dropped stays in the timer list until a timer pass
  // sweeps it, and no timer thread runs here): the runs are measured against
  // that. In blocks, not bytes: a kept block may be handed out bigger than
  // asked for, by how the heap lay at that moment, which moves with the
  // turns the soft threads took.
  long kept = -1;
  for (int k = 0; k < 2; k++)
    run([&] {
      size_t before = Pal_Mem_Test_allocatedBlocks();
      Edr *doc = nullptr;
      Edr_Obj root = nullptr;
      ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
      ASSERT_EQ(load(doc, root, "in.docx"), 0);
      EXPECT_EQ(listState(doc, root), original);
      Edr_Obj_releaseHandle(doc, root);
      Edr_destroy(doc);
      drainDocumentEvents(ctx);
      kept = (long)Pal_Mem_Test_allocatedBlocks() - (long)before;
    });
  // One run with allocation n and every later one failing: the blocks it
  // left beyond a plain read. A leak of the edit is at least one.
  bool injected = true;
  auto attempt = [&](unsigned long n) {
    long left = 0;
    run([&] {
      size_t before = Pal_Mem_Test_allocatedBlocks();
      Edr *doc = nullptr;
      Edr_Obj root = nullptr;
      ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
      ASSERT_EQ(load(doc, root, "in.docx"), 0);
      Pal_Mem_Test_failAllocation(n, 0);
      int err = setList(doc, root, 2, {2, Edr_StyleV_Decimal, 1, 5});
      injected = Pal_Mem_Test_failuresInjected() > 0;
      Pal_Mem_Test_disarm();
      if (injected) {
        EXPECT_NE(err, 0) << "allocation " << n;
        EXPECT_EQ(listState(doc, root), original) << "allocation " << n;
      } else {
        EXPECT_EQ(err, 0);
        EXPECT_EQ(listState(doc, root), restarted);
      }
      Edr_Obj_releaseHandle(doc, root);
      Edr_destroy(doc);
      drainDocumentEvents(ctx);
      left = (long)Pal_Mem_Test_allocatedBlocks() - (long)before - kept;
    });
    return left;
  };
  unsigned long n = 1;
  for (; injected && n < 100000 && !HasFailure(); n++)
    EXPECT_EQ(attempt(n), 0) << "blocks left beyond a plain read, allocation " << n;
  EXPECT_GT(n, 20u);
}

// The corpus lists through the same path: a restart at 5 in the middle of a
// list and the numbers shown again after saving (skipped without corpus).
TEST_F(DocxEdit, CorpusListsRestartAndSurviveSaving) {
  std::string src = std::string(KELDA_CORPUS_DIR) + "/docx/Numbering.docx";
  if (access(src.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  shell("cp '" + src + "' '" + dir + "/n.docx'");
  std::string before, after;
  ASSERT_EQ(roundTrip("n.docx", "out.docx",
                      [&](Edr *doc, Edr_Obj root) {
                        // The first numbered paragraph after the list's first.
                        Edr_Obj body = childAt(doc, root, {0});
                        int seen = 0, index = -1, count = Edr_Obj_countChildren(doc, body);
                        for (int i = 0; i < count && index < 0; i++) {
                          Edr_Obj p = at(doc, root, i);
                          std::string m = marker(doc, p);
                          if (!m.empty() && m[0] >= '0' && m[0] <= '9' && ++seen == 2) index = i;
                          Edr_Obj_releaseHandle(doc, p);
                        }
                        Edr_Obj_releaseHandle(doc, body);
                        ASSERT_GE(index, 0);
                        ASSERT_EQ(setList(doc, root, index, {2, Edr_StyleV_Decimal, 1, 5}), 0);
                        Edr_Obj p = at(doc, root, index);
                        EXPECT_EQ(marker(doc, p).substr(0, 2), "5.");
                        Edr_Obj_releaseHandle(doc, p);
                        before = markers(doc, root, count);
                      }),
            0);
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(load(doc, root, "out.docx"), 0);
    Edr_Obj body = childAt(doc, root, {0});
    after = markers(doc, root, Edr_Obj_countChildren(doc, body));
    Edr_Obj_releaseHandle(doc, body);
  });
  EXPECT_EQ(after, before);
}

// The last object of obj's subtree in document order that is neither a
// group nor a style: what a tap on a picture lands on.
Edr_Obj lastLeaf(Edr_Obj obj) {
  Edr_Obj found = nullptr;
  for (Edr_Obj c = Edr_getFirstObjectInGroup(obj); c != nullptr; c = c->next) {
    if (Edr_getObjectType(c) == Edr_ObjectType_Group) {
      if (Edr_Obj leaf = lastLeaf(c)) found = leaf;
    } else if (Edr_getObjectType(c) != Edr_ObjectType_Style) {
      found = c;
    }
  }
  return found;
}

// Text typed inside a tracked insertion, at its edges or over it is saved
// with the rest: every paragraph's live text (w:t) is what the document
// shows, and the insertion's w:ins keeps its author around what stays of
// it (text typed into its run joins it; text typed at the start of the run
// after it stays out of it). The saved file reads again.
TEST_F(DocxEdit, TypingAtATrackedInsertionIsSaved) {
  writePackage("ins.docx",
               {{"/word/document.xml",
                 document("<w:p><w:r><w:t xml:space=\"preserve\">before </w:t></w:r><w:ins w:id=\"21\" w:author=\"Ann\" "
                          "w:date=\"2021-02-03T04:05:06Z\"><w:r><w:t>added</w:t></w:r></w:ins>"
                          "<w:r><w:t xml:space=\"preserve\"> after</w:t></w:r></w:p>")}});
  struct Case {
    const char *name;
    int r0, o0, r1, o1; // the selection: (run, offset) to (run, offset)
    const char16_t *typed;
    const char *saved; // per paragraph: live text, then each w:ins as [author:text]
  } cases[] = {
      {"inside", 1, 2, 1, 2, u"XY", "before adXYded after[Ann:adXYded]\n"},
      {"at its end", 1, 5, 1, 5, u"!", "before added! after[Ann:added!]\n"},
      {"at its start", 1, 0, 1, 0, u"<", "before <added after[Ann:<added]\n"},
      {"after it", 2, 0, 2, 0, u"|", "before added| after[Ann:added]\n"},
      {"over part of it", 1, 1, 1, 4, u"-", "before a-d after[Ann:a-d]\n"},
      {"over all of it", 1, 0, 1, 5, u"new", "before new after[Ann:new]\n"},
      {"over its start", 0, 3, 1, 2, u"Z", "befZded after[Ann:ded]\n"},
      {"a new paragraph inside", 1, 2, 1, 2, u"1\n2", "before ad1[Ann:ad1]\n2ded after[Ann:2ded]\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int saved = -1;
    withDoc([&](Edr *&doc, Edr_Obj root) {
      ASSERT_EQ(load(doc, root, "ins.docx"), 0);
      Edr_Obj first = childAt(doc, root, {0, 0, c.r0, 0}), last = childAt(doc, root, {0, 0, c.r1, 0});
      ASSERT_NE(first, nullptr);
      ASSERT_NE(last, nullptr);
      Edr_Sel *sel = nullptr;
      ASSERT_EQ(Edr_Sel_Internal_createRangeSelection(doc, first, c.o0, last, c.o1, &sel), 0);
      ASSERT_EQ(Edr_Sel_set(doc, sel), 0);
      Edr_Obj_releaseHandle(doc, first);
      Edr_Obj_releaseHandle(doc, last);
      ASSERT_EQ(Edr_Sel_setText(doc, (const uint16_t *)c.typed), 0);
      saved = save(doc, "out.docx");
    });
    ASSERT_EQ(saved, 0);
    EXPECT_EQ(shell("/usr/bin/python3 -c \"import zipfile,sys\nfrom lxml import etree\n"
                    "w='{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'\n"
                    "x=etree.fromstring(zipfile.ZipFile(sys.argv[1]).read('word/document.xml'))\n"
                    "for p in x.iter(w+'p'):\n"
                    "  t=lambda e: ''.join(n.text or '' for n in e.iter(w+'t'))\n"
                    "  print(t(p)+''.join('['+i.get(w+'author')+':'+t(i)+']' for i in p.iter(w+'ins')))\" '" +
                    dir + "/out.docx' 2>&1"),
              c.saved);
    std::string reread = readerTree("out.docx");
    EXPECT_EQ(reread.find("error"), std::string::npos) << reread;
  }
}

// An inline picture, selected by a tap on it, copied and pasted into
// another document's text: the drawing's own groups are blocks, yet the
// copy takes the whole run that holds the drawing (with its record), so the
// saved target holds the picture with its size and image.
TEST_F(DocxEdit, APictureAloneInItsParagraphIsCopiedWhole) {
  if (!havePythonDocx()) GTEST_SKIP() << "no python-docx";
  writePixelPng("blue.png", "\\x00\\x00\\xff");
  const std::string picture =
      "<w:p><w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"1828800\" "
      "cy=\"914400\"/><wp:docPr id=\"1\" name=\"Picture 1\"/><a:graphic xmlns:a=\"http://schemas.openxmlformats.org/"
      "drawingml/2006/main\"><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic "
      "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:nvPicPr><pic:cNvPr id=\"0\" "
      "name=\"blue.png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"rId7\"/><a:stretch><a:fillRect/>"
      "</a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1828800\" cy=\"914400\"/>"
      "</a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic>"
      "</wp:inline></w:drawing></w:r></w:p><w:p><w:r><w:t>After</w:t></w:r></w:p>";
  writePicturePackage("source.docx",
                      " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\"", picture,
                      "blue.png");
  writePackage("target.docx", {{"/word/document.xml", document("<w:p><w:r><w:t>Target text</w:t></w:r></w:p>")}});
  int saved = -1;
  withDoc([&](Edr *&target, Edr_Obj targetRoot) {
    ASSERT_EQ(Fs_Systems_registerPackFss(ctx, 1), 0);
    Edr *source = nullptr;
    Edr_Obj sourceRoot = nullptr;
    ASSERT_EQ(Edr_create(ctx, &source, &sourceRoot), 0);
    ASSERT_EQ(load(source, sourceRoot, "source.docx"), 0);
    ASSERT_EQ(load(target, targetRoot, "target.docx"), 0);
    Edr_Obj drawing = childAt(source, sourceRoot, {0, 0, 0});
    ASSERT_NE(drawing, nullptr);
    Edr_Obj tapped = lastLeaf(drawing);
    Edr_Obj_releaseHandle(source, drawing);
    ASSERT_NE(tapped, nullptr);
    ASSERT_EQ(Edr_Sel_select(source, tapped, 0, 0, nullptr, 0, 1), 0);
    Edr *snippet = nullptr;
    ASSERT_EQ(Edr_Sel_copySelection(source, &snippet, 0), 0);
    ASSERT_NE(snippet, nullptr);
    Edr_Obj_releaseHandle(source, sourceRoot);
    Edr_destroy(source);
    // A caret after "Target" takes the paste.
    Edr_Obj text = firstText(target, targetRoot);
    ASSERT_NE(text, nullptr);
    Edr_Sel *caret = nullptr;
    ASSERT_EQ(Edr_Sel_Internal_createRangeSelection(target, text, 6, text, 6, &caret), 0);
    ASSERT_EQ(Edr_Sel_set(target, caret), 0);
    Edr_Obj_releaseHandle(target, text);
    int pasted = 0;
    EXPECT_EQ(Edr_Sel_pasteClip(target, snippet, 0, 0, 0, 0, &pasted), 0);
    EXPECT_EQ(pasted, 1);
    Edr_destroy(snippet);
    saved = save(target, "out.docx");
    Fs_Systems_registerPackFss(ctx, 0);
  });
  ASSERT_EQ(saved, 0);
  EXPECT_EQ(shell("/usr/bin/python3 -c \"import docx,sys\n"
                  "d=docx.Document(sys.argv[1])\n"
                  "print(d.paragraphs[0].text, len(d.inline_shapes))\n"
                  "for s in d.inline_shapes:\n"
                  "  b=d.part.related_parts[s._inline.graphic.graphicData.pic.blipFill.blip.embed].blob\n"
                  "  print(s.width, s.height, b==open(sys.argv[2],'rb').read())\" '" +
                  dir + "/out.docx' '" + dir + "/blue.png'"),
            "Target text 1\n1828800 914400 True\n");
}

} // namespace
