// Wipe and slide frames against expectations that a Python script builds
// with numpy from the transitions' geometry (not from this code): equal
// everywhere but for a one-pixel band along shape edges, exact at progress
// 0 and 1; slides exact.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ui/animation/tests/transition_fixture.h"

namespace {

struct GoldenCase {
  const char *kind; // "wipe" or "slide"
  int32_t parameter;
  int32_t progress;
};

// Runs the script over every case at once; false when python is missing.
bool expectations(const std::vector<GoldenCase> &cases, int w, int h,
                  std::vector<std::vector<uint8_t>> *out) {
  if (access("/usr/bin/python3", X_OK) != 0) return false;
  char path[] = "/tmp/transition-golden-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return false;
  FILE *f = fdopen(fd, "w");
  for (const GoldenCase &c : cases)
    fprintf(f, "%s 0x%x %d %d 0x%x\n", c.kind, (unsigned)c.parameter, w, h, (unsigned)c.progress);
  fclose(f);
  std::string cmd = std::string("/usr/bin/python3 ") + KELDA_TEST_DATA_DIR +
                    "/transition_golden.py < " + path;
  FILE *p = popen(cmd.c_str(), "r");
  if (p == nullptr) {
    unlink(path);
    return false;
  }
  size_t frame = (size_t)w * h * 3;
  bool ok = true;
  for (size_t i = 0; i < cases.size() && ok; i++) {
    std::vector<uint8_t> bytes(frame);
    ok = fread(bytes.data(), 1, frame, p) == frame;
    out->push_back(std::move(bytes));
  }
  int rc = pclose(p);
  unlink(path);
  return ok && rc == 0;
}

void compare(const std::vector<GoldenCase> &cases, int w, int h) {
  std::vector<std::vector<uint8_t>> expected;
  if (!expectations(cases, w, h, &expected)) GTEST_SKIP() << "/usr/bin/python3 with numpy is needed";
  for (size_t i = 0; i < cases.size(); i++) {
    const GoldenCase &c = cases[i];
    SCOPED_TRACE(testing::Message() << c.kind << " 0x" << std::hex << c.parameter << " at 0x"
                                    << c.progress);
    TransitionRig rig(w, h);
    int id = c.kind[0] == 'w' ? FluxModule_Wipe : FluxModule_Slide;
    rig.frame(id, c.parameter, c.progress);
    const uint8_t *img = expected[i].data(), *band = img + (size_t)w * h * 2;
    int wrong = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        size_t k = (size_t)y * w + x;
        uint16_t want = (uint16_t)(img[2 * k] | img[2 * k + 1] << 8);
        if (band[k] || rig.at(x, y) == want) continue;
        if (wrong++ == 0) firstX = x, firstY = y;
      }
    EXPECT_EQ(wrong, 0) << "first at (" << std::dec << firstX << ", " << firstY << ")";
    if (wrong != 0) rig.png("golden-" + std::string(c.kind) + "-" + std::to_string(c.parameter));
  }
}

const int32_t kProgress[] = {0, 0x4000, 0x8000, 0xA3D7, 0x10000};

TEST(TransitionGolden, RectangleWipesEveryEdgeSetCellsAndReversal) {
  std::vector<GoldenCase> cases;
  for (uint32_t edges = 1; edges < 16; edges++)
    for (uint32_t extra : {0x0u, 0x2u, 0x1000u, 0x4000u, 0x5002u})
      for (int32_t p : kProgress) cases.push_back({"wipe", (int32_t)(edges << 8 | extra), p});
  compare(cases, 90, 60);
}

TEST(TransitionGolden, CircleAndDiagonalWipes) {
  std::vector<GoldenCase> cases;
  // Circles: one flag per axis, or both on one axis with one on the other.
  for (uint32_t edges : {0x1u, 0x2u, 0x4u, 0x8u, 0x5u, 0xAu, 0x6u, 0x9u, 0xFu})
    for (uint32_t extra : {0x10u, 0x12u, 0x1010u})
      for (int32_t p : kProgress) cases.push_back({"wipe", (int32_t)(edges << 8 | extra), p});
  // Diagonals: single corners, opposite and adjacent pairs, all four.
  for (uint32_t corners : {0x1u, 0x2u, 0x4u, 0x8u, 0x3u, 0xCu, 0x5u, 0xAu, 0xFu})
    for (uint32_t extra : {0x30u, 0x32u, 0x1030u})
      for (int32_t p : kProgress) cases.push_back({"wipe", (int32_t)(corners << 8 | extra), p});
  compare(cases, 90, 60);
}

TEST(TransitionGolden, SlidesInEveryDirectionAndMode) {
  std::vector<GoldenCase> cases;
  for (int dir = 0; dir < 8; dir++)
    for (int modes : {0x10, 0x20, 0x40, 0x80, 0x50, 0x90, 0x60, 0xA0, 0x00 | 0x40})
      for (int32_t p : kProgress) cases.push_back({"slide", modes | dir, p});
  for (int modes : {0x28, 0x88})
    for (int32_t p : kProgress) cases.push_back({"slide", modes, p});
  compare(cases, 90, 60);
}

} // namespace
