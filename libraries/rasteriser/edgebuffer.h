// Edge buffers: for every sub-scanline row of a band, the sorted x positions
// where a shape's edges cross the row's sample line, each with the direction
// of the crossing; and the coverage they give.
//
// At anti-aliasing level a (0-3) a pixel row holds N = 2^a sub-scanline rows
// and x is held in 1/N pixel, so a pixel has N × N samples. An intercept is
// one word: bits 0-30 the x relative to the buffer's left edge, bit 31 set
// when the edge runs towards smaller y (it counts −1 under the non-zero
// rule). A row is a count word followed by that many intercepts. Row 0 is
// the top (smallest y); screens are y-up, so the last pixel row of a buffer
// is the first drawn in memory order.
//
// The level is not stored: whoever makes a buffer passes the same level to
// every operation on it.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct BoundingBox;
struct Wasp_Plotter;

struct Wasp_EdgeBuffer {
  uint32_t **rows;         // count row pointers, then the row areas, in one block
  uint32_t **lastRowGroup; // rows + count − N: the first sub-row of the last pixel row
  uint32_t *data;          // the first row area
  size_t size;             // bytes of the block
  int32_t count;           // sub-scanline rows (pixel rows × N)
  int32_t y;               // device y of row 0's top, in 1/256 pixel
  int32_t x0, x1;          // left and right edges in whole pixels (x1 exclusive)
  int32_t rule;            // 1 even-odd, anything else non-zero
};

enum { Wasp_Intercept_Down = (int32_t)0x80000000, Wasp_Intercept_XMask = 0x7FFFFFFF };

/* ---- coverage -------------------------------------------------------------------------- */

// One pixel row of coverage: group is its N row pointers, xOffset the first
// pixel column (relative to the buffer's left edge), width the bytes written.
typedef void (*Wasp_CoverageFn)(uint8_t *coverage, uint32_t *const *group, int32_t xOffset,
                                int32_t width);
void Wasp_Coverage_calcNZ1(uint8_t *c, uint32_t *const *group, int32_t xOffset, int32_t width);
void Wasp_Coverage_calcNZ2(uint8_t *c, uint32_t *const *group, int32_t xOffset, int32_t width);
void Wasp_Coverage_calcNZ4(uint8_t *c, uint32_t *const *group, int32_t xOffset, int32_t width);
void Wasp_Coverage_calcNZ8(uint8_t *c, uint32_t *const *group, int32_t xOffset, int32_t width);
void Wasp_Coverage_calcEO1(uint8_t *c, uint32_t *const *group, int32_t xOffset, int32_t width);
void Wasp_Coverage_calcEO2(uint8_t *c, uint32_t *const *group, int32_t xOffset, int32_t width);
void Wasp_Coverage_calcEO4(uint8_t *c, uint32_t *const *group, int32_t xOffset, int32_t width);
void Wasp_Coverage_calcEO8(uint8_t *c, uint32_t *const *group, int32_t xOffset, int32_t width);
// One sub-scanline row: set writes every byte, add adds to touched bytes.
void setAlphaNZ(uint8_t *c, const uint32_t *row, int32_t xOffset, int32_t width, int level);
void setAlphaEO(uint8_t *c, const uint32_t *row, int32_t xOffset, int32_t width, int level);
void addAlphaNZ(uint8_t *c, const uint32_t *row, int32_t xOffset, int32_t width, int level);
void addAlphaEO(uint8_t *c, const uint32_t *row, int32_t xOffset, int32_t width, int level);
// The coverage function of a level and rule; null for a level outside 0-3.
Wasp_CoverageFn Wasp_Coverage_get(int level, int rule);

// The tuning that leaves coverage as it is (entry i is i): a constant built
// by the compiler, so threads drawing at once never see it half made.
const uint8_t *Wasp_EdgeTuning_identity(void);

// Passes the n coverage values of c through the tuning (c[i] becomes
// tuning[c[i]]).
void Wasp_EdgeTuning_apply(const uint8_t *tuning, uint8_t *c, size_t n);

// Draws height pixel rows, from the buffer's last pixel row towards row 0,
// through the plotter's edge run after the tuning pass. dst/aux/src/mask
// advance by their strides after each row. 8 for a level outside 0-3
// (nothing drawn), else 0.
int Wasp_EdgeBuffer_display(void *dst, ptrdiff_t dstStride, uintptr_t src, ptrdiff_t srcStride,
                            uintptr_t mask, ptrdiff_t maskStride, int32_t xOffset, int32_t width,
                            int32_t height, const Wasp_EdgeBuffer *edgeBuffer, int rule,
                            int level, const Wasp_Plotter *plotter, const uint8_t *tuning,
                            void *aux, ptrdiff_t auxStride, uint8_t *coverageRow);

/* ---- records ----------------------------------------------------------------------------- */

// A new buffer with its own copy of the block; null when out of memory.
Wasp_EdgeBuffer *Wasp_EdgeBuffer_copy(const Wasp_EdgeBuffer *edgeBuffer);
void Wasp_EdgeBuffer_offset(Wasp_EdgeBuffer *edgeBuffer, int32_t dx, int32_t dy);
// {x0, y >> 8, x1, (y >> 8) + (count >> level)} in pixels.
void Wasp_EdgeBuffer_getBox(const Wasp_EdgeBuffer *edgeBuffer, int level, BoundingBox *box);
// Frees the block and the record; null accepted.
void Wasp_EdgeBuffer_destroy(Wasp_EdgeBuffer *edgeBuffer);

/* ---- set operations ----------------------------------------------------------------------- */

// New stand-alone buffers (rule 1, span pairs: starts with bit 31 clear,
// ends with it set) of the same level: *out = first ∩ second, or null when
// they share no sub-scanline row; *out = first minus second. 0, or 1 with
// *out null.
int Wasp_EdgeBuffer_intersect(const Wasp_EdgeBuffer *first, const Wasp_EdgeBuffer *second,
                              Wasp_EdgeBuffer **out, int level);
int Wasp_EdgeBuffer_minus(const Wasp_EdgeBuffer *first, const Wasp_EdgeBuffer *second,
                          Wasp_EdgeBuffer **out, int level);

/* ---- hit testing ---------------------------------------------------------------------------- */

struct Wasp_WalkCursor {
  int32_t left;         // intercepts still to read after the pending one
  const uint32_t *next; // the next value
  int32_t x;            // x of the pending crossing
  int32_t winding;      // winding after the pending crossing (non-zero walkers)
};

typedef void (*Wasp_WalkFirstFn)(uint32_t *const *group, Wasp_WalkCursor *cursor,
                                 int32_t *distance);
typedef void (*Wasp_WalkCheckFn)(int32_t advance, Wasp_WalkCursor *cursor, int32_t *distance,
                                 uint8_t *flags);
typedef void (*Wasp_WalkEdgeFn)(int32_t advance, Wasp_WalkCursor *cursor, int32_t *distance,
                                uint8_t *flags, int32_t *out);
struct Wasp_Walker {
  Wasp_WalkFirstFn first;
  Wasp_WalkCheckFn check;
  Wasp_WalkEdgeFn edge;
};
void SetupNonZero1(Wasp_Walker *w);
void SetupNonZero2(Wasp_Walker *w);
void SetupNonZero4(Wasp_Walker *w);
void SetupNonZero8(Wasp_Walker *w);
void SetupEvenOdd1(Wasp_Walker *w);
void SetupEvenOdd2(Wasp_Walker *w);
void SetupEvenOdd4(Wasp_Walker *w);
void SetupEvenOdd8(Wasp_Walker *w);

// *result = 1 when sub-pixel column x of the buffer's last pixel row (one
// sub-row) is inside under rule (0 non-zero, else even-odd).
void Wasp_EdgeBuffer_hit(int32_t x, const Wasp_EdgeBuffer *edgeBuffer, int rule, int *result);
