// Shared by the control tests: an engine context with the component lock,
// an in-memory b5g6r5 host screen under a root display client, a control
// context over it, and helpers that make panels and plain interactive
// controls with a coloured background.
#pragma once

#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/rasteriser/rasteriser_slot.h"
#include "libraries/rasteriser/wasp.h"
#include "ui/component/comp_lock.h"
#include "ui/component/iunknown.h"
#include "ui/controls/panels/panel.h"
#include "ui/controls/graphics/shape.h"

struct ControlsHost {
  int width, height;
  std::vector<uint16_t> colour;
  static void *lock(void *user) { return ((ControlsHost *)user)->colour.data(); }
  static void unlock(void *, UnidispDisplay *) {}
  static void update(void *, int, int, int, int) {}
  static void *none(void *) { return nullptr; }
};

// 0xRRGGBB as the host's 5-6-5 buffer holds it (blue in the low bits).
inline uint16_t ControlsPixel(uint32_t rgb) {
  uint32_t r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
  return (uint16_t)((b >> 3) | (g >> 2) << 5 | (r >> 3) << 11);
}

inline int ControlsDispEng(Kelda_Context *engine, DispEng **out) {
  return DispEng_initialise(engine, out);
}

class ControlsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ctx = KeldaTest_context();
    if (!Rasteriser_slot(ctx)->edgeTuning)
      ASSERT_EQ(Wasp_initialise(ctx), 0);
    before = Pal_Mem_Test_allocatedBytes();
    ASSERT_EQ(VTableManager_initialise(ctx), 0);
    ASSERT_EQ(Comp_initialise(ctx), 0);
  }
  void TearDown() override {
    closeScreen();
    Comp_finalise(ctx);
    VTableManager_finalise(ctx);
    EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
  }
  // A host screen of w × h pixels at the given resolution and a control
  // context over it.
  void openScreen(int w = 160, int h = 120, int resolution = 128, int atomic = 0) {
    host.width = w;
    host.height = h;
    host.colour.assign((size_t)w * h, 0);
    ASSERT_EQ(UnidispDisplay_create(ctx, w, h, resolution, ControlsHost::lock,
                                    ControlsHost::unlock, ControlsHost::update, ControlsHost::none,
                                    ControlsHost::none, &host, 0, &display),
              0);
    ASSERT_EQ(UnidispManagerDefaultConstructor_create(0, 0, &constructor), 0);
    ASSERT_EQ(UnidispClientDisplay_create(ctx, constructor, &root), 0);
    ASSERT_EQ(UnidispManager_displayAttach(root, display), 1);
    features.dispEngInitialise = ControlsDispEng;
    ASSERT_EQ(UIControlContext_initialise(ctx, root, &features, atomic, &uc), 0);
  }
  void closeScreen() {
    if (uc)
      UIControlContext_finalise(uc);
    uc = nullptr;
    if (root) {
      UnidispDisplay_destroy(UnidispManager_displayDetach(root));
      UnidispClient_destroy(root);
    }
    root = nullptr;
    UnidispClient_destroy(constructor);
    constructor = nullptr;
    display = nullptr;
  }
  void commit() { UnidispManager_commitUpdates(root); }
  uint16_t at(int x, int y) const { return host.colour[(size_t)y * host.width + x]; }

  // A plain interactive control (the abstract level made concrete with the
  // unused type number 0), initialised, with a background when colour is
  // not ~0.
  UIControl_Control *leaf(uint32_t colour, int x, int y, int w, int h) {
    UIControl_Control *c = nullptr;
    EXPECT_EQ(UIControl_Control_Internal_make(uc, sizeof(UIControl_Interactive), 0, 40,
                                              UIControl_Interactive_Internal_create,
                                              UIControl_Interactive_Internal_destroy, &c),
              0);
    EXPECT_EQ(UIControl_Control_init(c, uc), 0);
    place(c, colour, x, y, w, h);
    return c;
  }
  UIControl_Panel *panel(uint32_t colour, int x, int y, int w, int h) {
    UIControl_Panel *p = nullptr;
    EXPECT_EQ(UIControl_Panel_create(uc, &p), 0);
    EXPECT_EQ(UIControl_Control_init((UIControl_Control *)p, uc), 0);
    place((UIControl_Control *)p, colour, x, y, w, h);
    return p;
  }
  void place(UIControl_Control *c, uint32_t colour, int x, int y, int w, int h) {
    UIControl_Control_setFlags(c, UIControl_Flag_Snap, UIControl_Flag_Snap);
    if (colour != ~0u) {
      UIControl_Shape *s = nullptr;
      EXPECT_EQ(UIControl_Control_getShape(c, 1, &s), 0);
      UIControl_Shape_setBgColour(s, colour);
    }
    UIControl_Control_setDimensions(c, w, h);
    UIControl_Control_setPosition(c, x, y);
  }
  // A root panel shown on the screen.
  UIControl_Panel *rootPanel(uint32_t colour, int w, int h) {
    UIControl_Panel *p = panel(colour, 0, 0, w, h);
    UIControl_Panel_setRoot(p);
    EXPECT_EQ(UIControl_Panel_show(p, 1), 0);
    return p;
  }
  static void release(void *control) {
    UIControl_Object_destroy((UIControl_Object *)control);
  }

  Kelda_Context *ctx = nullptr;
  size_t before = 0;
  ControlsHost host{0, 0, {}};
  UnidispDisplay *display = nullptr;
  UnidispClient *constructor = nullptr;
  UnidispClient *root = nullptr;
  UIControlContext_Features features{};
  UIControlContext *uc = nullptr;
};
