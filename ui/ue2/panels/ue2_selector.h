// Selector members: what grids, math paths and transition lists share
// beyond the container members. Each keeps one child highlighted, has a
// highlight style, drag margins and (math path and transition list) a
// settle animation and input settings; grid and math path also a type.
//
// The members are written once over a description of each type (its
// interface slots and its cache fields) and exported under each type's
// prefix. While a property cache is open, the highlight, the highlight
// style, the type and the input settings go into the type's cache record
// below and the getters report them; drag margins and the settle members
// act at once. The records are the container cache (UE2PanelCache)
// followed by the type's own fields; a type's beginPropertyCache opens one
// of its own size.
//
// Checks: the full check (handle, application, client context and an
// interface object of the type) gives 0x10000002; the settle members make
// a short check (handle and interface object) and give 0x10000003 with no
// client context. getHighlight, getHighlightStyle and getType store their
// preset (-1, 0, and 0 on a grid or 1 on a math path) before any check.
#pragma once

#include <stdint.h>

#include "ui/ue2/panels/ue2_panel.h"

/* ---- the cache records ------------------------------------------------------------------- */

enum {
  UE2GridCache_ColumnCount = 0x4000,
  UE2GridCache_RowCount = 0x8000,
  UE2GridCache_CellSize = 0x10000,
  UE2GridCache_Type = 0x20000,
  UE2GridCache_Highlight = 0x80000,
  UE2GridCache_Highlight2d = 0x100000,
  UE2GridCache_HighlightStyle = 0x200000,
  UE2GridCache_Inertia = 0x800000
};
typedef struct UE2GridCache {
  UE2PanelCache container;
  int32_t columnCount;
  int32_t rowCount;
  int32_t cellWidth, cellHeight;
  int32_t pendingType; // as given; the grid drops bits when it is applied
  int32_t highlight;
  int32_t highlightColumn, highlightRow;
  int32_t highlightStyle;
  int32_t inertiaMaxSpeed, inertiaDeceleration;
} UE2GridCache;

enum {
  UE2MathPathCache_DisplayRange = 0x8000,
  UE2MathPathCache_Type = 0x10000,
  UE2MathPathCache_Highlight = 0x20000,
  UE2MathPathCache_HighlightStyle = 0x40000,
  UE2MathPathCache_Depth = 0x80000,
  UE2MathPathCache_Input = 0x100000
};
typedef struct UE2MathPathCache {
  UE2PanelCache container;
  int32_t displayRangeFirst, displayRangeLast;
  int32_t pathType;
  int32_t highlight;
  int32_t highlightStyle;
  int32_t depthScale, depthAlpha;
  int32_t inputMode, inputFactor;
} UE2MathPathCache;

enum {
  UE2TransitionListCache_Highlight = 0x8000,
  UE2TransitionListCache_HighlightStyle = 0x10000,
  UE2TransitionListCache_Input = 0x20000
};
typedef struct UE2TransitionListCache {
  UE2PanelCache container;
  int32_t highlight;
  int32_t highlightStyle;
  int32_t inputAxis, inputFactor;
} UE2TransitionListCache;

// Opens the type's cache (nothing when one is open).
UE2Error *UE2Grid_beginPropertyCache(UE2Grid *handle);
UE2Error *UE2MathPath_beginPropertyCache(UE2MathPath *handle);
UE2Error *UE2TransitionList_beginPropertyCache(UE2TransitionList *handle);

/* ---- grid ---------------------------------------------------------------------------------- */

// The highlight is a cell index (column + row × laid-out columns).
UE2Error *UE2Grid_setHighlight(UE2Grid *handle, int32_t index);
UE2Error *UE2Grid_getHighlight(UE2Grid *handle, int32_t *out);
UE2Error *UE2Grid_setHighlightStyle(UE2Grid *handle, int32_t style);
UE2Error *UE2Grid_getHighlightStyle(UE2Grid *handle, int32_t *out);
// The grid type word: kind in the low two bits and flags; see ue2_grid.h.
UE2Error *UE2Grid_setType(UE2Grid *handle, int32_t type);
UE2Error *UE2Grid_getType(UE2Grid *handle, int32_t *out);
// Pixels past the left, right, bottom and top ends; any out may be null.
UE2Error *UE2Grid_setDragMargins(UE2Grid *handle, int32_t left, int32_t right, int32_t bottom, int32_t top);
UE2Error *UE2Grid_getDragMargins(UE2Grid *handle, int32_t *left, int32_t *right, int32_t *bottom, int32_t *top);

/* ---- math path ----------------------------------------------------------------------------- */

UE2Error *UE2MathPath_setHighlight(UE2MathPath *handle, int32_t index);
UE2Error *UE2MathPath_getHighlight(UE2MathPath *handle, int32_t *out);
UE2Error *UE2MathPath_setHighlightStyle(UE2MathPath *handle, int32_t style);
UE2Error *UE2MathPath_getHighlightStyle(UE2MathPath *handle, int32_t *out);
// The path type with its no-wrap flag 0x40000000; the interface's error
// for a type it does not know.
UE2Error *UE2MathPath_setType(UE2MathPath *handle, int32_t type);
UE2Error *UE2MathPath_getType(UE2MathPath *handle, int32_t *out);
// Start and end margins, 16.16 item steps; both outs required.
UE2Error *UE2MathPath_setDragMargins(UE2MathPath *handle, int32_t start, int32_t end);
UE2Error *UE2MathPath_getDragMargins(UE2MathPath *handle, int32_t *start, int32_t *end);
// The settle easing code is form | curve; the getter splits it into the
// two low bits and the rest (either out may be null).
UE2Error *UE2MathPath_setSettleAnimationType(UE2MathPath *handle, int32_t easingForm, int32_t easingCurve);
UE2Error *UE2MathPath_getSettleAnimationType(UE2MathPath *handle, int32_t *easingForm, int32_t *easingCurve);
UE2Error *UE2MathPath_setSettleAnimationDuration(UE2MathPath *handle, int32_t milliseconds);
UE2Error *UE2MathPath_getSettleAnimationDuration(UE2MathPath *handle, int32_t *out);
// Drag mode and 16.16 drag factor of a function path; both outs required.
UE2Error *UE2MathPath_setInputSettings(UE2MathPath *handle, int32_t mode, int32_t factor);
UE2Error *UE2MathPath_getInputSettings(UE2MathPath *handle, int32_t *mode, int32_t *factor);

/* ---- transition list ----------------------------------------------------------------------- */

UE2Error *UE2TransitionList_setHighlight(UE2TransitionList *handle, int32_t index);
UE2Error *UE2TransitionList_getHighlight(UE2TransitionList *handle, int32_t *out);
UE2Error *UE2TransitionList_setHighlightStyle(UE2TransitionList *handle, int32_t style);
UE2Error *UE2TransitionList_getHighlightStyle(UE2TransitionList *handle, int32_t *out);
UE2Error *UE2TransitionList_setDragMargins(UE2TransitionList *handle, int32_t start, int32_t end);
UE2Error *UE2TransitionList_getDragMargins(UE2TransitionList *handle, int32_t *start, int32_t *end);
UE2Error *UE2TransitionList_setSettleAnimationType(UE2TransitionList *handle, int32_t easingForm,
                                                   int32_t easingCurve);
UE2Error *UE2TransitionList_getSettleAnimationType(UE2TransitionList *handle, int32_t *easingForm,
                                                   int32_t *easingCurve);
UE2Error *UE2TransitionList_setSettleAnimationDuration(UE2TransitionList *handle, int32_t milliseconds);
UE2Error *UE2TransitionList_getSettleAnimationDuration(UE2TransitionList *handle, int32_t *out);
// Axis (0 horizontal, 1 vertical) and 16.16 factor; both outs required.
UE2Error *UE2TransitionList_setInputSettings(UE2TransitionList *handle, int32_t axis, int32_t factor);
UE2Error *UE2TransitionList_getInputSettings(UE2TransitionList *handle, int32_t *axis, int32_t *factor);
