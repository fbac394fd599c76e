// The persistent index as the cache uses it: the entries of the persistent
// sub-cache turned into index records and back. Data files are named in
// the index by their bare name only, and only names of the generated form
// are accepted back, so a damaged or tampered index can reach no file
// outside the cache folder.
#include <string.h>

#include "libraries/files/cache/cache_fss.h"
#include "libraries/files/cache/cache_index.h"
#include "libraries/files/cache/cache_meta.h"
#include "libraries/files/file.h"
#include "libraries/files/file_utils.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"

// From cache_store.cpp: the data file of a file-store object.
const Url *CacheFss_Store_fileUrl(CacheFss_StoreObject *object);
void CacheFss_Store_setFile(CacheFss_StoreObject *object, Url *dataUrl, uint32_t length);

namespace {

bool isHex(uint16_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// 1-8 lower-case hexadecimal digits then ".dat", nothing else.
bool generatedName(const uint16_t *name, size_t units) {
  size_t n = 0;
  while (n < units && isHex(name[n])) n++;
  // units excludes the NUL. "1a2f.dat" has n = 4 and 8 units, so it passes; demanding exactly n +
  // 4 also keeps the four reads below inside the name.
  if (n == 0 || n > 8 || units != n + 4) return false;
  return name[n] == '.' && name[n + 1] == 'd' && name[n + 2] == 'a' && name[n + 3] == 't';
}

// A Url for name inside the cache folder.
int folderUrl(CacheFss_Cache *cache, const uint16_t *name, Url **url) {
  *url = nullptr;
  // The folder string has to be freed here. name is appended without a separator, so the folder
  // must already end in one.
  uint16_t *folder = CacheFss_Store_folder(cache->context);
  if (folder == nullptr) return Error_OutOfMemory;
  size_t a = ustrlen(folder), b = ustrlen(name);
  uint16_t *path = (uint16_t *)Pal_Mem_malloc((a + b + 1) * sizeof(uint16_t));
  if (path == nullptr) {
    Pal_Mem_free(folder);
    return Error_OutOfMemory;
  }
  memcpy(path, folder, a * sizeof(uint16_t));
  memcpy(path + a, name, (b + 1) * sizeof(uint16_t));
  Pal_Mem_free(folder);
  int err = Url_fromUtf16Filename(path, url, 1);
  Pal_Mem_free(path);
  return err;
}

// Builds both Urls before touching the cache, so a failure leaves the old pair in place; once both
// exist, later calls return at once.
int buildIndexFileUrl(CacheFss_Cache *cache) {
  if (cache->indexUrl != nullptr && cache->indexBackupUrl != nullptr) return 0;
  Url *index = nullptr, *backup = nullptr;
  int err = folderUrl(cache, (const uint16_t *)u"index.dat", &index);
  if (err == 0) err = folderUrl(cache, (const uint16_t *)u"index-bak.dat", &backup);
  if (err != 0) {
    Url_destroy(index);
    Url_destroy(backup);
    return err;
  }
  Url_destroy(cache->indexUrl);
  Url_destroy(cache->indexBackupUrl);
  cache->indexUrl = index;
  cache->indexBackupUrl = backup;
  return 0;
}

// The last segment of a data file's Url as a 16-bit string.
uint16_t *dataFileName(const Url *url) {
  uint16_t *path = nullptr;
  if (!Url_extractSegment(url, Url_Path, &path) || path == nullptr) return nullptr;
  // Without a slash the whole path is the name; "/cache/1a2f.dat" yields "1a2f.dat". The result is
  // a separate copy that the caller frees.
  uint16_t *slash = path;
  for (uint16_t *p = path; *p != 0; p++) {
    if (*p == '/') slash = p + 1;
  }
  uint16_t *name = ustrdup(slash);
  Pal_Mem_free(path);
  return name;
}

struct Loader {
  CacheFss_Cache *cache;
  CacheFss_SubCache *sub;
};

// length counts bytes, terminator included. Null means either an absent chunk or no memory, so
// loadRecord looks at the chunk pointer to tell them apart.
uint16_t *copy16(const uint8_t *bytes, uint32_t length) {
  if (bytes == nullptr || length == 0) return nullptr;
  uint16_t *s = (uint16_t *)Pal_Mem_malloc(length);
  if (s != nullptr) memcpy(s, bytes, length);
  return s;
}

// One record read back: a new entry in the persistent sub-cache, linked and
// accounted when its data file is whole, else destroyed.
int loadRecord(void *user, const CacheFss_IndexRecord *r) {
  // Answers 0 for a dropped record too; errors are kept for lack of memory and for failures to
  // build the entry or its data file Url.
  Loader *l = (Loader *)user;
  CacheFss_Cache *cache = l->cache;
  const uint8_t *nameBytes = r->chunk[CacheFss_Chunk_DataUrl];
  uint32_t nameLength = r->chunkLength[CacheFss_Chunk_DataUrl];
  // Records that name no data file of the generated form are dropped
  // without touching any file.
  if (nameBytes == nullptr || r->chunk[CacheFss_Chunk_Url] == nullptr) return 0;
  uint16_t *name = copy16(nameBytes, nameLength);
  if (name == nullptr) return Error_OutOfMemory;
  // Bytes to 16-bit units without the NUL: 18 bytes for "1a2f.dat" give 9 - 1 = 8.
  if (!generatedName(name, nameLength / 2 - 1)) {
    Pal_Mem_free(name);
    return 0;
  }
  Url *dataUrl = nullptr;
  int err = folderUrl(cache, name, &dataUrl);
  Pal_Mem_free(name);
  if (err != 0) return err;
  Url *url = nullptr;
  uint16_t *flat = copy16(r->chunk[CacheFss_Chunk_Url], r->chunkLength[CacheFss_Chunk_Url]);
  if (flat == nullptr) {
    Url_destroy(dataUrl);
    return Error_OutOfMemory;
  }
  err = Url_unflatten(flat, &url);
  Pal_Mem_free(flat);
  if (err != 0 || url == nullptr) {
    Url_destroy(dataUrl);
    // A Url that cannot be decoded costs just this record; only lack of memory is reported.
    return err == Error_OutOfMemory ? err : 0;
  }
  CacheFss_Entry *e = nullptr;
  err = CacheFss_Entry_create(cache, nullptr, &e, nullptr);
  if (err != 0) {
    Url_destroy(url);
    Url_destroy(dataUrl);
    return err;
  }
  // From here the entry owns url, so the failure path below destroys the entry and not url itself.
  e->url = url;
  e->cacheRule = Url_getCacheRule(url);
  e->useCount = 0;
  err = CacheFss_Entry_setSubCache(e, &cache->fileStore, l->sub);
  if (err != 0) {
    Url_destroy(dataUrl);
    CacheFss_Entry_destroy(e);
    return err;
  }
  // setSubCache has filled slot 1 with a file-store object, which now takes over dataUrl; the
  // later exits therefore do not destroy it.
  CacheFss_Store_setFile(e->slots[1].object, dataUrl, r->dataLength);
  e->size = r->size;
  e->status = r->status;
  e->requestTime = r->requestTime;
  e->responseTime = r->responseTime;
  e->lastModified = r->lastModified;
  e->expires = r->expires;
  e->age = r->age;
  e->maxAge = r->maxAge;
  e->date = r->date;
  e->noCache = r->noCache & 1;
  e->mimeType = copy16(r->chunk[CacheFss_Chunk_MimeType], r->chunkLength[CacheFss_Chunk_MimeType]);
  e->charset = copy16(r->chunk[CacheFss_Chunk_Charset], r->chunkLength[CacheFss_Chunk_Charset]);
  e->fileName = copy16(r->chunk[CacheFss_Chunk_FileName], r->chunkLength[CacheFss_Chunk_FileName]);
  // The stored length includes the NUL, which createCounted adds itself: a tag of 4 characters
  // arrives as 5 bytes and 4 are copied.
  if (r->chunk[CacheFss_Chunk_EntityTag] != nullptr) {
    // A failure leaves the tag null, which the check below reports.
    (void)CacheFss_StringRef_createCounted(&e->entityTag, r->chunkLength[CacheFss_Chunk_EntityTag] - 1,
                                           (const char *)r->chunk[CacheFss_Chunk_EntityTag]);
  }
  if ((r->chunk[CacheFss_Chunk_MimeType] != nullptr && e->mimeType == nullptr) ||
      (r->chunk[CacheFss_Chunk_Charset] != nullptr && e->charset == nullptr) ||
      (r->chunk[CacheFss_Chunk_FileName] != nullptr && e->fileName == nullptr) ||
      (r->chunk[CacheFss_Chunk_EntityTag] != nullptr && e->entityTag == nullptr)) {
    Pal_Thread_doMutexLock(&cache->mutex);
    // Counting up and down, instead of setting and clearing, leaves a real shutdown in progress
    // intact. Both changes happen under one hold of the mutex, so others that take it do not see
    // the raised value.
    cache->shuttingDown++; // keep the data file: the record is whole
    CacheFss_Cache_destroyEntry(e);
    cache->shuttingDown--;
    Pal_Thread_doMutexUnlock(&cache->mutex);
    CacheFss_Cache_purgeDestroyed(cache);
    return Error_OutOfMemory;
  }
  // The derived values are not in the index, so they are computed again before the entry is linked
  // and can be judged.
  CacheFss_Meta_calculateDerivedMetaData(e);

  bool accept = false;
  File *file = nullptr;
  // The entry is accepted only if its file opens and has the recorded length: 4000 bytes where
  // 4096 were noted rejects it. value is read while the file is still open.
  if (File_open(dataUrl, File_Mode_Read, &file, nullptr, cache->context) == 0) {
    void *value = nullptr;
    accept = File_getInfo(file, File_Info_Length, &value) == 0 && value != nullptr &&
             *(const uint64_t *)value == r->dataLength;
    Error_signalOomIfOom(File_close(file));
  }
  if (accept) accept = !CacheFss_checkForEntry(cache->context, url, 0);
  if (accept) {
    CacheFss_Cache_linkEntry(e);
    Pal_Thread_doMutexLock(&cache->mutex);
    CacheFss_Cache_cacheEntry(cache, e);
    Pal_Thread_doMutexUnlock(&cache->mutex);
  } else {
    // shuttingDown is not raised here, so unlike the out-of-memory path nothing asks for the data
    // file to be kept.
    Pal_Thread_doMutexLock(&cache->mutex);
    CacheFss_Cache_destroyEntry(e);
    Pal_Thread_doMutexUnlock(&cache->mutex);
    CacheFss_Cache_purgeDestroyed(cache);
  }
  return 0;
}

} // namespace

int CacheFss_Index_updateIndexFile(CacheFss_Cache *cache, CacheFss_SubCache *sub) {
  // Writing while loading would replace the index with the part read so far.
  if (cache->shuttingDown || sub->maxBytes == 0 || cache->loadingIndex) return 0;
  int err = buildIndexFileUrl(cache);
  if (err != 0) return err;
  size_t count = 0;
  // Counts the whole list as an upper bound for n. No lock is taken here, so the caller must keep
  // the list unchanged until the loop below is done.
  for (CacheFss_Entry *e = cache->tail; e != nullptr; e = e->prev) count++;
  CacheFss_IndexRecord *records =
      count > 0 ? (CacheFss_IndexRecord *)Pal_Mem_calloc(count, sizeof(CacheFss_IndexRecord)) : nullptr;
  // Two slots per record for the strings made here: the name at 2n, the flattened Url at 2n + 1.
  uint16_t **owned = count > 0 ? (uint16_t **)Pal_Mem_calloc(count * 2, sizeof(uint16_t *)) : nullptr;
  if (count > 0 && (records == nullptr || owned == nullptr)) {
    Pal_Mem_free(records);
    Pal_Mem_free(owned);
    return Error_OutOfMemory;
  }
  size_t n = 0;
  for (CacheFss_Entry *e = cache->tail; e != nullptr && err == 0; e = e->prev) {
    CacheFss_StoreObject *o = e->slots[1].object;
    // Skipped entries use up no record, so the index holds just current ones whose data is in this
    // sub-cache's persistent store.
    if (e->slots[1].subCache != sub || o == nullptr || !o->ops->persistent || e->superseded || e->url == nullptr) {
      continue;
    }
    const Url *data = CacheFss_Store_fileUrl(o);
    if (data == nullptr) continue;
    CacheFss_IndexRecord *r = &records[n];
    uint16_t *name = dataFileName(data);
    uint16_t *flat = nullptr;
    size_t flatSize = 0;
    if (name == nullptr) err = Error_OutOfMemory;
    else err = Url_flatten(e->url, &flat, &flatSize);
    // Stored and counted before err is looked at, so the clean-up loop also frees what a failing
    // record has allocated.
    owned[2 * n] = name;
    owned[2 * n + 1] = flat;
    n++;
    if (err != 0) break;
    r->date = e->date;
    r->lastModified = e->lastModified;
    r->expires = e->expires;
    r->age = e->age;
    r->maxAge = e->maxAge;
    r->requestTime = e->requestTime;
    r->responseTime = e->responseTime;
    if (e->securityInfo != nullptr) {
      r->securityWord[0] = e->securityInfo->words[0];
      r->securityWord[1] = e->securityInfo->words[1];
    }
    r->size = e->size;
    r->status = e->status;
    // The length loadRecord later compares with the size of the data file.
    r->dataLength = o->ops->getBuffered(o);
    r->securityState = e->securityState;
    r->noCache = e->noCache ? 1 : 0;
    // Chunks are borrowed pointers into owned or the entry, so both must stay alive until
    // CacheFss_Index_writeFile returns.
    r->chunk[CacheFss_Chunk_DataUrl] = (const uint8_t *)name;
    r->chunkLength[CacheFss_Chunk_DataUrl] = CacheFss_Index_uBufLen(name);
    r->chunk[CacheFss_Chunk_Url] = (const uint8_t *)flat;
    r->chunkLength[CacheFss_Chunk_Url] = (uint32_t)flatSize;
    // Relies on the MimeType, Charset and FileName chunk numbers being consecutive in this order,
    // as the four Security ones below must be.
    const uint16_t *strings[3] = {e->mimeType, e->charset, e->fileName};
    for (int i = 0; i < 3; i++) {
      r->chunk[CacheFss_Chunk_MimeType + i] = (const uint8_t *)strings[i];
      r->chunkLength[CacheFss_Chunk_MimeType + i] = CacheFss_Index_uBufLen(strings[i]);
    }
    if (e->entityTag != nullptr) {
      r->chunk[CacheFss_Chunk_EntityTag] = (const uint8_t *)e->entityTag->text;
      r->chunkLength[CacheFss_Chunk_EntityTag] = (uint32_t)Pal_strlen(e->entityTag->text) + 1;
    }
    if (e->securityInfo != nullptr) {
      for (int i = 0; i < 4; i++) {
        r->chunk[CacheFss_Chunk_Security + i] = (const uint8_t *)e->securityInfo->strings[i];
        r->chunkLength[CacheFss_Chunk_Security + i] = CacheFss_Index_uBufLen(e->securityInfo->strings[i]);
      }
    }
  }
  // After a failure nothing is written and the previous index stays. An empty list still writes an
  // index, one of 0 records.
  if (err == 0) {
    err = CacheFss_Index_writeFile(cache->context, cache->indexUrl, cache->indexBackupUrl, records, n);
  }
  for (size_t i = 0; i < 2 * n; i++) Pal_Mem_free(owned[i]);
  Pal_Mem_free(owned);
  Pal_Mem_free(records);
  return err;
}

int CacheFss_Index_updateCacheFss(CacheFss_Cache *cache, CacheFss_SubCache *sub) {
  int err = buildIndexFileUrl(cache);
  if (err != 0) return err;
  // Makes updateIndexFile return early while loadRecord links entries; it is lowered again whether
  // reading succeeds or fails.
  cache->loadingIndex = 1;
  Loader loader = {cache, sub};
  err = CacheFss_Index_readFile(cache->context, cache->indexUrl, cache->indexBackupUrl, loadRecord, &loader);
  cache->loadingIndex = 0;
  return err;
}
