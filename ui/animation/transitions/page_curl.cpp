/*
 * Draws one frame of the curl by walking the clipped page row by row and choosing for each pixel
 * between flat page, cylinder and cast shadow. The setters store values in Fx_Pageturn and mark it
 * stale; the next walk that passes its argument checks rebuilds the trigonometry and the
 * per-distance table before reading them. Both render functions end in walk, which overwrites
 * pixels or composites them through blend_565_8. It also darkens destination pixels beyond the
 * curl, so the picture beneath has to be in place before each call.
 */
#include "ui/animation/transitions/page_curl.h"

#include <math.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/fixed_point.h"

namespace {

enum { OverX = 0, OverY, UnderX, UnderY, Shade, ShadowX, ShadowY };

// asin(i / 256) in degrees × 256, rounded, for i = 0..256.
int32_t asnTab(int32_t i) {
  // Filled on the first call and then kept. Entry 128, for example, is asin(0.5), 30 degrees,
  // stored as 7680.
  static int32_t table[257];
  static bool made = false;
  if (!made) {
    for (int k = 0; k <= 256; k++) table[k] = (int32_t)lround(256.0 * asin(k / 256.0) * 180.0 / M_PI);
    made = true;
  }
  return table[i < 0 ? 0 : i > 256 ? 256 : i];
}

// Moves green to the upper half and leaves red and blue below, so each field has at least five
// clear bits above it. A product with a weight up to 32 then stays clear of its neighbour: green
// 63 × 32 = 2016 needs 11 bits and has bits 21 to 31.
inline uint32_t spread(uint16_t p) { return ((uint32_t)p | (uint32_t)p << 16) & 0x07E0F81Fu; }
inline uint16_t pack(uint32_t s) {
  s &= 0x07E0F81Fu;
  return (uint16_t)(s | s >> 16);
}
// p × k / 32 per channel.
inline uint16_t scale(uint16_t p, uint32_t k) {
  // Larger weights must not reach the packed multiply, where fields would overflow. With k = 16,
  // 0xFFFF becomes 0x7BEF, each channel rounded down.
  if (k >= 32) return p;
  return pack((spread(p) * k) >> 5);
}
// colour + (p − colour) × k / 32 per channel.
inline uint16_t mix(uint16_t colour, uint16_t p, uint32_t k) {
  if (k >= 32) return p;
  uint32_t c = spread(colour), s = spread(p);
  return pack((c * (32 - k) + s * k) >> 5);
}

// Row k of the table describes the line k half-pixels inside the cylinder's outer edge: row 0 is
// that edge and row 2R lies over the axis. The table must already be allocated for the current
// radius.
void buildTables(Fx_Pageturn *r) {
  int32_t a = r->angle;
  r->sinA = sinDegrees(a);
  r->cosA = sinDegrees(a + 90);
  r->sin2A = sinDegrees(2 * a);
  r->cos2A = sinDegrees(2 * a + 90);
  uint32_t t = (uint32_t)tanDegrees(a);
  // 2^32 does not fit in 32 bits, so 2^30 is divided and the quotient shifted. At 45 degrees
  // 0x40000000 / 0x10000 = 0x4000, which shifts to 0x10000, or 1.0.
  r->cot = t != 0 ? (int32_t)((0x40000000u / t) << 2) : 0x7FFFFFFF;
  r->shadowXr = (int32_t)(((int64_t)r->cos2A * r->shadowX + (int64_t)r->sin2A * r->shadowY) >> 16);
  r->shadowYr = (int32_t)(((int64_t)r->sin2A * r->shadowX - (int64_t)r->cos2A * r->shadowY) >> 16);
  int32_t R = r->radius;
  for (int32_t k = 0; k <= 2 * R; k++) {
    // Distance from the axis in 1/256 pixel, from 256R at k = 0 down to 0 at k = 2R, so d / R
    // stays within asnTab's 0..256.
    int32_t d = 256 * R - 128 * k;
    int32_t theta = asnTab(d / R);
    int32_t c = sinDegrees(theta / 256 + 90);
    int32_t shade = (32 * c + 0x8000) >> 16;
    // 804 is 256π rounded, so A is the arc length from the axis to this line in 1/256 pixel. Paper
    // on the lower half is displaced by A − d and on the upper half by πR − A − d. At k = 0 both
    // come to about 0.57R pixels, so the halves meet at the edge.
    int64_t A = (((int64_t)R * 804) / 180) * theta >> 8;
    int64_t under = A - d > 0 ? A - d : 0;
    int64_t over = 804LL * R - A - d;
    int32_t *e = r->table[k];
    e[OverX] = (int32_t)(((int64_t)(r->sinA >> 8) * over) >> 16);
    e[OverY] = (int32_t)(((int64_t)(r->cosA >> 8) * over) >> 16);
    e[UnderX] = (int32_t)(((int64_t)(r->sinA >> 8) * under) >> 16);
    e[UnderY] = (int32_t)(((int64_t)(r->cosA >> 8) * under) >> 16);
    e[Shade] = shade;
    e[ShadowX] = (int32_t)(((int64_t)c * r->shadowXr + 0x8000) >> 16);
    e[ShadowY] = (int32_t)(((int64_t)c * r->shadowYr + 0x8000) >> 16);
  }
  r->stale = 0;
}

struct Surface {
  const Wasp_Bitmap *source;
  const Wasp_Bitmap *sourceAlpha;
  Wasp_Bitmap *dest;
  Wasp_Bitmap *destAlpha;
  int store;
};

// A page walk shared by both renderers.
void walk(Fx_Pageturn *r, int32_t progress, const Surface &s, const Point *offset,
          const BoundingBox *clip, bool alpha) {
  if (r == nullptr || s.source == nullptr || s.dest == nullptr || offset == nullptr) return;
  if (s.source->format != Pixel_Format_b5g6r5 || s.dest->format != Pixel_Format_b5g6r5) return;
  // At the end the page has left: what lies beneath shows unchanged (a
  // steep fold would otherwise still hold the page's edge on the cylinder).
  if (progress >= 0x10000) return;
  if (r->stale) buildTables(r);
  const int32_t g = s.source->width, h = s.source->height, R = r->radius;
  const int32_t ox = offset->x, oy = offset->y;
  BoundingBox c = {0, 0, s.dest->width, s.dest->height};
  if (clip != nullptr) BoundingBox_intersect(&c, clip);
  // Nothing is drawn off the page: callers may pass the whole screen.
  BoundingBox page = {ox, oy, ox + g, oy + h};
  BoundingBox_intersect(&c, &page);
  if (c.x0 >= c.x1 || c.y0 >= c.y1) return;
  int64_t wl = 32 - (((int64_t)progress * r->fade) >> 19);
  const int32_t w = (int32_t)(wl < 0 ? 0 : wl > 32 ? 32 : wl);
  // Weight of the page's picture against the tint on its back. Alpha 255 gives 32 − 31 = 1, so a
  // trace of the picture remains; alpha 0 gives 32, no tint.
  const int32_t O = 32 - r->tintAlpha / 8;
  // Page coordinates: X to the right, V upwards from the page's foot; mirrored
  // modes walk the page from the other side.
  const bool mh = r->mirrorH, mv = r->mirrorV;
  // Page coordinate of the first column visited. With g = 100, ox = 10 and a clip ending at 90, a
  // mirrored walk starts at 20, and dx counts down from column 89 to match.
  const int32_t F = mh ? g + ox - c.x1 : c.x0 - ox;
  const int32_t columns = c.x1 - c.x0;
  const int32_t V0 = mv ? c.y0 - oy : h + oy - c.y1;
  const int32_t rows = c.y1 - c.y0;
  // The cylinder's outer edge meets the page's foot at X = −o. It travels from g to −h × cot, the
  // extra distance letting a slanted edge clear the top corner too. With g = 100, h = 50 and 45
  // degrees, half-way gives o = 75 − 100 = −25, so column 25.
  const int64_t o = ((((int64_t)progress * (g + (((int64_t)h * r->cot) >> 16))) >> 16)) - g;
  const int64_t sn = r->sinA, cs = r->cosA, s2 = r->sin2A, c2 = r->cos2A;
  const int32_t *top = r->table[2 * R];
  // 16.16 start values: K is the distance inside the outer edge, M and L the x and y of the page
  // point whose back lands here. All are linear in X and V, so the loops step them by addition.
  int64_t K = sn * (-o - F) + cs * V0;
  int64_t M = ((int64_t)(top[OverX] - o) << 16) + c2 * (F + o) + s2 * V0 - sn * 2 * R;
  int64_t L = cs * 2 * R + s2 * (o + F) - ((int64_t)top[OverY] << 16) - c2 * V0;
  // Reach of the shadow band in 16.16 pixels, zero at both ends of the turn. A band of 40 at
  // progress 0x8000 gives 0x4000 × 40, which is 10 pixels.
  const int64_t lift = (((int64_t)progress * (0x10000 - progress)) >> 16) * r->band;
  // Before the turn begins the page lies flat: the cylinder's own strip at
  // the page's edge is not drawn.
  const bool flat = progress <= 0;
  auto onPage = [&](int64_t x, int64_t y) { return x >= 0 && x < g && y >= 0 && y < h; };
  // The source pixel at page (x, y), with its alpha.
  auto read = [&](int64_t x, int64_t y, uint8_t *a) -> uint16_t {
    int32_t sx = mh ? (int32_t)(g - 1 - x) : (int32_t)x;
    int32_t sy = mv ? (int32_t)y : (int32_t)(h - 1 - y);
    const uint8_t *row = s.source->pixels + (ptrdiff_t)sy * s.source->stride;
    if (a != nullptr)
      *a = s.sourceAlpha != nullptr
               ? s.sourceAlpha->pixels[(ptrdiff_t)sy * s.sourceAlpha->stride + sx]
               : 255;
    return (uint16_t)(row[sx * 2] | row[sx * 2 + 1] << 8);
  };
  for (int32_t rr = 0; rr < rows; rr++, K += cs, L -= c2, M += s2) {
    const int32_t V = V0 + rr;
    const int32_t dy = mv ? c.y0 + rr : c.y1 - 1 - rr;
    uint8_t *drow = s.dest->pixels + (ptrdiff_t)dy * s.dest->stride;
    uint8_t *arow = s.destAlpha != nullptr ? s.destAlpha->pixels + (ptrdiff_t)dy * s.destAlpha->stride
                                           : nullptr;
    int64_t k = K, l = L, m = M;
    bool lifted = false;
    for (int32_t i = 0; i < columns; i++, k -= sn, l += s2, m += c2) {
      const int32_t X = F + i;
      const int32_t dx = mh ? c.x1 - 1 - i : c.x0 + i;
      uint16_t *dp = (uint16_t *)(drow + dx * 2);
      uint8_t *ap = arow != nullptr ? arow + dx : nullptr;
      auto put = [&](uint16_t v, uint8_t a) {
        if (!alpha) {
          *dp = v;
        } else if (s.store) {
          *dp = v;
          if (ap != nullptr) *ap = a;
        } else {
          uint8_t da = ap != nullptr ? *ap : 255;
          blend_565_8(dp, &da, v, a);
          if (ap != nullptr) *ap = da;
        }
      };
      // Half-pixels inside the outer edge, the table's row number. sinA is positive for 1 to 90
      // degrees, so k falls along a row and the zones come in the order flat, cylinder, shadow;
      // the breaks below rely on that.
      int64_t N = flat ? 2 * (int64_t)R : k >> 15;
      if (!lifted && N >= 2 * R) {
        int64_t bx = flat ? -1 : m >> 16, by = l >> 16;
        if (!alpha) {
          // The turned-over back lies on top, so it is tried first and hides the front.
          if (onPage(bx, by)) {
            *dp = mix(r->tint, read(bx, by, nullptr), (uint32_t)O);
          } else if (onPage(X, V)) {
            bool shadow = onPage(bx + r->shadowXr, by + r->shadowYr);
            *dp = scale(read(X, V, nullptr), (uint32_t)(shadow ? w / 2 : w));
          }
        } else {
          if (onPage(X, V)) {
            uint8_t a;
            uint16_t v = read(X, V, &a);
            // The shadow has half the alpha of the paper casting it: 255 / 2 = 127 becomes a
            // weight of 16 / 32 in blend_565_8, while a transparent pixel leaves v alone.
            if (onPage(bx + r->shadowXr, by + r->shadowYr)) {
              uint8_t sa;
              read(bx + r->shadowXr, by + r->shadowYr, &sa);
              uint8_t va = 255;
              blend_565_8(&v, &va, 0, (uint8_t)(sa / 2));
            }
            put(scale(v, (uint32_t)w), a);
          }
          if (onPage(bx, by)) {
            uint8_t a;
            uint16_t v = mix(r->tint, read(bx, by, &a), (uint32_t)O);
            // With store set the front has just been written here, so the back is blended over it;
            // storing it would lose the front beneath transparent pixels.
            if (s.store) {
              uint8_t da = ap != nullptr ? *ap : 255;
              blend_565_8(dp, &da, v, a);
              if (ap != nullptr) *ap = da;
            } else {
              put(v, a);
            }
          }
        }
        continue;
      }
      if (!lifted && N >= 0) {
        const int32_t *e = r->table[N];
        int64_t ovx = X + e[OverX], ovy = V - e[OverY];
        int64_t unx = X + e[UnderX], uny = V - e[UnderY];
        bool overOn = onPage(ovx, ovy), underOn = onPage(unx, uny);
        if (!alpha) {
          if (overOn) {
            *dp = scale(mix(r->tint, read(ovx, ovy, nullptr), (uint32_t)O), (uint32_t)e[Shade]);
            continue;
          }
          if (underOn) {
            // Both factors are out of 32: >> 5 returns the product to that scale and >> 6 halves
            // it for the shadow, so 32 × 32 gives 32 or 16.
            bool shadow = onPage(ovx + e[ShadowX], ovy + e[ShadowY]);
            *dp = scale(read(unx, uny, nullptr),
                        (uint32_t)((w * e[Shade]) >> (shadow ? 6 : 5)));
            continue;
          }
        } else if (underOn) {
          uint8_t a;
          uint16_t v = read(unx, uny, &a);
          if (onPage(ovx + e[ShadowX], ovy + e[ShadowY])) {
            uint8_t sa, va = 255;
            read(ovx + e[ShadowX], ovy + e[ShadowY], &sa);
            blend_565_8(&v, &va, 0, (uint8_t)(sa / 2));
          }
          put(scale(v, (uint32_t)((e[Shade] * w) >> 5)), a);
          if (overOn) {
            uint8_t oa;
            uint16_t ov = mix(r->tint, scale(read(ovx, ovy, &oa), (uint32_t)e[Shade]), (uint32_t)O);
            uint8_t da = ap != nullptr ? *ap : 255;
            blend_565_8(dp, &da, ov, oa);
            if (ap != nullptr) *ap = da;
          }
          continue;
        }
      }
      // The lifted part: only the shadow of the curl falls on what is beneath.
      if (!lifted) {
        lifted = true;
        // Moves k back into the table's range once per row, so that the shade column can serve for
        // the shadow's fall-off.
        k += lift;
      }
      N = k >> 15;
      // A cylinder pixel that was not drawn also arrives here, and its k plus the lift can pass
      // row 2R, the last in the table.
      if (k < 0 || N > 2 * R) break;
      const int32_t *e = r->table[N];
      if (!onPage(X + e[OverX], V - e[OverY]) && !onPage(X + e[UnderX], V - e[UnderY])) break;
      *dp = scale(*dp, (uint32_t)(32 - e[Shade]));
    }
  }
}

} // namespace

void blend_565_8(uint16_t *dst, uint8_t *dstAlpha, uint16_t src, uint8_t sa) {
  uint8_t da = *dstAlpha;
  if (sa == 0) return;
  if (sa == 255 || da == 0) {
    *dst = src;
    *dstAlpha = sa;
    return;
  }
  if (da == 255) {
    // Rounds alpha to a weight of 0..32: 254 gives 258 >> 3 = 32, and 3 gives 0. The destination
    // stays opaque.
    uint32_t j = (uint32_t)(sa + (sa & 4)) >> 3;
    uint32_t d = spread(*dst), s = spread(src);
    // d + (s − d) × j / 32, per channel (no borrow between the fields).
    *dst = pack((d * (32 - j) + s * j) >> 5);
    return;
  }
  // The joint alpha is f + s − f × s / 256: two alphas of 128 become 129 each and give 192.
  // Neither input is 255 here, so the result fits in a byte.
  uint32_t f = da + (da >> 7), s = sa + sa / 128;
  uint32_t ra = (((f + s) * 256 - f * s) >> 8) & 0xFF;
  *dstAlpha = (uint8_t)ra;
  if (ra == 0) return;
  // Straight (not premultiplied) source over destination.
  uint16_t d = *dst;
  int32_t dc[3] = {d >> 11, (d >> 5) & 63, d & 31}, sc[3] = {src >> 11, (src >> 5) & 63, src & 31};
  int32_t out[3];
  for (int i = 0; i < 3; i++) {
    // Each colour is weighted by its alpha and divided by the joint one. As ra was rounded down,
    // the quotient can exceed the channel's maximum, hence the clamp below: with both alphas 1, 31
    // comes out as 62.
    int64_t num = (int64_t)sc[i] * s * 256 + (int64_t)dc[i] * f * (256 - s);
    int64_t den = (int64_t)ra * 256;
    out[i] = (int32_t)((num + den / 2) / den);
  }
  *dst = (uint16_t)((out[0] > 31 ? 31 : out[0]) << 11 | (out[1] > 63 ? 63 : out[1]) << 5 |
                    (out[2] > 31 ? 31 : out[2]));
}

int Fx_Pageturn_create(int32_t radius, float angle, uint32_t colour, int32_t curlWidth,
                       int32_t shadowX, int32_t shadowY, int32_t fade, Fx_Pageturn **out) {
  if (out == nullptr) return 16;
  *out = nullptr;
  Fx_Pageturn *r = (Fx_Pageturn *)Pal_Mem_calloc(1, sizeof(Fx_Pageturn));
  if (r == nullptr) return 1;
  // Has to be set before setOptions, which limits the band by it, and before the table is sized.
  r->radius = radius < 1 ? 1 : radius > 0x10000 ? 0x10000 : radius;
  r->shadowX = shadowX + 1; // differs, so that the first options count as a change
  Fx_Pageturn_setOptions(r, colour, curlWidth, shadowX, shadowY, fade);
  r->angle = -1;
  Fx_Pageturn_setAngle(r, angle);
  r->table = (int32_t(*)[7])Pal_Mem_calloc((size_t)(2 * r->radius + 1), sizeof(int32_t[7]));
  if (r->table == nullptr) {
    Pal_Mem_free(r);
    return 1;
  }
  r->stale = 1;
  *out = r;
  return 0;
}

void Fx_Pageturn_setOptions(Fx_Pageturn *r, uint32_t colour, int32_t curlWidth, int32_t shadowX,
                            int32_t shadowY, int32_t fade) {
  if (r == nullptr) return;
  int64_t band = 2 * (int64_t)curlWidth, twoR = 2 * (int64_t)r->radius;
  r->band = (int32_t)(band < twoR ? (band < 0 ? 0 : band) : twoR);
  // Of these options only the shadow offset enters the table. walk reads tint, band and fade
  // directly, so changing them needs no rebuild.
  if (shadowX != r->shadowX || shadowY != r->shadowY) {
    r->shadowX = shadowX;
    r->shadowY = shadowY;
    r->stale = 1;
  }
  r->tintAlpha = (uint8_t)(colour >> 24);
  // Red comes from the lowest byte and blue from the third: 0x80FF0000 gives a pure blue 0x001F
  // and a tintAlpha of 128.
  r->tint = (uint16_t)(((colour >> 3) & 31) << 11 | ((colour >> 10) & 63) << 5 | ((colour >> 19) & 31));
  r->fade = fade >> 8;
}

// Folds the direction into 1..90 degrees and two mirror flags: 30, 150, 210 and 330 all give 30,
// with no flag, mirrorV, both flags and mirrorH. The table does not depend on the flags, so moving
// among these keeps it.
void Fx_Pageturn_setAngle(Fx_Pageturn *r, float angle) {
  if (r == nullptr) return;
  double deg = (double)(float)(angle * 360.0f) / (2.0 * M_PI);
  if (!(deg > -2e9 && deg < 2e9)) deg = 0; // not a number, or out of range
  int32_t b = modDown((int32_t)deg, 360);
  // 0 and 180 would fold to an angle of 0, so both move on by two degrees.
  if (b == 0) b = 2;
  if (b == 180) b = 182;
  int32_t a;
  int mv = 0, mh = 0;
  if (b < 90)
    a = b;
  else if (b < 180)
    a = 180 - b, mv = 1;
  else if (b < 270)
    a = b - 180, mv = 1, mh = 1;
  else
    a = 360 - b, mh = 1;
  if (a == 0) a = 1; // 90 and 270 come out as 90; 0 cannot be drawn (no cotangent)
  r->mirrorV = mv;
  r->mirrorH = mh;
  if (a != r->angle) {
    r->angle = a;
    r->stale = 1;
  }
}

void Fx_Pageturn_render(Fx_Pageturn *r, int32_t progress, const Wasp_Bitmap *source,
                        Wasp_Bitmap *destination, const Point *offset, const BoundingBox *clip) {
  Surface s = {source, nullptr, destination, nullptr, 0};
  walk(r, progress, s, offset, clip, false);
}

int Fx_Pageturn_renderAlpha(Fx_Pageturn *r, int32_t progress, const Wasp_Bitmap *source,
                            const Wasp_Bitmap *sourceAlpha, Wasp_Bitmap *destination,
                            Wasp_Bitmap *destinationAlpha, const Point *offset,
                            const BoundingBox *clip, int store) {
  // An alpha plane is used only when it is g8 and covers its picture.
  if (sourceAlpha != nullptr &&
      (source == nullptr || sourceAlpha->format != Pixel_Format_g8 || sourceAlpha->pixels == nullptr ||
       sourceAlpha->width < source->width || sourceAlpha->height < source->height))
    sourceAlpha = nullptr;
  if (destinationAlpha != nullptr &&
      (destination == nullptr || destinationAlpha->format != Pixel_Format_g8 ||
       destinationAlpha->pixels == nullptr || destinationAlpha->width < destination->width ||
       destinationAlpha->height < destination->height))
    destinationAlpha = nullptr;
  // With no usable alpha plane the opaque walk does the work and store has no effect.
  if (sourceAlpha == nullptr && destinationAlpha == nullptr) {
    Fx_Pageturn_render(r, progress, source, destination, offset, clip);
    return 0;
  }
  Surface s = {source, sourceAlpha, destination, destinationAlpha,
               store && destinationAlpha != nullptr};
  walk(r, progress, s, offset, clip, true);
  return 0;
}

void Fx_Pageturn_destroy(Fx_Pageturn *r) {
  if (r == nullptr) return;
  Pal_Mem_free(r->table);
  Pal_Mem_free(r);
}
