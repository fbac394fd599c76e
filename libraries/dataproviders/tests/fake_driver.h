// An in-memory driver for tests, the gallery and the benchmark: a table of
// rows {id, name, size} (row i: i, "Row i", 10 * i) served in batches
// through a result-set window, with the write-back and delete callbacks
// recorded and applied to the table. Register it on a data source under
// the scheme "Fake" with FakeDriver_register.
#pragma once

#include <stdio.h>
#include <string.h>

#include "libraries/dataproviders/resultset.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/arraylist.h"

// Sizes the name and size arrays, so FakeDriver::rows must not go above it.
enum { FakeDriver_MaxRows = 10000 };

// The settings and the table behind the driver's callbacks, plus a record of what was written.
// rows and batch are read at each load, the capacity and the loader switches when a query runs, so
// set those before it. The arrays alone take 10000 * 24 + 10000 * 4 = 280000 bytes, which matters
// on a small stack.
struct FakeDriver {
  int rows = 1000;       // rows of the table, at most FakeDriver_MaxRows
  int batch = 50;        // rows per load
  int capacity = 200;    // window capacity
  bool forward = true;   // install the forward loader
  bool backward = true;  // install the backward loader
  bool initial = true;   // install the initial loader
  char names[FakeDriver_MaxRows][24]; // the table's "name" column, updated by writes
  int sizes[FakeDriver_MaxRows];       // the "size" column
  int writes = 0, inserts = 0, deletes = 0;
  int lastWriteId = 0;   // id of the last row written back
  // The columns of the last write, ended by -1. One slot is kept for that mark, so at most seven
  // are recorded.
  int lastColumns[8] = {};
  char lastQuery[128] = "";
};

// The callbacks are plain functions and find the fake through this pointer, so one fake is in use
// at a time. It doesn't own the object.
inline FakeDriver *FakeDriver_current = nullptr;

// Puts the settings back to their defaults, so change them after this call. The whole table is
// filled and not just the first rows entries, which lets a test raise rows later.
inline void FakeDriver_reset(FakeDriver *f) {
  *f = FakeDriver{};
  for (int i = 0; i < FakeDriver_MaxRows; i++) {
    snprintf(f->names[i], sizeof f->names[i], "Row %d", i + 1);
    f->sizes[i] = 10 * (i + 1);
  }
  FakeDriver_current = f;
}

// Row n (1-based) of the table as a row of a result, or null.
inline Single_Row *FakeDriver_row(int n) {
  FakeDriver *f = FakeDriver_current;
  Single_Row *row = ResultSetWindow_newRow(n, 3);
  if (row == nullptr) return nullptr;
  for (int c = 0; c < 3; c++) {
    void *p = nullptr;
    ArrayListStruct_allocate(row->values, &p);
    Single_Row_Element *e = (Single_Row_Element *)p;
    // The element is zeroed first because the branches below set only some of its fields.
    memset(e, 0, sizeof *e);
    if (c == 1) {
      e->type = SingleRow_Type_String;
      // The text gets its own allocation, terminator included, so a row doesn't point into the
      // table that later writes change.
      size_t len = strlen(f->names[n - 1]) + 1;
      e->data = Pal_Mem_malloc(len);
      memcpy(e->data, f->names[n - 1], len);
    } else {
      e->type = SingleRow_Type_Integer;
      e->word0 = (uint32_t)(c == 0 ? n : f->sizes[n - 1]);
    }
  }
  return row;
}

// Delivers the first batch. Column names and types are made only when the caller has none yet. The
// counter ends at the zero-based index of the last row loaded, 49 for a batch of 50, and is left
// alone when the table is empty.
inline int FakeDriver_initialLoad(void *, int32_t, ArrayListPtr *rows, Single_Row **names, int32_t *counter,
                                  int32_t *columnCount, int32_t *state, int32_t **types) {
  FakeDriver *f = FakeDriver_current;
  if (*names == nullptr) {
    *names = Single_Row_create(3, 10);
    const char *n[3] = {"id", "name", "size"};
    for (int c = 0; c < 3; c++) Single_Row_setString(*names, c + 1, n[c]);
  }
  if (*types == nullptr) {
    *types = (int32_t *)Pal_Mem_malloc(3 * sizeof(int32_t));
    (*types)[0] = SingleRow_Type_Integer;
    (*types)[1] = SingleRow_Type_String;
    (*types)[2] = SingleRow_Type_Integer;
  }
  *columnCount = 3;
  *state = 1;
  for (int n = 1; n <= f->rows && n <= f->batch; n++) {
    ArrayListPtr_add(rows, FakeDriver_row(n));
    *counter = n - 1;
  }
  return 0;
}

// Returns the list's own pointer, not a copy, so the row is not the caller's to free.
inline Single_Row *FakeDriver_at(ArrayListPtr *rows, int index) {
  void *p = nullptr;
  ArrayListPtr_get(rows, index, &p);
  return (Single_Row *)p;
}

// Goes on after the last row of the window: with row 50 last and a batch of 50 it adds 51 to 100.
// An empty window starts at row 1. Past the end it adds nothing and still returns 0.
inline int FakeDriver_loadForward(void *, ArrayListPtr *rows, int32_t, int32_t *, int32_t, int32_t *,
                                  ArrayListPtr *fresh) {
  FakeDriver *f = FakeDriver_current;
  int n = ArrayListPtr_size(rows);
  int from = n > 0 ? FakeDriver_at(rows, n - 1)->rowNumber + 1 : 1;
  for (int i = from; i <= f->rows && i < from + f->batch; i++) ArrayListPtr_add(fresh, FakeDriver_row(i));
  return 0;
}

// Adds rows nearest first, so in falling order: with row 51 first in the window and a batch of 50,
// that is 50 down to 1. An empty window has no place to start from and gets nothing.
inline int FakeDriver_loadBackward(void *, ArrayListPtr *rows, int32_t, int32_t *, int32_t, int32_t *,
                                   ArrayListPtr *fresh) {
  FakeDriver *f = FakeDriver_current;
  if (ArrayListPtr_size(rows) == 0) return 0;
  int from = FakeDriver_at(rows, 0)->rowNumber - 1;
  for (int i = from; i >= 1 && i > from - f->batch; i--) ArrayListPtr_add(fresh, FakeDriver_row(i));
  return 0;
}

// Counts the write and notes its columns, then copies name and size into the table when the row's
// id lies in 1..rows. Any other id, such as the 0 used when it can't be read, is counted but
// changes no row.
inline int FakeDriver_write(void *, Single_Row *row, Single_Row *, int32_t *columns, int insert) {
  FakeDriver *f = FakeDriver_current;
  (insert ? f->inserts : f->writes)++;
  int k = 0;
  for (; columns[k] >= 0 && k < 7; k++) f->lastColumns[k] = columns[k];
  f->lastColumns[k] = -1;
  int32_t id = 0;
  if (Single_Row_getInt(row, 1, &id) != 0) id = 0;
  f->lastWriteId = id;
  if (id >= 1 && id <= f->rows) {
    Single_Row_Element *name = Single_Row_element(row, 2), *size = Single_Row_element(row, 3);
    if (name != nullptr && name->type == SingleRow_Type_String)
      snprintf(f->names[id - 1], sizeof f->names[id - 1], "%s", (const char *)name->data);
    if (size != nullptr && size->type == SingleRow_Type_Integer) f->sizes[id - 1] = (int32_t)size->word0;
  }
  return 0;
}

// Counts the call and leaves the table as it is, so a later load serves the row again.
inline int FakeDriver_delete(void *, Single_Row *, Single_Row *) {
  FakeDriver_current->deletes++;
  return 0;
}

inline int FakeDriver_count(void *, int32_t *count) {
  *count = FakeDriver_current->rows;
  return 0;
}

// The statement's query installs the window callbacks.
inline int FakeDriver_executeQuery(DataProvider_Statement *s, DataProvider_ResultSet *r) {
  FakeDriver *f = FakeDriver_current;
  if (s->buffer != nullptr) snprintf(f->lastQuery, sizeof f->lastQuery, "%s", (const char *)s->buffer);
  // Ties the result set to the statement that filled it.
  r->statement = s;
  // A loader that is switched off is passed as null, which lets a test run the window without that
  // direction.
  return ResultSetWindow_initialise(r, &r->window, f->capacity, 1, 1, FakeDriver_count,
                                    f->initial ? FakeDriver_initialLoad : nullptr,
                                    f->forward ? FakeDriver_loadForward : nullptr,
                                    f->backward ? FakeDriver_loadBackward : nullptr, 0, nullptr, FakeDriver_write,
                                    FakeDriver_delete, 1);
}

// The generic entries are filled in first, then executeQuery is replaced, so the other calls keep
// their usual behaviour.
inline void FakeDriver_statementClass(DataProviderContext *c, DataProvider_Base *o) {
  DataProvider_Statement_Class_initVtable(c, o);
  DataProvider_vtable(DataProvider_StatementVtable, o)->executeQuery = FakeDriver_executeQuery;
}

// Moves the statement to the class whose executeQuery opens the window, then keeps a copy of the
// SQL for it in buffer. Null SQL is stored as an empty string of one byte.
inline int FakeDriver_prepare(DataProvider_Connection *, const char *sql, DataProvider_Statement *s) {
  int err = DataProvider_Base_Class_setVtable(&s->base, s->base.context, 21, 8, FakeDriver_statementClass);
  if (err != 0) return err;
  size_t len = sql != nullptr ? strlen(sql) + 1 : 1;
  s->buffer = Pal_Mem_malloc(len);
  if (s->buffer == nullptr) return 1;
  memcpy(s->buffer, sql != nullptr ? sql : "", len);
  return 0;
}

inline void FakeDriver_connectionClass(DataProviderContext *c, DataProvider_Base *o) {
  DataProvider_Connection_Class_initVtable(c, o);
  DataProvider_vtable(DataProvider_ConnectionVtable, o)->prepareStatement = FakeDriver_prepare;
}

// The start of the chain: the connection's new table has FakeDriver_prepare, which in turn gives
// the statement FakeDriver_executeQuery.
inline int FakeDriver_connect(DataProvider_DataSource *d, const char *, DataProvider_Connection *c) {
  c->dataSource = d;
  return DataProvider_Base_Class_setVtable(&c->base, c->base.context, 20, 9, FakeDriver_connectionClass);
}

inline int FakeDriver_register(DataProvider_DataSource *d) {
  return DataProvider_DataSource_addDataProvider(d, "Fake", FakeDriver_connect);
}
