// Water ripples over a picture: a damped wave on a coarse grid of signed
// heights, drawn as the picture displaced by the slope of the heights.
//
// The dissolve and the wipe transitions own one each. A ripple reads its
// source pixels from the FX buffer it was made over (the buffer must outlive
// it) and draws into any target buffer; drops are added at given or random
// grid cells. All positions are pixels; heights are plain integers.
#pragma once

#include <stdint.h>

struct FXBuffer;
struct FXCore;

struct FX_Ripple {
  const uint16_t *srcPixels;
  const uint8_t *srcAlpha; // null without an alpha plane
  int32_t srcStride;       // bytes
  int32_t srcAlphaStride;
  int16_t *fields[2];
  int32_t current; // index of the current field
  int32_t width, height;
  int32_t scale;
  int32_t gridWidth, gridHeight;
  uint16_t background; // b5g6r5
};

// A ripple over buffer's pixels with grid cells of scale × scale pixels
// (below 1 counts as 1); null for a null buffer, one narrower or lower than
// the scale, or when memory is exhausted.
FX_Ripple *FX_Ripple_init(const FXCore *context, const FXBuffer *buffer, int32_t scale);
// Adds a round drop of the given radius (pixels) and depth at (x, y); a
// negative coordinate picks a random cell on that axis. Radius 0 adds
// nothing. The grid's outermost cells are never touched.
void FX_Ripple_addPoint(FX_Ripple *ripple, int32_t x, int32_t y, int32_t radius, int32_t depth);
// simulate: one damped wave step at the 16.16 progress (the waves die out
// over its last third); draw: the displaced picture into target's clip box
// (limited to the picture). A null ripple does nothing.
void FX_Ripple_apply(const FXCore *context, FX_Ripple *ripple, FXBuffer *target,
                     int32_t dampingShift, int32_t progress, int simulate, int draw);
void FX_Ripple_finalise(FX_Ripple *ripple);
// The damping factor (16.16) of a wave step at the progress.
int32_t FX_Ripple_damping(int32_t progress);
