// The splash screen: a panel over the window with the theme's picture, the
// version and a notice, held for two and a half seconds while the
// application starts, laid out again on every resize and rotation.
#include <string.h>

#include "app/fileviewer/document/fileviewer_document.h"
#include "app/fileviewer/fileviewer_app.h"
#include "libraries/core/version.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

// The one line beside the version.
const char *const SplashNotice = "Kelda document viewer";

// Takes over an error: null gives 0, otherwise the number is read and the object destroyed, so the
// caller must not touch e again. An error whose number reads as 0 comes back as
// UE2Error_BadArgument, which keeps a failure from looking like success.
int numberOf(UE2Error *e) {
  if (e == nullptr) return 0;
  int number = 0;
  UE2Error_getNumber(e, &number);
  UE2Error_destroy(e);
  return number != 0 ? number : UE2Error_BadArgument;
}

UE2Panel *panelOf(UE2FileViewerApp *app) { return (UE2Panel *)app->splashPanel; }
UE2Image *imageOf(UE2FileViewerApp *app) { return (UE2Image *)app->splashImage; }
UE2Label *versionOf(UE2FileViewerApp *app) { return (UE2Label *)app->splashVersionLabel; }
UE2Label *noticeOf(UE2FileViewerApp *app) { return (UE2Label *)app->splashNoticeLabel; }

// The label goes into *slot before any later step can fail, so
// UE2FileViewerApp_destroySplashScreen can still reach it after an error. The panel must already
// be in app->splashPanel, because the label is added to it here.
UE2Error *makeLabel(UE2FileViewerApp *app, int32_t id, const char *text, UE2Control **slot) {
  UE2Label *label = nullptr;
  UE2Error *e = UE2Label_create(app->application, "splash-text", id, 0, 0, &label);
  if (e != nullptr) return e;
  *slot = (UE2Control *)label;
  // The size follows the text, and UE2FileViewerApp_resizeSplashScreen measures the label to place
  // it.
  e = UE2Label_setAutoSize(label, 1);
  // Light text standing on the picture, whatever the theme's style gives.
  if (e == nullptr) {
    // A failure to style the text is only reported; the label is still filled and added.
    UE2Error_report(UE2Label_setTextProperties(label, 1, 0xF0F4FA, 2, 255, 0));
    UE2Error_report(UE2Label_setBackgroundProperties(label, 2, 0, 0));
  }
  // An empty text is skipped, which happens when UE2FileViewerApp_splashVersion could not read the
  // version string.
  if (e == nullptr && text != nullptr && text[0] != '\0') e = UE2Label_setText(label, text);
  if (e == nullptr) e = UE2Panel_addControl(panelOf(app), *slot);
  return e;
}

// Builds the pieces in the order they depend on each other: panel, picture, labels, window,
// layout, hold. Each piece is stored in app as soon as it exists, and an error returns at once
// without undoing the earlier ones; they stay in app for UE2FileViewerApp_destroySplashScreen.
UE2Error *create(UE2FileViewerApp *app) {
  app->splashRedrawSuspended = 0;
  UE2Panel *panel = nullptr;
  UE2Error *e = UE2Panel_create(app->application, nullptr, 28, 0, 0, &panel);
  if (e != nullptr) return e;
  app->splashPanel = (UE2Control *)panel;
  e = UE2Panel_setBackgroundProperties(panel, 1, 0, 0);
  UE2Image *image = nullptr;
  if (e == nullptr) e = UE2Image_create(app->application, nullptr, 27, 0, 0, &image);
  if (e != nullptr) return e;
  app->splashImage = (UE2Control *)image;
  e = UE2Panel_addControl(panel, (UE2Control *)image);
  if (e != nullptr) return e;
  char *picture = UE2FileViewerApp_splashPicture(app->splashPortraitPath, app->splashLandscapePath, app->blades.screenWidth,
                                                 app->blades.screenHeight);
  if (picture != nullptr) {
    e = UE2Image_setBackgroundProperties(image, 3, picture, 2, 0, 8, 1, 0);
    // Freed before e is looked at, so the path is released on both outcomes.
    Pal_Mem_free(picture);
    if (e != nullptr) return e;
  }
  int32_t w = 0, h = 0;
  // Measured once the picture is set and kept in app, because every later layout scales from these
  // numbers and not from the size the control has at that moment.
  e = UE2Image_getDimensions(image, &w, &h);
  if (e != nullptr) return e;
  app->splashImageWidth = w;
  app->splashImageHeight = h;
  // 32 bytes is the size UE2FileViewerApp_splashVersion writes within: up to 31 characters and the
  // terminator.
  char version[32] = "";
  char *text = App_Version_getBuffer(0);
  UE2FileViewerApp_splashVersion(text, version);
  Pal_Mem_free(text);
  e = makeLabel(app, 30, version, &app->splashVersionLabel);
  if (e == nullptr) e = makeLabel(app, 39, SplashNotice, &app->splashNoticeLabel);
  if (e == nullptr && app->blades.mainWindow != nullptr) e = UE2Window_addControl((UE2Window *)app->blades.mainWindow, app->splashPanel);
  if (e == nullptr) e = UE2Panel_positionBelow(panel, nullptr);
  if (e != nullptr) return e;
  // 1 is the unturned case of UE2FileViewerApp_splashLayout. A failed query is only reported and
  // does not stop the splash.
  int32_t rotation = 1;
  UE2Error_report(UE2Application_getRotation(app->application, &rotation));
  // The first layout uses the same path as later resizes, so it must come after the labels exist
  // and the picture has been measured.
  int code = UE2FileViewerApp_resizeSplashScreen(app, app->blades.screenWidth, app->blades.screenHeight, rotation);
  // The resize has already turned its error into a number, so a new error object carries that
  // number back to numberOf.
  if (code != 0) return UE2Error_createErrorNum(app->client, code);
  // A move with zero offsets, used as a timer: its callback ends the splash. The handle is kept in
  // app so that an early teardown can stop it.
  return UE2MoveAnimation_run(app->application, nullptr, UE2FileViewerApp_chromeHold(UE2FileViewerApp_SplashHoldMs),
                              app->splashPanel, 0, 0, 0, 0, splashHoldCallback, app, &app->splashHoldAnimation);
}

} // namespace

// Only status 2 or 3 ends the splash. The test for a null panel also covers the call caused by
// UE2FileViewerApp_destroySplashScreen stopping the hold, since that method clears splashPanel
// first.
void splashHoldCallback(uintptr_t, uintptr_t, uintptr_t status, void *data) {
  auto *app = (UE2FileViewerApp *)data;
  if ((status != 2 && status != 3) || app == nullptr || app->splashPanel == nullptr) return;
  // Each step of the splash's going (the hold stopped, the panel taken off
  // the window, its pieces destroyed) ends in an unlock of the UI, which
  // would commit the screen: held, they commit nothing, and the first
  // screen reaches the window in the one step named for it.
  UE2Error *held = app->application != nullptr ? UE2Application_suspendRedraw(app->application) : nullptr;
  // Set only when the suspend succeeded, so the resume in UE2FileViewerApp_showFirstScreen is
  // never made without a matching suspend.
  int heldRedraws = app->application != nullptr && held == nullptr;
  UE2Error_report(held);
  // The host's SplashScreenDone callback runs inside this call, while redraws are still held.
  UE2FileViewerApp_destroySplashScreen(app);
  UE2FileViewerApp_showFirstScreen(app, heldRedraws);
}

void UE2FileViewerApp_showFirstScreen(UE2FileViewerApp *app, int heldRedraws) {
  if (app == nullptr || app->application == nullptr || !heldRedraws) return;
  UE2Error_report(UE2Application_resumeRedraw(app->application));
}

int UE2FileViewerApp_createSplashScreen(UE2FileViewerApp *app) {
  if (app == nullptr || app->application == nullptr) return 0;
  return numberOf(create(app));
}

// Called by create and again for each new size. It measures the labels, asks
// UE2FileViewerApp_splashLayout for positions, then applies them; the first error stops the
// remaining changes and its number is returned. Without a splash it does nothing and returns 0.
int UE2FileViewerApp_resizeSplashScreen(UE2FileViewerApp *app, int width, int height, int rotation) {
  if (app == nullptr || app->splashPanel == nullptr) return 0;
  UE2Error *e = UE2Panel_setDimensions(panelOf(app), width, height);
  int32_t l1w = 0, l1h = 0, l2w = 0, l2h = 0, mx = 0, my = 0;
  if (e == nullptr && versionOf(app) != nullptr) e = UE2Label_getDimensions(versionOf(app), &l1w, &l1h);
  if (e == nullptr && noticeOf(app) != nullptr) e = UE2Label_getDimensions(noticeOf(app), &l2w, &l2h);
  if (e == nullptr) {
    // The margins are optional in a theme.
    UE2Error_report(UE2Application_getModelInt(app->application, "dummy.splash.margin", "x", &mx));
    UE2Error_report(UE2Application_getModelInt(app->application, "dummy.splash.margin", "y", &my));
  }
  UE2FileViewerApp_SplashLayout l;
  UE2FileViewerApp_splashLayout(width, height, rotation, app->splashImageWidth, app->splashImageHeight, l1w, l1h, l2w,
                                mx, my, &l);
  UE2Image *image = imageOf(app);
  if (e == nullptr && image != nullptr) {
    if (l.scaled) e = UE2Image_setDimensions(image, l.width, l.height);
    // The origin is half the picture and the position half the screen, so the picture stays
    // centred at every angle.
    if (e == nullptr) e = UE2Image_setOrigin(image, l.originX, l.originY);
    if (e == nullptr) e = UE2Image_setPosition(image, l.x, l.y);
    if (e == nullptr) e = UE2Image_setRotation(image, l.degrees);
  }
  // Both labels take the picture's angle, so the text turns together with it.
  const struct {
    UE2Label *label;
    int x, y;
  } labels[] = {{versionOf(app), l.versionX, l.versionY}, {noticeOf(app), l.noticeX, l.noticeY}};
  for (const auto &p : labels) {
    if (e != nullptr || p.label == nullptr) continue;
    e = UE2Label_setRotation(p.label, l.degrees);
    if (e == nullptr) e = UE2Label_setPosition(p.label, p.x, p.y);
  }
  return numberOf(e);
}

void UE2FileViewerApp_destroySplashScreen(UE2FileViewerApp *app) {
  if (app == nullptr || app->splashPanel == nullptr) return;
  UE2Panel *panel = panelOf(app);
  // Cleared before anything else: it makes a second call return at the guard and the hold's
  // callback find no splash, so the teardown runs once.
  app->splashPanel = nullptr;
  if (app->splashHoldAnimation != nullptr) {
    UE2Animation *hold = app->splashHoldAnimation;
    // Stopping reports the stop to the hold's callback, which finds no
    // splash any more.
    app->splashHoldAnimation = nullptr;
    UE2Error_report(UE2MoveAnimation_stop(hold));
    UE2MoveAnimation_destroy(hold);
  }
  if (app->blades.mainWindow != nullptr)
    UE2Error_report(UE2Window_removeControl((UE2Window *)app->blades.mainWindow, (UE2Control *)panel));
  UE2Label_destroy(noticeOf(app));
  app->splashNoticeLabel = nullptr;
  UE2Label_destroy(versionOf(app));
  app->splashVersionLabel = nullptr;
  UE2Image_destroy(imageOf(app));
  app->splashImage = nullptr;
  UE2Panel_destroy(panel);
  if (app->splashRedrawSuspended) UE2Error_report(UE2FileViewerApp_resumeSplashScreen(app));
  // Told last, when the splash fields in app are already cleared, so the host's function sees an
  // application without a splash.
  const UE2FileViewerApp_HostCallback &done = app->hostCallbacks[UE2FileViewerApp_SplashScreenDone];
  if (done.function != nullptr) ((void (*)(UE2FileViewerApp *))done.function)((UE2FileViewerApp *)done.userData);
}
