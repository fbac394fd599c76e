// File-viewer handles: creation, the property cache, and the document,
// view, selection, editing and search calls (see ue2_fileviewer.h).
#include "ui/ue2/document/ue2_fileviewer.h"

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/interfaces/ctrl_fileviewer.h"
#include "ui/ue2/base/ue2_control_internal.h"
#include "ui/ue2/ue2_slot.h"

using namespace ue2control;

namespace {

// Takes the member's address only for a real handle, so that a null file viewer arrives as null at
// valid() and at the common UE2Control functions.
UE2Control *H(UE2FileViewer *f) { return f != nullptr ? &f->control : nullptr; }
// Follows controlInterface without any check of its own, so it may be used only after valid(h) has
// passed. The cast also needs an object that really has the file-viewer method table.
const IControlFileViewer_Methods *fvSlots(UE2Control *h) {
  return (const IControlFileViewer_Methods *)h->controlInterface->methodTable;
}
// The hooks belong to a context, not to a handle. A missing context and a context without hooks
// both answer null, and the two helpers below turn that into a null result.
const UE2FileViewer_AppHooks *hooksOf(Kelda_Context *ctx) {
  return ctx != nullptr ? Ue2_slot(ctx)->ue2FileViewerApp : nullptr;
}
UE2Control_NewEventObjectFn eventClassOf(Kelda_Context *ctx) {
  const UE2FileViewer_AppHooks *hooks = hooksOf(ctx);
  return hooks != nullptr ? hooks->newEventObject : nullptr;
}
// The hook is looked up on each call, so hooks set after the handle was made still serve its
// clips. Without the hook the result is null, and that null is what the clip slots receive.
IUnknownBaseClass *clipInterface(UE2Control *h, UE2FileViewerClip *clip) {
  const UE2FileViewer_AppHooks *hooks = hooksOf(engine(h));
  return hooks != nullptr && hooks->clipGetInterface != nullptr ? hooks->clipGetInterface(clip) : nullptr;
}
// Null while no cache is open. The cast to the longer record holds because
// UE2FileViewer_beginPropertyCache asks for a cache of that size.
UE2FileViewerPropertyCache *cacheOf(UE2Control *h) { return (UE2FileViewerPropertyCache *)h->propertyCache; }
// The handle's type functions in the common handle's shape.
IUnknownBaseClass *getInterfaceOf(UE2Control *h) { return UE2FileViewer_getInterface((UE2FileViewer *)h); }
// A real function rather than a cast of UE2FileViewer_destroy, since calling through a function
// pointer with another parameter type is undefined in C++. The handle cast relies on the control
// being the first member of UE2FileViewer.
void destroyOf(UE2Control *h) { UE2FileViewer_destroy((UE2FileViewer *)h); }

} // namespace

// The forwarding pattern: handle check, one slot under the component lock,
// the slot's error wrapped.
#define FORWARD(f, slot, ...)                                                                                   \
  UE2Control *h = H(f);                                                                                         \
  if (!valid(h)) return invalid(h);                                                                             \
  IErrorClass *e;                                                                                               \
  {                                                                                                             \
    Locked lock(h);                                                                                             \
    e = fvSlots(h)->slot(object(h), ##__VA_ARGS__);                                                             \
  }                                                                                                             \
  return wrap(h, e)
// Slots without a result: null after the handle check.
#define FORWARD_VOID(f, slot, ...)                                                                              \
  UE2Control *h = H(f);                                                                                         \
  if (!valid(h)) return invalid(h);                                                                             \
  {                                                                                                             \
    Locked lock(h);                                                                                             \
    fvSlots(h)->slot(object(h), ##__VA_ARGS__);                                                                 \
  }                                                                                                             \
  return nullptr

void UE2FileViewer_setAppHooks(Kelda_Context *ctx, const UE2FileViewer_AppHooks *hooks) {
  // Only the pointer is stored, so the hook table has to stay in place for as long as the context
  // may use it. Passing null removes the hooks. Handles read newEventObject when they are made, so
  // a later change does not reach existing ones.
  if (ctx != nullptr) Ue2_slot(ctx)->ue2FileViewerApp = hooks;
}

/* ---- handles ---------------------------------------------------------------------------------- */

UE2Error *UE2FileViewer_create(UE2Application *application, const char *resourceName, int32_t controlId, int32_t x,
                               int32_t y, UE2FileViewer **out) {
  // A missing application or client gives a null context and so a null event maker, rather than a
  // null dereference while the arguments are being put together.
  Kelda_Context *ctx =
      application != nullptr && application->client != nullptr ? application->client->engine : nullptr;
  // The size and the two adapter functions are what make the common creation code produce a
  // file-viewer handle. The cast of out again relies on the control standing first in the record.
  return UE2Control_createInternal(application, resourceName, controlId, x, y, UE2FileViewer_InterfaceID,
                                   sizeof(UE2FileViewer), getInterfaceOf, destroyOf, eventClassOf(ctx),
                                   (UE2Control **)out);
}

// Drops one reference and ends the handle only at 0. A handle from UE2FileViewer_fromInterface
// starts at 1; one UE2FileViewer_fromControl with addRef makes it 2, so the first destroy leaves 1
// and returns, and the second takes the handle down.
void UE2FileViewer_destroy(UE2FileViewer *f) {
  UE2Control *h = H(f);
  if (h == nullptr) return;
  // The thread is asserted before the count is touched, because the decrement below runs without
  // the component lock.
  assertSoftThread(engine(h));
  if (--h->refCount > 0) return;
  // The event object points back at the handle. The link is cut while the handle still exists, so
  // an event object that is still held elsewhere is not left with a pointer to freed memory.
  if (h->eventObject != nullptr) h->eventObject->control = nullptr;
  UE2Control_destroyCache(&h->propertyCache);
  UE2Control_destroyInternal(h);
}

// Tests whether the handle's object is a file viewer and returns the same handle under its typed
// name; no new handle is made. With addRef 0 the result is borrowed and must not be destroyed
// separately.
UE2FileViewer *UE2FileViewer_fromControl(UE2Control *h, int addRef) {
  if (h == nullptr) return nullptr;
  IUnknownBaseClass *object = UE2Control_getInterface(h);
  if (object == nullptr) return nullptr;
  IUnknownBaseClass *answer = object->methodTable->queryInterface(object, UE2FileViewer_InterfaceID);
  if (answer == nullptr) return nullptr;
  // The answer only proves the type, so the reference that the query added is given back straight
  // away.
  IUnknown_release(answer);
  if (addRef) UE2Control_addRef(h);
  return (UE2FileViewer *)h;
}

UE2FileViewer *UE2FileViewer_fromInterface(UE2Application *application, IUnknownBaseClass *object) {
  if (application == nullptr || application->client == nullptr || object == nullptr) return nullptr;
  // The zeroed memory matters: a null propertyCache means that no cache is open, and a null
  // eventObject is what UE2FileViewer_destroy tests for.
  UE2FileViewer *f = (UE2FileViewer *)Pal_Mem_calloc(1, sizeof *f);
  if (f == nullptr) return nullptr;
  UE2Control *h = &f->control;
  h->clientContext = application->client;
  h->application = application;
  h->refCount = 1;
  h->newEventObject = eventClassOf(application->client->engine);
  h->destroyFunction = destroyOf;
  h->getInterfaceFunction = getInterfaceOf;
  h->controlInterface = object;
  h->controlId = slots(h)->getID(ue2control::object(h));
  Locked lock(h);
  // This reference is the handle's own. The caller's reference is not taken over and remains the
  // caller's to release.
  IUnknown_addRef(object);
  return f;
}

// The lock covers only the reading of the pointer. No reference is added, so the result is good
// only while something, normally this handle, keeps the object alive.
IUnknownBaseClass *UE2FileViewer_getInterface(UE2FileViewer *f) {
  UE2Control *h = H(f);
  if (h == nullptr) return nullptr;
  Locked lock(h);
  return h->controlInterface;
}

UE2Error *UE2FileViewer_getID(UE2FileViewer *f, int32_t *out) { return UE2Control_getID(H(f), out); }
UE2Error *UE2FileViewer_getName(UE2FileViewer *f, char **out) { return UE2Control_getName(H(f), out); }
UE2Error *UE2FileViewer_setName(UE2FileViewer *f, const char *name) { return UE2Control_setName(H(f), name); }

/* ---- the property cache -------------------------------------------------------------------------- */

UE2Error *UE2FileViewer_beginPropertyCache(UE2FileViewer *f) {
  // The size has to be that of the file viewer's own record: a cache of the common size would have
  // no room for autoGesture, which UE2FileViewer_setAutoGesture writes at the end of the same
  // allocation.
  return UE2Control_beginPropertyCacheSized(H(f), sizeof(UE2FileViewerPropertyCache));
}

// Sends the cached values to the object and closes the cache. The common code goes first, then the
// panel batch, then each value that has a slot of its own, all under one hold of the lock.
UE2Error *UE2FileViewer_endPropertyCache(UE2FileViewer *f) {
  UE2Control *h = H(f);
  if (!valid(h)) return invalid(h);
  // Ending without an open cache counts as success and calls nothing.
  if (h->propertyCache == nullptr) return nullptr;
  Locked lock(h);
  // A failure here returns before any value below has been sent, so the caller can end the cache
  // again.
  UE2Error *flushed = UE2Control_endPropertyCacheInternal(h);
  if (flushed != nullptr) return flushed; // the cache stays open
  UE2FileViewerPropertyCache *c = cacheOf(h);
  UE2PropertyCache *p = &c->common;
  const IControlFileViewer_Methods *m = fvSlots(h);
  IErrorClass *first = nullptr;
  // Sending goes on after a failure, but only one error can be returned. If the focus index and
  // the drag support both fail, the focus error is kept and the drag error is released here, as
  // nobody else would do it.
  auto keep = [&first](IErrorClass *e) {
    if (first == nullptr) first = e;
    else IUnknown_release(e);
  };
  // The common values through the panel's batch, without panel values.
  keep(m->panel.updatePanel(object(h), p->propertyValues, p->dirtyProperties, p->originX, p->originY, p->visible,
                            p->enabled, p->data, 0, 0, 0, 0, 0, 0, 0, 0, p->dirtyFlags & 0xF));
  // From here on a value is sent only when its dirty bit is set. An unset bit means the field was
  // never given a value, and sending it would overwrite the object's own setting.
  if (p->dirtyFlags & UE2PropertyCache_AcceleratorKey)
    keep(slots(h)->setAcceleratorKey(object(h), p->acceleratorKey));
  if (p->dirtyFlags & UE2PropertyCache_FocusIndex) keep(slots(h)->setFocusIndex(object(h), p->focusIndex));
  if (p->dirtyFlags & UE2PropertyCache_DragSupport)
    keep(m->panel.interactive.setDragSupport(object(h), p->dragSupport));
  if (p->dirtyFlags & UE2FileViewer_CacheAutoGesture) keep(m->setAutoGesture(object(h), c->autoGesture));
  // The cache goes even when some of the values were refused, so those are not tried again. It
  // must come after the last use of p and c, which point into it.
  UE2Control_destroyCache(&h->propertyCache);
  return wrap(h, first);
}

/* ---- documents ------------------------------------------------------------------------------------ */

UE2Error *UE2FileViewer_openDocument(UE2FileViewer *f, const char *name) { FORWARD(f, openDocument, name); }
UE2Error *UE2FileViewer_closeDocument(UE2FileViewer *f) { FORWARD(f, closeDocument); }
UE2Error *UE2FileViewer_saveDocument(UE2FileViewer *f, const char *name) { FORWARD(f, saveDocument, name); }
UE2Error *UE2FileViewer_exportDocument(UE2FileViewer *f, const char *name) { FORWARD(f, exportDocument, name); }
UE2Error *UE2FileViewer_sendDocument(UE2FileViewer *f, const char *name) { FORWARD(f, sendDocument, name); }
// As in every call built on FORWARD, the arguments reach the slot as given: this layer checks the
// handle and nothing else.
UE2Error *UE2FileViewer_exportAndSendDocument(UE2FileViewer *f, const char *name) {
  FORWARD(f, exportAndSendDocument, name);
}
// pages and count travel as a pair and are not compared here; the caller has to keep the array at
// least count entries long.
UE2Error *UE2FileViewer_printDocument(UE2FileViewer *f, const int32_t *pages, int32_t count, int32_t copies,
                                      const char *printer, uint8_t colour, int32_t emulation, int32_t quality) {
  FORWARD(f, printDocument, pages, count, copies, printer, colour, emulation, quality);
}
UE2Error *UE2FileViewer_searchForPrinters(UE2FileViewer *f, int32_t word) { FORWARD(f, searchForPrinters, word); }
UE2Error *UE2FileViewer_getDocFileType(UE2FileViewer *f, int32_t *type) { FORWARD(f, getDocFileType, type); }
UE2Error *UE2FileViewer_getDocAttribute(UE2FileViewer *f, int32_t attribute, int32_t *value) {
  FORWARD(f, getDocAttribute, attribute, value);
}
UE2Error *UE2FileViewer_setDocAttribute(UE2FileViewer *f, int32_t attribute, int32_t value) {
  FORWARD(f, setDocAttribute, attribute, value);
}
UE2Error *UE2FileViewer_undoOperation(UE2FileViewer *f) { FORWARD(f, undoOperation); }
UE2Error *UE2FileViewer_redoOperation(UE2FileViewer *f) { FORWARD(f, redoOperation); }
// The slot's return value is its error, so the number comes back through the pointer.
// UE2FileViewer_getTouchCount differs: its slot returns the number itself.
UE2Error *UE2FileViewer_getNumberOfUndoOperations(UE2FileViewer *f, int32_t *count) {
  FORWARD(f, getNumberOfUndoOperations, count);
}
UE2Error *UE2FileViewer_getNumberOfRedoOperations(UE2FileViewer *f, int32_t *count) {
  FORWARD(f, getNumberOfRedoOperations, count);
}
UE2Error *UE2FileViewer_addPage(UE2FileViewer *f, int32_t position) { FORWARD(f, addPage, position); }
UE2Error *UE2FileViewer_deletePage(UE2FileViewer *f, int32_t page) { FORWARD(f, deletePage, page); }
UE2Error *UE2FileViewer_duplicatePage(UE2FileViewer *f, int32_t page, int32_t position) {
  FORWARD(f, duplicatePage, page, position);
}
UE2Error *UE2FileViewer_movePage(UE2FileViewer *f, int32_t page, int32_t position) {
  FORWARD(f, movePage, page, position);
}
UE2Error *UE2FileViewer_getPageTransition(UE2FileViewer *f, int32_t section, char **text) {
  FORWARD(f, getPageTransition, section, text);
}
UE2Error *UE2FileViewer_setDocumentPage(UE2FileViewer *f, int32_t page) { FORWARD(f, setDocumentPage, page); }
UE2Error *UE2FileViewer_setDocumentPageFromSource(UE2FileViewer *f, int32_t source, int32_t page) {
  FORWARD(f, setDocumentPageFromSource, source, page);
}
// The handle keeps no record of an open transaction. Start, stop and cancel are forwarded
// independently, so their order and pairing are not checked here.
UE2Error *UE2FileViewer_startTransaction(UE2FileViewer *f) { FORWARD(f, startTransaction); }
UE2Error *UE2FileViewer_stopTransaction(UE2FileViewer *f) { FORWARD(f, stopTransaction); }
UE2Error *UE2FileViewer_cancelTransaction(UE2FileViewer *f) { FORWARD(f, cancelTransaction); }

UE2Error *UE2FileViewer_editPage(UE2FileViewer *f, int32_t kind) {
  UE2Control *h = H(f);
  if (!valid(h)) return invalid(h);
  // Only 0x10003, 0x10004 and 0x10005 reach the object. Another kind, such as 0x10006, is dropped
  // and answered with null, which the caller cannot tell from success. The handle is checked
  // first, so a bad handle is still reported.
  if (kind < 0x10003 || kind > 0x10005) return nullptr;
  IErrorClass *e;
  {
    Locked lock(h);
    e = fvSlots(h)->editPage(object(h), kind);
  }
  return wrap(h, e);
}

/* ---- the view ------------------------------------------------------------------------------------- */

UE2Error *UE2FileViewer_setDocumentZoom(UE2FileViewer *f, uint32_t zoom, int32_t x, int32_t y, int32_t phase,
                                        int32_t profile, int32_t duration) {
  FORWARD(f, setDocumentZoom, zoom, x, y, phase, profile, duration);
}
// The request calls have no out parameter: null says that the request raised no error, not what
// the value is.
UE2Error *UE2FileViewer_requestDocumentZoom(UE2FileViewer *f) { FORWARD(f, requestDocumentZoom); }
UE2Error *UE2FileViewer_setZoomCentre(UE2FileViewer *f, int32_t x, int32_t y) { FORWARD(f, setZoomCentre, x, y); }
UE2Error *UE2FileViewer_setDocumentPosition(UE2FileViewer *f, int32_t x, int32_t y) {
  FORWARD(f, setDocumentPosition, x, y);
}
UE2Error *UE2FileViewer_requestDocumentPosition(UE2FileViewer *f) { FORWARD(f, requestDocumentPosition); }
// The height parameter is called ht because FORWARD declares its own local h; a parameter of that
// name would not compile. The same goes for a parameter named e.
UE2Error *UE2FileViewer_getCurrentPagePosition(UE2FileViewer *f, int32_t *x, int32_t *y, int32_t *w, int32_t *ht) {
  FORWARD(f, getCurrentPagePosition, x, y, w, ht);
}
UE2Error *UE2FileViewer_panDocumentPosition(UE2FileViewer *f, int32_t position, int32_t kind) {
  FORWARD(f, panDocumentPosition, position, kind);
}
UE2Error *UE2FileViewer_panDocumentBy(UE2FileViewer *f, int32_t dx, int32_t dy, int32_t kind) {
  FORWARD(f, panDocumentBy, dx, dy, kind);
}
UE2Error *UE2FileViewer_panToAnchor(UE2FileViewer *f, const char *anchor) { FORWARD(f, panToAnchor, anchor); }
UE2Error *UE2FileViewer_setFlowMode(UE2FileViewer *f, int32_t mode) { FORWARD(f, setFlowMode, mode); }
UE2Error *UE2FileViewer_requestFlowMode(UE2FileViewer *f) { FORWARD(f, requestFlowMode); }
UE2Error *UE2FileViewer_setFlowModeTextSize(UE2FileViewer *f, int32_t size) { FORWARD(f, setFlowModeTextSize, size); }
UE2Error *UE2FileViewer_getPageDimensions(UE2FileViewer *f, int32_t page, int32_t scaling, int32_t *w, int32_t *ht) {
  FORWARD(f, getPageDimensions, page, scaling, w, ht);
}
// The four numbers are two corners, passed in the order given and without a test that x0 is below
// x1.
UE2Error *UE2FileViewer_setReservedRectangle(UE2FileViewer *f, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  FORWARD(f, setReservedRectangle, x0, y0, x1, y1);
}
UE2Error *UE2FileViewer_setFocusableRectangle(UE2FileViewer *f, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  FORWARD(f, setFocusableRectangle, x0, y0, x1, y1);
}
UE2Error *UE2FileViewer_enforceFocusableRectangle(UE2FileViewer *f, int32_t on) {
  FORWARD(f, enforceFocusableRectangle, on);
}
// The slot returns nothing, so null means only that the handle was valid and the slot was called.
UE2Error *UE2FileViewer_panToSelection(UE2FileViewer *f, int32_t flag) { FORWARD_VOID(f, panToSelection, flag); }
// No result comes back from the slot, so null does not prove that the four numbers were written. A
// caller that needs a known value sets them beforehand.
UE2Error *UE2FileViewer_getActiveArea(UE2FileViewer *f, int32_t *x0, int32_t *y0, int32_t *x1, int32_t *y1) {
  FORWARD_VOID(f, getActiveArea, x0, y0, x1, y1);
}

UE2Error *UE2FileViewer_getTouchCount(UE2FileViewer *f, int32_t *count) {
  UE2Control *h = H(f);
  if (!valid(h)) return invalid(h);
  // Refused before the lock is taken and before the slot is called, since the result is stored
  // through this pointer below.
  if (count == nullptr) return bad(h);
  Locked lock(h);
  *count = fvSlots(h)->getTouchCount(object(h));
  return nullptr;
}

// With a cache open the mode is only noted and e stays null; an error from the object can then
// appear only when the cache is ended. Without a cache the object is called at once and its error
// returned.
UE2Error *UE2FileViewer_setAutoGesture(UE2FileViewer *f, int32_t mode) {
  UE2Control *h = H(f);
  if (!valid(h)) return invalid(h);
  IErrorClass *e = nullptr;
  {
    Locked lock(h);
    if (UE2FileViewerPropertyCache *c = cacheOf(h)) {
      c->autoGesture = mode;
      // The flag is what makes the noted mode count. Without it UE2FileViewer_getAutoGesture would
      // ask the object instead, and UE2FileViewer_endPropertyCache would not send the mode.
      c->common.dirtyFlags |= UE2FileViewer_CacheAutoGesture;
    } else {
      e = fvSlots(h)->setAutoGesture(object(h), mode);
    }
  }
  return wrap(h, e);
}

UE2Error *UE2FileViewer_getAutoGesture(UE2FileViewer *f, int32_t *mode) {
  // Set before the handle check, so that even a call on an invalid handle leaves a defined value
  // behind.
  if (mode != nullptr) *mode = 0x10001;
  UE2Control *h = H(f);
  if (!valid(h)) return invalid(h);
  if (mode == nullptr) return bad(h);
  Locked lock(h);
  UE2FileViewerPropertyCache *c = cacheOf(h);
  // An open cache is not enough: its field holds a real mode only once the flag is set. After
  // setting mode m in an open cache this returns m, though the object has not yet been told.
  if (c != nullptr && (c->common.dirtyFlags & UE2FileViewer_CacheAutoGesture)) *mode = c->autoGesture;
  else *mode = fvSlots(h)->getAutoGesture(object(h));
  return nullptr;
}

UE2Error *UE2FileViewer_setSingleViewState(UE2FileViewer *f, int32_t index, const UE2FileViewer_SingleViewState *s) {
  UE2Control *h = H(f);
  if (!valid(h)) return invalid(h);
  if (s == nullptr) return bad(h);
  IErrorClass *e;
  {
    Locked lock(h);
    // The slot takes the record in pieces: the name pointer as an integer of pointer size, then
    // the six values in array order.
    e = fvSlots(h)->setSingleViewState(object(h), index, (intptr_t)s->name, s->values[0], s->values[1],
                                       s->values[2], s->values[3], s->values[4], s->values[5]);
  }
  return wrap(h, e);
}

// Allocates the record that it hands out, which then belongs to the caller.
UE2Error *UE2FileViewer_getSingleViewState(UE2FileViewer *f, int32_t index, UE2FileViewer_SingleViewState **out) {
  UE2Control *h = H(f);
  if (!valid(h)) return invalid(h);
  if (out == nullptr) return bad(h);
  UE2FileViewer_SingleViewState *s = (UE2FileViewer_SingleViewState *)UE2Mem_calloc(1, sizeof *s);
  *out = s;
  // *out has already been set, so on lack of memory the caller finds null there and not an old
  // pointer.
  if (s == nullptr) return UE2Error_createOutOfMemory(h->clientContext);
  IErrorClass *e;
  {
    Locked lock(h);
    int32_t *v = s->values;
    // The slot writes straight into the new record, through the addresses of its name and its six
    // values.
    e = fvSlots(h)->getSingleViewState(object(h), index, (intptr_t *)&s->name, &v[0], &v[1], &v[2], &v[3], &v[4],
                                       &v[5]);
  }
  // After a slot error the record remains in *out, zero wherever the slot wrote nothing, and is
  // still the caller's to free.
  return wrap(h, e);
}

/* ---- selection, editing and search ------------------------------------------------------------------ */

UE2Error *UE2FileViewer_setSelectionBounds(UE2FileViewer *f, int32_t x, int32_t y, int32_t w, int32_t ht) {
  FORWARD(f, setSelectionBounds, x, y, w, ht);
}
// Size and position have calls of their own, so one can be changed without having to know the
// other, which UE2FileViewer_setSelectionBounds would need.
UE2Error *UE2FileViewer_setSelectionDimensions(UE2FileViewer *f, int32_t w, int32_t ht) {
  FORWARD(f, setSelectionDimensions, w, ht);
}
UE2Error *UE2FileViewer_setSelectionPosition(UE2FileViewer *f, int32_t x, int32_t y) {
  FORWARD(f, setSelectionPosition, x, y);
}
UE2Error *UE2FileViewer_cancelSelection(UE2FileViewer *f) { FORWARD(f, cancelSelection); }
UE2Error *UE2FileViewer_getSelectionText(UE2FileViewer *f, char **text) { FORWARD(f, getSelectionText, text); }
UE2Error *UE2FileViewer_setSelectionText(UE2FileViewer *f, const char *text) { FORWARD(f, setSelectionText, text); }
UE2Error *UE2FileViewer_getSelectionStyle(UE2FileViewer *f, char **style) { FORWARD(f, getSelectionStyle, style); }
UE2Error *UE2FileViewer_setSelectionStyle(UE2FileViewer *f, const char *style) {
  FORWARD(f, setSelectionStyle, style);
}
UE2Error *UE2FileViewer_getSelectionCellFormat(UE2FileViewer *f, char **format) {
  FORWARD(f, getSelectionCellFormat, format);
}
UE2Error *UE2FileViewer_setSelectionCellFormat(UE2FileViewer *f, const char *format) {
  FORWARD(f, setSelectionCellFormat, format);
}
UE2Error *UE2FileViewer_setInsertionPoint(UE2FileViewer *f, int32_t x, int32_t y) {
  FORWARD(f, setInsertionPoint, x, y);
}
UE2Error *UE2FileViewer_insertImage(UE2FileViewer *f, const char *name) { FORWARD(f, insertImage, name); }
UE2Error *UE2FileViewer_insertAutoshapeAtPosition(UE2FileViewer *f, const char *kind, const char *argument,
                                                  int32_t x, int32_t y) {
  FORWARD(f, insertAutoshapeAtPosition, kind, argument, x, y);
}
UE2Error *UE2FileViewer_tableMergeSelectedCells(UE2FileViewer *f) { FORWARD(f, tableMergeSelectedCells); }
UE2Error *UE2FileViewer_tableUnmergeSelectedCells(UE2FileViewer *f) { FORWARD(f, tableUnmergeSelectedCells); }
UE2Error *UE2FileViewer_tableGetColumnSize(UE2FileViewer *f, int32_t *size) { FORWARD(f, tableGetColumnSize, size); }
UE2Error *UE2FileViewer_tableSetColumnSize(UE2FileViewer *f, int32_t size) { FORWARD(f, tableSetColumnSize, size); }
UE2Error *UE2FileViewer_tableGetRowSize(UE2FileViewer *f, int32_t *size) { FORWARD(f, tableGetRowSize, size); }
UE2Error *UE2FileViewer_tableSetRowSize(UE2FileViewer *f, int32_t size) { FORWARD(f, tableSetRowSize, size); }

UE2Error *UE2FileViewer_tableInsertRowColumn(UE2FileViewer *f, int32_t kind) {
  UE2Control *h = H(f);
  if (!valid(h)) return invalid(h);
  // The four kinds from 0x10003 to 0x10006 are passed on. Others return null without a call, as in
  // UE2FileViewer_editPage.
  if (kind < 0x10003 || kind > 0x10006) return nullptr;
  IErrorClass *e;
  {
    Locked lock(h);
    e = fvSlots(h)->tableInsertRowColumn(object(h), kind);
  }
  return wrap(h, e);
}

UE2Error *UE2FileViewer_tableDeleteRowColumn(UE2FileViewer *f, int32_t kind) {
  UE2Control *h = H(f);
  if (!valid(h)) return invalid(h);
  // Deleting knows two kinds where inserting knows four: 0x10005 reaches the object from
  // UE2FileViewer_tableInsertRowColumn but is silently ignored here.
  if (kind != 0x10003 && kind != 0x10004) return nullptr;
  IErrorClass *e;
  {
    Locked lock(h);
    e = fvSlots(h)->tableDeleteRowColumn(object(h), kind);
  }
  return wrap(h, e);
}

UE2Error *UE2FileViewer_searchStart(UE2FileViewer *f, const char *text, int32_t option, int32_t a, int32_t b) {
  FORWARD(f, searchStart, text, option, a, b);
}
// Has its own slot and is not built on searchStart: list, before and after are added behind the
// same first four arguments.
UE2Error *UE2FileViewer_searchStartList(UE2FileViewer *f, const char *text, int32_t option, int32_t a, int32_t b,
                                        int32_t list, int32_t before, int32_t after) {
  FORWARD(f, searchStartList, text, option, a, b, list, before, after);
}
UE2Error *UE2FileViewer_setSelectionPoint(UE2FileViewer *f, int32_t kind, int32_t x, int32_t y) {
  FORWARD_VOID(f, setSelectionPoint, kind, x, y);
}
UE2Error *UE2FileViewer_requestSelectionRegion(UE2FileViewer *f) { FORWARD_VOID(f, requestSelectionRegion); }

// The slot returns the kind itself and no error, which is why FORWARD does not fit. When the
// handle is invalid, *kind is left as it was.
UE2Error *UE2FileViewer_getDocumentItemTypeAtPosition(UE2FileViewer *f, int32_t x, int32_t y, int32_t distance,
                                                      uint32_t *kind) {
  UE2Control *h = H(f);
  if (!valid(h)) return invalid(h);
  if (kind == nullptr) return bad(h);
  Locked lock(h);
  *kind = fvSlots(h)->getDocumentItemTypeAtPosition(object(h), x, y, distance);
  return nullptr;
}

// The h in the argument is the local that FORWARD declares. The macro places the argument inside
// the slot call, so the clip's interface is looked up after the handle check and under the
// component lock.
UE2Error *UE2FileViewer_copyClip(UE2FileViewer *f, UE2FileViewerClip *clip, int32_t cut) {
  FORWARD(f, copyClip, (IClipClass *)clipInterface(h, clip), cut);
}
UE2Error *UE2FileViewer_setClipText(UE2FileViewer *f, UE2FileViewerClip *clip, const char *text) {
  FORWARD(f, setClipText, (IClipClass *)clipInterface(h, clip), text);
}
// result is handed to the slot untouched; nothing here sets it first, so after an error its
// content depends on the slot alone.
UE2Error *UE2FileViewer_pasteClip(UE2FileViewer *f, UE2FileViewerClip *clip, int32_t mode, int32_t x, int32_t y,
                                  intptr_t *result) {
  FORWARD(f, pasteClip, (IClipClass *)clipInterface(h, clip), mode, x, y, result);
}
UE2Error *UE2FileViewer_removeDraggedSelection(UE2FileViewer *f, UE2FileViewerClip *clip) {
  FORWARD(f, removeDraggedSelection, (IClipClass *)clipInterface(h, clip));
}
// The slots for moving through results and cancelling return nothing, so null does not say whether
// there was a search to act on.
UE2Error *UE2FileViewer_searchForward(UE2FileViewer *f) { FORWARD_VOID(f, searchForward); }
UE2Error *UE2FileViewer_searchBackward(UE2FileViewer *f) { FORWARD_VOID(f, searchBackward); }
UE2Error *UE2FileViewer_searchGotoPage(UE2FileViewer *f, int32_t word) { FORWARD_VOID(f, searchGotoPage, word); }
UE2Error *UE2FileViewer_searchSnapToResultId(UE2FileViewer *f, int32_t id) {
  FORWARD_VOID(f, searchSnapToResultId, id);
}
UE2Error *UE2FileViewer_searchCancel(UE2FileViewer *f) { FORWARD_VOID(f, searchCancel); }
