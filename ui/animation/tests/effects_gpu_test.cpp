// The GPU paths of the display effects, drawn headless: the transform client
// draws its content as a texture through the transform and matches its own
// bitmap drawing; a Flux transition captures both panels as textures and
// makes a one-frame instance.
#include <gtest/gtest.h>

#include <math.h>

#include "libraries/gpu/gpu.h"
#include "libraries/gpu/gpu_maths.h"
#include "libraries/gpu/tests/gpu_test_fixture.h"
#include "libraries/images/complex_fill.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/images/image_cache.h"
#include "ui/animation/effect_transform.h"
#include "ui/animation/effects/effect_3d.h"
#include "ui/animation/flux_settings.h"
#include "ui/animation/tests/effect_fixture.h"

namespace {

const int W = 100, H = 70;

class EffectsGpu : public GpuTest {
 protected:
  void SetUp() override {
    width = W;
    height = H;
    GpuTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(ComplexFill_initialise(ctx), 0);
    pixels.assign((size_t)W * H, 0);
    ASSERT_EQ(Wasp_Screen_create(ctx, &gpuScreen, W, H, Pixel_Format_b5g6r5, 96, pixels.data()), 0);
    Wasp_Screen_setUsingGpu(gpuScreen, 1);
  }
  void TearDown() override {
    Wasp_Screen_destroy(gpuScreen);
    ComplexFill_finalise(ctx);
    GpuTest::TearDown();
  }
  std::vector<uint16_t> pixels;
  Wasp_Screen *gpuScreen = nullptr;
};

// A content that draws itself on GPU screens is rendered into a render
// target (stored upside down); any other is snapshotted in software. Both
// match the bitmap drawing.
TEST_F(EffectsGpu, TransformedTextureMatchesTheBitmapDrawing) {
  for (bool drawsOnGpu : {false, true}) {
  SCOPED_TRACE(drawsOnGpu ? "render target" : "snapshot");
  RecordingManager man;
  RecordingManager_init(&man);
  man.origin = {20, 10};
  man.extent = {20, 10, 60, 40};
  PatternClient content;
  PatternClient_init(&content, 20, 10, 40, 30, 0x0000E0); // red
  content.rects.push_back({{0, 0, 40, 8}, 0xE0E0E0, 255});  // a light band on top
  content.drawsOnGpu = drawsOnGpu;
  UnidispClient *client = nullptr;
  ASSERT_EQ(UnidispEffectTransform_create(ctx, &content.base, &content.base, 0, &man.base, &client), 0);
  double r = 25 * M_PI / 180;
  EffectTransform_Matrix62 m = {(int32_t)lround(cos(r) * 65536), (int32_t)lround(sin(r) * 65536),
                                (int32_t)lround(-sin(r) * 65536), (int32_t)lround(cos(r) * 65536), 15, -5};
  ASSERT_EQ(Animatee_sendMessage((Animatee *)UnidispClient_queryInterface(client, iidUnidispAnimatee), 62,
                                 (intptr_t)&m, 24),
            1);
  IUnidispDisplayable *d = (IUnidispDisplayable *)UnidispClient_queryInterface(client, iidUnidispDisplayable);
  Point origin = {20, 10};
  BoundingBox clip = {0, 0, W, H};
  Unidisp_WaspContext dc = {};

  Gpu_beginRendering();
  Gpu_clearScreen(0xFFFFFFFF);
  ASSERT_EQ(IUnidispDisplayable_render(d, &dc, gpuScreen, &origin, &clip, &clip, nullptr, 255), 0);
  Gpu_endRendering();
  std::vector<uint8_t> shot = snapshot();
  writePng(shot, drawsOnGpu ? "transform-target" : "transform");
  ASSERT_NE(((UnidispEffectTransform *)client->object)->texture, nullptr);
  EXPECT_EQ(Gpu_isTextureInverted(((UnidispEffectTransform *)client->object)->texture), drawsOnGpu ? 1 : 0);
  EXPECT_EQ(content.renders, 1);

  Wasp_Screen *soft = TestScreen_create(ctx, W, H, Pixel_Format_b5g6r5, 0, 0xFFFFFF);
  ASSERT_EQ(IUnidispDisplayable_render(d, &dc, soft, &origin, &clip, &clip, nullptr, 255), 0);
  // Compare away from the edges of the turned content and of its band.
  int compared = 0, differ = 0, inked = 0;
  double c = cos(r), s = sin(r);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      double u = x + 0.5 - 20 - 15, v = 40 - (y + 0.5) + 5;
      double i = c * u + s * v, j = -s * u + c * v; // the inverse turn
      double jd = 30 - j;
      auto near = [](double a, double b) { return fabs(a - b) < 2; };
      bool inside = i > -2 && i < 42 && j > -2 && j < 32;
      if (inside && (near(i, 0) || near(i, 40) || near(jd, 0) || near(jd, 8) || near(jd, 30))) continue;
      compared++;
      uint32_t want = TestScreen_pixel(soft, x, y);
      const uint8_t *p = at(shot, x, y);
      uint32_t got = (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
      if (want != 0xFFFFFF) inked++;
      int worst = 0;
      for (int k = 0; k < 24; k += 8) worst = std::max(worst, abs((int)((got >> k) & 0xFF) - (int)((want >> k) & 0xFF)));
      if (worst > 16) differ++;
    }
  EXPECT_GT(inked, 600);
  EXPECT_GT(compared, W * H / 2);
  EXPECT_EQ(differ, 0) << lastPng;
  // Drawn again, the texture is reused; a content update drops it.
  Gpu_beginRendering();
  ASSERT_EQ(IUnidispDisplayable_render(d, &dc, gpuScreen, &origin, &clip, &clip, nullptr, 255), 0);
  Gpu_endRendering();
  EXPECT_EQ(content.renders, 2); // one for the texture, one for the bitmap above
  BoundingBox b = {0, 0, 1, 1};
  IUnidispManClient_updateClientArea((IUnidispManClient *)UnidispClient_queryInterface(client, iidUnidispManClient),
                                     &content.base, &b, nullptr);
  EXPECT_EQ(((UnidispEffectTransform *)client->object)->texture, nullptr);
  Wasp_Screen_destroy(soft);
  UnidispClient_destroy(client);
  }
}

struct Made {
  int frames = 0;
  Gpu_Texture *a = nullptr, *b = nullptr;
  int widthA = 0, heightB = 0;
} made;
int gpuCreate(void **data, uint32_t, int frames, const void *, Wasp_Bitmap *, Wasp_Bitmap *, Wasp_Bitmap *,
              Wasp_Bitmap *, Gpu_Texture *a, Gpu_Texture *b, int widthA, int, int, int heightB, Kelda_Context *) {
  made.frames = frames;
  made.a = a;
  made.b = b;
  made.widthA = widthA;
  made.heightB = heightB;
  *data = &made;
  return 0;
}

TEST_F(EffectsGpu, FluxCapturesBothPanelsAsTextures) {
  made = Made();
  ASSERT_EQ(Flux_initialise(ctx), 0);
  FluxModule m = {gpuCreate,
                  [](void *, Kelda_Context *) {},
                  [](uint32_t, const void *, Kelda_Context *) { return 1; },
                  [](void *, const void *, Kelda_Context *) { return 0; },
                  [](void *, Kelda_Context *, void *) { return 0; },
                  [](void *, Kelda_Context *) { return 0; },
                  nullptr};
  ASSERT_EQ(Flux_registerModule(ctx, FluxModule_Slide, &m), 0);
  PatternClient incoming, outgoing;
  PatternClient_init(&incoming, 0, 0, 40, 30, 0x00FF00);
  PatternClient_init(&outgoing, 0, 0, 50, 30, 0xFF0000);
  EffectFluxSettings s;
  EffectFluxSettings_initialise(&s);
  s.partner = &incoming.base;
  s.width = 40;
  s.height = 30;
  s.type = 0x4000;
  Unidisp_WaspContext dc = {};
  FluxInstance *instance = nullptr;
  // Captures are made while the display manager draws a frame.
  Gpu_beginRendering();
  int err = EffectFluxSettings_fluxCreate(ctx, &s, 50, 30, gpuScreen, &dc, &outgoing.base, 255, &instance);
  Gpu_endRendering();
  ASSERT_EQ(err, 0);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(made.frames, 1);
  EXPECT_EQ(made.a, s.incomingTexture);
  EXPECT_EQ(made.b, s.outgoingTexture);
  EXPECT_NE(s.incomingTexture, nullptr);
  EXPECT_EQ(s.incomingBitmap, nullptr); // no bitmaps on a GPU screen
  EXPECT_EQ(made.widthA, 40);
  EXPECT_EQ(made.heightB, 30);
  int tw = 0, th = 0;
  Gpu_getTextureSizeInUse(s.outgoingTexture, &tw, &th);
  EXPECT_EQ(tw, 50);
  EXPECT_EQ(th, 30);
  // The textures stay with the settings after the instance goes.
  EffectFluxSettings_fluxDestroy(ctx, &s, instance);
  EXPECT_NE(s.incomingTexture, nullptr);
  EffectFluxSettings_finalise(&s);
  EXPECT_EQ(s.incomingTexture, nullptr);
  Flux_finalise(ctx);
}

} // namespace

namespace {

// The content's own models: one, placed with the identity.
Gpu_Model contentModel;
int addModel(void *, Unidisp_WaspContext *, Wasp_Screen *screen, const Point *, const BoundingBox *, int,
             void *models) {
  EXPECT_EQ(Wasp_Screen_getUsingGpu(screen), 1);
  MatrixF_setIdentityMatrix((MatrixF *)&contentModel.transform);
  contentModel.colour = 0xFF0000FFu;
  Gpu_appendModelToList(&contentModel, (DblList *)models);
  return 1; // all listed, as display clients answer
}

TEST_F(EffectsGpu, DirectModelsAreTurnedAboutTheContentsCorner) {
  RecordingManager man;
  RecordingManager_init(&man);
  man.origin = {20, 10};
  man.extent = {20, 10, 60, 40};
  PatternClient content;
  PatternClient_init(&content, 20, 10, 40, 30, 0x0000E0);
  UnidispClient *client = nullptr;
  ASSERT_EQ(UnidispEffectTransform_create(ctx, &content.base, &content.base, 1, &man.base, &client), 0);
  EffectTransform_Matrix62 quarter = {0, 0x10000, -0x10000, 0, 0, 0};
  Animatee_sendMessage((Animatee *)UnidispClient_queryInterface(client, iidUnidispAnimatee), 62,
                       (intptr_t)&quarter, 24);
  IUnidispDisplayable *d = (IUnidispDisplayable *)UnidispClient_queryInterface(client, iidUnidispDisplayable);
  Point origin = {20, 10};
  BoundingBox clip = {0, 0, W, H};
  Unidisp_WaspContext dc = {};
  // Without a GPU interface nothing is drawn.
  Gpu_beginRendering();
  EXPECT_EQ(IUnidispDisplayable_render(d, &dc, gpuScreen, &origin, &clip, &clip, nullptr, 128), 0);
  Gpu_endRendering();
  EXPECT_EQ(content.renders, 0);
  content.answersGpu = true;
  content.gpu.addModelsToList = addModel;
  Gpu_beginRendering();
  EXPECT_EQ(IUnidispDisplayable_render(d, &dc, gpuScreen, &origin, &clip, &clip, nullptr, 128), 0);
  Gpu_endRendering();
  EXPECT_EQ(content.renders, 0);
  // Turned a quarter about P = (20, 70 - 10 - 30): (x, y) -> (P.x - (y - P.y), P.y + (x - P.x)).
  const float *m = ((MatrixF *)&contentModel.transform)->m;
  EXPECT_FLOAT_EQ(m[0], 0);
  EXPECT_FLOAT_EQ(m[1], 1);
  EXPECT_FLOAT_EQ(m[4], -1);
  EXPECT_FLOAT_EQ(m[5], 0);
  EXPECT_FLOAT_EQ(m[12], 20 + 30);
  EXPECT_FLOAT_EQ(m[13], 30 - 20);
  // Its alpha scaled by the opacity (128 + 1) / 256, premultiplied.
  EXPECT_EQ(contentModel.colour & 0xFF, 0x80u);
  EXPECT_EQ(contentModel.colour >> 24, 0x80u);
  UnidispClient_destroy(client);
}

} // namespace

namespace {

// The 3D plane on a GPU screen: a child without GPU models of its own is
// drawn from one snapshot, kept across frames, through the transform (here
// moved 15 pixels right); a reflection shows it mirrored below a gap,
// darkening downwards.
TEST_F(EffectsGpu, ThreeDPlaneIsDrawnThroughTheCamera) {
  ASSERT_EQ(ImageCache_initialise(ctx), 0);
  RecordingManager man;
  RecordingManager_init(&man);
  man.origin = {20, 10};
  man.extent = {20, 10, 60, 40};
  PatternClient content;
  PatternClient_init(&content, 20, 10, 40, 30, 0x0000E0); // red
  UnidispClient *client = nullptr;
  ASSERT_EQ(UnidispEffect3D_create(ctx, &content.base, &content.base, &man.base, &client), 0);
  Animatee *a = (Animatee *)UnidispClient_queryInterface(client, iidUnidispAnimatee);
  Matrix moved;
  Matrix_setIdentityMatrix(&moved);
  moved.m[12] = 15 << 16;
  ASSERT_EQ(Animatee_sendMessage(a, Effect3D_Alignment, 2, 0), 1);
  ASSERT_EQ(Animatee_sendMessage(a, Effect3D_Transform, (intptr_t)&moved, (int32_t)sizeof moved), 1);
  IUnidispDisplayable *d = (IUnidispDisplayable *)UnidispClient_queryInterface(client, iidUnidispDisplayable);
  Point origin = {20, 10};
  BoundingBox clip = {0, 0, W, H};
  Unidisp_WaspContext dc = {};
  auto frame = [&](int opacity) {
    Gpu_beginRendering();
    Gpu_clearScreen(0xFFFFFFFF);
    EXPECT_EQ(IUnidispDisplayable_render(d, &dc, gpuScreen, &origin, &clip, &clip, nullptr, opacity), 0);
    Gpu_endRendering();
    return snapshot();
  };
  unsigned before = Gpu_getDrawCount();
  std::vector<uint8_t> shot = frame(255);
  writePng(shot, "plane");
  EXPECT_GT(Gpu_getDrawCount(), before);
  EXPECT_EQ(content.renders, 1);
  EXPECT_GT(at(shot, 25, 25)[1], 0xF0); // left of the moved plane: white
  for (auto [x, y] : {std::pair{37, 13}, {70, 37}}) {
    EXPECT_NEAR(at(shot, x, y)[0], 0xE0, 8) << x << "," << y;
    EXPECT_LT(at(shot, x, y)[1], 0x10) << x << "," << y;
  }
  EXPECT_GT(at(shot, 78, 25)[1], 0xF0); // right of it: white
  EXPECT_GT(at(shot, 50, 45)[1], 0xF0); // below it: white
  // Drawn again from the same snapshot, at half opacity.
  shot = frame(128);
  EXPECT_EQ(content.renders, 1);
  EXPECT_NEAR(at(shot, 50, 25)[1], 0x7F, 4);
  // The reflection: a gap of w / 30 rows, then the mirrored plane under an
  // overlay that lets its full strength through at the top.
  ASSERT_EQ(Animatee_sendMessage(a, Effect3D_Reflection, 255, 0), 1);
  shot = frame(255);
  writePng(shot, "plane-reflection");
  const uint8_t *top = at(shot, 50, 42), *low = at(shot, 50, 66);
  EXPECT_GT(top[0], 0xB0);
  EXPECT_LT(top[1], 0x20);
  EXPECT_LT(low[0], top[0] - 0x40);
  EXPECT_LT(low[1], 0x20);
  // A child that adds GPU models of its own is drawn from them: no new
  // snapshot once it has changed.
  content.answersGpu = true;
  content.gpu.addModelsToList = addModel;
  UnidispManager_updateClientArea(client, &content.base, BoundingBox_getMax(), nullptr);
  frame(255);
  EXPECT_EQ(content.renders, 1);
  UnidispClient_destroy(client);
  ImageCache_finalise(ctx);
}

// The texture drawn on a turned screen lands where the bitmap drawing does:
// both compared as stored (unturned) pixels.
TEST_F(EffectsGpu, TurnedScreensMatchTheBitmapDrawing) {
  RecordingManager man;
  RecordingManager_init(&man);
  man.origin = {12, 20};
  man.extent = {12, 20, 52, 50};
  PatternClient content;
  PatternClient_init(&content, 12, 20, 40, 30, 0x0000E0);
  content.rects.push_back({{0, 0, 40, 8}, 0xE0E0E0, 255});
  content.rects.push_back({{0, 8, 10, 30}, 0x00C000, 255});
  UnidispClient *client = nullptr;
  ASSERT_EQ(UnidispEffectTransform_create(ctx, &content.base, &content.base, 0, &man.base, &client), 0);
  EffectTransform_Matrix62 m = {0xE000, 0x4000, -0x4000, 0xE000, 6, -3};
  Animatee_sendMessage((Animatee *)UnidispClient_queryInterface(client, iidUnidispAnimatee), 62, (intptr_t)&m, 24);
  IUnidispDisplayable *d = (IUnidispDisplayable *)UnidispClient_queryInterface(client, iidUnidispDisplayable);
  Point origin = {12, 20};
  Unidisp_WaspContext dc = {};
  for (int rotation : {1, 2, -1}) {
    SCOPED_TRACE(rotation);
    Wasp_Screen_setRotation(gpuScreen, rotation);
    BoundingBox clip = {0, 0, Wasp_Screen_getRotWidth(gpuScreen), Wasp_Screen_getRotHeight(gpuScreen)};
    Gpu_beginRendering();
    Gpu_clearScreen(0xFFFFFFFF);
    ASSERT_EQ(IUnidispDisplayable_render(d, &dc, gpuScreen, &origin, &clip, &clip, nullptr, 255), 0);
    Gpu_endRendering();
    std::vector<uint8_t> shot = snapshot();
    writePng(shot, ("turned" + std::to_string(rotation)).c_str());
    Wasp_Screen *soft = TestScreen_create(ctx, W, H, Pixel_Format_b5g6r5, rotation, 0xFFFFFF);
    ASSERT_EQ(IUnidispDisplayable_render(d, &dc, soft, &origin, &clip, &clip, nullptr, 255), 0);
    Wasp_Screen_setRotation(soft, 0); // read as stored
    int inked = 0, differ = 0;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        uint32_t want = TestScreen_pixel(soft, x, y);
        const uint8_t *p = at(shot, x, y);
        uint32_t got = (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
        if (want != 0xFFFFFF) inked++;
        int worst = 0;
        for (int k = 0; k < 24; k += 8)
          worst = std::max(worst, abs((int)((got >> k) & 0xFF) - (int)((want >> k) & 0xFF)));
        if (worst > 40) differ++;
      }
    EXPECT_GT(inked, 800);
    // Only edge pixels may differ (the GPU does not anti-alias them).
    EXPECT_LT(differ, inked / 8) << lastPng;
    Wasp_Screen_destroy(soft);
  }
  Wasp_Screen_setRotation(gpuScreen, 0);
  UnidispClient_destroy(client);
}

} // namespace
