// Rendering a display tree into a screen (culling, clips, group opacity)
// and hit testing it; the solid fill routine.
#include <string.h>

#include "libraries/display/tree/disptree_internal.h"

#include "libraries/images/complex_fill.h"
#include "libraries/pixelcores/gradient.h"
#include "libraries/images/linearfill.h"
#include "libraries/pixelcores/tonemap.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/rasteriser/wasp_effect.h"
#include "libraries/rasteriser/colour_filter.h"

/* ---- fills --------------------------------------------------------------------------- */

int DispTree_scaleOpacity(int a, int b) {
  // Draws a display tree into a screen, finds the node under a point, and supplies the solid and
  // gradient fills that nodes draw with. A render walks the tree with renderVisit, which brings a
  // node's world transform up to date and either draws the node or, when it is translucent,
  // settles how its opacity reaches the subtree and walks that subtree again. The tree's stack
  // marks the group being walked, so the second visit to its root draws instead of opening the
  // group anew. RenderState carries the current target, and code that changes it puts it back
  // before returning. Fills and path hit tests share the screen's one figure, set up afresh for
  // each use and cleared of borrowed pointers afterwards.
  if (b == 255)
    return a;
  // Raising b by one from 128 upwards lets a shift by 8 stand in for a division by 255. With a =
  // 255 and b = 128 this gives (255 * 129 + 128) >> 8 = 128.
  return (a * (b + (b >= 128 ? 1 : 0)) + 128) >> 8;
}

// The context borrows the target's clip pointer, so the clip box must outlive the display call
// made with it.
static Unidisp_WaspContext dcOf(const DispTree_Target *target) {
  Unidisp_WaspContext dc = {};
  dc.screen = target->screen;
  dc.clip = target->clip;
  dc.originX = target->originX;
  dc.originY = target->originY;
  return dc;
}

// Folds the colour's own alpha into opacity, then displays the figure with constant sources. The
// caller has already set the figure's shape; the colour, alpha and plotter fields are overwritten
// here.
int DispTree_Fill_renderSolid(Kelda_Context *engine, Wasp_Figure *figure, uint32_t colour, int opacity,
                              DispTree_Target *target) {
  (void)engine;
  if (!figure || !target || !target->screen)
    return Error_MissingArgument;
  int alpha = (int)(colour & 0xFF);
  // An alpha of 255 leaves the opacity exact. Alpha 0x80 with opacity 255 gives (255 * 129 + 128)
  // >> 8 = 128.
  if (alpha < 255)
    opacity = (opacity * (alpha + (alpha >= 128 ? 1 : 0)) + 128) >> 8;
  // Nothing would show, so this counts as success and the figure is left untouched.
  if (opacity <= 0)
    return 0;
  // 0xRRGGBBAA to the rasteriser's word, red in the low byte.
  uint32_t rgb = ((colour >> 24) & 0xFF) | ((colour >> 8) & 0xFF00) | ((colour << 8) & 0xFF0000);
  figure->colourKind = Wasp_FigureSource_Constant;
  figure->colour.constant.format = Pixel_Format_r8g8b8x8;
  figure->colour.constant.value = rgb;
  figure->alphaKind = Wasp_FigureSource_Constant;
  figure->alpha.constant.format = Pixel_Format_g8;
  figure->alpha.constant.value = (uint32_t)(opacity > 255 ? 255 : opacity);
  figure->plotter = nullptr;
  Unidisp_WaspContext dc = dcOf(target);
  return Wasp_Figure_display(figure, nullptr, nullptr, &dc);
}

// A uniform colour or alpha becomes a constant source, and a varying one a provider that builds
// its bitmap from a descriptor on this stack frame. The cache is made on first use and belongs to
// the caller, who passes the same pointer at each render and frees it.
int DispTree_Fill_renderGradient(Kelda_Context *engine, Wasp_Figure *figure, const Wasp_Transform *world, int opacity,
                                 const Gradient_Fill *g, DispTree_Target *target, int32_t treeResolution,
                                 DispTree_GradientCache **cache) {
  if (!figure || !world || !g || !target || !target->screen || !cache)
    return Error_MissingArgument;
  if (opacity <= 0)
    return 0;
  // calloc leaves both handles zero, which is how the descriptors below see a first render.
  if (!*cache) {
    *cache = (DispTree_GradientCache *)Pal_Mem_calloc(1, sizeof **cache);
    if (!*cache)
      return Error_OutOfMemory;
  }
  // The world is applied to a copy, because the gradient is shared between renders and must keep
  // its own transform.
  Wasp_Transform t = g->transform;
  Wasp_Transform_update(&t, world);
  int32_t shape = g->kind == Gradient_Fill_Circular ? Gradient_Shape_CircularFill
                  : g->kind == Gradient_Fill_Square ? Gradient_Shape_SquareFill
                                                    : Gradient_Shape_LinearFill;
  ComplexFill_LinearDesc colour = {(*cache)->colour, g->ramp, &t, engine, treeResolution, 1, shape};
  ComplexFill_LinearDesc alpha = {(*cache)->alpha, g->ramp, &t, engine, treeResolution, 1, shape};
  if (g->uniformColour) {
    uint32_t c = g->colour; // 0xRRGGBB
    figure->colourKind = Wasp_FigureSource_Constant;
    figure->colour.constant.format = Pixel_Format_r8g8b8x8;
    figure->colour.constant.value = ((c >> 16) & 255) | (c & 0xFF00) | (c & 255) << 16;
  } else {
    figure->colourKind = Wasp_FigureSource_Provider;
    figure->colour.provider = {ComplexFill_LinearBitmap_create, ComplexFill_LinearBitmap_destroy, &colour};
  }
  if (g->uniformAlpha) {
    // Scales the constant alpha directly. With g->alpha = 200 and opacity 128, k is 129 and a
    // becomes (200 * 129 + 128) >> 8 = 101; at opacity 255 the alpha is kept as it is.
    int k = opacity + (opacity >= 128 ? 1 : 0);
    uint32_t a = g->alpha & 255;
    if (opacity < 255)
      a = (a * (uint32_t)k + 128) >> 8;
    figure->alphaKind = Wasp_FigureSource_Constant;
    figure->alpha.constant.format = Pixel_Format_g8;
    figure->alpha.constant.value = a;
  } else {
    figure->alphaKind = Wasp_FigureSource_Provider;
    figure->alpha.provider = {ComplexFill_LinearAlpha_create, ComplexFill_LinearAlpha_destroy, &alpha};
  }
  figure->plotter = nullptr;
  Unidisp_WaspContext dc = dcOf(target);
  // A varying alpha is scaled by the opacity through an alpha tint.
  int16_t tint[2];
  // The tint words and the link live on this frame, so the chain built from them is good for the
  // display call below and no longer.
  Wasp_Effect tintLink;
  const Wasp_Effect *alphaChain = g->uniformAlpha ? nullptr : Wasp_Effect_opacityTint(opacity, tint, &tintLink);
  int err = Wasp_Figure_display(figure, nullptr, alphaChain, &dc);
  // The handles go back into the cache even when the display reported an error, and the next
  // render passes them in again. A uniform side did not use its descriptor, so its cached handle
  // stays as it was.
  if (!g->uniformColour)
    (*cache)->colour = colour.handle;
  if (!g->uniformAlpha)
    (*cache)->alpha = alpha.handle;
  // The figure must not keep pointers into this frame.
  figure->colourKind = Wasp_FigureSource_Constant;
  figure->colour.constant.format = Pixel_Format_r8g8b8x8;
  figure->colour.constant.value = 0;
  figure->alphaKind = Wasp_FigureSource_Constant;
  figure->alpha.constant.format = Pixel_Format_g8;
  figure->alpha.constant.value = 0;
  figure->plotter = nullptr;
  return err;
}

// Gives the ratio of screen to tree resolution in 16.16 fixed point. A screen at 96 and a tree at
// 72000 give (96 << 16) / 72000 = 87. A resolution that is not positive gives 0, and a ratio too
// large for 32 bits is clamped.
int32_t DispTree_screenScale(const DispTree *tree, const Wasp_Screen *screen) {
  int32_t r = screen->colour.resolution;
  if (r <= 0 || tree->treeResolution <= 0)
    return 0;
  int64_t s = ((int64_t)r << 16) / tree->treeResolution;
  return s > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)s;
}

/* ---- the group-effects stack --------------------------------------------------------- */

static int stackPush(DispTree *t, DispTree_Object *n) {
  if (t->stackIndex == 0) {
    int added = t->stackCapacity ? t->stackCapacity : 1;
    int capacity = t->stackCapacity + added;
    DispTree_Object **a = (DispTree_Object **)Pal_Mem_malloc(sizeof *a * (size_t)capacity);
    if (!a)
      return Error_OutOfMemory;
    if (t->stackCapacity)
      memcpy(a + added, t->stack, sizeof *a * (size_t)t->stackCapacity);
    Pal_Mem_free(t->stack);
    t->stack = a;
    t->stackIndex += added;
    t->stackCapacity = capacity;
  }
  t->stack[--t->stackIndex] = n;
  return 0;
}
// Needs a matching successful push. The slot and the storage are kept for the next push.
static void stackPop(DispTree *t) { t->stackIndex++; }
// The bound check covers the empty stack, where index and capacity are equal.
static bool stackTop(const DispTree *t, const DispTree_Object *n) {
  return t->stackIndex < t->stackCapacity && t->stack[t->stackIndex] == n;
}

/* ---- render -------------------------------------------------------------------------- */

namespace {

// The area is the drawable region in tree units, used for culling. The target is a private copy
// that groups and clips redirect for a while. The opacity is the product of the enclosing groups
// on a GPU screen and stays 255 elsewhere.
struct RenderState {
  DispTree *tree;
  BoundingBox area;
  DispTree_Target target;
  int opacity;
};

int renderVisit(DispTree_Object *n, void *user);

bool drawsOwnContent(const DispTree_Object *n) { return n->ops->render && n->soloOpacity != 0; }

// Holds one of three answers after the walk. If first is still true, nothing draws; if found is
// set, exactly one node draws and with a single component; otherwise several parts draw and may
// overlap.
struct FindArgs {
  DispTree_Object *found;
  bool first;
};
// Counts components until the answer is certain. A lone component lets the walk go on, since a
// second drawing node may follow; a node with several components, or a second drawing node, clears
// found and stops the walk.
int findVisit(DispTree_Object *n, void *user) {
  FindArgs *a = (FindArgs *)user;
  if (!(n->visibility & 1) || n->opacity == 0)
    return DispTree_Walk_Skip;
  if (!drawsOwnContent(n))
    return 0;
  // A node type without a counter is taken to draw one component.
  int count = n->ops->numComponents ? n->ops->numComponents(n) : 1;
  if (count == 0)
    return 0;
  if (a->first) {
    a->first = false;
    if (count == 1) {
      a->found = n;
      return 0;
    }
    a->found = nullptr;
    return DispTree_Walk_Stop;
  }
  a->found = nullptr;
  return DispTree_Walk_Stop;
}

struct UnionArgs {
  DispTree *tree;
  BoundingBox box;
};
// Joins the render boxes of the visible nodes in a subtree. The world is updated before the bounds
// and render box, and also for nodes that draw nothing themselves.
int unionVisit(DispTree_Object *n, void *user) {
  UnionArgs *a = (UnionArgs *)user;
  if (!(n->visibility & 1) || n->opacity == 0)
    return DispTree_Walk_Skip;
  DispTree_Object_updateWorld(n);
  if (!n->ops->render)
    return 0;
  Error_signalOomIfOom(DispTree_Object_updateBounds(a->tree, n));
  DispTree_Object_updateRenderBox(n, &a->tree->changeArea);
  DispTree_boxJoin(&a->box, &n->renderBox);
  return 0;
}

// Draws the subtree into an offscreen screen with an alpha plane, scales that alpha by the node's
// opacity once, and displays the result on the real target. Overlapping parts thus fade as one
// picture instead of showing through each other.
int groupEffects(RenderState *st, DispTree_Object *n) {
  DispTree *tree = st->tree;
  UnionArgs u = {tree, DispTree_emptyBox};
  DispTree_walk(n, unionVisit, &u);
  if (DispTree_boxEmpty(&u.box))
    return 0;
  Wasp_Screen *screen = st->target.screen;
  int32_t scale = DispTree_screenScale(tree, screen);
  BoundingBox sb;
  // The conversion uses origin 0, so sb is in pixels before the target's origin is added. The
  // visible box has to be moved into the same space before the two can be intersected.
  Coord_docBoxToScreenBox(&u.box, nullptr, 0, 0, scale, &sb, 0);
  // Only the part that can reach the target is kept offscreen.
  BoundingBox visible = {0, 0, screen->colour.width, screen->colour.height};
  if (st->target.clip)
    BoundingBox_intersect(&visible, st->target.clip);
  // With originX = 30, target columns 0 to 100 become -30 to 70.
  visible = {visible.x0 - st->target.originX, visible.y0 - st->target.originY, visible.x1 - st->target.originX,
             visible.y1 - st->target.originY};
  BoundingBox_intersect(&sb, &visible);
  if (DispTree_boxEmpty(&sb))
    return 0;
  int32_t w = sb.x1 - sb.x0, h = sb.y1 - sb.y0;
  Wasp_Screen *off = nullptr;
  int err = Wasp_Screen_createAlphaAllocate(screen->context, &off, w, h, screen->colour.format,
                                            screen->colour.resolution, Pixel_Format_g8);
  if (err)
    return err;
  // The offscreen starts fully transparent. A stride may be negative, so its magnitude is the
  // row's byte count; the alpha plane takes one byte per pixel.
  for (int32_t y = 0; y < h; y++) {
    memset(Wasp_Bitmap_pixelAt(&off->colour, 0, y), 0, (size_t)(off->colour.stride < 0 ? -off->colour.stride : off->colour.stride));
    memset(Wasp_Bitmap_pixelAt(&off->alpha, 0, y), 0, (size_t)w);
  }
  DispTree_Target saved = st->target;
  // The negated corner puts pixel sb.x0 in column 0 of the offscreen. The clip is dropped because
  // it is in the real screen's coordinates and sb has already been cut to it.
  st->target.screen = off;
  st->target.clip = nullptr;
  st->target.originX = -sb.x0;
  st->target.originY = -sb.y0;
  // With n on top of the stack, renderVisit draws it directly. Without the push the walk would
  // come back here for the same node without end.
  err = stackPush(tree, n);
  if (!err) {
    err = DispTree_walk(n, renderVisit, st);
    stackPop(tree);
  }
  st->target = saved;
  // Factors above 127 are raised by one, so 127 stays 127 while 128 becomes 129, as in the other
  // opacity products here.
  if (!err && n->opacity < 255)
    Tonemap_g8Scale(n->opacity <= 127 ? n->opacity : n->opacity + 1u, &off->alpha, &off->alpha);
  if (!err) {
    Wasp_Figure *f = saved.screen->figure;
    f->shapeKind = Wasp_FigureShape_Screen;
    f->colourKind = Wasp_FigureSource_Bitmap;
    f->colour.bitmap.bitmap = &off->colour;
    f->colour.bitmap.x = 0;
    f->colour.bitmap.y = 0;
    f->alphaKind = Wasp_FigureSource_Bitmap;
    f->alpha.bitmap.bitmap = &off->alpha;
    f->alpha.bitmap.x = 0;
    f->alpha.bitmap.y = 0;
    f->plotter = nullptr;
    DispTree_Target at = saved;
    // Undoes the offscreen's shift. With saved.originX = 30 and sb.x0 = 50, column 0 lands at 80,
    // where direct drawing would have put it.
    at.originX = saved.originX + sb.x0;
    at.originY = saved.originY + sb.y0;
    Unidisp_WaspContext dc = dcOf(&at);
    err = Wasp_Figure_display(f, nullptr, nullptr, &dc);
    // The figure outlives the offscreen screen, so its bitmap sources are replaced before that
    // screen is destroyed.
    f->colourKind = Wasp_FigureSource_Constant;
    f->alphaKind = Wasp_FigureSource_Constant;
    f->colour.constant.format = Pixel_Format_r8g8b8x8;
    f->colour.constant.value = 0;
    f->alpha.constant.format = Pixel_Format_g8;
    f->alpha.constant.value = 0;
    f->plotter = nullptr;
  }
  Wasp_Screen_destroy(off);
  return err;
}

// Draws one node's own content without its children. The bounds and then the render box are
// refreshed first, because the culling test relies on them.
int drawDirect(RenderState *st, DispTree_Object *n) {
  DispTree *tree = st->tree;
  if (!n->ops->render)
    return 0;
  Error_signalOomIfOom(DispTree_Object_updateBounds(tree, n));
  DispTree_Object_updateRenderBox(n, &tree->changeArea);
  if (DispTree_boxEmpty(&n->renderBox) || !DispTree_boxesOverlap(&st->area, &n->renderBox))
    return 0;
  BoundingBox *savedClip = st->target.clip;
  BoundingBox clip;
  // The node's clip is held in its parent's space, and can be expressed as a screen box when the
  // parent's world passes the axis test. In other cases the node is drawn with the inherited clip
  // alone.
  if (!DispTree_boxEmpty(&n->clip) && n->parent && DispTree_isAxisPositive(&n->parent->world)) {
    Coord_docBoxToScreenBox(&n->clip, &n->parent->world, st->target.originX, st->target.originY,
                            DispTree_screenScale(tree, st->target.screen), &clip, 0);
    if (savedClip) {
      if (!DispTree_boxesOverlap(savedClip, &clip))
        return 0;
      BoundingBox_intersect(&clip, savedClip);
    }
    // The target now points at a local box, so the saved clip must be put back before this method
    // returns. The early return above happens before the change.
    st->target.clip = &clip;
  }
  uint8_t solo = n->soloOpacity;
  // On a GPU screen the group opacity is folded into the node for the length of the call. A solo
  // of 255 with group opacity 128 gives (256 * 128) >> 8 = 128.
  if (Wasp_Screen_getUsingGpu(st->target.screen))
    n->soloOpacity = (uint8_t)(((solo + (solo >> 7)) * st->opacity) >> 8);
  int err = n->ops->render(tree, n, &st->target);
  n->soloOpacity = solo;
  st->target.clip = savedClip;
  return err;
}

// Chooses how a node's opacity is applied. Opaque nodes, and the group root on its second visit,
// draw directly and the walk goes on to their children. Other nodes have their subtree drawn by a
// nested walk, so the outer walk is told to skip it.
int renderVisit(DispTree_Object *n, void *user) {
  RenderState *st = (RenderState *)user;
  DispTree *tree = st->tree;
  if (!(n->visibility & 1) || n->opacity == 0)
    return DispTree_Walk_Skip;
  DispTree_Object_updateWorld(n);
  if (n->opacity == 255 || stackTop(tree, n))
    return drawDirect(st, n);
  FindArgs f = {nullptr, true};
  DispTree_walk(n, findVisit, &f);
  int err = 0;
  if (f.first)
    return DispTree_Walk_Skip; // nothing below draws
  if (f.found) {
    DispTree_Object *F = f.found;
    uint8_t s = F->soloOpacity;
    // A single component has nothing to overlap, so the opacity can be folded into it without an
    // offscreen. Nested groups multiply: two opacities of 128 over a solo of 255 give 128, then
    // (128 * 129) >> 8 = 64. Each level restores the value it found.
    F->soloOpacity = (uint8_t)((n->opacity * (s + (s >> 7))) >> 8);
    err = stackPush(tree, n);
    if (!err) {
      err = DispTree_walk(n, renderVisit, st);
      stackPop(tree);
    }
    F->soloOpacity = s;
  } else if (Wasp_Screen_getUsingGpu(st->target.screen)) {
    int o = st->opacity;
    err = stackPush(tree, n);
    if (!err) {
      // The product is held in the state for the nested walk, where drawDirect applies it to each
      // node that it draws.
      st->opacity = (n->opacity * (o + (o >> 7))) >> 8;
      err = DispTree_walk(n, renderVisit, st);
      st->opacity = o;
      stackPop(tree);
    }
  } else {
    err = groupEffects(st, n);
  }
  // Running out of memory is reported and then cleared, so this subtree may be incomplete but its
  // siblings are still drawn. Other errors are handed to the walk.
  if (err == Error_OutOfMemory) {
    Error_signalOomIfOom(err);
    err = 0;
  }
  return err ? err : DispTree_Walk_Skip;
}

} // namespace

// Renders node and its subtree. The target is copied into the state, so the caller's clip and
// origin are not changed by groups.
int DispTree_Object_render(DispTree *tree, DispTree_Object *node, DispTree_Target *target) {
  if (!tree || !node || !target || !target->screen)
    return Error_MissingArgument;
  // Starts from a null stack with index and capacity 0, the state in which stackPush makes its
  // first allocation.
  Pal_Mem_free(tree->stack);
  tree->stack = nullptr;
  tree->stackIndex = tree->stackCapacity = 0;
  Wasp_Screen *screen = target->screen;
  BoundingBox a = {0, 0, screen->colour.width, screen->colour.height};
  if (target->clip)
    BoundingBox_intersect(&a, target->clip);
  int32_t r = screen->colour.resolution;
  if (r <= 0)
    return 0;
  int64_t R = tree->treeResolution;
  // Turns the clipped screen area into tree units with a pixel to spare on each side. For columns
  // 0 to 100, origin 0, R = 72000 and r = 96, the range is -750 to 75750. The 64-bit products keep
  // large coordinates from overflowing.
  BoundingBox area = {(int32_t)(((int64_t)a.x0 - 1 - target->originX) * R / r),
                      (int32_t)(((int64_t)a.y0 - 1 - target->originY) * R / r),
                      (int32_t)(((int64_t)a.x1 + 1 - target->originX) * R / r),
                      (int32_t)(((int64_t)a.y1 + 1 - target->originY) * R / r)};
  if (DispTree_boxEmpty(&area))
    return 0;
  RenderState st = {tree, area, *target, 255};
  int err = DispTree_walk(node, renderVisit, &st);
  Pal_Mem_free(tree->stack);
  tree->stack = nullptr;
  tree->stackIndex = tree->stackCapacity = 0;
  return err;
}

/* ---- hit testing --------------------------------------------------------------------- */

namespace {

struct HitState {
  DispTree *tree;
  DispTree_Target target;
  Point point;
  DispTree_Object *found;
};

// A later hit replaces an earlier one, so the last node hit in walk order is the answer and the
// walk is not stopped at the first. Opacity is not tested, so a visible node with opacity 0 can be
// hit.
int hitVisit(DispTree_Object *n, void *user) {
  HitState *h = (HitState *)user;
  if (!(n->visibility & 1))
    return DispTree_Walk_Skip;
  DispTree_Object_updateWorld(n);
  if (!n->ops->hitTest)
    return 0;
  int hit = 0;
  int err = n->ops->hitTest(h->tree, n, &h->point, &n->world, &h->target, &hit);
  if (err)
    return err;
  if (hit)
    h->found = n;
  return 0;
}

} // namespace

// On a hit the node's reference count is raised for the caller, who must release it. A miss is a
// success with *out null.
int DispTree_Object_hitTest(DispTree *tree, DispTree_Object *node, const Point *point, DispTree_Target *hitTarget,
                            DispTree_Object **out) {
  if (!out)
    return Error_MissingArgument;
  *out = nullptr;
  if (!tree || !node || !point || !hitTarget || !hitTarget->screen)
    return Error_MissingArgument;
  HitState h = {tree, *hitTarget, *point, nullptr};
  int err = DispTree_walk(node, hitVisit, &h);
  if (err)
    return err;
  if (h.found) {
    h.found->refCount++;
    *out = h.found;
  }
  return 0;
}

// Tests the path's interior: the stroke is off and fill rule 1 is used, whatever the node itself
// holds. The screen's figure is borrowed for the test and nothing is drawn.
int DispTree_pathHitTest(Wasp_Path *path, const Point *point, const Wasp_Transform *world, DispTree_Target *target,
                         int *hit) {
  if (!hit)
    return Error_MissingArgument;
  *hit = 0;
  if (!path || !point || !target || !target->screen)
    return Error_MissingArgument;
  Wasp_Figure *f = target->screen->figure;
  f->shapeKind = Wasp_FigureShape_Path;
  f->shape.path.path = path;
  f->shape.path.level = 3;
  f->shape.path.transform = world;
  f->shape.path.stroked = 0;
  f->shape.path.fillRule = 1;
  f->colourKind = Wasp_FigureSource_Constant;
  f->colour.constant.format = Pixel_Format_r8g8b8x8;
  f->colour.constant.value = 0;
  f->alphaKind = Wasp_FigureSource_Constant;
  f->alpha.constant.format = Pixel_Format_g8;
  f->alpha.constant.value = 255;
  f->plotter = nullptr;
  int err = Wasp_Figure_checkPoint(f, target->originX, target->originY, target->screen, point->x, point->y, hit);
  // Path and transform belong to the caller and may be gone before the figure is used again.
  f->shape.path.path = nullptr;
  f->shape.path.transform = nullptr;
  return err;
}

int DispTree_shapeHitTest(DispTree *tree, DispTree_Object *node, const Point *point, const Wasp_Transform *world,
                          DispTree_Target *target, int *hit) {
  if (DispTree_Shape_getFillType(node) != DispTree_Fill_Image)
    return DispTree_pathHitTest(DispTree_Shape_getPath(node), point, world, target, hit);
  // A picture is hit where it draws alpha: its pixel under the point is
  // drawn into the target's cleared alpha plane and read back; the pixel
  // is restored afterwards.
  if (!hit)
    return Error_MissingArgument;
  *hit = 0;
  if (!tree || !point || !target || !target->screen)
    return Error_MissingArgument;
  Wasp_Screen *screen = target->screen;
  // Without an 8-bit alpha plane there is nothing to read back, and a point outside the screen has
  // no pixel to save. Both count as a miss.
  if (screen->alpha.format != Pixel_Format_g8 || point->x < 0 || point->y < 0 || point->x >= screen->colour.width ||
      point->y >= screen->colour.height)
    return 0;
  int32_t row = Wasp_Screen_rowUpToMemoryRow(screen, point->y);
  uint8_t *colourBase = Wasp_Screen_colourPixels(screen), *alphaBase = Wasp_Screen_alphaPixels(screen);
  if (!colourBase || !alphaBase)
    return 0;
  // Formats other than these two take 4 bytes, which is also the size of savedColour.
  int bpp = screen->colour.format == Pixel_Format_g8 ? 1 : screen->colour.format == Pixel_Format_b5g6r5 ? 2 : 4;
  uint8_t *a = alphaBase + (ptrdiff_t)row * screen->alpha.stride + point->x;
  uint8_t *c = colourBase + (ptrdiff_t)row * screen->colour.stride + (ptrdiff_t)point->x * bpp;
  uint8_t savedAlpha = *a, savedColour[4];
  memcpy(savedColour, c, (size_t)bpp);
  *a = 0;
  BoundingBox pixel = {point->x, point->y, point->x + 1, point->y + 1};
  // A copy takes the one-pixel clip, so the drawing cannot touch pixels that are not saved and the
  // caller's target keeps its own clip.
  DispTree_Target one = *target;
  one.clip = &pixel;
  uint8_t solo = node->soloOpacity;
  // Full opacity makes a faded picture as easy to hit as a solid one.
  node->soloOpacity = 255;
  Wasp_Transform savedWorld = node->world;
  node->world = *world;
  // The node's whole render runs, so a background or outline that writes alpha at this pixel
  // counts as a hit too. The node and the pixel are restored even when it fails.
  int err = node->ops->render(tree, node, &one);
  node->world = savedWorld;
  node->soloOpacity = solo;
  *hit = *a != 0;
  *a = savedAlpha;
  memcpy(c, savedColour, (size_t)bpp);
  return err;
}
