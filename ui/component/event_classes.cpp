/*
 * Turns calls through a sink's event slots into queued calls of the application's handlers. make
 * builds the sink: it fills the method table inside the object and sets a cleanup for the events
 * that own data, both chosen by a ClassInfo. When a control calls a slot, the event function gets
 * its record through wanted, copies or looks up what must outlive the call, and passes a list of
 * words to queue. The cleanup in that record receives the same words by position, so an event's
 * value list, its record index and its cleanup's parameters have to change together.
 */
#include "ui/component/event_classes.h"

#include <initializer_list>

#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "ui/component/ierror.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_client_context.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/component/ue2_error.h"

namespace {

// The control handles' operations of the sink's client; null until the
// control layer gave a handle its sink.
const UE2Client_HandleOps *handles(IControlEventClass *s) {
  // The null test lets the lookups below run on a sink that has no client yet: they then give
  // null.
  return s->client != nullptr ? s->client->controlHandles : nullptr;
}
// The container's client child list; only container classes call the
// operations that look there, and only container handles own them.
Collection *childrenOf(IControlEventClass *s) {
  const UE2Client_HandleOps *h = handles(s);
  // The result may be null, and itemHandle relies on that to tell a container with a child list
  // from one without.
  return h != nullptr ? h->children(s->control) : nullptr;
}
// The handle among the collection whose interface object is object, or null.
void *findIn(IControlEventClass *s, Collection *collection, IUnknownBaseClass *object) {
  const UE2Client_HandleOps *h = handles(s);
  return h != nullptr ? h->findInCollection(collection, object) : nullptr;
}
// The controls that may be dragged over this one, as kept by its handle; onDragOver searches them,
// and onDragOverChild falls back to them.
Collection *dragTargetsOf(IControlEventClass *s) {
  const UE2Client_HandleOps *h = handles(s);
  return h != nullptr ? h->dragTargets(s->control) : nullptr;
}

// Whether a gated event is to be dropped: the client is going, or the
// application is not started.
bool closed(IControlEventClass *s) {
  // A sink without a client skips the closing test, but the application's state is still asked
  // for, and any state other than 0 drops the event.
  return (s->client != nullptr && s->client->closing) ||
         UE2Application_getState((UE2Application *)s->application) != 0;
}

// The record of an event the application wants, or null.
ControlEvent_Record *wanted(IControlEventClass *s, int record, bool gated) {
  // A fresh sink is zeroed, so until both a control and a handler are set its events end here.
  // Event functions call this before they copy or reference anything, so an unwanted event leaves
  // nothing to free.
  if (s == nullptr || s->control == nullptr) return nullptr;
  ControlEvent_Record *r = &s->records[record];
  if (r->handler == nullptr) return nullptr;
  // gated is true for the general control events and false for decode, selector, input-request and
  // URL-request events, which are therefore queued even while the client is closing.
  if (gated && closed(s)) return nullptr;
  return r;
}

// Queues the handler call with the values; the queue disposes of the call
// (and runs the cleanup) when it cannot take it.
void queue(IControlEventClass *s, ControlEvent_Record *r, std::initializer_list<uintptr_t> values) {
  // Ten words is the longest list, used by onString. A longer list would write past the array, so
  // a new event with more values needs a larger array as well as a new case.
  uintptr_t a[10] = {};
  int n = 0;
  for (uintptr_t v : values) a[n++] = v;
  Kelda_Context *ctx = s->base.context;
  IUnknownBaseClass *o = &s->base;
  // Cleanup, handler and user data are passed as addresses inside the sink's record, not as
  // values, and the guard likewise lives in the sink. The sink itself goes along as the object of
  // the call.
  UE2Event_Fn *c = &r->cleanup, *h = &r->handler;
  UE2Event_SyncData *g = &s->guard;
  void **u = &r->userData;
  // The count of values picks the queue function. There is no case for 8, and a count without a
  // case queues nothing and runs no cleanup, so owned values in such a list would leak; add the
  // case together with the event.
  switch (n) {
  case 2: UE2Event_queue2(ctx, o, c, h, a[0], a[1], g, u); break;
  case 3: UE2Event_queue3(ctx, o, c, h, a[0], a[1], a[2], g, u); break;
  case 4: UE2Event_queue4(ctx, o, c, h, a[0], a[1], a[2], a[3], g, u); break;
  case 5: UE2Event_queue5(ctx, o, c, h, a[0], a[1], a[2], a[3], a[4], g, u); break;
  case 6: UE2Event_queue6(ctx, o, c, h, a[0], a[1], a[2], a[3], a[4], a[5], g, u); break;
  case 7: UE2Event_queue7(ctx, o, c, h, a[0], a[1], a[2], a[3], a[4], a[5], a[6], g, u); break;
  case 9: UE2Event_queue9(ctx, o, c, h, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], g, u); break;
  case 10:
    UE2Event_queue10(ctx, o, c, h, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], g, u);
    break;
  default: break;
  }
}

uintptr_t app(IControlEventClass *s) { return (uintptr_t)s->application; }
uintptr_t ctl(IControlEventClass *s) { return (uintptr_t)s->control; }
// Widens through intptr_t so the sign survives: -1 becomes a word with all bits set, and reads
// back as -1 at either width.
uintptr_t w(int32_t v) { return (uintptr_t)(intptr_t)v; }

/* ---- the events ----------------------------------------------------------------------------- */

uintptr_t onFocus(IControlEventClass *s, int32_t gained) {
  // Focus carries only plain values, so its record needs no cleanup. The same holds for the other
  // events whose record make leaves without one.
  if (ControlEvent_Record *r = wanted(s, ControlEvent_Focus, true)) queue(s, r, {app(s), ctl(s), w(gained)});
  return 0;
}

// The caller's pointer data need not outlive the call, while the handler runs later from the
// queue, so the event carries its own copy. Null means either no input or no memory, and the
// callers then drop the event. The copy goes back through Pal_Mem_free in freePointer3 or
// freePointer4.
ControlEvent_Pointer *copyPointer(const ControlEvent_Pointer *p) {
  if (p == nullptr) return nullptr;
  ControlEvent_Pointer *copy = (ControlEvent_Pointer *)Pal_Mem_malloc(sizeof *copy);
  if (copy != nullptr) *copy = *p;
  return copy;
}

uintptr_t onMouse(IControlEventClass *s, int32_t kind, const ControlEvent_Pointer *pointer) {
  ControlEvent_Record *r = wanted(s, ControlEvent_Mouse, true);
  if (r == nullptr) return 0;
  ControlEvent_Pointer *copy = copyPointer(pointer);
  // The copy is the fourth word, which is where freePointer4 looks for it. From here on it belongs
  // to the queued call.
  if (copy != nullptr) queue(s, r, {app(s), ctl(s), w(kind), (uintptr_t)copy});
  return 0;
}

uintptr_t onGesture(IControlEventClass *s, int32_t gesture, uint8_t value) {
  if (ControlEvent_Record *r = wanted(s, ControlEvent_Gesture, true))
    queue(s, r, {app(s), ctl(s), w(gesture), value});
  return 0;
}

uintptr_t onKey(IControlEventClass *s, int32_t key, int32_t released, uintptr_t extra) {
  if (ControlEvent_Record *r = wanted(s, ControlEvent_Key, true))
    queue(s, r, {app(s), ctl(s), w(key), w(released), extra});
  return 0;
}

// Shared by the two roll events, which differ only in their record. With no kind among the values
// the copy is the third word, hence freePointer3 and not freePointer4.
uintptr_t rollOver(IControlEventClass *s, int record, const ControlEvent_Pointer *pointer) {
  ControlEvent_Record *r = wanted(s, record, true);
  if (r == nullptr) return 0;
  ControlEvent_Pointer *copy = copyPointer(pointer);
  if (copy != nullptr) queue(s, r, {app(s), ctl(s), (uintptr_t)copy});
  return 0;
}
uintptr_t onRollover(IControlEventClass *s, const ControlEvent_Pointer *p) {
  return rollOver(s, ControlEvent_Rollover, p);
}
uintptr_t onRollout(IControlEventClass *s, const ControlEvent_Pointer *p) {
  return rollOver(s, ControlEvent_Rollout, p);
}

uintptr_t onDrag(IControlEventClass *s, int32_t state) {
  if (ControlEvent_Record *r = wanted(s, ControlEvent_Drag, true)) queue(s, r, {app(s), ctl(s), w(state)});
  return 0;
}

uintptr_t onDragOver(IControlEventClass *s, int32_t kind, IUnknownBaseClass *dragged) {
  ControlEvent_Record *r = wanted(s, ControlEvent_DragOver, true);
  if (r == nullptr) return 0;
  // The dragged control is one of this control's drag-over candidates.
  void *source = findIn(s, dragTargetsOf(s), dragged);
  // A control that is not among the candidates drops the event. The handle is passed without an
  // addRef, unlike in itemHandle, and the record accordingly has no cleanup.
  if (source != nullptr) queue(s, r, {app(s), ctl(s), w(kind), (uintptr_t)source});
  return 0;
}

uintptr_t onShow(IControlEventClass *s) {
  if (ControlEvent_Record *r = wanted(s, ControlEvent_Show, true)) queue(s, r, {app(s), ctl(s)});
  return 0;
}
uintptr_t onHide(IControlEventClass *s) {
  if (ControlEvent_Record *r = wanted(s, ControlEvent_Hide, true)) queue(s, r, {app(s), ctl(s)});
  return 0;
}

uintptr_t onDragChild(IControlEventClass *s, int32_t state, IUnknownBaseClass *child, int32_t index) {
  // Own1 is the first record whose meaning depends on the class: here a child drag, for buttons a
  // selection, for images a decode. Each sink has its own records, so classes can reuse an index,
  // but two events of one class must not share it.
  ControlEvent_Record *r = wanted(s, ControlEvent_Own1, true);
  if (r == nullptr) return 0;
  void *c = findIn(s, childrenOf(s), child);
  if (c != nullptr) queue(s, r, {app(s), ctl(s), w(state), (uintptr_t)c, w(index)});
  return 0;
}

uintptr_t onDragOverChild(IControlEventClass *s, int32_t kind, IUnknownBaseClass *child, int32_t index,
                          IUnknownBaseClass *dragged) {
  ControlEvent_Record *r = wanted(s, ControlEvent_Own2, true);
  if (r == nullptr) return 0;
  void *c = findIn(s, childrenOf(s), child);
  void *d = findIn(s, childrenOf(s), dragged);
  // The dragged control may be a child of this container or come from outside it, so the children
  // are tried first and the drag candidates second. Both it and the child under it must be found,
  // or the event is dropped.
  if (d == nullptr) d = findIn(s, dragTargetsOf(s), dragged);
  if (c != nullptr && d != nullptr) queue(s, r, {app(s), ctl(s), w(kind), (uintptr_t)c, w(index), (uintptr_t)d});
  return 0;
}

// Slot 11 of buttons, slots 11 and 12 of text fields.
uintptr_t plain(IControlEventClass *s, int record) {
  if (ControlEvent_Record *r = wanted(s, record, true)) queue(s, r, {app(s), ctl(s)});
  return 0;
}
uintptr_t onSelectButton(IControlEventClass *s) { return plain(s, ControlEvent_Own1); }
uintptr_t onEditingStart(IControlEventClass *s) { return plain(s, ControlEvent_Own1); }
uintptr_t onEditingFinish(IControlEventClass *s) { return plain(s, ControlEvent_Own2); }

uintptr_t onCheckStateChanged(IControlEventClass *s, int32_t state) {
  if (ControlEvent_Record *r = wanted(s, ControlEvent_Own1, true)) queue(s, r, {app(s), ctl(s), w(state)});
  return 0;
}
// Can share the check-box function because both pass one state word through Own1, and no class
// uses both.
uintptr_t onLoading(IControlEventClass *s, int32_t state) { return onCheckStateChanged(s, state); }

uintptr_t onValueChanged(IControlEventClass *s, int32_t value, uintptr_t source) {
  // Own3 because sliders are built as panels, whose child drags already take Own1 and Own2. source
  // is passed on unchanged.
  if (ControlEvent_Record *r = wanted(s, ControlEvent_Own3, true))
    queue(s, r, {app(s), ctl(s), w(value), source});
  return 0;
}

uintptr_t onDecode(IControlEventClass *s, int32_t status, IUnknownBaseClass *error) {
  // Not gated, since the error reference has to be dealt with whether or not the application still
  // takes events.
  ControlEvent_Record *r = wanted(s, ControlEvent_Own1, false);
  if (r == nullptr) {
    IUnknown_release(error); // the reference came with the call
    return 0;
  }
  // The handler gets a UE2Error made from the interface object. It travels as the fourth word, and
  // destroyError destroys it there.
  UE2Error *e = UE2Error_fromInterface(s->client, (IErrorClass *)error);
  queue(s, r, {app(s), ctl(s), w(status), (uintptr_t)e});
  return 0;
}

// The item's handle: found among the children (with a reference added), or
// made for this event (marked so and referenced once more); null when
// neither.
void *itemHandle(IControlEventClass *s, IUnknownBaseClass *item) {
  const UE2Client_HandleOps *h = handles(s);
  if (h == nullptr) return nullptr;
  void *found = nullptr;
  if (childrenOf(s) != nullptr) {
    // With a child list only a listed child counts: when the search fails, no handle is made and
    // the event carries null.
    found = h->findInCollection(childrenOf(s), item);
  } else if ((found = h->fromInterface(s->application, item)) != nullptr) {
    // The mark tells dropItem that this handle has two references to give up, the one from its
    // making and the one added below. A child found in the list has only the added one.
    h->markMadeForEvent(found);
  }
  h->addRef(found);
  return found;
}

// Selector and grid records differ: the 2-D class keeps its own records
// for visible range and scroll.
bool grid(IControlEventClass *s) { return s->base.interfaceId == IControlSelector2dEventClass_ID; }

uintptr_t onSelect(IControlEventClass *s, IUnknownBaseClass *item, int32_t index) {
  // The handle is looked up only once the record is known to be wanted, so the reference
  // itemHandle adds always has a queued call to carry it. Unlike a child drag, a selection is
  // queued even when the handle is null; dropItem ignores a zero word.
  if (ControlEvent_Record *r = wanted(s, ControlEvent_Own3, false))
    queue(s, r, {app(s), ctl(s), (uintptr_t)itemHandle(s, item), w(index)});
  return 0;
}
uintptr_t onChanged(IControlEventClass *s, IUnknownBaseClass *item, int32_t index) {
  if (ControlEvent_Record *r = wanted(s, ControlEvent_Own4, false))
    queue(s, r, {app(s), ctl(s), (uintptr_t)itemHandle(s, item), w(index)});
  return 0;
}
uintptr_t onVisibleRangeChange(IControlEventClass *s, int32_t first, int32_t end, int32_t count) {
  // In the 2-D class Own5 and Own6 belong to the 2-D select and change events, whose cleanup
  // treats the third word as a handle. A range starting at 3 queued there would have dropItem5
  // read address 3 as a control, so the range moves to Own7 and the scroll to Own8.
  if (ControlEvent_Record *r = wanted(s, grid(s) ? ControlEvent_Own7 : ControlEvent_Own5, false))
    queue(s, r, {app(s), ctl(s), w(first), w(end), w(count)});
  return 0;
}
uintptr_t onScroll(IControlEventClass *s, int32_t value) {
  if (ControlEvent_Record *r = wanted(s, grid(s) ? ControlEvent_Own8 : ControlEvent_Own6, false))
    queue(s, r, {app(s), ctl(s), w(value)});
  return 0;
}
uintptr_t onSelect2d(IControlEventClass *s, IUnknownBaseClass *item, int32_t column, int32_t row) {
  // Two coordinates instead of one index make five words, so these 2-D events need dropItem5 where
  // the plain ones use dropItem4. The item stays the third word in both.
  if (ControlEvent_Record *r = wanted(s, ControlEvent_Own5, false))
    queue(s, r, {app(s), ctl(s), (uintptr_t)itemHandle(s, item), w(column), w(row)});
  return 0;
}
uintptr_t onChanged2d(IControlEventClass *s, IUnknownBaseClass *item, int32_t column, int32_t row) {
  if (ControlEvent_Record *r = wanted(s, ControlEvent_Own6, false))
    queue(s, r, {app(s), ctl(s), (uintptr_t)itemHandle(s, item), w(column), w(row)});
  return 0;
}
uintptr_t onScroll2d(IControlEventClass *s, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
  if (ControlEvent_Record *r = wanted(s, ControlEvent_Own9, false))
    queue(s, r, {app(s), ctl(s), w(a), w(b), w(c), w(d), w(e)});
  return 0;
}

// Copies a string for the queued call and keeps null as 0. The cleanups free these copies with
// UE2Mem_free, not with the Pal_Mem_free used for pointer copies.
uintptr_t text(const char *t) { return (uintptr_t)(t != nullptr ? Ustring_strdup(t) : nullptr); }

uintptr_t onAuthentication(IControlEventClass *s, uintptr_t zero, int32_t fields, const char *url,
                           int32_t digest, const char *user, const char *password, const char *realm,
                           const char *host) {
  // Input-request events start with the control and the zero argument instead of application and
  // control. That makes nine words, with the copied strings at positions 4, 6, 7, 8 and 9, the
  // ones freeAuthentication names.
  if (ControlEvent_Record *r = wanted(s, ControlEvent_Own1, false))
    queue(s, r, {ctl(s), zero, w(fields), text(url), w(digest), text(user), text(password), text(realm),
                 text(host)});
  return 0;
}
uintptr_t onString(IControlEventClass *s, uintptr_t zero, const char *def, const char *caption,
                   int32_t maximum, int32_t multiline, int32_t secret, int32_t formatType,
                   int32_t formatRequired, const char *format) {
  // Ten words, of which the third, fourth and tenth are copied strings; freeString frees exactly
  // those.
  if (ControlEvent_Record *r = wanted(s, ControlEvent_Own2, false))
    queue(s, r, {ctl(s), zero, text(def), text(caption), w(maximum), w(multiline), w(secret),
                 w(formatType), w(formatRequired), text(format)});
  return 0;
}
uintptr_t onPassword(IControlEventClass *s, uintptr_t zero, const char *password) {
  if (ControlEvent_Record *r = wanted(s, ControlEvent_Own3, false)) queue(s, r, {ctl(s), zero, text(password)});
  return 0;
}
uintptr_t onSearchNextPage(IControlEventClass *s, uintptr_t zero, uintptr_t word) {
  // The word is handed on as it came, nothing is copied, and so make sets no cleanup for Own4
  // here.
  if (ControlEvent_Record *r = wanted(s, ControlEvent_Own4, false)) queue(s, r, {ctl(s), zero, word});
  return 0;
}

uintptr_t onStatusOrData(IControlEventClass *s, int32_t status, int32_t response, int32_t length,
                         int32_t received) {
  // A URL request has a single event and uses record 0 for it. All six words are plain values or
  // existing pointers, so nothing has to be freed.
  if (ControlEvent_Record *r = wanted(s, 0, false))
    queue(s, r, {app(s), ctl(s), w(status), w(response), w(length), w(received)});
  return 0;
}

// Check boxes and radio buttons take no drags, but their drag slots still
// answer (with the slots' own types): a control never finds a null slot.
uintptr_t noDrag(IControlEventClass *, int32_t) { return 0; }
uintptr_t noDragOver(IControlEventClass *, int32_t, IUnknownBaseClass *) { return 0; }

// Slot 0: the sink itself for 0 and its own id.
IUnknownBaseClass *queryInterface(IUnknownBaseClass *o, InterfaceID id) {
  // A successful query adds a reference that the caller has to release; a null object or a foreign
  // id gives null and adds none.
  if (o == nullptr || (id != InterfaceID_Any && id != o->interfaceId)) return nullptr;
  IUnknownBaseClass_addRef(o);
  return o;
}

/* ---- the cleanups -------------------------------------------------------------------------- */

void freePointer4(uintptr_t, uintptr_t, uintptr_t, uintptr_t copy, void *) { Pal_Mem_free((void *)copy); }
// Each cleanup takes as many words as its event queues, plus the user data at the end. They are
// stored through a cast to UE2Event_Fn, so the compiler cannot notice a mismatch.
void freePointer3(uintptr_t, uintptr_t, uintptr_t copy, void *) { Pal_Mem_free((void *)copy); }
void destroyError(uintptr_t, uintptr_t, uintptr_t, uintptr_t error, void *) {
  UE2Error_destroy((UE2Error *)error);
}
void dropItem(uintptr_t item) {
  if (item == 0) return;
  // A control handle begins with its client context.
  UE2ClientContext *client = *(UE2ClientContext **)item;
  const UE2Client_HandleOps *h = client != nullptr ? client->controlHandles : nullptr;
  if (h == nullptr) return;
  // The mark is read before either destroy, while the handle still exists. A handle made for the
  // event is destroyed twice, for its making and for the added reference; a listed child once, for
  // the added reference only.
  if (h->madeForEvent((void *)item)) h->destroy((void *)item);
  h->destroy((void *)item);
}
void dropItem4(uintptr_t, uintptr_t, uintptr_t item, uintptr_t, void *) { dropItem(item); }
void dropItem5(uintptr_t, uintptr_t, uintptr_t item, uintptr_t, uintptr_t, void *) { dropItem(item); }
// Range events own nothing, but the 2-D class still registers a cleanup for them, and this one has
// the matching five words.
void freeNothing5(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, void *) {}
void freeAuthentication(uintptr_t, uintptr_t, uintptr_t, uintptr_t url, uintptr_t, uintptr_t user,
                        uintptr_t password, uintptr_t realm, uintptr_t host, void *) {
  // Strings that were absent are 0 here and go through the same loop; the control, the zero word,
  // the field set and the digest flag are not touched.
  for (uintptr_t t : {url, user, password, realm, host}) UE2Mem_free((void *)t);
}
void freeString(uintptr_t, uintptr_t, uintptr_t def, uintptr_t caption, uintptr_t, uintptr_t, uintptr_t,
                uintptr_t, uintptr_t, uintptr_t format, void *) {
  for (uintptr_t t : {def, caption, format}) UE2Mem_free((void *)t);
}
void freePassword(uintptr_t, uintptr_t, uintptr_t password, void *) { UE2Mem_free((void *)password); }

/* ---- construction -------------------------------------------------------------------------- */

enum Family { Base, CheckBox, Panel, Selector, Selector2d, InputRequest, UrlRequest };

// What make needs to know about one class. family picks the groups of slots and cleanups, while
// the two slot pointers add events particular to the class.
struct ClassInfo {
  InterfaceID id;
  // Becomes the method count of the object, so it must be the highest filled slot plus one: a
  // panel fills 0 to 14 and has 15. The value 16 also tells make to put slot11 at index 15.
  int slots;
  Family family;
  void *slot11; // the class's own slot 11 (or 15 for sliders), or null
  void *slot12;
};

// Finalises only the guard. It does not free the sink's memory, which is why make calls
// Pal_Mem_free itself after using it.
void destructor(IUnknownBaseClass *o) { UE2Event_SyncData_finalise(&((IControlEventClass *)o)->guard); }

IControlEventClass *make(Kelda_Context *ctx, const ClassInfo &info) {
  // Zeroed memory matters: records without a handler or cleanup, the client, the control and the
  // unused table slots all have to start as null.
  IControlEventClass *s = (IControlEventClass *)Pal_Mem_calloc(1, sizeof *s);
  if (s == nullptr) return nullptr;
  // The table lies inside the sink, so it lives and dies with it. Slot numbers are fixed by the
  // callers' interface, and the highest one used is 21, for the 2-D selector.
  void **t = s->table;
  t[0] = (void *)queryInterface;
  t[1] = (void *)IUnknownBaseClass_addRef;
  t[2] = (void *)IUnknownBaseClass_release;
  ControlEvent_Record *r = s->records;
  if (info.family == InputRequest) {
    t[3] = (void *)onAuthentication;
    t[4] = (void *)onString;
    t[5] = (void *)onPassword;
    t[6] = (void *)onSearchNextPage;
    r[ControlEvent_Own1].cleanup = (UE2Event_Fn)freeAuthentication;
    r[ControlEvent_Own2].cleanup = (UE2Event_Fn)freeString;
    r[ControlEvent_Own3].cleanup = (UE2Event_Fn)freePassword;
  } else if (info.family == UrlRequest) {
    t[3] = (void *)onStatusOrData;
  } else {
    t[3] = (void *)onFocus;
    t[4] = (void *)onMouse;
    t[5] = (void *)onGesture;
    t[6] = (void *)onKey;
    t[7] = (void *)onRollover;
    t[8] = (void *)onRollout;
    // The CheckBox family also covers radio buttons; both get the stubs here, so the table keeps
    // its slot positions.
    t[9] = info.family != CheckBox ? (void *)onDrag : (void *)noDrag;
    t[10] = info.family != CheckBox ? (void *)onDragOver : (void *)noDragOver;
    r[ControlEvent_Mouse].cleanup = (UE2Event_Fn)freePointer4;
    r[ControlEvent_Rollover].cleanup = (UE2Event_Fn)freePointer3;
    r[ControlEvent_Rollout].cleanup = (UE2Event_Fn)freePointer3;
    // Sliders pass through here too, as their family is Panel. The families build on each other:
    // the 2-D selector gets the panel slots, then the selector slots, then its own.
    if (info.family == Panel || info.family == Selector || info.family == Selector2d) {
      t[11] = (void *)onShow;
      t[12] = (void *)onHide;
      t[13] = (void *)onDragChild;
      t[14] = (void *)onDragOverChild;
    }
    if (info.family == Selector || info.family == Selector2d) {
      t[15] = (void *)onSelect;
      t[16] = (void *)onChanged;
      t[17] = (void *)onVisibleRangeChange;
      t[18] = (void *)onScroll;
      // Own3 and Own4 carry an item handle with a reference for selectors. Own1 and Own2 hold
      // child drags in these families and own nothing.
      r[ControlEvent_Own3].cleanup = (UE2Event_Fn)dropItem4;
      r[ControlEvent_Own4].cleanup = (UE2Event_Fn)dropItem4;
    }
    if (info.family == Selector2d) {
      t[19] = (void *)onSelect2d;
      t[20] = (void *)onChanged2d;
      t[21] = (void *)onScroll2d;
      r[ControlEvent_Own5].cleanup = (UE2Event_Fn)dropItem5;
      r[ControlEvent_Own6].cleanup = (UE2Event_Fn)dropItem5;
      r[ControlEvent_Own7].cleanup = (UE2Event_Fn)freeNothing5;
    }
    // Runs after the family groups. For a slider, slots 11 to 14 already hold show, hide and the
    // child drags, so its value event goes to 15; the other classes with a slot11 are not panels
    // and have 11 free.
    if (info.slot11 != nullptr) t[info.slots == 16 ? 15 : 11] = info.slot11;
    if (info.slot12 != nullptr) t[12] = info.slot12;
    // Own1 needs this cleanup for images alone. In a check box or a page the same record queues
    // three plain words, with no error to destroy.
    if (info.slot11 == (void *)onDecode) r[ControlEvent_Own1].cleanup = (UE2Event_Fn)destroyError;
  }
  s->base.methodTable = (IUnknown_Methods *)t;
  s->base.methodCount = info.slots;
  // The sink starts with one reference, which belongs to the caller of the _new function.
  s->base.refCount = 1;
  s->base.interfaceId = info.id;
  s->base.context = ctx;
  UE2Event_SyncData_initialise(ctx, &s->guard);
  s->base.destructor = destructor;
  if (ctx != nullptr) {
    // Without a context the mutex is not initialised, but the sink is still returned.
    int err = Pal_Thread_mutexInit(ctx, &s->base.mutex);
    if (err != 0) {
      // Undoes the steps so far by hand: the guard first, because it lies in the memory that is
      // freed next.
      destructor(&s->base);
      Pal_Mem_free(s);
      if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
      return nullptr;
    }
  }
  return s;
}

// One description for each class. Button shows the usual shape: general slots 0 to 10 from the
// Base family, plus its own event at 11, which makes 12.
const ClassInfo Button = {IControlButtonEventClass_ID, 12, Base, (void *)onSelectButton, nullptr};
const ClassInfo CheckBoxInfo = {IControlCheckBoxEventClass_ID, 12, CheckBox, (void *)onCheckStateChanged, nullptr};
const ClassInfo Image = {IControlImageEventClass_ID, 12, Base, (void *)onDecode, nullptr};
const ClassInfo Label = {IControlLabelEventClass_ID, 11, Base, nullptr, nullptr};
const ClassInfo PanelInfo = {IControlPanelEventClass_ID, 15, Panel, nullptr, nullptr};
const ClassInfo SelectorInfo = {IControlSelectorEventClass_ID, 19, Selector, nullptr, nullptr};
const ClassInfo Selector2dInfo = {IControlSelector2dEventClass_ID, 22, Selector2d, nullptr, nullptr};
const ClassInfo Radio = {IControlRadioButtonEventClass_ID, 12, CheckBox, (void *)onCheckStateChanged, nullptr};
// Panel slots 0 to 14 and the value event at 15 give 16, the count that make tests for.
const ClassInfo Slider = {IControlSliderBaseEventClass_ID, 16, Panel, (void *)onValueChanged, nullptr};
const ClassInfo TextField = {IControlTextFieldEventClass_ID, 13, Base, (void *)onEditingStart,
                             (void *)onEditingFinish};
const ClassInfo Input = {IControlInputRequestEventClass_ID, 7, InputRequest, nullptr, nullptr};
const ClassInfo Page = {IControlPageEventClass_ID, 12, Base, (void *)onLoading, nullptr};
// Three base slots and one event, without any of the focus, mouse or drag slots.
const ClassInfo Url = {IUrlRequestEventClass_ID, 4, UrlRequest, nullptr, nullptr};

} // namespace

// Defines the public pair for a class. _new gives null when memory or the mutex fails; _destructor
// does the same work as the destructor make installs in the object.
#define EVENT_CLASS(Name, info)                                                                    \
  IControlEventClass *Name##_new(Kelda_Context *ctx) { return make(ctx, info); }                  \
  void Name##_destructor(IUnknownBaseClass *sink) { destructor(sink); }

EVENT_CLASS(IControlButtonEventClass, Button)
EVENT_CLASS(IControlCheckBoxEventClass, CheckBoxInfo)
EVENT_CLASS(IControlImageEventClass, Image)
EVENT_CLASS(IControlLabelEventClass, Label)
EVENT_CLASS(IControlPanelEventClass, PanelInfo)
EVENT_CLASS(IControlSelectorEventClass, SelectorInfo)
EVENT_CLASS(IControlSelector2dEventClass, Selector2dInfo)
EVENT_CLASS(IControlRadioButtonEventClass, Radio)
EVENT_CLASS(IControlSliderBaseEventClass, Slider)
EVENT_CLASS(IControlTextFieldEventClass, TextField)
EVENT_CLASS(IControlInputRequestEventClass, Input)
EVENT_CLASS(IControlPageEventClass, Page)
EVENT_CLASS(IUrlRequestEventClass, Url)

// The cleanups under the names of their classes.
#define POINTER_CLEANUPS(Name)                                                                       \
  void Name##_onMouseDestroy(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d, void *u) {         \
    freePointer4(a, b, c, d, u);                                                                     \
  }                                                                                                  \
  void Name##_onRolloverDestroy(uintptr_t a, uintptr_t b, uintptr_t c, void *u) { freePointer3(a, b, c, u); } \
  void Name##_onRolloutDestroy(uintptr_t a, uintptr_t b, uintptr_t c, void *u) { freePointer3(a, b, c, u); }

POINTER_CLEANUPS(IControlButtonEventClass)
POINTER_CLEANUPS(IControlCheckBoxEventClass)
POINTER_CLEANUPS(IControlImageEventClass)
POINTER_CLEANUPS(IControlLabelEventClass)
POINTER_CLEANUPS(IControlPanelEventClass)
POINTER_CLEANUPS(IControlSelectorEventClass)
POINTER_CLEANUPS(IControlSelector2dEventClass)
POINTER_CLEANUPS(IControlRadioButtonEventClass)
POINTER_CLEANUPS(IControlSliderBaseEventClass)
POINTER_CLEANUPS(IControlTextFieldEventClass)
POINTER_CLEANUPS(IControlPageEventClass)

void IControlImageEventClass_onDecodeDestroy(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d, void *u) {
  // Forwards to the cleanup that make installs directly. These exported names must keep the
  // parameter count of the event they belong to, just as the internal functions do.
  destroyError(a, b, c, d, u);
}
void IControlSelectorEventClass_onSelectDestroy(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d, void *u) {
  dropItem4(a, b, c, d, u);
}
void IControlSelectorEventClass_onChangedDestroy(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d, void *u) {
  dropItem4(a, b, c, d, u);
}
// The 2-D class also has the one-index select and change events, so it needs the four-word cleanup
// here besides the five-word ones that follow.
void IControlSelector2dEventClass_onSelectDestroy(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d, void *u) {
  dropItem4(a, b, c, d, u);
}
void IControlSelector2dEventClass_onChangedDestroy(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d, void *u) {
  dropItem4(a, b, c, d, u);
}
void IControlSelector2dEventClass_onSelect2dDestroy(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d,
                                                   uintptr_t e, void *u) {
  dropItem5(a, b, c, d, e, u);
}
void IControlSelector2dEventClass_onChanged2dDestroy(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d,
                                                    uintptr_t e, void *u) {
  dropItem5(a, b, c, d, e, u);
}
void IControlSelector2dEventClass_onVisibleRangeChangeDestroy(uintptr_t a, uintptr_t b, uintptr_t c,
                                                             uintptr_t d, uintptr_t e, void *u) {
  // Kept with five words to match a range event: application, control, first, end and count.
  freeNothing5(a, b, c, d, e, u);
}
void IControlInputRequestEventClass_onAuthenticationDestroy(uintptr_t a, uintptr_t b, uintptr_t c,
                                                           uintptr_t d, uintptr_t e, uintptr_t f,
                                                           uintptr_t g, uintptr_t h, uintptr_t i, void *u) {
  // Nine words in the order onAuthentication queues them; swapping two would free a plain value as
  // if it were a string.
  freeAuthentication(a, b, c, d, e, f, g, h, i, u);
}
void IControlInputRequestEventClass_onStringDestroy(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d,
                                                   uintptr_t e, uintptr_t f, uintptr_t g, uintptr_t h,
                                                   uintptr_t i, uintptr_t j, void *u) {
  freeString(a, b, c, d, e, f, g, h, i, j, u);
}
void IControlInputRequestEventClass_onPasswordDestroy(uintptr_t a, uintptr_t b, uintptr_t c, void *u) {
  freePassword(a, b, c, u);
}
