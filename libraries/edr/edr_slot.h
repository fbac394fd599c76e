// The state the document model keeps on the engine context.
//
// Edr_Slot is this library's record in its slot of Kelda_Context
// (Kelda_Library_Edr); Edr_slot(ctx) finds it. The slot starts zeroed with the
// context: each field is zero (a pointer null) until this library's start sets
// it, and its stop clears it again.
#pragma once

#include "libraries/platform/kelda_context.h"

struct Cde;
struct DocTracker;
struct Dom_Style_CssParserFuncs;
struct Edr_Hooks;

struct Edr_Slot {
  // The document engine: document list and settings
  struct Cde *cde;
  // The document tracker
  struct DocTracker *docTracker;
  // The document model into editing, drawing, sheets (edr_hooks.h); null while
  // absent
  const struct Edr_Hooks *edrHooks;
  // The CSS function table registered with the DOM style layer (set by
  // Css_initialise)
  struct Dom_Style_CssParserFuncs *cssParserFuncs;
  // Load-progress records alive (atomic)
  int liveProgress;
};
static_assert(sizeof(Edr_Slot) <= sizeof(Kelda_LibrarySlot),
              "Edr_Slot outgrows its slot: keep a pointer to a record of its "
              "own there (kelda_context.h)");

inline Edr_Slot *Edr_slot(Kelda_Context *ctx) {
  return (Edr_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Edr);
}
inline const Edr_Slot *Edr_slot(const Kelda_Context *ctx) {
  return (const Edr_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Edr);
}
