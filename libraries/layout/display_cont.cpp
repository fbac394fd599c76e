// Display containers. See display_cont.h for the contract.
#include "libraries/layout/display_cont.h"

#include "libraries/layout/decorations.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/edgebuffer.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/scanconv.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/render/box_renderer.h"
#include "libraries/render/display_list.h"

namespace {

// Used both to build the clip edge buffers and to intersect, measure and draw them, so all these
// uses must keep the same value.
constexpr int MaskLevel = 1;
constexpr int MaxDepth = 64; // nested groups followed at most this deep

// A box of zero width or height, or with its edges reversed, counts as empty: x0 = 5, x1 = 5 holds
// no pixels.
int isEmpty(const BoundingBox *b) { return b->x0 >= b->x1 || b->y0 >= b->y1; }

// T: the container's transform, then the view.
void containerTransform(const DisplayCont *c, const Wasp_Transform *view, Wasp_Transform *t) {
  *t = c->transform != nullptr ? *c->transform : *Wasp_Transform_getId();
  if (view != nullptr) Wasp_Transform_update(t, view);
}

// A clip's transform with its offsets, then the view.
void clipTransform(const Clip *clip, const Wasp_Transform *view, Wasp_Transform *t) {
  *t = clip->transform != nullptr ? *clip->transform : *Wasp_Transform_getId();
  // The offsets are added before the view is applied, so they are scaled with the page: with x =
  // 10 and a view that doubles sizes, the clip moves 20.
  t->tx += clip->x;
  t->ty += clip->y;
  if (view != nullptr) Wasp_Transform_update(t, view);
}

int32_t resolutionOf(const Renderer_Target *target) { return target->screen->colour.resolution; }

void toPixels(const BoundingBox *doc, const Wasp_Transform *t, const Renderer_Target *target,
              BoundingBox *out) {
  Coord_docBoxToScreenBox(doc, t, target->originX, target->originY, resolutionOf(target), out, 0);
}

// Fills the target's clip (whole screen shape) with the background.
int fillBackground(Layout_Colour bg, const Renderer_Target *target) {
  // Alpha 0 means no background, so what is already on the target stays.
  if (bg.a == 0) return 0;
  Wasp_Figure f = {};
  f.shapeKind = Wasp_FigureShape_Screen;
  // Packs red into the lowest byte: r 0x11, g 0x22, b 0x33 give 0x332211. Alpha is passed
  // separately.
  Renderer_setSolid(&f, (uint32_t)bg.r | (uint32_t)bg.g << 8 | (uint32_t)bg.b << 16, bg.a);
  return Renderer_displayFigure(&f, nullptr, target);
}

// An empty container box means "not bounded", so it becomes a null clip and not one that would
// hide everything.
const BoundingBox *objectClip(const DisplayCont *c) { return isEmpty(&c->box) ? nullptr : &c->box; }

// A null eye selects the plain renderer, otherwise the stereo one. The final 0 marks container
// content; drawDecorations passes 1 there.
int drawObjects(Kelda_Context *ctx, const DisplayCont *c, const Wasp_Transform *t,
                Renderer_Target *target, Renderer_Options *options, const int32_t *eye) {
  Edr_Layout_StaticObject *objects = (Edr_Layout_StaticObject *)c->content;
  if (eye != nullptr)
    return Renderer_renderDisplayListStereo(ctx, objects, objectClip(c), t, target, options,
                                            nullptr, *eye, 0);
  return Renderer_renderDisplayList(ctx, objects, objectClip(c), t, target, options, nullptr);
}

// The edge-buffer intersection of every clip within limit (pixels from the
// target's origin), or null (nothing to draw).
int buildMask(const DisplayCont *c, const Wasp_Transform *view, Wasp_Screen *screen,
              const BoundingBox *limit, Wasp_EdgeBuffer **mask) {
  *mask = nullptr;
  for (const Clip *clip = c->clips; clip != nullptr; clip = clip->next) {
    // A clip without a path adds no restriction to the mask.
    if (clip->path == nullptr) continue;
    Wasp_Transform t;
    clipTransform(clip, view, &t);
    Wasp_Figure f = {};
    f.shapeKind = Wasp_FigureShape_Path;
    f.shape.path.path = clip->path;
    f.shape.path.level = MaskLevel;
    f.shape.path.transform = &t;
    f.shape.path.fillRule = clip->winding;
    Wasp_EdgeBuffer *eb = nullptr;
    int err = Wasp_EdgeBuffer_createFromPath(&eb, &f, screen, limit);
    if (err == Error_Renderer_Nothing) continue;
    // With err 0 and eb null this returns success and a null mask, which drawMasked takes as
    // nothing to draw. The mask gathered so far must be released first, as the caller gets no
    // pointer to it.
    if (err != 0 || eb == nullptr) { // eb null: the clip lies wholly outside limit
      Wasp_EdgeBuffer_destroy(*mask);
      *mask = nullptr;
      return err;
    }
    // The first clip's buffer becomes the mask itself; each later one is intersected with it.
    if (*mask == nullptr) {
      *mask = eb;
      continue;
    }
    Wasp_EdgeBuffer *both = nullptr;
    err = Wasp_EdgeBuffer_intersect(*mask, eb, &both, MaskLevel);
    // Both inputs are finished with once the intersection exists, whether or not it succeeded, so
    // they go before err is looked at.
    Wasp_EdgeBuffer_destroy(eb);
    Wasp_EdgeBuffer_destroy(*mask);
    *mask = both;
    if (err != 0) {
      Wasp_EdgeBuffer_destroy(*mask);
      *mask = nullptr;
      return err;
    }
    // The clips have no area in common, and further clips could not bring any back.
    if (both == nullptr) return 0;
  }
  return 0;
}

// Draws a container through a mask: an offscreen copy composited onto the
// target through the clips' edge buffers.
int drawMasked(Kelda_Context *ctx, DisplayCont *c, const Wasp_Transform *view,
               const Wasp_Transform *t, Renderer_Target *target, BoundingBox clipBox,
               Renderer_Options *options, const int32_t *eye) {
  if (!Renderer_checkForVisibleObjects(ctx, (Edr_Layout_StaticObject *)c->content, &c->box, view,
                                       target))
    return 0;
  Wasp_Screen *screen = target->screen;
  Wasp_EdgeBuffer *mask = nullptr;
  Wasp_Bitmap *bitmap = nullptr;
  Wasp_Screen *off = nullptr;
  // Only what lies inside clipBox is ever drawn through the mask.
  auto less = [](int32_t v, int32_t d) {
    // The subtraction is done in 64 bits and clamped, since the clip box can reach the ends of the
    // int32_t range. INT32_MIN less an origin of 10 would overflow; here it stays INT32_MIN.
    int64_t r = (int64_t)v - d;
    return r < INT32_MIN ? INT32_MIN : r > INT32_MAX ? INT32_MAX : (int32_t)r;
  };
  // The mask is built relative to the target's origin, while clipBox is in screen pixels. With an
  // origin of 100, a clip box starting at 120 gives a limit starting at 20.
  const BoundingBox limit = {less(clipBox.x0, target->originX), less(clipBox.y0, target->originY),
                             less(clipBox.x1, target->originX), less(clipBox.y1, target->originY)};
  int err = buildMask(c, view, screen, &limit, &mask);
  if (err != 0 || mask == nullptr) return err;
  BoundingBox mb;
  Wasp_EdgeBuffer_getBox(mask, MaskLevel, &mb);
  // Back to screen pixels, so the mask's extent can shrink clipBox: with an origin of 100, a mask
  // starting at 30 starts at 130 here. The offscreen bitmap is then no larger than the part that
  // can show.
  mb = {mb.x0 + target->originX, mb.y0 + target->originY, mb.x1 + target->originX,
        mb.y1 + target->originY};
  BoundingBox_intersect(&clipBox, &mb);
  if (!isEmpty(&clipBox)) {
    int32_t w = clipBox.x1 - clipBox.x0, h = clipBox.y1 - clipBox.y0;
    err = Wasp_Bitmap_create(&bitmap, w, h, screen->colour.format, screen->colour.resolution);
    if (err == 0 && eye != nullptr) Wasp_Bitmap_setRotation(bitmap, Wasp_Screen_getRotation(screen));
    if (err == 0) err = Wasp_Screen_createBitmap(ctx, &off, bitmap);
    if (err == 0) {
      // Moves the origin so that screen pixel clipBox.x0 falls on column 0 of the bitmap. With an
      // origin of 100 and clipBox.x0 of 130 the new origin is -30, and content 40 pixels from the
      // origin lands at column 10, which is screen pixel 140.
      Renderer_Target offTarget = {off, nullptr, target->originX - clipBox.x0,
                                   target->originY - clipBox.y0};
      if (c->background.a < 255) {
        // What lies under the container shows through its background.
        Wasp_Bitmap under = screen->colour;
        under.pixels = Wasp_Screen_colourPixels(screen);
        // The copied bitmap header borrows the screen's pixels, so it must not count as their
        // owner.
        under.ownsPixels = 0;
        Wasp_Figure f = {};
        f.shapeKind = Wasp_FigureShape_Screen;
        f.colourKind = Wasp_FigureSource_Bitmap;
        f.colour.bitmap = {&under, 0, 0};
        f.alphaKind = Wasp_FigureSource_Constant;
        f.alpha.constant = {Pixel_Format_g8, 255};
        // The source here is the whole screen, starting at its own pixel 0, so only clipBox is
        // subtracted and the target's origin plays no part.
        Renderer_Target copy = {off, nullptr, -clipBox.x0, -clipBox.y0};
        // The result does not go into err, so a failed copy does not stop the objects from being
        // drawn. The background fill below is treated the same way.
        Error_signalOomIfOom(Renderer_displayFigure(&f, nullptr, &copy));
      }
      Error_signalOomIfOom(fillBackground(c->background, &offTarget));
      err = drawObjects(ctx, c, t, &offTarget, options, eye);
      if (err == 0) {
        Wasp_Figure f = {};
        f.shapeKind = Wasp_FigureShape_EdgeBuffer;
        f.shape.edgeBuffer = {mask, MaskLevel};
        f.colourKind = Wasp_FigureSource_Bitmap;
        // The bitmap's position is given relative to the target's origin, the same space as the
        // mask; the two must agree or the content would shift inside its clip.
        f.colour.bitmap = {bitmap, clipBox.x0 - target->originX, clipBox.y0 - target->originY};
        f.alphaKind = Wasp_FigureSource_Constant;
        f.alpha.constant = {Pixel_Format_g8, 255};
        err = Renderer_displayFigure(&f, nullptr, target);
      }
    }
  }
  // Reached on success and on failure, so off and bitmap may still be null. The offscreen screen
  // goes before the bitmap it draws into.
  Wasp_EdgeBuffer_destroy(mask);
  Wasp_Screen_destroy(off);
  Wasp_Bitmap_destroy(bitmap);
  return err;
}

// Draws with the caller's target and the container's box alone: the container's clips are not
// applied to highlights. The lock is held until drawing ends because the objects are read
// throughout, and it is released even when there are none.
int drawDecorations(Kelda_Context *ctx, DisplayCont *c, const Wasp_Transform *view,
                    Renderer_Target *target, Renderer_Options *options, int stereo, int32_t eye) {
  Wasp_Transform t;
  containerTransform(c, view, &t);
  Edr_Layout_StaticObject *d = Edr_Layout_lockDecorations(c);
  int err = 0;
  if (d != nullptr)
    err = stereo ? Renderer_renderDisplayListStereo(ctx, d, objectClip(c), &t, target, options,
                                                    nullptr, eye, 1)
                 : Renderer_renderDisplayList(ctx, d, objectClip(c), &t, target, options,
                                              nullptr);
  Edr_Layout_unlockDecorations(c);
  return err;
}

// Narrows the target's clip by the container's box, then picks one of two routes. With no clips,
// or one clip that is still a rectangle on screen, the objects are drawn straight to the target
// with a smaller clip box. Anything else goes through drawMasked, which costs an extra bitmap and
// a composite.
int drawContainer(Kelda_Context *ctx, DisplayCont *c, const Wasp_Transform *view,
                  Renderer_Target *target, Renderer_Options *options, const int32_t *eye) {
  Wasp_Transform t;
  containerTransform(c, view, &t);
  BoundingBox clipBox = target->clip != nullptr ? *target->clip : *BoundingBox_getMax();
  Layout_Colour bg = c->background;
  if (!isEmpty(&c->box)) {
    BoundingBox px;
    toPixels(&c->box, view, target, &px);
    BoundingBox_intersect(&clipBox, &px);
  } else {
    // Without a box the background would fill the whole clip area, so it is turned off.
    bg.a = 0;
  }
  if (isEmpty(&clipBox)) return 0;
  int err = 0;
  const Clip *clip = c->clips;
  BoundingBox rect;
  int simple = clip == nullptr;
  if (clip != nullptr && clip->next == nullptr && clip->path != nullptr) {
    Wasp_Transform ct;
    clipTransform(clip, view, &ct);
    // With b and c zero the transform only scales and moves, so a rectangle stays upright and its
    // pixel box describes it fully. Under rotation or skew that box would be larger than the clip,
    // so the mask is used.
    if (ct.b == 0 && ct.c == 0 && Wasp_Path_testRect(nullptr, clip->path, &rect)) {
      BoundingBox px;
      toPixels(&rect, &ct, target, &px);
      BoundingBox_intersect(&clipBox, &px);
      if (isEmpty(&clipBox)) return 0;
      simple = 1;
    }
  }
  if (simple) {
    // Points at the local clipBox, so this target is only good within this call.
    Renderer_Target narrowed = {target->screen, &clipBox, target->originX, target->originY};
    Error_signalOomIfOom(fillBackground(bg, &narrowed));
    err = drawObjects(ctx, c, &t, &narrowed, options, eye);
  } else {
    // A shallow copy, so the adjusted background does not alter the real container. Everything it
    // points to still belongs to c, and the copy must not be destroyed.
    DisplayCont masked = *c;
    masked.background = bg;
    err = drawMasked(ctx, &masked, view, &t, target, clipBox, options, eye);
  }
  // A stereo draw makes a single pass, so highlights follow their own container's content at once.
  // In the plain draw, DisplayCont_draw adds them in a second pass.
  if (err == 0 && eye != nullptr) err = drawDecorations(ctx, c, view, target, options, 1, *eye);
  return err;
}

// Running sum for one DisplayCont_getCost call; nested containers add to the same one through the
// user pointer.
struct CostWalk {
  uint32_t total;
};

int costOne(Kelda_Context *ctx, DisplayCont *c, const Wasp_Transform *view,
            Renderer_Target *target, Renderer_Options *options, void *user) {
  CostWalk *w = (CostWalk *)user;
  Wasp_Transform t;
  containerTransform(c, view, &t);
  uint32_t cost = 0;
  int err = Renderer_getCost(ctx, (Edr_Layout_StaticObject *)c->content, objectClip(c), &t,
                             target, options, &cost);
  if (err != 0) return err;
  w->total += cost;
  // Going over the limit is returned as an error, which ends the walk early. With a limit of 100,
  // costs of 60 and 50 stop at 110, while a total of exactly 100 passes.
  return options->costLimit < w->total ? Error_Renderer_CostLimit : 0;
}

// Visits containers in list order, which is back to front. The first loop looks for the last
// container with a fully opaque background that covers the area, and the second starts there,
// since what comes earlier would be painted over. Any nonzero result from fn ends the walk.
int walk(Kelda_Context *ctx, DisplayCont *first, const Wasp_Transform *view,
         Renderer_Target *walkTarget, Renderer_Target *copy, const BoundingBox *area,
         Renderer_Options *options, DisplayCont_Fn fn, void *user, int depth) {
  if (depth > MaxDepth) return 0;
  DisplayCont *start = first;
  for (DisplayCont *c = first; c != nullptr; c = c->next) {
    if (c->background.a != 255) continue;
    BoundingBox px;
    DisplayCont_getClipBox(ctx, c, view, copy->screen, copy->originX, copy->originY, &px);
    if (BoundingBox_isBoxInside(&px, area)) start = c;
  }
  for (DisplayCont *c = start; c != nullptr; c = c->next) {
    int err = 0;
    if (c->kind == Layout_Container_Objects)
      err = fn(ctx, c, view, copy, options, user);
    else if (c->kind == Layout_Container_Nested)
      err = DisplayCont_iterate(ctx, (DisplayCont *)c->content, view, walkTarget, options, fn,
                                user);
    if (err != 0) return err;
  }
  return 0;
}

} // namespace

// Limits the target to the part of its clip that lies on the screen and hands callbacks a copy
// with that clip, so they find a non-null clip. The copy and its box live on this stack frame, so
// a callback must not keep pointers to them. A null container counts as an empty chain.
int DisplayCont_iterate(Kelda_Context *ctx, DisplayCont *container, const Wasp_Transform *view,
                        Renderer_Target *target, Renderer_Options *options, DisplayCont_Fn fn,
                        void *user) {
  if (container == nullptr || target == nullptr || target->screen == nullptr) return 0;
  const Wasp_Screen *s = target->screen;
  BoundingBox area = {0, 0, s->colour.width, s->colour.height};
  if (target->clip != nullptr) BoundingBox_intersect(&area, target->clip);
  Renderer_Target copy = {target->screen, &area, target->originX, target->originY};
  return walk(ctx, container, view, target, &copy, &area, options, fn, user, 0);
}

void DisplayCont_getClipBox(Kelda_Context *ctx, const DisplayCont *c, const Wasp_Transform *view,
                            const Wasp_Screen *screen, int32_t originX, int32_t originY,
                            BoundingBox *out) {
  BoundingBox box = c->box;
  Wasp_Transform t = *Wasp_Transform_getId();
  if (c->clips != nullptr) {
    for (const Clip *clip = c->clips; clip != nullptr; clip = clip->next) {
      if (clip->path == nullptr) continue;
      BoundingBox b;
      // Bounds are taken with the clip's own transform applied, so t stays the identity and only
      // the view is added later. A clip whose bounds fail or are empty leaves the box unchanged.
      if (Wasp_Path_getBoundingBox(ctx, clip->path, clip->transform, &b) != 0 || isEmpty(&b))
        continue;
      BoundingBox_intersect(&box, &b);
    }
    if (isEmpty(&box)) box = c->box;
  } else if (c->transform != nullptr) {
    t = *c->transform;
  }
  if (view != nullptr) Wasp_Transform_update(&t, view);
  Coord_docBoxToScreenBox(&box, &t, originX, originY, screen->colour.resolution, out, 0);
}

// The null eye selects plain rendering and leaves the highlights out.
int DisplayCont_drawOne(Kelda_Context *ctx, DisplayCont *c, const Wasp_Transform *view,
                        Renderer_Target *target, Renderer_Options *options, void *) {
  return drawContainer(ctx, c, view, target, options, nullptr);
}

// user must point to the int32_t eye value, as DisplayCont_drawStereo arranges.
int DisplayCont_drawOneStereo(Kelda_Context *ctx, DisplayCont *c, const Wasp_Transform *view,
                              Renderer_Target *target, Renderer_Options *options, void *user) {
  return drawContainer(ctx, c, view, target, options, (const int32_t *)user);
}

int DisplayCont_drawOneDecorations(Kelda_Context *ctx, DisplayCont *c, const Wasp_Transform *view,
                                   Renderer_Target *target, Renderer_Options *options, void *) {
  return drawDecorations(ctx, c, view, target, options, 0, 0);
}

// Two full walks, so that highlights end up above the content of all containers visited, not just
// their own. If the first walk fails, no highlights are drawn.
int DisplayCont_draw(Kelda_Context *ctx, DisplayCont *c, const Wasp_Transform *view,
                     Renderer_Target *target, Renderer_Options *options) {
  if (ctx == nullptr || c == nullptr || view == nullptr || target == nullptr ||
      options == nullptr || target->screen == nullptr)
    return Error_BadArgument;
  int err = DisplayCont_iterate(ctx, c, view, target, options, DisplayCont_drawOne, nullptr);
  if (err == 0)
    err = DisplayCont_iterate(ctx, c, view, target, options, DisplayCont_drawOneDecorations,
                              nullptr);
  return err;
}

int DisplayCont_drawStereo(Kelda_Context *ctx, DisplayCont *c, const Wasp_Transform *view,
                           Renderer_Target *target, Renderer_Options *options, int32_t eye) {
  if (ctx == nullptr || c == nullptr || view == nullptr || target == nullptr ||
      options == nullptr || target->screen == nullptr)
    return Error_BadArgument;
  // The address of the parameter is enough, as the walk finishes before this function returns.
  return DisplayCont_iterate(ctx, c, view, target, options, DisplayCont_drawOneStereo, &eye);
}

int DisplayCont_getCost(Kelda_Context *ctx, DisplayCont *c, const Wasp_Transform *view,
                        Renderer_Target *target, Renderer_Options *options, uint32_t *cost) {
  // Cleared before the arguments are checked, so a caller that passed a pointer reads 0 after
  // Error_BadArgument. After a later error, the cost limit included, it holds the total reached so
  // far.
  if (cost != nullptr) *cost = 0;
  if (ctx == nullptr || c == nullptr || view == nullptr || target == nullptr ||
      options == nullptr || cost == nullptr || target->screen == nullptr)
    return Error_BadArgument;
  CostWalk w = {0};
  int err = DisplayCont_iterate(ctx, c, view, target, options, costOne, &w);
  *cost = w.total;
  return err;
}

/* ---- construction ------------------------------------------------------------------------------- */

DisplayCont *DisplayCont_create(DisplayList *list, const BoundingBox *box, uint32_t background) {
  DisplayCont *c = (DisplayCont *)Pal_Mem_calloc(1, sizeof(DisplayCont));
  // On this failure the list has not been touched and still belongs to the caller.
  if (c == nullptr) return nullptr;
  if (box != nullptr)
    c->box = *box;
  else
    BoundingBox_setMax(&c->box);
  // Unpacks from the lowest byte up: 0x80332211 gives 0x11, 0x22, 0x33, then 0x80.
  c->background = {(uint8_t)background, (uint8_t)(background >> 8), (uint8_t)(background >> 16),
                   (uint8_t)(background >> 24)};
  c->kind = Layout_Container_Objects;
  if (list != nullptr) {
    DisplayCont_appendDl(c, list);
    // The objects have moved to the container, so only the list header is left to free. The caller
    // must not use list after a successful call.
    Pal_Mem_free(list);
  }
  return c;
}

DisplayCont *DisplayCont_getLast(DisplayCont *c) {
  if (c == nullptr) return nullptr;
  while (c->next != nullptr) c = c->next;
  return c;
}

// Links the whole chain that starts at other. It must not already be part of c's chain, or the
// links would form a loop and later walks would not end. With c null nothing is linked.
void DisplayCont_append(DisplayCont *c, DisplayCont *other) {
  DisplayCont *last = DisplayCont_getLast(c);
  if (last != nullptr) last->next = other;
}

void DisplayCont_appendDl(DisplayCont *c, DisplayList *list) {
  DisplayCont *last = DisplayCont_getLast(c);
  if (last == nullptr || list == nullptr || list->head == nullptr) return;
  // Walks the address of each link, so an empty container and one that already has objects are
  // handled alike.
  Edr_Layout_StaticObject **link = (Edr_Layout_StaticObject **)&last->content;
  while (*link != nullptr) link = &(*link)->next;
  *link = list->head;
  // Must come after the head is linked in. From here the container owns the objects, and the list
  // must no longer refer to them.
  DisplayList_detach(list);
}

// On success the clip takes over path and transform, which Clip_destroy releases; transform must
// therefore come from the Pal_Mem allocator. On failure both stay with the caller.
int DisplayCont_addClip(DisplayCont *c, Wasp_Path *path, Wasp_Transform *transform,
                        int32_t fillRule, int32_t x, int32_t y) {
  Clip *clip = (Clip *)Pal_Mem_calloc(1, sizeof(Clip));
  if (clip == nullptr) return Error_OutOfMemory;
  clip->winding = fillRule;
  clip->transform = transform;
  clip->x = x;
  clip->y = y;
  clip->path = path;
  clip->ownsPath = 1;
  // Adding at the front is enough, because clips are intersected and their order does not change
  // the result.
  clip->next = c->clips;
  c->clips = clip;
  return 0;
}

void Clip_destroy(Clip *clip) {
  while (clip != nullptr) {
    Clip *next = clip->next;
    Wasp_Path_destroy(clip->path);
    Pal_Mem_free(clip->transform);
    Pal_Mem_free(clip);
    clip = next;
  }
}

void DisplayCont_clearClip(DisplayCont *c) {
  Clip_destroy(c->clips);
  // Without this, DisplayCont_destroy would free the same clips again.
  c->clips = nullptr;
}

int DisplayCont_setClip(DisplayCont *c, Wasp_Path *path, Wasp_Transform *transform,
                        int32_t fillRule, int32_t x, int32_t y) {
  // The old clips go first, so if adding the new one runs out of memory the container is left with
  // none.
  DisplayCont_clearClip(c);
  return DisplayCont_addClip(c, path, transform, fillRule, x, y);
}

void DisplayCont_clearObjects(DisplayCont *c) {
  Edr_Layout_StaticObject *o = (Edr_Layout_StaticObject *)c->content;
  while (o != nullptr) {
    // Read before the object is destroyed, since the link is part of it.
    Edr_Layout_StaticObject *next = o->next;
    DisplayObject_destroy(o);
    o = next;
  }
  c->content = nullptr;
}

// Destroys c and every container after it. To remove just one, unlink it and clear its next first.
void DisplayCont_destroy(DisplayCont *c) {
  while (c != nullptr) {
    DisplayCont *next = c->next;
    Pal_Mem_free(c->transform);
    // Only this kind holds a chain of drawable objects; a nested container's content is
    // containers, which DisplayObject_destroy must not be given.
    if (c->kind == Layout_Container_Objects) DisplayCont_clearObjects(c);
    Pal_Mem_free(c->aux);
    Clip_destroy(c->clips);
    Pal_Mem_free(c);
    c = next;
  }
}

// Clears the top byte, so 0xFF102030 becomes 0x102030.
uint32_t DisplayCont_makeColour(uint32_t value) { return value & 0xFFFFFF; }
