// The transition popup: an option popup with sub-menus. Opening a page puts
// a further option grid on top of the container's stack, cross-fading over
// the previous page while the popup resizes and moves; going back (the
// owner's back option, or a tap outside the popup) returns to the page
// below, and a tap outside the first page closes the popup. The option
// popup's grid always designates the top page's grid, so the option
// operations act on the top page. At most three pages open beyond the
// first.
//
// Results are UE2Error handles, null on success.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/blades/popups/option_popup.h"

enum { TransitionPopup_MaxPages = 5 };

typedef struct TransitionPopup {
  OptionPopup optionPopup;
  OptionGrid *pageGrids[TransitionPopup_MaxPages]; // the grid of each open page, the first at 0
  int pageIndex;                                   // the top page (0: only the first)
} TransitionPopup;
static_assert(offsetof(TransitionPopup, optionPopup) == 0, "a transition popup is an option popup");

// Builds a hidden popup with its first page, placed by positionControl.
// Application, parent panel, onSelect and out are required; *out is
// cleared first. dragCallback serves the grids of the pages opened later.
struct UE2Error *TransitionPopup_create(struct UE2Application *application, const char *name,
                                        struct UE2Panel *parentPanel, int32_t arrowType, BasePopup_Notify onHide,
                                        OptionPopup_SelectCallback onSelect, OptionGrid_DragCallback dragCallback,
                                        int gridStyle, void *userData, int tightBorder,
                                        struct UE2Control *positionControl, TransitionPopup **out);
// Null is ignored.
void TransitionPopup_destroy(TransitionPopup *popup);
// Opens a page of count options in rows rows (at least 1); withProperties
// makes them draggable. On failure the new grid is destroyed.
struct UE2Error *TransitionPopup_transition(TransitionPopup *popup, const GridOptionProperties *options,
                                            unsigned count, int rows, int gridStyle, int withProperties);
// Goes back one page: 1 when done (and *closed = 1 when no page was left,
// the popup then destroyed), 0 on failure.
int TransitionPopup_back(TransitionPopup *popup, int *closed);
// Returns to the first page and fades out; 1 when the hiding consumed the
// tap that caused it.
int TransitionPopup_hide(TransitionPopup *popup);

struct UE2Error *TransitionPopup_adaptToScreenMode(TransitionPopup *popup, int32_t screenMode);
struct UE2Error *TransitionPopup_positionByControl(TransitionPopup *popup, struct UE2Control *control);
struct UE2Error *TransitionPopup_setPosition(TransitionPopup *popup, int32_t x, int32_t y);
struct UE2Error *TransitionPopup_getDimensions(TransitionPopup *popup, int32_t *width, int32_t *height);
struct UE2Error *TransitionPopup_resetDimensions(TransitionPopup *popup);
struct UE2Error *TransitionPopup_enableOption(TransitionPopup *popup, int optionId, int enable);
struct UE2Error *TransitionPopup_enableOptionIfContained(TransitionPopup *popup, int optionId, int enable);
struct UE2Error *TransitionPopup_removeOption(TransitionPopup *popup, int optionId);
struct UE2Error *TransitionPopup_setRowCount(TransitionPopup *popup, int rows);
struct UE2Error *TransitionPopup_addOptions(TransitionPopup *popup, const GridOptionProperties *options,
                                            unsigned count);
struct UE2Error *TransitionPopup_addOption(TransitionPopup *popup, const char *imageName, int captionId,
                                           int optionId, int separatorKind);
// 0 for a null popup.
int TransitionPopup_doesContainOption(TransitionPopup *popup, int optionId);
int TransitionPopup_isVisible(TransitionPopup *popup);
struct UE2Error *TransitionPopup_show(TransitionPopup *popup, struct UE2Control *above, struct UE2Control *below);
