#include <gtest/gtest.h>

#include <stdlib.h>

#include <vector>

#include "libraries/docview/edr_visual.h"
#include "libraries/docview/visual_update.h"
#include "libraries/editing/edr_snippet.h"
#include "libraries/editing/tests/edit_fixture.h"
#include "libraries/images/image.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/tests/support/flow_pages.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/layout/static_object.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/rasteriser_slot.h"
#include "libraries/rasteriser/tests/raster_png.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/render/render_slot.h"
#include "libraries/render/renderer.h"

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
    if (dir != nullptr) { EXPECT_EQ(FlowDraw_page(ctx, doc, 0, (std::string(dir) + "/typed.png").c_str()), 0); }

    ASSERT_EQ(Edr_ChangeSet_switchToVersion(doc, 0), 0);
    p.section->flags |= Edr_Flag_Changed;
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    EXPECT_NE(FlowDump_text(doc).find("Hello world"), std::string::npos) << FlowDump_text(doc);
  });
}

// The limits of a shown range (boxes grow upwards): the start handle's
// point is the top-left corner of the first line's box, the end handle's the
// bottom-right corner of the last line's box, and the point under which the
// drag handle hangs is at the bottom of the selection, halfway along.
TEST_F(SelShow, LimitsPutStartAtTheTopLeftAndEndAtTheBottomRight) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Paras p(doc, root, {"Hello world", "Second line"});
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    struct Case {
      const char *what;
      int lastRun; // paragraph of the range's end
      int32_t from, to;
    } cases[] = {{"one word", 0, 6, 11}, {"two lines", 1, 6, 6}};
    for (const Case &k : cases) {
      SCOPED_TRACE(k.what);
      ASSERT_EQ(selectRange(doc, p.runs[0][0], k.from, p.runs[k.lastRun][0], k.to), 0);
      ASSERT_EQ(Edr_Sel_restoreHighlight(doc, -1), 0);
      Decorations d = decorations(doc);
      ASSERT_EQ(d.containers, 1);
      int hasStart = 0, hasEnd = 0;
      Point start, end, attach;
      BoundingBox box;
      uint32_t flags = 0;
      ASSERT_EQ(Edr_Sel_getLimits(doc, 0, 0, &hasStart, &hasEnd, &start, &end, &attach, &box, &flags), 0);
      ASSERT_TRUE(hasStart && hasEnd);
      EXPECT_EQ(start.y, box.y1); // the top of the first line
      EXPECT_EQ(end.y, box.y0);   // the bottom of the last line
      EXPECT_EQ(attach.y, box.y0);
      EXPECT_GT(attach.x, box.x0);
      EXPECT_LT(attach.x, end.x);
      if (k.lastRun == 0) {
        EXPECT_EQ(start.x, box.x0);
        EXPECT_EQ(end.x, box.x1);
      } else {
        // The second line is shorter than the first: the end lies left of
        // the box's right edge, the start right of its left edge.
        EXPECT_GT(start.x, box.x0);
        EXPECT_LT(end.x, box.x1);
      }
    }
  });
}

namespace {

// The picture's pixels as 8-bit grey levels (b5g6r5 green channel).
int darkPixels(const Wasp_Bitmap *b, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      uint16_t v = *(const uint16_t *)Wasp_Bitmap_pixelAt(b, x, y);
      if (((v >> 5) & 63) < 32) n++;
    }
  return n;
}

} // namespace

// The picture of a selection is the selected part of the page drawn on
// white at 96 dpi, its corners the selection's bounds; with nothing
// selected or nothing laid out there is no picture.
TEST_F(SelShow, SelectionPictureShowsTheSelectedText) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Paras p(doc, root, {"Hello world", "Second line"});
    Wasp_Bitmap *picture = nullptr;
    Point c1, c2;
    EXPECT_EQ(Edr_Sel_getVisualRepresentation(doc, &picture, &c1, &c2), Error_NotFound); // no selection
    ASSERT_EQ(Edr_Sel_select(doc, p.runs[0][0], 6, 6, nullptr, 1, Edr_Sel_Mode_Word), 0);
    EXPECT_EQ(Edr_Sel_getVisualRepresentation(doc, &picture, &c1, &c2), Error_NotFound); // not laid out
    EXPECT_EQ(picture, nullptr);

    ASSERT_EQ(FlowDoc_layout(doc), 0);
    ASSERT_EQ(Edr_Sel_select(doc, p.runs[0][0], 6, 6, nullptr, 1, Edr_Sel_Mode_Word), 0);
    Decorations word = decorations(doc);
    bool wasp = Rasteriser_slot(ctx)->edgeTuning == nullptr, core = Render_slot(ctx)->renderer == nullptr;
    if (wasp) { ASSERT_EQ(Wasp_initialise(ctx), 0); }
    if (core) { ASSERT_EQ(Renderer_initialiseCore(ctx), 0); }
    ASSERT_EQ(Edr_Sel_getVisualRepresentation(doc, &picture, &c1, &c2), 0);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->resolution, 96);
    // The corners span the highlighted word.
    EXPECT_EQ(c1.x, word.bounds.x0);
    EXPECT_EQ(c2.x, word.bounds.x1);
    EXPECT_EQ(c2.y, word.bounds.y0);
    EXPECT_EQ(c1.y, word.bounds.y1);
    int w = picture->width, h = picture->height;
    EXPECT_NEAR(w, (int)(((int64_t)word.bounds.x1 - word.bounds.x0) * 96 / 65536), 1);
    EXPECT_NEAR(h, (int)(((int64_t)word.bounds.y1 - word.bounds.y0) * 96 / 65536), 1);
    // The word's ink is there; the picture is not one block of colour.
    int dark = darkPixels(picture, 0, 0, w, h);
    EXPECT_GT(dark, 10);
    EXPECT_LT(dark, w * h / 2);
    const char *dir = getenv("KELDA_EDIT_PNG");
    if (dir != nullptr) { EXPECT_EQ(rasterWritePng(picture, std::string(dir) + "/selection.png"), 0); }
    Wasp_Bitmap_destroy(picture);

    // Two paragraphs: the picture is as tall as both lines.
    Edr_Obj last = p.runs[1][0];
    ASSERT_EQ(selectRange(doc, p.runs[0][0], 0, last, (int32_t)Edr_getTextData(last)->length), 0);
    ASSERT_EQ(Edr_Sel_getVisualRepresentation(doc, &picture, &c1, &c2), 0);
    EXPECT_GT(picture->height, h * 3 / 2);
    EXPECT_GT(darkPixels(picture, 0, picture->height / 2, picture->width, picture->height), 10);
    if (dir != nullptr) { EXPECT_EQ(rasterWritePng(picture, std::string(dir) + "/selection2.png"), 0); }
    Wasp_Bitmap_destroy(picture);
    if (core) Edr_Renderer_finalise(ctx);
    if (wasp) Wasp_finalise(ctx);
  });
}

// A selection many pages long is drawn at the resolution that keeps its
// picture within 2048 pixels a side, and copying it gives the snippet and
// the picture; when the picture cannot be made, the snippet is still copied.
TEST_F(SelShow, LargeSelectionPictureIsCappedAndCopyKeepsTheSnippet) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Paras p(doc, root, {});
    for (int i = 0; i < 600; i++) p.add("A line of words that is copied");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    bool wasp = Rasteriser_slot(ctx)->edgeTuning == nullptr, core = Render_slot(ctx)->renderer == nullptr;
    if (wasp) { ASSERT_EQ(Wasp_initialise(ctx), 0); }
    if (core) { ASSERT_EQ(Renderer_initialiseCore(ctx), 0); }
    Edr_Obj last = p.runs.back()[0];
    ASSERT_EQ(selectRange(doc, p.runs[0][0], 0, last, (int32_t)Edr_getTextData(last)->length), 0);
    Point c1, c2;
    Wasp_Bitmap *picture = nullptr;
    ASSERT_EQ(Edr_Sel_getVisualRepresentation(doc, &picture, &c1, &c2), 0);
    ASSERT_NE(picture, nullptr);
    EXPECT_LE(picture->width, 2048);
    EXPECT_LE(picture->height, 2048);
    // The long side fills the cap as far as a whole resolution does.
    EXPECT_GE(picture->height, 2048 * picture->resolution / (picture->resolution + 1) - 2);
    EXPECT_LT(picture->resolution, 96);
    // The selection's height at the picture's resolution is its height.
    EXPECT_NEAR(picture->height, (int)(((int64_t)c1.y - c2.y) * picture->resolution / 65536), 2);
    EXPECT_GT(darkPixels(picture, 0, picture->height - picture->height / 4, picture->width, picture->height), 10);
    const char *dir = getenv("KELDA_EDIT_PNG");
    if (dir != nullptr) { EXPECT_EQ(rasterWritePng(picture, std::string(dir) + "/selection-large.png"), 0); }
    Wasp_Bitmap_destroy(picture);

    Clipboard_Object *clip = Clipboard_Object_create();
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(Clipboard_Object_populateFromEdrSelection(clip, doc, 0, nullptr, nullptr), 0);
    EXPECT_NE(Clipboard_Object_getVisualRepresentation(clip), nullptr);
    EXPECT_NE(Clipboard_Object_getDocSnippet(clip), nullptr);
    Clipboard_Object_destroy(clip);

    // The picture's first allocation fails: the copy goes on without it.
    clip = Clipboard_Object_create();
    ASSERT_NE(clip, nullptr);
    Pal_Mem_Test_failAllocation(1, 1);
    int err = Clipboard_Object_populateFromEdrSelection(clip, doc, 0, nullptr, nullptr);
    EXPECT_EQ(Pal_Mem_Test_failuresInjected(), 1u);
    Pal_Mem_Test_disarm();
    EXPECT_EQ(err, 0);
    EXPECT_EQ(Clipboard_Object_getVisualRepresentation(clip), nullptr);
    ASSERT_NE(Clipboard_Object_getDocSnippet(clip), nullptr);
    char *text = nullptr;
    ASSERT_EQ(Clipboard_Object_getText(clip, &text), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text).substr(0, 30), "A line of words that is copied");
    Pal_Mem_free(text);
    Clipboard_Object_destroy(clip);
    if (core) Edr_Renderer_finalise(ctx);
    if (wasp) Wasp_finalise(ctx);
  });
}

namespace {

// The editing fixture with the image system started, for pictures.
class SelShowPicture : public EditTest {
protected:
  void SetUp() override {
    EditTest::SetUp();
    run([this] { ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers, 5), 0); });
  }
  void TearDown() override {
    run([this] { Image_finalise(ctx); });
    EditTest::TearDown();
  }
};

} // namespace

// A picture drawn at another size than its pixels' (its laid-out box holds
// that scaling already) is highlighted, and its limits reported, over the
// box it is drawn in, whatever size it is shown at.
TEST_F(SelShowPicture, APictureIsHighlightedOverTheBoxItIsDrawnIn) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    edit_test::installHooks(doc);
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:6in; height:9in; font-family:Liberation Sans; font-size:12pt");
    // 200 x 100 pixels (2.08 x 1.04 inches at 96 dpi) shown 50 points wide,
    // at their own size and 300 points wide, each in a paragraph of its own.
    const char *widths[] = {"width:50pt", nullptr, "width:300pt"};
    std::vector<Edr_Obj> pictures;
    for (const char *w : widths) {
      Edr_Obj block = b.block(s);
      pictures.push_back(FlowDoc_picture(ctx, doc, b.span(block, w), 200, 100));
      b.text(b.span(block), "\xE2\x80\xA9");
    }
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    for (size_t i = 0; i < pictures.size(); i++) {
      SCOPED_TRACE(widths[i] != nullptr ? widths[i] : "natural size");
      BoundingBox drawn = {0, 0, 0, 0};
      FlowPages_eachObject(doc, [&](const Edr_Layout_Page *, int32_t, Edr_Layout_StaticObject *o) {
        if (o->source == pictures[i])
          drawn = BoundingBox{o->box.x0 + o->dx, o->box.y0 + o->dy, o->box.x1 + o->dx, o->box.y1 + o->dy};
      });
      ASSERT_LT(drawn.x0, drawn.x1);
      ASSERT_EQ(Edr_Sel_select(doc, pictures[i], 0, 0, nullptr, 1, Edr_Sel_Mode_Character), 0);
      Decorations d = decorations(doc);
      ASSERT_EQ(d.containers, 1);
      EXPECT_EQ(d.bounds.x0, drawn.x0);
      EXPECT_EQ(d.bounds.y0, drawn.y0);
      EXPECT_EQ(d.bounds.x1, drawn.x1);
      EXPECT_EQ(d.bounds.y1, drawn.y1);
      int hasStart = 0, hasEnd = 0;
      Point start, end, attach;
      BoundingBox box;
      uint32_t flags = 0;
      ASSERT_EQ(Edr_Sel_getLimits(doc, 0, 0, &hasStart, &hasEnd, &start, &end, &attach, &box, &flags), 0);
      ASSERT_TRUE(hasStart && hasEnd);
      EXPECT_EQ(box.x1 - box.x0, drawn.x1 - drawn.x0);
      EXPECT_EQ(box.y1 - box.y0, drawn.y1 - drawn.y0);
    }
  });
}
