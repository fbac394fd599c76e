// The explorer screen's transitions: on over the document view, off when a
// document opens (a template's thumbnail growing into the new document's
// first page), and the exchange with the document information view. Each
// is one composite animation of 300 ms kept in the application record;
// while it exists no other transition starts.
#include <string.h>

#include "app/blades/widgets/background_panel.h"
#include "app/explorer/docinfo/docinfo_view.h"
#include "app/explorer/explorer/explorer_listing.h"
#include "app/explorer/explorer/explorer_nav.h"
#include "app/explorer/explorer/visual_explorer_ui.h"
#include "app/explorer/explorer/visual_explorer_view.h"
#include "app/explorer/explorer/visual_explorer_volumes.h"
#include "app/explorer/screen/breadcrumb.h"
#include "app/explorer/screen/explorer_screen.h"
#include "app/explorer/screen/explorer_screen_internal.h"
#include "app/explorer/screen/explorer_tabs.h"
#include "libraries/files/file_path.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/ue2/animation/anim_helper.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

using namespace ExplorerScreen;

namespace {

const uint32_t kDuration = 300;

// The common start of the property animations here: one control and the shared duration, with no
// properties yet. The caller owns the result and gets null on failure.
UE2Error *propertyAnimation(ExplorerHost *app, UE2Control *control, UE2Animation **out) {
  *out = nullptr;
  UE2Animation *a = nullptr;
  UE2Error *e = UE2PropertyAnimation_create(*app->application, nullptr, &a);
  if (e == nullptr) e = UE2PropertyAnimation_setDuration(a, kDuration);
  if (e == nullptr) e = UE2PropertyAnimation_setType(a, 0, 0);
  if (e == nullptr) e = UE2PropertyAnimation_addControl(a, control);
  if (e != nullptr) {
    UE2Animation_destroy(a);
    return e;
  }
  *out = a;
  return nullptr;
}

// One property animation of control from → to, merged into *animation.
UE2Error *animateProperties(ExplorerHost *app, UE2Animation **animation, UE2Control *control, const int32_t *properties,
                            int count, int32_t from, int32_t to) {
  // A missing control is not an error and leaves *animation as it was, so callers can pass panels
  // that may not exist, such as a null from namedPanel.
  if (app == nullptr || animation == nullptr || control == nullptr || *app->application == nullptr) return nullptr;
  UE2Error *e = nullptr;
  // Puts the control at its start value at once, so it does not show its old place or alpha until
  // the animation's first step.
  for (int i = 0; i < count && e == nullptr; i++) e = UE2Control_setProperty(control, properties[i], from);
  UE2Animation *a = nullptr;
  if (e == nullptr) e = propertyAnimation(app, control, &a);
  for (int i = 0; i < count && e == nullptr; i++) e = UE2PropertyAnimation_addProperty(a, properties[i], from, to);
  // Merges a into the composite, so that one start runs all the parts together. It is destroyed
  // here only when a step failed.
  if (e == nullptr) e = AnimHelper_concurrentAnim(animation, &a);
  if (e != nullptr) UE2Animation_destroy(a);
  return e;
}

// A child of the main window by name: a handle the caller destroys, or null.
UE2Control *namedPanel(ExplorerHost *app, const char *name) {
  if (app->blades->mainWindow == nullptr) return nullptr;
  UE2Panel *main = mainPanel(app);
  int32_t count = 0;
  UE2Error_report(UE2Panel_getControlCount(main, &count));
  for (int32_t i = 0; i < count; i++) {
    UE2Control *c = nullptr;
    UE2Error *e = UE2Panel_getControlByIndex(main, i, &c);
    if (e != nullptr || c == nullptr) {
      UE2Error_report(e);
      continue;
    }
    char *n = nullptr;
    UE2Error_report(UE2Control_getName(c, &n));
    int match = n != nullptr && strcmp(n, name) == 0;
    UE2Mem_free(n);
    if (match) return c;
    UE2Control_destroy(c);
  }
  return nullptr;
}

// Borrowed from the application, unlike the handles of namedPanel: users here must not destroy it,
// and it may be null.
UE2Control *documentPanel(ExplorerHost *app) { return (UE2Control *)*app->contentPanel; }

void setCaching(UE2Control *control, int mode) {
  UE2Panel *p = control != nullptr ? UE2Panel_fromControl(control, 0) : nullptr;
  if (p != nullptr) UE2Error_report(UE2Panel_setCaching(p, mode));
}

const int32_t ListingDoneParts[] = {1, 2, 5}; // the title, the buttons and the slider

UE2Control *infoControl(ExplorerHost *app);

// The listing left for a document's information view stays open to another
// document while it is drawn going; its buttons, title and slider are done
// with, and the information view stays hidden under it (on 1). Off (0)
// gives the parts and the view back.
void keepListingOpen(ExplorerHost *app, int on) {
  VisualExplorer *x = app->explorer->visualExplorer;
  // Off does nothing unless the listing was marked as leaving, so stopExplorerAnimation can call
  // it every time without enabling parts or showing a view that were turned off for another
  // reason.
  if (x == nullptr || (!on && !x->ui.leaving)) return;
  x->ui.leaving = on;
  for (int32_t part : ListingDoneParts) {
    UE2Control *c = VisualExplorer_control(x, part);
    if (c != nullptr) UE2Error_report(UE2Control_setEnabled(c, !on));
  }
  UE2Control *info = infoControl(app);
  if (info != nullptr) UE2Error_report(UE2Control_setVisible(info, !on));
}

// Gives a leaving listing back, then clears the field before the stop, so that a callback run by
// the stop finds null in ended and the animation is destroyed once.
void stopExplorerAnimation(ExplorerHost *app) {
  keepListingOpen(app, 0);
  if (app->explorer->explorerAnimation == nullptr) return;
  UE2Animation *a = app->explorer->explorerAnimation;
  app->explorer->explorerAnimation = nullptr;
  UE2Error_report(UE2Animation_stop(a));
  UE2Animation_destroy(a);
}

// Ends the explorer animation of a completion callback (events 2 and 3).
int ended(ExplorerHost *app, uintptr_t event) {
  // Returns 0 for other events, on which the callbacks do nothing. The field is null afterwards,
  // which lets a new transition start. It may be null beforehand too, when a completion callback
  // is called directly with event 2 because nothing was animated.
  if (app == nullptr || (event != 2 && event != 3)) return 0;
  UE2Animation *a = app->explorer->explorerAnimation;
  app->explorer->explorerAnimation = nullptr;
  UE2Animation_destroy(a);
  return 1;
}

// Both fields are emptied before the call, so the callback runs once and may itself start a
// transition with a new callback without losing it.
void callDone(ExplorerHost *app) {
  void (*done)(void *) = app->explorer->explorerDoneCallback;
  void *argument = app->explorer->explorerDoneArgument;
  app->explorer->explorerDoneCallback = nullptr;
  app->explorer->explorerDoneArgument = nullptr;
  if (done != nullptr) done(argument);
}

UE2Control *infoControl(ExplorerHost *app) {
  UE2Control *c = nullptr;
  if (app->explorer->explorerInfoView != nullptr)
    UE2Error_report(DocumentInfoView_getControl(app->explorer->explorerInfoView, &c));
  return c;
}

// Ends the way to the information view, in a fixed order: the selection is completed while the
// listing is still marked as leaving, the pending URL is read before it is freed, and the explorer
// screen is destroyed last.
void switchToDocumentInfoViewCallback(uintptr_t, uintptr_t, uintptr_t event, void *data) {
  ExplorerHost *app = (ExplorerHost *)data;
  if (!ended(app, event)) return;
  // A document chosen from the listing as it went, its flash still
  // playing, is the one the information view opens.
  if (app->explorer->visualExplorer != nullptr && app->explorer->visualExplorer->ui.leaving)
    VisualExplorer_completeSelection(app->explorer->visualExplorer);
  keepListingOpen(app, 0);
  UE2Control *info = infoControl(app);
  if (info != nullptr) UE2Error_report(UE2Control_setEnabled(info, 1));
  UE2Error_report(DocumentInfoView_openDocument(app->explorer->explorerInfoView, app->explorer->explorerPendingUrl));
  freeString(&app->explorer->explorerPendingUrl);
  UE2Error_report(DocumentInfoView_show(app->explorer->explorerInfoView));
  UE2FileViewerExplorer_destroy(app);
}

// Ends the way back to the listing: the root, disabled during the movement, is enabled and focused
// before the information view it replaces is destroyed.
void switchToExplorerCallback(uintptr_t, uintptr_t, uintptr_t event, void *data) {
  ExplorerHost *app = (ExplorerHost *)data;
  if (!ended(app, event)) return;
  setCaching(documentPanel(app), 0);
  UE2Control *r = root(app);
  if (r != nullptr) {
    UE2Error_report(UE2Control_setEnabled(r, 1));
    UE2Error_report(UE2Control_setFocus(r));
  }
  DocumentInfoView_destroy(app->explorer->explorerInfoView);
  app->explorer->explorerInfoView = nullptr;
}

} // namespace

// Turns the thumbnail upright by the shorter way: 90 goes back to 0 and 270 on to 360, while 180
// itself goes to 0.
int32_t UE2FileViewerExplorer_rotationTarget(int32_t rotation) { return rotation < 181 ? 0 : 360; }

// Computes the rectangle the thumbnail grows into from the screen size and the thumbnail's shape.
// Sizes below zero count as 0, and the sums run in 64 bits because a product such as th * W can
// pass the 32-bit range before it is divided.
void UE2FileViewerExplorer_transitionTarget(const UE2FileViewerExplorer_TransitionInput *in, int32_t *x, int32_t *y,
                                            int32_t *width, int32_t *height) {
  int64_t W = in->W > 0 ? in->W : 0, H = in->H > 0 ? in->H : 0;
  int64_t tw = in->tw > 0 ? in->tw : 0, th = in->th > 0 ? in->th : 0;
  int64_t r = in->fileType == ViewerFile_Sheet ? in->ruler : 0;
  int presentationOnTablet = in->fileType == ViewerFile_Slides && in->tablet;
  int64_t gap = in->pages >= 2 ? in->gap : 0;
  int64_t X = 0, Y = 0, TW = 0, TH = 0;
  auto clamp = [](int64_t v) { return v > 0 ? v : (int64_t)0; };
  // A square screen is laid out as portrait. A 200 by 280 thumbnail on an 800 by 1280 screen,
  // without ruler or drag panel, gives TW 800 and TH 280 * 800 / 200 = 1120.
  if (W <= H) {
    // Portrait: the page spans the width (less the drag panel or the ruler).
    int64_t t = tw > 0 ? tw : 1;
    if (presentationOnTablet) {
      TW = clamp(W - in->dragPortrait);
      TH = th * TW / t;
    } else {
      TW = clamp(W - r);
      TH = th * W / t;
    }
    X = r;
  } else {
    // Landscape: the page spans the height; two portrait-shaped pages sit
    // side by side with the gap between them.
    TH = H;
    // The 1 only keeps the division defined for a thumbnail without a height. On a 1280 by 800
    // screen a 200 by 280 thumbnail gives TW 200 * 800 / 280 = 571. Alone it starts at (1280 -
    // 571) / 2 = 354; with a second page and a gap of 20 the pair starts at (1280 - 20 - 1142) / 2
    // = 59.
    int64_t t = th > 0 ? th : 1;
    TW = tw * H / t;
    int two = in->pages >= 2 && th >= tw;
    if (!two) {
      X = presentationOnTablet ? clamp(W - in->dragLandscape - TW) / 2 : clamp(W - TW - r) / 2;
    } else if (in->fileType == ViewerFile_Sheet) {
      X = clamp(W - TW - r) / 2;
    } else {
      X = clamp(W - gap - 2 * TW) / 2;
    }
  }
  // Other documents of several pages start at the top; a single page or a sheet is centred. The
  // portrait example with one page gives (1280 - 1120) / 2 = 80, and a page higher than the screen
  // gives 0 rather than a negative place.
  Y = (in->fileType == ViewerFile_Sheet || in->pages < 2) ? clamp(H - TH) / 2 : 0;
  // Holds a result beyond the 32-bit range at its maximum instead of letting it wrap.
  auto fit = [](int64_t v) { return (int32_t)(v > 0x7FFFFFFF ? 0x7FFFFFFF : v); };
  *x = fit(X);
  *y = fit(Y);
  *width = fit(TW);
  *height = fit(TH);
}

// Property 9 is the alpha, from 0 to 255.
UE2Error *fadeControl(ExplorerHost *app, UE2Animation **animation, UE2Control *control, int32_t from, int32_t to) {
  static const int32_t properties[] = {9};
  return animateProperties(app, animation, control, properties, 1, from, to);
}

// Properties 4 and 5 are the scales of the two axes and move together. 0x10000 is full size, and
// the callers use 1 as the small end.
UE2Error *zoomControl(ExplorerHost *app, UE2Animation **animation, UE2Control *control, int32_t from, int32_t to) {
  static const int32_t properties[] = {4, 5};
  return animateProperties(app, animation, control, properties, 2, from, to);
}

// Property 0 is the x position, so this moves sideways only.
UE2Error *panControl(ExplorerHost *app, UE2Animation **animation, UE2Control *control, int32_t from, int32_t to) {
  static const int32_t properties[] = {0};
  return animateProperties(app, animation, control, properties, 1, from, to);
}

// Fills *animation with the composite for kind 1 (explorer on), 0 (off) or 2 (a document opening).
// It must be null on entry, as the parts are merged into it and a failure destroys it. Without a
// root panel it stays null with no error, which the caller takes as nothing to animate.
UE2Error *createTransitionAnimation(ExplorerHost *app, int kind, UE2Animation **animation) {
  if (app == nullptr || animation == nullptr) return invalid(app, "createTransitionAnimation");
  UE2Control *r = root(app);
  if (r == nullptr) return nullptr;
  int32_t x0 = 0, y0 = 0, bw = 0, bh = 0;
  UE2Error *e = UE2Control_getRenderBounds(r, &x0, &y0, &bw, &bh);
  int32_t w = bw, cx = bw / 2, cy = bh / 2;
  int32_t W = app->blades->screenWidth, H = app->blades->screenHeight;
  if (e == nullptr && kind == 1) {
    if (app->explorer->explorerDashboard) {
      // Origin and position both go to the centre, so the panel grows from its middle and still
      // ends in its place: for bounds of 1000 by 600 both are 500, 300.
      e = UE2Control_setOrigin(r, cx, cy);
      if (e == nullptr) e = UE2Control_setPosition(r, cx, cy);
      if (e == nullptr) e = zoomControl(app, animation, r, 1, 0x10000);
    } else {
      e = UE2Control_setOrigin(r, 0, 0);
      // The explorer and the panels beside it travel the same distance, so they move as one
      // surface: at w 800 the explorer goes from -800 to 0 while the document, top bar and slides
      // go from 0 to 800.
      if (e == nullptr) e = panControl(app, animation, r, -w, 0);
      UE2Control *bar = namedPanel(app, "topbar-panelbg"), *slides = namedPanel(app, "panel.slides");
      UE2Control *panels[] = {documentPanel(app), bar, slides};
      for (UE2Control *p : panels)
        if (e == nullptr) e = panControl(app, animation, p, 0, w);
      // The two named handles are released even if a step failed; the document panel in the same
      // array is borrowed and left alone.
      UE2Control_destroy(bar);
      UE2Control_destroy(slides);
    }
  } else if (e == nullptr && kind == 0) {
    if (app->explorer->explorerDashboard) {
      e = UE2Control_setOrigin(r, cx, cy);
      if (e == nullptr) e = UE2Control_setPosition(r, cx, cy);
      if (e == nullptr) e = zoomControl(app, animation, r, 0x10000, 1);
    } else {
      e = UE2Control_setOrigin(r, 0, 0);
      // The same slide backwards: the explorer leaves to the left while the other panels come back
      // from w to 0.
      if (e == nullptr) e = panControl(app, animation, r, 0, -w);
      UE2Control *bar = namedPanel(app, "topbar-panelbg"), *slides = namedPanel(app, "panel.slides");
      UE2Control *panels[] = {bar, documentPanel(app), slides};
      for (UE2Control *p : panels)
        if (e == nullptr) e = panControl(app, animation, p, w, 0);
      UE2Control_destroy(bar);
      UE2Control_destroy(slides);
    }
  } else if (e == nullptr && kind == 2) {
    UE2Control *t = app->explorer->explorerTransitionControl;
    UE2FileViewerExplorer_TransitionInput in = {};
    in.W = W, in.H = H;
    const char *url = app->explorer->explorerPendingUrl;
    size_t n = 0;
    const char *ext = url != nullptr ? FilePath_getExtension(url, &n) : nullptr;
    char extension[16] = {0};
    // The extension comes with a length, so it is copied into a zeroed buffer to terminate it. The
    // strict comparison keeps a byte for the terminator; an extension of 16 or more characters is
    // not copied.
    if (ext != nullptr && n < sizeof extension) memcpy(extension, ext, n);
    in.fileType = app->fileTypeFromExtension(ext != nullptr ? extension : nullptr);
    if (t != nullptr) e = UE2Control_getDimensions(t, &in.tw, &in.th);
    in.ruler = in.fileType == ViewerFile_Sheet ? modelInt(app, "dummy.excelRulerSize", "width") : 0;
    in.pages = url != nullptr ? VisualExplorer_pagesInDocument(url) : 1;
    in.gap = in.pages >= 2 ? modelInt(app, "docview.pagegap", "width") : 0;
    in.tablet = ExplorerHost_useTablet(app);
    in.dragPortrait = modelInt(app, "panel.dragPanel.main.portrait", "width");
    in.dragLandscape = modelInt(app, "panel.dragPanel.main.landscape", "width");
    int32_t tx = 0, ty = 0, tw = 0, th = 0;
    UE2FileViewerExplorer_transitionTarget(&in, &tx, &ty, &tw, &th);
    // The explorer fades away while the thumbnail grows; without a thumbnail the fade is the
    // entire transition.
    if (e == nullptr) e = fadeControl(app, animation, r, 255, 0);
    if (e == nullptr && t != nullptr) {
      int32_t cx0 = 0, cy0 = 0, ox = 0, oy = 0;
      int16_t rotation = 0;
      UE2Animation *a = nullptr;
      e = UE2Control_getPosition(t, &cx0, &cy0);
      if (e == nullptr) e = UE2Control_getRotation(t, &rotation);
      if (e == nullptr) e = UE2Control_getOrigin(t, &ox, &oy);
      if (e == nullptr) e = propertyAnimation(app, t, &a);
      if (e == nullptr) e = UE2PropertyAnimation_addProperty(a, 0, cx0, tx);
      if (e == nullptr) e = UE2PropertyAnimation_addProperty(a, 1, cy0, ty);
      if (e == nullptr) e = UE2PropertyAnimation_addProperty(a, 2, in.tw, tw);
      if (e == nullptr) e = UE2PropertyAnimation_addProperty(a, 3, in.th, th);
      if (e == nullptr && rotation != 0)
        e = UE2PropertyAnimation_addProperty(a, 6, rotation, UE2FileViewerExplorer_rotationTarget(rotation));
      // The target is the page's top left corner, so an origin elsewhere in the thumbnail is led
      // back to 0 on the way.
      if (e == nullptr && ox != 0) e = UE2PropertyAnimation_addProperty(a, 59, ox, 0);
      if (e == nullptr && oy != 0) e = UE2PropertyAnimation_addProperty(a, 60, oy, 0);
      if (e == nullptr) e = AnimHelper_concurrentAnim(animation, &a);
      if (e != nullptr) UE2Animation_destroy(a);
    }
  }
  // Stays on during the transition; the completion callbacks set the mode back to 0.
  if (e == nullptr) setCaching(r, 17);
  // A half-filled composite is destroyed and cleared here, so after an error the caller has no
  // animation to release.
  if (e != nullptr && *animation != nullptr) {
    UE2Animation_destroy(*animation);
    *animation = nullptr;
  }
  return e;
}

UE2Error *UE2FileViewerExplorer_animate(ExplorerHost *app, int direction, void (*callback)(void *), void *argument) {
  if (app == nullptr || app->explorer->visualExplorer == nullptr) return nullptr;
  // A request during a running transition, or to show while a show is pending, is dropped without
  // an error and its callback is not called. The check comes before the two fields are set, so the
  // running transition keeps its own callback.
  if ((direction == 1 && app->explorer->explorerShowPending) || app->explorer->explorerAnimation != nullptr)
    return nullptr;
  app->explorer->explorerDoneCallback = callback;
  app->explorer->explorerDoneArgument = argument;
  UE2Control *r = root(app);
  // Without animation the completion callback is called directly with event 2, so both ways share
  // the same final steps.
  if (!UE2FileViewerExplorer_isAllowed(app)) {
    if (direction == 1) {
      if (r != nullptr) {
        UE2Error_report(UE2Control_setVisible(r, 1));
        UE2Control *bar = VisualExplorer_control(app->explorer->visualExplorer, 2);
        if (bar != nullptr) UE2Error_report(UE2Control_setVisible(bar, 1));
      }
      UE2FileViewerExplorer_animatedOnCb(0, 0, 2, app);
    } else {
      UE2FileViewerExplorer_animatedOffCb(0, 0, 2, app);
    }
    return nullptr;
  }
  if (r != nullptr) UE2Error_report(UE2Control_setEnabled(r, 0));
  // Each way out below resumes the drawing once: the two early returns do it themselves, the
  // others reach the end.
  suspend(app);
  UE2Error *e = nullptr;
  UE2Animation *animation = nullptr;
  UE2Animation_Handler done = nullptr;
  if (direction == 1) {
    if (r == nullptr) {
      e = UE2FileViewerExplorer_create(app, 1);
      r = root(app);
      if (r != nullptr) {
        UE2Error_report(UE2Control_setVisible(r, 0));
        UE2Error_report(UE2Control_setEnabled(r, 0));
      }
      // A screen just created stays hidden and is only marked as pending. As done is still null,
      // nothing starts and no completion runs here, while the caller's callback remains stored.
      if (e == nullptr) app->explorer->explorerShowPending = 1;
    } else {
      e = UE2Control_setVisible(r, 1);
      UE2Control *bar = VisualExplorer_control(app->explorer->visualExplorer, 2);
      if (e == nullptr && bar != nullptr) e = UE2Control_setVisible(bar, 1);
      if (e == nullptr) e = createTransitionAnimation(app, 1, &animation);
      done = UE2FileViewerExplorer_animatedOnCb;
    }
  } else {
    // An information view still showing goes together with the explorer; its field is cleared so
    // that the next opening creates a new one.
    if (app->explorer->explorerInfoView != nullptr && DocumentInfoView_isVisible(app->explorer->explorerInfoView)) {
      UE2Error_report(DocumentInfoView_close(app->explorer->explorerInfoView));
      UE2Error_report(DocumentInfoView_setVisible(app->explorer->explorerInfoView, 0));
      DocumentInfoView_destroy(app->explorer->explorerInfoView);
      app->explorer->explorerInfoView = nullptr;
    }
    UE2Error_report(ExplorerTabs_animate(app->explorer->explorerTabs, 1, nullptr));
    if (r == nullptr) {
      resume(app);
      UE2FileViewerExplorer_animatedOffCb(0, 0, 2, app);
      return nullptr;
    }
    e = createTransitionAnimation(app, direction, &animation);
    done = UE2FileViewerExplorer_animatedOffCb;
  }
  if (e == nullptr && animation != nullptr) {
    // Stored before the start, because ended takes the animation from this field. After a failed
    // start it must be cleared, or the check at the top would refuse later transitions.
    app->explorer->explorerAnimation = animation;
    e = UE2Animation_start(animation, done, app);
    if (e != nullptr) {
      app->explorer->explorerAnimation = nullptr;
      UE2Animation_destroy(animation);
    }
  } else if (e == nullptr && done != nullptr) {
    // Nothing to animate (no root bounds): the transition ends at once.
    resume(app);
    done(0, 0, 2, app);
    return nullptr;
  }
  resume(app);
  return e;
}

void UE2FileViewerExplorer_animatedOnCb(uintptr_t, uintptr_t, uintptr_t event, void *data) {
  ExplorerHost *app = (ExplorerHost *)data;
  if (!ended(app, event)) return;
  UE2Control *r = root(app);
  int ok = r == nullptr;
  if (r != nullptr) {
    setCaching(r, 0);
    UE2Error *e = UE2Control_setEnabled(r, 1);
    if (e == nullptr) e = VisualExplorer_setFocus(app->explorer->visualExplorer);
    ok = e == nullptr;
    UE2Error_destroy(e);
  }
  if (ok) setCaching(documentPanel(app), 0);
  VisualExplorer *x = app->explorer->visualExplorer;
  if (app->explorer->explorerBreadCrumb != nullptr && x != nullptr) {
    // The breadcrumb and the tabs take turns: the tabs show in the templates folder alone, the
    // breadcrumb in the others.
    if (inFolder(x, "file://recentdocs/")) {
      UE2Error_report(BreadCrumb_animate(app->explorer->explorerBreadCrumb, BreadCrumb_Show));
      UE2Error_report(ExplorerTabs_animate(app->explorer->explorerTabs, 1, nullptr));
    } else if (inFolder(x, "file://templates/")) {
      UE2Error_report(BreadCrumb_animate(app->explorer->explorerBreadCrumb, BreadCrumb_Hide));
      UE2Error_report(ExplorerTabs_animate(app->explorer->explorerTabs, 2, nullptr));
    } else {
      UE2Error_report(ExplorerTabs_animate(app->explorer->explorerTabs, 1, nullptr));
      UE2Error_report(BreadCrumb_animate(app->explorer->explorerBreadCrumb, BreadCrumb_Show));
    }
  }
  callDone(app);
}

void UE2FileViewerExplorer_animatedOffCb(uintptr_t, uintptr_t, uintptr_t event, void *data) {
  ExplorerHost *app = (ExplorerHost *)data;
  if (!ended(app, event)) return;
  setCaching(root(app), 0);
  bool opened = app->explorer->explorerPendingUrl != nullptr;
  // A pending URL means a document was chosen; without one the explorer is just being left. The
  // local takes the string over and the field is cleared first, so nothing run by openDocument
  // finds it still pending; it is freed after that call.
  if (opened) {
    char *url = app->explorer->explorerPendingUrl;
    app->explorer->explorerPendingUrl = nullptr;
    UE2FileViewerExplorer_ViewState *state = nullptr;
    if (!app->explorer->explorerDashboard)
      UE2Error_report(
          UE2FileViewerExplorer_getDocMetaData(app, url, &state, nullptr, nullptr, nullptr, nullptr, nullptr));
    // The application owns the view state from here.
    app->openDocument(app, url, 0, state);
    UE2Mem_free(url);
  }
  if (app->explorer->saveAsInProgress) {
    if (app->explorer->explorerBackground != nullptr)
      UE2Error_report(BackgroundPanel_setVisible(app->explorer->explorerBackground, 0));
    app->explorer->saveAsInProgress = 0;
  }
  // Destroyed after the document has been opened but before the focus moves and callDone runs, so
  // the caller's callback finds the screen already gone.
  UE2FileViewerExplorer_destroy(app);
  // The explorer held the focus; the document opened in its place takes it
  // (and its keys), as it does after the information view.
  if (opened && *app->contentPanel != nullptr) UE2Error_report(UE2Panel_setFocus(*app->contentPanel));
  callDone(app);
}

UE2Error *UE2FileViewerExplorer_openDocumentInfoView(ExplorerHost *app) {
  if (app == nullptr) return invalid(app, "UE2FileViewerExplorer_openDocumentInfoView");
  // Unlike UE2FileViewerExplorer_animate, which refuses while a transition runs, this cuts the
  // running one short.
  stopExplorerAnimation(app);
  suspend(app);
  UE2Error *e = nullptr;
  if (app->explorer->explorerInfoView == nullptr)
    e = DocumentInfoView_create(*app->application, 0, &app->explorer->explorerInfoView);
  if (e == nullptr) e = DocumentInfoView_loadFileInfo(app->explorer->explorerInfoView);
  UE2Control *r = root(app), *info = infoControl(app);
  UE2Animation *animation = nullptr;
  int32_t W = app->blades->screenWidth;
  if (e == nullptr && !app->explorer->explorerDashboard) {
    // The listing leaves to the left as the view enters from the right: at W 800 they go from 0 to
    // -800 and from 800 to 0. A missing root is skipped by panControl.
    e = panControl(app, &animation, r, 0, -W);
    if (e == nullptr) e = panControl(app, &animation, info, W, 0);
  } else if (e == nullptr) {
    e = fadeControl(app, &animation, r, 255, 0);
  }
  if (e == nullptr) {
    // The listing fading out stays open to another document, the later
    // choice being the one the information view opens; the view comes over
    // it once it has gone: until then a tap is on the listing seen.
    if (r != nullptr && animation != nullptr && app->explorer->explorerDashboard) {
      keepListingOpen(app, 1);
    } else if (r != nullptr) {
      UE2Error_report(UE2Control_setEnabled(r, 0));
    }
    if (info != nullptr) UE2Error_report(UE2Control_setEnabled(info, 0));
    if (animation != nullptr) {
      app->explorer->explorerAnimation = animation;
      e = UE2Animation_start(animation, switchToDocumentInfoViewCallback, app);
      if (e != nullptr) {
        app->explorer->explorerAnimation = nullptr;
        UE2Animation_destroy(animation);
      }
    } else {
      // With nothing to move the final steps run at once; the animation field is null, which ended
      // accepts.
      switchToDocumentInfoViewCallback(0, 0, 2, app);
    }
  } else {
    UE2Animation_destroy(animation);
  }
  resume(app);
  return e;
}

UE2Error *UE2FileViewerExplorer_closeDocumentInfoView(ExplorerHost *app, int displayMode) {
  if (app == nullptr) return invalid(app, "UE2FileViewerExplorer_closeDocumentInfoView");
  stopExplorerAnimation(app);
  suspend(app);
  UE2Error_report(DocumentInfoView_close(app->explorer->explorerInfoView));
  // After switchToDocumentInfoViewCallback the screen is gone and has to be built anew; one that
  // still exists only changes its mode. The root is looked up after this step, since it may have
  // just been created.
  UE2Error *e = root(app) != nullptr ? UE2FileViewerExplorer_setDisplayMode(app, displayMode)
                                     : UE2FileViewerExplorer_create(app, displayMode);
  UE2Control *r = root(app), *info = infoControl(app);
  // An earlier transition may have left a kept root off to the left or hidden, so both are reset
  // before either kind of movement.
  if (e == nullptr && r != nullptr) e = UE2Control_setPosition(r, 0, 0);
  if (e == nullptr && r != nullptr) e = UE2Control_setVisible(r, 1);
  UE2Animation *animation = nullptr;
  int32_t W = app->blades->screenWidth;
  if (e == nullptr && !app->explorer->explorerDashboard) {
    e = panControl(app, &animation, r, -W, 0);
    if (e == nullptr) e = panControl(app, &animation, info, 0, W);
  } else if (e == nullptr) {
    // Only the listing is faded in; the information view stays until switchToExplorerCallback
    // destroys it.
    e = fadeControl(app, &animation, r, 0, 255);
  }
  if (e == nullptr) {
    if (r != nullptr) UE2Error_report(UE2Control_setEnabled(r, 0));
    if (info != nullptr) UE2Error_report(UE2Control_setEnabled(info, 0));
    if (animation != nullptr) {
      app->explorer->explorerAnimation = animation;
      e = UE2Animation_start(animation, switchToExplorerCallback, app);
      if (e != nullptr) {
        app->explorer->explorerAnimation = nullptr;
        UE2Animation_destroy(animation);
      }
    } else {
      switchToExplorerCallback(0, 0, 2, app);
    }
  } else {
    // An error after the first part was merged leaves a composite that was never started or
    // stored, so it is freed here.
    UE2Animation_destroy(animation);
  }
  resume(app);
  return e;
}
