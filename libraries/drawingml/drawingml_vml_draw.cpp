// Drawing parsed VML objects into the document: anchoring of top-level
// shapes, paint styles, outlines, group transforms, arrows, gradients,
// pictures, text boxes and the page background (drawingml_vml.h).
#include <string.h>

#include "libraries/drawing/edr_picture.h"
#include "libraries/drawingml/drawingml_vml.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_image.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/files/url.h"
#include "libraries/ooxml/opc.h"
#include "libraries/ooxml/opc_rels.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/rasteriser/fixed_point.h"
#include "libraries/rasteriser/path.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"
#include "libraries/wmf/wmf.h"

namespace {

// Caps the buffer, not the part: Vml_graphicResolver still reads the first 64 MiB of a larger part
// and returns them without an error.
constexpr int32_t kMaxPictureBytes = 64 * 1024 * 1024;
// Results of WMF_parse that drawPicture turns into success, so that one bad metafile doesn't stop
// the rest of the drawing.
constexpr int kWmfNotMetafile = 0x3403, kWmfNothing = 0x3404, kWmfRecordSize = 13316;

// Takes over the contents of p: they are destroyed whether or not the insert worked, so a caller
// must not destroy p again. Styles go in as the last child of g, which makes the order of these
// calls the order in the tree; a style has to be added before the path it is meant for.
int addStyle(Edr *doc, Edr_Obj g, Edr_Style_Property *p) {
  int err = Edr_Primitive_style(doc, g, Edr_InsertPosition_LastChild, nullptr, p);
  Edr_Style_destroyProperty(p);
  return err;
}

int styleType(Edr *doc, Edr_Obj g, int32_t type, uint16_t code) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyType(&p, type, code);
  return addStyle(doc, g, &p);
}

int styleLength(Edr *doc, Edr_Obj g, int32_t type, int32_t length) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyLength(&p, type, length);
  return addStyle(doc, g, &p);
}

int styleColor(Edr *doc, Edr_Obj g, int32_t type, const uint8_t rgba[4]) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyColor(&p, type, rgba);
  return addStyle(doc, g, &p);
}

// Unlike the other helpers this one fixes the property too: Position with the _PositionedOrigins
// kind, which carries x and y along with the code.
int stylePosition(Edr *doc, Edr_Obj g, int32_t x, int32_t y) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyPosition(&p, Edr_StyleP_Position, Edr_StyleV__PositionedOrigins, x, y);
  return addStyle(doc, g, &p);
}

// The six words live on the heap and pass to the property, so p must then go through addStyle or
// ruleAdd, which destroy it. When memory runs out p is not even cleared; callers must test the
// result before they touch it.
int transformProperty(Edr_Style_Property *p, const Wasp_Transform *t) {
  auto *words = (int32_t *)Pal_Mem_malloc(6 * sizeof(int32_t));
  if (words == nullptr) return Error_OutOfMemory;
  words[0] = t->a, words[1] = t->b, words[2] = t->c, words[3] = t->d, words[4] = t->tx, words[5] = t->ty;
  Edr_Style_clearProperty(p);
  Edr_Style_setPropertyTransform(p, Edr_StyleP_KeldaTransform, words);
  return 0;
}

// The rule counterpart of addStyle, with the same ownership: p is destroyed on success and on
// failure.
int ruleAdd(Edr_StyleRule *rule, Edr_Style_Property *p) {
  int err = Edr_StyleRule_addProperty(rule, p);
  Edr_Style_destroyProperty(p);
  return err;
}

int ruleType(Edr_StyleRule *rule, int32_t type, uint16_t code) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyType(&p, type, code);
  return ruleAdd(rule, &p);
}

int ruleLength(Edr_StyleRule *rule, int32_t type, int32_t length) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyLength(&p, type, length);
  return ruleAdd(rule, &p);
}

// Kinds that get a join style and arrow caps. Curves and polylines are not among them, so their
// arrow fields are not turned into cap styles and their insets are not computed.
bool isStrokedKind(const Vml_Obj *o) {
  return o->tag == Vml_Tag_shape || o->tag == Vml_Tag_line || o->tag == Vml_Tag_arc;
}

// Picks the path style from fill.on, stroked and the fill type, where types 1 and 2 are gradients.
// A filled, unstroked object with fill type 2 gives GradientFilled. The result 0 means neither
// fill nor stroke, and Vml_appendPath has its own treatment for it.
int32_t modeOf(const Vml_Obj *o) {
  bool fill = o->fill.on != 0, stroke = o->stroked != 0;
  bool gradient = o->fill.type == 1 || o->fill.type == 2;
  if (fill && stroke) return gradient ? Edr_StyleV_GradientFilledAndStroked : Edr_StyleV_FilledAndStroked;
  if (fill) return gradient ? Edr_StyleV_GradientFilled : Edr_StyleV_Filled;
  if (stroke) return Edr_StyleV_Stroked;
  return 0;
}

// Mirrors of flip codes 1 (x), 2 (y), 3 and 4 (both) appended to t.
void appendFlip(Wasp_Transform *t, int32_t flip) {
  // Codes 3 and 4 pass both tests, so both mirrors are applied, which equals a half turn. Any
  // other code leaves t as it was. The matrices are 16.16 fixed point, so -65536 is -1.
  if (flip == 1 || flip == 3 || flip == 4) {
    Wasp_Transform m = {-65536, 0, 0, 65536, 0, 0};
    Wasp_Transform_update(t, &m);
  }
  if (flip == 2 || flip == 3 || flip == 4) {
    Wasp_Transform m = {65536, 0, 0, -65536, 0, 0};
    Wasp_Transform_update(t, &m);
  }
}

// Sets the cap of one end (0 start, 1 end) and leaves its length in arrowInset, which
// Vml_appendPath uses later to pull the line back. It therefore has to run before the path is
// added. An end without an arrow adds no style and keeps its inset.
int createArrowStyle(Edr *doc, Edr_Obj g, Vml_Obj *o, int end) {
  int32_t c = o->arrow[end];
  if (c == 0) return 0;
  int err = styleType(doc, g, end == 0 ? Edr_StyleP_KeldaStartCapStyle : Edr_StyleP_KeldaEndCapStyle, (uint16_t)c);
  // Both cap sizes scale with d, in which the stroke counts as at least 683. A stroke of 683 or
  // less gives d = 2048; length code 1 then makes an inset of 6144 and width code 1 a width of
  // 3072.
  int64_t d = (o->strokeWeight > 683 ? o->strokeWeight : 683) + 1365;
  switch (o->arrowLength[end]) {
  case 0:
    o->arrowInset[end] = Pal_saturate32(2 * d);
    break;
  case 1:
    o->arrowInset[end] = Pal_saturate32(3 * d);
    break;
  case 2:
    o->arrowInset[end] = Pal_saturate32(5 * d);
    break;
  // An unknown length code keeps the inset already stored, while an unknown width code below gives
  // width 0.
  default: break;
  }
  if (err == 0) err = styleLength(doc, g, Edr_StyleP_KeldaTriangleCapLength, o->arrowInset[end]);
  int64_t w = o->arrowWidth[end] == 0 ? d : o->arrowWidth[end] == 1 ? 3 * d / 2 : o->arrowWidth[end] == 2 ? 5 * d / 2 : 0;
  if (err == 0)
    err = styleLength(doc, g, Edr_StyleP_KeldaTriangleCapWidth, Pal_saturate32(w));
  return err;
}

// Declared ahead because drawGroup and drawGraphicObject call each other; depth counts the nesting
// between them.
int drawGraphicObject(Vml_Obj *o, Vml_Info *vml, Edr_Obj g, int32_t x, int32_t y, const Wasp_Transform *transform,
                      int depth);

// Builds the outline of simple kinds into path.
int buildOutline(Vml_Obj *o, Wasp_Path *path) {
  // Path coordinates have y pointing up while the parsed points have it pointing down, hence the
  // minus signs: the object spans x from 0 to w, with its top at y = 0 and its bottom at y = -h.
  // Kinds not handled here leave the path empty, which the caller takes as nothing to draw.
  int32_t w = o->width, h = o->height;
  int err = 0;
  switch (o->tag) {
  case Vml_Tag_arc: {
    // The end points start as the top centre of the object and are turned about its centre. With h
    // = 200 and a start angle of 0, cy is -100 and s.y is 100, so the arc begins at y = 0.
    int32_t cx = w / 2, cy = -h / 2;
    Point s, e, r = {0, h / 2};
    Wasp_Transform t;
    Wasp_Transform_setId(&t);
    Wasp_Transform_rotate(&t, -o->startAngle);
    Wasp_Transform_transformPoint(&s, r, &t);
    Wasp_Transform_setId(&t);
    Wasp_Transform_rotate(&t, -o->endAngle);
    Wasp_Transform_transformPoint(&e, r, &t);
    BoundingBox box = {0, 0, w, -h};
    // Only the y edges are swapped when the start angle is the larger one; the x edges and both
    // end points stay the same.
    if (o->startAngle > o->endAngle) box.y0 = -h, box.y1 = 0;
    err = Wasp_Path_moveTo(path, cx + s.x, cy + s.y);
    if (err == 0) err = Wasp_Path_arcTo(path, &box, cx + s.x, cy + s.y, cx + e.x, cy + e.y);
    break;
  }
  case Vml_Tag_curve:
    // Equal end points leave the path empty whatever the control points are, so a curve that
    // returns to its start is not drawn.
    if (o->from[0] != o->to[0] || o->from[1] != o->to[1]) {
      err = Wasp_Path_moveTo(path, o->from[0], -o->from[1]);
      if (err == 0)
        err = Wasp_Path_bezierTo(path, o->control1[0], -o->control1[1], o->control2[0], -o->control2[1], o->to[0],
                                 -o->to[1]);
    }
    break;
  case Vml_Tag_line:
    if (o->from[0] != o->to[0] || o->from[1] != o->to[1]) {
      err = Wasp_Path_moveTo(path, o->from[0], -o->from[1]);
      if (err == 0) err = Wasp_Path_lineTo(path, o->to[0], -o->to[1]);
    }
    break;
  case Vml_Tag_oval: {
    BoundingBox box = {0, 0, w, -h};
    err = Wasp_Path_moveTo(path, 0, 0);
    // Start and end are the same point, which makes the arc run round the whole ellipse.
    if (err == 0) err = Wasp_Path_arcTo(path, &box, 0, 0, 0, 0);
    break;
  }
  case Vml_Tag_rect: {
    BoundingBox box = {0, -h, w, 0};
    err = Wasp_Path_box(path, &box);
    break;
  }
  case Vml_Tag_roundrect: {
    // The radius is the smaller of the two scaled sides, so all corners are equally round. With w
    // = 1000, h = 400 and an arc size of 16384 (a quarter), rw is 250, rh is 100 and r becomes
    // 100. Signs are dropped first, since a negative side would otherwise win the comparison.
    int32_t rw = fix16_mul(w, o->arcSize), rh = fix16_mul(h, o->arcSize);
    rw = rw < 0 ? -rw : rw, rh = rh < 0 ? -rh : rh;
    int32_t r = rw < rh ? rw : rh;
    // k is the distance of a Bezier control point from the corner that best imitates a quarter
    // circle, 1 - 0.5523 of the radius; for r = 100 it is 44. The product is formed in 64 bits
    // because r * 29342 can exceed 32.
    int32_t k = (int32_t)((int64_t)r * 29342 / 65536); // r * 0.4477152502
    // Starts on the right side just above the bottom corner, then goes along the bottom, up the
    // left side and back along the top. The closing step supplies the right side.
    err = Wasp_Path_moveTo(path, w, -h + r);
    if (err == 0) err = Wasp_Path_bezierTo(path, w, -h + k, w - k, -h, w - r, -h);
    if (err == 0) err = Wasp_Path_lineTo(path, r, -h);
    if (err == 0) err = Wasp_Path_bezierTo(path, k, -h, 0, -h + k, 0, -h + r);
    if (err == 0) err = Wasp_Path_lineTo(path, 0, -r);
    if (err == 0) err = Wasp_Path_bezierTo(path, 0, -k, k, 0, r, 0);
    if (err == 0) err = Wasp_Path_lineTo(path, w - r, 0);
    if (err == 0) err = Wasp_Path_bezierTo(path, w - k, 0, w, -k, w, -r);
    if (err == 0) err = Wasp_Path_close(path);
    break;
  }
  case Vml_Tag_polyline:
    // pointCount counts numbers, not points, so 4 is the least that makes a line. The loop needs a
    // full pair each time: with 7 numbers it draws through three points and ignores the last
    // number.
    if (o->pointCount >= 4) {
      err = Wasp_Path_moveTo(path, o->points[0], -o->points[1]);
      for (int32_t i = 2; err == 0 && i + 1 < o->pointCount; i += 2)
        err = Wasp_Path_lineTo(path, o->points[i], -o->points[i + 1]);
    }
    break;
  default:
    break;
  }
  return err;
}

// Takes one of two ways by content type: a WMF or EMF is played into g as drawing operations, any
// other picture becomes an image that refers to its URL. The resolver's url, partName and data
// belong to this method and are released at its end; the early return needs no release because the
// resolver clears them when it fails.
int drawPicture(Vml_Obj *o, Vml_Info *vml, Edr_Obj g) {
  Edr *doc = vml->document;
  Url *url = nullptr;
  uint16_t *partName = nullptr;
  uint8_t *data = nullptr;
  uint32_t size = 0;
  int err = Vml_graphicResolver(o->imageRel, vml, &url, &partName, &data, &size);
  if (err != 0) return err;
  uint16_t *type = nullptr;
  // Without a package or part name the type stays null, and the picture is then treated as an
  // ordinary image.
  if (vml->package != nullptr && partName != nullptr) err = Opc_getContentType(vml->package, partName, &type);
  bool metafile = type != nullptr && (ustrcasecmpchar(type, "image/x-wmf") == 0 || ustrcasecmpchar(type, "image/x-emf") == 0);
  Pal_Mem_free(type);
  if (err == 0 && !metafile) {
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    Edr_Style_setPropertyType(&p, Edr_StyleP_Position, Edr_StyleV_Absolute);
    err = addStyle(doc, g, &p);
    // The offset is put on g while the size goes to the inner group's rule, so the image scales
    // within its own box.
    if (err == 0) err = styleLength(doc, g, Edr_StyleP_Left, o->left);
    if (err == 0) err = styleLength(doc, g, Edr_StyleP_Top, o->top);
    Edr_Obj picture = nullptr;
    Edr_StyleRule *rule = nullptr;
    if (err == 0) err = Edr_Primitive_group(doc, g, Edr_InsertPosition_LastChild, 0, &picture);
    if (err == 0) err = Edr_StyleRule_create(&rule);
    if (err == 0) err = ruleType(rule, Edr_StyleP_Display, Edr_StyleV_KeldaInlineScale);
    if (err == 0) err = ruleLength(rule, Edr_StyleP_Width, o->width);
    if (err == 0) err = ruleLength(rule, Edr_StyleP_Height, o->height);
    // Only this exact pair of gain and black level changes the opacity; with any other values no
    // opacity is set.
    if (err == 0 && o->gain == 19661 && o->blackLevel == 22938) {
      Edr_Style_Property q;
      Edr_Style_clearProperty(&q);
      Edr_Style_setPropertyNumber(&q, Edr_StyleP_KeldaOpacity, 6553);
      err = ruleAdd(rule, &q);
    }
    if (err == 0) {
      // The rule is given away here. Clearing the pointer, even if the call failed, keeps the
      // destroy below from releasing it a second time.
      err = Edr_Obj_setGroupInlineStyleRule(doc, picture, rule);
      rule = nullptr;
    }
    Edr_StyleRule_destroy(rule);
    if (err == 0 && url != nullptr)
      err = Edr_Primitive_imageUrl(doc, picture, Edr_InsertPosition_LastChild, nullptr, url, 96, 0, 0, 0, 0, 517);
    if (picture != nullptr) Edr_Obj_releaseHandle(doc, picture);
  } else if (err == 0 && data != nullptr) {
    // Left, top, right and bottom rather than a size. The sums are made in 64 bits and clamped, so
    // a far offset cannot wrap round to a negative edge.
    const int32_t box[4] = {o->left, o->top, Pal_saturate32((int64_t)o->left + o->width),
                            Pal_saturate32((int64_t)o->top + o->height)};
    err = WMF_parse(data, size, doc, g, box, nullptr, 0, 0);
    // A record of unexpected size still draws what came before it; bytes
    // that are no metafile draw nothing.
    if (err == kWmfRecordSize || err == kWmfNotMetafile || err == kWmfNothing) err = 0;
  }
  Pal_Mem_free(data);
  Pal_Mem_free(partName);
  Url_destroy(url);
  return err;
}

// Places the object's text either in the text box it already has or, if there is only a text
// group, in a new box with default styles. With neither it adds nothing, so it can be called for
// each object, groups included.
int Vml_Edr_TextBox(Vml_Obj *o, Vml_Info *vml, Edr_Obj g, int32_t x, int32_t y) {
  if (o->textBox == nullptr && o->textGroup == nullptr) return 0;
  Edr *doc = vml->document;
  int32_t w = o->width, h = o->height;
  // Insets count per axis and only if they leave some room. A width of 1000 with insets of 100 and
  // 100 gives 800, shifted by 100; a width of 150 ignores both and keeps the full width.
  if ((int64_t)o->insetLeft + o->insetRight < w) x += o->insetLeft, w -= o->insetLeft + o->insetRight;
  if ((int64_t)o->insetTop + o->insetBottom < h) y += o->insetTop, h -= o->insetTop + o->insetBottom;
  int32_t bx = x, by = y, bw = w, bh = h;
  // Text on its side is laid out in a box with the sides exchanged that shares the centre of the
  // original. For w = 400 and h = 100 the box is 100 by 400 at x + 150, y - 150; the quarter turn
  // set further down brings it back over the object's area.
  if (o->layoutFlow == 1) {
    bw = h, bh = w;
    bx = Pal_saturate32((int64_t)x + ((int64_t)w - h) / 2);
    by = Pal_saturate32((int64_t)y - ((int64_t)w - h) / 2);
  }
  int err = stylePosition(doc, g, bx, by);
  Edr_Obj box = o->textBox;
  Edr_Obj made = nullptr;
  Edr_StyleRule *rule = nullptr;
  if (err == 0) err = Edr_StyleRule_create(&rule);
  // Only a box made here gets display, colour, font size and alignment. A box that came with the
  // object is given its size and, for sideways text, its rotation.
  if (err == 0 && box == nullptr) {
    err = Edr_Primitive_group(doc, g, Edr_InsertPosition_LastChild, 0, &made);
    box = made;
    uint8_t black[4] = {0, 0, 0, 255};
    Edr_Style_Property p;
    if (err == 0) err = ruleType(rule, Edr_StyleP_Display, Edr_StyleV_Block);
    if (err == 0) {
      Edr_Style_clearProperty(&p);
      Edr_Style_setPropertyColor(&p, Edr_StyleP_Color, black);
      err = ruleAdd(rule, &p);
    }
    if (err == 0) err = ruleLength(rule, Edr_StyleP_FontSize, 7282);
    if (err == 0) err = ruleType(rule, Edr_StyleP_KeldaTextBoxVerticalAlignment, Edr_StyleV_Top);
  }
  Edr_Obj first = nullptr;
  // The first child is fetched just to learn whether the text group has any content; an empty one
  // is not inserted.
  if (err == 0 && o->textGroup != nullptr) err = Edr_Obj_getFirstChild(doc, o->textGroup, &first);
  if (err == 0 && first != nullptr) {
    Edr_Obj_releaseHandle(doc, first);
    err = Edr_insertObject(doc, box, Edr_InsertPosition_LastChild, o->textGroup, nullptr);
  }
  if (err == 0) err = ruleLength(rule, Edr_StyleP_Width, bw);
  if (err == 0) err = ruleLength(rule, Edr_StyleP_Height, bh);
  if (err == 0 && o->layoutFlow == 1) {
    Wasp_Transform t;
    Wasp_Transform_setId(&t);
    Wasp_Transform_rotate(&t, o->bottomToTop ? 90 * 65536 : -90 * 65536);
    Edr_Style_Property p;
    err = transformProperty(&p, &t);
    if (err == 0) err = ruleAdd(rule, &p);
  }
  if (err == 0) {
    err = Edr_Obj_setGroupInlineStyleRule(doc, box, rule);
    rule = nullptr;
  }
  Edr_StyleRule_destroy(rule);
  if (err == 0 && o->textBox != nullptr) {
    // The finished box goes into the tree, then its handle is released and cleared, even when the
    // insert failed, so that nobody releases it again. After an earlier error the handle is left
    // in the object.
    err = Edr_insertObject(doc, g, Edr_InsertPosition_LastChild, o->textBox, nullptr);
    Edr_Obj_releaseHandle(doc, o->textBox);
    o->textBox = nullptr;
  }
  if (made != nullptr) Edr_Obj_releaseHandle(doc, made);
  return err;
}

// Draws each child in a group of its own under g, so that one child's styles don't reach the next.
// Rotation and flip of the group are passed on to the children, because a group has no outline to
// apply them to. A group with a zero side draws nothing.
int drawGroup(Vml_Obj *G, Vml_Info *vml, Edr_Obj g, int32_t x, int32_t y, int depth) {
  if (G->width == 0 || G->height == 0) return 0;
  Edr *doc = vml->document;
  int err = 0;
  for (int32_t i = 0; err == 0 && i < G->group.childCount; i++) {
    Vml_Obj *child = G->group.children[i];
    Edr_Obj c = nullptr;
    bool handDown = false;
    err = Edr_Primitive_group(doc, g, Edr_InsertPosition_LastChild, 0, &c);
    if (err != 0) break;
    int32_t ox = Pal_saturate32((int64_t)child->marginLeft + child->left);
    int32_t oy = Pal_saturate32((int64_t)child->marginTop + child->top);
    // The group's centre as seen from the child's origin, with y up. In a group of 1000 by 600, a
    // child at (100, 50) gets cx = 400 and cy = -250. Turning and mirroring about this point moves
    // the child along with the whole group.
    int32_t cx = Pal_saturate32((int64_t)G->width / 2 - ox), cy = Pal_saturate32((int64_t)oy - G->height / 2);
    Wasp_Transform t;
    Wasp_Transform_setId(&t);
    if (G->rotation != 0) {
      // Moving the centre to the origin, turning and moving back has to happen in this order, or
      // the child would turn about its own origin. The flip is wrapped in the same way and comes
      // after the rotation.
      Wasp_Transform_translate(&t, -cx, -cy);
      Wasp_Transform_rotate(&t, -G->rotation);
      Wasp_Transform_translate(&t, cx, cy);
    }
    Wasp_Transform_translate(&t, -cx, -cy);
    appendFlip(&t, G->flip);
    Wasp_Transform_translate(&t, cx, cy);
    if (!Wasp_Transform_isId(&t)) {
      if (Vml_Obj_isGroup(child)) {
        if (G->rotation != 0) {
          // A nested group is not given the transform; the rotation is added to its own instead,
          // and its drawGroup call carries it on to its children. This writes to the child, so
          // drawing the same tree again would add the rotation again.
          child->rotation = Pal_saturate32((int64_t)child->rotation + G->rotation);
          // d runs from the child's centre to the group's, and replacing it by its rotated form
          // moves the child round that centre. With a group of 1000 by 1000, a child of 200 by 200
          // at (0, 400) and a half turn, d is (400, 0) and becomes (-400, 0), so left goes from 0
          // to 800 and top stays.
          Point d = {Pal_saturate32((int64_t)G->width / 2 - child->width / 2 - ox),
                     Pal_saturate32((int64_t)G->height / 2 - child->height / 2 - oy)};
          Wasp_Transform r;
          Wasp_Transform_setId(&r);
          Wasp_Transform_rotate(&r, G->rotation);
          Point rd;
          Wasp_Transform_transformPoint(&rd, d, &r);
          child->left = Pal_saturate32((int64_t)child->left + d.x - rd.x);
          child->top = Pal_saturate32((int64_t)child->top + d.y - rd.y);
          // The position has just changed, so the offsets passed on below must be taken anew.
          ox = Pal_saturate32((int64_t)child->marginLeft + child->left);
          oy = Pal_saturate32((int64_t)child->marginTop + child->top);
        }
      } else {
        handDown = true;
      }
    }
    if (err == 0)
      err = drawGraphicObject(child, vml, c, Pal_saturate32((int64_t)x + ox), Pal_saturate32((int64_t)y + oy),
                              handDown ? &t : nullptr, depth + 1);
    Edr_Obj_releaseHandle(doc, c);
  }
  return err;
}

// Adds one object to g in a fixed order: paint styles, the transform handed down by a parent, the
// outline, the picture, then the text. Styles come first because they are meant for what follows
// them in g.
int drawGraphicObject(Vml_Obj *o, Vml_Info *vml, Edr_Obj g, int32_t x, int32_t y, const Wasp_Transform *transform,
                      int depth) {
  Edr *doc = vml->document;
  int err = 0;
  // Hiding only sets display to none on the group. Drawing goes on, so the content is still built
  // under it. An existing attribute rule is extended rather than replaced, which keeps what anchor
  // stored there.
  if (o->hidden) {
    Edr_StyleRule *rule = nullptr;
    err = Edr_Obj_getGroupAttrRule(doc, g, &rule);
    if (err == 0 && rule == nullptr) err = Edr_StyleRule_create(&rule);
    if (err == 0) {
      Edr_Style_Property p;
      Edr_Style_clearProperty(&p);
      Edr_Style_setPropertyType(&p, Edr_StyleP_Display, Edr_StyleV_None);
      int added = 0;
      err = Edr_StyleRule_addPropertyUnique(rule, &p, &added);
      if (err == 0) {
        err = Edr_Obj_setGroupAttrRule(doc, g, rule);
        rule = nullptr;
      }
    }
    Edr_StyleRule_destroy(rule);
    if (err != 0) return err;
  }
  bool group = Vml_Obj_isGroup(o);
  // A group paints nothing itself, so it gets no position or paint styles; its children set their
  // own.
  if (!group) {
    err = stylePosition(doc, g, x, y);
    if (err == 0) err = styleType(doc, g, Edr_StyleP_KeldaWindingRule, Edr_StyleV_NonZero);
    if (err == 0) {
      uint8_t c[4];
      memcpy(c, o->strokeColor, 4);
      // No stroke is expressed as a fully transparent colour; the same goes for the fill below, by
      // its alpha.
      if (!o->stroked) c[3] = 0;
      err = styleColor(doc, g, Edr_StyleP_KeldaStrokeColor, c);
    }
    if (err == 0) err = styleLength(doc, g, Edr_StyleP_KeldaStrokeWidth, o->strokeWeight);
    if (err == 0) {
      uint8_t c[4];
      memcpy(c, o->fillColor, 4);
      // Turns the 16.16 opacity into a byte: 65536 gives 255 and 32768 gives 127.
      int64_t alpha = ((int64_t)o->opacity * 255) / 65536;
      c[3] = o->filled ? (uint8_t)(alpha & 0xFF) : 0;
      err = styleColor(doc, g, Edr_StyleP_Color, c);
    }
    if (err == 0 && isStrokedKind(o)) {
      err = styleType(doc, g, Edr_StyleP_KeldaJoinStyle, (uint16_t)o->joinStyle);
      if (err == 0) err = createArrowStyle(doc, g, o, 0);
      if (err == 0) err = createArrowStyle(doc, g, o, 1);
    }
  }
  if (err == 0 && transform != nullptr) {
    Edr_Style_Property p;
    err = transformProperty(&p, transform);
    if (err == 0) err = addStyle(doc, g, &p);
  }
  if (err != 0) return err;
  if (group) {
    // Past the nesting limit the group's children are left out without an error, which bounds the
    // recursion for deeply nested input.
    if (depth < Vml_MaxNesting) err = drawGroup(o, vml, g, x, y, depth);
  } else if (o->tag == Vml_Tag_shape) {
    // A shape brings its outline as path text, and without that text it has none. The other kinds
    // get theirs from buildOutline, except images and shape types, which have no outline here.
    if (o->path != nullptr) err = parsePathData(o->path, vml->context, doc, g, o);
  } else if (o->tag != Vml_Tag_image && o->tag != Vml_Tag_shapetype) {
    Wasp_Path *path = nullptr;
    err = Wasp_Path_create(&path, 0x10000);
    if (err == 0) err = buildOutline(o, path);
    if (err == 0 && !Wasp_Path_isEmpty(path)) {
      err = Vml_appendPath(vml->context, doc, g, path, modeOf(o), o);
      // Vml_appendPath owns the path from here on, also when it fails, so the pointer must be
      // cleared before the destroy below.
      path = nullptr;
    }
    Wasp_Path_destroy(path);
  }
  if (err == 0 && o->imageRel != nullptr && vml->rels != nullptr) err = drawPicture(o, vml, g);
  if (err == 0) err = Vml_Edr_TextBox(o, vml, g, x, y);
  if (err == 0 && isStrokedKind(o)) {
    // Caps that were switched on are switched off again, so that later content of g is not drawn
    // with arrows.
    if (o->arrow[0] != 0) err = styleType(doc, g, Edr_StyleP_KeldaStartCapStyle, Edr_StyleV_None);
    if (err == 0 && o->arrow[1] != 0) err = styleType(doc, g, Edr_StyleP_KeldaEndCapStyle, Edr_StyleV_None);
  }
  return err;
}

// The match is case-sensitive and knows just these two spellings, anywhere in the id.
bool isWatermark(const Vml_Obj *o) {
  return o->id != nullptr && (strstr(o->id, "WaterMark") != nullptr || strstr(o->id, "Watermark") != nullptr);
}

// Gives a top-level group its place in the page. A static object stays inline; any other gets
// anchors, margins, a wrap side and a z order. The group's size is set in both cases.
int anchor(Vml_Obj *o, Edr *doc, Edr_Obj g) {
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_create(&rule);
  if (err != 0) return err;
  int32_t wrapping = Edr_StyleV_Inline, wrapType = 0, z = 0;
  if (o->position != Edr_StyleV_Static) {
    err = Edr_Obj_setGroupAttrRule(doc, g, rule);
    rule = nullptr;
    if (err == 0) err = Edr_Obj_setPicturePosition(doc, g, o->vAnchor, o->hAnchor, o->marginTop, o->marginLeft);
    // The rule is read back after the position call, so the wrap margins are added to what the
    // group holds by then instead of overwriting it.
    if (err == 0) err = Edr_Obj_getGroupAttrRule(doc, g, &rule);
    if (err == 0 && rule == nullptr) err = Edr_StyleRule_create(&rule);
    if (err == 0) err = ruleLength(rule, Edr_StyleP_MarginBottom, o->wrapBottom);
    if (err == 0) err = ruleLength(rule, Edr_StyleP_MarginLeft, o->wrapLeft);
    if (err == 0) err = ruleLength(rule, Edr_StyleP_MarginRight, o->wrapRight);
    if (err == 0) err = ruleLength(rule, Edr_StyleP_MarginTop, o->wrapTop);
    wrapType = o->wrapSide;
    z = o->zIndex;
    wrapping = 0;
  }
  if (err == 0) {
    err = Edr_Obj_setGroupAttrRule(doc, g, rule);
    rule = nullptr;
  }
  Edr_StyleRule_destroy(rule);
  if (err == 0) err = Edr_Obj_setPictureSize(doc, g, o->width, o->height);
  // An explicit wrap type wins. Without one the z index decides: 5 puts the object in front of the
  // text, 0 or -1 behind it. A position that is neither static, absolute nor relative keeps
  // wrapping 0.
  if (o->position == Edr_StyleV_Absolute || o->position == Edr_StyleV_Relative)
    wrapping = o->wrapType != 0 ? o->wrapType : o->zIndex > 0 ? Edr_StyleV_Front : Edr_StyleV_Behind;
  if (err == 0) err = Edr_Obj_setPictureTextWrap(doc, g, wrapping, wrapType, z);
  if (err == 0 && wrapping == Edr_StyleV_Inline && !o->hidden) {
    // An inline shape is a block of its size that flows in its line (a
    // hidden one gets no display at all when it is drawn).
    err = Edr_Obj_getGroupAttrStyleRule(doc, g, &rule);
    if (err == 0 && rule == nullptr) err = Edr_StyleRule_create(&rule);
    if (err == 0) err = ruleType(rule, Edr_StyleP_Display, Edr_StyleV_Block);
    if (err == 0) {
      err = Edr_Obj_setGroupAttrStyleRule(doc, g, rule);
      rule = nullptr;
    }
    Edr_StyleRule_destroy(rule);
  }
  return err;
}

// Clears the whole stop first, so fields other than position and colour are zero.
int addGradientStop(Edr_Style_Gradient *g, int32_t i, int32_t position, const uint8_t color[4]) {
  Edr_Style_GradientStop s;
  memset(&s, 0, sizeof s);
  s.position = position;
  memcpy(&s.color, color, 4);
  return Edr_Style_GradientStops_fill(g, i, &s);
}

} // namespace

/* ---- public ---- */

int Vml_appendPath(Kelda_Context *, Edr *doc, Edr_Obj g, Wasp_Path *path, int32_t mode, Vml_Obj *o) {
  // Owns path on every way out: it is destroyed on an error, including a missing object, and
  // otherwise handed to the document. The path goes in last, after its style, gradient and
  // transform.
  if (path == nullptr) return Error_MissingArgument;
  if (o == nullptr) {
    Wasp_Path_destroy(path);
    return Error_MissingArgument;
  }
  int err = 0;
  // With neither fill nor stroke the path is still added, as a stroke in a transparent colour, so
  // the object keeps its outline in the tree.
  if (mode == 0) {
    Edr_Style_Color transparent;
    memset(&transparent, 0, sizeof transparent);
    Edr_Style_setStandardColor(&transparent, 17);
    uint8_t c[4];
    memcpy(c, &transparent, 4);
    err = styleColor(doc, g, Edr_StyleP_KeldaStrokeColor, c);
    mode = Edr_StyleV_Stroked;
  }
  if (err == 0) err = styleType(doc, g, Edr_StyleP_KeldaPathStyle, (uint16_t)mode);
  if (err == 0) {
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    // Success does not mean there is a gradient: the property type tells. If it is still clear,
    // the fill colour set earlier by drawGraphicObject applies.
    err = Vml_createGradientStyle(&p, &o->fill);
    if (err == 0 && p.type == Edr_StyleP_KeldaGradient) err = Edr_Primitive_style(doc, g, Edr_InsertPosition_LastChild, nullptr, &p);
    Edr_Style_destroyProperty(&p);
  }
  if (err == 0) {
    Point c;
    // The centre for rotation and flip comes from the object's size, so 400 by 200 gives (200,
    // -100) in the y-up path. Only an object with both sides zero falls back to the bounds of the
    // path itself.
    if (o->width != 0 || o->height != 0) {
      c.x = o->width / 2, c.y = -o->height / 2;
    } else {
      BoundingBox box;
      Wasp_Path_getRawBoundingBox(nullptr, path, &box);
      c.x = (int32_t)(((int64_t)box.x0 + box.x1) / 2), c.y = (int32_t)(((int64_t)box.y0 + box.y1) / 2);
    }
    Wasp_Transform t;
    Wasp_Transform_setId(&t);
    // The angle is negated because y points up in the path, and the mirror is applied after the
    // turn.
    if (o->rotation != 0) Wasp_Transform_rotate(&t, -o->rotation);
    appendFlip(&t, o->flip);
    if (!Wasp_Transform_isId(&t)) {
      // Keep the centre where it is.
      Wasp_Transform around;
      Wasp_Transform_setId(&around);
      Wasp_Transform_translate(&around, -c.x, -c.y);
      Wasp_Transform_update(&around, &t);
      Wasp_Transform_translate(&around, c.x, c.y);
      Edr_Style_Property p;
      err = transformProperty(&p, &around);
      if (err == 0) err = addStyle(doc, g, &p);
    }
  }
  if (err == 0 && (o->arrowInset[0] != 0 || o->arrowInset[1] != 0)) {
    // Pulls the ends of the line back by the arrow lengths, so that it doesn't run on under the
    // heads. Only running out of memory counts as a failure; with any other result the path is
    // drawn as it is.
    int moved = Wasp_Path_moveArrowHeads(path, o->arrowInset[0], o->arrowInset[1]);
    if (moved == Error_OutOfMemory) err = moved;
  }
  if (err != 0) {
    Wasp_Path_destroy(path);
    return err;
  }
  return Edr_Primitive_path(doc, g, Edr_InsertPosition_LastChild, nullptr, path);
}

// Fills property with a gradient if the fill describes one. The property must be cleared or valid
// on entry, since it is destroyed before being replaced. An error, or a fill that yields no
// gradient, leaves it untouched, except that types from 3 up clear it.
int Vml_createGradientStyle(Edr_Style_Property *property, const Vml_Fill *f) {
  if (property == nullptr || f == nullptr) return Error_MissingArgument;
  if (f->type >= 3) {
    Edr_Style_destroyProperty(property);
    Edr_Style_clearProperty(property);
    return 0;
  }
  if (f->on == 0 || f->type == 0 || f->focus < -100 || f->focus > 100) return 0;
  bool radial = f->type == 2;
  // The comparison is exact: among linear fills only an angle of precisely -135 degrees counts as
  // not reversed.
  bool reversedAngle = !radial && f->angle != -135 * 65536;
  int32_t focus = f->focus;
  int32_t n = f->stopCount;
  // Stops: (position, colour) pairs.
  Vml_ColorStop stops[2 * Vml_MaxColorStops];
  int32_t count = 0;
  // Does not check the bounds. The array holds every stop twice, for the reflected case, as long
  // as stopCount is at most Vml_MaxColorStops.
  auto put = [&](int32_t position, const uint8_t *c) {
    stops[count].position = position;
    memcpy(stops[count].color, c, 4);
    count++;
  };
  if (focus == -100 || focus == 100 || focus == 0) {
    // Ends: in order for the angle -135 and radial fills at +-100; the
    // other way round at focus 0.
    bool inOrder = radial || !reversedAngle;
    // Traced for a linear fill at angle 0: reversedAngle is true, so inOrder starts false and
    // focus 0 turns it true, putting color1 at 0 and color2 at 65536. With focus 100 it stays
    // false and color2 comes first.
    if (focus == 0) inOrder = !inOrder;
    if (n > 0) {
      for (int32_t i = 0; i < n; i++) {
        const Vml_ColorStop &s = f->stops[inOrder ? i : n - 1 - i];
        // When the order is reversed the positions are mirrored as well, which keeps them
        // ascending: stops at 0, 16384 and 65536 become 0, 49152 and 65536, with the colours taken
        // from the end.
        put(inOrder ? s.position : 65536 - s.position, s.color);
      }
    } else {
      put(0, inOrder ? f->color1 : f->color2);
      put(65536, inOrder ? f->color2 : f->color1);
    }
  } else {
    bool mirror;
    // A negative focus is moved into the range 1 to 99, and the sign of the angle then counts the
    // opposite way. Focus -25 at angle 0 becomes 75 with mirror set, which without stops gives
    // color2 at 0, color1 at 49152 and color2 at 65536.
    if (focus < 0) focus += 100, mirror = f->angle >= 0;
    else mirror = f->angle < 0;
    if (n > 0) {
      if (n > Vml_MaxColorStops / 2) n = 0; // too many for the reflected gradient: a solid fill below
      // g is where the colours turn back, half the last stop's position. Two stops A at 0 and B at
      // 65536 give A at 0, B at 32768, B at 32768 and A at 65536; with mirror set the colours run
      // B, A, A, B.
      int32_t g = n > 0 ? f->stops[n - 1].position / 2 : 0;
      for (int half = 0; half < 2 && n > 0; half++)
        for (int32_t i = 0; i < n; i++) {
          int32_t k = half == 0 ? i : n - 1 - i;
          if (mirror) k = n - 1 - k;
          put((half == 0 ? 0 : g) + f->stops[half == 0 ? i : i].position / 2, f->stops[k].color);
        }
    } else {
      const uint8_t *a = mirror ? f->color2 : f->color1, *b = mirror ? f->color1 : f->color2;
      put(0, a);
      put((int32_t)((int64_t)focus * 65536 / 100), b);
      put(65536, a);
    }
  }
  // A stop count the gradient cannot hold falls back to a solid fill of
  // colour 1 (no gradient property: the fill colour stands).
  if (count < 2 || count > 20) return 0;
  Edr_Style_Gradient *g = nullptr;
  int err = Edr_Style_Gradient_create(&g, count);
  if (err != 0) return err;
  g->units = 1;
  g->spreadMethod = 0;
  if (!radial) {
    g->shape = 0;
    Wasp_Transform t;
    Wasp_Transform_setId(&t);
    Wasp_Transform_rotate(&t, f->angle);
    Point v;
    Wasp_Transform_transformPoint(&v, Point{0, 65536}, &t);
    // Only the signs of the turned vector are used, so the gradient runs between edges or corners
    // and not at the exact angle: 30 and 60 degrees give the same diagonal. Angle 0 leaves (0,
    // 65536) and gives the points (0, 65536) and (0, 0).
    g->geometry[0] = v.x > 0 ? 65536 : 0;
    g->geometry[1] = v.y > 0 ? 65536 : 0;
    g->geometry[2] = v.x < 0 ? 65536 : 0;
    g->geometry[3] = v.y < 0 ? 65536 : 0;
  } else {
    g->shape = 1;
    int32_t fx = f->focusX, fy = f->focusY;
    // Each axis is treated on its own. A focus strictly inside the range gives a span from 0 to
    // the focus, so 16384 becomes 0 and 16384. At or beyond the limits the span ends at 65536: a
    // focus of 0 gives 65536 and 65536, a focus of 65536 gives 0 and 65536.
    if (fx > 0 && fx < 65536) g->geometry[0] = 0, g->geometry[2] = fx;
    else g->geometry[0] = 65536 - fx, g->geometry[2] = 65536;
    if (fy > 0 && fy < 65536) g->geometry[1] = 0, g->geometry[3] = fy;
    else g->geometry[1] = 65536 - fy, g->geometry[3] = 65536;
  }
  for (int32_t i = 0; err == 0 && i < count; i++) err = addGradientStop(g, i, stops[i].position, stops[i].color);
  if (err != 0) {
    Edr_Style_Gradient_destroy(g);
    return err;
  }
  // The old value is given up only now that the gradient is complete; from here the property owns
  // g.
  Edr_Style_destroyProperty(property);
  Edr_Style_clearProperty(property);
  Edr_Style_setPropertyGradient(property, g);
  return 0;
}

// Turns a relationship id into a URL, a part name and, if data is given, the bytes of the part.
// The caller owns all three results. Success with a null url means there was no target, so callers
// must test the pointers as well; on an error all results are cleared.
int Vml_graphicResolver(const char *id, Vml_Info *vml, Url **url, uint16_t **partName, uint8_t **data, uint32_t *size) {
  if (id == nullptr || vml == nullptr || url == nullptr || partName == nullptr) return Error_MissingArgument;
  if (data != nullptr && size == nullptr) return Error_MissingArgument;
  *url = nullptr;
  *partName = nullptr;
  if (data != nullptr) *data = nullptr, *size = 0;
  if (vml->rels == nullptr) return 0;
  uint16_t *id16 = nullptr;
  int err = Uconv_toUnicode(id, &id16, 1, vml->context);
  if (err != 0) return err;
  Opc_Rel *rel = nullptr;
  err = Opc_Rels_getRelById(vml->rels, id16, &rel);
  Pal_Mem_free(id16);
  if (err == 0 && rel != nullptr) err = Opc_Rel_getTargetUri(rel, url);
  if (err != 0 || *url == nullptr) return err;
  if (!Url_extractSegment(*url, Url_Path, partName) || *partName == nullptr) {
    err = Error_OutOfMemory;
  } else if (data != nullptr && vml->package != nullptr) {
    const uint16_t *last = *partName;
    for (const uint16_t *p = *partName; *p != 0; p++)
      if (*p == '/') last = p + 1;
    // A target whose last segment is NULL, in any case, has no part to open. The URL and name are
    // still returned, with no data.
    if (ustrcasecmpchar(last, "NULL") != 0) {
      Opc_Part *part = nullptr;
      err = Opc_Part_open(vml->package, *partName, &part);
      if (err == 0) {
        uint32_t declared = Opc_Part_getSize(part);
        // A larger part is cut to the limit, not refused. The loop below reads no more than this,
        // so it cannot run past the buffer.
        if (declared > (uint32_t)kMaxPictureBytes) declared = kMaxPictureBytes;
        if (declared > 0) {
          *data = (uint8_t *)Pal_Mem_malloc(declared);
          if (*data == nullptr) err = Error_OutOfMemory;
          size_t got = 0;
          // A part that ends early gives what it held.
          while (err == 0 && got < declared) {
            size_t n = 0;
            err = Opc_Part_read(part, *data + got, declared - got, &n);
            if (n == 0) break;
            got += n;
          }
          *size = (uint32_t)got;
          // Nothing read is reported as no data, so a caller never gets a buffer with size 0.
          if (err == 0 && got == 0) {
            Pal_Mem_free(*data);
            *data = nullptr;
          }
        }
        // The part is closed after a failed read too, and the result of closing counts only if
        // nothing went wrong before.
        int closed = Opc_Part_close(part);
        if (err == 0) err = closed;
      }
    }
  }
  if (err != 0) {
    Url_destroy(*url);
    *url = nullptr;
    Pal_Mem_free(*partName);
    *partName = nullptr;
    if (data != nullptr) {
      Pal_Mem_free(*data);
      *data = nullptr;
      *size = 0;
    }
  }
  return err;
}

// Draws the children of start, not start itself, each in its own group under target. With a filter
// only objects whose id or spid equals it are drawn, and they are not anchored. The first error
// ends the loop, and the groups added until then stay in the document.
int Vml_Obj_draw(Vml_Obj *start, Vml_Info *vml, Edr_Obj target, const char *filter) {
  if (start == nullptr || vml == nullptr) return Error_MissingArgument;
  Edr *doc = vml->document;
  for (int32_t i = 0; i < start->group.childCount; i++) {
    Vml_Obj *o = start->group.children[i];
    if (filter != nullptr && !((o->id != nullptr && strcmp(o->id, filter) == 0) ||
                               (o->spid != nullptr && strcmp(o->spid, filter) == 0)))
      continue;
    // A watermark is drawn only if it has a picture.
    if (isWatermark(o) && o->imageRel == nullptr) continue;
    Edr_Obj g = nullptr;
    int err = Edr_Primitive_group(doc, target, Edr_InsertPosition_LastChild, 0, &g);
    // Anchoring comes first: drawGraphicObject extends the attribute rule of a hidden object,
    // while anchor may replace it.
    if (err == 0 && filter == nullptr) err = anchor(o, doc, g);
    if (err == 0) err = drawGraphicObject(o, vml, g, o->left, o->top, nullptr, 0);
    if (g != nullptr) Edr_Obj_releaseHandle(doc, g);
    if (err != 0) return err;
  }
  return 0;
}

// Adds the page background to backgroundRule: a gradient or plain colour if there is no fill
// image, otherwise the image. Without a document or a rule there is nothing to paint on, which
// counts as success.
int Vml_endBackground(Vml_Obj *o, Vml_Info *vml) {
  if (o == nullptr || vml == nullptr) return Error_MissingArgument;
  if (vml->document == nullptr || vml->backgroundRule == nullptr) return 0;
  Edr *doc = vml->document;
  if (o->fillImage == nullptr) {
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    int err = Vml_createGradientStyle(&p, &o->fill);
    if (err == 0 && p.type == 0) {
      // A plain fill paints the page in the background colour.
      Edr_Style_setPropertyColor(&p, Edr_StyleP_BackgroundColor, o->fillColor);
    }
    int added = 0;
    if (err == 0) err = Edr_StyleRule_addPropertyUnique(vml->backgroundRule, &p, &added);
    Edr_Style_destroyProperty(&p);
    return err;
  }
  uint16_t *path = nullptr;
  // An image URL without a usable path leaves the page without a background instead of failing the
  // document.
  if (!Url_extractSegment(o->fillImage, Url_Path, &path) || path == nullptr || path[0] == 0) {
    Pal_Mem_free(path);
    return 0;
  }
  int32_t fillId = 0;
  Edr_Obj fillGroup = nullptr;
  int err = Edr_getFillGroup(doc, &fillId, &fillGroup);
  if (err == 0) {
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    // The property takes over the path string, so the pointer is cleared to keep the free at the
    // end from releasing it twice. That free still matters when no fill group could be had.
    Edr_Style_setPropertyString(&p, Edr_StyleP_BackgroundImage, path, (int32_t)ustrlen(path));
    path = nullptr;
    int added = 0;
    err = Edr_StyleRule_addPropertyUnique(vml->backgroundRule, &p, &added);
    Edr_Style_destroyProperty(&p);
  }
  if (err == 0)
    err = Edr_Primitive_imageUrl(doc, fillGroup, Edr_InsertPosition_LastChild, nullptr, o->fillImage, 96, 0, 0, 0, 0, 517);
  if (err == 0) {
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    // The image itself sits in the document's fill group; this id is what ties the rule to that
    // group, so it is added only once the image is in place.
    Edr_Style_setPropertyNumber(&p, Edr_StyleP_KeldaFillId, fillId);
    int added = 0;
    err = Edr_StyleRule_addPropertyUnique(vml->backgroundRule, &p, &added);
  }
  if (fillGroup != nullptr) Edr_Obj_releaseHandle(doc, fillGroup);
  Pal_Mem_free(path);
  return err;
}
