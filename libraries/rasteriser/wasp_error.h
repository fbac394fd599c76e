// Result codes of the rasteriser and the pixel cores.
//
// The block codes lie in the engine's Error_Wasp block (error.h); the two
// host-screen codes below lie outside it and are what the device screen
// returns.
#pragma once

#include "libraries/platform/error.h"

enum {
  Error_Wasp_NoOpenSubpath = Error_Wasp + 0x00,      // a drawing element with no subpath open
  Error_Wasp_BadJoin = Error_Wasp + 0x01,            // a stroke join code that does not exist
  Error_Wasp_BadTag = Error_Wasp + 0x03,             // a path element tag a walk does not accept
  Error_Wasp_UnsupportedFormat = Error_Wasp + 0x08,  // [unsupported] pixel size or format; edge-buffer figure without its buffer
  Error_Wasp_NoPlotter = Error_Wasp + 0x09,          // no plotter for the pair of formats
  Error_Wasp_PathUnusable = Error_Wasp + 0x0A,       // a path empty or too tall to scan-convert
  Error_Wasp_ClipMaskResolution = Error_Wasp + 0x0B, // a clip mask whose resolution differs from the screen's
  Error_Wasp_ClipMaskTooLarge = Error_Wasp + 0x0C,   // [too large] a scaled clip mask over its size limit
  Error_Wasp_ClipMaskNoHitTest = Error_Wasp + 0x0D,  // a clip mask that cannot be hit-tested
  Error_Wasp_ScalerFormats = Error_Wasp + 0x0E,      // a scaler without support for the pair of formats
  Error_Wasp_ScalerSizes = Error_Wasp + 0x0F,        // a scaler not applicable to the sizes
  Error_Wasp_FormatPair = Error_Wasp + 0x10,         // an unsupported pair of formats
  Error_Wasp_BlockTooSmall = Error_Wasp + 0x11,      // a caller block too small, or an empty source
  Error_Wasp_BudgetTooSmall = Error_Wasp + 0x13,     // a byte budget below two tiles
  Error_Wasp_EffectInput = Error_Wasp + 0x14         // an effect that cannot take its input
};

enum {
  Error_Wasp_UnsupportedScreenFormat = 32, // [unsupported] the host's pixel format has no drawing format
  Error_Wasp_UnsupportedControl = 58       // [unsupported] a screen control code nobody handles
};
