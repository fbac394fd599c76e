// The state the GPU layer keeps on the engine context.
//
// Gpu_Slot is this library's record in its slot of Kelda_Context
// (Kelda_Library_Gpu); Gpu_slot(ctx) finds it. The slot starts zeroed with the
// context: each field is zero (a pointer null) until this library's start sets
// it, and its stop clears it again.
#pragma once

#include "libraries/platform/kelda_context.h"

struct Gpu_State;

struct Gpu_Slot {
  // The GPU layer; null until it starts
  struct Gpu_State *gpu;
};
static_assert(sizeof(Gpu_Slot) <= sizeof(Kelda_LibrarySlot),
              "Gpu_Slot outgrows its slot: keep a pointer to a record of its "
              "own there (kelda_context.h)");

inline Gpu_Slot *Gpu_slot(Kelda_Context *ctx) {
  return (Gpu_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Gpu);
}
inline const Gpu_Slot *Gpu_slot(const Kelda_Context *ctx) {
  return (const Gpu_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Gpu);
}
