// Run-length images: a b5g6r5 bitmap with a g8 alpha plane re-encoded row
// by row into runs, so transparent runs cost nothing to draw, opaque runs
// are copied and only translucent pixels are blended.
//
// An image is one contiguous block (copied with one memory copy, freed with
// one free): five 32-bit words (width, height, format, size in bytes,
// flags), a row table of height offsets from the block's start (−1 for a row
// with nothing visible, entry 0 the top row), then the rows' codes. Each
// code starts at an even offset; its first byte holds the class in bits 0–2
// and, where the class has one, the quantized alpha q = alpha & 0xF8:
//   0  (n << 3), n + 1 alpha bytes, pad, n + 1 colours  — changing alpha and colour
//   1  16-bit (n << 3) | 1                             — n + 1 transparent pixels
//   2  q | 2, n, n + 1 colours                         — one q, changing colour
//   3  q | 3, n, one colour                            — n + 1 identical pixels
//   4  (n << 3) | 4, n + 1 alpha bytes, pad, one colour — one colour, changing alpha
//   7  7, unused byte                                  — end of row
// Colours are 16-bit little-endian; classes 2 and 3 draw at q | (q >> 5).
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Wasp_Bitmap;
struct Wasp_Squim;
struct Wasp_SquimPlotter;
struct Unidisp_WaspContext;

enum {
  Wasp_Squim_Opaque = 1,     // flags: known to be fully opaque
  Wasp_Squim_NotOpaque = 2   // flags: known to have a non-opaque pixel
};

// A new image of colour (b5g6r5) and alpha (g8, same size; each bitmap's
// own stride). Null when out of memory or the bitmaps do not suit.
Wasp_Squim *Wasp_Squim_create(const Wasp_Bitmap *colour, const Wasp_Bitmap *alpha);
// Draws the image with its bottom-left corner at the context's origin (y
// up), clipped to the screen and the context's clip, at overall alpha
// 0–255. 0; 16 for a null argument; 265 when no squim plotter serves the
// screen's formats (nothing drawn).
int Wasp_Squim_display(const Wasp_Squim *image, const Unidisp_WaspContext *context,
                       uint32_t alpha);
// Draws rows rows from row-table entry firstRow: skip pixels of each row
// passed over, then width pixels drawn at destination (and destination
// alpha, when the plotter has a plane), each advancing by its stride.
void Wasp_Squim_plot(uint8_t *destination, ptrdiff_t destinationStride, int32_t firstRow,
                     const Wasp_Squim *image, int32_t skip, int32_t width, int32_t rows,
                     const Wasp_SquimPlotter *plotter, uint32_t alpha, uint8_t *destinationAlpha,
                     ptrdiff_t destinationAlphaStride);
// 1 when some pixel is not opaque (or the image is null), else 0; cached.
int Wasp_Squim_isTransparent(Wasp_Squim *image);
int32_t Wasp_Squim_getWidth(const Wasp_Squim *image);
int32_t Wasp_Squim_getHeight(const Wasp_Squim *image);
int32_t Wasp_Squim_getSize(const Wasp_Squim *image);
// A new block with the same bytes; null for a null image or out of memory.
Wasp_Squim *Wasp_Squim_copy(const Wasp_Squim *image);
void Wasp_Squim_destroy(Wasp_Squim *image);
