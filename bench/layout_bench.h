// Support shared by the layout benchmarks: the font and file services they
// lay text out with, documents styled through inline CSS, and the timing
// loop over one run of a document built and laid out on a soft thread.
#pragma once

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/fonts/fonts_slot.h"
#include "libraries/start/kelda_start.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/file_service.h"
#include "libraries/fonts/font.h"
#include "libraries/styles/css.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

// Gives group g the declarations of css as its inline style.
inline void styled(Edr *doc, Edr_Obj g, const char *css) {
  Edr_StyleRule *rule = nullptr;
  if (Edr_StyleRule_create(&rule) != 0) return;
  uint16_t *w = ustrdupchar(css);
  css_parseline(engine, w, -1, rule);
  Pal_Mem_free(w);
  Edr_Obj_setGroupInlineStyleRule(doc, g, rule);
}

// Once per program, on a soft thread: the document engine, the file services
// and the installed Liberation fonts. False when the engine would not start.
inline bool layoutServicesUp() {
  static bool started = false;
  if (started) return true;
  if (Edr_slot(engine)->cde == nullptr && Kelda_Start_subset(engine, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return false;
  Fs_initialise(engine, Fs_Systems_registerFileFss);
  if (Fonts_slot(engine)->fonts == nullptr) Font_initialise_pre(engine);
  Url *url = privateUrl("file://root/usr/share/fonts/truetype/liberation2/");
  Font_installFonts(engine, url);
  Url_destroy(url);
  started = true;
  return true;
}

// A new document with an author style sheet; false (nothing to free when
// *doc is null) on failure.
inline bool newStyledDocument(Edr **doc, Edr_Obj *root) {
  *doc = nullptr;
  *root = nullptr;
  if (Edr_create(engine, doc, root) != 0) return false;
  Edr_StyleSheet *sheet = nullptr;
  return Edr_StyleSheet_create(engine, Edr_StyleSheet_Author, &sheet) == 0 &&
         Edr_StyleData_addStyleSheet((*doc)->styleData, sheet) == 0;
}

// One run of a layout benchmark: mode chooses the variant; the run fills the
// rest (count is reported under the counter's name).
struct LayoutRun {
  int mode;
  double seconds;
  int32_t count;
  size_t peak;
  bool ok;
};

// Times run(&r) once per iteration after one warm-up run; reports count
// under countName and the peak engine bytes.
inline void measureLayout(benchmark::State &state, int mode, void (*run)(void *),
                          const char *countName) {
  if (!engineUp()) {
    state.SkipWithError("soft threads could not start");
    return;
  }
  LayoutRun r{};
  r.mode = mode;
  onSoftThread(run, &r);
  for (auto _ : state) {
    onSoftThread(run, &r);
    if (!r.ok) {
      state.SkipWithError("the document could not be laid out");
      return;
    }
    state.SetIterationTime(r.seconds);
  }
  state.counters[countName] = r.count;
  state.counters["peak_bytes"] = (double)r.peak;
}

} // namespace
