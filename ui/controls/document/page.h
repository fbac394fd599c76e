// The page control and the rulers of a document view.
//
// A page control (type "page") is an interactive control that shows one
// page of a document through a document display client; the file viewer's
// item manager gives each view one in placeholder ("dummy") mode whose
// position, size and scale follow the view's pan and zoom. It converts
// between its pixels (y down) and document points (16.16, y up) for hit
// tests (links, objects), selection geometry and shape insertion. Hit
// tests run against a rasteriser screen without pixel memory of the
// file-viewer control's geometry. In placeholder mode the control's display
// client wraps the document client, whose moves and scale changes are
// redirected to the control; otherwise the document client itself is the
// control's display client.
//
// A rulers set is a horizontal and a vertical ruler control (type "ruler")
// along the top and left of a view and a square corner label; the ruler
// client of the document view says when they show (mode 2). Rulers are 20
// pixels thick.
//
// All calls run under the component lock.
#pragma once

#include <stdint.h>

#include "ui/controls/base/interactive.h"

struct Edr;
struct Url;
struct Wasp_Screen;
struct UIControl_Label;

typedef void (*UIControl_Page_MoveFn)(void *user, int32_t x, int32_t y, int32_t width,
                                      int32_t height);
typedef void (*UIControl_Page_ScaleFn)(void *user, int32_t sx, int32_t sy);

typedef struct UIControl_Page {
  UIControl_Interactive interactive;
  struct Edr *document; // a reference held by the control
  int32_t section, page;
  void *display;
  int dummyMode;
  struct Wasp_Screen *screen; // hit tests
  UIControl_Page_MoveFn moveCallback;
  UIControl_Page_ScaleFn scaleCallback;
  void *callbackUser;
  int synchronous;
  void *clientRecord; // the document client and its saved interfaces
  int fitting;        // fitTo's fit in force: the control's size follows the page's
  int following;
} UIControl_Page;

// 0; 1 when memory is exhausted; 8 without out.
int UIControl_Page_create(UIControlContext *context, UIControl_Page **out);
void UIControl_Page_Internal_create(UIControlContext *context, UIControl_Control *control);
void UIControl_Page_Internal_destroy(UIControl_Object *object);
// Before the display client is made: the document (a reference is taken)
// and the display context.
int UIControl_Page_setEdr(UIControl_Page *page, struct Edr *document, void *display);
int UIControl_Page_setDummyMode(UIControl_Page *page);
// Makes the hit-test screen from the file viewer's screen description and
// shows the file viewer's current document. 1 when the screen cannot be made.
int UIControl_Page_setDocument(UIControl_Page *page, UIControl_Control *fileViewer);
int UIControl_Page_setSectionAndPage(UIControl_Page *page, int32_t section, int32_t pageIndex,
                                     int32_t word);
int UIControl_Page_setPage(UIControl_Page *page, int32_t documentPage);
// The 0-based document page; -1 (and 0) before it is laid out.
int UIControl_Page_getPage(UIControl_Page *page, int32_t *documentPage);
int UIControl_Page_getNaturalDimensions(UIControl_Page *page, int32_t word, int32_t *width,
                                        int32_t *height);
// The title of the document page a (spreadsheets: its sheet's name) as new
// 16-bit text of at most maxChars characters (a surrogate pair counts as
// one), tabs as spaces; null for documents without titles. 0 or an error.
int UIControl_Page_getTitle(UIControl_Page *page, int32_t a, int32_t maxChars, uint16_t **title);
// The title's step from the layout's UTF-8 name: new 16-bit text of at most
// maxChars characters (none for maxChars <= 0). 0 or Error_OutOfMemory.
int UIControl_Page_titleFromUtf8(const char *utf8, int32_t maxChars, uint16_t **title);
int UIControl_Page_setMotionCallbacks(UIControl_Page *page, UIControl_Page_MoveFn move,
                                      UIControl_Page_ScaleFn scale, void *user);
int UIControl_Page_setZoomOrig(UIControl_Page *page, int32_t x, int32_t y);
// Fits the page into the box (0, 0, width, height), keeping its shape
// (0x7FFFFFFF: that side unbounded). Until the next setDimensions or scale,
// the control's dimensions follow the fitted page: at once when the page is
// laid out, else when it is.
int UIControl_Page_fitTo(UIControl_Page *page, int32_t width, int32_t height);
int UIControl_Page_setCacheZooming(UIControl_Page *page, int on);
int UIControl_Page_setOnDemandConfig(UIControl_Page *page, intptr_t word);
int UIControl_Page_setSynchronous(UIControl_Page *page, int on);
int UIControl_Page_getSynchronous(UIControl_Page *page);
int UIControl_Page_setFlowMode(UIControl_Page *page);
int UIControl_Page_getFlowMode(UIControl_Page *page);
int UIControl_Page_hqSuspend(UIControl_Page *page, int suspend);
struct UnidispClient *UIControl_Page_getUnidispClient(UIControl_Page *page);
// Brings the display client's extent to where the control stands, the
// control left as it is: a pan animation moves the control alone, and the
// extent is where the next pan or page change is measured from.
void UIControl_Page_placeClientAtControl(UIControl_Page *page);
int UIControl_Page_setSelectionBounds(UIControl_Page *page, int32_t x, int32_t y, int32_t width,
                                      int32_t height);
int UIControl_Page_setSelectionDimensions(UIControl_Page *page, int32_t width, int32_t height);
int UIControl_Page_setSelectionPosition(UIControl_Page *page, int32_t x, int32_t y);
// coords: start x, y; end 1 x, y; end 2 x, y; box top-left x, y; box
// bottom-right x, y (screen pixels). Outputs that do not apply are left as
// they were.
int UIControl_Page_getSelectionLimits(UIControl_Page *page, int32_t *capabilities,
                                      int32_t *startFlag, int32_t *endFlag, int32_t *word,
                                      int32_t coords[10]);
// *url: a new UTF-8 string (Pal_Mem_free) or null when no link is within
// distance pixels of (x, y).
int UIControl_Page_getLinkUrlAtPosition(UIControl_Page *page, int32_t x, int32_t y,
                                        int32_t distance, char **url);
int UIControl_Page_getDocObjectAtPosition(UIControl_Page *page, int32_t x, int32_t y,
                                          int32_t distance, uint32_t *kind);
// name "url" inserts the picture data names (see UIControl_Page_pictureUrl)
// on the page; any other name is a preset shape with data as its extra
// declaration, placed at (x, y).
int UIControl_Page_insertAutoshapeAtPosition(UIControl_Page *page, const char *name,
                                             const void *data, int32_t x, int32_t y);
// *url: a new Url for a picture the host named: an absolute path as a file
// Url that names exactly that file (whatever '%', '?' or '#' it holds), or
// any other text read as a URL. 0, 8 for no text, or out of memory.
int UIControl_Page_pictureUrl(const char *file, struct Url **url);
// Screen pixels of the control and document points (16.16, y up).
void UIControl_Page_screenToDoc(UIControl_Page *page, int32_t x, int32_t y, int32_t *dx,
                                int32_t *dy);
void UIControl_Page_docToScreen(UIControl_Page *page, int32_t dx, int32_t dy, int32_t *x,
                                int32_t *y);

/* ---- rulers ---------------------------------------------------------------------------- */

typedef void (*UIControl_Ruler_ModeFn)(void *user, int mode);

typedef struct UIControl_Ruler {
  UIControl_Interactive interactive;
  int32_t orientation; // 1 horizontal, 0 vertical
  void *clientRecord;  // the ruler client and its mode-change callback
} UIControl_Ruler;

int UIControl_Ruler_create(UIControlContext *context, UIControl_Ruler **out);
void UIControl_Ruler_Internal_create(UIControlContext *context, UIControl_Control *control);
void UIControl_Ruler_Internal_destroy(UIControl_Object *object);
int UIControl_Ruler_setOrientation(UIControl_Ruler *ruler, int32_t orientation);
int UIControl_Ruler_setModeChangeCallback(UIControl_Ruler *ruler, UIControl_Ruler_ModeFn fn,
                                          void *user);
int UIControl_Ruler_setOffset(UIControl_Ruler *ruler, int32_t offset);
int UIControl_Ruler_setPage(UIControl_Ruler *ruler, int32_t section, int32_t page);
int UIControl_Ruler_setEdr(UIControl_Ruler *ruler, struct Edr *document);
struct UnidispClient *UIControl_Ruler_getUnidispClient(UIControl_Ruler *ruler);
void UIControl_Ruler_Internal_setScale(UIControl_Control *control, int32_t sx, int32_t sy);
int UIControl_Ruler_Internal_processUIEvent(UIControl_Control *control,
                                            const UIControl_UIEvent *event, int phase);

typedef void (*UIControl_DocView_PageLimitsFn)(void *user, const int32_t limits[4]);

typedef struct UIControl_DocView_Rulers {
  UIControl_Control *parent;
  UIControl_Ruler *horizontal;
  UIControl_Ruler *vertical;
  struct UIControl_Label *corner;
  int horizontalShown, verticalShown;
  int32_t panLimits[4];
  UIControl_DocView_PageLimitsFn pageLimits;
  void *pageLimitsUser;
  int32_t originX, originY; // origin + 20
  int32_t offsetX, offsetY;
} UIControl_DocView_Rulers;

enum { UIControl_Ruler_Thickness = 20 };

int UIControl_DocView_Rulers_create(UIControl_Control *parent, UIControl_DocView_Rulers **out);
void UIControl_DocView_Rulers_destroy(UIControl_DocView_Rulers *rulers);
void UIControl_DocView_Rulers_setPageLimitsCallback(UIControl_DocView_Rulers *rulers,
                                                    UIControl_DocView_PageLimitsFn fn, void *user);
void UIControl_DocView_Rulers_adjustPanLimits(UIControl_DocView_Rulers *rulers,
                                              const int32_t limits[4]);
int32_t UIControl_DocView_Rulers_adjustMargins(UIControl_DocView_Rulers *rulers, int rotation,
                                               int32_t *p0, int32_t *p1, int32_t *p2, int32_t *p3);
void UIControl_DocView_Rulers_setScale(UIControl_DocView_Rulers *rulers, int32_t sx, int32_t sy);
void UIControl_DocView_Rulers_setOffset(UIControl_DocView_Rulers *rulers, int32_t x, int32_t y);
void UIControl_DocView_Rulers_setOrigin(UIControl_DocView_Rulers *rulers, int32_t x, int32_t y);
void UIControl_DocView_Rulers_setPage(UIControl_DocView_Rulers *rulers, int32_t section,
                                      int32_t page);
int UIControl_DocView_Rulers_setEdr(UIControl_DocView_Rulers *rulers, struct Edr *document);
// The ruler client's mode reports (exposed for the item manager's tests).
void UIControl_DocView_Rulers_onModeChange(UIControl_DocView_Rulers *rulers, int horizontal,
                                           int mode);
