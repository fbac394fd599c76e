// A document view: one document shown through the display-manager facade
// (common_dispman.h). With the facade's item manager (an embedder's) the
// view runs in managed mode: the manager's item gives the client and takes
// pan limits, page changes, animated pans and margins; the view draws no
// rulers. Otherwise (own mode) it shows a flow client of its own with two
// rulers and their corner boxes. The application scrolls, pans, zooms, limits panning,
// converts points between screen and document, turns pages and switches
// flow mode through it; every operation takes the facade's lock itself.
//
// The view shows a document client of its own, at z 0 in the facade's
// manager. Screen coordinates are the facade's (y down); document points
// are 16.16 inches in the page's document space (y up).
#pragma once

#include <stdint.h>

#include "libraries/platform/event/shutdown.h"
#include "libraries/rasteriser/box.h"

struct CommonDispman;
struct Edr;
struct Locking_Base;
struct UnidispClient;
struct DocViewItem;
struct Edr_Display_FrameRef;

typedef struct UnidispDocView UnidispDocView;

typedef struct UnidispDocView_Ops {
  void (*destroy)(UnidispDocView *v);
  void (*close)(UnidispDocView *v);
  int (*reopen)(UnidispDocView *v, struct Edr *doc);
  void (*setScrollPosition)(UnidispDocView *v, int32_t x, int32_t y);
  void (*getScrollPosition)(UnidispDocView *v, int32_t *x, int32_t *y);
  void (*pan)(UnidispDocView *v, int dx, int dy, intptr_t arg, int kind, int extentOnly);
  void (*panWithHqOnLimit)(UnidispDocView *v, int dx, int dy);
  void (*getPageBoundingBox)(UnidispDocView *v, BoundingBox *box);
  void (*setZoom)(UnidispDocView *v, int32_t zoom, int ox, int oy, int kind, int keepSuspended,
                  int notify);
  int32_t (*getZoom)(UnidispDocView *v);
  void (*getZoomLimits)(UnidispDocView *v, int32_t *min, int32_t *max);
  void (*setPanLimits)(UnidispDocView *v, const BoundingBox *box);
  void (*getPanLimits)(UnidispDocView *v, BoundingBox *box);
  void (*getPagePanLimits)(UnidispDocView *v, BoundingBox *box);
  int (*getScreenOffset)(UnidispDocView *v, Point *point);
  int (*convertPointDocToScreen)(UnidispDocView *v, struct Edr *doc, const Point *docPoint,
                                 Point *screenPoint);
  int (*convertPointScreenToDoc)(UnidispDocView *v, struct Edr *doc, const Point *screenPoint,
                                 Point *docPoint);
  int (*getDocAndPage)(UnidispDocView *v, struct Edr **doc, int32_t *pageNumber);
  int (*getViewDocPageAndSection)(UnidispDocView *v, struct Edr **doc, int32_t *page,
                                  int32_t *section);
  int (*changePageViewed)(UnidispDocView *v, struct Edr *doc, int32_t section, int32_t page,
                          int32_t thumbnailPage, int arg);
  void (*clearHqUpdates)(UnidispDocView *v);
  int (*setFlowMode)(UnidispDocView *v, int mode, int32_t parameter);
  void (*getFlowMode)(UnidispDocView *v, int *mode, int32_t *parameter);
  void (*setFontSize)(UnidispDocView *v, int32_t size);
  int32_t (*getFontSize)(UnidispDocView *v);
  void (*adjustMargins)(UnidispDocView *v, int rotation, int *m1, int *m2, int *m3, int *m4);
  void (*setMargins)(UnidispDocView *v, const void *margins, intptr_t arg);
  Point (*getViewPanOffset)(UnidispDocView *v, intptr_t a, intptr_t b);
  int (*getSelection)(UnidispDocView *v, int x0, int y0, int x1, int y1, int refuseGroups,
                      int exact, int mode);
  int (*setInsertionPoint)(UnidispDocView *v, int x, int y);
  int (*pasteClip)(UnidispDocView *v, struct Edr *doc, int mode, int x, int y, int *result);
  int (*getSelectionLimits)(UnidispDocView *v, int *startKind, int *endKind, Point *start,
                            Point *end, Point *end2, BoundingBox *box, uint32_t *flags,
                            uint32_t *capabilities);
  void (*finishPan)(UnidispDocView *v);
} UnidispDocView_Ops;

struct UnidispDocView {
  struct CommonDispman *owner;
  struct DocViewItem *item; // managed mode: the item manager's item for this view
  struct UnidispClient *client;
  struct Locking_Base *lock;
  BoundingBox requested; // all zero: none
  BoundingBox effective;
  int hqSuspended;
  struct UnidispClient *verticalRuler;
  struct UnidispClient *horizontalRuler;
  struct UnidispClient *outerCorner;
  struct UnidispClient *innerCorner;
  int verticalShown;
  int horizontalShown;
  Observe_Observer resizeObserver; // told when the display changes size or turns
  int observing;
  UnidispDocView_Ops ops;
};

enum { UnidispDocView_RulerWidth = 20 };

enum {
  UnidispDocView_Error_NoDocument = 8,
  UnidispDocView_Error_NullView = 16
};

// Makes a view of doc through facade: 0 or an error (*view null), 1 when
// memory runs out.
int UnidispDocView_create(struct CommonDispman *facade, struct Edr *doc, UnidispDocView **view);
// Null accepted.
void UnidispDocView_destroy(UnidispDocView *v);
void UnidispDocView_close(UnidispDocView *v);
int UnidispDocView_reopen(UnidispDocView *v, struct Edr *doc);

void UnidispDocView_setScrollPosition(UnidispDocView *v, int32_t x, int32_t y);
void UnidispDocView_getScrollPosition(UnidispDocView *v, int32_t *x, int32_t *y);
// Pan kinds: 2 starts a gesture (high quality suspended), 3 ends it, 9 and
// 10 are animated pans; (dx, dy) moves the content with the finger.
void UnidispDocView_pan(UnidispDocView *v, int dx, int dy, intptr_t arg, int kind, int extentOnly);
// Ends an animated pan that still runs at once where it was going, its
// end told as its own end tells it; nothing when none runs. Whatever is
// measured on the view afterwards (a box brought into view, the page at
// the centre) is measured where that pan leaves the view, however much of
// it the machine had shown.
void UnidispDocView_finishPan(UnidispDocView *v);
void UnidispDocView_panWithHqOnLimit(UnidispDocView *v, int dx, int dy);
void UnidispDocView_getPageBoundingBox(UnidispDocView *v, BoundingBox *box);
// Zoom kinds: 11 starts a gesture, 12 and 19 end one, 20 and 21 only turn
// cache zooming on and off.
void UnidispDocView_setZoom(UnidispDocView *v, int32_t zoom, int ox, int oy, int kind,
                            int keepSuspended, int notify);
int32_t UnidispDocView_getZoom(UnidispDocView *v);
void UnidispDocView_getZoomLimits(UnidispDocView *v, int32_t *min, int32_t *max);
void UnidispDocView_setPanLimits(UnidispDocView *v, const BoundingBox *box);
void UnidispDocView_getPanLimits(UnidispDocView *v, BoundingBox *box);
void UnidispDocView_getPagePanLimits(UnidispDocView *v, BoundingBox *box);
int UnidispDocView_getScreenOffset(UnidispDocView *v, Point *point);
int UnidispDocView_convertPointDocToScreen(UnidispDocView *v, struct Edr *doc,
                                           const Point *docPoint, Point *screenPoint);
int UnidispDocView_convertPointScreenToDoc(UnidispDocView *v, struct Edr *doc,
                                           const Point *screenPoint, Point *docPoint);
int UnidispDocView_getDocAndPage(UnidispDocView *v, struct Edr **doc, int32_t *pageNumber);
int UnidispDocView_getViewDocPageAndSection(UnidispDocView *v, struct Edr **doc, int32_t *page,
                                            int32_t *section);
int UnidispDocView_changePageViewed(UnidispDocView *v, struct Edr *doc, int32_t section,
                                    int32_t page, int32_t thumbnailPage, int arg);
void UnidispDocView_clearHqUpdates(UnidispDocView *v);
// Modes 0 and 1 as given, anything larger becomes 2. 16 for a null view.
int UnidispDocView_setFlowMode(UnidispDocView *v, int mode, int32_t parameter);
void UnidispDocView_getFlowMode(UnidispDocView *v, int *mode, int32_t *parameter);
// The flow-mode font size (16.16 points) kept by the document engine; get
// answers 0 unless the view's facade has its own display.
void UnidispDocView_setFontSize(UnidispDocView *v, int32_t size);
int32_t UnidispDocView_getFontSize(UnidispDocView *v);
void UnidispDocView_adjustMargins(UnidispDocView *v, int rotation, int *m1, int *m2, int *m3,
                                  int *m4);
// Managed mode only: passed to the item (nothing, and (0, 0), in own mode).
void UnidispDocView_setMargins(UnidispDocView *v, const void *margins, intptr_t arg);
Point UnidispDocView_getViewPanOffset(UnidispDocView *v, intptr_t a, intptr_t b);

// Selects from the object under (x0, y0) (19 when there is none, 0x616 for
// a group when refuseGroups is set); the selection's own result otherwise.
int UnidispDocView_getSelection(UnidispDocView *v, int x0, int y0, int x1, int y1,
                                int refuseGroups, int exact, int mode);
int UnidispDocView_setInsertionPoint(UnidispDocView *v, int x, int y);
// Pastes the clipboard over doc's selection, or at screen point (x, y) when
// the selection needs a position.
int UnidispDocView_pasteClip(UnidispDocView *v, struct Edr *doc, int mode, int x, int y,
                             int *result);
// The selection's handles in screen coordinates: 16 without outputs, 8
// without a shown document; an empty box is reported as
// {0x7FFFFFFF, 0x7FFFFFFF, 0x80000000, 0x80000000}.
int UnidispDocView_getSelectionLimits(UnidispDocView *v, int *startKind, int *endKind,
                                      Point *start, Point *end, Point *end2, BoundingBox *box,
                                      uint32_t *flags, uint32_t *capabilities);

// The box a moving picture's new frame covers on ref's page, in page
// coordinates: ref's box (the object's own box where that is empty or
// unbounded) moved to where object is drawn; the whole plane when that comes
// out empty. Fails when the page cannot be had.
int UnidispDocView_movieFrameBox(const struct Edr_Display_FrameRef *ref, void *object,
                                 BoundingBox *box);

// A ruler's report (0 no page, 1 a page without a table, 2 a page with a
// table); the view shows or hides that ruler and its corner boxes.
void UnidispDocView_rulerStateChange(struct UnidispClient *ruler, void *view, int state);

// The flow-mode UI events: codes and their record (words are pointer-sized
// so that a get can carry the addresses of its answers).
enum {
  UnidispFlow_SetMode = 0x10700,
  UnidispFlow_GetMode = 0x10701,
  UnidispFlow_ToggleMode = 0x10702
};
typedef struct UnidispFlowEvent {
  int32_t code;
  intptr_t words[3];
} UnidispFlowEvent;
