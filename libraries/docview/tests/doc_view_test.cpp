// The display facade and the document view over a test host screen: the
// facade's set-up, curtain, colours, rotation and finders; the view's
// pan limits, zoom steps, point conversions, pans and close/reopen.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "libraries/display/display_slot.h"
#include "libraries/docview/tests/support/bitmap_png.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/edr/loading/edr_services.h"
#include "libraries/rasteriser/path.h"
#include "libraries/edr/events/edr_display.h"
#include "libraries/docview/visual_update.h"
#include "libraries/core/screen_db.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/docview/common_dispman.h"
#include "libraries/docview/doc_view.h"
#include "libraries/docview/edr_flow_client.h"
#include "libraries/docview/edr_pz_client.h"
#include "libraries/docview/edr_ruler.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/display/context.h"
#include "libraries/display/creche_layer.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/static_object.h"
#include "libraries/layout/tests/support/flow_doc.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/event/locking.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/render/renderer.h"
#include "libraries/display/default_layer.h"
#include "libraries/display/creche_layer.h"
#include "libraries/display/simple_clients.h"
#include "libraries/docview/edr_display_client.h"
#include "libraries/docview/docview_item.h"
#include "libraries/display/animatee.h"
#include "libraries/docview/tests/support/visual_doc.h"
#include "libraries/excel/compact_table.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// A host screen of b5g6r5 pixels, top row first; it notes the rectangles
// it is asked to show.
struct TestScreen {
  int width, height;
  std::vector<uint16_t> pixels;
  void *base = nullptr;
  Kelda_Screen *screen = nullptr;
  std::vector<std::vector<int32_t>> shown;

  static int control(Kelda_Screen *s, void *provider, int op, void *arg) {
    TestScreen *t = (TestScreen *)provider;
    if (op == Kelda_Screen_Lock) t->base = t->pixels.data();
    if (op == Kelda_Screen_Show && arg != nullptr) {
      auto *list = (Kelda_Screen_AreaList *)arg;
      t->shown.push_back({list->rectangles[0], list->rectangles[1], list->rectangles[2],
                          list->rectangles[3]});
    }
    (void)s;
    return 0;
  }
  void open(Kelda_Context *ctx, int w, int h, int dpi) {
    width = w;
    height = h;
    pixels.assign((size_t)w * h, 0x1234);
    ASSERT_EQ(Kelda_Screen_initialise(ctx, &screen), 0);
    screen->flags |= Kelda_Screen_Flag_Indirect;
    screen->width = w;
    screen->height = h;
    screen->resolution = dpi;
    screen->base = &base;
    screen->control = control;
    screen->provider = this;
  }
  void close() { Kelda_Screen_finalise(screen); }
  // Written for a person to look at when KELDA_VIEW_PNG names a folder.
  void png(const char *name) const {
    writeRgbViewPng(name, width, height, [this](int x, int y) { return rgb(x, y); });
  }
  uint32_t rgb(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0x123456;
    uint16_t v = pixels[(size_t)y * width + x];
    return (uint32_t)((v >> 11) << 3) << 16 | (uint32_t)(((v >> 5) & 63) << 2) << 8 |
           (uint32_t)((v & 31) << 3);
  }
};

// Laid out: nothing has changed since (the document manager's mark).
int laidOut(Edr *, Edr_Obj obj, int *, int *, void *) {
  obj->flags &= ~(uint32_t)Edr_Flag_Changed;
  return 0;
}

bool near(uint32_t a, uint32_t b, int tolerance = 8) {
  for (int s = 0; s < 24; s += 8) {
    int d = (int)((a >> s) & 255) - (int)((b >> s) & 255);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

class DocView : public FlowTest {
protected:
  static inline std::vector<int> kinds;
  static inline Pal_Thread_Semaphore finished;
  static void onInfo(Kelda_Context *, Event *e, void *, int *) {
    auto *p = (Edr_InfoEvent *)e->payload;
    kinds.push_back(p->kind);
    if (p->kind == 6) Pal_Thread_semaphoreSignal(&finished);
  }
  void SetUp() override {
    FlowTest::SetUp();
    kinds.clear();
    if (ctx->properties == nullptr)
      ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"docview-tests");
    run([this] {
      ASSERT_EQ(Pal_Properties_initialiseCbHandlers(ctx), 0);
      ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &finished, 0, 1000), 0);
      ASSERT_EQ(Event_initialiseWithOptions(ctx, &ctx->events, 0), 0);
      ASSERT_EQ(Event_registerHandler(ctx, ctx->events, Event_Type_Information, onInfo, nullptr), 0);
      ASSERT_EQ(Wasp_initialise(ctx), 0);
      ASSERT_EQ(Renderer_initialiseCore(ctx), 0);
    });
  }
  void TearDown() override {
    run([this] {
      Event_deregisterHandler(ctx->events, Event_Type_Information, onInfo, nullptr);
      Edr_Renderer_finalise(ctx);
      Wasp_finalise(ctx);
      Pal_Thread_semaphoreDestroy(&finished);
      Pal_Properties_finaliseCbHandlers(ctx);
    });
    FlowTest::TearDown();
  }

  // One page of 4 × 3 inches: a red band on top, a blue square below.
  void build(FlowDoc &b) {
    Edr_Obj s = b.section("width:4in; height:3in; font-size:12pt; font-family:'Liberation Serif'");
    b.para(s, "height:0.5in; background-color:#ff0000", "A red band");
    b.block(s, "margin-left:1in; width:1in; height:1in; background-color:#0000ff");
  }
};

const int W = 320, H = 240, Dpi = 96;

// Creation: covered until visible; the colour's packing; the redraw mode;
// rotation; destroy of null.
TEST_F(DocView, FacadeStartsCoveredAndPaintsItsColour) {
  run([&] {
    struct Case {
      uint32_t redrawMode;
      int want;
    } modes[] = {{0x10001, 2}, {0x10002, 2}, {0x10003, 1}, {0x10004, 1}, {0x10005, 0}, {7, 0}};
    for (const Case &m : modes) {
      Pal_Properties_setInt(ctx, ctx->properties, "RendererRedrawMode", m.redrawMode, 0);
      TestScreen ts;
      ts.open(ctx, W, H, Dpi);
      CommonDispman *f = nullptr;
      ASSERT_EQ(CommonDispman_Unidisp_create(ctx, nullptr, ts.screen, 0xFF000080u, &f), 0);
      EXPECT_EQ(f->redrawMode, m.want) << std::hex << m.redrawMode;
      EXPECT_EQ(f->colour, 0xFF0000FFu); // red in the low byte
      EXPECT_EQ(f->kind, 1);
      EXPECT_EQ(f->W, W);
      EXPECT_EQ(f->H, H);
      EXPECT_EQ(f->ops.getVisible(f), 0);
      EXPECT_EQ(f->ops.getDisplay(f), f->display);
      f->ops.destroy(f);
      ts.close();
    }
    Pal_Properties_setInt(ctx, ctx->properties, "RendererRedrawMode", 0x10001, 0);

    TestScreen ts;
    ts.open(ctx, W, H, Dpi);
    CommonDispman *f = nullptr;
    ASSERT_EQ(CommonDispman_Unidisp_create(ctx, nullptr, ts.screen, 0x808080ffu, &f), 0);
    EXPECT_EQ(f->colour, 0xff808080u);
    CommonDispman_Unidisp_destroy(f);
    f = nullptr;
    // Pure red; the curtain (same colour) covers, then the background shows.
    ASSERT_EQ(CommonDispman_Unidisp_create(ctx, nullptr, ts.screen, 0xFF0000FFu, &f), 0);
    f->ops.fullUpdate(f);
    EXPECT_TRUE(near(ts.rgb(10, 10), 0xFF0000));
    size_t before = ts.shown.size();
    EXPECT_EQ(f->ops.setVisible(f, 1), 0);
    EXPECT_EQ(f->visible, 1);
    EXPECT_EQ(f->ops.setVisible(f, 1), 0); // the second time changes nothing
    f->ops.fullUpdate(f);
    EXPECT_GT(ts.shown.size(), before);
    EXPECT_TRUE(near(ts.rgb(W - 1, H - 1), 0xFF0000));
    // The whole screen was shown: y up from the bottom edge.
    EXPECT_EQ(ts.shown.back(), (std::vector<int32_t>{0, 0, W, H}));

    // Rotation: W and H swap for 1 and 3; 5 acts as 0.
    struct Turn {
      int r, w, h, displayRotation;
    } turns[] = {{3, H, W, 1}, {5, W, H, 0}, {1, H, W, -1}, {2, W, H, 2}, {0, W, H, 0}};
    for (const Turn &t : turns) {
      f->ops.setDrawRotation(f, t.r);
      EXPECT_EQ(f->W, t.w) << t.r;
      EXPECT_EQ(f->H, t.h) << t.r;
      EXPECT_EQ(UnidispManager_getRotation(f->manager), t.displayRotation) << t.r;
      BoundingBox b;
      f->ops.getFocusRectangle(f, &b);
      EXPECT_EQ(b.x1, t.w);
      EXPECT_EQ(b.y1, t.h);
    }
    UnidispClient *m = nullptr;
    Locking_Base *lock = nullptr;
    int shared = -1;
    f->ops.getUnidispManager(f, &m, &lock, &shared);
    EXPECT_EQ(m, f->manager);
    EXPECT_EQ(lock, f->lock);
    EXPECT_EQ(shared, 0);
    EXPECT_EQ(f->ops.opaqueCacheGetMode(f), 1);
    EXPECT_EQ(f->ops.opaqueCacheEnabled(f), 0);
    float wi = 0, hi = 0;
    f->ops.getMinPageSizeInInches(f, 0, &wi, &hi);
    EXPECT_FLOAT_EQ(wi, (float)W / Dpi);
    EXPECT_FLOAT_EQ(hi, (float)H / Dpi);
    f->ops.destroy(f);
    CommonDispman_Unidisp_destroy(nullptr);

    // A screen without a resolution is refused.
    ts.screen->resolution = 0;
    EXPECT_EQ(CommonDispman_Unidisp_create(ctx, nullptr, ts.screen, 0, &f), 8);
    EXPECT_EQ(f, nullptr);
    ts.close();
  });
}

// Showing a frame again draws only what is pending: the rest of the screen
// is shown as it stands (here a marker the facade never painted), where a
// full update paints the whole screen anew.
TEST_F(DocView, ShowingAFrameDrawsOnlyWhatIsPending) {
  run([&] {
    TestScreen ts;
    ts.open(ctx, W, H, Dpi);
    CommonDispman *f = nullptr;
    ASSERT_EQ(CommonDispman_Unidisp_create(ctx, nullptr, ts.screen, 0xFF0000FFu, &f), 0);
    ASSERT_EQ(f->ops.setVisible(f, 1), 0);
    f->ops.fullUpdate(f);
    ASSERT_TRUE(near(ts.rgb(10, 10), 0xFF0000));
    std::fill(ts.pixels.begin(), ts.pixels.end(), 0x001F); // blue, not the facade's red
    size_t before = ts.shown.size();
    EXPECT_EQ(CommonDispman_Unidisp_showFrame(f), 0);
    EXPECT_TRUE(near(ts.rgb(10, 10), 0x0000FF));
    EXPECT_TRUE(near(ts.rgb(W - 1, H - 1), 0x0000FF));
    ASSERT_GT(ts.shown.size(), before);
    EXPECT_EQ(ts.shown.back(), (std::vector<int32_t>{0, 0, W, H}));
    // A pending area (the left half, y down) is drawn; the right half stays.
    BoundingBox left = {0, 0, W / 2, H};
    UnidispManager_updateDisplayArea(f->manager, &left);
    EXPECT_EQ(CommonDispman_Unidisp_showFrame(f), 0);
    EXPECT_TRUE(near(ts.rgb(10, 10), 0xFF0000));
    EXPECT_TRUE(near(ts.rgb(W - 10, 10), 0x0000FF));
    EXPECT_EQ(ts.shown.back(), (std::vector<int32_t>{0, 0, W, H}));
    f->ops.fullUpdate(f);
    EXPECT_TRUE(near(ts.rgb(W - 10, 10), 0xFF0000));
    f->ops.destroy(f);
    ts.close();
  });
}

// The client buffer is reserved only outside redraw mode 1; a new screen
// takes over the display with its own size; the item-manager slots do
// nothing in the own configuration.
TEST_F(DocView, FacadeBufferScreenChangeAndOwnConfigurationSlots) {
  run([&] {
    TestScreen ts, other;
    ts.open(ctx, W, H, Dpi);
    other.open(ctx, 200, 100, 72);
    CommonDispman *f = nullptr;
    Pal_Properties_setInt(ctx, ctx->properties, "RendererRedrawMode", 0x10003, 0);
    ASSERT_EQ(CommonDispman_Unidisp_create(ctx, nullptr, ts.screen, 0x00FF00FFu, &f), 0);
    EXPECT_EQ(Display_slot(ctx)->display->bufferSize, 0u);
    f->ops.destroy(f);
    Pal_Properties_setInt(ctx, ctx->properties, "RendererRedrawMode", 0x10001, 0);
    ASSERT_EQ(CommonDispman_Unidisp_create(ctx, nullptr, ts.screen, 0x00FF00FFu, &f), 0);
    EXPECT_EQ(Display_slot(ctx)->display->bufferSize, 71680u);
    BoundingBox clip = {1, 2, 3, 4};
    f->ops.getClipContentBox(f, &clip);
    f->ops.getPageAtPosition(f, 1, 2, 3, 4, 5);
    EXPECT_EQ(clip.x0, 1); // untouched
    f->ops.setVisible(f, 1);
    ASSERT_EQ(f->ops.changeScreen(f, other.screen), 0);
    EXPECT_EQ(f->W, 200);
    EXPECT_EQ(f->H, 100);
    EXPECT_EQ(f->resolution, 72);
    BoundingBox focus;
    f->ops.getFocusRectangle(f, &focus);
    EXPECT_EQ(focus.x1, 200);
    f->ops.fullUpdate(f);
    EXPECT_TRUE(near(other.rgb(199, 99), 0x00FF00));
    EXPECT_EQ(other.shown.back(), (std::vector<int32_t>{0, 0, 200, 100}));
    f->ops.destroy(f);
    ts.close();
    other.close();
  });
}

// The stereo refresh repaints only when a setting changed.
TEST_F(DocView, StereoRefreshRedrawsOnlyOnChange) {
  run([&] {
    TestScreen ts;
    ts.open(ctx, W, H, Dpi);
    CommonDispman *f = nullptr;
    ASSERT_EQ(CommonDispman_Unidisp_create(ctx, nullptr, ts.screen, 0x00FF00FFu, &f), 0);
    f->ops.setVisible(f, 1);
    f->ops.fullUpdate(f);
    size_t before = ts.shown.size();
    Locking_Base_lock(f->lock);
    CommonDispman_Unidisp_stereoRefresh(f);
    Locking_Base_unlock(f->lock);
    EXPECT_EQ(ts.shown.size(), before);
    Pal_Properties_setInt(ctx, ctx->properties, "Quarel_stereoDepth", 9, 0);
    Pal_Properties_setInt(ctx, ctx->properties, "Quarel_enableStereo", 1, 0);
    Locking_Base_lock(f->lock);
    CommonDispman_Unidisp_stereoRefresh(f);
    UnidispManager_doPendingUpdates(f->manager);
    UnidispManager_commitUpdates(f->manager);
    Locking_Base_unlock(f->lock);
    EXPECT_GT(ts.shown.size(), before);
    f->ops.destroy(f);
    Pal_Properties_setInt(ctx, ctx->properties, "Quarel_stereoDepth", 0, 0);
    Pal_Properties_setInt(ctx, ctx->properties, "Quarel_enableStereo", 0, 0);
    ts.close();
  });
}

// The view over a laid-out page: finders, conversions, pans, zooms and
// limits, each checked against the page's own blocks.
TEST_F(DocView, ViewFindsConvertsPansAndZooms) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    build(b);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    Edr_traverse(doc, laidOut, nullptr, nullptr, 0, root);
    TestScreen ts;
    ts.open(ctx, 640, 480, Dpi);
    // Full-quality drawing, straight to the screen.
    Pal_Properties_setInt(ctx, ctx->properties, "RendererRedrawMode", 0x10003, 0);
    CommonDispman *f = nullptr;
    ASSERT_EQ(CommonDispman_Unidisp_create(ctx, nullptr, ts.screen, 0x808080FFu, &f), 0);
    UnidispDocView *v = nullptr;
    ASSERT_EQ(f->ops.createDocView(f, doc, &v), 0);
    f->ops.setVisible(f, 1);
    f->ops.fullUpdate(f);
    // The page sits at the top-left corner; the blue square is 1 inch in
    // and 0.5 inch down.
    BoundingBox page;
    v->ops.getPageBoundingBox(v, &page);
    EXPECT_EQ(page.x0, 0);
    EXPECT_EQ(page.y0, 0);
    EXPECT_EQ(page.x1, 384);
    EXPECT_EQ(page.y1, 288);
    EXPECT_TRUE(near(ts.rgb(140, 90), 0x0000FF));
    EXPECT_TRUE(near(ts.rgb(20, 20), 0xFF0000));
    EXPECT_TRUE(near(ts.rgb(500, 400), 0x808080));

    // Document ↔ screen round trips within one pixel.
    for (int32_t zoom : {0x8000, 0x10000, 0x18000, 0x30000}) {
      v->ops.setZoom(v, zoom, 0, 0, 0, 0, 0);
      EXPECT_EQ(v->ops.getZoom(v), zoom);
      for (Point s : {Point{0, 0}, Point{100, 50}, Point{301, 203}}) {
        Point d, back;
        v->ops.convertPointScreenToDoc(v, doc, &s, &d);
        v->ops.convertPointDocToScreen(v, doc, &d, &back);
        EXPECT_LE(abs(back.x - s.x), 1) << zoom;
        EXPECT_LE(abs(back.y - s.y), 1) << zoom;
      }
    }
    v->ops.setZoom(v, 0x10000, 0, 0, 0, 0, 0);
    // The document's top-left corner is the screen's origin at scale 1;
    // one inch right and down in the document is 96 pixels right and up.
    Point origin;
    v->ops.getScreenOffset(v, &origin);
    Point one = {origin.x + 0x10000, origin.y - 0x10000}, s;
    v->ops.convertPointDocToScreen(v, doc, &one, &s);
    EXPECT_EQ(s.x, 96);
    EXPECT_EQ(s.y, 96);

    // The finders name the document and page under the blue square.
    Edr *found = nullptr;
    Point dp;
    EXPECT_EQ(f->ops.findDocAtScreenPoint(f, 140, 90, &found, &dp), 1);
    EXPECT_EQ(found, doc);
    EXPECT_EQ(f->ops.findDocAtScreenPoint(f, 600, 400, &found, &dp), 0);
    Edr_Object *obj = nullptr;
    Edr *objDoc = nullptr;
    EXPECT_EQ(f->ops.findObjectAtScreenPoint(f, &obj, &objDoc, &dp, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, 140, 90, 0),
              0);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(objDoc, doc);
    Edr_Obj_releaseHandle(doc, obj);
    obj = nullptr;
    // Nothing at the far corner, but flag 0x10 probes the view centre.
    EXPECT_EQ(f->ops.findObjectAtScreenPoint(f, &obj, &objDoc, &dp, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, 630, 470, 0),
              0);
    EXPECT_EQ(obj, nullptr);
    v->ops.pan(v, 320 - 144, 240 - 96, 0, 0, 0); // the square's centre to the view's
    f->ops.findObjectAtScreenPoint(f, &obj, &objDoc, &dp, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, 630, 470, 0x10);
    EXPECT_NE(obj, nullptr);
    if (obj != nullptr) Edr_Obj_releaseHandle(doc, obj);
    v->ops.pan(v, 144 - 320, 96 - 240, 0, 0, 0);

    // A pan by (dx, dy) moves the square by (dx, dy).
    v->ops.pan(v, 50, 30, 0, 0, 0);
    f->ops.fullUpdate(f);
    EXPECT_TRUE(near(ts.rgb(140 + 50, 90 + 30), 0x0000FF));
    EXPECT_TRUE(near(ts.rgb(96 + 50 + 2, 48 + 30 + 2), 0x0000FF));
    EXPECT_FALSE(near(ts.rgb(96 + 50 - 3, 48 + 30 + 2), 0x0000FF));
    v->ops.getPageBoundingBox(v, &page);
    EXPECT_EQ(page.x0, 50);
    EXPECT_EQ(page.y0, 30);

    // Zoom kinds 20 and 21 zoom nothing; a notified zoom sends 37 then 48.
    int32_t z = v->ops.getZoom(v);
    v->ops.setZoom(v, 0x20000, 0, 0, 20, 0, 1);
    v->ops.setZoom(v, 0x20000, 0, 0, 21, 0, 1);
    EXPECT_EQ(v->ops.getZoom(v), z);
    kinds.clear();
    v->ops.setZoom(v, 0x20000, 0, 0, 0, 0, 1);
    Event_waitQueueEmpty(ctx->events);
    std::vector<int> zoomKinds;
    for (int k : kinds)
      if (k == 37 || k == 48) zoomKinds.push_back(k);
    EXPECT_EQ(zoomKinds, (std::vector<int>{37, 48}));

    // Pan limits: an empty box clears them; close and reopen keep them.
    BoundingBox lim;
    BoundingBox flat = {0, 0, 10, 0};
    v->ops.setPanLimits(v, &flat);
    v->ops.getPanLimits(v, &lim);
    EXPECT_EQ(lim.x1, 640);
    EXPECT_EQ(lim.y1, 480);
    BoundingBox want = {10, 20, 600, 400};
    v->ops.setPanLimits(v, &want);
    v->ops.getPagePanLimits(v, &lim);
    EXPECT_TRUE(BoundingBox_eq(&lim, &want));
    v->ops.close(v);
    EXPECT_EQ(v->client, nullptr);
    EXPECT_EQ(v->ops.getZoom(v), 0x1000);
    v->ops.getPanLimits(v, &lim);
    EXPECT_EQ(lim.x1, 640); // no client: the whole view
    EXPECT_EQ(v->ops.reopen(v, doc), 0);
    v->ops.getPanLimits(v, &lim);
    EXPECT_TRUE(BoundingBox_eq(&lim, &want));
    // Flow mode 7 is sent as 2 and the view answers 0 or 1 as they are.
    EXPECT_EQ(v->ops.setFlowMode(v, 7, 0x30000), 0);
    EXPECT_EQ(UnidispDocView_setFlowMode(nullptr, 0, 0), 16);
    int32_t minZ, maxZ;
    v->ops.getZoomLimits(v, &minZ, &maxZ);
    EXPECT_EQ(minZ, 1);
    EXPECT_EQ(maxZ, 0x1000000);
    Edr *shown = nullptr;
    int32_t pg = -1, sec = -1;
    EXPECT_EQ(v->ops.getViewDocPageAndSection(v, &shown, &pg, &sec), 1);
    EXPECT_EQ(shown, doc);
    EXPECT_EQ(pg, 0);
    // Selection: nothing at the far corner (19), a group refused (0x616),
    // and no selection to report: an empty box as the empty sentinel.
    EXPECT_EQ(v->ops.getSelection(v, 630, 470, 630, 470, 0, 0, 0), 19);
    EXPECT_EQ(v->ops.setInsertionPoint(v, 630, 470), 19);
    EXPECT_EQ(v->ops.getSelection(v, 140, 90, 140, 90, 1, 1, 0), 0x616); // the square's group
    int sk = -1, ek = -1;
    Point p0, p1, p2;
    BoundingBox selBox;
    uint32_t selFlags = 1, caps = 1;
    EXPECT_EQ(v->ops.getSelectionLimits(v, &sk, &ek, &p0, &p1, &p2, &selBox, &selFlags, &caps), 0);
    EXPECT_EQ(sk, 0);
    EXPECT_EQ(ek, 0);
    EXPECT_EQ(selBox.x0, 0x7FFFFFFF);
    EXPECT_EQ(selBox.y0, 0x7FFFFFFF);
    EXPECT_EQ(selBox.x1, (int32_t)0x80000000);
    EXPECT_EQ(selBox.y1, (int32_t)0x80000000);
    EXPECT_EQ(v->ops.getSelectionLimits(v, &sk, &ek, nullptr, &p1, &p2, &selBox, &selFlags, &caps), 16);
    int pasted = -1;
    // The document as a snippet carries no selection: nothing is pasted.
    EXPECT_EQ(v->ops.pasteClip(v, doc, 0, 10, 10, &pasted), 0);
    EXPECT_EQ(pasted, 0);
    v->ops.destroy(v);
    f->ops.destroy(f);
    Pal_Properties_setInt(ctx, ctx->properties, "RendererRedrawMode", 0x10001, 0);
    ts.close();
    Event_waitQueueEmpty(ctx->events);
  });
}

// A ruler reports a state change only when its state changes: a page
// without a table (1), no page (0).
TEST_F(DocView, RulerReportsStateChangesOnly) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    build(b);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    Locking_Base *lock = nullptr;
    ASSERT_EQ(Locking_Thread_create(ctx, &lock), 0);
    static std::vector<int> states;
    states.clear();
    auto note = [](UnidispClient *, void *, int state) { states.push_back(state); };
    UnidispClient *ruler = nullptr;
    Locking_Base_lock(lock);
    ASSERT_EQ(UnidispClientEdrRuler_create(ctx, nullptr, &ruler, Locking_Base_getCallback(lock), 0,
                                           note, nullptr, 0xffc9c0b0, 0xff606040, 0xff404040, 0),
              0);
    auto *r = (IUnidispRuler *)UnidispClient_queryInterface(ruler, iidUnidispRuler);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(UnidispClient_isTransparent(ruler), 0);
    IUnidispRuler_setDocument(r, doc);
    IUnidispRuler_setPage(r, 0, 0); // the same page: no report
    IUnidispRuler_setPage(r, 0, 9); // no such page
    IUnidispRuler_setPage(r, 0, 8);
    IUnidispRuler_setDocument(r, nullptr);
    EXPECT_EQ(states, (std::vector<int>{1, 0}));
    EXPECT_EQ(UnidispClientEdrRuler_getState(ruler), 0);
    UnidispClient_destroy(ruler);
    // A translucent background makes a transparent ruler.
    ASSERT_EQ(UnidispClientEdrRuler_create(ctx, nullptr, &ruler, Locking_Base_getCallback(lock), 1,
                                           nullptr, nullptr, 0x80c9c0b0, 0xff606040, 0xff404040, 0),
              0);
    EXPECT_EQ(UnidispClient_isTransparent(ruler), 1);
    UnidispClient_destroy(ruler);
    Locking_Base_unlock(lock);
    Locking_Base_destroy(lock);
  });
}

// A ruler that followed a page before it was laid out takes it up when
// asked to catch up, and only then; once it has seen the page it stays.
TEST_F(DocView, RulerCatchesUpWithAPageLaidOutSinceItWasChosen) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    build(b);
    Locking_Base *lock = nullptr;
    ASSERT_EQ(Locking_Thread_create(ctx, &lock), 0);
    static std::vector<int> states;
    states.clear();
    auto note = [](UnidispClient *, void *, int state) { states.push_back(state); };
    UnidispClient *ruler = nullptr;
    Locking_Base_lock(lock);
    ASSERT_EQ(UnidispClientEdrRuler_create(ctx, nullptr, &ruler, Locking_Base_getCallback(lock), 0,
                                           note, nullptr, 0xffc9c0b0, 0xff606040, 0xff404040, 0),
              0);
    auto *r = (IUnidispRuler *)UnidispClient_queryInterface(ruler, iidUnidispRuler);
    ASSERT_NE(r, nullptr);
    IUnidispRuler_setDocument(r, doc);
    IUnidispRuler_catchUp(r); // nothing laid out yet
    EXPECT_EQ(UnidispClientEdrRuler_getState(ruler), 0);
    // Laid out with the lock held: the update the layout posts waits for it.
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    EXPECT_EQ(UnidispClientEdrRuler_getState(ruler), 0);
    IUnidispRuler_catchUp(r);
    IUnidispRuler_catchUp(r);
    EXPECT_EQ(UnidispClientEdrRuler_getState(ruler), 1);
    EXPECT_EQ(states, (std::vector<int>{1}));
    IUnidispRuler_setDocument(r, nullptr);
    UnidispClient_destroy(ruler);
    Locking_Base_unlock(lock);
    Locking_Base_destroy(lock);
  });
}

// Shown rulers take their strips from the pan limits and the margins, show
// the corner boxes while either is shown, and tick every inch.
TEST_F(DocView, RulersFrameTheView) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    build(b);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    TestScreen ts;
    ts.open(ctx, W, H, Dpi);
    Pal_Properties_setInt(ctx, ctx->properties, "RendererRedrawMode", 0x10003, 0);
    CommonDispman *f = nullptr;
    ASSERT_EQ(CommonDispman_Unidisp_create(ctx, nullptr, ts.screen, 0x808080FFu, &f), 0);
    UnidispDocView *v = nullptr;
    ASSERT_EQ(f->ops.createDocView(f, doc, &v), 0);
    f->ops.setVisible(f, 1);
    // A page without a table: the rulers know it, the view shows none.
    EXPECT_EQ(UnidispClientEdrRuler_getState(v->verticalRuler), 1);
    EXPECT_EQ(v->verticalShown + v->horizontalShown, 0);
    BoundingBox whole = {0, 0, W, H}, lim;
    v->ops.setPanLimits(v, &whole);
    v->ops.getPagePanLimits(v, &lim);
    EXPECT_TRUE(BoundingBox_eq(&lim, &whole));

    // Both rulers reported with tables: strips of 20 pixels at the top and
    // the left.
    Locking_Base_lock(f->lock);
    UnidispDocView_rulerStateChange(v->verticalRuler, v, 2);
    UnidispDocView_rulerStateChange(v->horizontalRuler, v, 2);
    Locking_Base_unlock(f->lock);
    v->ops.getPagePanLimits(v, &lim);
    BoundingBox framed = {20, 20, W, H};
    EXPECT_TRUE(BoundingBox_eq(&lim, &framed)) << lim.x0 << "," << lim.y0;
    int m[4] = {0, 0, 0, 0};
    v->ops.adjustMargins(v, 0, &m[0], &m[1], &m[2], &m[3]);
    EXPECT_EQ(m[0], 20);
    EXPECT_EQ(m[2], 20);
    v->ops.adjustMargins(v, 1, &m[0], &m[1], &m[2], &m[3]);
    EXPECT_EQ(m[2], 40);
    EXPECT_EQ(m[1], 20);
    f->ops.fullUpdate(f);
    ts.png("rulers");
    const uint32_t background = 0xb0c0c9, line = 0x406060;
    EXPECT_TRUE(near(ts.rgb(19, 5), line));      // the outer corner box
    EXPECT_TRUE(near(ts.rgb(5, 5), background)); // the inner one
    // The rulers' own pages have no table: ticks one inch apart.
    EXPECT_TRUE(near(ts.rgb(10, 20 + 96), line));
    EXPECT_TRUE(near(ts.rgb(10, 20 + 50), background));
    EXPECT_TRUE(near(ts.rgb(20 + 96, 10), line));
    EXPECT_TRUE(near(ts.rgb(20 + 50, 10), background));

    // Hiding one keeps the corners; hiding the last takes them away.
    Locking_Base_lock(f->lock);
    UnidispDocView_rulerStateChange(v->verticalRuler, v, 1);
    Locking_Base_unlock(f->lock);
    f->ops.fullUpdate(f);
    EXPECT_TRUE(near(ts.rgb(19, 5), line));
    EXPECT_FALSE(near(ts.rgb(10, 20 + 96), line));
    Locking_Base_lock(f->lock);
    UnidispDocView_rulerStateChange(v->horizontalRuler, v, 0);
    Locking_Base_unlock(f->lock);
    f->ops.fullUpdate(f);
    EXPECT_FALSE(near(ts.rgb(19, 5), line));
    v->ops.getPagePanLimits(v, &lim);
    EXPECT_TRUE(BoundingBox_eq(&lim, &whole));
    v->ops.destroy(v);
    f->ops.destroy(f);
    Pal_Properties_setInt(ctx, ctx->properties, "RendererRedrawMode", 0x10001, 0);
    ts.close();
    Event_waitQueueEmpty(ctx->events);
  });
}

// A page with a spreadsheet table: both rulers appear with the table's
// boundaries, letters over columns and numbers beside rows, none where a
// cell is too narrow.
TEST_F(DocView, RulersLabelTheTablesColumnsAndRows) {
  run([&] {
    VisualDoc d(ctx);
    Layout_Container *page = d.page(0, 0, 4, 3);
    Layout_Container *c = d.container(page, boxAt(0, 0, 4, 3));
    Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_CompactTable, 0);
    ASSERT_NE(o, nullptr);
    o->box = boxAt(0, 0, 3, 2);
    Layout_CompactTable_Rulers *rulers = Layout_CompactTable_Rulers_create(4, 5);
    ASSERT_NE(rulers, nullptr);
    // Columns 1, 0.5, 0.04 (under 6 pixels) and 1 inch; rows 0.25 inch but
    // the third, 0.05 inch (a box of 5 pixels).
    const double cols[4] = {1, 1.5, 1.54, 2.54}, rows[5] = {0.25, 0.5, 0.55, 0.8, 1.05};
    for (int i = 0; i < 4; i++) rulers->columnEnds[i] = in(cols[i]);
    for (int i = 0; i < 5; i++) rulers->rowEnds[i] = in(rows[i]);
    ((Layout_CompactTablePart *)Edr_Layout_StaticObject_part(o))->rulers = rulers;
    VisualDoc::append(c, o);
    d.commit();

    TestScreen ts;
    ts.open(ctx, W, H, Dpi);
    Pal_Properties_setInt(ctx, ctx->properties, "RendererRedrawMode", 0x10003, 0);
    CommonDispman *f = nullptr;
    ASSERT_EQ(CommonDispman_Unidisp_create(ctx, nullptr, ts.screen, 0x808080FFu, &f), 0);
    UnidispDocView *v = nullptr;
    ASSERT_EQ(f->ops.createDocView(f, d.doc, &v), 0);
    EXPECT_EQ(v->verticalShown, 1);
    EXPECT_EQ(v->horizontalShown, 1);
    f->ops.setVisible(f, 1);
    f->ops.fullUpdate(f);
    ts.png("table-rulers");
    const uint32_t line = 0x406060, text = 0x404040, background = 0xb0c0c9;
    // Boundaries where the document's columns and rows end.
    for (double x : cols) EXPECT_TRUE(near(ts.rgb((int)(x * 96), 10), line)) << x;
    for (double y : rows) EXPECT_TRUE(near(ts.rgb(10, (int)(y * 96)), line)) << y;
    auto inked = [&](int x0, int y0, int x1, int y1) {
      int count = 0;
      for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
          if (!near(ts.rgb(x, y), background, 40) && !near(ts.rgb(x, y), line)) count++;
      return count;
    };
    EXPECT_GT(inked(30, 2, 90, 18), 0);    // "A"
    EXPECT_GT(inked(100, 2, 140, 18), 0);  // "B"
    EXPECT_EQ(inked(145, 2, 148, 18), 0);  // the narrow column: no letter
    EXPECT_GT(inked(152, 2, 240, 18), 0);  // "D"
    EXPECT_GT(inked(2, 26, 18, 46), 0);    // "2"
    EXPECT_EQ(inked(2, 49, 18, 52), 0);    // the thin row: no number
    (void)text;

    // Turned a quarter, a half and three quarters, the rulers lie at the top
    // and the left of the turned display, where the page and the labels are
    // drawn, and look the same there: the picture near the corner, mapped
    // back, equals the upright one.
    const int reach = W < H ? W : H;
    std::vector<uint32_t> upright((size_t)reach * reach);
    for (int y = 0; y < reach; y++)
      for (int x = 0; x < reach; x++) upright[(size_t)y * reach + x] = ts.rgb(x, y);
    struct Turn {
      int r;
      int (*x)(int, int); // display point to screen pixel
      int (*y)(int, int);
    } turns[] = {{1, [](int, int y) { return W - 1 - y; }, [](int x, int) { return x; }},
                 {2, [](int x, int) { return W - 1 - x; }, [](int, int y) { return H - 1 - y; }},
                 {3, [](int, int y) { return y; }, [](int x, int) { return H - 1 - x; }}};
    // Every pixel that changed since before lies in a rectangle shown to the
    // host since shownFrom (rectangles y up from the bottom edge).
    auto allShown = [&](const std::vector<uint16_t> &before, size_t shownFrom) {
      int missed = 0, changed = 0;
      for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
          if (ts.pixels[(size_t)y * W + x] == before[(size_t)y * W + x]) continue;
          changed++;
          bool in = false;
          for (size_t i = shownFrom; i < ts.shown.size() && !in; i++) {
            const std::vector<int32_t> &r = ts.shown[i];
            in = x >= r[0] && x < r[2] && H - 1 - y >= r[1] && H - 1 - y < r[3];
          }
          missed += !in;
        }
      EXPECT_GT(changed, 0);
      return missed;
    };
    for (const Turn &t : turns) {
      // The turn alone repaints the whole display and shows it.
      std::vector<uint16_t> before = ts.pixels;
      size_t shownFrom = ts.shown.size();
      f->ops.setDrawRotation(f, t.r);
      EXPECT_EQ(allShown(before, shownFrom), 0) << "turn " << t.r;
      ts.png(("table-rulers-turn" + std::to_string(t.r)).c_str());
      auto at = [&](int x, int y) { return ts.rgb(t.x(x, y), t.y(x, y)); };
      // The rulers run the whole length of the turned edges; the corner
      // boxes sit in the turned display's top-left corner.
      const int tw = t.r == 2 ? W : H, th = t.r == 2 ? H : W;
      EXPECT_TRUE(near(at(10, th - 3), background)) << t.r;
      EXPECT_TRUE(near(at(tw - 3, 10), background)) << t.r;
      EXPECT_TRUE(near(at(19, 5), line)) << t.r;
      EXPECT_TRUE(near(at(5, 19), line)) << t.r;
      EXPECT_TRUE(near(at(5, 5), background)) << t.r;
      EXPECT_FALSE(near(at(25, 25), background)) << t.r; // the page
      // A change in one part of the turned display is shown where it was
      // drawn: hiding the row ruler and showing it again.
      for (int state : {1, 2}) {
        before = ts.pixels;
        shownFrom = ts.shown.size();
        Locking_Base_lock(f->lock);
        UnidispDocView_rulerStateChange(v->verticalRuler, v, state);
        Locking_Base_unlock(f->lock);
        UnidispManager_commitUpdates(f->manager);
        EXPECT_EQ(allShown(before, shownFrom), 0) << "turn " << t.r << " state " << state;
      }
      for (double x : cols)
        if (x * 96 < reach) {
          EXPECT_TRUE(near(at((int)(x * 96), 10), line)) << t.r << " " << x;
        }
      for (double y : rows)
        if (y * 96 < reach) {
          EXPECT_TRUE(near(at(10, (int)(y * 96)), line)) << t.r << " " << y;
        }
      // The strips pixel for pixel (the corner boxes aside), except inside
      // the labels' cells, where turned glyphs may land a few pixels apart:
      // there the same amount of ink.
      struct Cell { int x0, y0, x1, y1; } cells[] = {{21, 1, 95, 19},  {97, 1, 143, 19},
                                                    {149, 1, 239, 19}, {1, 25, 19, 47},
                                                    {1, 53, 19, 71},  {1, 77, 19, 95}};
      auto inCell = [&](int x, int y) {
        for (const Cell &c : cells)
          if (x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1) return true;
        return false;
      };
      int differ = 0;
      for (int y = 0; y < reach; y++)
        for (int x = 0; x < reach; x++) {
          if (inCell(x, y)) continue;
          if (!near(at(x, y), upright[(size_t)y * reach + x], 40)) differ++;
        }
      EXPECT_EQ(differ, 0) << "turn " << t.r;
      for (const Cell &c : cells) {
        int before = 0, after = 0;
        for (int y = c.y0; y < c.y1; y++)
          for (int x = c.x0; x < c.x1; x++) {
            uint32_t u = upright[(size_t)y * reach + x], v = at(x, y);
            before += !near(u, background, 40) && !near(u, line);
            after += !near(v, background, 40) && !near(v, line);
          }
        EXPECT_GT(before, 0);
        EXPECT_NEAR(after, before, 3) << "turn " << t.r << " cell " << c.x0 << "," << c.y0;
      }
    }
    f->ops.setDrawRotation(f, 0);
    v->ops.destroy(v);
    f->ops.destroy(f);
    Pal_Properties_setInt(ctx, ctx->properties, "RendererRedrawMode", 0x10001, 0);
    ts.close();
  });
}

// The flow client keeps its content client for modes 0 and 1, swaps in the
// pan-zoom client for mode 2 and back, and carries the outline colour,
// suspensions, opaque data and position over each swap; mode 2 needs the
// document's class bit 8.
TEST_F(DocView, FlowClientSwapsItsContentWithTheMode) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    build(b);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    TestScreen ts;
    ts.open(ctx, W, H, Dpi);
    CommonDispman *f = nullptr;
    ASSERT_EQ(CommonDispman_Unidisp_create(ctx, nullptr, ts.screen, 0x808080FFu, &f), 0);
    UnidispDocView *v = nullptr;
    ASSERT_EQ(f->ops.createDocView(f, doc, &v), 0);
    UnidispClient *flow = v->client;
    UnidispClient *first = UnidispClientEdrFlow_getContent(flow);
    ASSERT_NE(first, nullptr);
    v->ops.pan(v, 30, 40, 0, 0, 0);
    Locking_Base_lock(f->lock);
    auto *outline = (IUnidispOverlayOutline *)UnidispClient_queryInterface(flow, iidUnidispOverlayOutline);
    auto *deferred = (IUnidispDeferredUpdate *)UnidispClient_queryInterface(flow, iidUnidispDeferredUpdate);
    auto *opaque = (IUnidispOpaqueData *)UnidispClient_queryInterface(flow, iidUnidispOpaqueData);
    IUnidispOverlayOutline_setColour(outline, 0xff123456);
    IUnidispDeferredUpdate_suspend(deferred);
    IUnidispDeferredUpdate_suspend(deferred);
    IUnidispDeferredUpdate_resume(deferred);
    int word = 7;
    opaque->store(opaque->object, &word);
    Locking_Base_unlock(f->lock);

    // No effect record until a layer was added; the content (a document
    // client) takes none, so none appears.
    Locking_Base_lock(f->lock);
    EXPECT_EQ(UnidispClient_queryInterface(flow, iidUnidispEffect), nullptr);
    auto *prep = (IUnidispEffectPrep *)UnidispClient_queryInterface(flow, iidUnidispEffectPrep);
    ASSERT_NE(prep, nullptr);
    EXPECT_EQ(IUnidispEffectPrep_addEffectLayer(prep, 1), 0);
    EXPECT_EQ(UnidispClient_queryInterface(flow, iidUnidispEffect), nullptr);
    // Animation messages go to the content's animatee; the document client
    // has none, so they answer 0.
    auto *animatee = (Animatee *)UnidispClient_queryInterface(flow, iidUnidispAnimatee);
    ASSERT_NE(animatee, nullptr);
    EXPECT_EQ(animatee->refCount, 1);
    EXPECT_EQ(Animatee_sendMessage(animatee, 3, 1, 2), 0);
    Locking_Base_unlock(f->lock);

    // Without class bit 8, mode 2 changes nothing.
    v->ops.setFlowMode(v, 2, 0x30000);
    EXPECT_EQ(UnidispClientEdrFlow_getMode(flow), 0);
    EXPECT_EQ(UnidispClientEdrFlow_getContent(flow), first);
    ASSERT_EQ(Edr_Class_set(doc, Edr_Class_Reflowable | Edr_Class_ReflowableAlt), 0);
    v->ops.setFlowMode(v, 1, 0);
    EXPECT_EQ(UnidispClientEdrFlow_getMode(flow), 1);
    EXPECT_EQ(UnidispClientEdrFlow_getContent(flow), first); // 0 to 1 keeps it (never freed)
    int mode = -1;
    int32_t parameter = -1;
    v->ops.getFlowMode(v, &mode, &parameter);
    EXPECT_EQ(mode, 1);
    // The document engine keeps the mode and the flow-mode font size.
    int32_t engineMode = -1, engineParameter = -1;
    Cde_getFlowMode(ctx, &engineMode, &engineParameter);
    EXPECT_EQ(engineMode, 1);
    v->ops.setFontSize(v, 0x90000);
    EXPECT_EQ(v->ops.getFontSize(v), 0x90000);
    EXPECT_EQ(Cde_getFontSize(ctx), 0x90000);

    v->ops.setFlowMode(v, 2, 0x30000);
    UnidispClient *pz = UnidispClientEdrFlow_getContent(flow);
    ASSERT_NE(pz, nullptr);
    // A pan-zoom client (the document client answers hit-test exclusion,
    // it does not); the old block may be reused, so addresses tell nothing.
    Locking_Base_lock(f->lock);
    EXPECT_EQ(UnidispClient_queryInterface(pz, iidUnidispHitTestDisable), nullptr);
    Locking_Base_unlock(f->lock);
    EXPECT_EQ(UnidispClientEdrFlow_getMode(flow), 2);
    v->ops.getFlowMode(v, &mode, &parameter);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(parameter, 0x30000);
    Cde_getFlowMode(ctx, &engineMode, &engineParameter);
    EXPECT_EQ(engineMode, 2);
    EXPECT_EQ(engineParameter, 0x30000);
    BoundingBox e;
    Locking_Base_lock(f->lock);
    UnidispClient_getExtent(pz, &e);
    EXPECT_EQ(e.x0, 30); // shown where the document was
    EXPECT_EQ(e.y0, 40);
    EXPECT_EQ(UnidispClientEdrFlow_getSuspensions(flow), 1);
    EXPECT_EQ(opaque->retrieve(opaque->object), &word);
    auto *pzOpaque = (IUnidispOpaqueData *)UnidispClient_queryInterface(pz, iidUnidispOpaqueData);
    EXPECT_EQ(pzOpaque->retrieve(pzOpaque->object), &word);
    Locking_Base_unlock(f->lock);

    // The toggle goes back to mode 0 with a document display client.
    UnidispFlowEvent toggle = {UnidispFlow_ToggleMode, {0, 0, 0}};
    Locking_Base_lock(f->lock);
    EXPECT_EQ(UnidispClient_handleUIEvent(flow, &toggle), 1);
    Locking_Base_unlock(f->lock);
    EXPECT_EQ(UnidispClientEdrFlow_getMode(flow), 0);
    UnidispClient *back = UnidispClientEdrFlow_getContent(flow);
    ASSERT_NE(back, nullptr);
    Locking_Base_lock(f->lock);
    EXPECT_NE(UnidispClient_queryInterface(back, iidUnidispHitTestDisable), nullptr); // a document client
    auto *backOutline = (IUnidispOverlayOutline *)UnidispClient_queryInterface(back, iidUnidispOverlayOutline);
    (void)backOutline; // the document client draws no outline layer yet
    UnidispClient_getExtent(back, &e);
    EXPECT_EQ(e.x0, 30);
    EXPECT_EQ(e.y0, 40);
    EXPECT_EQ(UnidispClient_handleUIEvent(flow, &toggle), 1);
    Locking_Base_unlock(f->lock);
    EXPECT_EQ(UnidispClientEdrFlow_getMode(flow), 2);
    f->ops.setVisible(f, 1);
    f->ops.fullUpdate(f);
    v->ops.destroy(v);
    f->ops.destroy(f);
    ts.close();
    Event_waitQueueEmpty(ctx->events);
  });
}

// The pan-zoom client on its own: 240 × 320 when fresh, pans only
// vertically and only over a reflow view, and turns pointer positions into
// document points (code 36 adds the last position).
TEST_F(DocView, PanZoomClientPansVerticallyAndMapsPointers) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    build(b);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    TestScreen ts;
    ts.open(ctx, W, H, Dpi);
    CommonDispman *f = nullptr;
    ASSERT_EQ(CommonDispman_Unidisp_create(ctx, nullptr, ts.screen, 0x808080FFu, &f), 0);
    Locking_Base_lock(f->lock);
    UnidispClient *pz = nullptr;
    ASSERT_EQ(UnidispClientEdrPz_create(ctx, f->manager, doc, 0, Locking_Base_getCallback(f->lock), &pz), 0);
    BoundingBox e;
    UnidispClient_getExtent(pz, &e);
    EXPECT_EQ(e.x1 - e.x0, 240);
    EXPECT_EQ(e.y1 - e.y0, 320);
    int64_t w = 0, h = 0;
    IUnidispScaling_getRequiredSize((IUnidispScaling *)UnidispClient_queryInterface(pz, iidUnidispScaling), &w, &h);
    EXPECT_EQ(w, (int64_t)240 << 16);
    EXPECT_EQ(h, (int64_t)320 << 16);
    // This page was laid out without a reflow view: nothing moves.
    UnidispClient_Extent_pan(pz, 25, 0);
    UnidispClient_Extent_pan(pz, 0, -40);
    UnidispClient_getExtent(pz, &e);
    EXPECT_EQ(e.x0, 0);
    EXPECT_EQ(e.y0, 0);
    EXPECT_EQ(UnidispClientEdrPz_getScrollOffset(pz), 0);
    // Pointer events: (x, y) on the client is (x, y - 320) in document
    // rows; 36 is relative to the last position.
    int32_t down[5] = {32, 0, 96, 400, 0};
    UnidispClient_handleUIEvent(pz, down);
    int32_t lx = 0, ly = 0;
    UnidispClientEdrPz_getLastPointer(pz, &lx, &ly);
    EXPECT_EQ(lx, 96);
    EXPECT_EQ(ly, 80);
    int32_t rel[5] = {36, 0, 4, 330, 0};
    UnidispClient_handleUIEvent(pz, rel);
    UnidispClientEdrPz_getLastPointer(pz, &lx, &ly);
    EXPECT_EQ(lx, 100);
    EXPECT_EQ(ly, 90);
    auto *d = (IUnidispDocument *)UnidispClient_queryInterface(pz, iidUnidispDocument);
    EXPECT_EQ(IUnidispDocument_getDoc(d), doc);
    EXPECT_NE(IUnidispDocument_getReflowOn(d), 0);
    UnidispClient_destroy(pz);
    Locking_Base_unlock(f->lock);
    f->ops.destroy(f);
    ts.close();
    Event_waitQueueEmpty(ctx->events);
  });
}

// An embedder's item manager that notes what the views ask of it; its items
// show a document display client in the embedder's tree.
struct TestItems {
  Kelda_Context *ctx;
  UnidispClient *root;
  Locking_Callback *post;
  DocViewItemManager record;
  struct Item {
    DocViewItem record;
    UnidispClient *client;
  };
  std::vector<Item *> live;
  std::vector<std::string> calls;
  BoundingBox limits = {0, 0, 0, 0};
  UnidispClient *cell = nullptr; // where the items' clients live; the root when null

  static TestItems *of(void *o) { return (TestItems *)o; }
  static int createItem(void *o, Edr *doc, int, int, DocViewItem **slot) {
    TestItems *t = of(o);
    Item *i = new Item{};
    i->record.object = i;
    i->record.getUnidispClient = [](void *io) { return ((Item *)io)->client; };
    i->record.setPanLimits = [](void *, const BoundingBox *b) {
      current->limits = *b;
      current->calls.push_back("setPanLimits");
    };
    i->record.getPagePanLimits = [](void *, BoundingBox *b) { *b = BoundingBox{1, 2, 3, 4}; };
    i->record.changePage = [](void *, int s, int p, int) {
      current->calls.push_back("changePage " + std::to_string(s) + " " + std::to_string(p));
    };
    i->record.animatePan = [](void *, int dx, int dy, intptr_t, int kind) {
      current->calls.push_back("animatePan " + std::to_string(dx) + " " + std::to_string(dy) + " " +
                               std::to_string(kind));
    };
    i->record.hqSuspend = [](void *, int on) { current->calls.push_back("hqSuspend " + std::to_string(on)); };
    UnidispClient *home = t->cell != nullptr ? t->cell : t->root;
    int err = UnidispClientEdr_create(t->ctx, home, doc, 0, t->post, 1, 0, &i->client);
    if (err == 0) err = UnidispCommandTargetDefault_initialise(i->client, t->ctx);
    if (err != 0) {
      UnidispClient_destroy(i->client);
      delete i;
      return err;
    }
    t->live.push_back(i);
    t->calls.push_back("createItem");
    *slot = &i->record;
    return 0;
  }
  static void destroyItem(void *o, DocViewItem *item) {
    TestItems *t = of(o);
    Item *i = (Item *)item->object;
    UnidispClient_destroy(i->client);
    for (size_t k = 0; k < t->live.size(); k++)
      if (t->live[k] == i) t->live.erase(t->live.begin() + (long)k);
    delete i;
    t->calls.push_back("destroyItem");
  }
  static inline TestItems *current = nullptr;
};

// The shared configuration: the embedder's manager, lock and item manager
// serve the facade and its views, which then run in managed mode.
TEST_F(DocView, SharedConfigurationDrivesTheItemManager) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    build(b);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    TestScreen ts;
    ts.open(ctx, W, H, Dpi);
    // The embedder's tree.
    Locking_Base *lock = nullptr;
    ASSERT_EQ(Locking_Thread_create(ctx, &lock), 0);
    UnidispClient *constructor = nullptr, *top = nullptr;
    ASSERT_EQ(UnidispManagerDefaultConstructor_create(0, 0, &constructor), 0);
    ASSERT_EQ(UnidispClientDisplay_create(ctx, constructor, &top), 0);
    TestItems items;
    TestItems::current = &items;
    items.ctx = ctx;
    items.root = top;
    items.post = Locking_Base_getCallback(lock);
    items.record = DocViewItemManager{};
    items.record.object = &items;
    items.record.createItem = TestItems::createItem;
    items.record.destroyItem = TestItems::destroyItem;
    items.record.motionTrackingEnable = [](void *, int flag) {
      TestItems::current->calls.push_back("motionTracking " + std::to_string(flag));
    };
    items.record.getMinPageSize = [](void *, int, int *w, int *h) {
      *w = 192;
      *h = 96;
    };
    CommonDispman_SharedConfig shared = {&items.record, top, lock};
    CommonDispman *f = nullptr;
    ASSERT_EQ(CommonDispman_Shared_create(ctx, &shared, ts.screen, 0x808080FFu, &f), 0);
    EXPECT_EQ(f->display, nullptr);
    int isShared = 0;
    f->ops.getUnidispManager(f, nullptr, nullptr, &isShared);
    EXPECT_EQ(isShared, 1);
    float wi = 0, hi = 0;
    f->ops.getMinPageSizeInInches(f, 0, &wi, &hi);
    EXPECT_FLOAT_EQ(wi, 2.0f);
    EXPECT_FLOAT_EQ(hi, 1.0f);
    f->ops.motionTrackingEnable(f, 1);

    UnidispDocView *v = nullptr;
    ASSERT_EQ(f->ops.createDocView(f, doc, &v), 0);
    ASSERT_NE(v->item, nullptr);
    EXPECT_EQ(v->client, items.live.at(0)->client);
    EXPECT_EQ(v->verticalRuler, nullptr); // no rulers in managed mode
    BoundingBox want = {10, 20, 300, 200}, got;
    v->ops.setPanLimits(v, &want);
    EXPECT_TRUE(BoundingBox_eq(&items.limits, &want));
    v->ops.getPagePanLimits(v, &got);
    EXPECT_EQ(got.x0, 1);
    EXPECT_EQ(got.y1, 4);
    v->ops.pan(v, 5, 6, 0, 9, 0);
    v->ops.pan(v, 1, 1, 0, 2, 0); // a gesture starts: high quality suspended
    v->ops.pan(v, 1, 1, 0, 3, 0);
    v->ops.changePageViewed(v, doc, 0, 0, 0, 0);
    v->ops.close(v);
    EXPECT_EQ(v->client, nullptr);
    ASSERT_EQ(v->ops.reopen(v, doc), 0);
    EXPECT_TRUE(BoundingBox_eq(&items.limits, &want)); // kept over close and reopen
    v->ops.destroy(v);
    EXPECT_TRUE(items.live.empty());
    std::vector<std::string> expected = {"motionTracking 1", "createItem", "setPanLimits",
                                         "animatePan 5 6 9", "hqSuspend 1", "hqSuspend 0",
                                         "changePage 0 0", "destroyItem", "createItem",
                                         "setPanLimits", "destroyItem"};
    EXPECT_EQ(items.calls, expected);
    f->ops.destroy(f);
    UnidispClient_destroy(top);
    UnidispClient_destroy(constructor);
    Locking_Base_destroy(lock);
    ts.close();
    Event_waitQueueEmpty(ctx->events);
  });
}

// A page shown in a cell of a grid, the grid itself placed inside the
// embedder's tree: a point on the screen finds the object drawn under it,
// wherever the cell and the grid sit.
TEST_F(DocView, FindersSeeThePageWhereItsCellPutsIt) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    build(b);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    Edr_traverse(doc, laidOut, nullptr, nullptr, 0, root);
    TestScreen ts;
    ts.open(ctx, 640, 480, Dpi);
    Locking_Base *lock = nullptr;
    ASSERT_EQ(Locking_Thread_create(ctx, &lock), 0);
    UnidispClient *constructor = nullptr, *top = nullptr, *grid = nullptr, *cell = nullptr;
    ASSERT_EQ(UnidispManagerDefaultConstructor_create(0, 0, &constructor), 0);
    ASSERT_EQ(UnidispClientDisplay_create(ctx, constructor, &top), 0);
    // The grid at (50, 30) on the screen, the cell at (150, 70) in the
    // grid: the page's top-left corner is at (200, 100) on the screen.
    ASSERT_EQ(UnidispClientColour_create(ctx, top, 0xFFFFFFFFu, &grid), 0);
    ASSERT_EQ(UnidispLayerCreche_addCreche(ctx, constructor, grid), 0);
    Point go{50, 30};
    BoundingBox ga{50, 30, 640, 480};
    ASSERT_EQ(UnidispManager_addClient(grid, grid, 4, nullptr, 0, &go, &ga), 0);
    ASSERT_EQ(UnidispClientColour_create(ctx, grid, 0xFFFFFFFFu, &cell), 0);
    ASSERT_EQ(UnidispLayerCreche_addCreche(ctx, constructor, cell), 0);
    Point co{150, 70};
    BoundingBox ca{150, 70, 534, 358};
    ASSERT_EQ(UnidispManager_addClient(cell, cell, 4, nullptr, 0, &co, &ca), 0);

    TestItems items;
    TestItems::current = &items;
    items.ctx = ctx;
    items.root = top;
    items.cell = cell;
    items.post = Locking_Base_getCallback(lock);
    items.record = DocViewItemManager{};
    items.record.object = &items;
    items.record.createItem = TestItems::createItem;
    items.record.destroyItem = TestItems::destroyItem;
    CommonDispman_SharedConfig shared = {&items.record, top, lock};
    CommonDispman *f = nullptr;
    ASSERT_EQ(CommonDispman_Shared_create(ctx, &shared, ts.screen, 0x808080FFu, &f), 0);
    UnidispDocView *v = nullptr;
    ASSERT_EQ(f->ops.createDocView(f, doc, &v), 0);
    f->ops.setVisible(f, 1);
    UnidispClient *page = items.live.at(0)->client;
    Locking_Base_lock(lock);
    Point po{0, 0};
    BoundingBox pa{0, 0, 384, 288};
    ASSERT_EQ(UnidispManager_addClient(cell, page, 4, nullptr, 0, &po, &pa), 0);
    UnidispClient_Extent_move(page, &pa);
    Locking_Base_unlock(lock);
    v->ops.setZoom(v, 0x10000, 0, 0, 0, 0, 0);

    // The red band is the page's top half inch, the blue square is one
    // inch square, an inch in from the left just below the band.
    struct Case {
      int x, y;
      int32_t width, height; // of the object found, in inches 16.16; 0: none
    } cases[] = {
        {200 + 140, 100 + 90, 0x10000, 0x10000}, // on the square
        {200 + 300, 100 + 20, 0x40000, 0x8000},  // on the band
        {140, 90, 0, 0},                         // the square's place were the page at the origin
    };
    for (const Case &c : cases) {
      Edr_Object *obj = nullptr;
      Edr *objDoc = nullptr;
      BoundingBox box = {0, 0, 0, 0};
      EXPECT_EQ(f->ops.findObjectAtScreenPoint(f, &obj, &objDoc, nullptr, nullptr, &box, nullptr,
                                               nullptr, nullptr, c.x, c.y, 0),
                0);
      if (c.width == 0) {
        EXPECT_EQ(obj, nullptr) << c.x << "," << c.y;
        continue;
      }
      EXPECT_NE(obj, nullptr) << c.x << "," << c.y;
      if (obj == nullptr) continue;
      // Within a few units of 1/65536 inch.
      EXPECT_NEAR(box.x1 - box.x0, c.width, 8) << c.x << "," << c.y;
      EXPECT_NEAR(box.y1 - box.y0, c.height, 8) << c.x << "," << c.y;
      Edr_Obj_releaseHandle(doc, obj);
    }
    // The view's conversions agree: (340, 190) is 140 and 90 pixels into
    // the page (document y grows upwards).
    Point s = {340, 190}, d;
    v->ops.convertPointScreenToDoc(v, doc, &s, &d);
    EXPECT_NEAR(d.x, 140 * 0x10000 / Dpi, 0x100);
    EXPECT_NEAR(d.y, -90 * 0x10000 / Dpi, 0x100);

    Locking_Base_lock(lock);
    UnidispManager_removeClient(cell, page);
    Locking_Base_unlock(lock);
    v->ops.destroy(v);
    f->ops.destroy(f);
    UnidispManager_removeClient(cell, cell);
    UnidispManager_removeClient(grid, grid);
    UnidispClient_destroy(cell);
    UnidispClient_destroy(grid);
    UnidispClient_destroy(top);
    UnidispClient_destroy(constructor);
    Locking_Base_destroy(lock);
    ts.close();
    Event_waitQueueEmpty(ctx->events);
  });
}

// The pan-zoom client over a page laid out in the reflow mode: drawn
// through the page's reflow view, panned vertically within its limits.
TEST_F(DocView, PanZoomClientShowsAReflowedPage) {
  if (!fontsReady) GTEST_SKIP() << "fonts not installed";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("font-family:'Liberation Serif'; font-size:12pt");
    for (int i = 0; i < 30; i++) {
      b.para(s, "height:0.3in; background-color:#0000ff", "");
      b.para(s, nullptr, "Words of a paragraph that the reflow view lays out on demand.");
    }
    for (Edr_Obj o = Edr_getFirstObjectInGroup(doc->root); o != nullptr; o = Edr_getNextObjectInGroup(o))
      o->flags |= Edr_Flag_Changed;
    doc->isRoot = 0;
    Edr_Internal_Class_set(doc, Edr_Class_Reflowable | Edr_Class_ReflowableAlt);
    Edr_slot(ctx)->cde->flowMode = 2;
    Edr_slot(ctx)->cde->flowModeParameter = 3 * 0x10000;
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    Edr_slot(ctx)->cde->flowMode = 0;
    Edr_slot(ctx)->cde->flowModeParameter = 0;
    TestScreen ts;
    ts.open(ctx, W, H, Dpi);
    CommonDispman *f = nullptr;
    ASSERT_EQ(CommonDispman_Unidisp_create(ctx, nullptr, ts.screen, 0x808080FFu, &f), 0);
    f->ops.setVisible(f, 1);
    Locking_Base_lock(f->lock);
    UnidispClient *pz = nullptr;
    ASSERT_EQ(UnidispClientEdrPz_create(ctx, f->manager, doc, 0, Locking_Base_getCallback(f->lock), &pz), 0);
    Point o{0, 0};
    BoundingBox a{0, 0, 240, 240};
    ASSERT_EQ(UnidispManager_addClient(f->manager, pz, 4, nullptr, 0, &o, &a), 0);
    UnidispClient_Extent_move(pz, &a);
    Locking_Base_unlock(f->lock);
    f->ops.fullUpdate(f);
    ts.png("reflow-top");
    int blue = 0;
    for (int y = 0; y < 240; y++)
      if (near(ts.rgb(120, y), 0x0000FF)) blue++;
    EXPECT_GT(blue, 10); // blue bands drawn through the reflow view
    // The document engine was told the page is shown reflowed.
    int32_t engineMode = 0, engineParameter = 0;
    Cde_getFlowMode(ctx, &engineMode, &engineParameter);
    EXPECT_EQ(engineMode, 2);
    EXPECT_EQ(engineParameter, 0xA0000);

    // Returns once the work posted to the view's lock so far has run.
    auto drain = [&] {
      Pal_Thread_Semaphore done;
      ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &done, 0, 1), 0);
      ASSERT_EQ(Locking_Callback_post(
                    Locking_Base_getCallback(f->lock), nullptr, &done,
                    [](void *, void *d) { Pal_Thread_semaphoreSignal((Pal_Thread_Semaphore *)d); },
                    nullptr, nullptr),
                0);
      Pal_Thread_semaphoreWait(&done);
      Pal_Thread_semaphoreDestroy(&done);
    };
    // A moving picture's frame on the shown page repaints its box only: a
    // document inch square at the top-left is the screen's 96-pixel square
    // (the host takes rectangles y up).
    size_t shown = ts.shown.size();
    Edr_Display_FrameRef frame = {doc, 0, 0, {0, -in(1), in(1), 0}};
    EXPECT_EQ(Edr_Display_movieFrameUpdate(&frame, nullptr, nullptr), 0);
    drain();
    ASSERT_GT(ts.shown.size(), shown);
    const std::vector<int32_t> &r = ts.shown.back();
    EXPECT_NEAR(r[0], 0, 1);
    EXPECT_NEAR(r[2], 96, 1);
    EXPECT_NEAR(r[3], H, 1);
    EXPECT_NEAR(r[1], H - 96, 1);
    // Thumbnails: the shown page's is announced, another page's is not this
    // client's (4114), and kind 1 is not its concern.
    Edr_Display_FrameRef shownPage = {doc, 0, 0, {0, 0, 0, 0}}, other = {doc, 0, 7, {0, 0, 0, 0}};
    EXPECT_EQ(Edr_Display_thumbnailUpdate(&shownPage, (void *)(intptr_t)2), 0);
    EXPECT_EQ(Edr_Display_thumbnailUpdate(&other, (void *)(intptr_t)0), 4114);
    EXPECT_EQ(Edr_Display_thumbnailUpdate(&other, (void *)(intptr_t)1), 0);
    // A second view of the document registered after this client still
    // hears about the page this client does not show.
    {
      struct Seen {
        int calls = 0;
        int32_t page = -1;
        intptr_t kind = -1;
      } seen;
      auto record = [](void *owner, void *reference, void *word) {
        Seen *s = (Seen *)owner;
        s->calls++;
        s->page = ((const Edr_Display_FrameRef *)reference)->page;
        s->kind = (intptr_t)word;
        return 0;
      };
      ASSERT_EQ(Edr_Display_registerUpdateFns(doc, &seen, nullptr, nullptr, record, nullptr), 0);
      EXPECT_EQ(Edr_Display_thumbnailUpdate(&other, (void *)(intptr_t)0), 0);
      EXPECT_EQ(seen.calls, 1);
      EXPECT_EQ(seen.page, 7);
      EXPECT_EQ(seen.kind, 0);
      // The shown page is still this client's: the later view hears it too,
      // since the client answered 0.
      EXPECT_EQ(Edr_Display_thumbnailUpdate(&shownPage, (void *)(intptr_t)2), 0);
      EXPECT_EQ(seen.calls, 2);
      Edr_Display_deregisterUpdateFns(doc, &seen, nullptr, nullptr, record, nullptr);
      EXPECT_EQ(Edr_Display_thumbnailUpdate(&other, (void *)(intptr_t)0), 4114);
    }

    // A highlight decorating the page is drawn over the reflowed content, and
    // scrolls with it.
    {
      Edr_Layout_Page *page = nullptr;
      ASSERT_EQ(Edr_Layout_getPage(&page, doc, 0, 0, 0), 0);
      Layout_Container *base = Edr_Layout_getPageBase(page);
      ASSERT_NE(base, nullptr);
      Wasp_Path *path = nullptr;
      ASSERT_EQ(Wasp_Path_create(&path, 0x10000), 0);
      BoundingBox mark = boxAt(1.5, 0.5, 0.5, 0.5), out;
      ASSERT_EQ(Wasp_Path_box(path, &mark), 0);
      const uint8_t red[4] = {255, 0, 0, 255};
      ASSERT_EQ(Layout_updateDecorations(ctx, nullptr, base, Point{0, 0}, path, &out, 0, red, 1,
                                         red, 0),
                0);
      Edr_Layout_releasePage(page, 0);
    }
    f->ops.fullUpdate(f);
    ts.png("reflow-highlight");
    EXPECT_TRUE(near(ts.rgb(168, 72), 0xFF0000)); // 1.75 in across, 0.75 in down
    EXPECT_FALSE(near(ts.rgb(130, 72), 0xFF0000));
    EXPECT_FALSE(near(ts.rgb(168, 40), 0xFF0000));
    Locking_Base_lock(f->lock);
    UnidispClient_Extent_pan(pz, 0, -30);
    EXPECT_EQ(UnidispClientEdrPz_getScrollOffset(pz), 30);
    Locking_Base_unlock(f->lock);
    f->ops.fullUpdate(f);
    EXPECT_TRUE(near(ts.rgb(168, 30), 0xFF0000));
    EXPECT_FALSE(near(ts.rgb(168, 80), 0xFF0000));
    Locking_Base_lock(f->lock);
    UnidispClient_Extent_pan(pz, 0, 30);
    Locking_Base_unlock(f->lock);
    Locking_Base_lock(f->lock);
    UnidispClient_Extent_pan(pz, 0, 50); // towards the top: held at the top
    EXPECT_EQ(UnidispClientEdrPz_getScrollOffset(pz), 0);
    UnidispClient_Extent_pan(pz, 0, -100); // the content follows the finger up
    EXPECT_EQ(UnidispClientEdrPz_getScrollOffset(pz), 100);
    UnidispClient_Extent_pan(pz, 0, -1000000); // held at the end
    int32_t end = UnidispClientEdrPz_getScrollOffset(pz);
    EXPECT_GT(end, 100);
    EXPECT_LT(end, 1000000);
    Locking_Base_unlock(f->lock);
    f->ops.fullUpdate(f);
    ts.png("reflow-end");
    Locking_Base_lock(f->lock);
    UnidispManager_removeClient(f->manager, pz);
    UnidispClient_destroy(pz);
    Locking_Base_unlock(f->lock);
    f->ops.destroy(f);
    ts.close();
    Event_waitQueueEmpty(ctx->events);
  });
}

// A block's background colour in a reflowed document is drawn behind its
// lines through the pan-zoom client, over the column, and scrolls with them.
TEST_F(DocView, PanZoomClientDrawsReflowedBlockBackgrounds) {
  if (!fontsReady) GTEST_SKIP() << "fonts not installed";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("font-family:'Liberation Serif'; font-size:12pt");
    for (int i = 0; i < 3; i++) b.para(s, nullptr, "Plain words above the coloured block.");
    Edr_Obj green = b.block(s, "background-color:#00c000");
    for (int i = 0; i < 8; i++) b.para(green, nullptr, "Words on a green ground.");
    for (int i = 0; i < 20; i++) b.para(s, nullptr, "Plain words below the coloured block.");
    for (Edr_Obj o = Edr_getFirstObjectInGroup(doc->root); o != nullptr; o = Edr_getNextObjectInGroup(o))
      o->flags |= Edr_Flag_Changed;
    doc->isRoot = 0;
    Edr_Internal_Class_set(doc, Edr_Class_Reflowable | Edr_Class_ReflowableAlt);
    Edr_slot(ctx)->cde->flowMode = 2;
    Edr_slot(ctx)->cde->flowModeParameter = 3 * 0x10000;
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    Edr_slot(ctx)->cde->flowMode = 0;
    Edr_slot(ctx)->cde->flowModeParameter = 0;
    TestScreen ts;
    ts.open(ctx, W, H, Dpi);
    CommonDispman *f = nullptr;
    ASSERT_EQ(CommonDispman_Unidisp_create(ctx, nullptr, ts.screen, 0x808080FFu, &f), 0);
    f->ops.setVisible(f, 1);
    Locking_Base_lock(f->lock);
    UnidispClient *pz = nullptr;
    ASSERT_EQ(UnidispClientEdrPz_create(ctx, f->manager, doc, 0, Locking_Base_getCallback(f->lock), &pz), 0);
    Point o{0, 0};
    BoundingBox a{0, 0, 240, 240};
    ASSERT_EQ(UnidispManager_addClient(f->manager, pz, 4, nullptr, 0, &o, &a), 0);
    UnidispClient_Extent_move(pz, &a);
    Locking_Base_unlock(f->lock);

    // The green rows at column x of the client: first and last, and whether
    // they run unbroken between.
    struct Run {
      int top = -1, bottom = -1, gaps = 0;
    };
    auto greenRun = [&](int x) {
      Run r;
      for (int y = 0; y < 240; y++) {
        if (!near(ts.rgb(x, y), 0x00C000, 12)) continue;
        if (r.top < 0) r.top = y;
        else if (y != r.bottom + 1) r.gaps++;
        r.bottom = y;
      }
      return r;
    };
    auto scrollTo = [&](int offset) {
      Locking_Base_lock(f->lock);
      UnidispClient_Extent_pan(pz, 0, UnidispClientEdrPz_getScrollOffset(pz) - offset);
      EXPECT_EQ(UnidispClientEdrPz_getScrollOffset(pz), offset);
      Locking_Base_unlock(f->lock);
      f->ops.fullUpdate(f);
    };
    f->ops.fullUpdate(f);
    ts.png("reflow-background-top");
    // Right of the short lines the ground is green from the block's first
    // line to its last, unbroken, below the three plain lines; across, it
    // fills the column (1/50 of the width in from each side), not the margins
    // nor beyond the client.
    const int X = 230;
    Run top = greenRun(X);
    ASSERT_GE(top.top, 0) << "no block background drawn";
    EXPECT_EQ(top.gaps, 0);
    EXPECT_GT(top.top, 30);                  // three lines of 12-point text above
    EXPECT_GT(top.bottom - top.top, 8 * 14); // eight lines on the ground
    EXPECT_LT(top.bottom, 239);
    int first = -1, last = -1;
    for (int x = 0; x < W; x++)
      if (near(ts.rgb(x, top.top), 0x00C000, 12)) {
        if (first < 0) first = x;
        last = x;
      }
    EXPECT_NEAR(first, 240 / 50, 1);
    EXPECT_NEAR(last, 240 - 240 / 50 - 1, 1);
    EXPECT_FALSE(near(ts.rgb(X, top.top - 2), 0x00C000, 12));
    EXPECT_FALSE(near(ts.rgb(X, top.bottom + 2), 0x00C000, 12));
    // The text is drawn over the ground, not hidden by it.
    int ink = 0;
    for (int y = top.top; y <= top.bottom; y++)
      for (int x = 10; x < 150; x++)
        if ((ts.rgb(x, y) & 0xFFFFFF) < 0x404040) ink++;
    EXPECT_GT(ink, 200);

    // Panned by 20 pixels the ground moves up by exactly 20.
    scrollTo(20);
    ts.png("reflow-background-panned");
    Run panned = greenRun(X);
    EXPECT_EQ(panned.top, top.top - 20);
    EXPECT_EQ(panned.bottom, top.bottom - 20);
    EXPECT_EQ(panned.gaps, 0);
    // Panned into the block, its top above the view: green from the first
    // row to the same bottom, moved up.
    int into = top.top + 30;
    scrollTo(into);
    ts.png("reflow-background-inside");
    Run inside = greenRun(X);
    EXPECT_EQ(inside.top, 0);
    EXPECT_EQ(inside.bottom, top.bottom - into);
    EXPECT_EQ(inside.gaps, 0);
    // Past the block: no green at all.
    scrollTo(top.bottom + 10);
    EXPECT_LT(greenRun(X).top, 0);
    // And back at the top the first picture returns.
    scrollTo(0);
    Run again = greenRun(X);
    EXPECT_EQ(again.top, top.top);
    EXPECT_EQ(again.bottom, top.bottom);

    Locking_Base_lock(f->lock);
    UnidispManager_removeClient(f->manager, pz);
    UnidispClient_destroy(pz);
    Locking_Base_unlock(f->lock);
    f->ops.destroy(f);
    ts.close();
    Event_waitQueueEmpty(ctx->events);
  });
}

// Text decorations through the document view: four paragraphs of the same
// wrapped text, plain, underlined, struck through, double underlined, and
// both underlined and struck through.
// The plain paragraph's pixels are the reference; what the others add
// (the decoration) is in the text's colour, under each line's baseline
// for underlines and inside the capitals for the strike, and runs across
// the spaces over the width of each line's text.
TEST_F(DocView, UnderlinesAndStrikesAreDrawnInTheTextColour) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    if (!fontsReady) GTEST_SKIP() << "no fonts";
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:3in; height:5.5in; font-size:24pt; font-family:'Liberation Sans';"
                          " color:#c00000");
    const char *css = "height:1in; width:1.5in";
    const char *text = "HH HH HH HH";
    // Exact line heights: a double underline deepens the text's box, which
    // would otherwise move the second line.
    Edr_Obj plain = b.para(s, css, text);
    Edr_Obj under = b.para(s, css, text);
    b.keyword(under, Edr_StyleP_KeldaUnderlineType, Edr_StyleV_Underline);
    Edr_Obj strike = b.para(s, css, text);
    b.keyword(strike, Edr_StyleP_TextDecoration, Edr_StyleV_LineThrough);
    Edr_Obj twice = b.para(s, css, text);
    b.keyword(twice, Edr_StyleP_KeldaUnderlineType, Edr_StyleV_Double);
    Edr_Obj both = b.para(s, css, text);
    b.keyword(both, Edr_StyleP_KeldaUnderlineType, Edr_StyleV_Underline);
    b.keyword(both, Edr_StyleP_TextDecoration, Edr_StyleV_LineThrough);
    for (Edr_Obj p : {plain, under, strike, twice, both}) b.lineSpec(p, 0, FlowPt(36));
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    Edr_traverse(doc, laidOut, nullptr, nullptr, 0, root);
    TestScreen ts;
    ts.open(ctx, 640, 560, Dpi);
    Pal_Properties_setInt(ctx, ctx->properties, "RendererRedrawMode", 0x10003, 0);
    CommonDispman *f = nullptr;
    ASSERT_EQ(CommonDispman_Unidisp_create(ctx, nullptr, ts.screen, 0x808080FFu, &f), 0);
    UnidispDocView *v = nullptr;
    ASSERT_EQ(f->ops.createDocView(f, doc, &v), 0);
    f->ops.setVisible(f, 1);
    f->ops.fullUpdate(f);
    ts.png("decorations");
    [&] {
    const int band = Dpi, width = 3 * Dpi;
    const uint32_t ink = 0xC00000, paper = ts.rgb(1, 1);
    // The plain paragraph: the rows and columns of each line's glyphs.
    struct Line {
      int top = -1, base = -1, left = width, right = -1;
    };
    std::vector<Line> lines;
    // (The page's frame is left out.)
    for (int y = 2; y < band; y++) {
      int l = width, r = -1;
      for (int x = 2; x < width - 2; x++)
        if (ts.rgb(x, y) != paper) l = std::min(l, x), r = std::max(r, x);
      if (r < 0) continue;
      if (lines.empty() || lines.back().base != y - 1) lines.push_back(Line{y, y, l, r});
      Line &line = lines.back();
      line.base = y;
      line.left = std::min(line.left, l);
      line.right = std::max(line.right, r);
    }
    ASSERT_EQ(lines.size(), 2u) << "the text wraps onto two lines";
    // Columns of each line where the plain text has no ink (between the
    // capitals and in the spaces): ink there in another paragraph is its
    // decoration. A decoration deepens the text's box, so each paragraph's
    // line may sit a pixel lower: its baseline is found from the stem of
    // its first capital. Decorations start at the pen and end after the
    // last advance: a few pixels of side bearing beyond the ink.
    const int slack = 4;
    const int capital = lines[0].base - lines[0].top + 1;
    struct Found {
      std::vector<std::pair<int, int>> runs; // rows with ink in the blank columns
      int base = -1, cover = 0, inked = 0, stray = 0;
    };
    auto decoration = [&](int k, const Line &line, int y1) {
      Found f;
      int stem = line.left + 1;
      for (int y = line.top - 3; y <= line.base + 3; y++) {
        if (ts.rgb(stem, y + k * band) != paper)
          f.base = y;
        else if (f.base >= 0)
          break;
      }
      std::vector<bool> blank(width, false);
      for (int x = line.left; x <= line.right; x++) {
        blank[x] = true;
        for (int y = line.top; y <= line.base; y++)
          if (ts.rgb(x, y) != paper) blank[x] = false;
      }
      for (int y = line.top - 3; y < y1; y++) {
        int n = 0, full = 0;
        for (int x = 2; x < width - 2; x++) {
          uint32_t got = ts.rgb(x, y + k * band);
          if (got == paper) continue;
          if (x < line.left - slack || x > line.right + slack) f.stray++;
          if (!blank[x]) continue;
          n++;
          if (near(got, ink)) full++;
        }
        if (n == 0) continue;
        f.cover = std::max(f.cover, n);
        f.inked = std::max(f.inked, full);
        if (!f.runs.empty() && f.runs.back().second == y - 1)
          f.runs.back().second = y;
        else
          f.runs.push_back({y, y});
      }
      return f;
    };
    for (size_t i = 0; i < lines.size(); i++) {
      const Line &line = lines[i];
      int y1 = i + 1 < lines.size() ? lines[i + 1].top - 3 : band;
      int blanks = 0;
      for (int x = line.left; x <= line.right; x++) {
        bool b = true;
        for (int y = line.top; y <= line.base; y++) b = b && ts.rgb(x, y) == paper;
        blanks += b;
      }
      ASSERT_GT(blanks, 10);
      EXPECT_TRUE(decoration(0, line, y1).runs.empty());
      for (int k : {1, 2, 3, 4}) {
        Found f = decoration(k, line, y1);
        std::string seen = "paragraph " + std::to_string(k) + " line " + std::to_string(i) +
                           " base " + std::to_string(f.base) + " rows";
        for (auto &r : f.runs) seen += " " + std::to_string(r.first) + "-" + std::to_string(r.second);
        ASSERT_EQ(f.runs.size(), k >= 3 ? 2u : 1u) << seen;
        ASSERT_LE(abs(f.base - line.base), 2) << seen;
        if (k == 2 || k == 4) {
          // The strike: inside the capitals, nearer the baseline.
          EXPECT_GT(f.runs[0].first, f.base - capital * 2 / 3) << seen;
          EXPECT_LT(f.runs[0].second, f.base - capital / 6) << seen;
        } else {
          EXPECT_GT(f.runs[0].first, f.base) << seen;
        }
        if (k != 2) {
          EXPECT_GT(f.runs.back().first, f.base) << seen;
          EXPECT_LE(f.runs.back().second, f.base + capital / 2) << seen;
        }
        // Every blank column crossed, in the text's colour, and nothing
        // beyond the line's text.
        EXPECT_EQ(f.cover, blanks) << seen;
        EXPECT_EQ(f.inked, blanks) << seen;
        EXPECT_EQ(f.stray, 0) << seen;
      }
    }
    }();
    v->ops.destroy(v);
    f->ops.destroy(f);
    Pal_Properties_setInt(ctx, ctx->properties, "RendererRedrawMode", 0x10001, 0);
    ts.close();
    Event_waitQueueEmpty(ctx->events);
  });
}

} // namespace
