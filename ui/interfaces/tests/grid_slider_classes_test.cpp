// Grid, slider and scrollbar interface classes made through the control
// manager: the grid's type translation and batch order, the cell-size
// table's bound, re-attaching a grid's only slider, the 2D events; the
// slider's value rules, the thumb's drag support, its model properties
// applied twice and the value-changed event.
#include <stdint.h>

#include <string>
#include <vector>

#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/containers/collection.h"
#include "ui/component/event_classes.h"
#include "ui/controls/panels/grid.h"
#include "ui/controls/panels/slider.h"
#include "ui/interfaces/ctrl_selector.h"
#include "ui/interfaces/tests/manager_fixture.h"
#include "ui/model/ui_model_value.h"

namespace {

// A client event object with the selector's slots and the slider's slot 15.
struct GridClient {
  // Must stay the first member: of() casts the event object's address straight back to the
  // GridClient around it.
  IControlEventClass object;
  // The object points at this table once open() has run, so the client must stay where it is; a
  // copy would still use the first client's table.
  IControlEvent_SelectorMethods table;
  std::vector<std::string> lines;
  // Filled by a test that wants children reported by index. Matching is by pointer, so an object
  // not listed here is reported as "?".
  IUnknownBaseClass *expected[8] = {};
  static GridClient *of(IControlEventClass *s) { return (GridClient *)s; }
  std::string child(IUnknownBaseClass *c) {
    for (int i = 0; i < 8; i++)
      if (c != nullptr && expected[i] == c) return "child" + std::to_string(i);
    return c == nullptr ? "none" : "?";
  }
  // Builds the event object by hand in place of a constructor. Call it before registering the
  // client. The count starts at 1 for the test's own reference, which is never released, because
  // the client is a local variable and not a heap object.
  void open(Kelda_Context *ctx, InterfaceID id) {
    object.base.methodTable = &table.panel.base.unknown;
    object.base.methodCount = 22;
    object.base.refCount = 1;
    object.base.interfaceId = id;
    object.base.context = ctx;
    EXPECT_EQ(Pal_Thread_mutexInit(ctx, &object.base.mutex), 0);
    table.panel.base.unknown = {IUnknownBaseClass_queryInterface, IUnknownBaseClass_addRef,
                                IUnknownBaseClass_release};
    // Has no captures, so it converts to a plain function pointer; it finds its client through
    // of(s) instead.
    table.onSelect2d = [](IControlEventClass *s, IUnknownBaseClass *c, int32_t col, int32_t row) -> uintptr_t {
      of(s)->lines.push_back("select2d " + of(s)->child(c) + " " + std::to_string(col) + "," + std::to_string(row));
      return 0;
    };
    // Slot 15 of a slider's client takes (value, reason).
    table.onSelect = (uintptr_t(*)(IControlEventClass *, IUnknownBaseClass *, int32_t))(void *)+[](
                         IControlEventClass *s, int32_t value, uintptr_t reason) -> uintptr_t {
      // The unary plus makes the lambda a function pointer, which the cast through void * needs.
      // The value thus arrives in the position of the slot's child argument and the reason in that
      // of its index.
      of(s)->lines.push_back("value " + std::to_string(value) + " reason " + std::to_string(reason));
      return 0;
    };
  }
  // Undoes the mutex made in open(). Deregister the client first, so that nothing can still call
  // into it.
  void close() { Pal_Thread_doMutexDestroy(&object.base.mutex); }
};

// Adds typed access to the method tables of objects made by the manager fixture. G and S are
// unchecked casts, so G must be given a grid and S a slider or scrollbar.
class GridSliderClasses : public ManagerTest {
protected:
  static const IControlGrid_Methods *G(IControlBaseClass *g) { return (const IControlGrid_Methods *)g->base.methodTable; }
  static const IControlSlider_Methods *S(IControlBaseClass *s) {
    return (const IControlSlider_Methods *)s->base.methodTable;
  }
  // Makes a grid holding the given number of new panels, added through the grid's own table so
  // that the interface's child list is filled too.
  IControlBaseClass *grid(int children) {
    IControlBaseClass *g = make(IControlGridClass_ID);
    for (int i = 0; i < children; i++)
      EXPECT_EQ(number(G(g)->panel.addControl(g, &make(IControlPanelClass_ID)->base)), 0);
    return g;
  }
};

TEST_F(GridSliderClasses, GridTypesCountsAndBatchOrder) {
  IControlBaseClass *g = grid(6);
  EXPECT_EQ(g->base.methodCount, 135);
  EXPECT_EQ(g->data.uiModelType, 14);
  EXPECT_EQ(IUnknown_queryInterface(&g->base, 0x1060008), nullptr);
  struct {
    int32_t set, stored, read;
  } types[] = {{3, 3, 0}, {0x1002, 0x1002, 0x1002}, {0x801, 1, 1}, {0x20000 | 3, 0x20003, 0x20000}};
  for (auto &t : types) {
    G(g)->setType(g, t.set);
    // Reads the underlying control directly, before the interface's translation. Setting 0x801
    // stores 1, so 0x800 is lost on the way in; 0x20003 is stored whole but reads as 0x20000, so
    // kind 3 is hidden on the way out.
    int stored = -1;
    UIControl_Panel_Grid_getType(GetControlImpl(g), &stored);
    EXPECT_EQ(stored, t.stored) << std::hex << t.set;
    EXPECT_EQ(G(g)->getType(g), t.read) << std::hex << t.set;
  }
  // Clears the 0x20000 left by the last row, which would otherwise show in the type check below.
  G(g)->setType(g, 0);
  // Without a grid the highlight is -1, since 0 is a valid cell index.
  EXPECT_EQ(IControlGridClass_getHighlight(nullptr), -1);
  EXPECT_EQ(IControlGridClass_getColumnCount(nullptr), 0);
  EXPECT_EQ(IControlGridClass_getType(nullptr), 0);
  // "focus-type" 3 from the model sets kind 0; "cellsize-x" keeps the height.
  UiModel_Value three = {};
  three.number = 3;
  IControlGridClass_handleGridProperty(nullptr, 36, &three, g);
  EXPECT_EQ(G(g)->getType(g), 0);
  G(g)->setCellSize(g, 50, 60);
  UiModel_Value seventy = {};
  seventy.number = 70;
  IControlGridClass_handleGridProperty(nullptr, 15, &seventy, g);
  int32_t w = 0, h = 0;
  G(g)->getCellSize(g, &w, &h);
  EXPECT_EQ(w, 70);
  EXPECT_EQ(h, 60);
  UiModel_Value negative = {};
  // This property carries a pair in number and second. The negative half is raised to 0, while the
  // other passes unchanged.
  negative.number = -5;
  negative.second = 9;
  IControlGridClass_handleGridProperty(nullptr, 52, &negative, g);
  int32_t a = -1, b = -1;
  G(g)->getInertiaConfig(g, &a, &b);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 9);
  // Rows before columns: 2 rows of 3 columns keep cell 4 at (1, 1).
  int32_t values[16] = {};
  uint32_t dirty[4] = {};
  EXPECT_EQ(number(G(g)->updateGrid(g, values, dirty, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 3, 2, 40, 40, 0, 4, 0, 0,
                                    0, 0, 0, 0xC000 | 0x80000)),
            0);
  EXPECT_EQ(G(g)->getColumnCount(g), 3);
  EXPECT_EQ(G(g)->getRowCount(g), 2);
  // Cells count from zero along the rows: row 1, column 1 with three columns is 1 * 3 + 1 = 4.
  EXPECT_EQ(G(g)->getHighlight(g), 4);
}

TEST_F(GridSliderClasses, CellSizesBeyondTheChildrenAreRefused) {
  IControlBaseClass *g = grid(3);
  // The layout grew its size table to any index it was given.
  EXPECT_EQ(number(G(g)->setCellSizeByIndex(g, 3 + 128, 10, 10)), 0);
  // The bound is the child count plus 128, inclusive: with three children index 131 is accepted
  // and 132 refused.
  EXPECT_EQ(number(G(g)->setCellSizeByIndex(g, 3 + 129, 10, 10)), 8);
  EXPECT_EQ(number(G(g)->setCellSizeByIndex(g, 60000, 10, 10)), 8);
  EXPECT_EQ(number(G(g)->setCellSizeByIndex(g, -1, 10, 10)), 8);
}

TEST_F(GridSliderClasses, ReattachingTheOnlySliderKeepsIt) {
  IControlBaseClass *g = grid(2);
  IControlBaseClass *slider = make(IControlScrollbarClass_ID);
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(number(G(g)->attachSlider(g, &slider->base)), 0);
  // Takes the slider, the last object made, off the fixture's list, because the test gives up that
  // reference itself on the next line.
  made.pop_back();
  IUnknown_release(&slider->base); // the grid's is now the only reference
  EXPECT_EQ(slider->base.refCount, 1);
  // Dropping the old slider before taking the new one would destroy it here, as both are the same
  // object with a single reference.
  EXPECT_EQ(number(G(g)->attachSlider(g, &slider->base)), 0);
  // Still exactly one: the second attach neither lost a reference nor added one.
  EXPECT_EQ(slider->base.refCount, 1);
  EXPECT_EQ(((UIControl_Panel_Grid *)GetControlImpl(g))->slider, GetControlImpl(slider));
  EXPECT_EQ(number(G(g)->attachSlider(g, nullptr)), 0);
  // Detaching clears the control's pointer as well. The grid held the last reference, so slider
  // must not be used from here on.
  EXPECT_EQ(((UIControl_Panel_Grid *)GetControlImpl(g))->slider, nullptr);
  EXPECT_EQ(number(IControlGridClass_attachSlider(nullptr, nullptr)), 8);
}

TEST_F(GridSliderClasses, TwoDimensionalEventsNameTheChildByRowAndColumn) {
  IControlBaseClass *g = grid(9);
  G(g)->setColumnCount(g, 3);
  G(g)->setRowCount(g, 3);
  GridClient client;
  client.open(ctx, IControlSelector2dEventClass_ID);
  Collection *children = ((IControlPanelClass *)g)->children;
  // Taken from the grid's own list, so that the index in "child7" is the child's position there.
  // The ninth child is left unnamed.
  for (int i = 0; i < 8; i++) client.expected[i] = (IUnknownBaseClass *)Collection_get(children, i);
  // The mask 0x4000 has to match the one in the event below, or the client is not called.
  ASSERT_EQ(IControlBase_methods(g)->registerEventHandler(g, 0, 0, 0x4000, &client.object.base), nullptr);
  int columns = 0;
  UIControl_Panel_Grid_Internal_getRealColumnCount(GetControlImpl(g), &columns);
  // Asserted because the expected child depends on it: row 2, column 1 gives 2 * 3 + 1 = 7 only
  // with three columns.
  ASSERT_EQ(columns, 3);
  UIControl_Event e = {5, 0, 0x4000, {1, 2}}; // column 1, row 2
  UIControl_Control_fireEvent(GetControlImpl(g), &e);
  EXPECT_EQ(client.lines, std::vector<std::string>{"select2d child7 1,2"});
  // The wide mask 0x7FFFFF covers the registered 0x4000. This has to succeed before the client
  // goes out of scope, or the grid would keep a pointer to a dead local.
  EXPECT_EQ(IControlBase_methods(g)->deregisterEventHandler(g, 0, 0x7FFFFF, 0, &client.object.base), nullptr);
  client.close();
}

TEST_F(GridSliderClasses, SliderValuesThumbAndQueries) {
  IControlBaseClass *slider = make(IControlSliderClass_ID);
  IControlBaseClass *bar = make(IControlScrollbarClass_ID);
  ASSERT_TRUE(slider && bar);
  EXPECT_EQ(slider->base.methodCount, 122);
  EXPECT_EQ(slider->data.uiModelType, 45);
  EXPECT_EQ(bar->data.uiModelType, 43);
  struct {
    IControlBaseClass *o;
    InterfaceID id;
    bool answered;
  } queries[] = {{slider, 0x1060017, true}, {bar, 0x1060017, false}, {slider, 0x1060016, true},
                 {bar, 0x1060016, true},    {bar, 0x1060013, true},  {slider, 0x1060011, true}};
  for (auto &q : queries) {
    IUnknownBaseClass *r = IUnknown_queryInterface(&q.o->base, q.id);
    EXPECT_EQ(r != nullptr, q.answered) << std::hex << q.id;
    // A successful query hands over a reference, so it is returned at once.
    IUnknown_release(r);
  }
  const IControlSliderBase_Methods *m = &S(slider)->base;
  int32_t v = -1;
  EXPECT_EQ(number(m->setStep(slider, 0)), 0);
  EXPECT_EQ(number(m->getStep(slider, &v)), 0);
  // Step 0 is accepted but stored as 1.
  EXPECT_EQ(v, 1);
  EXPECT_EQ(number(m->getValue(slider, nullptr)), 8);
  EXPECT_EQ(number(m->setMax(slider, 100)), 0);
  EXPECT_EQ(number(m->setValue(slider, 50)), 0);
  EXPECT_EQ(number(m->setMin(slider, 200)), 0);
  m->getMax(slider, &v);
  // A minimum above the maximum is not refused: it pushes the maximum to 200 + 1 and pulls the
  // value up from 50 to 200.
  EXPECT_EQ(v, 201);
  m->getValue(slider, &v);
  EXPECT_EQ(v, 200);
  // Snap after a successful base update only.
  int32_t values[16] = {};
  uint32_t dirty[4] = {};
  EXPECT_EQ(number(S(slider)->update(slider, values, dirty, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x100000)), 0);
  EXPECT_EQ(number(S(slider)->getExtra(slider, &v)), 0);
  EXPECT_EQ(v, 1);
  // The same pair of slots holds the snap flag on a slider and the page step on a scrollbar, where
  // 7 is kept as given.
  EXPECT_EQ(number(S(bar)->setExtra(bar, 7)), 0);
  EXPECT_EQ(number(S(bar)->getExtra(bar, &v)), 0);
  EXPECT_EQ(v, 7);
  // The thumb (id 1) is made draggable while it is in the slider.
  IControlBaseClass *thumb = make(0x1060001, 1); // a button: interactive
  ASSERT_NE(thumb, nullptr);
  const IControlInteractive_Methods *tm = (const IControlInteractive_Methods *)thumb->base.methodTable;
  // Turned off first, so that the 1 read after adding must come from the slider.
  IUnknown_release(tm->setDragSupport(thumb, 0));
  EXPECT_EQ(number(m->panel.addControl(slider, &thumb->base)), 0);
  EXPECT_EQ(tm->getDragSupport(thumb), 1);
  EXPECT_EQ(number(m->panel.removeControl(slider, &thumb->base)), 0);
  EXPECT_EQ(tm->getDragSupport(thumb), 0);
  // The id matches the thumb's, but a panel cannot take drag support, so the add itself is
  // refused.
  EXPECT_EQ(number(m->panel.addControl(slider, &make(IControlPanelClass_ID, 1)->base)), 8); // not interactive
}

TEST_F(GridSliderClasses, AReloadedStyleKeepsTwoPoints) {
  IControlBaseClass *slider = make(IControlSliderClass_ID);
  IControlBaseClass *bar = make(IControlScrollbarClass_ID);
  UiModel_Value p0 = {}, p1 = {};
  p0.number = 0x1000;
  p0.second = 0x8000;
  p1.number = 0xF000;
  p1.second = 0x8000;
  // Applies the same style twice: the second pass must replace the points, as appending would
  // leave four.
  for (int reload = 0; reload < 2; reload++) {
    IControlSliderClass_handleModelProperty(nullptr, 84, &p0, slider); // "slider-point0"
    IControlSliderClass_handleModelProperty(nullptr, 85, &p1, slider); // "slider-point1"
    IControlScrollbarClass_handleModelProperty(nullptr, 75, &p0, bar); // "scrollbar-point0"
    IControlScrollbarClass_handleModelProperty(nullptr, 76, &p1, bar);
  }
  for (IControlBaseClass *o : {slider, bar}) {
    Collection *points = ((UIControl_SliderBase *)GetControlImpl(o))->points;
    // Asserted because the lines below index both points.
    ASSERT_EQ(Collection_getCount(points), 2);
    EXPECT_EQ(((UIControl_SliderPoint *)Collection_get(points, 0))->x, 0x1000);
    EXPECT_EQ(((UIControl_SliderPoint *)Collection_get(points, 1))->x, 0xF000);
  }
  // A scrollbar ignores "slider-snap"; a slider ignores "scrollbar-pagestep".
  int32_t snap = -1, page = -1, v = -1;
  S(slider)->getExtra(slider, &snap);
  S(bar)->getExtra(bar, &page);
  UiModel_Value other = {};
  // The opposite of the current setting, so that a wrongly applied write would be visible; the
  // page step gets the same treatment with + 5.
  other.number = snap ? 0 : 1;
  IControlSliderClass_handleModelProperty(nullptr, 74, &other, slider);
  S(slider)->getExtra(slider, &v);
  EXPECT_EQ(v, snap);
  other.number = page + 5;
  IControlScrollbarClass_handleModelProperty(nullptr, 86, &other, bar);
  S(bar)->getExtra(bar, &v);
  EXPECT_EQ(v, page);
}

TEST_F(GridSliderClasses, ValueChangesReachTheClientUnlessDisabled) {
  IControlBaseClass *slider = make(IControlSliderClass_ID);
  GridClient client;
  client.open(ctx, IControlSliderBaseEventClass_ID);
  ASSERT_EQ(IControlBase_methods(slider)->registerEventHandler(slider, 0, 0, 0x40000, &client.object.base), nullptr);
  // The last pair is the payload, value 30 and reason 8. The mask equals the one registered above.
  UIControl_Event e = {133, 0, 0x40000, {30, 8}};
  UIControl_Control_fireEvent(GetControlImpl(slider), &e);
  EXPECT_EQ(client.lines, std::vector<std::string>{"value 30 reason 8"});
  IUnknown_release(IControlBase_methods(slider)->setEnabled(slider, 0));
  UIControl_Control_fireEvent(GetControlImpl(slider), &e);
  // Still one line: the event was fired again, but a disabled slider does not pass it on.
  EXPECT_EQ(client.lines.size(), 1u);
  IUnknown_release(IControlBase_methods(slider)->setEnabled(slider, 1));
  EXPECT_EQ(IControlBase_methods(slider)->deregisterEventHandler(slider, 0, 0x7FFFFF, 0, &client.object.base), nullptr);
  client.close();
}

} // namespace
