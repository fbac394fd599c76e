#include "libraries/images/png/png_decoder.h"

#include "libraries/images/image_internal.h"

#include <png.h>
#include <setjmp.h>
#include <string.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/pixel_convert.h"
#include "libraries/rasteriser/wasp_cpu.h"
#include "libraries/streams/estream.h"
#include "libraries/streams/estream_adapters.h"

namespace {

enum { kFeed = 1024, kPngFileTypeStereo = 18, kStatusStereo = 0x40000 };

// One decode (or size read): libpng's progressive and memory pointer.
struct Png_DecodeState {
  int error;         // the engine code a callback stored before jumping out
  int stop;          // the size was read: the jump out is no failure
  int sizeOnly;
  Kelda_Context *context;
  Image_DecodeData *decodeData;
  int pixelFormat, alphaFormat;
  uint32_t width, height;
  int32_t dpi;
  int interlaced;
  int hasAlpha;
  uint32_t flags;
  Wasp_Bitmap *bitmap, *alphaBitmap; // the stripe being filled (null: none held)
  int32_t stripeBase, stripeRows;     // its first output row and how many it takes
  int32_t stripeIndex;                // the next row within it
  png_bytep rowBuffer;
  png_bytepp rowPointers;
  size_t rowBytes;
  int32_t firstRow, lastRow;
  int passRows;    // rows the current interlaced pass delivered
  uint64_t rowsWithData, rowsExpected; // rows libpng gave pixels for, and those the picture has
  int notifyError; // the report at the end of a pass failed
  const Wasp_Pixel_ConvRgba *converter;
  const Wasp_Pixel_ConvRgb *opaqueConverter; // rows of 3 bytes: an opaque picture gets no filler
  // With the framework's halvings of a b5g6r5 stripe, an opaque picture's
  // rows are reduced as they come: per output column, the sums of the
  // block's red, green and blue at their b5g6r5 depths.
  int32_t reduceShift; // 0: rows are converted whole
  int32_t reducedWidth;
  uint16_t *sums;     // per sample of a row: the block's samples so far
  uint8_t *depthMask; // per sample of a row: the bits b5g6r5 keeps
};

png_voidp mallocWrapper(png_structp png, png_alloc_size_t size) {
  void *p = Pal_Mem_malloc(size);
  if (p == nullptr) {
    Png_DecodeState *st = (Png_DecodeState *)png_get_mem_ptr(png);
    if (st != nullptr) st->error = Error_OutOfMemory;
  }
  return p;
}

void freeWrapper(png_structp, png_voidp p) { Pal_Mem_free(p); }

// libpng's own reason goes to the debug output beside the code, which
// cannot carry it.
[[noreturn]] void errorFn(png_structp png, png_const_charp message) {
  Png_DecodeState *st = (Png_DecodeState *)png_get_error_ptr(png);
  if (st != nullptr && st->error == 0) {
    st->error = Image_Png_Err_Library;
    Pal_Debug_report("PNG: libpng stopped the picture: %s\n", message != nullptr ? message : "(no reason)");
  }
  png_longjmp(png, 1);
}

void warningFn(png_structp, png_const_charp) {}

// Stores code and leaves libpng through the jump buffer.
[[noreturn]] void fail(png_structp png, Png_DecodeState *st, int code) {
  if (st->error == 0) st->error = code;
  png_longjmp(png, 1);
}

int32_t resolutionOf(png_structp png, png_infop info) {
  png_uint_32 x = 0, y = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &x, &y, &unit) != 0 && unit == PNG_RESOLUTION_METER && x > 9)
    return (int32_t)((double)x * 2.54 / 100.0);
  return 72;
}

uint32_t statusFlags(EStream *stream) {
  int type = 0;
  if (EStream_meta(stream, EStream_Meta_FileType, &type) == 0 && type == kPngFileTypeStereo) return kStatusStereo;
  return 0;
}

void dimGotInfo(png_structp png, png_infop info) {
  Png_DecodeState *st = (Png_DecodeState *)png_get_progressive_ptr(png);
  int depth = 0, colourType = 0, interlace = 0;
  png_get_IHDR(png, info, &st->width, &st->height, &depth, &colourType, &interlace, nullptr, nullptr);
  st->interlaced = interlace != PNG_INTERLACE_NONE;
  st->dpi = resolutionOf(png, info);
  st->stop = 1;
  png_longjmp(png, 1);
}

// sums[k] = in[k] & mask[k] (first), else sums[k] += in[k] & mask[k]: a
// plain loop the compiler vectorises, built twice (AVX2 where present).
__attribute__((always_inline)) inline void addMasked(uint16_t *__restrict sums, const uint8_t *__restrict in,
                                                     const uint8_t *__restrict mask, size_t n, bool first) {
  if (first)
    for (size_t k = 0; k < n; k++) sums[k] = (uint16_t)(in[k] & mask[k]);
  else
    for (size_t k = 0; k < n; k++) sums[k] = (uint16_t)(sums[k] + (in[k] & mask[k]));
}

void addMaskedPortable(uint16_t *sums, const uint8_t *in, const uint8_t *mask, size_t n, bool first) {
  addMasked(sums, in, mask, n, first);
}

// sums[k] += sums[k + step] for k < n, in place: each read is ahead of every
// write, so every sum the loop reads still holds its value from before it.
__attribute__((always_inline)) inline void foldAhead(uint16_t *sums, size_t step, size_t n) {
  for (size_t k = 0; k < n; k++) sums[k] = (uint16_t)(sums[k] + sums[k + step]);
}

void foldAheadPortable(uint16_t *sums, size_t step, size_t n) { foldAhead(sums, step, n); }

#if defined(__x86_64__)
// The same, 96 samples a step with the masks held in registers: the masks
// repeat every 3 or 4 samples, so every 96 samples, and the mask row's first
// 96 serve for all of them.
__attribute__((target("avx2"))) void addMaskedAvx2(uint16_t *sums, const uint8_t *in, const uint8_t *mask, size_t n,
                                                   bool first) {
  size_t k = 0;
  if (n >= 96) {
    const __m256i masks[3] = {_mm256_loadu_si256((const __m256i *)mask),
                              _mm256_loadu_si256((const __m256i *)(mask + 32)),
                              _mm256_loadu_si256((const __m256i *)(mask + 64))};
    for (; k + 96 <= n; k += 96)
      for (int j = 0; j < 3; j++) {
        const __m256i v = _mm256_and_si256(_mm256_loadu_si256((const __m256i *)(in + k + 32 * j)), masks[j]);
        __m256i lo = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(v));
        __m256i hi = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1));
        __m256i *at = (__m256i *)(sums + k + 32 * j);
        if (!first) {
          lo = _mm256_add_epi16(lo, _mm256_loadu_si256(at));
          hi = _mm256_add_epi16(hi, _mm256_loadu_si256(at + 1));
        }
        _mm256_storeu_si256(at, lo);
        _mm256_storeu_si256(at + 1, hi);
      }
  }
  addMasked(sums + k, in + k, mask + k, n - k, first);
}

__attribute__((target("avx2"))) void foldAheadAvx2(uint16_t *sums, size_t step, size_t n) {
  foldAhead(sums, step, n);
}

const bool rowAdderAvx2 = Wasp_Cpu_best() >= Wasp_Cpu_Avx2;
#else
const bool rowAdderAvx2 = false;
#endif

// Adds one row (3 bytes a pixel, 4 with alpha) at stripe row at to the sums
// of its block of rows; the block's last row (or the stripe's) writes the
// rounded means of each block into the block's first row, as the framework's
// reducers would. Colour samples are summed cut to their b5g6r5 depths (red
// and blue to 5 bits, green to 6) but not yet shifted down, so that one row
// is a plain masked sum. The columns of a block are then added in halvings
// (pairs of pixels, pairs of pairs, ...), so that each block's sums end in
// its first pixel; the sums array reaches zeros past the row for the last,
// narrower block. The means divide by a power of two by shifting.
void reduceRow(Png_DecodeState *st, const uint8_t *row, int32_t at) {
  const int32_t shift = st->reduceShift, block = (int32_t)1 << shift, width = (int32_t)st->width;
  const int32_t within = at & (block - 1);
  const size_t size = st->hasAlpha ? 4 : 3, samples = (size_t)width * size;
  uint16_t *sums = st->sums;
  if (rowAdderAvx2)
    addMaskedAvx2(sums, row, st->depthMask, samples, within == 0);
  else
    addMaskedPortable(sums, row, st->depthMask, samples, within == 0);
  if (within != block - 1 && at + 1 < st->stripeRows) return;
  for (size_t step = size; step < size * (size_t)block; step *= 2) {
    if (rowAdderAvx2)
      foldAheadAvx2(sums, step, samples);
    else
      foldAheadPortable(sums, step, samples);
  }
  const uint32_t rows = (uint32_t)within + 1;
  uint8_t *out = Wasp_Bitmap_pixelAt(st->bitmap, 0, at - within);
  uint8_t *alphaOut = st->hasAlpha ? Wasp_Bitmap_pixelAt(st->alphaBitmap, 0, at - within) : nullptr;
  // Full blocks of whole rows count block² pixels: a shift.
  const uint32_t whole = rows * (uint32_t)block;
  const bool exact = (whole & (whole - 1)) == 0;
  const uint32_t wholeShift = (uint32_t)__builtin_ctz(whole), half = whole / 2;
  const size_t stride = size * (size_t)block;
  const uint16_t *p = sums;
  int32_t j = 0;
  const int32_t fullBlocks = width / block;
  if (exact)
    for (; j < fullBlocks; j++, p += stride) {
      const uint32_t r = (uint32_t)p[0] >> 3, g = (uint32_t)p[1] >> 2, b = (uint32_t)p[2] >> 3;
      const uint16_t v = (uint16_t)((r + half) >> wholeShift << 11 | (g + half) >> wholeShift << 5 |
                                    (b + half) >> wholeShift);
      memcpy(out + (size_t)j * 2, &v, 2);
      if (alphaOut != nullptr) alphaOut[j] = (uint8_t)(((uint32_t)p[3] + half) >> wholeShift);
    }
  for (; j < st->reducedWidth; j++, p += stride) {
    const int32_t x = j * block, end = x + block < width ? x + block : width;
    const uint32_t n = rows * (uint32_t)(end - x);
    const uint32_t r = (uint32_t)p[0] >> 3, g = (uint32_t)p[1] >> 2, b = (uint32_t)p[2] >> 3;
    const uint16_t v = (uint16_t)(((r + n / 2) / n) << 11 | ((g + n / 2) / n) << 5 | (b + n / 2) / n);
    memcpy(out + (size_t)j * 2, &v, 2);
    if (alphaOut != nullptr) alphaOut[j] = (uint8_t)(((uint32_t)p[3] + n / 2) / n);
  }
}

// Hands the stripe held back to the framework and forgets it. Rows of a
// stripe the data never reached (a file cut short) are cleared first, so
// that no rows of the stripe before show through.
int returnStripe(Png_DecodeState *st) {
  if (st->bitmap == nullptr) return 0;
  bool ownStripe = st->bitmap == st->decodeData->stripe; // else the stored bitmap, filled beforehand
  if (ownStripe && st->reduceShift > 0) {
    // Rows the data never reached count as white (and clear) in their blocks.
    if (st->stripeIndex < st->stripeRows) {
      const size_t size = st->hasAlpha ? 4 : 3;
      memset(st->rowBuffer, 0xFF, (size_t)st->width * size);
      for (size_t k = 3; st->hasAlpha && k < (size_t)st->width * size; k += 4) st->rowBuffer[k] = 0;
      for (int32_t y = st->stripeIndex; y < st->stripeRows; y++) reduceRow(st, st->rowBuffer, y);
    }
    Image_Decoder_stripeReduced(st->decodeData);
  } else if (ownStripe && !st->interlaced && st->stripeIndex < st->stripeRows &&
             st->bitmap->format == Pixel_Format_b5g6r5) {
    size_t bytes = Wasp_Bitmap_naturalStride(st->bitmap->width, st->bitmap->format);
    for (int32_t y = st->stripeIndex; y < st->stripeRows && y < st->bitmap->height; y++)
      memset(Wasp_Bitmap_pixelAt(st->bitmap, 0, y), 0xFF, bytes);
    for (int32_t y = st->stripeIndex; st->alphaBitmap != nullptr && y < st->stripeRows && y < st->alphaBitmap->height;
         y++)
      memset(Wasp_Bitmap_pixelAt(st->alphaBitmap, 0, y), 0,
             Wasp_Bitmap_naturalStride(st->alphaBitmap->width, st->alphaBitmap->format));
  }
  int err = Image_Decoder_returnStripe(st->decodeData, st->bitmap, st->alphaBitmap);
  if (ownStripe && !st->interlaced && st->stripeIndex > 0) {
    // Its rows are in the stored bitmap now: they are reported next.
    if (st->stripeBase < st->firstRow) st->firstRow = st->stripeBase;
    if (st->stripeBase + st->stripeIndex - 1 > st->lastRow) st->lastRow = st->stripeBase + st->stripeIndex - 1;
  }
  st->bitmap = st->alphaBitmap = nullptr;
  if (err == Error_OutOfMemory) {
    Error_setIgnoreErrOom();
    err = 0;
  }
  return err;
}

void gotInfo(png_structp png, png_infop info) {
  Png_DecodeState *st = (Png_DecodeState *)png_get_progressive_ptr(png);
  int depth = 0, colourType = 0, interlace = 0;
  png_get_IHDR(png, info, &st->width, &st->height, &depth, &colourType, &interlace, nullptr, nullptr);
  st->interlaced = interlace != PNG_INTERLACE_NONE;
  st->firstRow = (int32_t)st->height;
  st->lastRow = 0;
  st->dpi = resolutionOf(png, info);
  bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_expand(png);
  if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand(png);
  if (trns) png_set_expand(png);
  if (depth == 16) png_set_strip_16(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (st->interlaced) png_set_interlace_handling(png);
  st->hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || trns;
  st->rowsExpected = st->height;
  if (st->interlaced) {
    st->rowsExpected = 0;
    for (int pass = 0; pass < 7; pass++)
      if (PNG_PASS_COLS(st->width, pass) > 0) st->rowsExpected += PNG_PASS_ROWS(st->height, pass);
  }

  // Rows go through the framework's stripes (8 rows; the whole picture for
  // an interlaced one), so that it can reduce a large picture as it comes
  // instead of holding it at its full size.
  int err = Image_Decoder_setDimensions(st->decodeData, (int32_t)st->width, (int32_t)st->height, st->dpi,
                                        st->interlaced ? 0 : 8, 3, nullptr, st->flags);
  if (err == 0)
    err = Image_Decoder_stripeBitmap(st->decodeData, st->pixelFormat, st->alphaFormat, st->hasAlpha, 0, nullptr);
  if (err == 0 && (st->decodeData->outWidth != (int32_t)st->width || st->decodeData->outHeight != (int32_t)st->height))
    err = Image_Error_Reduced;
  if (err != 0) fail(png, st, err);
  Image_Decoder_setTransparent(st->decodeData, st->hasAlpha);
  const Wasp_Bitmap *stripe = st->decodeData->stripe;
  const int32_t shift = st->decodeData->extraShift;
  const Wasp_Bitmap *stripeAlpha = st->decodeData->stripeAlpha;
  if (!st->interlaced && stripe != nullptr && stripe->format == Pixel_Format_b5g6r5 && shift > 0 && shift <= 3 &&
      stripe->width >= (int32_t)st->width &&
      (!st->hasAlpha || (stripeAlpha != nullptr && stripeAlpha->format == Pixel_Format_g8 &&
                         stripeAlpha->width >= (int32_t)st->width))) {
    st->reduceShift = shift;
    st->reducedWidth = (int32_t)((st->width + ((uint32_t)1 << shift) - 1) >> shift);
    const size_t size = st->hasAlpha ? 4 : 3, samples = (size_t)st->width * size;
    // Past the row: the zeros that the halvings of the last block reach.
    st->sums = (uint16_t *)Pal_Mem_calloc(samples + size * ((size_t)1 << shift), sizeof *st->sums);
    st->depthMask = (uint8_t *)Pal_Mem_malloc(samples);
    if (st->sums == nullptr || st->depthMask == nullptr) fail(png, st, Error_OutOfMemory);
    for (size_t k = 0; k < samples; k += size) {
      st->depthMask[k] = st->depthMask[k + 2] = 0xF8;
      st->depthMask[k + 1] = 0xFC;
      if (size == 4) st->depthMask[k + 3] = 0xFF;
    }
  }

  png_read_update_info(png, info);
  st->rowBytes = png_get_rowbytes(png, info);
  if (st->rowBytes < (size_t)st->width * (st->hasAlpha ? 4 : 3)) fail(png, st, Image_Png_Err_Library);
  size_t pointerBytes = 0, storeBytes = 0;
  if (__builtin_mul_overflow(sizeof(png_bytep), (size_t)st->height, &pointerBytes))
    fail(png, st, Image_Error_TooLarge);
  size_t storeRows = st->interlaced ? st->height : 1;
  if (__builtin_mul_overflow(st->rowBytes, storeRows, &storeBytes)) fail(png, st, Image_Error_TooLarge);
  if (st->interlaced) {
    Image_System *sys = Image_getSystem(st->context);
    uint64_t limit = sys != nullptr ? (uint64_t)sys->maxImageSize : (uint64_t)Image_DefaultMaxSize;
    if ((uint64_t)storeBytes > limit) fail(png, st, Image_Error_TooLarge);
  }
  st->rowPointers = (png_bytepp)Pal_Mem_malloc(pointerBytes);
  st->rowBuffer = (png_bytep)Pal_Mem_calloc(1, storeBytes);
  if (st->rowPointers == nullptr || st->rowBuffer == nullptr) fail(png, st, Error_OutOfMemory);
  for (uint32_t y = 0; y < st->height; y++) st->rowPointers[y] = st->rowBuffer + (st->interlaced ? y * st->rowBytes : 0);
}

void gotRow(png_structp png, png_bytep newRow, png_uint_32 rowNumber, int pass) {
  Png_DecodeState *st = (Png_DecodeState *)png_get_progressive_ptr(png);
  Pal_Thread_allowYield(st->context);
  if (rowNumber >= st->height || st->rowPointers == nullptr) return;
  png_bytep row = st->rowPointers[rowNumber];
  if (newRow != nullptr) {
    st->rowsWithData++;
    // A row of a picture that is not interlaced comes whole: it is read
    // where libpng left it.
    if (st->interlaced)
      png_progressive_combine_row(png, row, newRow);
    else
      row = newRow;
    // The stripe for this row: an interlaced picture's is the whole of it.
    int32_t y = st->interlaced ? 0 : (int32_t)rowNumber;
    if (st->bitmap != nullptr && (y < st->stripeBase || y >= st->stripeBase + st->stripeRows)) {
      int err = returnStripe(st);
      if (err != 0) fail(png, st, err);
    }
    if (st->bitmap == nullptr) {
      int32_t rows = 0;
      st->stripeBase = y;
      int err = Image_Decoder_getStripe(st->decodeData, &st->bitmap, &st->alphaBitmap, y, &rows);
      if (err != 0) fail(png, st, err);
      st->stripeBase = st->decodeData->stripeRow;
      st->stripeRows = rows;
      st->stripeIndex = 0;
      if (st->bitmap == nullptr || rows <= 0 || st->bitmap->width < (int32_t)st->width ||
          st->bitmap->height < rows || (st->hasAlpha && st->alphaBitmap == nullptr))
        fail(png, st, Image_Error_Reduced);
    }
    int32_t at = (int32_t)rowNumber - st->stripeBase;
    if (at < 0 || at >= st->stripeRows) fail(png, st, Image_Error_Reduced);
    uint8_t *destination = Wasp_Bitmap_pixelAt(st->bitmap, 0, at);
    if (st->reduceShift > 0 && st->bitmap == st->decodeData->stripe)
      reduceRow(st, row, at);
    else if (st->hasAlpha)
      Wasp_Pixel_convertBlockRgba(st->converter, row, (ptrdiff_t)st->rowBytes, (int32_t)st->width, 1, destination,
                                  st->bitmap->stride, Wasp_Bitmap_pixelAt(st->alphaBitmap, 0, at),
                                  st->alphaBitmap->stride);
    else
      Wasp_Pixel_convertBlockRgb(st->opaqueConverter, row, (ptrdiff_t)st->rowBytes, (int32_t)st->width, 1,
                                  destination, st->bitmap->stride);
    if (!st->interlaced) {
      st->stripeIndex = at + 1;
      // Rows written into the stored bitmap itself count at once; a
      // stripe's when it is handed back.
      if (st->bitmap != st->decodeData->stripe) {
        if ((int32_t)rowNumber < st->firstRow) st->firstRow = (int32_t)rowNumber;
        if ((int32_t)rowNumber > st->lastRow) st->lastRow = (int32_t)rowNumber;
      }
      if (st->stripeIndex >= st->stripeRows) {
        int err = returnStripe(st);
        if (err != 0) fail(png, st, err);
      }
    }
  }
  (void)pass;
  if (st->interlaced) {
    // Each pass that brought pixels shows the whole picture once, however
    // many passes one piece of data ends.
    if (newRow != nullptr) st->passRows++;
    if (rowNumber + 1 == st->height && st->passRows > 0) {
      st->passRows = 0;
      if (st->notifyError == 0)
        st->notifyError = Image_Decoder_moreDecoded(st->decodeData, 0, 0, (int32_t)st->width, (int32_t)st->height);
    }
    return;
  }
}

// The file's end was read. libpng's progressive reader takes a deflate
// stream that breaks off in error as a warning and gives no more rows: the
// image data then ends short of the picture, which is a damaged file (data
// that merely stops before the end keeps what arrived).
void gotEnd(png_structp png, png_infop) {
  Png_DecodeState *st = (Png_DecodeState *)png_get_progressive_ptr(png);
  if (st->rowsWithData < st->rowsExpected) fail(png, st, Image_Png_Err_Library);
}

// Makes the structures; 0 or the failure's code.
int start(Png_DecodeState *st, png_structp *png, png_infop *info, png_progressive_info_ptr infoFn,
          png_progressive_row_ptr rowFn, png_progressive_end_ptr endFn) {
  *png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, st, errorFn, warningFn, st, mallocWrapper, freeWrapper);
  if (*png == nullptr) return st->error != 0 ? st->error : Image_Png_Err_NoReadStruct;
  if (setjmp(png_jmpbuf(*png))) return st->error != 0 ? st->error : Image_Png_Err_Library;
  png_set_user_limits(*png, 65535, 65535);
#if defined(PNG_SET_OPTION_SUPPORTED) && defined(PNG_IGNORE_ADLER32)
  // The zlib stream's own checksum is not computed (a tenth of a large
  // picture's decode). Every chunk's CRC still covers each compressed byte
  // and a broken deflate stream still fails; a mismatched checksum at the
  // stream's end was only a warning of libpng's progressive reader, which
  // left the last row undelivered.
  png_set_option(*png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  *info = png_create_info_struct(*png);
  if (*info == nullptr) return st->error != 0 ? st->error : Image_Png_Err_NoInfoStruct;
  png_set_progressive_read_fn(*png, st, infoFn, rowFn, endFn);
  return 0;
}

// Feeds n bytes; 0, or the code of the failure that ended libpng's work.
int feed(Png_DecodeState *st, png_structp png, png_infop info, png_bytep data, size_t n) {
  if (setjmp(png_jmpbuf(png))) {
    if (st->error != 0) return st->error;
    return st->stop ? 0 : Image_Png_Err_Library;
  }
  png_process_data(png, info, data, n);
  return 0;
}

// The common start: a bufferable over the stream holding the signature.
int openSignature(EStream *stream, EStream **buffered) {
  *buffered = EStream_createBufferable(stream, 0);
  if (*buffered == nullptr) return Error_OutOfMemory;
  int n = EStream_Bufferable_request(*buffered, 8);
  if (n < 8 || png_sig_cmp((*buffered)->cursor, 0, 8) != 0) {
    int e = EStream_lastError(*buffered);
    return e != 0 ? e : Image_Png_Err_NotPng;
  }
  return 0;
}

// Feeds the stream to libpng until it ends, fails, or the size was read
// (size only). Reports decoded rows to the framework after each piece.
int pump(Png_DecodeState *st, png_structp png, png_infop info, EStream *b) {
  for (;;) {
    int avail = (int)(b->end - b->cursor);
    if (avail <= 0) {
      avail = EStream_fillBuffer(b, 0);
      if (avail <= 0) return EStream_lastError(b);
    }
    size_t n = avail < kFeed ? (size_t)avail : (size_t)kFeed;
    Pal_Thread_allowYield(st->context);
    png_bytep data = b->cursor;
    b->cursor += n;
    int err = feed(st, png, info, data, n);
    if (st->sizeOnly && st->stop) return err;
    if (err == 0 && !st->sizeOnly) {
      if (st->interlaced) {
        err = st->notifyError;
      } else if (st->lastRow >= st->firstRow) {
        err = Image_Decoder_moreDecoded(st->decodeData, 0, st->firstRow, (int32_t)st->width,
                                        st->lastRow - st->firstRow + 1);
        st->firstRow = (int32_t)st->height;
        st->lastRow = 0;
      }
    }
    if (err != 0) return err;
  }
}

} // namespace

int Image_Png_initialise(Kelda_Context *) { return 0; }

void Image_Png_finalise(Image_DecoderOps *) {}

int Image_Png_formatInfo(void) { return Image_Format_Png; }

int Image_Png_recognise(int *score, Image_OptionFn, void *, const uint8_t *bytes, int count, uint32_t flags) {
  *score = 0;
  if ((flags & 4) && count > 7 && bytes != nullptr && png_sig_cmp(bytes, 0, 8) == 0) *score = 100;
  return 0;
}

int Image_Png_getDimensions(Kelda_Context *ctx, void *, EStream *stream, Image_DecodeData *dd, Image_OptionFn,
                            void *) {
  Png_DecodeState st = {};
  st.context = ctx;
  st.decodeData = dd;
  st.sizeOnly = 1;
  png_structp png = nullptr;
  png_infop info = nullptr;
  EStream *b = nullptr;
  int err = openSignature(stream, &b);
  if (err == 0) err = start(&st, &png, &info, dimGotInfo, nullptr, nullptr);
  if (err == 0) err = pump(&st, png, info, b);
  if (err == 0 && st.stop)
    err = Image_Decoder_setDimensions(dd, (int32_t)st.width, (int32_t)st.height, st.dpi, st.interlaced ? 0 : 8, 3,
                                      nullptr, statusFlags(stream));
  if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  EStream_destroy(b);
  return err;
}

int Image_Png_convert(Kelda_Context *ctx, void *, void *, EStream *stream, Image_DecodeData *dd,
                      const Image_DecodeParams *params) {
  Png_DecodeState st = {};
  st.context = ctx;
  st.decodeData = dd;
  st.pixelFormat = params->colourFormat;
  st.alphaFormat = params->alphaFormat;
  st.flags = statusFlags(stream);
  st.converter = Wasp_Pixel_getConvRgba(ctx, st.pixelFormat, st.alphaFormat);
  st.opaqueConverter = Wasp_Pixel_getConvRgb(ctx, st.pixelFormat);
  if (st.converter == nullptr || st.opaqueConverter == nullptr) return Image_Png_Err_NoConverter;
  png_structp png = nullptr;
  png_infop info = nullptr;
  EStream *b = nullptr;
  int err = openSignature(stream, &b);
  if (err == 0) err = start(&st, &png, &info, gotInfo, gotRow, gotEnd);
  if (err == 0) err = pump(&st, png, info, b);
  int returned = returnStripe(&st); // a stripe still held, of a file cut short
  if (err == 0) err = returned;
  if (err == 0 && st.rowPointers != nullptr && !st.interlaced && st.lastRow >= st.firstRow)
    err = Image_Decoder_moreDecoded(dd, 0, st.firstRow, (int32_t)st.width, st.lastRow - st.firstRow + 1);
  if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  EStream_destroy(b);
  Pal_Mem_free(st.rowPointers);
  Pal_Mem_free(st.rowBuffer);
  Pal_Mem_free(st.sums);
  Pal_Mem_free(st.depthMask);
  return err;
}

Image_DecoderOps *Image_Png_getDecoder(void) {
  Image_DecoderOps *ops = (Image_DecoderOps *)Pal_Mem_calloc(1, sizeof *ops);
  if (ops == nullptr) return nullptr;
  ops->initialise = Image_Png_initialise;
  ops->finalise = Image_Png_finalise;
  ops->recognise = Image_Png_recognise;
  ops->getDimensions = Image_Png_getDimensions;
  ops->convert = Image_Png_convert;
  ops->formatInfo = Image_Png_formatInfo;
  return ops;
}
