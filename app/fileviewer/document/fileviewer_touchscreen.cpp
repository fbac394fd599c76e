// The document's touch handler (see fileviewer_touchscreen.h).
#include "app/fileviewer/document/fileviewer_touchscreen.h"

#include <math.h>
#include <string.h>

#include "app/blades/blades/blade_manager.h"
#include "app/blades/blades/option_blade.h"
#include "app/blades/popups/context_popup.h"
#include "app/fileviewer/blades/fileviewer_blades.h"
#include "app/fileviewer/chrome/fileviewer_chrome.h"
#include "app/fileviewer/chrome/fileviewer_dialog.h"
#include "app/fileviewer/document/fileviewer_document.h"
#include "app/fileviewer/editing/fileviewer_selection.h"
#include "app/fileviewer/fileviewer_app.h"
#include "app/fileviewer/pages/fileviewer_lozenge.h"
#include "app/fileviewer/theme/fileviewer_theme.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "ui/component/event_classes.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_system.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/graphics/ue2_effect.h"
#include "ui/ue2/document/ue2_fileviewer.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

// Turns the viewer's pointer events into taps, selections, zoom gestures, column changes and
// followed links. The mouse handler finds the touch slot for an event's pointer id and passes it
// to the function for its kind; press and hold choose the gesture state, drags act on it, and
// release or rollout ends it. Changes of that state go through setState, which also switches the
// viewer's auto gesture mode and the zoom indicator. Tap and double tap read the item flags under
// the finger to choose between link, selection and cell editing. Links wait behind a delay
// animation so that a double tap can still withdraw them. Initialise must come first, and finalise
// takes the handlers off the viewer before it frees the record they point to.
typedef UE2FileviewerTouchscreen Handler;
typedef UE2FileviewerTouchscreen_Touch Touch;

namespace {

// Grey weights (16.16), each just under a third.
const int32_t GreyWeight = 21825;

UE2ClientContext *clientOf(const Handler *h) { return h != nullptr && h->app != nullptr ? h->app->client : nullptr; }

// Makes the bad-argument error for the caller to return. It takes a null handler too: the error
// then carries a null client instead of the app's.
UE2Error *invalid(const Handler *h, const char *text) {
  return UE2Error_create(clientOf(h), 4, UE2Error_BadArgument, text, nullptr);
}

/* ---- touch slots ---- */

// The slot of a pointer id, or a free one given to it; null when the id is
// out of range or all ten slots are held.
// fresh is set when the slot was free before this event.
Touch *slotFor(Handler *h, int32_t id, int *fresh) {
  *fresh = 0;
  // Id 0 marks a free slot, so it can't name a finger; ids 1 to 65535 can.
  if (id <= 0 || id > 0xFFFF) return nullptr;
  // Held slots are searched before free ones. Taking the first free slot straight away could give
  // one finger two slots, as a lower slot may have come free since its press.
  for (Touch &t : h->touches)
    if (t.pointerId == id) return &t;
  for (Touch &t : h->touches)
    if (t.pointerId == 0) {
      *fresh = 1;
      // Clearing the slot before it takes its id keeps the previous finger's item flags and
      // positions out of the new touch.
      t = Touch{};
      t.pointerId = id;
      return &t;
    }
  return nullptr;
}

// A finger that left: its slot is free again and no gesture points at it.
void freeSlot(Handler *h, Touch *t) {
  if (t == nullptr) return;
  // firstTouch and secondTouch point into the slot array, so they must be dropped before the slot
  // is reused; otherwise they would silently follow another finger.
  if (h->firstTouch == t) h->firstTouch = nullptr;
  if (h->secondTouch == t) h->secondTouch = nullptr;
  *t = Touch{};
}

void freeAllSlots(Handler *h) {
  for (Touch &t : h->touches) t = Touch{};
  h->firstTouch = h->secondTouch = nullptr;
}

// Without a document view the answer is 0, which callers treat as nothing under the finger: a tap
// then cancels the selection, unless the viewer-only mode takes it first.
uint32_t itemFlagsAt(Handler *h, int32_t x, int32_t y) {
  uint32_t flags = 0;
  if (h->app == nullptr || h->app->documentView == nullptr) return 0;
  UE2Error_report(DocumentView_getDocumentItemTypeAtPosition(h->app->documentView, x, y, 5, &flags));
  return flags;
}

/* ---- zoom indicator ---- */

void hideZoomIndicator(Handler *h) {
  if (h->indicatorPanel != nullptr) UE2Error_report(UE2Panel_setVisible(h->indicatorPanel, 0));
}

// With the values showZoomIndicator stores, a is the finger's travel since the hold began. The
// arrows rest one bar height either side of the bar's centre and the leading one moves once the
// travel exceeds that. With upHeight 20 and barHeight 40, barCentre is 40: at no travel up is -40
// + 40 - 20 = -20 and down is 80. Dragging 70 upwards gives up = -70 + 40 - 20 = -50, while down
// stays at 80.
void adjustZoomIndicator(Handler *h, int32_t y) {
  int32_t a = y + h->holdBaseY - h->holdStartY;
  int32_t up = (a < -h->barHeight ? a : -h->barHeight) + h->barCentre - h->upHeight;
  int32_t down = (a > h->barHeight ? a : h->barHeight) + h->barCentre;
  UE2Error_report(UE2Control_setPosition(UE2Control_from(h->upImage), 0, up));
  UE2Error_report(UE2Control_setPosition(UE2Control_from(h->downImage), 0, down));
}

UE2Error *showZoomIndicator(Handler *h, int32_t x, int32_t y) {
  if (h->indicatorPanel == nullptr || h->app == nullptr) return nullptr;
  int32_t px = 0, py = 0, w = 0, hh = 0;
  UE2Error *e = h->app->contentPanel != nullptr ? UE2Panel_getPosition(h->app->contentPanel, &px, &py) : nullptr;
  if (e == nullptr) e = UE2Panel_getDimensions(h->indicatorPanel, &w, &hh);
  // The origin chooses the side of the finger the indicator stands on. For a panel 60 wide the
  // limit is 120: a finger at 100 gets origin -60, one at 300 gets 120. Half the height centres it
  // vertically on the finger.
  if (e == nullptr) e = UE2Panel_setOrigin(h->indicatorPanel, x + px < 2 * w ? -w : 2 * w, hh / 2);
  if (e == nullptr) e = UE2Panel_setPosition(h->indicatorPanel, x + px, y + py);
  if (e == nullptr) e = UE2Panel_setVisible(h->indicatorPanel, 1);
  // In front of the document and the chrome made after it.
  if (e == nullptr) e = UE2Control_positionBelow(UE2Control_from(h->indicatorPanel), nullptr);
  if (e != nullptr) return e;
  // Stored before the first adjustment, which subtracts them. For a hold at y 200 with the content
  // panel at 50 they become 50 and 250, so the first call computes 200 + 50 - 250 = 0, the resting
  // position.
  h->holdBaseY = py;
  h->holdStartY = y + py;
  adjustZoomIndicator(h, y);
  AlienDebug_output("FileViewer: zoom indicator shown\n");
  return nullptr;
}

void greyImage(Handler *h, UE2Control *image, int grey) {
  if (image == nullptr || h->app == nullptr) return;
  // Any earlier effect is taken off first, so ungreying is just this call with a null effect, and
  // greying twice doesn't stack.
  UE2Error_report(UE2Control_applyEffect(image, nullptr));
  if (!grey) return;
  UE2EffectGrey *effect = nullptr;
  UE2Error *e = UE2EffectGrey_create(h->app->application, nullptr, &effect);
  if (e == nullptr) e = UE2EffectGrey_setWeights(effect, GreyWeight, GreyWeight, GreyWeight);
  if (e == nullptr) e = UE2Control_applyEffect(image, effect);
  UE2Error_report(e);
  UE2EffectGrey_destroy(effect);
}

// Copes with a partly built indicator, since buildZoomIndicator returns at its first error and
// leaves what it made in the fields. The pictures leave the panel before they are destroyed, and
// the panel leaves the window before it is. The fields end up null, which the other indicator
// functions test for.
void finaliseZoomIndicator(Handler *h) {
  if (h->indicatorPanel != nullptr && h->app != nullptr && h->app->blades.mainWindow != nullptr)
    UE2Error_report(UE2Window_removeControl((UE2Window *)h->app->blades.mainWindow, UE2Control_from(h->indicatorPanel)));
  UE2Image **parts[] = {&h->upImage, &h->barImage, &h->downImage};
  for (UE2Image **p : parts) {
    if (*p != nullptr && h->indicatorPanel != nullptr)
      UE2Error_report(UE2Panel_removeControl(h->indicatorPanel, UE2Control_from(*p)));
    UE2Image_destroy(*p);
    *p = nullptr;
  }
  if (h->indicatorPanel != nullptr) UE2Panel_destroy(h->indicatorPanel);
  h->indicatorPanel = nullptr;
}

// One of the indicator's pictures from the theme, added to its panel;
// it takes no input.
UE2Error *makePart(Handler *h, const char *name, UE2Image **out) {
  UE2Error *e = UE2Image_create(h->app->application, name, 0, 0, 0, out);
  if (e == nullptr) e = UE2Image_setInteractionStyle(*out, 0);
  if (e == nullptr) e = UE2Panel_addControl(h->indicatorPanel, UE2Control_from(*out));
  return e;
}

UE2Error *buildZoomIndicator(Handler *h) {
  UE2FileViewerApp *app = h->app;
  // No main window is not an error: the handler then works without an indicator, and showing or
  // hiding it does nothing because indicatorPanel stays null.
  if (app->blades.mainWindow == nullptr) return nullptr;
  UE2Error *e = UE2Panel_create(app->application, "zoom-indicator-panel", 0, 0, 0, &h->indicatorPanel);
  if (e == nullptr) e = UE2Window_addControl((UE2Window *)app->blades.mainWindow, UE2Control_from(h->indicatorPanel));
  int32_t upW = 0, upH = 0, barW = 0, barH = 0, downW = 0, downH = 0;
  if (e == nullptr) e = makePart(h, "zoom-indicator-up", &h->upImage);
  if (e == nullptr) e = makePart(h, "zoom-indicator-bar", &h->barImage);
  if (e == nullptr) e = makePart(h, "zoom-indicator-down", &h->downImage);
  if (e == nullptr) e = UE2Image_getDimensions(h->upImage, &upW, &upH);
  if (e == nullptr) e = UE2Image_getDimensions(h->barImage, &barW, &barH);
  if (e == nullptr) e = UE2Image_getDimensions(h->downImage, &downW, &downH);
  if (e == nullptr) e = UE2Image_setPosition(h->barImage, (upW - barW) / 2, upH);
  if (e != nullptr) return e;
  // Kept because adjustZoomIndicator places the arrows from these sizes on every move. barCentre
  // is measured from the panel's top: an up arrow 20 high over a bar 40 high gives 20 + 40 / 2 =
  // 40.
  h->upHeight = upH;
  h->barHeight = barH;
  h->barCentre = h->upHeight + h->barHeight / 2;
  int32_t total = downH + upH + barH;
  e = UE2Panel_setPosition(h->indicatorPanel, 0, -total);
  if (e == nullptr) e = UE2Panel_setDimensions(h->indicatorPanel, upW, total);
  // The arrows are placed outside the panel's own rectangle: even at rest the up arrow has a
  // negative y. With clipping on, they would be cut off.
  if (e == nullptr) e = UE2Panel_setClipping(h->indicatorPanel, 0);
  if (e == nullptr) e = UE2Panel_setBackgroundProperties(h->indicatorPanel, 1, 0, 2, 0, 0);
  if (e == nullptr) e = UE2Panel_setVisible(h->indicatorPanel, 0);
  return e;
}

/* ---- state ---- */

void autoGesture(Handler *h, int32_t mode) { UE2Error_report(UE2FileViewer_setAutoGesture(h->fileViewer, mode)); }

// Does nothing when the state is unchanged, so the entry work, such as storing the zoom to return
// to or showing the indicator, runs once per change. What must be undone depends on the state
// being left: the magnifier's pan and zoom, or the visible indicator. x and y are the finger's
// position, used as the zoom point and for placing the indicator.
void setState(Handler *h, int32_t state, int32_t x, int32_t y) {
  if (state == h->state) return;
  int32_t from = h->state;
  switch (state) {
  case UE2FileviewerTouchscreen_Idle:
    if (from == UE2FileviewerTouchscreen_Magnifier) {
      // Position 0 is what drag passes when the finger is away from the edges, so this ends a pan
      // that may still be running before the zoom goes back to the value stored on entry.
      UE2Error_report(UE2FileViewer_panDocumentPosition(h->fileViewer, 0, 0x10001));
      UE2Error_report(
          UE2FileViewer_setDocumentZoom(h->fileViewer, h->magnifierZoom, x, y + h->caretOffset, 0x10006, 0x10004, 500));
    } else if (from == UE2FileviewerTouchscreen_ZoomIndicator) {
      hideZoomIndicator(h);
    }
    h->state = state;
    autoGesture(h, 0x10001);
    break;
  case UE2FileviewerTouchscreen_OnSelection:
    autoGesture(h, 0x10000);
    h->state = state;
    break;
  case UE2FileviewerTouchscreen_Magnifier:
    autoGesture(h, 0x10000);
    h->state = state;
    // The zoom before magnifying is stored here because the next call doubles it; leaving for idle
    // restores this value.
    h->magnifierZoom = h->app != nullptr ? h->app->currentZoom : 0x10000;
    h->magnifierX = x;
    h->magnifierY = y;
    UE2Error_report(UE2FileViewer_setDocumentZoom(h->fileViewer, h->magnifierZoom * 2, x, y + h->caretOffset, 0x10006,
                                                   0x10004, 500));
    break;
  case UE2FileviewerTouchscreen_ZoomIndicator:
    UE2Error_report(showZoomIndicator(h, x, y));
    autoGesture(h, 0x10002);
    h->state = state;
    break;
  case UE2FileviewerTouchscreen_TwoFinger:
    if (from == UE2FileviewerTouchscreen_ZoomIndicator) hideZoomIndicator(h);
    autoGesture(h, 0x10003);
    h->state = state;
    break;
  case UE2FileviewerTouchscreen_ShapeScale:
  case UE2FileviewerTouchscreen_ShapeRotate:
    if (from == UE2FileviewerTouchscreen_ZoomIndicator) hideZoomIndicator(h);
    autoGesture(h, 0x10000);
    h->state = state;
    break;
  default: break;
  }
}

/* ---- columns ---- */

// One step of the column rule; 1 when the count changed.
int multiColStep(Handler *h, UE2Error **error) {
  UE2FileViewerApp *app = h->app;
  int c = h->columns;
  if (c < 1 || c > 3) return 0;
  uint32_t fitWidth = 0, fitPage = 0;
  // The fit zooms are needed once per column count: nextColumns keeps them in the level and
  // ignores these arguments from then on, so the zeros passed for a computed level do no harm.
  if (!h->columnLevels[c - 1].computed) {
    *error = DocumentView_getFitZoom(app->documentView, &fitWidth, &fitPage);
    if (*error != nullptr) return 0;
  }
  uint32_t z = 0;
  *error = DocumentView_getCurrentZoom(app->documentView, &z);
  if (*error != nullptr) return 0;
  int next = UE2FileviewerTouchscreen_nextColumns(h, z, fitWidth, fitPage);
  if (next == c) return 0;
  *error = DocumentView_setColumnCount(app->documentView, next);
  char line[48];
  usnprintfchar(line, sizeof line, "FileViewer: columns %d\n", next);
  AlienDebug_output(line);
  return *error == nullptr;
}

void multiColUpdate(Handler *h) {
  if (h->app == nullptr || h->app->documentView == nullptr) return;
  // Redraw is held so that several column steps appear as one change. It is resumed only if the
  // suspend succeeded, which keeps the two calls paired. An error from a step ends the loop and is
  // dropped here without a report.
  UE2Error *suspended = UE2Application_suspendRedraw(h->app->application);
  UE2Error *e = nullptr;
  // At most one step per column count each way: the rule stops by itself,
  // the bound only guards a grid whose zoom does not follow.
  for (int i = 0; i < 6 && multiColStep(h, &e); i++) {
  }
  UE2Error_destroy(e);
  if (suspended == nullptr) UE2Error_report(UE2Application_resumeRedraw(h->app->application));
  UE2Error_report(suspended);
}

// Forgets the measured levels as well as the counts, so the next step measures the fit zooms
// afresh. Only the handler's record changes; the document view is not told a column count here.
void resetColumns(Handler *h) {
  h->maximumColumns = 1;
  h->columns = 1;
  for (auto &level : h->columnLevels) level.computed = 0;
}

/* ---- links ---- */

void clearPendingLink(Handler *h) {
  if (h->linkDelay != nullptr) {
    UE2Error_report(UE2Animation_stop(h->linkDelay));
    UE2Animation_destroy(h->linkDelay);
    h->linkDelay = nullptr;
  }
  Pal_Mem_free(h->pendingLink);
  h->pendingLink = nullptr;
  h->linkIsAnchor = 0;
}

void linkDelayDone(uintptr_t, uintptr_t, uintptr_t status, void *data) {
  Handler *h = (Handler *)data;
  if (status != 2 && status != 3) return;
  if (status == 3) {
    // Stopped: the link was withdrawn by whoever stopped it.
    return;
  }
  UE2FileviewerTouchscreen_linkSelectionDelayCb(h);
}

// Copies n characters and adds the terminator, so the source need not end there. The result is
// null when memory runs out; otherwise the caller owns it and frees it with Pal_Mem_free.
char *copyText(const char *s, size_t n) {
  char *c = (char *)Pal_Mem_malloc(n + 1);
  if (c == nullptr) return nullptr;
  memcpy(c, s, n);
  c[n] = '\0';
  return c;
}

void tapLink(Handler *h, int32_t x, int32_t y) {
  UE2FileViewerApp *app = h->app;
  char *url = nullptr;
  UE2Error_report(DocumentView_getLinkUrlAtPosition(app->documentView, x, y, 5, &url));
  if (url == nullptr) return;
  clearPendingLink(h);
  const char *hash = strchr(url, '#');
  // A link into the open document names its whole address before "#".
  size_t before = hash != nullptr ? (size_t)(hash - url) : 0;
  // The part before "#" must match the open document's path in length and in text; the length test
  // keeps a path that is merely a prefix from matching. With "/a/doc" open, "/a/doc#p2" leaves the
  // anchor "p2", while "/a/doc2#p2" and "/a/doc" are kept whole and go through linkRoad.
  int anchor = hash != nullptr && app->documentPath != nullptr && strlen(app->documentPath) == before &&
               strncmp(app->documentPath, url, before) == 0;
  h->pendingLink = anchor ? copyText(hash + 1, strlen(hash + 1)) : copyText(url, strlen(url));
  h->linkIsAnchor = anchor;
  Pal_Mem_free(url);
  if (h->pendingLink == nullptr) return;
  // The link is followed when this delay completes, not now, which leaves time for a second tap to
  // turn the pair into a double tap and withdraw it. If the delay can't be made or started, the
  // link is dropped, so no pending text is left without a timer.
  UE2Error *e = UE2Animation_createDelay(app->application, UE2FileviewerTouchscreen_LinkDelay, &h->linkDelay);
  if (e == nullptr) e = UE2Animation_start(h->linkDelay, linkDelayDone, h);
  if (e != nullptr) {
    UE2Error_destroy(e);
    clearPendingLink(h);
  }
}

int schemeIs(const char *link, const char *scheme) {
  size_t n = strlen(scheme);
  for (size_t i = 0; i < n; i++) {
    char c = link[i];
    if (c >= 'A' && c <= 'Z') c = (char)(c + 32);
    if (c != scheme[i]) return 0;
  }
  return link[n] == ':';
}

/* ---- events ---- */

void tap(Handler *h, Touch *t, int32_t x, int32_t y) {
  int consumed = 0;
  // A callback may remove itself: the next node is taken first.
  for (UE2FileviewerTouchscreen_ClickNode *n = h->clickCallbacks, *next = nullptr; n != nullptr; n = next) {
    next = n->next;
    if (consumed && !n->always) continue;
    if (n->function(h->app != nullptr ? (void *)h->app->application : nullptr, x, y, n->userData)) consumed = 1;
  }
  if (consumed || h->app == nullptr) return;
  UE2FileViewerApp *app = h->app;
  UE2FileViewerDialog_hide(app->application, &app->warningDialog);
  t->itemFlags = itemFlagsAt(h, x, y);
  if (t->itemFlags & 0x80000) {
    tapLink(h, x, y);
    // The tap is used up only if a link is really pending. If its text could not be copied or its
    // delay not started, the tap goes on as an ordinary one.
    if (h->pendingLink != nullptr) return;
  }
  if (app->blades.viewerOnly) {
    UE2Error_report(UE2FileViewerApp_toggleTopBar(app, 300));
    return;
  }
  if (!(t->itemFlags & 0x10000)) {
    UE2Error_report(UE2FileViewer_cancelSelection(h->fileViewer));
    t->itemFlags = 0;
    return;
  }
  int32_t S = app->selectionState;
  // Entered when a selection is shown, unless the item has flag 0x20000 and the selection has
  // Bit2; in that case the tap goes straight to setting the point. Inside, a marked selection is
  // just cancelled. Of the other branches, the one for layout size 600 returns, and the rest fall
  // through to setSelectionPoint below.
  if ((S & Selection_Shown) && !((t->itemFlags & 0x20000) && (S & Selection_Bit2))) {
    if (S & Selection_Marked) {
      UE2Error_report(UE2FileViewer_cancelSelection(h->fileViewer));
      t->itemFlags = 0;
      return;
    }
    int near = 0;
    UE2Error_report(UE2FileViewerApp_nearCaretPosition(app, x, y, &near));
    int editCell =
        app->blades.fileType == ViewerFile_Sheet && (t->itemFlags & 0x20000) && (app->selectionCapabilities & 0x2);
    // With the keyboard hidden, a tap near the caret is moved to the middle of the caret's two end
    // points, so a slightly missed tap doesn't shift it. Ends at (100, 200) and (100, 230) give
    // (100, 215).
    if ((S & Selection_Caret) && near && !app->keyboardVisible) {
      // A tap on the caret keeps it where it is.
      x = (app->startX + app->endX) / 2;
      y = (app->startY + app->endY) / 2;
    } else if (!(S & Selection_Caret) && app->blades.layoutSize == 600) {
      if (editCell) UE2FileViewerApp_editCell(app);
      else
        UE2Error_report(UE2FileViewer_cancelSelection(h->fileViewer));
      return;
    } else if (!(S & Selection_Caret)) {
      if (editCell) {
        UE2FileViewerApp_editCell(app);
      } else if (app->blades.fileType != ViewerFile_Sheet) {
        UE2Error_report(UE2FileViewer_cancelSelection(h->fileViewer));
        UE2FileViewerApp_hideAllBlades(app);
      }
    }
  }
  UE2Error_report(UE2FileViewer_setSelectionPoint(app->blades.fileViewer, 5, x, y));
  app->selectionState |= Selection_TouchRequest;
  t->itemFlags = 0;
}

void doubleTap(Handler *h, Touch *t, int32_t x, int32_t y) {
  UE2FileViewerApp *app = h->app;
  if (app == nullptr || app->blades.viewerOnly) return;
  // The first tap of the pair may have queued this link, and its delay may still be running; a
  // double tap means something else, so the link is withdrawn.
  if (t->itemFlags & 0x80000) clearPendingLink(h);
  if ((t->itemFlags & 0x140000) == 0x140000) {
    t->itemFlags = 0;
    return;
  }
  // Outside sheets, any blade showing or hiding makes the double tap close the blades and drop the
  // selection; otherwise it selects at the point. In a sheet with nothing selected it selects and
  // edits the cell. With a selection already shown it edits if the selection blade is still
  // moving, or if the context popup is visible at layout size 600, and otherwise cancels.
  int shown = (app->selectionState & Selection_Shown) != 0;
  if (app->blades.fileType != ViewerFile_Sheet) {
    if (BladeManager_getNumShowing(app->blades.bladeManager) > 0 || BladeManager_getNumHiding(app->blades.bladeManager) > 0) {
      UE2FileViewerApp_hideAllBlades(app);
      UE2FileViewerApp_cancelSelection(app);
    } else {
      UE2FileViewerApp_setSelection(app, x, y);
    }
  } else if (!shown) {
    UE2FileViewerApp_setSelection(app, x, y);
    UE2FileViewerApp_editCell(app);
  } else if (BladeManager_getNumHiding(app->blades.bladeManager) == 0 &&
             BladeManager_getNumShowing(app->blades.bladeManager) == 1 && app->spreadsheetSelectionBlade != nullptr &&
             Blade_isAnimating(&app->spreadsheetSelectionBlade->base)) {
    UE2FileViewerApp_editCell(app);
  } else if (app->blades.layoutSize == 600 && ContextPopup_isVisible(app->contextPopup)) {
    UE2FileViewerApp_editCell(app);
  } else {
    UE2FileViewerApp_cancelSelection(app);
  }
  UE2FileViewerApp_showNotEditableWarning(app);
  t->itemFlags = 0;
}

// One finger down starts afresh: it becomes firstTouch, its item flags decide between OnSelection
// and idle, and any state left over ends. The second finger starts the pinch. With three or more
// fingers only the press position is recorded.
void press(Handler *h, Touch *t, int32_t x, int32_t y) {
  t->pressX = t->lastX = x;
  t->pressY = t->lastY = y;
  int32_t count = 0;
  UE2Error_report(UE2FileViewer_getTouchCount(h->fileViewer, &count));
  if (count == 1) {
    h->firstTouch = t;
    h->secondTouch = nullptr;
    // The page number makes way and the scrollbar shows while the finger
    // is down.
    if (h->app != nullptr) {
      UE2FileViewerLozenge_hide(h->app->application, 1, &h->app->pageLozenge);
      UE2Error_report(DocumentView_showScrollbar(h->app->documentView));
    }
    t->itemFlags = itemFlagsAt(h, x, y);
    if ((t->itemFlags & 0x140000) == 0x140000) setState(h, UE2FileviewerTouchscreen_OnSelection, x, y);
    else if (h->state != UE2FileviewerTouchscreen_Idle) setState(h, UE2FileviewerTouchscreen_Idle, x, y);
  } else if (count == 2) {
    // The two pointers must name different fingers. If the pressed slot was firstTouch, or there
    // was none, another held slot takes that place, so fingerDistance measures between two touches
    // and not from one to itself.
    if (h->firstTouch == t) h->firstTouch = nullptr;
    if (h->firstTouch == nullptr) {
      for (Touch &o : h->touches)
        if (o.pointerId != 0 && &o != t) h->firstTouch = &o;
    }
    h->secondTouch = t;
    // Nothing is ever on a selection while the selection mode is not
    // built: two fingers pinch.
    setState(h, UE2FileviewerTouchscreen_TwoFinger, x, y);
  }
}

// A single finger held still opens the zoom indicator, unless its item has both bits of 0x140000,
// for which the press already chose OnSelection. Flag 0x20000 decides whether the item flags
// outlive the hold.
void hold(Handler *h, Touch *t, int32_t x, int32_t y) {
  int32_t count = 0;
  UE2Error_report(UE2FileViewer_getTouchCount(h->fileViewer, &count));
  if (count == 1 && (t->itemFlags & 0x140000) != 0x140000) {
    if (h->app != nullptr) UE2Error_report(DocumentView_showScrollbar(h->app->documentView));
    setState(h, UE2FileviewerTouchscreen_ZoomIndicator, x, y);
    multiColUpdate(h);
  }
  if (!(t->itemFlags & 0x20000)) t->itemFlags = 0;
}

void registerMask(Handler *h, uint32_t mask) {
  UE2Error_report(UE2FileViewer_setOnMouseHandler(h->fileViewer, UE2FileviewerTouchscreen_mouseHandler, h, mask));
}

void dragStart(Handler *h, Touch *t, int32_t x, int32_t y) {
  t->lastX = x;
  t->lastY = y;
  // Drag events are asked for only while a state needs them; the end of the drag goes back to the
  // idle mask. The states are compared by number here, so the order of the state enum matters.
  if (h->state >= 2 && h->state <= 6) registerMask(h, UE2FileviewerTouchscreen_DragMask);
  if (h->app != nullptr && h->state != 1 && h->state != 2) h->app->followSelection = 0;
}

void drag(Handler *h, Touch *t, int32_t x, int32_t y) {
  t->lastX = x;
  t->lastY = y;
  switch (h->state) {
  case UE2FileviewerTouchscreen_Magnifier: {
    UE2Error_report(UE2FileViewer_setInsertionPoint(h->fileViewer, x, y - h->caretOffset));
    int32_t W = h->app->focusableWidth, H = h->app->focusableHeight;
    int32_t mx = W * h->panMarginX / 100, my = H * h->panMarginY / 100;
    // Builds one number from the edges the finger is near: 1 left, 2 right, plus 4 top or 8
    // bottom. With W 1000 and a margin of 10 percent, mx is 100, so x 950 gives 2, and 6 if it is
    // also near the top. Opposite edges exclude each other, so the cases below cover every sum but
    // 0. With 0, position stays 0 and the pan ends.
    int code = x < mx ? 1 : x > W - mx ? 2 : 0;
    code += y - h->caretOffset < my ? 4 : y > H - my ? 8 : 0;
    int32_t position = 0;
    switch (code) {
    case 1: position = 0x1001C; break;
    case 2: position = 0x1001A; break;
    case 4: position = 0x1001B; break;
    case 5: position = 0x10014; break;
    case 6: position = 0x10015; break;
    case 8: position = 0x10019; break;
    case 9: position = 0x10016; break;
    case 10: position = 0x10017; break;
    default: break;
    }
    UE2Error_report(UE2FileViewer_panDocumentPosition(h->fileViewer, position, 0x10001));
    break;
  }
  case UE2FileviewerTouchscreen_ZoomIndicator:
    // Without the animation flag the arrows stay still, but the column count still follows the
    // zoom.
    if (h->app->zoomIndicatorAnimation) adjustZoomIndicator(h, y);
    multiColUpdate(h);
    break;
  case UE2FileviewerTouchscreen_TwoFinger: multiColUpdate(h); break;
  default: break;
  }
}

// Ends the gesture for the finger that left and frees its slot, so t must not be used as a held
// touch afterwards. The zoom states first settle the zoom, and the shape states wait until neither
// firstTouch nor secondTouch is left.
void release(Handler *h, Touch *t) {
  if (t->itemFlags & 0x20000) t->itemFlags = 0;
  if (h->app != nullptr) UE2Error_report(DocumentView_hideScrollbar(h->app->documentView));
  switch (h->state) {
  case UE2FileviewerTouchscreen_Magnifier:
    autoGesture(h, 0x10000);
    setState(h, UE2FileviewerTouchscreen_Idle, t->lastX, t->lastY);
    break;
  case UE2FileviewerTouchscreen_ZoomIndicator:
  case UE2FileviewerTouchscreen_TwoFinger: {
    // Never below the whole page of the current column count: a pinch that
    // went further springs back.
    uint32_t z = 0, fitPage = 0;
    if (h->app != nullptr && h->app->documentView != nullptr) {
      UE2Error *e = DocumentView_getCurrentZoom(h->app->documentView, &z);
      if (e == nullptr) e = DocumentView_getFitZoom(h->app->documentView, nullptr, &fitPage);
      if (e == nullptr && fitPage != 0) {
        // The larger of the two zooms wins. With z 0x8000 and fitPage 0xC000 the document goes to
        // 0xC000 with 150 as the last argument; with z 0xE000 it stays at 0xE000 and passes 0. The
        // point where the finger went down serves as the zoom point.
        UE2Error_report(UE2FileViewer_setDocumentZoom(h->fileViewer, z > fitPage ? z : fitPage, t->pressX, t->pressY,
                                                       0x10006, 0x10001, z < fitPage ? 150 : 0));
        if (z < fitPage) {
          char line[64];
          usnprintfchar(line, sizeof line, "FileViewer: spring back %x to %x\n", (unsigned)z, (unsigned)fitPage);
          AlienDebug_output(line);
        }
      }
      UE2Error_destroy(e);
    }
    autoGesture(h, 0x10000);
    setState(h, UE2FileviewerTouchscreen_Idle, t->lastX, t->lastY);
    break;
  }
  case UE2FileviewerTouchscreen_ShapeScale:
  case UE2FileviewerTouchscreen_ShapeRotate: {
    // The position is copied out first because freeSlot clears the slot. The slot is freed before
    // the test so that this finger no longer counts as held.
    int32_t x = t->lastX, y = t->lastY;
    freeSlot(h, t);
    if (h->firstTouch == nullptr && h->secondTouch == nullptr) setState(h, UE2FileviewerTouchscreen_Idle, x, y);
    return;
  }
  default: setState(h, UE2FileviewerTouchscreen_Idle, t->lastX, t->lastY); break;
  }
  freeSlot(h, t);
}

} // namespace

/* ---- click callbacks -------------------------------------------------------------------------- */

UE2Error *UE2FileviewerTouchscreen_addOnClick(Handler *handler, UE2FileviewerTouchscreen_ClickFn function, int always,
                                              void *data) {
  if (handler == nullptr || function == nullptr || data == nullptr)
    return invalid(handler, "UE2FileviewerTouchscreen_addOnClick invalid params");
  UE2FileviewerTouchscreen_ClickNode *node = (UE2FileviewerTouchscreen_ClickNode *)Pal_Mem_calloc(1, sizeof *node);
  if (node == nullptr)
    return UE2Error_create(clientOf(handler), 4, 1, "UE2FileviewerTouchscreen_addOnClick calloc failure", nullptr);
  node->function = function;
  node->always = always;
  node->userData = data;
  node->next = handler->clickCallbacks;
  handler->clickCallbacks = node;
  return nullptr;
}

void UE2FileviewerTouchscreen_removeOnClick(Handler *handler, UE2FileviewerTouchscreen_ClickFn function, void *data) {
  if (handler == nullptr || function == nullptr || data == nullptr) return;
  // Walks the links rather than the nodes, so removing the first node needs no special case. One
  // node goes per call: a pair added twice needs two removals, the newest going first.
  for (UE2FileviewerTouchscreen_ClickNode **link = &handler->clickCallbacks; *link != nullptr; link = &(*link)->next) {
    UE2FileviewerTouchscreen_ClickNode *node = *link;
    if (node->function == function && node->userData == data) {
      *link = node->next;
      Pal_Mem_free(node);
      return;
    }
  }
}

/* ---- life ---------------------------------------------------------------------------------------- */

namespace {

// A number pair of the theme: the position the model gives a named panel;
// the default stays where the model gives none.
void themePosition(Handler *h, const char *name, int32_t *x, int32_t *y) {
  int32_t px = 0, py = 0;
  UE2Error_report(UE2FileViewer_modelPosition(h->app->application, name, &px, &py));
  if (x != nullptr && px != 0) *x = px;
  if (y != nullptr && py != 0) *y = py;
}

} // namespace

// On success *handler owns the new record, and finalise must release it. On failure everything
// made so far is undone, the error is returned and *handler is left as it was.
UE2Error *UE2FileviewerTouchscreen_initialise(UE2FileViewer *fileViewer, Kelda_Context *engineContext,
                                              UE2FileViewerApp *app, Handler **handler) {
  if (fileViewer == nullptr || engineContext == nullptr || app == nullptr || handler == nullptr)
    return UE2Error_create(app != nullptr ? app->client : nullptr, 4, UE2Error_BadArgument,
                           "UE2FileviewerTouchscreen_initialise invalid params", nullptr);
  Handler *h = (Handler *)Pal_Mem_calloc(1, sizeof *h);
  if (h == nullptr)
    return UE2Error_create(app->client, 4, 1, "UE2FileviewerTouchscreen_initialise calloc failure", nullptr);
  h->fileViewer = fileViewer;
  h->engineContext = engineContext;
  h->app = app;
  UE2Error_report(UE2FileViewer_setAutoGesture(fileViewer, 0x10001));
  h->state = UE2FileviewerTouchscreen_Idle;
  UE2Error *e = UE2FileViewer_setOnMouseHandler(fileViewer, UE2FileviewerTouchscreen_mouseHandler, h,
                                                UE2FileviewerTouchscreen_IdleMask);
  if (e == nullptr) e = UE2FileViewer_setFlag(fileViewer, 6, 1);
  if (e == nullptr)
    e = UE2FileViewer_setOnRolloutHandler(
fileViewer, UE2FileviewerTouchscreen_rollOutHandler, h);
  if (e == nullptr) e = buildZoomIndicator(h);
  if (e != nullptr) {
    // Both handlers carry h as their data, so they must be taken off before h is freed, or the
    // next event would use freed memory.
    UE2Error_report(UE2FileViewer_setOnMouseHandler(fileViewer, nullptr, nullptr, UE2FileviewerTouchscreen_IdleMask));
    UE2Error_report(UE2FileViewer_setOnRolloutHandler(fileViewer, nullptr, nullptr));
    finaliseZoomIndicator(h);
    Pal_Mem_free(h);
    return e;
  }
  h->zoomMinimum = 0;
  h->zoomCurrent = 0;
  h->zoomMaximum = 0x7FFFFFFF;
  h->caretOffset = 40;
  h->panMarginX = h->panMarginY = 10;
  themePosition(h, "panel.caretOffsetDragDistance", nullptr, &h->caretOffset);
  themePosition(h, "panel.caretPanMargin", &h->panMarginX, &h->panMarginY);
  h->multiColumnEnabled = 1;
  resetColumns(h);
  *handler = h;
  return nullptr;
}

void UE2FileviewerTouchscreen_finalise(Handler **handler) {
  if (handler == nullptr || *handler == nullptr) return;
  Handler *h = *handler;
  // The viewer stops calling in before anything is torn down. The link delay also holds h, so it
  // too is stopped and destroyed before the record is freed.
  UE2Error_report(UE2FileViewer_setOnMouseHandler(h->fileViewer, nullptr, nullptr, UE2FileviewerTouchscreen_DragMask));
  UE2Error_report(UE2FileViewer_setOnRolloutHandler(h->fileViewer, nullptr, nullptr));
  while (h->clickCallbacks != nullptr) {
    UE2FileviewerTouchscreen_ClickNode *next = h->clickCallbacks->next;
    Pal_Mem_free(h->clickCallbacks);
    h->clickCallbacks = next;
  }
  finaliseZoomIndicator(h);
  clearPendingLink(h);
  Pal_Mem_free(h);
  *handler = nullptr;
}

// Ends any gesture and forgets all fingers. The state changes first, so leaving it can still hide
// the indicator or undo the magnifier. Click callbacks, columns and a pending link are kept.
void UE2FileviewerTouchscreen_resetState(Handler *handler) {
  if (handler == nullptr) return;
  setState(handler, UE2FileviewerTouchscreen_Idle, 0, 0);
  freeAllSlots(handler);
}

void UE2FileviewerTouchscreen_resetZoomLimits(Handler *handler, int enabled) {
  if (handler == nullptr) return;
  handler->multiColumnEnabled = enabled;
  resetColumns(handler);
}

void UE2FileviewerTouchscreen_updateMultiCol(Handler *handler) {
  if (handler == nullptr) return;
  if (!handler->multiColumnEnabled) {
    resetColumns(handler);
  } else if (handler->app != nullptr && handler->app->pageCount != 0) {
    // The maximum is the page count, capped at three: 2 pages allow 2 columns, 10 pages allow 3. A
    // page count of 0 leaves the previous maximum in place.
    uint32_t pages = (uint32_t)handler->app->pageCount;
    handler->maximumColumns = (int32_t)(pages < 3 ? pages : 3);
  }
  // The document opens fitted to its page, which on a wide screen is
  // already below two thirds of the fit-width zoom: widening here would
  // set a fitted page beside another too wide for the screen. A page
  // change only brings the count within the new maximum; the user's
  // zooming widens and narrows.
  if (handler->columns > handler->maximumColumns && handler->app != nullptr &&
      handler->app->documentView != nullptr) {
    handler->columns = handler->maximumColumns;
    UE2Error_report(DocumentView_setColumnCount(handler->app->documentView, handler->columns));
  }
}

void UE2FileviewerTouchscreen_setColumns(Handler *handler, int count) {
  if (handler == nullptr || !handler->multiColumnEnabled || count < 2 || count > 3 || handler->app == nullptr ||
      handler->app->documentView == nullptr)
    return;
  // The maximum is raised along with the count, so that columns doesn't exceed maximumColumns. A
  // later updateMultiCol sets the maximum from the page count again and may bring both down.
  if (handler->maximumColumns < count) handler->maximumColumns = count;
  handler->columns = count;
  UE2Error_report(DocumentView_setColumnCount(handler->app->documentView, count));
}

void UE2FileviewerTouchscreen_setZoomLevels(Handler *handler, int32_t minimum, int32_t current, int32_t maximum) {
  if (handler == nullptr) return;
  // Minimum and maximum accept -1 for "keep the stored limit". The rest is compared unsigned, as
  // the stored limits are.
  uint32_t mn = minimum == -1 ? handler->zoomMinimum : (uint32_t)minimum;
  uint32_t mx = maximum == -1 ? handler->zoomMaximum : (uint32_t)maximum;
  uint32_t cur = (uint32_t)current;
  int downWas = handler->zoomMinimum >= handler->zoomCurrent, upWas = handler->zoomCurrent >= handler->zoomMaximum;
  int down = mn >= cur, up = cur >= mx;
  // The pictures are touched only when a limit is reached or left, which saves making an effect on
  // every zoom step. This must come before the new values are stored, as the old ones tell what
  // changed.
  if (down != downWas) greyImage(handler, UE2Control_from(handler->downImage), down);
  if (up != upWas) greyImage(handler, UE2Control_from(handler->upImage), up);
  handler->zoomMinimum = mn;
  handler->zoomCurrent = cur;
  handler->zoomMaximum = mx;
}

int UE2FileviewerTouchscreen_nextColumns(Handler *h, uint32_t zoom, uint32_t fitWidth, uint32_t fitPage) {
  int c = h->columns;
  if (c < 1 || c > 3) return c;
  UE2FileviewerTouchscreen_ColumnLevel *level = &h->columnLevels[c - 1];
  if (!level->computed) {
    level->fitWidth = fitWidth;
    level->fitPage = fitPage;
    // Widening and narrowing use different limits so that the count doesn't flicker around one
    // zoom. If one column has fitWidth 900, its widen is 600 and the narrow of two columns is 750:
    // zoom 590 goes to two columns, 700 stays there, and 760 goes back to one. The 64-bit products
    // keep large zooms from overflowing. Levels are kept until resetColumns.
    level->widen = (uint32_t)((uint64_t)fitWidth * 2 / 3);
    level->narrow = c == 1 ? 0x7FFFFFFFu : (uint32_t)((uint64_t)h->columnLevels[c - 2].fitWidth * 5 / 6);
    level->computed = 1;
  }
  if (zoom < level->widen) {
    if (c < h->maximumColumns) c++;
  } else if (zoom > level->narrow && c >= 2) {
    c--;
  }
  h->columns = c;
  return c;
}

uint32_t UE2FileviewerTouchscreen_fingerDistance(const Handler *h) {
  if (h == nullptr || h->firstTouch == nullptr || h->secondTouch == nullptr) return 0;
  // Widened before subtracting, as the difference of two 32-bit values may not fit in 32 bits.
  // Touches at (100, 100) and (400, 500) give 300 and 400, so the distance is 500; fractions are
  // cut off. Without two touches the result is 0.
  int64_t dx = (int64_t)h->firstTouch->lastX - h->secondTouch->lastX;
  int64_t dy = (int64_t)h->firstTouch->lastY - h->secondTouch->lastY;
  return (uint32_t)sqrt((double)(dx * dx + dy * dy));
}

/* ---- links --------------------------------------------------------------------------------------- */

int UE2FileviewerTouchscreen_linkRoad(const char *link) {
  if (link == nullptr) return UE2FileviewerTouchscreen_LinkRefused;
  if (schemeIs(link, "http") || schemeIs(link, "https") || schemeIs(link, "mailto"))
    return UE2FileviewerTouchscreen_LinkLauncher;
  if (schemeIs(link, "file")) return UE2FileviewerTouchscreen_LinkLoad;
  return UE2FileviewerTouchscreen_LinkRefused;
}

void UE2FileviewerTouchscreen_linkSelectionDelayCb(Handler *h) {
  if (h == nullptr) return;
  // The delay has finished, so it is destroyed and cleared here; clearPendingLink at the end then
  // finds no animation to stop and just frees the text.
  if (h->linkDelay != nullptr) {
    UE2Animation_destroy(h->linkDelay);
    h->linkDelay = nullptr;
  }
  if (h->pendingLink != nullptr && h->app != nullptr) {
    if (h->linkIsAnchor) {
      UE2Error_report(UE2FileViewer_panToAnchor(h->fileViewer, h->pendingLink));
    } else {
      switch (UE2FileviewerTouchscreen_linkRoad(h->pendingLink)) {
      case UE2FileviewerTouchscreen_LinkLauncher:
        UE2Error_report(UE2System_execute(h->app->client, 0, h->pendingLink));
        break;
      case UE2FileviewerTouchscreen_LinkLoad:
        UE2Error_report(UE2FileViewerApp_animateAndLoad(h->app, h->pendingLink));
        break;
      default: break;
      }
    }
  }
  clearPendingLink(h);
}

/* ---- events -------------------------------------------------------------------------------------- */

void UE2FileviewerTouchscreen_mouseHandler(uintptr_t, uintptr_t, uintptr_t kind, uintptr_t pointer, void *data) {
  Handler *h = (Handler *)data;
  const ControlEvent_Pointer *p = (const ControlEvent_Pointer *)pointer;
  if (h == nullptr || p == nullptr) return;
  int fresh = 0;
  Touch *t = slotFor(h, p->words[6], &fresh);
  if (t == nullptr) return;
  int32_t x = p->words[0], y = p->words[1];
  // A press of this pointer means its next tap is a real one, so an earlier stray mark must not
  // swallow it.
  if (kind == UE2FileviewerTouchscreen_Press && h->strayPointer == t->pointerId) h->strayPointer = 0;
  // A release in a fresh slot has no press behind it here, so it ends no gesture. Its id is
  // remembered, before freeSlot clears it, because a tap may follow: if pointer 7 is released
  // without a press, the next tap or double tap of 7 in a fresh slot is dropped and the mark
  // cleared.
  if (fresh && kind == UE2FileviewerTouchscreen_Release) {
    h->strayPointer = t->pointerId;
    freeSlot(h, t);
    return;
  }
  if (fresh && h->strayPointer == t->pointerId &&
      (kind == UE2FileviewerTouchscreen_Tap || kind == UE2FileviewerTouchscreen_DoubleTap)) {
    h->strayPointer = 0;
    freeSlot(h, t);
    return;
  }
  switch (kind) {
  case UE2FileviewerTouchscreen_Tap:
    tap(h, t, x, y);
    // Taps come after the finger's release: a slot taken for one is free
    // again once it is handled.
    if (fresh) freeSlot(h, t);
    break;
  case UE2FileviewerTouchscreen_DoubleTap:
    // A double tap usually arrives after the slot was freed, so its item flags must be read again;
    // a slot still held keeps those from its press.
    if (fresh) t->itemFlags |= itemFlagsAt(h, x, y);
    doubleTap(h, t, x, y);
    if (fresh) freeSlot(h, t);
    break;
  case UE2FileviewerTouchscreen_Press: press(h, t, x, y); break;
  case UE2FileviewerTouchscreen_Hold: hold(h, t, x, y); break;
  case UE2FileviewerTouchscreen_DragStart: dragStart(h, t, x, y); break;
  case UE2FileviewerTouchscreen_Drag: drag(h, t, x, y); break;
  case UE2FileviewerTouchscreen_DragEnd:
    t->lastX = x;
    t->lastY = y;
    registerMask(h, UE2FileviewerTouchscreen_IdleMask);
    break;
  case UE2FileviewerTouchscreen_Release:
    t->lastX = x;
    t->lastY = y;
    release(h, t);
    break;
  default: break;
  }
}

void UE2FileviewerTouchscreen_rollOutHandler(uintptr_t, uintptr_t, uintptr_t, void *data) {
  Handler *h = (Handler *)data;
  if (h == nullptr) return;
  if (h->state == UE2FileviewerTouchscreen_Magnifier || h->state == UE2FileviewerTouchscreen_ShapeScale ||
      h->state == UE2FileviewerTouchscreen_ShapeRotate)
    return;
  // Every finger is gone with the pointer.
  for (Touch &t : h->touches)
    if (t.pointerId != 0) {
      // One release is enough to end the gesture, including settling the zoom, since it brings the
      // shared state back to idle. The remaining slots are just freed below; releasing each in
      // turn would repeat that work.
      release(h, &t);
      break;
    }
  setState(h, UE2FileviewerTouchscreen_Idle, 0, 0);
  freeAllSlots(h);
}
