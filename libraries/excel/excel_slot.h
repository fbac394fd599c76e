// The state the binary sheet reader keeps on the engine context.
//
// Excel_Slot is this library's record in its slot of Kelda_Context
// (Kelda_Library_Excel); Excel_slot(ctx) finds it. The slot starts zeroed with
// the context: each field is zero (a pointer null) until this library's start
// sets it, and its stop clears it again.
#pragma once

#include "libraries/platform/kelda_context.h"

struct Excel_Slot {
  // Nonzero: each sheet table read is checked and dumped when faulty
  int validateSheetTables;
};
static_assert(sizeof(Excel_Slot) <= sizeof(Kelda_LibrarySlot),
              "Excel_Slot outgrows its slot: keep a pointer to a record of its "
              "own there (kelda_context.h)");

inline Excel_Slot *Excel_slot(Kelda_Context *ctx) {
  return (Excel_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Excel);
}
inline const Excel_Slot *Excel_slot(const Kelda_Context *ctx) {
  return (const Excel_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Excel);
}
