// The display-manager facade: set-up over a host screen, visibility,
// rotation, and what lies under a screen point.
#include "libraries/docview/common_dispman.h"

#include "libraries/core/screen_db.h"
#include "libraries/display/context.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/display/simple_clients.h"
#include "libraries/docview/doc_view.h"
#include "libraries/docview/edr_visual.h"
#include "libraries/docview/geo_nav.h"
#include "libraries/docview/hit_test.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/gpu/gpu.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/error.h"
#include "libraries/platform/event/locking.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/docview/edr_thumbnailer.h"
#include "libraries/render/render_slot.h"
#include "libraries/render/tiling/tiling_context.h"
#include "libraries/docview/docview_item.h"

namespace {

// Builds a tree of display clients over a host screen and answers what document, page and object
// lie under a point on it. One general constructor runs hooks for the context, the lock and the
// manager, so a facade either owns these or borrows them, and flags set along the way tell the
// destructor what to undo. Callers mostly work through the ops table filled in there. Slots that
// touch the manager hold the facade's lock while they do. Point lookups first find the client,
// then derive its page transform, then ask the layout.
const char RedrawModeKey[] = "RendererRedrawMode";
const char BufferSizeKey[] = "DispmanPageBufferSize";
const char StereoKey[] = "Quarel_enableStereo";

// For errors that have no way back to a caller: running out of memory is still signalled, the rest
// are dropped.
void swallow(int err) { Error_signalOomIfOom(err); }

// Holds the lock until the end of the enclosing scope, so early returns release it too.
struct Guard {
  Locking_Base *lock;
  explicit Guard(Locking_Base *l) : lock(l) { Locking_Base_lock(lock); }
  ~Guard() { Locking_Base_unlock(lock); }
};

/* ---- host screen callbacks ------------------------------------------------------------- */

void *screenLock(void *user) {
  CommonDispman *f = (CommonDispman *)user;
  // The screen is read through the facade at the time of the call, so these callbacks follow
  // f->screen when changeScreen replaces it. A failed lock gives null.
  if (Kelda_Screen_lock(f->screen) != 0) return nullptr;
  return Kelda_Screen_getBase(f->screen);
}

void screenUnlock(void *user, UnidispDisplay *) { Kelda_Screen_unlock(((CommonDispman *)user)->screen); }

// The display reports (x, y, w, h) with y down; the screen takes its
// rectangles with y up from its bottom edge.
void screenUpdate(void *user, int x, int y, int w, int h) {
  CommonDispman *f = (CommonDispman *)user;
  int hs = f->screen->height;
  // On a screen 480 high, y 10 with h 20 becomes the span from 450 to 470.
  int32_t box[4] = {x, hs - y - h, x + w, hs - y};
  Kelda_Screen_updateArea(f->screen, box);
}

/* ---- dimensions ------------------------------------------------------------------------ */

void sizeByRotation(CommonDispman *f) {
  // Quarter turns swap the sides: an 800 × 480 screen has W 480 and H 800 under rotation 1 or 3.
  // Other values leave them as they are.
  if (f->rotation == 1 || f->rotation == 3) {
    f->W = f->screenHeight;
    f->H = f->screenWidth;
  } else {
    f->W = f->screenWidth;
    f->H = f->screenHeight;
  }
}

// The screen's size and resolution; a screen of resolution 0 is refused.
int recordDimensions(CommonDispman *f, Kelda_Screen *screen) {
  if (screen == nullptr || screen->resolution <= 0 || screen->width <= 0 || screen->height <= 0)
    return CommonDispman_Error_BadScreen;
  Wasp_Screen *ws = nullptr;
  // The new scratch screen is made before any field is changed, so a failure leaves the facade
  // with its old screen and sizes.
  int err = Wasp_Screen_createEmpty(f->context, &ws);
  if (err != 0) return err;
  Wasp_Screen_destroy(f->waspScreen);
  f->waspScreen = ws;
  // The pointer is kept, not the contents, so the host screen has to live as long as the facade
  // uses it.
  f->screen = screen;
  f->resolution = screen->resolution;
  f->screenWidth = screen->width;
  f->screenHeight = screen->height;
  // Resolution in 16.16: 96 becomes 0x600000. The shift is done unsigned to avoid signed overflow.
  f->resolution1616 = (int32_t)((uint32_t)f->resolution << 16);
  // Cut to an integer: 682 for a resolution of 96, and 0 once the resolution exceeds 65536.
  f->inverseResolution = 0x10000 / f->resolution;
  sizeByRotation(f);
  return 0;
}

int createDisplay(CommonDispman *f, Kelda_Screen *screen, UnidispDisplay **out) {
  // Asks the manager whether it has a cache, so f->manager must be set before this is called.
  int cacheless = UnidispClient_queryInterface(f->manager, iidUnidispManCache) == nullptr ? 1 : 0;
  return UnidispDisplay_create(f->context, screen->width, screen->height, screen->resolution,
                               screenLock, screenUnlock, screenUpdate, nullptr, nullptr, f,
                               cacheless, out);
}

/* ---- hooks ------------------------------------------------------------------------------- */

int bufferSizeCallback(Kelda_Context *ctx, void *, const char *, int) {
  // Takes 71680 when the property is not set. A failed reservation does not reach the property
  // system, which gets 0 either way.
  uint32_t size = Pal_Properties_getInt(ctx, ctx->properties, BufferSizeKey, 71680);
  swallow(UnidispContext_reserveClientBuffer(ctx, size));
  return 0;
}

int ownContextInit(Kelda_Context *ctx, CommonDispman *f) {
  int err = UnidispContext_initialise(ctx);
  if (err != 0) return err;
  // Redraw mode 1 goes without the client buffer callback. The destructor tests the same mode
  // before unregistering, so the mode must not change during the facade's life.
  if (f->redrawMode != 1) {
    err = Pal_Properties_registerCallback(ctx, BufferSizeKey, bufferSizeCallback, f, 1);
    if (err != 0) {
      // ownsContext is not set yet, so the destructor would not undo the initialisation; it has to
      // be done here.
      UnidispContext_finalise(ctx);
      return err;
    }
  }
  f->ownsContext = 1;
  return 0;
}

int ownLockInit(Kelda_Context *ctx, const CommonDispman_SharedConfig *, CommonDispman *f) {
  int err = Locking_Thread_create(ctx, &f->lock);
  // Set on success alone, because the destructor destroys the lock by this flag.
  if (err == 0) f->ownsLock = 1;
  return err;
}

int sharedLockInit(Kelda_Context *, const CommonDispman_SharedConfig *shared, CommonDispman *f) {
  // Checks the manager as well as the lock, because sharedManagerInit runs later and reads the
  // configuration without a test of its own.
  if (shared == nullptr || shared->lock == nullptr || shared->manager == nullptr)
    return CommonDispman_Error_BadScreen;
  f->lock = shared->lock;
  return 0;
}

int ownManagerInit(Kelda_Context *ctx, Kelda_Screen *screen, const CommonDispman_SharedConfig *,
                   CommonDispman *f) {
  UnidispClient *constructor = nullptr, *root = nullptr;
  int err = UnidispManagerDefaultConstructor_create(0, 0, &constructor);
  if (err == 0) err = UnidispClientDisplay_create(ctx, constructor, &root);
  // Tiling is optional. When present it is set to the screen's size before the display is made,
  // and the thumbnailer is registered only if that worked.
  if (err == 0 && Render_slot(ctx)->tiling != nullptr) {
    err = Tiling_Context_setConfig(ctx, -1, -1, -1, screen->width, screen->height);
    if (err == 0) EdrThumbnailer_register(ctx);
  }
  UnidispDisplay *display = nullptr;
  if (err == 0) {
    // Stored early because createDisplay queries it for the cache interface.
    f->manager = root;
    err = createDisplay(f, screen, &display);
  }
  // Attaching reports success as 1; other results are turned into an out-of-memory error.
  if (err == 0 && UnidispManager_displayAttach(root, display) != 1) err = Error_OutOfMemory;
  if (err == 0) {
    // From here the destructor is responsible for the display and the manager. On the failure path
    // ownsTree stays 0, so both are destroyed on the spot and f->manager is cleared to keep the
    // destructor off a dead pointer.
    f->display = display;
    f->ownsTree = 1;
  } else {
    UnidispDisplay_destroy(display);
    UnidispClient_destroy(root);
    f->manager = nullptr;
  }
  // The constructor client is needed just to build the root and goes on success and failure alike.
  UnidispClient_destroy(constructor);
  return err;
}

int sharedManagerInit(Kelda_Context *, Kelda_Screen *, const CommonDispman_SharedConfig *shared,
                      CommonDispman *f) {
  // Both are borrowed. ownsTree and display stay zero, which is how the other methods know to
  // leave the display and the manager's lifetime alone.
  f->manager = shared->manager;
  f->itemManager = shared->itemManager;
  return 0;
}

/* ---- stereo refresh ---------------------------------------------------------------------- */

void stereoRefreshExecute(void *, void *data) { CommonDispman_Unidisp_stereoRefresh((CommonDispman *)data); }

int stereoRefreshCallback(Kelda_Context *, void *data, const char *, int) {
  CommonDispman *f = (CommonDispman *)data;
  // The refresh is posted rather than run inside the property callback. It is posted under f, so
  // the destructor can clear whatever is still waiting.
  swallow(Locking_Callback_post(Locking_Base_getCallback(f->lock), f, f, stereoRefreshExecute,
                                nullptr, nullptr));
  return 0;
}

/* ---- the slots --------------------------------------------------------------------------- */

int getMinPageSizeInInches(CommonDispman *f, int n, float *width, float *height) {
  // Uses the rotated screen size unless an item manager can supply a smallest page; n matters only
  // in that case.
  double w = f->W, h = f->H;
  if (f->itemManager != nullptr) {
    int wi = 0, hi = 0;
    Guard g(f->lock);
    DocViewItemManager_getMinPageSize(f->itemManager, n, &wi, &hi);
    w = wi;
    h = hi;
  }
  // Pixels × 65536 / 16.16 resolution is pixels / resolution: 816 pixels at 96 give 8.5 inches.
  if (width != nullptr) *width = (float)(w * 65536.0 / f->resolution1616);
  if (height != nullptr) *height = (float)(h * 65536.0 / f->resolution1616);
  return 0;
}

// The flag has no effect in this facade; the slot is filled so that it can be called like the
// others.
void setHqUpdatesInterruptible(CommonDispman *, int) {}

// Returns 1 when a document was found and 0 otherwise, not an error code. The lock is taken here
// because the lookup asserts that it is held.
int findDocAtScreenPoint(CommonDispman *f, int x, int y, Edr **doc, Point *docPoint) {
  Guard g(f->lock);
  return CommonDispman_Unidisp_contentAtScreenPoint(f, x, y, doc, nullptr, nullptr, docPoint,
                                                    nullptr);
}

int findObjectAtScreenPoint(CommonDispman *f, Edr_Object **obj, Edr **docOut, Point *docPoint,
                            Edr_Layout_StaticObject **area, BoundingBox *box,
                            Wasp_Transform *transform, int32_t *textOffset, int *after, int x,
                            int y, uint32_t flags) {
  // Cleared before anything can fail, so callers can test the object instead of the result;
  // finding nothing returns 0.
  if (obj != nullptr) *obj = nullptr;
  // With one of these flags the given point is ignored in favour of the middle of the rotated
  // screen, (400, 240) for 800 × 480.
  if (flags & 0x70) {
    x = (int)((unsigned)f->W / 2);
    y = (int)((unsigned)f->H / 2);
  }
  Edr *doc = nullptr;
  int32_t section = 0, pageNumber = 0;
  Point point = {0, 0};
  Wasp_Transform t;
  Wasp_Transform_setId(&t);
  int found;
  {
    // The lock covers the walk through the display tree alone. The layout calls below run without
    // it.
    Guard g(f->lock);
    found = CommonDispman_Unidisp_contentAtScreenPoint(f, x, y, &doc, &section, &pageNumber,
                                                       &point, &t);
  }
  if (!found) return 0;
  Edr_Layout_Page *page = nullptr;
  // The page obtained here is held until the release at the end, so the code in between must not
  // return early.
  int err = Edr_Layout_getPage(&page, doc, section, pageNumber, 0);
  if (err != 0) {
    swallow(err);
    return err;
  }
  Edr_Object *hit = nullptr;
  Edr_Layout_StaticObject *laid = nullptr;
  BoundingBox hitBox = {0, 0, 0, 0};
  int32_t offset = 0;
  int isAfter = 0;
  Edr *objDoc = nullptr;
  if (flags & 0x0E) {
    Point corners[2] = {{0, 0}, {(int32_t)((uint32_t)f->W << 16), (int32_t)((uint32_t)f->H << 16)}};
    CommonDispman_screenToDoc(&t, &corners[0], &corners[0]);
    CommonDispman_screenToDoc(&t, &corners[1], &corners[1]);
    // Screen y runs down and document y runs up. The top-left screen corner therefore has the
    // larger document y, and the lower edge comes from the second corner.
    BoundingBox ref = {corners[0].x, corners[1].y, corners[1].x, corners[0].y};
    // The point is in the coordinates of the page found under it: the
    // other pages of the document lie elsewhere on the screen.
    err = Edr_Layout_getNearestLinkObject(doc, &hit, &point, &laid, &hitBox, &offset, &isAfter,
                                          page, &ref, flags | Edr_Nearest_ThisPage, &objDoc);
  } else {
    // No scratch screen here: paths hit by their boxes.
    err = Edr_Layout_getObjectAtDocPoint(doc, &hit, &point, &laid, &hitBox, nullptr, &offset, &isAfter,
                                         Point{0, 0}, nullptr, page, flags);
  }
  if (after != nullptr) *after = isAfter ? 1 : 0;
  // Trades the object for the focusable group around it. The object's handle is released either
  // way, and with no group the lookup ends up without a hit.
  if (hit != nullptr && (flags & 0x01)) {
    Edr_Object *group = nullptr;
    if (Edr_Obj_findFocusableGroup(doc, hit, &group) != 0) group = nullptr;
    Edr_Obj_releaseHandle(doc, hit);
    hit = group;
  }
  // These outputs are written only on a hit, so callers must set them beforehand or test the
  // object first. The area, box and offset below are also written without one.
  if (hit != nullptr) {
    if (docOut != nullptr) *docOut = doc;
    if (docPoint != nullptr) *docPoint = point;
    if (transform != nullptr) *transform = t;
  }
  if (area != nullptr) *area = laid;
  if (box != nullptr) *box = hitBox;
  if (textOffset != nullptr) *textOffset = offset;
  // Passes the handle to the caller, who must release it with the document given through docOut.
  // If the caller did not ask for the object, the handle is released here.
  if (obj != nullptr) *obj = hit;
  else if (hit != nullptr) Edr_Obj_releaseHandle(doc, hit);
  // The nearest-link search can hand back a document of its own; nothing is passed on from it, so
  // it is given up here.
  if (objDoc != nullptr) Edr_destroy(objDoc);
  Edr_Layout_releasePage(page, 0);
  return err;
}

int setFocusWithCallback(CommonDispman *f, Edr *doc, int x, int y, uint32_t flags, int strength,
                         CommonDispman_FocusFilter filter, void *filterData) {
  if (doc == nullptr) return 0;
  // The old focus goes before the search, so a point with no object under it, or an object the
  // filter refuses, leaves this document without focus.
  swallow(Edr_Focus_remove(doc));
  Edr_Object *obj = nullptr;
  Edr *objDoc = nullptr;
  Edr_Layout_StaticObject *laid = nullptr;
  int err = findObjectAtScreenPoint(f, &obj, &objDoc, nullptr, &laid, nullptr, nullptr, nullptr,
                                    nullptr, x, y, flags);
  if (obj == nullptr) return err;
  // The layout area goes along only when bit 0 of the navigation setting is on; otherwise the
  // focus is set on the object as a whole.
  void *area = (GeoNav_getNavigationSetting(f->context) & 1) ? laid : nullptr;
  // No filter means consent, and a filter consents with a nonzero result. A failure to set the
  // focus is not reported to the caller.
  if (filter == nullptr || filter(filterData, objDoc, obj) != 0)
    swallow(Edr_Focus_set(objDoc, obj, area, strength));
  Edr_Obj_releaseHandle(objDoc, obj);
  return 0;
}

int setFocus(CommonDispman *f, Edr *doc, int x, int y, uint32_t flags, int strength) {
  return setFocusWithCallback(f, doc, x, y, flags, strength, nullptr, nullptr);
}

// Returns 1 when the object under the point belongs to the focused group. The result of the lookup
// is ignored, as a null object already says that nothing was found.
int isFocusedObject(CommonDispman *f, int x, int y, intptr_t *activation, Wasp_Transform *transform) {
  Edr_Object *obj = nullptr;
  Edr *doc = nullptr;
  Point point = {0, 0};
  Edr_Layout_StaticObject *laid = nullptr;
  findObjectAtScreenPoint(f, &obj, &doc, &point, &laid, nullptr, transform, nullptr, nullptr, x, y,
                          0);
  if (obj == nullptr || doc == nullptr) {
    if (obj != nullptr) Edr_Obj_releaseHandle(doc, obj);
    return 0;
  }
  Edr_Object *group = nullptr;
  int result = 0;
  if (Edr_Obj_findFocusableGroup(doc, obj, &group) == 0 && group != nullptr) {
    result = Edr_Focus_isFocus(doc, group, laid);
    // Given an activation array, a hit on the focus also activates the object. The document point
    // is written to entries 5 and 6, so the array needs room for at least seven. The object that
    // was hit is activated, not its group.
    if (result && activation != nullptr) {
      activation[5] = point.x;
      activation[6] = point.y;
      swallow(Edr_Obj_activate(doc, obj, activation));
    }
    Edr_Obj_releaseHandle(doc, group);
  }
  Edr_Obj_releaseHandle(doc, obj);
  return result;
}

void getFocusRectangle(CommonDispman *f, BoundingBox *box) {
  if (box != nullptr) *box = f->focus;
}
// Only stores the box, without a redraw. Changing the screen or the rotation resets it to the full
// area.
void setFocusRectangle(CommonDispman *f, const BoundingBox *box) {
  if (box != nullptr) f->focus = *box;
}

// The manager and lock remain the facade's own or its lender's; shared is 1 when the lock was
// borrowed.
void getUnidispManager(CommonDispman *f, UnidispClient **manager, Locking_Base **lock, int *shared) {
  if (manager != nullptr) *manager = f->manager;
  if (lock != nullptr) *lock = f->lock;
  if (shared != nullptr) *shared = f->ownsLock ? 0 : 1;
}

int opaqueCacheEnabled(CommonDispman *f) { return f->opaqueCache; }

// Gives null for a manager without a cache, so callers have to test the result.
IUnidispManCache *manCache(CommonDispman *f) {
  return (IUnidispManCache *)UnidispClient_queryInterface(f->manager, iidUnidispManCache);
}

void opaqueCacheSetMode(CommonDispman *f, int mode, int argument) {
  if (!f->opaqueCache) return;
  Guard g(f->lock);
  IUnidispManCache *c = manCache(f);
  // Redraw mode 1 overrides the caller's argument with 0. The integer travels inside the pointer
  // parameter.
  if (c != nullptr) IUnidispManCache_setMode(c, mode, (void *)(intptr_t)(f->redrawMode == 1 ? 0 : argument));
  UnidispManager_commitUpdates(f->manager);
}
// Answers 1 both when the cache is switched off and when the manager has none.
int opaqueCacheGetMode(CommonDispman *f) {
  if (!f->opaqueCache) return 1;
  Guard g(f->lock);
  IUnidispManCache *c = manCache(f);
  return c != nullptr ? IUnidispManCache_getMode(c) : 1;
}
void opaqueCachePanAll(CommonDispman *f, int dx, int dy) {
  if (!f->opaqueCache) return;
  Guard g(f->lock);
  IUnidispManCache *c = manCache(f);
  if (c != nullptr) IUnidispManCache_panAll(c, dx, dy);
  UnidispManager_commitUpdates(f->manager);
}
void opaqueCacheSetTransform(CommonDispman *f, const Wasp_Transform *t, int commit) {
  if (!f->opaqueCache) return;
  Guard g(f->lock);
  IUnidispManCache *c = manCache(f);
  // The last argument is the reverse of commit. With commit 0 the updates stay pending, and a
  // later call has to commit them.
  if (c != nullptr) IUnidispManCache_setTransform(c, t, f->colour, commit == 0 ? 1 : 0);
  if (commit) UnidispManager_commitUpdates(f->manager);
}
// Does not commit, unlike the mode and pan calls.
void opaqueCacheRedraw(CommonDispman *f) {
  if (!f->opaqueCache) return;
  Guard g(f->lock);
  IUnidispManCache *c = manCache(f);
  if (c != nullptr) IUnidispManCache_redraw(c);
}

// Needs a matching stopAtomicUpdate. The lock is not held between the two, so other threads can
// still reach the manager meanwhile.
void startAtomicUpdate(CommonDispman *f) {
  Guard g(f->lock);
  UnidispManager_startAtomicUpdate(f->manager);
}
void stopAtomicUpdate(CommonDispman *f) {
  Guard g(f->lock);
  UnidispManager_stopAtomicUpdate(f->manager);
}

// The item-manager slots act only with an embedder's item manager.
void getClipContentBox(CommonDispman *f, BoundingBox *box) {
  // Without an item manager the box is left untouched, so the caller should fill it beforehand.
  if (f->itemManager == nullptr) return;
  Guard g(f->lock);
  DocViewItemManager_getClipContentBox(f->itemManager, box);
}
void getPageAtPosition(CommonDispman *f, intptr_t a, intptr_t b, intptr_t c, intptr_t d,
                       intptr_t e) {
  if (f->itemManager == nullptr) return;
  Guard g(f->lock);
  DocViewItemManager_getCellAtPosition(f->itemManager, a, b, c, d, e);
}
void motionTrackingEnable(CommonDispman *f, int flag) {
  if (f->itemManager == nullptr) return;
  Guard g(f->lock);
  DocViewItemManager_motionTrackingEnable(f->itemManager, flag);
}
void pageSizesChanged(CommonDispman *f) {
  if (f->itemManager == nullptr) return;
  Guard g(f->lock);
  DocViewItemManager_pageSizesChanged(f->itemManager);
}

int createDocView(CommonDispman *f, Edr *doc, UnidispDocView **view) {
  return UnidispDocView_create(f, doc, view);
}


// The property's default, 0x10001, gives mode 2, and values not listed give 0. Mode 1 is the one
// tested elsewhere, for the client buffer and the cache argument.
int redrawModeOf(uint32_t value) {
  if (value == 0x10001 || value == 0x10002) return 2;
  if (value == 0x10003 || value == 0x10004) return 1;
  return 0;
}

} // namespace

int CommonDispman_General_create(Kelda_Context *ctx, const CommonDispman_SharedConfig *shared,
                                 Kelda_Screen *screen, uint32_t colour, CommonDispman **out,
                                 CommonDispman_ContextHook contextInit, CommonDispman_LockHook lockInit,
                                 CommonDispman_ManagerHook managerInit, int ownsContext) {
  *out = nullptr;
  if (screen == nullptr || screen->resolution <= 0) return CommonDispman_Error_BadScreen;
  // Zeroed memory matters: the destructor is used on half-built facades and takes null pointers
  // and clear flags to mean that there is nothing to undo.
  CommonDispman *f = (CommonDispman *)Pal_Mem_calloc(1, sizeof *f);
  if (f == nullptr) return Error_OutOfMemory;
  f->ops = CommonDispman_Ops{
      .destroy = CommonDispman_Unidisp_destroy,
      .getDisplay = CommonDispman_Unidisp_getDisplay,
      .getMinPageSizeInInches = getMinPageSizeInInches,
      .changeScreen = CommonDispman_Unidisp_changeScreen,
      .setHqUpdatesInterruptible = setHqUpdatesInterruptible,
      .fullUpdate = CommonDispman_Unidisp_fullUpdate,
      .findDocAtScreenPoint = findDocAtScreenPoint,
      .findObjectAtScreenPoint = findObjectAtScreenPoint,
      .isFocusedObject = isFocusedObject,
      .setFocus = setFocus,
      .setFocusWithCallback = setFocusWithCallback,
      .getFocusRectangle = getFocusRectangle,
      .setFocusRectangle = setFocusRectangle,
      .setDrawRotation = CommonDispman_Unidisp_setDrawRotation,
      .getUnidispManager = getUnidispManager,
      .setVisible = CommonDispman_Unidisp_setVisible,
      .getVisible = CommonDispman_Unidisp_getVisible,
      .opaqueCacheEnabled = opaqueCacheEnabled,
      .opaqueCacheSetMode = opaqueCacheSetMode,
      .opaqueCacheGetMode = opaqueCacheGetMode,
      .opaqueCachePanAll = opaqueCachePanAll,
      .opaqueCacheSetTransform = opaqueCacheSetTransform,
      .opaqueCacheRedraw = opaqueCacheRedraw,
      .startAtomicUpdate = startAtomicUpdate,
      .stopAtomicUpdate = stopAtomicUpdate,
      .getClipContentBox = getClipContentBox,
      .getPageAtPosition = getPageAtPosition,
      .motionTrackingEnable = motionTrackingEnable,
      .pageSizesChanged = pageSizesChanged,
      .createDocView = createDocView,
  };
  f->context = ctx;
  f->kind = 1;
  // Has to come before the context hook, which reads the mode to decide on the buffer callback.
  f->redrawMode = redrawModeOf(Pal_Properties_getInt(ctx, ctx->properties, RedrawModeKey, 0x10001));
  // Reverses the byte order and forces the top byte to 0xFF: 0x11223344 becomes 0xFF332211, and
  // the low byte 0x44 is dropped.
  f->colour = 0xFF000000u | ((colour >> 8) & 0xFF) << 16 | ((colour >> 16) & 0xFF) << 8 |
              ((colour >> 24) & 0xFF);
  int err = contextInit != nullptr ? contextInit(ctx, f) : 0;
  if (!ownsContext) f->ownsContext = 0; // the caller keeps what the hook set up
  // The lock comes before the tree, since everything below is built while holding it.
  if (err == 0) err = lockInit(ctx, shared, f);
  if (err != 0) {
    CommonDispman_Unidisp_destroy(f);
    return err;
  }
  Locking_Base_lock(f->lock);
  // Must precede the manager hook: the screen callbacks given to the display go through f->screen.
  err = recordDimensions(f, screen);
  if (err == 0) {
    f->focus = BoundingBox{0, 0, f->W, f->H};
    if (Render_slot(ctx)->tiling != nullptr)
      f->useHqCacheZoom =
          Pal_Properties_getInt(ctx, ctx->properties, "Quarel_UseHQCacheZoom", 0) != 0;
    err = managerInit(ctx, screen, shared, f);
  }
  Point zero = {0, 0};
  // Background and curtain share one colour and the largest possible box, so they need no change
  // when the screen size does. The curtain is in place from the start, matching a visible flag of
  // 0, until setVisible takes it out.
  if (err == 0) err = UnidispClientColour_create(ctx, f->manager, f->colour, &f->background);
  if (err == 0)
    err = UnidispManager_addClient(f->manager, f->background, 4, nullptr, -1, &zero,
                                   BoundingBox_getMax());
  if (err == 0) err = UnidispClientColour_create(ctx, f->manager, f->colour, &f->curtain);
  if (err == 0)
    err = UnidispManager_addClient(f->manager, f->curtain, 4, nullptr, 100, &zero,
                                   BoundingBox_getMax());
  if (err == 0) Pal_Properties_setInt(ctx, ctx->properties, "Quarel_thumbnailsMax", 1, 0);
  Locking_Base_unlock(f->lock);
  // Registered last, once a refresh would find a finished tree. A facade on a shared manager
  // leaves stereo changes to the owner of that manager.
  if (err == 0 && f->ownsTree) {
    err = Pal_Properties_registerCallback(ctx, StereoKey, stereoRefreshCallback, f, 0);
  }
  // One call undoes however much was built, guided by the flags and null pointers.
  if (err != 0) {
    CommonDispman_Unidisp_destroy(f);
    return err;
  }
  *out = f;
  return 0;
}

int CommonDispman_Unidisp_create(Kelda_Context *ctx, const CommonDispman_SharedConfig *shared,
                                 Kelda_Screen *screen, uint32_t colour, CommonDispman **facade) {
  // These hooks set up everything afresh and do not read the shared configuration.
  return CommonDispman_General_create(ctx, shared, screen, colour, facade, ownContextInit,
                                      ownLockInit, ownManagerInit, 1);
}

int CommonDispman_Shared_create(Kelda_Context *ctx, const CommonDispman_SharedConfig *shared,
                                Kelda_Screen *screen, uint32_t colour, CommonDispman **facade) {
  // With no context hook, the display context must already be initialised. The lender's lock and
  // manager must outlive this facade; the item manager may be null.
  return CommonDispman_General_create(ctx, shared, screen, colour, facade, nullptr,
                                      sharedLockInit, sharedManagerInit, 0);
}

void CommonDispman_Unidisp_destroy(CommonDispman *f) {
  if (f == nullptr) return;
  Kelda_Context *ctx = f->context;
  // Stops new stereo refreshes first. Those already posted are cleared next, under the lock, so
  // none can run on a freed facade.
  if (f->ownsTree) Pal_Properties_unregisterCallback(ctx, StereoKey, stereoRefreshCallback, f);
  if (f->lock != nullptr) {
    Locking_Base_lock(f->lock);
    Locking_Callback_clear(Locking_Base_getCallback(f->lock), f);
    UnidispClient *clients[2] = {f->background, f->curtain};
    for (UnidispClient *c : clients) {
      if (c == nullptr) continue;
      // Taken out of the manager before being destroyed. A shared manager lives on and would
      // otherwise keep pointers to dead clients.
      if (f->manager != nullptr) UnidispManager_removeClient(f->manager, c);
      UnidispClient_destroy(c);
    }
    if (f->ownsTree) {
      // The display is detached and destroyed while its manager still exists.
      UnidispDisplay_destroy(UnidispManager_displayDetach(f->manager));
      UnidispClient_destroy(f->manager);
    }
    Locking_Base_unlock(f->lock);
  }
  Wasp_Screen_destroy(f->waspScreen);
  // Possible only after the unlock above; a borrowed lock is left to its owner.
  if (f->ownsLock) Locking_Base_destroy(f->lock);
  // The context goes last, because the clients, the display and the manager were created in it.
  if (f->ownsContext) {
    if (f->redrawMode != 1)
      Pal_Properties_unregisterCallback(ctx, BufferSizeKey, bufferSizeCallback, f);
    UnidispContext_finalise(ctx);
  }
  Pal_Mem_free(f);
}

// Null for a facade on a shared manager, which has no display of its own.
UnidispDisplay *CommonDispman_Unidisp_getDisplay(CommonDispman *f) {
  return f != nullptr ? f->display : nullptr;
}

int CommonDispman_Unidisp_fullUpdate(CommonDispman *f) {
  Guard g(f->lock);
  // Marks the whole display as needing a redraw, then draws, then commits; in another order the
  // new drawing would miss the commit.
  UnidispManager_updateDisplayArea(f->manager, BoundingBox_getMax());
  UnidispManager_doPendingUpdates(f->manager);
  UnidispManager_commitUpdates(f->manager);
  return 0;
}

int CommonDispman_Unidisp_showFrame(CommonDispman *f) {
  // A frame drawn on the GPU is only shown by drawing it.
  if (Gpu_isEnabled()) return CommonDispman_Unidisp_fullUpdate(f);
  Guard g(f->lock);
  UnidispManager_doPendingUpdates(f->manager);
  UnidispDisplay *display = UnidispManager_getDisplay(f->manager);
  if (display != nullptr) {
    BoundingBox area;
    UnidispManager_getDisplayArea(f->manager, &area);
    // Sends the whole area to the host screen although only pending parts were redrawn, which
    // costs less than fullUpdate.
    UnidispDisplay_update(display, &area);
  }
  UnidispManager_commitUpdates(f->manager);
  return 0;
}

int CommonDispman_Unidisp_changeScreen(CommonDispman *f, Kelda_Screen *screen) {
  if (screen == nullptr || screen->resolution <= 0) return CommonDispman_Error_BadScreen;
  UnidispDisplay *display = nullptr;
  Kelda_Screen *old = f->screen;
  if (f->ownsTree) {
    // The new screen is in place just while the display is created, so a screen callback made
    // during that call reaches the right one. The old pointer then returns, so a failure leaves
    // the facade as it was.
    f->screen = screen;
    int err = createDisplay(f, screen, &display);
    f->screen = old;
    if (err != 0) return err;
  }
  Guard g(f->lock);
  int err = recordDimensions(f, screen);
  if (err != 0) {
    // The new display is not attached yet and would leak; for a shared facade it is null.
    UnidispDisplay_destroy(display);
    return err;
  }
  f->focus = BoundingBox{0, 0, f->W, f->H};
  if (f->ownsTree) {
    // The old display is removed first, then the new one takes its place, all under the same lock.
    UnidispDisplay_destroy(UnidispManager_displayDetach(f->manager));
    UnidispManager_displayAttach(f->manager, display);
    f->display = display;
  }
  return 0;
}

int CommonDispman_Unidisp_setDrawRotation(CommonDispman *f, int r) {
  {
    Guard g(f->lock);
    // The manager counts turns the other way round: rotation 1 becomes -1 and 3 becomes 1. Other
    // values than 1 to 3 mean no turn.
    int turn = r == 1 ? -1 : r == 2 ? 2 : r == 3 ? 1 : 0;
    // A facade without its own display records the rotation and sizes but does not turn the
    // lender's display.
    if (f->display != nullptr) UnidispManager_displayRotate(f->manager, turn);
    f->rotation = r;
    sizeByRotation(f);
    f->focus = BoundingBox{0, 0, f->W, f->H};
  }
  Gpu_setScreenRotation(r);
  return 0;
}

int CommonDispman_Unidisp_setVisible(CommonDispman *f, int flag) {
  // Compares truth values, so going from 1 to 2 is no change and the curtain is not removed twice.
  if ((flag != 0) == (f->visible != 0)) return 0;
  Guard g(f->lock);
  if (flag) {
    // Showing means taking the curtain away; hiding puts it back over the content.
    UnidispManager_removeClient(f->manager, f->curtain);
  } else {
    Point zero = {0, 0};
    swallow(UnidispManager_addClient(f->manager, f->curtain, 4, nullptr, 100, &zero,
                                     BoundingBox_getMax()));
  }
  f->visible = flag;
  UnidispManager_doPendingUpdates(f->manager);
  UnidispManager_commitUpdates(f->manager);
  return 0;
}

int CommonDispman_Unidisp_getVisible(CommonDispman *f) { return f->visible; }

int CommonDispman_Unidisp_contentAtScreenPoint(CommonDispman *f, int x, int y, Edr **doc,
                                               int32_t *section, int32_t *page, Point *docPoint,
                                               Wasp_Transform *transform) {
  // The caller holds the lock, because the client found here is used well after the lookup that
  // returned it.
  Locking_Base_assertHeld(f->lock, 1);
  UnidispHitData *hits = nullptr;
  IUnidispCreche *creche =
      (IUnidispCreche *)UnidispClient_queryInterface(f->manager, iidUnidispCreche);
  // A manager with the creche interface does its own search; others use the general one. Both fill
  // the same hit list.
  int err = creche != nullptr ? IUnidispCreche_findAt(creche, x, y, 255, &hits)
                              : UnidispManager_findAt(f->manager, x, y, &hits);
  if (err != 0 || hits == nullptr) {
    swallow(err);
    UnidispHitData_destroy(hits);
    return 0;
  }
  // Takes the first hit only. The pointer is used after the list is destroyed, which relies on the
  // tree staying put under the lock.
  UnidispClient *client = UnidispHitData_getCount(hits) > 0 ? UnidispHitData_getClient(hits, 0) : nullptr;
  UnidispHitData_destroy(hits);
  if (client == nullptr) return 0;
  IUnidispDocument *d = (IUnidispDocument *)UnidispClient_queryInterface(client, iidUnidispDocument);
  // Clients that show no document, such as a plain colour, count as nothing found.
  if (d == nullptr) return 0;
  Edr *shown = (Edr *)IUnidispDocument_getDoc(d);
  int s = 0, p = 0;
  // An unknown page number falls back to section 0, page 0, and the document is still reported.
  if (IUnidispDocument_getPageNumber(d, &s, &p, nullptr) == 0) s = p = 0;
  if (doc != nullptr) *doc = shown;
  if (section != nullptr) *section = s;
  if (page != nullptr) *page = p;
  Wasp_Transform t;
  CommonDispman_Unidisp_docTransform(f, client, &t);
  if (transform != nullptr) *transform = t;
  if (docPoint != nullptr) {
    // Whole pixels become 16.16, the unit the transform works in.
    Point q = {(int32_t)((uint32_t)x << 16), (int32_t)((uint32_t)y << 16)};
    CommonDispman_screenToDoc(&t, &q, docPoint);
  }
  return 1;
}

// The client's extent is in its own manager's coordinates. When that
// manager is itself a client placed inside another (a page grid's cell,
// say), its coordinates start at its origin in the manager above it; the
// origins up to the facade's manager put the extent in screen terms.
static void absoluteExtent(CommonDispman *f, UnidispClient *client, BoundingBox *e) {
  *e = BoundingBox{0, 0, 0, 0};
  UnidispClient_getExtent(client, e);
  // Sums of origins are kept in 64 bits and cut back at the end. For a page at (10, 20) in a cell
  // at (200, 100), the result starts at (210, 120).
  int64_t dx = 0, dy = 0;
  UnidispClient *inner = client;
  // The limit of 64 levels ends the walk even if managers should refer to each other in a circle.
  for (int depth = 0; depth < 64; depth++) {
    if (UnidispClient_queryInterface(inner, iidUnidispChangeMan) == nullptr) break;
    UnidispClient *m = UnidispChangeMan_getManager(inner);
    // Stops at the facade's own manager, whose coordinates are the screen's, or at one that is not
    // nested in another.
    if (m == nullptr || m == f->manager || m == inner ||
        UnidispClient_queryInterface(m, iidUnidispChangeMan) == nullptr)
      break;
    UnidispClient *above = UnidispChangeMan_getManager(m);
    Point origin = {0, 0};
    if (above == nullptr || above == m || !UnidispManager_getClientExtent(above, m, &origin, nullptr))
      break;
    dx += origin.x;
    dy += origin.y;
    inner = m;
  }
  // Limits the edges to the 32-bit range so that a very large extent does not wrap round to the
  // other side.
  auto clamp = [](int64_t v) {
    return (int32_t)(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
  };
  *e = BoundingBox{clamp(e->x0 + dx), clamp(e->y0 + dy), clamp(e->x1 + dx), clamp(e->y1 + dy)};
}

void CommonDispman_Unidisp_docTransform(CommonDispman *f, UnidispClient *client, Wasp_Transform *t) {
  BoundingBox e;
  absoluteExtent(f, client, &e);
  // The page's top-left corner (its document box's x0, y1) sits on the
  // client's top-left corner.
  BoundingBox pageBox = {0, 0, 0, 0};
  // If the client has no document or its page cannot be fetched, the page box stays zero and the
  // document's origin is put on the client's corner.
  IUnidispDocument *d = (IUnidispDocument *)UnidispClient_queryInterface(client, iidUnidispDocument);
  if (d != nullptr) {
    Edr *doc = (Edr *)IUnidispDocument_getDoc(d);
    int s = 0, p = 0;
    Edr_Layout_Page *page = nullptr;
    if (doc != nullptr && IUnidispDocument_getPageNumber(d, &s, &p, nullptr) != 0 &&
        Edr_Layout_getPage(&page, doc, s, p, 0) == 0) {
      const BoundingBox *b = Edr_Layout_docExtent(Edr_Layout_getPageBase(page));
      // Copied before the page is released, since the extent is reached through the page.
      if (b != nullptr) pageBox = *b;
      Edr_Layout_releasePage(page, 0);
    }
  }
  // At zoom 0x10000 and resolution 96, a is 0x600000, so 65536 document units cover 96 pixels.
  int64_t a = (int64_t)UnidispClient_getZoomScale(client) * f->resolution;
  t->a = (int32_t)a;
  t->b = t->c = 0;
  // Negative because document y runs up and screen y runs down.
  t->d = (int32_t)-a;
  t->tx = (int32_t)((int64_t)e.x0 * 65536 - ((int64_t)pageBox.x0 * a >> 16));
  // With that scale, a client top of 20 and a page top y1 of 720896, ty comes to 1076 pixels in
  // 16.16. Document y 0 lands on pixel 1076 and y1 lands back on 20.
  t->ty = (int32_t)((int64_t)e.y0 * 65536 + ((int64_t)pageBox.y1 * a >> 16));
}

void CommonDispman_Unidisp_stereoRefresh(CommonDispman *f) {
  Kelda_Context *ctx = f->context;
  // The settings are read before the update and compared after it, so a property change without
  // effect causes no redraw.
  int e = UnidispContext_isStereoEnabled(ctx), m = UnidispContext_getStereoMode(ctx),
      d = UnidispContext_getStereoDepth(ctx);
  UnidispContext_updateStereoSettings(ctx);
  if (e == UnidispContext_isStereoEnabled(ctx) && m == UnidispContext_getStereoMode(ctx) &&
      d == UnidispContext_getStereoDepth(ctx))
    return;
  if (Render_slot(ctx)->tiling != nullptr) swallow(Tiling_Context_updateStereoSettings(ctx, 1));
  // A cache is told to refresh its contents; without one the whole display area is marked for
  // redrawing.
  IUnidispManCache *c = manCache(f);
  if (c != nullptr) IUnidispManCache_refresh(c);
  else UnidispManager_updateDisplayArea(f->manager, BoundingBox_getMax());
  UnidispManager_commitUpdates(f->manager);
}

// Gives 16.16 pixels. The b and c entries are not used, so the transform must be a plain scale and
// shift as docTransform makes it. Products are taken in 64 bits.
void CommonDispman_docToScreen(const Wasp_Transform *t, const Point *in, Point *out) {
  int64_t x = ((int64_t)in->x * t->a >> 16) + t->tx;
  int64_t y = ((int64_t)in->y * t->d >> 16) + t->ty;
  out->x = (int32_t)x;
  out->y = (int32_t)y;
}

void CommonDispman_screenToDoc(const Wasp_Transform *t, const Point *in, Point *out) {
  // A zero scale has no inverse, so the origin is returned instead of dividing by zero.
  if (t->a == 0 || t->d == 0) {
    *out = Point{0, 0};
    return;
  }
  // Undoes the shift, then the scale: with a 0x600000 and tx at 10 pixels, pixel 106 gives 65536.
  // Both results are computed before either is stored, so in and out may be the same point, as
  // findObjectAtScreenPoint does with its corners.
  int64_t x = ((int64_t)in->x - t->tx) * 65536 / t->a;
  int64_t y = ((int64_t)in->y - t->ty) * 65536 / t->d;
  out->x = (int32_t)x;
  out->y = (int32_t)y;
}
