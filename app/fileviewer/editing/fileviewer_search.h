// Text search in the open document and the replace dialog.
//
// Search_start installs the handlers, asks for the text in the
// application's text-entry dialog and, once it is entered, starts the
// document control's search forward with the busy indicator on. The
// control reports through searchCallback: a match shows the search blade
// (previous, next, done), the end of the matches asks whether to keep
// searching (after earlier matches) or shows "not found" under the top bar,
// a failure shows its reason. While a step runs previous and next do
// nothing. When no report has come after a second the blade shows with
// previous and next off.
//
// The search blade is made on first use and destroyed when it finishes
// hiding; the replace dialog likewise. Callbacks destroy their errors; the
// other operations return them (null on success).
#pragma once

#include <stdint.h>

#include "app/fileviewer/fileviewer_app.h"

struct UE2Application;
struct UE2Panel;
struct UE2Error;
struct OptionBlade;
struct Blade;
struct BasePopup;
struct DialogPopup;
struct UE2FileViewerDialog;

// Direction words of the control's search reports.
enum { Search_Forward = 0x10000, Search_Backward = 0x10001, Search_AtStart = 0x10002 };
// Report types of the control's search handler.
enum {
  Search_Match = 0x10000,
  Search_End = 0x10001,
  Search_GoOn = 0x10002,
  Search_Failed = 0x10003,
  Search_Progress = 0x10004,
  Search_Shown = 0x10005,
  Search_Stopped = 0x10006
};
// The blade's options and the two that open the replace dialog.
enum { Search_Previous = 16, Search_Next = 17, Search_Replace = 18, Search_ReplaceAll = 19, Search_Done = 21 };
// How long the blade waits for a first report before it shows, in ms.
enum { Search_DelayMs = 1000 };
// The busy reason of a running search.
enum { Search_BusyReason = 2 };

// Clears the search block; called once at start-up.
void Search_initialise(UE2FileViewerApp *app);
struct UE2Error *Search_start(UE2FileViewerApp *app);
// Stops the delay, cancels the control's search, removes both handlers and
// hides the busy indicator.
struct UE2Error *Search_cancel(UE2FileViewerApp *app);
// Stops, destroys and clears the delay.
void Search_stop(UE2FileViewerApp *app);
// Takes the blade and the replace dialog down and frees the texts.
void Search_finalise(UE2FileViewerApp *app);
// Fits the blade and the replace dialog to the screen, each when it exists.
struct UE2Error *Search_resize(UE2FileViewerApp *app);

// The message shown for a failed search's reason: 47 to 52, or 0 for none.
int Search_failureString(int32_t reason);

/* ---- callbacks ---- */

// The control's search reports (application, control, type, reason,
// direction, page, result id, position, text, -).
void searchCallback(uintptr_t application, uintptr_t control, uintptr_t type, uintptr_t reason, uintptr_t direction,
                    uintptr_t page, uintptr_t id, uintptr_t position, uintptr_t text, void *);
// The input request's question whether to search the next page (request,
// page, -, record).
void searchNextPageCallback(uintptr_t inputRequest, uintptr_t page, uintptr_t, void *app);
// The text-entry dialog's answer: the text (owned by the callee) or null.
void searchDialogCompleteCb(char *text, void *app);
void searchDelayAnimComplete(uintptr_t application, uintptr_t animation, uintptr_t status, void *app);
void searchBladeCallback(struct OptionBlade *blade, int optionId, void *app);
void searchBladeDismissedCallback(struct Blade *blade, void *app);
void searchBladeHiddenCallback(struct Blade *blade, void *app);
void dialogSearchNextPageCallback(struct UE2Application *application, struct UE2Panel *panel, void *, int button,
                                  void *, struct UE2FileViewerDialog **slot);
void dialogKeepSearchingPromptCallback(struct UE2Application *application, struct UE2Panel *panel, void *,
                                       int button, void *, struct UE2FileViewerDialog **slot);
void replaceDialogButtonSelectedCallback(struct DialogPopup *dialog, int result, void *app);
struct UE2Error *replaceDialogPopupOnHideCallback(struct BasePopup *popup, void *app);
// Opens the replace dialog (made on first use) with its heading for one
// match (0) or every match (1), filled with the search and replace texts.
struct UE2Error *Search_showReplaceDialog(UE2FileViewerApp *app, int replaceAll);
