// A file-viewer control of 600 × 400 over the recording library, with its
// control events collected and a posted-work lock whose items the test runs.
#pragma once

#include <vector>

#include "libraries/platform/event/locking.h"
#include "ui/controls/panels/container.h"
#include "ui/controls/base/control_layout.h"
#include "ui/model/layout/layout_manager.h"
#include "ui/controls/document/fileviewer.h"
#include "ui/controls/tests/controls_fixture.h"
#include "ui/controls/tests/fake_simplelib.h"

// A lock whose posted work waits until the test runs it.
struct TestLock {
  // Must stay the first member: of() casts the base's address straight to the TestLock.
  Locking_Base base;
  std::vector<Locking_Queue_Item> items;
  static TestLock *of(Locking_Base *b) { return (TestLock *)b; }
  static void destroy(Locking_Base *) {}
  static void lock(Locking_Base *) {}
  static void unlock(Locking_Base *) {}
  static void assertHeld(Locking_Base *, int) {}
  static int reserve(Locking_Base *, Locking_Queue_Item **out) {
    *out = nullptr;
    return 0;
  }
  static int post(Locking_Base *b, void *key, void *data, Locking_ExecuteFn execute,
                  Locking_CleanupFn cleanup, Locking_Queue_Item *) {
    // Any reserved item is ignored, in step with reserve(), which hands out none.
    of(b)->items.push_back(Locking_Queue_Item{key, data, execute, cleanup, nullptr});
    return 0;
  }
  static void clear(Locking_Base *b, void *key) {
    auto &v = of(b)->items;
    // The index moves on only when nothing was erased, since erasing shifts the next item into
    // place i. The work of a cleared item is not run, only its cleanup.
    for (size_t i = 0; i < v.size();) {
      if (v[i].key == key) {
        if (v[i].cleanup) v[i].cleanup(v[i].data);
        v.erase(v.begin() + (long)i);
      } else {
        i++;
      }
    }
  }
  static void assertLockHeld(Locking_Base *, int) {}
  TestLock() {
    // The callback stores the address of this object's base, so a TestLock must not be copied or
    // moved.
    base = Locking_Base{destroy, lock, unlock, assertHeld,
                        Locking_Callback{&base, reserve, post, nullptr, clear, assertLockHeld}};
  }
  // Runs what is queued, including what the work posts.
  void run() {
    while (!items.empty()) {
      // Copied and removed before it runs, because the work may post or clear items and so move
      // the vector's contents. Work that keeps posting itself would never let the loop end.
      Locking_Queue_Item it = items.front();
      items.erase(items.begin());
      it.execute(it.key, it.data);
      if (it.cleanup) it.cleanup(it.data);
    }
  }
  ~TestLock() { clear(&base, nullptr), drop(); }
  // Runs the cleanups without the work, whatever the key.
  void drop() {
    for (auto &it : items)
      if (it.cleanup) it.cleanup(it.data);
    items.clear();
  }
};

struct FiredEvent {
  uint32_t cls, type, sub;
  // A copy of the twelve data words. Pointers among them may be stale once the handler has
  // returned, so the search text is copied out separately.
  std::vector<intptr_t> data;
  std::string text; // search events: the text word
};

class FileViewerTest : public ControlsTest {
protected:
  void SetUp() override {
    ControlsTest::SetUp();
    // Panel layouts, which grids need.
    ASSERT_EQ(LayoutManager_initialise(ctx), 0);
    // Set only once the layout manager is up, so that TearDown, which runs even after a failed
    // SetUp, finalises only what was initialised.
    layout = true;
    UIControl_Layout_fillFeatures(&features);
    openScreen(640, 480);
    // The slot, the function table and the lock must be in place before makeControl(), whose init
    // already calls the library.
    FakeSimpleLib::current() = &fake;
    functions = fake.table();
    SimpleLib_setTestFunctions(ctx, &functions);
    UIControlContext_setLockingBase(uc, &lock.base);
    makeControl();
  }
  void TearDown() override {
    // A test that destroys the control itself must set fv to null, or it would be destroyed twice
    // here.
    if (fv != nullptr) {
      UIControl_Container_remove((UIControl_Control *)root, C());
      UIControl_Object_destroy(&C()->object);
    }
    fv = nullptr;
    if (root != nullptr) UIControl_Object_destroy(&((UIControl_Control *)root)->object);
    root = nullptr;
    lock.drop();
    closeScreen();
    if (layout) LayoutManager_finalise(ctx);
    SimpleLib_setTestFunctions(ctx, nullptr);
    // Cleared only after the control is gone, because its destruction calls the library's destroy,
    // which needs the current fake.
    FakeSimpleLib::current() = nullptr;
    ControlsTest::TearDown();
  }
  void makeControl() {
    // An existing root is kept, so a test can make another control in it after removing the first.
    if (root == nullptr) root = rootPanel(~0u, 640, 480);
    ASSERT_EQ(UIControl_FvSimple_create(uc, &fv), 0);
    // Set before init so that calls made during init note the control's flag instead of -1.
    fake.control = fv;
    // Kept rather than asserted, so that a test can check the result itself.
    initResult = UIControl_Control_init(C(), uc);
    UIControl_Control_setDimensions(C(), 600, 400);
    UIControl_Container_add((UIControl_Control *)root, C());
    UIControl_Control_setVisible(C(), 1);
    UIControl_EventTarget t = {this, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, collect};
    ASSERT_EQ(UIControl_Control_setEventTarget(C(), &t, 1), 0);
    // Drops the calls from creation and the first sizing, so a test's log starts with its own
    // actions.
    fake.calls.clear();
    fake.inUpdate.clear();
  }
  static uint32_t collect(void *user, UIControl_Control *, const UIControl_Event *e) {
    FileViewerTest *t = (FileViewerTest *)user;
    FiredEvent f{e->cls, e->type, e->sub, std::vector<intptr_t>(e->data, e->data + 12), {}};
    if (e->sub == UIControl_FvSimple_SearchSub && e->data[6] != 0) f.text = (const char *)e->data[6];
    t->fired.push_back(f);
    return 0;
  }
  UIControl_Control *C() { return (UIControl_Control *)fv; }
  // A UI event at the control.
  int ui(int kind, int type, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0, intptr_t d = 0) {
    UIControl_UIEvent e = {kind, type, {a, b, c, d}};
    // Goes straight to the control's event processing, without passing through the root panel.
    return UIControl_FvSimple_Internal_processUIEvent(C(), &e, 0);
  }
  void pointer(int type, int id, int x, int y) { ui(UIControl_UIEvent_Pointer, type, id, x, y, 1); }
  std::vector<std::string> callsNamed(const std::string &prefix) const {
    std::vector<std::string> out;
    for (auto &c : fake.calls)
      if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
  }

  FakeSimpleLib fake;
  SimpleLib_Functions functions{};
  TestLock lock;
  UIControl_FvSimple *fv = nullptr;
  UIControl_Panel *root = nullptr;
  // Stays -1 until makeControl() has run init.
  int initResult = -1;
  bool layout = false;
  std::vector<FiredEvent> fired;
};
