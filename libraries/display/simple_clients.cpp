// The alpha-clear, colour, null and box clients.
#include "libraries/display/simple_clients.h"

#include "libraries/display/context.h"
#include "libraries/display/region/brush.h"
#include "libraries/gpu/gpu.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/rasteriser/wasp_rotate.h"

// Builds small display clients as single zeroed records that embed a base client, its interface
// tables and, for two of them, a brush. A creator allocates the record, makes the brush before the
// base is initialised so that a failure needs only a plain free, fills the tables and hands out
// the address of the base. Later a query handler turns an interface id into a pointer to one of
// the embedded tables, and drawing runs through the displayable's render callback. Alpha clears
// work on rows counted from the bottom, so clips, which count from the top, are turned over first.
static BoundingBox flipped(const Wasp_Screen *screen, const BoundingBox *clip) {
  int32_t h = screen->colour.height;
  return BoundingBox{clip->x0, h - clip->y1, clip->x1, h - clip->y0};
}

/* ---- alpha clear ------------------------------------------------------------------- */

struct AlphaClear {
  // Must stay the first member: the client is initialised with only the address of base, and the
  // handlers cast the object they get straight back to the whole record.
  UnidispClient base;
  IUnidispRefMan refMan;
  IUnidispChangeMan changeMan;
  IUnidispDisplayable displayable;
  IUnidispShowing showing;
};

// Shared end of the query handlers. The pointers it returns lie inside the client's record, so
// they live only as long as the client, and an unsupported id gives null, which callers have to
// test for.
static void *simpleQuery(UnidispClient *base, IUnidispRefMan *refMan, IUnidispChangeMan *changeMan,
                         IUnidispDisplayable *displayable, IUnidispShowing *showing,
                         UnidispIid iid) {
  (void)base;
  if (iid == iidUnidispRefMan)
    return refMan;
  if (iid == iidUnidispDisplayable)
    return displayable;
  if (iid == iidUnidispShowing)
    return showing;
  if (iid == iidUnidispChangeMan)
    return changeMan;
  return nullptr;
}

static void *alphaClearQuery(void *object, UnidispIid iid) {
  AlphaClear *c = (AlphaClear *)object;
  return simpleQuery(&c->base, &c->refMan, &c->changeMan, &c->displayable, &c->showing, iid);
}

// One free is enough here because the interface tables are embedded in the record and this kind of
// client owns no brush.
static void freeClient(void *object) { Pal_Mem_free(object); }

// Writes colour 0 with alpha 0 over the clip and ignores the area and opacity it is given. Error 1
// is passed to the error module and the render still returns 0, so a failed clear does not fail
// the caller's drawing.
static int alphaClearRender(void *, Unidisp_WaspContext *, Wasp_Screen *screen, const Point *,
                            const BoundingBox *, const BoundingBox *clip, const UnidispChange *,
                            int) {
  // With a screen height of 100, a clip of rows 10 to 30 becomes 70 to 90: the old bottom edge
  // gives the new top one, which keeps y0 below y1.
  BoundingBox f = flipped(screen, clip);
  int err = Wasp_Screen_clearRgbRect(screen, 0, 0, &f);
  if (err == 1)
    Error_setIgnoreErrOom();
  return 0;
}

// The alpha-clearing client and the null client share one record: the
// null client renders nothing and is not a background.
static int createAlphaClear(UnidispClient *manager, int clears, UnidispClient **client) {
  *client = nullptr;
  AlphaClear *c = (AlphaClear *)Pal_Mem_calloc(1, sizeof(AlphaClear));
  if (!c)
    return 1;
  UnidispClient_initialise(&c->base, alphaClearQuery, freeClient);
  IUnidispRefMan_initialise(&c->refMan, manager);
  IUnidispChangeMan_defaultInit(&c->changeMan, &c->refMan);
  // The last argument is the transparency answer. The clearing client reports 1, since what it
  // leaves behind is see-through; the null client has no render callback and reports 0.
  IUnidispDisplayable_defaultInit(&c->displayable, c, clears ? alphaClearRender : nullptr,
                                  clears ? 1 : 0);
  if (clears)
    IUnidispShowing_backgroundInit(&c->showing, &c->base);
  else
    IUnidispShowing_defaultInit(&c->showing, &c->base);
  *client = &c->base;
  return 0;
}

int UnidispClientAlphaClear_create(Kelda_Context *, UnidispClient *manager,
                                   UnidispClient **client) {
  return createAlphaClear(manager, 1, client);
}

/* ---- colour ------------------------------------------------------------------------ */

struct ColourClient {
  // First member for the same reason as in AlphaClear: the handlers cast the object pointer to the
  // record.
  UnidispClient base;
  Kelda_Context *engine;
  IUnidispRefMan refMan;
  IUnidispChangeMan changeMan;
  IUnidispDisplayable displayable;
  IUnidispShowing showing;
  DispKit_Brush *brush;
  uint32_t colour; // red in the low byte
};

static void *colourQuery(void *object, UnidispIid iid) {
  ColourClient *c = (ColourClient *)object;
  return simpleQuery(&c->base, &c->refMan, &c->changeMan, &c->displayable, &c->showing, iid);
}

// The brush is owned by the record and has to go first, while the pointer to it can still be read.
static void colourDestroy(void *object) {
  ColourClient *c = (ColourClient *)object;
  DispKit_Brush_destroy(c->brush);
  Pal_Mem_free(c);
}

static int answerOne(void *) { return 1; }

// Takes one of two routes. On the GPU the clip becomes the device's bounding box and a clear fills
// it; otherwise the bitmap is filled with the brush, after the alpha plane, if there is one, has
// been set to the opacity. The opacity is used for that plane alone.
static int colourRender(void *object, Unidisp_WaspContext *dc, Wasp_Screen *screen,
                        const Point *origin, const BoundingBox *, const BoundingBox *clip,
                        const UnidispChange *, int opacity) {
  ColourClient *c = (ColourClient *)object;
  // For a colour of 0x00332211 this gives r 0x11, g 0x22 and b 0x33, and the GPU clear below
  // receives 0x112233ff.
  uint32_t r = c->colour & 0xff, g = (c->colour >> 8) & 0xff, b = (c->colour >> 16) & 0xff;
  if (Wasp_Screen_getUsingGpu(screen)) {
    BoundingBox saved, device;
    // The clear is limited by the current bounding box, so that box is saved, narrowed to the clip
    // and put back for whatever is drawn next.
    Gpu_getBoundingBox(&saved);
    Wasp_Rotate_displayBoxToScreenUp(clip, &device, screen);
    Gpu_setBoundingBox(&device);
    Gpu_clearScreen(r << 24 | g << 16 | b << 8 | 0xff); // 0xRRGGBBAA
    Gpu_setBoundingBox(&saved);
    return 0;
  }
  if (Wasp_Screen_getAsAlphaBitmap(screen)) {
    // Only the alpha clear needs the turned-over box; the fill further down takes the clip as it
    // came.
    BoundingBox f = flipped(screen, clip);
    if (Wasp_Screen_clearRect(screen, Pixel_Format_r8g8b8x8, 0, (uint32_t)opacity, &f) == 1)
      Error_setIgnoreErrOom();
  }
  // The top byte is masked off and full strength 255 is passed, so the alpha byte of the stored
  // colour has no effect on this client.
  Wasp_Bitmap_fillAreaStereo(Wasp_Screen_getFlags(screen), Wasp_Screen_getAsBitmap(screen),
                             nullptr, clip, c->colour & 0xffffff, 255, c->brush);
  if (dc) {
    Unidisp_WaspContext *d = Unidisp_WaspContext_getDc(nullptr, dc, screen, origin, clip,
                                                       Wasp_Screen_getRotHeight(screen));
    // Both the context and its clip may be null, in which case this step is skipped.
    if (d && d->clip)
      Wasp_Screen_stereoDecombine(screen, d->clip);
  }
  return 0;
}

int UnidispClientColour_create(Kelda_Context *engine, UnidispClient *manager, uint32_t colour,
                               UnidispClient **client) {
  *client = nullptr;
  ColourClient *c = (ColourClient *)Pal_Mem_calloc(1, sizeof(ColourClient));
  if (!c)
    return 1;
  // At this point the base has no destroy handler yet, so a failure frees the record directly.
  if (DispKit_Brush_create(engine, &c->brush)) {
    Pal_Mem_free(c);
    return 1;
  }
  c->engine = engine;
  c->colour = colour;
  UnidispClient_initialise(&c->base, colourQuery, colourDestroy);
  IUnidispRefMan_initialise(&c->refMan, manager);
  IUnidispChangeMan_defaultInit(&c->changeMan, &c->refMan);
  IUnidispDisplayable_defaultInit(&c->displayable, c, colourRender, 0);
  // Has to follow the default initialisation, which fills in this same table.
  c->displayable.getCapabilities = answerOne;
  IUnidispShowing_backgroundInit(&c->showing, &c->base);
  *client = &c->base;
  return 0;
}

/* ---- null -------------------------------------------------------------------------- */

int UnidispClientNull_create(UnidispClient *manager, UnidispClient **client) {
  // Passing 0 for clears leaves out the render callback and selects the ordinary showing table
  // instead of the background one.
  return createAlphaClear(manager, 0, client);
}

/* ---- box --------------------------------------------------------------------------- */

struct BoxClient {
  UnidispClient base;
  IUnidispRefMan refMan;
  IUnidispChangeMan changeMan;
  IUnidispDisplayable displayable;
  IUnidispShowing showing;
  IUnidispExtent extent;
  IUnidispChangeable changeable;
  IUnidispScaling scaling;
  IUnidispRotation rotation;
  uint32_t colour;
  int width, height;
  int32_t scaleX, scaleY;
  // The scaled size in 16.16 fixed point, before any turn is taken into account.
  int64_t requiredWidth, requiredHeight;
  // Quarter turns; 1 and -1 swap width and height when the size is asked for.
  int turns;
  DispKit_Brush *brush;
};

// Answers the four interfaces that only the box has, then falls back on the shared lookup.
static void *boxQuery(void *object, UnidispIid iid) {
  BoxClient *c = (BoxClient *)object;
  if (iid == iidUnidispChangeable)
    return &c->changeable;
  if (iid == iidUnidispExtent)
    return &c->extent;
  if (iid == iidUnidispScaling)
    return &c->scaling;
  if (iid == iidUnidispRotation)
    return &c->rotation;
  return simpleQuery(&c->base, &c->refMan, &c->changeMan, &c->displayable, &c->showing, iid);
}

static void boxDestroy(void *object) {
  BoxClient *c = (BoxClient *)object;
  DispKit_Brush_destroy(c->brush);
  Pal_Mem_free(c);
}

static int boxRender(void *object, Unidisp_WaspContext *, Wasp_Screen *screen, const Point *,
                     const BoundingBox *, const BoundingBox *clip, const UnidispChange *, int) {
  BoxClient *c = (BoxClient *)object;
  if (Wasp_Screen_getAsAlphaBitmap(screen)) {
    // A screen with an alpha plane (a snapshot for the GPU): the colour and
    // its coverage go in, to be blended when the snapshot is drawn.
    BoundingBox up;
    Wasp_Rotate_displayBoxToScreenUp(clip, &up, screen);
    uint32_t alpha = c->displayable.isTransparent(c) ? c->colour >> 24 : 255;
    int err = Wasp_Screen_clearRect(screen, Pixel_Format_r8g8b8x8, c->colour & 0xffffff, alpha,
                                    &up);
    return err == 1 ? 1 : 0;
  }
  // The brush was set to a plane fill or a blend when the box was created, so nothing about the
  // colour is decided here.
  return DispKit_Brush_paint(c->brush, Wasp_Screen_getAsBitmap(screen), clip);
}

static void boxSetScale(void *object, int32_t sx, int32_t sy) {
  BoxClient *c = (BoxClient *)object;
  c->scaleX = sx;
  c->scaleY = sy;
  // The cast comes before the multiplication so that the product is worked out in 64 bits. A width
  // of 100 at scale 0x18000 (1.5) gives 9830400, which is 150 in 16.16.
  c->requiredWidth = (int64_t)sx * c->width;
  c->requiredHeight = (int64_t)sy * c->height;
}

// The swap happens at each request rather than being stored, so scale and rotation can be set in
// either order. A box of 100 by 40 with one turn reports 40 by 100.
static void boxGetRequiredSize(void *object, int64_t *w, int64_t *h) {
  BoxClient *c = (BoxClient *)object;
  bool odd = c->turns == 1 || c->turns == -1;
  *w = odd ? c->requiredHeight : c->requiredWidth;
  *h = odd ? c->requiredWidth : c->requiredHeight;
}

static int boxSetRotation(void *object, int r) {
  BoxClient *c = (BoxClient *)object;
  if (r != c->turns) {
    // Stored before the resize, so that a size request made during it already sees the new turn. A
    // resize that returns 1 is passed to the error module and the rotation stands.
    c->turns = r;
    if (UnidispClient_resize(&c->base) == 1)
      Error_setIgnoreErrOom();
  }
  return 0;
}

static void boxGetRotation(void *object, int *r) { *r = ((BoxClient *)object)->turns; }

int UnidispClientBox_create(Kelda_Context *engine, UnidispClient *manager, int width, int height,
                            uint32_t colour, int transparent, UnidispClient **client) {
  *client = nullptr;
  BoxClient *c = (BoxClient *)Pal_Mem_calloc(1, sizeof(BoxClient));
  if (!c)
    return 1;
  if (DispKit_Brush_create(engine, &c->brush)) {
    Pal_Mem_free(c);
    return 1;
  }
  // Both conditions are needed: a colour of 0x80ffffff is blended at 128 even when transparent is
  // 0, and one with alpha 0xff still takes the blend path when transparent is set.
  bool opaque = (colour >> 24) == 0xff && !transparent;
  if (opaque)
    DispKit_Brush_setPlaneFill(c->brush, colour & 0xffffff);
  else
    DispKit_Brush_setPlainBlend(c->brush, colour & 0xffffff, colour >> 24);
  c->colour = colour;
  c->width = width;
  c->height = height;
  c->scaleX = c->scaleY = 0x10000;
  // The same result boxSetScale would give for a scale of 1.0; widened first, since a width of
  // 32768 shifted by 16 no longer fits in 32 bits.
  c->requiredWidth = (int64_t)width << 16;
  c->requiredHeight = (int64_t)height << 16;
  UnidispClient_initialise(&c->base, boxQuery, boxDestroy);
  IUnidispRefMan_initialise(&c->refMan, manager);
  IUnidispChangeMan_defaultInit(&c->changeMan, &c->refMan);
  // The transparency answer has to agree with the brush chosen above, because boxRender asks for
  // it when it picks the alpha to write.
  IUnidispDisplayable_defaultInit(&c->displayable, c, boxRender, opaque ? 0 : 1);
  IUnidispShowing_defaultInit(&c->showing, &c->base);
  IUnidispExtent_defaultInit(&c->extent, &c->base);
  IUnidispChangeable_defaultInit(&c->changeable, &c->base);
  c->scaling = {c, boxSetScale, boxGetRequiredSize};
  c->rotation = {c, boxSetRotation, boxGetRotation};
  *client = &c->base;
  return 0;
}
