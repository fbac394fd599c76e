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
#include "libraries/start/kelda_start.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/loading/edr_translation.h"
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

// A load followed by a save of the result and a load of what was saved.
struct RoundTrip {
  Run run;
  const char *target;             // the saved file's URL text, null for no save
  void (*cleanup)(Edr *document); // before the document goes, or null
};

// Translates the file at url into a new document whose source is url, as
// the loader sets it (the writer reads it); with save, a savable result is
// saved to the target and the saved file translated in turn.
inline void roundTripOne(Kelda_Context *ctx, DocumentAgent *agent, const RoundTrip *r, const Url *url, bool save) {
  File *file = nullptr;
  if (File_open(url, File_Mode_Read, &file, nullptr, ctx) != 0) return;
  int score = 0;
  uint32_t type = 0;
  (void)agent->evaluateContent(ctx, agent, file, &score, &type);
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  if (Edr_create(ctx, &doc, &root) != 0 || Edr_setSourceUrl(doc, url) != 0) {
    if (doc != nullptr) {
      Edr_Obj_releaseHandle(doc, root);
      Edr_destroy(doc);
    }
    File_close(file);
    return;
  }
  int err = agent->translate(ctx, agent, nullptr, file, doc, root); // closes the file
  Url *out = save && err == 0 && Edr_isSavable(doc) ? Url_createFromUtf8(r->target) : nullptr;
  bool saved = out != nullptr && Edr_saveAs(ctx, doc, out) == 0;
  if (r->cleanup != nullptr) r->cleanup(doc);
  Edr_Obj_releaseHandle(doc, root);
  Edr_destroy(doc);
  if (saved) roundTripOne(ctx, agent, r, out, false);
  Url_destroy(out);
}

inline void roundTrip(void *data) {
  RoundTrip *r = (RoundTrip *)data;
  Kelda_Context *ctx = KeldaTest_context();
  if (Kelda_Start_subset(ctx, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  DocumentAgent agent = {};
  if (r->run.fill(ctx, &agent) == 0) roundTripOne(ctx, &agent, r, r->run.block->url, r->target != nullptr);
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

// One input of at most 1 MiB, served under leaf, loaded; when target (a file
// URL text) is given, a savable result is saved there and loaded again.
// cleanup (may be null) runs before each document goes.
inline int FuzzAgent_roundTrip(const uint8_t *data, size_t size, const char *leaf, AgentList_FillFn fill,
                               const char *target, void (*cleanup)(Edr *document) = nullptr) {
  if (size > (1u << 20)) return 0;
  FuzzBlock block;
  if (FuzzBlock_open(&block, data, size, leaf) != 0) return 0;
  if (block.url != nullptr) {
    fuzz_agent::RoundTrip r = {{&block, fill, false}, target, cleanup};
    Pal_Thread *t = nullptr;
    if (Pal_Thread_create(KeldaTest_context(), &t, 2, fuzz_agent::roundTrip, &r, "docTranslate", 0) == 0) {
      Pal_Thread_detach(t);
      KeldaTest_runSchedulerToIdle();
    }
  }
  FuzzBlock_close(&block);
  return 0;
}
