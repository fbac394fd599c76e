// Property functions made by the element factory: a table drives outputs
// of each attached control from its key, covers a container's later
// children, and leaves every chain when its last reference goes; a
// propagator repeats its mapped control's changes to its targets.
#include "ui/interfaces/tests/manager_fixture.h"

#include "libraries/display/animatee.h"
#include "ui/controls/panels/container.h"
#include "ui/controls/base/control_animation.h"
#include "ui/interfaces/property_function.h"

namespace {

// Each attached control is checked through its implementation's own fields, since the table and
// the propagator act on messages below the interface objects.
class PropertyFunctions : public ManagerTest {
protected:
  UIControl_Control *impl(IControlBaseClass *c) { return c->data.implementation; }
  // Asks for the animatee anew on each call and destroys it after one message, so no test holds
  // one across an attach or a detach. A failed ASSERT here returns from this helper only; the
  // calling test goes on.
  void send(IControlBaseClass *c, uint32_t property, intptr_t value) {
    Animatee *a = nullptr;
    ASSERT_EQ(UIControl_Control_Animation_getAnimatee(impl(c), &a), 0);
    Animatee_sendMessage(a, property, value, 0);
    Animatee_destroy(a);
  }
  // x 0 → alpha 255, x 100 → alpha 55.
  IPropertyFunctionClass *table() {
    // Builds the table with refused calls mixed in between the good ones, which also shows that a
    // refusal leaves the table usable. The caller gets the reference and must release it.
    IPropertyFunctionClass *f =
        (IPropertyFunctionClass *)ControlManager_elementCreate(m, IPropertyFunctionTableClass_ID, nullptr);
    EXPECT_NE(f, nullptr);
    // One row is refused with 8; two rows are accepted, and between two rows a value can be
    // interpolated.
    EXPECT_EQ(number(IPropertyFunctionTable_setDimensions(f, 1, 2)), 8);
    EXPECT_EQ(number(IPropertyFunctionTable_setDimensions(f, 2, 2)), 0);
    EXPECT_EQ(number(IPropertyFunctionTable_setLabel(f, 0, Animatee_X)), 0);
    EXPECT_EQ(number(IPropertyFunctionTable_setLabel(f, 1, Animatee_Alpha)), 0);
    // With two columns the valid labels are 0 and 1, so 2 is refused.
    EXPECT_EQ(number(IPropertyFunctionTable_setLabel(f, 2, Animatee_Alpha)), 8);
    const int32_t rows[2][2] = {{0, 255}, {100, 55}};
    for (int r = 0; r < 2; r++)
      for (int k = 0; k < 2; k++) EXPECT_EQ(number(IPropertyFunctionTable_setElement(f, r, k, rows[r][k])), 0);
    // Row 2 is past the last of the two rows and is refused in the same way.
    EXPECT_EQ(number(IPropertyFunctionTable_setElement(f, 2, 0, 1)), 8);
    return f;
  }
};

} // namespace

TEST_F(PropertyFunctions, ATableDrivesEachAttachedControlAndLeavesWithItsLastReference) {
  IControlBaseClass *a = make(IControlPanelClass_ID), *b = make(IControlPanelClass_ID), *c = make(IControlPanelClass_ID);
  int32_t refs = a->base.refCount;
  IPropertyFunctionClass *f = table();
  for (IControlBaseClass *k : {a, b, c}) EXPECT_EQ(number(IPropertyFunction_attach(f, &k->base)), 0);
  EXPECT_EQ(a->base.refCount, refs + 1);
  send(a, Animatee_X, 50);
  // x 50 lies halfway between the rows 0 and 100, so alpha is 255 - 200 * 50 / 100 = 155.
  EXPECT_EQ(impl(a)->alpha, 155);
  EXPECT_EQ(impl(a)->x, 0); // the key is turned into its outputs
  // The message went to one control only: sharing a table does not link the controls with each
  // other.
  EXPECT_EQ(impl(b)->alpha, 255);
  // Detaching one control leaves the others attached.
  EXPECT_EQ(number(IPropertyFunction_detach(f, &b->base)), 0);
  EXPECT_EQ(number(IPropertyFunction_detach(f, &b->base)), 0); // not attached: nothing
  send(b, Animatee_X, 50);
  // Without the table the key is an ordinary property again: x takes the 50 and alpha stays as it
  // was.
  EXPECT_EQ(impl(b)->x, 50);
  EXPECT_EQ(impl(b)->alpha, 255);
  send(c, Animatee_X, 100);
  EXPECT_EQ(impl(c)->alpha, 55);
  // The last reference takes the function out of every chain.
  IUnknown_release(f);
  // The attachments hold references on the controls but none that keeps the function alive, so one
  // release ends it and gives each control's reference back.
  EXPECT_EQ(a->base.refCount, refs);
  EXPECT_EQ(c->base.refCount, refs);
  send(a, Animatee_X, 0);
  send(c, Animatee_X, 0);
  EXPECT_EQ(impl(a)->x, 0);
  // An attached table would turn x 0 into alpha 255. The 155 left from the earlier message shows
  // that the table is out of the chain.
  EXPECT_EQ(impl(a)->alpha, 155);
  EXPECT_EQ(impl(c)->alpha, 55);
}

TEST_F(PropertyFunctions, AttachingToAContainerCoversLaterChildren) {
  IControlBaseClass *panel = make(IControlPanelClass_ID), *early = make(IControlPanelClass_ID),
                    *late = make(IControlPanelClass_ID);
  ASSERT_EQ(UIControl_Container_add(impl(panel), impl(early)), 0);
  IPropertyFunctionClass *f = table();
  EXPECT_EQ(number(IPropertyFunction_attachToChildren(f, &early->base)), 0); // a panel too, without children
  EXPECT_EQ(number(IPropertyFunction_attachToChildren(f, &panel->base)), 0);
  // Added after attachToChildren, yet x 50 below still gives this control alpha 155, with no call
  // on the function in between.
  ASSERT_EQ(UIControl_Container_add(impl(panel), impl(late)), 0);
  send(early, Animatee_X, 100);
  send(late, Animatee_X, 50);
  EXPECT_EQ(impl(early)->alpha, 55);
  EXPECT_EQ(impl(late)->alpha, 155);
  EXPECT_EQ(number(IPropertyFunction_detachFromChildren(f, &panel->base)), 0);
  send(late, Animatee_X, 0);
  EXPECT_EQ(impl(late)->x, 0);
  // Alpha is the telling check here: x was never stored while the table took it, so it would read
  // 0 either way, but an attached table would have set alpha to 255.
  EXPECT_EQ(impl(late)->alpha, 155);
  IUnknown_release(f);
  // The children went in through the container and not through addControl, so they are taken out
  // at the same level.
  UIControl_Container_remove(impl(panel), impl(early));
  UIControl_Container_remove(impl(panel), impl(late));
}

TEST_F(PropertyFunctions, APropagatorRepeatsItsMappedControlsChanges) {
  IControlBaseClass *source = make(IControlPanelClass_ID), *target = make(IControlPanelClass_ID);
  IPropertyFunctionClass *p =
      (IPropertyFunctionClass *)ControlManager_elementCreate(m, IPropertyFunctionPropagatorClass_ID, nullptr);
  ASSERT_NE(p, nullptr);
  // Both kinds of function share one C type, so a table call compiles on a propagator and has to
  // be refused at run time with 8.
  EXPECT_EQ(number(IPropertyFunctionTable_setDimensions(p, 2, 2)), 8); // not a table
  EXPECT_EQ(number(IPropertyFunctionPropagator_setMappedProperty(p, Animatee_Y)), 0);
  EXPECT_EQ(number(IPropertyFunctionPropagator_setMappedControl(p, &source->base)), 0);
  EXPECT_EQ(number(IPropertyFunction_attach(p, &target->base)), 0);
  send(source, Animatee_Y, 40);
  // Unlike a table's key, the mapped property still changes the control it was sent to.
  EXPECT_EQ(impl(source)->y, 40);
  EXPECT_EQ(impl(target)->y, 40);
  send(source, Animatee_X, 7); // not the mapped property
  EXPECT_EQ(impl(target)->x, 0);
  IUnknown_release(p);
  send(source, Animatee_Y, 60);
  // The source moves on to 60 while the target keeps the 40 from before the release.
  EXPECT_EQ(impl(target)->y, 40);
}

#include "ui/component/component_mgr.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/base/ue2_property_function.h"

namespace {

// Takes ownership of the error: the number is read first, then the error is destroyed. A null
// error counts as success and gives 0.
int ue2Number(UE2Error *e) {
  int n = 0;
  if (e != nullptr) UE2Error_getNumber(e, &n);
  UE2Error_destroy(e);
  return n;
}

} // namespace

// An application's table handle: the factory needs the client's control
// manager; a handle over a table attaches it and releases it at the end.
TEST_F(PropertyFunctions, AnApplicationsTableHandle) {
  UE2ClientContext *client = UE2Client_initialise();
  ASSERT_NE(client, nullptr);
  UE2Handle app{client};
  UE2PropertyFunctionTable *t = nullptr;
  EXPECT_EQ(ue2Number(UE2PropertyFunctionTable_create(&app, 2, 2, nullptr)), UE2Error_BadArgument);
  // This client has no control manager yet, so creation fails and the out pointer stays null. The
  // table below is therefore made through the fixture's manager and wrapped.
  EXPECT_EQ(ue2Number(UE2PropertyFunctionTable_create(&app, 2, 2, &t)), UE2Error_NoComponent);
  EXPECT_EQ(t, nullptr);
  IPropertyFunctionClass *f =
      (IPropertyFunctionClass *)ControlManager_elementCreate(m, IPropertyFunctionTableClass_ID, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(number(IPropertyFunctionTable_setDimensions(f, 2, 2)), 0);
  t = UE2PropertyFunctionTable_fromInterface(&app, &f->base);
  ASSERT_NE(t, nullptr);
  IUnknown_release(f);
  EXPECT_EQ(t->interface->refCount, 1); // the handle's only
  EXPECT_EQ(ue2Number(UE2PropertyFunctionTable_setColumnPropertyType(t, 0, Animatee_X)), 0);
  EXPECT_EQ(ue2Number(UE2PropertyFunctionTable_setColumnPropertyType(t, 1, Animatee_Alpha)), 0);
  EXPECT_EQ(ue2Number(UE2PropertyFunctionTable_setColumnPropertyType(t, 5, Animatee_Alpha)), 8);
  // Only row 1 is filled, with 100 and 100. The alpha of 50 for x 50 further down fits a row 0
  // that reads as 0 and 0.
  EXPECT_EQ(ue2Number(UE2PropertyFunctionTable_setElement(t, 1, 0, 100)), 0);
  EXPECT_EQ(ue2Number(UE2PropertyFunctionTable_setElement(t, 1, 1, 100)), 0);
  IControlBaseClass *c = make(IControlPanelClass_ID);
  // The control handle is filled by hand on the stack, with the fields not named here left at
  // zero.
  UE2Control handle{};
  handle.clientContext = client;
  handle.refCount = 1;
  handle.controlInterface = &c->base;
  int32_t refs = c->base.refCount;
  EXPECT_EQ(ue2Number(UE2PropertyFunctionTable_attach(t, &handle)), 0);
  EXPECT_EQ(ue2Number(UE2PropertyFunctionTable_attach(nullptr, &handle)), UE2Error_InvalidHandle);
  send(c, Animatee_X, 50);
  EXPECT_EQ(impl(c)->alpha, 50);
  UE2PropertyFunctionTable_destroy(t); // the last reference: detached
  EXPECT_EQ(c->base.refCount, refs);
  UE2Client_finaliseAll(ctx); // the engine's client list goes too
}
