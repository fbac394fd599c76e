// The view of the framework without a running engine: a handle over a
// recording document view and display facade (both keep y down, as the
// display side does), one document slot, and the tuning record.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "libraries/simple/simple_internal.h"
#include "libraries/core/app_event.h"
#include "libraries/core/screen_db.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"

namespace {

struct Pan {
  int dx, dy, kind;
};

struct FakeView {
  UnidispDocView v = {};
  BoundingBox page = {0, 0, 600, 800}; // display space, y down
  BoundingBox limits = {0, 0, 600, 800};
  int32_t zoom = 0x10000, lo = 0x1000, hi = 0x80000;
  int32_t sx = 0, sy = 0;
  int mode = 0;
  int32_t width = 0;
  int32_t fontSize = 0xC0000;
  std::vector<Pan> pans;
  int limitReads = 0; // the pan limits read (the bounds a glide keeps to)
};

FakeView *fake(UnidispDocView *v) { return (FakeView *)v; }

void pan(UnidispDocView *v, int dx, int dy, intptr_t, int kind, int) {
  FakeView *f = fake(v);
  f->pans.push_back({dx, dy, kind});
  f->page.x0 += dx, f->page.x1 += dx, f->page.y0 += dy, f->page.y1 += dy;
}
void panHq(UnidispDocView *v, int dx, int dy) { pan(v, dx, dy, 0, 2, 0); }
void pageBox(UnidispDocView *v, BoundingBox *b) { *b = fake(v)->page; }
void setZoom(UnidispDocView *v, int32_t z, int, int, int, int, int) {
  if (z != 0) fake(v)->zoom = z;
}
int32_t getZoom(UnidispDocView *v) { return fake(v)->zoom; }
void zoomLimits(UnidispDocView *v, int32_t *lo, int32_t *hi) {
  *lo = fake(v)->lo;
  *hi = fake(v)->hi;
}
void getLimits(UnidispDocView *v, BoundingBox *b) {
  *b = fake(v)->limits;
  fake(v)->limitReads++;
}
void setLimits(UnidispDocView *v, const BoundingBox *b) {
  if (b != nullptr) fake(v)->limits = *b;
}
void setScroll(UnidispDocView *v, int32_t x, int32_t y) {
  fake(v)->sx = x;
  fake(v)->sy = y;
}
void getScroll(UnidispDocView *v, int32_t *x, int32_t *y) {
  *x = fake(v)->sx;
  *y = fake(v)->sy;
}
void getFlow(UnidispDocView *v, int *m, int32_t *w) {
  *m = fake(v)->mode;
  *w = fake(v)->width;
}
int setFlow(UnidispDocView *v, int m, int32_t w) {
  fake(v)->mode = m;
  fake(v)->width = w;
  return 0;
}
void setFont(UnidispDocView *v, int32_t s) { fake(v)->fontSize = s; }
int32_t getFont(UnidispDocView *v) { return fake(v)->fontSize; }

BoundingBox focus = {0, 0, 600, 800};
BoundingBox clipContent = {0, 0, 0, 0};
int cacheMode = 1;
void getFocus(CommonDispman *, BoundingBox *b) { *b = focus; }
void getClip(CommonDispman *, BoundingBox *b) { *b = clipContent; }
int cacheEnabled(CommonDispman *) { return cacheMode == 2; }
int cacheGetMode(CommonDispman *) { return cacheMode; }
void cacheSetMode(CommonDispman *, int, int) {}

struct Rig : ::testing::Test {
  Kelda_Screen screen = {};
  SimpleLib lib = {};
  SimpleDocument doc = {};
  SimpleDocument_Load load = {};
  SimpleDocument_List list = {};
  CommonDispman dispman = {};
  FakeView view;

  void SetUp() override {
    focus = {0, 0, 600, 800};
    clipContent = {0, 0, 0, 0};
    cacheMode = 1;
    screen.width = 600;
    screen.height = 800;
    screen.resolution = 160;
    lib.screen = SimpleScreen_create(&screen, 0);
    lib.config.featureTuning = SimpleApp_FeatureTuning_createDefaults(nullptr);
    Handler_initialise(&lib);
    lib.features = (FeatureAccess *)Pal_Mem_calloc(1, sizeof(FeatureAccess));
    dispman.ops.getFocusRectangle = getFocus;
    dispman.ops.getClipContentBox = getClip;
    dispman.ops.opaqueCacheEnabled = cacheEnabled;
    dispman.ops.opaqueCacheGetMode = cacheGetMode;
    dispman.ops.opaqueCacheSetMode = cacheSetMode;
    dispman.itemManager = (DocViewItemManager *)&view; // a column is laid out (never read here)
    lib.dispman = &dispman;
    lib.documents = &list;
    list.current = &doc;
    doc.owner = &lib;
    doc.load = &load;
    doc.currentPage = doc.pageCount = -1;
    doc.panOpState = doc.zoomOpState = 2;
    doc.zoomLimitState = 0x10002;
    load.flowMode = 0x10000;
    UnidispDocView_Ops &o = view.v.ops;
    o.pan = pan;
    o.panWithHqOnLimit = panHq;
    o.getPageBoundingBox = pageBox;
    o.setZoom = setZoom;
    o.getZoom = getZoom;
    o.getZoomLimits = zoomLimits;
    o.getPanLimits = getLimits;
    o.getPagePanLimits = getLimits;
    o.setPanLimits = setLimits;
    o.setScrollPosition = setScroll;
    o.getScrollPosition = getScroll;
    o.getFlowMode = getFlow;
    o.setFlowMode = setFlow;
    o.setFontSize = setFont;
    o.getFontSize = getFont;
    load.view = &view.v;
  }
  void TearDown() override {
    FeatureAccess_finalise(&lib);
    Handler_finalise(&lib);
    SimpleScreen_destroy(lib.screen);
    Pal_Mem_free(lib.config.featureTuning);
  }
};

/* ---- pan information, 64-bit ---------------------------------------------------------- */

// Positions far beyond 32,767 pixels (a 1,000-inch document at 160 pixels
// per inch is 160,000 pixels) go through the scroll position and come back
// unchanged in the pan report.
TEST_F(Rig, PanPositionsRoundTripBeyondSixteenBits) {
  doc.panOffset = 7;
  view.page = {0, 0, 160000, 160000};
  const int cases[][2] = {{0, 7}, {100, 250}, {40000, 70000}, {159999, 150000}, {32768, 32768}};
  for (const auto &c : cases) {
    AppSimple_setPanInfo(&lib, c[0], c[1]);
    intptr_t w[12];
    AppSimple_panInfo(&lib, &doc, 0x10006, w);
    EXPECT_EQ(w[7], c[0]) << c[0];
    EXPECT_EQ(w[8], c[1]) << c[1];
    EXPECT_EQ(w[11], 0x10006);
  }
  intptr_t w[12];
  AppSimple_panInfo(&lib, &doc, 0x10004, w);
  EXPECT_EQ(w[9], 160000); // page width back in pixels
  EXPECT_EQ(w[10], 160000);
}

/* ---- conversions ----------------------------------------------------------------------- */

TEST_F(Rig, DeviceAndInternalCoordinatesByRotation) {
  struct {
    int rotation;
    Point in, out;
  } rows[] = {{0, {10, 20}, {10, 780}}, {1, {10, 20}, {20, 10}}, {2, {10, 20}, {590, 20}}, {3, {10, 20}, {780, 590}}};
  for (const auto &r : rows) {
    SimpleScreen_setDrawRotation(lib.screen, r.rotation);
    int w = 0, h = 0;
    AppSimple_getScrInfo(&lib, &w, &h, nullptr, 0);
    Point p = r.in;
    AppSimple_convertDeviceAndInternalScreenCoords(&lib, &p);
    EXPECT_EQ(p.x, r.out.x) << r.rotation << " " << w << "x" << h;
    EXPECT_EQ(p.y, r.out.y) << r.rotation;
  }
  AppSimple_convertDeviceAndInternalScreenCoords(&lib, nullptr); // nothing without a point
}

/* ---- zoom ------------------------------------------------------------------------------- */

TEST(ViewZoom, FloatZoomsAreClampedBeforeConversion) {
  struct {
    double in;
    int32_t out;
  } rows[] = {{0.0, 1}, {-5.0, 1}, {NAN, 1}, {1.0, 1}, {65536.0, 0x10000}, {1e12, 0x7FFFFFFF}, {INFINITY, 0x7FFFFFFF}};
  for (const auto &r : rows) EXPECT_EQ(AppSimple_zoomFromFloat(r.in), r.out) << r.in;
}

TEST(ViewZoom, LayoutWidthIsSixtyFourBitAndGuarded) {
  Kelda_Screen screen = {};
  screen.width = 600;
  screen.height = 800;
  screen.resolution = 150;
  SimpleScreen *s = SimpleScreen_create(&screen, 0);
  EXPECT_EQ(layoutWidthForZoom(s, 0x10000), 0x40000); // 4 inches
  EXPECT_EQ(layoutWidthForZoom(s, 0x20000), 0x20000);
  EXPECT_EQ(layoutWidthForZoom(s, 0), 0);
  screen.width = 30000;
  screen.resolution = 1;
  EXPECT_EQ(layoutWidthForZoom(s, 1), 0x7FFFFFFF); // no wrap
  screen.resolution = 0;
  EXPECT_EQ(layoutWidthForZoom(s, 0x10000), 0);
  SimpleScreen_destroy(s);
}

TEST_F(Rig, CheckZoomSnapsToTheLowerLimitAndReportsStates) {
  view.lo = 0x10000;
  int32_t suggested = 0;
  int change = 0;
  // 0x10003 rounds to the limit 0x10000: snapped, state "at the minimum".
  AppSimple_checkZoom(&lib, &doc, 0, 0x10003, 0x20000, &suggested, &change);
  EXPECT_EQ(change, 1);
  EXPECT_EQ(suggested, 0x10000);
  EXPECT_EQ(doc.zoomLimitState, 0x10000);
  EXPECT_EQ(doc.minZoom, 0x10000);
  EXPECT_EQ(doc.maxZoom, 0x80000);
  // Equal to the current zoom: no change.
  AppSimple_checkZoom(&lib, &doc, 0, 0x18000, 0x18000, &suggested, &change);
  EXPECT_EQ(change, 0);
  EXPECT_EQ(doc.zoomLimitState, 0x10002);
  // Above the maximum: clamped, state "at the maximum".
  AppSimple_checkZoom(&lib, &doc, 1, 0x100000, 0x18000, &suggested, &change);
  EXPECT_EQ(suggested, 0x80000);
  EXPECT_EQ(doc.zoomLimitState, 0x10001);
  // The reflow mode raises the lower limit to two thirds.
  ASSERT_EQ(Quarel_Feature_flowMode(&lib), 1);
  load.flowMode = 0x10001;
  view.lo = 0x1000;
  AppSimple_checkZoom(&lib, &doc, 0, 0x4000, 0x18000, &suggested, &change);
  EXPECT_EQ(doc.minZoom, 0xAAAA);
  EXPECT_EQ(suggested, 0xAAAA);
}

/* ---- merging of queued gesture events ---------------------------------------------------- */

AppEvent queued(int code, intptr_t a, intptr_t b, intptr_t c, intptr_t d) {
  AppEvent e = {};
  e.kind = 1;
  e.e.code = code;
  e.e.data[0] = a, e.e.data[1] = b, e.e.data[2] = c, e.e.data[3] = d;
  return e;
}

TEST(ViewMerging, PanAndZoomEventsMergeByTheirRules) {
  struct PanRecord {
    int dx, dy, phase;
  };
  PanRecord p = {1, 2, 0x10003};
  AppEvent moving = queued(16, 5, 6, 0x10004, 0);
  EXPECT_EQ(SimpleApp_combinePanEvent(&moving, &p), 1);
  EXPECT_EQ(p.dx, 6);
  EXPECT_EQ(p.dy, 8);
  AppEvent ending = queued(16, 0, 0, 0x10006, 0);
  EXPECT_EQ(SimpleApp_combinePanEvent(&ending, &p), 0); // a start behind an end continues
  EXPECT_EQ(p.phase, 0x10004);
  AppEvent zoom = queued(19, 0, 0, 0x20000, 0x10004);
  EXPECT_EQ(SimpleApp_combinePanEvent(&zoom, &p), 0);
  EXPECT_EQ(p.phase, 0x10006); // a queued zoom ends the pan
  EXPECT_EQ(SimpleApp_combinePanEvent(&moving, &p), 0);

  struct ZoomRecord {
    int x, y;
    int32_t zoom;
    int phase;
  };
  ZoomRecord z = {1, 1, 0x10000, 0x10003};
  AppEvent step = queued(19, 30, 40, 0x18000, 0x10004);
  EXPECT_EQ(SimpleApp_combineZoomEvent(&step, &z), 1);
  EXPECT_EQ(z.zoom, 0x18000);
  EXPECT_EQ(z.x, 30);
  AppEvent zEnd = queued(19, 0, 0, 0, 0x10006);
  EXPECT_EQ(SimpleApp_combineZoomEvent(&zEnd, &z), 0);
  EXPECT_EQ(z.phase, 0x10004);
  EXPECT_EQ(SimpleApp_combineZoomEvent(&zEnd, &z), 1);
  AppEvent panQueued = queued(16, 3, 3, 0x10004, 0);
  EXPECT_EQ(SimpleApp_combineZoomEvent(&panQueued, &z), 0);
  EXPECT_EQ(z.phase, 0x10006);
}

/* ---- pan-to-page -------------------------------------------------------------------------- */

// The view frame has y up: a display box (y down) {x0, t, x1, b} is the
// view box {x0, 800 - b, x1, 800 - t}.
TEST_F(Rig, PanTypesPlaceThePage) {
  struct {
    int type;
    BoundingBox display; // page in display space
    int dx, dy;
  } rows[] = {
      // Narrower than the window: centred horizontally, its top to the
      // window's top (T' = 800).
      {2, {100, 100, 300, 500}, 100, 100},
      // One available height (800) is less than y0 - B' (view y0 = 1800, B' = 800).
      {9, {0, -2000, 600, -1000}, 0, -800},
      // Else its foot to the window's foot (B' = 0).
      {9, {0, 100, 600, 500}, 0, -300},
      // Narrower than the available width: left edge at L' + (availW - pageW) / 2.
      {34, {100, 0, 300, 800}, 100, 0},
      {0, {100, 100, 300, 500}, 0, 0},
  };
  for (const auto &r : rows) {
    view.page = r.display;
    int dx = -1, dy = -1;
    AppSimple_calcPanToPage(&lib, &doc, r.type, &dx, &dy);
    EXPECT_EQ(dx, r.dx) << "type " << r.type;
    EXPECT_EQ(dy, r.dy) << "type " << r.type;
  }
  view.page = {100, 100, 100, 500}; // empty: nothing moves
  int dx = -1, dy = -1;
  AppSimple_calcPanToPage(&lib, &doc, 34, &dx, &dy);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
  EXPECT_EQ(AppSimple_panTypeOfPositionCode(0x10003), 2);
  EXPECT_EQ(AppSimple_panTypeOfPositionCode(0x1001C), 33);
  EXPECT_EQ(AppSimple_panTypeOfPositionCode(0x1001D), 0);
}

/* ---- the pan and zoom control ----------------------------------------------------------------- */

TEST_F(Rig, EdgeCodesFollowTheRotation) {
  int codes[4];
  const int expect[5][4] = {{0x10001, 0x10002, 0x10004, 0x10008},
                            {0x10008, 0x10004, 0x10001, 0x10002},
                            {0x10002, 0x10001, 0x10008, 0x10004},
                            {0x10004, 0x10008, 0x10002, 0x10001},
                            {0x10001, 0x10002, 0x10004, 0x10008}};
  for (int r = 0; r < 5; r++) {
    SimpleControl_edgeCodes(r, codes);
    for (int i = 0; i < 4; i++) EXPECT_EQ(codes[i], expect[r][i]) << r << " " << i;
  }
  doc.doc = (Edr *)&view; // any non-null document: the check needs one
  // At rotation 2 a page whose top edge is in view (and that is taller
  // than the limits) reports the physical bottom, 0x10002.
  SimpleScreen_setDrawRotation(lib.screen, 2);
  view.limits = {0, 0, 600, 800};
  view.page = {0, 0, 600, 2000};
  SimpleControl_panLimitsReached(&lib);
  EXPECT_EQ(doc.panLimitValue, 0x10002 | 0x10008 | 0x10004);
  view.page = {0, 0, 0, 0};
  SimpleControl_panLimitsReached(&lib);
  EXPECT_EQ(doc.panLimitValue, 0x1000F);
}

TEST_F(Rig, OnlyDiagonalMovesAreClipped) {
  cacheMode = 2;
  focus = {0, 0, 600, 800};
  view.page = {0, 0, 600, 1600}; // flush left with the focus rectangle
  view.pans.clear();
  SimpleControl_pan(&lib, &doc, 50, 0, 0x10003, 0); // horizontal only
  ASSERT_FALSE(view.pans.empty());
  EXPECT_EQ(view.pans.back().dx, 50);
  view.page = {0, 0, 600, 1600};
  SimpleControl_pan(&lib, &doc, 50, -30, 0x10004, 0); // diagonal: x held at the edge
  EXPECT_EQ(view.pans.back().dx, 0);
  EXPECT_EQ(view.pans.back().dy, -30); // content up by 30 (display y down)
}

TEST_F(Rig, CompletingTwiceRunsTheEndOnce) {
  doc.panOpState = 1;
  view.pans.clear();
  SimpleControl_completeOperations(&doc, 1);
  SimpleControl_completeOperations(&doc, 1);
  ASSERT_EQ(view.pans.size(), 1u);
  EXPECT_EQ(view.pans[0].kind, 3);
  EXPECT_EQ(doc.panOpState, 2);
}

/* ---- inertial scrolling, on a test clock ---------------------------------------------------- */

struct Clock {
  uint32_t now = 1000;
  int posted = 0;
};
uint32_t readClock(void *data) { return ((Clock *)data)->now; }
int postFrame(void *data, SimpleLib *) {
  ((Clock *)data)->posted++;
  return 1;
}

struct Inertia : Rig {
  Clock clock;
  Simple_InertialState *s = nullptr;
  void SetUp() override {
    Rig::SetUp();
    ASSERT_EQ(Quarel_Feature_inertialScrolling(&lib), 1);
    s = ((Simple_InertialOps *)lib.features->slot[FeatureAccess_Inertial])->state;
    Simple_InertialScrolling_setClock(s, readClock, &clock);
    Simple_InertialScrolling_setPoster(s, postFrame, &clock);
    view.limits = {0, 0, 600, 800};
    view.page = {0, -2000, 600, 800}; // taller than the view, flush with its bottom
  }
  // Frames every 16 ms until the glide ends (bounded).
  int settle() {
    int frames = 0;
    while (Simple_InertialScrolling_moving(s) && frames < 2000) {
      clock.now += 16;
      Simple_InertialScrolling_frame(s);
      frames++;
    }
    return frames;
  }
};

TEST_F(Inertia, APressAndReleaseWithoutMovementDoesNotGlide) {
  Simple_InertialScrolling_pan(s, 0, 0, 1000, 0x10003);
  Simple_InertialScrolling_pan(s, 0, 0, 1010, 0x10005);
  EXPECT_FALSE(Simple_InertialScrolling_moving(s));
  EXPECT_EQ(clock.posted, 0);
  EXPECT_EQ(view.page.y0, -2000);
}

TEST_F(Inertia, ReleaseVelocityUsesTheRecentSamplesAndIsClamped) {
  // The last move lies 150 ms before the release: it alone counts, over 150 ms.
  Simple_InertialScrolling_pan(s, 0, 0, 1000, 0x10003);
  Simple_InertialScrolling_pan(s, 0, 40, 1010, 0x10004);
  Simple_InertialScrolling_pan(s, 0, 30, 1020, 0x10004);
  Simple_InertialScrolling_pan(s, 0, 0, 1170, 0x10005);
  ASSERT_TRUE(Simple_InertialScrolling_moving(s));
  EXPECT_NEAR(Simple_InertialScrolling_velocity(s, 1), -30.0f / 150.0f, 1e-4);
  settle();
  // A fast flick: 300 px in 12 ms is clamped to 7 px/ms.
  Simple_InertialScrolling_pan(s, 0, 0, 2000, 0x10003);
  Simple_InertialScrolling_pan(s, 0, 300, 2010, 0x10004);
  Simple_InertialScrolling_pan(s, 0, 0, 2012, 0x10005);
  EXPECT_FLOAT_EQ(Simple_InertialScrolling_velocity(s, 1), -7.0f);
}

TEST_F(Inertia, ADragFollowsTheFingerExactlyAndAHoldDoesNotGlide) {
  Simple_InertialScrolling_pan(s, 0, 0, 1000, 0x10003);
  for (int i = 1; i <= 30; i++) Simple_InertialScrolling_pan(s, 0, 10, 1000 + 10 * i, 0x10004);
  EXPECT_EQ(view.page.y0, -2000 + 300); // display y down: a drag down by 300 px
  // Held still: the finger's zero moves for 200 ms, then the release.
  for (int i = 1; i <= 20; i++) Simple_InertialScrolling_pan(s, 0, 0, 1300 + 10 * i, 0x10004);
  Simple_InertialScrolling_pan(s, 0, 0, 1505, 0x10005);
  EXPECT_FALSE(Simple_InertialScrolling_moving(s));
  EXPECT_EQ(view.page.y0, -1700);
}

TEST_F(Inertia, AnOvershootSpringsBackToWithinFourPixels) {
  view.page = {0, -2100, 600, 700}; // a 100 px gap below the page
  Simple_InertialScrolling_pan(s, 0, 0, 1000, 0x10003);
  Simple_InertialScrolling_pan(s, 0, 0, 1010, 0x10005);
  ASSERT_TRUE(Simple_InertialScrolling_moving(s));
  settle();
  EXPECT_FALSE(Simple_InertialScrolling_moving(s));
  EXPECT_GE(view.page.y1, 796);
  EXPECT_LE(view.page.y1, 800);
}

TEST_F(Inertia, AGlideIntoAnEdgeComesBackWithoutBouncingPastIt) {
  // Flush with the bottom edge, flicked further up: the gap opens, the
  // spring turns the glide and it stops at the edge, never beyond it.
  Simple_InertialScrolling_pan(s, 0, 0, 1000, 0x10003);
  Simple_InertialScrolling_pan(s, 0, -20, 1010, 0x10004);
  Simple_InertialScrolling_pan(s, 0, 0, 1012, 0x10005);
  int highest = view.page.y1;
  for (int frames = 0; Simple_InertialScrolling_moving(s) && frames < 2000; frames++) {
    clock.now += 16;
    Simple_InertialScrolling_frame(s);
    if (view.page.y1 > highest) highest = view.page.y1;
  }
  EXPECT_FALSE(Simple_InertialScrolling_moving(s));
  EXPECT_LE(highest, 800);
  EXPECT_GE(view.page.y1, 796);
}

// A glide's path is a function of its own time: frames back to back, at
// 16 or 48 ms, or at an irregular pace (a loaded machine) show the same
// place at the same moment and bring it to rest at the same place. Each
// start: a fling within the page, a fling into its bottom edge, a spring
// back over a gap below it, a programmatic move back inside (after a zoom)
// and a fling across both axes of a page wider than the view.
TEST_F(Inertia, AGlideComesToRestAtTheSamePlaceAtAnyFramePace) {
  struct Start {
    const char *name;
    BoundingBox page;
    int dx, dy; // the drag before the release (none: no release, the move back inside)
    bool release;
  } starts[] = {
      {"fling within", {0, -2018, 600, 782}, 0, 36, true},
      {"slow fling within", {0, -2004, 600, 796}, 0, 3, true},
      {"fling into the edge", {0, -2000, 600, 800}, 0, -23, true},
      {"spring back", {0, -2100, 600, 713}, 0, 0, true},
      {"move back inside", {0, -2100, 600, 731}, 0, 0, false},
      {"both axes", {-400, -2000, 1000, 780}, 31, 17, true},
  };
  // The gaps between frames, repeated: back to back, one frame time, three
  // of them, and an irregular pace.
  const std::vector<uint32_t> paces[] = {{1}, {16}, {48}, {16, 3, 41, 16, 9, 70, 16, 27}};
  for (const Start &st : starts) {
    BoundingBox rest[4];
    std::vector<std::pair<uint32_t, BoundingBox>> path[4];
    for (int p = 0; p < 4; p++) {
      SCOPED_TRACE(std::string(st.name) + ", pace " + std::to_string(p));
      view.page = st.page;
      clock.now = 1000;
      if (st.release) {
        Simple_InertialScrolling_pan(s, 0, 0, 1000, 0x10003);
        Simple_InertialScrolling_pan(s, st.dx, st.dy, 1010, 0x10004);
        Simple_InertialScrolling_pan(s, 0, 0, 1012, 0x10005);
      } else {
        Simple_InertialScrolling_scrollToInsideBounds(s);
      }
      ASSERT_TRUE(Simple_InertialScrolling_moving(s));
      for (size_t i = 0; Simple_InertialScrolling_moving(s) && i < 20000; i++) {
        clock.now += paces[p][i % paces[p].size()];
        Simple_InertialScrolling_frame(s);
        path[p].push_back({clock.now, view.page});
      }
      ASSERT_FALSE(Simple_InertialScrolling_moving(s));
      rest[p] = view.page;
      EXPECT_EQ(rest[p].y0, rest[0].y0);
      EXPECT_EQ(rest[p].x0, rest[0].x0);
      // Where two paces draw a frame at the same moment of the glide, they
      // show the same place (the last frame may end the glide early).
      for (size_t i = 0, j = 0; i + 1 < path[p].size(); i++) {
        while (j + 1 < path[0].size() && path[0][j].first < path[p][i].first) j++;
        if (j + 1 < path[0].size() && path[0][j].first == path[p][i].first) {
          EXPECT_EQ(path[p][i].second.y0, path[0][j].second.y0) << "at " << path[p][i].first;
          EXPECT_EQ(path[p][i].second.x0, path[0][j].second.x0) << "at " << path[p][i].first;
        }
      }
    }
    // The rest is within the bounds (give or take the four pixels of an edge).
    EXPECT_GE(rest[0].y1, 796) << st.name;
    EXPECT_LE(rest[0].y0, 4) << st.name;
  }
}

// The frames of a glide run as often as they can: one that comes before
// the glide's next step and moves nothing reads no bounds, while the
// steps read them as before (the glide still springs back to the edge).
TEST_F(Inertia, AFrameThatMovesNothingReadsNoBounds) {
  view.page = {0, -2100, 600, 700}; // a 100 px gap below the page
  Simple_InertialScrolling_pan(s, 0, 0, 1000, 0x10003);
  Simple_InertialScrolling_pan(s, 0, 0, 1010, 0x10005);
  ASSERT_TRUE(Simple_InertialScrolling_moving(s));
  clock.now += 16;
  Simple_InertialScrolling_frame(s); // a step: bounds read
  int reads = view.limitReads;
  EXPECT_GT(reads, 0);
  for (int i = 0; i < 50; i++) Simple_InertialScrolling_frame(s); // no time passes
  EXPECT_EQ(view.limitReads, reads);
  EXPECT_TRUE(Simple_InertialScrolling_moving(s));
  settle();
  EXPECT_GT(view.limitReads, reads);
  EXPECT_GE(view.page.y1, 796);
  EXPECT_LE(view.page.y1, 800);
}

// A page smaller than the view is put at its centre, the middle of its ends
// against the middle of the view's: one already there (its ends both odd,
// as a fitted sheet's often are) is not moved, so a refit that centred it is
// not undone by a pixel, and a page once placed is not moved again.
TEST_F(Inertia, APageSmallerThanTheViewIsCentredAndOneAlreadyCentredStays) {
  struct Case {
    BoundingBox page, placed;
  } cases[] = {
      {{101, 173, 499, 627}, {101, 173, 499, 627}}, // centred, odd ends
      {{110, 176, 510, 630}, {100, 173, 500, 627}}, // off by 10 and 3
      {{100, 174, 500, 627}, {100, 173, 500, 626}}, // an odd height: within half a pixel
      {{-41, -9, 41, 9}, {259, 391, 341, 409}},     // from across the origin
  };
  for (const Case &c : cases) {
    view.page = c.page;
    view.pans.clear();
    Simple_InertialScrolling_repositionForBounds(s, 0);
    EXPECT_EQ(view.page.x0, c.placed.x0) << c.page.x0 << " " << c.page.y0;
    EXPECT_EQ(view.page.y0, c.placed.y0) << c.page.x0 << " " << c.page.y0;
    EXPECT_EQ(view.page.x1, c.placed.x1) << c.page.x0 << " " << c.page.y0;
    EXPECT_EQ(view.page.y1, c.placed.y1) << c.page.x0 << " " << c.page.y0;
    if (c.page.x0 == c.placed.x0 && c.page.y0 == c.placed.y0) EXPECT_TRUE(view.pans.empty());
    view.pans.clear();
    Simple_InertialScrolling_repositionForBounds(s, 0);
    EXPECT_TRUE(view.pans.empty()) << c.page.x0 << " " << c.page.y0;
  }
}

// Before anything is laid out the content box is empty: repositions leave
// the view where it is (each would move it by the bounds' centre again),
// and the content to come is placed once at the top of bounds that start
// below a bar.
TEST_F(Inertia, AnEmptyContentBoxIsLeftInPlaceAndTheContentToComePlacedAtTheTop) {
  view.page = {0, 0, 0, 0};
  view.limits = {0, 56, 600, 800};
  for (int i = 0; i < 3; i++) Simple_InertialScrolling_repositionForBounds(s, i == 2);
  for (const Pan &p : view.pans) EXPECT_TRUE(p.dx == 0 && p.dy == 0) << p.dx << " " << p.dy;
  view.pans.clear();
  Simple_InertialScrolling_placeComingContent(s);
  int dx = 0, dy = 0;
  for (const Pan &p : view.pans) dx += p.dx, dy += p.dy;
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 56); // display y down: the view moves down by the bar
  view.pans.clear();
  view.page = {0, 56, 600, 2000};
  Simple_InertialScrolling_placeComingContent(s);
  EXPECT_TRUE(view.pans.empty());
}

// A frame posted to the display side that runs after the feature is gone
// finds the slot empty and touches nothing.
TEST_F(Inertia, AFramePostedBeforeDestroyRunsNothing) {
  Simple_InertialScrolling_pan(s, 0, 0, 1000, 0x10003);
  Simple_InertialScrolling_pan(s, 0, -100, 1010, 0x10004);
  Simple_InertialScrolling_pan(s, 0, 0, 1012, 0x10005);
  ASSERT_EQ(clock.posted, 1);
  Simple_InertialScrolling_destroy(&lib);
  EXPECT_EQ(lib.features->slot[FeatureAccess_Inertial], nullptr);
  BoundingBox before = view.page;
  Simple_InertialScrolling_postedFrame(nullptr, &lib);
  EXPECT_EQ(view.page.y0, before.y0);
}

/* ---- continuous scrolling --------------------------------------------------------------------- */

TEST_F(Rig, ContinuousScrollingSwitchesOnOnceAndNotInTessalin) {
  DocViewItemManager *manager = dispman.itemManager;
  dispman.itemManager = nullptr; // no column without an embedder's item manager
  ContScroll_enableContinuousScrollingMode(&lib, 1);
  EXPECT_EQ(lib.features->slot[FeatureAccess_ContScroll], nullptr);
  dispman.itemManager = manager;
  ContScroll_enableContinuousScrollingMode(&lib, 1);
  void *table = lib.features->slot[FeatureAccess_ContScroll];
  ASSERT_NE(table, nullptr);
  ContScroll_Record *record = doc.contScroll;
  ASSERT_NE(record, nullptr);
  ContScroll_enableContinuousScrollingMode(&lib, 1);
  EXPECT_EQ(lib.features->slot[FeatureAccess_ContScroll], table);
  EXPECT_EQ(doc.contScroll, record);
  ContScroll_enableContinuousScrollingMode(&lib, 0);
  EXPECT_EQ(lib.features->slot[FeatureAccess_ContScroll], nullptr);
  EXPECT_EQ(doc.contScroll, nullptr);
  ASSERT_EQ(Quarel_Feature_flowMode(&lib), 1);
  load.flowMode = 0x10002;
  ContScroll_enableContinuousScrollingMode(&lib, 1);
  EXPECT_EQ(lib.features->slot[FeatureAccess_ContScroll], nullptr);
  load.flowMode = 0x10001;
  ContScroll_enableContinuousScrollingMode(&lib, 1);
  EXPECT_NE(lib.features->slot[FeatureAccess_ContScroll], nullptr);
}

TEST_F(Rig, ContinuousColumnClampsHorizontalPans) {
  ContScroll_enableContinuousScrollingMode(&lib, 1);
  ASSERT_NE(doc.contScroll, nullptr);
  focus = {0, 0, 600, 800};
  struct {
    int width;
    BoundingBox clip; // display space
    int dx, expect;
  } rows[] = {
      // 800 px wide: a rightward pan stops with the column's left edge at the focus's left edge.
      {800, {-150, 0, 650, 800}, 400, 150},
      // 400 px wide: it stops with the column's right edge at the focus's right edge.
      {400, {100, 0, 500, 800}, 400, 100},
      {400, {100, 0, 500, 800}, 50, 50},
  };
  for (const auto &r : rows) {
    doc.contScroll->zoomedPageWidth = r.width;
    clipContent = r.clip;
    int dx = r.dx, dy = 0;
    ContScroll_clipPan(&doc, &dx, &dy);
    EXPECT_EQ(dx, r.expect) << r.width;
  }
}

// Paging into placeholder pages held the screen; for a document whose load
// has ended the next page change releases the hold.
TEST_F(Rig, ThePlaceholderHoldGoesWithTheNextPageChangeAfterLoadEnd) {
  ContScroll_enableContinuousScrollingMode(&lib, 1);
  ASSERT_NE(doc.contScroll, nullptr);
  doc.contScroll->updatesBlocked = 1;
  doc.currentPage = 2;
  intptr_t record[3] = {3, 2, 10};
  Handler_call(&lib, Handler_BeforePage, record);
  EXPECT_EQ(doc.contScroll->updatesBlocked, 0);
}

/* ---- flow mode --------------------------------------------------------------------------------- */

TEST_F(Rig, FlowModeWidthTextSizeAndAnEarlyResult) {
  ASSERT_EQ(Quarel_Feature_flowMode(&lib), 1);
  screen.resolution = 150;
  lib.zoomStep = 0x20000;
  EXPECT_EQ(AppSimple_flowReflowWidth(&lib, 0), 0x20000); // 4 inches kept at zoom 2
  lib.zoomStep = 0x10000;
  EXPECT_EQ(AppSimple_flowReflowWidth(&lib, 0), 0x40000);

  EXPECT_EQ(FlowMode_setTextSize(&doc, 0), 0);
  EXPECT_EQ(view.fontSize, 3216);
  EXPECT_EQ(FlowMode_setTextSize(&doc, 0xFFFFFFFFu), 0);
  EXPECT_EQ(view.fontSize, 2139216);

  auto *f = (FlowMode_Feature *)lib.features->slot[FeatureAccess_FlowMode];
  f->pending = 1;
  f->target = 0x10001;
  FlowMode_result(&doc, 1); // the view is not in the target mode yet
  EXPECT_EQ(f->pending, 1);
  load.flowMode = 0x10001;
  FlowMode_result(&doc, 1);
  EXPECT_EQ(f->pending, 0);
}

/* ---- thumbnails ------------------------------------------------------------------------------- */

TEST(ViewThumbnails, ScaledIntoAFixedSizeOnTheFill) {
  Wasp_Bitmap *b = nullptr;
  ASSERT_EQ(Wasp_Bitmap_create(&b, 100, 50, Pixel_Format_b5g6r5, 96), 0);
  memset(b->pixels, 0xFF, (size_t)b->stride * b->height); // white
  ASSERT_EQ(AppSimple_scaleThumbnail(nullptr, 60, 60, &b), 0);
  EXPECT_EQ(b->width, 60);
  EXPECT_EQ(b->height, 60);
  auto px = [&](int x, int y) { return *(uint16_t *)Wasp_Bitmap_pixelAt(b, x, y); };

  EXPECT_EQ(px(30, 0), 0);       // fill (black) above
  EXPECT_EQ(px(30, 14), 0);
  EXPECT_EQ(px(30, 15), 0xFFFF); // the picture: 60 × 30, centred
  EXPECT_EQ(px(30, 44), 0xFFFF);
  EXPECT_EQ(px(0, 30), 0xFFFF); // the full width
  EXPECT_EQ(px(30, 45), 0);      // fill below
  // Below one pixel: the source stays and the result is 0x5C00.
  Wasp_Bitmap *before = b;
  EXPECT_EQ(AppSimple_scaleThumbnail(nullptr, 1, 0, &b), Error_SimpleLib);
  EXPECT_EQ(b, before);
  Wasp_Bitmap *wide = nullptr;
  ASSERT_EQ(Wasp_Bitmap_create(&wide, 1000, 1, Pixel_Format_b5g6r5, 96), 0);
  EXPECT_EQ(AppSimple_scaleThumbnail(nullptr, 10, 10, &wide), Error_SimpleLib);
  Wasp_Bitmap_destroy(wide);
  Wasp_Bitmap_destroy(b);
}

/* ---- preferences ------------------------------------------------------------------------------- */

TEST(ViewPrefs, SubsampleThresholdByTypeAndHeap) {
  struct {
    uint32_t type, raw;
    int threshold;
  } rows[] = {{16, 3584u * 1024, 904}, {17, 4096u * 1024, 1024}, {16, 2048u * 1024, -1}, {16, 0, 640},
              {25, 3584u * 1024, 640}, {18, 0, 640},            {39, 3584u * 1024, -1}};
  for (const auto &r : rows) EXPECT_EQ(AppSimple_subsampleThreshold(r.type, r.raw), r.threshold) << r.type << " " << r.raw;
}

TEST(ViewKeys, IterationsAreHeldToSixteen) {
  const int32_t in[] = {-5, 0, 1, 3, 16, 17, 1000000};
  const int out[] = {1, 1, 1, 3, 16, 16, 16};
  for (size_t i = 0; i < sizeof in / sizeof in[0]; i++) EXPECT_EQ(AppSimple_clampIterations(in[i]), out[i]) << in[i];
}

TEST_F(Rig, PageEditsNeedADocumentAndOneBasedNumbers) {
  EXPECT_EQ(AppSimple_addPage(&lib, 0), 19);
  EXPECT_EQ(AppSimple_deletePage(&lib, 1), 19);
  doc.doc = (Edr *)&view; // not read for the argument checks
  EXPECT_EQ(AppSimple_deletePage(&lib, 0), Error_BadArgument);
  EXPECT_EQ(AppSimple_duplicatePage(&lib, 1, 0), Error_BadArgument);
  EXPECT_EQ(AppSimple_movePage(&lib, 0, 2), Error_BadArgument);
}

} // namespace
