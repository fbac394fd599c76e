// What every transition module shares: its table of seven operations for
// the Flux registry, and the steps of the common
// module shape (FX context, wrapping of the two pictures, the drawing
// context's target buffer and the blending set-up).
//
// A module deals with two pictures of one size, the incoming (first) and the
// outgoing (second), as b5g6r5 bitmaps with optional g8 masks, or as GPU
// textures. Frames are drawn into a drawing context at a 16.16 progress.
#pragma once

#include <stdint.h>

#include "libraries/rasteriser/box.h"
#include "ui/animation/flux.h"

struct FXBuffer;
struct FXCore;
struct Gpu_Texture;
struct Kelda_Context;
struct Unidisp_WaspContext;
struct Wasp_Bitmap;

// Each module's operations, and its registration under its fixed index.
extern const FluxModule FluxTransition_dissolveOps;
extern const FluxModule FluxTransition_wipeOps;
extern const FluxModule FluxTransition_flipOps;
extern const FluxModule FluxTransition_slideOps;
extern const FluxModule FluxTransition_pageTurnOps;
extern const FluxModule FluxTransition_pageTurnHQOps;
extern const FluxModule FluxTransition_flyOps;

// Each registers its module with Flux_registerModule and returns its result.
int Flux_Dissolve_register(struct Kelda_Context *ctx);
int Flux_Wipe_register(struct Kelda_Context *ctx);
int Flux_Flip_register(struct Kelda_Context *ctx);
int Flux_Slide_register(struct Kelda_Context *ctx);
int Flux_PageTurn_register(struct Kelda_Context *ctx);
int Flux_PageTurnHQ_register(struct Kelda_Context *ctx);
int Flux_Fly_register(struct Kelda_Context *ctx);

// The operations of each module, by module index (null above 6).
const FluxModule *FluxTransition_ops(int index);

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

/* ---- frames on a GPU screen -------------------------------------------------------- */

// Where a frame lands on a screen drawn by the GPU: the target box (the
// picture's size, sides exchanged for a quarter turn) on the stored screen,
// as the software path's target buffer lies in the screen's memory. Target
// coordinates grow x rightwards and y downwards from the box's top-left
// corner; the GPU's grow y upwards from the screen's foot.
struct FluxGpuFrame {
  int32_t x, top;        // stored column of the box's left edge; y-up of its top edge
  int32_t width, height; // the box's sides
  BoundingBox clip;      // the drawing context's clip within the box, y-up
  BoundingBox savedScissor;
};
// 1 with the frame set up (2D camera, scissor saved) when the drawing
// context's screen is drawn by the GPU and the box lies on it; else 0.
int FluxGpu_begin(FluxGpuFrame *f, Unidisp_WaspContext *dc, int32_t width, int32_t height);
// Restores the scissor and the 2D camera.
void FluxGpu_end(FluxGpuFrame *f);
// The picture's box `from` (picture coordinates) stretched onto `to` (target
// coordinates) at alpha, limited to `to`, to `limit` (target coordinates,
// may be null) and to the clip.
void FluxGpu_stretch(const FluxGpuFrame *f, FXBuffer *picture, const BoundingBox *from,
                     const BoundingBox *to, int alpha, const BoundingBox *limit);
// A triangle (target coordinates) showing the picture at the same
// coordinates, limited to `limit` (may be null) and to the clip.
void FluxGpu_triangle(const FluxGpuFrame *f, FXBuffer *picture, const int32_t (*points)[2],
                      const BoundingBox *limit);
// A filled circle showing the picture at the same coordinates.
void FluxGpu_disc(const FluxGpuFrame *f, FXBuffer *picture, int32_t cx, int32_t cy, int32_t radius,
                  const BoundingBox *limit);
// Sets the viewport over the target box and the camera's projection, for
// the FX core's GPU drawing of 3D objects; FluxGpu_end undoes it.
struct Camera;
void FluxGpu_camera(const FluxGpuFrame *f, const Camera *camera);
