// The page control: one page of a document through a document display
// client whose moves and scale changes drive the control's geometry.
#include "ui/controls/document/page.h"

#include <string.h>

#include "libraries/core/screen_db.h"
#include "libraries/display/animation_prepare.h"
#include "libraries/display/client.h"
#include "libraries/display/default_layer.h"
#include "libraries/docview/edr_display_client.h"
#include "libraries/docview/edr_visual.h"
#include "libraries/docview/hit_test.h"
#include "libraries/drawing/edr_drawing.h"
#include "libraries/drawing/edr_picture.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/editing/edr_selection.h"
#include "libraries/files/url.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/error.h"
#include "libraries/platform/event/locking.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/rasteriser/fixed_point.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/transform.h"
#include "ui/controls/document/fileviewer.h"

// An unchecked cast that reaches the base control's fields (position, size, scale, client) from a
// page pointer.
#define C(x) ((UIControl_Control *)(x))

/* ---- display client ---------------------------------------------------------------------------- */

typedef struct PageClient {
  // Handed to the control as its client in placeholder mode only. Outside that mode the control
  // holds inner directly and this struct is just a record kept in the page's clientRecord.
  UnidispClient base;
  // In placeholder mode it is destroyed by pageClientDestroy. Outside it the control owns this
  // client, and freeing the record must leave it alone.
  UnidispClient *inner;
  UIControl_Page *page;
  IUnidispExtent savedExtent;   // the inner client's own records, before redirection
  IUnidispScaling savedScaling;
  IUnidispChangeable savedChangeable; // outside placeholder mode
  // Each flag says that its saved copy was filled. A client may lack an interface, so the copies
  // are read only behind these flags.
  int haveExtent, haveScaling, haveChangeable;
} PageClient;

// Answers extent and scaling with the saved copies, so a caller that goes through the control's
// client reaches the inner client's own functions. Querying inner directly gives the redirected
// ones, which lead back to the control. Other interfaces pass straight through to inner.
static void *pageClientQuery(void *object, UnidispIid iid) {
  PageClient *k = (PageClient *)object;
  if (iid == iidUnidispExtent && k->haveExtent) return &k->savedExtent;
  if (iid == iidUnidispScaling && k->haveScaling) return &k->savedScaling;
  return k->inner != nullptr ? UnidispClient_queryInterface(k->inner, iid) : nullptr;
}

static void pageClientDestroy(void *object) {
  PageClient *k = (PageClient *)object;
  // Cleared before the inner client goes down, so that a redirected call arriving during its
  // destruction finds no record and leaves the saved interfaces alone.
  if (k->page != nullptr) k->page->clientRecord = nullptr;
  UnidispClient_destroy(k->inner);
  Pal_Mem_free(k);
}

// Null until pageUnidispCreate has succeeded and again after pageClientDestroy, so callers have to
// allow for a page without a client.
static PageClient *pageClient(UIControl_Page *p) { return (PageClient *)p->clientRecord; }

// The inner client's moves place the control, and the client itself
// where its manager keeps it: the client's extent is where pans and zooms
// start from, so it must stay where the control is.
static int moveControl(void *object, const Point *origin, const BoundingBox *area) {
  UIControl_Page *p = (UIControl_Page *)object;
  if (area == nullptr) return 0;
  // The area is given by its corners and the control takes a size: corners (10, 20) and (110, 170)
  // become position 10, 20 and size 100 by 150. Only running out of memory is signalled; other
  // errors are dropped and the move still reaches the client.
  int err = UIControl_Control_setExtent(C(p), area->x0, area->y0, area->x1 - area->x0,
                                        area->y1 - area->y0);
  Error_signalOomIfOom(err == Error_OutOfMemory ? err : 0);
  PageClient *k = pageClient(p);
  // Uses the saved copy. The interface inside the inner client now points at this function, so
  // calling that one would recurse.
  if (k != nullptr && k->haveExtent) IUnidispExtent_move(&k->savedExtent, origin, area);
  return 0;
}

static int panControl(void *object, int dx, int dy) {
  UIControl_Page *p = (UIControl_Page *)object;
  // A pan is relative, so it is added to the control's present position, and the client is then
  // shifted by the same amount to keep the two together.
  int err = UIControl_Control_setPosition(C(p), C(p)->x + dx, C(p)->y + dy);
  Error_signalOomIfOom(err == Error_OutOfMemory ? err : 0);
  PageClient *k = pageClient(p);
  if (k != nullptr && k->haveExtent) IUnidispExtent_pan(&k->savedExtent, dx, dy);
  return 0;
}

// The scale change the inner client reports.
static void setScaleDirect(void *object, int32_t sx, int32_t sy) {
  UIControl_Page *p = (UIControl_Page *)object;
  // An unchanged scale stops here, so neither the inner client nor the scale callback hears of it.
  if (sx == C(p)->scaleX && sy == C(p)->scaleY) return;
  // Stored before the callback runs, so that a callback reading the control's scale sees the new
  // values.
  C(p)->scaleX = sx, C(p)->scaleY = sy;
  PageClient *k = pageClient(p);
  if (k != nullptr && k->haveScaling) IUnidispScaling_setScale(&k->savedScaling, sx, sy);
  if (p->scaleCallback != nullptr) p->scaleCallback(p->callbackUser, sx, sy);
}

static void getRequiredSize(void *object, int64_t *width, int64_t *height) {
  UIControl_Page *p = (UIControl_Page *)object;
  PageClient *k = pageClient(p);
  // Without a saved scaling interface the outputs are left as the caller set them.
  if (k != nullptr && k->haveScaling) IUnidispScaling_getRequiredSize(&k->savedScaling, width, height);
}

static void callMove(UIControl_Page *p) {
  if (p->moveCallback != nullptr)
    p->moveCallback(p->callbackUser, C(p)->x, C(p)->y, C(p)->width, C(p)->height);
}

// Outside placeholder mode the control places its client. While fitTo's
// fit is in force, each resize of the client (the page laid out or changed,
// the fit applied) gives the control the size the fit gives the page, and
// the control places its client again wherever the command target moved
// it; a page not laid out yet has no size and the control keeps its own.
static void followFit(UIControl_Page *p) {
  // The record must exist here: changeAndFollow and pageSetScale both check it before calling.
  PageClient *k = pageClient(p);
  IUnidispScaling *s =
      (IUnidispScaling *)UnidispClient_queryInterface(k->inner, iidUnidispScaling);
  // Zero sizes stand for a client without scaling as well as for a page not laid out, and both
  // take the branch that only places the client again.
  int64_t w = 0, h = 0;
  if (s != nullptr) IUnidispScaling_getRequiredSize(s, &w, &h);
  // Rounded as the command target rounds the client's area.
  int64_t pw = (w + 0x8000) >> 16, ph = (h + 0x8000) >> 16;
  // The sizes are 16.16 fixed point, rounded to nearest: 100.5 pixels is 6586368, and adding 32768
  // before the shift gives 101. The range test comes before the narrowing to 32 bits.
  if (pw > 0 && ph > 0 && pw <= INT32_MAX && ph <= INT32_MAX &&
      (pw != C(p)->width || ph != C(p)->height)) {
    // Calls the internal setter rather than pageSetDimensions, which would clear fitting and
    // change the fit mode, ending the very fit being followed. The move callback is therefore
    // called by hand.
    UIControl_Control_Internal_setDimensions(C(p), (int32_t)pw, (int32_t)ph);
    callMove(p);
  } else {
    Error_signalOomIfOom(UIControl_Control_Internal_unidispUpdateExtent(C(p)));
  }
}

// Stands in for the client's start and resize. The client's own function runs first so that
// followFit measures the updated page, and its result is returned whatever the follow does.
static int changeAndFollow(UIControl_Page *p, int start) {
  PageClient *k = pageClient(p);
  if (k == nullptr || !k->haveChangeable) return 0;
  int err = start ? IUnidispChangeable_start(&k->savedChangeable)
                  : IUnidispChangeable_resize(&k->savedChangeable);
  if (p->fitting && !p->following) {
    // Resizing the control can make the client resize again. While this flag is set such a nested
    // call only runs the saved function, which stops the recursion.
    p->following = 1;
    followFit(p);
    p->following = 0;
  }
  return err;
}

static int startControl(void *object) { return changeAndFollow((UIControl_Page *)object, 1); }
static int resizeControl(void *object) { return changeAndFollow((UIControl_Page *)object, 0); }

// Passes document events on to the control's listeners. The event number doubles as its bit in the
// control's mask: 1 and 2 are single bits, so each can be subscribed to separately, while 3 and
// above are dropped by the first test.
static void handleDocumentEvent(void *data, UnidispClient *, int event) {
  UIControl_Page *p = (UIControl_Page *)data;
  if (event != 1 && event != 2) return;
  uint32_t sub = (uint32_t)event;
  if ((C(p)->eventSubMask & sub) != sub) return;
  UIControl_Event e = {};
  e.cls = 0x401;
  e.sub = sub;
  UIControl_Control_fireEvent(C(p), &e);
}

// Builds the document client and ties it to the control in one of two ways. In placeholder mode
// the client's moves and scale changes are redirected to the control, which holds the wrapper.
// Otherwise the control holds the inner client itself and only start and resize are redirected.
// The page's record and the control's client are set on success only.
static int pageUnidispCreate(UIControl_Control *control) {
  UIControl_Page *p = (UIControl_Page *)control;
  UIControlContext *context = control->context;
  PageClient *k = (PageClient *)Pal_Mem_calloc(1, sizeof(PageClient));
  if (k == nullptr) return Error_OutOfMemory;
  UnidispClient_initialise(&k->base, pageClientQuery, pageClientDestroy);
  k->base.object = k;
  k->page = p;
  Locking_Callback *lock =
      context->lockingBase != nullptr ? Locking_Base_getCallback(context->lockingBase) : nullptr;
  Kelda_Context *engine = context->engine;
  int err;
  // Held just across the creation call and given back after it, whether or not creation worked.
  // The page's own reference is unaffected.
  if (p->document != nullptr) Edr_createReference(p->document);
  if (p->dummyMode)
    err = UnidispClientEdr_createDummy(engine, context->displayManager, p->document, 0, lock,
                                       (int)(intptr_t)p->display, 1, &k->inner);
  else
    err = UnidispClientEdr_create(engine, context->displayManager, p->document, 0, lock,
                                  (int)(intptr_t)p->display, 1, &k->inner);
  if (p->document != nullptr) Edr_destroy(p->document);
  if (err == 0) {
    err = UnidispCommandTargetDefault_initialise(k->inner, nullptr);
    if (err == 8) err = 0; // a client that does not scale has no command target
  }
  if (err == 0) {
    IUnidispOverlayOutline *o =
        (IUnidispOverlayOutline *)UnidispClient_queryInterface(k->inner, iidUnidispOverlayOutline);
    if (o != nullptr) {
      IUnidispOverlayOutline_setColour(o, 0xFF808080);
      IUnidispOverlayOutline_enable(o, 1);
    }
    err = UnidispAnimation_prepareForAnimation(engine, k->inner);
  }
  if (err == 0 && !p->dummyMode) {
    // Shown as it is: the control places it, and follows its size while
    // fitted.
    IUnidispChangeable *x =
        (IUnidispChangeable *)UnidispClient_queryInterface(k->inner, iidUnidispChangeable);
    if (x != nullptr) {
      // The interface struct lives inside the client, so it is copied whole, with its original
      // object pointer, before being overwritten in place. In the other order the saved copy would
      // point back at the page.
      k->savedChangeable = *x, k->haveChangeable = 1;
      x->object = p, x->start = startControl, x->resize = resizeControl;
    }
    IUnidispOpaqueData *d =
        (IUnidispOpaqueData *)UnidispClient_queryInterface(k->inner, iidUnidispOpaqueData);
    // Lets code that has only the client find its page again.
    if (d != nullptr) IUnidispOpaqueData_store(d, p);
    p->clientRecord = k;
    control->client = k->inner;
    return 0;
  }
  if (err == 0) {
    IUnidispExtent *x = (IUnidispExtent *)UnidispClient_queryInterface(k->inner, iidUnidispExtent);
    if (x != nullptr) {
      // Copied before the redirection for the same reason as in the other mode: moveControl and
      // panControl need the client's original functions and object.
      k->savedExtent = *x, k->haveExtent = 1;
      x->object = p, x->move = moveControl, x->pan = panControl;
    }
    IUnidispScaling *s =
        (IUnidispScaling *)UnidispClient_queryInterface(k->inner, iidUnidispScaling);
    if (s != nullptr) {
      k->savedScaling = *s, k->haveScaling = 1;
      // All three fields change together, because the new functions cast object to a page.
      s->object = p, s->setScale = setScaleDirect, s->getRequiredSize = getRequiredSize;
    }
    IUnidispOpaqueData *d =
        (IUnidispOpaqueData *)UnidispClient_queryInterface(k->inner, iidUnidispOpaqueData);
    if (d != nullptr) IUnidispOpaqueData_store(d, p);
    p->clientRecord = k;
    // With the wrapper as the control's client, destroying that client runs pageClientDestroy,
    // which takes down the inner client and the record together.
    control->client = &k->base;
    return 0;
  }
  // Runs pageClientDestroy, which frees the record along with whatever was built in it. The
  // control's client has not been set at this point.
  UnidispClient_destroy(&k->base);
  return err;
}

// Gives null when there is no client yet or it has no document interface. The setters below treat
// that as nothing to notify, and those that store state still store it.
static IUnidispDocument *documentInterface(UIControl_Page *p) {
  PageClient *k = pageClient(p);
  return k != nullptr && k->inner != nullptr
             ? (IUnidispDocument *)UnidispClient_queryInterface(k->inner, iidUnidispDocument)
             : nullptr;
}

/* ---- per-type operations ----------------------------------------------------------------------- */

static const char *Page_getType(UIControl_Object *) { return "page"; }

static int pageSetPosition(UIControl_Control *c, int32_t x, int32_t y) {
  int err = UIControl_Control_Internal_setPosition(c, x, y);
  // Listeners hear of a move only after the control has accepted it, so the callback reads the
  // final position.
  if (err == 0) callMove((UIControl_Page *)c);
  return err;
}

static int pageSetDimensions(UIControl_Control *c, int32_t w, int32_t h) {
  UIControl_Page *p = (UIControl_Page *)c;
  p->fitting = 0; // a size given keeps the page's extent
  int err = UIControl_Control_Internal_setDimensions(c, w, h);
  PageClient *k = pageClient(p);
  // The mode is changed even if the new size was refused; only the move callback depends on
  // success.
  if (k != nullptr) UnidispPanzoom_setFitToMode(k->inner, 9);
  if (err == 0) callMove(p);
  return err;
}

// Unlike pageSetDimensions, this leaves fitting and the fit mode as they are.
static int pageSetExtent(UIControl_Control *c, int32_t x, int32_t y, int32_t w, int32_t h) {
  int err = UIControl_Control_Internal_setExtent(c, x, y, w, h);
  if (err == 0) callMove((UIControl_Page *)c);
  return err;
}

// A scale given sizes the control to the page at that scale. In dummy mode
// the client's move reaches the control through moveControl; outside it
// nothing does, so the control takes the size itself (and places its client
// again), or what holds it (a grid's cell) would keep the old page's size.
static void pageSetScale(UIControl_Control *c, int32_t sx, int32_t sy) {
  UIControl_Page *p = (UIControl_Page *)c;
  PageClient *k = pageClient(p);
  if (k == nullptr) return;
  // Cleared before the scale changes, so that a resize raised by the new scale is not followed by
  // changeAndFollow. The single followFit below does that work once the scale is in place.
  p->fitting = 0;
  UnidispPanzoom_setFitToMode(k->inner, 0);
  int err = UnidispClient_setZoomScale(k->inner, sx, sy);
  Error_signalOomIfOom(err == Error_OutOfMemory ? err : 0);
  // The changeable interface is saved only outside placeholder mode, so this test also selects the
  // mode. A call made from within a follow skips the step, as the outer one is still sizing the
  // control.
  if (err == 0 && k->haveChangeable && !p->following) {
    p->following = 1;
    followFit(p);
    p->following = 0;
  }
}

static int pageInit(UIControl_Control *c, UIControlContext *context) {
  int err = UIControl_Control_Internal_init(c, context);
  if (err != 0) return err;
  // Looked up after the base initialisation, not before. A control that still has no client at
  // this point initialises successfully, just without document events.
  IUnidispDocument *d = documentInterface((UIControl_Page *)c);
  if (d != nullptr) IUnidispDocument_setEventHandler(d, (void *)handleDocumentEvent, c);
  return 0;
}

static int pageProcessUIEvent(UIControl_Control *c, const UIControl_UIEvent *e, int phase) {
  // A disabled page answers 1 in phase 1 without involving the interactive base. In other phases
  // the event goes to the base even when disabled.
  if (phase == 1 && !UIControl_Control_getEnabled(c)) return 1;
  return UIControl_Interactive_Internal_processUIEvent(c, e, phase);
}

void UIControl_Page_Internal_create(UIControlContext *context, UIControl_Control *control) {
  // The base goes first, so that the page's entries written below replace the ones it set.
  UIControl_Interactive_Internal_create(context, control);
  UIControl_Vtable *t = control->object.vtable;
  // The type function doubles as a marker that the table already holds the page's entries, so the
  // others are written only when it differs.
  if (t->getType != Page_getType) {
    t->getType = Page_getType;
    t->control.unidispCreate = pageUnidispCreate;
    t->control.init = pageInit;
    t->control.setPosition = pageSetPosition;
    t->control.setDimensions = pageSetDimensions;
    t->control.setExtent = pageSetExtent;
    t->control.setScale = pageSetScale;
    t->control.calculateDerived = UIControl_Control_Internal_calculateBoxDerived;
    t->control.processUIEvent = pageProcessUIEvent;
  }
}

void UIControl_Page_Internal_destroy(UIControl_Object *object) {
  UIControl_Page *p = (UIControl_Page *)object;
  Wasp_Screen_destroy(p->screen);
  p->screen = nullptr;
  // The pointer is cleared now but the reference is kept until the end, so the document outlives
  // the client that shows it.
  Edr *doc = p->document;
  p->document = nullptr;
  // Outside placeholder mode the record is not the control's client: the
  // control destroys the document client, the record goes here.
  PageClient *k = pageClient(p);
  // Worked out before the base destructor runs, because in the wrapped case that call frees the
  // record and k may no longer be read.
  int wrapped = k != nullptr && C(p)->client == &k->base;
  UIControl_Interactive_Internal_destroy(object);
  if (!wrapped && k != nullptr) Pal_Mem_free(k);
  if (doc != nullptr) Edr_destroy(doc);
}

int UIControl_Page_create(UIControlContext *context, UIControl_Page **out) {
  // A missing output gives 8 here, whereas the other functions give 16 for null arguments. On any
  // later failure the output stays null.
  if (out == nullptr) return 8;
  *out = nullptr;
  UIControl_Control *c = nullptr;
  int err = UIControl_Control_Internal_make(context, sizeof(UIControl_Page), UIControl_Type_Page,
                                            UIControl_Vtable_Entries, UIControl_Page_Internal_create,
                                            UIControl_Page_Internal_destroy, &c);
  if (err != 0) return err;
  UIControl_Page *p = (UIControl_Page *)c;
  p->section = p->page = 0;
  *out = p;
  return 0;
}

/* ---- interface ----------------------------------------------------------------------------------- */

int UIControl_Page_setEdr(UIControl_Page *p, Edr *document, void *display) {
  if (p == nullptr) return 16;
  // The new reference is taken before the old one is dropped, so setting the same document again
  // cannot free it in between.
  if (document != nullptr) Edr_createReference(document);
  if (p->document != nullptr) Edr_destroy(p->document);
  p->document = document;
  // Document and display are read when the client is created. An existing client is not told of a
  // change here; setDocument does that separately through replaceEdr.
  p->display = display;
  return 0;
}

int UIControl_Page_setDummyMode(UIControl_Page *p) {
  if (p == nullptr) return 16;
  // Has to be set before the client is created, since pageUnidispCreate reads it once to choose
  // the kind of client. Nothing here clears it again.
  p->dummyMode = 1;
  return 0;
}

int UIControl_Page_setDocument(UIControl_Page *p, UIControl_Control *fileViewer) {
  if (p == nullptr || fileViewer == nullptr) return 16;
  UIControl_FvSimple *fv = (UIControl_FvSimple *)fileViewer;
  // A rasteriser screen of the viewer's geometry without pixel memory:
  // hit tests only measure against it.
  Wasp_Screen *s = nullptr;
  const Kelda_Screen *d = &fv->screen;
  // Width and height are raised to at least 1, so a viewer that has no size yet still yields a
  // screen.
  int err = Wasp_Screen_createEx(C(p)->context->engine, &s, d->width > 0 ? d->width : 1,
                                 d->height > 0 ? d->height : 1, d->pixelFormat, d->resolution,
                                 nullptr, 0);
  if (err != 0) return Error_OutOfMemory;
  // The old screen goes only once the new one exists, so a failure above leaves the page as it
  // was.
  Wasp_Screen_destroy(p->screen);
  p->screen = s;
  Edr *doc = UIControl_DocViewItemManager_getDocument(fv->manager);
  // A viewer without a document still replaces the screen, but the page keeps the document it had
  // and the call succeeds.
  if (doc == nullptr) return 0;
  UIControl_Page_setEdr(p, doc, p->display);
  IUnidispDocument *i = documentInterface(p);
  // setEdr changed only the page's own pointer; this switches the client that is already showing.
  // Without a client, the stored document is picked up at creation.
  return i != nullptr ? IUnidispDocument_replaceEdr(i, doc) : 0;
}

int UIControl_Page_setSectionAndPage(UIControl_Page *p, int32_t section, int32_t page,
                                     int32_t word) {
  if (p == nullptr) return 16;
  // Stored as given, with no check against the document. The pair is what getPage, the natural
  // size, the selection limits and the hit tests use later.
  p->section = section, p->page = page;
  IUnidispDocument *i = documentInterface(p);
  if (i != nullptr) IUnidispDocument_changePage(i, section, page, word);
  return 0;
}

int UIControl_Page_setPage(UIControl_Page *p, int32_t documentPage) {
  if (p == nullptr) return 16;
  if (p->document == nullptr) return 8; // no document: no page to show
  int32_t section = 0, page = 0;
  // Turns a page number counted over the whole document into a section and a page within it.
  // Nothing is stored until this succeeds, so a bad number leaves the current page showing.
  int err = Edr_Layout_getSectionAndPage(&section, &page, p->document, documentPage);
  if (err != 0) return err;
  IUnidispDocument *i = documentInterface(p);
  if (i != nullptr) IUnidispDocument_changePage(i, section, page, 0);
  p->section = section, p->page = page;
  return 0;
}

int UIControl_Page_getPage(UIControl_Page *p, int32_t *documentPage) {
  if (p == nullptr || documentPage == nullptr) return 16;
  if (p->document == nullptr) {
    *documentPage = -1; // nothing shown
    return 0;
  }
  int err = Edr_Layout_getDocumentPageNumber(documentPage, p->document, p->section, p->page);
  // This one code is turned into page -1 with success, the same answer as for no document. Other
  // errors go back to the caller unchanged.
  if (err == 4097) {
    *documentPage = -1;
    return 0;
  }
  return err;
}

int UIControl_Page_getNaturalDimensions(UIControl_Page *p, int32_t, int32_t *width,
                                        int32_t *height) {
  if (p == nullptr || width == nullptr || height == nullptr) return 16;
  *width = *height = 0;
  Edr_Layout_Page *page = nullptr;
  int err = Edr_Layout_getPage(&page, p->document, p->section, p->page, Edr_Layout_Lock_Read);
  if (err != 0) return err;
  // Read while the page is locked and copied out before the release. The result is in layout
  // units, with no zoom or resolution applied, and a page without an extent reports 0 by 0.
  const BoundingBox *b = Edr_Layout_docExtent(page->root);
  if (b != nullptr) *width = b->x1 - b->x0, *height = b->y1 - b->y0;
  Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
  return 0;
}

// The caller gets a buffer from Pal_Mem and has to free it. The whole text is converted first and
// then cut in place, so the buffer may be longer than the title. A limit of 0 or less gives an
// empty string.
int UIControl_Page_titleFromUtf8(const char *utf8, int32_t maxChars, uint16_t **title) {
  *title = (uint16_t *)Pal_Mem_malloc(Ustring_getLengthOfUtf8AsUnicode(utf8) * sizeof(uint16_t));
  if (*title == nullptr) return Error_OutOfMemory;
  Ustring_copyUtf8ToUnicode(*title, utf8);
  // At most maxChars characters: a surrogate pair is one and stays whole.
  int32_t chars = 0;
  size_t i = 0;
  while ((*title)[i] != 0 && chars < maxChars) {
    // Looking one unit ahead stays inside the buffer, because the current unit is not the
    // terminator. With a limit of 2 and the units A, D83D, DE00, B, the index goes 0, 1, 3 and the
    // cut falls before B, keeping the pair.
    bool pair = ((*title)[i] & 0xFC00) == 0xD800 && ((*title)[i + 1] & 0xFC00) == 0xDC00;
    i += pair ? 2 : 1;
    chars++;
  }
  (*title)[i] = 0;
  return 0;
}

int UIControl_Page_getTitle(UIControl_Page *p, int32_t a, int32_t maxChars, uint16_t **title) {
  if (p == nullptr || title == nullptr) return 16;
  *title = nullptr;
  if (p->document == nullptr) return 0; // nothing shown: no title
  char *t = nullptr;
  int err = Edr_Layout_getPageTitle(p->document, a, 0x7FFF, &t);
  // A page without a title leaves the output null and still returns 0, so callers must check the
  // pointer as well as the result.
  if (err == 0 && t != nullptr) err = UIControl_Page_titleFromUtf8(t, maxChars, title);
  Pal_Mem_free(t);
  return err;
}

int UIControl_Page_setMotionCallbacks(UIControl_Page *p, UIControl_Page_MoveFn move,
                                      UIControl_Page_ScaleFn scale, void *user) {
  if (p == nullptr) return 16;
  // Both callbacks share one user pointer. Passing null for either function turns off that report
  // alone.
  p->moveCallback = move, p->scaleCallback = scale, p->callbackUser = user;
  return 0;
}

void UIControl_Page_placeClientAtControl(UIControl_Page *p) {
  PageClient *k = p != nullptr ? pageClient(p) : nullptr;
  BoundingBox b = {0, 0, 0, 0};
  // The extent interface is saved only in placeholder mode, so in the other mode this does
  // nothing.
  if (k == nullptr || !k->haveExtent || k->inner == nullptr || !UnidispClient_getExtent(k->inner, &b)) return;
  // The shift is the gap between the two: a control at (30, 40) with its client at (10, 50) needs
  // 20 and -10. It goes through the saved pan, so panControl is not run and the control itself
  // stays put.
  int dx = C(p)->x - b.x0, dy = C(p)->y - b.y0;
  if (dx != 0 || dy != 0) IUnidispExtent_pan(&k->savedExtent, dx, dy);
}

// Gives the inner client, not the wrapper the control may hold. It is borrowed: the caller must
// not destroy it, and it lasts no longer than the control's client.
UnidispClient *UIControl_Page_getUnidispClient(UIControl_Page *p) {
  PageClient *k = p != nullptr ? pageClient(p) : nullptr;
  return k != nullptr ? k->inner : nullptr;
}

int UIControl_Page_setZoomOrig(UIControl_Page *p, int32_t x, int32_t y) {
  UnidispClient *k = UIControl_Page_getUnidispClient(p);
  if (k == nullptr) return 16;
  UnidispClient_setZoomOrig(k, x, y);
  return 0;
}

int UIControl_Page_fitTo(UIControl_Page *p, int32_t width, int32_t height) {
  UnidispClient *k = UIControl_Page_getUnidispClient(p);
  if (k == nullptr) return 16;
  // Off while the old mode is dropped and the limits change, so that a resize raised by either
  // does not resize the control to a half-prepared fit.
  p->fitting = 0;
  UnidispPanzoom_setFitToMode(k, 0);
  BoundingBox limits = {0, 0, width, height};
  // The fit is applied even if setting the limits fails; the error is only handed back at the end.
  int err = UnidispClient_setPanLimits(k, &limits);
  // Set before the fit's resize, which gives the control its size at once
  // when the page is laid out.
  p->fitting = 1;
  UnidispPanzoom_setFitToMode(k, 8);
  return err;
}

int UIControl_Page_setCacheZooming(UIControl_Page *p, int on) {
  // A missing page or client is accepted quietly, and the setting is not kept for a client made
  // later.
  IUnidispDocument *i = p != nullptr ? documentInterface(p) : nullptr;
  if (i != nullptr) IUnidispDocument_setCacheZooming(i, on);
  return 0;
}

int UIControl_Page_setOnDemandConfig(UIControl_Page *p, intptr_t word) {
  IUnidispDocument *i = p != nullptr ? documentInterface(p) : nullptr;
  if (i != nullptr) IUnidispDocument_setOnDemandConfig(i, (void *)word);
  return 0;
}

int UIControl_Page_setSynchronous(UIControl_Page *p, int on) {
  if (p == nullptr) return 16;
  // Reduced to 0 or 1 so the comparison below works: 5 and 1 both count as on, and repeating a
  // setting does not reach the client.
  on = on != 0;
  if (on == p->synchronous) return 0;
  IUnidispDocument *i = documentInterface(p);
  if (i != nullptr) IUnidispDocument_setSynchronous(i, on);
  p->synchronous = on;
  return 0;
}

int UIControl_Page_getSynchronous(UIControl_Page *p) { return p != nullptr ? p->synchronous : 0; }
// Both flow mode calls ignore the page: setting has no effect and reading gives 1.
int UIControl_Page_setFlowMode(UIControl_Page *) { return 0; }
int UIControl_Page_getFlowMode(UIControl_Page *) { return 1; }

int UIControl_Page_hqSuspend(UIControl_Page *p, int suspend) {
  UnidispClient *k = UIControl_Page_getUnidispClient(p);
  if (k == nullptr) return 0;
  IUnidispDeferredUpdate *d =
      (IUnidispDeferredUpdate *)UnidispClient_queryInterface(k, iidUnidispDeferredUpdate);
  // Clients without deferred updates count as success, so a caller can suspend and resume without
  // asking first.
  if (d == nullptr) return 0;
  if (suspend) IUnidispDeferredUpdate_suspend(d);
  else IUnidispDeferredUpdate_resume(d);
  return 0;
}

/* ---- coordinates --------------------------------------------------------------------------------- */

// The zoom scale times the resolution (16.16), at least 1.
static int64_t docScale(UIControl_Page *p) {
  UnidispClient *k = UIControl_Page_getUnidispClient(p);
  int64_t zoom = k != nullptr ? UnidispClient_getZoomScale(k) : 0x10000;
  if (zoom <= 0) zoom = 0x10000;
  // Zoom is 16.16 and the resolution a whole number, so zoom 1.0 at 96 gives 65536 * 96 = 6291456.
  int64_t f = zoom * (int64_t)C(p)->context->resolution;
  // The conversions divide by this value, so it must never be zero.
  return f > 0 ? f : 1;
}

void UIControl_Page_screenToDoc(UIControl_Page *p, int32_t x, int32_t y, int32_t *dx,
                                int32_t *dy) {
  // Document y grows upwards and screen y downwards, with screen row 1 at document 0. At zoom 1.0
  // and resolution 96, x = 96 gives (96 << 32) / 6291456 = 65536, and y = 97 gives -65536. The
  // division truncates towards zero.
  int64_t f = docScale(p);
  *dx = (int32_t)(((int64_t)x << 32) / f);
  *dy = (int32_t)(((int64_t)(1 - (int64_t)y) << 32) / f);
}

void UIControl_Page_docToScreen(UIControl_Page *p, int32_t dx, int32_t dy, int32_t *x,
                                int32_t *y) {
  // Undoes screenToDoc but rounds to nearest. At zoom 1.0 and resolution 96, dx = 65536 becomes 96
  // and dy = -65536 becomes 1 - (-96) = 97.
  int64_t f = docScale(p);
  int64_t tx = ((int64_t)dx * f) >> 16, ty = ((int64_t)dy * f) >> 16;
  *x = (int32_t)((tx + 0x8000) >> 16);
  *y = (int32_t)(1 - ((ty + 0x8000) >> 16));
}

/* ---- selection ------------------------------------------------------------------------------------ */

int UIControl_Page_setSelectionBounds(UIControl_Page *p, int32_t x, int32_t y, int32_t width,
                                      int32_t height) {
  if (p == nullptr) return 16;
  int32_t x0, y0, x1, y1;
  UIControl_Page_screenToDoc(p, x, y, &x0, &y0);
  UIControl_Page_screenToDoc(p, x + width, y + height, &x1, &y1);
  // The lower edge has the smaller document y, so the height is y0 - y1. At zoom 1.0 and
  // resolution 96, a 96 by 96 box at (0, 1) runs from (0, 0) to (65536, -65536), which makes both
  // sizes 65536.
  return Edr_Sel_setBounds(p->document, x0, y0, x1 - x0, y0 - y1);
}

int UIControl_Page_setSelectionDimensions(UIControl_Page *p, int32_t width, int32_t height) {
  if (p == nullptr) return 16;
  int32_t x0, y0, x1, y1;
  UIControl_Page_screenToDoc(p, 0, 0, &x0, &y0);
  UIControl_Page_screenToDoc(p, width, 1 - height, &x1, &y1);
  return Edr_Sel_setDimensions(p->document, x1 - x0, y1 - y0);
}

int UIControl_Page_setSelectionPosition(UIControl_Page *p, int32_t x, int32_t y) {
  if (p == nullptr) return 16;
  int32_t dx, dy;
  UIControl_Page_screenToDoc(p, x, y, &dx, &dy);
  return Edr_Sel_setPosition(p->document, dx, dy);
}

int UIControl_Page_getSelectionLimits(UIControl_Page *p, int32_t *capabilities,
                                      int32_t *startFlag, int32_t *endFlag, int32_t *word,
                                      int32_t coords[10]) {
  // Each output is optional. coords holds x, y pairs for the start, the end, the attach point, and
  // the box's top left and bottom right. Pairs with no value are not written, so callers need to
  // preset them or go by the flags.
  if (p == nullptr) return 16;
  if (capabilities != nullptr) {
    uint32_t bits = 0;
    int err = Edr_Sel_getCapabilities(p->document, &bits);
    *capabilities = (int32_t)bits;
    if (err != 0) return err;
  }
  int hasStart = 0, hasEnd = 0;
  Point start = {0, 0}, end = {0, 0}, attach = {0, 0};
  BoundingBox box = {0, 0, 0, 0};
  uint32_t flags = 0;
  int err = Edr_Sel_getLimits(p->document, p->section, p->page, &hasStart, &hasEnd, &start, &end,
                              &attach, &box, &flags);
  // The flags are written even when the query failed, and then hold zeros or whatever the call
  // left in them.
  if (startFlag != nullptr) *startFlag = hasStart;
  if (endFlag != nullptr) *endFlag = hasEnd;
  if (word != nullptr) *word = (int32_t)flags;
  if (err != 0 || (!hasStart && !hasEnd) || coords == nullptr) return err;
  if (hasStart) UIControl_Page_docToScreen(p, start.x, start.y, &coords[0], &coords[1]);
  if (hasEnd) {
    UIControl_Page_docToScreen(p, end.x, end.y, &coords[2], &coords[3]);
    UIControl_Page_docToScreen(p, attach.x, attach.y, &coords[4], &coords[5]);
  }
  if (box.x0 < box.x1 && box.y0 < box.y1) {
    // The larger document y is the top on screen, so x0 pairs with y1 for the top left corner. An
    // empty box is skipped.
    UIControl_Page_docToScreen(p, box.x0, box.y1, &coords[6], &coords[7]);
    UIControl_Page_docToScreen(p, box.x1, box.y0, &coords[8], &coords[9]);
  }
  return 0;
}

/* ---- hit tests ------------------------------------------------------------------------------------ */

// The object near screen point (x, y) within maxDistance pixels and no
// farther than *best: 1 with *obj (claimed) and *objDoc (a reference)
// replaced, else 0.
static int findObjectAtScreenPoint(UIControl_Page *p, int32_t x, int32_t y, int32_t maxDistance,
                                   uint32_t flags, Edr_Obj *obj, Edr **objDoc, uint32_t *best) {
  if (p->document == nullptr) return 0;
  Point d;
  UIControl_Page_screenToDoc(p, x, y, &d.x, &d.y);
  Edr_Layout_Page *page = nullptr;
  int err = Edr_Layout_getPage(&page, p->document, p->section, p->page, Edr_Layout_Lock_Read);
  if (err != 0) {
    Error_signalOomIfOom(err == Error_OutOfMemory ? err : 0);
    return 0;
  }
  Edr_Obj found = nullptr;
  Edr *foundDoc = nullptr;
  BoundingBox box = {0, 0, 0, 0};
  Point q = d;
  int64_t f = docScale(p);
  Wasp_Transform t2;
  Wasp_Transform_setId(&t2);
  // Dividing the resolution back out leaves the zoom alone as the transform's scale: 6291456 / 96
  // = 65536, which is 1.0.
  int32_t s2 = (int32_t)(f / (C(p)->context->resolution > 0 ? C(p)->context->resolution : 96));
  Wasp_Transform_scale(&t2, s2);
  // These bits select the nearest-link search over the visible area. The value 3 used by the
  // callers below shares a bit with the mask, while 2048 and 4096 do not and take the exact object
  // lookup instead.
  if (flags & 0xE) {
    // Starts from an invalid box so that the first corner defines it. Adding corners one by one
    // also puts the flipped y values in order.
    BoundingBox visible = *BoundingBox_getMinInvalid();
    Point corner;
    UIControl_Page_screenToDoc(p, 0, 0, &corner.x, &corner.y);
    BoundingBox_update(&visible, corner);
    UIControl_Page_screenToDoc(p, C(p)->width, C(p)->height, &corner.x, &corner.y);
    BoundingBox_update(&visible, corner);
    err = Edr_Layout_getNearestLinkObject(p->document, &found, &q, nullptr, &box, nullptr, nullptr,
                                          page, &visible, flags, &foundDoc, p->screen, &t2);
  } else {
    Edr_Layout_StaticObject *area = nullptr;
    // The exact path test looks at the pixel the document point falls on
    // when the page is drawn through t2 on the control's screen.
    Point sp = {x, y};
    if (p->screen != nullptr) {
      Point t;
      Wasp_Transform_transformPoint(&t, d, &t2);
      int64_t res = p->screen->colour.resolution > 0 ? p->screen->colour.resolution : 0x10000;
      sp = Point{(int32_t)(((int64_t)t.x * res) >> 16), (int32_t)(((int64_t)t.y * res) >> 16)};
    }
    err = Edr_Layout_getObjectAtDocPoint(p->document, &found, &q, &area, &box, p->screen, nullptr,
                                         nullptr, sp, &t2, page, flags);
    if (found != nullptr) {
      // The nearest-link search hands over a document with its result and this lookup does not.
      // Taking a reference here leaves both branches with one to release.
      Edr_createReference(p->document);
      foundDoc = p->document;
    }
  }
  if (err != 0) Error_signalOomIfOom(err == Error_OutOfMemory ? err : 0);
  // With bit 1 set the hit is exchanged for the focusable group around it. The original handle is
  // released either way, and an object with no such group counts as no hit.
  if (found != nullptr && (flags & 1)) {
    Edr_Obj group = nullptr;
    int e = Edr_Obj_findFocusableGroup(foundDoc, found, &group);
    Error_signalOomIfOom(e == Error_OutOfMemory ? e : 0);
    Edr_Obj_releaseHandle(foundDoc, found);
    found = e == 0 ? group : nullptr;
  }
  Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
  if (found == nullptr) {
    // A document reference can be left over when the group lookup dropped the object, so it is
    // released separately.
    if (foundDoc != nullptr) Edr_destroy(foundDoc);
    return 0;
  }
  int32_t sx0, sy0, sx1, sy1;
  UIControl_Page_docToScreen(p, box.x0, box.y1, &sx0, &sy0);
  UIControl_Page_docToScreen(p, box.x1, box.y0, &sx1, &sy1);
  // The point is clamped to the object's box, so the distance is 0 anywhere inside it. For a box
  // from (10, 10) to (50, 30), the point (60, 20) clamps to (50, 20), 10 pixels away.
  int32_t cx = x < sx0 ? sx0 : x > sx1 ? sx1 : x;
  int32_t cy = y < sy0 ? sy0 : y > sy1 ? sy1 : y;
  uint32_t distance = Wasp_Length(cx, cy, x, y);
  // Equal distance is accepted too, so among several searches sharing one best value the later one
  // wins a tie.
  if (distance <= (uint32_t)maxDistance && distance <= *best) {
    // The caller's earlier hit is released before being replaced, so at any time it owns at most
    // one object and one document reference.
    if (*obj != nullptr) Edr_Obj_releaseHandle(*objDoc, *obj);
    if (*objDoc != nullptr) Edr_destroy(*objDoc);
    *obj = found, *objDoc = foundDoc, *best = distance;
    return 1;
  }
  Edr_Obj_releaseHandle(foundDoc, found);
  Edr_destroy(foundDoc);
  return 0;
}

int UIControl_Page_getLinkUrlAtPosition(UIControl_Page *p, int32_t x, int32_t y,
                                        int32_t distance, char **url) {
  if (p == nullptr || url == nullptr) return 16;
  *url = nullptr;
  Edr_Obj obj = nullptr;
  Edr *doc = nullptr;
  uint32_t best = 0x7FFFFFFF;
  int err = 0;
  // The best distance starts at its maximum, so only the caller's distance limits this single
  // search.
  if (findObjectAtScreenPoint(p, x, y, distance, 3, &obj, &doc, &best)) {
    int32_t kind = 0;
    Url *link = nullptr;
    err = Edr_Layout_getItemInfo(doc, obj, &kind, &link, nullptr, nullptr);
    // A hit that is not a link returns 0 with a null string. The string otherwise belongs to the
    // caller.
    if (err == 0 && kind == Edr_Item_Link && link != nullptr) {
      *url = Url_toUtf8String(link, 31);
      if (*url == nullptr) err = Error_OutOfMemory;
    }
    Url_destroy(link);
    Edr_Obj_releaseHandle(doc, obj);
    Edr_destroy(doc);
  }
  return err;
}

int UIControl_Page_getDocObjectAtPosition(UIControl_Page *p, int32_t x, int32_t y,
                                          int32_t distance, uint32_t *kind) {
  if (p == nullptr || kind == nullptr) return 16;
  *kind = 0;
  Edr_Obj obj = nullptr;
  Edr *doc = nullptr;
  uint32_t best = 0x7FFFFFFF;
  int err = 0;
  // The three searches share obj, doc and best, so a later one adds its bit only if it is at least
  // as near as the hits before. With distances 5, 3 and 4, the first two set their bits and the
  // third is rejected.
  if (findObjectAtScreenPoint(p, x, y, distance, 3, &obj, &doc, &best)) {
    int32_t item = 0;
    err = Edr_Layout_getItemInfo(doc, obj, &item, nullptr, nullptr, nullptr);
    // A hit of any other kind adds no bit, yet it still sets the distance that the next searches
    // have to match.
    if (err == 0) *kind = item == 1 ? 0x100000 : item == 2 ? 0x80000 : 0;
  }
  if (findObjectAtScreenPoint(p, x, y, distance, 2048, &obj, &doc, &best)) *kind |= 0x10000;
  if (findObjectAtScreenPoint(p, x, y, distance, 4096, &obj, &doc, &best)) *kind |= 0x20000;
  // Only the last winner is still held here; earlier ones were released as they were replaced.
  if (obj != nullptr) Edr_Obj_releaseHandle(doc, obj);
  if (doc != nullptr) Edr_destroy(doc);
  return err;
}

int UIControl_Page_pictureUrl(const char *file, Url **url) {
  if (url == nullptr) return 16;
  *url = nullptr;
  if (file == nullptr) return 8;
  // Text that does not begin with a slash is taken as a URL already and parsed without any
  // escaping.
  if (file[0] != '/') {
    *url = Url_createFromUtf8(file);
    return *url == nullptr ? Error_OutOfMemory : 0;
  }
  // A path is all name: '%', '?' and '#' are written as escapes, which the
  // file services decode back into the name, so that none of them starts
  // an escape, a query or a fragment.
  size_t n = strlen(file), special = 0;
  for (const char *c = file; *c != 0; c++) special += *c == '%' || *c == '?' || *c == '#';
  char *text = (char *)Pal_Mem_malloc(n + 2 * special + 8);
  if (text == nullptr) return Error_OutOfMemory;
  static const char hex[] = "0123456789ABCDEF";
  memcpy(text, "file://", 7);
  char *o = text + 7;
  for (const char *c = file; *c != 0; c++) {
    if (*c == '%' || *c == '?' || *c == '#') {
      *o++ = '%';
      *o++ = hex[(unsigned char)*c >> 4];
      *o++ = hex[*c & 15];
    } else {
      *o++ = *c;
    }
  }
  *o = 0;
  *url = Url_createFromUtf8(text);
  Pal_Mem_free(text);
  return *url == nullptr ? Error_OutOfMemory : 0;
}

int UIControl_Page_insertAutoshapeAtPosition(UIControl_Page *p, const char *name,
                                             const void *data, int32_t x, int32_t y) {
  if (p == nullptr || name == nullptr) return 16;
  int32_t page = 0;
  int err = UIControl_Page_getPage(p, &page);
  if (err != 0) return err;
  // For this name, data is a picture's path or URL. The picture goes in by page number, and x and
  // y are not used.
  if (strcmp(name, "url") == 0) {
    Url *url = nullptr;
    err = UIControl_Page_pictureUrl((const char *)data, &url);
    if (err != 0) return err;
    err = Edr_Obj_insertPictureFromUrl(p->document, url, page);
    Url_destroy(url);
    return err;
  }
  Edr_Obj root = nullptr;
  err = Edr_getRoot(p->document, &root);
  if (err != 0) return err;
  Edr_Obj group = Edr_getSectionGroup(p->document, p->section);
  // A section without a group has nowhere to put the drawing and gives 19. The root handle is
  // still released below.
  if (group == nullptr) err = 19;
  else {
    int32_t dx, dy;
    // Drawings are placed in document coordinates, so the point follows the page's current zoom.
    UIControl_Page_screenToDoc(p, x, y, &dx, &dy);
    err = Edr_Drawing_insertDrawing(p->document, group, name, (const char *)data, dx, dy);
    Edr_Obj_releaseHandle(p->document, group);
  }
  Edr_Obj_releaseHandle(p->document, root);
  return err;
}
