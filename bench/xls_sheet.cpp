// A binary workbook read into a document and its sheets laid out: the
// corpus's largest .xls, and generated workbooks of one sheet of rows x 20
// numbers (written by the workbook writer from a workbook made in code).
// Counters: the engine heap's peak above what was allocated before the
// load, pages, and the bytes the layout adds to the read document per cell
// ("layout_B_per_cell": a sheet's layout keeps its rows' and columns'
// geometry, never an object per cell; the cells' text is laid out as it is
// drawn). The host's memory is capped at 64 MiB, as on the devices the
// engine runs on: the read document alone takes about 5 MiB per 1,000 rows
// here, so 10,000 rows is about the largest that fits.
//
// Peers: the largest corpus file is also opened by xlrd's open_workbook
// (timed inside Python, the mean of 20 opens; counter "xlrd_ms" and the engine's
// load time over it, "vs_xlrd"). The generated sheet is laid out and every
// page drawn in 1280 x 800 tiles at 96 dpi, as a viewer scrolling through
// it would ("draw_ms"; the sheet reaches far past its page box, so each
// container's objects go to the renderer without the page's clip), or only
// its first tile, the first screen ("first_draw_ms"); beside the whole
// drawing the same tiles are filled cell rectangle by cell
// rectangle (the laid-out sheet's column and row edges) through the
// rasteriser alone, one path figure per cell: the floor of any sheet
// drawing ("sheet_draw_ms" and "vs_fill", the sheet's drawing time over
// the fills'). KELDA_BENCH_XLS_PNG names a folder where the first tile of
// each is written for a person to look at. A sheet of up to 40,000 rows x 10
// texts made in code, without a file, is laid out and its first screen
// drawn within the cap (BM_SheetMadeInCodeFirstScreen).
//
// Figures on the lanes' shared machine (busy: the times are rough), the
// build before the reader kept a cell's number, Bool, error or shared
// string in the cell itself (no record of the table's list), read rows in
// 24-byte cells grown by doubling and freed as the table takes their cells,
// against the build with them (BM_XlsGeneratedLoadAndLayout, rows x 20
// numbers, without and with the layout):
//   rows     peak_MiB before -> after    load ms before -> after
//   1,000    3.75 -> 1.54                16.0 -> 10.5
//   10,000   36.9 -> 14.6 (193 -> 76 B a cell)   107 -> 58 (118 -> 69 laid out)
// The corpus's largest workbook is unchanged (0.28 MiB, about xlrd's time).
#include "bench/layout_bench.h"
#include "bench/xls_corpus.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "libraries/layout/visual_traverse.h"

#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/excel/compact_table.h"
#include "libraries/excel/sheet_build.h"
#include "libraries/excel/workbook.h"
#include "libraries/excel/xls_agent.h"
#include "libraries/excel/xls_writer.h"
#include "libraries/formula/cell_entry.h"
#include "libraries/formula/ssheet_format.h"
#include "libraries/formula/ssheet_style.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/layout/static_object.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/rasteriser_slot.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/tests/raster_png.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/render/box_renderer.h"
#include "libraries/render/layout_objects.h"
#include "libraries/render/render_slot.h"
#include "libraries/render/renderer.h"
#include "libraries/streams/ole/ole.h"

namespace {

std::string folder;

void removeFolder() {
  if (folder.empty()) return;
  std::string rm = "rm -rf '" + folder + "'";
  if (system(rm.c_str()) != 0) return;
}

bool workingFolder() {
  if (!folder.empty()) return true;
  char tmp[] = "/tmp/bench-xls-sheet-XXXXXX";
  if (mkdtemp(tmp) == nullptr) return false;
  folder = tmp;
  atexit(removeFolder);
  setenv("KELDA_DIRECTORY", tmp, 1);
  return true;
}

constexpr int Dpi = 96, TileW = 1280, TileH = 800;

// Where the drawn sheet's cells lie on its page, in document units (y up):
// the page's top left, the table's origin, the column right edges and row
// bottoms from that origin (down), and the page's size in pixels.
struct CellGrid {
  int32_t pageX0 = 0, pageY1 = 0;
  int32_t originX = 0, originY = 0;
  std::vector<int32_t> columnEnds, rowEnds;
  int32_t width = 0, height = 0;
  double drawSeconds = -1; // the sheet's drawing of the same tiles
};
CellGrid grid;

struct Job {
  std::string name; // in the working folder
  int rows;         // generated first when not 0
  bool layout;
  int draw = 0; // after the layout: 1 every page drawn in tiles, 2 the first tile alone
  LayoutRun r;
  double drawSeconds = 0;
  double totalSeconds = 0; // over the iterations
  int64_t cells = 0;       // of the generated sheet
  int64_t layoutBytes = 0; // engine bytes the layout added to the read document
};

// A workbook of rows x 20 numbers, made in code and saved as name.
bool generate(const std::string &name, int rows) {
  if (engine->properties == nullptr) engine->properties = Pal_Properties_initialise(engine, (const uint16_t *)u"bench");
  if (SSheet_setupExcelLocaleDateStrings(engine) != 0) return false;
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  if (Edr_create(engine, &doc, &root) != 0) return false;
  CompactTable_Workbook *wb = nullptr;
  CompactTable *t = nullptr;
  bool ok = CompactTable_Workbook_create(0, &wb) == 0 && CompactTable_Workbook_addToEdr(wb, doc) == 0;
  CompactTable_TableSizes *sizes = ok ? CompactTable_createTableSizes(rows, 20, 7000) : nullptr;
  ok = ok && sizes != nullptr && CompactTable_create(&sizes, &t) == 0 &&
       CompactTable_Workbook_addTable(wb, t, (const uint16_t *)u"Data", nullptr) == 0;
  // A workbook made in code starts with a blank (white) palette: the
  // default one gives its fonts' automatic colour black.
  if (ok) SSheet_Palette_copyDefault(SSheet_PaletteSize, &wb->palette[0][0]);
  CompactTable_XF xf = {};
  for (int i = 0; ok && i < 16; i++) {
    xf.font = (uint16_t)i;
    ok = CompactTable_Workbook_XF_getIndex(wb, &xf, 0) >= 0;
  }
  if (ok) {
    wb->defaultXf = 15;
    CompactTable_Workbook_getWorksheetByIndex(wb, 0)->visibility = 0;
  }
  char text[32];
  for (int r = 0; ok && r < rows; r++)
    for (int c = 0; ok && c < 20; c++) {
      snprintf(text, sizeof text, "%d.%d", r * 20 + c, c % 10);
      uint16_t *wide = ustrdupchar(text);
      CompactTable_CellAddress a = {r, c};
      ok = wide != nullptr && CompactTable_setCellContent(engine, t, &a, 0, 0, wide, 0) == 0;
      Pal_Mem_free(wide);
    }
  Url *url = workingFileUrl(name);
  ok = ok && Excel_saveFile(doc, engine, url) == 0;
  Url_destroy(url);
  CompactTable_destroy(t);
  Edr_Obj_releaseHandle(doc, root);
  Edr_destroy(doc);
  return ok;
}

// A host screen of one tile (outside the engine heap, as a device's frame
// buffer is), cleared to white.
struct Tile {
  std::vector<uint16_t> pixels = std::vector<uint16_t>((size_t)TileW * TileH);
  Wasp_Screen *screen = nullptr;
  BoundingBox clip = {0, 0, TileW, TileH};
  Renderer_Target target = {};
  Renderer_Options options = {};
  bool open() {
    if (Rasteriser_slot(engine)->edgeTuning == nullptr && Wasp_initialise(engine) != 0) return false;
    if (Render_slot(engine)->renderer == nullptr && Renderer_initialiseCore(engine) != 0) return false;
    if (Wasp_Screen_create(engine, &screen, TileW, TileH, Pixel_Format_b5g6r5, Dpi, pixels.data()) != 0) return false;
    // The renderer's origin is the screen's bottom left.
    Point origin{0, 0};
    Unidisp_WaspContext dc = {};
    Unidisp_WaspContext_getDc(nullptr, &dc, screen, &origin, &clip, 0);
    target = {screen, &clip, dc.originX, dc.originY};
    Renderer_initialiseOptions(engine, &options);
    options.flags |= Renderer_Flag_NoShutdownTest;
    return true;
  }
  void clear() { Wasp_Screen_clearRgbRect(screen, 0xFFFFFF, 255, &clip); }
  // The transform showing the tile whose top left is pixel (x, y) of the
  // page whose top left is (x0, y1).
  static Wasp_Transform at(int32_t x0, int32_t y1, int32_t x, int32_t y) {
    return {0x10000, 0, 0, 0x10000, -x0 - (int32_t)((int64_t)x * 65536 / Dpi), -y1 + (int32_t)((int64_t)y * 65536 / Dpi)};
  }
  void keep(const char *name) const {
    const char *dir = getenv("KELDA_BENCH_XLS_PNG");
    if (dir != nullptr) rasterWritePng(&screen->colour, std::string(dir) + "/" + name + ".png");
  }
  ~Tile() { Wasp_Screen_destroy(screen); }
};

int findTable(Edr_Layout_StaticObject *o, void *data, Edr_Layout_Page *, Layout_Container *, Point, int *stop) {
  if (o->kind == LayoutObject_CompactTable) {
    *(Edr_Layout_StaticObject **)data = o;
    *stop = 1;
  }
  return 0;
}

// The sheet geometry of a laid-out page into g: false when the page holds
// no sheet. Its drawn extent reaches past the page box to the table's last
// column and row.
bool sheetGrid(Edr_Layout_Page *page, const BoundingBox *box, CellGrid *g) {
  Edr_Layout_StaticObject *table = nullptr;
  int stop = 0;
  if (Edr_Visual_traverseStaticObjsInSinglePage(page, findTable, &table, &stop) != 0 || table == nullptr) return false;
  const Layout_CompactTable_Rulers *r =
      (const Layout_CompactTable_Rulers *)((Layout_CompactTablePart *)Edr_Layout_StaticObject_part(table))->rulers;
  if (r == nullptr || r->columns <= 0 || r->rows <= 0) return false;
  g->pageX0 = box->x0;
  g->pageY1 = box->y1;
  g->originX = r->x1 + r->x2 + r->headerX + table->dx;
  g->originY = r->y + table->dy;
  g->columnEnds.assign(r->columnEnds, r->columnEnds + r->columns);
  g->rowEnds.assign(r->rowEnds, r->rowEnds + r->rows);
  int64_t right = std::max<int64_t>(box->x1, (int64_t)g->originX + g->columnEnds.back());
  int64_t bottom = std::min<int64_t>(box->y0, (int64_t)g->originY - g->rowEnds.back());
  g->width = (int32_t)(((right - box->x0) * Dpi) >> 16) + 1;
  g->height = (int32_t)((((int64_t)box->y1 - bottom) * Dpi) >> 16) + 1;
  return true;
}

struct ChainDraw {
  const Wasp_Transform *view;
  Tile *tile;
  int err;
};

// The objects of one leaf container through the renderer, without the
// container's clip to the page box: the sheet reaches past the page.
int drawChain(Edr_Layout_Page *, Layout_Container *c, void *data, int *stop) {
  ChainDraw *d = (ChainDraw *)data;
  if (c->kind != Layout_Container_Objects || c->content == nullptr) return 0;
  Wasp_Transform t = c->transform != nullptr ? *c->transform : *Wasp_Transform_getId();
  Wasp_Transform_update(&t, d->view);
  d->err = Renderer_renderDisplayList(engine, (Edr_Layout_StaticObject *)c->content, BoundingBox_getMax(), &t,
                                      &d->tile->target, &d->tile->options, nullptr);
  if (d->err != 0) *stop = 1;
  return 0;
}

// Draws every laid-out page holding a sheet, tile by tile over the sheet's
// extent; keeps the first one's geometry in grid. False on failure or when
// no page holds a sheet.
bool drawPages(Edr *doc, bool firstTileOnly) {
  Tile tile;
  if (!tile.open()) return false;
  bool ok = true;
  int sheets = 0;
  for (int32_t index = 0; ok; index++) {
    Edr_Layout_Page *page = nullptr;
    if (Edr_Layout_getPageContainer(&page, doc, index, Edr_Layout_Lock_Read) != 0) break;
    Layout_Container *base = Edr_Layout_getPageBase(page);
    const BoundingBox *box = Edr_Layout_docExtent(base);
    CellGrid g;
    if (box != nullptr && sheetGrid(page, box, &g)) {
      int32_t height = firstTileOnly ? 1 : g.height, width = firstTileOnly ? 1 : g.width;
      for (int32_t y = 0; ok && y < height; y += TileH)
        for (int32_t x = 0; ok && x < width; x += TileW) {
          tile.clear();
          Wasp_Transform t = Tile::at(g.pageX0, g.pageY1, x, y);
          ChainDraw d = {&t, &tile, 0};
          int stop = 0;
          ok = Edr_Visual_traverseStaticContainerTree(page, base, drawChain, &d, &stop) == 0 && d.err == 0;
          if (sheets == 0 && x == 0 && y == 0) tile.keep("sheet");
        }
      if (sheets++ == 0) grid = g;
    }
    Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
  }
  return ok && sheets > 0;
}

void run(void *data) {
  Job *j = (Job *)data;
  j->r.ok = false;
  if (!layoutServicesUp()) return;
  if (j->rows > 0 && !generate(j->name, j->rows)) return;
  if (j->rows > 0) j->cells = (int64_t)j->rows * 20;
  j->rows = 0; // once
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  if (!newStyledDocument(&doc, &root)) return;
  size_t base = Pal_Mem_Test_allocatedBytes();
  Heap_resetPeakAlloc();
  auto start = Clock::now();
  Url *url = workingFileUrl(j->name);
  Ole_docFile *file = nullptr;
  int err = Edr_setSourceUrl(doc, url);
  if (err == 0) err = Ole_docFile_open(url, &file, engine);
  if (err == 0) err = Excel_translateFile(engine, nullptr, nullptr, file, doc, root);
  Ole_docFile_close(&file);
  Url_destroy(url);
  size_t read = Pal_Mem_Test_allocatedBytes();
  if (err == 0 && j->layout) {
    Edr_readLockDocument(doc);
    err = Layout_walkEdr(doc, nullptr);
    Edr_readUnlockDocument(doc);
  }
  j->layoutBytes = (int64_t)Pal_Mem_Test_allocatedBytes() - (int64_t)read;
  if (err == 0 && j->draw != 0) {
    auto drawStart = Clock::now();
    err = drawPages(doc, j->draw == 2) ? 0 : 1;
    j->drawSeconds = std::chrono::duration<double>(Clock::now() - drawStart).count();
  }
  j->r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  size_t peak = Heap_getPeakAlloc();
  j->r.peak = peak > base ? peak - base : 0;
  j->r.count = 0;
  if (j->layout) Edr_Layout_countPages(doc, &j->r.count);
  Edr_Obj_releaseHandle(doc, root);
  Edr_destroy(doc);
  j->r.ok = err == 0;
}

void measure(benchmark::State &state, Job &job) {
  if (!engineUp() || !workingFolder()) {
    state.SkipWithError("soft threads could not start");
    return;
  }
  for (auto _ : state) {
    onSoftThread(run, &job);
    if (!job.r.ok) {
      state.SkipWithError("the workbook could not be read or laid out");
      return;
    }
    state.SetIterationTime(job.r.seconds);
    job.totalSeconds += job.r.seconds;
  }
  if (job.draw == 1) {
    grid.drawSeconds = job.drawSeconds;
    state.counters["draw_ms"] = job.drawSeconds * 1000.0;
  }
  if (job.draw == 2) state.counters["first_draw_ms"] = job.drawSeconds * 1000.0;
  if (job.layout && job.cells > 0) state.counters["layout_B_per_cell"] = (double)job.layoutBytes / (double)job.cells;
  state.counters["pages"] = job.r.count;
  state.counters["peak_MiB"] = (double)job.r.peak / (1024.0 * 1024.0);
}

bool copyLargest() {
  static int copied = -1;
  if (copied < 0) {
    std::string largest = largestXls();
    copied = !largest.empty() && workingFolder() &&
             system(("cp '" + largest + "' '" + folder + "/largest.xls'").c_str()) == 0;
  }
  return copied == 1;
}

// xlrd's open_workbook on the same file, the mean of 20 after one, timed
// inside Python; negative when xlrd is missing.
double xlrdSeconds() {
  static double seconds = [] {
    if (!copyLargest()) return -1.0;
    std::string script = folder + "/xlrd_open.py";
    std::ofstream(script) << "import sys, time\n"
                             "import xlrd\n"
                             "xlrd.open_workbook(sys.argv[1])\n"
                             "start = time.perf_counter()\n"
                             "for _ in range(20):\n"
                             "    xlrd.open_workbook(sys.argv[1])\n"
                             "print('%f' % ((time.perf_counter() - start) / 20))\n";
    std::string command = "/usr/bin/python3 '" + script + "' '" + folder + "/largest.xls' 2>/dev/null";
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr) return -1.0;
    char line[64] = {};
    double s = fgets(line, sizeof line, p) != nullptr ? atof(line) : -1.0;
    return pclose(p) == 0 && s > 0 ? s : -1.0;
  }();
  return seconds;
}

void BM_XlsLargestLoadAndLayout(benchmark::State &state) {
  Job job{"largest.xls", 0, state.range(0) != 0, 0, {}, 0, 0};
  if (!engineUp() || !copyLargest()) {
    state.SkipWithError("corpus absent");
    return;
  }
  measure(state, job);
  double xlrd = xlrdSeconds();
  if (!job.layout && xlrd > 0) {
    state.counters["xlrd_ms"] = xlrd * 1000.0;
    state.counters["vs_xlrd"] = job.totalSeconds / (double)state.iterations() / xlrd;
  }
}

void BM_XlsGeneratedLoadAndLayout(benchmark::State &state) {
  int rows = (int)state.range(0);
  Job job{"generated" + std::to_string(rows) + ".xls", rows, state.range(1) != 0, (int)state.range(2), {}, 0, 0};
  measure(state, job);
}

struct Fill {
  double seconds = 0;
  int64_t cells = 0;
  bool ok = false;
};

// The tiles the sheet was drawn in, each filled cell rectangle by cell
// rectangle (alternating two greys) through the rasteriser's figure.
void fillCells(void *data) {
  Fill *f = (Fill *)data;
  f->ok = false;
  Tile tile;
  Wasp_Path *path = nullptr;
  if (!tile.open() || Wasp_Path_create(&path, 0x10000) != 0) return;
  Wasp_Figure *figure = tile.screen->figure;
  int32_t level = Renderer_flatness(&tile.options, tile.options.pathQuality);
  const std::vector<int32_t> &cols = grid.columnEnds, &rows = grid.rowEnds;
  int32_t tileDocH = TileH * 65536 / Dpi;
  f->cells = 0;
  bool ok = true;
  auto start = Clock::now();
  for (int32_t y = 0; ok && y < grid.height; y += TileH)
    for (int32_t x = 0; ok && x < grid.width; x += TileW) {
      tile.clear();
      Wasp_Transform t = Tile::at(grid.pageX0, grid.pageY1, x, y);
      // Rows crossing the tile: distances down from the table's origin.
      int64_t top = (int64_t)grid.originY - grid.pageY1 + (int64_t)y * 65536 / Dpi, bottom = top + tileDocH;
      int64_t left = (int64_t)grid.pageX0 + (int64_t)x * 65536 / Dpi, right = left + TileW * 65536 / Dpi;
      for (size_t r = 0; ok && r < rows.size(); r++) {
        int32_t r0 = r == 0 ? 0 : rows[r - 1], r1 = rows[r];
        if (r1 < top) continue;
        if (r0 > bottom) break;
        for (size_t c = 0; ok && c < cols.size(); c++) {
          int32_t c0 = c == 0 ? 0 : cols[c - 1];
          if ((int64_t)grid.originX + cols[c] < left) continue;
          if ((int64_t)grid.originX + c0 > right) break;
          BoundingBox b = {grid.originX + c0, grid.originY - r1, grid.originX + cols[c], grid.originY - r0};
          Wasp_Path_clear(path);
          ok = Wasp_Path_box(path, &b) == 0;
          figure->shapeKind = Wasp_FigureShape_Path;
          figure->shape.path = {};
          figure->shape.path.path = path;
          figure->shape.path.level = level;
          figure->shape.path.transform = &t;
          figure->shape.path.fillRule = 0;
          Renderer_setSolid(figure, (r + c) % 2 ? 0xC0C0C0 : 0xE0E0E0, 255);
          ok = ok && Renderer_displayFigure(figure, nullptr, &tile.target) == 0;
          f->cells++;
        }
      }
      if (x == 0 && y == 0) tile.keep("fills");
    }
  f->seconds = std::chrono::duration<double>(Clock::now() - start).count();
  figure->shape.path.path = nullptr;
  figure->shape.path.transform = nullptr;
  Wasp_Path_destroy(path);
  f->ok = ok;
}

void BM_XlsGeneratedCellFillsAlone(benchmark::State &state) {
  if (!engineUp() || grid.rowEnds.empty()) {
    state.SkipWithError("no sheet was drawn before");
    return;
  }
  Fill f;
  for (auto _ : state) {
    onSoftThread(fillCells, &f);
    if (!f.ok) {
      state.SkipWithError("the cells could not be filled");
      return;
    }
    state.SetIterationTime(f.seconds);
  }
  state.counters["cells"] = (double)f.cells;
  if (grid.drawSeconds > 0) {
    state.counters["sheet_draw_ms"] = grid.drawSeconds * 1000.0;
    state.counters["vs_fill"] = grid.drawSeconds / f.seconds;
  }
}

// A sheet of rows x 10 short texts made in code (no file read: the reader's
// own memory would not leave room for the largest), laid out, and its first
// screen drawn. Counters: the engine bytes of the built sheet per cell
// ("cells_B_per_cell"), the bytes its layout adds per cell
// ("layout_B_per_cell"), the layout's and the first screen's times
// ("layout_ms", "first_draw_ms") and the engine heap's peak over the run.
struct CodeSheet {
  int rows = 0;
  bool ok = false;
  double layoutSeconds = 0, drawSeconds = 0;
  size_t built = 0, laidOut = 0, peak = 0;
};

constexpr int CodeColumns = 10;

void runCodeSheet(void *data) {
  CodeSheet *j = (CodeSheet *)data;
  j->ok = false;
  if (!layoutServicesUp()) return;
  Edr *doc = nullptr;
  Edr_Obj root = nullptr, section = nullptr;
  if (!newStyledDocument(&doc, &root)) {
    if (doc != nullptr) Edr_destroy(doc);
    return;
  }
  size_t base = Pal_Mem_Test_allocatedBytes();
  Heap_resetPeakAlloc();
  bool ok = Edr_Primitive_group(doc, root, 2, 0, &section) == 0;
  if (ok) styled(doc, section, "font-family:Liberation Sans; font-size:10pt");
  CompactTable_Workbook *wb = nullptr;
  CompactTable *t = nullptr;
  ok = ok && CompactTable_Workbook_create(0, &wb) == 0 && CompactTable_Workbook_addToEdr(wb, doc) == 0;
  CompactTable_XF xf = {};
  xf.grbit2 = 1;
  int index = -1;
  ok = ok && CompactTable_Workbook_appendXF(wb, &xf, &index) == 0;
  if (ok) SSheet_Palette_copyDefault(SSheet_PaletteSize, &wb->palette[0][0]);
  CompactTable_TableSizes *sizes = ok ? CompactTable_createTableSizes(j->rows, CodeColumns, 5060) : nullptr;
  ok = ok && sizes != nullptr && CompactTable_create(&sizes, &t) == 0 &&
       CompactTable_Workbook_addTable(wb, t, (const uint16_t *)u"Data", nullptr) == 0;
  char text[32];
  for (int r = 0; ok && r < j->rows; r++)
    for (int c = 0; ok && c < CodeColumns; c++) {
      CompactTable_CellAddress a = {r, c};
      CompactTable_CellData *cell = CompactTable_getCellAtAddress(t, &a, 1);
      snprintf(text, sizeof text, c % 2 ? "r%dc%d" : "%d", c % 2 ? r : r * CodeColumns + c, c);
      ok = cell != nullptr && (cell->text = ustrdupchar(text)) != nullptr;
      if (!ok) break;
      cell->xfIndex = 0;
      cell->type = CompactTable_CellType_Unicode;
      ok = CompactTable_getRuleIndex(t, nullptr, CompactTable_Value_String, nullptr, cell, 0) == 0;
    }
  ok = ok && CompactTable_buildBorders(engine, t, 1) == 0;
  if (t != nullptr) {
    ok = Edr_Primitive_compactTable(doc, section, 2, nullptr, t) == 0 && ok; // takes the table over
    t = nullptr;
  }
  j->built = Pal_Mem_Test_allocatedBytes() - base;
  if (ok) {
    size_t before = Pal_Mem_Test_allocatedBytes();
    auto start = Clock::now();
    Edr_readLockDocument(doc);
    ok = Layout_walkEdr(doc, nullptr) == 0;
    Edr_readUnlockDocument(doc);
    j->layoutSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    j->laidOut = Pal_Mem_Test_allocatedBytes() - before;
  }
  if (ok) {
    auto start = Clock::now();
    ok = drawPages(doc, true);
    j->drawSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  }
  size_t peak = Heap_getPeakAlloc();
  j->peak = peak > base ? peak - base : 0;
  Edr_Obj_releaseHandle(doc, section);
  Edr_Obj_releaseHandle(doc, root);
  Edr_destroy(doc);
  j->ok = ok;
}

void BM_SheetMadeInCodeFirstScreen(benchmark::State &state) {
  if (!engineUp()) {
    state.SkipWithError("soft threads could not start");
    return;
  }
  CodeSheet j;
  j.rows = (int)state.range(0);
  for (auto _ : state) {
    onSoftThread(runCodeSheet, &j);
    if (!j.ok) {
      state.SkipWithError("the sheet could not be built, laid out or drawn");
      return;
    }
    state.SetIterationTime(j.layoutSeconds + j.drawSeconds);
  }
  double cells = (double)j.rows * CodeColumns;
  state.counters["cells_B_per_cell"] = (double)j.built / cells;
  state.counters["layout_B_per_cell"] = (double)j.laidOut / cells;
  state.counters["layout_ms"] = j.layoutSeconds * 1000.0;
  state.counters["first_draw_ms"] = j.drawSeconds * 1000.0;
  state.counters["peak_MiB"] = (double)j.peak / (1024.0 * 1024.0);
}

BENCHMARK(BM_XlsLargestLoadAndLayout)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
// Arguments: rows, laid out, drawn (1 every tile, 2 the first screen).
BENCHMARK(BM_XlsGeneratedLoadAndLayout)
    ->Args({1000, 0, 0})
    ->Args({1000, 1, 0})
    ->Args({2500, 1, 0})
    ->Args({5000, 1, 0})
    ->Args({7500, 1, 0})
    ->Args({10000, 0, 0})
    ->Args({10000, 1, 0})
    ->Args({10000, 1, 2})
    ->Args({7500, 1, 2})
    ->Args({8500, 1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_SheetMadeInCodeFirstScreen)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
// After the drawn sheet above: its tiles and cells.
BENCHMARK(BM_XlsGeneratedCellFillsAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
