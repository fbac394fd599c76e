// The state layout keeps on the engine context.
//
// Layout_Slot is this library's record in its slot of Kelda_Context
// (Kelda_Library_Layout); Layout_slot(ctx) finds it. The slot starts zeroed
// with the context: each field is zero (a pointer null) until this library's
// start sets it, and its stop clears it again.
#pragma once

#include "libraries/platform/kelda_context.h"

struct Layout_Hooks;

struct Layout_Slot {
  // Layout and the view into sheets, charts, drawings (layout_hooks.h); null
  // while absent
  const struct Layout_Hooks *layoutHooks;
};
static_assert(sizeof(Layout_Slot) <= sizeof(Kelda_LibrarySlot),
              "Layout_Slot outgrows its slot: keep a pointer to a record of "
              "its own there (kelda_context.h)");

inline Layout_Slot *Layout_slot(Kelda_Context *ctx) {
  return (Layout_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Layout);
}
inline const Layout_Slot *Layout_slot(const Kelda_Context *ctx) {
  return (const Layout_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Layout);
}
