// The reflow view of a page: what the display side places, pans, measures
// and draws when a page was laid out in the reflow mode.
//
// A page laid out in the reflow mode keeps one PartialLayout on its root
// container (Layout_Container.reflow). The pan-zoom client places it on
// every render (scale, visible size, zoom and pan, in screen units),
// restricts pans before it applies them, asks for the scroll position and
// range, and renders through it; each laid-out partition comes to the
// content callback with its container and where its top lies below the top
// of the visible area (document units). The view converts between screen and
// document units and lays blocks out on demand as the reading position moves.
//
// Call with the page held for reading (Edr_Layout_getPage); the structure's
// own mutex guards what the layout thread may touch meanwhile.
#pragma once

#include <stdint.h>

#include "libraries/layout/reflow.h"

struct Edr_Layout_Page;

typedef struct PartialLayout {
  TabularStructure *structure; // owned
  int32_t placed;              // 0 until the first placement
  int32_t scale;               // screen units per document unit after the zoom, 16.16
  int32_t width, height;       // the visible area, screen units
  int32_t zoom;                // 16.16
  int32_t pan;                 // vertical pan, screen units
} PartialLayout;

// Takes ownership of structure. 0 or 1 (out of memory; structure still the
// caller's).
int PartialLayout_create(TabularStructure *structure, PartialLayout **view);
// Destroys the structure and the view; null accepted.
void PartialLayout_destroy(PartialLayout *view);
TabularStructure *PartialLayout_getTabularStructure(PartialLayout *view);
int32_t PartialLayout_screenTopInDocUnits(PartialLayout *view);
// Carries the reading position from the old view to the new one (both may
// be null). 0 or 1.
int PartialLayout_copyPosition(PartialLayout **newView, PartialLayout **oldView);

// Places the view. scale and zoom are 16.16; width, height and pan are in
// screen units. The first placement lays out what the visible area needs and
// puts the 4-point top margin at the top.
void PartialLayout_setPlacement(PartialLayout *view, int32_t scale, int32_t width, int32_t height,
                                int32_t zoom, int32_t pan);
// Restricts a pan (screen units, dy positive towards the end). *bottom and
// *top give the vertical extent (document y) of the atomic part a
// horizontal pan moved: 0x80000000 and 0x7FFFFFFF when none.
void PartialLayout_restrictPan(PartialLayout *view, int32_t *dx, int32_t *dy, int32_t *bottom,
                               int32_t *top);
// Scroll range and position in screen units (0 and 0 before the first
// placement). 0 or the walk's error.
int PartialLayout_getScrollPos(PartialLayout *view, int32_t *range, int32_t *position);
// 0, 1, or 2 while not yet known.
void PartialLayout_scrollPossible(PartialLayout *view, int32_t *up, int32_t *down);
// Draws the visible area: content(item, data) for every partition that meets
// it, in order from the top; background(object, userData) for block
// backgrounds. 0 or the first error.
int PartialLayout_renderArea(PartialLayout *view, TabularContentCallback content,
                             TabularBackgroundCallback background, void *data, void *userData);
// fn(container, horizontalOffset, y, data) for every laid-out partition from
// the top. 0 or fn's first nonzero result.
typedef int (*PartialLayout_ContainerFn)(struct Layout_Container *container,
                                         int32_t horizontalOffset, int32_t y, void *data);
int PartialLayout_walkContainers(PartialLayout *view, PartialLayout_ContainerFn fn, void *data);

// Every static object of the laid-out partitions, from the reading position
// or, with bit 2 (value 4) of *options, from the top. The object's point is
// where it appears in the view (document units).
typedef int (*PartialLayout_ObjFn)(struct Edr_Layout_StaticObject *object, void *data,
                                   struct Edr_Layout_Page *page,
                                   struct Layout_Container *container, Point point, int *stop);
enum { PartialLayout_TraverseFromTop = 4 };
int PartialLayout_traverseStaticObjs(struct Edr_Layout_Page *page, PartialLayout *view,
                                     PartialLayout_ObjFn fn, void *data, int *options);
