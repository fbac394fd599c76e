// The PNG encoder: writes a b5g6r5 bitmap (with an optional g8 alpha
// bitmap, or a palette image) as a PNG in memory or to an open file through
// libpng, keeping the bitmap's resolution. Samples are written as their raw
// 5-, 6- and 5-bit values placed at the top of each byte (low bits zero),
// with an sBIT chunk that records the true depths.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/platform/error.h"

struct Wasp_Bitmap;
struct File;

enum {
  PngCreate_Err_Library = Error_PngCreate + 0x00,    // libpng failed, or a write failed
  PngCreate_Err_NotB5g6r5 = Error_PngCreate + 0x01,  // the source bitmap is not b5g6r5
  PngCreate_Err_BadPalette = Error_PngCreate + 0x02  // a palette image without all its parts
};

// A palette image: RGB triplets, one index byte per pixel (rows of the
// bitmap's width), and the number of palette entries.
typedef struct PngCreate_Palette {
  const uint8_t *palette;
  const uint8_t *indices;
  int count;
} PngCreate_Palette;

int PngCreate_initialise(void);
void PngCreate_finalise(void);
// libpng's flush function for the encoder's writes: nothing to flush.
void PngCreate_createFlush(struct png_struct_def *png);
// *data (engine heap, the caller frees it) and *length: the PNG. Outputs are
// cleared first; on failure nothing is handed out.
int PngCreate_waspBitmapToPngMem(const struct Wasp_Bitmap *bitmap, const struct Wasp_Bitmap *alpha, uint8_t **data,
                                 size_t *length, const PngCreate_Palette *palette);
// Writes the PNG to an open file (through write loans); a failure may
// leave part of a PNG in the file.
int PngCreate_waspBitmapToPngFile(const struct Wasp_Bitmap *bitmap, const struct Wasp_Bitmap *alpha,
                                  struct File *file, const PngCreate_Palette *palette);
