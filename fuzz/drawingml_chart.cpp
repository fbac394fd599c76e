// Arbitrary bytes as a DrawingML chart part: read into a chart reader and
// emitted into a new document on a soft thread. Seeds: the chart parts of
// the corpus (xl/charts/chart*.xml, ppt/charts/chart*.xml).
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "fuzz/fuzz_block.h"
#include "libraries/start/kelda_start.h"
#include "libraries/drawingml/drawingml_chart.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/text/ustrdict.h"

namespace {

// Parses the input as a chart and emits it into a fresh document inside run, which gets nothing
// useful through its own argument. gData and gSize carry the input there from
// LLVMFuzzerTestOneInput, so they must be set before the thread starts; they borrow the caller's
// bytes and own nothing.
const uint8_t *gData;
size_t gSize;

void run(void *) {
  Kelda_Context *ctx = KeldaTest_context();
  if (Kelda_Start_subset(ctx, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  if (Edr_create(ctx, &doc, &root) == 0) {
    Edr_setStringDictionary(doc, Ustrdict_create(nullptr));
    Ooxml_Context ooxml;
    // Only the context, the document and the name tables are filled in below; clearing first
    // leaves the other fields zero instead of stack contents.
    memset(&ooxml, 0, sizeof ooxml);
    ooxml.context = ctx;
    ooxml.document = doc;
    for (int k = 0; k < Ooxml_Slot_Count; k++) ooxml.names[k] = Ooxml_nameTables[k];
    Drawingml_Chart *chart = nullptr;
    if (Drawingml_Chart_createFromBytes(&chart, nullptr, &ooxml, (const char *)gData, gSize) == 0) {
      const int32_t box[4] = {0, 0, 0x50000, 0x38000};
      (void)Drawingml_Chart_emitEdr(chart, doc, root, box, 1);
      Drawingml_Chart_destroy(chart);
    }
    // The root handle was obtained with doc, so it is given back while doc still exists.
    Edr_Obj_releaseHandle(doc, root);
    Edr_destroy(doc);
  }
  Kelda_Stop_subset(ctx, Kelda_StartSubset_DocumentEngine);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return FuzzBlock_startThreadedEngine(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) return 0;
  gData = data, gSize = size;
  FuzzBlock_runOnEngineThread(run, "chartRead");
  return 0;
}
