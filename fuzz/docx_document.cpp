// Arbitrary bytes as a .docx package: the OOXML context is made as the
// OOXML agent makes it and the package translated into a new document, on
// a soft thread as the engine runs it. The package layer reads real files,
// so each input is written to a private folder first. Nothing may read
// outside the input, fail to free what it made, or leave a record behind.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "fuzz/fuzz_block.h"
#include "fuzz/fuzz_tempdir.h"
#include "libraries/core/kelda_start.h"
#include "libraries/edr/edr.h"
#include "libraries/files/file.h"
#include "libraries/ooxml/ooxml_context.h"
#include "libraries/ooxml/wordml/document_reader.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/text/ustring.h"

namespace {

std::string folder;
Url *input;

void translate(void *) {
  Kelda_Context *ctx = KeldaTest_context();
  if (Kelda_Start_subset(ctx, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  File *file = nullptr;
  if (File_open(input, File_Mode_Read, &file, nullptr, ctx) == 0) {
    Edr *doc = nullptr;
    Edr_Obj root = nullptr;
    if (Edr_create(ctx, &doc, &root) == 0) {
      Ooxml_Context *ooxml = nullptr;
      if (Ooxml_Context_create(ctx, file, doc, root, &ooxml) == 0) {
        (void)Wordml_translateDoc(ooxml);
        Ooxml_Context_destroy(ooxml);
      }
      Edr_Obj_releaseHandle(doc, root);
      Edr_destroy(doc);
    }
    File_close(file);
  }
  Kelda_Stop_subset(ctx, Kelda_StartSubset_DocumentEngine);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  folder = FuzzTempDir_make("kelda-docx-fuzz-");
  if (folder.empty()) return 1;
  int err = FuzzBlock_startEngine();
  if (err == 0) err = KeldaTest_startSoftThreads();
  if (err == 0) err = ShutdownCallbacks_initialise(KeldaTest_context());
  return err;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::string path = folder + "/f.docx";
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  size_t before = Pal_Mem_Test_allocatedBytes();
  uint16_t *wide = ustrdupchar(("file://root" + path).c_str());
  input = wide != nullptr ? Url_createPrivate(wide) : nullptr;
  Pal_Mem_free(wide);
  if (input != nullptr) {
    Pal_Thread *t = nullptr;
    if (Pal_Thread_create(KeldaTest_context(), &t, 2, translate, nullptr, "docTranslate", 0) == 0) {
      Pal_Thread_detach(t);
      KeldaTest_runSchedulerToIdle();
    }
  }
  Url_destroy(input);
  input = nullptr;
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
