// Brushes: colour fills, bitmap fills and block copies through a view.
#include "libraries/display/region/brush.h"

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp_rotate.h"

// Paints boxes of a bitmap in one of three modes chosen beforehand. The setters only record a mode
// and its parameters; all pixel work happens in paint, which can be repeated with the same
// settings for many boxes. The screen and view made here are scratch objects that paint points at
// the target each time, so one brush must not paint from two threads at once. Creation stores the
// brush for the caller only when both exist.
int DispKit_Brush_create(Kelda_Context *engine, DispKit_Brush **brush) {
  *brush = nullptr;
  DispKit_Brush *b = (DispKit_Brush *)Pal_Mem_calloc(1, sizeof(DispKit_Brush));
  if (!b)
    return 1;
  b->engine = engine;
  b->alpha = 255;
  int err = Wasp_Screen_createEmpty(engine, &b->screen);
  if (!err)
    err = Wasp_Bitmap_createEmpty(&b->view);
  if (err) {
    DispKit_Brush_destroy(b);
    return err;
  }
  *brush = b;
  return 0;
}

void DispKit_Brush_destroy(DispKit_Brush *brush) {
  if (!brush)
    return;
  Wasp_Screen_destroy(brush->screen);
  Wasp_Bitmap_destroy(brush->view);
  Pal_Mem_free(brush);
}

void DispKit_Brush_setPlaneFill(DispKit_Brush *brush, uint32_t colour) {
  brush->mode = DispKit_Brush_Colour;
  brush->colour = colour;
  brush->alpha = 255;
}

void DispKit_Brush_setPlainBlend(DispKit_Brush *brush, uint32_t colour, uint32_t alpha) {
  brush->mode = DispKit_Brush_Colour;
  brush->colour = colour;
  // Only the low byte is kept, so 256 would become 0.
  brush->alpha = alpha & 0xff;
}

void DispKit_Brush_setBitmapFill(DispKit_Brush *brush, const Wasp_Bitmap *source, int32_t x,
                                 int32_t y) {
  brush->mode = DispKit_Brush_Bitmap;
  brush->source = source;
  brush->x = x;
  brush->y = y;
}

void DispKit_Brush_setBlockCopy(DispKit_Brush *brush, int32_t dx, int32_t dy) {
  brush->mode = DispKit_Brush_BlockCopy;
  brush->x = dx;
  brush->y = dy;
}

int DispKit_Brush_paint(DispKit_Brush *brush, Wasp_Bitmap *target, const BoundingBox *box) {
  switch (brush->mode) {
  case DispKit_Brush_Colour:
    // The view covers just the box, so clearing the whole screen laid over it fills the box and
    // nothing else. A view without width or height counts as painted.
    Wasp_Bitmap_alterFromBitmapSubarea(brush->view, target, box);
    if (brush->view->width <= 0 || brush->view->height <= 0)
      return 0;
    Wasp_Screen_alterBitmap(brush->engine, brush->screen, brush->view);
    return Wasp_Screen_clearRgbA(brush->screen, brush->colour, brush->alpha);
  case DispKit_Brush_Bitmap:
    Wasp_Bitmap_alterFromBitmapSubarea(brush->view, target, box);
    if (brush->view->width <= 0 || brush->view->height <= 0 || !brush->source)
      return 0;
    // Offsets are relative to the view, whose corner is the box's: with x = 30 and box x0 = 50 the
    // offset is -20, so source column 20 lands on the box's left edge.
    Wasp_Bitmap_transferOffsetRot(brush->source, brush->view, brush->x - box->x0,
                                  brush->y - box->y0);
    return 0;
  case DispKit_Brush_BlockCopy: {
    Wasp_Screen_alterBitmap(brush->engine, brush->screen, target);
    int32_t h = Wasp_Screen_getRotHeight(brush->screen);
    int32_t dx = brush->x, dy = brush->y;
    // The box is the destination, so the source is the box moved back by (dx, dy), with y flipped
    // to count upwards. With h = 100, rows 10 to 30 and dy = 5, the source rows 5 to 25 become 75
    // to 95.
    BoundingBox src = {box->x0 - dx, h - (box->y1 - dy), box->x1 - dx, h - (box->y0 - dy)};
    BoundingBox srcU, dstU;
    Wasp_Rotate_unrotateBox(&src, &srcU, target, 0);
    Wasp_Rotate_unrotateBox(box, &dstU, target, 1);
    // The destination is already unrotated here, so its flip uses the target's own height rather
    // than the rotated h.
    Wasp_Screen_blockCopy(brush->screen, &srcU, dstU.x0, target->height - dstU.y1);
    return 0;
  }
  default:
    return 0;
  }
}
