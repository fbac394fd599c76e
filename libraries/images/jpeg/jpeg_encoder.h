// The JPEG encoder: a b5g6r5 bitmap to baseline JPEG data in memory (or a
// file), each row widened to 8 bits per channel by bit replication and
// compressed as RGB; and the one-call decode of JPEG data in memory into a
// new b5g6r5 bitmap.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/platform/error.h"

struct Wasp_Bitmap;
struct Url;
struct Kelda_Context;

enum {
  Jpeg_Err_NotWritable = Error_JpegCodec + 0x03, // the file was not granted writing
  Jpeg_Err_Encode = Error_JpegCodec + 0x04,      // the library failed to encode
  Jpeg_Err_Decode = Error_JpegCodec + 0x05       // undecodable data
};

// *data (engine heap, the caller frees it) and *length. Every library
// failure, running out of memory included, gives Jpeg_Err_Encode with
// nothing handed out.
int Jpeg_fromBitmap(const struct Wasp_Bitmap *bitmap, uint8_t **data, size_t *length, int quality);
// Encodes at quality 50 and writes the file at url.
int Jpeg_writeBitmap(const struct Wasp_Bitmap *bitmap, const struct Url *url, struct Kelda_Context *ctx);
// A new b5g6r5 bitmap (resolution 72) of the picture in data. 8 for no
// data, Jpeg_Err_Decode for data that does not decode, or the bitmap's
// creation error.
int Jpeg_toBitmap(const uint8_t *data, size_t length, struct Wasp_Bitmap **bitmap);
