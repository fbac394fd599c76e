// Panels as layout containers: the panel layout object, layout without
// re-entry, visible-range reports, resizing, child dragging through the
// layout manager, and the border panel.
#include <stddef.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/collection.h"
#include "ui/component/enumerator.h"
#include "ui/controls/base/control.h"
#include "ui/controls/base/control_layout.h"
#include "ui/controls/panels/panel.h"
#include "ui/model/layout/layout_manager.h"
#include "ui/model/layout/layout_properties.h"

// Connects a panel to a layout manager that places its children. Each panel has one layout object,
// which owns the manager, presents the children to it as layout elements and blocks nested layout
// through depth. Layout calls go from the container operations to the manager and, after a full
// layout that succeeds, to the panel's onLayout hook. Drag events take the same route: the manager
// moves the element, while the panel records the dragged child and fires its own events. A border
// panel differs only in the manager installed when it is initialised.
extern const LayoutContainer_Methods UIControl_PanelLayout_methods;

// For callers that do not pass the error on: running out of memory (1) is flagged globally, and
// other codes are dropped.
static void ignoreOom(int err) {
  if (err == 1)
    Error_setIgnoreErrOom();
}

static UIControl_PanelLayout *PL(LayoutContainer *k) { return (UIControl_PanelLayout *)k; }
static UIControl_Control *PC(UIControl_Panel *p) { return (UIControl_Control *)p; }
static UIControl_Vtable *T(UIControl_Control *c) { return c->object.vtable; }

static UIControl_PanelLayout *layoutOf(UIControl_Panel *p) {
  return p ? (UIControl_PanelLayout *)p->layout : nullptr;
}

LayoutContainer *UIControl_Panel_getLayoutContainer(UIControl_Panel *p) {
  return (LayoutContainer *)layoutOf(p);
}

/* ---- creation ---------------------------------------------------------------------------- */

int UIControl_Panel_Layout_Internal_create(UIControl_Control *c) {
  // Each failure releases what was made so far, and panel->layout is set last, so a failed call
  // leaves the panel's pointer as it was. On success the layout object owns both its properties
  // and its manager.
  if (!c)
    return 8;
  UIControl_PanelLayout *k = (UIControl_PanelLayout *)Pal_Mem_calloc(1, sizeof *k);
  if (!k)
    return 1;
  Kelda_Context *engine = c->context->engine;
  int err = LayoutProperties_create(engine, &k->base.properties);
  if (err) {
    Pal_Mem_free(k);
    return err;
  }
  err = LayoutManager_createLayoutManagerConstrained(engine, &k->manager);
  if (err) {
    LayoutProperties_destroy(k->base.properties);
    Pal_Mem_free(k);
    return err;
  }
  k->base.methods = &UIControl_PanelLayout_methods;
  UIControl_Control_Layout_Internal_init(&k->base, c);
  k->direction = 0;
  k->panel = (UIControl_Panel *)c;
  k->depth = 0;
  k->panel->layout = k;
  return 0;
}

void UIControl_Panel_Layout_Internal_destroy(void *object) {
  UIControl_PanelLayout *k = (UIControl_PanelLayout *)object;
  if (!k)
    return;
  LayoutProperties_destroy(k->base.properties);
  if (k->manager)
    k->manager->methods->destroy(k->manager);
  // The panel's pointer is cleared only if it still refers to this object, so a newer layout stays
  // attached.
  if (k->panel && k->panel->layout == k)
    k->panel->layout = nullptr;
  Pal_Mem_free(k);
}

/* ---- the container operations ------------------------------------------------------------ */

int PanelLayout_layout(LayoutContainer *container) {
  UIControl_PanelLayout *k = PL(container);
  // The manager or a hook may ask for layout again while one is running. depth turns such a nested
  // call into a no-op that returns 0.
  if (!k || !k->manager || k->depth >= 1)
    return 0;
  k->depth = 1;
  UIControl_Panel *p = k->panel;
  UIControl_Control *c = PC(p);
  // The range is queried only if someone listens and reports are not suspended. The returned stamp
  // is compared with the last one and stored before the event fires, so an unchanged range stays
  // silent.
  if (!p->visibleRangeSuspended && (c->eventSubMask & UIControl_PanelEvent_VisibleRange) &&
      k->manager->methods->getVisibleRangeChange) {
    int words[3] = {0, 0, 0};
    int stamp =
        k->manager->methods->getVisibleRangeChange(k->manager, container, &words[0], &words[1],
                                                   &words[2]);
    if (stamp != p->visibleRange) {
      p->visibleRange = stamp;
      UIControl_Control_Internal_fire(c, 5, 0, UIControl_PanelEvent_VisibleRange, words[0],
                                      words[1], words[2], 0);
    }
  }
  int err = k->manager->methods->layout(k->manager, container);
  // Runs while depth is still 1, so the hook cannot start another layout of this panel.
  if (!err)
    T(c)->container.onLayout(c);
  k->depth = 0;
  return err;
}

// Shares the depth guard with PanelLayout_layout, so it does nothing during a full layout. A
// manager that cannot place a single element lays out the whole container instead, without
// onLayout or a range report.
int PanelLayout_layoutElement(LayoutContainer *container, LayoutElement *element) {
  UIControl_PanelLayout *k = PL(container);
  if (!k || !k->manager || k->depth >= 1)
    return 0;
  k->depth = 1;
  int err = k->manager->methods->layoutElement
                ? k->manager->methods->layoutElement(k->manager, container, element)
                : k->manager->methods->layout(k->manager, container);
  k->depth = 0;
  return err;
}

int PanelLayout_getLayoutManager(LayoutContainer *container, LayoutManager **out) {
  *out = container ? PL(container)->manager : nullptr;
  return 0;
}

int PanelLayout_setLayoutManager(LayoutContainer *container, LayoutManager *manager) {
  UIControl_PanelLayout *k = PL(container);
  if (!k)
    return 8;
  // The container's manager data is discarded while the old manager still exists; only then is
  // that manager destroyed. Ownership of the new one passes to the layout. Setting the same
  // manager again keeps it and only discards the data.
  LayoutContainer_Helper_discardManagerData(container);
  if (k->manager && k->manager != manager)
    k->manager->methods->destroy(k->manager);
  k->manager = manager;
  return 0;
}

int PanelLayout_getNumElements(LayoutContainer *container) {
  return UIControl_Container_getCount(PC(PL(container)->panel));
}

int PanelLayout_foreach(LayoutContainer *container, int (*fn)(LayoutElement *, void *),
                        void *data) {
  UIControl_Control *c = PC(PL(container)->panel);
  int n = UIControl_Container_getCount(c);
  for (int i = 0; i < n; i++) {
    UIControl_Control *child = UIControl_Container_get(c, i);
    // A null child is passed on as a null element. fn ends the walk by returning 0, and the result
    // is 0 either way.
    if (!fn(child ? UIControl_Control_getLayoutElement(child) : nullptr, data))
      break;
  }
  return 0;
}

int PanelLayout_getEnumerator(LayoutContainer *container, Enumerator **out) {
  UIControl_Panel *p = PL(container)->panel;
  return Enumerator_createOffset(PC(p)->context->engine, p->container.children,
                                 (int)offsetof(UIControl_Control, layoutProperties), out);
}

/* ---- the panel's layout hooks ------------------------------------------------------------ */

int UIControl_Panel_Layout_Internal_setDimensions(UIControl_Control *c, int32_t w, int32_t h) {
  UIControl_PanelLayout *k = layoutOf((UIControl_Panel *)c);
  if (k && k->manager) {
    int32_t w0 = 0, h0 = 0;
    UIControl_Control_getDimensions(c, &w0, &h0);
    // Scales are 16.16 fixed point, new size over old, with 0x10000 meaning 1.0. Growing from 200
    // to 300 gives (300 << 16) / 200 = 0x18000, or 1.5. Any zero dimension leaves both scales at
    // 1.0. This has to come before the container stores the new size.
    uint32_t sx = 0x10000, sy = 0x10000;
    if (w0 && h0 && w && h) {
      sx = ((uint32_t)w << 16) / (uint32_t)w0;
      sy = ((uint32_t)h << 16) / (uint32_t)h0;
    }
    if (k->manager->methods->setRelativeScale)
      ignoreOom(k->manager->methods->setRelativeScale(k->manager, (int32_t)sx, (int32_t)sy));
  }
  return UIControl_Container_Internal_setDimensions(c, w, h);
}

int UIControl_Panel_Internal_adjustSuggestedProperties(UIControl_Control *c) {
  int err = UIControl_Control_addPercentageConstraint(c, LayoutKind_SuggestedWidth, 100);
  int err2 = UIControl_Control_addPercentageConstraint(c, LayoutKind_SuggestedHeight, 100);
  return err ? err : err2;
}

int UIControl_Panel_Internal_updateChild(UIControl_Control *c, UIControl_Control *child) {
  LayoutContainer *k = UIControl_Panel_getLayoutContainer((UIControl_Panel *)c);
  if (!k)
    return 0;
  return PanelLayout_layoutElement(k, UIControl_Control_getLayoutElement(child));
}

int UIControl_Panel_onLayout(UIControl_Panel *p) {
  return p ? T(PC(p))->container.onLayout(PC(p)) : 8;
}

int UIControl_Panel_Internal_allowDragChildStart(UIControl_Control *, int) { return 1; }

/* ---- dragging ---------------------------------------------------------------------------- */

static void fireIfWanted(UIControl_Panel *p, uint32_t bit, intptr_t data) {
  if (PC(p)->eventSubMask & bit)
    UIControl_Control_Internal_fire(PC(p), 5, 0, bit, data, 0, 0, 0);
}

// Also the way out when the manager fails in mid-drag. The drag state is cleared before the
// update, so the panel is no longer dragging when its children are laid out again.
static void stopDrag(UIControl_Panel *p) {
  UIControl_PanelLayout *k = layoutOf(p);
  if (k && k->manager && k->manager->methods->dragElementStop)
    k->manager->methods->dragElementStop(k->manager);
  p->draggingChild = 0;
  if (p->draggedChild) {
    UIControl_Object_destroyWeakRef(p->draggedChild);
    p->draggedChild = nullptr;
  }
  ignoreOom(UIControl_Panel_Internal_update(PC(p)));
}

enum {
  DragStart = 0x10000,
  DragMove = 0x20000,
  DragEnd = 0x40000,
  DragCancel = 0x400000,
  DragEntered = 0x80000,
  DragLeft = 0x100000,
  DragDropped = 0x200000
};

int UIControl_Panel_Internal_doDragChild(UIControl_Panel *p, int index, intptr_t x, intptr_t y,
                                         uint32_t type, uint32_t sub) {
  UIControl_PanelLayout *k = layoutOf(p);
  if (!k || !k->manager)
    return 0;
  const LayoutManager_Methods *m = k->manager->methods;
  int32_t px = 0, py = 0;
  UIControl_Control_Internal_getTransformedCoord(PC(p), (int32_t)x, (int32_t)y, &px, &py);
  if (type == DragStart && sub == 0) {
    if (index == -1)
      return 0;
    if (m->dragElementStart) {
      int err = m->dragElementStart(k->manager, (LayoutContainer *)k, index, px, py);
      if (err) {
        ignoreOom(err);
        return 0;
      }
    }
    UIControl_Control *child = UIControl_Container_get(PC(p), index);
    if (!child) {
      stopDrag(p);
      return 1;
    }
    // The new weak reference is taken before the old one is released, so dragging the same child
    // again does not drop its last one in between.
    UIControl_Object_createWeakRef(&child->object);
    if (p->draggedChild)
      UIControl_Object_destroyWeakRef(p->draggedChild);
    p->draggedChild = &child->object;
    p->draggedIndex = index;
    p->draggingChild = 1;
    fireIfWanted(p, UIControl_PanelEvent_ChildDragStarted, index);
    return 1;
  }
  if (type == DragMove && sub == 0 && p->draggingChild) {
    int err = m->dragElement ? m->dragElement(k->manager, px, py) : 0;
    if (err) {
      ignoreOom(err);
      stopDrag(p);
      return 1;
    }
    fireIfWanted(p, UIControl_PanelEvent_ChildDragged, index);
    return 1;
  }
  if ((type == DragEnd || type == DragCancel) && sub == 0 && p->draggingChild) {
    // The drag is wound up first, so a handler of the dropped or cancelled event sees the panel
    // already updated and draggingChild at 0.
    stopDrag(p);
    fireIfWanted(p, type == DragEnd ? UIControl_PanelEvent_ChildDropped
                                    : UIControl_PanelEvent_ChildDragCancelled,
                 index);
    return 1;
  }
  // A move or end without a drag under way changes nothing but still counts as handled.
  return 1;
}

int UIControl_Panel_Internal_doDragOverChild(UIControl_Panel *p, int index, intptr_t, intptr_t,
                                             uint32_t type, uint32_t sub) {
  if (!p || index == -1 || sub != 0)
    return 0;
  uint32_t bit;
  intptr_t data = index;
  if (type == DragEntered) {
    // Remembered even if nobody listens, because DragLeft reports this index and not its own:
    // entering child 3 and then leaving with index 5 reports 3.
    p->dragOverIndex = index;
    bit = UIControl_PanelEvent_DragEnteredChild;
  } else if (type == DragLeft) {
    bit = UIControl_PanelEvent_DragLeftChild;
    data = p->dragOverIndex;
  } else if (type == DragDropped) {
    bit = UIControl_PanelEvent_DroppedOnChild;
  } else {
    return 0;
  }
  if (!(PC(p)->eventSubMask & bit))
    return 0;
  UIControl_Control_Internal_fire(PC(p), 5, 0, bit, data, 0, 0, 0);
  return 1;
}

// Brings draggedIndex up to date after the children change: a child dragged from index 2 gets 3
// once another is inserted at 0. The weak reference can outlast its control, so a refCount of 0
// gives -1, and the manager is told that as well.
int UIControl_Panel_Internal_updateDraggedControlIndex(UIControl_Panel *p) {
  if (!p)
    return 8;
  UIControl_Control *child = (UIControl_Control *)p->draggedChild;
  p->draggedIndex = child && child->object.refCount > 0
                        ? UIControl_Container_indexOf(PC(p), child)
                        : -1;
  UIControl_PanelLayout *k = layoutOf(p);
  if (k && k->manager && k->manager->methods->dragElementSwitch)
    return k->manager->methods->dragElementSwitch(k->manager, p->draggedIndex);
  return 0;
}

/* ---- the border panel -------------------------------------------------------------------- */

int UIControl_Panel_Border_Internal_init(UIControl_Control *c, UIControlContext *context) {
  int err = UIControl_Container_Internal_init(c, context);
  if (err)
    return err;
  LayoutManager *border = nullptr;
  err = LayoutManager_createLayoutManagerBorder(context->engine, &border);
  if (err)
    return err;
  // The layout object must exist by now. Without it nothing takes over the border manager, so it
  // is destroyed here; otherwise setLayoutManager replaces and destroys the previous manager.
  LayoutContainer *k = UIControl_Panel_getLayoutContainer((UIControl_Panel *)c);
  if (!k) {
    border->methods->destroy(border);
    return 8;
  }
  return PanelLayout_setLayoutManager(k, border);
}

void UIControl_Panel_Border_Internal_destroy(UIControl_Object *object) {
  UIControl_Panel_Internal_destroy(object);
}

int UIControl_Panel_Border_create(UIControlContext *context, UIControl_Panel **out) {
  if (!out)
    return 8;
  *out = nullptr;
  UIControl_Control *c = nullptr;
  int err = UIControl_Control_Internal_make(context, sizeof(UIControl_Panel), UIControl_Type_BorderPanel, 58,
                                            UIControl_Panel_Internal_create,
                                            UIControl_Panel_Border_Internal_destroy, &c);
  if (err)
    return err;
  // The slot is set after make has returned, so it takes effect for an init called through the
  // vtable from here on.
  T(c)->control.init = UIControl_Panel_Border_Internal_init;
  *out = (UIControl_Panel *)c;
  return 0;
}
