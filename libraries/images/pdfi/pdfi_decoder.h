// The PDF image-sample decoder: the raw samples of a PDF image (raw, LZW,
// Flate or run-length coded, with PNG or TIFF predictors, 1, 2, 4 or 8
// bits per component; grey, RGB, CMYK, indexed or a stencil mask, with
// Decode arrays, colour-key and soft masks) into a bitmap. It has no file
// format of its own: every parameter comes from the image's option
// callback, and it recognises an image only when that callback names the
// stream's filter. Rows go through the PDF reader's row converters to
// b5g6r5 with a g8 alpha plane, stretched to the larger of the image's and
// its soft mask's sizes.
#pragma once

#include <stdint.h>

#include "libraries/images/image_decoder.h"
#include "libraries/platform/error.h"

enum {
  Image_Pdfi_Err_Bad = Error_Pdfi + 0x03,     // a required key absent, an unsupported layout or data ended early
  Image_Pdfi_Err_NoFilter = Error_Pdfi + 0x05 // none of the filter keys present
};

// The option keys the decoder reads.
enum {
  Image_Pdfi_Key_Width = 1,
  Image_Pdfi_Key_Height = 2,
  Image_Pdfi_Key_MaskWidth = 3,
  Image_Pdfi_Key_MaskHeight = 4,
  Image_Pdfi_Key_Raw = 7,
  Image_Pdfi_Key_Lzw = 8,
  Image_Pdfi_Key_Flate = 9,
  Image_Pdfi_Key_RunLength = 10,
  Image_Pdfi_Key_Colour = 15,
  Image_Pdfi_Key_Decode = 16,
  Image_Pdfi_Key_ColourKey = 18,
  Image_Pdfi_Key_SoftMask = 19, // a pointer to a 32-bit byte count followed by the samples
  Image_Pdfi_Key_ImageMask = 20,
  Image_Pdfi_Key_MaskIsStencil = 21,
  Image_Pdfi_Key_Predictor = 23,
  Image_Pdfi_Key_PredictorBits = 26,
  Image_Pdfi_Key_Bits = 27,
  Image_Pdfi_Key_MaskBits = 28,
  Image_Pdfi_Key_Model = 29,
  Image_Pdfi_Key_Components = 30,
  Image_Pdfi_Key_Palette = 31
};

Image_DecoderOps *Image_Pdfi_getDecoder(void);
// The stream of samples over source as the option keys name its filter:
// source itself (raw), or a new LZW (early change 1), inflate or run-length
// decoding stream. 0; Image_Pdfi_Err_NoFilter without a filter key; the
// option callback's error; the stream's creation error.
int Image_PDFI_Converter_getEStream(struct EStream *source, struct EStream **out, const Image_DecodeParams *params);
int Image_Pdfi_initialise(Kelda_Context *ctx);
void Image_Pdfi_finalise(Image_DecoderOps *self);
int Image_Pdfi_formatInfo(void);
// 100 when flags has 4 and the option callback has key 7, 9, 8 or 10.
int Image_Pdfi_recognise(int *score, Image_OptionFn option, void *optionData, const uint8_t *bytes, int count,
                         uint32_t flags);
int Image_Pdfi_getDimensions(Kelda_Context *ctx, void *instance, struct EStream *stream, Image_DecodeData *dd,
                             Image_OptionFn option, void *optionData);
int Image_Pdfi_convert(Kelda_Context *ctx, void *contextWord, void *instance, struct EStream *stream,
                       Image_DecodeData *dd, const Image_DecodeParams *params);
