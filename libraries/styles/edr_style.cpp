/*
 * Builds, copies, compares, frees and prints style property records: a type, a value code, flags
 * and two words, value and extra, whose meaning depends on the code. Setters fill the words and
 * take over the pointers given to them. Copying duplicates the owned data, and destroying releases
 * it by switching on the same code, so the code and the words must agree at all times. A setter
 * overwrites without releasing, so a record that owns data has to be destroyed before it is set
 * again. The text functions at the end turn a subset of the codes into newly allocated UTF-16
 * strings.
 */
#include "libraries/styles/edr_style.h"

#include <stddef.h>
#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"
#include "libraries/rasteriser/path.h"

namespace {

// An _Array value: the element count and size, then the elements.
struct ArrayBlock {
  int32_t count;
  int32_t size;
  // Marks where the elements start; the real length is count * size bytes, which may be fewer or
  // more than the 8 declared here.
  uint8_t elements[8];
};

// Allocation sizes use this offset and not sizeof, so the 8 placeholder bytes are not counted.
// Three elements of 4 bytes take 8 + 12 = 20 bytes.
const size_t arrayHeader = offsetof(ArrayBlock, elements);

// Leaves value and extra as they were. Callers that need those words defined must write them
// themselves.
void set(Edr_Style_Property *p, int32_t type, uint16_t code) {
  p->type = type;
  p->valueCode = code;
  p->flags = 0;
}

// Makes a shallow byte copy. Pointers inside the block still refer to the original's data, so the
// caller has to repair them.
void *duplicate(const void *block, size_t bytes) {
  void *copy = Pal_Mem_malloc(bytes);
  if (copy != nullptr) memcpy(copy, block, bytes);
  return copy;
}

// Compares instead of subtracting, because a - b can overflow for operands far apart, such as
// INT32_MIN and 1.
int cmp32(int32_t a, int32_t b) { return a < b ? -1 : a > b ? 1 : 0; }

} // namespace

/* ---- setting ------------------------------------------------------------------------- */

void Edr_Style_initialiseProperty(Edr_Style_Property *p) { set(p, 0, 0); }

// Unlike initialising, this also nulls both words. Nothing is freed, so use
// Edr_Style_destroyProperty on a record that still owns data.
void Edr_Style_clearProperty(Edr_Style_Property *p) {
  set(p, 0, 0);
  p->value.p = nullptr;
  p->extra.p = nullptr;
}

void Edr_Style_setPropertyType(Edr_Style_Property *p, int32_t type, uint16_t valueCode) { set(p, type, valueCode); }

void Edr_Style_setPropertyNumber(Edr_Style_Property *p, int32_t type, int32_t number) {
  set(p, type, Edr_StyleV__Number);
  p->value.i = number;
}

void Edr_Style_setPropertyLength(Edr_Style_Property *p, int32_t type, int32_t length) {
  set(p, type, Edr_StyleV__Length);
  p->value.i = length;
}

// Keeps the pointer, not a copy of the number. Destroying the property passes it to Pal_Mem_free,
// so it must be a Pal_Mem allocation that nobody else frees.
void Edr_Style_setPropertyDouble(Edr_Style_Property *p, int32_t type, double *value) {
  set(p, type, Edr_StyleV__Double);
  p->value.p = value;
}

void Edr_Style_setPropertyRelLen(Edr_Style_Property *p, int32_t type, uint16_t valueCode, int32_t value) {
  set(p, type, valueCode);
  p->value.i = value;
}

// The text is adopted and later freed with Pal_Mem_free. Length counts 16-bit units, and a
// terminator is not required because readers go by the length.
void Edr_Style_setPropertyString(Edr_Style_Property *p, int32_t type, uint16_t *text, int32_t length) {
  set(p, type, Edr_StyleV__String);
  p->value.p = text;
  p->extra.i = length;
}

void Edr_Style_setPropertyColor(Edr_Style_Property *p, int32_t type, const uint8_t *rgba) {
  set(p, type, Edr_StyleV__Color);
  // The colour fills just 4 bytes, so the whole pointer is nulled first to leave no stale bytes
  // behind it where pointers are wider.
  p->value.p = nullptr;
  memcpy(p->value.bytes, rgba, 4);
}

void Edr_Style_setPropertyColorIndex(Edr_Style_Property *p, int32_t type, uint16_t index, uint8_t alpha) {
  set(p, type, Edr_StyleV__ColorIndex);
  // Packs the index into bits 0-15 and alpha into bits 16-23: index 5 with alpha 255 gives
  // 0x00FF0005.
  p->value.u = index | (uint32_t)alpha << 16;
  // extra heads the list of colour transforms. It must start null, since adding, copying,
  // comparing and destroying all walk the list until null.
  p->extra.p = nullptr;
}

void Edr_Style_setPropertyRule(Edr_Style_Property *p, int32_t type, Edr_StyleRule *rule) {
  set(p, type, Edr_StyleV__Rule);
  p->value.p = rule;
}

// Both coordinates are stored under whatever code is given, but copying and comparing look at y
// only when that code is Edr_StyleV__PositionedOrigins.
void Edr_Style_setPropertyPosition(Edr_Style_Property *p, int32_t type, uint16_t valueCode, int32_t x, int32_t y) {
  set(p, type, valueCode);
  p->value.i = x;
  p->extra.i = y;
}

// Adopts a Pal_Mem block of six int32_t values; copying and comparing read exactly that many.
void Edr_Style_setPropertyTransform(Edr_Style_Property *p, int32_t type, int32_t *transform) {
  set(p, type, Edr_StyleV__Transform);
  p->value.p = transform;
}

// The type is fixed and the caller picks the code. The path is copied and destroyed with the
// property just for the codes PushNonZero and PushEvenOdd.
void Edr_Style_setPropertyClipPath(Edr_Style_Property *p, uint16_t valueCode, struct Wasp_Path *path) {
  set(p, Edr_StyleP_KeldaClipPath, valueCode);
  p->value.p = path;
}

void Edr_Style_setPropertyPath(Edr_Style_Property *p, int32_t type, struct Wasp_Path *path) {
  set(p, type, Edr_StyleV__PushNonZero);
  p->value.p = path;
}

// Allocates zeroed elements and returns a pointer to the first for the caller to fill. The block
// belongs to the property. On null the property has not been touched.
void *Edr_Style_setPropertyArray(Edr_Style_Property *p, int32_t type, int32_t count, int32_t size) {
  // Keeps header plus elements within INT32_MAX. The division avoids overflowing the test itself:
  // for size 4 the largest count is (2147483647 - 8) / 4 = 536870909. Size 0 skips it to avoid
  // dividing by zero.
  if (count < 0 || size < 0 || (size > 0 && count > (INT32_MAX - (int32_t)arrayHeader) / size)) return nullptr;
  ArrayBlock *a = (ArrayBlock *)Pal_Mem_calloc(1, arrayHeader + (size_t)count * (size_t)size);
  if (a == nullptr) return nullptr;
  a->count = count;
  a->size = size;
  set(p, type, Edr_StyleV__Array);
  p->value.p = a;
  return a->elements;
}

// Appends count elements to an array of the same element size and returns a pointer to the first
// new one. The new elements are not cleared here, so the caller must fill them. The block may
// move, so element pointers obtained earlier must be fetched again.
void *Edr_Style_extendPropertyArray(Edr_Style_Property *p, int32_t count, int32_t size) {
  if (p->valueCode != Edr_StyleV__Array || p->value.p == nullptr || count < 0) return nullptr;
  ArrayBlock *a = (ArrayBlock *)p->value.p;
  if (a->size != size) return nullptr;
  // The existing count is taken off the limit instead of being added to count, which could
  // overflow. With 4-byte elements and 10 already held, at most 536870899 more fit.
  if (size > 0 && count > (INT32_MAX - (int32_t)arrayHeader) / size - a->count) return nullptr;
  ArrayBlock *grown = (ArrayBlock *)Pal_Mem_realloc(a, arrayHeader + (size_t)(a->count + count) * (size_t)size);
  if (grown == nullptr) return nullptr;
  // Has to be worked out before count is raised, as the old count locates the first new element.
  uint8_t *first = grown->elements + (size_t)grown->count * (size_t)size;
  grown->count += count;
  p->value.p = grown;
  return first;
}

void Edr_Style_changePropertyFlags(Edr_Style_Property *p, uint16_t setBits, uint16_t clear) {
  // Clearing comes before setting, so a bit in both masks ends up set. Flags 5 with setBits 2 and
  // clear 3 become (5 & ~3) | 2 = 6.
  p->flags = (uint16_t)((p->flags & ~clear) | setBits);
}

// True if at least one bit of the mask is set, not necessarily all of them; a mask of 0 gives 0.
int Edr_Style_checkPropertyFlags(const Edr_Style_Property *p, uint16_t mask) { return (p->flags & mask) != 0; }

/* ---- reading ------------------------------------------------------------------------- */

int32_t Edr_Style_getPropertyType(const Edr_Style_Property *p) { return p->type; }
uint16_t Edr_Style_getPropertyValue(const Edr_Style_Property *p) { return p->valueCode; }
// This and the next two getters return the same raw word without looking at the value code, so the
// caller must have checked it first.
int32_t Edr_Style_getPropertyNumber(const Edr_Style_Property *p) { return p->value.i; }
int32_t Edr_Style_getPropertyLength(const Edr_Style_Property *p) { return p->value.i; }
int32_t Edr_Style_getPropertyRelLen(const Edr_Style_Property *p) { return p->value.i; }
// Points into the property itself, so the bytes change or vanish with it and must not be freed.
const uint8_t *Edr_Style_getPropertyColor(const Edr_Style_Property *p) { return p->value.bytes; }
double Edr_Style_getPropertyDouble(const Edr_Style_Property *p) {
  return p->value.p == nullptr ? 0.0 : *(const double *)p->value.p;
}

// Returns the property's own elements, not a copy. When it returns null, count and size are left
// unwritten. size may be null, count may not.
void *Edr_Style_getPropertyArray(const Edr_Style_Property *p, int32_t *count, int32_t *size) {
  if (p->valueCode != Edr_StyleV__Array || p->value.p == nullptr) return nullptr;
  ArrayBlock *a = (ArrayBlock *)p->value.p;
  *count = a->count;
  if (size != nullptr) *size = a->size;
  return a->elements;
}

// Returns a new, terminated copy that the caller frees; the property keeps its own text. A
// negative length is treated as 0 and yields an empty string.
uint16_t *Edr_Style_getPropertyString(const Edr_Style_Property *p) {
  int32_t n = p->extra.i < 0 ? 0 : p->extra.i;
  uint16_t *copy = (uint16_t *)Pal_Mem_malloc(((size_t)n + 1) * sizeof(uint16_t));
  if (copy == nullptr) return nullptr;
  if (n > 0 && p->value.p != nullptr) memcpy(copy, p->value.p, (size_t)n * sizeof(uint16_t));
  copy[n] = 0;
  return copy;
}

/* ---- whole records --------------------------------------------------------------------- */

static void destroyTransforms(Edr_Style_ColorTransform *t) {
  while (t != nullptr) {
    // The link has to be read before the node is freed.
    Edr_Style_ColorTransform *next = t->next;
    Pal_Mem_free(t);
    t = next;
  }
}

// Makes a deep copy and returns 0 or an error. Whatever dst held is overwritten without being
// freed, so dst must own nothing on entry. The code is copied before the data, which is why the
// failure paths below leave a null pointer or a valid partial list that Edr_Style_destroyProperty
// can release.
int Edr_Style_copyProperty(Edr_Style_Property *dst, const Edr_Style_Property *src) {
  dst->type = src->type;
  dst->valueCode = src->valueCode;
  dst->flags = src->flags;
  switch (src->valueCode) {
  case Edr_StyleV__Number:
  case Edr_StyleV__Length:
  case Edr_StyleV__LengthRelEm:
  case Edr_StyleV__LengthRelEx:
  case Edr_StyleV__LengthRelLength:
  case Edr_StyleV__Percent:
  case Edr_StyleV__Color:
    dst->value = src->value;
    return 0;
  case Edr_StyleV__PositionedOrigins:
    // Here extra is the second coordinate, so both words are needed.
    dst->value = src->value;
    dst->extra = src->extra;
    return 0;
  case Edr_StyleV__Double:
  case Edr_StyleV__Transform: {
    size_t bytes = src->valueCode == Edr_StyleV__Double ? sizeof(double) : 6 * sizeof(int32_t);
    dst->value.p = nullptr;
    if (src->value.p == nullptr) return 0;
    dst->value.p = duplicate(src->value.p, bytes);
    return dst->value.p == nullptr ? Error_OutOfMemory : 0;
  }
  case Edr_StyleV__String: {
    // The length is copied unchanged even when negative; only the amount of text copied is limited
    // to 0 or more.
    dst->extra = src->extra;
    dst->value.p = nullptr;
    if (src->value.p == nullptr) return 0;
    int32_t n = src->extra.i < 0 ? 0 : src->extra.i;
    uint16_t *copy = (uint16_t *)Pal_Mem_malloc(((size_t)n + 1) * sizeof(uint16_t));
    if (copy == nullptr) return Error_OutOfMemory;
    memcpy(copy, src->value.p, (size_t)n * sizeof(uint16_t));
    copy[n] = 0;
    dst->value.p = copy;
    return 0;
  }
  case Edr_StyleV__Array: {
    dst->value.p = nullptr;
    const ArrayBlock *a = (const ArrayBlock *)src->value.p;
    if (a == nullptr) return 0;
    dst->value.p = duplicate(a, arrayHeader + (size_t)a->count * (size_t)a->size);
    return dst->value.p == nullptr ? Error_OutOfMemory : 0;
  }
  case Edr_StyleV__ColorIndex: {
    dst->value = src->value;
    dst->extra.p = nullptr;
    // tail addresses the link to fill next, first extra itself and then the last node's next, so
    // the list keeps its order and an empty list needs no special case.
    Edr_Style_ColorTransform **tail = (Edr_Style_ColorTransform **)&dst->extra.p;
    for (const Edr_Style_ColorTransform *t = (const Edr_Style_ColorTransform *)src->extra.p; t != nullptr;
         t = t->next) {
      Edr_Style_ColorTransform *c = (Edr_Style_ColorTransform *)duplicate(t, sizeof *t);
      if (c == nullptr) return Error_OutOfMemory;
      // The duplicated node still points into the source's list. Without this reset, running out
      // of memory on the next node would leave dst sharing nodes with src, and both would free
      // them.
      c->next = nullptr;
      *tail = c;
      tail = &c->next;
    }
    return 0;
  }
  case Edr_StyleV__Rule: {
    // Starting from null gives dst a defined pointer even if the copy fails without writing one.
    // The cases for the other structured values below do the same.
    Edr_StyleRule *copy = nullptr;
    dst->value.p = nullptr;
    int err = Edr_StyleRule_copy(&copy, (const Edr_StyleRule *)src->value.p);
    dst->value.p = copy;
    return err;
  }
  case Edr_StyleV__Palette: {
    Edr_Style_Palette *copy = nullptr;
    int err = Edr_Style_Palette_copy(&copy, (const Edr_Style_Palette *)src->value.p);
    dst->value.p = copy;
    return err;
  }
  case Edr_StyleV__Tabstops: {
    Edr_Style_Tabstops *copy = nullptr;
    int err = Edr_Style_Tabstops_copy(&copy, (const Edr_Style_Tabstops *)src->value.p);
    dst->value.p = copy;
    return err;
  }
  case Edr_StyleV__Gradient: {
    Edr_Style_Gradient *copy = nullptr;
    int err = Edr_Style_Gradient_copy(&copy, (const Edr_Style_Gradient *)src->value.p);
    dst->value.p = copy;
    return err;
  }
  case Edr_StyleV__Columns: {
    Edr_Style_Columns *copy = nullptr;
    int err = Edr_Style_Columns_copy(&copy, (const Edr_Style_Columns *)src->value.p);
    dst->value.p = copy;
    return err;
  }
  case Edr_StyleV__LineHeight: {
    Edr_Style_LineHeight *copy = nullptr;
    int err = Edr_Style_LineHeight_copy(&copy, (const Edr_Style_LineHeight *)src->value.p);
    dst->value.p = copy;
    return err;
  }
  case Edr_StyleV__Marquee: {
    Edr_Style_Marquee *copy = nullptr;
    int err = Edr_Style_Marquee_copy(&copy, (const Edr_Style_Marquee *)src->value.p);
    dst->value.p = copy;
    return err;
  }
  case Edr_StyleV__PushNonZero:
  case Edr_StyleV__PushEvenOdd: {
    dst->value.p = nullptr;
    if (src->value.p == nullptr) return 0;
    Wasp_Path *copy = Wasp_Path_copy((const Wasp_Path *)src->value.p);
    if (copy == nullptr) return Error_OutOfMemory;
    Wasp_Path_complete(copy);
    dst->value.p = copy;
    return 0;
  }
  default:
    // No value, _LengthRelPixels and keywords: the destination's words stay.
    return 0;
  }
}

// Releases what the value code says is owned, then resets type, code and flags. The value and
// extra words keep their old contents, so they must not be read afterwards.
void Edr_Style_destroyProperty(Edr_Style_Property *p) {
  if (p == nullptr) return;
  switch (p->valueCode) {
  case Edr_StyleV__Double:
  case Edr_StyleV__String:
  case Edr_StyleV__Array:
  case Edr_StyleV__Transform:
    Pal_Mem_free(p->value.p);
    break;
  case Edr_StyleV__ColorIndex:
    // The index itself lives inside the record; only the transform list in extra is allocated.
    destroyTransforms((Edr_Style_ColorTransform *)p->extra.p);
    break;
  case Edr_StyleV__Rule:
    Edr_StyleRule_destroy((Edr_StyleRule *)p->value.p);
    break;
  case Edr_StyleV__Palette:
    Edr_Style_Palette_destroy((Edr_Style_Palette *)p->value.p);
    break;
  case Edr_StyleV__Tabstops:
    Edr_Style_Tabstops_destroy((Edr_Style_Tabstops *)p->value.p);
    break;
  case Edr_StyleV__Gradient:
    Edr_Style_Gradient_destroy((Edr_Style_Gradient *)p->value.p);
    break;
  case Edr_StyleV__Columns:
    Edr_Style_Columns_destroy((Edr_Style_Columns *)p->value.p);
    break;
  case Edr_StyleV__LineHeight:
    Edr_Style_LineHeight_destroy((Edr_Style_LineHeight *)p->value.p);
    break;
  case Edr_StyleV__Marquee:
    Edr_Style_Marquee_destroy((Edr_Style_Marquee *)p->value.p);
    break;
  case Edr_StyleV__PushNonZero:
  case Edr_StyleV__PushEvenOdd:
    Wasp_Path_destroy((Wasp_Path *)p->value.p);
    break;
  default:
    break;
  }
  set(p, 0, 0);
}

// Orders by type, then by code, then by value, returning a negative, zero or positive result.
// Flags take no part, so properties that differ only in flags are equal.
int Edr_Style_compareProperties(const Edr_Style_Property *a, const Edr_Style_Property *b) {
  if (a->type != b->type) return cmp32(a->type, b->type);
  if (a->valueCode != b->valueCode) return a->valueCode < b->valueCode ? -1 : 1;
  switch (a->valueCode) {
  case Edr_StyleV__Number:
  case Edr_StyleV__Length:
  case Edr_StyleV__LengthRelEm:
  case Edr_StyleV__LengthRelEx:
  case Edr_StyleV__LengthRelLength:
  case Edr_StyleV__Percent:
    return cmp32(a->value.i, b->value.i);
  case Edr_StyleV__PositionedOrigins:
    return a->value.i != b->value.i ? cmp32(a->value.i, b->value.i) : cmp32(a->extra.i, b->extra.i);
  case Edr_StyleV__Double: {
    double x = Edr_Style_getPropertyDouble(a) - Edr_Style_getPropertyDouble(b);
    // Differences within the tiny threshold count as equal. Two equal infinities subtract to NaN,
    // which fails both tests and also gives 0.
    return x < -2.2250738585072014e-308 ? -1 : x > 2.2250738585072014e-308 ? 1 : 0;
  }
  case Edr_StyleV__String: {
    // Length decides before content, so this is not dictionary order: "b" sorts before "aa". It
    // also ensures that the loop below stays within both texts.
    if (a->extra.i != b->extra.i) return cmp32(a->extra.i, b->extra.i);
    const uint16_t *x = (const uint16_t *)a->value.p, *y = (const uint16_t *)b->value.p;
    // Two null pointers are equal, and a null sorts before any text. Arrays and transforms follow
    // the same rule.
    if (x == nullptr || y == nullptr) return x == y ? 0 : x == nullptr ? -1 : 1;
    for (int32_t i = 0; i < a->extra.i; i++)
      if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
    return 0;
  }
  case Edr_StyleV__Array: {
    const ArrayBlock *x = (const ArrayBlock *)a->value.p, *y = (const ArrayBlock *)b->value.p;
    if (x == nullptr || y == nullptr) return x == y ? 0 : x == nullptr ? -1 : 1;
    if (x->count != y->count) return cmp32(x->count, y->count);
    if (x->size != y->size) return cmp32(x->size, y->size);
    // Compares raw bytes, so the order is consistent but not numeric: on a little-endian machine a
    // 16-bit 256 (00 01) sorts before 1 (01 00). Count and size already match, so both blocks are
    // equally long.
    int r = memcmp(x->elements, y->elements, (size_t)x->count * (size_t)x->size);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
  }
  case Edr_StyleV__Transform: {
    if (a->value.p == nullptr || b->value.p == nullptr) return a->value.p == b->value.p ? 0 : a->value.p == nullptr ? -1 : 1;
    int r = memcmp(a->value.p, b->value.p, 6 * sizeof(int32_t));
    return r < 0 ? -1 : r > 0 ? 1 : 0;
  }
  case Edr_StyleV__Color: {
    // The colours read as R + G << 8 + B << 16 + A << 24, signed.
    const uint8_t *x = a->value.bytes, *y = b->value.bytes;
    int32_t cx = (int32_t)((uint32_t)x[0] | (uint32_t)x[1] << 8 | (uint32_t)x[2] << 16 | (uint32_t)x[3] << 24);
    int32_t cy = (int32_t)((uint32_t)y[0] | (uint32_t)y[1] << 8 | (uint32_t)y[2] << 16 | (uint32_t)y[3] << 24);
    // An alpha of 128 or more sets the sign bit, so such colours sort before more transparent
    // ones: black with alpha 255 is -16777216, below alpha 0 at 0.
    return cmp32(cx, cy);
  }
  case Edr_StyleV__ColorIndex: {
    // Alpha sits above the index in the packed word, so it weighs more in the order.
    if (a->value.u != b->value.u) return a->value.u < b->value.u ? -1 : 1;
    const Edr_Style_ColorTransform *x = (const Edr_Style_ColorTransform *)a->extra.p;
    const Edr_Style_ColorTransform *y = (const Edr_Style_ColorTransform *)b->extra.p;
    for (; x != nullptr && y != nullptr; x = x->next, y = y->next) {
      if (x->kind != y->kind) return cmp32(x->kind, y->kind);
      if (x->amount != y->amount) return cmp32(x->amount, y->amount);
    }
    // At least one list has ended here. Both null means equal; otherwise the shorter list, a
    // prefix of the longer, sorts first.
    return x == y ? 0 : x == nullptr ? -1 : 1;
  }
  case Edr_StyleV__Rule:
    return Edr_StyleRule_compare((const Edr_StyleRule *)a->value.p, (const Edr_StyleRule *)b->value.p);
  case Edr_StyleV__Palette:
    return Edr_Style_Palette_compare((const Edr_Style_Palette *)a->value.p, (const Edr_Style_Palette *)b->value.p);
  case Edr_StyleV__Tabstops:
    return Edr_Style_Tabstops_compare((const Edr_Style_Tabstops *)a->value.p, (const Edr_Style_Tabstops *)b->value.p);
  case Edr_StyleV__Gradient:
    return Edr_Style_Gradient_compare((const Edr_Style_Gradient *)a->value.p, (const Edr_Style_Gradient *)b->value.p);
  case Edr_StyleV__Columns:
    return Edr_Style_Columns_compare((const Edr_Style_Columns *)a->value.p, (const Edr_Style_Columns *)b->value.p);
  case Edr_StyleV__LineHeight:
    return Edr_Style_LineHeight_compare((const Edr_Style_LineHeight *)a->value.p,
                                        (const Edr_Style_LineHeight *)b->value.p);
  case Edr_StyleV__Marquee:
    return Edr_Style_Marquee_compare((const Edr_Style_Marquee *)a->value.p, (const Edr_Style_Marquee *)b->value.p);
  // Compared by address and not by outline, so a path property and its copy from
  // Edr_Style_copyProperty are unequal, and the order can vary between runs.
  case Edr_StyleV__PushNonZero:
  case Edr_StyleV__PushEvenOdd:
    // Two distinct paths never compare equal.
    return a->value.p == b->value.p ? 0 : (uintptr_t)a->value.p < (uintptr_t)b->value.p ? -1 : 1;
  // For the remaining codes the type and code are the whole comparison; the value words are
  // ignored.
  default:
    return 0;
  }
}

int Edr_Style_arePropertiesEqual(const Edr_Style_Property *a, const Edr_Style_Property *b) {
  return Edr_Style_compareProperties(a, b) == 0;
}

// A direct colour is changed in place at once. An indexed colour has no components here, so the
// transform is queued on the property's list instead.
int Edr_Style_addColorTransform(Edr_Style_Property *p, int32_t kind, int32_t amount) {
  if (p != nullptr && p->valueCode == Edr_StyleV__Color) {
    Edr_Style_Color_transform((Edr_Style_Color *)p->value.bytes, kind, amount);
    return 0;
  }
  if (p == nullptr || p->valueCode != Edr_StyleV__ColorIndex) return Error_BadArgument;
  Edr_Style_ColorTransform *t = (Edr_Style_ColorTransform *)Pal_Mem_malloc(sizeof *t);
  if (t == nullptr) return Error_OutOfMemory;
  t->next = nullptr;
  t->kind = kind;
  t->amount = amount;
  // Appends at the end, so the list keeps the order in which transforms were added. Walking the
  // links themselves also covers the empty list.
  Edr_Style_ColorTransform **tail = (Edr_Style_ColorTransform **)&p->extra.p;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = t;
  return 0;
}

/* ---- text forms ------------------------------------------------------------------------- */

uint16_t *Edr_Style_fix1616ToString(int32_t value, int decimals) {
  char buf[48];
  if (decimals <= 0) {
    // Integer division drops the fraction towards zero, so -98304 (-1.5) prints as -1.
    usnprintfchar(buf, sizeof buf, "%d", value / 65536);
  } else {
    // A float holds 24 significant bits, so larger values are rounded: 16777217 becomes 16777216
    // and prints as 256.
    float f = (float)value;
    usnprintfchar(buf, sizeof buf, "%.*f", decimals, (double)(f / 65536.0f));
    size_t n = strlen(buf);
    // Zeros are stripped only when there is a point, otherwise a whole number such as 100 would
    // shrink to 1.
    if (strchr(buf, '.') != nullptr) {
      while (n > 0 && buf[n - 1] == '0') buf[--n] = 0;
      if (n > 0 && buf[n - 1] == '.') buf[--n] = 0;
    }
  }
  return buf[0] == 0 ? nullptr : ustrdupchar(buf);
}

uint16_t *Edr_Style_colorToString(const uint8_t *rgba) {
  char buf[8];
  // Alpha is left out. The precision pads to six digits, so 0, 0, 255 gives #0000ff, and the 7
  // characters plus terminator exactly fill buf.
  usnprintfchar(buf, sizeof buf, "#%.6x", (unsigned)rgba[0] << 16 | (unsigned)rgba[1] << 8 | rgba[2]);
  return ustrdupchar(buf);
}

// Takes over number: if appending fails it is freed here, and a null passes straight through. That
// lets callers nest the formatting call without checking it.
static uint16_t *withSuffix(uint16_t *number, const char *suffix) {
  if (number == nullptr) return nullptr;
  uint16_t *s = Ustring_appendChar(number, suffix);
  if (s == nullptr) Pal_Mem_free(number);
  return s;
}

// Returns a new string that the caller owns. Null means either that the code has no text form here
// or that memory ran out.
uint16_t *Edr_Style_valueFromProperty(const Edr_Style_Property *p) {
  char buf[32];
  switch (p->valueCode) {
  case Edr_StyleV__Number:
    usnprintfchar(buf, sizeof buf, "%d", p->value.i);
    return ustrdupchar(buf);
  case Edr_StyleV__Length:
    if (p->type == Edr_StyleP_FontSize) {
      // Font sizes print in points, 72 to the unit: 10923 * 72 / 65536 is about 12.0004, which
      // gives 12pt. The product needs 64 bits and is then clamped so that the cast below cannot
      // wrap.
      int64_t points = (int64_t)p->value.i * 72;
      points = points > INT32_MAX ? INT32_MAX : points < INT32_MIN ? INT32_MIN : points;
      return withSuffix(Edr_Style_fix1616ToString((int32_t)points, 1), "pt");
    }
    {
      int64_t v = p->value.i;
      // Other lengths print as whole pixels, 96 to the unit. The nudge away from zero makes up for
      // stored values that were cut short: one pixel is 682.67, and 682 * 96 / 65536 would
      // truncate to 0, but 730 * 96 / 65536 gives 1. It adds about 0.07 pixel, so this is not
      // rounding to nearest.
      v += v >= 0 ? 48 : -48;
      usnprintfchar(buf, sizeof buf, "%dpx", (int)(v * 96 / 65536));
      return ustrdupchar(buf);
    }
  case Edr_StyleV__LengthRelEm:
    return withSuffix(Edr_Style_fix1616ToString(p->value.i, 2), "Em");
  case Edr_StyleV__LengthRelEx:
    return withSuffix(Edr_Style_fix1616ToString(p->value.i, 2), "Ex");
  case Edr_StyleV__LengthRelLength:
    return withSuffix(Edr_Style_fix1616ToString(p->value.i, 2), "in");
  case Edr_StyleV__Percent:
    return withSuffix(Edr_Style_fix1616ToString(p->value.i, 2), "%");
  case Edr_StyleV__Color:
    return Edr_Style_colorToString(p->value.bytes);
  case Edr_StyleV__String:
    return Edr_Style_getPropertyString(p);
  default:
    return nullptr;
  }
}
