// Text search in the open document: the text dialog, the control's search
// reports, the search blade, its questions and messages, and the replace
// dialog (see fileviewer_search.h).
#include "app/fileviewer/editing/fileviewer_search.h"

#include <string.h>

#include "app/blades/blades/blade_manager.h"
#include "app/blades/blades/option_blade.h"
#include "app/blades/popups/dialog_popup.h"
#include "app/fileviewer/blades/fileviewer_blades.h"
#include "app/fileviewer/chrome/fileviewer_dialog.h"
#include "app/fileviewer/document/fileviewer_document.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/document/ue2_fileviewer.h"
#include "ui/ue2/text/ue2_inputrequest.h"

namespace {

// Callbacks get the application as a plain integer, and its user data is the record. A zero
// application, or user data that was never filled in, gives null, which the callers take as
// nothing to do.
UE2FileViewerApp *recordOf(uintptr_t application) {
  void *data = nullptr;
  if (application != 0) UE2Application_getUserData((UE2Application *)application, &data);
  return (UE2FileViewerApp *)data;
}

// The third column is the id that searchBladeCallback receives when the option is pressed, and the
// one enableSteps uses to switch the first two rows. The row count is passed as a literal 3 in
// createSearchBlade, so the two must change together.
const GridOptionProperties searchOptions[3] = {{"blade-search-prev", 84, Search_Previous, 1, 0},
                                               {"blade-search-next", 85, Search_Next, 1, 0},
                                               {"blade-search-done", 87, Search_Done, 0, 0}};

// Tests both pointers before asking the manager, so it is also the null guard for hideSearchBlade.
// Before the first search, and after the blade has hidden, searchBlade is null and the answer is
// 0.
int bladeShowing(UE2FileViewerApp *app) {
  return app->searchBlade != nullptr && app->blades.bladeManager != nullptr &&
         BladeManager_isShowing(app->blades.bladeManager, &app->searchBlade->base);
}

// Hides the blade (it is destroyed once hidden); nothing when it is not on
// show.
UE2Error *hideSearchBlade(UE2FileViewerApp *app) {
  // The blade is still in app->searchBlade when this returns; searchBladeHiddenCallback clears the
  // field and destroys the blade once the hiding is over.
  if (!bladeShowing(app)) return nullptr;
  return BladeManager_hideBlade(app->blades.bladeManager, &app->searchBlade->base, searchBladeHiddenCallback);
}

// Does nothing when the blade is already up, so matchShown may call it for one match after
// another.
UE2Error *showSearchBlade(UE2FileViewerApp *app) {
  if (app->searchBlade == nullptr || app->blades.bladeManager == nullptr || bladeShowing(app)) return nullptr;
  return BladeManager_showBlade(app->blades.bladeManager, &app->searchBlade->base);
}

// Switches previous and next together and leaves done alone, so a search can be ended while
// stepping is off. Without a blade there is nothing to switch and that is no error.
UE2Error *enableSteps(UE2FileViewerApp *app, int on) {
  if (app->searchBlade == nullptr) return nullptr;
  UE2Error *e = OptionBlade_enableOption(app->searchBlade, Search_Previous, on);
  if (e == nullptr) e = OptionBlade_enableOption(app->searchBlade, Search_Next, on);
  return e;
}

// Keeps an existing blade. A new one is stored in the record only after its options and size are
// set, so the other functions here never see a half-built blade; on failure the local one is
// destroyed instead.
UE2Error *createSearchBlade(UE2FileViewerApp *app) {
  if (app->searchBlade != nullptr) return nullptr;
  OptionBlade *blade = nullptr;
  UE2Error *e = OptionBlade_create(app->application, "Search Blade", app->blades.mainWindow, searchBladeDismissedCallback,
                                   searchBladeCallback, nullptr, nullptr, nullptr, nullptr, 0, app, &blade);
  if (e == nullptr) e = OptionBlade_addOptions(blade, searchOptions, 3);
  if (e == nullptr) e = Blade_resize(&blade->base, app->blades.screenWidth, app->blades.screenHeight);
  if (e != nullptr) {
    OptionBlade_destroy(blade);
    return e;
  }
  app->searchBlade = blade;
  return nullptr;
}

// One step in a direction: the busy indicator shows while it runs.
UE2Error *step(UE2FileViewerApp *app, int backward) {
  UE2FileViewerApp_showBusy(app, Search_BusyReason);
  // Set before the control is called: a report arriving inside the call would clear the flag, and
  // setting it afterwards would leave previous and next blocked.
  app->searchRunning = 1;
  return backward ? UE2FileViewer_searchBackward(app->blades.fileViewer) : UE2FileViewer_searchForward(app->blades.fileViewer);
}

UE2Error *matchShown(UE2FileViewerApp *app) {
  // Remembered until the next search text is entered: it decides in noMoreMatches between the
  // keep-searching question and the plain message.
  app->searchFound = 1;
  app->searchRunning = 0;
  UE2FileViewerDialog_hide(app->application, &app->warningDialog);
  // The blade may have come up through the delay with previous and next off; a match is what turns
  // them on.
  UE2Error *e = enableSteps(app, 1);
  if (e == nullptr) e = showSearchBlade(app);
  if (e != nullptr) return e;
  app->followSelection = 1;
  UE2FileViewerApp_hideBusy(app, Search_BusyReason);
  return nullptr;
}

// Reached when the control has run out of matches. With an earlier match the user is asked whether
// to go on and the blade stays up; without one the blade is hidden and message 46 is shown, which
// needs no answer.
UE2Error *noMoreMatches(UE2FileViewerApp *app) {
  UE2FileViewerDialog_close(app->application, &app->warningDialog);
  UE2FileViewerApp_hideBusy(app, Search_BusyReason);
  app->searchRunning = 0;
  app->followSelection = 0;
  if (app->searchFound)
    return UE2FileViewerDialog_message(app->application, (UE2Panel *)app->blades.mainWindow, 12, 6, 53, nullptr, nullptr,
                                       dialogKeepSearchingPromptCallback, &app->questionDialog);
  UE2Error *e = hideSearchBlade(app);
  if (e != nullptr) return e;
  // Warnings drop down over the window as the application's others do (the
  // top bar's drop-down panel is never shown).
  return UE2FileViewerDialog_message(app->application, nullptr, UE2FileViewerDialog_WarningKind,
                                     UE2FileViewerDialog_WarningType, 46, nullptr, nullptr, nullptr,
                                     &app->warningDialog);
}

// Tells the user why the search failed and cancels it in the control. A message that cannot be
// shown is only reported, so the cancel below still happens.
UE2Error *searchFailed(UE2FileViewerApp *app, int32_t reason) {
  UE2FileViewerDialog_close(app->application, &app->warningDialog);
  UE2FileViewerApp_hideBusy(app, Search_BusyReason);
  int message = Search_failureString(reason);
  // Reason 0x10004 maps to 0 and ends the search without a message, while 0x10001, for example,
  // shows message 48.
  if (message != 0)
    UE2Error_report(UE2FileViewerDialog_message(app->application, nullptr, UE2FileViewerDialog_WarningKind,
                                                UE2FileViewerDialog_WarningType, message, nullptr, nullptr, nullptr,
                                                &app->warningDialog));
  app->searchRunning = 0;
  return UE2FileViewer_searchCancel(app->blades.fileViewer);
}

} // namespace

// Reasons outside the listed range fall to the general message 47, so 0 is returned for 0x10004
// alone.
int Search_failureString(int32_t reason) {
  switch (reason) {
  case 0x10001: return 48;
  case 0x10002: return 49;
  case 0x10003: return 50;
  case 0x10004: return 0;
  case 0x10005: return 51;
  case 0x10006: return 52;
  default: return 47;
  }
}

// Overwrites the pointers without freeing what they held, so it belongs before the first search;
// Search_finalise is the one that frees.
void Search_initialise(UE2FileViewerApp *app) {
  if (app == nullptr) return;
  app->searchDirection = Search_AtStart;
  app->replaceDialog = nullptr;
  app->searchString = nullptr;
  app->searchFound = 0;
  app->searchDelay = nullptr;
}

// Returns as soon as the text dialog is asked for; the search itself begins in
// searchDialogCompleteCb. Handlers and blade come first, so that the dialog does not open when one
// of them fails.
UE2Error *Search_start(UE2FileViewerApp *app) {
  if (app == nullptr) return UE2Error_create(nullptr, 4, UE2Error_BadArgument, "Search_start invalid params", nullptr);
  UE2Error *e = UE2FileViewer_setOnSearchHandler(app->blades.fileViewer, searchCallback, nullptr);
  if (e == nullptr && app->inputRequest != nullptr)
    e = UE2InputRequest_setSearchNextPageHandler(app->inputRequest, searchNextPageCallback, app);
  if (e == nullptr) e = createSearchBlade(app);
  if (e != nullptr) return e;
  app->searchDirection = Search_AtStart;
  app->searchFound = 0;
  // A delay left from an earlier search would otherwise bring the blade up while the new text is
  // being typed.
  Search_stop(app);
  UE2FileViewerApp_openTextEntryDialogue(app, app->searchString, 12, 0, 0, 0, 3, searchDialogCompleteCb, app);
  return nullptr;
}

// Runs all its steps even after a failure, returning the first error and destroying later ones, so
// that a failed cancel does not leave the handlers installed. The blade is not touched:
// searchBladeDismissedCallback hides it itself.
UE2Error *Search_cancel(UE2FileViewerApp *app) {
  if (app == nullptr) return nullptr;
  Search_stop(app);
  UE2Error *e = nullptr;
  if (app->blades.fileViewer != nullptr) {
    e = UE2FileViewer_searchCancel(app->blades.fileViewer);
    UE2Error *h = UE2FileViewer_setOnSearchHandler(app->blades.fileViewer, nullptr, nullptr);
    if (e == nullptr) e = h;
    else
      UE2Error_destroy(h);
  }
  if (app->inputRequest != nullptr) {
    UE2Error *h = UE2InputRequest_setSearchNextPageHandler(app->inputRequest, nullptr, nullptr);
    if (e == nullptr) e = h;
    else
      UE2Error_destroy(h);
  }
  app->searchRunning = 0;
  UE2FileViewerApp_hideBusy(app, Search_BusyReason);
  return e;
}

void Search_stop(UE2FileViewerApp *app) {
  if (app == nullptr || app->searchDelay == nullptr) return;
  // Cleared first: the stop's completion finds nothing to do.
  UE2Animation *delay = app->searchDelay;
  app->searchDelay = nullptr;
  UE2Error_report(UE2Animation_stop(delay));
  UE2Animation_destroy(delay);
}

// Each pointer is cleared before its object is destroyed, so a hide callback run by the
// destruction finds a null field and does not destroy the object again. The control's own search
// and its handlers are left to Search_cancel.
void Search_finalise(UE2FileViewerApp *app) {
  if (app == nullptr) return;
  Search_stop(app);
  ReplaceDialogPopup *dialog = app->replaceDialog;
  app->replaceDialog = nullptr;
  ReplaceDialogPopup_destroy(dialog);
  OptionBlade *blade = app->searchBlade;
  app->searchBlade = nullptr;
  OptionBlade_destroy(blade);
  Pal_Mem_free(app->searchString);
  Pal_Mem_free(app->replaceString);
  app->searchString = app->replaceString = nullptr;
}

UE2Error *Search_resize(UE2FileViewerApp *app) {
  if (app == nullptr) return nullptr;
  UE2Error *e = nullptr;
  if (app->searchBlade != nullptr) e = Blade_resize(&app->searchBlade->base, app->blades.screenWidth, app->blades.screenHeight);
  if (e == nullptr && app->replaceDialog != nullptr) e = ReplaceDialogPopup_resize(app->replaceDialog);
  return e;
}

/* ---- the text and the reports ---- */

void searchDialogCompleteCb(char *text, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  // A null text starts nothing and leaves the previous search text in place. A text that came
  // without a record is freed here, because this callback owns it.
  if (app == nullptr || text == nullptr) {
    Pal_Mem_free(text);
    return;
  }
  UE2Error_report(UE2FileViewer_cancelSelection(app->blades.fileViewer));
  app->searchFound = 0;
  app->searchRunning = 1;
  UE2Error *e = UE2FileViewer_searchStart(app->blades.fileViewer, text, 0, 8, 24);
  if (e != nullptr) {
    // The previous text stays.
    app->searchRunning = 0;
    Pal_Mem_free(text);
    UE2Error_report(e);
    return;
  }
  UE2FileViewerApp_showBusy(app, Search_BusyReason);
  UE2Error_report(UE2FileViewer_searchForward(app->blades.fileViewer));
  // The old text is given up only now that the control has accepted the new one. From here the
  // record owns the text, and Search_start offers it again in the next dialog.
  Pal_Mem_free(app->searchString);
  app->searchString = text;
  Search_stop(app);
  UE2Animation *delay = nullptr;
  e = UE2Animation_createDelay(app->application, Search_DelayMs, &delay);
  // Stored before the start, since searchDelayAnimComplete ignores an animation that is not the
  // one in the field.
  if (e == nullptr) app->searchDelay = delay;
  if (e == nullptr) e = UE2Animation_start(delay, searchDelayAnimComplete, app);
  if (e != nullptr) {
    // A delay that cannot run costs only the early blade: a match still shows it through
    // matchShown, so the error is dropped.
    if (app->searchDelay == delay) app->searchDelay = nullptr;
    UE2Animation_destroy(delay);
    UE2Error_destroy(e);
  }
}

void searchDelayAnimComplete(uintptr_t, uintptr_t animation, uintptr_t status, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  // A delay stopped or replaced has left its field already.
  if (app == nullptr || app->searchDelay == nullptr || (UE2Animation *)animation != app->searchDelay) return;
  UE2Animation_destroy(app->searchDelay);
  app->searchDelay = nullptr;
  // Status 2 means the delay ran its full time; with another status it is only cleaned up and no
  // blade appears.
  if (status != 2) return;
  // The first search is still running, so stepping goes off before the blade shows; done stays
  // usable for giving up a long search.
  UE2Error *e = enableSteps(app, 0);
  if (e == nullptr) e = showSearchBlade(app);
  UE2Error_report(e);
}

void searchCallback(uintptr_t application, uintptr_t, uintptr_t type, uintptr_t reason, uintptr_t direction,
                    uintptr_t page, uintptr_t, uintptr_t, uintptr_t, void *) {
  UE2FileViewerApp *app = recordOf(application);
  if (app == nullptr) return;
  char line[80];
  usnprintfchar(line, sizeof line, "FileViewer: search %x reason %x direction %x page %d\n", (unsigned)type,
                (unsigned)reason, (unsigned)direction, (int)page);
  AlienDebug_output(line);
  // Progress is not an answer: it returns before Search_stop, so the delay keeps running and the
  // blade still appears during a long search. Only the direction is noted.
  if ((int32_t)type == Search_Progress) {
    app->searchDirection = (int32_t)direction;
    return;
  }
  Search_stop(app);
  UE2Error *e = nullptr;
  switch ((int32_t)type) {
  case Search_Match: e = matchShown(app); break;
  case Search_End: e = noMoreMatches(app); break;
  // The control paused and wants to be told to continue, so the same direction is asked for again.
  // The search still counts as running and the busy indicator stays.
  case Search_GoOn:
    if ((int32_t)direction == Search_Forward) e = UE2FileViewer_searchForward(app->blades.fileViewer);
    else if ((int32_t)direction == Search_Backward) e = UE2FileViewer_searchBackward(app->blades.fileViewer);
    break;
  case Search_Failed: e = searchFailed(app, (int32_t)reason); break;
  case Search_Shown: break;
  case Search_Stopped:
    app->searchRunning = 0;
    UE2FileViewerApp_hideBusy(app, Search_BusyReason);
    break;
  default: app->searchRunning = 0; break;
  }
  if (e != nullptr) {
    UE2Error_report(e);
    return;
  }
  // Stored after the handling and only when it succeeded. The keep-searching question opened by
  // Search_End reads it later, when the user presses a button, to go on in the direction that ran
  // out.
  app->searchDirection = (int32_t)direction;
}

/* ---- questions ---- */

void dialogKeepSearchingPromptCallback(UE2Application *application, UE2Panel *, void *, int button, void *,
                                       UE2FileViewerDialog **slot) {
  UE2FileViewerDialog_hide(application, slot);
  UE2FileViewerApp *app = recordOf((uintptr_t)application);
  if (app == nullptr) return;
  // Button 1 repeats the step in the stored direction; if that is still Search_AtStart nothing is
  // started. Other buttons end the search: blade down, control cancelled, busy indicator off.
  if (button == 1) {
    if (app->searchDirection == Search_Forward)
      UE2Error_report(step(app, 0));
    else if (app->searchDirection == Search_Backward)
      UE2Error_report(step(app, 1));
    return;
  }
  UE2Error *e = hideSearchBlade(app);
  app->searchRunning = 0;
  UE2Error *c = UE2FileViewer_searchCancel(app->blades.fileViewer);
  if (e == nullptr) e = c;
  else
    UE2Error_destroy(c);
  UE2FileViewerApp_hideBusy(app, Search_BusyReason);
  UE2Error_destroy(e);
}

void searchNextPageCallback(uintptr_t, uintptr_t request, uintptr_t, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr) return;
  // Kept until the question is answered, because dialogSearchNextPageCallback must hand the same
  // value back to the input request along with the yes or no.
  app->pendingRequest = (intptr_t)request;
  UE2Error *e = UE2FileViewerApp_message(app->application, (UE2Panel *)app->blades.mainWindow, 12, 5, 45, nullptr,
                                         dialogSearchNextPageCallback, &app->questionDialog);
  if (e == nullptr && app->questionDialog != nullptr) return;
  // Without the question the search does not go on.
  UE2Error_report(e);
  // The input request gets an answer of 0 here, since no dialog exists that could give one later.
  UE2Error_report(UE2InputRequest_setSearchNextPageValue(app->inputRequest, (intptr_t)request, 0));
}

void dialogSearchNextPageCallback(UE2Application *application, UE2Panel *, void *, int button, void *,
                                  UE2FileViewerDialog **slot) {
  UE2FileViewerDialog_hide(application, slot);
  UE2FileViewerApp *app = recordOf((uintptr_t)application);
  if (app == nullptr) return;
  // Button 1 answers 1, which lets the search go on to the next page; other buttons answer 0.
  UE2Error_report(UE2InputRequest_setSearchNextPageValue(app->inputRequest, app->pendingRequest, button == 1));
}

/* ---- the blade ---- */

void searchBladeCallback(OptionBlade *, int optionId, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr) return;
  UE2Error *e = nullptr;
  switch (optionId) {
  case Search_Previous:
  case Search_Next:
    // One step at a time: a press while one runs is not queued.
    if (!app->searchRunning) e = step(app, optionId == Search_Previous);
    break;
  case Search_Replace:
  case Search_ReplaceAll: e = Search_showReplaceDialog(app, optionId == Search_ReplaceAll); break;
  // Ends the search but, unlike dismissing the blade, leaves the handlers installed; Search_start
  // sets them again in any case. Both the hide and the cancel are tried, and the first error
  // counts.
  case Search_Done: {
    UE2Error *hidden = hideSearchBlade(app);
    e = UE2FileViewer_searchCancel(app->blades.fileViewer);
    if (e == nullptr) e = hidden;
    else
      UE2Error_destroy(hidden);
    app->searchRunning = 0;
    UE2FileViewerApp_hideBusy(app, Search_BusyReason);
    break;
  }
  default: break;
  }
  UE2Error_destroy(e);
}

void searchBladeDismissedCallback(Blade *, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr) return;
  UE2Error_report(hideSearchBlade(app));
  UE2Error_report(Search_cancel(app));
}

void searchBladeHiddenCallback(Blade *blade, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  // The blade is compared with the one in the record, so a late call for an earlier blade cannot
  // destroy its successor. After this createSearchBlade makes a new one for the next search.
  if (app == nullptr || blade == nullptr || app->searchBlade == nullptr || &app->searchBlade->base != blade) return;
  OptionBlade *b = app->searchBlade;
  app->searchBlade = nullptr;
  OptionBlade_destroy(b);
}

/* ---- the replace dialog ---- */

UE2Error *Search_showReplaceDialog(UE2FileViewerApp *app, int replaceAll) {
  if (app == nullptr) return nullptr;
  UE2Error *e = nullptr;
  // replaceAll matters only while the dialog is being made; one that already exists keeps the form
  // it was created with. The dialog enters the record once its handler and size are set.
  if (app->replaceDialog == nullptr) {
    ReplaceDialogPopup *d = nullptr;
    e = ReplaceDialogPopup_create(app->application, (UE2Panel *)app->blades.mainWindow, app, replaceDialogPopupOnHideCallback,
                                  0, replaceAll, &d);
    if (e == nullptr) e = ReplaceDialogPopup_setOnButtonSelectedHandler(d, replaceDialogButtonSelectedCallback, app);
    if (e == nullptr) e = ReplaceDialogPopup_resize(d);
    if (e != nullptr) {
      ReplaceDialogPopup_destroy(d);
      return e;
    }
    app->replaceDialog = d;
  }
  if (app->searchString != nullptr) e = ReplaceDialogPopup_setSearchString(app->replaceDialog, app->searchString);
  if (e == nullptr && app->replaceString != nullptr)
    e = ReplaceDialogPopup_setReplaceString(app->replaceDialog, app->replaceString);
  if (e == nullptr) e = ReplaceDialogPopup_show(app->replaceDialog, nullptr, nullptr);
  return e;
}

void replaceDialogButtonSelectedCallback(DialogPopup *, int result, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  // Hiding is enough here: replaceDialogPopupOnHideCallback then clears the field and destroys the
  // dialog.
  if (app != nullptr && app->replaceDialog != nullptr && result == DialogPopup_ResultCancel)
    ReplaceDialogPopup_hide(app->replaceDialog);
}

UE2Error *replaceDialogPopupOnHideCallback(BasePopup *popup, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  // A popup that is not the one in the record is left alone, which also covers Search_finalise,
  // where the field is already null.
  if (app == nullptr || app->replaceDialog == nullptr || (BasePopup *)app->replaceDialog != popup) return nullptr;
  ReplaceDialogPopup *d = app->replaceDialog;
  app->replaceDialog = nullptr;
  ReplaceDialogPopup_destroy(d);
  return nullptr;
}
