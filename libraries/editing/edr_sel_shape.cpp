// The shape selection kind.

#include "libraries/editing/edr_sel_shape.h"

#include <stdio.h>
#include <string.h>

#include "libraries/docview/hit_test.h"
#include "libraries/docview/visual_update.h"
#include "libraries/drawing/edr_drawing.h"
#include "libraries/drawing/edr_picture.h"
#include "libraries/editing/edr_changeset.h"
#include "libraries/editing/edr_sel_text.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/edr/style/edr_dom_style.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_clone.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/files/file.h"
#include "libraries/images/image.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/string_buffer.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/strings/text/ustring_text.h"
#include "libraries/styles/css.h"
#include "libraries/styles/css_tables.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"

namespace {

// The cast is valid for blocks of this kind alone. Code that may be handed another kind compares
// the block's equals pointer with shapeEquals before it gets here.
Edr_Sel_AutoshapeData *shapeOf(Edr_Sel_VTable *vt) { return (Edr_Sel_AutoshapeData *)vt->data; }

// Runs after an edit has succeeded. Neither result is handed back: a failure here goes to
// Error_signalOomIfOom and the answer is 0, so the edit still counts as done.
int notifyEdited(Edr *doc) {
  Error_signalOomIfOom(Edr_setEditedFlag(doc, 1));
  Error_signalOomIfOom(Edr_notifyDocManager(doc));
  return 0;
}

/* ---- the CSS names of shape style ---- */

struct ShapeProperty {
  // The array has room for 23 characters and the terminator. length must equal the name's length,
  // because beginsWith compares exactly that many characters and a length of 0 ends the walk over
  // the table.
  char name[24];
  int length;
  int property;
};

// The names this kind reads and writes, in query order; ended by an empty
// entry.
const ShapeProperty autoshapeProperty[] = {
    {"line-color", 10, Edr_StyleP_Drawing_lineColor},
    {"line-opacity", 12, Edr_StyleP_Drawing_lineOpacity},
    {"line-type", 9, Edr_StyleP_Drawing_lineDashing},
    {"line-width", 10, Edr_StyleP_Drawing_lineWidth},
    {"fill-color", 10, Edr_StyleP_Drawing_fillColor},
    {"fill-opacity", 12, Edr_StyleP_Drawing_fillOpacity},
    {"shape-rotation", 14, Edr_StyleP_Drawing_rotation},
    {"shape-flip", 10, Edr_StyleP_Drawing_flip},
    {"shape-zorder", 12, 0},
    {"", 0, 0},
};
// Nine names and the end marker. A new name has to go into both tables and raise this count, since
// the parser is told PropertyCount - 1 entries and would not see one beyond that.
const int PropertyCount = 10; // with the end marker

// The same table as the CSS parser takes it.
const Css_ExtraProperty parserProperties[] = {
    {"line-color", Edr_StyleP_Drawing_lineColor},     {"line-opacity", Edr_StyleP_Drawing_lineOpacity},
    {"line-type", Edr_StyleP_Drawing_lineDashing},    {"line-width", Edr_StyleP_Drawing_lineWidth},
    {"fill-color", Edr_StyleP_Drawing_fillColor},     {"fill-opacity", Edr_StyleP_Drawing_fillOpacity},
    {"shape-rotation", Edr_StyleP_Drawing_rotation},  {"shape-flip", Edr_StyleP_Drawing_flip},
    {"shape-zorder", 0},                              {nullptr, 0},
};

// Colours and opacities each come as a line and fill pair and are treated alike in checking,
// converting and printing; these two tests keep those places in step.
bool isColourProperty(int p) { return p == Edr_StyleP_Drawing_lineColor || p == Edr_StyleP_Drawing_fillColor; }
bool isOpacityProperty(int p) { return p == Edr_StyleP_Drawing_lineOpacity || p == Edr_StyleP_Drawing_fillOpacity; }

// Which values each name accepts: opacities only percentages, line types
// numbers, line widths lengths, colours colours or the keyword
// Transparent.
int cssPropertyValueCheck(int property, const Css_Value *value, intptr_t, void *, int *keep) {
  // A property outside these groups, such as rotation or flip, leaves *keep as the parser set it.
  // What is accepted here decides which value codes convertValue has to handle.
  int kind = value->kind;
  if (isOpacityProperty(property))
    *keep = kind == Edr_StyleV__Percent;
  else if (property == Edr_StyleP_Drawing_lineDashing)
    *keep = kind == Edr_StyleV__Number;
  else if (property == Edr_StyleP_Drawing_lineWidth)
    *keep = kind == Edr_StyleV__Length;
  else if (isColourProperty(property))
    *keep = kind == Edr_StyleV__Color || kind == Edr_StyleV__ColorIndex || kind == Edr_StyleV_Transparent;
  return 0;
}

// The parsed values in the form the drawing keeps them.
int convertValue(Edr_Style_Property *p, int, void *, int *) {
  // Numbers arrive with 16 fraction bits. An opacity of 50% is 3276800, and divided by 100 gives
  // 32768, half of 65536. A line type of 2 arrives as 131072 and is shifted down to 2. Widths go
  // through Edr_Sel_Shape_lineWidthEmu. A value whose code does not match its property is left as
  // parsed.
  int type = p->type;
  if (isOpacityProperty(type) && p->valueCode == Edr_StyleV__Percent)
    Edr_Style_setPropertyNumber(p, type, p->value.i / 100);
  else if (type == Edr_StyleP_Drawing_lineDashing && p->valueCode == Edr_StyleV__Number)
    Edr_Style_setPropertyNumber(p, type, p->value.i >> 16);
  else if (type == Edr_StyleP_Drawing_lineWidth && p->valueCode == Edr_StyleV__Length)
    Edr_Style_setPropertyNumber(p, type, Edr_Sel_Shape_lineWidthEmu(p->value.i));
  else if (isColourProperty(type) && p->valueCode == Edr_StyleV_Transparent)
    Edr_Style_setPropertyColorIndex(p, type, 17, 0);
  return 0;
}

// The alpha of a colour value; opaque for anything else.
int alphaOf(const Edr_Style_Property *p) {
  // A direct colour has its alpha in the fourth byte, an indexed one in bits 16 to 23.
  // setStyleCallback takes 0 to mean that the fill or line is to be switched off.
  if (p->valueCode == Edr_StyleV__Color) return p->value.bytes[3];
  if (p->valueCode == Edr_StyleV__ColorIndex) return (int)((p->value.u >> 16) & 0xFF);
  return 255;
}

/* ---- blocks ---- */


int claimInto(Edr *doc, Edr_Obj obj, Edr_Obj *out) {
  *out = nullptr;
  // A null object is no error: the answer is 0 with *out null, so callers test the pointer as well
  // as the code. A claimed object has to be given back with Edr_Object_releaseReference.
  int err = obj != nullptr ? Edr_Object_claimReference(doc, obj) : 0;
  if (err == 0) *out = obj;
  return err;
}

// Serves as both first and last object, the block having one shape. The pointer is lent without a
// claim and may be null.
Edr_Obj shapeFirstObject(Edr *, Edr_Sel_VTable *vt) { return shapeOf(vt)->shape; }

// With a single object there is nothing to break off, so the stop flag is given to fn but not
// looked at afterwards.
int shapeForeach(Edr *doc, Edr_Sel_VTable *vt, Edr_Sel_ObjFn fn, void *data) {
  int stop = 0;
  return shapeOf(vt)->shape != nullptr ? fn(doc, shapeOf(vt)->shape, &stop, data) : 0;
}

// Copes with a null block, a block without data and one whose shape was not claimed, so the
// failure paths of shapeCopy and the creation functions can call it on whatever they have built so
// far.
int shapeDestroy(Edr *doc, Edr_Sel_VTable *vt) {
  if (vt == nullptr) return 0;
  if (vt->data != nullptr && shapeOf(vt)->shape != nullptr) Edr_Object_releaseReference(doc, shapeOf(vt)->shape);
  Pal_Mem_free(vt->data);
  Pal_Mem_free(vt);
  return 0;
}

int shapeCopy(Edr *doc, Edr_Sel_VTable *vt, Edr_Sel_VTable **out) {
  *out = nullptr;
  // The new block takes its kind from vt, which is passed as the template, but not the shape,
  // which needs a claim of its own. If that claim fails, the new block's shape is still null and
  // shapeDestroy releases nothing that belongs to vt.
  Edr_Sel_VTable *n = nullptr;
  int err = Edr_Sel_createAutoshapeVTable(vt, &n);
  if (err == 0) err = claimInto(doc, shapeOf(vt)->shape, &shapeOf(n)->shape);
  if (err != 0) {
    shapeDestroy(doc, n);
    return err;
  }
  *out = n;
  return 0;
}

// Compares the shape and not the kind. The address of this function also marks blocks of this
// kind: Edr_Sel_shapeData and the creation functions look for it before they read data.
int shapeEquals(Edr_Sel_VTable *a, Edr_Sel_VTable *b) { return shapeOf(a)->shape == shapeOf(b)->shape; }

int shapeIsEmpty(Edr *, Edr_Sel_VTable *) { return 0; }

// The shape leaves the document (recorded by the model) with the block's
// reference; no selection remains.
int shapeErase(Edr *doc, Edr_Sel_VTable **vt) {
  Edr_Sel_AutoshapeData *d = shapeOf(*vt);
  // On failure the function returns with the block whole and the shape still claimed, so the
  // selection stays usable.
  int err = d->shape != nullptr ? Edr_Obj_destroy(doc, d->shape) : 0;
  if (err != 0) return err;
  // The reference went with the destroyed object. Unless the field is cleared first, shapeDestroy
  // would release it a second time.
  d->shape = nullptr;
  shapeDestroy(doc, *vt);
  *vt = nullptr;
  return 0;
}

int shapeGetStyleRule(Edr *doc, Edr_Sel_VTable *vt, Edr_Obj obj, Edr_StyleRule **rule) {
  *rule = nullptr;
  // An object given by the caller takes the place of the selected shape. With neither, the answer
  // is 0 and a null rule, so callers have to test the rule too.
  Edr_Obj target = obj != nullptr ? obj : shapeOf(vt)->shape;
  if (target == nullptr) return 0;
  Edr_readLockDocument(doc);
  int err = Edr_Obj_Internal_getStyleRule(doc, target, rule);
  Edr_readUnlockDocument(doc);
  return err;
}

int shapeGetCapabilities(Edr *doc, Edr_Sel_VTable *vt, uint32_t *bits) {
  // The first value stands for a block whose kind is neither positioned nor slide. A positioned
  // object differs from it by lacking bit 0x20; a slide shape has bit 0x1000 added, or a much
  // smaller set when Edr_Object_isShape reports 3.
  Edr_Sel_AutoshapeData *d = shapeOf(vt);
  *bits = 0x21BC;
  if (d->kind == Edr_Sel_Shape_Positioned) {
    *bits = 0x219C;
  } else if (d->kind == Edr_Sel_Shape_Slide) {
    int kind = 0;
    int err = Edr_Object_isShape(doc, d->shape, &kind);
    if (err != 0) return err;
    *bits = kind == 3 ? 0x1188 : 0x31BC;
  }
  return 0;
}

/* ---- geometry ---- */

// The first child of a positioned object: its picture, claimed (null when
// it has none).
int pictureOf(Edr *doc, Edr_Obj shape, Edr_Obj *picture) {
  *picture = nullptr;
  // The claim is made before the lock is given back, so the picture cannot go away between being
  // found and being used. An object that is not a group has no picture here, which is not an
  // error.
  Edr_readLockDocument(doc);
  Edr_Obj first = Edr_getObjectType(shape) == Edr_ObjectType_Group ? Edr_getFirstObjectInGroup(shape) : nullptr;
  int err = claimInto(doc, first, picture);
  Edr_readUnlockDocument(doc);
  return err;
}

int movePicture(Edr *doc, Edr_Obj shape, int32_t x, int32_t y) {
  // Document y grows upward while the stored top grows downward, hence the minus sign, and the
  // vertical offset is passed before the horizontal one. Negating in 64 bits lets the lowest
  // 32-bit value saturate to 2147483647 instead of overflowing. Without a picture nothing moves
  // and the answer is 0.
  Edr_Obj picture = nullptr;
  int err = pictureOf(doc, shape, &picture);
  if (err == 0 && picture != nullptr)
    err = Edr_Obj_setPicturePosition(doc, picture, Edr_StyleV_Page, Edr_StyleV_Page, Pal_saturate32(-(int64_t)y), x);
  if (picture != nullptr) Edr_Object_releaseReference(doc, picture);
  return err;
}

// A negative width or height is not given: that side keeps its size.
int resizePicture(Edr *doc, Edr_Obj shape, int32_t width, int32_t height) {
  Edr_Obj picture = nullptr;
  int err = pictureOf(doc, shape, &picture);
  int32_t oldWidth = 0, oldHeight = 0;
  // The old size is fetched when at least one side is missing. A call with width 500 and height -1
  // on a picture 300 by 200 sets 500 by 200.
  if (err == 0 && picture != nullptr && (width < 0 || height < 0))
    err = Edr_Obj_getPictureSize(doc, picture, &oldWidth, &oldHeight);
  if (err == 0 && picture != nullptr)
    err = Edr_Obj_setPictureSize(doc, picture, width < 0 ? oldWidth : width, height < 0 ? oldHeight : height);
  if (picture != nullptr) Edr_Object_releaseReference(doc, picture);
  return err;
}

// The two words of a position-valued property of rule; false when absent.
bool readPair(const Edr_StyleRule *rule, int type, int32_t pair[2]) {
  // The value code is checked as well as the presence, because both words are meaningful in the
  // position form alone. When the answer is false, pair is left untouched.
  const Edr_Style_Property *p = rule != nullptr ? Edr_StyleRule_getProperty(rule, type) : nullptr;
  if (p == nullptr || p->valueCode != Edr_StyleV__PositionedOrigins) return false;
  pair[0] = p->value.i;
  pair[1] = p->extra.i;
  return true;
}

int writePair(Edr_StyleRule *rule, int type, const int32_t pair[2]) {
  // addPropertyUnique puts the value in place of one of the same type, so writing an anchor back
  // leaves a single entry in the rule.
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyPosition(&p, type, Edr_StyleV__PositionedOrigins, pair[0], pair[1]);
  int added = 0;
  return Edr_StyleRule_addPropertyUnique(rule, &p, &added);
}

// Under the write lock: the slide shape's anchor through change, recorded
// and installed. 9 when the shape has no anchor to change.
template <typename Change> int changeAnchor(Edr *doc, Edr_Obj shape, Change change) {
  // The lock spans reading, changing and installing, so no other writer can alter the anchor in
  // between. change gets both pairs to edit in place, and an error from it leaves the document as
  // it was, since the rule is worked on apart from the tree until it is installed.
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  Edr_StyleRule *rule = nullptr;
  err = Edr_getObjectType(shape) == Edr_ObjectType_Group
            ? Edr_Internal_Obj_getGroupStyleRule(doc, shape, Edr_RuleKind_AttrStyle, &rule)
            : (int)Error_Edit_NotSupported;
  int32_t pos[2], size[2];
  // Both pairs have to be present even when change touches one of them, because both are written
  // back below.
  if (err == 0 && (!readPair(rule, Edr_StyleP_Drawing_ClientAnchorPos, pos) ||
                   !readPair(rule, Edr_StyleP_Drawing_ClientAnchorSize, size)))
    err = Error_Edit_NotSupported;
  if (err == 0) err = change(pos, size);
  if (err == 0) err = writePair(rule, Edr_StyleP_Drawing_ClientAnchorPos, pos);
  if (err == 0) err = writePair(rule, Edr_StyleP_Drawing_ClientAnchorSize, size);
  // The new rule is recorded in the change set before it is installed, and installed only if the
  // recording succeeded.
  if (err == 0) err = Edr_ChangeSet_Tree_setGroupStyle(doc, shape, Edr_RuleKind_AttrStyle, rule);
  if (err == 0) {
    err = Edr_Internal_Obj_setGroupStyleRule(doc, shape, Edr_RuleKind_AttrStyle, rule);
    // Installing takes over the rule whether or not it succeeds. Clearing the pointer keeps the
    // destroy below from freeing it again; on the earlier failure paths the rule is still ours and
    // is freed there.
    rule = nullptr;
  }
  Edr_StyleRule_destroy(rule);
  Edr_writeUnlockDocument(doc);
  return err;
}

int shapeSetPosition(Edr *doc, Edr_Sel_VTable *vt, int32_t x, int32_t y) {
  // Each kind keeps its place elsewhere: a positioned object in its picture, a slide shape in its
  // anchor. The change function for the slide writes the position and leaves the size argument
  // unnamed, so the size goes back as read.
  Edr_Sel_AutoshapeData *d = shapeOf(vt);
  if (d->kind == Edr_Sel_Shape_Positioned) return movePicture(doc, d->shape, x, y);
  if (d->kind != Edr_Sel_Shape_Slide) return Error_Edit_NotSupported;
  return changeAnchor(doc, d->shape, [&](int32_t pos[2], int32_t *) {
    pos[0] = x;
    // The anchor's top grows downward: a y of -500 is stored as 500.
    pos[1] = Pal_saturate32(-(int64_t)y);
    return 0;
  });
}

int shapeSetDimensions(Edr *doc, Edr_Sel_VTable *vt, int32_t width, int32_t height) {
  Edr_Sel_AutoshapeData *d = shapeOf(vt);
  if (d->kind == Edr_Sel_Shape_Positioned) return resizePicture(doc, d->shape, width, height);
  if (d->kind != Edr_Sel_Shape_Slide) return Error_Edit_NotSupported;
  // A negative length is not given: that side keeps its size.
  return changeAnchor(doc, d->shape, [&](int32_t *, int32_t size[2]) {
    // A side of 0 counts as given. A width of 800 with a height of -1 turns a stored 400 by 300
    // into 800 by 300.
    if (width >= 0) size[0] = width;
    if (height >= 0) size[1] = height;
    return 0;
  });
}

int shapeSetBounds(Edr *doc, Edr_Sel_VTable *vt, int32_t x, int32_t y, int32_t width, int32_t height) {
  Edr_Sel_AutoshapeData *d = shapeOf(vt);
  if (d->kind == Edr_Sel_Shape_Positioned) {
    // The picture is resized only once the move has succeeded.
    int err = movePicture(doc, d->shape, x, y);
    return err != 0 ? err : resizePicture(doc, d->shape, width, height);
  }
  if (d->kind != Edr_Sel_Shape_Slide) return Error_Edit_NotSupported;
  // The box the shape is drawn in now, on its own slide.
  int section = 0;
  // The section number is read under the lock. The drawn box is asked for before changeAnchor
  // takes the write lock, so it is measured on the shape as it stands before the change.
  Edr_readLockDocument(doc);
  int err = Edr_Obj_getSectionNumber(doc, d->shape, &section);
  Edr_readUnlockDocument(doc);
  int hasFirst = 0, hasSecond = 0;
  Point first = {}, second = {}, attach = {};
  BoundingBox drawn = {};
  if (err == 0)
    err = Edr_Visual_getDecorationLimits(doc, section, 0, 0, &hasFirst, &hasSecond, &first, &second, &attach, &drawn);
  if (err != 0) return err;
  // The subtraction is done in 64 bits, as the difference of two 32-bit edges may not fit in 32.
  int32_t drawnWidth = Pal_saturate32((int64_t)drawn.x1 - drawn.x0),
          drawnHeight = Pal_saturate32((int64_t)drawn.y1 - drawn.y0);
  return changeAnchor(doc, d->shape, [&](int32_t pos[2], int32_t size[2]) {
    // Rotation is kept in the shape's inline rule and the anchor in its attribute rule, so a
    // second rule is fetched. It is released as soon as the angle is read, and a shape without the
    // property counts as rotated by 0.
    Edr_StyleRule *own = nullptr;
    int e = Edr_Internal_Obj_getGroupStyleRule(doc, d->shape, Edr_RuleKind_InlineStyle, &own);
    const Edr_Style_Property *r = own != nullptr ? Edr_StyleRule_getProperty(own, Edr_StyleP_Drawing_rotation) : nullptr;
    int32_t rotation = r != nullptr ? r->value.i : 0;
    Edr_StyleRule_destroy(own);
    if (e == 0) Edr_Sel_Shape_boundsFrame(pos, size, rotation, x, y, width, height, drawnWidth, drawnHeight);
    return e;
  });
}

/* ---- style ---- */

// "#rrggbb", "transparent" or "none" for a colour property.
void colourText(const Edr_Style_Property *p, char *out, size_t n) {
  // A plain number holds red in its lowest byte, the reverse of the printed order: 0x0000FF gives
  // r = 255 and so "#ff0000". A direct colour prints as "transparent" when all four of its bytes
  // are 0.
  uint32_t r = 0, g = 0, b = 0;
  if (p->valueCode == Edr_StyleV__Color) {
    const uint8_t *c = p->value.bytes;
    if (c[0] == 0 && c[1] == 0 && c[2] == 0 && c[3] == 0) {
      snprintf(out, n, "transparent");
      return;
    }
    r = c[0], g = c[1], b = c[2];
  } else if (p->valueCode == Edr_StyleV__ColorIndex && alphaOf(p) == 0) {
    snprintf(out, n, "transparent");
    return;
  } else if (p->valueCode == Edr_StyleV__Number && p->value.u < 0x1000000u) {
    r = p->value.u & 0xFF, g = (p->value.u >> 8) & 0xFF, b = (p->value.u >> 16) & 0xFF;
  }
  snprintf(out, n, "#%.6x", (unsigned)(r << 16 | g << 8 | b));
}

void valueText(const ShapeProperty &e, const Edr_StyleRule *rule, char *out, size_t n) {
  // "shape-zorder" has property 0 and so answers "none", as does any property missing from the
  // rule. A rotation of 5898240 prints as "90.00deg". Other numbers appear as stored, not in the
  // units shapeSetStyle takes: half opacity reads 32768, and a line width is in EMU.
  const Edr_Style_Property *p = e.property != 0 ? Edr_StyleRule_getProperty(rule, e.property) : nullptr;
  if (p == nullptr)
    snprintf(out, n, "none");
  else if (e.property == Edr_StyleP_Drawing_rotation)
    snprintf(out, n, "%.2fdeg", p->value.i / 65536.0);
  else if (isColourProperty(e.property))
    colourText(p, out, n);
  else
    snprintf(out, n, "%d", (int)p->value.i);
}

// The text must be plain 8-bit characters; here it is table names, separators and formatted
// numbers.
int appendText(Ustrbuffer *b, const char *text) { return Ustrbuffer_appendChar(b, text, strlen(text)); }

// The name has to start at the first character of the part, and whatever follows it is ignored.
// Only A to Z are folded, so "Fill-Color" and "fill-color:x" both match "fill-color".
bool beginsWith(const uint16_t *part, size_t partLength, const ShapeProperty &e) {
  if (partLength < (size_t)e.length) return false;
  for (int i = 0; i < e.length; i++) {
    uint16_t c = part[i];
    if (c >= 'A' && c <= 'Z') c = (uint16_t)(c + 32);
    if (c != (uint16_t)(unsigned char)e.name[i]) return false;
  }
  return true;
}

int shapeGetShapeStyle(Edr *doc, Edr_Sel_VTable *vt, uint16_t **style) {
  // style is used both ways: it brings in the query, a comma-separated list of names, and takes
  // away the answer. The query string has to come from Pal_Mem, because it is freed and replaced
  // on success; on any error it stays as it was.
  if (style == nullptr || vt == nullptr || *style == nullptr) return Error_MissingArgument;
  Edr_Sel_AutoshapeData *d = shapeOf(vt);
  Ustrbuffer answer;
  Ustrbuffer_initialise(&answer, 64);
  Edr_StyleRule *rule = nullptr;
  bool fetched = false, none = false;
  int err = 0;
  const uint16_t *q = *style;
  // Answers come in query order. The query "fill-color,line-width" on a red shape with a one-point
  // line gives "fill-color:#ff0000; line-width:12700". Parts matching no known name add nothing.
  for (const uint16_t *part = q; err == 0 && !none;) {
    const uint16_t *end = part;
    while (*end != 0 && *end != ',') end++;
    for (int i = 0; err == 0 && !none && autoshapeProperty[i].length != 0; i++) {
      const ShapeProperty &e = autoshapeProperty[i];
      if (!beginsWith(part, (size_t)(end - part), e)) continue;
      // The inline rule is fetched at the first known name and kept for the rest, so a query
      // without known names takes no lock.
      if (!fetched) {
        fetched = true;
        Edr_readLockDocument(doc);
        err = d->shape != nullptr && Edr_getObjectType(d->shape) == Edr_ObjectType_Group
                  ? Edr_Internal_Obj_getGroupStyleRule(doc, d->shape, Edr_RuleKind_InlineStyle, &rule)
                  : 0;
        Edr_readUnlockDocument(doc);
        if (err != 0) break;
        // Without an inline rule, or when the shape is not a group, the whole answer is
        // "none:none" and the remaining names are not looked at.
        if (rule == nullptr) {
          answer.length = 0;
          err = appendText(&answer, "none:none");
          none = true;
          break;
        }
      }
      char value[48];
      valueText(e, rule, value, sizeof value);
      // The separator goes before each entry except the first, so the answer does not end with
      // one.
      if (answer.length != 0) err = appendText(&answer, "; ");
      if (err == 0) err = appendText(&answer, e.name);
      if (err == 0) err = appendText(&answer, ":");
      if (err == 0) err = appendText(&answer, value);
    }
    if (*end == 0) break;
    part = end + 1;
  }
  Edr_StyleRule_destroy(rule);
  uint16_t *text = nullptr;
  if (err == 0) {
    // An empty answer is an empty string.
    text = answer.length != 0 ? Ustrbuffer_toString(&answer) : (uint16_t *)Pal_Mem_calloc(1, sizeof(uint16_t));
    if (text == nullptr) err = Error_OutOfMemory;
  }
  Ustrbuffer_finalise(&answer);
  if (err != 0) return err;
  // The old string is freed only now that the new one exists, which keeps *style valid on each
  // failure path above.
  Pal_Mem_free(*style);
  *style = text;
  return 0;
}

// Moves obj among its siblings: front to the end, back to the start,
// forwards past its next sibling, anything else before its previous one.
int restack(Edr *doc, Edr_Obj obj, const char *value) {
  // An object without a parent has no siblings to move among, and a missing value asks for
  // nothing; both succeed with no change.
  Edr_Obj parent = obj->parent;
  if (parent == nullptr || value == nullptr) return 0;
  Edr_Obj previous = nullptr;
  // The loop leaves previous null when obj is the first child. For children A, B, C and obj B it
  // ends at A: "front" then gives A, C, B and "back" gives B, A, C. An object already at the asked
  // end is left alone, so no needless move is made.
  for (Edr_Obj c = Edr_getFirstObjectInGroup(parent); c != nullptr && c != obj; c = c->next) previous = c;
  if (strcmp(value, "front") == 0)
    return obj->next == nullptr ? 0 : Edr_insertObjectInternal(doc, parent, Edr_InsertPosition_LastChild, obj, obj, 0, nullptr);
  if (strcmp(value, "back") == 0)
    return previous == nullptr ? 0 : Edr_insertObjectInternal(doc, parent, Edr_InsertPosition_FirstChild, obj, obj, 0, nullptr);
  if (strcmp(value, "forwards") == 0)
    return obj->next == nullptr ? 0 : Edr_insertObjectInternal(doc, obj->next, Edr_InsertPosition_After, obj, obj, 0, nullptr);
  return previous == nullptr ? 0 : Edr_insertObjectInternal(doc, previous, Edr_InsertPosition_Before, obj, obj, 0, nullptr);
}

// Carries one style call through the tree walk. shapeSetStyle owns both members and frees them
// after the walk; parsed is null when the text held no property that could be kept.
struct StyleWork {
  const char *text; // the CSS text, 8-bit
  Edr_StyleRule *parsed;
};

bool parsedHas(const Edr_StyleRule *rule, int type) { return rule != nullptr && Edr_StyleRule_getProperty(rule, type) != nullptr; }

// Sets (visible) or clears the drawn bit of a flags word, its use bit set.
int setFlagsWord(Edr_StyleRule *rule, int type, uint32_t bit, uint32_t use, bool visible) {
  // The use bit is the drawn bit shifted up by 16, as 0x10 and 0x100000 for the fill. Showing a
  // fill whose word is 0x100000 gives 0x100010, and hiding it again gives 0x100000. With no word
  // yet, hiding writes the use bit alone and showing writes nothing. Other bits of an existing
  // word are kept.
  const Edr_Style_Property *word = Edr_StyleRule_getProperty(rule, type);
  uint32_t v;
  if (word != nullptr)
    v = visible ? word->value.u | bit | use : (word->value.u & ~bit) | use;
  else if (!visible)
    v = use;
  else
    return 0;
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyNumber(&p, type, (int32_t)v);
  int added = 0;
  return Edr_StyleRule_addPropertyUnique(rule, &p, &added);
}

// Merges the parsed rule into obj's inline rule, with the fill and line
// switches following, recorded and installed. Write lock held.
int setStyleCallback(Edr *doc, Edr_Obj obj, const StyleWork *w) {
  // Stacking order is no property of the rule but the place among the siblings, so text starting
  // with this name moves the object and returns before any rule is read.
  if (strncmp(w->text, "shape-zorder", 12) == 0) {
    char *value = Ustring_cssExtract(w->text, "shape-zorder");
    int err = restack(doc, obj, value);
    Pal_Mem_free(value);
    return err;
  }
  Edr_StyleRule *rule = nullptr;
  int err = Edr_Internal_Obj_getGroupStyleRule(doc, obj, Edr_RuleKind_InlineStyle, &rule);
  // A shape that has no inline rule yet starts from an empty one.
  if (err == 0 && rule == nullptr) err = Edr_StyleRule_create(&rule);
  int changed = 0;
  if (err == 0 && w->parsed != nullptr) err = Edr_StyleRule_mergeRule(rule, w->parsed, 0, &changed);
  // When the merge alters nothing, neither a change record nor a new rule is made.
  if (err != 0 || !changed) {
    Edr_StyleRule_destroy(rule);
    return err;
  }
  const Edr_StyleRule *parsed = w->parsed;
  // Giving a fill colour or opacity switches the fill on, since the word may hold it off, as it
  // does on pictures added by Edr_Sel_autoshapeAddImageToSlideFromUrl. A colour with alpha 0
  // switches it off. An opacity without a colour counts as visible.
  if (parsedHas(parsed, Edr_StyleP_Drawing_fillColor) || parsedHas(parsed, Edr_StyleP_Drawing_fillOpacity)) {
    const Edr_Style_Property *c = Edr_StyleRule_getProperty(parsed, Edr_StyleP_Drawing_fillColor);
    bool visible = c == nullptr || alphaOf(c) != 0;
    err = setFlagsWord(rule, Edr_StyleP_Drawing_fNoFillHitTest, 0x10, 0x100000, visible);
    int removed = 0;
    // A plain fill replaces a gradient, so the gradient goes from the rule; otherwise both would
    // stand in it together.
    Edr_StyleRule_removeProperty(rule, Edr_StyleP_KeldaGradient, &removed);
  }
  // Any of the four line properties switches the line on, so setting just a width on a shape
  // without a line makes it appear. Only a line colour with alpha 0 switches it off.
  if (err == 0 && (parsedHas(parsed, Edr_StyleP_Drawing_lineColor) || parsedHas(parsed, Edr_StyleP_Drawing_lineOpacity) ||
                   parsedHas(parsed, Edr_StyleP_Drawing_lineDashing) || parsedHas(parsed, Edr_StyleP_Drawing_lineWidth))) {
    const Edr_Style_Property *c = Edr_StyleRule_getProperty(parsed, Edr_StyleP_Drawing_lineColor);
    bool visible = c == nullptr || alphaOf(c) != 0;
    err = setFlagsWord(rule, Edr_StyleP_Drawing_fNoLineDrawDash, 0x8, 0x80000, visible);
  }
  if (err == 0) err = Edr_ChangeSet_Tree_setGroupStyle(doc, obj, Edr_RuleKind_InlineStyle, rule);
  if (err == 0) {
    err = Edr_Internal_Obj_setGroupStyleRule(doc, obj, Edr_RuleKind_InlineStyle, rule);
    // The rule belongs to the object from here, even if installing it failed, so it must not be
    // destroyed below.
    rule = nullptr;
  }
  Edr_StyleRule_destroy(rule);
  return err;
}

// The drawing objects of a shape's subtree: groups anchored on the slide
// or inside a group shape.
int styleEachDrawing(Edr *doc, Edr_Obj obj, int *, int *, void *data) {
  // The anchor in the attribute rule is what tells a drawing from the text and other objects the
  // walk also meets. Objects without one are passed over with no error, so the walk goes on.
  Edr_StyleRule *attr = nullptr;
  int err = Edr_Internal_Obj_getGroupStyleRule(doc, obj, Edr_RuleKind_AttrStyle, &attr);
  bool drawing = attr != nullptr && (Edr_StyleRule_getProperty(attr, Edr_StyleP_Drawing_ClientAnchorPos) != nullptr ||
                                     Edr_StyleRule_getProperty(attr, Edr_StyleP_Drawing_ChildAnchorPos) != nullptr);
  Edr_StyleRule_destroy(attr);
  if (err == 0 && drawing) err = setStyleCallback(doc, obj, (const StyleWork *)data);
  return err;
}

int shapeSetStyle(Edr *doc, Edr_Sel_VTable *vt, const uint16_t *css) {
  Edr_Sel_AutoshapeData *d = shapeOf(vt);
  // An absent or empty text and a block without a shape are no errors; the document is then
  // neither changed nor marked as edited.
  if (css == nullptr || d->shape == nullptr) return 0;
  Kelda_Context *ctx = Edr_getContext(doc);
  char *text = nullptr;
  // The 8-bit copy serves the prefix tests and the stacking value. The parser further down reads
  // the 16-bit original.
  int err = Uconv_fromUnicode(css, &text, Uconv_Encoding_Utf8, ctx);
  if (err != 0) return err;
  if (text == nullptr || *text == 0) {
    Pal_Mem_free(text);
    return 0;
  }
  err = Edr_writeLockDocument(doc);
  if (err != 0) {
    Pal_Mem_free(text);
    return err;
  }
  Dom_Style_CssParserFuncs *f = ctx != nullptr ? Edr_slot(ctx)->cssParserFuncs : nullptr;
  Edr_StyleRule *parsed = nullptr;
  // The CSS parser is reached through a table on the context. If the table or one of these entries
  // is missing, the call ends in Error_NotFound before anything is parsed.
  if (f == nullptr || f->getRule == nullptr || f->propToEdrStyle == nullptr || f->parselineEx == nullptr)
    err = Error_NotFound;
  if (err == 0) err = Edr_StyleRule_create(&parsed);
  Css_ParselineExtra extra = {cssPropertyValueCheck, parserProperties, PropertyCount - 1, nullptr};
  if (err == 0) err = f->parselineEx(ctx, css, -1, &extra, parsed);
  // Conversion has to follow parsing and come before the merge, so that the rule merged into each
  // shape already holds the drawing's own units.
  if (err == 0) err = Edr_StyleRule_foreachProperty(parsed, convertValue, nullptr);
  // An empty rule becomes null, which makes the walk below unnecessary. Stacking still works then,
  // because it is read from the text.
  if (err == 0 && Edr_StyleRule_isEmpty(parsed)) {
    Edr_StyleRule_destroy(parsed);
    parsed = nullptr;
  }
  StyleWork w = {text, parsed};
  if (err == 0) {
    // Text that starts with a "shape-" name is applied to the selected shape alone. Line and fill
    // text goes to each drawing in its subtree, so a group shape passes its colours on to its
    // members.
    if (strncmp(text, "shape-", 6) == 0) {
      err = setStyleCallback(doc, d->shape, &w);
    } else if (parsed != nullptr) {
      int stop = 0;
      err = Edr_Internal_iterate(doc, styleEachDrawing, nullptr, 1, 0, &w, &stop, d->shape);
    }
  }
  Edr_writeUnlockDocument(doc);
  Edr_StyleRule_destroy(parsed);
  Pal_Mem_free(text);
  // The edited notice is sent after the write lock has been given back.
  if (err == 0) notifyEdited(doc);
  return err;
}

/* ---- text inside a shape ---- */

int lastText(Edr *, Edr_Obj obj, int *, int *, void *data) {
  // Each text object overwrites the one before, so the last in the traversal's order remains.
  if (Edr_getObjectType(obj) == Edr_ObjectType_Text) *(Edr_Obj *)data = obj;
  return 0;
}

// A caret at offset 0 of the shape's last text object (its final paragraph
// mark); without text, sel itself (null when none is given).
int textCaret(Edr *doc, Edr_Obj shape, Edr_Sel *sel, Edr_Sel **out) {
  *out = nullptr;
  Edr_Obj last = nullptr;
  Edr_readLockDocument(doc);
  int err = shape != nullptr ? Edr_traverse(doc, lastText, nullptr, &last, 0, shape) : 0;
  // Claimed while the lock is still held, because the caret is created after it is released and
  // the text object has to last until then.
  if (err == 0 && last != nullptr) err = Edr_Object_claimReference(doc, last);
  Edr_readUnlockDocument(doc);
  if (err != 0) return err;
  if (last == nullptr) {
    *out = sel;
    return 0;
  }
  err = Edr_Sel_Internal_createCaretSelection(doc, last, 0, 0, out);
  Edr_Object_releaseReference(doc, last);
  return err;
}

// Without text in the shape the caller gets sel itself back, not a copy, and so has to compare
// before freeing both.
int shapeGenerateTextSelection(Edr *doc, Edr_Sel_VTable *vt, Edr_Sel *sel, Edr_Sel **out) {
  return textCaret(doc, shapeOf(vt)->shape, sel, out);
}

/* ---- snippets ---- */

// A deep copy of the shape at the end of the snippet's section.
int shapeCopyToSnippet(Edr *doc, Edr_Sel_VTable *vt, Edr *snippet, Edr_Obj section) {
  Edr_Obj shape = shapeOf(vt)->shape;
  if (shape == nullptr) return 0;
  // A snippet without a string dictionary is given one before the clone is made in it; one that
  // exists is kept, so copying several objects does not replace it.
  if (!Edr_hasStringDictionary(snippet)) {
    Ustrdict *dict = Ustrdict_create(nullptr);
    if (dict == nullptr) return Error_OutOfMemory;
    int err = Edr_setStringDictionary(snippet, dict);
    if (err != 0) return err;
  }
  Edr_Obj copy = nullptr;
  int err = Edr_Obj_cloneCreate(doc, shape, 1, snippet, &copy);
  if (err == 0) err = Edr_insertObject(snippet, section, Edr_InsertPosition_LastChild, copy, nullptr);
  // The insertion has put the copy in the tree, so only the handle is released here, on success
  // and on failure alike.
  if (copy != nullptr) Edr_Obj_releaseHandle(snippet, copy);
  return err;
}

int shapeTree(Edr *doc, Edr_Obj slide, Edr_Obj *tree);

// The size kept in a slide shape's anchor; false without one.
bool anchorSize(Edr *doc, Edr_Obj shape, int32_t size[2]) {
  Edr_StyleRule *rule = nullptr;
  // The result of the fetch is not kept: on failure, or for an object that is no group, the rule
  // is still null and readPair answers false.
  Edr_readLockDocument(doc);
  if (Edr_getObjectType(shape) == Edr_ObjectType_Group)
    Edr_Internal_Obj_getGroupStyleRule(doc, shape, Edr_RuleKind_AttrStyle, &rule);
  Edr_readUnlockDocument(doc);
  bool found = readPair(rule, Edr_StyleP_Drawing_ClientAnchorSize, size);
  Edr_StyleRule_destroy(rule);
  return found;
}

// A copy of the snippet's shape at the end of the shape tree of the slide
// shown on page, centred on (x, y) and selected.
int pasteAtPositionPpt(Edr *doc, Edr *snippet, Edr_Obj section, int32_t page, int32_t x, int32_t y) {
  // The page number is used as the section number. A page without a section pastes nothing and is
  // no error.
  Edr_Obj slide = Edr_getSectionGroup(doc, page);
  if (slide == nullptr) return 0;
  Edr_Obj tree = nullptr, source = nullptr, copy = nullptr;
  int err = shapeTree(doc, slide, &tree);
  if (err == 0 && tree == nullptr) err = Error_NotFound;
  if (err == 0) {
    Edr_readLockDocument(snippet);
    err = claimInto(snippet, Edr_getFirstObjectInGroup(section), &source);
    Edr_readUnlockDocument(snippet);
  }
  // An empty snippet pastes nothing and leaves the selection as it is. Otherwise the copy is put
  // in the tree first, then numbered, moved and selected, each step running only if those before
  // it succeeded.
  if (err == 0 && source != nullptr) {
    err = Edr_Obj_cloneCreate(snippet, source, 1, doc, &copy);
    if (err == 0) err = Edr_insertObject(doc, tree, Edr_InsertPosition_LastChild, copy, nullptr);
    if (err == 0) err = Edr_Drawing_assignShapeId(doc, nullptr, copy);
    int32_t size[2] = {0, 0};
    if (err == 0 && anchorSize(doc, copy, size)) {
      // With a drop at x 1000, y -500 and a size of 400 by 200, left is 1000 - 200 = 800 and top
      // is -(-500 + 100) = 400. The centre is then 500 below the origin, as asked. A copy without
      // an anchor keeps the place it came with.
      int32_t left = Pal_saturate32((int64_t)x - size[0] / 2), top = Pal_saturate32(-((int64_t)y + size[1] / 2));
      err = changeAnchor(doc, copy, [&](int32_t pos[2], int32_t *) {
        pos[0] = left;
        pos[1] = top;
        return 0;
      });
    }
    Edr_Sel *sel = nullptr;
    if (err == 0) err = Edr_Sel_Internal_createShapeSelection(doc, copy, Edr_Sel_Shape_Slide, &sel);
    // Once set, the selection belongs to the document, so it is destroyed here only on an error.
    if (err == 0) err = Edr_Sel_set(doc, sel);
    if (err != 0) Edr_Sel_destroy(doc, sel);
    if (err == 0) notifyEdited(doc);
  }
  if (copy != nullptr) Edr_Obj_releaseHandle(doc, copy);
  if (source != nullptr) Edr_Object_releaseReference(snippet, source);
  if (tree != nullptr) Edr_Object_releaseReference(doc, tree);
  Edr_Obj_releaseHandle(doc, slide);
  return err;
}

// A copy of the snippet's positioned object placed in the flow by the
// object nearest the drop point, its picture at that point, and selected.
int pasteAtPositionWord(Edr *doc, Edr *snippet, Edr_Obj section, int32_t page, int32_t x, int32_t y) {
  Edr_Obj source = nullptr, copy = nullptr, picture = nullptr;
  Edr_readLockDocument(snippet);
  int err = claimInto(snippet, Edr_getFirstObjectInGroup(section), &source);
  Edr_readUnlockDocument(snippet);
  if (err != 0 || source == nullptr) return err;
  err = Edr_Obj_cloneCreate(snippet, source, 1, doc, &copy);
  // The source is needed for the cloning alone and is released before the result of the clone is
  // looked at.
  Edr_Object_releaseReference(snippet, source);
  int32_t width = 0, height = 0;
  if (err == 0) err = pictureOf(doc, copy, &picture);
  if (err == 0 && picture != nullptr) err = Edr_Obj_getPictureSize(doc, picture, &width, &height);
  if (picture != nullptr) Edr_Object_releaseReference(doc, picture);
  // This is the picture's top left corner with its centre on the drop point; y grows upward, so
  // the top is y plus half the height. At x 1000, y -500 and a size of 400 by 200 the corner is
  // 800, -400. Without a picture both sizes are 0 and the corner is the drop point.
  int32_t px = Pal_saturate32((int64_t)x - width / 2), py = Pal_saturate32((int64_t)y + height / 2);
  Edr_Obj near = nullptr, block = nullptr, ancestor = nullptr;
  Edr *nearDoc = nullptr;
  Edr_Layout_Page *laid = nullptr;
  if (err == 0) err = Edr_Layout_getPageContainer(&laid, doc, page, 0);
  if (err == 0) {
    Point point = {px, py};
    // The search starts from the picture's corner and not from the pointer, so the place in the
    // text matches where the picture will begin.
    err = Edr_Layout_getNearestLinkObject(doc, &near, &point, nullptr, nullptr, nullptr, nullptr, laid, nullptr, 4,
                                          &nearDoc);
    Edr_Layout_releasePage(laid, 0);
  }
  // An object of a framed document is no place for this one.
  if (err == 0 && (near == nullptr || (nearDoc != nullptr && nearDoc != doc))) err = Error_NotFound;
  if (err == 0) err = Edr_Sel_getBlockAndAncestor(doc, near, &block, &ancestor);
  if (err == 0 && ancestor == nullptr) err = Error_NotFound;
  // The copy goes in front of the ancestor found for the nearest object. Its picture is positioned
  // relative to the page afterwards, so that place in the flow does not decide where it is drawn.
  if (err == 0) err = Edr_insertObject(doc, ancestor, Edr_InsertPosition_Before, copy, nullptr);
  if (err == 0) err = movePicture(doc, copy, px, py);
  Edr_Sel *sel = nullptr;
  if (err == 0) err = Edr_Sel_Internal_createShapeSelection(doc, copy, Edr_Sel_Shape_Positioned, &sel);
  if (err == 0) err = Edr_Sel_set(doc, sel);
  if (err != 0) Edr_Sel_destroy(doc, sel);
  if (err == 0) notifyEdited(doc);
  if (block != nullptr) Edr_Object_releaseReference(doc, block);
  if (ancestor != nullptr) Edr_Object_releaseReference(doc, ancestor);
  // The handle is released against the document it came from, and that has to happen before
  // nearDoc itself is destroyed.
  if (near != nullptr) Edr_Obj_releaseHandle(nearDoc != nullptr ? nearDoc : doc, near);
  if (nearDoc != nullptr) Edr_destroy(nearDoc);
  if (copy != nullptr) {
    // A copy that found no place leaves with its reference.
    if (err != 0 && copy->parent == nullptr) Edr_Obj_destroy(doc, copy);
    else Edr_Obj_releaseHandle(doc, copy);
  }
  return err;
}

// A drop: a shape dragged within its own slide moves so that its centre
// lies at the drop point; anything else is pasted as a copy.
int shapePasteFromSnippetAtPosition(Edr *doc, Edr_Sel **, Edr_Sel_VTable *vt, Edr *snippet, Edr_Obj section,
                                    int32_t page, int, int32_t x, int32_t y, Edr_Sel *dragged, int *taken) {
  *taken = 0;
  if (shapeOf(vt)->kind == Edr_Sel_Shape_Positioned) return pasteAtPositionWord(doc, snippet, section, page, x, y);
  if (shapeOf(vt)->kind != Edr_Sel_Shape_Slide) return Error_Edit_NotSupported;
  // Null when nothing was dragged within the program or when the dragged selection is of another
  // kind; dragSection then stays -1 and the shape is pasted as a copy.
  Edr_Sel_AutoshapeData *drag = Edr_Sel_shapeData(dragged);
  int dragSection = -1;
  if (drag != nullptr && drag->shape != nullptr) {
    Edr_readLockDocument(doc);
    if (Edr_Obj_getSectionNumber(doc, drag->shape, &dragSection) != 0) dragSection = -1;
    Edr_readUnlockDocument(doc);
  }
  if (dragSection < 0 || dragSection != page) return pasteAtPositionPpt(doc, snippet, section, page, x, y);
  // The shape is fetched before the selection changes hands, because it is still needed for the
  // size afterwards.
  Edr_Obj shape = drag->shape;
  Error_signalOomIfOom(Edr_Sel_show(doc, 0));
  // The dragged selection becomes the document's own, so that Edr_Sel_setPosition below acts on
  // it. *taken is set straight after, so the caller learns this even if a later step fails.
  int err = Edr_Sel_set(doc, dragged);
  if (err != 0) return err;
  *taken = 1;
  err = Edr_Sel_show(doc, 1);
  // Having nothing to show is accepted, as the move does not depend on it.
  if (err != 0 && err != Error_NotFound) return err;
  int32_t size[2] = {0, 0};
  if (!anchorSize(doc, shape, size)) return Error_Edit_NotSupported;
  // Here y is passed growing upward, so half the height is added; shapeSetPosition negates it when
  // it stores the top. pasteAtPositionPpt writes the anchor itself and so negates at once.
  return Edr_Sel_setPosition(doc, Pal_saturate32((int64_t)x - size[0] / 2), Pal_saturate32((int64_t)y + size[1] / 2));
}

// Template for each block of this kind: Edr_Sel_createAutoshapeVTable copies it and then gives the
// copy its own data. Entries left null are operations this kind does not offer.
const Edr_Sel_VTable shapeKind = {
    .firstObject = shapeFirstObject,
    .lastObject = shapeFirstObject,
    .foreach = shapeForeach,
    .reset = nullptr,
    .copyToSnippet = shapeCopyToSnippet,
    .pasteFromSnippet = nullptr,
    .pasteFromSnippetAtPosition = shapePasteFromSnippetAtPosition,
    .normalise = nullptr,
    .setStyle = shapeSetStyle,
    .getStyleRule = shapeGetStyleRule,
    .setHoldingRule = nullptr,
    .getShapeStyle = shapeGetShapeStyle,
    .getCells = nullptr,
    .getTableColumnRow = nullptr,
    .getCellFormat = nullptr,
    .setCellFormat = nullptr,
    .getAsText = nullptr,
    .setText = nullptr,
    .getCellText = nullptr,
    .setCellText = nullptr,
    .setPosition = shapeSetPosition,
    .setDimensions = shapeSetDimensions,
    .setBounds = shapeSetBounds,
    .copy = shapeCopy,
    .erase = shapeErase,
    .destroy = shapeDestroy,
    .equals = shapeEquals,
    .isEmpty = shapeIsEmpty,
    .intersects = nullptr,
    .getCapabilities = shapeGetCapabilities,
    .move = nullptr,
    .populateBoxList = nullptr,
    .generateTextSelection = shapeGenerateTextSelection,
    .createVTable = Edr_Sel_createAutoshapeVTable,
    .data = nullptr,
};

/* ---- pictures on slides ---- */

// The slide's shape tree: the first child of its drawing, or the one after
// it when that is the slide's background. Claimed; null when none.
int shapeTree(Edr *doc, Edr_Obj slide, Edr_Obj *tree) {
  *tree = nullptr;
  Edr_Obj child = nullptr;
  Edr_readLockDocument(doc);
  Edr_Obj drawing = Edr_getObjectType(slide) == Edr_ObjectType_Group ? Edr_getFirstObjectInGroup(slide) : nullptr;
  Edr_Obj first = drawing != nullptr && Edr_getObjectType(drawing) == Edr_ObjectType_Group
                      ? Edr_getFirstObjectInGroup(drawing)
                      : nullptr;
  int err = claimInto(doc, first, &child);
  Edr_readUnlockDocument(doc);
  if (err != 0 || child == nullptr) return err;
  int background = 0;
  // Only groups are asked, so a first child of another type is taken as the tree itself.
  if (Edr_getObjectType(child) == Edr_ObjectType_Group) err = Edr_Obj_isBackground(doc, child, &background);
  if (err == 0 && background) {
    Edr_Obj next = nullptr;
    Edr_readLockDocument(doc);
    // The sibling is claimed before the background is released, since it is reached through the
    // background's own link. With no sibling the tree is null and the answer still 0, which
    // callers turn into Error_NotFound.
    err = claimInto(doc, child->next, &next);
    Edr_readUnlockDocument(doc);
    Edr_Object_releaseReference(doc, child);
    child = next;
  }
  if (err == 0) *tree = child;
  else if (child != nullptr) Edr_Object_releaseReference(doc, child);
  return err;
}

// Adds without looking for an earlier value of the type, which suits the freshly created rules it
// is used on; writePair replaces instead.
int addNumber(Edr_StyleRule *rule, int type, int32_t value) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyNumber(&p, type, value);
  return Edr_StyleRule_addProperty(rule, &p);
}

int addPair(Edr_StyleRule *rule, int type, int32_t a, int32_t b) {
  const int32_t pair[2] = {a, b};
  return writePair(rule, type, pair);
}

// The picture at url stored in the document's picture list at index: a
// decoded image for bitmap types, the bytes for metafiles; nothing for
// other types (*stored 0).
int storePicture(Edr *doc, const Url *url, uint32_t index, int *stored) {
  *stored = 0;
  const uint16_t *mime = nullptr;
  uint32_t type = 0;
  int err = File_getTypeFromUrl(url, &mime, &type);
  if (err != 0) return err;
  // The type decides how the picture is kept. A type in neither list returns 0 with *stored 0, and
  // the caller then adds a frame without a picture number.
  if (type == 4 || type == 10 || type == 16 || type == 17 || type == 18 || type == 25) {
    Image_Handle *image = nullptr;
    err = Image_create(doc->context, url, nullptr, nullptr, nullptr, nullptr, 0, 0, 0x205, &image);
    if (err == 0) err = Edr_Drawing_addBlipImage(doc, index, image);
    // The handle is given up on success as well as on failure.
    Image_destroy(image);
    if (err == 0) *stored = 1;
    return err;
  }
  if (type != 8 && type != 32) return 0;
  File *file = nullptr;
  err = File_open(url, File_Mode_Read, &file, nullptr, doc->context);
  if (err != 0) return err;
  void *info = nullptr;
  err = File_getInfo(file, File_Info_Length, &info);
  // The length comes back in the pointer value itself, so info is not to be read through or freed.
  size_t size = (size_t)(uintptr_t)info;
  unsigned char *bytes = nullptr;
  size_t have = 0;
  // The picture list takes a 32-bit length, so a larger file is refused before any memory is asked
  // for.
  if (err == 0 && size > 0xFFFFFFFFu) err = Error_BadArgument;
  if (err == 0 && size > 0) {
    bytes = (unsigned char *)Pal_Mem_malloc(size);
    if (bytes == nullptr) err = Error_OutOfMemory;
  }
  while (err == 0 && have < size) {
    const unsigned char *data = nullptr;
    size_t got = 0;
    err = File_read(file, 1024, &data, &got);
    if (err != 0) break;
    // Copies no more than was allocated, even if the file yields more than its stated length. A
    // file of 2500 bytes comes in pieces of 1024, 1024 and 452, and the short piece ends the loop.
    size_t keep = got < size - have ? got : size - have;
    if (keep > 0) memcpy(bytes + have, data, keep);
    have += keep;
    // Each successful read is handed back with the full count received, not the count copied,
    // before the next one.
    err = File_readDone(file, got);
    if (got < 1024) break;
  }
  File_close(file);
  // Passes the count really read, which may be less than the stated length.
  if (err == 0) err = Edr_Drawing_addBlipMetaFile(doc, index, bytes, (uint32_t)have);
  Pal_Mem_free(bytes);
  if (err == 0) *stored = 1;
  return err;
}

} // namespace

/* ---- public ---- */

void Edr_Sel_Shape_boundsFrame(int32_t pos[2], int32_t size[2], int32_t rotation, int32_t x, int32_t y,
                               int32_t width, int32_t height, int32_t drawnWidth, int32_t drawnHeight) {
  // Rounds the angle to whole degrees: 89.6 degrees counts as 90.
  int64_t degrees = ((int64_t)rotation + 0x8000) / 65536;
  // Half a turn leaves the box upright, so the angle is taken modulo 180. 90 and 270 both give 90
  // and swap the sides; 45 and 135 do not.
  int64_t turn = degrees % 180;
  if (turn < 0) turn = -turn; // a turn either way lays the shape on its side
  bool turned = turn >= 46 && turn <= 134;
  // The box's growth is added to the frame, not the box's size, because the drawn box can be
  // larger than the frame. Frame 200 by 100 turned 90 degrees is drawn 100 by 200; asking for 100
  // by 300 gives dw 0 and dh 100, so the frame becomes 300 by 100.
  int64_t dw = (int64_t)width - drawnWidth, dh = (int64_t)height - drawnHeight;
  int64_t w = (int64_t)size[0] + (turned ? dh : dw);
  int64_t h = (int64_t)size[1] + (turned ? dw : dh);
  // A frame side does not shrink below 1, however small the box asked for.
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  w = Pal_saturate32(w), h = Pal_saturate32(h);
  // The frame keeps the centre of the asked box. In the example above left is x + 50 - 150 = x -
  // 100, and top is 150 - y - 50 = 100 - y, with y negated because the anchor's top grows
  // downward.
  pos[0] = Pal_saturate32((int64_t)x + (uint32_t)width / 2 - w / 2);
  pos[1] = Pal_saturate32((int64_t)((uint32_t)height / 2) - y - h / 2);
  size[0] = (int32_t)w;
  size[1] = (int32_t)h;
}

int32_t Edr_Sel_Shape_lineWidthEmu(int32_t length) {
  // Takes inches with 16 fraction bits and rounds to steps of 3175 EMU, a quarter point; 1587 is
  // half a step. One point is 910: 910 * 12700 / 65536 = 176, times 72 is 12672, plus 1587 is
  // 14259, and cutting the remainder 1559 leaves 12700. The 64-bit product cannot overflow.
  int64_t emu = (int64_t)length * 12700 / 65536 * 72 + 1587;
  emu -= emu % 3175;
  return Pal_saturate32(emu);
}

int Edr_Sel_createAutoshapeVTable(Edr_Sel_VTable *tmpl, Edr_Sel_VTable **out) {
  *out = nullptr;
  // The table and its data are two allocations, which shapeDestroy frees together. If the second
  // fails, the first is freed here and *out stays null.
  auto *vt = (Edr_Sel_VTable *)Pal_Mem_malloc(sizeof(Edr_Sel_VTable));
  if (vt == nullptr) return Error_OutOfMemory;
  *vt = shapeKind;
  vt->data = Pal_Mem_calloc(1, sizeof(Edr_Sel_AutoshapeData));
  if (vt->data == nullptr) {
    Pal_Mem_free(vt);
    return Error_OutOfMemory;
  }
  // From a template of this same kind only the kind is taken over. The shape stays null, for the
  // caller to claim, so a block made from a template is not yet a copy of it.
  if (tmpl != nullptr && tmpl->data != nullptr && tmpl->equals == shapeEquals) shapeOf(vt)->kind = shapeOf(tmpl)->kind;
  *out = vt;
  return 0;
}

Edr_Sel_AutoshapeData *Edr_Sel_shapeData(Edr_Sel *sel) {
  // The equals pointer tells the kinds apart, so the answer is null for a missing selection and
  // for any other kind. The data stays the selection's own.
  if (sel == nullptr || sel->vt == nullptr || sel->vt->equals != shapeEquals) return nullptr;
  return shapeOf(sel->vt);
}

int Edr_Sel_Internal_createShapeSelection(Edr *doc, Edr_Obj shape, int kind, Edr_Sel **out) {
  *out = nullptr;
  Edr_Sel_VTable *vt = nullptr;
  int err = Edr_Sel_createAutoshapeVTable(nullptr, &vt);
  if (err != 0) return err;
  // Set by hand because no template was given and the zeroed data has no kind yet.
  shapeOf(vt)->kind = kind;
  Edr_readLockDocument(doc);
  err = claimInto(doc, shape, &shapeOf(vt)->shape);
  Edr_readUnlockDocument(doc);
  if (err != 0) {
    shapeDestroy(doc, vt);
    return err;
  }
  return Edr_Sel_createVT(doc, vt, out);
}

int Edr_Sel_Internal_Autoshape_createSelection(Edr *doc, Edr_EditObjData *edit, Edr_Sel_VTable *current, Edr_Sel **out) {
  *out = nullptr;
  if (doc == nullptr || edit == nullptr) return Error_MissingArgument;
  // Only edit kinds 2 and 3 lead to a shape; others are refused before the current selection is
  // looked at.
  int kind = edit->kind == 2 ? Edr_Sel_Shape_Positioned : edit->kind == 3 ? Edr_Sel_Shape_Slide : 0;
  if (kind == 0) return Error_BadArgument;
  Edr_Obj target = edit->third;
  if (current != nullptr) {
    // A tap away from the selected shape ends the selection; the next tap
    // selects.
    if (current->equals != shapeEquals || shapeOf(current)->shape != edit->third) return 0;
    // A second tap on the selected shape goes one step inward: to the inner object when there is
    // one, otherwise to a caret in a slide shape's text. A positioned object without an inner one
    // is selected again.
    if (edit->second != nullptr)
      target = edit->second;
    else if (shapeOf(current)->kind == Edr_Sel_Shape_Slide)
      return textCaret(doc, shapeOf(current)->shape, nullptr, out);
  }
  // Nothing to select is no error; *out is null and the caller has to test it.
  if (target == nullptr) return 0;
  return Edr_Sel_Internal_createShapeSelection(doc, target, kind, out);
}

int Edr_Sel_autoshapeAddImageToSlideFromUrl(Edr *doc, const Url *url, int32_t height, int32_t width, int32_t slideIndex) {
  if (doc == nullptr || url == nullptr) return Error_MissingArgument;
  Edr_Obj slide = Edr_getSectionGroup(doc, slideIndex);
  if (slide == nullptr) return 0;
  // The page size first: a slide not laid out yet gets nothing added.
  float pageHeight = 0, pageWidth = 0;
  int err = Edr_Layout_getDocumentSize(doc, slideIndex, 0, &pageHeight, &pageWidth);
  Edr_Obj tree = nullptr, group = nullptr;
  if (err == 0) err = shapeTree(doc, slide, &tree);
  if (err == 0 && tree == nullptr) err = Error_NotFound;
  if (err == 0) err = Edr_Primitive_group(doc, tree, Edr_InsertPosition_LastChild, 0, &group);
  int32_t rect = 0;
  if (err == 0) err = Edr_Dict_addCharString(doc, "rect", &rect);
  if (err == 0) err = Edr_Obj_setGroupType(doc, group, rect);
  // From here on each step runs only while err is 0, and everything claimed or created is released
  // in the single block at the end.
  if (err == 0) err = Edr_Drawing_shapeTypeAdded(doc);
  // The frame, centred on the slide: the stored top is (page height -
  // height) / 2.
  int64_t pw = (int64_t)(pageWidth * 65536), ph = (int64_t)(pageHeight * 65536);
  Edr_StyleRule *attr = nullptr, *own = nullptr;
  if (err == 0) err = Edr_StyleRule_create(&attr);
  if (err == 0)
    err = addPair(attr, Edr_StyleP_Drawing_ClientAnchorPos, Pal_saturate32((pw - width) / 2),
                  Pal_saturate32((ph - height) / 2));
  if (err == 0) err = addPair(attr, Edr_StyleP_Drawing_ClientAnchorSize, width, height);
  // The count is read before the picture is stored, because it is the index the new picture will
  // get.
  uint32_t index = Edr_Drawing_getBlipCount(doc);
  int stored = 0;
  if (err == 0) err = storePicture(doc, url, index, &stored);
  if (err == 0) err = Edr_StyleRule_create(&own);
  // The property counts from 1: with three pictures already listed, the new one is stored at index
  // 3 and referred to as 4.
  if (err == 0 && stored) err = addNumber(own, Edr_StyleP_Drawing_pib, (int32_t)index + 1);
  if (err == 0) err = addNumber(own, Edr_StyleP_Drawing_fLockAgainstGrouping, 0x800080);
  // Line and fill both have their use bit set and their drawn bit clear, so the picture shows
  // neither. Setting a line or fill style later switches them on through setFlagsWord.
  if (err == 0) err = addNumber(own, Edr_StyleP_Drawing_fNoLineDrawDash, 0x80000);
  if (err == 0) err = addNumber(own, Edr_StyleP_Drawing_fNoFillHitTest, 0x100000);
  if (err == 0) {
    err = Edr_Obj_setGroupInlineStyleRule(doc, group, own);
    // The group takes the rule over even when setting it fails, so the pointer is cleared and the
    // destroy at the end has nothing left to free. The same holds for attr below.
    own = nullptr;
  }
  if (err == 0) {
    err = Edr_Obj_setGroupAttrStyleRule(doc, group, attr);
    attr = nullptr;
  }
  if (err == 0) err = Edr_Obj_setW3CPropertyString(doc, group, (const uint16_t *)u"SaveShapeTag", (const uint16_t *)u"pic");
  if (err == 0) err = Edr_Obj_setGroupManager(doc, group, 9, nullptr);
  // The old selection is dropped before the new picture is selected, and the document is marked as
  // edited only after both have worked.
  if (err == 0) err = Edr_Sel_set(doc, nullptr);
  if (err == 0) err = Edr_Sel_select(doc, group, 0, 0, nullptr, 0, Edr_Sel_Mode_Auto);
  if (err == 0) notifyEdited(doc);
  Edr_StyleRule_destroy(attr);
  Edr_StyleRule_destroy(own);
  // Releases the handles only; the group itself stays in the slide's tree.
  if (group != nullptr) Edr_Obj_releaseHandle(doc, group);
  if (tree != nullptr) Edr_Object_releaseReference(doc, tree);
  Edr_Obj_releaseHandle(doc, slide);
  return err;
}
