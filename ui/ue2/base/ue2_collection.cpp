// Control collections over a container's collection object, mirrored in
// the container handle's client child list.
#include "ui/ue2/base/ue2_collection.h"

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/collection.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_enumerator.h"
#include "ui/component/comp_lock.h"
#include "ui/interfaces/ctrl_panel.h"
#include "ui/ue2/base/ue2_control_internal.h"

namespace {

using Col = UE2ControlCollection;

// The child list and the client context may be missing in a valid collection, so members that need
// them test them separately: insert, remove and getEnumerator refuse to work without a client
// context.
bool validCol(Col *c) { return c != nullptr && c->container != nullptr && c->collectionInterface != nullptr; }
Kelda_Context *ctxOf(Col *c) { return c->clientContext != nullptr ? c->clientContext->engine : nullptr; }
const IControlCollection_Methods *m(Col *c) {
  return (const IControlCollection_Methods *)c->collectionInterface->methodTable;
}
ICol *o(Col *c) { return (ICol *)c->collectionInterface; }
// Accepts a null collection, since it is called exactly when validCol may have failed on one.
UE2Error *badCol(Col *c) {
  return UE2Error_createErrorNum(c != nullptr ? c->clientContext : nullptr, UE2Error_BadArgument);
}

// Holds the component lock for one scope. The engine context is stored at construction, so the
// release does not read the collection again.
struct Lock {
  Kelda_Context *ctx;
  explicit Lock(Col *c) : ctx(ctxOf(c)) { Comp_lock(ctx); }
  ~Lock() { Comp_unlock(ctx); }
};

// The interface object of a control handle.
IUnknownBaseClass *face(UE2Control *h) { return h != nullptr ? UE2Control_getInterface(h) : nullptr; }

// The list's entry for control: the one at index when it wraps the same
// object, else the last one that does; -1 when none.
int entryOf(Collection *list, int32_t index, IUnknownBaseClass *object) {
  // A null object is refused because the empty places that setByIndex pads the list with have a
  // null face too and must not count as a match.
  if (list == nullptr || object == nullptr) return -1;
  int n = Collection_getCount(list);
  // The index is only a hint. With the same object at places 1 and 3, index 1 gives 1, while index
  // 2, holding another object, falls through to the search and gives 3.
  if (index >= 0 && index < n) {
    UE2Control *e = (UE2Control *)Collection_get(list, index);
    if (e != nullptr && face(e) == object) return index;
  }
  return ue2control::lastIndexWhere(list, [object](UE2Control *e) { return face(e) == object; });
}

// Drops the list's reference on a handle taken out of the list.
void dropListRef(UE2Control *h) { UE2Control_destroy(h); }

// A handle joining the container through the collection (step 5 of the
// insertions): the list's reference, out of its previous list, parent.
void join(Col *c, UE2Control *h) {
  UE2Control *container = UE2Control_from(c->container);
  if (c->childList != nullptr) {
    Lock lock(c);
    // Counted before the previous container's list lets go below, so that dropping that list's
    // reference cannot take the handle to zero on its way over.
    h->refCount++;
  }
  UE2Control *previous = h->parent;
  // The former list's reference is dropped only when detachChild reports that it took the handle
  // out. A handle already in this container skips the step.
  if (previous != nullptr && previous != container && UE2Control_detachChild(previous, h)) dropListRef(h);
  Lock lock(c);
  // The parent word is set only when a child list holds the handle; where the word is null,
  // UE2Control_getParent asks the engine.
  if (c->childList != nullptr) h->parent = container;
}

// kind selects the engine call: 0 appends, 1 inserts at index, 2 inserts before reference and 3
// after it. The order is engine, child list, then join. If the child list cannot take the handle,
// the engine's insertion is taken back and the error returned, so neither side keeps the child.
UE2Error *insert(Col *c, int kind, int32_t index, UE2Control *reference, UE2Control *control) {
  if (!validCol(c) || c->clientContext == nullptr || control == nullptr) return badCol(c);
  if ((kind == 2 || kind == 3) && reference == nullptr) return badCol(c);
  if (kind == 1 && index < 0) return badCol(c);
  IUnknownBaseClass *child = face(control);
  int32_t at = index;
  {
    Lock lock(c);
    IErrorClass *e = nullptr;
    switch (kind) {
    case 0: e = m(c)->add(o(c), child); break;
    case 1: e = m(c)->insertAt(o(c), index, child); break;
    case 2: e = m(c)->insertBefore(o(c), face(reference), child); break;
    default: e = m(c)->insertAfter(o(c), face(reference), child); break;
    }
    if (e != nullptr) return UE2Error_fromInterface(c->clientContext, e);
    // For an insertion relative to a sibling the place is known only once the engine has made it,
    // so it is asked for here.
    if (kind >= 2) at = m(c)->getIndex(o(c), child);
    if (c->childList != nullptr) {
      int n = Collection_getCount(c->childList);
      int code;
      // Appends for kind 0, for an insertion after the last child, and when the engine reports no
      // index. Any other place is limited to the list's length: insertAt with index 5 on a list of
      // 3 handles inserts at 3.
      if (kind == 0 || (kind == 3 && at >= n) || at < 0) code = Collection_add(c->childList, control);
      else code = Collection_insertByIndex(c->childList, at < n ? at : n, control);
      if (code != 0) {
        // The object that either call returns is released unread, since the caller is told about
        // code, the failure of the child list.
        if (kind <= 1) IUnknown_release(m(c)->remove(o(c), child));
        else IUnknown_release(m(c)->removeByIndex(o(c), at));
        return convertToUE2Error(c->clientContext, code);
      }
    }
  }
  // Reached only when the insertion has succeeded. The handle's count and parent word change here
  // and not earlier, so a failed insertion leaves the handle as it was.
  join(c, control);
  return nullptr;
}

} // namespace

UE2ControlCollection *UE2ControlCollection_fromInterface(UE2Application *application, IUnknownBaseClass *object,
                                                         UE2Panel *container, Collection *childList) {
  // A null result here or after the allocation means that no reference on object was taken, and
  // the caller still has to deal with the one it gave the container.
  if (application == nullptr || application->client == nullptr || object == nullptr) return nullptr;
  Col *c = (Col *)Pal_Mem_calloc(1, sizeof *c);
  if (c == nullptr) return nullptr;
  c->clientContext = application->client;
  c->application = application;
  c->refCount = 1;
  c->childList = childList;
  c->container = container;
  c->collectionInterface = object;
  Lock lock(c);
  IUnknown_addRef(object);
  return c;
}

void UE2ControlCollection_addRef(Col *c) {
  if (c == nullptr) return;
  Lock lock(c);
  c->refCount++;
}

void UE2ControlCollection_destroy(Col *c) {
  if (c == nullptr) return;
  int held;
  {
    // The last reference's drop and the panel's forgetting of the
    // collection are one step: the lock's release can draw, a draw can run
    // another thread, and that thread must not be handed this collection
    // by the panel.
    Lock lock(c);
    // Only the call that brings the count to zero goes on; from 2, the first call stops here with
    // 1 left.
    if (--c->refCount > 0) return;
    held = UE2Panel_forgetCollection(c->container, c);
  }
  // Done outside the lock, because this may be the container's last reference:
  // UE2Control_destroyInternal can put off part of its work when its caller holds the component
  // lock.
  if (held) UE2Control_destroy(UE2Control_from(c->container));
  {
    Lock lock(c);
    IUnknown_release(c->collectionInterface);
  }
  Pal_Mem_free(c);
}

int32_t UE2ControlCollection_getCount(Col *c) {
  if (!validCol(c)) return 0;
  Lock lock(c);
  // Counts the engine's children and not the child list, which may be missing or shorter.
  return m(c)->getCount(o(c));
}

int UE2ControlCollection_contains(Col *c, UE2Control *control) {
  if (!validCol(c) || control == nullptr) return 0;
  Lock lock(c);
  return m(c)->contains(o(c), face(control));
}

int32_t UE2ControlCollection_getIndex(Col *c, UE2Control *control) {
  if (!validCol(c) || control == nullptr) return -1;
  Lock lock(c);
  return m(c)->getIndex(o(c), face(control));
}

UE2Control *UE2ControlCollection_getByIndex(Col *c, int32_t index) {
  if (!validCol(c) || index < 0) return nullptr;
  IUnknownBaseClass *child;
  {
    Lock lock(c);
    child = m(c)->getByIndex(o(c), index);
  }
  if (child == nullptr) return nullptr;
  // The engine's reference on child is kept until the handle is made, so the object cannot go away
  // in between; it is released just after.
  UE2Control *h = UE2Control_fromInterface(c->application, child);
  Lock lock(c);
  IUnknown_release(child);
  return h;
}

// The index 0 is a filler: kind 0 appends and does not use it.
UE2Error *UE2ControlCollection_add(Col *c, UE2Control *control) { return insert(c, 0, 0, nullptr, control); }
UE2Error *UE2ControlCollection_insertAt(Col *c, int32_t index, UE2Control *control) {
  return insert(c, 1, index, nullptr, control);
}
UE2Error *UE2ControlCollection_insertBefore(Col *c, UE2Control *reference, UE2Control *control) {
  return insert(c, 2, 0, reference, control);
}
UE2Error *UE2ControlCollection_insertAfter(Col *c, UE2Control *reference, UE2Control *control) {
  return insert(c, 3, 0, reference, control);
}

UE2Control *UE2ControlCollection_detachChildInternal(Col *c, int32_t index, UE2Control *control) {
  if (!validCol(c) || c->childList == nullptr) return nullptr;
  Lock lock(c);
  // Matched by interface object, so the entry found may be another handle than control. The entry
  // is what gets returned.
  int i = entryOf(c->childList, index, face(control));
  if (i < 0) return nullptr;
  UE2Control *h = (UE2Control *)Collection_removeByIndex(c->childList, i);
  // Compared through UE2Control_equals and not by pointer, so a parent word naming another handle
  // of the same container object is cleared as well.
  if (h != nullptr && h->parent != nullptr && UE2Control_equals(h->parent, UE2Control_from(c->container))) h->parent = nullptr;
  return h;
}

UE2Error *UE2ControlCollection_remove(Col *c, UE2Control *control) {
  if (!validCol(c) || c->clientContext == nullptr || control == nullptr) return badCol(c);
  int32_t index;
  {
    Lock lock(c);
    // Asked before the removal, because afterwards the engine has no place for the child any more.
    index = m(c)->getIndex(o(c), face(control));
    IErrorClass *e = m(c)->remove(o(c), face(control));
    if (e != nullptr) return UE2Error_fromInterface(c->clientContext, e);
  }
  // The engine did not have the child and reported no error, so the child list is left alone.
  if (index < 0) return nullptr;
  // This drops the reference that the list took in join. The caller's own reference on control is
  // untouched.
  if (UE2Control *h = UE2ControlCollection_detachChildInternal(c, index, control)) dropListRef(h);
  return nullptr;
}

UE2Control *UE2ControlCollection_removeByIndex(Col *c, int32_t index) {
  if (!validCol(c) || index < 0) return nullptr;
  IUnknownBaseClass *child;
  {
    Lock lock(c);
    child = m(c)->removeByIndex(o(c), index);
  }
  if (child == nullptr) return nullptr;
  UE2Control *h = nullptr;
  if (c->childList != nullptr) {
    Lock lock(c);
    // index was the child's place in the engine's list before the removal, which is the likely
    // place of its entry here; entryOf searches when it is not.
    int i = entryOf(c->childList, index, child);
    if (i >= 0) {
      h = (UE2Control *)Collection_removeByIndex(c->childList, i);
      if (h->parent != nullptr && UE2Control_equals(h->parent, UE2Control_from(c->container))) h->parent = nullptr;
    }
  }
  // With no entry in the child list a new handle is made. The caller gets one reference either
  // way: the list's, handed over, or the new handle's first.
  if (h == nullptr) h = UE2Control_fromInterface(c->application, child);
  Lock lock(c);
  // Released last, since both entryOf and UE2Control_fromInterface still work with child.
  IUnknown_release(child);
  return h;
}

void UE2ControlCollection_removeAll(Col *c) {
  if (!validCol(c)) return;
  {
    Lock lock(c);
    // The engine's children go first; the loop below then empties the child list to match.
    m(c)->removeAll(o(c));
  }
  if (c->childList == nullptr) return;
  Collection *list = c->childList;
  // Each pass empties places under the lock and drops the references outside it, where a handle's
  // destruction can run. The loop ends only when it finds the list empty, so handles added between
  // two passes are taken out too.
  while (true) {
    // The handles taken out of the list together and let go last first, as
    // one by one from its end; the list is singly linked, so that taking
    // its last item costs its length. Without memory for them, one by one.
    UE2Control *one = nullptr, **taken = &one;
    int32_t n = 0;
    {
      Lock lock(c);
      n = Collection_getCount(list);
      if (n == 0) break;
      // A single handle needs no array and shares the branch for failed memory. With 5 handles one
      // pass takes them all; without memory, five passes take one each, from the end.
      taken = n > 1 ? (UE2Control **)Pal_Mem_malloc((size_t)n * sizeof *taken) : nullptr;
      if (taken != nullptr) {
        for (int32_t i = 0; i < n; i++) taken[i] = (UE2Control *)Collection_get(list, i); // in step: each from the last
        Collection_clear(list);
      } else {
        taken = &one;
        one = (UE2Control *)Collection_removeByIndex(list, n - 1);
        n = 1;
      }
      for (int32_t i = n - 1; i >= 0; i--) {
        UE2Control *h = taken[i];
        if (h == nullptr || h->parent == nullptr || !UE2Control_equals(h->parent, UE2Control_from(c->container)))
          taken[i] = nullptr;
        else
          h->parent = nullptr;
      }
    }
    for (int32_t i = n - 1; i >= 0; i--)
      if (taken[i] != nullptr) dropListRef(taken[i]);
    // one lives on the stack, so only an allocated array is freed.
    if (taken != &one) Pal_Mem_free(taken);
  }
}

int UE2ControlCollection_setByIndex(Col *c, int32_t index, UE2Control *control) {
  if (!validCol(c) || index < 0) return 0;
  int done;
  {
    Lock lock(c);
    // A null control reaches the engine as a null object; whether the place may be emptied is the
    // engine's answer.
    done = m(c)->setByIndex(o(c), index, face(control));
  }
  if (done != 1) return done;
  UE2Control *container = UE2Control_from(c->container);
  if (c->childList == nullptr) {
    // There is no child list to update here, but the control still has to leave its former
    // container's list, and that list's reference goes with it.
    if (control != nullptr && control->parent != nullptr && control->parent != container &&
        UE2Control_detachChild(control->parent, control))
      dropListRef(control);
    return done;
  }
  UE2Control *old = nullptr;
  {
    Lock lock(c);
    if (index < Collection_getCount(c->childList)) {
      void *was = nullptr;
      // The entry that was replaced comes back through was; its reference is dropped at the very
      // end.
      if (Collection_replace(c->childList, index, control, &was) == 0) return done;
      old = (UE2Control *)was;
    } else {
      // The engine's list is longer than the mirror: pad with empty places.
      while (Collection_getCount(c->childList) < index)
        if (Collection_add(c->childList, nullptr) != 0) return done;
      // With 2 handles listed and index 4, two empty places are added first and the control then
      // becomes entry 4.
      if (Collection_add(c->childList, control) != 0) return done;
    }
    if (old != nullptr && old->parent != nullptr && UE2Control_equals(old->parent, container)) old->parent = nullptr;
    // Counted before old is dropped. When a place is set to the handle it already holds, the count
    // goes up and then down again and never touches zero, and the parent word cleared above is set
    // again below.
    if (control != nullptr) control->refCount++;
  }
  if (control != nullptr) {
    UE2Control *previous = control->parent;
    if (previous != nullptr && previous != container && UE2Control_detachChild(previous, control))
      dropListRef(control);
    Lock lock(c);
    control->parent = container;
  }
  if (old != nullptr) dropListRef(old);
  return done;
}

int UE2ControlCollection_swapByIndex(Col *c, int32_t a, int32_t b) {
  if (!validCol(c) || a < 0 || b < 0) return 0;
  Lock lock(c);
  int done = m(c)->swapByIndex(o(c), a, b);
  if (done == 1 && c->childList != nullptr) {
    int n = Collection_getCount(c->childList);
    // Both places must exist in the child list, which can be shorter than the engine's.
    if (a < n && b < n) Collection_swapByIndex(c->childList, a, b);
  }
  return done;
}

UE2Error *UE2ControlCollection_getEnumerator(Col *c, UE2Enumerator **out) {
  // Cleared first, so that out is null after every failure.
  if (out != nullptr) *out = nullptr;
  if (!validCol(c) || c->clientContext == nullptr || out == nullptr) return badCol(c);
  IEnumeratorClass *en = nullptr;
  {
    Lock lock(c);
    IErrorClass *e = m(c)->getEnumerator(o(c), &en);
    if (e != nullptr) {
      IUnknown_release((IUnknownBaseClass *)en);
      return UE2Error_fromInterface(c->clientContext, e);
    }
  }
  // No enumerator without an error counts as success, so a caller has to test *out as well as the
  // result.
  if (en == nullptr) return nullptr;
  *out = UE2Enumerator_fromInterface(c->application, en);
  {
    Lock lock(c);
    IUnknown_release((IUnknownBaseClass *)en);
  }
  return *out != nullptr ? nullptr : UE2Error_createErrorNum(c->clientContext, UE2Error_NoMemory);
}
