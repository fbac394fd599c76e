// The state the start list keeps on the engine context.
//
// Start_Slot is this library's record in its slot of Kelda_Context
// (Kelda_Library_Start); Start_slot(ctx) finds it. The slot starts zeroed with
// the context: each field is zero (a pointer null) until this library's start
// sets it, and its stop clears it again.
#pragma once

#include <stdint.h>

#include "libraries/platform/kelda_context.h"

struct Mimeout;

struct Start_Slot {
  // The start functions' configuration record
  void *config;
  // The MIME-output record
  struct Mimeout *mimeOut;
  // The application's finalise hook
  int (*appFinalise)(Kelda_Context *ctx);
  // Steps of each start path done (engine pre, post, foundation)
  int startStepsDone[3];
  // Bit n: the start list's subset n is started
  uint32_t startSubsetsUp;
};
static_assert(sizeof(Start_Slot) <= sizeof(Kelda_LibrarySlot),
              "Start_Slot outgrows its slot: keep a pointer to a record of its "
              "own there (kelda_context.h)");

inline Start_Slot *Start_slot(Kelda_Context *ctx) {
  return (Start_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Start);
}
inline const Start_Slot *Start_slot(const Kelda_Context *ctx) {
  return (const Start_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Start);
}
