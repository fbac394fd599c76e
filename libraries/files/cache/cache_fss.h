// The caching file system: the service that sits between the openers of
// remote documents and the services that fetch them.
//
// Every cached open reads a cache entry: the fetched bytes in one or two
// stores (memory, persistent data file), the response metadata that decides
// whether they may be reused (cache_meta.h), the state of the fetch that
// fills them (a source: synchronous through the file API, or asynchronous
// through the HTTP service's events) and the user handles of the open files
// that read them. Entries are found by Url, or by an address that redirected
// to them. Finished entries sit in a least-recently-used list; a policy
// decides how many bytes each store keeps once no file uses them.
//
// Two locks: the cache mutex guards the list, the claims, the slots and the
// sub-cache totals; an entry's mutex guards its fetch state, handles and
// bytes while the entry's locking flag is set. The entry mutex is always
// taken before the cache mutex. Memory-store lists change under the cache
// manager's lock.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/platform/thread/pal_thread.h"

struct Url;
struct File;
struct Kelda_Context;
struct File_OpenRequest;
struct HttpFss_FetchEvent;
struct CacheFss_Cache;
struct CacheFss_Entry;
struct CacheFss_SubCache;
struct CacheFss_Policy;
struct CacheFss_MemObject;

// Error codes of the caching service (the file API's block).
enum {
  CacheFss_Err_NoLength = 786,     // available() of a source that announced no length
  CacheFss_Err_Surplus = 841,      // more bytes arrived than announced; the surplus is dropped
  CacheFss_Err_FetchFailed = 842,  // the network reported an error without a code
  CacheFss_Err_NothingToValidate = 843,
  CacheFss_Err_NotCached = 844,    // cache-only request for a remote Url with no cached copy
  CacheFss_Err_NoDataFileName = 845
};

// The cache folder when "File.cache" is not set: a folder under the
// application's data directory.
#define CacheFss_DefaultFolder "/cache/"

// Event bits of a fetch (and of non-blocking callbacks).
enum {
  CacheFss_Event_Opened = 1,
  CacheFss_Event_Headers = 2,
  CacheFss_Event_Data = 4,
  CacheFss_Event_Complete = 8,
  CacheFss_Event_Error = 16
};

// A reference-counted 8-bit string (entity tags shared between an entry and
// the fetch that revalidates it). The handle is the record itself.
struct CacheFss_StringRef {
  int32_t refCount;
  char text[1]; // NUL-terminated, allocated to its length
};

// The operations of a source; each takes the entry first.
struct CacheFss_SourceOps {
  int (*initialiseEntry)(CacheFss_Entry *entry);
  void (*finaliseEntry)(CacheFss_Entry *entry);
  int (*openSource)(CacheFss_Entry *entry, int fetchValue, uint32_t mode);
  int (*postOpenSource)(CacheFss_Entry **entry, int status);
  int (*waitValidation)(CacheFss_Entry *entry);
  int (*fetchUpto)(CacheFss_Entry *entry, uint32_t upto, int all);
  int (*closeSource)(CacheFss_Entry *entry);
  void (*deferredClose)(CacheFss_Entry *entry);
  int (*available)(CacheFss_Entry *entry, uint32_t *bytes);
  uint32_t (*status)(CacheFss_Entry *entry);
};

// A store object: one entry's bytes in one store. Its first field names the
// store's operations.
struct CacheFss_StoreOps;
struct CacheFss_StoreObject {
  const CacheFss_StoreOps *ops;
};

// The operations of a store (null isKeepable / incEntryRefCount /
// decEntryRefCount are skipped), then whether it persists.
struct CacheFss_StoreOps {
  int (*createObject)(CacheFss_Cache *cache, CacheFss_StoreObject **object, int entryRefs);
  void (*takeReference)(CacheFss_Cache *cache, CacheFss_StoreObject *object);
  void (*dropReference)(CacheFss_StoreObject *object, CacheFss_Cache *cache);
  void (*destroyObject)(CacheFss_StoreObject *object, CacheFss_Cache *cache, int keepData);
  int (*allocate)(CacheFss_StoreObject *object, CacheFss_Cache *cache, uint32_t capacity, uint32_t minimum,
                  int exact);
  int (*shrink)(CacheFss_StoreObject *object, CacheFss_Cache *cache, uint32_t length, int unused);
  uint32_t (*getBuffered)(CacheFss_StoreObject *object);
  uint32_t (*getBufferSize)(CacheFss_StoreObject *object);
  int (*append)(CacheFss_StoreObject *object, struct Kelda_Context *context, const unsigned char *bytes,
                uint32_t count);
  // Lends bytes at position: *data points into the store (complete
  // objects) or at *copy, a block readDone frees.
  int (*read)(CacheFss_StoreObject *object, struct Kelda_Context *context, uint32_t position, uint32_t maximum,
              uint32_t *length, const unsigned char **data, unsigned char **copy);
  void (*readDone)(CacheFss_StoreObject *object, unsigned char **copy);
  void (*setReadOnly)(CacheFss_StoreObject *object, int flag);
  int (*getReadOnly)(CacheFss_StoreObject *object);
  int (*isKeepable)(CacheFss_StoreObject *object);
  int (*incEntryRefCount)(CacheFss_StoreObject *object, CacheFss_Cache *cache);
  void (*decEntryRefCount)(CacheFss_StoreObject *object, CacheFss_Cache *cache);
  int persistent;
};

// One store's share of the cache: bytes and entries accounted, and limits
// (maxBytes 0: the store keeps nothing; maxEntries <= 0: no limit).
struct CacheFss_SubCache {
  uint32_t totalBytes;
  uint32_t maxBytes;
  int32_t entryCount;
  int32_t maxEntries;
  int slotIndex; // 0 memory, 1 persistent
  // Frees least recently used entries no file holds: *needed bytes (one
  // entry when 0), never the protected entry. The total before.
  uint32_t (*reduce)(CacheFss_SubCache *subCache, CacheFss_Cache *cache, uint32_t *needed,
                     CacheFss_Entry *protectedEntry);
};

// The policy: how much each store may keep, and when the index is read and
// written.
struct CacheFss_Policy {
  void (*configure)(struct Kelda_Context *context, CacheFss_Policy *policy);
  int (*loadCache)(struct Kelda_Context *context, CacheFss_Policy *policy);
  int (*saveCache)(struct Kelda_Context *context, CacheFss_Policy *policy);
  int (*updateIndex)(struct Kelda_Context *context, CacheFss_Policy *policy, CacheFss_SubCache *subCache);
  int (*decideWhichSubCaches)(CacheFss_Policy *policy, CacheFss_Entry *entry);
  void (*reduceMemory)(CacheFss_Policy *policy, CacheFss_Cache *cache, uint32_t *bytesNeeded);
  void (*destroy)(CacheFss_Policy *policy);
  CacheFss_SubCache memory;
  CacheFss_SubCache persistent;
  CacheFss_Cache *cache; // set when installed
};

// The HTTP service's asynchronous open, as the cache calls it (a test may
// install a scripted one in the cache record).
typedef int (*CacheFss_FetchEventFn)(void *handle, int event, void *data, struct HttpFss_FetchEvent *record);
typedef int (*CacheFss_FetchProgressFn)(struct Kelda_Context *context, void *data, uint32_t received,
                                        uint32_t total);
typedef int (*CacheFss_OpenAsyncFn)(struct Kelda_Context *context, const struct Url *url, int fetchValue,
                                    uint32_t mode, uint32_t eventMask, CacheFss_FetchEventFn callback, void *data,
                                    uint32_t validatorTime, const char *validatorTag,
                                    CacheFss_FetchProgressFn progress, struct File **file);

// The cache: one per engine context, in the file-system context's
// cache-state field.
struct CacheFss_Cache {
  struct Kelda_Context *context;
  CacheFss_SourceOps syncSource;
  CacheFss_SourceOps asyncSource;
  uint32_t flags;
  Pal_Thread_Mutex mutex;
  CacheFss_Entry *head, *tail; // linked entries, least recently used first
  CacheFss_Entry *destroyed;   // waiting to be freed, chained through next
  CacheFss_StoreOps memoryStore;
  CacheFss_StoreOps fileStore;
  uint32_t nextId;
  CacheFss_Policy *policy;
  int shuttingDown;
  struct Url *indexUrl, *indexBackupUrl;
  int loadingIndex;
  CacheFss_MemObject *evictableHead, *evictableTail;
  CacheFss_OpenAsyncFn openAsync;
};

// Cache flag bits.
enum {
  CacheFss_Flag_CacheQueryUrls = 1,
  CacheFss_Flag_CacheRedirections = 2
};

// A redirection: the address that redirected, its status.
struct CacheFss_Redirect {
  struct Url *url;
  int status;
  CacheFss_Redirect *next;
};

// What the source item 128 reports of a secure connection.
struct CacheFss_SecurityInfo {
  uint16_t *strings[4];
  uint32_t zero;
  uint32_t words[2];
};

typedef int (*CacheFss_NonBlockFn)(void *userData, uint32_t event, void *record);
typedef void (*CacheFss_ProgressFn)(void *data, uint64_t received, uint64_t total);

struct CacheFss_UserHandle;

// A cache entry. Times are 32-bit seconds since 1970; 0xFFFFFFFF absent.
struct CacheFss_Entry {
  CacheFss_Cache *cache;
  int locking;
  int superseded;
  uint32_t validatorTime;
  CacheFss_StringRef *validatorTag;
  int validationOutcome; // 0 none yet, 1 new content, 2 not modified
  const CacheFss_SourceOps *sourceOps;
  int32_t cacheRule;
  uint32_t id;
  int keepHeaders;
  CacheFss_Entry *next, *prev; // both the entry itself while not linked
  int32_t useCount;
  uint32_t date, lastModified, expires; // times
  int32_t age, maxAge;                  // seconds
  int32_t noCache;
  CacheFss_StringRef *entityTag;
  uint32_t requestTime, responseTime, dateValue;  // times
  int32_t correctedInitialAge, freshnessLifetime; // seconds
  int32_t uncacheable;
  uint32_t accountedSize;
  int accounted;
  Pal_Thread_Mutex mutex;
  struct File *sourceFile; // synchronous source: the open source
  int sourceState;         // asynchronous source: fetch state 0-5
  struct File *asyncFile;
  Pal_Thread_Semaphore semaphore;
  int fetchError;
  uint32_t events;
  CacheFss_Entry *validating;
  int useValidated;
  int pendingLink;
  struct Url *url; // owned; null for an entry wrapping an open file
  uint64_t size;   // content length; 0 when none was announced
  struct {
    CacheFss_SubCache *subCache;
    CacheFss_StoreObject *object;
  } slots[2];
  CacheFss_UserHandle *handles;
  CacheFss_Redirect *redirectSources;
  CacheFss_Redirect *pendingRedirects;
  CacheFss_ProgressFn progressCallback;
  void *progressData;
  uint32_t progressPending, progressExpected, progressReported;
  char *headers;
  char *statusText;
  uint16_t *mimeType, *charset, *fileName;
  int32_t status; // HTTP status code
  char *refresh, *xImage;
  uint32_t securityState;
  CacheFss_SecurityInfo *securityInfo;
};

// The service handle of one open file.
struct CacheFss_UserHandle {
  CacheFss_Entry *entry;
  uint32_t position;
  unsigned char *loanCopy;
  CacheFss_StoreObject *loanObject;
  uint32_t mode;
  CacheFss_NonBlockFn callback;
  void *callbackData;
  uint32_t eventMask;
  CacheFss_UserHandle *next;
  char *headerCopy; // the last header value handed out; the file keeps it
};

// ---- Service life.
int CacheFss_initialise(struct Kelda_Context *context);
void CacheFss_finalise(struct Kelda_Context *context);
// Re-reads "Quarel_CacheQueryUrls" / "Quarel_CacheRedirections" and calls
// the policy's configure.
void CacheFss_configure(struct Kelda_Context *context);
// Installs policy (the cache owns it from then on) and configures it.
int CacheFss_setPolicy(struct Kelda_Context *context, CacheFss_Policy *policy);
void CacheFss_clearCache(struct Kelda_Context *context);
// The context's cache, or null.
CacheFss_Cache *CacheFss_get(struct Kelda_Context *context);

// ---- Cache and entries.
int CacheFss_Cache_create(struct Kelda_Context *context, CacheFss_Cache **cache);
void CacheFss_Cache_destroy(CacheFss_Cache *cache);
int CacheFss_Cache_setPolicy(CacheFss_Cache *cache, CacheFss_Policy *policy);
CacheFss_Entry *CacheFss_Cache_findEntry(CacheFss_Cache *cache, const struct Url *url);
CacheFss_Entry *CacheFss_Cache_findEntryCheck(CacheFss_Cache *cache, const struct Url *url, int wantHeaders,
                                              int *fresh, int *revalidatable, int cacheRule);
void CacheFss_Cache_claimEntry(CacheFss_Entry *entry);
void CacheFss_Cache_claimEntryLock(CacheFss_Entry *entry);
void CacheFss_Cache_releaseEntryLock(CacheFss_Entry *entry);
void CacheFss_Cache_releaseEntryLockSafe(CacheFss_Entry *entry);
void CacheFss_Cache_linkEntry(CacheFss_Entry *entry);
void CacheFss_Cache_tryCache(CacheFss_Cache *cache, CacheFss_Entry *entry);
void CacheFss_Cache_cacheEntry(CacheFss_Cache *cache, CacheFss_Entry *entry);
uint32_t CacheFss_Cache_reduceCache(CacheFss_Cache *cache, uint32_t *bytesNeeded, CacheFss_SubCache *subCache,
                                    int (*filter)(CacheFss_Entry *entry, void *data), void *filterData);
void CacheFss_Cache_evictEntry(CacheFss_Entry *entry);
void CacheFss_Cache_destroyEntry(CacheFss_Entry *entry);
void CacheFss_Cache_purgeDestroyed(CacheFss_Cache *cache);
void CacheFss_Cache_clearCache(CacheFss_Cache *cache);
// 1 when an entry for url is cached (POST requests never; with skipErrors,
// entries with status 400-505 are passed over).
int CacheFss_checkForEntry(struct Kelda_Context *context, const struct Url *url, int skipErrors);

int CacheFss_Entry_create(CacheFss_Cache *cache, const struct Url *url, CacheFss_Entry **entry,
                          const CacheFss_SourceOps *sourceOps);
void CacheFss_Entry_destroy(CacheFss_Entry *entry);
int CacheFss_Entry_setSubCache(CacheFss_Entry *entry, const CacheFss_StoreOps *store, CacheFss_SubCache *subCache);
// 0 when slot 0 holds an object, else 1 when slot 1 does, else 2.
int CacheFss_Entry_findStoredVersion(CacheFss_Entry *entry);
void CacheFss_Entry_addUserHandle(CacheFss_Entry *entry, CacheFss_UserHandle *handle);
void CacheFss_Entry_removeUserHandle(CacheFss_Entry *entry, CacheFss_UserHandle *handle);
void CacheFss_Entry_callback(CacheFss_Entry *entry, uint32_t bits, void *argument);
int CacheFss_Entry_isLinked(const CacheFss_Entry *entry);

int CacheFss_UserHandle_create(CacheFss_Entry *entry, uint32_t mode, CacheFss_UserHandle **handle);
void CacheFss_UserHandle_destroy(CacheFss_UserHandle *handle);
int CacheFss_UserHandle_getEntry(CacheFss_UserHandle *handle, CacheFss_Entry **entry);
CacheFss_Entry *CacheFss_UserHandle_getEntryNonBlock(CacheFss_UserHandle *handle);
void CacheFss_UserHandle_sendNonBlockEvents(CacheFss_UserHandle *handle, uint32_t bits);

void CacheFss_SubCache_initialise(CacheFss_SubCache *subCache, uint32_t maxBytes, int32_t maxEntries,
                                  int slotIndex);
void CacheFss_SubCache_finalise(CacheFss_SubCache *subCache);
// The default policy: memory only, no limits set (nothing kept).
CacheFss_Policy *CacheFss_Policy_Default_create(void);

// ---- Stores.
int CacheFss_Store_Mem_initialise(CacheFss_Cache *cache);
void CacheFss_Store_Mem_finalise(CacheFss_Cache *cache);
int CacheFss_Store_File_initialise(CacheFss_Cache *cache);
int CacheFss_Data_append(CacheFss_Entry *entry, const unsigned char *bytes, uint32_t count);
uint32_t CacheFss_Data_shrink(CacheFss_Entry *entry);
// The cache folder's 16-bit path text ("File.cache", "/" added), or null.
uint16_t *CacheFss_Store_folder(struct Kelda_Context *context);

// ---- Sources.
void CacheFss_Sync_register(CacheFss_Cache *cache);
void CacheFss_Async_register(CacheFss_Cache *cache);
int CacheFss_Sync_createEntry(CacheFss_Cache *cache, struct File *file, CacheFss_Entry **entry);
int CacheFss_progressCallback(struct Kelda_Context *context, void *entry, uint32_t received, uint32_t total);

// ---- Validation.
int CacheFss_Meta_prefetchOrigFileInfo(struct Kelda_Context *context, CacheFss_Entry *entry, struct File *file);
int CacheFss_Meta_setupValidation(CacheFss_Cache *cache, CacheFss_Entry *older, CacheFss_Entry *entry,
                                  int revalidatable);
int CacheFss_Meta_completeValidation(int status, CacheFss_Entry *entry);
CacheFss_Entry *CacheFss_Meta_getValidatedEntry(CacheFss_Entry *entry);

// ---- The service's file operations.
int CacheFss_unifiedOpen(struct File *file, struct File_OpenRequest *request);
// A plain open through the cache: a request for url and mode with the
// fetch value (download priority 0-2); the granted mode comes back.
int CacheFss_open(struct File *file, const struct Url *url, uint32_t mode, uint32_t *grantedMode,
                  struct Kelda_Context *context, int fetchValue);
int CacheFss_openFileHandle(struct File *file, struct File *source, uint32_t mode, uint32_t *grantedMode,
                            struct Kelda_Context *context);
int CacheFss_close(struct File *file);
int CacheFss_read(struct File *file, size_t maximum, const unsigned char **data, size_t *length);
int CacheFss_readDone(struct File *file, size_t used);
int CacheFss_getPos(struct File *file, uint64_t *position);
int CacheFss_setPos(struct File *file, uint64_t position);
int CacheFss_getInfo(struct File *file, uint32_t item, void **value);
int CacheFss_setInfo(struct File *file, uint32_t item, void *value);
int CacheFss_duplicateHandle(struct File *file, struct File *copy);
int CacheFss_getHeader(struct File *file, const char *name, const char **value);
int CacheFss_getAllHeaders(struct File *file, const char **text);
int CacheFss_overrideResponseHeader(struct File *file, const char *name, const char *value);
int CacheFss_bufferAll(struct File *file);
// Stores the non-blocking callback, its data and the wanted event bits in
// the handle and at once delivers the wanted events already reached, lowest
// first; later ones come from the fetch. CacheFss_setCallback is the
// service's form of it (0).
int CacheFss_setCallback(struct File *file, CacheFss_NonBlockFn callback, void *data, uint32_t events);
void CacheFss_SinkNonBlock_setCallback(struct File *file, CacheFss_NonBlockFn callback, void *data,
                                       uint32_t events);
int CacheFss_available(struct File *file, uint32_t *bytes);
uint32_t CacheFss_status(struct File *file);
