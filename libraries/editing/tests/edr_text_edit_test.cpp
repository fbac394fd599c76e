#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include "libraries/editing/edr_snippet.h"
#include "libraries/editing/tests/edit_fixture.h"
#include "libraries/edr/tree/edr_clone.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/platform/thread/pal_thread_model.h"
#include "libraries/styles/edr_style.h"
#include "libraries/edr/style/edr_style_sheet.h"

using namespace edit_test;

class TextEdit : public EditTest {};

// Typing: each case places a selection in "ab/cd|ef" (runs split at '/',
// paragraphs at '|'), sets a text and checks the paragraphs and the caret
// text that follows; then undo must restore the original.
TEST_F(TextEdit, TypingReplacesTheSelection) {
  struct Case {
    const char *name;
    int p0, r0, o0, p1, r1, o1; // first (paragraph, run, offset), last
    const char16_t *typed;
    const char *after;
  } cases[] = {
      {"in place", 0, 0, 1, 0, 0, 1, u"XY", "aXYbcd~|ef~"},
      {"over two characters", 0, 1, 0, 0, 1, 2, u"XYZ", "abXYZ~|ef~"},
      {"at a mark: appended to the run before", 0, 2, 0, 0, 2, 0, u"!", "abcd!~|ef~"},
      {"line feed splits the paragraph", 0, 1, 1, 0, 1, 1, u"1\n2", "abc1~|2d~|ef~"},
      {"carriage return before LF is dropped", 0, 0, 2, 0, 0, 2, u"\r\n", "ab~|cd~|ef~"},
      {"over a paragraph mark", 0, 1, 1, 1, 0, 1, u"-", "abc-f~"},
      {"deleting with nothing", 0, 0, 1, 0, 1, 1, u"", "ad~|ef~"},
  };
  for (const Case &c : cases) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      Paras p(doc, root, {"ab/cd", "ef"});
      std::string before = p.text();
      ASSERT_EQ(selectRange(doc, p.runs[c.p0][c.r0], c.o0, p.runs[c.p1][c.r1], c.o1), 0) << c.name;
      int v = Edr_ChangeSet_getCurrentVersion(doc);
      ASSERT_EQ(setText(doc, c.typed), 0) << c.name;
      EXPECT_EQ(p.text(), c.after) << c.name;
      EXPECT_TRUE(Edr_Sel_isCaret(doc)) << c.name;
      ASSERT_EQ(Edr_ChangeSet_switchToVersion(doc, v), 0) << c.name;
      EXPECT_EQ(p.text(), before) << c.name;
      ASSERT_EQ(Edr_ChangeSet_switchToVersion(doc, Edr_ChangeSet_getNumberOfChangeSets(doc)), 0) << c.name;
      EXPECT_EQ(p.text(), c.after) << c.name;
    });
  }
}

TEST_F(TextEdit, CaretFollowsTypedText) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Paras p(doc, root, {"ab"});
    ASSERT_EQ(selectRange(doc, p.runs[0][0], 1, p.runs[0][0], 1), 0);
    for (const char16_t *t : {u"1", u"2", u"3"}) ASSERT_EQ(setText(doc, t), 0);
    EXPECT_EQ(p.text(), "a123b~");
    // Undo takes back one keystroke at a time.
    ASSERT_EQ(Edr_ChangeSet_switchToVersion(doc, Edr_ChangeSet_getCurrentVersion(doc) - 1), 0);
    EXPECT_EQ(p.text(), "a12b~");
    // Typing the selected text again changes nothing.
    ASSERT_EQ(selectRange(doc, p.runs[0][0], 0, p.runs[0][0], 2), 0);
    int n = Edr_ChangeSet_getNumberOfChangeSets(doc);
    ASSERT_EQ(setText(doc, u"a1"), 0);
    EXPECT_EQ(Edr_ChangeSet_getNumberOfChangeSets(doc), n);
  });
}

TEST_F(TextEdit, DeletingMergesParagraphsAndKeepsTheLastMark) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Paras p(doc, root, {"ab", "cd"});
    Edr_Obj second = p.blocks[1];
    ASSERT_EQ(selectRange(doc, p.runs[0][0], 1, p.runs[1][0], 1), 0);
    EXPECT_EQ(selected(doc), "b\nc");
    ASSERT_EQ(Edr_ChangeSet_startTransaction(doc), 0);
    ASSERT_EQ(Edr_Sel_deleteSelection(doc), 0);
    Edr_ChangeSet_stopTransaction(doc);
    EXPECT_EQ(p.text(), "ad~");
    // The merged paragraph is the second one (its properties kept).
    Edr_readLockDocument(doc);
    EXPECT_EQ(Edr_getFirstObjectInGroup(p.section), second);
    Edr_readUnlockDocument(doc);
    // The section's last mark stays.
    Edr_readLockDocument(doc);
    Edr_Obj firstText = Edr_getFirstObjectInGroup(Edr_getFirstObjectInGroup(second));
    Edr_readUnlockDocument(doc);
    ASSERT_EQ(selectRange(doc, firstText, 0, p.runs[1][1], 1), 0);
    ASSERT_EQ(Edr_ChangeSet_startTransaction(doc), 0);
    ASSERT_EQ(Edr_Sel_deleteSelection(doc), 0);
    Edr_ChangeSet_stopTransaction(doc);
    EXPECT_EQ(p.text(), "~");
    ASSERT_EQ(Edr_ChangeSet_switchToVersion(doc, 0), 0);
    EXPECT_EQ(p.text(), "ab~|cd~");
  });
}

// The example of copy and paste: from the middle of one paragraph into
// the next, pasted at a caret in a third.
TEST_F(TextEdit, CopyAndPasteAcrossParagraphs) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Paras p(doc, root, {"abc", "def", "xy"});
    ASSERT_EQ(selectRange(doc, p.runs[0][0], 1, p.runs[1][0], 2), 0);
    std::string before = p.text();
    int versions = Edr_ChangeSet_getNumberOfChangeSets(doc);
    Edr *snippet = nullptr;
    ASSERT_EQ(Edr_Sel_copySelection(doc, &snippet, 0), 0);
    ASSERT_NE(snippet, nullptr);
    EXPECT_EQ(p.text(), before) << "copying leaves the source as it was";
    EXPECT_EQ(Edr_ChangeSet_getNumberOfChangeSets(doc), versions);
    uint16_t *t = nullptr;
    ASSERT_EQ(Edr_Sel_getSnippetText(snippet, &t), 0);
    EXPECT_EQ(utf8(u16(t)), "bc\nde");
    Pal_Mem_free(t);

    ASSERT_EQ(selectRange(doc, p.runs[2][0], 1, p.runs[2][0], 1), 0);
    int pasted = 0;
    ASSERT_EQ(Edr_Sel_pasteClip(doc, snippet, 0, 0, 0, 0, &pasted), 0);
    EXPECT_EQ(pasted, 1);
    EXPECT_EQ(p.text(), "abc~|def~|xbc~|dey~");
    EXPECT_EQ(selected(doc), "bc\nde");
    ASSERT_EQ(Edr_ChangeSet_switchToVersion(doc, Edr_ChangeSet_getCurrentVersion(doc) - 1), 0);
    EXPECT_EQ(p.text(), before);

    // As plain text only the characters arrive.
    ASSERT_EQ(selectRange(doc, p.runs[2][0], 0, p.runs[2][0], 0), 0);
    ASSERT_EQ(Edr_Sel_pasteClip(doc, snippet, 2, 0, 0, 0, &pasted), 0);
    EXPECT_EQ(p.text(), "abc~|def~|bc~|dexy~");
    Edr_destroy(snippet);
  });
}

TEST_F(TextEdit, CutDeletesWhatItCopies) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Paras p(doc, root, {"abc"});
    ASSERT_EQ(selectRange(doc, p.runs[0][0], 0, p.runs[0][0], 2), 0);
    Edr *snippet = nullptr;
    ASSERT_EQ(Edr_Sel_copySelection(doc, &snippet, 3), 0);
    EXPECT_EQ(p.text(), "c~");
    EXPECT_EQ(Edr_ChangeSet_getNumberOfChangeSets(doc), 1) << "one version";
    // The drop lands on its own source's place: the dragged selection
    // overlaps the caret, so nothing is pasted.
    int pasted = 1;
    ASSERT_EQ(Edr_Sel_pasteClip(doc, snippet, 1, 0, 0, 0, &pasted), 0);
    EXPECT_EQ(pasted, 0);
    EXPECT_EQ(p.text(), "c~");
    Edr_destroy(snippet);
  });
}

namespace {

int32_t indentLevel = 0;

int getIndent(Edr *, Edr_Obj, void *current, void *maximum) {
  *(int32_t *)current = indentLevel;
  *(int32_t *)maximum = 8;
  return 0;
}

int setIndent(Edr *, Edr_Obj, int level) {
  indentLevel = level;
  return 0;
}

std::string query(Edr *doc, const char *text) {
  uint16_t *q = ustrdupchar(text);
  int err = Edr_Sel_getStyle(doc, &q);
  std::string answer = err != 0 ? "error " + std::to_string(err) : utf8(u16(q));
  Pal_Mem_free(q);
  return answer;
}

} // namespace

// The style of a selection is the style in force there: a weight given by
// a named style of the document's sheet reads bold, the text beside it
// normal. The indentation level is set and read through style text.
TEST_F(TextEdit, SelectionStyleIsTheStyleInForce) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Paras p(doc, root, {"strong/plain"});
    Edr_DocumentEditCallbacks hooks = {};
    hooks.editable = 1;
    hooks.isObjEditable = editable;
    hooks.setStyle = setStyle;
    hooks.selectionDefaultUnit = defaultUnitWord;
    hooks.getIndentLevel = getIndent;
    hooks.setIndentLevel = setIndent;
    Edr_setDocumentEditCallback(doc, &hooks);
    int32_t strong = 0;
    if (Edr_Dict_addCharString(doc, ".strong", &strong) != 0) {
      ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
      ASSERT_EQ(Edr_Dict_addCharString(doc, ".strong", &strong), 0);
    }
    Edr_StyleSheet *sheet = nullptr;
    ASSERT_EQ(Edr_StyleSheet_create(ctx, Edr_StyleSheet_Author, &sheet), 0);
    Edr_StyleRule *rule = nullptr;
    ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
    Edr_Style_Property weight;
    Edr_Style_clearProperty(&weight);
    Edr_Style_setPropertyType(&weight, Edr_StyleP_FontWeight, Edr_StyleV_Bold);
    ASSERT_EQ(Edr_StyleRule_addProperty(rule, &weight), 0);
    Edr_StyleRule_setStyleNameSelector(rule, strong);
    ASSERT_EQ(Edr_StyleSheet_addRule(sheet, &rule), 0);
    ASSERT_EQ(Edr_StyleData_addStyleSheet(doc->styleData, sheet), 0);
    ASSERT_EQ(Edr_Obj_setGroupStyle(doc, p.runs[0][0]->parent, strong), 0);

    ASSERT_EQ(selectRange(doc, p.runs[0][0], 1, p.runs[0][0], 3), 0);
    EXPECT_EQ(query(doc, "font-weight"), "font-weight:700");
    ASSERT_EQ(selectRange(doc, p.runs[0][1], 1, p.runs[0][1], 3), 0);
    EXPECT_EQ(query(doc, "font-weight"), "font-weight:400");
    Edr_StyleRule *values = nullptr;
    const int32_t ids[1] = {Edr_StyleP_FontWeight};
    EXPECT_EQ(Edr_Sel_getParticularStyles(doc, ids, 0, &values), 8);
    EXPECT_EQ(Edr_Sel_getParticularStyles(doc, ids, 174, &values), 8);

    indentLevel = 1;
    EXPECT_EQ(query(doc, "-kelda-indent-current"), "-kelda-indent-current:1");
    ASSERT_EQ(Edr_Sel_setStyle(doc, (const uint16_t *)u"-kelda-indent-current:3"), 0);
    EXPECT_EQ(indentLevel, 3);
    EXPECT_EQ(query(doc, "-kelda-indent-current"), "-kelda-indent-current:3");
    EXPECT_EQ(query(doc, "-kelda-indent-max"), "-kelda-indent-max:8");
    // Given with other declarations, which the selection still takes.
    ASSERT_EQ(Edr_Sel_setStyle(doc, (const uint16_t *)u"font-style:italic; -kelda-indent-current:2"), 0);
    EXPECT_EQ(indentLevel, 2);
    EXPECT_EQ(query(doc, "font-style"), "font-style:italic");

    // Text has no cells: the colours offered are the default ones, and
    // there is no merge state.
    std::string colours = query(doc, "-kelda-bg-colors");
    EXPECT_EQ(colours.rfind("-kelda-bg-colors:#ffff00 #00ff00 #00ffff ", 0), 0u) << colours;
    EXPECT_EQ(colours.size(), 17u + 8 * 15) << colours;
    EXPECT_EQ(colours.substr(colours.size() - 8), "#000000 ");
    uint16_t *merged = ustrdupchar("-kelda-cell-merged");
    EXPECT_EQ(Edr_Sel_getStyle(doc, &merged), 0);
    EXPECT_EQ(merged, nullptr);
  });
}

TEST_F(TextEdit, StylesAndLists) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Paras p(doc, root, {"abcd", "ef"});
    // A range: the selected characters get a span of their own with the
    // declarations.
    ASSERT_EQ(selectRange(doc, p.runs[0][0], 1, p.runs[0][0], 3), 0);
    ASSERT_EQ(Edr_Sel_setStyle(doc, (const uint16_t *)u"font-weight:bold"), 0);
    EXPECT_EQ(p.text(), "abcd~|ef~");
    Edr_Obj styled = current(doc).first;
    ASSERT_NE(styled, nullptr);
    EXPECT_EQ(textOf(styled), "bc");
    Edr_StyleRule *rule = nullptr;
    ASSERT_EQ(Edr_Obj_getStyleRule(doc, styled->parent, &rule), 0);
    ASSERT_NE(rule, nullptr);
    EXPECT_NE(Edr_StyleRule_getProperty(rule, Edr_StyleP_FontWeight), nullptr);
    Edr_StyleRule_destroy(rule);
    // The style query answers the selection's value as CSS text; a shape
    // query has no answer from text.
    uint16_t *q = (uint16_t *)Pal_Mem_malloc(sizeof u"FONT-WEIGHT,color");
    memcpy(q, u"FONT-WEIGHT,color", sizeof u"FONT-WEIGHT,color");
    ASSERT_EQ(Edr_Sel_getStyle(doc, &q), 0);
    EXPECT_NE(utf8(u16(q)).find("font-weight:700"), std::string::npos) << utf8(u16(q));
    Pal_Mem_free(q);
    q = (uint16_t *)Pal_Mem_malloc(sizeof u"Fill-color");
    memcpy(q, u"Fill-color", sizeof u"Fill-color");
    EXPECT_EQ(Edr_Sel_getStyle(doc, &q), 9);
    Pal_Mem_free(q);
    // Its neighbours keep their style.
    Edr_readLockDocument(doc);
    Edr_Obj firstSpan = Edr_getFirstObjectInGroup(p.blocks[0]);
    Edr_readUnlockDocument(doc);
    rule = nullptr;
    ASSERT_EQ(Edr_Obj_getStyleRule(doc, firstSpan, &rule), 0);
    EXPECT_TRUE(rule == nullptr || Edr_StyleRule_getProperty(rule, Edr_StyleP_FontWeight) == nullptr);
    Edr_StyleRule_destroy(rule);
    // A caret holds the rule for the next typed text.
    ASSERT_EQ(selectRange(doc, p.runs[1][0], 1, p.runs[1][0], 1), 0);
    ASSERT_EQ(Edr_Sel_setStyle(doc, (const uint16_t *)u"color:red"), 0);
    ASSERT_EQ(setText(doc, u"Z"), 0);
    EXPECT_EQ(p.text(), "abcd~|eZf~");
    // Weights are bold (700 to 900) or normal.
    struct Weight {
      const char16_t *css;
      int expected;
    } weights[] = {{u"font-weight:800", Edr_StyleV_Bold}, {u"font-weight:600", Edr_StyleV_Normal}};
    for (const Weight &w : weights) {
      ASSERT_EQ(selectRange(doc, p.runs[1][0], 0, p.runs[1][0], 1), 0);
      ASSERT_EQ(Edr_Sel_setStyle(doc, (const uint16_t *)w.css), 0);
      Edr_Obj e = current(doc).first;
      rule = nullptr;
      ASSERT_EQ(Edr_Obj_getStyleRule(doc, e->parent, &rule), 0);
      const Edr_Style_Property *fw = rule != nullptr ? Edr_StyleRule_getProperty(rule, Edr_StyleP_FontWeight) : nullptr;
      ASSERT_NE(fw, nullptr);
      EXPECT_EQ(fw->valueCode, w.expected);
      Edr_StyleRule_destroy(rule);
    }
    // An unknown list style is refused.
    EXPECT_EQ(Edr_Sel_setStyle(doc, (const uint16_t *)u"list-style-type:roman"), 19);
  });
}

TEST_F(TextEdit, ClipboardRoundTrip) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Paras p(doc, root, {"ab"});
    Clipboard_Object *clip = Clipboard_Object_create();
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(Clipboard_Object_setText(clip, doc, "h\xC3\xA9llo"), 0);
    char *back = nullptr;
    ASSERT_EQ(Clipboard_Object_getText(clip, &back), 0);
    EXPECT_STREQ(back, "h\xC3\xA9llo");
    Pal_Mem_free(back);
    // Pasted at a caret.
    ASSERT_EQ(selectRange(doc, p.runs[0][0], 1, p.runs[0][0], 1), 0);
    int pasted = 0;
    ASSERT_EQ(Edr_Sel_pasteClip(doc, Clipboard_Object_getDocSnippet(clip), 0, 0, 0, 0, &pasted), 0);
    EXPECT_EQ(p.text(), "ah?llob~");
    // From a selection, and setters free what they replace.
    ASSERT_EQ(selectRange(doc, p.runs[0][0], 0, p.runs[0][0], 1), 0);
    ASSERT_EQ(Clipboard_Object_populateFromEdrSelection(clip, doc, 0, nullptr, nullptr), 0);
    ASSERT_EQ(Clipboard_Object_getText(clip, &back), 0);
    EXPECT_STREQ(back, "a");
    Pal_Mem_free(back);
    ASSERT_EQ(Clipboard_Object_setUserData(clip, Pal_Mem_malloc(8)), 0);
    ASSERT_EQ(Clipboard_Object_setUserData(clip, Pal_Mem_malloc(8)), 0);
    EXPECT_EQ(Clipboard_Object_setText(nullptr, doc, "x"), 8);
    Clipboard_Object_destroy(clip);
  });
}

// Select all and delete over 10,000 paragraphs: the searches for
// neighbouring objects visit a number of objects linear in the document.
TEST_F(TextEdit, SelectAllDeleteVisitsLinearlyManyObjects) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Paras p(doc, root, {});
    const int n = 10000;
    for (int i = 0; i < n; i++) p.add("some words");
    const uint64_t objects = 5 * n; // block, two spans, text and mark each
    ASSERT_EQ(selectRange(doc, p.runs[0][0], 0, p.runs.back().back(), 0), 0);
    Edr *snippet = nullptr;
    uint64_t before = Edr_Sel_Text_visitCount(ctx);
    ASSERT_EQ(Edr_Sel_copySelection(doc, &snippet, 0), 0);
    EXPECT_EQ(Edr_ChangeSet_getNumberOfChangeSets(doc), 0) << "copying records nothing";
    uint64_t copyVisits = Edr_Sel_Text_visitCount(ctx) - before;
    Edr_destroy(snippet);
    before = Edr_Sel_Text_visitCount(ctx);
    ASSERT_EQ(setText(doc, u""), 0);
    uint64_t deleteVisits = Edr_Sel_Text_visitCount(ctx) - before;
    EXPECT_EQ(p.text(), "~");
    EXPECT_GT(copyVisits + deleteVisits, 0u) << "the walks count on this engine";
    EXPECT_LT(copyVisits, 8 * objects);
    EXPECT_LT(deleteVisits, 8 * objects);
    EXPECT_LT(Pal_Mem_Test_allocatedBytes(), (size_t)64 << 20);
  });
}

namespace {

Edr_Obj nth(Edr_Obj group, int n) {
  Edr_Obj o = Edr_getFirstObjectInGroup(group);
  while (o != nullptr && n-- > 0) o = o->next;
  return o;
}

// Types, deletes over a paragraph mark, copies and pastes, then undoes it
// all; every step's error ends the run.
int typeDeletePaste(Edr *doc, Edr_Obj section) {
  Edr_readLockDocument(doc);
  Edr_Obj ab = nth(nth(nth(section, 0), 0), 0), cd = nth(nth(nth(section, 1), 0), 0);
  Edr_readUnlockDocument(doc);
  int err = selectRange(doc, ab, 1, ab, 1);
  if (err == 0) err = setText(doc, u"x\ny");
  if (err == 0) err = selectRange(doc, ab, 0, cd, 1);
  if (err == 0) err = Edr_ChangeSet_startTransaction(doc);
  if (err == 0) {
    err = Edr_Sel_deleteSelection(doc);
    if (err == 0)
      Edr_ChangeSet_stopTransaction(doc);
    else
      Edr_ChangeSet_cancelTransaction(doc);
  }
  Edr *snippet = nullptr;
  // What is left: "d" and the mark.
  if (err == 0) {
    Edr_readLockDocument(doc);
    Edr_Obj d = nth(nth(nth(section, 0), 0), 0);
    Edr_readUnlockDocument(doc);
    err = selectRange(doc, d, 0, d, 1);
  }
  if (err == 0) err = Edr_Sel_copySelection(doc, &snippet, 0);
  if (err == 0) err = Edr_Sel_pasteClip(doc, snippet, 0, 0, 0, 0, nullptr);
  if (err == 0) err = Edr_ChangeSet_switchToVersion(doc, 0);
  Edr_destroy(snippet);
  return err;
}

} // namespace

// The document is made with the seam disarmed; the editing runs with
// allocation n failing alone, for n = 1, 2 ... until a run sees no
// failure. Each run ends cleanly (an error, or success where a failure is
// ignorable) with a walkable tree; the last one is undone to the start.
// No run leaves more engine memory behind than a clean run does (the
// shutdown-callback pool keeps the entries it grew to).
TEST_F(TextEdit, EveryAllocationFailureWhileEditingEndsCleanly) {
  run([&] {
    struct Outcome {
      int err;
      unsigned long injected;
      std::string result;
      long left; // engine bytes left behind
    };
    auto once = [&](long n) {
      Outcome o = {};
      size_t before = Pal_Mem_Test_allocatedBytes();
      Edr *doc = nullptr;
      Edr_Obj root = nullptr;
      EXPECT_EQ(Edr_create(ctx, &doc, &root), 0);
      // No layout here: without the document manager no layout timer is
      // left for the event thread to sweep at its own time.
      Edr_finaliseDocManager(doc);
      {
        Paras p(doc, root, {"ab", "cd"});
        drainDocumentEvents(ctx);
        Pal_Mem_Test_failAllocation((unsigned long)n, 1);
        o.err = typeDeletePaste(doc, p.section);
        o.injected = Pal_Mem_Test_failuresInjected();
        Pal_Mem_Test_disarm();
        o.result = p.text();
      }
      Edr_Obj_releaseHandle(doc, root);
      Edr_destroy(doc);
      drainDocumentEvents(ctx);
      o.left = (long)(Pal_Mem_Test_allocatedBytes() - before);
      return o;
    };
    once(0); // warms the engine's pools
    Outcome clean = once(0);
    ASSERT_EQ(clean.err, 0);
    std::string leaks;
    for (long n = 1;; n++) {
      Outcome o = once(n);
      if (o.left > clean.left) leaks += " " + std::to_string(n) + ":" + std::to_string(o.left - clean.left);
      if (o.injected == 0) {
        EXPECT_EQ(o.err, 0);
        EXPECT_EQ(o.result, "ab~|cd~") << "undone to the start";
        EXPECT_GT(n, 50);
        break;
      }
      EXPECT_FALSE(o.result.empty()) << n;
      // A run that recovered went all the way round.
      if (o.err == 0) { EXPECT_EQ(o.result, "ab~|cd~") << "allocation " << n; }
      if (n > 5000) FAIL() << "no end";
    }
    EXPECT_EQ(leaks, "") << "allocation:bytes left behind beyond a clean run's";
  });
}

namespace {

struct SecondEditor {
  Edr *doc;
  int result = -1;
  int done = 0;
};

void typeOnSecondThread(void *data) {
  SecondEditor *e = (SecondEditor *)data;
  e->result = setText(e->doc, u"Z");
  e->done = 1;
}

} // namespace

// While an undo holds the document's edit lock, an edit from another
// thread waits for it: it runs after the undo, on the undone text.
TEST_F(TextEdit, AnEditFromAnotherThreadWaitsForTheUndo) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Paras p(doc, root, {"ab"});
    ASSERT_EQ(selectRange(doc, p.runs[0][0], 2, p.runs[0][0], 2), 0);
    ASSERT_EQ(setText(doc, u"x"), 0);
    ASSERT_EQ(p.text(), "abx~");

    Edr_ChangeSet_lockEdits(doc); // as the version switch takes it
    SecondEditor other{doc};
    Pal_Thread *thread = nullptr;
    ASSERT_EQ(Pal_Thread_create(ctx, &thread, Pal_Thread_getPriority(Pal_Thread_self(ctx)), typeOnSecondThread,
                                &other, "second editor", 0),
              0);
    // The other thread runs until it has to wait.
    for (int i = 0; i < 100 && !(thread->flags & Pal_Thread_Flag_NotRunnable); i++) Pal_Thread_yield(ctx);
    EXPECT_TRUE(thread->flags & Pal_Thread_Flag_WaitMutex);
    EXPECT_EQ(other.done, 0);
    ASSERT_EQ(Edr_ChangeSet_switchToVersion(doc, 0), 0);
    EXPECT_EQ(p.text(), "ab~");
    Edr_ChangeSet_unlockEdits(doc);
    ASSERT_EQ(Pal_Thread_join(thread), 0);
    EXPECT_EQ(other.done, 1);
    EXPECT_EQ(other.result, 0);
    // Typed at the caret the undo left, after the undo.
    EXPECT_EQ(p.text(), "abZ~");
  });
}
