// The dashboard: its record, sections, layout and show/hide animation.
#include "app/explorer/dashboard/dashboard.h"

#include "app/explorer/dashboard/dashboard_news.h"
#include "app/explorer/dashboard/dashboard_util.h"
#include "app/explorer/explorer_host.h"
#include "app/explorer/screen/explorer_screen.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

// Scales the services panel to a whole percentage; with no room left for
// them (0 %) the services are hidden instead.
UE2Error *scaleServices(Dashboard *d, int32_t scale) {
  // Visibility is set on each call, not just when hiding, so services hidden by an earlier cramped
  // layout come back once a later size leaves them room.
  UE2Error *e = UE2Panel_setVisible(d->servicesPanel, scale > 0);
  if (e == nullptr && scale > 0) e = UE2Panel_setScale(d->servicesPanel, scale, scale);
  return e;
}

// Stops and destroys a running animation without its end callback: the
// animation that replaces it reports in its place.
void stopAnimation(Dashboard *d) {
  UE2Animation *a = d->animation;
  if (a == nullptr) return;
  // The fields are cleared before the stop, so a stop event that reaches animDashboardCallback
  // finds no animation to destroy a second time and no end callback to call.
  d->animation = nullptr;
  d->endCallback = nullptr;
  UE2Error_report(UE2Animation_stop(a));
  UE2Animation_destroy(a);
}

// The side-by-side form: services at the left under the news strip, my
// documents in a column at the right.
UE2Error *layoutSideBySide(Dashboard *d, int32_t W, int32_t H, int32_t nh, int32_t mw) {
  int32_t sw = 0, sh = 0;
  UE2Error *e = Dashboard_Services_getMinimumDimensions(d, 1, 1, &sw, &sh);
  if (e != nullptr) return e;
  int32_t room = Dash_room(W, mw), below = Dash_room(H, nh);
  int32_t scale = 100, hs = below;
  // Too narrow for both: the services keep their minimum width and are scaled down to the room
  // beside my documents. The height is enlarged by the inverse ratio, because the panel's scale
  // shrinks it again. With W 800, mw 200, sw 1200 and below 400, room is 600, scale 50 and hs 200
  // * 400 / 100 = 800, which is drawn 600 wide and 400 high.
  if ((int64_t)W < (int64_t)sw + mw) {
    scale = Dash_div((int64_t)100 * room, sw);
    hs = Dash_div(Dash_div((int64_t)100 * sw, room) * (int64_t)below, 100);
  }
  e = scaleServices(d, scale);
  if (e == nullptr) e = Dashboard_Services_resize(d, 0, nh, sw, hs, 1);
  if (e == nullptr) e = DashboardMyDocs_setDimensions(d->myDocs, mw, below);
  if (e == nullptr) e = DashboardMyDocs_setPosition(d->myDocs, room, nh);
  return e;
}

// The stacked form: services under the news strip, my documents in a row
// along the bottom.
UE2Error *layoutStacked(Dashboard *d, int32_t W, int32_t H, int32_t nh, int32_t sh, int32_t mh) {
  int32_t subHeader = 0;
  UE2Error *e = DashboardMyDocs_getSubHeaderHeight(d->myDocs, &subHeader);
  if (e != nullptr) return e;
  // The row gets half a sub-header's height on top of its minimum, which Dashboard_resize already
  // measured with the sub-header included.
  int32_t md = mh + subHeader / 2;
  int32_t scale = 100, ws = W;
  // The same compensation as side by side, with the axes swapped: height decides the scale and the
  // width is enlarged. With W 600, H 1000, nh 100, sh 1000 and md 400, available is 500, scale 50
  // and ws 600 * 200 / 100 = 1200, which is drawn 600 wide and 500 high.
  if ((int64_t)H < (int64_t)sh + nh + md) {
    int32_t available = Dash_room(Dash_room(H, md), nh);
    scale = Dash_div((int64_t)100 * available, sh);
    ws = Dash_div((int64_t)W * Dash_div((int64_t)100 * sh, available), 100);
  }
  e = scaleServices(d, scale);
  if (e == nullptr) e = Dashboard_Services_resize(d, 0, nh, ws, sh, 0);
  if (e == nullptr) e = DashboardMyDocs_setDimensions(d->myDocs, W, md);
  if (e == nullptr) e = DashboardMyDocs_setPosition(d->myDocs, 0, Dash_room(H, md));
  return e;
}

// Opens a document through the application.
void openDocument(ExplorerHost *host, const char *url, int mode, void *viewState) {
  // With no host to hand the view state to, it has to be freed here or it would leak.
  if (host != nullptr)
    host->openDocument(host, url, mode, viewState);
  else
    UE2FileViewerExplorer_freeViewState((UE2FileViewerExplorer_ViewState *)viewState);
}

// Only the document opener is filled in, so code using this table must test the other entries for
// null before calling them.
const Dashboard_Services DefaultServices = {nullptr, nullptr, openDocument, nullptr};

} // namespace

const Dashboard_Services *Dashboard_servicesOf(const ExplorerHost *app) {
  // The result is never null, even for a null app, though single entries of the table may be.
  return app != nullptr && app->dashboardServices != nullptr ? app->dashboardServices : &DefaultServices;
}

// Each step runs only while e is null, so the first failure skips the rest and is the one
// returned. The caller gets a dashboard only when all the required steps succeeded; until then
// *out stays null.
UE2Error *Dashboard_create(UE2Application *application, int32_t startCollapsed, int32_t initialCategory,
                           Dashboard_SelectCallback callback, void *userData, Dashboard **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || callback == nullptr || out == nullptr)
    return Dash_error(application, "Dashboard_create invalid params");
  if (startCollapsed < 0 || startCollapsed > 1) return Dash_error(application, "Dashboard_create invalid position");
  Dashboard *d = (Dashboard *)Pal_Mem_calloc(1, sizeof *d);
  if (d == nullptr) return Dash_memoryError(application, "Dashboard_create calloc failed");
  d->application = application;
  d->selectCallback = callback;
  d->selectUserData = userData;
  d->animationDuration = Dashboard_AnimationMs;
  PinchHandler_reset(&d->pinch);
  UE2Error *e = UE2Panel_create(application, "panel.dashboard", 0, 0, 0, &d->panel);
  if (e == nullptr) e = DashboardMyDocs_create(application, myDocsSelectCallback, d, &d->myDocs);
  if (e == nullptr) e = DashboardMyDocs_addToPanel(d->panel, d->myDocs);
  if (e == nullptr && startCollapsed) {
    // Properties 4 and 5 are the two scale values Dashboard_animate moves, where 0x10000 is full
    // size. A value of 1 is therefore 1/65536 of it, and a later show grows from there.
    e = UE2Panel_setProperty(d->panel, 4, 1);
    if (e == nullptr) e = UE2Panel_setProperty(d->panel, 5, 1);
  }
  if (e == nullptr) e = Dashboard_Services_initialise(d, initialCategory);
  if (e == nullptr) e = DashboardNews_create(application, &d->news);
  if (e == nullptr) e = DashboardNews_addToPanel(d->panel, d->news);
  ExplorerHost *record = Dash_record(application);
  int32_t w = record != nullptr ? record->blades->screenWidth : 0,
          h = record != nullptr ? record->blades->screenHeight : 0;
  // The host record's screen size is preferred; the application is asked when there is no record
  // or either side is not positive, as the layout needs a real size.
  if (e == nullptr && (w <= 0 || h <= 0)) e = UE2Application_getDimensions(application, &w, &h);
  if (e == nullptr) e = Dashboard_resize(d, w, h);
  int32_t unused = 0;
  if (e == nullptr) e = Dash_panelSize(application, "panel.dashboard.pinchThreshold", &unused, &unused);
  if (e == nullptr) e = UE2Application_getModelInt(application, "panel.dashboard.pinchThreshold", "y", &d->pinchThreshold);
  if (e != nullptr) {
    // A half-built dashboard goes through the normal destroy. That relies on calloc: members whose
    // step was not reached are still null.
    Dashboard_destroy(d);
    return e;
  }
  *out = d;
  // The news reader pushes what it has; a failure leaves the strip empty.
  UE2Error_report(DashboardNews_update(d->news));
  return nullptr;
}

void Dashboard_destroy(Dashboard *d) {
  if (d == nullptr) return;
  // Comes first because the animation works on the panel destroyed next. A show or hide still
  // running ends here without its end callback, so an owner must not wait for one after destroying
  // the dashboard.
  stopAnimation(d);
  UE2Panel_destroy(d->panel);
  DashboardMyDocs_destroy(d->myDocs);
  DashboardNews_destroy(d->news);
  // The category records are embedded in the dashboard, so they must be finalised before its
  // memory is freed.
  Dashboard_Services_finalise(d);
  Pal_Mem_free(d);
}

UE2Error *Dashboard_resize(Dashboard *d, int32_t W, int32_t H) {
  if (d == nullptr) return Dash_error(nullptr, "Dashboard_resize invalid params");
  UE2Application *application = d->application;
  int32_t nw = 0, nh = 0, sw = 0, sh = 0, mw = 0, mh = 0;
  UE2Error *e = Dash_panelSize(application, "panel.dashboard.news", &nw, &nh);
  if (e == nullptr) e = Dashboard_Services_getMinimumDimensions(d, 1, 0, &sw, &sh);
  if (e == nullptr) e = DashboardMyDocs_getMinimumDimensions(d->myDocs, 0, &mw, &mh);
  // Suspending is the last step that can return early. Past this point each path reaches the
  // resume below, so a failed layout cannot leave redrawing suspended.
  if (e == nullptr) e = UE2Application_suspendRedraw(application);
  if (e != nullptr) return e;
  // Side by side needs both a screen no taller than wide and too little height for the stack. With
  // sh 500, nh 100 and mh 200 the limit is 800: 1280 x 720 goes side by side, 1280 x 800 is
  // stacked. The sum is taken in 64 bits so large sizes cannot overflow it.
  if (H <= W && (int64_t)H < (int64_t)sh + nh + mh)
    e = layoutSideBySide(d, W, H, nh, mw);
  else
    e = layoutStacked(d, W, H, nh, sh, mh);
  if (e == nullptr) e = UE2Panel_setDimensions(d->panel, W, H);
  if (e == nullptr && d->news != nullptr) e = DashboardNews_setDimensions(d->news, W, nh);
  UE2Error *resumed = UE2Application_resumeRedraw(application);
  // The first error wins: a resume failure is returned only if the layout succeeded, otherwise it
  // is destroyed so that it does not leak.
  if (e == nullptr) e = resumed;
  else
    UE2Error_destroy(resumed);
  return e;
}

UE2Error *Dashboard_animate(Dashboard *d, int32_t kind, Dashboard_EndCallback callback, void *data) {
  if (d == nullptr || callback == nullptr || data == nullptr) return Dash_error(nullptr, "Dashboard_animate invalid params");
  UE2Application *application = d->application;
  UE2Error *e = UE2Application_suspendRedraw(application);
  if (e != nullptr) return e;
  // Must precede the disabling below: a stop event handled by animDashboardCallback could enable
  // the panel again.
  stopAnimation(d);
  // The panel takes no input while it moves. It is enabled again by animDashboardCallback at the
  // end, or below if the animation cannot be started.
  e = UE2Panel_setEnabled(d->panel, 0);
  int32_t w = 0, h = 0, scale = 0;
  if (e == nullptr) e = UE2Panel_getDimensions(d->panel, &w, &h);
  // Origin and position both move to the centre, for example (640, 400) for a 1280 x 800 panel, so
  // the panel stays in place on screen while it scales about its middle.
  if (e == nullptr) e = UE2Panel_setOrigin(d->panel, w / 2, h / 2);
  if (e == nullptr) e = UE2Panel_setPosition(d->panel, w / 2, h / 2);
  // Starting from the present scale lets a replaced animation carry on without a jump: a hide cut
  // off at 0x8000 is followed by a show from 0x8000 to 0x10000. The alpha does not carry over; it
  // restarts at 0 or 255.
  if (e == nullptr) e = UE2Panel_getProperty(d->panel, 4, &scale);
  int32_t target = 0, alphaFrom = 0, alphaTo = 0;
  if (kind == Dashboard_Hide) {
    target = 0x4000;
    alphaFrom = 255;
  } else if (kind == Dashboard_Show) {
    target = 0x10000;
    alphaTo = 255;
  }
  UE2Animation *a = nullptr;
  if (e == nullptr) e = UE2PropertyAnimation_create(application, nullptr, &a);
  if (e == nullptr) e = UE2PropertyAnimation_setDuration(a, (uint32_t)d->animationDuration);
  if (e == nullptr) e = UE2PropertyAnimation_setType(a, 0, 0);
  if (e == nullptr) e = UE2PropertyAnimation_addControl(a, UE2Control_from(d->panel));
  if (e == nullptr) e = UE2PropertyAnimation_addProperty(a, 4, scale, target);
  if (e == nullptr) e = UE2PropertyAnimation_addProperty(a, 5, scale, target);
  if (e == nullptr) e = UE2PropertyAnimation_addProperty(a, 9, alphaFrom, alphaTo);
  if (e == nullptr && d->highlighted != nullptr) RestrictedItem_hideLozenge(d->highlighted->heading);
  if (e == nullptr) e = UE2Panel_setCaching(d->panel, 17);
  if (e == nullptr) {
    // The record is filled in before the start, so an event arriving at once finds its animation
    // and callback. If the start fails, both are cleared again, because the animation is destroyed
    // below and must not stay referenced.
    d->animation = a;
    d->animationKind = kind;
    d->endCallback = callback;
    d->endData = data;
    e = UE2Animation_start(a, animDashboardCallback, d);
    if (e != nullptr) {
      d->animation = nullptr;
      d->endCallback = nullptr;
    }
  }
  if (e != nullptr) {
    UE2Animation_destroy(a);
    UE2Error_report(UE2Panel_setEnabled(d->panel, 1));
  }
  UE2Error *resumed = UE2Application_resumeRedraw(application);
  if (e == nullptr) e = resumed;
  else
    UE2Error_destroy(resumed);
  return e;
}

void animDashboardCallback(uintptr_t, uintptr_t, uintptr_t event, void *data) {
  Dashboard *d = (Dashboard *)data;
  // Only the ended (2) and stopped (3) events finish an animation; others leave it running.
  if (d == nullptr || (event != 2 && event != 3)) return;
  if (d->animation != nullptr) {
    UE2Animation *a = d->animation;
    d->animation = nullptr;
    UE2Animation_destroy(a);
  }
  UE2Error_report(UE2Panel_setCaching(d->panel, 0));
  // Fetched while the dashboard still exists, since the application pointer is read from it.
  ExplorerHost *record = Dash_record(d->application);
  Dashboard_EndCallback callback = d->endCallback;
  // Cleared before the call, not after: the callback may start another animation, whose own end
  // callback would otherwise be wiped.
  d->endCallback = nullptr;
  // The callback may destroy the dashboard: nothing of it is touched after.
  if (callback != nullptr) callback(d, d->animationKind, (int32_t)event, d->endData);
  // The dashboard is looked up again through the host record, because d may be gone by now; a null
  // there means there is no panel to enable.
  if (record != nullptr && *record->dashboard != nullptr)
    UE2Error_report(UE2Panel_setEnabled((*record->dashboard)->panel, 1));
}

int Dashboard_isVisible(Dashboard *d) {
  if (d == nullptr) return 0;
  int32_t visible = 0;
  UE2Error *e = UE2Panel_getVisible(d->panel, &visible);
  if (e != nullptr) {
    // The return value cannot carry an error, so a failed query is reported here and counts as not
    // visible.
    UE2Error_report(e);
    return 0;
  }
  return visible != 0;
}

UE2Error *Dashboard_setVisible(Dashboard *d, int32_t visible) {
  if (d == nullptr) return Dash_error(nullptr, "Dashboard_setVisible invalid params");
  return UE2Panel_setVisible(d->panel, visible);
}

UE2Error *Dashboard_addToPanel(UE2Panel *parent, Dashboard *d) {
  if (parent == nullptr || d == nullptr) return Dash_error(nullptr, "Dashboard_addToPanel invalid params");
  return UE2Panel_addControl(parent, UE2Control_from(d->panel));
}

UE2Error *Dashboard_removeFromPanel(UE2Panel *parent, Dashboard *d) {
  if (parent == nullptr || d == nullptr) return Dash_error(nullptr, "Dashboard_removeFromPanel invalid params");
  return UE2Panel_removeControl(parent, UE2Control_from(d->panel));
}

DashboardNews *Dashboard_getNews(Dashboard *d) { return d != nullptr ? d->news : nullptr; }

UE2Error *Dashboard_getServicesItem(Dashboard *d, int32_t *out) {
  // A null dashboard gives an error and not a 0, because 0 is itself a category id
  // (Dashboard_Community).
  if (d == nullptr || out == nullptr) return Dash_error(nullptr, "Dashboard_getServicesItem invalid params");
  *out = Dashboard_Services_getServicesItem(d);
  return nullptr;
}

void myDocsSelectCallback(DashboardMyDocs *, int32_t item, void *data) {
  Dashboard *d = (Dashboard *)data;
  // The item goes on unchanged to the owner, whose callback also receives Dashboard_Item_Help (3).
  // The my-documents items (0 to 2) must therefore stay distinct from it.
  if (d != nullptr && d->selectCallback != nullptr) d->selectCallback(d, item, d->selectUserData);
}
