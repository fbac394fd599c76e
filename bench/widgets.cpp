// Widgets: rebuilding a wrapped text field that holds a 10,000-character
// paragraph (and 2,500 and 5,000, to show the cost grows linearly) beside
// one Font_measureUtf8 pass over the same text; and frames drawn per CPU
// second while a list of 1,000 children is dragged.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/rasteriser_slot.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/strings/text/ustring.h"
#include "ui/component/comp_lock.h"
#include "ui/component/iunknown.h"
#include "ui/controls/panels/container.h"
#include "ui/controls/base/control_layout.h"
#include "ui/controls/text/font.h"
#include "ui/controls/panels/grid.h"
#include "ui/controls/graphics/shape.h"
#include "ui/controls/text/textfield.h"
#include "ui/model/layout/layout_manager.h"

namespace {

const int W = 800, H = 600;

int makeDispEng(Kelda_Context *ctx, DispEng **out) { return DispEng_initialise(ctx, out); }

// Widens the text to 16-bit characters for the Url and frees that copy at once. The caller
// destroys the result with Url_destroy.
Url *url(const std::string &text) {
  uint16_t *wide = ustrdupchar(text.c_str());
  Url *u = Url_createPrivate(wide);
  Pal_Mem_free(wide);
  return u;
}

// A screen in memory: 800 x 600 pixels of 16 bits, 960,000 bytes. The callbacks get the Host back
// through their user pointer, so it must outlive the display. update does nothing, which keeps the
// cost of showing the pixels out of the figures.
struct Host {
  std::vector<uint16_t> pixels = std::vector<uint16_t>((size_t)W * H);
  static void *lock(void *user) { return ((Host *)user)->pixels.data(); }
  static void unlock(void *, UnidispDisplay *) {}
  static void update(void *, int, int, int, int) {}
  static void *none(void *) { return nullptr; }
};

// The font engine over DejaVu, a screen and a control context over it.
struct Screen {
  Kelda_Context *ctx = KeldaTest_context();
  Host host;
  std::string dir;
  UnidispDisplay *display = nullptr;
  UnidispClient *constructor = nullptr, *root = nullptr;
  UIControlContext *uc = nullptr;

  // Builds the layers from the bottom up: rasteriser, files, fonts, display, then components and
  // controls. The destructor takes them down in the opposite order.
  Screen() {
    // The rasteriser is set up only if the context doesn't have it yet. The destructor leaves it
    // in place, so a later Screen on the same context finds it ready.
    if (!Rasteriser_slot(ctx)->edgeTuning)
      Wasp_initialise(ctx);
    Fs_initialise(ctx, Fs_Systems_registerFileFss);
    char tmpl[] = "/tmp/kelda_bench_widgets_XXXXXX";
    dir = mkdtemp(tmpl) ? tmpl : "/tmp";
    Url *engine = url("file://root" + dir + "/");
    Font_initialise(ctx, engine);
    Url_destroy(engine);
    Url *fonts = url("file://root/usr/share/fonts/truetype/dejavu/");
    Font_installFonts(ctx, fonts);
    Url_destroy(fonts);
    UnidispDisplay_create(ctx, W, H, 96, Host::lock, Host::unlock, Host::update, Host::none,
                          Host::none, &host, 0, &display);
    UnidispManagerDefaultConstructor_create(0, 0, &constructor);
    UnidispClientDisplay_create(ctx, constructor, &root);
    UnidispManager_displayAttach(root, display);
    VTableManager_initialise(ctx);
    Comp_initialise(ctx);
    LayoutManager_initialise(ctx);
    UIControlContext_Features f = {};
    UIControl_Layout_fillFeatures(&f);
    // The zeroed table gets its layout entries first, then the display engine and font hooks are
    // set by hand.
    f.dispEngInitialise = makeDispEng;
    f.fontInitialise = UIControlContext_fontInitialise;
    f.fontFinalise = UIControlContext_fontFinalise;
    // The component lock is taken before the control context exists and is held until the
    // destructor has finalised it, so the benchmarks build and change controls under the lock.
    Comp_lock(ctx);
    UIControlContext_initialise(ctx, root, &f, 1, &uc);
  }
  ~Screen() {
    UIControlContext_finalise(uc);
    Comp_unlock(ctx);
    LayoutManager_finalise(ctx);
    Comp_finalise(ctx);
    VTableManager_finalise(ctx);
    // Detaching hands back the display, which is destroyed before the client it was attached to.
    UnidispDisplay_destroy(UnidispManager_displayDetach(root));
    UnidispClient_destroy(root);
    UnidispClient_destroy(constructor);
    Font_finalise(ctx);
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
    rmdir(dir.c_str());
  }
};

// Repeats twelve words until there are at least n bytes, then cuts to exactly n, even inside a
// word: n = 10 gives "lorem ipsu". The words are plain ASCII, so bytes and characters are the same
// number.
std::string paragraph(size_t n) {
  static const char *words[] = {"lorem", "ipsum", "dolor", "sit", "amet,", "consectetur",
                                "adipiscing", "elit", "sed", "do", "eiusmod", "tempor."};
  std::string s;
  for (size_t i = 0; s.size() < n; i++) {
    s += words[i % 12];
    s += ' ';
  }
  s.resize(n);
  return s;
}

void BM_TextFieldRebuild(benchmark::State &state) {
  Screen s;
  UIControl_TextField *f = nullptr;
  UIControl_TextField_create(s.uc, &f);
  UIControl_Control *c = (UIControl_Control *)f;
  UIControl_Control_init(c, s.uc);
  UIControl_Control_setDimensions(c, 400, 300);
  UIControl_Font *font = nullptr;
  UIControl_Font_create(s.uc, &font);
  UIControl_Font_setName(font, "DejaVu Sans", 11);
  UIControl_Font_setSize(font, 16);
  UIControl_TextField_setFont(c, font);
  // The field was given the font on the line before, and the benchmark gives up its own hold here;
  // the pointer must not be used after this.
  UIControl_Object_destroy(&font->object);
  UIControl_TextField_setWrapping(c, 1);
  std::string text = paragraph((size_t)state.range(0));
  int32_t lines = 0;
  for (auto _ : state) {
    UIControl_TextField_setText(c, text.data(), text.size());
    // Asking for the line count inside the loop means that any wrapping put off until it is needed
    // is still timed.
    UIControl_TextField_getLineCount(c, &lines);
  }
  state.counters["lines"] = lines;
  // Items are characters, so the rate stays about level from 2,500 to 10,000 if the cost grows
  // linearly.
  state.SetItemsProcessed(state.iterations() * (int64_t)text.size());
  UIControl_Object_destroy(&c->object);
}
BENCHMARK(BM_TextFieldRebuild)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The floor: one measuring pass over the same text, without a limit.
void BM_MeasureUtf8Pass(benchmark::State &state) {
  Screen s;
  const char *name = "DejaVu Sans";
  Font_Handle *h = nullptr;
  Font_open(s.ctx, &name, 1, 3, nullptr, &h);
  std::string text = paragraph((size_t)state.range(0));
  int32_t box[4];
  int fit = 0;
  // Measures at 16 pixels and 96, the same numbers the field's font and the display use, so the
  // two benchmarks compare like with like. With no width limit there is no wrapping in this
  // figure.
  for (auto _ : state)
    Font_measureUtf8(h, Font_getSizeFromPixels(16, 96), 0, nullptr, Font_NoLimit, text.data(),
                     (int)text.size(), 0, 0, &fit, box);
  state.SetItemsProcessed(state.iterations() * (int64_t)text.size());
  Font_close(h);
}
BENCHMARK(BM_MeasureUtf8Pass)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A list of 1,000 children dragged: each frame moves the drag position as
// the pen would (without a running conductor the controller's own steps do
// not run) and commits the changes to the screen.
void BM_ListDragFrames(benchmark::State &state) {
  Screen s;
  UIControl_List *l = nullptr;
  UIControl_List_create(s.uc, &l);
  UIControl_Control *c = (UIControl_Control *)l;
  UIControl_Control_init(c, s.uc);
  UIControl_Control_setDimensions(c, W, H);
  UIControl_Panel_setRoot((UIControl_Panel *)c);
  UIControl_List_setCellSize(c, 30);
  std::vector<UIControl_Control *> kids;
  // The rows are 30 high like the list's cells, so about 20 of the 1,000 fill the 600-pixel
  // window. Alternating colours make each move change what is drawn.
  for (int i = 0; i < 1000; i++) {
    UIControl_Panel *p = nullptr;
    UIControl_Panel_create(s.uc, &p);
    UIControl_Control *k = (UIControl_Control *)p;
    UIControl_Control_init(k, s.uc);
    UIControl_Shape *shape = nullptr;
    UIControl_Control_getShape(k, 1, &shape);
    UIControl_Shape_setBgColour(shape, i % 2 ? 0xE0E0E0 : 0xC0C0C0);
    UIControl_Control_setDimensions(k, W, 30);
    UIControl_Container_add(c, k);
    kids.push_back(k);
  }
  UIControl_List_update(c);
  UIControl_Panel_show((UIControl_Panel *)c, 1);
  // Releasing and retaking the lock commits the newly built list to the screen, so the first timed
  // frame doesn't pay for it.
  Comp_unlock(s.ctx);
  Comp_lock(s.ctx);
  int32_t range = 0, position = 0, dir = 7;
  UIControl_List_getScrollDetails(c, &range, &position);
  int64_t frames = 0;
  for (auto _ : state) {
    position += dir;
    // Turns round at either end by undoing the step and taking one back. With range 100 and
    // position 98, adding 7 gives 105; dir becomes -7 and 105 - 14 = 91, one step back from 98.
    if (position < 0 || position > range) {
      dir = -dir;
      position += 2 * dir;
    }
    UIControl_List_setScrollDetails(c, position);
    PanelLayout_layout(UIControl_Panel_getLayoutContainer((UIControl_Panel *)c));
    // Each frame: the lock's release commits the changes to the screen.
    Comp_unlock(s.ctx);
    Comp_lock(s.ctx);
    frames++;
  }
  // kIsRate divides the frame count by the measured CPU time, which gives frames per CPU second.
  state.counters["frames_per_cpu_s"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
  state.counters["range"] = range;
  // Children go before the list that holds them, last one first. The decrement inside the test
  // lets the unsigned index stop at 0 without wrapping.
  for (size_t i = kids.size(); i-- > 0;)
    UIControl_Object_destroy(&kids[i]->object);
  UIControl_Object_destroy(&c->object);
}
BENCHMARK(BM_ListDragFrames)->Unit(benchmark::kMillisecond);

} // namespace
