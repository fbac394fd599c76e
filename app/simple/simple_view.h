// The view's operations that document loading, engine events and the API
// reach: zoom and fit, pan and screen geometry, pages, file information,
// preferences, render buffers, zoom centre, transitions and the control of
// pan and zoom. The forms here are the least ones: each answers as a view
// without that behaviour would (no fit, no zoom change, no thumbnails, a
// refused transition), until the operation is built in full.
#pragma once

#include <stdint.h>

struct SimpleLib;
struct SimpleDocument;
struct Url;
struct Edr;
struct Kelda_Context;

int AppSimple_fitPage(struct SimpleLib *lib, struct SimpleDocument *doc, int kind, int flag);
void AppSimple_setZoom(struct SimpleDocument *doc, int32_t zoom, int kind, int x, int y, int flags,
                       int notify);
int32_t AppSimple_getZoom(struct SimpleLib *lib);
void AppSimple_sendZoomInfo(struct SimpleLib *lib, int always, int reason);
void AppSimple_adjustZoom(struct SimpleLib *lib, struct SimpleDocument *doc, int flag);
void AppSimple_setPanLimitsForDoc(struct SimpleDocument *doc);
// The visible area: screen size less the margins, and its centre (device
// pixels, y down).
void AppSimple_getScrInfo(struct SimpleLib *lib, int32_t *width, int32_t *height, int32_t *centreX,
                          int32_t *centreY);
int AppSimple_checkIfFittedToPage(struct SimpleLib *lib, struct SimpleDocument *doc, int32_t *mask);
void AppSimple_getReflowAnchor(struct SimpleLib *lib, int x, int y);
int AppSimple_doReflowPerZoom(struct SimpleLib *lib, struct SimpleDocument *doc);
void AppSimple_stopDoc(struct SimpleLib *lib, void *view);
void AppSimple_sendFileInfoEvent(struct SimpleLib *lib, void *view);
int AppSimple_setDocProperties(struct SimpleLib *lib, struct Url *url);
void AppSimple_setHqUpdatePolicyConditional(struct SimpleDocument *doc, int loading);
int AppSimple_panToAnchorDestination(struct SimpleLib *lib, struct SimpleDocument *doc, struct Edr *edr,
                                     const uint16_t *name, struct Url *url, int flag);
int AppSimple_gotoPage(struct SimpleLib *lib, struct SimpleDocument *doc, int page);
void AppSimple_updatePage(struct SimpleLib *lib, struct SimpleDocument *doc);
void AppSimple_adjustPage(struct SimpleLib *lib, struct SimpleDocument *doc, int adjustment, int flag);
int AppSimple_getCurrentPageNumber(struct SimpleDocument *doc);
int AppSimple_getPageCount(struct SimpleDocument *doc);
int AppSimple_initPrefs(struct SimpleLib *lib);
void AppSimple_initEncoding(struct Kelda_Context *ctx);
int AppSimple_createRenderBuffer(struct SimpleLib *lib);
void AppSimple_freeRenderBuffer(struct SimpleLib *lib);
// The URL of a slot as 8-bit text (owned by the caller), or null.
char *AppSimple_getFileUrl(struct SimpleLib *lib, struct SimpleDocument *doc);
void AppSimple_getFileProgress(struct SimpleLib *lib, struct SimpleDocument *doc, int *percent,
                               intptr_t *a, intptr_t *b);
int AppSimple_getFileTypeFromMime(struct SimpleDocument *doc);
int SimpleControl_registerHandlers(struct SimpleLib *lib);
void SimpleControl_completeOperations(struct SimpleDocument *doc, int which);
void SimpleControl_panByPixels(struct SimpleLib *lib, struct SimpleDocument *doc, int dx, int dy,
                               int a, int b, int c);
void SimpleZoomInfo_init(struct SimpleLib *lib);
void SimpleZoomInfo_finalise(struct SimpleLib *lib);
void SimpleZoomInfo_resetPoint(struct SimpleLib *lib);
int32_t SimpleZoomInfo_getZoomConfig(struct SimpleLib *lib);
int AppSimple_calcFitZoom(struct SimpleLib *lib, struct SimpleDocument *doc, int flag, int32_t *a, int32_t *b,
                          int32_t *c);
int AppSimple_exportDocument(struct SimpleLib *lib, const char *name, int kind, void *data, int flag);
void AppSimple_getSingleViewState(struct SimpleLib *lib, void **record);
void AppSimple_handleKeyEvent(struct SimpleLib *lib, int key, int value, int *out, int flag);
void AppSimple_panToSelection(struct SimpleLib *lib, int a, int b);
// Asks the application whether a load may go ahead: 0 and *answer
// 0x10000 accepts; refused in this form (*answer 0x10001).
int SimpleApp_requestTransition(struct SimpleLib *lib, struct Url *url, int type, int *answer);
