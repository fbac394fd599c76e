// Whole binary workbooks (.xls) through the agent's content test and
// translation into a new document (sheet tables, drawings, charts, notes
// and links); a workbook that loads and can be saved is saved into a
// private folder and the output read back.
#include <stdlib.h>

#include <string>

#include "fuzz/fuzz_agent.h"
#include "fuzz/fuzz_tempdir.h"
#include "libraries/edr/edr_properties.h"
#include "libraries/edr/edr_translation.h"
#include "libraries/excel/xls_agent.h"
#include "libraries/formula/ssheet_format.h"
#include "libraries/platform/properties/pal_properties.h"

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
  std::string dir = FuzzTempDir_make("fuzz_xls_reader_");
  if (!dir.empty()) {
    setenv("KELDA_DIRECTORY", dir.c_str(), 1);
    target = "file://localhost/saved.xls";
  }
  int err = FuzzAgent_initialise();
  if (err == 0) err = FuzzBlock_warmBlockTable();
  if (err == 0) err = FuzzAgent_startImages();
  // The locale's date codes, as the engine's start sets them: without them
  // a sheet of dates ends its load before its drawings, charts and save.
  Kelda_Context *ctx = KeldaTest_context();
  if (err == 0 && ctx->properties == nullptr) {
    ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"xlsfuzz");
    if (ctx->properties == nullptr) err = 1;
  }
  if (err == 0) err = SSheet_setupExcelLocaleDateStrings(ctx);
  return err;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) return 0;
  FuzzBlock block;
  if (FuzzBlock_open(&block, data, size, ".xls") != 0) return 0;
  if (block.url != nullptr) {
    fuzz_agent::Run run = {&block, DA_Excel_initialise, false};
    Pal_Thread *t = nullptr;
    if (Pal_Thread_create(KeldaTest_context(), &t, 2, translate, &run, "docTranslate", 0) == 0) {
      Pal_Thread_detach(t);
      KeldaTest_runSchedulerToIdle();
    }
  }
  FuzzBlock_close(&block);
  return 0;
}
