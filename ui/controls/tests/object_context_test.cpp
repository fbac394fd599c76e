// Objects, weak references, tables and the control context: focus between
// leaves, key-down entries, lock hooks and finalisation.
#include "ui/controls/tests/controls_fixture.h"

#include "libraries/display/display.h"
#include "libraries/strings/containers/collection.h"

namespace {

// These tests check object lifetime and the state the control context keeps on behalf of its
// controls. Strong references decide when an object is destroyed and weak ones when its block is
// freed. The context shares one function table per type, follows focus and held keys, and hooks
// the engine's component lock. Each test must balance its references, because the fixture compares
// allocated bytes at the end.
class ObjectContext : public ControlsTest {};

TEST_F(ObjectContext, WeakReferencesKeepTheBlockNotTheObject) {
  openScreen();
  UIControl_Control *c = leaf(0x808080, 0, 0, 10, 10);
  UIControl_Object *o = &c->object;
  UIControl_Object_createWeakRef(o);
  UIControl_Object *strong = UIControl_Object_fromWeakRef(o);
  ASSERT_EQ(strong, o);
  // One reference from creation and one from fromWeakRef; the weak one is counted apart in
  // weakCount.
  EXPECT_EQ(o->refCount, 2);
  UIControl_Object_destroy(strong);
  UIControl_Object_destroy(o); // the last strong reference: destroyed, block kept
  // Reading o is allowed here only because the weak reference still holds the block.
  EXPECT_EQ(o->refCount, 0);
  EXPECT_EQ(o->weakCount, 1);
  // At a strong count of 0 a weak reference can no longer be turned into a strong one, though it
  // can still be compared.
  EXPECT_EQ(UIControl_Object_fromWeakRef(o), nullptr);
  EXPECT_TRUE(UIControl_Object_compareWeakRef(o, o));
  UIControl_Object_destroyWeakRef(o); // frees the block (the fixture checks the bytes)
  UIControl_Object_addRef(nullptr);
  UIControl_Object_destroy(nullptr);
  UIControl_Object_createWeakRef(nullptr);
  UIControl_Object_destroyWeakRef(nullptr);
  EXPECT_EQ(UIControl_Object_fromWeakRef(nullptr), nullptr);
}

UIControl_Object *dyingSeen;
// Starts at -1, so a later 0 proves that the hook ran. The hook gets no user pointer, hence the
// globals.
int32_t dyingRefs = -1;
void watchChild(UIControl_Object *, UIControl_Object *child) {
  dyingSeen = child;
  dyingRefs = child->refCount; // the memory is still valid here
}

TEST_F(ObjectContext, TheParentSeesTheDyingChildWhileItsMemoryIsValid) {
  openScreen();
  UIControl_Panel *p = panel(~0u, 0, 0, 50, 50);
  UIControl_Control *c = leaf(~0u, 0, 0, 10, 10);
  // The table is shared by all panels of the context, so the hook below would affect each of them.
  // The whole table is saved and put back before the panel is released.
  UIControl_Vtable saved = *p->container.interactive.control.object.vtable;
  p->container.interactive.control.object.vtable->notifyChildDestroy = watchChild;
  // The parent is set by hand and the leaf is never added to the panel, so the notification
  // depends on this pointer alone.
  c->object.parent = &p->container.interactive.control.object;
  release(c);
  // Only addresses are compared; the leaf has been freed by now and must not be read.
  EXPECT_EQ(dyingSeen, &c->object);
  EXPECT_EQ(dyingRefs, 0);
  *p->container.interactive.control.object.vtable = saved;
  release(p);
}

TEST_F(ObjectContext, TablesAreSharedPerTypeAndBoundedToThirtyThree) {
  openScreen();
  UIControl_Panel *a = panel(~0u, 0, 0, 10, 10), *b = panel(~0u, 0, 0, 10, 10);
  EXPECT_EQ(a->container.interactive.control.object.vtable,
            b->container.interactive.control.object.vtable);
  EXPECT_EQ(UIControlContext_getVtable(uc, UIControl_Type_Panel),
            a->container.interactive.control.object.vtable);
  release(a);
  release(b);
  // Tables live until the context goes.
  EXPECT_NE(UIControlContext_getVtable(uc, UIControl_Type_Panel), nullptr);
  // Types run from 0 to 32, so 33 is the first one past the end.
  EXPECT_EQ(UIControlContext_getVtable(uc, 33), nullptr);
  EXPECT_EQ(UIControlContext_getVtable(nullptr, 13), nullptr);
  UIControl_Object o{};
  // Adding with a type out of range, a null context or a null object gives 16 each time, and
  // setVtable passes the same refusal on.
  EXPECT_EQ(UIControlContext_addVtable(uc, 33, 4, &o), 16);
  EXPECT_EQ(UIControlContext_addVtable(nullptr, 3, 4, &o), 16);
  EXPECT_EQ(UIControlContext_addVtable(uc, 3, 4, nullptr), 16);
  EXPECT_EQ(UIControl_Object_Internal_setVtable(&o, uc, 33, 4), 16);
  UIControl_Control *l = leaf(~0u, 0, 0, 10, 10);
  // Made after the earlier panels were released, so it relies on the table that outlived them.
  UIControl_Panel *q = panel(~0u, 0, 0, 10, 10);
  EXPECT_STREQ(UIControl_Control_getType(l), "interactive");
  EXPECT_STREQ(UIControl_Control_getType((UIControl_Control *)q), "panel");
  release(l);
  release(q);
}

TEST_F(ObjectContext, InitialiseRefusesMissingArguments) {
  openScreen();
  UIControlContext *other = nullptr;
  // Each of these three calls leaves out one required argument: the engine context, the root, or
  // the place for the result.
  EXPECT_EQ(UIControlContext_initialise(nullptr, root, &features, 0, &other), 8);
  EXPECT_EQ(UIControlContext_initialise(ctx, nullptr, &features, 0, &other), 8);
  EXPECT_EQ(UIControlContext_initialise(ctx, root, &features, 0, nullptr), 8);
  // A second context on the same engine cannot take the lock hooks.
  EXPECT_EQ(UIControlContext_initialise(ctx, root, &features, 0, &other), 1);
  // The failed start hands out no context, and the first one stays registered with the engine.
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(UIControlContext_getContext(ctx), uc);
  UIControlContext_finalise(nullptr);
}

// The focus flags of a set of controls, in order.
std::vector<int> focusOf(std::initializer_list<UIControl_Control *> cs) {
  std::vector<int> v;
  for (UIControl_Control *c : cs)
    v.push_back(UIControl_Control_getFocus(c) ? 1 : 0);
  return v;
}

TEST_F(ObjectContext, FocusMovesBetweenLeavesKeepingTheSharedAncestor) {
  openScreen();
  UIControl_Panel *top = rootPanel(0x202020, 160, 120);
  UIControl_Panel *left = panel(0x404040, 0, 0, 60, 60), *right = panel(0x404040, 80, 0, 60, 60);
  UIControl_Control *a = leaf(0xFF0000, 0, 0, 10, 10), *b = leaf(0x00FF00, 20, 0, 10, 10);
  UIControl_Control *d = leaf(0x0000FF, 0, 0, 10, 10);
  UIControl_Control *T = (UIControl_Control *)top, *L = (UIControl_Control *)left,
                    *R = (UIControl_Control *)right;
  ASSERT_EQ(UIControl_Container_add(T, L), 0);
  ASSERT_EQ(UIControl_Container_add(T, R), 0);
  ASSERT_EQ(UIControl_Container_add(L, a), 0);
  ASSERT_EQ(UIControl_Container_add(L, b), 0);
  ASSERT_EQ(UIControl_Container_add(R, d), 0);
  UIControlContext_setFocus(uc, a);
  // Focus covers the whole path from the root panel to the leaf, so T, L and a read 1 while their
  // siblings read 0.
  EXPECT_EQ(focusOf({T, L, a, b, R, d}), (std::vector<int>{1, 1, 1, 0, 0, 0}));
  // Same panel: only the old leaf loses the focus.
  UIControlContext_setFocus(uc, b);
  EXPECT_EQ(focusOf({T, L, a, b, R, d}), (std::vector<int>{1, 1, 0, 1, 0, 0}));
  // Sibling panels: the old leaf's panel loses it, the common ancestor keeps it.
  UIControlContext_setFocus(uc, d);
  EXPECT_EQ(focusOf({T, L, a, b, R, d}), (std::vector<int>{1, 0, 0, 0, 1, 1}));
  for (UIControl_Control *c : {a, b, d, L, R, T})
    release(c);
}

TEST_F(ObjectContext, AStaleKeyDownEntryGoesAtItsNextLookup) {
  openScreen();
  UIControl_Control *a = leaf(~0u, 0, 0, 10, 10), *b = leaf(~0u, 0, 0, 10, 10);
  UIControlContext_setKeyDownControl(uc, 'x', a);
  UIControlContext_setKeyDownControl(uc, 'y', b);
  UIControl_Control *got = UIControlContext_getKeyDownControl(uc, 'x');
  EXPECT_EQ(got, a);
  // The lookup returned a reference of its own. It must go first, or the release of a below would
  // not destroy the control.
  release(got);
  release(a);
  // The entry neither keeps the control alive nor vanishes with it. The lookup that finds it dead
  // removes it, which takes the count from 2 to 1.
  EXPECT_EQ(Collection_getCount(uc->keyDowns), 2);
  EXPECT_EQ(UIControlContext_getKeyDownControl(uc, 'x'), nullptr);
  EXPECT_EQ(Collection_getCount(uc->keyDowns), 1);
  // Setting null removes the entry for a key; for a key without an entry, such as z, it adds
  // nothing.
  UIControlContext_setKeyDownControl(uc, 'y', nullptr);
  EXPECT_EQ(Collection_getCount(uc->keyDowns), 0);
  UIControlContext_setKeyDownControl(uc, 'z', nullptr);
  EXPECT_EQ(Collection_getCount(uc->keyDowns), 0);
  release(b);
}

TEST_F(ObjectContext, NestedComponentLocksStartOneAtomicUpdate) {
  openScreen(160, 120, 128, 1);
  UnidispClientDisplay *r = (UnidispClientDisplay *)root->object;
  Comp_lock(ctx);
  Comp_lock(ctx);
  Comp_lock(ctx);
  // Only the outermost lock opens an atomic update, so three locks give a depth of 1. It closes
  // with the third unlock, not the first.
  EXPECT_EQ(r->atomicDepth, 1);
  Comp_unlock(ctx);
  Comp_unlock(ctx);
  EXPECT_EQ(r->atomicDepth, 1);
  Comp_unlock(ctx);
  EXPECT_EQ(r->atomicDepth, 0);
}

TEST_F(ObjectContext, FinaliseDestroysEveryLiveControl) {
  openScreen();
  UIControl_Panel *top = rootPanel(0x202020, 100, 100);
  UIControl_Control *a = leaf(0xFF0000, 0, 0, 10, 10);
  ASSERT_EQ(UIControl_Container_add((UIControl_Control *)top, a), 0);
  // Never added to a container, so finalisation has to find it without walking the tree below the
  // root panel.
  UIControl_Control *b = leaf(0x00FF00, 5, 5, 10, 10);
  UIControl_Object_createWeakRef(&b->object);
  UIControlContext_finalise(uc);
  // Cleared so that nothing afterwards uses the finalised context. The controls are not released
  // here, because finalisation has already destroyed them.
  uc = nullptr;
  // The weak reference kept the block of a destroyed control.
  EXPECT_EQ(b->object.refCount, 0);
  UIControl_Object_destroyWeakRef(&b->object);
  // The fixture finds every engine byte returned.
}

} // namespace
