// A whole OOXML package (a .docx, .xlsx or .pptx) taken as the viewer takes
// a file: the OOXML agent tests its content, the document gets the source
// and the MIME type the loader gives it, and the agent translates the
// package into it, with fonts and picture decoders in place, and the document is
// laid out as its first screen needs (every section of a word-processing
// document or presentation, the sheet's pages). Seeds: the corpus's docx,
// xlsx and pptx folders, and the made packages of
// scripts/hostile_fuzz_seeds.py (far cells under filled styles, whole-column
// sums, long dot-segment targets, extreme paragraph lengths). Nothing may
// read outside the input, fail to free what it made, or grow engine memory.
// With FUZZ_REPORT set, each input's translation and layout results go to
// standard error.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "fuzz/fuzz_agent.h"
#include "libraries/presentationml/agent/ooxml_agent.h"

namespace {

struct Page {
  FuzzBlock *block;
  int translated = -1, laidOut = -1;
};

// The MIME type the loader gives the document for the file type the
// agent found.
const char16_t *mimeOf(uint32_t type) {
  switch (type) {
  case DA_Ooxml_Docx: return u"application/vnd.openxmlformats-officedocument.wordprocessingml.document";
  case DA_Ooxml_Pptx: return u"application/vnd.openxmlformats-officedocument.presentationml.presentation";
  case DA_Ooxml_Ppsx: return u"application/vnd.openxmlformats-officedocument.presentationml.slideshow";
  default: return u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
  }
}

void translateAndLayOut(void *data) {
  Page *page = (Page *)data;
  Kelda_Context *ctx = KeldaTest_context();
  if (FuzzAgent_startFonts() != 0) return;
  if (Kelda_Start_subset(ctx, Kelda_StartSubset_DocumentEngine, nullptr) != 0) {
    Font_finalise(ctx);
    return;
  }
  DocumentAgent agent = {};
  File *file = nullptr;
  if (DA_Ooxml_initialise(ctx, &agent) == 0 && File_open(page->block->url, File_Mode_Read, &file, nullptr, ctx) == 0) {
    int score = 0;
    uint32_t type = 0;
    (void)agent.evaluateContent(ctx, &agent, file, &score, &type);
    Edr *doc = nullptr;
    Edr_Obj root = nullptr;
    if (score > 0 && Edr_create(ctx, &doc, &root) == 0 && Edr_setSourceUrl(doc, page->block->url) == 0 &&
        Edr_setMime(doc, (const uint16_t *)mimeOf(type), (int32_t)type) == 0) {
      page->translated = agent.translate(ctx, &agent, nullptr, file, doc, root); // closes the file
      if (page->translated == 0) {
        Edr_readLockDocument(doc);
        page->laidOut = Layout_walkEdr(doc, nullptr);
        Edr_readUnlockDocument(doc);
      }
      Edr_Obj_releaseHandle(doc, root);
      Edr_destroy(doc);
    } else {
      if (doc != nullptr) {
        Edr_Obj_releaseHandle(doc, root);
        Edr_destroy(doc);
      }
      File_close(file);
    }
  }
  if (agent.finalise != nullptr) agent.finalise(ctx, &agent);
  Kelda_Stop_subset(ctx, Kelda_StartSubset_DocumentEngine);
  Font_finalise(ctx);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = FuzzAgent_initialise();
  if (err == 0) err = FuzzAgent_startImages();
  return err;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) return 0;
  FuzzBlock block;
  if (FuzzBlock_open(&block, data, size, ".docx") != 0) return 0;
  Page page = {&block};
  if (block.url != nullptr) {
    Pal_Thread *t = nullptr;
    if (Pal_Thread_create(KeldaTest_context(), &t, 2, translateAndLayOut, &page, "docTranslate", 0) == 0) {
      Pal_Thread_detach(t);
      KeldaTest_runSchedulerToIdle();
    }
  }
  FuzzBlock_close(&block);
  if (getenv("FUZZ_REPORT") != nullptr)
    fprintf(stderr, "ooxml_first_page: %zu bytes, translated %d, laid out %d\n", size, page.translated, page.laidOut);
  return 0;
}
