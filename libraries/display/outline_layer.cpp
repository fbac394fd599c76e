// The outline overlay: a one-pixel frame over a client.
#include "libraries/display/outline_layer.h"

#include "libraries/display/context.h"
#include "libraries/display/region/brush.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/screen.h"

typedef UnidispOverlayOutline O;

static IUnidispDisplayable *contentDisplayable(O *o) {
  return (IUnidispDisplayable *)o->content.queryInterface(o->content.object,
                                                          iidUnidispDisplayable);
}

static int render(void *object, Unidisp_WaspContext *dc, Wasp_Screen *screen, const Point *origin,
                  const BoundingBox *area, const BoundingBox *clip, const UnidispChange *change,
                  int alpha) {
  O *o = (O *)object;
  IUnidispDisplayable *d = contentDisplayable(o);
  int err = d ? IUnidispDisplayable_render(d, dc, screen, origin, area, clip, change, alpha) : 0;
  if (err || alpha == 0)
    return err;
  // GPU screens would draw the frame as a model; this build draws it in
  // software only.
  if (Wasp_Screen_getUsingGpu(screen) || (o->outline >> 24) == 0)
    return 0;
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
  if (o->content.destroy)
    o->content.destroy(o->content.object);
  DispKit_Brush_destroy(o->brush);
  Pal_Mem_free(o);
}

int UnidispOverlayOutline_initialise(Kelda_Context *engine, UnidispClient *client) {
  O *o = (O *)Pal_Mem_calloc(1, sizeof(O));
  if (!o)
    return 1;
  int err = DispKit_Brush_create(engine, &o->brush);
  if (err) {
    Pal_Mem_free(o);
    return err;
  }
  o->client = client;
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
