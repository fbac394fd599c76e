// Figures: the record that describes one drawing operation.
//
// A figure names a shape (a path, a clip mask, the whole screen or an edge
// buffer), a colour source (a constant, a bitmap or a provider) and an
// alpha source (a constant, a g8 mask bitmap or a provider). Its owner
// creates it, fills the fields, draws it any number of times and destroys
// it; the figure owns nothing it names. Drawing changes only the plotter
// cache, which whoever changes the colour or alpha settings clears.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/rasteriser/stroke.h"

struct BoundingBox;
struct Wasp_Bitmap;
struct Wasp_ClipMask;
struct Wasp_EdgeBuffer;
struct Wasp_Path;
struct Wasp_Plotter;
struct Wasp_Screen;
struct Wasp_Transform;
struct Wasp_Effect;
struct Unidisp_WaspContext;

enum Wasp_FigureShapeKind {
  Wasp_FigureShape_Path = 0,
  Wasp_FigureShape_ClipMask = 1,
  Wasp_FigureShape_Screen = 2,
  Wasp_FigureShape_EdgeBuffer = 3,
  Wasp_FigureShape_Box = 4
};

enum Wasp_FigureSourceKind {
  Wasp_FigureSource_Constant = 0,
  Wasp_FigureSource_Bitmap = 1,
  Wasp_FigureSource_Provider = 2
};

// Delivers a pixel format and a bitmap whose top-left pixel lies at the top
// left of *clip and which covers it; 0 or an error. An alpha provider may
// deliver no bitmap (opaque).
typedef int (*Wasp_FigureProviderGetFn)(void *data, int *format, Wasp_Bitmap **bitmap,
                                        BoundingBox *clip, BoundingBox *shapeBox,
                                        int32_t originX, int32_t originY, Wasp_Screen *screen,
                                        int32_t resolution);
// Called once at the end of each drawing that got past its first check, with
// the delivered bitmap or null.
typedef void (*Wasp_FigureProviderReleaseFn)(void *data, Wasp_Bitmap *bitmap);

struct Wasp_FigureSource {
  union {
    struct {
      int32_t format; // colour: 1 g8 or 8 r8g8b8x8; alpha: 1
      uint32_t value;
    } constant;
    struct {
      Wasp_Bitmap *bitmap;
      int32_t x, y; // its bottom-left corner relative to the origin
    } bitmap;
    struct {
      Wasp_FigureProviderGetFn get;
      Wasp_FigureProviderReleaseFn release;
      void *data;
    } provider;
  };
};

struct Wasp_Figure {
  int32_t shapeKind;
  union {
    struct {
      Wasp_Path *path;
      int32_t level; // anti-aliasing 0-3
      const Wasp_Transform *transform; // null: identity
      int32_t stroked;
      int32_t fillRule;   // when not stroked: 0 non-zero, 1 even-odd
      Wasp_Stroke stroke; // when stroked
    } path;
    struct {
      Wasp_ClipMask *mask;
      int32_t unit, x, y; // position (x, y) in units of 1/unit inch
    } clipMask;
    struct {
      Wasp_EdgeBuffer *edges;
      int32_t level;
    } edgeBuffer;
    // An axis-aligned rectangle, corners (x0, y0) and (x1, y1) in units of
    // 1/resolution inch, through a transform that keeps the axes (b and c
    // zero; null: identity): filled with the coverage the path filler gives
    // the same rectangle as a closed path under the non-zero rule, without
    // building its edges.
    struct {
      int32_t x0, y0, x1, y1;
      int32_t resolution;
      int32_t level; // anti-aliasing 0-3
      const Wasp_Transform *transform;
    } box;
  } shape;
  int32_t colourKind;
  Wasp_FigureSource colour;
  uintptr_t spare; // free for callers; drawing never reads it
  int32_t alphaKind;
  Wasp_FigureSource alpha;
  const Wasp_Plotter *plotter; // found at the last drawing, or null
  int32_t plotterScreenFormat;
  int32_t plotterAlphaFormat;
};

// The record a drawing fills: the area, the current band and the shape's
// own prepared words.
struct Wasp_FigurePrepared {
  int32_t width;
  int32_t height;
  int32_t bandRows;
  int32_t rowsDone;
  uintptr_t shape[6];
};

// 0 with a new figure holding the defaults (whole screen, constant colour
// of format 8 and value 0, constant alpha of format 1 and value 0, no
// plotter), or 1 with *figure null.
int Wasp_Figure_create(Wasp_Figure **figure);
// Frees the record only; null is accepted.
void Wasp_Figure_destroy(Wasp_Figure *figure);

/* ---- drawing ------------------------------------------------------------------------------ */

// Draws the figure through the context (screen, clip, origin); either effect
// list may be null. 0, 1, 8 (a shape kind that cannot be drawn), 265, a
// shape's prepare error, a provider's error or 276. Providers are released
// on every path once a drawing got past its first check.
int Wasp_Figure_display(Wasp_Figure *figure, const Wasp_Effect *fill, const Wasp_Effect *alpha,
                        Unidisp_WaspContext *context);
// *hit = 1 when pixel (x, y) is inside the shape; edge-buffer and clip-mask
// figures never hit (269 for a mask that forbids hit tests).
int Wasp_Figure_checkPoint(Wasp_Figure *figure, int32_t originX, int32_t originY,
                           Wasp_Screen *screen, int32_t x, int32_t y, int *hit);
// box ∩ the colour bitmap's and the mask bitmap's boxes; 0.
int Wasp_Figure_getVisibleBBox(const Wasp_Figure *figure, int32_t originX, int32_t originY,
                               BoundingBox *box);

// The display steps of the path and edge-buffer shapes: one band.
int Wasp_Path_display(Wasp_FigurePrepared *prepared, const Wasp_Plotter *plotter, void *row,
                      ptrdiff_t rowStride, uintptr_t colour, ptrdiff_t colourStride,
                      uintptr_t alpha, ptrdiff_t alphaStride, const uint8_t *tuning,
                      void *alphaRow, ptrdiff_t alphaRowStride, uint8_t *coverage);
int Wasp_EdgeBuffer_displayFigure(Wasp_FigurePrepared *prepared, const Wasp_Plotter *plotter,
                                  void *row, ptrdiff_t rowStride, uintptr_t colour,
                                  ptrdiff_t colourStride, uintptr_t alpha, ptrdiff_t alphaStride,
                                  const uint8_t *tuning, void *alphaRow,
                                  ptrdiff_t alphaRowStride, uint8_t *coverage);
int Wasp_Box_display(Wasp_FigurePrepared *prepared, const Wasp_Plotter *plotter, void *row,
                     ptrdiff_t rowStride, uintptr_t colour, ptrdiff_t colourStride, uintptr_t alpha,
                     ptrdiff_t alphaStride, const uint8_t *tuning, void *alphaRow,
                     ptrdiff_t alphaRowStride, uint8_t *coverage);
// The path shape's hit test on a one-pixel prepared area.
int Wasp_Path_checkPoint(Wasp_FigurePrepared *prepared, int32_t dx, int32_t dy, int *hit);
