// Container handles over real panels: 2,000 buttons added through a panel
// handle, each found again by its control ID and by its index, then the
// handle destroyed (its client list let go), beside the same adds and
// lookups made on the panel's interface alone (each call under the
// component lock, as the handle's members take it). A lookup by ID
// searches the client list from its end, so finding every child that way
// is O(n²). Then the children all taken out through the panel's
// collection.
#include <benchmark/benchmark.h>

#include "ui/ue2/base/ue2_collection.h"
#include "ui/ue2/tests/container_world.h"

namespace {

using containerworld::World;

const int Children = 2000;

struct Fixture {
  World world;
  std::vector<UE2Button *> buttons;
  Fixture() {
    for (int i = 0; i < Children; i++) buttons.push_back(world.button(1000 + i));
  }
  ~Fixture() {
    for (UE2Button *b : buttons) UE2Button_destroy(b);
  }
};

void BM_PanelHandleAddFindDestroy(benchmark::State &state) {
  Fixture f;
  for (auto _ : state) {
    UE2Panel *p = f.world.panel(1);
    if (p == nullptr) {
      state.SkipWithError("no panel");
      break;
    }
    for (UE2Button *b : f.buttons) UE2Error_destroy(UE2Panel_addControl(p, UE2Control_from(b)));
    for (int i = 0; i < Children; i++) {
      UE2Control *c = nullptr;
      UE2Error_destroy(UE2Panel_getControl(p, 1000 + i, &c));
      if (c != UE2Control_from(f.buttons[i])) state.SkipWithError("lookup by ID");
      UE2Control_destroy(c);
      c = nullptr;
      UE2Error_destroy(UE2Panel_getControlByIndex(p, i, &c));
      if (c != UE2Control_from(f.buttons[i])) state.SkipWithError("lookup by index");
      UE2Control_destroy(c);
    }
    for (UE2Button *b : f.buttons) UE2Error_destroy(UE2Panel_removeControl(p, UE2Control_from(b)));
    UE2Panel_destroy(p);
  }
  state.SetItemsProcessed(state.iterations() * Children);
}
BENCHMARK(BM_PanelHandleAddFindDestroy)->Unit(benchmark::kMillisecond);

void BM_PanelInterfaceAddFind(benchmark::State &state) {
  Fixture f;
  Kelda_Context *ctx = f.world.ctx;
  for (auto _ : state) {
    IControlBaseClass *p = (IControlBaseClass *)f.world.object(UE2Control_PanelID, 1);
    const IControlPanel_Methods *m = (const IControlPanel_Methods *)p->base.methodTable;
    // Each call under the component lock, as the handle's members make it.
    auto locked = [ctx](auto call) {
      Comp_lock(ctx);
      call();
      Comp_unlock(ctx);
    };
    for (UE2Button *b : f.buttons) locked([&] { IUnknown_release(m->addControl(p, UE2Button_getInterface(b))); });
    for (int i = 0; i < Children; i++) {
      IUnknownBaseClass *c = nullptr;
      locked([&] { IUnknown_release(m->getControlById(p, 1000 + i, &c)); });
      locked([&] { IUnknown_release(c); });
      c = nullptr;
      locked([&] { IUnknown_release(m->getControlByIndex(p, i, &c)); });
      locked([&] { IUnknown_release(c); });
    }
    for (UE2Button *b : f.buttons) locked([&] { IUnknown_release(m->removeControl(p, UE2Button_getInterface(b))); });
    locked([&] { IUnknown_release(p); });
  }
  state.SetItemsProcessed(state.iterations() * Children);
}
BENCHMARK(BM_PanelInterfaceAddFind)->Unit(benchmark::kMillisecond);

// A panel's children all taken out through its collection (as a page
// selector of many pages is emptied when it goes): the list is let go from
// its end, each handle last first.
void BM_CollectionRemoveAll(benchmark::State &state) {
  Fixture f;
  const int n = (int)state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    UE2Panel *p = f.world.panel(1);
    UE2ControlCollection *c = nullptr;
    if (p != nullptr) UE2Error_destroy(UE2Panel_getControls(p, &c));
    if (c == nullptr) {
      state.SkipWithError("no panel");
      break;
    }
    for (int i = 0; i < n; i++) UE2Error_destroy(UE2Panel_addControl(p, UE2Control_from(f.buttons[i])));
    state.ResumeTiming();
    UE2ControlCollection_removeAll(c);
    state.PauseTiming();
    if (UE2ControlCollection_getCount(c) != 0) state.SkipWithError("children left");
    UE2ControlCollection_destroy(c);
    UE2Panel_destroy(p);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CollectionRemoveAll)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
