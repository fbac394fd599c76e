// The opaque cache of the default manager: sizing, centring, rendering
// into it, drawing it (copied or scaled) as the background of a render, and
// the "unidisp.man-cache" operations.
#include "libraries/display/clientdb.h"
#include "libraries/display/context.h"
#include "libraries/display/manager_default_internal.h"
#include "libraries/display/region/brush.h"
#include "libraries/display/region/region.h"
#include "libraries/gpu/gpu.h"
#include "libraries/pixelcores/scalers.h"
#include "libraries/platform/error.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/rasteriser/wasp_rotate.h"

// Keeps an off-screen image of the opaque children in step with the manager and paints it as the
// background of a render. Nearly all drawing into the image runs through renderCacheBox in cache
// coordinates; centre is where the image is moved, and resizing, mode changes and most pans end
// there. The cacheOrigin ties the two coordinate systems together, so whoever changes it must also
// move or redraw the pixels. Changes go into the image first and are pushed to the parent
// afterwards, so that the repaint finds current pixels. A null cacheBitmap means there is no
// cache, and most operations then do nothing.
typedef UnidispManagerDefault M;

static int width(const BoundingBox *b) { return b->x1 - b->x0; }
static int height(const BoundingBox *b) { return b->y1 - b->y0; }

static void uploadWhole(M *m) {
  if (!m->cacheBitmap || !Gpu_SingleImage_isEnabled())
    return;
  Wasp_Bitmap *b = m->cacheBitmap;
  Gpu_SingleImage_updateImage((const uint16_t *)b->pixels, b->width, b->height, b->stride, 0, 0,
                              b->width, b->height);
}

// The upload comes first, then the view's pan and zoom are reset: the new image already has the
// children at their new places, so a pan left in the view would shift them twice.
static void redrawView(M *m) {
  uploadWhole(m);
  Gpu_SingleImage_resetPanAndZoom();
  Gpu_SingleImage_render();
}

// Both pointers go back to null because the rest of the code tests them to learn whether a cache
// exists.
void MgrDef_cacheFree(M *m) {
  Wasp_Screen_destroy(m->cacheScreen);
  Wasp_Bitmap_destroy(m->cacheBitmap);
  m->cacheScreen = nullptr;
  m->cacheBitmap = nullptr;
}

/* ---- rendering into the cache ---------------------------------------------------------- */

static int renderPart(M *m, const BoundingBox *box) {
  if (MgrDef_isEmpty(box))
    return 0;
  return MgrDef_renderArea(m, m->cacheDc, m->cacheScreen, &m->cacheOrigin, box, nullptr, nullptr,
                           255, MgrDef_Opaque);
}

// A box in cache coordinates. With a hint, the part under the extent first.
static int renderCacheBox(M *m, const BoundingBox *box, void *hint) {
  if (!m->cacheBitmap)
    return 0;
  BoundingBox e = MgrDef_moved(&m->extent, m->cacheOrigin.x, m->cacheOrigin.y);
  BoundingBox vis = *box;
  BoundingBox_intersect(&vis, &e);
  // Splitting pays only when there is a visible part to put first and the cache reaches beyond the
  // extent in at least one direction; otherwise one pass does it all.
  if (!hint || MgrDef_isEmpty(&vis) ||
      (width(&m->extent) >= width(&m->cacheBox) && height(&m->extent) >= height(&m->cacheBox)))
    return renderPart(m, box);
  // Fuzzy redraws are held back for the visible part only, and the setting is taken off again
  // before an error can end the work.
  Unidisp_WaspContext_setSuppressFuzzyRedraw(m->cacheDc, 1);
  int err = renderPart(m, &vis);
  Unidisp_WaspContext_setSuppressFuzzyRedraw(m->cacheDc, 0);
  // The rest of the box as four pieces that don't overlap. With box 0,0,100,100 and vis
  // 20,30,80,70 they are 0,0,100,30 above, 0,70,100,100 below, 0,30,20,70 left and 80,30,100,70
  // right. Pieces may be empty; renderPart skips those.
  const BoundingBox parts[4] = {{box->x0, box->y0, box->x1, vis.y0},
                                {box->x0, vis.y1, box->x1, box->y1},
                                {box->x0, vis.y0, vis.x0, vis.y1},
                                {vis.x1, vis.y0, box->x1, vis.y1}};
  for (int i = 0; i < 4 && !err; i++)
    err = renderPart(m, &parts[i]);
  return err;
}

void MgrDef_cacheRenderAll(M *m, DispKit_RegionList *list, void *hint) {
  if (!MgrDef_cacheActive(m) || !list)
    return;
  for (DispKit_RegionNode *n = list->first; n; n = n->next) {
    BoundingBox c = MgrDef_moved(&n->box, m->cacheOrigin.x, m->cacheOrigin.y);
    Error_signalOomIfOom(renderCacheBox(m, &c, hint));
    // In mode 2 nothing is uploaded here; the upload comes with redrawView when centre next shifts
    // or redraws the image.
    if (m->mode != 2)
      uploadWhole(m);
  }
}

void MgrDef_cacheRenderAllBox(M *m, const BoundingBox *box) {
  if (!MgrDef_cacheActive(m) || MgrDef_isEmpty(box))
    return;
  // The cache's frame in manager coordinates. Clipping has to come before the move, since
  // MgrDef_moved leaves a max box unmoved and it would never reach cache coordinates.
  BoundingBox frame = MgrDef_moved(&m->cacheBox, -m->cacheOrigin.x, -m->cacheOrigin.y);
  BoundingBox b = *box;
  BoundingBox_intersect(&b, &frame);
  BoundingBox c = MgrDef_moved(&b, m->cacheOrigin.x, m->cacheOrigin.y);
  Error_signalOomIfOom(renderCacheBox(m, &c, nullptr));
  if (m->mode != 2)
    uploadWhole(m);
}

void MgrDef_cacheRenderClient(M *m, UnidispClientRec *rec, void *data, DispKit_RegionList *list) {
  if (!MgrDef_cacheActive(m) || !list || MgrDef_isTransparent(rec))
    return;
  for (DispKit_RegionNode *n = list->first; n; n = n->next) {
    // Drawing starts at this client and takes in the opaque ones above it, so a change below
    // another child doesn't paint over that child.
    BoundingBox c = MgrDef_moved(&n->box, m->cacheOrigin.x, m->cacheOrigin.y);
    Error_signalOomIfOom(MgrDef_renderArea(m, m->cacheDc, m->cacheScreen, &m->cacheOrigin, &c, rec,
                                           data, 255, MgrDef_FromTarget));
    if (m->mode != 2)
      uploadWhole(m);
  }
}

void MgrDef_repaintBox(M *m, const BoundingBox *box) {
  if (MgrDef_isEmpty(box))
    return;
  // The cache is brought up to date before the push, because the repaint the push leads to may
  // take its background from the cache.
  MgrDef_cacheRenderAllBox(m, box);
  MgrDef_pushBox(m, box);
}

static void pushExtent(M *m) {
  if (!MgrDef_isEmpty(&m->extent))
    MgrDef_pushBox(m, &m->extent);
}

/* ---- centring and sizing --------------------------------------------------------------- */

static int centre(M *m, int full, void *hint) {
  if (!m->cacheEnabled)
    return 0;
  const BoundingBox *e = &m->extent, *k = &m->cacheBox;
  // Puts the extent in the middle of the cache. With a cache 300 wide and an extent from x 100 to
  // 300, the origin is (300 - 200) / 2 - 100 = -50, so the extent's left edge lands at cache x 50.
  Point o = {(width(k) - width(e)) / 2 - e->x0, (height(k) - height(e)) / 2 - e->y0};
  Point old = m->cacheOrigin;
  // A full render that was put off earlier is made up for now, even if the caller asked only for a
  // shift.
  full = full || m->cacheStale;
  if (o.x == old.x && o.y == old.y && !full)
    return 0;
  m->cacheOrigin = o;
  // The new origin is kept although nothing is drawn. A full render that was due is remembered in
  // cacheStale; without a bitmap nothing is owed, as cacheResize asks for a full render of each
  // new one.
  if (MgrDef_isEmpty(e) || !m->cacheBitmap) {
    m->cacheStale = full && m->cacheBitmap;
    return 0;
  }
  m->cacheStale = 0;
  int err = 0;
  if (full) {
    err = renderCacheBox(m, k, hint);
  } else {
    // Shift the pixels that stay valid and render only what the shift uncovers. If x grows by 10
    // in a cache 300 wide, s covers 10 to 300 and the uncovered side is 0 to 10.
    int ddx = o.x - old.x, ddy = o.y - old.y;
    BoundingBox s = MgrDef_moved(k, ddx, ddy);
    BoundingBox_intersect(&s, k);
    if (MgrDef_isEmpty(&s)) {
      // Nothing survives the shift. An empty box in the top left corner skips the side and makes
      // the strip below cover the whole cache.
      s = {k->x0, k->y0, k->x0, k->y0};
    } else {
      DispKit_Brush_setBlockCopy(m->brush, ddx, ddy);
      Error_signalOomIfOom(DispKit_Brush_paint(m->brush, m->cacheBitmap, &s));
    }
    if (s.y1 > s.y0) {
      // A shift uncovers at most one side, left or right. It is limited to the rows of s, as the
      // strip above or below takes the full width and with it the corner.
      BoundingBox side = {0, 0, 0, 0};
      if (s.x0 > k->x0)
        side = {k->x0, s.y0, s.x0, s.y1};
      else if (s.x1 < k->x1)
        side = {s.x1, s.y0, k->x1, s.y1};
      err = renderCacheBox(m, &side, hint);
    }
    BoundingBox strip = {0, 0, 0, 0};
    if (s.y0 > k->y0)
      strip = {k->x0, k->y0, k->x1, s.y0};
    else if (s.y1 < k->y1)
      strip = {k->x0, s.y1, k->x1, k->y1};
    if (!err)
      err = renderCacheBox(m, &strip, hint);
  }
  if (Gpu_SingleImage_isEnabled())
    redrawView(m);
  return err;
}

int MgrDef_cacheResize(M *m) {
  if (!m->cacheEnabled)
    return 0;
  // Rotation 0 and resolution 90 apply when the parent doesn't answer the query.
  int rotation = 0, resolution = 90;
  IUnidispManMain *mm =
      m->parent ? (IUnidispManMain *)UnidispClient_queryInterface(m->parent, iidUnidispManMain)
                : nullptr;
  if (mm) {
    rotation = IUnidispManMain_getRotation(mm);
    resolution = IUnidispManMain_getResolution(mm);
  }
  int w, h;
  bool odd = rotation == 1 || rotation == -1;
  // A requested size counts only when both numbers are set, and is taken as the bitmap's own width
  // and height without a swap.
  if (m->requestedWidth && m->requestedHeight) {
    w = m->requestedWidth;
    h = m->requestedHeight;
  } else {
    // The bitmap is stored unrotated, so a quarter turn swaps the sides: an extent of 480 by 800
    // at rotation 1 asks for 800 by 480.
    w = odd ? height(&m->extent) : width(&m->extent);
    h = odd ? width(&m->extent) : height(&m->extent);
  }
  int changed = 0;
  if (m->cacheBitmap && m->cacheBitmap->width == w && m->cacheBitmap->height == h) {
    // Compared before the new values are written below. At the same size the pixels are kept, and
    // centre redraws everything only if rotation or resolution differs.
    changed = m->cacheBitmap->rotation != rotation || m->cacheBitmap->resolution != resolution;
    m->cacheBitmap->resolution = resolution;
    Wasp_Bitmap_setRotation(m->cacheBitmap, rotation);
    Wasp_Screen_setResolution(m->cacheScreen, resolution);
    Wasp_Screen_setRotation(m->cacheScreen, rotation);
  } else {
    // The old image goes before the new one is made, so the two never take memory together; if
    // creation fails, the manager is left without a cache.
    MgrDef_cacheFree(m);
    changed = 1;
    if (w > 0 && h > 0) {
      int err = Wasp_Bitmap_createRot(&m->cacheBitmap, w, h, Pixel_Format_b5g6r5, resolution,
                                      rotation);
      if (!err) {
        err = Wasp_Screen_createBitmap(m->engine, &m->cacheScreen, m->cacheBitmap);
        if (err) {
          Wasp_Bitmap_destroy(m->cacheBitmap);
          m->cacheBitmap = nullptr;
        }
      }
      if (err)
        return err;
      int stereo = Wasp_Screen_setStereo(m->cacheScreen,
                                         (uint32_t)UnidispContext_getStereoMode(m->engine));
      // A failed stereo setup is fatal to the cache only while stereo is enabled; otherwise just
      // running out of memory is signalled and the cache is used.
      if (stereo && UnidispContext_isStereoEnabled(m->engine)) {
        MgrDef_cacheFree(m);
        return stereo;
      }
      Error_signalOomIfOom(stereo);
    }
  }
  int rw, rh;
  Wasp_Rotate_rotateDims(rotation, w, h, &rw, &rh);
  m->cacheBox = {0, 0, w > 0 && h > 0 ? rw : 0, w > 0 && h > 0 ? rh : 0};
  return centre(m, changed, nullptr);
}

/* ---- drawing the cache as background --------------------------------------------------- */

// Fills box (rotated, y down) of the screen with colour at alpha 255.
static void clearArea(Wasp_Screen *screen, const BoundingBox *box, uint32_t colour) {
  BoundingBox up;
  Wasp_Rotate_displayBoxToScreenUp(box, &up, screen);
  Error_signalOomIfOom(Wasp_Screen_clearRect(screen, Pixel_Format_r8g8b8x8, colour, 255, &up));
}

// Rounds a 16.16 product to the nearest integer, halves upwards: 0x18000 (1.5) gives 2 and -0x8000
// (-0.5) gives 0. Callers multiply in 64 bits because scale times pixels can exceed 32.
static int32_t round1616(int64_t v) { return (int32_t)((v + 0x8000) >> 16); }

int MgrDef_drawCacheBackground(M *m, Wasp_Screen *screen, const Point *origin,
                               const BoundingBox *area) {
  if (!m->cacheBitmap)
    return 0;
  Wasp_Bitmap *target = Wasp_Screen_getAsBitmap(screen);
  const Wasp_Transform *t = &m->transform;
  // Only the scale decides here: at 1.0 on both axes tx and ty have no effect and the image is
  // copied.
  if (t->a == 0x10000 && t->d == 0x10000) {
    // The brush paints the colour bitmap alone, so the clear beforehand sets the alpha of the area
    // to 255.
    if (Wasp_Screen_getAsAlphaBitmap(screen))
      clearArea(screen, area, 0);
    // A manager point p lies at p + cacheOrigin in the cache and at p + origin on the screen; the
    // difference of the two origins places the image.
    DispKit_Brush_setBitmapFill(m->brush, m->cacheBitmap, origin->x - m->cacheOrigin.x,
                                origin->y - m->cacheOrigin.y);
    return DispKit_Brush_paint(m->brush, target, area);
  }
  // The scaled image may not cover the area, so the background colour goes down first and shows
  // around it.
  clearArea(screen, area, m->background);
  int32_t W = Wasp_Bitmap_getRotWidth(m->cacheBitmap), H = Wasp_Bitmap_getRotHeight(m->cacheBitmap);
  int32_t w = round1616((int64_t)t->a * W), h = round1616((int64_t)t->d * H);
  if (w < 1 || h < 1)
    return 0;
  // The margin by which the cache reaches beyond the extent on each side.
  int32_t mx = (W - width(&m->extent)) / 2, my = (H - height(&m->extent)) / 2;
  // Scales about the point (tx, ty), which stays in place. With origin 0, margin 50, tx 100 and
  // scale 0.5, x0 is 100 - 75 = 25; cache column 150, which lay at 100 unscaled, lands at 25 + 75
  // = 100 again.
  int32_t x0 = origin->x + t->tx - round1616((int64_t)t->a * (mx + t->tx));
  int32_t y0 = origin->y + t->ty - round1616((int64_t)t->d * (my + t->ty));
  int32_t x1 = x0 + w, y1 = y0 + h;
  BoundingBox clip = *area;
  BoundingBox image = {x0, y0, x1, y1};
  BoundingBox_intersect(&clip, &image);
  if (MgrDef_isEmpty(&clip))
    return 0;
  Wasp_Bitmap *view = nullptr;
  int err = Wasp_Bitmap_createEmpty(&view);
  if (err)
    return err;
  // The view covers just the clipped part of the target, so the scaler writes there and nowhere
  // else.
  Wasp_Bitmap_alterFromBitmapSubarea(view, target, &clip);
  int32_t sw = w, sh = h, ox, oy;
  // The scaler works in stored pixel order, so the scaled size and the offset into it are turned
  // back. Where a stored axis runs against the rotated one, the offset is measured from the far
  // edge: at rotation 1, an image ending at x 150 with a clip ending at 120 gives oy 30.
  switch (Wasp_Screen_getRotation(screen)) {
  case 1:
    sw = h, sh = w, ox = clip.y0 - y0, oy = x1 - clip.x1;
    break;
  case 2:
  case -2:
    ox = x1 - clip.x1, oy = y1 - clip.y1;
    break;
  case -1:
    sw = h, sh = w, ox = y1 - clip.y1, oy = clip.x0 - x0;
    break;
  default:
    ox = clip.x0 - x0, oy = clip.y0 - y0;
    break;
  }
  if (view->width > 0 && view->height > 0)
    err = Wasp_Bitmap_scale(m->engine, m->cacheBitmap, sw, sh, view, ox, oy, 0);
  Wasp_Bitmap_destroy(view);
  return err;
}

/* ---- "unidisp.man-cache" --------------------------------------------------------------- */

static int setSize(void *object, int w, int h) {
  M *m = (M *)object;
  if (w == m->requestedWidth && h == m->requestedHeight)
    return 0;
  m->requestedWidth = w;
  m->requestedHeight = h;
  int err = MgrDef_cacheResize(m);
  if (!err)
    pushExtent(m);
  return err;
}

// In mode 4 cache and manager coordinates are the same. The bitmap keeps its size; only the box in
// use changes.
static void extentSizedBox(M *m) {
  m->cacheBox = {0, 0, width(&m->extent), height(&m->extent)};
  m->cacheOrigin = {0, 0};
}

static int setMode(void *object, int mode, void *hint) {
  M *m = (M *)object;
  // Mode 0 is turned down without an error while the single GPU image is in use.
  if (mode == m->mode || (mode == 0 && Gpu_SingleImage_isEnabled()))
    return 0;
  int old = m->mode;
  m->mode = mode;
  int err = 0;
  // After modes 0 and 3 the pixels are not relied on: everything is redrawn, even if the origin is
  // already right.
  if (old == 0 || old == 3) {
    err = centre(m, 1, hint);
    if (err)
      return err;
    if (old == 3 || hint)
      pushExtent(m);
  } else if (old == 2 && mode == 1) {
    // Mode 2 kept its pixels matched to the origin through every pan, so a shift to the middle is
    // enough.
    return centre(m, 0, hint);
  } else if (old == 4) {
    // Mode 4 had cut the box down to the extent; the whole bitmap has to be back in use before
    // centring.
    if (m->cacheBitmap) {
      int32_t rw = Wasp_Bitmap_getRotWidth(m->cacheBitmap);
      int32_t rh = Wasp_Bitmap_getRotHeight(m->cacheBitmap);
      m->cacheBox = {0, 0, rw, rh};
    }
    err = centre(m, 1, hint);
    pushExtent(m);
  }
  if (mode == 4) {
    // The image moves to origin (0, 0): draw it there again.
    Point was = m->cacheOrigin;
    BoundingBox box = m->cacheBox;
    extentSizedBox(m);
    if (!err && (was.x != 0 || was.y != 0 || !BoundingBox_eq(&box, &m->cacheBox))) {
      err = renderCacheBox(m, &m->cacheBox, hint);
      pushExtent(m);
    }
  }
  return err;
}

static int getMode(void *object) { return ((M *)object)->mode; }

static int panAll(void *object, int dx, int dy) {
  M *m = (M *)object;
  if (dx == 0 && dy == 0)
    return 0;
  int view = Gpu_SingleImage_isEnabled();
  // The GPU view follows the pan at once, before the slower work on the children and the cache.
  if (view) {
    Gpu_SingleImage_pan(dx, dy);
    Gpu_SingleImage_render();
  }
  int count = UnidispClientDB_count(m->db);
  for (int i = 0; i < count; i++) {
    UnidispClientRec *rec = UnidispClientDB_item(m->db, i);
    // The base client and transparent children stay where they are.
    if (rec->client != m->baseClient && !MgrDef_isTransparent(rec)) {
      UnidispClientRec_pan(rec, dx, dy);
      UnidispClientDB_invalidateModel(rec);
    }
  }
  int err = 0;
  if (m->mode == 2) {
    // Taking the pan off the origin keeps the pixels valid without a copy: a child at 100 with
    // origin 50 sits at cache x 150, and after a pan by 10 it is 110 + 40 = 150 still.
    m->cacheOrigin = {m->cacheOrigin.x - dx, m->cacheOrigin.y - dy};
    if (!view) {
      BoundingBox frame = MgrDef_moved(&m->cacheBox, -m->cacheOrigin.x, -m->cacheOrigin.y);
      BoundingBox meet = frame;
      BoundingBox_intersect(&meet, &m->extent);
      if (BoundingBox_isBoxInside(&frame, &m->extent)) {
        pushExtent(m);
        return 0;
      }
      // With no overlap left between cache and extent, the cache is rendered in full; otherwise
      // centre reuses what it can.
      err = centre(m, MgrDef_isEmpty(&meet), nullptr);
    }
  } else if (m->mode == 1) {
    // The cached pixels moved with the children: follow them, then shift
    // the image back into the middle.
    m->cacheOrigin = {m->cacheOrigin.x - dx, m->cacheOrigin.y - dy};
    err = centre(m, 0, nullptr);
  } else if (m->mode == 4 && m->cacheBitmap) {
    // The cache sits at a fixed origin: its image is stale after the pan.
    err = renderCacheBox(m, &m->cacheBox, nullptr);
  }
  if (!err)
    pushExtent(m);
  return err;
}

static int setTransform(void *object, const Wasp_Transform *transform, uint32_t background,
                        int gesture) {
  M *m = (M *)object;
  const Wasp_Transform *t = &m->transform;
  if (t->a == transform->a && t->b == transform->b && t->c == transform->c &&
      t->d == transform->d && t->tx == transform->tx && t->ty == transform->ty &&
      m->background == background)
    return 0;
  m->transform = *transform;
  m->background = background;
  // The new transform must be stored before this, as the repaint reads it.
  pushExtent(m);
  // During a gesture the GPU view's zoom is left alone; it is set once a transform arrives with
  // gesture 0.
  if (!gesture && Gpu_SingleImage_isEnabled()) {
    Gpu_SingleImage_setZoom(transform->a, transform->tx, transform->ty);
    Gpu_SingleImage_render();
  }
  return 0;
}

static int redraw(void *object) {
  M *m = (M *)object;
  if (Gpu_SingleImage_isEnabled())
    redrawView(m);
  return 0;
}

static int refresh(void *object) {
  M *m = (M *)object;
  if (!m->cacheScreen)
    return 0;
  Error_signalOomIfOom(
      Wasp_Screen_setStereo(m->cacheScreen, (uint32_t)UnidispContext_getStereoMode(m->engine)));
  // Everything is redrawn because the pixels may have been made under another stereo mode.
  int err = renderCacheBox(m, &m->cacheBox, nullptr);
  pushExtent(m);
  return err;
}

// The entries are positional and must keep the order of IUnidispManCache.
void MgrDef_cacheInitRecord(M *m, int enabled) {
  m->cache = {enabled ? m : nullptr, setSize, setMode, getMode, panAll, setTransform, redraw,
              refresh, MgrDef_beginScroll, MgrDef_endScroll};
}
