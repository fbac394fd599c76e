// Control handles: creation, destruction, references, identity, names.
#include "ui/ue2/base/ue2_control.h"

#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/collection.h"
#include "ui/component/component_slot.h"
#include "ui/component/event_classes.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/base/ue2_control_internal.h"
#include "ui/ue2/text/ue2_text_control.h"
#include "ui/ue2/document/ue2_fileviewer.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/text/ue2_inputrequest.h"

using namespace ue2control;

namespace {

// The end of a destruction handed to the UE2 event thread: runs after the
// calls queued before it, none of which runs a handler any more.
struct LateEnd {
  // Only its memory is left to free: interface, parent link and drag lists have been dealt with
  // before the record is queued.
  UE2Control *handle;
  // Still holds the reference that the handle had on it; endLate releases it.
  IControlEventClass *eventObject;
  // Saved here so that endLate does not have to reach it through the handle.
  Kelda_Context *ctx;
};

void endLate(void *data) {
  LateEnd *l = (LateEnd *)data;
  // Called before the component lock is taken, because it can wait for a running handler that
  // itself needs that lock.
  UE2Event_SyncData_destroy(&l->eventObject->guard);
  Comp_lock(l->ctx);
  IUnknown_release(&l->eventObject->base);
  Comp_unlock(l->ctx);
  Pal_Mem_free(l->handle);
  Pal_Mem_free(l);
}

} // namespace

UE2Error *UE2Control_createInternal(UE2Application *application, const char *resourceName, int32_t controlId,
                                    int32_t x, int32_t y, InterfaceID id, size_t handleSize,
                                    UE2Control_GetInterfaceFn getInterface, UE2Control_DestroyFn destroy,
                                    UE2Control_NewEventObjectFn newEventObject, UE2Control **out) {
  UE2ClientContext *client = application != nullptr ? application->client : nullptr;
  if (client == nullptr || out == nullptr) return UE2Error_createErrorNum(client, UE2Error_BadArgument);
  IUnknownBaseClass *object = nullptr;
  UE2Error *e = UE2Application_createNewControl(application, id, resourceName, controlId, x, y, &object);
  if (e != nullptr) return e;
  // A kind may ask for a larger block, with its own fields behind the common ones. A smaller size,
  // 0 included, is raised to that of the common part.
  if (handleSize < sizeof(UE2Control)) handleSize = sizeof(UE2Control);
  // Zeroed memory matters: the fields not set below, such as eventObject, propertyCache and
  // parent, must start out null.
  UE2Control *h = (UE2Control *)Pal_Mem_calloc(1, handleSize);
  if (h == nullptr) {
    // The engine object already exists at this point and has no handle to own it, so it is
    // released here.
    Comp_lock(client->engine);
    IUnknown_release(object);
    Comp_unlock(client->engine);
    return UE2Error_createOutOfMemory(client);
  }
  h->clientContext = client;
  h->application = application;
  h->refCount = 1;
  h->newEventObject = newEventObject;
  h->controlId = controlId;
  h->destroyFunction = destroy;
  h->getInterfaceFunction = getInterface;
  // Takes over the reference from createNewControl without adding one; destroyInternal releases
  // it.
  h->controlInterface = object;
  *out = h;
  return nullptr;
}

// The order is: cut the handle off from events, release the engine object, leave the parent's
// list, free the memory. It does not look at the count or at an open cache;
// UE2Control_destroyGeneric has handled both before it calls this.
void UE2Control_destroyInternal(UE2Control *h) {
  if (h == nullptr) return;
  Kelda_Context *ctx = engine(h);
  // A caller already holding the component lock may block a running
  // handler that waits for it; the handler lock cannot be waited for then.
  bool late = Comp_heldByCaller(ctx) && Component_slot(ctx)->ue2Event != nullptr;
  Comp_lock(ctx);
  IControlEventClass *ev = h->eventObject;
  h->eventObject = nullptr;
  if (ev != nullptr) {
    ev->control = nullptr; // no new call reaches the handle
    // Whatever the deregistration returns is released unread, as a destruction has no result to
    // report it in.
    if (h->controlInterface != nullptr)
      IUnknown_release(slots(h)->deregisterEventHandler(object(h), 0, UE2Control_AllEvents, 0, &ev->base));
    if (late) {
      // Calls queued meanwhile are skipped from now on; the handler
      // lock's marking, the release and the freeing follow them.
      ev->guard.destroyed = 1;
    } else {
      // The lock is given up while the guard is destroyed, so that a handler still running can get
      // it and finish. It is taken again for the release.
      Comp_unlock(ctx);
      UE2Event_SyncData_destroy(&ev->guard);
      Comp_lock(ctx);
      IUnknown_release(&ev->base);
      // Marks the event object as finished, so that the part after the drag lists has nothing to
      // do but free the handle.
      ev = nullptr;
    }
  }
  IUnknown_release(h->controlInterface);
  h->controlInterface = nullptr;
  Comp_unlock(ctx);
  UE2Control_detachChild(h->parent, h);
  UE2Control_destroyDragLists(h);
  // Still set only on the late path, where the guard, the event object's release and the handle's
  // memory are left over.
  if (ev != nullptr) {
    LateEnd *l = (LateEnd *)Pal_Mem_malloc(sizeof *l);
    if (l != nullptr) {
      *l = {h, ev, ctx};
      // Zero means queued: the record, the event object and the handle then belong to endLate, and
      // nothing here may touch them again.
      if (UE2Event_post(ctx, endLate, nullptr, l) == 0) return;
      Pal_Mem_free(l);
    } else {
      // The destruction does not fail for want of memory; it goes on with the direct ending below.
      Error_setIgnoreErrOom();
    }
    // Without the thread nothing can run a handler: end here.
    UE2Event_SyncData_destroy(&ev->guard);
    Comp_lock(ctx);
    IUnknown_release(&ev->base);
    Comp_unlock(ctx);
  }
  Pal_Mem_free(h);
}

void UE2Control_destroyGeneric(UE2Control *h) {
  if (h == nullptr) return;
  assertSoftThread(engine(h));
  {
    Locked lock(h);
    // The scope closes before the destruction starts. Otherwise destroyInternal would find the
    // component lock held by its caller and could choose the late path without need.
    if (--h->refCount > 0) return;
  }
  // Caches go while the handle and its engine object still exist. Values waiting in them are
  // discarded, not sent.
  UE2TextControl_destroyTypedCache(h);
  UE2Control_destroyCache(&h->propertyCache);
  UE2Control_destroyInternal(h);
}

// Goes through the function given at creation, so a kind can clean up its own fields; a handle
// without one is left alone.
void UE2Control_destroy(UE2Control *h) {
  if (h != nullptr && h->destroyFunction != nullptr) h->destroyFunction(h);
}

void UE2Control_addRef(UE2Control *h) {
  if (h == nullptr) return;
  assertSoftThread(engine(h));
  Locked lock(h);
  h->refCount++;
}

int32_t UE2Control_getRefCount(UE2Control *h) { return h != nullptr ? (int32_t)h->refCount : 0; }

// A plain cast without a check, for handle types that start with the common part.
UE2Control *UE2Control_from(void *handle) { return (UE2Control *)handle; }

IUnknownBaseClass *UE2Control_getInterface(UE2Control *h) {
  if (h == nullptr) return nullptr;
  // A kind's own getter takes precedence over the field, and every comparison through
  // UE2Control_equals follows it.
  return h->getInterfaceFunction != nullptr ? h->getInterfaceFunction(h) : h->controlInterface;
}

IUnknownBaseClass *UE2Control_getInterfaceGeneric(UE2Control *h) { return h != nullptr ? h->controlInterface : nullptr; }

// Two different handles over one engine object are equal; a null handle equals nothing, not even
// another null.
int UE2Control_equals(UE2Control *a, UE2Control *b) {
  return a != nullptr && b != nullptr && UE2Control_getInterface(a) == UE2Control_getInterface(b);
}

void UE2Control_setStatus(UE2Control *h, uint32_t bits) {
  if (h != nullptr) h->statusBits |= bits;
}
uint32_t UE2Control_getStatus(UE2Control *h) { return h != nullptr ? (uint32_t)h->statusBits : 0; }
void UE2Control_clearStatus(UE2Control *h, uint32_t bits) {
  // Bits 0 means all of them. Otherwise only the named bits go: clearing 0x2 from 0x6 leaves 0x4.
  if (h != nullptr) h->statusBits = bits == 0 ? 0 : h->statusBits & ~(uintptr_t)bits;
}

void UE2Control_getClientContext(UE2Control *h, UE2ClientContext **out) {
  if (out != nullptr) *out = h != nullptr ? h->clientContext : nullptr;
}
void UE2Control_getApplication(UE2Control *h, UE2Application **out) {
  if (out != nullptr) *out = h != nullptr ? h->application : nullptr;
}

UE2Error *UE2Control_getID(UE2Control *h, int32_t *out) {
  if (h == nullptr) return UE2Error_createErrorNum(nullptr, UE2Error_InvalidHandle);
  if (out == nullptr) return bad(h);
  *out = (int32_t)h->controlId;
  return nullptr;
}

UE2Control *UE2Control_fromInterface(UE2Application *application, IUnknownBaseClass *object) {
  UE2ClientContext *client = application != nullptr ? application->client : nullptr;
  if (client == nullptr || object == nullptr || client->features.fromInterface == nullptr) return nullptr;
  InterfaceID id = object->interfaceId;
  // Objects with three methods or fewer have no slot for getInterfaceID, so the id stored in the
  // object is used for them. A larger table may still leave the slot null.
  if (object->methodCount > 3) {
    const IControlBase_Methods *m = (const IControlBase_Methods *)object->methodTable;
    if (m->getInterfaceID != nullptr) id = m->getInterfaceID((IControlBaseClass *)object);
  }
  // Called through the client's feature slot and not directly, so that kinds added by the control
  // families are found as well as the core ones.
  return (UE2Control *)client->features.fromInterface(application, object, id);
}

// id alone picks the kind, whatever the object itself says; an id outside this list gives null.
void *UE2Control_fromInterfaceCore(void *application, IUnknownBaseClass *object, InterfaceID id) {
  switch (id) {
  case UE2Control_PanelID: return UE2Panel_fromInterface((UE2Application *)application, object);
  case UE2Control_WindowID: return UE2Window_fromInterface((UE2Application *)application, object);
  case UE2Control_GridID: return UE2Grid_fromInterface((UE2Application *)application, object);
  case UE2Control_MathPathID: return UE2MathPath_fromInterface((UE2Application *)application, object);
  case UE2Control_TransitionListID: return UE2TransitionList_fromInterface((UE2Application *)application, object);
  case UE2Control_SliderID: return UE2Slider_fromInterface((UE2Application *)application, object);
  case UE2Control_ButtonID: return UE2Button_fromInterface((UE2Application *)application, object);
  case UE2Control_LabelID: return UE2Label_fromInterface((UE2Application *)application, object);
  case UE2Control_CheckBoxID: return UE2CheckBox_fromInterface((UE2Application *)application, object);
  case UE2Control_RadioButtonID: return UE2RadioButton_fromInterface((UE2Application *)application, object);
  case UE2Control_PageID: return UE2Page_fromInterface((UE2Application *)application, object);
  case UE2Control_TextFieldID: return UE2TextField_fromInterface((UE2Application *)application, object);
  case UE2Control_FileViewerID: return UE2FileViewer_fromInterface((UE2Application *)application, object);
  case UE2Control_InputRequestID: return UE2InputRequest_fromInterface((UE2Application *)application, object);
  case UE2Control_ImageID: return UE2Image_fromInterface((UE2Application *)application, object);
  default: return nullptr;
  }
}

UE2Error *UE2Control_getParent(UE2Control *h, UE2Control **out) {
  if (out != nullptr) *out = nullptr;
  if (!valid(h)) return invalid(h);
  if (out == nullptr) return bad(h);
  // The known parent handle is preferred and is returned with a reference added for the caller.
  // Only without one is the engine asked, and a handle made from its answer.
  if (h->parent != nullptr) {
    UE2Control_addRef(h->parent);
    *out = h->parent;
    return nullptr;
  }
  IUnknownBaseClass *parent = nullptr;
  {
    Locked lock(h);
    parent = slots(h)->getParent(object(h));
  }
  if (parent != nullptr) *out = UE2Control_fromInterface(h->application, parent);
  // Also reached for a control without parent, so success can come with a null *out.
  return nullptr;
}

// Compares the controlInterface field directly, without the kind's getter, and returns the first
// match. No reference is added, so the handle is only borrowed from the collection.
UE2Control *UE2Control_findCtrlInCollection(Collection *collection, IUnknownBaseClass *object) {
  if (collection == nullptr || object == nullptr) return nullptr;
  for (int i = 0; i < Collection_getCount(collection); i++) {
    UE2Control *h = (UE2Control *)Collection_get(collection, i);
    if (h != nullptr && h->controlInterface == object) return h;
  }
  return nullptr;
}

UE2Error *UE2Control_setName(UE2Control *h, const char *name) {
  if (h == nullptr) return UE2Error_createErrorNum(nullptr, UE2Error_InvalidHandle);
  if (name == nullptr) return bad(h);
  Locked lock(h);
  return wrap(h, slots(h)->setName(object(h), name));
}

UE2Error *UE2Control_getName(UE2Control *h, char **out) {
  if (out != nullptr) *out = nullptr;
  if (h == nullptr) return UE2Error_createErrorNum(nullptr, UE2Error_InvalidHandle);
  if (out == nullptr) return bad(h);
  char *name = nullptr;
  {
    Locked lock(h);
    name = slots(h)->getName(object(h));
  }
  // A null name is taken as lack of memory, so on success *out is never null.
  if (name == nullptr) return UE2Error_createOutOfMemory(h->clientContext);
  *out = name;
  return nullptr;
}

UE2Error *UE2Control_hitTest(UE2Control *h, int32_t x, int32_t y, int32_t *out) {
  if (h == nullptr) return UE2Error_createErrorNum(nullptr, UE2Error_InvalidHandle);
  if (out == nullptr) return bad(h);
  Locked lock(h);
  *out = slots(h)->hitTest(object(h), x, y);
  return nullptr;
}

// Takes an untyped pointer because it is installed in the client's feature table below.
IUnknownBaseClass *UE2Control_handleInterface(void *handle) { return UE2Control_getInterface((UE2Control *)handle); }

// Assigns the slots outright, replacing what they held, so it has to run before the control
// families put their own functions in front.
void UE2Client_UE2Features(UE2ClientContext *client, void *) {
  if (client == nullptr) return;
  // The core kinds; the control families add theirs in front.
  client->features.fromInterface = UE2Control_fromInterfaceCore;
  client->features.beginPropertyCache = UE2Control_beginPropertyCacheCore;
  client->features.endPropertyCache = UE2Control_endPropertyCacheCore;
  client->features.handleInterface = UE2Control_handleInterface;
}
