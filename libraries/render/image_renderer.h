// Pictures: bitmap objects drawn at any quarter turn, mirrored or not,
// scaled into their destination box on the target.
//
// A picture's pixel rectangle (0, 0)-(width, height) spans 65536 /
// resolution document units per pixel (resolution in dots per inch, 16.16 in
// the object's part; a bitmap's own resolution is whole dots per inch; 96
// when neither is known). The rectangle goes through the object's transform,
// its position and the view; it must stay axis-aligned (4869 otherwise).
#pragma once

#include <stdint.h>

#include "libraries/layout/static_object.h"
#include "libraries/render/renderer.h"

struct Wasp_Bitmap;

enum { Error_Renderer_NotAxisAligned = 4869 };

// Puts one bitmap (and its g8 alpha, or null) on the target with its
// bottom-left pixel at target pixel (x, y); opacity 0-255.
typedef int (*Image_DisplayFn)(struct Wasp_Bitmap *bitmap, struct Wasp_Bitmap *alpha,
                               uint32_t opacity, Renderer_Target *target, int32_t x, int32_t y,
                               Edr_Layout_StaticObject *object, void *data);

int Image_display(struct Wasp_Bitmap *bitmap, struct Wasp_Bitmap *alpha, uint32_t opacity,
                  Renderer_Target *target, int32_t x, int32_t y, Edr_Layout_StaticObject *object,
                  void *data);

// Draws a picture object; area and the repeat flags are for fills (null and
// 0 for an object). layoutCall is 1 for a layout object.
int Image_draw(Kelda_Context *ctx, Edr_Layout_StaticObject *object, const BoundingBox *box,
               const struct Wasp_Transform *transform, Renderer_Target *target,
               const BoundingBox *area, int repeatX, int repeatY, Renderer_Options *options,
               int layoutCall, Image_DisplayFn display, void *data, Renderer_Info *info);

int Edr_Renderer_Image_draw(Kelda_Context *ctx, Edr_Layout_StaticObject *object,
                            const BoundingBox *box, const struct Wasp_Transform *transform,
                            Renderer_Target *target, Renderer_Options *options,
                            Renderer_Info *info);
int Edr_Renderer_Image_cost(Kelda_Context *ctx, Edr_Layout_StaticObject *object,
                            const BoundingBox *box, const struct Wasp_Transform *transform,
                            Renderer_Target *target, Renderer_Options *options, uint32_t *cost);
int Edr_Renderer_ImageUrl_cost(Kelda_Context *ctx, Edr_Layout_StaticObject *object,
                               const BoundingBox *box, const struct Wasp_Transform *transform,
                               Renderer_Target *target, Renderer_Options *options,
                               uint32_t *cost);
int Edr_Renderer_Image_getBBox(Kelda_Context *ctx, Edr_Layout_StaticObject *object,
                               BoundingBox *box);
