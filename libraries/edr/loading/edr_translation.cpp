/*
 * Runs a document's long jobs and passes edits on to its importer. The translation run is claimed,
 * started, aborted and ended through a few fields guarded by daMutex. A save or export travels as
 * an Edr_SaveJob record from startSave to doSaveWorker, and the document's write lock decides
 * whether the worker or Edr_cancelSave takes it out of saveJob and so frees it. The editing
 * operations look up a hook in the installed table, call it, and several then raise the edited
 * flag through Edr_setEditedFlag, which also sends the notice.
 */
#include "libraries/edr/loading/edr_translation.h"

#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/edr_hooks.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/files/url.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/error.h"
#include "libraries/platform/event/worker.h"
#include "libraries/platform/memory/pal_mem.h"

// A save or export in flight. The document's saveJob points here while the
// job is pending or running. Whoever takes the job handle out of saveJob
// (the worker as it finishes, or a cancel) ends the job; the record is freed
// by the worker when it took the handle, else by the cancel after joining.
struct Edr_SaveJob {
  Edr *doc; // a strong reference, given back by the worker or the cancel
  void *userData;
  Edr_SaveResultFn done;
  Url *target; // own copy
  // Filled in by Worker_createInternal while startSave holds the write lock; the worker reads it
  // under that same lock.
  Worker *job;
  int exportPdf;
  // Read only when exportPdf is set; a plain save passes three zeros.
  intptr_t args[3];
  int started; // set by the worker as it begins, under the write lock
};

// Test and set happen within one hold of the mutex, so of two racing callers one finds daActive 0
// and gets 1, while the other finds 1 and gets 0. The store changes nothing for the second caller.
int Edr_lockDaWorker(Edr *doc) {
  Pal_Thread_doMutexLock(&doc->daMutex);
  int claimed = doc->daActive ? 0 : 1;
  doc->daActive = 1;
  Pal_Thread_doMutexUnlock(&doc->daMutex);
  return claimed;
}

// Clears the claim without knowing who holds it. A caller whose Edr_lockDaWorker returned 0 must
// not call this, or it would release another's claim.
void Edr_unlockDaWorker(Edr *doc) {
  Pal_Thread_doMutexLock(&doc->daMutex);
  doc->daActive = 0;
  Pal_Thread_doMutexUnlock(&doc->daMutex);
}

void Edr_clearDaActive(Edr *doc) { Edr_unlockDaWorker(doc); }

int Edr_isAbortedDa(Edr *doc) { return doc->daAborted; }

int Edr_startDa(Edr *doc, Edr_TranslateFn translate, void *data, Edr_TranslateFn cleanup) {
  // A run on a document that already loads its pages on demand only serves
  // pages: the document stays loaded, so the manager's state is kept.
  if (!Edr_getOnDemandLoading(doc)) {
    // The reset comes first so that the activity is counted on the fresh state.
    Edr_DocManager_resetState(doc);
    Edr_DocManager_activityStarted(doc);
  }
  Pal_Thread_doMutexLock(&doc->daMutex);
  // Set without a test, as the caller may already hold the claim from Edr_lockDaWorker. The mutex
  // stays held until daJob is stored, so an abort or end from another thread meets either no run
  // or one with its handle in place.
  doc->daActive = 1;
  Worker *job = nullptr;
  int err = Worker_createInternal(doc->context, &job, 1, translate, data, cleanup, 16384, "docTranslate");
  if (err != 0) {
    doc->daAborted = 0;
    doc->daJob = nullptr;
    doc->daActive = 0;
  } else {
    doc->daJob = job;
  }
  Pal_Thread_doMutexUnlock(&doc->daMutex);
  return err;
}

// Works by request: the flag is there for code that polls Edr_isAbortedDa, and the shutdown calls
// tell the job and the document's threads. Holding daMutex throughout keeps Edr_endDa from taking
// and joining the job while its handle is in use here.
int Edr_abortDa(Edr *doc) {
  Pal_Thread_doMutexLock(&doc->daMutex);
  doc->daAborted = 1;
  if (doc->daJob != nullptr) Worker_shutdown((Worker *)doc->daJob);
  Edr_ThreadManager_shutdown(doc);
  Pal_Thread_doMutexUnlock(&doc->daMutex);
  return 0;
}

void Edr_endDa(Edr *doc) {
  Pal_Thread_doMutexLock(&doc->daMutex);
  Worker *job = (Worker *)doc->daJob;
  // Taking the handle out under the mutex means that a second call finds null and returns, so a
  // job is joined only once.
  doc->daJob = nullptr;
  doc->daActive = 0;
  Pal_Thread_doMutexUnlock(&doc->daMutex);
  if (job == nullptr) return;
  Worker_shutdown(job);
  // Joined after the mutex is released: a job that calls Edr_unlockDaWorker on its way out needs
  // daMutex, and would otherwise wait for this thread while this thread waits for it.
  Worker_join(job);
}

// A null callback turns saving off again: Edr_isSavable then gives 0 and Edr_saveAs its error.
int Edr_setSaveAsCallback(Edr *doc, Edr_SaveAsCallback callback) {
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  doc->saveAsCallback = (void *)callback;
  Edr_writeUnlockDocument(doc);
  return 0;
}

int Edr_isSavable(Edr *doc) {
  if (doc == nullptr) return 0;
  Edr_readLockDocument(doc);
  int savable = doc->saveAsCallback != nullptr;
  Edr_readUnlockDocument(doc);
  return savable;
}

int Edr_saveAs(Kelda_Context *ctx, Edr *doc, const Url *target) {
  Edr_readLockDocument(doc);
  Edr_SaveAsCallback cb = (Edr_SaveAsCallback)doc->saveAsCallback;
  // Only the pointer is read under the lock. The callback runs after the release, so it can take
  // the document's locks itself.
  Edr_readUnlockDocument(doc);
  if (cb == nullptr) return Error_Edr_NoSaveAsCallback;
  return cb(ctx, doc, target);
}

int Edr_exportAs(Kelda_Context *ctx, Edr *doc, const Url *target, intptr_t a, intptr_t b, intptr_t c) {
  // The document's own context wins over ctx, which counts only when doc is null.
  const Edr_Hooks *hooks = Edr_hooksOf(doc != nullptr ? doc->context : ctx);
  return hooks != nullptr ? hooks->pdfExport(doc, target, a, b, c) : (int)Edr_Hooks_Error_NoExport;
}

namespace {

// Frees the record and its URL copy but not the document reference, which each path gives back
// separately.
void freeSaveJob(Edr_SaveJob *job) {
  Url_destroy(job->target);
  Pal_Mem_free(job);
}

void doSaveWorker(void *data) {
  Edr_SaveJob *job = (Edr_SaveJob *)data;
  Edr *doc = job->doc;
  // Takes the non-interruptible lock because the started mark and the later handover must be made
  // even when the job has been told to stop.
  Edr_writeLockDocumentNonInterruptible(doc);
  job->started = 1;
  Edr_writeUnlockDocument(doc);

  int err = job->exportPdf ? Edr_exportAs(doc->context, doc, job->target, job->args[0], job->args[1], job->args[2])
                           : Edr_saveAs(doc->context, doc, job->target);

  Edr_writeLockDocumentNonInterruptible(doc);
  Worker *handle = nullptr;
  // Compared with this very record rather than with null: after a cancel the field is null, or may
  // already hold a newer save. On a mismatch handle stays null and the canceller frees the record.
  if (doc->saveJob == job) {
    handle = job->job;
    doc->saveJob = nullptr;
  }
  Edr_writeUnlockDocument(doc);
  void *userData = job->userData;
  Edr_SaveResultFn done = job->done;
  Edr_destroy(doc);

  int result = Edr_Save_Done;
  // A shutdown error from the callback or exporter counts as a cancel, not a failure, so done
  // receives 2 instead of 1.
  if (err == Error_Shutdown) {
    result = Edr_Save_Cancelled;
  } else if (err != 0) {
    result = Edr_Save_Failed;
    Error_signalOomIfOom(err);
  }
  // By now saveJob no longer names this job and its document reference is gone. So done can start
  // or cancel a save without joining the job it runs on, but must not rely on this job to keep the
  // document alive.
  if (done != nullptr) done(userData, &result);
  if (handle != nullptr) {
    // The job is ours to end: a cancel no longer sees it.
    freeSaveJob(job);
    // With the handle taken out of saveJob nobody else will join this job, so it is detached.
    Worker_detach(handle);
  }
}

int startSave(Edr *doc, const Url *target, int exportPdf, const intptr_t args[3], void *userData,
              Edr_SaveResultFn done) {
  if (doc == nullptr || target == nullptr) return Error_MissingArgument;
  // Taken before the cancel, which may give back an earlier job's reference. On success it passes
  // to the new record; every failure below returns it.
  Edr_createReference(doc);
  int err = Edr_cancelSave(doc);
  Edr_SaveJob *job = nullptr;
  if (err == 0) {
    job = (Edr_SaveJob *)Pal_Mem_calloc(1, sizeof *job);
    if (job != nullptr) job->target = Url_copy(target);
    if (job == nullptr || job->target == nullptr) err = Error_OutOfMemory;
  }
  if (err == 0) err = Edr_writeLockDocument(doc);
  // Gathers the failures of the cancel, the allocation, the URL copy and the lock. The lock is not
  // held here in any of them, so only the record and the reference need giving back.
  if (err != 0) {
    if (job != nullptr) freeSaveJob(job);
    Edr_destroy(doc);
    return err;
  }
  job->doc = doc;
  job->userData = userData;
  job->done = done;
  job->exportPdf = exportPdf;
  for (int i = 0; i < 3; i++) job->args[i] = args[i];
  doc->saveJob = job;
  // The job cannot run before the lock is released, so its handle is in
  // place when it looks for it.
  err = Worker_createInternal(doc->context, &job->job, 1, doSaveWorker, job, nullptr, 4096, "doSaveWorker");
  if (err != 0) doc->saveJob = nullptr;
  Edr_writeUnlockDocument(doc);
  if (err != 0) {
    // No worker was created, so the record and the reference are still owned here. The caller
    // learns of the failure from the return value and done is not called.
    freeSaveJob(job);
    Edr_destroy(doc);
  }
  return err;
}

} // namespace

int Edr_save(Edr *doc, const Url *target, void *userData, Edr_SaveResultFn done) {
  const intptr_t none[3] = {0, 0, 0};
  return startSave(doc, target, 0, none, userData, done);
}

int Edr_export(Edr *doc, const Url *target, intptr_t a, intptr_t b, intptr_t c, void *userData,
               Edr_SaveResultFn done) {
  const intptr_t args[3] = {a, b, c};
  return startSave(doc, target, 1, args, userData, done);
}

int Edr_cancelSave(Edr *doc) {
  if (doc == nullptr) return Error_MissingArgument;
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  Edr_SaveJob *job = doc->saveJob;
  // Clearing the field under the lock makes this call the owner: the worker will find no match and
  // leave the record alone.
  doc->saveJob = nullptr;
  Edr_writeUnlockDocument(doc);
  if (job == nullptr) return 0;
  // The write lock must be released before this wait, since the worker needs it both to mark its
  // start and to finish.
  Worker_shutdown(job->job);
  Worker_join(job->job);
  // The job has ended: its started mark can no longer change.
  if (!job->started) {
    // The worker never ran, so its two duties fall to this call: giving back the reference and
    // calling done with 2. If it did run, it has done both, and only the record is left to free.
    int result = Edr_Save_Cancelled;
    Edr_destroy(job->doc);
    if (job->done != nullptr) job->done(job->userData, &result);
  }
  freeSaveJob(job);
  return 0;
}

void Edr_saveOverOriginal(Edr *doc, const Url *target) {
  Edr_readLockDocument(doc);
  // The fragment is left out of the comparison, so a target that differs from the source only
  // after "#" still counts as the original. A null target or a document without a source URL gives
  // 0.
  int same = target != nullptr && doc->sourceUrl != nullptr &&
             Url_cmp(target, doc->sourceUrl, Url_Scheme | Url_Authority | Url_Path | Url_Query) == 0;
  Edr_readUnlockDocument(doc);
  doc->savingOverOriginal = same;
}

int Edr_savingOverOriginal(Edr *doc) { return doc->savingOverOriginal; }

void Edr_setReadOnlyRecommended(Edr *doc, int flag) {
  if (doc != nullptr) doc->readOnlyRecommended = flag;
}

int Edr_isReadOnlyRecommended(Edr *doc) { return doc == nullptr ? 0 : doc->readOnlyRecommended; }

int Edr_setEditedFlag(Edr *doc, int flag) {
  if (doc == nullptr) return 0;
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  // Compares truth, not value: going from 1 to 2 stores 2 but is no change, while 0 to 1 is.
  bool changed = (doc->edited != 0) != (flag != 0);
  doc->edited = flag;
  Edr_writeUnlockDocument(doc);
  // A notice refused before is sent now, whether or not the flag changed.
  if (!Edr_DocManager_editedNoticeDue(doc) && !changed) return 0;
  return Edr_DocManager_sendEditedNotice(doc);
}

/* ---- editing hooks ---------------------------------------------------------------------------- */

int Edr_setDocumentEditCallback(Edr *doc, const Edr_DocumentEditCallbacks *callbacks) {
  if (doc == nullptr || callbacks == nullptr) return Error_MissingArgument;
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  // Only a step from 0 to nonzero counts, so replacing one editable table with another, or
  // clearing it, sends no event.
  bool becameEditable = doc->editCallbacks.editable == 0 && callbacks->editable != 0;
  doc->editCallbacks = *callbacks;
  Edr_writeUnlockDocument(doc);
  // Listeners are told the document became editable; without an event
  // system (a document built outside the engine's start) nobody listens.
  if (!becameEditable || doc->context == nullptr || doc->context->events == nullptr) return 0;
  err = Edr_Event_dispatchInfoActual(doc->context, Edr_Info_Editable, doc, 0);
  Error_signalOomIfOom(err);
  // The hooks are already installed at this point, so running out of memory for the event is
  // signalled but not returned as a failure to install them.
  return err == Error_OutOfMemory ? 0 : err;
}

int Edr_isEditable(Edr *doc) { return doc == nullptr ? 0 : (int)doc->editCallbacks.editable; }

namespace {

// Sets the edited flag after a successful change; an out-of-memory event
// does not undo the change.
int edited(Edr *doc, int result) {
  if (result != 0) return result;
  int err = Edr_setEditedFlag(doc, 1);
  Error_signalOomIfOom(err);
  return err == Error_OutOfMemory ? 0 : err;
}

// A hook may succeed without changing anything: result 0 with *done 0, or with no done pointer,
// returns 0 and leaves the edited flag alone.
int editedIfDone(Edr *doc, int result, const int *done) {
  return result == 0 && done != nullptr && *done ? edited(doc, 0) : result;
}

// Brackets call() in a change transaction when the context has a hooks table, and runs it bare
// otherwise. The local hooks is that context table, not the importer's table that hooks(doc)
// returns below.
template <typename Call> int inTransaction(Edr *doc, bool hooked, Call call) {
  const Edr_Hooks *hooks = Edr_hooksOf(doc->context);
  int err = hooks != nullptr ? hooks->changeSetStartTransaction(doc) : 0;
  if (err != 0) return err;
  // hooked must be tested first, because call() goes through a function pointer that is null
  // without the hook. A missing hook still opens a transaction, which is then cancelled like any
  // failed edit.
  int result = hooked ? call() : Error_Edr_NoEditHook;
  if (result != 0) {
    if (hooks != nullptr) hooks->changeSetCancelTransaction(doc);
    return result;
  }
  // The edit stands: a flag or notice that could not be given is said, not
  // returned as the edit's failure.
  Error_signalOomIfOom(edited(doc, 0));
  if (hooks != nullptr) hooks->changeSetStopTransaction(doc);
  return 0;
}

// Returns a reference into the document rather than a copy, so a newly installed table is seen at
// the next use. doc must not be null.
const Edr_DocumentEditCallbacks &hooks(Edr *doc) { return doc->editCallbacks; }

} // namespace

int Edr_Document_Edit_setStyle(Edr *doc, void *a, void *b, void *c) {
  return hooks(doc).setStyle ? hooks(doc).setStyle(doc, a, b, c) : Error_Edr_NoEditHook;
}

int Edr_Document_Edit_deleteObject(Edr *doc, Edr_Obj obj) {
  if (hooks(doc).deleteObject) return edited(doc, hooks(doc).deleteObject(doc, obj));
  Edr_readLockDocument(doc);
  // A section is a direct child of the root. The test for a null parent keeps a detached object
  // from matching a document that has no root.
  bool section = obj != nullptr && obj->parent != nullptr && obj->parent == doc->root;
  Edr_readUnlockDocument(doc);
  if (section) {
    // Done before the destruction, while obj still has its place among the sections. An error here
    // leaves the object undestroyed.
    int err = Edr_markSubsequentSectionsAsChanged(doc, obj, nullptr);
    if (err != 0) return err;
  }
  return edited(doc, Edr_Obj_destroy(doc, obj));
}

int Edr_Document_Edit_insertNewTable(Edr *doc, void *a, void *b, void *c, int *done) {
  if (!hooks(doc).insertNewTable) return Error_Edr_NoEditHook;
  return editedIfDone(doc, hooks(doc).insertNewTable(doc, a, b, c, done), done);
}

int Edr_Document_Edit_setHyperlink(Edr *doc, void *a, void *b) {
  if (!hooks(doc).editHyperlink) return Error_Edr_NoEditHook;
  return edited(doc, hooks(doc).editHyperlink(doc, a, b));
}

int Edr_Document_Edit_moveSection(Edr *doc, int from, int to) {
  return inTransaction(doc, hooks(doc).moveSection != nullptr, [&] { return hooks(doc).moveSection(doc, from, to); });
}

int Edr_Document_Edit_duplicateSection(Edr *doc, int a, int b) {
  return inTransaction(doc, hooks(doc).duplicateSection != nullptr,
                       [&] { return hooks(doc).duplicateSection(doc, a, b); });
}

int Edr_Document_Edit_deleteSection(Edr *doc, int n) {
  return inTransaction(doc, hooks(doc).deleteSection != nullptr, [&] { return hooks(doc).deleteSection(doc, n); });
}

int Edr_Document_Edit_addSection(Edr *doc, int a) {
  return inTransaction(doc, hooks(doc).addSection != nullptr, [&] { return hooks(doc).addSection(doc, a); });
}

int Edr_Document_Edit_deleteTableElement(Edr *doc, void *a, int *done, void *b) {
  if (!hooks(doc).deleteTableElement) return Error_Edr_NoEditHook;
  return editedIfDone(doc, hooks(doc).deleteTableElement(doc, a, done, b), done);
}

int Edr_Document_Edit_insertTableRow(Edr *doc, void *a, int *done) {
  if (!hooks(doc).insertTableRow) return Error_Edr_NoEditHook;
  return editedIfDone(doc, hooks(doc).insertTableRow(doc, a, done), done);
}

int Edr_Document_Edit_insertTableColumn(Edr *doc, void *a, int *done) {
  if (!hooks(doc).insertTableColumn) return Error_Edr_NoEditHook;
  return editedIfDone(doc, hooks(doc).insertTableColumn(doc, a, done), done);
}

int Edr_Document_Edit_getIndentLevel(Edr *doc, Edr_Obj obj, void *a, void *b) {
  return hooks(doc).getIndentLevel ? hooks(doc).getIndentLevel(doc, obj, a, b) : Error_Edr_NoEditHook;
}

int Edr_Document_Edit_setIndentLevel(Edr *doc, Edr_Obj obj, int level) {
  if (!hooks(doc).setIndentLevel) return Error_Edr_NoEditHook;
  return edited(doc, hooks(doc).setIndentLevel(doc, obj, level));
}

int Edr_Document_Edit_getListProperty(Edr *doc, Edr_Obj obj, int32_t record[6]) {
  if (hooks(doc).getListProperty) return hooks(doc).getListProperty(doc, obj, record);
  for (int i = 0; i < 6; i++) record[i] = 0;
  return 0;
}

int Edr_Document_Edit_setListProperty(Edr *doc, Edr_Obj obj, const int32_t record[6]) {
  if (!hooks(doc).setListProperty) return 0;
  return edited(doc, hooks(doc).setListProperty(doc, obj, record));
}

int Edr_Document_Edit_isSelectionInTable(Edr *doc, void *a, void *b) {
  return hooks(doc).isInTable ? hooks(doc).isInTable(doc, a, b) : Error_Edr_NoEditHook;
}

int Edr_Document_Edit_isObjEditable(Edr *doc, Edr_Obj obj, int *editable, void *c) {
  return hooks(doc).isObjEditable ? hooks(doc).isObjEditable(doc, obj, editable, c) : Error_Edr_NoEditHook;
}

int Edr_Document_Edit_getSelectionDefaultUnit(Edr *doc, int *unit) {
  // This hook takes no document; doc serves only to find the table.
  return hooks(doc).selectionDefaultUnit ? hooks(doc).selectionDefaultUnit(unit) : Error_Edr_NoEditHook;
}
