/*
 * Keeps one child of a container under the pen while the container's layout places the others. A
 * drag adds the pen's movement to a held translation and runs a layout pass; that pass offers its
 * elements here, and the dragged one has its place exchanged for the held one. The place the
 * layout gave is remembered, so it can still be asked for during the drag.
 */
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/model/layout/layout_helpers.h"

namespace {

struct Finding {
  LayoutDragDrop *state;
  int index, at, count;
};

int findStep(LayoutElement *e, void *data) {
  Finding *f = (Finding *)data;
  if (f->at >= f->count) return 0;
  // Null slots are counted too, so index matches the layout's own numbering of children.
  int i = f->at++;
  if (e == nullptr) return 1;
  if (i == f->index) f->state->element = e;
  int32_t z = e->methods->getZ(e);
  // Saturates, so a child at the largest z does not wrap the top z to a negative value.
  if (z >= f->state->topZ) f->state->topZ = z == INT32_MAX ? z : z + 1;
  return 1;
}

// Finds the element at index (null when none), counting every child slot
// up to the container's count, and raises the top z above every child's z.
int findDragged(LayoutDragDrop *s, int index) {
  LayoutContainer *c = s->container;
  s->element = nullptr;
  Finding f = {s, index, 0, c->methods->getNumElements(c)};
  return c->methods->foreach(c, findStep, &f);
}

} // namespace

int LayoutManager_DragDrop_create(LayoutContainer *c, int index, int32_t x, int32_t y,
                                  LayoutDragDrop **out) {
  if (out == nullptr || c == nullptr) return Error_MissingArgument;
  *out = nullptr;
  LayoutDragDrop *s = (LayoutDragDrop *)Pal_Mem_calloc(1, sizeof(LayoutDragDrop));
  if (s == nullptr) return Error_OutOfMemory;
  s->container = c;
  s->penX = x;
  s->penY = y;
  int rc = findDragged(s, index);
  // An index without an element returns 0 and leaves *out null.
  if (rc != 0 || s->element == nullptr) {
    Pal_Mem_free(s);
    return rc;
  }
  s->element->methods->getTranslation(s->element, &s->translation);
  *out = s;
  return 0;
}

void LayoutManager_DragDrop_drag(LayoutDragDrop *s, int32_t x, int32_t y) {
  if (s == nullptr || s->element == nullptr) return;
  // Moving by differences keeps the grip point: a pen going from 100 to 130 shifts the element by
  // 30.
  s->translation.x += x - s->penX;
  s->translation.y += y - s->penY;
  s->penX = x;
  s->penY = y;
  int rc = s->container->methods->layout(s->container);
  if (rc == Error_OutOfMemory) Error_setIgnoreErrOom();
}

int LayoutManager_DragDrop_switch(LayoutDragDrop *s, int index) {
  if (s == nullptr) return Error_MissingArgument;
  if (index == -1) {
    s->element = nullptr;
    return 0;
  }
  // The held translation and pen position stay, so the new element continues from where the
  // previous one was.
  return findDragged(s, index);
}

int LayoutManager_DragDrop_layoutElement(LayoutDragDrop *s, LayoutElement *e, LayoutPair *position,
                                         int32_t *z) {
  if (s == nullptr || e == nullptr || e != s->element) return 0;
  if (position != nullptr) {
    s->laidOut = *position;
    *position = s->translation;
  }
  if (z != nullptr) {
    s->laidOutZ = *z;
    *z = s->topZ;
  }
  return 1;
}

void LayoutManager_DragDrop_getOriginalTranslation(LayoutDragDrop *s, LayoutElement *e,
                                                   LayoutPair *out) {
  if (s == nullptr || e == nullptr || e != s->element || out == nullptr) return;
  *out = s->laidOut;
}

void LayoutManager_DragDrop_destroy(LayoutDragDrop *s) { Pal_Mem_free(s); }
