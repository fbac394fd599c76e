// Step-panning a full-screen document view: a laid-out page of coloured
// blocks larger than a 1280 × 800 screen, shown through the display facade
// and a document view, panned up and down by 8 pixels per step (each step
// a block copy, one exposed strip drawn from the page, and the commit to
// the host screen). Beside it: the rasteriser block-copying the same screen
// by 8 pixels on its own, the floor of any scroll.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/bench_support.h"
#include "libraries/core/screen_db.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/docview/common_dispman.h"
#include "libraries/docview/doc_view.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/start/kelda_start.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/layout/layout.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/render/renderer.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/css.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

// Times one 8-pixel scroll step in two ways at the same screen size. BM_DocViewStepPan8 passes a
// Job to panView on a soft thread; panView builds and lays out the document, joins a HostScreen to
// the display facade and runs the benchmark loop itself, so set-up and teardown stay out of the
// manual times. The Job carries the State in and success back in ok. BM_RasteriserBlockCopy8 uses
// no document, only a context and pixel buffer of its own.
const int W = 1280, H = 800, Dpi = 96;

// Holds one 16-bit value per pixel; base stays null until the first Lock. The screen is given the
// address of base, so filling it on Lock is what makes the pixels reachable. Other operations just
// report success.
struct HostScreen {
  std::vector<uint16_t> pixels = std::vector<uint16_t>((size_t)W * H);
  void *base = nullptr;
  static int control(Kelda_Screen *, void *provider, int op, void *) {
    HostScreen *s = (HostScreen *)provider;
    if (op == Kelda_Screen_Lock) s->base = s->pixels.data();
    return 0;
  }
};

void styled(Edr *doc, Edr_Obj parent, const char *css) {
  Edr_Obj g = nullptr;
  if (Edr_Primitive_group(doc, parent, 2, 0, &g) != 0) return;
  Edr_StyleRule *rule = nullptr;
  if (Edr_StyleRule_create(&rule) == 0) {
    uint16_t *w = ustrdupchar(css);
    css_parseline(engine, w, -1, rule);
    Pal_Mem_free(w);
    Edr_Obj_setGroupInlineStyleRule(doc, g, rule);
  }
  Edr_Obj_releaseHandle(doc, g);
}

// Run over the tree after layout and before the view exists, so that the view starts from objects
// not marked as changed.
int laidOut(Edr *, Edr_Obj obj, int *, int *, void *) {
  obj->flags &= ~(uint32_t)Edr_Flag_Changed;
  return 0;
}

struct Job {
  benchmark::State *state;
  int steps;
  double seconds;
  bool ok;
};

// The view over a page of 16 × 24 inches holding rows of blocks.
void panView(void *data) {
  Job *job = (Job *)data;
  job->ok = false;
  // The benchmark library may call the benchmark several times while settling on an iteration
  // count, so the modules are started once per process. The flag is set last: a failed start is
  // tried again on the next call.
  static bool started = false;
  if (!started) {
    if (Edr_slot(engine)->cde == nullptr && Kelda_Start_subset(engine, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
    Wasp_initialise(engine);
    Renderer_initialiseCore(engine);
    if (engine->properties == nullptr)
      engine->properties = Pal_Properties_initialise(engine, (const uint16_t *)u"bench");
    started = true;
  }
  Pal_Properties_setInt(engine, engine->properties, "RendererRedrawMode", 0x10003, 0);
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  if (Edr_create(engine, &doc, &root) != 0) return;
  Edr_StyleSheet *sheet = nullptr;
  if (Edr_StyleSheet_create(engine, Edr_StyleSheet_Author, &sheet) == 0)
    Edr_StyleData_addStyleSheet(doc->styleData, sheet);
  Edr_Obj section = nullptr;
  Edr_Primitive_group(doc, root, 2, 0, &section);
  {
    // At 96 dots per inch the section is 1536 x 2304 pixels, larger than the 1280 x 800 screen
    // both ways.
    Edr_StyleRule *rule = nullptr;
    Edr_StyleRule_create(&rule);
    uint16_t *w = ustrdupchar("width:16in; height:24in; background-color:#ffffff");
    css_parseline(engine, w, -1, rule);
    Pal_Mem_free(w);
    Edr_Obj_setGroupInlineStyleRule(doc, section, rule);
  }
  static const char *const colours[] = {"#c04040", "#40c040", "#4040c0", "#c0c040"};
  // Forty blocks of half an inch take 20 of the 24 inches. The furthest right edge comes at i =
  // 39: margin 39 % 8 = 7 plus width 2 + 39 % 5 = 6 makes 13 of 16 inches.
  for (int i = 0; i < 40; i++) {
    char css[160];
    snprintf(css, sizeof css,
             "display:block; margin-left:%din; width:%din; height:0.5in; background-color:%s",
             i % 8, 2 + i % 5, colours[i % 4]);
    styled(doc, section, css);
  }
  Edr_readLockDocument(doc);
  // From here err guards each further step, so a failure falls through to the teardown instead of
  // returning early.
  int err = Layout_walkEdr(doc, nullptr);
  Edr_readUnlockDocument(doc);
  if (err == 0) Edr_traverse(doc, laidOut, nullptr, nullptr, 0, root);

  HostScreen host;
  Kelda_Screen *screen = nullptr;
  CommonDispman *f = nullptr;
  UnidispDocView *v = nullptr;
  if (err == 0) err = Kelda_Screen_initialise(engine, &screen);
  if (err == 0) {
    screen->flags |= Kelda_Screen_Flag_Indirect;
    screen->width = W;
    screen->height = H;
    screen->resolution = Dpi;
    screen->base = &host.base;
    screen->control = HostScreen::control;
    screen->provider = &host;
    err = CommonDispman_Unidisp_create(engine, nullptr, screen, 0x808080FFu, &f);
  }
  if (err == 0) err = f->ops.createDocView(f, doc, &v);
  if (err == 0) {
    f->ops.setVisible(f, 1);
    v->ops.pan(v, 0, -64, 0, 0, 0); // room to pan both ways
    // The sign flips after each step, so the moves go 8, -8, 8 and cancel in pairs; the view does
    // not drift to a page edge however long the run.
    int dy = 8;
    for (auto _ : *job->state) {
      auto start = Clock::now();
      v->ops.pan(v, 0, dy, 0, 0, 0);
      job->state->SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
      dy = -dy;
    }
    job->ok = true;
  }
  UnidispDocView_destroy(v);
  CommonDispman_Unidisp_destroy(f);
  Kelda_Screen_finalise(screen);
  Edr_Obj_releaseHandle(doc, section);
  Edr_Obj_releaseHandle(doc, root);
  Edr_destroy(doc);
}

void BM_DocViewStepPan8(benchmark::State &state) {
  if (!engineUp()) {
    state.SkipWithError("soft threads could not start");
    return;
  }
  Job job = {&state, 0, 0, false};
  onSoftThread(panView, &job);
  if (!job.ok) state.SkipWithError("the view could not be made");
  // Counts the whole screen, 1,024,000 pixels a step, though only 1280 x 8 = 10,240 are newly
  // exposed.
  state.SetItemsProcessed(state.iterations() * W * H);
}
BENCHMARK(BM_DocViewStepPan8)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The rasteriser alone: the same screen block-copied by 8 pixels up and
// down.
void BM_RasteriserBlockCopy8(benchmark::State &state) {
  Kelda_Context *ctx = KeldaTest_context();
  std::vector<uint16_t> pixels((size_t)W * H);
  Wasp_Screen *s = nullptr;
  Wasp_Screen_create(ctx, &s, W, H, Pixel_Format_b5g6r5, Dpi, pixels.data());
  // Each box holds 792 rows. The copy takes a destination corner, not a distance: down puts rows 0
  // to 791 at y = 8, up puts rows 8 to 799 at y = 0.
  BoundingBox down{0, 0, W, H - 8}, up{0, 8, W, H};
  int flip = 0;
  for (auto _ : state) {
    if (flip ^= 1)
      Wasp_Screen_blockCopy(s, &down, 0, 8);
    else
      Wasp_Screen_blockCopy(s, &up, 0, 0);
  }
  Wasp_Screen_destroy(s);
  state.SetItemsProcessed(state.iterations() * W * H);
}
BENCHMARK(BM_RasteriserBlockCopy8)->Unit(benchmark::kMicrosecond);

} // namespace
