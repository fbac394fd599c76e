// The three colour filter effects and the gamma table builder.
#include "libraries/rasteriser/colour_filter.h"

#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/colour_stages.h"
#include "libraries/rasteriser/wasp_effect.h"
#include "libraries/rasteriser/wasp_error.h"

namespace {

// Turns effect nodes into runnable stages. A descriptor's prepare function checks whether the
// input is a single value or a bitmap and which pixel format it has, then either records a
// matching function, output format, output size and data pointer in the stage or returns
// Error_Wasp_EffectInput. Value stages run the functions here; the b5g6r5 bitmap stages come from
// colour_stages. The data pointer is stored, not copied, so node data must outlive the stage. The
// gamma table and opacity node builders produce data for these stages.
uint32_t rowBytes(int32_t width, int size) {
  return (uint32_t)(((uint64_t)(width > 0 ? width : 0) * (uint32_t)size + 3) & ~(uint64_t)3);
}

uint8_t clamp8(int32_t v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); }

// Value filters: one value in, one value out.
void greyValue(const void *input, ptrdiff_t, const void *data, int32_t, int32_t, int32_t,
               int32_t, void *output, ptrdiff_t) {
  uint32_t c = *(const uint32_t *)input;
  uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  // The weights add up to 256, so the shift keeps white at 255 and the result never needs
  // clamping.
  uint32_t grey = (77 * r + 150 * g + 29 * b) >> 8;
  uint32_t d = data != nullptr ? *(const uint32_t *)data : 0;
  if (d != 0) {
    // d is the share of the original colour out of 256: at 256 the grey term vanishes and the
    // channel comes back unchanged. A larger d would wrap 256 - d.
    r = (grey * (256 - d) + r * d) >> 8;
    g = (grey * (256 - d) + g * d) >> 8;
    b = (grey * (256 - d) + b * d) >> 8;
  } else {
    r = g = b = grey;
  }
  *(uint32_t *)output = r | g << 8 | b << 16;
}

void gammaValue(const void *input, ptrdiff_t, const void *data, int32_t, int32_t, int32_t,
                int32_t, void *output, ptrdiff_t) {
  // The table is read without a null check, so a gamma node must carry all 256 entries.
  const uint8_t *t = (const uint8_t *)data;
  uint32_t c = *(const uint32_t *)input;
  *(uint32_t *)output = (uint32_t)t[c & 0xFF] | (uint32_t)t[(c >> 8) & 0xFF] << 8 |
                        (uint32_t)t[(c >> 16) & 0xFF] << 16;
}

inline uint8_t tint(const int16_t *st, uint32_t v) {
  int32_t s = st[0], o = st[1];
  // The offset is raised to the 8.8 scale before the shift. Adding 255 for a negative scale makes
  // the shift round up: scale -128, offset 255 and v 1 give 254.5, stored as 255.
  int32_t x = (s * (int32_t)v + o * 256 + (s < 0 ? 255 : 0)) >> 8;
  return clamp8((int16_t)(uint16_t)x);
}

void tintValue(const void *input, ptrdiff_t, const void *data, int32_t, int32_t, int32_t,
               int32_t, void *output, ptrdiff_t) {
  *(uint8_t *)output = tint((const int16_t *)data, *(const uint8_t *)input);
}

void tintSpan(const void *input, ptrdiff_t inStride, const void *data, int32_t, int32_t,
              int32_t width, int32_t rows, void *output, ptrdiff_t outStride) {
  const int16_t *st = (const int16_t *)data;
  // Tabulating all 256 inputs once per call leaves one lookup per pixel and gives the same results
  // as tintValue.
  uint8_t table[256];
  for (uint32_t v = 0; v < 256; v++) table[v] = tint(st, v);
  const uint8_t *in = (const uint8_t *)input;
  uint8_t *out = (uint8_t *)output;
  for (int32_t r = 0; r < rows; r++, in += inStride, out += outStride)
    for (int32_t c = 0; c < width; c++) out[c] = table[in[c]];
}

// Leaves inPlaceFn alone and clears inPlace, so a caller that offers an in-place variant must set
// both after this call.
void fill(Wasp_EffectStage *st, Wasp_EffectStageThruFn fn, int rows, int format, uint32_t size,
          const void *data) {
  st->thruFn = fn;
  st->rows = rows;
  st->format = format;
  st->inPlace = 0;
  st->size = size;
  st->stageData = data;
}

int prepareGrey(int isBitmap, int format, int32_t width, int32_t, int notFirst, const void *data,
                Wasp_EffectStage *st) {
  if (!isBitmap && format == Pixel_Format_r8g8b8x8) {
    fill(st, greyValue, 0, Pixel_Format_r8g8b8x8, 4, data);
    return 0;
  }
  if (!isBitmap || format != Pixel_Format_b5g6r5) return Error_Wasp_EffectInput;
  bool desaturate = data != nullptr && *(const uint32_t *)data != 0;
  // rowBytes rounds a row up to a multiple of 4: five 2-byte pixels take 12 bytes, and a negative
  // width counts as 0.
  fill(st, desaturate ? Wasp_Filter_desaturate_b5g6r5_b_thru : Wasp_Filter_grey_b5g6r5_b_thru, 1,
       Pixel_Format_b5g6r5, rowBytes(width, 2), data);
  // The in-place variant overwrites its own input, so it is offered only when an earlier stage
  // precedes this one.
  if (notFirst) {
    st->inPlaceFn = desaturate ? Wasp_Filter_desaturate_b5g6r5_b_in_place
                               : Wasp_Filter_grey_b5g6r5_b_in_place;
    st->inPlace = 1;
  }
  return 0;
}

int prepareGamma(int isBitmap, int format, int32_t width, int32_t, int notFirst,
                 const void *data, Wasp_EffectStage *st) {
  if (!isBitmap && format == Pixel_Format_r8g8b8x8) {
    fill(st, gammaValue, 0, Pixel_Format_r8g8b8x8, 4, data);
    return 0;
  }
  if (!isBitmap || format != Pixel_Format_b5g6r5) return Error_Wasp_EffectInput;
  fill(st, gamma_b5g6r5_b_thru, 1, Pixel_Format_b5g6r5, rowBytes(width, 2), data);
  if (notFirst) {
    st->inPlaceFn = gamma_b5g6r5_b_in_place;
    st->inPlace = 1;
  }
  return 0;
}

int prepareTint(int isBitmap, int format, int32_t width, int32_t, int, const void *data,
                Wasp_EffectStage *st) {
  // Only 8-bit input is accepted, for values and bitmaps alike, and no in-place variant is ever
  // offered.
  if (format != Pixel_Format_g8) return Error_Wasp_EffectInput;
  if (!isBitmap) fill(st, tintValue, 0, Pixel_Format_g8, 1, data);
  else fill(st, tintSpan, 1, Pixel_Format_g8, rowBytes(width, 1), data);
  return 0;
}

const Wasp_EffectDescriptor grey = {prepareGrey};
const Wasp_EffectDescriptor gamma = {prepareGamma};
const Wasp_EffectDescriptor alphaTint = {prepareTint};

} // namespace

// The extern declarations in the header give these const pointers external linkage; without them
// they would be local to this file.
const Wasp_EffectDescriptor *const Wasp_Effect_Grey = &grey;
const Wasp_EffectDescriptor *const Wasp_Effect_Gamma = &gamma;
const Wasp_EffectDescriptor *const Wasp_Effect_AlphaTint = &alphaTint;

void Wasp_makeGammaTable(double power, int brightness, int contrast, uint8_t *table) {
  // Contrast of -255 or less makes k 0, so every entry equals the base.
  double k = contrast + 255 < 0 ? 0.0 : (double)(contrast + 255);
  double base = brightness + 128;
  for (int i = 0; i < 256; i++) {
    // Entry 0 bypasses the power function, which would give 1 for a zero power and infinity for a
    // negative one.
    double x = i == 0 ? 0.0 : Pal_pow(i / 255.0, power) * 255.0;
    double v = base + k * (x - 128.0) / 255.0;
    // Range and NaN are tested before the cast, because converting such a double to an integer is
    // undefined. With contrast 255 and brightness 0, entry 255 reaches 382 and is stored as 255.
    table[i] = v <= 0.0 || v != v ? 0 : v >= 255.0 ? 255 : (uint8_t)(int)v;
  }
}

const Wasp_Effect *Wasp_Effect_opacityTint(int opacity, int16_t data[2], Wasp_Effect *link) {
  if (opacity >= 255) return nullptr;
  if (opacity < 0) opacity = 0;
  // The extra 1 from 128 upwards offsets the loss from dividing by 256: opacity 254 gives scale
  // 255, which maps alpha 255 to 254.
  data[0] = (int16_t)(opacity + opacity / 128);
  data[1] = 0;
  *link = {Wasp_Effect_AlphaTint, data, nullptr};
  return link;
}
