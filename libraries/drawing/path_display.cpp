// Path display: an outline of a shape becomes static objects in the
// shape's containers: its fill (colour, gradient, image), its picture
// (cropped, flipped, clipped to the outline) and its line, in that order.
// What has content of its own (images, gradients) stays unrotated and
// carries the rotation as its own transform; plain outlines are turned.
#include <string.h>

#include "libraries/drawing/drawing_layout_internal.h"
#include "libraries/drawing/edr_drawing.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/images/image.h"
#include "libraries/layout/layout_flow.h"
#include "libraries/layout/layout_iter.h"
#include "libraries/layout/layout_state.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/path_object.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/render/layout_objects.h"
#include "libraries/render/text_path_renderer.h"
#include "libraries/styles/edr_style.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_values.h"

// The copy stands alone: its dash pattern is copied too, so the caller may free its own pattern
// afterwards, as drawLeaf does once its displayPath calls are done. Null comes back both for null
// attributes and for a failed allocation.
Renderer_PathStyle *PathAttrs_copy(const Renderer_PathStyle *attrs) {
  if (attrs == nullptr) return nullptr;
  size_t dashes = 0;
  if (attrs->kind == Renderer_PathStyle_Stroke && attrs->stroke.dashPattern != nullptr) {
    while (attrs->stroke.dashPattern[dashes] != -1 && dashes < 64) dashes++;
    // One more slot for the closing -1. A pattern {4, 2, -1} counts 2 entries and then 3 slots, so
    // the block grows by 12 bytes; a pattern with no -1 among its first 64 entries is cut after
    // the 64th.
    dashes++;
  }
  // The dash pattern lives in the same block, freed with the attributes.
  Renderer_PathStyle *copy =
      (Renderer_PathStyle *)Pal_Mem_malloc(sizeof(Renderer_PathStyle) + dashes * sizeof(int32_t));
  if (copy == nullptr) return nullptr;
  *copy = *attrs;
  if (dashes != 0) {
    int32_t *pattern = (int32_t *)(copy + 1);
    // The entries are copied without their terminator and -1 is written by hand, which also closes
    // a pattern that was cut at 64. The pointer must be redirected because the struct assignment
    // copied the address of the caller's array.
    memcpy(pattern, attrs->stroke.dashPattern, (dashes - 1) * sizeof(int32_t));
    pattern[dashes - 1] = -1;
    copy->stroke.dashPattern = pattern;
  }
  return copy;
}

int simulateBrightnessContrast(Edr_Style_Property *const *values) {
  // The result is the alpha of the tint put on an image: 25 when both properties hold exactly
  // these values, otherwise 255. A missing property reads as -1 and matches neither; other
  // brightness or contrast values change nothing here.
  return Drawing_number(values, Edr_StyleP_Drawing_pictureBrightness, -1) == 22938 &&
                 Drawing_number(values, Edr_StyleP_Drawing_pictureContrast, -1) == 19661
             ? 25
             : 255;
}

namespace {

// Blip number of a picture property (a value whose top 16 bits are all
// ones counts by its low 16 bits); 0 when none.
uint32_t blipNumber(Edr_Style_Property *const *values, int32_t id) {
  if (!Drawing_hasNumber(values, id)) return 0;
  uint32_t n = (uint32_t)Drawing_number(values, id, 0);
  // 0xFFFF0003 becomes 3, while 0xFFFF0000 becomes 0 and so counts as no picture. Numbers start at
  // 1: displayPath subtracts 1 before it asks for the blip.
  if ((n >> 16) == 0xFFFF) n &= 0xFFFF;
  return n;
}

Layout_Item itemOf(ShapeContext *sc) {
  Layout_Item item = {};
  item.object = sc->shape;
  item.style = sc->dc->style;
  return item;
}

// A path object in the current container; takes path (always) and a copy
// of attrs.
int addPathObject(ShapeContext *sc, Wasp_Path *path, const Renderer_PathStyle *attrs, const Layout_Colour *colour,
                  const Edr_Style_Gradient *gradient, Layout_ImageFill *imageFill, const Wasp_Transform *transform) {
  // The attributes passed in are locals of a caller (drawLeaf's, or the ones addImage builds), so
  // the object is given a heap copy it can keep.
  Renderer_PathStyle *copy = PathAttrs_copy(attrs);
  if (copy == nullptr) {
    Wasp_Path_destroy(path);
    Pal_Mem_free(imageFill);
    return 1;
  }
  Layout_Item item = itemOf(sc);
  Edr_Layout_StaticObject *o = nullptr;
  int err = Layout_PathObject_create(sc->dc->state, &o, path, &item, imageFill, copy, gradient, colour);
  // A failed create leaves path, copy and fill with this function, which releases them here. The
  // caller must not touch path again after an error; displayPath clears its pointer for that
  // reason.
  if (err != 0) {
    Pal_Mem_free(copy);
    Wasp_Path_destroy(path);
    if (imageFill != nullptr && imageFill->ownsImage) Image_destroy(imageFill->image);
    Pal_Mem_free(imageFill);
    return err;
  }
  o->flags1 |= Layout_Flag1_OwnsData;
  // A tiled picture fill repeats its tile both ways from where it lies.
  // A picture fill with a box of its own lies there once.
  if (imageFill != nullptr && imageFill->repeat == Edr_StyleV_Repeat)
    ((Layout_PathPart *)Edr_Layout_StaticObject_part(o))->fillKind = Layout_Fill_ImageTiled;
  else if (imageFill != nullptr && imageFill->imageBox.x1 > imageFill->imageBox.x0 &&
           imageFill->imageBox.y1 > imageFill->imageBox.y0)
    ((Layout_PathPart *)Edr_Layout_StaticObject_part(o))->fillKind = Layout_Fill_Image;
  // The transform points at a local of displayPath, so the object needs a copy of its own. By now
  // the object holds the path, the attributes and the fill, which is why a failure destroys just
  // the object.
  if (transform != nullptr) {
    err = Layout_copyTransform(sc->dc->state, o, transform);
    if (err != 0) {
      Layout_PathObject_destroy(o);
      return err;
    }
  }
  insertShapeObject(sc, o);
  return 0;
}

// A clipping container pushed ahead of the current one; clip path copied
// when given.
int pushClip(ShapeContext *sc, const Wasp_Path *clip, int32_t rule) {
  // A null clip gives a container that clips nothing; displayPath uses one to give fill and
  // picture a container each when just one of them is clipped. A successful push must be matched
  // by popContainer, a failed one must not.
  Layout_Container *c = nullptr;
  int err = Drawing_newContainer(sc->dc, &c);
  if (err != 0) return err;
  if (clip != nullptr) {
    Edr_Layout_Clip *record = (Edr_Layout_Clip *)Pal_Mem_calloc(1, sizeof(Edr_Layout_Clip));
    Wasp_Path *copy = Wasp_Path_copy(clip);
    if (record == nullptr || copy == nullptr) {
      Pal_Mem_free(record);
      Wasp_Path_destroy(copy);
      Edr_Layout_destroyContainerList(c);
      return 1;
    }
    record->winding = rule;
    record->path = copy;
    record->ownsPath = 1;
    c->clips = record;
  }
  err = insertContainerAheadOf(sc, c);
  if (err != 0) Edr_Layout_destroyContainerList(c);
  return err;
}

} // namespace

// One image: placed stretched over box, or as the fill of path (taken).
int addImage(ShapeContext *sc, Wasp_Path *path, const BoundingBox *box, const int32_t *crop, uint16_t flip,
             Image_Handle *image, const Layout_Colour *colour, const Wasp_Transform *transform, int ownsPath,
             int asFill, int tiling, int32_t sx, int32_t sy, int32_t tx, int32_t ty) {
  (void)colour;
  // Two results are possible: with asFill a path object whose fill is the image, otherwise an
  // image object fitted to box, which must then not be null. With ownsPath 0 the outline stays
  // with the caller; displayPath relies on that because it uses the same outline again for later
  // parts.
  Image_Info info = {};
  int resolution = 0;
  int err = Image_getInfo(image, &info, nullptr, nullptr);
  if (err == 0) err = Image_getDispRes(image, &resolution);
  if (err != 0) {
    if (ownsPath) Wasp_Path_destroy(path);
    return err;
  }
  Layout_Colour tint = {0, 0, 0, (uint8_t)simulateBrightnessContrast(sc->values)};
  Image_Handle *own = nullptr;
  // own is a separate handle for the new object or fill to keep. The handle passed in is not
  // released here.
  if (Image_createFromImage(image, &own) != 0) {
    if (ownsPath) Wasp_Path_destroy(path);
    return 1;
  }
  if (asFill) {
    Layout_ImageFill *fill = (Layout_ImageFill *)Pal_Mem_calloc(1, sizeof(Layout_ImageFill));
    if (fill == nullptr) {
      Image_destroy(own);
      if (ownsPath) Wasp_Path_destroy(path);
      return 1;
    }
    fill->image = own;
    fill->ownsImage = 1;
    fill->tint = tint;
    fill->width = info.width;
    fill->height = info.height;
    fill->resolution = resolution;
    fill->repeat = tiling ? Edr_StyleV_Repeat : 0;
    if (tiling && path != nullptr && resolution > 0) {
      // One tile: the picture at its own size scaled by (sx, sy) (16.16,
      // 0 for none), its top left corner (tx, ty) inches from the outline's.
      BoundingBox outline;
      Wasp_Path_getRawBoundingBox(nullptr, path, &outline);
      // Pixels divided by resolution, as 16.16 inches: 96 pixels at a resolution of 96 give 65536,
      // and an sx of 32768 halves that to 32768. The products need 64 bits.
      int64_t w = (int64_t)info.width * 65536 / resolution, h = (int64_t)info.height * 65536 / resolution;
      if (sx > 0) w = w * sx >> 16;
      if (sy > 0) h = h * sy >> 16;
      int64_t left = (int64_t)outline.x0 + tx, top = (int64_t)outline.y1 - ty;
      // y1 is the upper edge in this space, so the tile hangs down from top and a positive ty
      // lowers it. A side that comes out as 0 is raised to 1 so that the box keeps an extent.
      fill->imageBox = {Pal_saturate32Symmetric(left), Pal_saturate32Symmetric(top - (h > 0 ? h : 1)),
                        Pal_saturate32Symmetric(left + (w > 0 ? w : 1)), Pal_saturate32Symmetric(top)};
    }
    if (crop != nullptr && (crop[0] < 0 || crop[1] < 0 || crop[2] < 0 || crop[3] < 0) && !tiling && box != nullptr) {
      // Cut outside its edges: the whole picture lies on box (the cut
      // already applied to it), not stretched over the outline.
      fill->imageBox = *box;
    } else if (crop != nullptr) {
      // The edges are in the order left, bottom, right, top, in 65536ths of the picture. A
      // negative edge that gets this far counts as 0.
      for (int i = 0; i < 4; i++) fill->crop[i] = crop[i] > 0 ? crop[i] : 0;
    }
    Renderer_PathStyle attrs = {};
    attrs.kind = Renderer_PathStyle_Fill;
    // addPathObject takes the path it is given, so a borrowed outline has to be copied first.
    Wasp_Path *p = ownsPath ? path : Wasp_Path_copy(path);
    if (p == nullptr) {
      Image_destroy(own);
      Pal_Mem_free(fill);
      return 1;
    }
    return addPathObject(sc, p, &attrs, nullptr, nullptr, fill, transform);
  }
  if (ownsPath) Wasp_Path_destroy(path);
  Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_ImageUrl, 0);
  if (o == nullptr) {
    Image_destroy(own);
    return 1;
  }
  Layout_ImageUrlPart *p = (Layout_ImageUrlPart *)Edr_Layout_StaticObject_part(o);
  p->image = own;
  p->tint = tint;
  p->width = info.width;
  p->height = info.height;
  p->resolution = resolution;
  o->flags1 |= Layout_Flag1_OwnsResource;
  o->source = sc->shape;
  int32_t w = Pal_saturate32Symmetric((int64_t)box->x1 - box->x0),
          h = Pal_saturate32Symmetric((int64_t)box->y1 - box->y0);
  // The object's box is measured before it is fitted to w by h, and again after a flip or a turn,
  // because the stored box depends on the transform.
  err = o->kind->getBBox(sc->dc->ctx, o, &o->box);
  if (err == 0) err = Layout_StaticObject_transform(sc->dc->ctx, o, w, h);
  if (err == 0 && o->transform != nullptr) {
    int flipX = flip == Edr_StyleV_Both || flip == Edr_StyleV_Left;
    int flipY = flip == Edr_StyleV_Both || flip == Edr_StyleV_Top;
    if (flipX) {
      // Negating a mirrors about x = 0, and adding w brings the image back into 0..w. With a = 2,
      // tx = 0 and w = 100, source x 50 used to land on 100 and now lands on 0. The vertical flip
      // does the same with d, ty and h.
      o->transform->a = -o->transform->a;
      o->transform->tx = Pal_saturate32Symmetric((int64_t)o->transform->tx + w);
    }
    if (flipY) {
      o->transform->d = -o->transform->d;
      o->transform->ty = Pal_saturate32Symmetric((int64_t)o->transform->ty + h);
    }
    if (flipX || flipY) err = o->kind->getBBox(sc->dc->ctx, o, &o->box);
  }
  if (err == 0 && transform != nullptr) {
    // Placed at the box, then turned with the shape.
    Wasp_Transform t = *o->transform;
    // A turned image carries its position inside the transform, since the turn is about the
    // shape's centre and has to follow the placing. An unturned one is placed through dx and dy
    // instead.
    Wasp_Transform_translate(&t, box->x0, box->y0);
    Wasp_Transform_update(&t, transform);
    *o->transform = t;
    err = o->kind->getBBox(sc->dc->ctx, o, &o->box);
  } else {
    o->dx = box->x0;
    o->dy = box->y0;
  }
  if (err != 0) {
    Edr_Layout_StaticObject_destroy(o);
    // Error 4104 drops this image but lets the rest of the shape go on, as drawGroup does for a
    // child that returns it.
    return err == 4104 ? 0 : err;
  }
  insertShapeObject(sc, o);
  return 0;
}

// Takes path on every return, successful or not. Blips and flags are settled first, then the
// outline is moved into layout space, with an unturned copy beside it when some content needs one,
// and then the parts are added. An error in one part skips the later ones.
int displayPath(ShapeContext *sc, Wasp_Path *path, int picture, const Renderer_PathStyle *fill,
                const Layout_Colour *fillColour, const Renderer_PathStyle *stroke, const Layout_Colour *lineColour,
                const Wasp_Transform *shapeTransform, Point centre, int32_t rotation, int gradient) {
  Layout_DrawingContext *dc = sc->dc;
  Edr_Style_Property **v = sc->values;
  Edr *doc = dc->doc;
  if (path == nullptr || Wasp_Path_isEmpty(path)) {
    // An outline with nothing in it (a type that draws nothing) shows no
    // fill, picture or line either.
    Wasp_Path_destroy(path);
    return 0;
  }
  // What the shape shows besides its outline.
  Image_Handle *pictureImage = nullptr, *fillImage = nullptr;
  unsigned char *pictureMeta = nullptr, *fillMeta = nullptr;
  uint32_t metaLength = 0, fillMetaLength = 0;
  uint32_t pib = blipNumber(v, Edr_StyleP_Drawing_pib);
  if (pib != 0) Edr_Drawing_getBlip(doc, pib - 1, &pictureImage, &pictureMeta, &metaLength);
  // A blip that was found makes a picture of any shape type, not just of those the caller marked.
  if (pictureImage != nullptr || pictureMeta != nullptr) picture = 1;
  // A missing fill type reads as 2 here, so a fill blip that comes without a type is still looked
  // up.
  int32_t fillType = Drawing_number(v, Edr_StyleP_Drawing_fillType, 2);
  if (fill != nullptr && (fillType == 2 || fillType == 3 || fillType == 9)) {
    uint32_t n = blipNumber(v, Edr_StyleP_Drawing_fillBlip);
    if (n != 0) Edr_Drawing_getBlip(doc, n - 1, &fillImage, &fillMeta, &fillMetaLength);
    if (fillImage != nullptr || fillMeta != nullptr) {
      int32_t bits = Drawing_number(v, Edr_StyleP_Drawing_fNoFillHitTest, 0);
      int32_t tert = Drawing_number(v, Edr_StyleP_Drawing_TertiaryOptions, 0);
      // From here on, gradient means that the fill turns with the shape. Bit 21 says whether bit 5
      // counts: 0x200020 gives 1 and 0x200000 gives 0. Without bit 21 the tertiary options are
      // asked in the same way, and if they are silent too the answer is 1.
      gradient = (bits & (1 << 21)) ? (bits >> 5) & 1 : (tert & (1 << 21)) ? (tert >> 5) & 1 : 1;
    }
  }
  const Edr_Style_Gradient *g = nullptr;
  const Edr_Style_Property *gp = v[Edr_StyleP_KeldaGradient];
  if (fill != nullptr && gp != nullptr && gp->valueCode == Edr_StyleV__Gradient) g = (const Edr_Style_Gradient *)gp->value.p;
  int tiling = fill != nullptr && Drawing_number(v, Edr_StyleP_Drawing_fillTileEnable, 0) != 0;
  uint16_t flip = Drawing_keyword(v, Edr_StyleP_Drawing_flip);
  int32_t crop[4] = {0, 0, 0, 0}; // left, bottom, right, top
  int negativeCrop = 0;
  if (picture) {
    crop[0] = Drawing_number(v, Edr_StyleP_Drawing_cropFromLeft, 0);
    crop[1] = Drawing_number(v, Edr_StyleP_Drawing_cropFromBottom, 0);
    crop[2] = Drawing_number(v, Edr_StyleP_Drawing_cropFromRight, 0);
    crop[3] = Drawing_number(v, Edr_StyleP_Drawing_cropFromTop, 0);
    for (int32_t c : crop)
      if (c < 0) negativeCrop = 1;
  }
  int border = picture && stroke != nullptr;
  int r = rotation != 0;
  // A turned picture is a fill of the unturned outline, turned with it; one
  // cut outside its own edges is placed on its whole box there, the rest
  // of the outline left empty.
  int pictureAsFill = r && pictureImage != nullptr;
  int pictureUnrotated = r && (pictureAsFill || pictureMeta != nullptr);
  int fillUnrotated = r && gradient;
  // An image fill that is turned or tiled becomes the fill of the outline itself. Otherwise it is
  // stretched over the outline's box as an object of its own, and clipFill cuts it to the outline.
  int fillImageAsFill = (r && gradient && fillImage != nullptr) || (tiling && fillImage != nullptr);
  // A picture is cropped in one of two ways. With expandCrop its box is enlarged so that the cut
  // parts fall outside the outline; without it the crop goes into the image fill. Doing both would
  // crop twice.
  int expandCrop = !r || !pictureAsFill || negativeCrop;
  int needCopy = r && (pictureUnrotated || gradient || border);
  int clipFill = (fillImage != nullptr && !fillImageAsFill) || fillMeta != nullptr;
  int clipPicture = (pictureImage != nullptr && expandCrop && !pictureAsFill) || pictureMeta != nullptr;

  Wasp_Transform place = *shapeTransform;
  // Drawing space grows downwards and layout space upwards, so y is mirrored last. A centre of
  // (100, 50) then lies at (100, -50), which gives the translations of turn their signs: the first
  // one, (-100, 50), takes it to the origin.
  Wasp_Transform_scaleY(&place, -0x10000);
  Wasp_Transform turn;
  Wasp_Transform_setId(&turn);
  if (r) {
    Wasp_Transform_translate(&turn, -centre.x, centre.y);
    Wasp_Transform_rotate(&turn, -rotation);
    Wasp_Transform_translate(&turn, centre.x, -centre.y);
  }
  Wasp_Path *unrotated = nullptr;
  int err = 0;
  if (needCopy) {
    err = Wasp_Path_create(&unrotated, 0x10000);
    if (err == 0) err = Wasp_Path_ensureSpaceForCopy(unrotated, path);
    // This copy has to be made before path is transformed in place below, because the original
    // coordinates are gone after that.
    if (err == 0) err = Wasp_Path_transform(unrotated, path, &place);
  }
  if (err == 0) {
    Wasp_Transform both = place;
    if (r) Wasp_Transform_update(&both, &turn);
    err = Wasp_Path_transform(path, path, &both);
  }
  if (err != 0) {
    Wasp_Path_destroy(path);
    Wasp_Path_destroy(unrotated);
    return err;
  }
  BoundingBox pathBox, copyBox;
  // The box of a turned outline generally differs from that of the unturned one. Content that
  // carries the turn as its own transform is sized by copyBox; with pathBox it would be fitted to
  // the turned extent and then turned again.
  Wasp_Path_getRawBoundingBox(nullptr, path, &pathBox);
  if (unrotated != nullptr)
    Wasp_Path_getRawBoundingBox(nullptr, unrotated, &copyBox);
  else
    copyBox = pathBox;
  const Wasp_Transform *turnOrNull = r ? &turn : nullptr;
  int pathTaken = 0;

  // Fill.
  if (fill != nullptr) {
    int clipped = clipFill || clipPicture;
    if (clipped) err = pushClip(sc, clipFill ? path : nullptr, fill->fillRule);
    if (err == 0) {
      if (fillImage != nullptr) {
        Wasp_Path *src = fillUnrotated && unrotated != nullptr ? unrotated : path;
        err = addImage(sc, src, fillUnrotated ? &copyBox : &pathBox, nullptr, flip, fillImage, fillColour,
                       fillUnrotated ? turnOrNull : nullptr, 0, fillImageAsFill, tiling,
                       Drawing_number(v, Edr_StyleP_Drawing_fillTileSx, 0),
                       Drawing_number(v, Edr_StyleP_Drawing_fillTileSy, 0),
                       Drawing_number(v, Edr_StyleP_Drawing_fillTileTx, 0),
                       Drawing_number(v, Edr_StyleP_Drawing_fillTileTy, 0));
      } else if (fillMeta != nullptr) {
        err = addWmf(sc, fillUnrotated ? &copyBox : &pathBox, fillMeta, fillMetaLength,
                     fillUnrotated ? turnOrNull : nullptr);
      } else {
        Wasp_Path *src;
        const Wasp_Transform *t = nullptr;
        if (fillUnrotated && unrotated != nullptr) {
          // The object takes the unturned outline, and clearing the pointer keeps the cleanup at
          // the end from freeing it a second time.
          src = unrotated;
          unrotated = nullptr;
          t = turnOrNull;
        } else {
          src = path;
          // The object now owns path, but the pointer stays in use: the picture's clip and the
          // line copy from it. After a failure addPathObject has destroyed the path, so the
          // pointer is cleared and the later steps leave it alone.
          pathTaken = 1;
        }
        err = addPathObject(sc, src, fill, fillColour, g, nullptr, t);
        if (err != 0 && src == path) path = nullptr;
      }
    }
    if (clipped && err == 0) popContainer(sc);
  }

  // Picture.
  if (err == 0 && picture) {
    int clipped = (clipFill || clipPicture) && path != nullptr;
    Wasp_Path *clipSource = path;
    if (clipped)
      err = pushClip(sc, clipPicture ? clipSource : nullptr, fill != nullptr ? fill->fillRule : 0);
    BoundingBox box = pictureUnrotated ? copyBox : pathBox;
    if (expandCrop) {
      int64_t l = crop[0], b = crop[1], rt = crop[2], t = crop[3];
      int64_t spanX = 65536 - l - rt, spanY = 65536 - t - b;
      if ((l != 0 || rt != 0) && spanX > 1) {
        // k is the size of the whole picture when its uncropped part fills the box. For a box 1000
        // wide with l = 16384 (a quarter), spanX is 49152, k is 1333 and x0 moves out by 333. A
        // negative l of -16384 gives k = 800 and moves x0 in by 200. A crop that leaves no span
        // skips this and keeps the box.
        int64_t k = (((int64_t)box.x1 - box.x0) * 65536 + spanX / 2) / spanX;
        box.x0 = Pal_saturate32Symmetric(box.x0 - (k * l >> 16));
        box.x1 = Pal_saturate32Symmetric(box.x1 + (k * rt >> 16));
      }
      if ((t != 0 || b != 0) && spanY > 1) {
        int64_t k = (((int64_t)box.y1 - box.y0) * 65536 + spanY / 2) / spanY;
        // y1 is the top edge here, so the bottom crop moves y0 and the top crop moves y1.
        box.y0 = Pal_saturate32Symmetric(box.y0 - (k * b >> 16));
        box.y1 = Pal_saturate32Symmetric(box.y1 + (k * t >> 16));
      }
    }
    if (err == 0 && pictureImage != nullptr) {
      Wasp_Path *src = pictureUnrotated && unrotated != nullptr ? unrotated : path;
      err = addImage(sc, src, &box, pictureAsFill ? crop : nullptr, flip, pictureImage, fillColour,
                     pictureUnrotated ? turnOrNull : nullptr, 0, pictureAsFill, 0, 0, 0, 0, 0);
    } else if (err == 0 && pictureMeta != nullptr) {
      err = addWmf(sc, &box, pictureMeta, metaLength, pictureUnrotated ? turnOrNull : nullptr);
    }
    if (clipped && err == 0) popContainer(sc);
  }

  // Line.
  if (err == 0 && stroke != nullptr && path != nullptr) {
    Wasp_Path *line = nullptr;
    const Wasp_Transform *t = nullptr;
    if (border) {
      int32_t lw = number2length(v[Edr_StyleP_Drawing_lineWidth], 910);
      const Wasp_Path *src = unrotated != nullptr ? unrotated : path;
      BoundingBox b;
      Wasp_Path_getRawBoundingBox(nullptr, src, &b);
      // The line of a picture is drawn around it: the outline is scaled about its centre so that
      // each side moves out by half the line width. With w = 1000 and lw = 100 the half width goes
      // from 500 to 550, and the line's inner edge stays at 500. A side of 0 is not scaled, which
      // avoids dividing by zero.
      int64_t w = (int64_t)b.x1 - b.x0, h = (int64_t)b.y1 - b.y0;
      Wasp_Transform s;
      Wasp_Transform_setId(&s);
      int32_t cx = Pal_saturate32Symmetric(((int64_t)b.x0 + b.x1) / 2),
              cy = Pal_saturate32Symmetric(((int64_t)b.y0 + b.y1) / 2);
      Wasp_Transform_translate(&s, -cx, -cy);
      if (w > 0)
        Wasp_Transform_scaleX(&s, Pal_saturate32Symmetric((w + lw) * 65536 / w));
      if (h > 0)
        Wasp_Transform_scaleY(&s, Pal_saturate32Symmetric((h + lw) * 65536 / h));
      Wasp_Transform_translate(&s, cx, cy);
      err = Wasp_Path_create(&line, 0x10000);
      if (err == 0) err = Wasp_Path_ensureSpaceForCopy(line, src);
      if (err == 0) err = Wasp_Path_transform(line, src, &s);
      // Without an unturned copy the source was path, which is already in its final position and
      // must not be turned again.
      if (unrotated != nullptr) t = turnOrNull;
    } else if (pathTaken) {
      // The fill object owns path, and moving the arrow heads below changes the line's outline, so
      // the line needs its own copy.
      line = Wasp_Path_copy(path);
      if (line == nullptr) err = 1;
    } else {
      line = path;
      pathTaken = 1;
    }
    if (err == 0) {
      // Bits 3 and 4 of the flags hold the start cap and bits 5 and 6 the end cap, with 3 for an
      // arrow head. Flags of 98 (2 plus 3 << 5) therefore have an arrow at the end alone, and just
      // that end is passed a length.
      int32_t startLen = ((stroke->stroke.flags >> 3) & 3) == 3 ? stroke->stroke.triangleLength : 0;
      int32_t endLen = ((stroke->stroke.flags >> 5) & 3) == 3 ? stroke->stroke.triangleLength : 0;
      if (startLen != 0 || endLen != 0) Wasp_Path_moveArrowHeads(line, startLen, endLen);
      err = addPathObject(sc, line, stroke, lineColour, nullptr, nullptr, t);
    } else {
      Wasp_Path_destroy(line);
    }
  }
  // pathTaken is set both when an object owns the path and when addPathObject has already
  // destroyed it, so it is freed here in the remaining cases.
  if (!pathTaken) Wasp_Path_destroy(path);
  Wasp_Path_destroy(unrotated);
  return err;
}
