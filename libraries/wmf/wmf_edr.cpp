// The player's document-model receivers (WMF_parse): paths accumulate in
// a compact-path builder and become one compact-path object at each flush;
// text, bitmaps and clips become objects with style objects before them.
#include <math.h>
#include <string.h>

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_image.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/files/file.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/render/compact_path.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/wmf/wmf_edr.h"
#include "libraries/wmf/wmf_internal.h"

namespace {

// Packs the first three bytes with c[0] lowest and forces the top byte to 0xFF, so c[3] is
// ignored: {0x12, 0x34, 0x56, x} gives 0xFF563412. A packed colour is therefore never 0, which
// leaves 0 free to mean "no fill" or "no line" in WMF_EdrOutput.
uint32_t packed(const uint8_t c[4]) { return c[0] | (uint32_t)c[1] << 8 | (uint32_t)c[2] << 16 | 0xFF000000u; }

// Inserts a style object of p as the target group's last child; p is destroyed.
int insertStyle(WMF_EdrOutput *o, Edr_Style_Property *p) {
  int err = Edr_Primitive_style(o->doc, o->group, Edr_InsertPosition_LastChild, nullptr, p);
  Edr_Style_destroyProperty(p);
  return err;
}

// The property lives on the stack and is destroyed by insertStyle, on success and on failure
// alike, so callers have only the error to handle.
int insertKeyword(WMF_EdrOutput *o, int32_t type, uint16_t value) {
  Edr_Style_Property p = {};
  Edr_Style_setPropertyType(&p, type, value);
  return insertStyle(o, &p);
}

int insertColour(WMF_EdrOutput *o, int32_t type, const uint8_t rgba[4]) {
  Edr_Style_Property p = {};
  Edr_Style_setPropertyColor(&p, type, rgba);
  return insertStyle(o, &p);
}

// Inserted like the other styles, so it has to go in before the object it places. Callers negate y
// themselves where their input needs it.
int insertPosition(WMF_EdrOutput *o, int32_t x, int32_t y) {
  Edr_Style_Property p = {};
  Edr_Style_setPropertyPosition(&p, Edr_StyleP_Position, Edr_StyleV__PositionedOrigins, x, y);
  return insertStyle(o, &p);
}

// Takes over *path: it is destroyed and nulled even when adding fails, so a caller must not use or
// free it afterwards. *path must not be null here; both callers test that first. The colours, fill
// rule and width come from the state that setEdrCpStyle last stored.
int addToBuilder(WMF_EdrOutput *o, Wasp_Path **path) {
  CompactPath_Attrs a = CompactPath_defaultAttrs;
  a.fillColour = o->fill;
  a.strokeColour = o->line;
  a.fillRule = o->fillRule;
  a.width = o->width;
  // A metafile's line is never thinner than one device pixel, as its
  // thin and styled (dashed, dotted) pens of one unit or none are drawn
  // where it was made; scaled down they would fade to nothing.
  a.style |= 1;
  int err = CompactPath_addPath(&o->builder, *path, &a);
  Wasp_Path_destroy(*path);
  *path = nullptr;
  return err;
}

int getEdrKelda(void *state, Kelda_Context **ctx) {
  *ctx = Edr_getKeldaContext(((WMF_EdrOutput *)state)->doc);
  return 0;
}

// Any value other than 0 and 2 falls back to centre.
uint16_t alignValue(int32_t h) {
  return h == 0 ? Edr_StyleV_Left : h == 2 ? Edr_StyleV_Right : Edr_StyleV_Center;
}

// Any value other than 1 and 2 falls back to top.
uint16_t vAlignValue(int32_t v) {
  return v == 2 ? Edr_StyleV_Bottom : v == 1 ? Edr_StyleV_Baseline : Edr_StyleV_Top;
}

// Exact, case-sensitive comparison of zero-terminated names. Two null pointers are equal, a null
// and a name are not; the cached name is null until the first text style has been stored.
int faceEqual(const uint16_t *a, const uint16_t *b) {
  if (a == nullptr || b == nullptr) return a == b;
  while (*a != 0 && *a == *b) a++, b++;
  // The loop stops at the first difference or at the end of a, so this holds only if both names
  // ended together: "Ari" against "Arial" compares 0 with 'a' and is unequal.
  return *a == *b;
}

} // namespace

// Sets the fill and line used for the paths that follow. The order matters: a finished path must
// enter the builder with the old colours before they are overwritten. While inBracket is set the
// path is still being built, so it is left with the caller and takes whichever style is current
// when it is added.
int setEdrCpStyle(void *state, Wasp_Path **path, int inBracket, const WMF_OutputStyle *style) {
  WMF_EdrOutput *o = (WMF_EdrOutput *)state;
  int err = 0;
  if (*path != nullptr && !inBracket) err = addToBuilder(o, path);
  // Both start as "none" and the paint mode switches them on: 0 gives fill and line, 1 line only,
  // 2 fill only, and any other mode neither. The fill rule and width keep their old values when
  // their part is off.
  o->fill = 0;
  o->line = 0;
  if (style->paintMode == 0 || style->paintMode == 2) {
    o->fillRule = style->fillRule;
    o->fill = packed(style->fillColour);
  }
  if (style->paintMode == 0 || style->paintMode == 1) {
    o->width = style->lineWidth;
    o->line = packed(style->lineColour);
  }
  return err;
}

// Flushes the builder: adds the pending path, if there is one, then inserts all collected paths as
// one object. Style changes alone do not flush, so one object can hold paths of several colours.
int createEdrPath(void *state, Wasp_Path **path, const WMF_OutputStyle *) {
  WMF_EdrOutput *o = (WMF_EdrOutput *)state;
  int err = 0;
  if (*path != nullptr) err = addToBuilder(o, path);
  // With nothing to draw, originReset stays set for the next object that needs it.
  if (err != 0 || o->builder.used == 0) return err;
  // The position style must precede the path object, since path coordinates are relative to (0,
  // 0).
  if (o->originReset) {
    err = insertPosition(o, 0, 0);
    o->originReset = 0;
  }
  if (err == 0)
    err = Edr_Primitive_compactPath(o->doc, o->group, Edr_InsertPosition_LastChild, nullptr, o->builder.words,
                                    (int)o->builder.used);
  // The words were passed to the insert above, so the builder may only be emptied after it. It is
  // emptied on failure too, and the next path starts a fresh object.
  CompactPath_finalise(&o->builder);
  CompactPath_initialise(&o->builder);
  return err;
}

// Inserts only the text properties that differ from the last style written to this group, then
// remembers the new style. If an insert fails, the cache keeps the old style, so the next call
// compares against that again.
int setEdrTextStyle(void *state, const WMF_OutputStyle *style, int rtl) {
  WMF_EdrOutput *o = (WMF_EdrOutput *)state;
  if (style->faceName == nullptr) return Error_BadArgument;
  // The cache holds for one group only. cacheGroup starts as null, so the first call writes every
  // property.
  int all = o->cacheGroup != o->group;
  const WMF_OutputStyle *c = &o->cache;
  int err = 0;
  if (err == 0 && (all || memcmp(c->fillColour, style->fillColour, 4) != 0))
    err = insertColour(o, Edr_StyleP_Color, style->fillColour);
  if (err == 0 && (all || !faceEqual(c->faceName, style->faceName))) {
    size_t n = 0;
    while (style->faceName[n] != 0) n++;
    // This copy goes to the property; the cache makes its own further down, because the two have
    // different lifetimes.
    uint16_t *copy = (uint16_t *)Pal_Mem_malloc((n + 1) * sizeof(uint16_t));
    if (copy == nullptr) return Error_OutOfMemory;
    memcpy(copy, style->faceName, (n + 1) * sizeof(uint16_t));
    Edr_Style_Property p = {};
    Edr_Style_setPropertyString(&p, Edr_StyleP_FontFamily, copy, (int32_t)n);
    err = insertStyle(o, &p);
  }
  if (err == 0 && (all || c->height != style->height)) {
    Edr_Style_Property p = {};
    Edr_Style_setPropertyLength(&p, Edr_StyleP_FontSize, style->height);
    err = insertStyle(o, &p);
  }
  if (err == 0 && (all || c->weight != style->weight)) {
    // Maps a weight to the nearest hundred, as a step from 0 to 8 on top of keyword 28: 400 gives
    // 350 / 100 = 3 and so 31, 700 gives 34. Weights below 150 give step 0 and those of 950 or
    // more are held at 8.
    int32_t k = style->weight < 0 ? 0 : (style->weight - 50) / 100;
    k = k < 0 ? 0 : k > 8 ? 8 : k;
    err = insertKeyword(o, Edr_StyleP_FontWeight, (uint16_t)(28 + k));
  }
  if (err == 0 && (all || c->italic != style->italic))
    err = insertKeyword(o, Edr_StyleP_FontStyle, style->italic == 2 ? Edr_StyleV_Italic : Edr_StyleV_Normal);
  if (err == 0 && (all || c->underline != style->underline))
    err = insertKeyword(o, Edr_StyleP_KeldaUnderlineType, style->underline == 2 ? Edr_StyleV_Underline : 0);
  if (err == 0 && (all || c->hAlign != style->hAlign))
    err = insertKeyword(o, Edr_StyleP_TextAlign, alignValue(style->hAlign));
  if (err == 0 && (all || c->vAlign != style->vAlign))
    err = insertKeyword(o, Edr_StyleP_VerticalAlign, vAlignValue(style->vAlign));
  if (err == 0 && (all || c->rtl != rtl))
    err = insertKeyword(o, Edr_StyleP_Direction, rtl ? Edr_StyleV_Rtl : Edr_StyleV_Ltr);
  if (err != 0) return err;
  // The cache must own its name, as the one in style belongs to the caller. The new copy is made
  // before the old name is freed, so running out of memory leaves the cache intact.
  uint16_t *face = nullptr;
  if (!faceEqual(o->cache.faceName, style->faceName)) {
    size_t n = 0;
    while (style->faceName[n] != 0) n++;
    face = (uint16_t *)Pal_Mem_malloc((n + 1) * sizeof(uint16_t));
    if (face == nullptr) return Error_OutOfMemory;
    memcpy(face, style->faceName, (n + 1) * sizeof(uint16_t));
    Pal_Mem_free(o->cache.faceName);
  } else {
    face = o->cache.faceName;
  }
  // The structure copy overwrites faceName with the caller's pointer and rtl with the caller's
  // field, so both are put right straight after it.
  o->cache = *style;
  o->cache.faceName = face;
  o->cache.rtl = rtl;
  o->cacheGroup = o->group;
  return 0;
}

// Only a failure to insert the position is reported. Later failures lose this piece of text, or
// just its rotation, and the call still returns 0 so that the rest of the picture goes on.
int createEdrText(void *state, const WMF_OutputStyle *style, int32_t escapement, int32_t x, int32_t y,
                  const uint16_t *text, int32_t count) {
  WMF_EdrOutput *o = (WMF_EdrOutput *)state;
  // y changes sign because the model's y runs downwards. It is negated in 64 bits, as -INT32_MIN
  // does not fit in an int32_t.
  int err = insertPosition(o, x, WMF_saturate(-(int64_t)y));
  o->originReset = 0;
  if (err != 0) return err;
  if (escapement == 0) {
    (void)Edr_Primitive_text(o->doc, o->group, Edr_InsertPosition_LastChild, nullptr, text, count);
    return 0;
  }
  // Rotated text gets a group of its own, so that the transform does not reach the objects that
  // follow in o->group.
  Edr_Obj child = nullptr;
  if (Edr_Primitive_group(o->doc, o->group, Edr_InsertPosition_LastChild, 0, &child) != 0) return 0;
  int32_t *t = (int32_t *)Pal_Mem_malloc(6 * sizeof(int32_t));
  if (t != nullptr) {
    // Escapements turn counter-clockwise as the picture is seen; in the
    // model's terms (y downwards) that is (cos, sin, -sin, cos), as a
    // sheet's rotated cells turn.
    double angle = escapement * M_PI / 1800.0;
    // Escapement is in tenths of a degree and the matrix in 16.16 fixed point: 900 is a quarter
    // turn with cs = 0 and sn = 65536, and 450 gives 46341 for both.
    int32_t cs = (int32_t)lround(cos(angle) * 65536.0), sn = (int32_t)lround(sin(angle) * 65536.0);
    t[0] = cs;
    t[1] = sn;
    t[2] = -sn;
    t[3] = cs;
    t[4] = t[5] = 0;
    Edr_Style_Property p = {};
    Edr_Style_setPropertyTransform(&p, Edr_StyleP_KeldaTransform, t);
    (void)Edr_Primitive_style(o->doc, child, Edr_InsertPosition_LastChild, nullptr, &p);
    Edr_Style_destroyProperty(&p);
  }
  // The vertical alignment is set again inside the child group, where the text itself is inserted.
  Edr_Style_Property v = {};
  Edr_Style_setPropertyType(&v, Edr_StyleP_VerticalAlign, vAlignValue(style->vAlign));
  (void)Edr_Primitive_style(o->doc, child, Edr_InsertPosition_LastChild, nullptr, &v);
  (void)Edr_Primitive_text(o->doc, child, Edr_InsertPosition_LastChild, nullptr, text, count);
  Edr_Obj_releaseHandle(o->doc, child);
  return 0;
}

// Gathers n properties into one rule and sets it as the group's inline style. The rule is
// destroyed here only on failure; after success it must be left alone.
static int groupRule(Edr *doc, Edr_Obj group, const Edr_Style_Property *props, int n) {
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_create(&rule);
  for (int i = 0; i < n && err == 0; i++) err = Edr_StyleRule_addProperty(rule, &props[i]);
  if (err == 0) err = Edr_Obj_setGroupInlineStyleRule(doc, group, rule);
  if (err != 0) Edr_StyleRule_destroy(rule);
  return err;
}

// Builds a position style and two nested groups: the outer is a block of the target width, the
// inner scales the image to the target width and height.
int createEdrBitmap(void *state, const WMF_OutputStyle *, int32_t width, int32_t height, uint8_t **buffer,
                    size_t dibLength, const int32_t rect[4], const Wasp_Transform *transform) {
  WMF_EdrOutput *o = (WMF_EdrOutput *)state;
  int err = insertPosition(o, rect[0], WMF_saturate(-(int64_t)rect[1]));
  o->originReset = 0;
  if (err != 0) return err;
  Edr_Obj outer = nullptr, inner = nullptr;
  err = Edr_Primitive_group(o->doc, o->group, Edr_InsertPosition_LastChild, 0, &outer);
  if (err == 0) err = Edr_Primitive_group(o->doc, outer, Edr_InsertPosition_LastChild, 0, &inner);
  File *file = nullptr;
  if (err == 0) {
    // Handed over: the file system frees the block, also when the open fails.
    err = File_openMemFss(*buffer, dibLength + 14, 1, File_Mode_Read, &file, nullptr, Edr_getKeldaContext(o->doc));
    *buffer = nullptr;
  }
  if (err == 0) {
    // The two flag values differ only in bit 0x800, set when the height is negative and the
    // transform also mirrors horizontally (a < 0).
    uint32_t flags = height < 0 && transform != nullptr && transform->a < 0 ? 0xA05u : 0x205u;
    err = Edr_Primitive_imageFile(o->doc, inner, Edr_InsertPosition_LastChild, nullptr, file, 0, nullptr, nullptr,
                                  width, height, flags);
  }
  // rect[1] is the upper edge with y running upwards, so the height is rect[1] - rect[3]: {100,
  // 500, 400, 200} gives 300 by 300, placed at (100, -500). The 64-bit subtraction keeps far-apart
  // edges from overflowing.
  int32_t w = WMF_saturate((int64_t)rect[2] - rect[0]), h = WMF_saturate((int64_t)rect[1] - rect[3]);
  if (err == 0) {
    Edr_Style_Property p[3] = {};
    Edr_Style_setPropertyType(&p[0], Edr_StyleP_Display, Edr_StyleV_KeldaInlineScale);
    Edr_Style_setPropertyLength(&p[1], Edr_StyleP_Width, w);
    Edr_Style_setPropertyLength(&p[2], Edr_StyleP_Height, h);
    err = groupRule(o->doc, inner, p, 3);
  }
  if (err == 0) {
    Edr_Style_Property p[3] = {};
    Edr_Style_setPropertyType(&p[0], Edr_StyleP_Display, Edr_StyleV_Block);
    Edr_Style_setPropertyLength(&p[1], Edr_StyleP_Width, w);
    Edr_Style_setPropertyType(&p[2], Edr_StyleP_KeldaTextBoxVerticalAlignment, Edr_StyleV_Top);
    err = groupRule(o->doc, outer, p, 3);
  }
  Edr_Obj_releaseHandle(o->doc, inner);
  Edr_Obj_releaseHandle(o->doc, outer);
  return err;
}

int popEdrClipPath(void *state) {
  return insertKeyword((WMF_EdrOutput *)state, Edr_StyleP_KeldaClipPath, Edr_StyleV_Pop);
}

// Hands path over to the property, which insertStyle destroys; callers must not touch it
// afterwards, even on error.
static int pushClip(WMF_EdrOutput *o, Wasp_Path *path) {
  Edr_Style_Property p = {};
  Edr_Style_setPropertyClipPath(&p, Edr_StyleV__PushNonZero, path);
  return insertStyle(o, &p);
}

// Clip paths are in output coordinates, as paths are: after text or a
// bitmap (which set their own position) the origin goes back to (0, 0)
// first, or the clip would be shifted by that position.
static int resetOrigin(WMF_EdrOutput *o) {
  if (!o->originReset) return 0;
  // Cleared before the insert, so the position is written once per setEdrOrigin call.
  o->originReset = 0;
  return insertPosition(o, 0, 0);
}

int intersectEdrClipRect(void *state, const int32_t r[4], const WmfOutputCallbacks *) {
  WMF_EdrOutput *o = (WMF_EdrOutput *)state;
  int err = resetOrigin(o);
  if (err != 0) return err;
  Wasp_Path *path = nullptr;
  err = Wasp_Path_create(&path, 0x10000);
  if (err != 0) return err;
  // Walks the four corners in order and stops at the first error. Unlike the text and bitmap
  // positions, r is used without changing the sign of y.
  if ((err = Wasp_Path_moveTo(path, r[0], r[1])) == 0 && (err = Wasp_Path_lineTo(path, r[0], r[3])) == 0 &&
      (err = Wasp_Path_lineTo(path, r[2], r[3])) == 0 && (err = Wasp_Path_lineTo(path, r[2], r[1])) == 0)
    err = Wasp_Path_close(path);
  if (err == 0 && path->count > 0) {
    err = pushClip(o, path);
    // pushClip has taken the path, so the destroy below must not see it again.
    path = nullptr;
  }
  Wasp_Path_destroy(path);
  return err;
}

int selectEdrClipPath(void *state, const Wasp_Path *path, const WmfOutputCallbacks *) {
  WMF_EdrOutput *o = (WMF_EdrOutput *)state;
  // A missing or empty path adds no clip and counts as success.
  if (path == nullptr || path->count == 0) return 0;
  int err = resetOrigin(o);
  if (err != 0) return err;
  // The path stays the caller's, while pushClip gives away what it receives, hence the copy.
  Wasp_Path *copy = Wasp_Path_copy(path);
  if (copy == nullptr) return Error_OutOfMemory;
  return pushClip(o, copy);
}

// Inserts nothing itself: the (0, 0) position is written only when the next path flush or clip
// needs it, and a text or bitmap in between cancels it by setting its own.
int setEdrOrigin(void *state) {
  ((WMF_EdrOutput *)state)->originReset = 1;
  return 0;
}

// The state pointer each callback receives is the WMF_EdrOutput that WMF_parse passes along.
// Designated initialisers in C++ must follow the declaration order of the members, so keep the
// entries in that order.
const WmfOutputCallbacks WMF_edrCallbacks = {
    .getContext = getEdrKelda,
    .setStyle = nullptr,
    .setCpStyle = setEdrCpStyle,
    .createPath = createEdrPath,
    .setTextStyle = setEdrTextStyle,
    .createText = createEdrText,
    .createBitmap = createEdrBitmap,
    .popClipPath = popEdrClipPath,
    .intersectClipRect = intersectEdrClipRect,
    .selectClipPath = selectEdrClipPath,
    .setOrigin = setEdrOrigin,
};

int WMF_parse(const uint8_t *data, size_t size, Edr *doc, Edr_Obj parent, const int32_t outputBox[4],
              const int32_t *boundsBox, int keepAspect, int viewportBounds) {
  if (doc == nullptr || parent == nullptr) return Error_MissingArgument;
  // Zeroed state means no fill, no line, no pending origin reset and an empty text cache. It lives
  // on the stack, so the callbacks may use it only during this call.
  WMF_EdrOutput o = {};
  o.doc = doc;
  CompactPath_initialise(&o.builder);
  int err = Edr_Primitive_group(doc, parent, Edr_InsertPosition_LastChild, 0, &o.group);
  if (err != 0) return err;
  static const uint8_t black[4] = {0, 0, 0, 255};
  // These defaults go in before anything the parser produces, so that they apply to all of it
  // until a record sets something else.
  if ((err = insertKeyword(&o, Edr_StyleP_VerticalAlign, Edr_StyleV_Top)) == 0 &&
      (err = insertKeyword(&o, Edr_StyleP_TextAlign, Edr_StyleV_Left)) == 0 &&
      (err = insertKeyword(&o, Edr_StyleP_KeldaJoinStyle, Edr_StyleV_Bevel)) == 0 &&
      (err = insertColour(&o, Edr_StyleP_Color, black)) == 0 &&
      (err = insertColour(&o, Edr_StyleP_KeldaStrokeColor, black)) == 0)
    err = WMF_Core_Parse(data, size, &o, &WMF_edrCallbacks, outputBox, boundsBox, keepAspect, viewportBounds);
  // Clean-up runs on success and failure alike. Paths still in the builder are dropped here, as
  // only createEdrPath turns them into objects. Releasing the handle does not remove the group
  // from the document.
  CompactPath_finalise(&o.builder);
  Edr_Obj_releaseHandle(doc, o.group);
  Pal_Mem_free(o.cache.faceName);
  return err;
}
