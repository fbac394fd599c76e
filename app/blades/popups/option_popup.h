// The option popup: the small menu that pops out of a button. A container
// popup whose one page is an option grid; the owner fills the grid, lets
// the popup size itself to it, places it next to its button (the arrow
// pointing at it), shows it and hears of a tap through onSelect. It fades
// in and out and closes on a tap elsewhere, also on the top bar, a blade or
// a drag panel (that tap is consumed). Subtypes (a popup with further
// pages) embed OptionPopup at their head and give their own destroy
// callback, which frees their pages first.
//
// Results are UE2Error handles, null on success.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/blades/popups/container_popup.h"
#include "app/blades/widgets/option_grid.h"

typedef struct OptionPopup OptionPopup;

// (popup, option ID, user data).
typedef void (*OptionPopup_SelectCallback)(OptionPopup *popup, int optionId, void *userData);
// Destroys the popup and frees its record.
typedef void (*OptionPopup_DestroyCallback)(OptionPopup *popup);

struct OptionPopup {
  ContainerPopup container;
  OptionPopup_SelectCallback onSelect;
  OptionGrid_DragCallback dragCallback; // for the pages a subtype adds; not given to this grid
  OptionGrid *grid;
  int gridStyle;
  OptionPopup_DestroyCallback destroyCallback;
};
static_assert(offsetof(OptionPopup, container) == 0, "an option popup is a container popup");

// Builds a hidden option popup; application, parent panel, onSelect and out
// are required. *out is cleared first.
struct UE2Error *OptionPopup_create(struct UE2Application *application, const char *name, struct UE2Panel *parentPanel,
                                    int32_t arrowType, BasePopup_Notify onHide, OptionPopup_SelectCallback onSelect,
                                    OptionGrid_DragCallback dragCallback, int gridStyle, void *userData,
                                    int tightBorder, OptionPopup **out);
// The set-up a subtype shares: the container popup, the grid as its one
// page.
struct UE2Error *OptionPopup_init(struct UE2Application *application, const char *name, struct UE2Panel *parentPanel,
                                  int32_t arrowType, BasePopup_HideHook hideHook, BasePopup_Notify onHide,
                                  OptionPopup_SelectCallback onSelect, OptionGrid_DragCallback dragCallback,
                                  int gridStyle, void *userData, int tightBorder,
                                  ContainerPopup_RemovedCallback removedControlCallback,
                                  OptionPopup_DestroyCallback destroyCallback, UE2Animation_Handler animSizeCallback,
                                  OptionPopup *popup);
// Destroys any option popup through its destroy callback; null is ignored.
void OptionPopup_destroy(OptionPopup *popup);
// The plain option popup's destroy callback.
void OptionPopup_destroyCb(OptionPopup *popup);

struct UE2Error *OptionPopup_addOptions(OptionPopup *popup, const GridOptionProperties *options, unsigned count);
struct UE2Error *OptionPopup_addOption(OptionPopup *popup, const char *imageName, int captionId, int optionId,
                                       int separatorKind);
struct UE2Error *OptionPopup_removeOption(OptionPopup *popup, int optionId);
struct UE2Error *OptionPopup_removeOptionIfContains(OptionPopup *popup, int optionId);
int OptionPopup_doesContainOption(OptionPopup *popup, int optionId);
struct UE2Error *OptionPopup_enableOption(OptionPopup *popup, int optionId, int enable);
// Success without change when the grid does not hold the option.
struct UE2Error *OptionPopup_enableOptionIfContained(OptionPopup *popup, int optionId, int enable);
// Rows of at least 1.
struct UE2Error *OptionPopup_setRowCount(OptionPopup *popup, int rows);
// Sizes the grid to ceil(options / rows) × rows nominal options and the
// popup around it.
struct UE2Error *OptionPopup_resetDimensions(OptionPopup *popup);
struct UE2Error *OptionPopup_positionByControl(OptionPopup *popup, struct UE2Control *control);
struct UE2Error *OptionPopup_setPosition(OptionPopup *popup, int32_t x, int32_t y);
struct UE2Error *OptionPopup_getDimensions(OptionPopup *popup, int32_t *width, int32_t *height);
struct UE2Error *OptionPopup_adaptToScreenMode(OptionPopup *popup, int32_t screenMode);
int OptionPopup_isVisible(OptionPopup *popup);
struct UE2Error *OptionPopup_show(OptionPopup *popup, struct UE2Control *above, struct UE2Control *below);
// 1 when the hiding consumed the tap that caused it.
int OptionPopup_hide(OptionPopup *popup);
