// The JPEG decoder: the JPEG library reads the stream through a source
// manager that lends the stream's own buffer (4096 bytes at a time) and
// hands rows out in the file's own colour space; each row is mapped
// through the optional decode tables and converted to the framework's
// bitmap (b5g6r5, or r8g8b8x8 widened from it). The library scales by 1/2,
// 1/4 and 1/8; metadata (resolution, orientation, embedded thumbnail) comes
// from the segment handler of jpeg_metadata.h. The library's memory is
// bounded at 32 MiB: a larger image fails with 1.
#pragma once

#include <stdint.h>

#include "libraries/images/image_decoder.h"
#include "libraries/platform/error.h"

enum {
  Image_Jpeg_Err_Corrupt = Error_Jpeg + 0x02 // corrupt or unsupported JPEG data
};

enum { Image_Jpeg_MemoryLimit = 32 * 1024 * 1024 };

// A new decoder record (engine heap, freed by the registry); null when out
// of memory.
Image_DecoderOps *Image_Jpeg_getDecoder(void);

int Image_Jpeg_initialise(Kelda_Context *ctx);
void Image_Jpeg_finalise(Image_DecoderOps *self);
// The JPEG module's engine start-up and shut-down hooks; the module keeps
// no engine-wide state, so both do nothing (the first returns 0).
int Jpeg_initialise(Kelda_Context *ctx);
void Jpeg_finalise(Kelda_Context *ctx);
// *score 100 when flags has 4, count exceeds 10 and the bytes begin FF D8 FF.
int Image_Jpeg_recognise(int *score, Image_OptionFn option, void *optionData, const uint8_t *bytes, int count,
                         uint32_t flags);
int Image_Jpeg_initialiseInstance(Kelda_Context *ctx, void **instance);
void Image_Jpeg_finaliseInstance(Kelda_Context *ctx, void *instance);
void Image_Jpeg_streamClose(Kelda_Context *ctx, void *instance, struct EStream *stream);
int Image_Jpeg_getDimensions(Kelda_Context *ctx, void *instance, struct EStream *stream, Image_DecodeData *dd,
                             Image_OptionFn option, void *optionData);
int Image_Jpeg_convert(Kelda_Context *ctx, void *contextWord, void *instance, struct EStream *stream,
                       Image_DecodeData *dd, const Image_DecodeParams *params);
int Image_Jpeg_formatInfo(void);

// The engine orientation code of an EXIF orientation value (0 for 1 and
// anything unknown).
uint8_t Image_Jpeg_orientationCode(uint32_t exifOrientation);
