// The state the image framework keeps on the engine context.
//
// Images_Slot is this library's record in its slot of Kelda_Context
// (Kelda_Library_Images); Images_slot(ctx) finds it. The slot starts zeroed
// with the context: each field is zero (a pointer null) until this library's
// start sets it, and its stop clears it again.
#pragma once

#include "libraries/platform/kelda_context.h"

struct ImageCache;
struct ImagePlaceholder_Set;
struct Image_System;

struct Images_Slot {
  // The image framework: decoders, instances, settings
  struct Image_System *images;
  // The image cache; null when stopped
  struct ImageCache *imageCache;
  // The placeholder pictures; null when stopped
  struct ImagePlaceholder_Set *imagePlaceholders;
  // Marks the complex-fill service as started; null when stopped
  void *complexFill;
  // The scaler's token while the complex fills use it
  void *scalerState;
};
static_assert(sizeof(Images_Slot) <= sizeof(Kelda_LibrarySlot),
              "Images_Slot outgrows its slot: keep a pointer to a record of "
              "its own there (kelda_context.h)");

inline Images_Slot *Images_slot(Kelda_Context *ctx) {
  return (Images_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Images);
}
inline const Images_Slot *Images_slot(const Kelda_Context *ctx) {
  return (const Images_Slot *)Kelda_librarySlot(ctx, Kelda_Library_Images);
}
