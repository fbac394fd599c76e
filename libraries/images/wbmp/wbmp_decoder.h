// The WBMP decoder: type-0 wireless bitmaps (a header of at most 6 bytes,
// then 1-bit rows, 1 white and 0 black), decoded whole into the
// framework's bitmap without an alpha plane.
#pragma once

#include <stdint.h>

#include "libraries/images/image_decoder.h"
#include "libraries/platform/error.h"

enum {
  Image_Wbmp_Err_BadHeader = Error_Wbmp + 0x00, // type not 0, integers too long or late, a side 0 or above 1024
  Image_Wbmp_Err_Truncated = Error_Wbmp + 0x01, // rows ended early
  Image_Wbmp_Err_NoConverter = Error_Wbmp + 0x02
};

typedef struct Image_Wbmp_Header {
  uint8_t type;        // 255 until read
  uint8_t fixedHeader; // not examined
  uint16_t length;     // header bytes
  int32_t width, height;
  int32_t valid;
} Image_Wbmp_Header;

Image_DecoderOps *Image_Wbmp_getDecoder(void);
int Image_Wbmp_initialise(Kelda_Context *ctx);
void Image_Wbmp_finalise(Image_DecoderOps *self);
// Parses a header from the first count bytes.
void Image_Wbmp_readHeaderB(const uint8_t *bytes, int count, Image_Wbmp_Header *header);
// 90 for a valid header when flags has 4, else 0.
int Image_Wbmp_recognise(int *score, Image_OptionFn option, void *optionData, const uint8_t *bytes, int count,
                         uint32_t flags);
int Image_Wbmp_getDimensions(Kelda_Context *ctx, void *instance, struct EStream *stream, Image_DecodeData *dd,
                             Image_OptionFn option, void *optionData);
// Reads the header from a bufferable stream and moves past it; either
// output may be null.
int Image_Wbmp_getDimensionsInternal(struct EStream *bufferable, Image_DecodeData *dd, int32_t *width,
                                     int32_t *height);
int Image_Wbmp_convert(Kelda_Context *ctx, void *contextWord, void *instance, struct EStream *stream,
                       Image_DecodeData *dd, const Image_DecodeParams *params);
int Image_Wbmp_formatInfo(void);
