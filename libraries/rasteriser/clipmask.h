// Clip masks: a shape rendered once into stored, already tuned coverage so
// that it can be drawn many times without scan conversion (glyphs).
//
// A row is a run of 16-bit little-endian codes, each at an even offset: bit
// 15 marks the row's last code, bits 13-14 the class (0 on: covered pixels,
// 1 off: uncovered pixels, 2 verbatim: a coverage byte per pixel follows,
// padded to even, 3 repeat: bits 8-12 + 1 pixels of coverage bits 0-7). The
// pixel count of the first three is bits 0-12 (at most 8191); a longer row
// takes several verbatim codes.
//
// Masks are y-up: x, y are the bottom-left corner relative to the shape's
// origin; row-table entry 0 is the top row. A packed mask (bit 29 of flags)
// is one block: the record, then the row table, then the data.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct BoundingBox;
struct Wasp_Figure;
struct Wasp_FigurePrepared;
struct Wasp_Plotter;
struct Wasp_Screen;

struct Wasp_ClipMask {
  uint16_t width;
  uint16_t height;
  int16_t x;
  int16_t y;
  uint32_t flags;           // bits 0-28 resolution, 29 packed, 31 no hit test
  int32_t *rowTable;        // height byte offsets into data; negative: empty row
  uint32_t rowTableBytes;   // 4 × height
  uint8_t *data;            // null when there are no rows
  uint32_t dataBytes;
};

enum : uint32_t {
  Wasp_ClipMask_ResolutionMask = 0x1FFFFFFF,
  Wasp_ClipMask_Packed = 0x20000000,
  Wasp_ClipMask_NoHitTest = 0x80000000
};
enum : int32_t { Wasp_ClipMask_EmptyRow = (int32_t)0x80000000 };

// Outline effects of Wasp_ClipMask_createFromPath (bits 1-2 of flags).
enum {
  Wasp_ClipMask_OutlineUpLeft = 2,    // the shape minus itself moved left and up
  Wasp_ClipMask_OutlineDownRight = 4  // the shape minus itself moved right and down
};

// Renders a path figure (its shape.path fields; level raised to 3) into a new
// packed mask at the screen's resolution, coverage passed through the
// screen's edge tuning. limit, when not null, is the box (pixels, relative
// to the shape's origin) outside which the mask will never be drawn: the
// mask then covers only the shape's box within it, so its size follows
// what is drawn, not the shape; null keeps the shape's whole box (a mask
// that is placed anywhere). 0; 1 (out of memory, *mask null); 266 for an
// empty path, nothing inside limit or a box that does not fit the 16-bit
// fields; scan-conversion errors.
int Wasp_ClipMask_createFromPath(Wasp_ClipMask **mask, const Wasp_Figure *source,
                                 Wasp_Screen *screen, int flags, const BoundingBox *limit);

// The figure's clip-mask shape: narrows clip to the mask placed at the
// origin plus its position, fills prepared->shape {row offset, column skip,
// 0, mask}. 0, 8 (no mask, position unit <= 0) or 267 (other resolution).
int Wasp_ClipMask_prepare(const Wasp_Figure *figure, Wasp_Screen *screen, int32_t originX,
                          int32_t originY, Wasp_FigurePrepared *prepared, BoundingBox *clip,
                          BoundingBox *shapeBox);
// Draws the current band (tuning and coverage are not used). 0.
int Wasp_ClipMask_display(Wasp_FigurePrepared *prepared, const Wasp_Plotter *plotter, void *row,
                          ptrdiff_t rowStride, uintptr_t colour, ptrdiff_t colourStride,
                          uintptr_t alpha, ptrdiff_t alphaStride, const uint8_t *tuning,
                          void *alphaRow, ptrdiff_t alphaRowStride, uint8_t *coverage);
// Plots rows rows of width pixels, skipping skip pixels of every mask row.
void Wasp_ClipMask_plot(void *dst, ptrdiff_t dstStride, const int32_t *rowEntry,
                        const uint8_t *data, int32_t skip, int32_t width, int32_t rows,
                        uintptr_t colour, ptrdiff_t colourStride, uintptr_t alpha,
                        ptrdiff_t alphaStride, const Wasp_Plotter *plotter, void *dstAlpha,
                        ptrdiff_t dstAlphaStride);
// Masks are never hit: *hit = 0; 269 when the mask forbids hit tests.
int Wasp_ClipMask_checkPoint(Wasp_FigurePrepared *prepared, int32_t dx, int32_t dy, int *hit);

// Bytes of the packed form of mask: record, row table and data.
size_t Wasp_ClipMask_packedSize(const Wasp_ClipMask *mask);
// Copies mask into block (Wasp_ClipMask_packedSize bytes, aligned for the
// record) as a packed mask.
void Wasp_ClipMask_pack(void *block, const Wasp_ClipMask *mask);
// A packed mask reduced by sx, sy (16.16, 0 to 1.0) with a box filter into
// *result, a block of *resultSize bytes that is reused when large enough or
// else replaced (the old block freed, *resultSize updated). 0, 1, 8 (factor
// outside 0 to 1.0) or 268 (more than limit bytes; *result unchanged).
int Wasp_ClipMask_scale(Wasp_ClipMask **result, size_t *resultSize, size_t limit,
                        const Wasp_ClipMask *mask, int32_t sx, int32_t sy);
void Wasp_ClipMask_setResolution(Wasp_ClipMask *mask, int32_t resolution);
// Frees the table and data (unless packed), then the record; null accepted.
void Wasp_ClipMask_destroy(Wasp_ClipMask *mask);
