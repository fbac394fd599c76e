/*
 * Allocates layout object records and computes their sizes, each record being one heap block with
 * the header first and the kind's part right after it. Box records vary in length, and the part's
 * missingSides says where the block ends, so sizing, growing and sharing all consult it before
 * touching sides. Growing and sharing may move a box to a new block and store its address through
 * the caller's pointer, which on failure keeps the old one.
 */
#include "libraries/render/static_object.h"

#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/render/layout_objects.h"

int Edr_Layout_StaticObject_getStructureSize(const LayoutObject_Ops *kind) {
  if (kind == LayoutObject_Box) return (int)sizeof(Layout_BoxPart);
  if (kind == LayoutObject_Text) return (int)sizeof(Layout_TextPart);
  if (kind == LayoutObject_Path) return (int)sizeof(Layout_PathPart);
  if (kind == LayoutObject_Image) return (int)sizeof(Layout_ImagePart);
  if (kind == LayoutObject_ImageUrl) return (int)sizeof(Layout_ImageUrlPart);
  if (kind == LayoutObject_CompactText) return (int)sizeof(Layout_CompactTextPart);
  if (kind == LayoutObject_CompactPath) return (int)sizeof(Layout_CompactPathPart);
  // The kinds tested above leave partSize 0, so they have to be matched by address before this.
  if (kind != nullptr && kind->partSize > 0) return kind->partSize;
  return -1;
}

const Layout_BorderSide Layout_BoxPart_noSide = {};

namespace {

// The part's size when it holds its first n sides.
constexpr size_t boxPartHolding(int n) {
  return offsetof(Layout_BoxPart, sides) + (size_t)n * sizeof(Layout_BorderSide);
}

int missingSides(const Edr_Layout_StaticObject *object) {
  // Other kinds keep different data at this offset (a text part has its colour there), so the kind
  // is checked before the part is read as a box.
  return object->kind == LayoutObject_Box ? ((const Layout_BoxPart *)(object + 1))->missingSides : 0;
}

} // namespace

size_t Edr_Layout_StaticObject_getBaseSize(const Edr_Layout_StaticObject *object) {
  int missing = missingSides(object);
  // Tested before the general case: SharedSides is 8, and 6 - 8 would give a negative count of
  // sides.
  if (missing == Layout_BoxPart_SharedSides) return sizeof(Edr_Layout_StaticObject) + boxPartHolding(0);
  if (missing > 0) return sizeof(Edr_Layout_StaticObject) + boxPartHolding(6 - missing);
  int part = Edr_Layout_StaticObject_getStructureSize(object->kind);
  if (part < 0) part = (int)sizeof(Layout_BoxPart);
  return sizeof(Edr_Layout_StaticObject) + (size_t)part;
}

Edr_Layout_StaticObject *Edr_Layout_StaticObject_createBox(int sides) {
  // Six sides also come this way: the zeroed full record already reads missingSides 0.
  if (sides != 0 && sides != 4) return Edr_Layout_StaticObject_create(LayoutObject_Box, 0);
  Edr_Layout_StaticObject *o = (Edr_Layout_StaticObject *)Pal_Mem_calloc(
      1, sizeof(Edr_Layout_StaticObject) + boxPartHolding(sides));
  if (o == nullptr) return nullptr;
  o->kind = LayoutObject_Box;
  o->flags1 = Layout_Flag1_FocusCreated;
  ((Layout_BoxPart *)Edr_Layout_StaticObject_part(o))->missingSides = 6 - sides;
  return o;
}

int Edr_Layout_StaticObject_giveBoxSides(Edr_Layout_StaticObject **box) {
  if (*box == nullptr) return 0;
  int missing = missingSides(*box);
  if (missing <= 0) return 0;
  // Read before the realloc, which may release the old record.
  const Layout_BorderSide *shared =
      missing == Layout_BoxPart_SharedSides ? ((const Layout_BoxPart *)(*box + 1))->sharedSides : nullptr;
  Edr_Layout_StaticObject *o = (Edr_Layout_StaticObject *)Pal_Mem_realloc(
      *box, sizeof(Edr_Layout_StaticObject) + sizeof(Layout_BoxPart));
  if (o == nullptr) return 1;
  Layout_BoxPart *b = (Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
  if (shared != nullptr) {
    // The container shares its storage with sharedSides; left as it was, the side pointer would be
    // taken for a container once missingSides is 0.
    b->container = nullptr;
    for (int i = 0; i < 6; i++) b->sides[i] = shared[i];
  } else {
    // The bytes realloc adds are not zeroed. With missing 2, sides 4 and 5 are cleared and 0 to 3
    // keep their values.
    for (int i = 6 - missing; i < 6; i++) b->sides[i] = Layout_BorderSide{};
  }
  b->missingSides = 0;
  *box = o;
  return 0;
}

int Edr_Layout_StaticObject_shareBoxSides(Edr_Layout_StaticObject **box, const Layout_BorderSide *sides) {
  Edr_Layout_StaticObject *old = *box;
  if (old == nullptr || old->kind != LayoutObject_Box || sides == nullptr) return 0;
  const Layout_BoxPart *from = (const Layout_BoxPart *)Edr_Layout_StaticObject_part(old);
  // A container would be lost, since the side pointer takes its place.
  if (from->missingSides == Layout_BoxPart_SharedSides || from->container != nullptr) return 0;
  size_t size = sizeof(Edr_Layout_StaticObject) + boxPartHolding(0);
  Edr_Layout_StaticObject *o = (Edr_Layout_StaticObject *)Pal_Mem_malloc(size);
  if (o == nullptr) return 1;
  // Copies the header and the part up to its sides, so the transform and fill pointers pass to the
  // new record and only the old block is freed.
  memcpy(o, old, size);
  Layout_BoxPart *b = (Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
  b->missingSides = Layout_BoxPart_SharedSides;
  b->sharedSides = sides;
  Pal_Mem_free(old);
  *box = o;
  return 0;
}

Edr_Layout_StaticObject *Edr_Layout_StaticObject_create(const LayoutObject_Ops *kind,
                                                        size_t extra) {
  int part = Edr_Layout_StaticObject_getStructureSize(kind);
  if (part < 0) part = (int)sizeof(Layout_BoxPart);
  size_t size = sizeof(Edr_Layout_StaticObject) + (size_t)part;
  // Keeps size + extra from wrapping round.
  if (extra > ((size_t)1 << 30)) return nullptr;
  Edr_Layout_StaticObject *o = (Edr_Layout_StaticObject *)Pal_Mem_calloc(1, size + extra);
  if (o == nullptr) return nullptr;
  o->kind = kind;
  o->flags1 = Layout_Flag1_FocusCreated;
  return o;
}
