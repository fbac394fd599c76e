// The file-viewer control: lifecycle, document operations, the update
// bracket and the library's events.
#include "ui/controls/document/fileviewer.h"

#include <string.h>

#include "libraries/drawing/edr_transition.h"
#include "libraries/edr/loading/cde_search.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/error.h"
#include "libraries/platform/event/locking.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/reserve_mem.h"
#include "libraries/render/render_slot.h"
#include "libraries/start/file_registrars.h"
#include "libraries/strings/codepages/uconv.h"
#include "ui/component/comp_lock.h"
#include "libraries/display/client.h"
#include "libraries/display/creche_layer.h"
#include "libraries/display/manager_default.h"
#include "ui/controls/base/control_client.h"
#include "ui/controls/document/fileviewer_internal.h"

// The cast needs `panel` to stay the first member of UIControl_FvSimple, so that a pointer to the
// file viewer is also a pointer to its base control.
#define C(x) ((UIControl_Control *)(x))

// FvSimple_init copies these pointers, not the strings, into each control's editableTypes. The
// length 4 is repeated in that field, in the copy loop and in mimeEditable, so a new type means
// changing all of them.
static const char *const EditableTypes[4] = {
    "application/msword",
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    "application/powerpoint",
    "application/vnd.openxmlformats-officedocument.presentationml.presentation"};

// Tolerates a control without a context by asking for the table of a null engine; destroy relies
// on this. Individual entries of the table may be null, which is why init and destroy test them
// before calling.
const SimpleLib_Functions *FvSimple_lib(UIControl_FvSimple *c) {
  return SimpleLib_functionsFor(C(c)->context != nullptr ? C(c)->context->engine : nullptr);
}

// Unlike FvSimple_lib this needs a control whose context is set.
Kelda_Context *FvSimple_engine(UIControl_FvSimple *c) { return C(c)->context->engine; }

/* ---- the update bracket --------------------------------------------------------------------- */

int FvSimple_beginUpdate(UIControl_FvSimple *c, FvSimple_Bracket *b) {
  // The engine is looked up from the control, so endUpdate finds the same one without the bracket
  // storing it.
  Kelda_Context *engine = FvSimple_engine(c);
  b->document = nullptr;
  // The 3 is a mask of the two reserves the bracket needs: bit 0 for reserve 0 and bit 1 for
  // reserve 1.
  int err = ReserveMem_requireBegin(engine, 3);
  if (err != 0) {
    // The failure path ends the requirement itself and leaves inUpdate alone, so a caller that
    // gets an error must return without calling FvSimple_endUpdate.
    ReserveMem_requireEnd(engine);
    return err;
  }
  // The document is held for the bracket: a call inside may close it.
  b->document = UIControl_DocViewItemManager_getDocument(c->manager);
  // With no document open the bracket still holds the memory reserves, and b->document stays null,
  // which tells endUpdate to skip the document half.
  if (b->document != nullptr) {
    Edr_createReference(b->document);
    Edr_beginAtomicUpdate(b->document);
  }
  // This is a flag and not a counter: a nested bracket would clear it when the inner one ends,
  // while the outer one is still open.
  c->inUpdate = 1;
  return 0;
}

// Undoes beginUpdate in reverse order. It works on the document stored in the bracket and not on
// the manager's current one, because that may have changed or gone in between.
void FvSimple_endUpdate(UIControl_FvSimple *c, FvSimple_Bracket *b) {
  if (b->document != nullptr) {
    // The atomic update has to end before the reference is dropped, since that reference may be
    // the last one keeping the document alive.
    Edr_endAtomicUpdate(b->document);
    Edr_destroy(b->document);
    b->document = nullptr;
  }
  ReserveMem_requireEnd(FvSimple_engine(c));
  c->inUpdate = 0;
}

// Closes the transaction that text composition left open. It does nothing when no composition is
// running, so callers need not test first.
void FvSimple_endComposingText(UIControl_FvSimple *c) {
  if (!c->composing) return;
  LIBCALL(c, stopTransaction, nullptr);
  c->composing = 0;
}

/* ---- feature tuning and configuration ------------------------------------------------------- */

static SimpleApp_FeatureTuning defaultTuning() {
  // Value initialisation zeroes every field that is not assigned below, including the other
  // entries of afterSmartScrolling.
  SimpleApp_FeatureTuning t = {};
  t.zoomInAmount = 1.4;
  t.zoomOutAmount = 0.6;
  t.zoomInRepeatAmount = 1.4;
  t.zoomOutRepeatAmount = 0.6;
  t.tessalinInAmount = 1.2;
  t.tessalinOutAmount = 0.8;
  t.tessalinInRepeatAmount = 1.2;
  t.tessalinOutRepeatAmount = 0.8;
  t.zoomLimitMin = 0.01;
  t.zoomLimitMax = 8.0;
  t.panUpAmount = -32;
  t.panDownAmount = 32;
  t.panLeftAmount = 32;
  t.panRightAmount = -32;
  // A repeated pan moves half as far as the first one, 16 against 32, whereas the zoom and
  // tessalin repeats above use the same amounts as their first step.
  t.panUpRepeatAmount = -16;
  t.panDownRepeatAmount = 16;
  t.panLeftRepeatAmount = 16;
  t.panRightRepeatAmount = -16;
  t.panToPageEnable = 0;
  t.panToPageLeftRight = 0;
  t.panBorderWidth = 0;
  t.panIterations = 1;
  t.zoomIterations = 3;
  t.tessalinPanIterations = 1;
  t.tessalinIterations = 1;
  t.panVertMin = 0;
  // The largest signed 32-bit value, so the range in effect has no upper bound.
  t.panVertMax = 0x7FFFFFFF;
  t.alwaysCentreSearchResult = 0;
  t.panLimitsReporting = 0x10001;
  t.flowModeKeepZoom = 1;
  t.fitSmallImages = 0;
  t.panFocusObjsOnscreen = 0;
  t.enableSmartScrolling = 1;
  t.afterSmartScrolling[2] = 1;
  return t;
}

/* ---- library events ------------------------------------------------------------------------- */

static int mimeEditable(UIControl_FvSimple *c, const char *mime) {
  // A document that reports no type counts as not editable.
  if (mime == nullptr) return 0;
  // The comparison is exact and case-sensitive: "application/msword" matches, but the same type
  // with a parameter appended does not. Null slots are skipped.
  for (int i = 0; i < 4; i++)
    if (c->editableTypes[i] != nullptr && strcmp(mime, c->editableTypes[i]) == 0) return 1;
  return 0;
}

// Turns one library event into one control event. w[0] selects the case, and the remaining words
// are copied into e.data in the order that each case gives. The control's own state (editable,
// status, zoom limits, caret flag) is updated here before the subscription test, so it stays right
// even when nobody listens for the event.
static void eventHandler(void *user, const intptr_t *w) {
  UIControl_FvSimple *c = (UIControl_FvSimple *)user;
  if (c == nullptr || w == nullptr) return;
  // Data words that a case does not set reach the handler as zero.
  UIControl_Event e = {};
  e.cls = UIControl_FvSimple_EventClass;
  intptr_t *d = e.data;
  // Each case sets a single bit, which is matched against the control's eventSubMask. Bit 0x8000
  // is not used here because search results have it.
  uint32_t sub = 0;
  switch (w[0]) {
  case SimpleLib_Event_Loading:
    // Editing stays off from the start of a load until a DocInfo event names a type that
    // mimeEditable accepts.
    sub = 0x1, d[0] = w[2], c->editable = 0;
    break;
  case SimpleLib_Event_Loaded: sub = 0x2, d[0] = w[2]; break;
  case SimpleLib_Event_Progress: sub = 0x4, d[0] = w[2], d[1] = w[3], d[2] = w[4]; break;
  case SimpleLib_Event_Closed:
    sub = 0x8;
    c->editable = 0;
    c->status &= ~1u; // a save or export cannot end after its document closed
    break;
  case SimpleLib_Event_Error:
    sub = 0x10;
    c->status &= ~1u; // a save or export that failed reports no result
    // Codes outside 0 to 5 are reported as 0: 5 stays 5, while 6 or -1 becomes 0.
    d[0] = w[2] >= 0 && w[2] <= 5 ? w[2] : 0;
    d[1] = w[3] == 1;
    d[2] = w[4];
    break;
  case SimpleLib_Event_Zoom:
    sub = 0x20, d[0] = w[3], d[1] = w[4], d[2] = w[5], d[3] = w[6];
    // The words reported to the handler are also kept in the control as its start, minimum and
    // maximum zoom.
    c->startZoom = (uint32_t)w[3], c->minZoom = (uint32_t)w[4], c->maxZoom = (uint32_t)w[5];
    break;
  case SimpleLib_Event_FlowMode:
    // Maps the library's mode to a small number: 0x10001 gives 2, 0x10002 gives 3, and everything
    // else, 0x10000 included, gives 1.
    sub = 0x40, d[0] = w[2] == 0x10001 ? 2 : w[2] == 0x10002 ? 3 : 1;
    break;
  case SimpleLib_Event_Scroll: sub = 0x80, d[0] = w[2]; break;
  case SimpleLib_Event_Pan:
    sub = 0x100;
    // The five words handed on are w[9] to w[13]; the ones before them are not passed to the
    // handler.
    for (int i = 0; i < 5; i++) d[i] = w[9 + i];
    break;
  case SimpleLib_Event_PanLimits: sub = 0x200, d[0] = w[2]; break;
  case SimpleLib_Event_DocInfo:
    // d[2] carries the type string's pointer itself and not a copy, the same pointer that
    // mimeEditable reads below.
    sub = 0x400, d[0] = w[3], d[1] = w[4], d[2] = w[5];
    c->editable = mimeEditable(c, (const char *)w[5]);
    break;
  case SimpleLib_Event_FocusInfo: {
    sub = 0x1000, d[0] = w[2], d[1] = w[3], d[2] = w[4];
    // w[5] points to a pair of words or is null. The pair is handed on in swapped order, r[1]
    // first, and as two zeros when it is null.
    const intptr_t *r = (const intptr_t *)w[5];
    d[3] = r != nullptr ? r[1] : 0;
    d[4] = r != nullptr ? r[0] : 0;
    break;
  }
  // Pages count from 0 in the library and from 1 in control events, so library page 0 is reported
  // as 1. Thumbnail events are shifted the same way, and getPageDimensions does the reverse.
  case SimpleLib_Event_PageChange: sub = 0x2000, d[0] = w[2] + 1, d[1] = w[3]; break;
  case SimpleLib_Event_Thumbnail: sub = 0x4000, d[0] = w[2] + 1; break;
  case SimpleLib_Event_PositionChanged: sub = 0x10000; break;
  case SimpleLib_Event_HqComplete: sub = 0x20000; break;
  case SimpleLib_Event_SelectionRegion:
    sub = 0x40000;
    // Bit 0x10000 is added to the library's flags while text is being composed, so a handler can
    // tell a composition's selection from an ordinary one.
    d[0] = w[2] | (c->composing ? 0x10000 : 0);
    // Copies w[3] to w[13] into d[1] to d[11], so this event must carry at least fourteen words.
    for (int i = 1; i < 12; i++) d[i] = w[2 + i];
    c->selectionIsCaret = (int)(w[2] & 1);
    // A pan asked for earlier waits for the selection's region to be known. It runs once, with the
    // stored mode, and before the control event is fired.
    if (c->panToSelectionPending) {
      LIBCALL(c, panToSelection, 4, c->panToSelectionMode);
      c->panToSelectionPending = 0;
    }
    break;
  case SimpleLib_Event_DocAttributes: sub = 0x80000, d[0] = w[2]; break;
  case SimpleLib_Event_EditResult:
    sub = 0x100000, d[0] = w[2];
    // Every edit result ends a running save or export: the library reports
    // one result per save.
    c->status &= ~1u;
    break;
  case SimpleLib_Event_Layout: sub = 0x200000, d[0] = w[2]; break;
  case SimpleLib_Event_Send: sub = 0x800000, d[0] = w[2], d[1] = w[3]; break;
  case SimpleLib_Event_Print: sub = 0x1000000, d[0] = w[2], d[1] = w[3]; break;
  case SimpleLib_Event_PrintProgress: sub = 0x2000000, d[0] = w[2], d[1] = w[3]; break;
  case SimpleLib_Event_Transaction: sub = 0x400000, d[0] = w[2], d[1] = w[3]; break;
  case SimpleLib_Event_PrinterFound: {
    sub = 0x4000000, d[0] = w[2], d[1] = w[3], d[2] = w[4], d[3] = w[5];
    const unsigned char *name = (const unsigned char *)w[6];
    d[4] = name != nullptr ? name[0] : 0;
    break;
  }
  case SimpleLib_Event_PrinterSearch: sub = 0x8000000, d[0] = w[2]; break;
  default: break;
  }
  e.sub = sub;
  UIControl_Control *control = C(c);
  // An event without a case keeps sub 0, skips this test and is fired regardless of the mask.
  if (sub != 0 && (control->eventSubMask & sub) != sub) return;
  // The engine is fetched once so that lock and unlock use the same one whatever the handler does
  // to the control.
  Kelda_Context *engine = FvSimple_engine(c);
  // A handler may destroy the control.
  UIControl_Object_addRef(&control->object);
  Comp_lock(engine);
  UIControl_Control_fireEvent(control, &e);
  Comp_unlock(engine);
  // The extra reference goes only after the unlock, because this may be the call that frees the
  // control.
  UIControl_Object_destroy(&control->object);
}

/* ---- per-type operations -------------------------------------------------------------------- */

static const char *FvSimple_getType(UIControl_Object *) { return "fileviewer-simple"; }

// Sets up the gesture state, then the manager, the library instance and the search, in that order,
// because the library's host record points at the manager. After the container's own init, errors
// are gathered in `result` instead of returning at once. Nothing already stored in the control is
// torn down here; UIControl_FvSimple_Internal_destroy accepts a null search, lib or manager.
static int FvSimple_init(UIControl_Control *control, UIControlContext *context) {
  UIControl_FvSimple *c = (UIControl_FvSimple *)control;
  int err = UIControl_Container_Internal_init(control, context);
  if (err != 0) return err;
  c->autoGesture = UIControl_FvSimple_GesturePan;
  // -1 marks a position or centre that has not been set, as 0 is a valid coordinate.
  c->lastX = c->lastY = -1;
  c->startZoom = c->currentZoom = 0;
  c->gestureCentreX = c->gestureCentreY = -1;
  c->zoomCentreX = c->zoomCentreY = -1;
  c->lastZoom = 0, c->lastZoomX = c->lastZoomY = -1;
  c->panToSelectionMode = 1;
  c->gestureMode = 0, c->directionCounter = 0, c->depth = 0;
  for (int i = 0; i < 4; i++) c->editableTypes[i] = EditableTypes[i];
  int result = 0;
  c->manager = UIControl_DocViewItemManager_create(c);
  if (c->manager == nullptr) {
    result = Error_OutOfMemory;
  } else {
    Kelda_Context *engine = context->engine;
    memset(&c->screen, 0, sizeof c->screen);
    c->screen.binding = engine;
    Kelda_Screen *s0 = Kelda_Screen_get(engine, 0);
    // Without a screen 0 the pixel format and resolution stay at the zeros from the memset.
    if (s0 != nullptr) {
      c->screen.pixelFormat = s0->pixelFormat;
      c->screen.resolution = s0->resolution;
    }
    c->screen.width = control->width, c->screen.height = control->height;
    c->screen.viewWidth = control->width, c->screen.viewHeight = control->height;
    // No pixel memory: the library only reads the geometry, and nothing may
    // draw through this description.
    c->screen.base = nullptr;
    c->status = 0;
    const SimpleLib_Functions *lib = FvSimple_lib(c);
    SimpleApp_FeatureTuning defaults = defaultTuning();
    SimpleApp_FeatureTuning *tuning = lib->featureTuningCreateDefaults != nullptr
                                          ? lib->featureTuningCreateDefaults(&defaults)
                                          : nullptr;
    if (tuning == nullptr) {
      // Tells a failed allocation from a library table that has no such function; the latter gives
      // 16, as a missing create does below.
      result = lib->featureTuningCreateDefaults != nullptr ? Error_OutOfMemory : 16;
    } else {
      // The host record and the screen are members of the control and are passed by address, so
      // the control's memory must outlive the library instance.
      SimpleLib_DocViewHost *host = &c->host;
      host->itemManager = &c->manager->record;
      host->displayClient = control->client;
      host->lockingBase = context->lockingBase;
      SimpleLib_Config config = {};
      config.flowMode = 0x10000;
      config.flowModeTextSize = 0xC0000;
      config.smartScrolling = 1;
      config.featureTuning = tuning;
      config.thumbnailsMax = 5;
      config.cacheMaxSize = 0x20000;
      config.renderBuffers = 5;
      config.autoDisplay = 1;
      config.registerFileSystems = Fs_Systems_registerLegacy;
      config.displayConfig = lib->displayConfigEnableShared;
      config.docViewHost = host;
      config.scriptSetting = 2;
      int e = lib->create != nullptr ? lib->create(engine->core, &config, &c->screen, &c->lib) : 16;
      if (e != 0) {
        // The tuning record is freed here only if the library could not be created. After a
        // successful create this code no longer frees it.
        Pal_Mem_free(tuning);
        c->lib = nullptr;
        result = e;
      } else if (lib->setEventHandler != nullptr) {
        lib->setEventHandler(c->lib, eventHandler, c, nullptr);
      }
    }
    // The search is created even if the library failed, and an error here replaces the earlier one
    // in `result`.
    int e = CdeSearch_create(engine, FvSimple_searchCallback, c, &c->search);
    if (e != 0) result = e;
  }
  // Scales with the height: a control 600 high gets 3 / 600 = 0.005, and one twice as high gets
  // half of that. Height 0 is tested to avoid dividing by it.
  c->sensitivity = control->height != 0 ? 3.0f / (float)(uint32_t)control->height : 0.0f;
  return result;
}

static int FvSimple_setDimensions(UIControl_Control *control, int32_t width, int32_t height) {
  UIControl_FvSimple *c = (UIControl_FvSimple *)control;
  if ((width == control->width && height == control->height) || control->width == 0 ||
      control->height == 0)
    return 0;
  int err = UIControl_Control_Internal_setDimensions(control, width, height);
  if (err != 0) return err;
  // The library calls below can send events whose handlers destroy the control, and its fields are
  // still used afterwards.
  UIControl_Object_addRef(&control->object);
  // The geometry is written between the two resize calls, so the start call sees the old size, and
  // changeScreen and the end call see the new one.
  LIBCALL(c, handlerCallResizeStart, &c->screen, 1, 0, 1);
  c->screen.width = width, c->screen.height = height;
  c->screen.viewWidth = width, c->screen.viewHeight = height;
  // Only result 1, out of memory, is signalled. Other results of changeScreen are dropped and the
  // method still returns 0.
  Error_signalOomIfOom(LIBCALL(c, changeScreen, &c->screen, 0) == 1 ? 1 : 0);
  LIBCALL(c, handlerCallResizeEnd, &c->screen, 1, 0, 1);
  // At height 0 the sensitivity keeps its previous value.
  if (height != 0) c->sensitivity = 3.0f / (float)(uint32_t)height;
  UIControl_Object_destroy(&control->object);
  return 0;
}

// Run before a load or a close, so that neither a search nor a queued search callback carries over
// from the old document.
static void fvClear(UIControl_FvSimple *c) {
  if (c->search != nullptr) CdeSearch_clear(c->search);
  Locking_Base *base = C(c)->context->lockingBase;
  // The key is the address of the `search` field and not its value, so it stays the same even
  // after the field has been set to null, as destroy does.
  if (base != nullptr) Locking_Callback_clear(Locking_Base_getCallback(base), &c->search);
}

// Tears down in the opposite order to init. The search and its queued callbacks go first because
// they call back into this control, then the library, and then the manager, whose record the
// library reaches through the host. The panel's destroy comes last because the control's fields
// are in use until then.
void UIControl_FvSimple_Internal_destroy(UIControl_Object *object) {
  UIControl_FvSimple *c = (UIControl_FvSimple *)object;
  if (c->search != nullptr) CdeSearch_destroy(c->search);
  c->search = nullptr;
  Locking_Base *base = C(c)->context != nullptr ? C(c)->context->lockingBase : nullptr;
  if (base != nullptr) Locking_Callback_clear(Locking_Base_getCallback(base), &c->search);
  const SimpleLib_Functions *lib = FvSimple_lib(c);
  if (c->lib != nullptr && lib->destroy != nullptr) lib->destroy(&c->lib);
  c->lib = nullptr;
  DocViewItemManager_destroy(c->manager != nullptr ? &c->manager->record : nullptr);
  c->manager = nullptr;
  UIControl_Panel_Internal_destroy(object);
}

// The destructor given to UnidispClient_initialise: it undoes the base control's part, then frees
// the block that unidispCreate allocated.
static void fvClientDestroy(void *object) {
  UIControl_ControlClient *k = (UIControl_ControlClient *)object;
  UIControl_Control_Internal_unidispFinalise(k);
  Pal_Mem_free(k);
}

static int fvClientRender(void *, Unidisp_WaspContext *, Wasp_Screen *, const Point *,
                          const BoundingBox *, const BoundingBox *, const UnidispChange *, int) {
  return 0;
}

static int fvClientCaps(void *) { return 1; }

// Adds the client without looking at the coordinates, so the control takes part in hit testing
// even though it renders nothing.
static int fvClientHitTest(void *object, int, int, int, UnidispHitData *hits) {
  UIControl_ControlClient *k = (UIControl_ControlClient *)object;
  return UnidispHitData_addClient(hits, &k->base);
}

// The control's client draws nothing itself; its views' clients live in a
// sheltered creche with a manager of its own (caching opaque content while
// the engine renders without tiles).
int UIControl_FvSimple_unidispCreate(UIControl_Control *control) {
  UIControl_ControlClient *k =
      (UIControl_ControlClient *)Pal_Mem_calloc(1, sizeof(UIControl_ControlClient));
  if (k == nullptr) return Error_OutOfMemory;
  k->owner = control;
  UnidispClient_initialise(&k->base, UIControl_Control_Internal_unidispQueryInterface,
                           fvClientDestroy);
  // The callbacks above cast their `object` argument back to UIControl_ControlClient, so it has to
  // be the client and not the control.
  k->base.object = k;
  Kelda_Context *engine = control->context->engine;
  UIControl_Control_Internal_unidispInitialise(engine, k);
  k->displayable.render = fvClientRender;
  k->displayable.getCapabilities = fvClientCaps;
  k->displayable.hitTest = fvClientHitTest;
  UnidispClient *constructor = nullptr;
  int err = UnidispManagerDefaultConstructor_create(Render_slot(engine)->tiling == nullptr, 1, &constructor);
  if (err == 0) {
    err = UnidispLayerCreche_addCrecheSheltered(engine, constructor, &k->base);
    // The constructor is needed only to set up the creche, so this function's hold on it is
    // dropped whether or not that worked.
    UnidispClient_destroy(constructor);
  }
  if (err != 0) {
    // After initialisation the client is given up through UnidispClient_destroy and not a plain
    // free, so that its own destructor can finalise it. control->client is set only on success and
    // never points to a discarded client.
    UnidispClient_destroy(&k->base);
    return err;
  }
  control->client = &k->base;
  return 0;
}

int UIControl_FvSimple_Internal_create(UIControlContext *context, UIControl_Control *control) {
  UIControl_Panel_Internal_create(context, control);
  UIControl_Vtable *t = control->object.vtable;
  // getType serves as the mark that this vtable has already been adapted, so the overrides are
  // written once. They come after the panel's own setup, which they build on.
  if (t->getType != FvSimple_getType) {
    t->getType = FvSimple_getType;
    t->control.unidispCreate = UIControl_FvSimple_unidispCreate;
    t->control.init = FvSimple_init;
    t->control.setDimensions = FvSimple_setDimensions;
    t->control.processUIEvent = UIControl_FvSimple_Internal_processUIEvent;
  }
  return 0;
}

// Allocates the object and installs its methods; the manager, library and search are made later by
// FvSimple_init. On failure *out is null.
int UIControl_FvSimple_create(UIControlContext *context, UIControl_FvSimple **out) {
  if (out == nullptr) return 8;
  *out = nullptr;
  UIControl_Object *o = nullptr;
  int err = UIControl_Object_Internal_make(context, sizeof(UIControl_FvSimple), UIControl_Type_FileViewer,
                                           UIControl_Vtable_Entries, &o);
  if (err != 0) return err;
  UIControl_FvSimple *c = (UIControl_FvSimple *)o;
  err = UIControl_FvSimple_Internal_create(context, C(c));
  if (err != 0) {
    Pal_Mem_free(c);
    return err;
  }
  // Set here and not in Internal_create, so a control type that builds on Internal_create supplies
  // its own destroy.
  C(c)->object.vtable->destroy = UIControl_FvSimple_Internal_destroy;
  *out = c;
  return 0;
}

/* ---- document operations -------------------------------------------------------------------- */

int UIControl_FvSimple_loadDocument(UIControl_FvSimple *c, const char *name) {
  if (c == nullptr) return 16;
  fvClear(c);
  return LIBCALL(c, loadDocumentFromFilename, nullptr, name, 0, 1);
}

void UIControl_FvSimple_closeDocument(UIControl_FvSimple *c) {
  if (c == nullptr) return;
  fvClear(c);
  LIBCALL(c, closeDocument, nullptr);
}

int UIControl_FvSimple_saveDocument(UIControl_FvSimple *c, const void *target) {
  if (c == nullptr) return 16;
  // Save and export share this bit, so either one makes the other return 24 until it has ended.
  if (c->status & 1) return 24;
  // Set before the call because the library may report the result while the call is still running;
  // setting it afterwards would leave the control busy with no event left to clear it.
  c->status |= 1;
  int err = LIBCALL(c, saveDocument, target);
  // A save that did not start sends no result to wait for, so the bit is cleared here. Otherwise
  // the EditResult, Error or Closed event clears it. exportDocument works the same way.
  if (err != 0) c->status &= ~1u;
  return err;
}

int UIControl_FvSimple_exportDocument(UIControl_FvSimple *c, const uint16_t *target) {
  if (c == nullptr) return 16;
  if (c->status & 1) return 24;
  c->status |= 1;
  int err = LIBCALL(c, exportDocument, target);
  if (err != 0) c->status &= ~1u;
  return err;
}

int UIControl_FvSimple_sendDocument(UIControl_FvSimple *c, intptr_t arg) {
  return c == nullptr ? 16 : LIBCALL(c, sendDocument, arg);
}

int UIControl_FvSimple_exportAndSendDocument(UIControl_FvSimple *c, intptr_t arg) {
  return c == nullptr ? 16 : LIBCALL(c, exportAndSendDocument, arg);
}

int UIControl_FvSimple_printDocument(UIControl_FvSimple *c, intptr_t a, intptr_t b, intptr_t d,
                                     intptr_t e, intptr_t f, intptr_t g, intptr_t h) {
  return c == nullptr ? 16 : LIBCALL(c, printDocument, a, b, d, e, f, g, h);
}

int UIControl_FvSimple_searchForPrinters(UIControl_FvSimple *c) {
  return c == nullptr ? 16 : LIBCALL0(c, searchForPrinters);
}

int UIControl_FvSimple_startTransaction(UIControl_FvSimple *c) {
  if (c == nullptr) return 16;
  FvSimple_Bracket b;
  int err = FvSimple_beginUpdate(c, &b);
  if (err != 0) return err;
  err = LIBCALL(c, startTransaction, nullptr);
  FvSimple_endUpdate(c, &b);
  return err;
}

// Shared by stop and cancel. The library's result is not passed on: apart from 16 for a null
// control, the only error returned is a failure to open the bracket.
static int bracketedView(UIControl_FvSimple *c, int stop) {
  if (c == nullptr) return 16;
  FvSimple_Bracket b;
  int err = FvSimple_beginUpdate(c, &b);
  if (err != 0) return err;
  if (stop) LIBCALL(c, stopTransaction, nullptr);
  else LIBCALL(c, cancelTransaction, nullptr);
  FvSimple_endUpdate(c, &b);
  return 0;
}

int UIControl_FvSimple_stopTransaction(UIControl_FvSimple *c) { return bracketedView(c, 1); }
int UIControl_FvSimple_cancelTransaction(UIControl_FvSimple *c) { return bracketedView(c, 0); }

int UIControl_FvSimple_getDocAttribute(UIControl_FvSimple *c, int attribute, int *value) {
  if (c == nullptr) return 16;
  // Accepts a single attribute at a time: 1, 2 or 4. A combination such as 3 gives 8.
  if (attribute != 1 && attribute != 2 && attribute != 4) return 8;
  return LIBCALL(c, getDocFlag, nullptr, attribute, value);
}

int UIControl_FvSimple_setDocAttribute(UIControl_FvSimple *c, int attribute, int value) {
  if (c == nullptr) return 16;
  if (attribute != 1 && attribute != 2 && attribute != 4) return 8;
  // Setting changes the document and so needs the bracket; the getter above only reads and goes
  // without.
  FvSimple_Bracket b;
  int err = FvSimple_beginUpdate(c, &b);
  if (err != 0) return err;
  err = LIBCALL(c, setDocFlag, nullptr, attribute, value);
  FvSimple_endUpdate(c, &b);
  return err;
}

int UIControl_FvSimple_getDocFileType(UIControl_FvSimple *c, int *type) {
  return c == nullptr ? 16 : LIBCALL(c, getDocFileType, nullptr, type);
}

int UIControl_FvSimple_setSingleViewState(UIControl_FvSimple *c, int index, const char *name,
                                          int32_t v1, int32_t v2, int32_t v3, int32_t v4,
                                          int32_t v5, int32_t v6) {
  if (c == nullptr) return 16;
  SimpleLib_ViewState *s = (SimpleLib_ViewState *)Pal_Mem_calloc(1, sizeof *s);
  if (s == nullptr) return Error_OutOfMemory;
  // A null or empty name leaves s->name null from the calloc.
  if (name != nullptr && name[0] != 0) {
    size_t n = strlen(name) + 1;
    s->name = (char *)Pal_Mem_malloc(n);
    if (s->name == nullptr) {
      Pal_Mem_free(s);
      return Error_OutOfMemory;
    }
    memcpy(s->name, name, n);
  }
  // v1 goes to slot 2, and v2 and v3 move to slots 0 and 1: arguments 10, 20, 30, 40, 50, 60 are
  // stored as 20, 30, 10, 40, 50, 60. getSingleViewState reverses this, so change both together.
  s->values[0] = v2, s->values[1] = v3, s->values[2] = v1;
  s->values[3] = v4, s->values[4] = v5, s->values[5] = v6;
  int err = LIBCALL(c, setSingleViewState, index, s);
  // On success the state and its copied name are left with the library; on an error they still
  // belong to this function and are freed.
  if (err != 0) {
    Pal_Mem_free(s->name);
    Pal_Mem_free(s);
  }
  return err;
}

int UIControl_FvSimple_getSingleViewState(UIControl_FvSimple *c, int index, char **name,
                                          int32_t *v1, int32_t *v2, int32_t *v3, int32_t *v4,
                                          int32_t *v5, int32_t *v6) {
  if (c == nullptr || name == nullptr || v1 == nullptr || v2 == nullptr || v3 == nullptr ||
      v4 == nullptr || v5 == nullptr || v6 == nullptr || index <= 0)
    return 16;
  *name = nullptr;
  *v1 = *v2 = *v3 = *v4 = *v5 = *v6 = 0;
  SimpleLib_ViewState *s = nullptr;
  int err = LIBCALL(c, getSingleViewState, index, &s);
  if (err != 0) return err;
  // Success without a state is reported as out of memory, so a caller that gets 0 has valid
  // values.
  if (s == nullptr) return Error_OutOfMemory;
  *name = s->name;
  *v2 = s->values[0], *v3 = s->values[1], *v1 = s->values[2];
  *v4 = s->values[3], *v5 = s->values[4], *v6 = s->values[5];
  // Only the record is freed. The name string has been handed to the caller through *name and may
  // be null.
  Pal_Mem_free(s);
  return 0;
}

void UIControl_FvSimple_positionChanged(UIControl_FvSimple *c, intptr_t word) {
  if (c != nullptr) LIBCALL(c, positionChanged, word);
}

int UIControl_FvSimple_getActiveArea(UIControl_FvSimple *c, int32_t area[4]) {
  if (c == nullptr) return 16;
  return UIControl_DocView_ItemManager_getActiveArea(c->manager, area);
}

int UIControl_FvSimple_getPageDimensions(UIControl_FvSimple *c, int page, int units,
                                         int32_t *width, int32_t *height) {
  if (c == nullptr || width == nullptr || height == nullptr) return 16;
  *width = *height = 0;
  Edr *doc = UIControl_DocViewItemManager_getDocument(c->manager);
  if (doc == nullptr) return 8;
  int32_t section = 0, pageNumber = 0;
  // `page` counts from 1 and the layout counts from 0. The lookup splits the number into a section
  // and a page within that section.
  int err = Edr_Layout_getSectionAndPage(&section, &pageNumber, doc, page - 1);
  if (err != 0) return err;
  Edr_Layout_Page *p = nullptr;
  err = Edr_Layout_getPage(&p, doc, section, pageNumber, Edr_Layout_Lock_Read);
  if (err != 0) return err;
  const BoundingBox *box = Edr_Layout_docExtent(p->root);
  // The sizes are taken while the page is locked, as the box may not outlive the release below. A
  // page without an extent measures 0 by 0.
  int64_t w = box != nullptr ? (int64_t)box->x1 - box->x0 : 0;
  int64_t h = box != nullptr ? (int64_t)box->y1 - box->y0 : 0;
  Edr_Layout_releasePage(p, Edr_Layout_Lock_Read);
  int64_t res = C(c)->context->resolution;
  if (units == 0) {
    // The extent has 16 fraction bits: 557056 (8.5 × 65536) at resolution 96 gives 53477376, and
    // shifting by 16 leaves 816 pixels. The 64-bit product leaves room for large pages before the
    // shift.
    w = (int64_t)((uint64_t)(w * res) >> 16);
    h = (int64_t)((uint64_t)(h * res) >> 16);
  } else if (units == 2) {
    w *= res, h *= res;
  }
  *width = (int32_t)w, *height = (int32_t)h;
  return 0;
}

int UIControl_FvSimple_getPageTransition(UIControl_FvSimple *c, int section, char **text) {
  if (c == nullptr || text == nullptr) return 16;
  *text = nullptr;
  uint16_t *t = nullptr;
  int err = Edr_Section_getTransition(UIControl_DocViewItemManager_getDocument(c->manager),
                                      section, &t);
  if (err != 0) return err;
  // A section without a transition is not an error: the result is 0 and *text stays null.
  if (t == nullptr) return 0;
  err = Uconv_fromUnicode(t, text, 1, FvSimple_engine(c));
  // The UTF-16 text is freed whether or not the conversion succeeded.
  Pal_Mem_free(t);
  return err;
}

void UIControl_FvSimple_searchGotoPage(UIControl_FvSimple *) {}
