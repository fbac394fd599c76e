// A cloud listing reply as the cloud folder driver reads it: the input is
// parsed as JSON and written into listing rows both ways, as a storage
// folder (its "contents") and as an online-documents feed (its "entry"
// array, with the folder path map filled as a listing fills it).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/dataproviders/drivers/cloud_driver.h"
#include "libraries/network/cloud/google_docs_fss.h"
#include "libraries/network/cloud/json_parser.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/arraylist.h"

namespace {
void dropRow(void *row) { Single_Row_destroy((Single_Row *)row); }
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return KeldaTest_startEngine(); }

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
  free(text);
  if (tree == nullptr) return 0;
  ArrayListPtr *rows = nullptr;
  if (ArrayListPtr_create(8, 8, dropRow, &rows) == 0) {
    Cloud_storageRows(tree, rows, "api.example.test");
    Any *value = (Any *)Hashtable_search(tree->table, "feed");
    StringMap *feed = value != nullptr && value->kind == Any_Kind_StringMap ? (StringMap *)value->value.pointer : nullptr;
    GoogleDocsFss_PathMap map = {StringMap_create(), nullptr, nullptr};
    Cloud_documentsRows(feed != nullptr ? feed : tree, rows, "/listed", &map, "https://docs.example.test/",
                        "https://sheets.example.test/");
    StringMap_destroy(&map.folders);
    ArrayListPtr_destroy(&rows);
  }
  StringMap_destroy(&tree);
  return 0;
}
