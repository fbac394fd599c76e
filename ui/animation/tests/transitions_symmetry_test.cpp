// Symmetries of the transitions: the flip's turning quads at half way and at
// mirrored progress, and the page flip's mirrored corners; and the page
// flip's flat part, which covers the whole page outside the fold.
#include <math.h>

#include <vector>

#include "ui/animation/flux.h"
#include "ui/animation/tests/transition_fixture.h"
#include "ui/animation/transitions/page_flip.h"

namespace {

const int W = 64, H = 48;
const uint16_t Background = 0x0001; // in neither picture

// Drawn pixels of a fresh module's frame at p.
std::vector<bool> coverage(int module, int32_t parameter, int32_t p) {
  TransitionRig rig(W, H);
  rig.clearScreen(Background);
  rig.frame(module, parameter, p);
  std::vector<bool> drawn((size_t)W * H);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) drawn[(size_t)y * W + x] = rig.at(x, y) != Background;
  return drawn;
}

// Pixels of a that differ from b mirrored left-right (or top-bottom).
int mismatches(const std::vector<bool> &a, const std::vector<bool> &b, bool leftRight) {
  int n = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++)
      n += a[(size_t)y * W + x] != (leftRight ? b[(size_t)y * W + W - 1 - x] : b[(size_t)(H - 1 - y) * W + x]);
  return n;
}

int count(const std::vector<bool> &a) {
  int n = 0;
  for (bool b : a) n += b;
  return n;
}

// Turning quads: half way the cube shows both faces at 45 degrees, mirror
// images of each other; the flip in place and the page stand edge-on and
// show nothing; and the frame at p mirrors the frame at 1 - p. The software
// cores round projected corners towards zero, so an edge may fall one pixel
// apart on either side of a row or column.
TEST(TransitionSymmetry, FlipsMirrorAtHalfWayAndAcrossIt) {
  struct Case {
    int32_t parameter;
    bool aboutX;
    bool edgeOnAtHalf;
  } cases[] = {{0x00, false, true}, {0x10, true, true}, {0x20, false, true}, {0x80, false, false},
               {0x90, true, false}, {0xA0, false, false}, {0x100, false, true}, {0x110, true, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "parameter 0x" << std::hex << c.parameter);
    bool leftRight = !c.aboutX;
    int lines = leftRight ? H : W;
    std::vector<bool> half = coverage(FluxModule_Flip, c.parameter, 0x8000);
    if (c.edgeOnAtHalf) {
      EXPECT_EQ(count(half), 0);
    } else {
      EXPECT_GT(count(half), W * H / 3);
      EXPECT_LE(mismatches(half, half, leftRight), 4 * lines);
    }
    for (int32_t p : {0x2000, 0x4000}) {
      std::vector<bool> early = coverage(FluxModule_Flip, c.parameter, p);
      std::vector<bool> late = coverage(FluxModule_Flip, c.parameter, 0x10000 - p);
      EXPECT_GT(count(early), W * H / 4) << p;
      EXPECT_LE(mismatches(early, late, leftRight), 4 * lines) << p;
      // Not symmetric in itself: the quad turns away on one side.
      if (p == 0x4000) EXPECT_GT(mismatches(early, early, leftRight), 4 * lines);
    }
  }
}

// Which picture a page-flip pixel shows: 1 the front at its place, 2 the
// back at its place, 0 anything else (flap, tint, shadows).
int region(const std::vector<uint16_t> &screen, int x, int y) {
  uint16_t v = screen[(size_t)y * W + x];
  if (v == outgoingPixel(x, y)) return 1;
  if (v == incomingPixel(x, y)) return 2;
  return 0;
}

struct Flip {
  TransitionRig pics{W, H};
  std::vector<uint16_t> pixels;
  Wasp_Screen *screen = nullptr;
  PageFlip *flip = nullptr;
  Flip(int keepX, int keepY) : pixels((size_t)W * H, 0x1234) {
    EXPECT_EQ(Wasp_Screen_create(KeldaTest_context(), &screen, W, H, Pixel_Format_b5g6r5, 96, pixels.data()), 0);
    EXPECT_EQ(PageFlip_create(&flip, screen, pics.out, nullptr, pics.in, nullptr, 0xE0F0F0, keepX, keepY, 0), 0);
  }
  ~Flip() {
    PageFlip_destroy(flip);
    Wasp_Screen_destroy(screen);
  }
  void at(int32_t x, int32_t y) {
    std::fill(pixels.begin(), pixels.end(), 0x1234);
    PageFlip_setPos(flip, x, y);
    PageFlip_draw(flip);
  }
};

// A corner dragged from the right edge and the same drag from the left edge
// (keep x clear) give mirror images; the same holds top to bottom. The
// pictures lie exactly in place (an opaque screen copies them, blending
// would round them). No pixel of the page is left undrawn: where the fold
// leaves through the side edge the flat part keeps the far corner.
TEST(TransitionSymmetry, PageFlipCornersMirrorAndCoverThePage) {
  const int32_t drags[][2] = {{48, 42}, {40, 30}, {56, 46}, {20, 36}, {0, 36}, {30, 10}};
  for (const auto &d : drags) {
    SCOPED_TRACE(testing::Message() << d[0] << "," << d[1]);
    Flip right(1, 1), left(0, 1), top(1, 0);
    right.at(d[0], d[1]);
    left.at(W - d[0], d[1]); // the corner drawn at the mirrored place
    top.at(d[0], H - d[1]);
    int undrawn = 0, mirrorX = 0, mirrorY = 0, flat = 0;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        for (Flip *f : {&right, &left, &top}) undrawn += f->pixels[(size_t)y * W + x] == 0x1234;
        int r = region(right.pixels, x, y);
        flat += r == 1;
        mirrorX += r != region(left.pixels, W - 1 - x, y);
        mirrorY += r != region(top.pixels, x, H - 1 - y);
      }
    EXPECT_EQ(undrawn, 0);
    EXPECT_GT(flat, W * H / 40);
    // Each polygon edge (fold, flap, shadows) may round one pixel apart in
    // each row or column.
    EXPECT_LE(mirrorX, 4 * H);
    EXPECT_LE(mirrorY, 4 * W);
  }
}

} // namespace
