// Math-path and transition-list interface classes made through the control
// manager: path type translation, defaults written only into given outs,
// the settle word split, batch updates in their order, and the selector
// events delivered to the client with the child at the index.
#include <stdint.h>

#include <string>
#include <vector>

#include "libraries/gpu/gpu_maths.h"
#include "libraries/platform/thread/pal_thread.h"
#include "ui/component/event_classes.h"
#include "ui/controls/panels/mathpath.h"
#include "ui/interfaces/ctrl_selector.h"
#include "ui/interfaces/tests/manager_fixture.h"

namespace {

// A client selector event object writing what it hears as lines.
struct SelectorClient {
  // Must stay the first member: of() casts the event object's address straight back to the whole
  // struct.
  IControlEventClass object;
  // The object's method table pointer leads into this member, so the struct must not be copied or
  // moved once open() has run.
  IControlEvent_SelectorMethods table;
  std::vector<std::string> lines;
  // Filled by the test at the same positions as the children in the list, so a line such as
  // "child2 2" shows both that the right object came and that its index agrees.
  IUnknownBaseClass *expected[8] = {};
  static SelectorClient *of(IControlEventClass *s) { return (SelectorClient *)s; }
  // Gives "none" for a null child and "?" for one that is not in expected, so a wrong pointer
  // shows up in the compared line instead of passing unseen.
  std::string child(IUnknownBaseClass *c) {
    for (int i = 0; i < 8; i++)
      if (c != nullptr && expected[i] == c) return "child" + std::to_string(i);
    return c == nullptr ? "none" : "?";
  }
  void open(Kelda_Context *ctx) {
    object.base.methodTable = &table.panel.base.unknown;
    object.base.methodCount = 22;
    // This one reference stands for the test itself, as the object is a local and does not come
    // from a factory.
    object.base.refCount = 1;
    object.base.interfaceId = IControlSelectorEventClass_ID;
    object.base.context = ctx;
    EXPECT_EQ(Pal_Thread_mutexInit(ctx, &object.base.mutex), 0);
    table.panel.base.unknown = {IUnknownBaseClass_queryInterface, IUnknownBaseClass_addRef,
                                IUnknownBaseClass_release};
    // The handlers capture nothing, which lets them convert to plain function pointers; they find
    // their strings through the object they are called on.
    table.onSelect = [](IControlEventClass *s, IUnknownBaseClass *c, int32_t i) -> uintptr_t {
      of(s)->lines.push_back("select " + of(s)->child(c) + " " + std::to_string(i));
      return 0;
    };
    table.onChanged = [](IControlEventClass *s, IUnknownBaseClass *c, int32_t i) -> uintptr_t {
      of(s)->lines.push_back("changed " + of(s)->child(c) + " " + std::to_string(i));
      return 0;
    };
    table.onVisibleRangeChange = [](IControlEventClass *s, int32_t a, int32_t b, int32_t c) -> uintptr_t {
      of(s)->lines.push_back("range " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
      return 0;
    };
    table.onScroll = [](IControlEventClass *s, int32_t v) -> uintptr_t {
      of(s)->lines.push_back("scroll " + std::to_string(v));
      return 0;
    };
  }
  // Call it after the client has been deregistered, because the object's mutex is gone afterwards.
  void close() { Pal_Thread_doMutexDestroy(&object.base.mutex); }
};

class SelectorClasses : public ManagerTest {
protected:
  // An unchecked cast, as is TL below. The batch test also uses it on a transition list, which
  // works there because only the panel part at the front of the table is called.
  static const IControlMathPath_Methods *MP(IControlBaseClass *p) {
    return (const IControlMathPath_Methods *)p->base.methodTable;
  }
  static const IControlTransitionList_Methods *TL(IControlBaseClass *p) {
    return (const IControlTransitionList_Methods *)p->base.methodTable;
  }
  // Reads the type as the implementation stores it, before it is translated for clients. The -1
  // remains if the call writes nothing.
  int32_t implKind(IControlBaseClass *p) {
    int32_t word = -1;
    UIControl_Panel_MathPath_getType(GetControlImpl(p), &word);
    return word;
  }
};

TEST_F(SelectorClasses, TheFactoryMakesBothWithTheirTables) {
  IControlBaseClass *path = make(IControlMathPathClass_ID, 3);
  IControlBaseClass *list = make(IControlTransitionListClass_ID, 4);
  ASSERT_TRUE(path && list);
  EXPECT_EQ(path->base.methodCount, 127);
  EXPECT_EQ(list->base.methodCount, 119);
  EXPECT_EQ(path->data.uiModelType, 18);
  EXPECT_EQ(list->data.uiModelType, 49);
  // Both classes answer 0x1060011, but each refuses the other's id: 0x1060010 belongs to the path
  // and 0x106001F to the list.
  struct {
    IControlBaseClass *object;
    InterfaceID id;
    bool answered;
  } queries[] = {{path, 0x1060010, true}, {path, 0x1060011, true}, {path, 0x1060000, true},
                 {path, 0x106001F, false}, {list, 0x106001F, true}, {list, 0x1060011, true},
                 {list, 0x1060010, false}};
  for (auto &q : queries) {
    IUnknownBaseClass *r = IUnknown_queryInterface(&q.object->base, q.id);
    EXPECT_EQ(r != nullptr, q.answered) << std::hex << q.id;
    IUnknown_release(r);
  }
  // The two classes start from different durations, 250 for the list and 500 for the path.
  EXPECT_EQ(TL(list)->getSettleAnimationDuration(list), 250);
  EXPECT_EQ(MP(path)->getSettleAnimationDuration(path), 500);
}

TEST_F(SelectorClasses, PathTypesTranslateBetweenClientAndImplementation) {
  IControlBaseClass *path = make(IControlMathPathClass_ID);
  // The stored value is the client's type less one, with bit 0x40000000 carried through unchanged:
  // 3 is stored as 2. Types 5, 6 and 10 are accepted and stored but read back as 1. The order of
  // the rows matters: type 10 leaves 9 stored, so the 0 expected after the refused type 0 shows
  // that a refusal resets the type and does not keep the old one.
  struct {
    int32_t set;
    int code;
    int32_t stored, read;
  } cases[] = {{3, 0, 2, 3},
               {3 | 0x40000000, 0, 2 | 0x40000000, 3 | 0x40000000},
               {1, 0, 0, 1},
               {4, 0, 3, 4},
               {5, 0, 4, 1},
               {6, 0, 5, 1},
               {10, 0, 9, 1},
               {0, 8, 0, 1},
               {11, 8, 0, 1}};
  for (auto &c : cases) {
    EXPECT_EQ(number(MP(path)->setType(path, c.set)), c.code) << c.set;
    EXPECT_EQ(implKind(path), c.stored) << c.set;
    EXPECT_EQ(MP(path)->getType(path), c.read) << c.set;
  }
  // A null object gives 0, which is not a type that setType accepts, and a highlight of -1, since
  // 0 is a real index.
  EXPECT_EQ(IControlMathPathClass_getType(nullptr), 0);
  EXPECT_EQ(IControlMathPathClass_getHighlight(nullptr), -1);
}

TEST_F(SelectorClasses, PairsGiveDefaultsOnlyToTheirOuts) {
  IControlBaseClass *path = make(IControlMathPathClass_ID);
  IControlBaseClass *list = make(IControlTransitionListClass_ID);
  // 7 is neither of the defaults, so an out that still holds it was not written.
  int32_t a = 7, b = 7;
  // A null out: error 8, the other out holds its default (it crashed).
  EXPECT_EQ(number(MP(path)->getInputSettings(path, &a, nullptr)), 8);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(number(MP(path)->getDepthProperties(path, nullptr, &b)), 8);
  EXPECT_EQ(b, 0);
  b = 7;
  EXPECT_EQ(number(TL(list)->getInputSettings(list, nullptr, &b)), 8);
  // The second out's default is 0x10000 where the first one's is 0, so a mix-up of the two would
  // show.
  EXPECT_EQ(b, 0x10000);
  EXPECT_EQ(number(TL(list)->getInputSettings(list, nullptr, nullptr)), 8);
  a = b = 7;
  // A null object is handled like a null out: error 8, with the defaults still written to both
  // outs.
  EXPECT_EQ(number(IControlMathPathClass_getInputSettings(nullptr, &a, &b)), 8);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0x10000);
  a = b = 7;
  EXPECT_EQ(number(IControlTransitionListClass_getInputSettings(nullptr, &a, &b)), 8);
  EXPECT_EQ(b, 0x10000);
  Matrix m;
  // The 5 must be overwritten although the call fails: the caller gets an identity matrix, whose
  // diagonal is 0x10000 in 16.16 fixed point.
  m.m[0] = 5;
  EXPECT_EQ(number(IControlMathPathClass_get3dBaseMatrixNormal(nullptr, &m)), 8);
  EXPECT_EQ(m.m[0], 0x10000);
  EXPECT_EQ(m.m[1], 0);
  // A 2D path leaves the identity in place.
  m.m[5] = 3;
  EXPECT_EQ(number(MP(path)->get3dBaseMatrixSelectedFillView(path, &m)), 0);
  // Index 5 is on the diagonal of the 4x4 matrix, so the 3 planted there has to become 0x10000
  // again.
  EXPECT_EQ(m.m[5], 0x10000);
}

TEST_F(SelectorClasses, SettleWordsWrappingAndDragMargins) {
  IControlBaseClass *path = make(IControlMathPathClass_ID);
  IControlBaseClass *list = make(IControlTransitionListClass_ID);
  // Type and options are kept together in one word, so both are read back to show that neither
  // spills into the other.
  EXPECT_EQ(number(TL(list)->setSettleAnimationType(list, 2, 0x100)), 0);
  int32_t type = -1, options = -1;
  EXPECT_EQ(number(TL(list)->getSettleAnimationType(list, &type, &options)), 0);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(options, 0x100);
  EXPECT_EQ(number(MP(path)->setSettleAnimationType(path, 1, 0x200)), 0);
  options = -1;
  // A null out is allowed here and the call succeeds, unlike in getInputSettings, where it gives
  // error 8.
  EXPECT_EQ(number(MP(path)->getSettleAnimationType(path, nullptr, &options)), 0);
  EXPECT_EQ(options, 0x200);
  EXPECT_EQ(number(IControlMathPathClass_getSettleAnimationType(nullptr, &type, &options)), 8);
  EXPECT_EQ(IControlTransitionListClass_getWrapping(nullptr), 0);
  EXPECT_EQ(IControlTransitionListClass_getSettleAnimationDuration(nullptr), 0);
  EXPECT_EQ(number(TL(list)->setWrapping(list, 0)), 0);
  EXPECT_EQ(TL(list)->getWrapping(list), 0);
  EXPECT_EQ(number(TL(list)->setWrapping(list, 1)), 0);
  EXPECT_EQ(TL(list)->getWrapping(list), 1);
  int32_t x = 0, y = 0;
  EXPECT_EQ(number(TL(list)->getDragMargins(list, &x, &y)), 0);
  // 0x4000 is the list's margin before anything has set one.
  EXPECT_EQ(x, 0x4000);
  EXPECT_EQ(number(MP(path)->setDragMargins(path, 0x1000, 0x2000)), 0);
  EXPECT_EQ(number(MP(path)->getDragMargins(path, &x, &y)), 0);
  EXPECT_EQ(y, 0x2000);
}

TEST_F(SelectorClasses, BatchUpdatesApplyInOrderAndStopAtTheFirstError) {
  IControlBaseClass *path = make(IControlMathPathClass_ID);
  IControlBaseClass *list = make(IControlTransitionListClass_ID);
  // Four children make the highlights 2 and 3 used below real indexes.
  for (IControlBaseClass *p : {path, list})
    for (int i = 0; i < 4; i++)
      ASSERT_EQ(number(MP(p)->panel.addControl(p, &make(IControlPanelClass_ID)->base)), 0);
  int32_t values[16] = {};
  uint32_t dirty[4] = {};
  // A bad type stops the update before the highlight and depth.
  EXPECT_EQ(number(MP(path)->updateMathPath(path, values, dirty, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 5, 6, 0, 2, 0,
                                            0x100, 0x200, 0x8000 | 0x10000 | 0x20000 | 0x80000, 0, 0)),
            8);
  int32_t first = 0, second = 0;
  EXPECT_EQ(number(MP(path)->getDisplayRange(path, &first, &second)), 0);
  EXPECT_EQ(first, 5);
  EXPECT_EQ(second, 6);
  // Still the highlight from before the update, not the 2 that was passed.
  EXPECT_EQ(MP(path)->getHighlight(path), 0);
  int32_t a = -1, b = -1;
  EXPECT_EQ(number(MP(path)->getDepthProperties(path, &a, &b)), 0);
  EXPECT_NE(a, 0x100);
  // The same flags without the range, now with the valid type 2: type, highlight 3 and both depth
  // values all arrive.
  EXPECT_EQ(number(MP(path)->updateMathPath(path, values, dirty, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 0,
                                            0x100, 0x200, 0x10000 | 0x20000 | 0x80000, 0, 0)),
            0);
  EXPECT_EQ(MP(path)->getType(path), 2);
  EXPECT_EQ(MP(path)->getHighlight(path), 3);
  EXPECT_EQ(number(MP(path)->getDepthProperties(path, &a, &b)), 0);
  EXPECT_EQ(a, 0x100);
  EXPECT_EQ(b, 0x200);
  // The transition list: highlight, style, then the input settings.
  EXPECT_EQ(number(TL(list)->updateTransitionList(list, values, dirty, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 2, 4,
                                                  0x38000, 1, 0x20000)),
            0);
  EXPECT_EQ(TL(list)->getHighlight(list), 2);
  EXPECT_EQ(TL(list)->getHighlightStyle(list), 4);
}

TEST_F(SelectorClasses, EventsReachTheClientWithTheChildAtTheIndex) {
  IControlBaseClass *list = make(IControlTransitionListClass_ID);
  SelectorClient client;
  client.open(ctx);
  for (int i = 0; i < 3; i++) {
    IControlBaseClass *child = make(IControlPanelClass_ID);
    client.expected[i] = &child->base;
    ASSERT_EQ(number(TL(list)->panel.addControl(list, &child->base)), 0);
  }
  // The mask 0x3C00 is 0x400 + 0x800 + 0x1000 + 0x2000, the four event bits in the table below.
  ASSERT_EQ(IControlBase_methods(list)->registerEventHandler(list, 0, 0, 0x3C00, &client.object.base), nullptr);
  UIControl_Control *impl = GetControlImpl(list);
  // Select and changed carry an index, from which the child is looked up. Scroll passes its one
  // value on, and the range event passes all three.
  struct {
    uint32_t sub;
    intptr_t v1, v2, v3;
    const char *line;
  } cases[] = {{0x400, 1, 0, 0, "select child1 1"},
               {0x800, 2, 0, 0, "changed child2 2"},
               {0x2000, 77, 0, 0, "scroll 77"},
               {0x1000, 0, 3, 3, "range 0 3 3"}};
  for (auto &c : cases) {
    client.lines.clear();
    UIControl_Event e = {5, 0, c.sub, {c.v1, c.v2, c.v3}};
    UIControl_Control_fireEvent(impl, &e);
    // Exactly one line proves that an event bit does not set off a neighbouring handler as well.
    ASSERT_EQ(client.lines.size(), 1u) << std::hex << c.sub;
    EXPECT_EQ(client.lines[0], c.line);
  }
  // A click on the third child through the implementation: highlight, then select.
  client.lines.clear();
  // The click carries no index. It is given with the child's own control, and the panel works out
  // index 2 from that.
  UIControl_Event click = {5, 0x20, 0, {0}};
  UIControl_Panel_MathPath_Internal_onEventhandler(impl, GetControlImpl((IControlBaseClass *)client.expected[2]),
                                                   &click);
  std::vector<std::string> heard;
  for (const std::string &l : client.lines)
    if (l.rfind("scroll", 0) != 0) heard.push_back(l); // the controller's state changes
  // The order is part of the check: a client hears of the new highlight before it hears of the
  // selection.
  EXPECT_EQ(heard, (std::vector<std::string>{"changed child2 2", "select child2 2"}));
  // A disabled list tells the client nothing.
  client.lines.clear();
  IUnknown_release(IControlBase_methods(list)->setEnabled(list, 0));
  // The same event gave "select child1 1" above, so the silence comes from the disabled state
  // alone.
  UIControl_Event select = {5, 0, 0x400, {1}};
  UIControl_Control_fireEvent(impl, &select);
  EXPECT_TRUE(client.lines.empty());
  IUnknown_release(IControlBase_methods(list)->setEnabled(list, 1));
  // The client is a local while the list lives on until the fixture ends, so the list has to let
  // go of it before the function returns.
  EXPECT_EQ(IControlBase_methods(list)->deregisterEventHandler(list, 0, 0x7FFFFF, 0, &client.object.base), nullptr);
  client.close();
}

} // namespace
