#include "apps/tablet-alien/src/tablet_memory_screen.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "apps/tablet-alien/platform/tablet_platform.h"

// What the screen keeps: a count, and a hash of each row of the last frame
// shown. The frame itself is not kept: copying it would touch megabytes of
// fresh memory on every start for nothing, as a screenshot is taken when
// the frame is shown. A frame that updates an area is told from the one
// before by the rows of that area alone, hashed again: the engine changes
// no pixel outside the area it updates.
struct MemoryScreen {
  int frames;             // frames shown
  int64_t lastFrameUs;    // when the last one was shown (0: none since the reset)
  int64_t longestGapUs;   // the longest wait between two frames since the reset
  uint64_t *rowHashes;    // the last frame's rows, top row first (null: none yet)
  int hashedRows, hashedRowBytes, hashedFormat;
};

// Counts the frames shown with other pixels than the frame before, over
// every screen of the run: what the platform is told in place of a hash.
static uint64_t frameVersion = 0;

static int64_t nowUs(void) {
  timespec t = {};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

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
  free(ac->memoryScreen->rowHashes);
  free(ac->memoryScreen);
  ac->memoryScreen = nullptr;
  TabletPlatform_destroyWindow();
}

// A 5- or 6-bit channel widened to 8 bits by repeating its top bits: the
// nearest 8-bit value, as the GL path converts it.
static inline unsigned char widen5(unsigned v) { return (unsigned char)(v << 3 | v >> 2); }
static inline unsigned char widen6(unsigned v) { return (unsigned char)(v << 2 | v >> 4); }

// One source pixel as R, G, B, 255.
TABLET_PLATFORM_UNCHECKED static inline void toRgba(const unsigned char *src, QuarelScreenFormat format,
                                                    unsigned char *dst) {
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

// Every 16-bit pixel's RGBA bytes (as toRgba writes them), made once on
// first use (from whichever thread shows a frame): a screenshot looks each
// of its pixels up.
struct RgbaOf565 {
  uint32_t rgba[65536];
  RgbaOf565() {
    for (unsigned v = 0; v < 65536; v++) {
      uint16_t pixel = (uint16_t)v;
      toRgba((const unsigned char *)&pixel, QuarelScreenFormat_b5g6r5, (unsigned char *)&rgba[v]);
    }
  }
};
static const uint32_t *rgbaOf565(void) {
  static const RgbaOf565 table;
  return table.rgba;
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

// The buffer (width x height pixels of format, bytes each, rows stride
// apart) as 8-bit RGBA of the window's size w x h, top row first, into rgba;
// the caller has checked the sizes.
TABLET_PLATFORM_UNCHECKED static void toWindow(const unsigned char *pixels, QuarelScreenFormat format, int width,
                                               int height, int bytes, int stride, int w, int h, unsigned char *rgba) {
  for (int y = 0; y < h; y++) {
    // A buffer of another size than the window is stretched over it, each
    // window pixel taking the buffer pixel under its centre.
    int sy = h == height ? y : (int)(((int64_t)y * 2 + 1) * height / ((int64_t)h * 2));
    const unsigned char *row = pixels + (size_t)sy * (size_t)stride;
    unsigned char *dst = rgba + (size_t)y * (size_t)w * 4;
    if (w == width && format == QuarelScreenFormat_b5g6r5) {
      const uint32_t *table = rgbaOf565();
      for (int x = 0; x < w; x++, dst += 4) {
        uint16_t v;
        memcpy(&v, row + (size_t)x * 2, 2);
        memcpy(dst, &table[v], 4);
      }
    } else {
      for (int x = 0; x < w; x++) {
        int sx = w == width ? x : (int)(((int64_t)x * 2 + 1) * width / ((int64_t)w * 2));
        toRgba(row + (size_t)sx * bytes, format, dst + (size_t)x * 4);
      }
    }
  }
}

// Whether rows top to bottom - 1 of the buffer (rows of rowBytes, stride
// apart) differ from the last frame's; their hashes are kept. A frame of
// another size or format than the last (or the first) is compared whole.
static bool rowsChanged(MemoryScreen *screen, const unsigned char *pixels, QuarelScreenFormat format, int rowBytes,
                        int rows, int stride, int top, int bottom) {
  if (screen->rowHashes == nullptr || screen->hashedRows != rows || screen->hashedRowBytes != rowBytes ||
      screen->hashedFormat != (int)format) {
    uint64_t *hashes = (uint64_t *)realloc(screen->rowHashes, (size_t)rows * sizeof *hashes);
    if (hashes == nullptr) {
      free(screen->rowHashes);
      screen->rowHashes = nullptr;
      return true; // compared with nothing: taken as changed
    }
    screen->rowHashes = hashes;
    screen->hashedRows = rows, screen->hashedRowBytes = rowBytes, screen->hashedFormat = (int)format;
    for (int y = 0; y < rows; y++)
      hashes[y] = TabletPlatform_hashPixels(pixels + (size_t)y * (size_t)stride, rowBytes, 1, stride);
    return true;
  }
  bool changed = false;
  for (int y = top; y < bottom; y++) {
    uint64_t h = TabletPlatform_hashPixels(pixels + (size_t)y * (size_t)stride, rowBytes, 1, stride);
    changed |= h != screen->rowHashes[y];
    screen->rowHashes[y] = h;
  }
  return changed;
}

void Tablet_MemoryScreen_show(Alien_Context *ac, const void *buffer, QuarelScreenFormat format,
                              int width, int height, int stride) {
  Tablet_MemoryScreen_showArea(ac, buffer, format, width, height, stride, 0, 0, width, height);
}

void Tablet_MemoryScreen_showArea(Alien_Context *ac, const void *buffer, QuarelScreenFormat format, int width,
                                  int height, int stride, int x, int y, int areaWidth, int areaHeight) {
  (void)x, (void)areaWidth;
  if (ac == nullptr || ac->memoryScreen == nullptr || buffer == nullptr || width <= 0 ||
      height <= 0)
    return;
  int bytes = bytesPerPixel(format);
  if (bytes == 0 || stride < width * bytes) return;
  int w = ac->screenWidth, h = ac->screenHeight;
  if (w <= 0 || h <= 0) return;
  MemoryScreen *screen = ac->memoryScreen;
  screen->frames++;
  int64_t now = nowUs();
  if (screen->lastFrameUs != 0 && now - screen->lastFrameUs > screen->longestGapUs)
    screen->longestGapUs = now - screen->lastFrameUs;
  screen->lastFrameUs = now;
  // The area keeps the engine's y-up rows: its rows from the buffer's top.
  int64_t from = (int64_t)height - y - areaHeight, to = (int64_t)height - y;
  int top = from < 0 ? 0 : from > height ? height : (int)from;
  int bottom = to < 0 ? 0 : to > height ? height : (int)to;
  if (rowsChanged(screen, (const unsigned char *)buffer, format, width * bytes, height, stride, top, bottom))
    frameVersion++;
  TabletPlatform_frameShown(frameVersion);
  char path[TabletEvent_TextSize];
  if (!TabletPlatform_takeScreenshotRequest(path, sizeof path)) return;
  unsigned char *rgba = (unsigned char *)malloc((size_t)w * (size_t)h * 4);
  if (rgba != nullptr) {
    toWindow((const unsigned char *)buffer, format, width, height, bytes, stride, w, h, rgba);
    TabletPlatform_writePng(path, rgba, w, h, w * 4, 0);
    free(rgba);
  }
  TabletPlatform_screenshotWritten();
}

int Tablet_MemoryScreen_frames(Alien_Context *ac) {
  return ac != nullptr && ac->memoryScreen != nullptr ? ac->memoryScreen->frames : 0;
}

int64_t Tablet_MemoryScreen_longestGap(Alien_Context *ac, int reset) {
  if (ac == nullptr || ac->memoryScreen == nullptr) return 0;
  MemoryScreen *screen = ac->memoryScreen;
  int64_t gap = screen->longestGapUs;
  if (reset) screen->longestGapUs = screen->lastFrameUs = 0;
  return gap;
}
