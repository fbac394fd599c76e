// Builds a small layer (b5g6r5 colour with a g8 alpha) from the bytes and
// runs it through the finishing effects with parameters from the bytes too:
// a run-length image drawn at any origin, clip and alpha onto screens with
// and without an alpha plane, convolution and smearing, Porter-Duff
// compositing, drop shadows and reflections on turned screens. Results must
// be the documented codes and engine memory must not grow.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/pixelcores/convolve.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/squim.h"
#include "libraries/rasteriser/wasp.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return KeldaTest_startEngine(); }

namespace {

struct Bytes {
  const uint8_t *p;
  size_t n;
  uint8_t byte() {
    if (n == 0) return 0;
    n--;
    return *p++;
  }
  int32_t coord() { return (int32_t)(int8_t)byte(); }
};

void expect(bool ok) {
  if (!ok) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 8192) return 0;
  Bytes in = {data, size};
  size_t before = Pal_Mem_Test_allocatedBytes();
  int w = 1 + in.byte() % 40, h = 1 + in.byte() % 40;
  Wasp_Bitmap *colour = nullptr, *alpha = nullptr;
  if (Wasp_Bitmap_create(&colour, w, h, Pixel_Format_b5g6r5, 1) ||
      Wasp_Bitmap_create(&alpha, w, h, Pixel_Format_g8, 1)) {
    Wasp_Bitmap_destroy(colour);
    Wasp_Bitmap_destroy(alpha);
    return 0;
  }
  // Runs of repeated bytes make the run-length classes likely.
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t mode = in.byte();
      uint16_t c = (uint16_t)(mode & 0x80 ? 0x1234 : (in.byte() | in.byte() << 8));
      uint8_t a = mode & 0x40 ? 255 : mode & 0x20 ? 0 : in.byte();
      memcpy(Wasp_Bitmap_pixelAt(colour, x, y), &c, 2);
      *Wasp_Bitmap_pixelAt(alpha, x, y) = a;
    }

  int32_t sw = 1 + in.byte() % 48, sh = 1 + in.byte() % 48;
  int32_t rotation = (int32_t)(in.byte() % 4) - 1;
  Wasp_Bitmap *target = nullptr;
  Wasp_Screen *screen = nullptr, *plane = nullptr;
  bool ok = Wasp_Bitmap_createRot(&target, sw, sh, Pixel_Format_b5g6r5, 1, rotation) == 0 &&
            Wasp_Screen_createBitmap(KeldaTest_context(), &screen, target) == 0 &&
            Wasp_Screen_createAlphaAllocate(KeldaTest_context(), &plane, w, h,
                                            Pixel_Format_b5g6r5, 1, Pixel_Format_g8) == 0;
  if (ok) {
    memset(target->pixels, 0x33, (size_t)target->stride * (size_t)sh);
    Unidisp_WaspContext dc = {};
    BoundingBox clip = {in.coord(), in.coord(), in.coord(), in.coord()};
    dc.screen = screen;
    dc.clip = (in.byte() & 1) ? &clip : nullptr;
    dc.originX = in.coord(), dc.originY = in.coord();

    Wasp_Squim *squim = Wasp_Squim_create(colour, alpha);
    if (squim != nullptr) {
      expect(Wasp_Squim_display(squim, &dc, in.byte()) == 0);
      Wasp_Squim_isTransparent(squim);
      Wasp_Squim *copy = Wasp_Squim_copy(squim);
      if (copy) {
        // The plane screen has the layer's size: draw the copy there too.
        Unidisp_WaspContext pc = {};
        pc.screen = plane;
        pc.originX = in.coord() % 8, pc.originY = in.coord() % 8;
        memset(plane->colour.pixels, 0, (size_t)plane->colour.stride * (size_t)h);
        memset(plane->alpha.pixels, 0, (size_t)plane->alpha.stride * (size_t)h);
        expect(Wasp_Squim_display(copy, &pc, in.byte()) == 0);
        Wasp_Squim_destroy(copy);
      }
      Wasp_Squim_destroy(squim);
    }

    // Convolution and smearing of the alpha, in a new bitmap.
    Wasp_Bitmap *grown = nullptr;
    Convolve *c = nullptr;
    if (Wasp_Bitmap_createMatching(&grown, alpha) == 0 &&
        Convolve_createStandard(in.byte() % 5, &c) == 0) {
      int err = Convolve_smearedBitmap(c, alpha, grown, (int8_t)in.byte() % 10, in.byte());
      expect(err == 0 || err == 1);
      err = Convolve_bitmap(c, colour, colour); // in place on b5g6r5
      expect(err == 0 || err == 1);
    }
    Convolve_destroy(c);
    Wasp_Bitmap_destroy(grown);

    // Compositing the layer screen onto a copy of itself.
    Wasp_Screen *other = nullptr;
    if (Wasp_Screen_createAlphaAllocate(KeldaTest_context(), &other, w, h, Pixel_Format_b5g6r5, 1,
                                        Pixel_Format_g8) == 0) {
      for (int y = 0; y < h; y++) {
        memcpy(Wasp_Bitmap_pixelAt(&other->colour, 0, y), Wasp_Bitmap_pixelAt(colour, 0, y),
               (size_t)w * 2);
        memcpy(Wasp_Bitmap_pixelAt(&other->alpha, 0, y), Wasp_Bitmap_pixelAt(alpha, 0, y),
               (size_t)w);
      }
      expect(Composite_composite((int8_t)in.byte() % 14, other, plane) == 0);
      Wasp_Screen_destroy(other);
    }

    // Shadow and reflection on the (possibly turned) screen.
    Shadow sh = {(uint32_t)in.byte() << 8, (int32_t)(in.byte() % 5), in.coord(), in.coord(),
                 (int32_t)(int8_t)in.byte() % 10, (int32_t)in.byte()};
    int err = Shadow_apply(&sh, colour, alpha, nullptr, nullptr, &dc);
    expect(err == 0 || err == 1 || err == 8);
    Reflection re = {in.coord(), (uint32_t)(in.byte() | in.byte() << 8)};
    err = Reflection_apply(&re, colour, alpha, nullptr, nullptr, &dc);
    expect(err == 0 || err == 1);
  }
  Wasp_Screen_destroy(plane);
  Wasp_Screen_destroy(screen);
  Wasp_Bitmap_destroy(target);
  Wasp_Bitmap_destroy(colour);
  Wasp_Bitmap_destroy(alpha);
  if (Pal_Mem_Test_allocatedBytes() != before) abort();
  return 0;
}
