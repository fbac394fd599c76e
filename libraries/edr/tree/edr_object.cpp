// Objects, handles and the object tree: claiming and releasing, kind and
// flag queries, insertion, removal, finalisation and deletion.

#include <string.h>

#include "libraries/edr/loading/cde_event.h"
#include "libraries/edr/edr_hooks.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_group.h"
#include "libraries/edr/edr_internal.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_image.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/files/url.h"
#include "libraries/images/image.h"
#include "libraries/platform/error.h"
#include "libraries/platform/runtime/pal_abort.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/styles/edr_style.h"
#include "libraries/edr/style/edr_style_sheet.h"

/* ---- reference counts ---------------------------------------------------------- */

int Edr_Internal_incRefcount(Edr *doc, Edr_Obj obj) {
  int err = 0;
  Pal_Thread_doMutexLock(&doc->mutex);
  // The count shares the flags word with the kind and flag bits and is full at 65535; one more
  // would carry out of its field.
  if (Edr_Object_refCount(obj) == 0xFFFFu)
    err = Error_Edr_RefCountFull;
  else
    obj->flags += 1u << Edr_Flag_RefShift;
  Pal_Thread_doMutexUnlock(&doc->mutex);
  return err;
}

// Does not test for zero as release does: the caller must own a reference, or the subtraction
// would borrow through the rest of the word.
void Edr_Internal_decRefcount(Edr *doc, Edr_Obj obj) {
  Pal_Thread_doMutexLock(&doc->mutex);
  obj->flags -= 1u << Edr_Flag_RefShift;
  Pal_Thread_doMutexUnlock(&doc->mutex);
}

// With liveCheck the object must already be referenced, as a handle is. Without it a count of 0
// may become 1, which is how an object found by walking the tree gets its first reference. A
// finalised object is refused either way, since its payload has been taken apart.
static int claim(Edr *doc, Edr_Obj obj, int liveCheck) {
  int err = 0;
  Pal_Thread_doMutexLock(&doc->mutex);
  uint32_t count = Edr_Object_refCount(obj);
  if (liveCheck && count == 0)
    err = Error_Edr_DeadHandle;
  else if (obj->flags & Edr_Flag_Finalised)
    err = Error_Edr_Finalised;
  else if (count == 0xFFFFu)
    err = Error_Edr_RefCountFull;
  else
    obj->flags += 1u << Edr_Flag_RefShift;
  Pal_Thread_doMutexUnlock(&doc->mutex);
  return err;
}

static void release(Edr *doc, Edr_Obj obj) {
  if (obj == nullptr) return;
  Pal_Thread_doMutexLock(&doc->mutex);
  // A release at zero is ignored. Reaching zero frees nothing here; the object stays in the tree
  // or on the unattached list.
  if (Edr_Object_refCount(obj) > 0) obj->flags -= 1u << Edr_Flag_RefShift;
  Pal_Thread_doMutexUnlock(&doc->mutex);
}

int Edr_Handle_claimReference(Edr *doc, Edr_Obj obj) { return claim(doc, obj, 1); }

int Edr_Object_claimReference(Edr *doc, Edr_Obj obj) { return claim(doc, obj, 0); }

void Edr_Handle_releaseReference(Edr *doc, Edr_Obj obj) { release(doc, obj); }

void Edr_Object_releaseReference(Edr *doc, Edr_Obj obj) { release(doc, obj); }

int Edr_Obj_claimHandle(Edr *doc, Edr_Obj obj, Edr_Obj *out) {
  Edr_readLockDocument(doc);
  int err = claim(doc, obj, 1);
  Edr_readUnlockDocument(doc);
  // Written on success only; after an error the caller's variable keeps its old value.
  if (err == 0) *out = obj;
  return err;
}

// Takes the document's read lock around the release; Edr_Handle_releaseReference does the same
// work without it.
void Edr_Obj_releaseHandle(Edr *doc, Edr_Obj obj) {
  if (obj == nullptr) return;
  Edr_readLockDocument(doc);
  release(doc, obj);
  Edr_readUnlockDocument(doc);
}

int Edr_Obj_handleValid(Edr *doc, Edr_Obj obj) {
  // Null counts as valid, which lets Edr_insertObject pass a null ref for an unattached insertion.
  // Callers that need an object must test for null themselves.
  if (obj == nullptr) return 0;
  Pal_Thread_doMutexLock(&doc->mutex);
  uint32_t count = Edr_Object_refCount(obj);
  Pal_Thread_doMutexUnlock(&doc->mutex);
  return count > 0 ? 0 : Error_Edr_DeadHandle;
}

int Edr_Obj_groupValid(Edr *doc, Edr_Obj obj) {
  int err = Edr_Obj_handleValid(doc, obj);
  // Null passes here too, hence the separate null test in Edr_Obj_setDomStatus.
  if (err == 0 && obj != nullptr && Edr_getObjectType(obj) != Edr_ObjectType_Group)
    err = Error_Edr_NotGroup;
  return err;
}

/* ---- kinds and flags ------------------------------------------------------------- */

Edr_ObjectType Edr_getObjectType(Edr_Obj obj) { return (Edr_ObjectType)(obj->flags & Edr_Flag_KindMask); }

Edr_ObjectType Edr_Obj_getType(Edr *doc, Edr_Obj obj) {
  // A null argument gives the kind None, so the Edr_Obj_is... queries built on this answer 0 for
  // it.
  if (doc == nullptr || obj == nullptr) return Edr_ObjectType_None;
  Edr_readLockDocument(doc);
  Edr_ObjectType kind = Edr_getObjectType(obj);
  Edr_readUnlockDocument(doc);
  return kind;
}

int Edr_Obj_isGroup(Edr *doc, Edr_Obj obj) { return Edr_Obj_getType(doc, obj) == Edr_ObjectType_Group; }
int Edr_Obj_isPath(Edr *doc, Edr_Obj obj) { return Edr_Obj_getType(doc, obj) == Edr_ObjectType_Path; }
int Edr_Obj_isText(Edr *doc, Edr_Obj obj) { return Edr_Obj_getType(doc, obj) == Edr_ObjectType_Text; }
int Edr_Obj_isView(Edr *doc, Edr_Obj obj) { return Edr_Obj_getType(doc, obj) == Edr_ObjectType_View; }
int Edr_Obj_isImage(Edr *doc, Edr_Obj obj) { return Edr_Obj_getType(doc, obj) == Edr_ObjectType_Image; }
int Edr_Obj_isCompactPath(Edr *doc, Edr_Obj obj) {
  return Edr_Obj_getType(doc, obj) == Edr_ObjectType_CompactPath;
}
int Edr_Obj_isCompactTable(Edr *doc, Edr_Obj obj) {
  return Edr_Obj_getType(doc, obj) == Edr_ObjectType_CompactTable;
}

int Edr_isObjectChanged(Edr_Obj obj) { return (obj->flags & Edr_Flag_Changed) ? 1 : 0; }

int Edr_getManagerType(Edr_Obj obj) {
  return (int)((obj->flags & Edr_Flag_ManagerMask) >> Edr_Flag_ManagerShift);
}

int Edr_Internal_isDomObject(Edr_Obj obj) { return (obj->flags & Edr_Flag_Dom) ? 1 : 0; }

int Edr_Object_isWidget(Edr_Obj obj) {
  return Edr_getObjectType(obj) == Edr_ObjectType_Group && Edr_getManagerType(obj) == Edr_Manager_Widget;
}

int Edr_Object_isAnnotation(Edr_Obj obj) {
  (void)obj;
  return 0;
}

int Edr_Object_canHaveStrongFocus(Edr_Obj obj) {
  (void)obj;
  return 0;
}

int Edr_Obj_isAnnotation(Edr *doc, Edr_Obj obj) {
  (void)doc;
  (void)obj;
  return 0;
}

int Edr_Obj_isExcludedFromSearch(Edr *doc, Edr_Obj obj) {
  if (doc == nullptr || obj == nullptr) return 0;
  Edr_readLockDocument(doc);
  int excluded = (obj->flags & Edr_Flag_NoSearch) ? 1 : 0;
  Edr_readUnlockDocument(doc);
  return excluded;
}

int Edr_Obj_isPlaceHolder(Edr *doc, Edr_Obj obj) {
  (void)doc;
  if (obj == nullptr || Edr_getObjectType(obj) != Edr_ObjectType_Group) return 0;
  return (obj->flags & Edr_Flag_PlaceHolder) ? 1 : 0;
}

int Edr_Obj_setDomStatus(Edr *doc, Edr_Obj group, int on) {
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  err = Edr_Obj_groupValid(doc, group);
  if (err == 0 && group != nullptr) {
    // Only the lowest bit of on is looked at: 1 and 3 set the flag, 0 and 2 clear it.
    if (on & 1)
      group->flags |= Edr_Flag_Dom;
    else
      group->flags &= ~(uint32_t)Edr_Flag_Dom;
  }
  Edr_writeUnlockDocument(doc);
  return err;
}

// Callback for the walk in Edr_Obj_excludeFromSearch; returning 0 and leaving stop and skip alone
// lets the walk go on.
static int markNoSearch(Edr *doc, Edr_Obj obj, int *stop, int *skip, void *data) {
  (void)doc;
  (void)stop;
  (void)skip;
  (void)data;
  obj->flags |= Edr_Flag_NoSearch;
  return 0;
}

// Walks down from obj because Edr_Obj_isExcludedFromSearch looks only at an object's own flag, not
// at its ancestors. If the write lock is refused nothing is marked, and the caller is not told.
void Edr_Obj_excludeFromSearch(Edr *doc, Edr_Obj obj) {
  if (obj == nullptr) return;
  if (Edr_writeLockDocument(doc) != 0) return;
  int stop = 0;
  // The walk only sets a bit (it cannot fail): claims would need the mutex
  // for nothing.
  (void)Edr_Internal_iterate(doc, markNoSearch, nullptr, 0, 0, nullptr, &stop, obj);
  Edr_writeUnlockDocument(doc);
}

void Edr_Obj_setPlaceHolderState(Edr *doc, Edr_Obj obj, int on) {
  (void)doc;
  if (obj == nullptr || Edr_getObjectType(obj) != Edr_ObjectType_Group) return;
  if (on & 1)
    obj->flags |= Edr_Flag_PlaceHolder;
  else
    obj->flags &= ~(uint32_t)Edr_Flag_PlaceHolder;
  // Marked even when the flag already had the wanted value.
  Edr_Object_markChanged(obj);
}

/* ---- payload accessors ------------------------------------------------------------- */

Edr_Group *Edr_getGroupData(Edr_Obj obj) {
  // The one accessor in this group that tests for null. None of them checks the kind, so the
  // caller must know it before using the payload.
  return obj == nullptr ? nullptr : (Edr_Group *)Edr_Object_payload(obj);
}
Edr_Text *Edr_getTextData(Edr_Obj obj) { return (Edr_Text *)Edr_Object_payload(obj); }

// A text is either wide, with chars set, or narrow, with chars null and one byte per character in
// storage. Narrow characters are widened one by one: from 2 and count 3 reads bytes 2, 3 and 4.
// The range is not checked against the text's length, and out gets no terminator.
void Edr_Text_copyChars(const Edr_Text *t, int32_t from, int32_t count, uint16_t *out) {
  if (count <= 0) return;
  if (t->chars != nullptr) {
    memcpy(out, t->chars + from, (size_t)count * sizeof(uint16_t));
    return;
  }
  const uint8_t *narrow = (const uint8_t *)t->storage + from;
  for (int32_t i = 0; i < count; i++) out[i] = narrow[i];
}

uint16_t *Edr_Text_dupChars(const Edr_Text *t, int32_t from, int32_t count) {
  if (count < 0) return nullptr;
  // Room for the closing zero, so a count of 0 gives an allocated empty string. Null therefore
  // means a negative count or no memory, and the caller frees the copy.
  uint16_t *copy = (uint16_t *)Pal_Mem_malloc(((size_t)count + 1) * sizeof(uint16_t));
  if (copy == nullptr) return nullptr;
  Edr_Text_copyChars(t, from, count, copy);
  copy[count] = 0;
  return copy;
}
void *Edr_getPathData(Edr_Obj obj) { return Edr_Object_payload(obj); }
Edr_View *Edr_getViewData(Edr_Obj obj) { return (Edr_View *)Edr_Object_payload(obj); }
Edr_Style_Property *Edr_getStyleData(Edr_Obj obj) { return (Edr_Style_Property *)Edr_Object_payload(obj); }
Edr_ImageData *Edr_getImageUrlData(Edr_Obj obj) { return (Edr_ImageData *)Edr_Object_payload(obj); }
Edr_CompactText *Edr_getCompactTextData(Edr_Obj obj) { return (Edr_CompactText *)Edr_Object_payload(obj); }
Edr_CompactPathBlock **Edr_getCompactPathData(Edr_Obj obj) {
  return (Edr_CompactPathBlock **)Edr_Object_payload(obj);
}
CompactTable **Edr_getCompactTableData(Edr_Obj obj) { return (CompactTable **)Edr_Object_payload(obj); }

void *Edr_getObjectLayoutData(Edr *doc, Edr_Obj obj) {
  (void)doc;
  const Edr_GroupOptional *o = Edr_getGroupData(obj)->optional;
  return o != nullptr ? o->layoutData : nullptr;
}

int Edr_setObjectLayoutData(Edr *doc, Edr_Obj obj, void *data) {
  (void)doc;
  // Clearing a group that has no optional part would otherwise allocate one just to hold a null.
  if (data == nullptr && Edr_getGroupData(obj)->optional == nullptr) return 0;
  if (Edr_Object_createGroupOptional(obj) != 0) return Error_OutOfMemory;
  // The old pointer is overwritten, not destroyed, so whoever replaces layout data deals with the
  // previous data first. What is still set at the end is destroyed by finaliseGroup.
  Edr_getGroupData(obj)->optional->layoutData = data;
  return 0;
}

/* ---- allocation -------------------------------------------------------------------- */

int Edr_Object_createObject(Edr *doc, Edr_Obj *obj, Edr_ObjectType kind, size_t payloadBytes) {
  (void)doc;
  *obj = nullptr;
  // The limit also keeps the sum with the header size from wrapping round.
  if (payloadBytes > (size_t)INT32_MAX) return Error_OutOfMemory;
  // Header and payload are one block: a single free releases both, and a payload pointer is good
  // for as long as its object.
  Edr_Obj o = (Edr_Obj)Pal_Mem_malloc(sizeof(Edr_Object) + payloadBytes);
  if (o == nullptr) return Error_OutOfMemory;
  // The reference bits start at zero, so a new object is not yet a valid handle;
  // Edr_insertObjectInternal adds the first reference when asked for out. The payload is left
  // unset for the caller to fill.
  o->flags = (uint32_t)kind | Edr_Flag_Changed | Edr_Flag_Dom;
  o->privIndex = -1;
  o->changedBelow = 0;
  o->parent = nullptr;
  o->next = nullptr;
  *obj = o;
  return 0;
}

int Edr_Object_createGroup(Edr *doc, Edr_Obj *group, int32_t groupType) {
  int err = Edr_Object_createObject(doc, group, Edr_ObjectType_Group, sizeof(Edr_Group));
  if (err != 0) return err;
  Edr_Group *g = Edr_getGroupData(*group);
  // Zeroing makes the group empty, with null first, last and optional, which the insertion and
  // finalisation code tests for.
  memset(g, 0, sizeof *g);
  g->type = groupType;
  return 0;
}

/* ---- insertion and removal ---------------------------------------------------------- */

static Edr_Obj previousSibling(Edr_Obj obj) {
  // Siblings are linked forwards only, so the one before is found by scanning from the parent's
  // first child. Null means that obj is the first child or has no parent.
  if (obj->parent == nullptr) return nullptr;
  Edr_Obj p = Edr_getGroupData(obj->parent)->first;
  if (p == obj) return nullptr;
  while (p != nullptr && p->next != obj) p = p->next;
  return p;
}

// Cuts the run first..last out of its group; a null last means up to the group's end. last must be
// first or a later sibling, because the loop below stops only at what follows it. For children A B
// C D, removing B to C links A to D and leaves C with a null next. The objects keep their own
// children and the links inside the run.
void Edr_Obj_removeFromParent(Edr *doc, Edr_Obj first, Edr_Obj last) {
  Edr_Obj parent = first->parent;
  if (parent == nullptr) return;
  Edr_Group *g = Edr_getGroupData(parent);
  if (last == nullptr) last = g->last;
  Edr_Obj after = last->next;
  for (Edr_Obj o = first; o != after; o = o->next) o->parent = nullptr;
  Edr_Obj before = nullptr;
  if (g->first == first) {
    g->first = after;
  } else {
    before = g->first;
    while (before != nullptr && before->next != first) before = before->next;
    if (before != nullptr) before->next = after;
  }
  // When the run was the tail, the sibling before it becomes the last child, or null if the group
  // is now empty.
  if (g->last == last) g->last = before;
  Edr_Object_markChanged(parent);
  last->next = nullptr;
  doc->structureCounter++;
  if (parent == doc->root) doc->sectionsVersion++;
}

static int onUnattachedList(Edr *doc, Edr_Obj obj) {
  for (Edr_Obj o = doc->unattached; o != nullptr; o = o->next)
    if (o == obj) return 1;
  return 0;
}

// Accepts a run inside the tree, a loose run, or one already on the list. The last is left alone,
// since linking it again would close the list into a loop.
void Edr_moveToUnattached(Edr *doc, Edr_Obj first, Edr_Obj last) {
  if (first == nullptr) return;
  if (first->parent != nullptr) {
    Edr_Obj_removeFromParent(doc, first, last);
  } else if (onUnattachedList(doc, first)) {
    return;
  }
  // After a removal with a null last this walk ends at the group's former last child, because the
  // removal cut the chain there.
  if (last == nullptr) {
    last = first;
    while (last->next != nullptr) last = last->next;
  }
  last->next = doc->unattached;
  doc->unattached = first;
}

int Edr_hasUnattachedObjects(Edr *doc) { return doc->unattached != nullptr; }

// Takes first..end off the unattached list, where it starts a run of one.
static void unlinkFromUnattached(Edr *doc, Edr_Obj first, Edr_Obj end) {
  // Only end->next is bypassed and end itself keeps pointing into the list, so the caller has to
  // reset it.
  if (doc->unattached == first) {
    doc->unattached = end->next;
    return;
  }
  for (Edr_Obj o = doc->unattached; o != nullptr; o = o->next) {
    if (o->next == first) {
      o->next = end->next;
      return;
    }
  }
}

// Moves or adds a run of objects; the caller holds the write lock. It goes in the order check,
// record, detach, link, mark, and the errors up to and including the recording leave the tree as
// it was. ref is the receiving group for the child positions and a sibling for Before, After and
// Replace.
int Edr_insertObjectInternal(Edr *doc, Edr_Obj ref, int position, Edr_Obj first, Edr_Obj last,
                             int isNew, Edr_Obj *out) {
  if (out != nullptr) *out = nullptr;
  if (first == nullptr) return Error_Edr_DeadHandle;
  if (doc->closing) return Error_Edr_Closing;

  Edr_Obj parent = nullptr;
  switch (position) {
  case Edr_InsertPosition_Unattached:
    break;
  case Edr_InsertPosition_FirstChild:
  case Edr_InsertPosition_LastChild:
    if (ref == nullptr) return Error_MissingArgument;
    if (Edr_getObjectType(ref) != Edr_ObjectType_Group) return Error_Edr_NotGroup;
    parent = ref;
    break;
  case Edr_InsertPosition_Before:
  case Edr_InsertPosition_After:
  case Edr_InsertPosition_Replace:
    if (ref == nullptr) return Error_MissingArgument;
    if (ref->parent == nullptr) return Error_Edr_NoParent;
    // Placing an object next to itself would make it its own neighbour in the list.
    if (ref == first) return Error_BadArgument;
    parent = ref->parent;
    break;
  default:
    return Error_BadArgument;
  }
  // An object cannot go below itself.
  if (!isNew && parent != nullptr && Edr_Object_isAncestor(parent, first)) return Error_BadArgument;

  // The run: a new or unattached object alone; an object in the tree with
  // its following siblings, up to last and never over the parent or ref.
  Edr_Obj end = first;
  // For children A B C D with first B and a null last, the run is B C D, or B C when ref is D.
  if (!isNew && first->parent != nullptr) {
    while (end->next != nullptr && end != last && end->next != parent && end->next != ref) end = end->next;
  }

  // Recorded before anything moves; nothing moves when it cannot be.
  const Edr_Hooks *hooks = Edr_hooksOf(doc->context);
  int recorded = hooks != nullptr ? hooks->changeSetInsertObject(doc, ref, position, first, end, isNew) : 0;
  if (recorded != 0) return recorded;

  if (position == Edr_InsertPosition_Unattached) {
    // A new object is on no list yet, so it is linked directly without the search that
    // Edr_moveToUnattached makes.
    if (isNew) {
      end->next = doc->unattached;
      doc->unattached = first;
    } else {
      Edr_moveToUnattached(doc, first, end);
    }
  } else {
    // Detaching comes before the linking below, because both use the same next and parent fields.
    if (!isNew) {
      if (first->parent != nullptr)
        Edr_Obj_removeFromParent(doc, first, end);
      else
        unlinkFromUnattached(doc, first, end);
    }
    // Objects that become sections are noted as their own: notes left
    // under them elsewhere stay valid.
    for (Edr_Obj o = first;; o = o->next) {
      o->parent = parent;
      if (parent->parent == nullptr) o->changedBelow = 1;
      // The end is recognised by identity, not by a null next: a run from the unattached list may
      // still point at its old neighbours.
      if (o == end) break;
    }
    // Drops that old link. LastChild relies on the null; the other positions set their own
    // successor.
    end->next = nullptr;
    Edr_Group *g = Edr_getGroupData(parent);
    switch (position) {
    case Edr_InsertPosition_FirstChild:
      end->next = g->first;
      g->first = first;
      // Only an empty group gets a new last child here; otherwise the old tail stays the tail.
      if (g->last == nullptr) g->last = end;
      break;
    case Edr_InsertPosition_LastChild:
      if (g->last != nullptr)
        g->last->next = first;
      else
        g->first = first;
      g->last = end;
      break;
    case Edr_InsertPosition_Before:
    case Edr_InsertPosition_Replace: {
      end->next = ref;
      // Looked up while the run cannot yet be reached from g->first, so the scan finds ref's old
      // neighbour and not the run.
      Edr_Obj before = previousSibling(ref);
      if (before != nullptr)
        before->next = first;
      else
        g->first = first;
      // ref leaves once the run stands before it, so the removal repairs the links: replacing R in
      // A R by N first gives A N R, then A N with N as the last child.
      if (position == Edr_InsertPosition_Replace) Edr_moveToUnattached(doc, ref, ref);
      break;
    }
    case Edr_InsertPosition_After:
      // Taken before ref->next is overwritten, or the siblings after ref would be lost.
      end->next = ref->next;
      ref->next = first;
      if (g->last == ref) g->last = end;
      break;
    }
    // The inserted objects carry their own bits: their section is marked
    // so that the check looks inside it.
    if (position != Edr_InsertPosition_After) Edr_Object_markChanged(parent);
    else Edr_Object_markSectionChanged(parent);
    doc->structureCounter++;
    // Sections added after the last leave the places of the others as
    // they were: the section cursor holds on.
    if (parent == doc->root && position != Edr_InsertPosition_LastChild) doc->sectionsVersion++;
  }

  if (out != nullptr) {
    // The write lock keeps everyone else off the new object.
    if (Edr_Object_refCount(first) == 0xFFFFu) return Error_Edr_RefCountFull;
    first->flags += 1u << Edr_Flag_RefShift;
    *out = first;
  }
  // The insertion stands even if the notification fails; only running out of memory is signalled.
  if (position != Edr_InsertPosition_Unattached) Error_signalOomIfOom(Edr_notifyDocManager(doc));
  return 0;
}

// Both objects must be live handles, except that ref may be null. The handle in out carries a
// reference of its own, besides the one the caller already had on obj.
int Edr_insertObject(Edr *doc, Edr_Obj ref, Edr_InsertPosition position, Edr_Obj obj, Edr_Obj *out) {
  if (out != nullptr) *out = nullptr;
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  err = Edr_Obj_handleValid(doc, ref);
  if (err == 0) err = obj == nullptr ? Error_Edr_DeadHandle : Edr_Obj_handleValid(doc, obj);
  if (err == 0) err = Edr_insertObjectInternal(doc, ref, position, obj, nullptr, 0, out);
  // The test looks at where obj ended up, so an insertion deeper in the tree or onto the
  // unattached list marks no following sections.
  if (err == 0 && obj->parent != nullptr && obj->parent == doc->root)
    err = Edr_markSubsequentSectionsAsChanged(doc, obj, nullptr);
  Edr_writeUnlockDocument(doc);
  return err;
}

// Frees nothing: it gives up the caller's reference and parks the object, with its children still
// attached, on the unattached list. The caller holds the write lock, and the root is refused.
int Edr_Obj_destroyInternal(Edr *doc, Edr_Obj obj) {
  if (obj == doc->root) return Error_Edr_NoParent;
  if (Edr_Obj_handleValid(doc, obj) != 0) return Error_Edr_DeadHandle;
  // The removal is recorded (the record claiming its own reference) before
  // the caller's reference is dropped; nothing changes when it cannot be.
  if (obj->parent != nullptr) {
    const Edr_Hooks *hooks = Edr_hooksOf(doc->context);
    int recorded = hooks != nullptr ? hooks->changeSetDeleteObject(doc, obj) : 0;
    if (recorded != 0) return recorded;
  }
  int err = 0;
  Pal_Thread_doMutexLock(&doc->mutex);
  // Tested again because the mutex was let go after the first check; here the test and the
  // decrement are one step.
  if (Edr_Object_refCount(obj) == 0)
    err = Error_Edr_DeadHandle;
  else
    obj->flags -= 1u << Edr_Flag_RefShift;
  Pal_Thread_doMutexUnlock(&doc->mutex);
  if (err != 0) return err;
  // Passing obj as both ends moves it alone and leaves its following siblings in place.
  if (obj->parent != nullptr) Edr_moveToUnattached(doc, obj, obj);
  Error_signalOomIfOom(Edr_notifyDocManager(doc));
  return 0;
}

int Edr_Obj_destroy(Edr *doc, Edr_Obj obj) {
  if (obj == nullptr) return 0;
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  // Must run while obj is still linked: once it is on the unattached list, its next no longer
  // leads to the sections after it.
  if (obj->parent != nullptr && obj->parent == doc->root)
    err = Edr_markSubsequentSectionsAsChanged(doc, obj, nullptr);
  if (err == 0) err = Edr_Obj_destroyInternal(doc, obj);
  Edr_writeUnlockDocument(doc);
  return err;
}

int Edr_Obj_destroyGroupContents(Edr *doc, Edr_Obj group) {
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  if (group != nullptr && Edr_getObjectType(group) == Edr_ObjectType_Group) {
    Edr_Group *g = Edr_getGroupData(group);
    // Takes out one run of Dom-flagged children per pass, then scans again from the front because
    // the removal has relinked the list. With children D D x D, where x lacks the flag, the first
    // pass moves two, the second moves one, and x stays. A pass that finds none ends the loop.
    for (;;) {
      Edr_Obj first = g->first;
      while (first != nullptr && !(first->flags & Edr_Flag_Dom)) first = first->next;
      if (first == nullptr) break;
      Edr_Obj last = first;
      while (last->next != nullptr && (last->next->flags & Edr_Flag_Dom)) last = last->next;
      Edr_moveToUnattached(doc, first, last);
    }
  }
  Edr_writeUnlockDocument(doc);
  return 0;
}

/* ---- finalisation and deletion ----------------------------------------------------- */

static void finaliseGroup(Edr *doc, Edr_Obj obj) {
  Edr_Group *g = Edr_getGroupData(obj);
  // The manager type decides what the manager data pointer is, so each case may use only its own
  // cast.
  switch (Edr_getManagerType(obj)) {
  case Edr_Manager_Link: {
    Edr_LinkData *link = (Edr_LinkData *)Edr_Group_managerData(g);
    if (link != nullptr) Edr_StyleSheet_destroy(link->sheet);
    Pal_Mem_free(link);
    break;
  }
  case Edr_Manager_Drawing: {
    const Edr_Hooks *hooks = Edr_hooksOf(doc->context);
    if (hooks != nullptr) hooks->drawingFinaliseObj(doc, obj);
    break;
  }
  case Edr_Manager_Script:
    Url_destroy((Url *)Edr_Group_managerData(g));
    break;
  default:
    break;
  }
  // The data has been dealt with above, so the pointer is cleared before the optional part is used
  // further and destroyed.
  if (g->optional != nullptr) g->optional->managerData = nullptr;
  CDE_removeAllEventHandlers(doc, obj);
  g->styleName = 0;
  // Layout data is destroyed through the hooks and must go before the optional part that holds its
  // pointer.
  if (g->optional != nullptr && g->optional->layoutData != nullptr) {
    const Edr_Hooks *hooks = Edr_hooksOfDocument(doc);
    if (hooks != nullptr) hooks->layoutObjDataDestroy(g->optional->layoutData);
    g->optional->layoutData = nullptr;
  }
  if (g->optional != nullptr) {
    Edr_GroupOptional_destroy(doc, g->optional);
    g->optional = nullptr;
  }
}

// Releases what one object owns but leaves the object, its links and a view's nested document for
// Edr_deleteObject. The counter is shared by the whole walk and gives other threads a turn at
// every 1024th object.
static int finaliseOne(Edr *doc, Edr_Obj obj, int *stop, void *data) {
  (void)stop;
  unsigned long *count = (unsigned long *)data;
  if ((++*count & 1023) == 0) Pal_Thread_allowYield(doc->context);
  // Set before anything is released, so that claim refuses new references from here on.
  obj->flags |= Edr_Flag_Finalised;
  Edr_Obj_clearPrivData(doc, obj);
  switch (Edr_getObjectType(obj)) {
  case Edr_ObjectType_Group:
    finaliseGroup(doc, obj);
    break;
  case Edr_ObjectType_Path:
  case Edr_ObjectType_CompactText:
    break;
  case Edr_ObjectType_Text: {
    Edr_Text *t = Edr_getTextData(obj);
    // A narrow text keeps its bytes where they are.
    if (t->chars != nullptr && t->chars != t->storage) Pal_Mem_free(t->chars);
    if (t->chars != nullptr) t->chars = t->storage;
    break;
  }
  case Edr_ObjectType_View: {
    Edr_View *v = Edr_getViewData(obj);
    if (v->document != nullptr) {
      // The nested document outlives this step, so its way back to the parent is cut under its own
      // write lock. The lock is the non-interruptible one because finaliseOne has no failure to
      // return.
      Edr_writeLockDocumentNonInterruptible(v->document);
      v->document->parent = nullptr;
      v->document->parentView = nullptr;
      Edr_writeUnlockDocument(v->document);
    }
    Pal_Mem_free(v->sourceUrl);
    v->sourceUrl = nullptr;
    break;
  }
  case Edr_ObjectType_Style:
    Edr_Style_destroyProperty(Edr_getStyleData(obj));
    break;
  case Edr_ObjectType_Image: {
    Edr_ImageData *im = Edr_getImageUrlData(obj);
    Image_halt(im->image);
    Url_destroy(im->source);
    im->source = nullptr;
    // A load still counted is given back, so the document's load completes.
    if (im->document != nullptr && !doc->dying) Edr_ImageUrl_status(obj, Edr_Image_None);
    im->status = 0;
    Image_destroy(im->image);
    im->image = nullptr;
    break;
  }
  case Edr_ObjectType_CompactPath: {
    // The payload is a single pointer to a block, given back by a release call and then cleared,
    // so the object no longer refers to it.
    Edr_CompactPathBlock **block = Edr_getCompactPathData(obj);
    if (*block != nullptr) Edr_compactPath_blockRelease(doc, *block);
    *block = nullptr;
    break;
  }
  case Edr_ObjectType_CompactTable: {
    CompactTable **table = Edr_getCompactTableData(obj);
    const Edr_Hooks *hooks = Edr_hooksOf(doc->context);
    if (hooks != nullptr) hooks->compactTableDestroy(*table);
    *table = nullptr;
    break;
  }
  default:
    Pal_abort();
  }
  return 0;
}

void Edr_finaliseObject(Edr *doc, Edr_Obj obj) {
  if (obj == nullptr) return;
  unsigned long count = 0;
  int stop = 0;
  (void)Edr_Internal_iterate(doc, nullptr, finaliseOne, 0, 0, &count, &stop, obj); // finaliseOne cannot fail
}

// Frees obj and everything below it without recursing through groups: the next links are reused as
// a work list. Owned data must already have been released by Edr_finaliseObject. For G holding A,
// H and C, with B inside H, it frees A, B and C, and then the groups H and G.
void Edr_deleteObject(Edr *doc, Edr_Obj obj) {
  if (obj == nullptr) return;
  Edr_Obj pending = nullptr;
  Edr_Obj groups = nullptr;
  unsigned long count = 0;
  Edr_Obj current = obj;
  while (current != nullptr) {
    // For obj itself the list starts out empty instead of with obj->next, so its siblings are not
    // deleted.
    Edr_Obj following = current == obj ? pending : current->next;
    switch (Edr_getObjectType(current)) {
    case Edr_ObjectType_Group: {
      Edr_Group *g = Edr_getGroupData(current);
      if (g->first != nullptr) {
        // Splices the children in front of the remaining work. This needs g->last to be the true
        // end of the child list; otherwise objects would be dropped or visited wrongly.
        g->last->next = following;
        following = g->first;
      }
      // Groups are freed last, so a child's parent pointer refers to existing memory for as long
      // as the child does. Reusing next is possible because following has already been worked out.
      current->next = groups;
      groups = current;
      break;
    }
    case Edr_ObjectType_View: {
      Edr *nested = Edr_getViewData(current)->document;
      // Detached first, so the nested document can no longer be reached through the view while it
      // is being destroyed.
      Edr_getViewData(current)->document = nullptr;
      Edr_destroy(nested);
      Pal_Mem_free(current);
      break;
    }
    case Edr_ObjectType_Path:
    case Edr_ObjectType_Text:
    case Edr_ObjectType_Style:
    case Edr_ObjectType_Image:
    case Edr_ObjectType_CompactText:
    case Edr_ObjectType_CompactPath:
    case Edr_ObjectType_CompactTable:
      Pal_Mem_free(current);
      break;
    default:
      Pal_abort();
    }
    if ((++count & 1023) == 0) Pal_Thread_allowYield(doc->context);
    current = following;
  }
  while (groups != nullptr) {
    Edr_Obj next = groups->next;
    Pal_Mem_free(groups);
    groups = next;
  }
}

// The order matters: finalising reads the payloads and links that deletion frees. obj is not
// unlinked here, so the caller must already have taken it out of its parent or list.
void Edr_destroyObject(Edr *doc, Edr_Obj obj) {
  Edr_finaliseObject(doc, obj);
  Edr_deleteObject(doc, obj);
}

void Edr_destroyObjectList(Edr *doc, Edr_Obj first) {
  while (first != nullptr) {
    // Read in advance, because first is freed by the call below.
    Edr_Obj next = first->next;
    Edr_destroyObject(doc, first);
    first = next;
  }
}
