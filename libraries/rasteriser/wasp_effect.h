// Effects of a drawing operation: fill-effect lists that transform a
// figure's colour source and alpha-effect lists that transform its alpha.
//
// Each node names an effect descriptor and carries the effect's data. Before
// a drawing, Wasp_Effect_setup asks every descriptor for a stage suited to
// the source it will get and lays the stage records and their outputs out
// in the screen's work buffer 1; the drawing then runs the stages band by
// band (Wasp_Effect_runBand) and plots from the last outputs. The effects
// themselves (grey, gamma, alpha tint) live with the animation effects.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Wasp_FigurePrepared;
struct Wasp_Screen;

// In place: (buffer, stride, data, x, y, width, rows). Through: (input,
// inputStride, data, x, y, width, rows, output, outputStride). A value stage
// (rows 0) reads and writes one value and ignores strides and sizes.
typedef void (*Wasp_EffectStageInPlaceFn)(void *buffer, ptrdiff_t stride, const void *data,
                                          int32_t x, int32_t y, int32_t width, int32_t rows);
typedef void (*Wasp_EffectStageThruFn)(const void *input, ptrdiff_t inputStride, const void *data,
                                       int32_t x, int32_t y, int32_t width, int32_t rows,
                                       void *output, ptrdiff_t outputStride);

struct Wasp_EffectStage {
  union {
    Wasp_EffectStageInPlaceFn inPlaceFn;
    Wasp_EffectStageThruFn thruFn;
  };
  int32_t rows;     // 1: one output row per input row; 0: one value for every pixel
  int32_t format;   // pixel format of the output
  int32_t inPlace;  // rewrites the previous stage's output
  uint32_t size;    // rows 1: output row stride; rows 0: output bytes
  const void *stageData;
};

// Fills stage for a source (bitmap rows or one value) of the given format;
// notFirst is 1 for every stage after the first of its list. 0 or 276.
typedef int (*Wasp_EffectPrepareFn)(int sourceIsBitmap, int sourceFormat, int32_t width,
                                    int32_t rows, int notFirst, const void *data,
                                    Wasp_EffectStage *stage);

struct Wasp_EffectDescriptor {
  Wasp_EffectPrepareFn prepare;
};

struct Wasp_Effect {
  const Wasp_EffectDescriptor *descriptor;
  void *data;
  Wasp_Effect *next;
};

// The screen's work buffer 1 as the stages use it: records first, outputs
// from used on.
struct Wasp_EffectBuffer {
  uint8_t *buffer;
  size_t size;
  size_t used;
};

/* ---- lists ---------------------------------------------------------------------------- */

// A new node in front of next; null when out of memory.
Wasp_Effect *Wasp_Effect_createFill(const Wasp_EffectDescriptor *descriptor, void *data,
                                    Wasp_Effect *next);
Wasp_Effect *Wasp_Effect_createAlpha(const Wasp_EffectDescriptor *descriptor, void *data,
                                     Wasp_Effect *next);
// Frees every node, and each node's data when freeData is non-zero.
void Wasp_Effect_destroyFill(Wasp_Effect *list, int freeData);
void Wasp_Effect_destroyAlpha(Wasp_Effect *list, int freeData);
// A copy with the same descriptors: gamma nodes (fill) and alpha-tint nodes
// (alpha) get their own copy of their data, others null. Null when out of
// memory (nothing left behind).
Wasp_Effect *Wasp_Effect_copyFill(const Wasp_Effect *list);
Wasp_Effect *Wasp_Effect_copyAlpha(const Wasp_Effect *list);
// (a × b × 129) >> 15.
uint32_t Wasp_Effect_scaleOpacity(uint32_t a, uint32_t b);

/* ---- a drawing ---------------------------------------------------------------------------- */

// Prepares the stages of both lists for an area of prepared->width ×
// prepared->height into the screen's work buffer 1, updating the source
// descriptions and giving the band height the buffer allows. 0, 1 when
// the buffer cannot grow, or a descriptor's 276.
int Wasp_Effect_setup(Wasp_Screen *screen, const Wasp_Effect *fill, int *colourIsBitmap,
                      int *colourFormat, const Wasp_Effect *alpha, int *alphaIsMask,
                      int *alphaFormat, const Wasp_FigurePrepared *prepared,
                      Wasp_EffectBuffer *stages, int32_t *bandRows, int *fillStages,
                      int *alphaStages);

// Runs the stages for one band of rows rows and width pixels, whose left
// edge and top row relative to the figure's origin are x and y. colour and
// alpha (with their strides) are the sources at the band's first row and
// receive what the plotter reads.
void Wasp_Effect_runBand(const Wasp_EffectBuffer *stages, int fillStages, int alphaStages,
                         int32_t x, int32_t y, int32_t width, int32_t rows,
                         const void **colour, ptrdiff_t *colourStride, const void **alpha,
                         ptrdiff_t *alphaStride);
