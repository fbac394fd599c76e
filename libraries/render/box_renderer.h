// The box kind and the fill routine shared by boxes and paths.
//
// A box draws its content rectangle's fill, then either one ring (four equal
// solid sides, no diagonals) or each of its six borders in the styles
// dotted, dashed, solid, double, groove, ridge, inset and outset. Every
// shape goes through the target screen's scratch figure. Fills are a plain
// colour, a gradient or a picture (Layout_ImageFill): stretched over the
// shape's box (kind 3), placed on the record's image box (kind 4), or placed
// there and repeated over the shape (kind 5). Pictures go through the image
// renderer, which hands each scaled bitmap to Box_display; the shape in the
// figure clips them.
#pragma once

#include <stdint.h>

#include "libraries/render/static_object.h"
#include "libraries/render/renderer.h"

struct Wasp_Figure;
struct Wasp_Path;
struct Wasp_Transform;
struct Wasp_Effect;
struct Wasp_Bitmap;

// Border styles.
enum {
  Renderer_Border_None = 0,
  Renderer_Border_Dotted = 2,
  Renderer_Border_Dashed = 3,
  Renderer_Border_Solid = 4,
  Renderer_Border_Double = 5,
  Renderer_Border_Groove = 6,
  Renderer_Border_Ridge = 7,
  Renderer_Border_Inset = 8,
  Renderer_Border_Outset = 9
};

// What a fill draws: kind 1 a colour word (r, g, b, opacity bytes from the
// lowest), kind 2 a Gradient_Fill, kinds 3-5 a Layout_ImageFill; other
// kinds draw nothing.
typedef struct Renderer_FillDesc {
  int32_t kind;
  uint32_t colour;
  const void *record;
  // For a picture fill: null, or a box-shaped figure covering exactly what
  // the figure's path covers, through which the picture's pieces are drawn.
  const struct Wasp_Figure *box;
} Renderer_FillDesc;

// The colour word of a layout colour.
static inline uint32_t Renderer_colourWord(Layout_Colour c) {
  return (uint32_t)c.r | (uint32_t)c.g << 8 | (uint32_t)c.b << 16 | (uint32_t)c.a << 24;
}

int Edr_Renderer_Box_draw(Kelda_Context *ctx, Edr_Layout_StaticObject *object,
                          const BoundingBox *visible, const struct Wasp_Transform *transform,
                          Renderer_Target *target, Renderer_Options *options, Renderer_Info *info);
int Edr_Renderer_Box_cost(Kelda_Context *ctx, Edr_Layout_StaticObject *object,
                          const BoundingBox *visible, const struct Wasp_Transform *transform,
                          Renderer_Target *target, Renderer_Options *options, uint32_t *cost);
int Edr_Renderer_Box_getBBox(Kelda_Context *ctx, Edr_Layout_StaticObject *object,
                             BoundingBox *box);

// Draws the fill of a figure already loaded with its shape. fillTransform
// places gradients (document to screen units). 0 or the drawing's error.
int Edr_Renderer_drawFill(Kelda_Context *ctx, Edr_Layout_StaticObject *object,
                          const Renderer_FillDesc *fill, struct Wasp_Figure *figure,
                          const BoundingBox *visible, const struct Wasp_Transform *fillTransform,
                          const struct Wasp_Effect *effects, Renderer_Target *target,
                          Renderer_Options *options);

// Puts one bitmap of a picture fill on the target through the figure (data)
// that holds the shape: bottom-left pixel at target pixel (x, y); the alpha
// plane, or the opacity when there is none; the object's fill effects.
int Box_display(struct Wasp_Bitmap *bitmap, struct Wasp_Bitmap *alpha, uint32_t opacity,
                Renderer_Target *target, int32_t x, int32_t y, Edr_Layout_StaticObject *object,
                void *data);

// One border of side 0 (y1), 1 (y0), 2 (x0), 3 (x1), 4 or 5 (diagonals) along
// (x1, y1)-(x2, y2), in the coordinates of transform; e1 and e2 are the
// widths of the neighbouring borders at each end. 0 or an error.
int Edr_Renderer_Box_drawBorder(int side, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                int32_t e1, int32_t e2, const Layout_BorderSide *border,
                                struct Wasp_Path *path, struct Wasp_Figure *figure,
                                const struct Wasp_Transform *transform,
                                const struct Wasp_Effect *effects, Renderer_Target *target);

// The 24-bit colour of a colour word, or its contrast colour.
uint32_t getR8G8B8X8(uint32_t colour, int contrast);

// Draws the figure into the target with the effect chain.
int Renderer_displayFigure(struct Wasp_Figure *figure, const struct Wasp_Effect *effects,
                           const Renderer_Target *target);
// Draws bitmap with its top left at x, y of the target's page: alpha is its
// alpha plane, or else the low 8 bits of opacity hold for all of it; the
// effects are object's (none when object is null).
int Renderer_displayBitmap(struct Wasp_Figure *figure, struct Wasp_Bitmap *bitmap,
                           struct Wasp_Bitmap *alpha, uint32_t opacity, Renderer_Target *target,
                           int32_t x, int32_t y, const Edr_Layout_StaticObject *object);
// Sets a solid colour source and a constant opacity (clears the plotter).
void Renderer_setSolid(struct Wasp_Figure *figure, uint32_t rgb, uint32_t opacity);
