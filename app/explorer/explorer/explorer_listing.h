// How the explorer fills its container: sizing the listing, populating
// only the rows near the visible ones as the container scrolls, the
// recent-documents time-line look, selection (a short flash, then
// navigation or the select handler), highlight and press-and-hold reports,
// and the switch between the two template sets.
#pragma once

#include <stdint.h>

#include "app/explorer/explorer/visual_explorer.h"

// Computes the entry count of the current listing, gives the container that
// many cells, sets the slider up and sizes the slot table.
UE2Error *VisualExplorer_reserve(VisualExplorer *explorer, int32_t *count);
// Creates the entries of rows first..last (within the listing) and returns
// those of the rows passed over to their pools.
UE2Error *VisualExplorer_populate(VisualExplorer *explorer, int32_t first, int32_t last);

// Container callbacks (the panel layer forwards to them).
void VisualExplorer_gridRangeCb(VisualExplorer *explorer, UE2Control *container, int32_t first, int32_t last);
void VisualExplorer_gridSelectCb(VisualExplorer *explorer, UE2Control *container, UE2Control *control, int32_t index);
void VisualExplorer_gridHighlightCb(VisualExplorer *explorer, UE2Control *container, intptr_t item, int32_t index);
void VisualExplorer_gridScrollCb(VisualExplorer *explorer, UE2Control *container, int32_t event, int32_t a, int32_t b,
                                 int32_t c, int32_t d);
// The end of the select flash (events 2 and 3).
void VisualExplorer_gridSelectCdCb(uintptr_t application, uintptr_t animation, uintptr_t event, void *explorer);
// Ends a select flash still playing at once, with its choice made (the
// select handler called); nothing without one.
void VisualExplorer_completeSelection(VisualExplorer *explorer);
// Press and hold on an entry (mouse kind 32).
void VisualExplorer_onMouseCb(uintptr_t application, uintptr_t control, uintptr_t kind, uintptr_t pointer,
                              void *explorer);

// Switches the templates view to another set (0xfffd, 0xfffe, 0xffff).
UE2Error *VisualExplorer_transformTemplateView(VisualExplorer *explorer, uint32_t type);
// Lays the templates view out for its current set at once (a switch cut short).
UE2Error *VisualExplorer_finishTemplateView(VisualExplorer *explorer);

// The tilt of the next time-line entry after one tilted by previous (0 for
// none): 2 to 10 degrees either way, never within 3 degrees of previous.
int32_t VisualExplorer_nextTilt(int32_t previous);

// The rows to populate for visible rows first..last of a listing of count:
// two rows of margin (none with exact), everything when the margin range
// covers half the listing; always within 0..count - 1. *wantFirst >
// *wantLast when the listing is empty.
void VisualExplorer_wantedRange(int32_t first, int32_t last, int32_t count, int exact, int32_t *wantFirst,
                                int32_t *wantLast);
