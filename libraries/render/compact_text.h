// Compact text: a block of positioned text runs of one style kept as one
// byte stream, written by a builder, read back by a reader, and drawn,
// costed and bounded as one layout object.
//
// The stream interleaves single bytes (opcodes and operands) with 16-bit
// code units at even offsets. The byte cursor B and the unit count U track
// the writing position: a byte goes at B; at an odd B it fills the hole and
// B jumps to 2U, at an even B (= 2U) it reserves a new slot (U + 1) and
// leaves the slot's second byte as the hole. Units always go at 2U.
// Opcodes: 0 one unit; 1 run with a two-byte count; 2 filler; 3/4 word
// spacing (2 or 3 bytes, big-endian, signed); 5/6 letter spacing; 16 run
// with a one-byte count; 17-31 a move with (op − 16) & 3 bytes of dx and
// ((op − 16) >> 2) & 3 bytes of dy (little-endian, signed; y goes down by
// dy); 32-255 a run of 8-bit characters ending at the next byte below 32.
//
// Readers check every count against the bytes left: a damaged stream ends
// the walk, nothing is read past its end. Builders and readers keep 512-byte
// inline buffers so that typical blocks allocate nothing.
#pragma once

#include <stdint.h>

#include "libraries/render/static_object.h"
#include "libraries/render/renderer.h"

struct Edr;
struct Edr_Object;

enum { CompactText_InlineBytes = 512, CompactText_ModeVertical = 258, CompactText_ModeList = 109 };

typedef struct CompactText_Builder {
  uint8_t *buffer;
  int32_t capacity;
  int32_t penX, penY;
  int32_t wordSpacing, letterSpacing;
  int32_t B; // byte cursor
  int32_t U; // 2-byte slots in use
  alignas(8) uint8_t inlineBuffer[CompactText_InlineBytes];
} CompactText_Builder;

typedef struct CompactText_Reader {
  int32_t length;
  const uint8_t *data;
  int32_t B, U;
  int32_t x, y;
  const uint16_t *run; // the current run, null at the end
  int32_t runLength;   // units
  uint16_t *runBuffer;
  int32_t runCapacity; // bytes
  int32_t wordSpacing, letterSpacing;
  alignas(8) uint8_t inlineRun[CompactText_InlineBytes];
} CompactText_Reader;

/* ---- builder ------------------------------------------------------------------------------- */

void CompactText_initialise(CompactText_Builder *builder);
// Writes the spacings that differ from the current ones; 0, or 1 with the
// builder unchanged. Magnitudes above 0x7FFFFF become 0.
int CompactText_setSpacings(CompactText_Builder *builder, int32_t wordSpacing,
                            int32_t letterSpacing);
// Appends a run of length units at (x, y): a move from the pen, then the
// text. Out-of-range moves and lengths are dropped (result 0). 0, or 1 with
// the builder unchanged.
int CompactText_stringUnicodeXY(CompactText_Builder *builder, int32_t x, int32_t y,
                                const uint16_t *text, int32_t length);
// Fills a hole left inside the stream with a filler so that B = 2U (or
// 2U − 1).
void CompactText_ready(CompactText_Builder *builder);
// Creates a compact-text object holding a copy of the stream as the last
// child of parent (nothing for an empty builder); with reset the builder is
// emptied whatever the result. 0 or the document's error.
int CompactText_emit(struct Edr *doc, struct Edr_Object *parent, CompactText_Builder *builder,
                     int reset);
void CompactText_finalise(CompactText_Builder *builder);

/* ---- reader -------------------------------------------------------------------------------- */

void CompactText_initReadData(CompactText_Reader *reader, const uint8_t *data, int32_t length);
void CompactText_finitReadData(CompactText_Reader *reader);
// The next run in (run, runLength) with the pen at (x, y), or a null run at
// the end (also where the stream is damaged). 0, or 1 when the run buffer
// cannot grow (reading stops).
int CompactText_getNextText(CompactText_Reader *reader);

/* ---- the layout-object kind ------------------------------------------------------------------- */

int CompactText_draw(Kelda_Context *ctx, Edr_Layout_StaticObject *object,
                     const BoundingBox *visible, const struct Wasp_Transform *transform,
                     Renderer_Target *target, Renderer_Options *options, Renderer_Info *info);
int CompactText_cost(Kelda_Context *ctx, Edr_Layout_StaticObject *object,
                     const BoundingBox *visible, const struct Wasp_Transform *transform,
                     Renderer_Target *target, Renderer_Options *options, uint32_t *cost);
int CompactText_getBBox(Kelda_Context *ctx, Edr_Layout_StaticObject *object, BoundingBox *box);

/* ---- extraction and counting ---------------------------------------------------------------- */

// An allocated reader over the object's stream (or a bare stream), or null.
CompactText_Reader *CompactText_startExtract(Edr_Layout_StaticObject *object);
CompactText_Reader *CompactText_startExtractNoAttrs(const uint8_t *data, int32_t length);
void CompactText_finishExtract(CompactText_Reader *reader);
// 1 with the next run's text and length, 0 at the end or on error.
int CompactText_extractText(CompactText_Reader *reader, const uint16_t **text, int32_t *length);
// Measures the reader's current run; each out pointer may be null.
int CompactText_getInfo(CompactText_Reader *reader, Edr_Layout_StaticObject *object,
                        BoundingBox *box, int32_t *letterSpacing, int32_t *wordSpacing,
                        Point *position, int applyTransform);
// The number of non-empty runs of the object's stream.
int32_t CompactText_countSubstrings(Edr_Layout_StaticObject *object);
