// The option blade: a blade whose content is one option grid, a row (or up
// to three rows) of image buttons with captions. It forwards the grid's
// taps, drags and drops to its owner, fits its height to the number of
// rows, and offers the grid's option operations under its own name so that
// the owner never touches the grid.
//
// Results are UE2Error handles, null on success; a null blade gives
// "<operation> invalid params" unless noted.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/blades/blades/blade.h"
#include "app/blades/widgets/option_grid.h"

typedef struct OptionBlade OptionBlade;

// (blade, option ID, ownerData).
typedef void (*OptionBlade_OptionCallback)(OptionBlade *blade, int optionId, void *ownerData);
// (blade, the dragged image, option ID, kind, mouse event, ownerData): the
// grid's drag values passed on.
typedef void (*OptionBlade_MouseCallback)(OptionBlade *blade, struct UE2Control *dragged, int optionId, int kind,
                                          const struct ControlEvent_Pointer *event, void *ownerData);

struct OptionBlade {
  Blade base;
  OptionBlade_OptionCallback selectCallback;
  OptionBlade_OptionCallback dragEnterCallback;
  OptionBlade_OptionCallback dragDropCallback;
  OptionBlade_OptionCallback dragExitCallback;
  OptionBlade_MouseCallback optionMouseCallback;
  OptionGrid *optionGrid;
  int autoRows; // the rows follow the screen width (set by a row count of -1)
};
static_assert(offsetof(OptionBlade, base) == 0, "an option blade is a blade");

// Builds the blade ("blade.option") with a grid of style 1 or 2 when given,
// else 0. The application and the select callback are required. *out is
// cleared first; on failure the blade is destroyed.
struct UE2Error *OptionBlade_create(struct UE2Application *application, const char *name, struct UE2Control *window,
                                    Blade_DismissCallback dismissCallback, OptionBlade_OptionCallback selectCallback,
                                    OptionBlade_OptionCallback dragEnterCallback,
                                    OptionBlade_OptionCallback dragDropCallback,
                                    OptionBlade_OptionCallback dragExitCallback,
                                    OptionBlade_MouseCallback optionMouseCallback, int gridStyle, void *ownerData,
                                    OptionBlade **out);
// Destroys the blade's controls and frees the record (null is ignored).
void OptionBlade_destroy(OptionBlade *blade);
// Rows 1, 2 or 3, or -1 for as many as the screen width needs (from then on
// every resize re-derives them). The blade takes the matching height.
struct UE2Error *OptionBlade_setRowCount(OptionBlade *blade, int rows);

struct UE2Error *OptionBlade_addOptions(OptionBlade *blade, const GridOptionProperties *options, unsigned count);
// Options whose pictures can be dragged out of the blade (clipping off).
struct UE2Error *OptionBlade_addDraggableOptions(OptionBlade *blade, const GridOptionProperties *options,
                                                 unsigned count);
// Separators 1 and 2 pass through, any other kind becomes none.
struct UE2Error *OptionBlade_addOption(OptionBlade *blade, const char *imageName, int captionId, int optionId,
                                       int separator);
struct UE2Error *OptionBlade_addSpacer(OptionBlade *blade);
struct UE2Error *OptionBlade_removeOption(OptionBlade *blade, int optionId);
struct UE2Error *OptionBlade_enableOption(OptionBlade *blade, int optionId, int enabled);
struct UE2Error *OptionBlade_setVisibleOption(OptionBlade *blade, int optionId, int visible);
struct UE2Error *OptionBlade_updateOptionImage(OptionBlade *blade, const char *imageName, int optionId);
struct UE2Error *OptionBlade_applyEffectToOption(OptionBlade *blade, int optionId, void *effect);
int OptionBlade_doesContainOption(OptionBlade *blade, int optionId);
struct UE2Error *OptionBlade_getOptionControl(OptionBlade *blade, int optionId, struct UE2Control **out);
struct UE2Error *OptionBlade_getDraggedOptionPosition(OptionBlade *blade, int optionId, int *x, int *y, int *width,
                                                      int *height);
struct UE2Error *OptionBlade_getOptionRenderBounds(OptionBlade *blade, int optionId, int *x, int *y, int *width,
                                                   int *height);
struct UE2Error *OptionBlade_getRowsForWidth(OptionBlade *blade, int width, int *out);
struct UE2Error *OptionBlade_makeControlDroppable(OptionBlade *blade, struct UE2Control *control, int optionId);
// Clipping of the content panel, then of the blade panel.
struct UE2Error *OptionBlade_setClipping(OptionBlade *blade, int on);
// The blade panel with a reference of its own (the caller destroys it).
struct UE2Error *OptionBlade_getControl(OptionBlade *blade, struct UE2Control **out);
struct UE2Error *OptionBlade_hitTest(OptionBlade *blade, int x, int y, int *out);
