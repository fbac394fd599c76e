// The state the UI model keeps on the engine context.
//
// UiModel_Slot is this library's record in its slot of Kelda_Context
// (Kelda_Library_UiModel); UiModel_slot(ctx) finds it. The slot starts zeroed
// with the context: each field is zero (a pointer null) until this library's
// start sets it, and its stop clears it again.
#pragma once

#include "libraries/platform/kelda_context.h"

struct LayoutManagerContext;
struct UiModelMan;

struct UiModel_Slot {
  // The UI model manager; null when stopped
  struct UiModelMan *uiModelMan;
  // The layout managers' kind tables; null when stopped
  struct LayoutManagerContext *layoutManagers;
};
static_assert(sizeof(UiModel_Slot) <= sizeof(Kelda_LibrarySlot),
              "UiModel_Slot outgrows its slot: keep a pointer to a record of "
              "its own there (kelda_context.h)");

inline UiModel_Slot *UiModel_slot(Kelda_Context *ctx) {
  return (UiModel_Slot *)Kelda_librarySlot(ctx, Kelda_Library_UiModel);
}
inline const UiModel_Slot *UiModel_slot(const Kelda_Context *ctx) {
  return (const UiModel_Slot *)Kelda_librarySlot(ctx, Kelda_Library_UiModel);
}
