// The document engine's state, one record per engine context: the list of
// documents and the count of documents still being destroyed on workers.
// Start-up makes it; shut-down waits for pending destructions and frees it.
#pragma once

#include "libraries/edr/edr_document.h"
#include "libraries/platform/alien_types.h"

typedef struct Cde {
  Edr_DocList docs;
  void *edrPlugin; // plug-in factory (Edr_PluginFactory), or null
} Cde;

// Plug-in factory: may store a record in *plugin; nonzero fails the creation.
typedef int (*Edr_PluginFactory)(Kelda_Context *ctx, Edr *doc, void **plugin);

// 0, 16 without a context, 1 out of memory. flags is kept for later use.
int Cde_initialise(Kelda_Context *ctx, void *unused, int flags);
// Waits until no document is being destroyed on a worker, then frees the
// state. Nothing without a context or state.
void Cde_finalise(Kelda_Context *ctx);
void CDE_registerEdrPlugin(Kelda_Context *ctx, Edr_PluginFactory factory);
