// Loading a document: a translation run fills an empty document from its
// source on its own job "docTranslate". The run opens the source, asks the
// agent registry which format agent handles it, lets that agent translate,
// and reports the outcome once, as information event 9 (translation
// finished) or an error event whose category tells the application what
// went wrong.
#pragma once

#include <stdint.h>

#include "libraries/edr/edr.h"
#include "libraries/platform/alien_types.h"

struct Url;
struct File;
struct Kelda_AgentLoadData;

enum {
  Cde_Error_TooLarge = 857,       // [too large] the source is over "translateFileSize", or 4 GiB or more
  Cde_Error_Aborted = 21250,      // the run was aborted, or a receiver refused the load
  Cde_Error_HandledExternally = 21251
};

// What the external load hook is shown; it sets handled when it takes the
// document.
typedef struct Cde_LoadHookRecord {
  const struct Url *url;
  struct File *file;
  const struct Url *referrer;
  int flag; // bit 7 of the load flags
  int handled;
} Cde_LoadHookRecord;

// Starts a translation run of doc from url. url and loadData are always
// consumed. 8 without context or document; 0 when a run is already going
// (nothing more happens); otherwise 0 once started, or, when the run could
// not start, the result of reporting that as an error event.
int Cde_loadDoc(Kelda_Context *ctx, Edr *doc, struct Url *url, struct Kelda_AgentLoadData *loadData, int flags);
