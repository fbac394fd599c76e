/*
 * Encodes a bitmap as a PNG, either into a growing heap buffer or into a File. Both entry points
 * first run populate, which checks the input and widens 5-6-5 pixels to 8-bit samples, then
 * writePng, which drives libpng and receives the encoded bytes through writeMem or writeFile. With
 * a palette, the pixels come from its index array and the bitmap supplies just the size and
 * resolution. An error inside libpng or a writer jumps back to writePng, which releases what it
 * made; the entry points free the samples.
 */
#include "libraries/images/png/png_encoder.h"

#include <png.h>
#include <string.h>

#include "libraries/files/file.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"

namespace {

// Either palette is set and samples stays null, or samples holds the converted pixels and palette
// is null.
struct PngData {
  uint8_t *samples; // rows of width × 3 or × 4 bytes
  size_t rowBytes;
  // Borrowed from the caller, so its indices must stay valid until writePng returns.
  const PngCreate_Palette *palette;
  int hasAlpha;
};

// length never exceeds capacity, which keeps the subtraction in writeMem from wrapping.
struct MemorySink {
  uint8_t *buffer;
  size_t capacity, length;
};

png_voidp mallocWrapper(png_structp, png_alloc_size_t size) { return Pal_Mem_malloc(size); }
void freeWrapper(png_structp, png_voidp p) { Pal_Mem_free(p); }
// libpng requires that its error handler not return. The jump lands at the setjmp in writePng and
// the message is dropped.
[[noreturn]] void errorFn(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void warningFn(png_structp, png_const_charp) {}

// Grows by doubling, or to the exact need when that is larger: with 4000 of 4096 bytes used, a
// write of 8192 asks for 12192, not 8192.
void writeMem(png_structp png, png_bytep data, png_size_t n) {
  MemorySink *sink = (MemorySink *)png_get_io_ptr(png);
  if (n > sink->capacity - sink->length) {
    size_t want = sink->capacity * 2;
    if (want < sink->length + n) want = sink->length + n;
    uint8_t *grown = (uint8_t *)Pal_Mem_realloc(sink->buffer, want);
    // sink->buffer still holds the old block here, so the entry point can free it after the jump.
    if (grown == nullptr) png_error(png, "Out of memory");
    sink->buffer = grown;
    sink->capacity = want;
  }
  memcpy(sink->buffer + sink->length, data, n);
  sink->length += n;
}

// Splits a write into pieces of at most 4096 bytes, each reserved, filled and committed before the
// next: 10000 bytes go out as 4096, 4096 and 1808.
void writeFile(png_structp png, png_bytep data, png_size_t n) {
  File *file = (File *)png_get_io_ptr(png);
  while (n > 0) {
    size_t piece = n < 4096 ? n : 4096;
    unsigned char *buffer = nullptr;
    size_t available = 0;
    if (File_write(file, piece, &buffer, &available) != 0) png_error(png, "File_write error.");
    if (available < piece) {
      (void)File_writeDone(file, 0); // the failure to tell is the short buffer
      png_error(png, "File_write error - out of space.");
    }
    memcpy(buffer, data, piece);
    if (File_writeDone(file, piece) != 0) png_error(png, "File_writeDone error.");
    data += piece;
    n -= piece;
  }
}

// Clears *out first, so the caller can read samples after a failure too. The palette case returns
// before the bitmap's format is looked at.
int populate(const Wasp_Bitmap *bitmap, const Wasp_Bitmap *alpha, const PngCreate_Palette *palette, PngData *out) {
  *out = PngData{};
  if (palette != nullptr) {
    if (palette->palette == nullptr || palette->indices == nullptr || palette->count <= 0 || palette->count > 256)
      return PngCreate_Err_BadPalette;
    out->palette = palette;
    return 0;
  }
  if (bitmap == nullptr || bitmap->format != Pixel_Format_b5g6r5) return PngCreate_Err_NotB5g6r5;
  // An alpha bitmap of another format or size is ignored rather than refused; the picture is then
  // written as plain RGB.
  if (alpha != nullptr && (alpha->format != Pixel_Format_g8 || alpha->width != bitmap->width ||
                           alpha->height != bitmap->height))
    alpha = nullptr;
  int channels = alpha != nullptr ? 4 : 3;
  size_t rowBytes = 0, total = 0;
  if (__builtin_mul_overflow((size_t)bitmap->width, (size_t)channels, &rowBytes) ||
      __builtin_mul_overflow(rowBytes, (size_t)bitmap->height, &total))
    return Error_OutOfMemory;
  uint8_t *samples = (uint8_t *)Pal_Mem_malloc(total);
  if (samples == nullptr) return Error_OutOfMemory;
  for (int32_t y = 0; y < bitmap->height; y++) {
    const uint16_t *in = (const uint16_t *)Wasp_Bitmap_pixelAt(bitmap, 0, y);
    const uint8_t *a = alpha != nullptr ? Wasp_Bitmap_pixelAt(alpha, 0, y) : nullptr;
    uint8_t *o = samples + (size_t)y * rowBytes;
    for (int32_t x = 0; x < bitmap->width; x++) {
      uint16_t p = in[x];
      // The raw 5-, 6- and 5-bit values at the top of each byte (libpng's
      // own shift would also copy the top bits into the free low bits).
      *o++ = (uint8_t)((p >> 11) << 3);
      *o++ = (uint8_t)(((p >> 5) & 0x3F) << 2);
      *o++ = (uint8_t)((p & 0x1F) << 3);
      if (a != nullptr) *o++ = a[x];
    }
  }
  out->samples = samples;
  out->rowBytes = rowBytes;
  out->hasAlpha = alpha != nullptr;
  return 0;
}

// Pixels per metre of a resolution in dots per inch: truncated, plus one
// when the dropped fraction is at least 0.1 (72 gives 2835).
png_uint_32 perMetre(int32_t dpi) {
  double v = (double)dpi / 0.0254;
  png_uint_32 whole = (png_uint_32)v;
  return v - whole >= 0.1 ? whole + 1 : whole;
}

// target must be a File when toFile is nonzero and a MemorySink otherwise, since the writers cast
// it back unchecked.
int writePng(void *target, int toFile, const PngData *data, const Wasp_Bitmap *bitmap) {
  png_structp png =
      png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, errorFn, warningFn, nullptr, mallocWrapper, freeWrapper);
  if (png == nullptr) return PngCreate_Err_Library;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return PngCreate_Err_Library;
  }
  int32_t width = bitmap->width, height = bitmap->height;
  // The row table is made before the jump is armed: the jump must find it.
  size_t tableBytes = 0;
  png_bytepp rows = nullptr;
  if (__builtin_mul_overflow(sizeof(png_bytep), (size_t)height, &tableBytes) ||
      (rows = (png_bytepp)Pal_Mem_malloc(tableBytes)) == nullptr) {
    png_destroy_write_struct(&png, &info);
    return Error_OutOfMemory;
  }
  // Armed before the first png_set call, as those can already raise an error. rows and info aren't
  // changed after this point, so their values are still defined after the jump.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    Pal_Mem_free(rows);
    return PngCreate_Err_Library;
  }
  // A resolution of zero or less counts as 72 dpi.
  png_uint_32 ppm = perMetre(bitmap->resolution > 0 ? bitmap->resolution : 72);
  png_set_pHYs(png, info, ppm, ppm, PNG_RESOLUTION_METER);
  png_set_write_fn(png, target, toFile ? writeFile : writeMem, PngCreate_createFlush);
  png_set_compression_level(png, 9);
  png_color_8 sbit = {};
  if (data->palette != nullptr) {
    // The header goes in before the palette, because libpng checks the palette's length against
    // the colour type and bit depth.
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    sbit.red = sbit.green = sbit.blue = 8;
    png_set_sBIT(png, info, &sbit);
    png_set_PLTE(png, info, (png_const_colorp)data->palette->palette, data->palette->count);
  } else {
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8,
                 data->hasAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Tells readers how many top bits of each sample carry data, matching the shifts in populate.
    sbit.red = 5, sbit.green = 6, sbit.blue = 5, sbit.alpha = data->hasAlpha ? 8 : 0;
    png_set_sBIT(png, info, &sbit);
  }
  for (int32_t y = 0; y < height; y++)
    rows[y] = data->palette != nullptr ? (png_bytep)data->palette->indices + (size_t)y * width
                                       : data->samples + (size_t)y * data->rowBytes;
  // libpng keeps these pointers without copying the rows, so the table and the pixels must outlive
  // png_write_png.
  png_set_rows(png, info, rows);
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  Pal_Mem_free(rows);
  return 0;
}

} // namespace

// Does nothing, but must be passed: given a null flush function, libpng would fall back to its
// default, which treats the io pointer as a C FILE.
void PngCreate_createFlush(png_structp) {}

int PngCreate_initialise(void) { return 0; }

void PngCreate_finalise(void) {}

// On success the caller owns *data, a Pal_Mem block that may be larger than *length. On failure
// the outputs stay null and 0.
int PngCreate_waspBitmapToPngMem(const Wasp_Bitmap *bitmap, const Wasp_Bitmap *alpha, uint8_t **data, size_t *length,
                                 const PngCreate_Palette *palette) {
  if (data != nullptr) *data = nullptr;
  if (length != nullptr) *length = 0;
  if (data == nullptr || length == nullptr || bitmap == nullptr) return Error_MissingArgument;
  PngData prepared;
  int err = populate(bitmap, alpha, palette, &prepared);
  if (err != 0) return err;
  MemorySink sink = {(uint8_t *)Pal_Mem_malloc(4096), 4096, 0};
  if (sink.buffer == nullptr) err = Error_OutOfMemory;
  if (err == 0) err = writePng(&sink, 0, &prepared, bitmap);
  Pal_Mem_free(prepared.samples);
  if (err != 0) {
    // Freed through the sink, as writeMem may have moved the block since it was first allocated.
    Pal_Mem_free(sink.buffer);
    return err;
  }
  *data = sink.buffer;
  *length = sink.length;
  return 0;
}

// A failure can leave part of the PNG already written to file, and the file isn't closed here
// either way.
int PngCreate_waspBitmapToPngFile(const Wasp_Bitmap *bitmap, const Wasp_Bitmap *alpha, File *file,
                                  const PngCreate_Palette *palette) {
  if (bitmap == nullptr || file == nullptr) return Error_MissingArgument;
  PngData prepared;
  int err = populate(bitmap, alpha, palette, &prepared);
  if (err == 0) err = writePng(file, 1, &prepared, bitmap);
  Pal_Mem_free(prepared.samples);
  return err;
}
