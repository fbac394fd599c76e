// Containers: the child list of a panel, the derived state of the children,
// the published extent joined with theirs and extent changes passed upwards.
#include "ui/controls/panels/container.h"

#include "libraries/display/client.h"
#include "libraries/platform/error.h"
#include "libraries/strings/containers/collection.h"
#include "ui/component/enumerator.h"

// Keeps a panel's ordered child list and sends the list operations through the control's own
// operation table, where a derived panel can put its own entries. The Internal entries announce a
// change through onChange before they touch the collection, and a child that leaves goes through
// one common step. Derived state runs downwards from calculateDerived to the children, and their
// extents come back joined into publishedExtent; a change in one child's extent climbs the other
// way, parent by parent. The child list exists only from init until destroy, which empties it
// before the base is torn down.
static UIControl_Container *K(UIControl_Control *c) { return (UIControl_Container *)c; }
static UIControl_Vtable *T(UIControl_Control *c) { return c->object.vtable; }

static int isContainer(UIControl_Control *c) { return UIControl_Control_isContainer(c); }

/* ---- public operations ----------------------------------------------------------------------- */

int UIControl_Container_add(UIControl_Control *c, UIControl_Control *child) {
  return isContainer(c) ? T(c)->container.add(c, child) : 8;
}
int UIControl_Container_insertByIndex(UIControl_Control *c, int index, UIControl_Control *child) {
  return isContainer(c) ? T(c)->container.insertByIndex(c, index, child) : 8;
}
int UIControl_Container_remove(UIControl_Control *c, UIControl_Control *child) {
  // Here 0 means that nothing was removed, since the entry answers with a done flag; add,
  // insertByIndex and removeByIndex answer with an error code, where 0 is success.
  return isContainer(c) ? T(c)->container.remove(c, child) : 0;
}
int UIControl_Container_removeByIndex(UIControl_Control *c, int index) {
  return isContainer(c) ? T(c)->container.removeByIndex(c, index) : 8;
}
int UIControl_Container_replace(UIControl_Control *c, int index, UIControl_Control *child) {
  return isContainer(c) ? T(c)->container.replace(c, index, child) : 0;
}
int UIControl_Container_swapByIndex(UIControl_Control *c, int a, int b) {
  return isContainer(c) ? T(c)->container.swapByIndex(c, a, b) : 0;
}
uint16_t UIControl_Container_getCount(UIControl_Control *c) {
  return isContainer(c) ? T(c)->container.getCount(c) : 0;
}
UIControl_Control *UIControl_Container_get(UIControl_Control *c, int index) {
  return isContainer(c) ? T(c)->container.get(c, index) : nullptr;
}
int UIControl_Container_getEnumerator(UIControl_Control *c, Enumerator **out) {
  // Cleared before the check, so a refused call cannot leave an old enumerator in the caller's
  // variable.
  if (out)
    *out = nullptr;
  return isContainer(c) ? T(c)->container.getEnumerator(c, out) : 8;
}
int UIControl_Container_allowDragChildStart(UIControl_Control *c, int flag) {
  return isContainer(c) && T(c)->container.allowDragChildStart
             ? T(c)->container.allowDragChildStart(c, flag)
             : 0;
}
int UIControl_Container_suggestProperties(UIControl_Control *c, UIControl_Control *child) {
  // A child without the Suggested flag is no error: it simply gets no suggestions.
  if (!isContainer(c) || !child || !(child->flags & UIControl_Flag_Suggested))
    return 0;
  return T(c)->container.suggestProperties(c, child);
}
void UIControl_Container_onChange(UIControl_Control *c, int change) {
  if (isContainer(c) && T(c)->container.onChange)
    T(c)->container.onChange(c, change);
}
int UIControl_Container_updateChild(UIControl_Control *child) {
  // The call starts from the child, and its parent's table decides.
  // UIControl_Container_Internal_create does not set updateChild, so the entry is tested before
  // use.
  UIControl_Control *p = UIControl_Control_getParentControl(child);
  if (!p || !isContainer(p) || !T(p)->container.updateChild)
    return 0;
  return T(p)->container.updateChild(p, child);
}
void UIControl_Container_clear(UIControl_Control *c) {
  if (isContainer(c) && K(c)->children)
    Collection_clear(K(c)->children);
}
int UIControl_Container_indexOf(UIControl_Control *c, UIControl_Control *child) {
  return isContainer(c) && K(c)->children ? Collection_getIndex(K(c)->children, child) : -1;
}

/* ---- table entries --------------------------------------------------------------------------- */

void UIControl_Container_Internal_clearManagerData(UIControl_Control *child) {
  void *data = child ? child->layoutManagerData : nullptr;
  if (!data)
    return;
  // The field is cleared before the destroy function runs, so code reached from that function
  // finds no record and cannot destroy it a second time.
  child->layoutManagerData = nullptr;
  // A record begins with its own destroy function, which lets it be released without knowing its
  // type. A null function means the record is only detached.
  UIControl_ManagerDataDestroy destroy = *(UIControl_ManagerDataDestroy *)data;
  if (destroy)
    destroy(data);
}

static void leave(UIControl_Control *c, UIControl_Control *child) {
  if (!child)
    return;
  // The leaving child's record belongs to this container's manager; the
  // container's own record belongs to its parent's and stays.
  UIControl_Container_Internal_clearManagerData(child);
  // Cleared only while it still names this container; a child that already has another parent
  // keeps that link.
  if (child->object.parent == &c->object)
    child->object.parent = nullptr;
}

int UIControl_Container_Internal_add(UIControl_Control *c, UIControl_Control *child) {
  // Tested before onChange, so a refused child causes no announcement. The limit protects the
  // 16-bit count: 65,536 children would be reported as 0.
  if (Collection_getCount(K(c)->children) >= UIControl_Container_MaxChildren)
    return 8;
  UIControl_Container_onChange(c, UIControl_Change_Children);
  return Collection_add(K(c)->children, child);
}

int UIControl_Container_Internal_insertByIndex(UIControl_Control *c, int index,
                                               UIControl_Control *child) {
  if (Collection_getCount(K(c)->children) >= UIControl_Container_MaxChildren)
    return 8;
  UIControl_Container_onChange(c, UIControl_Change_Children);
  return Collection_insertByIndex(K(c)->children, index, child);
}

int UIControl_Container_Internal_remove(UIControl_Control *c, UIControl_Control *child) {
  UIControl_Container_onChange(c, UIControl_Change_Children);
  // The focus is given up while the child still has its parent link and its place in the list;
  // leave cuts the link afterwards.
  if (child && (child->flags & UIControl_Flag_Focus))
    Error_signalOomIfOom(UIControl_Control_setFocus(child, 0, 1));
  if (!Collection_remove(K(c)->children, child))
    return 0;
  leave(c, child);
  return 1;
}

int UIControl_Container_Internal_removeByIndex(UIControl_Control *c, int index) {
  // The index is checked first, so a bad one is answered with 8 before any announcement. An empty
  // slot is still removed, because leave accepts null.
  if (index < 0 || index >= Collection_getCount(K(c)->children))
    return 8;
  UIControl_Container_onChange(c, UIControl_Change_Children);
  UIControl_Control *child = (UIControl_Control *)Collection_removeByIndex(K(c)->children, index);
  leave(c, child);
  return 0;
}

int UIControl_Container_Internal_replace(UIControl_Control *c, int index,
                                         UIControl_Control *child) {
  // A control already in the list is refused, as it would otherwise stand in two slots. A null
  // child passes this test, one reason why the loops over the list skip null entries.
  if (child && Collection_contains(K(c)->children, child))
    return 0;
  UIControl_Container_onChange(c, UIControl_Change_Order);
  void *old = nullptr;
  // The old child is detached only after the collection has accepted the new one; on failure it
  // keeps its parent and its layout data.
  if (index < 0 || index >= Collection_getCount(K(c)->children) ||
      !Collection_replace(K(c)->children, index, child, &old))
    return 0;
  leave(c, (UIControl_Control *)old);
  return 1;
}

int UIControl_Container_Internal_swapByIndex(UIControl_Control *c, int a, int b) {
  UIControl_Container_onChange(c, UIControl_Change_Order);
  int r = Collection_swapByIndex(K(c)->children, a, b);
  // Both children now stand at a new index, so the layout data of each is dropped. A failed swap
  // leaves the data alone.
  if (r) {
    UIControl_Container_Internal_clearManagerData(
        (UIControl_Control *)Collection_get(K(c)->children, a));
    UIControl_Container_Internal_clearManagerData(
        (UIControl_Control *)Collection_get(K(c)->children, b));
  }
  return r;
}

static uint16_t getCountEntry(UIControl_Control *c) {
  // The narrowing loses nothing for a list filled through add and insertByIndex, which stop at
  // 65,535.
  return (uint16_t)Collection_getCount(K(c)->children);
}
static UIControl_Control *getEntry(UIControl_Control *c, int index) {
  return (UIControl_Control *)Collection_get(K(c)->children, index);
}
static int getEnumeratorEntry(UIControl_Control *c, Enumerator **out) {
  return Collection_getEnumerator(K(c)->children, out);
}

int UIControl_Container_Internal_update(UIControl_Control *c) {
  int n = Collection_getCount(K(c)->children);
  for (int i = 0; i < n; i++) {
    UIControl_Control *child = (UIControl_Control *)Collection_get(K(c)->children, i);
    if (child && isContainer(child)) {
      // Goes down the tree through each child container's own table. Running out of memory in one
      // child is recorded and the loop goes on, so its siblings are still updated.
      int err = T(child)->container.update(child);
      if (err == 1)
        Error_setIgnoreErrOom();
    }
  }
  return 0;
}

int UIControl_Container_Internal_setDimensions(UIControl_Control *c, int32_t width,
                                               int32_t height) {
  // Announced before the base call is given the new size.
  UIControl_Container_onChange(c, UIControl_Change_OwnSize);
  return UIControl_Control_Internal_setDimensions(c, width, height);
}

static void notifyChildDestroyEntry(UIControl_Object *object, UIControl_Object *child) {
  UIControl_Control_Internal_notifyChildDestroy(object, child);
  UIControl_Control *c = (UIControl_Control *)object;
  // The base handler may already have dealt with the child, so the list is checked again. Removal
  // goes through the table to let a derived panel's own entry run; without it the list would keep
  // a pointer to a destroyed control.
  if (K(c)->children && Collection_contains(K(c)->children, child)) {
    UIControl_Container_onChange(c, UIControl_Change_Children);
    T(c)->container.remove(c, (UIControl_Control *)child);
  }
}

static int answerYes(UIControl_Control *) { return 1; }
static int refuseDrag(UIControl_Control *, int) { return 0; }
static int suggestNothing(UIControl_Control *, UIControl_Control *) { return 0; }
static void changeNothing(UIControl_Control *, int) {}

/* ---- derived state ----------------------------------------------------------------------------- */

void UIControl_Container_Internal_setChildClip(UIControl_Control *c, const Wasp_Transform *t,
                                               int32_t originX, int32_t originY) {
  if (!c->client)
    return;
  // A client that does not offer the creche interface has no child clip to set.
  IUnidispCreche *creche =
      (IUnidispCreche *)UnidispClient_queryInterface(c->client, iidUnidispCreche);
  if (!creche)
    return;
  if (!K(c)->clipping) {
    // Without clipping the largest box is still set, which lifts a clip left from an earlier call.
    IUnidispCreche_setChildClipping(creche, BoundingBox_getMax());
    return;
  }
  // The box is measured from the control's origin: a 200 by 100 control with origin (50, 20) gives
  // -50, -20, 150, 80. A border of 6 then takes 3 from each side: -47, -17, 147, 77.
  BoundingBox b = {-originX, -originY, c->width - originX, c->height - originY};
  int32_t half = c->borderThickness / 2;
  if (half) {
    b.x0 += half;
    b.y0 += half;
    b.x1 -= half;
    b.y1 -= half;
    // A border thicker than the control would turn the box inside out. With width 4, border 10 and
    // origin 0 the edges become 5 and -1, and the right one is pulled back to 5.
    if (b.x1 < b.x0)
      b.x1 = b.x0;
    if (b.y1 < b.y0)
      b.y1 = b.y0;
  }
  Wasp_Transform m = *t;
  // Only the translation is dropped; the rest of the transform still acts on the box.
  m.tx = m.ty = 0;
  BoundingBox_transform(&b, &m);
  IUnidispCreche_setChildClipping(creche, &b);
}

void UIControl_Container_Internal_updateChildren(UIControl_Control *c, uint32_t mask) {
  UIControl_Container *k = K(c);
  if (!k->children)
    return;
  // The mask is split into work for the children and work for this container. Without clipping,
  // 0x02 is both passed down and joined, 0x10 is only passed down, and 0x01 only joins the extents
  // again.
  uint32_t childBits = (mask & 0x12) | UIControl_Change_NoParent;
  int join = !k->clipping && (mask & 0x4F);
  if (!(childBits & 0x12) && !join)
    return;
  BoundingBox u = {0, 0, 0, 0};
  int n = Collection_getCount(k->children);
  for (int i = 0; i < n; i++) {
    UIControl_Control *child = (UIControl_Control *)Collection_get(k->children, i);
    if (!child)
      continue;
    if (childBits & 0x7F)
      UIControl_Control_Internal_updateDerived(child, childBits);
    if (join) {
      BoundingBox e;
      // Read after the child's own update, so the join uses its new extent.
      UIControl_Control_Internal_getExtent(child, &e);
      BoundingBox_join(&u, &e);
    }
  }
  if (join) {
    // The children's extents are in this container's space and publishedExtent is in its parent's.
    // With tx 100 a child spanning 10 to 30 counts as 110 to 130.
    u.x0 += c->transform.tx;
    u.x1 += c->transform.tx;
    u.y0 += c->transform.ty;
    u.y1 += c->transform.ty;
    BoundingBox_join(&c->publishedExtent, &u);
  }
}

void UIControl_Container_Internal_calculateDerived(UIControl_Control *c, uint32_t mask) {
  // The base must run first: the clip and the join below read the transform, origin and published
  // extent as it leaves them.
  UIControl_Control_Internal_calculateDerived(c, mask);
  if (mask & 0x22)
    UIControl_Container_Internal_setChildClip(c, &c->transform, c->originX, c->originY);
  UIControl_Container_Internal_updateChildren(c, mask);
}

static int boxesEqual(const BoundingBox *a, const BoundingBox *b) {
  return a->x0 == b->x0 && a->y0 == b->y0 && a->x1 == b->x1 && a->y1 == b->y1;
}

// Takes a child's extent before and after a change, both in this container's space. If the old box
// reached beyond the container's own box, the published extent may have to shrink and is rebuilt
// from all children; otherwise it can only grow, and joining the new box is enough. The
// container's own change is then passed to its parent in the same way.
void UIControl_Container_Internal_propagateChildExtentChangeUpwards(UIControl_Control *c,
                                                                    const BoundingBox *oldBox,
                                                                    const BoundingBox *newBox) {
  UIControl_Container *k = K(c);
  if (k->clipping || boxesEqual(oldBox, newBox))
    return;
  int32_t tx = c->transform.tx, ty = c->transform.ty;
  BoundingBox current;
  // Taken before publishedExtent is touched, since the parent needs this container's old extent
  // for its own comparison.
  UIControl_Control_Internal_getExtent(c, &current);
  // The space of the container's own box: a child that reached beyond it may
  // have been what widened the published extent.
  // Differences in 64 bits, kept to the coordinate range: an empty extent
  // holds the range's ends.
  auto clamp = [](int64_t v) {
    return (int32_t)(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
  };
  // An extent of 100 to 300 with tx 100 gives an inner box of 0 to 200. An old child box ending at
  // 220 forces the rebuild; one ending at 180 does not.
  BoundingBox inner = {clamp((int64_t)c->extent.x0 - tx), clamp((int64_t)c->extent.y0 - ty),
                       clamp((int64_t)c->extent.x1 - tx), clamp((int64_t)c->extent.y1 - ty)};
  BoundingBox remembered = current;
  if (oldBox->x0 < inner.x0 || oldBox->y0 < inner.y0 || oldBox->x1 > inner.x1 ||
      oldBox->y1 > inner.y1) {
    // Starting again from the container's own extent is what allows the published one to shrink.
    c->publishedExtent = c->extent;
    BoundingBox u = {0, 0, 0, 0};
    int n = Collection_getCount(k->children);
    for (int i = 0; i < n; i++) {
      UIControl_Control *child = (UIControl_Control *)Collection_get(k->children, i);
      if (!child)
        continue;
      BoundingBox e;
      UIControl_Control_Internal_getExtent(child, &e);
      BoundingBox_join(&u, &e);
    }
    u.x0 += tx;
    u.x1 += tx;
    u.y0 += ty;
    u.y1 += ty;
    BoundingBox_join(&c->publishedExtent, &u);
  } else {
    // Neither the old nor the new box leaves the container's own box, so the published extent
    // stays as it is and the climb ends here.
    if (newBox->x0 >= inner.x0 && newBox->y0 >= inner.y0 && newBox->x1 <= inner.x1 &&
        newBox->y1 <= inner.y1)
      return;
    BoundingBox moved = {clamp((int64_t)newBox->x0 + tx), clamp((int64_t)newBox->y0 + ty),
                         clamp((int64_t)newBox->x1 + tx), clamp((int64_t)newBox->y1 + ty)};
    BoundingBox_join(&c->publishedExtent, &moved);
  }
  Error_signalOomIfOom(UIControl_Control_Internal_unidispUpdateExtent(c));
  UIControl_Control *parent = UIControl_Control_getParentControl(c);
  if (parent && isContainer(parent)) {
    BoundingBox now;
    UIControl_Control_Internal_getExtent(c, &now);
    // If the two extents turn out equal, the parent's first test ends the climb.
    UIControl_Container_Internal_propagateChildExtentChangeUpwards(parent, &remembered, &now);
  }
}

/* ---- lifetime ---------------------------------------------------------------------------------- */

void UIControl_Container_Internal_create(UIControlContext *context, UIControl_Control *c) {
  UIControl_Interactive_Internal_create(context, c);
  UIControl_Vtable *t = T(c);
  // Skipped when the table already holds this init. A derived type that installs its own init gets
  // these entries written again at each creation, so it must set its own entries after this call,
  // as the grid does.
  if (t->control.init != UIControl_Container_Internal_init) {
    t->notifyChildDestroy = notifyChildDestroyEntry;
    t->control.init = UIControl_Container_Internal_init;
    t->control.setDimensions = UIControl_Container_Internal_setDimensions;
    t->control.calculateDerived = UIControl_Container_Internal_calculateDerived;
    t->control.isContainer = answerYes;
    t->container.add = UIControl_Container_Internal_add;
    t->container.remove = UIControl_Container_Internal_remove;
    t->container.getCount = getCountEntry;
    t->container.get = getEntry;
    t->container.getEnumerator = getEnumeratorEntry;
    t->container.update = UIControl_Container_Internal_update;
    t->container.insertByIndex = UIControl_Container_Internal_insertByIndex;
    t->container.removeByIndex = UIControl_Container_Internal_removeByIndex;
    t->container.replace = UIControl_Container_Internal_replace;
    t->container.swapByIndex = UIControl_Container_Internal_swapByIndex;
    t->container.allowDragChildStart = refuseDrag;
    t->container.suggestProperties = suggestNothing;
    t->container.onChange = changeNothing;
  }
  UIControl_Container *k = K(c);
  // These fields belong to the single control, so they are set whether or not the table was
  // filled. The list stays null until init.
  k->children = nullptr;
  k->clipping = 1;
  k->scrollX = k->scrollY = 0;
  k->mode3d = 0;
}

int UIControl_Container_Internal_init(UIControl_Control *c, UIControlContext *context) {
  int err = UIControl_Control_Internal_init(c, context);
  if (err)
    return err;
  K(c)->children = Collection_create(context->engine);
  // 1 reports that the list could not be allocated; destroy copes with the null list this leaves.
  return K(c)->children ? 0 : 1;
}

void UIControl_Container_Internal_destroy(UIControl_Object *object) {
  UIControl_Control *c = (UIControl_Control *)object;
  UIControl_Container *k = K(c);
  if (k->children) {
    while (Collection_getCount(k->children) > 0) {
      UIControl_Control *child = (UIControl_Control *)Collection_get(k->children, 0);
      // Slot 0 is taken each time because the list closes up behind it. When the table's remove
      // answers 0, as it may for an empty slot, the slot is taken out directly; otherwise the loop
      // would never end.
      if (!UIControl_Container_remove(c, child))
        Collection_removeByIndex(k->children, 0);
    }
    Collection_destroy(k->children);
    k->children = nullptr;
  }
  UIControl_Interactive_Internal_destroy(object);
}
