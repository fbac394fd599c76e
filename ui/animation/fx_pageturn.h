// The page-curl renderer: draws a page bitmap curled away around a cylinder
// sweeping across it at an angle, into a 5-6-5 screen bitmap with optional
// alpha planes.
#pragma once

#include <stdint.h>

#include "libraries/rasteriser/box.h"

struct Wasp_Bitmap;
struct Fx_Pageturn;

// A renderer for a page of the given radius; the angle in radians. 0, 1
// when memory runs out, or another error (*renderer null).
int Fx_Pageturn_create(int32_t radius, float angle, uint32_t colour, int32_t curlWidth,
                       int32_t shadowX, int32_t shadowY, int32_t fade, Fx_Pageturn **renderer);
// Null is allowed.
void Fx_Pageturn_destroy(Fx_Pageturn *renderer);
void Fx_Pageturn_setAngle(Fx_Pageturn *renderer, float angle);
// Colour: 0xAARRGGBB-style word, the opacity in bits 24-31.
void Fx_Pageturn_setOptions(Fx_Pageturn *renderer, uint32_t colour, int32_t curlWidth,
                            int32_t shadowX, int32_t shadowY, int32_t fade);
// Draws the page turned by a 16.16 progress into the destination, its
// origin at offset, clipped to the box. 0 or an error.
int Fx_Pageturn_renderAlpha(Fx_Pageturn *renderer, int32_t progress, const Wasp_Bitmap *page,
                            const Wasp_Bitmap *pageAlpha, Wasp_Bitmap *destination,
                            Wasp_Bitmap *destinationAlpha, const Point *offset,
                            const BoundingBox *clip, int store);
