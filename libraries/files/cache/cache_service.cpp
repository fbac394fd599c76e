// The file operations of the caching service: every call on a file opened
// through the cache lands here; see cache_fss.h.
#include <string.h>

#include "libraries/files/cache/cache_fss.h"
#include "libraries/files/cache/cache_meta.h"
#include "libraries/files/file.h"
#include "libraries/files/file_service.h"
#include "libraries/files/file_utils.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"

namespace {

CacheFss_UserHandle *handleOf(File *file) { return (CacheFss_UserHandle *)file->serviceHandle; }

// The mutex is used only while locking is set, which CacheFss_duplicateHandle does when a second
// handle appears. locking must not change between a lock and its unlock, or the mutex is left
// unbalanced.
void lockEntry(CacheFss_Entry *e) {
  if (e->locking) Pal_Thread_doMutexLock(&e->mutex);
}
void unlockEntry(CacheFss_Entry *e) {
  if (e->locking) Pal_Thread_doMutexUnlock(&e->mutex);
}

// Links an entry whose fetch completed on another thread, on this one.
void pendingLink(CacheFss_Entry *e) {
  // Call with the entry locked. The flag is cleared before the lock is let go around linkEntry, so
  // another thread cannot link a second time. The entry may change in that gap, so callers look up
  // its stored version after this call, not before.
  if (!e->pendingLink) return;
  e->pendingLink = 0;
  unlockEntry(e);
  CacheFss_Cache_linkEntry(e);
  lockEntry(e);
}

bool loanOut(const File *file) { return (file->mode & File_Mode_LoanOut) != 0; }

int refreshUrl(File *file, CacheFss_Entry *e) {
  if (e->url == nullptr || (file->url != nullptr && Url_cmpEquivalent(file->url, e->url))) return 0;
  // The old Url is destroyed only once the copy exists, so a failure leaves file->url usable. The
  // cache rule belongs to the request and is carried over.
  Url *copy = Url_copy(e->url);
  if (copy == nullptr) return Error_OutOfMemory;
  if (file->url != nullptr) Url_setCacheRule(copy, Url_getCacheRule(file->url));
  Url_destroy(file->url);
  file->url = copy;
  return 0;
}

bool sameName(const char *a, const char *b) {
  for (; *a != 0 && *b != 0; a++, b++) {
    char x = *a >= 'A' && *a <= 'Z' ? (char)(*a + 32) : *a;
    char y = *b >= 'A' && *b <= 'Z' ? (char)(*b + 32) : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

} // namespace

int CacheFss_unifiedOpen(File *file, File_OpenRequest *request) {
  Kelda_Context *context = request->context;
  CacheFss_Cache *cache = CacheFss_get(context);
  const Url *url = request->url;
  uint32_t mode = request->mode;
  if (cache == nullptr || url == nullptr) return File_Err_NotSupported;
  // Bit 0 must be set and otherwise only bits within 0x06120070 are accepted: 0x11 leaves 1 and
  // passes, 3 leaves 3 and is refused.
  if ((mode & 0xF9EDFF8Fu) != 1) return File_Err_NotSupported;
  int rule = Url_getCacheRule(url);
  // Bit 0x40 prefers a cached copy, even an expired one, but must not loosen rule 5, which forbids
  // remote fetches.
  if ((mode & 0x40) && rule != 5) rule = 2;
  int fresh = 0, revalidatable = 0;
  // A found entry comes with a claim, fresh or not: each exit gives it back with releaseEntryLock,
  // hands it to setupValidation or passes it to the user handle.
  CacheFss_Entry *entry = CacheFss_Cache_findEntryCheck(cache, url, request->entryFlag, &fresh, &revalidatable, rule);
  if (entry == nullptr || !fresh) {
    int remote = File_isRemoteUrlConst(context, url);
    // Rule 5 fails for a remote file without a cached copy; a local one is still opened.
    if (rule == 5 && remote) {
      if (entry != nullptr) CacheFss_Cache_releaseEntryLock(entry);
      return CacheFss_Err_NotCached;
    }
    // Bit 0x100000 makes a remote fetch synchronous; local files are so anyway.
    const CacheFss_SourceOps *ops =
        remote && (mode & 0x100000) == 0 ? &cache->asyncSource : &cache->syncSource;
    Url *copy = Url_copy(url);
    if (copy == nullptr) {
      if (entry != nullptr) CacheFss_Cache_releaseEntryLock(entry);
      return Error_OutOfMemory;
    }
    if (entry != nullptr) Error_signalOomIfOom(Url_copyLocationFromUrl(copy, entry->url));
    CacheFss_Entry *fetch = nullptr;
    int err = CacheFss_Entry_create(cache, copy, &fetch, ops);
    Url_destroy(copy);
    if (err != 0) {
      if (entry != nullptr) CacheFss_Cache_releaseEntryLock(entry);
      return err;
    }
    if (entry != nullptr) {
      Pal_Thread_doMutexLock(&cache->mutex);
      // From here the old entry is no longer released in this function: setupValidation takes over
      // its claim.
      CacheFss_Meta_setupValidation(cache, entry, fetch, revalidatable);
      Pal_Thread_doMutexUnlock(&cache->mutex);
    }
    fetch->progressCallback = request->progress;
    fetch->progressData = request->progressData;
    // Without this CacheFss_getHeader answers just "Refresh:" and "X-Image:".
    fetch->keepHeaders = request->entryFlag != 0;
    int status = fetch->sourceOps->openSource(fetch, request->fetchValue, mode);
    // status is not tested here but handed on. fetch is passed by address, so postOpenSource can
    // put another entry in its place; the code below therefore uses fetch and its sourceOps, not
    // ops.
    err = fetch->sourceOps->postOpenSource(&fetch, status);
    if (err != 0) {
      CacheFss_Cache_releaseEntryLock(fetch);
      return err;
    }
    // A synchronous open brings file->url up to date at once; otherwise it stays as it is until
    // File_Set_RefreshUrl is used.
    if (fetch->sourceOps == &cache->syncSource) {
      err = refreshUrl(file, fetch);
      if (err != 0) {
        CacheFss_Cache_releaseEntryLock(fetch);
        return err;
      }
    }
    entry = fetch;
  } else if (request->progress != nullptr) {
    request->progress(request->progressData, entry->progressReported, entry->progressReported);
  }
  CacheFss_UserHandle *handle = nullptr;
  // On success the handle takes over the claim on entry; on failure it is released here.
  int err = CacheFss_UserHandle_create(entry, mode, &handle);
  if (err != 0) {
    CacheFss_Cache_releaseEntryLock(entry);
    return err;
  }
  file->serviceHandle = handle;
  file->context = context;
  request->grantedMode = 0x40000011;
  // Comes last because it needs file->serviceHandle. Events already reached are sent from inside
  // it, so the callback may run before the open returns.
  if (mode & File_Mode_NonBlocking) {
    CacheFss_SinkNonBlock_setCallback(file, request->nonBlockCallback, request->nonBlockData, request->eventBits);
  }
  return 0;
}

int CacheFss_open(File *file, const Url *url, uint32_t mode, uint32_t *grantedMode, Kelda_Context *context,
                  int fetchValue) {
  File_OpenRequest request;
  Fs_initialiseOpenData(url, mode, context, &request);
  request.fetchValue = fetchValue;
  int err = CacheFss_unifiedOpen(file, &request);
  if (grantedMode != nullptr) *grantedMode = request.grantedMode;
  return err;
}

int CacheFss_openFileHandle(File *file, File *source, uint32_t mode, uint32_t *grantedMode, Kelda_Context *context) {
  *grantedMode = 0;
  CacheFss_Cache *cache = CacheFss_get(context);
  // source belongs to this call: it is closed on refusal, and once createEntry has been called it
  // is not closed here any more, even if that fails.
  if ((mode != 1 && mode != 17) || cache == nullptr) {
    Error_signalOomIfOom(File_close(source));
    return File_Err_NotSupported;
  }
  CacheFss_Entry *entry = nullptr;
  int err = CacheFss_Sync_createEntry(cache, source, &entry);
  if (err != 0) return err;
  CacheFss_UserHandle *handle = nullptr;
  err = CacheFss_UserHandle_create(entry, mode, &handle);
  if (err != 0) {
    CacheFss_Cache_releaseEntryLock(entry);
    return err;
  }
  file->serviceHandle = handle;
  file->context = context;
  *grantedMode = 17;
  return 0;
}

int CacheFss_close(File *file) {
  CacheFss_UserHandle *h = handleOf(file);
  if (h == nullptr) return 0;
  CacheFss_Entry *e = h->entry;
  lockEntry(e);
  pendingLink(e);
  unlockEntry(e);
  bool loan = loanOut(file);
  // Data still on loan is given back on the caller's behalf, and File_Err_LoanOut reports it
  // although the file does get closed. This precedes destroying the handle, which holds the loan;
  // e is not used after that.
  if (loan && h->loanObject != nullptr) {
    CacheFss_StoreObject *o = h->loanObject;
    o->ops->readDone(o, &h->loanCopy);
    Pal_Thread_doMutexLock(&e->cache->mutex);
    o->ops->dropReference(o, e->cache);
    Pal_Thread_doMutexUnlock(&e->cache->mutex);
  }
  CacheFss_UserHandle_destroy(h);
  file->serviceHandle = nullptr;
  file->mode &= ~(uint32_t)File_Mode_LoanOut;
  return loan ? File_Err_LoanOut : 0;
}

int CacheFss_read(File *file, size_t maximum, const unsigned char **data, size_t *length) {
  *data = nullptr;
  *length = 0;
  if (Pal_Thread_testShutdown(file->context) != 0) return Error_Shutdown;
  // One loan at a time: CacheFss_readDone must follow before the next read.
  if (loanOut(file)) return File_Err_LoanOut;
  CacheFss_UserHandle *h = handleOf(file);
  CacheFss_Entry *e = nullptr;
  int err = CacheFss_UserHandle_getEntry(h, &e);
  if (err != 0) return err;
  if (maximum > 0xFFFFFFFFu) maximum = 0xFFFFFFFFu;
  lockEntry(e);
  uint64_t end = (uint64_t)h->position + (maximum > 0 ? maximum - 1 : 0);
  // Rounds the fetch up to a 1024-byte border: position 1000 with maximum 100 ends at byte 1099
  // and asks for 2048. A maximum of 0 counts as one byte here.
  uint64_t upto = (end & ~(uint64_t)1023) + 1024;
  err = e->sourceOps->fetchUpto(e, upto > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)upto, 0);
  if (err == 0) {
    pendingLink(e);
    int slot = CacheFss_Entry_findStoredVersion(e);
    // Slot 2 means nothing is stored; the call succeeds with length 0. The lookup comes after
    // pendingLink, which may drop the lock for a moment.
    if (slot == 2) {
      unlockEntry(e);
      return 0;
    }
    CacheFss_StoreObject *o = e->slots[slot].object;
    uint32_t got = 0;
    err = o->ops->read(o, file->context, h->position, (uint32_t)maximum, &got, data, &h->loanCopy);
    if (err == 0) {
      *length = got;
      Pal_Thread_doMutexLock(&e->cache->mutex);
      // The reference keeps the store object alive while the data is on loan, even if the entry
      // lets go of it meanwhile.
      o->ops->takeReference(e->cache, o);
      Pal_Thread_doMutexUnlock(&e->cache->mutex);
      h->loanObject = o;
      file->mode |= File_Mode_LoanOut;
    }
  }
  unlockEntry(e);
  return err;
}

int CacheFss_readDone(File *file, size_t used) {
  CacheFss_UserHandle *h = handleOf(file);
  if (!loanOut(file) || h == nullptr || h->loanObject == nullptr) return File_Err_NoLoan;
  CacheFss_Entry *e = h->entry;
  CacheFss_StoreObject *o = h->loanObject;
  lockEntry(e);
  uint32_t stored = o->ops->getBuffered(o);
  uint64_t to = (uint64_t)h->position + used;
  // read leaves position alone; it moves here by what was used. From 100 with 50 used and 120
  // stored it stops at 120, and it does not go back if less than position is stored.
  h->position = to > stored ? (stored > h->position ? stored : h->position) : (uint32_t)to;
  o->ops->readDone(o, &h->loanCopy);
  h->loanObject = nullptr;
  file->mode &= ~(uint32_t)File_Mode_LoanOut;
  pendingLink(e);
  unlockEntry(e);
  Pal_Thread_doMutexLock(&e->cache->mutex);
  o->ops->dropReference(o, e->cache);
  Pal_Thread_doMutexUnlock(&e->cache->mutex);
  return 0;
}

int CacheFss_getPos(File *file, uint64_t *position) {
  *position = 0;
  // The position is not settled until readDone reports the bytes used.
  if (loanOut(file)) return File_Err_LoanOut;
  *position = handleOf(file)->position;
  return 0;
}

int CacheFss_setPos(File *file, uint64_t position) {
  if (position > 0xFFFFFFFFu) return File_Err_Seek;
  if (loanOut(file)) return File_Err_LoanOut;
  CacheFss_UserHandle *h = handleOf(file);
  CacheFss_Entry *e = nullptr;
  int err = CacheFss_UserHandle_getEntry(h, &e);
  if (err != 0) return err;
  lockEntry(e);
  // One byte past the target is requested to learn whether it exists. With 500 bytes stored, 500
  // is accepted as the end and 501 gives File_Err_Seek.
  uint64_t upto = position + 1;
  err = e->sourceOps->fetchUpto(e, upto > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)upto, 0);
  if (err == 0) {
    pendingLink(e);
    int slot = CacheFss_Entry_findStoredVersion(e);
    uint32_t stored = slot == 2 ? 0 : e->slots[slot].object->ops->getBuffered(e->slots[slot].object);
    if (position > stored) err = File_Err_Seek;
    else h->position = (uint32_t)position;
  }
  unlockEntry(e);
  return err;
}

int CacheFss_getInfo(File *file, uint32_t item, void **value) {
  *value = nullptr;
  // Apart from the suggested name, a fresh copy for the caller to free, the values point into the
  // entry itself and last no longer than it does.
  CacheFss_UserHandle *h = handleOf(file);
  CacheFss_Entry *e = nullptr;
  int err = CacheFss_UserHandle_getEntry(h, &e);
  if (err != 0) return err;
  lockEntry(e);
  switch (item) {
  case File_Info_MimeType:
    *value = e->mimeType;
    break;
  case File_Info_Charset:
    *value = e->charset;
    break;
  case 64:
    *value = &e->securityState;
    break;
  case 128:
    *value = e->securityInfo;
    break;
  case File_Info_KnownLength:
    // Size 0 counts as unknown, so the whole file is fetched to learn it; File_Info_Length returns
    // the current value without waiting.
    if (e->size == 0) {
      err = e->sourceOps->fetchUpto(e, 0, 1);
      if (err == 0) pendingLink(e);
    }
    if (err == 0) *value = &e->size;
    break;
  case File_Info_Length:
    *value = &e->size;
    break;
  case File_Info_SuggestedName:
    if (e->fileName != nullptr) {
      *value = ustrdup(e->fileName);
      if (*value == nullptr) err = Error_OutOfMemory;
    }
    break;
  case File_Info_HttpStatus:
    *value = &e->status;
    break;
  case File_Info_ModificationTime:
    *value = &e->lastModified;
    break;
  case File_Info_StatusText:
    if (e->statusText == nullptr) err = File_Err_NotSupported;
    else *value = e->statusText;
    break;
  default:
    err = File_Err_NotSupported;
  }
  unlockEntry(e);
  return err;
}

int CacheFss_setInfo(File *file, uint32_t item, void *) {
  CacheFss_UserHandle *h = handleOf(file);
  switch (item) {
  case File_Set_LargeBlocks:
    return 0;
  case File_Set_RefreshUrl: {
    CacheFss_Entry *e = nullptr;
    int err = CacheFss_UserHandle_getEntry(h, &e);
    return err != 0 ? err : refreshUrl(file, e);
  }
  case File_Set_LinkToCache: {
    CacheFss_Entry *e = h->entry;
    // With data on loan, linking is put off: the flag is picked up by pendingLink in readDone or
    // close.
    if (loanOut(file)) {
      lockEntry(e);
      e->pendingLink = 1;
      unlockEntry(e);
    } else {
      CacheFss_Cache_linkEntry(e);
    }
    return 0;
  }
  default:
    return File_Err_UnknownSetItem;
  }
}

int CacheFss_duplicateHandle(File *file, File *copy) {
  CacheFss_UserHandle *h = handleOf(file);
  CacheFss_Entry *e = h->entry;
  // Two handles may be used from different threads, so locking is switched on before the second
  // exists; it stays on even if the creation fails.
  e->locking = 1;
  CacheFss_Cache_claimEntryLock(e);
  CacheFss_UserHandle *second = nullptr;
  int err = CacheFss_UserHandle_create(e, h->mode, &second);
  if (err != 0) {
    CacheFss_Cache_releaseEntryLock(e);
    return err;
  }
  copy->serviceHandle = second;
  copy->context = file->context;
  return 0;
}

int CacheFss_getHeader(File *file, const char *name, const char **value) {
  *value = nullptr;
  CacheFss_UserHandle *h = handleOf(file);
  CacheFss_Entry *e = nullptr;
  int err = CacheFss_UserHandle_getEntry(h, &e);
  if (err != 0) return err;
  // The value returned last time ends here, so callers may keep it only until the next getHeader
  // on the same file.
  Pal_Mem_free(h->headerCopy);
  h->headerCopy = nullptr;
  lockEntry(e);
  const char *from = nullptr;
  size_t n = 0;
  // These two have fields of their own, so they are available even without keepHeaders. Names are
  // passed with their colon.
  if (sameName(name, "Refresh:") || sameName(name, "X-Image:")) {
    from = sameName(name, "Refresh:") ? e->refresh : e->xImage;
    n = from != nullptr ? Pal_strlen(from) : 0;
  } else if (e->keepHeaders && e->headers != nullptr) {
    size_t nameLength = Pal_strlen(name);
    const char *line = Fs_httpHeaderScan(e->headers, Pal_strlen(e->headers), name, nameLength);
    if (line != nullptr) {
      // name includes the colon, so this lands behind it; blanks are skipped and the line end cuts
      // the value off: "ETag: x1" gives "x1".
      from = line + nameLength;
      while (*from == ' ' || *from == '\t') from++;
      while (from[n] != 0 && from[n] != '\r' && from[n] != '\n') n++;
    }
  }
  if (from != nullptr && n > 0) {
    h->headerCopy = (char *)Pal_Mem_malloc(n + 1);
    if (h->headerCopy == nullptr) err = Error_OutOfMemory;
    else {
      memcpy(h->headerCopy, from, n);
      h->headerCopy[n] = 0;
      *value = h->headerCopy;
    }
  }
  unlockEntry(e);
  return err;
}

int CacheFss_getAllHeaders(File *file, const char **text) {
  *text = nullptr;
  CacheFss_Entry *e = nullptr;
  int err = CacheFss_UserHandle_getEntry(handleOf(file), &e);
  if (err == 0) *text = e->headers;
  return err;
}

int CacheFss_overrideResponseHeader(File *file, const char *name, const char *value) {
  CacheFss_Entry *e = nullptr;
  int err = CacheFss_UserHandle_getEntry(handleOf(file), &e);
  if (err != 0) return err;
  if (name == nullptr || value == nullptr) return 0;
  size_t n = Pal_strlen(value);
  // The parsers lower-case their text in place, so they get a copy of value.
  char *text = (char *)Pal_Mem_malloc(n + 1);
  if (text == nullptr) return Error_OutOfMemory;
  memcpy(text, value, n + 1);
  CacheFss_Cache *cache = e->cache;
  Pal_Thread_doMutexLock(&cache->mutex);
  int changed = 0;
  // Names must be lower-case and without a colon; others are ignored and still answer 0.
  if (Pal_strcmp(name, "expires") == 0) changed = CacheFss_Meta_parseExpires(e, text);
  else if (Pal_strcmp(name, "pragma") == 0) changed = CacheFss_Meta_parsePragma(e, text);
  else if (Pal_strcmp(name, "cache-control") == 0) changed = CacheFss_Meta_parseCacheControl(e, text);
  // Without this isFresh would go on judging by the old lifetime.
  if (changed) CacheFss_Meta_calculateDerivedMetaData(e);
  Pal_Thread_doMutexUnlock(&cache->mutex);
  Pal_Mem_free(text);
  return 0;
}

int CacheFss_bufferAll(File *file) {
  if (loanOut(file)) return File_Err_LoanOut;
  CacheFss_Entry *e = nullptr;
  int err = CacheFss_UserHandle_getEntry(handleOf(file), &e);
  if (err != 0) return err;
  lockEntry(e);
  err = e->sourceOps->fetchUpto(e, 0, 1);
  if (err == 0) pendingLink(e);
  unlockEntry(e);
  return err;
}

int CacheFss_setCallback(File *file, CacheFss_NonBlockFn callback, void *data, uint32_t events) {
  CacheFss_SinkNonBlock_setCallback(file, callback, data, events);
  return 0;
}

void CacheFss_SinkNonBlock_setCallback(File *file, CacheFss_NonBlockFn callback, void *data, uint32_t events) {
  CacheFss_UserHandle *h = handleOf(file);
  CacheFss_Entry *e = h->entry;
  // Callback and status are handled under one lock, so an event reached before registration is
  // sent at once rather than lost.
  lockEntry(e);
  h->callback = callback;
  h->callbackData = data;
  h->eventMask = events;
  uint32_t reached = e->sourceOps != nullptr ? e->sourceOps->status(e) : 0;
  CacheFss_UserHandle_sendNonBlockEvents(h, reached & events);
  unlockEntry(e);
}

int CacheFss_available(File *file, uint32_t *bytes) {
  *bytes = 0;
  CacheFss_UserHandle *h = handleOf(file);
  CacheFss_Entry *e = h->entry;
  lockEntry(e);
  uint32_t all = 0;
  int err = e->sourceOps->available(e, &all);
  // 1000 bytes available at position 400 give 600; a position beyond them gives 0 instead of
  // wrapping.
  if (err == 0) *bytes = all > h->position ? all - h->position : 0;
  unlockEntry(e);
  return err;
}

uint32_t CacheFss_status(File *file) {
  CacheFss_Entry *e = handleOf(file)->entry;
  lockEntry(e);
  uint32_t bits = e->sourceOps != nullptr ? e->sourceOps->status(e) : 0;
  unlockEntry(e);
  return bits;
}

// ---- Registration.

int Fs_Systems_registerCacheFss(struct Kelda_Context *context, int flag) {
  // The empty initialiser leaves operations not assigned below null.
  Fss s = {};
  s.name = "Cache";
  s.remote = 0;
  s.initialise = CacheFss_initialise;
  s.finalise = CacheFss_finalise;
  s.unifiedOpen = CacheFss_unifiedOpen;
  s.close = CacheFss_close;
  s.read = CacheFss_read;
  s.readDone = CacheFss_readDone;
  s.getPos = CacheFss_getPos;
  s.setPos = CacheFss_setPos;
  s.getInfo = CacheFss_getInfo;
  s.setInfo = CacheFss_setInfo;
  s.duplicateHandle = CacheFss_duplicateHandle;
  s.getHeader = CacheFss_getHeader;
  s.getAllHeaders = CacheFss_getAllHeaders;
  s.overrideResponseHeader = CacheFss_overrideResponseHeader;
  s.setCallback = CacheFss_setCallback;
  s.available = CacheFss_available;
  s.status = CacheFss_status;
  return Fs_registerService(context, Fs_Slot_Cache, &s, flag);
}
