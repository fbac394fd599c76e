// The DrawingML drawing builder; see drawingml_escher.h.
#include "libraries/drawingml/drawingml_escher.h"

#include <string.h>

#include "libraries/drawingml/drawingml.h"
#include "libraries/drawingml/drawingml_autoshape.h"
#include "libraries/edr/edr.h"
#include "libraries/files/url.h"
#include "libraries/images/image.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/drawing/escher/escher_emit.h"
#include "libraries/drawing/escher/escher_gradient.h"
#include "libraries/drawing/escher/escher_metadata.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"

namespace {

// A record gets its property set on first use, so one that is never given a property has none.
// Null means the allocation failed.
Escher_Properties *propsOf(Escher_Shape *s) {
  if (s->properties == nullptr) s->properties = Escher_Properties_allocate(32);
  return s->properties;
}

// The entry of id in the last record's set, created empty (sorted by id)
// or emptied of its old value.
Escher_Property *slot(Drawingml_EscherDrawing *d, uint32_t id) {
  Escher_Shape *s = Drawingml_Escher_lastShape(d);
  if (s == nullptr) return nullptr;
  Escher_Properties *set = propsOf(s);
  if (set == nullptr) return nullptr;
  uint32_t i = 0;
  while (i < set->count && set->entries[i].id < id) i++;
  if (i < set->count && set->entries[i].id == id) {
    // The old value is released and the whole entry zeroed, so neither its type nor its flags
    // carry over to the new value. Callers must therefore finish reading the old value, and make
    // the allocations they can, before asking for the slot.
    Escher_Properties_destroyValue(&set->entries[i]);
    memset(&set->entries[i], 0, sizeof set->entries[i]);
    set->entries[i].id = id;
    return &set->entries[i];
  }
  // A full set doubles its room, starting at 32. If the reallocation fails, the old entries are
  // untouched and still belong to the set.
  if (set->count == set->capacity) {
    uint32_t capacity = set->capacity == 0 ? 32 : set->capacity * 2;
    Escher_Property *grown = (Escher_Property *)Pal_Mem_realloc(set->entries, capacity * sizeof(Escher_Property));
    if (grown == nullptr) return nullptr;
    set->entries = grown;
    set->capacity = capacity;
  }
  // Opens a gap at i so that the ids stay ascending: with five entries and i at 2, the last three
  // move up by one. Pointers to entries handed out earlier may now be stale or point at a
  // neighbour.
  memmove(set->entries + i + 1, set->entries + i, (set->count - i) * sizeof(Escher_Property));
  set->count++;
  memset(&set->entries[i], 0, sizeof set->entries[i]);
  set->entries[i].id = id;
  return &set->entries[i];
}

// Appends one element to the array property id (created with elementSize).
void *appendElement(Drawingml_EscherDrawing *d, uint32_t id, uint32_t elementSize, uint32_t *count) {
  // An array with the same element size is extended; a property of another type or size is
  // replaced by a new empty array.
  Escher_Property *p = Drawingml_Escher_getShapeProperty(d, id);
  if (p == nullptr || p->type != Escher_PropType_Array || p->value.array == nullptr ||
      p->value.array->elementSize != elementSize) {
    p = slot(d, id);
    if (p == nullptr) return nullptr;
    Escher_PropArray *a = (Escher_PropArray *)Pal_Mem_calloc(1, sizeof(Escher_PropArray));
    if (a == nullptr) return nullptr;
    a->elementSize = elementSize;
    // Four-byte vertices are marked with -16 in storedSize, while elementSize keeps the real width
    // that the indexing here uses.
    a->storedSize = id == Drawingml_Prop_pVertices && elementSize == 4 ? -16 : (int32_t)elementSize;
    p->type = Escher_PropType_Array;
    p->flags = Escher_PropFlag_Blip | Escher_PropFlag_Complex;
    p->value.array = a;
  }
  Escher_PropArray *a = p->value.array;
  // Keeps the count, and the byte size computed from it, well inside their ranges.
  if (a->count >= 0x1000000) return nullptr;
  // Header and elements share one block, so growing may move both. The property must be given the
  // new address, and element pointers returned before are no longer valid.
  Escher_PropArray *grown =
      (Escher_PropArray *)Pal_Mem_realloc(a, sizeof(Escher_PropArray) + (size_t)(a->count + 1) * elementSize);
  if (grown == nullptr) return nullptr;
  p->value.array = grown;
  grown->count++;
  grown->allocated = grown->count;
  if (count != nullptr) *count = grown->count;
  // The elements start right after the header. The new one is not zeroed, so the caller has to
  // write all of its bytes.
  return (unsigned char *)(grown + 1) + (size_t)(grown->count - 1) * elementSize;
}

// Path commands are kept run-length coded, two bytes per entry, a repeat count and then the type.
// Three lineTo calls in a row leave one entry, 3 and 0.
int segment(Drawingml_EscherDrawing *d, uint8_t type) {
  Escher_Property *p = Drawingml_Escher_getShapeProperty(d, Drawingml_Prop_pSegmentInfo);
  if (p != nullptr && p->type == Escher_PropType_Array && p->value.array != nullptr && p->value.array->count > 0 &&
      p->value.array->elementSize == 2) {
    unsigned char *last = (unsigned char *)(p->value.array + 1) + (size_t)(p->value.array->count - 1) * 2;
    // A count byte holds at most 255, so the 256th repeat starts a new entry.
    if (last[1] == type && last[0] < 255) {
      last[0]++;
      return 1;
    }
  }
  unsigned char *e = (unsigned char *)appendElement(d, Drawingml_Prop_pSegmentInfo, 2, nullptr);
  if (e == nullptr) return 0;
  e[0] = 1, e[1] = type;
  return 1;
}

// Scales a path coordinate to a grid of 21600 units: 50 in a path 200 wide gives 5400. Points
// outside the path are held to 0 to 65535, so they may lie beyond 21600 but not below 0. A path
// with no extent on an axis puts every point at 0.
uint16_t vertex(int64_t v, int64_t origin, int64_t extent) {
  if (extent == 0) return 0;
  int64_t q = (v - origin) * 21600 / extent;
  return (uint16_t)(q < 0 ? 0 : q > 0xFFFF ? 0xFFFF : q);
}

int point(Drawingml_EscherDrawing *d, int32_t x, int32_t y) {
  unsigned char *e = (unsigned char *)appendElement(d, Drawingml_Prop_pVertices, 4, nullptr);
  if (e == nullptr) return 0;
  // The scale is applied as the point is added, so Drawingml_Escher_FreeForm_setGeometry must run
  // before the first point.
  uint16_t vx = vertex(x, 0, d->pathWidth), vy = vertex(y, 0, d->pathHeight);
  // Written as low byte, then high byte, x before y, whatever the byte order of the machine: 5400
  // is 0x1518 and is stored as 0x18, 0x15.
  e[0] = (unsigned char)vx, e[1] = (unsigned char)(vx >> 8), e[2] = (unsigned char)vy, e[3] = (unsigned char)(vy >> 8);
  return 1;
}

// The group record enclosing the last record, or null.
Escher_Shape *enclosingGroup(Drawingml_EscherDrawing *d) {
  if (d == nullptr || d->drawing == nullptr || d->drawing->shapeCount == 0) return nullptr;
  Escher_Shape *last = &d->drawing->shapes[d->drawing->shapeCount - 1];
  // Walks back from the record before the last one to the nearest group one level up. This works
  // because a group record takes its depth before its frame is pushed, so its children are one
  // deeper.
  for (uint32_t i = d->drawing->shapeCount - 1; i-- > 0;) {
    Escher_Shape *s = &d->drawing->shapes[i];
    if ((s->flags & Escher_ShapeFlag_Group) && s->groupDepth == last->groupDepth - 1) return s;
  }
  return nullptr;
}

// Frees what the records own and zeroes them, so that no freed pointer is left in the array. The
// drawing itself, its pictures and the open group frames stay, which lets the same drawing build
// another shape after an emit.
void clearRecords(Drawingml_EscherDrawing *d) {
  Escher_Drawing *dr = d->drawing;
  for (uint32_t i = dr->shapeCount; i-- > 0;) {
    Escher_Shape *s = &dr->shapes[i];
    Escher_Properties_destroy(s->properties);
    Pal_Mem_free(s->clientTextbox.data);
    Pal_Mem_free(s->clientData.data);
    Pal_Mem_free(s->clientAnchor.data);
    Pal_Mem_free(s->tertiary.data);
    Pal_Mem_free(s->tertiaryPairs);
    memset(s, 0, sizeof *s);
  }
  dr->shapeCount = 0;
}

int noClientData(void *, Escher_ClientSlot *) { return 0; }

int setFillTo(Drawingml_EscherDrawing *d, int32_t b, int32_t t, int32_t l, int32_t r) {
  uint32_t toBottom, toRight;
  // The inset edges are in thousandths of a percent. All four at 50000 put the gradient's focus at
  // the centre, 0x8000 being one half in 16.16.
  if (b == 50000 && t == 50000 && l == 50000 && r == 50000) {
    toBottom = toRight = 0x8000;
  } else {
    // In every other case each axis snaps to one end: t at 100000 gives 0x10000, the far edge,
    // while b at 30000 with t at 70000 gives 0. Values in between are not interpolated.
    toBottom = b <= 0 || t > 99999 ? 0x10000 : 0;
    toRight = l > 99999 || r <= 0 ? 0x10000 : 0;
  }
  return Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_fillToBottom, toBottom) &&
         Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_fillToRight, toRight);
}

} // namespace

// Returns a / b in 16.16, rounded to nearest and held to the 32-bit range; a zero divisor gives 0.
// For example 457200 over 914400 gives 32768.
int32_t Drawingml_fixDiv(int64_t a, int64_t b) {
  if (b == 0) return 0;
  bool negative = (a < 0) != (b < 0);
  // Adding one before negating and one after keeps the smallest 64-bit value from overflowing.
  uint64_t A = a < 0 ? (uint64_t)(-(a + 1)) + 1 : (uint64_t)a, B = b < 0 ? (uint64_t)(-(b + 1)) + 1 : (uint64_t)b;
  // Below this limit A * 65536 stays under 2^63, and adding B / 2, at most 2^62, still fits in 64
  // bits. A larger A saturates whatever b is.
  if (A > (UINT64_MAX >> 17)) return negative ? INT32_MIN : INT32_MAX;
  uint64_t q = (A * 65536 + B / 2) / B;
  if (q > (uint64_t)INT32_MAX) return negative ? INT32_MIN : INT32_MAX;
  return negative ? -(int32_t)q : (int32_t)q;
}

// Returns 1 with a new empty drawing, or 0 with out set to null. The context is borrowed and may
// be null, in which case the emitter gets no context or document.
int Drawingml_Escher_createDrawing(Drawingml_EscherDrawing **out, Ooxml_Context *ooxml) {
  if (out == nullptr) return 0;
  *out = nullptr;
  Drawingml_EscherDrawing *d = (Drawingml_EscherDrawing *)Pal_Mem_calloc(1, sizeof *d);
  if (d == nullptr) return 0;
  d->drawing = (Escher_Drawing *)Pal_Mem_calloc(1, sizeof(Escher_Drawing));
  if (d->drawing == nullptr) {
    Pal_Mem_free(d);
    return 0;
  }
  d->ooxml = ooxml;
  d->escher.context = ooxml != nullptr ? ooxml->context : nullptr;
  d->escher.doc = ooxml != nullptr ? ooxml->document : nullptr;
  // Both streams are set to none, as records, pictures and text here come from memory.
  Escher_stream_none(&d->escher.main);
  Escher_stream_none(&d->escher.delay);
  d->escher.shapeCallback = DrawingML_AutoShape_text;
  d->escher.clientDataCallback = noClientData;
  // The emitter's callbacks get the drawing back through this pointer, so the structure must stay
  // at this address for as long as it lives.
  d->escher.user = d;
  d->escher.drawingml = 1;
  Edr_Style_clearProperty(&d->escher.scratch);
  *out = d;
  return 1;
}

void Drawingml_Escher_destroyDrawing(Drawingml_EscherDrawing **drawing) {
  if (drawing == nullptr || *drawing == nullptr) return;
  Drawingml_EscherDrawing *d = *drawing;
  while (d->groupCount > 0) Drawingml_Escher_closeGroup(d);
  // The contents of the records are freed and zeroed before the drawing that holds them is
  // destroyed.
  if (d->drawing != nullptr) clearRecords(d);
  Escher_Drawing_destroy(d->drawing);
  for (uint32_t i = d->escher.blipCount; i-- > 0;) {
    Escher_Blip *b = &d->escher.blips[i];
    // A picture holds a decoded image, raw bytes, or both, and the drawing owns either.
    if (b->image != nullptr) Image_destroy(b->image);
    Pal_Mem_free(b->data);
  }
  Pal_Mem_free(d->escher.blips);
  for (uint32_t i = 0; i < d->urlCount; i++) Pal_Mem_free(d->urls[i]);
  Pal_Mem_free(d->urls);
  Pal_Mem_free(d);
  *drawing = nullptr;
}

// The setters of this builder work on this record, so a record must be added before its type,
// properties, position or text are set. With no record they fail or do nothing.
Escher_Shape *Drawingml_Escher_lastShape(Drawingml_EscherDrawing *d) {
  if (d == nullptr || d->drawing == nullptr || d->drawing->shapeCount == 0) return nullptr;
  return &d->drawing->shapes[d->drawing->shapeCount - 1];
}

int Drawingml_Escher_addShape(Drawingml_EscherDrawing *d) {
  if (d == nullptr || d->drawing == nullptr) return 0;
  Escher_Shape *s = Escher_Drawing_addShape(d->drawing);
  if (s == nullptr) return 0;
  // The depth is the number of groups open now; enclosingGroup uses it to find the parent.
  s->groupDepth = d->groupCount;
  return 1;
}

int Drawingml_Escher_addShapeProperty(Drawingml_EscherDrawing *d, uint32_t id, uint32_t value) {
  Escher_Property *p = slot(d, id);
  if (p == nullptr) return 0;
  p->type = Escher_PropType_Number;
  // A pib value is a one-based number into the picture table, and the flag marks it as such.
  p->flags = id == Drawingml_Prop_pib ? Escher_PropFlag_Blip : 0;
  p->value.number = value;
  return 1;
}

// Moves the value into the record: on success property is cleared and the record owns what it
// held. On failure property is unchanged and the caller still has to destroy it.
int Drawingml_Escher_addShapeColor(Drawingml_EscherDrawing *d, uint32_t id, Edr_Style_Property *property) {
  if (property == nullptr) return 0;
  // Allocated before the slot is taken, since slot discards the old colour and a later failure
  // would lose it.
  Edr_Style_Property *copy = (Edr_Style_Property *)Pal_Mem_malloc(sizeof *copy);
  if (copy == nullptr) return 0;
  Escher_Property *p = slot(d, id);
  if (p == nullptr) {
    Pal_Mem_free(copy);
    return 0;
  }
  *copy = *property;
  // Cleared, not destroyed: the copy now holds the same pointers, and destroying would free them
  // under the record.
  Edr_Style_clearProperty(property);
  p->type = Escher_PropType_EdrProperty;
  p->flags = Escher_PropFlag_Complex;
  p->value.edr = copy;
  return 1;
}

Escher_Property *Drawingml_Escher_getShapeProperty(Drawingml_EscherDrawing *d, uint32_t id) {
  Escher_Shape *s = Drawingml_Escher_lastShape(d);
  return s != nullptr ? Escher_Properties_findProp(id, s->properties) : nullptr;
}

void Drawingml_Escher_setShapeType(Drawingml_EscherDrawing *d, int32_t type) {
  Escher_Shape *s = Drawingml_Escher_lastShape(d);
  if (s != nullptr) s->shapeType = (uint32_t)type;
}

int Drawingml_Escher_setShapeAdjustment(Drawingml_EscherDrawing *d, const char *name, int32_t value) {
  Escher_Shape *s = Drawingml_Escher_lastShape(d);
  if (s == nullptr) return 0;
  // A custom shape has no named adjustments to look up, so the value is ignored and the call
  // succeeds. The shape type must already be set, because the same name can map to different ids
  // for different types.
  if (s->shapeType == Drawingml_ShapeType_Custom) return 1;
  int id = Escher_Metadata_name2propId((int)s->shapeType, name);
  // An id above 1990 is not stored, and this does not count as a failure.
  if (id > 1990) return 1;
  return Drawingml_Escher_addShapeProperty(d, (uint32_t)id, (uint32_t)value);
}

int Drawingml_Escher_setShapeTransformation(Drawingml_EscherDrawing *d, int flipV, int flipH) {
  Escher_Shape *s = Drawingml_Escher_lastShape(d);
  if (s == nullptr) return 0;
  // Both flip flags are replaced, so calling with zeros removes flips set before. Note the
  // argument order, vertical first.
  s->flags = (uint16_t)((s->flags & ~(Escher_ShapeFlag_FlipH | Escher_ShapeFlag_FlipV)) |
                        (flipH ? Escher_ShapeFlag_FlipH : 0) | (flipV ? Escher_ShapeFlag_FlipV : 0));
  Escher_Property *rot = Drawingml_Escher_getShapeProperty(d, Drawingml_Prop_rotation);
  if (rot != nullptr && (flipH || flipV)) {
    // 0x1680000 is 360 degrees in 16.16. One flip reverses the sense of the turn, so 30 degrees
    // becomes 330; two flips keep it, and 30 becomes -330, the same direction. The rotation must
    // be stored before this call, and a second call would change it again.
    int32_t r = (int32_t)rot->value.number;
    rot->value.number = (uint32_t)(flipH && flipV ? r - 0x1680000 : 0x1680000 - r);
  }
  return 1;
}

void Drawingml_Escher_setShapePosition(Drawingml_EscherDrawing *d, int64_t x, int64_t y, int64_t cx, int64_t cy) {
  Escher_Shape *s = Drawingml_Escher_lastShape(d);
  if (s == nullptr) return;
  // Outside a group, EMU (914400 to the inch) become inches in 16.16. Inside one, the box is a
  // fraction of the innermost group's frame, 65536 being its full width or height.
  if (d->groupCount == 0) {
    s->x = Drawingml_fixDiv(x, 914400), s->y = Drawingml_fixDiv(y, 914400);
    s->width = Drawingml_fixDiv(cx, 914400), s->height = Drawingml_fixDiv(cy, 914400);
    return;
  }
  const Drawingml_GroupFrame *g = &d->groups[d->groupCount - 1];
  Escher_Property *rot = Drawingml_Escher_getShapeProperty(d, Drawingml_Prop_rotation);
  bool swap = false;
  if (rot != nullptr) {
    int64_t r = (int32_t)rot->value.number;
    // Counts whole steps of 45 degrees. Steps 1, 2, 5, 6, 9 and 10 are the angles nearer to a
    // quarter turn than to upright, such as 45 up to 135 degrees. The rotation therefore has to be
    // set before the position.
    int64_t steps = (r < 0 ? -r : r) / (45 * 65536);
    swap = steps == 1 || steps == 2 || steps == 5 || steps == 6 || steps == 9 || steps == 10;
  }
  if (swap) {
    // Width and height change places around the same centre. A box of 400 by 200 at 0, 0 in a
    // frame of 800 by 800 gets x 8192, y -8192, width 16384 and height 32768.
    s->x = Drawingml_fixDiv(x + cx / 2 - g->x - cy / 2, g->cx);
    s->y = Drawingml_fixDiv(y + cy / 2 - g->y - cx / 2, g->cy);
    s->width = Drawingml_fixDiv(cy, g->cx), s->height = Drawingml_fixDiv(cx, g->cy);
  } else {
    s->x = Drawingml_fixDiv(x - g->x, g->cx), s->y = Drawingml_fixDiv(y - g->y, g->cy);
    s->width = Drawingml_fixDiv(cx, g->cx), s->height = Drawingml_fixDiv(cy, g->cy);
  }
}

// Turns the last record into a group and makes the given frame the one its children are measured
// against. The group's own position must be set before, or it would be measured against its own
// frame. After a 0 no frame was pushed, so there is none to close.
int Drawingml_Escher_setGroupDimension(Drawingml_EscherDrawing *d, int32_t x, int32_t y, int32_t cx, int32_t cy) {
  Escher_Shape *s = Drawingml_Escher_lastShape(d);
  if (s == nullptr || d->groupCount >= Drawingml_MaxGroupDepth) return 0;
  s->flags |= Escher_ShapeFlag_Group;
  s->shapeType = Drawingml_ShapeType_Custom;
  d->groups[d->groupCount++] = {x, y, cx, cy};
  return 1;
}

void Drawingml_Escher_closeGroup(Drawingml_EscherDrawing *d) {
  if (d == nullptr || d->groupCount == 0) return;
  d->groupCount--;
  // Closing a group also clears the horizontal flip of the first record, the flag that
  // Drawingml_Escher_adjustGroupShapePosition tests.
  if (d->drawing != nullptr && d->drawing->shapeCount > 0) d->drawing->shapes[0].flags &= (uint16_t)~Escher_ShapeFlag_FlipH;
}

void Drawingml_Escher_adjustGroupShapePosition(Drawingml_EscherDrawing *d) {
  Escher_Shape *s = Drawingml_Escher_lastShape(d);
  if (s == nullptr) return;
  const Escher_Shape *first = &d->drawing->shapes[0];
  // Applies only when the first record is a horizontally flipped group and the last record is not
  // that group itself.
  if (first == s || !(first->flags & Escher_ShapeFlag_Group) || !(first->flags & Escher_ShapeFlag_FlipH)) return;
  // Mirrors the box inside the group, whose full width is 0x10000: x 0 with width 16384 moves to
  // 49152. The position must already be a fraction of the group, so this follows
  // Drawingml_Escher_setShapePosition.
  s->x = Pal_saturate32((int64_t)0x10000 - s->width - s->x);
  s->flags |= Escher_ShapeFlag_FlipH;
}

void Drawingml_setGraphicFramePosition(Drawingml_EscherDrawing *d, int64_t x, int64_t y, int64_t cx, int64_t cy,
                                       int32_t box[4]) {
  Escher_Shape *g = enclosingGroup(d);
  Escher_Shape *s = Drawingml_Escher_lastShape(d);
  // Without an enclosing group, a record, an open frame or a box to fill, nothing is changed, and
  // box keeps what the caller put there.
  if (g == nullptr || s == nullptr || d->groupCount == 0 || box == nullptr) return;
  const Drawingml_GroupFrame *f = &d->groups[d->groupCount - 1];
  // Offsets from the group's at the ends of the 64-bit range are held there.
  int64_t dx = 0, dy = 0;
  if (__builtin_sub_overflow(x, f->x, &dx)) dx = x < 0 ? INT64_MIN : INT64_MAX;
  if (__builtin_sub_overflow(y, f->y, &dy)) dy = y < 0 ? INT64_MIN : INT64_MAX;
  s->x = Drawingml_fixDiv(dx, f->cx), s->y = Drawingml_fixDiv(dy, f->cy);
  s->width = Drawingml_fixDiv(cx, f->cx), s->height = Drawingml_fixDiv(cy, f->cy);
  // The frame's fractions are scaled by the group's box to give edges in the group's own units.
  // With the group at 65536, 131072 wide, and s->x at 32768, left is 131072.
  int64_t left = g->x + (int64_t)s->x * g->width / 65536, top = g->y + (int64_t)s->y * g->height / 65536;
  box[0] = Pal_saturate32(left);
  box[1] = Pal_saturate32(top);
  box[2] = Pal_saturate32(left + (int64_t)s->width * g->width / 65536);
  box[3] = Pal_saturate32(top + (int64_t)s->height * g->height / 65536);
}

// Hangs a small block describing the text on the record; nothing is laid out here. The body and
// the theme are borrowed and must outlive the record, as freeing the block does not free them.
int Drawingml_Escher_setShapeText(Drawingml_EscherDrawing *d, Drawingml_Theme *theme, int32_t page, NodeMngr_Node *body,
                                  int32_t styleName, int32_t secondStyleName, int32_t thirdStyleName) {
  Escher_Shape *s = Drawingml_Escher_lastShape(d);
  if (s == nullptr) return Drawingml_Error_BadArgument;
  Drawingml_ShapeText *t = (Drawingml_ShapeText *)Pal_Mem_calloc(1, sizeof *t);
  if (t == nullptr) return Error_OutOfMemory;
  t->kind = Drawingml_ShapeText_Kind;
  t->body = body, t->page = page, t->theme = theme;
  t->styleName = styleName, t->secondStyleName = secondStyleName, t->thirdStyleName = thirdStyleName;
  // The old block goes only after the new one has been allocated, so running out of memory keeps
  // the earlier text.
  Pal_Mem_free(s->clientTextbox.data);
  s->clientTextbox.data = (unsigned char *)t;
  s->clientTextbox.length = sizeof *t;
  return 0;
}

int Drawingml_Escher_setBlipFill(Drawingml_EscherDrawing *d, const Url *url) {
  if (Drawingml_Escher_lastShape(d) == nullptr || url == nullptr) return 0;
  // A shape that already has a picture keeps it, and the call succeeds.
  if (Drawingml_Escher_getShapeProperty(d, Drawingml_Prop_pib) != nullptr) return 1;
  uint16_t *text = Url_toString(url, Url_All);
  if (text == nullptr) return 0;
  // A picture used before is not read again. Entry i of urls belongs to entry i of the picture
  // table, so the two must grow together; the stored number is one-based, i + 1.
  for (uint32_t i = 0; i < d->urlCount; i++)
    if (ustrcasecmp(d->urls[i], text) == 0) {
      Pal_Mem_free(text);
      return Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_pib, i + 1);
    }
  int kind = 0;
  Image_Handle *image = nullptr;
  unsigned char *data = nullptr;
  uint32_t size = 0;
  int err = Drawingml_readBlip(d->escher.context, url, &kind, &image, &data, &size);
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  Escher_Blip *grown = nullptr;
  uint16_t **urls = nullptr;
  if (err == 0 && (image != nullptr || data != nullptr)) {
    // The arrays are grown before either count changes. If only the first one grows, it just has
    // spare room and the two still match.
    grown = (Escher_Blip *)Pal_Mem_realloc(d->escher.blips, (d->escher.blipCount + 1) * sizeof(Escher_Blip));
    if (grown != nullptr) d->escher.blips = grown;
    urls = grown != nullptr ? (uint16_t **)Pal_Mem_realloc(d->urls, (d->urlCount + 1) * sizeof(uint16_t *)) : nullptr;
    if (urls != nullptr) d->urls = urls;
  }
  // Covers a failed read, a read that gave nothing and either failed allocation. Nothing has been
  // handed over yet, so the image, data and text are all released here.
  if (urls == nullptr) {
    if (image != nullptr) Image_destroy(image);
    Pal_Mem_free(data);
    Pal_Mem_free(text);
    return 0;
  }
  Escher_Blip *b = &d->escher.blips[d->escher.blipCount++];
  memset(b, 0, sizeof *b);
  b->kind = kind == Drawingml_Blip_Jpeg ? Escher_Blip_Jpeg : kind == Drawingml_Blip_Bitmap ? Escher_Blip_Png : Escher_Blip_Other;
  b->type = (uint32_t)kind;
  b->size = size;
  b->data = data;
  b->dataLength = size;
  b->stream.kind = Escher_Stream_Memory;
  b->image = image;
  // The table now owns the text, as the picture entry above owns the image and data.
  d->urls[d->urlCount++] = text;
  return Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_pib, d->escher.blipCount);
}

int Drawingml_Escher_FreeForm_setGeometry(Drawingml_EscherDrawing *d, int32_t width, int32_t height) {
  // A path flat in one direction is accepted, as for a straight line, but not one flat in both.
  if (Drawingml_Escher_lastShape(d) == nullptr || (width == 0 && height == 0)) return 0;
  d->pathWidth = width, d->pathHeight = height;
  return 1;
}

int Drawingml_Escher_FreeForm_moveTo(Drawingml_EscherDrawing *d, int32_t x, int32_t y) {
  return Drawingml_Escher_lastShape(d) != nullptr && segment(d, 64) && point(d, x, y);
}

int Drawingml_Escher_FreeForm_lineTo(Drawingml_EscherDrawing *d, int32_t x, int32_t y) {
  return Drawingml_Escher_lastShape(d) != nullptr && segment(d, 0) && point(d, x, y);
}

// One segment stands for three vertices, two control points and the end point, so the counts of
// segments and vertices differ. The segment is recorded first, and a failed point leaves it in
// place.
int Drawingml_Escher_FreeForm_bezierTo(Drawingml_EscherDrawing *d, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                       int32_t x3, int32_t y3) {
  return Drawingml_Escher_lastShape(d) != nullptr && segment(d, 32) && point(d, x1, y1) && point(d, x2, y2) &&
         point(d, x3, y3);
}

int Drawingml_Escher_FreeForm_close(Drawingml_EscherDrawing *d) {
  // Closing a path also turns the fill on; it adds a segment but no vertex.
  return Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_fillBooleans, Drawingml_Fill_On) && segment(d, 96);
}

int Drawingml_Escher_FreeForm_end(Drawingml_EscherDrawing *d) {
  return Drawingml_Escher_lastShape(d) != nullptr && segment(d, 128);
}

int Drawingml_Escher_Gradient_create(Drawingml_EscherDrawing *d) {
  // A new gradient replaces the stops of one read before for the same
  // shape (a placeholder's layout or master version).
  Escher_Property *stops = Drawingml_Escher_getShapeProperty(d, Drawingml_Prop_fillShadeColors);
  // Only the count is reset. The block stays, and appendElement resizes it at the next stop.
  if (stops != nullptr && stops->type == Escher_PropType_Array && stops->value.array != nullptr)
    stops->value.array->count = 0;
  return Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_fillShadePreset, 1) &&
         Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_fillFocus, 100) &&
         Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_fillBooleans, Drawingml_Fill_On);
}

int Drawingml_Escher_Gradient_setStop(Drawingml_EscherDrawing *d, const uint8_t rgba[4], int32_t position) {
  if (Drawingml_Escher_lastShape(d) == nullptr || rgba == nullptr) return 0;
  if (position < 0) position = 0;
  if (position > 100000) position = 100000;
  // The position becomes a fraction in 16.16, 50000 giving 32768. It is stored after the four
  // colour bytes in an element of eight.
  int32_t fraction = Drawingml_fixDiv(position, 100000);
  uint32_t count = 0;
  unsigned char *e = (unsigned char *)appendElement(d, Drawingml_Prop_fillShadeColors, 8, &count);
  if (e == nullptr) return 0;
  unsigned char *base = e - (size_t)(count - 1) * 8;
  // After every stop whose position is not greater.
  uint32_t at = 0;
  // Keeps the stops sorted by position, those at equal positions staying in the order of the
  // calls. After stops at 0 and 100000, one at 50000 gets index 1, and the memmove shifts the last
  // stop into the space just appended.
  while (at < count - 1) {
    int32_t p;
    memcpy(&p, base + (size_t)at * 8 + 4, 4);
    if (p > fraction) break;
    at++;
  }
  memmove(base + (size_t)(at + 1) * 8, base + (size_t)at * 8, (size_t)(count - 1 - at) * 8);
  memcpy(base + (size_t)at * 8, rgba, 4);
  memcpy(base + (size_t)at * 8 + 4, &fraction, 4);
  return 1;
}

int Drawingml_Escher_Gradient_setLinearFill(Drawingml_EscherDrawing *d, int32_t angle) {
  return Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_fillType, Escher_FillType_DrawingmlLinear) &&
         Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_fillAngle, (uint32_t)Drawingml_fixDiv(angle, 60000));
}

int Drawingml_Escher_Gradient_setShapeFill(Drawingml_EscherDrawing *d) {
  return Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_fillType, Escher_FillType_DrawingmlPathShape);
}

int Drawingml_Escher_Gradient_setRectFill(Drawingml_EscherDrawing *d, int32_t b, int32_t t, int32_t l, int32_t r) {
  return Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_fillType, Escher_FillType_DrawingmlPathRect) &&
         setFillTo(d, b, t, l, r);
}

int Drawingml_Escher_Gradient_setRadialFill(Drawingml_EscherDrawing *d, int32_t b, int32_t t, int32_t l, int32_t r) {
  return Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_fillType, Escher_FillType_DrawingmlPathCircle) &&
         setFillTo(d, b, t, l, r);
}

int Drawingml_Escher_getGradient(Edr_Style_Gradient **gradient, Drawingml_EscherDrawing *d) {
  if (gradient == nullptr || d == nullptr) return Error_MissingArgument;
  *gradient = nullptr;
  Escher_FillDescription *desc = nullptr;
  // A null gradient together with a 0 return means there was none to make. The description is only
  // an intermediate step and is released on both outcomes.
  int err = Escher_getGradient(&desc, d->drawing);
  if (err == 0 && desc != nullptr) err = Escher_makeGradient(desc, gradient);
  Escher_FillDescription_destroy(desc);
  return err;
}

// Gives the last shape the fill of its enclosing group. With no group, or a group that says
// nothing about its fill, the shape is left as it is and the call succeeds.
int Drawingml_Escher_setGroupShapeColor(Drawingml_EscherDrawing *d) {
  Escher_Shape *g = enclosingGroup(d);
  if (Drawingml_Escher_lastShape(d) == nullptr) return 0;
  if (g == nullptr) return 1;
  const Escher_Property *bools = Escher_Properties_findProp(Drawingml_Prop_fillBooleans, g->properties);
  if (bools == nullptr) return 1;
  if (bools->value.number == Drawingml_Fill_Off)
    return Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_fillBooleans, Drawingml_Fill_Off);
  const Escher_Property *colour = Escher_Properties_findProp(Drawingml_Prop_fillColor, g->properties);
  if (colour != nullptr && colour->type == Escher_PropType_EdrProperty && colour->value.edr != nullptr) {
    // The group keeps its colour, so the shape gets a deep copy. Drawingml_Escher_addShapeColor
    // takes that copy over when it succeeds; on failure it is still ours to destroy.
    Edr_Style_Property copy;
    Edr_Style_clearProperty(&copy);
    if (Edr_Style_copyProperty(&copy, colour->value.edr) != 0) {
      Edr_Style_destroyProperty(&copy);
      return 0;
    }
    if (!Drawingml_Escher_addShapeColor(d, Drawingml_Prop_fillColor, &copy)) {
      Edr_Style_destroyProperty(&copy);
      return 0;
    }
    if (!Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_fillBooleans, Drawingml_Fill_On)) return 0;
  }
  const Escher_Property *type = Escher_Properties_findProp(Drawingml_Prop_fillType, g->properties);
  // Only fill types 10 to 13 are copied further; for others the colour above is all there is.
  if (type == nullptr || type->value.number < 10 || type->value.number > 13) return 1;
  uint32_t ft = type->value.number;
  // Gradient_create empties the shape's stops, so it has to run before the group's stops are put
  // in.
  if (!Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_fillType, ft) || !Drawingml_Escher_Gradient_create(d)) return 0;
  static const uint32_t copied[] = {Drawingml_Prop_fillToBottom, Drawingml_Prop_fillToRight, Drawingml_Prop_fillAngle};
  for (uint32_t id : copied) {
    // The angle is copied only for type 10, the two focus values only for the other types.
    if ((id == Drawingml_Prop_fillAngle) != (ft == 10)) continue;
    const Escher_Property *p = Escher_Properties_findProp(id, g->properties);
    if (p != nullptr && !Drawingml_Escher_addShapeProperty(d, id, p->value.number)) return 0;
  }
  const Escher_Property *stops = Escher_Properties_findProp(Drawingml_Prop_fillShadeColors, g->properties);
  if (stops == nullptr || stops->type != Escher_PropType_Array || stops->value.array == nullptr) return 1;
  const Escher_PropArray *a = stops->value.array;
  // Header and stops are one block, so a single copy takes both.
  size_t bytes = sizeof(Escher_PropArray) + (size_t)a->count * a->elementSize;
  Escher_PropArray *copy = (Escher_PropArray *)Pal_Mem_malloc(bytes);
  if (copy == nullptr) return 0;
  memcpy(copy, a, bytes);
  // This touches only the shape's own set, so the group's entries read above stay valid. The old
  // stops are released here, after the copy has been made.
  Escher_Property *p = slot(d, Drawingml_Prop_fillShadeColors);
  if (p == nullptr) {
    Pal_Mem_free(copy);
    return 0;
  }
  p->type = Escher_PropType_Array;
  // The same flags as appendElement sets, so the array matches one built stop by stop.
  p->flags = Escher_PropFlag_Blip | Escher_PropFlag_Complex;
  p->value.array = copy;
  return 1;
}

// Draws the first record and, through it, the drawing, then empties the records whether or not
// anything was drawn. The pictures stay for the next shape. An empty drawing returns 0.
int Drawingml_Escher_emitDrawing(Drawingml_EscherDrawing *d, Edr *doc, Edr_Obj group) {
  if (d == nullptr || d->drawing == nullptr || d->drawing->shapeCount == 0) return 0;
  Escher_Shape *first = &d->drawing->shapes[0];
  int err = 0;
  uint32_t type = first->shapeType;
  // A shape holding text is drawn even when its box is flat (a text box
  // that grows to fit its text may be saved with a zero extent): its text
  // would be lost otherwise.
  const bool text = first->clientTextbox.data != nullptr && first->width >= 0 && first->height >= 0;
  // These types are drawn whatever their extent; others need a positive width and height, or text.
  if (type == 170 || type == 120 || type == 21 || type == Drawingml_ShapeType_Custom ||
      (first->width > 0 && first->height > 0) || text) {
    // Position and size become edges; the sum is made in 64 bits and held to the 32-bit range, so
    // a far-off box does not wrap around.
    BoundingBox box = {first->x, first->y, Pal_saturate32((int64_t)first->x + first->width),
                       Pal_saturate32((int64_t)first->y + first->height)};
    d->escher.doc = doc;
    err = Escher_emitShape(doc, group, &d->escher, d->drawing, 0, &box, 0);
    }
  clearRecords(d);
  return err;
}
