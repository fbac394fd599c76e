// The link-visited hook; see history_db.h.
#include "libraries/core/history_db.h"

#include "libraries/core/core_slot.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"

int HistoryDb_initialise(Kelda_Context *ctx, HistoryDb_LinkVisitedFn fn) {
  if (ctx == nullptr) return Error_MissingArgument;
  // Only the first call creates the record. A later call keeps it, with whatever policy was set
  // since, and just swaps the function.
  if (Core_slot(ctx)->historyDb == nullptr) {
    HistoryDb *db = (HistoryDb *)Pal_Mem_calloc(1, sizeof *db);
    if (db == nullptr) return Error_OutOfMemory;
    db->policy = -1;
    Core_slot(ctx)->historyDb = db;
  }
  // A null fn is accepted and leaves the record in place with the hook off, since
  // HistoryDb_enabled looks at the function too.
  Core_slot(ctx)->historyDb->linkVisited = fn;
  return 0;
}

int HistoryDb_enabled(Kelda_Context *ctx) {
  return ctx != nullptr && Core_slot(ctx)->historyDb != nullptr && Core_slot(ctx)->historyDb->linkVisited != nullptr;
}

int HistoryDb_linkVisited(Kelda_Context *ctx, const Url *url, int *visited) {
  if (visited == nullptr) return Error_MissingArgument;
  *visited = 0;
  // The answer was set to 0 above, so a caller without a hook, or with a null context, reads "not
  // visited" and no error.
  if (!HistoryDb_enabled(ctx)) return 0;
  return Core_slot(ctx)->historyDb->linkVisited(ctx, url, visited);
}

int HistoryDb_setLinkVisitedPolicy(Kelda_Context *ctx, int32_t policy) {
  if (ctx == nullptr || Core_slot(ctx)->historyDb == nullptr) return Error_MissingArgument;
  Core_slot(ctx)->historyDb->policy = policy;
  return 0;
}

int32_t HistoryDb_getLinkVisitedPolicy(Kelda_Context *ctx) {
  return ctx != nullptr && Core_slot(ctx)->historyDb != nullptr ? Core_slot(ctx)->historyDb->policy : -1;
}

void HistoryDb_finalise(Kelda_Context *ctx) {
  // A second stop finds the field null and does nothing.
  if (ctx == nullptr || Core_slot(ctx)->historyDb == nullptr) return;
  Pal_Mem_free(Core_slot(ctx)->historyDb);
  Core_slot(ctx)->historyDb = nullptr;
}
