// The state the display manager keeps on the engine context.
//
// Display_Slot is this library's record in its slot of Kelda_Context
// (Kelda_Library_Display); Display_slot(ctx) finds it. The slot starts zeroed
// with the context: each field is zero (a pointer null) until this library's
// start sets it, and its stop clears it again.
#pragma once

#include "libraries/platform/kelda_context.h"

struct DispTree_VectorGraphicHooks;
struct UnidispAnimation_Hooks;
struct UnidispContext;

struct Display_Slot {
  // The display context; null when there is none
  struct UnidispContext *display;
  // Metafile fills (tree/disptree.h); null while the player is absent
  const struct DispTree_VectorGraphicHooks *vectorGraphicHooks;
  // The animation effects layer as the display clients reach it
  // (animation_prepare.h); null while stopped
  const struct UnidispAnimation_Hooks *animationHooks;
};
static_assert(sizeof(Display_Slot) <= sizeof(Kelda_LibrarySlot),
              "Display_Slot outgrows its slot: keep a pointer to a record of "
              "its own there (kelda_context.h)");

inline Display_Slot *Display_slot(Kelda_Context *ctx) {
  return (Display_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Display);
}
inline const Display_Slot *Display_slot(const Kelda_Context *ctx) {
  return (const Display_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Display);
}
