/*
 * Turns names, link targets and a document's position inside its parent into references that can
 * outlive the lookup, and walks from them to boxes and links. A reference of kind Place holds a
 * weak reference to its document and a claimed handle on its object, so it does not keep the
 * document alive and must be given back with Edr_destroyDomRef. Target resolution goes from the
 * link to the keyword or name, then through the search of each document in the family, and ends in
 * a Place, a new root or Invalid. Object links are followed under the document's read lock, and an
 * object is claimed before that lock is dropped.
 */
#include "libraries/edr/tree/edr_domref.h"

#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/edr_hooks.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Neither entry has a document, so Edr_destroyDomRef has nothing to release for a copy of them.
const Edr_DomRef constantRefs[2] = {{Edr_DomRef_Invalid, nullptr, nullptr}, {Edr_DomRef_NewRoot, nullptr, nullptr}};

// Whether text equals the ASCII name ignoring case.
bool sameName(const uint16_t *text, const char *name) { return ustrcasecmpchar(text, name) == 0; }

// A length of 0 or less means that the name is terminated and is measured here.
size_t nameLength(const uint16_t *name, int length) { return length > 0 ? (size_t)length : ustrlen(name); }

// nameId and idId are dictionary numbers, 0 when the dictionary lacks the string; groupType 0
// accepts any group. found is not claimed by the callback, so the caller must claim it before it
// drops the read lock.
struct Search {
  int32_t nameId;
  int32_t idId;
  int32_t groupType;
  Edr_Obj found;
};

int domSearchCallback(Edr *doc, Edr_Obj obj, int *stop, void *data) {
  Search *s = (Search *)data;
  if (Edr_getObjectType(obj) != Edr_ObjectType_Group) return 0;
  if (s->groupType != 0 && Edr_getGroupData(obj)->type != s->groupType) return 0;
  int32_t name = 0, id = 0;
  // A group without a name or an id keeps 0 for it.
  (void)Edr_Internal_Obj_getGroupString(doc, obj, 1, &name);
  (void)Edr_Internal_Obj_getGroupString(doc, obj, 0, &id);
  // The tests against 0 matter: with idId 0, a group without an id would otherwise compare equal
  // (0 == 0) and end the search at the wrong place.
  if ((s->nameId != 0 && name == s->nameId) || (s->idId != 0 && id == s->idId)) {
    s->found = obj;
    *stop = 1;
  }
  return 0;
}

struct FamilySearch {
  Edr_DomRef *ref;
  int32_t groupType;
  const uint16_t *name;
  int length;
  // Compared by address, so the caller keeps its reference to it until the traversal is over.
  Edr *top; // null: every document
};

// Looks in one document of the list and stops the traversal at the first hit. The handle claimed
// by Edr_Dom_searchByString passes into the reference, so it is not released here.
int searchOne(Edr *doc, void *data, int *stop) {
  FamilySearch *f = (FamilySearch *)data;
  if (f->top != nullptr) {
    Edr *top = nullptr;
    Edr_getTop(doc, &top);
    bool same = top == f->top;
    Edr_destroy(top);
    if (!same) return 0;
  }
  Edr_Obj found = nullptr;
  int err = Edr_Dom_searchByString(doc, &found, f->groupType, f->name, f->length);
  if (err != 0) return err;
  if (found != nullptr) {
    Edr_setDomRef(f->ref, doc, found);
    *stop = 1;
  }
  return 0;
}

// The frame reference of doc's parent (top set: its top document), or a new
// root when there is none.
int relativeFrameRef(Edr *doc, bool top, Edr_DomRef *ref) {
  // With C shown in a frame of B, and B in a frame of A, "_parent" from C gives the frame in A
  // that holds B. "_top" gives a new root, since A has no parent.
  Edr *other = nullptr;
  if (top)
    Edr_getTop(doc, &other);
  else
    Edr_getParent(doc, &other);
  if (other == nullptr) {
    Edr_setNewRootDomRef(ref);
    return 0;
  }
  int err = Edr_Dom_getFrameRef(other, ref);
  Edr_destroy(other);
  return err;
}

/* ---- anchors ---- */

// The next (forward) or previous object after obj in document order,
// climbing out of groups; null past the root. Read lock held.
Edr_Obj step(Edr_Obj obj, bool forward) {
  // A group that is reached is returned itself and its children are not visited. From the last
  // child of a group the forward step gives the group's next sibling.
  for (Edr_Obj o = obj; o != nullptr; o = Edr_getParentObject(o)) {
    Edr_Obj s = forward ? Edr_getNextObjectInGroup(o) : Edr_getPreviousObjectInGroup(o);
    if (s != nullptr) return s;
  }
  return nullptr;
}

bool nonEmpty(const BoundingBox &b) { return b.x0 < b.x1 && b.y0 < b.y1; }

// Walks from element until an object has a non-empty box. A return of 0 does not mean success:
// done tells whether a box was found, and box has no meaning without it. The walk takes its own
// claim on element, so the caller's handle survives for a second pass.
int anchorPass(Edr *doc, Edr_Obj element, bool forward, BoundingBox *box, int32_t *page, bool *done) {
  Edr_Obj cur = element;
  if (Edr_Object_claimReference(doc, cur) != 0) return 0;
  for (;;) {
    int32_t p = -1;
    const Edr_Hooks *hooks = Edr_hooksOfDocument(doc);
    int err = hooks != nullptr ? hooks->visualObjectBox(doc, cur, box, &p) : Edr_Hooks_Error_NoSuchPage;
    if (err != 0) {
      Edr_Obj_releaseHandle(doc, cur);
      return err;
    }
    if (nonEmpty(*box)) {
      if (page != nullptr) *page = p;
      *done = true;
      break;
    }
    Edr_readLockDocument(doc);
    Edr_Obj next = step(cur, forward);
    // The next object is claimed under the lock and before the current one is released, so the
    // walk holds a valid object when it calls the hook again without the lock. A failed claim ends
    // the walk as if there were no more objects.
    if (next != nullptr && Edr_Object_claimReference(doc, next) != 0) next = nullptr;
    Edr_readUnlockDocument(doc);
    Edr_Obj_releaseHandle(doc, cur);
    cur = next;
    if (cur == nullptr) return 0;
  }
  Edr_Obj_releaseHandle(doc, cur);
  return 0;
}

/* ---- next link ---- */

struct Collect {
  Edr *doc;
  Edr_HandleArray *array;
  int err;
};

// One group can own several areas, so a group already in the array is passed over. An error is
// also left in c->err, because the return value stays 0.
int collectArea(Edr *doc, Edr_Obj obj, struct Edr_Layout_StaticObject *, const BoundingBox *, void *data, int,
                int *stop) {
  Collect *c = (Collect *)data;
  if (doc != c->doc) return 0;
  Edr_Obj g = Edr_findFocusableGroup(doc, obj);
  if (g == nullptr || Edr_HandleArray_isIn(c->array, g)) return 0;
  int err = Edr_HandleArray_addItem(doc, c->array, g);
  if (err != 0) {
    c->err = err;
    *stop = 1;
  }
  return 0;
}

struct Order {
  Edr_HandleArray *array;
  // Entries before this position are already in document order; at the end of the walk it is the
  // number of links met.
  int next; // the position the next collected group goes to
  Edr_Obj current;
  // Stays at its starting value of -1 when the walk does not meet current.
  int currentPos;
  bool frames; // frames showing a document count as links
};

// Sorts the collected groups by the order in which the tree walk meets them. If the pages gave C,
// A, B and the tree holds A, B, C, then A is brought to 0, B to 1 and C to 2. Groups that were not
// collected are ignored, except frames showing a document when those are asked for.
int nextLinkCallback(Edr *doc, Edr_Obj obj, int *stop, int *skip, void *data) {
  Order *o = (Order *)data;
  if (!Edr_HandleArray_isIn(o->array, obj)) {
    if (!o->frames || Edr_Dom_getFramedDocument(obj) == nullptr) return 0;
    int err = Edr_HandleArray_addItem(doc, o->array, obj);
    if (err != 0) {
      *stop = 1;
      return err;
    }
  }
  Edr_HandleArray_bringToPos(o->array, obj, o->next);
  if (obj == o->current) o->currentPos = o->next;
  o->next++;
  *skip = 1;
  return 0;
}

} // namespace

// Overwrites the fields without releasing anything; a reference that holds a place must be
// destroyed first.
void Edr_setInvalidDomRef(Edr_DomRef *ref) { *ref = constantRefs[0]; }

Edr_DomRef *Edr_setNewRootDomRef(Edr_DomRef *ref) {
  *ref = constantRefs[1];
  return ref;
}

// Any index other than 1 gives the invalid reference.
const Edr_DomRef *Edr_getDomRef(int index) { return index == 1 ? &constantRefs[1] : &constantRefs[0]; }

// Takes over the caller's claim on object and makes its own weak reference to doc. The caller
// keeps its strong reference to doc and must still release it, but must not release object.
void Edr_setDomRef(Edr_DomRef *ref, Edr *doc, Edr_Obj object) {
  ref->kind = Edr_DomRef_Place;
  ref->doc = nullptr;
  Edr_WeakRef_create(&ref->doc, doc);
  ref->object = object;
}

int Edr_isDomRef(const Edr_DomRef *ref, int kind) { return ref != nullptr && ref->kind == kind; }

// Places are compared by identity without reaching the document, so this also works after the
// document has gone. Two new-root references are equal because both hold nulls.
int Edr_areDomRefsEqual(const Edr_DomRef *a, const Edr_DomRef *b) {
  if (a == nullptr || b == nullptr || a->kind != b->kind) return 0;
  if (a->kind == Edr_DomRef_Invalid) return 1;
  return a->doc == b->doc && a->object == b->object;
}

// No reference is added; the result belongs to ref.
Edr_WeakRef Edr_Dom_getWeakRef(const Edr_DomRef *ref) { return ref == nullptr ? nullptr : ref->doc; }

// On success the caller owns a strong reference to the document and, if there is an object, a
// handle on it. On failure both outputs are null.
int Edr_Dom_getDocHandle(const Edr_DomRef *ref, Edr **doc, Edr_Obj *object) {
  *doc = nullptr;
  *object = nullptr;
  Edr *d = nullptr;
  Edr_WeakRef_getEdr(ref->doc, &d);
  if (d == nullptr) return Error_Edr_DeadHandle;
  if (ref->object != nullptr) {
    int err = Edr_Obj_claimHandle(d, ref->object, object);
    if (err != 0) {
      *object = nullptr;
      Edr_destroy(d);
      return err;
    }
  }
  *doc = d;
  return 0;
}

// Gives destination its own claim on the object and its own count on the weak reference, so both
// references must be destroyed. If the document is gone the copy becomes Invalid and the call
// still succeeds. If the claim fails, destination is left as it was.
int Edr_copyDomRef(const Edr_DomRef *source, Edr_DomRef *destination) {
  if (source->doc == nullptr) {
    destination->kind = source->kind;
    destination->doc = nullptr;
    destination->object = source->object;
    return 0;
  }
  Edr *d = nullptr;
  Edr_WeakRef_getEdr(source->doc, &d);
  if (d == nullptr) {
    Edr_setInvalidDomRef(destination);
    return 0;
  }
  Edr_Obj claimed = nullptr;
  if (source->object != nullptr) {
    int err = Edr_Obj_claimHandle(d, source->object, &claimed);
    if (err != 0) {
      Edr_destroy(d);
      return err;
    }
  }
  Edr_destroy(d);
  Edr_WeakRef_createReference(source->doc);
  *destination = *source;
  return 0;
}

// The object's handle can be released only through a live document; otherwise just the weak
// reference is dropped. The fields are not cleared, so ref must be set again before any further
// use.
void Edr_destroyDomRef(Edr_DomRef *ref) {
  if (ref == nullptr || ref->doc == nullptr) return;
  Edr *d = nullptr;
  Edr_WeakRef_getEdr(ref->doc, &d);
  if (d != nullptr) {
    if (ref->object != nullptr) Edr_Obj_releaseHandle(d, ref->object);
    Edr_destroy(d);
  }
  Edr_WeakRef_destroy(ref->doc);
}

// The parent holds a view that shows doc, and the object containing that view is the frame. A
// document without a parent gives a new root; a view or frame that cannot be found gives
// Error_Edr_DeadHandle and leaves ref Invalid.
int Edr_Dom_getFrameRef(Edr *doc, Edr_DomRef *ref) {
  Edr_setInvalidDomRef(ref);
  Edr *parent = nullptr;
  Edr_getParent(doc, &parent);
  if (parent == nullptr) {
    Edr_setNewRootDomRef(ref);
    return 0;
  }
  Edr_Obj view = nullptr;
  int err = Edr_getParentView(doc, &view);
  if (err == 0 && view == nullptr) err = Error_Edr_DeadHandle;
  if (err == 0) {
    Edr_Obj frame = nullptr;
    if (Edr_Obj_getParent(parent, view, &frame) != 0 || frame == nullptr)
      err = Error_Edr_DeadHandle;
    else
      Edr_setDomRef(ref, parent, frame);
  }
  Edr_Obj_releaseHandle(parent, view);
  Edr_destroy(parent);
  return err;
}

int Edr_getFrameFromDoc(Edr *doc, Edr **frameDoc, Edr_Obj *frameObj) {
  if (frameDoc != nullptr) *frameDoc = nullptr;
  if (frameObj != nullptr) *frameObj = nullptr;
  if (doc == nullptr || frameDoc == nullptr || frameObj == nullptr) return Error_BadArgument;
  Edr_DomRef ref;
  int err = Edr_Dom_getFrameRef(doc, &ref);
  if (err != 0) return err;
  // A new root has no frame, so the call then succeeds with both outputs null.
  if (Edr_isDomRef(&ref, Edr_DomRef_Place)) err = Edr_Dom_getDocHandle(&ref, frameDoc, frameObj);
  Edr_destroyDomRef(&ref);
  return err;
}

// Finds the first group in the walk whose name is the given string or whose id is the string with
// "#" before it. Finding nothing is not an error: the result is 0 with a null object. The caller
// must release the object returned.
int Edr_Dom_searchByString(Edr *doc, Edr_Obj *object, int32_t groupType, const uint16_t *name,
                           int length) {
  *object = nullptr;
  if (doc == nullptr || name == nullptr) return 0;
  size_t n = nameLength(name, length);
  // Room for "#" and the terminator: "intro" has n = 5 and needs 7 units.
  uint16_t *hashed = (uint16_t *)Pal_Mem_malloc((n + 2) * sizeof(uint16_t));
  if (hashed == nullptr) return Error_OutOfMemory;
  hashed[0] = '#';
  for (size_t i = 0; i < n; i++) hashed[i + 1] = name[i];
  hashed[n + 1] = 0;
  int err = 0;
  Edr_readLockDocument(doc);
  if (doc->dictionary != nullptr) {
    Search s = {Ustrdict_findStringLen(doc->dictionary, name, n), Ustrdict_findString(doc->dictionary, hashed),
                groupType, nullptr};
    // A string in neither form in the dictionary cannot match a group, so the walk is saved.
    if (s.nameId != 0 || s.idId != 0) {
      err = Edr_traverse(doc, nullptr, domSearchCallback, &s, 1, Edr_getRootGroup(doc));
      if (err == 0 && s.found != nullptr) {
        err = Edr_Object_claimReference(doc, s.found);
        if (err == 0) *object = s.found;
      }
    }
  }
  Edr_readUnlockDocument(doc);
  Pal_Mem_free(hashed);
  return err;
}

// A null family searches every document of the context. Otherwise a document is searched only if
// its top document is the same as family's. When nothing matches, the result is 0 and ref is
// Invalid.
int Edr_Dom_searchGlobally(Kelda_Context *ctx, Edr_DomRef *ref, int32_t groupType, const uint16_t *name,
                           int length, Edr *family) {
  Edr_setInvalidDomRef(ref);
  Edr *top = nullptr;
  if (family != nullptr) {
    Edr_getTop(family, &top);
    if (top == nullptr) return 0; // the family is going away
  }
  FamilySearch f = {ref, groupType, name, length, top};
  int err = Edr_DocList_traverse(ctx, searchOne, &f);
  Edr_destroy(top);
  return err;
}

int Edr_Dom_getDomRefFromTarget(Kelda_Context *ctx, Edr *doc, const uint16_t *target, Edr_DomRef *ref) {
  Edr_setInvalidDomRef(ref);
  if (target == nullptr) return 0;
  if (sameName(target, "_self")) return Edr_Dom_getFrameRef(doc, ref);
  if (sameName(target, "_blank")) {
    Edr_setNewRootDomRef(ref);
    return 0;
  }
  if (sameName(target, "_parent")) return relativeFrameRef(doc, false, ref);
  if (sameName(target, "_top")) return relativeFrameRef(doc, true, ref);
  // The whole family is searched for frames before inline frames, so a frame in another document
  // wins over an inline frame of the same name in doc.
  int err = Edr_Dom_searchGlobally(ctx, ref, Edr_GroupType_Frame, target, 0, doc);
  if (err == 0 && Edr_isDomRef(ref, Edr_DomRef_Invalid))
    err = Edr_Dom_searchGlobally(ctx, ref, Edr_GroupType_InlineFrame, target, 0, doc);
  return err;
}

int Edr_Dom_getTransitionDomRef(Kelda_Context *ctx, Edr *doc, Edr_Obj link, Edr_DomRef *ref) {
  Edr_setInvalidDomRef(ref);
  uint16_t *target = nullptr;
  int err = Edr_Obj_getGroupTarget(doc, link, &target);
  if (err != 0) return err;
  if (target == nullptr) {
    err = Edr_getBaseTarget(doc, &target);
    if (err != 0) return err;
    // Only a base target of "_blank" is turned into "_self"; a link that names "_blank" itself
    // still gets a new root.
    if (target != nullptr && sameName(target, "_blank")) {
      Pal_Mem_free(target);
      target = ustrdupchar("_self");
      if (target == nullptr) return Error_OutOfMemory;
    }
  }
  err = Edr_Dom_getDomRefFromTarget(ctx, doc, target, ref);
  Pal_Mem_free(target);
  // Covers a target name found nowhere and also a link for which neither it nor the document gives
  // a target.
  if (err == 0 && Edr_isDomRef(ref, Edr_DomRef_Invalid)) Edr_setNewRootDomRef(ref);
  return err;
}

// An unknown name returns 0 with an all-zero box and leaves page alone. The empty name, and "top"
// when no element is called that, give the box of page 0.
int Edr_Dom_getAnchorBox(Edr *doc, const uint16_t *name, BoundingBox *box, int32_t *page) {
  if (doc == nullptr || name == nullptr || box == nullptr) return Error_MissingArgument;
  *box = BoundingBox{0, 0, 0, 0};
  Edr_Obj element = nullptr;
  if (name[0] != 0) {
    int err = Edr_Dom_searchByString(doc, &element, 0, name, 0);
    if (err != 0) return err;
  }
  if (element == nullptr) {
    if (name[0] != 0 && !sameName(name, "top")) return 0;
    if (page != nullptr) *page = 0;
    const Edr_Hooks *hooks = Edr_hooksOfDocument(doc);
    return hooks != nullptr ? hooks->layoutGetPageBox(doc, 0, 0, box) : Edr_Hooks_Error_NoSuchPage;
  }
  bool done = false;
  int err = anchorPass(doc, element, true, box, page, &done);
  // An anchor with nothing laid out from it onwards, such as an empty one at the end, takes the
  // nearest earlier box instead.
  if (err == 0 && !done) err = anchorPass(doc, element, false, box, page, &done);
  Edr_Obj_releaseHandle(doc, element);
  if (err == 0 && done) {
    // A box with x0 = -5 and y1 = 20 comes back with x0 = 0 and y1 = 0; the other two sides are
    // kept.
    if (box->x0 < 0) box->x0 = 0;
    if (box->y1 > 0) box->y1 = 0;
  }
  return err;
}

// Looks at direct children only and returns the document without adding a reference.
Edr *Edr_Dom_getFramedDocument(Edr_Obj group) {
  if (group == nullptr || Edr_getObjectType(group) != Edr_ObjectType_Group) return nullptr;
  for (Edr_Obj c = Edr_getGroupData(group)->first; c != nullptr; c = c->next)
    if (Edr_getObjectType(c) == Edr_ObjectType_View && Edr_getViewData(c)->document != nullptr)
      return Edr_getViewData(c)->document;
  return nullptr;
}

int Edr_Dom_nextLink(Edr *doc, Edr_Obj current, Edr_Obj *next, int flags, int *found) {
  *next = nullptr;
  *found = 0;
  if (doc == nullptr) return Error_MissingArgument;
  // The low byte is the number of steps and the next four bits the direction, where 4 and 8 go
  // backwards. For example, 0x0402 means two links back.
  int direction = (flags >> 8) & 0xF;
  bool backwards = direction == 4 || direction == 8;
  int steps = flags & 0xFF;
  if (steps == 0) steps = 1;
  Edr_HandleArray array;
  Edr_HandleArray_initialise(&array);
  // The laid-out focusable groups (the walk of the pages takes the read lock
  // itself), then their document order under the read lock.
  Collect c = {doc, &array, 0};
  const Edr_Hooks *hooks = Edr_hooksOfDocument(doc);
  int err = hooks != nullptr ? hooks->visualTraverseFocusableAreas(doc, collectArea, -1, &c) : 0;
  if (err == 0) err = c.err;
  Edr_readLockDocument(doc);
  bool frames = (flags & Edr_Dom_NextLink_Frames) != 0;
  if (err == 0 && (array.count > 0 || frames)) {
    Order o = {&array, 0, current, -1, frames};
    err = Edr_traverse(doc, nextLinkCallback, nullptr, &o, 1, Edr_getRootGroup(doc));
    if (err == 0) {
      // Without a known current link, the count starts just outside the list: one step forward
      // from -1 gives the first link, one step back from o.next the last. There is no wrap-around:
      // of 5 links, two steps on from position 3 give 5, which is out of range, so found stays 0.
      int pos = o.currentPos >= 0 ? o.currentPos : backwards ? o.next : -1;
      pos += backwards ? -steps : steps;
      if (pos >= 0 && pos < o.next) {
        // The result gets a claim of its own, since the array is finalised before returning.
        err = Edr_Object_claimReference(doc, array.items[pos]);
        if (err == 0) {
          *next = array.items[pos];
          *found = 1;
        }
      }
    }
  }
  Edr_readUnlockDocument(doc);
  Edr_HandleArray_finalise(doc, &array);
  return err;
}

// Unlike in the name search, groupType 0 is no wildcard here: the type must be equal.
int Edr_Dom_allElementsCallback(Edr *doc, Edr_Obj object, int *stop, void *data) {
  (void)stop;
  Edr_AllElementsData *d = (Edr_AllElementsData *)data;
  if (Edr_getObjectType(object) != Edr_ObjectType_Group || Edr_getGroupData(object)->type != d->groupType)
    return 0;
  return Edr_HandleArray_addItem(doc, d->array, object);
}
