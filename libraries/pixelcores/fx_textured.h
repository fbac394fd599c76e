// Textured FX triangles: the walker that starts every span's texture
// position exactly at its first pixel column, and the span cores it chooses
// from once per triangle by blending, depth, stencil, filtering, the
// triangle's alpha and the alpha planes. Texture positions are 16.16 texels,
// clamped to the texture (no wrap). Edges whose flag is set (outline edges
// of an object drawn with anti-aliasing) add runs of partly covered pixels
// to their spans; two cores shade those runs by coverage, the others draw
// them like the rest of the span.
#pragma once

#include <stdint.h>

#include "libraries/pixelcores/fx_triangle.h"

struct FXCore;
struct FXBuffer;

// What a span core reads; filled by the walker.
struct FXCore3D_TexSpan {
  int32_t uMax, vMax; // largest positions sampled
  int32_t du, dv;     // texture step per pixel
  const uint16_t *texPixels;
  int32_t texStride; // in pixels
  const uint8_t *texAlpha; // or &scratch
  int32_t texAlphaStride;
  int32_t alpha256; // the triangle alpha widened to 0..256
  uint16_t *dst;
  uint8_t *dstAlpha; // or &scratch
  const FXCore *core;
  int64_t dz;    // depth step per pixel (32 fractional bits; 64-bit so steep slopes fit)
  int64_t depth; // at the first pixel, 32 fractional bits
  int32_t *zPtr;
  uint8_t *stencilPtr;
  uint8_t scratch; // stands in for a missing alpha plane; reads 255
  int32_t hasTexAlpha, hasDstAlpha;
  // Edge runs: pixel count, coverage of the first pixel, coverage moved
  // towards (16.16, 65536 = full).
  int32_t leftRun[3], rightRun[3];
};

// A span core: count pixels from dst, texture position (u, v) at the first.
typedef void (*FX_TexCore)(FXCore3D_TexSpan *span, int32_t count, int32_t u, int32_t v);

// The core for the state; *filtered is set when it samples bilinearly.
// edgeFlags: any of the three low bits selects the anti-aliased cores.
FX_TexCore FX_Tri_chooseTexCore(const FXCore *core, int alpha, int hasTexAlpha, int hasDstAlpha,
                                unsigned edgeFlags, int *filtered);
// Draws a set-up triangle (its edge flags included) with the texture;
// screenTextured (style 66) steps one texel per pixel along rows, the
// corners' u and v being their x and y.
void FX_Tri_drawTexGeneral(const FX_TriSetup *setup, const FX_TriTarget *target,
                           const FXBuffer *texture, int screenTextured);

void FX_Tri_coreTexStandard(FXCore3D_TexSpan *s, int32_t n, int32_t u, int32_t v);
void FX_Tri_coreTexStandardAA(FXCore3D_TexSpan *s, int32_t n, int32_t u, int32_t v);
void FX_Tri_coreTexAlphaBlendStandardSrcAlphaAA(FXCore3D_TexSpan *s, int32_t n, int32_t u,
                                                int32_t v);
void FX_Tri_coreTexFiltered(FXCore3D_TexSpan *s, int32_t n, int32_t u, int32_t v);
void FX_Tri_coreTexZBuf(FXCore3D_TexSpan *s, int32_t n, int32_t u, int32_t v);
void FX_Tri_coreTexStencil(FXCore3D_TexSpan *s, int32_t n, int32_t u, int32_t v);
void FX_Tri_coreTexAlpha(FXCore3D_TexSpan *s, int32_t n, int32_t u, int32_t v);
void FX_Tri_coreTexAlphaZBuf(FXCore3D_TexSpan *s, int32_t n, int32_t u, int32_t v);
void FX_Tri_coreTexAlphaStencil(FXCore3D_TexSpan *s, int32_t n, int32_t u, int32_t v);
void FX_Tri_coreTexAlphaBlendZBuf(FXCore3D_TexSpan *s, int32_t n, int32_t u, int32_t v);
void FX_Tri_coreTexAlphaBlendFilteredStandard(FXCore3D_TexSpan *s, int32_t n, int32_t u, int32_t v);
void FX_Tri_coreTexAlphaBlendFilteredAlphaOverwrite(FXCore3D_TexSpan *s, int32_t n, int32_t u,
                                                    int32_t v);
void FX_Tri_coreTexAlphaBlendFilteredGeneral(FXCore3D_TexSpan *s, int32_t n, int32_t u, int32_t v);
void FX_Tri_coreTexAlphaBlendStandard(FXCore3D_TexSpan *s, int32_t n, int32_t u, int32_t v);
void FX_Tri_coreTexAlphaBlendStandardDstAlpha(FXCore3D_TexSpan *s, int32_t n, int32_t u, int32_t v);
void FX_Tri_coreTexAlphaBlendStandardSrcAlpha(FXCore3D_TexSpan *s, int32_t n, int32_t u, int32_t v);
void FX_Tri_coreTexAlphaBlendStandardSrcDstAlpha(FXCore3D_TexSpan *s, int32_t n, int32_t u,
                                                 int32_t v);
void FX_Tri_coreTexAlphaBlendAlphaOverwrite(FXCore3D_TexSpan *s, int32_t n, int32_t u, int32_t v);
void FX_Tri_coreTexAlphaBlendGeneral(FXCore3D_TexSpan *s, int32_t n, int32_t u, int32_t v);
