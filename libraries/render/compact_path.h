// Compact paths: many small filled or stroked paths packed into one block
// with only the drawing attributes that changed from one path to the next,
// and a quantised box per path so that drawing and costing skip the paths
// outside the visible area without decoding them.
//
// A record is a run of 32-bit words: a header, a box word, the optional
// attribute words the header names, an element-count word (when the count
// does not fit the header), a data-size word (likewise), then the path's
// compressed data. Header bits: 0 fill colour follows; 1 stroke colour
// follows; 2 stroked; 3 fill rule; 4 width follows; 5 style bit 0; 6-7 style
// bits 1-2; 8 stroke word 1 follows; 9-10 style bits 3-4; 11-12 style bits
// 5-6; 13 stroke word 2 follows; 14 stroke word 3 follows; 15-22 element
// count below 256 (else 0); 23-31 data size below 512 words (else 0). Stroke
// words 2 and 3 are pointer-sized: two record words each, low word first.
// The box word holds x0, x1, y0, y1 bytes (from the least significant) of
// the path's box quantised against the block's overall box.
//
// A block: words 0-3 the overall box, word 4 the number of record words,
// word 5 a use count, then the records. Records live only in memory.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/render/static_object.h"
#include "libraries/rasteriser/path.h"
#include "libraries/render/renderer.h"

enum { CompactPath_BlockHead = 6 };

// The drawing attributes of a path.
typedef struct CompactPath_Attrs {
  uint32_t fillColour;   // low 24 bits r8g8b8x8, top byte opacity (0: no fill)
  uint32_t strokeColour; // the same (0 opacity: no stroke)
  int32_t fillRule;      // bit 0
  uint32_t style;        // seven bits: the rasteriser's stroke flags
  int32_t width;
  int32_t word1;         // mitre limit; used when style bits 1-2 are 0
  intptr_t word2;        // triangle half base; used when a cap (bits 3-4, 5-6) is 3
  intptr_t word3;        // triangle length; the same condition
  int32_t reserved;
} CompactPath_Attrs;

extern const CompactPath_Attrs CompactPath_defaultAttrs;

typedef struct CompactPath_Builder {
  CompactPath_Attrs attrs; // what the last record left in force
  size_t used;             // words
  size_t capacity;         // words
  int32_t *words;          // null until the first path
} CompactPath_Builder;

/* ---- building -------------------------------------------------------------------------------- */

void CompactPath_initialise(CompactPath_Builder *builder);
// Appends path with attrs; a null or empty path does nothing. The path is
// cleared afterwards in every case. 0, or 1 with nothing appended and the
// builder still describing its stream.
int CompactPath_addPath(CompactPath_Builder *builder, Wasp_Path *path,
                        const CompactPath_Attrs *attrs);
void CompactPath_finalise(CompactPath_Builder *builder);

/* ---- walking ----------------------------------------------------------------------------------- */

// Decodes the record at *cursor (which ends before end) into a read-only
// path view and the attribute state, and moves the cursor past it. 0, or 8
// for a record that runs past end.
int CompactPath_nextPath(const int32_t **cursor, const int32_t *end, Wasp_Path *view,
                         CompactPath_Attrs *attrs);
typedef int (*CompactPath_IterateFn)(const Wasp_Path *path, const CompactPath_Attrs *attrs,
                                     void *user);
// Calls fn for every record of the block from the default attributes; 0,
// the first non-zero result, or 8 for a damaged block.
int CompactPath_iterate(const int32_t *block, CompactPath_IterateFn fn, void *user);
// Writes every record's box word and the overall box (x0, y0, x1, y1). 0, 1,
// or the first render-box error (the boxes found so far are still written).
// A record that runs past the stream's end ends the walk like its end: the
// walks that draw, cost and bound the block stop there too.
int CompactPath_setBBoxes(Kelda_Context *ctx, int32_t *words, int count, int32_t box[4]);
// 0 when the streams are equal in everything but their box words.
int CompactPath_cmp(const int32_t *a, const int32_t *b, int count);

/* ---- the layout-object kind -------------------------------------------------------------------- */

int CompactPath_draw(Kelda_Context *ctx, Edr_Layout_StaticObject *object,
                     const BoundingBox *visible, const struct Wasp_Transform *transform,
                     Renderer_Target *target, Renderer_Options *options, Renderer_Info *info);
int CompactPath_cost(Kelda_Context *ctx, Edr_Layout_StaticObject *object,
                     const BoundingBox *visible, const struct Wasp_Transform *transform,
                     Renderer_Target *target, Renderer_Options *options, uint32_t *cost);
int CompactPath_getBBox(Kelda_Context *ctx, Edr_Layout_StaticObject *object, BoundingBox *box);
