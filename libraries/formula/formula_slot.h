// The state the formula engine keeps on the engine context.
//
// Formula_Slot is this library's record in its slot of Kelda_Context
// (Kelda_Library_Formula); Formula_slot(ctx) finds it. The slot starts zeroed
// with the context: each field is zero (a pointer null) until this library's
// start sets it, and its stop clears it again.
#pragma once

#include "libraries/platform/kelda_context.h"

struct SSheet_Language;

struct Formula_Slot {
  // The language record (function names, boolean words); null while stopped
  struct SSheet_Language *ssheetLanguage;
};
static_assert(sizeof(Formula_Slot) <= sizeof(Kelda_LibrarySlot),
              "Formula_Slot outgrows its slot: keep a pointer to a record of "
              "its own there (kelda_context.h)");

inline Formula_Slot *Formula_slot(Kelda_Context *ctx) {
  return (Formula_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Formula);
}
inline const Formula_Slot *Formula_slot(const Kelda_Context *ctx) {
  return (const Formula_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Formula);
}
