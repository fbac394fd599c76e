// Compact paths: records, box bytes, culling, comparison and drawing.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/stroke.h"
#include "libraries/render/compact_path.h"
#include "libraries/render/display_list.h"
#include "libraries/render/tests/render_test_util.h"

namespace {

constexpr uint32_t Red = 0xFF0000FF, Blue = 0xFFFF0000, None = 0;

Wasp_Path *rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  Wasp_Path *p = nullptr;
  EXPECT_EQ(Wasp_Path_create(&p, 0x10000), 0);
  BoundingBox b = {x0, y0, x1, y1};
  EXPECT_EQ(Wasp_Path_box(p, &b), 0);
  return p;
}

CompactPath_Attrs fill(uint32_t colour) {
  CompactPath_Attrs a = CompactPath_defaultAttrs;
  a.fillColour = colour;
  a.strokeColour = None;
  return a;
}

// Appends a rectangle and destroys its path.
void addRect(CompactPath_Builder *b, BoundingBox r, const CompactPath_Attrs &a) {
  Wasp_Path *p = rect(r.x0, r.y0, r.x1, r.y1);
  EXPECT_EQ(CompactPath_addPath(b, p, &a), 0);
  EXPECT_TRUE(Wasp_Path_isEmpty(p)); // cleared in every case
  Wasp_Path_destroy(p);
}

struct Walk {
  std::vector<CompactPath_Attrs> attrs;
  std::vector<uint32_t> counts;
};
int collect(const Wasp_Path *path, const CompactPath_Attrs *a, void *user) {
  ((Walk *)user)->attrs.push_back(*a);
  ((Walk *)user)->counts.push_back(path->count);
  return 0;
}

// The builder's words as a block of its own (head and records).
std::vector<int32_t> block(const CompactPath_Builder &b) {
  std::vector<int32_t> w(CompactPath_BlockHead + b.used, 0);
  w[4] = (int32_t)b.used;
  w[5] = 1;
  for (size_t i = 0; i < b.used; i++) w[CompactPath_BlockHead + i] = b.words[i];
  return w;
}

} // namespace

TEST(CompactPath, RecordsCarryOnlyChangedAttributes) {
  CompactPath_Builder b;
  CompactPath_initialise(&b);
  addRect(&b, {0, 0, 100, 100}, fill(Red));
  size_t first = b.used;
  uint32_t h0 = (uint32_t)b.words[0];
  EXPECT_EQ(h0 & 3, 3u); // fill and stroke colour differ from the defaults
  EXPECT_EQ(b.words[2], (int32_t)Red);
  EXPECT_EQ(b.words[3], 0);
  addRect(&b, {200, 0, 300, 100}, fill(Red));
  uint32_t h1 = (uint32_t)b.words[first];
  EXPECT_EQ(h1 & 0x7FFF, 0u); // no optional words, not stroked
  size_t data = h1 >> 23;
  EXPECT_EQ(b.used - first, 2 + data); // header, box word and data only

  // An invisible stroke writes no width or style even when they change.
  CompactPath_Attrs a = fill(Blue);
  a.width = 500;
  a.style = 0x7F;
  size_t before = b.used;
  addRect(&b, {0, 200, 100, 300}, a);
  uint32_t h2 = (uint32_t)b.words[before];
  EXPECT_EQ(h2 & 0x7FF6, 0u);
  EXPECT_EQ(h2 & 1, 1u);

  // A visible triangle-capped stroke: width, style, words 3 and 2 at full
  // pointer width.
  CompactPath_Attrs s = fill(None);
  s.strokeColour = Red;
  s.width = 3000;
  s.style = WASP_STROKE_FLAGS(Wasp_Stroke_Join_Round, Wasp_Stroke_Cap_Triangle, 0);
  s.word2 = (intptr_t)0x123456789LL;
  s.word3 = -7;
  before = b.used;
  addRect(&b, {400, 400, 500, 500}, s);
  uint32_t h3 = (uint32_t)b.words[before];
  EXPECT_TRUE(h3 & (1u << 2));
  EXPECT_TRUE(h3 & (1u << 4));
  EXPECT_FALSE(h3 & (1u << 8)); // round join: no mitre word
  EXPECT_TRUE(h3 & (1u << 13));
  EXPECT_TRUE(h3 & (1u << 14));

  std::vector<int32_t> words = block(b);
  Walk w;
  ASSERT_EQ(CompactPath_iterate(words.data(), collect, &w), 0);
  ASSERT_EQ(w.attrs.size(), 4u);
  EXPECT_EQ(w.attrs[1].fillColour, Red);
  EXPECT_EQ(w.attrs[2].fillColour, Blue);
  EXPECT_EQ(w.attrs[2].width, 0);
  EXPECT_EQ(w.attrs[3].strokeColour, Red);
  EXPECT_EQ(w.attrs[3].width, 3000);
  EXPECT_EQ(w.attrs[3].style, s.style);
  EXPECT_EQ(w.attrs[3].word2, (intptr_t)0x123456789LL);
  EXPECT_EQ(w.attrs[3].word3, -7);
  EXPECT_EQ(w.counts[0], 5u);
  CompactPath_finalise(&b);
}

TEST(CompactPath, LargeCountsAndSizesGetWordsOfTheirOwn) {
  CompactPath_Builder b;
  CompactPath_initialise(&b);
  std::mt19937 rng(3);
  Wasp_Path *p = nullptr;
  ASSERT_EQ(Wasp_Path_create(&p, 0x10000), 0);
  ASSERT_EQ(Wasp_Path_moveTo(p, 0, 0), 0);
  for (int i = 0; i < 299; i++) ASSERT_EQ(Wasp_Path_lineTo(p, i * 7, (i % 5) * 3), 0);
  CompactPath_Attrs a = fill(Red);
  ASSERT_EQ(CompactPath_addPath(&b, p, &a), 0);
  uint32_t h = (uint32_t)b.words[0];
  EXPECT_EQ((h >> 15) & 0xFF, 0u);
  EXPECT_EQ(b.words[4], 300); // after header, box and the two colours
  size_t first = b.used;
  ASSERT_EQ(Wasp_Path_moveTo(p, 0, 0), 0);
  for (int i = 0; i < 250; i++)
    ASSERT_EQ(Wasp_Path_bezierTo(p, (int32_t)(rng() % 0x7FFFFF), (int32_t)(rng() % 0x7FFFFF),
                                 (int32_t)(rng() % 0x7FFFFF), (int32_t)(rng() % 0x7FFFFF),
                                 (int32_t)(rng() % 0x7FFFFF), (int32_t)(rng() % 0x7FFFFF)),
              0);
  ASSERT_EQ(CompactPath_addPath(&b, p, &a), 0);
  h = (uint32_t)b.words[first];
  EXPECT_EQ(h >> 23, 0u);
  EXPECT_EQ((h >> 15) & 0xFF, 251u);
  EXPECT_GE(b.words[first + 2], 512);
  EXPECT_EQ(b.used - first, 3 + (size_t)b.words[first + 2]);
  std::vector<int32_t> words = block(b);
  Walk w;
  ASSERT_EQ(CompactPath_iterate(words.data(), collect, &w), 0);
  EXPECT_EQ(w.counts, (std::vector<uint32_t>{300, 251}));
  // Empty and null paths add nothing.
  ASSERT_EQ(CompactPath_addPath(&b, p, &a), 0);
  ASSERT_EQ(CompactPath_addPath(&b, nullptr, &a), 0);
  EXPECT_EQ(words.size() - CompactPath_BlockHead, b.used);
  Wasp_Path_destroy(p);
  CompactPath_finalise(&b);
}

TEST(CompactPath, AFailedAppendLeavesTheAttributesDescribingTheStream) {
  CompactPath_Builder b;
  CompactPath_initialise(&b);
  addRect(&b, {0, 0, 10, 10}, fill(Red));
  // Fill the buffer so that the next record needs it to grow.
  size_t step;
  do {
    size_t before = b.used;
    addRect(&b, {0, 0, 10, 10}, fill(Red));
    step = b.used - before;
  } while (b.capacity - b.used > step); // a record with one more word will not fit
  size_t used = b.used;
  Wasp_Path *p = rect(0, 0, 10, 10);
  CompactPath_Attrs blue = fill(Blue);
  Pal_Mem_Test_failAllocation(1, 0);
  int err = CompactPath_addPath(&b, p, &blue);
  Pal_Mem_Test_disarm();
  EXPECT_EQ(err, 1);
  EXPECT_TRUE(Wasp_Path_isEmpty(p));
  EXPECT_EQ(b.used, used);
  EXPECT_EQ(b.attrs.fillColour, Red);
  // The next record still carries the blue fill.
  Wasp_Path_destroy(p);
  addRect(&b, {0, 0, 10, 10}, blue);
  EXPECT_EQ((uint32_t)b.words[used] & 1, 1u);
  EXPECT_EQ(b.words[used + 2], (int32_t)Blue);
  CompactPath_finalise(&b);
}

TEST(CompactPath, BoxBytesCullingAndTransforms) {
  RenderScreen s(64, 64);
  CompactPath_Builder b;
  CompactPath_initialise(&b);
  const int32_t W = 1000;
  addRect(&b, {0, 0, W, W}, fill(Red));            // the whole overall box
  addRect(&b, {0, 0, W / 4, W / 4}, fill(Red));     // lower left
  addRect(&b, {3 * W / 4, 0, W, W / 4}, fill(Red)); // lower right
  DisplayList *list = DisplayList_create();
  DisplayObject *o = nullptr;
  ASSERT_EQ(DisplayList_addCompactPath(s.ctx, list, &o, &b, 1), 0);
  EXPECT_EQ(b.words, nullptr); // the block went to the object
  const int32_t *blk = ((Layout_CompactPathPart *)Edr_Layout_StaticObject_part(o))->block;
  EXPECT_EQ(blk[0], 0);
  EXPECT_EQ(blk[2], W);
  EXPECT_EQ(o->box.x1, W);
  uint32_t box0 = (uint32_t)blk[CompactPath_BlockHead + 1];
  uint32_t full = 256 * W / (W + 1);
  EXPECT_EQ(box0, 0u | full << 8 | 0u << 16 | full << 24);

  // Cost: all three records over the whole object; the left half leaves out
  // the lower-right square.
  uint32_t cost = 0;
  BoundingBox all = {-10, -10, W + 10, W + 10};
  ASSERT_EQ(o->kind->cost(s.ctx, o, &all, nullptr, &s.target, &s.options, &cost), 0);
  EXPECT_EQ(cost, 3 * 377u);
  BoundingBox left = {-10, -10, W / 2, W + 10};
  ASSERT_EQ(o->kind->cost(s.ctx, o, &left, nullptr, &s.target, &s.options, &cost), 0);
  EXPECT_EQ(cost, 2 * 377u);

  // With a transform nothing is culled and the box follows the transform.
  Wasp_Transform *t = (Wasp_Transform *)Pal_Mem_malloc(sizeof(Wasp_Transform));
  *t = {0x20000, 0, 0, 0x10000, 50, 0};
  DisplayObject_setTransform(o, t);
  ASSERT_EQ(o->kind->cost(s.ctx, o, &left, nullptr, &s.target, &s.options, &cost), 0);
  EXPECT_EQ(cost, 3 * 377u);
  BoundingBox tb;
  ASSERT_EQ(o->kind->getBBox(s.ctx, o, &tb), 0);
  EXPECT_EQ(tb.x0, 50);
  EXPECT_EQ(tb.x1, 2 * W + 50);
  DisplayList_destroy(list);
}

TEST(CompactPath, ComparesEverythingButBoxWords) {
  CompactPath_Builder a, b;
  CompactPath_initialise(&a);
  CompactPath_initialise(&b);
  addRect(&a, {0, 0, 10, 10}, fill(Red));
  addRect(&a, {5, 5, 50, 50}, fill(Blue));
  addRect(&b, {0, 0, 10, 10}, fill(Red));
  addRect(&b, {5, 5, 50, 50}, fill(Blue));
  ASSERT_EQ(a.used, b.used);
  EXPECT_EQ(CompactPath_cmp(a.words, b.words, (int)a.used), 0);
  EXPECT_EQ(CompactPath_cmp(a.words, b.words, 0), 0);
  // Boxes differ: still equal.
  int32_t box[4];
  ASSERT_EQ(CompactPath_setBBoxes(KeldaTest_context(), a.words, (int)a.used, box), 0);
  EXPECT_NE(a.words[1], 0);
  EXPECT_EQ(CompactPath_cmp(a.words, b.words, (int)a.used), 0);
  // A colour or a data word differs: not equal.
  for (size_t i : {(size_t)2, a.used - 1}) {
    std::vector<int32_t> other(b.words, b.words + b.used);
    other[i] ^= 1;
    EXPECT_EQ(CompactPath_cmp(a.words, other.data(), (int)a.used), 1) << i;
  }
  CompactPath_finalise(&a);
  CompactPath_finalise(&b);
  // A record that runs past the end ends every walk there.
  int32_t damaged[] = {1, 2, 3, 4, 5};
  ASSERT_EQ(CompactPath_setBBoxes(KeldaTest_context(), damaged, 5, box), 0);
  EXPECT_GT(box[0], box[2]); // nothing found: the empty box
  std::vector<int32_t> blk = {0, 0, 0, 0, 5, 1, 1, 2, 3, 4, 5};
  Walk w;
  EXPECT_EQ(CompactPath_iterate(blk.data(), collect, &w), 8);
  EXPECT_TRUE(w.attrs.empty());
}

TEST(CompactPath, DrawsFilledAndStrokedPaths) {
  RenderScreen s(96, 96);
  CompactPath_Builder b;
  CompactPath_initialise(&b);
  for (int i = 0; i < 5; i++)
    addRect(&b, {px(8 + 16 * i), px(8), px(20 + 16 * i), px(40)},
            fill(rgba(40 * i, 120, 255 - 40 * i)));
  CompactPath_Attrs st = fill(rgba(255, 220, 0));
  st.strokeColour = rgba(0, 0, 0);
  st.width = px(3);
  st.style = WASP_STROKE_FLAGS(Wasp_Stroke_Join_Mitre, 0, 0);
  st.word1 = px(10);
  Wasp_Path *p = nullptr;
  ASSERT_EQ(Wasp_Path_create(&p, 0x10000), 0);
  ASSERT_EQ(Wasp_Path_moveTo(p, px(20), px(56)), 0);
  ASSERT_EQ(Wasp_Path_lineTo(p, px(76), px(56)), 0);
  ASSERT_EQ(Wasp_Path_lineTo(p, px(48), px(88)), 0);
  ASSERT_EQ(Wasp_Path_close(p), 0);
  ASSERT_EQ(CompactPath_addPath(&b, p, &st), 0);
  Wasp_Path_destroy(p);
  DisplayList *list = DisplayList_create();
  ASSERT_EQ(DisplayList_addCompactPath(s.ctx, list, nullptr, &b, 1), 0);
  ASSERT_EQ(DisplayList_draw(s.ctx, list, BoundingBox_getMax(), Wasp_Transform_getId(),
                             &s.target, &s.options), 0);
  s.expectGolden("compact_path");
  EXPECT_EQ(s.at(14, 20), rgb565(0, 120, 255));
  EXPECT_EQ(s.at(48, 66), rgb565(255, 220, 0));
  EXPECT_EQ(s.at(48, 56), 0); // on the stroke
  EXPECT_EQ(s.at(4, 4), 0xFFFF);
  DisplayList_destroy(list);
}
