// The drawing records of text rendering (inside the fonts library; others
// use font.h). Every open font carries a figure (its drawing state for the
// run being drawn: paint, transform, scale and the object shown last) and a
// lines record (its underlines, overlines and strike-throughs); both are
// made when the font is opened and set up again for every run, under the
// font mutex. Font_renderCore is the walk shared by drawing, costing and
// any other per-glyph pass.
#pragma once

#include <stdint.h>

#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/transform.h"

struct BoundingBox;
struct Font_Context;
struct Font_Decoration;
struct Font_Handle;
struct Font_Object;
struct Font_OpenFont;
struct Font_RenderParams;

enum {
  Font_Figure_Masks = 1,   // coverage masks may be used
  Font_Figure_IsMask = 2,  // the current object is a Wasp_ClipMask, else a Wasp_Path
  Font_Figure_Stroked = 4  // the path is stroked (outlined glyphs), not filled
};

struct Font_Figure {
  uint32_t flags;
  void *object;                     // the Wasp_Path or Wasp_ClipMask shown next
  struct Unidisp_WaspContext *target;
  int32_t resolution;               // the destination screen's
  Wasp_Transform transform;         // the run's transform, translation in design units
  const struct Wasp_Effect *fillEffects;
  const struct Wasp_Effect *effectData;
  int32_t fillSetting;              // the rasteriser's fill rule for paths
  int32_t scale;                    // design units per text-space unit, 16.16
  struct Font_Object *fontObject;
  Wasp_Figure figure;               // the paint, and the shape of each show
};

enum { Font_Lines_Max = 7 };

struct Font_Lines {
  struct Font_Object *fontObject;
  int count;                        // 0 to 7
  int32_t thickness;                // design units
  int32_t startX, endX;             // the current segment, design units
  int32_t offsets[Font_Lines_Max];  // from the baseline, design units
};

// 0 or 1; destroy accepts null.
int Font_Figure_create(struct Font_Object *fontObject, Font_Figure **figure);
void Font_Figure_destroy(Font_Figure *figure);
// Takes the paint, target and effects of params, the figure transform (its
// translation already in design units) and the scale for one run; flag
// 0x80 forbids masks.
void Font_Figure_setup(Font_Figure *figure, const struct Font_RenderParams *params,
                       const Wasp_Transform *figureTransform, int32_t sizePrime, int32_t scale, uint32_t flags);
// Shows the current object at the design-unit point: 0 or the rasteriser's error.
int Font_Figure_show(Font_Figure *figure, int32_t x, int32_t y);

int Font_Lines_create(struct Font_Object *fontObject, Font_Lines **lines);
void Font_Lines_destroy(Font_Lines *lines);
// Lines for the run flags (0x1, 0x2, 0x4, 0x200), at most 7; thickness in
// design units (0 or less: the font's own).
void Font_Lines_setup(Font_Lines *lines, uint32_t flags, int underlineCount, int32_t thickness);
void Font_Lines_start(Font_Lines *lines, int32_t x);
void Font_Lines_end(Font_Lines *lines, int32_t x);
// Draws the segment's lines in the figure (the open font's figure).
int Font_Lines_render(struct Font_Context *fontContext, struct Font_OpenFont *openFont, Font_Lines *lines,
                      Font_Figure *figure);

// What the walk hands to the glyph function for each glyph it draws.
struct Font_GlyphWalk {
  struct Font_Context *fontContext;
  const int32_t *scales;                 // per font of the handle
  struct Font_OpenFont *const *fonts;    // the handle's fonts
  const uint8_t *fontIndex;              // per glyph (low 3 bits)
  const uint16_t *glyphs;
  int32_t x;                             // pen x of the glyph, text space
  int position;
  void *callerData;
  uint32_t flags;
};

// 0, an error, or 266 (nothing to draw, counted as success).
typedef int (*Font_GlyphFunction)(const Font_GlyphWalk *walk);

// The walk behind Font_renderText and Font_getRenderTextCost: shapes the
// run, sets up each used font's figure, culls against clipBox, calls
// glyphFunction per glyph and, for drawing, adds the decorations. Holds the
// font mutex throughout.
int Font_renderCore(struct Font_Handle *handle, int32_t size, uint32_t flags,
                    const struct Font_Decoration *decoration, const uint16_t *text, int length,
                    int32_t letterSpacing, int32_t wordSpacing, const Wasp_Transform *transform,
                    const struct BoundingBox *clipBox, const struct Font_RenderParams *params,
                    Font_GlyphFunction glyphFunction, void *callerData);
