// The state the file layer keeps on the engine context.
//
// Files_Slot is this library's record in its slot of Kelda_Context
// (Kelda_Library_Files); Files_slot(ctx) finds it. The slot starts zeroed with
// the context: each field is zero (a pointer null) until this library's start
// sets it, and its stop clears it again.
#pragma once

#include "libraries/platform/kelda_context.h"

struct AntiVirus_Checker;
struct Fs;
struct Fs_NetworkHooks;

struct Files_Slot {
  // The file-system context: the service table and service state
  struct Fs *fileSystem;
  // The network as the file layer reaches it (fs_network.h); null: none
  const struct Fs_NetworkHooks *fsNetwork;
  // The application's content checker (file_check.h), or null
  struct AntiVirus_Checker *contentChecker;
};
static_assert(sizeof(Files_Slot) <= sizeof(Kelda_LibrarySlot),
              "Files_Slot outgrows its slot: keep a pointer to a record of its "
              "own there (kelda_context.h)");

inline Files_Slot *Files_slot(Kelda_Context *ctx) {
  return (Files_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Files);
}
inline const Files_Slot *Files_slot(const Kelda_Context *ctx) {
  return (const Files_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Files);
}
