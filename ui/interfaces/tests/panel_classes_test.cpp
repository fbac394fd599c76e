// Panels, windows, border panels and control collections made through the
// control manager: addition checks (cycles, parented children, windows) on
// the panel and through collections, lazily filled entries over wrapped
// ranges, the take-over of another panel's children keeping their places,
// and the border regions.
#include <stdint.h>

#include <vector>

#include "libraries/platform/error.h"
#include "libraries/strings/containers/collection.h"
#include "ui/animation/animation_class.h"
#include "ui/animation/animation_event.h"
#include "ui/controls/panels/container.h"
#include "ui/controls/base/control_layout.h"
#include "ui/interfaces/tests/manager_fixture.h"
#include "ui/interfaces/ctrl_button.h"
#include "ui/interfaces/ctrl_panel.h"

namespace {

class PanelClasses : public ManagerTest {
protected:
  static const IControlPanel_Methods *P(IControlBaseClass *p) {
    return (const IControlPanel_Methods *)p->base.methodTable;
  }
  int32_t count(IControlBaseClass *p) {
    int32_t n = -1;
    EXPECT_EQ(P(p)->getControlCount(p, &n), nullptr);
    return n;
  }
};

TEST_F(PanelClasses, TheFactoryMakesPanelsWindowsAndBorderPanels) {
  IControlBaseClass *panel = make(IControlPanelClass_ID, 11, 5, 6);
  IControlBaseClass *window = make(IControlWindowClass_ID, 12);
  IControlBaseClass *border = make(IControlBorderClass_ID, 13);
  ASSERT_TRUE(panel && window && border);
  EXPECT_EQ(panel->base.methodCount, 103);
  EXPECT_EQ(border->base.methodCount, 104);
  EXPECT_EQ(IControlBaseClass_getID(window), 12);
  EXPECT_EQ(IControlBaseClass_getID(border), 13);
  EXPECT_EQ(panel->data.uiModelType, 50);
  EXPECT_EQ(border->data.uiModelType, 0);
  int32_t x = 0, y = 0;
  IUnknown_release(IControlBase_methods(panel)->getPosition(panel, &x, &y));
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 6);
  // A window answers the panel id; a border panel answers the panel's ids
  // but not its own.
  for (InterfaceID id : {0x1060000u, 0x1060011u, 0x1060019u}) {
    IUnknownBaseClass *q = IUnknown_queryInterface(window, id);
    EXPECT_EQ(q, &window->base);
    IUnknown_release(q);
  }
  EXPECT_EQ(IUnknown_queryInterface(border, IControlBorderClass_ID), nullptr);
  IUnknownBaseClass *q = IUnknown_queryInterface(border, IControlPanelClass_ID);
  EXPECT_EQ(q, &border->base);
  IUnknown_release(q);
  EXPECT_EQ(IUnknown_queryInterface(panel, 0x1060001), nullptr);
  EXPECT_EQ(panel->base.refCount, 1);
  // A border panel takes handlers and reports success.
  EXPECT_EQ(IControlBase_methods(border)->registerEventHandler(border, 0, 0xFFFF, 0, &panel->base), nullptr);
}

TEST_F(PanelClasses, AdditionsRefuseCyclesParentedChildrenAndWindows) {
  IControlBaseClass *a = make(IControlPanelClass_ID), *b = make(IControlPanelClass_ID);
  IControlBaseClass *c = make(IControlPanelClass_ID), *w = make(IControlWindowClass_ID);
  IControlBaseClass *other = make(IControlPanelClass_ID);
  ASSERT_EQ(number(P(a)->addControl(a, &b->base)), 0);
  ASSERT_EQ(number(P(b)->addControl(b, &c->base)), 0);
  EXPECT_EQ(IControlBaseClass_getParent(c), &b->base);
  EXPECT_EQ(c->base.refCount, 2);
  struct { IControlBaseClass *panel, *child; int code; } rows[] = {
      {a, a, 0x8E01},     // itself
      {c, a, 0x8E01},     // its ancestor
      {other, c, 0x8E01}, // a child of another panel
      {a, c, 0x8E01},     // already in the subtree
      {a, w, 8},          // a window
  };
  for (auto &r : rows) {
    int32_t before = count(r.panel);
    EXPECT_EQ(number(P(r.panel)->addControl(r.panel, &r.child->base)), r.code);
    EXPECT_EQ(count(r.panel), before);
  }
  // Removal clears the parent word and the panel's reference.
  EXPECT_EQ(number(P(b)->removeControl(b, &c->base)), 0);
  EXPECT_EQ(IControlBaseClass_getParent(c), nullptr);
  EXPECT_EQ(c->base.refCount, 1);
  EXPECT_EQ(number(P(b)->removeControl(b, &c->base)), 0); // not there: no error
  // The first of two children sharing an id.
  IControlBaseClass *d = make(IControlPanelClass_ID, 7), *e = make(IControlPanelClass_ID, 7);
  ASSERT_EQ(number(P(a)->addControl(a, &d->base)), 0);
  ASSERT_EQ(number(P(a)->addControl(a, &e->base)), 0);
  IUnknownBaseClass *found = nullptr;
  EXPECT_EQ(P(a)->getControlById(a, 7, &found), nullptr);
  EXPECT_EQ(found, &d->base);
  IUnknown_release(found);
}

TEST_F(PanelClasses, CollectionsApplyTheSameChecks) {
  IControlBaseClass *a = make(IControlPanelClass_ID), *b = make(IControlPanelClass_ID);
  IControlBaseClass *c = make(IControlPanelClass_ID), *d = make(IControlPanelClass_ID);
  ASSERT_EQ(number(P(a)->addControl(a, &b->base)), 0);
  IUnknownBaseClass *list = nullptr;
  ASSERT_EQ(P(b)->getControls(b, &list), nullptr);
  ICol *col = (ICol *)list;
  const IControlCollection_Methods *cm = (const IControlCollection_Methods *)list->methodTable;
  EXPECT_EQ(list->methodCount, 17);
  EXPECT_EQ(IUnknown_queryInterface(list, IControlCollectionClass_ID), nullptr);
  // The panel's ancestor would make a cycle that every parent walk loops on.
  EXPECT_EQ(number(cm->add(col, &a->base)), 0x8E01);
  EXPECT_EQ(number(cm->add(col, &b->base)), 0x8E01);
  EXPECT_EQ(cm->setByIndex(col, 0, &a->base), 0);
  IControlBaseClass *w = make(IControlWindowClass_ID);
  EXPECT_EQ(number(cm->add(col, &w->base)), 8);
  ASSERT_EQ(number(cm->add(col, &c->base)), 0);
  EXPECT_EQ(number(cm->add(col, &c->base)), 8); // already there
  EXPECT_EQ(number(cm->insertAfter(col, &c->base, &d->base)), 0);
  EXPECT_EQ(cm->getIndex(col, &d->base), 1);
  EXPECT_EQ(count(b), 2);
  EXPECT_EQ(IControlBaseClass_getParent(d), &b->base);
  // removeByIndex hands the list's reference to the caller.
  IUnknownBaseClass *out = cm->removeByIndex(col, 0);
  EXPECT_EQ(out, &c->base);
  EXPECT_EQ(c->base.refCount, 2);
  EXPECT_EQ(IControlBaseClass_getParent(c), nullptr);
  IUnknown_release(out);
  EXPECT_EQ(count(b), 1);
  // The collection keeps its panel alive.
  int32_t refs = b->base.refCount;
  IUnknown_release(list);
  EXPECT_EQ(b->base.refCount, refs - 1);
}

TEST_F(PanelClasses, EmptyEntriesFillWhenTheirIndexComesIntoView) {
  IControlBaseClass *p = make(IControlPanelClass_ID);
  for (int i = 0; i < 6; i++) ASSERT_EQ(number(P(p)->addControl(p, nullptr)), 0);
  IUnknownBaseClass *child = &p->base;
  EXPECT_EQ(P(p)->getControlByIndex(p, 2, &child), nullptr);
  EXPECT_EQ(child, nullptr);
  EXPECT_EQ(number(P(p)->getControlByIndex(p, 6, &child)), 8);
  ASSERT_EQ(number(P(p)->setDefaultControlResource(p, &m->base, "BEGIN;id=8;style=row:panel\nEND:panel\n", -1)), 0);
  // A wrapped range: 4 and 5, then 0.
  IControlPanelClass_onVisibleRangeChange(p, 4, 1, 0);
  Collection *children = ((IControlPanelClass *)p)->children;
  UIControl_Control *container = GetControlImpl(p);
  for (int i = 0; i < 6; i++) {
    bool filled = i == 0 || i == 4 || i == 5;
    IUnknownBaseClass *entry = (IUnknownBaseClass *)Collection_get(children, i);
    EXPECT_EQ(entry != nullptr, filled) << i;
    if (entry == nullptr) continue;
    // Attached as addControl attaches: parent word and the container's entry.
    EXPECT_EQ(IControlBaseClass_getParent((IControlBaseClass *)entry), &p->base) << i;
    EXPECT_EQ(UIControl_Container_get(container, i), GetControlImpl((IControlBaseClass *)entry)) << i;
  }
}

TEST_F(PanelClasses, ATakeOverKeepsScreenPlaces) {
  IControlBaseClass *target = make(IControlPanelClass_ID, 0, 10, 10);
  IControlBaseClass *source = make(IControlPanelClass_ID, 0, 10, 10);
  IControlBaseClass *kid = make(IControlPanelClass_ID, 0, 20, 30);
  ASSERT_EQ(number(P(source)->addControl(source, &kid->base)), 0);
  // The source is twice as large: positions and scales double.
  IUnknown_release(IControlBase_methods(source)->setScale(source, 200, 200));
  UIControl_Event take = {5, 0, 0x4, {(intptr_t)source, 0, 0, 0, 0, 0, 0}};
  EXPECT_EQ(IControlPanelClass_onEventInternal(target, GetControlImpl(target), &take), 1u);
  EXPECT_EQ(count(source), 0);
  EXPECT_EQ(count(target), 1);
  EXPECT_EQ(IControlBaseClass_getParent(kid), &target->base);
  int32_t x = 0, y = 0, sx = 0, sy = 0;
  UIControl_Control_getPosition(GetControlImpl(kid), &x, &y);
  UIControl_Control_getScale(GetControlImpl(kid), &sx, &sy);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 60);
  EXPECT_EQ(sx, 0x20000);
  // A far position times the 16.16 ratio needs 64 bits.
  IControlBaseClass *far = make(IControlPanelClass_ID, 0, 100000, -100000);
  IControlBaseClass *from = make(IControlPanelClass_ID, 0, 10, 10);
  ASSERT_EQ(number(P(from)->addControl(from, &far->base)), 0);
  IUnknown_release(IControlBase_methods(from)->setScale(from, 400, 400));
  UIControl_Event wide = {5, 0, 0x4, {(intptr_t)from, 0, 0, 0, 0, 0, 0}};
  EXPECT_EQ(IControlPanelClass_onEventInternal(target, GetControlImpl(target), &wide), 1u);
  UIControl_Control_getPosition(GetControlImpl(far), &x, &y);
  EXPECT_EQ(x, 400000);
  EXPECT_EQ(y, -400000);
  // An empty source moves nothing and succeeds.
  IControlBaseClass *third = make(IControlPanelClass_ID);
  UIControl_Event none = {5, 0, 0x4, {(intptr_t)third, 0, 0, 0, 0, 0, 0}};
  EXPECT_EQ(IControlPanelClass_onEventInternal(target, GetControlImpl(target), &none), 1u);
  EXPECT_EQ(count(target), 2);
}

// A morph sent to a panel through the panel's animatee (messages 95 and 96)
// is answered as on a plain control: it starts. The panel takes the initial
// panel's children over and the morph finishes; a plain control accepts the
// request and moves nothing.
TEST_F(PanelClasses, AMorphStartsOnAPanelAndOnAPlainControl) {
  std::vector<int> events;
  IAnimationEventClass *sink = IAnimationEventClass_newWith(
      ctx, [](IAnimationEventClass *s, int e) { ((std::vector<int> *)s->classData)->push_back(e); }, &events);
  ASSERT_NE(sink, nullptr);
  const struct {
    InterfaceID target;
    int32_t moved;             // children in the target afterwards
    std::vector<int> reported; // the morph's events after its start
  } Cases[] = {{IControlPanelClass_ID, 2, {2}}, {IControlButtonClass_ID, 0, {}}};
  for (const auto &c : Cases) {
    events.clear();
    IControlBaseClass *target = make(c.target, 0, 100, 100);
    IControlBaseClass *source = make(IControlPanelClass_ID, 0, 10, 10);
    for (int i = 0; i < 2; i++) ASSERT_EQ(number(P(source)->addControl(source, &make(IControlPanelClass_ID)->base)), 0);
    IAnimationClass *morph = IMorphAnimationClass_create(ctx, nullptr, nullptr);
    ASSERT_NE(morph, nullptr);
    made.push_back(&morph->base);
    EXPECT_EQ(number(IAnimation_addElement(&morph->base, &target->base)), 0);
    EXPECT_EQ(number(IMorphAnimationClass_setInitialControl(morph, source)), 0);
    EXPECT_EQ(number(IAnimation_registerForEvents(&morph->base, &sink->base, 1)), 0);
    int32_t refs = morph->base.refCount;
    EXPECT_EQ(number(IAnimation_start(&morph->base)), 0) << std::hex << c.target;
    if (c.moved > 0) {
      EXPECT_EQ(count(target), c.moved);
      EXPECT_EQ(count(source), 0);
      EXPECT_EQ(morph->base.refCount, refs); // the start's reference went with the end
    } else {
      EXPECT_EQ(count(source), 2);
      // A plain control never calls the completion: the start's reference stays.
      EXPECT_EQ(morph->base.refCount, refs + 1);
      IUnknownBaseClass_release(&morph->base);
    }
    EXPECT_EQ(events, c.reported) << std::hex << c.target;
    EXPECT_EQ(number(IAnimation_stop(&morph->base)), 0);
    EXPECT_EQ(number(IAnimation_registerForEvents(&morph->base, &sink->base, 0)), 0);
  }
  IUnknownBaseClass_release(&sink->base);
}

TEST_F(PanelClasses, BorderRegions) {
  IControlBaseClass *border = make(IControlBorderClass_ID);
  IControlBaseClass *child = make(IControlPanelClass_ID);
  const IControlBorder_Methods *bm = (const IControlBorder_Methods *)border->base.methodTable;
  EXPECT_EQ(number(bm->addBorderConstraint(border, &child->base, 5)), 8);
  EXPECT_EQ(number(bm->addBorderConstraint(border, &child->base, 4)), 0);
  EXPECT_EQ(number(bm->addBorderConstraint(border, nullptr, 0)), 8);
}

} // namespace
