// Shared by the UE2 tests over real controls: the UE2 fixture with the real
// control manager in place of the recording one, over a 160×120 screen.
#pragma once

#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/rasteriser/rasteriser_slot.h"
#include "libraries/rasteriser/wasp.h"
#include "ui/model/layout/layout_manager.h"
#include "ui/model/ui_model_slot.h"
#include "ui/ue2/tests/ue2_fixture.h"

namespace ue2test {

// Runs UE2 tests against a real control manager whose display memory is a plain vector of 16-bit
// pixels, handed out by hostLock. SetUp builds the display, the root client and the manager,
// registers that manager where the recording one was, and only then starts a client and an
// application, so that both find the real one. TearDown takes this apart from the client down and
// registers the recording manager again before the base class cleans up.
inline std::vector<uint16_t> screen(160 * 120);
inline void *hostLock(void *) { return screen.data(); }
inline void hostUnlock(void *, UnidispDisplay *) {}
inline void hostUpdate(void *, int, int, int, int) {}
inline void *noBuffer(void *) { return nullptr; }
class UE2RealTest : public UE2Test {
protected:
  void SetUp() override {
    UE2Test::SetUp();
    run([&] {
      if (!Rasteriser_slot(ctx)->edgeTuning) ASSERT_EQ(Wasp_initialise(ctx), 0);
      // Remembers whether the layout managers were absent; TearDown finalises them only in that
      // case, so managers set up earlier stay in place.
      ownLayout = UiModel_slot(ctx)->layoutManagers == nullptr;
      if (ownLayout) ASSERT_EQ(LayoutManager_initialise(ctx), 0);
      ASSERT_EQ(UnidispDisplay_create(ctx, 160, 120, 96, hostLock, hostUnlock, hostUpdate, noBuffer, noBuffer,
                                      nullptr, 0, &display),
                0);
      ASSERT_EQ(UnidispManagerDefaultConstructor_create(0, 0, &constructor), 0);
      ASSERT_EQ(UnidispClientDisplay_create(ctx, constructor, &root), 0);
      ASSERT_EQ(UnidispManager_displayAttach(root, display), 1);
      ASSERT_EQ(ControlManager_create(ctx, root, 0, &manager), 0);
      // The real manager in place of the recording one, for a new client.
      UE2Client_finaliseAll(ctx);
      Comp_lock(ctx);
      // The recording manager has to go first, since the registration after it is expected to
      // return null. One lock spans both steps, so no other holder of the lock sees the gap
      // between them.
      ComponentManager_unregisterComponent(components, controlManager);
      EXPECT_EQ(ComponentManager_registerComponent(components, &manager->base), nullptr);
      Comp_unlock(ctx);
      client = UE2Client_initialise();
      ASSERT_NE(client, nullptr);
      ASSERT_EQ(UE2Client_initialiseLocal(ctx, components, client, nullptr, nullptr, UE2Client_UE2Features, nullptr), 1);
      ASSERT_EQ(UE2Application_create(client, "real", 6, &app), nullptr);
      ASSERT_EQ(UE2Application_start(app, 0), nullptr);
    });
  }
  void TearDown() override {
    run([&] {
      UE2Client_finaliseAll(ctx);
      Comp_lock(ctx);
      ComponentManager_unregisterComponent(components, &manager->base);
      EXPECT_EQ(ComponentManager_registerComponent(components, controlManager), nullptr);
      IUnknown_release(manager);
      Comp_unlock(ctx);
      // The display comes off the root before either is destroyed; the root then goes before the
      // constructor client it was created from.
      UnidispDisplay_destroy(UnidispManager_displayDetach(root));
      UnidispClient_destroy(root);
      UnidispClient_destroy(constructor);
      if (ownLayout) LayoutManager_finalise(ctx);
    });
    UE2Test::TearDown();
  }
  // Creates a label with control id 3 inside run(), as handle calls are made there; the caller has
  // to destroy the handle.
  UE2Control *label() {
    UE2Control *h = nullptr;
    run([&] {
      EXPECT_EQ(number(UE2Control_createInternal(app, nullptr, 3, 10, 10, UE2Control_LabelID, sizeof(UE2Control),
                                                 UE2Control_getInterfaceGeneric, UE2Control_destroyGeneric,
                                                 IControlLabelEventClass_new, &h)),
                0);
    });
    return h;
  }
  IControlMgrClass *manager = nullptr;
  UnidispDisplay *display = nullptr;
  UnidispClient *constructor = nullptr, *root = nullptr;
  bool ownLayout = false;
};

} // namespace ue2test
