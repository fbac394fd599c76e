// The base of every popup: a panel floating over the document view with a
// stretchable body image, an optional arrow image pointing at the control
// or text the popup belongs to, and a contents panel into which the
// concrete popup puts its controls.
//
// The base sizes the body and the arrow around a contents control, places
// the popup next to a rectangle so that it stays on screen (shifting the
// arrow when it has to be moved), animates showing (fade or slide), hiding
// and resizing, optionally dims everything behind it with a modal panel,
// and closes itself when the user taps the document elsewhere. Concrete
// popups embed BasePopup at the head of their record (the container popup
// and, through it, the option popup) and pass the standard hooks or their
// own that end in them.
//
// Coordinates are pixels relative to the parent panel. Results are UE2Error
// handles, null on success; the predicates return a plain int.
#pragma once

#include <stdint.h>

#include "ui/ue2/animation/ue2_animation.h"

struct UE2Application;
struct UE2Control;
struct UE2Panel;
struct UE2Image;
struct UE2Error;

typedef struct BasePopup BasePopup;

typedef struct UE2Error *(*BasePopup_ShowHook)(BasePopup *popup, struct UE2Control *above, struct UE2Control *below);
typedef struct UE2Error *(*BasePopup_HideHook)(BasePopup *popup, int32_t x, int32_t y, int *consumed);
typedef struct UE2Error *(*BasePopup_Notify)(BasePopup *popup, void *userData);

// Arrow types.
enum {
  BasePopup_ArrowUp = 0,    // on the top edge, the popup below its target
  BasePopup_ArrowDown = 1,  // on the bottom edge, the popup above its target
  BasePopup_ArrowLeft = 2,  // on the left edge, the popup right of its target
  BasePopup_ArrowRight = 3, // on the right edge, the popup left of its target
  BasePopup_ArrowNone = 4,
  BasePopup_ArrowUnset = 5
};

// Flags.
enum {
  BasePopup_TightBorder = 0x01,
  BasePopup_CloseOnBars = 0x02,    // also closes when the top bar, a blade or a drag panel is tapped
  BasePopup_HandlersSet = 0x04,    // internal: the tap handlers are installed
  BasePopup_NoMargins = 0x08,
  BasePopup_DialogBorder = 0x10,
  BasePopup_Draggable5 = 0x20,
  BasePopup_Draggable9 = 0x40
};

// Show and hide kinds.
enum { BasePopup_AnimNone = 0, BasePopup_AnimFade = 1, BasePopup_AnimSlide = 2 };

struct BasePopup {
  struct UE2Application *application; // its user data is the file viewer's record
  struct UE2Panel *parentPanel;
  const char *name;
  struct UE2Control *aboveControl;
  struct UE2Control *belowControl;
  UE2Animation *showAnim;
  int32_t showKind;
  UE2Animation *hideAnim;
  int32_t hideKind;
  UE2Animation *resizeAnim;
  int32_t popupWidth, popupHeight;
  int32_t contentsWidth, contentsHeight;
  int32_t bodyWidth, bodyHeight;
  int32_t keepCentred;
  int32_t targetX, targetY;
  int32_t contentsX, contentsY;
  int32_t bodyX, bodyY;
  int32_t borderX, borderY;
  int32_t arrowX, arrowY;
  UE2Animation_Handler animSizeCallback; // (application, animation, event, popup)
  int32_t modal;
  struct UE2Panel *modalPanel;
  struct UE2Panel *popupPanel;
  struct UE2Panel *contentsPanel;
  struct UE2Image *arrowImage;
  struct UE2Image *bodyImage;
  int32_t arrowType;
  BasePopup_ShowHook showHook;
  BasePopup_HideHook hideHook;
  BasePopup_Notify onShow;
  BasePopup_Notify onHide;
  int32_t arrowBaseX, arrowBaseY;
  uint32_t flags;
  void *userData;
};

// The animation lengths.
enum { BasePopup_FadeTime = 175, BasePopup_SlideTime = 200, BasePopup_DimTime = 200, BasePopup_DimAlpha = 80 };

struct UE2Error *BasePopup_init(BasePopup *popup, const char *name, struct UE2Application *application,
                                struct UE2Panel *parentPanel, const char *bodyImageName, int32_t arrowType,
                                BasePopup_ShowHook showHook, BasePopup_HideHook hideHook, BasePopup_Notify onShow,
                                BasePopup_Notify onHide, uint32_t flags, int32_t showKind, int32_t hideKind,
                                int32_t modal, UE2Animation_Handler animSizeCallback, void *userData);
// Removes the handlers, stops the animations and destroys the controls; the
// record stays the concrete popup's. Null (or a popup never initialised)
// does nothing.
void BasePopup_destroy(BasePopup *popup);
struct UE2Error *BasePopup_show(BasePopup *popup, struct UE2Control *above, struct UE2Control *below);
// Runs the hide hook; 1 when the hiding consumed the tap that caused it.
int BasePopup_hide(BasePopup *popup);
void BasePopup_hideImmediate(BasePopup *popup);
struct UE2Error *BasePopup_defaultShow(BasePopup *popup, struct UE2Control *above, struct UE2Control *below);
struct UE2Error *BasePopup_defaultHide(BasePopup *popup, int32_t x, int32_t y, int *consumed);
void BasePopup_defaultAnimSizeCallback(uintptr_t application, uintptr_t animation, uintptr_t event, void *popup);
// Lays the popup out around control; with duration > 0 the change is built
// into resizeAnim (started here only with keepCentred, else by the caller).
struct UE2Error *BasePopup_sizeToControl(BasePopup *popup, struct UE2Control *control, int32_t duration,
                                         int32_t keepCentred, int32_t arrowDx, int32_t arrowDy, int32_t *width,
                                         int32_t *height);
struct UE2Error *BasePopup_calculatePopupSizeForControl(BasePopup *popup, struct UE2Control *control,
                                                        int32_t withArrow, int32_t *width, int32_t *height);
struct UE2Error *BasePopup_calculatePopupPositionForRect(BasePopup *popup, int32_t left, int32_t top, int32_t right,
                                                         int32_t bottom, int32_t popupWidth, int32_t popupHeight,
                                                         int32_t *x, int32_t *y, int32_t *arrowDx,
                                                         int32_t *arrowDy);
struct UE2Error *BasePopup_positionByRect(BasePopup *popup, int32_t left, int32_t top, int32_t right, int32_t bottom);
struct UE2Error *BasePopup_positionByControl(BasePopup *popup, struct UE2Control *control);
struct UE2Error *BasePopup_positionAbsolute(BasePopup *popup, int32_t x, int32_t y, int32_t arrowDx, int32_t arrowDy);
struct UE2Error *BasePopup_movePopupWithAnim(BasePopup *popup, int32_t x, int32_t y, int32_t duration);
struct UE2Error *BasePopup_setArrow(BasePopup *popup, int32_t arrowType, int32_t resize);
int32_t BasePopup_getArrowType(BasePopup *popup);
struct UE2Error *BasePopup_getArrowSize(BasePopup *popup, int32_t *width, int32_t *height);
struct UE2Error *BasePopup_setPosition(BasePopup *popup, int32_t x, int32_t y);
struct UE2Error *BasePopup_getPosition(BasePopup *popup, int32_t *x, int32_t *y);
struct UE2Error *BasePopup_getDimensions(BasePopup *popup, int32_t *width, int32_t *height);
struct UE2Error *BasePopup_setVisible(BasePopup *popup, int32_t visible);
int BasePopup_isVisible(BasePopup *popup);
int BasePopup_isBeingShown(BasePopup *popup);
int BasePopup_isBeingHidden(BasePopup *popup);
struct UE2Error *BasePopup_adaptToScreenMode(BasePopup *popup, int32_t screenMode);
