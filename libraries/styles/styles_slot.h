// The state the style properties and the CSS parser keeps on the engine context.
//
// Styles_Slot is this library's record in its slot of Kelda_Context
// (Kelda_Library_Styles); Styles_slot(ctx) finds it. The slot starts zeroed
// with the context: each field is zero (a pointer null) until this library's
// start sets it, and its stop clears it again.
#pragma once

#include "libraries/platform/kelda_context.h"

struct Styles_Slot {
  // The CSS module's own data, a Css_ParserData (set by Css_initialise); null
  // when stopped
  void *cssData;
};
static_assert(sizeof(Styles_Slot) <= sizeof(Kelda_LibrarySlot),
              "Styles_Slot outgrows its slot: keep a pointer to a record of "
              "its own there (kelda_context.h)");

inline Styles_Slot *Styles_slot(Kelda_Context *ctx) {
  return (Styles_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Styles);
}
inline const Styles_Slot *Styles_slot(const Kelda_Context *ctx) {
  return (const Styles_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Styles);
}
