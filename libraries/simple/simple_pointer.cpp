// Four small services between the framework and the rest of the system:
// moving the host's pointer onto the visible part of the focused object,
// the focusable rectangle (the part of the screen that shows the document),
// restarting and stopping a view's animated images, and the hooks through
// which a view's information reaches the browsing history.
#include "libraries/simple/simple_internal.h"

#include <string.h>

#include "libraries/core/os_hooks.h"
#include "libraries/core/qev.h"
#include "libraries/core/user_request.h"
#include "libraries/dataproviders/dataproviders_slot.h"
#include "libraries/dataproviders/history/history.h"
#include "libraries/docview/edr_visual.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/loading/edr_services.h"
#include "libraries/files/url.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/ustring.h"

namespace {

void hostSetPosition(Alien_Context *host, int x, int y) {
  AlienPointer_setPosition(host, (unsigned)(x < 0 ? 0 : x), (unsigned)(y < 0 ? 0 : y));
}

// One axis of the pointer's point: the midpoint strictly inside, else the
// first corner, else the second corner on the screen (edges count).
bool pickAxis(int a, int b, int size, int *out) {
  int mid = (a + b) / 2;
  if (mid > 0 && mid < size) {
    *out = mid;
    return true;
  }
  if (a >= 0 && a <= size) {
    *out = a;
    return true;
  }
  if (b >= 0 && b <= size) {
    *out = b;
    return true;
  }
  return false;
}

void restartEvent(Quarel_Context *core, void *view) {
  int err = SimpleApp_restartImageAnimationsInternal(SimpleContext_self(core), view);
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
}
void stopEvent(Quarel_Context *core, void *view) {
  int err = SimpleApp_stopImageAnimationsInternal(SimpleContext_self(core), view);
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
}

int queueAnimations(Quarel_Context *core, OsHooks_CustomFn fn, void *view) {
  if (core == nullptr) return 0;
  int err = OsHooks_queueCustomEventCompLock(core, fn, view, nullptr);
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  return err == 0;
}

void promptCallback(QuarelUserRequest_Request *request, void *userData, void *) {
  auto **cell = (char **)userData;
  if (request == nullptr || cell == nullptr || request->result != QuarelUserRequest_Result_Accepted) return;
  auto *data = (QuarelUserRequest_String *)request->requestData;
  char *copy = data != nullptr && data->string != nullptr ? Ustring_strdup(data->string) : nullptr;
  if (data != nullptr && data->string != nullptr && copy == nullptr) {
    Error_setIgnoreErrOom();
    return;
  }
  *cell = copy;
}

} // namespace

/* ---- the pointer ------------------------------------------------------------------------ */

int CommonPointer_registerHandlers(Quarel_Context *core) {
  auto *item = (SimpleApp_PointerItem *)OsHooks_lookupContextItem(core, OsHooks_ContextItem_HostPointer);
  if (item != nullptr) {
    item->useCount++;
    return 1;
  }
  item = (SimpleApp_PointerItem *)Pal_Mem_malloc(sizeof(SimpleApp_PointerItem));
  if (item == nullptr) return 0;
  item->useCount = 1;
  item->setPosition = hostSetPosition;
  int err = OsHooks_addContextItem(core, OsHooks_ContextItem_HostPointer, item);
  if (err == 0) return 1;
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  Pal_Mem_free(item);
  return 0;
}

void CommonPointer_unregisterHandlers(Quarel_Context *core) {
  auto *item = (SimpleApp_PointerItem *)OsHooks_lookupContextItem(core, OsHooks_ContextItem_HostPointer);
  if (item == nullptr) return;
  if (--item->useCount > 0) return;
  OsHooks_removeContextItem(core, OsHooks_ContextItem_HostPointer);
  Pal_Mem_free(item);
}

int SimpleApp_registerPointerCallbacks(SimpleLib *lib) {
  if (lib == nullptr) return 0;
  if (lib->core != nullptr) CommonPointer_registerHandlers(lib->core);
  return Handler_add(lib, Handler_PointerToFocus, movePointerToFocus);
}

void SimpleApp_unregisterPointerCallbacks(SimpleLib *lib) {
  if (lib == nullptr) return;
  if (lib->core != nullptr) CommonPointer_unregisterHandlers(lib->core);
  Handler_remove(lib, movePointerToFocus);
}

void SimpleApp_movePointerToFocus(SimpleLib *lib) {
  SimpleDocument *doc = lib != nullptr ? SimpleDocument_getCurrent(lib) : nullptr;
  if (doc == nullptr || doc->doc == nullptr) return;
  BoundingBox box = {0, 0, 0, 0};
  Edr *focusDoc = nullptr;
  Edr_Object *focusObject = nullptr;
  if (Edr_Focus_getEdr(doc->doc, nullptr, &box, &focusDoc, &focusObject, nullptr, nullptr) != 0 ||
      focusDoc == nullptr)
    return;
  if (focusObject != nullptr) {
    SimpleApp_PointerRecord record = {focusDoc, focusObject, &box};
    Handler_call(lib, Handler_PointerToFocus, &record);
    Edr_Obj_releaseHandle(focusDoc, focusObject);
  }
  Edr_destroy(focusDoc);
}

int SimpleApp_pointerPoint(Point p0, Point p1, int W, int H, Point *out) {
  return pickAxis(p0.x, p1.x, W, &out->x) && pickAxis(p0.y, p1.y, H, &out->y);
}

void movePointerToFocus(SimpleLib *lib, void *data) {
  auto *record = (SimpleApp_PointerRecord *)data;
  if (lib == nullptr || record == nullptr || record->focusDocument == nullptr || record->focusObject == nullptr ||
      record->box == nullptr)
    return;
  SimpleDocument *doc = SimpleDocument_getCurrent(lib);
  UnidispDocView *view = doc != nullptr ? SimpleDocument_getDocView(doc) : nullptr;
  if (view == nullptr) return;
  int W = SimpleScreen_width(lib->screen), H = SimpleScreen_height(lib->screen);
  Point c0 = {record->box->x0, record->box->y0}, c1 = {record->box->x1, record->box->y1};
  Point p0 = {0, 0}, p1 = {0, 0};
  int err = CommonDocView_convertPointDocToScreen(view, doc->doc, &c0, &p0);
  if (err == 0) err = CommonDocView_convertPointDocToScreen(view, doc->doc, &c1, &p1);
  if (err != 0) {
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    return;
  }
  // The document view's screen points already count y down from the top,
  // as the pointer does.
  Point at = {0, 0};
  if (!SimpleApp_pointerPoint(p0, p1, W, H, &at)) return;
  AppSimple_convertCoordsFromDocOrientationToPhysical(lib, SimpleScreen_screen(lib->screen), &at.x, &at.y);
  QevPointer_setPosition(lib->core, 0, at.x, at.y);
}

/* ---- the focusable rectangle --------------------------------------------------------------- */

void SimpleApp_Focus_getFocusableRectangle(SimpleLib *lib, BoundingBox *rectangle) {
  if (lib == nullptr || rectangle == nullptr) return;
  CommonDispman_getFocusRectangle(lib->dispman, rectangle);
}

int SimpleApp_Focus_setFocusableRectangle(SimpleLib *lib, const BoundingBox *r) {
  if (lib == nullptr || r == nullptr) return 0;
  int W = SimpleScreen_width(lib->screen), H = SimpleScreen_height(lib->screen);
  if (r->x0 < 0 || r->y0 < 0 || r->x1 > W || r->y1 > H || r->x0 > r->x1 || r->y0 > r->y1) return 0;
  BoundingBox before = {0, 0, W, H};
  CommonDispman_getFocusRectangle(lib->dispman, &before);
  CommonDispman_setFocusRectangle(lib->dispman, r);
  SimpleDocument *doc = SimpleDocument_getCurrent(lib);
  if (doc != nullptr) {
    // The first new rectangle after a resize that fitted the document
    // (whatever zoom the user had left before it) fits it again, as the
    // resize's fit stands, unless the user has zoomed it since.
    int kind = lib->refitKind;
    lib->refitKind = 0;
    if (kind != 0 && CommonDocView_getZoom(SimpleDocument_getDocView(doc)) == lib->refitZoom) {
      AppSimple_fitPage(lib, doc, kind, lib->refitFlag);
      // The page the reader was on before the resize is the one placed at
      // the window's top, not the one the fit moved the centre onto.
      AppSimple_placeNotedPage(lib, doc, lib->refitPage);
      AppSimple_adjustPage(lib, doc, 2, 0);
    } else if (before.x1 - before.x0 != r->x1 - r->x0 && doc->viewState == 2 && !doc->interaction &&
               AppSimple_flowModeOf(doc) == 0x10000 && !SimpleDocument_checkFlags(doc, SimpleDoc_Closing)) {
      // A loaded page that no pan or zoom has reached still shows as its
      // opening fit left it: a panel that came or went along the side
      // after that fit (a rectangle of another width) fits it again.
      AppSimple_fitAsOpened(lib, doc);
      AppSimple_adjustPage(lib, doc, 2, 0);
      // A load that ended before the application built the page grid
      // leaves nothing laid out to place: the view is moved to where the
      // grid's first row will stand, so that later moves (a page chosen)
      // count from there.
      auto *in = (Simple_InertialOps *)FeatureAccess_get(lib, FeatureAccess_Inertial);
      if (in != nullptr && ContScroll_ops(lib) != nullptr) Simple_InertialScrolling_placeComingContent(in->state);
    }
    AppSimple_setPanLimitsForDoc(doc);
  }
  return 1;
}

/* ---- image animations ---------------------------------------------------------------------- */

int SimpleApp_restartImageAnimationsInternal(SimpleLib *lib, void *view) {
  SimpleDocument *doc = SimpleDocument_fromQuarelView(lib, view);
  return doc != nullptr && doc->doc != nullptr ? Edr_restartImageAnimations(doc->doc) : 0;
}

int SimpleApp_stopImageAnimationsInternal(SimpleLib *lib, void *view) {
  SimpleDocument *doc = SimpleDocument_fromQuarelView(lib, view);
  return doc != nullptr && doc->doc != nullptr ? Edr_stopImageAnimations(doc->doc) : 0;
}

int SimpleApp_restartImageAnimations(Quarel_Context *core, void *view) {
  return queueAnimations(core, restartEvent, view);
}
int SimpleApp_stopImageAnimations(Quarel_Context *core, void *view) { return queueAnimations(core, stopEvent, view); }

/* ---- history hooks ------------------------------------------------------------------------ */

namespace {

// True when the view session's current entry already records the address:
// the report repeats what the session holds (a document reported again, or
// an entry the session walked back or forward to, reloaded). The history
// would otherwise add an entry for every report that comes before the
// entry's thumbnail, and a reload would cut the entries ahead of it off. A
// title given with the repeat becomes the entry's title.
bool repeatsCurrentEntry(Kelda_Context *ctx, int key, const char *urlUtf8, const char *titleUtf8) {
  History_Session *s = key > 0 ? History_getSessionFromKey(ctx, key) : nullptr;
  if (s == nullptr || urlUtf8 == nullptr || History_Session_getSize(ctx, key) <= s->current) return false;
  Url *current = History_Session_getUrl(ctx, key, s->current);
  Url *url = current != nullptr ? Url_createFromUtf8(urlUtf8) : nullptr;
  bool same = url != nullptr && Url_cmpEquivalent(current, url) != 0;
  Url_destroy(url);
  Url_destroy(current);
  if (!same) return false;
  if (titleUtf8 != nullptr && titleUtf8[0] != 0) {
    char *title = History_Session_getTitle(ctx, key, s->current);
    if (title == nullptr || strcmp(title, titleUtf8) != 0) History_Session_setTitleUtf8(ctx, key, s->current, titleUtf8);
    Pal_Mem_free(title);
  }
  return true;
}

} // namespace

int History_eventHandler(Quarel_Context *core, int code, void *data, intptr_t historyKey) {
  Kelda_Context *ctx = core != nullptr ? core->keldaContext : nullptr;
  if (ctx == nullptr || data == nullptr || DataProviders_slot(ctx)->history == nullptr) return 0;
  auto *d = (const intptr_t *)data;
  int view = (int)d[0];
  int key = (int)historyKey;
  switch (code) {
  case 0x10007:
    return History_thumbnail(ctx, (const void *)d[1], (int)d[2], (int)d[3], (int)d[6], (int)d[4], view, key);
  case 0x1000A:
    if (!repeatsCurrentEntry(ctx, key, (const char *)d[2], (const char *)d[1]))
      History_fileInfo(ctx, (const char *)d[2], (const char *)d[1], view, key);
    return 0;
  case 0x1000C:
    if (!repeatsCurrentEntry(ctx, key, (const char *)d[1], nullptr))
      History_fileInfo(ctx, (const char *)d[1], nullptr, view, key);
    return 0;
  case 0x10027:
    History_reset(ctx, key);
    return 0;
  default:
    return 0;
  }
}

void History_addVBookmark_QEV(Quarel_Context *core, const uint16_t *fileName) {
  Kelda_Context *ctx = core != nullptr ? core->keldaContext : nullptr;
  if (ctx == nullptr) return;
  char *path = nullptr;
  int added = 0;
  if (fileName != nullptr && Uconv_fromUnicode(fileName, &path, Uconv_Encoding_Utf8, ctx) == 0 && path != nullptr)
    added = History_addVBookmark(ctx, path) > 0;
  Pal_Mem_free(path);
  intptr_t record[2] = {0, added};
  OsHooks_AlienEvent_information(core->alienContext, 0x1A000, record);
}

int History_UrlList_doRequestChangeTitleDialogue(Kelda_Context *engine, const char *currentTitle, char **newTitle) {
  if (engine == nullptr || engine->core == nullptr || newTitle == nullptr) return 0;
  QuarelUserRequest_String data;
  memset(&data, 0, sizeof data);
  data.type = (QuarelUserRequest_StringType)0;
  data.stringDefault = currentTitle;
  data.maxChar = 128;
  data.format.type = (QuarelUserRequest_InputFormat)0x10000;
  return CommonUserRequest_request(engine->core, nullptr, QuarelUserRequest_Type_String, &data, promptCallback,
                                   newTitle);
}
