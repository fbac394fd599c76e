// The records a document's text search reports in: its error codes, the
// kinds of result, the search options, the result record and the callbacks
// through which the search that the document view runs gives its results
// to the engine's search (cde_search.h) and asks for pages to be loaded.
#pragma once

#include <stdint.h>

#include "libraries/rasteriser/box.h"

struct Edr;

enum {
  Layout_Search_Error_Gone = 0x100C,      // 4108: a result's objects are no longer laid out
  Layout_Search_Error_NoText = 0x100D,    // 4109: no search text
  Layout_Search_Error_NoSearch = 0x100E,  // 4110: no search table, session or stored text
  Layout_Search_Error_NoResult = 0x100F,  // 4111: no result with that id
  Layout_Search_Error_FlowMode = 0x1010   // 4112: the document is shown reflowed
};

// Result kinds.
enum {
  Layout_Search_Nothing = 0,
  Layout_Search_Found = 1,
  Layout_Search_Beginning = 2,
  Layout_Search_End = 3,
  Layout_Search_Progress = 4,
  Layout_Search_NoText = 5,
  Layout_Search_Cancelled = 6,
  Layout_Search_NextPage = 7
};

// Search flags.
enum {
  Layout_Search_MatchCase = 1,
  Layout_Search_List = 2,
  Layout_Search_PerPage = 4,    // one page a run, for documents loaded on demand
  Layout_Search_StopAtStart = 8 // per page: stop where the search began
};

typedef struct Layout_SearchResultInfo {
  int32_t id;
  int32_t kind;
  BoundingBox box;
  int32_t page;
  int32_t zoomSmallest;
  int32_t zoomLargest;
} Layout_SearchResultInfo;

typedef void (*Layout_SearchResultFn)(void *user, int direction, const Layout_SearchResultInfo *info);
typedef int (*Layout_SearchClaimFn)(void *user, int32_t page, void **token);
typedef void (*Layout_SearchReleaseFn)(void *user, void *token);
