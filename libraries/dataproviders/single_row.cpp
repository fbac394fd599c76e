/*
 * Keeps one row of typed values in a growable list of elements, where an element's type says how
 * its two 32-bit words and its data pointer are read. Setters fetch their element through
 * elementForSet: a row without a marker grows to the asked column, while one with a marker must
 * already have it and gets its change flags set. The value getters check the type before copying.
 * The macro-made by-name functions first find the column in a second row that holds the names.
 * Type and data must change together, because the type decides whether data is freed.
 */
#include "libraries/dataproviders/dataprovider.h"
#include "libraries/dataproviders/resultset_window.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/containers/arraylist.h"
#include "libraries/strings/text/ustring.h"

namespace {

bool isNullType(int t) { return t >= SingleRow_Type_Null && t <= SingleRow_Type_NullBlob; }

int byName(Single_Row *names, const char *name, int *column) {
  *column = Single_Row_getColumnFromColumnName(names, name);
  return *column < 1 ? DataProvider_Err_RowName : 0;
}

// The element of a set: with a marker it must exist; without one it is
// made (NULLs up to it, that one of type).
int elementForSet(Single_Row *row, int column, int type, Single_Row_Element **out) {
  *out = nullptr;
  if (row == nullptr) return DataProvider_Err_NoColumn;
  if (row->marker == nullptr) {
    // The type is used only if the column is new; an existing element keeps its own, so the
    // setters still have to check e->type afterwards.
    int err = Single_Row_ensureColumn(row, column, type);
    if (err != 0) return err;
  }
  *out = Single_Row_element(row, column);
  return *out == nullptr ? DataProvider_Err_NoColumn : 0;
}

// Flags the element and its row, but only on a row with a marker. Setters call it after the new
// value is in place, so a refused type leaves the flags alone.
void markChanged(Single_Row *row, Single_Row_Element *e) {
  if (row->marker == nullptr) return;
  e->changed = 1;
  row->changed = 1;
}

} // namespace

int SqliteWriteRowFn(void) { return 0; }

// Returns a row holding one reference, or null when the row or its list can't be made. calloc
// leaves marker null, so the setters of a new row may add columns.
Single_Row *Single_Row_create(int initialSize, int growth) {
  Single_Row *row = (Single_Row *)Pal_Mem_calloc(1, sizeof *row);
  if (row == nullptr) return nullptr;
  row->references = 1;
  if (ArrayListStruct_create(initialSize < 0 ? 0 : initialSize, growth > 0 ? growth : 10,
                             (int)sizeof(Single_Row_Element), Single_Row_destroyElementStruct,
                             &row->values) != 0) {
    Pal_Mem_free(row);
    return nullptr;
  }
  return row;
}

// Gives back one reference. With references at 2, the first call only lowers it to 1 and the
// second frees the list and the row.
void Single_Row_destroy(Single_Row *row) {
  if (row == nullptr || --row->references > 0) return;
  ArrayListStruct_destroy(&row->values);
  Pal_Mem_free(row);
}

int Single_Row_size(const Single_Row *row) {
  return row != nullptr && row->values != nullptr ? ArrayListStruct_size(row->values) : 0;
}

// Columns count from 1 and list positions from 0, so column 3 is position 2. A null result is what
// callers report as DataProvider_Err_NoColumn.
Single_Row_Element *Single_Row_element(const Single_Row *row, int column) {
  if (row == nullptr || row->values == nullptr || column < 1) return nullptr;
  void *p = nullptr;
  ArrayListStruct_getPtr(row->values, column - 1, &p);
  return (Single_Row_Element *)p;
}

int Single_Row_getInt(Single_Row *row, int column, int32_t *value) {
  Single_Row_Element *e = Single_Row_element(row, column);
  if (e == nullptr) return DataProvider_Err_NoColumn;
  if (e->type != SingleRow_Type_Integer) return DataProvider_Err_RowType;
  if (value != nullptr) *value = (int32_t)e->word0;
  return 0;
}

int Single_Row_getLong(Single_Row *row, int column, int64_t *value) {
  Single_Row_Element *e = Single_Row_element(row, column);
  if (e == nullptr) return DataProvider_Err_NoColumn;
  if (e->type != SingleRow_Type_Integer) return DataProvider_Err_RowType;
  // word1 is widened before the shift, since shifting a 32-bit value by 32 is undefined. With
  // word1 = 1 and word0 = 5 the result is 4294967296 + 5 = 4294967301.
  if (value != nullptr) *value = (int64_t)(((uint64_t)e->word1 << 32) | e->word0);
  return 0;
}

int Single_Row_getTypeOfValue(Single_Row *row, int column, int *type) {
  Single_Row_Element *e = Single_Row_element(row, column);
  if (e == nullptr) return DataProvider_Err_NoColumn;
  if (type != nullptr) *type = e->type;
  return 0;
}

int Single_Row_isNull(Single_Row *row, int column, int *flag) {
  Single_Row_Element *e = Single_Row_element(row, column);
  if (e == nullptr) return DataProvider_Err_NoColumn;
  if (flag != nullptr) *flag = isNullType(e->type) ? 1 : 0;
  return 0;
}

// The text of an element of a given type: 0, or -1 for a type without text.
static int textOf(const Single_Row_Element *e, int type, char *buffer, int32_t *length) {
  // Room for the longest 32-bit value, -2147483648: 11 characters and the terminator.
  char digits[16];
  const char *text;
  if (type == SingleRow_Type_String) {
    text = e->data != nullptr ? (const char *)e->data : "";
  } else if (type == SingleRow_Type_Integer) {
    usnprintfchar(digits, sizeof digits, "%d", (int32_t)e->word0);
    text = digits;
  } else if (type >= SingleRow_Type_NullString && type <= SingleRow_Type_NullBlob) {
    text = "";
  } else {
    return -1;
  }
  // The length counts the terminator, so 42 gives 3 and a null string gives 1. It is written and
  // never read, so a buffer must already have that much room; a call with a null buffer tells the
  // size first.
  size_t n = Pal_strlen(text) + 1;
  if (buffer != nullptr) memcpy(buffer, text, n);
  if (length != nullptr) *length = (int32_t)n;
  return 0;
}

static int blobOf(const Single_Row_Element *e, int type, int32_t *length, void *buffer) {
  if (type == SingleRow_Type_Blob) {
    if (buffer != nullptr && e->word0 > 0 && e->data != nullptr) memcpy(buffer, e->data, e->word0);
    if (length != nullptr) *length = (int32_t)e->word0;
    return 0;
  }
  if (type >= SingleRow_Type_NullString && type <= SingleRow_Type_NullBlob) {
    if (length != nullptr) *length = 0;
    return 0;
  }
  return -1;
}

int Single_Row_getString(Single_Row *row, int column, char *buffer, int32_t *length) {
  Single_Row_Element *e = Single_Row_element(row, column);
  if (e == nullptr) return DataProvider_Err_NoColumn;
  return textOf(e, e->type, buffer, length) != 0 ? DataProvider_Err_RowType : 0;
}

int Single_Row_getBlob(Single_Row *row, int column, int32_t *length, void *buffer) {
  Single_Row_Element *e = Single_Row_element(row, column);
  if (e == nullptr) return DataProvider_Err_NoColumn;
  return blobOf(e, e->type, length, buffer) != 0 ? DataProvider_Err_RowType : 0;
}

int Single_Row_setInt(Single_Row *row, int column, int32_t value) {
  Single_Row_Element *e = nullptr;
  int err = elementForSet(row, column, SingleRow_Type_Integer, &e);
  if (err != 0) return err;
  // With a marker the element must already be an Integer; without one a NullInteger is taken too
  // and becomes an Integer below.
  if (row->marker != nullptr ? e->type != SingleRow_Type_Integer
                             : e->type != SingleRow_Type_Integer && e->type != SingleRow_Type_NullInteger)
    return DataProvider_Err_RowType;
  e->type = SingleRow_Type_Integer;
  e->word0 = (uint32_t)value;
  markChanged(row, e);
  return 0;
}

int Single_Row_setLong(Single_Row *row, int column, int64_t value) {
  if (row != nullptr && row->marker == nullptr) return 0;
  Single_Row_Element *e = nullptr;
  int err = elementForSet(row, column, SingleRow_Type_Integer, &e);
  if (err != 0) return err;
  if (e->type != SingleRow_Type_Integer) return DataProvider_Err_RowType;
  // Splits the value into the halves that Single_Row_getLong joins again. A negative number keeps
  // its bits: -2 is stored as 0xFFFFFFFE and 0xFFFFFFFF.
  e->word0 = (uint32_t)(uint64_t)value;
  e->word1 = (uint32_t)((uint64_t)value >> 32);
  markChanged(row, e);
  return 0;
}

int Single_Row_setString(Single_Row *row, int column, const char *text) {
  Single_Row_Element *e = nullptr;
  int err = elementForSet(row, column, SingleRow_Type_String, &e);
  if (err != 0) return err;
  bool marked = row->marker != nullptr;
  if (marked ? e->type != SingleRow_Type_String && e->type != SingleRow_Type_NullString
             : e->type == SingleRow_Type_Integer || e->type == SingleRow_Type_Blob)
    return DataProvider_Err_RowType;
  // Has to run before the type changes, since it goes by the old type to decide whether data must
  // be freed.
  Single_Row_clearRowValue(e);
  // On a marked row the null keeps its string kind, so that a later setString still passes the
  // type check above; a plain Null would be refused there.
  int nullType = marked ? SingleRow_Type_NullString : SingleRow_Type_Null;
  if (text == nullptr) {
    e->type = nullType;
  } else if ((e->data = Ustring_strdup(text)) == nullptr) {
    e->type = nullType;
    return Error_OutOfMemory;
  } else {
    e->type = SingleRow_Type_String;
  }
  markChanged(row, e);
  return 0;
}

int Single_Row_setBlob(Single_Row *row, int column, const void *data, int32_t length) {
  Single_Row_Element *e = nullptr;
  int err = elementForSet(row, column, SingleRow_Type_Blob, &e);
  if (err != 0) return err;
  bool marked = row->marker != nullptr;
  if (marked ? e->type != SingleRow_Type_Blob && e->type != SingleRow_Type_NullString &&
                   e->type != SingleRow_Type_NullBlob
             : e->type == SingleRow_Type_Integer || e->type == SingleRow_Type_String)
    return DataProvider_Err_RowType;
  if (length > 0) {
    // The copy is made before the old value is cleared, so running out of memory leaves the column
    // as it was, and data may even point into the element's own old blob.
    void *copy = Pal_Mem_malloc((size_t)length);
    if (copy == nullptr) return Error_OutOfMemory;
    // Null data with a positive length stores that many zero bytes.
    if (data != nullptr) memcpy(copy, data, (size_t)length);
    else memset(copy, 0, (size_t)length);
    Single_Row_clearRowValue(e);
    e->type = SingleRow_Type_Blob;
    e->word0 = (uint32_t)length;
    e->data = copy;
  } else {
    // A length of 0 or less makes the column null, so an empty blob and a missing one read back
    // alike.
    Single_Row_clearRowValue(e);
    e->type = marked ? SingleRow_Type_NullBlob : SingleRow_Type_Null;
  }
  markChanged(row, e);
  return 0;
}

int Single_Row_getDouble(Single_Row *, int, double *) { return 0; }
int Single_Row_setDouble(Single_Row *, int, double) { return 0; }

// Searches from column 1 upwards, so with duplicate names the first one wins. Elements that aren't
// strings are passed over, and -1 stands for null arguments as well as for no match.
int Single_Row_getColumnFromColumnName(Single_Row *namesRow, const char *name) {
  if (namesRow == nullptr || name == nullptr) return -1;
  int n = Single_Row_size(namesRow);
  for (int c = 1; c <= n; c++) {
    Single_Row_Element *e = Single_Row_element(namesRow, c);
    if (e->type == SingleRow_Type_String && e->data != nullptr && Pal_strcmp((const char *)e->data, name) == 0)
      return c;
  }
  return -1;
}

// Grows the row up to column and leaves existing elements as they are. From one element, asking
// for column 4 as Integer appends two Null elements and then the Integer one. If memory runs out
// midway, the columns already added stay.
int Single_Row_ensureColumn(Single_Row *row, int column, int type) {
  if (row == nullptr || row->values == nullptr || column < 1) return DataProvider_Err_NoColumn;
  if (column > SingleRow_MaxColumns) return DataProvider_Err_NoRow;
  while (Single_Row_size(row) < column) {
    void *p = nullptr;
    if (ArrayListStruct_allocate(row->values, &p) != 0) return Error_OutOfMemory;
    Single_Row_Element *e = (Single_Row_Element *)p;
    // Zeroes data as well, so that a String or Blob type never goes with a stray pointer that
    // would later be freed.
    memset(e, 0, sizeof *e);
    // The size already counts the element just allocated, so the comparison holds on the last
    // pass.
    e->type = Single_Row_size(row) == column ? type : SingleRow_Type_Null;
  }
  return 0;
}

// Leaves the type as it was, so the caller has to store the new type right after.
void Single_Row_clearRowValue(Single_Row_Element *element) {
  if (element == nullptr) return;
  if (element->type == SingleRow_Type_String || element->type == SingleRow_Type_Blob) Pal_Mem_free(element->data);
  element->data = nullptr;
  element->word0 = 0;
  element->word1 = 0;
}

// Frees by the same rule as Single_Row_clearRowValue; another type that owns data would have to be
// added to both.
void Single_Row_destroyElementStruct(void *element) {
  Single_Row_Element *e = (Single_Row_Element *)element;
  if (e->type == SingleRow_Type_String || e->type == SingleRow_Type_Blob) Pal_Mem_free(e->data);
  e->data = nullptr;
}

// Expands to a whole function body and uses the parameters row, names and name of the function it
// follows, so those names must be kept. The name is looked up first: an unknown one returns
// DataProvider_Err_RowName even when row is null.
#define SINGLE_ROW_BY_NAME(fn, call, ...)                                                                \
  {                                                                                                      \
    int column = 0;                                                                                      \
    int err = byName(names, name, &column);                                                              \
    return err != 0 ? err : call(row, column, __VA_ARGS__);                                               \
  }

int Single_Row_isNullByName(Single_Row *row, Single_Row *names, const char *name, int *flag)
    SINGLE_ROW_BY_NAME(isNull, Single_Row_isNull, flag)
int Single_Row_getTypeOfValueByName(Single_Row *row, Single_Row *names, const char *name, int *type)
    SINGLE_ROW_BY_NAME(getTypeOfValue, Single_Row_getTypeOfValue, type)
int Single_Row_getIntByName(Single_Row *row, Single_Row *names, const char *name, int32_t *value)
    SINGLE_ROW_BY_NAME(getInt, Single_Row_getInt, value)
int Single_Row_getLongByName(Single_Row *row, Single_Row *names, const char *name, int64_t *value)
    SINGLE_ROW_BY_NAME(getLong, Single_Row_getLong, value)
int Single_Row_getStringByName(Single_Row *row, Single_Row *names, const char *name, char *buffer,
                               int32_t *length) SINGLE_ROW_BY_NAME(getString, Single_Row_getString, buffer, length)
int Single_Row_getBlobByName(Single_Row *row, Single_Row *names, const char *name, int32_t *length,
                             void *buffer) SINGLE_ROW_BY_NAME(getBlob, Single_Row_getBlob, length, buffer)
int Single_Row_setIntByName(Single_Row *row, Single_Row *names, const char *name, int32_t value)
    SINGLE_ROW_BY_NAME(setInt, Single_Row_setInt, value)
int Single_Row_setLongByName(Single_Row *row, Single_Row *names, const char *name, int64_t value)
    SINGLE_ROW_BY_NAME(setLong, Single_Row_setLong, value)
int Single_Row_setStringByName(Single_Row *row, Single_Row *names, const char *name, const char *text)
    SINGLE_ROW_BY_NAME(setString, Single_Row_setString, text)
int Single_Row_setBlobByName(Single_Row *row, Single_Row *names, const char *name, const void *data,
                             int32_t length) SINGLE_ROW_BY_NAME(setBlob, Single_Row_setBlob, data, length)

int Single_Row_getDoubleByName(Single_Row *, Single_Row *names, const char *name, double *) {
  int column = 0;
  return byName(names, name, &column);
}

int Single_Row_setDoubleByName(Single_Row *, Single_Row *names, const char *name, double) {
  int column = 0;
  return byName(names, name, &column);
}
