// Shape drawing: flips and rotation, shape groups and their children, and
// for a leaf shape its geometry, fill, line and text.
#include <stdlib.h>

#include "libraries/drawing/drawing_layout_internal.h"
#include "libraries/drawing/edr_drawing.h"
#include "libraries/drawing/edr_shape_definitions.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/layout/layout_state.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/drawing/escher/escher_dash.h"
#include "libraries/drawing/escher/escher_gradient.h"
#include "libraries/drawing/escher/escher_shapes.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/render/text_path_renderer.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/styles/edr_style.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// Angles are 16.16 fixed-point degrees, so the shift by 16 turns whole degrees into that form.
// MaxGroupDepth bounds the recursion between drawGroup and drawShape.
enum { Degrees90 = 90 << 16, Degrees45 = 45 << 16, MaxGroupDepth = 64 };

Layout_Colour standard(int n) {
  Edr_Style_Color c = {};
  Edr_Style_setStandardColor(&c, n);
  return Layout_Colour{c.r, c.g, c.b, c.a};
}

} // namespace

// Tries the sources in turn: a number, a direct colour, a palette index with its transforms, the
// palette's default entry, and at last standard colour 1. A source that cannot be used, such as an
// index beyond the palette, falls through to the default instead of failing.
void setColor(ShapeContext *sc, const Edr_Style_Property *p, int defaultIndex, Layout_Colour *out) {
  const Edr_Style_Palette *pal = sc->dc->palette;
  if (p != nullptr && p->valueCode == Edr_StyleV__Number) {
    Layout_Drawing_getEdrColour(sc, p->value.i, out);
    return;
  }
  if (p != nullptr && p->valueCode == Edr_StyleV__Color) {
    const uint8_t *c = Edr_Style_getPropertyColor(p);
    if (c != nullptr) {
      *out = Layout_Colour{c[0], c[1], c[2], c[3]};
      return;
    }
  }
  if (p != nullptr && p->valueCode == Edr_StyleV__ColorIndex && pal != nullptr) {
    // The index and alpha share the value word; the transforms hang off
    // the extra word.
    uint16_t index = (uint16_t)(p->value.u & 0xFFFF);
    if (index < pal->count) {
      // The entry is copied before its alpha and transforms are applied, so the shared palette
      // stays as it was. A value word of 0x00FF0003 means entry 3 with alpha 255.
      Edr_Style_Color c = pal->colors[index];
      c.a = (uint8_t)(p->value.u >> 16);
      for (const Edr_Style_ColorTransform *t = (const Edr_Style_ColorTransform *)p->extra.p; t != nullptr; t = t->next)
        Edr_Style_Color_transform(&c, t->kind, t->amount);
      *out = Layout_Colour{c.r, c.g, c.b, c.a};
      return;
    }
  }
  if (pal != nullptr && defaultIndex >= 0 && defaultIndex < pal->count) {
    const Edr_Style_Color &c = pal->colors[defaultIndex];
    *out = Layout_Colour{c.r, c.g, c.b, c.a};
    return;
  }
  *out = standard(1);
}

// The result is the two-bit cap code that drawLeaf packs into the stroke flags. Arrowheads 1, 2
// and 5 give 3 and win over the cap style; any other arrowhead value falls back to the cap style,
// where 0 gives 1, 1 gives 2, and anything else or a missing property gives 0.
int capStyle(Edr_Style_Property *const *values, int start) {
  int32_t head = Drawing_number(values, start ? Edr_StyleP_Drawing_lineStartArrowhead : Edr_StyleP_Drawing_lineEndArrowhead, 0);
  if (head == 1 || head == 2 || head == 5) return 3;
  if (!Drawing_hasNumber(values, Edr_StyleP_Drawing_lineEndCapStyle)) return 0;
  int32_t cap = Drawing_number(values, Edr_StyleP_Drawing_lineEndCapStyle, 2);
  return cap == 0 ? 1 : cap == 1 ? 2 : 0;
}

int32_t scaledLength(int32_t base, const Edr_Style_Property *p) {
  // Sizes 0, 1 and 2 multiply the base by 2, 3 and 5: a base of 2048 gives 4096, 6144 or 10240. A
  // missing property counts as 0, and numbers outside 0..2 are clamped so the table is not read
  // out of bounds.
  static const int32_t factor[3] = {2, 3, 5};
  int32_t n = p != nullptr && p->valueCode == Edr_StyleV__Number ? p->value.i : 0;
  if (n < 0) n = 0;
  if (n > 2) n = 2;
  return Pal_saturate32Symmetric((int64_t)base * factor[n]);
}

int getOpacity(const Edr_Style_Property *p) {
  if (p == nullptr || p->valueCode != Edr_StyleV__Number) return 255;
  int32_t v = p->value.i;
  // Opacity is 16.16 with 65536 for opaque: 32768 gives 128, and 65536 or more gives 255. The
  // cut-off is needed because 65536 >> 8 is 256, whose low byte is 0.
  return v < 65536 ? (v >> 8) & 255 : 255;
}

void applyStyleRef(ShapeContext *sc, int32_t n, int32_t colourProperty) {
  const Edr_Style_Palette *pal = sc->dc->palette;
  // Slot 24 of the palette is written below, so the palette must have more than 24 entries. A
  // reference of 0 or less means no theme style.
  if (pal == nullptr || pal->count <= 24 || sc->dc->style == nullptr || n <= 0) return;
  uint16_t code = 0;
  Edr_Style_Word w[2] = {};
  Edr_Style_getProperty(sc->dc->style, Edr_StyleP_KeldaDrawingTheme, &code, w);
  if (code != Edr_StyleV__Rule || w[0].p == nullptr) return;
  Edr_StyleRule *theme = (Edr_StyleRule *)w[0].p;
  int32_t base;
  if (colourProperty == Edr_StyleP_Drawing_lineColor) {
    base = Edr_StyleP_Drawing_themeLineStyle1;
  } else if (n < 1000) {
    base = Edr_StyleP_Drawing_themeFillStyle1;
  } else {
    base = Edr_StyleP_Drawing_themeBgFillStyle1;
    // References from 1000 up count in the background fill styles: 1001 becomes 1 and selects the
    // first of them, while 1000 itself becomes 0 and selects nothing.
    n -= 1000;
    if (n <= 0) return;
  }
  // References start at 1 and there are three styles in a row; 1, 2 and 3 give offsets 0, 1 and 2,
  // and anything above 3 uses the third.
  int32_t which = base + (n > 3 ? 2 : n - 1);
  const Edr_Style_Property *style = Edr_StyleRule_getProperty(theme, which);
  if (style == nullptr || style->valueCode != Edr_StyleV__Rule || style->value.p == nullptr) return;
  Layout_Colour own;
  if (sc->values[colourProperty] != nullptr)
    setColor(sc, sc->values[colourProperty], 0, &own);
  else
    own = standard(16);
  // The theme's style can refer to the shape's own colour through entry 24. The entry is shared by
  // the whole drawing and keeps this colour until the next call replaces it, so colours that
  // depend on it must be resolved before then.
  sc->dc->palette->colors[24] = Edr_Style_Color{own.r, own.g, own.b, own.a};
  // Gradient stops resolve against the drawing's style: it gets the same
  // placeholder colour (the style copies the palette).
  Edr_Style_Property inForce;
  Edr_Style_clearProperty(&inForce);
  Edr_Style_setPropertyPalette(&inForce, sc->dc->palette);
  if (Edr_Style_applyProperty(sc->dc->style, &inForce) == Error_OutOfMemory) Error_setIgnoreErrOom();
  Edr_Style_clearProperty(&inForce); // the palette stays the pass's
  struct Merge {
    static int one(Edr_Style_Property *p, int, void *data, int *stop) {
      Edr_Style_Property **values = (Edr_Style_Property **)data;
      int32_t t = p->type;
      if (t < 0 || t >= Drawing_ValueCount) return 0;
      // The shape's own value wins over the theme's, so a filled slot is left alone. Flag
      // collections are the exception: their bits are combined, which adds flags from the theme
      // that the shape does not have.
      if (values[t] != nullptr) {
        if (isBooleanCollection(t) && values[t]->valueCode == Edr_StyleV__Number && p->valueCode == Edr_StyleV__Number)
          values[t]->value.i |= p->value.i;
        return 0;
      }
      Edr_Style_Property *copy = (Edr_Style_Property *)Pal_Mem_calloc(1, sizeof(Edr_Style_Property));
      // The value array gets its own copy, since the theme rule keeps the original. When memory
      // runs out the walk stops, and what was merged so far stays in force.
      if (copy == nullptr || Edr_Style_copyProperty(copy, p) != 0) {
        Pal_Mem_free(copy);
        Error_setIgnoreErrOom();
        *stop = 1;
        return 0;
      }
      values[t] = copy;
      return 0;
    }
  };
  Edr_StyleRule_foreachProperty((Edr_StyleRule *)style->value.p, Merge::one, sc->values);
}

namespace {

// The flip keyword as (horizontal, vertical).
void flipOf(Edr_Style_Property *const *values, int *h, int *v) {
  uint16_t k = Drawing_keyword(values, Edr_StyleP_Drawing_flip);
  *h = k == Edr_StyleV_Both || k == Edr_StyleV_Left;
  *v = k == Edr_StyleV_Both || k == Edr_StyleV_Top;
}

int isGroupShape(ShapeContext *sc) {
  // A shape group has no group type (no preset name).
  return Edr_getGroupData(sc->shape)->type == 0;
}

int inQuarterTurn(int32_t rotation) {
  int64_t r = llabs((int64_t)rotation);
  // True from 45 up to 135 degrees and from 225 up to 315, where the shape lies closer to its side
  // than upright. 90 degrees gives 2 + 1 = 3, which has bit 1 set; 180 gives 4 + 1 = 5, which has
  // not. The sign is dropped first, so -90 counts like 90.
  return (((r / Degrees45) + 1) & 2) != 0;
}

// Turns flips into swapped box edges, which leave width or height negative; drawLeaf reads the
// flip back from that sign. It also adds the shape's rotation to the one inherited from its group,
// so it must run once per context, and before anything uses width or height.
void applyFlipsAndRotation(ShapeContext *sc, int group) {
  int h = 0, v = 0;
  flipOf(sc->values, &h, &v);
  int32_t rotation = Drawing_number(sc->values, Edr_StyleP_Drawing_rotation, 0);
  int pml = sc->dc->docType == 311;
  // An odd number of mirrorings, the shape's and the inherited ones together, reverses the sense
  // of the rotation. This has to be worked out before a group replaces the inherited flips with
  // its own below.
  if (!pml && ((h + v + sc->hflip + sc->vflip) & 1)) rotation = -rotation;
  int32_t enclosing = sc->rotation;
  int enclosingDiffer = sc->hflip != sc->vflip;
  // A group stores its own flips here for drawGroup to hand to the children.
  if (group) {
    sc->hflip = h;
    sc->vflip = v;
    enclosingDiffer = h != v;
  }
  if (h || v || rotation != 0) {
    // The box is turned a quarter for rotations nearer to a quarter turn, before the flips and the
    // size are taken from it. Documents of type 311 keep the box as it is.
    if (inQuarterTurn(rotation) && !pml) BoundingBox_rotate90(&sc->box);
    // With an enclosing rotation and unequal flips, a quarter-turned shape is mirrored both ways,
    // whatever its own flips were.
    if (enclosingDiffer && enclosing != 0 && inQuarterTurn(rotation)) h = v = 1;
    if (h) {
      int32_t t = sc->box.x0;
      sc->box.x0 = sc->box.x1;
      sc->box.x1 = t;
    }
    if (v) {
      int32_t t = sc->box.y0;
      sc->box.y0 = sc->box.y1;
      sc->box.y1 = t;
    }
  }
  sc->rotation = Pal_saturate32Symmetric((int64_t)sc->rotation + rotation);
  sc->width = Pal_saturate32Symmetric((int64_t)sc->box.x1 - sc->box.x0);
  sc->height = Pal_saturate32Symmetric((int64_t)sc->box.y1 - sc->box.y0);
}

int32_t mapEdge(int32_t c, int32_t s0, int32_t s1, int32_t g0, int32_t g1) {
  if (s1 == s0) return g0;
  // A linear map from the group's coordinate space to its box: 50 in 0..200 lands on 1500 in
  // 1000..3000. In a flipped group the target edges are swapped, so the same 50 lands on 2500 in
  // 3000..1000 and the child is mirrored along with the group. A space of no size maps to g0.
  return Pal_saturate32Symmetric(g0 + ((int64_t)c - s0) * ((int64_t)g1 - g0) / ((int64_t)s1 - s0));
}

int drawGroup(ShapeContext *sc) {
  if (sc->depth > MaxGroupDepth) return 0;
  // Starts as an invalid space (x0 above x1), so a group without both position and extent leaves
  // its children's boxes unmapped. It must be read before the loop, because the children reuse
  // this array of values.
  BoundingBox space = {1, 1, 0, 0};
  const Edr_Style_Property *pos = sc->values[Edr_StyleP_Drawing_GroupPos];
  const Edr_Style_Property *ext = sc->values[Edr_StyleP_Drawing_GroupExtent];
  if (pos != nullptr && ext != nullptr && pos->valueCode == Edr_StyleV__PositionedOrigins &&
      ext->valueCode == Edr_StyleV__PositionedOrigins)
    space = BoundingBox{pos->value.i, pos->extra.i, Pal_saturate32Symmetric((int64_t)pos->value.i + ext->value.i),
                        Pal_saturate32Symmetric((int64_t)pos->extra.i + ext->extra.i)};
  int spaceValid = space.x0 <= space.x1 && space.y0 <= space.y1;
  Wasp_Transform turn;
  Wasp_Transform_setId(&turn);
  int rotated = sc->rotation != 0;
  if (rotated) Wasp_Transform_rotate(&turn, sc->rotation);
  // The group's box may have swapped edges from a flip; mapEdge depends on that, while the centre
  // below comes out the same either way.
  BoundingBox g = sc->box;
  int32_t gcx = Pal_saturate32Symmetric(((int64_t)g.x0 + g.x1) / 2),
          gcy = Pal_saturate32Symmetric(((int64_t)g.y0 + g.y1) / 2);
  Layout_Container *groupContainer = getContainerContext(sc, 0)->current;
  int err = 0, n = 0;
  for (Edr_Object *o = Edr_getFirstObjectInGroup(sc->shape); o != nullptr && err == 0; o = Edr_getNextObjectInGroup(o)) {
    if (Edr_getObjectType(o) != Edr_ObjectType_Group) continue;
    int skip = 0;
    err = storePlaceholderText(sc->dc, o, &skip);
    if (err != 0 || skip) continue;
    ShapeContext child = {};
    child.dc = sc->dc;
    // The child shares the group's value array, which Shape_setupStyles fills for the child. It
    // starts from the group's flips and its total rotation.
    child.values = sc->values;
    child.shape = o;
    child.depth = sc->depth + 1;
    child.hflip = sc->hflip;
    child.vflip = sc->vflip;
    child.rotation = sc->rotation;
    Layout_Container *c = nullptr;
    err = shapeContainer_initState(&child, nullptr, groupContainer, nullptr);
    if (err == 0) err = Drawing_newContainer(sc->dc, &c);
    if (err == 0) {
      // Each child gets a nested container under the group's container. Until the insertion
      // succeeds the container belongs to this function, which frees it on failure.
      c->kind = Layout_Container_Nested;
      err = insertContainerAsLastChild(&child, c);
      if (err != 0) Edr_Layout_destroyContainerList(c);
    }
    if (err == 0) err = Shape_setupStyles(&child);
    int client = 0;
    BoundingBox box;
    if (err == 0 && getShapeBox(child.values, &box, &client)) {
      // A child for which getShapeBox sets client keeps its box as given. A child without a box is
      // passed over with no error.
      if (!client && spaceValid) {
        box.x0 = mapEdge(box.x0, space.x0, space.x1, g.x0, g.x1);
        box.x1 = mapEdge(box.x1, space.x0, space.x1, g.x0, g.x1);
        box.y0 = mapEdge(box.y0, space.y0, space.y1, g.y0, g.y1);
        box.y1 = mapEdge(box.y1, space.y0, space.y1, g.y0, g.y1);
      }
      if (rotated) {
        // The child's centre turns with the group about the group's centre.
        // Drawing space grows downwards, so the turn is mirrored.
        int32_t cx = Pal_saturate32Symmetric(((int64_t)box.x0 + box.x1) / 2),
                cy = Pal_saturate32Symmetric(((int64_t)box.y0 + box.y1) / 2);
        // Just the position is changed here: y is negated for the turn and negated back in dy, and
        // both edges move by the same amount, so the box keeps its size. The child's own drawing
        // applies the total rotation about its new centre.
        Point off = {cx - gcx, -(cy - gcy)};
        Point to;
        Wasp_Transform back;
        Wasp_Transform_setId(&back);
        Wasp_Transform_rotate(&back, -sc->rotation);
        Wasp_Transform_transformPoint(&to, off, &back);
        int32_t dx = to.x - off.x, dy = -(to.y - off.y);
        box.x0 += dx;
        box.x1 += dx;
        box.y0 += dy;
        box.y1 += dy;
      }
      child.box = box;
      err = drawShape(&child);
      // Error 4104 from one child does not stop its siblings.
      if (err == 4104) err = 0;
    }
    // Runs for failed children too, since the context was set up before any of the steps that can
    // fail.
    ShapeContext_finalise(&child);
    // The group's own values are needed no more: each child set them up.
    if (++n % 32 == 0) Pal_Thread_allowYield(sc->dc->ctx);
  }
  return err;
}

// Builds the fill description of a gradient fill into the shape's
// KeldaGradient slot (*made set when a temporary property was put there).
int makeGradientFill(ShapeContext *sc, int32_t fillType, const Layout_Colour &fillColour, int *made) {
  *made = 0;
  // The description starts with two colours, the fill colour at position 0 and the back colour at
  // 0x10000; a usable array of shade colours adds stops to it. On success with *made still 0 there
  // was no gradient to build, and drawLeaf goes on without one.
  Edr_Style_Property **v = sc->values;
  Escher_FillDescription d = {};
  d.fillType = fillType;
  d.first.color = Edr_Style_Color{fillColour.r, fillColour.g, fillColour.b, fillColour.a};
  d.shadeType = Drawing_number(v, Edr_StyleP_Drawing_fillShadeType, 0);
  Layout_Colour back;
  if (v[Edr_StyleP_Drawing_fillBackColor] != nullptr)
    setColor(sc, v[Edr_StyleP_Drawing_fillBackColor], 0, &back);
  else
    back = standard(16);
  // The back colour's alpha comes from its own opacity property, replacing the one setColor found;
  // without the property it is 255.
  back.a = (uint8_t)getOpacity(v[Edr_StyleP_Drawing_fillBackOpacity]);
  d.second.color = Edr_Style_Color{back.r, back.g, back.b, back.a};
  d.second.position = 0x10000;
  if (d.shadeType & 8) d.modifier = (uint32_t)Drawing_number(v, Edr_StyleP_Drawing_fillBackColor, 0);
  d.fillColor = (uint32_t)Drawing_number(v, Edr_StyleP_Drawing_fillColor, 0);
  d.fillBackColor = (uint32_t)Drawing_number(v, Edr_StyleP_Drawing_fillBackColor, 0);
  // Both angles are 16.16, so the quotient is a plain count of 45-degree steps: 90 degrees gives
  // 2, and 50 degrees is cut to 1.
  d.angleIndex = Drawing_number(v, Edr_StyleP_Drawing_fillAngle, 0) / Degrees45;
  d.focus = Drawing_number(v, Edr_StyleP_Drawing_fillFocus, 0);
  // The stops of 135 to 270 degrees run backwards along the line of the
  // angle 180 degrees round: the order is decided before the index is cut.
  if (fillType == 10) Escher_setDrawingmlDirection(&d);
  if (fillType == 5 || fillType == 12 || fillType == 13) {
    d.toRight = Drawing_number(v, Edr_StyleP_Drawing_fillToRight, 0);
    d.toBottom = Drawing_number(v, Edr_StyleP_Drawing_fillToBottom, 0);
  }
  const Edr_Style_Property *colours = v[Edr_StyleP_Drawing_fillShadeColors];
  if (v[Edr_StyleP_Drawing_fillShadePreset] != nullptr && colours != nullptr &&
      colours->valueCode == Edr_StyleV__Array) {
    int32_t count = 0, size = 0;
    const uint8_t *a = (const uint8_t *)Edr_Style_getPropertyArray(colours, &count, &size);
    // An array of another entry size, or with none or more than 20 entries, is ignored and the
    // two-colour gradient remains.
    if (a != nullptr && size == 8 && count > 0 && count <= 20) {
      d.stops = (Edr_Style_GradientStop *)Pal_Mem_calloc((size_t)count, sizeof(Edr_Style_GradientStop));
      if (d.stops == nullptr) return 1;
      int dml = isDrawingmlGradientFill(&d);
      for (int32_t i = 0; i < count; i++) {
        const uint8_t *e = a + i * 8;
        // The fourth byte is used as alpha just for a DrawingML gradient; in other gradients the
        // stop is opaque.
        d.stops[i].color = Edr_Style_Color{e[0], e[1], e[2], dml ? e[3] : (uint8_t)255};
        // The position is stored low byte first: the bytes 0, 128, 0, 0 give 32768, halfway along.
        // The last byte is widened to unsigned before the shift, so a high bit does not overflow
        // an int.
        d.stops[i].position = (int32_t)(e[4] | e[5] << 8 | e[6] << 16 | (uint32_t)e[7] << 24);
      }
      d.stopCount = count;
      d.colourCount = dml ? count : count + 1;
    }
  }
  Edr_Style_Gradient *g = nullptr;
  int err = Escher_makeGradient(&d, &g);
  // The stops serve as input to Escher_makeGradient and are released whether it succeeded or not.
  Pal_Mem_free(d.stops);
  if (err != 0 || g == nullptr) return err;
  const Edr_Style_Property *tert = v[Edr_StyleP_Drawing_TertiaryOptions];
  int32_t bits = tert != nullptr && tert->valueCode == Edr_StyleV__Number ? tert->value.i : 0;
  // Bit 21 says that bit 5 is meaningful, so both must be set.
  g->reserved[0] = (bits & 0x200000) && (bits & 0x20) ? 1 : 0;
  Edr_Style_Property *p = (Edr_Style_Property *)Pal_Mem_calloc(1, sizeof(Edr_Style_Property));
  if (p == nullptr) {
    Edr_Style_Gradient_destroy(g);
    return 1;
  }
  Edr_Style_clearProperty(p);
  p->type = Edr_StyleP_KeldaGradient;
  p->valueCode = Edr_StyleV__Gradient;
  p->value.p = g;
  // The slot owns its property, so one that is already there has to be destroyed before the new
  // one takes its place.
  if (v[Edr_StyleP_KeldaGradient] != nullptr) {
    Edr_Style_destroyProperty(v[Edr_StyleP_KeldaGradient]);
    Pal_Mem_free(v[Edr_StyleP_KeldaGradient]);
  }
  v[Edr_StyleP_KeldaGradient] = p;
  *made = 1;
  return 0;
}

// The Office preset types whose outline is nothing.
int drawsNothing(int type) {
  return type == 14 || type == 17 || type == 18 || (type >= 24 && type <= 31) || type == 129 ||
         (type >= 136 && type <= 175) || type > 202 || type < 0;
}

// Finds the geometry, undoes the flips into a transform, merges theme styles, builds the fill and
// line attributes, then hands one or more outlines to displayPath. The attributes and dashes live
// until the last outline is shown and are released before the text is drawn.
int drawLeaf(ShapeContext *sc) {
  Layout_DrawingContext *dc = sc->dc;
  Edr_Style_Property **v = sc->values;
  Shape_ContainerEntry *top = getContainerContext(sc, 0);
  top->current->kind = Layout_Container_Objects;
  // A freeform needs both vertices and segments. It has no definition, so its type below is 0 and
  // it follows the default rules for fill and line.
  int freeform = v[Edr_StyleP_Drawing_pVertices] != nullptr && v[Edr_StyleP_Drawing_pSegmentInfo] != nullptr;
  const Edr_ShapeDefinition *def = nullptr;
  if (!freeform) {
    int32_t name = Edr_getGroupData(sc->shape)->type;
    Ustrdict *dict = dc->doc->dictionary;
    int32_t undefinedKey = dict != nullptr ? Ustrdict_findCharString(dict, "undefined") : 0;
    if (undefinedKey != 0 && name == undefinedKey) {
      Edr_Object *o = sc->shape;
      // A shape of undefined type takes its type from its placeholder's ancestors. The limit of 16
      // steps ends the search even if the parents form a loop; if no type turns up, the shape
      // becomes a rectangle.
      for (int step = 0; step < 16 && name == undefinedKey; step++) {
        Edr_Object *parent = nullptr;
        if (Edr_Drawing_Internal_parentPlaceholder(dc->doc, o, &parent) != 0 || parent == nullptr) break;
        name = Edr_getGroupData(parent)->type;
        o = parent;
      }
      if (name == undefinedKey) {
        // Interned under the layout's read lock: the dictionary only grows.
        name = Ustrdict_addCharString(dict, "rect");
        if (name == 0) return 1;
        int err = Edr_Drawing_shapeTypeAdded(dc->doc);
        if (err != 0) return err;
      }
    }
    int err = Edr_ShapeDefinition_find(dc->doc, name, &def);
    if (err != 0) return err;
    // An unknown type draws nothing at all, its text included.
    if (def == nullptr) return 0;
  }
  int32_t type = def != nullptr ? def->type : 0;
  // Shape transform: flips mirror within the box, then the box's corner.
  Wasp_Transform shapeT;
  Wasp_Transform_setId(&shapeT);
  // A negative width marks a horizontal flip. With x0 = 300, x1 = 100 and width -200, moving by
  // -200 and negating x sends 0..200 to 200..0, and the box becomes 100..300. The translation
  // needs the negative width, so it comes before the sign is changed.
  if (sc->width < 0) {
    Wasp_Transform_translate(&shapeT, sc->width, 0);
    Wasp_Transform_scaleX(&shapeT, -0x10000);
    sc->box.x0 = sc->box.x1;
    sc->width = -sc->width;
    sc->box.x1 = Pal_saturate32Symmetric((int64_t)sc->box.x0 + sc->width);
  }
  if (sc->height < 0) {
    Wasp_Transform_translate(&shapeT, 0, sc->height);
    Wasp_Transform_scaleY(&shapeT, -0x10000);
    sc->box.y0 = sc->box.y1;
    sc->height = -sc->height;
    sc->box.y1 = Pal_saturate32Symmetric((int64_t)sc->box.y0 + sc->height);
  }
  Wasp_Transform_translate(&shapeT, sc->box.x0, sc->box.y0);

  // The theme's fill style fills empty slots, so it has to be merged before any fill property is
  // read.
  if (Drawing_hasNumber(v, Edr_StyleP_Drawing_fillRef))
    applyStyleRef(sc, Drawing_number(v, Edr_StyleP_Drawing_fillRef, 0), Edr_StyleP_Drawing_fillColor);
  int filled = !((type >= 32 && type <= 40) || type == 75 || type == 201);
  int32_t fillBits = Drawing_number(v, Edr_StyleP_Drawing_fNoFillHitTest, 0);
  // Bit 20 says that bit 4 decides: 0x100010 fills the shape, 0x100000 does not. Without bit 20
  // the shape type decides.
  if (fillBits & (1 << 20)) filled = (fillBits >> 4) & 1;
  Renderer_PathStyle fillAttrs = {};
  Layout_Colour fillColour = standard(16);
  int gradientMade = 0;
  int err = 0;
  if (filled) {
    fillAttrs.kind = Renderer_PathStyle_Fill;
    fillAttrs.fillRule = 1;
    int hasType = Drawing_hasNumber(v, Edr_StyleP_Drawing_fillType);
    int32_t fillType = Drawing_number(v, Edr_StyleP_Drawing_fillType, 0);
    // Types 2, 3 and 9 show an image, which displayPath looks up itself. The fill colour property
    // is not used for them, though opacity still applies.
    if (hasType && (fillType == 2 || fillType == 3 || fillType == 9))
      fillColour = standard(17);
    else if (v[Edr_StyleP_Drawing_fillColor] != nullptr)
      setColor(sc, v[Edr_StyleP_Drawing_fillColor], 0, &fillColour);
    if (v[Edr_StyleP_Drawing_fillOpacity] != nullptr) fillColour.a = (uint8_t)getOpacity(v[Edr_StyleP_Drawing_fillOpacity]);
    if (hasType && fillType != 0 && fillType != 2 && fillType != 3 && fillType != 9)
      err = makeGradientFill(sc, fillType, fillColour, &gradientMade);
  }
  const Edr_Style_Property *gp = v[Edr_StyleP_KeldaGradient];
  // The gradient may also come straight from the styles, without makeGradientFill. displayPath
  // turns such a fill with the shape.
  int gradient = gp != nullptr && gp->valueCode == Edr_StyleV__Gradient && gp->value.p != nullptr;

  // Comes after the fill is resolved on purpose: the call may overwrite palette entry 24 with the
  // line's colour, and a fill colour that refers to that entry would then come out wrong.
  if (Drawing_hasNumber(v, Edr_StyleP_Drawing_lnRef))
    applyStyleRef(sc, Drawing_number(v, Edr_StyleP_Drawing_lnRef, 0), Edr_StyleP_Drawing_lineColor);
  int lined = !(type == 75 || type == 201);
  int32_t lineBits = Drawing_number(v, Edr_StyleP_Drawing_fNoLineDrawDash, 0);
  // The same scheme as for the fill, with bit 19 making bit 3 count.
  if (lineBits & (1 << 19)) lined = (lineBits >> 3) & 1;
  Renderer_PathStyle lineAttrs = {};
  Layout_Colour lineColour = standard(1);
  int32_t *dashes = nullptr;
  if (lined) {
    lineAttrs.kind = Renderer_PathStyle_Stroke;
    int32_t w = number2length(v[Edr_StyleP_Drawing_lineWidth], 910);
    int32_t base;
    uint32_t flags = 2; // round join
    // Lines thinner than 228 are drawn at width 0, with a fixed base for their arrow heads. Others
    // use at least 683 for the base: a width of 300 gives 683 + 1365 = 2048, the same as a thin
    // line, and 910 gives 2275.
    if (w < 228) {
      w = 0;
      flags |= 1;
      base = 2048;
    } else {
      base = (w > 683 ? w : 683) + 1365;
    }
    int startCap = capStyle(v, 1), endCap = capStyle(v, 0);
    flags |= (uint32_t)startCap << 3 | (uint32_t)endCap << 5;
    lineAttrs.stroke.flags = flags;
    lineAttrs.stroke.width = w;
    lineAttrs.stroke.mitreLimit = 182000;
    if (startCap == 3) {
      lineAttrs.stroke.triangleLength = scaledLength(base, v[Edr_StyleP_Drawing_lineStartArrowLength]);
      lineAttrs.stroke.triangleHalfBase = scaledLength(base / 2, v[Edr_StyleP_Drawing_lineStartArrowWidth]);
    }
    // One pair of arrow sizes serves both ends, so when both have arrow heads the sizes of the end
    // replace those of the start.
    if (endCap == 3) {
      lineAttrs.stroke.triangleLength = scaledLength(base, v[Edr_StyleP_Drawing_lineEndArrowLength]);
      lineAttrs.stroke.triangleHalfBase = scaledLength(base / 2, v[Edr_StyleP_Drawing_lineEndArrowWidth]);
    }
    int32_t dashing = Drawing_number(v, Edr_StyleP_Drawing_lineDashing, 0);
    // Dashes are built just for lines with a width and without arrowheads. If the pattern cannot
    // be allocated the line is drawn solid.
    if (w != 0 && dashing != 0 && Drawing_number(v, Edr_StyleP_Drawing_lineStartArrowhead, 0) == 0 &&
        Drawing_number(v, Edr_StyleP_Drawing_lineEndArrowhead, 0) == 0) {
      dashes = Escher_makeDashPattern(dashing, Drawing_number(v, Edr_StyleP_Drawing_lineEndCapStyle, 2), w);
      if (dashes == nullptr) Error_setIgnoreErrOom();
      lineAttrs.stroke.dashPattern = dashes;
    }
    if (v[Edr_StyleP_Drawing_lineColor] != nullptr) setColor(sc, v[Edr_StyleP_Drawing_lineColor], 1, &lineColour);
    if (v[Edr_StyleP_Drawing_lineOpacity] != nullptr) lineColour.a = (uint8_t)getOpacity(v[Edr_StyleP_Drawing_lineOpacity]);
  }
  // Taken after the flips were undone, in drawing space where y grows downwards; displayPath
  // negates y when it turns about this point.
  Point centre = {Pal_saturate32Symmetric(((int64_t)sc->box.x0 + sc->box.x1) / 2),
                  Pal_saturate32Symmetric(((int64_t)sc->box.y0 + sc->box.y1) / 2)};
  const Renderer_PathStyle *fa = filled ? &fillAttrs : nullptr;
  const Renderer_PathStyle *la = lined ? &lineAttrs : nullptr;
  if (err == 0 && freeform) {
    int32_t geo[4];
    const int32_t *infoGeo = dc->info != nullptr ? dc->info->geometry : nullptr;
    // The coordinate space of the vertices defaults to 0..21600 both ways; the drawing's defaults
    // replace that, and the shape's own properties replace single edges.
    for (int i = 0; i < 4; i++) geo[i] = infoGeo != nullptr ? infoGeo[i] : (i >= 2 ? 21600 : 0);
    const int32_t ids[4] = {Edr_StyleP_Drawing_geoLeft, Edr_StyleP_Drawing_geoTop, Edr_StyleP_Drawing_geoRight,
                            Edr_StyleP_Drawing_geoBottom};
    for (int i = 0; i < 4; i++)
      if (Drawing_hasNumber(v, ids[i])) geo[i] = Drawing_number(v, ids[i], 0);
    Drawing_PathElement *list = nullptr;
    err = Layout_Drawing_createFreeformPath(sc, v[Edr_StyleP_Drawing_pVertices], v[Edr_StyleP_Drawing_pSegmentInfo], &list);
    Wasp_Transform t;
    Wasp_Transform_setId(&t);
    // Moves the space's corner to 0 and scales it to the shape's size, rounding to nearest: a
    // space 21600 wide on a shape 43200 wide gives 131072, a factor of 2. An empty or reversed
    // space is left unscaled.
    Wasp_Transform_translate(&t, -geo[0], -geo[1]);
    int64_t gw = (int64_t)geo[2] - geo[0], gh = (int64_t)geo[3] - geo[1];
    if (gw > 0)
      Wasp_Transform_scaleX(&t, Pal_saturate32Symmetric(((int64_t)sc->width * 65536 + gw / 2) / gw));
    if (gh > 0)
      Wasp_Transform_scaleY(&t, Pal_saturate32Symmetric(((int64_t)sc->height * 65536 + gh / 2) / gh));
    Wasp_Transform_update(&t, &shapeT);
    for (Drawing_PathElement *e = list; e != nullptr && err == 0; e = e->next) {
      if (e->path == nullptr) continue;
      Wasp_Path *path = e->path;
      // displayPath takes the path, so the element must let go of it before the list is destroyed.
      e->path = nullptr;
      Layout_Colour fc = e->hasFillColour ? e->fillColour : fillColour;
      Layout_Colour lc = e->hasLineColour ? e->lineColour : lineColour;
      const Renderer_PathStyle *f = e->noFill ? nullptr : fa;
      // noLine counts just for an element that may be filled; one with both flags set still gets
      // the line.
      const Renderer_PathStyle *l = (e->noLine && !e->noFill) ? nullptr : la;
      err = displayPath(sc, path, 0, f, &fc, l, &lc, &t, centre, sc->rotation, gradient);
    }
    destroyPathsElement(list);
  } else if (err == 0 && dc->drawingml) {
    // In a DrawingML drawing an outline is made for definitions of type 0; for others just the
    // text box follows.
    if (def != nullptr && def->type == 0)
      err = makeAndDisplayPath(sc, def, fa, &fillColour, la, &lineColour, &shapeT, centre, sc->rotation, gradient);
  } else if (err == 0 && !drawsNothing(type)) {
    Wasp_Path *path = nullptr;
    Escher_ExtraPath *extra = nullptr;
    err = Wasp_Path_create(&path, 0x10000);
    Escher_Adjusts adj = {};
    // The first eight adjust values are read, and bit n of present marks those the shape sets, so
    // that a value of 0 can be told from a missing one.
    for (int n = 0; n < 10 && n < 8; n++) {
      int32_t id = Edr_StyleP_Drawing_adjustValue + n;
      if (Drawing_hasNumber(v, id)) {
        adj.value[n] = Drawing_number(v, id, 0);
        adj.present |= 1u << n;
      }
    }
    // The path is made with a negated height, and t shifts it by the height before the shape's
    // transform is applied.
    if (err == 0) err = Escher_makeAdjustedPath(path, type, sc->width, -sc->height, &adj, &extra);
    Wasp_Transform t;
    Wasp_Transform_setId(&t);
    Wasp_Transform_translate(&t, 0, sc->height);
    Wasp_Transform_update(&t, &shapeT);
    Renderer_PathStyle f = fillAttrs;
    // The fill rule depends on the type, so it is set in a copy of the attributes.
    f.fillRule = type == 23 || type == 57 || type == 99 ? 1 : 0;
    int picture = type == 75 || type == 201;
    if (err == 0) {
      err = displayPath(sc, path, picture, filled ? &f : nullptr, &fillColour, la, &lineColour, &t, centre,
                        sc->rotation, gradient);
    } else {
      Wasp_Path_destroy(path);
    }
    path = nullptr;
    // Extra outlines come in list order after the main one.
    Escher_ExtraPath *reversed = nullptr;
    // The list is turned round in place, so the outline that was last in it is shown first.
    // Afterwards reversed holds all the nodes.
    while (extra != nullptr) {
      Escher_ExtraPath *next = extra->next;
      extra->next = reversed;
      reversed = extra;
      extra = next;
    }
    for (Escher_ExtraPath *e = reversed; e != nullptr && err == 0; e = e->next) {
      Wasp_Path *p = e->path;
      e->path = nullptr;
      if (p == nullptr) continue;
      Layout_Colour fc = fillColour;
      // Kind 0 darkens or lightens the fill by its own factor, kind 1 gets a line and no fill, and
      // other kinds use the shape's fill colour unchanged.
      if (e->kind == 0) {
        Edr_Style_Color c = {fc.r, fc.g, fc.b, fc.a};
        Edr_Style_Color_transform(&c, Edr_Style_CT_LumMod, e->lumMod);
        fc = Layout_Colour{c.r, c.g, c.b, c.a};
      }
      const Renderer_PathStyle *ef = e->kind == 1 ? nullptr : (filled ? &f : nullptr);
      err = displayPath(sc, p, 0, ef, &fc, la, &lineColour, &t, centre, sc->rotation, gradient);
    }
    // Also frees the paths that were not reached because an earlier outline failed.
    Escher_destroyExtraPaths(reversed);
  }
  Pal_Mem_free(dashes);
  // The temporary gradient is removed once the last outline has read it, which leaves the slot
  // empty.
  if (gradientMade) {
    Edr_Style_destroyProperty(v[Edr_StyleP_KeldaGradient]);
    Pal_Mem_free(v[Edr_StyleP_KeldaGradient]);
    v[Edr_StyleP_KeldaGradient] = nullptr;
  }
  // Text comes last, after the shape's outlines, and is left out when one of them failed.
  if (err == 0) err = drawTextBox(sc);
  return err;
}

} // namespace

int drawShape(ShapeContext *sc) {
  if (sc->shape == nullptr || Edr_getObjectType(sc->shape) != Edr_ObjectType_Group) return Error_BadArgument;
  // The kind is settled first because a group hands its flips on to its children. drawGroup comes
  // back here for each child it draws, so nested groups go through the same steps.
  int group = isGroupShape(sc);
  applyFlipsAndRotation(sc, group);
  if (group) return drawGroup(sc);
  return drawLeaf(sc);
}
