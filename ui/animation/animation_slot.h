// The state the animation engine keeps on the engine context.
//
// Animation_Slot is this library's record in its slot of Kelda_Context
// (Kelda_Library_Animation); Animation_slot(ctx) finds it. The slot starts
// zeroed with the context: each field is zero (a pointer null) until this
// library's start sets it, and its stop clears it again.
#pragma once

#include "libraries/platform/kelda_context.h"

struct Conductor;
struct FluxRegistry;

struct Animation_Slot {
  // The animation clock thread
  struct Conductor *conductor;
  // The Flux transition registry (flux.h); null while stopped
  struct FluxRegistry *flux;
};
static_assert(sizeof(Animation_Slot) <= sizeof(Kelda_LibrarySlot),
              "Animation_Slot outgrows its slot: keep a pointer to a record of "
              "its own there (kelda_context.h)");

inline Animation_Slot *Animation_slot(Kelda_Context *ctx) {
  return (Animation_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Animation);
}
inline const Animation_Slot *Animation_slot(const Kelda_Context *ctx) {
  return (const Animation_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Animation);
}
