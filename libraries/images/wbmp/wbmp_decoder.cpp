#include "libraries/images/wbmp/wbmp_decoder.h"

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/pixel_convert.h"
#include "libraries/streams/estream.h"
#include "libraries/streams/estream_adapters.h"

namespace {

enum { kHeaderMax = 6, kSideMax = 1024 };

// A multi-byte integer of at most 2 bytes below limit; false when it does
// not fit.
bool readInteger(const uint8_t *bytes, int limit, int *at, int32_t *value) {
  int32_t v = 0;
  for (int used = 0;; used++) {
    if (used == 2 || *at >= limit) return false;
    uint8_t b = bytes[(*at)++];
    v = v << 7 | (b & 0x7F);
    if ((b & 0x80) == 0) break;
  }
  if (v > kSideMax) return false;
  *value = v;
  return true;
}

} // namespace

void Image_Wbmp_readHeaderB(const uint8_t *bytes, int count, Image_Wbmp_Header *h) {
  h->type = 255;
  h->fixedHeader = 0;
  h->length = 0;
  h->width = 1;
  h->height = 1;
  h->valid = 0;
  if (bytes == nullptr || count <= 3) return;
  h->type = bytes[0];
  if (h->type != 0) return;
  h->fixedHeader = bytes[1];
  int limit = count < kHeaderMax ? count : kHeaderMax;
  int at = 2;
  int32_t w = 0, ht = 0;
  if (!readInteger(bytes, limit, &at, &w)) return;
  h->width = w;
  if (!readInteger(bytes, limit, &at, &ht)) return;
  h->height = ht;
  h->length = (uint16_t)at;
  h->valid = w != 0 && ht != 0;
}

int Image_Wbmp_initialise(Kelda_Context *) { return 0; }
void Image_Wbmp_finalise(Image_DecoderOps *) {}
int Image_Wbmp_formatInfo(void) { return Image_Format_Wbmp; }

int Image_Wbmp_recognise(int *score, Image_OptionFn, void *, const uint8_t *bytes, int count, uint32_t flags) {
  *score = 0;
  if ((flags & 4) == 0 || bytes == nullptr) return 0;
  Image_Wbmp_Header h;
  Image_Wbmp_readHeaderB(bytes, count, &h);
  if (h.valid) *score = 90;
  return 0;
}

int Image_Wbmp_getDimensionsInternal(EStream *b, Image_DecodeData *dd, int32_t *width, int32_t *height) {
  int n = EStream_Bufferable_request(b, kHeaderMax);
  if (n < kHeaderMax) {
    int e = EStream_lastError(b);
    if (e != 0) return e;
  }
  if (n < 0) n = 0;
  Image_Wbmp_Header h;
  Image_Wbmp_readHeaderB(b->cursor, n, &h);
  if (!h.valid) return Image_Wbmp_Err_BadHeader;
  b->cursor += h.length;
  if (width != nullptr) *width = h.width;
  if (height != nullptr) *height = h.height;
  return Image_Decoder_setDimensions(dd, h.width, h.height, 72, 0, 3, nullptr, 0);
}

int Image_Wbmp_getDimensions(Kelda_Context *, void *, EStream *stream, Image_DecodeData *dd, Image_OptionFn,
                             void *) {
  EStream *b = EStream_createBufferable(stream, 0);
  if (b == nullptr) return Error_OutOfMemory;
  int err = Image_Wbmp_getDimensionsInternal(b, dd, nullptr, nullptr);
  EStream_destroy(b);
  return err;
}

int Image_Wbmp_convert(Kelda_Context *ctx, void *, void *, EStream *stream, Image_DecodeData *dd,
                       const Image_DecodeParams *params) {
  const Wasp_Pixel_ConvRgbx *conv = Wasp_Pixel_getConvRgbx(ctx, params->colourFormat);
  if (conv == nullptr) return Image_Wbmp_Err_NoConverter;
  EStream *b = EStream_createBufferable(stream, 0);
  if (b == nullptr) return Error_OutOfMemory;
  int32_t width = 0, height = 0;
  Wasp_Bitmap *bitmap = nullptr;
  uint8_t *pixels = nullptr;
  int err = Image_Wbmp_getDimensionsInternal(b, dd, &width, &height);
  if (err == 0) err = Image_Decoder_getBitmap(dd, &bitmap, params->colourFormat, nullptr, params->alphaFormat, 0);
  if (err == 0 && (bitmap == nullptr || bitmap->width != width || bitmap->height != height))
    err = Image_Error_Reduced;
  if (err == 0) {
    pixels = (uint8_t *)Pal_Mem_malloc((size_t)width * height * 4); // sides are at most 1024
    if (pixels == nullptr) err = Error_OutOfMemory;
  }
  int rowBytes = (width + 7) / 8;
  for (int32_t y = 0; err == 0 && y < height; y++) {
    int n = EStream_Bufferable_request(b, rowBytes);
    if (n < rowBytes) {
      err = EStream_lastError(b);
      if (err == 0) err = Image_Wbmp_Err_Truncated;
      break;
    }
    uint8_t *out = pixels + (size_t)y * width * 4;
    for (int32_t x = 0; x < width; x++) {
      uint8_t v = (b->cursor[x >> 3] & (0x80 >> (x & 7))) ? 0xFF : 0x00;
      out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = v;
      out[4 * x + 3] = 0;
    }
    b->cursor += rowBytes;
  }
  if (err == 0) {
    Wasp_Pixel_convertBlockRgbx(conv, pixels, (ptrdiff_t)width * 4, width, height, Wasp_Bitmap_pixelAt(bitmap, 0, 0),
                                bitmap->stride);
    err = Image_Decoder_moreDecoded(dd, 0, 0, width, height);
    if (err == 0) Image_Decoder_removeAlphaBitmap(dd);
  }
  Pal_Mem_free(pixels);
  EStream_destroy(b);
  return err;
}

Image_DecoderOps *Image_Wbmp_getDecoder(void) {
  Image_DecoderOps *ops = (Image_DecoderOps *)Pal_Mem_calloc(1, sizeof *ops);
  if (ops == nullptr) return nullptr;
  ops->initialise = Image_Wbmp_initialise;
  ops->finalise = Image_Wbmp_finalise;
  ops->recognise = Image_Wbmp_recognise;
  ops->getDimensions = Image_Wbmp_getDimensions;
  ops->convert = Image_Wbmp_convert;
  ops->formatInfo = Image_Wbmp_formatInfo;
  return ops;
}
