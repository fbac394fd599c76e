// The memory store (one growing heap block per entry, offered to the cache
// manager while no entry holds it) and the file store (a data file in the
// cache folder), and the appending and trimming of fetched bytes.
#include <string.h>

#include "libraries/files/cache/cache_fss.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/cacheman.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/strings/text/ustring.h"

// Holds one fetched body in memory. Two counters with different jobs govern its life: loans keeps
// the struct from being freed while someone uses it, and entryRefs keeps it off the evictable list
// while an entry holds it. Destroying an object on loan only marks it, and the last
// memDropReference then frees it. Eviction takes the buffer alone, so the struct stays behind with
// evicted set until someone notices. base has to stay the first member, because mem() casts
// between the two pointers.
struct CacheFss_MemObject {
  CacheFss_StoreObject base;
  unsigned char *buffer;
  uint32_t capacity;
  // Bytes filled so far, while capacity is the size of the block. Appending keeps length at or
  // below capacity, and memAllocate has to run first when more room is needed.
  uint32_t length;
  uint32_t loans;
  int destroyed;
  // Set through setReadOnly once the body will not grow any more. From then on memRead lends
  // pointers into buffer itself instead of copies.
  int complete;
  int evicted;
  uint32_t entryRefs;
  CacheFss_MemObject *next, *prev;
  int listed; // on the evictable list
};

namespace {

const int kCostNothing = CACHEMAN_COST_NOTHING;
const int kEvictCost = 200;

// ---- The memory store.

CacheFss_MemObject *mem(CacheFss_StoreObject *o) { return (CacheFss_MemObject *)o; }

// Puts the object at the head, so the tail is the one that has been listed longest and memEvict
// starts there. The caller holds the cache manager's lock, as the manager's callbacks walk the
// same list.
void listPush(CacheFss_Cache *cache, CacheFss_MemObject *m) {
  m->prev = nullptr;
  m->next = cache->evictableHead;
  if (cache->evictableHead != nullptr) cache->evictableHead->prev = m;
  else cache->evictableTail = m;
  cache->evictableHead = m;
  m->listed = 1;
}

// Does nothing for an object that is not listed, so the destroy and drop paths may call it without
// knowing whether an entry still held the object. Without that test an unlisted object, whose
// links are both null, would empty the list's head and tail.
void listRemove(CacheFss_Cache *cache, CacheFss_MemObject *m) {
  if (!m->listed) return;
  if (m->prev != nullptr) m->prev->next = m->next;
  else cache->evictableHead = m->next;
  if (m->next != nullptr) m->next->prev = m->prev;
  else cache->evictableTail = m->prev;
  m->next = m->prev = nullptr;
  m->listed = 0;
}

void memFree(CacheFss_MemObject *m) {
  Pal_Mem_free(m->buffer);
  Pal_Mem_free(m);
}

int memCreateObject(CacheFss_Cache *cache, CacheFss_StoreObject **out, int entryRefs) {
  CacheFss_MemObject *m = (CacheFss_MemObject *)Pal_Mem_calloc(1, sizeof *m);
  if (m == nullptr) return Error_OutOfMemory;
  m->base.ops = &cache->memoryStore;
  // A negative count is taken as 0. An object created with no entry goes straight on the evictable
  // list, but it has no buffer yet, so memAvail and memEvict pass over it until memAllocate gives
  // it one.
  m->entryRefs = entryRefs > 0 ? (uint32_t)entryRefs : 0;
  CacheMan_lock(cache->context);
  if (m->entryRefs == 0) listPush(cache, m);
  CacheMan_unlock(cache->context);
  *out = &m->base;
  return 0;
}

void memTakeReference(CacheFss_Cache *cache, CacheFss_StoreObject *o) {
  CacheMan_lock(cache->context);
  mem(o)->loans++;
  CacheMan_unlock(cache->context);
}

void memDropReference(CacheFss_StoreObject *o, CacheFss_Cache *cache) {
  CacheFss_MemObject *m = mem(o);
  CacheMan_lock(cache->context);
  // The decision is made under the lock and the freeing is done after it, so just one caller can
  // see the last loan go. The test for loans above 0 keeps a surplus drop from wrapping the
  // unsigned counter.
  bool gone = m->loans > 0 && --m->loans == 0 && m->destroyed;
  if (gone) listRemove(cache, m);
  CacheMan_unlock(cache->context);
  if (gone) memFree(m);
}

void memDestroyObject(CacheFss_StoreObject *o, CacheFss_Cache *cache, int) {
  CacheFss_MemObject *m = mem(o);
  CacheMan_lock(cache->context);
  // With loans outstanding this mark is all that happens, and memDropReference finishes the work.
  // The mark also stops memDecEntryRefCount from listing a dying object again.
  m->destroyed = 1;
  bool gone = m->loans == 0;
  if (gone) listRemove(cache, m);
  CacheMan_unlock(cache->context);
  if (gone) memFree(m);
}

// Returns 1 when the entry now holds the object. It returns 0 when the buffer had been evicted:
// the object has then been freed here, and the caller must forget its pointer and treat the body
// as lost. The check and the count share one locked stretch, so no eviction can slip in between
// them.
int memIncEntryRefCount(CacheFss_StoreObject *o, CacheFss_Cache *cache) {
  CacheFss_MemObject *m = mem(o);
  CacheMan_lock(cache->context);
  if (m->evicted) {
    listRemove(cache, m);
    CacheMan_unlock(cache->context);
    memFree(m);
    return 0;
  }
  // Only the step from 0 to 1 takes the object off the list; further entries just raise the count.
  if (++m->entryRefs == 1) listRemove(cache, m);
  CacheMan_unlock(cache->context);
  return 1;
}

void memDecEntryRefCount(CacheFss_StoreObject *o, CacheFss_Cache *cache) {
  CacheFss_MemObject *m = mem(o);
  CacheMan_lock(cache->context);
  if (m->entryRefs > 0 && --m->entryRefs == 0 && !m->destroyed) listPush(cache, m);
  CacheMan_unlock(cache->context);
}

// Tries for the larger of the two sizes and falls back on the smaller one. With capacity 1000 and
// minimum 600 it asks for 1000 bytes, then for 600. A minimum of 0 means there is no fallback, and
// two zeros release the buffer. On failure the old block, its capacity and its contents stay as
// they were, since a failed realloc leaves the block alone.
int memAllocate(CacheFss_StoreObject *o, CacheFss_Cache *, uint32_t capacity, uint32_t minimum, int) {
  CacheFss_MemObject *m = mem(o);
  uint32_t larger = capacity > minimum ? capacity : minimum;
  if (larger == 0) {
    Pal_Mem_free(m->buffer);
    m->buffer = nullptr;
    m->capacity = m->length = 0;
    return 0;
  }
  uint32_t smaller = minimum == 0 ? larger : (capacity < minimum ? capacity : minimum);
  unsigned char *grown = (unsigned char *)Pal_Mem_realloc(m->buffer, larger);
  if (grown == nullptr && smaller != larger) {
    larger = smaller;
    grown = (unsigned char *)Pal_Mem_realloc(m->buffer, larger);
  }
  if (grown == nullptr) return Error_OutOfMemory;
  m->buffer = grown;
  m->capacity = larger;
  return 0;
}

// Cuts the block down to length bytes. The filled length is not touched unless length is 0, so the
// caller must pass at least what getBuffered reports, as CacheFss_Data_shrink does. If the smaller
// block cannot be had, the object keeps its old one.
int memShrink(CacheFss_StoreObject *o, CacheFss_Cache *, uint32_t length, int) {
  CacheFss_MemObject *m = mem(o);
  if (length == 0) {
    Pal_Mem_free(m->buffer);
    m->buffer = nullptr;
    m->capacity = m->length = 0;
    return 0;
  }
  unsigned char *smaller = (unsigned char *)CacheMan_reallocSmaller(m->buffer, length);
  if (smaller == nullptr) return Error_OutOfMemory;
  m->buffer = smaller;
  m->capacity = length;
  return 0;
}

uint32_t memGetBuffered(CacheFss_StoreObject *o) { return mem(o)->length; }
uint32_t memGetBufferSize(CacheFss_StoreObject *o) { return mem(o)->capacity; }

int memAppend(CacheFss_StoreObject *o, Kelda_Context *, const unsigned char *bytes, uint32_t count) {
  CacheFss_MemObject *m = mem(o);
  if (count == 0) return 0;
  // Appending never grows the block. With 90 of 100 bytes filled, 20 more give 110 and the call
  // fails without writing anything. The sum is made in 64 bits so that it cannot wrap past the
  // capacity test.
  if (m->buffer == nullptr || (uint64_t)m->length + count > m->capacity) return Error_OutOfMemory;
  memcpy(m->buffer + m->length, bytes, count);
  m->length += count;
  return 0;
}

// A position at or past the end, or an evicted buffer, gives success with a length of 0. Otherwise
// the caller gets data to read and, when a copy was made, the same pointer in copy, which it hands
// back to readDone.
int memRead(CacheFss_StoreObject *o, Kelda_Context *, uint32_t position, uint32_t maximum, uint32_t *length,
            const unsigned char **data, unsigned char **copy) {
  CacheFss_MemObject *m = mem(o);
  *length = 0;
  *data = nullptr;
  *copy = nullptr;
  if (position >= m->length || m->buffer == nullptr) return 0;
  uint32_t rest = m->length - position;
  // A complete body is lent in place, and maximum is not applied: at position 40 of 100 bytes the
  // caller gets all 60 that remain. The pointer holds only while the buffer does, so the reader
  // needs something that keeps the object from eviction.
  if (m->complete) {
    *data = m->buffer + position;
    *length = rest;
    return 0;
  }
  uint32_t n = rest < maximum ? rest : maximum;
  if (n == 0) return 0;
  // A body that is still growing has to be copied, because the next memAllocate may move the block
  // and leave a lent pointer dangling.
  unsigned char *c = (unsigned char *)Pal_Mem_malloc(n);
  if (c == nullptr) return Error_OutOfMemory;
  memcpy(c, m->buffer + position, n);
  *data = c;
  *copy = c;
  *length = n;
  return 0;
}

void memReadDone(CacheFss_StoreObject *, unsigned char **copy) {
  Pal_Mem_free(*copy);
  *copy = nullptr;
}

void memSetReadOnly(CacheFss_StoreObject *o, int flag) { mem(o)->complete = flag; }
int memGetReadOnly(CacheFss_StoreObject *o) { return mem(o)->complete; }

// ---- Cache-manager callbacks (inside its lock: no allocation, no yield).

int memAvail(void *data) {
  CacheFss_Cache *cache = (CacheFss_Cache *)data;
  uint64_t sum = 0;
  for (CacheFss_MemObject *m = cache->evictableHead; m != nullptr; m = m->next) {
    if (m->buffer != nullptr) sum += m->capacity;
  }
  return sum > 0x7FFFFFFF ? 0x7FFFFFFF : (int)sum;
}

int memEvict(void *data, int *bytes, int limit) {
  CacheFss_Cache *cache = (CacheFss_Cache *)data;
  if (cache->evictableHead == nullptr) return kCostNothing;
  // A limit below the cost of eviction makes this a mere question: the answer is what freeing
  // would cost, or kCostNothing if no listed object has a buffer, and nothing is freed.
  if (limit < kEvictCost) {
    for (CacheFss_MemObject *m = cache->evictableHead; m != nullptr; m = m->next) {
      if (m->buffer != nullptr) return kEvictCost;
    }
    return kCostNothing;
  }
  // Frees from the tail until the request is met. If 1000 bytes are wanted and the last two
  // objects hold 600 and 700, bytes goes to 400 and then to -300, and the walk stops. The structs
  // stay on the list, marked evicted, because whoever still points at one must be able to learn of
  // the loss from memIncEntryRefCount or CacheFss_Store_memEvicted.
  for (CacheFss_MemObject *m = cache->evictableTail; m != nullptr; m = m->prev) {
    if (m->buffer == nullptr) continue;
    CacheMan_free(m->buffer);
    m->buffer = nullptr;
    m->evicted = 1;
    *bytes -= (int)m->capacity;
    if (*bytes <= 0) return kEvictCost;
  }
  return kCostNothing;
}

void memDump(void *data) {
  CacheFss_Cache *cache = (CacheFss_Cache *)data;
  if (cache->evictableHead == nullptr) {
    Pal_printf("cachefss: no objects in list\n");
    return;
  }
  for (CacheFss_MemObject *m = cache->evictableHead; m != nullptr; m = m->next) {
    Pal_printf("cachefss: %p: evictable=%s size=%d\n", (void *)m, m->buffer != nullptr ? "true" : "false",
               (int)m->capacity);
  }
}

// ---- The file store.

struct FileObject {
  CacheFss_StoreObject base;
  uint32_t capacity;
  uint32_t length;
  Url *dataUrl;
  uint32_t loans;
  int destroyed;
  int complete;
};

FileObject *fobj(CacheFss_StoreObject *o) { return (FileObject *)o; }

// With keepData set the file stays on disk while the object goes, so that a later run can take it
// up again. Otherwise the file is deleted first, while its Url still exists.
void fileFree(Kelda_Context *context, FileObject *f, int keepData) {
  if (f->dataUrl != nullptr && !keepData) Error_signalOomIfOom(File_delete(context, f->dataUrl));
  Url_destroy(f->dataUrl);
  Pal_Mem_free(f);
}

int fileCreateObject(CacheFss_Cache *cache, CacheFss_StoreObject **out, int) {
  FileObject *f = (FileObject *)Pal_Mem_calloc(1, sizeof *f);
  if (f == nullptr) return Error_OutOfMemory;
  f->base.ops = &cache->fileStore;
  *out = &f->base;
  return 0;
}

void fileTakeReference(CacheFss_Cache *, CacheFss_StoreObject *o) { fobj(o)->loans++; }

void fileDropReference(CacheFss_StoreObject *o, CacheFss_Cache *cache) {
  FileObject *f = fobj(o);
  // When a destroy had to wait for this last loan, the fate of the data file depends on whether
  // the cache is shutting down now, not on the keepData passed to fileDestroyObject.
  if (f->loans > 0 && --f->loans == 0 && f->destroyed) fileFree(cache->context, f, cache->shuttingDown);
}

void fileDestroyObject(CacheFss_StoreObject *o, CacheFss_Cache *cache, int keepData) {
  FileObject *f = fobj(o);
  f->destroyed = 1;
  if (f->loans == 0) fileFree(cache->context, f, keepData);
}

// A data file named by random bits, created exclusively in the cache
// folder.
int fileAllocate(CacheFss_StoreObject *o, CacheFss_Cache *cache, uint32_t capacity, uint32_t, int) {
  FileObject *f = fobj(o);
  // The file is created on the first call only. Later calls just record the new capacity; no disk
  // space is reserved, so a full disk shows up in fileAppend.
  if (f->dataUrl == nullptr) {
    uint16_t *folder = CacheFss_Store_folder(cache->context);
    if (folder == nullptr) return Error_OutOfMemory;
    int err = CacheFss_Err_NoDataFileName;
    Url *folderUrl = nullptr;
    if (Url_fromUtf16Filename(folder, &folderUrl, 1) == 0) {
      Error_signalOomIfOom(File_createPath(folderUrl, cache->context));
      Url_destroy(folderUrl);
    }
    for (int tries = 0; tries < 100 && f->dataUrl == nullptr; tries++) {
      // The shifts leave 15 bits for the first draw, 15 for the second and 2 for the third, 32 in
      // all. That fills the eight hex digits of the name: bits of 0x1a2b give 00001a2b.dat, which
      // is 12 characters and a terminator, hence the 13 below.
      uint32_t bits = ((uint32_t)Pal_rand() << 15 | (uint32_t)Pal_rand()) << 2 | ((uint32_t)Pal_rand() & 3);
      char name[16];
      usnprintfchar(name, sizeof name, "%08x.dat", bits);
      size_t n = ustrlen(folder);
      uint16_t *path = (uint16_t *)Pal_Mem_malloc((n + 13) * sizeof(uint16_t));
      if (path == nullptr) {
        err = Error_OutOfMemory;
        break;
      }
      memcpy(path, folder, n * sizeof(uint16_t));
      for (int i = 0; i < 13; i++) path[n + i] = (uint16_t)(unsigned char)name[i];
      Url *url = nullptr;
      err = Url_fromUtf16Filename(path, &url, 1);
      Pal_Mem_free(path);
      if (err != 0) break;
      File *file = nullptr;
      // Exclusive mode makes creation itself the test for a free name, so two caches sharing the
      // folder cannot both take the same one. The file is closed at once and reopened for each
      // append or read.
      err = File_open(url, File_Mode_Write | File_Mode_Exclusive, &file, nullptr, cache->context);
      if (err == 0) err = File_close(file);
      if (err == 0) {
        f->dataUrl = url;
        break;
      }
      Url_destroy(url);
      // These two errors would meet every other name as well, so the search ends. Any other
      // failure counts as a taken name and costs one of the 100 tries.
      if (err == Error_OutOfMemory || err == Error_Shutdown) break;
      err = CacheFss_Err_NoDataFileName; // the name is taken: draw another
    }
    Pal_Mem_free(folder);
    if (f->dataUrl == nullptr) return err;
  }
  f->capacity = capacity;
  return 0;
}

int fileShrink(CacheFss_StoreObject *o, CacheFss_Cache *, uint32_t, int) {
  fobj(o)->capacity = fobj(o)->length;
  return 0;
}

uint32_t fileGetBuffered(CacheFss_StoreObject *o) { return fobj(o)->length; }
uint32_t fileGetBufferSize(CacheFss_StoreObject *o) { return fobj(o)->capacity; }

int fileAppend(CacheFss_StoreObject *o, Kelda_Context *context, const unsigned char *bytes, uint32_t count) {
  FileObject *f = fobj(o);
  if (f->dataUrl == nullptr) return File_Err_Write;
  File *file = nullptr;
  int err = File_open(f->dataUrl, File_Mode_Append, &file, nullptr, context);
  if (err != 0) return err;
  // File_write refuses more than 4096 bytes at a time, so 10000 bytes go out as 4096, 4096 and
  // 1808 if the service lends full blocks. A shorter loan just means more rounds. length advances
  // after each finished block, so after a failure it still counts the blocks that got through.
  while (err == 0 && count > 0) {
    unsigned char *buffer = nullptr;
    size_t room = 0;
    size_t want = count < 4096 ? count : 4096;
    err = File_write(file, want, &buffer, &room);
    if (err != 0) break;
    size_t n = room < want ? room : want;
    // No room is treated as a write error, as the loop would otherwise spin for ever.
    if (n == 0) {
      (void)File_writeDone(file, 0);
      err = File_Err_Write;
      break;
    }
    memcpy(buffer, bytes, n);
    err = File_writeDone(file, n);
    if (err != 0) break;
    bytes += n;
    count -= (uint32_t)n;
    f->length += (uint32_t)n;
  }
  int closed = File_close(file);
  return err != 0 ? err : closed;
}

int fileRead(CacheFss_StoreObject *o, Kelda_Context *context, uint32_t position, uint32_t maximum, uint32_t *length,
             const unsigned char **data, unsigned char **copy) {
  FileObject *f = fobj(o);
  *length = 0;
  *data = nullptr;
  *copy = nullptr;
  if (f->dataUrl == nullptr) return File_Err_Read;
  File *file = nullptr;
  int err = File_open(f->dataUrl, File_Mode_Read | File_Mode_RandomAccess, &file, nullptr, context);
  if (err != 0) return err;
  err = File_setPos(file, position);
  const unsigned char *lent = nullptr;
  size_t n = 0;
  if (err == 0) err = File_read(file, maximum < 4096 ? maximum : 4096, &lent, &n);
  if (err == 0) {
    if (n > maximum) n = maximum;
    if (n > 0) {
      // The lent block belongs to the file handle, which is closed before this function returns,
      // so the reader must get a copy. One call yields at most 4096 bytes, and the caller has to
      // ask again for the rest.
      unsigned char *c = (unsigned char *)Pal_Mem_malloc(n);
      if (c == nullptr) err = Error_OutOfMemory;
      else {
        memcpy(c, lent, n);
        *data = c;
        *copy = c;
        *length = (uint32_t)n;
      }
    }
    int done = File_readDone(file, n);
    if (err == 0) err = done;
  }
  int closed = File_close(file);
  if (err == 0) err = closed;
  // Even a failed close withdraws the copy, so a caller that sees an error has nothing to release.
  if (err != 0) {
    Pal_Mem_free(*copy);
    *copy = nullptr;
    *data = nullptr;
    *length = 0;
  }
  return err;
}

void fileReadDone(CacheFss_StoreObject *, unsigned char **copy) {
  Pal_Mem_free(*copy);
  *copy = nullptr;
}

void fileSetReadOnly(CacheFss_StoreObject *o, int flag) { fobj(o)->complete = flag; }
int fileGetReadOnly(CacheFss_StoreObject *o) { return fobj(o)->complete; }

} // namespace

// ---- Store set-up.

int CacheFss_Store_Mem_initialise(CacheFss_Cache *cache) {
  // Each object points at this table inside the cache, so the cache must outlive its objects. The
  // table must also be filled before the cache manager can call back.
  cache->memoryStore = CacheFss_StoreOps{
      .createObject = memCreateObject,
      .takeReference = memTakeReference,
      .dropReference = memDropReference,
      .destroyObject = memDestroyObject,
      .allocate = memAllocate,
      .shrink = memShrink,
      .getBuffered = memGetBuffered,
      .getBufferSize = memGetBufferSize,
      .append = memAppend,
      .read = memRead,
      .readDone = memReadDone,
      .setReadOnly = memSetReadOnly,
      .getReadOnly = memGetReadOnly,
      .isKeepable = nullptr,
      .incEntryRefCount = memIncEntryRefCount,
      .decEntryRefCount = memDecEntryRefCount,
      .persistent = 0,
  };
  cache->evictableHead = cache->evictableTail = nullptr;
  return CacheMan_registerClient(cache->context, nullptr, memEvict, memAvail, memDump, nullptr, cache);
}

void CacheFss_Store_Mem_finalise(CacheFss_Cache *cache) {
  CacheMan_deregisterClient(cache->context, nullptr, memEvict, memAvail, memDump, nullptr, cache);
}

int CacheFss_Store_File_initialise(CacheFss_Cache *cache) {
  // The entry reference operations stay null since files are never evicted; callers must test them
  // before use. The persistent flag is what the functions below use to tell the two object types
  // apart.
  cache->fileStore = CacheFss_StoreOps{
      .createObject = fileCreateObject,
      .takeReference = fileTakeReference,
      .dropReference = fileDropReference,
      .destroyObject = fileDestroyObject,
      .allocate = fileAllocate,
      .shrink = fileShrink,
      .getBuffered = fileGetBuffered,
      .getBufferSize = fileGetBufferSize,
      .append = fileAppend,
      .read = fileRead,
      .readDone = fileReadDone,
      .setReadOnly = fileSetReadOnly,
      .getReadOnly = fileGetReadOnly,
      .isKeepable = nullptr,
      .incEntryRefCount = nullptr,
      .decEntryRefCount = nullptr,
      .persistent = 1,
  };
  return 0;
}

// Returns a heap string that the caller frees, always ending in a separator so that a file name
// can be appended directly. An unset or empty property gives the default folder. Null means out of
// memory.
uint16_t *CacheFss_Store_folder(Kelda_Context *context) {
  uint16_t *value = nullptr;
  if (context != nullptr && context->properties != nullptr) {
    value = Pal_Properties_getString(context, context->properties, "File.cache", nullptr);
  }
  if (value == nullptr || value[0] == 0) {
    Pal_Mem_free(value);
    value = ustrdupchar(CacheFss_DefaultFolder);
    if (value == nullptr) return nullptr;
  }
  size_t n = ustrlen(value);
  if (value[n - 1] == '/' || value[n - 1] == '\\') return value;
  // Two units more make room for the slash and the terminator: a folder of 8 characters gets its
  // slash at index 8 and the zero at index 9.
  uint16_t *slash = (uint16_t *)Pal_Mem_realloc(value, (n + 2) * sizeof(uint16_t));
  if (slash == nullptr) {
    Pal_Mem_free(value);
    return nullptr;
  }
  slash[n] = '/';
  slash[n + 1] = 0;
  return slash;
}

// The metadata a test reads back: the data file's Url of a file-store
// object, or null.
const Url *CacheFss_Store_fileUrl(CacheFss_StoreObject *o) {
  return o != nullptr && o->ops->persistent ? fobj(o)->dataUrl : nullptr;
}

// Adopts an existing data file as a complete body. The object must come from the file store, and
// it takes ownership of dataUrl. The former Url is released, but the file it named is not deleted.
void CacheFss_Store_setFile(CacheFss_StoreObject *o, Url *dataUrl, uint32_t length) {
  FileObject *f = fobj(o);
  Url_destroy(f->dataUrl);
  f->dataUrl = dataUrl;
  f->length = f->capacity = length;
  f->complete = 1;
}

int CacheFss_Store_memEvicted(CacheFss_StoreObject *o) {
  return o != nullptr && !o->ops->persistent && mem(o)->evicted;
}

// ---- Appending and trimming.

int CacheFss_Data_append(CacheFss_Entry *entry, const unsigned char *bytes, uint32_t count) {
  CacheFss_Cache *cache = entry->cache;
  uint64_t declared64 = entry->size;
  uint32_t declared = declared64 > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)declared64;
  bool surplus = false, anyOk = false;
  int lastErr = 0;
  for (int i = 0; i < 2; i++) {
    CacheFss_StoreObject *o = entry->slots[i].object;
    if (o == nullptr) continue;
    if (count == 0) {
      anyOk = true;
      continue;
    }
    uint32_t cap = o->ops->getBufferSize(o);
    uint32_t have = o->ops->getBuffered(o);
    uint64_t need = (uint64_t)have + count;
    uint32_t write = count;
    // Bytes beyond the declared size are cut off. With 100 declared and 90 held, a block of 20
    // writes 10 and the call returns CacheFss_Err_Surplus; once all 100 are there, it writes none.
    if (declared != 0 && need > declared) {
      write = declared > have ? declared - have : 0;
      need = declared > have ? declared : have;
      surplus = true;
    }
    int err = 0;
    if (need > 0xFFFFFFFFu) err = File_Err_Seek;
    if (err == 0 && cap < need) {
      uint64_t newCap;
      int exact = 0;
      // The first allocation asks for the whole declared size and makes it the minimum too, so a
      // store that cannot hold the body fails now rather than halfway through.
      if (cap == 0) {
        newCap = need;
        if (declared != 0) {
          newCap = declared;
          need = declared < need ? need : declared;
          exact = 1;
        }
      } else if (declared == 0) {
        // With no known size the block doubles up to 512 KB and then grows by 256 KB, or by the
        // write if that is larger. This keeps reallocations few without doubling very large
        // blocks.
        newCap = cap < 0x80000 ? (uint64_t)cap * 2 : (uint64_t)cap + (write >= 0x40000 ? write : 0x40000);
      } else {
        // Grows ahead by eight writes but not past the declared size: 1000 held, a write of 100
        // and 1500 declared give 1800, cut to 1500, and exact is set.
        newCap = (uint64_t)cap + 8ull * write;
        if (newCap > declared) newCap = declared;
        exact = newCap == declared;
      }
      if (newCap < need) newCap = need;
      if (newCap > 0xFFFFFFFFu) newCap = 0xFFFFFFFFu;
      err = o->ops->allocate(o, cache, (uint32_t)newCap, (uint32_t)need, exact);
    }
    if (err == 0) err = o->ops->append(o, cache->context, bytes, write);
    if (err == 0) {
      anyOk = true;
      continue;
    }
    lastErr = err;
    int other = 1 - i;
    // A failing store is dropped only while the other slot still has an object, so the entry never
    // loses its last one here. The slot is cleared under the cache's mutex, together with the
    // destroy, so that others holding the mutex never find a dead pointer in it.
    if (entry->slots[other].object != nullptr) {
      Pal_Thread_doMutexLock(&cache->mutex);
      o->ops->destroyObject(o, cache, cache->shuttingDown);
      entry->slots[i].object = nullptr;
      entry->slots[i].subCache = nullptr;
      Pal_Thread_doMutexUnlock(&cache->mutex);
      Error_signalOomIfOom(err);
    }
  }
  if (anyOk) return surplus ? CacheFss_Err_Surplus : 0;
  return lastErr;
}

// Returns the filled length, taken from the second slot when both are in use. A failed shrink
// leaves the object with spare room and does not change the result.
uint32_t CacheFss_Data_shrink(CacheFss_Entry *entry) {
  uint32_t result = 0;
  for (int i = 0; i < 2; i++) {
    CacheFss_StoreObject *o = entry->slots[i].object;
    if (o == nullptr) continue;
    uint32_t length = o->ops->getBuffered(o);
    if (length != o->ops->getBufferSize(o)) Error_signalOomIfOom(o->ops->shrink(o, entry->cache, length, 0));
    result = length;
  }
  return result;
}
