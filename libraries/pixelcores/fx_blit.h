// The row cores of FX blits and the set-up they share. Callers use
// FXCore_FXBuffer_bitBlt; the stretching blit and the tests reach the cores
// through this header.
//
// Every core takes the same values: the rectangle's size, the first source
// and destination pixels with their strides, the constant alpha (0..255),
// the alpha planes with their strides and per-pixel steps (a buffer without
// a plane reads the scratch byte, step and stride 0, which reads 255 and
// takes writes), the first stencil byte with its stride, and the context.
// The set-up clips once; the cores check no bounds.
#pragma once

#include <stdint.h>

struct BoundingBox;
struct FXBuffer;
struct FXCore;

struct FX_BlitArgs {
  int32_t rows;
  int32_t columns;
  const uint16_t *src;
  uint16_t *dst;
  int alpha;
  int32_t srcStride;
  int32_t dstStride;
  const uint8_t *srcAlpha;
  int32_t srcAlphaStride;
  uint8_t *dstAlpha;
  int32_t dstAlphaStride;
  int32_t srcAlphaStep;
  int32_t dstAlphaStep;
  uint8_t *scratchAlpha;
  uint8_t *stencil;
  int32_t stencilStride;
  const FXCore *core;
};

typedef void (*FX_BlitCore)(const FX_BlitArgs *args);

// Copies srcBox of src so that its top-left corner lands on (dstX, dstY) of
// dst, within dst's clip; the source box is first limited to src (the
// destination moves with it). Null arguments or an empty box do nothing.
void FXCore_FXBuffer_bitBlt(const FXCore *core, const FXBuffer *src, FXBuffer *dst,
                            const BoundingBox *srcBox, int32_t dstX, int32_t dstY, int alpha);

// Clips and fills args (scratchAlpha is the caller's byte); 1 when there is
// something to draw, else 0.
int FX_BitBlt_setUp(const FXCore *core, const FXBuffer *src, FXBuffer *dst,
                    const BoundingBox *srcBox, int32_t dstX, int32_t dstY, int alpha,
                    uint8_t *scratchAlpha, FX_BlitArgs *args);
// The core for the render state and planes; null when nothing is drawn.
FX_BlitCore FX_BitBlt_chooseCore(const FXCore *core, int srcHasAlpha, int dstHasAlpha, int alpha);

void FX_BitBlt_core(const FX_BlitArgs *args);
void FX_BitBlt_coreBlend(const FX_BlitArgs *args);
void FX_BitBlt_coreBlendSrcAlpha(const FX_BlitArgs *args);
void FX_BitBlt_coreBlendDstAlpha(const FX_BlitArgs *args);
void FX_BitBlt_coreBlendSrcDstAlpha(const FX_BlitArgs *args);
void FX_BitBlt_coreBlendAlphaOverwrite(const FX_BlitArgs *args);
void FX_BitBlt_coreBlendGeneral(const FX_BlitArgs *args);
void FX_BitBlt_coreStencil(const FX_BlitArgs *args);
void FX_BitBlt_coreStencilNoRenderBuf(const FX_BlitArgs *args);
void FX_BitBlt_coreStencilBlendSrcAlpha(const FX_BlitArgs *args);
void FX_BitBlt_coreStencilBlendDstAlpha(const FX_BlitArgs *args);
void FX_BitBlt_coreStencilBlendSrcDstAlpha(const FX_BlitArgs *args);
void FX_BitBlt_coreStencilBlendAlphaOverwrite(const FX_BlitArgs *args);
void FX_BitBlt_coreStencilBlendGeneral(const FX_BlitArgs *args);
