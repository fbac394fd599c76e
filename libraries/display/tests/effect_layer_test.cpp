// The bitmap-effect layer on a rectangle in a default manager: the extent
// widened by a shadow or a reflection, opacity moved to the layer, whole
// updates, the cached picture rebuilt after a rotation or an eviction, and
// removal restoring the client.
#include <gtest/gtest.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/effect_layer.h"
#include "libraries/display/manager_default.h"
#include "libraries/display/tests/display_fixture.h"
#include "libraries/gpu/tests/gpu_test_fixture.h"
#include "libraries/images/image_cache.h"
#include "libraries/pixelcores/convolve.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/display/effect_list.h"

namespace {

// A rectangle that also answers "unidisp.alpha".
struct AlphaRect {
  TestRect *rect;
  UnidispClient saved;
  IUnidispAlpha alpha;
  int value = 128;
};

AlphaRect *gAlpha = nullptr;
void *alphaQuery(void *object, UnidispIid iid) {
  if (iid == iidUnidispAlpha) return &gAlpha->alpha;
  return gAlpha->saved.queryInterface(object, iid);
}

struct Rig {
  Kelda_Context *ctx = KeldaTest_context();
  TestHost host{80, 64};
  UnidispDisplay *display = nullptr;
  UnidispClient *ctor = nullptr, *root = nullptr;
  TestRect *background = nullptr, *rect = nullptr;
  AlphaRect alpha;
  UnidispLayerBitmapEffect *layer = nullptr;

  Rig() {
    EXPECT_EQ(ImageCache_initialise(ctx), 0);
    EXPECT_EQ(UnidispDisplay_create(ctx, 80, 64, 96, TestHost::lock, TestHost::unlock, TestHost::update, nullptr,
                                    nullptr, &host, 0, &display),
              0);
    EXPECT_EQ(UnidispManagerDefaultConstructor_create(0, 0, &ctor), 0);
    EXPECT_EQ(UnidispClientDisplay_create(ctx, ctor, &root), 0);
    EXPECT_EQ(UnidispManager_displayAttach(root, display), 1);
    background = TestRect_create(ctx, 0x00ffffff, 0);
    Point o{0, 0};
    EXPECT_EQ(UnidispManager_addClient(root, &background->base, 4, nullptr, -10, &o, BoundingBox_getMax()), 0);
    rect = TestRect_create(ctx, 0x000000ff, 0); // red
    IUnidispRefMan_setManager(&rect->refMan, root);
    // The rectangle gains an alpha interface of its own.
    gAlpha = &alpha;
    alpha.rect = rect;
    alpha.saved = rect->base;
    alpha.alpha = {&alpha, [](void *o, int v) { ((AlphaRect *)o)->value = v; },
                   [](void *o) { return ((AlphaRect *)o)->value; }};
    rect->base.queryInterface = alphaQuery;
    EXPECT_EQ(UnidispLayerBitmapEffect_initialise(ctx, &rect->base), 0);
    layer = (UnidispLayerBitmapEffect *)rect->base.object;
    Point co{20, 10};
    BoundingBox ca{20, 10, 50, 30};
    // Placed through its own manager, which is the layer's proxy now.
    UnidispClient *manager = UnidispRefMan_getManager(&rect->base);
    EXPECT_EQ(manager, &layer->managerProxy);
    EXPECT_EQ(UnidispManager_addClient(manager, &rect->base, 4, nullptr, 0, &co, &ca), 0);
    UnidispManager_commitUpdates(root);
  }
  ~Rig() {
    UnidispManager_removeClient(root, &rect->base);
    UnidispManager_removeClient(root, &background->base);
    UnidispDisplay_destroy(UnidispManager_displayDetach(root));
    UnidispClient_destroy(root);
    UnidispClient_destroy(ctor);
    UnidispClient_destroy(&rect->base); // the layer, if still installed
    TestRect_destroy(rect);
    TestRect_destroy(background);
    ImageCache_finalise(ctx);
  }
  BoundingBox extent() {
    Point o;
    BoundingBox a{0, 0, 0, 0};
    UnidispManager_getClientExtent(root, &rect->base, &o, &a);
    return a;
  }
  uint16_t at(int x, int y) { return host.colour[(size_t)y * 80 + x]; }
  IUnidispBitmapEffect *effects() {
    return (IUnidispBitmapEffect *)UnidispClient_queryInterface(&rect->base, iidUnidispBitmapEffect);
  }
};

TEST(EffectLayer, OpacityMovesToTheLayer) {
  Rig r;
  EXPECT_EQ(r.alpha.value, 255);
  EXPECT_EQ(r.layer->opacity, 128);
  IUnidispAlpha *a = (IUnidispAlpha *)UnidispClient_queryInterface(&r.rect->base, iidUnidispAlpha);
  ASSERT_EQ(a, &r.layer->alpha);
  EXPECT_EQ(IUnidispAlpha_getAlpha(a), 128);
}

TEST(EffectLayer, ShadowAndReflectionWidenTheExtentAndExcludeEachOther) {
  Rig r;
  BoundingBox own{20, 10, 50, 30};
  EXPECT_TRUE(BoundingBox_eq(&own, &(const BoundingBox &)r.extent()));
  Shadow s = {0x000000, 1, 4, 3, 2, 0};
  ASSERT_EQ(UnidispClient_setShadow(&r.rect->base, &s), 0);
  int g = 2 + Convolve_getStandardRadius(1);
  BoundingBox e = r.extent();
  EXPECT_EQ(e.x0, 20 - g);
  EXPECT_EQ(e.y0, 10 - g - 3); // the offset's y points up
  EXPECT_EQ(e.x1, 50 + g + 4);
  EXPECT_EQ(e.y1, 30 + g);
  // The client's own manager (the layer) still gives its own extent.
  Point o;
  BoundingBox a;
  ASSERT_EQ(UnidispManager_getClientExtent(UnidispRefMan_getManager(&r.rect->base), &r.rect->base, &o, &a), 1);
  EXPECT_TRUE(BoundingBox_eq(&a, &own));
  UnidispManager_commitUpdates(r.root);
  // Shadow pixels beside the client (right and above, from the offset),
  // the client itself at the layer's half opacity over white.
  EXPECT_NE(r.at(52, 12), 0xFFFF);
  EXPECT_EQ(r.at(70, 40), 0xFFFF);
  uint16_t inside = r.at(35, 20);
  EXPECT_GT(inside >> 11, 20);          // red kept
  EXPECT_GT((inside >> 5) & 0x3F, 20);  // but blended with white
  ASSERT_NE(r.layer->result, nullptr);

  Reflection refl = {10, 0xFF80};
  ASSERT_EQ(UnidispClient_setReflection(&r.rect->base, &refl), 0);
  EXPECT_EQ(r.layer->kinds & (UnidispBitmapEffect_Shadow | UnidispBitmapEffect_Reflection),
            (uint32_t)UnidispBitmapEffect_Reflection);
  e = r.extent();
  BoundingBox reflected{20, 10, 50, 40};
  EXPECT_TRUE(BoundingBox_eq(&e, &reflected));
  UnidispManager_commitUpdates(r.root);
  EXPECT_NE(r.at(35, 32), 0xFFFF); // the mirror image below
}

// A client not yet placed has the unbounded area: its shadow's extent stays
// unbounded instead of wrapping round.
TEST(EffectLayer, AShadowOfAnUnboundedClientStaysUnbounded) {
  Rig r;
  Shadow s = {0x000000, 1, 12, 12, 2, 0};
  ASSERT_EQ(UnidispClient_setShadow(&r.rect->base, &s), 0);
  Point o{20, 10};
  const BoundingBox *all = BoundingBox_getMax();
  UnidispManager_moveClient(UnidispRefMan_getManager(&r.rect->base), &r.rect->base, &o, all);
  BoundingBox e = r.extent();
  EXPECT_LE(e.x0, all->x0);
  EXPECT_LE(e.y0, all->y0);
  EXPECT_GE(e.x1, all->x1);
  EXPECT_GE(e.y1, all->y1);
}

TEST(EffectLayer, UpdatesCoverTheWholeExtentAndPicturesAreRebuilt) {
  Rig r;
  Shadow s = {0x000000, 1, 4, 3, 2, 0};
  ASSERT_EQ(UnidispClient_setShadow(&r.rect->base, &s), 0);
  UnidispManager_commitUpdates(r.root);
  ASSERT_NE(r.layer->result, nullptr);
  // A change of one pixel redraws the effect from a new picture: the client
  // renders once, off screen, over its whole area.
  r.rect->renders = 0;
  r.rect->painted = 0;
  BoundingBox pixel{25, 15, 26, 16};
  UnidispClient_contentChange(&r.rect->base, &pixel, nullptr);
  UnidispManager_commitUpdates(r.root);
  EXPECT_EQ(r.rect->renders, 1);
  EXPECT_EQ(r.rect->painted, 30 * 20);
  ASSERT_NE(r.layer->result, nullptr);

  // An evicted picture is rebuilt on the next render.
  ImageCache_decacheAndEvict(r.ctx, (ImageCache_Entry *)r.layer->result);
  EXPECT_EQ(r.layer->result, nullptr);
  IUnidispDisplayable *d = (IUnidispDisplayable *)UnidispClient_queryInterface(&r.rect->base, iidUnidispDisplayable);
  std::vector<uint16_t> px(80 * 64, 0);
  Wasp_Screen *screen = nullptr;
  ASSERT_EQ(Wasp_Screen_create(r.ctx, &screen, 80, 64, Pixel_Format_b5g6r5, 96, px.data()), 0);
  BoundingBox e = r.extent();
  Point origin{20, 10};
  EXPECT_EQ(IUnidispDisplayable_render(d, nullptr, screen, &origin, &e, &e, nullptr, 255), 0);
  ASSERT_NE(r.layer->result, nullptr);
  EXPECT_EQ(r.layer->result->rotation, 0);
  // A rotated screen gets a new picture.
  Wasp_Screen_setRotation(screen, 2);
  EXPECT_EQ(IUnidispDisplayable_render(d, nullptr, screen, &origin, &e, &e, nullptr, 255), 0);
  ASSERT_NE(r.layer->result, nullptr);
  EXPECT_EQ(r.layer->result->rotation, 2);
  Wasp_Screen_destroy(screen);
}

TEST(EffectLayer, FillEffectsTintTheClient) {
  Rig r;
  IUnidispAlpha *a = (IUnidispAlpha *)UnidispClient_queryInterface(&r.rect->base, iidUnidispAlpha);
  IUnidispAlpha_setAlpha(a, 255);
  const EffectList_ColourTint blueOnly = {EffectList_Kind_ColourTint, 8, 0xFF0000};
  ASSERT_EQ(UnidispClient_addFillEffect(&r.rect->base, &blueOnly), 0);
  UnidispManager_commitUpdates(r.root);
  // Red and green at level 0 go black; blue at level 2.0 is raised to full.
  EXPECT_EQ(r.at(35, 20), 0x001F);
}

TEST(EffectLayer, RemoveRestoresTheClient) {
  Rig r;
  Reflection refl = {10, 0xFF80};
  ASSERT_EQ(UnidispClient_setReflection(&r.rect->base, &refl), 0);
  UnidispManager_commitUpdates(r.root);
  ASSERT_EQ(UnidispClient_removeBitmapEffects(&r.rect->base), 0);
  BoundingBox own{20, 10, 50, 30};
  BoundingBox e = r.extent();
  EXPECT_TRUE(BoundingBox_eq(&e, &own));
  EXPECT_EQ(r.alpha.value, 128);
  EXPECT_EQ(UnidispClient_queryInterface(&r.rect->base, iidUnidispBitmapEffect), nullptr);
  UnidispManager_commitUpdates(r.root);
  EXPECT_EQ(r.at(35, 20), 0xF800);
  EXPECT_EQ(r.at(35, 35), 0xFFFF);
}


TEST(EffectLayer, InterleavedStereoEyesShowAlternateRowsOfThePicture) {
  Rig r;
  Shadow sh = {0x000000, 1, 4, 3, 2, 0};
  ASSERT_EQ(UnidispClient_setShadow(&r.rect->base, &sh), 0);
  IUnidispDisplayable *d = (IUnidispDisplayable *)UnidispClient_queryInterface(&r.rect->base, iidUnidispDisplayable);
  BoundingBox e = r.extent();
  Point origin{20, 10};
  // The picture on a plain screen, and on each eye of an interleaved one.
  std::vector<uint16_t> mono(80 * 64, 0xFFFF), both(80 * 64, 0xFFFF);
  Wasp_Screen *m = nullptr, *s = nullptr;
  ASSERT_EQ(Wasp_Screen_create(r.ctx, &m, 80, 64, Pixel_Format_b5g6r5, 96, mono.data()), 0);
  ASSERT_EQ(Wasp_Screen_create(r.ctx, &s, 80, 64, Pixel_Format_b5g6r5, 96, both.data()), 0);
  ASSERT_EQ(Wasp_Screen_setStereo(s, 2), 0);
  uint32_t mode = 0;
  Wasp_Screen *left = nullptr, *right = nullptr;
  Wasp_Screen_getStereo(s, &mode, &left, &right);
  ASSERT_TRUE(left && right);
  ASSERT_EQ(IUnidispDisplayable_render(d, nullptr, m, &origin, &e, &e, nullptr, 255), 0);
  ASSERT_EQ(IUnidispDisplayable_render(d, nullptr, left, &origin, &e, &e, nullptr, 255), 0);
  ASSERT_EQ(IUnidispDisplayable_render(d, nullptr, right, &origin, &e, &e, nullptr, 255), 0);
  // Row j of an eye below the extent's top shows picture row 2j (left) or
  // 2j + 1 (right), as the plain screen shows it.
  int inked = 0;
  for (int j = 0; 2 * j + 1 < e.y1 - e.y0; j++)
    for (int x = e.x0; x < e.x1 && e.y0 + j >= 0; x++) {
      uint16_t l = *(uint16_t *)Wasp_Bitmap_pixelAt(&left->colour, x, e.y0 + j);
      uint16_t rr = *(uint16_t *)Wasp_Bitmap_pixelAt(&right->colour, x, e.y0 + j);
      ASSERT_EQ(l, mono[(size_t)(e.y0 + 2 * j) * 80 + x]) << x << "," << j;
      ASSERT_EQ(rr, mono[(size_t)(e.y0 + 2 * j + 1) * 80 + x]) << x << "," << j;
      inked += l != 0xFFFF;
    }
  EXPECT_GT(inked, 200);
  Wasp_Screen_destroy(s);
  Wasp_Screen_destroy(m);
}


// The rig's display is made and given a shadow before GPU rendering
// starts, so that its own screen draws in software; the layer is then drawn
// onto a GPU screen.
class EffectLayerGpu : public GpuTest {
 protected:
  void SetUp() override {
    rig = new Rig;
    Shadow sh = {0x000000, 1, 4, 3, 2, 0};
    EXPECT_EQ(UnidispClient_setShadow(&rig->rect->base, &sh), 0);
    UnidispManager_commitUpdates(rig->root);
    width = 80;
    height = 64;
    GpuTest::SetUp();
  }
  void TearDown() override {
    GpuTest::TearDown();
    delete rig;
  }
  Rig *rig = nullptr;
};

TEST_F(EffectLayerGpu, ThePictureDrawnAsATextureAgreesWithSoftware) {
  Rig &r = *rig;
  IUnidispDisplayable *d = (IUnidispDisplayable *)UnidispClient_queryInterface(&r.rect->base, iidUnidispDisplayable);
  BoundingBox e = r.extent();
  Point origin{20, 10};
  std::vector<uint16_t> soft(80 * 64, 0xFFFF), gpuPx(80 * 64, 0xFFFF);
  Wasp_Screen *s = nullptr, *g = nullptr;
  ASSERT_EQ(Wasp_Screen_create(r.ctx, &s, 80, 64, Pixel_Format_b5g6r5, 96, soft.data()), 0);
  ASSERT_EQ(Wasp_Screen_create(r.ctx, &g, 80, 64, Pixel_Format_b5g6r5, 96, gpuPx.data()), 0);
  Wasp_Screen_setUsingGpu(g, 1);
  ASSERT_EQ(IUnidispDisplayable_render(d, nullptr, s, &origin, &e, &e, nullptr, 255), 0);
  Gpu_beginRendering();
  Gpu_clearScreen(0xFFFFFFFF);
  EXPECT_EQ(IUnidispDisplayable_render(d, nullptr, g, &origin, &e, &e, nullptr, 255), 0);
  Gpu_endRendering();
  std::vector<uint8_t> shot = snapshot();
  writePng(shot, "effect-layer-shadow");
  EXPECT_NE(r.layer->model.texture, nullptr);
  int far = 0, inked = 0;
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 80; x++) {
      uint16_t v = soft[(size_t)y * 80 + x];
      const uint8_t *q = at(shot, x, y);
      inked += v != 0xFFFF;
      // The texture holds b5g6r5 colour: one 5-bit step and 2 levels.
      far += abs(q[0] - (v >> 11) * 255 / 31) > 10 || abs(q[1] - ((v >> 5) & 63) * 255 / 63) > 10 ||
             abs(q[2] - (v & 31) * 255 / 31) > 10;
    }
  EXPECT_GT(inked, 600);
  EXPECT_LE(far, inked / 100) << far << " of " << inked;
  Wasp_Screen_destroy(g);
  Wasp_Screen_destroy(s);
}

} // namespace
