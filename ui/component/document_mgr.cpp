#include "ui/component/document_mgr.h"

#include "libraries/edr/edr_slot.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/docview/edr_thumbnailer.h"
#include "libraries/render/render_slot.h"
#include "libraries/start/kelda_start.h"
#include "ui/component/component_util.h"

namespace {

const int DocumentMgrSlots = 8;

char *getName(IUnknownBaseClass *) { return Component_strdup("Document Manager"); }
InterfaceID getID(IUnknownBaseClass *) { return IDocumentMgrClass_ID; }

void fill(void *table) {
  IComponent_Methods *t = (IComponent_Methods *)table;
  IUnknownBaseClass_fillMethods(&t->unknown);
  t->getName = getName;
  t->getID = getID;
  t->initialise = IComponent_initialiseNothing;
  t->save = IComponent_nothing;
  t->restore = IComponent_nothing;
}

// One module (or modules that are up together): whether it is up, and its
// start and stop.
struct Module {
  uint32_t bits;
  bool (*isUp)(Kelda_Context *ctx);
  int (*start)(Kelda_Context *ctx);
  void (*stop)(Kelda_Context *ctx);
};

// The engine's modules start and stop through the engine's start list.
bool workersUp(Kelda_Context *ctx) { return ctx->workerPool != nullptr; }
bool engineUp(Kelda_Context *ctx) { return Edr_slot(ctx)->cde != nullptr; }
bool rendererUp(Kelda_Context *ctx) { return Render_slot(ctx)->renderer != nullptr; }
bool trackerUp(Kelda_Context *ctx) { return Edr_slot(ctx)->docTracker != nullptr; }
int startWorkers(Kelda_Context *ctx) { return Kelda_Start_subset(ctx, Kelda_StartSubset_Workers, nullptr); }
void stopWorkers(Kelda_Context *ctx) { Kelda_Stop_subset(ctx, Kelda_StartSubset_Workers); }
// The document model (with its and layout's hooks into the code above
// them), the document engine and layout keep no state apart: they are up
// exactly when the document engine is.
int startEngine(Kelda_Context *ctx) { return Kelda_Start_subset(ctx, Kelda_StartSubset_DocumentEngine, nullptr); }
void stopEngine(Kelda_Context *ctx) { Kelda_Stop_subset(ctx, Kelda_StartSubset_DocumentEngine); }
// Any plug-in already registered is the engine's own choice and stays.
bool thumbnailerUp(Kelda_Context *ctx) { return Edr_slot(ctx)->cde != nullptr && Edr_slot(ctx)->cde->edrPlugin != nullptr; }
int startThumbnailer(Kelda_Context *ctx) {
  EdrThumbnailer_register(ctx);
  return 0;
}
void stopThumbnailer(Kelda_Context *ctx) { CDE_registerEdrPlugin(ctx, nullptr); }
int startRenderer(Kelda_Context *ctx) { return Kelda_Start_subset(ctx, Kelda_StartSubset_Renderer, nullptr); }
void stopRenderer(Kelda_Context *ctx) { Kelda_Stop_subset(ctx, Kelda_StartSubset_Renderer); }
int startTracker(Kelda_Context *ctx) { return Kelda_Start_subset(ctx, Kelda_StartSubset_Tracker, nullptr); }
void stopTracker(Kelda_Context *ctx) { Kelda_Stop_subset(ctx, Kelda_StartSubset_Tracker); }

const Module Modules[] = {
    {DocumentMgr_Workers, workersUp, startWorkers, stopWorkers},
    {DocumentMgr_Model | DocumentMgr_Engine | DocumentMgr_Layout, engineUp, startEngine, stopEngine},
    {DocumentMgr_Thumbnailer, thumbnailerUp, startThumbnailer, stopThumbnailer},
    {DocumentMgr_Renderer, rendererUp, startRenderer, stopRenderer},
    {DocumentMgr_Tracker, trackerUp, startTracker, stopTracker},
};
const int ModuleCount = (int)(sizeof Modules / sizeof Modules[0]);

void destroy(IUnknownBaseClass *o) {
  IDocumentMgrClass *d = (IDocumentMgrClass *)o;
  for (int i = ModuleCount - 1; i >= 0; i--)
    if (d->broughtUp & Modules[i].bits) Modules[i].stop(o->context);
  d->broughtUp = 0;
  if (d->hasMutex) Pal_Thread_doMutexDestroy(&d->mutex);
}

} // namespace

int DocumentMgr_create(Kelda_Context *ctx, IDocumentMgrClass **out) {
  if (ctx == nullptr || out == nullptr) return Error_BadArgument;
  IDocumentMgrClass *d = (IDocumentMgrClass *)IUnknownBaseClass_new(
      ctx, sizeof(IDocumentMgrClass), IDocumentMgrClass_ID, DocumentMgrSlots, fill, destroy);
  if (d == nullptr) return Error_OutOfMemory;
  // Which modules are down is decided before any starts, since some of them
  // share one test.
  uint32_t down = 0;
  for (const Module &m : Modules)
    if (!m.isUp(ctx)) down |= m.bits;
  int err = 0;
  for (int i = 0; err == 0 && i < ModuleCount; i++) {
    if (!(down & Modules[i].bits)) continue;
    // Marked first: a module whose start failed half-way is taken down too.
    d->broughtUp |= Modules[i].bits;
    err = Modules[i].start(ctx);
  }
  if (err == 0) {
    err = Pal_Thread_mutexInit(ctx, &d->mutex);
    if (err == 0) d->hasMutex = 1;
  }
  if (err != 0) {
    Error_signalOomIfOom(err);
    IUnknownBaseClass_release(&d->base);
    return Error_OutOfMemory;
  }
  *out = d;
  return 0;
}
