// The state the document view keeps on the engine context.
//
// Docview_Slot is this library's record in its slot of Kelda_Context
// (Kelda_Library_Docview); Docview_slot(ctx) finds it. The slot starts zeroed
// with the context: each field is zero (a pointer null) until this library's
// start sets it, and its stop clears it again.
#pragma once

#include <stdint.h>

#include "libraries/platform/kelda_context.h"

struct Layout_SearchApi;

struct Docview_Slot {
  // The search operations (Edr_Layout_searchInit); null: no search
  const struct Layout_SearchApi *searchApi;
  // Bit 0 selects geometric focus navigation
  uint32_t navigationSetting;
  // 2 or more keeps the viewed page's thumbnail current
  int thumbnailLevel;
};
static_assert(sizeof(Docview_Slot) <= sizeof(Kelda_LibrarySlot),
              "Docview_Slot outgrows its slot: keep a pointer to a record of "
              "its own there (kelda_context.h)");

inline Docview_Slot *Docview_slot(Kelda_Context *ctx) {
  return (Docview_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Docview);
}
inline const Docview_Slot *Docview_slot(const Kelda_Context *ctx) {
  return (const Docview_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Docview);
}
