// Filling a whole bitmap by sampling a source through an affine transform:
// as an endless tile (repeated or mirrored), as a nine-patch (fixed
// borders, repeated edges and centre), and building a larger composite tile
// out of copies of a small one.
//
// The transform maps source pixels (y up) to the figure; (x, y) is the
// figure position of the destination's bottom-left corner. Sampling is
// nearest-pixel, except that b5g6r5 destinations may ask for bilinear
// smoothing. Every coordinate is computed in 64 bits and every texel index
// is clamped into the source, so hostile transforms, periods and margins
// give a picture, never a read outside the source.
#pragma once

#include <stdint.h>

struct Wasp_Bitmap;
struct Wasp_Transform;

// Margins (left and right columns, bottom and top rows of the source kept
// unscaled) and the size of the nine-patch's own target space, into which
// the transform maps.
struct Wasp_NinePatch {
  int32_t left, right, bottom, top;
  int32_t targetWidth, targetHeight;
};

// Fills dst with src repeated (mirror nonzero: mirrored every other period)
// through transform; smooth asks for bilinear filtering (b5g6r5 only). 0,
// 264 (destination pixel size not 1, 2 or 4 bytes) or 272 (formats differ);
// dst untouched on error. A null transform is the identity.
int Wasp_Bitmap_tile(const Wasp_Bitmap *src, Wasp_Bitmap *dst, const Wasp_Transform *transform,
                     int32_t x, int32_t y, int mirror, int smooth);
// The same with the nine-patch mapping (no smoothing).
int Wasp_Bitmap_9patch(const Wasp_Bitmap *src, Wasp_Bitmap *dst, const Wasp_Transform *transform,
                       int32_t x, int32_t y, const Wasp_NinePatch *record);
// The shared set-up: record null for tiling.
int doTile(const Wasp_Bitmap *src, Wasp_Bitmap *dst, const Wasp_Transform *transform, int32_t x,
           int32_t y, int mirror, int smooth, const Wasp_NinePatch *record);

// Builds composites of gx × gy copies of src (and of srcAlpha when given)
// within budget bytes, for a tile of *tileWidth × *tileHeight figure units
// drawn *countX × *countY times; the counts become the composite's and the
// tile size is multiplied. 0, 8 (missing argument or count <= 0), 273 (no
// tile bytes), 275 (budget below two tiles; nothing changed) or 1.
int Wasp_Bitmap_compositeTile(const Wasp_Bitmap *src, const Wasp_Bitmap *srcAlpha,
                              Wasp_Bitmap **composite, Wasp_Bitmap **compositeAlpha,
                              int32_t *countX, int32_t *countY, int32_t *tileWidth,
                              int32_t *tileHeight, int32_t budget);
