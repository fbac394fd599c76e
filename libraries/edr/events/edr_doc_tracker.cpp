// The document tracker; see doc_tracker.h.
#include "libraries/edr/events/edr_doc_tracker.h"
#include "libraries/edr/events/edr_doc_tracker_internal.h"

#include "libraries/edr/edr_slot.h"
#include "libraries/edr/events/edr_progress.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/platform/event/event.h"
#include "libraries/files/file.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"

// A record's link to one document. The entry owns its weak reference, which removeEntries drops
// together with the entry; flags combine the Main, Sub, Pending and Deleting bits.
struct DocTracker_EdrRef {
  Edr_WeakRef weak;
  int flags;
  DocTracker_EdrRef *next;
};

// An opened file kept for reuse by a record. It owns its copy of the URL and its own duplicate of
// the file handle.
struct DocTracker_Resource {
  Url *url;
  File *file;
  DocTracker_Resource *next;
};

// One tracked document with the engine documents loaded for it. The list holds one count and each
// openResource call in progress holds another, so a record can outlive its removal from the list.
struct DocTracker_Doc {
  int refCount;
  uint32_t id;
  // Lookups that take an owner answer null or 0 when it differs from this one.
  int owner;
  // Handed back to callers as it was given; releasing the record does not free it.
  void *info;
  Progress *progress;
  // The progress that was current before setPending. cancelPending puts it back and
  // replaceWithPending drops it.
  Progress *savedProgress;
  DocTracker_Resource *resources;
  DocTracker_EdrRef *edrRefs;
  DocTracker_Doc *next;
};

namespace {

typedef DocTracker_Doc Doc;
typedef DocTracker_Resource Resource;

// The mutex guards the record list and each record's entries, resources and progress pointers.
// Cached files are closed after it is released, which is why functions detach resource lists under
// the lock and destroy them afterwards.
void lock(DocTracker *t) { Pal_Thread_doMutexLock(&t->mutex); }
void unlock(DocTracker *t) { Pal_Thread_doMutexUnlock(&t->mutex); }

void ignoreOom(int err) { Error_signalOomIfOom(err); }

// Expects the mutex to be held; the record may be freed once the mutex is released unless it has
// been claimed.
Doc *findRecord(DocTracker *t, uint32_t id) {
  for (Doc *d = t->head; d != nullptr; d = d->next) {
    if (d->id == id) return d;
  }
  return nullptr;
}

// The record holding the document (given directly or by weak reference)
// and its entry.
Doc *recordOf(DocTracker *t, Edr *doc, bool byWeak, DocTracker_EdrRef **entry) {
  for (Doc *d = t->head; d != nullptr; d = d->next) {
    for (DocTracker_EdrRef *e = d->edrRefs; e != nullptr; e = e->next) {
      // A weak reference is matched by pointer, so it must be the very one the entry holds. A
      // document is matched by asking the reference.
      if (byWeak ? e->weak == doc : Edr_WeakRef_compareEdr(e->weak, doc) != 0) {
        if (entry != nullptr) *entry = e;
        return d;
      }
    }
  }
  return nullptr;
}

// Adds an entry (or replaces an existing entry's flags): 0 or 1.
int addEntry(Doc *d, Edr *doc, int flags) {
  // A document has at most one entry per record. Adding it again overwrites the flags, so making a
  // pending document main clears its Pending bit.
  for (DocTracker_EdrRef *e = d->edrRefs; e != nullptr; e = e->next) {
    if (Edr_WeakRef_compareEdr(e->weak, doc) != 0) {
      e->flags = flags;
      return 0;
    }
  }
  DocTracker_EdrRef *e = (DocTracker_EdrRef *)Pal_Mem_calloc(1, sizeof(DocTracker_EdrRef));
  if (e == nullptr) return Error_OutOfMemory;
  Edr_WeakRef_create(&e->weak, doc);
  e->flags = flags;
  // Appended at the tail, so iteration visits documents in the order they were added.
  DocTracker_EdrRef **tail = &d->edrRefs;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = e;
  return 0;
}

// Removes (and drops the weak references of) the entries remove picks.
template <typename Pred> void removeEntries(Doc *d, Pred remove) {
  // Walks by link and not by entry: after an unlink the same link already points at the next
  // entry, so neighbouring matches are all removed.
  DocTracker_EdrRef **at = &d->edrRefs;
  while (*at != nullptr) {
    DocTracker_EdrRef *e = *at;
    if (remove(e)) {
      *at = e->next;
      Edr_WeakRef_destroy(e->weak);
      Pal_Mem_free(e);
    } else {
      at = &e->next;
    }
  }
}

bool recordIdInUse(DocTracker *t, uint32_t id) { return findRecord(t, id) != nullptr; }

// Looks at the documents of every record, since engine document ids are shared across the tracker.
bool edrIdInUse(DocTracker *t, uint32_t id) {
  for (Doc *d = t->head; d != nullptr; d = d->next) {
    for (DocTracker_EdrRef *e = d->edrRefs; e != nullptr; e = e->next) {
      if (Edr_getIdWeak(e->weak) == id) return true;
    }
  }
  return false;
}

// The next free id after *last (0 skipped, wrapping); 27651 when the
// search comes back round.
int nextId(DocTracker *t, uint32_t *last, bool (*inUse)(DocTracker *, uint32_t), uint32_t *id) {
  // Starts after the last id given, so a freed id is not reused at once. With last 5 and 6 in use
  // the result is 7; with last 0xFFFFFFFF the count wraps to 0, which is skipped, and 1 is tried.
  uint32_t candidate = *last;
  for (;;) {
    candidate++;
    if (candidate == *last) return DocTracker_Err_NoFreeId;
    if (candidate == 0 || inUse(t, candidate)) continue;
    *last = candidate;
    *id = candidate;
    return 0;
  }
}

// Adds one expected document to counters 2 and 3. The matching steps come from events through
// handleEvent, or from removeSubEdr.
void raiseTotals(Progress *p) {
  if (p == nullptr) return;
  ignoreOom(Progress_incrementMax(p, 2, 1));
  ignoreOom(Progress_incrementMax(p, 3, 1));
}

DocTracker *trackerOf(Kelda_Context *ctx) { return ctx != nullptr ? Edr_slot(ctx)->docTracker : nullptr; }

} // namespace

// Expects the mutex to be held. When the document is not tracked, flags is set to 0 and the result
// is null.
DocTracker_Doc *DocTracker_Utils_getDocFromEdr(DocTracker *t, Edr *doc, int *flags) {
  DocTracker_EdrRef *e = nullptr;
  Doc *d = recordOf(t, doc, false, &e);
  if (flags != nullptr) *flags = d != nullptr ? e->flags : 0;
  return d;
}

DocTracker_Doc *DocTracker_Utils_getDocFromWeakEdr(DocTracker *t, Edr *weak, int *flags) {
  DocTracker_EdrRef *e = nullptr;
  Doc *d = recordOf(t, weak, true, &e);
  if (flags != nullptr) *flags = d != nullptr ? e->flags : 0;
  return d;
}

// Expects the mutex to be held. A claim keeps the record's memory valid while the mutex is
// released, even if the record is removed meanwhile.
void DocTracker_Utils_docClaim(DocTracker_Doc *d) { d->refCount++; }

// Expects the mutex to be held and the record to be unlinked before its last count goes. Only the
// last release returns the cached files, which the caller must destroy after unlocking; earlier
// ones return null.
DocTracker_Resource *DocTracker_Utils_docRelease(DocTracker_Doc *d) {
  if (--d->refCount > 0) return nullptr;
  Progress_destroy(d->progress);
  Progress_destroy(d->savedProgress);
  removeEntries(d, [](DocTracker_EdrRef *) { return true; });
  Resource *list = DocTracker_Resources_detach(d);
  Pal_Mem_free(d);
  return list;
}

DocTracker_Resource *DocTracker_Resources_detach(DocTracker_Doc *d) {
  Resource *list = d->resources;
  d->resources = nullptr;
  return list;
}

// Joins lists without copying; an empty first list simply yields the second. Callers use it to
// collect files from several records and close them together.
DocTracker_Resource *DocTracker_Resources_appendList(DocTracker_Resource *list, DocTracker_Resource *more) {
  if (list == nullptr) return more;
  Resource *tail = list;
  while (tail->next != nullptr) tail = tail->next;
  tail->next = more;
  return list;
}

// Takes over the list and closes each file. Entries must be complete, with a URL and a file.
void DocTracker_Resources_destroy(DocTracker_Resource *list) {
  while (list != nullptr) {
    Resource *next = list->next;
    ignoreOom(File_close(list->file));
    Url_destroy(list->url);
    Pal_Mem_free(list);
    list = next;
  }
}

int DocTracker_initialise(Kelda_Context *ctx) {
  if (ctx == nullptr) return Error_MissingArgument;
  DocTracker *t = (DocTracker *)Pal_Mem_calloc(1, sizeof(DocTracker));
  if (t == nullptr) return Error_OutOfMemory;
  int err = Pal_Thread_mutexInit(ctx, &t->mutex);
  if (err != 0) {
    Pal_Mem_free(t);
    return err;
  }
  t->context = ctx;
  Edr_slot(ctx)->docTracker = t;
  return 0;
}

// Takes no lock and ends by destroying the mutex, so no other thread may still be using the
// tracker. An open in progress would hold a claimed record and need that mutex again.
void DocTracker_finalise(Kelda_Context *ctx) {
  DocTracker *t = trackerOf(ctx);
  if (t == nullptr) return;
  Resource *collected = nullptr;
  while (t->head != nullptr) {
    Doc *d = t->head;
    t->head = d->next;
    collected = DocTracker_Resources_appendList(collected, DocTracker_Utils_docRelease(d));
  }
  DocTracker_Resources_destroy(collected);
  Pal_Thread_doMutexDestroy(&t->mutex);
  Pal_Mem_free(t);
  Edr_slot(ctx)->docTracker = nullptr;
}

int DocTracker_add(DocTracker *t, void *info, int owner, uint32_t *id) {
  *id = 0;
  Doc *d = (Doc *)Pal_Mem_calloc(1, sizeof(Doc));
  if (d == nullptr) return Error_OutOfMemory;
  d->refCount = 1;
  d->owner = owner;
  d->info = info;
  lock(t);
  // The id is chosen and the record linked under one lock, so two threads adding at once cannot
  // receive the same id.
  int err = nextId(t, &t->lastRecordId, recordIdInUse, &d->id);
  if (err == 0) {
    // A new record goes to the head and so becomes the front document.
    d->next = t->head;
    t->head = d;
    *id = d->id;
  }
  unlock(t);
  if (err != 0) Pal_Mem_free(d);
  return err;
}

// Id 0 is never given to a record and is ignored, and an unknown id changes nothing.
void DocTracker_remove(DocTracker *t, uint32_t id) {
  if (id == 0) return;
  lock(t);
  Resource *back = nullptr;
  for (Doc **at = &t->head; *at != nullptr; at = &(*at)->next) {
    if ((*at)->id == id) {
      Doc *d = *at;
      *at = d->next;
      // If an open still claims the record, this returns null; the record is already out of the
      // list and is freed when that open ends.
      back = DocTracker_Utils_docRelease(d);
      break;
    }
  }
  unlock(t);
  DocTracker_Resources_destroy(back);
}

// Takes records off one at a time and calls fn without the mutex, so fn may call the tracker,
// though the record can no longer be found by its id. A nonzero answer stops the loop after that
// record is released, and the remaining records stay.
void DocTracker_removeAllDocs(DocTracker *t, DocTracker_DocFn fn, void *user) {
  Resource *collected = nullptr;
  for (;;) {
    lock(t);
    Doc *d = t->head;
    if (d != nullptr) t->head = d->next;
    unlock(t);
    if (d == nullptr) break;
    int stop = fn != nullptr ? fn(user, d->id, d->owner, d->info) : 0;
    lock(t);
    collected = DocTracker_Resources_appendList(collected, DocTracker_Utils_docRelease(d));
    unlock(t);
    if (stop) break;
  }
  DocTracker_Resources_destroy(collected);
}

void DocTracker_moveToFront(DocTracker *t, uint32_t id) {
  lock(t);
  for (Doc **at = &t->head; *at != nullptr; at = &(*at)->next) {
    if ((*at)->id == id) {
      Doc *d = *at;
      *at = d->next;
      d->next = t->head;
      t->head = d;
      break;
    }
  }
  unlock(t);
}

// Unlike removeAllDocs, fn runs with the mutex held, so other threads cannot change the list
// during the walk. A nonzero answer ends it.
void DocTracker_iterateDocs(DocTracker *t, DocTracker_DocFn fn, void *user) {
  if (fn == nullptr) return;
  lock(t);
  for (Doc *d = t->head; d != nullptr; d = d->next) {
    if (fn(user, d->id, d->owner, d->info) != 0) break;
  }
  unlock(t);
}

// The front is the record most recently added or moved to the front; null when there are none.
void *DocTracker_getFrontDocInfo(DocTracker *t) {
  lock(t);
  void *info = t->head != nullptr ? t->head->info : nullptr;
  unlock(t);
  return info;
}

void *DocTracker_getDocInfo(DocTracker *t, int owner, uint32_t id) {
  lock(t);
  Doc *d = findRecord(t, id);
  void *info = d != nullptr && d->owner == owner ? d->info : nullptr;
  unlock(t);
  return info;
}

Progress *DocTracker_getProgress(DocTracker *t, uint32_t id) {
  lock(t);
  Doc *d = findRecord(t, id);
  Progress *p = d != nullptr ? d->progress : nullptr;
  // The extra reference is taken before unlocking, because another thread could then replace the
  // record's progress and drop the record's own reference. The caller owns the one returned.
  if (p != nullptr) Progress_createReference(&p);
  unlock(t);
  return p;
}

// Starts the record afresh for a new main document: the cached files and the progress of the
// previous one are dropped, and the new progress is shared with the document. A null document does
// nothing and returns 0.
int DocTracker_setMainEdr(DocTracker *t, uint32_t id, Edr *doc) {
  if (doc == nullptr) return 0;
  lock(t);
  Doc *d = findRecord(t, id);
  if (d == nullptr) {
    unlock(t);
    return DocTracker_Err_NoRecord;
  }
  int err = addEntry(d, doc, DocTracker_Main);
  Resource *detached = nullptr;
  if (err == 0) {
    detached = DocTracker_Resources_detach(d);
    Progress_destroy(d->progress);
    d->progress = nullptr;
    err = Progress_create(t->context, &d->progress);
    if (err != 0) {
      // Without a progress the document is not kept as main, so its entry is taken out again.
      removeEntries(d, [doc](DocTracker_EdrRef *e) { return Edr_WeakRef_compareEdr(e->weak, doc) != 0; });
    } else {
      Edr_setProgress(doc, d->progress);
      raiseTotals(d->progress);
    }
  }
  unlock(t);
  DocTracker_Resources_destroy(detached);
  return err;
}

// Tracks a replacement while the present document stays in place. The progress is made before the
// entry, so a failure in either leaves the record's own progress untouched.
int DocTracker_setPending(DocTracker *t, uint32_t id, Edr *doc) {
  lock(t);
  Doc *d = findRecord(t, id);
  if (d == nullptr) {
    unlock(t);
    return DocTracker_Err_NoRecord;
  }
  Progress *fresh = nullptr;
  int err = Progress_create(t->context, &fresh);
  if (err == 0) err = addEntry(d, doc, DocTracker_Main | DocTracker_Pending);
  if (err != 0) {
    Progress_destroy(fresh);
  } else {
    Edr_setProgress(doc, fresh);
    Progress_destroy(d->savedProgress);
    // The present progress is kept aside, since the replacement may yet be cancelled. Totals are
    // not raised for the fresh one until replaceWithPending.
    d->savedProgress = d->progress;
    d->progress = fresh;
  }
  unlock(t);
  return err;
}

// Commits the replacement. An entry with Main and Pending becomes plain Main, while the old Main
// becomes Main with Deleting and stays until it is reported deleted.
int DocTracker_replaceWithPending(DocTracker *t, uint32_t id) {
  lock(t);
  Doc *d = findRecord(t, id);
  if (d == nullptr) {
    unlock(t);
    return DocTracker_Err_NoRecord;
  }
  bool pendingMain = false;
  for (DocTracker_EdrRef *e = d->edrRefs; e != nullptr; e = e->next) {
    if (e->flags & DocTracker_Pending) {
      e->flags &= ~DocTracker_Pending;
      if (e->flags & DocTracker_Main) pendingMain = true;
    } else {
      e->flags |= DocTracker_Deleting;
    }
  }
  Resource *detached = nullptr;
  // The saved progress and the cached files belong to the replaced main document, so they go only
  // when a new main takes over.
  if (pendingMain) {
    Progress_destroy(d->savedProgress);
    d->savedProgress = nullptr;
    raiseTotals(d->progress);
    detached = DocTracker_Resources_detach(d);
  }
  unlock(t);
  DocTracker_Resources_destroy(detached);
  return 0;
}

void DocTracker_cancelPending(DocTracker *t, uint32_t id) {
  lock(t);
  Doc *d = findRecord(t, id);
  if (d != nullptr) {
    for (DocTracker_EdrRef *e = d->edrRefs; e != nullptr; e = e->next) {
      // The abandoned replacement is marked for deletion and not removed, so that deleted can tell
      // when the last such document has gone.
      if (e->flags & DocTracker_Pending) e->flags = (e->flags & ~DocTracker_Pending) | DocTracker_Deleting;
    }
    Progress_destroy(d->progress);
    d->progress = d->savedProgress;
    d->savedProgress = nullptr;
  }
  unlock(t);
}

// A sub-document shares the record's progress and raises its totals, so the record is not complete
// until the sub-document is too. It therefore needs a record whose progress already exists.
int DocTracker_addSubEdr(DocTracker *t, uint32_t id, Edr *doc) {
  lock(t);
  Doc *d = findRecord(t, id);
  int err = d == nullptr ? (int)DocTracker_Err_NoRecord : d->progress == nullptr ? (int)DocTracker_Err_NoProgress : 0;
  if (err == 0) err = addEntry(d, doc, DocTracker_Sub);
  if (err == 0) {
    Edr_setProgress(doc, d->progress);
    raiseTotals(d->progress);
  }
  unlock(t);
  return err;
}

int DocTracker_removeSubEdr(DocTracker *t, uint32_t id, Edr *doc) {
  lock(t);
  Doc *d = findRecord(t, id);
  int err = 0;
  if (d != nullptr && d->progress != nullptr) {
    bool found = false;
    removeEntries(d, [doc, &found](DocTracker_EdrRef *e) {
      bool match = Edr_WeakRef_compareEdr(e->weak, doc) != 0;
      found = found || match;
      return match;
    });
    // The totals raised on adding are not lowered; one step is counted as done instead, so done
    // can still reach the total.
    ignoreOom(Progress_increment(d->progress, 2, 1));
    ignoreOom(Progress_increment(d->progress, 3, 1));
    if (!found) err = DocTracker_Err_NotSubEdr;
  }
  unlock(t);
  return err;
}

int DocTracker_deleting(DocTracker *t, uint32_t id) {
  lock(t);
  Doc *d = findRecord(t, id);
  if (d != nullptr) {
    for (DocTracker_EdrRef *e = d->edrRefs; e != nullptr; e = e->next) {
      // Pending entries are passed over, because the replacement must survive the deletion of the
      // present documents.
      if ((e->flags & DocTracker_Pending) == 0) e->flags |= DocTracker_Deleting;
    }
  }
  unlock(t);
  return d != nullptr ? 0 : DocTracker_Err_NoRecord;
}

// Returns 1 when the entry removed was marked Deleting and no other marked one is left. With a
// main and a sub-document both marked, the first report gives 0 and the second 1.
int DocTracker_deleted(DocTracker *t, uint32_t id, Edr *weak) {
  lock(t);
  Doc *d = findRecord(t, id);
  int result = 0;
  if (d != nullptr) {
    bool wasDeleting = false;
    removeEntries(d, [weak, &wasDeleting](DocTracker_EdrRef *e) {
      if (e->weak != weak) return false;
      wasDeleting = (e->flags & DocTracker_Deleting) != 0;
      return true;
    });
    bool more = false;
    for (DocTracker_EdrRef *e = d->edrRefs; e != nullptr; e = e->next)
      more = more || (e->flags & DocTracker_Deleting) != 0;
    result = wasDeleting && !more;
  }
  unlock(t);
  return result;
}

int DocTracker_removeEdrs(DocTracker *t, uint32_t id, int mask) {
  lock(t);
  Doc *d = findRecord(t, id);
  // An entry must have every bit of the mask: Main with Pending leaves a plain Main in place, and
  // a mask of 0 removes all entries.
  if (d != nullptr) removeEntries(d, [mask](DocTracker_EdrRef *e) { return (e->flags & mask) == mask; });
  unlock(t);
  return d != nullptr ? 0 : DocTracker_Err_NoRecord;
}

int DocTracker_iterateEdrs(DocTracker *t, uint32_t id, DocTracker_EdrFn fn, void *user, int skipMain) {
  lock(t);
  Doc *d = findRecord(t, id);
  if (d != nullptr && fn != nullptr) {
    for (DocTracker_EdrRef *e = d->edrRefs; e != nullptr; e = e->next) {
      // Only the lowest bit of skipMain counts.
      if ((skipMain & 1) && (e->flags & DocTracker_Main)) continue;
      // fn gets the entry's own weak reference with the mutex held; to keep it beyond the call, fn
      // must take a reference of its own.
      if (fn(user, e->weak) != 0) break;
    }
  }
  unlock(t);
  return d != nullptr ? 0 : DocTracker_Err_NoRecord;
}

int DocTracker_getEdrFlags(DocTracker *t, int owner, Edr *weak) {
  lock(t);
  int entryFlags = 0;
  Doc *d = DocTracker_Utils_getDocFromWeakEdr(t, weak, &entryFlags);
  // A document under another owner's record reads the same as an untracked one.
  int flags = d != nullptr && d->owner == owner ? entryFlags : 0;
  unlock(t);
  return flags;
}

uint32_t DocTracker_getIdFromEdr(DocTracker *t, int owner, Edr *doc) {
  lock(t);
  Doc *d = DocTracker_Utils_getDocFromEdr(t, doc, nullptr);
  // 0 cannot be confused with a real record, because nextId skips it.
  uint32_t id = d != nullptr && d->owner == owner ? d->id : 0;
  unlock(t);
  return id;
}

void *DocTracker_getDocInfoFromEdr(DocTracker *t, int owner, Edr *doc) {
  lock(t);
  Doc *d = DocTracker_Utils_getDocFromEdr(t, doc, nullptr);
  void *info = d != nullptr && d->owner == owner ? d->info : nullptr;
  unlock(t);
  return info;
}

uint32_t DocTracker_getIdFromWeakEdr(DocTracker *t, int owner, Edr *weak) {
  lock(t);
  Doc *d = DocTracker_Utils_getDocFromWeakEdr(t, weak, nullptr);
  uint32_t id = d != nullptr && d->owner == owner ? d->id : 0;
  unlock(t);
  return id;
}

void *DocTracker_getDocInfoFromWeakEdr(DocTracker *t, int owner, Edr *weak) {
  lock(t);
  Doc *d = DocTracker_Utils_getDocFromWeakEdr(t, weak, nullptr);
  void *info = d != nullptr && d->owner == owner ? d->info : nullptr;
  unlock(t);
  return info;
}

Edr *DocTracker_getEdrRefFromEdrId(DocTracker *t, uint32_t edrId) {
  lock(t);
  Edr_WeakRef found = nullptr;
  // The inner break leaves just one record's entries, so the outer loop tests found as well.
  for (Doc *d = t->head; d != nullptr && found == nullptr; d = d->next) {
    for (DocTracker_EdrRef *e = d->edrRefs; e != nullptr; e = e->next) {
      if (Edr_getIdWeak(e->weak) == edrId) {
        found = e->weak;
        // Counted before unlocking, so the reference stays valid if the entry is removed straight
        // afterwards. The caller must drop it.
        Edr_WeakRef_createReference(found);
        break;
      }
    }
  }
  unlock(t);
  return found;
}

// Nothing is reserved for the new id, but the last id moves on, so the next call starts after it
// even if no tracked document uses it yet.
int DocTracker_getNewEdrId(DocTracker *t, uint32_t *id) {
  *id = 0;
  lock(t);
  int err = nextId(t, &t->lastEdrId, edrIdInUse, id);
  unlock(t);
  return err;
}

// Serves a document's resource from its record's cached files, or opens it and caches a duplicate.
// The record is claimed throughout, because the real open runs without the mutex. With a null
// context, document or URL it returns 0 and leaves *file unwritten.
int DocTracker_openResource(Kelda_Context *ctx, Edr *doc, const Url *url, uint32_t mode, File **file,
                            uint32_t *grantedMode, DocTracker_ProgressFn progress, void *progressData,
                            int fetchValue) {
  if (ctx == nullptr || url == nullptr || doc == nullptr) return 0;
  *file = nullptr;
  DocTracker *t = trackerOf(ctx);
  if (t == nullptr) return File_openCached(url, mode, file, grantedMode, ctx, progress, progressData, fetchValue);
  lock(t);
  Doc *d = DocTracker_Utils_getDocFromEdr(t, doc, nullptr);
  bool fellThrough = false;
  if (d != nullptr) {
    DocTracker_Utils_docClaim(d);
    for (Resource *r = d->resources; r != nullptr; r = r->next) {
      if (!Url_cmpEquivalent(r->url, url)) continue;
      // The duplicate is taken while the mutex keeps the cached file open:
      // an emptied cache may close it as soon as the mutex is let go.
      uint32_t cachedMode = 0;
      int err = File_getFlags(r->file, &cachedMode);
      File *copy = nullptr;
      if (err == 0) {
        int dup = File_duplicateHandle(r->file, &copy);
        if (dup != 0) {
          ignoreOom(dup);
          copy = nullptr;
          // The cached file could not be duplicated, so the resource is opened afresh; the flag
          // keeps that file out of the cache, which already has an entry for this URL.
          fellThrough = true;
        }
      }
      // Ends the call in two cases: the flags could not be read, which returns that error with
      // *file null, or a duplicate is ready.
      if (err != 0 || copy != nullptr) {
        Resource *back = DocTracker_Utils_docRelease(d);
        unlock(t);
        DocTracker_Resources_destroy(back);
        if (err == 0) {
          // The mode reported is the cached file's own, which may differ from the mode asked for.
          if (grantedMode != nullptr) *grantedMode = cachedMode;
          *file = copy;
        }
        return err;
      }
      break;
    }
  }
  unlock(t);
  // Runs without the mutex so that a slow open does not hold up other users of the tracker. Two
  // threads may therefore both open and cache one URL; later lookups find the entry linked last.
  int err = File_openCached(url, mode, file, grantedMode, ctx, progress, progressData, fetchValue);
  Resource *entry = nullptr;
  if (err == 0 && d != nullptr && !fellThrough) {
    entry = (Resource *)Pal_Mem_calloc(1, sizeof(Resource));
    if (entry == nullptr) err = Error_OutOfMemory;
    if (err == 0 && (entry->url = Url_copy(url)) == nullptr) err = Error_OutOfMemory;
    if (err == 0) {
      // The cache keeps a duplicate of its own, so the caller may close *file without affecting
      // it.
      err = File_duplicateHandle(*file, &entry->file);
      // A service that cannot duplicate its files (local files) serves
      // each open itself: the file is handed out uncached.
      if (err == File_Err_NotSupported) {
        err = 0;
        Url_destroy(entry->url);
        Pal_Mem_free(entry);
        entry = nullptr;
      }
    }
    if (err == 0 && entry != nullptr) {
      lock(t);
      // The record may have been removed during the open. The claim keeps it valid, and the new
      // entry then comes back from the release below and is destroyed with the rest.
      entry->next = d->resources;
      d->resources = entry;
      unlock(t);
      entry = nullptr;
    }
  }
  Resource *back = nullptr;
  if (d != nullptr) {
    lock(t);
    back = DocTracker_Utils_docRelease(d);
    unlock(t);
  }
  DocTracker_Resources_destroy(back);
  // An entry still held here failed before it owned a file, so its parts are freed directly and
  // not through DocTracker_Resources_destroy.
  if (entry != nullptr) {
    Url_destroy(entry->url);
    Pal_Mem_free(entry);
  }
  // If caching failed after a good open, the file is closed, so an error does not come with an
  // open file.
  if (err != 0 && *file != nullptr) {
    ignoreOom(File_close(*file));
    *file = nullptr;
  }
  return err;
}

namespace {

// One more translation done for the record, while the counts allow.
void translationCounted(Doc *d) {
  if (d->progress == nullptr) return;
  int32_t done = 0, total = 0;
  Progress_get(d->progress, 2, &done, &total);
  // A count of -1 on either side is left alone, and done stops at the total: 2 of 3 becomes 3 of
  // 3, and a further event changes nothing.
  if (done != -1 && total != -1 && done < total) ignoreOom(Progress_increment(d->progress, 2, 1));
}

} // namespace

// Turns document events into progress on the record. Information kind 9 and the accepted errors
// advance counter 2, kinds 15 and 16 advance counter 3, and kind 17 resets the progress.
void DocTracker_handleEvent(DocTracker *t, const Event *event) {
  if (t == nullptr || event == nullptr || event->payload == nullptr) return;
  Edr *weak = nullptr;
  int kind = -1;
  bool info = event->type == Event_Type_Information;
  if (info) {
    const Edr_InfoEvent *e = (const Edr_InfoEvent *)event->payload;
    weak = e->weak;
    kind = e->kind;
    if (kind != 9 && kind != 15 && kind != 16 && kind != 17) return;
  } else if (event->type == Event_Type_Error) {
    const Edr_ErrorEvent *e = (const Edr_ErrorEvent *)event->payload;
    weak = e->weak;
    kind = e->category;
    if (!((kind >= 0 && kind <= 6) || kind == 10)) return;
  } else {
    return;
  }
  if (weak == nullptr) return;
  lock(t);
  Doc *d = DocTracker_Utils_getDocFromWeakEdr(t, weak, nullptr);
  Resource *detached = nullptr;
  if (d != nullptr) {
    // An error counts as a finished translation too; otherwise one failed document would keep the
    // total from being reached.
    if (!info || kind == 9) {
      translationCounted(d);
    } else if (d->progress != nullptr && Edr_getProgressWeak(weak) == d->progress) {
      if (kind == 17) {
        Progress_reset(d->progress);
      } else {
        int32_t done = 0, total = 0;
        Progress_get(d->progress, 3, &done, &total);
        if (done != -1 && total != -1 && done < total) ignoreOom(Progress_increment(d->progress, 3, 1));
        // Read again because the step above may have completed the count: 1 of 2 becomes 2 of 2,
        // which sends event 17 and lets the cached files go.
        Progress_get(d->progress, 3, &done, &total);
        if (done == total) {
          // The weak reference is the document record (or its husk).
          ignoreOom(Edr_Event_dispatchInfoActual(t->context, 17, weak, 0));
          detached = DocTracker_Resources_detach(d);
        }
      }
    }
  }
  unlock(t);
  DocTracker_Resources_destroy(detached);
}
