/*
 * Walks the content of a group in document order and hands out items, each with the style context
 * that applies to it. A stack holds one entry per open level; classify decides whether the top
 * entry is an item, is passed over or is entered, step moves on, and findLeaf repeats the two
 * until an item is on top. The iterator is always one item ahead, which is how Edr_Iterator_next
 * can tell whether more follows. It can also be moved forward to an object's line of ancestors,
 * and the functions at the end build such lines and find enclosing blocks.
 */
#include "libraries/edr/tree/edr_iterator.h"

#include <stddef.h>
#include <string.h>

#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/styles/edr_style.h"
#include "libraries/edr/style/edr_style_context.h"

// One open level of the walk. The entry owns one reference to style, which is null for an end
// entry and for entries made in lineage mode.
struct Edr_Iterator_Entry {
  Edr_Obj object; // null: the end of a group's children
  Edr_Style_Context *style;
};

// A style object of the iterator's own: Position Absolute, handed out
// before the content of a wrapping box's group that needs a position.
struct Edr_Iterator_MarkerObject {
  Edr_Object header;
  Edr_Style_Property property;
};

namespace {

static_assert(offsetof(Edr_Iterator_MarkerObject, property) == sizeof(Edr_Object), "the payload follows the header");

int isBlockDisplay(uint16_t d) {
  switch (d) {
  case Edr_StyleV_Block: case Edr_StyleV_Compact: case Edr_StyleV_ListItem: case Edr_StyleV_RunIn:
  case Edr_StyleV_Table: case Edr_StyleV_TableCell: case Edr_StyleV_TableRow: case Edr_StyleV_KeldaMultiColumn:
  case Edr_StyleV_KeldaFramesVertical: case Edr_StyleV_KeldaFramesHorizontal:
    return 1;
  default:
    return 0;
  }
}

// The display values that make a group one item of the walk.
int isItemDisplay(uint16_t d) {
  // The range test relies on the numeric order of the display values from KeldaMultiColumn to
  // KeldaWa; a value added between them becomes an item as well.
  return d == Edr_StyleV__Wap_Marquee || d == Edr_StyleV_Block || d == Edr_StyleV_Compact ||
         d == Edr_StyleV_Drawing || d == Edr_StyleV_ListItem || d == Edr_StyleV_RunIn || d == Edr_StyleV_Table ||
         d == Edr_StyleV_TableCell || d == Edr_StyleV_TableRow ||
         (d >= Edr_StyleV_KeldaMultiColumn && d <= Edr_StyleV_KeldaWa) || d == Edr_StyleV_KeldaNewContextBlock;
}

// Gives 0 for a null context and for a property that is not set, so callers can read 0 as "no
// value".
uint16_t code(const Edr_Style_Context *ctx, int32_t id) {
  uint16_t c = 0;
  if (ctx != nullptr) Edr_Style_getProperty(ctx, id, &c, nullptr);
  return c;
}

// Space and the control characters from tab (9) to carriage return (13); a no-break space (160) is
// not white and does not separate words.
int isWhite(uint16_t c) { return c == 32 || (c >= 9 && c <= 13); }

// The first and last code units of a text object ('x' when it has none).
void textEnds(Edr_Obj text, uint16_t *first, uint16_t *last, int *empty) {
  const Edr_Text *t = Edr_getTextData(text);
  *empty = 0;
  if (t == nullptr || (t->chars == nullptr && t->length <= 0)) {
    *first = *last = 'x';
    return;
  }
  // Here *first and *last are left unset, so the caller has to test *empty before it looks at
  // them.
  if (t->length <= 0) {
    *empty = 1;
    return;
  }
  *first = Edr_Text_at(t, 0);
  *last = Edr_Text_at(t, t->length - 1);
}

} // namespace

struct Edr_Iterator {
  Edr *owner;
  // The context for the first level. The iterator holds its own reference, and style objects at
  // that level are folded into this slot.
  Edr_Style_Context *base;
  Edr_Obj lastObject;
  // Keeps the style of the item last handed out alive until the next call.
  Edr_Style_Context *lastStyle;
  Edr_Iterator_Entry *stack;
  int32_t capacity;
  // Number of entries in use; 0 means that the walk is over.
  int32_t top;
  // Counts the groups entered for a marker inside a wrapping group; dropping below 0 means that
  // the wrapping group's own level has ended.
  int32_t wrapDepth;
  int descend;
  int skip;
  int fold;
  int inWrap;
  // Set by classify when the group now on top has to be preceded by the marker.
  int markerPending;
  Edr_Iterator_MarkerObject marker;
  int leavingWrap;
  // While set, no style contexts are made and groups are not looked into for their display.
  int lineageMode;
};

namespace {

// The context of the group that contains the top entry: that group is one entry further down, or
// is the starting group, whose context is base.
Edr_Style_Context *enclosing(Edr_Iterator *it) { return it->top >= 2 ? it->stack[it->top - 2].style : it->base; }

Edr_Style_Context **enclosingSlot(Edr_Iterator *it) {
  return it->top >= 2 ? &it->stack[it->top - 2].style : &it->base;
}

// The context of object under parent: a new one for a group, the parent's
// (one more reference) for anything else; none in lineage mode.
int contextFor(Edr_Iterator *it, Edr_Obj object, Edr_Style_Context *parent, Edr_Style_Context **out) {
  *out = nullptr;
  if (it->lineageMode || object == nullptr) return 0;
  // Only a group gets a context of its own, computed from its parent's; text, images and the like
  // share the parent's by reference.
  if (Edr_getObjectType(object) == Edr_ObjectType_Group) return Edr_Style_Context_create(it->owner, out, parent, object);
  Edr_Style_Context_newRef(parent);
  *out = parent;
  return 0;
}

int push(Edr_Iterator *it, Edr_Obj object) {
  if (it->top == it->capacity) {
    // On failure the old stack stays in place and is freed with the iterator. On success the
    // entries may have moved, so entry pointers taken before a push must not be used after it.
    void *grown = Pal_Mem_realloc(it->stack, (size_t)it->capacity * 2 * sizeof(Edr_Iterator_Entry));
    if (grown == nullptr) return Error_OutOfMemory;
    it->stack = (Edr_Iterator_Entry *)grown;
    it->capacity *= 2;
  }
  // The entry on top before the push is the parent group, so its context is picked up before top
  // changes.
  Edr_Style_Context *parent = it->top >= 1 ? it->stack[it->top - 1].style : it->base;
  Edr_Style_Context *ctx = nullptr;
  int err = contextFor(it, object, parent, &ctx);
  if (err != 0) return err;
  it->stack[it->top].object = object;
  it->stack[it->top].style = ctx;
  it->top++;
  return 0;
}

// Moves the top entry to its next sibling, or empties it.
int advance(Edr_Iterator *it) {
  Edr_Iterator_Entry *e = &it->stack[it->top - 1];
  Edr_Obj next = e->object == nullptr ? nullptr : Edr_getNextObjectInGroup(e->object);
  Edr_Style_Context_destroy(e->style);
  e->style = nullptr;
  e->object = next;
  if (next != nullptr) return contextFor(it, next, enclosing(it), &e->style);
  // Each end of a level inside a wrap counts down. With one marker group inside, wrapDepth goes 0,
  // 1 on entering it, 0 at its end and -1 at the end of the wrapping group, which closes the wrap.
  if (it->inWrap && --it->wrapDepth < 0) {
    it->inWrap = 0;
    it->wrapDepth = 0;
    it->leavingWrap = 1;
  }
  return 0;
}

// Moves by one position: from an end entry back to the parent's next sibling, into a group that
// classify marked for descending, or else to the next sibling. An empty group is passed like a
// leaf.
int step(Edr_Iterator *it) {
  if (it->top == 0) return 0;
  Edr_Iterator_Entry *e = &it->stack[it->top - 1];
  if (e->object == nullptr) {
    it->top--;
    Edr_Style_Context_destroy(e->style);
    return it->top == 0 ? 0 : advance(it);
  }
  if (it->descend && Edr_getObjectType(e->object) == Edr_ObjectType_Group) {
    Edr_Obj first = Edr_getFirstObjectInGroup(e->object);
    if (first != nullptr) return push(it, first);
  }
  return advance(it);
}

// Sets three flags for the top entry. skip means it is not handed out, descend that step goes into
// its children, and fold that it is a style object to be merged into the enclosing context. The
// group rules run in order and later ones override earlier ones.
void classify(Edr_Iterator *it) {
  it->descend = 0;
  it->skip = 0;
  it->fold = 0;
  if (it->top == 0) return;
  const Edr_Iterator_Entry *e = &it->stack[it->top - 1];
  Edr_Obj o = e->object;
  if (o == nullptr) {
    it->skip = 1;
    return;
  }
  Edr_ObjectType kind = Edr_getObjectType(o);
  if (kind == Edr_ObjectType_Style) {
    const Edr_Style_Property *p = Edr_getStyleData(o);
    int32_t t = p->type;
    // These properties are handed out as items of their own; all other style objects are folded
    // into the context and never seen by the caller.
    if (t != Edr_StyleP_Height && t != Edr_StyleP_Left && t != Edr_StyleP_Position && t != Edr_StyleP_Top &&
        t != Edr_StyleP_Width && t != Edr_StyleP_KeldaClipPath)
      it->skip = it->fold = 1;
    return;
  }
  if (kind != Edr_ObjectType_Group) return;
  if (it->lineageMode) return; // every group is an item
  const Edr_Style_Context *c = e->style;
  uint16_t display = code(c, Edr_StyleP_Display);
  if (display == Edr_StyleV_None) {
    it->skip = 1;
  } else if (isItemDisplay(display)) {
    it->skip = 0;
  } else {
    it->descend = 1;
    uint16_t brk = code(c, Edr_StyleP_KeldaBreak);
    // A group of any other display is transparent: its children are walked in its place. If it
    // carries a break, the group is handed out as well, before its children.
    it->skip = !(brk >= Edr_StyleV_BreakColumn && brk <= Edr_StyleV_BreakLine);
  }
  // Outside reflow, a positioned or floated group is one item and is not entered, even if its
  // display alone would have opened it.
  if (!Edr_Style_Context_isReflow(c)) {
    uint16_t position = code(c, Edr_StyleP_Position), fl = code(c, Edr_StyleP_Float);
    if (position == Edr_StyleV_Absolute || position == Edr_StyleV_Fixed || fl == Edr_StyleV_Left ||
        fl == Edr_StyleV_Right) {
      it->skip = 0;
      it->descend = 0;
    }
  }
  if (display != Edr_StyleV_None) {
    Edr_Group *g = Edr_getGroupData(o);
    if (code(c, Edr_StyleP_KeldaTextWrapping) != 0) {
      it->inWrap = 1;
      it->wrapDepth = 0;
      // An empty group without a manager has no content to stand for it, so it is handed out
      // itself.
      it->skip = 0;
    } else if (g->first == nullptr && Edr_getManagerType(o) == Edr_Manager_None) {
      it->skip = 0;
      it->descend = 0;
    } else if (it->inWrap) {
      uint16_t v = code(c, Edr_StyleP_KeldaTextBoxVerticalAlignment);
      // A group in a wrap without one of these alignments is both handed out and entered, even if
      // its display made it a single item, and the marker goes out before it.
      if (v != Edr_StyleV_Middle && v != Edr_StyleV_Bottom && v != Edr_StyleV_Top) {
        it->markerPending = 1;
        it->wrapDepth++;
        it->descend = 1;
        it->skip = 0;
      }
    }
  }
  // The first group classified after a wrap has ended is handed out whatever its display says.
  // Text, style and end entries return earlier and leave the flag waiting.
  if (it->leavingWrap) {
    it->leavingWrap = 0;
    it->skip = 0;
  }
}

int findLeaf(Edr_Iterator *it) {
  classify(it);
  while (it->top > 0 && it->skip) {
    if (it->fold && !it->lineageMode) {
      // Contexts are shared with siblings and with items already handed out, so the slot gets its
      // own copy before the property is applied. For text A, a colour style and text B, A keeps
      // the old context and B gets the new one.
      Edr_Style_Context **slot = enclosingSlot(it);
      int err = Edr_Style_Context_copyAndRelease(slot);
      if (err == 0) err = Edr_Style_applyProperty(*slot, Edr_getStyleData(it->stack[it->top - 1].object));
      if (err != 0) return err;
    }
    int err = step(it);
    if (err != 0) return err;
    classify(it);
  }
  return 0;
}

} // namespace

int Edr_Iterator_create(Edr *doc, Edr_Obj start, Edr_Style_Context *style, Edr_Iterator **out) {
  *out = nullptr;
  // The start must be a group; it is not handed out itself, the walk begins with its first child.
  if (doc == nullptr || start == nullptr || Edr_getObjectType(start) != Edr_ObjectType_Group) return Error_BadArgument;
  Edr_Iterator *it = (Edr_Iterator *)Pal_Mem_calloc(1, sizeof(Edr_Iterator));
  if (it == nullptr) return Error_OutOfMemory;
  it->owner = doc;
  it->base = style;
  Edr_Style_Context_newRef(style);
  // The marker carries only an object type and no private data, and it lives inside the iterator,
  // so it must not be used once the iterator is destroyed.
  it->marker.header.flags = Edr_ObjectType_Style;
  it->marker.header.privIndex = -1;
  Edr_Style_clearProperty(&it->marker.property);
  Edr_Style_setPropertyType(&it->marker.property, Edr_StyleP_Position, Edr_StyleV_Absolute);
  it->capacity = 16;
  it->stack = (Edr_Iterator_Entry *)Pal_Mem_malloc((size_t)it->capacity * sizeof(Edr_Iterator_Entry));
  // For an empty group this pushes an end entry, which findLeaf pops again, and the iterator is
  // created already finished.
  int err = it->stack == nullptr ? (int)Error_OutOfMemory : push(it, Edr_getFirstObjectInGroup(start));
  if (err == 0) err = findLeaf(it);
  if (err != 0) {
    // The structure was zeroed, so destroying it half built frees just what had been made.
    Edr_Iterator_destroy(it);
    return err;
  }
  *out = it;
  return 0;
}

// Hands out the item already on top, then moves to the following one. *done therefore means that
// nothing comes after this item. The item's style is borrowed: it is valid until the next call or
// the destruction of the iterator.
int Edr_Iterator_next(Edr_Iterator *it, Edr_IteratorItem *item, int *separated, int *done) {
  Edr_Style_Context_destroy(it->lastStyle);
  it->lastStyle = nullptr;
  item->object = nullptr;
  item->style = nullptr;
  *separated = 1;
  *done = it->top == 0;
  if (it->top == 0) return 0;
  if (it->markerPending) {
    // The marker goes out first; the group that asked for it is next.
    it->markerPending = 0;
    Edr_Style_Context *c = enclosing(it);
    Edr_Style_Context_newRef(c);
    it->lastStyle = c;
    it->lastObject = (Edr_Obj)&it->marker;
    item->object = it->lastObject;
    item->style = c;
    return 0;
  }
  Edr_Iterator_Entry *e = &it->stack[it->top - 1];
  item->object = e->object;
  item->style = e->style;
  // step may drop the entry's own reference, so the item's is taken first.
  Edr_Style_Context_newRef(e->style);
  it->lastStyle = e->style;
  it->lastObject = e->object;
  int err = step(it);
  if (err == 0) err = findLeaf(it);
  if (err != 0) return err;
  *done = it->top == 0;
  // The entry is read again from the stack because step may have reallocated it.
  Edr_Obj next = it->top == 0 ? nullptr : it->stack[it->top - 1].object;
  if (item->object != nullptr && next != nullptr && Edr_getObjectType(item->object) == Edr_ObjectType_Text &&
      Edr_getObjectType(next) == Edr_ObjectType_Text) {
    // Two neighbouring texts count as one run unless white space or an empty text lies at the
    // joint: "foo" and "bar" give 0, "foo " and "bar" give 1. In every other case *separated stays
    // 1.
    uint16_t f1, l1, f2, l2;
    int e1, e2;
    textEnds(item->object, &f1, &l1, &e1);
    textEnds(next, &f2, &l2, &e2);
    *separated = e1 || e2 || isWhite(l1) || isWhite(f2);
  }
  return 0;
}

namespace {

// The child of group in the lineage, or null.
Edr_Obj childInLineage(const Edr_Lineage *lineage, Edr_Obj group) {
  if (lineage == nullptr || group == nullptr) return nullptr;
  // The lineage runs from the root down, so the child is the entry right after the group; for the
  // last entry there is none.
  for (int32_t i = 0; i + 1 < lineage->count; i++)
    if (lineage->objects[i] == group) return lineage->objects[i + 1];
  return nullptr;
}

// 1 when object is among the first few children of its group and other,
// a child of the same group, is not before it.
int startsGroup(Edr_Obj object, Edr_Obj other) {
  Edr_Obj o = Edr_getFirstObjectInGroup(Edr_getParentObject(object));
  // The limit of 64 bounds the search, which runs again for each entry passed. Past it the answer
  // is 0 and the walk simply goes on one object at a time.
  for (int32_t i = 0; i < 64 && o != nullptr; i++, o = Edr_getNextObjectInGroup(o)) {
    if (o == object) return 1;
    if (o == other) return 0;
  }
  return 0;
}

} // namespace

// Moves on to the first entry that belongs to the lineage, or to the end of the walk when there is
// none. Contexts are not made for the entries passed on the way, which keeps skipping a long body
// cheap.
int Edr_Iterator_advanceToObjectLineage(Edr_Iterator *it, const Edr_Lineage *lineage) {
  Edr_Style_Context_destroy(it->lastStyle);
  it->lastStyle = nullptr;
  it->markerPending = 0;
  it->lineageMode = 1;
  int err = 0;
  while (err == 0 && it->top > 0) {
    Edr_Iterator_Entry *e = &it->stack[it->top - 1];
    if (e->object != nullptr && Edr_Obj_objectInLineage(lineage, e->object)) {
      it->lineageMode = 0;
      // The contexts left out are now made from the bottom of the stack upwards, since each needs
      // the one below it as its parent.
      for (int32_t i = 0; i < it->top && err == 0; i++) {
        if (it->stack[i].style != nullptr) continue;
        Edr_Style_Context *parent = i == 0 ? it->base : it->stack[i - 1].style;
        err = contextFor(it, it->stack[i].object, parent, &it->stack[i].style);
      }
      if (err == 0) classify(it); // as the walk sees it, without moving
      break;
    }
    // At the start of a group of the lineage (a walk made for a restart is
    // there), its child in the lineage comes at or after the entry: the walk
    // goes there at once rather than past every child before it, which in
    // lineage mode does nothing but move on.
    Edr_Obj child = e->object != nullptr ? childInLineage(lineage, Edr_getParentObject(e->object)) : nullptr;
    if (child != nullptr && startsGroup(e->object, child)) {
      // The replaced entry's context belonged to another object. It is dropped and stays null
      // until the loop above fills it on the next pass, where the child is found in the lineage.
      Edr_Style_Context_destroy(e->style);
      e->style = nullptr;
      e->object = child;
      continue;
    }
    err = step(it);
    if (err == 0) err = findLeaf(it);
  }
  it->lineageMode = 0;
  return err;
}

int Edr_Iterator_isInside(const Edr_Iterator *it, Edr_Obj group) {
  // The top entry is the position itself, not something around it, so it is left out. The starting
  // group is not on the stack and gives 0.
  for (int32_t i = 0; i + 1 < it->top; i++)
    if (it->stack[i].object == group) return 1;
  return 0;
}

// Accepts null and a partly built iterator. The style of the last item handed out is released too.
void Edr_Iterator_destroy(Edr_Iterator *it) {
  if (it == nullptr) return;
  for (int32_t i = 0; i < it->top; i++) Edr_Style_Context_destroy(it->stack[i].style);
  Edr_Style_Context_destroy(it->lastStyle);
  Edr_Style_Context_destroy(it->base);
  Pal_Mem_free(it->stack);
  Pal_Mem_free(it);
}

/* ---- lineages and ancestor blocks ------------------------------------------------------ */

int Edr_Internal_Obj_isBlockObject(Edr *doc, Edr_Obj object, int *isBlock) {
  *isBlock = 0;
  // Null and objects that are not groups are never blocks. The display is the one from the style
  // rules, not a computed style.
  if (object != nullptr && Edr_getObjectType(object) == Edr_ObjectType_Group)
    *isBlock = isBlockDisplay(Edr_Obj_Internal_getStyleValue(doc, object, Edr_StyleP_Display));
  return 0;
}

// The result lists the path from the root (objects[0]) to object itself (objects[count - 1]) with
// a null after it. The caller holds whatever lock protects the tree, as none is taken here.
int Edr_Obj_findLineage(Edr *doc, Edr_Obj object, Edr_Lineage **out) {
  *out = nullptr;
  if (object == nullptr) return Error_BadArgument;
  int32_t count = 0;
  for (Edr_Obj o = object; o != nullptr; o = Edr_getParentObject(o)) count++;
  Edr_Lineage *l =
      (Edr_Lineage *)Pal_Mem_calloc(1, offsetof(Edr_Lineage, objects) + ((size_t)count + 1) * sizeof(Edr_Obj));
  if (l == nullptr) return Error_OutOfMemory;
  l->count = count;
  // The climb goes from object to root, so the array is filled from its end: with a path of 4,
  // object lands in slot 3 and the root in slot 0.
  int32_t i = count;
  for (Edr_Obj o = object; o != nullptr; o = Edr_getParentObject(o)) {
    l->objects[--i] = o;
    // The first block met while climbing is the nearest one, and it may be object itself.
    if (l->block == nullptr) {
      int block = 0;
      (void)Edr_Internal_Obj_isBlockObject(doc, o, &block); // a display not read is inline
      if (block) l->block = o;
    }
  }
  *out = l;
  return 0;
}

int Edr_Obj_objectInLineage(const Edr_Lineage *lineage, Edr_Obj object) {
  if (lineage == nullptr || object == nullptr) return 0;
  for (int32_t i = 0; i < lineage->count; i++)
    if (lineage->objects[i] == object) return 1;
  return 0;
}

int Edr_Internal_Obj_findAncestorBlock(Edr *doc, Edr_Obj object, Edr_Obj *block) {
  *block = nullptr;
  for (Edr_Obj o = object; o != nullptr; o = Edr_getParentObject(o)) {
    int isBlock = 0;
    (void)Edr_Internal_Obj_isBlockObject(doc, o, &isBlock); // a display not read is inline
    if (!isBlock) continue;
    // A block with a text box alignment is not accepted, and the search goes on with its parents.
    if (Edr_Obj_Internal_getStyleValue(doc, o, Edr_StyleP_KeldaTextBoxVerticalAlignment) == 0) {
      *block = o;
      return 0;
    }
  }
  // Finding no block is not an error here; *block is null and the caller has to test it.
  return 0;
}

int Edr_Obj_findAncestorBlock(Edr *doc, Edr_Obj object, Edr_Obj *block) {
  *block = nullptr;
  Edr_readLockDocument(doc);
  Edr_Obj found = nullptr;
  int err = Edr_Internal_Obj_findAncestorBlock(doc, object, &found);
  // Unlike the internal search, this call reports a missing block as Error_NotFound.
  if (err == 0 && found == nullptr) err = Error_NotFound;
  // The reference is claimed while the read lock is still held, so the block cannot be destroyed
  // before the caller owns its handle.
  if (err == 0) err = Edr_Object_claimReference(doc, found);
  if (err == 0) *block = found;
  Edr_readUnlockDocument(doc);
  return err;
}
