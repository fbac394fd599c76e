// UE2 math paths: the application's handle to a container that lays its
// children out along a computed path (flat kinds 1 to 6, three-dimensional
// kinds 7 to 9 with end caps on 7, and the function path 10 whose places
// come from property functions on the children), one child highlighted.
// Children sit one item step (256 position units) apart; without the
// no-wrap flag 0x40000000 the path wraps round, with it the first and last
// children are ends and the drag margins say how far past them it may be
// dragged. A new path has type 2, shows every child (display range
// (0, -1)), no depth effect, a settle animation of 500 ms and runs its
// selection animation.
//
// The selector members (highlight, style, type, drag margins, settle
// animation, input settings and their handlers) are in ue2_selector.h; the
// shared control, container and child members in ue2_members.h. getType
// answers as the control does: kinds 5, 6 and 10 read back as kind 1 (the
// no-wrap flag kept), unless a batch holds the value as set.
//
// Between beginPropertyCache and endPropertyCache the display range, type,
// highlight, highlight style, depth properties and input settings only
// record; the flush hands them with the control and container values to
// the control in one update, which applies the display range first, then
// the type, highlight, style, depth and last the input settings. The
// container's pending scroll offset is not applied to a math path.
#pragma once

#include <stdint.h>

#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "ui/ue2/panels/ue2_selector.h"

// Flushes the batch and closes the cache; null without an open cache. A
// failing background or border step leaves the cache open; a later failure
// closes it, the values not yet applied lost.
UE2Error *UE2MathPath_endPropertyCache(UE2MathPath *handle);

// Offsets, in children from the current position, of the first and last
// children shown (each with half a step of slack); on a wrapping path the
// range may wrap (first > last). (0, -1) shows all, (0, 0) only the
// current child.
UE2Error *UE2MathPath_setDisplayRange(UE2MathPath *handle, int32_t first, int32_t last);
// Both outs required (0x10000003 otherwise, nothing stored).
UE2Error *UE2MathPath_getDisplayRange(UE2MathPath *handle, int32_t *first, int32_t *last);
// Depth effect of the flat kinds, 16.16: a child at depth d (0 front, 1.0
// back) is scaled to 1 - d × depthScale (not below 0) and given alpha
// 255 × (1 - d × depthAlpha), clamped to 0..255; both products rounded.
UE2Error *UE2MathPath_setDepthProperties(UE2MathPath *handle, int32_t depthScale, int32_t depthAlpha);
// Both outs required (0x10000003 otherwise, nothing stored).
UE2Error *UE2MathPath_getDepthProperties(UE2MathPath *handle, int32_t *depthScale, int32_t *depthAlpha);
// Stops and restarts the path's own movement (drag and settle).
UE2Error *UE2MathPath_pauseAnimation(UE2MathPath *handle);
UE2Error *UE2MathPath_resumeAnimation(UE2MathPath *handle);
// 16 words of 16.16, row by row. The identity is stored first, before any
// check; only the three-dimensional kinds fill in a matrix of their own.
UE2Error *UE2MathPath_get3dBaseMatrixNormal(UE2MathPath *handle, int32_t *matrix);
UE2Error *UE2MathPath_get3dBaseMatrixSelectedFillView(UE2MathPath *handle, int32_t *matrix);
