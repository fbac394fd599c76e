// The computed-style accessors over real style contexts: each case reads a
// context whose lookups come from one rule.
#include <gtest/gtest.h>

#include <functional>

#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/layout/layout_style.h"
#include "libraries/layout/layout_utils.h"
#include "libraries/render/layout_objects.h"
#include "libraries/styles/edr_style.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// Builds one style rule for a test and owns it until the end of its scope. The adders return the
// object so that calls can be chained. Pass it by reference, because the destructor destroys the
// rule it points to, and keep it alive while a context reads the rule.
struct Props {
  Edr_StyleRule *rule = nullptr;
  Props() { EXPECT_EQ(Edr_StyleRule_create(&rule), 0); }
  ~Props() { Edr_StyleRule_destroy(rule); }
  Props &add(const Edr_Style_Property &p) {
    EXPECT_EQ(Edr_StyleRule_addProperty(rule, &p), 0);
    return *this;
  }
  Props &length(int32_t id, int32_t v) {
    Edr_Style_Property p = {};
    Edr_Style_setPropertyLength(&p, id, v);
    return add(p);
  }
  // The value is a percentage with 16 fraction bits, so 0x320000 is 50 percent and 0x640000 is 100
  // percent.
  Props &percent(int32_t id, int32_t v) {
    Edr_Style_Property p = {};
    Edr_Style_setPropertyRelLen(&p, id, Edr_StyleV__Percent, v);
    return add(p);
  }
  // A keyword is stored as the property's type and has no separate value, which is why it is
  // narrowed to 16 bits.
  Props &keyword(int32_t id, int32_t v) {
    Edr_Style_Property p = {};
    Edr_Style_setPropertyType(&p, id, (uint16_t)v);
    return add(p);
  }
  Props &number(int32_t id, int32_t v) {
    Edr_Style_Property p = {};
    Edr_Style_setPropertyNumber(&p, id, v);
    return add(p);
  }
};

class Accessors : public EdrTest {
protected:
  // Runs body with a context reading props (flags ORed in).
  void with(Props &props, uint16_t flags, std::function<void(Edr_Style_Context *)> body) {
    withDoc([&](Edr *&doc, Edr_Obj) {
      // The document is read-locked before its style sheets, and both locks are held while the
      // context exists. The teardown after the body runs in the reverse order.
      Edr_readLockDocument(doc);
      int changed = 0;
      Edr_StyleSheets_lock(doc, &changed);
      Edr_Style_Context *ctx = nullptr;
      ASSERT_EQ(Edr_Style_Context_create(doc, &ctx, nullptr, nullptr), 0);
      Edr_Style_Context_setFlags(ctx, flags);
      Edr_Style_Context_useSingleRule(ctx, props.rule);
      body(ctx);
      // The rule belongs to the caller's Props, so the context is detached from it before being
      // destroyed.
      Edr_Style_Context_useSingleRule(ctx, nullptr);
      Edr_Style_Context_destroy(ctx);
      Edr_StyleSheets_unlock(doc);
      Edr_readUnlockDocument(doc);
    });
  }
};

TEST(Percentage, Rounding) {
  EXPECT_EQ(percentage(12345, 0x640000), 12345);
  EXPECT_EQ(percentage(-12345, 0x640000), -12345);
  EXPECT_EQ(percentage(3, 0x320000), 2); // half rounds up
  // Half of -3 is -1.5 and gives -2, so halves move away from zero for either sign.
  EXPECT_EQ(percentage(-3, 0x320000), -2);
  EXPECT_EQ(percentage(1000, 0), 0);
  EXPECT_EQ(percentage(0x7FFFFFFF, 0x6400000), 0x7FFFFFFF); // 1000 %: clamped
}

TEST_F(Accessors, RelativeLengths) {
  Props p;
  p.percent(Edr_StyleP_Width, 0x320000).percent(Edr_StyleP_MarginLeft, 0x320000).length(Edr_StyleP_Height, 777);
  with(p, 0, [](Edr_Style_Context *s) {
    int32_t v = 5;
    EXPECT_TRUE(Layout_Style_getRelOrAbsLength(s, Edr_StyleP_Height, &v, 0));
    EXPECT_EQ(v, 777);
    // A percentage needs a usable base: both 0 and 0x7FFFFFFF make the lookup report failure,
    // while the absolute height above resolves even with a base of 0.
    EXPECT_FALSE(Layout_Style_getRelOrAbsLength(s, Edr_StyleP_Width, &v, 0));
    EXPECT_FALSE(Layout_Style_getRelOrAbsLength(s, Edr_StyleP_Width, &v, 0x7FFFFFFF));
    // Resetting the value to 5 shows that the base 0x80000000 reports success without writing a
    // result. A caller passing it learns that the property is set, not how long it is.
    v = 5;
    EXPECT_TRUE(Layout_Style_getRelOrAbsLength(s, Edr_StyleP_Width, &v, (int32_t)0x80000000));
    EXPECT_EQ(v, 5);
    EXPECT_TRUE(Layout_Style_getRelOrAbsLength(s, Edr_StyleP_Width, &v, 1000));
    EXPECT_EQ(v, 500);
  });
  // In the reflow viewing mode a percentage width fills the containing width.
  with(p, Edr_Style_Context_Tessalin, [](Edr_Style_Context *s) {
    int32_t v = 0;
    EXPECT_TRUE(Layout_Style_getRelOrAbsLength(s, Edr_StyleP_Width, &v, 1000));
    EXPECT_EQ(v, 1000);
    // The mode treats the two properties differently: the same 50 percent of 1000 gives the full
    // 1000 as a width but 500 as a left margin.
    EXPECT_TRUE(Layout_Style_getRelOrAbsLength(s, Edr_StyleP_MarginLeft, &v, 1000));
    EXPECT_EQ(v, 500);
  });
}

TEST_F(Accessors, ColoursWithPalettesAndOpacity) {
  Edr_Style_Palette *pal = nullptr;
  // The palette has two entries, so index 1 used below is the last valid one and index 7 lies
  // outside it.
  ASSERT_EQ(Edr_Style_Palette_create(&pal, 2), 0);
  Edr_Style_Color red = {200, 10, 20, 255};
  Edr_Style_Palette_fill(pal, 1, &red);
  Edr_Style_Property pp = {};
  Edr_Style_setPropertyType(&pp, Edr_StyleP_KeldaPalette, Edr_StyleV__Palette);
  pp.value.p = pal;
  Edr_Style_Property in = {}, out = {};
  Edr_Style_setPropertyColorIndex(&in, Edr_StyleP_Color, 1, 255);
  Edr_Style_setPropertyColorIndex(&out, Edr_StyleP_BorderTopColor, 7, 99);
  Props p;
  // An opacity of 0x8000 is one half in 16.16 fixed point, so an alpha of 255 becomes 127.5, cut
  // to 127.
  p.add(pp).add(in).add(out).number(Edr_StyleP_KeldaOpacity, 0x8000)
      .keyword(Edr_StyleP_BorderLeftColor, Edr_StyleV_Transparent);
  // The test gives up its own hold on the palette before any colour is read, so the expected red
  // of 200 depends on the rule still reaching the entry.
  Edr_Style_Palette_destroy(pal);
  with(p, 0, [](Edr_Style_Context *s) {
    Layout_Colour c;
    Layout_Style_getColor(s, Edr_StyleP_Color, &c, 1);
    EXPECT_EQ(c.r, 200);
    EXPECT_EQ(c.a, 127); // opacity 0x8000 on an opaque colour
    Layout_Style_getColor(s, Edr_StyleP_BorderTopColor, &c, 1);
    EXPECT_EQ(c.r, 0); // index beyond the palette: black with the value's alpha
    // The opacity is not applied to this fallback colour either; half of 99 would have been 49.
    EXPECT_EQ(c.a, 99);
    Layout_Style_getColor(s, Edr_StyleP_BorderLeftColor, &c, 1);
    EXPECT_EQ(c.a, 0); // transparent ignores the opacity
  });
}

TEST_F(Accessors, OutlineOverridesEveryBorder) {
  Props p;
  // The outline competes with a different style and width on the top border, while the left and
  // diagonal borders have nothing set. All of them must report the outline's 300, not 50 or zero.
  p.keyword(Edr_StyleP_OutlineStyle, Edr_StyleV_Dashed).length(Edr_StyleP_OutlineWidth, 300)
      .keyword(Edr_StyleP_BorderTopStyle, Edr_StyleV_Solid).length(Edr_StyleP_BorderTopWidth, 50);
  with(p, 0, [](Edr_Style_Context *s) {
    for (int32_t side : {Edr_StyleP_BorderTopStyle, Edr_StyleP_BorderLeftStyle,
                         Edr_StyleP_KeldaBorderTl2brStyle, Edr_StyleP_KeldaBorderTr2blStyle}) {
      Layout_BorderSide b;
      Layout_setOneBorder(&b, s, side);
      EXPECT_EQ(b.stroke, 3) << side;
      EXPECT_EQ(b.width, 300) << side;
    }
    Layout_Edges borders;
    // Passing null for the margins and padding asks for the borders alone. The right border has no
    // width of its own, so its 300 can come only from the outline.
    Layout_Style_getMargins(s, nullptr, &borders, nullptr, 1000);
    EXPECT_EQ(borders.top, 300);
    EXPECT_EQ(borders.right, 300);
  });
}

TEST_F(Accessors, ReflowCutsMargins) {
  Props p;
  p.length(Edr_StyleP_MarginLeft, 5000).length(Edr_StyleP_MarginRight, 5000)
      .length(Edr_StyleP_MarginTop, 2 * 65536);
  // The width is truncated to 419430, and dividing by 128 gives 3276, which is below the 5000 set
  // for the side margins, so both are cut.
  const int32_t width = (int32_t)(6.4 * 65536); // W / 128 = 0.05 inch
  with(p, Edr_Style_Context_Tessalin | Edr_Style_Context_ShrinkMargin, [&](Edr_Style_Context *s) {
    Layout_Edges m;
    Layout_Style_getMargins(s, &m, nullptr, nullptr, width);
    EXPECT_EQ(m.right, width / 128);
    EXPECT_EQ(m.left, width / 128);
    // The top margin has a different limit from the sides: 131072 comes down to 5461 rather than
    // 3276.
    EXPECT_EQ(m.top, 5461);
  });
  // The same rule and width without the two flags must leave the margins as they were set, so the
  // cuts above come from the flags.
  with(p, 0, [&](Edr_Style_Context *s) {
    Layout_Edges m;
    Layout_Style_getMargins(s, &m, nullptr, nullptr, width);
    EXPECT_EQ(m.left, 5000);
    EXPECT_EQ(m.top, 2 * 65536);
  });
}

TEST_F(Accessors, MinWidthAndCollapse) {
  Props small, large;
  // Neither rule sets a width. A minimum of 100 is below the available 1000 and yields no width,
  // while 5000 exceeds it and is returned as the width itself.
  small.length(Edr_StyleP_MinWidth, 100).keyword(Edr_StyleP_Visibility, Edr_StyleV_Collapse);
  large.length(Edr_StyleP_MinWidth, 5000);
  with(small, 0, [](Edr_Style_Context *s) {
    int32_t w = 0;
    EXPECT_FALSE(Layout_Style_getWidth(s, &w, 1, 1000));
    // Collapse counts as hidden when the second argument is 1 and not when it is 0, so the caller
    // decides whether it applies.
    EXPECT_EQ(Layout_Style_isHidden(s, 1, 0), 1);
    EXPECT_EQ(Layout_Style_isHidden(s, 0, 0), 0);
  });
  with(large, 0, [](Edr_Style_Context *s) {
    int32_t w = 0;
    EXPECT_TRUE(Layout_Style_getWidth(s, &w, 1, 1000));
    EXPECT_EQ(w, 5000);
  });
}

TEST_F(Accessors, VerticalAlignment) {
  // One row holds the style to apply, the kind of object, and the expected offset and alignment
  // bits. A length is used directly as the offset, a percentage is taken of the line height (50
  // percent of 1000 is 500), and the keywords leave the offset at 0 and set the alignment bits.
  struct Case {
    std::function<void(Props &)> set;
    const LayoutObject_Ops *kind;
    int32_t dy;
    int align;
  };
  const Case cases[] = {
      {[](Props &p) { p.length(Edr_StyleP_VerticalAlign, 300); }, LayoutObject_Text, 300, 0},
      {[](Props &p) { p.percent(Edr_StyleP_VerticalAlign, 0x320000).length(Edr_StyleP_LineHeight, 1000); },
       LayoutObject_Text, 500, 0},
      {[](Props &p) { p.keyword(Edr_StyleP_VerticalAlign, Edr_StyleV_Super); }, LayoutObject_Image, 0, 1},
      {[](Props &p) { p.keyword(Edr_StyleP_VerticalAlign, Edr_StyleV_Sub); }, LayoutObject_Image, 0, 2},
      {[](Props &p) { p.keyword(Edr_StyleP_VerticalAlign, Edr_StyleV_Top); }, LayoutObject_Text, 0, 1},
      {[](Props &p) { p.keyword(Edr_StyleP_VerticalAlign, Edr_StyleV_Bottom); }, LayoutObject_Box, 0, 2},
      {[](Props &p) { p.keyword(Edr_StyleP_VerticalAlign, Edr_StyleV_Top).keyword(Edr_StyleP_Display, Edr_StyleV_Block); },
       LayoutObject_Box, 0, 0}, // block-level: nothing
  };
  for (const Case &c : cases) {
    // Properties accumulate in a rule, so a fresh one per case keeps an earlier alignment or
    // display from leaking into the next.
    Props p;
    c.set(p);
    with(p, 0, [&](Edr_Style_Context *s) {
      Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(c.kind, 0);
      // The offset and alignment bits start with stale values, so a case expecting 0 passes only
      // if the call clears them. The block-level case relies on this.
      o->dy = 77;
      o->flags1 |= 3 << Layout_Flag1_AlignShift;
      Layout_getVerticalAlignment(nullptr, s, o);
      EXPECT_EQ(o->dy, c.dy);
      EXPECT_EQ((o->flags1 & Layout_Flag1_AlignMask) >> Layout_Flag1_AlignShift, c.align);
      Edr_Layout_StaticObject_destroy(o);
    });
  }
}

TEST_F(Accessors, RightToLeftObjectsFillTheLineFromItsEnd) {
  Props rtl;
  rtl.keyword(Edr_StyleP_Direction, Edr_StyleV_Rtl);
  with(rtl, 0, [](Edr_Style_Context *s) {
    int32_t x = 0, end = 1000;
    int32_t placed[3];
    for (int i = 0; i < 3; i++) {
      Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_Box, 0);
      o->box = BoundingBox{0, 0, 100, 10};
      // Objects are taken from the right end: 1000 - 10 - 100 places the first at 890, and a
      // further 5 moves the end to 885. The next lands at 775, leaving 770, and the third at 660,
      // leaving 655. The left position stays at 0 throughout.
      EXPECT_EQ(Layout_Utils_placeInlineObject(o, s, &x, &end, 5, 10), 1);
      placed[i] = o->dx;
      Edr_Layout_StaticObject_destroy(o);
    }
    EXPECT_EQ(placed[0], 890);
    EXPECT_EQ(placed[1], 775);
    EXPECT_EQ(placed[2], 660);
    EXPECT_EQ(end, 655);
    EXPECT_EQ(x, 0);
  });
}

TEST_F(Accessors, FocusMarksAndAccessKeyHints) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    doc->docType = 302; // hypertext: group type 16 takes the focus
    Edr_Obj link = group(doc, root, 16);
    Edr_Obj first = nullptr, second = nullptr, outside = nullptr;
    const uint16_t ab[] = {'a', 'b'};
    ASSERT_EQ(Edr_Primitive_text(doc, link, 2, &first, ab, 2), 0);
    ASSERT_EQ(Edr_Primitive_text(doc, link, 2, &second, ab, 2), 0);
    ASSERT_EQ(Edr_Primitive_text(doc, root, 2, &outside, ab, 2), 0);

    Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_Text, 0);
    o->box = BoundingBox{0, -10, 100, 10};
    o->source = first;
    EXPECT_EQ(Layout_Utils_setFocusability(doc, o), 1);
    EXPECT_EQ(o->flags1 & Layout_Flag1_FocusMask, Layout_Flag1_FocusLink);
    // The same object is reused with its link mark still set, so this call must remove the old
    // mark as well as return 0.
    o->source = outside;
    EXPECT_EQ(Layout_Utils_setFocusability(doc, o), 0);
    EXPECT_EQ(o->flags1 & Layout_Flag1_FocusMask, 0);
    o->source = first;
    // The source is inside the link again, so the hidden flag alone accounts for the refusal.
    o->flags1 |= Layout_Flag1_Hidden;
    EXPECT_EQ(Layout_Utils_setFocusability(doc, o), 0);
    Edr_Layout_StaticObject_destroy(o);

    Props key;
    key.number(Edr_StyleP_WapAccessKey, 5);
    Props none;
    Edr_readLockDocument(doc);
    int changed = 0;
    Edr_StyleSheets_lock(doc, &changed);
    Edr_Style_Context *ctx = nullptr;
    ASSERT_EQ(Edr_Style_Context_create(doc, &ctx, nullptr, nullptr), 0);
    Layout_State *st = Layout_State_createFirstState(doc);
    Edr_Layout_List *list = Edr_Layout_List_create();
    BoundingBox box = {1000, -300, 2000, 200};
    Edr_Style_Context_useSingleRule(ctx, key.rule);
    // The call returns 0 whether or not it adds a hint, so the list is inspected afterwards to
    // tell the cases apart.
    EXPECT_EQ(Layout_addAccessKeyHint(st, first, ctx, list, Point{10, 20}, &box), 0);
    EXPECT_EQ(Layout_addAccessKeyHint(st, second, ctx, list, Point{10, 20}, &box), 0); // not the first leaf
    EXPECT_EQ(Layout_addAccessKeyHint(st, outside, ctx, list, Point{10, 20}, &box), 0); // no link
    Edr_Style_Context_useSingleRule(ctx, none.rule);
    EXPECT_EQ(Layout_addAccessKeyHint(st, first, ctx, list, Point{10, 20}, &box), 0); // no key
    Edr_Layout_StaticObject *hint = Edr_Layout_List_getStart(list);
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->next, nullptr); // one hint only
    // The hint is placed from the box's left and top edges plus the point: 1000 + 10 = 1010 and
    // 200 + 20 = 220.
    EXPECT_EQ(hint->dx, 1010);
    EXPECT_EQ(hint->dy, 220);
    EXPECT_EQ(hint->box.y0, -5000);
    Layout_BoxPart *b = (Layout_BoxPart *)Edr_Layout_StaticObject_part(hint);
    EXPECT_EQ(b->fill.colour.b, 255);
    EXPECT_EQ(b->fill.colour.a, 128);
    // The hint belongs to the list's content, which is destroyed first, and the pointers into it
    // must not be used after this.
    Edr_Layout_List_destroyContent(list);
    Edr_Layout_List_destroy(list);
    Layout_State_destroy(st);
    Edr_Style_Context_useSingleRule(ctx, nullptr);
    Edr_Style_Context_destroy(ctx);
    Edr_StyleSheets_unlock(doc);
    Edr_readUnlockDocument(doc);
    // The four handles are released last, after the object, list and state that were given them
    // are gone.
    for (Edr_Obj obj : {link, first, second, outside}) Edr_Obj_releaseHandle(doc, obj);
  });
}

TEST_F(Accessors, CurrentBlockFromStyle) {
  Props centred;
  centred.keyword(Edr_StyleP_MarginLeft, Edr_StyleV_Auto).keyword(Edr_StyleP_MarginRight, Edr_StyleV_Auto)
      .length(Edr_StyleP_Width, 4000).length(Edr_StyleP_PaddingLeft, 100);
  with(centred, 0, [](Edr_Style_Context *s) {
    Layout_State *st = Layout_State_createFirstState(nullptr);
    // The containing width must be set before the block is initialised, because the overflow flag
    // comes from comparing the style's width with it.
    st->containingWidth = 3000;
    Layout_State_CurrentBlock_init(st, s, 11, 22);
    EXPECT_EQ(st->block.blockAlign, Edr_StyleV_Center);
    EXPECT_EQ(st->block.leftInset, 11);
    EXPECT_EQ(st->block.rightInset, 22);
    EXPECT_EQ(st->block.savedClearance, Layout_Unset);
    EXPECT_TRUE(st->flags & Layout_Flag_HasWidth);
    EXPECT_TRUE(st->flags & Layout_Flag_Overflow); // 4000 does not fit in 3000
    EXPECT_EQ(st->block.padding.left, 100);
    Layout_State_destroy(st);
  });
  Props absolute;
  absolute.keyword(Edr_StyleP_Position, Edr_StyleV_Absolute).length(Edr_StyleP_Left, 1000)
      .length(Edr_StyleP_Top, 500).length(Edr_StyleP_Width, 2000).length(Edr_StyleP_Height, 300)
      .keyword(Edr_StyleP_Right, Edr_StyleV_Auto).keyword(Edr_StyleP_Bottom, Edr_StyleV_Auto);
  with(absolute, 0, [](Edr_Style_Context *s) {
    Layout_State *st = Layout_State_createFirstState(nullptr);
    // This box is both input and output: it goes in as the containing area and comes out as the
    // block's own. With y growing upwards, left 1000 and width 2000 give x from 1000 to 3000, and
    // top 500 and height 300 give y from -500 down to -800.
    st->positionedBox = BoundingBox{0, -10000, 10000, 0};
    Layout_State_CurrentBlock_init(st, s, 0, 0);
    EXPECT_TRUE(st->flags & Layout_Flag_Absolute);
    EXPECT_FALSE(st->flags & Layout_Flag_ShrinkToFit); // it has a width
    EXPECT_EQ(st->block.offsetFlags, 3);
    EXPECT_EQ(st->positionedBox.x0, 1000);
    EXPECT_EQ(st->positionedBox.x1, 3000);
    EXPECT_EQ(st->positionedBox.y1, -500);
    EXPECT_EQ(st->positionedBox.y0, -800);
    Layout_State_destroy(st);
  });
}

} // namespace
