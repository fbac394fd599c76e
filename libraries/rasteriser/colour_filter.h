// Colour filter effects: greyscale (with optional partial desaturation),
// gamma (a tone table on each channel) and alpha tint (scale and offset of
// 8-bit alpha), attached to figures as effect nodes. The rasteriser asks
// each node's descriptor for a stage that fits the pixels at that point of
// the chain; drawing code compares a node's descriptor with these to know
// which data to copy.
#pragma once

#include <stdint.h>

struct Wasp_EffectDescriptor;

// Node data: grey — null or a 32-bit amount 0-256 kept of the colour;
// gamma — a 256-byte table; alpha tint — two int16_t, scale (8.8) and offset.
extern const Wasp_EffectDescriptor *const Wasp_Effect_Grey;
extern const Wasp_EffectDescriptor *const Wasp_Effect_Gamma;
extern const Wasp_EffectDescriptor *const Wasp_Effect_AlphaTint;

// Entry 0 is clamp(trunc(base − k × 128 / 255)), entry i ≥ 1
// clamp(trunc(base + k × (255 (i/255)^power − 128) / 255)), with
// base = brightness + 128 and k = max(0, contrast + 255).
void Wasp_makeGammaTable(double power, int brightness, int contrast, uint8_t *table);

struct Wasp_Effect;
// An alpha-tint node that scales 8-bit alpha by opacity (0-255, scale
// opacity + opacity / 128): fills data and link, which the caller keeps
// alive while drawing, and returns link; null at full opacity.
const struct Wasp_Effect *Wasp_Effect_opacityTint(int opacity, int16_t data[2], struct Wasp_Effect *link);
