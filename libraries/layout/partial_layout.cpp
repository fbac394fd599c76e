// The reflow view: screen-unit placement, pans and scroll state over the
// reflow structure's walkers.
#include "libraries/layout/partial_layout.h"

#include "libraries/layout/visual_traverse.h"
#include "libraries/layout/layout_state.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/transform.h"

namespace {

void zoomTransform(const PartialLayout *v, Wasp_Transform *t) {
  Wasp_Transform_setId(t);
  Wasp_Transform_scale(t, v->zoom);
}

// The zoom matrix is applied first and the 16.16 scale after it. With zoom 0x20000 and scale
// 0x8000, a document 100 becomes 200 and then 200 * 32768 >> 16 = 100. The product is taken in 64
// bits and saturated, so a large coordinate clamps instead of wrapping.
Point docToScreen(const PartialLayout *v, Point p) {
  Wasp_Transform t;
  zoomTransform(v, &t);
  Point q;
  Wasp_Transform_transformPoint(&q, p, &t);
  q.x = Layout_sat(((int64_t)q.x * v->scale) >> 16);
  q.y = Layout_sat(((int64_t)q.y * v->scale) >> 16);
  return q;
}

// Undoes docToScreen in reverse order, scale first and zoom second. A zero scale, as before the
// first placement, gives the origin instead of a division by zero. A zero zoom has no inverse, so
// that step is skipped.
Point screenToDoc(const PartialLayout *v, Point p) {
  if (v->scale == 0) return Point{0, 0};
  Point q = {Layout_sat((int64_t)p.x * 65536 / v->scale), Layout_sat((int64_t)p.y * 65536 / v->scale)};
  Wasp_Transform t;
  zoomTransform(v, &t);
  Point r = q;
  if (v->zoom != 0) Wasp_Transform_transformPointInverse(&r, q, &t);
  return r;
}

// These four pass 0 for the other axis. That works because the transform only scales: the axes
// don't mix, and with no translation a distance converts the same way as a position.
int32_t yToDoc(const PartialLayout *v, int32_t y) { return screenToDoc(v, Point{0, y}).y; }
int32_t yToScreen(const PartialLayout *v, int32_t y) { return docToScreen(v, Point{0, y}).y; }
int32_t xToDoc(const PartialLayout *v, int32_t x) { return screenToDoc(v, Point{x, 0}).x; }
int32_t xToScreen(const PartialLayout *v, int32_t x) { return docToScreen(v, Point{x, 0}).x; }

struct ContainerWalk {
  PartialLayout_ContainerFn fn;
  void *data;
};

int eachContainer(const TabularContent *item, void *data) {
  ContainerWalk *w = (ContainerWalk *)data;
  if (item->kind != 0) return 0;
  return w->fn(item->container, item->horizontalOffset, item->y, w->data);
}

struct ObjWalk {
  Edr_Layout_Page *page;
  PartialLayout_ObjFn fn;
  void *data;
  int32_t hOffset, y, screenTop;
  int stop;
};

int eachObject(Edr_Layout_StaticObject *object, void *data, Edr_Layout_Page *page,
               Layout_Container *container, Point point, int *stop) {
  ObjWalk *w = (ObjWalk *)data;
  Point p = {Layout_sat((int64_t)point.x - w->hOffset), Layout_sat((int64_t)point.y - w->y + w->screenTop)};
  return w->fn(object, w->data, page, container, p, stop);
}

// The item's offsets go into the walk state before the inner traversal starts, because eachObject
// subtracts them from each point it is given.
int eachPartitionObjects(const TabularContent *item, void *data) {
  ObjWalk *w = (ObjWalk *)data;
  if (item->kind != 0 || item->container == nullptr) return 0;
  w->hOffset = item->horizontalOffset;
  w->y = item->y;
  int err = Edr_Visual_traverseStaticObjsInContainer(w->page, item->container, eachObject, w,
                                                     &w->stop);
  // Only bit 0 of stop is tested. PartialLayout_traverseStaticObjs turns the -1 back into 0, so a
  // requested stop is reported as success.
  if (err == 0 && (w->stop & 1)) return -1; // ends the walk
  return err;
}

} // namespace

int PartialLayout_create(TabularStructure *structure, PartialLayout **view) {
  *view = nullptr;
  // Zeroed memory leaves placed at 0, which sends the first PartialLayout_setPlacement down its
  // zoomChange branch whatever values it is given.
  PartialLayout *v = (PartialLayout *)Pal_Mem_calloc(1, sizeof(PartialLayout));
  if (v == nullptr) return 1;
  v->structure = structure;
  *view = v;
  return 0;
}

void PartialLayout_destroy(PartialLayout *view) {
  if (view == nullptr) return;
  TabularStructure_destroy(view->structure);
  Pal_Mem_free(view);
}

TabularStructure *PartialLayout_getTabularStructure(PartialLayout *view) {
  return view->structure;
}

int32_t PartialLayout_screenTopInDocUnits(PartialLayout *view) {
  return TabularStructure_getScreenTop(view->structure);
}

int PartialLayout_copyPosition(PartialLayout **newView, PartialLayout **oldView) {
  if (newView == nullptr || oldView == nullptr || *newView == nullptr || *oldView == nullptr)
    return 0;
  return TabularStructure_copyPosition((*newView)->structure, (*oldView)->structure);
}

void PartialLayout_setPlacement(PartialLayout *v, int32_t scale, int32_t width, int32_t height,
                                int32_t zoom, int32_t pan) {
  TabularStructure *ts = v->structure;
  v->scale = scale;
  int32_t oldZoom = v->zoom;
  v->zoom = zoom; // conversions below use the new zoom
  // p1 and p2 are opposite corners of the visible area in document units. With scale and zoom both
  // 1.0, height 800 and pan 300 give y values of -300 and 500, so the height handed to zoomChange
  // is 800 whatever the pan.
  Point p1 = screenToDoc(v, Point{0, Layout_sat(-(int64_t)pan)});
  Point p2 = screenToDoc(v, Point{width, Layout_sat((int64_t)height - pan)});
  TabularStructure_setScreenTop(ts, p2.y);
  if (v->placed && zoom == oldZoom && width == v->width && height == v->height) {
    if (pan != v->pan) {
      // The structure is given the change since the last placement, so v->pan must keep its old
      // value until this is done; it is updated at the end.
      TabularStructure_pan(ts, yToDoc(v, Layout_sat((int64_t)pan - v->pan)));
      TabularStructure_checkGaps(ts);
    }
  } else {
    v->width = width;
    v->height = height;
    int err = TabularStructure_zoomChange(ts, Layout_sat((int64_t)p2.x - p1.x), Layout_sat((int64_t)p2.y - p1.y));
    Error_signalOomIfOom(err);
    TabularStructure_minimiseGaps(ts);
  }
  v->pan = pan;
  v->placed = 1;
}

void PartialLayout_restrictPan(PartialLayout *v, int32_t *dx, int32_t *dy, int32_t *bottom,
                               int32_t *top) {
  *bottom = (int32_t)0x80000000;
  *top = 0x7FFFFFFF;
  if (!v->placed) return;
  TabularStructure *ts = v->structure;
  // Horizontal movement is tried first. If an atomic part moved, *dx becomes the distance it
  // really moved and *dy is returned untouched; if nothing moved, *dx becomes 0 and the vertical
  // pan is restricted instead.
  if (*dx != 0) {
    int32_t moved = TabularStructure_moveCentralAtomicPart(ts, xToDoc(v, *dx), bottom, top);
    *dx = xToScreen(v, moved);
    if (moved != 0) return;
  }
  int32_t d = yToDoc(v, *dy);
  int32_t before = d;
  // *dy is rewritten only on a nonzero result, which spares an unrestricted pan the rounding of a
  // trip through document units.
  if (TabularStructure_restrictPan(ts, &d)) {
    int32_t s = yToScreen(v, d);
    // A small document distance can round to no screen units: at zoom 1.0 and scale 0x4000, 3
    // gives 49152 >> 16 = 0. One unit in the right direction keeps the pan from being lost.
    if (s == 0 && d != 0) s = d > 0 ? 1 : -1;
    *dy = s;
  }
  (void)before;
}

int PartialLayout_getScrollPos(PartialLayout *v, int32_t *range, int32_t *position) {
  *range = *position = 0;
  if (!v->placed) return 0;
  int32_t r = 0, p = 0;
  int err = TabularStructure_getScrollPos(v->structure, &r, &p);
  if (err != 0) return err;
  *range = yToScreen(v, r);
  *position = yToScreen(v, p);
  return 0;
}

void PartialLayout_scrollPossible(PartialLayout *v, int32_t *up, int32_t *down) {
  TabularStructure_scrollPossible(v->structure, up, down);
}

int PartialLayout_renderArea(PartialLayout *v, TabularContentCallback content,
                             TabularBackgroundCallback background, void *data, void *userData) {
  return TabularStructure_renderArea(v->structure, content, background, data, userData);
}

int PartialLayout_walkContainers(PartialLayout *v, PartialLayout_ContainerFn fn, void *data) {
  ContainerWalk w = {fn, data};
  return TabularStructure_traverse(v->structure, eachContainer, 1, &w);
}

int PartialLayout_traverseStaticObjs(Edr_Layout_Page *page, PartialLayout *v,
                                     PartialLayout_ObjFn fn, void *data, int *options) {
  // The screen top is read once, before the walk, so every object's point is measured against the
  // same value.
  ObjWalk w = {page, fn, data, 0, 0, TabularStructure_getScreenTop(v->structure), 0};
  int all = options != nullptr && (*options & PartialLayout_TraverseFromTop) != 0;
  int err = TabularStructure_traverse(v->structure, eachPartitionObjects, all, &w);
  return err == -1 ? 0 : err;
}
