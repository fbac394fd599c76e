// The icon decoder: Windows icon and cursor files. Of the images listed in
// the file's directory it picks the best one stored as an uncompressed
// device-independent bitmap (largest, then deepest), decodes its colour
// rows with the BMP decoder's row loop and turns its 1-bit AND mask into
// the alpha plane. Entries stored any other way (PNG data) are never
// chosen.
#pragma once

#include <stdint.h>

#include "libraries/images/image_decoder.h"
#include "libraries/platform/error.h"

enum {
  Image_Ico_Err_BadFile = Error_Ico + 0x00,     // bad file header, or no usable bitmap entry
  Image_Ico_Err_NoConverter = Error_Ico + 0x01, // [unsupported] no converter for the colour format, or only entries of a kind not read (PNG)
  Image_Ico_Err_Truncated = Error_Ico + 0x02    // data ended early
};

// What the directory walk found.
typedef struct Image_Ico_Selection {
  int32_t entryCount;
  struct EStream *stream;
  int64_t bestOffset; // of the best image's pixel data (after its header); -1 while none
  int32_t bestWidth, bestHeight, bestBitCount;
  int32_t bestBottomUp;
} Image_Ico_Selection;

typedef struct Image_Ico_DirEntry {
  uint8_t width, height, colourCount, reserved;
  uint16_t planes, bitCount;
  uint32_t dataSize, dataOffset;
} Image_Ico_DirEntry;

Image_DecoderOps *Image_Ico_getDecoder(void);
int Image_Ico_initialise(Kelda_Context *ctx);
void Image_Ico_finalise(Image_DecoderOps *self);
int Image_Ico_formatInfo(void);
// 0, 91 (header), 95 (first entry plausible) or 100 (its bitmap header
// accepted); 16 when score or bytes are missing.
int Image_Ico_recognise(int *score, Image_OptionFn option, void *optionData, const uint8_t *bytes, int count,
                        uint32_t flags);
int Image_Ico_getDimensions(Kelda_Context *ctx, void *instance, struct EStream *stream, Image_DecodeData *dd,
                            Image_OptionFn option, void *optionData);
int Image_Ico_convert(Kelda_Context *ctx, void *contextWord, void *instance, struct EStream *stream,
                      Image_DecodeData *dd, const Image_DecodeParams *params);
// Tests one 40-byte bitmap header against the best so far and takes it
// when it is better; *accepted says whether it was taken.
void Image_Ico_readAndTestBitmapHeader(Image_Ico_Selection *selection, const uint8_t *header, int *accepted);
