// Pictures: bitmap objects and image-URL objects (an image handle that may
// still be decoding) drawn at any quarter turn, mirrored or not, scaled into
// their destination box on the target, and repeated over an area for fills.
//
// A picture's pixel rectangle (0, 0)-(width, height) spans 65536 /
// resolution document units per pixel (resolution in dots per inch, 16.16 in
// a bitmap object's part; whole dots per inch for a bitmap's own resolution
// and an image-URL object's; 96 when none is known). The rectangle goes
// through the object's transform, its position and the view; it must stay
// axis-aligned (4869 otherwise).
//
// An image-URL object claims the decoded picture (only the visible part in
// the partial modes of the options; a small shared copy when a preview may
// not decode). A large opaque layout object whose picture is not there
// shows a grey frame with the placeholder's icon and its alternative text.
#pragma once

#include <stdint.h>

#include "libraries/render/static_object.h"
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

// Draws a picture object; area (target pixels) and the repeat flags are for
// fills (null and 0 for an object); layoutCall is 1 for a layout object
// (frames are only drawn for those). display puts each scaled bitmap on the
// target with data. info->subsampled becomes 1 when an image-URL picture
// was drawn from a subsampled decode. 0, 4869, or an error of the image
// information, the claim or the drawing.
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
