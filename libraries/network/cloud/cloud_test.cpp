// The cloud self-test record; see cloud_test.h.
#include "libraries/network/cloud/cloud_test.h"

#include <string.h>

#include "libraries/files/url.h"
#include "libraries/files/file_path.h"
#include "libraries/network/cloud/json_parser.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"

namespace {

struct Canned {
  int host;
  const char *path;
  int entry;
};

const Canned cannedReplies[] = {
    {FilePath_Host_Documents, "/feeds/default/private/full/folder%3Aroot/contents?alt=json",
     CloudTest_DocumentsRootListing},
    {FilePath_Host_Documents, "/feeds/default/private/full/folder%3Axxxxxxx/contents?alt=json",
     CloudTest_DocumentsFolderListing},
    {FilePath_Host_Documents, "/feeds/metadata/default?alt=json", CloudTest_DocumentsMetadata},
    {FilePath_Host_StorageApi, "/0/account/info?status_in_response=false", CloudTest_StorageAccountInfo},
    {FilePath_Host_StorageApi, "/0/metadata/dropbox?file_limit=10000&list=true&status_in_response=false",
     CloudTest_StorageRootMetadata},
};

// True when text is "https://" host path.
bool isCanned(const char *text, const Canned &c) {
  if (strncmp(text, "https://", 8) != 0) return false;
  char *host = FilePath_serviceHost(nullptr, c.host);
  if (host == nullptr) return false;
  size_t n = strlen(host);
  bool match = strncmp(text + 8, host, n) == 0 && strcmp(text + 8 + n, c.path) == 0;
  Pal_Mem_free(host);
  return match;
}

bool validEntry(int n) { return n >= 0 && n < CloudTest_EntryCount; }

// Parses text into map's "body" and "RESULT"; false on any failure.
bool putReply(StringMap *map, const char *text) {
  JSONParser *parser = nullptr;
  if (JSONParser_create(&parser) != 0) return false;
  StringMap *tree = nullptr;
  bool ok = JSONParser_parse(parser, text, &tree) == 0 && StringMap_putMap(map, "body", tree) == 0 &&
            StringMap_put(map, "RESULT", text) == 0;
  StringMap_destroy(&tree);
  JSONParser_destroy(&parser);
  return ok;
}

} // namespace

int CloudTest_create(void) { return 0; }

void CloudTest_destroy(CloudTest **record) {
  if (record == nullptr || *record == nullptr) return;
  for (CloudTest_Entry &e : (*record)->entries) Pal_Mem_free(e.text);
  Pal_Mem_free(*record);
  *record = nullptr;
}

void CloudTest_check(CloudTest *record, int n, const char *actual) {
  if (record == nullptr || !validEntry(n)) return;
  CloudTest_Entry &e = record->entries[n];
  e.passed = actual != nullptr && e.text != nullptr && strcmp(actual, e.text) == 0;
  if (!e.passed)
    Debug_printf("test %d: expected=\"%s\", got=\"%s\"\n", n, e.text != nullptr ? e.text : "",
                 actual != nullptr ? actual : "");
}

const char *CloudTest_checkAndSet(CloudTest *record, int n, const char *actual) {
  if (record == nullptr || !validEntry(n)) return actual;
  CloudTest_check(record, n, actual);
  return record->entries[n].text;
}

int CloudTest_getResponse(CloudTest *record, const Url *url, StringMap **map) {
  if (map == nullptr) return Error_MissingArgument;
  *map = nullptr;
  if (url == nullptr) return Error_MissingArgument;
  char *text = Url_toUtf8String(url, Url_All);
  if (text == nullptr) return Error_OutOfMemory;
  const char *reply = nullptr;
  for (const Canned &c : cannedReplies)
    if (record != nullptr && isCanned(text, c)) reply = record->entries[c.entry].text;
  Pal_Mem_free(text);
  StringMap *m = StringMap_create();
  if (m == nullptr) return Error_OutOfMemory;
  int err = 0;
  if (reply != nullptr) {
    if (!putReply(m, reply)) {
      StringMap_remove(m, "body");
      StringMap_remove(m, "RESULT");
      if (StringMap_put(m, "ERROR", "unknown") != 0 || StringMap_put(m, "ERROR_CODE", "400") != 0) err = 1;
    }
  } else if (StringMap_put(m, "ERROR", "not found") != 0 || StringMap_put(m, "ERROR_CODE", "404") != 0) {
    err = Error_OutOfMemory;
  }
  if (err != 0) {
    StringMap_destroy(&m);
    return err;
  }
  *map = m;
  return 0;
}
