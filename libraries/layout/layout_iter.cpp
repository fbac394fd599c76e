/*
 * Feeds layout code one object at a time from a document iterator, through a queue that remembers
 * what was handed out since the last flush. The index splits the queue: entries before it were
 * handed out, entries from it on are waiting, and the document iterator is asked only when none
 * wait. Requeue and checkpoint revert move the index back and adjust offsets, so a line can be
 * laid out again. Flushing drops the handed-out entries, and with them the chance to go back.
 */
#include "libraries/layout/layout_iter.h"

#include "libraries/edr/tree/edr_iterator.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/layout/layout_utils.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/styles/edr_style.h"
#include "libraries/edr/style/edr_style_context.h"

namespace {

// Makes room for one more entry: 16 slots at first, then double, so count 16 at capacity 16 leads
// to 32. On failure the array and its capacity stay as they were.
int grow(Layout_Item **array, int32_t *capacity, int32_t count) {
  if (count < *capacity) return 0;
  int32_t cap = *capacity == 0 ? 16 : *capacity * 2;
  Layout_Item *n = (Layout_Item *)Pal_Mem_realloc(*array, sizeof(Layout_Item) * (size_t)cap);
  if (n == nullptr) return 1;
  *array = n;
  *capacity = cap;
  return 0;
}

int32_t styleCode(const Edr_Style_Context *s, int32_t id) {
  uint16_t c = 0;
  Edr_Style_Word w[2] = {};
  if (s != nullptr) Edr_Style_getProperty(s, id, &c, w);
  return c;
}

} // namespace

int Layout_isInlinePosition(Edr_Obj object) {
  if (object == nullptr || Edr_getObjectType(object) != Edr_ObjectType_Style) return 0;
  const Edr_Style_Property *p = Edr_getStyleData(object);
  return p != nullptr && p->type == Edr_StyleP_Position &&
         (p->valueCode == Edr_StyleV__PositionedOrigins || p->valueCode == Edr_StyleV_Absolute);
}

int Layout_Iter_create(Layout_Iter **out, Layout_State *state, Edr_Obj startObject,
                       Edr_Style_Context *style, int reflow) {
  *out = nullptr;
  Layout_Iter *it = (Layout_Iter *)Pal_Mem_calloc(1, sizeof(Layout_Iter));
  if (it == nullptr) return 1;
  int err = Edr_Iterator_create(state->doc, startObject, style, &it->iter);
  if (err != 0) {
    Pal_Mem_free(it);
    return err;
  }
  // The last inline group of both lists is noted here, so that destroy can rewind the lists to
  // where they stood before this iterator ran.
  if (state->shared != nullptr) {
    for (int i = 0; i < 2; i++) {
      it->groups[i] = &state->shared->groups[i];
      it->marks[i] = Layout_InlineGroup_findLast(it->groups[i]);
    }
  }
  it->checkIndex = it->checkOffset = -1;
  it->reflow = reflow;
  *out = it;
  return 0;
}

void Layout_Iter_destroy(Layout_Iter *it) {
  if (it == nullptr) return;
  for (int32_t i = 0; i < it->count; i++) Edr_Style_Context_destroy(it->queue[i].style);
  for (int32_t i = 0; i < it->deferredCount; i++) Edr_Style_Context_destroy(it->deferred[i].style);
  for (int i = 0; i < 2; i++)
    if (it->groups[i] != nullptr) Layout_InlineGroup_rewindList(it->groups[i], it->marks[i]);
  Edr_Iterator_destroy(it->iter);
  Pal_Mem_free(it->queue);
  Pal_Mem_free(it->deferred);
  Pal_Mem_free(it);
}

int Layout_Iter_getNextObj(Layout_Iter *it, Layout_Item *item) {
  *item = Layout_Item{};
  if (it->index >= it->count) {
    if (grow(&it->queue, &it->capacity, it->count) != 0) return 1;
    Edr_IteratorItem next = {};
    int sep = 1, done = 0;
    int err = Edr_Iterator_next(it->iter, &next, &sep, &done);
    if (err != 0) return err;
    // The document walk is over. The item is still blank, so the caller sees a null object with
    // result 0.
    if (next.object == nullptr) return 0;
    Layout_Item e = {};
    e.style = next.style;
    e.object = next.object;
    e.breakAfter = sep;
    if (!it->reflow && Edr_getObjectType(next.object) == Edr_ObjectType_Group) {
      int32_t f = styleCode(next.style, Edr_StyleP_Float);
      e.floatGroup = f == Edr_StyleV_Left || f == Edr_StyleV_Right;
    }
    // The queue holds its own reference until flushLine or destroy. The copy in item adds none, so
    // its style may be gone once the line is flushed.
    if (e.style != nullptr) Edr_Style_Context_newRef(e.style);
    it->queue[it->count++] = e;
  }
  *item = it->queue[it->index++];
  // Groups aligned Bottom, Middle or Top pass even while the stop is on. Any other group is put
  // back and comes first once the stop is lifted.
  if (it->stopAtGroup && Edr_getObjectType(item->object) == Edr_ObjectType_Group) {
    int32_t v = styleCode(item->style, Edr_StyleP_KeldaTextBoxVerticalAlignment);
    if (v != Edr_StyleV_Bottom && v != Edr_StyleV_Middle && v != Edr_StyleV_Top) {
      Layout_Iter_requeueFrom(it, item);
      item->object = nullptr;
      return 0;
    }
  }
  // The walk's own marker objects have no parent and stand inside.
  Edr_Obj parent = Edr_getParentObject(item->object);
  if (it->stopOutside != nullptr && parent != nullptr &&
      !Edr_Object_isAncestor(parent, it->stopOutside)) {
    Layout_Iter_requeueFrom(it, item);
    item->object = nullptr;
    return 0;
  }
  if (it->stopAtInlinePositioning && Layout_isInlinePosition(item->object)) {
    Layout_Iter_requeueFrom(it, item);
    item->object = nullptr;
  }
  return 0;
}

// A peek is a get followed by a requeue, so it obeys the same stops and also raises the entry's
// requeueCount.
int Layout_Iter_peekNextObj(Layout_Iter *it, Layout_Item *item) {
  int err = Layout_Iter_getNextObj(it, item);
  if (err == 0 && item->object != nullptr) Layout_Iter_requeueFrom(it, item);
  return err;
}

// Walks back from the last handed-out entry to the one with the item's object, which becomes the
// next to be handed out. A caller that placed part of a text passes a larger offset, and the rest
// comes back.
int Layout_Iter_requeueFrom(Layout_Iter *it, const Layout_Item *item) {
  if (it->count == 0) return 0;
  int32_t i = it->index - 1;
  if (i >= it->count) i = it->count - 1;
  while (i > 0 && it->queue[i].object != item->object) i--;
  Layout_Item &e = it->queue[i < 0 ? 0 : i];
  if (i < 0) i = 0;
  if (e.object == item->object) {
    // Counts returns without progress: an entry at offset 5 requeued at 5 adds one, requeued at 9
    // it starts again from 0.
    e.requeueCount = e.offset == item->offset ? e.requeueCount + 1 : 0;
    e.offset = item->offset;
  } else {
    // Not among the handed-out entries: the line restarts at entry 0, whose
    // offset belongs to its own object and stays.
    e.requeueCount = 0;
  }
  for (int32_t k = i + 1; k < it->count; k++) it->queue[k].offset = 0;
  it->index = i;
  return 0;
}

int Layout_Iter_defer(Layout_Iter *it, const Layout_Item *item) {
  if (grow(&it->deferred, &it->deferredCapacity, it->deferredCount) != 0) return 1;
  if (item->style != nullptr) Edr_Style_Context_newRef(item->style);
  it->deferred[it->deferredCount++] = *item;
  return 0;
}

int Layout_Iter_getNextDeferred(Layout_Iter *it, Layout_Item *item) {
  *item = Layout_Item{};
  if (it->deferredRead < it->deferredCount) *item = it->deferred[it->deferredRead++];
  return 0;
}

void Layout_Iter_setCheckPoint(Layout_Iter *it) {
  it->checkIndex = it->index;
  // With nothing waiting, the next object read will land at this index with offset 0, so 0 is what
  // a revert restores.
  it->checkOffset = it->index < it->count ? it->queue[it->index].offset : 0;
}

void Layout_Iter_revertToCheckPoint(Layout_Iter *it) {
  if (it->checkIndex < 0) return;
  it->index = it->checkIndex;
  if (it->index < it->count) it->queue[it->index].offset = it->checkOffset;
  for (int32_t k = it->index + 1; k < it->count; k++) it->queue[k].offset = 0;
}

int Layout_Iter_stillAtCheckPoint(const Layout_Iter *it) {
  if (it->index != it->checkIndex) return 0;
  return it->index >= it->count || it->queue[it->index].offset == it->checkOffset;
}

void Layout_Iter_flushLine(Layout_Iter *it) {
  for (int32_t i = 0; i < it->index; i++) Edr_Style_Context_destroy(it->queue[i].style);
  for (int32_t i = it->index; i < it->count; i++) it->queue[i - it->index] = it->queue[i];
  it->count -= it->index;
  it->index = 0;
  // After the shift a saved index would name the wrong entry, so the checkpoint is dropped.
  it->checkIndex = it->checkOffset = -1;
}

int Layout_Iter_advanceToObjectLineage(Layout_Iter *it, const Edr_Lineage *lineage) {
  while (it->index < it->count) {
    if (Edr_Obj_objectInLineage(lineage, it->queue[it->index].object)) return 0;
    Layout_Iter_flushLine(it);
    // Entry 0 was just rejected. Index 1 marks it as handed out, so the next flush drops it.
    it->index = 1;
  }
  Layout_Iter_flushLine(it);
  return Edr_Iterator_advanceToObjectLineage(it->iter, lineage);
}

void Layout_Iter_StopAtGroup(Layout_Iter *it) { it->stopAtGroup = 1; }
void Layout_Iter_AllowGroup(Layout_Iter *it) { it->stopAtGroup = 0; }
void Layout_Iter_StopOutside(Layout_Iter *it, Edr_Obj group) { it->stopOutside = group; }

int Layout_Iter_isInside(const Layout_Iter *it, Edr_Obj group) {
  if (it->index >= it->count) return Edr_Iterator_isInside(it->iter, group);
  // An object read ahead: the walk's own markers have no parent and stand
  // inside the group they come before.
  Edr_Obj o = Edr_getParentObject(it->queue[it->index].object);
  return o == nullptr || Edr_Object_isAncestor(o, group);
}

void Layout_Iter_StopAtInlinePositioning(Layout_Iter *it) { it->stopAtInlinePositioning = 1; }
void Layout_Iter_AllowInlinePositioning(Layout_Iter *it) { it->stopAtInlinePositioning = 0; }
