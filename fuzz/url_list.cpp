// Fuzzes the history's list files and visual-bookmark files with untrusted
// bytes: a list file is read into a URL list (whose thumbnails may then be
// dropped, deleting nothing outside the list's folder), and the same bytes
// are scanned for visual bookmarks.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/dataproviders/history/url_list.h"
#include "libraries/dataproviders/history/vbookmark.h"
#include "libraries/files/file.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/start/file_registrars.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = KeldaTest_startEngine();
  char pattern[] = "/tmp/kelda-fuzz-lists-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  setenv("KELDA_DIRECTORY", pattern, 1);
  Kelda_Context *ctx = KeldaTest_context();
  if (err == 0) err = Fs_initialise(ctx, Fs_Systems_registerLegacy);
  ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"FuzzLists");
  return err;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 17) return 0;
  Kelda_Context *ctx = KeldaTest_context();
  UrlList *list = nullptr;
  if (UrlList_create(ctx, &list, 4, 4, 0) == 0) {
    const uint16_t folder[] = {'t', 'h', 'u', 'm', 'b', 's', 0};
    UrlList_setThumbnailFolder(list, folder);
    UrlList_readBytes(list, data, (uint32_t)size);
    int n = UrlList_getSize(list);
    if (n > 0) UrlList_sortByUrl(list, 1);
    UrlList_setMaxThumbnails(list, 1);
    UrlList_destroy(ctx, &list, 1);
  }
  VBookmark *records = nullptr;
  int count = VBookmark_getBookmarksFromBytes(data, size, &records);
  for (int i = 0; i < count; i++)
    if (records[i].url == nullptr || records[i].title == nullptr) __builtin_trap();
  VBookmark_freeRecords(records, count);
  return 0;
}
