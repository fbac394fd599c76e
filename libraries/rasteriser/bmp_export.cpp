// BMP export.
#include "libraries/rasteriser/bmp_export.h"

#include <string.h>

#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/wasp_error.h"
#include "libraries/strings/text/ustring.h"

namespace {

enum { HeaderSize = 54, MaxLoan = 4096, PixelsPerLoan = 1364 };

bool supported(int format) {
  return format == Pixel_Format_g8 || format == Pixel_Format_b4g4r4x4 ||
         format == Pixel_Format_b5g6r5_alt || format == Pixel_Format_b5g6r5 ||
         format == Pixel_Format_r8g8b8x8;
}

inline void put16(uint8_t *p, uint32_t v) { p[0] = (uint8_t)v, p[1] = (uint8_t)(v >> 8); }
inline void put32(uint8_t *p, uint32_t v) { put16(p, v), put16(p + 2, v >> 16); }

// Blue, green, red of one source pixel.
inline void convert(int format, const uint8_t *s, uint8_t *d) {
  uint32_t r, g, b;
  switch (format) {
  case Pixel_Format_g8: r = g = b = s[0]; break;
  case Pixel_Format_b4g4r4x4: {
    uint32_t v = (uint32_t)(s[0] | s[1] << 8);
    b = (v & 15) * 17, g = ((v >> 4) & 15) * 17, r = ((v >> 8) & 15) * 17;
    break;
  }
  case Pixel_Format_r8g8b8x8: r = s[0], g = s[1], b = s[2]; break;
  default: { // b5g6r5
    uint32_t v = (uint32_t)(s[0] | s[1] << 8), r5 = v >> 11, g6 = (v >> 5) & 63, b5 = v & 31;
    r = (r5 << 3) | (r5 >> 2), g = (g6 << 2) | (g6 >> 4), b = (b5 << 3) | (b5 >> 2);
    break;
  }
  }
  d[0] = (uint8_t)b, d[1] = (uint8_t)g, d[2] = (uint8_t)r;
}

// Borrows n bytes (n ≤ 4096) and hands them to fill, then commits them.
template <typename Fill> int piece(File *file, size_t n, Fill fill) {
  unsigned char *buffer = nullptr;
  size_t available = 0;
  int err = File_write(file, n, &buffer, &available);
  if (err == 0 && (buffer == nullptr || available < n)) err = File_Err_Write;
  if (err) return err;
  fill(buffer);
  return File_writeDone(file, n);
}

int writeBody(File *file, const Wasp_Bitmap *bitmap, uint32_t rowSize, uint32_t fileSize) {
  int err = piece(file, HeaderSize, [&](uint8_t *h) {
    memset(h, 0, HeaderSize);
    h[0] = 'B', h[1] = 'M';
    put32(h + 2, fileSize);
    put32(h + 10, HeaderSize);
    put32(h + 14, 40);
    put32(h + 18, (uint32_t)bitmap->width);
    put32(h + 22, (uint32_t)bitmap->height);
    put16(h + 26, 1);
    put16(h + 28, 24);
  });
  const int format = bitmap->format, size = Pixel_getSize(format);
  const uint32_t pad = rowSize - 3 * (uint32_t)bitmap->width;
  for (int32_t y = bitmap->height - 1; err == 0 && y >= 0; y--) {
    const uint8_t *row = Wasp_Bitmap_pixelAt(bitmap, 0, y);
    // Loans of at most 1364 pixels; the last one carries the padding.
    for (int32_t x = 0; err == 0 && x < bitmap->width; x += PixelsPerLoan) {
      int32_t n = bitmap->width - x < PixelsPerLoan ? bitmap->width - x : (int32_t)PixelsPerLoan;
      bool last = x + n == bitmap->width;
      err = piece(file, 3 * (size_t)n + (last ? pad : 0), [&](uint8_t *d) {
        for (int32_t i = 0; i < n; i++) convert(format, row + (size_t)(x + i) * size, d + 3 * i);
        if (last) memset(d + 3 * n, 0, pad);
      });
    }
  }
  return err;
}

// A new Url naming a temporary file beside url: its path with "~bmp" added.
Url *temporaryBeside(const Url *url) {
  uint16_t *path = nullptr;
  if (!Url_extractSegment(url, Url_Path, &path) || path == nullptr) return nullptr;
  uint16_t *longer = Ustring_appendChar(path, "~bmp");
  if (longer == nullptr) {
    Pal_Mem_free(path);
    return nullptr;
  }
  Url *copy = Url_copy(url);
  if (copy != nullptr && !Url_alterSegment(copy, Url_Path, longer)) {
    Url_destroy(copy);
    copy = nullptr;
  }
  Pal_Mem_free(longer);
  return copy;
}

} // namespace

int Wasp_Bitmap_writeBmp(const Wasp_Bitmap *bitmap, const Url *url, Kelda_Context *context) {
  if (bitmap == nullptr || url == nullptr || context == nullptr || bitmap->pixels == nullptr)
    return 16;
  if (!supported(bitmap->format)) return Error_Wasp_UnsupportedFormat;
  if (bitmap->width < 1 || bitmap->height < 1) return 8;
  uint64_t rowSize = (3 * (uint64_t)bitmap->width + 3) & ~(uint64_t)3;
  uint64_t fileSize = HeaderSize + rowSize * (uint64_t)bitmap->height;
  if (fileSize > 0xFFFFFFFFu) return 8;

  Url *temporary = temporaryBeside(url);
  if (temporary == nullptr) return Error_OutOfMemory;
  // A file that replaces nothing gets the permissions any new file gets;
  // one that replaces a file is written privately and takes the replaced
  // file's permissions when it is renamed over it.
  int exists = 0;
  uint32_t shared = File_exists(context, url, &exists) == 0 && exists != 0 ? 0 : File_Mode_Shared;
  File *file = nullptr;
  int err = File_open(temporary, File_Mode_Write | shared, &file, nullptr, context);
  if (err == 0) {
    err = writeBody(file, bitmap, (uint32_t)rowSize, (uint32_t)fileSize);
    int closed = File_close(file);
    if (closed == Error_OutOfMemory) Error_setIgnoreErrOom();
    else if (err == 0) err = closed;
    if (err == 0) err = File_rename(context, temporary, url);
    // Nothing half-written stays behind; the old file is untouched.
    if (err) (void)File_delete(context, temporary); // a file left behind is harmless
  }
  Url_destroy(temporary);
  return err;
}
