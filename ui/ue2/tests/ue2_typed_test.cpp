// The typed handles' shared members, a table over the eleven types on
// recording objects: scale conversion, two-number setters that stop at the
// first failure, range checks, the masks and records of the handler
// setters (the types' own ones check the event object's class), handlers
// on the UE2 event thread, and the window's key filters over a real
// window.
#include <gtest/gtest.h>

#include "ui/component/ui_events.h"
#include "ui/ue2/tests/ue2_real_fixture.h"
#include "ui/ue2/base/ue2_members.h"

using namespace ue2test;

namespace {

// Lists of recorded lines are compared whole, so both the order and the number of calls count.
typedef std::vector<std::string> Lines;

// Tests on this fixture compare the exact lines the recording objects noted, so an extra, missing
// or reordered call to a control fails them.
class UE2TypedTest : public UE2Test {};

// One type's members, called on a plain control handle.
struct Type {
  // Goes into the failure trace, so a failed check inside the loop tells which row it ran on.
  const char *name;
  InterfaceID id;
  // Takes no name, id or position, because the adapter in row fills in a null name, id 9 and
  // position 1, 2.
  UE2Error *(*create)(UE2Application *, UE2Control **);
  UE2Error *(*setScale)(UE2Control *, int32_t, int32_t);
  UE2Error *(*getScale)(UE2Control *, int32_t *, int32_t *);
  UE2Error *(*setPosition)(UE2Control *, int32_t, int32_t);
  UE2Error *(*getProperty)(UE2Control *, uint32_t, int32_t *);
  UE2Error *(*setFocusHandler)(UE2Control *, UE2Control_FocusHandler, void *);
  // The real setter is variadic, so the adapter sends one fixed list: the pair 1, 0x41 and the
  // closing 4.
  UE2Error *(*setKeyFilters)(UE2Control *);
  void (*destroy)(UE2Control *);
  // Expected as the last line of the type's record. When it is null, setOwnHandler is null too, as
  // in the label's row.
  const char *ownRegistration; // what the type's own handler setter registers, or null
  UE2Error *(*setOwnHandler)(UE2Control *, void *);
};

// Passed under several handler types through casts, so it may only be stored and registered.
// Calling it through a pointer type with other parameters is undefined in C++.
void noteHandler(uintptr_t, uintptr_t, void *) {}

// Turns one type's functions into a Type whose members take a plain UE2Control pointer. The
// adapters cast between T and UE2Control pointers, which works only while a typed handle and its
// control share one address. The static variables belong to the instantiation, so two rows with
// the same T would share them and the later row would replace the functions of the earlier one.
template <typename T>
Type row(const char *name, InterfaceID id,
         UE2Error *(*create)(UE2Application *, const char *, int32_t, int32_t, int32_t, T **),
         UE2Error *(*setScale)(T *, int32_t, int32_t), UE2Error *(*getScale)(T *, int32_t *, int32_t *),
         UE2Error *(*setPosition)(T *, int32_t, int32_t), UE2Error *(*getProperty)(T *, uint32_t, int32_t *),
         UE2Error *(*focus)(T *, UE2Control_FocusHandler, void *), UE2Error *(*filters)(T *, ...), void (*destroy)(T *),
         const char *own, UE2Error *(*setOwn)(UE2Control *, void *)) {
  // Captureless adapters: each T gets its own instantiation of these.
  static decltype(create) c;
  // Static, because a lambda can use a static variable without capturing it, and only a
  // captureless lambda converts to the plain function pointers in Type.
  static decltype(setScale) ss;
  static decltype(getScale) gs;
  static decltype(setPosition) sp;
  static decltype(getProperty) gp;
  static decltype(focus) f;
  static decltype(filters) k;
  static decltype(destroy) d;
  // The adapters read these variables when they are called, not when the row is built, so they
  // must be set before a row is used. Calling types() again stores the same values.
  c = create, ss = setScale, gs = getScale, sp = setPosition, gp = getProperty, f = focus, k = filters, d = destroy;
  return {name,
          id,
          [](UE2Application *a, UE2Control **out) { return c(a, nullptr, 9, 1, 2, (T **)out); },
          [](UE2Control *h, int32_t x, int32_t y) { return ss((T *)h, x, y); },
          [](UE2Control *h, int32_t *x, int32_t *y) { return gs((T *)h, x, y); },
          [](UE2Control *h, int32_t x, int32_t y) { return sp((T *)h, x, y); },
          [](UE2Control *h, uint32_t n, int32_t *out) { return gp((T *)h, n, out); },
          [](UE2Control *h, UE2Control_FocusHandler fn, void *u) { return f((T *)h, fn, u); },
          [](UE2Control *h) { return k((T *)h, 1, 0x41, 4); },
          [](UE2Control *h) { d((T *)h); },
          own,
          setOwn};
}

// Has the parameter list that row takes for create, so the panel enters the table like the other
// types.
UE2Error *panelCreate(UE2Application *a, const char *n, int32_t id, int32_t x, int32_t y, UE2Panel **out) {
  return UE2Panel_create(a, n, id, x, y, out);
}

// Builds the rows afresh on each call and returns them by value. A range-for over the result keeps
// the vector alive for the whole loop.
std::vector<Type> types() {
  return {
      row<UE2Button>("button", 0x1060001, UE2Button_create, UE2Button_setScale, UE2Button_getScale,
                     UE2Button_setPosition, UE2Button_getProperty, UE2Button_setOnFocusHandler,
                     UE2Button_setKeyFilters, UE2Button_destroy, "register 0 1",
                     [](UE2Control *h, void *u) {
                       return UE2Button_setOnSelectHandler((UE2Button *)h, (UE2Control_SelectHandler)noteHandler, u);
                     }),
      row<UE2Label>("label", 0x1060009, UE2Label_create, UE2Label_setScale, UE2Label_getScale,
                    UE2Label_setPosition, UE2Label_getProperty, UE2Label_setOnFocusHandler, UE2Label_setKeyFilters,
                    UE2Label_destroy, nullptr, nullptr),
      row<UE2CheckBox>("check box", 0x1060005, UE2CheckBox_create, UE2CheckBox_setScale, UE2CheckBox_getScale,
                       UE2CheckBox_setPosition, UE2CheckBox_getProperty, UE2CheckBox_setOnFocusHandler,
                       UE2CheckBox_setKeyFilters, UE2CheckBox_destroy, "deregister 0 2",
                       [](UE2Control *h, void *u) {
                         // The handler is null here, so the row expects a deregister line where
                         // the button's row expects a register line.
                         return UE2CheckBox_setOnCheckStateChangedHandler((UE2CheckBox *)h, nullptr, u);
                       }),
      row<UE2RadioButton>("radio button", 0x1060012, UE2RadioButton_create, UE2RadioButton_setScale,
                          UE2RadioButton_getScale, UE2RadioButton_setPosition, UE2RadioButton_getProperty,
                          UE2RadioButton_setOnFocusHandler, UE2RadioButton_setKeyFilters, UE2RadioButton_destroy,
                          "deregister 0 2",
                          [](UE2Control *h, void *u) {
                            return UE2RadioButton_setOnCheckStateChangedHandler((UE2RadioButton *)h, nullptr, u);
                          }),
      row<UE2Page>("page", 0xC0F0CD, UE2Page_create, UE2Page_setScale, UE2Page_getScale, UE2Page_setPosition,
                   UE2Page_getProperty, UE2Page_setOnFocusHandler, UE2Page_setKeyFilters, UE2Page_destroy,
                   "register 0 3",
                   [](UE2Control *h, void *u) {
                     // The mask passed is 0x13, but the row expects 3 to be registered: the 0x10
                     // bit does not show up in the registration.
                     return UE2Page_setOnLoadingHandler((UE2Page *)h, (UE2Control_LoadingHandler)noteHandler, u,
                                                        0x3 | 0x10);
                   }),
      row<UE2Panel>("panel", 0x1060011, panelCreate, UE2Panel_setScale, UE2Panel_getScale, UE2Panel_setPosition,
                    UE2Panel_getProperty, UE2Panel_setOnFocusHandler, UE2Panel_setKeyFilters, UE2Panel_destroy,
                    "register 0 568",
                    [](UE2Control *h, void *u) {
                      // The four bits of 0xF are expected back as four registered bits, 8 + 16 +
                      // 32 + 512 = 568, so the handler mask is translated and not passed on as it
                      // is.
                      return UE2Panel_setOnDragChildHandler((UE2Panel *)h, (UE2Panel_DragChildHandler)noteHandler,
                                                            u, 0xF);
                    }),
      row<UE2Window>("window", 0x1060019, UE2Window_create, UE2Window_setScale, UE2Window_getScale,
                     UE2Window_setPosition, UE2Window_getProperty, UE2Window_setOnFocusHandler,
                     UE2Window_setKeyFilters, UE2Window_destroy, "register 0 448",
                     [](UE2Control *h, void *u) {
                       // Three mask bits give three registered bits: 64 + 128 + 256 = 448.
                       return UE2Window_setOnDragOverChildHandler(
                           (UE2Window *)h, (UE2Panel_DragOverChildHandler)noteHandler, u, 0x7);
                     }),
      row<UE2Grid>("grid", 0x106000F, UE2Grid_create, UE2Grid_setScale, UE2Grid_getScale, UE2Grid_setPosition,
                   UE2Grid_getProperty, UE2Grid_setOnFocusHandler, UE2Grid_setKeyFilters, UE2Grid_destroy,
                   "register 0 65536",
                   [](UE2Control *h, void *u) {
                     // This setter takes no mask, and one bit is expected: 65536 is 1 << 16. The
                     // three rows below also expect one bit each: 1 << 10, 1 << 13 and 1 << 18.
                     return UE2Grid_setOnScroll2dHandler((UE2Grid *)h, (UE2Control_Scroll2dHandler)noteHandler, u);
                   }),
      row<UE2MathPath>("math path", 0x1060010, UE2MathPath_create, UE2MathPath_setScale, UE2MathPath_getScale,
                       UE2MathPath_setPosition, UE2MathPath_getProperty, UE2MathPath_setOnFocusHandler,
                       UE2MathPath_setKeyFilters, UE2MathPath_destroy, "register 0 1024",
                       [](UE2Control *h, void *u) {
                         return UE2MathPath_setOnSelectHandler((UE2MathPath *)h,
                                                               (UE2Control_ItemHandler)noteHandler, u);
                       }),
      row<UE2TransitionList>("transition list", 0x106001F, UE2TransitionList_create, UE2TransitionList_setScale,
                             UE2TransitionList_getScale, UE2TransitionList_setPosition,
                             UE2TransitionList_getProperty, UE2TransitionList_setOnFocusHandler,
                             UE2TransitionList_setKeyFilters, UE2TransitionList_destroy, "register 0 8192",
                             [](UE2Control *h, void *u) {
                               return UE2TransitionList_setOnScrollHandler(
                                   (UE2TransitionList *)h, (UE2Control_ScrollHandler)noteHandler, u);
                             }),
      row<UE2Slider>("slider", 0x1060017, UE2Slider_create, UE2Slider_setScale, UE2Slider_getScale,
                     UE2Slider_setPosition, UE2Slider_getProperty, UE2Slider_setOnFocusHandler,
                     UE2Slider_setKeyFilters, UE2Slider_destroy, "register 0 262144",
                     [](UE2Control *h, void *u) {
                       return UE2Slider_setOnValueChangedHandler((UE2Slider *)h,
                                                                 (UE2Control_ValueChangedHandler)noteHandler, u);
                     }),
  };
}

// Runs one fixed series of calls on a new handle of each type and compares the whole record. The
// types differ only in the last line, which comes from their own handler setter.
TEST_F(UE2TypedTest, TheSharedFamilyOnEveryType) {
  for (const Type &t : types()) {
    SCOPED_TRACE(t.name);
    UE2Control *h = nullptr;
    run([&] { ASSERT_EQ(number(t.create(app, &h)), 0); });
    // A failed ASSERT inside the lambda leaves only the lambda, so the handle is checked again
    // here to end the test before h is used.
    ASSERT_NE(h, nullptr);
    // Drops what creating the control recorded, so that the list below starts with setScale.
    take();
    run([&] {
      // Percent becomes 16.16 fixed point: 100 gives 65536, and 1 gives 655, since 65536 / 100 =
      // 655.36 loses its fraction.
      EXPECT_EQ(number(t.setScale(h, 100, 100)), 0);
      EXPECT_EQ(number(t.setScale(h, 1, 1)), 0);
      // The way back: 0x8000 is 32768, and 32768 * 100 / 65536 = 50. The two axes hold different
      // values, so a getter that swapped them would fail.
      rec(h)->props[4] = 0x8000;
      rec(h)->props[5] = 0x10000;
      int32_t sx = 0, sy = 0;
      EXPECT_EQ(number(t.getScale(h, &sx, &sy)), 0);
      EXPECT_EQ(sx, 50);
      EXPECT_EQ(sy, 100);
      // Starts at 7 so that the zero below proves the refused call cleared the output. Property 61
      // leaves no line in the record, so it is refused before the object is asked.
      int32_t v = 7;
      EXPECT_EQ(number(t.getProperty(h, 61, &v)), UE2Error_BadArgument);
      EXPECT_EQ(v, 0);
      // The first number fails: the second is not sent.
      rec(h)->failing = 1 << 9;
      // The object's own error 0x77 comes back unchanged. The record holds the 3 but no line for
      // the 4, which shows that the setter stopped.
      EXPECT_EQ(number(t.setPosition(h, 3, 4)), 0x77);
      // Must be cleared again, or the object would go on failing the same call.
      rec(h)->failing = 0;
      EXPECT_EQ(number(t.setPosition(nullptr, 3, 4)), UE2Error_InvalidHandle);
      // Comes before setKeyFilters, because filters are refused on a handle that has had no
      // handler set, as the window test below shows.
      EXPECT_EQ(number(t.setFocusHandler(h, nullptr, nullptr)), 0); // makes the event object, stores null
      ASSERT_NE(h->eventObject, nullptr);
      EXPECT_EQ(number(t.setKeyFilters(h)), 0);
      // The user data 5 is only handed over. No event is fired in this test, so nothing reads it.
      if (t.setOwnHandler != nullptr) EXPECT_EQ(number(t.setOwnHandler(h, (void *)5)), 0);
    });
    Lines l = take();
    // The first number of a pair is sent with 0x40000000 added to its property number: 1073741828
    // is 0x40000000 + 4, and 1073741824 is 0x40000000 + 0. The second number goes out under its
    // plain property number. The key 0x41 appears as 65. The refused getProperty and the call on
    // the null handle leave no line.
    Lines want = {"setProperty 1073741828 65536", "setProperty 5 65536", "setProperty 1073741828 655",
                  "setProperty 5 655", "getProperty 4", "getProperty 5", "setProperty 1073741824 3",
                  "deregister 6144 0", "addKeyFilter 1 65 0"};
    // The label has no handler setter of its own, so its record ends with the key filter.
    if (t.ownRegistration != nullptr) want.push_back(t.ownRegistration);
    EXPECT_EQ(l, want);
    run([&] { t.destroy(h); });
    // Drops the lines of the destroy, so the next type starts with an empty record.
    take();
  }
}

// A type's own handler needs the event class that has its record: a
// label handle passed as a button is refused, and so is a button handle
// passed as a container.
TEST_F(UE2TypedTest, OwnHandlersCheckTheEventClass) {
  // Typed as plain controls so that one handle can be passed as another type through a cast.
  UE2Control *label = nullptr, *button = nullptr;
  run([&] {
    ASSERT_EQ(number(UE2Label_create(app, nullptr, 1, 0, 0, (UE2Label **)&label)), 0);
    ASSERT_EQ(number(UE2Button_create(app, nullptr, 2, 0, 0, (UE2Button **)&button)), 0);
    // The handlers are null, yet the calls are refused: the event class is checked even when there
    // is nothing to register.
    EXPECT_EQ(number(UE2Button_setOnSelectHandler((UE2Button *)label, nullptr, nullptr)), UE2Error_InvalidHandle);
    EXPECT_EQ(number(UE2Panel_setOnShowHandler((UE2Panel *)button, nullptr, nullptr)), UE2Error_InvalidHandle);
    EXPECT_EQ(number(UE2Window_setOnShowHandler((UE2Window *)button, nullptr, nullptr)), UE2Error_InvalidHandle);
    UE2Label_destroy((UE2Label *)label);
    UE2Button_destroy((UE2Button *)button);
  });
}

// The button's select runs on the UE2 event thread with the application,
// the handle and the user data; a handler may destroy its own handle.
UE2Control *selected = nullptr;
// Notes the line before the destroy, because the record must show the handler ahead of the
// deregistration that the destroy causes.
void onSelectDestroying(uintptr_t application, uintptr_t control, void *user) {
  note("select app=" + std::string(application != 0 ? "yes" : "no") + " user=" + S((intptr_t)user));
  // Kept for comparing addresses only. The handle is gone after the next line, so the pointer must
  // not be followed later.
  selected = (UE2Control *)control;
  UE2Button_destroy((UE2Button *)control);
}

TEST_F(UE2TypedTest, AHandlerRunsOnTheEventThreadAndMayDestroyItsHandle) {
  UE2Control *h = nullptr;
  run([&] {
    ASSERT_EQ(number(UE2Button_create(app, nullptr, 2, 0, 0, (UE2Button **)&h)), 0);
    ASSERT_EQ(number(UE2Button_setOnSelectHandler((UE2Button *)h, onSelectDestroying, (void *)9)), 0);
    // Raises the select by calling the event object's method table directly, as a control would.
    // The index 11 is tied to the order of that table and must change with it.
    auto fire = (IControlEvent_PlainFn)((void **)h->eventObject->base.methodTable)[11];
    fire(h->eventObject);
  });
  // The handler runs on another thread, so the record is complete only once the queue has drained.
  drain();
  Lines l = take();
  // The handler, then its destroy's deregistration.
  ASSERT_GE(l.size(), 2u);
  // Creating the button and setting the handler may leave lines too, so only the last two are
  // compared. The size check above keeps l.end() - 2 inside the list. 8388607 is 0x7FFFFF, the low
  // 23 bits all set.
  EXPECT_EQ(Lines(l.end() - 2, l.end()), (Lines{"select app=yes user=9", "deregister 8388607 0"}));
  // The handle is already destroyed, so this compares the two pointer values and does not touch
  // the object.
  EXPECT_EQ(selected, h);
}

// Bad sizes are refused before the control is asked to draw, which the empty record at the end
// proves.
TEST_F(UE2TypedTest, SnapshotsAreBounded) {
  UE2Control *h = make();
  run([&] {
    UE2Bitmap *b = nullptr;
    // A negative width is refused even though the height is valid.
    EXPECT_EQ(number(UE2Button_getImageSnapshot((UE2Button *)h, 0, 0, -1, 4, &b)), UE2Error_BadArgument);
    // Both sides are positive here, but 8192 * 2049 is 16785408 pixels, one row more than
    // 16777216.
    EXPECT_EQ(number(UE2Button_getImageSnapshot((UE2Button *)h, 0, 0, 8192, 2049, &b)), UE2Error_BadArgument);
    EXPECT_EQ(b, nullptr);
    UE2Control_destroy(h);
  });
  EXPECT_EQ(take(), (Lines{}));
}

class UE2WindowTest : public UE2RealTest {};

// Writes the key in decimal, so 0xFFFF08 appears as 16776968 in the expected lines.
void onWindowKey(uintptr_t, uintptr_t, uintptr_t key, uintptr_t released, uintptr_t, void *) {
  note("window key " + S((int64_t)key) + (released ? " up" : " down"));
}

// The file viewer's window: filters need a handler first; then only the
// three listed keys reach it.
TEST_F(UE2WindowTest, TheFileViewersKeyFilters) {
  // Declared outside the lambdas because the handle must live through the drain and is destroyed
  // in a second run.
  UE2Window *w = nullptr;
  run([&] {
    ASSERT_EQ(number(UE2Window_create(app, nullptr, 2, 0, 0, &w)), 0);
    EXPECT_EQ(number(UE2Window_setDimensions(w, 160, 120)), 0);
    // No handler is set yet, so the call fails with error 8. The same list succeeds two lines
    // further on.
    EXPECT_EQ(number(UE2Window_setKeyFilters(w, 1, 0xFFFF08, 1, 0xFFFF15, 1, 0xFFFF09, 4)), 8);
    EXPECT_EQ(number(UE2Window_setOnKeyHandler(w, onWindowKey, nullptr)), 0);
    EXPECT_EQ(number(UE2Window_setKeyFilters(w, 1, 0xFFFF08, 1, 0xFFFF15, 1, 0xFFFF09, 4)), 0);
    // Null is accepted for both the border and the background.
    EXPECT_EQ(number(UE2Window_setBorder(w, nullptr)), 0);
    EXPECT_EQ(number(UE2Window_setBackground(w, nullptr)), 0);
    EXPECT_EQ(number(UE2Window_show(w)), 0);
    EXPECT_EQ(number(UE2Window_setFocus(w)), 0);
    // 0x61 is not in the filter list and must not reach the handler. It is sent between two listed
    // keys, so the second listed key also shows that a filtered key does not stop later ones.
    for (int32_t key : {0xFFFF08, 0x61, 0xFFFF09}) {
      UIEvent e = {UIEvent_Key, {key, 1, 0, 0}, nullptr, 0};
      IControlBase_processUIEvent(UE2Window_getInterface(w), &e);
    }
  });
  drain();
  Lines keys;
  // Other lines may be in the record, so only those that start with the prefix are kept. rfind
  // with position 0 tests the start of the string and does not search further.
  for (const std::string &l : take())
    if (l.rfind("window key", 0) == 0) keys.push_back(l);
  EXPECT_EQ(keys, (Lines{"window key 16776968 down", "window key 16776969 down"}));
  // Comes after the drain, so the handle still exists while queued key events are delivered with
  // it.
  run([&] { UE2Window_destroy(w); });
}

// The main window is the window handle's object; the application hands it
// back as a new window handle.
TEST_F(UE2WindowTest, TheMainWindowIsTheHandlesObject) {
  run([&] {
    UE2Window *w = nullptr;
    ASSERT_EQ(number(UE2Window_create(app, nullptr, 2, 0, 0, &w)), 0);
    EXPECT_EQ(number(UE2Application_setMainWindow(app, w)), 0);
    // The application's own sink on the window hears its focus.
    EXPECT_EQ(number(UE2Window_show(w)), 0);
    EXPECT_EQ(number(UE2Window_setFocus(w)), 0);
    // This is a second handle that the caller must destroy, separate from w.
    UE2Control *back = (UE2Control *)UE2Application_getMainWindow(app);
    ASSERT_NE(back, nullptr);
    // The two handles have different addresses, while UE2Control_equals looks past the handles and
    // finds the same control.
    EXPECT_NE(back, UE2Control_from(w));
    EXPECT_TRUE(UE2Control_equals(back, UE2Control_from(w)));
    EXPECT_NE(UE2Window_fromControl(back, 0), nullptr);
    // The new handle starts without a child list of its own. Reading it this way needs a window
    // handle to begin with the panel's layout.
    EXPECT_EQ(((UE2Panel *)back)->childList, nullptr);
    UE2Control_destroy(back);
    UE2Window_destroy(w);
  });
}

} // namespace
