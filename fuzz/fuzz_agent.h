// Whole files of one format through its document agent: the agent's content
// test and its translation into a new document, on a soft thread as the
// engine runs it, and when asked the layout of every page of what it made.
// A fuzz target names the agent's fill function and the leaf its inputs are
// served under; nothing may read outside the input, fail to free what it
// made, or grow engine memory.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "fuzz/fuzz_block.h"
#include "libraries/core/agent_list.h"
#include "libraries/core/kelda_start.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/edr_document.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font.h"
#include "libraries/images/image.h"
#include "libraries/images/image_formats.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/layout/layout.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/thread/pal_thread.h"

// The installed Liberation fonts, for targets that lay out what they read:
// without fonts the layout stops at the first text. 0 or the font engine's
// error.
inline int FuzzAgent_startFonts() {
  Kelda_Context *ctx = KeldaTest_context();
  int err = Font_initialise_pre(ctx);
  static const char16_t text[] = u"file://root/usr/share/fonts/truetype/liberation2/";
  Url *url = err == 0 ? Url_createPrivate((const uint16_t *)text) : nullptr;
  if (err == 0) err = url == nullptr ? 1 : Font_installFonts(ctx, url);
  Url_destroy(url);
  if (err != 0) Font_finalise(ctx);
  return err;
}

namespace fuzz_agent {

struct Run {
  FuzzBlock *block;
  AgentList_FillFn fill;
  bool layOut;
};

inline void translate(void *data) {
  Run *run = (Run *)data;
  Kelda_Context *ctx = KeldaTest_context();
  if (run->layOut && FuzzAgent_startFonts() != 0) return;
  if (Kelda_Start_subset(ctx, Kelda_StartSubset_DocumentEngine, nullptr) != 0) {
    if (run->layOut) Font_finalise(ctx);
    return;
  }
  DocumentAgent agent = {};
  File *file = nullptr;
  if (run->fill(ctx, &agent) == 0 && File_open(run->block->url, File_Mode_Read, &file, nullptr, ctx) == 0) {
    int score = 0;
    uint32_t type = 0;
    (void)agent.evaluateContent(ctx, &agent, file, &score, &type);
    Edr *doc = nullptr;
    Edr_Obj root = nullptr;
    if (Edr_create(ctx, &doc, &root) == 0) {
      int err = agent.translate(ctx, &agent, nullptr, file, doc, root); // closes the file
      if (err == 0 && run->layOut) {
        Edr_readLockDocument(doc);
        (void)Layout_walkEdr(doc, nullptr);
        Edr_readUnlockDocument(doc);
      }
      Edr_Obj_releaseHandle(doc, root);
      Edr_destroy(doc);
    } else {
      File_close(file);
    }
  }
  if (agent.finalise != nullptr) agent.finalise(ctx, &agent);
  Kelda_Stop_subset(ctx, Kelda_StartSubset_DocumentEngine);
  // Fonts keep what they read (faces, measuring buffers) for the next
  // document: stopped after each input, nothing of it is taken for growth.
  if (run->layOut) Font_finalise(ctx);
}

} // namespace fuzz_agent

// The engine, its soft threads and the shutdown callbacks, once.
inline int FuzzAgent_initialise() {
  int err = FuzzBlock_startEngine();
  if (err == 0) err = KeldaTest_startSoftThreads();
  if (err == 0) err = ShutdownCallbacks_initialise(KeldaTest_context());
  return err;
}


// The picture decoders, once, for formats that carry pictures: without them
// a translation stops at the first picture.
inline int FuzzAgent_startImages() {
  int err = Image_initialise(KeldaTest_context(), nullptr, Image_Start_NoWorkers, Pixel_Format_b5g6r5);
  if (err == 0) err = Image_Formats_initialise(KeldaTest_context());
  return err;
}

// One input of at most 1 MiB, served under leaf (".doc" …); with layOut the
// translated document is laid out whole.
inline int FuzzAgent_run(const uint8_t *data, size_t size, const char *leaf, AgentList_FillFn fill,
                         bool layOut = false) {
  if (size > (1u << 20)) return 0;
  FuzzBlock block;
  if (FuzzBlock_open(&block, data, size, leaf) != 0) return 0;
  if (block.url != nullptr) {
    fuzz_agent::Run run = {&block, fill, layOut};
    Pal_Thread *t = nullptr;
    if (Pal_Thread_create(KeldaTest_context(), &t, 2, fuzz_agent::translate, &run, "docTranslate", 0) == 0) {
      Pal_Thread_detach(t);
      KeldaTest_runSchedulerToIdle();
    }
  }
  FuzzBlock_close(&block);
  return 0;
}
