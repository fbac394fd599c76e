// Charts from arbitrary input: a reference text parsed and printed back
// (a printed text must parse to the same cells), then a chart tree built
// from the input's object types, flags and values through the chart tree's
// operations, captured into a chart model, queried and laid out into a
// static-object list. Nothing may read
// outside what it was given, fail to free what it made, or grow engine
// memory.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "fuzz/fuzz_bytes.h"
#include "fuzz/fuzz_engine_thread.h"
#include "libraries/start/kelda_start.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/drawing/chart/chart_layout.h"
#include "libraries/drawing/chart/edr_chart.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/layout/layout_state.h"
#include "libraries/layout/static_object.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// Carries the bytes to buildAndCapture, which runs through FuzzEngineThread_run with a null
// argument and reads from a copy of this.
FuzzBytes input;

void checkReference(FuzzBytes &in) {
  uint16_t text[64];
  // At most 62 characters, so the terminator always fits in the 64 units of text.
  size_t n = in.byte() % 63;
  static const char alphabet[] = "=!#$:'AZaz019Sheet1 ";
  for (size_t i = 0; i < n; i++) {
    uint8_t b = in.byte();
    // Bytes below 200 pick from the 20 listed characters, so most texts look something like a
    // reference: 46 gives index 6, 'A'. Bytes from 200 up go in as they are.
    text[i] = b < 200 ? (uint16_t)alphabet[b % (sizeof alphabet - 1)] : b;
  }
  text[n] = 0;
  Edr_Chart_Reference r;
  Edr_Chart_Reference_initialise(&r);
  if (Edr_Chart_Reference_createFromString(text, &r) == 0) {
    uint16_t *printed = nullptr;
    if (Edr_Chart_Reference_convertToString(&r, &printed) == 0) {
      Edr_Chart_Reference again;
      Edr_Chart_Reference_initialise(&again);
      // The printed form has to parse, and to the same kind and first cell. A reference that
      // cannot be printed is passed over.
      if (Edr_Chart_Reference_createFromString(printed, &again) != 0 || again.kind != r.kind ||
          again.firstRow != r.firstRow || again.firstColumn != r.firstColumn)
        abort();
      Edr_Chart_Reference_finalise(&again);
      Pal_Mem_free(printed);
    }
    Edr_Chart_Limits limits = {65535, 255};
    // Comes after the round trip, which needs r as it was first parsed.
    Edr_Chart_Reference_updateTableStructure(&r, r.sheetName, &limits, in.byte() % 6, in.byte(), in.byte() % 8);
  }
  Edr_Chart_Reference_finalise(&r);
}

void buildAndCapture(void *) {
  Kelda_Context *ctx = KeldaTest_context();
  // Paired with Kelda_Stop_subset at the end; only a failed start returns without it.
  if (Kelda_Start_subset(ctx, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  FuzzBytes in = input;
  checkReference(in);
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  if (Edr_create(ctx, &doc, &root) == 0 && Edr_setStringDictionary(doc, Ustrdict_create(nullptr)) == 0) {
    // Holds every handle taken on a chart object, so that all can be released at the end. The
    // chart itself comes first, so count is at least 1 whenever the loop takes a remainder by it.
    Edr_Obj made[32];
    int count = 0;
    Edr_Obj chart = nullptr;
    if (Edr_Chart_addObject(doc, root, Edr_Chart_Object_Chart, &chart) == 0) made[count++] = chart;
    while (chart != nullptr && in.n > 0 && count < 32) {
      // The operation byte is split into bands: below 96 adds an object, below 192 appends a
      // value, below 240 sets a style rule, and the rest insert text. The parent is any object
      // made so far, so odd nestings come up too.
      uint8_t op = in.byte();
      Edr_Obj parent = made[in.byte() % count];
      if (op < 96) {
        Edr_Obj g = nullptr;
        if (Edr_Chart_addObject(doc, parent, in.byte() % 15, &g) == 0) made[count++] = g;
      } else if (op < 192) {
        int32_t word = in.word();
        switch (op % 4) {
        case 0: Edr_Chart_appendObjectLength(doc, parent, Edr_StyleP_Content, word); break;
        case 1: Edr_Chart_appendObjectNumber(doc, parent, Edr_StyleP_Content, word); break;
        // The divisor runs from 1 to 16, which gives fractions and never a division by zero.
        case 2: Edr_Chart_appendObjectDouble(doc, parent, Edr_StyleP_Content, (double)word / ((in.byte() & 15) + 1)); break;
        default: {
          // Starts with one of '=', '>', '?' and '@', so about a quarter of the strings open like
          // a formula. A word of 0x00424100 gives "=AB"; a zero in either later unit ends the
          // string early.
          uint16_t s[4] = {(uint16_t)('=' + (word & 3)), (uint16_t)(word >> 8 & 0x7F), (uint16_t)(word >> 16 & 0x7F), 0};
          Edr_Chart_appendObjectString(doc, parent, Edr_StyleP_Content, s);
        }
        }
      } else if (op < 240) {
        Edr_StyleRule *rule = nullptr;
        if (Edr_StyleRule_create(&rule) == 0) {
          Edr_Chart_Box box = {in.coord(), in.coord(), in.coord(), in.coord()};
          Edr_Style_Color c = {in.byte(), in.byte(), in.byte(), 255};
          // The low four bits of op choose the parts of the style independently: 197 is 192 + 4 +
          // 1, so it passes the first colour and adds a marker, but no second colour or font size.
          Edr_Chart_configureObjectAsBox(rule, &box, op & 1 ? &c : nullptr, op & 2 ? &c : nullptr, nullptr, nullptr);
          if (op & 4) Edr_Chart_configureObjectAsMarker(rule, in.byte(), &c);
          if (op & 8) Edr_Chart_configureLength(rule, Edr_StyleP_FontSize, in.word());
          Edr_Obj_setGroupAttrStyleRule(doc, parent, rule);
        }
      } else {
        // Spells a cell reference on sheet S, columns A to D and rows 1 to 9: op 242 with a next
        // byte of 13 gives "=S!C5". The length passed, 5, leaves out the terminator.
        uint16_t t[] = {'=', 'S', '!', (uint16_t)('A' + op % 4), (uint16_t)('1' + in.byte() % 9), 0};
        Edr_Primitive_text(doc, parent, Edr_InsertPosition_LastChild, nullptr, t, 5);
      }
    }
    Edr_Chart *model = nullptr;
    if (chart != nullptr && Edr_Chart_captureFromEdr(doc, chart, nullptr, &model) == 0) {
      Edr_Chart_SeriesCollection *c = &model->seriesCollection;
      // Gives every chart kind a mode from 0 to 2 before the queries, which take model->types as
      // an argument.
      for (int t = 0; t < Edr_Chart_Kind_Count; t++) model->types[t].stackingMode = (t + in.byte()) % 3;
      for (int32_t s = 0; s < c->count; s++) {
        double lo, hi, base;
        Edr_Chart_SeriesCollection_getLimits(c, s, model->types, &lo, &hi);
        // Runs up to and including the count, so the query is also asked for a position one past
        // the last value.
        for (int32_t p = 0; p <= c->series[s].values.count; p++)
          Edr_Chart_SeriesCollection_getPlottableValue(c, s, p, model->types, &base);
        // The label returned is the caller's to free, so it is released at once.
        Pal_Mem_free(Edr_Chart_Category_getLabel(c->series[s].category, 1, nullptr, 255, ctx, 0));
        Edr_Chart_Category_getCount(c->series[s].category);
      }
      Edr_Chart_SeriesCollection_getMaxCategories(c);
      // Laid out into a list of its own.
      Layout_State *ls = Layout_State_create();
      if (ls != nullptr) {
        ls->doc = doc;
        ls->ctx = ctx;
        // This list is created and destroyed here, content first, apart from the state that points
        // to it. Without a list the layout is skipped, but the state is still destroyed.
        ls->list = Edr_Layout_List_create();
        Layout_Box_invalidate(&ls->blockBox);
        if (ls->list != nullptr) {
          displayChart(ls, model);
          Edr_Layout_List_destroyContent(ls->list);
          Edr_Layout_List_destroy(ls->list);
        }
        Layout_State_destroy(ls);
      }
      Edr_Chart_Limits limits = {65535, 255};
      static const uint16_t sheet[] = {'S', 0};
      Edr_Chart_destroy(model);
      // Works on the document, not on the model, which is already gone. The sheet name matches the
      // S in the references inserted as text above.
      Edr_Chart_updateTableStructure(doc, sheet, &limits, 2, 0, 1);
    }
    for (int i = 0; i < count; i++) Edr_Obj_releaseHandle(doc, made[i]);
  }
  // Tested on its own because the document may exist although setting its string dictionary
  // failed. The object handles and the root are released before the document is destroyed.
  if (doc != nullptr) {
    Edr_Obj_releaseHandle(doc, root);
    Edr_destroy(doc);
  }
  Kelda_Stop_subset(ctx, Kelda_StartSubset_DocumentEngine);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return FuzzEngineThread_start(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  input = FuzzBytes{data, size};
  // The engine is started and stopped inside the run, so the count must come back to exactly this
  // value; any block left behind by the chart, the layout or the engine aborts.
  size_t before = Pal_Mem_Test_allocatedBytes();
  FuzzEngineThread_run(buildAndCapture, nullptr, "chart");
  if (Pal_Mem_Test_allocatedBytes() != before) abort();
  return 0;
}
