// The document's two reader/writer locks and its structure counter.

#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/edr_hooks.h"
#include "libraries/edr/tree/edr_visual_data.h"

void Edr_readLockDocument(Edr *doc) { RWLock_readLockDebug(&doc->docLock, __FILE__, __LINE__); }

void Edr_readUnlockDocument(Edr *doc) { RWLock_readUnlock(&doc->docLock); }

// On failure the lock is not held and writes is unchanged, so the caller must return without
// unlocking.
int Edr_writeLockDocument(Edr *doc) {
  int err = RWLock_writeLockDebug(&doc->docLock, 1, __FILE__, __LINE__);
  if (err == 0) doc->writes++;
  return err;
}

// For callers with no way to report a failed lock, such as finaliseOne; it counts in writes like
// the other one.
void Edr_writeLockDocumentNonInterruptible(Edr *doc) {
  RWLock_writeLockNonInterruptible(&doc->docLock);
  doc->writes++;
}

void Edr_writeUnlockDocument(Edr *doc) { RWLock_writeUnlock(&doc->docLock); }

void Edr_readLockVisualData(Edr *doc) {
  RWLock_readLockDebug(&doc->visualRecord->lock, __FILE__, __LINE__);
}

void Edr_readUnlockVisualData(Edr *doc) { RWLock_readUnlock(&doc->visualRecord->lock); }

int Edr_writeLockVisualData(Edr *doc) {
  int err = RWLock_writeLockDebug(&doc->visualRecord->lock, 1, __FILE__, __LINE__);
  // The hook runs while the new lock is held; after a failed lock hooks stays null and nothing is
  // announced.
  const Edr_Hooks *hooks = err == 0 ? Edr_hooksOfDocument(doc) : nullptr;
  if (hooks != nullptr) hooks->visualIncrementUpdateId(doc);
  return err;
}

int Edr_tryWriteLockVisualData(Edr *doc) {
  return RWLock_writeLockDebug(&doc->visualRecord->lock, 0, __FILE__, __LINE__);
}

void Edr_writeUnlockVisualData(Edr *doc) { RWLock_writeUnlock(&doc->visualRecord->lock); }

void Edr_initSynch_structure(Edr *doc, uint16_t *counter) { *counter = doc->structureCounter; }

// Reports a change once: with 7 saved, moving an object within the tree counts a removal and an
// insertion, so this returns 1 and saves 9, and the next call returns 0.
int Edr_getSynch_structure(Edr *doc, uint16_t *counter) {
  int moved = doc->structureCounter != *counter;
  *counter = doc->structureCounter;
  return moved;
}

struct Edr_VisualData *Edr_Internal_getVisualData(Edr *doc) {
  return doc->visualRecord == nullptr ? nullptr : doc->visualRecord->visualData;
}

// Does nothing without a document, visual data or a ready mutex. The unlock repeats the same
// tests, so none of these may change between the two calls.
void Edr_Focus_lockData(Edr *doc) {
  Edr_VisualData *vd = doc == nullptr ? nullptr : Edr_Internal_getVisualData(doc);
  if (vd != nullptr && vd->lockReady) Pal_Thread_doMutexLock(&vd->focusLock);
}

void Edr_Focus_unlockData(Edr *doc) {
  Edr_VisualData *vd = doc == nullptr ? nullptr : Edr_Internal_getVisualData(doc);
  if (vd != nullptr && vd->lockReady) Pal_Thread_doMutexUnlock(&vd->focusLock);
}
