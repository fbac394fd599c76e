/*
 * Asks each built-in decoder for its record and registers it in array order, stopping at the first
 * null record or failed registration. Nothing is undone on failure, so this code leaves the
 * decoders registered before it in place.
 */
#include "libraries/images/image_formats.h"

#include "libraries/images/bmp/bmp_decoder.h"
#include "libraries/images/gif/gif_decoder.h"
#include "libraries/images/ico/ico_decoder.h"
#include "libraries/images/image.h"
#include "libraries/images/jpeg/jpeg_decoder.h"
#include "libraries/images/png/png_decoder.h"
#include "libraries/images/wbmp/wbmp_decoder.h"

int Image_Formats_initialise(Kelda_Context *ctx) {
  Image_DecoderOps *(*const makers[])(void) = {Image_Gif_getDecoder,  Image_Jpeg_getDecoder, Image_Bmp_getDecoder,
                                               Image_Wbmp_getDecoder, Image_Png_getDecoder,  Image_Ico_getDecoder};
  for (Image_DecoderOps *(*make)(void) : makers) {
    Image_DecoderOps *ops = make();
    if (ops == nullptr) return Error_OutOfMemory;
    int err = Image_registerDecoder(ctx, ops);
    if (err != 0) return err;
  }
  return 0;
}
