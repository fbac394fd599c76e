// The FX core: the software renderer behind transitions, animation effects
// and 3D controls.
//
// Everything it draws goes into an FXBuffer: a b5g6r5 colour plane with
// optional 32-bit z, 8-bit alpha and 8-bit stencil planes, and a clip box
// (x1 and y1 exclusive). How it draws is held in one FXCore context per
// effect: which planes are written and tested, the cull mode, the clear
// values, the stencil reference and write values, and the pair of blend
// factors chosen from the context's two factor tables. FX colours are
// 0xAABBGGRR words (red in the low byte); conversion to b5g6r5 keeps the
// top bits of each channel.
//
// Result conventions differ between functions and callers rely on them:
// FXCore_initialise and the FXBuffer creators answer 1 for success and 0 for
// failure; the plane functions answer 0 or 1 (out of memory). Each says so.
#pragma once

#include <stdint.h>

#include "libraries/rasteriser/box.h"

struct Gpu_Texture;
struct Wasp_Bitmap;
struct Wasp_Screen;
struct Unidisp_WaspContext;

/* ---- blend factors ----------------------------------------------------------------- */

// A factor term of one pixel: b5g6r5 source and destination colours and
// their alphas in, four bytes 0xAABBGGRR out.
typedef uint32_t (*FXBlendFunc)(uint16_t src, uint16_t dst, uint8_t srcAlpha, uint8_t dstAlpha);

enum { FXCore_SrcBlendCount = 10, FXCore_DstBlendCount = 9 };

// Source factor indices.
enum {
  FXBlend_Src_Zero = 0,
  FXBlend_Src_One = 1,
  FXBlend_Src_DstColor = 2,
  FXBlend_Src_OneMinusDstColor = 3,
  FXBlend_Src_SrcAlphaSaturate = 4,
  FXBlend_Src_SrcAlpha = 5,
  FXBlend_Src_OneMinusSrcAlpha = 6,
  FXBlend_Src_DstAlpha = 7,
  FXBlend_Src_OneMinusDstAlpha = 8,
  FXBlend_Src_DebugShowSrcAlpha = 9
};
// Destination factor indices.
enum {
  FXBlend_Dst_Zero = 0,
  FXBlend_Dst_One = 1,
  FXBlend_Dst_SrcColor = 2,
  FXBlend_Dst_OneMinusSrcColor = 3,
  FXBlend_Dst_SrcAlpha = 4,
  FXBlend_Dst_OneMinusSrcAlpha = 5,
  FXBlend_Dst_DstAlpha = 6,
  FXBlend_Dst_OneMinusDstAlpha = 7,
  FXBlend_Dst_DebugShowDstAlpha = 8
};

// The factor tables in index order (what FXCore_initialise copies).
extern const FXBlendFunc FXBlend_srcFns[FXCore_SrcBlendCount];
extern const FXBlendFunc FXBlend_dstFns[FXCore_DstBlendCount];

// Adds two factor terms channel by channel, each sum saturated at 255:
// the b5g6r5 pixel of the sum, and its alpha in *alpha (may be null).
uint16_t FXBlend_combine(uint32_t srcTerm, uint32_t dstTerm, uint8_t *alpha);

/* ---- the context ----------------------------------------------------------------------- */

enum {
  FXCORE_CULL_MASK = 3,
  FXCORE_RENDER_BUFFER = 4,
  FXCORE_ZBUFFER = 8,
  FXCORE_STENCIL = 0x10,
  FXCORE_BLEND = 0x20,
  FXCORE_FILTER = 0x40 // bilinear texture filtering of the triangle code
};

struct FXCore {
  uint8_t stencilWriteValue;
  uint8_t stencilReferenceValue;
  uint8_t stencilClearValue;
  uint32_t flags;
  uint32_t clearColour; // 0xAABBGGRR
  int32_t zClearValue;
  int32_t srcBlend;
  int32_t dstBlend;
  FXBlendFunc srcBlendFns[FXCore_SrcBlendCount];
  FXBlendFunc dstBlendFns[FXCore_DstBlendCount];
};

// A new context with the defaults (flags 5, clear colour opaque black, z
// clear 0x80000000, factors one and zero). 1 on success, 0 when memory is
// exhausted (nothing stored).
int FXCore_initialise(FXCore **out);
void FXCore_finalise(FXCore *core);
// Always 0.
int FXCore_measureInitialise(void);
void FXCore_enableRenderBuffer(FXCore *core, int on);
void FXCore_enableZBuffer(FXCore *core, int on);
void FXCore_enableStencilBuffer(FXCore *core, int on);
// 1 or 2 selects the face culled; any other value stores 0.
void FXCore_setCullMode(FXCore *core, int mode);
void FXCore_setRenderBufferClearColour(FXCore *core, uint32_t colour);
void FXCore_setZBufferClearValue(FXCore *core, int32_t value);
void FXCore_setStencilClearValue(FXCore *core, int value);
void FXCore_setStencilReferenceValue(FXCore *core, int value);
void FXCore_setStencilWriteValue(FXCore *core, int value);
// The b5g6r5 pixel of a 0xAABBGGRR colour.
static inline uint16_t FXCore_colourTo565(uint32_t colour) {
  return (uint16_t)((colour & 0xF8) << 8 | (colour & 0xFC00) >> 5 | (colour & 0xF80000) >> 19);
}

/* ---- buffers ---------------------------------------------------------------------------- */

// Plane selection.
enum { FXBUFFER_COLOUR = 1, FXBUFFER_Z = 2, FXBUFFER_ALPHA = 4, FXBUFFER_STENCIL = 8 };
// Buffer flags.
enum {
  FXBUFFER_EXTERNAL_PIXELS = 1,
  FXBUFFER_EXTERNAL_ALPHA = 2,
  FXBUFFER_EXTERNAL_STENCIL = 4,
  FXBUFFER_GPU_SCREEN = 8,
  FXBUFFER_GPU_TEXTURE_STALE = 0x10,
  FXBUFFER_GPU_TEXTURE = 0x20,
  FXBUFFER_GPU_TEXTURE_INVERTED = 0x40
};

struct FXBuffer {
  int32_t width;
  int32_t height;
  int32_t stride; // bytes per colour row
  int32_t reserved;
  uint16_t *pixels;
  int32_t *zBuffer; // width x height, row length width
  uint8_t *alphaBuffer;
  uint8_t *stencilBuffer;
  int32_t alphaStride;
  int32_t stencilStride;
  BoundingBox clip;
  uint32_t flags;
  Gpu_Texture *gpuTexture;
  // Gives back the texture when the buffer goes; the GPU layer sets it with
  // the texture (libraries/gpu/gpu_fxbuffer.h).
  void (*releaseTexture)(Gpu_Texture *texture);
};

// The constructor under the others: 1 with *out set, 0 on failure (a
// colour block not marked external is freed then). Sides must be 1-32767.
int FXBuffer_create(FXBuffer **out, uint16_t *pixels, int32_t width, int32_t height,
                    int32_t reserved, int32_t stride, unsigned planes, uint32_t flags);
// An owning buffer; 1 or 0 (*out cleared first).
int FXCore_FXBuffer_create(FXBuffer **out, int32_t width, int32_t height, int32_t reserved,
                           unsigned planes);
// Over caller pixels (stride width x 2, or the given one); 1 or 0.
int FXCore_FXBuffer_createFromBlock(FXBuffer **out, uint16_t *pixels, int32_t width,
                                    int32_t height, int32_t reserved, unsigned planes,
                                    uint32_t flags);
int FXCore_FXBuffer_createFromPaddedBlock(FXBuffer **out, uint16_t *pixels, int32_t width,
                                          int32_t height, int32_t reserved, int32_t stride,
                                          unsigned planes, uint32_t flags);
void FXCore_FXBuffer_destroy(FXBuffer *buffer);

// Planes: 0, or 1 when memory is exhausted (createZBuffer); the alpha and
// stencil creators leave the pointer null then.
int FxCore_FxBuffer_createZBuffer(FXBuffer *buffer);
void FxCore_FxBuffer_destroyZBuffer(FXBuffer *buffer);
void FxCore_FxBuffer_createAlphaBuffer(FXBuffer *buffer);
void FxCore_FxBuffer_createStencilBuffer(FXBuffer *buffer);
void FxCore_FxBuffer_destroyAlphaBuffer(FXBuffer *buffer);
void FxCore_FxBuffer_destroyStencilBuffer(FXBuffer *buffer);
// Attaches caller memory of size bytes; smaller than width x height leaves
// the buffer without that plane.
void FxCore_FxBuffer_createAlphaBufferFromBlock(FXBuffer *buffer, uint8_t *block, int32_t size,
                                                int32_t stride);
void FxCore_FxBuffer_createStencilBufferFromBlock(FXBuffer *buffer, uint8_t *block,
                                                  int32_t size, int32_t stride);

// Colour and alpha inside the clip; z and stencil whole.
void FXCore_FXBuffer_clear(const FXCore *core, FXBuffer *buffer, unsigned planes);
// Colour, alpha and stencil planes of equal-sized buffers; z is not copied.
void FXCore_FXBuffer_copy(FXBuffer *dst, const FXBuffer *src);

/* ---- wrappers ------------------------------------------------------------------------------ */

FXBuffer *Fx_Util_fxBufFromBitmap(Wasp_Bitmap *bitmap);
FXBuffer *Fx_Util_fxBufFromBitmapAndMask(Wasp_Bitmap *bitmap, Wasp_Bitmap *mask);
FXBuffer *Fx_Util_fxBufFromScreen(Wasp_Screen *screen);
FXBuffer *Fx_Util_fxBufFromDC(Unidisp_WaspContext *dc, int32_t w, int32_t h);
FXBuffer *Fx_Util_dupFxBuffer(const FXBuffer *buffer);
Wasp_Bitmap *Fx_Util_bitmapFromFxBuf(const FXBuffer *buffer);
Wasp_Bitmap *Fx_Util_alphaBitmapFromFxBuf(const FXBuffer *buffer);
