// What every transition module shares: the seven operations in the order the
// engine's registry keeps them, the module ids, and the steps of the common
// module shape (FX context, wrapping of the two pictures, the drawing
// context's target buffer and the blending set-up).
//
// A module deals with two pictures of one size, the incoming (first) and the
// outgoing (second), as b5g6r5 bitmaps with optional g8 masks, or as GPU
// textures. Frames are drawn into a drawing context at a 16.16 progress.
#pragma once

#include <stdint.h>

struct FXBuffer;
struct FXCore;
struct Gpu_Texture;
struct Kelda_Context;
struct Unidisp_WaspContext;
struct Wasp_Bitmap;

enum {
  FluxModule_Dissolve = 0,
  FluxModule_Wipe = 1,
  FluxModule_Flip = 2,
  FluxModule_Slide = 3,
  FluxModule_PageTurn = 4,
  FluxModule_PageTurnHQ = 5,
  FluxModule_Fly = 6
};

typedef int (*FluxTransition_Create)(void **out, int32_t parameter, int32_t steps, void *extra,
                                     Wasp_Bitmap *inBitmap, Wasp_Bitmap *inMask,
                                     Wasp_Bitmap *outBitmap, Wasp_Bitmap *outMask,
                                     Gpu_Texture *inTexture, Gpu_Texture *outTexture,
                                     int32_t inWidth, int32_t inHeight, int32_t outWidth,
                                     int32_t outHeight, Kelda_Context *ctx);
typedef void (*FluxTransition_Destroy)(void *data, Kelda_Context *ctx);
typedef int (*FluxTransition_CheckParameters)(int32_t parameter, void *extra, Kelda_Context *ctx);
typedef int (*FluxTransition_SetProperties)(void *data, void *properties, Kelda_Context *ctx);
typedef int (*FluxTransition_Advance)(void *data, Kelda_Context *ctx, Unidisp_WaspContext *dc);
typedef int (*FluxTransition_Skip)(void *data, Kelda_Context *ctx);
typedef int (*FluxTransition_SetProgress)(void *data, Kelda_Context *ctx, int32_t progress,
                                          Unidisp_WaspContext *dc);

// One module's operations, in registration order.
struct FluxTransitionOps {
  FluxTransition_Create create;
  FluxTransition_Destroy destroy;
  FluxTransition_CheckParameters checkParameters;
  FluxTransition_SetProperties setProperties;
  FluxTransition_Advance advance;
  FluxTransition_Skip skip;
  FluxTransition_SetProgress setProgress;
};

// Each module's operations.
extern const FluxTransitionOps FluxTransition_dissolveOps;
extern const FluxTransitionOps FluxTransition_wipeOps;
extern const FluxTransitionOps FluxTransition_flipOps;
extern const FluxTransitionOps FluxTransition_slideOps;
extern const FluxTransitionOps FluxTransition_pageTurnOps;
extern const FluxTransitionOps FluxTransition_pageTurnHQOps;
extern const FluxTransitionOps FluxTransition_flyOps;

// The operations of each module, by module id (null above 6).
const FluxTransitionOps *FluxTransition_ops(int id);

/* ---- the common module shape (for the modules' own use) -------------------------- */

// A new FX context (its measurement set up); null when it cannot be made.
FXCore *FluxCommon_context(void);
// The picture as an FX buffer: from the texture when given, else from the
// bitmap with its mask; null on failure or a missing picture.
FXBuffer *FluxCommon_wrap(Wasp_Bitmap *bitmap, Wasp_Bitmap *mask, Gpu_Texture *texture,
                          int32_t width, int32_t height);
// The drawing context as a target buffer of the picture's size (sides
// exchanged for a screen turned by a quarter); null when it cannot be made.
FXBuffer *FluxCommon_target(Unidisp_WaspContext *dc, int32_t width, int32_t height);
// 1 when the drawing context's screen is drawn by the GPU.
int FluxCommon_usingGpu(const Unidisp_WaspContext *dc);
// Blending for pictures with alpha: source over, or a copy of colour and
// alpha into a target that has its own alpha plane (cleared first).
void FluxCommon_blendSetUp(FXCore *fx, FXBuffer *target, const FXBuffer *a, const FXBuffer *b);
// Clears blending and destroys the target.
void FluxCommon_endFrame(FXCore *fx, FXBuffer *target);
// The whole box of a buffer.
struct BoundingBox;
void FluxCommon_bounds(const FXBuffer *buffer, BoundingBox *out);
// Draws the picture over the whole target, opaque (the end frame of the 3D
// transitions, whose projected quads land within a pixel of it).
void FluxCommon_drawWhole(FXCore *fx, const FXBuffer *picture, Unidisp_WaspContext *dc,
                          int32_t width, int32_t height);
// 1 when both sizes are usable pictures.
int FluxCommon_sizesOk(int32_t inWidth, int32_t inHeight, int32_t outWidth, int32_t outHeight);
