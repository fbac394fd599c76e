// The renderer core: culling, costs, hidden objects, results of the kinds,
// stereo depth and shift, tile grids, the per-engine record and box fills.
#include <gtest/gtest.h>

#include <vector>

#include "libraries/layout/static_object.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/render/box_renderer.h"
#include "libraries/render/layout_objects.h"
#include "libraries/render/render_slot.h"
#include "libraries/render/renderer.h"
#include "libraries/render/tests/render_test_util.h"
#include "libraries/rasteriser/colour_filter.h"

namespace {

// A kind that records its calls; each object's part holds the result of its
// draw and cost and the cost it reports.
struct FakePart {
  int result;
  uint32_t cost;
};
// The transform and flags are kept by value because the walk may pass a temporary copy of the
// object. The object pointer then serves only for comparing identity.
struct Call {
  Edr_Layout_StaticObject *object;
  Wasp_Transform transform;
  uint8_t flags2;
};
// Global because the ops are plain functions with no place for test state. Tests clear it before a
// walk whose calls they count.
std::vector<Call> calls;

// Draws nothing; it returns the result stored behind the object, so a test can choose which object
// fails and how.
int fakeDraw(Kelda_Context *, Edr_Layout_StaticObject *o, const BoundingBox *,
             const Wasp_Transform *t, Renderer_Target *, Renderer_Options *, Renderer_Info *) {
  calls.push_back({o, *t, o->flags2});
  return ((FakePart *)(o + 1))->result;
}
// Logs to the same list as fakeDraw, so drawn() also tells whether an object was asked for its
// cost. The cost is written even when the result is an error.
int fakeCost(Kelda_Context *, Edr_Layout_StaticObject *o, const BoundingBox *,
             const Wasp_Transform *t, Renderer_Target *, Renderer_Options *, uint32_t *cost) {
  calls.push_back({o, *t, o->flags2});
  *cost = ((FakePart *)(o + 1))->cost;
  return ((FakePart *)(o + 1))->result;
}
int fakeBBox(Kelda_Context *, Edr_Layout_StaticObject *o, BoundingBox *box) {
  *box = o->box;
  return 0;
}
const LayoutObject_Ops fakeOps = {.draw = fakeDraw, .cost = fakeCost, .getBBox = fakeBBox};

// A chain of fake objects with pixel boxes.
struct Chain {
  std::vector<Edr_Layout_StaticObject *> objects;
  Edr_Layout_StaticObject *add(BoundingBox pixels, int result = 0, uint32_t cost = 1) {
    // The extra bytes hold the FakePart directly behind the object, which is where the fake ops
    // look for it.
    Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(&fakeOps, sizeof(FakePart));
    // Tests give pixels while objects store document units, rounded towards zero: 10 pixels become
    // 6826.
    o->box = {px(pixels.x0), px(pixels.y0), px(pixels.x1), px(pixels.y1)};
    *(FakePart *)(o + 1) = {result, cost};
    // Linked before the push, while back() is still the previous object.
    if (!objects.empty()) objects.back()->next = o;
    objects.push_back(o);
    return o;
  }
  Edr_Layout_StaticObject *first() { return objects.empty() ? nullptr : objects[0]; }
  ~Chain() {
    // The chain owns its objects, so pointers returned by add are valid only as long as the chain
    // lives.
    for (auto *o : objects) Pal_Mem_free(o);
  }
};

// Matches by address, so an object that the walk replaced with a copy counts as 0.
int drawn(const Edr_Layout_StaticObject *o) {
  int n = 0;
  for (const Call &c : calls) n += c.object == o;
  return n;
}

class RendererCore : public ::testing::Test {
protected:
  RenderScreen s{100, 100};
  void SetUp() override {
    calls.clear();
    // Read and dropped, so that an out-of-memory record from earlier work is not taken for one
    // made by this test.
    Error_readIgnoreErrOom();
  }
  // Draws under the identity view with the fixture's own target and options, which a test may
  // change beforehand. The default clip leaves the target as the limit.
  int draw(Edr_Layout_StaticObject *first, Renderer_Info *info = nullptr,
           const BoundingBox *clip = BoundingBox_getMax()) {
    return Renderer_renderDisplayList(s.ctx, first, clip, Wasp_Transform_getId(), &s.target,
                                      &s.options, info);
  }
};

} // namespace

// On the 100 by 100 target the area runs from -1 to 101 on both axes, and an object has to overlap
// it, not just touch its edge. A box starting at 100 is drawn and one starting at 101 is not; one
// ending at 0 is drawn and one ending at -1 is not.
TEST_F(RendererCore, CullsWithAOnePixelMarginAroundTheTarget) {
  struct Case {
    BoundingBox pixels;
    int drawn;
  } cases[] = {
      {{10, 10, 20, 20}, 1},     {{100, 10, 101, 20}, 1}, // touches the margin on the right
      {{101, 10, 110, 20}, 0},   {{-5, 10, -1, 20}, 0},   // ends where the margin starts
      {{-5, 10, 0, 20}, 1},      {{10, 101, 20, 120}, 0},
      {{10, -20, 20, 0}, 1},     {{10, -20, 20, -1}, 0},
  };
  for (const Case &c : cases) {
    calls.clear();
    Chain chain;
    chain.add(c.pixels);
    EXPECT_EQ(draw(chain.first()), 0);
    EXPECT_EQ((int)calls.size(), c.drawn) << c.pixels.x0 << "," << c.pixels.y0;
  }
  // The pixel clip and the clip box narrow the area the same way.
  Chain chain;
  Edr_Layout_StaticObject *in = chain.add({40, 40, 50, 50});
  Edr_Layout_StaticObject *out = chain.add({70, 70, 80, 80});
  // This clip is in pixels, while docClip below holds the same square in document units. With the
  // margin the area ends at 61, so the object starting at 70 is left out by both.
  BoundingBox pixelClip = {30, 30, 60, 60};
  s.target.clip = &pixelClip;
  calls.clear();
  EXPECT_EQ(draw(chain.first()), 0);
  EXPECT_EQ(drawn(in), 1);
  EXPECT_EQ(drawn(out), 0);
  // Taken off again so that only the clip box can cull in the next draw.
  s.target.clip = nullptr;
  BoundingBox docClip = {px(30), px(30), px(60), px(60)};
  calls.clear();
  EXPECT_EQ(draw(chain.first(), nullptr, &docClip), 0);
  EXPECT_EQ(drawn(in), 1);
  EXPECT_EQ(drawn(out), 0);
}

TEST_F(RendererCore, CostsAnEmptyChainAnEmptyAreaAndStopsAtTheLimit) {
  // Starts at a value that no call here yields, which shows that the result is written in each
  // case.
  uint32_t cost = 1;
  EXPECT_EQ(Renderer_getCost(s.ctx, nullptr, BoundingBox_getMax(), Wasp_Transform_getId(),
                             &s.target, &s.options, &cost), 0);
  // An empty chain costs 0x10000, whereas an empty area further down costs 0.
  EXPECT_EQ(cost, 0x10000u);

  Chain chain;
  chain.add({0, 0, 10, 10}, 0, 0);
  chain.add({0, 0, 10, 10}, 0, 5);
  Edr_Layout_StaticObject *third = chain.add({0, 0, 10, 10}, 0, 7);
  const BoundingBox empty = {0, 0, 0, 0};
  EXPECT_EQ(Renderer_getCost(s.ctx, chain.first(), &empty, Wasp_Transform_getId(), &s.target,
                             &s.options, &cost), 0);
  EXPECT_EQ(cost, 0u);

  // The first object adds 0, which does not exceed the limit; the second brings the sum to 5 and
  // ends the walk, so the third is never asked.
  s.options.costLimit = 0; // stops after the first object that costs anything
  EXPECT_EQ(Renderer_getCost(s.ctx, chain.first(), BoundingBox_getMax(), Wasp_Transform_getId(),
                             &s.target, &s.options, &cost), 0);
  EXPECT_EQ(cost, 5u);
  EXPECT_EQ(drawn(third), 0);

  s.options.costLimit = 100;
  EXPECT_EQ(Renderer_getCost(s.ctx, chain.first(), BoundingBox_getMax(), Wasp_Transform_getId(),
                             &s.target, &s.options, &cost), 0);
  // The limit is not reached, so the whole chain is summed: 0 + 5 + 7.
  EXPECT_EQ(cost, 12u);

  // A kind's error ends the walk with the sum so far.
  ((FakePart *)(third + 1))->result = 9;
  EXPECT_EQ(Renderer_getCost(s.ctx, chain.first(), BoundingBox_getMax(), Wasp_Transform_getId(),
                             &s.target, &s.options, &cost), 9);
  // The failing object wrote 7 as its cost, but that is not added.
  EXPECT_EQ(cost, 5u);
}

TEST_F(RendererCore, HiddenObjectsAreSkippedAndOnlyNonHiddenOnesReport) {
  Chain chain;
  Edr_Layout_StaticObject *hidden = chain.add({0, 0, 10, 10}, 0, 50);
  hidden->flags1 |= Layout_Flag1_Hidden;
  // The blink flag would make the object report if it were not hidden, so flags staying 0 shows
  // that hiding comes first.
  hidden->flags2 |= Layout_Flag2_Blink;
  Renderer_Info info;
  Renderer_initialiseInfo(&info);
  EXPECT_EQ(draw(chain.first(), &info), 0);
  EXPECT_EQ(calls.size(), 0u);
  EXPECT_EQ(info.flags, 0u);
  uint32_t cost = 0;
  s.options.costLimit = 1000;
  EXPECT_EQ(Renderer_getCost(s.ctx, chain.first(), BoundingBox_getMax(), Wasp_Transform_getId(),
                             &s.target, &s.options, &cost), 0);
  // The hidden object's 50 is left out. The chain is not empty, so the 0x10000 of an empty chain
  // does not apply either.
  EXPECT_EQ(cost, 0u);
  EXPECT_EQ(Renderer_checkForVisibleObjects(s.ctx, chain.first(), BoundingBox_getMax(),
                                            Wasp_Transform_getId(), &s.target), 0);

  // An object outside the area still reports; a visible one is found.
  Edr_Layout_StaticObject *away = chain.add({500, 500, 510, 510});
  away->flags2 |= Layout_Flag2_Blink;
  EXPECT_EQ(draw(chain.first(), &info), 0);
  EXPECT_EQ(info.flags, (uint32_t)Renderer_Info_Reported);
  // Reporting is separate from drawing: the object at 500 lies far outside the target and is
  // culled, yet its flag reaches info.
  EXPECT_EQ(calls.size(), 0u);
  EXPECT_EQ(Renderer_checkForVisibleObjects(s.ctx, chain.first(), BoundingBox_getMax(),
                                            Wasp_Transform_getId(), &s.target), 0);
  // One object inside the area is enough for the answer 1, even though it comes after a hidden and
  // a distant one.
  chain.add({5, 5, 6, 6});
  EXPECT_EQ(Renderer_checkForVisibleObjects(s.ctx, chain.first(), BoundingBox_getMax(),
                                            Wasp_Transform_getId(), &s.target), 1);
}

// The four objects share one box, so culling plays no part and the result of each draw alone
// decides whether the walk goes on.
TEST_F(RendererCore, ShutdownEndsTheWalkWhileOutOfMemoryIsRecordedAndOtherErrorsDropped) {
  Chain chain;
  Edr_Layout_StaticObject *oom = chain.add({0, 0, 10, 10}, Error_OutOfMemory);
  Edr_Layout_StaticObject *other = chain.add({0, 0, 10, 10}, 77);
  Edr_Layout_StaticObject *stop = chain.add({0, 0, 10, 10}, Error_Renderer_Shutdown);
  Edr_Layout_StaticObject *after = chain.add({0, 0, 10, 10});
  // The first two errors do not stop the walk and are not returned; the third does both, so the
  // last object is not reached.
  EXPECT_EQ(draw(chain.first()), Error_Renderer_Shutdown);
  EXPECT_EQ(drawn(oom), 1);
  EXPECT_EQ(drawn(other), 1);
  EXPECT_EQ(drawn(stop), 1);
  EXPECT_EQ(drawn(after), 0);
  // The out-of-memory result shows up only in this record, not in what the draw returned.
  EXPECT_EQ(Error_readIgnoreErrOom(), 1);

  ((FakePart *)(stop + 1))->result = 0;
  calls.clear();
  // The first two objects still fail, yet the walk now runs to the end and returns 0.
  EXPECT_EQ(draw(chain.first()), 0);
  EXPECT_EQ(drawn(after), 1);
  EXPECT_EQ(draw(nullptr), 0);
}

TEST_F(RendererCore, StereoDepthFollowsTheKindAndTheDepthByte) {
  Layout_TextAttrs attrs = {};
  Edr_Layout_StaticObject *text = Edr_Layout_StaticObject_create(LayoutObject_Text, 0);
  ((Layout_TextPart *)(text + 1))->attrs = &attrs;
  struct Case {
    // For text the depth comes from the attributes, and contributions add up: style 4 alone gives
    // -5, and 2 | 4 gives -10.
    uint32_t style, level;
    int32_t depth;
  } textCases[] = {
      {1, 1, 2},           {0, 0, 0},         {4, 0, -5},   {2 | 4, 0, -10},
      {0, 0x100, 8},       {0, 0x200, 18},    {0, 8, -18},  {1, 0x200 | 3, 16},
  };
  for (const Case &c : textCases) {
    // The object keeps a pointer to attrs, so changing the local struct is enough to set up the
    // next case.
    attrs.decoration = c.style;
    attrs.level = c.level;
    EXPECT_EQ(Renderer_getStereoDepth(text, 2, 0), c.depth) << c.style << " " << c.level;
  }
  // The attributes still hold the last case, which gave 16 with offset 2, so the 0 comes from the
  // offset.
  EXPECT_EQ(Renderer_getStereoDepth(text, 0, 0), 0); // no offset: no shift

  Edr_Layout_StaticObject *path = Edr_Layout_StaticObject_create(LayoutObject_Path, 0);
  Edr_Layout_StaticObject *cpath = Edr_Layout_StaticObject_create(LayoutObject_CompactPath, 0);
  Edr_Layout_StaticObject *image = Edr_Layout_StaticObject_create(LayoutObject_Image, 0);
  Edr_Layout_StaticObject *box = Edr_Layout_StaticObject_create(LayoutObject_Box, 0);
  // A plain path gets depth only when the last argument is set; compact paths and images get -15
  // without it.
  EXPECT_EQ(Renderer_getStereoDepth(path, 1, 0), 0);
  EXPECT_EQ(Renderer_getStereoDepth(path, 1, 1), -15);
  EXPECT_EQ(Renderer_getStereoDepth(cpath, 1, 0), -15);
  EXPECT_EQ(Renderer_getStereoDepth(image, 1, 0), -15);
  EXPECT_EQ(Renderer_getStereoDepth(box, 1, 0), 0);
  // Values from 1 up fit (depth - 3) * 5, held to at most 40: 1 gives -10, 4 gives 5, and 20 would
  // give 85 but gives 40. Nudge 2 adds 5 and nudge 3 takes 5 off, also when the depth byte is 0.
  // With 255 the eye offset itself is the depth, so 7 gives 7 and 90 is held to 40.
  struct Byte {
    uint8_t depth, nudge;
    int32_t eye, expect;
  } bytes[] = {
      {3, 0, 1, 0},   {4, 0, 1, 5},     {255, 0, 7, 7},  {255, 0, -250, 2},
      {20, 0, 1, 40}, {1, 0, 1, -10},   {4, 2, 1, 10},   {4, 3, 1, 0},
      {0, 2, 1, 5},   {0, 3, 1, -5},    {255, 0, 90, 40},
  };
  for (const Byte &b : bytes) {
    box->kindByte = b.depth;
    // The nudge sits above the low three bits of flags1; assigning the whole byte also clears its
    // other flags.
    box->flags1 = (uint8_t)(b.nudge << 3);
    EXPECT_EQ(Renderer_getStereoDepth(box, b.eye, 0), b.expect) << (int)b.depth;
  }
  // These objects belong to no chain, so they are freed here.
  for (auto *o : {text, path, cpath, image, box}) Pal_Mem_free(o);
}

TEST_F(RendererCore, StereoShiftsACopyAlongTheRotatedXAxis) {
  Chain chain;
  Edr_Layout_StaticObject *o = chain.add({10, 10, 20, 20});
  o->kindByte = 4; // depth 5
  // Depth 5 times eye offset 3 gives a shift of 15. The rotation turns its direction: one step
  // moves it from +x to -y, two steps to -x, and -1 to +y.
  struct Case {
    int32_t rotation, dx, dy;
  } cases[] = {{0, 15, 0}, {1, 0, -15}, {2, -15, 0}, {-1, 0, 15}};
  for (const Case &c : cases) {
    Wasp_Screen_setRotation(s.screen, c.rotation);
    calls.clear();
    s.options.flags |= Renderer_Flag_StereoEffect;
    EXPECT_EQ(Renderer_renderDisplayListStereo(s.ctx, chain.first(), BoundingBox_getMax(),
                                               Wasp_Transform_getId(), &s.target, &s.options,
                                               nullptr, 3, 0), 0);
    ASSERT_EQ(calls.size(), 1u);
    // The pointer is only compared; the copy may be gone by now, so its transform and flags are
    // read from the recorded values.
    EXPECT_NE(calls[0].object, o); // a copy
    EXPECT_EQ(calls[0].transform.tx, c.dx);
    EXPECT_EQ(calls[0].transform.ty, c.dy);
    EXPECT_EQ(calls[0].flags2 & 4, 4);
    EXPECT_EQ(o->flags2 & 4, 0); // the stored object is not changed
  }
  // The last case left the rotation at -1.
  Wasp_Screen_setRotation(s.screen, 0);
  // Eye offset 0 draws unshifted.
  calls.clear();
  EXPECT_EQ(Renderer_renderDisplayListStereo(s.ctx, chain.first(), BoundingBox_getMax(),
                                             Wasp_Transform_getId(), &s.target, &s.options,
                                             nullptr, 0, 0), 0);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].transform.tx, 0);
}

// The grid repeats the tile in both directions from its own position. x and y give the grid line
// at or before the area's low corner, and the counts reach past its far corner. For an area from 5
// to 25 and tiles of 10, the columns start at 0, 10 and 20, which makes 3. For an area from -35
// and a tile at 3, the division has to round down: -38 / 10 becomes -4, so the grid starts at 3 -
// 40 = -37. Rounding towards zero would start at -27 and miss the left edge.
TEST(RendererTiles, TileGridCoversTheArea) {
  struct Case {
    BoundingBox area, tile;
    int32_t columns, rows, x, y;
  } cases[] = {
      {{0, 0, 100, 100}, {0, 0, 10, 10}, 10, 10, 0, 0},
      {{5, 5, 25, 15}, {0, 0, 10, 10}, 3, 2, 0, 0},
      {{12, 12, 18, 18}, {0, 0, 10, 10}, 1, 1, 10, 10},  // narrower than a tile, inside one
      {{8, 8, 12, 12}, {0, 0, 10, 10}, 2, 2, 0, 0},      // across a grid line
      {{-35, 0, -5, 10}, {3, 0, 13, 10}, 4, 1, -37, 0},  // tile far to the right
      {{1000, 0, 1010, 10}, {3, 0, 13, 10}, 2, 1, 993, 0},
      {{0, 0, 100, 100}, {5, 5, 5, 10}, 0, 0, 0, 0},     // empty tile
      {{0, 0, 0, 100}, {0, 0, 10, 10}, 0, 0, 0, 0},      // empty area
  };
  for (const Case &c : cases) {
    // Starting at -1 shows that the outputs are set to 0 for empty areas and tiles, not left
    // alone.
    int32_t cols = -1, rows = -1, x = -1, y = -1;
    Renderer_getTileInfo(&c.area, &c.tile, &cols, &rows, &x, &y);
    EXPECT_EQ(cols, c.columns) << c.area.x0;
    EXPECT_EQ(rows, c.rows) << c.area.x0;
    EXPECT_EQ(x, c.x) << c.area.x0;
    EXPECT_EQ(y, c.y) << c.area.x0;
  }
  int32_t cols = -1, rows = -1, x = -1, y = -1;
  BoundingBox tile = {0, 0, 10, 10};
  Renderer_getTileInfo(nullptr, &tile, &cols, &rows, &x, &y);
  // The OR is 0 only when all four values are 0.
  EXPECT_EQ(cols | rows | x | y, 0);
}

TEST(RendererHelpers, ScaleQualityAndBoxPaths) {
  // The result is 0 at quality 1 or when the last argument is set. Otherwise enlarging to exactly
  // twice gives 1, and going beyond that on either axis gives 2, even if the other axis shrinks,
  // as in 21 by 5.
  EXPECT_EQ(Renderer_Image_getScaleQuality(10, 10, 100, 100, 1, 0), 0);
  EXPECT_EQ(Renderer_Image_getScaleQuality(10, 10, 10, 10, 1, 0), 0);
  EXPECT_EQ(Renderer_Image_getScaleQuality(10, 10, 100, 100, 5, 1), 0);
  EXPECT_EQ(Renderer_Image_getScaleQuality(10, 10, 20, 20, 5, 0), 1);
  EXPECT_EQ(Renderer_Image_getScaleQuality(10, 10, 21, 5, 5, 0), 2);
  EXPECT_EQ(Renderer_Image_getScaleQuality(10, 10, 5, 21, 5, 0), 2);

  Wasp_Path *path = nullptr;
  BoundingBox box = {10, 20, 30, 40};
  // The last argument moves each side outwards by 2, so 10 to 30 becomes 8 to 32.
  ASSERT_EQ(Renderer_createPathFromBox(&path, &box, 0x10000, 2), 0);
  BoundingBox b;
  ASSERT_EQ(Wasp_Path_getBoundingBox(nullptr, path, nullptr, &b), 0);
  EXPECT_EQ(b.x0, 8);
  EXPECT_EQ(b.y0, 18);
  EXPECT_EQ(b.x1, 32);
  EXPECT_EQ(b.y1, 42);
  EXPECT_EQ(path->resolution, 0x10000);
  Wasp_Path_destroy(path);
}

TEST(RendererRecords, CoreEffectsAndOptions) {
  Kelda_Context *ctx = KeldaTest_context();
  Renderer_Core *saved = Render_slot(ctx)->renderer;
  // Emptied so that the test meets a missing core first and then one of its own; the saved core
  // goes back in at the end.
  Render_slot(ctx)->renderer = nullptr;
  EXPECT_EQ(Renderer_getFillEffects(ctx, 1), nullptr);
  ASSERT_EQ(Renderer_initialiseCore(ctx), 0);
  const Wasp_Effect *e1 = Renderer_getFillEffects(ctx, 1), *e2 = Renderer_getFillEffects(ctx, 2),
                    *e3 = Renderer_getFillEffects(ctx, 3), *e4 = Renderer_getFillEffects(ctx, 4);
  EXPECT_EQ(e1->descriptor, Wasp_Effect_Grey);
  EXPECT_EQ(e1->data, nullptr);
  EXPECT_EQ(e2->descriptor, Wasp_Effect_Gamma);
  EXPECT_EQ(e3->descriptor, Wasp_Effect_Gamma);
  // Effect 3 links to the very object returned for 1, so the effects are shared and must not be
  // changed or freed by callers.
  EXPECT_EQ(e3->next, e1);
  EXPECT_EQ(e4->descriptor, Wasp_Effect_Grey);
  EXPECT_EQ(*(const uint32_t *)e4->data, 192u);
  EXPECT_EQ(Renderer_getFillEffects(ctx, 0), nullptr);
  EXPECT_EQ(Renderer_getFillEffects(ctx, 5), nullptr);
  uint8_t gamma[256];
  Wasp_makeGammaTable(1.0, 64, 32, gamma);
  EXPECT_EQ(memcmp(e2->data, gamma, 256), 0);
  Edr_Renderer_finalise(ctx);
  EXPECT_EQ(Render_slot(ctx)->renderer, nullptr);
  Edr_Renderer_finalise(ctx); // safe when already cleared
  Render_slot(ctx)->renderer = saved;

  Pal_Properties *savedStore = ctx->properties;
  // A store of its own keeps settings of the surrounding context from changing the defaults
  // checked below.
  ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"renderoptions");
  ASSERT_NE(ctx->properties, nullptr);
  Renderer_Options o;
  Renderer_initialiseOptions(ctx, &o);
  EXPECT_EQ(o.flags, 0u);
  EXPECT_EQ(o.boxQuality, 15u);
  EXPECT_EQ(o.uiQuality, 5u);
  EXPECT_EQ(o.waQuality, 10u);
  EXPECT_EQ(o.costPath, 377u);
  EXPECT_EQ(o.costPathStroked, 993u);
  EXPECT_EQ(o.costImageUncached, 0x10000u);
  EXPECT_EQ(o.costGlyphUncached, 379u);
  EXPECT_EQ(o.costUi, 1000u);
  for (uint32_t v : {1u, 2u, 3u}) {
    Pal_Properties_setInt(ctx, ctx->properties, "PartialImageDecode", v, 0);
    Renderer_initialiseOptions(ctx, &o);
    // The options are built afresh in each round: after 1 gave 0x80, 2 gives exactly 0x100 with no
    // bit left over, and the value 3 sets neither.
    EXPECT_EQ(o.flags, v == 1 ? 0x80u : v == 2 ? 0x100u : 0u);
  }
  Pal_Properties_setInt(ctx, ctx->properties, "RendererCostLimit", 4000, 0);
  Renderer_initialiseOptions(ctx, &o);
  EXPECT_EQ(o.costLimit, 4000u);
  Pal_Properties_finalise(ctx, ctx->properties);
  ctx->properties = savedStore;
}

// A box's plain colour fill, drawn as a box under views that keep the axes,
// covers the pixels exactly as the same rectangle's path does: fractional
// edges, see-through and opaque, plain, scaled, flipped and turned views.
TEST(RendererBox, PlainColourFillCoversAsItsPathDoes) {
  // Separate screens for the two ways of drawing, so the results can be compared pixel by pixel.
  RenderScreen box{90, 80}, path{90, 80};
  Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_Box, sizeof(Layout_BoxPart));
  ASSERT_NE(o, nullptr);
  auto *part = (Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
  part->fillKind = Layout_Fill_Colour;
  // In 16.16 fixed point: a plain shift, a scale of about 1.37 by 1.1, a mirroring on both axes
  // and a quarter turn. The large offsets in the last two bring the box back onto the screen.
  const Wasp_Transform views[] = {{65536, 0, 0, 65536, 219, -301},
                                  {89784, 0, 0, 72090, 371, -533},
                                  {-59000, 0, 0, -65536, px(88), px(79)},
                                  {0, 65536, -65536, 0, px(85), 100}};
  // The first box has fractional edges: its left side at 1300 moved by 219 is 1519 units, or about
  // 2.23 pixels. The second starts from whole pixels, though the views still move it off the grid.
  const BoundingBox boxes[] = {{1300, 2100, 40123, 35555}, {px(3), px(4), px(60), px(50)}};
  for (uint8_t alpha : {(uint8_t)255, (uint8_t)128}) {
    part->fill.colour = {200, 60, 30, alpha};
    for (const BoundingBox &b : boxes) {
      o->box = b;
      for (const Wasp_Transform &view : views) {
        box.clear();
        ASSERT_EQ(Edr_Renderer_Box_draw(box.ctx, o, nullptr, &view, &box.target, &box.options, nullptr), 0);
        path.clear();
        RenderTest_withBoxOutline(path, b, view, [&](Wasp_Figure *figure) {
          // Uses the same colour word and alpha as the box's fill, so any difference comes from
          // coverage.
          Renderer_setSolid(figure, Renderer_colourWord(part->fill.colour), alpha);
          EXPECT_EQ(Renderer_displayFigure(figure, nullptr, &path.target), 0);
        });
        int differ = 0, inked = 0;
        for (int y = 0; y < 80; y++)
          for (int x = 0; x < 90; x++) {
            differ += box.at(x, y) != path.at(x, y);
            inked += box.at(x, y) != 0xFFFF;
          }
        // Two blank screens would also match, so this makes sure that something was drawn. The
        // smaller box alone covers about 57 by 46 pixels in the unscaled view.
        EXPECT_GT(inked, 500) << view.a << " " << view.b;
        EXPECT_EQ(differ, 0) << "alpha " << (int)alpha << " view " << view.a << " " << view.b << " box " << b.x0;
      }
    }
  }
  Pal_Mem_free(o);
}
