// PNG screenshots through libpng.
#include <png.h>
#include <stdio.h>

#include "apps/tablet-alien/platform/tablet_platform.h"

int TabletPlatform_writePng(const char *path, const unsigned char *rgba, int width, int height,
                            int stride, int bottomUp) {
  if (path == nullptr || rgba == nullptr || width <= 0 || height <= 0 || stride < width * 4)
    return -1;
  FILE *f = fopen(path, "wb");
  if (f == nullptr) return -1;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  int result = -1;
  if (png != nullptr && info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Screenshots are read back by tests and people, never shipped: the
    // quickest deflate keeps their cost low on a run that takes thousands.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    // The rows go in as they are, four bytes a pixel: libpng drops the
    // fourth (alpha) byte of each pixel itself.
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < height; y++) {
      int source = bottomUp ? height - 1 - y : y;
      png_write_row(png, rgba + (size_t)source * (size_t)stride);
    }
    png_write_end(png, nullptr);
    result = 0;
  }
  png_destroy_write_struct(&png, &info);
  if (fclose(f) != 0) result = -1;
  if (result != 0) remove(path);
  return result;
}
