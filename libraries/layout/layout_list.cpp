// Static-object lists: z-order levels, clip levels, folding, merging, line
// extents, cropping and widening.
#include "libraries/edr/tree/edr_object.h"
#include "libraries/layout/layout_state.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/static_object.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/render/layout_objects.h"
#include "libraries/styles/edr_style.h"

namespace {

// lastLink holds the address of the slot that the next object goes into, at first the level's own
// first field, so a level can't be copied by value. Clips and parent start null.
Edr_Layout_Level *newLevel(int32_t z) {
  Edr_Layout_Level *l = (Edr_Layout_Level *)Pal_Mem_calloc(1, sizeof(Edr_Layout_Level));
  if (l == nullptr) return nullptr;
  l->lastLink = &l->first;
  l->zorder = z;
  return l;
}

// Unlinks the objects without destroying them; what becomes of them is up to the caller.
void emptyLevel(Edr_Layout_Level *l) {
  l->first = nullptr;
  l->lastLink = &l->first;
}

// Appends src's chain to dst's and empties src.
void appendLevel(Edr_Layout_Level *dst, Edr_Layout_Level *src) {
  // An empty src has its lastLink pointing into itself. Taking that over would make dst write its
  // next object into src.
  if (src->first == nullptr) return;
  *dst->lastLink = src->first;
  dst->lastLink = src->lastLink;
  dst->mobilitySet |= src->mobilitySet;
  emptyLevel(src);
}

// Releases the level and its clips but not its objects, so the chain has to be moved or destroyed
// first.
void freeLevel(Edr_Layout_Level *l) {
  Edr_Layout_Clip_destroyList(l->clips);
  Pal_Mem_free(l);
}

Edr_Layout_Level *previousOf(Edr_Layout_List *list, Edr_Layout_Level *level) {
  Edr_Layout_Level *p = nullptr;
  for (Edr_Layout_Level *l = list->first; l != nullptr && l != level; l = l->next) p = l;
  return p;
}

// Folds every level from start on that qualifies into the first that
// qualifies; the others follow the merged level in their order. Returns the
// merged level (now current), or null when none qualified.
Edr_Layout_Level *foldContents(Edr_Layout_List *list, Edr_Layout_Level *start, int32_t z,
                               int selective) {
  Edr_Layout_Level *prev = previousOf(list, start);
  Edr_Layout_Level *target = nullptr;
  Edr_Layout_Level *restHead = nullptr, *restTail = nullptr;
  Edr_Layout_Level *l = start;
  while (l != nullptr) {
    Edr_Layout_Level *next = l->next;
    // In a selective fold 0 to 3 always qualify, and the unsigned compare keeps negative values
    // out. With z 9, levels 1, 5 and 9 end as two: 1 takes in the objects of 9, and 5 follows it.
    int qualifies = !selective || (uint32_t)l->zorder <= 3 || l->zorder == z;
    if (qualifies && target == nullptr) {
      target = l;
    } else if (qualifies) {
      appendLevel(target, l);
      if (list->current == l) list->current = target;
      freeLevel(l);
    } else {
      l->next = nullptr;
      if (restTail == nullptr)
        restHead = l;
      else
        restTail->next = l;
      restTail = l;
    }
    l = next;
  }
  Edr_Layout_Level *head = target != nullptr ? target : restHead;
  if (target != nullptr) target->next = restHead;
  if (prev == nullptr)
    list->first = head;
  else
    prev->next = head;
  list->last = restTail != nullptr ? restTail : (target != nullptr ? target : prev);
  if (target != nullptr) list->current = target;
  return target;
}

// Folds every z-order level into the first and switches to clip mode.
void enterClipMode(Edr_Layout_List *list) {
  // In clip mode the order of the chain counts and z-orders are no longer consulted, which is why
  // setZorder, foldZordering and moveBehind return early.
  if (list->clipping) return;
  list->current = list->first;
  foldContents(list, list->first, 0, 0);
  // The first level becomes the unclipped root; its null parent is what stops pop.
  Edr_Layout_Clip_destroyList(list->first->clips);
  list->first->clips = nullptr;
  list->first->parent = nullptr;
  list->clipping = 1;
}

void destroyChain(Edr_Layout_StaticObject *o) {
  while (o != nullptr) {
    Edr_Layout_StaticObject *next = o->next;
    Edr_Layout_StaticObject_destroy(o);
    o = next;
  }
}

void setChainMobility(Edr_Layout_StaticObject *o, int mobility, int depth) {
  for (; o != nullptr; o = o->next) {
    o->flags2 = (uint8_t)((o->flags2 & ~(Layout_Flag2_FixedX | Layout_Flag2_FixedY)) |
                          ((mobility & 3) << Layout_Flag2_MobilityShift));
    // Boxes are followed into the objects of their container. The depth limit bounds the
    // recursion, and a container whose content is the box itself is not entered.
    if (o->kind != LayoutObject_Box || depth > 64) continue;
    Layout_BoxPart *b = (Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
    Layout_Container *c = Layout_BoxPart_container(b);
    if (c != nullptr && c->kind == Layout_Container_Objects && c->content != o)
      setChainMobility((Edr_Layout_StaticObject *)c->content, mobility, depth + 1);
  }
}

int isEmptyBox(const BoundingBox *b) { return b->x0 >= b->x1 || b->y0 >= b->y1; }

int textIsRelevant(Edr_Layout_StaticObject *o) {
  Layout_TextPart *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
  for (int32_t i = 0; i < t->length && t->text != nullptr; i++) {
    uint16_t c = t->text[i];
    // Tab to carriage return, space and no-break space don't count, so a text of nothing but these
    // is irrelevant, as is one without characters.
    if ((c >= 9 && c <= 13) || c == 32 || c == 160) continue;
    return 1;
  }
  return 0;
}

// Widths are compared in 64 bits, since the difference of two int32 edges may not fit in 32. The
// limit is exclusive: an image 2729 wide is irrelevant, one of 2730 is relevant. A box counts
// through a gradient, a wide enough image fill or a stroked side; other fills don't count, and its
// contents are not looked at. Kinds not tested here are relevant.
int objectIsRelevant(Edr_Layout_StaticObject *o) {
  if (o->kind == LayoutObject_Text) return textIsRelevant(o);
  if (o->kind == LayoutObject_Image || o->kind == LayoutObject_ImageUrl)
    return (int64_t)o->box.x1 - o->box.x0 > 2729;
  if (o->kind == LayoutObject_Box) {
    Layout_BoxPart *b = (Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
    if (b->fillKind == Layout_Fill_Gradient) return 1;
    if ((b->fillKind == Layout_Fill_Image || b->fillKind == Layout_Fill_ImageTiled) &&
        b->fill.imageFill != nullptr &&
        (int64_t)b->fill.imageFill->imageBox.x1 - b->fill.imageFill->imageBox.x0 > 2729)
      return 1;
    for (int i = 0; i < 4; i++)
      if (Layout_BoxPart_side(b, i)->stroke != 0) return 1;
    return 0;
  }
  return 1;
}

} // namespace

// Values from 0 up move by 4, so 0 becomes 4 and 5 becomes 9, which keeps them clear of the range
// 0 to 3 that foldContents always folds. Negative values stay as they are. A value equal to Base
// is changed, as it would otherwise select the base level.
int32_t Edr_Layout_ZOrderFromCssZIndex(int32_t z) {
  if (z == Layout_ZOrder_Base) return (int32_t)0x80000001;
  if (z >= 0) return z + 4;
  return z;
}

Edr_Layout_List *Edr_Layout_List_create(void) {
  Edr_Layout_List *list = (Edr_Layout_List *)Pal_Mem_calloc(1, sizeof(Edr_Layout_List));
  if (list == nullptr) return nullptr;
  // A list has at least one level from here until it is destroyed, and the other functions read
  // list->first without a null check.
  Edr_Layout_Level *l = newLevel(Layout_ZOrder_Normal);
  if (l == nullptr) {
    Pal_Mem_free(list);
    return nullptr;
  }
  list->first = list->last = list->current = l;
  return list;
}

// Objects still chained are unlinked, not destroyed. The first level survives with its z-order,
// and the clipping flag is not touched.
void Edr_Layout_List_clear(Edr_Layout_List *list) {
  if (list == nullptr) return;
  Edr_Layout_Level *first = list->first;
  Edr_Layout_Level *l = first->next;
  while (l != nullptr) {
    Edr_Layout_Level *next = l->next;
    freeLevel(l);
    l = next;
  }
  Edr_Layout_Clip_destroyList(first->clips);
  first->clips = nullptr;
  first->next = nullptr;
  first->parent = nullptr;
  emptyLevel(first);
  list->last = list->current = first;
}

void Edr_Layout_List_destroy(Edr_Layout_List *list) {
  if (list == nullptr) return;
  Edr_Layout_List_clear(list);
  freeLevel(list->first);
  Pal_Mem_free(list);
}

void Edr_Layout_SubList_destroyContent(Edr_Layout_Level *level) {
  destroyChain(level->first);
  emptyLevel(level);
}

void Edr_Layout_List_destroyContent(Edr_Layout_List *list) {
  if (list == nullptr) return;
  for (Edr_Layout_Level *l = list->first; l != nullptr; l = l->next) {
    Edr_Layout_SubList_destroyContent(l);
    if (list->clipping) {
      Edr_Layout_Clip_destroyList(l->clips);
      l->clips = nullptr;
    }
  }
}

void Edr_Layout_List_addToEnd(Edr_Layout_List *list, Edr_Layout_StaticObject *object) {
  Edr_Layout_Level *l = list->current;
  // Cuts the object off from any chain it came from, so just this one is appended.
  object->next = nullptr;
  *l->lastLink = object;
  l->lastLink = &object->next;
}

void Edr_Layout_List_addToBeginning(Edr_Layout_List *list, Edr_Layout_StaticObject *object) {
  Edr_Layout_Level *l = list->current;
  object->next = l->first;
  // In an empty level lastLink still points at first. It must move on to the new object, or the
  // next addToEnd would overwrite that object's link.
  if (l->first == nullptr) l->lastLink = &object->next;
  l->first = object;
}

// The search relies on levels standing in ascending z-order. Null means that a new level could not
// be allocated, and the list is then unchanged.
Edr_Layout_List *Edr_Layout_List_setZorder(Edr_Layout_List *list, int32_t z) {
  if (list->clipping) return list;
  Edr_Layout_Level *cur = list->current;
  if (cur->zorder == z) return list;
  // A lone empty level is renamed rather than left behind unused. Base is excepted: it gets a
  // level of its own.
  if (z != Layout_ZOrder_Base && list->first == list->last && list->first->first == nullptr) {
    list->first->zorder = z;
    list->current = list->first;
    return list;
  }
  Edr_Layout_Level *prev = nullptr, *l = list->first;
  // With levels 0, 4 and 9, current 4 and z 7, the walk begins at 9 and stops there, and the new
  // level is linked between 4 and 9. A z below the current one begins at the front.
  if (z != Layout_ZOrder_Base && z > cur->zorder) {
    prev = cur;
    l = cur->next;
  }
  while (l != nullptr && l->zorder < z) {
    prev = l;
    l = l->next;
  }
  if (l != nullptr && l->zorder == z) {
    list->current = l;
    return list;
  }
  Edr_Layout_Level *n = newLevel(z);
  if (n == nullptr) return nullptr;
  n->next = l;
  if (prev == nullptr)
    list->first = n;
  else
    prev->next = n;
  if (l == nullptr) list->last = n;
  list->current = n;
  return list;
}

Edr_Layout_List *Edr_Layout_List_useBase(Edr_Layout_List *list) {
  if (list->clipping) {
    list->current = list->first;
    return list;
  }
  return Edr_Layout_List_setZorder(list, Layout_ZOrder_Base);
}

int Edr_Layout_List_push(Edr_Layout_List *list, const Edr_Layout_Clip *clip) {
  // Everything that can fail comes before the list changes.
  Edr_Layout_Level *n = newLevel(0);
  if (n == nullptr) return 1;
  const Edr_Layout_Clip *base = list->clipping ? list->current->clips : nullptr;
  int err = Edr_Layout_Clip_copyAndUpdateList(&n->clips, base, clip);
  if (err != 0) {
    Pal_Mem_free(n);
    return err;
  }
  enterClipMode(list);
  // Read after enterClipMode, which may free the level that current pointed to and put the first
  // level in its place.
  n->parent = list->current;
  list->last->next = n;
  list->last = n;
  list->current = n;
  return 0;
}

// The parent level is not reopened, because later objects must follow those written under the
// clip. Instead a new last level gets the parent's clips. Pushing B on root A and then popping
// gives A, B, C, with C clipped like A and without a parent, so a further pop does nothing.
int Edr_Layout_List_pop(Edr_Layout_List *list) {
  if (!list->clipping || list->current->parent == nullptr) return 0;
  Edr_Layout_Level *parent = list->current->parent;
  Edr_Layout_Level *old = list->current;
  // push copies the clips of the current level, hence the switch beforehand and the way back on
  // failure.
  list->current = parent;
  int err = Edr_Layout_List_push(list, nullptr);
  if (err != 0) {
    list->current = old;
    return err;
  }
  // push made the old parent the new level's parent, but the new level has to stand at the same
  // depth as that parent.
  list->current->parent = parent->parent;
  return 0;
}

int Edr_Layout_List_hasClipping(const Edr_Layout_List *list) { return list->clipping; }

Edr_Layout_StaticObject *Edr_Layout_List_getStart(const Edr_Layout_List *list) {
  if (list->clipping) return list->current->first;
  for (Edr_Layout_Level *l = list->first; l != nullptr; l = l->next)
    if (l->first != nullptr) return l->first;
  return nullptr;
}

int Edr_Layout_List_hasContent(const Edr_Layout_List *list) {
  if (list == nullptr) return 0;
  for (Edr_Layout_Level *l = list->first; l != nullptr; l = l->next)
    if (l->first != nullptr) return 1;
  return 0;
}

int Edr_Layout_List_hasRelevantContent(const Edr_Layout_List *list) {
  if (list == nullptr) return 0;
  for (Edr_Layout_Level *l = list->first; l != nullptr; l = l->next)
    for (Edr_Layout_StaticObject *o = l->first; o != nullptr; o = o->next)
      if (objectIsRelevant(o)) return 1;
  return 0;
}

void Edr_Layout_List_setMobility(Edr_Layout_List *list, int mobility) {
  for (Edr_Layout_Level *l = list->first; l != nullptr; l = l->next) {
    // Levels that were never made mobile need no reset, which spares the walk over their objects.
    if (mobility == 0 && !l->mobilitySet) continue;
    setChainMobility(l->first, mobility, 0);
    l->mobilitySet = mobility != 0;
  }
}

void Edr_Layout_List_moveByOffset(Edr_Layout_List *list, int32_t dx, int32_t dy) {
  for (Edr_Layout_Level *l = list->first; l != nullptr; l = l->next) {
    for (Edr_Layout_StaticObject *o = l->first; o != nullptr; o = o->next)
      Edr_Layout_StaticObject_moveByOffset(o, dx, dy);
    if (list->clipping && l->clips != nullptr) {
      l->clips->x += dx;
      l->clips->y += dy;
    }
  }
}

void Edr_Layout_List_foldZordering(Edr_Layout_List *list, int32_t z, int selective) {
  if (list->clipping) return;
  Edr_Layout_Level *start = list->first;
  if (start->zorder == Layout_ZOrder_Base) start = start->next;
  Edr_Layout_Level *merged = start != nullptr ? foldContents(list, start, z, selective) : nullptr;
  if (merged == nullptr) {
    Edr_Layout_List_setZorder(list, Layout_ZOrder_Normal);
    return;
  }
  merged->zorder = z;
}

void Edr_Layout_List_aggregateZordered(Edr_Layout_List *list, Layout_Container *container) {
  list->current = list->first;
  // The objects keep the order of their levels when folded, and the single chain is then linked
  // behind what the container already holds.
  foldContents(list, list->first, 0, 0);
  Edr_Layout_Level *f = list->first;
  if (f->first != nullptr) {
    Edr_Layout_StaticObject **link = (Edr_Layout_StaticObject **)&container->content;
    while (*link != nullptr) link = &(*link)->next;
    *link = f->first;
  }
  emptyLevel(f);
}

void Edr_Layout_List_moveBehind(Edr_Layout_List *list, int32_t z) {
  if (list->clipping) return;
  Edr_Layout_Level *prev = nullptr;
  Edr_Layout_Level *l = list->first;
  while (l != nullptr) {
    Edr_Layout_Level *next = l->next;
    // With levels 0, 5 and 9 and z 3, level 5 is renamed to 3 and 9 is then merged into it, which
    // leaves 0 and 3.
    if (l->zorder > z) {
      l->zorder = z;
      if (prev != nullptr && prev->zorder == z) {
        appendLevel(prev, l);
        prev->next = next;
        if (list->current == l) list->current = prev;
        if (list->last == l) list->last = prev;
        freeLevel(l);
        l = next;
        continue;
      }
    }
    prev = l;
    l = next;
  }
}

namespace {

void destroySourceContent(Edr_Layout_List *source) {
  for (Edr_Layout_Level *l = source->first; l != nullptr; l = l->next)
    Edr_Layout_SubList_destroyContent(l);
}

int concatenateZordered(Edr_Layout_List *list, Edr_Layout_List *source) {
  Edr_Layout_Level *sf = source->first;
  // The source's base objects are put in front of its next level, so they land at that z-order and
  // not in the list's base level. Without a next level they do go to the list's base level.
  if (sf->zorder == Layout_ZOrder_Base && sf->first != nullptr && sf->next != nullptr) {
    Edr_Layout_Level *n = sf->next;
    if (n->first == nullptr) {
      // An empty level's lastLink points at its own first field, so the tail has to be taken over
      // along with the head. In the other case the tail of n is still right.
      n->first = sf->first;
      n->lastLink = sf->lastLink;
    } else {
      *sf->lastLink = n->first;
      n->first = sf->first;
    }
    n->mobilitySet |= sf->mobilitySet;
    emptyLevel(sf);
  }
  Edr_Layout_Level *insertAfter = nullptr; // last level inserted in this call
  // The source must be left with one level of its own. Its current one is kept for this, and the
  // others are freed or move over.
  Edr_Layout_Level *keep = source->current;
  Edr_Layout_Level *l = source->first;
  while (l != nullptr) {
    Edr_Layout_Level *next = l->next;
    if (l->first == nullptr) {
      if (l != keep) freeLevel(l);
      l = next;
      continue;
    }
    // The list's level of the same z-order, or where a new one goes.
    Edr_Layout_Level *prev = insertAfter;
    Edr_Layout_Level *m = prev != nullptr ? prev->next : list->first;
    while (m != nullptr && m->zorder < l->zorder) {
      prev = m;
      m = m->next;
    }
    if (m != nullptr && m->zorder == l->zorder) {
      appendLevel(m, l);
      if (l != keep) freeLevel(l);
      l = next;
      continue;
    }
    Edr_Layout_Level *moved = l;
    // The kept level can't be linked into the list, so its objects move in a fresh level.
    if (l == keep) {
      moved = newLevel(l->zorder);
      if (moved == nullptr) {
        // Put the unvisited levels back on the source so that their objects
        // can be destroyed.
        source->first = keep;
        keep->next = next;
        destroySourceContent(source);
        keep->next = nullptr;
        for (Edr_Layout_Level *r = next; r != nullptr;) {
          Edr_Layout_Level *rn = r->next;
          freeLevel(r);
          r = rn;
        }
        source->first = source->last = source->current = keep;
        return 1;
      }
      appendLevel(moved, l);
    }
    moved->next = m;
    moved->parent = nullptr;
    if (prev == nullptr)
      list->first = moved;
    else
      prev->next = moved;
    if (m == nullptr) list->last = moved;
    insertAfter = moved;
    l = next;
  }
  keep->next = nullptr;
  // Other levels of the source were freed or now belong to the list, so all three pointers go back
  // to the kept one.
  source->first = source->last = source->current = keep;
  return 0;
}

// Appends source's levels after the list's last; what the list takes next
// goes after them, under the clips of the level it was writing to.
int concatenateClipped(Edr_Layout_List *list, Edr_Layout_List *source) {
  enterClipMode(list);
  enterClipMode(source);
  Edr_Layout_Level *writing = list->current;
  for (Edr_Layout_Level *l = source->first; l != nullptr; l = l->next) {
    if (l->first == nullptr) {
      Edr_Layout_Clip_destroyList(l->clips);
      l->clips = nullptr;
      continue;
    }
    if (list->last->clips == nullptr && l->clips == nullptr) {
      appendLevel(list->last, l);
      continue;
    }
    Edr_Layout_Level *n = newLevel(0);
    if (n == nullptr) {
      // Levels already taken over are empty by now, so this destroys just what the list has not
      // received.
      destroySourceContent(source);
      return 1;
    }
    appendLevel(n, l);
    n->clips = l->clips;
    // The clips belong to n now; the source would otherwise free them a second time.
    l->clips = nullptr;
    list->last->next = n;
    list->last = n;
  }
  if (writing == list->last) return 0;
  int err = Edr_Layout_List_push(list, nullptr);
  // The new level gets the same parent as the one written to before, so a later pop returns to the
  // same clips.
  if (err == 0) list->current->parent = writing->parent;
  return err;
}

} // namespace

// One list in clip mode is enough to put both into it. The source stays allocated but ends without
// objects either way: on failure those not yet moved are destroyed, while the list keeps the ones
// it received.
int Edr_Layout_List_concatenate(Edr_Layout_List *list, Edr_Layout_List *source) {
  if (source == nullptr) return 0;
  if (!list->clipping && !source->clipping) return concatenateZordered(list, source);
  return concatenateClipped(list, source);
}

int Edr_Layout_List_associateWithContainers(Kelda_Context *ctx, Edr_Layout_List *list,
                                            Layout_Container *container) {
  Edr_Layout_Level *f = list->first;
  // The first level's objects go straight into the container, behind what it holds. Other levels
  // with objects get a child container each, which takes over their clips.
  if (f->first != nullptr) {
    Edr_Layout_StaticObject **link = (Edr_Layout_StaticObject **)&container->content;
    while (*link != nullptr) link = &(*link)->next;
    *link = f->first;
    emptyLevel(f);
  }
  Edr_Layout_Level *prev = f;
  Edr_Layout_Level *l = f->next;
  while (l != nullptr) {
    Edr_Layout_Level *next = l->next;
    if (l->first == nullptr) {
      prev->next = next;
      if (list->current == l) list->current = f;
      if (list->last == l) list->last = prev;
      freeLevel(l);
      l = next;
      continue;
    }
    Layout_Container *c = nullptr;
    int err = Layout_Container_create(&c, container, nullptr);
    if (err != 0) return err;
    c->content = l->first;
    emptyLevel(l);
    c->clips = l->clips;
    l->clips = nullptr;
    // The child's box comes from its clips. Without clips, or when their box can't be computed, it
    // takes the parent's box.
    if (c->clips == nullptr || Edr_Layout_Clip_getListBBox(ctx, c->clips, &c->box) != 0)
      c->box = container->box;
    Layout_Container_add(container, c);
    prev = l;
    l = next;
  }
  // The levels that gave up their objects remain, now empty and unclipped, and the list can be
  // written to by z-order again.
  list->clipping = 0;
  list->current = list->first;
  return 0;
}

void Edr_Layout_List_getBoundingBox(const Edr_Layout_List *list, BoundingBox *box) {
  Layout_Box_invalidate(box);
  for (Edr_Layout_Level *l = list->first; l != nullptr; l = l->next)
    for (Edr_Layout_StaticObject *o = l->first; o != nullptr; o = o->next)
      if (!isEmptyBox(&o->box) && Edr_Layout_StaticObject_mobility(o) == 0)
        Layout_Box_joinObject(box, o);
}

void Edr_Layout_List_getMinMaxExtent(Edr_Layout_List *list, void *pathContext, int32_t *below,
                                     int32_t *above, int *allText) {
  // Both extents grow outward: up is the highest top and down the negated lowest bottom, so a box
  // from -200 to 800 gives up 800 and down 200.
  int32_t up = Layout_Unset, down = Layout_Unset;
  int32_t topMax = Layout_Unset, bottomMax = Layout_Unset;
  int32_t fallbackUp = 0, fallbackDown = 0;
  int sawText = 0, regular = 0, sawAligned = 0;
  *allText = 1;
  auto raise = [](int32_t &v, int32_t x) {
    if (v == Layout_Unset || x > v) v = x;
  };
  for (Edr_Layout_Level *l = list->first; l != nullptr; l = l->next) {
    // The bounds of the clip path stand in for the level's objects, which are not looked at.
    if (list->clipping && l->clips != nullptr && l->clips->path != nullptr) {
      BoundingBox b;
      Wasp_Path_getRawBoundingBox(pathContext, l->clips->path, &b);
      raise(up, b.y1 + l->clips->y);
      raise(down, -(b.y0 + l->clips->y));
      continue;
    }
    for (Edr_Layout_StaticObject *o = l->first; o != nullptr; o = o->next) {
      if (o->box.x1 < o->box.x0 || o->box.y1 < o->box.y0) continue;
      if (Edr_Layout_StaticObject_mobility(o) != 0) continue;
      if (o->flags3 & Layout_Flag3_FormattingMark) {
        if (!(o->flags3 & Layout_Flag3_PageMark)) {
          fallbackUp = o->box.y1 + o->dy;
          fallbackDown = -(o->box.y0 + o->dy);
        }
        continue;
      }
      regular = 1;
      // Objects aligned 1 or 2 are fitted to the line's top or bottom, so they are set aside until
      // the others have fixed it.
      int align = (o->flags1 & Layout_Flag1_AlignMask) >> Layout_Flag1_AlignShift;
      if (align == 1 || align == 2) {
        sawAligned = 1;
        raise(topMax, o->box.y1 + o->dy);
        raise(bottomMax, -(o->box.y0 + o->dy));
      } else {
        raise(up, o->box.y1 + o->dy);
        raise(down, -(o->box.y0 + o->dy));
      }
      if (o->kind == LayoutObject_Text)
        sawText = 1;
      else
        *allText = 0;
    }
  }
  if (sawAligned) {
    if (up == Layout_Unset || down == Layout_Unset) {
      up = topMax;
      down = bottomMax;
    }
    for (Edr_Layout_Level *l = list->first; l != nullptr; l = l->next)
      for (Edr_Layout_StaticObject *o = l->first; o != nullptr; o = o->next) {
        if (o->box.x1 < o->box.x0 || o->box.y1 < o->box.y0) continue;
        if (Edr_Layout_StaticObject_mobility(o) != 0) continue;
        if (o->flags3 & Layout_Flag3_FormattingMark) continue;
        int align = (o->flags1 & Layout_Flag1_AlignMask) >> Layout_Flag1_AlignShift;
        // This pass changes the objects. With up 800 and down 200, an object from 0 to 1500
        // aligned 1 gets dy -700; its bottom then lies at -700, so down becomes 700. Objects
        // aligned 2 later in the chain are placed by that larger value.
        if (align == 1) {
          o->dy = up - o->box.y1;
          raise(down, -(o->box.y0 + o->dy));
        } else if (align == 2) {
          o->dy = -down - o->box.y0;
          raise(up, o->box.y1 + o->dy);
        }
      }
  }
  // Formatting marks can raise the top of a line without text, but lower its bottom only when no
  // regular object was seen.
  if (up == Layout_Unset)
    up = fallbackUp;
  else if (!sawText && fallbackUp > up)
    up = fallbackUp;
  if (down == Layout_Unset)
    down = fallbackDown;
  else if (!regular && fallbackDown > down)
    down = fallbackDown;
  *above = up;
  *below = down;
}

namespace {

// How many characters of text fit in width, counting a character that
// crosses the limit by less than half its advance.
int measureTextToNearest(const uint16_t *text, int32_t length, const Layout_TextAttrs *attrs,
                         int32_t width, int32_t *count, int32_t *measured) {
  // Each step measures the text from its start. With width 100 and prefixes of 60 and 130, the
  // second character crosses by 30, less than half of its 70, and is counted; with a prefix of 140
  // it crosses by 40 and is not.
  int32_t n = 0, w = 0;
  while (n < length) {
    int32_t next = 0;
    int err = Layout_TextAttrs_measure(attrs, text, n + 1, &next);
    if (err != 0) return err;
    if (next > width) {
      if (next - width < (next - w) / 2) {
        n++;
        w = next;
      }
      break;
    }
    n++;
    w = next;
  }
  *count = n;
  *measured = w;
  return 0;
}

// 1 when the object is to be removed; trims text cut at the left or right.
int cropObject(Edr_Layout_StaticObject *o, const BoundingBox *box, int strict, int *err) {
  BoundingBox p = {o->box.x0 + o->dx, o->box.y0 + o->dy, o->box.x1 + o->dx, o->box.y1 + o->dy};
  if (isEmptyBox(&p) || BoundingBox_isOutside(&p, box)) return 1;
  int64_t h = (int64_t)p.y1 - p.y0, w = (int64_t)p.x1 - p.x0;
  int isText = o->kind == LayoutObject_Text, isBox = o->kind == LayoutObject_Box;
  // Unless strict, up to half the height may stick out: for a height of 100, an overhang of 50 is
  // ignored and one of 60 is not. Sideways, texts and boxes are cut at any overhang because they
  // can be shortened, while other kinds may stick out by up to half.
  int cutBottom = p.y0 < box->y0 && (strict || ((int64_t)box->y0 - p.y0) * 2 > h);
  int cutTop = p.y1 > box->y1 && (strict || ((int64_t)p.y1 - box->y1) * 2 > h);
  int cutRight = p.x1 > box->x1 && (isText || isBox || ((int64_t)p.x1 - box->x1) * 2 > w);
  int cutLeft = p.x0 < box->x0 && (isText || isBox || ((int64_t)box->x0 - p.x0) * 2 > w);
  if (!cutBottom && !cutTop && !cutRight && !cutLeft) return 0;
  if (isBox) {
    BoundingBox r = p;
    BoundingBox_intersect(&r, box);
    o->box = BoundingBox{r.x0 - o->dx, r.y0 - o->dy, r.x1 - o->dx, r.y1 - o->dy};
    return 0;
  }
  // Text can be shortened, but only sideways; anything else that is cut goes as a whole.
  if (!isText || cutTop || cutBottom) return 1;
  Layout_TextPart *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
  if (t->attrs == nullptr || t->text == nullptr) return 1;
  if (cutLeft) {
    int32_t count = 0, measured = 0;
    *err = measureTextToNearest(t->text, t->length, t->attrs, box->x0 - p.x0, &count, &measured);
    if (*err != 0) return 0;
    // The characters that lie before the edge go.
    if (count >= t->length) return 1;
    // Owned text goes through the helper, since moving the pointer would lose the start of the
    // allocation.
    if (o->flags1 & (Layout_Flag1_OwnsData | Layout_Flag1_OwnsResource)) {
      Layout_TextPart_dropOwnedStart(o, count);
    } else {
      t->text += count;
    }
    t->length -= count;
    // With dx 0, a box from 0 to 100 and 30 measured, dx becomes 30 and the box 0 to 70: the left
    // edge moves in and the right edge stays at 100.
    o->dx += measured;
    o->box.x1 -= measured;
    p.x0 += measured;
  }
  if (cutRight && p.x1 > box->x1) {
    int32_t count = 0, measured = 0;
    *err = measureTextToNearest(t->text, t->length, t->attrs, box->x1 - p.x0, &count, &measured);
    if (*err != 0) return 0;
    if (count == 0) return 1;
    t->length = count;
    o->box.x1 = o->box.x0 + measured;
  }
  return t->length == 0;
}

} // namespace

int Edr_Layout_List_cropToBox(Edr_Layout_List *list, const BoundingBox *box, int strict) {
  if (isEmptyBox(box)) {
    Edr_Layout_List_destroyContent(list);
    return 0;
  }
  for (Edr_Layout_Level *l = list->first; l != nullptr; l = l->next) {
    // link is the address of the pointer that leads to the object, so the first object is unlinked
    // in the same way as later ones.
    Edr_Layout_StaticObject **link = &l->first;
    Edr_Layout_StaticObject *last = nullptr;
    while (*link != nullptr) {
      Edr_Layout_StaticObject *o = *link;
      int err = 0;
      int remove = cropObject(o, box, strict, &err);
      if (err != 0) {
        l->lastLink = &last->next;
        while (*l->lastLink != nullptr) l->lastLink = &(*l->lastLink)->next;
        return err;
      }
      if (remove) {
        *link = o->next;
        Edr_Layout_StaticObject_destroy(o);
        continue;
      }
      last = o;
      link = &o->next;
    }
    // link ends on the slot behind the last survivor, or on first when none is left; the old tail
    // may have been destroyed.
    l->lastLink = link;
  }
  return 0;
}

int Edr_Layout_List_transform(Layout_State *state, Edr_Layout_List *list, Point origin,
                              const Wasp_Transform *transform) {
  auto combine = [&](Wasp_Transform **t) {
    if (*t == nullptr) return Wasp_Transform_dup(transform, t);
    Wasp_Transform_update(*t, transform);
    return 0;
  };
  for (Edr_Layout_Level *l = list->first; l != nullptr; l = l->next) {
    for (Edr_Layout_StaticObject *o = l->first; o != nullptr; o = o->next) {
      if (Edr_Layout_StaticObject_mobility(o) != 0) continue;
      // The offset is taken relative to origin, transformed and shifted back, so origin serves as
      // the centre of a rotation or scaling.
      Point p = {o->dx - origin.x, o->dy - origin.y}, q;
      Wasp_Transform_transformPoint(&q, p, transform);
      o->dx = q.x + origin.x;
      o->dy = q.y + origin.y;
      int err = combine(&o->transform);
      // Kinds that measure themselves from their data get their box again
      // (a box object's box is its data and stays).
      if (err == 0 && (o->kind == LayoutObject_Text || o->kind == LayoutObject_Path ||
                       o->kind == LayoutObject_Image || o->kind == LayoutObject_ImageUrl ||
                       o->kind == LayoutObject_CompactText || o->kind == LayoutObject_CompactPath))
        err = o->kind->getBBox(state != nullptr ? state->ctx : nullptr, o, &o->box);
      if (err != 0) return err;
    }
    if (list->clipping && l->clips != nullptr) {
      Edr_Layout_Clip *c = l->clips;
      Point p = {c->x - origin.x, c->y - origin.y}, q;
      Wasp_Transform_transformPoint(&q, p, transform);
      c->x = q.x + origin.x;
      c->y = q.y + origin.y;
      int err = combine(&c->transform);
      if (err != 0) return err;
    }
  }
  return 0;
}

int Edr_Layout_List_widen(Edr_Layout_List *list, int32_t width, int alignment,
                          Layout_TextAttrsCache *cache) {
  // 0 means that the list has several levels and nothing was changed; 1 is returned even when
  // there was nothing to widen.
  if (list->first != list->last) return 0;
  Edr_Layout_Level *l = list->first;
  if (l->first == nullptr) return 1;
  auto spacesOf = [](Edr_Layout_StaticObject *o) {
    int32_t n = 0;
    if (o->kind != LayoutObject_Text) return n;
    Layout_TextPart *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
    for (int32_t i = 0; i < t->length && t->text != nullptr; i++)
      if (t->text[i] == 32) n++;
    return n;
  };
  int32_t gaps = 0;
  for (Edr_Layout_StaticObject *o = l->first; o != nullptr; o = o->next)
    gaps += spacesOf(o) + (o->next != nullptr ? 1 : 0);
  if (gaps == 0) return 1;
  // Texts "a b" and "c" have one space and one joint between them, so 2 gaps. Width 101 gives a
  // share of 50, the odd unit is left over, and the second text moves by 100.
  int32_t share = width / gaps;
  int32_t before = 0;
  for (Edr_Layout_StaticObject *o = l->first; o != nullptr; o = o->next) {
    int32_t own = spacesOf(o);
    // For this value the objects move left, by the gaps before them and their own: the two texts
    // above go by -50 and -100.
    if (alignment == 135)
      Edr_Layout_StaticObject_moveByOffset(o, -share * (before + own), 0);
    else
      Edr_Layout_StaticObject_moveByOffset(o, share * before, 0);
    if (o->kind == LayoutObject_Text && cache != nullptr) {
      Layout_TextPart *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
      if (t->attrs != nullptr) {
        Layout_TextAttrs copy = *t->attrs;
        copy.wordSpacing += share;
        Layout_TextAttrs *cached = nullptr;
        if (Layout_TextAttrs_getCached(cache, &copy, &cached) != 0) {
          Error_setIgnoreErrOom();
        } else {
          // The old attributes are let go after the new ones are in hand, either back to the cache
          // or destroyed, as the flag tells.
          if (o->flags2 & Layout_Flag2_CachedAttrs)
            Layout_TextAttrs_releaseCached(t->attrs);
          else
            Layout_TextAttrs_destroy(t->attrs);
          t->attrs = cached;
          o->flags2 |= Layout_Flag2_CachedAttrs;
          o->box.x1 += share * own;
        }
      }
    }
    before += own + 1;
  }
  return 1;
}

int Layout_processClip(Layout_State *state, Edr_Object *object, const Wasp_Transform *transform,
                       const int32_t position[2], BoundingBox *box) {
  const Edr_Style_Property *p = Edr_getStyleData(object);
  if (p == nullptr) return 0;
  if (p->valueCode == Edr_StyleV_Pop) return Edr_Layout_List_pop(state->list);
  Edr_Layout_Clip clip = {};
  clip.winding = p->valueCode == Edr_StyleV__PushNonZero ? 0 : 1;
  clip.transform = (Wasp_Transform *)transform;
  clip.x = position[0];
  clip.y = position[1];
  clip.path = (Wasp_Path *)p->value.p;
  int err = Edr_Layout_List_push(state->list, &clip);
  // The box covers this clip by itself, without those around it. On a pop or a failed push it is
  // not written.
  if (err == 0) {
    Edr_Layout_Clip one = clip;
    one.next = nullptr;
    err = Edr_Layout_Clip_getListBBox(state->ctx, &one, box);
  }
  return err;
}
