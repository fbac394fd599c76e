// Highlighting laid-out text between two display positions.
#include <gtest/gtest.h>

#include <vector>

#include "libraries/docview/tests/support/bitmap_png.h"
#include "libraries/docview/tests/support/mono_font.h"
#include "libraries/docview/tests/support/visual_fixture.h"
#include "libraries/docview/visual_extract.h"
#include "libraries/docview/visual_select.h"
#include "libraries/docview/visual_update.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/render/renderer.h"

namespace {

class Select : public VisualTest {};

// The search-highlight fills of a container, as boxes.
std::vector<BoundingBox> fills(Layout_Container *c) {
  std::vector<BoundingBox> out;
  for (Edr_Layout_StaticObject *o = Edr_Layout_lockDecorations(c); o != nullptr; o = o->next) {
    Layout_PathPart *part = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
    if ((o->flags1 & Edr_Decoration_Focus) ||
        ((Renderer_PathStyle *)part->attrs)->kind != Renderer_PathStyle_Fill)
      continue;
    BoundingBox b;
    Wasp_Path_getRawBoundingBox(nullptr, part->path, &b);
    out.push_back(BoundingBox{b.x0 + o->dx, b.y0 + o->dy, b.x1 + o->dx, b.y1 + o->dy});
  }
  Edr_Layout_unlockDecorations(c);
  return out;
}

void expectBox(const BoundingBox &b, double x0, double x1, BoundingBox line) {
  EXPECT_NEAR(b.x0, in(x0), 64) << "x0";
  EXPECT_NEAR(b.x1, in(x1), 64) << "x1";
  EXPECT_EQ(b.y0, line.y0);
  EXPECT_EQ(b.y1, line.y1);
}

// Text runs measured with Liberation Mono, a tenth of an inch per unit.
struct Text {
  VisualDoc d;
  MonoFont mono;
  Layout_TextAttrs attrs = {};
  std::vector<Edr_Layout_StaticObject *> runs;
  Edr_Obj section = nullptr;
  explicit Text(Kelda_Context *ctx) : d(ctx), mono(ctx) {
    attrs.font = mono.font;
    attrs.fontSize = 12 << 16;
    section = d.section();
  }
  ~Text() {
    for (auto *r : runs) ((Layout_TextPart *)Edr_Layout_StaticObject_part(r))->attrs = nullptr;
  }
  Edr_Layout_StaticObject *run(Layout_Container *c, Edr_Obj t, int at, int n, BoundingBox box) {
    Edr_Layout_StaticObject *r = d.run(c, t, at, n, box);
    ((Layout_TextPart *)Edr_Layout_StaticObject_part(r))->attrs = &attrs;
    runs.push_back(r);
    return r;
  }
  Layout_DisplayPosition at(int page, Layout_Container *c, Edr_Layout_StaticObject *o, int unit) {
    return Layout_DisplayPosition{d.doc, page, d.pageAt(page), c, o, 0, unit, 0};
  }
  int select(const Layout_DisplayPosition &a, const Layout_DisplayPosition &b, BoundingBox *line,
             int mode = Layout_Select_Current) {
    Edr_readLockDocument(d.doc);
    Edr_readLockVisualData(d.doc);
    int err = Layout_selectText(d.doc, &a, &b, line, mode);
    Edr_readUnlockVisualData(d.doc);
    Edr_readUnlockDocument(d.doc);
    return err;
  }
};

TEST_F(Select, PiecesOfLinesAreBoxedAndTheFirstLineReported) {
  run([&] {
    Text t(ctx);
    if (t.mono.font == nullptr) GTEST_SKIP() << "Liberation fonts not installed";
    Edr_Obj para = t.d.group(t.section);
    Edr_Obj text = t.d.text(para, "hello world again");
    Layout_Container *page = t.d.page(0, 0);
    BoundingBox line1 = boxAt(1, 1, 1.2, 0.25), line2 = boxAt(1, 1.25, 0.5, 0.25);
    Edr_Layout_StaticObject *a = t.run(page, text, 0, 12, line1); // "hello world "
    Edr_Layout_StaticObject *b = t.run(page, text, 12, 5, line2); // "again"
    t.d.commit();

    // Inside one run: one box, which is the first line.
    BoundingBox first;
    ASSERT_EQ(t.select(t.at(0, page, a, 6), t.at(0, page, a, 10), &first), 0);
    std::vector<BoundingBox> got = fills(page);
    ASSERT_EQ(got.size(), 1u);
    expectBox(got[0], 1.6, 2.1, line1);
    EXPECT_EQ(first.x0, got[0].x0);
    EXPECT_EQ(first.x1, got[0].x1);
    EXPECT_EQ(first.y0, got[0].y0);
    EXPECT_EQ(first.y1, got[0].y1);

    // Over the line break: two boxes, the first line only the first.
    Layout_deselectAll(t.d.doc);
    EXPECT_TRUE(fills(page).empty());
    ASSERT_EQ(t.select(t.at(0, page, a, 6), t.at(0, page, b, 2), &first), 0);
    got = fills(page);
    ASSERT_EQ(got.size(), 2u);
    // Newest first.
    expectBox(got[1], 1.6, 2.2, line1);
    expectBox(got[0], 1.0, 1.3, line2);
    expectBox(first, 1.6, 2.2, line1);

    // Selecting again in the replacing mode keeps one copy of each box.
    ASSERT_EQ(t.select(t.at(0, page, a, 6), t.at(0, page, b, 2), nullptr,
                       Layout_Select_MadeCurrent), 0);
    EXPECT_EQ(fills(page).size(), 2u);
  });
}

// Drawn, the highlight covers the selected text of both lines in the search
// colour and nothing else.
TEST_F(Select, TheHighlightIsDrawnUnderTheSelectedText) {
  run([&] {
    ASSERT_EQ(Wasp_initialise(ctx), 0);
    ASSERT_EQ(Renderer_initialiseCore(ctx), 0);
    {
      Text t(ctx);
      if (t.mono.font == nullptr) GTEST_SKIP() << "Liberation fonts not installed";
      Edr_Obj text = t.d.text(t.d.group(t.section), "hello world again");
      Layout_Container *page = t.d.page(0, 0, 4, 3);
      Edr_Layout_StaticObject *a = t.run(page, text, 0, 12, boxAt(1, 1, 1.2, 0.25));
      Edr_Layout_StaticObject *b = t.run(page, text, 12, 5, boxAt(1, 1.25, 0.5, 0.25));
      // As layout places runs: the box around the baseline's start, moved
      // there by the placement (the baseline 0.2 inch below the line's top).
      for (auto *r : {a, b}) {
        ((Layout_TextPart *)Edr_Layout_StaticObject_part(r))->colour = Layout_Colour{0, 0, 0, 255};
        BoundingBox box = r->box;
        r->dx = box.x0;
        r->dy = box.y1 - in(0.2);
        r->box = BoundingBox{0, -in(0.05), box.x1 - box.x0, in(0.2)};
      }
      t.d.commit();
      Edr_VisualData *vd = t.d.visual();
      vd->searchFill = Edr_Visual_Colour{255, 255, 0, 128}; // the text shows through
      vd->searchBorderWidth = 0;
      ASSERT_EQ(t.select(t.at(0, page, a, 6), t.at(0, page, b, 2), nullptr), 0);
      Wasp_Bitmap *bm = nullptr;
      // 100 pixels to the inch.
      ASSERT_EQ(Edr_Layout_generateThumbnailForPage(t.d.doc, 0, &bm, 400, 300, 0, nullptr, 0x20000),
                0);
      ASSERT_NE(bm, nullptr);
      writeBitmapPng(bm, "search_highlight");
      const uint32_t white = 0xF8FCF8;
      auto yellowish = [](uint32_t c) { return c >> 16 >= 0xF0 && ((c >> 8) & 0xFF) >= 0xF0 &&
                                               (c & 0xFF) >= 0x60 && (c & 0xFF) <= 0x90; };
      struct {
        int x, y;
        bool lit;
      } probes[] = {
          {215, 112, true},  // the space after "world", selected
          {155, 112, false}, // the space before it, not
          {215, 101, true},  // the top of the first line's box
          {215, 124, true},  // and its bottom
          {215, 99, false},  // above it
          {225, 112, false}, // beyond the first line's run
          {101, 126, true},  // the start of the second line
          {155, 137, false}, // after "again"
      };
      for (auto &p : probes) {
        uint32_t c = bitmapPixel(bm, p.x, p.y);
        if (p.lit)
          EXPECT_TRUE(yellowish(c)) << p.x << "," << p.y << " " << std::hex << c;
        else
          EXPECT_EQ(c, white) << p.x << "," << p.y;
      }
      Wasp_Bitmap_destroy(bm);
    }
    Edr_Renderer_finalise(ctx);
    Wasp_finalise(ctx);
  });
}

TEST_F(Select, PiecesOfOneLineMeetWithoutOverlapOrFilledGaps) {
  run([&] {
    Text t(ctx);
    if (t.mono.font == nullptr) GTEST_SKIP() << "Liberation fonts not installed";
    struct {
      double secondX; // where the second run starts
      double expectX0; // where its highlight starts
    } cases[] = {
        {1.15, 1.2}, // overlapping the first: starts at its right edge
        {1.2, 1.2},  // touching
        {1.3, 1.3},  // a gap stays a gap
        {1.0, 1.0},  // wholly under the first: keeps its own box
    };
    for (auto &k : cases) {
      Layout_Container *page = t.d.page(0, (int)(&k - cases));
      Edr_Obj text = t.d.text(t.d.group(t.section), "abcd");
      BoundingBox line = boxAt(1, 1, 0.2, 0.25);
      Edr_Layout_StaticObject *a = t.run(page, text, 0, 2, line);
      Edr_Layout_StaticObject *b = t.run(page, text, 2, 2, boxAt(k.secondX, 1, 0.2, 0.25));
      t.d.commit();
      int n = (int)(&k - cases);
      ASSERT_EQ(t.select(t.at(n, page, a, 0), t.at(n, page, b, 1), nullptr), 0);
      std::vector<BoundingBox> got = fills(page);
      ASSERT_EQ(got.size(), 2u);
      expectBox(got[1], 1.0, 1.2, line);
      expectBox(got[0], k.expectX0, k.secondX + 0.2, line);
    }
  });
}

TEST_F(Select, RightToLeftUnitsAndLetterSpacing) {
  run([&] {
    Text t(ctx);
    if (t.mono.font == nullptr) GTEST_SKIP() << "Liberation fonts not installed";
    Layout_TextAttrs rtl = t.attrs, spaced = t.attrs;
    rtl.decoration |= Layout_Text_Rtl;
    spaced.letterSpacing = in(0.05);
    Edr_Obj text = t.d.text(t.d.group(t.section), "abcdabcd");
    Layout_Container *page = t.d.page(0, 0);
    BoundingBox line1 = boxAt(1, 1, 0.4, 0.25), line2 = boxAt(1, 2, 0.6, 0.25);
    Edr_Layout_StaticObject *r = t.run(page, text, 0, 4, line1);
    ((Layout_TextPart *)Edr_Layout_StaticObject_part(r))->attrs = &rtl;
    Edr_Layout_StaticObject *s = t.run(page, text, 4, 4, line2);
    ((Layout_TextPart *)Edr_Layout_StaticObject_part(s))->attrs = &spaced;
    t.d.commit();

    // The first unit of right-to-left text lies at the run's right end.
    BoundingBox first;
    ASSERT_EQ(t.select(t.at(0, page, r, 0), t.at(0, page, r, 0), &first), 0);
    std::vector<BoundingBox> got = fills(page);
    ASSERT_EQ(got.size(), 1u);
    expectBox(got[0], 1.3, 1.4, line1);
    Layout_deselectAll(t.d.doc);
    ASSERT_EQ(t.select(t.at(0, page, r, 1), t.at(0, page, r, 2), &first), 0);
    got = fills(page);
    ASSERT_EQ(got.size(), 1u);
    expectBox(got[0], 1.1, 1.3, line1);
    Layout_deselectAll(t.d.doc);

    // Letter-spaced units: each takes 0.15 inch; the spacing after the last
    // one is not highlighted.
    ASSERT_EQ(t.select(t.at(0, page, s, 1), t.at(0, page, s, 2), &first), 0);
    got = fills(page);
    ASSERT_EQ(got.size(), 1u);
    expectBox(got[0], 1.15, 1.40, line2);

    // The box of units measured alone, as the matcher asks for it.
    Layout_Extract *x = nullptr;
    ASSERT_EQ(Layout_extractStart(&x, r), 0);
    const uint16_t *chars = nullptr;
    int32_t length = 0;
    ASSERT_EQ(Layout_extractText(x, &chars, &length, nullptr, 0, 1), 0);
    BoundingBox box;
    ASSERT_EQ(Layout_getSubstringBox(x, chars, length, 3, 3, &box), 0);
    expectBox(box, 1.0, 1.1, line1);
    EXPECT_NE(Layout_getSubstringBox(x, chars, length, 2, 4, &box), 0);
    Layout_extractFinish(x);
    ((Layout_TextPart *)Edr_Layout_StaticObject_part(r))->attrs = &t.attrs;
    ((Layout_TextPart *)Edr_Layout_StaticObject_part(s))->attrs = &t.attrs;
  });
}

TEST_F(Select, AHighlightGoesOnOverAPageBreakIntoTheNextContainer) {
  run([&] {
    Text t(ctx);
    if (t.mono.font == nullptr) GTEST_SKIP() << "Liberation fonts not installed";
    Edr_Obj text = t.d.text(t.d.group(t.section), "abcdefgh");
    Edr_Obj other = t.d.text(t.d.group(t.section), "zzzz");
    Layout_Container *p0 = t.d.page(0, 0), *p1 = t.d.page(0, 1);
    Layout_Container *inner = t.d.container(p1, boxAt(2, 3, 3, 1));
    BoundingBox line = boxAt(1, 9, 0.4, 0.25);
    Edr_Layout_StaticObject *a = t.run(p0, text, 0, 4, line);
    Edr_Layout_StaticObject *b = t.run(inner, text, 4, 4, line);
    // Another paragraph between the two ends is not highlighted.
    t.run(p1, other, 0, 4, boxAt(1, 0.5, 0.4, 0.25));
    t.d.commit();
    BoundingBox first;
    ASSERT_EQ(t.select(t.at(0, p0, a, 2), t.at(1, inner, b, 1), &first), 0);
    std::vector<BoundingBox> got = fills(p0);
    ASSERT_EQ(got.size(), 1u);
    expectBox(got[0], 1.2, 1.4, line);
    expectBox(first, 1.2, 1.4, line);
    EXPECT_TRUE(fills(p1).empty());
    got = fills(inner);
    ASSERT_EQ(got.size(), 1u);
    expectBox(got[0], 1.0, 1.2, line);
    Layout_deselectAll(t.d.doc);
    EXPECT_TRUE(fills(p0).empty());
    EXPECT_TRUE(fills(inner).empty());
  });
}

} // namespace
