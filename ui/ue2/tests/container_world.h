// Shared by the container fuzz target and benchmark: real panels and
// buttons made by a control manager over an in-memory screen, wrapped in
// container and button handles of a minimal client (no UE2 thread), and
// the check that a container handle's client list matches its children.
// Needs the engine bring-up (KeldaTest_startEngine) and runs with the
// component lock taken by the caller where it says so.
#pragma once

#include <stdint.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/rasteriser/rasteriser_slot.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/strings/containers/collection.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/interfaces/control_manager.h"
#include "ui/interfaces/ctrl_panel.h"
#include "ui/model/layout/layout_manager.h"
#include "ui/model/ui_model_slot.h"
#include "ui/ue2/base/ue2_members.h"

namespace containerworld {

struct World {
  static const int W = 160, H = 120;
  Kelda_Context *ctx = KeldaTest_context();
  std::vector<uint16_t> pixels = std::vector<uint16_t>((size_t)W * H);
  UnidispDisplay *display = nullptr;
  UnidispClient *constructor = nullptr, *root = nullptr;
  IControlMgrClass *manager = nullptr;
  UE2ClientContext client = {};
  UE2Application app = {};
  bool ownLayout = false;

  static void *lock(void *user) { return ((World *)user)->pixels.data(); }
  static void unlock(void *, UnidispDisplay *) {}
  static void update(void *, int, int, int, int) {}
  static void *none(void *) { return nullptr; }

  World() {
    if (!Rasteriser_slot(ctx)->edgeTuning) Wasp_initialise(ctx);
    ownLayout = UiModel_slot(ctx)->layoutManagers == nullptr;
    if (ownLayout) LayoutManager_initialise(ctx);
    UnidispDisplay_create(ctx, W, H, 96, lock, unlock, update, none, none, this, 0, &display);
    UnidispManagerDefaultConstructor_create(0, 0, &constructor);
    UnidispClientDisplay_create(ctx, constructor, &root);
    UnidispManager_displayAttach(root, display);
    VTableManager_initialise(ctx);
    Comp_initialise(ctx);
    ControlManager_create(ctx, root, 0, &manager);
    client.engine = ctx;
    UE2Client_UE2Features(&client, nullptr);
    app.client = &client;
    app.self = &app;
  }
  ~World() {
    IUnknown_release(manager);
    Comp_finalise(ctx);
    VTableManager_finalise(ctx);
    UnidispDisplay_destroy(UnidispManager_displayDetach(root));
    UnidispClient_destroy(root);
    UnidispClient_destroy(constructor);
    if (ownLayout) LayoutManager_finalise(ctx);
  }
  IUnknownBaseClass *object(InterfaceID id, int32_t controlId) {
    Comp_lock(ctx);
    IUnknownBaseClass *o =
        IControlMgrClass_createControl(&manager->base, (CtrlRunTimeContext *)nullptr, id, controlId, nullptr, 0, 0);
    Comp_unlock(ctx);
    return o;
  }
  // A panel handle with a client list, as creation makes it.
  UE2Panel *panel(int32_t controlId) {
    IUnknownBaseClass *o = object(UE2Control_PanelID, controlId);
    if (o == nullptr) return nullptr;
    UE2Panel *p = UE2Panel_fromInterface(&app, o);
    Comp_lock(ctx);
    IUnknown_release(o);
    Comp_unlock(ctx);
    if (p != nullptr && (p->childList = Collection_create(ctx)) == nullptr) {
      UE2Panel_destroy(p);
      return nullptr;
    }
    return p;
  }
  UE2Button *button(int32_t controlId) {
    IUnknownBaseClass *o = object(UE2Control_ButtonID, controlId);
    if (o == nullptr) return nullptr;
    UE2Button *b = UE2Button_fromInterface(&app, o);
    Comp_lock(ctx);
    IUnknown_release(o);
    Comp_unlock(ctx);
    return b;
  }
};

// 1 when the handle's client list holds, place by place, the handles of
// the container's children (an empty place for an empty one) and each of
// them names the container as its parent.
inline bool inStep(UE2Panel *p) {
  const IControlPanelClass *o = (const IControlPanelClass *)UE2Panel_getInterface(p);
  int n = Collection_getCount(o->children);
  if (p->childList == nullptr || Collection_getCount(p->childList) != n) return false;
  for (int i = 0; i < n; i++) {
    UE2Control *h = (UE2Control *)Collection_get(p->childList, i);
    if (Collection_get(o->children, i) != (h != nullptr ? h->controlInterface : nullptr)) return false;
    if (h != nullptr && h->parent != UE2Control_from(p)) return false;
  }
  return true;
}

} // namespace containerworld
