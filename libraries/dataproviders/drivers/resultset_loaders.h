// Loaders that fill a result-set window from a prepared SQLite statement:
// the initial load of a query, the batches after and before the loaded
// rows, one row from the statement's current result, and a count query.
// The SQLite-based drivers prepare the statements and call these from their
// window callbacks.
//
// Every loader steps its statement to the end (a busy database retried four
// times with sleeps of 3, 6, 12 and 24 ms), always resets it before
// returning, and answers 0, 1 (out of memory), 0x9808 (no anchor row),
// 0x980D (the statement failed, stayed busy or changed its column count) or
// 0x9812 (a parameter could not be bound).
#pragma once

#include <sqlite3.h>
#include <stdint.h>

#include "libraries/dataproviders/resultset_window.h"

struct ArrayListPtr;

// Loads every row of the statement (rows numbered from 1) into loadedRows;
// makes the names row and the types array when missing, stores the column
// count (-1: not known yet) and advances the load counter per row. The
// capacity is not used.
int ResultSet_initialLoad(sqlite3_stmt *statement, int32_t capacity, struct ArrayListPtr *loadedRows,
                          Single_Row **namesRow, int32_t *loadCounter, int32_t *columnCount, int32_t **columnTypes);
// One row from the statement's current result, its elements typed by the
// types array.
int ResultSet_LoadRow(int32_t columnCount, int32_t *columnTypes, int32_t rowNumber, sqlite3_stmt *statement,
                      Single_Row **row);
// Binds each parameter i (1-based) whose parameterColumns[i - 1] > 0 to that
// column of the last (loadDown) or first (loadUp) loaded row, then appends
// the statement's rows to newRows, numbered onwards from the anchor.
int ResultSet_loadDown(sqlite3_stmt *statement, struct ArrayListPtr *loadedRows, int32_t columnCount,
                       int32_t *columnTypes, int32_t parameterCount, const int32_t *parameterColumns,
                       struct ArrayListPtr *newRows);
int ResultSet_loadUp(sqlite3_stmt *statement, struct ArrayListPtr *loadedRows, int32_t columnCount,
                     int32_t *columnTypes, int32_t parameterCount, const int32_t *parameterColumns,
                     struct ArrayListPtr *newRows);
// The count query: each row's column 0 integer, the last one standing
// (-1 without rows).
int ResultSet_countResults(sqlite3_stmt *statement, int32_t *count);
