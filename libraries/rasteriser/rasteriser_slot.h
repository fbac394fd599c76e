// The state the rasteriser keeps on the engine context.
//
// Rasteriser_Slot is this library's record in its slot of Kelda_Context
// (Kelda_Library_Rasteriser); Rasteriser_slot(ctx) finds it. The slot starts
// zeroed with the context: each field is zero (a pointer null) until this
// library's start sets it, and its stop clears it again.
#pragma once

#include <stdint.h>

#include "libraries/platform/kelda_context.h"

struct Rasteriser_Slot {
  // The 256-byte coverage table; null when stopped
  uint8_t *edgeTuning;
};
static_assert(sizeof(Rasteriser_Slot) <= sizeof(Kelda_LibrarySlot),
              "Rasteriser_Slot outgrows its slot: keep a pointer to a record "
              "of its own there (kelda_context.h)");

inline Rasteriser_Slot *Rasteriser_slot(Kelda_Context *ctx) {
  return (Rasteriser_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Rasteriser);
}
inline const Rasteriser_Slot *Rasteriser_slot(const Kelda_Context *ctx) {
  return (const Rasteriser_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Rasteriser);
}
