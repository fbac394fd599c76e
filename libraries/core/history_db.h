// The link-visited hook: how the document model asks whether a link target
// was visited. The record lives in the engine context's historyDb field; the
// history service (libraries/dataproviders/history) installs the function
// that answers, so the document model never reaches the history itself.
#pragma once

#include <stdint.h>

struct Url;
struct Kelda_Context;

// (engine context, URL, &visited) → 0 with visited set, or an error.
typedef int (*HistoryDb_LinkVisitedFn)(struct Kelda_Context *ctx, const struct Url *url, int *visited);

struct HistoryDb {
  HistoryDb_LinkVisitedFn linkVisited;
  int32_t policy; // -1 at creation
};

// Creates the record once and installs fn (a later call replaces the
// function). 0, 16 for a null context, or 1 when out of memory.
int HistoryDb_initialise(struct Kelda_Context *ctx, HistoryDb_LinkVisitedFn fn);
// 1 when a function is installed.
int HistoryDb_enabled(struct Kelda_Context *ctx);
// The installed function's result; without one visited = 0 and 0.
int HistoryDb_linkVisited(struct Kelda_Context *ctx, const struct Url *url, int *visited);
// 0, or 16 without the record.
int HistoryDb_setLinkVisitedPolicy(struct Kelda_Context *ctx, int32_t policy);
// The policy, or -1 without the record.
int32_t HistoryDb_getLinkVisitedPolicy(struct Kelda_Context *ctx);
// Frees the record and clears the field.
void HistoryDb_finalise(struct Kelda_Context *ctx);
