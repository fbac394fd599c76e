// The count of quiet redraws that answers an event script's "wait idle"
// (viewer_product.h): kept in the host library, beside the frames and the
// wake-up it looks at, for every product that answers waits.
#include "apps/tablet-alien/platform/tablet_platform.h"
#include "apps/tablet-alien/src/alien_timer.h"
#include "apps/tablet-alien/src/viewer_product.h"
#include "libraries/core/os_hooks.h"

namespace {

// Still: quiet, the screen as the redraw before left it, no soft thread of
// the engine runnable (a layout or a drawing under way shows nothing until
// it ends), and no wake-up of the engine (an animation's next step, a
// delayed hide or relayout) due before the quiet redraws still to come
// would have been counted. A timer that has fired but whose expiry the
// engine has not taken yet shows no wake-up at all: only an engine that
// waits for nothing may have none. The first quiet redraw (redraws 1) has
// no redraw before it to compare with.
bool isStill(const ViewerProduct_Quiet *q, int redraws, bool settled, int runState, long changes) {
  long wake = Tablet_Timer_untilWakeMs();
  long horizon = (long)(ViewerProduct_QuietRedraws - redraws) * ViewerProduct_QuietRedrawMs;
  bool waits = runState == OsHooks_RunState_Idle || (runState == OsHooks_RunState_TimerWait && wake > horizon);
  return settled && redraws > 1 && changes == q->screenChanges && waits;
}

// The quiet redraws in a row a redraw of ticket makes.
int quietRun(const ViewerProduct_Quiet *q, long ticket, bool settled) {
  return !settled ? 0 : ticket == q->ticket ? q->redraws + 1 : 1;
}

} // namespace

bool ViewerProduct_redrawAsked(intptr_t record) {
  return record != 0 && ((const OsHooks_CoreEvent *)record)->data[0] == QuarelScreen_RedrawAsked;
}

bool ViewerProduct_frameWanted(const ViewerProduct_Quiet *q, long ticket, bool asked, bool settled, int runState,
                               bool behind) {
  if (!asked || ticket == 0 || behind) return true;
  // With a soft thread of the engine at work the question keeps the pace of
  // its frames, which the working redraws' count is measured in.
  if (runState == OsHooks_RunState_Runnable || runState == OsHooks_RunState_Busy) return true;
  // Not settled, the engine waiting: what moves draws its own frames.
  if (!settled) return false;
  return !isStill(q, quietRun(q, ticket, settled), settled, runState, TabletPlatform_screenChanges());
}

int ViewerProduct_countQuiet(ViewerProduct_Quiet *q, long ticket, bool settled, int runState, bool *fresh) {
  // Each wait counts its own quiet redraws.
  if (fresh != nullptr) *fresh = ticket != q->ticket;
  q->redraws = quietRun(q, ticket, settled);
  if (ticket != q->ticket) q->still = q->working = 0;
  q->ticket = ticket;
  // The engine at work: a soft thread runnable, or a timer that has fired
  // and whose expiry the engine has not taken yet (no wake-up is set then).
  bool working = runState == OsHooks_RunState_Runnable || runState == OsHooks_RunState_Busy;
  q->working = settled && working ? q->working + 1 : 0;
  long changes = TabletPlatform_screenChanges();
  bool still = isStill(q, q->redraws, settled, runState, changes);
  q->screenChanges = changes;
  q->still = still ? q->still + 1 : 0;
  if (q->still >= ViewerProduct_StillRedraws && q->redraws < ViewerProduct_QuietRedraws)
    q->redraws = ViewerProduct_QuietRedraws;
  // Quiet redraws while the engine is at work (a page laid out or drawn
  // after a jump, which shows nothing until it ends) answer the wait only
  // once they have gone on for ViewerProduct_WorkingRedraws: work that
  // long is a document's own background pass, whose screen stays as it is.
  if (q->working > 0 && q->working < ViewerProduct_WorkingRedraws && q->redraws >= ViewerProduct_QuietRedraws)
    return ViewerProduct_QuietRedraws - 1;
  return q->redraws;
}

void ViewerProduct_answerWait(long ticket, int quietRedraws) {
  if (quietRedraws >= ViewerProduct_QuietRedraws) TabletPlatform_reportIdle(ticket);
  else TabletPlatform_reportBusy(ticket);
}
