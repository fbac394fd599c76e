// Image fills of shapes: a picture mapped onto the shape through a fill
// transform, an orientation and the node's world transform; tiled, placed
// or stretched as a nine-patch; drawn from its thumbnail when the node's
// thumbnail policy allows; snapped to whole pixels for unrotated
// rectangles. Pixels come from the image fill routines (software) or as a
// texture (GPU screens).
#include "libraries/display/tree/disptree_internal.h"

#include "libraries/files/url.h"
#include "libraries/images/async_image.h"
#include "libraries/images/image.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"

// Turns an image attached to a shape into draw calls, for both pictures already opened and
// pictures decoded asynchronously. The setters replace or edit the fill record held by the shape
// and mark the node changed. A render first works out the transforms and whether the thumbnail or
// the full picture serves, then hands the result to the software or GPU routines. Asynchronous
// fills carry a decode state from one render to the next and show a placeholder until bitmaps
// arrive. Setting a tile size or patch details resets the fill transform, so an offset has to be
// set after them.
struct DispTree_ImageFill {
  Wasp_Transform fill; // image pixels to the shape's units, before the orientation
  int opacity;
  // Handed on only when a GPU screen draws a picture held as an Image_Handle; software and
  // asynchronous drawing do not receive it.
  int32_t decodeWidth, decodeHeight;
  int32_t width, height; // the picture's size, or a nine-patch's area
  int padding;
  uint32_t flags; // DispTree_ImageFillFlag_*
  // 0 to 7 select a case of DispTree_ImageFill_orientation, 8 takes the orientation recorded in
  // the picture, and any other value is applied as 0.
  int orientation;
  int32_t thumbWidth, thumbHeight;
  // Set once the question of the thumbnail is settled, whether it was found or failed, so a
  // failure is not tried again on the next render.
  int thumbKnown;
  int32_t patch[4]; // left, right, top, bottom
  Image_Handle *image;
  Image_Handle *thumbnail;
  // An asynchronous fill: the picture (owned by its caller), whether its
  // size is still the placeholder's, the decode state (0 nothing, 1
  // placeholder, 2 thumbnail, 3 full picture shown) and the last render's
  // thumbnail decision (-1 none yet).
  AsyncImage *async;
  // While set, width and height are not the picture's own, so no thumbnail or full bitmap is
  // claimed and only the placeholder is drawn.
  int waiting;
  int decodeState;
  int lastUseThumb;
};

namespace {

const uint32_t HasThumbnail = 0x80000; // information flags: the file holds a thumbnail
// Bit 2 is left out here because DispTree_ImageFill_render adds it from the shape's flags at each
// draw.
enum { FlagRepeat = 1, FlagNinePatch = 4 };

DispTree_ShapeData *shapeOf(DispTree_Object *node) { return DispTree_Shape_dataOf(node); }

// Null for a shape with another kind of fill, which makes the setters below do nothing on such
// nodes.
DispTree_ImageFill *fillOf(DispTree_Object *node) {
  DispTree_ShapeData *s = shapeOf(node);
  return s && s->fillType == DispTree_Fill_Image ? s->imageFill : nullptr;
}

// Back to the plain scale from image pixels to tree units, as 16.16 fixed point and equal both
// ways. The translation becomes zero too, so any offset set earlier is lost.
void resetTransform(DispTree *tree, DispTree_ImageFill *f) {
  int32_t k = DispTree_getResourceToTreeScale(tree);
  f->fill = Wasp_Transform{k, 0, 0, k, 0, 0};
}

// A change of the fill: the GPU geometry and texture are rebuilt.
void changed(DispTree *tree, DispTree_Object *node, int rebuild = 1) {
  if (rebuild)
    DispTree_shapeData(node)->gpuRebuild |= 4;
  DispTree_Object_changed(tree, node, 0);
}

// Reads two bits of the visibility field: 0 keeps to the full picture, 2 takes the thumbnail while
// it is fine enough for the screen, and 6 takes it whenever it exists.
int thumbnailPolicy(const DispTree_Object *node) {
  switch (node->visibility & 0xC0) {
  case 0x80:
    return 2;
  case 0xC0:
    return 6;
  default:
    return 0;
  }
}

// What a render of the fill uses.
struct Geometry {
  Wasp_Transform T;     // image pixels to the screen's tree units
  Wasp_Transform thumb; // thumbnail pixels to the same
  // The thumbnail's transform without orientation and world, which the GPU routines are given
  // separately from the world transform.
  Wasp_Transform thumbKey;
  // Not exclusive: with a usable thumbnail useFull stays 1 as well, and useThumb then takes
  // precedence. Both are 0 when the policy wants a thumbnail the file claims to hold but whose
  // size is not available.
  int useFull, thumbExists, useThumb;
  int orientation; // the one applied
  DispTree_NinePatch thumbPatch;
};

// Fills g for a screen of S pixels where the tree counts treeResolution units. It may open the
// thumbnail as a side effect and stores what it learns in f, so later calls are cheaper. A nonzero
// result is an error and g is then incomplete.
int geometry(DispTree *tree, DispTree_Object *node, DispTree_ImageFill *f, int32_t S, Geometry *g) {
  *g = Geometry{};
  Image_Info info = {};
  uint32_t flags = 0;
  int err = 0;
  if (f->async) {
    int thumb = 0;
    uint8_t orientation = 0;
    // While waiting, or when the information cannot be had, flags stay 0 and the function ends
    // after the full picture's transform, with no thumbnail considered.
    if (!f->waiting && AsyncImage_getInfo(f->async, nullptr, nullptr, &thumb, nullptr, &orientation)) {
      info.orientation = orientation;
      flags = thumb ? HasThumbnail : 0;
    }
  } else {
    err = Image_getInfo(f->image, &info, nullptr, &flags);
  }
  if (err)
    return err;
  Wasp_Transform o;
  g->orientation = f->orientation == 8 ? info.orientation : f->orientation;
  if (g->orientation < 0 || g->orientation > 7)
    g->orientation = 0;
  DispTree_ImageFill_orientation(g->orientation, f->width, f->height, &o);
  // The order matters: the orientation works in image pixels, the fill then scales and offsets
  // into the shape's units, and the world comes last. An offset is therefore not turned by the
  // orientation.
  g->T = o;
  Wasp_Transform_update(&g->T, &f->fill);
  Wasp_Transform_update(&g->T, &node->world);
  g->useFull = 1;
  if (!(flags & HasThumbnail))
    return 0;
  int policy = thumbnailPolicy(node);
  if (f->async && !f->thumbKnown) {
    // Asked again until the thumbnail's size is known or it fails.
    int present = 0;
    err = AsyncImage_getThumbInfo(f->async, &present, &f->thumbWidth, &f->thumbHeight);
    if (err == 0 && !present) {
      int pending = 0;
      // The size is not there yet, so a preview claim is made and the question put once more. If
      // the thumbnail is still absent without an error, thumbKnown stays 0 and the next call tries
      // again.
      err = AsyncImage_claim(f->async, AsyncImage_Claim_Preview, 0, 0, &pending, nullptr);
      if (err == 0) {
        AsyncImage_release(f->async);
        err = AsyncImage_getThumbInfo(f->async, &present, &f->thumbWidth, &f->thumbHeight);
      }
    }
    f->thumbKnown = err != 0 || present;
    if (!present)
      f->thumbWidth = f->thumbHeight = 0;
    if (err)
      return err;
  } else if (!f->async && !f->thumbKnown && policy) {
    // Set before the attempt, so an unreadable thumbnail fails one render only; later ones skip
    // this branch and go on without it.
    f->thumbKnown = 1;
    Url *url = Image_getUrl(f->image);
    Image_Info ti = {};
    err = url ? Image_create(tree->context->engine, url, nullptr, nullptr, DispTree_setImageResolution, tree, 0, 0,
                             5 | Image_Flag_Thumbnail, &f->thumbnail)
              : Error_MissingArgument;
    Url_destroy(url);
    if (err == 0)
      err = Image_getInfo(f->thumbnail, &ti, nullptr, nullptr);
    if (err == 0)
      err = Image_getLastFatalError(f->thumbnail);
    if (err == 0 && ti.width > 0 && ti.height > 0) {
      f->thumbWidth = ti.width;
      f->thumbHeight = ti.height;
    } else {
      // A thumbnail that cannot be read, or of no size, is no thumbnail.
      Image_destroy(f->thumbnail);
      f->thumbnail = nullptr;
    }
    if (err)
      return err;
  }
  if ((f->thumbnail || f->async) && f->thumbWidth > 0 && f->thumbHeight > 0 && f->width > 0 && f->height > 0) {
    g->thumbExists = 1;
    // Thumbnail pixels to picture pixels in 16.16. A picture 1600 wide with a thumbnail 160 wide
    // gives 1600 * 65536 / 160 = 655360, that is 10.0. The 64-bit step keeps the shifted width
    // from overflowing.
    Wasp_Transform scale = {(int32_t)(((int64_t)f->width << 16) / f->thumbWidth), 0, 0,
                            (int32_t)(((int64_t)f->height << 16) / f->thumbHeight), 0, 0};
    g->thumb = scale;
    Wasp_Transform_update(&g->thumb, &g->T);
    g->thumbKey = scale;
    Wasp_Transform_update(&g->thumbKey, &f->fill);
    if (policy == 6) {
      g->useThumb = 1;
    } else if (policy == 2) {
      // The thumbnail serves as long as one of its pixels covers no more than one screen pixel.
      // With 1440 tree units and 96 pixels to the same length, a term of 15.0 gives 15 * 96 =
      // 1440, which is not above 1440, so it is kept; 16.0 gives 1536 and the full picture is
      // used. The largest of the four terms decides, so rotation and skew count too.
      g->useThumb = 1;
      const int32_t terms[4] = {g->thumb.a, g->thumb.b, g->thumb.c, g->thumb.d};
      for (int32_t v : terms) {
        int64_t whole = (int64_t)(v >> 16) * S;
        if ((whole < 0 ? -whole : whole) > tree->treeResolution)
          g->useThumb = 0;
      }
    }
    if (f->flags & FlagNinePatch) {
      // The insets shrink with the thumbnail while the area stays in full picture pixels: an inset
      // of 40 in a width of 1600 becomes 40 * 160 / 1600 = 4 for a thumbnail 160 wide.
      g->thumbPatch = {(int32_t)((int64_t)f->patch[0] * f->thumbWidth / f->width),
                       (int32_t)((int64_t)f->patch[1] * f->thumbWidth / f->width),
                       (int32_t)((int64_t)f->patch[2] * f->thumbHeight / f->height),
                       (int32_t)((int64_t)f->patch[3] * f->thumbHeight / f->height), f->width, f->height};
    }
  } else if (policy == 2 || policy == 6) {
    // The file announces a thumbnail but none is usable, now or at all. The full picture is not
    // decoded in its place; an asynchronous fill falls back to its placeholder.
    g->useFull = 0;
  }
  return 0;
}

// The whole-pixel box a snapped fill covers: at least one pixel each way.
void snappedBox(DispTree *tree, DispTree_Object *node, DispTree_ShapeData *s, DispTree_Target *target,
                BoundingBox *out) {
  BoundingBox b;
  Wasp_Path_getBoundingBox(nullptr, s->path, &node->world, &b);
  int64_t S = target->screen->colour.resolution, R = tree->treeResolution;
  // In 1/256 pixel, rounded to nearest (half down).
  auto edge = [&](int32_t v, int32_t origin) -> int64_t {
    return ((int64_t)v * S * 256 + (R - 1) / 2) / R + (int64_t)origin * 256;
  };
  // The near edges round down and the far edges round up, so the box takes in each pixel the shape
  // touches. With R 1440 and S 96, an edge at 22 units is 375/256 of a pixel: as a left edge it
  // becomes pixel 1, as a right edge (375 + 255) >> 8 = 2. Rounding to 1/256 first keeps a far
  // edge a hair past a boundary from adding a whole pixel.
  int64_t x0 = edge(b.x0, target->originX) >> 8, y0 = edge(b.y0, target->originY) >> 8;
  int64_t x1 = (edge(b.x1, target->originX) + 255) >> 8, y1 = (edge(b.y1, target->originY) + 255) >> 8;
  // Both edges may fall on the same boundary, as when each lies at exactly pixel 1; the box is
  // then widened to end at 2.
  if (x1 <= x0)
    x1 = x0 + 1;
  if (y1 <= y0)
    y1 = y0 + 1;
  *out = BoundingBox{(int32_t)x0, (int32_t)y0, (int32_t)x1, (int32_t)y1};
}

// The bitmap level an asynchronous decode delivered: its width against the
// picture's.
int deliveredLevel(AsyncImage *async, int32_t width) {
  int got = 0;
  Wasp_Bitmap *b = nullptr;
  if (AsyncImage_getBitmaps(async, &got, &b, nullptr) || !b || width <= 0)
    return 0;
  // Halved widths may have been rounded either way, so both are accepted: a picture 101 wide
  // matches 51 or 50 at level 1 and 26 or 25 at level 2. With no match, level 0 is assumed and the
  // bitmap is drawn unscaled.
  for (int level = 0; level < 4; level++)
    if (((width + (1 << level) - 1) >> level) == b->width || (width >> level) == b->width)
      return level;
  return 0;
}

// Draws the bitmaps of the asynchronous image's current claim (ready)
// through transform (claimed pixels to tree units; key: the same before the
// world, for the shared handle and the GPU copies). 1 when drawn.
int drawClaimed(DispTree *tree, DispTree_Object *node, DispTree_ImageFill *f, DispTree_Target *target,
                const Wasp_Transform *transform, const Wasp_Transform *key, int opacity, uint32_t flags, int id,
                int *transparent) {
  DispTree_ShapeData *s = DispTree_shapeData(node);
  Kelda_Context *engine = tree->context->engine;
  int got = 0;
  Wasp_Bitmap *colour = nullptr, *alpha = nullptr;
  // Valid only under the caller's claim, so this function has to run between AsyncImage_claim and
  // AsyncImage_release.
  AsyncImage_getBitmaps(f->async, &got, &colour, &alpha);
  *transparent = alpha != nullptr;
  // The claim's id names the source for the cache when there is one; without it, the address of
  // the asynchronous image stands for it.
  uintptr_t source = id >= 0 ? (uintptr_t)id : (uintptr_t)f->async;
  int err;
  if (Wasp_Screen_getUsingGpu(target->screen))
    err = DispTree_Fill_gpuRenderAsyncImage(engine, &s->fillModel, s->path, &node->world, key, opacity, flags,
                                            f->async, source, target, tree->treeResolution, tree,
                                            tree->context->cache, &s->fillHandle, transparent);
  else
    err = DispTree_Fill_renderAsyncImage(engine, target->screen->figure, transform, opacity, flags, f->async, source,
                                         alpha != nullptr, target, tree->treeResolution, tree->context->cache,
                                         &s->fillHandle);
  // Running out of memory counts as not drawn rather than as a failed render, which lets the
  // caller fall back to the thumbnail or the placeholder.
  if (err == Error_OutOfMemory)
    Error_setIgnoreErrOom();
  return err == 0;
}

// One pixel of a reduced bitmap covers 1 << level picture pixels each way, so the four scale terms
// grow by that factor: 1.0 at level 2 becomes 4.0. The translation is already in the destination's
// units and stays as it is.
Wasp_Transform levelled(const Wasp_Transform &t, int level) {
  Wasp_Transform l = t;
  l.a *= 1 << level;
  l.b *= 1 << level;
  l.c *= 1 << level;
  l.d *= 1 << level;
  return l;
}

// The image step for an asynchronous picture: the thumbnail or the full
// decode when their bitmaps are there, else the placeholder; the decode
// state persists between renders.
int renderAsync(DispTree *tree, DispTree_Object *node, DispTree_ImageFill *f, const Geometry *g,
                DispTree_Target *target, int opacity, uint32_t flags, int32_t S, int32_t R) {
  DispTree_ShapeData *s = DispTree_shapeData(node);
  int gpu = Wasp_Screen_getUsingGpu(target->screen);
  if (f->waiting) {
    // Asked for once: drawing the placeholder below moves the state to 1, and the request is
    // repeated only after a reset to 0.
    if (f->decodeState == 0)
      AsyncImage_requestInfo(f->async);
  } else {
    // A state reached under the other choice of source is void. The initial -1 differs from both 0
    // and 1, so the first render with a known size passes here as well.
    if (f->lastUseThumb != g->useThumb)
      f->decodeState = 0;
    f->lastUseThumb = g->useThumb;
    int tryThumb = 0;
    // The first round tries the wanted source. A second round happens only when the full picture
    // could not be drawn and a thumbnail exists to stand in for it. The thumbnail branch always
    // leaves the loop, so two rounds are enough.
    for (int round = 0; round < 2; round++) {
      int pending = 1, id = -1, transparent = 1;
      // State 2 keeps drawing the thumbnail, even where it only stood in for the full picture,
      // until DispTree_Shape_resetImageFillAsync or a changed thumbnail decision returns the state
      // to 0.
      if (f->decodeState == 2 || (f->decodeState == 0 && (g->useThumb || tryThumb))) {
        int drawn = 0;
        if (AsyncImage_claim(f->async, AsyncImage_Claim_Thumb, 0, 0, &pending, &id) == 0 && !pending) {
          f->decodeState = 2;
          drawn = drawClaimed(tree, node, f, target, &g->thumb, &g->thumbKey, opacity, flags, id, &transparent);
        }
        AsyncImage_release(f->async);
        if (!drawn)
          f->decodeState = 0;
        break;
      }
      if (f->decodeState == 0 && !g->useFull)
        break;
      // State 1 ends here: once the placeholder has been shown, renders make no further claims
      // until the state is set back to 0.
      if (f->decodeState != 3 && f->decodeState != 0)
        break;
      int first = 0, second = 0;
      DispTree_Object_getSubsampleLevels(node, &first, &second, &g->T, S, R, f->width, f->height);
      int drawn = 0;
      int err = AsyncImage_claim(f->async, AsyncImage_Claim_Full, (uint32_t)first, (uint32_t)second, &pending, &id);
      if (err == 0 && !pending) {
        f->decodeState = 3;
        // The bitmap may come at a level other than the one asked for, so the scale is taken from
        // its actual width rather than from the levels requested.
        int level = deliveredLevel(f->async, f->width);
        Wasp_Transform t = levelled(g->T, level), key = levelled(f->fill, level);
        drawn = drawClaimed(tree, node, f, target, &t, &key, opacity, flags, id, &transparent);
        if (drawn && !transparent)
          s->shapeFlags |= (uint32_t)DispTree_ShapeFlag_Opaque;
        else
          s->shapeFlags &= ~(uint32_t)DispTree_ShapeFlag_Opaque;
      }
      AsyncImage_release(f->async);
      if (drawn)
        break;
      // Back to 0 even if the full picture was shown before, since its bitmaps are not to be had
      // now; otherwise the thumbnail branch would not be entered in the second round.
      f->decodeState = 0;
      if (!g->thumbExists)
        break;
      tryThumb = 1;
    }
  }
  if (f->decodeState >= 2)
    return 0;
  // Nothing of the picture yet: its placeholder stretched over the fill.
  f->decodeState = 1;
  s->shapeFlags &= ~(uint32_t)DispTree_ShapeFlag_Opaque;
  Image_Handle *placeholder = AsyncImage_getPlaceholder(f->async);
  Image_Info info = {};
  if (!placeholder || Image_getInfo(placeholder, &info, nullptr, nullptr) || info.width <= 0 || info.height <= 0)
    return 0;
  // The placeholder is scaled to the picture's area whatever its own shape: 30 pixels over a width
  // of 300 give 10.0. The fill and then the world follow as for the picture, but no orientation.
  Wasp_Transform key = {(int32_t)(((int64_t)f->width << 16) / info.width), 0, 0,
                        (int32_t)(((int64_t)f->height << 16) / info.height), 0, 0};
  Wasp_Transform_update(&key, &f->fill);
  Wasp_Transform t = key;
  Wasp_Transform_update(&t, &node->world);
  int transparent = 1, err;
  // Clears the four orientation bits that the render set for GPU screens, so the placeholder is
  // not turned like the picture.
  uint32_t plain = flags & ~((uint32_t)15 << DispTree_ImageFlag_OrientationShift);
  if (gpu)
    err = DispTree_Fill_gpuRenderImage(tree->context->engine, &s->fillModel, s->path, &node->world, &key, opacity,
                                       plain, placeholder, 0, 0, 0, target, R, 0, 0, tree, tree->context->cache,
                                       &s->fillHandle, nullptr, &transparent);
  else
    err = DispTree_Fill_renderImage(tree->context->engine, target->screen->figure, &t, opacity, plain, placeholder,
                                    target, R, 0, 0, tree->context->cache, &s->fillHandle, nullptr, &transparent);
  if (err == Error_OutOfMemory)
    Error_setIgnoreErrOom();
  return 0;
}

} // namespace

void DispTree_ImageFill_orientation(int o, int32_t w, int32_t h, Wasp_Transform *t) {
  const int32_t one = 0x10000;
  // Quarter turns and diagonal flips swap the axes, so they need the ratio of the sides to fill
  // the same box. For 200 by 100, hw is 0.5 and wh is 2.0. Case 1 then sends the corner (200, 0)
  // to y = 100 - 0.5 * 200 = 0 and (0, 100) to x = 2.0 * 100 = 200. A side of zero gives a ratio
  // of 0 instead of a division by zero.
  int32_t hw = w > 0 ? (int32_t)(((int64_t)h << 16) / w) : 0, wh = h > 0 ? (int32_t)(((int64_t)w << 16) / h) : 0;
  // Each maps the w × h box onto itself; translations in image pixels.
  switch (o) {
  case 1:
    *t = {0, -hw, wh, 0, 0, h};
    break;
  case 2:
    *t = {-one, 0, 0, -one, w, h};
    break;
  case 3:
    *t = {0, hw, -wh, 0, w, 0};
    break;
  case 4:
    *t = {-one, 0, 0, one, w, 0};
    break;
  case 5:
    *t = {0, -hw, -wh, 0, w, h};
    break;
  case 6:
    *t = {one, 0, 0, -one, 0, h};
    break;
  case 7:
    *t = {0, hw, wh, 0, 0, 0};
    break;
  default:
    *t = {one, 0, 0, one, 0, 0};
    break;
  }
}

// Frees what the shape holds for its image fill. The shape's pointers are cleared, so a second
// call finds nothing to free. The asynchronous image is left alone because its caller owns it.
void DispTree_ImageFill_destroy(DispTree *tree, DispTree_ShapeData *s) {
  if (s->fillHandle)
    DispTree_Cache_releaseHandle(tree->context->cache, s->fillHandle);
  s->fillHandle = nullptr;
  DispTree_ImageFill *f = s->imageFill;
  s->imageFill = nullptr;
  if (!f)
    return;
  Image_destroy(f->image);
  Image_destroy(f->thumbnail);
  Pal_Mem_free(f);
}

// Draws the fill into target and updates the shape's opaque flag. A fill without a picture or with
// an empty area draws nothing and counts as success.
int DispTree_ImageFill_render(DispTree *tree, DispTree_Object *node, DispTree_Target *target) {
  DispTree_ShapeData *s = DispTree_shapeData(node);
  DispTree_ImageFill *f = s->imageFill;
  if (!f || (!f->image && !f->async) || f->width <= 0 || f->height <= 0)
    return 0;
  Kelda_Context *engine = tree->context->engine;
  int32_t R = tree->treeResolution, S = target->screen->colour.resolution;
  int gpu = Wasp_Screen_getUsingGpu(target->screen);
  Geometry g;
  int err = geometry(tree, node, f, S, &g);
  if (err)
    return err;
  // Snapped or nine-patch rectangles fill whole pixels.
  DispTree_Target own = *target;
  BoundingBox box;
  Wasp_Figure *figure = target->screen->figure;
  int boxed = 0;
  // Only software screens and a world without rotation or skew qualify, because the whole-pixel
  // box is parallel to the axes. The figure then becomes the whole screen and the clip alone gives
  // the shape its edges.
  if (!gpu && (s->shapeFlags & DispTree_ShapeFlag_Rectangle) && node->world.b == 0 && node->world.c == 0 &&
      ((s->shapeFlags & DispTree_ShapeFlag_Snap) || (f->flags & FlagNinePatch))) {
    snappedBox(tree, node, s, target, &box);
    if (target->clip) {
      if (!DispTree_boxesOverlap(&box, target->clip))
        return 0;
      BoundingBox_intersect(&box, target->clip);
    }
    own.clip = &box;
    figure->shapeKind = Wasp_FigureShape_Screen;
    boxed = 1;
  } else {
    DispTree_Shape_setupFigure(s, figure, &node->world, 0);
  }
  int opacity = DispTree_scaleOpacity(f->opacity, node->soloOpacity);
  DispTree_NinePatch patch = {f->patch[0], f->patch[1], f->patch[2], f->patch[3], f->width, f->height};
  uint32_t flags = f->flags | ((s->shapeFlags & DispTree_ShapeFlag_ImageFlag2) ? 2 : 0);
  int nine = (flags & FlagNinePatch) != 0;
  int transparent = 1;
  // The GPU call gets the fill transform without the orientation, so the orientation travels in
  // the flags. In software it is already part of g.T and g.thumb.
  if (gpu && !nine)
    flags |= (uint32_t)(g.orientation & 15) << DispTree_ImageFlag_OrientationShift;
  if (f->async) {
    err = renderAsync(tree, node, f, &g, &own, opacity, flags, S, R);
  } else if (g.useThumb) {
    if (gpu)
      err = DispTree_Fill_gpuRenderImage(engine, &s->fillModel, s->path, &node->world, &g.thumbKey, opacity, flags,
                                         f->thumbnail, f->decodeWidth, f->decodeHeight, f->padding, &own, R, 0, 0,
                                         tree, tree->context->cache, &s->fillHandle, nine ? &g.thumbPatch : nullptr,
                                         &transparent);
    else
      err = DispTree_Fill_renderImage(engine, figure, &g.thumb, opacity, flags, f->thumbnail, &own, R, 0, 0,
                                      tree->context->cache, &s->fillHandle, nine ? &g.thumbPatch : nullptr,
                                      &transparent);
  } else if (g.useFull) {
    int first = 0, second = 0;
    // The same call with the same kind of arguments as in DispTree_Shape_prepareImageFillAsync and
    // renderAsync, so a decode prepared for this resolution is the one a render asks for. A change
    // in one place belongs in all three.
    DispTree_Object_getSubsampleLevels(node, &first, &second, &g.T, S, R, f->width, f->height);
    if (gpu)
      err = DispTree_Fill_gpuRenderImage(engine, &s->fillModel, s->path, &node->world, &f->fill, opacity, flags,
                                         f->image, f->decodeWidth, f->decodeHeight, f->padding, &own, R, first,
                                         second, tree, tree->context->cache, &s->fillHandle,
                                         nine ? &patch : nullptr, &transparent);
    else
      err = DispTree_Fill_renderImage(engine, figure, &g.T, opacity, flags, f->image, &own, R, first, second,
                                      tree->context->cache, &s->fillHandle, nine ? &patch : nullptr, &transparent);
  }
  if (f->async) {
    // renderAsync keeps the opaque flag.
  } else if (transparent)
    s->shapeFlags &= ~(uint32_t)DispTree_ShapeFlag_Opaque;
  else
    s->shapeFlags |= (uint32_t)DispTree_ShapeFlag_Opaque;
  // The figure belongs to the screen and was switched to cover all of it; the shape's own outline
  // is put back for whatever uses it next.
  if (boxed)
    DispTree_Shape_setupFigure(s, figure, &node->world, 0);
  // Nothing decoded yet: nothing drawn, not an error of the render.
  return err == DispTree_Error_NotDecoded ? 0 : err;
}

// Takes over the image in all cases: *image is cleared at once and the picture is destroyed on
// each failure. The checks and the allocation come before the old fill is removed, so a failed
// call leaves the shape as it was.
int DispTree_Shape_setImageFill(DispTree *tree, DispTree_Object *node, Image_Handle **image) {
  if (!image)
    return Error_MissingArgument;
  Image_Handle *img = *image;
  *image = nullptr;
  DispTree_ShapeData *s = shapeOf(node);
  if (!tree || !s || !img) {
    Image_destroy(img);
    return Error_MissingArgument;
  }
  Image_Info info = {};
  int err = Image_getInfo(img, &info, nullptr, nullptr);
  if (err == 0)
    err = Image_getLastFatalError(img);
  if (err) {
    Image_destroy(img);
    return err;
  }
  DispTree_ImageFill *f = (DispTree_ImageFill *)Pal_Mem_calloc(1, sizeof *f);
  if (!f) {
    Image_destroy(img);
    return Error_OutOfMemory;
  }
  // Has to run before imageFill is assigned, since the pointer to the previous fill would be
  // overwritten.
  DispTree_Shape_setNoFill(tree, node);
  resetTransform(tree, f);
  f->opacity = 255;
  // A picture of no size shows nothing.
  f->width = info.width > 0 && info.height > 0 ? info.width : 0;
  f->height = info.width > 0 && info.height > 0 ? info.height : 0;
  f->flags = FlagRepeat;
  f->image = img;
  s->imageFill = f;
  s->fillType = DispTree_Fill_Image;
  changed(tree, node);
  return 0;
}

// The caller keeps the image and has to keep it alive as long as the fill uses it. With waiting
// set, the fill takes the placeholder's size, or 30 by 30 when there is none.
int DispTree_Shape_setImageFillAsync(DispTree *tree, DispTree_Object *node, AsyncImage *image, int waiting) {
  DispTree_ShapeData *s = shapeOf(node);
  if (!tree || !s || !image)
    return Error_MissingArgument;
  int32_t width = 0, height = 0;
  int err = 0;
  if (waiting) {
    // The placeholder's size until the picture's is known.
    Image_Handle *placeholder = AsyncImage_getPlaceholder(image);
    Image_Info info = {};
    width = height = 30;
    if (placeholder) {
      err = Image_getInfo(placeholder, &info, nullptr, nullptr);
      width = err == 0 ? info.width : 0;
      height = err == 0 ? info.height : 0;
    }
  } else {
    // The result is not looked at: if the size cannot be had it stays 0 by 0, and renders then
    // draw nothing.
    AsyncImage_getInfo(image, &width, &height, nullptr, nullptr, nullptr);
  }
  DispTree_ImageFill *f = (DispTree_ImageFill *)Pal_Mem_calloc(1, sizeof *f);
  if (!f)
    return Error_OutOfMemory;
  DispTree_Shape_setNoFill(tree, node);
  resetTransform(tree, f);
  f->opacity = 255;
  f->width = width > 0 && height > 0 ? width : 0;
  f->height = width > 0 && height > 0 ? height : 0;
  f->flags = FlagRepeat;
  f->async = image;
  f->waiting = waiting != 0;
  f->lastUseThumb = -1;
  s->imageFill = f;
  s->fillType = DispTree_Fill_Image;
  changed(tree, node);
  // An error here comes from the placeholder's information. The fill is attached all the same,
  // with an empty area, so a nonzero result does not mean that the shape was left unchanged.
  return err;
}

// Lets the next render claim bitmaps again, typically after a decode has finished. The node is not
// marked changed here, so a redraw has to be caused separately.
void DispTree_Shape_resetImageFillAsync(DispTree *tree, DispTree_Object *node) {
  DispTree_ImageFill *f = fillOf(node);
  if (!tree || !f || !f->async)
    return;
  f->decodeState = 0;
}

// Claims the bitmaps a render at this resolution would want, without drawing. While the picture's
// size is unknown it only requests the information.
int DispTree_Shape_prepareImageFillAsync(DispTree *tree, DispTree_Object *node, int32_t resolution) {
  DispTree_ImageFill *f = fillOf(node);
  if (!tree || !f || !f->async)
    return 0;
  if (f->waiting) {
    AsyncImage_requestInfo(f->async);
    return 0;
  }
  Geometry g;
  int err = geometry(tree, node, f, resolution, &g);
  if (err)
    return err == Error_OutOfMemory ? 0 : err;
  int pending = 1, got = 0;
  Wasp_Bitmap *b = nullptr;
  if (g.useThumb) {
    err = AsyncImage_claim(f->async, AsyncImage_Claim_Thumb, 0, 0, &pending, nullptr);
    if (err == 0)
      AsyncImage_getBitmaps(f->async, &got, &b, nullptr);
    AsyncImage_release(f->async);
    // The thumbnail is ready and suffices. If it is still pending or failed, the full picture is
    // claimed as well, and that claim's result replaces the thumbnail's error.
    if (got && b)
      return 0;
  }
  if (g.useFull) {
    int first = 0, second = 0;
    DispTree_Object_getSubsampleLevels(node, &first, &second, &g.T, resolution, tree->treeResolution, f->width,
                                       f->height);
    err = AsyncImage_claim(f->async, AsyncImage_Claim_Full, (uint32_t)first, (uint32_t)second, &pending, nullptr);
    if (err == 0)
      AsyncImage_getBitmaps(f->async, &got, &b, nullptr);
    AsyncImage_release(f->async);
  }
  if (err == Error_OutOfMemory) {
    Error_setIgnoreErrOom();
    err = 0;
  }
  return err;
}

// Takes over the graphic and destroys it on failure. The old fill is cleared before loading,
// because the load hook works on the node itself, so after a failed load the shape has no fill.
int DispTree_Shape_setImageFillVectorGraphic(DispTree *tree, DispTree_Object *node, VectorGraphic *graphic) {
  DispTree_ShapeData *s = shapeOf(node);
  if (!tree || !s || !graphic) {
    DispTree_destroyVectorGraphic(&graphic);
    return Error_MissingArgument;
  }
  DispTree_Shape_setNoFill(tree, node);
  const DispTree_VectorGraphicHooks *hooks = DispTree_vectorHooks((Kelda_Context *)graphic->owner);
  int err = hooks != nullptr ? hooks->load(graphic, tree, node) : (int)Error_BadArgument;
  if (err) {
    DispTree_destroyVectorGraphic(&graphic);
    return err;
  }
  s->vectorFill = graphic;
  s->fillType = DispTree_Fill_Vector;
  changed(tree, node);
  return 0;
}

int DispTree_Shape_setImageFillFromUrl(DispTree *tree, DispTree_Object *node, const Url *url) {
  if (!tree || !url || !shapeOf(node))
    return Error_MissingArgument;
  // Metafiles are drawn as display nodes of their own under the shape.
  const DispTree_VectorGraphicHooks *hooks = DispTree_vectorHooks(tree->context->engine);
  if (hooks != nullptr && hooks->isVectorGraphicFile(url)) {
    VectorGraphic *graphic = hooks->create(tree->context->engine, url);
    if (!graphic)
      return Error_OutOfMemory;
    // Ownership of the new graphic passes on here, as that of the image does below, so neither
    // needs to be destroyed in this function.
    return DispTree_Shape_setImageFillVectorGraphic(tree, node, graphic);
  }
  Image_Handle *image = nullptr;
  int err = Image_create(tree->context->engine, url, nullptr, nullptr, DispTree_setImageResolution, tree, 0, 0, 5,
                         &image);
  if (err)
    return err;
  return DispTree_Shape_setImageFill(tree, node, &image);
}

void DispTree_Shape_setImageFillOpacity(DispTree *tree, DispTree_Object *node, int opacity) {
  DispTree_ImageFill *f = fillOf(node);
  opacity = opacity < 0 ? 0 : opacity > 255 ? 255 : opacity;
  if (!f || f->opacity == opacity)
    return;
  f->opacity = opacity;
  // Opacity is passed afresh with each draw, so the node is redrawn without rebuilding its GPU
  // geometry and texture.
  changed(tree, node, 0);
}

void DispTree_Shape_setImageFillRepeat(DispTree *tree, DispTree_Object *node, int on) {
  DispTree_ImageFill *f = fillOf(node);
  uint32_t v = on ? (f ? f->flags | FlagRepeat : 0) : (f ? f->flags & ~(uint32_t)FlagRepeat : 0);
  if (!f || v == f->flags)
    return;
  f->flags = v;
  changed(tree, node);
}

// The value is stored unchecked; geometry resolves 8 and out-of-range values when the fill is
// used.
void DispTree_Shape_setImageFillOrientation(DispTree *tree, DispTree_Object *node, int orientation) {
  DispTree_ImageFill *f = fillOf(node);
  if (!f || f->orientation == orientation)
    return;
  f->orientation = orientation;
  changed(tree, node);
}

// The offset is in the shape's units and replaces the earlier one. Scaling stays as it is.
void DispTree_Shape_setImageFillOffset(DispTree *tree, DispTree_Object *node, int32_t x, int32_t y) {
  DispTree_ImageFill *f = fillOf(node);
  if (!f)
    return;
  f->fill.tx = x;
  f->fill.ty = y;
  changed(tree, node);
}

void DispTree_Shape_setImagePaddingSize(DispTree *tree, DispTree_Object *node, int pixels) {
  DispTree_ImageFill *f = fillOf(node);
  if (!f || f->padding == pixels)
    return;
  // A negative size is stored as 0.
  f->padding = pixels < 0 ? 0 : pixels;
  changed(tree, node);
}

void DispTree_Shape_setImageDecodeSize(DispTree *tree, DispTree_Object *node, int32_t width, int32_t height) {
  DispTree_ImageFill *f = fillOf(node);
  if (!f || (f->decodeWidth == width && f->decodeHeight == height))
    return;
  f->decodeWidth = width;
  f->decodeHeight = height;
  changed(tree, node);
}

void DispTree_Shape_setImageFillTileSize(DispTree *tree, DispTree_Object *node, int32_t tileWidth,
                                         int32_t tileHeight) {
  DispTree_ImageFill *f = fillOf(node);
  if (!f)
    return;
  // Tiling and nine-patch exclude each other; the flag is dropped even when the picture has no
  // size and no scale can be computed.
  f->flags &= ~(uint32_t)FlagNinePatch;
  int64_t R = tree->treeResolution, res = tree->resourceResolution < 1 ? 1 : tree->resourceResolution;
  if (f->width <= 0 || f->height <= 0 || R <= 0) {
    changed(tree, node);
    return;
  }
  // The tile in tree units over the picture's size in tree units.
  int64_t w = R * f->width / res, h = R * f->height / res;
  int64_t a = w > 0 ? ((int64_t)tileWidth << 16) / w : 0x10000, d = h > 0 ? ((int64_t)tileHeight << 16) / h : 0x10000;
  // A large tile over a tiny picture can exceed 32 bits, so the factor is limited instead of
  // wrapping round.
  auto clamp = [](int64_t v) { return (int32_t)(v > 0x7FFFFFFF ? 0x7FFFFFFF : v < -0x7FFFFFFF ? -0x7FFFFFFF : v); };
  Wasp_Transform t = {clamp(a), 0, 0, clamp(d), 0, 0};
  Wasp_Transform k;
  resetTransform(tree, f);
  k = f->fill;
  Wasp_Transform_update(&t, &k);
  f->fill = t;
  changed(tree, node);
}

// Switches the fill to a nine-patch. The given width and height replace the picture's size for all
// later computations, and tile scale and offset are dropped with the transform. Negative insets
// become 0; an area of zero or less makes the render draw nothing.
void DispTree_Shape_setPatchDetails(DispTree *tree, DispTree_Object *node, const int32_t values[4], int32_t width,
                                    int32_t height) {
  DispTree_ImageFill *f = fillOf(node);
  if (!f || !values)
    return;
  f->flags |= FlagNinePatch;
  resetTransform(tree, f);
  for (int i = 0; i < 4; i++)
    f->patch[i] = values[i] < 0 ? 0 : values[i];
  f->width = width;
  f->height = height;
  changed(tree, node);
}

// The array is cleared first, so a node without an image fill reads as all zeros.
void DispTree_Shape_getImageFillInfo(DispTree *tree, DispTree_Object *node, int32_t out[10]) {
  if (!out)
    return;
  for (int i = 0; i < 10; i++)
    out[i] = 0;
  DispTree_ImageFill *f = fillOf(node);
  if (!f || !tree)
    return;
  out[0] = f->width;
  out[1] = f->height;
  out[2] = tree->resourceResolution;
  out[3] = (f->flags & FlagNinePatch) ? 1 : 0;
  // Entries 4 to 7 have two meanings, told apart by entry 3: the four insets of a nine-patch, or
  // else the tile's width and height in the shape's units with 6 and 7 left at 0. A width of 200
  // at a scale of 7.5 reports 1500.
  if (f->flags & FlagNinePatch) {
    for (int i = 0; i < 4; i++)
      out[4 + i] = f->patch[i];
  } else {
    out[4] = (int32_t)(((int64_t)f->width * f->fill.a) >> 16);
    out[5] = (int32_t)(((int64_t)f->height * f->fill.d) >> 16);
  }
  out[8] = (f->flags & FlagRepeat) ? 1 : 0;
  out[9] = f->orientation;
}
