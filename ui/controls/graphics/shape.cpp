// Shapes: the rectangle node, border, colour, gradient and picture fills,
// the background layout and the asynchronous background's reports.
#include "ui/controls/graphics/shape.h"

#include <stddef.h>

#include "libraries/display/display.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/files/url.h"
#include "libraries/images/async_image.h"
#include "libraries/images/image.h"
#include "libraries/pixelcores/gradient.h"
#include "libraries/wmf/vector_graphic.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/animation/conductor.h"
#include "ui/controls/graphics/bitmap.h"
#include "ui/controls/base/colour.h"
#include "ui/controls/graphics/graphic.h"

typedef UIControl_Shape S;

// The create and init functions cast the shape to UIControl_Graphic and hand it to the graphic's
// code, so these four fields must sit at the same offsets in both structs. Moving one in either
// struct stops the build here instead of corrupting the shape at run time.
static_assert(offsetof(S, owner) == offsetof(UIControl_Graphic, owner) &&
                  offsetof(S, onChange) == offsetof(UIControl_Graphic, onChange) &&
                  offsetof(S, tree) == offsetof(UIControl_Graphic, tree) &&
                  offsetof(S, holder) == offsetof(UIControl_Graphic, holder),
              "a shape begins with the graphic's fields");

// The longest delay the Conductor accepts: the conductee waits for a
// reschedule.
enum { Forever = 0x3FFFFFFF };

static const char *shapeGetType(UIControl_Object *) { return "shape"; }

// True once the graphic part can draw. Callers pair it with a test of s->node, because a shape can
// be ready and still have no node until setDimensions builds one.
static int ready(S *s) { return UIControl_Graphic_isRenderReady(&s->object); }

// Converts pixels to the tree's units, 65536 to the inch, at the context's resolution, or 96 when
// none is known. At 96, 48 pixels give 48 * 65536 / 96 = 32768. The 64-bit parameter keeps the
// product from overflowing, and the division drops the fraction.
static int32_t units(S *s, int64_t v) {
  int32_t r = s->context && s->context->resolution > 0 ? s->context->resolution : 96;
  return (int32_t)(v * 0x10000 / r);
}

// Tells the owner about a visible change. The flag is 1 after setDimensions has built a node or a
// parent resize has redone the fill, and 0 for the other changes. It does nothing until both the
// owner and the callback are set.
static void notify(S *s, int flag) {
  if (s->owner && s->onChange)
    s->onChange(s->owner, s, flag);
}

// For callers that have no way to return an error: running out of memory (1) is recorded as
// ignored, and other codes are dropped.
static void ignoreOom(int err) {
  if (err == 1)
    Error_setIgnoreErrOom();
}

static uint32_t borderPacked(S *s) {
  return UIControl_Colour_rgbAlphaToTree(s->borderColour, s->borderAlpha);
}
// With the colour fill switched off the colour is packed with alpha 0, so the stored alpha
// survives and returns when the fill is switched on again.
static uint32_t bgPacked(S *s) {
  return UIControl_Colour_rgbAlphaToTree(
      s->bgColour, (s->flags & UIControl_Shape_ColourFill) ? s->bgColourAlpha : 0);
}

// Null without a context.
static Kelda_Context *engineOf(S *s) { return s->context ? s->context->engine : nullptr; }

/* ---- asynchronous backgrounds -------------------------------------------------------------- */

static int32_t asyncImageConductee(void *data, uint32_t, uint32_t) {
  S *s = (S *)data;
  AsyncImage *image = UIControl_Bitmap_getAsyncImage(s->background);
  if (!image)
    return Forever;
  // The status is read afresh here instead of being passed on from the image's callback, so
  // several callbacks before one run of the conductee end in a single report of the latest state.
  uint32_t status = 0;
  int error = 0;
  AsyncImage_getStatus(image, &status, &error);
  if (status != s->lastAsyncStatus) {
    uint32_t previous = s->lastAsyncStatus;
    // Stored before the callback runs: a callback that sets another background resets this field
    // through addBackground, and a later store would overwrite that.
    s->lastAsyncStatus = status;
    if (s->asyncCallback)
      s->asyncCallback(s->asyncData, s, status, error, previous, 0);
  }
  // Sleeps again until asyncImageCallback reschedules it; the conductee does not poll.
  return Forever;
}

static void asyncImageConducteeShutdown(void *) {}

// Runs on the image's thread: only wakes the conductee.
static void asyncImageCallback(void *data, AsyncImage *, uint32_t, int) {
  S *s = (S *)data;
  // A delay of 0 ends the Forever wait, so the status is read and reported by the conductee and
  // not on this thread.
  Conductor_reschedule(engineOf(s), asyncImageConductee, s, 0);
}

static int isAsync(UIControl_Bitmap *b) {
  return b && UIControl_Bitmap_getType(b, 1) == UIControl_Bitmap_AsyncImage;
}

// Releases the shape's own bitmap and undoes the wiring made by addBackground. The node's fill is
// not touched here; addBackground clears it separately.
static void teardownBackground(S *s) {
  if (!s->background)
    return;
  if (isAsync(s->background)) {
    // The image's callback goes first, since it would reschedule the conductee. Both hold a bare
    // pointer to the shape, and the conductee reads s->background, so both must be gone before the
    // bitmap is destroyed.
    AsyncImage_setCallback(UIControl_Bitmap_getAsyncImage(s->background), nullptr, nullptr,
                           nullptr, nullptr);
    Conductor_deregister(engineOf(s), asyncImageConductee, s);
  }
  UIControl_Object_destroy(&s->background->object);
  s->background = nullptr;
}

/* ---- background layout -------------------------------------------------------------------- */

static void updateBackground(S *s) {
  // Works out tile size, offset and repetition from the style and pushes them to the node. It
  // needs the picture already set as the node's fill, because it asks the node for the fill type
  // and the picture's details.
  if (!s->node || !s->background)
    return;
  // Tiles and nine-patches need a plain image fill. For another fill type the style itself is
  // changed, so getBackgroundStyle reports Stretch afterwards.
  if ((s->backgroundStyle == UIControl_Shape_Tile ||
       s->backgroundStyle == UIControl_Shape_NinePatch) &&
      DispTree_Shape_getFillType(s->node) != DispTree_Fill_Image)
    s->backgroundStyle = UIControl_Shape_Stretch;
  int32_t w = 0, h = 0, orientation = 0;
  UIControl_Bitmap_getDimensions(s->background, &w, &h, nullptr, &orientation);
  // An odd orientation exchanges the picture's width and height, so the sides are swapped to
  // compare them as they are shown.
  if (orientation & 1) {
    int32_t t = w;
    w = h;
    h = t;
  }
  // The starting values already describe Stretch: one tile as large as the shape, with no offset.
  int32_t tw = s->width, th = s->height, ox = 0, oy = 0;
  int repeat = 0;
  switch (s->backgroundStyle) {
  case UIControl_Shape_Stretch:
    break;
  case UIControl_Shape_Tile: {
    tw = s->tileWidth;
    th = s->tileHeight;
    // A -1 on either side means the picture's own size for both; an explicit value on the other
    // side is then not used.
    if (tw == -1 || th == -1) {
      int32_t info[10];
      DispTree_Shape_getImageFillInfo(s->tree, s->node, info);
      // The picture's own size in pixels: its width at the resource
      // resolution, shown at the control's resolution.
      int32_t r = s->context && s->context->resolution > 0 ? s->context->resolution : 96;
      // A resource without a resolution counts as being at the control's. A picture 200 pixels
      // wide with resolution 192, on a control at 96, becomes 200 * 96 / 192 = 100 pixels wide.
      int32_t res = info[2] > 0 ? info[2] : r;
      int32_t fw = (int32_t)((int64_t)info[0] * r / res), fh = (int32_t)((int64_t)info[1] * r / res);
      // A tile taken from the picture is never larger than the shape; an explicit tile size is not
      // capped.
      tw = fw < s->width ? fw : s->width;
      th = fh < s->height ? fh : s->height;
    }
    if (orientation & 1) {
      int32_t t = tw;
      tw = th;
      th = t;
    }
    repeat = 1;
    break;
  }
  case UIControl_Shape_Fit:
    if (w <= 0 || h <= 0 || s->width <= 0 || s->height <= 0)
      break; // size unknown: stretched until it is
    // Covers the shape and keeps the proportions, with the excess split between two opposite
    // sides. The ratios are compared in 16.16 fixed point. A 200 by 100 picture in a 100 by 100
    // shape gives 131072 > 65536, so the height is matched: th = 100, tw = 200 and ox = -50.
    if ((uint64_t)w * 65536 / (uint64_t)h > (uint64_t)s->width * 65536 / (uint64_t)s->height) {
      th = s->height;
      tw = (int32_t)((int64_t)s->height * w / h);
      ox = -((tw - s->width) / 2);
    } else {
      // The picture is relatively taller, or has the same proportions. A 100 by 200 picture in a
      // 100 by 100 shape gets tw = 100, th = 200 and oy = -50.
      tw = s->width;
      th = (int32_t)((int64_t)s->width * h / w);
      oy = -((th - s->height) / 2);
    }
    break;
  case UIControl_Shape_NinePatch:
    // The nine-patch covers the shape: its size in pixels.
    DispTree_Shape_setPatchDetails(s->tree, s->node, s->patchMargins, s->width, s->height);
    // Repetition, tile size and offset do not apply to a nine-patch, so this case sets the
    // opacity, notifies and returns by itself.
    DispTree_Shape_setImageFillOpacity(s->tree, s->node, s->backgroundOpacity);
    notify(s, 0);
    return;
  default:
    tw = th = 4;
    break;
  }
  // For tiles this is replaced by the remainder of the shape's height over the tile's. At
  // resolution 96, a height of 100 pixels is 68266 units and a tile of 30 is 20480, leaving 6826,
  // which is about 10 pixels.
  int32_t offsetY = units(s, oy);
  // The tree repeats tiles from the rectangle's bottom edge (it counts y
  // upwards): shift them so that one starts at the top left corner, in the
  // tree's own units so that no rounding creeps in.
  if (repeat && units(s, th) > 0)
    offsetY = units(s, s->height) % units(s, th);
  DispTree_Shape_setImageFillRepeat(s->tree, s->node, repeat);
  DispTree_Shape_setImageFillTileSize(s->tree, s->node, units(s, tw), units(s, th));
  DispTree_Shape_setImageFillOffset(s->tree, s->node, units(s, ox), offsetY);
  DispTree_Shape_setImageFillOpacity(s->tree, s->node, s->backgroundOpacity);
  notify(s, 0);
}

/* ---- backgrounds ---------------------------------------------------------------------------- */

int UIControl_Shape_addBackground(S *s, UIControl_Bitmap *bitmap) {
  if (!s)
    return 8;
  // Set only when a new copy is made. Passing the shape's own bitmap, as fillStep does, skips the
  // copying and just applies the picture to the node again.
  int fresh = 0;
  if (bitmap != s->background) {
    // The old background goes before the copy is made, so a failure below leaves the shape without
    // one.
    teardownBackground(s);
    s->lastAsyncStatus = 0;
    if (s->node && ready(s))
      DispTree_Shape_setNoFill(s->tree, s->node);
    // A copy carries opened content only: open the caller's bitmap first, so
    // that a picture from a data blob or from raw pixels reaches the copy.
    UIControl_Bitmap_getType(bitmap, 1);
    UIControl_Bitmap *copy = nullptr;
    int err = UIControl_Bitmap_copy(bitmap, &copy);
    if (err)
      return err;
    if (!copy)
      return 0;
    // The decode mode is set on the copy; the caller's bitmap keeps its own.
    UIControl_Bitmap_setMode(copy, s->decodeMode);
    fresh = 1;
    // Order matters here: placeholders are handed over first, then the conductee is registered,
    // then the background is stored, and only then is the callback set, since it may fire at once
    // and needs both the conductee and s->background.
    if (isAsync(copy)) {
      AsyncImage *image = UIControl_Bitmap_getAsyncImage(copy);
      for (int i = 0; !err && i < UIControl_Shape_Placeholders; i++)
        if (s->placeholders[i])
          err = AsyncImage_setPlaceholder(image, i, s->placeholders[i]);
      if (!err)
        err = Conductor_register(engineOf(s), asyncImageConductee, asyncImageConducteeShutdown, s);
      if (err) {
        // On this path the image has no callback yet and the conductee is not registered, so
        // destroying the copy is the whole cleanup.
        UIControl_Object_destroy(&copy->object);
        return err;
      }
      s->background = copy;
      uint32_t status = 0;
      int error = 0;
      // Setting the callback also returns the current status. A picture that has already made
      // progress is reported straight away, with the last argument 1 to tell the owner that
      // addBackground is still running.
      AsyncImage_setCallback(image, asyncImageCallback, s, &status, &error);
      if (status != s->lastAsyncStatus) {
        uint32_t previous = s->lastAsyncStatus;
        s->lastAsyncStatus = status;
        if (s->asyncCallback)
          s->asyncCallback(s->asyncData, s, status, error, previous, 1);
      }
    } else {
      s->background = copy;
    }
  }
  // The choice of a picture fill is recorded even when there is no node yet; setDimensions applies
  // it through fillStep after building one.
  s->fillType = 0;
  s->flags |= UIControl_Shape_FillOn;
  if (!s->node || !ready(s) || !s->background)
    return 0;
  int err = 0;
  UIControl_Bitmap *b = s->background;
  switch (UIControl_Bitmap_getType(b, 1)) {
  case UIControl_Bitmap_AsyncImage:
    // The last argument is true while the picture's information is not known yet.
    err = DispTree_Shape_setImageFillAsync(s->tree, s->node, UIControl_Bitmap_getAsyncImage(b),
                                           !(s->lastAsyncStatus & AsyncImage_InfoKnown));
    DispTree_Shape_setImageFillOrientation(s->tree, s->node, b->orientation);
    if (fresh) {
      // Clearing the stored request first makes the setter see its bits as newly added, so they
      // are issued for the new image instead of being skipped as unchanged. It runs after the fill
      // is set because the setter also works on the node's asynchronous fill.
      uint32_t request = s->asyncRequest;
      s->asyncRequest = 0;
      Error_signalOomIfOom(UIControl_Shape_setBackgroundAsyncRequest(s, request));
    }
    break;
  case UIControl_Bitmap_Vector: {
    VectorGraphic *v = nullptr;
    // The node gets its own copy of the graphic, so the bitmap keeps the one it holds and can be
    // applied again to a rebuilt node.
    err = VectorGraphic_copy(UIControl_Bitmap_getVec(b), &v);
    if (!err)
      err = DispTree_Shape_setImageFillVectorGraphic(s->tree, s->node, v);
    break;
  }
  case UIControl_Bitmap_Image: {
    Image_Handle *image = nullptr;
    err = Image_createFromImage(UIControl_Bitmap_getImage(b), &image);
    if (!err)
      err = DispTree_Shape_setImageFill(s->tree, s->node, &image);
    if (!err)
      DispTree_Shape_setImageFillOrientation(s->tree, s->node, b->orientation);
    break;
  }
  default:
    break;
  }
  if (err)
    return err;
  // Must follow the fill: the layout depends on the fill type the node now has.
  updateBackground(s);
  return 0;
}

void UIControl_Shape_removeBackground(S *s) {
  if (s)
    teardownBackground(s);
}

UIControl_Bitmap *UIControl_Shape_getBackground(S *s) { return s ? s->background : nullptr; }

/* ---- the fill ----------------------------------------------------------------------------- */

static int fillStep(S *s) {
  // Applies the stored fill to the node; used when the fill is switched and when the size changes.
  // With the fill off it clears the node's fill instead. A fill type other than 0 or 1 gives 8.
  if (s->flags & UIControl_Shape_FillOn) {
    if (s->fillType == 1) {
      Gradient_Style *g = s->gradient;
      s->gradient = nullptr; // taken back by the setter
      return UIControl_Shape_setGradientFill(s, g);
    }
    if (s->fillType == 0)
      return s->background ? UIControl_Shape_addBackground(s, s->background) : 0;
    return 8;
  }
  if (ready(s) && s->node) {
    DispTree_Shape_setNoFill(s->tree, s->node);
    notify(s, 0);
  }
  return 0;
}

int UIControl_Shape_setFill(S *s, int on) {
  if (!s)
    return 8;
  // Both sides are reduced to 0 or 1, so any non-zero argument counts as on and repeating the
  // current state does nothing.
  if (((s->flags & UIControl_Shape_FillOn) != 0) == (on != 0))
    return 0;
  s->flags ^= UIControl_Shape_FillOn;
  return fillStep(s);
}
int UIControl_Shape_getFill(S *s) { return s && (s->flags & UIControl_Shape_FillOn) ? 1 : 0; }
int32_t UIControl_Shape_getFillType(S *s) { return s ? s->fillType : 0; }
Gradient_Style *UIControl_Shape_getGradientFill(S *s) { return s ? s->gradient : nullptr; }

int UIControl_Shape_setGradientFill(S *s, Gradient_Style *gradient) {
  if (!s) {
    // The gradient belongs to the shape from the call on, even when the call fails, so the caller
    // must not destroy it here either.
    Gradient_Style_destroy(gradient);
    return 8;
  }
  s->fillType = 1;
  // Setting the gradient already held must not destroy it, as the same pointer is stored again
  // just below.
  if (s->gradient != gradient)
    Gradient_Style_destroy(s->gradient);
  s->gradient = gradient;
  if (!ready(s) || !s->node || !gradient)
    return 0;
  int err = DispTree_Shape_setGradientFill(s->tree, s->node, gradient);
  notify(s, 0);
  return err;
}

/* ---- the node ----------------------------------------------------------------------------- */

static void placeNode(S *s) {
  // The rectangle is made smaller by the border's thickness, and this moves it in by half of that.
  // For a shape 100 wide with a border of 4, the box is 96 wide and starts 2 pixels in, so a
  // stroke centred on its edge covers exactly 0 to 100.
  int32_t half = s->borderThickness ? units(s, s->borderThickness) / 2 : 0;
  DispTree_Object_setPos(s->tree, s->node, units(s, s->x) + half, units(s, s->y) + half);
}

int UIControl_Shape_setDimensions(S *s, int32_t width, int32_t height) {
  if (!s)
    return 8;
  // The same size is skipped only if there is a node or none can be built yet. A shape that was
  // sized before it became ready therefore gets its node when the same size is set again, and a
  // failed build can be retried in that way.
  if (s->width == width && s->height == height && (s->node || !ready(s)))
    return 0;
  s->width = width;
  s->height = height;
  DispTree_Object *old = s->node;
  if (old) {
    // The old node leaves the tree before the new one is built, and s->node is cleared before the
    // owner is told, so the owner finds no node rather than a stale one. The old node is destroyed
    // at the very end, whether or not the build worked.
    DispTree_Object_remove(s->tree, old);
    s->node = nullptr;
    notify(s, 0);
  }
  int err = 0;
  if (ready(s)) {
    // A side no longer than the border is not reduced, which keeps the box from reaching zero or
    // negative size: with a border of 10, a width of 8 stays 8.
    int32_t t = s->borderThickness;
    BoundingBox box = {0, 0, units(s, t < width ? width - t : width),
                       units(s, t < height ? height - t : height)};
    err = DispTree_Shape_createRectangle(s->tree, &box, &s->node);
    if (!err) {
      placeNode(s);
      DispTree_Shape_setFlags(s->tree, s->node, 2, (s->flags & UIControl_Shape_Snap) ? 2 : 0);
      err = DispTree_Object_append(s->tree, s->holder, s->node);
      if (err) {
        // A node that could not be attached belongs to nobody else, so it is destroyed here and
        // the shape goes back to having none.
        DispTree_Object_destroy(s->tree, s->node);
        s->node = nullptr;
      }
    }
    if (!err) {
      // A new node knows nothing of the earlier settings, so the stored border, colours and fill
      // are all applied again. A new property that must survive a change of size has to be added
      // here too.
      DispTree_Shape_setLineJoinStyle(s->tree, s->node, s->borderJoinStyle);
      DispTree_Shape_setLineThickness(s->tree, s->node, units(s, s->borderThickness));
      DispTree_Shape_setLineColour(s->tree, s->node, borderPacked(s));
      DispTree_Shape_setBgColour(s->tree, s->node, bgPacked(s));
      // An error from the fill is returned, but the node stays in the tree with its border and
      // colour.
      err = fillStep(s);
      notify(s, 1);
    }
  }
  if (old)
    DispTree_Object_destroy(s->tree, old);
  return err;
}

static void onParentDimensionChange(UIControl_Object *o, int32_t width, int32_t height) {
  S *s = (S *)o;
  // Only an auto-sized shape follows its parent.
  if (!(s->flags & UIControl_Shape_AutoSize))
    return;
  // Without a usable node this goes through setDimensions, which stores the size and builds the
  // node if it can. Otherwise the node is kept and only its rectangle changes.
  if (!s->node || !ready(s)) {
    Error_signalOomIfOom(UIControl_Shape_setDimensions(s, width, height));
    return;
  }
  if (s->width == width && s->height == height)
    return;
  s->width = width;
  s->height = height;
  int32_t t = s->borderThickness;
  BoundingBox box = {0, 0, units(s, t < width ? width - t : width),
                     units(s, t < height ? height - t : height)};
  int err = DispTree_Shape_setRectangle(s->tree, s->node, &box);
  if (!err && (s->flags & UIControl_Shape_FillOn)) {
    // Tile sizes and offsets depend on the shape's size, so the fill is laid out again for the new
    // rectangle.
    err = fillStep(s);
    notify(s, 1);
  }
  ignoreOom(err);
  placeNode(s);
  notify(s, 0);
}

int UIControl_Shape_setPosition(S *s, int32_t x, int32_t y) {
  if (!s || (s->x == x && s->y == y))
    return 0;
  // Stored even without a node; setDimensions places each node it builds from these values.
  s->x = x;
  s->y = y;
  if (ready(s) && s->node)
    placeNode(s);
  return 0;
}

void UIControl_Shape_getDimensions(S *s, int32_t *width, int32_t *height) {
  if (width)
    *width = s ? s->width : 0;
  if (height)
    *height = s ? s->height : 0;
}

DispTree_Object *UIControl_Shape_getNode(S *s) { return s ? s->node : nullptr; }

/* ---- creation ----------------------------------------------------------------------------- */

static void shapeDestroy(UIControl_Object *o) {
  S *s = (S *)o;
  // First, because the image's callback and the conductee still point at this shape.
  teardownBackground(s);
  if (s->node && s->tree) {
    DispTree_Object *node = s->node;
    // Cleared before the owner is notified, so that getNode no longer returns a node about to be
    // destroyed.
    s->node = nullptr;
    DispTree_Object_remove(s->tree, node);
    notify(s, 0);
    DispTree_Object_destroy(s->tree, node);
  }
  Gradient_Style_destroy(s->gradient);
  s->gradient = nullptr;
  for (Url *&u : s->placeholders) {
    Url_destroy(u);
    u = nullptr;
  }
  // Last, since the steps above still use the graphic's tree, owner and callback.
  UIControl_Graphic_Internal_destroy(o);
}

int UIControl_Shape_create(UIControlContext *context, S **out) {
  *out = nullptr;
  UIControl_Object *o = nullptr;
  int err = UIControl_Object_Internal_make(context, sizeof(S), UIControl_Type_Shape, 6, &o);
  if (err)
    return err;
  S *s = (S *)o;
  err = UIControl_Graphic_Internal_create(context, (UIControl_Graphic *)s);
  if (err) {
    Pal_Mem_free(s);
    return err;
  }
  s->object.vtable->getType = shapeGetType;
  s->object.vtable->graphic.onParentDimensionChange = onParentDimensionChange;
  s->object.vtable->destroy = shapeDestroy;
  s->context = context;
  // FillOn starts clear: addBackground sets it when the first picture arrives, while the solid
  // colour is shown through ColourFill alone.
  s->flags = UIControl_Shape_ColourFill | UIControl_Shape_AutoSize;
  s->fillType = 0;
  s->borderJoinStyle = 1;
  s->borderColour = 0xFF00FF;
  s->borderAlpha = 255;
  s->bgColourAlpha = 255;
  s->bgColour = 0x7F7F7F;
  s->asyncRequest = 0xF;
  s->backgroundStyle = UIControl_Shape_Tile;
  // Tiles take the picture's own size until setBackgroundTileSize says otherwise.
  s->tileWidth = s->tileHeight = -1;
  s->backgroundOpacity = 255;
  *out = s;
  return 0;
}

int UIControl_Shape_Internal_init(S *s, UIControlContext *context, DispTree *tree,
                                  DispTree_Object *holder) {
  // Afterwards a call to setDimensions, even with the size already stored, builds the node once
  // the shape is ready.
  s->context = context;
  return UIControl_Graphic_Internal_init((UIControl_Graphic *)s, tree, holder);
}

void UIControl_Shape_setAsyncImageCallback(S *s, UIControl_Shape_AsyncFn fn, void *data) {
  if (s) {
    // Earlier statuses are not replayed: lastAsyncStatus advances even without a callback, so one
    // set late hears only of the next change.
    s->asyncCallback = fn;
    s->asyncData = data;
  }
}

/* ---- border and colour -------------------------------------------------------------------- */

static int applied(S *s) { return ready(s) && s->node; }

int UIControl_Shape_setBorderJoinStyle(S *s, int32_t style) {
  if (!s || s->borderJoinStyle == style)
    return 0;
  s->borderJoinStyle = style;
  if (applied(s)) {
    DispTree_Shape_setLineJoinStyle(s->tree, s->node, style);
    notify(s, 0);
  }
  return 0;
}
int32_t UIControl_Shape_getBorderJoinStyle(S *s) { return s ? s->borderJoinStyle : 0; }

int UIControl_Shape_setBorderThickness(S *s, int thickness) {
  // Compared after narrowing to 16 bits, so 65537 counts as 1.
  if (!s || s->borderThickness == (uint16_t)thickness)
    return 0;
  s->borderThickness = (uint16_t)thickness;
  if (applied(s)) {
    DispTree_Shape_setLineThickness(s->tree, s->node, units(s, s->borderThickness));
    notify(s, 0);
  }
  return 0;
}
int UIControl_Shape_getBorderThickness(S *s) { return s ? s->borderThickness : 0; }

int UIControl_Shape_setBorderColour(S *s, uint32_t rgb) {
  // The top byte is ignored: 0xFF102030 is the same colour as 0x102030. Opacity is set separately
  // with setBorderAlpha.
  if (!s || s->borderColour == (rgb & 0xFFFFFF))
    return 0;
  s->borderColour = rgb & 0xFFFFFF;
  if (applied(s)) {
    DispTree_Shape_setLineColour(s->tree, s->node, borderPacked(s));
    notify(s, 0);
  }
  return 0;
}
uint32_t UIControl_Shape_getBorderColour(S *s) { return s ? s->borderColour : 0; }

int UIControl_Shape_setBorderAlpha(S *s, int alpha) {
  // Only the low 8 bits count, so 256 becomes 0.
  if (!s || s->borderAlpha == (uint8_t)alpha)
    return 0;
  s->borderAlpha = (uint8_t)alpha;
  if (applied(s)) {
    DispTree_Shape_setLineColour(s->tree, s->node, borderPacked(s));
    notify(s, 0);
  }
  return 0;
}
int UIControl_Shape_getBorderAlpha(S *s) { return s ? s->borderAlpha : 255; }

int UIControl_Shape_setBorderNull(S *s, int flag) {
  if (!s)
    return 0;
  // The node is left alone. The flag is weighed in getTransparency, and the notification lets the
  // owner ask for that again.
  s->borderNull = flag;
  notify(s, 0);
  return 0;
}
int UIControl_Shape_getBorderNull(S *s) { return s ? s->borderNull : 0; }

static void applyBg(S *s) {
  if (applied(s)) {
    DispTree_Shape_setBgColour(s->tree, s->node, bgPacked(s));
    notify(s, 0);
  }
}

int UIControl_Shape_setBgColour(S *s, uint32_t rgb) {
  if (!s || s->bgColour == (rgb & 0xFFFFFF))
    return 0;
  s->bgColour = rgb & 0xFFFFFF;
  applyBg(s);
  return 0;
}
uint32_t UIControl_Shape_getBgColour(S *s) { return s ? s->bgColour : 0; }

int UIControl_Shape_setBgColourAlpha(S *s, int alpha) {
  if (!s || s->bgColourAlpha == (uint8_t)alpha)
    return 0;
  s->bgColourAlpha = (uint8_t)alpha;
  applyBg(s);
  return 0;
}
int UIControl_Shape_getBgColourAlpha(S *s) { return s ? s->bgColourAlpha : 255; }

int UIControl_Shape_setBgColourFill(S *s, int on) {
  if (!s || ((s->flags & UIControl_Shape_ColourFill) != 0) == (on != 0))
    return 0;
  s->flags ^= UIControl_Shape_ColourFill;
  applyBg(s);
  return 0;
}
int UIControl_Shape_getBgColourFill(S *s) {
  return s && (s->flags & UIControl_Shape_ColourFill) ? 1 : 0;
}

/* ---- background settings ------------------------------------------------------------------ */

static int relayout(S *s) {
  // Repeats the layout with the stored settings; the picture itself is not set again. Without a
  // background the settings wait for addBackground.
  if (s->background && ready(s))
    updateBackground(s);
  return 0;
}

int UIControl_Shape_setBackgroundStyle(S *s, int32_t style) {
  if (!s)
    return 8;
  s->backgroundStyle = style;
  return relayout(s);
}
int32_t UIControl_Shape_getBackgroundStyle(S *s) { return s ? s->backgroundStyle : 0; }
int UIControl_Shape_setBackgroundTile(S *s, int on) {
  return UIControl_Shape_setBackgroundStyle(s, on ? UIControl_Shape_Tile : UIControl_Shape_Stretch);
}
int UIControl_Shape_getBackgroundTile(S *s) {
  return s && s->backgroundStyle == UIControl_Shape_Tile ? 1 : 0;
}
int UIControl_Shape_setBackgroundTileSize(S *s, int32_t width, int32_t height) {
  if (!s)
    return 8;
  s->tileWidth = width;
  s->tileHeight = height;
  return relayout(s);
}
void UIControl_Shape_getBackgroundTileSize(S *s, int32_t *width, int32_t *height) {
  if (width)
    *width = s ? s->tileWidth : -1;
  if (height)
    *height = s ? s->tileHeight : -1;
}
int UIControl_Shape_resetTiling(S *s) { return UIControl_Shape_setBackgroundTileSize(s, -1, -1); }
int UIControl_Shape_setPatchMargins(S *s, const int32_t margins[4]) {
  if (!s || !margins)
    return 8;
  for (int i = 0; i < 4; i++)
    s->patchMargins[i] = margins[i];
  return relayout(s);
}
void UIControl_Shape_getPatchMargins(S *s, int32_t margins[4]) {
  for (int i = 0; margins && i < 4; i++)
    margins[i] = s ? s->patchMargins[i] : 0;
}

int UIControl_Shape_setBackgroundOpacity(S *s, int opacity) {
  if (!s || s->backgroundOpacity == (uint8_t)opacity)
    return 0;
  s->backgroundOpacity = (uint8_t)opacity;
  // Opacity does not affect the layout, so it goes straight to the node.
  if (s->background && applied(s)) {
    DispTree_Shape_setImageFillOpacity(s->tree, s->node, s->backgroundOpacity);
    notify(s, 0);
  }
  return 0;
}
int UIControl_Shape_getBackgroundOpacity(S *s) { return s ? s->backgroundOpacity : 255; }

static int setFlag(S *s, uint32_t bit, int on) {
  if (!s)
    return 0;
  s->flags = on ? s->flags | bit : s->flags & ~bit;
  return on ? 1 : 0;
}
int UIControl_Shape_setBackgroundAutoResize(S *s, int on) {
  setFlag(s, UIControl_Shape_BackgroundAutoResize, on);
  return 0;
}
int UIControl_Shape_getBackgroundAutoResize(S *s) {
  return s && (s->flags & UIControl_Shape_BackgroundAutoResize) ? 1 : 0;
}
int UIControl_Shape_setAutoSize(S *s, int on) {
  // Takes effect at the parent's next change of size; the shape is not resized here.
  setFlag(s, UIControl_Shape_AutoSize, on);
  return 0;
}
int UIControl_Shape_getAutoSize(S *s) {
  return s && (s->flags & UIControl_Shape_AutoSize) ? 1 : 0;
}

int UIControl_Shape_setBackgroundDecodeMode(S *s, int32_t mode) {
  if (!s || s->decodeMode == mode)
    return 0;
  s->decodeMode = mode;
  // Without a picture in use the mode is only stored, and the next addBackground gives it to its
  // copy.
  if (!(s->flags & UIControl_Shape_FillOn) || s->fillType != 0 || !s->background)
    return 0;
  UIControl_Bitmap *temporary = nullptr;
  // The mode is applied to new copies only, so the picture is added anew. The temporary copy is
  // needed because teardown destroys the shape's own bitmap, and passing that same bitmap to
  // addBackground would not make a new copy.
  int err = UIControl_Bitmap_copy(s->background, &temporary);
  if (err)
    return err;
  teardownBackground(s);
  err = UIControl_Shape_addBackground(s, temporary);
  UIControl_Object_destroy(&temporary->object);
  if (!err && ready(s))
    updateBackground(s);
  return err;
}
int32_t UIControl_Shape_getBackgroundDecodeMode(S *s) { return s ? s->decodeMode : 0; }

int UIControl_Shape_setBackgroundAsyncRequest(S *s, uint32_t request) {
  if (!s || s->asyncRequest == request)
    return 0;
  uint32_t old = s->asyncRequest;
  AsyncImage *image = isAsync(s->background) ? UIControl_Bitmap_getAsyncImage(s->background)
                                             : nullptr;
  if (image) {
    // The configuration is rebuilt from the whole request each time. The default 0xF has bits 0x4
    // and 0x8 set, which gives 0x1 | 0x6 = 0x7.
    uint32_t config = 0;
    if (request & 0x4)
      config |= 0x1;
    if (request & 0x8)
      config |= 0x6;
    if (request & 0x10)
      config |= 0x4;
    if (request & 0x20)
      config |= 0x8;
    if (request & 0x40)
      config |= 0x10;
    AsyncImage_setConfig(image, config);
    // Bits 0x1 and 0x2 start work, so they act only when newly set: going from 0x4 to 0x5 requests
    // the information, and going back does nothing more.
    uint32_t added = request & ~old;
    if (added & 0x1)
      AsyncImage_requestInfo(image);
    if ((added & 0x2) && s->node && s->context && s->context->displayManager)
      ignoreOom(DispTree_Shape_prepareImageFillAsync(
          s->tree, s->node, UnidispManager_getResolution(s->context->displayManager)));
    // A change of bit 0x4 in either direction resets the node's asynchronous fill.
    if (((request ^ old) & 0x4) && s->node) {
      DispTree_Shape_resetImageFillAsync(s->tree, s->node);
      notify(s, 0);
    }
  }
  // Stored without an asynchronous image too; addBackground issues it when it puts such an image
  // on a node.
  s->asyncRequest = request;
  return 0;
}
uint32_t UIControl_Shape_getBackgroundAsyncRequest(S *s) { return s ? s->asyncRequest : 0; }

int UIControl_Shape_setPlaceholder(S *s, int state, const Url *url) {
  if (!s || state < 0 || state > 3)
    return 8;
  Url *copy = nullptr;
  if (url) {
    copy = Url_copy(url);
    if (!copy)
      return 1;
  }
  // The image gets the new URL before the old one is destroyed. If it refuses, the copy is
  // released and the stored placeholder stays as it was.
  if (isAsync(s->background)) {
    int err = AsyncImage_setPlaceholder(UIControl_Bitmap_getAsyncImage(s->background), state, copy);
    if (err) {
      Url_destroy(copy);
      return err;
    }
  }
  Url_destroy(s->placeholders[state]);
  s->placeholders[state] = copy;
  return 0;
}

void UIControl_Shape_setBackgroundPaddingSize(S *s, int size) {
  // Nothing is stored: the size reaches the present node only, and a node built later does not
  // receive it from setDimensions. The decode size below works the same way.
  if (s && s->node)
    DispTree_Shape_setImagePaddingSize(s->tree, s->node, size);
}
void UIControl_Shape_setBackgroundDecodeSize(S *s, int32_t width, int32_t height) {
  if (s && s->node)
    DispTree_Shape_setImageDecodeSize(s->tree, s->node, width, height);
}

int UIControl_Shape_setSnap(S *s, int on) {
  if (!s || ((s->flags & UIControl_Shape_Snap) != 0) == (on != 0))
    return 0;
  s->flags ^= UIControl_Shape_Snap;
  if (s->node) {
    // The first 2 selects the flag and the second argument gives its value, as in setDimensions,
    // which applies the stored flag to a new node.
    DispTree_Shape_setFlags(s->tree, s->node, 2, on ? 2 : 0);
    notify(s, 0);
  }
  return 0;
}

int UIControl_Shape_getTransparency(S *s) {
  if (!s)
    return 1;
  // The order decides the answer. A visible border counts as see-through whatever its alpha, even
  // above an opaque colour.
  if (s->borderThickness && !s->borderNull)
    return 1;
  // An opaque colour hides what is behind, whatever the picture over it looks like.
  if ((s->flags & UIControl_Shape_ColourFill) && s->bgColourAlpha == 255)
    return 0;
  // From here on the colour cannot cover by itself, so only a fill at full opacity can; at 254 the
  // answer is already 1.
  if (!(s->flags & UIControl_Shape_FillOn) || s->backgroundOpacity != 255)
    return 1;
  if (s->fillType == 1)
    return 0;
  if (s->fillType != 0)
    return 1;
  if (s->background && UIControl_Bitmap_getTransparency(s->background))
    return 1;
  // The bitmap does not report transparency, so the node has the last word; without a node the
  // careful answer is 1.
  return s->node ? DispTree_Shape_getTransparency(s->tree, s->node) : 1;
}
