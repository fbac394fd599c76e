// Draws the path geometry fuzz's input (the same byte layout: transform,
// stroke record, dash pattern, clip, elements) as a filled figure under both
// rules and as a stroked figure, at every anti-aliasing level, on a small
// screen; then renders what can be drawn of it into a clip mask, scales and
// plots that. Every call must end with a result code, and engine memory must
// not grow.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "fuzz/fuzz_bytes.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/clipmask.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/stroke.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/rasteriser/rasteriser_slot.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = KeldaTest_startEngine();
  if (err == 0 && Rasteriser_slot(KeldaTest_context())->edgeTuning == NULL) err = Wasp_initialise(KeldaTest_context());
  return err;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  FuzzBytes in = {data, size};
  Wasp_Transform t = {in.word(), in.word(), in.word(), in.word(), in.word(), in.word()};
  if (in.byte() & 1) t = {0x10000, 0, 0, 0x10000, in.coord(), in.coord()};
  Wasp_Stroke record;
  record.flags = in.byte();
  record.width = in.coord() % (1 << 20);
  record.mitreLimit = in.coord();
  record.triangleHalfBase = in.coord();
  record.triangleLength = in.coord();
  int32_t pattern[9];
  int entries = in.byte() % 8;
  for (int i = 0; i < entries; i++) pattern[i] = in.coord() & 0x7FFFFFFF;
  pattern[entries] = -1;
  record.dashPattern = entries && (in.byte() & 1) ? pattern : NULL;
  in.word(); // the dash scale: figures derive their own
  BoundingBox clip = {in.coord(), in.coord(), in.coord(), in.coord()};
  clip = {clip.x0 % 64, clip.y0 % 64, clip.x1 % 64, clip.y1 % 64};

  size_t before = Pal_Mem_Test_allocatedBytes();
  Wasp_Screen *screen = NULL;
  Wasp_Path *path = NULL;
  if (Wasp_Screen_createAlphaAllocate(KeldaTest_context(), &screen, 48, 40, Pixel_Format_b5g6r5,
                                      96, 1) != 0)
    return 0;
  if (Wasp_Path_create(&path, 96 * 256) != 0) {
    Wasp_Screen_destroy(screen);
    return 0;
  }
  for (int elements = 0; in.n > 0 && elements < 32; elements++) {
    switch (in.byte() % 6) {
    case 0: Wasp_Path_moveTo(path, in.coord(), in.coord()); break;
    case 1: Wasp_Path_lineTo(path, in.coord(), in.coord()); break;
    case 2: Wasp_Path_gapTo(path, in.coord(), in.coord()); break;
    case 3: Wasp_Path_quadraticTo(path, in.coord(), in.coord(), in.coord(), in.coord()); break;
    case 4:
      Wasp_Path_bezierTo(path, in.coord(), in.coord(), in.coord(), in.coord(), in.coord(),
                         in.coord());
      break;
    default: Wasp_Path_close(path); break;
    }
  }
  Wasp_Figure fig;
  memset(&fig, 0, sizeof fig);
  fig.shapeKind = Wasp_FigureShape_Path;
  fig.shape.path.path = path;
  fig.shape.path.transform = (t.a | t.b | t.c | t.d) ? &t : NULL;
  fig.shape.path.stroke = record;
  fig.colourKind = Wasp_FigureSource_Constant;
  fig.colour.constant.format = Pixel_Format_r8g8b8x8;
  fig.colour.constant.value = 0x3366CC;
  fig.alphaKind = Wasp_FigureSource_Constant;
  fig.alpha.constant.format = 1;
  fig.alpha.constant.value = 200;
  Unidisp_WaspContext dc;
  memset(&dc, 0, sizeof dc);
  dc.screen = screen;
  dc.clip = (clip.x0 < clip.x1 && clip.y0 < clip.y1) ? &clip : NULL;
  dc.originX = (int8_t)in.byte();
  dc.originY = (int8_t)in.byte();
  for (int level = 0; level < 4; level++) {
    fig.shape.path.level = level;
    fig.shape.path.stroked = 0;
    for (int rule = 0; rule < 2; rule++) {
      fig.shape.path.fillRule = rule;
      Wasp_Figure_display(&fig, NULL, NULL, &dc);
    }
    fig.shape.path.stroked = 1;
    Wasp_Figure_display(&fig, NULL, NULL, &dc);
  }
  fig.shape.path.stroked = data[0] & 1;
  fig.shape.path.fillRule = (data[0] >> 1) & 1;
  // The mask need only cover what the drawings below can reach: the clip
  // (or the screen) less the origin, widened by the largest x offset.
  BoundingBox reach = dc.clip ? *dc.clip : BoundingBox{0, 0, 48, 40};
  reach = {reach.x0 - dc.originX - 128, reach.y0 - dc.originY, reach.x1 - dc.originX + 128,
           reach.y1 - dc.originY};
  Wasp_ClipMask *mask = NULL;
  if (Wasp_ClipMask_createFromPath(&mask, &fig, screen, (data[0] >> 2) & 6, &reach) == 0) {
    Wasp_ClipMask *scaled = NULL;
    size_t scaledSize = 0;
    int32_t sx = (int32_t)(((uint32_t)data[size - 1] << 8) + 1);
    if (Wasp_ClipMask_scale(&scaled, &scaledSize, 1 << 22, mask, sx, 0x10000 - sx) == 0) {
      Wasp_Figure m;
      memset(&m, 0, sizeof m);
      m.shapeKind = Wasp_FigureShape_ClipMask;
      m.shape.clipMask.mask = scaled;
      m.shape.clipMask.unit = 96;
      m.shape.clipMask.x = (int8_t)data[size / 2];
      m.colour = fig.colour;
      m.alpha = fig.alpha;
      Wasp_Figure_display(&m, NULL, NULL, &dc);
      m.shape.clipMask.mask = mask;
      Wasp_Figure_display(&m, NULL, NULL, &dc);
    }
    Pal_Mem_free(scaled);
  }
  Wasp_ClipMask_destroy(mask);
  Wasp_Path_destroy(path);
  Wasp_Screen_destroy(screen);
  if (Pal_Mem_Test_allocatedBytes() != before) abort();
  return 0;
}
