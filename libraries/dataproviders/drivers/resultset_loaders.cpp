#include "libraries/dataproviders/drivers/resultset_loaders.h"

#include <string.h>

#include "libraries/dataproviders/dataprovider.h"
#include "libraries/dataproviders/drivers/sqlite_os.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/containers/arraylist.h"

namespace {

// Steps until a step gives no row; handle(…) is called per row. The
// statement is reset whatever happens.
template <typename Handle> int stepRows(sqlite3_stmt *st, Handle handle) {
  int retries = 0, failure = 0, rc;
  for (;;) {
    rc = sqlite3_step(st);
    if (rc == SQLITE_ERROR) rc = sqlite3_reset(st);
    if (rc == SQLITE_BUSY && retries < 4) {
      sqlite3_sleep(3 << retries);
      retries++;
      continue;
    }
    if (rc != SQLITE_ROW) break;
    retries = 0;
    if ((failure = handle()) != 0) break;
  }
  int reset = sqlite3_reset(st);
  if (failure == 0 && rc == SQLITE_DONE && reset == SQLITE_OK) return 0;
  if (failure == 0) p_kelda_sqlite3_readFailed(sqlite3_db_handle(st), rc != SQLITE_DONE ? rc : reset);
  return failure != 0 ? failure : DataProvider_Err_Statement;
}

Single_Row_Element *appendElement(Single_Row *row) {
  void *p = nullptr;
  if (ArrayListStruct_allocate(row->values, &p) != 0) return nullptr;
  memset(p, 0, sizeof(Single_Row_Element));
  return (Single_Row_Element *)p;
}

char *copyText(const unsigned char *text) {
  const char *t = text != nullptr ? (const char *)text : "";
  size_t n = Pal_strlen(t) + 1;
  char *out = (char *)Pal_Mem_malloc(n);
  if (out != nullptr) memcpy(out, t, n);
  return out;
}

// The value of column i as an element of the given type. 0 or 1.
int fillElement(Single_Row_Element *e, int type, sqlite3_stmt *st, int i) {
  e->type = type;
  switch (type) {
  case SingleRow_Type_String:
    if ((e->data = copyText(sqlite3_column_text(st, i))) == nullptr) {
      e->type = SingleRow_Type_Null;
      return Error_OutOfMemory;
    }
    return 0;
  case SingleRow_Type_Blob: {
    const void *bytes = sqlite3_column_blob(st, i);
    int n = sqlite3_column_bytes(st, i);
    e->word0 = n > 0 ? (uint32_t)n : 0;
    if (n > 0 && bytes != nullptr) {
      if ((e->data = Pal_Mem_malloc((size_t)n)) == nullptr) {
        e->type = SingleRow_Type_Null;
        e->word0 = 0;
        return Error_OutOfMemory;
      }
      memcpy(e->data, bytes, (size_t)n);
    } else {
      e->word0 = 0;
    }
    return 0;
  }
  case SingleRow_Type_Integer: {
    uint64_t v = (uint64_t)sqlite3_column_int64(st, i);
    e->word0 = (uint32_t)v;
    e->word1 = (uint32_t)(v >> 32);
    return 0;
  }
  default:
    return 0;
  }
}

// Builds the first row of an initial load (names and types made as needed).
int loadFirstRow(sqlite3_stmt *st, int32_t rowNumber, Single_Row **names, int32_t *columnCount, int32_t **types,
                 Single_Row **out) {
  *out = nullptr;
  int n = sqlite3_column_count(st);
  if (n > SingleRow_MaxColumns) return DataProvider_Err_Statement;
  if (*columnCount == -1) *columnCount = n;
  else if (*columnCount != n) return DataProvider_Err_Statement;
  bool fillNames = false;
  if (*names == nullptr) {
    if ((*names = Single_Row_create(n, 10)) == nullptr) return Error_OutOfMemory;
    fillNames = true;
  }
  Single_Row *row = ResultSetWindow_newRow(rowNumber, n);
  if (row == nullptr) return Error_OutOfMemory;
  if (*types == nullptr && n > 0) {
    if ((*types = (int32_t *)Pal_Mem_calloc((size_t)n, sizeof(int32_t))) == nullptr) {
      Single_Row_destroy(row);
      return Error_OutOfMemory;
    }
  }
  for (int j = 0; j < n; j++) {
    if (fillNames) {
      Single_Row_Element *name = appendElement(*names);
      if (name == nullptr) {
        Single_Row_destroy(row);
        return Error_OutOfMemory;
      }
      const char *text = sqlite3_column_name(st, j);
      name->type = SingleRow_Type_String;
      if ((name->data = copyText((const unsigned char *)text)) == nullptr) {
        name->type = SingleRow_Type_Null;
        Single_Row_destroy(row);
        return Error_OutOfMemory;
      }
    }
    int32_t &type = (*types)[j];
    if (type == 0 || type == SingleRow_Type_Null) type = sqlite3_column_type(st, j);
    Single_Row_Element *e = appendElement(row);
    if (e == nullptr || fillElement(e, type, st, j) != 0) {
      Single_Row_destroy(row);
      return Error_OutOfMemory;
    }
  }
  *out = row;
  return 0;
}

int batch(sqlite3_stmt *st, ArrayListPtr *loaded, int32_t columnCount, int32_t *types, int32_t parameterCount,
          const int32_t *parameterColumns, ArrayListPtr *newRows, bool down) {
  int size = loaded != nullptr ? ArrayListPtr_size(loaded) : 0;
  if (size == 0) return DataProvider_Err_NoAnchor;
  void *p = nullptr;
  ArrayListPtr_get(loaded, down ? size - 1 : 0, &p);
  Single_Row *anchor = (Single_Row *)p;
  if (anchor == nullptr) return DataProvider_Err_NoAnchor;
  for (int i = 1; i <= parameterCount && parameterColumns != nullptr; i++) {
    int c = parameterColumns[i - 1];
    if (c <= 0) continue;
    int type = 0;
    int err = Single_Row_getTypeOfValue(anchor, c, &type);
    if (err != 0) return err;
    int rc = SQLITE_OK;
    if (type == SingleRow_Type_Integer) {
      int64_t v = 0;
      Single_Row_getLong(anchor, c, &v);
      rc = sqlite3_bind_int64(st, i, v);
    } else if (type == SingleRow_Type_String) {
      int32_t length = 0;
      if ((err = Single_Row_getString(anchor, c, nullptr, &length)) != 0) return err;
      char *text = (char *)Pal_Mem_malloc(length > 0 ? (size_t)length : 1);
      if (text == nullptr) return Error_OutOfMemory;
      text[0] = 0;
      err = Single_Row_getString(anchor, c, text, &length);
      rc = err == 0 ? sqlite3_bind_text(st, i, text, -1, SQLITE_TRANSIENT) : SQLITE_ERROR;
      Pal_Mem_free(text);
    }
    if (rc != SQLITE_OK) {
      sqlite3_reset(st);
      return DataProvider_Err_Bind;
    }
  }
  int32_t number = anchor->rowNumber;
  return stepRows(st, [&]() -> int {
    number += down ? 1 : -1;
    Single_Row *row = nullptr;
    int err = ResultSet_LoadRow(columnCount, types, number, st, &row);
    if (err != 0) return err;
    if ((err = ArrayListPtr_add(newRows, row)) != 0) Single_Row_destroy(row);
    return err;
  });
}

} // namespace

int ResultSet_initialLoad(sqlite3_stmt *statement, int32_t, ArrayListPtr *loadedRows, Single_Row **namesRow,
                          int32_t *loadCounter, int32_t *columnCount, int32_t **columnTypes) {
  if (statement == nullptr || loadedRows == nullptr) return DataProvider_Err_Statement;
  int32_t number = 0;
  return stepRows(statement, [&]() -> int {
    number++;
    *loadCounter = *loadCounter < 0 ? 0 : *loadCounter + 1;
    Single_Row *row = nullptr;
    int err = number == 1 ? loadFirstRow(statement, number, namesRow, columnCount, columnTypes, &row)
                          : ResultSet_LoadRow(*columnCount, *columnTypes, number, statement, &row);
    if (err != 0) return err;
    if ((err = ArrayListPtr_add(loadedRows, row)) != 0) Single_Row_destroy(row);
    return err;
  });
}

int ResultSet_LoadRow(int32_t columnCount, int32_t *columnTypes, int32_t rowNumber, sqlite3_stmt *statement,
                      Single_Row **row) {
  *row = nullptr;
  if (sqlite3_column_count(statement) != columnCount) return DataProvider_Err_Statement;
  Single_Row *r = ResultSetWindow_newRow(rowNumber, columnCount);
  if (r == nullptr) return Error_OutOfMemory;
  for (int i = 0; i < columnCount; i++) {
    int type = columnTypes != nullptr ? columnTypes[i] : SingleRow_Type_Null;
    // A column that was NULL in every row so far takes its type from the
    // first row that has a value.
    if (columnTypes != nullptr && (type == 0 || type == SingleRow_Type_Null)) {
      int own = sqlite3_column_type(statement, i);
      if (own != SQLITE_NULL) columnTypes[i] = type = own;
    }
    Single_Row_Element *e = appendElement(r);
    if (e == nullptr || fillElement(e, type, statement, i) != 0) {
      Single_Row_destroy(r);
      return Error_OutOfMemory;
    }
  }
  *row = r;
  return 0;
}

int ResultSet_loadDown(sqlite3_stmt *statement, ArrayListPtr *loadedRows, int32_t columnCount, int32_t *columnTypes,
                       int32_t parameterCount, const int32_t *parameterColumns, ArrayListPtr *newRows) {
  return batch(statement, loadedRows, columnCount, columnTypes, parameterCount, parameterColumns, newRows, true);
}

int ResultSet_loadUp(sqlite3_stmt *statement, ArrayListPtr *loadedRows, int32_t columnCount, int32_t *columnTypes,
                     int32_t parameterCount, const int32_t *parameterColumns, ArrayListPtr *newRows) {
  return batch(statement, loadedRows, columnCount, columnTypes, parameterCount, parameterColumns, newRows, false);
}

int ResultSet_countResults(sqlite3_stmt *statement, int32_t *count) {
  *count = -1;
  return stepRows(statement, [&]() -> int {
    *count = sqlite3_column_int(statement, 0);
    return 0;
  });
}
