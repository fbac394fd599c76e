#include <gtest/gtest.h>

#include "libraries/editing/tests/edit_fixture.h"

using namespace edit_test;

class TextSel : public EditTest {};

TEST_F(TextSel, RecordsCopyCompareAndChain) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Paras p(doc, root, {"abc"});
    Edr_Sel *none = nullptr;
    EXPECT_EQ(Edr_Sel_copy(doc, nullptr, &none), 0);
    EXPECT_EQ(none, nullptr);
    Edr_Sel_destroy(doc, nullptr);
    EXPECT_TRUE(Edr_Sel_equal(doc, nullptr, nullptr));

    Edr_Sel *a = nullptr, *b = nullptr;
    ASSERT_EQ(Edr_Sel_Internal_createCaretSelection(doc, p.runs[0][0], 1, 0, &a), 0);
    ASSERT_EQ(Edr_Sel_copy(doc, a, &b), 0);
    EXPECT_TRUE(Edr_Sel_equal(doc, a, b));
    Edr_Sel_textData(b)->end = 2;
    EXPECT_FALSE(Edr_Sel_equal(doc, a, b));
    // A record of another kind (an inert one here) is never equal.
    Edr_Sel inert = {};
    EXPECT_FALSE(Edr_Sel_equal(doc, a, &inert));

    // Setting on a chained current selection keeps the chain's earlier
    // record; setting none leaves a chained selection in place.
    ASSERT_EQ(Edr_Sel_set(doc, a), 0);
    ASSERT_EQ(Edr_writeLockDocument(doc), 0);
    ((Edr_Sel *)doc->visualRecord->selections[0])->chainMode = 1;
    Edr_writeUnlockDocument(doc);
    EXPECT_EQ(Edr_Sel_set(doc, nullptr), 0);
    EXPECT_TRUE(Edr_Sel_exists(doc));
    ASSERT_EQ(Edr_Sel_set(doc, b), 0);
    Edr_Sel *cur = (Edr_Sel *)doc->visualRecord->selections[0];
    EXPECT_EQ(cur, b);
    EXPECT_EQ(cur->chainMode, 1);
    EXPECT_EQ(cur->next, a);
  });
}

TEST_F(TextSel, LimitsWithoutASelectionAreEmpty) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Paras p(doc, root, {"abc"});
    int s = 1, e = 1;
    Point a, b, c;
    BoundingBox box;
    uint32_t flags = 7;
    ASSERT_EQ(Edr_Sel_getLimits(doc, 0, 0, &s, &e, &a, &b, &c, &box, &flags), 0);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(e, 0);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(box.x0, 0x7FFFFFFF);
    EXPECT_EQ(box.x1, (int32_t)0x80000000);
    EXPECT_EQ(a.x, (int32_t)0x80000000);
    doc->docType = 305;
    uint32_t bits = 0;
    ASSERT_EQ(Edr_Sel_getCapabilities(doc, &bits), 0);
    EXPECT_EQ(bits, 0x1800u);
  });
}

// Selecting by mode; each case selects in a paragraph of runs (split at
// '/') and reads the selection back.
TEST_F(TextSel, SelectingByUnit) {
  struct Case {
    const char *paragraph;
    int run;
    int32_t offset;
    int mode;
    const char *selected;
  } cases[] = {
      {"ab cd", 0, 1, Edr_Sel_Mode_Word, "ab "},
      {"ab cd", 0, 2, Edr_Sel_Mode_Word, "ab "},   // at the space: the same
      {"a, b", 0, 1, Edr_Sel_Mode_Word, ", "},     // punctuation and its spaces
      {"ab/cd ef", 1, 0, Edr_Sel_Mode_Word, "abcd "}, // a word over two runs
      {"x\xE3\x80\x81yz", 0, 2, Edr_Sel_Mode_Word, "yz"}, // CJK comma ends a word
      {"ab\xC2\xA0" "cd", 0, 0, Edr_Sel_Mode_Word, "ab"}, // so does NBSP
      {"abc", 0, 1, Edr_Sel_Mode_Character, "b"},
      {"abc", 0, 1, Edr_Sel_Mode_Default, "abc"}, // the document's unit: word
      {"ab/cd", 0, 0, Edr_Sel_Mode_Caret, ""},
  };
  for (const Case &c : cases) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      Paras p(doc, root, {c.paragraph, "next"});
      ASSERT_EQ(Edr_Sel_select(doc, p.runs[0][c.run], c.offset, c.offset, nullptr, 0, c.mode), 0) << c.paragraph;
      EXPECT_EQ(selected(doc), c.selected) << c.paragraph << " mode " << c.mode;
    });
  }
}

// Text typed where there is no caret goes nowhere, and says so.
TEST_F(TextSel, TypingWithoutACaretFails) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Paras p(doc, root, {"ab"});
    ASSERT_FALSE(Edr_Sel_exists(doc));
    EXPECT_EQ(setText(doc, u"Zebra"), Error_NotFound);
    EXPECT_EQ(p.text(), "ab~");
    ASSERT_EQ(Edr_Sel_select(doc, p.runs[0][0], 2, 2, nullptr, 0, Edr_Sel_Mode_Caret), 0);
    EXPECT_EQ(setText(doc, u"Zebra"), 0);
    EXPECT_EQ(p.text(), "abZebra~");
  });
}

// A caret put after the last character of a paragraph or cell that has no
// mark of its own (as binary word-processing files and text boxes give
// them) stays at the end of that text: typing goes there, not into the
// next paragraph.
TEST_F(TextSel, ACaretAfterTheLastCharacterOfAParagraphStaysInIt) {
  struct Case {
    int paragraph;
    int32_t offset;
    const char *text;
  } cases[] = {
      {0, 8, "This textZebra|Cell"},  // the next paragraph follows
      {1, 3, "This text|CellZebra"},  // nothing follows
      {0, 3, "ThisZebra text|Cell"},  // inside the text: after the character
  };
  for (const Case &c : cases) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      FlowDoc b(doc, root);
      installHooks(doc);
      Edr_Obj section = b.section();
      Edr_Obj texts[2] = {b.text(b.span(b.block(section)), "This text"), b.text(b.span(b.block(section)), "Cell")};
      Edr_Obj obj = texts[c.paragraph];
      ASSERT_EQ(Edr_Sel_select(doc, obj, c.offset, c.offset + 1, nullptr, 0, Edr_Sel_Mode_Caret), 0);
      EXPECT_TRUE(Edr_Sel_isCaret(doc));
      ASSERT_EQ(setText(doc, u"Zebra"), 0);
      EXPECT_EQ(dump(doc, section), c.text);
    });
  }
}

TEST_F(TextSel, ParagraphAndAutomaticSelections) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Paras p(doc, root, {"ab", "c/d"});
    // A paragraph: its text up to offset 0 of its mark.
    ASSERT_EQ(Edr_Sel_select(doc, p.blocks[0], 0, 0, nullptr, 0, Edr_Sel_Mode_Character), 0);
    Pos s = current(doc);
    EXPECT_EQ(s.first, p.runs[0][0]);
    EXPECT_EQ(s.start, 0);
    EXPECT_EQ(s.last, p.runs[0][1]);
    EXPECT_EQ(s.end, 0);
    EXPECT_EQ(selected(doc), "ab");
    // Automatic: the run of equally styled objects, stopping at the mark.
    ASSERT_EQ(Edr_Sel_select(doc, p.runs[1][1], 0, 0, nullptr, 0, Edr_Sel_Mode_Auto), 0);
    EXPECT_EQ(selected(doc), "cd");
  });
}

TEST_F(TextSel, Movement) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Paras p(doc, root, {"abcdef/gh"});
    // The end moves 3 from offset 4 of a six-character object: offset 1 of
    // the next.
    ASSERT_EQ(selectRange(doc, p.runs[0][0], 4, p.runs[0][0], 4), 0);
    ASSERT_EQ(Edr_Sel_adjustSelection(doc, 0, 1, 3, 0), 0);
    Pos s = current(doc);
    EXPECT_EQ(s.last, p.runs[0][1]);
    EXPECT_EQ(s.end, 1);
    EXPECT_EQ(selected(doc), "efg");
    // Backwards past the start of the document stops at offset 0.
    ASSERT_EQ(Edr_Sel_adjustSelection(doc, 1, 0, -10, 0), 0);
    EXPECT_EQ(current(doc).start, 0);
    EXPECT_EQ(current(doc).first, p.runs[0][0]);
    // A character selection on the very last character stays a caret.
    ASSERT_EQ(Edr_Sel_select(doc, p.runs[0].back(), 0, 0, nullptr, 0, Edr_Sel_Mode_Character), 0);
    EXPECT_TRUE(Edr_Sel_isCaret(doc));
  });
}

TEST_F(TextSel, DraggingHandles) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Paras p(doc, root, {"abcdef"});
    Edr_Obj t = p.runs[0][0];
    ASSERT_EQ(selectRange(doc, t, 2, t, 4), 0);
    // Dragging the start handle past the end swaps the ends.
    ASSERT_EQ(Edr_Sel_select(doc, t, 5, 5, nullptr, 0, Edr_Sel_Mode_DragHandle), 0);
    Pos s = current(doc);
    EXPECT_EQ(s.start, 4);
    EXPECT_EQ(s.end, 5);
    Edr_Sel *sel = nullptr;
    ASSERT_EQ(Edr_Sel_get(doc, &sel), 0);
    EXPECT_EQ(Edr_Sel_textData(sel)->swapped, 1);
    Edr_Sel_destroy(doc, sel);
    // The same handle (now the end) moves on.
    ASSERT_EQ(Edr_Sel_select(doc, t, 1, 1, nullptr, 0, Edr_Sel_Mode_DragHandle), 0);
    EXPECT_EQ(selected(doc), "bcd");
    // Repeating a request, or one that would collapse the range, changes
    // nothing.
    ASSERT_EQ(Edr_Sel_select(doc, t, 1, 1, nullptr, 0, Edr_Sel_Mode_DragHandle), 0);
    ASSERT_EQ(Edr_Sel_select(doc, t, 4, 4, nullptr, 0, Edr_Sel_Mode_MoveEnd), 0);
    EXPECT_EQ(selected(doc), "bcd");
  });
}

TEST_F(TextSel, Intersections) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Paras p(doc, root, {"abcdef"});
    Edr_Obj t = p.runs[0][0];
    struct Case {
      int a0, a1, b0, b1, overlap;
    } cases[] = {{0, 2, 2, 4, 1}, {0, 2, 3, 5, 0}, {0, 4, 2, 5, 1}, {3, 5, 0, 2, 0}};
    for (const Case &c : cases) {
      Edr_Sel *a = nullptr, *b = nullptr;
      ASSERT_EQ(Edr_Sel_Internal_createRangeSelection(doc, t, c.a0, t, c.a1, &a), 0);
      ASSERT_EQ(Edr_Sel_Internal_createRangeSelection(doc, t, c.b0, t, c.b1, &b), 0);
      int flag = -1;
      ASSERT_EQ(Edr_Sel_intersects(doc, a, b, &flag), 0);
      EXPECT_EQ(flag, c.overlap) << c.a0 << "-" << c.a1 << " " << c.b0 << "-" << c.b1;
      Edr_Sel_destroy(doc, a);
      Edr_Sel_destroy(doc, b);
    }
  });
}

TEST_F(TextSel, RefusalsAndSpreadsheets) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Paras p(doc, root, {"ab"});
    EXPECT_EQ(Edr_Sel_select(doc, nullptr, 0, 0, nullptr, 0, 0), 8);
    ASSERT_EQ(Edr_Sel_select(doc, p.runs[0][0], 0, 0, nullptr, 0, Edr_Sel_Mode_Caret), 0);
    // Hooks that refuse the object clear the selection.
    Edr_DocumentEditCallbacks hooks = doc->editCallbacks;
    hooks.isObjEditable = [](Edr *, Edr_Obj, int *ok, void *) {
      *ok = 0;
      return 0;
    };
    ASSERT_EQ(Edr_setDocumentEditCallback(doc, &hooks), 0);
    EXPECT_EQ(Edr_Sel_select(doc, p.runs[0][0], 1, 1, nullptr, 0, Edr_Sel_Mode_Caret), 1558);
    EXPECT_FALSE(Edr_Sel_exists(doc));
    installHooks(doc);
    doc->docType = 303;
    Edr_Sel *sel = nullptr;
    EXPECT_EQ(Edr_Sel_Internal_createWordSelection(doc, p.runs[0][0], 0, &sel), 0);
    EXPECT_EQ(sel, nullptr);
  });
}
