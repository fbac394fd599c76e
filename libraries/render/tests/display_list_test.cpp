// Display lists: surgery, destruction by ownership, object settings and
// fitting text into a box.
#include <gtest/gtest.h>

#include <vector>

#include "libraries/layout/text_attrs.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/path.h"
#include "libraries/render/display_list.h"
#include "libraries/render/layout_objects.h"
#include "libraries/render/tests/render_test_util.h"
#include "libraries/render/text_path_renderer.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Follows the next pointers from the head and never looks at the tail, which is why the tests
// check l->tail separately.
std::vector<DisplayObject *> chain(const DisplayList *l) {
  std::vector<DisplayObject *> v;
  for (DisplayObject *o = l->head; o != nullptr; o = o->next) v.push_back(o);
  return v;
}

// With a null list the box is created but belongs to no list, and the caller has to destroy it.
DisplayObject *box(DisplayList *l) {
  DisplayObject *o = nullptr;
  EXPECT_EQ(DisplayList_addBox(KeldaTest_context(), l, &o, 0, 0, 10, 10, nullptr, 0, 0, 0), 0);
  return o;
}

} // namespace

TEST(DisplayList, Surgery) {
  DisplayList *l = DisplayList_create(), *other = DisplayList_create();
  DisplayObject *a = box(l), *b = box(l), *c = box(l), *d = box(l);
  EXPECT_EQ(chain(l), (std::vector<DisplayObject *>{a, b, c, d}));
  EXPECT_EQ(l->tail, d);

  struct Cut {
    DisplayObject *first, *last;
    std::vector<DisplayObject *> left;
  };
  // Cut b..c out and put it back at the end, then cut the head and the tail.
  DisplayList_unhookRange(l, b, c);
  EXPECT_EQ(chain(l), (std::vector<DisplayObject *>{a, d}));
  // The cut range stays linked inside, b to c, but its end is cleared, so it can be hooked in
  // elsewhere without dragging d along.
  EXPECT_EQ(c->next, nullptr);
  EXPECT_EQ(b->next, c);
  // A range cut out has no list of its own; setting both head and tail by hand makes one that
  // DisplayList_concatenate can join on.
  other->head = b;
  other->tail = c;
  DisplayList_concatenate(l, other);
  EXPECT_EQ(chain(l), (std::vector<DisplayObject *>{a, d, b, c}));
  EXPECT_EQ(l->tail, c);
  // The source has to end up empty: both lists are destroyed at the end, and objects reachable
  // from both would be freed twice.
  EXPECT_EQ(other->head, nullptr);
  EXPECT_EQ(other->tail, nullptr);
  DisplayList_unhookRange(l, a, a);
  EXPECT_EQ(l->head, d);
  // The list was d, b, c after losing its head. With a appended it is d, b, c, a, so the next cut
  // takes the last object and must move the tail back to c.
  DisplayList_appendObject(l, a);
  DisplayList_unhookRange(l, a, a);
  EXPECT_EQ(l->tail, c);
  DisplayList_appendObject(l, a);

  // An object not in the list: nothing changes, nothing is freed.
  DisplayObject *stray = box(nullptr);
  DisplayList_unhookRange(l, stray, stray);
  DisplayList_removeObject(l, stray);
  EXPECT_EQ(chain(l).size(), 4u);
  EXPECT_EQ(stray->kind, LayoutObject_Box);
  DisplayObject_destroy(stray);
  DisplayList_removeObject(l, b);
  EXPECT_EQ(chain(l), (std::vector<DisplayObject *>{d, c, a}));

  // Concatenating onto an empty list hands over head and tail.
  DisplayList_concatenate(other, l);
  EXPECT_EQ(other->head, d);
  EXPECT_EQ(other->tail, a);
  EXPECT_EQ(l->head, nullptr);
  EXPECT_EQ(DisplayList_getFirstObject(other), d);
  DisplayList_destroy(l);
  DisplayList_destroy(other);
  DisplayList_destroy(nullptr);
}

TEST(DisplayList, ObjectSettings) {
  DisplayList *l = DisplayList_create();
  DisplayObject *o = nullptr;
  EXPECT_EQ(DisplayList_addBox(KeldaTest_context(), l, &o, 5, 6, 30, 40, nullptr, rgba(1, 2, 3),
                               rgba(4, 5, 6), 0), 0);
  Layout_BoxPart *p = (Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
  for (int i = 0; i < 6; i++) EXPECT_EQ(p->sides[i].stroke, 0);
  EXPECT_EQ(p->fillKind, 1);
  EXPECT_EQ(DisplayList_getObjHeight(o), 40);
  EXPECT_EQ(DisplayList_getObjHeight(nullptr), 0);
  BoundingBox b;
  // A null object has height 0 and gets an empty box written, so callers needn't test for it
  // first.
  DisplayList_getObjBox(nullptr, &b);
  EXPECT_EQ(b.x1, 0);
  DisplayObject_hide(o);
  EXPECT_TRUE(o->flags1 & Layout_Flag1_Hidden);
  DisplayObject_expose(o);
  EXPECT_FALSE(o->flags1 & Layout_Flag1_Hidden);
  DisplayObject_twiddleEffects(o, 0, 3);
  EXPECT_EQ(o->flags2 & 7, 3);
  // The first argument takes bits away and the second brings bits in: from 3, dropping 1 leaves 2,
  // and adding 4 gives 6.
  DisplayObject_twiddleEffects(o, 1, 4);
  EXPECT_EQ(o->flags2 & 7, 6);
  int32_t nx = 100, sy = 0x20000, x, y;
  // A null pointer leaves its value alone, so x becomes 100 and y keeps the 6 it was created with.
  // The scale has nowhere to go without a transform and is ignored.
  DisplayList_moveObj(o, &nx, nullptr, nullptr, &sy); // no transform: no scale
  DisplayObject_getPos(o, &x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 6);
  Wasp_Transform *t = (Wasp_Transform *)Pal_Mem_malloc(sizeof(Wasp_Transform));
  Wasp_Transform_setId(t);
  DisplayObject_setTransform(o, t);
  DisplayList_moveObj(o, nullptr, nullptr, nullptr, &sy);
  // 0x10000 is 1.0 in this fixed-point form, so the vertical scale is now 2.0 while the horizontal
  // one keeps its identity value.
  EXPECT_EQ(o->transform->d, 0x20000);
  EXPECT_EQ(o->transform->a, 0x10000);
  DisplayList_moveObj(nullptr, &nx, &nx, &sy, &sy);
  DisplayList_destroy(l);
}

TEST(DisplayList, DestructionFollowsTheOwnershipBits) {
  Kelda_Context *ctx = KeldaTest_context();
  // Owned: the text, its attributes and the path go with the objects.
  DisplayList *l = DisplayList_create();
  uint16_t *text = ustrdupchar("owned");
  Layout_TextAttrs *attrs = (Layout_TextAttrs *)Pal_Mem_calloc(1, sizeof(Layout_TextAttrs));
  DisplayObject *t = nullptr;
  // No font: the box cannot be measured, but the object is made and listed.
  EXPECT_NE(DisplayList_addText(ctx, l, &t, 0, 0, nullptr, text, attrs, rgba(0, 0, 0), 7), 0);
  EXPECT_EQ(l->head, t);
  // The kind's own data lies directly behind the common object, hence t + 1. The length is counted
  // from the terminated text: "owned" has 5 units.
  EXPECT_EQ(((Layout_TextPart *)(t + 1))->length, 5);
  Wasp_Path *path = nullptr;
  ASSERT_EQ(Wasp_Path_create(&path, 0x10000), 0);
  BoundingBox r = {0, 0, 100, 100};
  ASSERT_EQ(Wasp_Path_box(path, &r), 0);
  Renderer_PathStyle *style = (Renderer_PathStyle *)Pal_Mem_calloc(1, sizeof(Renderer_PathStyle));
  DisplayObject *p = nullptr;
  EXPECT_EQ(DisplayList_addPath(ctx, l, &p, 0, 0, nullptr, path, style, rgba(9, 9, 9), 1), 0);
  EXPECT_EQ(p->box.x1, 100);
  DisplayList_destroy(l);

  // Not owned and shared: the caller keeps them.
  l = DisplayList_create();
  uint16_t *kept = ustrdupchar("kept");
  Layout_TextAttrs shared = {};
  // The attributes live on the stack and the text is freed below, so with ownership bits 0 the
  // list's destruction must release neither of them.
  EXPECT_NE(DisplayList_addText(ctx, l, nullptr, 0, 0, nullptr, kept, &shared, 0, 0), 0);
  ASSERT_EQ(Wasp_Path_create(&path, 0x10000), 0);
  style = (Renderer_PathStyle *)Pal_Mem_calloc(1, sizeof(Renderer_PathStyle));
  EXPECT_EQ(DisplayList_addPath(ctx, l, nullptr, 0, 0, nullptr, path, style, 0, 0), 0);
  DisplayList_destroy(l);
  // Reads the text after the list is gone; had the list freed it, a memory checker would report
  // this read or the free that follows.
  EXPECT_EQ(kept[0], 'k');
  Pal_Mem_free(kept);
  Wasp_Path_destroy(path);
}

namespace {
struct Line {
  int32_t count, x, y;
};
// Stores each line DisplayList_fitText hands over. The user pointer is the vector the test passed
// in, and 0 reports success.
int recordLine(const uint16_t *, Font_Handle *, int32_t, int32_t count, int32_t x, int32_t y,
               void *user) {
  ((std::vector<Line> *)user)->push_back({count, x, y});
  return 0;
}
} // namespace

TEST(DisplayList, FitsTextIntoABoxLineByLine) {
  RenderFonts fonts;
  if (fonts.start(8) != 0) GTEST_SKIP() << "Liberation Sans is not installed";
  int32_t ascent = 0, descent = 0;
  ASSERT_EQ(Font_getVerticalExtent(fonts.font, 8 << 16, &ascent, &descent), 0);
  // The descent counts as negative below the baseline, so subtracting it adds the two parts into
  // one line height.
  int32_t lh = ascent - descent;
  uint16_t *text = ustrdupchar("one two three");
  // text + 8 skips "one two " and measures the 5 letters of "three", the longest word.
  BoundingBox measured;
  ASSERT_EQ(Font_getBoundingBox(fonts.font, 8 << 16, 0, nullptr, text + 8, 5, 0, 0, nullptr,
                                &measured), 0);
  // One word wide (the longest word), three lines tall and a little more.
  BoundingBox b = {1000, 0, 1000 + measured.x1 + 10, 3 * lh + lh / 2};
  std::vector<Line> lines;
  ASSERT_EQ(DisplayList_fitText(text, fonts.font, 8 << 16, &b, recordLine, &lines), 0);
  ASSERT_EQ(lines.size(), 3u);
  int32_t expectCount[3] = {3, 3, 5};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(lines[i].x, 1000);
    // Lines go down from the top edge. With 3.5 line heights of room they sit at 2.5, 1.5 and 0.5
    // above y0, so all three fit.
    EXPECT_EQ(lines[i].y, b.y1 - (i + 1) * lh);
    EXPECT_GE(lines[i].count, expectCount[i]);
    EXPECT_LE(lines[i].count, expectCount[i] + 1); // a trailing space may come along
  }
  // Two lines' room: the third would cross the bottom.
  b.y0 = b.y1 - 2 * lh - lh / 2;
  lines.clear();
  ASSERT_EQ(DisplayList_fitText(text, fonts.font, 8 << 16, &b, recordLine, &lines), 0);
  EXPECT_EQ(lines.size(), 2u);
  // Too low for one line; empty text; an empty box.
  b.y0 = b.y1 - lh / 2;
  lines.clear();
  ASSERT_EQ(DisplayList_fitText(text, fonts.font, 8 << 16, &b, recordLine, &lines), 0);
  EXPECT_TRUE(lines.empty());
  const uint16_t empty[1] = {0};
  // Gives the box its full height back, so that the next call can produce no lines only because
  // the text is empty. The vector isn't cleared in between: one check at the end covers both
  // calls.
  b.y0 = 0;
  ASSERT_EQ(DisplayList_fitText(empty, fonts.font, 8 << 16, &b, recordLine, &lines), 0);
  BoundingBox none = {0, 0, 0, 0};
  ASSERT_EQ(DisplayList_fitText(text, fonts.font, 8 << 16, &none, recordLine, &lines), 0);
  EXPECT_TRUE(lines.empty());

  // Alternative text: measured and drawn in black at 8 pt.
  BoundingBox alt;
  DisplayList_measureAltText(fonts.ctx, text, &alt);
  EXPECT_GT(alt.x1, measured.x1);
  RenderScreen s(120, 40);
  BoundingBox area = {px(2), px(2), px(118), px(38)};
  DisplayList_drawAltText(s.ctx, text, BoundingBox_getMax(), &s.target, Wasp_Transform_getId(),
                          &area);
  EXPECT_GT(s.countNot(0xFFFF), 30);
  s.writePng("alt_text");
  // A pixel has red in its top five bits and blue in its lowest five; equal values mean no tint,
  // which allows black and the softened edges of the glyphs. Green has six bits and isn't
  // compared.
  for (uint16_t v : s.pixels) EXPECT_TRUE(v == 0xFFFF || (v >> 11) == (v & 31)) << v; // greys
  Pal_Mem_free(text);
}
