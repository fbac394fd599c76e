// The display context and the stereo-aware bitmap operations.
#include "libraries/display/context.h"

#include "libraries/display/display_slot.h"
#include "libraries/display/frame.h"
#include "libraries/display/region/brush.h"
#include "libraries/pixelcores/scalers.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/wasp_rotate.h"

// Gives an engine instance one shared display context, kept in its display slot, and paints fills,
// copies and scaled copies that may have to land once per eye. The accessors reach the context
// through this lookup, which yields null for a null engine or an empty slot, so they still answer
// before initialise and after the last finalise. The mutex covers the client buffer alone, not the
// settings or image sets. The bitmap operations do not use the context: side-by-side flags make
// them halve x and paint the left half, then the right half unless the flags name one eye.
static UnidispContext *contextOf(Kelda_Context *engine) {
  return engine ? Display_slot(engine)->display : nullptr;
}

int UnidispContext_initialise(Kelda_Context *engine) {
  if (Display_slot(engine)->display) {
    Display_slot(engine)->display->refCount++;
    return 0;
  }
  UnidispContext *c = (UnidispContext *)Pal_Mem_calloc(1, sizeof(UnidispContext));
  if (!c)
    return 1;
  c->refCount = 1;
  c->engine = engine;
  int err = Pal_Thread_mutexInit(engine, &c->bufferMutex);
  if (err) {
    Pal_Mem_free(c);
    return err;
  }
  Display_slot(engine)->display = c;
  // The slot must be filled before this call, because the update looks the context up through it
  // and would otherwise return without reading anything.
  UnidispContext_updateStereoSettings(engine);
  return 0;
}

void UnidispContext_finalise(Kelda_Context *engine) {
  UnidispContext *c = contextOf(engine);
  if (!c)
    return;
  if (--c->refCount > 0)
    return;
  UnidispFrame_destroy(c->frame);
  UnidispFrame_destroy(c->shadow);
  Pal_Thread_doMutexDestroy(&c->bufferMutex);
  Pal_Mem_free(c->buffer);
  Pal_Mem_free(c);
  Display_slot(engine)->display = nullptr;
}

void UnidispContext_updateStereoSettings(Kelda_Context *engine) {
  UnidispContext *c = contextOf(engine);
  if (!c || !engine->properties)
    return;
  c->stereoEnabled = Pal_Properties_getInt(engine, engine->properties, "Quarel_enableStereo", 0) != 0;
  if (c->stereoEnabled) {
    uint32_t mode = Pal_Properties_getInt(engine, engine->properties, "Quarel_stereoMode", 3);
    // The stored code is twice the configured mode, which places it in bits 0x1e: 5 becomes 10,
    // side by side. Values above 7 become 6, and so do negative ones, which are huge once
    // unsigned.
    c->stereoMode = mode > 7 ? 6 : (int)(2 * mode);
    c->stereoDepth = (int)Pal_Properties_getInt(engine, engine->properties, "Quarel_stereoDepth", 100);
  } else {
    c->stereoMode = 0;
    c->stereoDepth = 0;
  }
}

int UnidispContext_isStereoEnabled(Kelda_Context *engine) {
  UnidispContext *c = contextOf(engine);
  return c ? c->stereoEnabled : 0;
}
int UnidispContext_getStereoMode(Kelda_Context *engine) {
  UnidispContext *c = contextOf(engine);
  return c ? c->stereoMode : 0;
}
int UnidispContext_getStereoDepth(Kelda_Context *engine) {
  UnidispContext *c = contextOf(engine);
  return c ? c->stereoDepth : 0;
}
int UnidispContext_getStereoUseRoot(Kelda_Context *engine) {
  UnidispContext *c = contextOf(engine);
  return c ? c->stereoUseRoot : 0;
}
// Dropped silently when there is no context. The flag starts at 0 and updateStereoSettings leaves
// it alone.
void UnidispContext_setStereoUseRoot(Kelda_Context *engine, int flag) {
  UnidispContext *c = contextOf(engine);
  if (c)
    c->stereoUseRoot = flag;
}
// The set stays owned by the context: the next loadFrame or the last finalise destroys it, so the
// pointer must not be kept beyond that.
UnidispFrame *UnidispContext_getFrame(Kelda_Context *engine) {
  UnidispContext *c = contextOf(engine);
  return c ? c->frame : nullptr;
}
UnidispFrame *UnidispContext_getShadow(Kelda_Context *engine) {
  UnidispContext *c = contextOf(engine);
  return c ? c->shadow : nullptr;
}

static int loadSet(Kelda_Context *engine, UnidispFrame **field, const uint16_t *folder,
                   Semblance_Loader loader) {
  // The old set goes first and the field is cleared, so a load that fails without writing the
  // field leaves no dangling pointer for finalise to destroy again.
  UnidispFrame_destroy(*field);
  *field = nullptr;
  return UnidispFrame_loadFromFolder(engine, folder, loader, field);
}

int UnidispContext_loadFrame(Kelda_Context *engine, const uint16_t *folder, Semblance_Loader loader) {
  UnidispContext *c = contextOf(engine);
  return c ? loadSet(engine, &c->frame, folder, loader) : Error_MissingArgument;
}

int UnidispContext_loadShadow(Kelda_Context *engine, const uint16_t *folder, Semblance_Loader loader) {
  UnidispContext *c = contextOf(engine);
  return c ? loadSet(engine, &c->shadow, folder, loader) : Error_MissingArgument;
}

int UnidispContext_reserveClientBuffer(Kelda_Context *engine, uint32_t size) {
  UnidispContext *c = contextOf(engine);
  if (!c)
    return 0;
  int err = 0;
  Pal_Thread_doMutexLock(&c->bufferMutex);
  if (size == 0) {
    Pal_Mem_free(c->buffer);
    c->buffer = nullptr;
    c->bufferSize = 0;
  } else if (size > 0xFFFFFFF0u) {
    err = 1;
  } else {
    // A size of 5 becomes 8. The limit above keeps the sum from wrapping: 0xFFFFFFFF + 3 would
    // give 2 and round down to 0.
    uint32_t rounded = (size + 3) & ~3u;
    void *grown = Pal_Mem_realloc(c->buffer, rounded);
    if (grown) {
      c->buffer = grown;
      c->bufferSize = rounded;
    } else {
      err = 1;
    }
  }
  Pal_Thread_doMutexUnlock(&c->bufferMutex);
  return err;
}

void UnidispContext_claimClientBuffer(Kelda_Context *engine, void **buffer, uint32_t *size) {
  *buffer = nullptr;
  *size = 0;
  UnidispContext *c = contextOf(engine);
  if (!c)
    return;
  Pal_Thread_doMutexLock(&c->bufferMutex);
  *buffer = c->buffer;
  *size = c->bufferSize;
  // With a nonzero size the mutex stays locked on return, which keeps another thread's
  // reserveClientBuffer from moving or freeing the buffer until releaseClientBuffer. With size 0
  // the caller holds nothing and must not release.
  if (c->bufferSize == 0)
    Pal_Thread_doMutexUnlock(&c->bufferMutex);
}

void UnidispContext_releaseClientBuffer(Kelda_Context *engine) {
  UnidispContext *c = contextOf(engine);
  if (c)
    Pal_Thread_doMutexUnlock(&c->bufferMutex);
}

/* ---- stereo bitmap operations ------------------------------------------------------ */

static bool emptyBox(const BoundingBox *b) { return b->x0 >= b->x1 || b->y0 >= b->y1; }

// Result 1 is passed on through Error_setIgnoreErrOom; other paint errors end here, since the
// stereo fill and copy return nothing.
static void paintIgnoringOom(DispKit_Brush *brush, Wasp_Bitmap *target, const BoundingBox *box) {
  if (DispKit_Brush_paint(brush, target, box) == 1)
    Error_setIgnoreErrOom();
}

// Width as displayed: rotation 1 or -1 exchanges the sides, so a 480 by 640 bitmap counts as 640
// wide.
static int rotWidth(const Wasp_Bitmap *b) {
  return (b->rotation == 1 || b->rotation == -1) ? b->height : b->width;
}

void Wasp_Bitmap_fillAreaStereo(uint32_t flags, Wasp_Bitmap *bitmap, Wasp_Bitmap *second,
                                const BoundingBox *box, uint32_t colour, uint32_t alpha,
                                DispKit_Brush *brush) {
  DispKit_Brush_setPlainBlend(brush, colour, alpha);
  if ((flags & 0x1e) == UnidispContext_SideBySide) {
    // Each eye gets the box at half width. On a bitmap 800 wide, x 100 to 300 is painted at 50 to
    // 150 and again at 450 to 550. Any eye bit in 0x60 stops after the first. A box one pixel wide
    // can halve to nothing: 4 to 5 becomes 2 to 2.
    BoundingBox left = {box->x0 / 2, box->y0, box->x1 / 2, box->y1};
    if (emptyBox(&left))
      return;
    paintIgnoringOom(brush, bitmap, &left);
    if (flags & 0x60)
      return;
    int32_t half = rotWidth(bitmap) / 2;
    BoundingBox right = {left.x0 + half, left.y0, left.x1 + half, left.y1};
    paintIgnoringOom(brush, bitmap, &right);
    return;
  }
  paintIgnoringOom(brush, bitmap, box);
  if (second)
    paintIgnoringOom(brush, second, box);
}

void Wasp_Bitmap_copyAreaStereo(uint32_t flags, Wasp_Bitmap *destination, Wasp_Bitmap *second,
                                const BoundingBox *box, const BoundingBox *clip,
                                const Wasp_Bitmap *source, const Wasp_Bitmap *secondSource,
                                int32_t sourceX, int32_t sourceY, DispKit_Brush *brush) {
  BoundingBox b = *box;
  if (clip) {
    // Cutting the left or top edge moves the source start by the same amount, so the pixels that
    // remain still come from the same source positions.
    if (clip->x0 > b.x0) {
      sourceX += clip->x0 - b.x0;
      b.x0 = clip->x0;
    }
    if (clip->y0 > b.y0) {
      sourceY += clip->y0 - b.y0;
      b.y0 = clip->y0;
    }
    if (clip->x1 < b.x1)
      b.x1 = clip->x1;
    if (clip->y1 < b.y1)
      b.y1 = clip->y1;
  }
  if (emptyBox(&b))
    return;
  if ((flags & 0x1e) != UnidispContext_SideBySide) {
    DispKit_Brush_setBitmapFill(brush, source, b.x0 - sourceX, b.y0 - sourceY);
    paintIgnoringOom(brush, destination, &b);
    if (second && secondSource) {
      DispKit_Brush_setBitmapFill(brush, secondSource, b.x0 - sourceX, b.y0 - sourceY);
      paintIgnoringOom(brush, second, &b);
    }
    return;
  }
  int32_t halfSource = rotWidth(source) / 2;
  // Eye 0x40 reads from the right half of the source. With no eye bits the right pass below adds
  // that half itself: for a source 400 wide, sourceX 20 and box x0 100, h is 10, the left pass
  // starts at source column 10 and the right pass at 210.
  int32_t h = sourceX / 2 + ((flags & 0x60) == 0x40 ? halfSource : 0);
  BoundingBox left = {b.x0 / 2, b.y0, b.x1 / 2, b.y1};
  if (emptyBox(&left))
    return;
  DispKit_Brush_setBitmapFill(brush, source, left.x0 - h, b.y0 - sourceY);
  paintIgnoringOom(brush, destination, &left);
  if (flags & 0x60)
    return;
  int32_t half = rotWidth(destination) / 2;
  BoundingBox right = {left.x0 + half, left.y0, left.x1 + half, left.y1};
  DispKit_Brush_setBitmapFill(brush, source, right.x0 - halfSource - h, b.y0 - sourceY);
  paintIgnoringOom(brush, destination, &right);
}

void Wasp_Bitmap_copyAreaScaledStereo(Kelda_Context *engine, uint32_t destinationFlags,
                                      uint32_t sourceFlags, Wasp_Bitmap *destination,
                                      Wasp_Bitmap *second, const BoundingBox *box,
                                      const BoundingBox *clip, const Wasp_Bitmap *source,
                                      const Wasp_Bitmap *secondSource,
                                      const BoundingBox *subArea, int rotation, int quality,
                                      Wasp_Bitmap *scratch1, Wasp_Bitmap *scratch2) {
  if ((destinationFlags & 0x1e) != UnidispContext_SideBySide) {
    BoundingBox c = *box;
    if (clip)
      BoundingBox_intersect(&c, clip);
    if (emptyBox(&c))
      return;
    const Wasp_Bitmap *src = source;
    // The source is narrowed through scratch1 only if the sub-area is smaller than the displayed
    // bitmap; the sides are exchanged for rotation 1 and -1, as in rotWidth.
    if (subArea && (subArea->x1 - subArea->x0 < rotWidth(source) ||
                    subArea->y1 - subArea->y0 <
                        ((source->rotation == 1 || source->rotation == -1) ? source->width
                                                                           : source->height))) {
      Wasp_Bitmap_alterFromBitmapSubarea(scratch1, source, subArea);
      src = scratch1;
    }
    Wasp_Bitmap_alterFromBitmapSubarea(scratch2, destination, &c);
    const int32_t X0 = box->x0, Y0 = box->y0, X1 = box->x1, Y1 = box->y1;
    int err;
    // Restates the box size and the clipped offset in the destination's unrotated axes. For a 100
    // by 50 box with c at x 10 to 40, y 5 to 20, rotation 1 gives w 50, h 100, x 5, y 60.
    if (rotation == -1) {
      int32_t w = X1 - X0, h = Y1 - Y0, x = c.x0 - X0, y = c.y0 - Y0;
      switch (scratch2->rotation) {
      case 1: w = Y1 - Y0; h = X1 - X0; x = c.y0 - Y0; y = X1 - c.x1; break;
      case 2: x = X1 - c.x1; y = Y1 - c.y1; break;
      case -1: w = Y1 - Y0; h = X1 - X0; x = Y1 - c.y1; y = c.x0 - X0; break;
      default: break;
      }
      err = Wasp_Bitmap_scale(engine, src, w, h, scratch2, x, y, quality);
    } else {
      err = Wasp_Bitmap_scaleRot(engine, src, X1 - X0, Y1 - Y0, scratch2, c.x0 - X0, c.y0 - Y0,
                                 (uint32_t)rotation);
    }
    if (err == 1)
      Error_setIgnoreErrOom();
    // The second bitmap is done by one nested call with no second of its own, so it goes no
    // deeper. Both scratch bitmaps are free for reuse by then.
    if (second && secondSource)
      Wasp_Bitmap_copyAreaScaledStereo(engine, destinationFlags, sourceFlags, second, nullptr,
                                       box, clip, secondSource, nullptr, subArea, rotation,
                                       quality, scratch1, scratch2);
    return;
  }
  BoundingBox left = {box->x0 / 2, box->y0, box->x1 / 2, box->y1};
  BoundingBox halfClip, sub;
  if (clip)
    halfClip = {clip->x0 / 2, clip->y0, clip->x1 / 2, clip->y1};
  bool sourceSbs = (sourceFlags & 0x1e) == UnidispContext_SideBySide;
  int32_t halfSource = rotWidth(source) / 2;
  if (subArea) {
    sub = *subArea;
    // Only a side-by-side source has its sub-area halved. With any other source both eyes read the
    // same sub-area.
    if (sourceSbs) {
      sub.x0 /= 2;
      sub.x1 /= 2;
      if ((destinationFlags & 0x60) == 0x40) {
        sub.x0 += halfSource;
        sub.x1 += halfSource;
      }
    }
  }
  if (left.x0 >= left.x1 || (clip && halfClip.x0 >= halfClip.x1) || (subArea && sub.x0 >= sub.x1))
    return;
  // Flags of 0 send the nested call down the plain path, which also handles clipping and boxes
  // that are empty in y.
  Wasp_Bitmap_copyAreaScaledStereo(engine, 0, 0, destination, nullptr, &left,
                                   clip ? &halfClip : nullptr, source, nullptr,
                                   subArea ? &sub : nullptr, rotation, quality, scratch1, scratch2);
  if (destinationFlags & 0x60)
    return;
  int32_t half = rotWidth(destination) / 2;
  left.x0 += half;
  left.x1 += half;
  if (clip) {
    halfClip.x0 += half;
    halfClip.x1 += half;
  }
  // For a side-by-side source 400 wide, a sub-area at x 40 to 80 is read at 20 to 40 for the left
  // eye and 220 to 240 for the right. The clip has to move along with the box, or it would cut the
  // right half away.
  if (subArea && sourceSbs) {
    sub.x0 += halfSource;
    sub.x1 += halfSource;
  }
  Wasp_Bitmap_copyAreaScaledStereo(engine, 0, 0, destination, nullptr, &left,
                                   clip ? &halfClip : nullptr, source, nullptr,
                                   subArea ? &sub : nullptr, rotation, quality, scratch1, scratch2);
}
