// Effects on the display: the transform client drawing a 512 x 512 content
// through a rotation and a scale (bitmap path, the content cached) beside
// pixman compositing the same picture through the same transform; creating a
// Flux transition instance (both panels captured) beside a plain copy of two
// bitmaps of that size; and one Flux frame (setProgress through the registry
// to a module that copies the incoming capture) against the 16 ms frame.
#include <benchmark/benchmark.h>
#include <math.h>
#include <pixman.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/client.h"
#include "libraries/images/complex_fill.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/rasteriser/wasp_rotate.h"
#include "ui/animation/effect_transform.h"
#include "ui/animation/flux_settings.h"

namespace {

// Times two display effects, each beside a plainer baseline. For the transform, a Content is
// wrapped in a transform client, with a Manager answering for its place, and rendered to a 16-bit
// screen; pixman composites a picture of the same size for comparison. For Flux, FluxRig registers
// CopyModule and holds two Contents, which one benchmark uses to create and destroy instances and
// another to drive one instance through its progress. Contents, managers and rigs live in the
// benchmark's own frame and hold pointers into themselves, so they must stay in place until the
// clients and instances built on them are destroyed.
const int C = 512;           // the content's side
const int SW = 1024, SH = 768; // the screen

// A content client painting 16 bands of colour.
struct Content {
  UnidispClient base;
  IUnidispDisplayable displayable;
  IUnidispShowing showing;
  Point origin;
  BoundingBox area;
};

// The 16 bands are placed from origin and cut to clip, so a caller that asks for a small clip pays
// only for the bands it touches.
int contentRender(void *object, Unidisp_WaspContext *, Wasp_Screen *screen, const Point *origin, const BoundingBox *,
                  const BoundingBox *clip, const UnidispChange *, int) {
  (void)object;
  for (int band = 0; band < 16; band++) {
    // Multiplying before dividing keeps the bands adjoining: with C at 512 each is 32 rows, so
    // band 3 covers rows 96 to 127 below the origin.
    BoundingBox b = {origin->x, origin->y + band * C / 16, origin->x + C, origin->y + (band + 1) * C / 16};
    BoundingBox_intersect(&b, clip);
    // A band wholly outside the clip leaves an empty or inverted box, which must not reach the
    // fill.
    if (b.x0 >= b.x1 || b.y0 >= b.y1) continue;
    BoundingBox up;
    Wasp_Rotate_displayBoxToScreenUp(&b, &up, screen);
    // The shift binds tighter than the or, so only the lowest byte changes from band to band: band
    // 0 gives 0x408000 and band 15 gives 0x4080F0.
    Wasp_Screen_clearRect(screen, Pixel_Format_r8g8b8x8, (uint32_t)(band * 16) | 0x4080u << 8, 255, &up);
  }
  return 0;
}

// The pointers returned lead into the Content itself, so they are valid only as long as it is; an
// interface it lacks gives nullptr.
void *contentQuery(void *object, UnidispIid iid) {
  Content *c = (Content *)object;
  if (iid == iidUnidispDisplayable) return &c->displayable;
  if (iid == iidUnidispShowing) return &c->showing;
  return nullptr;
}

// Clearing comes first, because it would wipe whatever the initialisers set; callbacks not
// assigned below are left null. The object pointers set here refer back to c, so a Content must
// not be copied or moved afterwards.
void initContent(Content *c, int x, int y) {
  memset(c, 0, sizeof *c);
  UnidispClient_initialise(&c->base, contentQuery, [](void *) {});
  c->base.object = c;
  IUnidispDisplayable_defaultInit(&c->displayable, c, contentRender, 0);
  c->showing.object = c;
  c->showing.getFullExtent = [](void *o, Point *origin, BoundingBox *area) {
    *origin = ((Content *)o)->origin;
    *area = ((Content *)o)->area;
    return 0;
  };
  c->origin = {x, y};
  // The area is half open, with the origin as its top left corner: x 200 and y 100 give 200, 100
  // to 712, 612.
  c->area = {x, y, x + C, y + C};
}

// A manager that answers the content's place.
struct Manager {
  UnidispClient base;
  IUnidispManClient manClient;
  BoundingBox extent;
};
// The extent is copied, so a later change to the content's area does not reach the manager. The
// three notifications do nothing; getClientExtent is the only call that answers with data.
void initManager(Manager *m, const BoundingBox &extent) {
  memset(m, 0, sizeof *m);
  UnidispClient_initialise(&m->base, [](void *o, UnidispIid iid) -> void * {
    return iid == iidUnidispManClient ? &((Manager *)o)->manClient : nullptr;
  }, [](void *) {});
  m->base.object = m;
  m->extent = extent;
  IUnidispManClient &r = m->manClient;
  r.object = m;
  r.moveClient = [](void *, UnidispClient *, const Point *, const BoundingBox *) {};
  r.updateClientArea = [](void *, UnidispClient *, const BoundingBox *, const UnidispChange *) {};
  r.updateClientTransparency = [](void *, UnidispClient *) {};
  r.getClientExtent = [](void *o, UnidispClient *, Point *origin, BoundingBox *area) {
    *area = ((Manager *)o)->extent;
    *origin = {area->x0, area->y0};
    return 1;
  };
}

// Builds a rotation with scale in 16.16 fixed point, where 65536 stands for 1, and no translation.
// For 30 degrees and 1.2 the first four values are 68107, 39322, -39322 and 68107: cos gives
// 1.03923 * 65536 and sin gives 0.6 * 65536, each rounded to nearest.
EffectTransform_Matrix62 turn(double degrees, double scale) {
  double r = degrees * M_PI / 180;
  return {(int32_t)lround(cos(r) * scale * 65536), (int32_t)lround(sin(r) * scale * 65536),
          (int32_t)lround(-sin(r) * scale * 65536), (int32_t)lround(cos(r) * scale * 65536), 0, 0};
}

// Everything up to the loop is untimed setup. The content and the manager are locals declared
// before the client, which is destroyed explicitly at the end while both still exist.
void BM_TransformClientRender(benchmark::State &state) {
  Kelda_Context *ctx = KeldaTest_context();
  ComplexFill_initialise(ctx);
  Content content;
  initContent(&content, 200, 100);
  Manager man;
  initManager(&man, content.area);
  UnidispClient *client = nullptr;
  UnidispEffectTransform_create(ctx, &content.base, &content.base, 0, &man.base, &client);
  EffectTransform_Matrix62 m = turn(30, 1.2);
  // The matrix goes by address with its size, 24 bytes for six 32-bit values, so its layout and
  // this number must change together. Sending it before the loop gives the unanimated run its only
  // transform.
  Animatee_sendMessage((Animatee *)UnidispClient_queryInterface(client, iidUnidispAnimatee), 62, (intptr_t)&m, 24);
  Wasp_Screen *screen = nullptr;
  Wasp_Screen_createAlphaAllocate(ctx, &screen, SW, SH, Pixel_Format_b5g6r5, 96, 0);
  IUnidispDisplayable *d = (IUnidispDisplayable *)UnidispClient_queryInterface(client, iidUnidispDisplayable);
  BoundingBox clip = {0, 0, SW, SH};
  Unidisp_WaspContext dc = {};
  // Range 0: the same transform every frame (the prepared fill is reused);
  // 1: the angle moves every frame, as in an animation.
  bool animated = state.range(0) != 0;
  Animatee *a = (Animatee *)UnidispClient_queryInterface(client, iidUnidispAnimatee);
  int step = 0;
  for (auto _ : state) {
    if (animated) {
      // The angle runs from 30 to 39.5 degrees in half-degree steps, then jumps back to 30 on the
      // 21st frame. Building and sending the matrix is part of the measured time.
      m = turn(30 + (step++ % 20) * 0.5, 1.2);
      Animatee_sendMessage(a, 62, (intptr_t)&m, 24);
    }
    // The whole screen is passed both as the area and as the clip, so the caller does not narrow
    // what is drawn.
    int err = IUnidispDisplayable_render(d, &dc, screen, &content.origin, &clip, &clip, nullptr, 255);
    if (err != 0) state.SkipWithError("render failed");
    benchmark::DoNotOptimize(err);
  }
  // An item is one source pixel, 262144 a frame, not a pixel drawn; the pixman benchmark counts
  // the same way, so the two rates can be compared.
  state.SetItemsProcessed(state.iterations() * (int64_t)C * C);
  state.SetLabel(animated ? "512x512, 120 %, angle moving from 30 degrees, bilinear"
                          : "512x512 turned 30 degrees, 120 %, bilinear, repeated");
  UnidispClient_destroy(client);
  Wasp_Screen_destroy(screen);
  ComplexFill_finalise(ctx);
}
BENCHMARK(BM_TransformClientRender)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PixmanTransformComposite(benchmark::State &state) {
  std::vector<uint32_t> src((size_t)C * C);
  // Dividing by 32 first gives the band number, so row 100 is in band 3 and gets 48 in the red
  // byte. The 32 is C / 16 written out and has to follow C.
  for (int y = 0; y < C; y++)
    for (int x = 0; x < C; x++) src[(size_t)y * C + x] = 0xFF004080u | (uint32_t)(y / 32 * 16) << 16;
  std::vector<uint16_t> dst((size_t)SW * SH);
  // pixman draws on the vectors' own memory without copying it, so src and dst must outlive both
  // images. Strides are in bytes: 2048 for the source, and 2048 for the 16-bit destination.
  pixman_image_t *s = pixman_image_create_bits(PIXMAN_a8r8g8b8, C, C, src.data(), C * 4);
  pixman_image_t *d = pixman_image_create_bits(PIXMAN_r5g6b5, SW, SH, (uint32_t *)dst.data(), SW * 2);
  EffectTransform_Matrix62 m = turn(30, 1.2);
  double a = m.a / 65536.0, b = m.b / 65536.0, c = m.c / 65536.0, dd = m.d / 65536.0, det = a * dd - b * c;
  pixman_transform_t t;
  pixman_transform_init_identity(&t);
  t.matrix[0][0] = pixman_double_to_fixed(dd / det);
  t.matrix[0][1] = pixman_double_to_fixed(c / det);
  t.matrix[1][0] = pixman_double_to_fixed(b / det);
  t.matrix[1][1] = pixman_double_to_fixed(a / det);
  pixman_image_set_transform(s, &t);
  pixman_image_set_filter(s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  // Only the part of the screen the turned picture covers (the transform
  // client draws its turned box, not the screen).
  const double corners[4][2] = {{0, 0}, {C, 0}, {0, C}, {C, C}};
  // The limits start inverted so that the first corner replaces all four.
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  for (const auto &p : corners) {
    double x = a * p[0] + c * p[1], y = b * p[0] + dd * p[1];
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  // The box is clamped to the screen, and the + 1 keeps a partly covered last column or row. Here
  // x runs from about -307.2 to 532.1 and y from 0 to 839.3, which gives bx 0, by 0, bw 533 and bh
  // 768.
  int bx = std::max(0, (int)x0), by = std::max(0, (int)y0);
  int bw = std::min(SW, (int)x1 + 1) - bx, bh = std::min(SH, (int)y1 + 1) - by;
  for (auto _ : state) {
    // The source offset equals the destination offset, so the transform is applied to screen
    // coordinates wherever the box begins.
    pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, bx, by, 0, 0, bx, by, bw, bh);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)C * C);
  state.SetLabel("pixman, same picture and transform, bilinear");
  pixman_image_unref(s);
  pixman_image_unref(d);
}
BENCHMARK(BM_PixmanTransformComposite)->Unit(benchmark::kMillisecond);

/* ---- Flux ----------------------------------------------------------------------------------------- */

struct Copy {
  Wasp_Bitmap *a;
};
// The instance data is the incoming bitmap's pointer itself: nothing is allocated or copied. That
// is why copyDestroy has nothing to free, and why the bitmap must remain valid for as long as
// copyProgress may run.
int copyCreate(void **data, uint32_t, int, const void *, Wasp_Bitmap *a, Wasp_Bitmap *, Wasp_Bitmap *, Wasp_Bitmap *,
               Gpu_Texture *, Gpu_Texture *, int, int, int, int, Kelda_Context *) {
  *data = a;
  return 0;
}
void copyDestroy(void *, Kelda_Context *) {}
int acceptAll(uint32_t, const void *, Kelda_Context *) { return 1; }
int noProps(void *, const void *, Kelda_Context *) { return 0; }
int noAdvance(void *, Kelda_Context *, void *) { return 0; }
int noSkip(void *, Kelda_Context *) { return 0; }
// Copies the incoming capture into the drawing context's screen.
void copyProgress(void *data, Kelda_Context *, int32_t, void *drawing) {
  Wasp_Bitmap *a = (Wasp_Bitmap *)data;
  Wasp_Screen *s = ((Unidisp_WaspContext *)drawing)->screen;
  // The smaller height and width win, so neither bitmap is overrun. The factor 2 is the size of a
  // 16-bit pixel, so both sides must use such a format; a 512 x 512 capture copies 512 rows of
  // 1024 bytes. Progress is ignored, so each frame costs the same.
  int rows = a->height < s->colour.height ? a->height : s->colour.height;
  size_t bytes = (size_t)(a->width < s->colour.width ? a->width : s->colour.width) * 2;
  for (int y = 0; y < rows; y++)
    memcpy(s->colour.pixels + (ptrdiff_t)y * s->colour.stride, a->pixels + (ptrdiff_t)y * a->stride, bytes);
}
// The functions are matched by position, so their order must follow FluxModule's fields. The
// registry is given this object's address, and its static storage keeps that valid.
const FluxModule CopyModule = {copyCreate, copyDestroy, acceptAll, noProps, noAdvance, noSkip, copyProgress};

// ctx is declared first and so is set before the constructor body uses it. The incoming content
// reaches Flux as the settings' partner, the outgoing one as an argument to fluxCreate. An
// instance made from a rig has to be destroyed before the rig goes out of scope.
struct FluxRig {
  Kelda_Context *ctx = KeldaTest_context();
  Content incoming, outgoing;
  EffectFluxSettings s;
  Wasp_Screen *screen = nullptr;
  Unidisp_WaspContext dc = {};
  FluxRig() {
    Flux_initialise(ctx);
    Flux_registerModule(ctx, FluxModule_Slide, &CopyModule);
    initContent(&incoming, 0, 0);
    initContent(&outgoing, 0, 0);
    EffectFluxSettings_initialise(&s);
    s.partner = &incoming.base;
    s.width = s.height = C;
    s.type = 0x4000;
    Wasp_Screen_createAlphaAllocate(ctx, &screen, SW, SH, Pixel_Format_b5g6r5, 96, 0);
    dc.screen = screen;
  }
  ~FluxRig() {
    EffectFluxSettings_finalise(&s);
    Wasp_Screen_destroy(screen);
    Flux_finalise(ctx);
  }
};

void BM_FluxCreate(benchmark::State &state) {
  FluxRig r;
  for (auto _ : state) {
    FluxInstance *f = nullptr;
    int err = EffectFluxSettings_fluxCreate(r.ctx, &r.s, C, C, r.screen, &r.dc, &r.outgoing.base, 255, &f);
    if (err != 0 || f == nullptr) state.SkipWithError("no instance");
    benchmark::DoNotOptimize(err);
    // Destroying inside the loop keeps instances from piling up, and its cost counts in the
    // result.
    EffectFluxSettings_fluxDestroy(r.ctx, &r.s, f);
  }
  state.SetLabel("two 512x512 captures and the instance");
}
BENCHMARK(BM_FluxCreate)->Unit(benchmark::kMillisecond);

void BM_TwoBitmapCopies(benchmark::State &state) {
  Wasp_Bitmap *src = nullptr;
  Wasp_Bitmap_create(&src, C, C, Pixel_Format_b5g6r5, 96);
  // Writing the source first makes its memory resident, so the timed copies do not pay for its
  // first touch.
  memset(src->pixels, 0x5A, (size_t)src->stride * C);
  for (auto _ : state) {
    for (int i = 0; i < 2; i++) {
      Wasp_Bitmap *b = nullptr;
      Wasp_Bitmap_createSimilar(&b, src, src->format);
      // One memcpy moves all rows with any padding, which relies on the similar bitmap having the
      // same stride as src.
      memcpy(b->pixels, src->pixels, (size_t)src->stride * C);
      benchmark::DoNotOptimize(b->pixels);
      Wasp_Bitmap_destroy(b);
    }
  }
  state.SetLabel("plain Wasp_Bitmap copies of the two captures");
  Wasp_Bitmap_destroy(src);
}
BENCHMARK(BM_TwoBitmapCopies)->Unit(benchmark::kMillisecond);

void BM_FluxFrame(benchmark::State &state) {
  FluxRig r;
  FluxInstance *f = nullptr;
  EffectFluxSettings_fluxCreate(r.ctx, &r.s, C, C, r.screen, &r.dc, &r.outgoing.base, 255, &f);
  // Skipping before the loop makes it run no iterations, so setProgress is not called with a null
  // instance.
  if (f == nullptr) state.SkipWithError("no instance");
  int32_t progress = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    Flux_setProgress(f, r.ctx, progress, &r.dc);
    // The step is 273 and the mask wraps it within 16 bits: the 241st call gets 65520, and the
    // next gets 65793 - 65536 = 257.
    progress = (progress + 0x111) & 0xFFFF;
    benchmark::ClobberMemory();
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EffectFluxSettings_fluxDestroy(r.ctx, &r.s, f);
  // The share of a 60 Hz frame (16 ms) one setProgress takes, in per cent.
  state.counters["frame_percent"] = state.iterations() ? seconds / state.iterations() / 0.016 * 100 : 0;
  state.SetLabel("setProgress of a 512x512 copy module");
}
BENCHMARK(BM_FluxFrame)->Unit(benchmark::kMicrosecond);

} // namespace
