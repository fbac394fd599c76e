// Whole files of one format through its document agent: the agent's content
// test and its translation into a new document, on a soft thread as the
// engine runs it. A fuzz target names the agent's fill function and the
// leaf its inputs are served under; nothing may read outside the input,
// fail to free what it made, or grow engine memory.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "fuzz/fuzz_block.h"
#include "libraries/core/agent_list.h"
#include "libraries/core/kelda_start.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/edr_document.h"
#include "libraries/files/file.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/thread/pal_thread.h"

namespace fuzz_agent {

struct Run {
  FuzzBlock *block;
  AgentList_FillFn fill;
};

inline void translate(void *data) {
  Run *run = (Run *)data;
  Kelda_Context *ctx = KeldaTest_context();
  if (Kelda_Start_subset(ctx, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  DocumentAgent agent = {};
  File *file = nullptr;
  if (run->fill(ctx, &agent) == 0 && File_open(run->block->url, File_Mode_Read, &file, nullptr, ctx) == 0) {
    int score = 0;
    uint32_t type = 0;
    (void)agent.evaluateContent(ctx, &agent, file, &score, &type);
    Edr *doc = nullptr;
    Edr_Obj root = nullptr;
    if (Edr_create(ctx, &doc, &root) == 0) {
      (void)agent.translate(ctx, &agent, nullptr, file, doc, root); // closes the file
      Edr_Obj_releaseHandle(doc, root);
      Edr_destroy(doc);
    } else {
      File_close(file);
    }
  }
  if (agent.finalise != nullptr) agent.finalise(ctx, &agent);
  Kelda_Stop_subset(ctx, Kelda_StartSubset_DocumentEngine);
}

} // namespace fuzz_agent

// The engine, its soft threads and the shutdown callbacks, once.
inline int FuzzAgent_initialise() {
  int err = FuzzBlock_startEngine();
  if (err == 0) err = KeldaTest_startSoftThreads();
  if (err == 0) err = ShutdownCallbacks_initialise(KeldaTest_context());
  return err;
}

// One input of at most 1 MiB, served under leaf (".doc" …).
inline int FuzzAgent_run(const uint8_t *data, size_t size, const char *leaf, AgentList_FillFn fill) {
  if (size > (1u << 20)) return 0;
  FuzzBlock block;
  if (FuzzBlock_open(&block, data, size, leaf) != 0) return 0;
  if (block.url != nullptr) {
    fuzz_agent::Run run = {&block, fill};
    Pal_Thread *t = nullptr;
    if (Pal_Thread_create(KeldaTest_context(), &t, 2, fuzz_agent::translate, &run, "docTranslate", 0) == 0) {
      Pal_Thread_detach(t);
      KeldaTest_runSchedulerToIdle();
    }
  }
  FuzzBlock_close(&block);
  return 0;
}
