/*
 * Builds and tears down the engine state that the context's slot points to, and gives access to
 * the settings and application handlers kept in it. Start-up goes through numbered steps so that a
 * failure can undo just what was made; shut-down unbinds the settings, waits for documents still
 * being destroyed on workers, and then frees the record. The accessors between them look the state
 * up through the slot at each call and fall back to a neutral answer when there is none. The last
 * function finds an anchor's place, first by "page-N" names and the format's agent, then by the
 * document's own lookup.
 */
#include "libraries/edr/loading/cde.h"

#include "libraries/core/agent_list.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/edr/events/edr_display.h"
#include "libraries/edr/tree/edr_domref.h"
#include "libraries/edr/edr_hooks.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/styles/edr_style_ids.h"

namespace {

// N - 1 for a name "page-N" with N at least 1 (decimal digits only, no
// overflow), else -1.
int32_t namedPage(const uint16_t *name) {
  static const char Prefix[] = "page-";
  // A name shorter than the prefix ends the loop at its terminating zero, which matches no prefix
  // character, so nothing past its end is read.
  for (int i = 0; Prefix[i] != 0; i++)
    if (name[i] != (uint16_t)Prefix[i]) return -1;
  const uint16_t *p = name + sizeof Prefix - 1;
  if (*p == 0) return -1;
  int32_t n = 0;
  for (; *p != 0; p++) {
    // The limit is tested before multiplying: n may be at most 214748363, and 214748363 * 10 + 9
    // still fits in 32 bits.
    if (*p < '0' || *p > '9' || n > (INT32_MAX - 9) / 10) return -1;
    n = n * 10 + (int32_t)(*p - '0');
  }
  // "page-12" builds 1, then 12, and gives 11; "page-0" gives -1 like a name that is no page at
  // all.
  return n >= 1 ? n - 1 : -1;
}

// The bindings hold addresses inside the record, so it must stay where it is while they are
// registered and they must be unregistered before it is freed. The null name ends the list.
void bindSettings(Cde *cde) {
  const Pal_Properties_IntMapEntry map[6] = {
      {"Quarel_thumbMinSize", 32, &cde->thumbMinSize},
      {"Quarel_thumbMaxSize", 0, &cde->thumbMaxSize},
      {"Quarel_thumbRes", 8, &cde->thumbResolution},
      {"Quarel_thumbHqMultiplier", 1, &cde->thumbHqMultiplier},
      {"IncrementalLayout", 0, &cde->incrementalLayout},
      {nullptr, 0, nullptr},
  };
  for (int i = 0; i < 6; i++) cde->settings[i] = map[i];
}

} // namespace

int Cde_initialise(Kelda_Context *ctx, void *unused, int flags) {
  (void)unused;
  if (ctx == nullptr) return Error_MissingArgument;
  Cde *cde = (Cde *)Pal_Mem_calloc(1, sizeof(Cde));
  if (cde == nullptr) return Error_OutOfMemory;
  // The highest step begun; the cleanup at the end reads it to know what exists. Each number is
  // set once the step before it has succeeded, so a new step needs its own number and its own undo
  // line.
  int step = 0;
  int err = Pal_Thread_mutexInit(ctx, &cde->docs.mutex);
  if (err == 0) {
    step = 1;
    err = Pal_Thread_semaphoreInit(ctx, &cde->docs.destroyDone, 0, 1);
  }
  if (err == 0) {
    step = 2;
    cde->flowFontSize = 0x80000;
    cde->reflowRejectWidth = (int)Pal_Properties_getInt(ctx, ctx->properties, "reflow.reject.width", 0);
    cde->reflowRejectHeight = (int)Pal_Properties_getInt(ctx, ctx->properties, "reflow.reject.height", 0);
    bindSettings(cde);
    err = Pal_Properties_registerIntMap(ctx, cde->settings);
  }
  if (err == 0) {
    step = 3;
    // The registry lives in the state, which the context must name first.
    Edr_slot(ctx)->cde = cde;
    err = Edr_Display_initialise(ctx);
    // The step is still 3 here, so the cleanup does not finalise a display registry that was never
    // made.
    if (err != 0) Edr_slot(ctx)->cde = nullptr;
  }
  if (err == 0) {
    step = 4;
    err = Edr_Style_initialise(cde->defaultStyles);
  }
  if (err == 0) {
    step = 5;
    cde->flags = flags;
    cde->extendedRenderBuffer =
        (int)Pal_Properties_getInt(ctx, ctx->properties, "useExtendedRenderBuffer", 0) == 1;
    if (cde->extendedRenderBuffer) err = Pal_Thread_mutexInit(ctx, &cde->renderBufferMutex);
  }
  // Undoes in reverse order. If the default styles fail, step is 4: the display registry goes
  // while the slot still names the state it lives in, then the slot is cleared, the settings
  // unbound, and the semaphore, mutex and record released.
  if (err != 0) {
    if (step >= 5) Edr_Style_finalise(cde->defaultStyles);
    if (step >= 4) Edr_Display_finalise(ctx);
    Edr_slot(ctx)->cde = nullptr;
    if (step >= 3) Error_signalOomIfOom(Pal_Properties_unregisterIntMap(ctx, cde->settings));
    if (step >= 2) Pal_Thread_semaphoreDestroy(&cde->docs.destroyDone);
    if (step >= 1) Pal_Thread_doMutexDestroy(&cde->docs.mutex);
    Pal_Mem_free(cde);
    return err;
  }
  return 0;
}

void Cde_finalise(Kelda_Context *ctx) {
  if (ctx == nullptr || Edr_slot(ctx)->cde == nullptr) return;
  Cde *cde = Edr_slot(ctx)->cde;
  // Unbound first, so that a property change cannot write into the record while it is being taken
  // apart.
  Error_signalOomIfOom(Pal_Properties_unregisterIntMap(ctx, cde->settings));
  // The count is read under the list mutex but waited for without it, so a worker can take the
  // mutex to report its end. It is read again after each wake-up, because one signal need not mean
  // that the last document has gone.
  for (;;) {
    Pal_Thread_doMutexLock(&cde->docs.mutex);
    int pending = cde->docs.pendingDestroy;
    Pal_Thread_doMutexUnlock(&cde->docs.mutex);
    if (pending == 0) break;
    Pal_Thread_semaphoreWait(&cde->docs.destroyDone);
  }
  Pal_Thread_semaphoreDestroy(&cde->docs.destroyDone);
  const Edr_Hooks *hooks = Edr_hooksOf(ctx);
  // The hook is given just the context, so it must run while the slot still names the state.
  if (cde->extendedRenderBuffer && hooks != nullptr) hooks->layoutDestroyRenderBuffer(ctx);
  Edr_Style_finalise(cde->defaultStyles);
  Edr_Display_finalise(ctx);
  Pal_Thread_doMutexDestroy(&cde->docs.mutex);
  Pal_Mem_free(cde);
  Edr_slot(ctx)->cde = nullptr;
}

void CDE_registerEdrPlugin(Kelda_Context *ctx, Edr_PluginFactory factory) {
  if (ctx != nullptr && Edr_slot(ctx)->cde != nullptr) Edr_slot(ctx)->cde->edrPlugin = (void *)factory;
}

void Cde_setExternalDocHandlers(Kelda_Context *ctx, Cde_CanHandleFn canHandle, Cde_LoadHookFn loadHook,
                                Cde_CreateExternalFn create, Cde_DestroyExternalFn destroy) {
  // The four handlers are replaced as a set. A null canHandle, create or destroy switches that
  // call off: the answer is then 0, the no-handler error, or nothing done.
  if (ctx == nullptr || Edr_slot(ctx)->cde == nullptr) return;
  Edr_slot(ctx)->cde->canHandle = canHandle;
  Edr_slot(ctx)->cde->loadHook = loadHook;
  Edr_slot(ctx)->cde->create = create;
  Edr_slot(ctx)->cde->destroy = destroy;
}

int Cde_canUrlBeHandledExternally(Kelda_Context *ctx, void *a, const void *url) {
  if (ctx == nullptr || Edr_slot(ctx)->cde == nullptr || url == nullptr || Edr_slot(ctx)->cde->canHandle == nullptr) return 0;
  return Edr_slot(ctx)->cde->canHandle(ctx, a, url);
}

int Cde_createExternalDocument(Kelda_Context *ctx, void *a, void *b, void *c) {
  if (ctx == nullptr || Edr_slot(ctx)->cde == nullptr || Edr_slot(ctx)->cde->create == nullptr) return Cde_Error_NoExternalHandler;
  return Edr_slot(ctx)->cde->create(ctx, a, b, c);
}

void Cde_destroyExternalDocument(Kelda_Context *ctx, void *doc) {
  if (ctx != nullptr && Edr_slot(ctx)->cde != nullptr && Edr_slot(ctx)->cde->destroy != nullptr) Edr_slot(ctx)->cde->destroy(ctx, doc);
}

void Cde_setNavigationMode(Kelda_Context *ctx, int mode) {
  if (ctx != nullptr && Edr_slot(ctx)->cde != nullptr) Edr_slot(ctx)->cde->navigationMode = mode;
}

int Cde_getNavigationMode(Kelda_Context *ctx) {
  return (ctx == nullptr || Edr_slot(ctx)->cde == nullptr) ? 0 : Edr_slot(ctx)->cde->navigationMode;
}

int Cde_extendedRenderBufferInUse(Kelda_Context *ctx) {
  return (ctx != nullptr && Edr_slot(ctx)->cde != nullptr && Edr_slot(ctx)->cde->extendedRenderBuffer == 1) ? 1 : 0;
}

int Cde_getThumbResolution(Kelda_Context *ctx) {
  // The fallback equals the number bound to "Quarel_thumbRes" in bindSettings; change both
  // together.
  return (ctx == nullptr || Edr_slot(ctx)->cde == nullptr) ? 8 : Edr_slot(ctx)->cde->thumbResolution;
}

int Cde_getAnchorBboxAndPage(Edr *doc, const uint16_t *name, int32_t box[4], int32_t *page) {
  // The outputs are reset before the arguments are checked, so a caller that passes one null
  // pointer still finds the other output cleared.
  if (box != nullptr) box[0] = box[1] = box[2] = box[3] = 0;
  if (page != nullptr) *page = -1;
  if (doc == nullptr || name == nullptr || box == nullptr || page == nullptr) return Error_MissingArgument;
  int32_t type = 0;
  Edr_getDocType(doc, &type);
  if (type == Cde_DocType_Doc || type == Cde_DocType_Pdf || type == Cde_DocType_Docx) {
    *page = namedPage(name);
    DocumentAgent *agent = (DocumentAgent *)Edr_getMatchedAgent(doc);
    if (agent != nullptr && agent->getBoundingBoxFromAnchor != nullptr) {
      // The agent is asked for any name, not just "page-N". If it fails, its error is returned
      // although *page may already be set.
      int err = agent->getBoundingBoxFromAnchor(doc, name, box);
      if (err != 0) return err;
    }
  }
  // "page-3" in a PDF has set *page to 2 and ends here, with a zero box if the agent has no
  // lookup. In a document of another type the same name leaves *page at -1 and is looked up as an
  // ordinary anchor, which replaces any box the agent gave.
  if (*page != -1) return 0;
  BoundingBox b = {0, 0, 0, 0};
  int err = Edr_Dom_getAnchorBox(doc, name, &b, page);
  box[0] = b.x0;
  box[1] = b.y0;
  box[2] = b.x1;
  box[3] = b.y1;
  return err;
}
