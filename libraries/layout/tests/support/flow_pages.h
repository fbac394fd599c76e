// Test support over laid-out pages: walking the objects of every page,
// page counts and boxes, pictures and positioned origins in a document, the
// layout repeated under every allocation failure and the layout's yields to
// other threads. For layout_tests; built into layout_test_support.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "libraries/layout/tests/support/flow_doc.h"

struct BoundingBox;
struct Wasp_Path;
struct Edr_Layout_List;
struct Edr_Layout_Page;
struct Edr_Layout_StaticObject;
struct Edr_Style_Context;
struct Layout_Container;
struct Layout_Iter;
struct Layout_State;

// FlowTest with the image system started (without workers), for
// documents that hold pictures.
class FlowImageTest : public FlowTest {
protected:
  void SetUp() override;
  void TearDown() override;
};

using FlowPages_Visit =
    std::function<void(const Edr_Layout_Page *page, int32_t index, Edr_Layout_StaticObject *o)>;
// Calls visit with every object of the object containers of every page (not
// those of nested containers), in page order; index counts the pages.
void FlowPages_eachObject(Edr *doc, const FlowPages_Visit &visit);
// The text of a text object, a character per code unit (the low byte).
std::string FlowPages_text(const Edr_Layout_StaticObject *o);
// The visible text objects of every page grouped into lines (objects on one
// baseline, in drawing order), each with its left edge in points from the
// page's left edge.
using FlowPages_Line = std::vector<std::pair<std::string, double>>;
std::vector<FlowPages_Line> FlowPages_textLines(Edr *doc);
// The number of pages (0 when it cannot be read).
int32_t FlowPages_count(Edr *doc);
// The box of page index (all zero when there is no such page).
BoundingBox FlowPages_box(Edr *doc, int32_t index);
// The first of runs whose text starts with prefix, or null.
template <typename Run>
const Run *FlowPages_find(const std::vector<Run> &runs, const std::string &prefix) {
  for (const Run &r : runs)
    if (r.text.rfind(prefix, 0) == 0) return &r;
  return nullptr;
}
// Draws every page into "<KELDA_FLOW_PNG><name><index>.png" when that
// variable is set.
void FlowDraw_pagesIfAsked(Kelda_Context *ctx, Edr *doc, const char *name);

// A picture of w by h pixels at 96 dpi at the end of parent.
Edr_Obj FlowDoc_picture(Kelda_Context *ctx, Edr *doc, Edr_Obj parent, int32_t w, int32_t h);
// A positioned-origins style object at the end of parent.
void FlowDoc_origin(Edr *doc, Edr_Obj parent, int32_t x, int32_t y);
// A closed rectangle path from (x0, y0) to (x1, y1), or null when it
// cannot be made.
Wasp_Path *FlowPath_box(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Gives group the columns (width, gap after) in 16.16 inches and makes it a
// column block.
void FlowDoc_columns(FlowDoc &b, Edr_Obj group,
                     const std::vector<std::pair<int32_t, int32_t>> &list);

// Marks every section of doc changed.
void FlowDoc_markChanged(Edr *doc);
// Marks every section of doc changed and lays it out again: 0 or an error.
int FlowDoc_relayout(Edr *doc);
// Lays doc out with the engine in flow mode (with its parameter, such as a
// width), then back in pages: 0 or an error.
int FlowDoc_layoutInFlowMode(Kelda_Context *ctx, Edr *doc, int32_t mode, int32_t parameter);
// Drops the pages and compacts the text attributes, so that nothing of the
// last layout is left.
void FlowDoc_dropLayout(Edr *doc);
// FlowDoc_relayout then FlowDoc_dropLayout, for Pal_Mem_Test_everyFailure
// (data is the Edr).
int FlowDoc_relayoutWorkload(void *doc);
// Lays doc out again once (which must succeed: it opens the fonts), then
// again with each allocation in turn failing, with workload (data as
// given, FlowDoc_relayoutWorkload over doc when null); expects no fault or
// leak and more than minRuns runs.
void FlowDoc_expectEveryFailureEndsCleanly(Edr *doc, unsigned minRuns,
                                           int (*workload)(void *) = nullptr,
                                           void *data = nullptr);

// Lays doc out while a second thread of the same priority counts its turns;
// with a thread slice of nothing every allowed yield switches to it, so the
// turns count the layout's yields. The turns, or -1 when the thread could
// not be made.
int FlowDoc_layoutYields(Kelda_Context *ctx, Edr *doc);

// A first layout state over group with an empty line and an iterator at
// the group's start, for taking the line's steps by hand. Holds the
// document's read lock and its style sheets' lock while open.
struct FlowLineProbe {
  // containingWidth in 16.16 inches; expects every part to be made.
  void open(Edr *doc, Edr_Obj group, int32_t containingWidth);
  // Destroys what the line holds and all the probe made; unlocks.
  void close();

  Edr *doc = nullptr;
  Edr_Style_Context *style = nullptr;
  Layout_State *state = nullptr;
  Edr_Layout_List *line = nullptr;
  Layout_Iter *it = nullptr;
};
