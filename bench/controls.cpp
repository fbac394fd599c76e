// The control core: an event fired to 100 targets; 2,000 children added to
// a panel and removed again; hit tests in a tree of 500 controls; and full
// frames of a 200-control panel tree drawn through the display manager,
// beside the same manager drawing 200 plain box clients of the same sizes
// and places (the floor of what the controls can cost); and frames of a
// panel of 20 children drawn flat beside the same panel in 3D mode, its
// children turned about y through their operation stacks (snapshot
// textures kept), with the live engine bytes after the frames; and the
// peak engine bytes while such a 3D panel, cached, is drawn beside a
// high-quality page turn between two screen-sized pictures (cap 64 MiB).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/display/simple_clients.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/images/image_cache.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/rasteriser_slot.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "ui/animation/animation_effects.h"
#include "ui/animation/flux.h"
#include "ui/animation/transitions/transition_common.h"
#include "ui/component/comp_lock.h"
#include "ui/component/iunknown.h"
#include "ui/controls/base/control_animation.h"
#include "ui/controls/panels/panel.h"
#include "ui/controls/graphics/shape.h"

namespace {

// Each benchmark works through a Screen of its own, which brings up a display and, on request, the
// control layers above it. The Screen's helpers build and style controls, and whatever is entered
// in its two lists is released by its destructor. Most of the drawing benchmarks share frames,
// which marks the whole area and commits it on each iteration. The plain-client benchmark borrows
// the control grid's places, so both draw the same layout. Where the image cache is used, an inner
// block ends the Screen before the cache is finalised.
const int W = 800, H = 600;

int makeDispEng(Kelda_Context *ctx, DispEng **out) { return DispEng_initialise(ctx, out); }

// Gives the display a plain memory buffer: lock returns its start, while unlock and update do
// nothing, so no time goes into presenting a frame.
struct Host {
  std::vector<uint16_t> pixels = std::vector<uint16_t>((size_t)W * H);
  static void *lock(void *user) { return ((Host *)user)->pixels.data(); }
  static void unlock(void *, UnidispDisplay *) {}
  static void update(void *, int, int, int, int) {}
  static void *none(void *) { return nullptr; }
};

// The display receives the address of host, so a Screen must not be copied or moved. The helpers
// that make controls need uc, and so a Screen built with true.
struct Screen {
  Kelda_Context *ctx = KeldaTest_context();
  Host host;
  UnidispDisplay *display = nullptr;
  UnidispClient *constructor = nullptr, *root = nullptr;
  // Stays null without controls; the destructor reads that as a sign that the control layers were
  // not started.
  UIControlContext *uc = nullptr;
  // Controls to destroy, each entered once. leaf and panel do not enter what they make, so their
  // caller must; rootPanel and grid do it themselves.
  std::vector<UIControl_Control *> controls;
  std::vector<UnidispClient *> boxes;

  explicit Screen(bool withControls) {
    // The shared test context may already have its rasteriser, and the destructor leaves it
    // running for the next Screen.
    if (!Rasteriser_slot(ctx)->edgeTuning)
      Wasp_initialise(ctx);
    UnidispDisplay_create(ctx, W, H, 128, Host::lock, Host::unlock, Host::update, Host::none,
                          Host::none, &host, 0, &display);
    UnidispManagerDefaultConstructor_create(0, 0, &constructor);
    UnidispClientDisplay_create(ctx, constructor, &root);
    UnidispManager_displayAttach(root, display);
    if (withControls) {
      VTableManager_initialise(ctx);
      Comp_initialise(ctx);
      UIControlContext_Features f = {};
      f.dispEngInitialise = makeDispEng;
      // As the control manager starts it: the lock hooks bracket every
      // locked burst of changes with one atomic update of the screen.
      UIControlContext_initialise(ctx, root, &f, 1, &uc);
    }
  }
  ~Screen() {
    // Runs backwards, so children go before the parents entered ahead of them. Testing before
    // decrementing lets the unsigned index end at 0 and copes with an empty list.
    for (size_t i = controls.size(); i-- > 0;)
      UIControl_Object_destroy(&controls[i]->object);
    for (UnidispClient *c : boxes) {
      // A client leaves the root before it is destroyed, so the root does not keep a dead one.
      UnidispManager_removeClient(root, c);
      UnidispClient_destroy(c);
    }
    // The control layers stop in the reverse of their starting order, after the last control and
    // while the root still exists.
    if (uc) {
      UIControlContext_finalise(uc);
      Comp_finalise(ctx);
      VTableManager_finalise(ctx);
    }
    UnidispDisplay_destroy(UnidispManager_displayDetach(root));
    UnidispClient_destroy(root);
    UnidispClient_destroy(constructor);
  }
  // Builds an interactive control by hand from zeroed memory. setVtable has to come before the
  // destroy entry is written, since it supplies the table. The result has no parent yet.
  UIControl_Control *leaf(uint32_t colour, int x, int y, int w, int h) {
    UIControl_Interactive *i =
        (UIControl_Interactive *)Pal_Mem_calloc(1, sizeof(UIControl_Interactive));
    UIControl_Control *c = &i->control;
    UIControl_Object_Internal_setVtable(&c->object, uc, 0, 40);
    UIControl_Interactive_Internal_create(uc, c);
    c->object.vtable->destroy = UIControl_Interactive_Internal_destroy;
    UIControl_Control_init(c, uc);
    style(c, colour, x, y, w, h);
    return c;
  }
  UIControl_Control *panel(uint32_t colour, int x, int y, int w, int h) {
    UIControl_Panel *p = nullptr;
    UIControl_Panel_create(uc, &p);
    UIControl_Control *c = (UIControl_Control *)p;
    UIControl_Control_init(c, uc);
    style(c, colour, x, y, w, h);
    return c;
  }
  // Shared by leaf and panel, so both kinds get the same flag, a plain background colour, a size
  // and a place. The place is relative to the parent, as grid's sums show.
  void style(UIControl_Control *c, uint32_t colour, int x, int y, int w, int h) {
    UIControl_Control_setFlags(c, UIControl_Flag_Snap, UIControl_Flag_Snap);
    UIControl_Shape *s = nullptr;
    UIControl_Control_getShape(c, 1, &s);
    UIControl_Shape_setBgColour(s, colour);
    UIControl_Control_setDimensions(c, w, h);
    UIControl_Control_setPosition(c, x, y);
  }
  // Covers the whole display and is shown at once. It is entered before its children, which makes
  // it the last to be destroyed.
  UIControl_Control *rootPanel() {
    UIControl_Control *top = panel(0x202020, 0, 0, W, H);
    UIControl_Panel_setRoot((UIControl_Panel *)top);
    UIControl_Panel_show((UIControl_Panel *)top, 1);
    controls.push_back(top);
    return top;
  }
  // A tree of panels in a grid (cols × rows), each holding leaves in a
  // row; every control (panels too) keeps its place for a box client
  // copy. Returns the number of controls.
  int grid(int cols, int rows, int leavesEach, std::vector<BoundingBox> *places) {
    UIControl_Control *top = rootPanel();
    places->push_back(BoundingBox{0, 0, W, H});
    // Whole-number cells: 5 × 4 gives 160 × 150, and 10 × 5 gives 80 × 120.
    int pw = W / cols, ph = H / rows;
    // The fixed seed gives the same offsets and colours on every run, so timings compare like with
    // like.
    std::mt19937 rng(7);
    for (int r = 0; r < rows; r++)
      for (int c = 0; c < cols; c++) {
        // Each panel is inset by 2 on every side, which leaves a gap of 4 between neighbours.
        int px = c * pw + 2, py = r * ph + 2;
        UIControl_Control *p = panel(0x808080, px, py, pw - 4, ph - 4);
        UIControl_Container_add(top, p);
        controls.push_back(p);
        places->push_back(BoundingBox{px, py, px + pw - 4, py + ph - 4});
        // Dividing by one more than the number of leaves keeps the row inside its panel. With
        // 160-wide cells and 9 leaves, lw is 156 / 10 = 15, and the last leaf spans 122 to 135 of
        // 156.
        int lw = (pw - 4) / (leavesEach + 1);
        for (int i = 0; i < leavesEach; i++) {
          // The offset is drawn before the colour, in separate statements, which fixes the order
          // of random numbers. ly lies between 2 and 9. The colour mask keeps 5, 6 and 5 bits, so
          // a 5-6-5 screen can hold the colour exactly.
          int lx = 2 + i * lw, ly = 2 + (int)(rng() % 8);
          UIControl_Control *l = leaf((uint32_t)rng() & 0xF8FCF8, lx, ly, lw - 2, ph / 2);
          UIControl_Container_add(p, l);
          controls.push_back(l);
          // Places are in screen coordinates, so the panel's origin is added to the leaf's
          // relative one. Each control adds one place, in the same order as controls.
          places->push_back(BoundingBox{px + lx, py + ly, px + lx + lw - 2, py + ly + ph / 2});
        }
      }
    return (int)controls.size();
  }
};

// Adds to the counter that its target registered as user, so each target's calls are counted
// apart.
uint32_t countEvent(void *user, UIControl_Control *, const UIControl_Event *) {
  ++*(int64_t *)user;
  return 1;
}

void BM_EventTo100Targets(benchmark::State &state) {
  Screen s(true);
  UIControl_Control *c = s.leaf(0x808080, 0, 0, 10, 10);
  s.controls.push_back(c);
  int64_t calls = 0;
  std::vector<int64_t> users(100);
  for (int i = 0; i < 100; i++) {
    // Each target points at its own element of users. The vector has its full size beforehand, as
    // growing it would move the counters.
    UIControl_EventTarget t = {&users[i], 1, 0x800, 0, countEvent};
    UIControl_Control_setEventTarget(c, &t, 1);
  }
  // Carries the same 1 and 0x800 that the targets were registered with.
  UIControl_Event e = {1, 0x800, 0, {}};
  for (auto _ : state)
    benchmark::DoNotOptimize(UIControl_Control_fireEvent(c, &e));
  // Items come from the calls that really happened, so a target that was not reached lowers the
  // figure instead of being assumed.
  for (int64_t u : users)
    calls += u;
  state.SetItemsProcessed(calls);
}
BENCHMARK(BM_EventTo100Targets);

void BM_AddAndRemoveChildren(benchmark::State &state) {
  Screen s(true);
  UIControl_Control *top = s.rootPanel();
  std::vector<UIControl_Control *> kids;
  const int n = (int)state.range(0);
  for (int i = 0; i < n; i++) {
    // Children are made and entered once, outside the timing; the loop only links and unlinks
    // them. The remainders keep them on screen: child 100 sits at x 700 % 700 = 0 and y 1300 % 500
    // = 300.
    kids.push_back(s.leaf(0x808080, (i * 7) % 700, (i * 13) % 500, 20, 20));
    s.controls.push_back(kids.back());
  }
  for (auto _ : state) {
    // One lock spans all the adds and a second one all the removals, so an iteration makes two
    // bursts of changes rather than one for each child.
    Comp_lock(s.ctx);
    for (UIControl_Control *k : kids)
      UIControl_Container_add(top, k);
    Comp_unlock(s.ctx);
    Comp_lock(s.ctx);
    // Takes the last child added first and leaves the panel empty, which the next iteration needs
    // before it can add the same children again.
    for (size_t i = kids.size(); i-- > 0;)
      UIControl_Container_remove(top, kids[i]);
    Comp_unlock(s.ctx);
  }
  // An item is one child, added and removed once.
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AddAndRemoveChildren)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_HitTestIn500Controls(benchmark::State &state) {
  Screen s(true);
  std::vector<BoundingBox> places;
  int n = s.grid(10, 5, 9, &places); // 1 + 50 panels + 450 leaves
  state.counters["controls"] = n;
  std::mt19937 rng(3);
  UIControl_UIEvent press = {UIControl_UIEvent_Pointer, 0, {1, 0, 0, 0}};
  for (auto _ : state) {
    int x = (int)(rng() % W), y = (int)(rng() % H);
    // findAt takes only a point, so the event being tested is left on the context before the
    // search.
    s.uc->hitTestEvent = &press;
    UnidispHitData *hits = nullptr;
    UnidispManager_findAt(s.root, x, y, &hits);
    benchmark::DoNotOptimize(UnidispHitData_getCount(hits));
    // Every search hands back its own hit data, so releasing it belongs to the measured cost and
    // keeps memory from growing.
    UnidispHitData_destroy(hits);
  }
}
BENCHMARK(BM_HitTestIn500Controls);

// Full frames: everything marked changed and drawn again.
void frames(benchmark::State &state, Screen &s) {
  for (auto _ : state) {
    // Marking must come before the commit, which draws what has been marked; the largest box
    // covers the screen whatever its size.
    UnidispManager_updateDisplayArea(s.root, BoundingBox_getMax());
    UnidispManager_commitUpdates(s.root);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_FramesOf200Controls(benchmark::State &state) {
  Screen s(true);
  std::vector<BoundingBox> places;
  state.counters["controls"] = s.grid(5, 4, 9, &places); // 1 + 20 + 180 = 201
  frames(state, s);
}
BENCHMARK(BM_FramesOf200Controls)->Unit(benchmark::kMillisecond);

// Places are collected by a control Screen that ends with its block, so no control exists while
// the plain clients are timed.
void BM_FramesOf200PlainClients(benchmark::State &state) {
  std::vector<BoundingBox> places;
  {
    Screen layout(true);
    layout.grid(5, 4, 9, &places);
  }
  Screen s(false);
  std::mt19937 rng(7);
  for (size_t i = 0; i < places.size(); i++) {
    const BoundingBox &b = places[i];
    UnidispClient *c = nullptr;
    // Boxes exclude their right and lower edges, so the differences are the full width and height.
    UnidispClientBox_create(s.ctx, s.root, b.x1 - b.x0, b.y1 - b.y0,
                            0xFF000000u | ((uint32_t)rng() & 0xF8FCF8), 0, &c);
    Point o{b.x0, b.y0};
    UnidispManager_addClient(s.root, c, 4, nullptr, (int)i, &o, &b);
    s.boxes.push_back(c);
  }
  state.counters["controls"] = (double)places.size();
  frames(state, s);
}
BENCHMARK(BM_FramesOf200PlainClients)->Unit(benchmark::kMillisecond);

// A root panel with 20 children in a 5 × 4 grid, in 3D mode or flat.
void panelOf20(benchmark::State &state, bool in3d) {
  Kelda_Context *ctx = KeldaTest_context();
  ImageCache_initialise(ctx);
  {
    Screen s(true);
    // Taken once the Screen is up, so the figure covers the panel, its children and what drawing
    // them keeps, not the display or the control layers.
    size_t base = Pal_Mem_Test_allocatedBytes();
    UIControl_Control *top = s.rootPanel();
    if (in3d)
      UIControl_Panel_Internal_set3dMode((UIControl_Panel *)top, 1);
    std::mt19937 rng(11);
    for (int i = 0; i < 20; i++) {
      // The last child, 19, is in column 4 and row 3, at 640, 440; with its 140 × 120 size it ends
      // at 780, 560, inside the screen.
      int x = 20 + (i % 5) * 155, y = 20 + (i / 5) * 140;
      UIControl_Control *l = s.leaf((uint32_t)rng() & 0xF8FCF8, x, y, 140, 120);
      UIControl_Container_add(top, l);
      s.controls.push_back(l);
      if (in3d) {
        Animatee *a = nullptr;
        UIControl_Control_Animation_getAnimatee(l, &a);
        // Kind and value are sent as a batch and take effect together at the commit. Values run
        // from 0 to 0x3000 in steps of 0x800, so children 0, 7 and 14 have a turn of zero.
        Animatee_sendMessage(a, (uint32_t)UIControl_Property_OpKind | Animatee_Batch, FlipOp_RotateY, 0);
        Animatee_sendMessage(a, (uint32_t)UIControl_Property_OpValue | Animatee_Batch, 0x800 * (i % 7), 0);
        Animatee_sendMessage(a, Animatee_Commit, 0, 0);
        Animatee_destroy(a);
      }
    }
    frames(state, s);
    // Read while the Screen is alive; after the block its memory would be gone from the count.
    state.counters["liveMiB"] = (double)(Pal_Mem_Test_allocatedBytes() - base) / (1 << 20);
    state.counters["framesPerCpuSecond"] = benchmark::Counter((double)state.iterations(),
                                                              benchmark::Counter::kIsRate);
  }
  ImageCache_finalise(ctx);
}

void BM_Cached3DPanelBesideAPageTurn(benchmark::State &state) {
  Kelda_Context *ctx = KeldaTest_context();
  ImageCache_initialise(ctx);
  UnidispAnimation_initialise(ctx); // the effects layer caches the panel
  {
    Screen s(true);
    size_t base = Pal_Mem_Test_allocatedBytes(), peak = 0;
    UIControl_Control *top = s.rootPanel();
    UIControl_Panel_Internal_set3dMode((UIControl_Panel *)top, 1);
    for (int i = 0; i < 20; i++) {
      // Each step adds 8 to green alone: the last child has 0x60 + 19 * 8 = 0xF8, so nothing
      // carries into red.
      UIControl_Control *l = s.leaf(0x3060C0 + (uint32_t)i * 0x0800, 20 + (i % 5) * 155, 20 + (i / 5) * 140, 140, 120);
      UIControl_Container_add(top, l);
      s.controls.push_back(l);
    }
    UIControl_Panel_Internal_setCaching((UIControl_Panel *)top, 1);
    // Reports whether caching was really on, so the peak can be read with that in mind.
    state.counters["cached"] = UIControl_Panel_Internal_getCaching(top) & 1;
    // The page turn between two pictures of the screen's size.
    Wasp_Bitmap *in = nullptr, *out = nullptr;
    Wasp_Bitmap_create(&in, W, H, Pixel_Format_b5g6r5, 96);
    Wasp_Bitmap_create(&out, W, H, Pixel_Format_b5g6r5, 96);
    std::vector<uint16_t> target((size_t)W * H);
    Wasp_Screen *screen = nullptr;
    Wasp_Screen_create(ctx, &screen, W, H, Pixel_Format_b5g6r5, 96, target.data());
    Unidisp_WaspContext *dc = Unidisp_WaspContext_create();
    // The page turn draws into a target of its own and not through the root client; it shares with
    // the panel only the heap being measured.
    dc->screen = screen;
    dc->clip = nullptr;
    const FluxModule *turn = FluxTransition_ops(FluxModule_PageTurnHQ);
    void *data = nullptr;
    // data stays null if no turn is made; the loop and the clean-up then skip it and the peak
    // covers the panel alone.
    turn->create(&data, 30, 60, nullptr, in, nullptr, out, nullptr, nullptr, nullptr, W, H, W, H, ctx);
    int32_t progress = 0;
    for (auto _ : state) {
      UnidispManager_updateDisplayArea(s.root, BoundingBox_getMax());
      UnidispManager_commitUpdates(s.root);
      // Wraps from 0xF800 back to 0, so a full turn takes 32 iterations and long runs pass through
      // every stage again.
      progress = (progress + 0x800) & 0xFFFF;
      if (data != nullptr)
        turn->setProgress(data, ctx, progress, dc);
      // Counts the bytes still held once the panel's frame and the turn's step have both been
      // drawn.
      size_t now = Pal_Mem_Test_allocatedBytes() - base;
      if (now > peak)
        peak = now;
    }
    state.counters["peakMiB"] = (double)peak / (1 << 20);
    // The turn goes before the bitmaps it was given, and the drawing context before the screen it
    // points to.
    if (data != nullptr)
      turn->destroy(data, ctx);
    Unidisp_WaspContext_destroy(dc);
    Wasp_Screen_destroy(screen);
    Wasp_Bitmap_destroy(in);
    Wasp_Bitmap_destroy(out);
  }
  UnidispAnimation_finalise(ctx);
  ImageCache_finalise(ctx);
}
BENCHMARK(BM_Cached3DPanelBesideAPageTurn)->Unit(benchmark::kMillisecond);

void BM_FramesOfAFlatPanelOf20(benchmark::State &state) { panelOf20(state, false); }
BENCHMARK(BM_FramesOfAFlatPanelOf20)->Unit(benchmark::kMillisecond);

void BM_FramesOfA3DPanelOf20(benchmark::State &state) { panelOf20(state, true); }
BENCHMARK(BM_FramesOfA3DPanelOf20)->Unit(benchmark::kMillisecond);

} // namespace
