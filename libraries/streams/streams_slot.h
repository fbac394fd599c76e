// The state the streams and archives keeps on the engine context.
//
// Streams_Slot is this library's record in its slot of Kelda_Context
// (Kelda_Library_Streams); Streams_slot(ctx) finds it. The slot starts zeroed
// with the context: each field is zero (a pointer null) until this library's
// start sets it, and its stop clears it again.
#pragma once

#include "libraries/platform/kelda_context.h"

struct Streams_Slot {
  // The archive progress record while one is set; its first word is an int
  // (*)(int kind, int phase, void *data)
  void *archiveProgress;
};
static_assert(sizeof(Streams_Slot) <= sizeof(Kelda_LibrarySlot),
              "Streams_Slot outgrows its slot: keep a pointer to a record of "
              "its own there (kelda_context.h)");

inline Streams_Slot *Streams_slot(Kelda_Context *ctx) {
  return (Streams_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Streams);
}
inline const Streams_Slot *Streams_slot(const Kelda_Context *ctx) {
  return (const Streams_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Streams);
}
