// Shape state of the drawing layout: the property-value array, colour
// words, the container stack and the shape's box.
#include <math.h>

#include "libraries/drawing/drawing_layout_internal.h"
#include "libraries/drawing/escher/escher_presets.h"
#include "libraries/drawing/edr_drawing.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/layout/layout_state.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

int32_t Drawing_toInt(double v) { return Escher_fromDouble(v); }

// Each sum is made in 64 bits, since the offset edge may not fit the 32-bit range it is tested
// against. An x1 of 2147483600 with dx 100 gives 2147483700, which is above INT32_MAX, so the
// result is 0.
int Drawing_placedBoxFits(const Edr_Layout_StaticObject *o) {
  const int64_t ends[4] = {(int64_t)o->box.x0 + o->dx, (int64_t)o->box.y0 + o->dy, (int64_t)o->box.x1 + o->dx,
                           (int64_t)o->box.y1 + o->dy};
  for (int64_t v : ends)
    if (v < INT32_MIN || v > INT32_MAX) return 0;
  return 1;
}

// Null covers both an unset slot and an index outside the table, so the readers below need only
// one check. The property still belongs to the array and dies with Shape_clearValues.
const Edr_Style_Property *Layout_Drawing_getProperty(Edr_Style_Property *const *values, int32_t n) {
  if (values == nullptr || n < 0 || n >= Drawing_ValueCount) return nullptr;
  return values[n];
}

int Drawing_hasNumber(Edr_Style_Property *const *values, int32_t n) {
  const Edr_Style_Property *p = Layout_Drawing_getProperty(values, n);
  return p != nullptr && p->valueCode == Edr_StyleV__Number;
}

// The default also replaces a property that is set but holds something other than a plain number.
int32_t Drawing_number(Edr_Style_Property *const *values, int32_t n, int32_t def) {
  const Edr_Style_Property *p = Layout_Drawing_getProperty(values, n);
  if (p == nullptr || p->valueCode != Edr_StyleV__Number) return def;
  return p->value.i;
}

uint16_t Drawing_keyword(Edr_Style_Property *const *values, int32_t n) {
  const Edr_Style_Property *p = Layout_Drawing_getProperty(values, n);
  return p == nullptr ? 0 : p->valueCode;
}

// Plain numbers are scaled by 65536/914400, while values already stored as lengths pass through
// unchanged. 914400 becomes 65536, and 12700 becomes 910 (910.22 rounded).
int32_t number2length(const Edr_Style_Property *p, int32_t def) {
  if (p == nullptr) return def;
  if (p->valueCode == Edr_StyleV__Number) {
    int64_t v = (int64_t)p->value.i * 65536;
    // Integer division truncates toward zero, so the negative case is rounded on its magnitude and
    // negated again. This keeps 12700 and -12700 symmetric at 910 and -910.
    v = v >= 0 ? (v + 457200) / 914400 : -((-v + 457200) / 914400);
    return (int32_t)v;
  }
  if (p->valueCode == Edr_StyleV__Length) return p->value.i;
  return def;
}

double getAdj(Edr_Style_Property *const *values, int32_t n, double def) {
  // n counts from the first adjust slot, so the upper bound is checked after adding that base.
  if (n < 0 || Edr_StyleP_Drawing_adjustValue + n >= Drawing_ValueCount) return def;
  const Edr_Style_Property *p = Layout_Drawing_getProperty(values, Edr_StyleP_Drawing_adjustValue + n);
  if (p == nullptr || p->valueCode != Edr_StyleV__Number) return def;
  return (double)p->value.i;
}

// Without a flag bit the word holds the colour itself, lowest byte first: 0x00332211 gives
// components 0x11, 0x22, 0x33 and alpha 255. With a flag bit the low bits are a palette index, and
// a failed lookup gives opaque black rather than those raw bytes.
void Layout_Drawing_getEdrColour(ShapeContext *sc, int32_t word, Layout_Colour *out) {
  uint32_t w = (uint32_t)word;
  *out = Layout_Colour{(uint8_t)(w & 0xFF), (uint8_t)((w >> 8) & 0xFF), (uint8_t)((w >> 16) & 0xFF), 255};
  const Edr_Style_Palette *pal = sc != nullptr && sc->dc != nullptr ? sc->dc->palette : nullptr;
  int32_t index = -1;
  // This flag is tested first, so it wins when both are set. Its index is a signed byte: a low
  // byte of 0xFF reads as -1 and ends up black, whereas the other flag takes 16 unsigned bits.
  if (w & 0x08000000)
    index = (int8_t)(w & 0xFF);
  else if (w & 0x01000000)
    index = (int32_t)(w & 0xFFFF);
  else
    return;
  // An index outside the palette (or no palette) keeps the default colour.
  if (pal == nullptr || index < 0 || index >= pal->count) {
    *out = Layout_Colour{0, 0, 0, 255};
    return;
  }
  const Edr_Style_Color &c = pal->colors[index];
  *out = Layout_Colour{c.r, c.g, c.b, c.a};
}

/* ---- container stack ---- */

int Drawing_newContainer(Layout_DrawingContext *dc, Layout_Container **out) {
  return Layout_Container_create(out, dc->state->container, nullptr);
}

namespace {

int push(ShapeContext *sc, const Shape_ContainerEntry &e) {
  if (sc->count == sc->capacity) {
    int32_t cap = sc->capacity + 4;
    // The result goes into a separate pointer so that a failed realloc leaves the old stack intact
    // and still owned by the context. A successful one may move the entries, which invalidates
    // pointers obtained earlier from getContainerContext.
    void *grown = Pal_Mem_realloc(sc->stack, (size_t)cap * sizeof(Shape_ContainerEntry));
    if (grown == nullptr) return 1;
    sc->stack = (Shape_ContainerEntry *)grown;
    sc->capacity = cap;
  }
  sc->stack[sc->count++] = e;
  return 0;
}

} // namespace

// Room for four entries is allocated up front, so this first push does not need to grow. Any stack
// pointer already held by the context is overwritten without being freed.
int shapeContainer_initState(ShapeContext *sc, Layout_Container *head, Layout_Container *parent,
                             Layout_Container *current) {
  sc->stack = (Shape_ContainerEntry *)Pal_Mem_malloc(4 * sizeof(Shape_ContainerEntry));
  if (sc->stack == nullptr) return 1;
  sc->capacity = 4;
  sc->count = 0;
  return push(sc, Shape_ContainerEntry{head, parent, current, nullptr});
}

// Offset 0 is the top entry and negative offsets reach down: with three entries, -1 gives index 1.
// Do not keep the pointer across a push.
Shape_ContainerEntry *getContainerContext(ShapeContext *sc, int32_t offset) {
  int32_t i = sc->count - 1 + offset;
  return i >= 0 && i < sc->count ? &sc->stack[i] : nullptr;
}

int insertContainerAsLastChild(ShapeContext *sc, Layout_Container *c) {
  Shape_ContainerEntry *top = getContainerContext(sc, 0);
  if (top == nullptr) return Error_BadArgument;
  // The new entry shares head and parent with the old top, but its last object starts null because
  // objects now go into the new container.
  Shape_ContainerEntry e = {top->head, top->parent, c, nullptr};
  // Pushing comes before linking, so a failed allocation leaves the container chain untouched.
  if (push(sc, e) != 0) return 1;
  if (e.parent == nullptr) {
    // A shape placed directly in a drawing: its parts join the top chain.
    Layout_Container_add(sc->dc->top, c);
  } else if (e.parent->content == nullptr) {
    e.parent->content = c;
  } else {
    Layout_Container_add((Layout_Container *)e.parent->content, c);
  }
  return 0;
}

int insertContainerAheadOf(ShapeContext *sc, Layout_Container *c) {
  Shape_ContainerEntry *top = getContainerContext(sc, 0);
  if (top == nullptr) return Error_BadArgument;
  Shape_ContainerEntry e = {top->head, top->parent, c, nullptr};
  // Read before the push, because growing the stack may leave top dangling.
  Layout_Container *current = top->current;
  Layout_Container *first = e.parent != nullptr ? (Layout_Container *)e.parent->content : sc->dc->top;
  if (push(sc, e) != 0) return 1;
  // The first child has no predecessor to relink, so the parent's content pointer must be moved to
  // the new container instead.
  if (e.parent != nullptr && first == current) {
    e.parent->content = c;
    c->next = current;
    sc->stack[sc->count - 1].head = c;
    return 0;
  }
  // Containers are linked forward only, so the predecessor has to be found by walking from the
  // first one.
  Layout_Container *prev = first;
  while (prev != nullptr && prev->next != current) prev = prev->next;
  if (prev == nullptr) {
    // Not found in the chain: keep it after the current container.
    c->next = current->next;
    current->next = c;
    return 0;
  }
  prev->next = c;
  c->next = current;
  return 0;
}

void popContainer(ShapeContext *sc) {
  // The bottom entry always stays, so code that asks for the top after initialisation still finds
  // one. Popping does not unlink the container from the layout.
  if (sc->count > 1) sc->count--;
}

// Needs an initialised stack, as the top entry is used unchecked. The entry remembers its last
// object, so only the first insertion has to walk the content list.
void insertShapeObject(ShapeContext *sc, Edr_Layout_StaticObject *o) {
  Shape_ContainerEntry *top = getContainerContext(sc, 0);
  o->next = nullptr;
  if (top->last != nullptr) {
    top->last->next = o;
  } else {
    // Walking the address of the link lets an empty list and a populated one be appended to in the
    // same way.
    Edr_Layout_StaticObject **link = (Edr_Layout_StaticObject **)&top->current->content;
    while (*link != nullptr) link = &(*link)->next;
    *link = o;
  }
  top->last = o;
}

/* ---- rules ---- */

void Shape_clearValues(Edr_Style_Property **values) {
  for (int i = 0; i < Drawing_ValueCount; i++) {
    if (values[i] == nullptr) continue;
    // What the property holds is released before the property itself, and the slot is then nulled
    // so that clearing again is harmless.
    Edr_Style_destroyProperty(values[i]);
    Pal_Mem_free(values[i]);
    values[i] = nullptr;
  }
}

// Tells which properties hold a set of flag bits, so that applyRulesHelper may OR two values
// together instead of keeping just the first.
int isBooleanCollection(int32_t t) {
  switch (t) {
  case Edr_StyleP_Drawing_transformProps: case Edr_StyleP_Drawing_fLockAgainstGrouping:
  case Edr_StyleP_Drawing_fFitTextToShape: case Edr_StyleP_Drawing_gtextFStrikethrough:
  case Edr_StyleP_Drawing_pictureActive: case Edr_StyleP_Drawing_fFillOK: case Edr_StyleP_Drawing_fNoFillHitTest:
  case Edr_StyleP_Drawing_fNoLineDrawDash: case Edr_StyleP_Drawing_fshadowObscured:
  case Edr_StyleP_Drawing_fPerspective: case Edr_StyleP_Drawing_3DObjProps: case Edr_StyleP_Drawing_3DStyleProps:
  case Edr_StyleP_Drawing_fBackground: case Edr_StyleP_Drawing_fCalloutLengthSpecified:
  case Edr_StyleP_Drawing_groupShapeProps: case Edr_StyleP_Drawing_relativeTransformProps:
  case Edr_StyleP_Drawing_unknownHTMLProps: case Edr_StyleP_Drawing_diagramProps:
  case Edr_StyleP_Drawing_leftLineProps: case Edr_StyleP_Drawing_topLineProps:
  case Edr_StyleP_Drawing_rightLineProps: case Edr_StyleP_Drawing_bottomLineProps:
  case Edr_StyleP_Drawing_webComponentProps: case Edr_StyleP_Drawing_inkProps:
  case Edr_StyleP_Drawing_signatureLineProps:
    return 1;
  default:
    return 0;
  }
}

namespace {

struct RulesWalk {
  Edr_Style_Property **values;
  int merge;
  int err;
};

// The first value to reach a slot wins. Later ones are dropped, except that flag collections are
// combined when merging: 0x3 followed by 0x10 becomes 0x13.
int applyRulesHelper(Edr_Style_Property *p, int, void *data, int *stop) {
  RulesWalk *w = (RulesWalk *)data;
  int32_t t = p->type;
  if (t < 0 || t >= Drawing_ValueCount) return 0;
  Edr_Style_Property *slot = w->values[t];
  if (slot != nullptr) {
    if (w->merge && isBooleanCollection(t) && slot->valueCode == Edr_StyleV__Number &&
        p->valueCode == Edr_StyleV__Number)
      slot->value.i |= p->value.i;
    return 0;
  }
  Edr_Style_Property *copy = (Edr_Style_Property *)Pal_Mem_calloc(1, sizeof(Edr_Style_Property));
  if (copy == nullptr || Edr_Style_copyProperty(copy, p) != 0) {
    Pal_Mem_free(copy);
    w->err = 1;
    *stop = 1;
    return 1;
  }
  // The array owns this copy, so it does not depend on the rule's property and is freed by
  // Shape_clearValues.
  w->values[t] = copy;
  return 0;
}

int walkRules(Edr_Style_Property **values, Edr_Object *object, int merge) {
  if (object == nullptr || Edr_getObjectType(object) != Edr_ObjectType_Group) return 0;
  Edr_GroupOptional *opt = Edr_getGroupData(object)->optional;
  if (opt == nullptr) return 0;
  RulesWalk w = {values, merge, 0};
  // Order is precedence here: because filled slots are kept, attributeRule beats attrStyleRule,
  // which beats inlineStyleRule.
  Edr_StyleRule *rules[3] = {opt->attributeRule, opt->attrStyleRule, opt->inlineStyleRule};
  for (Edr_StyleRule *r : rules) {
    if (r == nullptr) continue;
    Edr_StyleRule_foreachProperty(r, applyRulesHelper, &w);
    // Failure travels through the walk record, as the return value of the iteration is not looked
    // at.
    if (w.err != 0) return w.err;
  }
  return 0;
}

} // namespace

namespace {

// The object's own hspMaster property (first of its three rules), or null.
const Edr_Style_Property *ownMaster(Edr_Object *object) {
  if (object == nullptr || Edr_getObjectType(object) != Edr_ObjectType_Group) return nullptr;
  Edr_GroupOptional *opt = Edr_getGroupData(object)->optional;
  if (opt == nullptr) return nullptr;
  Edr_StyleRule *rules[3] = {opt->attributeRule, opt->attrStyleRule, opt->inlineStyleRule};
  for (Edr_StyleRule *r : rules) {
    const Edr_Style_Property *p = r != nullptr ? Edr_StyleRule_getProperty(r, Edr_StyleP_Drawing_hspMaster) : nullptr;
    if (p != nullptr) return p;
  }
  return nullptr;
}

} // namespace

// The merge argument governs only the object's own rules; masters are always walked with merging
// on.
int applyRules(Edr_Style_Property **values, Layout_DrawingContext *dc, Edr_Object *object, int merge) {
  int err = walkRules(values, object, merge);
  if (err != 0) return err;
  // Inherited shapes: own values win, collections accumulate. The chain
  // stops after 16 steps or when it comes back to a shape already met.
  Edr_Object *seen[17];
  int seenCount = 0;
  seen[seenCount++] = object;
  Edr_Object *current = object;
  // Only the first link is read from the array. That slot keeps its first value, so later links
  // come from ownMaster on each shape reached.
  const Edr_Style_Property *m = values[Edr_StyleP_Drawing_hspMaster];
  for (int step = 0; step < 16 && m != nullptr; step++) {
    Edr_Object *next = nullptr;
    if (m->valueCode == Edr_StyleV__Number) {
      next = Edr_Drawing_findShapeInternal(dc->doc, (uint32_t)m->value.i);
    } else if (m->valueCode == Edr_StyleV_Inherit) {
      if (Edr_Drawing_Internal_parentPlaceholder(dc->doc, current, &next) != 0) break;
    }
    if (next == nullptr) break;
    for (int i = 0; i < seenCount; i++)
      if (seen[i] == next) next = nullptr;
    if (next == nullptr) break;
    seen[seenCount++] = next;
    // A failure in a master just ends the walk: the values gathered so far stay and the result is
    // still 0, unlike a failure in the object's own rules.
    if (walkRules(values, next, 1) != 0) {
      Error_setIgnoreErrOom();
      break;
    }
    m = ownMaster(next);
    current = next;
  }
  return 0;
}

int Shape_setupStyles(ShapeContext *sc) {
  // Old values must go first, since filled slots would otherwise block the new ones.
  Shape_clearValues(sc->values);
  return applyRules(sc->values, sc->dc, sc->shape, 0);
}

void ShapeContext_finalise(ShapeContext *sc) {
  Shape_clearValues(sc->values);
  Pal_Mem_free(sc->stack);
  sc->stack = nullptr;
  sc->count = sc->capacity = 0;
}

// Tries the child anchor, then the client anchor. The outputs are written only on success, and a
// box of zero width or height is accepted.
int getShapeBox(Edr_Style_Property *const *values, BoundingBox *box, int *client) {
  // The box starts inverted so that absent anchors fail the test below. A position of (10, 20)
  // without a size also fails, as x1 stays 0.
  BoundingBox b = {1, 1, 0, 0};
  auto read = [&](int32_t posId, int32_t sizeId) {
    const Edr_Style_Property *pos = Layout_Drawing_getProperty(values, posId);
    if (pos != nullptr && pos->valueCode == Edr_StyleV__PositionedOrigins) {
      b.x0 = pos->value.i;
      b.y0 = pos->extra.i;
    }
    const Edr_Style_Property *size = Layout_Drawing_getProperty(values, sizeId);
    if (size != nullptr && size->valueCode == Edr_StyleV__PositionedOrigins) {
      b.x1 = (int32_t)((int64_t)b.x0 + size->value.i);
      b.y1 = (int32_t)((int64_t)b.y0 + size->extra.i);
    }
  };
  read(Edr_StyleP_Drawing_ChildAnchorPos, Edr_StyleP_Drawing_ChildAnchorSize);
  int isClient = 0;
  if (b.x0 > b.x1 || b.y0 > b.y1) {
    // Reset so that half-read child values cannot mix with the client anchor.
    b = BoundingBox{1, 1, 0, 0};
    read(Edr_StyleP_Drawing_ClientAnchorPos, Edr_StyleP_Drawing_ClientAnchorSize);
    isClient = 1;
  }
  if (b.x0 > b.x1 || b.y0 > b.y1) return 0;
  *box = b;
  if (client != nullptr) *client = isClient;
  return 1;
}
