// The page control interface class (see ctrl_fileviewer.h).
#include "libraries/platform/error.h"
#include "ui/component/comp_lock.h"
#include "ui/component/event_classes.h"
#include "ui/component/ierror.h"
#include "ui/controls/document/page.h"
#include "ui/controls/uicontrol_object.h"
#include "ui/interfaces/ctrl_fileviewer.h"

namespace {

// Exposes a document page control as an interface object that shows one page of a document held by
// a file-viewer control. A slot turns the object into its control with pageOf, calls the matching
// control function and wraps a nonzero code in an error object. The object's own state is
// rememberedPage, the page last asked for: setPage uses it to skip repeats, getTitle to choose the
// page, and a successful setDocument resets it to -1. A client attaches a viewer with setDocument
// before choosing pages. Loading events go straight to the client and other events to the
// interactive class.
typedef IControlBaseClass B;

// Gives null for a null object or one without a control, and asserts that the component lock is
// held otherwise. Slots that go through it therefore need no lock check of their own.
UIControl_Page *pageOf(B *o) {
  UIControl_Control *c = o != nullptr ? GetControlImpl(o) : nullptr;
  if (c == nullptr) return nullptr;
  Comp_mutexHeldAssert(o->base.context, 1);
  return (UIControl_Page *)c;
}
// Code 0 means success and gives null. For any other code o is read, so callers must have ruled
// out a null object first.
IErrorClass *error(B *o, int code) { return code != 0 ? IError_createError(o->base.context, code) : nullptr; }
// Accepts a null object, unlike error, so it suits the branch where pageOf found nothing.
IErrorClass *bad(B *o) { return IError_createError(o != nullptr ? o->base.context : nullptr, Error_BadArgument); }
// For failures where the object may be null and no context is looked up: the error is created
// without one.
IErrorClass *badNoContext() { return IError_createError(nullptr, Error_BadArgument); }
IControlPageClass *P(B *o) { return (IControlPageClass *)o; }

void fill(void *table) {
  IControlPage_Methods *t = (IControlPage_Methods *)table;
  // Copies the whole interactive table, so it must come before the lines that replace single slots
  // in it.
  t->interactive = IControlInteractive_Template;
  t->interactive.common.unknown.queryInterface = IControlPageClass_queryInterface;
  t->interactive.common.registerEventHandler = IControlPageClass_registerEventHandler;
  t->interactive.common.deregisterEventHandler = IControlPageClass_deregisterEventHandler;
  // The base class's loader is used as it is; this class adds no property handler.
  t->interactive.common.loadUiModel = IControlBaseClass_loadUiModel;
  t->setDocument = IControlPageClass_setDocument;
  t->setPage = IControlPageClass_setPage;
  t->getPage = IControlPageClass_getPage;
  t->fitTo = IControlPageClass_fitTo;
  t->getTitle = IControlPageClass_getTitle;
  t->setFlowMode = IControlPageClass_setFlowMode;
  t->getFlowMode = IControlPageClass_getFlowMode;
  t->setOnDemandConfig = IControlPageClass_setOnDemandConfig;
  t->setSynchronous = IControlPageClass_setSynchronous;
  t->getSynchronous = IControlPageClass_getSynchronous;
  t->getSelectionLimits = IControlPageClass_getSelectionLimits;
  t->getDocumentItemTypeAtPosition = IControlPageClass_getDocumentItemTypeAtPosition;
  t->getLinkUrlAtPosition = IControlPageClass_getLinkUrlAtPosition;
  t->setCacheZooming = IControlPageClass_setCacheZooming;
}

// The result pointer is written on failure too, as null, because p starts at null.
int createPage(UIControlContext *context, UIControl_Control **out) {
  UIControl_Page *p = nullptr;
  int code = UIControl_Page_create(context, &p);
  *out = (UIControl_Control *)p;
  return code;
}

} // namespace

/* ---- construction ------------------------------------------------------------------------- */

IUnknownBaseClass *IControlPageClass_new(Kelda_Context *ctx) {
  IControlBase_ClassInfo info = {IControlPageClass_ID,       IControlPage_SlotCount,  sizeof(IControlPage_Methods),
                                 sizeof(IControlPageClass),  fill,                    39,
                                 IControlPageClass_destructor, IControlPageClass_initialise, createPage};
  IControlBaseClass *o = IControlBaseClass_construct(ctx, &info);
  // -1 stands for no page asked for yet. Page numbers given to setPage are compared with it, so it
  // has to be set before the object is handed out.
  if (o != nullptr) P(o)->rememberedPage = -1;
  return o != nullptr ? &o->base : nullptr;
}

IErrorClass *IControlPageClass_initialise(B *o, const char *, intptr_t, UiModel *model) {
  if (o == nullptr) return badNoContext();
  // Initialising again forgets the page, so the next request for the same page number goes to the
  // control.
  P(o)->rememberedPage = -1;
  return error(o, IControlInteractiveClass_initialise(o, model));
}

void IControlPageClass_destructor(IUnknownBaseClass *base) {
  B *o = (B *)base;
  if (o == nullptr) return;
  // Order matters from here on: the interactive part is finalised and the base destructor run
  // while the control still exists, and only then is the control destroyed.
  Comp_mutexHeldAssert(o->base.context, 1);
  IControlInteractiveClass_finalise(o);
  IControlBaseClass_destructor(base);
  if (o->data.implementation != nullptr) UIControl_Object_destroy(&o->data.implementation->object);
  // Cleared so that nothing later finds a destroyed control through the object.
  o->data.implementation = nullptr;
}

IUnknownBaseClass *IControlPageClass_queryInterface(IUnknownBaseClass *self, InterfaceID id) {
  static const InterfaceID ids[] = {IControlPageClass_ID};
  // The page answers its own id here; whatever else it answers is decided by the shared class
  // query.
  return IControlBaseClass_queryClass(self, id, ids, 1);
}

/* ---- events ------------------------------------------------------------------------------- */

IErrorClass *IControlPageClass_registerEventHandler(B *o, intptr_t, uint32_t maskLow, uint32_t maskHigh,
                                                    IUnknownBaseClass *client) {
  // The control will call onEventhandler with a record that holds this object and the client.
  return IControlBaseClass_registerEventHandlerCommon(o, IControlPage_EventClass, maskLow, maskHigh, client,
                                                      IControlPageClass_onEventhandler);
}

IErrorClass *IControlPageClass_deregisterEventHandler(B *o, intptr_t, uint32_t maskLow, uint32_t maskHigh,
                                                      IUnknownBaseClass *client) {
  return IControlBaseClass_deregisterEventHandlerCommon(o, IControlPage_EventClass, maskLow, maskHigh, client);
}

uint32_t IControlPageClass_onEventhandler(void *recordData, UIControl_Control *source, const UIControl_Event *event) {
  IControlBase_EventHandler *r = (IControlBase_EventHandler *)recordData;
  if (r == nullptr || event == nullptr || r->control == nullptr) return 0;
  B *o = r->control;
  // Events of a disabled page are dropped, as are events whose record has no client.
  if (!IControlBase_methods(o)->getEnabled(o) || r->handler == nullptr) return 0;
  // Type 0 with sub 1 or 2 is the page's own event; its sub is passed on unchanged as the state.
  if (event->type == 0 && (event->sub == 1 || event->sub == 2)) {
    // Reads the callback by position, entry 11 of the client's method table. The client's table
    // must therefore have that layout, and moving entries in it would call the wrong function.
    IControlEvent_StateFn onLoading = (IControlEvent_StateFn)((void **)r->handler->methodTable)[11];
    if (onLoading != nullptr) onLoading((IControlEventClass *)r->handler, (int32_t)event->sub);
    // Handled even if the client left the callback empty, so the interactive class does not see
    // it.
    return 1;
  }
  return IControlInteractiveClass_onEventhandler(recordData, source, event);
}

/* ---- own slots ---------------------------------------------------------------------------- */

IErrorClass *IControlPageClass_setDocument(B *o, IUnknownBaseClass *fileViewer) {
  // Links the page to a viewer's document. Both objects need a control; the viewer is tested for
  // its class first, then the page.
  if (fileViewer == nullptr) return badNoContext();
  // The implementation reads the viewer as a file-viewer control: another
  // control would be misread.
  IUnknownBaseClass *asViewer = IUnknown_queryInterface(fileViewer, IControlFileViewerClass_ID);
  if (asViewer == nullptr) return bad(o);
  // The query served only as a type test, so its reference is given back at once. The pointer used
  // below is the caller's, which the caller keeps alive during the call.
  IUnknown_release(asViewer);
  UIControl_Control *viewer = GetControlImpl((B *)fileViewer);
  UIControl_Page *p = o != nullptr ? (UIControl_Page *)GetControlImpl(o) : nullptr;
  if (p == nullptr || viewer == nullptr) return bad(o);
  Comp_mutexHeldAssert(o->base.context, 1);
  int code = UIControl_Page_setDocument(p, viewer);
  // A new document: the next setPage reaches the control whatever it asks.
  if (code == 0) P(o)->rememberedPage = -1;
  return error(o, code);
}

IErrorClass *IControlPageClass_setPage(B *o, int32_t page) {
  UIControl_Page *p = pageOf(o);
  if (p == nullptr) return bad(o);
  // A repeat costs nothing: setPage(3) twice reaches the control once. After setDocument has reset
  // the value to -1, setPage(3) reaches it again.
  if (page == P(o)->rememberedPage) return nullptr;
  int code = UIControl_Page_setPage(p, page);
  P(o)->rememberedPage = page;
  return error(o, code);
}

IErrorClass *IControlPageClass_getPage(B *o, int32_t *page) {
  UIControl_Page *p = pageOf(o);
  if (p == nullptr || page == nullptr) return badNoContext();
  // Asks the control and not rememberedPage, so the answer is the control's view and may differ
  // from the last request.
  return error(o, UIControl_Page_getPage(p, page));
}

IErrorClass *IControlPageClass_fitTo(B *o, int32_t a, int32_t b) {
  UIControl_Page *p = pageOf(o);
  // The control's result is dropped on purpose of the cast: the caller sees an error only when
  // there is no control.
  if (p == nullptr) return bad(o);
  (void)UIControl_Page_fitTo(p, a, b);
  return nullptr;
}

IErrorClass *IControlPageClass_getTitle(B *o, int32_t word, uint16_t **title) {
  UIControl_Page *p = pageOf(o);
  if (p == nullptr) return bad(o);
  // The title is for the page last given to setPage, not one the caller names. Before any setPage
  // the control is asked with -1.
  return error(o, UIControl_Page_getTitle(p, P(o)->rememberedPage, word, title));
}

IErrorClass *IControlPageClass_setFlowMode(B *o, int32_t) {
  UIControl_Page *p = pageOf(o);
  if (p == nullptr) return bad(o);
  return error(o, UIControl_Page_setFlowMode(p));
}

int32_t IControlPageClass_getFlowMode(B *o) {
  UIControl_Page *p = pageOf(o);
  // 1 is the answer when there is no control.
  return p != nullptr ? UIControl_Page_getFlowMode(p) : 1;
}

IErrorClass *IControlPageClass_setOnDemandConfig(B *o, intptr_t config) {
  UIControl_Page *p = pageOf(o);
  if (p == nullptr) return bad(o);
  (void)UIControl_Page_setOnDemandConfig(p, config);
  return nullptr;
}

IErrorClass *IControlPageClass_setSynchronous(B *o, int32_t on) {
  UIControl_Page *p = pageOf(o);
  if (p == nullptr) return bad(o);
  (void)UIControl_Page_setSynchronous(p, on);
  return nullptr;
}

IErrorClass *IControlPageClass_getSynchronous(B *o, int32_t *on) {
  UIControl_Page *p = pageOf(o);
  if (p == nullptr) return bad(o);
  // A null output pointer is accepted and still counts as success.
  if (on != nullptr) *on = UIControl_Page_getSynchronous(p);
  return nullptr;
}

IErrorClass *IControlPageClass_getSelectionLimits(B *o, int32_t *capabilities, int32_t *startFlag, int32_t *endFlag,
                                                  int32_t *word, int32_t *startX, int32_t *startY, int32_t *end1X,
                                                  int32_t *end1Y, int32_t *end2X, int32_t *end2Y, int32_t *boxX0,
                                                  int32_t *boxY0, int32_t *boxX1, int32_t *boxY1) {
  UIControl_Page *p = pageOf(o);
  if (p == nullptr) return badNoContext();
  // The order here is the order of coords as the control sees it. Entry 4, for example, is end2X
  // in both arrays, so the two must be changed together.
  int32_t *outs[10] = {startX, startY, end1X, end1Y, end2X, end2Y, boxX0, boxY0, boxX1, boxY1};
  int32_t coords[10];
  // The coordinates go in as well as out: the caller's present values are handed to the control,
  // with 0 for a pointer that is null.
  for (int i = 0; i < 10; i++) coords[i] = outs[i] != nullptr ? *outs[i] : 0;
  int code = UIControl_Page_getSelectionLimits(p, capabilities, startFlag, endFlag, word, coords);
  // Copied back whatever the code is, so after an error the caller's variables hold what the
  // control left in coords.
  for (int i = 0; i < 10; i++)
    if (outs[i] != nullptr) *outs[i] = coords[i];
  return error(o, code);
}

uint32_t IControlPageClass_getDocumentItemTypeAtPosition(B *o, int32_t x, int32_t y, int32_t distance) {
  UIControl_Page *p = pageOf(o);
  if (p == nullptr) return 0;
  // The slot returns a kind and no error, so a failed lookup shows as 0 unless the control wrote
  // something. Running out of memory is recorded separately.
  uint32_t kind = 0;
  int code = UIControl_Page_getDocObjectAtPosition(p, x, y, distance, &kind);
  if (code == Error_OutOfMemory) Error_setIgnoreErrOom();
  return kind;
}

IErrorClass *IControlPageClass_getLinkUrlAtPosition(B *o, int32_t x, int32_t y, int32_t distance, char **url) {
  UIControl_Page *p = pageOf(o);
  if (p == nullptr) return badNoContext();
  return error(o, UIControl_Page_getLinkUrlAtPosition(p, x, y, distance, url));
}

IErrorClass *IControlPageClass_setCacheZooming(B *o, int32_t on) {
  UIControl_Page *p = pageOf(o);
  if (p == nullptr) return badNoContext();
  return error(o, UIControl_Page_setCacheZooming(p, on));
}
