// PDF pages end to end: for each of the corpus's larger PDFs, the time from
// opening the file to its first page drawn at 150 dpi (page 1 translated,
// laid out and drawn into an in-memory screen), and every page translated
// in one pass, laid out and drawn (pages per second); beside `pdftoppm -r
// 150` run from this program on the same file (`-f 1 -l 1` for the first
// page; a whole process writing PNG files, so compare the two as ratios).
// Counters: pages, and the engine heap's peak bytes during the run.
#include "bench/layout_bench.h"

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "libraries/display/display.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/images/image.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/page_list.h"
#include "libraries/pdf/pdf_file.h"
#include "libraries/pdf/pdf_object.h"
#include "libraries/pdf/pdf_page.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/layout/display_cont.h"
#include "libraries/render/renderer.h"
#include "libraries/streams/estream.h"
#include "libraries/strings/text/ustrdict.h"

namespace {

const char *kFiles[] = {"tracemonkey.pdf", "TAMReview.pdf", "mixedfonts.pdf"};
const int Dpi = 150;

std::string pathOf(int index) { return std::string(KELDA_CORPUS_DIR) + "/pdf/" + kFiles[index]; }

struct Run {
  std::string bytes;
  bool firstOnly = false;
  double seconds = 0;
  int pages = 0;
  size_t peak = 0;
  bool ok = false;
};

bool servicesUp() {
  static int state = 0;
  if (state == 0) {
    state = layoutServicesUp() && Wasp_initialise(engine) == 0 && Renderer_initialiseCore(engine) == 0 &&
                    Image_initialise(engine, nullptr, Image_Start_NoWorkers, 5) == 0
                ? 1
                : 2;
  }
  return state == 1;
}

// Draws laid-out page index into a screen of its size at Dpi; false on failure.
bool drawPage(Edr *doc, int32_t index) {
  Edr_Layout_Page *page = nullptr;
  if (Edr_Layout_getPageContainer(&page, doc, index, Edr_Layout_Lock_Read) != 0) return false;
  Layout_Container *base = Edr_Layout_getPageBase(page);
  const BoundingBox *box = Edr_Layout_docExtent(base);
  bool ok = box != nullptr;
  Wasp_Bitmap *bitmap = nullptr;
  Wasp_Screen *screen = nullptr;
  if (ok) {
    int32_t w = (int32_t)(((int64_t)(box->x1 - box->x0) * Dpi) >> 16) + 1;
    int32_t h = (int32_t)(((int64_t)(box->y1 - box->y0) * Dpi) >> 16) + 1;
    ok = Wasp_Bitmap_create(&bitmap, w, h, 5, 0x10000) == 0 && Wasp_Screen_createBitmap(engine, &screen, bitmap) == 0;
    if (ok) {
      Wasp_Screen_setResolution(screen, Dpi);
      Wasp_Transform t = {0x10000, 0, 0, 0x10000, -box->x0, -box->y1};
      Renderer_Options options;
      Renderer_initialiseOptions(engine, &options);
      BoundingBox clip{0, 0, w, h};
      Renderer_Target target = {screen, &clip, 0, 0};
      Wasp_Screen_clearRgbRect(screen, 0xFFFFFF, 255, &clip);
      ok = DisplayCont_draw(engine, base, &t, &target, &options) == 0;
    }
  }
  Wasp_Screen_destroy(screen);
  Wasp_Bitmap_destroy(bitmap);
  Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
  return ok;
}

void translateLayOutDraw(void *data) {
  Run *r = (Run *)data;
  r->ok = false;
  if (!servicesUp()) return;
  Heap_resetPeakAlloc();
  size_t base = Heap_getPeakAlloc();
  auto start = Clock::now();
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  if (!newStyledDocument(&doc, &root)) return;
  doc->forThumbnail = r->firstOnly; // the page loop stops after page 1
  PDFFile *pdf = nullptr;
  int err = Edr_setStringDictionary(doc, Ustrdict_createExt(pdfDictionarySeeds, 1));
  if (err == 0) err = PDFFile_OpenStream(&pdf, engine, EStream_fromMemory(r->bytes.data(), r->bytes.size()), doc);
  if (err == 0) {
    pdf->parentGroup = root;
    err = PDFFile_Convert(pdf);
    PDFFile_Close(pdf, doc);
  }
  Edr_Obj_releaseHandle(doc, root);
  if (err == 0) {
    Edr_readLockDocument(doc);
    err = Layout_walkEdr(doc, nullptr); // every section
    Edr_readUnlockDocument(doc);
  }
  // Every laid-out page (each PDF page is a section of its own), drawn.
  int32_t count = 0;
  bool ok = err == 0;
  while (ok && !(r->firstOnly && count == 1)) {
    Edr_Layout_Page *page = nullptr;
    if (Edr_Layout_getPageContainer(&page, doc, count, Edr_Layout_Lock_Read) != 0) break;
    Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
    ok = drawPage(doc, count++);
  }
  ok = ok && count > 0;
  r->seconds = std::chrono::duration<double>(Clock::now() - start).count();
  r->pages = count;
  r->peak = Heap_getPeakAlloc() - base;
  Edr_destroy(doc);
  r->ok = ok;
}

void measure(benchmark::State &state, bool firstOnly) {
  int index = (int)state.range(0);
  std::ifstream f(pathOf(index), std::ios::binary);
  if (!f || !engineUp()) {
    state.SkipWithError("no corpus file");
    return;
  }
  Run r;
  r.bytes.assign((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  r.firstOnly = firstOnly;
  onSoftThread(translateLayOutDraw, &r); // warm-up: fonts and caches
  for (auto _ : state) {
    onSoftThread(translateLayOutDraw, &r);
    if (!r.ok) {
      state.SkipWithError("the file could not be translated, laid out and drawn");
      return;
    }
    state.SetIterationTime(r.seconds);
  }
  state.counters["pages"] = r.pages;
  state.counters["pages_per_s"] = benchmark::Counter(r.pages, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_bytes"] = (double)r.peak;
  state.SetLabel(kFiles[index]);
}

void peer(benchmark::State &state, bool firstOnly) {
  int index = (int)state.range(0);
  if (system("pdftoppm -v > /dev/null 2>&1") != 0) {
    state.SkipWithError("no pdftoppm");
    return;
  }
  std::string cmd = std::string("pdftoppm -r 150 ") + (firstOnly ? "-f 1 -l 1 " : "") + "'" + pathOf(index) +
                    "' /tmp/kelda_bench_pdftoppm > /dev/null 2>&1";
  for (auto _ : state) {
    auto start = Clock::now();
    benchmark::DoNotOptimize(system(cmd.c_str()));
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  if (system("rm -f /tmp/kelda_bench_pdftoppm*") != 0) state.SetLabel("files left");
  else state.SetLabel(kFiles[index]);
}

void BM_PdfFirstPage(benchmark::State &s) { measure(s, true); }
void BM_PdftoppmFirstPage(benchmark::State &s) { peer(s, true); }
void BM_PdfEveryPage(benchmark::State &s) { measure(s, false); }
void BM_PdftoppmEveryPage(benchmark::State &s) { peer(s, false); }

BENCHMARK(BM_PdfFirstPage)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdftoppmFirstPage)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfEveryPage)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdftoppmEveryPage)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
