// Compositing a full 1280 × 800 screen: 50 rectangle clients (a third of
// them translucent) drawn through the root display client and the default
// manager into an in-memory display, and a full-screen client panned by 8
// pixels (a block copy and one exposed strip). Beside them: the rasteriser
// clearing the same screen and block-copying it by 8 pixels on its own,
// the floor of what compositing can cost.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/display/simple_clients.h"
#include "libraries/rasteriser/screen.h"

namespace {

// Tree puts a root client over an in-memory display, owns the boxes added to it and takes
// everything down again. The two compositing benchmarks commit their scene once before timing,
// then repeat a full redraw or a pan. The two rasteriser benchmarks do without Tree and work on a
// bare pixel vector. All four count W * H items per iteration, so their rates compare as pixels
// per second.
const int W = 1280, H = 800;

struct Host {
  std::vector<uint16_t> pixels = std::vector<uint16_t>((size_t)W * H);
  static void *lock(void *user) { return ((Host *)user)->pixels.data(); }
  static void unlock(void *, UnidispDisplay *) {}
  static void update(void *, int, int, int, int) {}
};

// The display is given the address of host, so a Tree must stay where it was built. host is freed
// only after the destructor body has destroyed the display.
struct Tree {
  Kelda_Context *ctx = KeldaTest_context();
  Host host;
  UnidispDisplay *display = nullptr;
  UnidispClient *constructor = nullptr, *root = nullptr;
  std::vector<UnidispClient *> clients;

  Tree() {
    UnidispDisplay_create(ctx, W, H, 96, Host::lock, Host::unlock, Host::update, nullptr, nullptr,
                          &host, 0, &display);
    UnidispManagerDefaultConstructor_create(0, 0, &constructor);
    UnidispClientDisplay_create(ctx, constructor, &root);
    UnidispManager_displayAttach(root, display);
  }
  // The area's far edges are position plus size: add(100, 50, 80, 60, ...) covers 100, 50 to 180,
  // 110. The top byte of colour is the alpha. The client is also recorded for the destructor to
  // remove.
  UnidispClient *add(int x, int y, int w, int h, uint32_t colour, int z) {
    UnidispClient *c = nullptr;
    UnidispClientBox_create(ctx, root, w, h, colour, 0, &c);
    Point o{x, y};
    BoundingBox a{x, y, x + w, y + h};
    UnidispManager_addClient(root, c, 4, nullptr, z, &o, &a);
    clients.push_back(c);
    return c;
  }
  ~Tree() {
    // Clients leave the root before they are destroyed, and the display is detached before the
    // root goes. The constructor is destroyed last, as the root was created from it.
    for (UnidispClient *c : clients) {
      UnidispManager_removeClient(root, c);
      UnidispClient_destroy(c);
    }
    UnidispDisplay_destroy(UnidispManager_displayDetach(root));
    UnidispClient_destroy(root);
    UnidispClient_destroy(constructor);
  }
};

void BM_Composite50(benchmark::State &state) {
  Tree t;
  // The fixed seed gives the same 50 rectangles on each run, so results can be compared.
  std::mt19937 rng(52);
  t.add(0, 0, W, H, 0xff404040, -1);
  for (int i = 0; i < 50; i++) {
    // Widths run from 80 to 479 and heights from 60 to 359. W - w is thus at least 801 and H - h
    // at least 441, so both remainders are valid and each rectangle lies wholly on the screen.
    int w = 80 + (int)(rng() % 400), h = 60 + (int)(rng() % 300);
    int x = (int)(rng() % (W - w)), y = (int)(rng() % (H - h));
    // Indices 0, 3, up to 48 are translucent, 17 of the 50.
    uint32_t alpha = i % 3 == 0 ? 0x80000000u : 0xff000000u;
    t.add(x, y, w, h, alpha | (rng() & 0xffffff), i);
  }
  // The first drawing of the scene is committed here to keep it out of the timing.
  UnidispManager_commitUpdates(t.root);
  BoundingBox all{0, 0, W, H};
  for (auto _ : state) {
    UnidispManager_updateDisplayArea(t.root, &all);
    UnidispManager_commitUpdates(t.root);
  }
  state.SetItemsProcessed(state.iterations() * W * H);
}
BENCHMARK(BM_Composite50)->Unit(benchmark::kMicrosecond);

void BM_PanFullScreen8(benchmark::State &state) {
  Tree t;
  t.add(0, 0, W, H, 0xff404040, -1);
  UnidispClient *page = t.add(0, 0, W, H, 0xff80a0c0, 0);
  UnidispManager_commitUpdates(t.root);
  int dir = 8;
  for (auto _ : state) {
    UnidispManager_panClient(t.root, page, dir, 0);
    UnidispManager_commitUpdates(t.root);
    // Reversing the direction makes the pans cancel in pairs, so the page does not drift off the
    // screen however many iterations run.
    dir = -dir;
  }
  state.SetItemsProcessed(state.iterations() * W * H);
}
BENCHMARK(BM_PanFullScreen8)->Unit(benchmark::kMicrosecond);

// The rasteriser alone: one clear of the screen.
void BM_RasteriserClear(benchmark::State &state) {
  Kelda_Context *ctx = KeldaTest_context();
  std::vector<uint16_t> pixels((size_t)W * H);
  Wasp_Screen *s = nullptr;
  Wasp_Screen_create(ctx, &s, W, H, Pixel_Format_b5g6r5, 96, pixels.data());
  for (auto _ : state)
    Wasp_Screen_clearRgb(s, 0x404040);
  Wasp_Screen_destroy(s);
  state.SetItemsProcessed(state.iterations() * W * H);
}
BENCHMARK(BM_RasteriserClear)->Unit(benchmark::kMicrosecond);

// The rasteriser alone: the screen block-copied by 8 pixels.
void BM_RasteriserBlockCopy8(benchmark::State &state) {
  Kelda_Context *ctx = KeldaTest_context();
  std::vector<uint16_t> pixels((size_t)W * H);
  Wasp_Screen *s = nullptr;
  Wasp_Screen_create(ctx, &s, W, H, Pixel_Format_b5g6r5, 96, pixels.data());
  // Named for the way the pixels move: right is columns 0 to 1271, copied to x = 8, and left is
  // columns 8 to 1279, copied to x = 0. Both copies are 1272 by 800 pixels.
  BoundingBox right{0, 0, W - 8, H}, left{8, 0, W, H};
  int flip = 0;
  for (auto _ : state) {
    if (flip ^= 1)
      Wasp_Screen_blockCopy(s, &right, 8, 0);
    else
      Wasp_Screen_blockCopy(s, &left, 0, 0);
  }
  Wasp_Screen_destroy(s);
  state.SetItemsProcessed(state.iterations() * W * H);
}
BENCHMARK(BM_RasteriserBlockCopy8)->Unit(benchmark::kMicrosecond);

} // namespace
