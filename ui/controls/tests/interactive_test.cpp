// Interactive controls: hit styles, the nearest point of a segment,
// dragging along a line, gestures and drag-over events.
#include "ui/controls/tests/controls_fixture.h"

namespace {

// These tests put controls on the fixture's screen, feed them hand-built pointer and drag-over
// events, and compare the result codes, the hit answers and the events an event target receives.
// Hit tests go either straight through a control's own table or through the display manager, which
// also brings stacking order and visibility into play. Drag tests send a start, a move and an end
// to the control itself, so the drag state carries over from one call to the next. The context
// holds the hit-test and drag state, so a test that sets it also clears it before it ends.
class Interactive : public ControlsTest {};

// Feature hook that agrees to any child drag. The two drag tests install it; without it a start
// event is answered with 0 and no drag begins, as PressesAndDragStartsThatDoNotStartADrag checks.
int allowChildDrag(UIControl_Control *, int) { return 1; }

// Log filled by record. Each event adds one entry to both vectors, so the same index in types and
// points describes the same event.
struct Recorder {
  std::vector<uint32_t> types;
  std::vector<Point> points;
};

// The first field of the event target comes back as user, which is how one callback serves a
// separate Recorder in each test. The position is stored signed, so a point left of the parent
// compares as -5 and not as a huge number.
uint32_t record(void *user, UIControl_Control *, const UIControl_Event *e) {
  Recorder *r = (Recorder *)user;
  r->types.push_back(e->type);
  r->points.push_back(Point{(int32_t)e->data[0], (int32_t)e->data[1]});
  return 0;
}

// Calls through the control's own table, so the hit test of its actual type runs. The alpha passed
// here is apart from the control's own: the row with alpha 0 in HitStyles sets it on the control
// while this argument stays 255.
int hit(UIControl_Control *c, int x, int y, int alpha = 255) {
  return c->object.vtable->control.hitTest(c, x, y, alpha);
}

TEST_F(Interactive, HitStyles) {
  openScreen();
  UIControl_Panel *top = rootPanel(0x101010, 160, 120);
  // Covers x 30 to 49 and y 40 to 49 of the panel. That makes (49, 49) the last point inside and x
  // 50 the first one outside.
  UIControl_Control *c = leaf(0x808080, 30, 40, 20, 10);
  ASSERT_EQ(UIControl_Container_add((UIControl_Control *)top, c), 0);
  Recorder r;
  // The target wants presses and the event under test is a press, so the control has an interest
  // in it. The rows with bit 0x04 depend on that.
  UIControl_EventTarget t = {&r, 1, UIControl_Event_Press, 0, record};
  ASSERT_EQ(UIControl_Control_setEventTarget(c, &t, 1), 0);
  UIControl_UIEvent press = {UIControl_UIEvent_Pointer, 0, {1, 35, 45, 0}};
  const struct {
    // Bits combine, as the row texts show: 0x0A is box 0x08 with alpha 0x02, 0x0C is box with
    // interest 0x04, and 0x2C adds claim end 0x20 to both.
    uint32_t style;
    int alpha;
    int x, y;
    int want;
    const char *what;
  } cases[] = {
      {0x0A, 255, 35, 45, 1, "box and alpha: inside"},
      {0x0A, 255, 29, 45, 0, "left of the box"},
      {0x0A, 255, 50, 45, 0, "the right edge is outside"},
      {0x0A, 255, 49, 49, 1, "the last pixel inside"},
      {0x0A, 0, 35, 45, 0, "a clear control is never hit"},
      {0x02, 255, 5, 5, 1, "alpha alone does not look at the box"},
      {0x10, 255, 35, 45, 1, "pixel: on the background"},
      {0x10, 255, 52, 45, 0, "pixel: beside it"},
      {0x00, 255, 35, 45, 0, "no style bit: never"},
      {0x04, 255, 35, 45, 0, "interest alone claims instead of hitting"},
      {0x0C, 255, 35, 45, 1, "box over an opaque background: the claim stands aside"},
      {0x24, 255, 35, 45, 0, "claim end without an opaque hit"},
      {0x2C, 255, 35, 45, 1, "claim end after an opaque hit"},
  };
  for (const auto &k : cases) {
    UIControl_Interactive_setInteractionStyle(c, k.style);
    UIControl_Control_setAlpha(c, k.alpha);
    uc->hitTestEvent = &press;
    // All rows share one control and one context. An opaque hit or a claim left by an earlier row
    // could change the answer of a later one, above all the 0x24 row, which expects neither.
    uc->opaqueHit = 0;
    uc->claimedClient = nullptr;
    EXPECT_EQ(hit(c, k.x, k.y), k.want) << k.what;
    // The return value is 0 for a claim and for a plain miss alike; only claimedClient tells this
    // row from the 0x00 row.
    if (k.style == 0x04)
      EXPECT_EQ(uc->claimedClient, c->client) << k.what;
    if (k.style == 0x24)
      EXPECT_EQ(uc->claimedClient, nullptr) << k.what;
  }
  // The event is a local of this test, so the context must not keep pointing at it.
  uc->hitTestEvent = nullptr;
  release(c);
  release(top);
}

TEST_F(Interactive, TheDisplayManagerFindsTheTopmostControl) {
  openScreen();
  UIControl_Panel *top = rootPanel(0x101010, 160, 120);
  UIControl_Panel *inner = panel(0x303030, 20, 20, 100, 80);
  // Inside the panel at (20, 20), a covers 30 to 59 on both axes of the screen and b covers 50 to
  // 79. They overlap from 50 to 59, so (55, 55) tests the stacking order while (35, 35) touches a
  // alone.
  UIControl_Control *a = leaf(0xFF0000, 10, 10, 30, 30), *b = leaf(0x00FF00, 30, 30, 30, 30);
  UIControl_Control *T = (UIControl_Control *)top, *I = (UIControl_Control *)inner;
  ASSERT_EQ(UIControl_Container_add(T, I), 0);
  ASSERT_EQ(UIControl_Container_add(I, a), 0);
  ASSERT_EQ(UIControl_Container_add(I, b), 0);
  // Entry 0 of the hit data is the topmost hit. The control is taken from its client before the
  // hit data is destroyed, and null stands for no hit at all.
  auto find = [&](int x, int y) {
    UnidispHitData *hits = nullptr;
    EXPECT_EQ(UnidispManager_findAt(root, x, y, &hits), 0);
    UIControl_Control *got = UnidispHitData_getCount(hits) > 0
                                 ? UIControl_Control_unidispGetControl(UnidispHitData_getClient(hits, 0))
                                 : nullptr;
    UnidispHitData_destroy(hits);
    return got;
  };
  EXPECT_EQ(find(35, 35), a);
  EXPECT_EQ(find(55, 55), b);  // b lies above a
  EXPECT_EQ(find(100, 90), I);
  EXPECT_EQ(find(5, 5), T);
  ASSERT_EQ(UIControl_Control_updatePosition(a, 1, nullptr), 0); // a to the top
  EXPECT_EQ(find(55, 55), a);
  UIControl_Control_setVisible(a, 0);
  EXPECT_EQ(find(35, 35), I);   // hidden: no room, no hits
  for (UIControl_Control *c : {a, b, I, T})
    release(c);
}

TEST_F(Interactive, NearestPointOfASegment) {
  openScreen();
  UIControl_Control *c = leaf(~0u, 0, 0, 10, 10);
  // Segment ends are 16.16 fractions of the 200 by 100 area passed in the call: 0x4000 is a
  // quarter, so x 50, and 0x8000 is half, so y 50. The point segment has length zero, which a
  // projection must not divide by. 0x7333 of 100 is 44.9997, so cutting off the fraction would
  // give 44 where 45 is wanted.
  const struct {
    int32_t x, y;
    int32_t x0, y0, x1, y1;
    int32_t wantX, wantY;
  } cases[] = {
      {-50, 30, 0x4000, 0x8000, 0xC000, 0x8000, 50, 50},   // left of the start
      {190, 80, 0x4000, 0x8000, 0xC000, 0x8000, 150, 50},  // beyond the end
      {100, 10, 0x4000, 0x8000, 0xC000, 0x8000, 100, 50},  // onto the segment
      {30, 70, 0x8000, 0x8000, 0x8000, 0x8000, 100, 50},   // a point segment
      {60, 45, 0, 0x7333, 0x10000, 0x7333, 60, 45},         // 45 of 100 stays 45
      {199, 50, 0, 0x8000, 0x10000, 0x8000, 199, 50},       // products beyond 32 bits
  };
  for (const auto &k : cases) {
    int32_t x, y;
    UIControl_Interactive_Internal_getNearestPointToLine(c, k.x, k.y, 200, 100, k.x0, k.y0, k.x1,
                                                         k.y1, &x, &y);
    EXPECT_EQ(x, k.wantX) << k.x << "," << k.y;
    EXPECT_EQ(y, k.wantY) << k.x << "," << k.y;
  }
  release(c);
}

TEST_F(Interactive, DraggingAlongAHorizontalLineKeepsTheHeight) {
  openScreen();
  features.panelAllowDragChildStart = allowChildDrag;
  // Set in the context's features as well as the fixture's, since the context is already running
  // after openScreen.
  uc->features.panelAllowDragChildStart = allowChildDrag;
  UIControl_Panel *top = rootPanel(0x101010, 200, 100);
  UIControl_Control *c = leaf(0x808080, 10, 40, 20, 10);
  ASSERT_EQ(UIControl_Container_add((UIControl_Control *)top, c), 0);
  // The horizontal line lies at the height of the control's centre, 40 + 10 / 2 = 45. The pointer
  // moves to y 70 and then y 10, yet both are reported with y 45.
  UIControl_Interactive_setDragSupport(c, UIControl_Drag_Self | UIControl_Drag_Horizontal);
  Recorder r;
  UIControl_EventTarget t = {&r, 1,
                             UIControl_Event_DragStarted | UIControl_Event_Dragged |
                                 UIControl_Event_DragEnded,
                             0, record};
  ASSERT_EQ(UIControl_Control_setEventTarget(c, &t, 1), 0);
  UIControl_UIEvent start = {UIControl_UIEvent_Pointer, 6, {1, 15, 45, 0}};
  UIControl_UIEvent move = {UIControl_UIEvent_Pointer, 5, {1, 60, 70, 0}};
  UIControl_UIEvent end = {UIControl_UIEvent_Pointer, 1, {1, 90, 10, 0}};
  EXPECT_EQ(UIControl_Control_processUIEvent(c, &start, 2), 1);
  EXPECT_TRUE(UIControl_Interactive_isDragging(c));
  EXPECT_EQ(hit(c, 15, 45), 0); // a dragged control is not hit
  EXPECT_EQ(UIControl_Control_processUIEvent(c, &move, 2), 1);
  EXPECT_EQ(UIControl_Control_processUIEvent(c, &end, 2), 1);
  EXPECT_FALSE(UIControl_Interactive_isDragging(c));
  // Stops the test here if an event is lost, because the checks below index entries 1 and 2.
  ASSERT_EQ(r.points.size(), 3u);
  EXPECT_EQ(r.types, (std::vector<uint32_t>{0x10000, 0x20000, 0x40000}));
  EXPECT_EQ(r.points[1].x, 60);
  EXPECT_EQ(r.points[1].y, 45);
  EXPECT_EQ(r.points[2].x, 90);
  EXPECT_EQ(r.points[2].y, 45);
  release(c);
  release(top);
}

// A pointer far off screen (an event stream can carry any 32-bit value)
// must not wrap the constrained position: it clamps to the line's end.
TEST_F(Interactive, ADragToFarOffCoordinatesClampsToTheLine) {
  openScreen();
  features.panelAllowDragChildStart = allowChildDrag;
  uc->features.panelAllowDragChildStart = allowChildDrag;
  UIControl_Panel *top = rootPanel(0x101010, 200, 100);
  UIControl_Control *c = leaf(0x808080, 10, 40, 20, 10);
  ASSERT_EQ(UIControl_Container_add((UIControl_Control *)top, c), 0);
  UIControl_Interactive_setDragSupport(c, UIControl_Drag_Self | UIControl_Drag_Horizontal);
  Recorder r;
  // DragEnded is left out of the mask, so the last recorded point is that of the move.
  UIControl_EventTarget t = {&r, 1, UIControl_Event_DragStarted | UIControl_Event_Dragged, 0, record};
  ASSERT_EQ(UIControl_Control_setEventTarget(c, &t, 1), 0);
  // Each drag starts at (15, 45) on a control whose anchor, its centre, is
  // at (20, 45): the line runs from x 0 to 200 of the parent.
  const struct {
    // The pointer takes hold 5 left of the anchor, 15 against 20, and keeps that distance. The
    // anchor stops at 200 or at 0, so the reported x is 200 - 5 = 195 or 0 - 5 = -5.
    int32_t x, y, expectX;
  } moves[] = {{INT32_MAX, INT32_MAX, 195}, {INT32_MIN, INT32_MIN, -5}, {INT32_MAX, INT32_MIN, 195}, {INT32_MIN, INT32_MAX, -5}};
  for (const auto &m : moves) {
    UIControl_UIEvent start = {UIControl_UIEvent_Pointer, 6, {1, 15, 45, 0}};
    UIControl_UIEvent move = {UIControl_UIEvent_Pointer, 5, {1, m.x, m.y, 0}};
    UIControl_UIEvent end = {UIControl_UIEvent_Pointer, 1, {1, m.x, m.y, 0}};
    ASSERT_EQ(UIControl_Control_processUIEvent(c, &start, 2), 1);
    EXPECT_EQ(UIControl_Control_processUIEvent(c, &move, 2), 1);
    EXPECT_EQ(r.points.back().x, m.expectX) << m.x << "," << m.y;
    EXPECT_EQ(r.points.back().y, 45) << m.x << "," << m.y;
    // Ends the drag within each pass, so that the next start begins a new drag instead of arriving
    // in the middle of one.
    EXPECT_EQ(UIControl_Control_processUIEvent(c, &end, 2), 1);
  }
  release(c);
  release(top);
}

TEST_F(Interactive, PressesAndDragStartsThatDoNotStartADrag) {
  openScreen();
  UIControl_Panel *top = rootPanel(0x101010, 200, 100);
  UIControl_Control *c = leaf(0x808080, 10, 40, 20, 10);
  ASSERT_EQ(UIControl_Container_add((UIControl_Control *)top, c), 0);
  // The control itself supports dragging, so the refusal tested below comes from its parent.
  UIControl_Interactive_setDragSupport(c, UIControl_Drag_Self);
  Recorder r;
  UIControl_EventTarget t = {&r, 1, UIControl_Event_Gesture | 0x080, 0, record};
  ASSERT_EQ(UIControl_Control_setEventTarget(c, &t, 1), 0);
  // The panel refuses child drags (no feature entry): nothing starts and the
  // result is the dispatch's.
  UIControl_UIEvent start = {UIControl_UIEvent_Pointer, 6, {1, 15, 45, 0}};
  // The target is taken off before its mask changes and put back afterwards, so the drag start
  // meets a control that no longer asks for gestures.
  UIControl_Control_setEventTarget(c, &t, 0);
  t.typeMask = 0x080;
  ASSERT_EQ(UIControl_Control_setEventTarget(c, &t, 1), 0);
  EXPECT_EQ(UIControl_Control_processUIEvent(c, &start, 2), 0);
  EXPECT_FALSE(UIControl_Interactive_isDragging(c));
  // With gestures wanted, a press is taken by the gesture machinery.
  t.typeMask = UIControl_Event_Gesture;
  ASSERT_EQ(UIControl_Control_setEventTarget(c, &t, 1), 0);
  UIControl_UIEvent press = {UIControl_UIEvent_Pointer, 0, {1, 15, 45, 0}};
  EXPECT_EQ(UIControl_Control_processUIEvent(c, &press, 2), 1);
  EXPECT_TRUE(UIControl_Control_gesturesEnabled(c));
  // Phase 1 asks only whether the control is disabled.
  EXPECT_EQ(UIControl_Interactive_Internal_processUIEvent(c, &press, 1), 0);
  UIControl_Control_setEnabled(c, 0);
  UIControl_Action a{};
  a.code = 256;
  EXPECT_EQ(UIControl_Interactive_Internal_processAction(c, &a, 1), 1);
  release(c);
  release(top);
}

TEST_F(Interactive, DragOverEventsPairEnterWithLeave) {
  openScreen();
  UIControl_Control *c = leaf(0x808080, 0, 0, 20, 10);
  UIControl_Control *dragged = leaf(0x808080, 0, 0, 20, 10);
  Recorder r;
  // The mask spans bits 14 to 21, eight event types. Five are expected, and any of the other three
  // would be recorded too and fail the list below.
  UIControl_EventTarget t = {&r, 1, 0x3FC000, 0, record};
  ASSERT_EQ(UIControl_Control_setEventTarget(c, &t, 1), 0);
  UIControl_UIEvent enter = {UIControl_UIEvent_DragOver, 0, {0, 3, 4, 0}};
  UIControl_UIEvent leave = {UIControl_UIEvent_DragOver, 1, {0, 5, 6, 0}};
  UIControl_UIEvent drop = {UIControl_UIEvent_DragOver, 2, {0, 7, 8, 0}};
  UIControl_Control_processUIEvent(c, &leave, 2); // without an enter: nothing
  EXPECT_TRUE(r.types.empty());
  // The dragged control is made known to the context before the first enter and cleared again
  // before it is released.
  UIControlContext_setDragControl(uc, dragged);
  UIControl_Control_processUIEvent(c, &enter, 2);
  UIControl_Control_processUIEvent(c, &enter, 2); // already inside
  UIControl_Control_processUIEvent(c, &drop, 2);
  UIControl_Control_processUIEvent(c, &leave, 2);
  // Entry 1 carries the enter's x of 3 and entry 2 the drop's y of 8, so the first two events come
  // from entering. A second enter that reported again would lengthen the list.
  EXPECT_EQ(r.types, (std::vector<uint32_t>{0x4000, 0x80000, 0x200000, 0x8000, 0x100000}));
  EXPECT_EQ(r.points[1].x, 3);
  EXPECT_EQ(r.points[2].y, 8);
  UIControlContext_setDragControl(uc, nullptr);
  release(dragged);
  release(c);
}

} // namespace
