// The PNG decoder: libpng's progressive reader fed from the image stream in
// pieces of at most 1024 bytes, each row converted into the framework's
// bitmap as it arrives. Interlaced pictures are kept whole in libpng's
// format while their passes arrive and are reported once per pass.
#pragma once

#include <stdint.h>

#include "libraries/images/image_decoder.h"
#include "libraries/platform/error.h"

enum {
  Image_Png_Err_NotPng = Error_Png + 0x01,       // not a PNG, or fewer than 8 bytes
  Image_Png_Err_NoReadStruct = Error_Png + 0x02, // libpng's read structure was not made
  Image_Png_Err_Library = Error_Png + 0x03,      // libpng stopped the picture (its reason goes to the debug output)
  Image_Png_Err_NoInfoStruct = Error_Png + 0x04,
  Image_Png_Err_NoConverter = Error_Png + 0x05   // no row converter for the asked formats
};

// A new decoder record (engine heap, freed by the registry); null when out
// of memory.
Image_DecoderOps *Image_Png_getDecoder(void);

int Image_Png_initialise(Kelda_Context *ctx);
void Image_Png_finalise(Image_DecoderOps *self);
// *score 100 when flags has 4 and the first 8 of count bytes are a PNG
// signature, else 0.
int Image_Png_recognise(int *score, Image_OptionFn option, void *optionData, const uint8_t *bytes, int count,
                        uint32_t flags);
int Image_Png_getDimensions(Kelda_Context *ctx, void *instanceWord, struct EStream *stream, Image_DecodeData *dd,
                            Image_OptionFn option, void *optionData);
int Image_Png_convert(Kelda_Context *ctx, void *contextWord, void *instanceWord, struct EStream *stream,
                      Image_DecodeData *dd, const Image_DecodeParams *params);
int Image_Png_formatInfo(void);
