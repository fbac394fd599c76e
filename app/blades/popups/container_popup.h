// The container popup: a base popup whose contents are a stack of content
// controls. Showing a sub-page pushes a control, going back pops it; the
// change from one control to the next is immediate (kind 0), a cross-fade
// (1) or a horizontal slide forward (2) or back (3), while the popup body
// resizes and moves to fit the new control, all in 175 ms.
//
// The popup places itself next to a control (position mode 1: option
// popups) or next to the document selection (any other mode), above or
// below it, clamped to the screen with its arrow shifted so that it still
// points at the selection. Every content control stays a child of the
// contents panel for the popup's whole life; only its visibility, alpha,
// position and enabled state change. Concrete popups embed ContainerPopup
// at the head of their record.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/blades/popups/base_popup.h"

typedef struct ContainerPopup ContainerPopup;

// Called when a content control has finished leaving (popup, control,
// userData).
typedef void (*ContainerPopup_RemovedCallback)(ContainerPopup *popup, struct UE2Control *control, void *userData);

// A selection as the popup reads it: its bounding box in screen pixels.
typedef struct ContainerPopup_Selection {
  int32_t left, top, right, bottom;
} ContainerPopup_Selection;

enum {
  ContainerPopup_Immediate = 0,
  ContainerPopup_CrossFade = 1,
  ContainerPopup_SlideForward = 2,
  ContainerPopup_SlideBack = 3
};
enum { ContainerPopup_StackSize = 4, ContainerPopup_TransitionTime = 175 };

typedef struct ContainerPopup_Entry {
  struct UE2Control *control;
  int32_t kind;
} ContainerPopup_Entry;

struct ContainerPopup {
  BasePopup base;
  struct UE2Control *removingControl;
  int32_t removingKind;
  struct UE2Control *addingControl;
  int32_t addingKind;
  ContainerPopup_Entry stack[ContainerPopup_StackSize + 1]; // entry 0 stays empty
  int32_t stackCount;
  ContainerPopup_RemovedCallback removedCallback;
  UE2Animation *removeAnim;
  UE2Animation *addAnim;
  int32_t selFirstX, selTop, selLastX, selBottom;
  const ContainerPopup_Selection *selection; // the caller's
  int32_t endActive;
  int32_t directionKnown;
  int32_t lastBox[4];
  int32_t arrowOffset;
  int32_t positionMode;
  struct UE2Control *positionControl;
};

static_assert(offsetof(ContainerPopup, base) == 0, "a container popup is a base popup");

struct UE2Error *ContainerPopup_init(ContainerPopup *popup, const char *name, struct UE2Application *application,
                                     struct UE2Panel *parentPanel, int32_t arrowType, BasePopup_ShowHook showHook,
                                     BasePopup_HideHook hideHook, BasePopup_Notify onShow, BasePopup_Notify onHide,
                                     uint32_t flags, int32_t showKind, int32_t hideKind, int32_t modal,
                                     int32_t positionMode, UE2Animation_Handler animSizeCallback, void *userData,
                                     ContainerPopup_RemovedCallback removedCallback);
void ContainerPopup_destroy(ContainerPopup *popup);
struct UE2Error *ContainerPopup_addControl(ContainerPopup *popup, struct UE2Control *control);
struct UE2Error *ContainerPopup_pushStack(ContainerPopup *popup, int32_t kind, struct UE2Control *control);
struct UE2Error *ContainerPopup_popStack(ContainerPopup *popup, struct UE2Control **control);
struct UE2Error *ContainerPopup_emptyStack(ContainerPopup *popup);
int32_t ContainerPopup_getStackCount(ContainerPopup *popup);
int ContainerPopup_isStackEmpty(ContainerPopup *popup);
void ContainerPopup_setPositionControl(ContainerPopup *popup, struct UE2Control *control);
struct UE2Error *ContainerPopup_setPosForSel(ContainerPopup *popup, const ContainerPopup_Selection *selection,
                                             int32_t firstX, int32_t top, int32_t lastX, int32_t bottom);
struct UE2Error *ContainerPopup_show(ContainerPopup *popup, struct UE2Control *above, struct UE2Control *below);
int ContainerPopup_hide(ContainerPopup *popup);
int ContainerPopup_isVisible(ContainerPopup *popup);
struct UE2Error *ContainerPopup_setVisible(ContainerPopup *popup, int32_t visible);
int ContainerPopup_isBeingShown(ContainerPopup *popup);
int ContainerPopup_isBeingHidden(ContainerPopup *popup);
struct UE2Error *ContainerPopup_adaptToScreenMode(ContainerPopup *popup, int32_t screenMode);
struct UE2Error *ContainerPopup_positionByControl(ContainerPopup *popup, struct UE2Control *control);
struct UE2Error *ContainerPopup_setPosition(ContainerPopup *popup, int32_t x, int32_t y);
struct UE2Error *ContainerPopup_getArrowSize(ContainerPopup *popup, int32_t *width, int32_t *height);
struct UE2Error *ContainerPopup_getDimensions(ContainerPopup *popup, int32_t *width, int32_t *height);
struct UE2Error *ContainerPopup_calculatePopupSizeForControl(ContainerPopup *popup, struct UE2Control *control,
                                                             int32_t withArrow, int32_t *width, int32_t *height);
