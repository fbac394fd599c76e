// The state the simple application library keeps on the engine context.
//
// Simple_Slot is this library's record in its slot of Kelda_Context
// (Kelda_Library_Simple); Simple_slot(ctx) finds it. The slot starts zeroed
// with the context: each field is zero (a pointer null) until this library's
// start sets it, and its stop clears it again.
#pragma once

#include "libraries/platform/kelda_context.h"

struct SimpleLib_Functions;

struct Simple_Slot {
  // A test seam of the file-viewer control's calls into this library
  // (simple_api.h): a test's recording fake; null (the library's own
  // functions) otherwise
  const struct SimpleLib_Functions *simpleLib;
};
static_assert(sizeof(Simple_Slot) <= sizeof(Kelda_LibrarySlot),
              "Simple_Slot outgrows its slot: keep a pointer to a record of "
              "its own there (kelda_context.h)");

inline Simple_Slot *Simple_slot(Kelda_Context *ctx) {
  return (Simple_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Simple);
}
inline const Simple_Slot *Simple_slot(const Kelda_Context *ctx) {
  return (const Simple_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Simple);
}
