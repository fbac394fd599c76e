// The page-curl renderer: a b5g6r5 page curled away around a cylinder that
// sweeps across it at an angle, drawn over what the destination already
// holds (the picture beneath). It draws the flat part, the part wrapped on
// the cylinder with shading, the turned-over back (mirrored and tinted) and
// the shadows the curl casts, one table look-up per pixel.
//
// Pages are placed by an offset: the page's top-left pixel lands on memory
// column ox, memory row oy of the destination. Clip boxes are memory
// coordinates (x1, y1 exclusive). Progress is 16.16: 0 shows the flat page,
// 1.0 has it curled off.
#pragma once

#include <stdint.h>

#include "libraries/rasteriser/box.h"

struct Wasp_Bitmap;

struct Fx_Pageturn {
  int32_t radius;
  int32_t angle; // whole degrees 1..90; -1 before the first setAngle
  int32_t sinA, cosA, cot, sin2A, cos2A;
  int32_t shadowX, shadowY;
  int32_t band;
  int32_t fade;
  int32_t stale;
  int32_t mirrorV, mirrorH;
  uint8_t tintAlpha;
  uint16_t tint;
  int32_t shadowXr, shadowYr; // the shadow offset reflected across the fold
  int32_t (*table)[7];        // over x, over y, under x, under y, shade, shadow x, shadow y
};

// 1 when memory is exhausted (nothing kept); radius in pixels (raised to
// 1), angle in radians.
int Fx_Pageturn_create(int32_t radius, float angle, uint32_t colour, int32_t curlWidth,
                       int32_t shadowX, int32_t shadowY, int32_t fade, Fx_Pageturn **out);
// colour: alpha in bits 24-31; the tint's b5g6r5 from bits 3-7, 10-15 and
// 19-23. The shadow band is twice the smaller of the radius and the curl
// width; fade (the page's darkening over the turn) is shifted right by 8.
void Fx_Pageturn_setOptions(Fx_Pageturn *renderer, uint32_t colour, int32_t curlWidth,
                            int32_t shadowX, int32_t shadowY, int32_t fade);
void Fx_Pageturn_setAngle(Fx_Pageturn *renderer, float angle);
void Fx_Pageturn_render(Fx_Pageturn *renderer, int32_t progress, const Wasp_Bitmap *source,
                        Wasp_Bitmap *destination, const Point *offset, const BoundingBox *clip);
// With alpha planes (either may be null): composited over the destination,
// or stored over it when store is set (only with a destination alpha).
// Always 0: drawing cannot fail.
int Fx_Pageturn_renderAlpha(Fx_Pageturn *renderer, int32_t progress, const Wasp_Bitmap *source,
                            const Wasp_Bitmap *sourceAlpha, Wasp_Bitmap *destination,
                            Wasp_Bitmap *destinationAlpha, const Point *offset,
                            const BoundingBox *clip, int store);
void Fx_Pageturn_destroy(Fx_Pageturn *renderer);

// Composites a b5g6r5 pixel with alpha over another (both updated).
void blend_565_8(uint16_t *dst, uint8_t *dstAlpha, uint16_t src, uint8_t srcAlpha);
