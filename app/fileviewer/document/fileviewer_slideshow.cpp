// The slideshow (see fileviewer_slideshow.h).
#include "app/fileviewer/document/fileviewer_slideshow.h"

#include <strings.h>

#include "app/fileviewer/document/fileviewer_document.h"
#include "app/fileviewer/editing/fileviewer_selection.h"
#include "app/fileviewer/fileviewer_app.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/time/pal_clock.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/graphics/ue2_background.h"
#include "ui/ue2/graphics/ue2_bitmap.h"
#include "ui/ue2/base/ue2_css.h"
#include "ui/ue2/document/ue2_fileviewer.h"
#include "ui/ue2/animation/ue2_flux_animation.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/document/ue2_page.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace fvshow {

// Runs a full-screen show of the open document over the main window: a page panel, an end label
// and one transition at a time. User input comes in through the mouse and gesture handlers, which
// call move; move reads the page's transition declaration and hands it to
// UE2FileViewerSlideshow_gotoPage, which changes the page and starts the animation that
// gotoPage_animateCb later cleans up. The shared state is the record in app->slideshow, whose
// shownPage runs from -1 (nothing shown yet) through the page numbers to app->pageCount (the end
// screen). Calls that change what is visible are bracketed by suspending and resuming redraw.
const int32_t EndLabelHeight = 100;
const int BackwardFlip = 0x1009, ZoomFlip = 0x1008, PlusWipe = 0x3010;

// Accepts a null app, so entry points can report a null record through it; the error is then
// created without a client.
UE2Error *invalid(UE2FileViewerApp *app, const char *text) {
  return UE2Error_create(app != nullptr ? app->client : nullptr, 4, UE2Error_BadArgument, text, nullptr);
}

UE2FileViewerApp *recordOf(void *data) { return (UE2FileViewerApp *)data; }

// A null a compares unequal, so a property missing from a declaration falls through to the
// caller's default. b must not be null.
int same(const char *a, const char *b) { return a != nullptr && strcasecmp(a, b) == 0; }

struct Named {
  const char *name;
  int value;
};

// Ignores case and takes the first match; a null or unlisted name gives otherwise.
int lookup(const Named *table, int n, const char *name, int otherwise) {
  for (int i = 0; i < n; i++)
    if (same(name, table[i].name)) return table[i].value;
  return otherwise;
}

// The values are the cases that directionOf and UE2FileViewerSlideshow_makeTransition switch on,
// so a changed number must change in both. Two values stay out of the table: 0, which makes
// gotoPage change pages without a transition, and 1, the plain transition used for an unknown or
// missing type.
const Named Types[] = {{"blinds", 2},  {"cover", 3},      {"wipe", 5},      {"dissolve", 6}, {"strips", 7},
                       {"push", 8},    {"pull", 9},       {"checker", 10},  {"comb", 11},    {"randombars", 12},
                       {"fade", 13},   {"zoom", 14},      {"plus", 15},     {"alphafade", 16}, {"circle", 17},
                       {"diamond", 18}, {"newsflash", 19}, {"split", 20},   {"wheel", 21},   {"wedge", 22},
                       {"cut", 23}};
// A speed that is not listed here takes the 500 passed as default by the reader.
const Named Speeds[] = {{"slow", 1000}, {"medium", 750}, {"veryfast", 300}, {"fastest", 75}, {"veryslow", 5000}};
// In the direction tables the plain fallback is not listed: directionOf supplies it. With cover,
// "r", an unknown word and a missing direction all give 0x4000.
const Named CoverDirections[] = {{"l", 0x4001}, {"u", 0x4003}, {"d", 0x4002}, {"lu", 0x4007},
                                 {"ru", 0x4006}, {"ld", 0x4005}, {"rd", 0x4004}};
const Named WipeDirections[] = {{"l", 0x3001}, {"u", 0x3003}, {"d", 0x3002}, {"lu", 0x3009},
                                {"ru", 0x3008}, {"ld", 0x3007}, {"rd", 0x3006}};
const Named StripDirections[] = {{"lu", 0x3014}, {"ru", 0x3013}, {"ld", 0x3012}};
// Push has no diagonals of its own: "lu" and "ru" act as "u", and "ld" and "rd" act as "d".
const Named PushDirections[] = {{"l", 0x5002}, {"u", 0x5003}, {"lu", 0x5003}, {"ru", 0x5003},
                                {"d", 0x5001}, {"ld", 0x5001}, {"rd", 0x5001}};
#define COUNT(t) (int)(sizeof(t) / sizeof((t)[0]))

// Turns the declared direction into the code the type's animation expects. Types 17 to 22 have a
// fixed code and ignore the word, so a wheel gives 0x3021 whatever its direction. Types that fall
// to 0 either need no direction or get their code in makeTransition, as zoom and plus do.
int directionOf(int type, const char *direction) {
  switch (type) {
  case 2: case 10: case 11: case 12: return same(direction, "horz") ? 0x2001 : 0x2000;
  case 3: return lookup(CoverDirections, COUNT(CoverDirections), direction, 0x4000);
  case 5: case 9: return lookup(WipeDirections, COUNT(WipeDirections), direction, 0x3000);
  case 7: return lookup(StripDirections, COUNT(StripDirections), direction, 0x3011);
  case 8: return lookup(PushDirections, COUNT(PushDirections), direction, 0x5000);
  case 17: return 0x3004;
  case 18: return 0x3017;
  case 19: return 0x3020;
  case 20: return 0x3005;
  case 21: return 0x3021;
  case 22: return 0x301A;
  default: return 0;
  }
}

// The screen-sized panels and the end label laid out for the record's
// screen.
UE2Error *layOut(UE2FileViewerApp *app, UE2FileViewerSlideshow *show) {
  int32_t W = app->blades.screenWidth, H = app->blades.screenHeight;
  UE2Error *e = UE2Panel_setDimensions(show->showPanel, W, H);
  if (e == nullptr) e = UE2Panel_setDimensions(show->pagePanel, W, H);
  if (e == nullptr) e = UE2Label_setDimensions(show->endLabel, W, EndLabelHeight);
  // Centres the label vertically: on a screen 1080 high it starts at (1080 - 100) / 2 = 490.
  if (e == nullptr) e = UE2Label_setPosition(show->endLabel, 0, (int32_t)((uint32_t)(H - EndLabelHeight) / 2));
  return e;
}

// The page control bound to the document control's document, in the page
// panel.
UE2Error *createPageControl(UE2FileViewerApp *app, UE2FileViewerSlideshow *show) {
  // Without a document control there is nothing to bind to, so callers must have one before they
  // ask for a page control.
  if (app->blades.fileViewer == nullptr) return invalid(app, "UE2FileViewerSlideshow_create no document");
  UE2Page *page = nullptr;
  UE2Error *e = UE2Page_create(app->application, nullptr, 0, 0, 0, &page);
  if (e == nullptr) e = UE2Page_setSynchronous(page, 1);
  if (e == nullptr) e = UE2Page_setDocument(page, (UE2Control *)app->blades.fileViewer);
  if (e == nullptr) e = UE2Panel_addControl(show->pagePanel, (UE2Control *)page);
  if (e != nullptr) {
    UE2Page_destroy(page);
    return e;
  }
  // The show gets the control once each step has succeeded, so a non-null pageControl is bound to
  // the document and sits in the page panel. After a failure it stays null.
  show->pageControl = page;
  return nullptr;
}

// A picture of the page as it is shown now, laid where the page lies; null
// (no transition) when any step fails.
UE2Image *snapshot(UE2FileViewerApp *app, UE2FileViewerSlideshow *show) {
  // Must run before the page control is given its new page, since it copies what the page panel
  // shows at that moment. The caller owns the returned image.
  if (show->pageControl == nullptr) return nullptr;
  int32_t x = 0, y = 0, w = 0, h = 0;
  UE2Bitmap *picture = nullptr;
  UE2Background *background = nullptr;
  UE2Image *image = nullptr;
  UE2Error *e = UE2Page_getPosition(show->pageControl, &x, &y);
  if (e == nullptr) e = UE2Page_getDimensions(show->pageControl, &w, &h);
  // An empty page area has nothing to capture; no error is pending and nothing has been created
  // yet, so returning here leaks nothing.
  if (e == nullptr && (w < 1 || h < 1)) return nullptr;
  if (e == nullptr) e = UE2Panel_getImageSnapshot(show->pagePanel, x, y, w, h, &picture);
  if (e == nullptr) e = UE2Image_create(app->application, nullptr, 0, x, y, &image);
  if (e == nullptr) e = UE2Image_setDimensions(image, w, h);
  if (e == nullptr) e = UE2Background_create(app->application, nullptr, &background);
  if (e == nullptr) e = UE2Background_setImage(background, picture);
  if (e == nullptr) e = UE2Background_setColourAlpha(background, 0);
  if (e == nullptr) e = UE2Image_setBackground(image, background);
  // The background and the bitmap are released on success and on failure alike; the image is what
  // leaves this function.
  UE2Background_destroy(background);
  UE2Bitmap_destroy(picture);
  if (e != nullptr) {
    UE2Error_destroy(e);
    UE2Image_destroy(image);
    return nullptr;
  }
  return image;
}

// A wipe of the direction code.
UE2Error *runWipeTransition(UE2FileViewerApp *app, int code, int duration, UE2Animation **out) {
  // On failure *out may hold an animation that is only partly set up. This helper and the two
  // after it leave it there, and makeTransition destroys it and clears the pointer.
  UE2Error *e = UE2WipeAnimation_create(app->application, "default", out);
  if (e == nullptr) e = UE2WipeAnimation_setType(*out, 0, 0, code);
  if (e == nullptr) e = UE2WipeAnimation_setDuration(*out, duration);
  return e;
}

UE2Error *runDissolveTransition(UE2FileViewerApp *app, int duration, UE2Animation **out) {
  UE2Error *e = UE2DissolveAnimation_create(app->application, "default", out);
  if (e == nullptr) e = UE2DissolveAnimation_setType(*out, 0, 0);
  if (e == nullptr) e = UE2DissolveAnimation_setDuration(*out, duration);
  return e;
}

UE2Error *runFlip(UE2FileViewerApp *app, int code, int duration, UE2Animation **out) {
  UE2Error *e = UE2FlipAnimation_create(app->application, "default", out);
  if (e == nullptr) e = UE2FlipAnimation_setType(*out, 0, 0, code);
  if (e == nullptr) e = UE2FlipAnimation_setDuration(*out, duration);
  return e;
}

// Leaves the show's layers as they were before it: no orientation asked,
// no full screen.
void releaseScreen(UE2FileViewerApp *app) {
  // Both settings are reset even if the first call fails, because errors are reported rather than
  // returned. That also makes it usable when a show fails before it has asked for either.
  UE2Error_report(UE2Application_setRequestedOrientation(app->application, 0));
  UE2Error_report(UE2Application_setFullScreen(app->application, 0));
}

// Takes the show's controls down and frees it.
void teardown(UE2FileViewerApp *app, UE2FileViewerSlideshow *show) {
  // Copes with a show that is only partly built: the record is zeroed when allocated, so steps
  // that were not reached left null pointers.
  if (show->transition != nullptr) {
    UE2Animation *a = show->transition;
    // Cleared before the stop, so that if stopping reports a status, gotoPage_animateCb finds no
    // matching transition and does not destroy the animation a second time.
    show->transition = nullptr;
    UE2Error_report(UE2Animation_stop(a));
    UE2Animation_destroy(a);
  }
  if (show->showPanel != nullptr && app->blades.mainWindow != nullptr)
    UE2Error_report(UE2Panel_removeControl((UE2Panel *)app->blades.mainWindow, (UE2Control *)show->showPanel));
  // The controls go before the panels that hold them, the outer panel last, and then the record
  // itself. Nobody may use show after this.
  UE2Image_destroy(show->outgoingImage);
  UE2Page_destroy(show->pageControl);
  UE2Label_destroy(show->endLabel);
  UE2Panel_destroy(show->pagePanel);
  UE2Panel_destroy(show->showPanel);
  Pal_Mem_free(show);
}

// The next (or previous) page with its transition.
UE2Error *move(UE2FileViewerApp *app, UE2FileViewerSlideshow *show, int target) {
  // target is one of the Next and Previous markers, not a page number. The show may be gone when
  // this returns, because Next on the end screen destroys it.
  int type = 0, duration = 500, direction = 0;
  // A declaration that cannot be read moves on with the plain transition.
  UE2Error_report(getTransitionToNextPage(app, show, &type, &duration, &direction, target));
  return UE2FileViewerSlideshow_gotoPage(app, show, type, duration, direction, target);
}

// Pairs with a successful suspendRedraw. The earlier error wins: a failure to resume is returned
// when e is null and dropped otherwise.
UE2Error *resumeAfter(UE2FileViewerApp *app, UE2Error *e) {
  UE2Error *r = UE2Application_resumeRedraw(app->application);
  if (e == nullptr) return r;
  UE2Error_destroy(r);
  return e;
}

} // namespace fvshow

using namespace fvshow;

// Each part falls back on its own, so a declaration with just a type still gets 500 as its
// duration. The direction is worked out last because its meaning depends on the type. For example
// type "push", speed "slow" and direction "ru" give 8, 1000 and 0x5003.
void UE2FileViewerSlideshow_readTransition(const char *declaration, int *type, int *duration, int *direction) {
  *type = 1, *duration = 500, *direction = 0;
  if (declaration == nullptr || declaration[0] == 0) return;
  char *name = UE2Css_getPropValue(declaration, "type");
  char *speed = UE2Css_getPropValue(declaration, "speed");
  char *way = UE2Css_getPropValue(declaration, "direction");
  *type = lookup(Types, COUNT(Types), name, 1);
  *duration = lookup(Speeds, COUNT(Speeds), speed, 500);
  *direction = directionOf(*type, way);
  UE2Mem_free(name);
  UE2Mem_free(speed);
  UE2Mem_free(way);
}

// On success the caller owns *out and must hide the live page before starting when *hidePage is 1.
// On failure after the parameter check *out is null. Moving backward takes the same flip whatever
// the declared type, keeps the duration and leaves *hidePage 0.
UE2Error *UE2FileViewerSlideshow_makeTransition(UE2FileViewerApp *app, int type, int duration, int direction,
                                                int backward, UE2Animation **out, int *hidePage) {
  if (app == nullptr || out == nullptr || hidePage == nullptr)
    return invalid(app, "UE2FileViewerSlideshow_makeTransition invalid params");
  *out = nullptr;
  *hidePage = 0;
  UE2Error *e = nullptr;
  if (backward) {
    e = runFlip(app, BackwardFlip, duration, out);
  } else {
    switch (type) {
    case 2: case 10: case 11: case 12:
      *hidePage = 1;
      e = UE2BlindsAnimation_create(app->application, "default", out);
      if (e == nullptr) e = UE2BlindsAnimation_setNumBlinds(*out, 8);
      if (e == nullptr) e = UE2BlindsAnimation_setType(*out, 0, 0, direction);
      if (e == nullptr) e = UE2BlindsAnimation_setDuration(*out, duration);
      break;
    case 3:
      *hidePage = 1;
      e = UE2CoverAnimation_create(app->application, "default", out);
      if (e == nullptr) e = UE2CoverAnimation_setType(*out, 0, 0, direction);
      if (e == nullptr) e = UE2CoverAnimation_setDuration(*out, duration);
      break;
    // These types differ just in the wipe code that directionOf picked for them.
    case 5: case 7: case 9: case 17: case 18: case 19: case 20: case 21: case 22:
      *hidePage = 1;
      e = runWipeTransition(app, direction, duration, out);
      break;
    case 8:
      e = UE2DisplaceAnimation_create(app->application, nullptr, out);
      if (e == nullptr) e = UE2DisplaceAnimation_setType(*out, 1, 24, direction);
      if (e == nullptr) e = UE2DisplaceAnimation_setDuration(*out, duration);
      break;
    case 14: e = runFlip(app, ZoomFlip, duration, out); break;
    case 15: e = runWipeTransition(app, PlusWipe, duration, out); break;
    // Cut is a dissolve of length 75 and ignores the declared speed; the plain transition below is
    // likewise fixed at 500. Types without a case, such as fade, dissolve with the duration given.
    case 23: e = runDissolveTransition(app, 75, out); break;
    case 1: e = runDissolveTransition(app, 500, out); break;
    default: e = runDissolveTransition(app, duration, out); break;
    }
  }
  // The new page is drawn for the first time as the transition captures
  // it, which may take longer than the whole transition: its clock waits
  // for that first frame, so the move never shows as a cut.
  if (e == nullptr) e = UE2FluxAnimation_setWaitForFirstFrame(*out, 1);
  if (e != nullptr) {
    UE2Animation_destroy(*out);
    *out = nullptr;
  }
  return e;
}

UE2Error *UE2FileViewerSlideshow_create(UE2FileViewerApp *app, UE2FileViewerSlideshow **slot) {
  if (app == nullptr || slot == nullptr || app->application == nullptr || app->blades.mainWindow == nullptr)
    return invalid(app, "UE2FileViewerSlideshow_create invalid params");
  // *slot must be null or a live show on entry. A second start changes nothing and reports
  // success.
  if (*slot != nullptr) return nullptr; // a show runs already
  UE2Error *e = UE2Application_suspendRedraw(app->application);
  if (e != nullptr) return e;
  // Zeroed memory matters here: teardown tells which parts exist by their pointers.
  UE2FileViewerSlideshow *show = (UE2FileViewerSlideshow *)Pal_Mem_calloc(1, sizeof *show);
  if (show == nullptr) return resumeAfter(app, UE2Error_createOutOfMemory(app->client));
  // 0 would already mean that the first page is on show.
  show->shownPage = -1;
  e = UE2Panel_create(app->application, "panel.slideshowPanel", 0, 0, 0, &show->showPanel);
  if (e == nullptr) e = UE2Panel_addControl((UE2Panel *)app->blades.mainWindow, (UE2Control *)show->showPanel);
  if (e == nullptr) e = UE2Panel_positionBelow(show->showPanel, nullptr);
  if (e == nullptr) e = UE2Panel_create(app->application, nullptr, 0, 0, 0, &show->pagePanel);
  if (e == nullptr) e = UE2Panel_setBackgroundProperties(show->pagePanel, 2, 0, 0);
  if (e == nullptr) e = UE2Panel_addControl(show->showPanel, (UE2Control *)show->pagePanel);
  // The page panel is cached where the GPU rendering property reads 0, its default when unset;
  // without an engine context the setting is left alone.
  if (e == nullptr && app->engineContext != nullptr &&
      Pal_Properties_getInt(app->engineContext, app->engineContext->properties, "Quarel_gpuRendering", 0) == 0)
    e = UE2Panel_setCaching(show->pagePanel, 2);
  // A document whose pages are not known yet starts without a page control;
  // UE2FileViewerSlideshow_updateNumberOfPages makes it once there are some.
  if (e == nullptr && app->pageCount > 0) e = createPageControl(app, show);
  if (e == nullptr) e = UE2Label_create(app->application, "label.slideshowLabel", 0, 0, 0, &show->endLabel);
  if (e == nullptr) e = UE2Panel_addControl(show->showPanel, (UE2Control *)show->endLabel);
  if (e == nullptr) e = layOut(app, show);
  if (e == nullptr) e = UE2Label_setAlpha(show->endLabel, 0);
  if (e == nullptr) {
    // Without its string the end screen is plain: the show goes on.
    char *text = nullptr;
    UE2Error_report(UE2Application_getResourceString(app->application, 66, &text));
    if (text != nullptr) e = UE2Label_setText(show->endLabel, text);
    UE2Mem_free(text);
  }
  // 44 is 4 + 8 + 32, the three kinds onMouseCb acts on. The handlers are given app rather than
  // the show, so they look the show up afresh and do nothing once it has ended.
  if (e == nullptr) e = UE2Panel_setOnMouseHandler(show->showPanel, onMouseCb, app, 44);
  if (e == nullptr) e = UE2Panel_setOnGestureHandler(show->showPanel, onGestureCb, app);
  if (e == nullptr) {
    UE2FileViewerApp_cancelSelection(app);
    // Remembered now because it decides, when the show ends, whether the view closes as well.
    show->fromDashboard = app->dashboard != nullptr;
    // The record holds the show from here, so that the first page's move
    // (which ends nothing) sees it.
    *slot = show;
    // Type 0 brings up the first page without a transition, as there is no earlier page to move
    // from.
    if (app->pageCount > 0) e = UE2FileViewerSlideshow_gotoPage(app, show, 0, 500, 0, 0);
  }
  if (e == nullptr) e = UE2Application_setRequestedOrientation(app->application, 1);
  if (e == nullptr) e = UE2Application_setFullScreen(app->application, 1);
  if (e != nullptr) {
    // The slot is emptied before the teardown, so callbacks cannot reach a show that is being
    // freed.
    if (*slot == show) *slot = nullptr;
    teardown(app, show);
    releaseScreen(app);
    return resumeAfter(app, e);
  }
  // Stamped once every step has succeeded; a failed start leaves the old value.
  app->presentTime = Pal_time(nullptr);
  return resumeAfter(app, nullptr);
}

// Ends the show and returns to the view, or on to the dashboard if the show was started from
// there. With endedBySystem set the view stays open in either case. An empty slot is not an error,
// so ending twice does no harm.
UE2Error *UE2FileViewerSlideshow_destroy(UE2FileViewerApp *app, UE2FileViewerSlideshow **slot, int endedBySystem) {
  if (app == nullptr || slot == nullptr) return invalid(app, "UE2FileViewerSlideshow_destroy invalid params");
  UE2FileViewerSlideshow *show = *slot;
  if (show == nullptr) return nullptr;
  // Out of reach before anything else runs: closing the view reports pages.
  *slot = nullptr;
  UE2Error *e = nullptr;
  if (!endedBySystem && show->fromDashboard) {
    // Set before the call so that it is already in place while the view closes. An error from
    // closing does not stop the teardown; it is returned at the end.
    app->returnToDashboard = 1;
    e = UE2FileViewerApp_closeView(app);
  }
  UE2Error_report(UE2Application_suspendRedraw(app->application));
  teardown(app, show);
  releaseScreen(app);
  return resumeAfter(app, e);
}

// Reads the declaration of the page being moved to, also when going back. It understands the Next
// and Previous markers; a target that does not move from the shown page leaves type 0. If the
// declaration cannot be fetched, type becomes 1 and the error is returned as well, so the outputs
// remain usable.
UE2Error *getTransitionToNextPage(UE2FileViewerApp *app, UE2FileViewerSlideshow *show, int *type, int *duration,
                                  int *direction, int target) {
  if (app == nullptr || show == nullptr || type == nullptr || duration == nullptr || direction == nullptr)
    return invalid(app, "getTransitionToNextPage invalid params");
  *type = 0, *duration = 500, *direction = 0;
  int prev = show->shownPage, t = prev;
  if (target == UE2FileViewerSlideshow_Previous && prev > 0) t = prev - 1;
  if (target == UE2FileViewerSlideshow_Next && prev < app->pageCount) t = prev + 1;
  // With 5 pages and page 4 shown, Next gives t = 5, the end screen, which has no declaration, so
  // type stays 0.
  if (t == prev || t >= app->pageCount || t < 0) return nullptr;
  char *declaration = nullptr;
  UE2Error *e = app->blades.fileViewer != nullptr ? UE2FileViewer_getPageTransition(app->blades.fileViewer, t, &declaration)
                                           : nullptr;
  if (e != nullptr) {
    *type = 1;
    return e;
  }
  UE2FileViewerSlideshow_readTransition(declaration, type, duration, direction);
  // The declaration is freed with Pal_Mem_free, unlike the property values taken from it, which go
  // to UE2Mem_free.
  Pal_Mem_free(declaration);
  return nullptr;
}

// Shows a page or the end screen; target is a page number, app->pageCount for the end screen, or
// Next or Previous. The show may be destroyed on return, so callers must not touch it afterwards
// if they passed Next.
UE2Error *UE2FileViewerSlideshow_gotoPage(UE2FileViewerApp *app, UE2FileViewerSlideshow *show, int type,
                                          int duration, int direction, int target) {
  if (app == nullptr || show == nullptr) return invalid(app, "UE2FileViewerSlideshow_gotoPage invalid params");
  // While a transition is under way a request is dropped, not queued, and counts as success.
  // transitionPending covers the stretch where the old picture is already taken but the animation
  // is not yet recorded.
  if (show->transition != nullptr || show->transitionPending) return nullptr;
  // The page count doubles as the number of the end screen: with 5 pages, 0 to 4 are pages and 5
  // is the end.
  int pages = app->pageCount, prev = show->shownPage;
  if (target == UE2FileViewerSlideshow_Previous && prev >= 1) target = prev - 1;
  else if (target == UE2FileViewerSlideshow_Next && prev < pages) target = prev + 1;
  // Comes before redraw is suspended, because the destroy does its own suspend and resume.
  if (target == UE2FileViewerSlideshow_Next && prev >= pages) {
    // Moving on from the end screen ends the show.
    return UE2FileViewerSlideshow_destroy(app, &app->slideshow, 0);
  }
  UE2Error *e = UE2Application_suspendRedraw(app->application);
  if (e != nullptr) return e;
  if (target >= 0 && target < pages && show->pageControl != nullptr) {
    // No picture is taken when redrawing the same page or coming back from the end screen, so
    // those changes are immediate. A failed snapshot has the same effect.
    if (type != 0 && target != prev && prev != pages) {
      show->outgoingImage = snapshot(app, show);
      if (show->outgoingImage != nullptr) show->transitionPending = 1;
    }
    int32_t w = 0, h = 0;
    e = UE2Page_setVisible(show->pageControl, 1);
    if (e == nullptr) e = UE2Label_setAlpha(show->endLabel, 0);
    if (e == nullptr) e = UE2Page_setPage(show->pageControl, target);
    // Fitted into the screen, the control takes the page's fitted size.
    if (e == nullptr) e = UE2Page_fitTo(show->pageControl, app->blades.screenWidth, app->blades.screenHeight);
    // Read after the fit, since the size depends on the page just set. A page 1440 wide on a
    // screen 1920 wide is placed at x = 240.
    if (e == nullptr) e = UE2Page_getDimensions(show->pageControl, &w, &h);
    if (e == nullptr)
      e = UE2Page_setPosition(show->pageControl, (int32_t)((uint32_t)(app->blades.screenWidth - w) / 2),
                              (int32_t)((uint32_t)(app->blades.screenHeight - h) / 2));
    if (e == nullptr && show->outgoingImage != nullptr)
      e = UE2Panel_addControl(show->showPanel, (UE2Control *)show->outgoingImage);
    // Recorded after each step above has succeeded; otherwise the show still counts as being on
    // the previous page, and the recovery below relies on that.
    if (e == nullptr) show->shownPage = target;
  } else if (target == pages) {
    show->shownPage = pages;
    if (show->pageControl != nullptr) e = UE2Page_setVisible(show->pageControl, 0);
    if (e == nullptr) e = UE2Label_setAlpha(show->endLabel, 255);
  }
  // A picture here was taken by this same call: the check at the top keeps out calls made while an
  // earlier one is in use. Its presence is what decides whether a transition runs.
  if (show->outgoingImage != nullptr) {
    UE2Animation *animation = nullptr;
    int hidePage = 0;
    if (e == nullptr) {
      if (type == 1) direction = 0x4008, duration = 500;
      if (type == 14) direction = 0x4008;
      // Going back is judged by page number: from page 4 to page 3 is backward and gets the flip.
      e = UE2FileViewerSlideshow_makeTransition(app, type, duration, direction, target < prev, &animation, &hidePage);
    }
    // The hidden page is made visible again by gotoPage_animateCb or by the failure path below.
    if (e == nullptr && hidePage) e = UE2Page_setVisible(show->pageControl, 0);
    if (e == nullptr) e = UE2FluxAnimation_setIncoming(animation, (UE2Control *)show->pageControl);
    if (e == nullptr) e = UE2FluxAnimation_setOutgoing(animation, (UE2Control *)show->outgoingImage);
    if (e == nullptr) {
      // Recorded before the start because the callback ignores an animation that is not the show's
      // current one.
      show->transition = animation;
      e = UE2Animation_start(animation, gotoPage_animateCb, app);
    }
    if (e != nullptr) {
      // No transition after all: the page shows at once.
      show->transition = nullptr;
      UE2Animation_destroy(animation);
      show->transitionPending = 0;
      UE2Error_report(UE2Panel_removeControl(show->showPanel, (UE2Control *)show->outgoingImage));
      UE2Image_destroy(show->outgoingImage);
      show->outgoingImage = nullptr;
      // The page may have been hidden for the transition, so it is shown again if it was really
      // reached.
      if (show->pageControl != nullptr && show->shownPage == target)
        UE2Error_report(UE2Page_setVisible(show->pageControl, 1));
    }
  }
  return resumeAfter(app, e);
}

// Finishes a transition on status 2 or 3 and ignores other values. Clearing both transition and
// transitionPending is what lets gotoPage accept the next move.
void gotoPage_animateCb(uintptr_t, uintptr_t animation, uintptr_t status, void *data) {
  UE2FileViewerApp *app = recordOf(data);
  if (app == nullptr || (status != 2 && status != 3)) return;
  UE2FileViewerSlideshow *show = app->slideshow;
  // A report can arrive after the show has ended or for an animation it no longer holds; comparing
  // the handles keeps it from releasing the wrong one.
  if (show == nullptr || show->transition == nullptr || (uintptr_t)show->transition != animation) return;
  UE2Animation_destroy(show->transition);
  show->transition = nullptr;
  show->transitionPending = 0;
  if (show->outgoingImage != nullptr) {
    UE2Error_report(UE2Panel_removeControl(show->showPanel, (UE2Control *)show->outgoingImage));
    UE2Image_destroy(show->outgoingImage);
    show->outgoingImage = nullptr;
  }
  // The page stays on show whatever the transition left visible.
  if (show->pageControl != nullptr && show->shownPage >= 0 && show->shownPage < app->pageCount)
    UE2Error_report(UE2Page_setVisible(show->pageControl, 1));
}

// Gesture 2 moves on and 3 moves back; others just cancel a pending tap.
void onGestureCb(uintptr_t, uintptr_t, uintptr_t gesture, uintptr_t, void *data) {
  UE2FileViewerApp *app = recordOf(data);
  if (app == nullptr || app->slideshow == nullptr) return;
  // A swipe also contains a press and a release; disarming keeps the release from moving one more
  // page. It is done before the move, which may free the show.
  app->slideshow->tapArmed = 0;
  if (gesture == 2)
    UE2Error_report(move(app, app->slideshow, UE2FileViewerSlideshow_Next));
  else if (gesture == 3)
    UE2Error_report(move(app, app->slideshow, UE2FileViewerSlideshow_Previous));
}

void onMouseCb(uintptr_t, uintptr_t, uintptr_t kind, uintptr_t, void *data) {
  UE2FileViewerApp *app = recordOf(data);
  if (app == nullptr || app->slideshow == nullptr) return;
  UE2FileViewerSlideshow *show = app->slideshow;
  // A tap is kind 4 followed by kind 8 with no gesture between them. Kind 32 ends the show from
  // any page.
  if (kind == 4) {
    show->tapArmed = 1;
  } else if (kind == 8 && show->tapArmed) {
    // Written before either call below, since both can free the show.
    show->tapArmed = 0;
    if (show->shownPage == app->pageCount)
      UE2Error_report(UE2FileViewerSlideshow_destroy(app, &app->slideshow, 0));
    else
      UE2Error_report(move(app, show, UE2FileViewerSlideshow_Next));
  } else if (kind == 32) {
    UE2Error_report(UE2FileViewerSlideshow_destroy(app, &app->slideshow, 0));
  }
}

UE2Error *UE2FileViewerSlideshow_resize(UE2FileViewerApp *app, UE2FileViewerSlideshow *show) {
  if (app == nullptr || show == nullptr || show->showPanel == nullptr || show->pagePanel == nullptr ||
      show->endLabel == nullptr)
    return nullptr;
  UE2Error *e = UE2Application_suspendRedraw(app->application);
  if (e != nullptr) return e;
  e = layOut(app, show);
  // Going to the page already shown, with type 0, fits and centres it again for the new screen
  // size; on the end screen it just shows the label again.
  if (e == nullptr) e = UE2FileViewerSlideshow_gotoPage(app, show, 0, 500, 0, show->shownPage);
  return resumeAfter(app, e);
}

UE2Error *UE2FileViewerSlideshow_updateNumberOfPages(UE2FileViewerApp *app) {
  if (app == nullptr || app->slideshow == nullptr) return nullptr;
  UE2FileViewerSlideshow *show = app->slideshow;
  UE2Error *e = nullptr;
  if (show->pageControl == nullptr && app->pageCount > 0) e = createPageControl(app, show);
  // Before the first page this shows page 0.
  if (e == nullptr) e = UE2FileViewerSlideshow_gotoPage(app, show, 0, 500, 0, show->shownPage);
  return e;
}

UE2Error *UE2FileViewerApp_startSlideshow(UE2FileViewerApp *app) {
  if (app == nullptr) return invalid(app, "UE2FileViewerApp_startSlideshow invalid params");
  // The show lives in app->slideshow, the place the input and animation callbacks look for it.
  return UE2FileViewerSlideshow_create(app, &app->slideshow);
}
