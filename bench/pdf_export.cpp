// PDF export of a generated 100-page text document (40 lines a page in
// Liberation Mono), beside cairo's PDF surface writing the same lines on
// the same pages, and zlib's deflate alone over page contents of the same
// operators at the export's level (the floor any compressed writer of that
// text pays); and of a 100-page drawing (each page 12 by 16 filled
// rectangles and as many stroked curves, half of them half transparent)
// beside cairo drawing the same. Counters: pages, bytes written, and for
// the export the engine's peak memory.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <stdio.h>
#include <unistd.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/start/kelda_start.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/export/pdf_export.h"
#include "libraries/files/file_fss.h"
#include "libraries/fonts/font.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/static_object.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/rasteriser/path.h"
#include "libraries/render/layout_objects.h"
#include "libraries/render/text_path_renderer.h"

namespace {

const int kPages = 100, kLines = 40;
const char *kFonts = "/usr/share/fonts/truetype/liberation2/";

std::string line(int page, int l) {
  char text[80];
  snprintf(text, sizeof text, "Page %03d line %02d: the quick brown fox jumps over the lazy dog", page + 1,
           l + 1);
  return text;
}

// The process id keeps two runs at the same time from writing the same file. The engine and cairo
// benchmarks both use this path and unlink it when done.
std::string outputPath() { return "/tmp/kelda_bench_pdf_" + std::to_string(getpid()) + ".pdf"; }

// Finds the size by seeking to the end; -1 means the file could not be opened.
long fileSize(const std::string &path) {
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return -1;
  fseek(f, 0, SEEK_END);
  long n = ftell(f);
  fclose(f);
  return n;
}

// Filled in on the soft thread and read by measureExport. ok is cleared at the start of a run and
// set only at its end, so an early return counts as a failure.
struct Run {
  double seconds;
  double peakMiB;
  long bytes;
  bool ok;
};

// Exports every laid-out page of doc to a temporary file, timing it and
// measuring the engine's peak memory and the file's size into r.
bool timeExport(Edr *doc, Run *r) {
  std::string path = outputPath();
  Url *target = privateUrl("file://root" + path);
  Heap_resetPeakAlloc();
  // Read straight after the reset and subtracted later, so peakMiB is the rise during the export
  // and leaves out what the document already held.
  size_t before = Heap_getPeakAlloc();
  double start = threadSeconds();
  bool ok = PdfExport_export(doc, target, 0, 0, 0) == 0;
  // The clock stops before the file is measured and removed, so neither is timed.
  r->seconds = threadSeconds() - start;
  r->peakMiB = (double)(Heap_getPeakAlloc() - before) / 1048576.0;
  Url_destroy(target);
  r->bytes = fileSize(path);
  unlink(path.c_str());
  return ok;
}

// The export benchmark loop over one document-building run.
void measureExport(benchmark::State &state, void (*run)(void *), const char *failure) {
  if (!engineUp()) {
    state.SkipWithError("soft threads could not start");
    return;
  }
  Run r{};
  for (auto _ : state) {
    // Each iteration builds the whole document again, but only r.seconds, the export itself, is
    // reported as its time.
    onSoftThread(run, &r);
    if (!r.ok) {
      state.SkipWithError(failure);
      return;
    }
    state.SetIterationTime(r.seconds);
  }
  state.counters["pages"] = kPages;
  // The size and the peak come from the last iteration; they are not averages.
  state.counters["bytes"] = (double)r.bytes;
  state.counters["peak_MiB"] = r.peakMiB;
}

// cairo's PDF surface writing kPages pages that draw(cr, page) fills.
template <typename Draw> void measureCairo(benchmark::State &state, Draw draw) {
  std::string path = outputPath();
  for (auto _ : state) {
    double start = threadSeconds();
    // The size is in points: 612 by 792 is 8.5 by 11 inches, the same page as the engine's boxes.
    cairo_surface_t *s = cairo_pdf_surface_create(path.c_str(), 612, 792);
    cairo_t *cr = cairo_create(s);
    for (int p = 0; p < kPages; p++) {
      draw(cr, p);
      cairo_show_page(cr);
    }
    cairo_destroy(cr);
    // Finishing the surface writes out the rest of the PDF, so it has to happen before the clock
    // is read.
    cairo_surface_finish(s);
    cairo_surface_destroy(s);
    state.SetIterationTime(threadSeconds() - start);
  }
  state.counters["pages"] = kPages;
  state.counters["bytes"] = (double)fileSize(path);
  unlink(path.c_str());
}

// Traversal callback that clears one object's Changed flag and keeps its other flags. exportRun
// applies it to the whole tree before it adds each page.
int clearChanged(Edr *, Edr_Obj obj, int *, int *, void *) {
  obj->flags &= ~(uint32_t)Edr_Flag_Changed;
  return 0;
}

// Builds the laid-out pages by hand instead of running layout. Each line gets a text object in the
// document tree and a static object on the page that points at that text's characters. Only
// timeExport is timed; the setup before it and the teardown after it are not.
void exportRun(void *data) {
  Run *r = (Run *)data;
  r->ok = false;
  // The engine outlives a run, so the document subset is started only when its slot is still
  // empty.
  if (Edr_slot(engine)->cde == nullptr && Kelda_Start_subset(engine, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  if (Fs_initialise(engine, Fs_Systems_registerFileFss) != 0) return;
  char tmpl[] = "/tmp/kelda_bench_fonts_XXXXXX";
  bool fontsUp = false;
  Font_Handle *font = nullptr;
  // mkdtemp replaces the X's in tmpl with the name it chose, so the URL below and the rmdir at the
  // end use the real directory.
  if (mkdtemp(tmpl) != nullptr) {
    Url *dir = privateUrl(std::string("file://root") + tmpl + "/");
    fontsUp = Font_initialise(engine, dir) == 0;
    Url_destroy(dir);
    Url *u = privateUrl(std::string("file://root") + kFonts);
    const char *name = "Liberation Mono";
    if (fontsUp && Font_installFonts(engine, u) == 0 && Font_open(engine, &name, 1, 3, nullptr, &font) != 0)
      font = nullptr;
    Url_destroy(u);
  }
  // One attributes record on this function's stack serves every text part of every page, so it
  // must stay in scope until the export is over.
  Layout_TextAttrs attrs = {};
  attrs.font = font;
  attrs.fontSize = 10 << 16;
  Edr *doc = nullptr;
  Edr_Obj root = nullptr, section = nullptr;
  // Without a font no document is created: doc stays null, the page loop and the export are
  // skipped, and the run reports failure.
  int ok = font != nullptr && Edr_create(engine, &doc, &root) == 0;
  if (ok) Edr_Primitive_group(doc, root, 2, 0, &section);
  std::vector<Layout_Container *> pages;
  for (int p = 0; p < kPages && ok; p++) {
    Layout_Container *page = nullptr;
    if (Layout_Container_create(&page, nullptr, nullptr) != 0) break;
    page->doc = doc;
    page->page = p;
    // Coordinates are 16.16 inches with the top of the page at 0 and y falling downwards: the
    // bottom is -11 inches and the right edge 8 * 65536 + 32768, or 8.5 inches.
    page->box = BoundingBox{0, -11 * 65536, 8 * 65536 + 32768, 0};
    // link holds the address of the pointer to fill next, so objects are appended in order without
    // walking the list.
    Edr_Layout_StaticObject **link = (Edr_Layout_StaticObject **)&page->content;
    for (int l = 0; l < kLines; l++) {
      std::string s = line(p, l);
      uint16_t *text = ustrdupchar(s.c_str());
      Edr_Obj para = nullptr, t = nullptr;
      Edr_Primitive_group(doc, section, 2, 0, &para);
      Edr_Primitive_text(doc, para, 2, &t, text, (int)s.size());
      Pal_Mem_free(text);
      Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_Text, 0);
      Layout_TextPart *part = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
      // Points at the characters held by the document's text object, since the temporary buffer is
      // already freed. They must last until the export is done, which is why the document is
      // destroyed after it.
      part->text = Edr_getTextData(t)->chars;
      part->length = (int32_t)s.size();
      part->attrs = &attrs;
      int32_t y = -(l + 4) * 16384;
      // The left edge, 49152, is 0.75 inch, or cairo's 54 points.
      o->box = BoundingBox{49152, y - 13107, 7 * 65536, y};
      o->source = t;
      *link = o;
      link = &o->next;
      Edr_Obj_releaseHandle(doc, t);
      Edr_Obj_releaseHandle(doc, para);
    }
    pages.push_back(page);
    Edr_traverse(doc, clearChanged, nullptr, nullptr, 0, root);
    ok = Edr_Layout_addPage(doc, 0, p, 0, page, 0, 0, 0, 0, nullptr) == 0;
  }
  if (ok) ok = timeExport(doc, r);
  // The attributes are this function's: the pages must not free them.
  for (Layout_Container *page : pages)
    for (Edr_Layout_StaticObject *o = (Edr_Layout_StaticObject *)page->content; o != nullptr; o = o->next)
      ((Layout_TextPart *)Edr_Layout_StaticObject_part(o))->attrs = nullptr;
  // Teardown runs in reverse: handles before their document, the document before the font its
  // pages used, then the font system and last the file system.
  if (doc != nullptr) {
    if (section != nullptr) Edr_Obj_releaseHandle(doc, section);
    Edr_Obj_releaseHandle(doc, root);
    Edr_destroy(doc);
  }
  Font_close(font);
  if (fontsUp) Font_finalise(engine);
  rmdir(tmpl);
  Fs_finalise(engine, Fs_Systems_registerFileFss);
  r->ok = ok;
}

// With half-inch cells the grid spans 0.75 to 6.75 inches across and 1 to 9 inches down, so it
// fits the page. It makes 192 cells, or 384 shapes, a page.
const int kColumns = 12, kRows = 16;

// The shape of cell (c, r): its colour and whether it is half transparent.
void cellColour(int p, int c, int r, uint8_t rgb[3], bool *half) {
  // No channel wraps in its byte: red reaches 40 + 17 * 11 = 227, green 30 + 13 * 15 = 225, and
  // blue falls to 200 - 2 * 99 = 2. A bigger grid or more pages would need new factors.
  rgb[0] = (uint8_t)(40 + 17 * c);
  rgb[1] = (uint8_t)(30 + 13 * r);
  rgb[2] = (uint8_t)(200 - 2 * p);
  *half = ((c + r) & 1) != 0;
}

// A drawn page: in each cell a filled rectangle and a stroked S-curve across
// it, in 16.16 inches from the page's top left.
Layout_Container *drawingPage(Edr *doc, int p) {
  Layout_Container *page = nullptr;
  if (Layout_Container_create(&page, nullptr, nullptr) != 0) return nullptr;
  page->doc = doc;
  page->page = p;
  page->box = BoundingBox{0, -11 * 65536, 8 * 65536 + 32768, 0};
  Edr_Layout_StaticObject **link = (Edr_Layout_StaticObject **)&page->content;
  // Half an inch, 0.75 inch and one inch down, matching the 36, 54 and 72 points in
  // BM_CairoDrawingPages.
  const int32_t cell = 32768, x0 = 49152, y0 = -65536;
  for (int r = 0; r < kRows; r++)
    for (int c = 0; c < kColumns; c++)
      for (int k = 0; k < 2; k++) {
        // The cell's top left corner: column 2, row 1 gives x = 114688 (1.75 inches) and y =
        // -98304 (1.5 inches down).
        int32_t x = x0 + c * cell, y = y0 - r * cell;
        Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_Path, 0);
        if (o == nullptr) return page;
        Layout_PathPart *part = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
        Renderer_PathStyle *style = (Renderer_PathStyle *)Pal_Mem_calloc(1, sizeof(Renderer_PathStyle));
        Wasp_Path_create(&part->path, 0x10000);
        // Marks the path and style as the object's own. They are allocated for each object, so
        // these pages need no detaching step like the one at the end of exportRun.
        o->flags1 |= Layout_Flag1_OwnsData;
        part->attrs = style;
        *link = o;
        // The object joins the list before the check below, so an early return still leaves it
        // reachable from the page.
        link = &o->next;
        if (style == nullptr || part->path == nullptr) return page;
        uint8_t rgb[3];
        bool half;
        cellColour(p, c, r, rgb, &half);
        part->fillKind = Layout_Fill_Colour;
        if (k == 0) {
          // The inset of 2048 is 1/32 inch, or 2.25 points, and leaves a square of 28672, which is
          // 31.5 points.
          BoundingBox b = {x + 2048, y - cell + 2048, x + cell - 2048, y - 2048};
          Wasp_Path_box(part->path, &b);
          style->kind = Renderer_PathStyle_Fill;
          part->fill.colour = {rgb[0], rgb[1], rgb[2], (uint8_t)(half ? 128 : 255)};
          o->box = b;
        } else {
          Wasp_Path_moveTo(part->path, x, y - cell);
          // Starts at the cell's lower left and ends at its upper right. The control points are
          // the lower right and upper left corners, which bend it into an S.
          Wasp_Path_bezierTo(part->path, x + cell, y - cell, x, y, x + cell, y);
          style->kind = Renderer_PathStyle_Stroke;
          // 1/64 inch, the same as cairo's 1.125 points.
          style->stroke.width = 1024;
          // Red and blue are swapped so the curve stands out from its rectangle. Curves are always
          // opaque; only rectangles use the half-transparent alpha.
          part->fill.colour = {rgb[2], rgb[1], rgb[0], 255};
          o->box = BoundingBox{x, y - cell, x + cell, y};
        }
      }
  return page;
}

// Needs no fonts, so it sets up only the document subset and the file system. A page that fails
// ends the loop and skips the export, but the document and file system are still torn down.
void exportDrawingRun(void *data) {
  Run *r = (Run *)data;
  r->ok = false;
  if (Edr_slot(engine)->cde == nullptr && Kelda_Start_subset(engine, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  if (Fs_initialise(engine, Fs_Systems_registerFileFss) != 0) return;
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  int ok = Edr_create(engine, &doc, &root) == 0;
  for (int p = 0; p < kPages && ok; p++) {
    Layout_Container *page = drawingPage(doc, p);
    ok = page != nullptr && Edr_Layout_addPage(doc, 0, p, 0, page, 0, 0, 0, 0, nullptr) == 0;
  }
  if (ok) ok = timeExport(doc, r);
  if (doc != nullptr) {
    Edr_Obj_releaseHandle(doc, root);
    Edr_destroy(doc);
  }
  Fs_finalise(engine, Fs_Systems_registerFileFss);
  r->ok = ok;
}

void BM_ExportDrawingPages(benchmark::State &state) {
  measureExport(state, exportDrawingRun, "the export failed");
}

void BM_CairoDrawingPages(benchmark::State &state) {
  measureCairo(state, [](cairo_t *cr, int p) {
    // In points with y growing downwards, so rows are added here where drawingPage subtracts them.
    const double cell = 36, x0 = 54, y0 = 72, inset = 2.25;
    for (int r = 0; r < kRows; r++)
      for (int c = 0; c < kColumns; c++) {
        uint8_t rgb[3];
        bool half;
        cellColour(p, c, r, rgb, &half);
        double x = x0 + c * cell, y = y0 + r * cell;
        cairo_set_source_rgba(cr, rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0, half ? 128 / 255.0 : 1);
        cairo_rectangle(cr, x + inset, y + inset, cell - 2 * inset, cell - 2 * inset);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, rgb[2] / 255.0, rgb[1] / 255.0, rgb[0] / 255.0);
        cairo_set_line_width(cr, 1.125);
        cairo_move_to(cr, x, y + cell);
        cairo_curve_to(cr, x + cell, y + cell, x, y, x + cell, y);
        cairo_stroke(cr);
      }
  });
}

void BM_ExportTextPages(benchmark::State &state) {
  measureExport(state, exportRun, "the export failed (are the Liberation fonts installed?)");
}

void BM_CairoTextPages(benchmark::State &state) {
  measureCairo(state, [](cairo_t *cr, int p) {
    cairo_select_font_face(cr, "Liberation Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 10);
    for (int l = 0; l < kLines; l++) {
      cairo_move_to(cr, 54, 18 * (l + 4));
      cairo_show_text(cr, line(p, l).c_str());
    }
  });
}

void BM_DeflateContentsOnly(benchmark::State &state) {
  // Built before the loop so that only the compression is timed. PDF measures y from the bottom of
  // the page, hence 792 - 18 * (l + 4): 720 for the first line and 18 for the last. The text has
  // no brackets or backslashes, so it needs no escaping.
  std::vector<std::string> contents;
  for (int p = 0; p < kPages; p++) {
    std::string c;
    for (int l = 0; l < kLines; l++)
      c += "BT\n/F5 10 Tf\n1 0 0 1 54 " + std::to_string(792 - 18 * (l + 4)) + " Tm\n(" + line(p, l) + ") Tj\nET\n";
    contents.push_back(c);
  }
  std::vector<Bytef> out;
  size_t total = 0;
  for (auto _ : state) {
    double start = threadSeconds();
    // Cleared on each iteration so that the counter gives the size of one document, not a running
    // sum.
    total = 0;
    for (const std::string &c : contents) {
      // n goes in as the buffer's capacity and comes back as the compressed size. compressBound
      // gives the worst case, so the output always fits.
      uLongf n = compressBound(c.size());
      out.resize(n);
      compress2(out.data(), &n, (const Bytef *)c.data(), c.size(), Z_BEST_COMPRESSION);
      total += n;
    }
    state.SetIterationTime(threadSeconds() - start);
  }
  state.counters["pages"] = kPages;
  state.counters["bytes"] = (double)total;
}

// Manual time makes the reported figure the one passed to SetIterationTime; otherwise building the
// document would be counted too.
BENCHMARK(BM_ExportTextPages)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoTextPages)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeflateContentsOnly)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportDrawingPages)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoDrawingPages)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
