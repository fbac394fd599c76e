// Colour packings where they meet in the controls: the display tree takes
// 0xRRGGBBAA (alpha in the low byte); the rasteriser's colour words have red
// in the low byte (0xAABBGGRR); the application gives 0xAARRGGBB, or
// 0xRRGGBB with a separate alpha. Every conversion between them is named
// here.
#pragma once

#include <stdint.h>

// 0xRRGGBB and an alpha to the display tree's 0xRRGGBBAA.
inline uint32_t UIControl_Colour_rgbAlphaToTree(uint32_t rgb, uint32_t alpha) {
  return (rgb & 0xFFFFFFu) << 8 | (alpha & 0xFFu);
}
// 0xAARRGGBB to the display tree's 0xRRGGBBAA.
inline uint32_t UIControl_Colour_argbToTree(uint32_t argb) {
  return (argb & 0xFFFFFFu) << 8 | argb >> 24;
}
// 0xAARRGGBB to the rasteriser's 0x00BBGGRR (bytes reversed, shifted right
// by 8: the alpha goes).
inline uint32_t UIControl_Colour_argbToRaster(uint32_t argb) {
  return (argb & 0xFFu) << 16 | (argb & 0xFF00u) | (argb >> 16 & 0xFFu);
}
// The display tree's 0xRRGGBBAA to the rasteriser's 0xAABBGGRR.
inline uint32_t UIControl_Colour_treeToRaster(uint32_t rgba) {
  return (rgba & 0xFFu) << 24 | (rgba >> 8 & 0xFFu) << 16 | (rgba >> 16 & 0xFFu) << 8 |
         rgba >> 24;
}
