// The document record's life: creation, strong references, destruction and
// the husk that weak references keep; the engine's document list.

#include <stddef.h>
#include <string.h>

#include "libraries/edr/edr_slot.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/edr/events/edr_doc_tracker.h"
#include "libraries/edr/events/edr_progress.h"
#include "libraries/platform/event/event.h"
#include "libraries/files/file.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/edr_hooks.h"
#include "libraries/edr/loading/cde_event.h"
#include "libraries/edr/loading/cde_ondemand.h"
#include "libraries/edr/events/edr_display.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/edr_internal.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_redirection.h"
#include "libraries/edr/loading/edr_services.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/events/edr_updateq.h"
#include "libraries/fonts/font_derived.h"
#include "libraries/fonts/font_lang.h"
#include "libraries/images/image.h"
#include "libraries/platform/error.h"
#include "libraries/platform/event/worker.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"

/* ---- creation ---------------------------------------------------------------------- */

namespace {

// The document's own completion handling on the engine's event queue: the
// end of its translation (or its failure) completes the load's activity,
// and a frame that finished counts down the frames.
void edrEventHandler(Kelda_Context *ctx, Event *event, void *data, int *release) {
  (void)ctx;
  (void)release;
  // The same pointer was given at registration, so each document has its own handler call for
  // every event and must filter out events about others.
  Edr *doc = (Edr *)data;
  if (event->payload == nullptr) return;
  if (event->type == Event_Type_Error) {
    const Edr_ErrorEvent *e = (const Edr_ErrorEvent *)event->payload;
    // Only an error about this very document, in category 0 to 6 or 18, ends its load; one in
    // category 7, for instance, is ignored.
    if (e->weak != doc || !((e->category >= 0 && e->category <= 6) || e->category == 18)) return;
    checkFramesFinished(doc);
    // The failure is noted before the activity is completed, so the completion already finds the
    // load marked as failed.
    Edr_DocManager_loadingFailed(doc);
    Edr_doPendingLayout(doc);
    Edr_DocManager_activityCompleted(doc);
  } else if (event->type == Event_Type_Information) {
    const Edr_InfoEvent *e = (const Edr_InfoEvent *)event->payload;
    if (e->kind == 9 && e->doc == doc) {
      checkFramesFinished(doc);
      Edr_doPendingLayout(doc);
      Edr_DocManager_activityCompleted(doc);
    } else if ((e->kind == 15 || e->kind == 16) && e->doc != doc && e->weak != nullptr &&
               Edr_WeakRef_compareParent(e->weak, doc)) {
      // A direct child document reported. Only the frame count goes down here, along with the
      // activity that went with it; this document's own load is not affected.
      checkFramesFinished(doc);
    }
  }
}

// Registers both handlers or neither. A context without an event queue is a success with nothing
// registered.
int registerEventHandlers(Kelda_Context *ctx, Edr *doc) {
  if (ctx->events == nullptr) return 0;
  int err = Event_registerHandler(ctx, ctx->events, Event_Type_Information, edrEventHandler, doc);
  if (err == 0) {
    err = Event_registerHandler(ctx, ctx->events, Event_Type_Error, edrEventHandler, doc);
    if (err != 0) (void)Event_deregisterHandler(ctx->events, Event_Type_Information, edrEventHandler, doc); // just made
  }
  return err;
}

void deregisterEventHandlers(Kelda_Context *ctx, Edr *doc) {
  // Mirrors the registration: without a queue there is nothing to take back.
  if (ctx == nullptr || ctx->events == nullptr) return;
  Error_signalOomIfOom(Event_deregisterHandler(ctx->events, Event_Type_Information, edrEventHandler, doc));
  Error_signalOomIfOom(Event_deregisterHandler(ctx->events, Event_Type_Error, edrEventHandler, doc));
}

} // namespace

// Creation steps, in order; a failure undoes the steps done, last first.
enum Stage {
  Stage_Record,
  Stage_VisualRecord,
  Stage_DaMutex,
  Stage_DocLock,
  Stage_VisualLock,
  Stage_Mutex,
  Stage_Root,
  Stage_Layout,
  Stage_VisualData,
  Stage_Events,
  Stage_OnDemand,
  Stage_FontLanguages,
  Stage_StyleData,
  Stage_ThreadManager,
  Stage_ManagerMutex,
  Stage_DocManager,
  Stage_Redirection,
  Stage_DocList,
  Stage_UpdateQ,
  Stage_DisplayMutex,
  Stage_Display,
  Stage_BaseTarget,
  Stage_Plugin,
  Stage_Insecure,
  Stage_Done
};

static void freePlugin(Edr *doc) {
  if (doc->plugin == nullptr) return;
  // A plugin record starts with the pointer to its own free function. The document's pointer is
  // cleared before the call, so a second call finds nothing to do.
  Edr_PluginFreeFn fn = *(Edr_PluginFreeFn *)doc->plugin;
  void *plugin = doc->plugin;
  doc->plugin = nullptr;
  fn(plugin);
}

// Undoes the creation steps before stage, last first.
static void undo(Edr *doc, int stage) {
  // Still null when the visual record itself could not be made; the cases that use it are entered
  // only from later stages.
  Edr_VisualRecord *vr = doc->visualRecord;
  const Edr_Hooks *hooks = Edr_hooksOfDocument(doc);
  // Each label undoes the step before it and falls through to the earlier ones. If Stage_Mutex
  // fails, for example, the visual lock, the document lock, daMutex and both records go. The
  // failed step itself is not undone here, so it must clean up after itself. A new stage therefore
  // needs its place in the enum, a case in build and its undoing under the label that follows.
  switch (stage) {
  case Stage_Done:
  case Stage_Insecure:
    freePlugin(doc);
    [[fallthrough]];
  case Stage_Plugin:
    Pal_Mem_free(doc->baseTarget);
    [[fallthrough]];
  case Stage_BaseTarget:
    Edr_Display_finDocument(doc);
    [[fallthrough]];
  case Stage_Display:
    Pal_Thread_doMutexDestroy(&doc->displayMutex);
    [[fallthrough]];
  case Stage_DisplayMutex:
    Edr_UpdateQ_destroy(doc);
    [[fallthrough]];
  case Stage_UpdateQ:
    Edr_DocList_remove(doc);
    [[fallthrough]];
  case Stage_DocList:
    Edr_Redirection_finalise(doc);
    [[fallthrough]];
  case Stage_Redirection:
    Edr_finaliseDocManager(doc);
    [[fallthrough]];
  case Stage_DocManager:
    Pal_Thread_doMutexDestroy(&doc->managerMutex);
    [[fallthrough]];
  case Stage_ManagerMutex:
    Edr_ThreadManager_finalise(doc);
    [[fallthrough]];
  case Stage_ThreadManager:
    Edr_StyleData_destroy(doc->styleData);
    [[fallthrough]];
  case Stage_StyleData:
    Font_Lang_destroy(doc->fontLanguages);
    [[fallthrough]];
  case Stage_FontLanguages:
    Cde_onDemandDestroy(doc);
    [[fallthrough]];
  case Stage_OnDemand:
    // The handlers go before the event state; both belong to Stage_Events.
    deregisterEventHandlers(doc->context, doc);
    CDE_event_finalise(doc);
    [[fallthrough]];
  case Stage_Events:
    if (hooks != nullptr) hooks->visualDestroy(doc->context, vr->visualData);
    [[fallthrough]];
  case Stage_VisualData:
    if (hooks != nullptr) hooks->layoutFinaliseDoc(vr->layout);
    [[fallthrough]];
  case Stage_Layout:
    Edr_destroyObject(doc, doc->root);
    [[fallthrough]];
  case Stage_Root:
    Pal_Thread_doMutexDestroy(&doc->mutex);
    [[fallthrough]];
  case Stage_Mutex:
    RWLock_destroy(&vr->lock);
    [[fallthrough]];
  case Stage_VisualLock:
    RWLock_destroy(&doc->docLock);
    [[fallthrough]];
  case Stage_DocLock:
    Pal_Thread_doMutexDestroy(&doc->daMutex);
    [[fallthrough]];
  case Stage_DaMutex:
    Pal_Mem_free(vr);
    [[fallthrough]];
  case Stage_VisualRecord:
    Pal_Mem_free(doc);
    [[fallthrough]];
  case Stage_Record:
    break;
  }
}

// Runs creation step stage; 0 or its error.
static int build(Kelda_Context *ctx, Edr *doc, int stage) {
  // Null while Stage_VisualRecord runs; that step stores it, and the later ones depend on it.
  Edr_VisualRecord *vr = doc->visualRecord;
  const Edr_Hooks *hooks = Edr_hooksOf(ctx);
  switch (stage) {
  case Stage_VisualRecord:
    // Without a tracker the id keeps the 0 of the zeroed record.
    if (Edr_slot(ctx)->docTracker != nullptr) {
      int err = DocTracker_getNewEdrId(Edr_slot(ctx)->docTracker, &doc->id);
      if (err != 0) return err;
    }
    doc->visualRecord = (Edr_VisualRecord *)Pal_Mem_calloc(1, sizeof(Edr_VisualRecord));
    if (doc->visualRecord == nullptr) return Error_OutOfMemory;
    doc->visualRecord->doc = doc;
    return 0;
  case Stage_DaMutex: {
    int err = Pal_Thread_mutexInit(ctx, &doc->daMutex);
    if (err != 0) return err;
    if (ctx->properties != nullptr)
      doc->pageOnDemand = Pal_Properties_getInt(ctx, ctx->properties, "page.on.demand", 0) != 0;
    doc->refererPolicy = 3;
    return 0;
  }
  case Stage_DocLock:
    return RWLock_create(ctx, &doc->docLock);
  case Stage_VisualLock:
    return RWLock_create(ctx, &vr->lock);
  case Stage_Mutex: {
    int err = Pal_Thread_mutexInit(ctx, &doc->mutex);
    if (err != 0) return err;
    doc->context = ctx;
    // The counts start at one: the creator's strong reference, the document's own share in the
    // frame count, which edrEventHandler takes back when its translation ends, and the activity of
    // the load.
    doc->refCount = 1;
    doc->framesRefCount = 1;
    doc->activityCount = 1;
    return 0;
  }
  case Stage_Root: {
    int err = Edr_Object_createGroup(doc, &doc->root, 0);
    // The reference count of an object sits in its flags from Edr_Flag_RefShift upwards; this adds
    // one for the document's own hold on its root.
    if (err == 0) doc->root->flags += 1u << Edr_Flag_RefShift;
    return err;
  }
  case Stage_Layout:
    return hooks != nullptr ? hooks->layoutInitialiseDoc(&vr->layout) : 0;
  case Stage_VisualData:
    return hooks != nullptr ? hooks->visualCreate(ctx, doc, &vr->visualData) : 0;
  case Stage_Events: {
    int err = CDE_event_initialise(doc);
    if (err == 0) err = registerEventHandlers(ctx, doc);
    // undo starts with the step before this one, so a half-finished event set-up is taken back
    // here.
    if (err != 0) CDE_event_finalise(doc);
    return err;
  }
  case Stage_OnDemand:
    return Cde_onDemandCreate(doc);
  case Stage_FontLanguages:
    doc->fontLanguages = Font_Lang_create();
    return doc->fontLanguages == nullptr ? Error_OutOfMemory : 0;
  case Stage_StyleData:
    return Edr_StyleData_create(doc, Edr_slot(ctx)->cde != nullptr ? Edr_slot(ctx)->cde->defaultStyles : nullptr, &doc->styleData);
  case Stage_ThreadManager:
    return Edr_ThreadManager_init(doc);
  case Stage_ManagerMutex:
    return Pal_Thread_mutexInit(ctx, &doc->managerMutex);
  case Stage_DocManager:
    return Edr_initialiseDocManager(doc);
  case Stage_Redirection:
    return Edr_Redirection_initialise(doc);
  case Stage_DocList:
    // From here on Edr_DocList_traverse can find the document, and it has its serial number.
    Edr_DocList_insert(doc);
    return 0;
  case Stage_UpdateQ:
    return Edr_UpdateQ_create(doc);
  case Stage_DisplayMutex:
    return Pal_Thread_mutexInit(ctx, &doc->displayMutex);
  case Stage_Display:
    return Edr_Display_initDocument(doc);
  case Stage_BaseTarget:
    doc->baseTarget = ustrdupchar("_self");
    return doc->baseTarget == nullptr ? Error_OutOfMemory : 0;
  case Stage_Plugin: {
    Cde *cde = Edr_slot(ctx)->cde;
    // Without an engine record or a plugin factory the step succeeds and doc->plugin stays null.
    if (cde == nullptr || cde->edrPlugin == nullptr) return 0;
    return ((Edr_PluginFactory)cde->edrPlugin)(ctx, doc, &doc->plugin);
  }
  case Stage_Insecure:
    return Pal_Thread_semaphoreInit(ctx, &doc->insecureContent, 1, 1);
  default:
    return 0;
  }
}

int Edr_create(Kelda_Context *ctx, Edr **out, Edr_Obj *root) {
  *out = nullptr;
  *root = nullptr;
  // The zeroed memory matters: steps that do nothing leave their fields null, and the clean-up
  // relies on that.
  Edr *doc = (Edr *)Pal_Mem_calloc(1, sizeof(Edr));
  if (doc == nullptr) return Error_OutOfMemory;
  doc->classBits = 0x7FFFFFE0u;
  doc->highestUniqueId = -1;
  doc->context = ctx;
  // The undo history comes first: it needs nothing else of the document.
  const Edr_Hooks *hooks = Edr_hooksOf(ctx);
  // This is not one of the stages, so undo does not cover it and the failure path below has to
  // finalise it separately.
  int err = hooks != nullptr ? hooks->changeSetInitialise(doc) : 0;
  if (err != 0) {
    Pal_Mem_free(doc);
    return err;
  }
  // Starts after Stage_Record, which stands for the allocation above.
  for (int stage = Stage_VisualRecord; stage < Stage_Done; stage++) {
    err = build(ctx, doc, stage);
    if (err != 0) {
      // Must come before undo, which frees the record.
      if (hooks != nullptr) hooks->changeSetFinalise(doc);
      undo(doc, stage);
      return err;
    }
  }
  doc->docType = 300;
  doc->lastModified = 0xFFFFFFFFu;
  doc->autoDisplay = 1;
  *out = doc;
  *root = doc->root;
  return 0;
}

int Edr_createForThumbnail(Kelda_Context *ctx, Edr **doc, Edr_Obj *root) {
  int err = Edr_create(ctx, doc, root);
  // Set only after creation, so the creation steps do not see it.
  if (err == 0) (*doc)->forThumbnail = 1;
  return err;
}

/* ---- strong references -------------------------------------------------------------- */

void Edr_createReference(Edr *doc) {
  // The caller must already hold a reference; nothing here checks whether the document is being
  // destroyed.
  Pal_Thread_doMutexLock(&doc->mutex);
  doc->refCount++;
  Pal_Thread_doMutexUnlock(&doc->mutex);
}

// Gives up a reference unless it is the last. A count of 2 becomes 1 and the result is 1; a count
// of 1 stays and the result is 0, which leaves the destruction to the caller.
int Edr_removeReference(Edr *doc) {
  Pal_Thread_doMutexLock(&doc->mutex);
  int dropped = doc->refCount >= 2;
  if (dropped) doc->refCount--;
  Pal_Thread_doMutexUnlock(&doc->mutex);
  return dropped;
}

namespace {

void destroyDocCallback(void *data) { (void)data; }

// The clean-up of the job: runs after it, or instead of it when the job is
// cancelled, so the release always happens.
void destroyDoc(void *data) {
  Edr *doc = (Edr *)data;
  // Read before the destroy, after which the record may no longer exist.
  Kelda_Context *ctx = doc->context;
  Edr_destroy(doc);
  Cde *cde = Edr_slot(ctx)->cde;
  Pal_Thread_doMutexLock(&cde->docs.mutex);
  // The test is made under the mutex, so exactly the release that brings the count to zero sends
  // the signal.
  bool last = --cde->docs.pendingDestroy == 0;
  Pal_Thread_doMutexUnlock(&cde->docs.mutex);
  if (last) Pal_Thread_semaphoreSignal(&cde->docs.destroyDone);
}

} // namespace

// Each call lowers the pending count by one, so it has to be preceded by one
// Edr_Internal_countPendingDestroy for the same document.
void Edr_Internal_destroyDocJob(void *doc) { destroyDoc(doc); }

void Edr_Internal_countPendingDestroy(Edr *doc) {
  Cde *cde = doc->context == nullptr ? nullptr : Edr_slot(doc->context)->cde;
  // Without an engine record there is no count to raise.
  if (cde == nullptr) return;
  Pal_Thread_doMutexLock(&cde->docs.mutex);
  cde->docs.pendingDestroy++;
  Pal_Thread_doMutexUnlock(&cde->docs.mutex);
}

// Drops a reference like Edr_destroy, but moves the tearing down of the last one to a worker job
// so that the caller need not wait for it.
void Edr_destroyOnWorker(Edr *doc) {
  if (doc == nullptr || Edr_removeReference(doc)) return;
  Kelda_Context *ctx = doc->context;
  Cde *cde = ctx == nullptr ? nullptr : Edr_slot(ctx)->cde;
  if (cde == nullptr) {
    Edr_destroy(doc);
    return;
  }
  Pal_Thread_doMutexLock(&cde->docs.mutex);
  // Counted before the job exists, so that the job cannot finish and lower the count before it was
  // raised.
  cde->docs.pendingDestroy++;
  Pal_Thread_doMutexUnlock(&cde->docs.mutex);
  Worker *job = nullptr;
  // The release is passed as the job's clean-up function. If no job can be made, it runs at once
  // on the calling thread, and the count is lowered there as well.
  if (Worker_createInternal(ctx, &job, 1, destroyDocCallback, doc, destroyDoc, 4096,
                            "(void(*)(void*))destroyDocCallback") == 0)
    Worker_detach(job);
  else
    destroyDoc(doc);
}

int Edr_initialise(Kelda_Context *ctx) {
  (void)ctx;
  return 0;
}

void Edr_finalise(Kelda_Context *ctx) { (void)ctx; }

void Edr_listDocs(void) {}

uint32_t Edr_getId(Edr *doc) { return doc->id; }
uint32_t Edr_getSerial(Edr *doc) { return doc->serial; }
Kelda_Context *Edr_getContext(Edr *doc) { return doc->context; }

// A null document gives null, the same answer callers already handle for missing hooks.
const Edr_Hooks *Edr_hooksOfDocument(const Edr *doc) { return doc != nullptr ? Edr_hooksOf(doc->context) : nullptr; }

/* ---- destruction ---------------------------------------------------------------------- */

// Frees the mutex, the visual record and the record of a document whose
// content is gone.
static void freeHusk(Edr *doc) {
  // The progress record outlives the content because the husk still offers it to holders of weak
  // references.
  Progress_destroy((Progress *)doc->progress);
  Pal_Thread_doMutexDestroy(&doc->mutex);
  Pal_Mem_free(doc->visualRecord);
  Pal_Mem_free(doc);
}

// Finalises then deletes the objects the document owns: the unattached list
// first, then the tree.
static void destroyContent(Edr *doc) {
  // All objects are finalised before the first one is deleted, so finalising one never meets
  // another that is already freed.
  for (Edr_Obj o = doc->unattached; o != nullptr; o = o->next) Edr_finaliseObject(doc, o);
  Edr_finaliseObject(doc, doc->root);
  Edr_VisualRecord *vr = doc->visualRecord;
  const Edr_Hooks *hooks = Edr_hooksOfDocument(doc);
  if (hooks != nullptr) {
    // The drawing and layout data go between the two passes, while the objects still exist in
    // memory.
    hooks->visualDestroy(doc->context, vr->visualData);
    hooks->layoutFinaliseDoc(vr->layout);
  }
  vr->visualData = nullptr;
  vr->layout = nullptr;
  for (Edr_Obj o = doc->unattached, next; o != nullptr; o = next) {
    // The link must be read before the delete frees the object that holds it.
    next = o->next;
    Edr_deleteObject(doc, o);
  }
  doc->unattached = nullptr;
  Edr_deleteObject(doc, doc->root);
  doc->root = nullptr;
  doc->sectionsVersion++;
}

// Gives up one strong reference; the last one tears the document down. Outside activity is stopped
// first (translation, callbacks, events, threads), then the document leaves the engine's list,
// then its content is freed and after that its locks. The record itself is freed at the end or,
// while weak references remain, kept as a husk.
void Edr_destroy(Edr *doc) {
  if (doc == nullptr) return;
  Pal_Thread_doMutexLock(&doc->mutex);
  if (doc->refCount >= 2) {
    doc->refCount--;
    Pal_Thread_doMutexUnlock(&doc->mutex);
    return;
  }
  // refCount stays at 1 during the teardown; dying is what makes Edr_WeakRef_getEdr and
  // Edr_DocList_traverse refuse new strong references. It is set under the same mutex that they
  // test it under.
  doc->dying = 1;
  Pal_Thread_doMutexUnlock(&doc->mutex);

  Kelda_Context *ctx = doc->context;
  Edr_VisualRecord *vr = doc->visualRecord;
  Edr_endDa(doc); // a translation run still going is stopped and joined
  Cde_onDemandShutdownCallbacks(doc);
  freePlugin(doc);
  // Paired with the resume in the last line. There is no return in between, so a new early exit
  // would leave it suspended.
  Image_suspendDetached(ctx);

  // The teardown cannot be given up halfway, so the form of the lock that returns no error is
  // used.
  Edr_writeLockDocumentNonInterruptible(doc);
  doc->closing = 1;
  const Edr_Hooks *hooks = Edr_hooksOf(ctx);
  if (hooks != nullptr) hooks->visualClearFocus(doc, vr->visualData);
  Edr_writeUnlockDocument(doc);
  // The handlers carry this document's address as their data, so they must be gone before the
  // record is.
  deregisterEventHandlers(ctx, doc);
  CDE_event_shutdown(doc);

  Edr_ThreadManager_shutdown(doc);
  Edr_ThreadManager_finalise(doc);
  Edr_finaliseDocManager(doc);
  Edr_UpdateQ_freeze(doc);
  Edr_UpdateQ_walk(doc, 0);

  Edr_Redirection_finalise(doc);
  Edr_Properties_finalise(doc);
  Edr_freeFontList(doc);
  Pal_Mem_free(doc->baseTarget);
  doc->baseTarget = nullptr;
  Edr_Display_finDocument(doc);
  // The list mutex is taken inside this call, which is why doc->mutex was released above.
  Edr_DocList_remove(doc);
  Pal_Mem_free(doc->title);
  doc->title = nullptr;
  if (hooks != nullptr) {
    hooks->selDestroy(doc, (Edr_Sel *)vr->selections[0]);
    hooks->selDestroy(doc, (Edr_Sel *)vr->selections[1]);
  }
  vr->selections[0] = vr->selections[1] = nullptr;
  // The undo history is dropped while the objects are still there.
  if (hooks != nullptr) hooks->changeSetFinalise(doc);

  destroyContent(doc);
  Edr_Sections_finalise(doc);

  // Destroyed after the objects, which store ids of this dictionary.
  Ustrdict_destroy(doc->dictionary);
  doc->dictionary = nullptr;
  Edr_UpdateQ_destroy(doc);
  CDE_event_finalise(doc);
  Cde_onDemandDestroy(doc);
  destroyPrivDataTable(doc);
  Edr_EventHandler_freeChain(doc->freeHandlers);
  doc->freeHandlers = nullptr;

  for (int i = doc->sharedRuleCount - 1; i >= 0; i--) Edr_StyleRule_destroy(doc->sharedRules[i].rule);
  Pal_Mem_free(doc->sharedRules);
  Font_Lang_destroy(doc->fontLanguages);
  for (int i = doc->embeddedFontCount - 1; i >= 0; i--) Font_Embedded_destroy(ctx, doc->embeddedFonts[i]);
  Pal_Mem_free(doc->embeddedFonts);
  Edr_StyleData_destroy(doc->styleData);

  Edr_DocManager_activityFinalise(doc);
  Pal_Thread_doMutexDestroy(&doc->managerMutex);
  Pal_Thread_doMutexDestroy(&doc->displayMutex);
  RWLock_destroy(&vr->lock);
  Pal_Thread_doMutexDestroy(&doc->daMutex);
  Pal_Thread_semaphoreDestroy(&doc->insecureContent);
  RWLock_destroy(&doc->docLock);
  if (hooks != nullptr) hooks->drawingInfoDestroy(doc);
  Error_signalOomIfOom(File_close(doc->fileHandle));
  doc->fileHandle = nullptr;

  // This mutex is still intact because holders of weak references go on using it. The weak count
  // is read under it, so it cannot change between the test and the decision.
  Pal_Thread_doMutexLock(&doc->mutex);
  if (doc->weakRefCount == 0) {
    // Unlocked first, since freeHusk destroys the mutex.
    Pal_Thread_doMutexUnlock(&doc->mutex);
    freeHusk(doc);
  } else {
    // The husk: only the id, the context, the root flag, the progress record
    // and the visual record stay meaningful.
    uint32_t id = doc->id;
    int isRoot = doc->isRoot;
    void *progress = doc->progress;
    // Clears everything from docLock to the end of the record. The mutex, which is locked at this
    // point, and weakRefCount are used afterwards, so they must be declared ahead of docLock.
    memset(&doc->docLock, 0, sizeof(Edr) - offsetof(Edr, docLock));
    doc->dying = 1;
    doc->id = id;
    doc->context = ctx;
    doc->isRoot = isRoot;
    doc->progress = progress;
    doc->visualRecord = vr;
    // Zero lets the last Edr_WeakRef_destroy free the husk.
    doc->refCount = 0;
    // A temporary weak reference keeps the husk in memory while the event is sent. With one
    // outside holder the count goes from 1 to 2 and back to 1; if that holder lets go meanwhile,
    // the Edr_WeakRef_destroy below frees the husk.
    doc->weakRefCount++;
    Pal_Thread_doMutexUnlock(&doc->mutex);
    if (!isRoot) Error_signalOomIfOom(Edr_Event_dispatchInfoActual(ctx, Edr_Info_DocumentDestroyed, doc, 0));
    Edr_WeakRef_destroy(doc);
  }
  // Uses the saved context, as the document may be freed by now.
  Image_resumeDetached(ctx);
}

/* ---- weak references and related documents ---------------------------------------------- */

void Edr_WeakRef_create(Edr_WeakRef *weak, Edr *doc) {
  // The caller must hold a reference of some kind, or the mutex might already be gone.
  Pal_Thread_doMutexLock(&doc->mutex);
  doc->weakRefCount++;
  Pal_Thread_doMutexUnlock(&doc->mutex);
  *weak = doc;
}

void Edr_WeakRef_createReference(Edr_WeakRef weak) {
  Pal_Thread_doMutexLock(&weak->mutex);
  weak->weakRefCount++;
  Pal_Thread_doMutexUnlock(&weak->mutex);
}

void Edr_WeakRef_getEdr(Edr_WeakRef weak, Edr **doc) {
  *doc = nullptr;
  if (weak == nullptr) return;
  Pal_Thread_doMutexLock(&weak->mutex);
  // Test and increment happen under one lock, so the document cannot begin to die in between. The
  // dying flag is needed as well, because refCount is still 1 during the teardown.
  if (weak->refCount != 0 && !weak->dying) {
    weak->refCount++;
    *doc = weak;
  }
  Pal_Thread_doMutexUnlock(&weak->mutex);
}

void Edr_WeakRef_destroy(Edr_WeakRef weak) {
  if (weak == nullptr) return;
  Pal_Thread_doMutexLock(&weak->mutex);
  if (weak->weakRefCount > 0) weak->weakRefCount--;
  // While the document lives or is being torn down refCount is not 0, so only a husk is freed
  // here.
  int freeIt = weak->weakRefCount == 0 && weak->refCount == 0;
  Pal_Thread_doMutexUnlock(&weak->mutex);
  if (freeIt) freeHusk(weak);
}

// A weak reference is the address of the record, and the record is kept while the reference
// exists, so comparing pointers is enough even after the document has died.
int Edr_WeakRef_compareEdr(Edr_WeakRef weak, Edr *doc) { return weak == doc; }

int Edr_WeakRef_compareParent(Edr *doc, Edr *candidate) { return doc != nullptr && doc->parent == candidate; }

void Edr_WeakRef_createForParent(Edr_WeakRef *weak, Edr *doc) {
  *weak = nullptr;
  // The lock keeps the parent link from changing until the weak reference is counted.
  Edr_readLockDocument(doc);
  if (doc->parent != nullptr) Edr_WeakRef_create(weak, doc->parent);
  Edr_readUnlockDocument(doc);
}

uint32_t Edr_getIdWeak(Edr_WeakRef weak) { return weak == nullptr ? 0 : weak->id; }

// Goes through a weak reference to a strong one, so a parent that is being destroyed is reported
// as null. The caller gives the result back with Edr_destroy.
void Edr_getParent(Edr *doc, Edr **parent) {
  *parent = nullptr;
  Edr_WeakRef weak = nullptr;
  Edr_WeakRef_createForParent(&weak, doc);
  if (weak == nullptr) return;
  Edr_WeakRef_getEdr(weak, parent);
  Edr_WeakRef_destroy(weak);
}

int Edr_isRootDocument(Edr *doc) {
  Edr_readLockDocument(doc);
  int r = doc->isRoot;
  Edr_readUnlockDocument(doc);
  return r;
}

// 1 for a document without a living parent; otherwise it depends on whether the parent is the root
// document. The parent's reference is held just for that question.
int Edr_isTop(Edr *doc) {
  Edr *parent = nullptr;
  Edr_getParent(doc, &parent);
  if (parent == nullptr) return 1;
  int r = Edr_isRootDocument(parent);
  Edr_destroy(parent);
  return r;
}

void Edr_getTop(Edr *doc, Edr **top) {
  *top = nullptr;
  Edr *held = nullptr; // a strong reference to the last parent reached
  Edr *cur = doc;
  for (;;) {
    Edr *parent = nullptr;
    Edr_getParent(cur, &parent);
    if (parent == nullptr) break;
    // The next parent is already held when the previous one is released. With D inside P inside R,
    // P is held while R is looked up and dropped only afterwards.
    Edr_destroy(held);
    held = parent;
    cur = parent;
  }
  Edr_WeakRef weak = nullptr;
  // cur may be the caller's own document, for which nothing is held here. The detour over a weak
  // reference gives a new strong one in both cases, and *top stays null if that document is dying.
  Edr_WeakRef_create(&weak, cur);
  Edr_destroy(held);
  Edr_WeakRef_getEdr(weak, top);
  Edr_WeakRef_destroy(weak);
}

/* ---- the engine's document list ------------------------------------------------------------ */

void Edr_DocList_insert(Edr *doc) {
  Cde *cde = doc->context == nullptr ? nullptr : Edr_slot(doc->context)->cde;
  // 0 marks a document that was never listed; listed ones are numbered from 1.
  if (cde == nullptr) {
    doc->serial = 0;
    return;
  }
  Edr_DocList *list = &cde->docs;
  Pal_Thread_doMutexLock(&list->mutex);
  doc->nextDoc = nullptr;
  if (list->tail != nullptr)
    list->tail->nextDoc = doc;
  else
    list->head = doc;
  list->tail = doc;
  // Numbered under the list mutex, so the serials follow the order of insertion and no two
  // documents share one.
  doc->serial = ++list->serial;
  Pal_Thread_doMutexUnlock(&list->mutex);
}

void Edr_DocList_remove(Edr *doc) {
  Cde *cde = doc->context == nullptr ? nullptr : Edr_slot(doc->context)->cde;
  if (cde == nullptr) return;
  Edr_DocList *list = &cde->docs;
  Pal_Thread_doMutexLock(&list->mutex);
  Edr *before = nullptr;
  // before trails one entry behind, as the links run forward only. A document that is not on the
  // list changes nothing.
  for (Edr *d = list->head; d != nullptr; before = d, d = d->nextDoc) {
    if (d != doc) continue;
    if (before != nullptr)
      before->nextDoc = d->nextDoc;
    else
      list->head = d->nextDoc;
    // When the last entry goes, its predecessor becomes the tail, or null if the list is now
    // empty.
    if (list->tail == d) list->tail = before;
    break;
  }
  doc->nextDoc = nullptr;
  Pal_Thread_doMutexUnlock(&list->mutex);
}

// Calls fn for the documents on the list without holding the list mutex, by first gathering strong
// references in an array. The result is the first nonzero answer of fn.
int Edr_DocList_traverse(Kelda_Context *ctx, Edr_DocList_Fn fn, void *data) {
  if (ctx == nullptr) return Error_MissingArgument;
  Cde *cde = Edr_slot(ctx)->cde;
  if (cde == nullptr) return 0;
  Edr_DocList *list = &cde->docs;
  Pal_Thread_doMutexLock(&list->mutex);
  // Counted first so that the memory can be allocated outside the mutex; the second pass takes at
  // most this many.
  size_t n = 0;
  for (Edr *d = list->head; d != nullptr; d = d->nextDoc) n++;
  Pal_Thread_doMutexUnlock(&list->mutex);
  // Documents made while the array is allocated are not visited.
  Edr **docs = (Edr **)Pal_Mem_malloc((n + 1) * sizeof(Edr *));
  if (docs == nullptr) return Error_OutOfMemory;
  Pal_Thread_doMutexLock(&list->mutex);
  size_t taken = 0;
  for (Edr *d = list->head; d != nullptr && taken < n; d = d->nextDoc) {
    // A document being torn down is passed over: its content is going.
    Pal_Thread_doMutexLock(&d->mutex);
    // The order is list mutex, then document mutex. Edr_destroy never holds the second while it
    // takes the first, so the two cannot block each other.
    int live = !d->dying;
    if (live) d->refCount++;
    Pal_Thread_doMutexUnlock(&d->mutex);
    if (live) docs[taken++] = d;
  }
  docs[taken] = nullptr;
  Pal_Thread_doMutexUnlock(&list->mutex);
  int result = 0;
  int stop = 0;
  for (size_t i = 0; i < taken; i++) {
    // After a stop or an error fn is no longer called, but the loop goes on because every
    // reference taken must be returned.
    if (result == 0 && !stop) result = fn(docs[i], data, &stop);
    // This may be the last reference and destroy the document, which takes the list mutex; that is
    // why it was released before.
    Edr_destroy(docs[i]);
  }
  Pal_Mem_free(docs);
  return result;
}

/* ---- frames ----------------------------------------------------------------------------- */

int Edr_incFramesRefCount(Edr *doc) {
  Pal_Thread_doMutexLock(&doc->mutex);
  // Once the count has reached 0 the frames are finished and it cannot be raised again. In that
  // case no activity is started, and the count is returned unchanged.
  int raised = doc->framesRefCount > 0;
  if (raised) doc->framesRefCount++;
  int count = doc->framesRefCount;
  Pal_Thread_doMutexUnlock(&doc->mutex);
  if (raised) Edr_DocManager_activityStarted(doc);
  return count;
}

void Edr_decFramesRefCount(Edr *doc) {
  Pal_Thread_doMutexLock(&doc->mutex);
  // From 2 the calls go to 1, 0 and then -1, where the count stays. Only the steps from a positive
  // count complete an activity, matching the one started for each raise.
  int lowered = doc->framesRefCount > 0;
  if (lowered)
    doc->framesRefCount--;
  else if (doc->framesRefCount == 0)
    doc->framesRefCount = -1;
  Pal_Thread_doMutexUnlock(&doc->mutex);
  // Called after the mutex is released, so the manager's work does not run under it.
  if (lowered) Edr_DocManager_activityCompleted(doc);
}

void checkFramesFinished(Edr *doc) { Edr_decFramesRefCount(doc); }

/* ---- views and frames --------------------------------------------------------------------- */

int Edr_getParentView(Edr *doc, Edr_Obj *view) {
  *view = nullptr;
  Edr_readLockDocument(doc);
  Edr_Obj v = doc->parentView;
  Edr_readUnlockDocument(doc);
  if (v == nullptr) return 0;
  // The parent is held by a strong reference from here to the end, so its lock and its objects can
  // be used.
  Edr *parent = nullptr;
  Edr_getParent(doc, &parent);
  if (parent == nullptr) return 0;
  Edr_readLockDocument(parent);
  // The view was read under the other document's lock, so it is checked again under the parent's:
  // it must still be a view and still show doc. The caller receives a claimed handle, or null if
  // the claim fails.
  if (Edr_getObjectType(v) == Edr_ObjectType_View && Edr_getViewData(v)->document == doc &&
      Edr_Internal_incRefcount(parent, v) == 0)
    *view = v;
  Edr_readUnlockDocument(parent);
  Edr_destroy(parent);
  return 0;
}

static Edr_Obj firstView(Edr_Obj frame) {
  // Anything but a group has no children to search. Only direct children are looked at, and the
  // first view wins.
  if (Edr_getObjectType(frame) != Edr_ObjectType_Group) return nullptr;
  for (Edr_Obj c = Edr_getGroupData(frame)->first; c != nullptr; c = c->next)
    if (Edr_getObjectType(c) == Edr_ObjectType_View) return c;
  return nullptr;
}

// Checks obj's handle under the read lock the caller holds; an out-of-memory
// answer cannot be passed on.
static int liveHandle(Edr *doc, Edr_Obj obj) {
  int err = Edr_Obj_handleValid(doc, obj);
  // The callers return plain pointers, so lack of memory is signalled here and then looks like a
  // dead handle.
  Error_signalOomIfOom(err);
  return err == 0;
}

Edr *Edr_getDocFromFrame(Edr *doc, Edr_Obj frame) {
  if (doc == nullptr || frame == nullptr) return nullptr;
  Edr_readLockDocument(doc);
  Edr_Obj v = liveHandle(doc, frame) ? firstView(frame) : nullptr;
  // The nested document is returned without a reference of its own, unlike the view that
  // Edr_getViewFromFrame claims.
  Edr *nested = v == nullptr ? nullptr : Edr_getViewData(v)->document;
  Edr_readUnlockDocument(doc);
  return nested;
}

Edr_Obj Edr_getViewFromFrame(Edr *doc, Edr_Obj frame) {
  if (doc == nullptr || frame == nullptr) return nullptr;
  Edr_readLockDocument(doc);
  Edr_Obj v = liveHandle(doc, frame) ? firstView(frame) : nullptr;
  // The view is claimed while the read lock still protects it; if that fails the answer is null.
  if (v != nullptr && Edr_Internal_incRefcount(doc, v) != 0) v = nullptr;
  Edr_readUnlockDocument(doc);
  return v;
}

// Expects the view itself, where Edr_getDocFromFrame expects the group around it. A dead handle or
// an object of another type gives null.
Edr *Edr_getDocFromView(Edr *doc, Edr_Obj view) {
  if (doc == nullptr || view == nullptr) return nullptr;
  Edr_readLockDocument(doc);
  Edr *nested = liveHandle(doc, view) && Edr_getObjectType(view) == Edr_ObjectType_View
                    ? Edr_getViewData(view)->document
                    : nullptr;
  Edr_readUnlockDocument(doc);
  return nested;
}
