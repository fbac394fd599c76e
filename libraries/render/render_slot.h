// The state the renderers keeps on the engine context.
//
// Render_Slot is this library's record in its slot of Kelda_Context
// (Kelda_Library_Render); Render_slot(ctx) finds it. The slot starts zeroed
// with the context: each field is zero (a pointer null) until this library's
// start sets it, and its stop clears it again.
#pragma once

#include "libraries/platform/kelda_context.h"

struct Renderer_Core;
struct Tiling_Context;

struct Render_Slot {
  // The renderer core: fill effects; null when stopped
  struct Renderer_Core *renderer;
  // The tile cache and its thread; null when stopped
  struct Tiling_Context *tiling;
};
static_assert(sizeof(Render_Slot) <= sizeof(Kelda_LibrarySlot),
              "Render_Slot outgrows its slot: keep a pointer to a record of "
              "its own there (kelda_context.h)");

inline Render_Slot *Render_slot(Kelda_Context *ctx) {
  return (Render_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Render);
}
inline const Render_Slot *Render_slot(const Kelda_Context *ctx) {
  return (const Render_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Render);
}
