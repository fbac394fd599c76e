// Panning a document in the file-viewer control through its UE2 handle
// beside the test viewer's plain document view on the same corpus files:
// the UI gallery's "fileviewer" screen pans by sixty steps of ten pixels
// with UE2FileViewer_panDocumentBy (each started when the one before has
// ended, the screen drawn as the host asks for frames), the viewer
// (KELDA_VIEW_DIRECT) is dragged sixty moves of ten pixels by the event
// script. Each program reports its pan's cost once the screen has settled
// after it ("... cost <frames> frames <us> cpu-us <peak> peak").
//
// Counters, medians of a few runs (KELDA_BENCH_RUNS, default 3):
// frames_per_cpu_s (frames shown over the processor time from the first
// step until the screen settled), first_frame_ms (the gallery: from
// openDocument to the first frame shown once the document had loaded; the
// viewer: from the process's start to its "load" line), peak_MiB (the
// engine heap's peak; the cap is 64 MiB).
#include <stdio.h>

#include <string>

#include "bench/gallery_bench.h"

namespace {

using gallery_bench::fs::path;
using gallery_bench::Run;

// The gallery's file-viewer screen over file: the pan runs on a key press;
// shown at its "first frame" line, which carries the time itself.
Run panControl(const path &file, const path &home) {
  return gallery_bench::runOnce(
      file, home,
      [](FILE *f) {
        // The steps follow each other's ends (a few seconds in all): the
        // second wait starts once they are surely done.
        fputs("100 wait idle 60000\n1000 key down 109\n1010 key up 109\n1200 wait idle 60000\n"
              "6000 wait idle 60000\n6100 exit\n",
              f);
      },
      {"KELDA_GALLERY=fileviewer", "KELDA_GALLERY_FILE=" + file.filename().string()}, KELDA_GALLERY_VIEWER,
      "Gallery: fileviewer pan cost ", [](const std::string &line, double, bool, double *ms) {
        const char *first = strstr(line.c_str(), "Gallery: fileviewer first frame ");
        long us = 0;
        if (first == nullptr || sscanf(first + 32, "%ld", &us) != 1) return false;
        *ms = us / 1000.0;
        return true;
      });
}

void pan(benchmark::State &state, const std::string &relative, bool control) {
  gallery_bench::measure(state, relative, "/tmp/kelda-bench-fvpan-XXXXXX", "the pan was not reported", "pan_cpu_ms",
                         "first_frame_ms", control ? panControl : gallery_bench::viewerDrag);
}

void registerAll() {
  // The text and the one-page PDF fit the view at its first zoom (the pans
  // are clamped: the frames cost their commits); the paper's fourteen pages
  // pan all the way.
  for (const char *relative : {"txt/ascii.txt", "pdf/mixedfonts.pdf", "pdf/tracemonkey.pdf"}) {
    gallery_bench::registerRun("FileViewerPan", relative, [](benchmark::State &s, const std::string &r) { pan(s, r, true); });
    gallery_bench::registerRun("DocumentViewDrag", relative,
                               [](benchmark::State &s, const std::string &r) { pan(s, r, false); });
  }
}

struct Register {
  Register() { registerAll(); }
} registered;

} // namespace
