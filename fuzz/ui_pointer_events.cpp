// Pointer routing: each input becomes a control tree made by the control
// manager (a window with buttons, a nested panel with a check box and a
// radio button, some of them disabled or draggable, chosen by the first
// bytes) and a series of timed pointer events for up to eleven pointers
// (presses, moves, releases and already-typed events, far coordinates,
// time running backwards or wrapping). When every pointer is then released
// and a drag cancelled, no control may stay captured; nothing may read
// freed memory or hang.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "fuzz/fuzz_bytes.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/rasteriser/wasp.h"
#include "ui/component/comp_lock.h"
#include "ui/component/iunknown.h"
#include "ui/component/ui_events.h"
#include "ui/controls/base/interactive.h"
#include "ui/interfaces/control_manager.h"
#include "ui/interfaces/ctrl_base.h"
#include "ui/interfaces/ctrl_button.h"
#include "ui/interfaces/ctrl_panel.h"
#include "ui/model/layout/layout_manager.h"
#include "libraries/rasteriser/rasteriser_slot.h"
#include "ui/model/ui_model_slot.h"

namespace {

// Feeds decoded pointer events to a control manager that lives for the whole run, over a control
// tree that lives for one input. The leading bytes shape the tree, and the rest become events sent
// through the manager's event sink. Because the manager's pointer slots outlast the tree, each
// input must end with them free of captured controls before the tree is released.
const int W = 320, H = 240;
Kelda_Context *ctx = nullptr;
uint16_t pixels[W * H];
UnidispDisplay *display = nullptr;
UnidispClient *constructor = nullptr, *root = nullptr;
IControlMgrClass *manager = nullptr;

void *hostLock(void *) { return pixels; }
void hostUnlock(void *, UnidispDisplay *) {}
void hostUpdate(void *, int, int, int, int) {}
void *none(void *) { return nullptr; }

IControlBaseClass *make(InterfaceID id, IControlBaseClass *parent, int x, int y, int w, int h) {
  IControlBaseClass *c = (IControlBaseClass *)IControlMgrClass_createControl(
      &manager->base, (CtrlRunTimeContext *)nullptr, id, 0, nullptr, x, y);
  if (c == nullptr) return nullptr;
  IUnknown_release(IControlBase_methods(c)->setDimensions(c, w, h));
  // With a null parent the control stays unattached. This serves the window, and also a child
  // whose panel could not be made.
  if (parent != nullptr)
    IUnknown_release(((const IControlPanel_Methods *)parent->base.methodTable)->addControl(parent, &c->base));
  return c;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = KeldaTest_startEngine();
  if (err != 0) return err;
  ctx = KeldaTest_context();
  if (!Rasteriser_slot(ctx)->edgeTuning && Wasp_initialise(ctx) != 0) return 1;
  if (ctx->properties == nullptr) ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"fuzzpointers");
  if (ctx->propertyCallbacks == nullptr && Pal_Properties_initialiseCbHandlers(ctx) != 0) return 1;
  if (UiModel_slot(ctx)->layoutManagers == nullptr && LayoutManager_initialise(ctx) != 0) return 1;
  if (VTableManager_initialise(ctx) != 0 || Comp_initialise(ctx) != 0) return 1;
  if (UnidispDisplay_create(ctx, W, H, 96, hostLock, hostUnlock, hostUpdate, none, none, nullptr, 0, &display) != 0 ||
      UnidispManagerDefaultConstructor_create(0, 0, &constructor) != 0 ||
      UnidispClientDisplay_create(ctx, constructor, &root) != 0 || UnidispManager_displayAttach(root, display) != 1)
    return 1;
  // The manager is created last because it is built on root, which must already be attached to the
  // display.
  return ControlManager_create(ctx, root, 0, &manager);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  FuzzBytes in{data, size};
  uint8_t shape = in.byte();
  // The component lock is held from building the tree until its last release, so the whole event
  // series runs under it.
  Comp_lock(ctx);
  IControlBaseClass *window = make(IControlWindowClass_ID, nullptr, 0, 0, W, H);
  IControlBaseClass *all[8] = {};
  if (window != nullptr) {
    all[0] = make(IControlButtonClass_ID, window, 10, 10, 120, 40);
    all[1] = make(IControlButtonClass_ID, window, 60, 30, 120, 40); // overlapping
    all[2] = make(IControlPanelClass_ID, window, 20, 90, 280, 140);
    all[3] = make(IControlCheckBoxClass_ID, all[2], 10, 10, 100, 30);
    all[4] = make(IControlRadioButtonClass_ID, all[2], 120, 10, 100, 30);
    all[5] = make(IControlPanelClass_ID, all[2], 10, 60, 200, 70);
    all[6] = make(IControlButtonClass_ID, all[5], 5, 5, 80, 40);
    all[7] = make(IControlLabelClass_ID, window, 200, 10, 100, 40);
    for (int i = 0; i < 8; i++) {
      UIControl_Control *c = all[i] != nullptr ? all[i]->data.implementation : nullptr;
      if (c == nullptr) continue;
      // Bit i of shape disables control i: 0x05 disables the first button and the outer panel,
      // all[0] and all[2].
      if (shape & (1u << i)) UIControl_Control_setFlags(c, UIControl_Flag_Enabled, 0);
      // An odd byte takes a second one, whose low three bits give the drag support. Bytes 01 05
      // set 5, while 02 sets nothing and uses one byte, so later controls and events shift with
      // these choices.
      if (in.byte() & 1) UIControl_Interactive_setDragSupport(c, in.byte() & 7);
    }
    IUnknown_release(((const IControlPanel_Methods *)window->base.methodTable)->show(window));
  }
  uint32_t time = (uint32_t)in.word();
  int32_t lastX[12] = {}, lastY[12] = {};
  // The cap of 400 events bounds the work for one input, even when bytes remain.
  for (int n = 0; n < 400 && in.n > 0; n++) {
    uint8_t op = in.byte();
    // The bits of op serve several choices at once. 0x0D gives phase 1 on pointer 3; 0xC5 has both
    // top bits set, so its phase becomes 0x100 + 8, on pointer 1.
    int phase = op % 3;
    if ((op & 0xC0) == 0xC0) phase = 0x100 + op % 9;
    int32_t pointer = (op >> 2) % 12;
    // The signed remainder keeps x within -399 to 399 and y within -299 to 299, on and just around
    // the 320 by 240 window. Bit 0x20 replaces both with unreduced words.
    int32_t x = (int16_t)(in.byte() << 8 | in.byte()) % 400, y = (int16_t)(in.byte() << 8 | in.byte()) % 300;
    if (op & 0x20) x = in.word(), y = in.word();
    time += in.byte() * 7u;
    // The step back comes after the forward step of up to 1785, so time goes backwards only if the
    // step byte is 142 or less (142 * 7 = 994). The unsigned arithmetic wraps.
    if (op == 0xFF) time -= 1000;
    lastX[pointer] = x;
    lastY[pointer] = y;
    UIEvent e = {UIEvent_Pointer, {x, y, phase, pointer}, nullptr, time};
    IControlMgrClass_processUIEvent(manager->uiEventSink, &e);
  }
  // Every pointer up, the drag cancelled: nothing may stay captured.
  for (int32_t p = 0; p < 12; p++) {
    // Phase 2 goes to all 12 pointers at their last position, including ones that were never
    // pressed, which are still at 0, 0.
    UIEvent up = {UIEvent_Pointer, {lastX[p], lastY[p], 2, p}, nullptr, time + 1};
    IControlMgrClass_processUIEvent(manager->uiEventSink, &up);
  }
  IControlMgrClass_cancelDrag(manager);
  // This check must come before the releases below, while a captured control would still be alive.
  for (const ControlManager_PointerSlot &s : manager->slots)
    if (s.captured != nullptr) abort();
  // Reverse order releases the nested controls before the panels that hold them, and the window
  // last.
  for (int i = 7; i >= 0; i--) IUnknown_release(all[i]);
  IUnknown_release(window);
  Comp_unlock(ctx);
  return 0;
}
