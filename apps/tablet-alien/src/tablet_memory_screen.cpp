#include "apps/tablet-alien/src/tablet_memory_screen.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "apps/tablet-alien/platform/tablet_platform.h"

// The last frame as the engine gave it (rows packed, top row first), with
// the window's size when it was shown; converted to 8-bit RGBA only when a
// screenshot or a snapshot asks for it.
struct MemoryScreen {
  unsigned char *pixels; // null before the first frame
  size_t capacity;
  QuarelScreenFormat format;
  int width, height, bytes;       // the buffer
  int windowWidth, windowHeight;  // the window it was stretched over
};

int Tablet_initialiseMemoryScreen(Alien_Context *ac) {
  if (ac == nullptr || ac->memoryScreen != nullptr || ac->glContext != nullptr) return -1;
  MemoryScreen *screen = (MemoryScreen *)calloc(1, sizeof *screen);
  if (screen == nullptr) return -1;
  int width = 0, height = 0;
  if (TabletPlatform_createWindow(&width, &height) != 0) {
    free(screen);
    return -1;
  }
  ac->screenContext = nullptr;
  ac->window = nullptr;
  ac->screenWidth = width;
  ac->screenHeight = height;
  ac->memoryScreen = screen;
  return 0;
}

void Tablet_finaliseMemoryScreen(Alien_Context *ac) {
  if (ac == nullptr || ac->memoryScreen == nullptr) return;
  free(ac->memoryScreen->pixels);
  free(ac->memoryScreen);
  ac->memoryScreen = nullptr;
  TabletPlatform_destroyWindow();
}

// A 5- or 6-bit channel widened to 8 bits by repeating its top bits: the
// nearest 8-bit value, as the GL path converts it.
static inline unsigned char widen5(unsigned v) { return (unsigned char)(v << 3 | v >> 2); }
static inline unsigned char widen6(unsigned v) { return (unsigned char)(v << 2 | v >> 4); }

// One source pixel as R, G, B, 255.
static inline void toRgba(const unsigned char *src, QuarelScreenFormat format, unsigned char *dst) {
  switch (format) {
    case QuarelScreenFormat_b5g6r5: {
      uint16_t v;
      memcpy(&v, src, 2);
      dst[0] = widen5(v >> 11), dst[1] = widen6(v >> 5 & 63), dst[2] = widen5(v & 31);
      break;
    }
    case QuarelScreenFormat_r8g8b8x8:
    case QuarelScreenFormat_r8g8b8:
      dst[0] = src[0], dst[1] = src[1], dst[2] = src[2];
      break;
    default:
      // A one-channel image is an alpha mask to the GL path, drawn in the
      // model colour (white).
      dst[0] = dst[1] = dst[2] = 255;
      break;
  }
  dst[3] = 255;
}

static int bytesPerPixel(QuarelScreenFormat format) {
  switch (format) {
    case QuarelScreenFormat_b5g6r5:
      return 2;
    case QuarelScreenFormat_g8:
      return 1;
    case QuarelScreenFormat_r8g8b8x8:
      return 4;
    case QuarelScreenFormat_r8g8b8:
      return 3;
    default:
      return 0;
  }
}

// The frame as 8-bit RGBA of the window's size, top row first, into rgba
// (windowWidth * windowHeight * 4 bytes).
static void toWindow(const MemoryScreen *screen, unsigned char *rgba) {
  int w = screen->windowWidth, h = screen->windowHeight;
  int width = screen->width, height = screen->height, bytes = screen->bytes;
  size_t stride = (size_t)width * (size_t)bytes;
  for (int y = 0; y < h; y++) {
    // A buffer of another size than the window is stretched over it, each
    // window pixel taking the buffer pixel under its centre.
    int sy = h == height ? y : (int)(((int64_t)y * 2 + 1) * height / ((int64_t)h * 2));
    const unsigned char *row = screen->pixels + (size_t)sy * stride;
    unsigned char *dst = rgba + (size_t)y * (size_t)w * 4;
    if (w == width && screen->format == QuarelScreenFormat_b5g6r5) {
      for (int x = 0; x < w; x++, dst += 4) {
        uint16_t v;
        memcpy(&v, row + (size_t)x * 2, 2);
        dst[0] = widen5(v >> 11), dst[1] = widen6(v >> 5 & 63), dst[2] = widen5(v & 31), dst[3] = 255;
      }
    } else {
      for (int x = 0; x < w; x++) {
        int sx = w == width ? x : (int)(((int64_t)x * 2 + 1) * width / ((int64_t)w * 2));
        toRgba(row + (size_t)sx * bytes, screen->format, dst + (size_t)x * 4);
      }
    }
  }
}

void Tablet_MemoryScreen_show(Alien_Context *ac, const void *buffer, QuarelScreenFormat format,
                              int width, int height, int stride) {
  if (ac == nullptr || ac->memoryScreen == nullptr || buffer == nullptr || width <= 0 ||
      height <= 0)
    return;
  int bytes = bytesPerPixel(format);
  if (bytes == 0 || stride < width * bytes) return;
  MemoryScreen *screen = ac->memoryScreen;
  if (ac->screenWidth <= 0 || ac->screenHeight <= 0) return;
  size_t row = (size_t)width * (size_t)bytes, size = row * (size_t)height;
  if (size > screen->capacity) {
    unsigned char *pixels = (unsigned char *)malloc(size);
    if (pixels == nullptr) return;
    free(screen->pixels);
    screen->pixels = pixels;
    screen->capacity = size;
  }
  if ((size_t)stride == row) {
    memcpy(screen->pixels, buffer, size);
  } else {
    for (int y = 0; y < height; y++)
      memcpy(screen->pixels + (size_t)y * row, (const unsigned char *)buffer + (size_t)y * (size_t)stride, row);
  }
  screen->format = format;
  screen->width = width;
  screen->height = height;
  screen->bytes = bytes;
  screen->windowWidth = ac->screenWidth;
  screen->windowHeight = ac->screenHeight;
  char path[TabletEvent_TextSize];
  if (!TabletPlatform_takeScreenshotRequest(path, sizeof path)) return;
  int w = screen->windowWidth, h = screen->windowHeight;
  unsigned char *rgba = (unsigned char *)malloc((size_t)w * (size_t)h * 4);
  if (rgba == nullptr) return;
  toWindow(screen, rgba);
  TabletPlatform_writePng(path, rgba, w, h, w * 4, 0);
  free(rgba);
}

int Tablet_MemoryScreen_snapshot(Alien_Context *ac, void *buffer, QuarelScreenFormat format,
                                 unsigned width, unsigned height, unsigned widthBytes) {
  if (ac == nullptr || ac->memoryScreen == nullptr || buffer == nullptr) return 0;
  const MemoryScreen *screen = ac->memoryScreen;
  if (screen->pixels == nullptr) return 0;
  if (format != QuarelScreenFormat_r8g8b8x8 && format != QuarelScreenFormat_b5g6r5) return 0;
  unsigned bpp = format == QuarelScreenFormat_r8g8b8x8 ? 4 : 2;
  if (width == 0 || height == 0 || widthBytes < width * bpp) return 0;
  unsigned w = (unsigned)screen->windowWidth, h = (unsigned)screen->windowHeight;
  if (width > w || height > h) return 0;
  unsigned char *rgba = (unsigned char *)malloc((size_t)w * h * 4);
  if (rgba == nullptr) return 0;
  toWindow(screen, rgba);
  // The frame's bottom rows, as the GL path reads them from its origin.
  for (unsigned y = 0; y < height; y++) {
    const unsigned char *src = rgba + ((size_t)(h - height + y) * w) * 4;
    unsigned char *dst = (unsigned char *)buffer + (size_t)y * widthBytes;
    for (unsigned x = 0; x < width; x++, src += 4) {
      if (bpp == 4) {
        memcpy(dst + x * 4, src, 4);
      } else {
        uint16_t v = (uint16_t)((src[0] >> 3) << 11 | (src[1] >> 2) << 5 | src[2] >> 3);
        memcpy(dst + x * 2, &v, 2);
      }
    }
  }
  free(rgba);
  return 1;
}
