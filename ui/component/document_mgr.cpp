#include "ui/component/document_mgr.h"

#include "libraries/core/doc_tracker.h"
#include "libraries/edr/cde.h"
#include "libraries/edr/edr.h"
#include "libraries/layout/layout.h"
#include "libraries/platform/error.h"
#include "libraries/platform/event/worker.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/render/renderer.h"
#include "libraries/render/tiling/edr_thumbnailer.h"
#include "libraries/start/document_hooks.h"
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

// One module: whether it is up, and its start and stop.
struct Module {
  uint32_t bit;
  bool (*isUp)(Kelda_Context *ctx);
  int (*start)(Kelda_Context *ctx);
  void (*stop)(Kelda_Context *ctx);
};

// The document model and layout keep no state of their own: they are up
// exactly when the document engine is.
bool workersUp(Kelda_Context *ctx) { return ctx->workerPool != nullptr; }
bool engineUp(Kelda_Context *ctx) { return ctx->cde != nullptr; }
bool rendererUp(Kelda_Context *ctx) { return ctx->renderer != nullptr; }
bool trackerUp(Kelda_Context *ctx) { return ctx->docTracker != nullptr; }
int startEngine(Kelda_Context *ctx) { return Cde_initialise(ctx, nullptr, 0); }
// The document model comes up with its and layout's hooks into the code
// above them (sheets, charts, drawings, editing), as the engine's own start
// list brings it up: without them those objects lay out as nothing.
int startModel(Kelda_Context *ctx) {
  DocumentHooks_install(ctx);
  int err = Edr_initialise(ctx);
  if (err != 0) DocumentHooks_remove(ctx);
  return err;
}
void stopModel(Kelda_Context *ctx) {
  Edr_finalise(ctx);
  DocumentHooks_remove(ctx);
}
// Any plug-in already registered is the engine's own choice and stays.
bool thumbnailerUp(Kelda_Context *ctx) { return ctx->cde != nullptr && ctx->cde->edrPlugin != nullptr; }
int startThumbnailer(Kelda_Context *ctx) {
  EdrThumbnailer_register(ctx);
  return 0;
}
void stopThumbnailer(Kelda_Context *ctx) { CDE_registerEdrPlugin(ctx, nullptr); }
int startLayout(Kelda_Context *) { return Layout_initialise(); }
void stopLayout(Kelda_Context *) { Layout_finalise(); }

const Module Modules[] = {
    {DocumentMgr_Workers, workersUp, Worker_initialise, Worker_finalise},
    {DocumentMgr_Model, engineUp, startModel, stopModel},
    {DocumentMgr_Engine, engineUp, startEngine, Cde_finalise},
    {DocumentMgr_Thumbnailer, thumbnailerUp, startThumbnailer, stopThumbnailer},
    {DocumentMgr_Renderer, rendererUp, Edr_Renderer_initialise, Edr_Renderer_finalise},
    {DocumentMgr_Layout, engineUp, startLayout, stopLayout},
    {DocumentMgr_Tracker, trackerUp, DocTracker_initialise, DocTracker_finalise},
};
const int ModuleCount = (int)(sizeof Modules / sizeof Modules[0]);

void destroy(IUnknownBaseClass *o) {
  IDocumentMgrClass *d = (IDocumentMgrClass *)o;
  for (int i = ModuleCount - 1; i >= 0; i--)
    if (d->broughtUp & Modules[i].bit) Modules[i].stop(o->context);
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
    if (!m.isUp(ctx)) down |= m.bit;
  int err = 0;
  for (int i = 0; err == 0 && i < ModuleCount; i++) {
    if (!(down & Modules[i].bit)) continue;
    // Marked first: a module whose start failed half-way is taken down too.
    d->broughtUp |= Modules[i].bit;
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
