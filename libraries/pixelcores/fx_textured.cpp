// Textured FX triangles: the textured walker and its span cores (without
// anti-aliased edge runs).
#include <stddef.h>

#include "libraries/pixelcores/fx_textured.h"
#include "libraries/pixelcores/fxcore.h"

namespace {

// Draws textured triangles into a 16-bit buffer, one horizontal span at a time. The walker checks
// the buffers, fills a span record with texture, alpha and limits, and asks the chooser for one
// core that fits the render state. It then follows the left and right edges through the upper and
// lower part, clips each row, and calls that core with fresh pointers, depth and edge runs. The
// cores share the per-pixel helpers for sampling, depth, stencil and blending, and write to the
// buffers through the record. The sampling limits depend on whether the chosen core filters, so
// the choice must come before they are set.
const uint32_t SpreadMask = 0x07E0F81F;

// Spaces the three colour fields out so that each has at least five clear bits above it, enough
// room for a weight of 0..32.
inline uint32_t spread(uint16_t p) { return ((uint32_t)p | (uint32_t)p << 16) & SpreadMask; }
inline uint16_t fold(uint32_t m) { return (uint16_t)((m | m >> 16) & 0xFFFF); }
// mix(d, s, w): w = 32 gives s, w = 0 gives d.
inline uint16_t mix(uint16_t d, uint16_t s, uint32_t w) {
  // S - D may borrow across fields, but the whole sum modulo 2^32 equals w × S + (32 - w) × D,
  // where each field fits its room. A w above 32 would break this.
  uint32_t S = spread(s), D = spread(d);
  return fold(((w * (S - D) + 32 * D) >> 5) & SpreadMask);
}

inline int32_t clampTo(int32_t v, int32_t max) { return v < 0 ? 0 : v > max ? max : v; }

// Goes through unsigned so that extreme slopes wrap instead of causing undefined signed overflow;
// mul and add32 do the same.
inline int64_t add(int64_t a, int64_t b) { return (int64_t)((uint64_t)a + (uint64_t)b); }
inline int64_t mul(int64_t a, int64_t b) { return (int64_t)((uint64_t)a * (uint64_t)b); }
inline int32_t add32(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }

// uMax is the last 16.16 position inside the texture: a width of 64 gives 4194303, which shifts
// down to column 63. Positions outside repeat the edge texel.
inline uint16_t texel(const FXCore3D_TexSpan *s, int32_t u, int32_t v) {
  return s->texPixels[(ptrdiff_t)(clampTo(v, s->vMax) >> 16) * s->texStride +
                      (clampTo(u, s->uMax) >> 16)];
}
// Without an alpha plane the texture counts as opaque, and the scratch byte is put back to 255 as
// well.
inline uint32_t texAlpha(FXCore3D_TexSpan *s, int32_t u, int32_t v) {
  if (!s->hasTexAlpha) {
    s->scratch = 255;
    return 255;
  }
  return s->texAlpha[(ptrdiff_t)(clampTo(v, s->vMax) >> 16) * s->texAlphaStride +
                     (clampTo(u, s->uMax) >> 16)];
}

// Bilinear texel with 5-bit fractions, clamped at the texture's edges.
uint16_t filtered(const FXCore3D_TexSpan *s, int32_t u, int32_t v) {
  // Bits 11..15 are the top five bits of the fraction, to match the 32-step weights.
  uint32_t fx = ((uint32_t)u >> 11) & 31, fy = ((uint32_t)v >> 11) & 31;
  int32_t c0, c1;
  if (u < 0) {
    c0 = c1 = 0;
  } else if (u > s->uMax) {
    // Filtering uses a limit one texel shorter, so that c0 + 1 stays a column of the texture. For
    // a width of 64 uMax is 4128767, which shifts to 62, and this line selects column 63.
    c0 = c1 = (s->uMax >> 16) + 1;
  } else {
    c0 = u >> 16;
    c1 = c0 + 1;
  }
  int32_t r0, r1;
  bool vertical = true;
  if (v < 0) {
    r0 = r1 = 0;
    // Both rows are the same here, so the second row mix can be left out.
    vertical = false;
  } else if (v > s->vMax) {
    r0 = r1 = (s->vMax >> 16) + 1;
    vertical = false;
  } else {
    r0 = v >> 16;
    r1 = r0 + 1;
  }
  auto rowMix = [&](int32_t r) {
    const uint16_t *row = s->texPixels + (ptrdiff_t)r * s->texStride;
    uint32_t a = spread(row[c0]), b = spread(row[c1]);
    // The result stays spread, so the vertical pass can go on without unpacking it.
    return ((fx * (b - a) + 32 * a) >> 5) & SpreadMask;
  };
  uint32_t top = rowMix(r0);
  if (!vertical) return fold(top);
  uint32_t bottom = rowMix(r1);
  // The shifted product is right modulo 2^27, and the mask keeps nothing above bit 26, so a
  // negative difference still lands correctly.
  return fold((top + ((fy * (bottom - top)) >> 5)) & SpreadMask);
}

// Bilinear texture alpha with 16-bit fractions, same positions.
uint32_t filteredAlpha(FXCore3D_TexSpan *s, int32_t u, int32_t v) {
  if (!s->hasTexAlpha) return 255;
  int32_t c0 = u < 0 ? 0 : u > s->uMax ? (s->uMax >> 16) + 1 : u >> 16;
  // Outside the limits both columns are the same, which cancels whatever fraction u still carries;
  // the rows below work the same way.
  int32_t c1 = u < 0 || u > s->uMax ? c0 : c0 + 1;
  int32_t r0 = v < 0 ? 0 : v > s->vMax ? (s->vMax >> 16) + 1 : v >> 16;
  int32_t r1 = v < 0 || v > s->vMax ? r0 : r0 + 1;
  auto rowAlpha = [&](int32_t r) {
    const uint8_t *row = s->texAlpha + (ptrdiff_t)r * s->texAlphaStride;
    int64_t a = row[c0], b = row[c1];
    // Alpha is a single value, so the whole 16-bit fraction can be used: 0 and 255 at half a texel
    // give 127.
    return (a * 65536 + (int64_t)(u & 0xFFFF) * (b - a)) >> 16;
  };
  int64_t top = rowAlpha(r0), bottom = rowAlpha(r1);
  return (uint32_t)((top * 65536 + (int64_t)(v & 0xFFFF) * (bottom - top)) >> 16);
}

// Resetting the byte at each access keeps the value written for one pixel from being read as the
// next pixel's destination alpha.
inline uint8_t *dstAlphaAt(FXCore3D_TexSpan *s, int32_t i) {
  if (!s->hasDstAlpha) {
    s->scratch = 255;
    return &s->scratch;
  }
  return s->dstAlpha + i;
}

// Nearer means smaller, and an equal depth fails. The span's depth is 16.16 against whole stored
// numbers: with 100 stored, 99.5 passes and stores 99. A pass updates the buffer at once, so call
// it once per pixel and draw whenever it returns true.
inline bool depthPass(FXCore3D_TexSpan *s, int32_t i, int64_t depth) {
  if (depth >= (int64_t)s->zPtr[i] * 65536) return false;
  int64_t stored = depth >> 16;
  s->zPtr[i] = stored < INT32_MIN ? INT32_MIN : stored > INT32_MAX ? INT32_MAX : (int32_t)stored;
  return true;
}

// Like the depth test, this changes the buffer on a pass, so a second call for the same pixel may
// give another answer.
inline bool stencilPass(FXCore3D_TexSpan *s, int32_t i) {
  if (s->stencilPtr[i] != s->core->stencilReferenceValue) return false;
  s->stencilPtr[i] = s->core->stencilWriteValue;
  return true;
}

// Combines the constant alpha with ta (256 × 255 >> 8 = 255). Both blend functions read the old
// destination before the combined colour is stored.
void blendGeneralPixel(FXCore3D_TexSpan *s, int32_t i, uint16_t t, uint32_t ta) {
  const FXCore *core = s->core;
  uint8_t as = (uint8_t)(((uint32_t)s->alpha256 * ta) >> 8);
  uint8_t *da = dstAlphaAt(s, i);
  FXBlendFunc sf = core->srcBlendFns[core->srcBlend], df = core->dstBlendFns[core->dstBlend];
  s->dst[i] = FXBlend_combine(sf(t, s->dst[i], as, *da), df(t, s->dst[i], as, *da), da);
}

// Walks count pixels, calling pixel(i, u, v, depth).
template <class Pixel>
inline void each(FXCore3D_TexSpan *s, int32_t count, int32_t u, int32_t v, Pixel pixel) {
  // Works on a copy, so the span's own depth stays at its start. The texture positions wrap in 32
  // bits and are limited only when sampled.
  int64_t depth = s->depth;
  for (int32_t i = 0; i < count; i++) {
    pixel(i, u, v, depth);
    u = add32(u, s->du);
    v = add32(v, s->dv);
    depth = add(depth, s->dz);
  }
}

} // namespace

/* ---- cores ------------------------------------------------------------------------------------- */

void FX_Tri_coreTexStandard(FXCore3D_TexSpan *s, int32_t n, int32_t u, int32_t v) {
  each(s, n, u, v, [s](int32_t i, int32_t pu, int32_t pv, int64_t) { s->dst[i] = texel(s, pu, pv); });
}

void FX_Tri_coreTexFiltered(FXCore3D_TexSpan *s, int32_t n, int32_t u, int32_t v) {
  each(s, n, u, v, [s](int32_t i, int32_t pu, int32_t pv, int64_t) { s->dst[i] = filtered(s, pu, pv); });
}

void FX_Tri_coreTexZBuf(FXCore3D_TexSpan *s, int32_t n, int32_t u, int32_t v) {
  each(s, n, u, v, [s](int32_t i, int32_t pu, int32_t pv, int64_t d) {
    // The texture is read only for pixels that pass the depth test.
    if (depthPass(s, i, d)) s->dst[i] = texel(s, pu, pv);
  });
}

void FX_Tri_coreTexStencil(FXCore3D_TexSpan *s, int32_t n, int32_t u, int32_t v) {
  each(s, n, u, v, [s](int32_t i, int32_t pu, int32_t pv, int64_t) {
    if (stencilPass(s, i)) s->dst[i] = texel(s, pu, pv);
  });
}

void FX_Tri_coreTexAlpha(FXCore3D_TexSpan *s, int32_t n, int32_t u, int32_t v) {
  // alpha256 is 0..256, so the weight is 0..32, and full alpha gives exactly the texel.
  uint32_t w = (uint32_t)s->alpha256 >> 3;
  each(s, n, u, v, [s, w](int32_t i, int32_t pu, int32_t pv, int64_t) {
    s->dst[i] = mix(s->dst[i], texel(s, pu, pv), w);
  });
}

void FX_Tri_coreTexAlphaZBuf(FXCore3D_TexSpan *s, int32_t n, int32_t u, int32_t v) {
  uint32_t w = (uint32_t)s->alpha256 >> 3;
  each(s, n, u, v, [s, w](int32_t i, int32_t pu, int32_t pv, int64_t d) {
    // A passing pixel stores its depth even when its colour is only partly mixed in.
    if (depthPass(s, i, d)) s->dst[i] = mix(s->dst[i], texel(s, pu, pv), w);
  });
}

void FX_Tri_coreTexAlphaStencil(FXCore3D_TexSpan *s, int32_t n, int32_t u, int32_t v) {
  uint32_t w = (uint32_t)s->alpha256 >> 3;
  each(s, n, u, v, [s, w](int32_t i, int32_t pu, int32_t pv, int64_t) {
    if (stencilPass(s, i)) s->dst[i] = mix(s->dst[i], texel(s, pu, pv), w);
  });
}

void FX_Tri_coreTexAlphaBlendZBuf(FXCore3D_TexSpan *s, int32_t n, int32_t u, int32_t v) {
  each(s, n, u, v, [s](int32_t i, int32_t pu, int32_t pv, int64_t d) {
    if (depthPass(s, i, d)) blendGeneralPixel(s, i, texel(s, pu, pv), texAlpha(s, pu, pv));
  });
}

void FX_Tri_coreTexAlphaBlendFilteredStandard(FXCore3D_TexSpan *s, int32_t n, int32_t u,
                                              int32_t v) {
  each(s, n, u, v, [s](int32_t i, int32_t pu, int32_t pv, int64_t) {
    // p is constant alpha times texture alpha, scaled by 256. Adding its top bit stretches the
    // weight to 32: alpha256 129 with texture alpha 255 gives p = 32895 and w = (128 + 1) >> 3 =
    // 16.
    uint32_t p = (uint32_t)s->alpha256 * filteredAlpha(s, pu, pv);
    uint32_t w = ((p >> 8) + (p >> 15)) >> 3;
    s->dst[i] = mix(s->dst[i], filtered(s, pu, pv), w);
    // Destination alpha moves towards p >> 8 by the same weight as the colour. From 0 towards 128
    // with w = 16 it becomes 2048 >> 5 = 64.
    uint8_t *da = dstAlphaAt(s, i);
    *da = (uint8_t)(((int)*da * 32 + (int)w * ((int)(p >> 8) - *da)) >> 5);
  });
}

void FX_Tri_coreTexAlphaBlendFilteredAlphaOverwrite(FXCore3D_TexSpan *s, int32_t n, int32_t u,
                                                    int32_t v) {
  each(s, n, u, v, [s](int32_t i, int32_t pu, int32_t pv, int64_t) {
    // Source one and destination zero need no mixing: the colour replaces the old one, and the
    // alpha product is stored beside it.
    s->dst[i] = filtered(s, pu, pv);
    *dstAlphaAt(s, i) = (uint8_t)(((uint32_t)s->alpha256 * filteredAlpha(s, pu, pv)) >> 8);
  });
}

void FX_Tri_coreTexAlphaBlendFilteredGeneral(FXCore3D_TexSpan *s, int32_t n, int32_t u, int32_t v) {
  each(s, n, u, v, [s](int32_t i, int32_t pu, int32_t pv, int64_t) {
    blendGeneralPixel(s, i, filtered(s, pu, pv), filteredAlpha(s, pu, pv));
  });
}

void FX_Tri_coreTexAlphaBlendStandard(FXCore3D_TexSpan *s, int32_t n, int32_t u, int32_t v) {
  uint32_t a = (uint32_t)s->alpha256 - ((uint32_t)s->alpha256 >> 7);
  uint32_t w = (a + (a >> 7)) >> 3;
  each(s, n, u, v, [s, w](int32_t i, int32_t pu, int32_t pv, int64_t) {
    s->dst[i] = mix(s->dst[i], texel(s, pu, pv), w);
  });
}

void FX_Tri_coreTexAlphaBlendStandardDstAlpha(FXCore3D_TexSpan *s, int32_t n, int32_t u,
                                              int32_t v) {
  // Without texture alpha the weight and the alpha target hold for the whole span, so they are
  // worked out once. A = 129 gives w = 130 >> 3 = 16 and target 128; A = 256 gives 32 and 255.
  uint32_t A = (uint32_t)s->alpha256, w = (A + (A >> 7)) >> 3;
  int target = (int)((A * 255) >> 8);
  each(s, n, u, v, [s, w, target](int32_t i, int32_t pu, int32_t pv, int64_t) {
    s->dst[i] = mix(s->dst[i], texel(s, pu, pv), w);
    uint8_t *da = dstAlphaAt(s, i);
    *da = (uint8_t)(((int)*da * 32 + (int)w * (target - *da)) >> 5);
  });
}

void FX_Tri_coreTexAlphaBlendStandardSrcAlpha(FXCore3D_TexSpan *s, int32_t n, int32_t u, int32_t v) {
  uint32_t A = (uint32_t)s->alpha256;
  each(s, n, u, v, [s, A](int32_t i, int32_t pu, int32_t pv, int64_t) {
    uint32_t ta = texAlpha(s, pu, pv);
    uint16_t t = texel(s, pu, pv);
    // With full constant alpha the texture alpha alone sets the weight, and opaque texels are
    // copied without reading the destination.
    if (A == 256) {
      if (ta == 255) {
        s->dst[i] = t;
      } else {
        uint32_t w = (ta + (ta >> 7)) >> 3;
        s->dst[i] = mix(s->dst[i], t, w);
      }
    } else {
      // p carries an extra factor of 256, so a shift by 11 does the division by 256 and by 8 in
      // one go: 129 × 255 gives (32895 + 256) >> 11 = 16.
      uint32_t p = A * ta;
      s->dst[i] = mix(s->dst[i], t, (p + (p >> 7)) >> 11);
    }
  });
}

void FX_Tri_coreTexAlphaBlendStandardSrcDstAlpha(FXCore3D_TexSpan *s, int32_t n, int32_t u,
                                                 int32_t v) {
  each(s, n, u, v, [s](int32_t i, int32_t pu, int32_t pv, int64_t) {
    // Same weight and alpha rule as the filtered standard core, but with the nearest texel.
    uint32_t p = (uint32_t)s->alpha256 * texAlpha(s, pu, pv);
    uint32_t w = ((p >> 8) + (p >> 15)) >> 3;
    s->dst[i] = mix(s->dst[i], texel(s, pu, pv), w);
    uint8_t *da = dstAlphaAt(s, i);
    *da = (uint8_t)(((int)*da * 32 + (int)w * ((int)(p >> 8) - *da)) >> 5);
  });
}

void FX_Tri_coreTexAlphaBlendAlphaOverwrite(FXCore3D_TexSpan *s, int32_t n, int32_t u, int32_t v) {
  each(s, n, u, v, [s](int32_t i, int32_t pu, int32_t pv, int64_t) {
    s->dst[i] = texel(s, pu, pv);
    *dstAlphaAt(s, i) = (uint8_t)(((uint32_t)s->alpha256 * texAlpha(s, pu, pv)) >> 8);
  });
}

void FX_Tri_coreTexAlphaBlendGeneral(FXCore3D_TexSpan *s, int32_t n, int32_t u, int32_t v) {
  each(s, n, u, v, [s](int32_t i, int32_t pu, int32_t pv, int64_t) {
    blendGeneralPixel(s, i, texel(s, pu, pv), texAlpha(s, pu, pv));
  });
}

// Runs shaded by coverage around a middle drawn by the plain core.
template <class RunPixel>
void antiAliased(FXCore3D_TexSpan *s, int32_t n, int32_t u, int32_t v, FX_TexCore plain,
                 RunPixel runPixel) {
  // A run holds its length, first coverage and target coverage, where 65536 is full. The runs lie
  // at the two ends of the span, and the walker keeps their sum within its width.
  int32_t nL = s->leftRun[0], nR = s->rightRun[0];
  auto run = [&](const int32_t r[3], int32_t start) {
    if (r[0] <= 0) return;
    // The empty test above also prevents a division by zero. The target itself is not reached:
    // length 4 from 0 to 65536 gives 0, 16384, 32768 and 49152.
    int32_t step = (r[2] - r[1]) / r[0];
    for (int32_t i = 0; i < r[0]; i++) {
      int32_t pu = add32(u, (int32_t)((uint32_t)s->du * (uint32_t)(start + i)));
      int32_t pv = add32(v, (int32_t)((uint32_t)s->dv * (uint32_t)(start + i)));
      runPixel(start + i, pu, pv, r[1] + i * step);
    }
  };
  run(s->leftRun, 0);
  int32_t middle = n - nL - nR;
  if (middle > 0) {
    // The plain core counts from pixel 0, so it gets a copy whose pointers, depth and texture
    // position are all moved past the left run. The original stays unchanged because the right run
    // still indexes from the start of the span.
    FXCore3D_TexSpan m = *s;
    m.dst += nL;
    // Without a plane this points to the single scratch byte and must not move.
    if (m.hasDstAlpha) m.dstAlpha += nL;
    if (m.zPtr != nullptr) m.zPtr += nL;
    if (m.stencilPtr != nullptr) m.stencilPtr += nL;
    m.depth = add(m.depth, mul(m.dz, nL));
    plain(&m, middle, add32(u, (int32_t)((uint32_t)s->du * (uint32_t)nL)),
          add32(v, (int32_t)((uint32_t)s->dv * (uint32_t)nL)));
  }
  run(s->rightRun, n - nR);
}

void FX_Tri_coreTexStandardAA(FXCore3D_TexSpan *s, int32_t n, int32_t u, int32_t v) {
  antiAliased(s, n, u, v, FX_Tri_coreTexStandard, [s](int32_t i, int32_t pu, int32_t pv, int32_t cov) {
    // Coverage 65536 gives (256 + 2) >> 3 = 32, a full texel; 32768 gives 129 >> 3 = 16.
    uint32_t c = (uint32_t)(cov < 0 ? 0 : cov);
    s->dst[i] = mix(s->dst[i], texel(s, pu, pv), ((c >> 8) + (c >> 15)) >> 3);
  });
}

void FX_Tri_coreTexAlphaBlendStandardSrcAlphaAA(FXCore3D_TexSpan *s, int32_t n, int32_t u,
                                                int32_t v) {
  antiAliased(s, n, u, v, FX_Tri_coreTexAlphaBlendStandardSrcAlpha,
              [s](int32_t i, int32_t pu, int32_t pv, int32_t cov) {
                uint64_t c = (uint64_t)(cov < 0 ? 0 : cov);
                // Coverage scales the combined alpha; full coverage with alpha 255 gives r =
                // 16711680 and w = (255 + 1) >> 3 = 32.
                uint64_t r = c * (((uint32_t)s->alpha256 * texAlpha(s, pu, pv)) >> 8);
                uint32_t w = (uint32_t)(((r >> 23) + (r >> 16)) >> 3);
                s->dst[i] = mix(s->dst[i], texel(s, pu, pv), w > 32 ? 32 : w);
              });
}

/* ---- choice ------------------------------------------------------------------------------------ */

FX_TexCore FX_Tri_chooseTexCore(const FXCore *core, int alpha, int hasTexAlpha, int hasDstAlpha,
                                unsigned edgeFlags, int *filteredOut) {
  uint32_t f = core->flags;
  bool edges = (edgeFlags & 7) != 0;
  *filteredOut = 0;
  // Blending is decided first and has no stencil core, so the stencil flag has no effect while it
  // is on.
  if (f & FXCORE_BLEND) {
    // Depth testing outranks filtering: this core takes nearest texels, so filteredOut stays 0.
    if (f & FXCORE_ZBUFFER) return FX_Tri_coreTexAlphaBlendZBuf;
    bool alphaPair = core->srcBlend == FXBlend_Src_SrcAlpha &&
                     core->dstBlend == FXBlend_Dst_OneMinusSrcAlpha;
    bool overwrite = core->srcBlend == FXBlend_Src_One && core->dstBlend == FXBlend_Dst_Zero;
    if (f & FXCORE_FILTER) {
      *filteredOut = 1;
      if (alphaPair) return FX_Tri_coreTexAlphaBlendFilteredStandard;
      return overwrite ? FX_Tri_coreTexAlphaBlendFilteredAlphaOverwrite
                       : FX_Tri_coreTexAlphaBlendFilteredGeneral;
    }
    if (alphaPair) {
      // Smoothed edges exist only for a texture with alpha over a buffer without it, and for the
      // opaque plain core further down. Other cores ignore the runs they are given.
      if (hasTexAlpha) {
        if (hasDstAlpha) return FX_Tri_coreTexAlphaBlendStandardSrcDstAlpha;
        return edges ? FX_Tri_coreTexAlphaBlendStandardSrcAlphaAA
                     : FX_Tri_coreTexAlphaBlendStandardSrcAlpha;
      }
      return hasDstAlpha ? FX_Tri_coreTexAlphaBlendStandardDstAlpha
                         : FX_Tri_coreTexAlphaBlendStandard;
    }
    return overwrite ? FX_Tri_coreTexAlphaBlendAlphaOverwrite : FX_Tri_coreTexAlphaBlendGeneral;
  }
  // The order sets the priority when several flags are on: depth, then stencil, then filtering.
  if (alpha == 255) {
    if (f & FXCORE_ZBUFFER) return FX_Tri_coreTexZBuf;
    if (f & FXCORE_STENCIL) return FX_Tri_coreTexStencil;
    if (f & FXCORE_FILTER) {
      *filteredOut = 1;
      return FX_Tri_coreTexFiltered;
    }
    return edges ? FX_Tri_coreTexStandardAA : FX_Tri_coreTexStandard;
  }
  // With partial constant alpha and no blending, the filter flag and the edge flags are not looked
  // at.
  if (f & FXCORE_ZBUFFER) return FX_Tri_coreTexAlphaZBuf;
  if (f & FXCORE_STENCIL) return FX_Tri_coreTexAlphaStencil;
  return FX_Tri_coreTexAlpha;
}

/* ---- walker ------------------------------------------------------------------------------------ */

void FX_Tri_drawTexGeneral(const FX_TriSetup *setup, const FX_TriTarget *t,
                           const FXBuffer *texture, int screenTextured) {
  FXBuffer *b = t->buffer;
  if (b == nullptr || b->pixels == nullptr || texture == nullptr || texture->pixels == nullptr ||
      t->core == nullptr)
    return;
  const FXCore *core = t->core;
  // The depth cores use this pointer without a check of their own.
  if ((core->flags & (FXCORE_ZBUFFER)) && b->zBuffer == nullptr) return;
  // The stencil plane is required only in the states where the chooser can return a stencil core,
  // since blending and depth testing go ahead of it.
  if (!(core->flags & FXCORE_BLEND) && (core->flags & FXCORE_STENCIL) &&
      !(core->flags & FXCORE_ZBUFFER) && b->stencilBuffer == nullptr)
    return;
  uint32_t a = t->colour >> 24;
  FXCore3D_TexSpan s = {};
  s.texPixels = texture->pixels;
  s.texStride = texture->stride / 2;
  s.hasTexAlpha = texture->alphaBuffer != nullptr;
  s.texAlpha = s.hasTexAlpha ? texture->alphaBuffer : &s.scratch;
  s.texAlphaStride = texture->alphaStride;
  // Maps 0..255 to 0..256 (255 gives 256, 128 gives 129, 127 stays), so that later shifts by 8
  // keep full alpha full.
  s.alpha256 = (int32_t)(a + (a >> 7));
  s.hasDstAlpha = b->alphaBuffer != nullptr;
  s.core = core;
  int filteredCore = 0;
  unsigned flags = setup->edgeFlags & 7;
  FX_TexCore fn =
      FX_Tri_chooseTexCore(core, (int)a, s.hasTexAlpha, s.hasDstAlpha, flags, &filteredCore);
  int32_t tw = texture->width, th = texture->height;
  if (filteredCore) {
    s.uMax = (int32_t)(((int64_t)tw - 1) * 65536 - 1);
    s.vMax = (int32_t)(((int64_t)th - 1) * 65536 - 1);
  } else {
    s.uMax = (int32_t)((int64_t)tw * 65536 - 1);
    s.vMax = (int32_t)((int64_t)th * 65536 - 1);
  }
  // A one-texel-wide texture cannot be filtered: sample it directly.
  if (s.uMax < 0) s.uMax = 0;
  if (s.vMax < 0) s.vMax = 0;
  // A screen-textured triangle moves exactly one texel right per pixel and stays on one texture
  // row within a span.
  int64_t du = screenTextured ? 65536 : setup->gradients[FX_TriAttr_U];
  int64_t dv = screenTextured ? 0 : setup->gradients[FX_TriAttr_V];
  s.du = (int32_t)du;
  s.dv = (int32_t)dv;
  s.dz = setup->gradients[FX_TriAttr_Z];

  const BoundingBox &clip = t->clip;
  const FXCore3D_ScreenVertex &p0 = setup->p[0], &p1 = setup->p[1];
  // rows[0] counts the rows down to the middle vertex and rows[1] the rows of the whole triangle.
  int64_t upperRows = setup->rows[0], lowerRows = setup->rows[1] - setup->rows[0];
  int64_t xl = (int64_t)p0.x << 16, xr = xl;
  // With a flat top there is no upper part, so the two edges already start middleWidth apart.
  if (upperRows == 0) xr = ((int64_t)p0.x + setup->middleWidth) << 16;
  auto leftStart = [&](const FXCore3D_ScreenVertex &p, int64_t out[3]) {
    out[0] = (int64_t)p.u * 65536;
    out[1] = (int64_t)p.v * 65536;
    out[2] = (int64_t)p.z * 65536;
  };
  int64_t left[3];
  leftStart(p0, left);
  int64_t s01 = setup->edgeSlopes[0], s02 = setup->edgeSlopes[1], s12 = setup->edgeSlopes[2];
  // In the upper part both edges leave P0, so the smaller slope is on the left. In the lower part
  // they meet at P2, so the larger slope is on the left.
  int64_t upperLeft = s01 < s02 ? s01 : s02, upperRight = s01 < s02 ? s02 : s01;
  int64_t lowerLeft = s02 > s12 ? s02 : s12, lowerRight = s02 > s12 ? s12 : s02;
  static const int attrs[3] = {FX_TriAttr_U, FX_TriAttr_V, FX_TriAttr_Z};
  // Each side of each part takes the flag of its edge: P0→P1 bit 0, P1→P2
  // bit 1, the long edge P0→P2 bit 2.
  bool upperLeftFlag = s01 < s02 ? (flags & 1) : (flags & 4);
  bool upperRightFlag = s01 < s02 ? (flags & 4) : (flags & 1);
  bool lowerLeftFlag = s02 > s12 ? (flags & 4) : (flags & 2);
  bool lowerRightFlag = s02 > s12 ? (flags & 2) : (flags & 4);
  int64_t y = p0.y;
  for (int part = 0; part < 2; part++) {
    int64_t rows = part == 0 ? upperRows : lowerRows;
    int64_t ls = part == 0 ? upperLeft : lowerLeft, rs = part == 0 ? upperRight : lowerRight;
    bool leftFlag = part == 0 ? upperLeftFlag : lowerLeftFlag;
    bool rightFlag = part == 0 ? upperRightFlag : lowerRightFlag;
    if (part == 1 && upperRows != 0) {
      // Equal left slopes mean that the long edge is on the left, so only the right edge turns at
      // P1. Otherwise the left edge restarts there, and its texture position and depth with it,
      // since these are tracked along the left side only.
      if (upperLeft == lowerLeft) {
        xr = (int64_t)p1.x << 16;
      } else {
        xl = (int64_t)p1.x << 16;
        leftStart(p1, left);
      }
    }
    // Rows above the clip are skipped with one multiplication. The limit keeps the skip inside
    // this part; the other part works out its own from the updated y.
    int64_t skipRows = clip.y0 - y;
    if (skipRows > rows) skipRows = rows;
    if (skipRows > 0) {
      xl = add(xl, mul(ls, skipRows));
      xr = add(xr, mul(rs, skipRows));
      for (int k = 0; k < 3; k++)
        left[k] = add(left[k], mul(setup->leftSlopes[part][attrs[k]], skipRows));
      y += skipRows;
      rows -= skipRows;
    }
    for (int64_t r = 0; r < rows && y < clip.y1; r++, y++) {
      // The span covers xs up to but not including xe, both rounded down.
      int64_t xs = xl >> 16, xe = xr >> 16;
      int64_t nextXl = add(xl, ls), nextXr = add(xr, rs);
      int64_t nL = 0, lFirst = 0, lTarget = 0, nR = 0, rFirst = 0, rTarget = 0;
      bool fromNext = false;
      if (leftFlag) {
        // An edge that moves more than one pixel per row crosses several pixels, so coverage ramps
        // over all of them. From 10.0 with slope -3.0 it reaches 7: the span then starts at 7, has
        // a run of 3, and takes its texture position from the next row's edge.
        if (ls > 65536 || ls < -65536) {
          int64_t nx = nextXl >> 16;
          nL = xs > nx ? xs - nx : nx - xs;
          lFirst = 0;
          lTarget = 65536;
          if (nx <= xs) {
            xs = nx;
            fromNext = true;
          }
        } else {
          // A steep edge cuts one pixel, and its coverage is the part right of the edge: at 10.25
          // it is 0.75, or 49152. An edge exactly on a pixel boundary needs no run.
          int64_t c = (xs + 1) * 65536 - xl;
          if (c != 65536) nL = 1, lFirst = lTarget = c;
        }
      }
      if (rightFlag) {
        if (rs >= -65536 && rs <= 65536) {
          // Rounding up takes in the pixel that is partly covered: 20.25 ends the span at 21 with
          // coverage 16384 for column 20.
          xe = (xr + 65535) >> 16;
          int64_t c = xr - (xe - 1) * 65536;
          if (c != 65536) nR = 1, rFirst = rTarget = c;
        } else {
          int64_t nx = nextXr >> 16;
          nR = nx > xe ? nx - xe : xe - nx;
          rFirst = 65536;
          rTarget = 0;
          if (nx > xe) xe = nx;
        }
      }
      // On narrow rows the runs would overlap, so the excess is shared: 4 and 4 on a width of 6
      // become 3 and 3. If one side drops below zero, the other gets the whole width.
      if (nL + nR > xe - xs) {
        nL -= (nL + nR - (xe - xs)) / 2;
        nR = (xe - xs) - nL;
        if (nL < 0) nL = 0, nR = xe - xs;
        if (nR < 0) nL += nR, nR = 0;
        if (nL < 0) nL = 0;
      }
      if (xe > clip.x0 && xs < clip.x1 && xe > xs) {
        // The texture position of pixel column xs itself.
        int64_t edge = fromNext ? nextXl : xl;
        int64_t f = edge & 0xFFFF;
        int64_t lu = left[0], lv = left[1], lz = left[2];
        // The span begins where the edge will be one row later, so the left values must move on by
        // one row too.
        if (fromNext) {
          lu = add(lu, setup->leftSlopes[part][FX_TriAttr_U]);
          lv = add(lv, setup->leftSlopes[part][FX_TriAttr_V]);
          lz = add(lz, setup->leftSlopes[part][FX_TriAttr_Z]);
        }
        // Steps back from the exact edge to the start of its pixel column. With the edge at 10.25
        // and one texel per pixel, u drops by 16384.
        int64_t u = lu - ((du * f) >> 16), v = lv - ((dv * f) >> 16);
        // The fraction of the left depth is dropped, so the span starts on a whole depth value and
        // gains fractions only through dz.
        int64_t depth = (lz >> 16) * 65536;
        if (xs < clip.x0) {
          int64_t k = clip.x0 - xs;
          u = add(u, mul(du, k));
          v = add(v, mul(dv, k));
          depth = add(depth, mul(s.dz, k));
          if (flags) {
            if (k >= nL) {
              nL = 0;
            } else {
              // The first coverage moves along with the cut, which keeps the slope: 0 to 65536
              // over 4, cut by 1, becomes 16384 to 65536 over 3, still 16384 per pixel.
              lFirst += k * ((lTarget - lFirst) / nL);
              nL -= k;
            }
          }
          xs = clip.x0;
        }
        if (xe > clip.x1) {
          int64_t k = xe - clip.x1;
          if (flags) {
            if (k >= nR) {
              nR = 0;
            } else {
              // The right run loses its outer end, so here the target moves and the first coverage
              // stays.
              rTarget += k * ((rFirst - rTarget) / nR);
              nR -= k;
            }
          }
          xe = clip.x1;
        }
        int64_t count = xe - xs;
        if (count > 0) {
          // Clipping on the opposite side can leave fewer pixels than the run holds. Its far end
          // is cut at the same slope: 4 pixels up to 65536, limited to 2, now aim for 32768.
          if (nL > count) {
            lTarget += ((lTarget - lFirst) / nL) * (count - nL);
            nL = count;
          }
          if (nR > count) {
            // Here the missing pixels are at the start of the run, so its first coverage is
            // lowered.
            rFirst += ((rFirst - rTarget) / nR) * (count - nR);
            nR = count;
          }
          s.leftRun[0] = (int32_t)nL, s.leftRun[1] = (int32_t)lFirst, s.leftRun[2] = (int32_t)lTarget;
          s.rightRun[0] = (int32_t)nR, s.rightRun[1] = (int32_t)rFirst, s.rightRun[2] = (int32_t)rTarget;
          s.dst = (uint16_t *)((uint8_t *)b->pixels + y * b->stride) + xs;
          s.dstAlpha = s.hasDstAlpha ? b->alphaBuffer + y * b->alphaStride + xs : &s.scratch;
          // Depth rows are b->width entries apart, whereas the colour, alpha and stencil planes
          // have strides of their own.
          s.zPtr = b->zBuffer != nullptr ? b->zBuffer + y * b->width + xs : nullptr;
          s.stencilPtr =
              b->stencilBuffer != nullptr ? b->stencilBuffer + y * b->stencilStride + xs : nullptr;
          s.depth = depth;
          fn(&s, (int32_t)count, (int32_t)u, (int32_t)v);
        }
      }
      // The edges and left values advance even when the row drew nothing, so that later rows stay
      // in place.
      xl = add(xl, ls);
      xr = add(xr, rs);
      for (int k = 0; k < 3; k++) left[k] = add(left[k], setup->leftSlopes[part][attrs[k]]);
    }
  }
}
