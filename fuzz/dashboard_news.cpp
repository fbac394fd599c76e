// The dashboard's news list: feed bytes go through the Atom reader, chunked
// as the first byte picks, and every entry it reports joins the news list
// as the news reader keeps it (known ids are not doubled, at most 32
// entries, newest first). After each input the list must hold distinct
// ids in descending time order, no more than the limit, and be freed.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "app/explorer/dashboard/dashboard_news.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/network/cloud/newsfeed.h"
#include "libraries/platform/memory/pal_mem.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return KeldaTest_startEngine(); }

namespace {

int onMeta(void *, const char *, const char *, int64_t) { return 0; }

int onEntry(void *data, const char *title, const char *id, int64_t updated, const char *link, const char *type,
            const char *src, const char *content) {
  UE2FileViewerNewsfeed *list = (UE2FileViewerNewsfeed *)data;
  if (UE2FileViewerNewsfeed_find(list, id) != nullptr) return 0;
  UE2FileViewerNewsfeed_Entry *e =
      UE2FileViewerNewsfeed_newEntry(title, id, (uint64_t)updated, link, type, src, content);
  if (e != nullptr && !UE2FileViewerNewsfeed_keep(list, e)) UE2FileViewerNewsfeed_freeEntry(e);
  return 0;
}

void check(UE2FileViewerNewsfeed *list) {
  int n = 0;
  for (UE2FileViewerNewsfeed_Entry *e = list->entries; e != nullptr; e = e->next, n++) {
    if (e->next != nullptr && e->next->updated > e->updated) __builtin_trap();
    for (UE2FileViewerNewsfeed_Entry *o = e->next; o != nullptr; o = o->next)
      if (e->id != nullptr && o->id != nullptr && strcmp(e->id, o->id) == 0) __builtin_trap();
  }
  if (n != list->entryCount || n > UE2FileViewerNewsfeed_MaxEntries) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 20) return 0;
  size_t chunk = size != 0 ? (size_t)data[0] + 1 : 1;
  UE2FileViewerNewsfeed *list = (UE2FileViewerNewsfeed *)Pal_Mem_calloc(1, sizeof *list);
  if (list == nullptr) return 0;
  Newsfeed *feed = nullptr;
  if (Newsfeed_create(KeldaTest_context(), &feed) == 0) {
    Newsfeed_Handler h = {onMeta, onEntry, list};
    Newsfeed_setHandler(feed, &h);
    if (Newsfeed_begin(feed, "http://127.0.0.1/feeds/news.xml") == 0) {
      int err = 0;
      for (size_t at = 1; err == 0 && at < size; at += chunk)
        err = Newsfeed_parse(feed, (const char *)data + at, size - at < chunk ? size - at : chunk, 0);
      if (err == 0) Newsfeed_parse(feed, nullptr, 0, 1);
      if (Newsfeed_complete(feed)) Newsfeed_requestEntryData(feed);
    }
    Newsfeed_destroy(feed);
  }
  check(list);
  UE2FileViewerNewsfeed_destroy(list);
  return 0;
}
