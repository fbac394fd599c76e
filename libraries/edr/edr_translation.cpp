/*
 * Holds a document's save and edit state: the claim on its worker, the save-as callback, and the
 * read-only and edited flags. The callback must be set before a document counts as savable.
 */
#include "libraries/edr/edr_translation.h"

#include "libraries/edr/edr_document.h"
#include "libraries/edr/edr_event.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"

int Edr_lockDaWorker(Edr *doc) {
  Pal_Thread_doMutexLock(&doc->daMutex);
  // A claim never waits for the holder: the first caller gets 1, later ones get 0 until the flag
  // is cleared.
  int claimed = doc->daActive ? 0 : 1;
  doc->daActive = 1;
  Pal_Thread_doMutexUnlock(&doc->daMutex);
  return claimed;
}

void Edr_unlockDaWorker(Edr *doc) {
  Pal_Thread_doMutexLock(&doc->daMutex);
  doc->daActive = 0;
  Pal_Thread_doMutexUnlock(&doc->daMutex);
}

void Edr_clearDaActive(Edr *doc) { Edr_unlockDaWorker(doc); }

int Edr_isAbortedDa(Edr *doc) { return doc->daAborted; }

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
  Edr_readUnlockDocument(doc);
  // The callback is copied under the read lock but called after its release, so it does not run
  // inside this function's lock.
  if (cb == nullptr) return Error_Edr_NoSaveAsCallback;
  return cb(ctx, doc, target);
}

void Edr_saveOverOriginal(Edr *doc, const Url *target) {
  Edr_readLockDocument(doc);
  // Only these four parts are compared, so a target differing just in its fragment still counts as
  // the original. A null on either side gives 0.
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
  // Compared as truth values: going from 1 to 2 stores 2 but sends no event, while 0 to 1 sends
  // one, after the lock is released.
  bool changed = (doc->edited != 0) != (flag != 0);
  doc->edited = flag;
  Edr_writeUnlockDocument(doc);
  if (!changed) return 0;
  return Edr_Event_dispatchInfoActual(doc->context, flag ? Edr_Info_Edited : Edr_Info_NotEdited, doc, 0);
}
