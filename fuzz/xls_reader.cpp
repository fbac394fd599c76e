// Whole binary workbooks (.xls) through the agent's content test and
// translation into a new document (sheet tables and their objects), on a
// soft thread as the engine runs it. Nothing may read outside the input,
// fail to free what it made, or grow engine memory.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "fuzz/fuzz_block.h"
#include "libraries/core/kelda_start.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/edr_document.h"
#include "libraries/files/file.h"
#include "libraries/excel/xls_agent.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/thread/pal_thread.h"

namespace {

FuzzBlock *current;

void translate(void *) {
  Kelda_Context *ctx = KeldaTest_context();
  if (Kelda_Start_subset(ctx, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  File *file = nullptr;
  if (File_open(current->url, File_Mode_Read, &file, nullptr, ctx) == 0) {
    int score = 0;
    uint32_t type = 0;
    (void)DA_Excel_evaluateContent(ctx, nullptr, file, &score, &type);
    Edr *doc = nullptr;
    Edr_Obj root = nullptr;
    if (Edr_create(ctx, &doc, &root) == 0) {
      (void)DA_Excel_translate(ctx, nullptr, nullptr, file, doc, root); // closes the file
      Edr_Obj_releaseHandle(doc, root);
      Edr_destroy(doc);
    } else {
      File_close(file);
    }
  }
  Kelda_Stop_subset(ctx, Kelda_StartSubset_DocumentEngine);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = FuzzBlock_startEngine();
  if (err == 0) err = KeldaTest_startSoftThreads();
  if (err == 0) err = ShutdownCallbacks_initialise(KeldaTest_context());
  return err;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) return 0;
  FuzzBlock block;
  if (FuzzBlock_open(&block, data, size, ".xls") != 0) return 0;
  if (block.url != nullptr) {
    current = &block;
    Pal_Thread *t = nullptr;
    if (Pal_Thread_create(KeldaTest_context(), &t, 2, translate, nullptr, "docTranslate", 0) == 0) {
      Pal_Thread_detach(t);
      KeldaTest_runSchedulerToIdle();
    }
  }
  FuzzBlock_close(&block);
  return 0;
}
