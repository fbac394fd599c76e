// Least forms of the rasteriser's boxes, transforms and paths that bitmaps
// and screens need: the integer box with its intersection, the 16.16 affine
// transform with the shared identity, and a path record that screens create
// as their scratch path. The full modules replace this header.
#pragma once

#include <stdint.h>

struct BoundingBox {
  int32_t x0, y0, x1, y1; // x1 and y1 exclusive
};

// a = a ∩ b edge by edge; returns a.
BoundingBox *BoundingBox_intersect(BoundingBox *a, const BoundingBox *b);

struct Wasp_Transform {
  int32_t a, b, c, d; // 16.16
  int32_t tx, ty;
};

// The shared identity; callers never write through it.
const Wasp_Transform *Wasp_Transform_getId(void);

struct Wasp_Path {
  int32_t *end;
  int32_t *data;
  int32_t *lastMove;
  int32_t capacity;
  int32_t count;
  int32_t resolution;
  int32_t state;
};

// 0 with a new empty path, or 1 with *path null.
int Wasp_Path_create(Wasp_Path **path, int32_t resolution);
void Wasp_Path_destroy(Wasp_Path *path);

struct Point {
  int32_t x, y;
};
