// Box backgrounds: fill parameters from a style, background image placement,
// and the shared background of a reflow block with its extents, colour box,
// tiles and their lifetime while a renderer draws.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/edr/tree/edr_image.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/images/image.h"
#include "libraries/layout/block_background.h"
#include "libraries/layout/layout_state.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/render/layout_objects.h"
#include "libraries/styles/edr_style.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/styles/edr_style_values.h"

namespace {

const int32_t Unset = (int32_t)0x80000000;
const int32_t In = 0x10000;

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
  Props &percent(int32_t id, int32_t v) {
    Edr_Style_Property p = {};
    Edr_Style_setPropertyRelLen(&p, id, Edr_StyleV__Percent, v);
    return add(p);
  }
  Props &number(int32_t id, int32_t v) {
    Edr_Style_Property p = {};
    Edr_Style_setPropertyNumber(&p, id, v);
    return add(p);
  }
  Props &keyword(int32_t id, int32_t v) {
    Edr_Style_Property p = {};
    Edr_Style_setPropertyType(&p, id, (uint16_t)v);
    return add(p);
  }
  Props &colour(int32_t id, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    Edr_Style_Property p = {};
    const uint8_t rgba[4] = {r, g, b, a};
    Edr_Style_setPropertyColor(&p, id, rgba);
    return add(p);
  }
};

class Backgrounds : public EdrTest {
protected:
  void SetUp() override {
    EdrTest::SetUp();
    run([this] { ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers, 5), 0); });
  }
  void TearDown() override {
    run([this] { Image_finalise(ctx); });
    EdrTest::TearDown();
  }
  // prepare (may be empty) runs on the document before the style is read.
  void with(Props &props, std::function<void(Edr_Style_Context *)> body,
            std::function<void(Edr *)> prepare = nullptr) {
    withDoc([&](Edr *&doc, Edr_Obj) {
      if (prepare) prepare(doc);
      document = doc;
      Edr_readLockDocument(doc);
      int changed = 0;
      Edr_StyleSheets_lock(doc, &changed);
      Edr_Style_Context *sc = nullptr;
      ASSERT_EQ(Edr_Style_Context_create(doc, &sc, nullptr, nullptr), 0);
      Edr_Style_Context_useSingleRule(sc, props.rule);
      body(sc);
      Edr_Style_Context_useSingleRule(sc, nullptr);
      Edr_Style_Context_destroy(sc);
      Edr_StyleSheets_unlock(doc);
      Edr_readUnlockDocument(doc);
    });
  }
  Edr *document = nullptr;
};

TEST_F(Backgrounds, FillParametersComeFromTheStyle) {
  Props props;
  props.percent(Edr_StyleP_BackgroundPositionX, 0x320000)
      .length(Edr_StyleP_BackgroundPositionY, In / 2)
      .number(Edr_StyleP_KeldaOpacity, 0x8000);
  with(props, [](Edr_Style_Context *sc) {
    Layout_Fill_Params *p = nullptr;
    BoundingBox box = {0, 0, 4 * In, 2 * In};
    ASSERT_EQ(Layout_Fill_Params_create(sc, 7, &box, &p), 0);
    EXPECT_EQ(p->fillId, 7);
    EXPECT_EQ(p->xKind, Layout_FillPos_Percent);
    EXPECT_EQ(p->xValue, 0x320000);
    EXPECT_EQ(p->yKind, Layout_FillPos_Length);
    EXPECT_EQ(p->yValue, In / 2);
    EXPECT_EQ(p->alpha, 127);
    Layout_Fill_Params_destroy(p);
    // No style: positions at 0 as lengths, opaque, an empty box.
    ASSERT_EQ(Layout_Fill_Params_create(nullptr, 1, nullptr, &p), 0);
    EXPECT_EQ(p->xKind, Layout_FillPos_Length);
    EXPECT_EQ(p->xValue, 0);
    EXPECT_EQ(p->alpha, 255);
    EXPECT_GT(p->box.x0, p->box.x1);
    Layout_Fill_Params_destroy(p);
  });
  EXPECT_EQ(Layout_Fill_Params_create(nullptr, 1, nullptr, nullptr), 1);
}

TEST(BackgroundImage, Placement) {
  // A 1 x 0.5 inch image in a 4 x 2 inch box at (1, 1).
  const BoundingBox image = {0, 0, In, In / 2};
  struct Case {
    int32_t xKind, xValue, yKind, yValue, x, y;
  } cases[] = {
      // 50 %: centred, the image's centre on the box's centre (3, 2).
      {0, 0x320000, 0, 0x320000, 2 * In + In / 2, 2 * In - In / 4},
      // 0 %: left and top edges meet; 100 %: right and bottom edges meet.
      {0, 0, 0, 0, In, 3 * In - In / 2},
      {0, 0x640000, 0, 0x640000, 4 * In, In},
      // Lengths: from the left edge, the image's top that far below the top.
      {1, In / 4, 1, In / 4, In + In / 4, 3 * In - In / 4 - In / 2},
  };
  for (const Case &c : cases) {
    Layout_Fill_Params p = {};
    p.box = BoundingBox{In, In, 5 * In, 3 * In};
    p.xKind = c.xKind;
    p.xValue = c.xValue;
    p.yKind = c.yKind;
    p.yValue = c.yValue;
    int32_t x = 0, y = 0;
    Layout_Fill_placeImage(&p, &image, &x, &y);
    EXPECT_EQ(x, c.x) << c.xKind << " " << c.xValue;
    EXPECT_EQ(y, c.y) << c.yKind << " " << c.yValue;
  }
  // The box made from it carries the placed image, the repeat keyword and
  // a black tint at the fill's opacity.
  Layout_Fill_Params p = {};
  p.box = BoundingBox{In, In, 5 * In, 3 * In};
  p.xValue = p.yValue = 0x320000;
  p.repeat = Edr_StyleV_RepeatY;
  p.alpha = 200;
  Edr_Layout_StaticObject *o = nullptr;
  ASSERT_EQ(Layout_Fill_makeBackgroundBox(&p, nullptr, &image, nullptr, &o), 0);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->kind, LayoutObject_Box);
  EXPECT_EQ(o->box.x1, 4 * In);
  EXPECT_EQ(o->dx, In);
  Layout_BoxPart *b = (Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
  ASSERT_EQ(b->fillKind, Layout_Fill_Image);
  EXPECT_EQ(b->fill.imageFill->imageBox.x0, 2 * In + In / 2);
  EXPECT_EQ(b->fill.imageFill->imageBox.y1, 2 * In + In / 4);
  EXPECT_EQ(b->fill.imageFill->repeat, Edr_StyleV_RepeatY);
  EXPECT_EQ(b->fill.imageFill->tint.a, 200);
  EXPECT_EQ(b->fill.imageFill->tint.r + b->fill.imageFill->tint.g + b->fill.imageFill->tint.b, 0);
  Edr_Layout_StaticObject_destroy(o);
}

struct Drawn {
  std::vector<BoundingBox> boxes;
  std::vector<Edr_Layout_StaticObject *> objects;
  std::function<void()> during; // runs inside the first draw
};

int record(Edr_Layout_StaticObject *o, void *data) {
  Drawn *d = (Drawn *)data;
  d->objects.push_back(o);
  if (d->during) {
    auto f = d->during;
    d->during = nullptr;
    f();
  }
  d->boxes.push_back(o->box); // read after the interleaved work: must still be alive
  return 0;
}

Edr_Layout_StaticObject *tile() {
  Layout_Fill_Params p = {};
  p.box = BoundingBox{0, -In, 10 * In, 0};
  const BoundingBox image = {0, 0, In, In};
  Edr_Layout_StaticObject *o = nullptr;
  EXPECT_EQ(Layout_Fill_makeBackgroundBox(&p, nullptr, &image, nullptr, &o), 0);
  return o;
}

TEST_F(Backgrounds, ColourBoxIsInsetTwoPercent) {
  Props props;
  props.colour(Edr_StyleP_BackgroundColor, 200, 10, 10, 255);
  with(props, [this](Edr_Style_Context *sc) {
    BlockBackground *bg = BlockBackground_create(ctx);
    ASSERT_NE(bg, nullptr);
    ASSERT_EQ(BlockBackground_setColour(bg, nullptr, sc), 0);
    Drawn d;
    // Nothing is drawn while the width is unknown.
    EXPECT_EQ(BlockBackground_render(bg, record, &d, 0), 0);
    EXPECT_TRUE(d.objects.empty());
    BlockBackground_validate(bg, 1000);
    BlockBackground_setTop(bg, 500);
    BlockBackground_setBottom(bg, 100);
    EXPECT_EQ(BlockBackground_render(bg, record, &d, 10), 0);
    ASSERT_EQ(d.boxes.size(), 1u);
    EXPECT_EQ(d.boxes[0].x0, 20);
    EXPECT_EQ(d.boxes[0].x1, 980);
    EXPECT_EQ(d.boxes[0].y0, 110);
    EXPECT_EQ(d.boxes[0].y1, 510);
    Layout_BoxPart *b = (Layout_BoxPart *)Edr_Layout_StaticObject_part(d.objects[0]);
    EXPECT_EQ(b->fillKind, Layout_Fill_Colour);
    EXPECT_EQ(b->fill.colour.r, 200);
    BlockBackground_destroy(bg);
  });
  // A transparent (unset) colour makes no box.
  Props none;
  with(none, [this](Edr_Style_Context *sc) {
    BlockBackground *bg = BlockBackground_create(ctx);
    ASSERT_EQ(BlockBackground_setColour(bg, nullptr, sc), 0);
    BlockBackground_validate(bg, 1000);
    Drawn d;
    EXPECT_EQ(BlockBackground_render(bg, record, &d, 0), 0);
    EXPECT_TRUE(d.objects.empty());
    BlockBackground_destroy(bg);
  });
}

TEST(BlockBackgroundExtents, AWidthChangeForgetsTheVerticalExtents) {
  BlockBackground *bg = BlockBackground_create(nullptr);
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(BlockBackground_getBottom(bg), Unset);
  EXPECT_EQ(BlockBackground_getTileTopEstimate(bg), Unset);
  BlockBackground_validate(bg, 1000);
  BlockBackground_setTop(bg, 700);
  EXPECT_EQ(BlockBackground_getTileTopEstimate(bg), 700);
  BlockBackground_setTop(bg, 650); // the tile top is known: the estimate stays
  EXPECT_EQ(BlockBackground_getTileTopEstimate(bg), 700);
  BlockBackground_setBottom(bg, 200);
  BlockBackground_validate(bg, 1000); // the same width changes nothing
  EXPECT_EQ(BlockBackground_getBottom(bg), 200);
  BlockBackground_validate(bg, 800);
  EXPECT_EQ(BlockBackground_getBottom(bg), Unset);
  EXPECT_EQ(BlockBackground_getTileTopEstimate(bg), 650);
  BlockBackground_setTileTop(bg, 300);
  BlockBackground_setTileTop(bg, 400); // only while unset
  BlockBackground_setTop(bg, 900);
  EXPECT_EQ(BlockBackground_getTileTopEstimate(bg), 650);
  BlockBackground_setTile(bg, tile(), -In);
  EXPECT_EQ(BlockBackground_getTileBottomY(bg), -In);
  // The tile's image goes at tile top + offset + y offset.
  Drawn d;
  EXPECT_EQ(BlockBackground_render(bg, record, &d, 5), 0);
  ASSERT_EQ(d.objects.size(), 1u);
  Layout_BoxPart *b = (Layout_BoxPart *)Edr_Layout_StaticObject_part(d.objects[0]);
  EXPECT_EQ(b->fill.imageFill->imageBox.y0, 300 - In + 5);
  EXPECT_EQ(b->fill.imageFill->imageBox.y1, 300 + 5);
  EXPECT_EQ(d.boxes[0].y1, 905);
  EXPECT_EQ(d.boxes[0].y0, Unset);
  BlockBackground_destroy(bg);
}

// A block whose style names a fill gets a tile over its area's width with
// the fill's image, and its colour box.
TEST_F(Backgrounds, SetBackgroundFromTheStyle) {
  int32_t number = 0;
  Props props;
  props.colour(Edr_StyleP_BackgroundColor, 0, 0, 255, 255)
      .length(Edr_StyleP_BackgroundPositionY, In / 4)
      .keyword(Edr_StyleP_BackgroundRepeat, Edr_StyleV_RepeatX);
  Props withFill;
  auto prepare = [&](Edr *doc) {
    Edr_Obj group = nullptr;
    ASSERT_EQ(Edr_getFillGroup(doc, &number, &group), 0);
    Wasp_Bitmap *b = nullptr;
    ASSERT_EQ(Wasp_Bitmap_create(&b, 96, 48, 5, 96), 0);
    Image_Handle *image = nullptr;
    ASSERT_EQ(Image_createFromWaspBitmap(ctx, b, nullptr, nullptr, nullptr, &image), 0);
    Edr_Obj out = nullptr;
    ASSERT_EQ(Edr_Primitive_imageHandle(doc, group, 2, &out, image), 0);
    Edr_Object_releaseReference(doc, group);
    props.number(Edr_StyleP_KeldaFillId, number);
  };
  with(
      props,
      [&](Edr_Style_Context *sc) {
        Layout_State *state = Layout_State_createFirstState(nullptr);
        ASSERT_NE(state, nullptr);
        state->doc = document;
        state->area = BoundingBox{0, Unset, 6 * In, 0};
        BlockBackground *bg = BlockBackground_create(ctx);
        ASSERT_EQ(BlockBackground_setBackground(bg, state, nullptr, sc), 0);
        // The image's top a quarter inch below the tile's top.
        EXPECT_EQ(BlockBackground_getTileBottomY(bg), -In / 4 - In / 2);
        BlockBackground_validate(bg, 6 * In);
        BlockBackground_setTop(bg, 0);
        BlockBackground_setBottom(bg, -2 * In);
        Drawn d;
        EXPECT_EQ(BlockBackground_render(bg, record, &d, 0), 0);
        ASSERT_EQ(d.objects.size(), 2u); // colour box, then the tile
        Layout_BoxPart *colour = (Layout_BoxPart *)Edr_Layout_StaticObject_part(d.objects[0]);
        EXPECT_EQ(colour->fillKind, Layout_Fill_Colour);
        Layout_BoxPart *tilePart = (Layout_BoxPart *)Edr_Layout_StaticObject_part(d.objects[1]);
        ASSERT_EQ(tilePart->fillKind, Layout_Fill_Image);
        EXPECT_EQ(d.objects[1]->box.x1, 6 * In);
        EXPECT_EQ(tilePart->fill.imageFill->imageBox.y1, -In / 4);
        EXPECT_EQ(tilePart->fill.imageFill->repeat, Edr_StyleV_RepeatX);
        BlockBackground_destroy(bg);
        Layout_State_destroy(state);
      },
      prepare);
}

// A renderer draws the tile; meanwhile the layout replaces it and a second
// renderer draws the new one and finishes first. The first renderer's tile
// must outlive the second draw (AddressSanitizer reports the read otherwise).
TEST_F(Backgrounds, AReplacedTileLivesUntilEveryDrawEnds) {
  run([this] {
    BlockBackground *bg = BlockBackground_create(ctx);
    ASSERT_NE(bg, nullptr);
    BlockBackground_validate(bg, 10 * In);
    BlockBackground_setTop(bg, 0);
    BlockBackground_setBottom(bg, -In);
    Edr_Layout_StaticObject *first = tile();
    BlockBackground_setTile(bg, first, 0);
    Drawn outer, inner;
    outer.during = [&] {
      BlockBackground_setTile(bg, tile(), 0);
      EXPECT_EQ(BlockBackground_render(bg, record, &inner, 0), 0);
      // The layout drops its reference while the draw still holds one.
      BlockBackground_destroy(bg);
    };
    EXPECT_EQ(BlockBackground_render(bg, record, &outer, 0), 0);
    ASSERT_EQ(outer.objects.size(), 1u);
    EXPECT_EQ(outer.objects[0], first);
    EXPECT_EQ(outer.boxes[0].x1, 10 * In);
    ASSERT_EQ(inner.objects.size(), 1u);
    EXPECT_NE(inner.objects[0], first);
  });
}

// The same on two soft threads: a renderer thread stops inside its draw of
// the tile; the layout replaces the tile, draws the new one to the end and
// drops its reference; only then does the renderer go on and read its tile.
struct RendererThread {
  BlockBackground *bg;
  Pal_Thread_Semaphore entered, release;
  Edr_Layout_StaticObject *drawn = nullptr;
  BoundingBox seen = {};
  int result = -1;
};

int drawAndWait(Edr_Layout_StaticObject *o, void *data) {
  RendererThread *r = (RendererThread *)data;
  r->drawn = o;
  Pal_Thread_semaphoreSignal(&r->entered);
  Pal_Thread_semaphoreWait(&r->release);
  r->seen = o->box; // AddressSanitizer reports this read if the tile went
  return 0;
}

void renderOnThread(void *data) {
  RendererThread *r = (RendererThread *)data;
  r->result = BlockBackground_render(r->bg, drawAndWait, r, 0);
}

TEST_F(Backgrounds, ATileReplacedWhileAnotherThreadDrawsItLivesUntilThatDrawReturns) {
  run([this] {
    RendererThread r;
    r.bg = BlockBackground_create(ctx);
    ASSERT_NE(r.bg, nullptr);
    ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &r.entered, 0, 1), 0);
    ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &r.release, 0, 1), 0);
    BlockBackground_validate(r.bg, 10 * In);
    BlockBackground_setTop(r.bg, 0);
    BlockBackground_setBottom(r.bg, -In);
    Edr_Layout_StaticObject *first = tile();
    BlockBackground_setTile(r.bg, first, 0);
    Pal_Thread *t = nullptr;
    ASSERT_EQ(Pal_Thread_create(ctx, &t, 3, renderOnThread, &r, "bg-renderer", 0), 0);
    Pal_Thread_semaphoreWait(&r.entered);
    EXPECT_EQ(r.drawn, first);
    BlockBackground_setTile(r.bg, tile(), 0);
    Drawn mine;
    EXPECT_EQ(BlockBackground_render(r.bg, record, &mine, 0), 0); // ends first
    ASSERT_EQ(mine.objects.size(), 1u);
    EXPECT_NE(mine.objects[0], first);
    BlockBackground_destroy(r.bg); // the renderer's reference keeps it
    Pal_Thread_semaphoreSignal(&r.release);
    ASSERT_EQ(Pal_Thread_join(t), 0);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.seen.x1, 10 * In);
    EXPECT_EQ(r.seen.y0, -In);
    Pal_Thread_semaphoreDestroy(&r.entered);
    Pal_Thread_semaphoreDestroy(&r.release);
  });
}

} // namespace
