// Fuzzes the capture of response headers (Date, Expires, Age,
// Cache-Control, Pragma, ETag, Last-Modified) through the cache's
// asynchronous source, fed by a scripted fetch: the response is captured,
// its bytes stored, the entry judged under every cache rule, linked and
// released.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "fuzz/fuzz_bytes.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/cache/cache_fss.h"
#include "libraries/files/cache/cache_meta.h"
#include "libraries/start/file_registrars.h"
#include "libraries/files/file_service.h"
#include "libraries/files/file_utils.h"
#include "libraries/files/url.h"
#include "libraries/network/network_fss.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"

namespace {

// The initialiser fills this entry of the service table and the target stamps the same number on
// its response file; the two must agree for queries on that file to reach the script functions.
const uint32_t kSlot = 12;

// The one scripted response, refilled for each input before the entry is opened. scriptGetInfo
// hands out pointers into it, so it must not change while a fetch is being played.
struct Response {
  std::string headers;
  std::string etag;
  uint64_t length;
  int32_t status;
  uint32_t modified;
};
Response response;

// Saved by scriptOpen so that the fuzz target can play the network's part and send the fetch
// events itself.
HttpFss_FetchCallback fetchCallback;
void *fetchData;

int scriptClose(File *) { return 0; }
int scriptGetInfo(File *, uint32_t item, void **value) {
  *value = nullptr;
  switch (item) {
  case File_Info_Length:
    // A length of zero stands for a response that gives none, so an input byte of 0 exercises the
    // unknown-length path.
    if (response.length == 0) return File_Err_UnknownItem;
    *value = &response.length;
    return 0;
  case File_Info_HttpStatus:
    *value = &response.status;
    return 0;
  case File_Info_EntityTag:
    *value = (void *)response.etag.c_str();
    return 0;
  case File_Info_ModificationTime:
    *value = &response.modified;
    return 0;
  default:
    return File_Err_UnknownItem;
  }
}
int scriptGetHeader(File *, const char *name, const char **value) {
  // The scan's result starts at the header's name, so skipping the name leaves the value. A header
  // that is absent gives a null value, yet the call still succeeds.
  const char *line = Fs_httpHeaderScan(response.headers.c_str(), response.headers.size(), name, strlen(name));
  *value = line != nullptr ? line + strlen(name) : nullptr;
  return 0;
}

// Opens nothing: it succeeds with a null file and keeps the callback, and the response arrives
// later as events.
int scriptOpen(Kelda_Context *, const Url *, int, uint32_t, uint32_t, HttpFss_FetchCallback callback, void *data,
               uint32_t, const char *, HttpFss_ProgressCallback, File **file) {
  fetchCallback = callback;
  fetchData = data;
  *file = nullptr;
  return 0;
}

// Takes a length byte modulo 48 and then that many characters, fewer if the input runs out; a
// length byte of 50 asks for 2. Zero bytes become spaces so that the text is not cut short where
// it is read as a C string.
std::string field(FuzzBytes &in) {
  size_t n = in.byte() % 48;
  std::string s;
  for (size_t i = 0; i < n && in.n > 0; i++) {
    char c = (char)in.byte();
    s += c == 0 ? ' ' : c;
  }
  return s;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = KeldaTest_startEngine();
  if (err == 0) err = Fs_initialise(KeldaTest_context(), Fs_Systems_registerLegacy);
  if (err != 0) return err;
  Fss &s = Fs_get(KeldaTest_context())->services[kSlot];
  s.name = "Script";
  s.close = scriptClose;
  s.getInfo = scriptGetInfo;
  s.getHeader = scriptGetHeader;
  // Sends the cache's asynchronous opens to the script in place of the network.
  CacheFss_get(KeldaTest_context())->openAsync = scriptOpen;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  Kelda_Context *ctx = KeldaTest_context();
  CacheFss_Cache *cache = CacheFss_get(ctx);
  FuzzBytes in{data, size};
  cache->flags = in.byte() & 3;
  cache->policy->memory.maxBytes = in.byte() & 1 ? 1 << 16 : 0;
  static const char *const kNames[] = {"Date:", "Expires:", "Age:", "Cache-Control:", "Pragma:", "Last-Modified:"};
  response.headers.clear();
  for (const char *name : kNames) {
    // One input bit decides whether each header is present. The value may itself hold line breaks,
    // so a single field can also produce broken or additional header lines.
    if (in.byte() & 1) response.headers += std::string(name) + " " + field(in) + "\r\n";
  }
  response.etag = field(in);
  response.length = in.byte();
  // Covers 0 to 765 in steps of 3; a byte of 68, for example, gives 204.
  response.status = (int32_t)(in.byte() * 3);
  response.modified = (uint32_t)in.word();
  bool query = in.byte() & 1;

  Url *url = Url_create((const uint16_t *)(query ? u"http://example.test/a?q=1" : u"http://example.test/a"));
  if (url == nullptr) return 0;
  CacheFss_Entry *e = nullptr;
  if (CacheFss_Entry_create(cache, url, &e, &cache->asyncSource) != 0) {
    Url_destroy(url);
    return 0;
  }
  if (e->sourceOps->openSource(e, 0, 1) == 0) {
    File *file = nullptr;
    if (fs_createFcb(url, &file) == 0) {
      // The context and slot make this bare file answer through the script functions when the
      // cache asks for its status, length or headers.
      file->context = ctx;
      file->slot = kSlot;
      HttpFss_FetchEvent record;
      memset(&record, 0, sizeof record);
      record.response = file;
      record.newContent = 1;
      // Start, data and completion are sent in that order, each only if the callback returned
      // nonzero for the one before, so a refusal ends the fetch early.
      if (fetchCallback(nullptr, HttpFss_Event_ResponseStart, fetchData, &record)) {
        std::string bytes = field(in);
        // Cleared between events so that the response and newContent set for the start do not
        // carry over into the data event.
        memset(&record, 0, sizeof record);
        record.data = (const unsigned char *)bytes.data();
        record.count = bytes.size();
        if (fetchCallback(nullptr, HttpFss_Event_Data, fetchData, &record)) {
          memset(&record, 0, sizeof record);
          record.notReusable = in.byte() & 1;
          fetchCallback(nullptr, HttpFss_Event_Complete, fetchData, &record);
        }
      }
      File_close(file);
    }
    for (int rule = 0; rule <= 6; rule++) {
      int fresh = 0, revalidatable = 0;
      CacheFss_Meta_isFresh(cache, e, &fresh, &revalidatable, rule);
      // Two rules have a fixed outcome whatever the headers say: 5 must report the entry both
      // fresh and revalidatable, and 4 must never report it fresh. The others are only run.
      if (rule == 5 && !(fresh && revalidatable)) __builtin_trap();
      if (rule == 4 && fresh) __builtin_trap();
    }
    if (e->pendingLink) CacheFss_Cache_linkEntry(e);
  }
  // Reached also when the source failed to open, because the lock comes with the created entry. It
  // is released before the cache is cleared, after which no entry may remain in the list.
  CacheFss_Cache_releaseEntryLock(e);
  CacheFss_clearCache(ctx);
  Url_destroy(url);
  if (cache->head != nullptr) __builtin_trap();
  return 0;
}
