/*
 * Drives the tablet's OpenGL ES layer on a small headless surface and judges it by pixels read
 * back, GL state and screenshot files. The fixture starts the platform and then the GL layer for
 * each test, and all tests work through the host context `ac`. Image and buffer work runs between
 * beginImageUpdates and endImageUpdates, drawing between beginRendering and endRendering. No EGL
 * context is current after endRendering, so the direct GL queries sit inside such a pair.
 */
#include <EGL/egl.h>
#include <GLES/gl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "apps/tablet-alien/platform/tablet_platform.h"
#include "apps/tablet-alien/src/tablet_events.h"
#include "apps/tablet-alien/src/tablet_opengles.h"
#include "apps/tablet-alien/src/tests/gl_test_support.h"
#include "apps/tablet-alien/src/tests/engine_double.h"
#include "apps/tablet-alien/src/tests/script_platform.h"
#include "libraries/core/tests/support/test_support.h"

namespace {

// The headless back-end with a 64 x 48 off-screen surface.
class AlienGpuTest : public ::testing::Test {
 protected:
  // If an ASSERT fails here, the test body is skipped but TearDown still runs. The platform has to
  // be up before the GL layer, which draws on it.
  void SetUp() override {
    TestGpu_keepDriverLoaded();
    ac = KeldaTest_host();
    // Kept before initialisation overwrites both fields with 64 and 48; TearDown writes them back.
    savedWidth = ac->screenWidth;
    savedHeight = ac->screenHeight;
    TabletPlatform_Options options = {};
    options.backend = TabletPlatform_Backend_Headless;
    options.width = 64;
    options.height = 48;
    ASSERT_EQ(TabletPlatform_initialise(&options), 0);
    ASSERT_EQ(Tablet_initialiseOpenGLES(ac), 0);
    ASSERT_EQ(ac->screenWidth, 64);
    ASSERT_EQ(ac->screenHeight, 48);
    // Drops any engine calls recorded so far, so a test counts from 0. The rotation test needs
    // this when it expects exactly one call.
    KeldaTest_resetEntries();
  }
  // Undoes SetUp in reverse order: the GL layer goes first, while the platform under it still
  // exists.
  void TearDown() override {
    Tablet_finaliseOpenGLES(ac);
    EXPECT_EQ(ac->glContext, nullptr);
    TabletPlatform_finalise();
    ac->screenWidth = savedWidth;
    ac->screenHeight = savedHeight;
    KeldaTest_resetEntries();
  }
  // The process id keeps test runs going on at the same time apart. Within one process the path is
  // the same each time, so the tests unlink the file once it is read.
  std::string shotPath() {
    return std::string("/tmp/alien-gpu-") + std::to_string(getpid()) + ".png";
  }

  Alien_Context *ac = nullptr;
  int savedWidth = 0, savedHeight = 0;
};

TEST_F(AlienGpuTest, TexturedQuadReadsBack) {
  AlienGpu_beginImageUpdates(ac);
  unsigned texture = TestGpu_makeQuadTexture(ac);
  AlienGpu_endImageUpdates(ac);
  ASSERT_NE(texture, 0u);

  std::string path = shotPath();
  // The request has to be pending when the frame ends. The file is read straight after
  // endRendering, with no waiting, so it must be complete when that call returns.
  TabletPlatform_requestScreenshot(path.c_str());
  AlienGpu_beginRendering(ac);
  AlienGpu_clearScreen(ac, 0x000000FF);
  TestGpu_drawQuad(ac, texture, 64, 48);
  AlienGpu_endRendering(ac);
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);

  TestImage image;
  ASSERT_TRUE(TestImage_read(path.c_str(), &image));
  unlink(path.c_str());
  EXPECT_EQ(image.width, 64);
  EXPECT_EQ(image.height, 48);
  TestGpu_expectQuadrants(image);

  // Deleting a texture needs a current context and endRendering has left none, hence a second
  // update pair.
  AlienGpu_beginImageUpdates(ac);
  AlienGpu_destroyImage(ac, texture);
  AlienGpu_endImageUpdates(ac);
}

// A frame drawn on the GPU while a script's wait for idle runs counts as a
// change of the screen when its pixels differ from the frame before, and
// not when they are the same: the wait sees a window's frames as it sees a
// memory screen's. Outside a wait no frame is read back.
TEST_F(AlienGpuTest, FramesDrawnWhileAWaitRunsTellTheWaitWhetherTheScreenChanged) {
  auto frame = [&](Quarel_ColourRgba colour) {
    AlienGpu_beginRendering(ac);
    AlienGpu_clearScreen(ac, colour);
    AlienGpu_endRendering(ac);
  };
  // No script is running yet, so this frame is not read back and the counter stays at 0.
  frame(0xFF0000FF);
  EXPECT_EQ(TabletPlatform_screenChanges(), 0) << "a frame read back outside a wait";
  // Only the platform is restarted, now on a script. The GL layer stays as SetUp left it, and the
  // frames below go through the same `ac`.
  TabletPlatform_finalise();
  ASSERT_EQ(TestPlatform_startOnScript("0 wait idle 60000\n", 64, 48), 0);
  TabletEvent event;
  ASSERT_EQ(TabletPlatform_getEvent(&event, 0), 1); // the wait's first question
  // The frames count only while the wait runs, so it must be under way before the first one is
  // drawn.
  ASSERT_NE(TabletPlatform_idleTicket(), 0);
  // `changes` is the running total, not the change per frame. The first red counts although red
  // was drawn earlier, because that frame was never read back: 1. Green differs: 2. Green again is
  // equal: still 2. Red differs from green: 3.
  const struct {
    Quarel_ColourRgba colour;
    long changes;
  } frames[] = {{0xFF0000FF, 1}, {0x00FF00FF, 2}, {0x00FF00FF, 2}, {0xFF0000FF, 3}};
  for (const auto &k : frames) {
    frame(k.colour);
    EXPECT_EQ(TabletPlatform_screenChanges(), k.changes) << std::hex << k.colour;
  }
}

// A refusal is told by the return value 0. GL keeps an error flag set until glGetError reads it,
// so a leftover would turn up in some later, unrelated check.
TEST_F(AlienGpuTest, ImageRefusalsLeaveNoError) {
  AlienGpu_beginImageUpdates(ac);
  unsigned char pixel[4] = {0xFF, 0xFF, 0, 0};
  unsigned rgb565 = AlienGpu_createImage(ac, QuarelScreenFormat_b5g6r5, 1, 1, pixel);
  EXPECT_NE(rgb565, 0u);
  EXPECT_NE(AlienGpu_createImage(ac, QuarelScreenFormat_g8, 1, 1, pixel), 0u);
  EXPECT_EQ(AlienGpu_createImage(ac, QuarelScreenFormat_ycbcr444, 1, 1, pixel), 0u);
  EXPECT_EQ(AlienGpu_createImage(ac, QuarelScreenFormat_b5g6r5, 0, 1, pixel), 0u);

  // Larger than the GPU takes: refused, nothing fatal, no error left over.
  unsigned width = 0, height = 0;
  // Either out pointer may be null; each call asks for one side only.
  AlienGpu_getMaxImageSize(ac, nullptr, &height);
  AlienGpu_getMaxImageSize(ac, &width, nullptr);
  ASSERT_GT(width, 0u);
  EXPECT_EQ(width, height);
  // The refusal is for the size, one pixel too wide, and not for the null pixels: RenderToTexture
  // creates an image from null.
  EXPECT_EQ(AlienGpu_createImage(ac, QuarelScreenFormat_g8, (int)width + 1, 1, nullptr), 0u);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

  // The image is 1 x 1, so only the first update fits. The next one ends at x = 1 + 1 = 2, past
  // the edge, the third brings another format than the image's, and the last has no pixels, which
  // an update needs though a create does not.
  EXPECT_EQ(AlienGpu_updateImage(ac, rgb565, QuarelScreenFormat_b5g6r5, 0, 0, 1, 1, pixel), 1);
  EXPECT_EQ(AlienGpu_updateImage(ac, rgb565, QuarelScreenFormat_b5g6r5, 1, 0, 1, 1, pixel), 0);
  EXPECT_EQ(AlienGpu_updateImage(ac, rgb565, QuarelScreenFormat_uyvy, 0, 0, 1, 1, pixel), 0);
  EXPECT_EQ(AlienGpu_updateImage(ac, rgb565, QuarelScreenFormat_b5g6r5, 0, 0, 1, 1, nullptr), 0);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

  // Vertex buffers: the size must fit the layout unless it is custom.
  float data[10] = {};
  AlienVertexFormat xyzuv = (AlienVertexFormat)(AlienVertexFormat_XYZ | AlienVertexFormat_TexUV);
  // Three position floats and two texture floats make 20 bytes a vertex, so two vertices need 40
  // and 36 is refused. The custom layout takes 7 vertices in 13 bytes, since there is no known
  // vertex size to check against.
  EXPECT_EQ(AlienGpu_createVertexBuffer(ac, xyzuv, 2, 36, data), 0u);
  unsigned vb = AlienGpu_createVertexBuffer(ac, xyzuv, 2, 40, data);
  EXPECT_NE(vb, 0u);
  unsigned custom = AlienGpu_createVertexBuffer(ac, AlienVertexFormat_Custom, 7, 13, data);
  EXPECT_NE(custom, 0u);
  AlienGpu_destroyVertexBuffer(ac, vb);
  AlienGpu_destroyVertexBuffer(ac, custom);
  // 0 is what a failed create returns, so destroying it has to be accepted.
  AlienGpu_destroyVertexBuffer(ac, 0);
  AlienGpu_destroyImage(ac, rgb565);
  AlienGpu_endImageUpdates(ac);

  // Snapshots only in the formats they can be written in, and only when the
  // row length holds a row.
  unsigned char snapshot[16];
  // The 0x5A pattern shows any byte a refused snapshot writes. In the first call the row length of
  // 8 is ample, so the format is the reason; in the second, 2 pixels of 4 bytes need 8 and 7 is
  // one short.
  memset(snapshot, 0x5A, sizeof snapshot);
  AlienGpu_getDisplaySnapshot(ac, snapshot, QuarelScreenFormat_g8, 2, 2, 8);
  AlienGpu_getDisplaySnapshot(ac, snapshot, QuarelScreenFormat_r8g8b8x8, 2, 2, 7);
  for (unsigned char b : snapshot) EXPECT_EQ(b, 0x5A);
}

TEST_F(AlienGpuTest, SnapshotReadsTheFrameTopRowFirst) {
  AlienGpu_beginRendering(ac);
  AlienGpu_clearScreen(ac, 0x0000FFFF);
  // The top rows (GL's last) in red.
  AlienGpu_enableScreenClipping(ac, 0, 40, 64, 8);
  // A GL clear obeys the scissor box, so red fills GL rows 40 to 47 and the rows below stay blue.
  AlienGpu_clearScreen(ac, 0xFF0000FF);
  AlienGpu_disableScreenClipping(ac);
  AlienGpu_endRendering(ac);
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);

  unsigned char rgbx[64 * 48 * 4];
  // Taken with no context current, and it has to leave none current. GL counts rows from the
  // bottom while the snapshot starts at the top, so red must come first and blue in row 47.
  AlienGpu_getDisplaySnapshot(ac, rgbx, QuarelScreenFormat_r8g8b8x8, 64, 48, 64 * 4);
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
  EXPECT_EQ(rgbx[0], 255);
  EXPECT_EQ(rgbx[2], 0);
  const unsigned char *bottom = &rgbx[47 * 64 * 4];
  EXPECT_EQ(bottom[0], 0);
  EXPECT_EQ(bottom[2], 255);

  // Red sits in the top five bits (0xF800) and blue in the low five (0x001F).
  uint16_t rgb565[64 * 48];
  AlienGpu_getDisplaySnapshot(ac, rgb565, QuarelScreenFormat_b5g6r5, 64, 48, 64 * 2);
  EXPECT_EQ(rgb565[0], 0xF800);
  EXPECT_EQ(rgb565[47 * 64], 0x001F);
}

TEST_F(AlienGpuTest, StateAndClearing) {
  AlienGpu_beginRendering(ac);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 64);
  EXPECT_EQ(viewport[3], 48);

  // Red 0xFF, alpha 0x80: the colour buffer gets full red.
  AlienGpu_clearScreen(ac, 0xFF000080);
  unsigned char px[4];
  glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 0);
  EXPECT_EQ(px[2], 0);
  // The alpha is checked in the clear state, not in the pixel: 0x80 is 128, so 128/255, about
  // 0.502.
  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_FLOAT_EQ(clear[3], 128.0f / 255.0f);

  // Drawing without a vertex buffer draws nothing.
  AlienGpu_setModelVertexBuffer(ac, 0, AlienVertexFormat_XYZ, 0);
  // Green would show up in the pixel if the model were drawn after all; it has to stay red.
  AlienGpu_setModelColour(ac, 0x00FF00FF);
  AlienGpu_drawModel(ac, AlienPrimitiveType_TriangleList);
  glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 0);

  AlienGpu_setBlendMode(ac, AlienBlendMode_SrcAlpha, AlienBlendMode_OneMinusSrcAlpha);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  // The factor 11 comes right after a valid pair and must leave blending on. None as the first
  // factor turns it off, even with One as the second.
  AlienGpu_setBlendMode(ac, AlienBlendMode_One, (AlienBlendMode)11);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  AlienGpu_setBlendMode(ac, AlienBlendMode_None, AlienBlendMode_One);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));

  AlienGpu_setCullMode(ac, AlienCullMode_Front);
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  // Culling was on from the call before and has to stay on with the value 7; None turns it off.
  AlienGpu_setCullMode(ac, (AlienCullMode)7);
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  AlienGpu_setCullMode(ac, AlienCullMode_None);
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));

  AlienGpu_setDepthTest(ac, AlienDepthMode_LessOrEqual);
  GLint func = 0;
  glGetIntegerv(GL_DEPTH_FUNC, &func);
  EXPECT_EQ(func, GL_LEQUAL);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  AlienGpu_setDepthTest(ac, AlienDepthMode_None);
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));

  // Four different numbers, so swapped arguments would show in the box, which GL returns as x, y,
  // width, height.
  AlienGpu_enableScreenClipping(ac, 1, 2, 3, 4);
  GLint box[4];
  glGetIntegerv(GL_SCISSOR_BOX, box);
  EXPECT_EQ(box[0], 1);
  EXPECT_EQ(box[3], 4);
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  AlienGpu_disableScreenClipping(ac);
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  AlienGpu_endRendering(ac);
}

// The image starts without pixels and gets its content by being drawn into. The screen is cleared
// to black in between, so green at the centre can only come from the texture.
TEST_F(AlienGpuTest, RenderToTexture) {
  AlienGpu_beginImageUpdates(ac);
  unsigned target = AlienGpu_createImage(ac, QuarelScreenFormat_r8g8b8x8, 16, 16, nullptr);
  AlienGpu_endImageUpdates(ac);
  ASSERT_NE(target, 0u);

  std::string path = shotPath();
  AlienGpu_beginRendering(ac);
  AlienGpu_setRenderTarget(ac, target);
  AlienGpu_clearScreen(ac, 0x00FF00FF);
  // Target 0 leads drawing back to the screen; without it the quad would be drawn into the very
  // texture it samples.
  AlienGpu_setRenderTarget(ac, 0);
  EXPECT_EQ(ac->glContext->glesContext.renderTarget, 0);
  AlienGpu_clearScreen(ac, 0x000000FF);
  TestGpu_drawQuad(ac, target, 64, 48);
  TabletPlatform_requestScreenshot(path.c_str());
  AlienGpu_endRendering(ac);

  TestImage image;
  ASSERT_TRUE(TestImage_read(path.c_str(), &image));
  unlink(path.c_str());
  const unsigned char *p = image.at(32, 24);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 255);
  EXPECT_EQ(p[2], 0);
  AlienGpu_beginImageUpdates(ac);
  AlienGpu_destroyImage(ac, target);
  AlienGpu_endImageUpdates(ac);
}

// A quarter turn swaps 64 x 48 to 48 x 64, tells the engine once and drops the surface. The next
// beginRendering makes a new one, so the size is queried only after it.
TEST_F(AlienGpuTest, QuarterTurnRecreatesTheSurface) {
  Tablet_rotateScreenBuffer(ac, 90);
  EXPECT_EQ(ac->screenWidth, 48);
  EXPECT_EQ(ac->screenHeight, 64);
  EXPECT_EQ(TabletPlatform_getRotation(), 90);
  ASSERT_EQ(KeldaTest_callCount(), 1);
  KeldaTest_Call call = KeldaTest_call(0);
  EXPECT_STREQ(call.entry, "QuarelScreen_resizeRotate");
  EXPECT_EQ(call.args[0], 48);
  EXPECT_EQ(call.args[1], 64);
  EXPECT_EQ(ac->glContext->eglSurface, EGL_NO_SURFACE);

  AlienGpu_beginRendering(ac);
  EGLint w = 0, h = 0;
  eglQuerySurface(ac->glContext->eglDisplay, ac->glContext->eglSurface, EGL_WIDTH, &w);
  eglQuerySurface(ac->glContext->eglDisplay, ac->glContext->eglSurface, EGL_HEIGHT, &h);
  EXPECT_EQ(w, 48);
  EXPECT_EQ(h, 64);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 48);
  EXPECT_EQ(viewport[3], 64);
  AlienGpu_endRendering(ac);

  // A half turn keeps the size and only asks for a redraw.
  Tablet_rotateScreenBuffer(ac, 270);
  // From 90 to 270 is 180 degrees, so width and height keep their places. Asking for 270 again
  // changes nothing and makes no engine call.
  EXPECT_EQ(ac->screenWidth, 48);
  EXPECT_EQ(TabletPlatform_getRotation(), 270);
  ASSERT_EQ(KeldaTest_callCount(), 2);
  EXPECT_STREQ(KeldaTest_call(1).entry, "QuarelScreen_redraw");
  Tablet_rotateScreenBuffer(ac, 270);
  EXPECT_EQ(KeldaTest_callCount(), 2);
  // TearDown restores the screen size but not the rotation, so it is put back here.
  TabletPlatform_setWindowRotation(0);
}

}  // namespace
