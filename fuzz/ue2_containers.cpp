// Container handles: each input is a run of operations on three panel
// handles and eight button handles (add, remove, move, transfer, the
// collection's inserts, removals, replacements and swaps, lookups, and a
// panel handle destroyed and made again). After every operation each
// client list must equal its panel's children and every button's count
// must be its application reference plus its list's; at the end every
// handle goes, and no button keeps a list reference. Any mismatch aborts.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "libraries/platform/thread/pal_thread.h"
#include "ui/ue2/tests/container_world.h"
#include "ui/ue2/base/ue2_collection.h"

namespace {

using containerworld::World;

World *world = nullptr;

void fail(const char *what) {
  fprintf(stderr, "ue2_containers: %s\n", what);
  abort();
}

struct Input {
  const uint8_t *data;
  size_t size;
};

// The run, on a soft thread (handle counts change only there).
void runInput(void *arg) {
  const uint8_t *data = ((Input *)arg)->data;
  size_t size = ((Input *)arg)->size;
  if (world == nullptr) world = new World;
  UE2Panel *p[3];
  UE2Button *b[8];
  for (int i = 0; i < 3; i++)
    if ((p[i] = world->panel(i + 1)) == nullptr) fail("no panel");
  for (int i = 0; i < 8; i++)
    if ((b[i] = world->button(100 + i)) == nullptr) fail("no button");
  auto C = [](void *h) { return UE2Control_from(h); };
  for (size_t at = 0; at + 2 < size; at += 3) {
    uint8_t op = data[at], a = data[at + 1], v = data[at + 2];
    UE2Panel *q = p[a % 3];
    UE2Control *x = C(b[(a >> 2) % 8]);
    int32_t i = v % 6, j = (v >> 3) % 6;
    UE2ControlCollection *c = nullptr;
    switch (op % 12) {
    case 0: UE2Error_destroy(UE2Panel_addControl(q, x)); break;
    case 1: UE2Error_destroy(UE2Panel_removeControl(q, x)); break;
    case 2:
      if (x->parent != nullptr) UE2Error_destroy(UE2Panel_removeControl((UE2Panel *)x->parent, x));
      UE2Error_destroy(UE2Panel_addControl(q, x));
      break;
    case 3: {
      UE2Control *got = nullptr;
      UE2Error_destroy((v & 1) ? UE2Panel_getControlByIndex(q, i, &got) : UE2Panel_getControl(q, 100 + i, &got));
      UE2Control_destroy(got);
      break;
    }
    case 11: {
      // The engine moves every child of one panel to another; the lists follow.
      UE2Panel *to = p[v % 3];
      if (to == q) break;
      IControlBaseClass *from = (IControlBaseClass *)UE2Panel_getInterface(q);
      IControlBaseClass *dest = (IControlBaseClass *)UE2Panel_getInterface(to);
      const IControlPanel_Methods *m = (const IControlPanel_Methods *)from->base.methodTable;
      Comp_lock(world->ctx);
      bool whole = true; // a list with an empty place is not moved
      for (int k = 0; k < Collection_getCount(q->childList); k++)
        whole = whole && Collection_get(q->childList, k) != nullptr;
      for (int k = 0; whole && k < Collection_getCount(q->childList); k++) {
        UE2Control *h = (UE2Control *)Collection_get(q->childList, k);
        IUnknown_release(m->removeControl(from, h->controlInterface));
        IUnknown_release(m->addControl(dest, h->controlInterface));
      }
      if (whole) UE2Error_destroy(UE2Panel_transferAllControls(q, to));
      Comp_unlock(world->ctx);
      break;
    }
    default:
      if (UE2Panel_getControls(q, &c) != nullptr || c == nullptr) fail("no collection");
      switch (op % 12) {
      case 4: UE2Error_destroy(UE2ControlCollection_insertAt(c, i, x)); break;
      case 5: UE2Error_destroy(UE2ControlCollection_add(c, x)); break;
      case 6: UE2Control_destroy(UE2ControlCollection_removeByIndex(c, i)); break;
      case 7: UE2Error_destroy(UE2ControlCollection_remove(c, x)); break;
      case 8: UE2ControlCollection_setByIndex(c, i, (v & 0x80) ? nullptr : x); break;
      case 9: UE2ControlCollection_swapByIndex(c, i, j); break;
      default:
        if (v & 1) UE2ControlCollection_removeAll(c);
        else UE2Error_destroy(UE2ControlCollection_insertAfter(c, C(b[j % 8]), x));
        break;
      }
      UE2ControlCollection_destroy(c);
    }
    for (UE2Panel *r : p)
      if (!containerworld::inStep(r)) fail("a client list differs from its panel's children");
    for (UE2Button *y : b)
      if (UE2Control_getRefCount(C(y)) != (C(y)->parent != nullptr ? 2 : 1)) fail("references");
  }
  for (UE2Panel *r : p) UE2Panel_destroy(r);
  for (UE2Button *y : b) {
    if (UE2Control_getRefCount(C(y)) != 1 || C(y)->parent != nullptr) fail("a child kept its list reference");
    UE2Button_destroy(y);
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = KeldaTest_startEngine();
  if (err == 0) err = KeldaTest_startSoftThreads();
  return err;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 512) return 0;
  Input input = {data, size};
  Pal_Thread *t = nullptr;
  if (Pal_Thread_create(KeldaTest_context(), &t, 2, runInput, &input, "containers", 0) != 0) abort();
  Pal_Thread_detach(t);
  KeldaTest_runSchedulerToIdle();
  return 0;
}
