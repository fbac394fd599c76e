// The state the engine core keeps on the engine context.
//
// Core_Slot is this library's record in its slot of Kelda_Context
// (Kelda_Library_Core); Core_slot(ctx) finds it. The slot starts zeroed with
// the context: each field is zero (a pointer null) until this library's start
// sets it, and its stop clears it again.
#pragma once

#include "libraries/platform/kelda_context.h"

struct AgentList;
struct CommonUserRequest;
struct KeyHandler;
struct Kelda_Screen;
struct OsHooks_State;
struct HistoryDb;
struct Qev_NetworkHooks;
struct ScreenDB;

struct Core_Slot {
  // The screen database
  struct ScreenDB *screens;
  // The document agents
  struct AgentList *agents;
  // The link-visited hook and history policy (history_db.h); null while absent
  struct HistoryDb *historyDb;
  // The host entries into TCP (qev.h); null while the network is absent
  const struct Qev_NetworkHooks *networkHooks;
  // 1 once the host asked for shut-down
  int shutdownStarted;
};
static_assert(sizeof(Core_Slot) <= sizeof(Kelda_LibrarySlot),
              "Core_Slot outgrows its slot: keep a pointer to a record of its "
              "own there (kelda_context.h)");

inline Core_Slot *Core_slot(Kelda_Context *ctx) {
  return (Core_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Core);
}
inline const Core_Slot *Core_slot(const Kelda_Context *ctx) {
  return (const Core_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Core);
}

// The core's records on the host's side of the engine, in the core's slot of
// Quarel_Context (Quarel_Context::coreSlot); zero until the core sets them.
struct Core_HostSlot {
  // The door's hooks record and run state (os_hooks.h)
  struct OsHooks_State *hooks;
  // The key handler (key_handler.h)
  struct KeyHandler *keyHandler;
  // The user requests (user_request.h)
  struct CommonUserRequest *userRequests;
  // The screen the host was last asked to show
  struct Kelda_Screen *lastUpdatedScreen;
};
static_assert(sizeof(Core_HostSlot) <= sizeof(Kelda_LibrarySlot),
              "Core_HostSlot outgrows its slot: keep a pointer to a record of "
              "its own there (kelda_context.h)");

inline Core_HostSlot *Core_hostSlot(Quarel_Context *core) { return (Core_HostSlot *)core->coreSlot.bytes; }
inline const Core_HostSlot *Core_hostSlot(const Quarel_Context *core) {
  return (const Core_HostSlot *)core->coreSlot.bytes;
}
