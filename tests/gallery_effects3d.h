// The layout of the UI gallery's "effects3d" screen, shared by the screen
// and its whole-system test: three boxes of the "effects" screen's pattern
// in the upper half (landscape: a row; portrait: a column), leaving room
// below the tilted one for its reflection.
#pragma once

#include <stdint.h>

#include "libraries/rasteriser/box.h"
#include "tests/gallery_effects.h"

enum GalleryEffects3D_CellKind {
  GalleryEffects3D_Cached = 0, // cached as an image
  GalleryEffects3D_Tilted = 1, // turned about y, with a reflection
  GalleryEffects3D_Tipped = 2, // tipped about x
  GalleryEffects3D_Cells = 3
};

// Turns as fractions of a full turn in 16 bits: 25 and 30 degrees.
enum { GalleryEffects3D_TiltTurn = 4551, GalleryEffects3D_TipTurn = 5461 };
enum { GalleryEffects3D_Reflection = 160 };

inline void GalleryEffects3D_layout(int width, int height, Point cells[GalleryEffects3D_Cells]) {
  bool row = width >= height;
  for (int i = 0; i < GalleryEffects3D_Cells; i++) {
    if (row) {
      int slot = width / GalleryEffects3D_Cells;
      cells[i] = {slot * i + (slot - GalleryEffects_BoxW) / 2, height / 3 - GalleryEffects_BoxH / 2};
    } else {
      int slot = height / GalleryEffects3D_Cells;
      cells[i] = {width / 2 - GalleryEffects_BoxW / 2, slot * i + 20};
    }
  }
}
