#include "libraries/dataproviders/drivers/db_setup.h"

#include <string.h>

#include "libraries/dataproviders/dataproviders_slot.h"
#include "libraries/dataproviders/drivers/sqlite_os.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/strings/text/ustring.h"

namespace {

void recordOom(int err) {
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
}

// Deletes each entry of the list and its journal, last entry first.
void deleteListed(Kelda_Context *ctx, char *list) {
  for (;;) {
    char *comma = nullptr;
    for (char *p = list; *p != 0; p++)
      if (*p == ',') comma = p;
    char *entry = comma != nullptr ? comma + 1 : list;
    deleteIfExists(ctx, entry);
    size_t n = Pal_strlen(entry);
    char *journal = (char *)Pal_Mem_malloc(n + 9);
    if (journal != nullptr) {
      memcpy(journal, entry, n);
      memcpy(journal + n, "-journal", 9);
      deleteIfExists(ctx, journal);
      Pal_Mem_free(journal);
    }
    if (comma == nullptr) break;
    *comma = 0;
  }
}

int registerName(Kelda_Context *ctx, char *name, char *Db_DeviceTables::*slot) {
  if (ctx == nullptr) return 0;
  if (DataProviders_slot(ctx)->dbDeviceTables == nullptr) {
    DataProviders_slot(ctx)->dbDeviceTables = (Db_DeviceTables *)Pal_Mem_calloc(1, sizeof(Db_DeviceTables));
    if (DataProviders_slot(ctx)->dbDeviceTables == nullptr) {
      Pal_Mem_free(name);
      return Error_OutOfMemory;
    }
  }
  Pal_Mem_free(DataProviders_slot(ctx)->dbDeviceTables->*slot);
  DataProviders_slot(ctx)->dbDeviceTables->*slot = name;
  return 0;
}

} // namespace

void deleteIfExists(Kelda_Context *ctx, const char *location) {
  Url *url = Url_createFromUtf8(location);
  if (url == nullptr) return;
  int exists = 0;
  int err = File_exists(ctx, url, &exists);
  recordOom(err);
  if (err == 0 && exists) recordOom(File_delete(ctx, url));
  Url_destroy(url);
}

int Db_initialise(void) {
  Kelda_Context *ctx = Pal_Thread_context(Pal_Thread_self(nullptr));
  if (ctx == nullptr) return Error_MissingArgument;
  if (DataProviders_slot(ctx)->dbRecord != nullptr) return 0;
  if (!p_kelda_sqlite3_kelda_initialise()) return Error_OutOfMemory;
  // A failed start is not stopped: the layer brought up here goes down again.
  Db_Record *record = (Db_Record *)Pal_Mem_calloc(1, sizeof *record);
  if (record == nullptr) {
    p_kelda_sqlite3_kelda_finalise(0);
    return Error_OutOfMemory;
  }
  int err = Pal_Thread_mutexInit(ctx, &record->mutex);
  if (err != 0) {
    Pal_Mem_free(record);
    DataProviders_slot(ctx)->dbRecord = nullptr;
    p_kelda_sqlite3_kelda_finalise(0);
    return err;
  }
  DataProviders_slot(ctx)->dbRecord = record;
  if (ctx->properties != nullptr && Pal_Properties_hasKey(ctx, ctx->properties, "DbDelete")) {
    uint16_t *list = Pal_Properties_getString(ctx, ctx->properties, "DbDelete", nullptr);
    if (list != nullptr && list[0] != 0) {
      size_t bytes = 0, units = 0;
      Ustring_calculateUtf8AndUnicodeSizes(list, &bytes, &units);
      char *narrow = (char *)Pal_Mem_malloc(bytes + 1);
      if (narrow == nullptr) {
        Error_setIgnoreErrOom();
      } else {
        Ustring_copyUnicodeToUtf8(narrow, list);
        deleteListed(ctx, narrow);
        Pal_Mem_free(narrow);
      }
    }
    Pal_Mem_free(list);
    Pal_Properties_setString(ctx, ctx->properties, "DbDelete", nullptr, 1);
    Pal_Properties_save(ctx->properties);
  }
  record->startTime = Pal_time(nullptr);
  return 0;
}

void Db_finalise(Kelda_Context *ctx) {
  p_kelda_sqlite3_kelda_finalise(1);
  if (ctx == nullptr) return;
  if (DataProviders_slot(ctx)->dbRecord != nullptr) {
    Pal_Thread_doMutexDestroy(&DataProviders_slot(ctx)->dbRecord->mutex);
    Pal_Mem_free(DataProviders_slot(ctx)->dbRecord);
    DataProviders_slot(ctx)->dbRecord = nullptr;
  }
  if (DataProviders_slot(ctx)->dbDeviceTables != nullptr) {
    Pal_Mem_free(DataProviders_slot(ctx)->dbDeviceTables->calendar);
    Pal_Mem_free(DataProviders_slot(ctx)->dbDeviceTables->messages);
    Pal_Mem_free(DataProviders_slot(ctx)->dbDeviceTables->contacts);
    Pal_Mem_free(DataProviders_slot(ctx)->dbDeviceTables->callLog);
    Pal_Mem_free(DataProviders_slot(ctx)->dbDeviceTables);
    DataProviders_slot(ctx)->dbDeviceTables = nullptr;
  }
}

int Db_registerCallLogTable(Kelda_Context *ctx, char *name) { return registerName(ctx, name, &Db_DeviceTables::callLog); }
int Db_registerContactsTable(Kelda_Context *ctx, char *name) {
  return registerName(ctx, name, &Db_DeviceTables::contacts);
}
int Db_registerMessagesTable(Kelda_Context *ctx, char *name) {
  return registerName(ctx, name, &Db_DeviceTables::messages);
}
int Db_registerCalendarTable(Kelda_Context *ctx, char *name) {
  return registerName(ctx, name, &Db_DeviceTables::calendar);
}
