// Effect lists and the effect display clients on a 1024 x 600 b5g6r5
// picture: one tone-curve pass through an effect list beside
// Tonemap_bitmap alone (the list's own overhead), and a three-effect list;
// a frame of a 512 x 512 content drawn through the effect cache from its
// image beside the same frame drawn uncached; a frame of the content as a
// plane turned in 3D with a reflection, from the plane's kept buffer.
#include <benchmark/benchmark.h>
#include <string.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/client.h"
#include "libraries/display/effect_list.h"
#include "libraries/images/image_cache.h"
#include "libraries/pixelcores/tonemap.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/rasteriser/wasp_rotate.h"
#include "ui/animation/effects/effect_3d.h"
#include "ui/animation/effects/effect_cache.h"

namespace {

// The content has to fit the picture at the place frames() puts it: 200 + 512 = 712 is within 1024
// and 40 + 512 = 552 is within 600. A larger C would be clipped and less of it drawn.
const int W = 1024, H = 600, C = 512;

// The caller owns the bitmap and destroys it.
Wasp_Bitmap *picture() {
  Wasp_Bitmap *b = nullptr;
  Wasp_Bitmap_create(&b, W, H, Pixel_Format_b5g6r5, 96);
  for (int y = 0; y < H; y++) {
    uint16_t *row = (uint16_t *)(void *)Wasp_Bitmap_pixelAt(b, 0, y);
    // The sum wraps at 16 bits: x = 1023, y = 599 gives 66071, stored as 535.
    for (int x = 0; x < W; x++) row[x] = (uint16_t)(x * 64 + y);
  }
  return b;
}

void BM_TonemapAlone(benchmark::State &state) {
  Wasp_Bitmap *b = picture();
  Tonemap_Specifier spec;
  Tonemap_resetSpecifier(&spec);
  spec.gamma = 0x18000;
  uint8_t curve[256];
  Tonemap_build(&spec, curve);
  // Source and destination are the same bitmap, so each pass maps the result of the pass before
  // it.
  for (auto _ : state) benchmark::DoNotOptimize(Tonemap_bitmap(curve, b, b));
  state.SetBytesProcessed((int64_t)state.iterations() * W * H * 2);
  Wasp_Bitmap_destroy(b);
}
BENCHMARK(BM_TonemapAlone);

void BM_EffectListToneCurve(benchmark::State &state) {
  Wasp_Bitmap *b = picture();
  EffectList *list = EffectList_create();
  // The effect structs start with their kind and go to EffectList_add by address. The gamma must
  // stay equal to the one in BM_TonemapAlone, or the difference between the two timings is no
  // longer the list's overhead.
  EffectList_ToneCurve tone = {EffectList_Kind_ToneCurve, {}};
  Tonemap_resetSpecifier(&tone.spec);
  tone.spec.gamma = 0x18000;
  EffectList_add(list, &tone, nullptr);
  // Both entries name the one picture, matching the b, b of BM_TonemapAlone.
  Wasp_Bitmap *pair[2] = {b, b};
  for (auto _ : state) benchmark::DoNotOptimize(EffectList_apply(KeldaTest_context(), list, pair, 2));
  state.SetBytesProcessed((int64_t)state.iterations() * W * H * 2);
  EffectList_destroy(list);
  Wasp_Bitmap_destroy(b);
}
BENCHMARK(BM_EffectListToneCurve);

void BM_EffectListTintGreyTone(benchmark::State &state) {
  Wasp_Bitmap *b = picture();
  EffectList *list = EffectList_create();
  EffectList_ColourTint tint = {EffectList_Kind_ColourTint, 8, 0x8080C0};
  // The weights are about 0.299, 0.587 and 0.114 of 65536 and add up to exactly that.
  EffectList_Greyscale grey = {EffectList_Kind_Greyscale, 19595, 38470, 7471};
  EffectList_ToneCurve tone = {EffectList_Kind_ToneCurve, {}};
  Tonemap_resetSpecifier(&tone.spec);
  EffectList_add(list, &tint, nullptr);
  EffectList_add(list, &grey, nullptr);
  EffectList_add(list, &tone, nullptr);
  Wasp_Bitmap *pair[2] = {b, b};
  for (auto _ : state) benchmark::DoNotOptimize(EffectList_apply(KeldaTest_context(), list, pair, 2));
  state.SetBytesProcessed((int64_t)state.iterations() * W * H * 2);
  EffectList_destroy(list);
  Wasp_Bitmap_destroy(b);
}
BENCHMARK(BM_EffectListTintGreyTone);

// A content client painting a 32 x 32 chequer of 16-pixel cells over
// C x C, one fill per cell, as a panel of many small parts would.
struct Content {
  UnidispClient base;
  IUnidispDisplayable displayable;
};

// Draws relative to origin and cuts each cell to clip; the other arguments but the screen are
// ignored. With origin (200, 40), cell i = 33 is cx = 1, cy = 1 and covers x 216 to 232 and y 56
// to 72.
int contentRender(void *, Unidisp_WaspContext *, Wasp_Screen *screen, const Point *origin, const BoundingBox *,
                  const BoundingBox *clip, const UnidispChange *, int) {
  const int cell = C / 32;
  for (int i = 0; i < 32 * 32; i++) {
    int cx = i % 32, cy = i / 32;
    BoundingBox b = {origin->x + cx * cell, origin->y + cy * cell, origin->x + (cx + 1) * cell,
                     origin->y + (cy + 1) * cell};
    BoundingBox_intersect(&b, clip);
    // The far edges are exclusive, so equal edges already mean nothing is left of the cell.
    if (b.x0 >= b.x1 || b.y0 >= b.y1) continue;
    BoundingBox up;
    Wasp_Rotate_displayBoxToScreenUp(&b, &up, screen);
    // cx * 8 and cy * 8 reach 248 at most and stay within their own bytes. Cell (1, 2) gives
    // 0x401008, and as 1 + 2 divides by 3 it is drawn with 160 rather than 255.
    Wasp_Screen_clearRect(screen, Pixel_Format_r8g8b8x8, (uint32_t)(cx * 8) | (uint32_t)(cy * 8) << 8 | 0x400000u,
                          (cx + cy) % 3 ? 255u : 160u, &up);
  }
  return 0;
}

// Interfaces are told apart by the address of their id. The answer points into the Content itself,
// so it is good only as long as the Content lives.
void *contentQuery(void *object, UnidispIid iid) {
  return iid == iidUnidispDisplayable ? &((Content *)object)->displayable : nullptr;
}

void initContent(Content *c) {
  memset(c, 0, sizeof *c);
  // The finaliser does nothing because the Content is a local of the benchmark and holds no memory
  // of its own.
  UnidispClient_initialise(&c->base, contentQuery, [](void *) {});
  // contentQuery casts this pointer back to a Content, so it must be set before the client is
  // queried.
  c->base.object = c;
  IUnidispDisplayable_defaultInit(&c->displayable, c, contentRender, 0);
}

void frames(benchmark::State &state, UnidispClient *client) {
  Kelda_Context *ctx = KeldaTest_context();
  // Declared before the screen that draws into it, and still alive when that screen is destroyed.
  std::vector<uint16_t> pixels((size_t)W * H);
  Wasp_Screen *screen = nullptr;
  Wasp_Screen_create(ctx, &screen, W, H, Pixel_Format_b5g6r5, 96, pixels.data());
  IUnidispDisplayable *d = (IUnidispDisplayable *)UnidispClient_queryInterface(client, iidUnidispDisplayable);
  Point origin = {200, 40};
  BoundingBox box = {200, 40, 200 + C, 40 + C}, all = {0, 0, W, H};
  Unidisp_WaspContext dc = {};
  // No frame is drawn before the loop, so whatever a client prepares on its first render is part
  // of the timing.
  for (auto _ : state) benchmark::DoNotOptimize(IUnidispDisplayable_render(d, &dc, screen, &origin, &box, &all, nullptr, 255));
  state.SetItemsProcessed((int64_t)state.iterations());
  Wasp_Screen_destroy(screen);
}

void BM_EffectCacheFrame(benchmark::State &state) {
  Kelda_Context *ctx = KeldaTest_context();
  ImageCache_initialise(ctx);
  Content content;
  initContent(&content);
  UnidispClient *client = nullptr;
  UnidispEffectCache_create(ctx, &content.base, &content.base, nullptr, (int)state.range(0), &client);
  frames(state, client);
  // The client goes first, while the content it was created over and the image cache both still
  // exist.
  UnidispClient_destroy(client);
  ImageCache_finalise(ctx);
  state.SetLabel(state.range(0) ? "cached" : "uncached");
}
BENCHMARK(BM_EffectCacheFrame)->Arg(2)->Arg(0);

void BM_Effect3DFrame(benchmark::State &state) {
  Kelda_Context *ctx = KeldaTest_context();
  ImageCache_initialise(ctx);
  Content content;
  initContent(&content);
  UnidispClient *client = nullptr;
  UnidispEffect3D_create(ctx, &content.base, &content.base, nullptr, &client);
  // The effect's own state is reached through the client's object pointer, to place the plane
  // without a layout pass. The numbers must agree with the origin and box in frames().
  UnidispEffect3D *e = (UnidispEffect3D *)client->object;
  e->origin = {200, 40};
  e->extent = {200, 40, 200 + C, 40 + C};
  Animatee *a = (Animatee *)UnidispClient_queryInterface(client, iidUnidispAnimatee);
  Matrix turn;
  Matrix_setYRotationMatrix(&turn, 25 << 16);
  Animatee_sendMessage(a, Effect3D_Perspective, 0x3E80000, 0); // 1000
  Animatee_sendMessage(a, Effect3D_Reflection, state.range(0), 0);
  // The matrix is passed as an address with its size; turn stays in scope until the benchmark
  // ends.
  Animatee_sendMessage(a, Effect3D_Transform, (intptr_t)&turn, (int32_t)sizeof turn);
  // Set once more so that the frames start from this position whatever the three messages did to
  // it.
  e->origin = {200, 40};
  e->extent = {200, 40, 200 + C, 40 + C};
  frames(state, client);
  UnidispClient_destroy(client);
  ImageCache_finalise(ctx);
  state.SetLabel(state.range(0) ? "reflection" : "plane");
}
BENCHMARK(BM_Effect3DFrame)->Arg(0)->Arg(160);

} // namespace
