// Transition-list handles: nudging, wrapping and the cache flush.
#include "ui/ue2/animation/ue2_transitionlist.h"

#include "ui/interfaces/ctrl_selector.h"
#include "ui/ue2/base/ue2_control_internal.h"

using namespace ue2control;

namespace {

// The id alone is not enough: a method table with fewer slots than the list's layout is refused
// too, because listSlots casts the table and calls through it. The handle and its interface are
// read without a null test, so usable checks both pointers first.
bool isList(UE2Control *h) {
  return h->controlInterface->interfaceId == IControlTransitionListClass_ID &&
         h->controlInterface->methodCount >= IControlTransitionList_SlotCount;
}
// The members of this file check less: handle and interface object.
bool usable(UE2Control *h) { return h != nullptr && h->controlInterface != nullptr && isList(h); }
UE2Error *unusable() { return UE2Error_createErrorNum(nullptr, UE2Error_BadArgument); }
// The cast holds only for a handle that has passed isList.
const IControlTransitionList_Methods *listSlots(UE2Control *h) {
  return (const IControlTransitionList_Methods *)h->controlInterface->methodTable;
}
IControlObj *listObject(UE2Control *h) { return (IControlObj *)h->controlInterface; }

} // namespace

UE2Error *UE2TransitionList_endPropertyCache(UE2TransitionList *l) {
  UE2Control *h = UE2Control_from(l);
  if (!valid(h) || !isList(h)) return invalid(h);
  // Without an open cache there is nothing to send, and that counts as success.
  if (h->propertyCache == nullptr) return nullptr;
  Locked lock(h);
  // The common part goes first. An error here returns before destroyCache, so the pending values
  // are kept.
  UE2Error *flushed = UE2Control_endPropertyCacheInternal(h);
  if (flushed != nullptr) return flushed; // the cache stays open
  // The list's cache contains the panel's, which contains the common one, so one pointer reaches
  // all three levels.
  UE2TransitionListCache *c = (UE2TransitionListCache *)h->propertyCache;
  UE2PanelCache *p = &c->container;
  UE2PropertyCache *k = &p->common;
  // The cached values travel in a single call together with both dirty masks. Accelerator key,
  // focus index and drag support are not among its arguments and follow one by one.
  IErrorClass *e = listSlots(h)->updateTransitionList(
      listObject(h), k->propertyValues, k->dirtyProperties, k->originX, k->originY, k->visible, k->enabled, k->data,
      p->caching, p->clipping, p->passThroughWindowExtent, p->mode3d, p->zBuffer, p->focusMode, c->highlight,
      c->highlightStyle, k->dirtyFlags, c->inputAxis, c->inputFactor);
  const IControlPanel_Methods *panel = &listSlots(h)->panel;
  // Each of these is sent only when its dirty bit is set and nothing has failed before, so e keeps
  // the first error.
  if (e == nullptr && (k->dirtyFlags & UE2PropertyCache_AcceleratorKey))
    e = panel->interactive.common.setAcceleratorKey(listObject(h), k->acceleratorKey);
  if (e == nullptr && (k->dirtyFlags & UE2PropertyCache_FocusIndex))
    e = panel->interactive.common.setFocusIndex(listObject(h), k->focusIndex);
  if (e == nullptr && (k->dirtyFlags & UE2PropertyCache_DragSupport))
    e = panel->interactive.setDragSupport(listObject(h), k->dragSupport);
  // The cache goes even when e holds an error: unlike a failure of the common part, a failed list
  // update leaves no open cache behind.
  UE2Control_destroyCache(&h->propertyCache);
  return wrap(h, e);
}

UE2Error *UE2TransitionList_nudgeHighlight(UE2TransitionList *l, int32_t step) {
  UE2Control *h = UE2Control_from(l);
  if (!usable(h)) return unusable();
  Locked lock(h);
  listSlots(h)->nudgeHighlight(listObject(h), step);
  return nullptr;
}

UE2Error *UE2TransitionList_setWrapping(UE2TransitionList *l, int32_t wrapping) {
  UE2Control *h = UE2Control_from(l);
  if (!usable(h)) return unusable();
  IErrorClass *e = nullptr;
  {
    // The lock covers the engine call only; the error is converted after its release.
    Locked lock(h);
    e = listSlots(h)->setWrapping(listObject(h), wrapping);
  }
  return UE2Error_fromInterface(h->clientContext, e);
}

UE2Error *UE2TransitionList_getWrapping(UE2TransitionList *l, int32_t *out) {
  UE2Control *h = UE2Control_from(l);
  // Stricter than setWrapping: a handle without client context is refused as well, and out is not
  // written on any failure.
  if (!usable(h) || out == nullptr || h->clientContext == nullptr) return unusable();
  Locked lock(h);
  *out = listSlots(h)->getWrapping(listObject(h));
  return nullptr;
}
