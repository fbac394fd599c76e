// The engine's database set-up: at start (after the property store is
// loaded) the SQLite OS layer is brought up, the engine's database record
// made, and the database files an earlier run listed in the property
// "DbDelete" (comma-separated locations) deleted with their journals; at
// shutdown the layer is forced down. Also a registry of four device-table
// names that an embedding application may register.
#pragma once

#include <stdint.h>

#include "libraries/platform/thread/pal_thread.h"

struct Kelda_Context;

typedef struct Db_Record {
  Pal_Thread_Mutex mutex;
  uint32_t startTime; // seconds since 1970
} Db_Record;

typedef struct Db_DeviceTables {
  char *calendar;
  char *messages;
  char *contacts;
  char *callLog;
} Db_DeviceTables;

// Works on the calling soft thread's engine. 0, or 1 when the OS layer or
// the record cannot be made, or the mutex's code. A second call does
// nothing.
int Db_initialise(void);
// Forces the OS layer down and frees the record and the registry. Null
// accepted (the layer is still forced down).
void Db_finalise(struct Kelda_Context *context);
// Store a table name (the registry takes the heap string name): 0, or 1 when
// out of memory (name is then freed). A null context does nothing.
int Db_registerCallLogTable(struct Kelda_Context *context, char *name);
int Db_registerContactsTable(struct Kelda_Context *context, char *name);
int Db_registerMessagesTable(struct Kelda_Context *context, char *name);
int Db_registerCalendarTable(struct Kelda_Context *context, char *name);
// Deletes the file at an 8-bit location when it exists.
void deleteIfExists(struct Kelda_Context *context, const char *location);
