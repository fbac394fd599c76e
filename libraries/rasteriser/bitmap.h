// Bitmaps: the pixel container of the whole engine.
//
// A Wasp_Bitmap is a width × height grid of pixels of one Pixel_Format with
// a signed stride (negative after a flip without copying). Bitmaps made here
// own their pixels (natural stride: width × pixel size rounded up to 4);
// wrapped bitmaps show caller memory and own nothing. Whoever holds a bitmap
// record frees it with Wasp_Bitmap_destroy. A view must not outlive the
// memory it shows.
//
// Box forms: row-down (box y is the memory row) and row-up (box rows
// y0 … y1 − 1 are memory rows height − y1 … height − 1 − y0); each operation
// says which it takes. Wasp_Bitmap_rowUpToMemoryRow gives the mapping.
//
// Every size goes through Wasp_Bitmap_checkSize: width and height 1 to
// 32767, strides and byte counts in size_t, checked before allocating.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct BoundingBox;
struct Wasp_Screen;

enum Pixel_Format {
  Pixel_Format_None = 0,
  Pixel_Format_g8 = 1,
  Pixel_Format_b4g4r4x4 = 2,
  Pixel_Format_b5g6r5_alt = 3,
  Pixel_Format_r5g5b5x1 = 4,
  Pixel_Format_b5g6r5 = 5,
  Pixel_Format_reserved16 = 6,
  Pixel_Format_reserved32 = 7,
  Pixel_Format_r8g8b8x8 = 8,
  Pixel_Format_b5g5r5a1 = 9
};

enum { Wasp_Bitmap_MaxSide = 32767 };

struct Wasp_Bitmap {
  int32_t width;
  int32_t height;
  int32_t stride; // bytes from one row to the next; may be negative
  uint8_t *pixels; // first byte of memory row 0
  int32_t ownsPixels;
  int32_t format;
  int32_t resolution;
  int32_t rotation; // quarter turns 0, 1, 2, -1
};

/* ---- formats and sizes ------------------------------------------------------ */

// Bytes per pixel of a format 0-9; no range check.
int Pixel_getSize(int format);
// 2, 3 and 4 give 5; every other value is returned unchanged.
int Pixel_bestFormat(int format);

// Checks a bitmap of width × height pixels of format: width and height
// 1 to 32767 and a format 0-9. On success writes the natural stride and
// height × stride (either pointer may be null) and returns 0; otherwise 8.
int Wasp_Bitmap_checkSize(int32_t width, int32_t height, int format, size_t *stride,
                          size_t *bytes);
// The natural stride of a format and width (no checks; width ≥ 0).
size_t Wasp_Bitmap_naturalStride(int32_t width, int format);
// Memory row of row-up row y in a bitmap of the given height.
static inline int32_t Wasp_Bitmap_rowUpToMemoryRow(int32_t height, int32_t y) {
  return height - 1 - y;
}
// Address of pixel (column c, memory row r).
static inline uint8_t *Wasp_Bitmap_pixelAt(const Wasp_Bitmap *b, int32_t c, int32_t r) {
  return b->pixels + (ptrdiff_t)r * b->stride + (ptrdiff_t)c * Pixel_getSize(b->format);
}

/* ---- create and destroy ------------------------------------------------------ */

// New bitmap with its own uninitialised pixels, rotation 0. 1 when memory runs
// out or a side is 0, 8 for a negative or too large side or a bad format.
int Wasp_Bitmap_create(Wasp_Bitmap **out, int32_t width, int32_t height, int format,
                       int32_t resolution);
int Wasp_Bitmap_createRot(Wasp_Bitmap **out, int32_t width, int32_t height, int format,
                          int32_t resolution, int32_t rotation);
// Same size, resolution and rotation as bitmap, in format.
int Wasp_Bitmap_createSimilar(Wasp_Bitmap **out, const Wasp_Bitmap *bitmap, int format);
int Wasp_Bitmap_createMatching(Wasp_Bitmap **out, const Wasp_Bitmap *bitmap);
// Wraps caller memory with the given stride; owns nothing. 8 for a bad size
// or format, resolution ≤ 0 or null pixels; 1 when out of memory.
int Wasp_Bitmap_createFromPaddedBlock(Wasp_Bitmap **out, int32_t width, int32_t height,
                                      int format, int32_t resolution, void *pixels,
                                      int32_t stride);
// Wraps a caller block of blockSize bytes with the natural stride. 273 when
// the block is smaller than height × stride, 8 for a bad size, 1 when out of
// memory.
int Wasp_Bitmap_createFromBlock(Wasp_Bitmap **out, int32_t width, int32_t height, int format,
                                int32_t resolution, void *pixels, size_t blockSize);
// The 1 × 1 placeholder whose pixel address (4) is never read or written.
int Wasp_Bitmap_createEmpty(Wasp_Bitmap **out);
// Frees the pixels when owned, then the record; null is accepted.
void Wasp_Bitmap_destroy(Wasp_Bitmap *bitmap);

/* ---- re-pointing -------------------------------------------------------------- */

// Re-points bitmap at caller memory (owns nothing afterwards), freeing pixels
// it owned; the rotation is kept; no checks.
void Wasp_Bitmap_alterFromPaddedBlock(Wasp_Bitmap *bitmap, int32_t width, int32_t height,
                                      int format, int32_t resolution, void *pixels,
                                      int32_t stride);
void Wasp_Bitmap_alterFromBlock(Wasp_Bitmap *bitmap, int32_t width, int32_t height, int format,
                                int32_t resolution, void *pixels);
// Moves donor's pixels and fields into bitmap (freeing bitmap's own pixels);
// the donor keeps its record with null pixels, owning nothing.
void Wasp_Bitmap_replaceBuffer(Wasp_Bitmap *bitmap, Wasp_Bitmap *donor);

/* ---- rotation tag --------------------------------------------------------------- */

int32_t Wasp_Bitmap_getRotation(const Wasp_Bitmap *bitmap);
void Wasp_Bitmap_setRotation(Wasp_Bitmap *bitmap, int32_t rotation);
// Displayed size: swapped for rotations 1 and -1, 0 for unknown rotations.
int32_t Wasp_Bitmap_getRotWidth(const Wasp_Bitmap *bitmap);
int32_t Wasp_Bitmap_getRotHeight(const Wasp_Bitmap *bitmap);

/* ---- flips, turns, copies and transfers ------------------------------------------ */

// Re-points the record so its rows read in reverse order; null ignored.
void Wasp_Bitmap_quickFlipY(Wasp_Bitmap *bitmap);
// Mirrors: out null works in place, otherwise *out gets a new bitmap.
// Turns and mirrors take 1- and 2-byte pixels only (264 otherwise).
int Wasp_Bitmap_flipX(Wasp_Bitmap *bitmap, Wasp_Bitmap **out);
int Wasp_Bitmap_flipY(Wasp_Bitmap *bitmap, Wasp_Bitmap **out);
int Wasp_Bitmap_rotate180(Wasp_Bitmap *bitmap, Wasp_Bitmap **out);
// Quarter turns and transposes into a new height × width bitmap.
int Wasp_Bitmap_rotate90(const Wasp_Bitmap *bitmap, Wasp_Bitmap **out);
int Wasp_Bitmap_rotate270(const Wasp_Bitmap *bitmap, Wasp_Bitmap **out);
int Wasp_Bitmap_rotate90flipY(const Wasp_Bitmap *bitmap, Wasp_Bitmap **out);
int Wasp_Bitmap_rotate270flipY(const Wasp_Bitmap *bitmap, Wasp_Bitmap **out);
// New bitmap with a copy of the pixels (rotation 0). 0 and nothing done when
// source or out is null.
int Wasp_Bitmap_copy(const Wasp_Bitmap *source, Wasp_Bitmap **out);
// Copies source, or its row-up box, onto destination at the same place.
// Copies nothing unless the formats are equal and the destination is at
// least as large as the source.
void Wasp_Bitmap_transfer(const Wasp_Bitmap *source, Wasp_Bitmap *destination,
                          const BoundingBox *box);
// As Wasp_Bitmap_transfer with the box in the source's displayed orientation.
void Wasp_Bitmap_transferRot(const Wasp_Bitmap *source, Wasp_Bitmap *destination,
                             const BoundingBox *box);
// Copies source with its first pixel at row-down (x, y) of destination,
// clipped; nothing when the formats differ.
void Wasp_Bitmap_transferOffset(const Wasp_Bitmap *source, Wasp_Bitmap *destination, int32_t x,
                                int32_t y);
// As Wasp_Bitmap_transferOffset with (x, y) in the destination's displayed
// orientation.
void Wasp_Bitmap_transferOffsetRot(const Wasp_Bitmap *source, Wasp_Bitmap *destination,
                                   int32_t x, int32_t y);
// A copy of bitmap turned by rotation (1, 2, -1) and tagged with it, with
// the top-left offsets of the turned area; bitmap itself for any other
// rotation. Null on failure (out of memory is recorded as dropped).
Wasp_Bitmap *getRotBm(int32_t rotation, Wasp_Bitmap *bitmap, int32_t *dx, int32_t *dy);
Wasp_Bitmap *Wasp_Rotate_getRotBm(const Wasp_Bitmap *bitmapWithRotation, Wasp_Bitmap *bitmap,
                                  int32_t *dx, int32_t *dy);
Wasp_Bitmap *Wasp_Rotate_getRotBmFromScreen(const Wasp_Screen *screen, Wasp_Bitmap *bitmap,
                                            int32_t *dx, int32_t *dy);
