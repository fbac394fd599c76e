// The link-visited hook; see history_db.h.
#include "libraries/core/history_db.h"

#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"

int HistoryDb_initialise(Kelda_Context *ctx, HistoryDb_LinkVisitedFn fn) {
  if (ctx == nullptr) return Error_MissingArgument;
  if (ctx->historyDb == nullptr) {
    HistoryDb *db = (HistoryDb *)Pal_Mem_calloc(1, sizeof *db);
    if (db == nullptr) return Error_OutOfMemory;
    db->policy = -1;
    ctx->historyDb = db;
  }
  ctx->historyDb->linkVisited = fn;
  return 0;
}

int HistoryDb_enabled(Kelda_Context *ctx) {
  return ctx != nullptr && ctx->historyDb != nullptr && ctx->historyDb->linkVisited != nullptr;
}

int HistoryDb_linkVisited(Kelda_Context *ctx, const Url *url, int *visited) {
  if (visited == nullptr) return Error_MissingArgument;
  *visited = 0;
  if (!HistoryDb_enabled(ctx)) return 0;
  return ctx->historyDb->linkVisited(ctx, url, visited);
}

int HistoryDb_setLinkVisitedPolicy(Kelda_Context *ctx, int32_t policy) {
  if (ctx == nullptr || ctx->historyDb == nullptr) return Error_MissingArgument;
  ctx->historyDb->policy = policy;
  return 0;
}

int32_t HistoryDb_getLinkVisitedPolicy(Kelda_Context *ctx) {
  return ctx != nullptr && ctx->historyDb != nullptr ? ctx->historyDb->policy : -1;
}

void HistoryDb_finalise(Kelda_Context *ctx) {
  if (ctx == nullptr || ctx->historyDb == nullptr) return;
  Pal_Mem_free(ctx->historyDb);
  ctx->historyDb = nullptr;
}
