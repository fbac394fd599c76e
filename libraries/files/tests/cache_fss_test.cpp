// The caching file system with the synchronous source: local files opened
// through the cache, entries kept and evicted, stores, and the persistent
// index under a policy with limits.
#include "libraries/files/cache/cache_fss.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <string>
#include <vector>

#include "libraries/files/cache/cache_index.h"
#include "libraries/files/cache/cache_meta.h"
#include "libraries/files/file_cache_index.h"
#include "libraries/files/tests/fs_fixture.h"
#include "libraries/platform/memory/cacheman.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/files/file_service.h"
#include "libraries/files/file_utils.h"
#include "libraries/network/multipart.h"
#include "libraries/platform/error.h"
#include "libraries/files/file.h"

namespace {

std::string pattern(size_t n, unsigned seed = 7) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; i++) s[i] = (char)('a' + (i * 31 + seed) % 26);
  return s;
}

class CacheTest : public FsTest {
protected:
  std::string dir;

  void SetUp() override {
    char tmpl[] = "/tmp/kelda_cache_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    install(dir.c_str());
    ASSERT_NE(cache(), nullptr);
  }
  void TearDown() override {
    FsTest::TearDown();
    std::string cmd = "rm -rf " + dir;
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  CacheFss_Cache *cache() { return CacheFss_get(ctx); }

  // Writes a file in the data directory, dated ten days back so that the
  // heuristic lifetime (a tenth of its age) makes it fresh for a day.
  void writeFile(const std::string &name, const std::string &bytes, bool old = true) {
    std::string path = dir + "/" + name;
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    if (old) {
      struct utimbuf t;
      t.actime = t.modtime = time(nullptr) - 10 * 86400;
      ASSERT_EQ(utime(path.c_str(), &t), 0);
    }
  }

  int openCached(const std::string &name, File **file, uint32_t extra = 0) {
    Url *url = UrlOf(("file://localhost/" + name).c_str());
    int err = File_openCached(url, File_Mode_Read | extra, file, nullptr, ctx, nullptr, nullptr, 0);
    Url_destroy(url);
    return err;
  }

  // Whether a lookup finds an entry (superseded ones are passed over).
  bool cached(const std::string &name) {
    Url *url = UrlOf(("file://localhost/" + name).c_str());
    bool found = CacheFss_Cache_findEntry(cache(), url) != nullptr;
    Url_destroy(url);
    return found;
  }

  static CacheFss_Entry *entryOf(File *file) { return ((CacheFss_UserHandle *)file->serviceHandle)->entry; }
  static uint32_t stored(CacheFss_Entry *e) {
    CacheFss_StoreObject *o = e->slots[0].object;
    return o != nullptr ? o->ops->getBuffered(o) : 0;
  }
};

TEST_F(CacheTest, AFileOpenedThroughTheCacheReadsItsBytesAndIsDroppedWithoutALimit) {
  std::string bytes = pattern(5000);
  writeFile("a.bin", bytes);
  File *f = nullptr;
  uint32_t granted = 0;
  Url *url = UrlOf("file://localhost/a.bin");
  ASSERT_EQ(File_openCached(url, File_Mode_Read, &f, &granted, ctx, nullptr, nullptr, 0), 0);
  Url_destroy(url);
  EXPECT_EQ(f->slot, (uint32_t)Fs_Slot_Cache);
  EXPECT_EQ(granted, 0x40000011u);
  int err = 0;
  EXPECT_EQ(readRest(f, 700, &err), bytes);
  EXPECT_EQ(err, 0);
  EXPECT_TRUE(cached("a.bin")); // linked while the file is open
  EXPECT_EQ(File_close(f), 0);
  // The default policy keeps nothing once no file uses the entry.
  EXPECT_FALSE(cached("a.bin"));
}

std::vector<uint32_t> nonBlockEvents;
int recordEvent(void *, uint32_t event, void *) {
  nonBlockEvents.push_back(event);
  return 1; // keep listening
}

TEST_F(CacheTest, ThePlainOpenServesAFileAndTheCallbackHearsWhatIsAlreadyReached) {
  std::string bytes = pattern(3000);
  writeFile("p.bin", bytes);
  Url *url = UrlOf("file://localhost/p.bin");
  File *f = nullptr;
  ASSERT_EQ(fs_createFcb(url, &f), 0);
  f->context = ctx;
  f->slot = Fs_Slot_Cache;
  uint32_t granted = 0;
  ASSERT_EQ(CacheFss_open(f, url, File_Mode_Read, &granted, ctx, 2), 0);
  Url_destroy(url);
  f->mode = granted;
  EXPECT_EQ(granted, 0x40000011u);
  int err = 0;
  EXPECT_EQ(readRest(f, 1000, &err), bytes);
  EXPECT_EQ(err, 0);
  // Everything is there: the wanted events already reached arrive at once,
  // lowest first; unwanted ones do not.
  nonBlockEvents.clear();
  uint32_t reached = CacheFss_status(f);
  CacheFss_SinkNonBlock_setCallback(f, recordEvent, nullptr, reached & ~1u);
  std::vector<uint32_t> expected;
  for (uint32_t bit = 2; bit != 0 && bit <= reached; bit <<= 1)
    if (reached & bit) expected.push_back(bit);
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(nonBlockEvents, expected);
  EXPECT_EQ(File_close(f), 0);
}

TEST_F(CacheTest, AReadOfTenBytesFetchesUpToTheNext1024AndReadersOfAnUnfinishedEntryGetCopies) {
  std::string bytes = pattern(5000);
  writeFile("b.bin", bytes);
  File *f = nullptr;
  ASSERT_EQ(openCached("b.bin", &f), 0);
  const unsigned char *data;
  size_t n;
  ASSERT_EQ(File_read(f, 10, &data, &n), 0);
  CacheFss_Entry *e = entryOf(f);
  EXPECT_EQ(stored(e), 1024u);
  EXPECT_EQ(n, 10u);
  EXPECT_EQ(std::string((const char *)data, 10), bytes.substr(0, 10));
  // Unfinished: the loan is a copy, the position cannot be asked meanwhile.
  EXPECT_NE(((CacheFss_UserHandle *)f->serviceHandle)->loanCopy, nullptr);
  uint64_t pos;
  EXPECT_EQ(File_getPos(f, &pos), File_Err_LoanOut);
  EXPECT_EQ(File_read(f, 10, &data, &n), File_Err_LoanOut);
  ASSERT_EQ(File_readDone(f, 10), 0);
  EXPECT_EQ(File_readDone(f, 0), File_Err_NoLoan);

  // A duplicate shares the entry and starts at 0.
  File *g = nullptr;
  ASSERT_EQ(File_duplicateHandle(f, &g), 0);
  EXPECT_EQ(entryOf(g), e);
  ASSERT_EQ(File_read(g, 2000, &data, &n), 0);
  EXPECT_EQ(stored(e), 2048u);
  EXPECT_EQ(std::string((const char *)data, n), bytes.substr(0, 2000));
  EXPECT_NE(((CacheFss_UserHandle *)g->serviceHandle)->loanCopy, nullptr);
  ASSERT_EQ(File_readDone(g, n), 0);

  // Whole content known: complete objects are read in place.
  void *value = nullptr;
  ASSERT_EQ(File_getInfo(f, File_Info_KnownLength, &value), 0);
  EXPECT_EQ(*(uint64_t *)value, 5000u);
  ASSERT_EQ(File_setPos(f, 4990), 0);
  ASSERT_EQ(File_read(f, 100, &data, &n), 0);
  EXPECT_EQ(n, 10u);
  EXPECT_EQ(((CacheFss_UserHandle *)f->serviceHandle)->loanCopy, nullptr);
  EXPECT_EQ(std::string((const char *)data, n), bytes.substr(4990));
  ASSERT_EQ(File_readDone(f, n), 0);
  EXPECT_EQ(File_setPos(f, 5000), 0);
  EXPECT_EQ(File_setPos(f, 5001), File_Err_Seek);
  EXPECT_EQ(File_setPos(f, 1ull << 32), File_Err_Seek);
  ASSERT_EQ(File_read(f, 100, &data, &n), 0);
  EXPECT_EQ(n, 0u);
  ASSERT_EQ(File_readDone(f, 0), 0);
  EXPECT_EQ(File_close(g), 0);
  EXPECT_EQ(File_close(f), 0);
}

TEST_F(CacheTest, ALimitKeepsEntriesAndAFreshCopyIsReadWithoutTheSource) {
  cache()->policy->memory.maxBytes = 100000;
  std::string bytes = pattern(3000);
  writeFile("c.bin", bytes);
  File *f = nullptr;
  ASSERT_EQ(openCached("c.bin", &f), 0);
  int err;
  EXPECT_EQ(readRest(f, 4096, &err), bytes);
  EXPECT_EQ(File_close(f), 0);
  EXPECT_TRUE(cached("c.bin"));
  EXPECT_EQ(cache()->policy->memory.totalBytes, 3000u);
  EXPECT_EQ(cache()->policy->memory.entryCount, 1);

  // The source is gone. Local addresses are never fresh on their own (only
  // network schemes get a lifetime), so the entry is revalidated and the
  // gone source fails the open; preferring the cached copy serves it.
  ASSERT_EQ(remove((dir + "/c.bin").c_str()), 0);
  EXPECT_EQ(openCached("c.bin", &f), File_Err_Open);
  EXPECT_TRUE(cached("c.bin")); // a failed open leaves the found entry cached
  ASSERT_EQ(openCached("c.bin", &f, 0x40), 0);
  EXPECT_EQ(readRest(f, 4096, &err), bytes);
  EXPECT_EQ(err, 0);
  // While in use the entry is not accounted.
  EXPECT_EQ(cache()->policy->memory.totalBytes, 0u);
  EXPECT_EQ(File_close(f), 0);
  EXPECT_EQ(cache()->policy->memory.totalBytes, 3000u);

  // Clearing while a file is open: that file keeps reading, a new open
  // fetches again (and fails: the source is gone).
  ASSERT_EQ(openCached("c.bin", &f, 0x40), 0);
  CacheFss_clearCache(ctx);
  EXPECT_FALSE(cached("c.bin"));
  File *g = nullptr;
  EXPECT_EQ(openCached("c.bin", &g), File_Err_Open);
  EXPECT_EQ(readRest(f, 4096, &err), bytes);
  EXPECT_EQ(File_close(f), 0);
  EXPECT_FALSE(cached("c.bin"));
}

TEST_F(CacheTest, KeepingAnEntryEvictsTheLeastRecentlyUsedUntilTheTotalFits) {
  cache()->policy->memory.maxBytes = 5000;
  for (const char *name : {"1.bin", "2.bin", "3.bin"}) {
    writeFile(name, pattern(2000, name[0]));
    File *f = nullptr;
    ASSERT_EQ(openCached(name, &f), 0);
    ASSERT_EQ(CacheFss_bufferAll(f), 0);
    ASSERT_EQ(File_close(f), 0);
  }
  EXPECT_FALSE(cached("1.bin"));
  EXPECT_TRUE(cached("2.bin"));
  EXPECT_TRUE(cached("3.bin"));
  EXPECT_EQ(cache()->policy->memory.totalBytes, 4000u);
  // An entry larger than the limit is dropped at its release.
  writeFile("big.bin", pattern(6000));
  File *f = nullptr;
  ASSERT_EQ(openCached("big.bin", &f), 0);
  ASSERT_EQ(CacheFss_bufferAll(f), 0);
  ASSERT_EQ(File_close(f), 0);
  EXPECT_FALSE(cached("big.bin"));
  EXPECT_TRUE(cached("2.bin"));
}

TEST_F(CacheTest, BytesTheCacheManagerTookAreFetchedAgain) {
  cache()->policy->memory.maxBytes = 100000;
  writeFile("d.bin", pattern(4000));
  File *f = nullptr;
  ASSERT_EQ(openCached("d.bin", &f), 0);
  ASSERT_EQ(CacheFss_bufferAll(f), 0);
  ASSERT_EQ(File_close(f), 0);
  EXPECT_GE(CacheMan_getAvailableMemory(ctx), 4000);
  // Every allocation now first evicts what it can.
  CacheMan_setMinimalMemory(1);
  void *p = Pal_Mem_malloc(16);
  CacheMan_setMinimalMemory(0);
  Pal_Mem_free(p);
  EXPECT_EQ(CacheMan_getAvailableMemory(ctx), 0);
  ASSERT_EQ(remove((dir + "/d.bin").c_str()), 0);
  // The entry is found without bytes, so the Url is fetched again.
  EXPECT_EQ(openCached("d.bin", &f), File_Err_Open);
  EXPECT_FALSE(cached("d.bin"));
}

TEST_F(CacheTest, AppendingPastTheAnnouncedLengthStoresItAndReportsTheSurplus) {
  CacheFss_Entry *e = nullptr;
  ASSERT_EQ(CacheFss_Entry_create(cache(), nullptr, &e, nullptr), 0);
  e->size = 4;
  ASSERT_EQ(CacheFss_Entry_setSubCache(e, &cache()->memoryStore, &cache()->policy->memory), 0);
  const unsigned char ten[] = "0123456789";
  EXPECT_EQ(CacheFss_Data_append(e, ten, 10), CacheFss_Err_Surplus);
  EXPECT_EQ(stored(e), 4u);
  EXPECT_EQ(CacheFss_Data_append(e, ten, 10), CacheFss_Err_Surplus);
  EXPECT_EQ(stored(e), 4u);
  EXPECT_EQ(CacheFss_Data_append(e, ten, 0), 0);
  CacheFss_Cache_releaseEntryLock(e);
}

TEST_F(CacheTest, AStoreDestroyedDuringAReadLoanStaysValidUntilTheLoanEnds) {
  CacheFss_Cache *c = cache();
  CacheFss_StoreObject *o = nullptr;
  ASSERT_EQ(c->memoryStore.createObject(c, &o, 1), 0);
  ASSERT_EQ(o->ops->allocate(o, c, 8, 8, 1), 0);
  ASSERT_EQ(o->ops->append(o, ctx, (const unsigned char *)"abcdefgh", 8), 0);
  o->ops->setReadOnly(o, 1);
  uint32_t n = 0;
  const unsigned char *data = nullptr;
  unsigned char *copy = nullptr;
  ASSERT_EQ(o->ops->read(o, ctx, 2, 3, &n, &data, &copy), 0);
  EXPECT_EQ(copy, nullptr); // complete: in place, everything from 2
  EXPECT_EQ(n, 6u);
  o->ops->takeReference(c, o);
  o->ops->destroyObject(o, c, 0);
  EXPECT_EQ(std::string((const char *)data, n), "cdefgh"); // still there (the sanitizer checks)
  o->ops->readDone(o, &copy);
  o->ops->dropReference(o, c); // frees it
}

TEST_F(CacheTest, TheMemoryStoreOnlyAnswersTheManagersQuestion) {
  CacheFss_Cache *c = cache();
  CacheFss_StoreObject *o = nullptr;
  ASSERT_EQ(c->memoryStore.createObject(c, &o, 0), 0); // nobody holds it: evictable
  ASSERT_EQ(o->ops->allocate(o, c, 100, 100, 1), 0);
  EXPECT_EQ(CacheMan_getAvailableMemory(ctx), 100);
  // The asking value frees nothing.
  CacheMan_lock(ctx);
  CacheMan_unlock(ctx);
  EXPECT_EQ(o->ops->getBufferSize(o), 100u);
  // A claim of an evicted object reports it lost.
  CacheMan_setMinimalMemory(1);
  void *p = Pal_Mem_malloc(16);
  CacheMan_setMinimalMemory(0);
  Pal_Mem_free(p);
  EXPECT_EQ(o->ops->incEntryRefCount(o, c), 0); // and frees it
}

TEST_F(CacheTest, ClosingWithALoanOutStillClosesAndReportsIt) {
  writeFile("e.bin", pattern(100));
  File *f = nullptr;
  ASSERT_EQ(openCached("e.bin", &f), 0);
  const unsigned char *data;
  size_t n;
  ASSERT_EQ(File_read(f, 10, &data, &n), 0);
  EXPECT_EQ(File_close(f), File_Err_LoanOut);
  EXPECT_FALSE(cached("e.bin"));
}

TEST_F(CacheTest, InformationAndHeadersOfACachedFile) {
  writeFile("f.txt", "hello");
  File *f = nullptr;
  ASSERT_EQ(openCached("f.txt", &f), 0);
  void *value = nullptr;
  ASSERT_EQ(File_getInfo(f, File_Info_HttpStatus, &value), 0);
  EXPECT_EQ(*(int32_t *)value, 200);
  ASSERT_EQ(File_getInfo(f, File_Info_SuggestedName, &value), 0);
  ASSERT_NE(value, nullptr);
  Pal_Mem_free(value);
  EXPECT_EQ(File_getInfo(f, File_Info_StatusText, &value), File_Err_NotSupported);
  EXPECT_EQ(File_getInfo(f, 0x12345, &value), File_Err_NotSupported);
  EXPECT_EQ(File_setInfo(f, 99, nullptr), File_Err_UnknownSetItem);
  EXPECT_EQ(File_setInfo(f, File_Set_LargeBlocks, nullptr), 0);
  const char *header = nullptr;
  EXPECT_EQ(File_getHeader(f, "X-Image:", &header), 0);
  EXPECT_EQ(header, nullptr);
  EXPECT_EQ(File_getHeader(f, "Content-Type:", &header), 0);
  EXPECT_EQ(header, nullptr);
  EXPECT_EQ(File_NonBlock_status(f), 15u);
  uint32_t bytes = 0;
  EXPECT_EQ(File_NonBlock_available(f, &bytes), 0);
  EXPECT_EQ(bytes, 5u);
  // Item 4 makes what arrived so far the whole content.
  EXPECT_EQ(File_setInfo(f, File_Set_LinkToCache, nullptr), 0);
  EXPECT_TRUE(cached("f.txt"));
  EXPECT_EQ(File_close(f), 0);
}

TEST_F(CacheTest, APostRequestNeverFindsAnEntry) {
  cache()->policy->memory.maxBytes = 100000;
  writeFile("g.bin", pattern(10));
  File *f = nullptr;
  ASSERT_EQ(openCached("g.bin", &f), 0);
  ASSERT_EQ(CacheFss_bufferAll(f), 0);
  ASSERT_EQ(File_close(f), 0);
  Url *url = UrlOf("file://localhost/g.bin");
  EXPECT_NE(CacheFss_Cache_findEntry(cache(), url), nullptr);
  Url_setMethod(url, 1);
  EXPECT_EQ(CacheFss_Cache_findEntry(cache(), url), nullptr);
  EXPECT_EQ(CacheFss_checkForEntry(ctx, url, 0), 0);
  Url_destroy(url);
  CacheFss_Cache_destroyEntry(nullptr);
  CacheFss_StringRef_destroy(nullptr);
}

// ---- The persistent store and its index.

class CachePersist : public CacheTest {
protected:
  void SetUp() override {
    CacheTest::SetUp();
    cache()->policy->persistent.maxBytes = 1 << 20;
  }

  // An entry for a remote address, filled and linked as a finished fetch
  // leaves it, then released (kept by the persistent sub-cache).
  void addRemote(const char *text, const std::string &bytes, int noCache = 0) {
    Url *url = UrlOf(text);
    CacheFss_Entry *e = nullptr;
    ASSERT_EQ(CacheFss_Entry_create(cache(), url, &e, nullptr), 0);
    Url_destroy(url);
    e->size = bytes.size();
    e->status = 200;
    e->noCache = noCache;
    e->responseTime = e->requestTime;
    CacheFss_Meta_calculateDerivedMetaData(e);
    CacheFss_Policy *p = cache()->policy;
    ASSERT_EQ(p->decideWhichSubCaches(p, e), 0);
    ASSERT_EQ(CacheFss_Data_append(e, (const unsigned char *)bytes.data(), (uint32_t)bytes.size()), 0);
    CacheFss_Cache_linkEntry(e);
    CacheFss_Cache_releaseEntryLock(e);
  }

  bool cachedUrl(const char *text) {
    Url *url = UrlOf(text);
    bool found = CacheFss_checkForEntry(ctx, url, 0) != 0;
    Url_destroy(url);
    return found;
  }

  // The cache as a restart finds it: a new cache with the same policy
  // limits, reading the index.
  void restart() {
    Fs_finalise(ctx, registrar);
    ASSERT_EQ(Fs_initialise(ctx, registrar), 0);
    cache()->policy->persistent.maxBytes = 1 << 20;
  }

  std::string cacheDir() { return dir + "/cache/"; }
  int countDataFiles() {
    std::string cmd = "ls " + cacheDir() + " | grep -c '^[0-9a-f]*\\.dat$' > " + dir + "/count.txt";
    if (system(cmd.c_str()) == -1) return -1;
    FILE *f = fopen((dir + "/count.txt").c_str(), "r");
    int n = -1;
    if (f != nullptr) {
      if (fscanf(f, "%d", &n) != 1) n = -1;
      fclose(f);
    }
    return n;
  }
};

TEST_F(CachePersist, EntriesSurviveARestartThroughTheIndex) {
  std::string one = pattern(3000, 1), two = pattern(100, 2);
  addRemote("http://example.test/one", one);
  addRemote("http://example.test/two", two);
  EXPECT_EQ(countDataFiles(), 2);
  Url *first = UrlOf("http://example.test/one");
  CacheFss_Entry *e = CacheFss_Cache_findEntry(cache(), first);
  Url_destroy(first);
  ASSERT_NE(e, nullptr);
  EXPECT_NE(e->slots[1].object, nullptr);
  restart();
  EXPECT_FALSE(cachedUrl("http://example.test/one"));
  ASSERT_EQ(Fs_loadCache(ctx), 0);
  EXPECT_TRUE(cachedUrl("http://example.test/one"));
  EXPECT_TRUE(cachedUrl("http://example.test/two"));
  EXPECT_EQ(cache()->policy->persistent.totalBytes, 3100u);
  // The bytes come back through the file store.
  Url *url = UrlOf("http://example.test/one");
  int fresh = 0, revalidatable = 0;
  e = CacheFss_Cache_findEntryCheck(cache(), url, 0, &fresh, &revalidatable, 5);
  Url_destroy(url);
  ASSERT_NE(e, nullptr);
  CacheFss_StoreObject *o = e->slots[1].object;
  ASSERT_NE(o, nullptr);
  std::string back;
  for (uint32_t at = 0; at < o->ops->getBuffered(o);) {
    uint32_t n = 0;
    const unsigned char *data;
    unsigned char *copy;
    ASSERT_EQ(o->ops->read(o, ctx, at, 4096, &n, &data, &copy), 0);
    ASSERT_GT(n, 0u);
    back.append((const char *)data, n);
    o->ops->readDone(o, &copy);
    at += n;
  }
  EXPECT_EQ(back, one);
  CacheFss_Cache_releaseEntryLock(e);
}

TEST_F(CachePersist, NoStorePrivateAndCredentialedResponsesAreNeverPersisted) {
  addRemote("http://example.test/secret", pattern(50), 1);
  addRemote("http://user:pw@example.test/login", pattern(50));
  EXPECT_EQ(countDataFiles(), 0);
  restart();
  EXPECT_EQ(Fs_loadCache(ctx), File_Err_Open); // no index was ever written
  EXPECT_FALSE(cachedUrl("http://example.test/secret"));
  EXPECT_FALSE(cachedUrl("http://user:pw@example.test/login"));
}

TEST_F(CachePersist, TruncatedDataFilesAreDroppedOnLoad) {
  addRemote("http://example.test/cut", pattern(500));
  addRemote("http://example.test/whole", pattern(500, 3));
  restart();
  // Cut one data file short.
  std::string cmd = "cd " + cacheDir() + " && for f in $(ls | grep -v index | head -1); do truncate -s 10 $f; done";
  ASSERT_EQ(system(cmd.c_str()), 0);
  ASSERT_EQ(Fs_loadCache(ctx), 0);
  int kept = cachedUrl("http://example.test/cut") + cachedUrl("http://example.test/whole");
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(countDataFiles(), 1); // the cut one was deleted
}

TEST_F(CachePersist, RecordsNamingAPathOutsideTheFolderAreRefusedAndTouchNothing) {
  // A victim file beside the cache folder and one elsewhere.
  writeFile("victim.dat", "keep me", false);
  ASSERT_EQ(mkdir(cacheDir().c_str(), 0700), 0);
  struct Case {
    const char16_t *name;
  } cases[] = {{u"../victim.dat"}, {u"/tmp/victim.dat"}, {u"file://localhost/victim.dat"},
               {u"12ab.txt"},      {u"ABCD.dat"},        {u"123456789.dat"}, {u".dat"}};
  std::vector<CacheFss_IndexRecord> records;
  const char16_t *url = u"http://example.test/x";
  uint16_t *flat = nullptr;
  size_t flatSize = 0;
  Url *u = UrlOf("http://example.test/x");
  ASSERT_EQ(Url_flatten(u, &flat, &flatSize), 0);
  Url_destroy(u);
  (void)url;
  for (const Case &c : cases) {
    CacheFss_IndexRecord r;
    memset(&r, 0, sizeof r);
    r.date = r.lastModified = r.expires = 0xFFFFFFFF;
    r.age = r.maxAge = -1;
    r.dataLength = 7;
    r.size = 7;
    r.chunk[CacheFss_Chunk_DataUrl] = (const uint8_t *)c.name;
    r.chunkLength[CacheFss_Chunk_DataUrl] = CacheFss_Index_uBufLen((const uint16_t *)c.name);
    r.chunk[CacheFss_Chunk_Url] = (const uint8_t *)flat;
    r.chunkLength[CacheFss_Chunk_Url] = (uint32_t)flatSize;
    records.push_back(r);
  }
  Url *index = UrlOf(("file://localhost/cache/index.dat"));
  Url *backup = UrlOf(("file://localhost/cache/index-bak.dat"));
  ASSERT_EQ(CacheFss_Index_writeFile(ctx, index, backup, records.data(), records.size()), 0);
  Url_destroy(index);
  Url_destroy(backup);
  Pal_Mem_free(flat);
  ASSERT_EQ(Fs_loadCache(ctx), 0);
  EXPECT_FALSE(cachedUrl("http://example.test/x"));
  struct stat st;
  EXPECT_EQ(stat((dir + "/victim.dat").c_str(), &st), 0);
}

TEST_F(CachePersist, NothingIsWrittenWhileThePersistentLimitIsZero) {
  cache()->policy->persistent.maxBytes = 0;
  addRemote("http://example.test/mem", pattern(50));
  struct stat st;
  EXPECT_NE(stat((cacheDir() + "index.dat").c_str(), &st), 0);
  EXPECT_EQ(countDataFiles(), 0);
}

} // namespace

// ---- Temporary files, copying and one-shot requests.

namespace {

std::string pathOf(const Url *url) {
  char *text = Url_toUtf8String(url, Url_All);
  std::string s = text != nullptr ? text : "";
  Pal_Mem_free(text);
  return s;
}

TEST_F(CacheTest, TemporaryFilesAreCreatedAndAnExistingOneIsNeverReused) {
  ASSERT_EQ(mkdir((dir + "/tmp").c_str(), 0700), 0);
  const uint16_t *folder = (const uint16_t *)u"/tmp";
  const uint16_t *prefix = (const uint16_t *)u"doc";
  Pal_srand(42);
  Url *first = nullptr;
  ASSERT_EQ(File_getTempUrl(ctx, folder, prefix, &first), 0);
  std::string name = pathOf(first);
  EXPECT_EQ(name.rfind("file://localhost/tmp/doc", 0), 0u) << name;
  // The file exists (empty); give it content, then draw the same number.
  std::string local = dir + name.substr(strlen("file://localhost"));
  struct stat st;
  ASSERT_EQ(stat(local.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  FILE *f = fopen(local.c_str(), "wb");
  fputs("keep", f);
  fclose(f);
  Pal_srand(42);
  Url *second = nullptr;
  ASSERT_EQ(File_getTempUrl(ctx, folder, prefix, &second), 0);
  EXPECT_NE(pathOf(second), name);
  ASSERT_EQ(stat(local.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 4);
  Url_destroy(first);
  Url_destroy(second);
  // A folder that does not exist gives no name, and says so as a file
  // error rather than a shortage of memory.
  Url *none = nullptr;
  EXPECT_EQ(File_getTempUrl(ctx, (const uint16_t *)u"/absent", prefix, &none), File_Err_Open);
  EXPECT_EQ(none, nullptr);
}

// A temporary beside a target lies in the target's folder on the target's
// own address: a private address outside the engine's folder, a folder
// other than the data directory, a folder name outside the BMP.
TEST_F(CacheTest, TemporaryFilesBesideATargetUseTheTargetsAddress) {
  ASSERT_EQ(mkdir((dir + "/other").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir + "/\xF0\x9F\x98\x80").c_str(), 0700), 0);
  const struct {
    std::string text;
    bool isPrivate;
    std::string folder; // on the host
  } cases[] = {
      {"file://localhost/other/target.doc", false, dir + "/other"},
      {"file://root" + EncodePath(dir) + "/other/target.doc", true, dir + "/other"},
      {"/\xF0\x9F\x98\x80/t.doc", false, dir + "/\xF0\x9F\x98\x80"}, // a file name

      {"file://localhost/t.doc?x#y", false, dir},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    Url *target = c.isPrivate ? Url_createPrivate(U16(c.text.c_str())) : UrlOf(c.text.c_str());
    if (c.text[0] == '/') {
      Url_destroy(target);
      ASSERT_EQ(Url_fromFilename(c.text.c_str(), &target, 1), 0);
    }
    ASSERT_NE(target, nullptr);
    Url *temp = nullptr;
    ASSERT_EQ(File_getTempUrlBeside(ctx, target, (const uint16_t *)u"save", &temp), 0);
    EXPECT_EQ(Url_isPrivate(temp) != 0, c.isPrivate);
    uint16_t *local = nullptr;
    ASSERT_EQ(File_getLocalFilename(temp, &local, ctx), 0);
    std::string path;
    for (const uint16_t *p = local; *p != 0; p++) path += (char)*p;
    Pal_Mem_free(local);
    char *text = Url_toUtf8String(temp, Url_All);
    std::string name = text;
    Pal_Mem_free(text);
    size_t slash = name.rfind('/');
    EXPECT_EQ(name.compare(slash + 1, 4, "save"), 0) << name;
    EXPECT_EQ(name.find_first_of("?#"), std::string::npos) << name;
    // The file is there, empty, in the target's folder.
    std::string host = c.folder + "/" + name.substr(slash + 1);
    struct stat st;
    EXPECT_EQ(stat(host.c_str(), &st), 0) << host;
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(File_delete(ctx, temp), 0);
    Url_destroy(temp);
    Url_destroy(target);
  }
  // A target whose folder is missing gets a file error, not a shortage of
  // memory, and no Url.
  Url *target = UrlOf("file://localhost/absent/target.doc");
  Url *temp = nullptr;
  EXPECT_EQ(File_getTempUrlBeside(ctx, target, (const uint16_t *)u"save", &temp), File_Err_Open);
  EXPECT_EQ(temp, nullptr);
  Url_destroy(target);
}

// A file written beside its target and renamed over it keeps the replaced
// file's permissions; one that replaces nothing gets those of a new file.
TEST_F(CacheTest, ATemporaryRenamedOverItsTargetKeepsTheTargetsMode) {
  mode_t old = umask(022);
  const struct {
    int existing; // -1: no file there yet
    mode_t expect;
  } cases[] = {{-1, 0644}, {0640, 0640}, {0604, 0604}, {0600, 0600}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.existing);
    std::string host = dir + "/kept.doc";
    unlink(host.c_str());
    if (c.existing >= 0) {
      writeFile("kept.doc", "old", false);
      ASSERT_EQ(chmod(host.c_str(), (mode_t)c.existing), 0);
    }
    Url *target = UrlOf("file://localhost/kept.doc");
    Url *temp = nullptr;
    ASSERT_EQ(File_getTempUrlBeside(ctx, target, (const uint16_t *)u"save", &temp), 0);
    File *file = nullptr;
    ASSERT_EQ(File_open(temp, File_Mode_Write, &file, nullptr, ctx), 0);
    EXPECT_EQ(File_fprintf(file, "new"), 3);
    ASSERT_EQ(File_close(file), 0);
    ASSERT_EQ(File_rename(ctx, temp, target), 0);
    struct stat st;
    ASSERT_EQ(stat(host.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.expect);
    EXPECT_EQ(st.st_size, 3);
    Url_destroy(temp);
    Url_destroy(target);
  }
  umask(old);
}

TEST_F(CacheTest, TheTemporaryFolderLiesUnderTheDataDirectory) {
  uint16_t *text = nullptr;
  ASSERT_EQ(File_getBaseTempUrl(ctx, &text), 0);
  EXPECT_EQ(std::u16string((const char16_t *)text), u"file://localhost/tmp/");
  Pal_Mem_free(text);
  EXPECT_EQ(File_getBaseTempUrl(ctx, nullptr), File_Err_BadArgument);
}

TEST_F(CacheTest, SimpleCopyWritesOnlyLocalFiles) {
  std::string bytes = pattern(1000);
  writeFile("from.bin", bytes);
  Url *from = UrlOf("file://localhost/from.bin");
  Url *to = UrlOf("file://localhost/to.bin");
  Url *http = UrlOf("http://example.test/to.bin");
  ASSERT_EQ(File_simpleCopy(ctx, from, to), 0);
  FILE *f = fopen((dir + "/to.bin").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string back(2000, 0);
  back.resize(fread(&back[0], 1, back.size(), f));
  fclose(f);
  EXPECT_EQ(back, bytes);
  EXPECT_EQ(File_simpleCopy(ctx, from, http), File_Err_NotSupported);
  EXPECT_EQ(File_simpleCopy(ctx, nullptr, to), Error_MissingArgument);
  Url_destroy(from);
  Url_destroy(to);
  Url_destroy(http);
}

TEST_F(CacheTest, AOneShotRequestReportsTheServicesAnswer) {
  int status = -1;
  char *body = (char *)1;
  uint32_t length = 7;
  // Without soft threads no fetch can run: offline, with or without a form body.
  EXPECT_EQ(File_postCommand(ctx, "http://example.test/x", nullptr, &status, &body, &length), File_Err_Offline);
  EXPECT_EQ(body, nullptr);
  EXPECT_EQ(length, 0u);
  Multipart_Part form = {(const uint16_t *)u"/tmp/upload.txt", (const uint16_t *)u"upload.txt", nullptr, nullptr, nullptr};
  EXPECT_EQ(File_postCommand(ctx, "http://example.test/x", &form, &status, &body, &length), File_Err_Offline);
  // A local file answers the local status, 200.
  writeFile("answer.txt", "42");
  EXPECT_EQ(File_postCommand(ctx, "file://localhost/answer.txt", nullptr, &status, &body, &length), 0);
  EXPECT_EQ(status, 200);
  ASSERT_NE(body, nullptr);
  EXPECT_STREQ(body, "42");
  EXPECT_EQ(length, 2u);
  Pal_Mem_free(body);
}

} // namespace
