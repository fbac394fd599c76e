// The host's volumes: the list of volume roots, information about the
// volume that holds a path, change listeners, and the volume operations of
// the file API; see file_volumes.h.
#include "libraries/files/file_volumes.h"

#include <string.h>

#include "libraries/files/file_fss.h"
#include "libraries/files/file_service.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"

// From file_veneer.cpp.
FileSysVeneer_Volumes **FileVeneer_volumesOf(Kelda_Context *context);
const char *FileVeneer_prefix(Kelda_Context *context, size_t *length);

// One node of a singly linked list owned by FileSysVeneer_Volumes. The data pointer is handed back
// to the callback and is not freed here.
struct Listener {
  FileSysVeneer_Listener callback;
  void *data;
  Listener *next;
};

struct FileSysVeneer_Volumes {
  // An owned array of count owned UTF-8 strings, with the file prefix already stripped. refresh
  // and freeRoots replace it, so a pointer into it lasts only until the next refetch or setHost.
  char **roots;
  int count;
  // Nonzero means the roots must be fetched again before use. A count of 0 also leads to a fetch,
  // whatever this says.
  int stale;
  AlienFilesys_Registration *registration;
  Listener *listeners;
  Pal_Thread_Mutex lock; // guards the listener list
  // Null until setQueueEvent installs one; registering a listener is refused until then.
  FileSysVeneer_QueueFn queue;
  FileSysVeneer_Host host;
  Kelda_Context *context;
};

namespace {

const FileSysVeneer_Host kHost = {AlienFilesys_getVolumes, AlienFilesys_getInfo,
                                  AlienFilesys_registerVolChangeCallback,
                                  AlienFilesys_deregisterVolChangeCallback};

Alien_Context *hostOf(Kelda_Context *context) {
  return context != nullptr && context->core != nullptr ? context->core->alienContext : nullptr;
}

// Host codes without a case of their own become FileSys_Err_Unspecific. Running out of memory maps
// to the general Error_OutOfMemory, which getVolumesList handles apart from the other errors.
int convertError(QuarelFilesys_Error e) {
  switch (e) {
  case QuarelFilesys_Error_NoError: return 0;
  case QuarelFilesys_Error_Memory: return Error_OutOfMemory;
  case QuarelFilesys_Error_NotSupported: return FileSys_Err_NotSupported;
  case QuarelFilesys_Error_BadParameter: return FileSys_Err_BadParameter;
  case QuarelFilesys_Error_DeviceNotReady: return FileSys_Err_NotReady;
  case QuarelFilesys_Error_UnknownRoot: return FileSys_Err_UnknownRoot;
  default: return FileSys_Err_Unspecific;
  }
}

// Gives null without a context or file-system context, before initialise has filled the slot and
// after finalise has cleared it. Callers test for null instead of tracking the veneer's life
// themselves.
FileSysVeneer_Volumes *volumesOf(Kelda_Context *context) {
  if (context == nullptr || Fs_get(context) == nullptr) return nullptr;
  FileSysVeneer_Volumes **slot = FileVeneer_volumesOf(context);
  return slot != nullptr ? *slot : nullptr;
}

// Resets the array and count together, so that the loop over count never reads a freed array and a
// second call finds nothing to release.
void freeRoots(FileSysVeneer_Volumes *v) {
  for (int i = 0; i < v->count; i++) Pal_Mem_free(v->roots[i]);
  Pal_Mem_free(v->roots);
  v->roots = nullptr;
  v->count = 0;
}

// One attempt: 0 done, -1 try again, else an error.
int attempt(FileSysVeneer_Volumes *v) {
  Alien_Context *ac = hostOf(v->context);
  // Cleared before the host is asked, not after: a change reported while the calls below run sets
  // it again, and the next refresh then fetches anew instead of keeping a list that is already
  // old.
  v->stale = 0;
  int count = 0;
  // The host is asked three times: for the number of roots, then for the length of each, then for
  // the text itself. The answer can change between calls, so each later step checks that it still
  // agrees with the earlier one.
  QuarelFilesys_Error e = v->host.getVolumes(ac, nullptr, 0, &count);
  if (e != QuarelFilesys_Error_NoError) return convertError(e);
  // No volumes is a success that leaves the list empty.
  if (count <= 0) return 0;
  QuarelFilesys_Root *records = (QuarelFilesys_Root *)Pal_Mem_calloc((size_t)count, sizeof *records);
  if (records == nullptr) return Error_OutOfMemory;
  int again = count;
  int err = 0;
  e = v->host.getVolumes(ac, records, count, &again);
  if (e != QuarelFilesys_Error_NoError) err = convertError(e);
  // A length of zero or less is refused, because the length sizes the allocation below and bufLen
  // - 1 is later used as an index.
  for (int i = 0; err == 0 && i < count && again == count; i++) {
    if (records[i].totLen <= 0) err = FileSys_Err_Unspecific;
  }
  if (err == 0 && again == count) {
    for (int i = 0; i < count && err == 0; i++) {
      records[i].buffer = (char *)Pal_Mem_malloc((size_t)records[i].totLen);
      records[i].bufLen = records[i].totLen;
      if (records[i].buffer == nullptr) err = Error_OutOfMemory;
    }
    int third = count;
    if (err == 0) {
      e = v->host.getVolumes(ac, records, count, &third);
      if (e != QuarelFilesys_Error_NoError) err = convertError(e);
    }
    bool fits = err == 0 && third == count;
    // A root may have grown since it was measured. If a total length now exceeds its buffer the
    // text would be cut short, so the whole attempt is given up and tried again.
    for (int i = 0; fits && i < count; i++) fits = records[i].totLen <= records[i].bufLen;
    if (fits) {
      v->roots = (char **)Pal_Mem_calloc((size_t)count, sizeof(char *));
      if (v->roots == nullptr) err = Error_OutOfMemory;
      size_t prefixLength = 0;
      const char *prefix = FileVeneer_prefix(v->context, &prefixLength);
      for (int i = 0; err == 0 && i < count; i++) {
        char *root = records[i].buffer;
        // The string now belongs to the volumes record. Clearing the pointer keeps the cleanup
        // loop at the end from freeing it.
        records[i].buffer = nullptr;
        // Guarantees a terminator within the buffer before the string functions below read it.
        root[records[i].bufLen - 1] = 0;
        if (prefix != nullptr && prefixLength > 0 && Pal_strncmp(root, prefix, prefixLength) == 0) {
          // Shifts the rest of the string to the front, terminator included. With a prefix of 4
          // characters and a root of 7, the last 3 characters and the terminator move, 4 bytes in
          // all. The ranges may overlap, hence memmove.
          memmove(root, root + prefixLength, Pal_strlen(root + prefixLength) + 1);
        }
        v->roots[i] = root;
        // The count grows with each root stored, so it never covers an entry that is not filled
        // in.
        v->count = i + 1;
      }
      if (err != 0) freeRoots(v);
    } else if (err == 0) {
      err = -1;
    }
  } else if (err == 0) {
    err = -1; // the count changed between the calls
  }
  // Frees the buffers that were not handed over, on success, retry and failure alike.
  for (int i = 0; i < count; i++) Pal_Mem_free(records[i].buffer);
  Pal_Mem_free(records);
  return err;
}

// Makes the cached roots current, or returns an error with the list empty. The old roots are freed
// before the host is asked, so a failure never leaves outdated ones behind.
int refresh(FileSysVeneer_Volumes *v) {
  if (!v->stale && v->count > 0) return 0;
  freeRoots(v);
  // Retries only while the host's answers disagree with each other. The limit of five keeps a list
  // that changes constantly from holding the caller here.
  for (int tries = 0; tries < 5; tries++) {
    int err = attempt(v);
    if (err == 0) return 0;
    if (err != -1) {
      v->stale = 1;
      return err;
    }
  }
  v->stale = 1;
  return FileSys_Err_NotSupported;
}

// Converts to a new zero-terminated UTF-16 string that the caller frees, or null when memory runs
// out. Text that cannot be decoded ends the result at that point.
uint16_t *wideOf(const char *utf8) {
  size_t n = Pal_strlen(utf8);
  // One unit per input byte is enough: a character of one to three bytes becomes one unit, and one
  // of four bytes becomes two.
  uint16_t *out = (uint16_t *)Pal_Mem_malloc((n + 1) * sizeof(uint16_t));
  if (out == nullptr) return nullptr;
  size_t k = 0;
  for (const char *p = utf8; *p != 0;) {
    uint32_t cp = 0;
    const char *next = Ustring_getUtf32FromUtf8(p, &cp);
    if (next == nullptr || next == p) break;
    p = next;
    if (cp >= 0x10000) {
      // Splits a character above 0xFFFF into a surrogate pair. For 0x1F600 the remainder is
      // 0xF600; its upper bits give 0xD83D and its lower ten bits give 0xDE00.
      cp -= 0x10000;
      out[k++] = (uint16_t)(0xD800 + (cp >> 10));
      out[k++] = (uint16_t)(0xDC00 + (cp & 0x3FF));
    } else {
      out[k++] = (uint16_t)cp;
    }
  }
  out[k] = 0;
  return out;
}

char *utf8Of(const uint16_t *text) {
  size_t utf8 = 0, utf16 = 0;
  Ustring_calculateUtf8AndUnicodeSizes(text, &utf8, &utf16);
  char *out = (char *)Pal_Mem_malloc(utf8 + 1);
  if (out == nullptr) return nullptr;
  const uint16_t *cursor = text;
  Ustring_copyUnicodeToUtf8N(out, utf8 + 1, &cursor, text + ustrlen(text));
  out[utf8] = 0;
  return out;
}

// A volume change on its way from the host's callback to the listeners. It owns root, which
// destroyChange releases along with the record.
struct Change {
  Kelda_Context *context;
  int kind;
  unsigned value;
  Url *root;
};

void deliver(void *p) {
  Change *c = (Change *)p;
  // Looked up again from the context instead of being carried in the record, since the veneer may
  // have been finalised while the change waited in the queue. The change is then dropped.
  FileSysVeneer_Volumes *v = volumesOf(c->context);
  if (v != nullptr) {
    // Held through the callbacks, so that a deregistration on another thread cannot free a node
    // during the walk. Listeners borrow the root, which is destroyed with the record afterwards.
    Pal_Thread_doMutexLock(&v->lock);
    for (Listener *l = v->listeners; l != nullptr; l = l->next) l->callback(l->data, c->kind, c->root, c->value);
    Pal_Thread_doMutexUnlock(&v->lock);
  }
}

void destroyChange(void *p) {
  Change *c = (Change *)p;
  Url_destroy(c->root);
  Pal_Mem_free(c);
}

} // namespace

// ---- The veneer.

int FileSysVeneer_initialise(Kelda_Context *context) {
  FileSysVeneer_Volumes **slot = context != nullptr && Fs_get(context) != nullptr ? FileVeneer_volumesOf(context)
                                                                                  : nullptr;
  if (slot == nullptr) return File_Err_BadArgument;
  // Zeroed memory gives the starting state: no roots, no listeners and no queue function.
  FileSysVeneer_Volumes *v = (FileSysVeneer_Volumes *)Pal_Mem_calloc(1, sizeof *v);
  if (v == nullptr) return Error_OutOfMemory;
  v->context = context;
  v->host = kHost;
  v->stale = 1;
  int err = Pal_Thread_mutexInit(context, &v->lock);
  if (err != 0) {
    Pal_Mem_free(v);
    return err;
  }
  // The record itself is passed as callback data, so volChanged does not depend on the context's
  // slot, which is filled in only afterwards.
  if (v->host.registerVolChange(hostOf(context), FileSysVeneer_volChanged, v, &v->registration) !=
      QuarelFilesys_Error_NoError) {
    v->registration = nullptr; // a host without change notification is fine
  }
  *slot = v;
  return 0;
}

void FileSysVeneer_finalise(Kelda_Context *context) {
  FileSysVeneer_Volumes *v = volumesOf(context);
  if (v == nullptr) return;
  // Comes before anything is freed, because the host's registration holds v as its callback data.
  if (v->registration != nullptr) v->host.deregisterVolChange(hostOf(context), v->registration);
  for (Listener *l = v->listeners, *next; l != nullptr; l = next) {
    next = l->next;
    Pal_Mem_free(l);
  }
  freeRoots(v);
  Pal_Thread_doMutexDestroy(&v->lock);
  Pal_Mem_free(v);
  *FileVeneer_volumesOf(context) = nullptr;
}

void FileSysVeneer_setHost(Kelda_Context *context, const FileSysVeneer_Host *host) {
  FileSysVeneer_Volumes *v = volumesOf(context);
  if (v == nullptr) return;
  // The table is copied, so the caller's need not outlive the call. Null puts the default host
  // back.
  v->host = host != nullptr ? *host : kHost;
  // The cached roots came from the previous host, so the next query must ask the new one.
  freeRoots(v);
  v->stale = 1;
}

int FileSysVeneer_getVolumesList(Kelda_Context *context, uint16_t ***roots, int *count) {
  FileSysVeneer_Volumes *v = volumesOf(context);
  if (v == nullptr || roots == nullptr || count == nullptr) return File_Err_BadArgument;
  *roots = nullptr;
  *count = 0;
  int err = refresh(v);
  // Running out of memory during the refresh is signalled, and the call then returns 0 with an
  // empty list. Other errors go back to the caller.
  if (err == Error_OutOfMemory) Error_signalOomIfOom(err);
  else if (err != 0) return err;
  if (err != 0 || v->count == 0) return 0;
  uint16_t **out = (uint16_t **)Pal_Mem_calloc((size_t)v->count, sizeof(uint16_t *));
  if (out == nullptr) return Error_OutOfMemory;
  for (int i = 0; i < v->count; i++) {
    // The caller gets copies of its own, which stay valid when the cache is refetched. If one
    // fails, those made so far are freed and the outputs stay null and 0.
    out[i] = wideOf(v->roots[i]);
    if (out[i] == nullptr) {
      for (int j = 0; j < i; j++) Pal_Mem_free(out[j]);
      Pal_Mem_free(out);
      return Error_OutOfMemory;
    }
  }
  *roots = out;
  *count = v->count;
  return 0;
}

int FileSysVeneer_getVolumeInfoByPath(Kelda_Context *context, const uint16_t *path, FileSys_VolumeInfo *items,
                                      int count) {
  FileSysVeneer_Volumes *v = volumesOf(context);
  if (v == nullptr || path == nullptr || (items == nullptr && count > 0)) return File_Err_BadArgument;
  char *utf8 = utf8Of(path);
  if (utf8 == nullptr) return Error_OutOfMemory;
  int err = refresh(v);
  const char *p = utf8;
  size_t prefixLength = 0;
  const char *prefix = FileVeneer_prefix(context, &prefixLength);
  // The cached roots have no prefix, so it is skipped here too; otherwise no root would match.
  if (prefix != nullptr && prefixLength > 0 && Pal_strncmp(p, prefix, prefixLength) == 0) p += prefixLength;
  const char *root = nullptr;
  size_t best = 0;
  for (int i = 0; err == 0 && i < v->count; i++) {
    size_t n = Pal_strlen(v->roots[i]);
    // Keeps the longest root that the path begins with. For /Volumes/A/x with roots / and
    // /Volumes/A/, best goes from 1 to 11 and the second wins. Among equal lengths the first
    // stays, and the null test lets even an empty root match.
    if (n >= best && Pal_strncmp(p, v->roots[i], n) == 0 && (root == nullptr || n > best)) {
      root = v->roots[i];
      best = n;
    }
  }
  if (err == 0 && root == nullptr) err = FileSys_Err_UnknownRoot;
  QuarelFilesys_Info *queries = nullptr;
  int *queryOf = nullptr;
  int queryCount = 0;
  for (int i = 0; err == 0 && i < count; i++) {
    items[i].value.pointer = nullptr;
    items[i].value.number64 = 0;
    items[i].error = 0;
    // A type outside 0 to 12 fails the whole call. Types 1 to 8 are asked of the host; 0 is
    // answered from the root, and 9 to 12 get an error of their own below.
    if (items[i].type < 0 || items[i].type > 12) err = FileSys_Err_NotSupported;
    else if (items[i].type >= 1 && items[i].type <= 8) queryCount++;
  }
  if (err == 0 && queryCount > 0) {
    queries = (QuarelFilesys_Info *)Pal_Mem_calloc((size_t)queryCount, sizeof *queries);
    // Maps an item's index to its query, or -1 when it has none. Items of types 0, 4, 9 and 5 give
    // two queries and the map -1, 0, -1, 1.
    queryOf = (int *)Pal_Mem_calloc((size_t)count, sizeof(int));
    if (queries == nullptr || queryOf == nullptr) err = Error_OutOfMemory;
    int q = 0;
    for (int i = 0; err == 0 && i < count; i++) {
      queryOf[i] = -1;
      if (items[i].type >= 1 && items[i].type <= 8) {
        // Relies on the host's types following BlockSize in the same order as item types 1 to 8:
        // type 1 is BlockSize itself and type 4 is BlockSize + 3.
        queries[q].type = (QuarelFilesys_InfoType)(QuarelFilesys_InfoType_BlockSize + items[i].type - 1);
        queryOf[i] = q++;
      }
    }
    // The first call, with no buffers, obtains the lengths; the second fills the buffers allocated
    // in between.
    if (err == 0) err = convertError(v->host.getInfo(hostOf(context), root, queries, queryCount));
    for (int q2 = 0; err == 0 && q2 < queryCount; q2++) {
      // A query that failed or has no data keeps a null buffer, which the answer loop turns into
      // an error on that item alone.
      if (queries[q2].error != QuarelFilesys_Error_NoError || queries[q2].totLen <= 0) continue;
      // The extra zero byte is not counted in bufLen. It terminates the text for wideOf, which
      // reads the buffer as a string.
      queries[q2].buffer = (char *)Pal_Mem_calloc(1, (size_t)queries[q2].totLen + 1);
      queries[q2].bufLen = queries[q2].totLen;
      if (queries[q2].buffer == nullptr) err = Error_OutOfMemory;
    }
    if (err == 0) err = convertError(v->host.getInfo(hostOf(context), root, queries, queryCount));
  }
  // From here on errors belong to single items: one that fails does not stop the others, and the
  // call still returns 0.
  for (int i = 0; err == 0 && i < count; i++) {
    FileSys_VolumeInfo &item = items[i];
    if (item.type == 0) {
      Url *url = nullptr;
      int e = Url_fromFilename(root, &url, 0);
      if (e != 0) item.error = e;
      else item.value.pointer = url;
      continue;
    }
    if (item.type > 8) {
      item.error = FileSys_Err_BadParameter;
      continue;
    }
    QuarelFilesys_Info &q = queries[queryOf[i]];
    if (q.error != QuarelFilesys_Error_NoError) {
      item.error = convertError(q.error);
      continue;
    }
    if (q.buffer == nullptr) {
      item.error = FileSys_Err_BadParameter;
      continue;
    }
    uint64_t number = 0;
    // Copies at most eight bytes into a zeroed number, so a shorter value is widened with zeros on
    // a little-endian machine. The four bytes 00 10 00 00 give 4096 there.
    memcpy(&number, q.buffer, q.bufLen < 8 ? (size_t)q.bufLen : 8);
    switch (item.type) {
    case 3: {
      uint32_t fsType = (uint32_t)number;
      // Maps 0x10001 to 0x10003 onto 1 to 3, and any other value to 0.
      item.value.number = fsType >= 0x10001 && fsType <= 0x10003 ? fsType - 0x10000 : 0;
      break;
    }
    case 4:
      item.value.pointer = wideOf(q.buffer);
      if (item.value.pointer == nullptr) item.error = Error_OutOfMemory;
      break;
    case 5:
    case 6:
      item.value.number64 = number;
      break;
    case 8: {
      // The query's buffer is freed below, so the item needs its own copy, with a terminator added
      // after the host's bytes.
      char *copy = (char *)Pal_Mem_malloc((size_t)q.bufLen + 1);
      if (copy == nullptr) {
        item.error = Error_OutOfMemory;
      } else {
        memcpy(copy, q.buffer, (size_t)q.bufLen);
        copy[q.bufLen] = 0;
        item.value.pointer = copy;
      }
      break;
    }
    default:
      item.value.number = (uint32_t)number;
    }
  }
  // The null test matters when the allocation of queries failed: queryCount is already positive
  // then.
  for (int q2 = 0; queries != nullptr && q2 < queryCount; q2++) Pal_Mem_free(queries[q2].buffer);
  Pal_Mem_free(queries);
  Pal_Mem_free(queryOf);
  Pal_Mem_free(utf8);
  return err;
}

// Releases what the answers own, going by type: a Url for 0, plain memory for 4, 8 and 12, nothing
// for numbers. The type must therefore still be the one the query was made with.
int FileSysVeneer_freeVolumeInfo(Kelda_Context *, FileSys_VolumeInfo *items, int count) {
  for (int i = count - 1; items != nullptr && i >= 0; i--) {
    // An item with an error holds no value to release, so just the error is cleared.
    if (items[i].error != 0) {
      items[i].error = 0;
      continue;
    }
    if (items[i].type == 0) Url_destroy((Url *)items[i].value.pointer);
    else if (items[i].type == 4 || items[i].type == 8 || items[i].type == 12) Pal_Mem_free(items[i].value.pointer);
    items[i].value.pointer = nullptr;
  }
  return 0;
}

void FileSysVeneer_setQueueEvent(Kelda_Context *context, FileSysVeneer_QueueFn queue) {
  FileSysVeneer_Volumes *v = volumesOf(context);
  // The first function installed stays; later calls have no effect.
  if (v != nullptr && v->queue == nullptr) v->queue = queue;
}

// Adds at the tail, so listeners are called in the order they registered. The same pair may be
// added twice; it is then called twice and needs two deregistrations.
int FileSysVeneer_registerVolumeChangedNotification(Kelda_Context *context, FileSysVeneer_Listener callback,
                                                    void *data) {
  FileSysVeneer_Volumes *v = volumesOf(context);
  if (v == nullptr || callback == nullptr || v->queue == nullptr) return File_Err_BadArgument;
  Listener *l = (Listener *)Pal_Mem_calloc(1, sizeof *l);
  if (l == nullptr) return Error_OutOfMemory;
  l->callback = callback;
  l->data = data;
  Pal_Thread_doMutexLock(&v->lock);
  Listener **p = &v->listeners;
  while (*p != nullptr) p = &(*p)->next;
  *p = l;
  Pal_Thread_doMutexUnlock(&v->lock);
  return 0;
}

// Removes the first entry where both callback and data match. Walking by the address of each link
// lets the head be unlinked like any other node.
int FileSysVeneer_deregisterVolumeChangedNotification(Kelda_Context *context, FileSysVeneer_Listener callback,
                                                      void *data) {
  FileSysVeneer_Volumes *v = volumesOf(context);
  if (v == nullptr || callback == nullptr) return File_Err_BadArgument;
  int err = Error_OutOfMemory; // none registered: 1, as the file API reports it
  Pal_Thread_doMutexLock(&v->lock);
  for (Listener **p = &v->listeners; *p != nullptr; p = &(*p)->next) {
    if ((*p)->callback == callback && (*p)->data == data) {
      Listener *l = *p;
      *p = l->next;
      Pal_Mem_free(l);
      err = 0;
      break;
    }
  }
  Pal_Thread_doMutexUnlock(&v->lock);
  return err;
}

void FileSysVeneer_volChanged(Quarel_Context *, void *data, QuarelFilesys_ChangeType change, const char *path,
                              unsigned value) {
  FileSysVeneer_Volumes *v = (FileSysVeneer_Volumes *)data;
  int kind;
  switch (change) {
  case QuarelFilesys_ChangeType_VolModified: kind = 0; break;
  case QuarelFilesys_ChangeType_VolAdded: kind = 1; break;
  case QuarelFilesys_ChangeType_VolRemoved: kind = 2; break;
  // An unknown kind of change is ignored and does not even mark the list stale.
  default: return;
  }
  // Set before the early returns below, so the roots are refetched even if no listener can be
  // told.
  v->stale = 1;
  if (v->queue == nullptr || path == nullptr) return;
  Change *c = (Change *)Pal_Mem_calloc(1, sizeof *c);
  if (c == nullptr) return;
  c->context = v->context;
  c->kind = kind;
  c->value = value;
  if (Url_fromFilename(path, &c->root, 0) != 0) {
    Pal_Mem_free(c);
    return;
  }
  // Once the queue accepts the record, it sees to its destruction; if it refuses, the record is
  // still ours to free.
  if (v->queue(v->context, deliver, destroyChange, c) != 0) destroyChange(c);
}

// ---- The file API's volume operations.

int File_getVolumesList(Kelda_Context *context, Url ***list) {
  if (list == nullptr) return Error_MissingArgument;
  *list = nullptr;
  uint16_t **roots = nullptr;
  int count = 0;
  int err = FileSysVeneer_getVolumesList(context, &roots, &count);
  if (err != 0) return err;
  Url **out = (Url **)Pal_Mem_calloc((size_t)count + 1, sizeof(Url *));
  if (out == nullptr) err = Error_OutOfMemory;
  else out[0] = (Url *)(uintptr_t)(uint32_t)count;
  for (int i = 0; err == 0 && i < count; i++) {
    err = Url_fromUtf16Filename(roots[i], &out[i + 1], 1);
    if (err != 0) {
      // Entry i + 1 is the one that failed, so entries i down to 1 are destroyed. Element 0 is a
      // number and must not be treated as a Url.
      for (int j = i; j >= 1; j--) Url_destroy(out[j]);
      Pal_Mem_free(out);
      out = nullptr;
    }
  }
  for (int i = 0; i < count; i++) Pal_Mem_free(roots[i]);
  Pal_Mem_free(roots);
  if (err == 0) *list = out;
  return err;
}

// Takes the count from element 0, so the caller must leave that element unchanged.
int File_freeVolumesList(Kelda_Context *, Url **list) {
  if (list == nullptr) return 0;
  uint32_t count = (uint32_t)(uintptr_t)list[0];
  for (uint32_t i = count; i >= 1; i--) Url_destroy(list[i]);
  Pal_Mem_free(list);
  return 0;
}

int File_getVolumeInfoByUrl(Kelda_Context *context, const Url *url, FileSys_VolumeInfo *items, int count) {
  uint32_t slot = 0;
  int err = Fs_getFssByScheme(url, &slot);
  if (err != 0) return err;
  Fs *fs = Fs_get(context);
  // A service with its own handler answers first. The path lookup below serves just the local file
  // slot; other schemes without a handler are refused.
  if (fs != nullptr && fs->services[slot].getVolumeInfoByUrl != nullptr) {
    return fs->services[slot].getVolumeInfoByUrl(context, url, items, count);
  }
  if (slot != Fs_Slot_File) return FileSys_Err_NotFileUrl;
  uint16_t *path = nullptr;
  err = File_getLocalFilename(url, &path, context);
  if (err != 0) return err;
  err = FileSysVeneer_getVolumeInfoByPath(context, path, items, count);
  Pal_Mem_free(path);
  return err;
}

// Uses the chosen root as a path, which the veneer then matches against its list again. If the
// host reports a change in between, that second lookup works on the refetched list.
int File_getVolumeInfoByRootIndex(Kelda_Context *context, int index, FileSys_VolumeInfo *items, int count) {
  uint16_t **roots = nullptr;
  int n = 0;
  int err = FileSysVeneer_getVolumesList(context, &roots, &n);
  if (err != 0) return err;
  err = index >= 0 && index < n ? FileSysVeneer_getVolumeInfoByPath(context, roots[index], items, count)
                                : Error_OutOfMemory;
  for (int i = 0; i < n; i++) Pal_Mem_free(roots[i]);
  Pal_Mem_free(roots);
  return err;
}

int File_freeVolumeInfo(Kelda_Context *context, FileSys_VolumeInfo *items, int count) {
  return count == 0 ? 0 : FileSysVeneer_freeVolumeInfo(context, items, count);
}

int File_registerVolumeChangedNotification(Kelda_Context *context, FileSysVeneer_Listener callback, void *data) {
  return FileSysVeneer_registerVolumeChangedNotification(context, callback, data);
}

int File_deregisterVolumeChangedNotification(Kelda_Context *context, FileSysVeneer_Listener callback, void *data) {
  return FileSysVeneer_deregisterVolumeChangedNotification(context, callback, data);
}

namespace {
// Finds the service entry for the address's scheme. Null means err holds the reason; otherwise the
// result points into the service table and is not the caller's to free.
Fss *loginService(Kelda_Context *context, const Url *url, int *err) {
  *err = 0;
  if (context == nullptr || url == nullptr) {
    *err = Error_MissingArgument;
    return nullptr;
  }
  uint32_t slot = 0;
  *err = Fs_getFssByScheme(url, &slot);
  Fs *fs = Fs_get(context);
  if (*err != 0) return nullptr;
  if (fs == nullptr) {
    *err = File_Err_NotSupported;
    return nullptr;
  }
  return &fs->services[slot];
}
} // namespace

// The address serves to choose the service and is not passed on; a and b go through untouched. A
// service without this handler gives File_Err_NotSupported.
int File_volumeLogin(Kelda_Context *context, const Url *url, void *a, void *b) {
  int err;
  Fss *s = loginService(context, url, &err);
  if (s == nullptr) return err;
  return s->volumeLogin != nullptr ? s->volumeLogin(context, a, b) : File_Err_NotSupported;
}

int File_volumeLoginComplete(Kelda_Context *context, const Url *url) {
  int err;
  Fss *s = loginService(context, url, &err);
  if (s == nullptr) return err;
  return s->volumeLoginComplete != nullptr ? s->volumeLoginComplete(context) : File_Err_NotSupported;
}

int File_volumeLogout(Kelda_Context *context, const Url *url) {
  int err;
  Fss *s = loginService(context, url, &err);
  if (s == nullptr) return err;
  return s->volumeLogout != nullptr ? s->volumeLogout(context) : File_Err_NotSupported;
}
