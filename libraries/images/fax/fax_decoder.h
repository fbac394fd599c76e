// The fax decoder: CCITT Group 3 (one- and two-dimensional) and Group 4
// coded rows, as PDF files carry them. It has no file format of its own:
// the coding parameters (width, height, K, end-of-line codes, byte
// alignment, end of block, BlackIs1, damaged rows allowed, image-mask
// colours) all come from the image's option callback, and it recognises an
// image only when that callback says the data is fax coded. Rows are
// written as black and white colour pixels, or for an image mask as a
// painted colour with an alpha plane.
#pragma once

#include <stdint.h>

#include "libraries/images/image_decoder.h"
#include "libraries/platform/error.h"

enum {
  Image_Fax_Err_NoHeight = Error_Fax + 0x00, // a height of 0
  Image_Fax_Err_BadData = Error_Fax + 0x03   // a row that cannot be decoded or repaired
};

// The option keys the decoder reads.
enum {
  Image_Fax_Key_Width = 1,
  Image_Fax_Key_Height = 2,
  Image_Fax_Key_IsFax = 6,
  Image_Fax_Key_MaskColour = 15,
  Image_Fax_Key_Decode = 16,
  Image_Fax_Key_DecodeColours = 17,
  Image_Fax_Key_ImageMask = 20,
  Image_Fax_Key_K = 32,
  Image_Fax_Key_EndOfLine = 33,
  Image_Fax_Key_EncodedByteAlign = 34,
  Image_Fax_Key_EndOfBlock = 35,
  Image_Fax_Key_BlackIs1 = 36,
  Image_Fax_Key_DamagedRowsBeforeError = 37
};

Image_DecoderOps *Image_Fax_getDecoder(void);

// The decoding loop: rows of width pixels, at most height of them, coded
// with K (below 0 two-dimensional, 0 one-dimensional, above 0 mixed), each
// handed to Image_Fax_lineEnd, which writes it into the stripe the line
// context holds and makes it the reference row. 0, Image_Fax_Err_NoHeight,
// Image_Fax_Err_BadData for a row that cannot be decoded or repaired, or
// the framework's error.
struct Image_Fax_LineContext;
int Image_Fax_decode(Kelda_Context *ctx, int32_t width, int32_t height, int k, int endOfLine, int byteAlign,
                     int endOfBlock, int damagedAllowed, struct EStream *stream, struct Image_Fax_LineContext *lines);
int Image_Fax_lineEnd(struct Image_Fax_LineContext *lines);
int Image_Fax_initialise(Kelda_Context *ctx);
void Image_Fax_finalise(Image_DecoderOps *self);
int Image_Fax_formatInfo(void);
// 100 when flags has 4 and the option callback has key 6, else 0.
int Image_Fax_recognise(int *score, Image_OptionFn option, void *optionData, const uint8_t *bytes, int count,
                        uint32_t flags);
int Image_Fax_getDimensions(Kelda_Context *ctx, void *instance, struct EStream *stream, Image_DecodeData *dd,
                            Image_OptionFn option, void *optionData);
int Image_Fax_convert(Kelda_Context *ctx, void *contextWord, void *instance, struct EStream *stream,
                      Image_DecodeData *dd, const Image_DecodeParams *params);
