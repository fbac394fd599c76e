// Whole .doc files through the Word agent's content test and translation
// into a new document (text, lists, tables, sections, headers, fields,
// pictures and drawings), with the pictures decoded and the memory-block
// table grown before the first input. A document that loads editable is
// then saved next to its input, through a temporary file, and the saved
// file must load again. The input is written to a private folder first:
// the save reopens its source and writes beside it.
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "fuzz/fuzz_agent.h"
#include "fuzz/fuzz_tempdir.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/word/word_reader.h"

namespace {

std::string &folder() {
  static std::string dir;
  return dir;
}

// Files of the folder, reached as the engine's own directory (the save
// makes its temporary file beside the target under the same root).
Url *folderUrl(const char *name) {
  uint16_t *wide = ustrdupchar((std::string("file://localhost/") + name).c_str());
  Url *url = wide != nullptr ? Url_createPrivate(wide) : nullptr;
  Pal_Mem_free(wide);
  return url;
}

// Loads name into a new document with the Word agent; on success, when
// save is set and the document is savable, saves it as out.doc. The load's
// result.
int load(Kelda_Context *ctx, const char *name, bool save) {
  DocumentAgent agent = {};
  File *file = nullptr;
  Url *url = folderUrl(name);
  int err = url == nullptr ? 1 : MSWord_initialise(ctx, &agent);
  if (err == 0) err = File_open(url, File_Mode_Read, &file, nullptr, ctx);
  if (err == 0) {
    int score = 0;
    uint32_t type = 0;
    (void)agent.evaluateContent(ctx, &agent, file, &score, &type);
    Edr *doc = nullptr;
    Edr_Obj root = nullptr;
    err = Edr_create(ctx, &doc, &root);
    if (err == 0) {
      err = agent.translate(ctx, &agent, nullptr, file, doc, root); // closes the file
      if (err == 0 && save && Edr_isSavable(doc) && Edr_setSourceUrl(doc, url) == 0) {
        Url *target = folderUrl("out.doc");
        int saved = target == nullptr ? 1 : Edr_saveAs(ctx, doc, target);
        Url_destroy(target);
        // Anything the writer accepted must load again.
        if (saved == 0) {
          int again = load(ctx, "out.doc", false);
          if (again != 0 && again != Error_OutOfMemory && again != Error_Shutdown) {
            fprintf(stderr, "saved document does not load again: %d\n", again);
            abort();
          }
        }
      }
      Edr_Obj_releaseHandle(doc, root);
      Edr_destroy(doc);
    } else {
      File_close(file);
    }
  }
  if (agent.finalise != nullptr) agent.finalise(ctx, &agent);
  Url_destroy(url);
  return err;
}

void translateAndSave(void *) {
  Kelda_Context *ctx = KeldaTest_context();
  if (Kelda_Start_subset(ctx, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  (void)load(ctx, "in.doc", true);
  Kelda_Stop_subset(ctx, Kelda_StartSubset_DocumentEngine);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  folder() = FuzzTempDir_make("kelda-doc-save-fuzz-");
  if (folder().empty()) return 1;
  setenv("KELDA_DIRECTORY", folder().c_str(), 1);
  int err = FuzzAgent_initialise();
  if (err == 0) err = FuzzBlock_warmBlockTable();
  if (err == 0) err = FuzzAgent_startImages();
  return err;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::string path = folder() + "/in.doc";
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  remove((folder() + "/out.doc").c_str());
  size_t before = Pal_Mem_Test_allocatedBytes();
  Pal_Thread *t = nullptr;
  if (Pal_Thread_create(KeldaTest_context(), &t, 2, translateAndSave, nullptr, "docTranslate", 0) == 0) {
    Pal_Thread_detach(t);
    KeldaTest_runSchedulerToIdle();
  }
  // Engine memory is not seen by the leak sanitizer: check it here; the
  // first input sets the baseline for the file service's lasting tables.
  static size_t baseline = 0;
  size_t after = Pal_Mem_Test_allocatedBytes();
  if (baseline == 0) baseline = after > before ? after : before;
  if (after > baseline) {
    fprintf(stderr, "engine memory grew from %zu to %zu bytes\n", baseline, after);
    abort();
  }
  return 0;
}
