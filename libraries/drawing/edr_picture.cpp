/*
 * Keeps a picture's size, anchoring and wrapping in its group's attribute style rule, and moves
 * pictures in and out of the document. Each property setter edits a copy of the rule and then
 * stores it; resizing also walks the picture's content with one shared scale record. Insertion
 * reads the image size, fits it to the page, and then either passes the URL to the slide hook or
 * builds a detached group tree for the selection to take. Export and format queries share one path
 * that finds the single image object, falls back to a drawing's blip, and takes a reference of its
 * own under the read lock.
 */
#include "libraries/drawing/edr_picture.h"

#include <string.h>
#include "libraries/drawing/edr_drawing.h"

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_image.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/edr_edit_calls.h"
#include "libraries/files/url.h"
#include "libraries/images/image.h"
#include "libraries/images/jpeg/jpeg_encoder.h"
#include "libraries/images/png/png_encoder.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"

namespace {

// a * b in 16.16, rounded to nearest.
int32_t mulFixed(int32_t a, int32_t b) {
  // The product is formed in 64 bits, and a negative one is negated before the shift, so halves
  // round away from zero on both sides. 1.5 times 0.5 is 0x18000 * 0x8000, which gives 0xC000, or
  // 0.75.
  int64_t p = (int64_t)a * b;
  return Pal_saturate32(p >= 0 ? (p + 0x8000) >> 16 : -((-p + 0x8000) >> 16));
}

// a / b in 16.16, rounded to nearest; 1.0 when b is 0.
int32_t divFixed(int32_t a, int32_t b) {
  if (b == 0) return 0x10000;
  int64_t n = (int64_t)a * 0x10000;
  // Integer division truncates, so half the divisor is applied before dividing. For 2 / 3, n is
  // 131072, adding 1 gives 131073, and the quotient is 43691 where plain truncation would give
  // 43690.
  int64_t q = (n + (((n < 0) != (b < 0)) ? -(int64_t)(b < 0 ? -b : b) / 2 : (b < 0 ? -b : b) / 2)) / b;
  return Pal_saturate32(q);
}

// A null rule and a missing property both read as 0, so a caller that must tell "absent" from
// "zero" has to fetch the property itself, as resizeOne does.
int32_t lengthOf(const Edr_StyleRule *rule, int32_t type) {
  const Edr_Style_Property *p = rule ? Edr_StyleRule_getProperty(rule, type) : nullptr;
  return p != nullptr ? Edr_Style_getPropertyLength(p) : 0;
}

int keywordOf(const Edr_StyleRule *rule, int32_t type) { return rule ? Edr_StyleRule_getPropertyValue(rule, type) : 0; }

// Works on the rule it is given, which here is a copy: the document changes only when the caller
// stores that rule. The added flag is not passed on; only the error code is.
int setLength(Edr_StyleRule *rule, int32_t type, int32_t value) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyLength(&p, type, value);
  int added = 0;
  return Edr_StyleRule_addPropertyUnique(rule, &p, &added);
}

int setKeyword(Edr_StyleRule *rule, int32_t type, int code) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyType(&p, type, (uint16_t)code);
  int added = 0;
  return Edr_StyleRule_addPropertyUnique(rule, &p, &added);
}

int setNumber(Edr_StyleRule *rule, int32_t type, int32_t value) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyNumber(&p, type, value);
  int added = 0;
  return Edr_StyleRule_addPropertyUnique(rule, &p, &added);
}

// The picture's attribute rule (a copy the caller owns): 16 when there is
// none and create is not set; an empty new rule when create is set.
int attrRule(Edr *doc, Edr_Obj picture, int create, Edr_StyleRule **rule) {
  *rule = nullptr;
  if (doc == nullptr || picture == nullptr) return Error_MissingArgument;
  // Whatever comes back must end in exactly one of two ways: destroyed by the caller, or handed to
  // Edr_Obj_setGroupAttrStyleRule, after which the callers do not touch it again, even on error.
  int err = Edr_Obj_getGroupAttrStyleRule(doc, picture, rule);
  if (err != 0) return err;
  if (*rule == nullptr) return create ? Edr_StyleRule_create(rule) : Error_MissingArgument;
  return 0;
}

} // namespace

// The outputs are left unwritten on any error. A rule that lacks one of the two properties is not
// an error; that side reads 0.
int Edr_Obj_getPictureSize(Edr *doc, Edr_Obj picture, int32_t *width, int32_t *height) {
  if (width == nullptr || height == nullptr) return Error_MissingArgument;
  Edr_StyleRule *rule = nullptr;
  int err = attrRule(doc, picture, 0, &rule);
  if (err != 0) return err;
  *width = lengthOf(rule, Edr_StyleP_Width);
  *height = lengthOf(rule, Edr_StyleP_Height);
  Edr_StyleRule_destroy(rule);
  return 0;
}

namespace {

// State carried through the whole resize walk: the 16.16 scale factors, and the last positioned
// origin met, before and after scaling. The origin fields are 0 until such a style is visited.
struct Resize {
  int32_t sx, sy;
  int32_t oldX, oldY, newX, newY;
};

// Chooses what resizeOne gets to see: groups, paths, and those style objects that hold a
// positioned origin. Other styles are passed over, because resizeOne treats any style object it
// receives as an origin.
int resizeVisit(Edr *doc, Edr_Obj obj, int *stop, int *skip, void *walk, int *include) {
  (void)doc, (void)stop, (void)skip, (void)walk;
  Edr_ObjectType t = Edr_getObjectType(obj);
  *include = t == Edr_ObjectType_Group || t == Edr_ObjectType_Path ||
             (t == Edr_ObjectType_Style && Edr_getStyleData(obj)->valueCode == Edr_StyleV__PositionedOrigins);
  return 0;
}

int resizeOne(Edr *doc, Edr_Obj obj, void *data) {
  Resize *r = (Resize *)data;
  Edr_ObjectType t = Edr_getObjectType(obj);
  if (t == Edr_ObjectType_Group) {
    Edr_StyleRule *rule = nullptr;
    int err = Edr_Obj_getGroupInlineStyleRule(doc, obj, &rule);
    // A group without an inline rule has nothing to scale, so err is 0 here and the walk goes on.
    if (err != 0 || rule == nullptr) return err;
    const Edr_Style_Property *w = Edr_StyleRule_getProperty(rule, Edr_StyleP_Width);
    const Edr_Style_Property *h = Edr_StyleRule_getProperty(rule, Edr_StyleP_Height);
    if (w == nullptr && h == nullptr) {
      Edr_StyleRule_destroy(rule);
      return 0;
    }
    // Both lengths are read before the first set, since w and h point into the rule that the sets
    // modify. Afterwards h is only compared with null.
    int32_t wv = w ? Edr_Style_getPropertyLength(w) : 0, hv = h ? Edr_Style_getPropertyLength(h) : 0;
    // Only a property that was present is rewritten, so a group that states just its width does
    // not gain a height.
    if (w != nullptr) err = setLength(rule, Edr_StyleP_Width, mulFixed(wv, r->sx));
    if (err == 0 && h != nullptr) err = setLength(rule, Edr_StyleP_Height, mulFixed(hv, r->sy));
    if (err != 0) {
      Edr_StyleRule_destroy(rule);
      return err;
    }
    return Edr_Obj_setGroupInlineStyleRule(doc, obj, rule);
  }
  // Groups have returned by now. The style and path branches change the object's own data in
  // place, so they need the write lock, which is released on the shared exit below, also when the
  // transform fails.
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  if (t == Edr_ObjectType_Style) {
    Edr_Style_Property *p = Edr_getStyleData(obj);
    // The old and new origins are kept in the shared record because paths visited later use them.
    // An origin therefore has to come before its paths in the walk.
    r->oldX = p->value.i;
    r->oldY = p->extra.i;
    p->value.i = r->newX = mulFixed(r->oldX, r->sx);
    p->extra.i = r->newY = mulFixed(r->oldY, r->sy);
  } else if (t == Edr_ObjectType_Path) {
    Wasp_Path *path = (Wasp_Path *)Edr_getPathData(obj);
    // Relative to the old origin, scaled, then placed at the new one.
    Wasp_Transform m = {r->sx,
                        0,
                        0,
                        r->sy,
                        Pal_saturate32((int64_t)r->newX - mulFixed(r->oldX, r->sx)),
                        Pal_saturate32((int64_t)r->newY - mulFixed(r->oldY, r->sy))};
    // The path is both source and destination, so its points are replaced where they are; a path
    // object without data is left alone.
    if (path != nullptr) err = Wasp_Path_transform(path, path, &m);
  }
  Edr_writeUnlockDocument(doc);
  return err;
}

} // namespace

int Edr_Obj_setPictureSize(Edr *doc, Edr_Obj picture, int32_t width, int32_t height) {
  Edr_StyleRule *rule = nullptr;
  int err = attrRule(doc, picture, 1, &rule);
  if (err != 0) return err;
  // The old size must be read before the setters below overwrite it, because the scale comes from
  // it. Going from 2 inches (0x20000) to 3 (0x30000) gives 0x18000, or 1.5. An old size of 0 gives
  // no ratio, so that axis keeps scale 1.0.
  int32_t oldW = lengthOf(rule, Edr_StyleP_Width), oldH = lengthOf(rule, Edr_StyleP_Height);
  Resize r = {oldW != 0 ? divFixed(width, oldW) : 0x10000, oldH != 0 ? divFixed(height, oldH) : 0x10000, 0, 0, 0, 0};
  err = setLength(rule, Edr_StyleP_Width, width);
  if (err == 0) err = setLength(rule, Edr_StyleP_Height, height);
  if (err != 0) {
    Edr_StyleRule_destroy(rule);
    return err;
  }
  // The size is stored before the content is scaled, so an error in the walk below returns with
  // the new size in place and the content only partly scaled. When both factors are exactly 1.0
  // the walk is skipped.
  err = Edr_Obj_setGroupAttrStyleRule(doc, picture, rule);
  if (err != 0 || (r.sx == 0x10000 && r.sy == 0x10000)) return err;
  // The picture itself is not revisited: only what lies inside it.
  Edr_readLockDocument(doc);
  Edr_Obj first = Edr_getFirstObjectInGroup(picture);
  Edr_readUnlockDocument(doc);
  // Siblings are walked one at a time with the same record, so an origin found as the first child
  // still applies to the paths in later children. The read lock covers only the steps between
  // siblings and is dropped during the walk, where resizeOne takes the write lock.
  for (Edr_Obj c = first; c != nullptr && err == 0;) {
    err = Edr_traverseHandleWriteable(doc, resizeVisit, resizeOne, &r, 0, c);
    Edr_readLockDocument(doc);
    c = Edr_getNextObjectInGroup(c);
    Edr_readUnlockDocument(doc);
  }
  return err;
}

int Edr_Obj_getPicturePosition(Edr *doc, Edr_Obj picture, int *vertical, int *horizontal, int32_t *top,
                               int32_t *left) {
  // A call that asks for nothing is refused. Otherwise any subset of outputs will do; absent
  // offsets read 0, but a picture with no attribute rule at all is an error.
  if (vertical == nullptr && horizontal == nullptr && top == nullptr && left == nullptr) return Error_MissingArgument;
  Edr_StyleRule *rule = nullptr;
  int err = attrRule(doc, picture, 0, &rule);
  if (err != 0) return err;
  if (vertical != nullptr) *vertical = keywordOf(rule, Edr_StyleP_KeldaImageAnchorVertical);
  if (horizontal != nullptr) *horizontal = keywordOf(rule, Edr_StyleP_KeldaImageAnchorHorizontal);
  if (top != nullptr) *top = lengthOf(rule, Edr_StyleP_Top);
  if (left != nullptr) *left = lengthOf(rule, Edr_StyleP_Left);
  Edr_StyleRule_destroy(rule);
  return 0;
}

// The four values go into the copy first and are stored together, so a failure part way leaves the
// picture's position as it was. Zeros are stored as values here, unlike in
// Edr_Obj_setPictureTextWrap, where they remove the property.
int Edr_Obj_setPicturePosition(Edr *doc, Edr_Obj picture, int vertical, int horizontal, int32_t top, int32_t left) {
  Edr_StyleRule *rule = nullptr;
  int err = attrRule(doc, picture, 1, &rule);
  if (err == 0) err = setKeyword(rule, Edr_StyleP_KeldaImageAnchorVertical, vertical);
  if (err == 0) err = setKeyword(rule, Edr_StyleP_KeldaImageAnchorHorizontal, horizontal);
  if (err == 0) err = setLength(rule, Edr_StyleP_Top, top);
  if (err == 0) err = setLength(rule, Edr_StyleP_Left, left);
  if (err != 0) {
    Edr_StyleRule_destroy(rule);
    return err;
  }
  return Edr_Obj_setGroupAttrStyleRule(doc, picture, rule);
}

int Edr_Obj_getPictureTextWrap(Edr *doc, Edr_Obj picture, int *wrapping, int *wrappingType, int32_t *zIndex) {
  if (wrapping == nullptr || wrappingType == nullptr) return Error_MissingArgument;
  Edr_StyleRule *rule = nullptr;
  int err = attrRule(doc, picture, 0, &rule);
  if (err != 0) return err;
  *wrapping = keywordOf(rule, Edr_StyleP_KeldaTextWrapping);
  *wrappingType = keywordOf(rule, Edr_StyleP_KeldaTextWrappingType);
  // A missing z-index reads as 0, which matches the setter, where 0 removes the property.
  if (zIndex != nullptr) {
    const Edr_Style_Property *z = Edr_StyleRule_getProperty(rule, Edr_StyleP_Zindex);
    *zIndex = z != nullptr ? Edr_Style_getPropertyNumber(z) : 0;
  }
  Edr_StyleRule_destroy(rule);
  return 0;
}

int Edr_Obj_setPictureTextWrap(Edr *doc, Edr_Obj picture, int wrapping, int wrappingType, int32_t zIndex) {
  Edr_StyleRule *rule = nullptr;
  int err = attrRule(doc, picture, 1, &rule);
  if (err != 0) return err;
  // Receives the outcome of the removals, which is ignored: clearing a property that was not set
  // does not make the call fail.
  int removed = 0;
  if (wrapping != 0)
    err = setKeyword(rule, Edr_StyleP_KeldaTextWrapping, wrapping);
  else
    Edr_StyleRule_removeProperty(rule, Edr_StyleP_KeldaTextWrapping, &removed);
  // Each later step first checks err, so after a failed set the rule is not edited further and
  // goes straight to the cleanup.
  if (err == 0 && wrappingType != 0)
    err = setKeyword(rule, Edr_StyleP_KeldaTextWrappingType, wrappingType);
  else if (err == 0)
    Edr_StyleRule_removeProperty(rule, Edr_StyleP_KeldaTextWrappingType, &removed);
  if (err == 0 && zIndex != 0)
    err = setNumber(rule, Edr_StyleP_Zindex, zIndex);
  else if (err == 0)
    Edr_StyleRule_removeProperty(rule, Edr_StyleP_Zindex, &removed);
  if (err != 0) {
    Edr_StyleRule_destroy(rule);
    return err;
  }
  return Edr_Obj_setGroupAttrStyleRule(doc, picture, rule);
}

void Edr_Obj_fitPictureToPage(int32_t pixelWidth, int32_t pixelHeight, int32_t pageWidth, int32_t pageHeight,
                              int32_t *width, int32_t *height) {
  *width = *height = 0;
  // Both outputs are already 0 at this point, and Edr_Obj_insertPictureFromUrl relies on that to
  // recognise a picture with nothing to insert.
  if (pixelWidth <= 0 || pixelHeight <= 0) return;
  // At 96 pixels per inch, 960 pixels become 10 inches, or 655360. The 64-bit product matters from
  // 32,768 pixels on, where multiplying by 65536 no longer fits 32 bits; results of 32,768 inches
  // or more are clamped.
  int32_t w = Pal_saturate32((int64_t)pixelWidth * 65536 / 96), h = Pal_saturate32((int64_t)pixelHeight * 65536 / 96);
  if (pageWidth <= 0 || pageHeight <= 0) {
    *width = w;
    *height = h;
    return;
  }
  // Two thirds of the page height, the height limit for square and wide pictures. An 11 inch page
  // (720896) gives 480598, about 7.33 inches.
  int32_t tall = pageHeight - pageHeight / 3;
  if (w == h) {
    *width = *height = tall < pageWidth ? tall : pageWidth;
    return;
  }
  int32_t limit, scale;
  // An upright picture has its height set to the shorter side of the page; its width is smaller
  // still, so it fits too. The scale is not capped at 1.0, so small pictures are enlarged.
  if (w < h) {
    limit = pageWidth < pageHeight ? pageWidth : pageHeight;
    scale = divFixed(limit, h);
  } else {
    // The limit applies to the width here. For 960 by 480 pixels on an 8.5 by 11 inch page it is
    // 480598, the scale is 48060, and the result is 480600 by 240300: rounding the scale can
    // overshoot the limit by a few units.
    limit = tall < pageWidth ? tall : pageWidth;
    scale = divFixed(limit, w);
  }
  *width = mulFixed(w, scale);
  *height = mulFixed(h, scale);
}

namespace {

// Builds the inline picture for url (fitted size width by height) detached
// from the tree: *top is the outermost group.
int buildInlinePicture(Edr *doc, const Url *url, int32_t width, int32_t height, Edr_Obj *top) {
  // The handles start null because the cleanup at the end goes through the same list whichever
  // step failed.
  Edr_Obj outer = nullptr, holder = nullptr, picture = nullptr, block = nullptr, scale = nullptr, image = nullptr,
          origin = nullptr;
  uint16_t *name = nullptr;
  Edr_StyleRule *rule = nullptr;
  int32_t unique = 0;
  // The nesting is outer, holder, picture; the picture then holds the origin style followed by
  // block, scale and the image. Each step runs only while err is 0, so the first error is the one
  // returned.
  int err = Edr_Primitive_group(doc, nullptr, Edr_InsertPosition_Unattached, 19, &outer);
  if (err == 0) err = Edr_Primitive_group(doc, outer, Edr_InsertPosition_LastChild, 9, &holder);
  if (err == 0) err = Edr_Obj_assignUniqueId(doc, holder, &unique);
  if (err == 0) err = Url_getPathBasename(url, &name);
  // The name is made of 16-bit units, so its length is counted by hand. A URL without a basename
  // leaves the holder unnamed.
  if (err == 0 && name != nullptr) {
    size_t n = 0;
    while (name[n] != 0) n++;
    err = Edr_Obj_setGroupNameString(doc, holder, name, n);
  }
  if (err == 0) err = Edr_Primitive_group(doc, holder, Edr_InsertPosition_LastChild, 0, &picture);
  // The new picture group may have no attribute rule yet; this setter and the next create one when
  // it is missing. The two zeros leave wrapping type and z-index unset.
  if (err == 0) err = Edr_Obj_setPictureTextWrap(doc, picture, Edr_StyleV_Inline, 0, 0);
  if (err == 0) err = Edr_Obj_setPictureSize(doc, picture, width, height);
  if (err == 0) {
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    Edr_Style_setPropertyPosition(&p, Edr_StyleP_Position, Edr_StyleV__PositionedOrigins, 0, 0);
    // Inserted as the first child so that a later resize meets the origin before the content
    // placed relative to it.
    err = Edr_Primitive_style(doc, picture, Edr_InsertPosition_FirstChild, &origin, &p);
  }
  if (err == 0) err = Edr_Primitive_group(doc, picture, Edr_InsertPosition_LastChild, 0, &block);
  if (err == 0) err = Edr_StyleRule_create(&rule);
  if (err == 0) err = setKeyword(rule, Edr_StyleP_Display, Edr_StyleV_Block);
  if (err == 0) err = setLength(rule, Edr_StyleP_Width, width);
  if (err == 0) err = setKeyword(rule, Edr_StyleP_KeldaTextBoxVerticalAlignment, Edr_StyleV_Top);
  if (err == 0) {
    err = Edr_Obj_setGroupInlineStyleRule(doc, block, rule);
    // The rule has been handed over whether or not the call succeeded. Clearing the pointer keeps
    // the destroy at the end from freeing it a second time.
    rule = nullptr;
  }
  if (err == 0) err = Edr_Primitive_group(doc, block, Edr_InsertPosition_LastChild, 0, &scale);
  if (err == 0) err = Edr_StyleRule_create(&rule);
  if (err == 0) err = setKeyword(rule, Edr_StyleP_Display, Edr_StyleV_KeldaInlineScale);
  if (err == 0) err = setLength(rule, Edr_StyleP_Width, width);
  if (err == 0) err = setLength(rule, Edr_StyleP_Height, height);
  if (err == 0) {
    err = Edr_Obj_setGroupInlineStyleRule(doc, scale, rule);
    rule = nullptr;
  }
  if (err == 0) err = Edr_Primitive_imageUrl(doc, scale, Edr_InsertPosition_LastChild, &image, url, 0, 0, 0, 0, 0, 4);
  Edr_StyleRule_destroy(rule);
  Pal_Mem_free(name);
  // The outer group is left out of this list because its handle goes to the caller, who must
  // destroy or release it.
  Edr_Obj taken[] = {holder, picture, block, scale, image, origin};
  for (Edr_Obj o : taken) Edr_Obj_releaseHandle(doc, o);
  // Destroying the outermost group discards the partly built tree below it, and the caller then
  // gets a null top along with the original error.
  if (err != 0 && outer != nullptr) {
    Edr_Obj_destroy(doc, outer);
    outer = nullptr;
  }
  *top = outer;
  return err;
}

} // namespace

int Edr_Obj_insertPictureFromUrl(Edr *doc, const Url *url, int32_t page) {
  if (doc == nullptr || url == nullptr) return Error_MissingArgument;
  int32_t pw = 0, ph = 0;
  int found = 0;
  int err = Image_getInfoFromUrl(doc->context, url, &pw, &ph, &found);
  if (err != 0) return err;
  // An image whose size was not found, or that is empty, ends the call with 0 and no insertion, so
  // a return of 0 does not prove that a picture was added.
  if (!found || pw <= 0 || ph <= 0) return 0;
  float pageH = 0, pageW = 0;
  int32_t width = 0, height = 0;
  // The page size is only used for fitting, so failing to get it does not stop the insertion: both
  // sides become 0 and the picture keeps its size at 96 pixels per inch. A negative page is
  // measured as page 0. Note that height comes before width in this call.
  if (Edr_Layout_getDocumentSize(doc, 0, page > 0 ? page : 0, &pageH, &pageW) != 0) pageH = pageW = 0;
  Edr_Obj_fitPictureToPage(pw, ph, (int32_t)(pageW * 65536), (int32_t)(pageH * 65536), &width, &height);
  if (width <= 0 || height <= 0) return 0;
  // A page of 0 or more goes to the slide hook, which also takes height before width; only a
  // negative page reaches the inline path below.
  if (page >= 0) return Edr_Hooks_selAddImageToSlideFromUrl(doc, url, height, width, page);
  Edr_Obj top = nullptr;
  err = buildInlinePicture(doc, url, width, height, &top);
  if (err == 0) {
    err = Edr_Hooks_selInsertPicture(doc, top);
    // A picture the selection did not take stays ours to free.
    if (err != 0) (void)Edr_Obj_destroy(doc, top); // the failure to tell is err
    else Edr_Obj_releaseHandle(doc, top);
  }
  return err;
}

namespace {

// Remembers the first image met and how many were seen. Counting ends at 2, since the caller only
// distinguishes none, one and several.
struct ImageSearch {
  Edr_Obj found;
  int count;
};

int imageVisit(Edr *doc, Edr_Obj obj, int *stop, int *skip, void *data) {
  (void)doc, (void)skip;
  ImageSearch *s = (ImageSearch *)data;
  if (Edr_getObjectType(obj) == Edr_ObjectType_Image) {
    if (s->count++ == 0) s->found = obj;
    if (s->count > 1) *stop = 1;
  }
  return 0;
}

} // namespace

int Edr_Obj_pictureGetImageHandle(Edr *doc, Edr_Obj picture, Edr_Obj *image) {
  if (image == nullptr) return Error_MissingArgument;
  *image = nullptr;
  if (doc == nullptr || picture == nullptr) return Error_MissingArgument;
  ImageSearch s = {nullptr, 0};
  Edr_readLockDocument(doc);
  int err = Edr_traverse(doc, imageVisit, nullptr, &s, 0, picture);
  // The claim is made under the same read lock as the search, so the object cannot be removed in
  // between. Nothing is claimed when there are several images, so those error returns leave the
  // caller nothing to release.
  if (err == 0 && s.count == 1) err = Edr_Object_claimReference(doc, s.found);
  Edr_readUnlockDocument(doc);
  if (err != 0) return err;
  if (s.count == 0) return Edr_Picture_NoImage;
  if (s.count > 1) return Edr_Picture_SeveralImages;
  *image = s.found;
  return 0;
}

namespace {

// The image of a drawing's picture shape: the blip its inline rule names.
int shapeBlipImage(Edr *doc, Edr_Obj picture, Image_Handle **image) {
  Edr_StyleRule *rule = nullptr;
  int err = Edr_Obj_getGroupInlineStyleRule(doc, picture, &rule);
  const Edr_Style_Property *pib = err == 0 && rule != nullptr ? Edr_StyleRule_getProperty(rule, Edr_StyleP_Drawing_pib) : nullptr;
  // The number is copied out before the rule is destroyed, because pib points into it. A property
  // that is not a plain number counts as no blip.
  int32_t n = pib != nullptr && pib->valueCode == Edr_StyleV__Number ? pib->value.i : 0;
  Edr_StyleRule_destroy(rule);
  if (err != 0) return err;
  if (n <= 0) return Edr_Picture_NoImage;
  Edr_readLockDocument(doc);
  Image_Handle *h = nullptr;
  // Blip numbers start at 1 and table indexes at 0, so number 3 reads entry 2. The table keeps its
  // own pointer, so a separate reference is made before the lock is dropped.
  Edr_Drawing_getBlip(doc, (uint32_t)(n - 1), &h, nullptr, nullptr);
  if (h != nullptr) err = Image_createFromImage(h, image);
  Edr_readUnlockDocument(doc);
  // Reached with a null image for a number beyond the table or an entry without an image. The test
  // relies on the caller having set *image to null first.
  if (err == 0 && *image == nullptr) err = Edr_Picture_NoImage;
  return err;
}

// The picture's image handle with a reference of its own; null when the
// image object has none yet. A picture without an image object may be a
// drawing's picture shape, whose image is its blip.
int pictureImage(Edr *doc, Edr_Obj picture, Image_Handle **image) {
  *image = nullptr;
  Edr_Obj obj = nullptr;
  int err = Edr_Obj_pictureGetImageHandle(doc, picture, &obj);
  // Only the "no image" result leads to the blip; a picture with several images returns its error
  // unchanged.
  if (err == Edr_Picture_NoImage) return shapeBlipImage(doc, picture, image);
  if (err != 0) return err;
  Edr_readLockDocument(doc);
  Image_Handle *h = Edr_getImageUrlData(obj)->image;
  if (h != nullptr) err = Image_createFromImage(h, image);
  Edr_readUnlockDocument(doc);
  Edr_Obj_releaseHandle(doc, obj);
  // An image object that has no image handle yet is reported as Edr_Picture_NoImage, so success
  // means a non-null image that the caller must destroy.
  if (err == 0 && *image == nullptr) err = Edr_Picture_NoImage;
  return err;
}

int exportPicture(Edr *doc, Edr_Obj picture, size_t *length, uint8_t **data, int jpeg) {
  if (length == nullptr || data == nullptr) return Error_MissingArgument;
  *length = 0;
  *data = nullptr;
  Image_Handle *image = nullptr;
  int err = pictureImage(doc, picture, &image);
  if (err != 0) return err;
  Image_ClaimRange range = {0, 0, 0};
  Wasp_Bitmap *bitmap = nullptr, *alpha = nullptr;
  Image_Claim *claim = nullptr;
  int status = 0;
  // Alpha is requested only for PNG; for JPEG both its format and its output pointer are left out.
  err = Image_claim(image, Pixel_bestFormat(Pixel_Format_b5g6r5), jpeg ? 0 : Pixel_bestFormat(Pixel_Format_g8), &range,
                    nullptr, 0, nullptr, &bitmap, jpeg ? nullptr : &alpha, &status, &claim);
  if (err == 0 && bitmap == nullptr) err = Edr_Picture_NoImage;
  if (err == 0)
    err = jpeg ? Jpeg_fromBitmap(bitmap, data, length, 90) : PngCreate_waspBitmapToPngMem(bitmap, alpha, data, length, nullptr);
  // The bitmaps belong to the claim, so encoding comes first, then the release, and the image
  // reference goes last.
  if (claim != nullptr) Image_release(image, claim);
  Image_destroy(image);
  return err;
}

} // namespace

int Edr_Obj_pictureToPng(Edr *doc, Edr_Obj picture, size_t *length, uint8_t **data) {
  return exportPicture(doc, picture, length, data, 0);
}

int Edr_Obj_pictureToJpeg(Edr *doc, Edr_Obj picture, size_t *length, uint8_t **data) {
  return exportPicture(doc, picture, length, data, 1);
}

int Edr_Obj_getPictureFormat(Edr *doc, Edr_Obj picture, int *format) {
  if (format == nullptr) return Error_MissingArgument;
  *format = 0;
  Image_Handle *image = nullptr;
  // Uses the same lookup as the exports, so a drawing's picture shape reports the format of its
  // blip. On failure the format stays 0 unless the source query wrote it.
  int err = pictureImage(doc, picture, &image);
  if (err == 0) err = Image_getSource(image, nullptr, format, nullptr);
  Image_destroy(image);
  return err;
}

int Edr_Obj_getPictureOriginalSize(Edr *doc, Edr_Obj picture, int32_t *width, int32_t *height) {
  if (width == nullptr || height == nullptr) return Error_MissingArgument;
  *width = *height = 0;
  Edr_Obj obj = nullptr;
  int err = Edr_Obj_pictureGetImageHandle(doc, picture, &obj);
  // Without exactly one image object the stored size stands in, and a picture that also lacks an
  // attribute rule then returns that getter's error. The blip is not consulted here.
  if (err == Edr_Picture_NoImage || err == Edr_Picture_SeveralImages) return Edr_Obj_getPictureSize(doc, picture, width, height);
  if (err != 0) return err;
  Image_Info info;
  memset(&info, 0, sizeof info);
  err = Edr_Obj_getImageUrlInfo(doc, obj, &info);
  Edr_Obj_releaseHandle(doc, obj);
  if (err != 0) return err;
  // A missing resolution is taken as 96. With 300 pixels, a resolution of 150 gives 131072, or 2
  // inches, while the fallback gives 204800, or 3.125 inches.
  int32_t resolution = info.resolution > 0 ? info.resolution : 96;
  *width = Pal_saturate32((int64_t)info.width * 65536 / resolution);
  *height = Pal_saturate32((int64_t)info.height * 65536 / resolution);
  return 0;
}
