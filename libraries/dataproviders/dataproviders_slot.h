// The state the data providers keeps on the engine context.
//
// DataProviders_Slot is this library's record in its slot of Kelda_Context
// (Kelda_Library_DataProviders); DataProviders_slot(ctx) finds it. The slot
// starts zeroed with the context: each field is zero (a pointer null) until
// this library's start sets it, and its stop clears it again.
#pragma once

#include "libraries/platform/kelda_context.h"

struct DataProviderContext;
struct DataProvider_ControlHooks;
struct Db_DeviceTables;
struct Db_Record;
struct History;
struct KeldaDbContext;
struct MessageCache;

struct DataProviders_Slot {
  // The data providers' context (made with the data-provider manager); null
  // while absent
  struct DataProviderContext *dataProviders;
  // The bitmap control as the data providers reach it; null while absent
  const struct DataProvider_ControlHooks *dataProviderControls;
  // The SQLite layer's per-engine state (drivers/sqlite_os.h); null while
  // absent
  struct KeldaDbContext *keldaDbContext;
  // The engine's database record (drivers/db_setup.h); null while absent
  struct Db_Record *dbRecord;
  // The registry of device-table names (drivers/db_setup.h); null while absent
  struct Db_DeviceTables *dbDeviceTables;
  // The mail texts the POP3 driver fetched (drivers/message_cache.h); null
  // until the first
  struct MessageCache *messageCache;
  // The history service (history/history.h); null while absent
  struct History *history;
};
static_assert(sizeof(DataProviders_Slot) <= sizeof(Kelda_LibrarySlot),
              "DataProviders_Slot outgrows its slot: keep a pointer to a "
              "record of its own there (kelda_context.h)");

inline DataProviders_Slot *DataProviders_slot(Kelda_Context *ctx) {
  return (DataProviders_Slot *)Kelda_librarySlot(ctx, Kelda_Library_DataProviders);
}
inline const DataProviders_Slot *DataProviders_slot(const Kelda_Context *ctx) {
  return (const DataProviders_Slot *)Kelda_librarySlot(ctx, Kelda_Library_DataProviders);
}
