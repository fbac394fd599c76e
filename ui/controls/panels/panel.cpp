// Panels: the container control. Children's display clients become clients
// of the panel's own manager; shown and hidden events; clipping, scroll
// offset, caching, 3D mode and camera, child properties and child filters.
#include "ui/controls/panels/panel.h"

#include <limits.h>
#include <string.h>

#include "libraries/display/animatee.h"
#include "libraries/display/animation_prepare.h"
#include "libraries/display/creche_layer.h"
#include "libraries/display/manager_hybrid.h"
#include "libraries/gpu/gpu_camera.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/fixed_point.h"
#include "libraries/strings/containers/collection.h"
#include "ui/controls/base/control_animation.h"
#include "ui/controls/base/control_attach.h"
#include "ui/controls/base/control_client.h"
#include "ui/controls/graphics/mesh.h"
#include "ui/controls/graphics/scene3d.h"
#include "ui/controls/graphics/shape.h"
#include "ui/model/layout/layout_manager.h"

// Builds the panel by filling a control vtable with entries that wrap the container's own. A
// change to the child list touches three things that have to agree: the container's collection,
// the display manager of the child's client, and the event target through which the child reports
// to the panel. Stored child properties and filters come on top of these. The panel's own client
// is either the 2D one made here or a 3D scene, and switching mode swaps the client and moves the
// children over. Shown state and geometry are settled in the calculate entries, which also fire
// the shown and hidden events.
static UIControl_Panel *P(UIControl_Control *c) { return (UIControl_Panel *)c; }
// These casts check nothing. They work because the panel record starts with the container, so the
// control passed in must really be a panel.
static UIControl_Container *K(UIControl_Control *c) { return (UIControl_Container *)c; }
static UIControl_Vtable *T(UIControl_Control *c) { return c->object.vtable; }
static UIControl_Control *C(UIControl_Panel *p) { return (UIControl_Control *)p; }

// For callers that have to carry on after a failure. Only code 1, out of memory, is marked as
// ignored; other codes are simply dropped here.
static void ignoreOom(int err) {
  if (err == 1)
    Error_setIgnoreErrOom();
}

static const char *panelGetType(UIControl_Object *) { return "panel"; }
static int suggestNothing(UIControl_Control *, UIControl_Control *) { return 0; }
static int layoutNothing(UIControl_Control *) { return 0; }

static int childCount(UIControl_Panel *p) { return Collection_getCount(p->container.children); }
static UIControl_Control *childAt(UIControl_Panel *p, int i) {
  return (UIControl_Control *)Collection_get(p->container.children, i);
}

/* ---- display client ------------------------------------------------------------------------- */

static void panelClientDestroy(void *object) {
  UIControl_ControlClient *k = (UIControl_ControlClient *)object;
  UIControl_Control_Internal_unidispFinalise(k);
  Pal_Mem_free(k);
}

// Once the client is initialised, it is released through UnidispClient_destroy, which ends in
// panelClientDestroy and frees the whole record. c->client is written only on success, so a caller
// may keep its old client aside and put it back after an error.
int UIControl_Panel_unidispCreate(UIControl_Control *c) {
  UIControl_ControlClient *k =
      (UIControl_ControlClient *)Pal_Mem_calloc(1, sizeof(UIControl_ControlClient));
  if (!k)
    return 1;
  k->owner = c;
  UnidispClient_initialise(&k->base, UIControl_Control_Internal_unidispQueryInterface,
                           panelClientDestroy);
  k->base.object = k;
  Kelda_Context *engine = c->context->engine;
  // An error from this step is only signalled when it is out of memory; it does not stop the
  // creation.
  Error_signalOomIfOom(UIControl_Control_Internal_unidispInitialise(engine, k));
  UnidispClient *constructor = nullptr;
  int err = UnidispManagerHybridConstructor_create(&constructor);
  if (!err) {
    err = UnidispLayerCreche_addCreche(engine, constructor, &k->base);
    // The constructor is needed only for the addCreche call, so it is released whether or not that
    // call succeeded.
    UnidispClient_destroy(constructor);
  }
  if (!err)
    err = UnidispAnimation_prepareForAnimation(engine, &k->base);
  if (err) {
    UnidispClient_destroy(&k->base);
    return err;
  }
  c->client = &k->base;
  return 0;
}

// Looks the handler up in the vtable at the time of the event, so a panel kind with its own
// onEventhandler gets its children's events without registering anything itself.
static uint32_t panelChildEvent(void *user, UIControl_Control *source, const UIControl_Event *e) {
  UIControl_Control *panel = (UIControl_Control *)user;
  return T(panel)->control.onEventhandler(panel, source, e);
}

// Adds or removes the panel's event target on a child. Registration asks for a chosen set of event
// types, while removal passes the mask for all types. Panel, class and callback are the same in
// both cases, so the removal describes the same target as the registration.
static int panelTarget(UIControl_Panel *p, UIControl_Control *child, int add) {
  UIControl_EventTarget t = {p, 5, add ? 0x7F1800u : (uint32_t)UIControl_Event_AllTypes, 0,
                             panelChildEvent};
  return UIControl_Control_setEventTarget(child, &t, add);
}

// Moves a child into this panel's display: new parent, new manager, shown again, then alpha,
// geometry and event target. It does not touch the container's collection. On an error the former
// parent and manager are put back and the child is shown there again. It also serves children that
// already belong to the panel, when replaceUnidispClient has given the panel a new client.
int UIControl_Panel_Internal_unidispAddControl(UIControl_Panel *p, UIControl_Control *child) {
  if (!child)
    return 0;
  UIControl_Control *pc = C(p);
  UIControl_Object *oldParent = child->object.parent;
  child->object.parent = &pc->object;
  // The child is hidden while it still has its old manager and shown only after the change, so it
  // is not left on display under the manager it leaves.
  UIControl_Control_Internal_unidispHide(child);
  UnidispClient *oldManager = nullptr;
  // Without a client on both sides there is no manager to change. The flag is kept so that the
  // undo path restores a manager only if one was replaced.
  int managed = pc->client && child->client;
  if (managed) {
    oldManager = UnidispChangeMan_getManager(child->client);
    UnidispChangeMan_setManager(child->client, pc->client);
  }
  int registered = 0, shown = 0;
  int err = UIControl_Control_Internal_unidispShow(child);
  if (!err) {
    shown = 1;
    UIControl_Control_Internal_updateAlpha(child);
    UIControl_Control_Internal_updateDerived(child, 0x7F);
    err = panelTarget(p, child, 1);
    registered = !err;
  }
  // The drag index hook runs last because a changed child list can shift the dragged child's
  // place. Its failure undoes the whole addition, including the event target registered just
  // before.
  if (!err && p->draggingChild && pc->context->features.panelUpdateDraggedControlIndex)
    err = pc->context->features.panelUpdateDraggedControlIndex(p);
  if (!err)
    return 0;
  if (shown)
    UIControl_Control_Internal_unidispHide(child);
  child->object.parent = oldParent;
  if (managed)
    UnidispChangeMan_setManager(child->client, oldManager);
  ignoreOom(UIControl_Control_Internal_unidispShow(child));
  UIControl_Control_Internal_updateAlpha(child);
  UIControl_Control_Internal_updateDerived(child, 0x7F);
  if (registered)
    panelTarget(p, child, 0);
  return err;
}

int UIControl_Panel_internal_unidispAddControl(UIControl_Panel *p, UIControl_Control *child) {
  return UIControl_Panel_Internal_unidispAddControl(p, child);
}

// The reverse of unidispAddControl, but without undo: the steps run to the end whatever happens,
// and only the result of showing the child again is returned. The child's client goes back to the
// context's display manager. index is the place the child had, used to find the next control for
// the focus; callers here pass 0 when the child did not hold the panel's focus.
int UIControl_Panel_Internal_unidispRemoveControl(UIControl_Panel *p, int index,
                                                  UIControl_Control *child) {
  if (!child)
    return 0;
  UIControl_Control *pc = C(p);
  UIControl_Control_Internal_unidispHide(child);
  if (child->client)
    UnidispChangeMan_setManager(child->client, pc->context->displayManager);
  // Forgets the extent published while the child was in the panel, so that the update below does
  // not start from an area that no longer applies.
  child->publishedExtent = *BoundingBox_getMinInvalid();
  int result = UIControl_Control_Internal_unidispShow(child);
  UIControl_Control_Internal_updateAlpha(child);
  UIControl_Control_Internal_updateDerived(child, 0x7F);
  panelTarget(p, child, 0);
  UIControl_Panel_updateNextFocusableControl(p, child, index);
  if (p->draggingChild && pc->context->features.panelUpdateDraggedControlIndex)
    ignoreOom(pc->context->features.panelUpdateDraggedControlIndex(p));
  return result;
}

// Swaps the panel's client for one made by create, as when 3D mode changes. If create fails, the
// old client is put back and nothing else has happened. Afterwards the new client takes over the
// manager of the parent's client and the old one's place, and then the children are moved.
int UIControl_Panel_Internal_replaceUnidispClient(UIControl_Panel *p,
                                                  int (*create)(UIControl_Control *)) {
  UIControl_Control *pc = C(p);
  UnidispClient *old = pc->client;
  pc->client = nullptr;
  int err = create(pc);
  if (err) {
    pc->client = old;
    return err;
  }
  UIControl_Control *parent = UIControl_Control_getParentControl(pc);
  if (parent && parent->client)
    UnidispChangeMan_setManager(pc->client, parent->client);
  if (old) {
    UnidispClient *manager = UnidispRefMan_getManager(old);
    if (manager && old->placement)
      UnidispManager_replaceClient(manager, old, pc->client);
  }
  // Each child still has the old client as its manager, so all of them are moved before the old
  // client is destroyed. A child that fails does not stop the others, because the swap can no
  // longer be undone at this point.
  for (int i = 0; i < childCount(p); i++)
    ignoreOom(UIControl_Panel_Internal_unidispAddControl(p, childAt(p, i)));
  UnidispClient_destroy(old);
  UIControl_Control_Internal_updateAlpha(pc);
  UIControl_Control_Internal_updateDerived(pc, 0x7F);
  return 0;
}

/* ---- child properties and filters ------------------------------------------------------------ */

static int sendProperty(UIControl_Control *child, int number, intptr_t value) {
  Animatee *a = nullptr;
  int err = UIControl_Control_Animation_getAnimatee(child, &a);
  if (err)
    return err;
  if (a) {
    Animatee_sendMessage(a, (uint32_t)number, value, 0);
    Animatee_destroy(a);
  }
  return 0;
}

// Sends a newly added child the properties set earlier on the panel. The bits tell a property that
// was set to 0 from one that was never set, so untouched numbers leave the child's own values
// alone.
static int applyChildProperties(UIControl_Panel *p, UIControl_Control *child) {
  if (!p->childPropertyBits)
    return 0;
  for (int n = 0; n < UIControl_Panel_ChildProperties; n++)
    if (p->childPropertyBits[n / 32] & (1u << (n % 32))) {
      int err = sendProperty(child, n, p->childProperties[n]);
      if (err)
        return err;
    }
  return 0;
}

// Stores the value for children added later, then sends it to the present ones. An error stops the
// loop, but the value stays stored and the children before the failing one keep it.
int UIControl_Panel_setChildProperty(UIControl_Panel *p, int number, intptr_t value) {
  if (!p)
    return 16;
  if (number < 0 || number >= UIControl_Panel_ChildProperties)
    return 8;
  // Both arrays are made on first use and exist together or not at all, so testing one of them is
  // enough elsewhere.
  if (!p->childProperties) {
    p->childProperties =
        (intptr_t *)Pal_Mem_calloc(UIControl_Panel_ChildProperties, sizeof(intptr_t));
    p->childPropertyBits = (uint32_t *)Pal_Mem_calloc(2, sizeof(uint32_t));
    if (!p->childProperties || !p->childPropertyBits) {
      Pal_Mem_free(p->childProperties);
      Pal_Mem_free(p->childPropertyBits);
      p->childProperties = nullptr;
      p->childPropertyBits = nullptr;
      return 1;
    }
  }
  p->childProperties[number] = value;
  // One bit for each number in 32-bit words: number 37 goes to word 1, bit 5. The two words
  // allocated above have room for 64 numbers.
  p->childPropertyBits[number / 32] |= 1u << (number % 32);
  for (int i = 0; i < childCount(p); i++) {
    UIControl_Control *child = childAt(p, i);
    if (!child)
      continue;
    int err = sendProperty(child, number, value);
    if (err)
      return err;
  }
  return 0;
}

static void removeFilters(UIControl_Panel *p, UIControl_Control *child) {
  if (!child)
    return;
  for (UIControl_PanelFilter *f = p->filters; f; f = f->next)
    if (f->remove)
      f->remove(child, f->filter);
}

// When one filter refuses the child, remove is called for the whole list, including filters whose
// add has not run yet. A remove callback must therefore accept a child it never saw.
static int attachFilters(UIControl_Panel *p, UIControl_Control *child) {
  if (!child)
    return 0;
  for (UIControl_PanelFilter *f = p->filters; f; f = f->next) {
    int err = f->add ? f->add(child, f->filter) : 0;
    if (err) {
      removeFilters(p, child);
      return err;
    }
  }
  return 0;
}

void UIControl_Panel_removeChildAnimateeFilter(UIControl_Panel *p, void *filter) {
  if (!p)
    return;
  // link points at the pointer that leads to the current record, so the head of the list needs no
  // special case when unlinking. prev is kept only to correct filtersTail; it stays null when the
  // head is removed, which leaves an emptied list with a null tail.
  UIControl_PanelFilter **link = &p->filters, *prev = nullptr;
  while (*link && (*link)->filter != filter) {
    prev = *link;
    link = &(*link)->next;
  }
  UIControl_PanelFilter *f = *link;
  if (!f)
    return;
  for (int i = 0; i < childCount(p); i++) {
    UIControl_Control *child = childAt(p, i);
    if (child && f->remove)
      f->remove(child, f->filter);
  }
  *link = f->next;
  if (p->filtersTail == f)
    p->filtersTail = prev;
  Pal_Mem_free(f);
}

// Appends the filter and then offers it the present children. If a child is refused, the filter is
// taken off again through removeChildAnimateeFilter, which calls remove for all present children,
// also those that add did not reach.
int UIControl_Panel_addChildAnimateeFilter(UIControl_Panel *p, void *filter,
                                           UIControl_Panel_FilterFn add,
                                           UIControl_Panel_FilterFn remove) {
  if (!p)
    return 16;
  UIControl_PanelFilter *f = (UIControl_PanelFilter *)Pal_Mem_calloc(1, sizeof *f);
  if (!f)
    return 1;
  f->filter = filter;
  f->add = add;
  f->remove = remove;
  if (p->filtersTail)
    p->filtersTail->next = f;
  else
    p->filters = f;
  p->filtersTail = f;
  for (int i = 0; i < childCount(p); i++) {
    UIControl_Control *child = childAt(p, i);
    int err = child && add ? add(child, filter) : 0;
    if (err) {
      UIControl_Panel_removeChildAnimateeFilter(p, filter);
      return err;
    }
  }
  return 0;
}

/* ---- child-list entries ---------------------------------------------------------------------- */

int UIControl_Panel_Internal_add(UIControl_Control *c, UIControl_Control *child) {
  UIControl_Panel *p = P(c);
  int err = UIControl_Container_Internal_add(c, child);
  if (err)
    return err;
  err = UIControl_Panel_Internal_unidispAddControl(p, child);
  if (err) {
    UIControl_Container_Internal_remove(c, child);
    return err;
  }
  err = child ? applyChildProperties(p, child) : 0;
  int err2 = attachFilters(p, child);
  if (child)
    UIControl_Panel_updateFirstFocusableControl(p, child);
  return err ? err : err2;
}

int UIControl_Panel_Internal_insertByIndex(UIControl_Control *c, int index,
                                           UIControl_Control *child) {
  UIControl_Panel *p = P(c);
  int err = UIControl_Container_Internal_insertByIndex(c, index, child);
  if (err)
    return err;
  err = UIControl_Panel_Internal_update(c);
  if (!err)
    err = UIControl_Panel_Internal_unidispAddControl(p, child);
  if (err)
    UIControl_Container_Internal_remove(c, child);
  return err;
}

int UIControl_Panel_Internal_remove(UIControl_Control *c, UIControl_Control *child) {
  UIControl_Panel *p = P(c);
  // The index has to be read before the removal, as the child cannot be found in the collection
  // afterwards. It matters only for the focused child.
  int index = child && child == p->focusedChild ? UIControl_Container_indexOf(c, child) : 0;
  removeFilters(p, child);
  if (!child || !UIControl_Container_Internal_remove(c, child))
    return 0;
  int err = UIControl_Panel_Internal_unidispRemoveControl(p, index, child);
  if (err) {
    ignoreOom(err);
    return 0;
  }
  return 1;
}

// Returns 8 for an index outside the list. The child pointer is fetched first because the entry is
// gone after the removal. Should the container report an error, the display side is still detached
// and the container's error is the one returned.
int UIControl_Panel_Internal_removeByIndex(UIControl_Control *c, int index) {
  UIControl_Panel *p = P(c);
  if (index < 0 || index >= childCount(p))
    return 8;
  UIControl_Control *child = childAt(p, index);
  int focusIndex = child && child == p->focusedChild ? index : 0;
  removeFilters(p, child);
  int err = UIControl_Container_Internal_removeByIndex(c, index);
  if (err == 0)
    return UIControl_Panel_Internal_unidispRemoveControl(p, focusIndex, child);
  ignoreOom(UIControl_Panel_Internal_unidispRemoveControl(p, focusIndex, child));
  return err;
}

int UIControl_Panel_Internal_replace(UIControl_Control *c, int index, UIControl_Control *child) {
  UIControl_Panel *p = P(c);
  // A control that already is a child is refused before anything moves.
  // A null child leaves an empty place.
  if (index < 0 || index >= childCount(p) || (child && Collection_contains(p->container.children, child)))
    return 0;
  // The focus test is made now because removing the old child from the display may already move
  // focusedChild on.
  UIControl_Control *old = childAt(p, index);
  int wasFocused = old && old == p->focusedChild;
  // The new child is connected before the old one is detached, so a failure to add leaves the old
  // child in place and working. The collection is changed only after both display steps.
  int err = child ? UIControl_Panel_Internal_unidispAddControl(p, child) : 0;
  if (!err && old)
    err = UIControl_Panel_Internal_unidispRemoveControl(p, index, old);
  if (err) {
    ignoreOom(err);
    return 0;
  }
  if (!UIControl_Container_Internal_replace(c, index, child))
    return 0;
  if (child)
    err = applyChildProperties(p, child);
  if (!err && child)
    err = attachFilters(p, child);
  removeFilters(p, old);
  if (wasFocused)
    UIControl_Panel_updateFocusableControl(p, child);
  if (err) {
    ignoreOom(err);
    return 0;
  }
  return 1;
}

// The container settles its children first and the layout, if the panel has one, then arranges
// them. A container error skips the layout.
int UIControl_Panel_Internal_update(UIControl_Control *c) {
  int err = UIControl_Container_Internal_update(c);
  LayoutContainer *k = (LayoutContainer *)P(c)->layout;
  if (!err && k)
    err = k->methods->layout(k);
  return err;
}

int UIControl_Panel_update(UIControl_Panel *p) {
  if (!p)
    return 8;
  // Clears the visible range before updating. The call goes through the vtable, so a panel kind
  // that replaces the update entry runs its own.
  p->visibleRange = 0;
  return T(C(p))->container.update(C(p));
}

// The panel layout reads the old size for the manager's relative scale,
// then stores the new one through the container.
static int Panel_setDimensions(UIControl_Control *c, int32_t width, int32_t height) {
  UIControlContext_Features *f = &c->context->features;
  if (f->panelLayoutSetDimensions)
    return f->panelLayoutSetDimensions(c, width, height);
  return UIControl_Container_Internal_setDimensions(c, width, height);
}

/* ---- shown state and derived geometry ---------------------------------------------------------- */

void UIControl_Panel_setRoot(UIControl_Panel *p) {
  if (p)
    p->root = 1;
}

// Brings the children up to date before the panel is marked as shown; if that fails, the shown
// state stays as it was. Hiding needs no update. The flag takes effect through
// panelCalculateIsDisplayed, which reads it for root panels only.
int UIControl_Panel_show(UIControl_Panel *p, int flag) {
  if (!p)
    return 8;
  if (flag) {
    int err = UIControl_Panel_update(p);
    if (err)
      return err;
  }
  p->shown = flag;
  UIControl_Control_Internal_updateDerived(C(p), UIControl_Change_Visibility);
  return 0;
}

// A root panel is displayed when it is both visible and shown, whatever a parent says; other
// panels follow the general control rule. Comparing the flag before and after means the events
// fire on a change only, so repeated calls with the same outcome stay silent, and only if someone
// has subscribed.
static void panelCalculateIsDisplayed(UIControl_Control *c) {
  UIControl_Panel *p = P(c);
  int was = (c->flags & UIControl_Flag_Displayed) != 0;
  if (p->root) {
    if ((c->flags & UIControl_Flag_Visible) && p->shown)
      c->flags |= UIControl_Flag_Displayed;
    else
      c->flags &= ~(uint32_t)UIControl_Flag_Displayed;
  } else {
    UIControl_Control_Internal_calculateIsDisplayed(c);
  }
  int now = (c->flags & UIControl_Flag_Displayed) != 0;
  if (now && !was && (c->eventSubMask & UIControl_PanelEvent_Shown))
    UIControl_Control_Internal_fire(c, 5, 0, UIControl_PanelEvent_Shown, 0, 0, 0, 0);
  else if (!now && was && (c->eventSubMask & UIControl_PanelEvent_Hidden))
    UIControl_Control_Internal_fire(c, 5, 0, UIControl_PanelEvent_Hidden, 0, 0, 0, 0);
}

static Animatee *clientAnimatee(UIControl_Control *c) {
  return c && c->client ? (Animatee *)UnidispClient_queryInterface(c->client, iidUnidispAnimatee)
                        : nullptr;
}

int32_t UIControl_Panel_Internal_getCaching(UIControl_Control *c) {
  Animatee *a = clientAnimatee(c);
  if (!a)
    return 0;
  int32_t value = 0;
  Animatee_sendMessage(a, Animatee_Get | 83u, (intptr_t)&value, 4);
  return value;
}

int UIControl_Panel_Internal_setCaching(UIControl_Panel *p, int32_t value) {
  UIControl_Control *c = C(p);
  Animatee *a = clientAnimatee(c);
  if (!a)
    return 0;
  // The old value is read before the message overwrites it. Only bit 0 selects the cached path in
  // calculateDerived, so only a change of that bit needs new geometry: going from 0 to 1 updates,
  // going from 1 to 3 does not.
  int32_t old = UIControl_Panel_Internal_getCaching(c);
  Animatee_sendMessage(a, 83u, value, 0);
  if ((old ^ value) & 1)
    UIControl_Control_Internal_updateDerived(c, UIControl_Change_Transform);
  return 0;
}

// Geometry for a cached panel. The children and the extent are worked out as if the panel had no
// scale, rotation or origin, and the real transform goes to the client's animatee as a matrix.
// Moving or turning the panel then changes only that matrix and leaves the children's geometry
// alone.
static void cachedCalculateDerived(UIControl_Control *c, uint32_t mask) {
  int wasIdentity = Wasp_Transform_isId(&c->transform);
  UIControl_Control_Internal_calculateTransform(c);
  // Taken while scale, rotation and origin still hold their real values; the lines below
  // neutralise them for the tree transform.
  Wasp_Transform kept = c->transform;
  int32_t sx = c->scaleX, sy = c->scaleY, ox = c->originX, oy = c->originY;
  uint16_t rot = c->rotation;
  Wasp_Transform_setId(&c->transform);
  c->rotation = 0;
  c->originX = c->originY = 0;
  c->scaleX = c->scaleY = 0x10000;
  UIControl_Control_Internal_calculateTreeTransform(c);
  if (mask & 0x0F)
    UIControl_Control_Internal_calculateExtent(c);
  if (mask & 0x22)
    c->borderThickness = c->shape ? UIControl_Shape_getBorderThickness(c->shape) : 0;
  if (mask & 0x4F)
    c->publishedExtent = c->extent;
  if (mask & 0x10)
    T(c)->control.calculateIsDisplayed(c);
  if (mask & 0x22)
    UIControl_Container_Internal_setChildClip(c, Wasp_Transform_getId(), 0, 0);
  // Children are updated only if the panel's transform was not the identity on entry, as when
  // caching has just been switched on for a moved panel. Scale, rotation and origin are restored
  // below, but c->transform is not set back to kept.
  if (!wasIdentity && K(c)->children)
    UIControl_Container_Internal_updateChildren(c, mask);
  c->scaleX = sx;
  c->scaleY = sy;
  c->rotation = rot;
  c->originX = ox;
  c->originY = oy;
  Animatee *a = clientAnimatee(c);
  if (!a)
    return;
  // Rebuilds the transform for a y axis that runs the other way: flip and shift to the origin,
  // apply the linear part of kept, flip back and shift by the height. With height 100, origin 0,
  // no scaling and a kept translation of (10, 20), the flips cancel out and the matrix is the
  // identity with a translation of (10, -20).
  Wasp_Transform place;
  Wasp_Transform_setId(&place);
  place.d = -0x10000;
  place.tx = -ox;
  place.ty = c->height - oy;
  Wasp_Transform m = kept;
  m.tx = m.ty = 0;
  Wasp_Transform_update(&place, &m);
  Wasp_Transform_scaleY(&place, -0x10000);
  Wasp_Transform_translate(&place, 0, c->height);
  // The translation is turned into 16.16. The shift is done on unsigned values because shifting a
  // negative signed number left is not portable: -5 becomes 0xFFFB0000, which is -5.0.
  int32_t words[6] = {place.a, place.b, place.c, place.d,
                      (int32_t)((uint32_t)(kept.tx + place.tx) << 16),
                      (int32_t)((uint32_t)(place.ty - kept.ty) << 16)};
  Animatee_sendMessage(a, 62u, (intptr_t)words, 24);
}

void UIControl_Panel_Internal_calculateDerived(UIControl_Control *c, uint32_t mask) {
  if (UIControl_Panel_Internal_getCaching(c) & 1) {
    cachedCalculateDerived(c, mask);
    return;
  }
  int was = (c->flags & UIControl_Flag_Displayed) != 0;
  UIControl_Container_Internal_calculateDerived(c, mask);
  // Runs when an uncached panel has just become displayed. An existing focus is left alone;
  // otherwise the child the panel remembers gets the focus, or the panel itself if there is none.
  if (!was && (c->flags & UIControl_Flag_Displayed)) {
    UIControl_Control *focus = UIControlContext_getFocus(c->context);
    if (focus) {
      UIControl_Object_destroy(&focus->object);
    } else {
      UIControl_Panel *p = P(c);
      UIControlContext_setFocus(c->context, p->focusedChild ? p->focusedChild : c);
    }
  }
}

/* ---- clipping, scrolling, extents --------------------------------------------------------------- */

void UIControl_Panel_setPassThroughWindowExtent(UIControl_Panel *p, int flag) {
  if (!p || !C(p)->client)
    return;
  IUnidispCreche *creche =
      (IUnidispCreche *)UnidispClient_queryInterface(C(p)->client, iidUnidispCreche);
  if (creche)
    IUnidispCreche_setPassThroughWindowExtent(creche, flag);
}

int UIControl_Panel_Internal_getClipping(UIControl_Panel *p) { return p ? p->container.clipping : 0; }

void UIControl_Panel_Internal_setClipping(UIControl_Panel *p, int flag) {
  // Compares truth values, not numbers: with 1 stored, a flag of 2 changes nothing and causes no
  // update.
  if (!p || (p->container.clipping != 0) == (flag != 0))
    return;
  p->container.clipping = flag;
  UIControl_Control_Internal_updateDerived(C(p), UIControl_Change_Content |
                                                     UIControl_Change_ClientArea);
}

void UIControl_Panel_Internal_getScrollOffset(UIControl_Panel *p, int32_t *x, int32_t *y) {
  if (x)
    *x = p ? p->container.scrollX : 0;
  if (y)
    *y = p ? p->container.scrollY : 0;
}

int UIControl_Panel_Internal_setScrollOffset(UIControl_Panel *p, int32_t x, int32_t y) {
  if (!p)
    return 8;
  p->container.scrollX = x;
  p->container.scrollY = y;
  // The offset shifts the children and not the panel, so each child's position is derived again
  // while the panel's own geometry is left as it is.
  for (int i = 0; i < childCount(p); i++) {
    UIControl_Control *child = childAt(p, i);
    if (child)
      UIControl_Control_Internal_updateDerived(child, UIControl_Change_Position);
  }
  return 0;
}

// The union of the children's boxes in the panel's coordinates, borders included. All four outs
// must be given. With no children, or a null panel, the result is an inverted box, INT_MAX for the
// minimum and INT_MIN for the maximum, so callers should test for x0 > x1 before computing a size.
void UIControl_Panel_Internal_getCombinedChildExtent(UIControl_Panel *p, int32_t *x0,
                                                     int32_t *y0, int32_t *x1, int32_t *y1) {
  BoundingBox r = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (int i = 0; p && i < childCount(p); i++) {
    UIControl_Control *ch = childAt(p, i);
    if (!ch)
      continue;
    // The box is laid around the child's origin so that scaling and rotation turn about that
    // point. Width 50, origin 10 and border 4 give -12 to 42; a scale of 2.0 makes it -24 to 84,
    // and a position of 100 gives 76 to 184. The border is thus scaled with the child.
    BoundingBox b = {-ch->originX, -ch->originY, ch->width - ch->originX,
                     ch->height - ch->originY};
    int32_t half = ch->borderThickness / 2;
    b.x0 -= half;
    b.y0 -= half;
    b.x1 += half;
    b.y1 += half;
    Wasp_Transform t;
    Wasp_Transform_setId(&t);
    Wasp_Transform_scaleX(&t, ch->scaleX);
    Wasp_Transform_scaleY(&t, ch->scaleY);
    Wasp_Transform_rotate(&t, (int32_t)ch->rotation << 16);
    Wasp_Transform_translate(&t, ch->x, ch->y);
    BoundingBox_transform(&b, &t);
    if (b.x0 < r.x0)
      r.x0 = b.x0;
    if (b.y0 < r.y0)
      r.y0 = b.y0;
    if (b.x1 > r.x1)
      r.x1 = b.x1;
    if (b.y1 > r.y1)
      r.y1 = b.y1;
  }
  *x0 = r.x0;
  *y0 = r.y0;
  *x1 = r.x1;
  *y1 = r.y1;
}

/* ---- 3D mode and camera ------------------------------------------------------------------------ */

int UIControl_Panel_Internal_get3dMode(UIControl_Panel *p) { return p ? p->container.mode3d : 0; }

// Does nothing if the mode already matches. The new mode is stored before the client is swapped
// and put back if the swap fails. On entering 3D a default quad mesh is dropped; an error from
// that step is returned although the mode has already changed.
int UIControl_Panel_Internal_set3dMode(UIControl_Panel *p, int flag) {
  if (!p)
    return 8;
  if ((p->container.mode3d != 0) == (flag != 0))
    return 0;
  int old = p->container.mode3d;
  p->container.mode3d = flag != 0;
  int err = UIControl_Panel_Internal_replaceUnidispClient(
      p, flag ? UIControl_Scene3D_unidispCreate : UIControl_Panel_unidispCreate);
  if (err) {
    p->container.mode3d = old;
    return err;
  }
  UIControl_Mesh *mesh = (UIControl_Mesh *)C(p)->mesh;
  if (flag && mesh && (mesh->flags & UIControl_Mesh_DefaultQuad))
    return UIControl_Control_setMesh(C(p), nullptr);
  return 0;
}

static UIControl_Scene3D *scene3d(UIControl_Panel *p) {
  return p ? UIControl_Scene3D_fromControl(C(p)) : nullptr;
}

// The interface is asked for first, since only a client with a 3D camera may be cast this way. For
// a 2D panel the result is null, which the camera functions treat as nothing to do or answer with
// a neutral value.
static Camera *camera3d(UIControl_Panel *p) {
  UIControl_Control *c = p ? C(p) : nullptr;
  if (!c || !c->client || !UnidispClient_queryInterface(c->client, iidUnidispCamera3D))
    return nullptr;
  return (Camera *)UnidispClient_getCamera3D(c->client);
}

int UIControl_Panel_Internal_getZBuffer(UIControl_Panel *p) {
  UIControl_Scene3D *s = scene3d(p);
  return s ? s->depth : 0;
}

int UIControl_Panel_Internal_setZBuffer(UIControl_Panel *p, int flag) {
  UIControl_Scene3D *s = scene3d(p);
  if (s && (s->depth != 0) != (flag != 0)) {
    s->depth = flag != 0;
    UIControl_Control_Internal_unidispUpdateClient3d(C(p));
  }
  return 0;
}

int32_t UIControl_Panel_Internal_getCameraFOV(UIControl_Panel *p) {
  Camera *camera = camera3d(p);
  return camera ? camera->fieldOfView << 16 : 0;
}

// The angle arrives in 16.16 but only whole units are used: 45.5 is passed on as 45. Aspect and
// the near and far planes keep their present values.
int UIControl_Panel_Internal_setCameraFOV(UIControl_Panel *p, int32_t fov) {
  Camera *camera = camera3d(p);
  if (!camera)
    return 0;
  Camera_setProjectionMatrix(camera, fov >> 16, camera->aspect, camera->nearZ, camera->farZ);
  UIControl_Control_Internal_unidispUpdateClient3d(C(p));
  return 0;
}

static void identity16(int32_t m[16]) {
  for (int i = 0; i < 16; i++)
    m[i] = i % 5 == 0 ? 0x10000 : 0;
}

void UIControl_Panel_Internal_getCameraViewMatrix(UIControl_Panel *p, int32_t matrix[16]) {
  if (!matrix)
    return;
  Camera *camera = camera3d(p);
  if (!camera) {
    identity16(matrix);
    return;
  }
  // The last row comes from eye and not from the view matrix, where setCameraViewMatrix stores it
  // negated. Callers thus read back the position they set.
  memcpy(matrix, camera->view.m, 12 * sizeof(int32_t));
  matrix[12] = camera->eye.x;
  matrix[13] = camera->eye.y;
  matrix[14] = camera->eye.z;
  matrix[15] = camera->eye.w;
}

int UIControl_Panel_Internal_setCameraViewMatrix(UIControl_Panel *p, const int32_t *matrix) {
  Camera *camera = camera3d(p);
  if (!camera || !matrix)
    return 0;
  memcpy(camera->view.m, matrix, 16 * sizeof(int32_t));
  camera->eye = {matrix[12], matrix[13], matrix[14], matrix[15]};
  // The view moves the world against the camera, so the translation is negated while eye keeps it
  // as given. A z of 5.0 gives eye.z 5.0 and -5.0 in view.m[14]; word 15 is not negated.
  for (int i = 12; i < 15; i++)
    camera->view.m[i] = -camera->view.m[i];
  UIControl_Control_Internal_unidispUpdateClient3d(C(p));
  return 0;
}

// Finds the camera distance at which a plane of the given size just fills the field of view: half
// the size divided by the tangent of half the angle, negated as the z translation. For a size of
// 480 and 60 degrees that is 240 / tan 30, about -415.7 in 16.16. A size below 1 counts as 1.
void UIControl_Panel_Internal_get2dEquivCameraViewMatrix(UIControl_Panel *, int32_t fov,
                                                         int32_t size, int32_t matrix[16]) {
  if (!matrix)
    return;
  identity16(matrix);
  int64_t s = (int64_t)(size < 1 ? 1 : size) << 16;
  // Shifting by 17 removes the 16 fraction bits and halves the angle at once, so 45 degrees gives
  // 22.
  int32_t half = fov >> 17;
  if (half < 1)
    half = 1; // tan 0 would divide by zero
  // The 64-bit type is needed: half of 480 in 16.16, shifted up by another 16 bits, is far beyond
  // 32 bits.
  int64_t t = tanDegrees(half);
  matrix[3 * 4 + 2] = (int32_t)(-((s / 2) << 16) / t);
}

/* ---- creation and destruction -------------------------------------------------------------------- */

void UIControl_Panel_Internal_create(UIControlContext *context, UIControl_Control *c) {
  UIControl_Container_Internal_create(context, c);
  UIControl_Vtable *t = T(c);
  // getType doubles as the mark that this table has been filled, so later panels using it skip the
  // block. Feature hooks are copied at that moment, and hooks set later do not reach a filled
  // table. The two tested hooks replace the container's entry only when present; the others are
  // copied as they are.
  if (t->getType != panelGetType) {
    UIControlContext_Features *f = &context->features;
    t->getType = panelGetType;
    t->control.calculateIsDisplayed = panelCalculateIsDisplayed;
    t->control.setDimensions = Panel_setDimensions;
    t->control.layoutCreate = f->panelLayoutCreate;
    t->control.layoutDestroy = f->panelLayoutDestroy;
    if (f->panelAdjustSuggestedProperties)
      t->control.adjustSuggestedProperties = f->panelAdjustSuggestedProperties;
    if (f->panelAllowDragChildStart)
      t->container.allowDragChildStart = f->panelAllowDragChildStart;
    t->control.setFocus = UIControl_Panel_setFocus;
    t->control.calculateDerived = UIControl_Panel_Internal_calculateDerived;
    t->container.add = UIControl_Panel_Internal_add;
    t->container.remove = UIControl_Panel_Internal_remove;
    t->container.insertByIndex = UIControl_Panel_Internal_insertByIndex;
    t->container.removeByIndex = UIControl_Panel_Internal_removeByIndex;
    t->container.replace = UIControl_Panel_Internal_replace;
    t->container.update = UIControl_Panel_Internal_update;
    t->container.updateChild = f->panelUpdateChild;
    t->container.suggestProperties = suggestNothing;
    t->control.processUIEvent = UIControl_Panel_Internal_processUIEvent;
    t->control.onEventhandler = UIControl_Panel_Internal_onEventhandler;
    t->control.unidispCreate = UIControl_Panel_unidispCreate;
    t->container.setDefaultFocus = UIControl_Panel_Internal_setDefaultFocus;
    t->container.onLayout = layoutNothing;
  }
  UIControl_Panel *p = P(c);
  p->layout = nullptr;
  p->focusedChild = nullptr;
  p->focusMode = 0x10;
  p->root = p->shown = p->draggingChild = 0;
  p->draggedChild = nullptr;
  p->draggedIndex = p->dragOverIndex = -1;
  p->cameraProgress = 0;
  p->visibleRange = 0;
  p->childProperties = nullptr;
  p->childPropertyBits = nullptr;
  p->filters = p->filtersTail = nullptr;
  p->visibleRangeSuspended = 0;
}

void UIControl_Panel_Internal_destroy(UIControl_Object *object) {
  UIControl_Panel *p = (UIControl_Panel *)object;
  if (p->draggedChild) {
    UIControl_Object_destroyWeakRef(p->draggedChild);
    p->draggedChild = nullptr;
  }
  Pal_Mem_free(p->childProperties);
  Pal_Mem_free(p->childPropertyBits);
  p->childProperties = nullptr;
  p->childPropertyBits = nullptr;
  // The filter records are freed after this call, so the list is still whole if the container's
  // teardown removes children through the panel. Only the records are freed; the filter objects
  // belong to whoever added them.
  UIControl_Container_Internal_destroy(object);
  while (p->filters) {
    UIControl_PanelFilter *f = p->filters;
    p->filters = f->next;
    Pal_Mem_free(f);
  }
  p->filtersTail = nullptr;
}

// *out is written only on success, so the caller's variable keeps its old value after an error.
int UIControl_Panel_create(UIControlContext *context, UIControl_Panel **out) {
  if (!out)
    return 8;
  UIControl_Control *c = nullptr;
  int err = UIControl_Control_Internal_make(context, sizeof(UIControl_Panel), UIControl_Type_Panel, 58,
                                            UIControl_Panel_Internal_create, UIControl_Panel_Internal_destroy, &c);
  if (err)
    return err;
  *out = (UIControl_Panel *)c;
  return 0;
}

void UIControl_Panel_suspendVisibleRangeChangeCallback(UIControl_Panel *p) {
  if (p)
    p->visibleRangeSuspended = 1;
}

// Ends a suspension and runs onLayout once to catch up on what was held back. Suspensions are a
// flag and not a count: one resume ends any number of them, and a resume without one does nothing.
int UIControl_Panel_resumeVisibleRangeChangeCallback(UIControl_Panel *p) {
  if (!p || !p->visibleRangeSuspended)
    return 0;
  p->visibleRangeSuspended = 0;
  return T(C(p))->container.onLayout(C(p));
}
