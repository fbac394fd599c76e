// The effect clients on a GPU screen, drawn headless: the effect cache
// draws its child into a texture once and keeps the texture across frames
// whatever the caching flags say; the 3D effect shows its child flat.
#include <gtest/gtest.h>

#include "libraries/gpu/gpu.h"
#include "libraries/gpu/tests/gpu_test_fixture.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "ui/animation/effects/effect_3d.h"
#include "ui/animation/effects/effect_cache.h"
#include "ui/animation/tests/effect_fixture.h"

namespace {

class EffectCacheGpu : public GpuTest {
 protected:
  void SetUp() override {
    width = 80;
    height = 60;
    GpuTest::SetUp();
    if (HasFatalFailure()) return;
    pixels.assign((size_t)width * height, 0);
    ASSERT_EQ(Wasp_Screen_create(ctx, &gpuScreen, width, height, Pixel_Format_b5g6r5, 96, pixels.data()), 0);
    Wasp_Screen_setUsingGpu(gpuScreen, 1);
  }
  void TearDown() override {
    Wasp_Screen_destroy(gpuScreen);
    GpuTest::TearDown();
  }
  std::vector<uint16_t> pixels;
  Wasp_Screen *gpuScreen = nullptr;
};

} // namespace

TEST_F(EffectCacheGpu, KeepsTheTextureEvenWithoutTheCacheBit) {
  RecordingManager man;
  RecordingManager_init(&man);
  PatternClient content;
  PatternClient_init(&content, 10, 10, 40, 30, 0x0000FF);
  UnidispClient *client = nullptr;
  ASSERT_EQ(UnidispEffectCache_create(ctx, &content.base, &content.base, &man.base, 0, &client), 0);
  IUnidispDisplayable *d = (IUnidispDisplayable *)UnidispClient_queryInterface(client, iidUnidispDisplayable);
  Point origin = {10, 10};
  BoundingBox box = {10, 10, 50, 40};
  Unidisp_WaspContext dc = {};
  for (int frame = 0; frame < 2; frame++) {
    Gpu_beginRendering();
    Gpu_clearScreen(0xFFFFFFFF);
    ASSERT_EQ(IUnidispDisplayable_render(d, &dc, gpuScreen, &origin, &box, &box, nullptr, 255), 0);
    Gpu_endRendering();
  }
  EXPECT_EQ(content.renders, 1);
  EXPECT_NE(((UnidispEffectCache *)client->object)->model.texture, nullptr);
  std::vector<uint8_t> shot = snapshot();
  writePng(shot, "effect_cache");
  const uint8_t *in = at(shot, 30, 25), *out = at(shot, 60, 50);
  EXPECT_GT(in[0], 200);
  EXPECT_LT(in[1], 60);
  EXPECT_GT(out[1], 200);
  // An update of the child drops the texture; the next frame draws anew.
  BoundingBox b{0, 0, 5, 5};
  UnidispManager_updateClientArea(client, &content.base, &b, nullptr);
  Gpu_beginRendering();
  ASSERT_EQ(IUnidispDisplayable_render(d, &dc, gpuScreen, &origin, &box, &box, nullptr, 255), 0);
  Gpu_endRendering();
  EXPECT_EQ(content.renders, 2);
  UnidispClient_destroy(client);
}

// On a GPU screen the 3D effect redraws the child's GPU models: the child is
// never drawn flat, and a child without GPU models shows nothing.
TEST_F(EffectCacheGpu, The3DEffectNeverDrawsItsChildFlat) {
  RecordingManager man;
  RecordingManager_init(&man);
  man.origin = {10, 10};
  man.extent = {10, 10, 50, 40};
  PatternClient content;
  PatternClient_init(&content, 10, 10, 40, 30, 0x0000FF);
  content.drawsOnGpu = true;
  UnidispClient *client = nullptr;
  ASSERT_EQ(UnidispEffect3D_create(ctx, &content.base, &content.base, &man.base, &client), 0);
  Matrix turn;
  Matrix_setYRotationMatrix(&turn, 30 << 16);
  ASSERT_EQ(Animatee_sendMessage((Animatee *)UnidispClient_queryInterface(client, iidUnidispAnimatee), 84,
                                 (intptr_t)&turn, (int32_t)sizeof turn),
            1);
  IUnidispDisplayable *d = (IUnidispDisplayable *)UnidispClient_queryInterface(client, iidUnidispDisplayable);
  Point origin = {10, 10};
  BoundingBox all = {0, 0, width, height};
  Unidisp_WaspContext dc = {};
  for (bool answersGpu : {false, true}) {
    content.answersGpu = answersGpu; // the fixture's GPU interface lists no models
    Gpu_beginRendering();
    Gpu_clearScreen(0xFFFFFFFF);
    ASSERT_EQ(IUnidispDisplayable_render(d, &dc, gpuScreen, &origin, &all, &all, nullptr, 255), 0);
    Gpu_endRendering();
    EXPECT_EQ(content.renders, 0);
    std::vector<uint8_t> shot = snapshot();
    const uint8_t *p = at(shot, 30, 25);
    EXPECT_EQ((uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2], 0xFFFFFFu);
  }
  UnidispClient_destroy(client);
}
