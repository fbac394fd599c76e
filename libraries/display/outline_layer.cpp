// The outline overlay: a one-pixel frame over a client.
#include "libraries/display/outline_layer.h"

#include "libraries/display/context.h"
#include "libraries/display/region/brush.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/gpu/gpu_maths.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/rasteriser/wasp_rotate.h"

// Draws a client's own content and then a coloured frame on top, by putting itself between the
// client and its callers. Initialising saves the client's former words in the layer and swaps in
// the layer's own, so queries for drawing, GPU models or the outline control reach the layer and
// others pass through. Rendering runs the saved content first, then draws the frame as a GPU strip
// or as four filled bands. One word holds colour and on/off state; the control record changes it
// and asks the client for a redraw.
typedef UnidispOverlayOutline O;

// Asks the saved content, not o->client: the client's queryInterface is now layerQuery, which
// would hand back this layer's own displayable and make render call itself without end. Null when
// the content cannot be displayed, so each caller supplies a default.
static IUnidispDisplayable *contentDisplayable(O *o) {
  return (IUnidispDisplayable *)o->content.queryInterface(o->content.object,
                                                          iidUnidispDisplayable);
}

// A one-pixel border of a w × h box as a triangle strip.
static Gpu_VertexBuffer *frameStrip(int w, int h) {
  const float W = (float)w, H = (float)h;
  // Vertices alternate between an outer corner and the inner corner one pixel in, and the last
  // pair repeats the first to close the ring. The strip starts at (0, 0); its place on screen
  // comes from the transform alone.
  const float v[10][3] = {{0, 0, 0}, {1, 1, 0}, {W, 0, 0},     {W - 1, 1, 0},     {W, H, 0},
                          {W - 1, H - 1, 0}, {0, H, 0}, {1, H - 1, 0}, {0, 0, 0}, {1, 1, 0}};
  return Gpu_createVertexBuffer(AlienVertexFormat_XYZ, 10, (int)sizeof v, v, nullptr);
}

static int drawOnGpu(O *o, Unidisp_WaspContext *dc, Wasp_Screen *screen, const BoundingBox *area,
                     const BoundingBox *clip, int alpha) {
  BoundingBox box;
  Wasp_Rotate_unrotateBoxInScreen(area, &box, screen, 1);
  int w = box.x1 - box.x0, h = box.y1 - box.y0;
  Gpu_Model *m = &o->model;
  // The strip depends only on the box size, so a frame that merely moves keeps its buffer. A new
  // size, or a buffer no longer reported as cached, means building it again.
  if (!m->vertexBuffer || w != o->modelWidth || h != o->modelHeight ||
      !Gpu_isCachedVertexBuffer(m->vertexBuffer)) {
    Gpu_destroyVertexBuffer(m->vertexBuffer);
    m->vertexBuffer = frameStrip(w, h);
    o->modelWidth = w;
    o->modelHeight = h;
    if (!m->vertexBuffer)
      return 1;
  }
  // The top byte is 0xff or 0, so this is the render alpha when enabled (255 * 128 / 255 = 128)
  // and 0 when disabled.
  uint32_t opacity = ((o->outline >> 24) * (uint32_t)alpha) / 255;
  if (opacity == 0)
    return 0;
  uint32_t c = o->outline;
  m->colour = Gpu_preMultiplyRGBA((c & 0xff) << 24 | ((c >> 8) & 0xff) << 16 |
                                  ((c >> 16) & 0xff) << 8 | opacity);
  MatrixF_setIdentityMatrix((MatrixF *)&m->transform);
  m->transform.m[12] = (float)box.x0;
  // Turns the box's bottom edge, measured downwards, into an offset from the screen's bottom: with
  // height 720 and y1 = 100 the strip is placed at 620.
  m->transform.m[13] = (float)(screen->colour.height - box.y1);
  m->texture = nullptr;
  m->primitiveType = AlienPrimitiveType_TriangleStrip;
  DblList *list = dc ? Wasp_Context_getModelList(dc) : nullptr;
  // With a model list the frame is queued behind whatever the content appended, which keeps it on
  // top; the direct drawing below is for callers without one.
  if (list) {
    Gpu_appendModelToList(m, list);
    return 0;
  }
  BoundingBox update;
  Wasp_Rotate_displayBoxToScreenUp(clip, &update, screen);
  Gpu_setBoundingBox(&update);
  Gpu_setStandard2dCameraTransform();
  Gpu_setEntireModel(m);
  Gpu_drawModel(m->primitiveType);
  return 0;
}

static int render(void *object, Unidisp_WaspContext *dc, Wasp_Screen *screen, const Point *origin,
                  const BoundingBox *area, const BoundingBox *clip, const UnidispChange *change,
                  int alpha) {
  O *o = (O *)object;
  IUnidispDisplayable *d = contentDisplayable(o);
  int err = d ? IUnidispDisplayable_render(d, dc, screen, origin, area, clip, change, alpha) : 0;
  if (err || alpha == 0)
    return err;
  if (Wasp_Screen_getUsingGpu(screen))
    return drawOnGpu(o, dc, screen, area, clip, alpha);
  if ((o->outline >> 24) == 0)
    return 0;
  // Each band is one pixel thick and unbounded lengthwise, so only clip limits its length and clip
  // has to lie within area. For x from 10 to 110 the side bands are columns 10 and 109. A band
  // outside clip becomes empty and is skipped.
  const int32_t lo = INT32_MIN, hi = INT32_MAX;
  const BoundingBox bands[4] = {{area->x0, lo, area->x0 + 1, hi},
                                {area->x1 - 1, lo, area->x1, hi},
                                {lo, area->y0, hi, area->y0 + 1},
                                {lo, area->y1 - 1, hi, area->y1}};
  for (const BoundingBox &band : bands) {
    BoundingBox b = band;
    BoundingBox_intersect(&b, clip);
    if (b.x0 < b.x1 && b.y0 < b.y1)
      Wasp_Bitmap_fillAreaStereo(Wasp_Screen_getFlags(screen), Wasp_Screen_getAsBitmap(screen),
                                 nullptr, &b, o->outline & 0xffffff, 255, o->brush);
  }
  return 0;
}

static int isTransparent(void *object) {
  IUnidispDisplayable *d = contentDisplayable((O *)object);
  // The frame covers only the edge, so it never makes a client opaque; without displayable content
  // the answer is transparent.
  return d ? IUnidispDisplayable_isTransparent(d) : 1;
}
static int hitTest(void *object, int x, int y, int flags, UnidispHitData *hits) {
  IUnidispDisplayable *d = contentDisplayable((O *)object);
  return d ? IUnidispDisplayable_hitTest(d, x, y, flags, hits) : 0;
}
static void informWindowExtent(void *object, const BoundingBox *box) {
  IUnidispDisplayable *d = contentDisplayable((O *)object);
  if (d)
    IUnidispDisplayable_informWindowExtent(d, box);
}
static int getCapabilities(void *object) {
  IUnidispDisplayable *d = contentDisplayable((O *)object);
  return d ? IUnidispDisplayable_getCapabilities(d) : 0;
}

static int addModelsToList(void *object, Unidisp_WaspContext *dc, Wasp_Screen *screen,
                           const Point *origin, const BoundingBox *clip, int alpha, void *) {
  // The return value here is fixed at 1, so a render error can only be passed on through the error
  // signal.
  Error_signalOomIfOom(render(object, dc, screen, origin, clip, clip, nullptr, alpha));
  return 1;
}

static void setWord(O *o, uint32_t word, int redraw) {
  if (word == o->outline)
    return;
  o->outline = word;
  if (redraw)
    UnidispClient_contentChange(o->client, BoundingBox_getMax(), nullptr);
}

static void enable(void *object, int on) {
  O *o = (O *)object;
  setWord(o, (o->outline & 0xffffff) | (on ? 0xff000000u : 0), 1);
}

static void setColour(void *object, uint32_t colour) {
  O *o = (O *)object;
  // Keeps the enabled byte and replaces the colour: 0xff0000ff with colour 0x00ff00 becomes
  // 0xff00ff00. While disabled the colour is just stored, with no redraw, and appears once enable
  // is called.
  setWord(o, (o->outline & 0xff000000u) | (colour & 0xffffff), (o->outline >> 24) != 0);
}

static void *layerQuery(void *object, UnidispIid iid) {
  O *o = (O *)object;
  if (iid == iidUnidispDisplayable)
    return &o->displayable;
  if (iid == iidUnidispOverlayOutline)
    return &o->record;
  if (iid == iidUnidispGpu)
    return &o->gpu;
  return o->content.queryInterface(o->content.object, iid);
}

static void layerDestroy(void *object) {
  O *o = (O *)object;
  // The content goes first, through its own saved destroy; the layer's own resources follow, and o
  // last because they are reached through it.
  if (o->content.destroy)
    o->content.destroy(o->content.object);
  DispKit_Brush_destroy(o->brush);
  Gpu_destroyVertexBuffer(o->model.vertexBuffer);
  Pal_Mem_free(o);
}

int UnidispOverlayOutline_initialise(Kelda_Context *engine, UnidispClient *client) {
  O *o = (O *)Pal_Mem_calloc(1, sizeof(O));
  if (!o)
    return 1;
  // Everything that can fail comes before the first write to client, so an error leaves it as it
  // was. The zeroed layer starts disabled, with no vertex buffer until the first GPU draw.
  int err = DispKit_Brush_create(engine, &o->brush);
  if (err) {
    Pal_Mem_free(o);
    return err;
  }
  o->client = client;
  // The copy must be taken before the three assignments to client below, or the content's own
  // entry points would be lost.
  o->content = *client;
  o->content.placement = nullptr;
  o->displayable = {o, render, isTransparent, hitTest, informWindowExtent, getCapabilities};
  o->gpu = {o, addModelsToList};
  o->record = {o, enable, setColour};
  client->object = o;
  client->queryInterface = layerQuery;
  client->destroy = layerDestroy;
  return 0;
}
