// Pointer routing of the control manager: one slot per pointer, presses
// turned into drags past the wander or time threshold, hit tests through
// the display manager, delivery from the root down (capture) and back up
// (bubble), captures, enter and leave notices, gestures and focus.
#include <stdlib.h>

#include "libraries/display/client.h"
#include "libraries/display/display.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/comp_lock.h"
#include "ui/controls/base/interactive.h"
#include "ui/interfaces/control_manager.h"
#include "ui/interfaces/gesture_manager.h"

namespace {

enum { PointerClass = 2, GestureClass = 4, HoverClass = 16 };
// These are the event types within HoverClass; each event carries the pointer, position and time
// of the pointer event that caused it.
enum { HoverEnter = 0, HoverLeave = 1, HoverDrop = 2 };

UIControl_Object *O(UIControl_Control *c) { return (UIControl_Object *)c; }
void addRef(UIControl_Control *c) { UIControl_Object_addRef(O(c)); }
void release(UIControl_Control *c) { UIControl_Object_destroy(O(c)); }
// Accepts null, so callers can test a missing handler or hit and a disabled one in a single step.
bool enabled(UIControl_Control *c) { return c != nullptr && (c->flags & UIControl_Flag_Enabled) != 0; }

int32_t pointerOf(const UIControl_UIEvent *e) { return (int32_t)e->data[0]; }
int32_t xOf(const UIControl_UIEvent *e) { return (int32_t)e->data[1]; }
int32_t yOf(const UIControl_UIEvent *e) { return (int32_t)e->data[2]; }
uint32_t timeOf(const UIControl_UIEvent *e) { return (uint32_t)e->data[3]; }

UIControl_UIEvent hoverEvent(const UIControl_UIEvent *e, int type) {
  UIControl_UIEvent h = {HoverClass, type, {e->data[0], e->data[1], e->data[2], e->data[3]}};
  return h;
}

// The slot of the event's pointer: a slot already following that pointer,
// else the first idle one; null when every slot follows another pointer.
ControlManager_PointerSlot *chooseSlot(IControlMgrClass *m, int32_t pointer) {
  ControlManager_PointerSlot *candidate = nullptr;
  for (ControlManager_PointerSlot &s : m->slots) {
    if (s.state == ControlManager_Idle) {
      // Only the first idle slot is remembered; the loop must go on, since a later slot may
      // already follow this pointer and has to win.
      if (candidate == nullptr) candidate = &s;
      continue;
    }
    // A busy slot is recognised by the pointer id in its stored press, so down must stay untouched
    // until the slot is idle again.
    if (pointerOf(&s.down) == pointer) return &s;
  }
  return candidate;
}

// Whether a move stays a press: within the wander threshold on both axes
// (differences taken in 64 bits) and not later than the time threshold.
bool withinThresholds(IControlMgrClass *m, const ControlManager_PointerSlot *s, const UIControl_UIEvent *e) {
  int64_t dx = (int64_t)xOf(e) - xOf(&s->down), dy = (int64_t)yOf(e) - yOf(&s->down);
  int64_t wander = m->wanderThreshold;
  // Unsigned subtraction keeps the elapsed time right when the clock wraps: a press at 0xFFFFFFF0
  // and a move at 0x10 give 0x20, or 32.
  uint32_t elapsed = timeOf(e) - timeOf(&s->down);
  // Both limits are inclusive: with a wander of 10, a move by 10 is still a press and one by 11 is
  // a drag. A move past the time limit starts a drag even without any distance.
  return llabs(dx) <= wander && llabs(dy) <= wander && elapsed <= m->clickDragTimeThreshold;
}

// Must run before a hit test, so that an old claim cannot decide the new one, and again after it,
// so that hitTestEvent does not outlive the event it points to.
void clearHitFields(UIControlContext *uc) {
  uc->hitTestEvent = nullptr;
  uc->opaqueHit = 0;
  uc->claimedClient = nullptr;
}

void setCapture(ControlManager_PointerSlot *s, UIControl_Control *c) {
  // The new reference is taken before the old one is dropped, so capturing the control that is
  // already captured cannot destroy it in between.
  addRef(c);
  release(s->captured);
  s->captured = c;
}

// Whether a is b or one of b's ancestors.
bool isAncestorOrSelf(UIControl_Control *a, UIControl_Control *b) {
  for (UIControl_Control *p = b; p != nullptr; p = UIControl_Control_getParentControl(p))
    if (p == a) return true;
  return false;
}

} // namespace

// Returns the control without adding a reference; callers that deliver events afterwards take
// their own. Callers set hitTestEvent and clear the claim fields around the call.
UIControl_Control *findControl(IControlMgrClass *m, int32_t x, int32_t y) {
  if (m == nullptr || m->uiControlContext == nullptr) return nullptr;
  UIControlContext *uc = m->uiControlContext;
  UnidispHitData *hits = nullptr;
  int err = UnidispManager_findAt(m->displayManager, x, y, &hits);
  if (err != 0) {
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    UnidispHitData_destroy(hits);
    return nullptr;
  }
  UnidispClient *client = nullptr;
  // A claimed client settles the test alone and the hit list is not consulted: it is the answer
  // when opaqueHit is 1, and otherwise nothing is hit.
  if (uc->claimedClient != nullptr) {
    client = uc->opaqueHit == 1 ? uc->claimedClient : nullptr;
  } else {
    int n = UnidispHitData_getCount(hits);
    bool underControls = false;
    // The hit counts only if the context's null client is somewhere in the list; the answer is
    // then the first client, not the null client's position.
    for (int i = 0; i < n; i++)
      if (UnidispHitData_getClient(hits, i) == uc->nullClient) underControls = true;
    if (underControls && n > 0) client = UnidispHitData_getClient(hits, 0);
  }
  UIControl_Control *found = nullptr;
  if (client != nullptr) {
    // A client that does not map to a control directly may still name one through its opaque data.
    found = UIControl_Control_unidispGetControl(client);
    if (found == nullptr) {
      IUnidispOpaqueData *opaque = (IUnidispOpaqueData *)UnidispClient_queryInterface(client, iidUnidispOpaqueData);
      if (opaque != nullptr) found = (UIControl_Control *)IUnidispOpaqueData_retrieve(opaque);
    }
  }
  UnidispHitData_destroy(hits);
  return found;
}

void propagateEventToControl(const UIControl_UIEvent *e, UIControl_Control *control, UIControl_Control *stop,
                             UIControl_Control **handler) {
  if (handler != nullptr) *handler = nullptr;
  // Leaving early when control equals stop also guarantees a chain of at least one entry below.
  // The stop control itself is never delivered to.
  if (e == nullptr || control == nullptr || control == stop) return;
  int count = 0;
  for (UIControl_Control *p = control; p != nullptr && p != stop; p = UIControl_Control_getParentControl(p)) count++;
  UIControl_Control **chain = (UIControl_Control **)Pal_Mem_malloc(sizeof(UIControl_Control *) * (size_t)count);
  if (chain == nullptr) {
    Error_setIgnoreErrOom();
    return;
  }
  // Root-most first, the control last; each held for the delivery.
  int i = count;
  // Filling from the back puts the control last and its topmost ancestor at index 0. The
  // references keep the chain valid even if a handler rearranges or destroys controls.
  for (UIControl_Control *p = control; p != nullptr && p != stop; p = UIControl_Control_getParentControl(p)) {
    chain[--i] = p;
    addRef(p);
  }
  // Pointer ids 0x8001 to 0xFFFF reach only controls with the HighPointers flag; others are passed
  // over, though their enabled flag still counts in the walk.
  bool secondary = e->kind == PointerClass && pointerOf(e) >= 0x8001 && pointerOf(e) <= 0xFFFF;
  auto skipped = [&](UIControl_Control *c) { return secondary && !(c->flags & UIControl_Flag_HighPointers); };
  UIControl_Control *taker = nullptr;
  int end = count - 1; // where the capture phase ended
  for (i = 0; i < count; i++) {
    UIControl_Control *c = chain[i];
    if (!skipped(c) && UIControl_Control_processUIEvent(c, e, 1)) {
      taker = c;
      break;
    }
    // Checked after the offer, so a disabled control still sees the capture phase but nothing
    // below it does. For root, A (disabled), B: root and A get phase 1, then only root gets phase
    // 2.
    if (!enabled(c)) {
      end = i;
      break;
    }
  }
  if (taker == nullptr) {
    // A disabled member keeps the bubble phase above itself.
    int from = end < count - 1 || !enabled(chain[end]) ? end - 1 : end;
    for (i = from; i >= 0; i--) {
      UIControl_Control *c = chain[i];
      if (!skipped(c) && UIControl_Control_processUIEvent(c, e, 2)) {
        taker = c;
        break;
      }
    }
  }
  if (taker != nullptr && handler != nullptr) {
    // The handler gets its own reference, because the chain's references are released just below;
    // the caller must release it.
    addRef(taker);
    *handler = taker;
  }
  for (i = 0; i < count; i++) release(chain[i]);
  Pal_Mem_free(chain);
}

UIControl_Control *propagateEvent(IControlMgrClass *m, const UIControl_UIEvent *e, UIControl_Control **found) {
  UIControlContext *uc = m->uiControlContext;
  clearHitFields(uc);
  uc->hitTestEvent = e;
  // hitTestEvent is set for just this call, so that code run by the hit test can see which event
  // is being placed.
  UIControl_Control *c = findControl(m, xOf(e), yOf(e));
  clearHitFields(uc);
  if (c == nullptr) return nullptr;
  // Held until the caller is done: a handler may destroy the control.
  if (found != nullptr) {
    addRef(c);
    *found = c;
  }
  UIControl_Control *handler = nullptr;
  propagateEventToControl(e, c, nullptr, &handler);
  // The handler comes back with a reference, or null when nobody took the event. found is filled
  // even then, so the caller can tell an unhandled hit from a miss.
  return handler;
}

int ControlManager_routePointerEvent(IControlMgrClass *m, UIControl_UIEvent *e) {
  if (m == nullptr || e == nullptr || e->kind != PointerClass || m->uiControlContext == nullptr) return 0;
  // The component lock must already be held by the caller; it is not taken here.
  Comp_mutexHeldAssert(m->base.context, 1);
  UIControlContext *uc = m->uiControlContext;
  ControlManager_PointerSlot *s = chooseSlot(m, pointerOf(e));
  if (s == nullptr) return 0;

  // Retyping.
  bool pendingMove = false;
  // Copied before retyping, because starting a drag overwrites the event with the stored press and
  // the real move would be lost.
  UIControl_UIEvent moveCopy = *e;
  switch (e->type) {
  case ControlManager_Down:
    s->state = ControlManager_Pressed;
    s->down = *e;
    break;
  case ControlManager_Up:
    if (s->state == ControlManager_Pressed) {
      // An up that ends a press is moved back to the press position: down at (100, 100) and up at
      // (104, 98) is delivered at (100, 100), so small wander cannot change the target.
      e->data[1] = s->down.data[1];
      e->data[2] = s->down.data[2];
    } else if (s->state == ControlManager_Dragging) {
      e->type = ControlManager_DragEnd;
    }
    // The slot is idle from here on, but its capture is kept until step 5, since the delivery
    // below still needs it.
    s->state = ControlManager_Idle;
    break;
  case ControlManager_Move:
    if (s->state == ControlManager_Pressed) {
      // Small moves of a press are swallowed and reported as not handled.
      if (withinThresholds(m, s, e)) return 0;
      s->state = ControlManager_Dragging;
      // One move becomes two events. With a wander of 10, a press at (100, 100) and a move to
      // (115, 100) give a drag start at (100, 100), then a drag move at (115, 100).
      moveCopy.type = ControlManager_DragMove;
      pendingMove = true;
      *e = s->down;
      e->type = ControlManager_DragStart;
    } else if (s->state == ControlManager_Dragging) {
      e->type = ControlManager_DragMove;
    }
    break;
  case ControlManager_Hold:
    if (s->state == ControlManager_Dragging) e->type = ControlManager_DragMove;
    break;
  default: break;
  }

  int result = 0;
  UIControl_Control *target = nullptr, *found = nullptr;
  // A down never goes to an old capture; it is hit-tested afresh and the capture is dropped below.
  if (s->captured != nullptr && e->type != ControlManager_Down) {
    // 1. Captured: straight to the captured control, a drop notice first.
    clearHitFields(uc);
    uc->hitTestEvent = e;
    // The control under the pointer is still looked up, for the drop notice and hover tracking,
    // though the event goes to the captured one.
    found = findControl(m, xOf(e), yOf(e));
    addRef(found);
    clearHitFields(uc);
    if (e->type == ControlManager_DragEnd && found != nullptr) {
      UIControl_UIEvent drop = hoverEvent(e, HoverDrop);
      propagateEventToControl(&drop, found, nullptr, nullptr);
    }
    target = s->captured;
    addRef(target);
    // Phase 0 delivers to this control alone, without the capture and bubble walk.
    result = UIControl_Control_processUIEvent(target, e, 0);
    if (pendingMove) UIControl_Control_processUIEvent(target, &moveCopy, 0);
  } else {
    // 2. Hit test and chain delivery.
    target = propagateEvent(m, e, &found);
    result = target != nullptr;
    // A disabled handler still counts as having consumed the event, since result stays set, but it
    // gets no capture, hover or focus.
    if (target != nullptr && !enabled(target)) {
      release(target);
      release(found);
      target = found = nullptr;
    }
    if (e->type == ControlManager_Down) {
      release(s->captured);
      s->captured = nullptr;
    }
    if (target != nullptr) {
      // Whoever handles a drag or hold event owns the pointer from then on, so later moves reach
      // it even outside its bounds.
      if (e->type == ControlManager_DragMove || e->type == ControlManager_DragStart ||
          e->type == ControlManager_DragEnd || e->type == ControlManager_Hold)
        setCapture(s, target);
      if (pendingMove) UIControl_Control_processUIEvent(target, &moveCopy, 0);
    } else if (pendingMove) {
      // No control took the start: the move that began the drag goes where
      // the drag's later moves go, down the chain under it (a drag made of
      // one move would otherwise move nothing).
      UIControl_Control *under = nullptr;
      UIControl_Control *mover = propagateEvent(m, &moveCopy, &under);
      if (enabled(mover)) {
        setCapture(s, mover);
        result = 1;
      }
      release(mover);
      release(under);
    }
  }

  // 3. Hover tracking.
  bool same = m->hover != nullptr && found != nullptr && UIControl_Object_compareWeakRef(m->hover, O(found));
  if (!same && (m->hover != nullptr || found != nullptr)) {
    if (m->hover != nullptr) {
      UIControl_Control *old = (UIControl_Control *)UIControl_Object_fromWeakRef(m->hover);
      if (old != nullptr) {
        // No leave is sent when the pointer moves from a control to one of its descendants, as it
        // is still inside the old one.
        if (found == nullptr || !isAncestorOrSelf(old, found)) {
          UIControl_UIEvent leave = hoverEvent(e, HoverLeave);
          // Moving up to an ancestor stops the leave below that ancestor, which the pointer has
          // not left. Otherwise the leave goes up to the root.
          UIControl_Control *stop = found != nullptr && isAncestorOrSelf(found, old) ? found : nullptr;
          propagateEventToControl(&leave, old, stop, nullptr);
        }
        release(old);
      }
      UIControl_Object_destroyWeakRef(m->hover);
      m->hover = nullptr;
    }
    if (found != nullptr) {
      UIControl_UIEvent enter = hoverEvent(e, HoverEnter);
      propagateEventToControl(&enter, found, nullptr, nullptr);
      UIControl_Object_createWeakRef(O(found));
      m->hover = O(found);
    }
  }

  // 4. Gestures.
  if (target != nullptr && m->gestureManager != nullptr && UIControl_Control_gesturesEnabled(target) &&
      e->type >= ControlManager_DragMove && e->type <= ControlManager_DragEnd) {
    // The event type is passed on unchanged as the pen kind, so the drag types must keep the same
    // numbers as the GestureManager_Pen values.
    GestureManager_PenEvent pen = {e->type, xOf(e), yOf(e)};
    GestureManager_Answer answer = {};
    // Answers below a score of 50 are dropped. The gesture event's type is the moving flag: 1
    // during the stroke, 0 for the final answer.
    if (GestureManager_checkForGesture(m->gestureManager, nullptr, &pen, &answer) && answer.score >= 50) {
      UIControl_UIEvent gesture = {GestureClass, answer.moving, {answer.id, answer.score, 0, 0}};
      UIControl_Control_processUIEvent(target, &gesture, 0);
    }
  }

  // 5. Ending.
  if (e->type == ControlManager_Up) {
    release(s->captured);
    s->captured = nullptr;
  } else if (e->type == ControlManager_DragEnd) {
    // A drag end is followed by a plain up, so controls see both. This changes the caller's event,
    // and the focus test below sees the new type.
    e->type = ControlManager_Up;
    if (target != nullptr) {
      result = UIControl_Control_processUIEvent(target, e, 0);
    } else {
      // Nobody took the drag end, so the up gets a hit test of its own.
      UIControl_Control *again = nullptr;
      UIControl_Control *handler = propagateEvent(m, e, &again);
      result = handler != nullptr;
      if (handler != nullptr && !enabled(handler)) {
        release(again);
        again = nullptr;
      }
      if (again != nullptr) {
        // The reference held by again passes to found, which is released once at the end.
        release(found);
        found = again;
      }
      release(handler);
    }
    release(s->captured);
    s->captured = nullptr;
  }

  // 6. Focus on a press or a click.
  release(target);
  // Focus goes to the control that was hit, not to the one that handled the event. This must come
  // before found is released.
  if (found != nullptr && (e->type == ControlManager_Down || e->type == ControlManager_Click))
    UIControlContext_setFocus(uc, found);
  release(found);
  return result;
}

int IControlMgrClass_processUIEvent(IUIEventHandlerClass *sink, const UIEvent *event) {
  IControlMgrClass *m = sink != nullptr ? (IControlMgrClass *)sink->sink.owner : nullptr;
  if (m == nullptr || event == nullptr || event->type != UIEvent_Pointer) return 0;
  int phase = event->words[2];
  // Phases 0 to 2 are down, move and up; 0x100 to 0x108 carry the type directly, so 0x103 gives
  // type 3. Other phases are ignored.
  int type = phase == 0 ? ControlManager_Down : phase == 1 ? ControlManager_Move : phase == 2 ? ControlManager_Up
             : phase >= 0x100 && phase <= 0x108 ? phase - 0x100 : -1;
  if (type < 0) return 0;
  UIControl_UIEvent e = {PointerClass, type, {event->words[3], event->words[0], event->words[1], event->time}};
  return ControlManager_routePointerEvent(m, &e);
}

void IControlMgrClass_cancelDrag(IControlMgrClass *m) {
  if (m == nullptr || m->uiControlContext == nullptr) return;
  UIControl_Control *drag = UIControlContext_getDragControl(m->uiControlContext);
  if (drag != nullptr) UIControl_Interactive_cancelDrag(drag);
  // Only the captures go; the slot states stay. A pointer still dragging is therefore hit-tested
  // again on its next move and can be captured anew.
  for (ControlManager_PointerSlot &s : m->slots) {
    release(s.captured);
    s.captured = nullptr;
  }
}

int ControlManager_controlAtPointClickable(IControlMgrClass *m, int32_t x, int32_t y) {
  if (m == nullptr || m->uiControlContext == nullptr) return 0;
  Kelda_Context *ctx = m->base.context;
  Comp_lock(ctx);
  UIControlContext *uc = m->uiControlContext;
  // A made-up click, used only as the hit test's event; it is not delivered to any control.
  UIControl_UIEvent click = {PointerClass, ControlManager_Click, {1, x, y, 0}};
  clearHitFields(uc);
  uc->hitTestEvent = &click;
  UIControl_Control *c = findControl(m, x, y);
  clearHitFields(uc);
  int result = 0;
  if (enabled(c)) {
    if (UIControl_Control_isClickable(c)) {
      result = 1;
    } else {
      bool clickable = false, blocked = false;
      // The walk goes on past a clickable ancestor, because a disabled control higher up still
      // makes the point unclickable.
      for (UIControl_Control *p = UIControl_Control_getParentControl(c); p != nullptr;
           p = UIControl_Control_getParentControl(p)) {
        if (!enabled(p)) {
          blocked = true;
          break;
        }
        if (UIControl_Control_isClickable(p)) clickable = true;
      }
      result = !blocked && clickable;
    }
  }
  Comp_unlock(ctx);
  return result;
}
