// Row converters from decoded JPEG samples to 16-bit b5g6r5 pixels (red in
// bits 15-11). The JPEG library hands rows out in the file's own colour
// space; these turn them into device pixels. Colour spaces are numbered in
// a private enum (the library's own numbers mean other spaces).
//
// The YCbCr converter packs the three channels of a pixel into one 32-bit
// word (blue in bits 0-10, red in 11-21, green in 22-31, each lane with its
// value in the low 8 bits, a guard bit 8 and a bias bit 9) and adds two
// table entries per pixel; a portable twin computes the same pixels one
// channel at a time.
#pragma once

#include <stdint.h>

enum {
  Jpeg_Space_Grey = 1,
  Jpeg_Space_Rgb = 2,
  Jpeg_Space_YCbCr = 3,
  Jpeg_Space_Cmyk = 4,     // inverted inks (255: no ink), as written by most tools
  Jpeg_Space_Ycck = 5,     // inverted inks
  Jpeg_Space_Bgr = 6,      // red and blue exchanged
  Jpeg_Space_YCrCb = 7,    // chroma components exchanged
  Jpeg_Space_YcckPlain = 12,
  Jpeg_Space_CmykPlain = 13
};

// Converts width pixels of samples (interleaved, components per the space)
// to b5g6r5 pixels. Columns [first, end) only are written for YCbCr and
// inverted YCCK rows (a region); pass 0 and width for whole rows.
typedef void (*Jpeg_RowConverter)(const uint8_t *samples, uint16_t *out, int32_t width, int32_t first,
                                  int32_t end);

// The converter of a colour space, or null for a space without one.
Jpeg_RowConverter Jpeg_getRowConverter(int space);
// Samples per pixel of a space (0 for an unknown one).
int Jpeg_componentsOf(int space);

// One YCbCr pixel through the packed tables, and through the portable twin.
uint16_t Jpeg_yccToRgb565(int y, int cb, int cr);
uint16_t Jpeg_yccToRgb565Portable(int y, int cb, int cr);

// Widens b5g6r5 pixels in place to r8g8b8x8 (red in the low byte: bytes
// (p >> 11) << 3, (p >> 5) << 2, p << 3, 0). row holds width 32-bit slots;
// its first width 16-bit pixels are read, last pixel first.
void Jpeg_widenRow565(uint8_t *row, int32_t width);
