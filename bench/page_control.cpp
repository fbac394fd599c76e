// Dragging a document page in a page control beside the plain document
// view: the UI gallery's "document" screen (a corpus PDF's first page in a
// page control with rulers inside the file-viewer control) and the test
// viewer's document view over the display facade (KELDA_VIEW_DIRECT), each
// run headless and dragged by the same event script: sixty moves of ten
// pixels. Each program reports its drag's cost once the screen has settled
// after it ("... drag cost <frames> frames <us> cpu-us <peak> peak").
//
// Counters, medians of a few runs (KELDA_BENCH_RUNS, default 3):
// frames_per_cpu_s (frames shown over the processor time from the touch
// down until the screen settled), first_page_ms (from the process's start
// to the page laid out and shown: the gallery's "page" line, the viewer's
// "load" line), peak_MiB (the engine heap's peak; the cap is 64 MiB). The
// viewer draws when its host asks for a frame, so it shows fewer frames for
// the same moves: compare the processor time (drag_cpu_ms) as well.
#include <string>

#include "bench/gallery_bench.h"

namespace {

using gallery_bench::fs::path;
using gallery_bench::Run;

// The gallery's document screen over file, dragged by the same script as
// the viewer; shown at its "page" line.
Run dragGallery(const path &file, const path &home) {
  return gallery_bench::runOnce(
      file, home, gallery_bench::writeDrag,
      {"KELDA_GALLERY=document", "KELDA_GALLERY_DOCUMENT=" + file.filename().string(), "KELDA_GALLERY_DRAG_COST=1"},
      KELDA_GALLERY_VIEWER, "Gallery: drag cost ", [](const std::string &line, double at, bool shown, double *ms) {
        if (shown || line.find("Gallery: document page ") == std::string::npos) return false;
        *ms = at;
        return true;
      });
}

void drag(benchmark::State &state, const std::string &relative, bool gallery) {
  gallery_bench::measure(state, relative, "/tmp/kelda-bench-page-XXXXXX", "the drag was not reported", "drag_cpu_ms",
                         "first_page_ms", gallery ? dragGallery : gallery_bench::viewerDrag);
}

void registerAll() {
  for (const char *relative : {"pdf/tracemonkey.pdf", "pdf/mixedfonts.pdf"}) {
    gallery_bench::registerRun("PageControl", relative, [](benchmark::State &s, const std::string &r) { drag(s, r, true); });
    gallery_bench::registerRun("DocumentView", relative,
                               [](benchmark::State &s, const std::string &r) { drag(s, r, false); });
  }
}

struct Register {
  Register() { registerAll(); }
} registered;

} // namespace
