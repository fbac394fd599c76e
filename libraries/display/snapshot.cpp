// Snapshots of clients into bitmaps and GPU textures.
#include "libraries/display/snapshot.h"

#include <stdint.h>

#include "libraries/display/clientdb.h"
#include "libraries/display/display.h"
#include "libraries/gpu/gpu.h"
#include "libraries/platform/error.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/rasteriser/wasp_rotate.h"

// Draws display clients into bitmaps, and wraps such bitmaps as GPU textures and models. One path
// renders a client into a colour bitmap with an optional 8-bit mask and drops the mask when it
// turns out fully opaque. The GPU path cuts the client's area to what a texture and a 16.16 move
// can hold, snapshots it upright at full opacity, and leaves place, turn and opacity to the
// model's transform and setup. The resulting texture and vertex buffer are kept with the client's
// database record and reused while they are marked valid and still cached. Walking a database
// sends each client in view down this path or to its own GPU interface.
int Unidisp_isMaskNeeded(const Wasp_Bitmap *alpha) {
  if (!alpha || alpha->width <= 0 || alpha->height <= 0)
    return 0;
  int w = alpha->width, h = alpha->height;
  const uint8_t *first = Wasp_Bitmap_pixelAt(alpha, 0, 0);
  const uint8_t *last = Wasp_Bitmap_pixelAt(alpha, 0, h - 1);
  // The four corners are tried first because they often settle the matter without a full scan, for
  // instance with rounded shapes.
  if (first[0] < 255 || first[w - 1] < 255 || last[0] < 255 || last[w - 1] < 255)
    return 1;
  for (int y = 0; y < h; y++) {
    const uint8_t *p = Wasp_Bitmap_pixelAt(alpha, 0, y), *end = p + w;
    // Steps byte by byte to a 4-byte boundary so that the word reads below are aligned. For a row
    // of 10 pixels starting one byte before a boundary, this takes 1 byte, the word loop 8 and the
    // last loop 1.
    while (p < end && ((uintptr_t)p & 3))
      if (*p++ < 255)
        return 1;
    for (; end - p >= 4; p += 4)
      if (*(const uint32_t *)p != 0xffffffffu)
        return 1;
    while (p < end)
      if (*p++ < 255)
        return 1;
  }
  return 0;
}

// Keeps *bitmap when it has this size, format and resolution; otherwise
// replaces it with a new one.
static int fit(Wasp_Bitmap **bitmap, int w, int h, int format, int resolution) {
  Wasp_Bitmap *b = *bitmap;
  if (b && b->width == w && b->height == h && b->format == format && b->resolution == resolution)
    return 0;
  // The old bitmap goes before the new one is made, and the pointer is cleared in between so that
  // a failed creation cannot leave it pointing at freed memory.
  Wasp_Bitmap_destroy(b);
  *bitmap = nullptr;
  return Wasp_Bitmap_create(bitmap, w, h, format, resolution);
}

// The box is measured from the top left corner of the client's own area. *colour and *alpha must
// be null or hold a bitmap that may be replaced, since they are reused or destroyed. On success a
// null *alpha means the picture is opaque. A null colour pointer or a client that cannot be
// displayed gives 8 and leaves the bitmaps alone; an error after that point destroys both and
// clears the pointers.
int UnidispClient_snapshot(Kelda_Context *engine, UnidispClient *client, const BoundingBox *box,
                           Wasp_Bitmap **colour, Wasp_Bitmap **alpha) {
  if (!colour)
    return 8;
  // The display's resolution, through the client's manager.
  IUnidispChangeMan *cm =
      (IUnidispChangeMan *)UnidispClient_queryInterface(client, iidUnidispChangeMan);
  UnidispClient *manager = cm ? IUnidispChangeMan_getManager(cm) : UnidispRefMan_getManager(client);
  IUnidispManMain *mm =
      manager ? (IUnidispManMain *)UnidispClient_queryInterface(manager, iidUnidispManMain)
              : nullptr;
  // A client whose manager is missing, or has no main interface to ask, is drawn at 96.
  int resolution = mm ? IUnidispManMain_getResolution(mm) : 96;
  IUnidispDisplayable *d =
      (IUnidispDisplayable *)UnidispClient_queryInterface(client, iidUnidispDisplayable);
  if (!d)
    return 8;
  Unidisp_WaspContext *dc = Unidisp_WaspContext_create();
  if (!dc)
    return 1;
  int w = box->x1 - box->x0, h = box->y1 - box->y0;
  Wasp_Screen *screen = nullptr;
  int err = fit(colour, w, h, Pixel_Format_b5g6r5, resolution);
  // A mask is made only if the caller wants one and the client says it is transparent.
  int masked = alpha && UnidispClient_isTransparent(client);
  if (!err && masked)
    err = fit(alpha, w, h, Pixel_Format_g8, resolution);
  // A mask left from an earlier snapshot would be wrong for a client that is now opaque, so it is
  // removed.
  if (!err && alpha && !masked) {
    Wasp_Bitmap_destroy(*alpha);
    *alpha = nullptr;
  }
  if (!err)
    err = masked ? Wasp_Screen_createBitmapAlpha(engine, &screen, *colour, *alpha)
                 : Wasp_Screen_createBitmap(engine, &screen, *colour);
  // The mask starts at 0 so that pixels the client does not draw stay transparent.
  if (!err && masked)
    err = Wasp_Screen_clearAlpha(screen, Pixel_Format_r8g8b8x8, 0, 0);
  if (!err) {
    Point origin;
    BoundingBox area;
    UnidispClient_getFullExtent(client, &origin, &area);
    // Shifts the client so that the corner of box lands on pixel 0,0. With area.x0 at 100 and
    // box->x0 at 20, dx is -120 and the area starts at -20, so bitmap column 0 shows the client's
    // column 20.
    int dx = -area.x0 - box->x0, dy = -area.y0 - box->y0;
    Point o = {origin.x + dx, origin.y + dy};
    BoundingBox a = {area.x0 + dx, area.y0 + dy, area.x1 + dx, area.y1 + dy};
    BoundingBox clip = {0, 0, w, h};
    err = UnidispClient_render(client, dc, screen, &o, &a, &clip, nullptr, 255);
  }
  // The screen draws into the bitmaps, so it is released before they may be destroyed below.
  Wasp_Screen_destroy(screen);
  Unidisp_WaspContext_destroy(dc);
  if (err) {
    Wasp_Bitmap_destroy(*colour);
    *colour = nullptr;
    if (alpha) {
      Wasp_Bitmap_destroy(*alpha);
      *alpha = nullptr;
    }
    return err;
  }
  // A transparent client may still have covered every pixel; its mask then says nothing and is
  // dropped.
  if (alpha && *alpha && !Unidisp_isMaskNeeded(*alpha)) {
    Wasp_Bitmap_destroy(*alpha);
    *alpha = nullptr;
  }
  return 0;
}

static int fitRot(Wasp_Bitmap **bitmap, int w, int h, int format, int resolution, int rotation) {
  Wasp_Bitmap *b = *bitmap;
  if (b && b->width == w && b->height == h && b->rotation == rotation)
    return 0;
  Wasp_Bitmap_destroy(b);
  *bitmap = nullptr;
  return Wasp_Bitmap_createRot(bitmap, w, h, format, resolution, rotation);
}

// With useGiven set, the caller's bitmaps are drawn into as they are and width and height give the
// area. Otherwise they are first fitted to the size and rotation. A mask is used when both alpha
// and *alpha are non-null.
int Unidisp_snapshotDisplayable(Kelda_Context *engine, Unidisp_WaspContext *dc, int rotation,
                                int format, int resolution, const Point *origin, int width,
                                int height, IUnidispDisplayable *displayable, int opacity,
                                Wasp_Bitmap **colour, Wasp_Bitmap **alpha, int useGiven) {
  if (!colour)
    return 8;
  int err = 0;
  if (!useGiven) {
    err = fitRot(colour, width, height, format, resolution, rotation);
    if (!err && alpha)
      err = fitRot(alpha, width, height, Pixel_Format_g8, resolution, rotation);
  }
  Wasp_Screen *screen = nullptr;
  if (!err)
    err = alpha && *alpha ? Wasp_Screen_createBitmapAlpha(engine, &screen, *colour, *alpha)
                          : Wasp_Screen_createBitmap(engine, &screen, *colour);
  if (!err) {
    // Set before rendering, because the displayable draws in turned coordinates while the bitmap
    // keeps its stored layout.
    Wasp_Screen_setRotation(screen, rotation);
    if (alpha && *alpha)
      err = Wasp_Screen_clearAlpha(screen, Pixel_Format_r8g8b8x8, 0, 0);
  }
  if (!err) {
    BoundingBox area = {0, 0, width, height};
    // Fitted bitmaps are created with the stored size, so the area to draw has to be read back in
    // turned terms: on a quarter turn its width and height are swapped.
    if (!useGiven)
      area = {0, 0, Wasp_Bitmap_getRotWidth(*colour), Wasp_Bitmap_getRotHeight(*colour)};
    err = IUnidispDisplayable_render(displayable, dc, screen, origin, &area, &area, nullptr,
                                     opacity);
  }
  Wasp_Screen_destroy(screen);
  if (err) {
    Wasp_Bitmap_destroy(*colour);
    *colour = nullptr;
    if (alpha) {
      Wasp_Bitmap_destroy(*alpha);
      *alpha = nullptr;
    }
  }
  return err;
}

// Where a model of area stands on the screen as stored (y up, turned as the
// screen is): the pixels of its corner's move, worked out without overflow
// however far the area reaches.
static void modelPlace(const Wasp_Screen *screen, const BoundingBox *area, int64_t *mx, int64_t *my) {
  int64_t width = screen->colour.width, height = screen->colour.height;
  // y up from the bottom of the screen as stored; the turn moves it on.
  int64_t x = area->x0, y = height - area->y1;
  // On a stored screen of 240 by 320, an area with x0 10 and y1 50 has y 270. Rotation 0 gives
  // (10, 270), 1 gives (50, 10), 2 gives (230, 50) and -1 gives (190, 310).
  switch (Wasp_Screen_getRotation(screen)) {
  case 1: *mx = height - y, *my = x; return;
  case 2: *mx = width - x, *my = height - y; return;
  case -1: *mx = y + width - height, *my = height - x; return;
  default: *mx = x, *my = y; return;
  }
}

// The largest move in whole pixels a model's 16.16 transform holds.
static const int64_t MoveLimit = INT32_MAX / 65536;

// The area a model of area is made of. An area whose texture could not hold
// it (the maximum box of a full-screen client, a long sheet), or whose place
// lies beyond the 16.16 move of a model's transform (a far page, on a turned
// screen too), is cut down to the screen: only the screen's part is ever
// seen.
static BoundingBox gpuArea(const BoundingBox *area, Wasp_Screen *screen) {
  // Open edges at the int limits can lie almost 2^32 apart, so the size is taken in 64 bits and
  // capped before it is narrowed for the texture check.
  int64_t w = (int64_t)area->x1 - area->x0, h = (int64_t)area->y1 - area->y0, mx = 0, my = 0;
  modelPlace(screen, area, &mx, &my);
  int bw = (int)(w < INT32_MAX ? w : INT32_MAX), bh = (int)(h < INT32_MAX ? h : INT32_MAX);
  Gpu_getValidTextureSize(&bw, &bh);
  // The edges are tested as well as the place. A side that is not empty but comes back from the
  // size check as 0 or less counts as too big for a texture.
  if (area->x0 >= -MoveLimit && area->y0 >= -MoveLimit && area->x1 <= MoveLimit && area->y1 <= MoveLimit &&
      mx >= -MoveLimit && mx <= MoveLimit && my >= -MoveLimit && my <= MoveLimit && (w <= 0 || bw > 0) &&
      (h <= 0 || bh > 0))
    return *area;
  BoundingBox b = *area;
  BoundingBox s = {0, 0, Wasp_Screen_getRotWidth(screen), Wasp_Screen_getRotHeight(screen)};
  BoundingBox_intersect(&b, &s);
  return b;
}

// Returns 0 with *texture untouched when there is nothing to draw, so the caller has to set it to
// null beforehand and test it afterwards.
int Unidisp_gpuSnapshot(Kelda_Context *engine, IUnidispDisplayable *displayable,
                        Unidisp_WaspContext *dc, Wasp_Screen *screen, const Point *origin,
                        const BoundingBox *whole, const BoundingBox *clip, int rotation,
                        Gpu_Texture **texture) {
  if (!texture)
    return 0;
  BoundingBox cut = gpuArea(whole, screen);
  const BoundingBox *area = &cut;
  // An empty area falls back on the clip for its size.
  const BoundingBox *b = area->x0 < area->x1 && area->y0 < area->y1 ? area : clip;
  int w = b->x1 - b->x0, h = b->y1 - b->y0;
  if (w < 0 || h < 0)
    return 0;
  Point o = {origin->x - area->x0, origin->y - area->y0};
  int bw = w, bh = h;
  // The buffers are in stored layout: 300 by 200 at a quarter turn needs a buffer 200 wide and 300
  // high.
  if (rotation == 1 || rotation == -1)
    bw = h, bh = w;
  Gpu_getValidTextureSize(&bw, &bh);
  int resolution = screen->colour.resolution;
  Wasp_Bitmap *colour = nullptr, *alpha = nullptr;
  int err = Gpu_getImageUploadBuffers(bw, bh, resolution, 0, &colour, &alpha);
  if (err)
    return err;
  Wasp_Bitmap_setRotation(colour, rotation);
  Wasp_Bitmap_setRotation(alpha, rotation);
  Wasp_Bitmap *c = colour, *a = alpha;
  // Opacity is always 255 here, because the model applies the real one; a fade can therefore reuse
  // the texture.
  err = Unidisp_snapshotDisplayable(engine, dc, rotation, screen->colour.format, resolution, &o, w,
                                    h, displayable, 255, &c, &a, 1);
  if (!err) {
    // A mask that is opaque throughout is left out, which gives a texture made from the colour
    // alone.
    const Wasp_Bitmap *mask = Unidisp_isMaskNeeded(alpha) ? alpha : nullptr;
    *texture = Gpu_createTextureFromWaspBitmap(colour, mask, nullptr);
    if (!*texture)
      err = 1;
  }
  // The buffers are only borrowed for the upload and are handed back whether or not the texture
  // was made.
  Gpu_releaseImageUploadBuffers(colour, alpha);
  return err;
}

void Unidisp_gpuSetupModel(Wasp_Screen *screen, const BoundingBox *area, const BoundingBox *,
                           int opacity, Gpu_Model *model, const Wasp_Transform *extra) {
  if (!model)
    return;
  Wasp_Transform t;
  Wasp_Transform_setId(&t);
  int rotation = Wasp_Screen_getRotation(screen);
  if (rotation == 1 || rotation == 2 || rotation == -1)
    Wasp_Transform_update(&t, Wasp_Rotate_getRotTxFromScreen(screen));
  // A place beyond the move's range (an area the caller did not cut down)
  // is held at its end rather than overflowing.
  int64_t mx = 0, my = 0;
  modelPlace(screen, area, &mx, &my);
  // Clamps before multiplying: 40000 is held at 32767, where 40000 * 65536 would not fit in the
  // 32-bit field.
  auto fixed = [](int64_t v) { return (int32_t)((v > MoveLimit ? MoveLimit : v < -MoveLimit ? -MoveLimit : v) * 65536); };
  // Written after the rotation is merged in, so the place from modelPlace replaces any move that
  // the rotation transform brought along.
  t.tx = fixed(mx);
  t.ty = fixed(my);
  if (extra)
    Wasp_Transform_multiply(&t, extra, &t);
  Gpu_setup2DModel(model, (uint8_t)opacity, &t);
}

// Rebuilds the texture and vertex buffer unless *valid is set and both are still in the GPU's
// caches, then queues or draws the model. Place and opacity are set on every call, so a client
// that merely moves or fades needs no new snapshot.
int Unidisp_gpuRenderModel(Kelda_Context *engine, Gpu_Model *model, int *valid,
                           IUnidispDisplayable *displayable, Unidisp_WaspContext *dc,
                           Wasp_Screen *screen, const Point *origin, const BoundingBox *area,
                           const BoundingBox *clip, int opacity) {
  int err = 0;
  BoundingBox cut = gpuArea(area, screen);
  // An area cut down to nothing lies off the screen.
  if ((cut.x0 >= cut.x1 || cut.y0 >= cut.y1) && area->x0 < area->x1 && area->y0 < area->y1)
    return 0;
  // Snapshot, vertex buffer and transform all have to use the same cut area, or the picture would
  // be stretched or misplaced. The snapshot cuts again, which changes nothing, as the box is
  // already within bounds or within the screen.
  area = &cut;
  if (!(*valid && Gpu_isCachedTexture(model->texture) &&
        Gpu_isCachedVertexBuffer(model->vertexBuffer))) {
    Gpu_destroyTexture(model->texture);
    model->texture = nullptr;
    // Rotation 0 keeps the texture upright; the screen's turn is added by the model's transform.
    err = Unidisp_gpuSnapshot(engine, displayable, dc, screen, origin, area, clip, 0,
                              &model->texture);
    Gpu_destroyVertexBuffer(model->vertexBuffer);
    model->vertexBuffer = nullptr;
    // The rectangle starts at 0,0 and has the size of the area in pixels, leaving its place to the
    // transform.
    if (model->texture)
      model->vertexBuffer = Gpu_createVertexBufferForTexture(
          model->texture, 0, 0, (float)(area->x1 - area->x0), (float)(area->y1 - area->y0));
    model->primitiveType = AlienPrimitiveType_TriangleStrip;
    *valid = 1;
  }
  if (model->texture) {
    Unidisp_gpuSetupModel(screen, area, clip, opacity, model, nullptr);
    // With a model list the drawing is put off until the list is drawn; without one the model is
    // drawn at once, limited to the clip.
    DblList *list = dc ? Wasp_Context_getModelList(dc) : nullptr;
    if (list) {
      Gpu_appendModelToList(model, list);
    } else {
      BoundingBox device;
      Wasp_Rotate_displayBoxToScreenUp(clip, &device, screen);
      Gpu_setBoundingBox(&device);
      Gpu_setStandard2dCameraTransform();
      Gpu_setEntireModel(model);
      Gpu_drawModel(model->primitiveType);
    }
  }
  return err;
}

int Unidisp_gpuSnapshotAndRender(Kelda_Context *engine, UnidispClientRec *record,
                                 UnidispClient *client, IUnidispDisplayable *displayable,
                                 Unidisp_WaspContext *dc, Wasp_Screen *screen, const Point *origin,
                                 const BoundingBox *area, const BoundingBox *clip, int opacity) {
  (void)client;
  // The flag is copied out of the record and written back only when set, so a call that returns
  // early for an area off the screen does not mark the model as built.
  int valid = UnidispClientDB_isModelValid(record);
  int err = Unidisp_gpuRenderModel(engine, UnidispClientDB_getModel(record), &valid, displayable,
                                   dc, screen, origin, area, clip, opacity);
  if (valid)
    UnidispClientDB_setModelValid(record);
  return err;
}

// Goes through the clients in database order and returns 1 only if all went well. One failed
// snapshot does not stop the snapshots of later clients. Clients without a GPU interface of their
// own go through their cached model, which reaches the list held by dc rather than models.
int Unidisp_addClientModelsToList(Kelda_Context *engine, UnidispClientDB *db,
                                  Unidisp_WaspContext *dc, Wasp_Screen *screen,
                                  const Point *origin, const BoundingBox *clip, int alpha,
                                  void *models) {
  int result = 1;
  int count = UnidispClientDB_count(db);
  for (int i = 0; i < count; i++) {
    UnidispClientRec *rec = UnidispClientDB_item(db, i);
    BoundingBox a = rec->area;
    // An edge left open (at the int limits) stays open when moved.
    auto moved = [](int edge, int by) {
      int64_t v = (int64_t)edge + by;
      return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int)v;
    };
    // A maximum box means no limit at all and is left unmoved, as a shift would give it finite
    // edges.
    if (!BoundingBox_isMax(&a))
      a = BoundingBox{moved(a.x0, origin->x), moved(a.y0, origin->y), moved(a.x1, origin->x), moved(a.y1, origin->y)};
    if (BoundingBox_isOutside(&a, clip))
      continue;
    IUnidispGpu *g = (IUnidispGpu *)UnidispClient_queryInterface(rec->client, iidUnidispGpu);
    Point o = {rec->origin.x + origin->x, rec->origin.y + origin->y};
    if (!g) {
      IUnidispDisplayable *d =
          (IUnidispDisplayable *)UnidispClient_queryInterface(rec->client, iidUnidispDisplayable);
      int err = d ? Unidisp_gpuSnapshotAndRender(engine, rec, rec->client, d, dc, screen, &o, &a,
                                                 &a, alpha)
                  : 0;
      if (err) {
        // Reported here because the return value says only that something failed, not what.
        Error_signalOomIfOom(err);
        result = 0;
      }
      continue;
    }
    if (result && !IUnidispGpu_addModelsToList(g, dc, screen, &o, &a, alpha, models))
      result = 0;
  }
  return result;
}
