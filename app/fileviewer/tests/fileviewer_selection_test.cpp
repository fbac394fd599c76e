// The selection furniture's state on a record without controls: the swap
// rule, a caret after a range, repeated reports, teardown, the hit and near
// tests and panning; the rotation sums; the live scrap's scroll zones, drop
// clamp and release handling; and clip handles over a real clip.
#include <gtest/gtest.h>

#include <stdio.h>

#include <vector>

#include "app/fileviewer/editing/fileviewer_clip.h"
#include "app/fileviewer/document/fileviewer_events.h"
#include "app/fileviewer/editing/fileviewer_livescrap.h"
#include "app/fileviewer/editing/fileviewer_selection.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/tests/ue2_fixture.h"

namespace {

enum { Range = 0x1, Caret = 0x3, Text = 0x02 };

// A record with no furniture: every handle move is skipped, the state is
// what the reports leave.
struct Bare {
  UE2FileViewerApp app = {};
  Bare() {
    app.selectionState = Selection_HandlesWanted;
    app.handlesEnabled = 1;
    app.draggedHandle = Selection_NoHandle;
    app.caretWidth = 20;
    app.caretHeight = 40;
  }
  UE2Error *report(int32_t flags, int32_t caps, int32_t a, int32_t b, int32_t c, int32_t d, int32_t box = 0) {
    return UE2FileViewerApp_updateSelection(&app, flags, caps, a, b, c, d, 7, 8, box, box, box + 1, box + 1);
  }
  void shown(int32_t a, int32_t b, int32_t c, int32_t d) { ASSERT_EQ(report(Range, Text, a, b, c, d), nullptr); }
  bool swapped() const { return (app.selectionState & Selection_Swapped) != 0; }
};

int hit(UE2FileViewerApp *app, int32_t x, int32_t y) {
  int h = -1;
  EXPECT_EQ(UE2FileViewerApp_hitSelection(app, x, y, &h), nullptr);
  return h;
}
int near(UE2FileViewerApp *app, int32_t x, int32_t y) {
  int n = -1;
  EXPECT_EQ(UE2FileViewerApp_nearCaretPosition(app, x, y, &n), nullptr);
  return n;
}

TEST(FileViewerSelection, SwapRuleKeepsTheDraggedHandleUnderTheFinger) {
  // Each step: which handle is dragged, the control's report, the stored
  // start and end after it and whether they are swapped.
  struct Step {
    int32_t dragMask, a, b, c, d, sx, sy, ex, ey;
    bool swapped;
  };
  const Step startHandle[] = {
      {0x20, 50, 10, 70, 10, 70, 10, 50, 10, true},  // start dragged past the end: the ends are exchanged
      {0x20, 50, 10, 80, 10, 80, 10, 50, 10, true},  // further on, still past the end
      {0x20, 30, 10, 50, 10, 30, 10, 50, 10, false}, // back before the end
      {0x20, 50, 10, 50, 30, 50, 30, 50, 10, true},  // onto a later line
  };
  const Step endHandle[] = {
      {0x40, 10, 10, 60, 10, 10, 10, 60, 10, false}, // the end moves on: the start is unchanged
      {0x40, 5, 10, 10, 10, 10, 10, 5, 10, true},    // the end dragged before the start
      {0x40, 2, 10, 10, 10, 10, 10, 2, 10, true},    // still before it
      {0x40, 10, 10, 20, 10, 10, 10, 20, 10, false}, // past it again
  };
  for (const auto &steps :
       {std::vector<Step>(startHandle, startHandle + 4), std::vector<Step>(endHandle, endHandle + 4)}) {
    Bare s;
    s.shown(10, 10, 50, 10);
    for (const Step &t : steps) {
      s.app.selectionState |= t.dragMask;
      ASSERT_EQ(s.report(Range, Text, t.a, t.b, t.c, t.d), nullptr);
      EXPECT_EQ(std::vector<int32_t>({s.app.startX, s.app.startY, s.app.endX, s.app.endY}),
                std::vector<int32_t>({t.sx, t.sy, t.ex, t.ey}))
          << t.a << "," << t.b << " " << t.c << "," << t.d;
      EXPECT_EQ(s.swapped(), t.swapped) << t.a << "," << t.b << " " << t.c << "," << t.d;
    }
    // With no handle under the finger the swapped state stays as it is.
    s.app.selectionState &= ~Selection_Dragging;
    bool before = s.swapped();
    ASSERT_EQ(s.report(Range, Text, 1, 1, 2, 2), nullptr);
    EXPECT_EQ(s.swapped(), before);
  }
}

TEST(FileViewerSelection, CaretAfterRangeAndRepeatedReports) {
  Bare s;
  s.shown(10, 10, 50, 20);
  EXPECT_EQ(s.app.selectionState & 0x3, Selection_Shown);
  EXPECT_EQ(s.app.followSelection, 1);
  EXPECT_EQ(s.app.dragAnchorX, 7);
  // A repeated report with unchanged capabilities changes nothing, not even
  // the box it brings.
  ASSERT_EQ(s.report(Range, Text, 10, 10, 50, 20, 90), nullptr);
  EXPECT_EQ(s.app.selectionBox[0], 0);
  // Changed capabilities make it a change.
  ASSERT_EQ(s.report(Range, Text | 0x4, 10, 10, 50, 20, 90), nullptr);
  EXPECT_EQ(s.app.selectionBox[0], 90);

  // A caret after a swapped range: the swap goes, the caret is stored.
  s.app.selectionState |= Selection_Swapped;
  s.app.followSelection = 0;
  ASSERT_EQ(s.report(Caret, Text, 30, 40, 30, 60), nullptr);
  EXPECT_EQ(s.app.selectionState & 0xB, Selection_Shown | Selection_Caret);
  EXPECT_EQ(s.app.followSelection, 1); // a change of kind counts as new
  EXPECT_EQ(std::vector<int32_t>({s.app.startX, s.app.startY, s.app.endX, s.app.endY}),
            std::vector<int32_t>({30, 40, 30, 60}));
  EXPECT_EQ(hit(&s.app, 30, 50), 0);
  // Near: half the caret panel's size around the caret.
  const struct {
    int32_t x, y;
    int near;
  } probes[] = {{30, 50, 1}, {20, 20, 1}, {40, 80, 1}, {19, 50, 0}, {41, 50, 0}, {30, 19, 0}, {30, 81, 0}};
  for (const auto &p : probes) EXPECT_EQ(near(&s.app, p.x, p.y), p.near) << p.x << "," << p.y;

  // A range after the caret leaves the caret state.
  ASSERT_EQ(s.report(Range, Text, 10, 10, 50, 20), nullptr);
  EXPECT_EQ(s.app.selectionState & 0x3, Selection_Shown);
  EXPECT_EQ(near(&s.app, 10, 10), 0);

  // The selection goes: the state is cleared, a touch request bit too.
  s.app.selectionState |= Selection_TouchRequest | Selection_Swapped;
  ASSERT_EQ(s.report(0, 0, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(s.app.selectionState & (0xB | Selection_TouchRequest), 0);
  EXPECT_EQ(hit(&s.app, 10, 10), 0);
}

TEST(FileViewerSelection, MarkedSelectionHasNoHandlesAndLeavesWithItsReport) {
  Bare s;
  ASSERT_EQ(s.report(0x10001, 0, 1, 2, 3, 4), nullptr);
  EXPECT_EQ(s.app.selectionState & 0x10003, 0x10001);
  EXPECT_EQ(hit(&s.app, 2, 3), 1); // shown, not a caret
  ASSERT_EQ(s.report(0, 0, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(s.app.selectionState & 0x10003, 0);
}

TEST(FileViewerSelection, HitTestsTheStartToEndRectangle) {
  Bare s;
  s.shown(10, 10, 50, 20);
  const struct {
    int32_t x, y;
    int hit;
  } probes[] = {{10, 10, 1}, {50, 20, 1}, {30, 15, 1}, {9, 15, 0}, {51, 15, 0}, {30, 9, 0}, {30, 21, 0}};
  for (const auto &p : probes) EXPECT_EQ(hit(&s.app, p.x, p.y), p.hit) << p.x << "," << p.y;
  // A range over two lines whose end lies left of its start.
  ASSERT_EQ(s.report(Range, Text, 60, 10, 20, 30), nullptr);
  EXPECT_EQ(hit(&s.app, 40, 20), 0);
  // Missing arguments give an error and a cleared result.
  int h = 1;
  UE2Error *e = UE2FileViewerApp_hitSelection(nullptr, 1, 1, &h);
  EXPECT_NE(e, nullptr);
  EXPECT_EQ(h, 0);
  UE2Error_destroy(e);
  e = UE2FileViewerApp_nearCaretPosition(&s.app, 1, 1, nullptr);
  EXPECT_NE(e, nullptr);
  UE2Error_destroy(e);
}

TEST(FileViewerSelection, PanMovesPointsAndAnchorAgainstThePan) {
  Bare s;
  s.shown(10, 10, 50, 20);
  s.app.panX = 100, s.app.panY = 100;
  UE2FileViewerApp_setSelectionPan(&s.app, 110, 96);
  EXPECT_EQ(std::vector<int32_t>({s.app.startX, s.app.startY, s.app.endX, s.app.endY, s.app.dragAnchorX,
                                  s.app.dragAnchorY, s.app.panX, s.app.panY}),
            std::vector<int32_t>({0, 14, 40, 24, -3, 12, 110, 96}));
  // Handles hidden and shown: a second request does nothing.
  EXPECT_EQ(UE2FileViewerApp_setSelectionHandles(&s.app, 0), nullptr);
  EXPECT_EQ(s.app.handlesEnabled, 0);
  EXPECT_EQ(UE2FileViewerApp_setSelectionHandles(&s.app, 1), nullptr);
  EXPECT_EQ(UE2FileViewerApp_setSelectionHandles(&s.app, 1), nullptr);
  EXPECT_EQ(s.app.handlesEnabled, 1);
}

/* ---- rotation ---- */

TEST(FileViewerRotation, PointerAngleAndTheWrittenDeclaration) {
  const struct {
    int32_t dx, dy, angle;
  } pointers[] = {{0, -10, 0},  {10, 0, 90},    {0, 10, 180},   {-10, 0, 270}, {10, -10, 45},
                  {-10, -10, 315}, {10, 10, 135}, {-10, 10, 225}, {0, 0, 180}, {100, -30, 74}};
  for (const auto &p : pointers) EXPECT_EQ(Selection_pointerAngle(p.dx, p.dy), p.angle) << p.dx << "," << p.dy;

  const struct {
    const char *current;
    int32_t turn;
    const char *declaration;
  } turns[] = {{"none", 30, "shape-rotation:30"},  {"NONE", 0, "shape-rotation:0"},
               {"350", 20, "shape-rotation:10"},   {nullptr, 45, "shape-rotation:45"},
               {"-30", 20, "shape-rotation:350"},  {"-400", 0, "shape-rotation:320"},
               {"725", 359, "shape-rotation:4"},   {"99999999999999999999", 0, nullptr}};
  for (const auto &t : turns) {
    char out[256];
    Selection_rotationDeclaration(t.current, t.turn, out);
    if (t.declaration != nullptr) {
      EXPECT_STREQ(out, t.declaration) << (t.current ? t.current : "null") << " + " << t.turn;
    } else {
      // A value past any integer still gives an angle in [0, 360).
      int v = -1;
      ASSERT_EQ(sscanf(out, "shape-rotation:%d", &v), 1);
      EXPECT_TRUE(v >= 0 && v < 360) << out;
    }
  }
  // The handle stores the angle even without a picture to turn.
  Bare s;
  EXPECT_EQ(UE2FileViewerApp_rotateScrapClip(&s.app, -10, -10), nullptr);
  EXPECT_EQ(s.app.scrapRotation, 315);
}

/* ---- live scrap ---- */

TEST(FileViewerLiveScrap, ScrollZonesAndPageClamp) {
  UE2FileViewerApp app = {};
  app.documentAreaX = 0, app.blades.documentAreaY = 100, app.focusableWidth = 400, app.focusableHeight = 800;
  // Bands a quarter wide: x in (0, 100) and (300, 400), y in (100, 300) and (700, 900).
  const struct {
    int32_t x, y, code;
  } zones[] = {{10, 110, 0x10014}, {390, 110, 0x10015}, {10, 890, 0x10016}, {390, 890, 0x10017},
               {200, 890, 0x10019}, {390, 500, 0x1001A}, {200, 110, 0x1001B}, {10, 500, 0x1001C},
               {200, 500, 0},       {100, 110, 0},       {10, 300, 0},        {0, 110, 0},
               {-5, 500, 0},        {200, 900, 0},       {410, 500, 0}};
  for (const auto &z : zones) EXPECT_EQ(LiveScrap_scrollCode(&app, z.x, z.y), z.code) << z.x << "," << z.y;

  const struct {
    int32_t x, y, cx, cy;
  } drops[] = {{100, 100, 100, 100}, {475, 100, 475, 100}, {476, 100, 475, 100}, {499, 700, 475, 675},
               {600, 800, 475, 675}, {10, 676, 10, 675}};
  for (const auto &d : drops) {
    int32_t x = d.x, y = d.y;
    LiveScrap_keepInsidePage(500, 700, &x, &y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(d.cx, d.cy)) << d.x << "," << d.y;
  }
}

int drops, errors, destroys;
void onDrop(UE2Control *, void *data) {
  drops++;
  // The owner ends the scrap as soon as it comes to rest.
  LiveScrap_destroyControl((LiveScrap *)data, 1, 0);
}
void onError(UE2Control *, void *) { errors++; }
UE2Error *onDestroy(void *) {
  destroys++;
  return nullptr;
}

// A scrap over no control, handed straight to its mouse handler.
LiveScrap *bareScrap(UE2FileViewerApp *app) {
  LiveScrap *scrap = (LiveScrap *)UE2Mem_calloc(1, sizeof *scrap);
  scrap->onDrop = onDrop;
  scrap->onError = onError;
  scrap->onDestroy = onDestroy;
  scrap->userData = scrap;
  scrap->app = app;
  app->liveScrap = scrap;
  return scrap;
}

void mouse(LiveScrap *scrap, int kind) {
  ControlEvent_Pointer p = {{10, 20, 0, 0, 0, 0, 0}};
  LiveScrap_onMouse(0, 0, (uintptr_t)kind, (uintptr_t)&p, scrap);
}

TEST(FileViewerLiveScrap, ReleaseAfterDragEndIsIgnoredAndRestEndsTheScrap) {
  UE2FileViewerApp app = {};
  app.dragTailLength = 60;
  drops = errors = destroys = 0;
  // A drag end with no control to fly home fails and tells the owner once;
  // the release that follows is ignored.
  LiveScrap *scrap = bareScrap(&app);
  app.scrapDragActive = 1;
  mouse(scrap, LiveScrap_DragEnd);
  EXPECT_EQ(app.scrapDragActive, 0);
  EXPECT_EQ(scrap->dropped, 1);
  EXPECT_EQ(errors, 1);
  mouse(scrap, LiveScrap_Release);
  EXPECT_EQ(errors, 1);
  // A release without a drag end goes the same way home.
  LiveScrap *other = bareScrap(&app);
  mouse(other, LiveScrap_Release);
  EXPECT_EQ(errors, 2);
  LiveScrap_destroyControl(other, 0, 1);
  LiveScrap_destroyControl(scrap, 0, 1);
  EXPECT_EQ(destroys, 0);

  // Press-and-hold brings the scrap to rest at once; its owner ends it in
  // onDrop, and nothing reads the freed scrap afterwards.
  scrap = bareScrap(&app);
  mouse(scrap, LiveScrap_Drag);
  EXPECT_EQ(app.scrapDragActive, 1);
  EXPECT_EQ(scrap->lastY, 20 - 60);
  mouse(scrap, LiveScrap_Hold);
  EXPECT_EQ(drops, 1);
  EXPECT_EQ(destroys, 1);
  EXPECT_EQ(app.scrapDragActive, 0);

  // Events after the application's scrap ended only let the handles back.
  app.liveScrap = nullptr;
  app.handlesEnabled = 0;
  scrap = bareScrap(&app);
  app.liveScrap = nullptr;
  mouse(scrap, LiveScrap_DragEnd);
  EXPECT_EQ(app.handlesEnabled, 1);
  EXPECT_EQ(scrap->dropped, 0);
  LiveScrap_destroyControl(scrap, 0, 1);
}

TEST(FileViewerLiveScrap, CreationChecksAndClipTransfer) {
  UE2Error *e = LiveScrap_createControl(nullptr, onDrop, onError, nullptr, onDestroy, 0, 0, 0, nullptr, 1, 0, nullptr);
  ASSERT_NE(e, nullptr);
  char *text = nullptr;
  UE2Error_getError(e, &text);
  EXPECT_STREQ(text, "LiveScrap_createControl invalid params");
  UE2Mem_free(text);
  UE2Error_destroy(e);
  LiveScrap scrap = {};
  scrap.clip = (UE2FileViewerClip *)&scrap;
  UE2FileViewerClip *clip = nullptr;
  LiveScrap_transferClip(&scrap, &clip);
  EXPECT_EQ(clip, (UE2FileViewerClip *)&scrap);
  EXPECT_EQ(scrap.clip, nullptr);
  EXPECT_EQ(LiveScrap_getControl(nullptr), nullptr);
}

/* ---- clips ---- */

class FileViewerClipTest : public ue2test::UE2Test {};

TEST_F(FileViewerClipTest, HandleOverARealClip) {
  run([&] {
    UE2FileViewerClip *clip = nullptr;
    ASSERT_EQ(ue2test::number(UE2FileViewerClip_create(app, nullptr, &clip)), 0);
    IUnknownBaseClass *object = UE2FileViewerClip_getInterface(clip);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->refCount, 1); // the creation reference went; the handle holds one
    // A second handle over the same clip holds its own reference.
    UE2FileViewerClip *other = UE2FileViewerClip_fromInterface(app, object);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(object->refCount, 2);
    UE2FileViewerClip_destroy(other);
    EXPECT_EQ(object->refCount, 1);
    // An empty clip has no picture: success and a null bitmap.
    UE2Bitmap *bitmap = (UE2Bitmap *)clip;
    EXPECT_EQ(ue2test::number(UE2FileViewerClip_getVisualRepresentation(clip, &bitmap)), 0);
    EXPECT_EQ(bitmap, nullptr);
    EXPECT_EQ(ue2test::number(UE2FileViewerClip_getVisualRepresentation(clip, nullptr)), UE2Error_BadArgument);
    UE2FileViewerClip_destroy(clip);
    // Null handles: the bad-handle error, nothing touched.
    char *text = nullptr;
    int32_t l, t, r, b;
    intptr_t when;
    EXPECT_EQ(ue2test::number(UE2FileViewerClip_getText(nullptr, &text)), UE2Error_InvalidHandle);
    EXPECT_EQ(ue2test::number(UE2FileViewerClip_getBounds(nullptr, &l, &t, &r, &b)), UE2Error_InvalidHandle);
    EXPECT_EQ(ue2test::number(UE2FileViewerClip_getCaptureTime(nullptr, &when)), UE2Error_InvalidHandle);
    EXPECT_EQ(ue2test::number(UE2FileViewerClip_getVisualRepresentation(nullptr, &bitmap)), UE2Error_InvalidHandle);
    EXPECT_EQ(ue2test::number(UE2FileViewerClip_dumpClipboard(nullptr)), UE2Error_InvalidHandle);
    EXPECT_EQ(ue2test::number(UE2FileViewerClip_create(app, nullptr, nullptr)), UE2Error_BadArgument);
    UE2FileViewerClip_destroy(nullptr);
    EXPECT_EQ(UE2FileViewerClip_getInterface(nullptr), nullptr);
  });
}

} // namespace
