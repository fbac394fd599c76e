/*
 * Moves a popup between the controls of a small stack, sliding or fading one out while the next
 * comes in, and refits the body and arrow around the newcomer. Push and pop change the stack and
 * hand both controls to transition, which completes a transition still running, starts the
 * animations and then sizes and places the popup. The place comes from a control or from a text
 * selection, and either calculation leaves its arrow shift in arrowOffset for the next layout. The
 * animation callbacks clear the transition state kept in the popup record. The remaining functions
 * check their arguments and pass the work to the base popup.
 */
#include "app/blades/popups/container_popup.h"

#include "app/blades/blades_util.h"
#include "app/blades/blades_host.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

// Ends an animated removal. Only event 2 of the animation still held in removeAnim counts, so an
// event from one already replaced does nothing. Both fields are cleared before removedCallback
// runs, so a push or pop made from the callback finds no removal left to finish.
void animRemoveDestroyCallback(uintptr_t, uintptr_t animation, uintptr_t event, void *data) {
  ContainerPopup *p = (ContainerPopup *)data;
  if (event != 2 || (UE2Animation *)animation != p->removeAnim) return;
  UE2Animation_destroy(p->removeAnim);
  p->removeAnim = nullptr;
  UE2Control *c = p->removingControl;
  p->removingControl = nullptr;
  if (c == nullptr) return;
  UE2Error_report(UE2Control_setVisible(c, 0));
  // Undoes the disabling done when the removal started, so the control can be pushed again later.
  UE2Error_report(UE2Control_setEnabled(c, 1));
  // The owner may destroy the popup: nothing of it is touched after this.
  if (p->removedCallback != nullptr) p->removedCallback(p, c, p->base.userData);
}

// Counterpart for the incoming control: it was disabled while it moved and takes input again from
// here on.
void animAddDestroyCallback(uintptr_t, uintptr_t animation, uintptr_t event, void *data) {
  ContainerPopup *p = (ContainerPopup *)data;
  if (event != 2 || (UE2Animation *)animation != p->addAnim) return;
  UE2Animation_destroy(p->addAnim);
  p->addAnim = nullptr;
  if (p->addingControl != nullptr) UE2Error_report(UE2Control_setEnabled(p->addingControl, 1));
  p->addingControl = nullptr;
}

// Turns the bounds of positionControl from origin and size into the left, top, right, bottom form
// the base expects. Only the horizontal arrow shift is kept, as the layout calls here pass 0 for
// the vertical one.
UE2Error *calculatePosByControl(ContainerPopup *p, int32_t w, int32_t h, int32_t *x, int32_t *y) {
  int32_t bx = 0, by = 0, bw = 0, bh = 0, dx = 0, dy = 0;
  UE2Error *e = UE2Control_getRenderBounds(p->positionControl, &bx, &by, &bw, &bh);
  if (e == nullptr)
    e = BasePopup_calculatePopupPositionForRect(&p->base, bx, by, bx + bw, by + bh, w, h, x, y, &dx, &dy);
  if (e == nullptr) p->arrowOffset = dx;
  return e;
}

// Tries above the selection, then below it, and overlaps it when neither has room. It also picks
// the arrow's edge and shift, so it has to run before a BasePopup_sizeToControl call that should
// show them.
UE2Error *calculatePosForSel(ContainerPopup *p, const ContainerPopup_Selection *sel, int32_t endActive, int32_t w,
                             int32_t h, int32_t *x, int32_t *y) {
  // Without a selection x, y, the arrow and its offset stay as they were, so the caller must
  // preset x and y.
  if (sel == nullptr) return nullptr;
  int32_t pw = 0, ph = 0;
  UE2Error *e = UE2Control_getDimensions(UE2Control_from(p->base.parentPanel), &pw, &ph);
  if (e != nullptr) return e;
  BladesHost *viewer = Blades_hostOf(p->base.application);
  int32_t T = viewer != nullptr ? viewer->documentAreaY : 0;
  int32_t arrow;
  // With selTop 300 and h 200, 200 < 290 holds, y becomes 100 and the popup's bottom edge meets
  // the selection's top. With selTop 150, selBottom 400 and ph 800 it goes below instead, as 600 <
  // 790, and y is 400.
  if (h < p->selTop - 10 && T < p->selTop) {
    *y = p->selTop - h;
    arrow = BasePopup_ArrowDown;
  } else if (h + p->selBottom < ph - 10) {
    *y = p->selBottom;
    arrow = BasePopup_ArrowUp;
  } else if (endActive == 1) {
    *y = sel->bottom - 16 - h;
    arrow = BasePopup_ArrowDown;
    // Keeps 10 pixels free at the bottom of the parent: with ph 800, h 200 and sel->bottom 830, y
    // starts at 614, 814 passes the limit of 791, and y becomes 590.
    if (*y + h >= ph - 9) *y = ph - 10 - h;
  } else {
    *y = p->selTop + 32;
    arrow = BasePopup_ArrowUp;
    // Keeps 10 pixels below the top of the document area: with T 50 and selTop 20, y starts at 52
    // and becomes 60.
    if (*y <= T + 9) *y = T + 10;
  }
  // The last argument asks for no resize here; the callers lay the popup out afterwards.
  e = BasePopup_setArrow(&p->base, arrow, 0);
  if (e != nullptr) return e;
  int32_t L = sel->left > 0 ? sel->left : 0;
  int32_t R = sel->right >= pw ? pw - 1 : sel->right;
  int32_t centre;
  // When the first and last x match the clamped box edges, the popup centres on the whole box: 100
  // to 300 gives 200. Otherwise it centres between one box edge and the x at the other end, chosen
  // by endActive.
  if (L == p->selFirstX && L < R && p->selLastX == R)
    centre = (L + R) / 2;
  else if (endActive == 1)
    centre = (R + p->selFirstX) / 2;
  else
    centre = (L + p->selLastX) / 2;
  *x = centre - w / 2;
  int32_t mw = 0, mh = 0, aw = 0, ah = 0;
  UE2Panel *margin = nullptr;
  // This panel is created only to read the margin size from its named definition and is destroyed
  // at once.
  e = UE2Panel_create(p->base.application, "panel.optionspopupMargin", 0, 0, 0, &margin);
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(margin), &mw, &mh);
  UE2Panel_destroy(margin);
  if (e == nullptr && p->base.arrowImage != nullptr) e = UE2Control_getDimensions(UE2Control_from(p->base.arrowImage), &aw, &ah);
  if (e != nullptr) return e;
  // The furthest the arrow may leave the middle without running into the margin: w 240, aw 20 and
  // mw 10 give 100. A popup too narrow for that gets 0, which keeps the arrow centred.
  int32_t limit = (w - aw) / 2 - mw;
  if (limit < 0) limit = 0;
  p->arrowOffset = 0;
  // When the popup is pushed back on screen, the arrow shifts the other way to keep pointing at
  // the centre. With w 240, limit 100 and centre 40, x is -80; it becomes 10 and the offset -90,
  // so the arrow sits at 130 - 90 = 40. The right edge mirrors this with a positive offset.
  if (*x <= 9) {
    p->arrowOffset = *x - 10 < -limit ? -limit : *x - 10;
    *x = 10;
  } else if (*x + w >= pw - 9) {
    p->arrowOffset = *x + w - pw + 10 > limit ? limit : *x + w - pw + 10;
    *x = pw - w - 10;
  }
  return nullptr;
}

// Where the popup goes for its new size: by the position control or by the
// stored selection; (0, 0) when neither is known.
UE2Error *positionFor(ContainerPopup *p, int32_t w, int32_t h, int32_t *x, int32_t *y) {
  *x = *y = 0;
  if (p->positionMode == 1) return p->positionControl != nullptr ? calculatePosByControl(p, w, h, x, y) : nullptr;
  return calculatePosForSel(p, p->selection, p->endActive, w, h, x, y);
}

// Completes a transition that is still running.
void finishTransition(ContainerPopup *p) {
  // The animation is released and the fields cleared before the callback, and the control is put
  // into the state it would have reached by the end of the animation.
  if (p->removeAnim != nullptr) {
    UE2Animation_release(&p->removeAnim);
    UE2Control *c = p->removingControl;
    p->removingControl = nullptr;
    if (c != nullptr) {
      UE2Error_report(UE2Control_setVisible(c, 0));
      // An interrupted fade leaves a partial alpha. Zero is harmless for later use because
      // transition sets the alpha of an incoming control again.
      UE2Error_report(UE2Control_setAlpha(c, 0));
      UE2Error_report(UE2Control_setEnabled(c, 1));
      if (p->removedCallback != nullptr) p->removedCallback(p, c, p->base.userData);
    }
  }
  if (p->addAnim != nullptr) {
    UE2Animation_release(&p->addAnim);
    UE2Control *c = p->addingControl;
    p->addingControl = nullptr;
    if (c != nullptr) {
      UE2Error_report(UE2Control_setEnabled(c, 1));
      UE2Error_report(UE2Control_setAlpha(c, 255));
      // An interrupted slide stops part way, so the control is put at its final place.
      UE2Error_report(UE2Control_setPosition(c, 0, 0));
    }
  }
}

// Builds the animation without starting it; on success the caller owns it through out, on failure
// out stays null. An incoming control ends at x 0 or alpha 255. An outgoing one 300 wide ends at
// -300 for SlideForward, at 300 for the other slide, or at alpha 0.
UE2Error *slideOrFade(ContainerPopup *p, UE2Control *c, int32_t kind, bool incoming, UE2Animation **out) {
  *out = nullptr;
  UE2Application *app = p->base.application;
  UE2Animation *a = nullptr;
  UE2Error *e = nullptr;
  if (kind == ContainerPopup_CrossFade) {
    e = UE2FadeAnimation_create(app, nullptr, &a);
    if (e == nullptr) e = UE2FadeAnimation_setDuration(a, ContainerPopup_TransitionTime);
    if (e == nullptr) e = UE2FadeAnimation_addControl(a, c);
    if (e == nullptr) e = UE2FadeAnimation_setAlpha(a, incoming ? 255 : 0);
  } else {
    int32_t w = 0, h = 0;
    e = UE2Control_getDimensions(c, &w, &h);
    int32_t x = 0;
    if (!incoming) x = kind == ContainerPopup_SlideForward ? -w : w;
    if (e == nullptr) e = UE2MoveAnimation_create(app, nullptr, &a);
    if (e == nullptr) e = UE2MoveAnimation_setDuration(a, ContainerPopup_TransitionTime);
    if (e == nullptr) e = UE2MoveAnimation_setType(a, 0, 0);
    if (e == nullptr) e = UE2MoveAnimation_addControl(a, c);
    if (e == nullptr) e = UE2MoveAnimation_addPosition(a, x, 0);
  }
  if (e != nullptr) {
    UE2Animation_destroy(a);
    return e;
  }
  *out = a;
  return nullptr;
}

// Either control may be null: the first push has nothing outgoing, and popping the last entry has
// nothing incoming, in which case the popup keeps its size and place.
UE2Error *transition(ContainerPopup *p, UE2Control *outgoing, UE2Control *incoming, int32_t kind) {
  Blades_RedrawHold hold(p->base.application);
  // Must come first: removeAnim, addAnim and their controls hold one transition only and are
  // overwritten below.
  finishTransition(p);
  UE2Error *e = nullptr;
  int32_t x = 0, y = 0;
  // The controls are swapped at once, without animations or removedCallback; only the popup's own
  // move is animated.
  if (kind == ContainerPopup_Immediate) {
    if (outgoing != nullptr) {
      e = UE2Control_setVisible(outgoing, 0);
      if (e == nullptr) e = UE2Control_setAlpha(outgoing, 0);
    }
    if (e != nullptr || incoming == nullptr) return e;
    e = UE2Control_positionBelow(incoming, nullptr);
    if (e == nullptr) e = UE2Control_setAlpha(incoming, 255);
    if (e == nullptr) e = UE2Control_setPosition(incoming, 0, 0);
    if (e == nullptr) e = UE2Control_setVisible(incoming, 1);
    int32_t w = 0, h = 0;
    if (e == nullptr) e = BasePopup_sizeToControl(&p->base, incoming, 0, 0, p->arrowOffset, 0, &w, &h);
    if (e == nullptr) e = positionFor(p, w, h, &x, &y);
    if (e == nullptr) e = BasePopup_movePopupWithAnim(&p->base, x, y, ContainerPopup_TransitionTime);
    return e;
  }
  UE2Animation *removing = nullptr, *adding = nullptr;
  if (outgoing != nullptr) e = slideOrFade(p, outgoing, kind, false, &removing);
  if (e == nullptr && incoming != nullptr) {
    // Alpha and position are set afresh because an earlier removal may have left the control
    // transparent or off to one side. It is made visible only after that, so it does not appear at
    // its old place.
    e = UE2Control_positionBelow(incoming, nullptr);
    if (kind == ContainerPopup_CrossFade) {
      if (e == nullptr) e = UE2Control_setAlpha(incoming, 0);
      if (e == nullptr) e = UE2Control_setPosition(incoming, 0, 0);
    } else {
      int32_t w = 0, h = 0;
      if (e == nullptr) e = UE2Control_getDimensions(incoming, &w, &h);
      // The start lies one width away, opposite to where the outgoing control goes: at 300 for
      // SlideForward with a width of 300, at -300 for the other slide.
      if (e == nullptr) e = UE2Control_setPosition(incoming, kind == ContainerPopup_SlideForward ? w : -w, 0);
      if (e == nullptr) e = UE2Control_setAlpha(incoming, 255);
    }
    if (e == nullptr) e = slideOrFade(p, incoming, kind, true, &adding);
    if (e == nullptr) e = UE2Control_setVisible(incoming, 1);
  }
  if (e == nullptr && outgoing != nullptr) {
    p->removingControl = outgoing;
    p->removingKind = kind;
    p->removeAnim = removing;
    // The record owns the animation from here. Clearing the local keeps the cleanup at the end
    // from destroying it; if the start fails, the next finishTransition or ContainerPopup_destroy
    // releases it.
    removing = nullptr;
    e = UE2Control_setEnabled(outgoing, 0);
    if (e == nullptr) e = UE2Animation_start(p->removeAnim, animRemoveDestroyCallback, p);
  }
  if (e == nullptr && incoming != nullptr) {
    p->addingControl = incoming;
    p->addingKind = kind;
    p->addAnim = adding;
    adding = nullptr;
    e = UE2Control_setEnabled(incoming, 0);
    if (e == nullptr) e = UE2Animation_start(p->addAnim, animAddDestroyCallback, p);
    int32_t w = 0, h = 0;
    // The final size is needed first, since the position depends on it. Positioning then sets
    // arrowOffset, which the layout call below reads, so these steps cannot be swapped.
    if (e == nullptr) e = ContainerPopup_calculatePopupSizeForControl(p, incoming, 1, &w, &h);
    if (e == nullptr) e = positionFor(p, w, h, &x, &y);
    if (e == nullptr)
      e = BasePopup_sizeToControl(&p->base, incoming, ContainerPopup_TransitionTime, 0, p->arrowOffset, 0, nullptr,
                                  nullptr);
    if (e == nullptr) e = BasePopup_movePopupWithAnim(&p->base, x, y, ContainerPopup_TransitionTime);
  }
  // Reached on every animated path; these are non-null only when an error came before the
  // handover.
  UE2Animation_destroy(removing);
  UE2Animation_destroy(adding);
  return e;
}

} // namespace

// The stack entries, positionControl and the transition fields are not set here but are read
// later, so the record must arrive zeroed. removedCallback may be null.
UE2Error *ContainerPopup_init(ContainerPopup *p, const char *name, UE2Application *application, UE2Panel *parentPanel,
                              int32_t arrowType, BasePopup_ShowHook showHook, BasePopup_HideHook hideHook,
                              BasePopup_Notify onShow, BasePopup_Notify onHide, uint32_t flags, int32_t showKind,
                              int32_t hideKind, int32_t modal, int32_t positionMode,
                              UE2Animation_Handler animSizeCallback, void *userData,
                              ContainerPopup_RemovedCallback removedCallback) {
  if (p == nullptr || application == nullptr || parentPanel == nullptr)
    return Blades_error(application, "ContainerPopup_init invalid params");
  UE2Error *e = BasePopup_init(&p->base, name, application, parentPanel, nullptr, arrowType, showHook, hideHook,
                               onShow, onHide, flags, showKind, hideKind, modal, animSizeCallback, userData);
  if (e != nullptr) return e;
  p->positionMode = positionMode;
  p->removedCallback = removedCallback;
  p->stackCount = 0;
  p->selFirstX = p->selTop = p->selLastX = p->selBottom = 0;
  p->selection = nullptr;
  p->endActive = p->directionKnown = 0;
  for (int32_t &v : p->lastBox) v = 0;
  p->arrowOffset = 0;
  return nullptr;
}

void ContainerPopup_destroy(ContainerPopup *p) {
  if (p == nullptr) return;
  // The base takes down its own animations and controls; the two transition animations belong to
  // this record and are released separately. The record itself is not freed.
  BasePopup_destroy(&p->base);
  UE2Animation_release(&p->removeAnim);
  UE2Animation_release(&p->addAnim);
}

// Only puts the control into the contents panel. Pushing does not do this, so a control has to be
// added separately from being pushed.
UE2Error *ContainerPopup_addControl(ContainerPopup *p, UE2Control *control) {
  if (p == nullptr || control == nullptr || p->base.contentsPanel == nullptr)
    return Blades_error(p != nullptr ? p->base.application : nullptr, "ContainerPopup_addControl invalid params");
  return UE2Panel_addControl(p->base.contentsPanel, control);
}

UE2Error *ContainerPopup_pushStack(ContainerPopup *p, int32_t kind, UE2Control *control) {
  if (p == nullptr) return Blades_error(nullptr, "ContainerPopup_pushStack invalid params");
  // A push onto a full stack changes nothing and still returns null; the stack count tells whether
  // it took effect.
  if (p->stackCount >= ContainerPopup_StackSize) return nullptr;
  // Entries occupy slots 1 to stackCount and slot 0 stays empty, so the first push finds a null
  // previous control. The array therefore needs StackSize + 1 slots.
  UE2Control *previous = p->stack[p->stackCount].control;
  p->stackCount++;
  p->stack[p->stackCount].control = control;
  p->stack[p->stackCount].kind = kind;
  return transition(p, previous, control, kind);
}

// The control handed back is the one now on top, not the one removed, and is null when the stack
// was empty or has just become so.
UE2Error *ContainerPopup_popStack(ContainerPopup *p, UE2Control **control) {
  if (control != nullptr) *control = nullptr;
  if (p == nullptr) return Blades_error(nullptr, "ContainerPopup_popStack invalid params");
  if (p->stackCount == 0) return nullptr;
  ContainerPopup_Entry removed = p->stack[p->stackCount];
  p->stack[p->stackCount] = ContainerPopup_Entry{nullptr, 0};
  p->stackCount--;
  UE2Control *top = p->stack[p->stackCount].control;
  if (control != nullptr) *control = top;
  // A control that slid in forward leaves by sliding back; the other kinds are used again
  // unchanged.
  int32_t kind = removed.kind == ContainerPopup_SlideForward ? ContainerPopup_SlideBack : removed.kind;
  return transition(p, removed.control, top, kind);
}

// Hides the stacked controls at once, without a transition or removedCallback. Forgetting the
// direction lets the next selection decide anew which end is being moved.
UE2Error *ContainerPopup_emptyStack(ContainerPopup *p) {
  if (p == nullptr) return Blades_error(nullptr, "ContainerPopup_emptyStack invalid params");
  p->stackCount = 0;
  UE2Error *e = nullptr;
  for (int32_t i = 0; i <= ContainerPopup_StackSize && e == nullptr; i++) {
    UE2Control *c = p->stack[i].control;
    if (c == nullptr) continue;
    p->stack[i] = ContainerPopup_Entry{nullptr, 0};
    e = UE2Control_setVisible(c, 0);
  }
  p->directionKnown = 0;
  return e;
}

int32_t ContainerPopup_getStackCount(ContainerPopup *p) { return p != nullptr ? p->stackCount : 0; }
int ContainerPopup_isStackEmpty(ContainerPopup *p) { return p == nullptr || p->stackCount == 0 ? 1 : 0; }

// Takes effect at the next transition, and only when positionMode is 1; nothing moves now.
void ContainerPopup_setPositionControl(ContainerPopup *p, UE2Control *control) {
  if (p != nullptr) p->positionControl = control;
}

UE2Error *ContainerPopup_setPosForSel(ContainerPopup *p, const ContainerPopup_Selection *sel, int32_t firstX,
                                      int32_t top, int32_t lastX, int32_t bottom) {
  if (p == nullptr || sel == nullptr)
    return Blades_error(p != nullptr ? p->base.application : nullptr, "ContainerPopup_setPosForSel invalid params");
  p->selFirstX = firstX;
  p->selTop = top;
  p->selLastX = lastX;
  p->selBottom = bottom;
  // The pointer is kept, not a copy, and later transitions read through it, so the selection must
  // stay alive until it is replaced.
  p->selection = sel;
  // The end that moves alone is taken as the active one, and the answer holds until the stack is
  // emptied. If the last box was 100, 200, 300, 220 and the new one is 100, 200, 350, 220,
  // endActive becomes 1. Both ends moving decides nothing, as on the first call, when lastBox is
  // all zero and neither corner is at the origin.
  if (!p->directionKnown) {
    bool startMoved = sel->left != p->lastBox[0] || sel->top != p->lastBox[1];
    bool endMoved = sel->right != p->lastBox[2] || sel->bottom != p->lastBox[3];
    if (endMoved && !startMoved) {
      p->endActive = 1;
      p->directionKnown = 1;
    } else if (startMoved && !endMoved) {
      p->endActive = 0;
      p->directionKnown = 1;
    }
  }
  p->lastBox[0] = sel->left;
  p->lastBox[1] = sel->top;
  p->lastBox[2] = sel->right;
  p->lastBox[3] = sel->bottom;
  int32_t w = 0, h = 0, x = 0, y = 0;
  UE2Error *e = BasePopup_getDimensions(&p->base, &w, &h);
  if (e == nullptr) e = calculatePosForSel(p, sel, p->endActive, w, h, &x, &y);
  // Lays the popup out again around its present contents, so that the arrow edge and offset just
  // chosen take effect.
  if (e == nullptr)
    e = BasePopup_sizeToControl(&p->base, (UE2Control *)p->base.contentsPanel, 0, 0, p->arrowOffset, 0, nullptr,
                                nullptr);
  if (e != nullptr) return e;
  // A popup already on screen glides to the new place; a hidden one is put there directly.
  if (BasePopup_isVisible(&p->base)) return BasePopup_movePopupWithAnim(&p->base, x, y, ContainerPopup_TransitionTime);
  return BasePopup_positionAbsolute(&p->base, x, y, p->arrowOffset, 0);
}

UE2Error *ContainerPopup_show(ContainerPopup *p, UE2Control *above, UE2Control *below) {
  return BasePopup_show(p != nullptr ? &p->base : nullptr, above, below);
}
int ContainerPopup_hide(ContainerPopup *p) { return BasePopup_hide(p != nullptr ? &p->base : nullptr); }
int ContainerPopup_isVisible(ContainerPopup *p) { return BasePopup_isVisible(p != nullptr ? &p->base : nullptr); }
UE2Error *ContainerPopup_setVisible(ContainerPopup *p, int32_t visible) {
  if (p == nullptr) return Blades_error(nullptr, "ContainerPopup_setVisible invalid params");
  return BasePopup_setVisible(&p->base, visible);
}
int ContainerPopup_isBeingShown(ContainerPopup *p) { return BasePopup_isBeingShown(p != nullptr ? &p->base : nullptr); }
int ContainerPopup_isBeingHidden(ContainerPopup *p) {
  return BasePopup_isBeingHidden(p != nullptr ? &p->base : nullptr);
}

UE2Error *ContainerPopup_adaptToScreenMode(ContainerPopup *p, int32_t screenMode) {
  if (p == nullptr) return Blades_error(nullptr, "ContainerPopup_adaptToScreenMode invalid params");
  return BasePopup_adaptToScreenMode(&p->base, screenMode);
}
// Does not change positionControl, so in mode 1 the next transition with an incoming control
// places the popup by the stored control again.
UE2Error *ContainerPopup_positionByControl(ContainerPopup *p, UE2Control *control) {
  if (p == nullptr || control == nullptr)
    return Blades_error(p != nullptr ? p->base.application : nullptr,
                        "ContainerPopup_positionByControl invalid params");
  return BasePopup_positionByControl(&p->base, control);
}
UE2Error *ContainerPopup_setPosition(ContainerPopup *p, int32_t x, int32_t y) {
  if (p == nullptr) return Blades_error(nullptr, "ContainerPopup_setPosition invalid params");
  return BasePopup_setPosition(&p->base, x, y);
}
UE2Error *ContainerPopup_getArrowSize(ContainerPopup *p, int32_t *width, int32_t *height) {
  if (p == nullptr || width == nullptr || height == nullptr)
    return Blades_error(p != nullptr ? p->base.application : nullptr, "ContainerPopup_getArrowSize invalid params");
  return BasePopup_getArrowSize(&p->base, width, height);
}
UE2Error *ContainerPopup_getDimensions(ContainerPopup *p, int32_t *width, int32_t *height) {
  if (p == nullptr || width == nullptr || height == nullptr)
    return Blades_error(p != nullptr ? p->base.application : nullptr, "ContainerPopup_getDimensions invalid params");
  return BasePopup_getDimensions(&p->base, width, height);
}
// Both outputs are required here, unlike in BasePopup_sizeToControl, which transition calls with
// null for them.
UE2Error *ContainerPopup_calculatePopupSizeForControl(ContainerPopup *p, UE2Control *control, int32_t withArrow,
                                                      int32_t *width, int32_t *height) {
  if (p == nullptr || control == nullptr || width == nullptr || height == nullptr)
    return Blades_error(p != nullptr ? p->base.application : nullptr,
                        "ContainerPopup_calculatePopupSizeForControl invalid params");
  return BasePopup_calculatePopupSizeForControl(&p->base, control, withArrow, width, height);
}
