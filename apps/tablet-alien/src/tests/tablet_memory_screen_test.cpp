// The headless memory screen against the GL path: the same engine buffer
// gives the same screenshot bytes either way; without GL no GPU frame is
// drawn, so snapshots read nothing.
#include <EGL/egl.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "apps/tablet-alien/platform/tablet_platform.h"
#include "apps/tablet-alien/src/tablet_memory_screen.h"
#include "apps/tablet-alien/src/tablet_opengles.h"
#include "apps/tablet-alien/src/tests/script_platform.h"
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

  // A headless window of width x height pixels with a memory screen.
  void startMemoryScreen(int width, int height) {
    TabletPlatform_Options options = {};
    options.backend = TabletPlatform_Backend_Headless;
    options.width = width;
    options.height = height;
    ASSERT_EQ(TabletPlatform_initialise(&options), 0);
    ASSERT_EQ(Tablet_initialiseMemoryScreen(ac), 0);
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
    for (unsigned char b : memory.rgbx) ASSERT_EQ(b, 0x5A) << c.name;
    for (uint16_t v : memory.rgb565) ASSERT_EQ(v, 0x5A5A) << c.name;
  }
  // The GL frame's 5-6-5 snapshot reads the bottom rows back to the values
  // shown, and the screenshot's top left pixel is 0 (black), its last
  // 0xFFFF (white).
  Shown gl = show(false, b565.data(), QuarelScreenFormat_b5g6r5, Side, Side, stride);
  for (int x = 0; x < Side; x++) EXPECT_EQ(gl.rgb565[(size_t)7 * Side + x], (uint16_t)(0xFF00 + x));
  std::string path = "/tmp/memory-screen-" + std::to_string(getpid()) + "-check.png";
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(gl.png.data(), 1, gl.png.size(), f);
  fclose(f);
  TestImage image;
  ASSERT_TRUE(TestImage_read(path.c_str(), &image));
  unlink(path.c_str());
  EXPECT_EQ(image.at(0, 0)[0], 0);
  EXPECT_EQ(image.at(Side - 1, Side - 1)[0], 255);
  EXPECT_EQ(image.at(Side - 1, Side - 1)[2], 255);
}

// A buffer of half the window's size fills it, each pixel doubled; frames
// are counted, a format the GL path cannot show is passed over.
TEST_F(MemoryScreenTest, StretchesASmallerBufferOverTheWindow) {
  startMemoryScreen(4, 2);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(Tablet_initialiseMemoryScreen(ac), -1);
  EXPECT_EQ(Tablet_MemoryScreen_frames(ac), 0);
  std::string path = "/tmp/memory-screen-" + std::to_string(getpid()) + "-small.png";
  TabletPlatform_requestScreenshot(path.c_str());
  unsigned char pixel[4] = {};
  Tablet_showScreenBuffer(ac, pixel, QuarelScreenFormat_uyvy, 1, 1, 4);
  EXPECT_EQ(Tablet_MemoryScreen_frames(ac), 0);
  // 2 x 1 buffer: red, blue.
  uint16_t half[2] = {0xF800, 0x001F};
  Tablet_showScreenBuffer(ac, half, QuarelScreenFormat_b5g6r5, 2, 1, 4);
  EXPECT_EQ(Tablet_MemoryScreen_frames(ac), 1);
  TestImage image;
  ASSERT_TRUE(TestImage_read(path.c_str(), &image));
  unlink(path.c_str());
  ASSERT_EQ(image.width, 4);
  ASSERT_EQ(image.height, 2);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 4; x++) {
      EXPECT_EQ(image.at(x, y)[0], x < 2 ? 255 : 0) << x << "," << y;
      EXPECT_EQ(image.at(x, y)[2], x < 2 ? 0 : 255) << x << "," << y;
    }
  Tablet_finaliseMemoryScreen(ac);
  Tablet_finaliseMemoryScreen(ac);
  TabletPlatform_finalise();
}

long long monotonicUs() {
  timespec t = {};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

// Frames of a screen's size, in rows packed and rows with padding, and of a
// row length that is no whole number of the hash's steps: changing any one
// byte of the pixels changes the hash (at a row's start, its end, inside
// and after the last whole step); the padding's bytes do not count.
TEST(FrameHash, EveryPixelByteCountsAndThePaddingDoesNot) {
  const int rowBytes = 1604, rows = 1000;
  for (int stride : {rowBytes, rowBytes + 60}) {
    std::vector<unsigned char> frame((size_t)stride * rows);
    for (size_t i = 0; i < frame.size(); i++) frame[i] = (unsigned char)(i * 7 + i / 4093);
    const uint64_t base = TabletPlatform_hashPixels(frame.data(), rowBytes, rows, stride);
    const size_t last = (size_t)(rows - 1) * stride;
    for (size_t at : {(size_t)0, (size_t)1, (size_t)127, (size_t)128, (size_t)255, (size_t)256, (size_t)rowBytes - 1,
                      (size_t)rowBytes - 5,
                      (size_t)stride * 500 + 1535, last, last + 1536, last + rowBytes - 1}) {
      frame[at] ^= 0x10;
      EXPECT_NE(TabletPlatform_hashPixels(frame.data(), rowBytes, rows, stride), base) << stride << " " << at;
      frame[at] ^= 0x10;
    }
    for (int y = 0; y < rows && stride > rowBytes; y += 333) frame[(size_t)y * stride + rowBytes + 3] ^= 0xFF;
    EXPECT_EQ(TabletPlatform_hashPixels(frame.data(), rowBytes, rows, stride), base) << stride;
  }
}

// A wait's idle answer says when the screen last changed: at the frame that
// first showed the pixels it settled on (here one pixel of the last row),
// not at the redraws after it that show them again with other bytes in the
// rows' padding, as every idle question redraws.
TEST_F(MemoryScreenTest, AnIdleAnswerSaysWhenTheScreenLastChanged) {
  ASSERT_EQ(TestPlatform_startOnScript("0 wait idle 600000\n0 exit\n", 4, 2), 0);
  ASSERT_EQ(Tablet_initialiseMemoryScreen(ac), 0);
  TabletEvent ev;
  ASSERT_EQ(TabletPlatform_getEvent(&ev, 20000), 1);
  ASSERT_EQ(ev.code, TabletScreen_Redraw);
  long ticket = TabletPlatform_idleTicket();
  ASSERT_NE(ticket, 0);
  // 4 x 2 pixels of 5-6-5 in rows of 12 bytes.
  uint16_t grey[12], page[12];
  for (uint16_t &v : grey) v = 0x8410;
  memcpy(page, grey, sizeof page);
  page[6 + 3] = 0; // the last row's last pixel
  Tablet_showScreenBuffer(ac, grey, QuarelScreenFormat_b5g6r5, 4, 2, 12);
  long long before = monotonicUs();
  Tablet_showScreenBuffer(ac, page, QuarelScreenFormat_b5g6r5, 4, 2, 12);
  long long after = monotonicUs();
  for (uint16_t pad = 1; pad <= 3; pad++) {
    page[4] = page[5] = page[10] = page[11] = pad;
    Tablet_showScreenBuffer(ac, page, QuarelScreenFormat_b5g6r5, 4, 2, 12);
  }
  EXPECT_EQ(Tablet_MemoryScreen_frames(ac), 5);
  testing::internal::CaptureStderr();
  TabletPlatform_reportIdle(ticket);
  std::string err = testing::internal::GetCapturedStderr();
  const char *line = strstr(err.c_str(), "tablet-platform: idle; the screen last changed at ");
  ASSERT_NE(line, nullptr) << err;
  long long ms = 0, part = 0, us = 0;
  ASSERT_EQ(sscanf(line, "tablet-platform: idle; the screen last changed at %lld.%lld ms (monotonic %lld us)", &ms,
                   &part, &us),
            3)
      << err;
  EXPECT_GE(us, before) << err;
  EXPECT_LE(us, after) << err;
  ASSERT_EQ(TabletPlatform_getEvent(&ev, 20000), 1);
  EXPECT_EQ(ev.code, TabletNavigator_Exit);
  Tablet_finaliseMemoryScreen(ac);
  TabletPlatform_finalise();
}

// A frame that updates an area is told from the one before by the rows of
// that area, whose y counts up from the buffer's bottom row as the engine's
// update rectangles do; a frame of another size is compared whole.
TEST_F(MemoryScreenTest, AnAreaUpdateChangesTheScreenWhenItsOwnRowsChange) {
  startMemoryScreen(4, 4);
  ASSERT_FALSE(HasFatalFailure());
  // 4 x 4 pixels of 5-6-5 in rows of 10 bytes, top row first.
  uint16_t frame[20];
  for (uint16_t &v : frame) v = 0x8410;
  auto show = [&](int y, int h) { Tablet_MemoryScreen_showArea(ac, frame, QuarelScreenFormat_b5g6r5, 4, 4, 10, 0, y, 4, h); };
  const long first = TabletPlatform_screenChanges();
  show(0, 4);
  EXPECT_EQ(TabletPlatform_screenChanges(), first + 1) << "the first frame";
  struct Step {
    int pixel; // changed before the frame, or -1
    int y, h;  // the area's rows, from the bottom
    int changes;
  } steps[] = {
      {0, 3, 1, 1},      // the top row's first pixel, in an area of the top row
      {-1, 3, 1, 0},     // the same again
      {15, 0, 1, 1},     // the bottom row's last pixel, in an area of the bottom row
      {6, 1, 2, 1},      // the second row, in an area of the middle rows
      {-1, 0, 4, 0},     // the whole again, unchanged
      {-1, -2, 9, 0},    // an area reaching past the buffer
  };
  long seen = first + 1;
  for (const Step &st : steps) {
    if (st.pixel >= 0) frame[(st.pixel / 4) * 5 + st.pixel % 4] ^= 0xFFFF;
    show(st.y, st.h);
    EXPECT_EQ(TabletPlatform_screenChanges(), seen + st.changes) << st.pixel << " " << st.y << " " << st.h;
    seen = TabletPlatform_screenChanges();
  }
  // Two rows only, of the same bytes: another size, compared whole.
  Tablet_MemoryScreen_showArea(ac, frame, QuarelScreenFormat_b5g6r5, 4, 2, 10, 0, 0, 0, 0);
  EXPECT_EQ(TabletPlatform_screenChanges(), seen + 1);
  Tablet_finaliseMemoryScreen(ac);
  TabletPlatform_finalise();
}

} // namespace
