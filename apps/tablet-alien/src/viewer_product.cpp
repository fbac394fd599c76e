// The file viewer as the viewer programs run it (viewer_product.h).
#include "apps/tablet-alien/src/viewer_product.h"

#include <stdio.h>
#include <string.h>

#include <initializer_list>
#include <string>

#include "app/blades/blades/blade_manager.h"
#include "app/blades/blades/option_blade.h"
#include "app/blades/popups/option_popup.h"
#include "app/blades/widgets/drag_panel.h"
#include "app/blades/widgets/top_bar.h"
#include "app/explorer/dashboard/dashboard.h"
#include "app/explorer/docinfo/docinfo_calendar.h"
#include "app/explorer/docinfo/docinfo_preview.h"
#include "app/explorer/docinfo/docinfo_view.h"
#include "app/explorer/screen/breadcrumb.h"
#include "app/explorer/screen/explorer_screen.h"
#include "app/explorer/screen/explorer_tabs.h"
#include "app/fileviewer/chrome/fileviewer_dialog.h"
#include "app/fileviewer/document/fileviewer_document.h"
#include "app/fileviewer/document/fileviewer_slideshow.h"
#include "app/fileviewer/fileviewer_app.h"
#include "app/fileviewer/pages/fileviewer_lozenge.h"
#include "app/fileviewer/pages/scrollbar.h"
#include "app/fileviewer/startup/dispman_app.h"
#include "app/fileviewer/startup/dispman_input.h"
#include "apps/tablet-alien/platform/tablet_platform.h"
#include "apps/tablet-alien/src/alien_context.h"
#include "apps/tablet-alien/src/tablet_events.h"
#include "apps/tablet-alien/platform/tablet_trace.h"
#include "libraries/core/core_slot.h"
#include "libraries/core/os_hooks.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/platform/kelda_context.h"
#include "ui/animation/conductor.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ue2/ue2_event.h"
#include "libraries/simple/simple_internal.h"
#include "libraries/simple/simple_view.h"
#include "ui/controls/document/fileviewer.h"
#include "ui/controls/panels/grid.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/interfaces/ctrl_base.h"
#include "ui/ue2/document/ue2_fileviewer.h"

namespace {

UE2FileViewerApp *appOf(Quarel_Context *core) {
  return core != nullptr ? (UE2FileViewerApp *)OsHooks_lookupContextItem(core, OsHooks_ContextItem_FileViewer)
                         : nullptr;
}

// A press whose hold time has not run out yet: the long press it may
// become is still to come.
bool pressPending(Quarel_Context *core) {
  DispmanApp *d = DispmanApp_get(core);
  return d != nullptr && d->input != nullptr && d->input->holdTimer != 0;
}

// What look answers of the file viewer's control, asked under the engine's
// lock; false without a control.
template <typename Look> bool askControl(const UE2FileViewerApp *app, Look look) {
  UE2FileViewer *f = app->blades.fileViewer;
  IUnknownBaseClass *o = f != nullptr ? f->control.controlInterface : nullptr;
  if (o == nullptr || app->engineContext == nullptr) return false;
  Comp_lock(app->engineContext);
  auto *c = (UIControl_FvSimple *)GetControlImpl((IControlBaseClass *)o);
  bool answer = c != nullptr && look(c);
  Comp_unlock(app->engineContext);
  return answer;
}

// The document's pan or zoom animation (a move to keep up with the
// selection after the screen turned, say) has not reached its end, or the
// view still glides (back inside its bounds after a zoom, say).
bool documentMoving(const UE2FileViewerApp *app) {
  return askControl(app, [](UIControl_FvSimple *c) {
    if (UIControl_DocViewItemManager_moving(c->manager) != 0) return true;
    auto *glide = c->lib != nullptr ? (Simple_InertialOps *)FeatureAccess_get(c->lib, FeatureAccess_Inertial) : nullptr;
    return glide != nullptr && Simple_InertialScrolling_moving(glide->state) != 0;
  });
}

// The engine still loads, lays out or draws the document shown: what the
// screen shows is not yet what it will show.
bool documentWorking(const UE2FileViewerApp *app) {
  return askControl(app, [](UIControl_FvSimple *c) {
    Edr *doc = UIControl_DocViewItemManager_getDocument(c->manager);
    return doc != nullptr && Edr_DocManager_working(doc) != 0;
  });
}

// The strip of a drag panel (a presentation's slides) still glides to the
// slide shown, coasts or snaps back: a page change (End, say) moves it a
// while after the page has been drawn.
bool stripMoving(const UE2FileViewerApp *app, const DragPanel *panel) {
  UE2Control *h = panel != nullptr && panel->grid != nullptr ? UE2Control_from(panel->grid) : nullptr;
  IUnknownBaseClass *o = h != nullptr ? h->controlInterface : nullptr;
  if (o == nullptr || app->engineContext == nullptr) return false;
  Comp_lock(app->engineContext);
  UIControl_Control *grid = GetControlImpl((IControlBaseClass *)o);
  bool moving = grid != nullptr && UIControl_Panel_Grid_moving(grid) != 0;
  Comp_unlock(app->engineContext);
  return moving;
}

// An animation of the engine runs, or is due to start by itself (a delay
// before a fade or a slide, the next step of a sequence): whatever the
// application's own records say, the screen is still on its way.
bool animating(const UE2FileViewerApp *app) {
  return app->engineContext != nullptr && Conductor_scheduled(app->engineContext) > 0;
}

bool popupMoving(const BasePopup *b) {
  return b != nullptr && (b->showAnim != nullptr || b->hideAnim != nullptr || b->resizeAnim != nullptr);
}

// The top bar's flip and its popups' fades and page changes have ended.
bool topBarSettled(const UE2FileViewerApp *app) {
  const TopBar *bar = app->topBar;
  if (bar == nullptr) return true;
  auto moving = [](const OptionPopup *p) {
    return p != nullptr && (popupMoving(&p->container.base) || p->container.addAnim != nullptr ||
                            p->container.removeAnim != nullptr);
  };
  if (bar->animating || bar->flipAnimation != nullptr || moving(bar->undoRedoPopup)) return false;
  for (const OptionPopup *p : bar->popups)
    if (moving(p)) return false;
  return true;
}

// No blade of the blade manager sliding in or out.
bool bladesSettled(const UE2FileViewerApp *app) {
  BladeManager *m = app->blades.bladeManager;
  if (m == nullptr) return true;
  if (BladeManager_getNumHiding(m) > 0) return false;
  for (int i = 0; i < m->showingCount; i++)
    if (Blade_isAnimating(m->showing[i])) return false;
  return true;
}

// The explorer's action popup and its copy, rename and save-as blades are
// still.
bool explorerSettled(const UE2FileViewerApp *app) {
  if (app->explorer.explorerPopup != nullptr && popupMoving(&app->explorer.explorerPopup->container.base)) return false;
  for (OptionBlade *b : {app->explorer.copyBlade, app->explorer.renameBlade, app->explorer.saveAsBlade})
    if (b != nullptr && Blade_isAnimating(&b->base)) return false;
  return true;
}

// The explorer's breadcrumb and sort tabs have come to rest (their slides
// into place, the crumbs' shrink, their showing and hiding).
bool explorerBarsSettled(const UE2FileViewerApp *app) {
  const BreadCrumb *b = app->explorer.explorerBreadCrumb;
  if (b != nullptr && (b->lastCrumbSlide != nullptr || b->stripSlide != nullptr || b->shrink != nullptr ||
                       b->showHide != nullptr))
    return false;
  const ExplorerTabs *t = app->explorer.explorerTabs;
  return t == nullptr || t->animation == nullptr;
}

// The document information view's choreographies, its calendar's flip
// and its strip's reveal have ended.
bool infoViewSettled(const UE2FileViewerApp *app) {
  const DocumentInfoView *v = app->explorer.explorerInfoView;
  if (v == nullptr) return true;
  if (v->showAnimation != nullptr || v->hideAnimation != nullptr || v->transitionAnimation != nullptr ||
      v->switchAnimation != nullptr)
    return false;
  if (v->calendar != nullptr && v->calendar->flip != nullptr) return false;
  return v->preview == nullptr || v->preview->revealAnimation == nullptr;
}

/* ---- the start document and a headless exit ---- */

bool watching = false;     // a document was named at start
bool startSettled = false; // the start document has opened or failed
std::string startPath;     // the start document's path once it opened

// After a start on a named document the exit status is
// ViewerProduct_NotOpened when that document failed to open, and 0 once
// one has opened (a failed start document that the user followed with one
// that opens ends the run as a success). Only the start document fails
// the run: a later one (a link followed, say) that fails leaves the status
// as it was. The start document failing after it opened (its later pages
// cannot be read, say) fails the run as well.
void watchDocument(const UE2FileViewerApp *app) {
  if (!watching || app == nullptr) return;
  // A start document refused before its load started has no path: its
  // failure counts all the same.
  if (app->documentFailed) {
    bool startFailed = !startSettled || (!startPath.empty() && app->documentPath != nullptr && startPath == app->documentPath);
    if (startFailed) TabletPlatform_setExitStatus(ViewerProduct_NotOpened);
    startSettled = true;
    startPath.clear();
  } else if (app->documentPath != nullptr && !app->loadPending && !app->openStarted) {
    TabletPlatform_setExitStatus(0);
    // Once another document shows, the start document's failures are over.
    if (!startSettled) startPath = app->documentPath;
    else if (startPath != app->documentPath) startPath.clear();
    startSettled = true;
  }
}

// On the application's event thread, as its handlers run (beside them it
// would close a question a handler is working on): the question goes
// unanswered and so do the edits, the file as it was; then the exit is
// asked again.
void dropEditsAsHandler(void *data) {
  Quarel_Context *core = (Quarel_Context *)data;
  UE2FileViewerApp *app = appOf(core);
  if (app != nullptr && app->documentEdited) {
    UE2FileViewerDialog_close(app->application, &app->questionDialog);
    app->documentEdited = 0;
    fprintf(stderr, "tablet-alien: the edits to %s were left unsaved: the file is as it was before them\n",
            app->documentPath != nullptr ? Tablet_printable(app->documentPath).c_str() : "the document");
  }
  TabletEvent exit = {};
  exit.domain = TabletEvent_Navigator;
  exit.code = TabletNavigator_Exit;
  TabletPlatform_postEvent(&exit);
}

void dropEditsOnEventThread(void *data) {
  UE2Event_runAsHandler(((Quarel_Context *)data)->keldaContext, dropEditsAsHandler, data);
}

// On the core thread: handed on to the event thread, or run here when that
// takes no work any more (then no handler runs beside it).
void dropEditsNow(Quarel_Context *core, void *) {
  if (UE2Event_post(core->keldaContext, dropEditsOnEventThread, nullptr, core) != 0) dropEditsOnEventThread(core);
}

// A save the user asked for runs under its notice.
bool saving(const UE2FileViewerApp *app) {
  return app != nullptr && app->questionDialog != nullptr && app->questionDialog->type == 1000;
}

int saveRunning(Alien_Context *ac) { return saving(appOf(ac != nullptr ? ac->quarelContext : nullptr)) ? 1 : 0; }

int dropEdits(Alien_Context *ac) {
  Quarel_Context *core = ac != nullptr ? ac->quarelContext : nullptr;
  UE2FileViewerApp *app = appOf(core);
  if (app == nullptr || !app->documentEdited) return 0;
  // A save the user asked for is still running: it is left to finish.
  if (saving(app)) return 0;
  return OsHooks_queueCustomEvent(core, dropEditsNow, nullptr, nullptr) == 0 ? 1 : 0;
}

/* ---- the viewer program's product ---- */

OsHooks_Handler productRedraw = nullptr;
ViewerProduct_Quiet quiet = {};

int redraw(Quarel_Context *core, intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e) {
  // The ticket is taken before the application looks at its work.
  long ticket = TabletPlatform_idleTicket();
  // A wait's question over a screen that has all it will show draws no
  // frame: it would show what the last frame left.
  bool asked = ticket != 0 && ViewerProduct_redrawAsked(a);
  bool settled = asked && ViewerProduct_settled(core, true, nullptr);
  bool draw = !asked || ViewerProduct_frameWanted(&quiet, ticket, asked, settled, core->runState,
                                                  DispmanApp_screenBehind(core) != 0);
  int result = draw && productRedraw != nullptr ? productRedraw(core, a, b, c, d, e) : 0;
  ViewerProduct_redrawn(core);
  if (draw) settled = ticket != 0 && ViewerProduct_settled(core, true, nullptr);
  ViewerProduct_answerWait(ticket, ViewerProduct_countQuiet(&quiet, ticket, settled, core->runState, nullptr));
  return result;
}

int entry(Quarel_Context *core, void *startRecord) {
  int started = initialiseUE2FileViewerApp(core, startRecord);
  if (started && Core_hostSlot(core)->hooks != nullptr) {
    productRedraw = Core_hostSlot(core)->hooks->handlers.redraw;
    Core_hostSlot(core)->hooks->handlers.redraw = redraw;
    ViewerProduct_watch(core, startRecord);
  }
  return started;
}

} // namespace

bool ViewerProduct_settled(Quarel_Context *core, bool chrome, std::string *why) {
  const UE2FileViewerApp *app = appOf(core);
  if (why != nullptr) why->clear();
  auto busy = [why](bool is, const char *what) {
    if (is && why != nullptr) *why += std::string(" ") + what;
    return is;
  };
  if (busy(app == nullptr || app->documentView == nullptr, "the application's start")) return false;
  // A scrollbar showing or waiting to fade, a lozenge fading in, shown or
  // fading out, and the slide strip sliding are still on their way.
  const Scrollbar *s = (const Scrollbar *)app->documentView->scrollbar;
  auto still = [](const UE2FileViewerLozenge *l) {
    return l != nullptr && (l->showAnimation != nullptr || l->hideAnimation != nullptr);
  };
  // A question come to rest on the screen waits for the user: what waits on
  // its answer (a load asking for a password, say) is not the viewer's work.
  auto asking = [](const UE2FileViewerDialog *d) {
    return d != nullptr && d->panel != nullptr && d->animation == nullptr && !d->hidden;
  };
  bool waitsForAnswer = asking(app->questionDialog) || asking(app->messageDialog);
  bool settled = true;
  if (!waitsForAnswer) {
    settled &= !busy(app->loadPending, "load");
    settled &= !busy(app->openStarted || app->pendingOpenPath != nullptr, "open");
    settled &= !busy(app->busyReasons != 0, "busy-reasons");
  }
  if (chrome) {
    settled &= !busy(app->topBarAnimation != nullptr || app->autoHideDelay != nullptr ||
                         app->slidesPanelAnimation != nullptr || !topBarSettled(app),
                     "top-bar");
    settled &= !busy(still(app->titleLozenge) || still(app->pageLozenge), "lozenge");
    settled &= !busy(s != nullptr && (s->showAnimation != nullptr || s->hideAnimation != nullptr), "scrollbar");
  }
  // A slideshow's move between two pages runs until its transition ends.
  settled &= !busy(app->slideshow != nullptr && (app->slideshow->transition != nullptr ||
                                                 app->slideshow->transitionPending),
                   "slideshow");
  settled &= !busy(app->splashPanel != nullptr, "splash");
  settled &= !busy(UE2FileViewerExplorer_busy(UE2FileViewerApp_explorerHost((UE2FileViewerApp *)app)) ||
                       !explorerSettled(app) || !explorerBarsSettled(app) || !infoViewSettled(app),
                   "explorer");
  settled &= !busy(app->dashboard != nullptr && app->dashboard->animation != nullptr, "dashboard");
  settled &= !busy(pressPending(core), "press");
  settled &= !busy(Tablet_heldKeys() > 0, "keys-held");
  settled &= !busy(documentMoving(app), "document-move");
  settled &= !busy(stripMoving(app, app->slidesDragPanel) || stripMoving(app, app->pagesDragPanel), "strip");
  if (!waitsForAnswer) settled &= !busy(documentWorking(app), "document-work");
  settled &= !busy(!bladesSettled(app), "blades");
  // With chrome false the top bar's, the lozenges' and the scrollbar's
  // fades and delays are let go, and so is what else the animation clock
  // still has to run; so is the busy spinner that turns while a load waits
  // on a question's answer.
  if (chrome && !waitsForAnswer) settled &= !busy(animating(app), "animation");
  return settled;
}

void ViewerProduct_watch(Quarel_Context *core, void *startRecord) {
  (void)core;
  // The start data names the document in the start record's fourth word.
  const OsHooks_HostEvent *start = (const OsHooks_HostEvent *)startRecord;
  const char *document = start != nullptr ? (const char *)start->data[1] : nullptr;
  watching = document != nullptr && document[0] != '\0';
  Tablet_dropEditsHook = dropEdits;
  Tablet_saveRunningHook = saveRunning;
}

void ViewerProduct_redrawn(Quarel_Context *core) { watchDocument(appOf(core)); }

Quarel_ProductEntry ViewerProduct_entry(void) { return entry; }
