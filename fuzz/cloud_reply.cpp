// A service's reply text through the cloud clients' readers: parsed into a
// response map and the storage records built from it, and searched as text
// for an entry's edit-media link and for a saved document's address.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/url.h"
#include "libraries/network/cloud/dropbox.h"
#include "libraries/network/cloud/google_docs_fss.h"
#include "libraries/network/cloud/json_parser.h"
#include "libraries/network/cloud/rest_utility.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {
Url *target;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = KeldaTest_startEngine();
  if (err == 0) target = Url_createFromUtf8("https://docs.google.com/Folder/saved.doc");
  return err;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 20) return 0;
  char *text = (char *)malloc(size + 1);
  if (text == nullptr) return 0;
  memcpy(text, data, size);
  text[size] = 0;

  JSONParser *parser = nullptr;
  StringMap *tree = nullptr;
  if (JSONParser_create(&parser) == 0) JSONParser_parse(parser, text, &tree);
  JSONParser_destroy(&parser);
  StringMap_destroy(&tree);

  // The same text as a reply: the response map, then the records.
  StringMap *map = nullptr;
  RESTUtility_parseReply(200, "OK", text, &map);
  DropboxEntry *entry = nullptr;
  if (DropboxEntry_create(map, &entry) == 0) {
    Pal_Mem_free(DropboxEntry_parentPath(entry));
    (void)DropboxEntry_fileName(entry);
    (void)DropboxEntry_pathNoInitialSlash(entry);
  }
  DropboxEntry_destroy(&entry);
  DropboxAccount *account = nullptr;
  DropboxAccount_create(map, &account);
  DropboxAccount_destroy(&account);
  StringMap_destroy(&map);

  Pal_Mem_free(GoogleDocsFss_editMediaLink(text));
  Kelda_Context *ctx = KeldaTest_context();
  GoogleDocsFss_Translate_updateLastSaveAsUrl(ctx, target, "saved.doc", text);
  GoogleDocsFss_Translate_destroy(ctx);
  free(text);
  return 0;
}
