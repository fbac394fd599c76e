// The transition modules on a screen drawn by the GPU, headless: each
// module is made from two textures and drawn at exact progress, and its
// frame is compared with the software frame of the same module drawn from
// bitmaps of the same pictures. Ends match exactly (as 5-6-5 pixels);
// frames between them within a mean difference per channel.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "libraries/gpu/gpu.h"
#include "libraries/gpu/tests/gpu_test_fixture.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "ui/animation/tests/transition_fixture.h"
#include "ui/animation/transitions/transition_common.h"

namespace {

const int PW = 96, PH = 64; // the pictures and the screen

struct Case {
  int module;
  int32_t parameter;
  const char *name;
  double meanLimit; // mean difference per 8-bit channel between the ends
  bool startsExact; // false where the first frame is itself drawn in 3D
                    // or by rounded shapes at full size (a few pixels differ)
};

// Every drawing form of the five modules that run on the GPU. Limits: the
// GPU samples stretched and projected pictures a fraction of a pixel apart
// from the software cores and draws round edges smoothly; on these striped
// test pictures a picture drawn one pixel off differs by 40 or more, and a
// wrong picture by 100 or more.
const Case Cases[] = {
    {FluxModule_Dissolve, 0, "dissolve", 3, true},
    {FluxModule_Slide, 0x10, "slide in right", 3, true},
    {FluxModule_Slide, 0x17, "slide in right up", 3, true},
    {FluxModule_Slide, 0x41, "slide out left", 3, true},
    {FluxModule_Slide, 0x52, "push down", 3, true},
    {FluxModule_Slide, 0x28, "stretch open", 20, true},
    {FluxModule_Slide, 0x88, "shrink away", 20, true},
    {FluxModule_Wipe, 0x100, "rectangle left", 3, true},
    {FluxModule_Wipe, 0x302, "rectangle bars, 3 cells", 3, true},
    {FluxModule_Wipe, 0x1500, "rectangle reversed", 3, true},
    {FluxModule_Wipe, 0x4F00, "rectangle four edges", 3, true},
    {FluxModule_Wipe, 0x510, "circle from the corner", 8, true},
    {FluxModule_Wipe, 0xF12, "circles, 3 cells", 12, true},
    {FluxModule_Wipe, 0x1F10, "circle reversed", 8, false},
    {FluxModule_Wipe, 0x120, "triangle left", 8, true},
    {FluxModule_Wipe, 0xF20, "triangles, four edges", 8, true},
    {FluxModule_Wipe, 0x1C20, "triangles reversed", 8, true},
    {FluxModule_Wipe, 0x130, "diagonal top-left", 8, true},
    {FluxModule_Wipe, 0xF30, "diagonal four corners", 8, true},
    {FluxModule_Wipe, 0x1F31, "diagonal reversed, 2 cells", 8, true},
    {FluxModule_Wipe, 0x2450F40, "star turning", 10, true},
    {FluxModule_Wipe, 0x1F40, "star reversed", 10, false},
    {FluxModule_Flip, 0, "flip about y", 20, false},
    {FluxModule_Flip, 0x10, "flip about x", 20, false},
    {FluxModule_Flip, 0x40, "door", 20, false},
    {FluxModule_Flip, 0x80, "cube", 20, false},
    {FluxModule_Flip, 0x100, "page", 20, false},
    {FluxModule_Flip, 0x203, "blinds with reflections", 20, false},
    {FluxModule_Fly, 0, "fly", 20, false},
    {FluxModule_Fly, 0x600, "fly with reflection and shadow", 20, false},
};

class TransitionsGpu : public GpuTest {
 protected:
  void SetUp() override {
    width = PW;
    height = PH;
    GpuTest::SetUp();
    if (HasFatalFailure()) return;
    rig = new TransitionRig(PW, PH);
    pixels.assign((size_t)PW * PH, 0);
    ASSERT_EQ(Wasp_Screen_create(ctx, &gpuScreen, PW, PH, Pixel_Format_b5g6r5, 96, pixels.data()), 0);
    Wasp_Screen_setUsingGpu(gpuScreen, 1);
    dc = Unidisp_WaspContext_create();
    dc->screen = gpuScreen;
    dc->clip = nullptr;
    Gpu_beginRendering();
    inTexture = Gpu_createTexture(rig->inPixels.data(), nullptr, PW, PH, PW, PH, 0, 0, nullptr);
    outTexture = Gpu_createTexture(rig->outPixels.data(), nullptr, PW, PH, PW, PH, 0, 0, nullptr);
    Gpu_endRendering();
    ASSERT_NE(inTexture, nullptr);
    ASSERT_NE(outTexture, nullptr);
  }
  void TearDown() override {
    Gpu_beginRendering();
    Gpu_destroyTexture(inTexture);
    Gpu_destroyTexture(outTexture);
    Gpu_endRendering();
    Unidisp_WaspContext_destroy(dc);
    Wasp_Screen_destroy(gpuScreen);
    delete rig;
    GpuTest::TearDown();
  }

  // The module made from the textures, or null (rc set).
  void *createGpu(int module, int32_t parameter, int *rc) {
    void *data = nullptr;
    Gpu_beginRendering();
    *rc = FluxTransition_ops(module)->create(&data, (uint32_t)parameter, 60, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, inTexture, outTexture, PW, PH, PW, PH, ctx);
    Gpu_endRendering();
    return data;
  }
  void destroyGpu(int module, void *data) {
    Gpu_beginRendering();
    FluxTransition_ops(module)->destroy(data, ctx);
    Gpu_endRendering();
  }

  // The GPU frame at p over white, as bytes R, G, B, spare.
  std::vector<uint8_t> gpuFrame(int module, void *data, int32_t p) {
    Gpu_beginRendering();
    Gpu_clearScreen(0xFFFFFFFF);
    FluxTransition_ops(module)->setProgress(data, ctx, p, dc);
    Gpu_endRendering();
    return snapshot();
  }

  // The software frame of a fresh module at p.
  void softwareFrame(int module, int32_t parameter, int32_t p) {
    rig->clearScreen(0xFFFF);
    rig->frame(module, parameter, p);
  }

  // Mean difference per 8-bit channel and the count of pixels whose
  // 5-6-5 values differ.
  void compare(const std::vector<uint8_t> &shot, double *mean, int *unequal) {
    double sum = 0;
    *unequal = 0;
    for (int y = 0; y < PH; y++)
      for (int x = 0; x < PW; x++) {
        uint16_t v = rig->at(x, y);
        int want[3] = {(v >> 11) << 3 | (v >> 13), ((v >> 5) & 63) << 2 | ((v >> 9) & 3), (v & 31) << 3 | ((v >> 2) & 7)};
        const uint8_t *g = at(shot, x, y);
        for (int k = 0; k < 3; k++) sum += abs(want[k] - g[k]);
        uint16_t got = (uint16_t)((g[0] >> 3) << 11 | (g[1] >> 2) << 5 | g[2] >> 3);
        if (got != v) ++*unequal;
      }
    *mean = sum / (3.0 * PW * PH);
  }

  TransitionRig *rig = nullptr;
  std::vector<uint16_t> pixels;
  Wasp_Screen *gpuScreen = nullptr;
  Unidisp_WaspContext *dc = nullptr;
  Gpu_Texture *inTexture = nullptr, *outTexture = nullptr;
};

TEST_F(TransitionsGpu, FramesMatchTheSoftwareFrames) {
  for (const Case &c : Cases) {
    SCOPED_TRACE(c.name);
    int rc = -1;
    void *data = createGpu(c.module, c.parameter, &rc);
    ASSERT_EQ(rc, 0);
    for (int32_t p : {0, 0x4000, 0x8000, 0xC000, 0x10000}) {
      SCOPED_TRACE(p);
      std::vector<uint8_t> shot = gpuFrame(c.module, data, p);
      softwareFrame(c.module, c.parameter, p);
      double mean;
      int unequal;
      compare(shot, &mean, &unequal);
      char name[64];
      snprintf(name, sizeof name, "transition-%d-%x-%05x", c.module, c.parameter, p);
      writePng(shot, name);
      rig->png(std::string(name) + "-software");
      RecordProperty(name, (int)(mean * 100));
      if (p == 0x10000 || (p == 0 && c.startsExact))
        EXPECT_EQ(unequal, 0) << "mean " << mean << " " << lastPng;
      else
        EXPECT_LT(mean, c.meanLimit) << lastPng;
    }
    destroyGpu(c.module, data);
  }
}

// Page turns work from bitmaps only: made from textures they are refused.
TEST_F(TransitionsGpu, PageTurnsRefuseTextures) {
  for (int module : {FluxModule_PageTurn, FluxModule_PageTurnHQ}) {
    int rc = -1;
    void *data = createGpu(module, 0, &rc);
    EXPECT_EQ(rc, 8);
    EXPECT_EQ(data, nullptr);
  }
}

} // namespace

namespace {

// On a turned screen the frame lands in the same stored pixels as the
// software frame: a picture wider than high, placed away from the corner.
TEST_F(TransitionsGpu, TurnedScreensMatchTheSoftwareFrames) {
  const int w = 40, h = 24;
  TransitionRig soft(w, h, PW, PH);
  Gpu_beginRendering();
  Gpu_Texture *in = Gpu_createTexture(soft.inPixels.data(), nullptr, w, h, w, h, 0, 0, nullptr);
  Gpu_Texture *out = Gpu_createTexture(soft.outPixels.data(), nullptr, w, h, w, h, 0, 0, nullptr);
  Gpu_endRendering();
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  const struct {
    int module;
    int32_t parameter;
    double meanLimit;
  } cases[] = {{FluxModule_Dissolve, 0, 3},   {FluxModule_Slide, 0x10, 3}, {FluxModule_Wipe, 0x302, 3},
               {FluxModule_Wipe, 0xF30, 8},   {FluxModule_Wipe, 0x511, 8}, {FluxModule_Flip, 0x80, 20},
               {FluxModule_Fly, 0x400, 20}};
  for (int rotation : {1, 2, -1})
    for (const auto &c : cases) {
      SCOPED_TRACE(testing::Message() << "rotation " << rotation << " module " << c.module << " parameter 0x"
                                      << std::hex << c.parameter);
      Wasp_Screen_setRotation(gpuScreen, rotation);
      Wasp_Screen_setRotation(soft.screen, rotation);
      dc->originX = soft.dc->originX = 40;
      dc->originY = soft.dc->originY = 40;
      void *data = nullptr;
      Gpu_beginRendering();
      ASSERT_EQ(FluxTransition_ops(c.module)->create(&data, (uint32_t)c.parameter, 60, nullptr, nullptr, nullptr,
                                                     nullptr, nullptr, in, out, w, h, w, h, ctx),
                0);
      Gpu_endRendering();
      for (int32_t p : {0x8000, 0x10000}) {
        std::vector<uint8_t> shot = gpuFrame(c.module, data, p);
        soft.clearScreen(0xFFFF);
        soft.frame(c.module, c.parameter, p);
        double sum = 0;
        int unequal = 0;
        for (int y = 0; y < PH; y++)
          for (int x = 0; x < PW; x++) {
            uint16_t v = soft.at(x, y);
            const uint8_t *g = at(shot, x, y);
            int want[3] = {(v >> 11) << 3 | (v >> 13), ((v >> 5) & 63) << 2 | ((v >> 9) & 3),
                           (v & 31) << 3 | ((v >> 2) & 7)};
            for (int k = 0; k < 3; k++) sum += abs(want[k] - g[k]);
            unequal += (uint16_t)((g[0] >> 3) << 11 | (g[1] >> 2) << 5 | g[2] >> 3) != v;
          }
        double mean = sum / (3.0 * PW * PH);
        writePng(shot, ("turned-" + std::to_string(rotation) + "-" + std::to_string(c.module) + "-" +
                        std::to_string(p)).c_str());
        // A quarter-turned target is the picture's size with its sides
        // exchanged: the last frames stretch the picture into it, and the
        // GPU samples a stretch a fraction of a pixel apart.
        if (p == 0x10000 && rotation == 2)
          EXPECT_EQ(unequal, 0) << lastPng;
        else
          EXPECT_LT(mean, p == 0x10000 ? 20 : c.meanLimit) << lastPng;
      }
      Gpu_beginRendering();
      FluxTransition_ops(c.module)->destroy(data, ctx);
      Gpu_endRendering();
    }
  Wasp_Screen_setRotation(gpuScreen, 0);
  Gpu_beginRendering();
  Gpu_destroyTexture(in);
  Gpu_destroyTexture(out);
  Gpu_endRendering();
}

} // namespace
