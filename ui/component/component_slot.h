// The state the component framework keeps on the engine context.
//
// Component_Slot is this library's record in its slot of Kelda_Context
// (Kelda_Library_Component); Component_slot(ctx) finds it. The slot starts
// zeroed with the context: each field is zero (a pointer null) until this
// library's start sets it, and its stop clears it again.
#pragma once

#include "libraries/platform/kelda_context.h"

struct Collection;
struct CommandProcessor;
struct Comp;
struct RecursiveMutex;
struct VTableManager;

struct Component_Slot {
  // Shared method tables by interface id
  struct VTableManager *methodTables;
  // The component lock
  struct Comp *compLock;
  // The UE2 command thread; null when stopped
  struct CommandProcessor *ue2Event;
  // The one lock of every application handler
  struct RecursiveMutex *ue2HandlerLock;
  // The UE2 client contexts; null when none was made
  struct Collection *ue2Clients;
};
static_assert(sizeof(Component_Slot) <= sizeof(Kelda_LibrarySlot),
              "Component_Slot outgrows its slot: keep a pointer to a record of "
              "its own there (kelda_context.h)");

inline Component_Slot *Component_slot(Kelda_Context *ctx) {
  return (Component_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Component);
}
inline const Component_Slot *Component_slot(const Kelda_Context *ctx) {
  return (const Component_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Component);
}
