// The list interface class: its own table in each object, value checks,
// selection through the implementation, an enumeration that never yields a
// child taken out of the list, and the list event only for clients made
// for it.
#include <stdint.h>

#include <string>
#include <vector>

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/thread/pal_thread.h"
#include "ui/component/component_slot.h"
#include "ui/component/enumerator.h"
#include "ui/component/event_classes.h"
#include "ui/controls/panels/grid.h"
#include "ui/interfaces/ctrl_selector.h"
#include "ui/interfaces/tests/manager_fixture.h"

namespace {

// A client object of count methods whose slot 19 records list selections.
struct ListClient {
  // Has to come first, so that the pointer handed to onList can be cast back to ListClient.
  IControlEventClass object;
  // Room for more slots than the largest count used below, 22, so slot 19 can be filled even when
  // the object claims only 16 methods.
  void *slots[24] = {};
  std::vector<std::string> lines;
  static uintptr_t onList(IControlEventClass *s, int32_t code, IUnknownBaseClass *child, int32_t index) {
    ((ListClient *)s)->lines.push_back(std::to_string(code) + (child ? " child " : " none ") + std::to_string(index));
    return 0;
  }
  // The count and the id are what the object claims about itself. They can be varied without
  // touching the slots, which lets a test find out what the list goes by.
  void open(Kelda_Context *ctx, int count, InterfaceID id) {
    object.base.methodTable = (IUnknown_Methods *)(void *)slots;
    object.base.methodCount = count;
    object.base.refCount = 1;
    object.base.interfaceId = id;
    object.base.context = ctx;
    EXPECT_EQ(Pal_Thread_mutexInit(ctx, &object.base.mutex), 0);
    IUnknown_Methods unknown = {IUnknownBaseClass_queryInterface, IUnknownBaseClass_addRef, IUnknownBaseClass_release};
    *(IUnknown_Methods *)(void *)slots = unknown;
    // Whatever lies past a short table's end must not be called.
    slots[19] = (void *)onList;
  }
  // Call this only after the client has been deregistered, while nothing can still take the mutex.
  void close() { Pal_Thread_doMutexDestroy(&object.base.mutex); }
};

class ListClasses : public ManagerTest {
protected:
  static const IControlList_Methods *L(IControlBaseClass *l) { return (const IControlList_Methods *)l->base.methodTable; }
  // Makes a list of 100 by 300 with panels 50 high, so the four children used at most add up to
  // 200. The update at the end runs after the last child is in, before a test uses the list.
  IControlBaseClass *list(int children) {
    IControlBaseClass *l = make(IControlListClass_ID);
    IUnknown_release(IControlBase_methods(l)->setDimensions(l, 100, 300));
    for (int i = 0; i < children; i++) {
      IControlBaseClass *c = make(IControlPanelClass_ID);
      IUnknown_release(IControlBase_methods(c)->setDimensions(c, 100, 50));
      EXPECT_EQ(number(L(l)->panel.addControl(l, &c->base)), 0);
    }
    UIControl_List_update(GetControlImpl(l));
    return l;
  }
  // Returns the selected children in the order the enumerator gives them. The reference that comes
  // with each child is released at once, so the pointers are good for comparing but don't keep a
  // child alive.
  std::vector<IUnknownBaseClass *> enumerate(IControlBaseClass *l) {
    std::vector<IUnknownBaseClass *> out;
    IEnumeratorClass *e = nullptr;
    EXPECT_EQ(number(L(l)->getSelectedEnumerator(l, &e)), 0);
    if (e == nullptr) return out;
    const IEnumerator_Methods *m = (const IEnumerator_Methods *)e->base.methodTable;
    // moveNext comes before the first getCurrent: the enumerator starts in front of the first
    // child.
    while (m->moveNext(e)) {
      IUnknownBaseClass *c = (IUnknownBaseClass *)m->getCurrent(e);
      out.push_back(c);
      IUnknown_release(c);
    }
    IUnknown_release(e);
    return out;
  }
};

TEST_F(ListClasses, EachListHasItsOwnTable) {
  IControlBaseClass *a = list(0), *b = list(0);
  EXPECT_NE(a->base.methodTable, b->base.methodTable);
  EXPECT_EQ(memcmp(a->base.methodTable, b->base.methodTable, sizeof(IControlList_Methods)), 0);
  // The table lies inside the object itself, which is why two lists have equal contents at
  // different addresses. The manager of shared tables has no entry for this id.
  EXPECT_EQ((void *)a->base.methodTable, (void *)&((IControlListClass *)a)->table);
  EXPECT_EQ(a->base.methodCount, 124);
  EXPECT_EQ(a->data.uiModelType, 17);
  EXPECT_EQ(VTableManager_get(Component_slot(ctx)->methodTables, IControlListClass_ID), nullptr);
  EXPECT_EQ(IUnknown_queryInterface(&a->base, 0x106000F), nullptr);
}

TEST_F(ListClasses, ValuesAndHighlightBounds) {
  IControlBaseClass *l = list(4);
  EXPECT_EQ(number(L(l)->setSelectionMode(l, 2)), 8);
  EXPECT_EQ(number(L(l)->setOrientation(l, -1)), 8);
  int32_t v = -1;
  EXPECT_EQ(number(L(l)->getSelectionMode(l, &v)), 0);
  // The refused value 2 has left the mode as it was.
  EXPECT_EQ(v, 0);
  EXPECT_EQ(number(L(l)->getOrientation(l, nullptr)), 8);
  L(l)->setHighlight(l, 2);
  EXPECT_EQ(L(l)->getHighlight(l), 2);
  // With four children, -2 and 5 are both out of range. They are ignored without moving the
  // highlight, so 2 is read back.
  L(l)->setHighlight(l, -2);
  L(l)->setHighlight(l, 5);
  EXPECT_EQ(L(l)->getHighlight(l), 2);
  EXPECT_EQ(number(L(l)->selectByIndex(l, -1, 1)), 8);
  // The indexes run from 0 to 3, so the child count itself is already refused.
  EXPECT_EQ(number(L(l)->selectByIndex(l, 4, 1)), 8);
  // A real control, but not a child of this list: being a valid object isn't enough to be
  // selected.
  IControlBaseClass *stranger = make(IControlPanelClass_ID);
  EXPECT_EQ(number(L(l)->selectControl(l, &stranger->base, 1)), 8);
  EXPECT_TRUE(enumerate(l).empty());
}

TEST_F(ListClasses, AChildTakenOutIsNeverEnumerated) {
  IControlBaseClass *l = list(4);
  ASSERT_EQ(number(L(l)->setSelectionMode(l, 1)), 0);
  // With 1 as its argument this selects every child, as the enumeration and the count of 4 below
  // confirm.
  EXPECT_EQ(number(L(l)->resetSelected(l, 1)), 0);
  Collection *children = ((IControlPanelClass *)l)->children;
  // Plain pointers without references of their own; they are used to compare identity.
  std::vector<IUnknownBaseClass *> all;
  for (int i = 0; i < 4; i++) all.push_back((IUnknownBaseClass *)Collection_get(children, i));
  EXPECT_EQ(enumerate(l), all);
  int32_t count = 0;
  EXPECT_EQ(number(L(l)->getSelectedCount(l, &count)), 0);
  EXPECT_EQ(count, 4);
  // The panel drops its reference on the child it gives up: the
  // enumeration must not hand it out afterwards.
  IUnknownBaseClass *second = all[1];
  // The fixture releases everything in made at the end. The child is struck off first, because its
  // reference is given up by hand just below and must not be released twice.
  for (size_t i = 0; i < made.size(); i++)
    if (made[i] == second) made.erase(made.begin() + (long)i);
  IUnknown_release(second); // only the list holds it now
  EXPECT_EQ(number(L(l)->panel.removeControl(l, second)), 0);
  // The remaining children keep their order. all[1] is left out because its object may be gone by
  // now.
  std::vector<IUnknownBaseClass *> left = {all[0], all[2], all[3]};
  EXPECT_EQ(enumerate(l), left);
}

TEST_F(ListClasses, TheListEventReachesOnlyClientsMadeForLists) {
  IControlBaseClass *l = list(3);
  // The first two values of the event are the code and the child's index, which the client writes
  // as "1 child 1".
  UIControl_Event e = {5, 0, UIControl_List_Event, {1, 1, 0}};
  struct {
    int count;
    InterfaceID id;
    size_t heard;
  } clients[] = {{16, 0x10F0100, 0}, {22, IControlSelector2dEventClass_ID, 0}, {22, 0x10F0100, 1}};
  for (auto &k : clients) {
    ListClient client;
    client.open(ctx, k.count, k.id);
    // Registration succeeds for all three clients. Whether a client fits is decided when the event
    // is delivered.
    ASSERT_EQ(IControlBase_methods(l)->registerEventHandler(l, 0, 0, UIControl_List_Event, &client.object.base),
              nullptr);
    UIControl_Control_fireEvent(GetControlImpl(l), &e);
    EXPECT_EQ(client.lines.size(), k.heard) << k.count;
    if (k.heard) EXPECT_EQ(client.lines[0], "1 child 1");
    // The client is a local of this round, so the list has to let go of it before it is closed and
    // disappears.
    EXPECT_EQ(IControlBase_methods(l)->deregisterEventHandler(l, 0, 0x7FFFFF, 0, &client.object.base),
              nullptr);
    client.close();
  }
}

} // namespace
