/*
 * Keeps one zeroed manager record in the engine context and notes in it which system loads were
 * asked for. The load calls check their arguments and set a flag; they do not open the folder or
 * URL.
 */
#include "ui/model/ui_model_man.h"

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"

int UiModelMan_initialise(Kelda_Context *ctx) {
  if (ctx == nullptr) return 8;
  UiModelMan *m = (UiModelMan *)Pal_Mem_calloc(1, sizeof *m);
  if (m == nullptr) return 1;
  m->context = ctx;
  ctx->uiModelMan = m;
  return 0;
}

void UiModelMan_finalise(Kelda_Context *ctx) {
  if (ctx == nullptr || ctx->uiModelMan == nullptr) return;
  Pal_Mem_free(ctx->uiModelMan);
  // Cleared so that a second finalise returns early.
  ctx->uiModelMan = nullptr;
}

int UiModelMan_loadSystem(UiModelMan *manager, const char *directoryName) {
  if (manager == nullptr || directoryName == nullptr) return 8;
  manager->systemLoaded = 1;
  return 0;
}

int UiModelMan_loadSystemTheme(UiModelMan *manager, const uint16_t *themeUrl) {
  if (manager == nullptr || themeUrl == nullptr) return 8;
  manager->themeLoaded = 1;
  return 0;
}
