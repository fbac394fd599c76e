// A sheet laid out in a section: cell texts placed by their alignment,
// spilling into free cells and cut at the next filled one, wrapped text
// kept in its cell, and the sheet object with its borders and rulers. The
// cells' text objects are made only for what is drawn: a large sheet holds
// a bounded window of them, moved as the drawn range moves.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/excel/border_lists.h"
#include "libraries/excel/compact_table.h"
#include "libraries/excel/sheet_build.h"
#include "libraries/excel/sheet_cells.h"
#include "libraries/layout/tests/support/flow_doc.h"
#include "libraries/layout/tests/support/flow_pages.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/rasteriser_slot.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/render/render_slot.h"
#include "libraries/render/renderer.h"
#include "libraries/render/layout_objects.h"
#include "libraries/strings/text/ustring.h"

namespace {

class SheetLayout : public FlowTest {};

// The text objects of every sheet of the document's pages, laid out whole
// and owned here.
struct SheetTexts {
  std::vector<Edr_Layout_StaticObject *> chains;
  std::vector<Edr_Layout_StaticObject *> all;
  explicit SheetTexts(Edr *doc) {
    FlowPages_eachObject(doc, [&](const Edr_Layout_Page *, int32_t, Edr_Layout_StaticObject *o) {
      if (o->kind != LayoutObject_SheetCells) return;
      Edr_Layout_StaticObject *chain = nullptr;
      EXPECT_EQ(Layout_SheetCells_layOut(o, nullptr, 0, 0, &chain, nullptr), 0);
      chains.push_back(chain);
      for (Edr_Layout_StaticObject *t = chain; t != nullptr; t = t->next) all.push_back(t);
    });
  }
  ~SheetTexts() {
    for (Edr_Layout_StaticObject *o : all) Edr_Layout_StaticObject_destroy(o);
  }
};

struct SheetRun {
  int32_t x0, x1, y;
  std::string text;
};

// A 6 by 5 sheet of the workbook: XF 0 left aligned, XF 1 right aligned,
// XF 2 centred, XF 3 left aligned and wrapping, XF 4 turned up by 45
// degrees.
CompactTable *sheet(CompactTable_Workbook *wb) {
  for (int i = 0; i < 5; i++) {
    CompactTable_XF xf = {};
    xf.grbit2 = (uint16_t)(i == 4 ? 45 << 8 : i == 3 ? 1 | 8 : i == 1 ? 3 : i == 2 ? 2 : 1);
    int index = -1;
    EXPECT_EQ(CompactTable_Workbook_appendXF(wb, &xf, &index), 0);
  }
  CompactTable_TableSizes *sizes = CompactTable_createTableSizes(6, 5, 5060);
  CompactTable *t = nullptr;
  EXPECT_EQ(CompactTable_create(&sizes, &t), 0);
  EXPECT_EQ(CompactTable_Workbook_addTable(wb, t, (const uint16_t *)u"S", nullptr), 0);
  return t;
}

void put(CompactTable *t, int32_t row, int32_t column, uint16_t xf, const char *text) {
  CompactTable_CellAddress at = {row, column};
  CompactTable_CellData *cell = CompactTable_getCellAtAddress(t, &at, 1);
  cell->xfIndex = xf;
  cell->type = CompactTable_CellType_Unicode;
  cell->text = ustrdupchar(text);
  ASSERT_EQ(CompactTable_getRuleIndex(t, nullptr, CompactTable_Value_String, nullptr, cell, 0), 0);
}

TEST_F(SheetLayout, TextsSpillIntoFreeCellsAndWrapInTheirOwn) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:20in; height:20in; font-family:Liberation Sans; font-size:10pt");
    CompactTable_Workbook *wb = nullptr;
    ASSERT_EQ(CompactTable_Workbook_create(0, &wb), 0);
    ASSERT_EQ(CompactTable_Workbook_addToEdr(wb, doc), 0);
    CompactTable *t = sheet(wb);
    const char *longText = "A long text that is far wider than its cell";
    put(t, 0, 0, 0, longText);   // A1, B1 and C1 free, D1 holds text
    put(t, 0, 3, 0, "D");
    put(t, 1, 1, 1, "Right");    // B2 right aligned
    put(t, 2, 0, 3, "one two three four five six seven eight"); // A3 wraps
    put(t, 2, 2, 4, "Up");                                          // C3 turned
    // Row 3 is two inches high; its text must still stay inside it.
    for (int32_t r = 2; r < t->sizes->rowCount; r++) t->sizes->rowBottoms[r] += 2 * 65536;
    t->sizes->totalHeight += 2 * 65536;
    ASSERT_EQ(CompactTable_buildBorders(ctx, t, 1), 0);
    const int32_t colW = t->sizes->columnWidths[0];
    ASSERT_EQ(Edr_Primitive_compactTable(doc, s, 2, nullptr, t), 0);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    FlowDraw_pagesIfAsked(ctx, doc, "sheet");
    std::vector<SheetRun> runs;
    Edr_Layout_StaticObject *table = nullptr;
    FlowPages_eachObject(doc, [&](const Edr_Layout_Page *, int32_t, Edr_Layout_StaticObject *o) {
      EXPECT_NE(o->kind, LayoutObject_Text); // the cells' text is made as it is drawn
      if (o->kind == LayoutObject_CompactTable) table = o;
    });
    SheetTexts texts(doc);
    for (Edr_Layout_StaticObject *o : texts.all)
      runs.push_back({o->dx + o->box.x0, o->dx + o->box.x1, o->dy, FlowPages_text(o)});
    ASSERT_NE(table, nullptr);
    auto *part = (Layout_CompactTablePart *)Edr_Layout_StaticObject_part(table);
    auto *rulers = (Layout_CompactTable_Rulers *)part->rulers;
    int32_t left = table->dx + rulers->x1; // the sheet's left edge on the page
    // The long text runs over B1 and C1 and is cut before D1.
    const SheetRun *spill = FlowPages_find(runs, "A long");
    ASSERT_NE(spill, nullptr);
    EXPECT_GT(spill->x1 - left, colW);
    EXPECT_LE(spill->x1 - left, 3 * colW);
    EXPECT_NE(spill->text, longText);
    // Right aligned text ends one inset inside its cell's right edge.
    const SheetRun *right = FlowPages_find(runs, "Right");
    ASSERT_NE(right, nullptr);
    EXPECT_NEAR(right->x1 - left, 2 * colW - 1747, 2);
    // Wrapped text: several lines, all inside the cell; lines below the
    // cell's bottom are not shown.
    int lines = 0;
    int32_t lastY = 1;
    int32_t top = FlowPages_find(runs, "A long")->y;
    for (const SheetRun &r : runs)
      if (r.y < FlowPages_find(runs, "Right")->y && r.x0 - left < colW) {
        EXPECT_LE(r.x1 - left, colW) << r.text;
        EXPECT_GE(r.y, top - (int32_t)CompactTable_rowBottom(t->sizes, 2)) << r.text;
        if (r.y != lastY) lines++, lastY = r.y;
      }
    EXPECT_GE(lines, 2);
    // Turned text keeps its angle and stays within its column.
    Edr_Layout_StaticObject *up = nullptr;
    for (Edr_Layout_StaticObject *o : texts.all)
      if (FlowPages_text(o) == "Up") up = o;
    ASSERT_NE(up, nullptr);
    ASSERT_NE(up->transform, nullptr);
    EXPECT_EQ(up->transform->b, up->transform->a); // 45 degrees: sine and cosine agree
    EXPECT_GT(up->transform->b, 0);
    EXPECT_GE(up->dx + up->box.x0 - left, 2 * colW);
    EXPECT_LE(up->dx + up->box.x1 - left, 3 * colW);
    // The sheet object carries grid lines (one band per line without
    // borders; the turned cell's left side slants and splits its line) and
    // rulers at the column edges.
    auto *borders = (Layout_CompactTable_Borders *)part->borders;
    EXPECT_GE(borders->horizontalCount, 7);
    EXPECT_EQ(borders->verticalCount, 6 + 1);
    EXPECT_EQ(borders->slopedCount, 1);
    ASSERT_EQ(rulers->columns, 5);
    EXPECT_EQ(rulers->columnEnds[1], 2 * colW);
    EXPECT_EQ(rulers->rowEnds[5], (int32_t)t->sizes->totalHeight);
  });
}

// Turned text, up and down, at several angles and in both directions of a
// sheet: the turned block lies inside its own cell (the mirrored cell of a
// right-to-left sheet) and sits on the cell's bottom, or under its top.
TEST_F(SheetLayout, TurnedTextStaysInItsCell) {
  struct Case {
    int angle;     // stored rotation: 1-90 up, 91-180 down
    int vertical;  // alignment code: 0 top, 2 bottom
  } cases[] = {{45, 2}, {135, 2}, {90, 2}, {180, 2}, {30, 0}, {150, 0}};
  for (int rtl = 0; rtl < 2; rtl++) {
    SCOPED_TRACE(rtl ? "right to left" : "left to right");
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      FlowDoc b(doc, root);
      Edr_Obj s = b.section("width:20in; height:20in; font-family:Liberation Sans; font-size:10pt");
      CompactTable_Workbook *wb = nullptr;
      ASSERT_EQ(CompactTable_Workbook_create(0, &wb), 0);
      ASSERT_EQ(CompactTable_Workbook_addToEdr(wb, doc), 0);
      int n = (int)(sizeof cases / sizeof cases[0]);
      for (int i = 0; i < n; i++) {
        CompactTable_XF xf = {};
        xf.grbit2 = (uint16_t)(cases[i].angle << 8 | cases[i].vertical << 4);
        int index = -1;
        ASSERT_EQ(CompactTable_Workbook_appendXF(wb, &xf, &index), 0);
      }
      CompactTable_TableSizes *sizes = CompactTable_createTableSizes(3, n, 5060);
      CompactTable *t = nullptr;
      ASSERT_EQ(CompactTable_create(&sizes, &t), 0);
      ASSERT_EQ(CompactTable_Workbook_addTable(wb, t, (const uint16_t *)u"S", nullptr), 0);
      t->rightToLeft = rtl;
      for (int i = 0; i < n; i++) put(t, 1, i, (uint16_t)i, ("T" + std::to_string(i)).c_str());
      // Row 2 is an inch and a half high.
      const int32_t extra = 3 * 65536 / 2 - (CompactTable_rowBottom(t->sizes, 1) - CompactTable_rowBottom(t->sizes, 0));
      for (int32_t r = 1; r < t->sizes->rowCount; r++) t->sizes->rowBottoms[r] += extra;
      t->sizes->totalHeight += extra;
      ASSERT_EQ(CompactTable_buildBorders(ctx, t, 1), 0);
      const int32_t colW = t->sizes->columnWidths[0];
      const int32_t rowTop = CompactTable_rowBottom(t->sizes, 0), rowBottom = CompactTable_rowBottom(t->sizes, 1);
      ASSERT_EQ(Edr_Primitive_compactTable(doc, s, 2, nullptr, t), 0);
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      FlowDraw_pagesIfAsked(ctx, doc, rtl ? "turned-rtl" : "turned");
      Edr_Layout_StaticObject *table = nullptr;
      FlowPages_eachObject(doc, [&](const Edr_Layout_Page *, int32_t, Edr_Layout_StaticObject *o) {
        if (o->kind == LayoutObject_CompactTable) table = o;
      });
      SheetTexts sheetTexts(doc);
      const std::vector<Edr_Layout_StaticObject *> &texts = sheetTexts.all;
      ASSERT_NE(table, nullptr);
      auto *part = (Layout_CompactTablePart *)Edr_Layout_StaticObject_part(table);
      auto *rulers = (Layout_CompactTable_Rulers *)part->rulers;
      int32_t left = table->dx + rulers->x1, top = table->dy;
      for (int i = 0; i < n; i++) {
        SCOPED_TRACE("case " + std::to_string(i));
        Edr_Layout_StaticObject *o = nullptr;
        for (Edr_Layout_StaticObject *x : texts)
          if (FlowPages_text(x) == "T" + std::to_string(i)) o = x;
        ASSERT_NE(o, nullptr);
        ASSERT_NE(o->transform, nullptr);
        int column = rtl ? n - 1 - i : i;
        int32_t x0 = o->dx + o->box.x0 - left, x1 = o->dx + o->box.x1 - left;
        int32_t y0 = top - (o->dy + o->box.y0), y1 = top - (o->dy + o->box.y1); // distances down
        EXPECT_GE(x0, column * colW);
        EXPECT_LE(x1, (column + 1) * colW);
        EXPECT_GE(y1, rowTop);
        EXPECT_LE(y0, rowBottom);
        if (cases[i].vertical == 2)
          EXPECT_NEAR(y0, rowBottom - 1747, 2);
        else
          EXPECT_NEAR(y1, rowTop + 1747, 2);
      }
    });
  }
}

// A small screen to draw a sheet-cells object on (the view's transform is
// the identity: what is drawn matters less than what is laid out for it).
struct SmallScreen {
  Kelda_Context *ctx;
  bool startedWasp = false, startedCore = false;
  std::vector<uint16_t> pixels = std::vector<uint16_t>(64 * 64, 0xFFFF);
  Wasp_Screen *screen = nullptr;
  Renderer_Target target = {};
  Renderer_Options options = {};
  explicit SmallScreen(Kelda_Context *c) : ctx(c) {
    startedWasp = Rasteriser_slot(ctx)->edgeTuning == nullptr && Wasp_initialise(ctx) == 0;
    startedCore = Render_slot(ctx)->renderer == nullptr && Renderer_initialiseCore(ctx) == 0;
    if (Wasp_Screen_create(ctx, &screen, 64, 64, Pixel_Format_b5g6r5, 96, pixels.data()) != 0) screen = nullptr;
    target = {screen, nullptr, 0, 0};
    Renderer_initialiseOptions(ctx, &options);
  }
  bool ok() const { return screen != nullptr && Render_slot(ctx)->renderer != nullptr; }
  // Draws rows first to last of the sheet (all its columns) through the
  // object's own operation.
  int drawRows(Edr_Layout_StaticObject *cells, const CompactTable *t, int32_t first, int32_t last) {
    const int32_t top = cells->dy;
    BoundingBox visible = {cells->box.x0 + cells->dx, top - (int32_t)CompactTable_rowBottom(t->sizes, last),
                           cells->box.x1 + cells->dx,
                           top - (int32_t)(first > 0 ? CompactTable_rowBottom(t->sizes, first - 1) : 0)};
    return cells->kind->draw(ctx, cells, &visible, Wasp_Transform_getId(), &target, &options, nullptr);
  }
  ~SmallScreen() {
    Wasp_Screen_destroy(screen);
    if (startedCore) Edr_Renderer_finalise(ctx);
    if (startedWasp) Wasp_finalise(ctx);
  }
};

// A workbook in the document with one sheet of rows by columns and one
// cell format, whose second option word is grbit2 (1: its text wraps): the
// sheet's table, or null after a failure; the workbook in *book when asked.
CompactTable *oneFormatSheet(Edr *doc, const char16_t *name, int32_t rows, int32_t columns, uint16_t grbit2,
                             CompactTable_Workbook **book = nullptr) {
  CompactTable_Workbook *wb = nullptr;
  CompactTable *t = nullptr;
  CompactTable_XF xf = {};
  xf.grbit2 = grbit2;
  int index = -1;
  CompactTable_TableSizes *sizes = nullptr;
  bool made = CompactTable_Workbook_create(0, &wb) == 0 && CompactTable_Workbook_addToEdr(wb, doc) == 0 &&
              CompactTable_Workbook_appendXF(wb, &xf, &index) == 0 &&
              (sizes = CompactTable_createTableSizes(rows, columns, 5060)) != nullptr &&
              CompactTable_create(&sizes, &t) == 0 &&
              CompactTable_Workbook_addTable(wb, t, (const uint16_t *)name, nullptr) == 0;
  if (!made) ADD_FAILURE() << "the sheet could not be made";
  if (book != nullptr) *book = wb;
  return made ? t : nullptr;
}

Edr_Layout_StaticObject *sheetCellsOf(Edr *doc) {
  Edr_Layout_StaticObject *cells = nullptr;
  FlowPages_eachObject(doc, [&](const Edr_Layout_Page *, int32_t, Edr_Layout_StaticObject *o) {
    if (o->kind == LayoutObject_SheetCells) cells = o;
  });
  return cells;
}

// Lays the sheet out, draws its first and last rows and drops the layout.
struct DrawnSheet {
  Edr *doc;
  CompactTable *table;
  SmallScreen *screen;
};

int layOutAndDraw(void *data) {
  auto *d = (DrawnSheet *)data;
  int err = FlowDoc_relayout(d->doc);
  Edr_Layout_StaticObject *cells = err == 0 ? sheetCellsOf(d->doc) : nullptr;
  if (err == 0 && cells == nullptr) err = 16;
  int32_t rows = d->table->sizes->rowCount;
  if (err == 0) err = d->screen->drawRows(cells, d->table, 0, 4);
  if (err == 0) err = d->screen->drawRows(cells, d->table, rows - 5, rows - 1);
  if (err == 0) {
    Edr_Layout_StaticObject *chain = nullptr;
    err = Layout_SheetCells_layOut(cells, nullptr, rows - 3, 2, &chain, nullptr);
    while (chain != nullptr) {
      Edr_Layout_StaticObject *next = chain->next;
      Edr_Layout_StaticObject_destroy(chain);
      chain = next;
    }
  }
  FlowDoc_dropLayout(d->doc);
  return err;
}

// Out of memory anywhere in the sheet's layout, its windows or its walk:
// an error, nothing left behind.
TEST_F(SheetLayout, EveryAllocationFailureEndsCleanly) {
  // A sheet on one page, and one whose rows fill three.
  for (int tall = 0; tall < 2; tall++)
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:20in; height:20in; font-family:Liberation Sans; font-size:10pt");
    CompactTable_Workbook *wb = nullptr;
    ASSERT_EQ(CompactTable_Workbook_create(0, &wb), 0);
    ASSERT_EQ(CompactTable_Workbook_addToEdr(wb, doc), 0);
    CompactTable *t = sheet(wb);
    for (int32_t r = 0; r < t->sizes->rowCount; r++) {
      put(t, r, 0, 0, "A text that spills to the right");
      put(t, r, 3, (uint16_t)(r % 4), "one two three four");
    }
    CompactTable_MergeArea merge = {1, 2, 2, 3};
    ASSERT_EQ(CompactTable_addMergeArea(t, &merge), 0);
    if (tall) {
      for (int32_t r = 0; r < t->sizes->rowCount; r++)
        t->sizes->rowBottoms[r] = (int64_t)(r + 1) * (Layout_SheetCells_PageHeight / 2);
      t->sizes->totalHeight = CompactTable_rowBottom(t->sizes, t->sizes->rowCount - 1);
    }
    ASSERT_EQ(CompactTable_buildBorders(ctx, t, 1), 0);
    ASSERT_EQ(Edr_Primitive_compactTable(doc, s, 2, nullptr, t), 0);
    SmallScreen screen(ctx);
    ASSERT_TRUE(screen.ok());
    DrawnSheet d = {doc, t, &screen};
    FlowDoc_expectEveryFailureEndsCleanly(doc, 50, layOutAndDraw, &d);
  });
}

// A sheet far larger than the view: laying it out makes no text object and
// costs little per cell; drawing a screenful lays out a window around it
// (a bounded number of text objects), drawing the last rows moves the
// window there and shows their values, and a walk over the whole sheet
// still sees every cell's text.
TEST_F(SheetLayout, LargeSheetHoldsOnlyAWindowOfTexts) {
  const int32_t Rows = 1200, Columns = 10; // 12,000 cells on one page
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:20in; height:20in; font-family:Liberation Sans; font-size:10pt");
    CompactTable *t = oneFormatSheet(doc, u"Big", Rows, Columns, 1);
    ASSERT_NE(t, nullptr);
    for (int32_t r = 0; r < Rows; r++)
      for (int32_t c = 0; c < Columns; c++)
        put(t, r, c, 0, std::to_string(r * Columns + c).c_str());
    ASSERT_EQ(CompactTable_buildBorders(ctx, t, 1), 0);
    ASSERT_EQ(Edr_Primitive_compactTable(doc, s, 2, nullptr, t), 0);
    size_t before = Pal_Mem_Test_allocatedBytes();
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    size_t laidOut = Pal_Mem_Test_allocatedBytes() - before;
    // Rulers and grid lines grow with the rows; nothing grows with the cells
    // (a text object alone takes more than this per cell).
    EXPECT_LT(laidOut, (size_t)Rows * Columns * 16);
    Edr_Layout_StaticObject *cells = nullptr;
    int texts = 0;
    FlowPages_eachObject(doc, [&](const Edr_Layout_Page *, int32_t, Edr_Layout_StaticObject *o) {
      if (o->kind == LayoutObject_SheetCells) cells = o;
      if (o->kind == LayoutObject_Text) texts++;
    });
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(texts, 0);
    EXPECT_EQ(Layout_SheetCells_held(cells, nullptr, nullptr), 0);
    // The whole sheet reaches down to its last row.
    EXPECT_LE(cells->box.y0 + cells->dy, cells->dy - (int32_t)t->sizes->totalHeight);

    SmallScreen screen(ctx);
    ASSERT_TRUE(screen.ok());
    const int32_t Shown = 40; // rows on a screen
    // Draws rows first to first + Shown - 1 (all columns); the texts held.
    auto drawRows = [&](int32_t first) {
      EXPECT_EQ(screen.drawRows(cells, t, first, first + Shown - 1), 0);
      int32_t range[4];
      Edr_Layout_StaticObject *window = nullptr;
      int32_t held = Layout_SheetCells_held(cells, range, &window);
      EXPECT_GE(held, Shown * Columns);
      EXPECT_LE(held, 2 * Shown * Columns); // the rows drawn and half as many again on each side
      EXPECT_LE(range[0], first);
      EXPECT_GE(range[1], first + Shown - 1);
      std::vector<std::string> shown;
      for (Edr_Layout_StaticObject *o = window; o != nullptr; o = o->next) shown.push_back(FlowPages_text(o));
      return shown;
    };
    auto has = [](const std::vector<std::string> &texts, int32_t value) {
      return std::find(texts.begin(), texts.end(), std::to_string(value)) != texts.end();
    };
    std::vector<std::string> shown = drawRows(0);
    EXPECT_TRUE(has(shown, 0));
    shown = drawRows(Rows / 2);
    EXPECT_TRUE(has(shown, Rows / 2 * Columns + 9));
    EXPECT_FALSE(has(shown, 0));
    shown = drawRows(Rows - Shown);
    for (int32_t c = 0; c < Columns; c++) EXPECT_TRUE(has(shown, (Rows - 1) * Columns + c)) << c;
    // A range too large for a window (zoomed far out) is drawn band by band
    // and the window stays as it was.
    int32_t kept[4], after[4];
    int32_t held = Layout_SheetCells_held(cells, kept, nullptr);
    EXPECT_EQ(screen.drawRows(cells, t, 0, Rows - 1), 0);
    EXPECT_EQ(Layout_SheetCells_held(cells, after, nullptr), held);
    EXPECT_EQ(after[0], kept[0]);
    EXPECT_EQ(after[1], kept[1]);

    // A walk over the whole sheet, band by band, sees every cell once.
    struct Walk {
      int32_t count = 0, lastRow = -1;
    } walk;
    ASSERT_EQ(Layout_SheetCells_forEachText(
                  cells, nullptr,
                  [](Edr_Layout_StaticObject *o, void *data) {
                    auto *w = (Walk *)data;
                    w->count++;
                    w->lastRow = std::stoi(FlowPages_text(o)) / 10;
                    return 0;
                  },
                  &walk),
              0);
    EXPECT_EQ(walk.count, Rows * Columns);
    EXPECT_EQ(walk.lastRow, Rows - 1);
    // A band of rows, and where the next one starts.
    Edr_Layout_StaticObject *chain = nullptr;
    int32_t next = 0;
    ASSERT_EQ(Layout_SheetCells_layOut(cells, nullptr, 100, 5, &chain, &next), 0);
    int n = 0;
    for (Edr_Layout_StaticObject *o = chain; o != nullptr;) {
      Edr_Layout_StaticObject *following = o->next;
      int32_t row = std::stoi(FlowPages_text(o)) / Columns;
      EXPECT_TRUE(row >= 100 && row < 105) << row;
      Edr_Layout_StaticObject_destroy(o);
      o = following, n++;
    }
    EXPECT_EQ(n, 5 * Columns);
    EXPECT_EQ(next, 105);
    // Within a box over the first column of rows 10 to 29: bands of five
    // rows, each with that column's cells and, beside them, the nearest
    // cells with text, whose text may spill in.
    const int32_t colW = t->sizes->columnWidths[0];
    BoundingBox box = {cells->dx + cells->box.x0 + colW / 4, cells->dy - (int32_t)CompactTable_rowBottom(t->sizes, 29),
                       cells->dx + cells->box.x0 + colW / 2, cells->dy - (int32_t)CompactTable_rowBottom(t->sizes, 9)};
    ASSERT_EQ(Layout_SheetCells_layOut(cells, &box, 10, 5, &chain, &next), 0);
    n = 0;
    for (Edr_Layout_StaticObject *o = chain; o != nullptr;) {
      Edr_Layout_StaticObject *following = o->next;
      int32_t value = std::stoi(FlowPages_text(o)), row = value / Columns;
      EXPECT_TRUE(row >= 10 && row < 15 && value % Columns <= 1) << value;
      Edr_Layout_StaticObject_destroy(o);
      o = following, n++;
    }
    EXPECT_EQ(n, 5 * 2);
    EXPECT_EQ(next, 15);
    ASSERT_EQ(Layout_SheetCells_layOut(cells, &box, 25, 5, &chain, &next), 0);
    EXPECT_NE(chain, nullptr);
    EXPECT_EQ(next, -1); // the box's last band
    while (chain != nullptr) {
      Edr_Layout_StaticObject *following = chain->next;
      Edr_Layout_StaticObject_destroy(chain);
      chain = following;
    }
  });
}

// A sheet of numbers held in runs (their values alone): drawing screenfuls
// down the sheet shows their texts and leaves the runs packed, the store
// taking no more memory for the pages drawn.
TEST_F(SheetLayout, DrawingNumbersHeldInRunsLeavesThemPacked) {
  const int32_t Rows = 1200, Columns = 10;
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:20in; height:20in; font-family:Liberation Sans; font-size:10pt");
    CompactTable *t = oneFormatSheet(doc, u"Runs", Rows, Columns, 0);
    ASSERT_NE(t, nullptr);
    // The cells appended in chunks, each full chunk packed, as the reader does.
    CompactTable_CellStore *st = t->store;
    CompactTable_CellStore_clear(st, nullptr, nullptr);
    for (int32_t r = 0; r < Rows; r++)
      for (int32_t c = 0; c < Columns; c++) {
        CompactTable_CellData cell = {};
        cell.row = r;
        cell.column = c;
        cell.type = CompactTable_CellType_Number;
        cell.sharedString = -1;
        cell.valueType = CompactTable_Value_Int;
        cell.held.integer = r * Columns + c;
        ASSERT_EQ(CompactTable_getRuleIndex(t, nullptr, CompactTable_Value_Int, &cell.held.integer, &cell, 0), 0);
        ASSERT_NE(CompactTable_CellStore_append(st, &cell), nullptr);
        if (st->count % CompactTable_CellStore_ChunkCells == 0) ASSERT_EQ(CompactTable_CellStore_packLast(st, 4, nullptr, nullptr), 0);
      }
    ASSERT_EQ(CompactTable_CellStore_packLast(st, 4, nullptr, nullptr), 0);
    auto packed = [&] {
      int32_t n = 0;
      for (int32_t c = 0; c < st->chunkCount; c++) n += st->chunks[c].cells == nullptr;
      return n;
    };
    ASSERT_EQ(packed(), st->chunkCount);
    // No borders built: as for a sheet read from .xlsx, whose packed
    // numbers have none.
    ASSERT_EQ(Edr_Primitive_compactTable(doc, s, 2, nullptr, t), 0);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    ASSERT_EQ(packed(), st->chunkCount);
    Edr_Layout_StaticObject *cells = sheetCellsOf(doc);
    ASSERT_NE(cells, nullptr);
    int64_t bytes = CompactTable_CellStore_bytes(st);
    SmallScreen screen(ctx);
    ASSERT_TRUE(screen.ok());
    for (int32_t first : {0, Rows / 3, Rows / 2, Rows - 40, 0}) {
      SCOPED_TRACE(first);
      EXPECT_EQ(screen.drawRows(cells, t, first, first + 39), 0);
      Edr_Layout_StaticObject *window = nullptr;
      EXPECT_GE(Layout_SheetCells_held(cells, nullptr, &window), 40 * Columns);
      bool found = false;
      for (Edr_Layout_StaticObject *o = window; o != nullptr; o = o->next)
        found = found || FlowPages_text(o) == std::to_string((first + 39) * Columns + 9);
      EXPECT_TRUE(found);
      EXPECT_EQ(packed(), st->chunkCount);
      EXPECT_EQ(CompactTable_CellStore_bytes(st), bytes);
    }
    // A page laid out and dropped, and a walk over the whole sheet, alike.
    Edr_Layout_StaticObject *chain = nullptr;
    ASSERT_EQ(Layout_SheetCells_layOut(cells, nullptr, 600, 20, &chain, nullptr), 0);
    EXPECT_EQ(FlowPages_text(chain), std::to_string(600 * Columns));
    while (chain != nullptr) {
      Edr_Layout_StaticObject *next = chain->next;
      Edr_Layout_StaticObject_destroy(chain);
      chain = next;
    }
    int32_t walked = 0;
    ASSERT_EQ(Layout_SheetCells_forEachText(
                  cells, nullptr, [](Edr_Layout_StaticObject *, void *data) { return ++*(int32_t *)data, 0; }, &walked),
              0);
    EXPECT_EQ(walked, Rows * Columns);
    EXPECT_EQ(packed(), st->chunkCount);
  });
}

// A sheet with a merge area in every row: drawing a screenful looks at
// the merge areas of the rows it lays out, not at every area of the sheet
// for every cell; the merged and spilling texts are there.
TEST_F(SheetLayout, AWindowLooksOnlyAtTheMergeAreasOfItsRows) {
  const int32_t Rows = 1200, Columns = 6, Shown = 40;
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:20in; height:20in; font-family:Liberation Sans; font-size:10pt");
    CompactTable *t = oneFormatSheet(doc, u"Merged", Rows, Columns, 1);
    ASSERT_NE(t, nullptr);
    for (int32_t r = 0; r < Rows; r++) {
      put(t, r, 0, 0, ("s" + std::to_string(r) + " spills to the right").c_str());
      put(t, r, 2, 0, ("m" + std::to_string(r)).c_str());
      CompactTable_MergeArea merge = {2, r, 3, r}; // C:D of the row
      ASSERT_EQ(CompactTable_addMergeArea(t, &merge), 0);
    }
    ASSERT_EQ(CompactTable_buildBorders(ctx, t, 1), 0);
    ASSERT_EQ(Edr_Primitive_compactTable(doc, s, 2, nullptr, t), 0);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    Edr_Layout_StaticObject *cells = sheetCellsOf(doc);
    ASSERT_NE(cells, nullptr);
    SmallScreen screen(ctx);
    ASSERT_TRUE(screen.ok());
    const int32_t first = Rows / 2;
    uint64_t before = Layout_SheetCells_mergeVisits(ctx);
    ASSERT_EQ(screen.drawRows(cells, t, first, first + Shown - 1), 0);
    uint64_t visits = Layout_SheetCells_mergeVisits(ctx) - before;
    // A few areas per cell laid out (the window holds twice the rows shown).
    EXPECT_GT(visits, 0u) << "the window's walks count on this engine";
    EXPECT_LT(visits, (uint64_t)Shown * 2 * 2 * 8);
    Edr_Layout_StaticObject *window = nullptr;
    ASSERT_GT(Layout_SheetCells_held(cells, nullptr, &window), 0);
    bool merged = false, spilled = false;
    for (Edr_Layout_StaticObject *o = window; o != nullptr; o = o->next) {
      std::string text = FlowPages_text(o);
      if (text == "m" + std::to_string(first)) merged = true;
      if (text.rfind("s" + std::to_string(first) + " ", 0) == 0) {
        spilled = true;
        // Cut where the merge area of the row starts.
        EXPECT_LE(o->dx + o->box.x1, cells->dx + cells->box.x0 + 2 * t->sizes->columnWidths[0] + 1638);
      }
    }
    EXPECT_TRUE(merged);
    EXPECT_TRUE(spilled);
  });
}

// A sheet's section has no page height: its one page holds the whole
// sheet however far it reaches past a default page, from the top and left
// margins to the sheet's right edge and the bottom margin below its last
// row. A header shorter than the top margin sits in that margin.
TEST_F(SheetLayout, ThePageHoldsTheWholeSheet) {
  const int32_t Rows = 200, Columns = 30;
  const int32_t Left = 45875, Top = 49152, Bottom = 65536;
  for (int withHeader = 0; withHeader < 2; withHeader++) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      FlowDoc b(doc, root);
      b.type(310);
      Edr_Obj s = b.section("font-family:Liberation Sans; font-size:10pt");
      b.length(s, Edr_StyleP_MarginLeft, Left);
      b.length(s, Edr_StyleP_MarginRight, Left);
      b.length(s, Edr_StyleP_MarginTop, Top);
      b.length(s, Edr_StyleP_MarginBottom, Bottom);
      b.keyword(s, Edr_StyleP_Height, Edr_StyleV_None);
      if (withHeader) {
        b.number(s, Edr_StyleP_KeldaMasterPageFirst, 1);
        b.para(b.master(1, 0), nullptr, "A header");
      }
      CompactTable *t = oneFormatSheet(doc, u"Big", Rows, Columns, 1);
      ASSERT_NE(t, nullptr);
      for (int32_t r = 0; r < Rows; r += 7)
        for (int32_t c = 0; c < Columns; c += 3) put(t, r, c, 0, "x");
      put(t, Rows - 1, Columns - 1, 0, "last");
      ASSERT_EQ(CompactTable_buildBorders(ctx, t, 1), 0);
      ASSERT_EQ(Edr_Primitive_compactTable(doc, s, 2, nullptr, t), 0);
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      const int32_t W = (int32_t)t->sizes->totalWidth, H = (int32_t)t->sizes->totalHeight;
      ASSERT_GT(W, 0x84000); // wider than a default page
      ASSERT_GT(H, 766306);  // and taller
      ASSERT_EQ(FlowPages_count(doc), 1);
      BoundingBox page = FlowPages_box(doc, 0);
      Edr_Layout_StaticObject *table = nullptr;
      FlowPages_eachObject(doc, [&](const Edr_Layout_Page *, int32_t, Edr_Layout_StaticObject *o) {
        if (o->kind == LayoutObject_CompactTable) table = o;
      });
      ASSERT_NE(table, nullptr);
      auto *part = (Layout_CompactTablePart *)Edr_Layout_StaticObject_part(table);
      auto *rulers = (Layout_CompactTable_Rulers *)part->rulers;
      // The sheet starts at the margins (its top edge within the half
      // width of its top grid line); the page ends at the right edge of the
      // sheet and its text, and a bottom margin below their lowest point.
      const int32_t line = 1638;
      EXPECT_EQ(table->dx + rulers->x1, Left);
      int32_t top = table->dy;
      EXPECT_LE(-top - Top, line) << withHeader;
      EXPECT_GE(-top - Top, 0) << withHeader;
      int32_t right = INT32_MIN, lowest = INT32_MAX;
      FlowPages_eachObject(doc, [&](const Edr_Layout_Page *, int32_t, Edr_Layout_StaticObject *o) {
        if (o->kind != LayoutObject_CompactTable && o->kind != LayoutObject_SheetCells) return;
        right = std::max(right, o->box.x1 + o->dx);
        lowest = std::min(lowest, o->box.y0 + o->dy);
      });
      EXPECT_GE(right, Left + W);
      EXPECT_LE(right, Left + W + line);
      EXPECT_LE(lowest, top - H);
      EXPECT_GE(lowest, top - H - 13653 / 2);
      EXPECT_EQ(page.x0, 0);
      EXPECT_EQ(page.y1, 0);
      EXPECT_EQ(page.x1, right);
      EXPECT_EQ(page.y0, lowest - Bottom);
    });
  }
}

// A sheet too tall for one page: pages of whole rows, each as many rows
// as fit in a page's height (a taller row alone), one after another from
// the first row to the last, each placed as the first page places the
// sheet, its rulers numbered from its first row and its cells' text at
// their rows. Every row's text is on the page of its row, once.
TEST_F(SheetLayout, ATallSheetIsLaidOutAsPagesOfWholeRows) {
  const int32_t Rows = 3000, Columns = 3, RowHeight = 70000, TallRow = 1500;
  const int64_t PageHeight = Layout_SheetCells_PageHeight;
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("font-family:Liberation Sans; font-size:10pt");
    b.length(s, Edr_StyleP_MarginTop, 49152);
    b.length(s, Edr_StyleP_MarginBottom, 49152);
    b.keyword(s, Edr_StyleP_Height, Edr_StyleV_None);
    CompactTable_Workbook *wb = nullptr;
    CompactTable *t = oneFormatSheet(doc, u"Tall", Rows, Columns, 1, &wb);
    ASSERT_NE(t, nullptr);
    // Rows of RowHeight, one of them taller than a page.
    int64_t y = 0;
    for (int32_t r = 0; r < Rows; r++) {
      y += r == TallRow ? PageHeight + 5 * RowHeight : RowHeight;
      t->sizes->rowBottoms[r] = y;
    }
    t->sizes->totalHeight = y;
    ASSERT_GT(y, 200000000); // past where one page would end
    for (int32_t r = 0; r < Rows; r++) put(t, r, 0, 0, ("r" + std::to_string(r)).c_str());
    // Filled: a merged area over the first page's last two rows and the
    // second page's first two, and the last row's second cell.
    CompactTable_XF filled = {};
    filled.fls = 1;
    filled.icvFore = 10;
    int fill = -1;
    ASSERT_EQ(CompactTable_Workbook_appendXF(wb, &filled, &fill), 0);
    const int32_t FirstPageRows = (int32_t)(PageHeight / RowHeight);
    CompactTable_MergeArea across = {1, FirstPageRows - 2, 2, FirstPageRows + 1};
    ASSERT_EQ(CompactTable_addMergeArea(t, &across), 0);
    CompactTable_CellAddress at[2] = {{FirstPageRows - 2, 1}, {Rows - 1, 1}};
    for (CompactTable_CellAddress &a : at) CompactTable_getCellAtAddress(t, &a, 1)->xfIndex = (uint16_t)fill;
    ASSERT_EQ(CompactTable_buildBorders(ctx, t, 1), 0);
    ASSERT_EQ(Edr_Primitive_compactTable(doc, s, 2, nullptr, t), 0);
    b.para(s, nullptr, "After the sheet"); // below its last row
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    const int32_t count = FlowPages_count(doc);
    std::vector<Edr_Layout_StaticObject *> tables(count), cells(count);
    FlowPages_eachObject(doc, [&](const Edr_Layout_Page *, int32_t i, Edr_Layout_StaticObject *o) {
      if (o->kind == LayoutObject_CompactTable) tables[i] = o;
      if (o->kind == LayoutObject_SheetCells) cells[i] = o;
    });
    auto rowTop = [&](int32_t r) { return r > 0 ? CompactTable_rowBottom(t->sizes, r - 1) : (int64_t)0; };
    int32_t next = 0, tallPage = -1;
    std::vector<int32_t> seen(Rows, 0);
    for (int32_t i = 0; i < count; i++) {
      SCOPED_TRACE("page " + std::to_string(i));
      ASSERT_NE(tables[i], nullptr);
      ASSERT_NE(cells[i], nullptr);
      auto *rulers = (Layout_CompactTable_Rulers *)((Layout_CompactTablePart *)Edr_Layout_StaticObject_part(tables[i]))->rulers;
      // The rows follow on from the page before.
      ASSERT_EQ(rulers->firstRow, next);
      ASSERT_GT(rulers->rows, 0);
      int32_t first = rulers->firstRow, last = first + rulers->rows - 1;
      ASSERT_LT(last, Rows);
      int64_t top = rowTop(first), height = CompactTable_rowBottom(t->sizes, last) - top;
      for (int32_t k = 0; k < rulers->rows; k++)
        EXPECT_EQ(rulers->rowEnds[k], CompactTable_rowBottom(t->sizes, first + k) - top) << k;
      if (rulers->rows > 1) EXPECT_LE(height, PageHeight);
      if (last + 1 < Rows) EXPECT_GT(CompactTable_rowBottom(t->sizes, last + 1) - top, PageHeight); // as many as fit
      if (first == TallRow) tallPage = i;
      // The grid's lines cut to the page's rows, from its top down; a later
      // page makes them when it is first drawn.
      auto *part = (Layout_CompactTablePart *)Edr_Layout_StaticObject_part(tables[i]);
      EXPECT_EQ(part->borders == nullptr, i > 0);
      ASSERT_EQ(Layout_SheetCells_makeBorders(ctx, tables[i]), 0);
      auto *borders = (const Layout_CompactTable_Borders *)part->borders;
      ASSERT_NE(borders, nullptr);
      EXPECT_GT(borders->verticalCount, 0);
      for (int32_t k = 0; k < borders->verticalCount; k++) {
        EXPECT_LE(borders->vertical[k].yTop, 0);
        EXPECT_GE((int64_t)borders->vertical[k].yBottom, -height);
      }
      EXPECT_EQ(borders->horizontalCount > 0, true);
      for (int32_t k = 0; k < borders->horizontalCount; k++) {
        EXPECT_LE(borders->horizontal[k].y, 0);
        EXPECT_GE((int64_t)borders->horizontal[k].y, -height);
      }
      next = last + 1;
      // Placed as on the first page, within a page box that holds its rows.
      EXPECT_EQ(tables[i]->dy, tables[0]->dy);
      EXPECT_EQ(tables[i]->dx, tables[0]->dx);
      EXPECT_EQ(cells[i]->dy, tables[0]->dy);
      BoundingBox page = FlowPages_box(doc, i);
      EXPECT_EQ(page.y1, 0);
      EXPECT_EQ(page.x1, FlowPages_box(doc, 0).x1);
      EXPECT_LE((int64_t)page.y0, tables[i]->dy - height);
      EXPECT_LT((int64_t)page.y1 - page.y0, 200000000);
      // Each cell's text on the page of its row, its baseline within the row.
      struct Walk {
        const CompactTable *t;
        std::vector<int32_t> *seen;
        int32_t first, last;
        int64_t top, sheetTop;
        int misplaced;
      } walk = {t, &seen, first, last, top, tables[i]->dy, 0};
      ASSERT_EQ(Layout_SheetCells_forEachText(
                    cells[i], nullptr,
                    [](Edr_Layout_StaticObject *o, void *data) {
                      auto *w = (Walk *)data;
                      int32_t row = std::stoi(FlowPages_text(o).substr(1));
                      (*w->seen)[row]++;
                      int64_t rowTop = row > 0 ? CompactTable_rowBottom(w->t->sizes, row - 1) : 0;
                      int64_t down = w->sheetTop - o->dy + w->top; // the baseline from the sheet's top
                      int64_t rowBottom = CompactTable_rowBottom(w->t->sizes, row);
                      if (row < w->first || row > w->last || down <= rowTop || down > rowBottom)
                        w->misplaced++;
                      return 0;
                    },
                    &walk),
                0);
      EXPECT_EQ(walk.misplaced, 0);
    }
    EXPECT_EQ(next, Rows); // the last page ends with the last row
    int32_t once = 0;
    for (int32_t r = 0; r < Rows; r++) once += seen[r] == 1;
    EXPECT_EQ(once, Rows);
    // Each page fills its own part of the merged area and the last row's cell.
    auto fills = [&](int32_t page) {
      auto *part = (Layout_CompactTablePart *)Edr_Layout_StaticObject_part(tables[page]);
      std::vector<std::pair<int32_t, int32_t>> ys; // top, bottom
      auto *bg = (const Layout_CompactTable_Background *)part->background;
      for (int32_t k = 0; bg != nullptr && k < bg->count; k++) ys.push_back({bg->fills[k].corner[3].y, bg->fills[k].corner[0].y});
      return ys;
    };
    using Ys = std::vector<std::pair<int32_t, int32_t>>;
    EXPECT_EQ(fills(0), (Ys{{-(FirstPageRows - 2) * RowHeight, -FirstPageRows * RowHeight}}));
    EXPECT_EQ(fills(1), (Ys{{0, -2 * RowHeight}}));
    auto *lastRulers = (Layout_CompactTable_Rulers *)((Layout_CompactTablePart *)Edr_Layout_StaticObject_part(tables[count - 1]))->rulers;
    int32_t lastTop = (int32_t)(rowTop(Rows - 1) - rowTop(lastRulers->firstRow));
    EXPECT_EQ(fills(count - 1), (Ys{{-lastTop, -lastTop - RowHeight}}));
    for (int32_t k = 2; k < count - 1; k++) EXPECT_TRUE(fills(k).empty()) << k;
    // What follows the sheet is on its last page, below its last row.
    int32_t afterPage = -1, afterTop = 0;
    FlowPages_eachObject(doc, [&](const Edr_Layout_Page *, int32_t i, Edr_Layout_StaticObject *o) {
      if (o->kind == LayoutObject_Text && FlowPages_text(o).rfind("After", 0) == 0) afterPage = i, afterTop = o->box.y1 + o->dy;
    });
    ASSERT_EQ(afterPage, count - 1);
    EXPECT_LE((int64_t)afterTop, tables[count - 1]->dy - (int64_t)lastRulers->rowEnds[lastRulers->rows - 1] + 1638);
    EXPECT_GT(afterTop, FlowPages_box(doc, count - 1).y0);
    EXPECT_LT((int64_t)FlowPages_box(doc, 0).y0, tables[0]->dy - (int64_t)(FirstPageRows * RowHeight));
    EXPECT_GT((int64_t)FlowPages_box(doc, 0).y0, tables[0]->dy - (int64_t)(FirstPageRows * RowHeight) - 49152 - 1638);
    ASSERT_GE(tallPage, 0);
    auto *tall = (Layout_CompactTable_Rulers *)((Layout_CompactTablePart *)Edr_Layout_StaticObject_part(tables[tallPage]))->rulers;
    EXPECT_EQ(tall->rows, 1); // the taller row alone
  });
}

} // namespace

namespace {

// Unwrapped text spilling over empty cells: the grid lines it runs across
// are not drawn; those where it stops, those beside a cell with text and
// explicit borders are. Only the sheet object (fills and lines) is drawn.
TEST_F(SheetLayout, SpilledTextHidesTheGridLinesItCrosses) {
  for (int rtl = 0; rtl < 2; rtl++) {
    SCOPED_TRACE(rtl ? "right to left" : "left to right");
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      FlowDoc b(doc, root);
      Edr_Obj s = b.section("width:20in; height:20in; font-family:Liberation Sans; font-size:10pt");
      CompactTable_Workbook *wb = nullptr;
      ASSERT_EQ(CompactTable_Workbook_create(0, &wb), 0);
      ASSERT_EQ(CompactTable_Workbook_addToEdr(wb, doc), 0);
      CompactTable *t = sheet(wb); // XF 0 left, 1 right, 2 centred
      t->rightToLeft = rtl;
      CompactTable_XF bordered = {};
      bordered.grbit2 = 1;
      bordered.borderStyle[CompactTable_Border_Right] = CompactTable_Line_Thin;
      int index = -1;
      ASSERT_EQ(CompactTable_Workbook_appendXF(wb, &bordered, &index), 0);
      const char *longText = "A long text that is far wider than its cell";
      put(t, 0, 0, 0, longText); // A1 spills right, cut before E1
      put(t, 0, 4, 0, "E");
      put(t, 1, 3, 1, longText); // D2 right aligned spills left
      put(t, 2, 2, 2, longText); // C3 centred spills both ways
      put(t, 3, 1, 0, longText); // B4 stops at C4, which holds text
      put(t, 3, 2, 0, "x");
      put(t, 4, 0, (uint16_t)index, longText); // A5 has a right border
      ASSERT_EQ(CompactTable_buildBorders(ctx, t, 1), 0);
      // Grey grid lines and black borders, to show on white.
      const uint8_t grey[3] = {128, 128, 128}, black[3] = {0, 0, 0};
      memcpy(wb->palette[CompactTable_GridColour], grey, 3);
      memcpy(wb->palette[0], black, 3);
      ASSERT_EQ(Edr_Primitive_compactTable(doc, s, 2, nullptr, t), 0);
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      Edr_Layout_StaticObject *table = nullptr, *cells = nullptr;
      FlowPages_eachObject(doc, [&](const Edr_Layout_Page *, int32_t, Edr_Layout_StaticObject *o) {
        if (o->kind == LayoutObject_CompactTable) table = o;
        if (o->kind == LayoutObject_SheetCells) cells = o;
      });
      ASSERT_NE(table, nullptr);
      ASSERT_NE(cells, nullptr);
      auto *part = (Layout_CompactTablePart *)Edr_Layout_StaticObject_part(table);
      EXPECT_EQ(part->sheetCells, cells);
      auto *rulers = (Layout_CompactTable_Rulers *)part->rulers;
      const CompactTable_TableSizes *sz = t->sizes;
      const int32_t in = 65536, left = table->dx + rulers->x1, top = table->dy;
      const int w = (int)(sz->totalWidth * 96 / in) + 20, h = (int)(sz->totalHeight * 96 / in) + 20;

      int wasp = Rasteriser_slot(ctx)->edgeTuning == nullptr;
      if (wasp) { ASSERT_EQ(Wasp_initialise(ctx), 0); }
      int core = Render_slot(ctx)->renderer == nullptr;
      if (core) { ASSERT_EQ(Renderer_initialiseCore(ctx), 0); }
      std::vector<uint16_t> pixels((size_t)w * h, 0xFFFF);
      Wasp_Screen *screen = nullptr;
      ASSERT_EQ(Wasp_Screen_create(ctx, &screen, w, h, Pixel_Format_b5g6r5, 96, pixels.data()), 0);
      Renderer_Target target = {screen, nullptr, 0, 0};
      Renderer_Options options = {};
      Renderer_initialiseOptions(ctx, &options);
      // The sheet's top left corner 10 pixels in from the screen's.
      Wasp_Transform view = {0x10000, 0, 0, 0x10000, 10 * in / 96 - left, (h - 10) * in / 96 - top};
      BoundingBox visible = {table->box.x0 + table->dx, table->box.y0 + table->dy, table->box.x1 + table->dx,
                             table->box.y1 + table->dy};
      EXPECT_EQ(table->kind->draw(ctx, table, &visible, &view, &target, &options, nullptr), 0);

      Layout_SheetCells_Spill *spills = nullptr;
      int32_t spillCount = 0;
      EXPECT_EQ(Layout_SheetCells_spills(cells, &visible, &spills, &spillCount), 0);
      std::vector<Layout_SheetCells_Spill> spilled(spills, spills + spillCount);
      Pal_Mem_free(spills);
      EXPECT_EQ(spillCount, 4); // B4's text is cut at its own edge

      // The line before column k (the sheet's edge after the last column),
      // where it lies: mirrored for a right-to-left sheet.
      auto lineX = [&](int k) {
        int at = rtl ? sz->columnCount - k : k;
        return left + (at > 0 ? rulers->columnEnds[at - 1] : 0);
      };
      auto rowMiddle = [&](int r) {
        int64_t r0 = r > 0 ? CompactTable_rowBottom(sz, r - 1) : 0, r1 = CompactTable_rowBottom(sz, r);
        return (int32_t)(top - (r0 + r1) / 2);
      };
      // Ink within a pixel of the line between columns k - 1 and k, halfway
      // down row r.
      auto drawn = [&](int k, int r) {
        int px = (int)(((int64_t)lineX(k) - left) * 96 / in) + 10;
        int py = (int)(((int64_t)top - rowMiddle(r)) * 96 / in) + 10;
        for (int x = px - 1; x <= px + 1; x++)
          if (x >= 0 && x < w && pixels[(size_t)py * w + x] != 0xFFFF) return true;
        return false;
      };
      auto crossed = [&](int k, int r) {
        for (const Layout_SheetCells_Spill &g : spilled)
          if (g.x0 < lineX(k) && g.x1 > lineX(k) && g.yBottom < rowMiddle(r) && g.yTop > rowMiddle(r)) return true;
        return false;
      };
      struct Expect {
        int line, row;
        bool drawn;
      } expects[] = {
          {1, 0, false}, {2, 0, false}, {4, 0, true},  // left aligned: over B1 and C1, not into E1
          {3, 1, false}, {2, 1, false}, {4, 1, true},  // right aligned: over C2 and B2 only
          {0, 1, true},                                // nor past the sheet's left edge
          {2, 2, false}, {3, 2, false},                // centred: both ways
          {1, 3, true},  {2, 3, true},                 // beside a cell with text
          {1, 4, true},  {2, 4, false},                // the explicit border stays
      };
      for (const Expect &e : expects)
        EXPECT_EQ(drawn(e.line, e.row), e.drawn) << "line " << e.line << " row " << e.row;
      // Every grid line is drawn exactly where no spilled text crosses it.
      for (int r = 0; r < sz->rowCount; r++)
        for (int k = 0; k <= sz->columnCount; k++) {
          if (k == 1 && r == 4) continue; // the border
          EXPECT_EQ(drawn(k, r), !crossed(k, r)) << "line " << k << " row " << r;
        }
      EXPECT_TRUE(crossed(1, 4)); // the bordered cell's text does run over its border
      Wasp_Screen_destroy(screen);
      if (core) Edr_Renderer_finalise(ctx);
      if (wasp) Wasp_finalise(ctx);
    });
  }
}

} // namespace
