// Shapes and pictures added to a document: the add and autoshapes blades,
// where a new shape lands, and the host's image picker and camera.
#include "app/blades/blades/blade_manager.h"
#include "app/blades/blades/option_blade.h"
#include "app/fileviewer/blades/fileviewer_blades.h"
#include "app/fileviewer/document/fileviewer_document.h"
#include "app/blades/option_ids.h"
#include "app/fileviewer/editing/fileviewer_selection.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/event_classes.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/document/ue2_fileviewer.h"

namespace {

// Places new shapes and pictures in the open document. An option chosen on the add blade either
// shows the autoshapes blade, built on first use, or asks the host for an image URL. A shape
// option is turned into a name and an extra string by table lookup, and then a position is picked:
// a plain choice lets insertAutoshapeHelper find a spot on a page, while mouse events from the
// blade insert at the pointer. A picture for a slides document takes the same automatic route,
// with its URL as the extra string.
struct Autoshape {
  int optionId;
  const char *name, *extra;
};

// Looked up by option id, so the order is free but ids must be unique. Two rows share the name
// "Line" and differ only in the extra string. An option without a row here inserts nothing.
const Autoshape autoshapes[] = {
    {FileViewerOption_ShapeArrow, "Arrow", nullptr},
    {FileViewerOption_ShapeDiamond, "Diamond", nullptr},
    {FileViewerOption_ShapeEllipse, "Ellipse", nullptr},
    {FileViewerOption_ShapeEllipseCallout, "WedgeEllipseCallout", nullptr},
    {FileViewerOption_ShapeTriangle, "Triangle", nullptr},
    {FileViewerOption_ShapeRectCallout, "WedgeRectCallout", nullptr},
    {FileViewerOption_ShapeLeftRightArrow, "LeftRightArrow", nullptr},
    {FileViewerOption_ShapeLine, "Line", nullptr},
    {FileViewerOption_ShapeLineArrow, "Line", "end-decoration:arrow"},
    {FileViewerOption_ShapePentagon, "Pentagon", nullptr},
    {FileViewerOption_ShapeRect, "Rect", nullptr},
    {FileViewerOption_ShapeRightTriangle, "RtTriangle", nullptr},
    {FileViewerOption_ShapeRoundRect, "RoundRect", nullptr},
    {FileViewerOption_ShapeStar, "Star", nullptr},
    {FileViewerOption_ShapeTextBox, "TextBox", nullptr}};

// (x, y) pulled inside the page's right and bottom edges.
void clampIntoPage(int32_t right, int32_t bottom, int32_t *x, int32_t *y) {
  // With right at 600, an x of 576 or more becomes 575, while 575 stays. The left and top edges
  // are not checked.
  if (*x >= right - 24) *x = right - 25;
  if (*y >= bottom - 24) *y = bottom - 25;
}

// Inserts at (x, y) clamped into the page under it, or at (x, y) itself
// between pages.
UE2Error *insertAtPoint(UE2FileViewerApp *app, int32_t x, int32_t y, const char *name, const char *extra) {
  // Page numbers that count as a hit are above 0; with 0 the point is passed on unclamped.
  int page = 0;
  UE2Error *e = DocumentView_getPageAtPosition(app->documentView, x, y, &page);
  if (e != nullptr) return e;
  if (page > 0) {
    int32_t l = 0, t = 0, r = 0, b = 0;
    e = DocumentView_getBoundsOfPage(app->documentView, page, &l, &t, &r, &b);
    if (e != nullptr) return e;
    clampIntoPage(r, b, &x, &y);
  }
  return UE2FileViewer_insertAutoshapeAtPosition(app->blades.fileViewer, name, extra, x, y);
}

// A URL handed to the document as it stands: no control characters, which
// no file name the picker gives holds and which would end a declaration.
int plainUrl(const char *url) {
  // Read as unsigned so that bytes from 0x80 up, as in UTF-8 names, pass. As signed char, 0xC3
  // would be -61 and fall below 0x20.
  for (const unsigned char *p = (const unsigned char *)url; *p != 0; p++)
    if (*p < 0x20 || *p == 0x7F) return 0;
  return 1;
}

} // namespace

// Returns 1 and fills both outputs on a match; otherwise returns 0 and leaves them untouched. A
// matched shape may still have a null extra.
int UE2FileViewerApp_autoshapeName(int optionId, const char **name, const char **extra) {
  for (const Autoshape &a : autoshapes)
    if (a.optionId == optionId) {
      *name = a.name;
      *extra = a.extra;
      return 1;
    }
  return 0;
}

void addBladeCallback(OptionBlade *, int optionId, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr) return;
  if (optionId == FileViewerOption_InsertImage || optionId == FileViewerOption_InsertPhoto) {
    addImagesPhotos(app, optionId);
    return;
  }
  if (optionId != FileViewerOption_InsertShape) return;
  UE2Error *e = nullptr;
  // Built once and kept in app. The pointer is stored only after every setup step has worked, so a
  // failed build is destroyed and tried again at the next choice.
  if (app->autoshapesBlade == nullptr) {
    OptionBlade *b = nullptr;
    e = OptionBlade_create(app->application, "Autoshapes Blade", app->blades.mainWindow, bladeDismissedCallback,
                           insertionAutoshapesBladeCallback, nullptr, nullptr, nullptr,
                           insertionAutoshapesOptionMouseCallback, 1, app, &b);
    // The 15 is the number of entries taken from the options array. A new shape needs an entry
    // there, a larger count here and a row in autoshapes.
    if (e == nullptr) e = OptionBlade_addDraggableOptions(b, FileViewerBlades_autoshapesOptions, 15);
    if (e == nullptr) e = OptionBlade_setRowCount(b, -1);
    if (e == nullptr) e = Blade_resize(&b->base, app->blades.screenWidth, app->blades.screenHeight);
    if (e != nullptr) OptionBlade_destroy(b);
    else app->autoshapesBlade = b;
  }
  // Skipped after a failed build, when autoshapesBlade is still null and must not be dereferenced.
  if (e == nullptr) e = BladeManager_showBlade(app->blades.bladeManager, &app->autoshapesBlade->base);
  UE2Error_report(e);
}

// An option id that is not in the table returns null, the same as success, so callers cannot tell
// that nothing was inserted.
UE2Error *UE2FileViewerApp_insertAutoshape(UE2FileViewerApp *app, int optionId, int32_t x, int32_t y, int automatic) {
  const char *name = nullptr, *extra = nullptr;
  if (app == nullptr || !UE2FileViewerApp_autoshapeName(optionId, &name, &extra)) return nullptr;
  return insertAutoshapeHelper(app, x, y, automatic, name, extra);
}

// With automatic unset the given point is used. With it set, x and y are ignored and up to three
// places are tried: the centre of the selection's page, the centre of the view, and the centre of
// the current page.
UE2Error *insertAutoshapeHelper(UE2FileViewerApp *app, int32_t x, int32_t y, int automatic, const char *name,
                                const char *extra) {
  if (app == nullptr) return nullptr;
  if (!automatic) return insertAtPoint(app, x, y, name, extra);
  UE2Error *e = nullptr;
  int page = 0;
  int32_t l = 0, t = 0, r = 0, b = 0;
  if (app->selectionState & Selection_Shown) {
    // Beside the selection when its page's centre is well inside the view.
    e = DocumentView_getPageAtPosition(app->documentView, app->startX, app->startY, &page);
    if (e == nullptr && page > 0) {
      e = DocumentView_getBoundsOfPage(app->documentView, page, &l, &t, &r, &b);
      int32_t cx = (l + r) / 2, cy = (t + b) / 2;
      // The page centre must lie in the view and at least 24 short of its right and bottom edges.
      // With documentAreaX 0 and focusableWidth 400, a cx of 375 passes and 376 does not; a failed
      // test falls through to the view centre.
      if (e == nullptr && app->documentAreaX <= cx && cx < app->documentAreaX + app->focusableWidth - 24 &&
          app->blades.documentAreaY <= cy && cy < app->blades.documentAreaY + app->focusableHeight - 24)
        return UE2FileViewer_insertAutoshapeAtPosition(app->blades.fileViewer, name, extra, cx, cy);
    }
    if (e != nullptr) return e;
  }
  int32_t cx = app->documentAreaX + app->focusableWidth / 2, cy = app->blades.documentAreaY + app->focusableHeight / 2;
  e = DocumentView_getPageAtPosition(app->documentView, cx, cy, &page);
  if (e != nullptr) return e;
  if (page <= 0) {
    // Between pages: the middle of the current page.
    e = DocumentView_getBoundsOfPage(app->documentView, app->currentPage, &l, &t, &r, &b);
    if (e != nullptr) return e;
    return UE2FileViewer_insertAutoshapeAtPosition(app->blades.fileViewer, name, extra, (l + r) / 2, (t + b) / 2);
  }
  e = DocumentView_getBoundsOfPage(app->documentView, page, &l, &t, &r, &b);
  if (e != nullptr) return e;
  // The view's centre may fall close to the page's right or bottom edge, so it is pulled in like a
  // dropped point.
  clampIntoPage(r, b, &cx, &cy);
  return UE2FileViewer_insertAutoshapeAtPosition(app->blades.fileViewer, name, extra, cx, cy);
}

void insertionAutoshapesBladeCallback(OptionBlade *, int optionId, void *data) {
  // The zeros are placeholders: automatic is 1, so the helper chooses the position itself.
  if (data != nullptr) UE2Error_report(UE2FileViewerApp_insertAutoshape((UE2FileViewerApp *)data, optionId, 0, 0, 1));
}

void insertionAutoshapesOptionMouseCallback(OptionBlade *blade, UE2Control *, int optionId, int kind,
                                            const ControlEvent_Pointer *event, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr) return;
  UE2Control *control = nullptr;
  UE2Error *e = OptionBlade_getControl(blade, &control);
  if (e == nullptr) e = UE2FileViewerApp_insertAutoshapesMouseCb(app, control, optionId, kind, event);
  // Released only after the call above, which hit-tests against this control. An error from either
  // call is freed without being reported.
  UE2Control_destroy(control);
  UE2Error_destroy(e);
}

UE2Error *UE2FileViewerApp_insertAutoshapesMouseCb(UE2FileViewerApp *app, UE2Control *bladeControl, int optionId,
                                                   int kind, const ControlEvent_Pointer *event) {
  if (app == nullptr || event == nullptr || (kind != 128 && kind != 256)) return nullptr;
  const int32_t *w = event->words;
  // With words 100, 200, 10, 20 and w[5] at 60, the point is (110, 190): the sums give 110 and
  // 220, and half of 60 is taken off y.
  int32_t x = w[0] + w[2], y = w[1] + w[3] - w[5] / 2;
  if (bladeControl != nullptr) {
    int32_t over = 0;
    UE2Error *e = UE2Control_hitTest(bladeControl, x, y, &over);
    if (e != nullptr) return e;
    // A point still over the blade neither moves the insertion point nor inserts, so letting go
    // there leaves the document unchanged.
    if (over) return nullptr;
  }
  // Kind 128 only moves the insertion point and reports its own error; kind 256 inserts at the
  // point.
  if (kind == 128) {
    UE2Error_report(UE2FileViewer_setInsertionPoint(app->blades.fileViewer, x, y));
    return nullptr;
  }
  return UE2FileViewerApp_insertAutoshape(app, optionId, x, y, 0);
}

void addImagesPhotos(UE2FileViewerApp *app, int optionId) {
  if (app == nullptr) return;
  // Host text entry is cancelled before the option is even checked, so it ends for any option id
  // passed in.
  if (app->keyboardVisible) UE2FileViewerApp_cancelHostTextEntry(app);
  if (optionId != FileViewerOption_InsertImage && optionId != FileViewerOption_InsertPhoto) return;
  const UE2FileViewerApp_HostCallback &request = app->hostCallbacks[UE2FileViewerApp_ImageRequest];
  // Without a registered host callback the request quietly does nothing.
  if (request.function == nullptr) return;
  char *url =
      ((char *(*)(void *, int))request.function)(request.userData, optionId == FileViewerOption_InsertPhoto ? 1 : 0);
  if (url == nullptr) return;
  if (app->blades.fileType == BladeFile_Word) {
    UE2Error_report(UE2FileViewer_insertImage(app->blades.fileViewer, url));
  } else if (app->blades.fileType == BladeFile_Slides && plainUrl(url)) {
    UE2Error_report(insertAutoshapeHelper(app, 0, 0, 1, "url", url));
  }
  // The host's string belongs to this function once returned, so it is freed for every file type,
  // including those that insert nothing. It must come from the matching allocator.
  Pal_Mem_free(url);
}
