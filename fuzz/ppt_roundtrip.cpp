// Presentations (.ppt) loaded through the agent, saved back through the
// document's save hook into a file of a private folder, and the saved file
// loaded again.
#include <stdlib.h>

#include <string>

#include "fuzz/fuzz_agent.h"
#include "fuzz/fuzz_tempdir.h"
#include "libraries/edr/edr_properties.h"
#include "libraries/edr/edr_translation.h"
#include "libraries/powerpoint/ppt_reader.h"

namespace {

std::string target;

// Translates the file at url into a new document; with save, a savable
// result is saved to the target and read back.
void translateOne(Kelda_Context *ctx, DocumentAgent *agent, const Url *url, bool save) {
  File *file = nullptr;
  if (File_open(url, File_Mode_Read, &file, nullptr, ctx) != 0) return;
  int score = 0;
  uint32_t type = 0;
  (void)agent->evaluateContent(ctx, agent, file, &score, &type);
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  // The document's source, as the loader sets it: the writer reads it.
  if (Edr_create(ctx, &doc, &root) != 0 || Edr_setSourceUrl(doc, url) != 0) {
    if (doc != nullptr) {
      Edr_Obj_releaseHandle(doc, root);
      Edr_destroy(doc);
    }
    File_close(file);
    return;
  }
  int err = agent->translate(ctx, agent, nullptr, file, doc, root); // closes the file
  Url *out = save && err == 0 && Edr_isSavable(doc) ? Url_createFromUtf8(target.c_str()) : nullptr;
  bool saved = out != nullptr && Edr_saveAs(ctx, doc, out) == 0;
  DA_Ppt_onDemandCleanup(doc);
  Edr_Obj_releaseHandle(doc, root);
  Edr_destroy(doc);
  if (saved) translateOne(ctx, agent, out, false);
  Url_destroy(out);
}

void translate(void *data) {
  auto *run = (fuzz_agent::Run *)data;
  Kelda_Context *ctx = KeldaTest_context();
  if (Kelda_Start_subset(ctx, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  DocumentAgent agent = {};
  if (run->fill(ctx, &agent) == 0) translateOne(ctx, &agent, run->block->url, !target.empty());
  if (agent.finalise != nullptr) agent.finalise(ctx, &agent);
  Kelda_Stop_subset(ctx, Kelda_StartSubset_DocumentEngine);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The local file service is rooted in the private folder.
  std::string dir = FuzzTempDir_make("fuzz_ppt_roundtrip_");
  if (!dir.empty()) {
    setenv("KELDA_DIRECTORY", dir.c_str(), 1);
    target = "file://localhost/saved.ppt";
  }
  int err = FuzzAgent_initialise();
  if (err == 0) err = FuzzBlock_warmBlockTable();
  if (err == 0) err = FuzzAgent_startImages();
  return err;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) return 0;
  FuzzBlock block;
  if (FuzzBlock_open(&block, data, size, ".ppt") != 0) return 0;
  if (block.url != nullptr) {
    fuzz_agent::Run run = {&block, DA_Ppt_initialise};
    Pal_Thread *t = nullptr;
    if (Pal_Thread_create(KeldaTest_context(), &t, 2, translate, &run, "docTranslate", 0) == 0) {
      Pal_Thread_detach(t);
      KeldaTest_runSchedulerToIdle();
    }
  }
  FuzzBlock_close(&block);
  return 0;
}
