/*
 * Moves marquee content and blinks objects of a laid-out document from a timer that serves one
 * tick at a time. Layout_Animation_start drops any old timer, resets the tick count and arms a new
 * one; the handler runs a tick, and the tick arms the next, until the document closes, loses its
 * animated content or is stopped. A tick changes the layout under the document's read lock and the
 * visual data's write lock, collects the changed boxes in a damage list, and sends them to the
 * display once both locks are released. The tick count and timer id are changed under
 * managerMutex.
 */
#include "libraries/docview/visual_animation.h"

#include "libraries/docview/edr_visual.h"
#include "libraries/docview/visual_update.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/events/edr_display.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/layout/boxlist.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/kelda_context.h"


// The window around e is open below and closed above, so neighbouring ticks do not both claim one
// multiple. With period 500, tick 12 gives e = 504 and m = 500, inside 483..525: ready. Tick 11
// gives e = 462 and m = 0: not ready. At tick 0 the unsigned e - 21 wraps to a huge value, so the
// answer is 0.
int Layout_Animation_isReady(uint32_t tick, uint32_t period) {
  if (period == 0) return 0;
  uint32_t e = Layout_Animation_Interval * tick;
  uint32_t m = period * ((e + 21) / period);
  return m > e - 21 && m <= e + 21;
}



int Layout_Marquee_tick(Edr_VisualData *vd, uint32_t tick, BoxList *damage, int *focusTouched) {
  *focusTouched = 0;
  if (vd == nullptr || vd->pages == nullptr) return 0;
  for (Layout_Container *c = vd->pages->root; c != nullptr; c = c->next) {
    Layout_Marquee *m = Layout_Marquee_get(c);
    if (m == nullptr || !Layout_Animation_isReady(tick, (uint32_t)m->delay)) continue;
    // A totalSteps of 0 sets no limit. A marquee that has used up its steps stays where it is and
    // adds no damage.
    if (m->totalSteps != 0 && m->count >= m->totalSteps) continue;
    int32_t old = m->count++;
    if (m->stepsPerPass == 0) return 0;
    int32_t d = m->step;
    if (m->behaviour == Layout_Marquee_Scroll) {
      // The last step of a pass jumps back to where the pass began: with step 3 and 5 steps per
      // pass, four moves of 3 are undone by one of -12.
      if (m->count % m->stepsPerPass == 0) d = -m->step * (m->stepsPerPass - 1);
    } else if (m->behaviour == Layout_Marquee_Alternate) {
      // The sign flips before the move, on the very first step too, so the stored step starts out
      // opposite to the first movement.
      if (old % m->stepsPerPass == 0) m->step = -m->step;
      d = m->step;
    }
    switch (m->direction) {
    case Layout_Marquee_Left:
      Layout_Marquee_moveContent(c, -d, 0);
      break;
    case Layout_Marquee_Right:
      Layout_Marquee_moveContent(c, d, 0);
      break;
    case Layout_Marquee_Up:
      Layout_Marquee_moveContent(c, 0, d);
      break;
    default:
      Layout_Marquee_moveContent(c, 0, -d);
      break;
    }
    int err = BoxList_addBox(damage, c, c->box.x0, c->box.y0, c->box.x1, c->box.y1);
    if (err != 0) return err;
  }
  BoundingBox bounds;
  BoxList_getBounds(damage, &bounds);
  if (bounds.x0 < bounds.x1 && bounds.y0 < bounds.y1) {
    // The box starts inside out, so it still counts as empty if no focus box is put into it. The
    // overlap test below is strict: boxes that only share an edge do not touch.
    BoundingBox focus = {0x7FFFFFFF, 0x7FFFFFFF, (int32_t)0x80000000, (int32_t)0x80000000};
    Layout_FocusBox_getBBox(vd->pages, &focus);
    if (focus.x0 < focus.x1 && focus.y0 < focus.y1 && focus.x0 < bounds.x1 && bounds.x0 < focus.x1 &&
        focus.y0 < bounds.y1 && bounds.y0 < focus.y1)
      *focusTouched = 1;
  }
  return 0;
}


int Layout_Blink_tick(Edr_VisualData *vd, uint32_t tick, BoxList *damage) {
  if (vd == nullptr || vd->pages == nullptr || !Layout_Animation_isReady(tick, Layout_Blink_Period))
    return 0;
  for (Layout_Container *c = vd->pages->root; c != nullptr; c = c->next) {
    if (c->kind != Layout_Container_Objects) continue;
    for (Edr_Layout_StaticObject *o = (Edr_Layout_StaticObject *)c->content; o != nullptr; o = o->next) {
      if (!(o->flags2 & Layout_Flag2_Blink)) continue;
      // Hiding and showing both change what is seen, so the object's box, moved by its own offset,
      // is added on either toggle.
      o->flags1 ^= Layout_Flag1_Hidden;
      int err = BoxList_addBox(damage, o, o->box.x0 + o->dx, o->box.y0 + o->dy, o->box.x1 + o->dx,
                               o->box.y1 + o->dy);
      if (err != 0) return err;
    }
  }
  return 0;
}

/* ---- the timer ------------------------------------------------------------------------------- */

namespace {

// Registers the timer for one more tick. An id of 0 means no timer; after a failed registration no
// tick follows to try again, so the animation rests until Layout_Animation_start is called.
void arm(Edr *doc) {
  Kelda_Context *ctx = Edr_getContext(doc);
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  if (ctx == nullptr || ctx->events == nullptr || vd == nullptr) return;
  Pal_Thread_doMutexLock(&doc->managerMutex);
  if (!doc->closing) {
    int id = 0;
    int err = Event_registerTimerFunctionRetId(ctx, ctx->events, Layout_Animation_Interval, 0,
                                               Layout_Animation_timerHandler, doc, &id);
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    vd->animationTimer = err == 0 ? id : 0;
  }
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
}

} // namespace

int Layout_Animation_queueMovieUpdate(const BoundingBox *box, void *, void *data) {
  Layout_Animation_Frame *f = (Layout_Animation_Frame *)data;
  Edr_Display_FrameRef ref = {f->doc, f->section, f->page, {box->x0, box->y0, box->x1, box->y1}};
  int err = Edr_Display_movieFrameUpdate(&ref, nullptr, nullptr);
  // A display without the update function counts as success, so the caller still goes on to
  // reapply a touched focus.
  return err == Edr_Display_Error_NoFunction ? 0 : err;
}

void Layout_Animation_timerHandler(Kelda_Context *, void *p) {
  Edr *doc = (Edr *)((Event_TimerInfo *)p)->data;
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  if (vd != nullptr) {
    Pal_Thread_doMutexLock(&doc->managerMutex);
    // This timer has fired, so its id is forgotten before the tick; Layout_Animation_stop then has
    // no spent id to deregister.
    vd->animationTimer = 0;
    Pal_Thread_doMutexUnlock(&doc->managerMutex);
  }
  Layout_Animation_tick(doc);
}

void Layout_Animation_tick(Edr *doc) {
  Pal_Thread_doMutexLock(&doc->managerMutex);
  int closing = doc->closing;
  // The count advances even if the tick is later skipped, which keeps the animation in step with
  // the timer.
  uint32_t t = (uint32_t)doc->animationCount++;
  int content = doc->animatedContent;
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
  // Returning without arm ends the chain of ticks.
  if (closing || (content & 3) == 0) return;
  BoxList *damage = nullptr;
  if (BoxList_createList(&damage) != 0) {
    Error_setIgnoreErrOom();
    arm(doc);
    return;
  }
  Edr_readLockDocument(doc);
  int err = 0, touched = 0, ticked = 0;
  Layout_Animation_Frame frame = {doc, 0, 0};
  // The lock is only tried, so a tick never waits for whoever holds the visual data; the next tick
  // is armed all the same.
  if (Edr_tryWriteLockVisualData(doc) == 0) {
    Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
    ticked = 1;
    if (vd != nullptr && vd->pages != nullptr) {
      // The page's place is copied while the lock is held, because the updates are sent after it
      // is released.
      frame.section = vd->pages->section;
      frame.page = vd->pages->page;
    }
    if (content & 1) err = Layout_Marquee_tick(vd, t, damage, &touched);
    if (err == 0 && (content & 2)) err = Layout_Blink_tick(vd, t, damage);
    Edr_writeUnlockVisualData(doc);
  }
  Edr_readUnlockDocument(doc);
  if (ticked && err == 0 && damage->used) {
    err = BoxList_iterate(damage, Layout_Animation_queueMovieUpdate, &frame);
    if (err == 0 && touched && Edr_Focus_reapply(doc) == Error_OutOfMemory) Error_setIgnoreErrOom();
  }
  BoxList_destroyList(&damage);
  arm(doc);
}

int Layout_Animation_stop(Edr *doc) {
  Edr_VisualData *vd = doc == nullptr ? nullptr : Edr_Internal_getVisualData(doc);
  Kelda_Context *ctx = doc == nullptr ? nullptr : Edr_getContext(doc);
  if (vd == nullptr || ctx == nullptr || ctx->events == nullptr) return 0;
  Pal_Thread_doMutexLock(&doc->managerMutex);
  // The id is taken and cleared in one hold of the mutex, so of two callers only one deregisters
  // the timer.
  int id = vd->animationTimer;
  vd->animationTimer = 0;
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
  if (id != 0) Event_deregisterTimerById(ctx->events, &id);
  return 0;
}

void Layout_Animation_start(Edr *doc) {
  if (doc == nullptr) return;
  // Stopping first keeps a second chain of ticks from running beside the old one. Without animated
  // content this call only stops.
  Layout_Animation_stop(doc);
  Pal_Thread_doMutexLock(&doc->managerMutex);
  int content = doc->animatedContent;
  if (content & 3) doc->animationCount = 0;
  Pal_Thread_doMutexUnlock(&doc->managerMutex);
  if (content & 3) arm(doc);
}
