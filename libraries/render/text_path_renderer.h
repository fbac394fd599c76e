// The text and path kinds: a run of text in one style, drawn, costed and
// measured through the font engine; and a filled or stroked path drawn
// through the target screen's scratch figure and the shared fill routine,
// with a hit test.
#pragma once

#include <stdint.h>

#include "libraries/fonts/font.h"
#include "libraries/render/static_object.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/stroke.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/render/renderer.h"

struct Wasp_Figure;

enum { Renderer_PathStyle_Fill = 0, Renderer_PathStyle_Stroke = 1 };

// The style record of a path object (its part's attrs): the kind, then the
// fill rule of a fill (0 non-zero, 1 even-odd) or the stroke of a stroke.
typedef struct Renderer_PathStyle {
  int32_t reserved;
  int32_t kind;
  int32_t fillRule;
  Wasp_Stroke stroke;
} Renderer_PathStyle;

// What a text draw hands the font engine: the drawing context, the paint
// (solid colour, constant opacity), the view transform and fill effects.
typedef struct Renderer_TextTarget {
  Unidisp_WaspContext dc;
  struct Wasp_Figure paint;
  Font_RenderParams params;
} Renderer_TextTarget;

// Fills tt for a draw on target in colour (r, g, b, opacity bytes from the
// lowest) through view, with the effect chain (may be null).
void Renderer_TextTarget_init(Renderer_TextTarget *tt, const Renderer_Target *target,
                              Layout_Colour colour, const struct Wasp_Transform *view,
                              const struct Wasp_Effect *effects);
// The object's own transform (identity when none) with its position added.
void Renderer_objectTransform(const Edr_Layout_StaticObject *object, struct Wasp_Transform *out);

int Edr_Renderer_Text_draw(Kelda_Context *ctx, Edr_Layout_StaticObject *object,
                           const BoundingBox *visible, const struct Wasp_Transform *transform,
                           Renderer_Target *target, Renderer_Options *options,
                           Renderer_Info *info);
int Edr_Renderer_Text_cost(Kelda_Context *ctx, Edr_Layout_StaticObject *object,
                           const BoundingBox *visible, const struct Wasp_Transform *transform,
                           Renderer_Target *target, Renderer_Options *options, uint32_t *cost);
int Edr_Renderer_Text_getBBox(Kelda_Context *ctx, Edr_Layout_StaticObject *object,
                              BoundingBox *box);

int Edr_Renderer_Path_draw(Kelda_Context *ctx, Edr_Layout_StaticObject *object,
                           const BoundingBox *visible, const struct Wasp_Transform *transform,
                           Renderer_Target *target, Renderer_Options *options,
                           Renderer_Info *info);
int Edr_Renderer_Path_cost(Kelda_Context *ctx, Edr_Layout_StaticObject *object,
                           const BoundingBox *visible, const struct Wasp_Transform *transform,
                           Renderer_Target *target, Renderer_Options *options, uint32_t *cost);
int Edr_Renderer_Path_getBBox(Kelda_Context *ctx, Edr_Layout_StaticObject *object,
                              BoundingBox *box);
// *hit = 1 when a pixel within (tolX, tolY) of pixel (x, y) of screen lies
// inside the path drawn through view. 0, 4868 for a bad style kind, or the
// rasteriser's error.
int Edr_Renderer_Path_checkPoint(Edr_Layout_StaticObject *object,
                                 const struct Wasp_Transform *view, struct Wasp_Screen *screen,
                                 int32_t x, int32_t y, int32_t tolX, int32_t tolY, int *hit);
