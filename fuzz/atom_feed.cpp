// Fuzzes the Atom reader with untrusted bytes: the feed is fed in chunks
// whose size the first byte picks, and whatever it holds is delivered to a
// handler that checks the texts it is given.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/network/cloud/newsfeed.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return KeldaTest_startEngine(); }

namespace {

size_t touch(const char *s) { return s != nullptr ? strlen(s) : 0; }

int onMeta(void *, const char *title, const char *id, int64_t) {
  touch(title);
  touch(id);
  return 0;
}

int onEntry(void *, const char *title, const char *id, int64_t, const char *link, const char *type, const char *src,
            const char *content) {
  touch(title);
  touch(id);
  touch(link);
  touch(type);
  touch(src);
  touch(content);
  return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 20) return 0;
  size_t chunk = size != 0 ? (size_t)data[0] + 1 : 1;
  Newsfeed *feed = nullptr;
  if (Newsfeed_create(KeldaTest_context(), &feed) != 0) return 0;
  Newsfeed_Handler h = {onMeta, onEntry, nullptr};
  Newsfeed_setHandler(feed, &h);
  if (Newsfeed_begin(feed, "http://127.0.0.1/feeds/a/b.xml") == 0) {
    int err = 0;
    for (size_t at = 1; err == 0 && at < size; at += chunk)
      err = Newsfeed_parse(feed, (const char *)data + at, size - at < chunk ? size - at : chunk, 0);
    if (err == 0) Newsfeed_parse(feed, nullptr, 0, 1);
    if (Newsfeed_complete(feed) && Newsfeed_requestMetaData(feed) == 0) Newsfeed_requestEntryData(feed);
  }
  Newsfeed_destroy(feed);
  return 0;
}
