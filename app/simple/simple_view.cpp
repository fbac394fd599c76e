// The least forms of the view's operations (see simple_view.h).
#include "app/simple/simple_view.h"

#include "app/simple/simple_internal.h"
#include "libraries/core/screen_db.h"
#include "libraries/files/url.h"

int AppSimple_fitPage(SimpleLib *, SimpleDocument *, int, int) { return 0; }
void AppSimple_setZoom(SimpleDocument *, int32_t, int, int, int, int, int) {}
int32_t AppSimple_getZoom(SimpleLib *lib) {
  SimpleDocument *doc = SimpleDocument_getCurrent(lib);
  return doc != nullptr ? CommonDocView_getZoom(SimpleDocument_getDocView(doc)) : 0x10000;
}
void AppSimple_sendZoomInfo(SimpleLib *, int, int) {}
void AppSimple_adjustZoom(SimpleLib *, SimpleDocument *, int) {}
void AppSimple_setPanLimitsForDoc(SimpleDocument *) {}
void AppSimple_getScrInfo(SimpleLib *lib, int32_t *width, int32_t *height, int32_t *centreX, int32_t *centreY) {
  int w = lib != nullptr ? SimpleScreen_width(lib->screen) : 0;
  int h = lib != nullptr ? SimpleScreen_height(lib->screen) : 0;
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
  if (centreX != nullptr) *centreX = w / 2;
  if (centreY != nullptr) *centreY = h / 2;
}
int AppSimple_checkIfFittedToPage(SimpleLib *, SimpleDocument *, int32_t *mask) {
  if (mask != nullptr) *mask = 0;
  return 0;
}
void AppSimple_getReflowAnchor(SimpleLib *, int, int) {}
int AppSimple_doReflowPerZoom(SimpleLib *, SimpleDocument *) { return 0; }
void AppSimple_stopDoc(SimpleLib *lib, void *view) {
  SimpleDocument *doc = SimpleDocument_fromQuarelView(lib, view);
  if (doc != nullptr && SimpleDocument_checkFlags(doc, SimpleDoc_Loading)) SimpleDocument_setFlags(doc, SimpleDoc_Stopped, 1);
}
void AppSimple_sendFileInfoEvent(SimpleLib *, void *) {}
int AppSimple_setDocProperties(SimpleLib *, Url *) { return 0; }
void AppSimple_setHqUpdatePolicyConditional(SimpleDocument *, int) {}
int AppSimple_panToAnchorDestination(SimpleLib *, SimpleDocument *, Edr *, const uint16_t *, Url *, int) {
  return 0;
}
int AppSimple_gotoPage(SimpleLib *, SimpleDocument *, int) { return 0; }
void AppSimple_updatePage(SimpleLib *, SimpleDocument *) {}
void AppSimple_adjustPage(SimpleLib *, SimpleDocument *, int, int) {}
int AppSimple_getCurrentPageNumber(SimpleDocument *doc) { return doc != nullptr ? doc->currentPage : -1; }
int AppSimple_getPageCount(SimpleDocument *doc) { return doc != nullptr ? doc->pageCount : -1; }
int AppSimple_initPrefs(SimpleLib *) { return 0; }
void AppSimple_initEncoding(Kelda_Context *) {}
int AppSimple_createRenderBuffer(SimpleLib *) { return 0; }
void AppSimple_freeRenderBuffer(SimpleLib *) {}
char *AppSimple_getFileUrl(SimpleLib *, SimpleDocument *doc) {
  Url *url = doc != nullptr ? SimpleDocument_getUrl(doc) : nullptr;
  return url != nullptr ? Url_toUtf8String(url, 31) : nullptr;
}
void AppSimple_getFileProgress(SimpleLib *, SimpleDocument *doc, int *percent, intptr_t *a, intptr_t *b) {
  if (percent != nullptr) *percent = doc != nullptr && !SimpleDocument_checkFlags(doc, SimpleDoc_Loading) ? 100 : 0;
  if (a != nullptr) *a = 0;
  if (b != nullptr) *b = 0;
}
int AppSimple_getFileTypeFromMime(SimpleDocument *doc) { return doc != nullptr ? doc->fileType : 0; }
int SimpleControl_registerHandlers(SimpleLib *) { return 0; }
void SimpleControl_completeOperations(SimpleDocument *, int) {}
void SimpleControl_panByPixels(SimpleLib *, SimpleDocument *doc, int dx, int dy, int, int, int) {
  if (doc != nullptr) CommonDocView_pan(SimpleDocument_getDocView(doc), dx, dy, 0, 0, 0);
}
void SimpleZoomInfo_init(SimpleLib *) {}
void SimpleZoomInfo_finalise(SimpleLib *) {}
void SimpleZoomInfo_resetPoint(SimpleLib *) {}
int32_t SimpleZoomInfo_getZoomConfig(SimpleLib *) { return 0x10000; }
int SimpleApp_requestTransition(SimpleLib *, Url *, int, int *answer) {
  if (answer != nullptr) *answer = 0x10001;
  return 0;
}
int AppSimple_calcFitZoom(SimpleLib *, SimpleDocument *, int, int32_t *a, int32_t *b, int32_t *c) {
  if (a != nullptr) *a = 0x10000;
  if (b != nullptr) *b = 0x10000;
  if (c != nullptr) *c = 0x10000;
  return 0;
}
int AppSimple_exportDocument(SimpleLib *, const char *, int, void *, int) { return 0; }
void AppSimple_getSingleViewState(SimpleLib *, void **record) {
  if (record != nullptr) *record = nullptr;
}
void AppSimple_handleKeyEvent(SimpleLib *, int, int, int *out, int) {
  if (out != nullptr) *out = 0;
}
void AppSimple_panToSelection(SimpleLib *, int, int) {}
