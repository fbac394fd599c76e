// The BMP decoder: Windows and OS/2 device-independent bitmap files ("BM")
// of 1, 4, 8, 16, 24 and 32 bits per pixel, uncompressed, run-length
// encoded (RLE8, RLE4) or with bit-field masks, bottom-up or top-down.
// Every row is first widened to r8g8b8x8 and then converted to the
// framework bitmap's format. Its uncompressed row loop is shared with the
// icon decoder. A BMP never keeps an alpha plane.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/images/image_decoder.h"
#include "libraries/platform/error.h"

struct Wasp_Pixel_ConvRgbx;

enum {
  Image_Bmp_Err_RleDelta = Error_Bmp + 0x00,      // [unsupported] an RLE delta escape, a variant not read
  Image_Bmp_Err_NotBmp = Error_Bmp + 0x01,        // not "BM", or RLE data without its end-of-bitmap
  Image_Bmp_Err_BadOffset = Error_Bmp + 0x02,     // no converter, or pixel data inside the headers
  Image_Bmp_Err_BitsNotRead = Error_Bmp + 0x03,   // [unsupported] 2 or 64 bits per pixel, variants not read
  Image_Bmp_Err_Compression = Error_Bmp + 0x04,   // [unsupported] a compression not read (JPEG, PNG, unknown), or one that does not fit the bits
  Image_Bmp_Err_HeaderSize = Error_Bmp + 0x05,    // header size not 12, 40, 108, 124 or 16 to 64
  Image_Bmp_Err_BitCount = Error_Bmp + 0x06,      // bits per pixel not 1, 4, 8, 16, 24 or 32
  Image_Bmp_Err_Truncated = Error_Bmp + 0x07      // data ended early, or an incomplete RLE row
};

Image_DecoderOps *Image_Bmp_getDecoder(void);
int Image_Bmp_initialise(Kelda_Context *ctx);
void Image_Bmp_finalise(Image_DecoderOps *self);
int Image_Bmp_formatInfo(void);
// 100 when flags has 4 and the data starts with "BM", else 0.
int Image_Bmp_recognise(int *score, Image_OptionFn option, void *optionData, const uint8_t *bytes, int count,
                        uint32_t flags);
int Image_Bmp_getDimensions(Kelda_Context *ctx, void *instance, struct EStream *stream, Image_DecodeData *dd,
                            Image_OptionFn option, void *optionData);
int Image_Bmp_convert(Kelda_Context *ctx, void *contextWord, void *instance, struct EStream *stream,
                      Image_DecodeData *dd, const Image_DecodeParams *params);

// The uncompressed row loop shared with the icon decoder. Reads height
// rows of sourceRowBytes from the bufferable stream, widens each through
// the palette (256 r8g8b8x8 entries, needed below 9 bits) into the
// intermediate row (width × 4 bytes), converts it into colourRow, fills
// the alpha row with 255 (a caller that writes the alpha plane itself
// passes a null alphaRow), reports it and moves both rows by their strides.
// bottomUp says which bitmap row the first source row is (for progress).
// 16 for a missing argument, 7686 for an unknown bit count, 1, the
// stream's error or 7687.
int Image_Bmp_decodeUncompressed(struct EStream *stream, Image_DecodeData *dd, int32_t width, int32_t height,
                                 uint8_t *intermediate, const uint8_t *palette,
                                 const struct Wasp_Pixel_ConvRgbx *conv, size_t sourceRowBytes, uint8_t *colourRow,
                                 ptrdiff_t colourStride, uint8_t *alphaRow, ptrdiff_t alphaStride, int bottomUp,
                                 int bitCount);
