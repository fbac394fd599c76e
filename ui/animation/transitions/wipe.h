// The wipe transition's parameter word: cells per axis, the shape, the edge
// (or corner) flags, reversal, ripple and the star's form.
#pragma once

enum {
  Wipe_CellsMask = 0xF,
  Wipe_ShapeMask = 0xF0,
  Wipe_Rectangle = 0x00,
  Wipe_Circle = 0x10,
  Wipe_Triangle = 0x20,
  Wipe_Diagonal = 0x30,
  Wipe_Star = 0x40,
  Wipe_Left = 0x100,   // diagonal: top-left corner
  Wipe_Right = 0x200,  // diagonal: bottom-right corner
  Wipe_Top = 0x400,    // diagonal: top-right corner
  Wipe_Bottom = 0x800, // diagonal: bottom-left corner
  Wipe_Reversed = 0x1000,
  Wipe_Ripple = 0x2000,
  // Rectangle: the corner boxes intersect when this bit equals the
  // reversed bit and edges of both axes are set.
  Wipe_Intersect = 0x4000,
  Wipe_StarPointsShift = 16, // 3 to 15; 0 to 2 give 5
  Wipe_StarTipShift = 20,    // tips reach (t + 4) / 4 of the inner radius
  Wipe_StarTurnsShift = 24   // turns by r × 45 degrees over the transition
};
