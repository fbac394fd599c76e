// The sources that fill cache entries (synchronous through the file API,
// asynchronous through the HTTP service's events), the capture of response
// metadata from an opened source, and the settling of conditional
// requests; see cache_fss.h.
#include <string.h>

#include "libraries/files/cache/cache_fss.h"
#include "libraries/files/cache/cache_meta.h"
#include "libraries/files/file.h"
#include "libraries/files/files_slot.h"
#include "libraries/files/url.h"
#include "libraries/files/fs_network.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/platform/time/pal_calendar.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Marks a time or validator that was not given. It is a real value of the unsigned type, so
// compare against it before doing arithmetic or passing the time on; syncOpenSource turns it into
// -1 for the file API.
const uint32_t kAbsent = 0xFFFFFFFFu;
const double kEpsilon = 2.220446049250313e-16;

// States of an asynchronous fetch. asyncOpenSource moves Idle to Opening, the first response event
// gives Responding, and a final response that is not a redirection gives HeadersTaken. Finished
// means that no more events are expected, with the result in fetchError. Closed makes
// netmanCallback ignore late events and lets asyncDeferredClose take the file.
enum { Idle = 0, Opening = 1, Responding = 2, HeadersTaken = 3, Finished = 4, Closed = 5 };

// Does nothing unless the entry's locking flag is set, as asyncInitialiseEntry does, so helpers
// shared by both sources can call it unconditionally. The flag must not change between a lock and
// its unlock.
void lockEntry(CacheFss_Entry *e) {
  if (e->locking) Pal_Thread_doMutexLock(&e->mutex);
}
void unlockEntry(CacheFss_Entry *e) {
  if (e->locking) Pal_Thread_doMutexUnlock(&e->mutex);
}

// Returns null both for null input and for a failed allocation, so callers test the input first to
// tell the two apart.
char *dup8(const char *text) {
  if (text == nullptr) return nullptr;
  size_t n = Pal_strlen(text);
  char *copy = (char *)Pal_Mem_malloc(n + 1);
  if (copy != nullptr) memcpy(copy, text, n + 1);
  return copy;
}

// Errors that mean the source has no such item. Most of the metadata capture treats them as "leave
// the default" and not as a failure.
bool absent(int err) { return err == File_Err_NotSupported || err == File_Err_UnknownItem; }

// A header's value: a new 8-bit copy without the name and leading blanks,
// ended before CR or LF; null when the header is absent or empty.
int headerValue(File *file, const char *name, char **out) {
  *out = nullptr;
  const char *value = nullptr;
  // The text belongs to the file and may run on into further header lines, which is why it is
  // measured up to CR or LF and copied. For example, " \tno-cache\r\nAge: 5" yields "no-cache".
  int err = File_getHeader(file, name, &value);
  if (absent(err)) return 0;
  if (err != 0 || value == nullptr) return err;
  while (*value == ' ' || *value == '\t') value++;
  size_t n = 0;
  while (value[n] != 0 && value[n] != '\r' && value[n] != '\n') n++;
  if (n == 0) return 0;
  char *copy = (char *)Pal_Mem_malloc(n + 1);
  if (copy == nullptr) return Error_OutOfMemory;
  memcpy(copy, value, n);
  copy[n] = 0;
  *out = copy;
  return 0;
}

// Leaves *time untouched when the header is absent or empty, so the caller must have set a
// default; the fallback is used solely by the parser.
int getDateHeader(File *file, const char *name, uint32_t *time, uint32_t fallback) {
  char *value = nullptr;
  int err = headerValue(file, name, &value);
  if (err != 0 || value == nullptr) return err;
  err = CacheFss_Meta_parseDate(value, time, fallback);
  Pal_Mem_free(value);
  return err;
}

void freeSecurity(CacheFss_SecurityInfo *info) {
  if (info == nullptr) return;
  for (uint16_t *s : info->strings) Pal_Mem_free(s);
  Pal_Mem_free(info);
}

// A copy of the source's security information (item 128): its four
// strings and its two words.
int copySecurity(const CacheFss_SecurityInfo *from, CacheFss_SecurityInfo **out) {
  *out = nullptr;
  // Zeroed memory matters here: if a later string copy fails, freeSecurity walks all four
  // pointers, and those not yet filled must be null.
  CacheFss_SecurityInfo *info = (CacheFss_SecurityInfo *)Pal_Mem_calloc(1, sizeof *info);
  if (info == nullptr) return Error_OutOfMemory;
  for (int i = 0; i < 4; i++) {
    if (from->strings[i] == nullptr) continue;
    info->strings[i] = ustrdup(from->strings[i]);
    if (info->strings[i] == nullptr) {
      freeSecurity(info);
      return Error_OutOfMemory;
    }
  }
  info->words[0] = from->words[0];
  info->words[1] = from->words[1];
  *out = info;
  return 0;
}

// Records the bit before calling back, so a callback that asks for the entry's status already sees
// the new event. In the event path this runs with the entry mutex held.
void raise(CacheFss_Entry *entry, uint32_t bit) {
  entry->events |= bit;
  CacheFss_Entry_callback(entry, bit, nullptr);
}

// Reports the older entry's progress through the newer entry's callback. Passing the same number
// as received and expected shows the transfer as complete, since a confirmed entry brings no new
// body.
void reportPhase2(CacheFss_Entry *from, CacheFss_Entry *progressOf) {
  if (from->progressCallback == nullptr) return;
  from->progressCallback(from->progressData, progressOf->progressReported, progressOf->progressReported);
}

// ---- Synchronous source.

int syncInitialiseEntry(CacheFss_Entry *e) {
  e->sourceFile = nullptr;
  e->sourceOps = &e->cache->syncSource;
  return 0;
}

// Clears the pointer before closing, so a second call, such as the one from syncFinaliseEntry,
// finds nothing to do. Returns 1 if a file was closed and 0 if none was open; a close error is not
// returned.
int syncCloseSource(CacheFss_Entry *e) {
  if (e->sourceFile == nullptr) return 0;
  File *f = e->sourceFile;
  e->sourceFile = nullptr;
  Error_signalOomIfOom(File_close(f));
  return 1;
}

void syncFinaliseEntry(CacheFss_Entry *e) {
  syncCloseSource(e);
  e->sourceOps = nullptr;
}

// Opens conditionally when the entry carries a validator. validationOutcome then tells the later
// steps what happened: 0 for a failed open, 1 for new content, 2 for unchanged content.
int syncOpenSource(CacheFss_Entry *e, int, uint32_t mode) {
  mode &= 0x6000001;
  Kelda_Context *context = e->cache->context;
  int modified = 1;
  int err;
  if (e->validatorTime != kAbsent || e->validatorTag != nullptr) {
    err = File_openConditional(e->url, mode, &e->sourceFile, nullptr, context,
                               e->validatorTime == kAbsent ? -1 : (int64_t)e->validatorTime,
                               e->validatorTag != nullptr ? e->validatorTag->text : nullptr, &modified);
    // A source that can't answer conditional requests is opened plainly. Its content must then
    // count as modified, whatever the first call left in the flag, or the older entry would be
    // confirmed without a check.
    if (err == File_Err_NotSupported) {
      modified = 1;
      err = File_open(e->url, mode, &e->sourceFile, nullptr, context);
    }
  } else {
    err = File_open(e->url, mode, &e->sourceFile, nullptr, context);
  }
  if (err != 0) {
    e->validationOutcome = 0;
    e->sourceFile = nullptr;
    return err;
  }
  e->validationOutcome = modified ? 1 : 2;
  return 0;
}

// May replace the caller's entry: when the older entry is to be used, the new one is released and
// *pe points to the older one, so the caller must go on with *pe and drop its old pointer.
int syncPostOpenSource(CacheFss_Entry **pe, int status) {
  CacheFss_Entry *e = *pe;
  // Captured before the validation is settled, because completeValidation copies the fresh dates
  // and tag from this entry to the older one.
  if (status == 0) status = CacheFss_Meta_prefetchOrigFileInfo(e->cache->context, e, e->sourceFile);
  if (e->validating != nullptr) {
    // Called for a failed open too: File_Err_Offline becomes success with the older entry, while
    // other errors come back unchanged.
    int err = CacheFss_Meta_completeValidation(status, e);
    if (err != 0) return err;
    CacheFss_Entry *older = CacheFss_Meta_getValidatedEntry(e);
    if (older != nullptr) {
      CacheFss_Cache_releaseEntryLock(e);
      *pe = older;
      return 0;
    }
  }
  if (status != 0) return status;
  CacheFss_Policy *policy = e->cache->policy;
  // Reached with new content or with nothing to validate. The choice of stores has to be made
  // before syncFetchUpto looks for a slot to fill.
  return policy->decideWhichSubCaches(policy, e);
}

int syncWaitValidation(CacheFss_Entry *) { return 0; }

// Pulls data from the file into the entry's stores until upto bytes are held, or to the end when
// all is set. Returns 0 at once if the source is already closed or no store holds the entry.
int syncFetchUpto(CacheFss_Entry *e, uint32_t upto, int all) {
  if (e->sourceFile == nullptr) return 0;
  int slot = CacheFss_Entry_findStoredVersion(e);
  // Slot 2 is the answer for "no store holds this entry"; it must not be used as an index into
  // slots.
  if (slot == 2) return 0;
  CacheFss_StoreObject *o = e->slots[slot].object;
  uint32_t held = o->ops->getBuffered(o);
  uint32_t remaining = 0;
  if (!all) {
    if (held >= upto) return 0;
    remaining = upto - held;
  }
  while (all || remaining > 0) {
    // Reads at most 4096 bytes at a time. With 1000 bytes held and upto at 6000, remaining is
    // 5000, so the loop asks for 4096 and then for 904.
    size_t ask = all ? 4096 : (remaining < 4096 ? remaining : 4096);
    const unsigned char *data = nullptr;
    size_t length = 0;
    int err = File_read(e->sourceFile, ask, &data, &length);
    if (err != 0) return err;
    if (length > ask) length = ask;
    // Keeps the count the file lent, because length may be trimmed below while File_readDone must
    // still be told about the whole block.
    size_t lent = length;
    bool cut = false;
    // A size of 0 means that the length is unknown; then the end is recognised by a short read
    // alone.
    if (e->size != 0) {
      // slot may have changed when a store failed; read the current one.
      slot = CacheFss_Entry_findStoredVersion(e);
      uint64_t have = slot == 2 ? 0 : e->slots[slot].object->ops->getBuffered(e->slots[slot].object);
      // Stops at the announced length even if the source offers more. With a size of 10000 and
      // 8192 bytes held, a block of 4096 is trimmed to 1808 and cut ends the loop after this
      // block.
      if (have + length >= e->size) {
        cut = have + length > e->size || have + length == e->size;
        length = have >= e->size ? 0 : (size_t)(e->size - have);
      }
    }
    err = CacheFss_Data_append(e, data, (uint32_t)length);
    // CacheFss_Err_Surplus is tolerated and the block counts as taken. Other errors hand the block
    // back with a count of 0 before leaving, so that each File_read is paired with a
    // File_readDone.
    if (err != 0 && err != CacheFss_Err_Surplus) {
      (void)File_readDone(e->sourceFile, 0);
      return err;
    }
    if (!all) remaining = length >= remaining ? 0 : remaining - (uint32_t)length;
    err = File_readDone(e->sourceFile, lent);
    if (err != 0) return err;
    // A block shorter than asked counts as the end of the source, as does reaching the announced
    // size. The entry is linked into the cache just here; a loop that ends because remaining
    // reached 0 returns without linking.
    if (lent < ask || cut) {
      CacheFss_Cache_linkEntry(e);
      return 0;
    }
  }
  return 0;
}

void syncDeferredClose(CacheFss_Entry *) {}

int syncAvailable(CacheFss_Entry *e, uint32_t *bytes) {
  *bytes = (uint32_t)e->size;
  // A size of 0 stands for an unknown length, so it is reported as an error and not as an empty
  // source.
  return *bytes == 0 ? CacheFss_Err_NoLength : 0;
}

uint32_t syncStatus(CacheFss_Entry *) { return 15; }

// ---- Asynchronous source.

int asyncInitialiseEntry(CacheFss_Entry *e) {
  e->sourceState = Idle;
  e->fetchError = 0;
  e->events = 0;
  e->asyncFile = nullptr;
  e->locking = 1;
  int err = Pal_Thread_semaphoreInit(e->cache->context, &e->semaphore, 0, 1);
  if (err == 0) e->sourceOps = &e->cache->asyncSource;
  return err;
}

// Second half of closing: asyncCloseSource just marks the state, and this takes the file out under
// the mutex and closes it after the unlock. File_close thus runs without the entry mutex, and
// taking the pointer out first prevents a double close.
void asyncDeferredClose(CacheFss_Entry *e) {
  lockEntry(e);
  File *f = nullptr;
  if (e->sourceState == Closed) {
    f = e->asyncFile;
    e->asyncFile = nullptr;
  }
  unlockEntry(e);
  if (f != nullptr) Error_signalOomIfOom(File_close(f));
}

// The state must be Closed before asyncDeferredClose, which otherwise leaves the file open. The
// semaphore goes last, after the file that feeds events has been closed.
void asyncFinaliseEntry(CacheFss_Entry *e) {
  e->fetchError = 0;
  lockEntry(e);
  e->sourceState = Closed;
  unlockEntry(e);
  asyncDeferredClose(e);
  Pal_Thread_semaphoreDestroy(&e->semaphore);
  e->sourceOps = nullptr;
}

int netmanCallback(void *handle, int event, void *data, HttpFss_FetchEvent *record);

int asyncOpenSource(CacheFss_Entry *e, int fetchValue, uint32_t mode) {
  CacheFss_Cache *cache = e->cache;
  // Set before the open call, so an event delivered before that call returns finds the entry in
  // Opening and is not mistaken for one on an idle entry.
  e->sourceState = Opening;
  // The cache's own opener takes precedence over the context's network hooks. With neither, the
  // result is File_Err_Offline, which lets asyncPostOpenSource fall back to an older entry under
  // validation.
  CacheFss_OpenAsyncFn open = cache->openAsync;
  if (open == nullptr) {
    const Fs_NetworkHooks *net = cache->context != nullptr ? Files_slot(cache->context)->fsNetwork : nullptr;
    open = net != nullptr ? net->openAsync : nullptr;
  }
  int err = open == nullptr ? File_Err_Offline : open(cache->context, e->url, fetchValue, mode & 0x6000001, 31, netmanCallback, e, e->validatorTime,
                 e->validatorTag != nullptr ? e->validatorTag->text : nullptr, CacheFss_progressCallback,
                 &e->asyncFile);
  // Back to Idle, so that fetching() is false and no waiter blocks on events that will not come.
  if (err != 0) {
    e->sourceState = Idle;
    e->asyncFile = nullptr;
  }
  return err;
}

// A successful open needs nothing here, because metadata and validation are handled in
// responseStart once the response arrives. On failure an older entry can take over, and *pe is
// then replaced as in syncPostOpenSource.
int asyncPostOpenSource(CacheFss_Entry **pe, int status) {
  CacheFss_Entry *e = *pe;
  if (status == 0) return 0;
  if (e->validating != nullptr && CacheFss_Meta_completeValidation(status, e) == 0) {
    CacheFss_Entry *older = CacheFss_Meta_getValidatedEntry(e);
    if (older != nullptr) {
      CacheFss_Cache_releaseEntryLock(e);
      *pe = older;
      return 0;
    }
  }
  return status;
}

// Waits for the next event with the entry mutex given up meanwhile.
int waitOnce(CacheFss_Entry *e) {
  unlockEntry(e);
  int err = Pal_Thread_semaphoreWaitInterruptible(&e->semaphore);
  lockEntry(e);
  // An interrupted waiter signals the semaphore, so that another thread waiting on the same entry
  // is not left asleep.
  if (err != 0) Pal_Thread_semaphoreSignal(&e->semaphore);
  return err;
}

bool fetching(const CacheFss_Entry *e) {
  return e->sourceState == Opening || e->sourceState == Responding || e->sourceState == HeadersTaken;
}

// Blocks until the outcome is known or the fetch has ended. A fetch that failed ends the loop with
// validationOutcome still 0, and fetchError then carries the reason.
int asyncWaitValidation(CacheFss_Entry *e) {
  lockEntry(e);
  bool waited = false;
  int err = 0;
  while (e->validationOutcome == 0 && fetching(e)) {
    waited = true;
    err = waitOnce(e);
    if (err != 0) break;
  }
  if (err == 0) {
    // One signal wakes one waiter, so a thread that has waited passes the signal on; other threads
    // may be waiting on the same semaphore for a different condition.
    if (waited) Pal_Thread_semaphoreSignal(&e->semaphore);
    err = e->fetchError;
  }
  unlockEntry(e);
  return err;
}

uint32_t storedLength(CacheFss_Entry *e) {
  int slot = CacheFss_Entry_findStoredVersion(e);
  if (slot == 2) return 0;
  return e->slots[slot].object->ops->getBuffered(e->slots[slot].object);
}

// Reads nothing itself: netmanCallback appends the data, and this waits until enough is stored or
// the fetch ends. The caller must hold the entry mutex, which waitOnce releases while sleeping. A
// fetch that ends early without an error returns 0 with fewer than upto bytes stored.
int asyncFetchUpto(CacheFss_Entry *e, uint32_t upto, int all) {
  bool waited = false;
  while ((all || storedLength(e) < upto) && fetching(e)) {
    waited = true;
    int err = waitOnce(e);
    if (err != 0) return err;
  }
  if (waited) Pal_Thread_semaphoreSignal(&e->semaphore);
  return e->fetchError;
}

// Just changes the state, leaving the file for asyncDeferredClose. Returns 1 if a source had been
// opened and not yet closed, even when its fetch was already finished.
int asyncCloseSource(CacheFss_Entry *e) {
  int was = e->sourceState;
  e->sourceState = Closed;
  return was != Closed && was != Idle;
}

int asyncAvailable(CacheFss_Entry *e, uint32_t *bytes) {
  *bytes = 0;
  if (e->fetchError != 0) return e->fetchError;
  *bytes = storedLength(e);
  return 0;
}

uint32_t asyncStatus(CacheFss_Entry *e) { return e->events; }

// Moves the pending hops to the target's list of addresses that lead to it. The list is newest
// first, and the first hop with a status other than 301 or 302 ends the keeping: for hops 302,
// 307, 301 in order of arrival, the 301 is kept, and the 307 and the earlier 302 are freed.
void commitRedirectionSources(CacheFss_Entry *entry, CacheFss_Entry *target) {
  CacheFss_Redirect *r = entry->pendingRedirects;
  entry->pendingRedirects = nullptr;
  bool keep = true;
  while (r != nullptr) {
    CacheFss_Redirect *next = r->next;
    if (keep && (r->status == 301 || r->status == 302)) {
      bool known = false;
      for (CacheFss_Redirect *s = target->redirectSources; s != nullptr && !known; s = s->next) {
        known = Url_cmpEquivalent(s->url, r->url);
      }
      // A new address changes owner without a copy. An address the target already knows falls
      // through to be freed, so the list holds no equivalent duplicates from here.
      if (!known) {
        r->next = target->redirectSources;
        target->redirectSources = r;
        r = next;
        continue;
      }
    } else {
      keep = false;
    }
    Url_destroy(r->url);
    Pal_Mem_free(r);
    r = next;
  }
}

// The end of an event that finished the fetch.
int finish(CacheFss_Entry *e) {
  raise(e, e->fetchError != 0 ? CacheFss_Event_Error : CacheFss_Event_Complete);
  Pal_Thread_semaphoreSignal(&e->semaphore);
  unlockEntry(e);
  return 0;
}

int endWith(CacheFss_Entry *e, int err) {
  e->fetchError = err;
  e->sourceState = Finished;
  return finish(e);
}

// Also consumes the mutex taken in netmanCallback. Signals after each event, because waiters test
// for the outcome or for a stored length that this event may have changed.
int continueFetch(CacheFss_Entry *e) {
  if (e->sourceState == Finished) return finish(e);
  Pal_Thread_semaphoreSignal(&e->semaphore);
  unlockEntry(e);
  return 1;
}

// Runs with the entry mutex held, and each way out goes through finish, endWith or continueFetch,
// which release it. It may run several times for one fetch, once for each redirection and once for
// the final response.
int responseStart(CacheFss_Entry *e, HttpFss_FetchEvent *record) {
  CacheFss_Cache *cache = e->cache;
  if (e->sourceState == Opening) {
    raise(e, CacheFss_Event_Opened);
    e->sourceState = Responding;
  }
  if (record->redirectTarget != nullptr) {
    // The validators belong to the entry found for the previous address. They are dropped with it,
    // or the next address would be asked about another resource's tag and time.
    if (e->validating != nullptr) {
      CacheFss_Entry *older = e->validating;
      e->validating = nullptr;
      CacheFss_Cache_releaseEntryLockSafe(older);
      CacheFss_StringRef_destroy(e->validatorTag);
      e->validatorTag = nullptr;
      e->validatorTime = kAbsent;
    }
    int fresh = 0, revalidatable = 0;
    // A hit comes back with its entry lock held. Each path below must therefore keep the target in
    // e->validating or release it.
    CacheFss_Entry *target = CacheFss_Cache_findEntryCheck(cache, record->redirectTarget, e->keepHeaders, &fresh,
                                                           &revalidatable, e->cacheRule);
    if (target != nullptr) {
      // A pending redirection of this fetch names the current address.
      if (record->redirectFrom != nullptr && (cache->flags & CacheFss_Flag_CacheRedirections)) {
        CacheFss_Redirect *r = (CacheFss_Redirect *)Pal_Mem_calloc(1, sizeof *r);
        if (r != nullptr) r->url = Url_copy(record->redirectFrom);
        if (r == nullptr || r->url == nullptr) {
          Pal_Mem_free(r);
          CacheFss_Cache_releaseEntryLockSafe(target);
          return endWith(e, Error_OutOfMemory);
        }
        r->status = record->redirectStatus;
        r->next = e->pendingRedirects;
        e->pendingRedirects = r;
      }
      // The target can be shared with other users of the cache, so its list is changed under the
      // cache mutex. That mutex is taken here while the entry mutex is held; taking the two in the
      // opposite order could deadlock.
      Pal_Thread_doMutexLock(&cache->mutex);
      commitRedirectionSources(e, target);
      Pal_Thread_doMutexUnlock(&cache->mutex);
      // The cache already has a fresh answer for the new address, so the request stops here.
      // Setting validating, useValidated and outcome 2 makes getValidatedEntry hand out the target
      // as if the server had confirmed it.
      if (fresh) {
        e->validating = target;
        e->useValidated = 1;
        e->validationOutcome = 2;
        e->sourceState = Finished;
        record->stop = 1;
        raise(e, CacheFss_Event_Headers);
        raise(e, CacheFss_Event_Data);
        return finish(e);
      }
      // The target becomes the entry to validate, and its validators go back through the record
      // for use in the request to the new address.
      if (revalidatable) {
        Pal_Thread_doMutexLock(&cache->mutex);
        CacheFss_Meta_setupValidation(cache, target, e, 1);
        Pal_Thread_doMutexUnlock(&cache->mutex);
        record->validatorTime = e->validatorTime;
        record->validatorTag = e->validatorTag != nullptr ? e->validatorTag->text : nullptr;
      } else {
        CacheFss_Cache_releaseEntryLockSafe(target);
      }
    } else if ((cache->flags & CacheFss_Flag_CacheRedirections) && record->redirectFrom != nullptr) {
      CacheFss_Redirect *r = (CacheFss_Redirect *)Pal_Mem_calloc(1, sizeof *r);
      if (r != nullptr) r->url = Url_copy(record->redirectFrom);
      if (r == nullptr || r->url == nullptr) {
        Pal_Mem_free(r);
        return endWith(e, Error_OutOfMemory);
      }
      r->status = record->redirectStatus;
      r->next = e->pendingRedirects;
      e->pendingRedirects = r;
    }
    return continueFetch(e);
  }
  e->sourceState = HeadersTaken;
  e->validationOutcome = record->newContent ? 1 : 2;
  commitRedirectionSources(e, e);
  // Resets the entry's metadata, noCache included, so the private mark below must be set after
  // this call. It also has to precede completeValidation, which copies that metadata to the older
  // entry.
  int err = CacheFss_Meta_prefetchOrigFileInfo(cache->context, e, record->response);
  // Answers to requests that carried credentials, and private ones, never
  // reach the persistent store.
  if (record->privateData) e->noCache = 1;
  if (err == 0 && e->validating != nullptr) err = CacheFss_Meta_completeValidation(0, e);
  if (err != 0) return endWith(e, err);
  if (e->validationOutcome == 1) {
    // New content needs its stores chosen before the first Data event tries to append to them.
    err = cache->policy->decideWhichSubCaches(cache->policy, e);
    if (err != 0) return endWith(e, err);
  } else if (e->validating == nullptr) {
    return endWith(e, CacheFss_Err_NothingToValidate);
  }
  raise(e, CacheFss_Event_Headers);
  // No body follows an unchanged answer. Data is raised anyway, since the older entry's content
  // can be used at once, and the fetch ends here.
  if (e->validationOutcome == 2) {
    raise(e, CacheFss_Event_Data);
    e->sourceState = Finished;
    return finish(e);
  }
  return continueFetch(e);
}

int netmanCallback(void *, int event, void *data, HttpFss_FetchEvent *record) {
  CacheFss_Entry *e = (CacheFss_Entry *)data;
  lockEntry(e);
  // Events can still arrive between asyncCloseSource and the actual close of the file; they are
  // dropped, and 0 asks the sender to stop.
  if (e->sourceState == Closed) {
    unlockEntry(e);
    return 0;
  }
  switch (event) {
  case HttpFss_Event_ResponseStart:
    if (record == nullptr) return endWith(e, CacheFss_Err_FetchFailed);
    return responseStart(e, record);
  case HttpFss_Event_Data: {
    int err = record != nullptr ? CacheFss_Data_append(e, record->data, (uint32_t)record->count) : 0;
    // Surplus data does not fail the fetch; the event is handled as usual.
    if (err != 0 && err != CacheFss_Err_Surplus) return endWith(e, err);
    raise(e, CacheFss_Event_Data);
    return continueFetch(e);
  }
  case HttpFss_Event_Complete:
    if (record != nullptr && record->notReusable) e->uncacheable = 1;
    // Just marks new content for linking; the linking itself is not done in this callback. An
    // entry that merely confirmed an older one is left unmarked.
    if (e->validationOutcome == 1) e->pendingLink = 1;
    e->sourceState = Finished;
    return finish(e);
  case HttpFss_Event_Error: {
    int code = record != nullptr && record->error != 0 ? record->error : CacheFss_Err_FetchFailed;
    // Before the headers are taken, a failure can still be covered by the older entry:
    // completeValidation turns File_Err_Offline into 0, and finish then raises Complete, not
    // Error. Once HeadersTaken is reached, new data may be partly stored, so the error stands.
    if ((e->sourceState == Opening || e->sourceState == Responding) && e->validating != nullptr) {
      e->fetchError = CacheFss_Meta_completeValidation(code, e);
      if (e->fetchError == 0 && e->useValidated) e->validationOutcome = 2;
    } else {
      e->fetchError = code;
    }
    e->sourceState = Finished;
    return finish(e);
  }
  default:
    return continueFetch(e);
  }
}

} // namespace

// Fills the table inside the cache itself. Entries point into it through sourceOps, so it must be
// filled before entries are created and the cache must outlive them.
void CacheFss_Sync_register(CacheFss_Cache *cache) {
  cache->syncSource = CacheFss_SourceOps{
      .initialiseEntry = syncInitialiseEntry,
      .finaliseEntry = syncFinaliseEntry,
      .openSource = syncOpenSource,
      .postOpenSource = syncPostOpenSource,
      .waitValidation = syncWaitValidation,
      .fetchUpto = syncFetchUpto,
      .closeSource = syncCloseSource,
      .deferredClose = syncDeferredClose,
      .available = syncAvailable,
      .status = syncStatus,
  };
}

void CacheFss_Async_register(CacheFss_Cache *cache) {
  cache->asyncSource = CacheFss_SourceOps{
      .initialiseEntry = asyncInitialiseEntry,
      .finaliseEntry = asyncFinaliseEntry,
      .openSource = asyncOpenSource,
      .postOpenSource = asyncPostOpenSource,
      .waitValidation = asyncWaitValidation,
      .fetchUpto = asyncFetchUpto,
      .closeSource = asyncCloseSource,
      .deferredClose = asyncDeferredClose,
      .available = asyncAvailable,
      .status = asyncStatus,
  };
}

// Wraps a file that is already open, and takes it over in every case: it is closed here if no
// entry can be created, and otherwise belongs to the entry, which is released if a later step
// fails.
int CacheFss_Sync_createEntry(CacheFss_Cache *cache, File *file, CacheFss_Entry **out) {
  *out = nullptr;
  CacheFss_Entry *e = nullptr;
  int err = CacheFss_Entry_create(cache, nullptr, &e, &cache->syncSource);
  if (err != 0) {
    Error_signalOomIfOom(File_close(file));
    return err;
  }
  e->sourceFile = file;
  err = CacheFss_Meta_prefetchOrigFileInfo(cache->context, e, file);
  if (err == 0) err = cache->policy->decideWhichSubCaches(cache->policy, e);
  if (err != 0) {
    CacheFss_Cache_releaseEntryLock(e);
    return err;
  }
  *out = e;
  return 0;
}

int CacheFss_progressCallback(Kelda_Context *, void *data, uint32_t received, uint32_t total) {
  CacheFss_Entry *e = (CacheFss_Entry *)data;
  lockEntry(e);
  // Expected size only grows, so a later report with a smaller or zero total does not lower it.
  // Bytes that arrive while no callback is set add up in progressPending.
  if (total > e->progressExpected) e->progressExpected = total;
  e->progressPending += received;
  if (e->progressCallback == nullptr) {
    unlockEntry(e);
    return 0;
  }
  uint32_t increment = e->progressExpected > e->progressReported ? e->progressExpected - e->progressReported : 0;
  if (e->progressPending > e->progressReported + increment) increment = e->progressPending - e->progressReported;
  e->progressPending = 0;
  e->progressReported += increment;
  // Called with the entry mutex held when locking is on, so the callback must not wait for another
  // thread that needs this entry.
  e->progressCallback(e->progressData, e->progressReported, e->progressExpected);
  unlockEntry(e);
  return 0;
}

// ---- Metadata capture and validation.

int CacheFss_Meta_prefetchOrigFileInfo(Kelda_Context *context, CacheFss_Entry *e, File *file) {
  uint32_t now = Pal_time(nullptr);
  // The capture may run more than once on an entry, so earlier values are freed and every field
  // gets its default before the source is asked. An item the source lacks then keeps that default
  // and no stale value survives.
  Pal_Mem_free(e->xImage);
  Pal_Mem_free(e->refresh);
  Pal_Mem_free(e->headers);
  Pal_Mem_free(e->statusText);
  Pal_Mem_free(e->mimeType);
  Pal_Mem_free(e->charset);
  Pal_Mem_free(e->fileName);
  freeSecurity(e->securityInfo);
  e->xImage = e->refresh = e->headers = e->statusText = nullptr;
  e->mimeType = e->charset = e->fileName = nullptr;
  e->securityInfo = nullptr;
  e->status = 0;
  e->size = 0;
  e->date = e->lastModified = e->expires = kAbsent;
  e->age = e->maxAge = -1;
  e->noCache = 0;

  void *value = nullptr;
  int err = 0;
  if (e->keepHeaders) {
    const char *all = nullptr;
    err = File_getAllHeaders(file, &all);
    if (absent(err)) err = 0;
    if (err == 0 && all != nullptr && (e->headers = dup8(all)) == nullptr) err = Error_OutOfMemory;
    if (err == 0) {
      err = File_getInfo(file, File_Info_StatusText, &value);
      if (absent(err)) err = 0;
      else if (err == 0 && value != nullptr && (e->statusText = dup8((const char *)value)) == nullptr) {
        err = Error_OutOfMemory;
      }
    }
  }
  if (err == 0) {
    err = File_getInfo(file, File_Info_Length, &value);
    if (absent(err)) err = 0;
    else if (err == 0 && value != nullptr) e->size = *(const uint64_t *)value;
  }
  if (err == 0) {
    err = File_getInfo(file, File_Info_MimeType, &value);
    if (absent(err)) err = 0;
    else if (err == 0 && value != nullptr && (e->mimeType = ustrdup((const uint16_t *)value)) == nullptr) {
      err = Error_OutOfMemory;
    }
  }
  if (err == 0) {
    err = File_getInfo(file, File_Info_Charset, &value);
    if (absent(err)) err = 0;
    else if (err == 0 && value != nullptr && (e->charset = ustrdup((const uint16_t *)value)) == nullptr) {
      err = Error_OutOfMemory;
    }
  }
  if (err == 0) {
    err = File_getInfo(file, File_Info_SuggestedName, &value);
    // The name is stored without a copy, unlike the MIME type and charset: the entry owns the
    // pointer from here and frees it later.
    if (err == 0) e->fileName = (uint16_t *)value;
  }
  if (err == 0) {
    err = File_getInfo(file, File_Info_ModificationTime, &value);
    if (absent(err)) err = 0;
    else if (err == 0 && value != nullptr) e->lastModified = *(const uint32_t *)value;
  }
  if (err == 0) {
    err = File_getInfo(file, File_Info_EntityTag, &value);
    if (absent(err)) err = 0;
    else if (err == 0) err = CacheFss_Meta_setEntityTag(e, (const char *)value);
  }
  if (err == 0) {
    err = File_getInfo(file, File_Info_HttpStatus, &value);
    if (absent(err)) err = 0;
    else if (err == 0 && value != nullptr) e->status = *(const int32_t *)value;
  }
  // Uses the address the entry was opened with; the switch to the final address comes further
  // down. Entries without an address skip this part.
  if (err == 0 && e->url != nullptr && File_isRemoteUrl(context, e->url)) {
    e->securityState = 0;
    if (File_getInfo(file, 64, &value) == 0 && value != nullptr) e->securityState = *(const uint32_t *)value;
    // A source without the certificate just leaves the entry without one.
    if (e->securityState != 0) {
      int got = File_getInfo(file, 128, &value);
      if (got == 0 && value != nullptr) err = copySecurity((const CacheFss_SecurityInfo *)value, &e->securityInfo);
      else if (got == Error_OutOfMemory) err = got;
    }
  }
  // Without the header both times stay kAbsent. The fallbacks given to the parser differ: the
  // current time for Date, and 0, a time long past, for Expires.
  if (err == 0) err = getDateHeader(file, "Date:", &e->date, now);
  if (err == 0) err = getDateHeader(file, "Expires:", &e->expires, 0);
  char *text = nullptr;
  if (err == 0 && (err = headerValue(file, "Age:", &text)) == 0 && text != nullptr) {
    e->age = CacheFss_Meta_parseAge(text);
    Pal_Mem_free(text);
    text = nullptr;
  }
  if (err == 0 && (err = headerValue(file, "Cache-Control:", &text)) == 0 && text != nullptr) {
    CacheFss_Meta_parseCacheControl(e, text);
    Pal_Mem_free(text);
    text = nullptr;
  }
  if (err == 0 && (err = headerValue(file, "Pragma:", &text)) == 0 && text != nullptr) {
    CacheFss_Meta_parsePragma(e, text);
    Pal_Mem_free(text);
    text = nullptr;
  }
  if (err == 0) err = headerValue(file, "Refresh:", &e->refresh);
  if (err == 0) err = headerValue(file, "X-Image:", &e->xImage);
  if (err == 0 && e->url != nullptr) {
    const Url *final = nullptr;
    int got = File_getUrl(file, &final);
    Error_signalOomIfOom(got);
    // After redirections the entry takes the address the content really came from. The copy is
    // made before the old address is destroyed, so a failed allocation leaves the entry with a
    // valid one.
    if (got == 0 && final != nullptr && !Url_cmpEquivalent(final, e->url)) {
      Url *copy = Url_copy(final);
      if (copy == nullptr) err = Error_OutOfMemory;
      else {
        Url_destroy(e->url);
        e->url = copy;
      }
    }
  }
  // Pointers are cleared after freeing because the entry lives on, and a further capture would
  // free the same fields again.
  if (err != 0) {
    CacheFss_StringRef_destroy(e->entityTag);
    e->entityTag = nullptr;
    Pal_Mem_free(e->headers);
    Pal_Mem_free(e->mimeType);
    Pal_Mem_free(e->charset);
    Pal_Mem_free(e->fileName);
    freeSecurity(e->securityInfo);
    e->headers = nullptr;
    e->mimeType = e->charset = e->fileName = nullptr;
    e->securityInfo = nullptr;
    return err;
  }
  // The response can't be earlier than its request, even if the clock was set back. With a request
  // at 105, a clock reading of 100 gives 105 and a reading of 110 gives 110.
  e->responseTime = Pal_difftime(now, e->requestTime) > kEpsilon ? now : e->requestTime;
  CacheFss_Meta_calculateDerivedMetaData(e);
  return 0;
}

// Ties the older entry to the new one. Without revalidatable no validators are set, so the request
// is a plain one and completeValidation will mark the older entry as superseded.
int CacheFss_Meta_setupValidation(CacheFss_Cache *cache, CacheFss_Entry *older, CacheFss_Entry *e,
                                  int revalidatable) {
  e->validating = older;
  if (!revalidatable) return 0;
  e->validatorTime = older->lastModified;
  Kelda_Context *context = cache->context;
  // With this property set, an entry that has no modification time is validated by its Date, or
  // failing that by the time of its request.
  if (e->validatorTime == kAbsent && context != nullptr &&
      Pal_Properties_getInt(context, context->properties, "Quarel_UseDeviceDateForLastModified", 0) != 0) {
    e->validatorTime = older->date != kAbsent ? older->date : older->requestTime;
  }
  if (older->entityTag != nullptr) e->validatorTag = CacheFss_StringRef_dup(older->entityTag);
  return 0;
}

// Settles whether the older entry is used. Offline keeps it, other errors are returned with
// nothing changed, new content supersedes it, and a confirmed entry gets the new response's
// metadata. The outcome is left in useValidated for getValidatedEntry.
int CacheFss_Meta_completeValidation(int status, CacheFss_Entry *e) {
  if (status == File_Err_Offline) {
    e->useValidated = 1;
    return 0;
  }
  if (status != 0) return status;
  CacheFss_Entry *older = e->validating;
  // "Unchanged" counts only if a validator was actually sent; without one the older entry is
  // superseded even at outcome 2.
  if ((e->validatorTime == kAbsent && e->validatorTag == nullptr) || e->validationOutcome != 2) {
    e->useValidated = 0;
    if (older != nullptr) older->superseded = 1;
    return 0;
  }
  if (older != nullptr) {
    CacheFss_Cache *cache = e->cache;
    Pal_Thread_doMutexLock(&cache->mutex);
    // Just the values the new response carried are taken over. An answer with a new Expires and no
    // tag moves the expiry and leaves the older entry's tag as it was.
    if (e->entityTag != nullptr) {
      CacheFss_StringRef_destroy(older->entityTag);
      older->entityTag = CacheFss_StringRef_dup(e->entityTag);
    }
    if (e->lastModified != kAbsent) older->lastModified = e->lastModified;
    if (e->date != kAbsent) older->date = e->date;
    if (e->expires != kAbsent) older->expires = e->expires;
    if (e->age != -1) older->age = e->age;
    if (e->maxAge != -1) older->maxAge = e->maxAge;
    // The mark can be added by a confirmation but not removed, so an entry once barred stays
    // barred.
    if (e->noCache) older->noCache = 1;
    older->requestTime = e->requestTime;
    older->responseTime = e->responseTime;
    // Must follow the copying, as the derived values would otherwise rest on the old dates. The
    // cache mutex is held throughout, so others who take it don't see half of the update.
    CacheFss_Meta_calculateDerivedMetaData(older);
    Pal_Thread_doMutexUnlock(&cache->mutex);
    reportPhase2(e, older);
  }
  e->useValidated = 1;
  return 0;
}

// To be called after completeValidation. Returns the older entry with a lock claimed for the
// caller, or null if there is none or it is not to be used.
CacheFss_Entry *CacheFss_Meta_getValidatedEntry(CacheFss_Entry *e) {
  lockEntry(e);
  CacheFss_Entry *older = e->validating;
  int use = e->useValidated;
  // Cleared under the mutex, so that the release of the older entry below happens once. When the
  // entry is used, the link stays, and the claim below is a separate one for the caller.
  if (!use) e->validating = nullptr;
  unlockEntry(e);
  if (older == nullptr) return nullptr;
  if (!use) {
    CacheFss_Cache_releaseEntryLock(older);
    return nullptr;
  }
  CacheFss_Cache_claimEntryLock(older);
  return older;
}
