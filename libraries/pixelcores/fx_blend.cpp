// The blend-factor functions of the FX cores and the rule that adds a
// source and a destination term.
#include "libraries/pixelcores/fxcore.h"

namespace {

// Computes the weighted source and destination terms of a blend and adds them into a 565 pixel. A
// caller picks one function from each side by index, gives both the same two pixels and alphas,
// and passes the two results to FXBlend_combine. Each term travels as four packed bytes, red
// lowest and alpha highest, so the two sides need not know of each other. The functions hold no
// state.
struct Rgb {
  uint32_t r, g, b;
};

// Repeats the top bits of each channel below it so that full stays full: 31 becomes 255, 63
// becomes 255 and 16 becomes 132. A plain shift would stop at 248 or 252.
Rgb widen(uint16_t v) {
  uint32_t r5 = v >> 11, g6 = (v >> 5) & 63, b5 = v & 31;
  return {(r5 << 3) | (r5 >> 2), (g6 << 2) | (g6 >> 4), (b5 << 3) | (b5 >> 2)};
}

// x · y of the factor arithmetic.
inline uint32_t mul(uint32_t x, uint32_t y) { return (x * y) >> 8; }

// Nothing is masked, so each argument must be at most 255 or it would spill into the next channel.
inline uint32_t pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return r | g << 8 | b << 16 | a << 24;
}

// Each widened channel of c times its own factor from f.
inline uint32_t scaled(Rgb c, Rgb f, uint32_t a) {
  return pack(mul(c.r, f.r), mul(c.g, f.g), mul(c.b, f.b), a);
}
inline uint32_t scaledBy(Rgb c, uint32_t f, uint32_t a) {
  return pack(mul(c.r, f), mul(c.g, f), mul(c.b, f), a);
}

Rgb inverse(Rgb c) { return {255 - c.r, 255 - c.g, 255 - c.b}; }

// The alpha that the colour factors of the source side pair with the source
// alpha: the source's own unless it is 0.
inline uint32_t a2(uint8_t as, uint8_t ad) { return as != 0 ? as : ad; }

uint32_t SrcBlend_zero(uint16_t, uint16_t, uint8_t, uint8_t) { return 0; }
// Skips mul, so colour and alpha pass through without the small loss of a multiplication by 255.
uint32_t SrcBlend_one(uint16_t s, uint16_t, uint8_t as, uint8_t) {
  Rgb c = widen(s);
  return pack(c.r, c.g, c.b, as);
}
uint32_t SrcBlend_dstColor(uint16_t s, uint16_t d, uint8_t as, uint8_t ad) {
  return scaled(widen(s), widen(d), mul(as, a2(as, ad)));
}
uint32_t SrcBlend_oneMinusDstColor(uint16_t s, uint16_t d, uint8_t as, uint8_t ad) {
  return scaled(widen(s), inverse(widen(d)), mul(as, 255 - a2(as, ad)));
}
uint32_t SrcBlend_srcAlphaSaturate(uint16_t s, uint16_t, uint8_t as, uint8_t ad) {
  // The smaller of the source alpha and the room left in the destination alpha. With as = 200 and
  // ad = 100 the colours are scaled by 155, while alpha uses 255 and becomes 199.
  uint32_t f = as < 255u - ad ? as : 255u - ad;
  return scaledBy(widen(s), f, mul(as, 255));
}
uint32_t SrcBlend_srcAlpha(uint16_t s, uint16_t, uint8_t as, uint8_t) {
  return scaledBy(widen(s), as, mul(as, as));
}
uint32_t SrcBlend_oneMinusSrcAlpha(uint16_t s, uint16_t, uint8_t as, uint8_t) {
  return scaledBy(widen(s), 255u - as, mul(255u - as, 255u - as));
}
uint32_t SrcBlend_dstAlpha(uint16_t s, uint16_t, uint8_t as, uint8_t ad) {
  return scaledBy(widen(s), ad, mul(as, ad));
}
uint32_t SrcBlend_oneMinusDstAlpha(uint16_t s, uint16_t, uint8_t as, uint8_t ad) {
  return scaledBy(widen(s), 255u - ad, mul(as, 255u - ad));
}
// Shows alpha as an opaque grey and ignores both colours; paired with DstBlend_zero, the pixel
// becomes a picture of the source alpha.
uint32_t SrcBlend_debugShowSrcAlpha(uint16_t, uint16_t, uint8_t as, uint8_t) {
  return pack(as, as, as, 255);
}

uint32_t DstBlend_zero(uint16_t, uint16_t, uint8_t, uint8_t) { return 0; }
uint32_t DstBlend_one(uint16_t, uint16_t d, uint8_t, uint8_t ad) {
  Rgb c = widen(d);
  return pack(c.r, c.g, c.b, ad);
}
// On this side d is the colour being scaled and s supplies the factor, though the parameter order
// is the same as for the source functions.
uint32_t DstBlend_srcColor(uint16_t s, uint16_t d, uint8_t as, uint8_t ad) {
  return scaled(widen(d), widen(s), mul(ad, as));
}
uint32_t DstBlend_oneMinusSrcColor(uint16_t s, uint16_t d, uint8_t as, uint8_t ad) {
  return scaled(widen(d), inverse(widen(s)), mul(ad, 255u - as));
}
uint32_t DstBlend_srcAlpha(uint16_t, uint16_t d, uint8_t as, uint8_t ad) {
  return scaledBy(widen(d), as, mul(ad, as));
}
// Partner of SrcBlend_srcAlpha in ordinary transparency. White over white at as = 128 gives 127 +
// 126 = 253, which still packs to full white.
uint32_t DstBlend_oneMinusSrcAlpha(uint16_t, uint16_t d, uint8_t as, uint8_t ad) {
  return scaledBy(widen(d), 255u - as, mul(ad, 255u - as));
}
uint32_t DstBlend_dstAlpha(uint16_t, uint16_t d, uint8_t, uint8_t ad) {
  return scaledBy(widen(d), ad, mul(ad, ad));
}
uint32_t DstBlend_oneMinusDstAlpha(uint16_t, uint16_t d, uint8_t, uint8_t ad) {
  return scaledBy(widen(d), 255u - ad, mul(ad, 255u - ad));
}
uint32_t DstBlend_debugShowDstAlpha(uint16_t, uint16_t, uint8_t, uint8_t ad) {
  return pack(ad, ad, ad, 255);
}

} // namespace

// In index order, one factor a line.
const FXBlendFunc FXBlend_srcFns[FXCore_SrcBlendCount] = {
    SrcBlend_zero, // FXBlend_Src_Zero
    SrcBlend_one, // FXBlend_Src_One
    SrcBlend_dstColor, // FXBlend_Src_DstColor
    SrcBlend_oneMinusDstColor, // FXBlend_Src_OneMinusDstColor
    SrcBlend_srcAlphaSaturate, // FXBlend_Src_SrcAlphaSaturate
    SrcBlend_srcAlpha, // FXBlend_Src_SrcAlpha
    SrcBlend_oneMinusSrcAlpha, // FXBlend_Src_OneMinusSrcAlpha
    SrcBlend_dstAlpha, // FXBlend_Src_DstAlpha
    SrcBlend_oneMinusDstAlpha, // FXBlend_Src_OneMinusDstAlpha
    SrcBlend_debugShowSrcAlpha, // FXBlend_Src_DebugShowSrcAlpha
};

// The position in this list is the state index, so it must follow the order of the FXBlend_Dst
// names. If the count grew without a new entry here, the last slots would be null and the compiler
// would accept it.
const FXBlendFunc FXBlend_dstFns[FXCore_DstBlendCount] = {
    DstBlend_zero, // FXBlend_Dst_Zero
    DstBlend_one, // FXBlend_Dst_One
    DstBlend_srcColor, // FXBlend_Dst_SrcColor
    DstBlend_oneMinusSrcColor, // FXBlend_Dst_OneMinusSrcColor
    DstBlend_srcAlpha, // FXBlend_Dst_SrcAlpha
    DstBlend_oneMinusSrcAlpha, // FXBlend_Dst_OneMinusSrcAlpha
    DstBlend_dstAlpha, // FXBlend_Dst_DstAlpha
    DstBlend_oneMinusDstAlpha, // FXBlend_Dst_OneMinusDstAlpha
    DstBlend_debugShowDstAlpha, // FXBlend_Dst_DebugShowDstAlpha
};

// Adds the terms byte by byte and limits each sum, so 200 + 100 gives 255 instead of wrapping to
// 44. Alpha is written only if the caller supplies a place for it; that may be the byte the terms
// were computed from, as they arrive by value.
uint16_t FXBlend_combine(uint32_t srcTerm, uint32_t dstTerm, uint8_t *alpha) {
  uint32_t sum[4];
  for (int i = 0; i < 4; i++) {
    uint32_t v = ((srcTerm >> (8 * i)) & 0xFF) + ((dstTerm >> (8 * i)) & 0xFF);
    sum[i] = v > 255 ? 255 : v;
  }
  if (alpha != nullptr) *alpha = (uint8_t)sum[3];
  // Colours are cut down, not rounded, to 5, 6 and 5 bits.
  return (uint16_t)((sum[0] >> 3) << 11 | (sum[1] >> 2) << 5 | sum[2] >> 3);
}
