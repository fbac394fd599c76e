// The file viewer's client event class and clip handles (see
// fileviewer_events.h).
#include "app/fileviewer/document/fileviewer_events.h"

#include <string.h>

#include <initializer_list>

#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/component/ue2_error.h"
#include "ui/interfaces/ctrl_fileviewer.h"

namespace {

typedef UE2FileViewerEvent Ev;
// Numbers and pointers alike are queued as words of this one type, so a single queue function
// serves all the events.
typedef uintptr_t U;

Ev *E(IFvClient *c) { return (Ev *)c; }
U app(Ev *s) { return (U)s->common.application; }
U ctl(Ev *s) { return (U)s->common.control; }

// The record of document event slot (11..37) when its handler is wanted.
ControlEvent_Record *wanted(Ev *s, int slot) {
  // An event with no control attached has nobody to report to. Slot 11 is records[0] and slot 37
  // is records[26]. Callbacks ask this before they copy anything, so an event without a handler
  // costs no allocation.
  if (s == nullptr || s->common.control == nullptr) return nullptr;
  ControlEvent_Record *r = &s->records[slot - 11];
  return r->handler != nullptr ? r : nullptr;
}

// Texts are copied because the handler call is queued and can run after the callback has returned.
// The copy belongs to the queued call and is freed by the slot's cleanup; a zero text stays null.
char *text(intptr_t t) { return t != 0 ? UE2String_duplicate((const char *)t) : nullptr; }

// Queues the handler call of r with (application, handle, values).
void queue(Ev *s, ControlEvent_Record *r, std::initializer_list<U> values) {
  // Fourteen is the longest list in use: application, control and the twelve values of
  // onSelectionRegion. A longer one would write past the array.
  U a[14] = {};
  int n = 0;
  for (U v : values) a[n++] = v;
  Kelda_Context *ctx = s->common.base.context;
  IUnknownBaseClass *o = &s->common.base;
  // The record's cleanup, handler and user data are passed by address, together with the event's
  // guard, not as values read here.
  UE2Event_Fn *c = &r->cleanup, *h = &r->handler;
  UE2Event_SyncData *g = &s->common.guard;
  void **u = &r->userData;
  switch (n) {
  case 2: UE2Event_queue2(ctx, o, c, h, a[0], a[1], g, u); break;
  case 3: UE2Event_queue3(ctx, o, c, h, a[0], a[1], a[2], g, u); break;
  case 4: UE2Event_queue4(ctx, o, c, h, a[0], a[1], a[2], a[3], g, u); break;
  case 5: UE2Event_queue5(ctx, o, c, h, a[0], a[1], a[2], a[3], a[4], g, u); break;
  case 6: UE2Event_queue6(ctx, o, c, h, a[0], a[1], a[2], a[3], a[4], a[5], g, u); break;
  case 7: UE2Event_queue7(ctx, o, c, h, a[0], a[1], a[2], a[3], a[4], a[5], a[6], g, u); break;
  case 9: UE2Event_queue9(ctx, o, c, h, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], g, u); break;
  case 14:
    UE2Event_queue14(ctx, o, c, h, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12],
                     a[13], g, u);
    break;
  // A count without a case queues nothing, and then no cleanup releases the values already copied.
  // An event with a new number of values needs its own case above.
  default: break;
  }
}

// Values from 0x10003 to 0x10006 pass through and others become 0x10003: 0x10005 stays, 7 turns
// into 0x10003.
U phase(intptr_t p) { return p >= 0x10003 && p <= 0x10006 ? (U)p : 0x10003; }

// The macros share one pattern: look up the record, queue the application and control followed by
// the event's values, and return the client pointer whether or not a handler was set.
#define PLAIN0(name, slot)                                                                                       \
  U name(IFvClient *c) {                                                                                         \
    Ev *s = E(c);                                                                                                \
    if (ControlEvent_Record *r = wanted(s, slot)) queue(s, r, {app(s), ctl(s)});                                 \
    return (U)c;                                                                                                 \
  }
#define PLAIN1(name, slot)                                                                                       \
  U name(IFvClient *c, intptr_t a) {                                                                             \
    Ev *s = E(c);                                                                                                \
    if (ControlEvent_Record *r = wanted(s, slot)) queue(s, r, {app(s), ctl(s), (U)a});                           \
    return (U)c;                                                                                                 \
  }
#define PLAIN2(name, slot)                                                                                       \
  U name(IFvClient *c, intptr_t a, intptr_t b) {                                                                 \
    Ev *s = E(c);                                                                                                \
    if (ControlEvent_Record *r = wanted(s, slot)) queue(s, r, {app(s), ctl(s), (U)a, (U)b});                     \
    return (U)c;                                                                                                 \
  }
// The copied text is the third queued value, so slots made with this macro need free3 as their
// cleanup.
#define TEXT1(name, slot)                                                                                        \
  U name(IFvClient *c, intptr_t t) {                                                                             \
    Ev *s = E(c);                                                                                                \
    if (ControlEvent_Record *r = wanted(s, slot)) queue(s, r, {app(s), ctl(s), (U)text(t)});                     \
    return (U)c;                                                                                                 \
  }
// Here the text is the fourth value, after a number, which is what free4Last expects.
#define VALUE_TEXT(name, slot)                                                                                   \
  U name(IFvClient *c, intptr_t a, intptr_t t) {                                                                 \
    Ev *s = E(c);                                                                                                \
    if (ControlEvent_Record *r = wanted(s, slot)) queue(s, r, {app(s), ctl(s), (U)a, (U)text(t)});               \
    return (U)c;                                                                                                 \
  }

TEXT1(onDocumentLoading, 11)
TEXT1(onDocumentLoaded, 12)
U onDocumentProgress(IFvClient *c, intptr_t a, intptr_t b, intptr_t d) {
  Ev *s = E(c);
  if (ControlEvent_Record *r = wanted(s, 13)) queue(s, r, {app(s), ctl(s), (U)a, (U)b, (U)d});
  return (U)c;
}
PLAIN0(onDocumentClosed, 14)
U onError(IFvClient *c, intptr_t kind, IErrorClass *error) {
  Ev *s = E(c);
  ControlEvent_Record *r = wanted(s, 15);
  // The error arrives with a reference that this callback has to settle. Without a handler it is
  // released here; otherwise it is converted to a UE2Error, which destroyError disposes of.
  if (r == nullptr) {
    IUnknown_release(error);
    return (U)c;
  }
  // Kinds 0 to 5 map to consecutive codes from AgentMatchFailed on, so kind 3 gives that code plus
  // 3. A kind outside the range falls back to AgentMatchFailed, the same as kind 0.
  U k =
      kind >= 0 && kind <= 5 ? (U)(UE2FileViewer_Error_AgentMatchFailed + kind) : (U)UE2FileViewer_Error_AgentMatchFailed;
  queue(s, r, {app(s), ctl(s), k, (U)UE2Error_fromInterface(s->common.client, error)});
  return (U)c;
}
U onZoom(IFvClient *c, intptr_t zoom, intptr_t minimum, intptr_t maximum, intptr_t p) {
  Ev *s = E(c);
  if (ControlEvent_Record *r = wanted(s, 16)) queue(s, r, {app(s), ctl(s), (U)zoom, (U)minimum, (U)maximum, phase(p)});
  return (U)c;
}
PLAIN1(onFlowMode, 17)
PLAIN1(onDocumentScroll, 18)
U onPan(IFvClient *c, const int32_t *rectangle, intptr_t p) {
  Ev *s = E(c);
  ControlEvent_Record *r = wanted(s, 19);
  if (r == nullptr) return (U)c;
  // The rectangle is four 32-bit values behind a pointer, so it is copied for the queued call. It
  // comes from UE2Mem_malloc because free4Third returns it with UE2Mem_free.
  int32_t *copy = (int32_t *)UE2Mem_malloc(4 * sizeof(int32_t));
  if (copy == nullptr) {
    // Without memory for the copy the event is dropped and the failure is recorded.
    Error_setIgnoreErrOom();
    return (U)c;
  }
  // A null rectangle is delivered as four zeros, so the handler can read the block without testing
  // for null.
  if (rectangle != nullptr) memcpy(copy, rectangle, 4 * sizeof(int32_t));
  else memset(copy, 0, 4 * sizeof(int32_t));
  queue(s, r, {app(s), ctl(s), (U)copy, phase(p)});
  return (U)c;
}
PLAIN1(onPanLimits, 20)
// The handler receives the first, third and second texts, in this order.
U onDocumentInfo(IFvClient *c, intptr_t a, intptr_t b, intptr_t d) {
  Ev *s = E(c);
  if (ControlEvent_Record *r = wanted(s, 21)) queue(s, r, {app(s), ctl(s), (U)text(a), (U)text(d), (U)text(b)});
  return (U)c;
}
U onFocusInfo(IFvClient *c, intptr_t a, intptr_t t, intptr_t b, intptr_t data, intptr_t length) {
  Ev *s = E(c);
  ControlEvent_Record *r = wanted(s, 22);
  if (r == nullptr) return (U)c;
  void *block = nullptr;
  // An absent or empty block is passed as null with length 0.
  if (data != 0 && length > 0) {
    block = UE2Mem_malloc((size_t)length);
    if (block != nullptr) memcpy(block, (const void *)data, (size_t)length);
  }
  // The length follows the copy, not the input: if 64 bytes could not be allocated, the handler
  // gets null and 0. Unlike onPan, the event is still sent, since its other values are of use
  // without the block.
  queue(s, r, {app(s), ctl(s), (U)a, (U)text(t), (U)b, (U)block, (U)(block != nullptr ? length : 0)});
  return (U)c;
}
PLAIN2(onPageChange, 23)
PLAIN1(onRefreshThumbnail, 24)
U onSearch(IFvClient *c, intptr_t a, intptr_t b, intptr_t d, intptr_t e, intptr_t f, intptr_t g, intptr_t t) {
  Ev *s = E(c);
  // Six numbers and then the text make nine values, with the text last, where freeSearch looks for
  // it.
  if (ControlEvent_Record *r = wanted(s, 25))
    queue(s, r, {app(s), ctl(s), (U)a, (U)b, (U)d, (U)e, (U)f, (U)g, (U)text(t)});
  return (U)c;
}
PLAIN0(onDocPosChanged, 26)
PLAIN0(onHqRenderComplete, 27)
U onSelectionRegion(IFvClient *c, intptr_t v1, intptr_t v2, intptr_t v3, intptr_t v4, intptr_t v5, intptr_t v6,
                    intptr_t v7, intptr_t v8, intptr_t v9, intptr_t v10, intptr_t v11, intptr_t v12) {
  Ev *s = E(c);
  // All twelve are plain numbers, so this slot needs no cleanup.
  if (ControlEvent_Record *r = wanted(s, 28))
    queue(s, r, {app(s), ctl(s), (U)v1, (U)v2, (U)v3, (U)v4, (U)v5, (U)v6, (U)v7, (U)v8, (U)v9, (U)v10, (U)v11,
                 (U)v12});
  return (U)c;
}
PLAIN1(onDocAttributesChanged, 29)
PLAIN1(onEditResult, 30)
PLAIN1(onDocumentLayout, 31)
PLAIN2(onTransactionChanged, 32)
VALUE_TEXT(onSend, 33)
VALUE_TEXT(onPrint, 34)
PLAIN2(onPrintProgress, 35)
U onPrinterFound(IFvClient *c, intptr_t id, intptr_t name, intptr_t description, intptr_t emulation,
                 uint8_t colour) {
  Ev *s = E(c);
  // The three texts are values three to five, the positions that freePrinter releases.
  if (ControlEvent_Record *r = wanted(s, 36))
    queue(s, r, {app(s), ctl(s), (U)text(id), (U)text(name), (U)text(description), (U)emulation, (U)colour});
  return (U)c;
}
PLAIN1(onSearchForPrinters, 37)

/* ---- the releases of copied values, run whether or not the handler ran ---- */

void free3(U, U, U t, void *) { UE2Mem_free((void *)t); }
// A cleanup takes the same values in the same order as the handler, with the user data last. The
// parameter it frees must therefore match the position used in the queue call; if one changes, the
// other has to follow.
void free4Last(U, U, U, U t, void *) { UE2Mem_free((void *)t); }
void free4Third(U, U, U t, U, void *) { UE2Mem_free((void *)t); }
// Frees all three texts of onDocumentInfo, so the swapped order of the last two makes no
// difference here.
void free5(U, U, U a, U b, U d, void *) {
  for (U t : {a, b, d}) UE2Mem_free((void *)t);
}
// Releases the text in fourth place and the data block in sixth; the values around them are plain
// numbers.
void freeFocus(U, U, U, U t, U, U block, U, void *) {
  UE2Mem_free((void *)t);
  UE2Mem_free((void *)block);
}
void freeSearch(U, U, U, U, U, U, U, U, U t, void *) { UE2Mem_free((void *)t); }
void freePrinter(U, U, U a, U b, U d, U, U, void *) {
  for (U t : {a, b, d}) UE2Mem_free((void *)t);
}
void destroyError(U, U, U, U error, void *) { UE2Error_destroy((UE2Error *)error); }

// Answers for the general ID and the file viewer's event ID, and adds a reference that the caller
// must release. Other IDs give null and leave the count alone.
IUnknownBaseClass *queryInterface(IUnknownBaseClass *o, InterfaceID id) {
  if (o == nullptr || (id != InterfaceID_Any && id != IControlFileViewerEventClass_ID)) return nullptr;
  IUnknownBaseClass_addRef(o);
  return o;
}

// Gives the two-argument destructor the one-argument form that the base object stores.
void destructor(IUnknownBaseClass *o) { IControlFileViewerEventClass_destructor(o, nullptr); }

/* ---- clips and the hooks ---- */

const UE2FileViewer_AppHooks Hooks = {IControlFileViewerEventClass_new, UE2FileViewerClip_getInterface};

} // namespace

// Finalises the guard and does not free the object's memory; the failure path in
// IControlFileViewerEventClass_new frees that itself after the destructor.
void IControlFileViewerEventClass_destructor(IUnknownBaseClass *object, void *) {
  if (object != nullptr) UE2Event_SyncData_finalise(&((IControlEventClass *)object)->guard);
}

IControlEventClass *IControlFileViewerEventClass_new(Kelda_Context *ctx) {
  // The common events (slots 3-10) behave as every control's: they are
  // taken from the plainest event class.
  IControlEventClass *plain = IControlLabelEventClass_new(ctx);
  if (plain == nullptr) return nullptr;
  Ev *s = (Ev *)Pal_Mem_calloc(1, sizeof *s);
  if (s == nullptr) {
    IUnknown_release(plain);
    Error_setIgnoreErrOom();
    return nullptr;
  }
  // Takes over entries 0 to 10 of the plain event's table, then the cleanups of the common
  // records. Handlers are not copied: they stay null from the zeroed allocation until someone sets
  // them. The plain event is needed no longer than this.
  for (int i = 0; i <= 10; i++) s->table[i] = plain->table[i];
  for (int i = 0; i < ControlEvent_Count; i++) s->common.records[i].cleanup = plain->records[i].cleanup;
  IUnknown_release(plain);
  // Entry 0 has just been copied from the label's event class, so it is replaced to make the
  // object answer to the file viewer's ID.
  s->table[0] = (void *)queryInterface;
  IControlFileViewerEvent_Methods *m = (IControlFileViewerEvent_Methods *)s->table;
  // Fills slots 11 to 37. Each callback passes its own slot number to wanted, so the method's
  // place in the table and that number must agree, or the event would reach another event's
  // handler.
  m->onDocumentLoading = onDocumentLoading;
  m->onDocumentLoaded = onDocumentLoaded;
  m->onDocumentProgress = onDocumentProgress;
  m->onDocumentClosed = onDocumentClosed;
  m->onError = onError;
  m->onZoom = onZoom;
  m->onFlowMode = onFlowMode;
  m->onDocumentScroll = onDocumentScroll;
  m->onPan = onPan;
  m->onPanLimits = onPanLimits;
  m->onDocumentInfo = onDocumentInfo;
  m->onFocusInfo = onFocusInfo;
  m->onPageChange = onPageChange;
  m->onRefreshThumbnail = onRefreshThumbnail;
  m->onSearch = onSearch;
  m->onDocPosChanged = onDocPosChanged;
  m->onHqRenderComplete = onHqRenderComplete;
  m->onSelectionRegion = onSelectionRegion;
  m->onDocAttributesChanged = onDocAttributesChanged;
  m->onEditResult = onEditResult;
  m->onDocumentLayout = onDocumentLayout;
  m->onTransactionChanged = onTransactionChanged;
  m->onSend = onSend;
  m->onPrint = onPrint;
  m->onPrintProgress = onPrintProgress;
  m->onPrinterFound = onPrinterFound;
  m->onSearchForPrinters = onSearchForPrinters;
  // Lists the slots whose values include something copied or converted; the others pass plain
  // words and keep a null cleanup. A callback that starts to copy a value needs an entry here, or
  // the copy leaks.
  ControlEvent_Record *r = s->records;
  r[11 - 11].cleanup = (UE2Event_Fn)free3;
  r[12 - 11].cleanup = (UE2Event_Fn)free3;
  r[15 - 11].cleanup = (UE2Event_Fn)destroyError;
  r[19 - 11].cleanup = (UE2Event_Fn)free4Third;
  r[21 - 11].cleanup = (UE2Event_Fn)free5;
  r[22 - 11].cleanup = (UE2Event_Fn)freeFocus;
  r[25 - 11].cleanup = (UE2Event_Fn)freeSearch;
  r[33 - 11].cleanup = (UE2Event_Fn)free4Last;
  r[34 - 11].cleanup = (UE2Event_Fn)free4Last;
  r[36 - 11].cleanup = (UE2Event_Fn)freePrinter;
  IUnknownBaseClass *base = &s->common.base;
  // The table lies inside the object, so each event has its own and the pointer lasts as long as
  // the event does.
  base->methodTable = (IUnknown_Methods *)s->table;
  base->methodCount = IControlFileViewerEvent_SlotCount;
  // This first reference goes to the caller.
  base->refCount = 1;
  base->interfaceId = IControlFileViewerEventClass_ID;
  base->context = ctx;
  // Set up before the mutex, because a mutex failure runs the destructor, which finalises the
  // guard.
  UE2Event_SyncData_initialise(ctx, &s->common.guard);
  base->destructor = destructor;
  // With no context no mutex is made, and the event is returned without one.
  if (ctx != nullptr) {
    int err = Pal_Thread_mutexInit(ctx, &base->mutex);
    if (err != 0) {
      // The object has not been handed out yet, so it is undone by hand: first the guard, then the
      // memory.
      destructor(base);
      Pal_Mem_free(s);
      if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
      return nullptr;
    }
  }
  return &s->common;
}

// Hooks is a constant with static lifetime, so the pointer stays valid until it is replaced by
// null on removal.
void FileViewer_installUe2Hooks(Kelda_Context *ctx) { UE2FileViewer_setAppHooks(ctx, &Hooks); }
void FileViewer_removeUe2Hooks(Kelda_Context *ctx) { UE2FileViewer_setAppHooks(ctx, nullptr); }
