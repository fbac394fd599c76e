// The document display client's direct render of a full 1280 x 800 page of
// text (12-point Liberation Serif, half-inch margins), asked for through the
// manager as a whole-client repaint onto an in-memory display, beside
// DisplayCont_draw of the same laid-out page into a screen of the same size
// (clear to the page colour, then draw). The difference is what the client
// adds: claiming the page, the transform, the manager's walk and the copy
// into the display. Counter: engine bytes allocated after the set-up.
#include "bench/layout_bench.h"

#include <vector>

#include "libraries/display/default_layer.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/docview/edr_display_client.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/event/locking.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/layout/display_cont.h"
#include "libraries/render/renderer.h"

namespace {

// A single View is set up once on the soft thread: a laid-out document, a client showing it on an
// in-memory display, and a separate screen for the container. measure then runs clientRender or
// containerDraw on that thread. Each leaves its elapsed time in view.seconds, with a negative
// value for failure, and measure passes it on as manual time. The hand-over between threads is
// therefore not counted.
const int W = 1280, H = 800, Dpi = 96;
const char *kText =
    "Layout places the words of a paragraph on lines as wide as the column allows, breaking "
    "between words and moving on to the next page when a line no longer fits. Each run of "
    "text is measured with the font it is drawn with, so the lines end where the real glyph "
    "advances say they must.";

// Stands in for a window: lock hands out the address of one W by H block of 16-bit pixels. The
// other two callbacks have nothing to do, as the pixels are not shown anywhere.
struct Host {
  std::vector<uint16_t> colour = std::vector<uint16_t>((size_t)W * H, 0);
  static void *lock(void *user) { return ((Host *)user)->colour.data(); }
  static void unlock(void *, UnidispDisplay *) {}
  static void update(void *, int, int, int, int) {}
};

// Shared by both benchmarks and kept for the life of the process. ok stays false if set-up stops
// at any step, so the other fields may be used only when it is true.
struct View {
  bool ok = false;
  Edr *doc = nullptr;
  Host host;
  Locking_Base *lockBase = nullptr;
  UnidispDisplay *display = nullptr;
  UnidispClient *constructor = nullptr, *top = nullptr, *client = nullptr;
  Wasp_Bitmap *bitmap = nullptr;
  Wasp_Screen *screen = nullptr;
  double seconds = 0;
};
View view;

void setUpView(void *) {
  View &v = view;
  if (!layoutServicesUp()) return;
  if (Wasp_initialise(engine) != 0 || Renderer_initialiseCore(engine) != 0) return;
  Edr_Obj root = nullptr;
  if (!newStyledDocument(&v.doc, &root)) return;
  uint16_t *text = ustrdupchar(kText);
  int length = ustrlen(text);
  Edr_Obj section = nullptr;
  // At 96 dots per inch the section's 13.3333 by 8.3333 inches come to 1280 by 800 pixels, the
  // same as W by H.
  Edr_Primitive_group(v.doc, root, 2, 0, &section);
  // One page exactly one screen large.
  styled(v.doc, section,
         "width:13.3333in; height:8.3333in; margin:0.5in; font-family:'Liberation Serif'; "
         "font-size:12pt");
  for (int i = 0; i < 40; i++) {
    Edr_Obj p = nullptr;
    Edr_Primitive_group(v.doc, section, 2, 0, &p);
    styled(v.doc, p, "display:block");
    Edr_Primitive_text(v.doc, p, 2, nullptr, text, length);
    Edr_Obj_releaseHandle(v.doc, p);
  }
  Pal_Mem_free(text);
  Edr_Obj_releaseHandle(v.doc, section);
  Edr_Obj_releaseHandle(v.doc, root);
  Layout_RestartRequest first = {};
  Edr_readLockDocument(v.doc);
  // The error is looked at only after the read lock is given back, so a failed layout does not
  // leave the document locked.
  int err = Layout_walkEdr(v.doc, &first);
  Edr_readUnlockDocument(v.doc);
  if (err != 0) return;

  if (Locking_Thread_create(engine, &v.lockBase) != 0) return;
  Locking_Base_lock(v.lockBase);
  Point zero{0, 0};
  BoundingBox all{0, 0, W, H};
  // Each step needs the results of the ones before it, and the chain stops at the first failure.
  // displayAttach is tested against 1 where the other calls are tested against 0. The outcome is
  // kept in ok so that the lock is released on both paths.
  bool ok = UnidispDisplay_create(engine, W, H, Dpi, Host::lock, Host::unlock, Host::update,
                                  nullptr, nullptr, &v.host, 0, &v.display) == 0 &&
            UnidispManagerDefaultConstructor_create(0, 0, &v.constructor) == 0 &&
            UnidispClientDisplay_create(engine, v.constructor, &v.top) == 0 &&
            UnidispManager_displayAttach(v.top, v.display) == 1 &&
            UnidispClientEdr_create(engine, v.top, v.doc, 0,
                                    Locking_Base_getCallback(v.lockBase), 1, 0, &v.client) == 0 &&
            UnidispManager_addClient(v.top, v.client, 4, nullptr, 0, &zero, &all) == 0;
  Locking_Base_unlock(v.lockBase);
  if (!ok) return;
  // containerDraw gets a bitmap of its own, so it does not draw into the pixels that Host lends to
  // the display.
  if (Wasp_Bitmap_create(&v.bitmap, W, H, 5, 0x10000) != 0 ||
      Wasp_Screen_createBitmap(engine, &v.screen, v.bitmap) != 0)
    return;
  // The display's resolution, as the client's screens have it.
  Locking_Base_lock(v.lockBase);
  Wasp_Screen_setResolution(v.screen, UnidispManager_getResolution(v.top));
  Locking_Base_unlock(v.lockBase);
  v.ok = true;
}

bool setUp() {
  // A non-null engine is taken to mean that set-up has already been tried, so the second benchmark
  // gets the stored result instead of building another view. This relies on setUp being the first
  // to start the engine in the process.
  if (engine != nullptr) return view.ok;
  if (!engineUp()) return false;
  onSoftThread(setUpView, nullptr);
  return view.ok;
}

// The whole client repainted through its manager.
void clientRender(void *) {
  View &v = view;
  // The clock starts before the lock is taken and stops after it is released, so locking is part
  // of the client's time.
  auto start = Clock::now();
  Locking_Base_lock(v.lockBase);
  BoundingBox all{0, 0, W, H};
  // The order matters: the change is reported first, then the manager works through its pending
  // updates, then they are committed to the display.
  UnidispClient_contentChange(v.client, &all, nullptr);
  UnidispManager_doPendingUpdates(v.top);
  UnidispManager_commitUpdates(v.top);
  Locking_Base_unlock(v.lockBase);
  v.seconds = std::chrono::duration<double>(Clock::now() - start).count();
}

// The same page drawn by the display container alone.
void containerDraw(void *) {
  View &v = view;
  Edr_Layout_Page *page = nullptr;
  // The page is claimed for reading before the clock starts and must be released with the same
  // lock mode on the way out, after a failed draw as well.
  if (Edr_Layout_getPage(&page, v.doc, 0, 0, Edr_Layout_Lock_Read) != 0) {
    v.seconds = -1;
    return;
  }
  Layout_Container *base = Edr_Layout_getPageBase(page);
  const BoundingBox *box = Edr_Layout_docExtent(base);
  // 0x10000 is one in 16.16 fixed point, so the page is neither scaled nor turned. The translation
  // brings the corner (x0, y1) of the page's extent to the origin: an x0 of 100 gives a tx of
  // -100. Without an extent the page is drawn untranslated.
  Wasp_Transform t = {0x10000, 0, 0, 0x10000, 0, 0};
  if (box != nullptr) {
    t.tx = -box->x0;
    t.ty = -box->y1;
  }
  Renderer_Options options;
  Renderer_initialiseOptions(engine, &options);
  options.boxQuality = options.imageQuality = options.pathQuality = options.textQuality = 15;
  BoundingBox clip{0, 0, W, H};
  Point origin{0, 0};
  Unidisp_WaspContext dc = {};
  Unidisp_WaspContext_getDc(nullptr, &dc, v.screen, &origin, &clip, 0);
  // The clip pointer is aimed at the box inside dc before target copies it, so dc has to outlive
  // target.
  dc.clip = &dc.clipBox;
  Renderer_Target target = {dc.screen, dc.clip, dc.originX, dc.originY};
  // Only the clear and the draw are timed. Claiming the page, the transform and the context are
  // left out because they belong to the cost that the client's figure is meant to show.
  auto start = Clock::now();
  Wasp_Screen_clearRgbRect(v.screen, 0xFFFFFF, 255, &clip);
  int err = DisplayCont_draw(engine, base, &t, &target, &options);
  v.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // A failed draw overwrites the time with the negative value that makes measure stop.
  if (err != 0) v.seconds = -1;
  Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
}

void measure(benchmark::State &state, void (*fn)(void *)) {
  if (!setUp()) {
    state.SkipWithError("the view could not be set up");
    return;
  }
  for (auto _ : state) {
    onSoftThread(fn, nullptr);
    if (view.seconds < 0) {
      state.SkipWithError("drawing failed");
      return;
    }
    state.SetIterationTime(view.seconds);
  }
}

void BM_ClientDirectRender(benchmark::State &state) { measure(state, clientRender); }
void BM_DisplayContDraw(benchmark::State &state) { measure(state, containerDraw); }

BENCHMARK(BM_ClientDirectRender)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayContDraw)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
