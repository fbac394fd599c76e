// The sheet library's test seams and counters on one engine: one record,
// found on the engine context (platform/runtime/kelda_seams.h). The engine
// has none until a test sets a seam or asks for a counter; no other engine
// in the process is touched by it, and nothing counts before that.
#pragma once

#include <stdint.h>

#include "libraries/platform/runtime/kelda_seams.h"

struct Excel_Seams {
  struct Kelda_Seams header;
  int injectedSave;        // Excel_Save_Test_injectFailure: the step of the next save that fails
  int slowLines;           // CompactTable_Test_slowLines: every line through the shared paths
  uint64_t verticalVisits; // vertical border and grid segments CompactTable_draw looked at
  uint64_t mergeVisits;    // merge areas laying out cells' text looked at
};

// ctx's record, or null while no test set a seam or asked for a counter.
struct Excel_Seams *Excel_seams(struct Kelda_Context *ctx);
// ctx's record, made when absent; null when out of memory.
struct Excel_Seams *Excel_makeSeams(struct Kelda_Context *ctx);
