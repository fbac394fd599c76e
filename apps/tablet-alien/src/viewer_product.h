// The file viewer as the viewer programs run it: when its screen has
// settled (what an event script's "wait idle" waits for), what its start
// document's failure makes of the exit status, and what a headless exit
// does with unsaved edits. The viewer program and the test builds that run
// the file viewer share it.
#pragma once

#include <string>

#include "libraries/core/quarel_api.h"

typedef struct Alien_Context Alien_Context;

// True when the file viewer has nothing moving or pending: no open or load
// under way, no busy reason, no splash, no top bar, lozenge, scrollbar,
// slideshow, dashboard, explorer, blade, popup or information-view
// animation, no pan or zoom of the document still moving, no press
// waiting for its hold time, and no animation of the engine running or
// due to start by itself (the animation clock asked, so that a motion the
// application keeps no record of, or that a delay is about to start,
// counts too). With chrome false the top bar, lozenges and scrollbar are
// not waited for, nor the animation clock. why (may be null) gets the names of what
// was still busy, each after a space.
bool ViewerProduct_settled(Quarel_Context *core, bool chrome, std::string *why);

// The quiet redraws a running "wait idle" has seen in a row: a redraw that
// took ticket (TabletPlatform_idleTicket) counts quiet or not; a new ticket
// (a wait that has just begun, reported through *fresh when not null)
// starts the count again. A quiet redraw is also still when nothing is on
// its way to the screen: no frame with other pixels has been shown since
// the redraw before, the engine's scheduler (runState, an
// OsHooks_RunState_*) has no soft thread runnable, and its next wake-up
// is not due before the quiet redraws still to come would have been
// counted (each taking about ViewerProduct_QuietRedrawMs). Gives the count, which reaches
// ViewerProduct_QuietRedraws after that many quiet redraws in a row, or
// once ViewerProduct_StillRedraws still ones have come in a row: what the
// screen shows then is what the quiet redraws would have ended on. While
// the engine has a soft thread runnable the count stays below it until
// ViewerProduct_WorkingRedraws quiet redraws have come so in a row.
typedef struct ViewerProduct_Quiet {
  long ticket;
  int redraws;
  int still;            // still redraws in a row
  int working;          // quiet redraws in a row with a soft thread of the engine runnable
  long screenChanges;   // TabletPlatform_screenChanges at the redraw before
} ViewerProduct_Quiet;
int ViewerProduct_countQuiet(ViewerProduct_Quiet *quiet, long ticket, bool settled, int runState, bool *fresh);
// The count of quiet redraws after which a wait is answered idle (about
// 200 ms of them, the wait asking 20 ms after each busy answer), what one
// takes at most as counted for a wake-up's horizon, and the count of
// still redraws that answer it as well; quiet redraws with the engine at
// work (runState runnable) answer it only once that many of them have come
// in a row (about 3 s).
enum {
  ViewerProduct_QuietRedraws = 10,
  ViewerProduct_QuietRedrawMs = 25,
  ViewerProduct_StillRedraws = 3,
  ViewerProduct_WorkingRedraws = 120
};
// Whether a redraw of ticket is to draw its frame. Every redraw does but a
// wait's question (asked: the redraw came with QuarelScreen_RedrawAsked,
// ViewerProduct_redrawAsked) while the application has shown the host all
// it has drawn or been asked to draw (behind false: DispmanApp_screenBehind)
// and no soft thread of the engine is at work (runState), when it is either
// not settled (what still moves draws its own frames) or would count still.
// Such a frame would show the host what it has already shown; the question
// is counted without it. settled and runState are as the count takes them;
// the first quiet redraw of a wait is never still, so each wait draws at
// least once after it has settled, and quiet redraws that are not still
// (a frame of other pixels shown between them, a wake-up near) keep their
// frames and so their pace.
bool ViewerProduct_frameWanted(const ViewerProduct_Quiet *quiet, long ticket, bool asked, bool settled, int runState,
                               bool behind);
// Whether the redraw handler's first argument (the event's record) is a
// wait's question (QuarelScreen_redrawAsked).
bool ViewerProduct_redrawAsked(intptr_t record);
// Answers the wait of ticket: idle once the count reaches
// ViewerProduct_QuietRedraws, busy before.
void ViewerProduct_answerWait(long ticket, int quietRedraws);

// Watches the start: after a start on a named document (start data) the
// exit status is ViewerProduct_NotOpened when that document failed to
// open, 0 once one has opened (a later document that fails leaves it as
// it was); and the host's headless exit
// may let unsaved edits go (Tablet_dropEditsHook). Call once the product
// has started.
enum { ViewerProduct_NotOpened = 3 };
void ViewerProduct_watch(Quarel_Context *core, void *startRecord);
// The watch's look at the application after each redraw: the product's
// redraw handler calls it.
void ViewerProduct_redrawn(Quarel_Context *core);

// The viewer program's product: the file viewer, with idle and busy
// answered to event scripts and the start watched as above.
Quarel_ProductEntry ViewerProduct_entry(void);
