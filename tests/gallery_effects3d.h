// The layout of the UI gallery's "effects3d" screen, shared by the screen
// and its whole-system test: four boxes of the "effects" screen's pattern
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
  GalleryEffects3D_Warped = 3, // drawn through a 3 x 3 mesh, its middle point pulled
  GalleryEffects3D_Cells = 4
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

// The warped box's mesh: 3 x 3 points in 16.16 fractions of the box, the
// middle one pulled to (0.75, 0.75).
inline void GalleryEffects3D_mesh(int32_t mesh[2 + 18]) {
  mesh[0] = 3;
  mesh[1] = 3;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      mesh[2 + 2 * (i * 3 + j)] = j * 0x8000;
      mesh[3 + 2 * (i * 3 + j)] = i * 0x8000;
    }
  mesh[2 + 2 * 4] = 0xC000;
  mesh[3 + 2 * 4] = 0xC000;
}
