#include <gtest/gtest.h>

#include <stdlib.h>

#include "libraries/docview/edr_visual.h"
#include "libraries/docview/visual_update.h"
#include "libraries/editing/tests/edit_fixture.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/static_object.h"

using namespace edit_test;

class SelShow : public EditTest {};

namespace {

// The decorated containers of the document's pages and the bounds of their
// decorations.
struct Decorations {
  int containers = 0;
  BoundingBox bounds = {0x7FFFFFFF, 0x7FFFFFFF, (int32_t)0x80000000, (int32_t)0x80000000};
};

Decorations decorations(Edr *doc) {
  Decorations d;
  Edr_readLockDocument(doc);
  Edr_readLockVisualData(doc);
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  for (Edr_Layout_Page *p = vd != nullptr ? vd->pages : nullptr; p != nullptr; p = p->next)
    for (Layout_Container *c = p->root; c != nullptr; c = c->next) {
      if (Edr_Layout_lockDecorations(c) != nullptr) {
        d.containers++;
        BoundingBox b;
        Edr_Layout_getDecorationBounds(c, &b);
        BoundingBox_join(&d.bounds, &b);
      }
      Edr_Layout_unlockDecorations(c);
    }
  Edr_readUnlockVisualData(doc);
  Edr_readUnlockDocument(doc);
  return d;
}

} // namespace

// A selection is drawn as a highlight on the laid-out page; a caret is a
// thin box; hiding withdraws it; an edit is laid out again.
TEST_F(SelShow, HighlightFollowsTheSelectionAndEditsAreLaidOut) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Paras p(doc, root, {"Hello world", "Second line"});
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    ASSERT_EQ(Edr_Sel_select(doc, p.runs[0][0], 6, 6, nullptr, 1, Edr_Sel_Mode_Word), 0);
    EXPECT_EQ(selected(doc), "world");
    Decorations word = decorations(doc);
    ASSERT_EQ(word.containers, 1);
    int32_t wordWidth = word.bounds.x1 - word.bounds.x0;
    EXPECT_GT(wordWidth, FlowPt(10));

    ASSERT_EQ(Edr_Sel_show(doc, 0), 0);
    EXPECT_EQ(decorations(doc).containers, 0);

    ASSERT_EQ(Edr_Sel_select(doc, p.runs[0][0], 6, 6, nullptr, 1, Edr_Sel_Mode_Caret), 0);
    Decorations caret = decorations(doc);
    ASSERT_EQ(caret.containers, 1);
    int32_t h = caret.bounds.y1 - caret.bounds.y0;
    EXPECT_EQ(caret.bounds.x1 - caret.bounds.x0, h / 10);
    // The caret stands where the word began.
    EXPECT_EQ(caret.bounds.x0, word.bounds.x0);

    ASSERT_EQ(setText(doc, u"brave new "), 0);
    // The document manager lays changed sections out again; here by hand.
    p.section->flags |= Edr_Flag_Changed;
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    EXPECT_NE(FlowDump_text(doc).find("Hello brave new world"), std::string::npos) << FlowDump_text(doc);
    ASSERT_EQ(Edr_Sel_restoreHighlight(doc, -1), 0);
    EXPECT_EQ(decorations(doc).containers, 1);
    const char *dir = getenv("KELDA_EDIT_PNG");
    if (dir != nullptr) EXPECT_EQ(FlowDraw_page(ctx, doc, 0, (std::string(dir) + "/typed.png").c_str()), 0);

    ASSERT_EQ(Edr_ChangeSet_switchToVersion(doc, 0), 0);
    p.section->flags |= Edr_Flag_Changed;
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    EXPECT_NE(FlowDump_text(doc).find("Hello world"), std::string::npos) << FlowDump_text(doc);
  });
}
