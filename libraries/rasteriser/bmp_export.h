// BMP export: a bitmap stored as an uncompressed 24-bit BMP file through the
// file layer (screenshots, page thumbnails).
//
// The file is written to a temporary name beside the target and renamed
// over it only when every byte went out, so a failed export leaves an
// earlier file at the URL as it was and no temporary behind.
#pragma once

struct Wasp_Bitmap;
struct Url;
struct Kelda_Context;

// Writes bitmap (g8, b4g4r4x4, b5g6r5 or r8g8b8x8; memory row 0 is the top
// of the picture) as a BMP file at url. 0; 16 for a null argument; 264 for
// another format (nothing opened); 8 when the file would exceed 4 GiB; or
// the first error of the file layer (open, write, close or rename).
int Wasp_Bitmap_writeBmp(const Wasp_Bitmap *bitmap, const Url *url, Kelda_Context *context);
