// The state the font engine keeps on the engine context.
//
// Fonts_Slot is this library's record in its slot of Kelda_Context
// (Kelda_Library_Fonts); Fonts_slot(ctx) finds it. The slot starts zeroed with
// the context: each field is zero (a pointer null) until this library's start
// sets it, and its stop clears it again.
#pragma once

#include "libraries/platform/kelda_context.h"

struct Font_Context;

struct Fonts_Slot {
  // The font engine; null when stopped
  struct Font_Context *fonts;
};
static_assert(sizeof(Fonts_Slot) <= sizeof(Kelda_LibrarySlot),
              "Fonts_Slot outgrows its slot: keep a pointer to a record of its "
              "own there (kelda_context.h)");

inline Fonts_Slot *Fonts_slot(Kelda_Context *ctx) {
  return (Fonts_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Fonts);
}
inline const Fonts_Slot *Fonts_slot(const Kelda_Context *ctx) {
  return (const Fonts_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Fonts);
}
