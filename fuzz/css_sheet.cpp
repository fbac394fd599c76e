// Style sheets through the sheet parser into a document's sheet, on a soft
// thread as the engine runs it: each input byte is one 16-bit unit. Imports
// are resolved against a local base and handed to a counting callback.
// Nothing may read outside the input, fail to free what it made, or grow
// engine memory.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/start/kelda_start.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/files/url.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/edr/style/edr_css_sheet.h"
#include "libraries/styles/css.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

const uint16_t *input;
long inputLength;
int imports;

int onImport(Url *url, void *, int32_t) {
  imports++;
  Url_destroy(url);
  return 0;
}

void parseSheet(void *) {
  Kelda_Context *ctx = KeldaTest_context();
  if (Kelda_Start_subset(ctx, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  if (Edr_create(ctx, &doc, &root) == 0) {
    Edr_StyleSheet *sheet = nullptr;
    if (Edr_setStringDictionary(doc, Ustrdict_create(nullptr)) == 0 && Edr_StyleSheet_create(ctx, 2, &sheet) == 0) {
      if (Edr_StyleData_addStyleSheet(doc->styleData, sheet) == 0) {
        Url *base = Url_createFromUtf8("file:///fuzz/sheets/main.css");
        (void)css_parse(ctx, doc, base, input, inputLength, sheet, onImport, nullptr);
        Url_destroy(base);
      } else {
        Edr_StyleSheet_destroy(sheet);
      }
    }
    Edr_Obj_releaseHandle(doc, root);
    Edr_destroy(doc);
  }
  Kelda_Stop_subset(ctx, Kelda_StartSubset_DocumentEngine);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = KeldaTest_startEngine();
  if (err == 0) err = KeldaTest_startSoftThreads();
  if (err == 0) err = ShutdownCallbacks_initialise(KeldaTest_context());
  return err;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 8192) return 0;
  uint16_t *text = (uint16_t *)malloc((size + 1) * sizeof(uint16_t));
  if (text == nullptr) return 0;
  for (size_t i = 0; i < size; i++) text[i] = data[i];
  text[size] = 0;
  input = text;
  inputLength = (long)size;
  size_t before = Pal_Mem_Test_allocatedBytes();
  Pal_Thread *t = nullptr;
  if (Pal_Thread_create(KeldaTest_context(), &t, 2, parseSheet, nullptr, "sheet", 0) == 0) {
    Pal_Thread_detach(t);
    KeldaTest_runSchedulerToIdle();
  }
  if (Pal_Mem_Test_allocatedBytes() != before) abort();
  free(text);
  return 0;
}
