// The state the controls keeps on the engine context.
//
// Controls_Slot is this library's record in its slot of Kelda_Context
// (Kelda_Library_Controls); Controls_slot(ctx) finds it. The slot starts
// zeroed with the context: each field is zero (a pointer null) until this
// library's start sets it, and its stop clears it again.
#pragma once

#include "libraries/platform/kelda_context.h"

struct UIControlContext;

struct Controls_Slot {
  // The control context; null when none was made
  struct UIControlContext *uiControl;
};
static_assert(sizeof(Controls_Slot) <= sizeof(Kelda_LibrarySlot),
              "Controls_Slot outgrows its slot: keep a pointer to a record of "
              "its own there (kelda_context.h)");

inline Controls_Slot *Controls_slot(Kelda_Context *ctx) {
  return (Controls_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Controls);
}
inline const Controls_Slot *Controls_slot(const Kelda_Context *ctx) {
  return (const Controls_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Controls);
}
