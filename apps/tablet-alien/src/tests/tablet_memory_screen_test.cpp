// The headless memory screen against the GL path: the same engine buffer
// gives the same screenshot bytes and the same snapshot either way.
#include <EGL/egl.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "apps/tablet-alien/platform/tablet_platform.h"
#include "apps/tablet-alien/src/tablet_memory_screen.h"
#include "apps/tablet-alien/src/tablet_opengles.h"
#include "apps/tablet-alien/src/tests/engine_double.h"
#include "apps/tablet-alien/src/tests/gl_test_support.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/alien_gpu.h"

namespace {

const int Side = 256;

std::vector<unsigned char> fileBytes(const std::string &path) {
  std::vector<unsigned char> bytes;
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  unsigned char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  fclose(f);
  return bytes;
}

// What one way of showing the screen produced.
struct Shown {
  std::vector<unsigned char> png;      // the screenshot file's bytes
  std::vector<unsigned char> rgbx;     // a snapshot of the whole frame
  std::vector<uint16_t> rgb565;        // a snapshot of its bottom 8 rows
  bool hadGl = false;                  // a GL context existed meanwhile
};

class MemoryScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestGpu_keepDriverLoaded();
    ac = KeldaTest_host();
    savedWidth = ac->screenWidth;
    savedHeight = ac->screenHeight;
  }
  void TearDown() override {
    ac->screenWidth = savedWidth;
    ac->screenHeight = savedHeight;
    KeldaTest_resetEntries();
  }

  // Shows buffer on a headless window of Side x Side, through GL or memory.
  Shown show(bool memory, const void *buffer, QuarelScreenFormat format, int width, int height, int stride) {
    Shown shown;
    TabletPlatform_Options options = {};
    options.backend = TabletPlatform_Backend_Headless;
    options.width = Side;
    options.height = Side;
    EXPECT_EQ(TabletPlatform_initialise(&options), 0);
    EXPECT_EQ(memory ? Tablet_initialiseMemoryScreen(ac) : Tablet_initialiseOpenGLES(ac), 0);
    EXPECT_EQ(ac->screenWidth, Side);
    EXPECT_EQ(ac->screenHeight, Side);
    shown.hadGl = ac->glContext != nullptr;
    std::string path = "/tmp/memory-screen-" + std::to_string(getpid()) + ".png";
    TabletPlatform_requestScreenshot(path.c_str());
    Tablet_showScreenBuffer(ac, buffer, format, width, height, stride);
    shown.png = fileBytes(path);
    unlink(path.c_str());
    shown.rgbx.assign((size_t)Side * Side * 4, 0x5A);
    AlienGpu_getDisplaySnapshot(ac, shown.rgbx.data(), QuarelScreenFormat_r8g8b8x8, Side, Side, Side * 4);
    shown.rgb565.assign((size_t)Side * 8, 0x5A5A);
    AlienGpu_getDisplaySnapshot(ac, shown.rgb565.data(), QuarelScreenFormat_b5g6r5, Side, 8, Side * 2);
    Tablet_finaliseOpenGLES(ac);
    Tablet_finaliseMemoryScreen(ac);
    EXPECT_EQ(ac->glContext, nullptr);
    EXPECT_EQ(ac->memoryScreen, nullptr);
    TabletPlatform_finalise();
    return shown;
  }

  Alien_Context *ac = nullptr;
  int savedWidth = 0, savedHeight = 0;
};

// Every 5-6-5 value once, in rows padded past their pixels; and an 8-bit
// RGB buffer of the same size.
TEST_F(MemoryScreenTest, FramesMatchTheGlPathByteForByte) {
  const int stride = Side * 2 + 6;
  std::vector<unsigned char> b565((size_t)stride * Side, 0xEE);
  for (int y = 0; y < Side; y++)
    for (int x = 0; x < Side; x++) {
      uint16_t v = (uint16_t)(y * Side + x);
      memcpy(&b565[(size_t)y * stride + x * 2], &v, 2);
    }
  std::vector<unsigned char> b8888((size_t)Side * Side * 4);
  for (size_t i = 0; i < b8888.size(); i++) b8888[i] = (unsigned char)(i * 7 + i / 1021);
  struct Case {
    const char *name;
    const void *buffer;
    QuarelScreenFormat format;
    int stride;
  } cases[] = {{"b5g6r5", b565.data(), QuarelScreenFormat_b5g6r5, stride},
               {"r8g8b8x8", b8888.data(), QuarelScreenFormat_r8g8b8x8, Side * 4}};
  for (const Case &c : cases) {
    Shown gl = show(false, c.buffer, c.format, Side, Side, c.stride);
    Shown memory = show(true, c.buffer, c.format, Side, Side, c.stride);
    EXPECT_TRUE(gl.hadGl) << c.name;
    EXPECT_FALSE(memory.hadGl) << c.name;
    ASSERT_FALSE(gl.png.empty()) << c.name;
    EXPECT_TRUE(gl.png == memory.png) << c.name;
    EXPECT_TRUE(gl.rgbx == memory.rgbx) << c.name;
    EXPECT_TRUE(gl.rgb565 == memory.rgb565) << c.name;
  }
  // The 5-6-5 frame's top left pixel is 0 (black), its last 0xFFFF (white);
  // the 5-6-5 snapshot reads the bottom rows back to the values shown.
  Shown memory = show(true, b565.data(), QuarelScreenFormat_b5g6r5, Side, Side, stride);
  EXPECT_EQ(memory.rgbx[0], 0);
  EXPECT_EQ(memory.rgbx[memory.rgbx.size() - 4], 255);
  for (int x = 0; x < Side; x++) EXPECT_EQ(memory.rgb565[(size_t)7 * Side + x], (uint16_t)(0xFF00 + x));
}

// Before the first frame and for formats it cannot take the snapshot
// leaves the buffer alone; a buffer of half the window's size fills it.
TEST_F(MemoryScreenTest, SnapshotsAndStretching) {
  TabletPlatform_Options options = {};
  options.backend = TabletPlatform_Backend_Headless;
  options.width = 4;
  options.height = 2;
  ASSERT_EQ(TabletPlatform_initialise(&options), 0);
  ASSERT_EQ(Tablet_initialiseMemoryScreen(ac), 0);
  EXPECT_EQ(Tablet_initialiseMemoryScreen(ac), -1);
  unsigned char out[4 * 2 * 4];
  memset(out, 0x5A, sizeof out);
  AlienGpu_getDisplaySnapshot(ac, out, QuarelScreenFormat_r8g8b8x8, 4, 2, 16);
  for (unsigned char b : out) EXPECT_EQ(b, 0x5A);
  // 2 x 1 buffer: red, blue.
  uint16_t half[2] = {0xF800, 0x001F};
  Tablet_showScreenBuffer(ac, half, QuarelScreenFormat_b5g6r5, 2, 1, 4);
  AlienGpu_getDisplaySnapshot(ac, out, QuarelScreenFormat_g8, 4, 2, 16);
  AlienGpu_getDisplaySnapshot(ac, out, QuarelScreenFormat_r8g8b8x8, 5, 2, 20);
  for (unsigned char b : out) EXPECT_EQ(b, 0x5A);
  AlienGpu_getDisplaySnapshot(ac, out, QuarelScreenFormat_r8g8b8x8, 4, 2, 16);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 4; x++) {
      const unsigned char *p = &out[(y * 4 + x) * 4];
      EXPECT_EQ(p[0], x < 2 ? 255 : 0) << x << "," << y;
      EXPECT_EQ(p[2], x < 2 ? 0 : 255) << x << "," << y;
    }
  Tablet_finaliseMemoryScreen(ac);
  Tablet_finaliseMemoryScreen(ac);
  TabletPlatform_finalise();
}

} // namespace
