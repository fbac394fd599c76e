/*
 * Builds and takes down the client-side handles of panels and windows, which share one record, one
 * constructor and one destroy function. A handle holds a reference on its interface object and one
 * on each handle in its child list, while a child points back through its parent word without
 * counting. Destroying, detaching and transferring therefore have to keep the list and the parent
 * words in step.
 */
#include "ui/ue2/containers_least.h"

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/collection.h"
#include "ui/component/event_classes.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/ue2/ue2_control_internal.h"

namespace {

UE2Control *wrap(UE2Application *application, IUnknownBaseClass *object) {
  if (application == nullptr || application->client == nullptr || object == nullptr) return nullptr;
  UE2Panel *p = (UE2Panel *)Pal_Mem_calloc(1, sizeof *p);
  if (p == nullptr) return nullptr;
  UE2Control *h = &p->control;
  h->clientContext = application->client;
  h->application = application;
  h->refCount = 1;
  h->newEventObject = IControlPanelEventClass_new;
  h->destroyFunction = UE2Panel_destroy;
  h->getInterfaceFunction = UE2Panel_getInterface;
  h->controlInterface = object;
  ue2control::Locked lock(h);
  IUnknown_addRef(object);
  h->controlId = ue2control::slots(h)->getID(ue2control::object(h));
  return h;
}

} // namespace

UE2Control *UE2Panel_fromInterface(UE2Application *application, IUnknownBaseClass *object) {
  return wrap(application, object);
}

UE2Control *UE2Window_fromInterface(UE2Application *application, IUnknownBaseClass *object) {
  return wrap(application, object);
}

IUnknownBaseClass *UE2Panel_getInterface(UE2Control *panel) { return panel != nullptr ? panel->controlInterface : nullptr; }

void UE2Panel_destroy(UE2Control *h) {
  if (h == nullptr) return;
  ue2control::assertSoftThread(ue2control::engine(h));
  if (--h->refCount > 0) return;
  UE2Panel *p = (UE2Panel *)h;
  if (p->children != nullptr) {
    while (Collection_getCount(p->children) > 0) {
      UE2Control *child = (UE2Control *)Collection_removeByIndex(p->children, 0);
      // The child may live on through another reference, so its parent word is cleared before this
      // panel's memory goes. A parent word that names a different handle is left alone.
      if (child != nullptr && child->parent == h) child->parent = nullptr;
      UE2Control_destroy(child);
    }
    Collection_destroy(p->children);
    p->children = nullptr;
  }
  UE2Control_destroyCache(&h->propertyCache);
  UE2Control_destroyInternal(h);
}

void UE2Control_detachChild(UE2Control *parent, UE2Control *child) {
  // Only the current parent may unlink a child; a call naming an earlier parent changes nothing
  // after the child has moved on.
  if (parent == nullptr || child == nullptr || child->parent != parent) return;
  child->parent = nullptr;
  UE2Panel *p = (UE2Panel *)parent;
  if (p->children != nullptr) Collection_remove(p->children, child);
}

UE2Error *UE2Panel_beginPropertyCache(UE2Control *panel) { return UE2Control_beginPropertyCacheGeneric(panel); }
UE2Error *UE2Panel_endPropertyCache(UE2Control *panel, InterfaceID) { return UE2Control_endPropertyCacheGeneric(panel); }
UE2Error *UE2Window_beginPropertyCache(UE2Control *window) { return UE2Control_beginPropertyCacheGeneric(window); }
UE2Error *UE2Window_endPropertyCache(UE2Control *window, InterfaceID) {
  return UE2Control_endPropertyCacheGeneric(window);
}

UE2Error *UE2Panel_transferAllControls(UE2Control *from, UE2Control *to) {
  UE2Panel *f = (UE2Panel *)from, *t = (UE2Panel *)to;
  if (f == nullptr || t == nullptr || f->children == nullptr) return nullptr;
  // The target's list is made on first need, so a container that never had children can receive
  // them.
  if (t->children == nullptr && (t->children = Collection_create(to->clientContext != nullptr
                                                                     ? UE2Client_getKeldaContext(to->clientContext)
                                                                     : nullptr)) == nullptr)
    return UE2Error_createOutOfMemory(to->clientContext);
  for (int n = Collection_getCount(f->children); n > 0; n--) {
    UE2Control *child = (UE2Control *)Collection_get(f->children, 0);
    // The child is appended to the target before it leaves the source, so a failed append loses
    // nothing. With three children and a failure on the second, the target has gained one and the
    // source keeps two, their parent words unchanged.
    int err = Collection_add(t->children, child);
    if (err != 0) return convertToUE2Error(to->clientContext, err);
    child->parent = to;
    Collection_removeByIndex(f->children, 0);
  }
  return nullptr;
}
