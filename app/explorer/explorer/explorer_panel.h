// The explorer's container layer. Entries are shown in one of two
// containers of the inner panel: a grid for folders, home, templates and
// cloud listings, and a function math path laid out by the time line for
// recent documents (a third control is shown with it). This layer binds the
// containers and forwards their events to the explorer, picks the current
// container, fills and empties cells, moves the highlight and scrolls, sizes
// the grid's cells and the time line, fades a selected time-line item and
// turns two-finger pinches on either container into pinch reports.
//
// Every operation returns the first container error; with the containers
// missing they do nothing and return null.
#pragma once

#include <stdint.h>

#include "app/explorer/explorer/visual_explorer.h"

typedef struct UE2ControlCollection UE2ControlCollection;

// What Panel_clear does with each entry control it takes out of a
// container (return it to its pool, or destroy it).
typedef void (*VisualExplorer_ReturnFn)(VisualExplorer *explorer, UE2Control *control);

// Binds the containers (the explorer takes over the references) and the
// explorer's callbacks; nothing when a grid is bound already. path and
// third may be null.
UE2Error *VisualExplorer_Panel_init(VisualExplorer *explorer, UE2Grid *grid, UE2MathPath *path, UE2Control *third,
                                    VisualExplorer_ContainerSelectFn selectFn,
                                    VisualExplorer_ContainerHighlightFn highlightFn,
                                    VisualExplorer_ContainerRangeFn rangeFn,
                                    VisualExplorer_ContainerScrollFn scrollFn, VisualExplorer_PinchFn pinchFn);
// The path container in recent-documents mode, else the grid; no reference.
UE2Control *VisualExplorer_Panel_currentContainer(VisualExplorer *explorer);
// Shows the path container and the third control (pathMode) or the grid.
UE2Error *VisualExplorer_Panel_switchContainer(VisualExplorer *explorer, int32_t pathMode);
// Adds empty cells to the current container until it holds n.
UE2Error *VisualExplorer_Panel_reserve(VisualExplorer *explorer, int32_t n);
// Lays the grid's columns and cells out for cells of the given size (0
// takes the grid's current one) and sizes the time line to the path.
UE2Error *VisualExplorer_Panel_resize(VisualExplorer *explorer, int32_t cellWidth, int32_t cellHeight);
UE2Error *VisualExplorer_Panel_update(VisualExplorer *explorer);
UE2Error *VisualExplorer_Panel_setEnabled(VisualExplorer *explorer, int32_t on);
UE2Error *VisualExplorer_Panel_setFocus(VisualExplorer *explorer);
UE2Error *VisualExplorer_Panel_setHighlight(VisualExplorer *explorer, int32_t index, int32_t update);
UE2Error *VisualExplorer_Panel_removeControl(VisualExplorer *explorer, UE2Control *control);
// The control of the current container's cell index, with a reference.
UE2Error *VisualExplorer_Panel_getControlByIndex(VisualExplorer *explorer, int32_t index, UE2Control **out);
UE2Error *VisualExplorer_Panel_getControls(VisualExplorer *explorer, UE2ControlCollection **out);
// The grid's scroll position; the path container reports (0, 0).
UE2Error *VisualExplorer_Panel_setScrollDetails(VisualExplorer *explorer, int32_t a, int32_t b);
UE2Error *VisualExplorer_Panel_getScrollDetails(VisualExplorer *explorer, int32_t *a, int32_t *b);
UE2Error *VisualExplorer_Panel_enableScrollHandler(VisualExplorer *explorer, int32_t on);
// Empties both containers, handing each control to returnFn (destroying it
// without one), then releases every slot's control and text.
UE2Error *VisualExplorer_Panel_clear(VisualExplorer *explorer, VisualExplorer_ReturnFn returnFn);
// Destroys the containers, the third control and the time line.
void VisualExplorer_Panel_destroy(VisualExplorer *explorer);

// The columns and cell width of a grid of the given width for cells of
// cellWidth with separation between them: at least one column, the spare
// width shared among the cells.
void VisualExplorer_Panel_columns(int32_t gridWidth, int32_t cellWidth, int32_t separation, int32_t *columns,
                                  int32_t *width);
// True when the templates view lays a grid of this size out as one row.
int VisualExplorer_Panel_templatesInOneRow(int32_t gridWidth, int32_t gridHeight);

// Container handlers (UE2 handler forms; the explorer is the user data).
void VisualExplorer_Panel_gridSelectCb(uintptr_t application, uintptr_t container, uintptr_t item, uintptr_t index,
                                       void *explorer);
void VisualExplorer_Panel_gridHighlightCb(uintptr_t application, uintptr_t container, uintptr_t item,
                                          uintptr_t index, void *explorer);
void VisualExplorer_Panel_gridRangeCb(uintptr_t application, uintptr_t container, uintptr_t first, uintptr_t last,
                                      uintptr_t extra, void *explorer);
void VisualExplorer_Panel_gridScrollCb(uintptr_t application, uintptr_t container, uintptr_t event, uintptr_t a,
                                       uintptr_t b, uintptr_t c, uintptr_t d, void *explorer);
void VisualExplorer_Panel_pathSelectCb(uintptr_t application, uintptr_t container, uintptr_t item, uintptr_t index,
                                       void *explorer);
void VisualExplorer_Panel_pathHighlightCb(uintptr_t application, uintptr_t container, uintptr_t item,
                                          uintptr_t index, void *explorer);
void VisualExplorer_Panel_pathRangeCb(uintptr_t application, uintptr_t container, uintptr_t first, uintptr_t last,
                                      uintptr_t extra, void *explorer);
void VisualExplorer_Panel_pathScrollCb(uintptr_t application, uintptr_t container, uintptr_t value, void *explorer);
void VisualeExplorer_Panel_onMouseCb(uintptr_t application, uintptr_t container, uintptr_t kind, uintptr_t pointer,
                                     void *explorer);
// Ends the highlight fade (events 2 and 3) when it is still the explorer's.
void highlightFadeComplete(uintptr_t application, uintptr_t animation, uintptr_t event, void *explorer);
