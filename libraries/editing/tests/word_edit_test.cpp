// The Word editing helpers on small word-processing trees built through the
// model (body, sections, paragraphs, runs, tables with their cells), with an
// edit context whose slots record what they are given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/editing/tests/edit_fixture.h"
#include "libraries/word/word_edit.h"
#include "libraries/word/word_style.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/styles/edr_style_values.h"

using namespace edit_test;

namespace {

// Lengths are 16.16 fixed point, so 0x10000 is one inch, 0x8000 half an inch, and a 72nd of an
// inch truncates to 910.
constexpr int32_t Inch = 0x10000;

// Group types as the tree stores them. The tests nest them as body, table block, table, row, cell,
// paragraph, run, with the text object inside the run; a section or text box can stand between
// body and paragraph.
enum { G_Body = 19, G_Section = 4, G_Paragraph = 16, G_Run = 25, G_TableBlock = 20, G_Table = 23, G_Row = 22, G_Cell = 21, G_TextBox = 24 };

// What the importer slots saw.
struct Seen {
  std::vector<int> updates, removals;
  std::vector<int32_t> indents;
  int refreshes = 0, firstItemCalls = 0, setIndentCalls = 0;
  bool listAnswer = false;
};
// The slots are plain functions and get no pointer to the test, so they reach its record through
// this global. It is set in makeContext and cleared in TearDown; a slot called outside that span
// would dereference null.
Seen *seen = nullptr;

int update(Edr *, Edr_Obj, void *data, int kind) {
  seen->updates.push_back(kind);
  // What data points at depends on kind, so it is read as a length for the indent kind alone.
  if (kind == Word_PrivData_Indent) seen->indents.push_back(*(int32_t *)data);
  return 0;
}
int removal(Edr *, Edr_Obj, int kind) {
  seen->removals.push_back(kind);
  return 0;
}
// The answer comes from the record, so a test turns every paragraph into a list item by setting
// listAnswer, without building real list data.
int isListSlot(Word_Edit *, Edr_Obj, int *flag) {
  *flag = seen->listAnswer;
  return 0;
}
int isFirstSlot(Word_Edit *, Edr_Obj, int *flag) {
  seen->firstItemCalls++;
  *flag = 0;
  return 0;
}
int setIndentSlot(Word_Edit *, Edr_Obj, int, int) {
  seen->setIndentCalls++;
  return 0;
}
int refreshSlot(Word_Edit *, Edr_Obj) {
  seen->refreshes++;
  return 0;
}
// A fixed level with no counter: calls to this slot leave no trace in the record.
int getIndentSlot(Word_Edit *, Edr_Obj) { return 1; }

// A tree builder: every handle it makes is released at the end.
struct Tree {
  Edr *doc;
  std::vector<Edr_Obj> held;
  explicit Tree(Edr *d) : doc(d) {}
  // Runs when the test's lambda returns, before withFlowDoc regains control. Handles returned by
  // the builder therefore belong to the Tree and must not be released by the test as well; handles
  // from the Edr_Obj_get calls are the test's own to release.
  ~Tree() {
    for (Edr_Obj o : held) Edr_Obj_releaseHandle(doc, o);
  }
  Edr_Obj group(Edr_Obj parent, int32_t type) {
    Edr_Obj g = nullptr;
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns one. After a failure g may still be null and is recorded all
    // the same.
    EXPECT_EQ(Edr_Primitive_group(doc, parent, Edr_InsertPosition_LastChild, type, &g), 0);
    held.push_back(g);
    return g;
  }
  Edr_Obj text(Edr_Obj run, const char16_t *t) {
    Edr_Obj o = nullptr;
    // The length is in UTF-16 units without the terminator: u"Text" gives 4.
    EXPECT_EQ(Edr_Primitive_text(doc, run, Edr_InsertPosition_LastChild, &o, (const uint16_t *)t,
                                 (int)std::u16string(t).size()),
              0);
    held.push_back(o);
    return o;
  }
  // Lengths on the group's inline rule.
  void lengths(Edr_Obj g, std::initializer_list<std::pair<int32_t, int32_t>> values) {
    Edr_StyleRule *rule = nullptr;
    // An existing inline rule is extended rather than replaced, so a second call on the same group
    // adds to the lengths set earlier. A new rule is made just for a group that has none.
    Edr_Obj_getGroupInlineStyleRule(doc, g, &rule);
    if (rule == nullptr) {
      // A failed ASSERT here leaves this helper alone; the calling test carries on.
      ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
    }
    for (auto v : values) {
      Edr_Style_Property p;
      Edr_Style_initialiseProperty(&p);
      Edr_Style_setPropertyLength(&p, v.first, v.second);
      int added = 0;
      ASSERT_EQ(Edr_StyleRule_addPropertyUnique(rule, &p, &added), 0);
    }
    // The rule is not destroyed after this call, unlike those that Edr_Obj_getStyleRule hands out,
    // which the tests do destroy.
    ASSERT_EQ(Edr_Obj_setGroupInlineStyleRule(doc, g, rule), 0);
  }
  // A paragraph holding one run with text.
  Edr_Obj paragraph(Edr_Obj parent, const char16_t *t, Edr_Obj *textOut = nullptr) {
    Edr_Obj p = group(parent, G_Paragraph);
    Edr_Obj r = group(p, G_Run);
    Edr_Obj o = text(r, t);
    if (textOut != nullptr) *textOut = o;
    return p;
  }
  // A body 8.5 inches wide with 1-inch margins.
  Edr_Obj body(Edr_Obj root) {
    Edr_Obj b = group(root, G_Body);
    // The text width is 8.5 - 1 - 1 = 6.5 inches. The indent and table tests derive their expected
    // numbers from it: 13 half-inch levels, and the widths shared among columns.
    lengths(b, {{Edr_StyleP_Width, 8 * Inch + Inch / 2}, {Edr_StyleP_MarginLeft, Inch}, {Edr_StyleP_MarginRight, Inch}});
    return b;
  }
};

// Gives 0 both for a missing property and for a length of 0; pass found to tell them apart. The
// length is read before the rule is destroyed, since p points to a property of that rule.
int32_t lengthOf(Edr *doc, Edr_Obj g, int32_t type, bool *found = nullptr) {
  Edr_StyleRule *rule = nullptr;
  Edr_Obj_getStyleRule(doc, g, &rule);
  const Edr_Style_Property *p = rule != nullptr ? Edr_StyleRule_getProperty(rule, type) : nullptr;
  int32_t v = p != nullptr ? Edr_Style_getPropertyLength(p) : 0;
  if (found != nullptr) *found = p != nullptr;
  Edr_StyleRule_destroy(rule);
  return v;
}

// Places a caret at the start of the text. The ASSERT ends this helper only, so after a failure
// the test goes on with whatever selection there was.
void select(Edr *doc, Edr_Obj text) {
  ASSERT_EQ(selectRange(doc, text, 0, text, 0), 0);
}

class WordEdit : public EditTest {
protected:
  Seen record;
  Word_Edit *context = nullptr;

  // A context whose slots record their calls.
  void makeContext(Edr *doc, bool listSlots = true) {
    // Must come before any call through the context, as the slots write to seen without checking
    // it.
    seen = &record;
    ASSERT_EQ(Word_Edit_create(doc, &context), 0);
    context->updatePrivData = update;
    context->removePrivData = removal;
    // With listSlots false the five list slots stay as Word_Edit_create left them, while the
    // private data slots still record.
    if (listSlots) {
      context->isList = isListSlot;
      context->isFirstItem = isFirstSlot;
      context->setIndent = setIndentSlot;
      context->refresh = refreshSlot;
      context->getIndent = getIndentSlot;
    }
  }
  void TearDown() override {
    // Tests that never call makeContext arrive here with a null context. The context goes before
    // the base fixture is torn down.
    Word_Edit_destroy(context);
    context = nullptr;
    seen = nullptr;
    EditTest::TearDown();
  }
};

// A plain paragraph at -1 inch reports level 0 with the maximum raised by
// two; asking for level 3 writes half an inch; a level above the maximum
// is refused; a three-column section allows its narrowest column.
TEST_F(WordEdit, IndentLevels) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    installHooks(doc);
    makeContext(doc);
    Tree t(doc);
    Edr_Obj body = t.body(root), text = nullptr;
    Edr_Obj para = t.paragraph(body, u"Text", &text);
    // One inch to the left of the margin is two half-inch steps, which is where the two extra
    // levels of the maximum come from.
    t.lengths(para, {{Edr_StyleP_MarginLeft, -Inch}});
    select(doc, text);
    // Both start at -1, a value the call is not expected to give, so a result that was never
    // written shows up.
    int32_t level = -1, maximum = -1;
    ASSERT_EQ(Word_Edit_getIndent(context, text, &level, &maximum), 0);
    EXPECT_EQ(level, 0);
    EXPECT_EQ(maximum, 13 + 2); // 6.5 inches of body
    // The highest level is 15, so 16 is the first one refused; the check that follows shows that
    // the refusal left the margin alone.
    EXPECT_EQ(Word_Edit_setIndent(context, text, 16), Error_BadArgument);
    EXPECT_EQ(lengthOf(doc, para, Edr_StyleP_MarginLeft), -Inch);
    // Levels count from the paragraph's own starting point: -1 inch plus 3 steps of half an inch
    // is +0.5 inch, or -65536 + 3 * 32768 = 32768.
    ASSERT_EQ(Word_Edit_setIndent(context, text, 3), 0);
    EXPECT_EQ(lengthOf(doc, para, Edr_StyleP_MarginLeft), Inch / 2);
    // A single entry also proves that the refused level 16 was never reported to the importer.
    EXPECT_EQ(record.indents, std::vector<int32_t>{Inch / 2});

    Edr_Obj section = t.group(body, G_Section);
    Edr_Style_Columns *cols = nullptr;
    ASSERT_EQ(Edr_Style_Columns_create(&cols, 3, 0, 0), 0);
    // The narrowest column is the middle one, so neither the first nor the last could give the
    // right answer by accident. Its 2 inches hold 4 half-inch levels, the maximum expected below.
    const int32_t widths[3] = {3, 2, 4};
    for (int i = 0; i < 3; i++) {
      Edr_Style_Column c = {widths[i] * Inch, 0};
      Edr_Style_Columns_fill(cols, i, &c);
    }
    Edr_StyleRule *rule = nullptr;
    ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
    Edr_Style_Property p;
    Edr_Style_initialiseProperty(&p);
    Edr_Style_setPropertyColumns(&p, cols);
    ASSERT_EQ(Edr_StyleRule_addProperty(rule, &p), 0);
    Edr_Style_destroyProperty(&p);
    ASSERT_EQ(Edr_Obj_setGroupInlineStyleRule(doc, section, rule), 0);
    Edr_Obj inSection = nullptr;
    t.paragraph(section, u"Col", &inSection);
    // Word_Edit_getMaxIndentLevel is given no object, so the caret has to be moved into the
    // section first.
    select(doc, inSection);
    ASSERT_EQ(Word_Edit_getMaxIndentLevel(context, &maximum), 0);
    EXPECT_EQ(maximum, 4);
  });
}

// Empty slots: private data succeeds without effect, list questions give
// 9; a plain paragraph never reaches the first-item or indent slots; a
// text object is not a paragraph for the list test.
TEST_F(WordEdit, ListSlotWrappers) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Tree t(doc);
    Edr_Obj text = nullptr;
    Edr_Obj para = t.paragraph(t.body(root), u"x", &text);
    // Used just as Word_Edit_create returns it, with no slot filled in by the test, and kept apart
    // from the fixture's context so that it can be destroyed here.
    Word_Edit *empty = nullptr;
    ASSERT_EQ(Word_Edit_create(doc, &empty), 0);
    int32_t length = 0;
    EXPECT_EQ(Word_Edit_updatePrivData(empty, para, &length, Word_PrivData_Indent), 0);
    EXPECT_EQ(Word_Edit_removePrivData(empty, para, Word_PrivData_List), 0);
    ListProperty prop = {};
    EXPECT_EQ(Word_EditList_getListProp(empty, para, &prop), 9);
    int flag = 1;
    EXPECT_EQ(Word_EditList_isList(empty, para, &flag), 9);
    EXPECT_EQ(Word_EditList_getIndent(empty, para), 0);
    Word_Edit_destroy(empty);

    makeContext(doc);
    EXPECT_EQ(Word_EditList_isList(context, text, &flag), Error_BadArgument);
    // Set to 1 so that the 0 expected below must have been written by the call. The slot would
    // write 0 too; the counters checked afterwards show that it was not asked.
    flag = 1;
    EXPECT_EQ(Word_EditList_isFirstItem(context, para, &flag), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(Word_EditList_setIndent(context, para, 0, 1), 0);
    EXPECT_EQ(record.firstItemCalls + record.setIndentCalls, 0);
    // From here the list slot says yes, and the same setIndent call that stopped short above now
    // reaches its slot exactly once.
    record.listAnswer = true;
    EXPECT_EQ(Word_EditList_setIndent(context, para, 0, 1), 0);
    EXPECT_EQ(record.setIndentCalls, 1);
  });
}

// The kind, the first field, decides what else counts. In kind 2 a fourth field of 5 against 6
// makes records differ, while the last two fields are ignored; in kind 1 the style counts and the
// fourth field does not (1 and 9 are equal). Two records of kind 0 are equal whatever they hold,
// kind 3 does not even equal itself, and different kinds never match here.
TEST(WordEditList, RecordsCompareByKind) {
  struct Case {
    ListProperty a, b;
    int equal;
  } cases[] = {
      {{2, Edr_StyleV_Decimal, 1, 5, 0, 0}, {2, Edr_StyleV_Decimal, 1, 5, 0x8000, 0xFF}, 1},
      {{2, Edr_StyleV_Decimal, 1, 5, 0, 0}, {2, Edr_StyleV_Decimal, 1, 6, 0, 0}, 0},
      {{1, Edr_StyleV_Disc, 0, 0, 0, 0}, {1, Edr_StyleV_Square, 0, 0, 0, 0}, 0},
      {{1, Edr_StyleV_Disc, 0, 1, 0, 0}, {1, Edr_StyleV_Disc, 0, 9, 0, 0}, 1},
      {{0, 1, 2, 3, 4, 5}, {0, 0, 0, 0, 0, 0}, 1},
      {{3, 0, 0, 0, 0, 0}, {3, 0, 0, 0, 0, 0}, 0},
      {{1, Edr_StyleV_Disc, 0, 0, 0, 0}, {2, Edr_StyleV_Disc, 0, 0, 0, 0}, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(Word_EditList_isEqual(&c.a, &c.b), c.equal) << c.a.kind << " " << c.a.style;
  EXPECT_EQ(Word_EditList_isEqual(nullptr, &cases[0].a), 0);
  // An automatic style is resolved by kind: a disc for kind 1, decimal for kind 2.
  ListProperty bullets = {1, Edr_StyleV_Auto, 0, 0, 0, 0}, numbers = {2, Edr_StyleV_Auto, 0, 0, 0, 0};
  Word_EditList_ResetStyle(&bullets);
  Word_EditList_ResetStyle(&numbers);
  EXPECT_EQ(bullets.style, Edr_StyleV_Disc);
  EXPECT_EQ(numbers.style, Edr_StyleV_Decimal);
}

// A member added twice keeps the type of its first addition; a stranger is
// of type 2.
TEST_F(WordEdit, ListMembersKeepTheirFirstType) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Tree t(doc);
    Edr_Obj body = t.body(root);
    Edr_Obj a = t.paragraph(body, u"a"), b = t.paragraph(body, u"b");
    Word_ListMembers m;
    Word_ListMembers_initialise(&m);
    EXPECT_EQ(Word_ListMembers_getType(&m, a), 2);
    ASSERT_EQ(Word_ListMembers_add(doc, &m, a, 1), 0);
    // The second addition succeeds and is stored as well, which is why the count below is 2 for a
    // single paragraph. The lookup still gives type 1, so the earlier entry wins; the null
    // addition is refused and not counted.
    ASSERT_EQ(Word_ListMembers_add(doc, &m, a, 0), 0);
    EXPECT_EQ(Word_ListMembers_add(doc, &m, nullptr, 0), Error_BadArgument);
    EXPECT_EQ(Word_ListMembers_getType(&m, a), 1);
    EXPECT_EQ(Word_ListMembers_getType(&m, b), 2);
    EXPECT_EQ(m.handles.count, 2);
    Word_ListMembers_finalise(doc, &m);
  });
}

// The selectable test: a paragraph of spaces and marks goes to the
// importer, one holding a letter is not selectable, nor is a table block.
TEST_F(WordEdit, SelectableParagraphs) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Tree t(doc);
    Edr_Obj body = t.body(root);
    Edr_Obj blank = t.paragraph(body, u" \u2029\f"), letter = t.paragraph(body, u" a");
    Edr_Obj block = t.group(body, G_TableBlock);
    // This callback leaves the flag untouched. The 1 expected for the blank paragraph, where the
    // flag started at -1, therefore has to be set by Word_Edit_isSelectable itself before or after
    // asking.
    auto yes = [](Edr *, Edr_Obj, int *) { return 0; };
    int flag = -1;
    ASSERT_EQ(Word_Edit_isSelectable(doc, blank, yes, &flag), 0);
    EXPECT_EQ(flag, 1);
    ASSERT_EQ(Word_Edit_isSelectable(doc, letter, yes, &flag), 0);
    EXPECT_EQ(flag, 0);
    ASSERT_EQ(Word_Edit_isSelectable(doc, block, yes, &flag), 0);
    EXPECT_EQ(flag, 0);
    // The importer can still turn down a paragraph that passed the text check: its 0 is the final
    // answer.
    auto no = [](Edr *, Edr_Obj, int *f) {
      *f = 0;
      return 0;
    };
    ASSERT_EQ(Word_Edit_isSelectable(doc, blank, no, &flag), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(Word_Edit_isSelectable(doc, blank, nullptr, &flag), Error_MissingArgument);
  });
}

// Deleting the only text of a cell's only paragraph keeps the paragraph
// with a fresh paragraph mark; deleting a list paragraph's last run outside
// a table removes the paragraph and renumbers its list.
TEST_F(WordEdit, DeletingText) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    makeContext(doc);
    Tree t(doc);
    Edr_Obj body = t.body(root);
    // Built from the inside out: the innermost call makes the table block in the body, then come
    // table, row and cell.
    Edr_Obj cell = t.group(t.group(t.group(t.group(body, G_TableBlock), G_Table), G_Row), G_Cell);
    Edr_Obj inCell = nullptr;
    Edr_Obj cellPara = t.paragraph(cell, u"only", &inCell);
    ASSERT_EQ(Word_EditText_deleteObject(context, doc, inCell), 0);
    EXPECT_EQ(textOf(cell), "~");
    EXPECT_TRUE(Edr_Obj_isInDocumentTree(doc, cellPara));

    // A neighbour that must survive, so that removing the emptied paragraph is seen to take
    // nothing else along.
    Edr_Obj keep = t.paragraph(body, u"keep");
    Edr_Obj item = nullptr;
    Edr_Obj listPara = t.paragraph(body, u"item", &item);
    ASSERT_EQ(Word_EditText_deleteObject(context, doc, item), 0);
    EXPECT_FALSE(Edr_Obj_isInDocumentTree(doc, listPara));
    EXPECT_TRUE(Edr_Obj_isInDocumentTree(doc, keep));
    // The record has run since makeContext, so this is one refresh for both deletions together.
    EXPECT_EQ(record.refreshes, 1);
    // A null object is accepted as nothing to delete and does not count as an error.
    EXPECT_EQ(Word_EditText_deleteObject(context, doc, nullptr), 0);
  });
}

// Exactly the two link properties leave the run's rule.
TEST_F(WordEdit, RemovingHyperlinkStyle) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    installHooks(doc);
    Tree t(doc);
    Edr_Obj para = t.paragraph(t.body(root), u"x");
    Edr_Obj run = nullptr;
    Edr_Obj_getFirstChild(doc, para, &run);
    Edr_StyleRule *rule = nullptr;
    ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
    Edr_Style_Property p;
    const uint8_t blue[4] = {0, 0, 0xFF, 0xFF};
    Edr_Style_initialiseProperty(&p);
    Edr_Style_setPropertyColor(&p, Edr_StyleP_Color, blue);
    ASSERT_EQ(Edr_StyleRule_addProperty(rule, &p), 0);
    Edr_Style_setPropertyType(&p, Edr_StyleP_KeldaUnderlineType, Edr_StyleV_Underline);
    ASSERT_EQ(Edr_StyleRule_addProperty(rule, &p), 0);
    // The bold weight is there to be kept: without it, a call that dropped the whole rule would
    // also pass the first two checks.
    Edr_Style_setPropertyType(&p, Edr_StyleP_FontWeight, Edr_StyleV_Bold);
    ASSERT_EQ(Edr_StyleRule_addProperty(rule, &p), 0);
    ASSERT_EQ(Edr_Obj_setGroupInlineStyleRule(doc, run, rule), 0);
    ASSERT_EQ(Word_Edit_removeHyperlinkStyle(doc, run), 0);
    // The pointer is reused for the rule read back, which the test destroys at the end; the one
    // set above is not destroyed here.
    ASSERT_EQ(Edr_Obj_getStyleRule(doc, run, &rule), 0);
    EXPECT_EQ(Edr_StyleRule_getProperty(rule, Edr_StyleP_Color), nullptr);
    EXPECT_EQ(Edr_StyleRule_getProperty(rule, Edr_StyleP_KeldaUnderlineType), nullptr);
    EXPECT_EQ(Edr_StyleRule_getPropertyValue(rule, Edr_StyleP_FontWeight), Edr_StyleV_Bold);
    Edr_StyleRule_destroy(rule);
    Edr_Obj_releaseHandle(doc, run);
  });
}

// The successor search includes its start and can step over pictures.
TEST_F(WordEdit, SuccessorOfType) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Tree t(doc);
    Edr_Obj body = t.body(root);
    Edr_Obj picture = t.group(body, 9);
    // A run inside the picture, ahead of the paragraph's run in document order. An ordinary search
    // finds this one first, and a search that steps over pictures must pass it by.
    Edr_Obj hidden = t.group(picture, G_Run);
    Edr_Obj para = t.paragraph(body, u"x");
    Edr_Obj found = nullptr;
    ASSERT_EQ(Word_EditUtils_getSuccessorOfType(doc, body, G_Body, 0, &found), 0);
    EXPECT_EQ(found, body);
    Edr_Obj_releaseHandle(doc, found);
    found = nullptr;
    ASSERT_EQ(Word_EditUtils_getSuccessorOfType(doc, body, G_Run, 0, &found), 0);
    EXPECT_EQ(found, hidden);
    Edr_Obj_releaseHandle(doc, found);
    found = nullptr;
    // With the flag at 1 the picture's contents are skipped, so the result is the run of the
    // paragraph after it.
    ASSERT_EQ(Word_EditUtils_getSuccessorOfType(doc, body, G_Run, 1, &found), 0);
    Edr_Obj run = nullptr;
    Edr_Obj_getFirstChild(doc, para, &run);
    EXPECT_EQ(found, run);
    for (Edr_Obj o : {found, run}) Edr_Obj_releaseHandle(doc, o);
    found = nullptr;
    // Finding nothing is a success with a null result, so callers have to test the object and not
    // just the error.
    ASSERT_EQ(Word_EditUtils_getSuccessorOfType(doc, body, G_TextBox, 0, &found), 0);
    EXPECT_EQ(found, nullptr);
  });
}

/* ---- tables ---- */

struct OneCellTable {
  Edr_Obj body, block, table, row, cell, text;
};

// A body 8.5 inches wide holding a one-row, one-cell table whose cell is
// an inch wide with a 2-point bottom and 1-point top border.
OneCellTable oneCell(Tree &t, Edr_Obj root) {
  // The handles in the result belong to the Tree and are released with it.
  OneCellTable o;
  o.body = t.body(root);
  o.block = t.group(o.body, G_TableBlock);
  o.table = t.group(o.block, G_Table);
  o.row = t.group(o.table, G_Row);
  o.cell = t.group(o.row, G_Cell);
  // 1820 and 910 are 2 and 1 points in 65536ths of an inch. They differ so that a test can tell
  // which border was copied.
  t.lengths(o.cell, {{Edr_StyleP_Width, Inch}, {Edr_StyleP_BorderBottomWidth, 1820}, {Edr_StyleP_BorderTopWidth, 910}});
  t.paragraph(o.cell, u"cell", &o.text);
  t.paragraph(o.body, u"after");
  return o;
}

// Inserting after the only row: the old row counts as the first, so the
// new row's top border copies its bottom one; the old row keeps its own.
TEST_F(WordEdit, RowAfterTheOnlyRow) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    installHooks(doc);
    makeContext(doc);
    Tree t(doc);
    OneCellTable o = oneCell(t, root);
    int done = 0;
    // A missing selection is a success that does nothing, so done is the only sign that a row was
    // added. The bad position 3 is refused even without a selection, so the argument is checked
    // regardless.
    EXPECT_EQ(Word_EditTable_insertRow(context, 5, &done), 0); // no selection yet
    EXPECT_EQ(done, 0);
    EXPECT_EQ(Word_EditTable_insertRow(context, 3, &done), Error_BadArgument);
    select(doc, o.text);
    ASSERT_EQ(Word_EditTable_insertRow(context, 5, &done), 0);
    EXPECT_EQ(done, 1);
    ASSERT_EQ(Edr_Obj_countChildren(doc, o.table), 2);
    Edr_Obj added = nullptr, addedCell = nullptr;
    // The last child is the new row only because position 5 inserts after the selected one.
    Edr_Obj_getLastChild(doc, o.table, &added);
    Edr_Obj_getFirstChild(doc, added, &addedCell);
    EXPECT_EQ(lengthOf(doc, addedCell, Edr_StyleP_BorderTopWidth), 1820);
    EXPECT_EQ(lengthOf(doc, o.cell, Edr_StyleP_BorderTopWidth), 910);
    EXPECT_EQ(textOf(addedCell), "~");
    // The new row has one cell, and exactly one removal is recorded for it, that of list data.
    EXPECT_EQ(record.removals, std::vector<int>{Word_PrivData_List});
    for (Edr_Obj x : {added, addedCell}) Edr_Obj_releaseHandle(doc, x);
  });
}

// New tables: 24 columns share the 6.65 inches the body offers; 30
// columns or 33 rows are refused; a 2-inch text box gives 10 columns the
// quarter-inch minimum.
TEST_F(WordEdit, NewTableWidths) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    installHooks(doc);
    makeContext(doc);
    Tree t(doc);
    Edr_Obj body = t.body(root), text = nullptr;
    Edr_Obj para = t.paragraph(body, u"here", &text);
    select(doc, text);
    int done = 0;
    // The arguments are rows, columns, position and the result flag, so this asks for 30 columns
    // and the next line for 33 rows.
    EXPECT_EQ(Word_EditTable_insertNew(context, 1, 30, 5, &done), Error_BadArgument);
    EXPECT_EQ(Word_EditTable_insertNew(context, 33, 1, 5, &done), Error_BadArgument);
    ASSERT_EQ(Word_EditTable_insertNew(context, 2, 24, 5, &done), 0);
    EXPECT_EQ(done, 1);
    Edr_Obj block = nullptr, cell = nullptr, after = nullptr;
    Edr_Obj_getNextSibling(doc, para, &block);
    int32_t type = 0;
    Edr_Obj_getGroupType(doc, block, &type);
    ASSERT_EQ(type, G_TableBlock);
    Edr_Obj tableObj = nullptr, row = nullptr;
    Edr_Obj_getFirstChild(doc, block, &tableObj);
    Edr_Obj_getFirstChild(doc, tableObj, &row);
    Edr_Obj_getFirstChild(doc, row, &cell);
    EXPECT_EQ(Edr_Obj_countChildren(doc, tableObj), 2);
    EXPECT_EQ(Edr_Obj_countChildren(doc, row), 24);
    // The body's 6.5 inches are 425984 units; with 9830 (0.15 inch) added that is 435814, and
    // divided by 24 it truncates to 18158 per cell, above the minimum of 16384.
    EXPECT_EQ(lengthOf(doc, cell, Edr_StyleP_Width), (13 * Inch / 2 + 9830) / 24);
    // Half of the extra 9830 lies left of the margin, so the row starts at -4915.
    EXPECT_EQ(lengthOf(doc, row, Edr_StyleP_MarginLeft), -4915);
    Edr_Obj_getNextSibling(doc, block, &after);
    Edr_Obj_getGroupType(doc, after, &type);
    EXPECT_EQ(type, G_Paragraph);
    EXPECT_EQ(textOf(after), "~");
    // These handles have to go now, because the text box part below reuses the same variables.
    for (Edr_Obj x : {block, cell, after, tableObj, row}) Edr_Obj_releaseHandle(doc, x);

    Edr_Obj box = t.group(body, G_TextBox);
    t.lengths(box, {{Edr_StyleP_Width, 2 * Inch}});
    Edr_Obj inBox = nullptr;
    t.paragraph(box, u"box", &inBox);
    select(doc, inBox);
    // Ten columns in 2 inches would get 131072 / 10 = 13107 each, or 14090 with the extra 9830.
    // Both are below 0x4000 (16384), so the minimum applies and the table ends up wider than its
    // box.
    ASSERT_EQ(Word_EditTable_insertNew(context, 1, 10, 5, &done), 0);
    Edr_Obj boxBlock = nullptr;
    Edr_Obj_getLastChild(doc, box, &boxBlock); // the paragraph after the table
    Edr_Obj_getPreviousSibling(doc, boxBlock, &block);
    Edr_Obj_getFirstChild(doc, block, &tableObj);
    Edr_Obj_getFirstChild(doc, tableObj, &row);
    Edr_Obj_getFirstChild(doc, row, &cell);
    EXPECT_EQ(lengthOf(doc, cell, Edr_StyleP_Width), 0x4000);
    for (Edr_Obj x : {boxBlock, block, tableObj, row, cell}) Edr_Obj_releaseHandle(doc, x);
  });
}

// Deleting: without a selection 0x616; the column of a one-cell row takes
// the whole table with it.
TEST_F(WordEdit, DeletingTheOnlyColumnDeletesTheTable) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    installHooks(doc);
    makeContext(doc);
    Tree t(doc);
    OneCellTable o = oneCell(t, root);
    int deleted = 0, cleared = 0;
    // Unlike insertion, deleting without a selection is an error. An unknown element such as 3
    // gives the argument error even then.
    EXPECT_EQ(Word_EditTable_deleteElement(context, 1, &deleted, &cleared), 0x616);
    EXPECT_EQ(Word_EditTable_deleteElement(context, 3, &deleted, &cleared), Error_BadArgument);
    select(doc, o.text);
    ASSERT_EQ(Word_EditTable_deleteElement(context, 2, &deleted, &cleared), 0);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(cleared, 1);
    // The surrounding block has to go too, not just the table. The caret was in the deleted cell,
    // so the selection is dropped, which is what cleared reports.
    EXPECT_FALSE(Edr_Obj_isInDocumentTree(doc, o.block));
    EXPECT_FALSE(Edr_Sel_exists(doc));
  });
}

// A column inserted into a row that fills the body: every cell of every
// row gets the same share, told to the importer with its column.
TEST_F(WordEdit, ColumnInsertedIntoAFullRow) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    installHooks(doc);
    makeContext(doc);
    Tree t(doc);
    Edr_Obj body = t.body(root);
    Edr_Obj table = t.group(t.group(body, G_TableBlock), G_Table);
    Edr_Obj text = nullptr;
    for (int r = 0; r < 2; r++) {
      Edr_Obj row = t.group(table, G_Row);
      for (int c = 0; c < 2; c++) {
        Edr_Obj cell = t.group(row, G_Cell);
        // Two cells of 3 inches take 6 of the 6.5 inches, which leaves no room for another of that
        // width.
        t.lengths(cell, {{Edr_StyleP_Width, 3 * Inch}});
        Edr_Obj x = nullptr;
        t.paragraph(cell, u"c", &x);
        // The caret goes into the last cell of the last row, so the first row can only change if
        // the insertion covers the whole table.
        if (r == 1 && c == 1) text = x;
      }
    }
    select(doc, text);
    int done = 0;
    ASSERT_EQ(Word_EditTable_insertColumn(context, 4, &done), 0);
    EXPECT_EQ(done, 1);
    // 435814 / 3 truncates to 145271, about 2.2 inches, for old and new cells alike.
    int32_t share = (13 * Inch / 2 + 9830) / 3;
    for (int r = 0; r < 2; r++) {
      Edr_Obj row = nullptr, cell = nullptr;
      Edr_Obj_getFirstChild(doc, table, &row);
      if (r == 1) {
        Edr_Obj next = nullptr;
        Edr_Obj_getNextSibling(doc, row, &next);
        Edr_Obj_releaseHandle(doc, row);
        row = next;
      }
      ASSERT_EQ(Edr_Obj_countChildren(doc, row), 3) << r;
      Edr_Obj_getFirstChild(doc, row, &cell);
      // Each step fetches the next sibling before it releases the current handle, and the loop
      // ends with cell null and nothing left to release.
      while (cell != nullptr) {
        EXPECT_EQ(lengthOf(doc, cell, Edr_StyleP_Width), share) << r;
        Edr_Obj next = nullptr;
        Edr_Obj_getNextSibling(doc, cell, &next);
        Edr_Obj_releaseHandle(doc, cell);
        cell = next;
      }
      Edr_Obj_releaseHandle(doc, row);
    }
    int columns = 0;
    // Other kinds may be recorded as well, so only the cell column updates are counted: 2 rows of
    // 3 cells make 6.
    for (int k : record.updates) columns += k == Word_PrivData_CellColumn;
    EXPECT_EQ(columns, 6);
  });
}

// Inserting a new table ends cleanly at every allocation failure: the
// error comes back and nothing is left allocated once the body is gone.
class WordEditNoHistory : public WordEdit {
protected:
  // Set in the constructor because gtest runs it before SetUp.
  WordEditNoHistory() { history = false; }
};

struct TableWork {
  Edr *doc;
  Edr_Obj root;
  Word_Edit *context;
};

// One complete round for the allocation test: it builds its own body, puts the caret in it,
// inserts a 2 by 3 table and takes everything down again, so the same document serves every run.
// Errors are returned and not asserted, because a failure is the expected outcome of most runs,
// and the cleanup is reached from every step.
int insertTableWork(void *data) {
  TableWork *w = (TableWork *)data;
  Edr *doc = w->doc;
  Edr_Obj body = nullptr, para = nullptr, run = nullptr, text = nullptr;
  int err = Edr_Primitive_group(doc, w->root, Edr_InsertPosition_LastChild, G_Body, &body);
  if (err == 0) err = Edr_Primitive_group(doc, body, Edr_InsertPosition_LastChild, G_Paragraph, &para);
  if (err == 0) err = Edr_Primitive_group(doc, para, Edr_InsertPosition_LastChild, G_Run, &run);
  if (err == 0) err = Edr_Primitive_text(doc, run, Edr_InsertPosition_LastChild, &text, (const uint16_t *)u"x", 1);
  Edr_Sel *sel = nullptr;
  if (err == 0) err = Edr_Sel_Internal_createRangeSelection(doc, text, 0, text, 0, &sel);
  if (err == 0) {
    err = Edr_Sel_set(doc, sel);
    // The selection passes to the document only if setting it succeeds; otherwise it is still this
    // function's to destroy.
    if (err != 0) Edr_Sel_destroy(doc, sel);
  }
  int done = 0;
  if (err == 0) err = Word_EditTable_insertNew(w->context, 2, 3, 5, &done);
  // 99 and 98 are this function's own codes: success reported without a table, and a selection
  // that could not be cleared.
  if (err == 0 && done != 1) err = 99;
  // The selection refers to text inside the body, so it is cleared before the body is destroyed.
  // An earlier error is kept in preference to this one.
  if (Edr_Sel_set(doc, nullptr) != 0 && err == 0) err = 98;
  // Objects that were never made are still null and skipped. The body is left out, as its handle
  // is passed to Edr_Obj_destroy.
  for (Edr_Obj o : {text, run, para}) if (o != nullptr) Edr_Obj_releaseHandle(doc, o);
  if (body != nullptr) Edr_Obj_destroy(doc, body);
  purge(doc);
  return err;
}

TEST_F(WordEditNoHistory, NewTableSurvivesEveryAllocationFailure) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    installHooks(doc);
    makeContext(doc);
    TableWork w = {doc, root, context};
    ASSERT_EQ(insertTableWork(&w), 0); // the document's own first-use allocations
    Pal_Mem_Test_Report report;
    EXPECT_EQ(Pal_Mem_Test_everyFailure(insertTableWork, &w, 0, &report), 0)
        << "allocation " << report.failedAt << " fault " << report.fault << " result " << report.result;
    // Guards against an empty pass: with hardly any allocations there would be few failures to
    // survive.
    EXPECT_GE(report.allocations, 20u);
  });
}

// A string value is handed back as the caller's only copy: reading a named
// style's font family (as the first and as the nth match) and filtering text
// by a rule's font leave engine memory as it was once the caller frees what
// it was given.
TEST_F(WordEdit, StringStyleValuesLeaveNothingBehind) {
  withFlowDoc([&](Edr *&doc, Edr_Obj) {
    Edr_StyleSheet *sheet = nullptr;
    ASSERT_EQ(Edr_StyleSheet_create(ctx, 2, &sheet), 0);
    // The test keeps a reference of its own, because it goes on using the sheet after handing it
    // to the document and destroys it at the end.
    Edr_StyleSheet_createReference(sheet);
    ASSERT_EQ(Edr_addStyleSheet(doc, sheet), 0);
    Edr_StyleRule *rule = nullptr;
    ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
    static const char16_t family[] = u"Symbol";
    // The name comes from the engine's allocator because the property takes it over: the test
    // never frees it directly, only through Edr_Style_destroyProperty. The copy includes the
    // terminator, while the length given with it, 6, does not.
    uint16_t *name = (uint16_t *)Pal_Mem_malloc(sizeof family);
    ASSERT_NE(name, nullptr);
    memcpy(name, family, sizeof family);
    Edr_Style_Property p;
    Edr_Style_initialiseProperty(&p);
    Edr_Style_setPropertyString(&p, Edr_StyleP_FontFamily, name, 6);
    ASSERT_EQ(Edr_StyleRule_addProperty(rule, &p), 0);
    Edr_Style_destroyProperty(&p);

    size_t before = Pal_Mem_Test_allocatedBytes();
    char16_t text[] = u"a";
    ASSERT_EQ(Word_Style_filterTextByFont(rule, (uint16_t *)text), 0);
    // The text is changed in place: in the Symbol font the letter a stands for alpha, U+03B1.
    EXPECT_EQ(text[0], u'\u03B1');
    EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);

    int32_t counter = 0, selector = 0;
    ASSERT_EQ(Word_Style_addRule(doc, sheet, &counter, nullptr, &rule, &selector), 0);
    // Adding the rule allocates memory that stays, so the baseline is taken afresh here.
    before = Pal_Mem_Test_allocatedBytes();
    for (int nth = 0; nth < 2; nth++) {
      uint16_t kind = 0;
      uintptr_t value = 0;
      // Index 0 of the nth lookup is the first match, so both ways must find the same value.
      ASSERT_EQ(nth == 0 ? Word_Style_getStyleValue(doc, selector, Edr_StyleP_FontFamily, &kind, &value)
                         : Word_Style_getNthStyleValue(doc, selector, 0, Edr_StyleP_FontFamily, &kind, &value),
                0);
      ASSERT_EQ(kind, Edr_StyleV__String);
      EXPECT_EQ(std::u16string((const char16_t *)value), u"Symbol");
      // The string is the caller's to free, and the byte count must then be back at the baseline
      // in each round; a second copy made on the way would show up here.
      Pal_Mem_free((void *)value);
      EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before) << nth;
    }
    Edr_StyleRule_destroy(rule);
    Edr_StyleSheet_destroy(sheet);
  });
}

} // namespace
