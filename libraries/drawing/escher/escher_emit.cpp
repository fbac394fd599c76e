// Emission of Office drawing shapes into the document model.
#include "libraries/drawing/escher/escher_emit.h"

#include <string.h>

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_image.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/images/image.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/zlib_glue.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/wmf/wmf.h"
#include "libraries/platform/error.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/drawing/escher/escher_dash.h"
#include "libraries/drawing/escher/escher_gradient.h"
#include "libraries/drawing/escher/escher_metadata.h"
#include "libraries/drawing/escher/escher_properties.h"
#include "libraries/drawing/escher/escher_shapes.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_values.h"

int Escher_emitStyle(Edr *doc, Edr_Obj group, Edr_Style_Property *p) {
  return Edr_Primitive_style(doc, group, Edr_InsertPosition_LastChild, nullptr, p);
}

int Escher_emitKeyword(Edr *doc, Edr_Obj group, int32_t type, uint16_t value) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyType(&p, type, value);
  return Escher_emitStyle(doc, group, &p);
}

namespace {

enum {
  ShapeFlagGroup = 0x1,
  ShapeFlagDeleted = 0x2,
  ShapeFlagFlipH = 0x40,
  ShapeFlagFlipV = 0x80,
  PropRotation = 0x004,
  PropFillType = 0x180,
  PropFillColor = 0x181,
  PropFillOpacity = 0x182,
  PropFillWidth = 0x189,
  PropFillHeight = 0x18A,
  PropFillOriginX = 0x198,
  PropFillOriginY = 0x199,
  PropFillBooleans = 0x1BF,
  PropLineColor = 0x1C0,
  PropLineOpacity = 0x1C1,
  PropLineWidth = 0x1CB,
  PropLineDashing = 0x1CE,
  PropLineStartArrow = 0x1D0,
  PropLineEndArrow = 0x1D1,
  PropLineStartArrowWidth = 0x1D2,
  PropLineStartArrowLength = 0x1D3,
  PropLineEndArrowWidth = 0x1D4,
  PropLineEndArrowLength = 0x1D5,
  PropLineEndCap = 0x1D7,
  PropLineBooleans = 0x1FF,
  PropVertices = 0x145,
  PropSegments = 0x146
};

const Escher_Property *find(const Escher_Shape *s, uint32_t id) { return Escher_Properties_findProp(id, s->properties); }

// Boolean property sets: the high 16 bits say which of the low bits apply.
uint32_t applyBooleans(uint32_t value, const Escher_Property *p) {
  if (p == nullptr) return value;
  uint32_t use = p->value.number >> 16, bits = p->value.number & 0xFFFF;
  return (value & ~use) | (use & bits);
}

void setColor(Edr_Style_Property *out, int32_t type, const Escher_Property *p, int standard, uint8_t alpha,
              uint16_t indexMask) {
  if (p == nullptr) {
    Edr_Style_Color c;
    Edr_Style_setStandardColor(&c, standard);
    Edr_Style_setPropertyColor(out, type, &c.r);
    return;
  }
  if (p->type == Escher_PropType_EdrProperty) {
    // A DrawingML colour: a style colour used as it stands.
    const Edr_Style_Property *c = p->value.edr;
    if (c != nullptr && (c->valueCode == Edr_StyleV__Color || c->valueCode == Edr_StyleV__ColorIndex ||
                         c->valueCode == 0) &&
        Edr_Style_copyProperty(out, c) == 0) {
      out->type = type;
      return;
    }
    Edr_Style_destroyProperty(out);
    Edr_Style_Color w;
    Edr_Style_setStandardColor(&w, standard);
    w.a = alpha;
    Edr_Style_setPropertyColor(out, type, &w.r);
    return;
  }
  uint32_t v = p->value.number;
  if ((v >> 24) == 0x08) {
    Edr_Style_setPropertyColorIndex(out, type, (uint16_t)(v & indexMask), alpha);
    return;
  }
  const uint8_t rgba[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), alpha};
  Edr_Style_setPropertyColor(out, type, rgba);
}

uint8_t alphaOf(const Escher_Property *p) {
  return p != nullptr && p->value.number < 0x10000 ? (uint8_t)(p->value.number >> 8) : 255;
}

// Fill booleans default by shape type: 1 filled and stroked, 2 stroked
// only, 3 neither, 0 nothing drawn.
int typeDefaults(int type) {
  if (type == 0) return 1;
  if (type >= 32 && type <= 40) return 2;
  if (type == 75 || type == 201) return 3;
  if (type > 202 || Escher_Shape_drawsNothing(type)) return 0;
  return 1;
}

// The master shape of a binary document's shape: the picture drawing's
// background shape when its id is the shape's hspMaster, else the first of
// its shapes with that id; null without either.
const Escher_Shape *masterOf(const Escher *escher, const Escher_Shape *shape) {
  const Escher_Drawing *d = escher->pictureDrawing;
  const Escher_Property *hsp = find(shape, 0x301);
  if (escher->drawingml || d == nullptr || hsp == nullptr || hsp->value.number == 0) return nullptr;
  if (d->background.spid == hsp->value.number) return &d->background;
  for (uint32_t i = 0; i < d->shapeCount; i++)
    if (d->shapes[i].spid == hsp->value.number && &d->shapes[i] != shape) return &d->shapes[i];
  return nullptr;
}

// Presets that show a picture in DrawingML mode.
bool drawingmlShowsPicture(uint32_t preset) {
  return preset == 95 || preset == 142 || (preset >= 149 && preset <= 152) || (preset >= 155 && preset <= 158);
}

int emitStyle(Edr *doc, Edr_Obj group, Edr_Style_Property *p) { return Escher_emitStyle(doc, group, p); }

int emitKeyword(Edr *doc, Edr_Obj group, int32_t type, uint16_t value) {
  return Escher_emitKeyword(doc, group, type, value);
}

int emitLength(Edr *doc, Edr_Obj group, int32_t type, int32_t value) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyLength(&p, type, value);
  return emitStyle(doc, group, &p);
}

int32_t arrowFactor(const Escher_Property *p) {
  static const int32_t factors[3] = {2, 3, 5};
  uint32_t i = p != nullptr ? p->value.number : 1;
  return factors[i <= 2 ? i : 1];
}

// Arrowhead styles 1, 2 and 5 draw a triangle cap; the others none.
bool triangleArrow(const Escher_Property *p) {
  uint32_t v = p != nullptr ? p->value.number : 0;
  return v == 1 || v == 2 || v == 5;
}

int emitTransform(Edr *doc, Edr_Obj group, const Wasp_Transform *t) {
  int32_t *words = (int32_t *)Pal_Mem_malloc(6 * sizeof(int32_t));
  if (words == nullptr) return Error_OutOfMemory;
  words[0] = t->a, words[1] = t->b, words[2] = t->c, words[3] = t->d, words[4] = t->tx, words[5] = t->ty;
  Edr_Style_Property tp;
  Edr_Style_clearProperty(&tp);
  Edr_Style_setPropertyTransform(&tp, Edr_StyleP_KeldaTransform, words);
  int err = emitStyle(doc, group, &tp);
  Edr_Style_destroyProperty(&tp);
  return err;
}

// A member's box from a group's box and the member's fractions is kept
// within +-2^29: there the sums a shape's drawing makes of its corners,
// width and height still fit in 32 bits.
const int64_t kFarCoordinate = (int64_t)1 << 29;
int32_t clampFar(int64_t v) {
  return (int32_t)(v > kFarCoordinate ? kFarCoordinate : v < -kFarCoordinate ? -kFarCoordinate : v);
}

// A group's members in their boxes mapped through the group's box; a
// turned group (its own rotation theta or one it is drawn with) maps each
// member's centre through its turn and passes the total on as *turn.
int emitGroup(Edr *doc, Edr_Obj parent, Escher *escher, Escher_Drawing *drawing, int index, const BoundingBox *box,
              int32_t theta, int32_t rotation, int32_t *turn) {
  const Escher_Shape *shape = &drawing->shapes[index];
  // In 64 bits: a box and its members' fractions from a file may lie near
  // the ends of the 32-bit range, where their sums would overflow; what
  // comes out is clamped.
  int64_t x = box->x0, y = box->y0, w = (int64_t)box->x1 - box->x0, h = (int64_t)box->y1 - box->y0;
  const bool flipH = (shape->flags & ShapeFlagFlipH) != 0, flipV = (shape->flags & ShapeFlagFlipV) != 0;
  const bool rotated = theta != 0 || rotation != 0;
  Wasp_Transform T;
  int32_t R = 0;
  if (rotated) {
    const int64_t full = 0x1680000;
    int32_t cx = clampFar(x + w / 2), cy = clampFar(y + h / 2);
    int64_t t = theta;
    Wasp_Transform_setId(&T);
    Wasp_Transform_translate(&T, -cx, -cy);
    if (flipH) Wasp_Transform_scaleX(&T, -65536), t = full - t;
    if (flipV) Wasp_Transform_scaleY(&T, -65536), t = full - t;
    if ((w < 0 && h > 0) || (w > 0 && h < 0)) t = full - t;
    R = (int32_t)(((t + rotation) % full + full) % full);
    Wasp_Transform_rotate(&T, R);
    Wasp_Transform_translate(&T, cx, cy);
  } else {
    if (flipH) x += w, w = -w;
    if (flipV) y += h, h = -h;
  }
  *turn = R;
  for (uint32_t i = (uint32_t)index + 1; i < drawing->shapeCount; i++) {
    const Escher_Shape *m = &drawing->shapes[i];
    if (m->groupDepth <= shape->groupDepth) break;
    if (m->groupDepth != shape->groupDepth + 1) continue;
    int err = Pal_Thread_testShutdown(escher->context);
    if (err != 0) return err;
    // |w| < 2^33 and a fraction < 2^31: the products fit in 64 bits.
    int64_t x0 = x + w * m->x / 65536, y0 = y + h * m->y / 65536;
    int64_t x1 = x0 + w * m->width / 65536, y1 = y0 + h * m->height / 65536;
    BoundingBox mb = {clampFar(x0), clampFar(y0), clampFar(x1), clampFar(y1)};
    if (rotated) {
      // The member's centre turns with the group; its size mirrors with the
      // group's flips.
      int64_t mw = (int64_t)mb.x1 - mb.x0, mh = (int64_t)mb.y1 - mb.y0;
      Point c = {clampFar(mb.x0 + mw / 2), clampFar(mb.y0 + mh / 2)};
      Wasp_Transform_transformPoint(&c, c, &T);
      if (flipH) mw = -mw;
      if (flipV) mh = -mh;
      int64_t left = (int64_t)c.x - mw / 2, top = (int64_t)c.y - mh / 2;
      mb = {clampFar(left), clampFar(top), clampFar(left + mw), clampFar(top + mh)};
    }
    err = Escher_emitShape(doc, parent, escher, drawing, (int)i, &mb, R);
    if (err != 0) return err;
  }
  return 0;
}

// The extra paths of an outline (pushed newest first) emitted in the order
// drawn after its main path, each in the style its kind takes from the
// shape's: faces filled (a shaded face in the fill colour modulated in
// luminance), lines stroked. Takes the list and frees it.
int emitExtraPaths(Edr *doc, Edr_Obj group, Escher_ExtraPath *extra, uint16_t pathStyle, bool filled,
                   const Edr_Style_Property *fill) {
  Escher_ExtraPath *ordered = nullptr;
  while (extra != nullptr) {
    Escher_ExtraPath *next = extra->next;
    extra->next = ordered;
    ordered = extra;
    extra = next;
  }
  int err = 0;
  for (Escher_ExtraPath *e = ordered; e != nullptr && err == 0; e = e->next) {
    uint16_t running = pathStyle;
    if (pathStyle == Edr_StyleV_GradientFilled) running = Edr_StyleV_Filled;
    if (pathStyle == Edr_StyleV_GradientFilledAndStroked) running = Edr_StyleV_FilledAndStroked;
    uint16_t style = e->kind == 1 || !filled ? Edr_StyleV_Stroked : e->kind == 0 ? running : 0;
    if (e->kind == 0 && filled && e->lumMod >= 0) {
      Edr_Style_Property shade;
      Edr_Style_clearProperty(&shade);
      err = Edr_Style_copyProperty(&shade, fill);
      if (err == 0)
        err = Edr_Style_addColorTransform(&shade, Edr_Style_CT_LumMod,
                                          (int32_t)((int64_t)e->lumMod * 100000 / 65536));
      if (err == 0) err = emitStyle(doc, group, &shade);
      Edr_Style_destroyProperty(&shade);
    }
    if (err == 0 && style != 0) err = emitKeyword(doc, group, Edr_StyleP_KeldaPathStyle, style);
    if (err == 0) {
      err = Edr_Primitive_path(doc, group, Edr_InsertPosition_LastChild, nullptr, e->path);
      e->path = nullptr;
    }
  }
  Escher_destroyExtraPaths(ordered);
  return err;
}

} // namespace

int Escher_emitShape(Edr *doc, Edr_Obj parent, Escher *escher, Escher_Drawing *drawing, int index,
                     BoundingBox *anchor, int32_t rotation) {
  if (doc == nullptr || escher == nullptr || drawing == nullptr || anchor == nullptr) return Error_BadArgument;
  Escher_Shape *shape;
  if (index == -1) {
    shape = &drawing->background;
  } else {
    if (index < 0 || (uint32_t)index >= drawing->shapeCount) return 0;
    shape = &drawing->shapes[index];
  }
  if (shape->flags & ShapeFlagDeleted) return 0;

  // Shapes turned by about a quarter turn lie in their box with width and
  // height exchanged about its centre.
  const Escher_Property *rot = find(shape, PropRotation);
  int32_t theta = rot != nullptr ? (int32_t)rot->value.number : 0;
  if (theta != 0 && (!escher->drawingml || shape->groupDepth != 0)) {
    int64_t mag = theta < 0 ? -(int64_t)theta : theta;
    if (((mag / 0x2D0000 + 1) & 2) != 0) {
      int32_t w = anchor->x1 - anchor->x0, h = anchor->y1 - anchor->y0;
      int32_t x = anchor->x0 + w / 2 - h / 2, y = anchor->y0 + h / 2 - w / 2;
      *anchor = {x, y, x + h, y + w};
    }
  }
  const uint16_t savedFlags = shape->flags;
  if ((shape->flags & ShapeFlagGroup) && index >= 0) {
    int32_t turn = 0;
    int err = emitGroup(doc, parent, escher, drawing, index, anchor, theta, rotation, &turn);
    if (err == 0 && escher->shapeCallback != nullptr)
      err = escher->shapeCallback(escher->user, parent, shape, anchor, turn);
    return err;
  }

  int type = (int)shape->shapeType;
  // DrawingML presets draw from their compiled programs; custom geometry
  // (187) is the free form.
  bool preset = escher->drawingml && shape->shapeType != 187;
  if (escher->drawingml && !preset) type = 0;
  if (find(shape, PropVertices) != nullptr && find(shape, PropSegments) != nullptr) type = 0, preset = false;
  // DrawingML shapes are filled and stroked unless their properties say
  // otherwise; their default colours are transparent.
  int defaults = escher->drawingml ? 1 : typeDefaults(type);
  int err = 0, pictureErr = 0;
  // A turned shape is drawn in a group of its own through a transform about
  // its box's centre that carries its flips too.
  Edr_Obj group = parent;
  Wasp_Transform turn;
  bool turned = false;
  int32_t callbackRotation = 0;
  if (defaults != 0 && (theta != 0 || rotation != 0)) {
    const int64_t full = 0x1680000;
    int32_t w = anchor->x1 - anchor->x0, h = anchor->y1 - anchor->y0;
    int64_t t = theta;
    Wasp_Transform_setId(&turn);
    // About the box's centre: DrawingML presets hang from the box's top-left
    // corner, y downwards; other outlines stand on its bottom-left corner.
    const int32_t cy = preset ? -(h / 2) : h / 2;
    Wasp_Transform_translate(&turn, -w / 2, -cy);
    if (shape->flags & ShapeFlagFlipH) Wasp_Transform_scaleX(&turn, -65536), t = full - t;
    if (shape->flags & ShapeFlagFlipV) Wasp_Transform_scaleY(&turn, -65536), t = full - t;
    if ((w < 0 && h > 0) || (w > 0 && h < 0)) t = full - t;
    int64_t total = ((t + rotation) % full + full) % full;
    Wasp_Transform_rotate(&turn, (int32_t)-total);
    Wasp_Transform_translate(&turn, w / 2, cy);
    callbackRotation = (int32_t)total;
    err = Edr_Primitive_group(doc, parent, Edr_InsertPosition_LastChild, 0, &group);
    if (err != 0) group = nullptr;
    shape->flags &= (uint16_t)~(ShapeFlagFlipH | ShapeFlagFlipV);
    turned = true;
  }
  if (defaults != 0 && err == 0) {
    int32_t x = anchor->x0, y = anchor->y0, w = anchor->x1 - anchor->x0, h = anchor->y1 - anchor->y0;
    bool flipH = (shape->flags & ShapeFlagFlipH) != 0, flipV = (shape->flags & ShapeFlagFlipV) != 0;
    // A shape of a binary document may take its fill and line from a
    // master shape of the picture drawing: the master's booleans apply
    // first, and its colours, opacities and width stand in for absent ones.
    const Escher_Shape *master = masterOf(escher, shape);
    auto findM = [&](uint32_t id) {
      const Escher_Property *p = find(shape, id);
      return p != nullptr || master == nullptr ? p : find(master, id);
    };
    uint32_t fillBools = applyBooleans(defaults == 1 ? 0x10 : 0, master ? find(master, PropFillBooleans) : nullptr);
    fillBools = applyBooleans(fillBools, find(shape, PropFillBooleans));
    uint32_t lineBools = applyBooleans(defaults != 3 ? 0x08 : 0, master ? find(master, PropLineBooleans) : nullptr);
    lineBools = applyBooleans(lineBools, find(shape, PropLineBooleans));
    bool filled = (fillBools & 0x10) != 0, stroked = (lineBools & 0x08) != 0;

    Edr_Style_Property fill, line;
    Edr_Style_clearProperty(&fill);
    Edr_Style_clearProperty(&line);
    int fillStandard = escher->drawingml && find(shape, 0x13C) == nullptr ? 17 : 16;
    if (filled)
      setColor(&fill, Edr_StyleP_Color, findM(PropFillColor), fillStandard, alphaOf(findM(PropFillOpacity)), 0xFFFF);
    int32_t width = 683;
    if (stroked) {
      uint8_t a = alphaOf(findM(PropLineOpacity));
      setColor(&line, Edr_StyleP_KeldaStrokeColor, a == 0 ? nullptr : findM(PropLineColor),
               escher->drawingml ? 17 : 1, a, 0xFF);
      if (const Escher_Property *lw = findM(PropLineWidth)) {
        int64_t v = (int64_t)lw->value.number * 65536 / 914400;
        width = v < 227 ? 227 : v > 0x40000000 ? 0x40000000 : (int32_t)v;
      }
    }
    // A shaded fill replaces the fill colour with a gradient whose first
    // colour is the fill colour when that is plain.
    Edr_Style_Gradient *gradient = nullptr;
    const Escher_Property *fillType = filled ? find(shape, PropFillType) : nullptr;
    if (fillType != nullptr) {
      Escher_FillDescription fd = {};
      fd.fillType = (int32_t)fillType->value.number;
      if (fill.valueCode == Edr_StyleV__Color) memcpy(&fd.first.color, fill.value.bytes, 4);
      else Edr_Style_setStandardColor(&fd.first.color, 16);
      err = Escher_readGradient(&fd, shape->properties);
      if (err == 0) err = Escher_makeGradient(&fd, &gradient);
      Edr_Style_GradientStop_finalise(&fd.first);
      Edr_Style_GradientStop_finalise(&fd.second);
      Pal_Mem_free(fd.stops);
      int32_t ft = fd.fillType;
      if (gradient != nullptr && !((ft >= 5 && ft <= 7) || (ft >= 10 && ft <= 13))) {
        Edr_Style_Gradient_destroy(gradient);
        gradient = nullptr;
      }
      // A pattern or picture fill draws its blip into the box; its failure
      // is kept as the shape's result while the outline is still drawn.
      const Escher_Property *fillBlip = find(shape, 0x186);
      if (err == 0 && gradient == nullptr && (ft == 1 || ft == 3) && fillBlip != nullptr)
        pictureErr = Escher_imageFrame(escher, shape->properties, doc, group, (int)fillBlip->value.number, nullptr, x,
                                       y, w, h, 0x10000);
    }
    uint16_t pathStyle = filled && stroked ? (gradient != nullptr ? Edr_StyleV_GradientFilledAndStroked
                                                                  : Edr_StyleV_FilledAndStroked)
                         : filled          ? (gradient != nullptr ? Edr_StyleV_GradientFilled : Edr_StyleV_Filled)
                         : stroked         ? Edr_StyleV_Stroked
                         : turned          ? Edr_StyleV_Stroked
                                           : 0;
    if (!filled && !stroked) width = 0;
    if (err == 0 && pathStyle != 0) {
      bool evenOdd = !escher->drawingml && (type == 23 || type == 57 || type == 99);
      err = emitKeyword(doc, group, Edr_StyleP_KeldaWindingRule, evenOdd ? Edr_StyleV_EvenOdd : Edr_StyleV_NonZero);
      if (err == 0) err = emitKeyword(doc, group, Edr_StyleP_KeldaJoinStyle, Edr_StyleV_Round);

      // Arrowheads on the shapes that can carry them.
      int32_t startLength = 0, endLength = 0;
      bool startCap = false, endCap = false;
      bool arrows = escher->drawingml || type == 0 || type == 19 || type == 20 || (type >= 32 && type <= 52) ||
                    (type >= 178 && type <= 181);
      if (err == 0 && arrows && stroked) {
        int32_t base = (width < 684 ? 2043 : width + 1360) + 5;
        struct End {
          uint32_t head, widthId, lengthId;
          int32_t styleType, *length;
          bool *cap;
        } ends[2] = {{PropLineStartArrow, PropLineStartArrowWidth, PropLineStartArrowLength,
                      Edr_StyleP_KeldaStartCapStyle, &startLength, &startCap},
                     {PropLineEndArrow, PropLineEndArrowWidth, PropLineEndArrowLength, Edr_StyleP_KeldaEndCapStyle,
                      &endLength, &endCap}};
        for (End &e : ends) {
          if (err != 0 || !triangleArrow(find(shape, e.head))) continue;
          *e.length = base * arrowFactor(find(shape, e.lengthId));
          *e.cap = true;
          err = emitKeyword(doc, group, e.styleType, Edr_StyleV_Triangle);
          if (err == 0) err = emitLength(doc, group, Edr_StyleP_KeldaTriangleCapLength, *e.length);
          if (err == 0)
            err = emitLength(doc, group, Edr_StyleP_KeldaTriangleCapWidth, base * arrowFactor(find(shape, e.widthId)) / 2);
        }
      }

      // A DrawingML preset: its programme paints each of its paths with the
      // shape's fill and line; its origin is the box's top-left corner.
      if (preset) {
        if (err == 0) err = emitLength(doc, group, Edr_StyleP_KeldaStrokeWidth, width);
        if (err == 0) {
          Edr_Style_Property pos;
          Edr_Style_clearProperty(&pos);
          Edr_Style_setPropertyPosition(&pos, Edr_StyleP_Position, Edr_StyleV__PositionedOrigins, x, flipV ? y + h : y);
          err = emitStyle(doc, group, &pos);
        }
        if (err == 0 && turned) err = emitTransform(doc, group, &turn);
        if (err == 0)
          err = Escher_Metadata_createShape(escher, shape, doc, group, flipH ? -w : w, flipV ? -h : h, startLength,
                                            endLength, stroked ? &line : nullptr, gradient, filled ? &fill : nullptr,
                                            nullptr);
        if (err == 0 && startCap) err = emitKeyword(doc, group, Edr_StyleP_KeldaStartCapStyle, Edr_StyleV_Butt);
        if (err == 0 && endCap) err = emitKeyword(doc, group, Edr_StyleP_KeldaEndCapStyle, Edr_StyleV_Butt);
      } else {
        Wasp_Path *path = nullptr;
        Wasp_Path *dashed = nullptr;
        Escher_ExtraPath *extra = nullptr;
        if (err == 0) err = Wasp_Path_create(&path, 0x10000);
        if (err == 0 && type == 75 && stroked) {
          int32_t w2 = width / 2;
          Wasp_Path_moveTo(path, -w2, -w2);
          Wasp_Path_lineTo(path, w + w2, -w2);
          Wasp_Path_lineTo(path, w + w2, h + w2);
          Wasp_Path_lineTo(path, -w2, h + w2);
          err = Wasp_Path_close(path);
          if (err == 0) err = emitKeyword(doc, group, Edr_StyleP_KeldaJoinStyle, Edr_StyleV_Mitre);
        } else if (err == 0) {
          err = Escher_makePath(escher->context, path, shape, type, w, h, &extra);
          if (err == 0 && (startLength != 0 || endLength != 0))
            err = Wasp_Path_moveArrowHeads(path, startLength, endLength);
        }
        // Dashes, unless an arrowhead turns them off.
        const Escher_Property *dash = find(shape, PropLineDashing);
        const Escher_Property *sa = find(shape, PropLineStartArrow), *ea = find(shape, PropLineEndArrow);
        if (err == 0 && stroked && dash != nullptr && dash->value.number != 0 && width != 0 &&
            (sa == nullptr || sa->value.number == 0) && (ea == nullptr || ea->value.number == 0)) {
          const Escher_Property *capProp = find(shape, PropLineEndCap);
          int cap = capProp != nullptr ? (int)capProp->value.number : Escher_Cap_Flat;
          err = Escher_dashPath(escher->context, path, (int)dash->value.number, cap, width, &dashed);
          if (err == 0 && (cap == Escher_Cap_Round || cap == Escher_Cap_Square)) {
            uint16_t v = cap == Escher_Cap_Round ? Edr_StyleV_Round : Edr_StyleV_Square;
            err = emitKeyword(doc, group, Edr_StyleP_KeldaStartCapStyle, v);
            if (err == 0) err = emitKeyword(doc, group, Edr_StyleP_KeldaEndCapStyle, v);
            startCap = endCap = true;
          }
        }
        uint16_t outlineStyle = pathStyle;
        if (dashed != nullptr)
          outlineStyle = !filled ? 0 : gradient != nullptr ? Edr_StyleV_GradientFilled : Edr_StyleV_Filled;
        if (err == 0 && outlineStyle != 0) err = emitKeyword(doc, group, Edr_StyleP_KeldaPathStyle, outlineStyle);
        if (err == 0 && gradient != nullptr) {
          Edr_Style_Property gp;
          Edr_Style_clearProperty(&gp);
          Edr_Style_setPropertyGradient(&gp, gradient);
          gradient = nullptr;
          err = emitStyle(doc, group, &gp);
          Edr_Style_destroyProperty(&gp);
        } else if (err == 0 && filled) {
          err = emitStyle(doc, group, &fill);
        }
        if (err == 0 && stroked) err = emitStyle(doc, group, &line);
        if (err == 0 && stroked) err = emitLength(doc, group, Edr_StyleP_KeldaStrokeWidth, width);
        // Outlines have their origin at the box's lower-left corner, y upwards.
        if (err == 0) {
          Edr_Style_Property pos;
          Edr_Style_clearProperty(&pos);
          Edr_Style_setPropertyPosition(&pos, Edr_StyleP_Position, Edr_StyleV__PositionedOrigins, flipH ? x + w : x,
                                        flipV ? y : y + h);
          err = emitStyle(doc, group, &pos);
        }
        if (err == 0 && turned) err = emitTransform(doc, group, &turn);
        if (err == 0 && outlineStyle != 0) {
          err = Edr_Primitive_path(doc, group, Edr_InsertPosition_LastChild, nullptr, path);
          path = nullptr;
        }
        if (err == 0)
          err = emitExtraPaths(doc, group, extra, pathStyle, filled, &fill);
        else
          Escher_destroyExtraPaths(extra);
        if (err == 0 && dashed != nullptr) {
          err = emitKeyword(doc, group, Edr_StyleP_KeldaPathStyle, Edr_StyleV_Stroked);
          if (err == 0) err = Edr_Primitive_path(doc, group, Edr_InsertPosition_LastChild, nullptr, dashed);
          dashed = nullptr;
        }
        if (err == 0 && startCap) err = emitKeyword(doc, group, Edr_StyleP_KeldaStartCapStyle, Edr_StyleV_Butt);
        if (err == 0 && endCap) err = emitKeyword(doc, group, Edr_StyleP_KeldaEndCapStyle, Edr_StyleV_Butt);
        Wasp_Path_destroy(path);
        Wasp_Path_destroy(dashed);
      }
    }
    Edr_Style_Gradient_destroy(gradient);
    Edr_Style_destroyProperty(&fill);
    Edr_Style_destroyProperty(&line);
  }
  if (err == 0) err = pictureErr;
  // The shape's picture, washed out when its brightness and contrast say so.
  const Escher_Property *pib =
      defaults != 0 && (!escher->drawingml || drawingmlShowsPicture(shape->shapeType)) ? find(shape, 0x104) : nullptr;
  if (err == 0 && pib != nullptr) {
    const Escher_Property *bright = find(shape, 0x109), *contrast = find(shape, 0x108);
    int32_t opacity = bright != nullptr && contrast != nullptr && bright->value.number == 0x599A &&
                              contrast->value.number == 0x4CCD
                          ? 0x1999
                          : 0x10000;
    Wasp_Transform linear = turn;
    linear.tx = linear.ty = 0;
    err = Escher_imageFrame(escher, shape->properties, doc, parent, (int)pib->value.number, turned ? &linear : nullptr,
                            anchor->x0,
                            anchor->y0, anchor->x1 - anchor->x0, anchor->y1 - anchor->y0, opacity);
  }
  shape->flags = savedFlags;
  if (turned && group != nullptr) Edr_Obj_releaseHandle(doc, group);
  if (err == 0 && escher->shapeCallback != nullptr)
    err = escher->shapeCallback(escher->user, parent, shape, anchor, turned ? callbackRotation : rotation);
  return err;
}

namespace {

// A metafile stored compressed inflates into at most this many bytes per
// stored byte, and never more than the overall cap; a larger declared size
// plays the stored bytes as they are.
constexpr uint64_t MetafileRatioCap = 64;
constexpr uint64_t MetafileSizeCap = 32u << 20;

uint32_t le32(const unsigned char *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

// The bounds a blip is played with. The blip header's rectangle serves a
// WMF, which has no box of its own. An EMF's is often in other units (its
// frame in hundredths of a millimetre, or a made-up square) and would fit
// the wrong part of the picture's space into the frame: the EMF's own
// frame serves, else its header's bounds (null).
const int32_t *blipBounds(const unsigned char *data, size_t length, const int32_t *header, int32_t frame[4]) {
  int kind = WMF_emfFrameBox(data, length, frame);
  return kind == 0 ? header : kind == 1 ? frame : nullptr;
}

int playMetafile(Escher *escher, const Escher_Blip *blip, Edr *doc, Edr_Obj parent, int32_t x, int32_t y, int32_t w,
                 int32_t h) {
  const int32_t rect[4] = {x, y, x + w, y + h};
  if (escher->drawingml && (doc->docType == 301 || doc->docType == 309))
    return WMF_parse(blip->data, blip->dataLength, doc, parent, rect, nullptr, 0, 0);
  if (escher->drawingml) {
    // Elsewhere the metafile is clipped to its box.
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    Edr_Style_setPropertyPosition(&p, Edr_StyleP_Position, Edr_StyleV__PositionedOrigins, 0, 0);
    int err = emitStyle(doc, parent, &p);
    Wasp_Path *clip = nullptr;
    if (err == 0) err = Wasp_Path_create(&clip, 0x10000);
    const BoundingBox box = {x, -(y + h), x + w, -y};
    if (err == 0) err = Wasp_Path_box(clip, &box);
    if (err == 0) {
      Edr_Style_setPropertyClipPath(&p, Edr_StyleV__PushNonZero, clip);
      clip = nullptr;
      err = emitStyle(doc, parent, &p);
      Edr_Style_destroyProperty(&p);
    }
    Wasp_Path_destroy(clip);
    if (err != 0) return err;
    // The clip is popped whatever the playback gave, so that it does not
    // hold for what follows.
    err = WMF_parse(blip->data, blip->dataLength, doc, parent, rect, nullptr, 0, 0);
    int popped = emitKeyword(doc, parent, Edr_StyleP_KeldaClipPath, Edr_StyleV_Pop);
    return err != 0 ? err : popped;
  }
  if (blip->dataLength < 34) return 0;
  const unsigned char *d = blip->data;
  int32_t frame[4];
  const int32_t bounds[4] = {(int16_t)le32(d + 4), (int16_t)le32(d + 8), (int16_t)le32(d + 12), (int16_t)le32(d + 16)};
  uint32_t declared = le32(d), stored = blip->dataLength - 34;
  bool capped = (uint64_t)declared > MetafileRatioCap * stored || declared > MetafileSizeCap;
  int inflateErr = 0;
  if (d[32] == 0 && declared != 0 && !capped) {
    unsigned char *buffer = (unsigned char *)Pal_Mem_malloc(declared);
    if (buffer == nullptr) return Error_OutOfMemory;
    inflateErr = ZLib_inflateStream(d + 34, stored, buffer, declared);
    if (inflateErr == 0) {
      int err = WMF_parse(buffer, declared, doc, parent, rect, blipBounds(buffer, declared, bounds, frame), 0, 0);
      Pal_Mem_free(buffer);
      return err;
    }
    Pal_Mem_free(buffer);
  }
  int err = WMF_parse(d + 34, stored, doc, parent, rect, blipBounds(d + 34, stored, bounds, frame), 0, 0);
  return err == 0 ? inflateErr : err;
}

// The bitmap stretched over the box (x, y, w, h), its crop fractions (top,
// bottom, left, right, 16.16) from cut when given, else from the shape's
// crop properties.
int placeBitmap(Escher_Blip *blip, const Escher_Properties *props, Edr *doc, Edr_Obj parent,
                const Wasp_Transform *transform, int32_t x, int32_t y, int32_t w, int32_t h, int32_t opacity,
                const int32_t *cut = nullptr) {
  if (blip->image == nullptr) return 0;
  if (w < 0) x += w, w = -w;
  if (h < 0) y += h, h = -h;
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyPosition(&p, Edr_StyleP_Position, Edr_StyleV__PositionedOrigins, x, y);
  int err = emitStyle(doc, parent, &p);
  Edr_Obj a = nullptr, b = nullptr;
  if (err == 0) err = Edr_Primitive_group(doc, parent, Edr_InsertPosition_LastChild, 0, &a);
  if (err == 0) err = Edr_Primitive_group(doc, a, Edr_InsertPosition_LastChild, 0, &b);
  Edr_StyleRule *ra = nullptr, *rb = nullptr;
  if (err == 0) err = Edr_StyleRule_create(&ra);
  if (err == 0) err = Edr_StyleRule_create(&rb);
  // Adds p, set by the caller, to rule while nothing has failed.
  auto add = [&](Edr_StyleRule *rule) {
    if (err == 0) err = Edr_StyleRule_addProperty(rule, &p);
  };
  Edr_Style_setPropertyType(&p, Edr_StyleP_Display, Edr_StyleV_Block);
  add(ra);
  Edr_Style_setPropertyLength(&p, Edr_StyleP_Width, w);
  add(ra);
  if (err == 0 && transform != nullptr) {
    int32_t *words = (int32_t *)Pal_Mem_malloc(6 * sizeof(int32_t));
    if (words == nullptr) {
      err = Error_OutOfMemory;
    } else {
      words[0] = transform->a, words[1] = transform->b, words[2] = transform->c, words[3] = transform->d;
      words[4] = transform->tx, words[5] = transform->ty;
      Edr_Style_Property t;
      Edr_Style_clearProperty(&t);
      Edr_Style_setPropertyTransform(&t, Edr_StyleP_KeldaTransform, words);
      err = Edr_StyleRule_addProperty(ra, &t);
      Edr_Style_destroyProperty(&t);
    }
  }
  Edr_Style_setPropertyType(&p, Edr_StyleP_KeldaTextBoxVerticalAlignment, Edr_StyleV_Top);
  add(ra);
  Edr_Style_setPropertyType(&p, Edr_StyleP_Display, Edr_StyleV_KeldaInlineScale);
  add(rb);
  Edr_Style_setPropertyLength(&p, Edr_StyleP_Width, w);
  add(rb);
  Edr_Style_setPropertyLength(&p, Edr_StyleP_Height, h);
  add(rb);
  if (opacity != 0x10000) {
    Edr_Style_setPropertyNumber(&p, Edr_StyleP_KeldaOpacity, opacity);
    add(rb);
  }
  const struct {
    uint32_t id;
    int32_t type;
  } crops[4] = {{0x100, Edr_StyleP_ClipTop}, {0x101, Edr_StyleP_ClipBottom}, {0x102, Edr_StyleP_ClipLeft},
                {0x103, Edr_StyleP_ClipRight}};
  for (int i = 0; i < 4; i++) {
    const Escher_Property *cp = cut != nullptr ? nullptr : Escher_Properties_findProp(crops[i].id, props);
    if (cut != nullptr ? cut[i] == 0 : cp == nullptr) continue;
    Edr_Style_setPropertyLength(&p, crops[i].type, cut != nullptr ? cut[i] : (int32_t)cp->value.number);
    add(rb);
  }
  if (err == 0) {
    err = Edr_Obj_setGroupInlineStyleRule(doc, a, ra);
    ra = nullptr;
  }
  if (err == 0) {
    err = Edr_Obj_setGroupInlineStyleRule(doc, b, rb);
    rb = nullptr;
  }
  Image_Handle *copy = nullptr;
  if (err == 0) err = Image_createFromImage(blip->image, &copy);
  if (err == 0) err = Edr_Primitive_imageHandle(doc, b, Edr_InsertPosition_LastChild, nullptr, copy);
  Edr_StyleRule_destroy(ra);
  Edr_StyleRule_destroy(rb);
  if (a != nullptr) Edr_Obj_releaseHandle(doc, a);
  if (b != nullptr) Edr_Obj_releaseHandle(doc, b);
  return err;
}

// A 16.16 fraction a / b of at most one, 0 for b 0.
int32_t fraction(int64_t a, int64_t b) { return b <= 0 ? 0 : (int32_t)(a * 65536 / b > 65536 ? 65536 : a * 65536 / b); }

// The bitmap repeated over the box (x, y, w, h) at its own size times the
// scale (16.16, 0 for the picture's size), the first tile's top-left corner
// offset by (ox, oy) from the box's; the tiles at the edges are cut to the
// box. Tiles grow when more than MaxTiles would be needed along a side.
int tileBitmap(Escher_Blip *blip, Edr *doc, Edr_Obj parent, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx,
               int32_t sy, int32_t ox, int32_t oy, int32_t opacity) {
  enum { MaxTiles = 64 };
  if (blip->image == nullptr || w <= 0 || h <= 0) return 0;
  // The tile's size needs the picture's own: its header is read now. A
  // picture whose size cannot be read is stretched over the box.
  Image_Info info = {};
  int resolution = 0;
  int err = Image_wait(blip->image, 1);
  if (err == Error_Shutdown) return err;
  if (Image_getInfo(blip->image, &info, nullptr, nullptr) != 0 || !info.dimensionsFromData ||
      Image_getDispRes(blip->image, &resolution) != 0 || resolution <= 0 || info.width <= 0 || info.height <= 0)
    return placeBitmap(blip, nullptr, doc, parent, nullptr, x, y, w, h, opacity);
  int64_t size[2] = {(int64_t)info.width * 65536 / resolution, (int64_t)info.height * 65536 / resolution};
  const int32_t scale[2] = {sx, sy}, extent[2] = {w, h}, offset[2] = {ox, oy};
  int64_t first[2];
  for (int k = 0; k < 2; k++) {
    if (scale[k] > 0) size[k] = size[k] * scale[k] >> 16;
    if (size[k] < (extent[k] + MaxTiles - 1) / MaxTiles) size[k] = (extent[k] + MaxTiles - 1) / MaxTiles;
    if (size[k] < 1) size[k] = 1;
    // The tile edge at or before the box's edge.
    int64_t shift = offset[k] % size[k];
    first[k] = shift > 0 ? shift - size[k] : shift;
  }
  for (int64_t top = first[1]; err == 0 && top < h; top += size[1]) {
    int64_t y0 = top < 0 ? 0 : top, y1 = top + size[1] > h ? h : top + size[1];
    for (int64_t left = first[0]; err == 0 && left < w; left += size[0]) {
      int64_t x0 = left < 0 ? 0 : left, x1 = left + size[0] > w ? w : left + size[0];
      const int32_t cut[4] = {fraction(y0 - top, size[1]), fraction(top + size[1] - y1, size[1]),
                              fraction(x0 - left, size[0]), fraction(left + size[0] - x1, size[0])};
      err = placeBitmap(blip, nullptr, doc, parent, nullptr, (int32_t)(x + x0), (int32_t)(y + y0), (int32_t)(x1 - x0),
                        (int32_t)(y1 - y0), opacity, cut);
    }
  }
  return err;
}

} // namespace

int Escher_imageFrame(Escher *escher, const Escher_Properties *props, Edr *doc, Edr_Obj parent, int blipIndex,
                      const Wasp_Transform *transform, int32_t x, int32_t y, int32_t width, int32_t height,
                      int32_t opacity) {
  if (escher == nullptr || blipIndex <= 0 || (uint32_t)blipIndex > escher->blipCount) return 0;
  Escher_Blip *blip = &escher->blips[blipIndex - 1];
  if (blip->size == 0 || blip->stream.kind == 2) return 0;
  if (blip->data == nullptr || (blip->kind != Escher_Blip_Other && blip->image == nullptr)) {
    int err = Escher_readImageData(escher, blip, 1);
    if (err != 0) return err;
  }
  if (blip->data == nullptr && blip->image == nullptr) return 0;
  if (blip->kind == Escher_Blip_Other) {
    int err = blip->data != nullptr ? playMetafile(escher, blip, doc, parent, x, y, width, height) : 0;
    // A metafile that draws nothing is not an error here.
    return err == 0x3403 || err == 0x3404 ? 0 : err;
  }
  // A DrawingML texture (a tiled picture fill) of an unturned shape: its
  // scale in fillWidth and fillHeight (16.16), its offset in fillOriginX
  // and fillOriginY (EMU).
  const Escher_Property *type = escher->drawingml ? Escher_Properties_findProp(PropFillType, props) : nullptr;
  if (type != nullptr && type->value.number == 2 && transform == nullptr) {
    auto value = [&](uint32_t id) {
      const Escher_Property *v = Escher_Properties_findProp(id, props);
      return v != nullptr ? (int32_t)v->value.number : 0;
    };
    auto inches = [](int32_t emu) { return (int32_t)((int64_t)emu * 65536 / 914400); };
    return tileBitmap(blip, doc, parent, x, y, width, height, value(PropFillWidth), value(PropFillHeight),
                      inches(value(PropFillOriginX)), inches(value(PropFillOriginY)), opacity);
  }
  return placeBitmap(blip, props, doc, parent, transform, x, y, width, height, opacity);
}
