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
