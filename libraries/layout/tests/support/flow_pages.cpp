/*
 * Inspects and stresses laid-out documents: it visits page objects, collects text lines, adds
 * pictures, positions and columns to a document, and lays it out again under special conditions.
 * The reading helpers build on FlowPages_eachObject, which holds a page's read lock while the
 * visitor runs. The relayout helpers mark sections as changed and then walk the document, and the
 * allocation-failure check repeats that as its default workload. The line probe sets up a layout
 * iterator for a single group, with open and close used as a pair around it.
 */
#include "libraries/layout/tests/support/flow_pages.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include "libraries/edr/edr_slot.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/events/edr_display.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/edr/tree/edr_image.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/images/image.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/layout_iter.h"
#include "libraries/layout/layout_state.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/path.h"
#include "libraries/render/layout_objects.h"
#include "libraries/styles/edr_style.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_values.h"

// Images start after the base fixture and stop before it, since they run on its context.
void FlowImageTest::SetUp() {
  FlowTest::SetUp();
  run([this] { ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers, 5), 0); });
}

void FlowImageTest::TearDown() {
  run([this] { Image_finalise(ctx); });
  FlowTest::TearDown();
}

// Visits objects page by page in list order. The index passed on is the real page index, even when
// an earlier page could not be fetched. Object pointers hold only during the visit, because the
// page is released afterwards.
void FlowPages_eachObject(Edr *doc, const FlowPages_Visit &visit) {
  int32_t count = 0;
  Edr_Layout_countPages(doc, &count);
  for (int32_t i = 0; i < count; i++) {
    Edr_Layout_Page *page = nullptr;
    if (Edr_Layout_getPageContainer(&page, doc, i, Edr_Layout_Lock_Read) != 0) continue;
    for (Layout_Container *c = page->root; c != nullptr; c = c->next) {
      if (c->kind != Layout_Container_Objects) continue;
      for (auto *o = (Edr_Layout_StaticObject *)c->content; o != nullptr; o = o->next)
        visit(page, i, o);
    }
    Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
  }
}

// The object must be a text object, as its part is read as one without a check. Each unit is cut
// to one byte, so the result suits comparisons with ASCII text.
std::string FlowPages_text(const Edr_Layout_StaticObject *o) {
  auto *t = (const Layout_TextPart *)Edr_Layout_StaticObject_part((Edr_Layout_StaticObject *)o);
  std::string text;
  for (int32_t k = 0; k < t->length; k++) text += (char)t->text[k];
  return text;
}

// Gathers visible runs into lines, starting a new line when the height differs from the run
// before. Each run is stored with its left edge in points: dx + box.x0 = 32768 gives 36.0. Hidden
// runs are left out, which FlowDump_text doesn't do.
std::vector<FlowPages_Line> FlowPages_textLines(Edr *doc) {
  std::vector<FlowPages_Line> lines;
  int32_t lineY = 0x7FFFFFFF;
  FlowPages_eachObject(doc, [&](const Edr_Layout_Page *, int32_t, Edr_Layout_StaticObject *o) {
    if (o->kind != LayoutObject_Text || (o->flags1 & Layout_Flag1_Hidden)) return;
    if (lines.empty() || o->dy != lineY) lines.emplace_back();
    lineY = o->dy;
    lines.back().push_back({FlowPages_text(o), (o->dx + o->box.x0) * 72.0 / 65536});
  });
  return lines;
}

int32_t FlowPages_count(Edr *doc) {
  int32_t n = 0;
  Edr_Layout_countPages(doc, &n);
  return n;
}

// Returns a copy, so the page can be released first. A page that can't be fetched gives an
// all-zero box.
BoundingBox FlowPages_box(Edr *doc, int32_t index) {
  Edr_Layout_Page *page = nullptr;
  BoundingBox b = {0, 0, 0, 0};
  if (Edr_Layout_getPageContainer(&page, doc, index, Edr_Layout_Lock_Read) != 0) return b;
  b = page->root->box;
  Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
  return b;
}

// The variable's value is a plain prefix with no separator added: "out/" with the name "table"
// writes out/table0.png, out/table1.png and so on.
void FlowDraw_pagesIfAsked(Kelda_Context *ctx, Edr *doc, const char *name) {
  const char *png = getenv("KELDA_FLOW_PNG");
  if (png == nullptr) return;
  int32_t count = FlowPages_count(doc);
  for (int32_t i = 0; i < count; i++)
    EXPECT_EQ(FlowDraw_page(ctx, doc, i, (std::string(png) + name + std::to_string(i) + ".png").c_str()), 0);
}

// Wraps a bitmap in an image handle and the handle in a document object. Nothing here paints the
// pixels, so the picture serves for its size and place. Image support must be running, as in
// FlowImageTest.
Edr_Obj FlowDoc_picture(Kelda_Context *ctx, Edr *doc, Edr_Obj parent, int32_t w, int32_t h) {
  Wasp_Bitmap *bitmap = nullptr;
  EXPECT_EQ(Wasp_Bitmap_create(&bitmap, w, h, 5, 96), 0);
  Image_Handle *image = nullptr;
  EXPECT_EQ(Image_createFromWaspBitmap(ctx, bitmap, nullptr, nullptr, nullptr, &image), 0);
  Edr_Obj out = nullptr;
  EXPECT_EQ(Edr_Primitive_imageHandle(doc, parent, 2, &out, image), 0);
  return out;
}

// Adds the position as a style object under parent, not through the group's inline rule as
// FlowDoc::add does.
void FlowDoc_origin(Edr *doc, Edr_Obj parent, int32_t x, int32_t y) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyPosition(&p, Edr_StyleP_Position, Edr_StyleV__PositionedOrigins, x, y);
  ASSERT_EQ(Edr_Primitive_style(doc, parent, 2, nullptr, &p), 0);
}

// Closing the path draws the fourth side, from (x0, y1) back to the start. The caller owns the
// path and must allow for null, since EXPECT records a failure without returning.
Wasp_Path *FlowPath_box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  Wasp_Path *path = nullptr;
  EXPECT_EQ(Wasp_Path_create(&path, 0x10000), 0);
  if (path == nullptr) return nullptr;
  Wasp_Path_moveTo(path, x0, y0);
  Wasp_Path_lineTo(path, x1, y0);
  Wasp_Path_lineTo(path, x1, y1);
  Wasp_Path_lineTo(path, x0, y1);
  Wasp_Path_close(path);
  return path;
}

void FlowDoc_columns(FlowDoc &b, Edr_Obj group,
                     const std::vector<std::pair<int32_t, int32_t>> &list) {
  Edr_Style_Columns *cols = nullptr;
  ASSERT_EQ(Edr_Style_Columns_create(&cols, (int32_t)list.size(), 0, 0), 0);
  for (size_t i = 0; i < list.size(); i++) {
    Edr_Style_Column c = {list[i].first, list[i].second};
    Edr_Style_Columns_fill(cols, (int32_t)i, &c);
  }
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  // Sets the property and value codes first; the list pointer is then stored by hand. The list is
  // destroyed directly after add, so p must not be used again.
  Edr_Style_setPropertyType(&p, Edr_StyleP_KeldaColumns, Edr_StyleV__Columns);
  p.value.p = cols;
  b.add(group, &p);
  Edr_Style_Columns_destroy(cols);
  // Replaces the display that the group was built with; the column list alone doesn't switch it to
  // multi-column.
  b.keyword(group, Edr_StyleP_Display, Edr_StyleV_KeldaMultiColumn);
}

// Marks only the direct children of the root, which are the sections, and leaves their other flags
// alone.
void FlowDoc_markChanged(Edr *doc) {
  for (Edr_Obj s = Edr_getFirstObjectInGroup(doc->root); s != nullptr; s = Edr_getNextObjectInGroup(s))
    s->flags |= Edr_Flag_Changed;
}

int FlowDoc_relayout(Edr *doc) {
  FlowDoc_markChanged(doc);
  return FlowDoc_layout(doc);
}

int FlowDoc_layoutInFlowMode(Kelda_Context *ctx, Edr *doc, int32_t mode, int32_t parameter) {
  Edr_slot(ctx)->cde->flowMode = mode;
  Edr_slot(ctx)->cde->flowModeParameter = parameter;
  int err = FlowDoc_layout(doc);
  // The mode lives in engine state shared by later layouts, so it is cleared whether or not this
  // one succeeded.
  Edr_slot(ctx)->cde->flowMode = 0;
  Edr_slot(ctx)->cde->flowModeParameter = 0;
  return err;
}

// The page list goes first, because its text parts point at attributes held in the cache that is
// compacted next.
void FlowDoc_dropLayout(Edr *doc) {
  Edr_Layout_destroyPageList(doc);
  Layout_TextAttrs_compact(&Edr_getLayoutContext(doc)->cache);
}

// Takes a void pointer to fit the failure test's callback. The layout is dropped even after an
// error, so each run starts from the same state and leaves no pages behind.
int FlowDoc_relayoutWorkload(void *doc) {
  int err = FlowDoc_relayout((Edr *)doc);
  FlowDoc_dropLayout((Edr *)doc);
  return err;
}

// Without a workload the document is laid out again, and the data argument is replaced by doc.
void FlowDoc_expectEveryFailureEndsCleanly(Edr *doc, unsigned minRuns, int (*workload)(void *),
                                           void *data) {
  if (workload == nullptr) {
    workload = FlowDoc_relayoutWorkload;
    data = doc;
  }
  ASSERT_EQ(workload(data), 0); // opens the fonts (and decodes what pictures there are)
  Pal_Mem_Test_Report report;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(workload, data, Pal_Mem_Test_AllowRecovery, &report), 0)
      << "allocation " << report.failedAt << " fault " << report.fault << " leaked "
      << report.leakedBytes;
  // Guards against a workload that hardly allocates and so proves little. With minRuns 100, 101
  // runs pass and 100 fail.
  EXPECT_GT(report.runs, minRuns);
}

namespace {

// Counts its turns: each time another thread of its priority gives up the
// processor, it runs once and hands it straight back.
struct TurnCounter {
  // Written by the layout thread while the counter loops on it; volatile makes the loop read it
  // afresh each time.
  volatile bool stop;
  int turns;
};

void countTurns(void *data) {
  TurnCounter *c = (TurnCounter *)data;
  while (!c->stop) {
    c->turns++;
    Pal_Thread_yield(Pal_Thread_context(nullptr));
  }
}

} // namespace

// Returns how many turns the counter got while the layout ran, or -1 if its thread couldn't start.
// Zero means the layout never let it run.
int FlowDoc_layoutYields(Kelda_Context *ctx, Edr *doc) {
  TurnCounter counter = {false, 0};
  Pal_Thread *t = nullptr;
  int err = Pal_Thread_create(ctx, &t, Pal_Thread_getPriority(Pal_Thread_self(ctx)), countTurns,
                              &counter, "counter", 0);
  EXPECT_EQ(err, 0);
  if (err != 0) return -1;
  EXPECT_EQ(FlowDoc_layout(doc), 0);
  // Read before stopping and joining, so only turns from the layout itself count. The join must
  // come before returning, because the thread uses the counter on this stack frame.
  int seen = counter.turns;
  counter.stop = true;
  EXPECT_EQ(Pal_Thread_join(t), 0);
  return seen;
}

// Takes both locks before creating anything. A failed ASSERT returns with the locks still held, so
// close is needed after a failed open too. The iterator comes last, as it is built from the state,
// with its width and line list already set, and the style.
void FlowLineProbe::open(Edr *d, Edr_Obj group, int32_t containingWidth) {
  doc = d;
  Edr_readLockDocument(doc);
  int changed = 0;
  Edr_StyleSheets_lock(doc, &changed);
  ASSERT_EQ(Edr_Style_Context_create(doc, &style, nullptr, group), 0);
  state = Layout_State_createFirstState(doc);
  ASSERT_NE(state, nullptr);
  state->containingWidth = containingWidth;
  line = Edr_Layout_List_create();
  ASSERT_NE(line, nullptr);
  state->lineList = line;
  ASSERT_EQ(Layout_Iter_create(&it, state, group, style, 0), 0);
}

// Tears down in an order that ends the iterator before the state and style it was made from. The
// pointer checks allow for an open that stopped halfway, but the unlocks are unconditional, so
// call this once for each open.
void FlowLineProbe::close() {
  if (it != nullptr) Layout_Iter_destroy(it);
  if (line != nullptr) {
    Edr_Layout_List_destroyContent(line);
    Edr_Layout_List_destroy(line);
  }
  if (state != nullptr) Layout_State_destroy(state);
  if (style != nullptr) Edr_Style_Context_destroy(style);
  Edr_StyleSheets_unlock(doc);
  Edr_readUnlockDocument(doc);
  it = nullptr;
  line = nullptr;
  state = nullptr;
  style = nullptr;
}
