// The document information view's choreographies: the show that brings its
// parts in, the hide that sends them away before the document closes, the
// transition in which the page thumbnails grow into the document view, and
// the switch between the preview and the calendar face. Each is one
// composite, its stages in sequence, held in its member until its end
// callback.
#include "app/blades/widgets/background_panel.h"
#include "app/explorer/docinfo/docinfo_anim.h"
#include "app/explorer/docinfo/docinfo_calendar.h"
#include "app/explorer/docinfo/docinfo_preview.h"
#include "app/explorer/docinfo/docinfo_util.h"
#include "app/explorer/docinfo/docinfo_view.h"
#include "app/explorer/docinfo/page_indicator.h"
#include "app/explorer/explorer_host.h"
#include "app/explorer/screen/breadcrumb.h"
#include "app/explorer/screen/explorer_screen.h"
#include "ui/ue2/animation/anim_helper.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

// Null stands for both a missing application and a failed lookup, so callers test the result
// before they touch the record.
ExplorerHost *recordOf(UE2Application *application) {
  return application != nullptr ? Explorer_hostOf(application) : nullptr;
}

// A snapshot of the screen taken when an animation is built or a gesture handled. It isn't kept,
// so a later resize is picked up by the next call.
struct Screen {
  int32_t W, H;
  bool tablet, portrait;
};
// Without a record the size is 0 by 0, and both flags are false. The portrait test is strict: 600
// by 1024 is portrait, while 1024 by 600 and a square screen count as landscape.
Screen screenOf(DocumentInfoView *view) {
  ExplorerHost *record = recordOf(view->application);
  Screen s{};
  s.W = record != nullptr ? record->blades->screenWidth : 0;
  s.H = record != nullptr ? record->blades->screenHeight : 0;
  s.tablet = record != nullptr && ExplorerHost_useTablet(record);
  s.portrait = s.W < s.H;
  return s;
}

// The indexes used below are 0 for the whole preview face, 1 for the page strip, 2 for the
// metadata, 3 for the location and 4 for the blank page. A failed lookup is reported here instead
// of returned, and the caller gets whatever c holds, null when nothing was set. slide and fade
// skip a null control, so a missing part drops out of its stage without stopping the rest.
UE2Control *part(DocumentInfoView *view, int32_t index) {
  UE2Control *c = nullptr;
  if (view->preview != nullptr) UE2Error_report(DocumentInfoView_Preview_getControl(view->preview, index, &c));
  return c;
}

// Same contract as part: the error is reported here, and a null result makes slide and fade do
// nothing for the bar.
UE2Control *actionControl(DocumentInfoView *view) {
  UE2Control *c = nullptr;
  UE2Error_report(DocumentInfoView_Action_getControl(view->actionBar, &c));
  return c;
}

// A slide of control of kind, over ms, joined into *composite.
UE2Error *slide(DocumentInfoView *view, UE2Control *control, int32_t kind, uint32_t ms, int32_t transition,
                UE2Animation **composite, int32_t *endX = nullptr, int32_t *endY = nullptr) {
  // A missing control counts as success. *composite, *endX and *endY are left untouched, so
  // callers must initialise the end values themselves.
  if (control == nullptr) return nullptr;
  Screen s = screenOf(view);
  int32_t sx = 0, sy = 0, ex = 0, ey = 0;
  UE2Error *e = calcSlideAnimationPosition(control, kind, s.W, s.H, &sx, &sy, &ex, &ey);
  if (e == nullptr) e = addSlideAnimation(view->application, control, sx, sy, ex, ey, ms, transition, composite);
  // The end position is handed out even when a step above failed, so check the returned error
  // before using it.
  if (endX != nullptr) *endX = ex;
  if (endY != nullptr) *endY = ey;
  return e;
}

// in is 1 to fade in and 0 to fade out. Joining the fade to the same composite as a slide makes
// the two run in one stage, and a null control is skipped without an error.
UE2Error *fade(DocumentInfoView *view, UE2Control *control, int in, uint32_t ms, UE2Animation **composite) {
  return control != nullptr ? addFadeAnimation(view->application, control, in, ms, composite) : nullptr;
}

// Joins the stages (taking them over) into one sequence, starts it with
// handler and leaves it in *member.
UE2Error *play(DocumentInfoView *view, UE2Animation **stages, int count, UE2Animation_Handler handler,
               UE2Animation **member) {
  // The caller has already released *member. It is filled again only after a successful start, so
  // a failure leaves no animation in the view.
  UE2Animation *sequence = nullptr;
  UE2Error *e = DocInfo_sequence(stages, count, &sequence);
  // When every control was missing there is nothing to run and no end event would come. Raising an
  // error tells the caller, who would otherwise wait for an end callback such as the one that
  // closes the document.
  if (e == nullptr && sequence == nullptr) e = DocInfo_error(view->application, "nothing to animate");
  if (e == nullptr) e = UE2Animation_start(sequence, handler, view);
  if (e != nullptr) {
    UE2Animation_destroy(sequence);
    return e;
  }
  *member = sequence;
  return nullptr;
}

// Runs after a successful play as well as after a failure. It therefore depends on
// DocInfo_sequence clearing the slots it took over; what is left are stages that an earlier error
// kept from being joined.
void destroyStages(UE2Animation **stages, int count) {
  for (int i = 0; i < count; i++) UE2Animation_destroy(stages[i]);
}

// Whether animation is still the one member holds (a later start or a
// destroy has not replaced it).
bool current(UE2Animation *member, uintptr_t animation) {
  // A plain pointer comparison. The null test comes first so that an empty member doesn't match an
  // animation value of 0.
  return member != nullptr && (uintptr_t)member == animation;
}

} // namespace

// Builds three stages and plays them one after the other. A and B take 300 ms each, so the bar's
// 200 ms slide starts about 600 ms in, followed by its bounce. The first error skips the remaining
// steps, and destroyStages then clears whatever was built.
UE2Error *DocumentInfoView_show(DocumentInfoView *view) {
  if (view == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_show invalid params");
  // Drops a show that is still running, so its late end event no longer matches the member and is
  // ignored.
  UE2Animation_release(&view->showAnimation);
  Screen s = screenOf(view);
  UE2Animation *stages[3] = {};
  UE2Error *e = nullptr;
  // A: the location fades in; the blank page comes in from the right.
  UE2Control *location = part(view, 3), *blank = part(view, 4), *metadata = part(view, 2);
  e = fade(view, location, 1, 300, &stages[0]);
  if (e == nullptr && location != nullptr) e = UE2Control_setVisible(location, 1);
  // Goes into the same stage as the location's fade, so both run together.
  if (e == nullptr) e = slide(view, blank, DocInfoSlide_InRight, 300, 4, &stages[0]);
  if (e == nullptr && blank != nullptr) e = UE2Control_setVisible(blank, 1);
  // B: the metadata comes in from half the screen, fading in.
  if (e == nullptr && metadata != nullptr) {
    int32_t sx = 0, sy = 0, ex = 0, ey = 0;
    int32_t kind = s.tablet ? DocInfoSlide_InBottom : DocInfoSlide_InRight;
    e = calcSlideAnimationPosition(metadata, kind, s.W, s.H, &sx, &sy, &ex, &ey);
    // Only the start along the direction of travel is replaced; the end stays at the laid-out
    // place. On a tablet 800 high the panel starts at y 400, on a phone 480 wide at x 240, which
    // gives a shorter slide than one from the screen edge.
    if (s.tablet) sy = s.H / 2;
    else sx = s.W / 2;
    if (e == nullptr) e = addSlideAnimation(view->application, metadata, sx, sy, ex, ey, 300, 0, &stages[1]);
    if (e == nullptr) e = fade(view, metadata, 1, 300, &stages[1]);
    if (e == nullptr) e = UE2Control_setVisible(metadata, 1);
  }
  // C: the action bar slides in, then bounces.
  UE2Control *bar = actionControl(view);
  // The bar enters from the bottom on tablets and in portrait, and from the right on a phone in
  // landscape. The hide and the transition use the same test, so it leaves by the side it came
  // from.
  bool fromBottom = s.tablet || s.portrait;
  int32_t restX = 0, restY = 0;
  if (e == nullptr)
    e = slide(view, bar, fromBottom ? DocInfoSlide_InBottom : DocInfoSlide_InRight, 200, 4, &stages[2], &restX, &restY);
  // A fade of 0 ms brings the bar to its faded-in state without a gradual change. This matters
  // after an animation that left it transparent.
  if (e == nullptr) e = fade(view, bar, 1, 0, &stages[2]);
  if (e == nullptr) e = DocumentInfoView_Action_setVisible(view->actionBar, 1);
  // The bounce is appended behind the slide and works around the slide's end position, which is
  // why restX and restY were collected above. Its direction follows the side the bar came from.
  if (e == nullptr && bar != nullptr)
    e = appendBounceAnimation(view->application, bar, restX, restY, fromBottom ? DocInfoBounce_Up : DocInfoBounce_Left,
                              &stages[2]);
  // The breadcrumb runs its own animation outside this sequence, so the show's end callback
  // doesn't wait for it.
  if (e == nullptr && view->breadCrumb != nullptr) e = BreadCrumb_animate(view->breadCrumb, BreadCrumb_Show);
  if (e == nullptr) e = play(view, stages, 3, DocumentInfoView_animShowCallback, &view->showAnimation);
  destroyStages(stages, 3);
  return e;
}

// Events other than 2 and 3 are ignored, as is the end of a show that has since been replaced. The
// member is released first, then the whole preview and the bar are made visible, including parts
// that the stages didn't show themselves.
void DocumentInfoView_animShowCallback(uintptr_t, uintptr_t animation, uintptr_t event, void *data) {
  DocumentInfoView *view = (DocumentInfoView *)data;
  if (view == nullptr || (event != 2 && event != 3) || !current(view->showAnimation, animation)) return;
  UE2Animation_release(&view->showAnimation);
  UE2Error *e = view->preview != nullptr ? DocumentInfoView_Preview_setVisible(view->preview, 1) : nullptr;
  if (e == nullptr) e = DocumentInfoView_Action_setVisible(view->actionBar, 1);
  UE2Error_report(e);
}

namespace {
void hidden(DocumentInfoView *view);
} // namespace

// Normally the call returns while the parts are still sliding out, and the document closes later
// from the end callback. The view holds one callback and its userData, so a second hide replaces
// those of the first.
UE2Error *DocumentInfoView_hideAndClose(DocumentInfoView *view, DocumentInfoView_Callback callback, void *userData) {
  if (view == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_hideAndClose invalid params");
  UE2Animation_release(&view->hideAnimation);
  // A hide asked while the view goes over into the document view (or
  // waits to, for its page) takes that opening's place, at once: the
  // listing is back for the next choice.
  if (view->transitionAnimation != nullptr || view->pendingPage != 0) {
    // The release comes before hidden so that the transition's end callback can't go on to destroy
    // the view and show the document that is being closed.
    UE2Animation_release(&view->transitionAnimation);
    view->pendingPage = 0;
    view->hideCallback = callback;
    view->hideUserData = userData;
    // Here the callback runs before this function returns, unlike the animated path. Callers must
    // have their own state ready before they call.
    hidden(view);
    return nullptr;
  }
  Screen s = screenOf(view);
  UE2Animation *stages[3] = {};
  UE2Error *e = nullptr;
  int32_t barOut = s.tablet || s.portrait ? DocInfoSlide_OutBottom : DocInfoSlide_OutRight;
  e = slide(view, actionControl(view), barOut, 200, 4, &stages[0]);
  UE2Control *strip = part(view, 1), *blank = part(view, 4), *location = part(view, 3), *metadata = part(view, 2);
  if (e == nullptr) e = slide(view, strip, DocInfoSlide_OutRight, 300, 0, &stages[1]);
  if (e == nullptr) e = fade(view, strip, 0, 300, &stages[1]);
  if (e == nullptr && blank != nullptr) {
    // The blank page goes too unless it is already out of sight.
    int32_t shown = 0;
    uint8_t alpha = 0;
    e = UE2Control_getVisible(blank, &shown);
    if (e == nullptr) e = UE2Control_getAlpha(blank, &alpha);
    // Either condition alone is enough to skip the page: a control that is visible but has alpha 0
    // gets no slide, and neither does a hidden one with full alpha.
    if (e == nullptr && shown && alpha > 0) {
      e = slide(view, blank, DocInfoSlide_OutRight, 300, 0, &stages[1]);
      if (e == nullptr) e = fade(view, blank, 0, 300, &stages[1]);
    }
  }
  if (e == nullptr) e = fade(view, location, 0, 300, &stages[1]);
  if (e == nullptr && metadata != nullptr) {
    int32_t sx = 0, sy = 0, ex = 0, ey = 0;
    int32_t kind = s.tablet ? DocInfoSlide_OutBottom : DocInfoSlide_OutRight;
    e = calcSlideAnimationPosition(metadata, kind, s.W, s.H, &sx, &sy, &ex, &ey);
    if (s.tablet) ex = ex / 2;
    else ey = ey / 2;
    if (e == nullptr) e = addSlideAnimation(view->application, metadata, sx, sy, ex, ey, 300, 0, &stages[2]);
    if (e == nullptr) e = fade(view, metadata, 0, 300, &stages[2]);
  }
  if (e == nullptr) {
    // Stored before the start because the end handler passes on nothing but the view, and hidden
    // reads both from there.
    view->hideCallback = callback;
    view->hideUserData = userData;
    e = play(view, stages, 3, DocumentInfoView_animHideCallback, &view->hideAnimation);
  }
  destroyStages(stages, 3);
  if (e != nullptr) return e;
  // The hide is already running at this point, so a failure here is reported and not returned as a
  // failed hide.
  if (view->breadCrumb != nullptr) UE2Error_report(BreadCrumb_resize(view->breadCrumb, s.W, s.H));
  return nullptr;
}

// Releases the finished animation before calling hidden, so the view no longer holds a running
// hide when the document closes and outside code is called.
void DocumentInfoView_animHideCallback(uintptr_t, uintptr_t animation, uintptr_t event, void *data) {
  DocumentInfoView *view = (DocumentInfoView *)data;
  if (view == nullptr || (event != 2 && event != 3) || !current(view->hideAnimation, animation)) return;
  UE2Animation_release(&view->hideAnimation);
  hidden(view);
}

namespace {

// The view has gone: the application closes it and shows what it covered.
void hidden(DocumentInfoView *view) {
  ExplorerHost *record = recordOf(view->application);
  if (record != nullptr) {
    record->adjustBusyPosition(record, 0);
    record->resizeBusy(record);
    UE2Error_report(record->closeView(record));
  }
  if (view->hideCallback != nullptr) view->hideCallback(view->hideUserData);
}

} // namespace

// The bars leave first, then the location and metadata, and last the page thumbnails grow inside
// pagesPanel. The view must stay alive until the end callback, which destroys it.
UE2Error *transitionToDocumentView(DocumentInfoView *view) {
  if (view == nullptr) return DocInfo_error(nullptr, "transitionToDocumentView invalid params");
  UE2Animation_release(&view->transitionAnimation);
  Screen s = screenOf(view);
  UE2Animation *stages[3] = {};
  UE2Error *e = nullptr;
  UE2Control *crumb = nullptr;
  if (view->breadCrumb != nullptr) e = BreadCrumb_getControl(view->breadCrumb, &crumb);
  if (e == nullptr) e = slide(view, crumb, DocInfoSlide_OutTop, 200, 4, &stages[0]);
  int32_t barOut = s.tablet || s.portrait ? DocInfoSlide_OutBottom : DocInfoSlide_OutRight;
  if (e == nullptr) e = slide(view, actionControl(view), barOut, 200, 4, &stages[0]);
  UE2Control *location = part(view, 3), *metadata = part(view, 2);
  if (e == nullptr) e = slide(view, location, DocInfoSlide_OutTop, 300, 0, &stages[1]);
  if (e == nullptr) e = fade(view, location, 0, 300, &stages[1]);
  if (e == nullptr) e = slide(view, metadata, s.tablet ? DocInfoSlide_OutTop : DocInfoSlide_OutLeft, 300, 0, &stages[1]);
  if (e == nullptr) e = fade(view, metadata, 0, 300, &stages[1]);
  if (e == nullptr && view->preview != nullptr)
    e = DocumentInfoView_Preview_createPagesAnimation(view->preview, view->pagesPanel, 300, &stages[2]);
  ExplorerHost *record = recordOf(view->application);
  // The record holds pointers to the application's own variables, hence the double dereference: it
  // reads the panel as it is now. The top bar is moved to x 0 with its y kept, ready for the
  // document view.
  if (e == nullptr && record != nullptr && *record->topBarPanel != nullptr) {
    int32_t x = 0, y = 0;
    e = UE2Panel_getPosition(*record->topBarPanel, &x, &y);
    if (e == nullptr) e = UE2Panel_setPosition(*record->topBarPanel, 0, y);
    // Called only while the bar is marked as not shown, because toggling a bar that is already up
    // could take it away again.
    if (e == nullptr && !*record->topBarShown) e = record->toggleTopBar(record, 0);
  }
  if (e == nullptr) e = play(view, stages, 3, animTransitionToDocumentViewCallback, &view->transitionAnimation);
  destroyStages(stages, 3);
  return e;
}

// Hands the screen over to the document view and then destroys this view. Most steps report their
// errors and carry on, so one failure doesn't leave the handover half done. Without a record it
// stops after releasing the animation, and the view stays.
void animTransitionToDocumentViewCallback(uintptr_t, uintptr_t animation, uintptr_t event, void *data) {
  DocumentInfoView *view = (DocumentInfoView *)data;
  if (view == nullptr || (event != 2 && event != 3) || !current(view->transitionAnimation, animation)) return;
  UE2Animation_release(&view->transitionAnimation);
  ExplorerHost *record = recordOf(view->application);
  if (record == nullptr) return;
  if (record->explorer->explorerBackground != nullptr)
    UE2Error_report(BackgroundPanel_setVisible(record->explorer->explorerBackground, 0));
  // The document view was hidden while the document opened behind the
  // view: the grown pages hand over to it.
  if (*record->documentView != nullptr) UE2Error_report(record->setDocumentVisible(*record->documentView, 1));
  if (*record->contentPanel != nullptr) UE2Error_report(UE2Panel_setFocus(*record->contentPanel));
  // The breadcrumb's bar has slid away; its panel, across the top of the
  // screen, would take the taps meant for the document's top bar. It shows
  // again with the breadcrumb's next animation.
  if (view->breadCrumb != nullptr) UE2Error_report(BreadCrumb_setVisible(view->breadCrumb, 0));
  record->adjustBusyPosition(record, 0);
  record->resizeBusy(record);
  UE2Error_report(DocumentInfoView_setVisible(view, 0));
  // The explorer's pointer must be cleared before the destroy, or it would point at freed memory.
  // The comparison leaves it alone when another view has already taken its place.
  if (record->explorer->explorerInfoView == view) record->explorer->explorerInfoView = nullptr;
  // Nothing below may touch view. The remaining steps work from record, which was fetched before
  // the destroy.
  DocumentInfoView_destroy(view);
  if (*record->slideshowOnOpen == 1) UE2Error_report(record->startSlideshow(record));
  if (*record->documentPath != nullptr)
    UE2Error_report(UE2FileViewerExplorer_setMetaData(record, *record->documentPath, 1, 1));
}

// Both slides join one composite and run together for 200 ms. On failure *composite may already
// hold a slide, and it remains the caller's to destroy.
UE2Error *createSwitchAnimation(UE2Application *application, UE2Control *incoming, int32_t inKind, UE2Control *outgoing,
                                int32_t outKind, UE2Animation **composite) {
  if (application == nullptr || incoming == nullptr || outgoing == nullptr || composite == nullptr)
    return DocInfo_error(application, "createSwitchAnimation invalid params");
  ExplorerHost *record = recordOf(application);
  int32_t W = record != nullptr ? record->blades->screenWidth : 0,
          H = record != nullptr ? record->blades->screenHeight : 0;
  int32_t isx = 0, isy = 0, iex = 0, iey = 0, osx = 0, osy = 0, oex = 0, oey = 0;
  UE2Error *e = calcSlideAnimationPosition(incoming, inKind, W, H, &isx, &isy, &iex, &iey);
  if (e == nullptr) e = calcSlideAnimationPosition(outgoing, outKind, W, H, &osx, &osy, &oex, &oey);
  if (e == nullptr) e = addSlideAnimation(application, incoming, isx, isy, iex, iey, 200, 0, composite);
  if (e == nullptr) e = addSlideAnimation(application, outgoing, osx, osy, oex, oey, 200, 0, composite);
  // Both faces are disabled so that neither takes input while moving. animSwitchCallback enables
  // the incoming one again; the outgoing one stays disabled until a later switch brings it back.
  if (e == nullptr) e = UE2Control_setEnabled(incoming, 0);
  if (e == nullptr) e = UE2Control_setEnabled(outgoing, 0);
  // The incoming face is put at its start position before it is made visible, otherwise it could
  // appear briefly at its final place.
  if (e == nullptr) e = UE2Control_setPosition(incoming, isx, isy);
  if (e == nullptr) e = UE2Control_setVisible(incoming, 1);
  return e;
}

namespace {

UE2Error *switchTo(DocumentInfoView *view, int32_t mode, UE2Control *incoming, int32_t inKind, UE2Control *outgoing,
                   int32_t outKind) {
  // Set before the start because animSwitchCallback reads the mode to decide which face to enable
  // and which to hide.
  view->mode = mode;
  UE2Animation_release(&view->switchAnimation);
  // The slides run from and to the faces' current places: the face that
  // left last time lies off screen (or part way there when its switch was
  // cut short), so both go back to their laid-out place first.
  UE2Animation *a = nullptr;
  UE2Error *e = DocumentInfoView_placeFaces(view);
  // A missing face arrives here as null and comes back as an invalid params error, so no switch
  // runs with a single face.
  if (e == nullptr) e = createSwitchAnimation(view->application, incoming, inKind, outgoing, outKind, &a);
  if (e == nullptr) e = UE2Animation_start(a, animSwitchCallback, view);
  if (e != nullptr) {
    UE2Animation_destroy(a);
    return e;
  }
  view->switchAnimation = a;
  return nullptr;
}

// Like part, but for the calendar face: a failure is reported and the caller gets null.
UE2Control *calendarControl(DocumentInfoView *view) {
  UE2Control *c = nullptr;
  UE2Error_report(DocumentInfoView_Calendar_getControl(view->calendar, &c));
  return c;
}

} // namespace

// In portrait the faces move sideways: the calendar comes in from the right and the preview leaves
// to the left. In landscape they move upwards, with the calendar coming from the bottom.
UE2Error *switchToCalendarMode(DocumentInfoView *view, int portrait) {
  if (view == nullptr) return DocInfo_error(nullptr, "switchToCalendarMode invalid params");
  return switchTo(view, DocumentInfoView_ModeCalendar, calendarControl(view),
                  portrait ? DocInfoSlide_InRight : DocInfoSlide_InBottom, part(view, 0),
                  portrait ? DocInfoSlide_OutLeft : DocInfoSlide_OutTop);
}

// The mirror image of switchToCalendarMode: each face goes back the way it came, so the two read
// as neighbouring pages.
UE2Error *switchToPreviewMode(DocumentInfoView *view, int portrait) {
  if (view == nullptr) return DocInfo_error(nullptr, "switchToPreviewMode invalid params");
  return switchTo(view, DocumentInfoView_ModePreview, part(view, 0), portrait ? DocInfoSlide_InLeft : DocInfoSlide_InTop,
                  calendarControl(view), portrait ? DocInfoSlide_OutRight : DocInfoSlide_OutBottom);
}

void animSwitchCallback(uintptr_t, uintptr_t animation, uintptr_t event, void *data) {
  DocumentInfoView *view = (DocumentInfoView *)data;
  if (view == nullptr || (event != 2 && event != 3)) return;
  // Matches with UE2Animation_equals, where the other end callbacks compare pointers. The end of a
  // switch that was cut short by a newer one must not hide a face that is still moving.
  if (view->switchAnimation == nullptr || !UE2Animation_equals(view->switchAnimation, (UE2Animation *)animation)) return;
  UE2Animation_release(&view->switchAnimation);
  UE2Control *calendar = calendarControl(view), *preview = part(view, 0);
  UE2Error *e = nullptr;
  // The incoming face becomes usable before the other is hidden. If enabling fails, the old face
  // stays visible and the indicator isn't moved.
  if (view->mode == DocumentInfoView_ModeCalendar) {
    if (calendar != nullptr) e = UE2Control_setEnabled(calendar, 1);
    if (e == nullptr && preview != nullptr) e = UE2Control_setVisible(preview, 0);
  } else if (view->mode == DocumentInfoView_ModePreview) {
    if (preview != nullptr) e = UE2Control_setEnabled(preview, 1);
    if (e == nullptr && calendar != nullptr) e = UE2Control_setVisible(calendar, 0);
  }
  // The mode doubles as the page index: preview is 0 and calendar is 1, matching the indicator's
  // two dots.
  if (e == nullptr) e = PageIndicator_updateCurrentPage(view->pageIndicator, view->mode);
  UE2Error_report(e);
}

// Each orientation has its own pair of gesture codes: 2 and 3 in portrait, 0 and 1 in landscape,
// the first of each pair leading to the calendar and the second back. The gesture must also land
// on the face it leaves, so 2 on the calendar does nothing. Tablets follow the same orientation
// rule as phones.
void onGestureHandler(uintptr_t, uintptr_t control, uintptr_t gesture, uintptr_t, void *data) {
  DocumentInfoView *view = (DocumentInfoView *)data;
  if (view == nullptr || control == 0) return;
  Screen s = screenOf(view);
  UE2Control *c = (UE2Control *)control;
  // The preview is asked whether it contains the control, since a gesture may land on one of its
  // parts. The calendar matches only when the gesture's control is its own.
  bool onPreview = view->preview != nullptr && DocumentInfoView_Preview_contains(view->preview, c);
  UE2Control *calendar = calendarControl(view);
  bool onCalendar = calendar != nullptr && UE2Control_equals(c, calendar);
  UE2Error *e = nullptr;
  if (s.portrait) {
    if (gesture == 2 && onPreview) e = switchToCalendarMode(view, 1);
    else if (gesture == 3 && onCalendar) e = switchToPreviewMode(view, 1);
  } else {
    if (gesture == 0 && onPreview) e = switchToCalendarMode(view, 0);
    else if (gesture == 1 && onCalendar) e = switchToPreviewMode(view, 0);
  }
  UE2Error_report(e);
}
