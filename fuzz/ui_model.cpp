// UI model files: each input is parsed as a model, as a theme and as a
// permission file, through the parser and the model loads, with a fresh
// model manager each time. Nothing may read outside the input, hang, or
// leave engine memory behind.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/start/file_registrars.h"
#include "ui/model/ui_model_manager.h"
#include "ui/model/ui_parser.h"
#include "fuzz/fuzz_tempdir.h"
#include "ui/model/ui_model_slot.h"

static std::string gDir;
static const uint16_t kUrl[] = {'f', 'i', 'l', 'e', ':', '/', '/', '/', 'i', 'n', '.', 'm', 'o', 'd', 'e', 'l', 0};

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = KeldaTest_startEngine();
  if (err != 0) return err;
  gDir = FuzzTempDir_make("fuzz_ui_model_");
  if (gDir.empty()) return 1;
  setenv("KELDA_DIRECTORY", gDir.c_str(), 1);
  return Fs_initialise(KeldaTest_context(), Fs_Systems_registerLegacy);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 65536) return 0;
  char path[96];
  snprintf(path, sizeof path, "%s/in.model", gDir.c_str());
  FILE *f = fopen(path, "wb");
  if (f == nullptr) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  Kelda_Context *ctx = KeldaTest_context();
  size_t before = Pal_Mem_Test_allocatedBytes();
  if (UiModelMan_initialise(ctx) != 0) abort();
  UiModelMan *man = UiModel_slot(ctx)->uiModelMan;
  // As a model and as a theme.
  UiModel *model = nullptr;
  if (UiModel_create(man, &model) == 0) {
    UiModel_loadModel(ctx, model, kUrl);
    UiModel_loadTheme(ctx, model, kUrl);
    UiModel *merged = nullptr;
    if (UiModel_create(man, &merged) == 0) {
      UiModel_addModel(model, merged);
      int found = 0;
      UiModel_enumerateProperties(merged, 6, "button.big", 0,
                                  [](UiModel *, int32_t, const UiModel_Value *, void *) { return 0; },
                                  nullptr, &found);
      UiModel_destroy(merged);
    }
    UiModel_destroy(model);
  }
  // As a permission file, straight through the parser.
  Url *url = Url_create(kUrl);
  File *file = nullptr;
  if (url != nullptr && File_open(url, 1, &file, nullptr, ctx) == 0) {
    UiControlList *list = UiControlList_create();
    UiModel *owner = nullptr;
    if (list != nullptr && UiModel_create(man, &owner) == 0) {
      UiParser *parser = UiParser_create(file, list, 0, "", UiModelMan_getPropertyDictionary(man));
      UiParser_parse(owner, parser);
      UiParser_destroy(parser);
      UiModel_destroy(owner);
    }
    UiControlList_destroy(list);
    File_close(file);
  }
  Url_destroy(url);
  UiModelMan_finalise(ctx);
  if (Pal_Mem_Test_allocatedBytes() != before) abort();
  return 0;
}
