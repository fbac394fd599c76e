// Bitmap records: sizes, creation, wrapping and re-pointing.
#include "libraries/rasteriser/bitmap.h"

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/wasp_error.h"

// Makes, wraps, re-points and frees bitmap records. The creating functions pass their sizes
// through Wasp_Bitmap_checkSize before asking for memory and store the finished record in *out as
// their last step, so a failed call leaves *out null. The ownsPixels field decides who frees the
// pixels: Wasp_Bitmap_create sets it, the wrapping functions clear it, and destroy, the alter
// functions and replaceBuffer read it before they let go of a pixel pointer. The alter functions
// check nothing, so their callers must have validated the values.
static const uint8_t pixelSizes[10] = {0, 1, 2, 2, 2, 2, 2, 4, 4, 2};

// The modulo keeps the index inside the table for any int: 12 reads entry 2. A bad format
// therefore gives a plausible size, not an error, and has to be rejected by Wasp_Bitmap_checkSize.
int Pixel_getSize(int format) { return pixelSizes[(unsigned)format % 10u]; }

int Pixel_bestFormat(int format) {
  return (format == 2 || format == 3 || format == 4) ? Pixel_Format_b5g6r5 : format;
}

// Adding 3 and clearing the low two bits rounds up to a multiple of 4: 5 pixels of 2 bytes give 10
// + 3 = 13, then 12. Format 0 gives 0.
size_t Wasp_Bitmap_naturalStride(int32_t width, int format) {
  return ((size_t)width * (size_t)Pixel_getSize(format) + 3) & ~(size_t)3;
}

int Wasp_Bitmap_checkSize(int32_t width, int32_t height, int format, size_t *stride,
                          size_t *bytes) {
  if (width < 1 || width > Wasp_Bitmap_MaxSide || height < 1 || height > Wasp_Bitmap_MaxSide ||
      format < 0 || format > 9)
    return Error_BadArgument;
  // 32767 × 4 + 3 and 32767 rows of it fit any size_t of 32 bits or more.
  size_t s = Wasp_Bitmap_naturalStride(width, format);
  if (stride != nullptr) *stride = s;
  // The largest case is 131068 × 32767 = 4294705156, just below 2^32.
  if (bytes != nullptr) *bytes = s * (size_t)height;
  return 0;
}

int Wasp_Bitmap_create(Wasp_Bitmap **out, int32_t width, int32_t height, int format,
                       int32_t resolution) {
  *out = nullptr;
  // A side of 0 asks for no memory, which the heap answers with null.
  if (width == 0 || height == 0) return Error_OutOfMemory;
  size_t stride, bytes;
  int err = Wasp_Bitmap_checkSize(width, height, format, &stride, &bytes);
  if (err != 0) return err;
  if (bytes == 0) return Error_OutOfMemory; // format 0 has no pixels
  Wasp_Bitmap *b = (Wasp_Bitmap *)Pal_Mem_malloc(sizeof *b);
  if (b == nullptr) return Error_OutOfMemory;
  b->pixels = (uint8_t *)Pal_Mem_malloc(bytes);
  if (b->pixels == nullptr) {
    // The record is not yet in *out, so nobody else could free it.
    Pal_Mem_free(b);
    return Error_OutOfMemory;
  }
  b->width = width;
  b->height = height;
  b->stride = (int32_t)stride;
  b->ownsPixels = 1;
  b->format = format;
  b->resolution = resolution;
  b->rotation = 0;
  *out = b;
  return 0;
}

int Wasp_Bitmap_createRot(Wasp_Bitmap **out, int32_t width, int32_t height, int format,
                          int32_t resolution, int32_t rotation) {
  int err = Wasp_Bitmap_create(out, width, height, format, resolution);
  // Only the tag is set; width and height stay the stored, unturned sides.
  if (err == 0) (*out)->rotation = rotation;
  return err;
}

int Wasp_Bitmap_createSimilar(Wasp_Bitmap **out, const Wasp_Bitmap *bitmap, int format) {
  return Wasp_Bitmap_createRot(out, bitmap->width, bitmap->height, format, bitmap->resolution,
                               bitmap->rotation);
}

int Wasp_Bitmap_createMatching(Wasp_Bitmap **out, const Wasp_Bitmap *bitmap) {
  return Wasp_Bitmap_createSimilar(out, bitmap, bitmap->format);
}

int Wasp_Bitmap_createFromPaddedBlock(Wasp_Bitmap **out, int32_t width, int32_t height,
                                      int format, int32_t resolution, void *pixels,
                                      int32_t stride) {
  *out = nullptr;
  // Unlike Wasp_Bitmap_create, a resolution of 0 or less is refused here. The stride is taken as
  // given, so the caller answers for it matching the memory.
  if (Wasp_Bitmap_checkSize(width, height, format, nullptr, nullptr) != 0 || resolution <= 0 ||
      pixels == nullptr)
    return Error_BadArgument;
  Wasp_Bitmap *b = (Wasp_Bitmap *)Pal_Mem_malloc(sizeof *b);
  if (b == nullptr) return Error_OutOfMemory;
  b->width = width;
  b->height = height;
  b->stride = stride;
  b->pixels = (uint8_t *)pixels;
  b->ownsPixels = 0;
  b->format = format;
  b->resolution = resolution;
  b->rotation = 0;
  *out = b;
  return 0;
}

int Wasp_Bitmap_createFromBlock(Wasp_Bitmap **out, int32_t width, int32_t height, int format,
                                int32_t resolution, void *pixels, size_t blockSize) {
  *out = nullptr;
  size_t bytes;
  if (Wasp_Bitmap_checkSize(width, height, format, nullptr, &bytes) != 0)
    return Error_BadArgument;
  // The last row counts with its full stride: 3 × 2 pixels of 2 bytes need 2 × 8 = 16 bytes, so a
  // block of 14 is refused.
  if (blockSize < bytes) return Error_Wasp_BlockTooSmall;
  Wasp_Bitmap *b = (Wasp_Bitmap *)Pal_Mem_malloc(sizeof *b);
  if (b == nullptr) return Error_OutOfMemory;
  // Must come before the alter call, which reads this flag to decide whether to free b->pixels,
  // still uninitialised here. The rotation is set here too because the alter call leaves it alone.
  b->ownsPixels = 0;
  b->rotation = 0;
  Wasp_Bitmap_alterFromBlock(b, width, height, format, resolution, pixels);
  *out = b;
  return 0;
}

int Wasp_Bitmap_createEmpty(Wasp_Bitmap **out) {
  // One pixel of 4 bytes needs 4, so a stated size of 1024 passes the check. The record owns
  // nothing, so destroying it never frees address 4.
  return Wasp_Bitmap_createFromBlock(out, 1, 1, Pixel_Format_r8g8b8x8, 1, (void *)(uintptr_t)4,
                                     1024);
}

void Wasp_Bitmap_destroy(Wasp_Bitmap *bitmap) {
  if (bitmap == nullptr) return;
  if (bitmap->ownsPixels) Pal_Mem_free(bitmap->pixels);
  Pal_Mem_free(bitmap);
}

void Wasp_Bitmap_alterFromPaddedBlock(Wasp_Bitmap *bitmap, int32_t width, int32_t height,
                                      int format, int32_t resolution, void *pixels,
                                      int32_t stride) {
  bitmap->width = width;
  bitmap->height = height;
  bitmap->format = format;
  bitmap->resolution = resolution;
  bitmap->stride = stride;
  // Old pixels go before the new address is stored, so the new pixels must not lie inside memory
  // this record owns.
  if (bitmap->ownsPixels) Pal_Mem_free(bitmap->pixels);
  bitmap->pixels = (uint8_t *)pixels;
  bitmap->ownsPixels = 0;
}

void Wasp_Bitmap_alterFromBlock(Wasp_Bitmap *bitmap, int32_t width, int32_t height, int format,
                                int32_t resolution, void *pixels) {
  Wasp_Bitmap_alterFromPaddedBlock(bitmap, width, height, format, resolution, pixels,
                                   (int32_t)Wasp_Bitmap_naturalStride(width, format));
}

void Wasp_Bitmap_replaceBuffer(Wasp_Bitmap *bitmap, Wasp_Bitmap *donor) {
  // The whole record is copied, so rotation and ownership come from the donor; a donor that is a
  // view makes bitmap a view. The two must be different records.
  if (bitmap->ownsPixels) Pal_Mem_free(bitmap->pixels);
  *bitmap = *donor;
  // Clearing the donor leaves one owner, so the pixels are freed once when both records are
  // destroyed.
  donor->pixels = nullptr;
  donor->ownsPixels = 0;
}

int32_t Wasp_Bitmap_getRotation(const Wasp_Bitmap *bitmap) { return bitmap->rotation; }

void Wasp_Bitmap_setRotation(Wasp_Bitmap *bitmap, int32_t rotation) {
  bitmap->rotation = rotation;
}

int32_t Wasp_Bitmap_getRotWidth(const Wasp_Bitmap *bitmap) {
  switch (bitmap->rotation) {
  case 0:
  case 2: return bitmap->width;
  case 1:
  case -1: return bitmap->height;
  default: return 0;
  }
}

int32_t Wasp_Bitmap_getRotHeight(const Wasp_Bitmap *bitmap) {
  switch (bitmap->rotation) {
  case 0:
  case 2: return bitmap->height;
  case 1:
  case -1: return bitmap->width;
  default: return 0;
  }
}
