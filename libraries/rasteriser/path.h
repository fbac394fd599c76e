// Vector paths: the outlines that drawings, importers, fonts and the stroker
// and dasher build, and that the scan converter, the stroker, the dasher and
// the bounds code walk.
//
// A plain path is an array of 32-bit words holding elements: a tag word and
// then (tag & 3) points of two words each (x, y). Every element but a move
// starts at the last point of the element before it, so the three words in
// front of a curve's first point (start x, start y, tag) form a curve record
// for the flatteners below. A compressed path (state Compressed) holds a bit
// stream of delta-coded elements instead; it is read-only: it is walked,
// copied, expanded or transformed into another path.
//
// Walks call a 16-slot table of callbacks by tag & 15; slot 0 runs once at
// the end when the path ends with a subpath open; a null slot skips its
// element; Wasp_Path_processElementsBadTag in a slot rejects that tag.
//
// Results: 0, Error_OutOfMemory (the path is left as it was),
// Error_Wasp_NoOpenSubpath, Error_Wasp_BadTag, or a callback's own code.
// A path has one owner; finished paths may be read by several readers.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/rasteriser/wasp_error.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/transform.h"

enum {
  Wasp_PathTag_Gap = 1,       // step inside the subpath, not stroked
  Wasp_PathTag_Close = 4,     // back to the subpath's move point
  Wasp_PathTag_Line = 5,      // one point
  Wasp_PathTag_Quadratic = 6, // control, end
  Wasp_PathTag_Bezier = 7,    // control 1, control 2, end
  Wasp_PathTag_Move = 9       // starts a subpath
};

enum {
  Wasp_PathState_Closed = 0,
  Wasp_PathState_Moved = 1,
  Wasp_PathState_Gap = 2,
  Wasp_PathState_Line = 3,
  Wasp_PathState_Quadratic = 4,
  Wasp_PathState_Bezier = 5,
  Wasp_PathState_Compressed = 7
};

struct Wasp_Path {
  int32_t *end;      // one past the last used word
  int32_t *data;     // element words (owned, except in a packed copy)
  int32_t *lastMove; // point of the latest move while building, or null; never read
  size_t capacity;   // words in data
  uint32_t count;    // elements
  int32_t resolution; // 16.16, stored and copied, never interpreted
  int32_t state;
};

// An element callback: points = the element's first point (null for slot
// 0), current = the current point (null before the first point), start =
// the subpath's move point (null with no subpath open). Returns 0 to go on.
typedef int (*Wasp_Path_ElementFn)(const int32_t *points, void *context, const int32_t *current,
                                   const int32_t *start);

/* ---- create, build, destroy --------------------------------------------------------- */

// *path = a new empty path with a 32-word buffer; 0 or 1 (nothing allocated).
int Wasp_Path_create(Wasp_Path **path, int32_t resolution);
void Wasp_Path_destroy(Wasp_Path *path);
// Room for words more words of elements without growing; 0, or an error
// (a compressed path, no memory).
int Wasp_Path_reserve(Wasp_Path *path, size_t words);
// Empties the path (a compressed one becomes plain); keeps the buffer.
void Wasp_Path_clear(Wasp_Path *path);
// A move replaces a move that is the last element. Drawing elements need an
// open subpath. On a compressed path every builder returns Error_BadArgument.
int Wasp_Path_moveTo(Wasp_Path *path, int32_t x, int32_t y);
int Wasp_Path_lineTo(Wasp_Path *path, int32_t x, int32_t y);
int Wasp_Path_gapTo(Wasp_Path *path, int32_t x, int32_t y);
int Wasp_Path_quadraticTo(Wasp_Path *path, int32_t cx, int32_t cy, int32_t x, int32_t y);
int Wasp_Path_bezierTo(Wasp_Path *path, int32_t c1x, int32_t c1y, int32_t c2x, int32_t c2y,
                       int32_t x, int32_t y);
// Closes the open subpath; a lone trailing move is removed instead.
int Wasp_Path_close(Wasp_Path *path);
// Removes a lone trailing move and shrinks the buffer to the used words (a
// failed shrink keeps the larger buffer).
void Wasp_Path_complete(Wasp_Path *path);
// Removes a lone trailing move, then converts to the compressed form. When
// the stream needs more room than the buffer has and it cannot be had, the
// path stays plain.
void Wasp_Path_compress(Wasp_Path *path);
void Wasp_Path_doCompress(Wasp_Path *path);

/* ---- reading ---------------------------------------------------------------------- */

// 1 and the last point when a subpath is open; 0 otherwise (also for null).
int Wasp_Path_endPoint(const Wasp_Path *path, Point *point);
int Wasp_Path_isEmpty(const Wasp_Path *path);
int32_t *Wasp_Path_getInternalData(const Wasp_Path *path);
size_t Wasp_Path_getInternalDataSize(const Wasp_Path *path); // used words

/* ---- copies ----------------------------------------------------------------------- */

// A new path with an exactly sized buffer; null for null or out of memory.
Wasp_Path *Wasp_Path_copy(const Wasp_Path *path);
// dst takes src's words, count, resolution and state; 0 or 1 (dst unchanged).
int Wasp_Path_copyInto(const Wasp_Path *src, Wasp_Path *dst);
// Bytes of the block Wasp_Path_pack needs for path.
size_t Wasp_Path_packedSize(const Wasp_Path *path);
// Writes a read-only copy of src (record, then its words) into block, which
// holds Wasp_Path_packedSize(src) bytes, 8-byte aligned; returns the copy.
// The copy points into its own block, so the block is never moved or copied
// as bytes, and it is never grown or destroyed as a path.
Wasp_Path *Wasp_Path_pack(void *block, const Wasp_Path *src);
// Makes dst's buffer large enough for src's elements in plain form (a
// compressed src counts 10 plain words per word); 0 or 1. dst's elements
// are not kept meaningful.
int Wasp_Path_ensureSpaceForCopy(Wasp_Path *dst, const Wasp_Path *src);
// dst becomes src mapped through t (dst may be src). A compressed src is
// expanded: dst is then plain, in state Closed. dst must have room (see
// Wasp_Path_ensureSpaceForCopy): 0, or Error_BadArgument with dst unchanged
// when it has not.
int Wasp_Path_transform(Wasp_Path *dst, const Wasp_Path *src, const Wasp_Transform *t);
// Copies the plain element words [first, end) to out with their points
// mapped through t; out may be first.
void Wasp_Path_transformElements(const int32_t *first, const int32_t *end, int32_t *out,
                                 const Wasp_Transform *t);
// Adds (dx, dy) to every point of a plain path.
void Wasp_Path_translate(Wasp_Path *path, int32_t dx, int32_t dy);
// Expands compressed src into dst's buffer from its start (room from
// Wasp_Path_ensureSpaceForCopy). Stops at the end of either buffer.
void Wasp_Path_copyUncompressed(Wasp_Path *dst, const Wasp_Path *src);

/* ---- walks ------------------------------------------------------------------------ */

int Wasp_Path_processElements(const Wasp_Path *path, const Wasp_Path_ElementFn table[16],
                              void *context);
int Wasp_Path_processCompressedElements(const Wasp_Path *path,
                                        const Wasp_Path_ElementFn table[16], void *context);
// Returns Error_Wasp_BadTag.
int Wasp_Path_processElementsBadTag(const int32_t *points, void *context, const int32_t *current,
                                    const int32_t *start);

/* ---- curves and bounds ---------------------------------------------------------------- */

// A curve record is start x, start y, one word not used, then the control
// and end points: 9 words for a cubic, 7 for a quadratic. The flatteners
// call sink(point, context, null, null) for each point after the start, the
// last one being the end point, never the same point twice in a row; a
// nonzero sink result stops them and is returned.
void Wasp_Bezier_getBoundingBox(const int32_t *curve, BoundingBox *box);
void Wasp_Quadratic_getBoundingBox(const int32_t *curve, BoundingBox *box);
// out's middle word is not written; out may be curve.
void Wasp_Bezier_transform(int32_t *out, const int32_t *curve, const Wasp_Transform *t);
void Wasp_Quadratic_transform(int32_t *out, const int32_t *curve, const Wasp_Transform *t);
// skipBox (may be null): pieces whose control points lie in it are flat.
int Wasp_Bezier_splitExt(const int32_t *curve, Wasp_Path_ElementFn sink, void *context,
                         const BoundingBox *skipBox);
int Wasp_Bezier_split(const int32_t *curve, Wasp_Path_ElementFn sink, void *context);
int Wasp_Quadratic_splitExt(const int32_t *curve, Wasp_Path_ElementFn sink, void *context,
                            const BoundingBox *box);
int Wasp_Quadratic_split(const int32_t *curve, Wasp_Path_ElementFn sink, void *context);
// Tight bounds (largest coordinates inclusive) of the path, or of the path
// mapped through t; the min-invalid box for a path without points. The
// first argument is not used.
void Wasp_Path_getRawBoundingBox(void *drawContext, const Wasp_Path *path, BoundingBox *box);
int Wasp_Path_getBoundingBox(void *drawContext, const Wasp_Path *path, const Wasp_Transform *t,
                             BoundingBox *box);

/* ---- shapes, tests, dump ---------------------------------------------------------------- */

// moveTo (x0, y0), lines round the box, close.
int Wasp_Path_box(Wasp_Path *path, const BoundingBox *box);
// The arc of the ellipse inscribed in box from the direction of (sx, sy) to
// that of (ex, ey), turning from +x towards +y (clockwise: towards -y).
int Wasp_Path_arcTo(Wasp_Path *path, const BoundingBox *box, int32_t sx, int32_t sy, int32_t ex,
                    int32_t ey);
int Wasp_Path_clockwiseArcTo(Wasp_Path *path, const BoundingBox *box, int32_t sx, int32_t sy,
                             int32_t ex, int32_t ey);
// False exactly when v lies within (0, 90] degrees of u turning from +x
// towards +y.
int obtuseAngle(int32_t ux, int32_t uy, int32_t vx, int32_t vy);
// Shortens the first and last drawn segments of a plain path by the arrow
// head lengths; 0, or Error_Wasp_BadTag (nothing changed) for a quadratic or
// any other tag it does not handle.
int Wasp_Path_moveArrowHeads(Wasp_Path *path, int32_t startLength, int32_t endLength);
// 1 and the box (largest coordinates inclusive) when the path is one
// axis-aligned rectangle of non-zero area, else 0.
int Wasp_Path_testRect(void *drawContext, const Wasp_Path *path, BoundingBox *box);
// Writes a one-line description to a debug stream (ufprintfchar); the walk's
// result.
int Wasp_Path_dump(int stream, const Wasp_Path *path);
