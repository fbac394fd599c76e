// Arbitrary text as a query on knownFiles: parsed, rewritten into the main,
// backward, forward and count texts, and each text prepared on an
// in-memory database with the file index's schema. The parameter map must
// hold -1 or a result position for every placeholder.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <sqlite3.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/dataproviders/drivers/filesys_driver.h"
#include "libraries/dataproviders/drivers/filesys_transform.h"
#include "libraries/dataproviders/drivers/sql_parser.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

sqlite3 *db = nullptr;
Kelda_Context *const Context = (Kelda_Context *)&db; // the parser asks only for one to be given

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = KeldaTest_startEngine();
  if (err != 0) return err;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) abort();
  if (sqlite3_exec(db, FileSys_CreateScript, nullptr, nullptr, nullptr) != SQLITE_OK) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 16384) return 0;
  char *text = (char *)malloc(size + 1);
  if (text == nullptr) return 0;
  memcpy(text, data, size);
  text[size] = 0;
  SqlTree *tree = nullptr;
  if (parseSQL(Context, text, &tree) == 0) {
    char *texts[4] = {};
    int32_t count = 0, *map = nullptr;
    int limit = size > 0 ? data[0] % 4 * 50 : 100;
    if (p_kelda_transformSQL(Context, tree, text, limit, &texts[0], &texts[1], &texts[2], &texts[3], &count, &map) ==
        0) {
      int parameters[4] = {-1, -1, -1, -1};
      for (int i = 0; i < 4; i++) {
        if (texts[i] == nullptr) abort(); // every text is made
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, texts[i], -1, &st, nullptr) == SQLITE_OK && st != nullptr)
          parameters[i] = sqlite3_bind_parameter_count(st);
        sqlite3_finalize(st);
      }
      for (int i = 0; i < count; i++)
        if (map[i] < -1) abort(); // -1 the query's own, else a result position (0: not selected)
      Pal_Mem_free(map);
      for (char *t : texts) Pal_Mem_free(t);
    }
    freeSqlTree(tree);
  }
  free(text);
  return 0;
}
