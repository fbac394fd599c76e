/*
 * Runs the life of an anchored popup: a body image, an arrow and a contents panel inside one popup
 * panel, with an optional dimmed modal panel. The working order is init, sizeToControl, a
 * positioning call, then show; sizing records the layout and the arrow's base place, which
 * positioning then shifts. Show and hide go through hooks held in the record, and the default
 * hooks animate and finish in callbacks. Animations live in three slots (showAnim, hideAnim,
 * resizeAnim), and a default callback acts just when the animation it is told of is still the one
 * in its slot.
 */
#include "app/blades/popups/base_popup.h"

#include "app/blades/blades/blade_manager.h"
#include "app/blades/blades_util.h"
#include "app/blades/blades_host.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

// Indexed by the arrow type, for which BasePopup_init accepts 0 to 4, so the order here must
// follow the type codes.
const char *const ArrowImages[5] = {"image.optionspopupArrowUp", "image.optionspopupArrowDown",
                                    "image.optionspopupArrowLeft", "image.optionspopupArrowRight",
                                    "image.optionspopupArrowNone"};

// bx and by are the contents' offset inside the body; bw and bh are the extra added to the
// contents' size beyond that offset, at the right and the bottom. up, down and horizontal shift
// the arrow against the body's edge.
struct Insets {
  int32_t bx, by, bw, bh, up, down, horizontal;
};

// When both border flags are set, the dialog border wins. The result depends on the current arrow
// type, since horizontal is read for left and right arrows and is 0 otherwise, so the insets are
// read anew for each calculation.
void readInsets(BasePopup *p, Insets *in) {
  const char *border = (p->flags & BasePopup_DialogBorder) != 0  ? "panel.dialogpopupBorder"
                       : (p->flags & BasePopup_TightBorder) != 0 ? "panel.optionspopupTightBorder"
                                                                 : "panel.optionspopupBorder";
  in->bx = UE2Application_modelInt(p->application, border, "x");
  in->by = UE2Application_modelInt(p->application, border, "y");
  in->bw = UE2Application_modelInt(p->application, border, "width");
  in->bh = UE2Application_modelInt(p->application, border, "height");
  in->up = UE2Application_modelInt(p->application, "panel.optionspopupUpArrowOffset", "y");
  in->down = UE2Application_modelInt(p->application, "panel.optionspopupDownArrowOffset", "y");
  in->horizontal = p->arrowType == BasePopup_ArrowLeft || p->arrowType == BasePopup_ArrowRight
                       ? UE2Application_modelInt(p->application, "panel.optionspopupHorizArrowOffset", "x")
                       : 0;
}

// The size of the "panel.optionspopupMargin" panel.
UE2Error *margins(BasePopup *p, int32_t *w, int32_t *h) {
  *w = *h = 0;
  // Created just to be measured and not added to any parent; it is destroyed on the failure path
  // too.
  UE2Panel *margin = nullptr;
  UE2Error *e = UE2Panel_create(p->application, "panel.optionspopupMargin", 0, 0, 0, &margin);
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(margin), w, h);
  UE2Panel_destroy(margin);
  return e;
}

// Gives 0 by 0 when there is no arrow image. A failed measurement is reported here and not
// returned, so the size calculation carries on.
void arrowSize(BasePopup *p, int32_t *w, int32_t *h) {
  *w = *h = 0;
  if (p->arrowImage != nullptr) UE2Error_report(UE2Control_getDimensions(UE2Control_from(p->arrowImage), w, h));
}

// Half of a difference that may not be negative.
int32_t halfOf(int32_t difference) { return difference > 0 ? difference / 2 : 0; }

// The popup's size around control; with layout, the targets of every part
// go into the record.
UE2Error *calculateSize(BasePopup *p, UE2Control *control, int32_t withArrow, int32_t *width, int32_t *height,
                        bool layout) {
  int32_t cw = 0, ch = 0, aw = 0, ah = 0;
  UE2Error *e = UE2Control_getDimensions(control, &cw, &ch);
  if (e != nullptr) return e;
  arrowSize(p, &aw, &ah);
  Insets in;
  readInsets(p, &in);
  // With contents of 200 by 100, all four border values 10, an up offset of -4 and an arrow of 30
  // by 16, the body is 220 by 120 and an up-arrow popup is 220 by 132 (-4 + 16 + 120). The layout
  // below then puts the arrow at 95, 0, the body at 0, 12 and the contents at 10, 22.
  int32_t bodyW = in.bx + in.bw + cw, bodyH = in.by + in.bh + ch;
  if (!withArrow) {
    *width = bodyW;
    *height = bodyH;
  } else {
    switch (p->arrowType) {
    case BasePopup_ArrowUp: *width = bodyW, *height = in.up + ah + bodyH; break;
    case BasePopup_ArrowDown: *width = bodyW, *height = in.down + ah + bodyH; break;
    case BasePopup_ArrowLeft: *width = bodyW + aw, *height = bodyH; break;
    case BasePopup_ArrowRight: *width = aw - in.horizontal + bodyW, *height = bodyH; break;
    case BasePopup_ArrowNone: *width = bodyW, *height = bodyH; break;
    default: break;
    }
  }
  // A plain measurement stops here and leaves the record's targets as they were.
  if (!layout) return nullptr;
  p->popupWidth = *width;
  p->popupHeight = *height;
  p->contentsWidth = cw;
  p->contentsHeight = ch;
  p->bodyWidth = bodyW;
  p->bodyHeight = bodyH;
  p->arrowX = p->arrowY = p->bodyX = p->bodyY = 0;
  switch (p->arrowType) {
  case BasePopup_ArrowUp:
    p->arrowX = halfOf(p->popupWidth - aw);
    p->bodyY = in.up + ah;
    break;
  case BasePopup_ArrowDown:
    // The body stays at the top; the arrow starts at bodyH + down, so it ends exactly on the
    // popup's bottom edge.
    p->arrowX = halfOf(p->popupWidth - aw);
    p->arrowY = bodyH + in.down;
    break;
  case BasePopup_ArrowLeft:
    p->arrowX = in.horizontal;
    p->arrowY = halfOf(bodyH - ah);
    p->bodyX = aw;
    break;
  case BasePopup_ArrowRight:
    // The arrow starts at bodyW - horizontal and is aw wide, so its end meets the popup's right
    // edge.
    p->arrowX = bodyW - in.horizontal;
    p->arrowY = halfOf(bodyH - ah);
    break;
  default: break;
  }
  // Relies on the body's place chosen in the switch, so it has to come after it.
  p->contentsX = p->bodyX + in.bx;
  p->contentsY = p->bodyY + in.by;
  p->borderX = in.bx;
  p->borderY = in.by;
  return nullptr;
}

// Jumps the parts straight to the targets calculateSize recorded, stopping at the first error. The
// popup panel's own position is not among them; sizeToControl handles that separately.
UE2Error *applyTargets(BasePopup *p) {
  UE2Error *e = UE2Control_setDimensions(UE2Control_from(p->popupPanel), p->popupWidth, p->popupHeight);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(p->contentsPanel), p->contentsWidth, p->contentsHeight);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(p->bodyImage), p->bodyWidth, p->bodyHeight);
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(p->arrowImage), p->arrowX, p->arrowY);
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(p->bodyImage), p->bodyX, p->bodyY);
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(p->contentsPanel), p->contentsX, p->contentsY);
  return e;
}

// Joins anim to the running-together set in *slot; anim is consumed.
UE2Error *addParallel(UE2Animation **slot, UE2Animation *anim) {
  // The first animation goes into the slot as it is; a later one is composed with what the slot
  // holds.
  if (*slot == nullptr) {
    *slot = anim;
    return nullptr;
  }
  UE2Animation *both = nullptr;
  // Both source handles are given up once composed, so the slot owns just the composite. If
  // composing fails, the slot keeps its earlier animation and anim is still destroyed.
  UE2Error *e = UE2Animation_composeParallel(*slot, anim, &both);
  UE2Animation_destroy(anim);
  if (e != nullptr) return e;
  UE2Animation_destroy(*slot);
  *slot = both;
  return nullptr;
}

// Adds an animation from the control's present size to w by h (property 2 is the width, 3 the
// height) to the resize set. It does not start anything: the set is started as a whole later.
UE2Error *sizeAnim(BasePopup *p, UE2Control *c, int32_t w, int32_t h, int32_t duration) {
  int32_t cw = 0, ch = 0;
  UE2Error *e = UE2Control_getDimensions(c, &cw, &ch);
  if (e != nullptr) return e;
  UE2Animation *a = nullptr;
  e = UE2PropertyAnimation_create(p->application, nullptr, &a);
  if (e == nullptr) e = UE2PropertyAnimation_setDuration(a, (uint32_t)duration);
  if (e == nullptr) e = UE2PropertyAnimation_setType(a, 1, 4);
  if (e == nullptr) e = UE2PropertyAnimation_addControl(a, c);
  if (e == nullptr) e = UE2PropertyAnimation_addProperty(a, 2, cw, w);
  if (e == nullptr) e = UE2PropertyAnimation_addProperty(a, 3, ch, h);
  if (e != nullptr) {
    UE2Animation_destroy(a);
    return e;
  }
  return addParallel(&p->resizeAnim, a);
}

// Adds a move to x, y to the resize set, without starting it. With skipInPlace a control already
// there adds nothing; without it an animation is made regardless, so the caller is sure to have
// one to start and to get its callback.
UE2Error *moveAnim(BasePopup *p, UE2Control *c, int32_t x, int32_t y, int32_t duration, bool skipInPlace) {
  int32_t cx = 0, cy = 0;
  UE2Error *e = UE2Control_getPosition(c, &cx, &cy);
  if (e != nullptr) return e;
  if (skipInPlace && cx == x && cy == y) return nullptr;
  UE2Animation *a = nullptr;
  e = UE2MoveAnimation_create(p->application, nullptr, &a);
  if (e == nullptr) e = UE2MoveAnimation_setDuration(a, (uint32_t)duration);
  if (e == nullptr) e = UE2MoveAnimation_setType(a, 1, 4);
  if (e == nullptr) e = UE2MoveAnimation_addControl(a, c);
  if (e == nullptr) e = UE2MoveAnimation_addPosition(a, x, y);
  if (e != nullptr) {
    UE2Animation_destroy(a);
    return e;
  }
  return addParallel(&p->resizeAnim, a);
}

void hideFromBar(BladeManager *, void *data) { BasePopup_hide((BasePopup *)data); }

// Hands a click in the viewer to the popup's hide hook, coordinates included, and returns what the
// hook says about consuming it. The hook may end in the owner's onHide, so p is not used
// afterwards.
int onClickFileviewer(void *, int32_t x, int32_t y, void *data) {
  BasePopup *p = (BasePopup *)data;
  int consumed = 0;
  UE2Error_report(p->hideHook(p, x, y, &consumed));
  return consumed;
}

// The flag makes this safe to repeat: a second show does not register the popup twice. The
// handlers carry p as their data, so they must be removed before the record goes away.
void installClickHandlers(BasePopup *p) {
  if ((p->flags & BasePopup_HandlersSet) != 0) return;
  p->flags |= BasePopup_HandlersSet;
  BladesHost *viewer = Blades_hostOf(p->application);
  UE2Error_report(Blades_addOnClick(viewer, onClickFileviewer, 0, p));
  if ((p->flags & BasePopup_CloseOnBars) != 0 && viewer != nullptr && viewer->bladeManager != nullptr)
    UE2Error_report(BladeManager_setBladeClickedCallback(viewer->bladeManager, hideFromBar, p));
}

// Undoes installClickHandlers and does nothing when they are not installed, so the hide paths and
// destroy can all call it.
void removeClickHandlers(BasePopup *p) {
  if ((p->flags & BasePopup_HandlersSet) == 0) return;
  p->flags &= ~(uint32_t)BasePopup_HandlersSet;
  BladesHost *viewer = Blades_hostOf(p->application);
  Blades_removeOnClick(viewer, onClickFileviewer, p);
  // The blade manager holds one such callback. If its data is no longer p, another user has taken
  // it over since, and clearing it would cut that one off.
  if ((p->flags & BasePopup_CloseOnBars) != 0 && viewer != nullptr && viewer->bladeManager != nullptr &&
      viewer->bladeManager->bladeClickedData == p)
    UE2Error_report(BladeManager_setBladeClickedCallback(viewer->bladeManager, nullptr, nullptr));
}

void animShowCallback(uintptr_t, uintptr_t animation, uintptr_t event, void *data) {
  BasePopup *p = (BasePopup *)data;
  // Events 2 and 3 are treated as the end of the animation. The pointer test drops an event of an
  // animation that has been released or replaced, for instance when a hide cut the show short.
  if ((event != 2 && event != 3) || (UE2Animation *)animation != p->showAnim) return;
  UE2Animation_destroy(p->showAnim);
  p->showAnim = nullptr;
  // BasePopup_defaultShow disables the panel while the animation runs; from here on it takes
  // input.
  UE2Error_report(UE2Control_setEnabled(UE2Control_from(p->popupPanel), 1));
}

// The common end of the default hide, with or without an animation. The panel is enabled again
// because the animated hide disabled it, and the click handlers go first because nothing may
// follow onHide.
void finishHide(BasePopup *p) {
  removeClickHandlers(p);
  UE2Error_report(UE2Control_setEnabled(UE2Control_from(p->popupPanel), 1));
  UE2Error_report(UE2Control_setVisible(UE2Control_from(p->popupPanel), 0));
  // The owner may destroy the popup: nothing of it is touched after this.
  if (p->onHide != nullptr) UE2Error_report(p->onHide(p, p->userData));
}

void animHideCallback(uintptr_t, uintptr_t animation, uintptr_t event, void *data) {
  BasePopup *p = (BasePopup *)data;
  if ((event != 2 && event != 3) || (UE2Animation *)animation != p->hideAnim) return;
  UE2Animation_destroy(p->hideAnim);
  // The slot is emptied before finishHide, since the popup may be gone when that returns.
  p->hideAnim = nullptr;
  finishHide(p);
}

// Makes a fade of control to alpha without starting it; on success the caller owns *out. On
// failure *out stays null and the half-built animation is destroyed.
UE2Error *createFadeAnimation(UE2Application *application, UE2Control *control, int32_t alpha, UE2Animation **out) {
  if (application == nullptr || control == nullptr || out == nullptr)
    return Blades_error(application, "createFadeAnimation invalid params");
  *out = nullptr;
  UE2Animation *a = nullptr;
  UE2Error *e = UE2FadeAnimation_create(application, nullptr, &a);
  if (e == nullptr) e = UE2FadeAnimation_setDuration(a, BasePopup_FadeTime);
  if (e == nullptr) e = UE2FadeAnimation_addControl(a, control);
  if (e == nullptr) e = UE2FadeAnimation_setAlpha(a, alpha);
  if (e != nullptr) {
    UE2Animation_destroy(a);
    return e;
  }
  *out = a;
  return nullptr;
}

UE2Error *createSlideAnimation(UE2Application *application, UE2Control *control, int32_t x0, int32_t y0, int32_t x1,
                               int32_t y1, UE2Animation **out) {
  if (application == nullptr || control == nullptr || out == nullptr)
    return Blades_error(application, "createSlideAnimation invalid params");
  *out = nullptr;
  UE2Animation *a = nullptr;
  // The control is moved to the starting point at once, before the animation exists, so it is
  // already there when it is made visible.
  UE2Error *e = UE2Control_setPosition(control, x0, y0);
  if (e == nullptr) e = UE2PropertyAnimation_create(application, nullptr, &a);
  if (e == nullptr) e = UE2PropertyAnimation_setDuration(a, BasePopup_SlideTime);
  if (e == nullptr) e = UE2PropertyAnimation_setType(a, 0, 0);
  if (e == nullptr) e = UE2PropertyAnimation_addControl(a, control);
  if (e == nullptr) e = UE2PropertyAnimation_addProperty(a, 0, x0, x1);
  if (e == nullptr) e = UE2PropertyAnimation_addProperty(a, 1, y0, y1);
  if (e != nullptr) {
    UE2Animation_destroy(a);
    return e;
  }
  *out = a;
  return nullptr;
}

// Swaps the arrow image for one of the given type, which must be a valid index into ArrowImages.
// Size and positions are not updated here: the layout still belongs to the old arrow until
// sizeToControl runs.
UE2Error *setPopupArrow(BasePopup *p, int32_t type) {
  if (type == p->arrowType) return nullptr;
  Blades_RedrawHold hold(p->application);
  if (p->arrowImage != nullptr) {
    UE2Error_report(UE2Panel_removeControl(p->popupPanel, UE2Control_from(p->arrowImage)));
    UE2Image_destroy(p->arrowImage);
    p->arrowImage = nullptr;
  }
  UE2Error *e = UE2Image_create(p->application, ArrowImages[type], 0, 0, 0, &p->arrowImage);
  if (e == nullptr) e = UE2Panel_addControl(p->popupPanel, UE2Control_from(p->arrowImage));
  // Recorded once the new image is in the panel, so a failed swap is not taken for a finished one
  // by the early return above.
  if (e == nullptr) p->arrowType = type;
  return e;
}

// Gives 0 by 0 when the application has no viewer.
void screenSize(BasePopup *p, int32_t *w, int32_t *h) {
  BladesHost *viewer = Blades_hostOf(p->application);
  *w = viewer != nullptr ? viewer->screenWidth : 0;
  *h = viewer != nullptr ? viewer->screenHeight : 0;
}

} // namespace

// Fills the record and builds the popup's parts under parentPanel. The panel, image and animation
// pointers are not cleared first, so p must come zeroed: the failure path and later releases read
// them. The two drag flags exclude each other, and the resize callback and both hooks are
// required, while onShow and onHide may be null.
UE2Error *BasePopup_init(BasePopup *p, const char *name, UE2Application *application, UE2Panel *parentPanel,
                         const char *bodyImageName, int32_t arrowType, BasePopup_ShowHook showHook,
                         BasePopup_HideHook hideHook, BasePopup_Notify onShow, BasePopup_Notify onHide, uint32_t flags,
                         int32_t showKind, int32_t hideKind, int32_t modal, UE2Animation_Handler animSizeCallback,
                         void *userData) {
  if (p == nullptr || arrowType < 0 || arrowType > 4 || animSizeCallback == nullptr ||
      (flags & (BasePopup_Draggable5 | BasePopup_Draggable9)) == (BasePopup_Draggable5 | BasePopup_Draggable9))
    return Blades_error(application, "BasePopup_init: Error invalid params");
  if (showHook == nullptr || hideHook == nullptr) return Blades_error(application, "BasePopup_init: NULL callback");
  p->application = application;
  p->parentPanel = parentPanel;
  p->name = name;
  p->showHook = showHook;
  p->hideHook = hideHook;
  p->onShow = onShow;
  p->onHide = onHide;
  // HandlersSet is the record's own state, not a caller's option; left in, it would make
  // installClickHandlers believe its work was done.
  p->flags = flags & ~(uint32_t)BasePopup_HandlersSet;
  p->showKind = showKind;
  p->hideKind = hideKind;
  p->modal = modal;
  p->animSizeCallback = animSizeCallback;
  p->userData = userData;
  // Differs from every type accepted above, so the setPopupArrow call below cannot return early
  // and does create the image.
  p->arrowType = BasePopup_ArrowUnset;
  UE2Error *e = nullptr;
  if (modal) {
    int32_t w = 0, h = 0;
    screenSize(p, &w, &h);
    e = UE2Panel_create(application, "dialogModalPanel", 0, 0, 0, &p->modalPanel);
    if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(p->modalPanel), w, h);
    if (e == nullptr) e = UE2Panel_addControl(parentPanel, UE2Control_from(p->modalPanel));
  }
  if (e == nullptr) e = UE2Panel_create(application, "panel.optionspopup", 0, 0, 0, &p->popupPanel);
  if (e == nullptr && (flags & BasePopup_Draggable5) != 0) e = UE2Control_setDragSupport(UE2Control_from(p->popupPanel), 5);
  if (e == nullptr && (flags & BasePopup_Draggable9) != 0) e = UE2Control_setDragSupport(UE2Control_from(p->popupPanel), 9);
  if (e == nullptr) e = UE2Panel_addControl(parentPanel, UE2Control_from(p->popupPanel));
  if (e == nullptr)
    e = UE2Image_create(application, bodyImageName != nullptr ? bodyImageName : "image.optionspopupBody", 0, 0, 0,
                        &p->bodyImage);
  if (e == nullptr) e = UE2Panel_addControl(p->popupPanel, UE2Control_from(p->bodyImage));
  if (e == nullptr) e = setPopupArrow(p, arrowType);
  if (e == nullptr) e = UE2Panel_create(application, "panel.popupcontents", 0, 0, 0, &p->contentsPanel);
  if (e == nullptr) e = UE2Panel_addControl(p->popupPanel, UE2Control_from(p->contentsPanel));
  if (e != nullptr) {
    // Undoes a partial build: what may have joined the parent is taken out before it is destroyed.
    if (p->modalPanel != nullptr) UE2Error_report(UE2Panel_removeControl(parentPanel, UE2Control_from(p->modalPanel)));
    if (p->popupPanel != nullptr) UE2Error_report(UE2Panel_removeControl(parentPanel, UE2Control_from(p->popupPanel)));
    UE2Panel_destroy(p->modalPanel);
    UE2Image_destroy(p->bodyImage);
    UE2Image_destroy(p->arrowImage);
    UE2Panel_destroy(p->contentsPanel);
    UE2Panel_destroy(p->popupPanel);
    // Cleared so that a later BasePopup_destroy does not destroy the same parts again.
    p->modalPanel = p->popupPanel = p->contentsPanel = nullptr;
    p->bodyImage = p->arrowImage = nullptr;
  }
  return e;
}

// Takes the popup apart but does not free p, and does not call onHide. A record without an
// application is taken as one that was not set up.
void BasePopup_destroy(BasePopup *p) {
  if (p == nullptr || p->application == nullptr) return;
  // First, because a click arriving later would reach the hide hook with panels that no longer
  // exist. Releasing the animations comes next, before the controls they act on.
  removeClickHandlers(p);
  UE2Animation_release(&p->showAnim);
  UE2Animation_release(&p->hideAnim);
  UE2Animation_release(&p->resizeAnim);
  UE2Image_destroy(p->arrowImage);
  UE2Image_destroy(p->bodyImage);
  UE2Panel_destroy(p->contentsPanel);
  if (p->modalPanel != nullptr)
    UE2Error_report(UE2Panel_removeControl(p->parentPanel, UE2Control_from(p->modalPanel)));
  UE2Panel_destroy(p->modalPanel);
  // The handle is ours whether or not the parent still held the panel.
  if (p->popupPanel != nullptr)
    UE2Error_report(UE2Panel_removeControl(p->parentPanel, UE2Control_from(p->popupPanel)));
  UE2Panel_destroy(p->popupPanel);
  p->arrowImage = p->bodyImage = nullptr;
  p->contentsPanel = p->modalPanel = p->popupPanel = nullptr;
}

// The anchors are stored in the record because the default hook reads them there and ignores its
// own parameters. The screen mode is applied after the hook has succeeded, so each show picks up
// the mode then in force.
UE2Error *BasePopup_show(BasePopup *p, UE2Control *above, UE2Control *below) {
  if (p == nullptr) return nullptr;
  p->aboveControl = above;
  p->belowControl = below;
  UE2Error *e = p->showHook(p, above, below);
  if (e != nullptr) return e;
  int32_t mode = 0;
  e = UE2Application_getScreenMode(p->application, &mode);
  if (e == nullptr) e = BasePopup_adaptToScreenMode(p, mode);
  return e;
}

// Runs the hide hook with 0, 0 in place of a click point. With the default hook and an animation,
// the popup is still visible on return and onHide comes later.
int BasePopup_hide(BasePopup *p) {
  if (p == nullptr) return 0;
  int consumed = 0;
  UE2Error_report(p->hideHook(p, 0, 0, &consumed));
  return consumed;
}

// Hides without the hook and without an animation. Both slots are released, so a late event of
// either animation no longer matches and onHide is not called a second time by animHideCallback.
void BasePopup_hideImmediate(BasePopup *p) {
  if (p == nullptr) return;
  UE2Animation_release(&p->showAnim);
  UE2Animation_release(&p->hideAnim);
  removeClickHandlers(p);
  UE2Error *e = UE2Control_setVisible(UE2Control_from(p->popupPanel), 0);
  // Alpha 0 is also where a finished fade-out leaves the panel, so a later fade-in starts from the
  // same state.
  if (e == nullptr) e = UE2Control_setAlpha(UE2Control_from(p->popupPanel), 0);
  if (e != nullptr) {
    UE2Error_destroy(e);
    return;
  }
  // Last, because the owner may destroy the popup in it. When hiding the panel failed above, it is
  // not called.
  if (p->onHide != nullptr) UE2Error_report(p->onHide(p, p->userData));
}

UE2Error *BasePopup_defaultShow(BasePopup *p, UE2Control *, UE2Control *) {
  if (p == nullptr) return Blades_error(nullptr, "BasePopup_defaultShow invalid params");
  // A show during a hide cancels the hide: its callback will not run, so finishHide and onHide are
  // skipped.
  UE2Animation_release(&p->hideAnim);
  UE2Error *e = UE2Control_setVisible(UE2Control_from(p->popupPanel), 1);
  // A show that is already running is left to finish, without a second onShow or a restart.
  if (e != nullptr || p->showAnim != nullptr) return e;
  if (p->aboveControl != nullptr) e = UE2Control_positionAbove(UE2Control_from(p->popupPanel), p->aboveControl);
  if (e == nullptr && p->belowControl != nullptr) e = UE2Control_positionBelow(UE2Control_from(p->popupPanel), p->belowControl);
  if (e == nullptr && p->showKind == BasePopup_AnimFade)
    e = createFadeAnimation(p->application, UE2Control_from(p->popupPanel), 255, &p->showAnim);
  // Slides in from beyond the left edge to the centre, replacing any above or below placement. On
  // a 1000 by 600 screen a 400 by 200 popup goes from -400, 200 to 300, 200.
  if (e == nullptr && p->showKind == BasePopup_AnimSlide) {
    int32_t sw = 0, sh = 0, pw = 0, ph = 0;
    screenSize(p, &sw, &sh);
    e = UE2Control_getDimensions(UE2Control_from(p->popupPanel), &pw, &ph);
    if (e == nullptr)
      e = createSlideAnimation(p->application, UE2Control_from(p->popupPanel), -pw, (sh - ph) / 2, (sw - pw) / 2, (sh - ph) / 2,
                               &p->showAnim);
    if (e == nullptr) e = UE2Control_setVisible(UE2Control_from(p->popupPanel), 1);
    // An earlier fade-out or BasePopup_hideImmediate can have left the alpha at 0, and the slide
    // itself does not change it.
    if (e == nullptr) e = UE2Control_setAlpha(UE2Control_from(p->popupPanel), 255);
  }
  // Runs before the click handlers are installed and the animation starts; an error from it ends
  // the show.
  if (e == nullptr && p->onShow != nullptr) e = p->onShow(p, p->userData);
  if (e == nullptr) installClickHandlers(p);
  // No input while the popup moves or fades; animShowCallback, or the branch without an animation,
  // enables it again.
  if (e == nullptr) e = UE2Control_setEnabled(UE2Control_from(p->popupPanel), 0);
  if (e == nullptr && p->modal && p->modalPanel != nullptr) {
    UE2Animation *dim = nullptr;
    e = UE2PropertyAnimation_create(p->application, nullptr, &dim);
    if (e == nullptr) e = UE2PropertyAnimation_setDuration(dim, BasePopup_DimTime);
    if (e == nullptr) e = UE2PropertyAnimation_addControl(dim, UE2Control_from(p->modalPanel));
    if (e == nullptr) e = UE2PropertyAnimation_addProperty(dim, 9, 0, BasePopup_DimAlpha);
    UE2Animation *both = nullptr;
    // The dimming plays first, then the popup's own animation. The composite takes over the
    // showAnim slot, so it is the one animShowCallback must match.
    if (e == nullptr) e = UE2Animation_composeSequential(dim, p->showAnim, &both);
    UE2Animation_destroy(dim);
    if (e == nullptr) {
      UE2Animation_destroy(p->showAnim);
      p->showAnim = both;
    }
  }
  if (e == nullptr && p->showAnim == nullptr) {
    // Without an animation the popup is shown at once.
    return UE2Control_setEnabled(UE2Control_from(p->popupPanel), 1);
  }
  if (e == nullptr) e = UE2Animation_start(p->showAnim, animShowCallback, p);
  if (e != nullptr) {
    UE2Animation_destroy(p->showAnim);
    p->showAnim = nullptr;
  }
  return e;
}

UE2Error *BasePopup_defaultHide(BasePopup *p, int32_t, int32_t, int *consumed) {
  if (p == nullptr) return Blades_error(nullptr, "BasePopup_defaultHide invalid params");
  // Settled before anything else, since finishHide may destroy p and its flags with it. It is the
  // same for a repeated hide: a popup that closes on the bars consumes the click.
  if (consumed != nullptr) *consumed = (p->flags & BasePopup_CloseOnBars) != 0 ? 1 : 0;
  // A hide during a show cuts the show short; a hide already running is then left alone.
  UE2Animation_release(&p->showAnim);
  if (p->hideAnim != nullptr) return nullptr;
  UE2Error *e = nullptr;
  if (p->hideKind == BasePopup_AnimFade) e = createFadeAnimation(p->application, UE2Control_from(p->popupPanel), 0, &p->hideAnim);
  if (p->hideKind == BasePopup_AnimSlide) {
    int32_t x = 0, y = 0, w = 0, h = 0;
    e = UE2Control_getPosition(UE2Control_from(p->popupPanel), &x, &y);
    if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(p->popupPanel), &w, &h);
    // Leaves to the left from wherever the popup is now, keeping its y: a popup 400 wide at 300,
    // 200 ends at -400, 200.
    if (e == nullptr) e = createSlideAnimation(p->application, UE2Control_from(p->popupPanel), x, y, -w, y, &p->hideAnim);
  }
  if (e == nullptr && p->hideAnim == nullptr) {
    // Without an animation the popup is hidden at once.
    finishHide(p);
    return nullptr;
  }
  if (e == nullptr) e = UE2Control_setEnabled(UE2Control_from(p->popupPanel), 0);
  if (e == nullptr) e = UE2Animation_start(p->hideAnim, animHideCallback, p);
  if (e != nullptr) {
    UE2Animation_destroy(p->hideAnim);
    // An empty slot lets the next hide try again instead of returning early.
    p->hideAnim = nullptr;
  }
  return e;
}

// The stock animSizeCallback. Emptying the slot matters: while resizeAnim is set, sizeToControl
// takes the resize as unfinished and jumps to its targets first.
void BasePopup_defaultAnimSizeCallback(uintptr_t, uintptr_t animation, uintptr_t event, void *data) {
  BasePopup *p = (BasePopup *)data;
  if ((event != 2 && event != 3) || (UE2Animation *)animation != p->resizeAnim) return;
  UE2Animation_destroy(p->resizeAnim);
  p->resizeAnim = nullptr;
}

// Lays the popup out around control, at once when duration is 0 or less, otherwise by animation.
// With a duration but no keepCentred the animations are gathered and not started here;
// BasePopup_movePopupWithAnim then adds the popup's move and starts them together. The arrow
// offsets shift the arrow from its centred place.
UE2Error *BasePopup_sizeToControl(BasePopup *p, UE2Control *control, int32_t duration, int32_t keepCentred,
                                  int32_t arrowDx, int32_t arrowDy, int32_t *width, int32_t *height) {
  if (p == nullptr || control == nullptr)
    return Blades_error(p != nullptr ? p->application : nullptr, "BasePopup_sizeToControl invalid params");
  UE2Error *e = nullptr;
  // An unfinished resize is completed on the spot, so that the old size and position read below
  // are its end values and not some midway ones. keepCentred here is still the earlier call's.
  if (p->resizeAnim != nullptr) {
    UE2Animation_release(&p->resizeAnim);
    e = applyTargets(p);
    if (e == nullptr && p->keepCentred) e = UE2Control_setPosition(UE2Control_from(p->popupPanel), p->targetX, p->targetY);
    if (e != nullptr) return e;
  }
  int32_t oldW = 0, oldH = 0, w = 0, h = 0;
  e = UE2Control_getDimensions(UE2Control_from(p->popupPanel), &oldW, &oldH);
  if (e == nullptr) e = calculateSize(p, control, 1, &w, &h, true);
  if (e != nullptr) return e;
  // The unshifted place is kept because BasePopup_positionAbsolute adds its offsets to it; adding
  // to the shifted one would let shifts pile up.
  p->arrowBaseX = p->arrowX;
  p->arrowBaseY = p->arrowY;
  p->arrowX += arrowDx;
  p->arrowY += arrowDy;
  e = UE2Control_setVisible(UE2Control_from(p->arrowImage), 1);
  if (e == nullptr && duration <= 0) e = applyTargets(p);
  if (e == nullptr && duration > 0) {
    e = sizeAnim(p, UE2Control_from(p->popupPanel), p->popupWidth, p->popupHeight, duration);
    if (e == nullptr) e = sizeAnim(p, UE2Control_from(p->contentsPanel), p->contentsWidth, p->contentsHeight, duration);
    if (e == nullptr) e = sizeAnim(p, UE2Control_from(p->bodyImage), p->bodyWidth, p->bodyHeight, duration);
    if (e == nullptr) e = moveAnim(p, UE2Control_from(p->arrowImage), p->arrowX, p->arrowY, duration, true);
    if (e == nullptr) e = moveAnim(p, UE2Control_from(p->bodyImage), p->bodyX, p->bodyY, duration, true);
    if (e == nullptr) e = moveAnim(p, UE2Control_from(p->contentsPanel), p->contentsX, p->contentsY, duration, true);
  }
  p->keepCentred = keepCentred;
  if (e == nullptr && keepCentred) {
    int32_t x = 0, y = 0;
    e = UE2Control_getPosition(UE2Control_from(p->popupPanel), &x, &y);
    // Holds the horizontal centre: at x 100, growing from 200 to 300 wide gives x 50, and the
    // centre stays at 200.
    p->targetX = x + (oldW - p->popupWidth) / 2;
    // A down arrow points at something below, so the bottom edge is held: y 50 growing from 100 to
    // 160 high becomes -10, with the bottom still at 150. Other types hold the top edge.
    p->targetY = p->arrowType == BasePopup_ArrowDown ? y + oldH - p->popupHeight : y;
    if (e == nullptr && duration <= 0) e = UE2Control_setPosition(UE2Control_from(p->popupPanel), p->targetX, p->targetY);
    if (e == nullptr && duration > 0) e = moveAnim(p, UE2Control_from(p->popupPanel), p->targetX, p->targetY, duration, false);
    // The slot is empty when everything was set at once, and then there is nothing to start.
    if (e == nullptr && p->resizeAnim != nullptr) e = UE2Animation_start(p->resizeAnim, p->animSizeCallback, p);
  }
  if (e != nullptr) {
    UE2Animation_release(&p->resizeAnim);
    return e;
  }
  // These are the target sizes, valid at once even while the animation has yet to reach them, so a
  // caller can work out the final position.
  if (width != nullptr) *width = p->popupWidth;
  if (height != nullptr) *height = p->popupHeight;
  // The screen can have changed size since init, so the modal panel is fitted to it again at each
  // resize.
  if (p->modal && p->modalPanel != nullptr) {
    int32_t sw = 0, sh = 0;
    screenSize(p, &sw, &sh);
    e = UE2Control_setDimensions(UE2Control_from(p->modalPanel), sw, sh);
  }
  return e;
}

// Measures without touching the layout: what sizeToControl would give for control, or the body
// alone when withArrow is 0.
UE2Error *BasePopup_calculatePopupSizeForControl(BasePopup *p, UE2Control *control, int32_t withArrow,
                                                 int32_t *width, int32_t *height) {
  if (p == nullptr || control == nullptr || width == nullptr || height == nullptr)
    return Blades_error(p != nullptr ? p->application : nullptr, "calculatePopupSizeForControl invalid params");
  return calculateSize(p, control, withArrow, width, height, false);
}

// Works out where a popup of w by h goes beside the rectangle, which is in the parent panel's
// coordinates, and moves nothing. dx tells how far the arrow must shift to keep pointing at the
// rectangle after the popup was pushed in from a side; dy stays 0.
UE2Error *BasePopup_calculatePopupPositionForRect(BasePopup *p, int32_t l, int32_t t, int32_t r, int32_t b, int32_t w,
                                                  int32_t h, int32_t *x, int32_t *y, int32_t *dx, int32_t *dy) {
  if (p == nullptr || x == nullptr || y == nullptr || dx == nullptr || dy == nullptr)
    return Blades_error(p != nullptr ? p->application : nullptr,
                        "BasePopup_calculatePopupPositionForRect invalid params");
  *dx = *dy = 0;
  int32_t mw = 0, mh = 0, pw = 0, ph = 0;
  UE2Error *e = (p->flags & BasePopup_NoMargins) != 0 ? nullptr : margins(p, &mw, &mh);
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(p->parentPanel), &pw, &ph);
  if (e != nullptr) return e;
  switch (p->arrowType) {
  // An up arrow means the popup hangs below the rectangle and a down arrow that it stands above
  // it, each overlapping the edge by the margin mh. Left and right arrows put it to the right and
  // left, without a margin.
  case BasePopup_ArrowUp: *x = (l + r - w) / 2, *y = b - mh; break;
  case BasePopup_ArrowDown: *x = (l + r - w) / 2, *y = t + mh - h; break;
  case BasePopup_ArrowLeft: *x = r, *y = (t + b - h) / 2; break;
  case BasePopup_ArrowRight: *x = l - w, *y = (t + b - h) / 2; break;
  default: *x = (l + r - w) / 2, *y = (t + b - h) / 2; break;
  }
  // For a rectangle from 0 to 40 and a popup 200 wide, x is -80, so dx is -80 and x becomes 0. An
  // arrow centred at 100 then moves to 20, the rectangle's middle.
  if (*x < 0) {
    *dx = *x;
    *x = 0;
  } else if (*x + w > pw) {
    *dx = *x + w - pw;
    *x = pw - w;
  }
  // The top bar's height: a sheet's tab strip under it does not push the
  // bar's popups lower than in other documents.
  BladesHost *viewer = Blades_hostOf(p->application);
  int32_t th = viewer != nullptr ? viewer->topBarBottom : 0;
  // The popup may reach into the bar by up to the margin: with a bar of 50 and a margin of 8, y 44
  // stays and y 40 becomes 50. A popup pushed down this way is not checked against the bottom
  // edge.
  if (*y < th - mh)
    *y = th;
  else if (*y + h > ph)
    *y = ph - h;
  return nullptr;
}

// Uses the panel's present size, so the popup has to be sized first. For an animated resize, take
// the target size from sizeToControl and pass it to calculatePopupPositionForRect instead.
UE2Error *BasePopup_positionByRect(BasePopup *p, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (p == nullptr) return Blades_error(nullptr, "BasePopup_positionByRect invalid params");
  int32_t w = 0, h = 0, x = 0, y = 0, dx = 0, dy = 0;
  UE2Error *e = UE2Control_getDimensions(UE2Control_from(p->popupPanel), &w, &h);
  if (e == nullptr) e = BasePopup_calculatePopupPositionForRect(p, left, top, right, bottom, w, h, &x, &y, &dx, &dy);
  if (e == nullptr) e = BasePopup_positionAbsolute(p, x, y, dx, dy);
  return e;
}

UE2Error *BasePopup_positionByControl(BasePopup *p, UE2Control *control) {
  if (p == nullptr || control == nullptr)
    return Blades_error(p != nullptr ? p->application : nullptr, "BasePopup_positionByControl invalid params");
  int32_t x = 0, y = 0, w = 0, h = 0;
  UE2Error *e = UE2Control_getRenderBounds(control, &x, &y, &w, &h);
  if (e == nullptr) e = BasePopup_positionByRect(p, x, y, x + w, y + h);
  return e;
}

// The offsets count from the base place sizeToControl stored, not from where the arrow is now, so
// repeated calls do not add up.
UE2Error *BasePopup_positionAbsolute(BasePopup *p, int32_t x, int32_t y, int32_t arrowDx, int32_t arrowDy) {
  if (p == nullptr) return Blades_error(nullptr, "BasePopup_positionAbsolute invalid params");
  UE2Error *e = UE2Control_setPosition(UE2Control_from(p->arrowImage), p->arrowBaseX + arrowDx, p->arrowBaseY + arrowDy);
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(p->popupPanel), x, y);
  return e;
}

// Joins the move to whatever sizeToControl has left in resizeAnim and starts the whole set, so
// size and position change together.
UE2Error *BasePopup_movePopupWithAnim(BasePopup *p, int32_t x, int32_t y, int32_t duration) {
  if (p == nullptr) return Blades_error(nullptr, "BasePopup_movePopupWithAnim invalid params");
  UE2Error *e = moveAnim(p, UE2Control_from(p->popupPanel), x, y, duration, false);
  if (e == nullptr) e = UE2Animation_start(p->resizeAnim, p->animSizeCallback, p);
  if (e != nullptr) UE2Animation_release(&p->resizeAnim);
  return e;
}

UE2Error *BasePopup_setArrow(BasePopup *p, int32_t arrowType, int32_t resize) {
  if (p == nullptr || arrowType < 0 || arrowType >= BasePopup_ArrowUnset)
    return Blades_error(p != nullptr ? p->application : nullptr, "BasePopup_setArrow invalid params");
  UE2Error *e = setPopupArrow(p, arrowType);
  // Measures the contents panel itself, so the contents keep their size while the body and arrow
  // are laid out for the new type. The arrow is centred again; position the popup afterwards to
  // restore an edge shift.
  if (e == nullptr && resize) e = BasePopup_sizeToControl(p, UE2Control_from(p->contentsPanel), 0, 0, 0, 0, nullptr, nullptr);
  return e;
}

int32_t BasePopup_getArrowType(BasePopup *p) { return p != nullptr ? p->arrowType : BasePopup_ArrowUnset; }

UE2Error *BasePopup_getArrowSize(BasePopup *p, int32_t *width, int32_t *height) {
  if (p == nullptr || width == nullptr || height == nullptr || p->arrowImage == nullptr)
    return Blades_error(p != nullptr ? p->application : nullptr, "BasePopup_getArrowSize invalid params");
  return UE2Control_getDimensions(UE2Control_from(p->arrowImage), width, height);
}

// Moves the popup alone and leaves the arrow's shift as it is, unlike BasePopup_positionAbsolute.
UE2Error *BasePopup_setPosition(BasePopup *p, int32_t x, int32_t y) {
  if (p == nullptr) return Blades_error(nullptr, "BasePopup_setPosition invalid params");
  return UE2Control_setPosition(UE2Control_from(p->popupPanel), x, y);
}

UE2Error *BasePopup_getPosition(BasePopup *p, int32_t *x, int32_t *y) {
  if (p == nullptr || x == nullptr || y == nullptr)
    return Blades_error(p != nullptr ? p->application : nullptr, "BasePopup_getPosition invalid params");
  return UE2Control_getPosition(UE2Control_from(p->popupPanel), x, y);
}

UE2Error *BasePopup_getDimensions(BasePopup *p, int32_t *width, int32_t *height) {
  if (p == nullptr || width == nullptr || height == nullptr)
    return Blades_error(p != nullptr ? p->application : nullptr, "BasePopup_getDimensions invalid params");
  return UE2Control_getDimensions(UE2Control_from(p->popupPanel), width, height);
}

// Switches the panel alone: no hook, animation, click handlers or owner's notice is involved.
UE2Error *BasePopup_setVisible(BasePopup *p, int32_t visible) {
  if (p == nullptr) return Blades_error(nullptr, "BasePopup_setVisible invalid params");
  return UE2Control_setVisible(UE2Control_from(p->popupPanel), visible);
}

// Stays 1 during an animated hide, since finishHide clears the visibility at the end;
// BasePopup_isBeingHidden tells the two apart. A failed query is reported and counts as hidden.
int BasePopup_isVisible(BasePopup *p) {
  if (p == nullptr) return 0;
  int32_t v = 0;
  UE2Error *e = UE2Control_getVisible(UE2Control_from(p->popupPanel), &v);
  if (e != nullptr) {
    UE2Error_report(e);
    return 0;
  }
  return v != 0 ? 1 : 0;
}

// True from the start of the show animation until its callback empties the slot, so a popup shown
// without an animation does not pass through this state.
int BasePopup_isBeingShown(BasePopup *p) { return p != nullptr && p->showAnim != nullptr ? 1 : 0; }
int BasePopup_isBeingHidden(BasePopup *p) { return p != nullptr && p->hideAnim != nullptr ? 1 : 0; }

// Mode 3 puts the desaturate effect on the contents panel, and any other mode takes it off again,
// so a popup last shown in mode 3 gets its colours back. The body and arrow are not touched.
UE2Error *BasePopup_adaptToScreenMode(BasePopup *p, int32_t screenMode) {
  if (p == nullptr) return Blades_error(nullptr, "BasePopup_adaptToScreenMode invalid params");
  if (screenMode == 3) return Blades_addDesaturate(p->application, UE2Control_from(p->contentsPanel));
  Blades_removeDesaturate(p->application, UE2Control_from(p->contentsPanel));
  return nullptr;
}
