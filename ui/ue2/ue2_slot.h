// The state the UE2 control handles keeps on the engine context.
//
// Ue2_Slot is this library's record in its slot of Kelda_Context
// (Kelda_Library_Ue2); Ue2_slot(ctx) finds it. The slot starts zeroed with the
// context: each field is zero (a pointer null) until this library's start sets
// it, and its stop clears it again.
#pragma once

#include "libraries/platform/kelda_context.h"

struct UE2FileViewer_AppHooks;

struct Ue2_Slot {
  // The file-viewer application as the UE2 file-viewer handles reach it
  // (document/ue2_fileviewer.h); null while the application is absent
  const struct UE2FileViewer_AppHooks *ue2FileViewerApp;
};
static_assert(sizeof(Ue2_Slot) <= sizeof(Kelda_LibrarySlot),
              "Ue2_Slot outgrows its slot: keep a pointer to a record of its "
              "own there (kelda_context.h)");

inline Ue2_Slot *Ue2_slot(Kelda_Context *ctx) {
  return (Ue2_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Ue2);
}
inline const Ue2_Slot *Ue2_slot(const Kelda_Context *ctx) {
  return (const Ue2_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Ue2);
}
