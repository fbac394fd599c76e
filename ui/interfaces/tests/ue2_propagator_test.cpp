// An application's propagator handle: the factory needs the client's
// control manager; a propagator mapped to one control's property repeats
// its changes to the attached controls until the mapping moves.
#include "ui/interfaces/tests/manager_fixture.h"

#include <list>

#include "libraries/display/animatee.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/component/ue2_error.h"
#include "ui/controls/base/control_animation.h"
#include "ui/interfaces/property_function.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/base/ue2_property_propagator.h"

namespace {

// Takes ownership of e, so a call can sit inside an expectation without leaking its error. A null
// e, the success result, gives 0.
int ue2Number(UE2Error *e) {
  int n = 0;
  if (e != nullptr) UE2Error_getNumber(e, &n);
  UE2Error_destroy(e);
  return n;
}

class Propagators : public ManagerTest {
protected:
  UIControl_Control *impl(IControlBaseClass *c) { return c->data.implementation; }
  // The assertion leaves only this helper when it fails; the calling test carries on.
  void send(IControlBaseClass *c, uint32_t property, intptr_t value) {
    Animatee *a = nullptr;
    ASSERT_EQ(UIControl_Control_Animation_getAnimatee(impl(c), &a), 0);
    Animatee_sendMessage(a, property, value, 0);
    Animatee_destroy(a);
  }
  // Builds a fresh handle at each call, so the attach and detach of one control below pass
  // different handles that share only controlInterface. A list keeps earlier elements in place as
  // it grows, so the returned pointers stay valid.
  UE2Control *handle(IControlBaseClass *c) {
    UE2Control &h = handles.emplace_back();
    h = UE2Control{};
    h.clientContext = client;
    h.refCount = 1;
    h.controlInterface = &c->base;
    return &h;
  }
  // Must be set before handle() is called, which copies it into each new handle.
  UE2ClientContext *client = nullptr;
  std::list<UE2Control> handles;
};

} // namespace

TEST_F(Propagators, AHandleRepeatsItsMappedControlsChangesToItsTargets) {
  client = UE2Client_initialise();
  ASSERT_NE(client, nullptr);
  UE2Handle app{client};
  UE2PropertyFunctionPropagator *p = nullptr;
  EXPECT_EQ(ue2Number(UE2PropertyFunctionPropagator_create(&app, nullptr)), UE2Error_BadArgument);
  // With no control manager on the client the factory fails and leaves p null.
  EXPECT_EQ(ue2Number(UE2PropertyFunctionPropagator_create(&app, &p)), UE2Error_NoComponent);
  EXPECT_EQ(p, nullptr);
  // Goes round the factory: the object comes straight from the manager and is then wrapped.
  IUnknownBaseClass *object = ControlManager_elementCreate(m, IPropertyFunctionPropagatorClass_ID, nullptr);
  ASSERT_NE(object, nullptr);
  p = UE2PropertyFunctionPropagator_fromInterface(&app, object);
  ASSERT_NE(p, nullptr);
  // Drops the creation reference; from here the handle p keeps the object alive.
  IUnknown_release(object);
  EXPECT_EQ(UE2PropertyFunctionPropagator_getInterface(p), object);
  IControlBaseClass *a = make(IControlPanelClass_ID), *b = make(IControlPanelClass_ID),
                    *c = make(IControlPanelClass_ID), *d = make(IControlPanelClass_ID);
  // The two setters report a null propagator with different codes.
  EXPECT_EQ(ue2Number(UE2PropertyFunctionPropagator_setMappedProperty(nullptr, Animatee_Y)), UE2Error_BadArgument);
  EXPECT_EQ(ue2Number(UE2PropertyFunctionPropagator_setMappedControl(nullptr, handle(a))), UE2Error_InvalidHandle);
  EXPECT_EQ(ue2Number(UE2PropertyFunctionPropagator_setMappedProperty(p, Animatee_Y)), 0);
  EXPECT_EQ(ue2Number(UE2PropertyFunctionPropagator_setMappedControl(p, handle(a))), 0);
  EXPECT_EQ(ue2Number(UE2PropertyFunctionPropagator_attach(p, handle(b))), 0);
  EXPECT_EQ(ue2Number(UE2PropertyFunctionPropagator_attach(p, handle(c))), 0);
  EXPECT_EQ(ue2Number(UE2PropertyFunctionPropagator_detach(p, handle(d))), 0); // never attached: nothing
  send(a, Animatee_Y, 40);
  EXPECT_EQ(impl(a)->y, 40);
  EXPECT_EQ(impl(b)->y, 40);
  EXPECT_EQ(impl(c)->y, 40);
  // Detaching c and mapping d in a's place: a's changes reach no one.
  EXPECT_EQ(ue2Number(UE2PropertyFunctionPropagator_detach(p, handle(c))), 0);
  EXPECT_EQ(ue2Number(UE2PropertyFunctionPropagator_setMappedControl(p, handle(d))), 0);
  send(a, Animatee_Y, 60);
  EXPECT_EQ(impl(b)->y, 40);
  // Now d is the source: b follows to 70, while the detached c stays at 40.
  send(d, Animatee_Y, 70);
  EXPECT_EQ(impl(b)->y, 70);
  EXPECT_EQ(impl(c)->y, 40);
  // By now a is neither mapped nor attached, so its count is the baseline that b and d must return
  // to.
  int32_t refs = a->base.refCount;
  UE2PropertyFunctionPropagator_destroy(p); // the last reference lets every control go
  EXPECT_EQ(b->base.refCount, refs);
  EXPECT_EQ(d->base.refCount, refs);
  send(d, Animatee_Y, 80);
  EXPECT_EQ(impl(b)->y, 70);
  UE2PropertyFunctionPropagator_destroy(nullptr);
  UE2Client_finaliseAll(ctx);
}
