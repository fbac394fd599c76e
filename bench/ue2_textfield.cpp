// 1,000 characters typed one at a time into a text field (multi-line,
// wrapping, DejaVu Sans 16): through the UE2 text-field handle
// (UE2TextField_insertText: handle check, component lock, the interface's
// insertText, error conversion), beside the text field's own insertion
// (UIControl_TextField_insertText) under one lock. Each insertion lays the
// field out again in both. Reported: characters per second.
#include <benchmark/benchmark.h>

#include <string.h>

#include <string>
#include <vector>

#include "bench/ue2_bench.h"
#include "libraries/display/display.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/comp_lock.h"
#include "ui/component/event_classes.h"
#include "ui/component/iunknown.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2_error.h"
#include "ui/interfaces/ctrl_base.h"
#include "ui/interfaces/ctrl_textfield.h"
#include "ui/interfaces/elements.h"
#include "ui/controls/text/font.h"
#include "ui/controls/text/textfield.h"
#include "ui/controls/text/text.h"
#include "ui/ue2/text/ue2_textfield.h"

namespace {

// Each benchmark builds its own Scene before the timed loop, then empties the field at the start
// of an iteration so that the same text is laid out every time. The handle wraps the interface of
// the very control that the direct road reaches through field->data.implementation, so both roads
// change the same kind of field. The emptying is inside the timed loop, but the item count covers
// the inserted characters alone.
const int W = 800, H = 600, Characters = 1000;

struct Scene : UE2Bench_Scene {
  IControlBaseClass *field = nullptr;
  // Filled in by hand in the constructor, not obtained from a create call. It borrows field->base,
  // client and app from the scene, so it must not be used once the scene is gone.
  UE2TextField handle = {};

  Scene() : UE2Bench_Scene(W, H, "/tmp/kelda_bench_ue2_textfield_XXXXXX") {
    // One multi-line, wrapping field in DejaVu Sans 16, as a note pad.
    field = (IControlBaseClass *)IControlTextFieldClass_new(ctx);
    IControlBase_setRunTimeContext(field, runtime);
    IUnknown_release(IControlBaseClass_initialise(field, uc, nullptr));
    UIControl_Container_add((UIControl_Control *)top, field->data.implementation);
    IControlBaseClass_setPosition(field, 20, 20);
    IControlBaseClass_setDimensions(field, 600, 500);
    Comp_lock(ctx);
    UIControl_Font *font = nullptr;
    if (UIControl_Font_create(uc, &font) == 0) {
      // 11 is the length of the name in bytes, without its terminator.
      UIControl_Font_setName(font, "DejaVu Sans", 11);
      UIControl_Font_setSize(font, 16);
      UIControl_TextField_setFont(field->data.implementation, font);
      // The scene drops its own hold on the font once the field has been given it. If the font
      // could not be created, this block is skipped and the field keeps the font it had.
      UIControl_Object_destroy(&font->object);
    }
    UIControl_TextField_setWrapping(field->data.implementation, 1);
    Comp_unlock(ctx);
    handle.control.clientContext = &client;
    handle.control.application = &app;
    handle.control.refCount = 1;
    handle.control.controlInterface = &field->base;
    handle.control.newEventObject = IControlTextFieldEventClass_new;
    UnidispManager_commitUpdates(root);
  }
  // Gives back the reference from IControlTextFieldClass_new. This body runs before the base
  // class's destructor, so the base's context is still there.
  ~Scene() {
    IUnknown_release(field);
  }
};

// A null error means success, and UE2Error_destroy is called in that case too. SkipWithError does
// not leave the current iteration, so the remaining insertions still run after a failure.
void check(benchmark::State &state, UE2Error *e) {
  if (e != nullptr) state.SkipWithError("UE2TextField_insertText failed");
  UE2Error_destroy(e);
}

// Picks by the last decimal digit of i: 14 gives "e" and 15 the space, which gives the wrapping a
// place to break in every ten characters.
const char *letter(int i) {
  static const char *const letters[] = {"a", "b", "c", "d", "e", " ", "f", "g", "h", "é"};
  return letters[i % 10];
}

void BM_TypedThroughUE2TextField(benchmark::State &state) {
  Scene s;
  for (auto _ : state) {
    check(state, UE2TextField_setText(&s.handle, ""));
    for (int i = 0; i < Characters; i++) check(state, UE2TextField_insertText(&s.handle, letter(i)));
  }
  state.SetItemsProcessed(state.iterations() * Characters);
}
BENCHMARK(BM_TypedThroughUE2TextField)->Unit(benchmark::kMillisecond);

void BM_TypedIntoTheTextFieldDirectly(benchmark::State &state) {
  Scene s;
  UIControl_Control *c = s.field->data.implementation;
  for (auto _ : state) {
    Comp_lock(s.ctx);
    if (UIControl_TextField_setText(c, "", 0) != 0) state.SkipWithError("setText failed");
    for (int i = 0; i < Characters; i++) {
      const char *l = letter(i);
      // The length is in bytes: "é" is one character but two bytes in UTF-8, so a fixed length of
      // 1 would cut it in half.
      if (UIControl_TextField_insertText(c, l, strlen(l)) != 0) state.SkipWithError("insertText failed");
    }
    Comp_unlock(s.ctx);
  }
  state.SetItemsProcessed(state.iterations() * Characters);
}
BENCHMARK(BM_TypedIntoTheTextFieldDirectly)->Unit(benchmark::kMillisecond);

} // namespace
