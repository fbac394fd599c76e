// Container handles: creation, references, destruction, children, the
// shared container members and the container cache.
#include "ui/ue2/panels/ue2_panel.h"

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/collection.h"
#include "ui/component/event_classes.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/component/ue2/ue2_enumerator.h"
#include "ui/interfaces/ctrl_panel.h"
#include "ui/ue2/base/ue2_collection.h"
#include "ui/ue2/base/ue2_control_internal.h"
#include "ui/ue2/panels/ue2_grid.h"
#include "ui/ue2/panels/ue2_mathpath.h"
#include "ui/ue2/panels/ue2_selector.h"
#include "ui/ue2/panels/ue2_slider.h"
#include "ui/ue2/animation/ue2_transitionlist.h"
#include "ui/ue2/base/ue2_typed.h"

using namespace ue2control;

namespace {

// Makes and ends the application's handles to container controls, and carries their child and
// property calls to the control object. A handle created with its object keeps a child list that
// holds a reference to each child handle added; one wrapped over an existing object has no list
// and asks the interface instead. Dropping the last reference frees the cache, detaches and
// releases the children, then ends the shared control part. Container properties go to the open
// cache or straight to the object, and UE2Panel_endPropertyCache flushes them in one update or
// hands over to the slider, grid, math path or transition list.
inline UE2Panel *P(UE2Control *h) { return (UE2Panel *)h; }

// Use only once the object is known to be a container, since that test makes sure of
// IControlPanel_SlotCount methods; h and its interface are not tested here.
const IControlPanel_Methods *panelSlots(UE2Control *h) {
  return (const IControlPanel_Methods *)h->controlInterface->methodTable;
}

// A valid handle over a container object.
bool container(UE2Control *h) { return valid(h) && UE2Panel_isContainerInterface(h->controlInterface) != 0; }
// A live handle over something that is no container gets the same error as an invalid handle.
UE2Error *notContainer(UE2Control *h) { return invalid(h); }

// The adapters stored in the handle's function words.
void destroyPanelFn(UE2Control *h) { UE2Panel_destroy(P(h)); }
IUnknownBaseClass *panelInterfaceFn(UE2Control *h) { return UE2Panel_getInterface(P(h)); }
void destroyWindowFn(UE2Control *h) { UE2Window_destroy((UE2Window *)h); }
IUnknownBaseClass *windowInterfaceFn(UE2Control *h) { return UE2Window_getInterface((UE2Window *)h); }

// Makes a handle with a count of one over an object that exists already. The handle takes its own
// reference on the object, so the caller keeps the one it had. calloc leaves the child list and
// the cache null, so children are looked up through the interface and properties act at once. Null
// comes back for a missing application, client or object and when memory runs out, with no
// reference taken.
UE2Panel *wrapContainer(UE2Application *application, IUnknownBaseClass *object, UE2Control_GetInterfaceFn getInterface,
                        UE2Control_DestroyFn destroy, UE2Control_NewEventObjectFn events) {
  if (application == nullptr || application->client == nullptr || object == nullptr) return nullptr;
  UE2Panel *p = (UE2Panel *)Pal_Mem_calloc(1, sizeof *p);
  if (p == nullptr) return nullptr;
  UE2Control *h = UE2Control_from(p);
  h->clientContext = application->client;
  h->application = application;
  h->refCount = 1;
  h->newEventObject = events;
  h->destroyFunction = destroy;
  h->getInterfaceFunction = getInterface;
  h->controlInterface = object;
  // An object with four methods or fewer is not asked, and its handle keeps the ID 0 that calloc
  // left.
  if (object->methodCount > 4)
    h->controlId = ((const IControlBase_Methods *)object->methodTable)->getID((IControlBaseClass *)object);
  Locked lock(h);
  IUnknown_addRef(object);
  return p;
}

// Ends a handle's life when its count reaches zero (the common part of
// every container type's destroy).
void endContainer(UE2Control *h) {
  // The event object points back to the handle, so the link is cut before the handle goes, in case
  // something else keeps that object alive.
  if (h->eventObject != nullptr) h->eventObject->control = nullptr;
  // Values still waiting in an open cache are dropped here, not flushed.
  UE2Control_destroyCache(&h->propertyCache);
  UE2Panel_destroyInternal(P(h));
}

// Drops one reference under the component lock; true when none is left.
bool dropRef(UE2Control *h) {
  // The decrement and the test are one step under the lock, so when two threads drop the last two
  // references just one of them sees zero and goes on to the teardown.
  Locked lock(h);
  return --h->refCount <= 0;
}

// Takes the same lock as dropRef, so changes made to the count from several threads are not lost.
// A null handle is ignored.
void addRefLocked(UE2Control *h) {
  if (h == nullptr) return;
  Locked lock(h);
  h->refCount++;
}

// The index of item in list (its last place); -1 when absent.
int lastIndexOf(Collection *list, void *item) {
  // Handles are compared by address, so a second handle over the same object does not match. For a
  // child listed twice the later entry is found.
  return lastIndexWhere(list, [item](UE2Control *h) { return h == item; });
}

} // namespace

// The slot count is tested before the ID, because a passing object is later used through the
// container's method table. The ID is asked from the object itself, and a null object counts as no
// container.
int UE2Panel_isContainerInterface(IUnknownBaseClass *object) {
  if (object == nullptr || object->methodCount < IControlPanel_SlotCount) return 0;
  return UE2Panel_isContainerId(
      ((const IControlBase_Methods *)object->methodTable)->getInterfaceID((IControlBaseClass *)object));
}

// Decides by ID alone what counts as a container. The members guarded by the container test refuse
// a control whose ID is not listed, so a new container type has to be added here.
int UE2Panel_isContainerId(InterfaceID id) {
  switch (id) {
  case UE2Control_PanelID:
  case UE2Control_WindowID:
  case UE2Control_GridID:
  case UE2Control_MathPathID:
  case UE2Control_SliderID:
  case UE2Control_TransitionListID:
  case 0x106000A: // list
  case 0x106000E: // border panel
  case 0x1060013: // scroll bar
  case 0x1060016: // slider base
    return 1;
  default: return 0;
  }
}

/* ---- creation, references, destruction ---- */

UE2Error *UE2Panel_createInternal(UE2Application *application, const char *resourceName, int32_t controlId,
                                  int32_t x, int32_t y, InterfaceID interfaceId, size_t recordSize,
                                  UE2Control_GetInterfaceFn getInterfaceFunction, UE2Control_DestroyFn destroyFunction,
                                  UE2Control_NewEventObjectFn newEventObject, UE2Panel **out) {
  // Read with a null test because the error below is made even without an application, and then
  // carries a null client.
  UE2ClientContext *client = application != nullptr ? application->client : nullptr;
  if (out != nullptr) *out = nullptr;
  if (client == nullptr || out == nullptr) return UE2Error_createErrorNum(client, UE2Error_BadArgument);
  // The record is used as a UE2Panel below, so a smaller size is raised to fit one; a larger size,
  // for a handle type with more fields, is kept.
  if (recordSize < sizeof(UE2Panel)) recordSize = sizeof(UE2Panel);
  UE2Control *h = nullptr;
  UE2Error *e = UE2Control_createInternal(application, resourceName, controlId, x, y, interfaceId, recordSize,
                                          getInterfaceFunction, destroyFunction, newEventObject, &h);
  if (e != nullptr) return e;
  // Tests the object that was really made, not the ID that was asked for. The 0 means no extra
  // reference, so the count stays as creation left it.
  if (UE2Panel_fromControl(h, 0) == nullptr) {
    // No container: the handle goes without a child list to tear down.
    UE2Control_destroy(h);
    return UE2Error_createErrorNum(client, UE2Error_InvalidHandle);
  }
  UE2Panel *p = P(h);
  p->childList = Collection_create(engine(h));
  int32_t made = 0;
  IErrorClass *countError = nullptr;
  if (p->childList != nullptr) {
    Locked lock(h);
    // An error from the count is not reported: it is released below, the loop does not run, and
    // creation goes on with an empty list.
    countError = panelSlots(h)->getControlCount(object(h), &made);
  }
  IUnknown_release(countError);
  // One empty place per child the resource made, so indices agree.
  for (int32_t i = 0; p->childList != nullptr && countError == nullptr && i < made; i++) {
    // With 3 children from the resource the list starts as three nulls, and the next child added
    // gets index 3. A failed add gives up the whole list, which also ends the loop through its own
    // condition.
    if (Collection_add(p->childList, nullptr) != 0) {
      Collection_destroy(p->childList);
      p->childList = nullptr;
    }
  }
  // Covers both a list that could not be created and one given up in the loop.
  if (p->childList == nullptr) {
    UE2Control_destroy(h);
    return UE2Error_createOutOfMemory(client);
  }
  // UE2Panel_getControls makes the collection on the first request.
  p->controlCollection = nullptr;
  *out = p;
  return nullptr;
}

UE2Error *UE2Panel_create(UE2Application *application, const char *resourceName, int32_t controlId, int32_t x,
                          int32_t y, UE2Panel **out) {
  return UE2Panel_createInternal(application, resourceName, controlId, x, y, UE2Control_PanelID, sizeof(UE2Panel),
                                 panelInterfaceFn, destroyPanelFn, IControlPanelEventClass_new, out);
}

// The new handle has no child list. A child added through it is passed to the object, but gets no
// extra reference and no parent.
UE2Panel *UE2Panel_fromInterface(UE2Application *application, IUnknownBaseClass *object) {
  return wrapContainer(application, object, panelInterfaceFn, destroyPanelFn, IControlPanelEventClass_new);
}

// Gives back the same handle seen as a container, not a new one. With addReference nonzero the
// caller owes one destroy; with 0 the pointer is only borrowed. Null means the object is missing
// or is no container.
UE2Panel *UE2Panel_fromControl(UE2Control *h, int addReference) {
  if (h == nullptr) return nullptr;
  IUnknownBaseClass *object = UE2Control_getInterface(h);
  if (object == nullptr || !UE2Panel_isContainerInterface(object)) return nullptr;
  if (addReference) addRefLocked(h);
  return P(h);
}

// No reference is added, so a caller that keeps the interface beyond the handle's life has to take
// its own.
IUnknownBaseClass *UE2Panel_getInterface(UE2Panel *p) {
  if (p == nullptr) return nullptr;
  Locked lock(UE2Control_from(p));
  return UE2Control_from(p)->controlInterface;
}

UE2Error *UE2Panel_getID(UE2Panel *p, int32_t *out) { return UE2Control_getID(UE2Control_from(p), out); }
UE2Error *UE2Panel_getName(UE2Panel *p, char **out) { return UE2Control_getName(UE2Control_from(p), out); }
UE2Error *UE2Panel_setName(UE2Panel *p, const char *name) {
  UE2Error *e = UE2Control_setName(UE2Control_from(p), name);
  // Only a null handle or a null name keeps its error. In the other cases the error object is
  // freed here, as the caller gets null and could not free it.
  if (e != nullptr && p != nullptr && name != nullptr) {
    // The interface's answer is not reported.
    UE2Error_destroy(e);
    return nullptr;
  }
  return e;
}

void UE2Panel_destroy(UE2Panel *p) {
  if (p == nullptr) return;
  UE2Control *h = UE2Control_from(p);
  assertSoftThread(engine(h));
  // Others may still hold the handle, such as a parent's child list or the collection from
  // UE2Panel_getControls; the teardown waits for the last of them.
  if (!dropRef(h)) return;
  endContainer(h);
}

void UE2Panel_destroyInternal(UE2Panel *p) {
  if (p == nullptr) return;
  UE2Control *h = UE2Control_from(p);
  // Only a container's child list is taken apart; the event object and
  // the interface are released whatever the object is.
  if (UE2Panel_isContainerInterface(h->controlInterface) && p->childList != nullptr) {
    Collection *list = p->childList;
    // The list is taken off the handle before the walk, so code reached while a child is being
    // destroyed finds no list on the handle and cannot change the one in use here.
    p->childList = nullptr;
    for (int i = 0; i < Collection_getCount(list); i++) {
      UE2Control *child = (UE2Control *)Collection_get(list, i);
      // Places made for the resource's children hold null and own no reference.
      if (child == nullptr) continue;
      {
        Locked lock(h);
        // The link is cleared only if it still names this handle, so a child that has another
        // parent by now keeps it. The lock is let go before the child is destroyed.
        if (child->parent == h) child->parent = nullptr;
      }
      // Gives back the list's reference from UE2Panel_addControl; the child lives on if someone
      // else still holds one.
      UE2Control_destroy(child);
    }
    Collection_destroy(list);
  } else if (p->childList != nullptr) {
    // Without a container object the entries are not touched as child handles, and only the list
    // itself is freed.
    Collection_destroy(p->childList);
    p->childList = nullptr;
  }
  // Has to come last, because the child loop above still locks through h and compares parents with
  // it.
  UE2Control_destroyInternal(h);
}

// The pointer is cleared only when it names this very collection, so the end of one collection
// does not wipe out another. Returns 1 when it was cleared. No lock is taken here: the caller must
// hold the one under which UE2Panel_getControls reads the pointer.
int UE2Panel_forgetCollection(UE2Panel *p, UE2ControlCollection *collection) {
  if (p == nullptr || collection == nullptr || p->controlCollection != collection) return 0;
  p->controlCollection = nullptr;
  return 1;
}

/* ---- children ---- */

int UE2Control_detachChild(UE2Control *container, UE2Control *child) {
  // A result of 1 means the parent link was cut, and the caller then owes one UE2Control_destroy
  // for the reference the list held, as UE2Panel_addControl and UE2Panel_removeControl show. With
  // 0 nothing has changed: a missing list, child or parent, or a parent that is a different
  // container.
  UE2Panel *p = UE2Panel_fromControl(container, 0);
  if (p == nullptr || p->childList == nullptr || child == nullptr || child->parent == nullptr) return 0;
  if (!UE2Control_equals(container, child->parent)) return 0;
  Locked lock(container);
  // The list that holds the child: its parent's (the same container,
  // possibly through another handle), else this handle's.
  UE2Panel *owner = P(child->parent);
  // The owner has to be read before this, since the child no longer names it afterwards.
  child->parent = nullptr;
  Collection *list = owner->childList != nullptr ? owner->childList : p->childList;
  int i = lastIndexOf(list, child);
  if (i >= 0) Collection_removeByIndex(list, i);
  return 1;
}

// The child goes into the list first and to the object second, so a list that cannot grow leaves
// the object unchanged, and a refusal by the object takes the entry out again. Only when both have
// accepted is the child referenced, taken from its former container and given its new parent.
UE2Error *UE2Panel_addControl(UE2Panel *p, UE2Control *child) {
  UE2Control *h = UE2Control_from(p);
  if (h == nullptr || h->controlInterface == nullptr) return UE2Error_createErrorNum(nullptr, UE2Error_InvalidHandle);
  if (!container(h)) return notContainer(h);
  int appended = -1;
  if (p->childList != nullptr) {
    Locked lock(h);
    int code = Collection_add(p->childList, child);
    if (code != 0) return convertToUE2Error(h->clientContext, code);
    appended = Collection_getCount(p->childList) - 1;
  }
  IErrorClass *e;
  {
    Locked lock(h);
    e = panelSlots(h)->addControl(object(h), child != nullptr ? UE2Control_getInterface(child) : nullptr);
    // The lock was let go after the append, so the remembered place is tested again: it must still
    // be in range and hold this child.
    if (e != nullptr && appended >= 0 && appended < Collection_getCount(p->childList) &&
        Collection_get(p->childList, appended) == child)
      Collection_removeByIndex(p->childList, appended); // the entry just appended
  }
  if (e != nullptr) return wrap(h, e);
  // When the object accepts a null child the list keeps an empty place for it, and there is no
  // handle to reference or to give a parent.
  if (child == nullptr) return nullptr;
  // The new list's reference comes before the detach below, which gives back the old list's. A
  // child held only by its former container thus counts 1, 2, 1 and does not touch zero on the
  // way.
  if (p->childList != nullptr) addRefLocked(child);
  UE2Control *previous = child->parent;
  // A child added again to the same container is not detached, because that would search the list
  // from its end and remove the entry just made.
  if (previous != nullptr && previous != h && UE2Control_detachChild(previous, child)) UE2Control_destroy(child);
  Locked lock(h);
  // Without a list the handle holds no reference to the child, so it is not recorded as the parent
  // either.
  child->parent = p->childList != nullptr ? h : nullptr;
  return nullptr;
}

UE2Error *UE2Panel_removeControl(UE2Panel *p, UE2Control *child) {
  UE2Control *h = UE2Control_from(p);
  if (h == nullptr || h->controlInterface == nullptr) return UE2Error_createErrorNum(nullptr, UE2Error_InvalidHandle);
  if (child == nullptr) return bad(h);
  if (!container(h)) return notContainer(h);
  IErrorClass *e;
  {
    Locked lock(h);
    // The object is asked first; if it refuses, the list, the parent link and the references stay
    // as they were.
    e = panelSlots(h)->removeControl(object(h), UE2Control_getInterface(child));
  }
  if (e != nullptr) return wrap(h, e);
  // Gives back the list's reference, and only if something was detached: a child that was in no
  // list of this container has none to return. The child may be gone after this unless the caller
  // holds a reference too.
  if (UE2Control_detachChild(h, child)) UE2Control_destroy(child);
  return nullptr;
}

UE2Error *UE2Panel_getControl(UE2Panel *p, int32_t controlId, UE2Control **out) {
  UE2Control *h = UE2Control_from(p);
  if (out != nullptr) *out = nullptr;
  if (!container(h)) return invalid(h);
  if (out == nullptr) return bad(h);
  // A handle with a list answers from it alone and does not ask the object. An ID that is not
  // found is no error: the call returns null and *out stays null.
  if (p->childList != nullptr) {
    // The last handle with the ID, as a search from the end finds it.
    Locked lock(h);
    int i = lastIndexWhere(p->childList, [controlId](UE2Control *c) { return (int32_t)c->controlId == controlId; });
    if (i >= 0) {
      UE2Control *c = (UE2Control *)Collection_get(p->childList, i);
      // The caller owns this reference and gives it back with UE2Control_destroy. The count is
      // raised directly because the lock is already held.
      c->refCount++;
      *out = c;
    }
    return nullptr;
  }
  IUnknownBaseClass *child = nullptr;
  IErrorClass *e;
  {
    Locked lock(h);
    e = panelSlots(h)->getControlById(object(h), controlId, &child);
    if (e != nullptr) {
      // Covers a call that stored a child and then failed, so that its reference is not left
      // behind.
      IUnknown_release(child);
      child = nullptr;
    }
  }
  if (e != nullptr) return wrap(h, e);
  if (child == nullptr) return nullptr;
  *out = UE2Control_fromInterface(h->application, child);
  {
    Locked lock(h);
    // Drops the reference that came with the lookup, whether or not a handle could be made.
    IUnknown_release(child);
  }
  return *out != nullptr ? nullptr : UE2Error_createOutOfMemory(h->clientContext);
}

// The index follows the object's order, not the list's. The object finds the child, then the list
// is searched for a handle over that same object, so the application gets back the handle it
// added. A child without an entry, such as one the resource made, gets a new handle.
UE2Error *UE2Panel_getControlByIndex(UE2Panel *p, int32_t index, UE2Control **out) {
  UE2Control *h = UE2Control_from(p);
  if (out != nullptr) *out = nullptr;
  if (!container(h)) return invalid(h);
  if (out == nullptr) return bad(h);
  IUnknownBaseClass *child = nullptr;
  IErrorClass *e;
  {
    Locked lock(h);
    e = panelSlots(h)->getControlByIndex(object(h), index, &child);
    if (e != nullptr) {
      IUnknown_release(child);
      child = nullptr;
    }
  }
  if (e != nullptr) return wrap(h, e);
  if (child == nullptr) return nullptr;
  UE2Control *found = nullptr;
  if (p->childList != nullptr) {
    Locked lock(h);
    int i = lastIndexWhere(p->childList, [child](UE2Control *c) { return c->controlInterface == child; });
    if (i >= 0) {
      found = (UE2Control *)Collection_get(p->childList, i);
      found->refCount++;
    }
  }
  if (found == nullptr) found = UE2Control_fromInterface(h->application, child);
  {
    Locked lock(h);
    // The child's reference is kept until here because the search compares its address and a new
    // handle may be built from it.
    IUnknown_release(child);
  }
  *out = found;
  return found != nullptr ? nullptr : UE2Error_createOutOfMemory(h->clientContext);
}

UE2Error *UE2Panel_getControlCount(UE2Panel *p, int32_t *out) {
  UE2Control *h = UE2Control_from(p);
  if (out != nullptr) *out = 0;
  if (!container(h)) return invalid(h);
  if (out == nullptr) return bad(h);
  Locked lock(h);
  // This is the object's own count, not the length of the child list.
  return wrap(h, panelSlots(h)->getControlCount(object(h), out));
}

UE2Error *UE2Panel_enumerateControls(UE2Panel *p, UE2Enumerator **out) {
  UE2Control *h = UE2Control_from(p);
  if (out != nullptr) *out = nullptr;
  if (!container(h)) return invalid(h);
  if (out == nullptr) return bad(h);
  IEnumeratorClass *en = nullptr;
  IErrorClass *e;
  {
    Locked lock(h);
    e = panelSlots(h)->enumerateControls(object(h), &en);
    if (e != nullptr && en != nullptr) {
      IUnknown_release((IUnknownBaseClass *)en);
      en = nullptr;
    }
  }
  if (e != nullptr) return wrap(h, e);
  // No enumerator and no error leaves *out null and counts as success.
  if (en == nullptr) return nullptr;
  *out = UE2Enumerator_fromInterface(h->application, en);
  {
    Locked lock(h);
    IUnknown_release((IUnknownBaseClass *)en);
  }
  return *out != nullptr ? nullptr : UE2Error_createErrorNum(h->clientContext, UE2Error_NoMemory);
}

// One collection is kept per handle: the first call makes it, and later calls hand out the same
// one with one more reference. It holds a reference on the handle, so the container handle lasts
// at least as long as its collection.
UE2Error *UE2Panel_getControls(UE2Panel *p, UE2ControlCollection **out) {
  UE2Control *h = UE2Control_from(p);
  if (out != nullptr) *out = nullptr;
  if (!container(h)) return invalid(h);
  if (out == nullptr) return bad(h);
  {
    // Read and counted under the lock a dying collection is forgotten
    // under, so that a collection whose last reference is going is never
    // handed out again.
    Locked lock(h);
    if (p->controlCollection != nullptr) {
      UE2ControlCollection_addRef(p->controlCollection);
      *out = p->controlCollection;
      return nullptr;
    }
  }
  addRefLocked(h); // the collection's
  IUnknownBaseClass *ci = nullptr;
  IErrorClass *e;
  {
    Locked lock(h);
    e = panelSlots(h)->getControls(object(h), &ci);
    if (e != nullptr && ci != nullptr) {
      IUnknown_release(ci);
      ci = nullptr;
    }
  }
  if (e != nullptr || ci == nullptr) {
    // Gives back the reference taken for the collection that did not come about.
    UE2Control_destroy(h);
    // A missing collection without an error is reported as out of memory.
    return e != nullptr ? wrap(h, e) : UE2Error_createOutOfMemory(h->clientContext);
  }
  UE2ControlCollection *c = UE2ControlCollection_fromInterface(h->application, ci, p, p->childList);
  {
    Locked lock(h);
    IUnknown_release(ci);
  }
  if (c == nullptr) {
    UE2Control_destroy(h);
    return UE2Error_createOutOfMemory(h->clientContext);
  }
  // The handle keeps this pointer without a reference of its own; the one reference goes to the
  // caller. UE2Panel_forgetCollection has to clear the pointer when the collection ends.
  p->controlCollection = c;
  *out = c;
  return nullptr;
}

// Moves the entries from one handle's list to the end of the other's and sets the new parents. It
// makes no interface call, so the container objects are not told.
UE2Error *UE2Panel_transferAllControls(UE2Panel *from, UE2Panel *to) {
  if (UE2Panel_fromControl(UE2Control_from(from), 0) == nullptr) return invalid(UE2Control_from(from));
  if (UE2Panel_fromControl(UE2Control_from(to), 0) == nullptr) return invalid(UE2Control_from(to));
  if (from->childList == nullptr || to->childList == nullptr) return bad(UE2Control_from(from));
  if (from == to) return nullptr;
  Locked lock(UE2Control_from(from));
  int n = Collection_getCount(from->childList);
  for (int i = 0; i < n; i++) {
    // The front entry is taken on each pass, since removing it moves the next one up. With a and b
    // in the list the first pass takes a and the second b, so their order is kept.
    UE2Control *c = (UE2Control *)Collection_get(from->childList, 0);
    int code = Collection_add(to->childList, c);
    // On a failure the children moved so far stay with the new container and the rest with the old
    // one. An entry is removed only after its add succeeded, so none is lost.
    if (code != 0) return convertToUE2Error(UE2Control_from(from)->clientContext, code);
    // The list's reference moves along with the entry, so the count stays the same. Empty places
    // move too.
    if (c != nullptr) c->parent = UE2Control_from(to);
    Collection_removeByIndex(from->childList, 0);
  }
  return nullptr;
}

/* ---- shared container members ---- */

namespace {

// Longer caches, such as the grid's and the math path's, are read through this as well, so their
// container fields have to stay at the start of the record.
UE2PanelCache *cacheOf(UE2Control *h) { return (UE2PanelCache *)h->propertyCache; }

// A cached container setter: stores into the cache while one is open,
// else calls the interface.
template <typename Store, typename Call>
UE2Error *cachedSet(UE2Panel *p, uint32_t flag, Store store, Call call) {
  UE2Control *h = UE2Control_from(p);
  if (!container(h)) return invalid(h);
  Locked lock(h);
  if (UE2PanelCache *c = cacheOf(h)) {
    store(c);
    // From here on the getter for this value answers from the cache, and the object keeps its old
    // value until the flush.
    c->common.dirtyFlags |= flag;
    return nullptr;
  }
  // Outside a batch the object's error comes back from the setter itself; inside one the setter
  // returns null and an error shows when the batch ends.
  return wrap(h, call(panelSlots(h), object(h)));
}

// The object hands its value back as the call's result, so there is no error of its own to pass
// on. What can fail is the handle, with 0 already stored in the out, or a null out.
template <typename Load, typename Call>
UE2Error *cachedGet(UE2Panel *p, int32_t *out, uint32_t flag, Load load, Call call) {
  UE2Control *h = UE2Control_from(p);
  if (out != nullptr) *out = 0;
  if (!container(h)) return invalid(h);
  if (out == nullptr) return bad(h);
  Locked lock(h);
  UE2PanelCache *c = cacheOf(h);
  *out = c != nullptr && (c->common.dirtyFlags & flag) ? load(c) : call(panelSlots(h), object(h));
  return nullptr;
}

// Goes past the cache, so UE2Panel_update during a batch works on the object without the values
// still waiting.
template <typename Call>
UE2Error *plainCall(UE2Panel *p, Call call) {
  UE2Control *h = UE2Control_from(p);
  if (!container(h)) return invalid(h);
  Locked lock(h);
  return wrap(h, call(panelSlots(h), object(h)));
}

using M = const IControlPanel_Methods *;
using O = IControlBaseClass *;

} // namespace

UE2Error *UE2Panel_set3dMode(UE2Panel *p, int32_t on) {
  // The value is stored and passed as given, not reduced to 0 or 1.
  return cachedSet(p, UE2PanelCache_Mode3d, [&](UE2PanelCache *c) { c->mode3d = on; },
                   [&](M m, O o) { return m->set3dMode(o, on); });
}
UE2Error *UE2Panel_get3dMode(UE2Panel *p, int32_t *out) {
  return cachedGet(p, out, UE2PanelCache_Mode3d, [](UE2PanelCache *c) { return c->mode3d; },
                   [](M m, O o) { return m->get3dMode(o); });
}
UE2Error *UE2Panel_setCaching(UE2Panel *p, int32_t mode) {
  return cachedSet(p, UE2PanelCache_Caching, [&](UE2PanelCache *c) { c->caching = mode; },
                   [&](M m, O o) { return m->setCaching(o, mode); });
}
UE2Error *UE2Panel_getCaching(UE2Panel *p, int32_t *out) {
  return cachedGet(p, out, UE2PanelCache_Caching, [](UE2PanelCache *c) { return c->caching; },
                   [](M m, O o) { return m->getCaching(o); });
}
UE2Error *UE2Panel_setClipping(UE2Panel *p, int32_t on) {
  return cachedSet(p, UE2PanelCache_Clipping, [&](UE2PanelCache *c) { c->clipping = on; },
                   [&](M m, O o) { return m->setClipping(o, on); });
}
UE2Error *UE2Panel_getClipping(UE2Panel *p, int32_t *out) {
  return cachedGet(p, out, UE2PanelCache_Clipping, [](UE2PanelCache *c) { return c->clipping; },
                   [](M m, O o) { return m->getClipping(o); });
}
UE2Error *UE2Panel_setFocusMode(UE2Panel *p, int32_t mode) {
  return cachedSet(p, UE2PanelCache_FocusMode, [&](UE2PanelCache *c) { c->focusMode = mode; },
                   [&](M m, O o) { return m->setFocusMode(o, mode); });
}
UE2Error *UE2Panel_getFocusMode(UE2Panel *p, int32_t *out) {
  return cachedGet(p, out, UE2PanelCache_FocusMode, [](UE2PanelCache *c) { return c->focusMode; },
                   [](M m, O o) { return m->getFocusMode(o); });
}
UE2Error *UE2Panel_setZBuffer(UE2Panel *p, int32_t on) {
  return cachedSet(p, UE2PanelCache_ZBuffer, [&](UE2PanelCache *c) { c->zBuffer = on; },
                   [&](M m, O o) { return m->setZBuffer(o, on); });
}
UE2Error *UE2Panel_getZBuffer(UE2Panel *p, int32_t *out) {
  return cachedGet(p, out, UE2PanelCache_ZBuffer, [](UE2PanelCache *c) { return c->zBuffer; },
                   [](M m, O o) { return m->getZBuffer(o); });
}
UE2Error *UE2Panel_setScrollOffset(UE2Panel *p, int32_t x, int32_t y) {
  // x and y share one bit, so a batch changes both or neither.
  return cachedSet(
      p, UE2PanelCache_ScrollOffset, [&](UE2PanelCache *c) { c->scrollOffsetX = x, c->scrollOffsetY = y; },
      [&](M m, O o) { return m->setScrollOffset(o, x, y); });
}
UE2Error *UE2Panel_getScrollOffset(UE2Panel *p, int32_t *x, int32_t *y) {
  UE2Control *h = UE2Control_from(p);
  if (!container(h)) return invalid(h);
  if (x == nullptr || y == nullptr) return bad(h);
  Locked lock(h);
  UE2PanelCache *c = cacheOf(h);
  // Both values come from the same source. Unlike the one-value getters, this one stores nothing
  // before its checks, so a failed check leaves x and y alone.
  if (c != nullptr && (c->common.dirtyFlags & UE2PanelCache_ScrollOffset)) {
    *x = c->scrollOffsetX;
    *y = c->scrollOffsetY;
  } else {
    panelSlots(h)->getScrollOffset(object(h), x, y);
  }
  return nullptr;
}
UE2Error *UE2Panel_setPassThroughWindowExtent(UE2Panel *p, int32_t value) {
  return cachedSet(p, UE2PanelCache_PassThrough, [&](UE2PanelCache *c) { c->passThroughWindowExtent = value; },
                   [&](M m, O o) { return m->setPassThroughWindowExtent(o, value); });
}
UE2Error *UE2Panel_update(UE2Panel *p) {
  return plainCall(p, [](M m, O o) { return m->update(o); });
}
UE2Error *UE2Panel_get2dEquivCameraViewMatrix(UE2Panel *p, int32_t fieldOfView, int32_t size, int32_t *matrix) {
  // Words 0, 5, 10 and 15 get 0x10000, 1.0 in 16.16, and the rest 0: the identity. It is stored
  // ahead of the checks, so an invalid handle leaves it in place.
  if (matrix != nullptr)
    for (int i = 0; i < 16; i++) matrix[i] = i % 5 == 0 ? 0x10000 : 0;
  UE2Control *h = UE2Control_from(p);
  if (!container(h)) return invalid(h);
  if (matrix == nullptr) return bad(h);
  return plainCall(p, [&](M m, O o) { return m->get2dEquivCameraViewMatrix(o, fieldOfView, size, matrix); });
}
UE2Error *UE2Panel_getCombinedChildExtent(UE2Panel *p, int32_t *x0, int32_t *y0, int32_t *x1, int32_t *y1) {
  UE2Control *h = UE2Control_from(p);
  if (!container(h)) return invalid(h);
  if (x0 == nullptr || y0 == nullptr || x1 == nullptr || y1 == nullptr) return bad(h);
  return plainCall(p, [&](M m, O o) { return m->getCombinedChildExtent(o, x0, y0, x1, y1); });
}
UE2Error *UE2Panel_setDefaultFocus(UE2Panel *p, UE2Control *child) {
  UE2Control *h = UE2Control_from(p);
  if (!container(h)) return invalid(h);
  // The child's interface is read below without another test. A bad child gives an error made from
  // the child's handle, not the panel's.
  if (!valid(child)) return invalid(child);
  return plainCall(p, [&](M m, O o) { return m->setDefaultFocus(o, child->controlInterface); });
}
UE2Error *UE2Panel_setChildProperty(UE2Panel *p, int32_t number, intptr_t value) {
  UE2Control *h = UE2Control_from(p);
  if (!container(h)) return invalid(h);
  // Valid numbers run from 0 to UE2Panel_ChildPropertyCount - 1, so the count itself is refused.
  if (number < 0 || number >= UE2Panel_ChildPropertyCount) return bad(h);
  return plainCall(p, [&](M m, O o) { return m->setChildProperty(o, number, value); });
}
UE2Error *UE2Panel_setDefaultControlResource(UE2Panel *p, const char *resourceName, intptr_t value) {
  UE2Control *h = UE2Control_from(p);
  if (!container(h)) return invalid(h);
  Locked lock(h);
  // The component is fetched and used under the same lock as the call it is passed to.
  IUnknownBaseClass *manager = UE2Client_getComponent(h->clientContext, 0x106001A);
  return wrap(h, panelSlots(h)->setDefaultControlResource(object(h), manager, resourceName, value));
}

/* ---- the container cache ---- */

namespace {
// The record a container's cache needs: the selectors' members write
// beyond the container fields, whichever member opened the cache.
size_t cacheSizeOf(InterfaceID id) {
  // Sliders are not listed, because UE2Panel_beginPropertyCache hands them on before it asks for a
  // size.
  switch (id) {
  case UE2Control_GridID: return sizeof(UE2GridCache);
  case UE2Control_MathPathID: return sizeof(UE2MathPathCache);
  case UE2Control_TransitionListID: return sizeof(UE2TransitionListCache);
  default: return sizeof(UE2PanelCache);
  }
}
} // namespace

// A container whose cache is longer than the panel's keeps its own, so
// that a batch opened through the panel's members holds its values too.
static bool sliderKeepsOwnCache(UE2Control *h) {
  // Opening and ending a cache must get the same answer here, since a cache opened by the slider's
  // own function has to be flushed by the slider's too.
  return slots(h)->getInterfaceID(object(h)) == UE2Control_SliderID;
}
// A selector's flush passes its own values, whichever member ends it;
// null for the containers the panel's own flush serves.
static UE2Error *selectorEnd(UE2Control *h, bool *ended) {
  *ended = true;
  // The flag is needed beside the error because null is also what a flush that worked returns.
  switch (slots(h)->getInterfaceID(object(h))) {
  case UE2Control_MathPathID: return UE2MathPath_endPropertyCache((UE2MathPath *)h);
  case UE2Control_GridID: return UE2Grid_endPropertyCache((UE2Grid *)h);
  case UE2Control_TransitionListID: return UE2TransitionList_endPropertyCache((UE2TransitionList *)h);
  default: *ended = false; return nullptr;
  }
}

UE2Error *UE2Panel_beginPropertyCache(UE2Panel *p) {
  UE2Control *h = UE2Control_from(p);
  if (!container(h)) return invalid(h);
  if (sliderKeepsOwnCache(h)) return UE2Slider_beginPropertyCache((UE2Slider *)p);
  // The size follows the object's ID, not the type of handle the caller uses. A grid opened
  // through its panel members still gets sizeof(UE2GridCache), which the grid's own setters write
  // into.
  size_t size = cacheSizeOf(h->controlInterface->interfaceId);
  Locked lock(h);
  return UE2Control_createCache(h->application, size, &h->propertyCache);
}

UE2Error *UE2Panel_endPropertyCache(UE2Panel *p) {
  UE2Control *h = UE2Control_from(p);
  if (!container(h)) return invalid(h);
  // Tested before any handing over, so ending without a batch is a success for each kind of
  // container.
  if (h->propertyCache == nullptr) return nullptr;
  if (sliderKeepsOwnCache(h)) return UE2Slider_endPropertyCache((UE2Slider *)p);
  bool ended = false;
  UE2Error *own = selectorEnd(h, &ended);
  // The selector's flush has either destroyed the cache or kept it open after a failed step, so in
  // neither case may the code below run on it.
  if (ended) return own;
  Locked lock(h);
  UE2Error *flushed = UE2Control_endPropertyCacheInternal(h);
  if (flushed != nullptr) return flushed; // the cache stays open
  UE2PanelCache *c = cacheOf(h);
  UE2PropertyCache *k = &c->common;
  // The fields are passed whether they were set or not, and k->dirtyFlags goes last to tell which
  // ones count.
  IErrorClass *e = panelSlots(h)->updatePanel(
      object(h), k->propertyValues, k->dirtyProperties, k->originX, k->originY, k->visible, k->enabled, k->data,
      c->caching, c->clipping, c->passThroughWindowExtent, c->scrollOffsetX, c->scrollOffsetY, c->mode3d, c->zBuffer,
      c->focusMode, k->dirtyFlags);
  // updatePanel has no parameter for these three, so they follow through their own setters, each
  // under its bit and only while no error has come up.
  if (e == nullptr && (k->dirtyFlags & UE2PropertyCache_AcceleratorKey))
    e = panelSlots(h)->interactive.common.setAcceleratorKey(object(h), k->acceleratorKey);
  if (e == nullptr && (k->dirtyFlags & UE2PropertyCache_FocusIndex))
    e = panelSlots(h)->interactive.common.setFocusIndex(object(h), k->focusIndex);
  if (e == nullptr && (k->dirtyFlags & UE2PropertyCache_DragSupport))
    e = panelSlots(h)->interactive.setDragSupport(object(h), k->dragSupport);
  // Runs after an error too, so only a failure in the shared flush above keeps a batch open. c and
  // k are dead from here on.
  UE2Control_destroyCache(&h->propertyCache);
  return wrap(h, e);
}

/* ---- container handlers ---- */

uint32_t UE2Panel_dragChildMask(uint32_t kinds) {
  // Each kind moves to its own event bit: kinds 0x5 gives 0x8 | 0x20 = 0x28. The fourth kind goes
  // to 0x200 because 0x40 to 0x100 are used by UE2Panel_dragOverChildMask. Other bits are dropped.
  return (kinds & 0x1 ? 0x8u : 0) | (kinds & 0x2 ? 0x10u : 0) | (kinds & 0x4 ? 0x20u : 0) |
         (kinds & 0x8 ? 0x200u : 0);
}
uint32_t UE2Panel_dragOverChildMask(uint32_t kinds) {
  // Kinds 0x6 gives 0x80 | 0x100 = 0x180. The kind 0x8 of the other mask has no match here and is
  // dropped.
  return (kinds & 0x1 ? 0x40u : 0) | (kinds & 0x2 ? 0x80u : 0) | (kinds & 0x4 ? 0x100u : 0);
}

namespace {
// The event classes with the container records.
const InterfaceID ContainerClasses[] = {IControlPanelEventClass_ID, IControlSliderBaseEventClass_ID,
                                        IControlSelectorEventClass_ID, IControlSelector2dEventClass_ID};
UE2Error *containerHandler(UE2Panel *p, int record, UE2Event_Fn f, void *u, uint32_t high) {
  // The 4 is the length of ContainerClasses and has to change with that table.
  return UE2Control_setTypedHandler(UE2Control_from(p), record, f, u, 0, high, ContainerClasses, 4);
}
} // namespace

UE2Error *UE2Panel_setOnShowHandler(UE2Panel *p, UE2Panel_ShowHandler f, void *u) {
  // Show uses 0x1 and hide 0x2 of the mask word in which the drag kinds fill 0x8 to 0x200, so the
  // handlers' bits do not overlap.
  return containerHandler(p, ControlEvent_Show, (UE2Event_Fn)f, u, 0x1);
}
UE2Error *UE2Panel_setOnHideHandler(UE2Panel *p, UE2Panel_HideHandler f, void *u) {
  return containerHandler(p, ControlEvent_Hide, (UE2Event_Fn)f, u, 0x2);
}
UE2Error *UE2Panel_setOnDragChildHandler(UE2Panel *p, UE2Panel_DragChildHandler f, void *u, uint32_t kinds) {
  return containerHandler(p, ControlEvent_Own1, (UE2Event_Fn)f, u, UE2Panel_dragChildMask(kinds));
}
UE2Error *UE2Panel_setOnDragOverChildHandler(UE2Panel *p, UE2Panel_DragOverChildHandler f, void *u,
                                             uint32_t kinds) {
  return containerHandler(p, ControlEvent_Own2, (UE2Event_Fn)f, u, UE2Panel_dragOverChildMask(kinds));
}

/* ---- the window ---- */

UE2Error *UE2Window_create(UE2Application *application, const char *resourceName, int32_t controlId, int32_t x,
                           int32_t y, UE2Window **out) {
  // The window takes the panel's way with its own ID, record size and adapters. The cast of out
  // needs UE2Window to begin like a UE2Panel.
  return UE2Panel_createInternal(application, resourceName, controlId, x, y, UE2Control_WindowID, sizeof(UE2Window),
                                 windowInterfaceFn, destroyWindowFn, IControlPanelEventClass_new, (UE2Panel **)out);
}

UE2Window *UE2Window_fromInterface(UE2Application *application, IUnknownBaseClass *object) {
  return (UE2Window *)wrapContainer(application, object, windowInterfaceFn, destroyWindowFn,
                                    IControlPanelEventClass_new);
}

UE2Window *UE2Window_fromControl(UE2Control *h, int addReference) {
  if (h == nullptr) return nullptr;
  IUnknownBaseClass *object = UE2Control_getInterface(h);
  if (object == nullptr || !UE2Panel_isContainerInterface(object)) return nullptr;
  InterfaceID id = ((const IControlBase_Methods *)object->methodTable)->getInterfaceID((IControlBaseClass *)object);
  // A plain panel passes as a window too, while other containers, such as a grid, give null.
  if (id != UE2Control_WindowID && id != UE2Control_PanelID) return nullptr;
  if (addReference) addRefLocked(h);
  return (UE2Window *)h;
}

IUnknownBaseClass *UE2Window_getInterface(UE2Window *w) { return UE2Panel_getInterface((UE2Panel *)w); }

// A window has no teardown of its own; the panel's counts its references and releases its
// children.
void UE2Window_destroy(UE2Window *w) { UE2Panel_destroy((UE2Panel *)w); }

UE2Error *UE2Window_show(UE2Window *w) {
  // show and hide sit in the panel's method table, so the container test in plainCall is enough
  // and a plain panel object is accepted as well.
  return plainCall((UE2Panel *)w, [](M m, O o) { return m->show(o); });
}
UE2Error *UE2Window_hide(UE2Window *w) {
  return plainCall((UE2Panel *)w, [](M m, O o) { return m->hide(o); });
}

/* ---- other container types over existing objects ---- */

namespace {
// Handles wrapped by the functions below start without a child list, so ending one frees its cache
// and the shared control part but walks no children.
void destroyGridFn(UE2Control *h) { UE2Panel_destroy(P(h)); }
void destroyMathPathFn(UE2Control *h) { UE2Panel_destroy(P(h)); }
void destroyTransitionListFn(UE2Control *h) { UE2Panel_destroy(P(h)); }
void destroySliderFn(UE2Control *h) { UE2Panel_destroy(P(h)); }
} // namespace

// The wrappers here differ in their destroy function and event class; a grid gets the 2-D
// selector's events. The object's type is not tested at this point but by the grid's members when
// they are called.
UE2Grid *UE2Grid_fromInterface(UE2Application *application, IUnknownBaseClass *object) {
  return (UE2Grid *)wrapContainer(application, object, panelInterfaceFn, destroyGridFn,
                                  IControlSelector2dEventClass_new);
}
UE2MathPath *UE2MathPath_fromInterface(UE2Application *application, IUnknownBaseClass *object) {
  return (UE2MathPath *)wrapContainer(application, object, panelInterfaceFn, destroyMathPathFn,
                                      IControlSelectorEventClass_new);
}
UE2TransitionList *UE2TransitionList_fromInterface(UE2Application *application, IUnknownBaseClass *object) {
  return (UE2TransitionList *)wrapContainer(application, object, panelInterfaceFn, destroyTransitionListFn,
                                            IControlSelectorEventClass_new);
}
// Gets the slider base's events. Its batches still go to the slider's own cache functions, because
// sliderKeepsOwnCache asks the object for its ID and does not look at how the handle was made.
UE2Slider *UE2Slider_fromInterface(UE2Application *application, IUnknownBaseClass *object) {
  return (UE2Slider *)wrapContainer(application, object, panelInterfaceFn, destroySliderFn,
                                    IControlSliderBaseEventClass_new);
}
