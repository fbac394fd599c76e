// Spreadsheet style sheets, worksheet rules, headers and footers, checked
// on documents built through the constructors.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/formula/ssheet_edr.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

// Builds documents through the spreadsheet constructors and reads the resulting tree back as short
// strings. contents, styleOf and readTable walk groups by handle, releasing each one as they go,
// and describeProperty names a style as Type=value. Two ways of making headers are covered: one
// with a full style sheet and fixed style names, and one that adds numbered names to a basic
// sheet. The remaining tests check whether an object may be edited and which properties a
// worksheet rule receives.
std::u16string u(const char *s) {
  std::u16string out;
  for (const char *p = s; *p != '\0'; p++) out += (char16_t)(uint8_t)*p;
  return out;
}

// A null string gives an empty one, so a group without a style string can be compared like the
// rest. Units above one byte are cut.
std::string narrow(const uint16_t *s) {
  std::string out;
  for (; s != nullptr && *s != 0; s++) out += (char)*s;
  return out;
}

// Lengths and numbers are printed as their raw integers, so expected values are written in the
// document's own units.
std::string describeProperty(const Edr_Style_Property *p) {
  std::string s = std::string(Edr_Style_typeString(p->type)) + "=";
  char buffer[32];
  if (p->valueCode == Edr_StyleV__Length || p->valueCode == Edr_StyleV__Number) {
    snprintf(buffer, sizeof buffer, "%d", p->value.i);
    s += buffer;
  } else if (p->valueCode == Edr_StyleV__String) {
    s += narrow((const uint16_t *)p->value.p);
  } else {
    s += Edr_Style_valueString(p->valueCode);
  }
  return s;
}

// The children of a group: texts as "text", styles as "[Type=value]",
// groups as "{...}".
std::string contents(Edr *doc, Edr_Obj group) {
  std::string out;
  Edr_Obj child = nullptr;
  Edr_Obj_getFirstChild(doc, group, &child);
  while (child != nullptr) {
    switch (Edr_getObjectType(child)) {
    case Edr_ObjectType_Text: {
      uint16_t *text = nullptr;
      // The text handed out is the caller's, so it is freed once it has been copied.
      Edr_Obj_getText(doc, child, &text);
      out += narrow(text);
      Pal_Mem_free(text);
      break;
    }
    case Edr_ObjectType_Style:
      out += "[" + describeProperty(Edr_getStyleData(child)) + "]";
      break;
    case Edr_ObjectType_Group:
      out += "{" + contents(doc, child) + "}";
      break;
    default:
      // An object of another kind leaves a mark, so it makes the comparison fail instead of going
      // unnoticed.
      out += "?";
    }
    // The next sibling is fetched while the child's handle is still held, since the lookup starts
    // from the child.
    Edr_Obj next = nullptr;
    Edr_Obj_getNextSibling(doc, child, &next);
    Edr_Obj_releaseHandle(doc, child);
    child = next;
  }
  return out;
}

std::string styleOf(Edr *doc, Edr_Obj group) {
  uint16_t *text = nullptr;
  Edr_Obj_getGroupStyleString(doc, group, &text);
  std::string s = narrow(text);
  Pal_Mem_free(text);
  return s;
}

// The last child of parent (a header table): the three cells' contents
// and the styles of the table, row and cells.
struct Table {
  std::string cells[3];
  std::vector<std::string> styles;
};

Table readTable(Edr *doc, Edr_Obj parent) {
  Table t;
  Edr_Obj table = nullptr, row = nullptr;
  Edr_Obj_getFirstChild(doc, parent, &table);
  // Walks to the last child, releasing each handle it leaves. When there is no next sibling, table
  // still holds the last one, which is released at the end. Tests add several tables to one
  // parent, so the last is the newest.
  for (Edr_Obj next = nullptr; table != nullptr && Edr_Obj_getNextSibling(doc, table, &next) == 0 && next != nullptr;) {
    Edr_Obj_releaseHandle(doc, table);
    table = next;
  }
  if (table == nullptr) return t;
  t.styles.push_back(styleOf(doc, table));
  Edr_Obj_getFirstChild(doc, table, &row);
  t.styles.push_back(styleOf(doc, row));
  Edr_Obj cell = nullptr;
  Edr_Obj_getFirstChild(doc, row, &cell);
  for (int i = 0; i < 3 && cell != nullptr; i++) {
    t.cells[i] = contents(doc, cell);
    t.styles.push_back(styleOf(doc, cell));
    Edr_Obj next = nullptr;
    Edr_Obj_getNextSibling(doc, cell, &next);
    Edr_Obj_releaseHandle(doc, cell);
    cell = next;
  }
  Edr_Obj_releaseHandle(doc, row);
  Edr_Obj_releaseHandle(doc, table);
  return t;
}

int ruleCount(Edr *doc, Edr_StyleSheet *sheet) {
  int count = 0;
  // The callback captures nothing and gets the counter through the data pointer.
  Edr_StyleSheet_traverse(
      doc,
      [](Edr_StyleRule *, int *, void *data) {
        (*(int *)data)++;
        return 0;
      },
      &count, sheet);
  return count;
}

} // namespace

class SheetDocument : public EdrTest {};

// A size in points is stored in 65536ths of an inch: 12 * 65536 / 72 = 10922, rounded down. A
// repeated &B switches bold off again. && gives one ampersand, and &D, &T, &F and &N add no text.
// Text before the first section code is dropped. A number after &P is added to the page, so on
// page 123 "&P+2" gives 125 and "&P-10" gives 113. Superscript and subscript open a group, the
// other styles do not.
TEST_F(SheetDocument, StoredFileHeadersAndFooters) {
  struct Case {
    const char *codes;
    int page;
    const char *left, *centre, *right;
  } cases[] = {
      {"&LLeft&CPage &P&RSheet &A", 3, "Left", "Page 3", "Sheet Data"},
      {"&C&B&BX", 1, "", "[FontWeight=Bold][FontWeight=Normal]X", ""},
      {"&C&12X", 1, "", "[FontSize=10922]X", ""},
      {"&C&\"Arial,Bold Italic\"X", 1, "", "[FontFamily=Arial][FontWeight=Bold][FontStyle=Italic]X", ""},
      {"&C&\"\"X", 1, "", "[FontWeight=Normal][FontStyle=Normal]X", ""},
      {"Lost&CKept", 1, "", "Kept", ""},
      {"&CA&&B &D&T&F&N", 1, "", "A&B ", ""},
      {"&C&P of 2 &P+2 &P-10", 123, "", "123 of 2 125 113", ""}, // every digit of the page number
      {"&C&P+99999999999999999999", 1, "", "1000000000", ""},      // offsets stop growing
      {"&Ca&Xb&Xc&Yd", 1, "", "a{[VerticalAlign=Super]b}c{[VerticalAlign=Sub]d}", ""},
      {"&C&U1&E2&U&S3", 1, "",
       "[KeldaUnderlineType=Underline]1[KeldaUnderlineType=Underline]2[KeldaUnderlineType=None]"
       "[TextDecoration=LineThrough]3", ""},
      {"&C&9999X", 1, "", "X", ""},  // no font of 9999 points
      {"&C&", 1, "", "", ""},
  };
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_StyleSheet *sheet = nullptr;
    ASSERT_EQ(SSheet_Edr_createStyleSheet(ctx, doc, 6 << 16, 9 << 16, nullptr, nullptr, &sheet), 0);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(ruleCount(doc, sheet), 9);
    std::u16string name = u("Data");
    for (const Case &c : cases) {
      std::u16string codes = u(c.codes);
      ASSERT_EQ(SSheet_Edr_createHeaderOrFooterTable(doc, root, (const uint16_t *)name.c_str(), c.page,
                                                     (const uint16_t *)codes.c_str()),
                0)
          << c.codes;
      Table t = readTable(doc, root);
      EXPECT_EQ(t.cells[0], c.left) << c.codes;
      EXPECT_EQ(t.cells[1], c.centre) << c.codes;
      EXPECT_EQ(t.cells[2], c.right) << c.codes;
      // One style for the table, one for the row and three for the cells, in the order readTable
      // collects them.
      EXPECT_EQ(t.styles, (std::vector<std::string>{"table", "tablerow", "tablecellleft", "tablecellcenter",
                                                    "tablecellright"}));
    }
    // The dictionary gives the style names their ids.
    int32_t id = 0;
    // Adding a name that is already there returns its existing id, which must equal the constant.
    ASSERT_EQ(Edr_Dict_addCharString(doc, "tablerow", &id), 0);
    EXPECT_EQ(id, SSheet_Style_TableRow);
  });
}

TEST_F(SheetDocument, PackageHeadersUseTheSheetsOwnNames) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_StyleSheet *sheet = nullptr;
    ASSERT_EQ(SSheet_Edr_createBasicStyleSheet(ctx, doc, &sheet), 0);
    EXPECT_EQ(ruleCount(doc, sheet), 2);
    int32_t ids[SSheet_Style_Count] = {};
    // Unlike the stored-file codes above, text before a section code is kept here. &K is dropped
    // but the letters after it stay, so the centre reads "Lostkept".
    std::u16string name = u("Data"), codes = u("Lost&Kkept&LLeft &P");
    ASSERT_EQ(SSheet_Edr_createSheetHeaderOrFooter(doc, root, sheet, (const uint16_t *)name.c_str(), 3,
                                                   (const uint16_t *)codes.c_str(), 6 << 16, 1 << 16, 1 << 16, ids),
              0);
    EXPECT_NE(ids[SSheet_Style_TableRow], 0);
    // The 2 basic rules and 9 added for this sheet.
    EXPECT_EQ(ruleCount(doc, sheet), 11);
    Table t = readTable(doc, root);
    EXPECT_EQ(t.cells[0], "Left 3");
    EXPECT_EQ(t.cells[1], "Lostkept"); // leading text and other codes go to the centre
    // The style names end in the sheet's number, 3, so several sheets can have rules in one style
    // sheet without a clash.
    EXPECT_EQ(t.styles, (std::vector<std::string>{"table3", "tablerow3", "tablecellleft3", "tablecellcenter3",
                                                  "tablecellright3"}));
    Edr_Obj header = nullptr;
    ASSERT_EQ(Edr_getMasterPageGroup(doc, 3, 0, &header), 0);
    EXPECT_EQ(styleOf(doc, header), "headersection3");
    Edr_Obj_releaseHandle(doc, header);
    // A second call keeps the rules made by the first.
    ASSERT_EQ(SSheet_Edr_createSheetHeaderOrFooter(doc, root, sheet, (const uint16_t *)name.c_str(), 3,
                                                   (const uint16_t *)codes.c_str(), 6 << 16, 1 << 16, 1 << 16, ids),
              0);
    EXPECT_EQ(ruleCount(doc, sheet), 11);
    // Without a style sheet there is nowhere to put the rules, so the call is refused.
    EXPECT_EQ(SSheet_Edr_createSheetHeaderOrFooter(doc, root, nullptr, (const uint16_t *)name.c_str(), 3,
                                                   (const uint16_t *)codes.c_str(), 0, 0, 0, ids),
              Error_MissingArgument);
  });
}

TEST_F(SheetDocument, EditableUnlessInsideAGroupOfTypeOne) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Obj locked = nullptr, inner = nullptr, text = nullptr;
    ASSERT_EQ(Edr_Primitive_group(doc, root, 2, 1, &locked), 0);
    ASSERT_EQ(Edr_Primitive_group(doc, locked, 2, 0, &inner), 0);
    // The text's direct parent has type 0 and only the group above that has type 1, so the answer
    // has to come from looking further up than one level.
    ASSERT_EQ(Edr_Primitive_text(doc, inner, 2, &text, (const uint16_t *)u"x", 1), 0);
    int editable = -1;
    EXPECT_EQ(SSheet_Edr_isObjEditable(doc, text, &editable), 0);
    EXPECT_EQ(editable, 0);
    EXPECT_EQ(SSheet_Edr_isObjEditable(doc, root, &editable), 0);
    EXPECT_EQ(editable, 1);
    EXPECT_EQ(SSheet_Edr_isObjEditable(doc, nullptr, &editable), Error_MissingArgument);
    for (Edr_Obj o : {locked, inner, text}) Edr_Obj_releaseHandle(doc, o);
  });
}

// Lengths are in 65536ths: 0xC000 = 49152 is 0.75, 45875 is 0.7 and 7 << 16 = 458752 is 7. The
// hidden round passes no wanted pointer and expects Display=None and no Width.
TEST(SheetRules, WorksheetRule) {
  for (int hidden = 0; hidden < 2; hidden++) {
    Edr_StyleRule *rule = nullptr;
    ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
    int32_t wanted = 1;
    ASSERT_EQ(SSheet_Edr_addWorksheetRule(rule, 4, 0xC000, 45875, 0xC000, 45875, 7 << 16, 0,
                                          hidden ? nullptr : &wanted, hidden),
              0);
    std::vector<std::string> got;
    // Properties are collected in the order the rule holds them, so the comparison fixes their
    // order as well. A colour is reduced to its name, which leaves its value unchecked.
    Edr_StyleRule_foreachProperty(
        rule,
        [](Edr_Style_Property *p, int, void *data, int *) {
          ((std::vector<std::string> *)data)->push_back(p->valueCode == Edr_StyleV__Color ? "BackgroundColor"
                                                                                          : describeProperty(p));
          return 0;
        },
        &got);
    std::vector<std::string> want = {"BackgroundColor",    hidden ? "Display=None" : "Display=Block",
                                     "KeldaMasterPageFirst=4", "MarginTop=49152", "MarginBottom=49152",
                                     "MarginLeft=45875",   "MarginRight=45875"};
    if (!hidden) want.push_back("Width=458752");
    want.push_back("Height=None"); // one page that grows with the sheet
    EXPECT_EQ(got, want);
    Edr_StyleRule_destroy(rule);
  }
}
