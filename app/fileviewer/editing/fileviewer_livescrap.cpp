// A live scrap: a clip dragged on screen, pasted where it is released.
#include "app/fileviewer/editing/fileviewer_livescrap.h"

#include "app/blades/blades/scrapbook_blade.h"
#include "app/fileviewer/document/fileviewer_document.h"
#include "app/fileviewer/document/fileviewer_touchscreen.h"
#include "app/fileviewer/editing/fileviewer_clip.h"
#include "app/fileviewer/editing/fileviewer_selection.h"
#include "libraries/platform/error.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/animation/anim_helper.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/document/ue2_fileviewer.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

// Lets a clip follow the pointer as a control and pastes it into the document when the drag ends.
// createControl binds a LiveScrap to a control and installs onMouse, which tracks the position,
// scrolls the view near its edges and pastes at the end. A scrap that owns its clip comes to rest
// once pasted; otherwise it is animated back to its home position, and onDrop runs when that
// flight ends. The callbacks may destroy the scrap, so they are called last. The bottom part
// serves the scrapbook blade, which reaches the app's single live scrap through function pointers.
enum { PropX = 0, PropY = 1, PropRotation = 6, MouseKinds = 424 };

// The app is found through the user data of the control's application; the result is null when
// either is missing.
UE2FileViewerApp *appOf(UE2Control *control) {
  UE2Application *application = nullptr;
  UE2Control_getApplication(control, &application);
  void *data = nullptr;
  if (application != nullptr) UE2Application_getUserData(application, &data);
  return (UE2FileViewerApp *)data;
}

void releaseLiveScrap(LiveScrap *scrap) {
  // A borrowed clip is left alone, and so is one handed over by LiveScrap_transferClip, which sets
  // the pointer to null.
  if (scrap->ownsClip && scrap->clip != nullptr) UE2FileViewerClip_destroy(scrap->clip);
  UE2Animation_destroy(scrap->homeAnimation);
  UE2Mem_free(scrap);
}

// Dragging is enabled again before onDrop, since flyHome turns it off and the callback may free
// the scrap.
void finaliseScrap(LiveScrap *scrap) {
  UE2Error_report(UE2Control_setDragSupport(scrap->control, 1));
  if (scrap->onDrop != nullptr) scrap->onDrop(scrap->control, scrap->userData);
}

// Ends the drag: the touch handler and scrolling are reset, the scrap comes
// to rest when finalise is set, and a fresh report is asked for unless the
// paste kept the selection. onDrop may end the scrap, so nothing of it is
// read after finaliseScrap.
void finishDrag(UE2FileViewerApp *app, LiveScrap *scrap, int finalise, int keepSelection) {
  if (app == nullptr) {
    if (finalise) finaliseScrap(scrap);
    return;
  }
  if (app->blades.touchscreen != nullptr) UE2FileviewerTouchscreen_resetState(app->blades.touchscreen);
  UE2FileViewer *control = app->blades.fileViewer;
  // Code 0 is what LiveScrap_scrollCode gives away from the edges, so it takes the place of any
  // scroll code the last drag event sent.
  UE2Error_report(UE2FileViewer_panDocumentPosition(control, 0, 0x10001));
  // The scrap may be gone after finaliseScrap: the blade is read from app.
  ScrapbookBlade *book = app->scrapbookBlade;
  if (finalise) finaliseScrap(scrap);
  if (!keepSelection) UE2Error_report(UE2FileViewer_requestSelectionRegion(control));
  // onMouse ignores a document scrap while this flag is set, so it is cleared at the end of each
  // drag.
  ScrapbookBlade_setLiveScrapOverBlade(book, 0);
}

void animHomeCallback(uintptr_t, uintptr_t, uintptr_t event, void *data) {
  LiveScrap *scrap = (LiveScrap *)data;
  if (scrap == nullptr || (event != 2 && event != 3)) return;
  // Cleared before finaliseScrap because onDrop may call LiveScrap_destroyControl, which returns
  // without doing anything while homeAnimation is set and force is not.
  if (scrap->homeAnimation != nullptr) {
    UE2Animation_destroy(scrap->homeAnimation);
    scrap->homeAnimation = nullptr;
  }
  finaliseScrap(scrap);
}

// Starts one animation that takes rotation, x and y from their present values to the home values.
// It returns at once; animHomeCallback finishes the job later, so the scrap must outlive the
// flight or be destroyed with force.
UE2Error *flyHome(LiveScrap *scrap) {
  if (scrap->homeAnimation != nullptr) {
    UE2Error_report(UE2Animation_stop(scrap->homeAnimation));
    UE2Animation_destroy(scrap->homeAnimation);
    scrap->homeAnimation = nullptr;
  }
  UE2Application *application = nullptr;
  UE2Control_getApplication(scrap->control, &application);
  int16_t rotation = 0;
  int32_t x = 0, y = 0;
  UE2Animation *a = nullptr;
  UE2Error *e = UE2Control_getRotation(scrap->control, &rotation);
  if (e == nullptr) e = UE2Control_getPosition(scrap->control, &x, &y);
  if (e == nullptr)
    e = AnimHelper_addPropertyAnim(application, scrap->control, PropRotation, rotation, scrap->homeRotation, 1, 4,
                                   350, AnimHelper_Concurrent, &a);
  if (e == nullptr)
    e = AnimHelper_addPropertyAnim(application, scrap->control, PropX, x, scrap->homeX, 1, 4, 350,
                                   AnimHelper_Concurrent, &a);
  if (e == nullptr)
    e = AnimHelper_addPropertyAnim(application, scrap->control, PropY, y, scrap->homeY, 1, 4, 350,
                                   AnimHelper_Concurrent, &a);
  if (e == nullptr) {
    // Stored before the start so that a callback arriving during it already finds the animation to
    // clean up.
    scrap->homeAnimation = a;
    e = UE2Animation_start(a, animHomeCallback, scrap);
    if (e != nullptr) scrap->homeAnimation = nullptr;
  }
  // No new drag may begin in flight; finaliseScrap lifts this on arrival.
  if (e == nullptr) e = UE2Control_setDragSupport(scrap->control, 0);
  // Frees the animation if adding a property or starting failed. If only the drag setting failed,
  // homeAnimation is still set and the running flight is left to its callback.
  if (e != nullptr && scrap->homeAnimation == nullptr) UE2Animation_destroy(a);
  return e;
}

} // namespace

// Splits the view into a three by three grid, with outer bands a quarter of its width and height,
// and gives a code for each cell but the middle one. For a 400 by 800 view at (0, 0) the bands are
// 100 and 200 deep: (50, 100) gives 0x10014, (200, 100) gives 0x1001B and (200, 400) gives 0.
int32_t LiveScrap_scrollCode(const UE2FileViewerApp *app, int32_t ex, int32_t ey) {
  int32_t X = app->documentAreaX, Y = app->blades.documentAreaY, FW = app->focusableWidth, FH = app->focusableHeight;
  int32_t mx = FW / 4, my = FH / 4, right = X + FW, bottom = Y + FH;
  // The comparisons are strict, so a point exactly on a band's border is in neither neighbour:
  // with a band 100 wide, an ex of 100 gives 0.
  int leftBand = X < ex && ex < X + mx, rightBand = right - mx < ex && ex < right;
  int midColumn = X + mx < ex && ex < right - mx;
  int topBand = Y < ey && ey < Y + my, bottomBand = bottom - my < ey && ey < bottom;
  int midRow = Y + my < ey && ey < bottom - my;
  if (topBand && leftBand) return 0x10014;
  if (topBand && rightBand) return 0x10015;
  if (bottomBand && leftBand) return 0x10016;
  if (bottomBand && rightBand) return 0x10017;
  if (bottomBand && midColumn) return 0x10019;
  if (midRow && rightBand) return 0x1001A;
  if (topBand && midColumn) return 0x1001B;
  if (midRow && leftBand) return 0x1001C;
  return 0;
}

// With bottom at 800, a y of 776 or more becomes 775. Values beyond the left or top edge pass
// through unchanged.
void LiveScrap_keepInsidePage(int32_t right, int32_t bottom, int32_t *x, int32_t *y) {
  if (*x >= right - 24) *x = right - 25;
  if (*y >= bottom - 24) *y = bottom - 25;
}

UE2Error *LiveScrap_createControl(UE2Control *control, LiveScrap_DropFn onDrop, LiveScrap_DropFn onError,
                                  void *userData, LiveScrap_DestroyFn onDestroy, int32_t homeX, int32_t homeY,
                                  int16_t homeRotation, UE2FileViewerClip *clip, int ownsClip, int fromScrapbook,
                                  LiveScrap **out) {
  UE2ClientContext *client = nullptr;
  if (control != nullptr) UE2Control_getClientContext(control, &client);
  if (control == nullptr || out == nullptr) {
    if (ownsClip) UE2FileViewerClip_destroy(clip);
    return UE2Error_create(client, 0, UE2Error_BadArgument, "LiveScrap_createControl invalid params", nullptr);
  }
  *out = nullptr;
  // Zeroed memory matters: homeAnimation, dropped, overScrapbook and ownsClip must all start clear
  // for the paths below.
  LiveScrap *scrap = (LiveScrap *)UE2Mem_calloc(1, sizeof *scrap);
  if (scrap == nullptr)
    return UE2Error_create(client, 0, Error_OutOfMemory, "LiveScrap_createControl out of memory", nullptr);
  scrap->control = control;
  scrap->clip = clip;
  scrap->fromScrapbook = fromScrapbook;
  scrap->onDrop = onDrop;
  scrap->onError = onError;
  scrap->userData = userData;
  scrap->onDestroy = onDestroy;
  scrap->homeX = homeX, scrap->homeY = homeY, scrap->homeRotation = homeRotation;
  scrap->app = appOf(control);
  // A scrap from the document may be dropped on the scrapbook blade while it
  // shows (phone layouts); without it the scrap still works.
  UE2FileViewerApp *app = scrap->app;
  if (!fromScrapbook && app != nullptr && !UE2FileViewerApp_useTablet(app) &&
      ScrapbookBlade_isVisible(app->scrapbookBlade)) {
    UE2Error *over = UE2Control_addDragOverCandidate((UE2Control *)ScrapbookBlade_getPanel(app->scrapbookBlade), control);
    // Remembered only when the registration worked, so that it is undone here or in
    // LiveScrap_destroyControl only if it was made.
    scrap->overScrapbook = over == nullptr;
    UE2Error_report(over);
  }
  UE2Error *e = UE2Control_setOnMouseHandler(control, LiveScrap_onMouse, scrap, MouseKinds);
  if (e != nullptr) {
    if (scrap->overScrapbook)
      UE2Error_report(
          UE2Control_removeDragOverCandidate((UE2Control *)ScrapbookBlade_getPanel(app->scrapbookBlade), control));
    releaseLiveScrap(scrap); // ownsClip is still 0: the caller keeps its clip
    return e;
  }
  // Ownership passes to the scrap only now that nothing more can fail.
  scrap->ownsClip = ownsClip;
  *out = scrap;
  return nullptr;
}

// Handles one event of the drag. The position is worked out first for every kind; Drag moves and
// scrolls, Hold ends without pasting, DragEnd pastes, and a Release with no DragEnd before it just
// sends the scrap home.
void LiveScrap_onMouse(uintptr_t, uintptr_t controlWord, uintptr_t kind, uintptr_t eventWord, void *data) {
  LiveScrap *scrap = (LiveScrap *)data;
  UE2FileViewerApp *app = scrap != nullptr ? scrap->app : nullptr;
  if (app == nullptr) return;
  // Events can arrive when the app has no live scrap; the selection handles are then enabled again
  // and nothing else is touched.
  if (app->liveScrap == nullptr) {
    app->handlesEnabled = 1;
    return;
  }
  // Over the scrapbook blade the blade takes the drop.
  if (!scrap->fromScrapbook && ScrapbookBlade_isLiveScrapOverBlade(app->scrapbookBlade)) return;
  // DragEnd has already dealt with the drop, so the Release that follows must not start a second
  // ending.
  if (kind == LiveScrap_Release && scrap->dropped) return;
  const ControlEvent_Pointer *event = (const ControlEvent_Pointer *)eventWord;
  // A copy is kept because an event may come without data, in which case the last one is used, and
  // because LiveScrap_resize reads it later.
  if (event != nullptr) scrap->event = *event;
  UE2Control *control = (UE2Control *)controlWord;
  if (control == nullptr) control = scrap->control;
  const int32_t *w = scrap->event.words;
  int32_t px = 0, py = 0, pw = 0, ph = 0;
  // Picks the rectangle being dragged: the scrap image for a shape selection, otherwise the
  // panel's size with a position that depends on who owns the clip.
  if ((app->selectionCapabilities & SelectionCap_Shape) && app->scrapImage != nullptr) {
    UE2Error_report(UE2Control_getPosition((UE2Control *)app->scrapImage, &px, &py));
    UE2Error_report(UE2Control_getDimensions((UE2Control *)app->scrapImage, &pw, &ph));
  } else {
    if (app->scrapPanel != nullptr) UE2Error_report(UE2Control_getDimensions((UE2Control *)app->scrapPanel, &pw, &ph));
    if (scrap->ownsClip) {
      if (app->scrapPanel != nullptr) UE2Error_report(UE2Control_getPosition((UE2Control *)app->scrapPanel, &px, &py));
      px += app->scrapDropOffsetX, py += app->scrapDropOffsetY;
    } else {
      // A borrowed clip is placed from the pointer, raised by dragTailLength: with sums of 110 and
      // 220 and a tail of 40, the point is (110, 180).
      px = w[0] + w[2], py = w[1] + w[3] - app->dragTailLength;
    }
  }
  UE2FileViewer *viewer = app->blades.fileViewer;
  if (kind == LiveScrap_Drag) {
    app->scrapDragActive = 1;
    // lastY is compared with the document area's height when the drag ends.
    scrap->lastX = px, scrap->lastY = py;
    UE2Error_report(UE2FileViewer_setInsertionPoint(viewer, px, py));
    UE2Error *e = UE2FileViewer_panDocumentPosition(viewer, LiveScrap_scrollCode(app, w[0] + w[2], w[1] + w[3]),
                                                    0x10001);
    if (e != nullptr) {
      UE2Error_report(e);
      // Kept as the last use of the scrap in this branch, since the callback may end it.
      if (scrap->onError != nullptr) scrap->onError(scrap->control, scrap->userData);
    }
    return;
  }
  if (kind == LiveScrap_Hold) {
    app->scrapDragActive = 0;
    finishDrag(app, scrap, 1, 0);
    return;
  }
  if (kind != LiveScrap_DragEnd && kind != LiveScrap_Release) return;
  app->scrapDragActive = 0;
  intptr_t pasted = 0;
  UE2Error *e = nullptr;
  if (kind == LiveScrap_DragEnd) {
    scrap->dropped = 1;
    if (scrap->clip != nullptr) {
      int32_t cx = 0, cy = 0;
      int above = 0;
      if (scrap->fromScrapbook && UE2Control_getPosition(scrap->control, &cx, &cy) == nullptr) above = cy > 0;
      // Dropped outside the document: the selection is cancelled and pasted stays 0, so the scrap
      // flies home. For a scrapbook scrap, a control y of 10 is enough; for the others only the
      // last dragged y counts.
      if (above || scrap->lastY > app->documentAreaHeight) {
        UE2Error_report(UE2FileViewer_cancelSelection(viewer));
      } else {
        if (app->selectionCapabilities & SelectionCap_Shape) {
          int page = -1;
          e = DocumentView_getPageAtPosition(app->documentView, px, py, &page);
          int32_t x0, y0, x1, y1;
          // Between pages there are no bounds to clamp to, and the point is used as it is.
          if (e == nullptr && page > 0) {
            e = DocumentView_getBoundsOfPage(app->documentView, page, &x0, &y0, &x1, &y1);
            if (e == nullptr) LiveScrap_keepInsidePage(x1, y1, &px, &py);
          }
        }
        if (e == nullptr)
          UE2Error_report(UE2FileViewer_pasteClip(viewer, scrap->clip, 1, px + (int32_t)((uint32_t)pw >> 1),
                                                   py + (int32_t)((uint32_t)ph >> 1), &pasted));
      }
    }
  }
  // An owned clip that was pasted rests where it is. A borrowed one, as from the scrapbook, goes
  // home even after a successful paste.
  if (e == nullptr && pasted && scrap->ownsClip) {
    finishDrag(app, scrap, 1, pasted);
    return;
  }
  if (e == nullptr) {
    // Nothing the scrap holds is read after onDrop: finishDrag does not
    // finalise here, and the flight home starts before it.
    e = flyHome(scrap);
    if (e == nullptr) finishDrag(app, scrap, 0, pasted);
  }
  if (e != nullptr) {
    UE2Error_report(e);
    if (scrap->onError != nullptr) scrap->onError(scrap->control, scrap->userData);
  }
}

// Without force, a scrap in flight is left alone and not freed, so the caller must not assume it
// is gone. With force, the flight is stopped first, because its callback holds a pointer to the
// scrap.
void LiveScrap_destroyControl(LiveScrap *scrap, int notify, int force) {
  if (scrap == nullptr) return;
  if (scrap->homeAnimation != nullptr) {
    if (!force) return;
    UE2Error_report(UE2Animation_stop(scrap->homeAnimation));
    UE2Animation_destroy(scrap->homeAnimation);
    scrap->homeAnimation = nullptr;
  }
  if (notify && scrap->onDestroy != nullptr) UE2Error_report(scrap->onDestroy(scrap->userData));
  if (scrap->overScrapbook && scrap->app != nullptr)
    UE2Error_report(UE2Control_removeDragOverCandidate(
        (UE2Control *)ScrapbookBlade_getPanel(scrap->app->scrapbookBlade), scrap->control));
  // Removed before the memory is freed, since the handler's data is the scrap itself. The kinds
  // match those given at registration.
  UE2Error_report(UE2Control_setOnMouseHandler(scrap->control, nullptr, nullptr, MouseKinds));
  releaseLiveScrap(scrap);
}

// Moves the clip out: the scrap forgets it, so destroying the scrap later does not touch it, and a
// paste attempted afterwards is skipped.
void LiveScrap_transferClip(LiveScrap *scrap, UE2FileViewerClip **clip) {
  if (clip != nullptr) *clip = scrap != nullptr ? scrap->clip : nullptr;
  if (scrap != nullptr) scrap->clip = nullptr;
}

UE2Control *LiveScrap_getControl(LiveScrap *scrap) { return scrap != nullptr ? scrap->control : nullptr; }

UE2Error *LiveScrap_resize(void *, LiveScrap *scrap, int32_t width, int32_t height, int32_t rotation) {
  if (scrap == nullptr || scrap->app == nullptr || (rotation != 1 && rotation != 2)) return nullptr;
  const int32_t *w = scrap->event.words;
  int32_t x = w[0] + w[2], y = w[1] + w[3];
  UE2Control *panel = (UE2Control *)scrap->app->scrapPanel;
  if (panel == nullptr) return nullptr;
  // Moves the panel to the last pointer position after a quarter turn. With x 100, y 50, w[4] 30
  // and w[5] 20, a width of 480 gives (400, 80) here; below, a height of 800 gives (20, 680).
  if (rotation == 1) return UE2Control_setPosition(panel, width - y - w[4], x - w[5]);
  return UE2Control_setPosition(panel, y - w[4], height - x - w[5]);
}

// Takes the control out of the main window but keeps the scrap alive, so its clip can still be
// taken and it must still be ended.
void LiveScrap_removeFromWindow(void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr || app->liveScrap == nullptr || app->blades.mainWindow == nullptr) return;
  UE2Error_report(UE2Panel_removeControl((UE2Panel *)app->blades.mainWindow, app->liveScrap->control));
}

/* ---- the scrapbook blade's calls through the blades' host record ---- */

static UE2Error *hostStartLiveScrap(BladesHost *host, UE2Control *control, BladesHost_ScrapDropFn onDrop,
                                    BladesHost_ScrapDropFn onError, BladesHost_ScrapRemovedFn onRemoved, void *userData,
                                    int32_t homeX, int32_t homeY, UE2FileViewerClip *clip) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)host;
  // Passes ownsClip 0, fromScrapbook 1 and a home rotation of 0: the clip stays with the blade,
  // and the new scrap is stored as the app's live one.
  return LiveScrap_createControl(control, onDrop, onError, userData, onRemoved, homeX, homeY, 0, clip, 0, 1,
                                 app != nullptr ? &app->liveScrap : nullptr);
}

static void hostEndLiveScrap(BladesHost *host, int force) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)host;
  if (app == nullptr || app->liveScrap == nullptr) return;
  LiveScrap *scrap = app->liveScrap;
  // Cleared before the destroy call, so code run from the removal callback finds no live scrap and
  // a nested end returns early.
  app->liveScrap = nullptr;
  LiveScrap_destroyControl(scrap, 1, force);
}

// Returns 1 when there is a live scrap, even if its clip was taken before: a second call gives 1
// and a null clip.
static int hostTakeLiveScrapClip(BladesHost *host, UE2FileViewerClip **clip) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)host;
  if (clip != nullptr) *clip = nullptr;
  if (app == nullptr || app->liveScrap == nullptr) return 0;
  LiveScrap_transferClip(app->liveScrap, clip);
  return 1;
}

static void hostRemoveLiveScrapFromWindow(BladesHost *host) { LiveScrap_removeFromWindow((UE2FileViewerApp *)host); }

static void hostCancelSelection(BladesHost *host) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)host;
  // A failure to hide the handles is only reported, so the selection is still cancelled.
  UE2Error_report(UE2FileViewerApp_hideSelectionHandles(app));
  UE2FileViewerApp_cancelSelection(app);
}

// Fills the function pointers through which the blades reach clips and the live scrap, so it must
// run before a blade uses them.
void LiveScrap_fillBladesHost(UE2FileViewerApp *app) {
  if (app == nullptr) return;
  app->blades.clipText = UE2FileViewerClip_getText;
  app->blades.clipPicture = UE2FileViewerClip_getVisualRepresentation;
  app->blades.destroyClip = UE2FileViewerClip_destroy;
  app->blades.startLiveScrap = hostStartLiveScrap;
  app->blades.endLiveScrap = hostEndLiveScrap;
  app->blades.takeLiveScrapClip = hostTakeLiveScrapClip;
  app->blades.removeLiveScrapFromWindow = hostRemoveLiveScrapFromWindow;
  app->blades.cancelSelection = hostCancelSelection;
}
