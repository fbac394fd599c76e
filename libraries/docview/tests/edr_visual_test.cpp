// The visual data's colours and the focus: setting, removing, events,
// frames and the fallbacks of objects with nothing laid out.
#include <gtest/gtest.h>

#include "libraries/docview/tests/support/visual_fixture.h"
#include "libraries/docview/visual_update.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/render/text_path_renderer.h"

namespace {

class Visual : public VisualTest {};

uint32_t colour(Edr_Visual_Colour c) { return (uint32_t)c.r << 24 | c.g << 16 | c.b << 8 | c.a; }
uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r << 24 | g << 16 | b << 8 | a; }

TEST_F(Visual, DefaultColoursAndTheDerivedSelectionColourFollowTheProperties) {
  run([&] {
    ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"Visual");
    ASSERT_NE(ctx->properties, nullptr);
    ASSERT_EQ(Pal_Properties_initialiseCbHandlers(ctx), 0);
    {
      VisualDoc d(ctx);
      Edr_VisualData *vd = d.visual();
      EXPECT_EQ(colour(vd->focusBorder), rgba(0, 255, 0, 255));
      EXPECT_EQ(colour(vd->focusFill), rgba(0, 127, 0, 64));
      EXPECT_EQ(colour(vd->activeFill), rgba(0, 127, 127, 64));
      EXPECT_EQ(colour(vd->searchBorder), rgba(0, 169, 169, 64));
      EXPECT_EQ(colour(vd->searchListBorder), rgba(128, 128, 128, 64));
      for (Edr_Visual_Colour c : {vd->selectionFill, vd->selectionFieldFill, vd->selectionBorder, vd->caretColour})
        EXPECT_EQ(colour(c), rgba(0, 169, 169, 64));
      EXPECT_EQ(vd->caretWidthDivisor, 5);
      EXPECT_EQ(vd->selectionBorderWidth, 683);
      EXPECT_EQ(vd->thumbnailFirst, -1);

      // The search list border width is read only when an observed key changes.
      Pal_Properties_setInt(ctx, ctx->properties, "Quarel_SearchListBorderWidth", 7, 0);
      EXPECT_EQ(vd->searchListBorderWidth, 0);
      Pal_Properties_setInt(ctx, ctx->properties, "Quarel_thumbnailsMax", 4, 0);
      EXPECT_EQ(vd->searchListBorderWidth, 7);
      EXPECT_EQ(vd->thumbnailsMax, 4);
    }
    // A derived default is read from the active fill as it is set; the store
    // keeps the first value read, so the derivation is seen in a fresh store.
    Pal_Properties_finaliseCbHandlers(ctx);
    Pal_Properties_finalise(ctx, ctx->properties);
    ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"Visual2");
    ASSERT_EQ(Pal_Properties_initialiseCbHandlers(ctx), 0);
    Pal_Properties_setInt(ctx, ctx->properties, "Quarel_ActiveFillColour", rgba(255, 255, 255, 128), 0);
    {
      VisualDoc d(ctx);
      // 4 × 255 / 3 = 340, whose low byte is 84.
      EXPECT_EQ(colour(d.visual()->selectionFill), rgba(84, 84, 84, 128));
      EXPECT_EQ(colour(d.visual()->caretColour), rgba(84, 84, 84, 128));
    }
    Pal_Properties_finaliseCbHandlers(ctx);
    Pal_Properties_finalise(ctx, ctx->properties);
    ctx->properties = nullptr;
  });
}

// Two paragraphs of links on one page: link a (two runs on two lines), link
// b, and a link with nothing laid out before b.
struct Links {
  VisualDoc d;
  Edr_Obj a, b, bare, plain;
  Edr_Layout_StaticObject *a1, *a2, *b1;
  Layout_Container *root;
  explicit Links(Kelda_Context *ctx) : d(ctx) {
    Edr_Obj p = d.group(d.section());
    a = d.link(p);
    Edr_Obj ta = d.text(a, "first link");
    plain = d.text(p, "plain text");
    bare = d.link(p);
    b = d.link(p);
    Edr_Obj tb = d.text(b, "second");
    root = d.page(0, 0);
    a1 = d.run(root, ta, 0, 5, boxAt(1, 1, 1, 0.25));
    a2 = d.run(root, ta, 6, 4, boxAt(1, 1.25, 0.8, 0.25));
    d.run(root, plain, boxAt(2.5, 1, 1, 0.25));
    b1 = d.run(root, tb, boxAt(1, 3, 1, 0.25));
    d.commit();
  }
};

using Ev = std::pair<intptr_t, intptr_t>;

TEST_F(Visual, SettingAndRemovingTheFocusSendTheirEventsInOrder) {
  run([&] {
    Links l(ctx);
    ASSERT_EQ(Edr_Focus_set(l.d.doc, l.a, nullptr, 2), 0);
    drain();
    // Pointer over (at the centre of a's box), focus, strength.
    EXPECT_EQ(domEvents, (std::vector<Ev>{{2, 16}, {4, 8}, {4, 0x1C}}));
    EXPECT_EQ(lastPointerPoint.x, in(1.5));
    EXPECT_EQ(lastPointerPoint.y, -in(1.25));
    Edr_VisualData *vd = l.d.visual();
    EXPECT_EQ(vd->focus, l.a);
    EXPECT_EQ(vd->strength, 2);
    // The outline is the two runs grown by the margin, joined, and drawn
    // with a 1820-unit pen (half of it outside).
    const int32_t ring = 1820 + 910;
    EXPECT_EQ(vd->focusBox.x0, in(1) - ring);
    EXPECT_EQ(vd->focusBox.y1, -in(1) + ring);
    EXPECT_EQ(vd->focusBox.y0, -in(1.5) - ring);
    EXPECT_EQ(l.a1->flags1 & Layout_Flag1_FocusMask, Layout_Flag1_FocusMask);
    EXPECT_NE(l.root->decorations, nullptr);

    // The same object, no area, same strength: nothing happens.
    domEvents.clear();
    ASSERT_EQ(Edr_Focus_set(l.d.doc, l.a, nullptr, 2), 0);
    drain();
    EXPECT_TRUE(domEvents.empty());

    // Moving on blurs a (and drops its strength), then focuses b.
    ASSERT_EQ(Edr_Focus_set(l.d.doc, l.b, nullptr, 0), 0);
    drain();
    EXPECT_EQ(domEvents, (std::vector<Ev>{{2, 19}, {4, 9}, {4, 0x1D}, {2, 16}, {4, 8}}));
    EXPECT_EQ(l.a1->flags1 & Layout_Flag1_FocusMask, Layout_Flag1_FocusLink);
    EXPECT_EQ(l.b1->flags1 & Layout_Flag1_FocusMask, Layout_Flag1_FocusMask);

    domEvents.clear();
    ASSERT_EQ(Edr_Focus_remove(l.d.doc), 0);
    drain();
    EXPECT_EQ(domEvents, (std::vector<Ev>{{2, 19}, {4, 9}}));
    EXPECT_EQ(vd->focus, nullptr);
    EXPECT_EQ(l.root->decorations, nullptr) << "the record goes with its last decoration";
  });
}

TEST_F(Visual, AnObjectWithNothingLaidOutFocusesItsNextSibling) {
  run([&] {
    Links l(ctx);
    ASSERT_EQ(Edr_Focus_set(l.d.doc, l.bare, nullptr, 2), 0);
    Edr_Obj obj = nullptr;
    int strength = -1;
    EXPECT_EQ(Edr_Focus_get(l.d.doc, &obj, nullptr, &strength), 0);
    EXPECT_EQ(obj, l.b);
    EXPECT_EQ(strength, 0);
    Edr_Obj_releaseHandle(l.d.doc, obj);
    // The last object of its parent: nothing is focused, and no error.
    Edr_Obj last = l.d.link(Edr_getParentObject(l.a));
    EXPECT_EQ(Edr_Focus_set(l.d.doc, last, nullptr, 0), 0);
    EXPECT_EQ(l.d.visual()->focus, nullptr);
    drain();
  });
}

TEST_F(Visual, FocusInAFramePassesUpAndIsReportedInTheOuterCoordinates) {
  run([&] {
    VisualDoc parent(ctx), child(ctx);
    Edr_Obj frameGroup = nullptr;
    Edr_Obj view = parent.frame(parent.section(), child, &frameGroup);
    Edr_Obj link = child.link(child.group(child.section()));
    Edr_Obj t = child.text(link, "inner");
    Layout_Container *c = child.page(0, 0, 3, 3);
    child.run(c, t, boxAt(0.5, 0.25, 1, 0.25));
    child.commit();
    Layout_Container *r = parent.page(0, 0);
    parent.viewContainer(r, view, boxAt(2, 3, 3, 3));
    parent.commit();

    ASSERT_EQ(Edr_Focus_set(child.doc, link, nullptr, 0), 0);
    Edr_Obj outer = nullptr;
    Edr_Focus_get(parent.doc, &outer, nullptr, nullptr);
    EXPECT_EQ(outer, frameGroup);
    Edr_Obj_releaseHandle(parent.doc, outer);

    Edr *fdoc = nullptr;
    Edr_Obj obj = nullptr;
    BoundingBox box;
    int32_t page = -1;
    ASSERT_EQ(Edr_Focus_getEdr(parent.doc, &page, &box, &fdoc, &obj, nullptr, nullptr), 0);
    EXPECT_EQ(fdoc, child.doc);
    EXPECT_EQ(obj, link);
    EXPECT_EQ(page, 0);
    // Inner box: (0.5, -0.5)-(1.5, -0.25) inches grown by the margin and
    // half the outline's pen, moved by the view box's x0 = 2 and y1 = -3
    // inches.
    EXPECT_EQ(box.x0, in(0.5) - 2730 + in(2));
    EXPECT_EQ(box.y1, -in(0.25) + 2730 - in(3));
    BoundingBox bare;
    Edr *fdoc2 = nullptr;
    ASSERT_EQ(Edr_Focus_getEdrNoHighlight(parent.doc, nullptr, &bare, &fdoc2, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(bare.x0, in(0.5) - 910 + in(2));
    EXPECT_EQ(bare.y1, -in(0.25) + 910 - in(3));
    EXPECT_EQ(Edr_Focus_anyActive(parent.doc), 1);
    Edr_Obj_releaseHandle(fdoc, obj);
    Edr_destroy(fdoc);
    Edr_destroy(fdoc2);

    // Removing the outer focus removes the inner one.
    ASSERT_EQ(Edr_Focus_remove(parent.doc), 0);
    EXPECT_EQ(child.visual()->focus, nullptr);
    drain();
    child.close();
  });
}

TEST_F(Visual, TheStrengthRestylesTheOutline) {
  run([&] {
    Links l(ctx);
    ASSERT_EQ(Edr_Focus_set(l.d.doc, l.a, nullptr, 0), 0);
    auto fillColour = [&] {
      Edr_Layout_StaticObject *o = Edr_Layout_lockDecorations(l.root);
      uint32_t c = 0;
      for (; o != nullptr; o = o->next) {
        Layout_PathPart *p = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
        if (((Renderer_PathStyle *)p->attrs)->kind == Renderer_PathStyle_Fill) {
          Layout_Colour k = p->fill.colour;
          c = rgba(k.r, k.g, k.b, k.a);
        }
      }
      Edr_Layout_unlockDecorations(l.root);
      return c;
    };
    EXPECT_EQ(fillColour(), rgba(0, 127, 0, 64));
    drain();
    domEvents.clear();
    // Links take no strong focus: the strength is announced and the select
    // key is sent to the object instead.
    ASSERT_EQ(Edr_Focus_setStrength(l.d.doc, 2), 0);
    drain();
    EXPECT_EQ(domEvents, (std::vector<Ev>{{4, 0x1C}, {1, 12}, {1, 13}, {1, 14}}));
    EXPECT_EQ(Edr_Focus_getStrength(l.d.doc), 0);
    // Back to 0 restyles (nothing to change) and sends nothing.
    domEvents.clear();
    ASSERT_EQ(Edr_Focus_setStrength(l.d.doc, 0), 0);
    drain();
    EXPECT_TRUE(domEvents.empty());
    EXPECT_EQ(fillColour(), rgba(0, 127, 0, 64));
  });
}

TEST_F(Visual, ObjectBoxesAndFocusTests) {
  run([&] {
    Links l(ctx);
    BoundingBox box;
    int32_t page = 7;
    ASSERT_EQ(Edr_Layout_getObjBox(l.d.doc, l.a, &box, &page), 0);
    EXPECT_EQ(box.x0, in(1));
    EXPECT_EQ(box.y0, -in(1.5));
    EXPECT_EQ(box.y1, -in(1));
    EXPECT_EQ(page, 0);
    ASSERT_EQ(Edr_Layout_getObjBox(l.d.doc, l.bare, &box, &page), 0);
    EXPECT_EQ(page, -1);
    EXPECT_EQ(box.x1, 0);
    ASSERT_EQ(Edr_Focus_set(l.d.doc, l.a, l.a2, 0), 0);
    EXPECT_EQ(Edr_Focus_isFocus(l.d.doc, l.a, nullptr), 1);
    EXPECT_EQ(Edr_Focus_isFocus(l.d.doc, l.b, nullptr), 0);
    Url *url = nullptr;
    ASSERT_EQ(Edr_Focus_getUrl(l.d.doc, &url), 0);
    ASSERT_NE(url, nullptr);
    Url_destroy(url);
    // What the focus is: a link, its focus number (after its text's) and
    // whether it is active.
    int32_t kind = -1, index = -2;
    uint32_t flags = 9;
    ASSERT_EQ(Edr_Focus_getInfo(l.d.doc, &kind, &url, &index, &flags), 0);
    EXPECT_EQ(kind, Edr_Item_Link);
    ASSERT_NE(url, nullptr);
    Url_destroy(url);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(flags, 0u);
    ASSERT_EQ(Edr_Layout_getItemInfo(l.d.doc, l.plain, &kind, &url, &index, nullptr), 0);
    EXPECT_EQ(kind, Edr_Item_Other);
    EXPECT_EQ(url, nullptr);
    EXPECT_EQ(Edr_Layout_getItemInfo(l.d.doc, nullptr, &kind, &url, &index, nullptr),
              Error_Edr_DeadHandle);
    // Focus numbers in post-order, texts before their links: the text of
    // a, a, plain text's neighbour bare, b's text, b.
    Edr_Focus_focusById(l.d.doc, 4);
    EXPECT_EQ(l.d.visual()->focus, l.b);
    ASSERT_EQ(Edr_Focus_remove(l.d.doc), 0);
    ASSERT_EQ(Edr_Focus_getInfo(l.d.doc, &kind, &url, &index, &flags), 0);
    EXPECT_EQ(kind, Edr_Item_Other);
    EXPECT_EQ(index, -1);
    drain();
  });
}

} // namespace
