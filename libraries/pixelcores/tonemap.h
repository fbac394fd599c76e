// Tone maps and colour filters on g8 and b5g6r5 pixels.
//
// A tone map is a 256-entry curve built from seven parameters and applied
// to a bitmap through one table (or one per channel). The greyscale effect
// holds three channel weights and the tables derived from them. The filter
// stages the colour filters run while a figure is drawn are the
// rasteriser's (libraries/rasteriser/colour_stages.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Wasp_Bitmap;

/* ---- tone maps ---------------------------------------------------------------------------- */

// flags (bit 0 reverse, bit 1 mirror the lower half onto the upper), then
// gamma, brightness, contrast, midpoint, bias, gain in 16.16 (1.0 neutral).
struct Tonemap_Specifier {
  uint32_t flags;
  int32_t gamma, brightness, contrast, midpoint, bias, gain;
};

void Tonemap_resetSpecifier(Tonemap_Specifier *spec);
// Fills the 256-byte curve; nothing when either is null.
void Tonemap_build(const Tonemap_Specifier *spec, uint8_t *curve);
// One curve for every channel (g8 or b5g6r5). 0, 16 null argument, 8 sizes
// or formats differ, 264 another format. Source and destination may match.
int Tonemap_bitmap(const uint8_t *curve, const Wasp_Bitmap *source, Wasp_Bitmap *destination);
// A curve per channel, b5g6r5 only.
int Tonemap_bitmapRgb(const uint8_t *red, const uint8_t *green, const uint8_t *blue,
                      const Wasp_Bitmap *source, Wasp_Bitmap *destination);
// Unchecked appliers.
void Tonemap_g8(const uint8_t *curve, const Wasp_Bitmap *source, Wasp_Bitmap *destination);
// The curve v -> (128 + v * k) >> 8 (k at most 256: an opacity's scale of
// coverage) applied to g8 pixels, eight at a time, without a table.
void Tonemap_g8Scale(uint32_t k, const Wasp_Bitmap *source, Wasp_Bitmap *destination);
void Tonemap_b5g6r5(const uint8_t *red, const uint8_t *green, const uint8_t *blue,
                    const Wasp_Bitmap *source, Wasp_Bitmap *destination);

/* ---- greyscale effect -------------------------------------------------------------------- */

struct Grey_Effect;

// Default weights 19595, 38470, 7471. 0, 16 null out, 1 out of memory.
int Grey_create(Grey_Effect **out);
void Grey_set(Grey_Effect *effect, uint32_t red, uint32_t green, uint32_t blue);
// 0, 16, 8 or 264 (not b5g6r5).
int Grey_bitmap(Grey_Effect *effect, const Wasp_Bitmap *source, Wasp_Bitmap *destination);
void Grey_destroy(Grey_Effect *effect);
// The effect's cores over a checked pair of b5g6r5 bitmaps with its tables
// built: Grey_bitmap runs the clamping one when the weights sum above 1.0.
void Grey_b5g6r5(Grey_Effect *effect, const Wasp_Bitmap *source, Wasp_Bitmap *destination);
void Grey_b5g6r5_clamped(Grey_Effect *effect, const Wasp_Bitmap *source, Wasp_Bitmap *destination);
