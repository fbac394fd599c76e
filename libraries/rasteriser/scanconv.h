// Scan conversion: paths into edge buffers, and the preparation of the two
// figure shapes that draw through edge buffers (paths and edge buffers).
//
// Prepared coordinates are 24.8 device units (1/256 pixel). At level a the
// sub-scanline row i samples y = i·S + S/2 with S = 2^(8 − a); an edge from
// yt to yb (yt < yb) crosses row i when yt < i·S + S/2 <= yb.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct BoundingBox;
struct Wasp_EdgeBuffer;
struct Wasp_Figure;
struct Wasp_FigurePrepared;
struct Wasp_Path;
struct Wasp_Screen;

// Largest number of sub-scanline rows of a stand-alone buffer.
enum { Wasp_EdgeBuffer_MaxRows = 65536 };
// Largest block the scan converter asks of work buffer 0 (bytes).
enum : size_t { Wasp_ScanConvert_MaxBytes = (size_t)64 << 20 };
// Widest window (in sub-pixels) whose rows may be sorted by counting.
enum : int64_t { Wasp_ScanConvert_MaxCountingRange = (int64_t)1 << 16 };

// Puts a path figure into device space in the screen's work path and fills
// prepared->shape: {work path, level, rule, screen, x offset, fill mode}.
// clip (screen pixels) is narrowed to the path's box; pathBox (may be null)
// receives the unclipped box. 0, 1, 257, 259 or 266 (resolution <= 0).
int Wasp_Path_prepare(const Wasp_Figure *figure, Wasp_Screen *screen, int32_t originX,
                      int32_t originY, Wasp_FigurePrepared *prepared, BoundingBox *clip,
                      BoundingBox *pathBox);
// The same for an edge-buffer figure: {buffer, level, screen, x offset, y
// offset}; 264 when the figure holds no buffer.
int Wasp_EdgeBuffer_prepare(const Wasp_Figure *figure, Wasp_Screen *screen, int32_t originX,
                            int32_t originY, Wasp_FigurePrepared *prepared, BoundingBox *clip,
                            BoundingBox *bufferBox);
// The box (1/256 pixel of a device of resolution dpi) a path figure touches
// before clipping. A null transform is the identity. 0, 257 or 266.
int Wasp_Path_getRenderBox(void *context, const Wasp_Figure *figure, int32_t resolution,
                           BoundingBox *box);

// Scan-converts the prepared path (setup = prepared->shape) into the
// screen's work buffer 0; the caller sets edgeBuffer->count and ->y, and
// may set ->x0 < ->x1 to the pixel columns (from the buffer's left) that
// are ever read: intercepts outside them are then moved to the nearer
// edge, curves wholly outside them are cut to their chords, and a row's
// intercepts at one x keep only what the fill rule sees of them, which
// leaves the coverage inside as it was and bounds what is sorted.
// 0, 1 (out of memory or over the size cap) or the walk's error (259).
int Wasp_Path_scanConvert(const uintptr_t *setup, Wasp_EdgeBuffer *edgeBuffer);

// A new stand-alone edge buffer of a path figure placed at the origin;
// *out null on failure. limit, when not null, is the box (pixels) outside
// which the buffer will never be read: it then covers only the shape's box
// within it (0 with *out null when that is empty); null keeps the shape's
// whole box. 0, 1, 266 (an empty shape or too tall a box) or a prepare
// error.
int Wasp_EdgeBuffer_createFromPath(Wasp_EdgeBuffer **out, const Wasp_Figure *figure,
                                   Wasp_Screen *screen, const BoundingBox *limit);
// The same into a caller-owned record whose block is the screen's work
// buffer 0; box is the clip before and the path's clipped box after.
int Wasp_createEBFromPath(Wasp_EdgeBuffer *edgeBuffer, const Wasp_Figure *figure,
                          Wasp_Screen *screen, BoundingBox *box, Wasp_FigurePrepared *prepared);

/* ---- steps of scan conversion ---------------------------------------------------------- */

void Wasp_initTable(uintptr_t *words, int32_t n);
// Words the row areas need (count words + intercept bound per row); the
// per-row lengths are left in counts. *error receives the walk's result.
size_t Wasp_countIntercepts(const Wasp_Path *path, uintptr_t *counts, int32_t count, int32_t y,
                            int level, int fillMode, int *error);
void Wasp_initBuffer(uint32_t **rowTable, uint32_t *storage, int32_t n);
int Wasp_Path_render(const Wasp_Path *path, uint32_t **rows, int32_t count, int32_t y,
                     int level, int fillMode);
// Appends one edge's intercepts (coordinates already moved by the buffer's
// y); shift = 8 − level.
void Wasp_renderLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t **rows,
                     int32_t count, int shift);
void Wasp_sortIntercepts(uint32_t **rows, int32_t count);
