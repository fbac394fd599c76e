// Tree walks and navigation: the stackless walker and its locked, claimed
// and collecting forms, the walk over ancestors, and the getters.

#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/edr_internal.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/platform/error.h"

/* ---- the walker -------------------------------------------------------------------- */

static int isGroup(Edr_Obj obj) { return Edr_getObjectType(obj) == Edr_ObjectType_Group; }

// obj must be a group, since its group data is read without a test.
static Edr_Obj firstChildOf(Edr_Obj obj, int groupsOnly) {
  Edr_Obj c = Edr_getGroupData(obj)->first;
  if (groupsOnly)
    while (c != nullptr && !isGroup(c)) c = c->next;
  return c;
}

static Edr_Obj nextSiblingOf(Edr_Obj obj, int groupsOnly) {
  Edr_Obj c = obj->next;
  if (groupsOnly)
    while (c != nullptr && !isGroup(c)) c = c->next;
  return c;
}

// Walks depth first without a stack: cur and a direction flag are enough, because the parent and
// next links lead back. For a root holding A (with child a) and B, pre sees root, A, a; post sees
// a, A; then pre and post see B, and post sees root last. The caller sets *stop to 0 beforehand,
// as it is only read here.
int Edr_Internal_iterate(Edr *doc, Edr_PreFn pre, Edr_PostFn post, int groupsOnly, int claim,
                         void *data, int *stop, Edr_Obj root) {
  if (root == nullptr) return 0;
  Edr_Obj cur = root;
  int descending = 1;
  for (;;) {
    if (descending) {
      // Set by pre to leave out the children; post is still called for the object itself.
      int skip = 0;
      if (pre != nullptr) {
        // The claim covers just the callback. The links of cur are read after its release, so the
        // caller must keep the tree steady by other means, such as the read lock in
        // Edr_traverseHandle.
        if (claim) {
          int err = Edr_Object_claimReference(doc, cur);
          if (err != 0) return err;
        }
        int r = pre(doc, cur, stop, &skip, data);
        if (claim) Edr_Object_releaseReference(doc, cur);
        // A callback's error wins over a stop. Either one ends the walk at once, without post
        // calls for the groups still open.
        if (r != 0) return r;
        if (*stop) return 0;
      }
      if (!skip && isGroup(cur)) {
        Edr_Obj child = firstChildOf(cur, groupsOnly);
        if (child != nullptr) {
          cur = child;
          continue;
        }
      }
    }
    if (post != nullptr) {
      if (claim) {
        int err = Edr_Object_claimReference(doc, cur);
        if (err != 0) return err;
      }
      int r = post(doc, cur, stop, data);
      if (claim) Edr_Object_releaseReference(doc, cur);
      if (r != 0) return r;
      if (*stop) return 0;
    }
    // Tested before the siblings are looked at, so that the walk does not run on into root's own
    // siblings.
    if (cur == root) return 0;
    Edr_Obj next = nextSiblingOf(cur, groupsOnly);
    if (next != nullptr) {
      cur = next;
      descending = 1;
    } else {
      cur = cur->parent;
      // Going up, the parent has had its pre call already and is due only its post call.
      descending = 0;
      if (cur == nullptr) return 0; // root's subtree was left: never happens
    }
  }
}

// Takes no lock and claims nothing, so the caller must hold the document's lock. A root that is
// not a group gives no calls when groupsOnly is set.
int Edr_traverse(Edr *doc, Edr_PreFn pre, Edr_PostFn post, void *data, int groupsOnly, Edr_Obj root) {
  if (root == nullptr || (groupsOnly && !isGroup(root))) return 0;
  int stop = 0;
  return Edr_Internal_iterate(doc, pre, post, groupsOnly, 0, data, &stop, root);
}

int Edr_traverseHandle(Edr *doc, Edr_PreFn pre, Edr_PostFn post, void *data, int groupsOnly,
                       Edr_Obj root) {
  if (root == nullptr || (groupsOnly && !isGroup(root))) return 0;
  int stop = 0;
  // Held for the whole walk, callbacks included. A callback that has to change the tree belongs in
  // Edr_traverseHandleWriteable instead.
  Edr_readLockDocument(doc);
  int err = Edr_Internal_iterate(doc, pre, post, groupsOnly, 1, data, &stop, root);
  Edr_readUnlockDocument(doc);
  return err;
}

namespace {
struct Collect {
  Edr_FilterFn filter;
  Edr_HandleArray array;
};
} // namespace

static int collectOne(Edr *doc, Edr_Obj obj, int *stop, int *skip, void *data) {
  Collect *c = (Collect *)data;
  // Without a filter every visited object is collected. An object for which the filter sets stop
  // is still added if include stays set, since the walker tests stop only after this returns.
  int include = 1;
  if (c->filter != nullptr) {
    int err = c->filter(doc, obj, stop, skip, c, &include);
    if (err != 0) return err;
  }
  return include ? Edr_HandleArray_addItem(doc, &c->array, obj) : 0;
}

// Works in two passes: the objects are collected under the read lock, then fn is called for each
// with that lock released, so fn may take the write lock. An earlier call of fn may have moved or
// removed a later object, so fn must not rely on its place in the tree.
int Edr_traverseHandleWriteable(Edr *doc, Edr_FilterFn filter, Edr_HandleFn fn, void *fnData,
                                int groupsOnly, Edr_Obj root) {
  Collect c;
  c.filter = filter;
  Edr_HandleArray_initialise(&c.array);
  int err = Edr_traverseHandle(doc, collectOne, nullptr, &c, groupsOnly, root);
  // The first error ends the calls, and a failed collection makes none; the array is finalised in
  // either case.
  for (int i = 0; err == 0 && fn != nullptr && i < c.array.count; i++) err = fn(doc, c.array.items[i], fnData);
  Edr_HandleArray_finalise(doc, &c.array);
  return err;
}

// Starts with obj itself, then climbs. The reference moves up hand over hand: the parent is
// claimed before the current object is released.
int Edr_iterateAncestors(Edr *doc, Edr_Obj obj, void *data, Edr_AncestorFn fn, Edr_Obj *out) {
  if (out != nullptr) *out = nullptr;
  if (doc == nullptr || obj == nullptr || fn == nullptr) return Error_BadArgument;
  Edr_readLockDocument(doc);
  int err = Edr_Handle_claimReference(doc, obj);
  // A failed claim leaves cur null, so the loop is skipped and the error is returned.
  Edr_Obj cur = err == 0 ? obj : nullptr;
  while (cur != nullptr) {
    int found = 0;
    err = fn(doc, cur, &found, data);
    if (err != 0) {
      Edr_Object_releaseReference(doc, cur);
      break;
    }
    Edr_Obj parent = cur->parent;
    if (parent != nullptr && !found) {
      err = Edr_Internal_incRefcount(doc, parent);
      // Without a claim on the parent the climb ends after this object, and the error becomes the
      // result.
      if (err != 0) parent = nullptr;
    }
    // A second reference, for the caller; the next line gives back the one the walk itself held.
    if (found && out != nullptr && Edr_Internal_incRefcount(doc, cur) == 0) *out = cur;
    Edr_Object_releaseReference(doc, cur);
    if (found || parent == nullptr) break;
    cur = parent;
  }
  Edr_readUnlockDocument(doc);
  return err;
}

/* ---- public navigation ------------------------------------------------------------- */

typedef Edr_Obj (*Relation)(Edr_Obj obj);

// The test begins with c itself, so callers pass the first candidate, not the object before it.
static Edr_Obj domOnly(Edr_Obj c) {
  while (c != nullptr && !(c->flags & Edr_Flag_Dom)) c = c->next;
  return c;
}

static Edr_Obj parentOf(Edr_Obj obj) { return obj->parent; }

static Edr_Obj firstDomChild(Edr_Obj obj) {
  return isGroup(obj) ? domOnly(Edr_getGroupData(obj)->first) : nullptr;
}

static Edr_Obj lastDomChild(Edr_Obj obj) {
  if (!isGroup(obj)) return nullptr;
  Edr_Group *g = Edr_getGroupData(obj);
  // The usual quick answer. Otherwise the list is scanned from the front, as this code has no
  // backward link to follow: for children D1, D2, x, with x lacking the flag, the scan ends with
  // D2.
  if (g->last != nullptr && (g->last->flags & Edr_Flag_Dom)) return g->last;
  Edr_Obj found = nullptr;
  for (Edr_Obj c = g->first; c != nullptr; c = c->next)
    if (c->flags & Edr_Flag_Dom) found = c;
  return found;
}

static Edr_Obj nextDomSibling(Edr_Obj obj) { return obj->parent == nullptr ? nullptr : domOnly(obj->next); }

static Edr_Obj previousDomSibling(Edr_Obj obj) {
  if (obj->parent == nullptr) return nullptr;
  // Keeps the latest flagged child seen before obj, so it stays null when obj is the first of
  // them.
  Edr_Obj found = nullptr;
  for (Edr_Obj c = Edr_getGroupData(obj->parent)->first; c != nullptr && c != obj; c = c->next)
    if (c->flags & Edr_Flag_Dom) found = c;
  return found;
}

// Runs fn and claims its result under one read lock, so the result cannot go away in between; the
// caller must release it. Having no such relative is not an error: the result is 0 with *out null.
// A null obj counts as a dead handle.
static int relation(Edr *doc, Edr_Obj obj, Edr_Obj *out, Relation fn) {
  *out = nullptr;
  Edr_readLockDocument(doc);
  int err = obj == nullptr ? Error_Edr_DeadHandle : Edr_Obj_handleValid(doc, obj);
  if (err == 0) {
    Edr_Obj r = fn(obj);
    if (r != nullptr) {
      err = Edr_Internal_incRefcount(doc, r);
      if (err == 0) *out = r;
    }
  }
  Edr_readUnlockDocument(doc);
  return err;
}

// The parent is returned whatever its flags; the child and sibling getters below pass over objects
// without Edr_Flag_Dom.
int Edr_Obj_getParent(Edr *doc, Edr_Obj obj, Edr_Obj *out) { return relation(doc, obj, out, parentOf); }
int Edr_Obj_getFirstChild(Edr *doc, Edr_Obj obj, Edr_Obj *out) { return relation(doc, obj, out, firstDomChild); }
int Edr_Obj_getLastChild(Edr *doc, Edr_Obj obj, Edr_Obj *out) { return relation(doc, obj, out, lastDomChild); }
int Edr_Obj_getNextSibling(Edr *doc, Edr_Obj obj, Edr_Obj *out) {
  return relation(doc, obj, out, nextDomSibling);
}
int Edr_Obj_getPreviousSibling(Edr *doc, Edr_Obj obj, Edr_Obj *out) {
  return relation(doc, obj, out, previousDomSibling);
}

void Edr_Obj_getAncestorOfType(Edr *doc, Edr_Obj obj, int groupType, Edr_Obj *out) {
  *out = nullptr;
  if (doc == nullptr || obj == nullptr) return;
  Edr_readLockDocument(doc);
  // The search begins at the parent, so obj itself is not returned. A failed claim looks the same
  // to the caller as no match: null.
  Edr_Obj a = Edr_Object_getAncestorOfType(obj, groupType);
  if (a != nullptr && Edr_Internal_incRefcount(doc, a) == 0) *out = a;
  Edr_readUnlockDocument(doc);
}

/* ---- public tests ------------------------------------------------------------------ */

int Edr_Obj_hasParent(Edr *doc, Edr_Obj obj) {
  // These tests answer 0 for null arguments. Unlike relation they do not check the handle, so the
  // caller must hold a live one.
  if (doc == nullptr || obj == nullptr) return 0;
  Edr_readLockDocument(doc);
  int r = obj->parent != nullptr;
  Edr_readUnlockDocument(doc);
  return r;
}

int Edr_Obj_isParent(Edr *doc, Edr_Obj obj) {
  if (doc == nullptr || obj == nullptr) return 0;
  Edr_readLockDocument(doc);
  int r = Edr_isParentObject(obj);
  Edr_readUnlockDocument(doc);
  return r;
}

int Edr_Obj_countChildren(Edr *doc, Edr_Obj obj) {
  if (doc == nullptr || obj == nullptr) return 0;
  Edr_readLockDocument(doc);
  int r = Edr_Object_countChildren(obj);
  Edr_readUnlockDocument(doc);
  return r;
}

int Edr_Obj_isAncestor(Edr *doc, Edr_Obj obj, Edr_Obj ancestor) {
  if (doc == nullptr || obj == nullptr || ancestor == nullptr) return 0;
  Edr_readLockDocument(doc);
  // An object counts as its own ancestor here, so equal arguments give 1.
  int r = Edr_Object_isAncestor(obj, ancestor);
  Edr_readUnlockDocument(doc);
  return r;
}

int Edr_Obj_isInDocumentTree(Edr *doc, Edr_Obj obj) {
  if (doc == nullptr || obj == nullptr) return 0;
  Edr_readLockDocument(doc);
  // The root itself counts as in the tree; without a root nothing does.
  int r = doc->root != nullptr && Edr_Object_isAncestor(obj, doc->root);
  Edr_readUnlockDocument(doc);
  return r;
}

int Edr_Obj_isImageGroup(Edr *doc, Edr_Obj obj) {
  if (doc == nullptr || obj == nullptr) return 0;
  Edr_readLockDocument(doc);
  int r = Edr_Object_isImageGroup(obj);
  Edr_readUnlockDocument(doc);
  return r;
}

/* ---- internal queries ---------------------------------------------------------------- */

Edr_Obj Edr_getRootGroup(Edr *doc) { return doc->root; }
// The queries from here on take no lock and claim nothing: the caller keeps the tree steady while
// it uses the result.
Edr_Obj Edr_getParentObject(Edr_Obj obj) { return obj->parent; }
Edr_Obj Edr_getFirstObjectInGroup(Edr_Obj obj) { return isGroup(obj) ? Edr_getGroupData(obj)->first : nullptr; }
Edr_Obj Edr_getNextObjectInGroup(Edr_Obj obj) { return obj->next; }

Edr_Obj Edr_getPreviousObjectInGroup(Edr_Obj obj) {
  if (obj->parent == nullptr) return nullptr;
  Edr_Obj c = Edr_getGroupData(obj->parent)->first;
  if (c == obj) return nullptr;
  while (c != nullptr && c->next != obj) c = c->next;
  return c;
}

int Edr_isParentObject(Edr_Obj obj) { return isGroup(obj) && Edr_getGroupData(obj)->first != nullptr; }

int Edr_Object_countChildren(Edr_Obj obj) {
  if (!isGroup(obj)) return 0;
  int n = 0;
  // Counts children without Edr_Flag_Dom too, so the total can exceed what stepping through the
  // public sibling getters finds.
  for (Edr_Obj c = Edr_getGroupData(obj)->first; c != nullptr; c = c->next) n++;
  return n;
}

int Edr_Object_isAncestor(Edr_Obj obj, Edr_Obj ancestor) {
  for (Edr_Obj o = obj; o != nullptr; o = o->parent)
    if (o == ancestor) return 1;
  return 0;
}

int Edr_Object_isImageGroup(Edr_Obj obj) {
  if (!isGroup(obj)) return 0;
  Edr_Obj first = Edr_getGroupData(obj)->first;
  return first != nullptr && Edr_getObjectType(first) == Edr_ObjectType_Image;
}

int Edr_Object_isFirstChild(Edr_Obj obj) {
  return obj->parent != nullptr && Edr_getGroupData(obj->parent)->first == obj;
}

Edr_Obj Edr_Object_getAncestorOfType(Edr_Obj obj, int groupType) {
  // Only groups have children, so a parent's group data can be read without a type test.
  for (Edr_Obj o = obj->parent; o != nullptr; o = o->parent)
    if (Edr_getGroupData(o)->type == groupType) return o;
  return nullptr;
}

int Edr_Object_isFirstVisibleLeaf(Edr_Obj obj, Edr_Obj ancestor) {
  // Each object from obj up to just below ancestor must be a first child; obj equal to ancestor
  // gives 1. If ancestor is not above obj, the climb ends with 0 at the topmost object, which has
  // no parent, before o can become null.
  for (Edr_Obj o = obj; o != ancestor; o = o->parent)
    if (!Edr_Object_isFirstChild(o)) return 0;
  return 1;
}

namespace {

// The section cursor as last written, when it still holds: true and its
// section and place; *seq the count it was read at, for keepCursor.
bool readCursor(Edr *doc, uint32_t *seq, Edr_Obj *obj, int32_t *index) {
  *seq = __atomic_load_n(&doc->sectionCursorSeq, __ATOMIC_ACQUIRE);
  // An odd count means a writer is between its two count changes, so the fields may not belong
  // together.
  if ((*seq & 1) != 0) return false;
  *obj = __atomic_load_n(&doc->sectionCursorObj, __ATOMIC_RELAXED);
  *index = __atomic_load_n(&doc->sectionCursorIndex, __ATOMIC_RELAXED);
  uint32_t version = __atomic_load_n(&doc->sectionCursorVersion, __ATOMIC_RELAXED);
  // Keeps the field reads above from moving past the second read of the count. An unchanged count
  // then shows that the fields came from one write, and the version test rejects a cursor kept
  // before the section list last changed.
  __atomic_thread_fence(__ATOMIC_ACQUIRE);
  return __atomic_load_n(&doc->sectionCursorSeq, __ATOMIC_RELAXED) == *seq && *obj != nullptr &&
         version == doc->sectionsVersion;
}

// Keeps obj at index as the cursor; one writer at a time, and a reader
// that loses the race leaves the cursor as it is.
void keepCursor(Edr *doc, uint32_t seq, Edr_Obj obj, int32_t index) {
  // Moves the count from even to odd only if it is still the value readCursor saw, which makes
  // this thread the one writer. A count of 6 becomes 7 during the write and 8 after it.
  if ((seq & 1) != 0 ||
      !__atomic_compare_exchange_n(&doc->sectionCursorSeq, &seq, seq + 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
    return;
  __atomic_store_n(&doc->sectionCursorObj, obj, __ATOMIC_RELAXED);
  __atomic_store_n(&doc->sectionCursorIndex, index, __ATOMIC_RELAXED);
  __atomic_store_n(&doc->sectionCursorVersion, doc->sectionsVersion, __ATOMIC_RELAXED);
  // Release order makes the fields visible before the new even count, so a reader that sees the
  // count also sees them.
  __atomic_store_n(&doc->sectionCursorSeq, seq + 2, __ATOMIC_RELEASE);
}

} // namespace

// n counts from 0 among the root's children; a negative n or one past the end gives null.
Edr_Obj Edr_Object_getSectionGroup(Edr *doc, int n) {
  if (doc->root == nullptr || n < 0) return nullptr;
  Edr_Obj c = Edr_getGroupData(doc->root)->first;
  int32_t at = 0, index = 0;
  uint32_t seq = 0;
  Edr_Obj obj = nullptr;
  // From the cursor when it lies at or before n.
  if (readCursor(doc, &seq, &obj, &index) && index <= n) {
    // With the cursor at 40, section 42 takes two steps instead of 42. Section 39 starts from the
    // first child, because the list is followed forwards only.
    c = obj;
    at = index;
  }
  for (; c != nullptr && at < n; at++) c = c->next;
  // Kept even when the old cursor was out of date, as seq was read all the same. A search past the
  // end leaves the cursor alone.
  if (c != nullptr) keepCursor(doc, seq, c, n);
  return c;
}

int Edr_Obj_getSectionNumber(Edr *doc, Edr_Obj obj, int *n) {
  if (doc == nullptr || obj == nullptr || n == nullptr) return Error_MissingArgument;
  if (obj == doc->root) return Error_BadArgument;
  // Climbs to the object directly below the root, so anything inside a section gives that
  // section's number.
  Edr_Obj section = obj;
  while (section->parent != nullptr && section->parent != doc->root) section = section->parent;
  // A topmost object that does not hang from the root belongs to a detached subtree, which has no
  // section number.
  if (section->parent != doc->root) return Error_NotFound;
  uint32_t seq = 0;
  Edr_Obj kept = nullptr;
  int32_t index = 0;
  // Only an exact hit helps here: from another section's place it is not known whether this one
  // lies before or after it.
  if (readCursor(doc, &seq, &kept, &index) && kept == section) {
    *n = index;
    return 0;
  }
  int i = 0;
  // Needs no null test, since section is known to be a child of the root.
  for (Edr_Obj c = Edr_getGroupData(doc->root)->first; c != section; c = c->next) i++;
  keepCursor(doc, seq, section, i);
  *n = i;
  return 0;
}

// Looks in the first section for its first group that has children and returns that group's second
// child, or its only one: children a, b, c give b, and a alone gives a.
Edr_Obj Edr_Internal_getContentObject(Edr *doc) {
  if (doc->root == nullptr) return nullptr;
  Edr_Obj section = Edr_getGroupData(doc->root)->first;
  if (section == nullptr || !isGroup(section)) return nullptr;
  for (Edr_Obj c = Edr_getGroupData(section)->first; c != nullptr; c = c->next) {
    if (!isGroup(c) || Edr_getGroupData(c)->first == nullptr) continue;
    Edr_Obj first = Edr_getGroupData(c)->first;
    return first->next != nullptr ? first->next : first;
  }
  return nullptr;
}

namespace {
// State of one search. In the after mode target is set to null once it has been passed, which
// marks that the next match is the answer.
struct SameType {
  Edr_Obj target;
  Edr_ObjectType kind;
  Edr_Obj found;
  int after; // looking for the first match after target
};
} // namespace

// Sees the objects in post order, children before their group. For matches a, b, target, c the
// previous one is b and the next is c. When groups are sought, the next one may therefore be a
// group that encloses the target.
static int sameTypePost(Edr *doc, Edr_Obj obj, int *stop, void *data) {
  (void)doc;
  SameType *s = (SameType *)data;
  if (obj == s->target) {
    if (!s->after) *stop = 1;
    s->found = s->after ? nullptr : s->found;
    if (s->after) s->target = nullptr; // from now on take the first match
    return 0;
  }
  if (Edr_getObjectType(obj) != s->kind) return 0;
  if (!s->after) {
    // Each match replaces the one before, so the latest is left when target is reached.
    s->found = obj;
  } else if (s->target == nullptr) {
    s->found = obj;
    *stop = 1;
  }
  return 0;
}

static void findSameType(Edr_Obj root, Edr_Obj target, Edr_Obj *out, int after) {
  *out = nullptr;
  if (root == nullptr || target == nullptr) return;
  SameType s = {target, Edr_getObjectType(target), nullptr, after};
  // In the before mode only reaching target sets this, which is how the check after the walk knows
  // that target lies under root. In the after mode a target that is not there leaves found null,
  // because no match is taken until it has been passed.
  int stop = 0;
  (void)Edr_Internal_iterate(nullptr, nullptr, sameTypePost, 0, 0, &s, &stop, root); // a comparison: cannot fail
  // Before: a match counts only when target was reached.
  if (!after && !stop) s.found = nullptr;
  *out = s.found;
}

// Takes no lock and claims nothing: the caller holds the document's lock and claims *out if it
// wants to keep it.
void Edr_Obj_findPreviousOfSameType(Edr_Obj root, Edr_Obj target, Edr_Obj *out) {
  findSameType(root, target, out, 0);
}

void Edr_Obj_findNextOfSameType(Edr_Obj root, Edr_Obj target, Edr_Obj *out) {
  findSameType(root, target, out, 1);
}
