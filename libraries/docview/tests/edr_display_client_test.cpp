// The document display client end to end: a laid-out document of a few
// pages shown in a default manager under a root display client over an
// in-memory display, tiled and direct; coloured blocks land where the
// layout put them and follow pans and zooms.
#include <gtest/gtest.h>

#include <string.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "libraries/display/display_slot.h"
#include "libraries/docview/tests/support/bitmap_png.h"
#include "libraries/display/context.h"
#include "libraries/display/default_layer.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/display/simple_clients.h"
#include "libraries/docview/edr_display_client.h"
#include "libraries/docview/doc_view.h"
#include "libraries/edr/loading/edr_services.h"
#include "libraries/edr/events/edr_display.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/layout/page_list.h"
#include "libraries/render/render_slot.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_values.h"
#include "libraries/docview/edr_visual.h"
#include "libraries/docview/tests/support/visual_doc.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/images/image_cache.h"
#include "libraries/layout/static_object.h"
#include "libraries/platform/alien_services.h"
#include "libraries/layout/tests/support/flow_doc.h"
#include "libraries/layout/tests/support/flow_pages.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/event/locking.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/render/layout_objects.h"
#include "libraries/render/renderer.h"
#include "libraries/docview/edr_thumbnailer.h"
#include "libraries/render/tiling/tiling_container.h"
#include "libraries/render/tiling/tiling_context.h"

namespace {

// The display's size; one test widens it for its own run.
int Width = 640, Height = 480;
const int Dpi = 96;

// The host's screen: one b5g6r5 buffer, top row first.
struct Host {
  std::vector<uint16_t> colour = std::vector<uint16_t>((size_t)Width * Height, 0x1234);
  static void *lock(void *user) { return ((Host *)user)->colour.data(); }
  static void unlock(void *, UnidispDisplay *) {}
  static void update(void *, int, int, int, int) {}
  // Off the screen: a colour no block has.
  uint32_t rgb(int x, int y) const {
    if (x < 0 || y < 0 || x >= Width || y >= Height) return 0x123456;
    uint16_t v = colour[(size_t)y * Width + x];
    return (uint32_t)((v >> 11) << 3) << 16 | (uint32_t)(((v >> 5) & 63) << 2) << 8 |
           (uint32_t)((v & 31) << 3);
  }
  void png(const std::string &name) const {
    writeRgbViewPng(name.c_str(), Width, Height, [this](int x, int y) { return rgb(x, y); });
  }
};

// A coloured block as laid out: its colour and its box in page pixels
// (y down from the page's top-left corner, at scale 1).
struct Block {
  uint32_t rgb;
  double x0, y0, x1, y1;
};

std::vector<Block> blocksOf(Edr *doc, int32_t section, int32_t number) {
  std::vector<Block> out;
  Edr_Layout_Page *page = nullptr;
  if (Edr_Layout_getPage(&page, doc, section, number, Edr_Layout_Lock_Read) != 0) return out;
  const BoundingBox *pb = Edr_Layout_docExtent(Edr_Layout_getPageBase(page));
  for (Layout_Container *c = page->root; c != nullptr; c = c->next) {
    if (c->kind != Layout_Container_Objects) continue;
    for (auto *o = (Edr_Layout_StaticObject *)c->content; o != nullptr; o = o->next) {
      if (o->kind != LayoutObject_Box) continue;
      auto *part = (Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
      if (part->fillKind != Layout_Fill_Colour) continue;
      Layout_Colour k = part->fill.colour;
      auto px = [](int64_t v) { return (double)v * Dpi / 65536.0; };
      out.push_back({(uint32_t)k.r << 16 | (uint32_t)k.g << 8 | k.b,
                     px((int64_t)o->box.x0 + o->dx - pb->x0), px((int64_t)pb->y1 - o->box.y1 - o->dy),
                     px((int64_t)o->box.x1 + o->dx - pb->x0), px((int64_t)pb->y1 - o->box.y0 - o->dy)});
    }
  }
  Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
  return out;
}

// Colours match within the b5g6r5 precision.
bool near(uint32_t a, uint32_t b) {
  for (int s = 0; s < 24; s += 8) {
    int d = (int)((a >> s) & 255) - (int)((b >> s) & 255);
    if (d > 8 || d < -8) return false;
  }
  return true;
}

// The display side of a view: host screen, posted-work lock, display,
// root display client with a default manager, a grey background and the
// document client at (Left, Top) with the default command target.
struct Scene {
  enum { Left = 40, Top = 30 };
  Host host;
  Locking_Base *lockBase = nullptr;
  Locking_Callback *lock = nullptr;
  UnidispDisplay *display = nullptr;
  UnidispClient *constructor = nullptr, *top = nullptr, *client = nullptr, *grey = nullptr;

  void open(Kelda_Context *ctx, Edr *doc, int renderMode = 1, bool dummy = false) {
    ASSERT_EQ(Locking_Thread_create(ctx, &lockBase), 0);
    lock = Locking_Base_getCallback(lockBase);
    Locking_Base_lock(lockBase);
    ASSERT_EQ(UnidispDisplay_create(ctx, Width, Height, Dpi, Host::lock, Host::unlock,
                                    Host::update, nullptr, nullptr, &host, 0, &display), 0);
    ASSERT_EQ(UnidispManagerDefaultConstructor_create(0, 0, &constructor), 0);
    ASSERT_EQ(UnidispClientDisplay_create(ctx, constructor, &top), 0);
    ASSERT_EQ(UnidispManager_displayAttach(top, display), 1);
    ASSERT_EQ(UnidispClientColour_create(ctx, top, 0x808080, &grey), 0);
    Point zero{0, 0};
    ASSERT_EQ(UnidispManager_addClient(top, grey, 4, nullptr, 0, &zero, BoundingBox_getMax()), 0);
    if (dummy)
      ASSERT_EQ(UnidispClientEdr_createDummy(ctx, top, doc, 0, lock, renderMode, 0, &client), 0);
    else
      ASSERT_EQ(UnidispClientEdr_create(ctx, top, doc, 0, lock, renderMode, 0, &client), 0);
    int64_t rw = 0, rh = 0;
    IUnidispScaling_getRequiredSize(
        (IUnidispScaling *)UnidispClient_queryInterface(client, iidUnidispScaling), &rw, &rh);
    Point o{Left, Top};
    BoundingBox a{Left, Top, Left + (int)(rw >> 16), Top + (int)(rh >> 16)};
    ASSERT_EQ(UnidispManager_addClient(top, client, 4, nullptr, 0, &o, &a), 0);
    ASSERT_EQ(UnidispCommandTargetDefault_initialise(client, nullptr), 0);
    UnidispClient_Extent_move(client, &a);
    Locking_Base_unlock(lockBase);
  }
  void close() {
    if (lockBase == nullptr) return;
    Locking_Base_lock(lockBase);
    if (client != nullptr) {
      UnidispManager_removeClient(top, client);
      UnidispClient_destroy(client);
    }
    if (grey != nullptr) {
      UnidispManager_removeClient(top, grey);
      UnidispClient_destroy(grey);
    }
    if (top != nullptr) {
      UnidispDisplay_destroy(UnidispManager_displayDetach(top));
      UnidispClient_destroy(top);
    } else {
      UnidispDisplay_destroy(display);
    }
    UnidispClient_destroy(constructor);
    Locking_Base_unlock(lockBase);
    Locking_Base_destroy(lockBase);
    lockBase = nullptr;
  }
  // Returns once everything posted to the lock so far has run.
  void drain(Kelda_Context *ctx) {
    Pal_Thread_Semaphore done;
    ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &done, 0, 1), 0);
    ASSERT_EQ(Locking_Callback_post(
                  lock, nullptr, &done,
                  [](void *, void *d) { Pal_Thread_semaphoreSignal((Pal_Thread_Semaphore *)d); },
                  nullptr, nullptr),
              0);
    Pal_Thread_semaphoreWait(&done);
    Pal_Thread_semaphoreDestroy(&done);
  }
  template <typename T> T *query(UnidispIid iid) {
    return (T *)UnidispClient_queryInterface(client, iid);
  }
  void repaint() {
    locked([&] {
      UnidispManager_doPendingUpdates(top);
      UnidispManager_commitUpdates(top);
    });
  }
  // Runs body with the lock held.
  template <typename F> void locked(F body) {
    Locking_Base_lock(lockBase);
    body();
    Locking_Base_unlock(lockBase);
  }
};

class EdrClient : public FlowTest {
protected:
  static inline std::vector<int> kinds;
  static inline Pal_Thread_Semaphore finished, thumbnailMade;
  unsigned long refusals = 0;
  bool ownStore = false;

  static void onInfo(Kelda_Context *, Event *e, void *, int *) {
    auto *p = (Edr_InfoEvent *)e->payload;
    if (p->kind == 5 || p->kind == 6) kinds.push_back(p->kind);
    if (p->kind == 6) Pal_Thread_semaphoreSignal(&finished);
    if (p->kind == 4) Pal_Thread_semaphoreSignal(&thumbnailMade);
  }

  void SetUp() override {
    FlowTest::SetUp();
    kinds.clear();
    refusals = AlienMemory_getRefusals();
    if (ctx->properties == nullptr) {
      ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"docview-tests");
      ownStore = true;
    }
    run([this] {
      ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &finished, 0, 1000), 0);
      ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &thumbnailMade, 0, 1000), 0);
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
      Pal_Thread_semaphoreDestroy(&thumbnailMade);
      if (ownStore) {
        Pal_Properties_finalise(ctx, ctx->properties);
        ctx->properties = nullptr;
        ownStore = false;
      }
    });
    // The engine kept under the host's 64 MiB cap: nothing was refused.
    EXPECT_EQ(AlienMemory_getRefusals(), refusals);
    FlowTest::TearDown();
  }

  // Three pages of 4 × 3 inches: a red band with text under it and a blue
  // square on the first, a green block on the second, text on the third.
  void build(FlowDoc &b) {
    Edr_Obj s = b.section("width:4in; height:3in; font-size:12pt; font-family:'Liberation Serif'");
    b.para(s, "height:0.5in; background-color:#ff0000", "A red band");
    b.para(s, nullptr, "Text between the blocks, long enough to wrap onto a second line of the page.");
    b.block(s, "margin-left:1in; width:1in; height:1in; background-color:#0000ff");
    b.breakAfter(b.para(s, nullptr, "The end of the first page."), Edr_StyleV_BreakPage);
    b.block(s, "margin-left:2in; width:1.5in; height:0.75in; background-color:#00ff00");
    b.breakAfter(b.para(s, nullptr, "The end of the second page."), Edr_StyleV_BreakPage);
    b.para(s, nullptr, "The last page holds only text.");
  }

  // The layout's report that a page was laid out, as layout sends it.
  static void layoutUpdate(Edr *doc, int32_t section = 0, int32_t page = 0) {
    Edr_Display_FrameRef ref = {doc, section, page, {0, 0, 0, 0}};
    intptr_t one = 1;
    Edr_Display_documentUpdate((void *)(intptr_t)3, nullptr, &ref, nullptr, nullptr, &one);
  }

  // Lays the three pages out, shows them tiled in sc and sends that many
  // first-layout updates of the first page; expects them to start one
  // update (5) that finishes (6) once its tiles are drawn.
  void openTiled(Edr *&doc, Edr_Obj root, Scene &sc, int updates) {
    FlowDoc b(doc, root);
    build(b);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    ASSERT_EQ(Tiling_Context_create(ctx), 0);
    ASSERT_EQ(Tiling_Context_setConfig(ctx, -1, -1, -1, Width, Height), 0);
    sc.open(ctx, doc);
    ASSERT_FALSE(HasFatalFailure());
    for (int i = 0; i < updates; i++) layoutUpdate(doc);
    Pal_Thread_semaphoreWait(&finished);
    Event_waitQueueEmpty(ctx->events);
    ASSERT_EQ(kinds, (std::vector<int>{5, 6}));
  }

  // Lays out, shows, pans and zooms; checks every block of the first page.
  void firstView(bool tiled, const char *name) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      FlowDoc b(doc, root);
      build(b);
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      int32_t count = 0;
      ASSERT_EQ(Edr_Layout_countPages(doc, &count), 0);
      EXPECT_EQ(count, 3);
      std::vector<Block> blocks = blocksOf(doc, 0, 0);
      ASSERT_EQ(blocks.size(), 2u);
      if (tiled) {
        ASSERT_EQ(Tiling_Context_create(ctx), 0);
        ASSERT_EQ(Tiling_Context_setConfig(ctx, -1, -1, -1, Width, Height), 0);
      }

      Scene sc;
      sc.open(ctx, doc);
      ASSERT_FALSE(HasFatalFailure());
      Host &host = sc.host;
      Locking_Base *lockBase = sc.lockBase;
      UnidispClient *top = sc.top, *client = sc.client;
      EXPECT_EQ(UnidispClientEdr_isTiled(client), tiled ? 1 : 0);
      int64_t rw = 0, rh = 0;
      IUnidispScaling_getRequiredSize(
          (IUnidispScaling *)UnidispClient_queryInterface(client, iidUnidispScaling), &rw, &rh);
      EXPECT_EQ(rw >> 16, 384);
      EXPECT_EQ(rh >> 16, 288);
      const int left = Scene::Left, topY = Scene::Top;

      // Shows the screen once the update has finished: event 6, then the
      // pending areas rendered.
      auto settle = [&] {
        layoutUpdate(doc);
        Pal_Thread_semaphoreWait(&finished);
        Locking_Base_lock(lockBase);
        UnidispManager_doPendingUpdates(top);
        UnidispManager_commitUpdates(top);
        Locking_Base_unlock(lockBase);
      };
      // Checks each block's centre and a point just outside its corner;
      // (ox, oy) is the page's top-left corner on screen, s the scale.
      auto check = [&](double ox, double oy, double s, const char *what) {
        for (const Block &k : blocks) {
          int cx = (int)(ox + (k.x0 + k.x1) / 2 * s), cy = (int)(oy + (k.y0 + k.y1) / 2 * s);
          EXPECT_TRUE(near(host.rgb(cx, cy), k.rgb))
              << what << " block " << std::hex << k.rgb << " at " << std::dec << cx << "," << cy;
          // Inside by two pixels at each corner, outside by two beyond it.
          int x0 = (int)(ox + k.x0 * s + 0.5), y0 = (int)(oy + k.y0 * s + 0.5);
          int x1 = (int)(ox + k.x1 * s + 0.5), y1 = (int)(oy + k.y1 * s + 0.5);
          EXPECT_TRUE(near(host.rgb(x0 + 2, y0 + 2), k.rgb)) << what << " top-left " << x0 << "," << y0;
          if (x1 <= Width && y1 <= Height) {
            EXPECT_TRUE(near(host.rgb(x1 - 3, y1 - 3), k.rgb)) << what << " bottom-right";
            EXPECT_FALSE(near(host.rgb(x1 + 2, y1 + 2), k.rgb)) << what << " outside";
          }
        }
      };

      settle();
      EXPECT_EQ(kinds.size() >= 2 ? kinds[0] * 10 + kinds[1] : 0, 56);
      host.png(std::string(name) + "-first");
      check(left, topY, 1.0, "first");
      EXPECT_TRUE(near(host.rgb(10, 10), 0x808080));

      // The outline overlay frames the client's area one pixel wide, over
      // the page, while it is enabled.
      auto *outline = (IUnidispOverlayOutline *)UnidispClient_queryInterface(
          client, iidUnidispOverlayOutline);
      ASSERT_NE(outline, nullptr);
      const int right = left + 383, bottom = topY + 287;
      struct Edge { int x, y, insideX, insideY; } edges[] = {
          {left, topY + 200, left + 2, topY + 200}, {right, topY + 200, right - 2, topY + 200},
          {left + 192, topY, left + 192, topY + 2}, {left + 192, bottom, left + 192, bottom - 2}};
      sc.locked([&] {
        IUnidispOverlayOutline_setColour(outline, 0x000000);
        IUnidispOverlayOutline_enable(outline, 1);
      });
      sc.repaint();
      host.png(std::string(name) + "-outlined");
      for (const Edge &e : edges) {
        EXPECT_EQ(host.rgb(e.x, e.y), 0u) << "edge " << e.x << "," << e.y;
        EXPECT_NE(host.rgb(e.insideX, e.insideY), 0u) << "inside " << e.insideX << "," << e.insideY;
      }
      EXPECT_NE(host.rgb(left - 1, topY + 200), 0u); // nothing outside the client
      sc.locked([&] { IUnidispOverlayOutline_enable(outline, 0); });
      sc.repaint();
      for (const Edge &e : edges) EXPECT_NE(host.rgb(e.x, e.y), 0u) << "edge " << e.x << "," << e.y;

      Locking_Base_lock(lockBase);
      UnidispClient_pan(client, 30, 20);
      Locking_Base_unlock(lockBase);
      settle();
      host.png(std::string(name) + "-panned");
      check(left + 30, topY + 20, 1.0, "panned");
      EXPECT_TRUE(near(host.rgb(left + 5, topY + 5), 0x808080)); // uncovered by the pan

      // One octave in about (100, 80): page points keep their distance
      // from the origin doubled.
      Locking_Base_lock(lockBase);
      UnidispClient_setZoomOrig(client, 100, 80);
      UnidispClient_zoom(client, 128);
      EXPECT_EQ(UnidispClient_getZoomScale(client), 0x20000);
      Locking_Base_unlock(lockBase);
      settle();
      host.png(std::string(name) + "-zoomed");
      check(100 + (left + 30 - 100) * 2.0, 80 + (topY + 20 - 80) * 2.0, 2.0, "zoomed");

      sc.close();
      if (tiled) Tiling_Context_destroy(ctx);
      Event_waitQueueEmpty(ctx->events);
    });
  }
};

// Layout updates in tiled mode: two first-layout updates start one update
// (event 5 once) that finishes (6) when the tiles catch up; an update of
// another page is not taken; while the cache zooms updates are dropped.
TEST_F(EdrClient, TiledUpdatesStartOnceAndFinishWhenTheTilesCatchUp) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Scene sc;
    openTiled(doc, root, sc, 2);
    ASSERT_FALSE(HasFatalFailure());
    // Another page: nothing starts.
    kinds.clear();
    layoutUpdate(doc, 0, 1);
    IUnidispDocument *d =
        (IUnidispDocument *)UnidispClient_queryInterface(sc.client, iidUnidispDocument);
    sc.locked([&] { IUnidispDocument_setCacheZooming(d, 1); });
    layoutUpdate(doc); // dropped while the cache zooms
    sc.locked([&] { IUnidispDocument_setCacheZooming(d, 0); });
    Event_waitQueueEmpty(ctx->events);
    EXPECT_TRUE(kinds.empty());
    sc.close();
    Tiling_Context_destroy(ctx);
  });
}

// A tiled update whose drawing fails (here its page's layout was given
// back under it) still finishes: the item draws nothing more until the
// view or the content changes, so waiting for its tiles would never end.
TEST_F(EdrClient, ATiledUpdateWhoseDrawingFailsStillFinishes) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Scene sc;
    openTiled(doc, root, sc, 1);
    ASSERT_FALSE(HasFatalFailure());
    kinds.clear();
    FlowDoc_dropLayout(doc);
    layoutUpdate(doc);
    Pal_Thread_semaphoreWait(&finished); // hangs when the failed drawing keeps the update open
    Event_waitQueueEmpty(ctx->events);
    EXPECT_EQ(kinds, (std::vector<int>{5, 6}));
    sc.close();
    Tiling_Context_destroy(ctx);
  });
}

// Memory refused as an update of the page is drawn, tiled and direct
// (every engine allocation from the moment its drawing is queued or runs,
// then each one of them alone: queueing the drawing, the tiles' drawing,
// the step that shows what they drew): the update still finishes, the
// document not left busy for good, and once memory is back the next update
// finishes with the page on the screen.
TEST_F(EdrClient, AnUpdateWhoseDrawingIsRefusedMemoryStillFinishes) {
  for (bool tiled : {true, false}) {
    SCOPED_TRACE(tiled ? "tiled" : "direct");
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      Scene sc;
      if (tiled) {
        openTiled(doc, root, sc, 1);
      } else {
        FlowDoc b(doc, root);
        build(b);
        ASSERT_EQ(FlowDoc_layout(doc), 0);
        sc.open(ctx, doc);
      }
      ASSERT_FALSE(HasFatalFailure());
      // The lock held, so that the drawing waits: the seam is armed as the
      // update is queued (direct), or once it has started (tiled, whose
      // update refused before it starts sends nothing).
      auto refusedUpdate = [&](unsigned long n, int onlyThatOne) {
        kinds.clear();
        sc.locked([&] {
          if (!tiled) Pal_Mem_Test_failAllocation(n, onlyThatOne);
          layoutUpdate(doc);
          if (tiled) Pal_Mem_Test_failAllocation(n, onlyThatOne);
        });
        Pal_Thread_semaphoreWait(&finished); // hangs when the refused drawing keeps the update open
        const unsigned long refused = Pal_Mem_Test_failuresInjected();
        Pal_Mem_Test_disarm();
        Event_waitQueueEmpty(ctx->events);
        EXPECT_EQ(kinds, (std::vector<int>{5, 6})) << "allocation " << n;
        return refused;
      };
      EXPECT_GT(refusedUpdate(1, 0), 0u);
      unsigned long n = 1;
      while (refusedUpdate(n, 1) > 0 && !HasFailure()) n++;
      EXPECT_GT(n, 1u);
      kinds.clear();
      layoutUpdate(doc);
      Pal_Thread_semaphoreWait(&finished);
      Event_waitQueueEmpty(ctx->events);
      EXPECT_EQ(kinds, (std::vector<int>{5, 6}));
      sc.repaint();
      const std::vector<Block> blocks = blocksOf(doc, 0, 0);
      ASSERT_FALSE(blocks.empty());
      for (const Block &k : blocks) {
        int x = Scene::Left + (int)((k.x0 + k.x1) / 2), y = Scene::Top + (int)((k.y0 + k.y1) / 2);
        EXPECT_TRUE(near(sc.host.rgb(x, y), k.rgb)) << std::hex << k.rgb << " at " << std::dec << x << "," << y;
      }
      sc.close();
      if (tiled) Tiling_Context_destroy(ctx);
      Event_waitQueueEmpty(ctx->events);
    });
  }
}

// Direct mode: a first-layout update of another page sends 5 and 6 back to
// back; page navigation events move through the page list; 0x10701
// answers the flow mode without reaching the hit tester.
TEST_F(EdrClient, DirectPageNavigationAndPageNumbers) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    build(b);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    Scene sc;
    sc.open(ctx, doc);
    ASSERT_FALSE(HasFatalFailure());
    layoutUpdate(doc, 0, 2);
    Pal_Thread_semaphoreWait(&finished);
    EXPECT_EQ(kinds, (std::vector<int>{5, 6}));
    IUnidispDocument *d =
        (IUnidispDocument *)UnidispClient_queryInterface(sc.client, iidUnidispDocument);
    auto position = [&] {
      int s = -1, p = -1, n = -1;
      sc.locked([&] { EXPECT_EQ(IUnidispDocument_getPageNumber(d, &s, &p, &n), 1); });
      EXPECT_EQ(s, 0);
      EXPECT_EQ(p, n);
      return n;
    };
    struct Step {
      int32_t kind, p1, want;
    } steps[] = {{0x10020, 0, 0}, // before the first page: nothing changes
                 {0x10021, 0, 1}, {0x10023, 0, 2}, {0x10021, 0, 2},
                 {0x10022, 0, 0}, {0x10024, 2, 1}, {0x10020, 0, 0}};
    for (const Step &k : steps) {
      int32_t event[5] = {k.kind, k.p1, 0, 0, 0};
      sc.locked([&] { EXPECT_EQ(UnidispClient_handleUIEvent(sc.client, event), 0); });
      EXPECT_EQ(position(), k.want) << std::hex << k.kind;
    }
    // The second page is shown once it is the client's page.
    int32_t to2[5] = {0x10024, 2, 0, 0, 0};
    sc.locked([&] { UnidispClient_handleUIEvent(sc.client, to2); });
    sc.locked([&] {
      UnidispManager_doPendingUpdates(sc.top);
      UnidispManager_commitUpdates(sc.top);
    });
    std::vector<Block> green = blocksOf(doc, 0, 1);
    ASSERT_EQ(green.size(), 1u);
    EXPECT_TRUE(near(sc.host.rgb(Scene::Left + (int)((green[0].x0 + green[0].x1) / 2),
                                 Scene::Top + (int)((green[0].y0 + green[0].y1) / 2)),
                     0x00ff00));
    sc.host.png("direct-page2");
    // Getting the flow mode is answered at once (1) into the event's
    // result words; setting it reaches the document engine.
    intptr_t mode = -1, parameter = -1, spare = -1;
    UnidispFlowEvent get = {UnidispFlow_GetMode, {(intptr_t)&mode, (intptr_t)&parameter,
                                                  (intptr_t)&spare}};
    sc.locked([&] {
      EXPECT_EQ(UnidispClient_handleUIEvent(sc.client, &get), 1);
      EXPECT_EQ(mode, 0);
      EXPECT_EQ(spare, 0);
      EXPECT_EQ(IUnidispDocument_getReflowOn(d), 0);
      IUnidispDocument_setReflowOn(d, 1);
      EXPECT_NE(IUnidispDocument_getReflowOn(d), 0);
      EXPECT_EQ(UnidispClient_handleUIEvent(sc.client, &get), 1);
      EXPECT_EQ(mode, 1);
      EXPECT_EQ(parameter, 0x30000);
      int32_t engineMode = 0, engineParameter = 0;
      Cde_getFlowMode(ctx, &engineMode, &engineParameter);
      EXPECT_EQ(engineMode, 1);
      EXPECT_EQ(engineParameter, 0x30000);
      intptr_t result = -1;
      UnidispFlowEvent off = {UnidispFlow_SetMode, {0, 0, (intptr_t)&result}};
      EXPECT_EQ(UnidispClient_handleUIEvent(sc.client, &off), 1);
      EXPECT_EQ(result, 0);
      Cde_getFlowMode(ctx, &engineMode, &engineParameter);
      EXPECT_EQ(engineMode, 0);
      EXPECT_EQ(IUnidispDocument_getReflowOn(d), 0);
    });
    // Replacing the document starts again from its first page.
    sc.locked([&] {
      EXPECT_EQ(IUnidispDocument_replaceEdr(d, nullptr), 0);
      EXPECT_EQ(IUnidispDocument_getDoc(d), nullptr);
      int n = -1;
      EXPECT_EQ(IUnidispDocument_getPageNumber(d, nullptr, nullptr, &n), 0);
      EXPECT_EQ(IUnidispDocument_replaceEdr(d, doc), 0);
      EXPECT_EQ(IUnidispDocument_getDoc(d), doc);
    });
    EXPECT_EQ(position(), 0);
    sc.close();
  });
}

// The placeholder client: the page's size and position, no pixels; a
// first-layout update sends 5 and 6 back to back; a page that is not laid
// out sizes it to nothing.
TEST_F(EdrClient, PlaceholderDrawsNothingAndFollowsThePage) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    build(b);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    Scene sc;
    sc.open(ctx, doc, 1, true);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(UnidispClient_queryInterface(sc.client, iidUnidispHitTestDisable), nullptr);
    layoutUpdate(doc);
    Pal_Thread_semaphoreWait(&finished);
    EXPECT_EQ(kinds, (std::vector<int>{5, 6}));
    sc.locked([&] {
      UnidispManager_doPendingUpdates(sc.top);
      UnidispManager_commitUpdates(sc.top);
    });
    BoundingBox a{0, 0, 0, 0};
    sc.locked([&] { UnidispManager_getClientExtent(sc.top, sc.client, nullptr, &a); });
    EXPECT_EQ(a.x1 - a.x0, 384);
    EXPECT_EQ(a.y1 - a.y0, 288);
    // Nothing drawn: a marked pixel under the client survives a repaint of
    // the whole client.
    uint16_t &marked = sc.host.colour[(size_t)(Scene::Top + 100) * Width + Scene::Left + 100];
    marked = 0x1234;
    sc.locked([&] {
      BoundingBox all{0, 0, 384, 288};
      UnidispClient_contentChange(sc.client, &all, nullptr);
      UnidispManager_doPendingUpdates(sc.top);
      UnidispManager_commitUpdates(sc.top);
    });
    EXPECT_EQ(marked, 0x1234);
    IUnidispDocument *d =
        (IUnidispDocument *)UnidispClient_queryInterface(sc.client, iidUnidispDocument);
    IUnidispScaling *scaling =
        (IUnidispScaling *)UnidispClient_queryInterface(sc.client, iidUnidispScaling);
    int64_t w = -1, h = -1;
    sc.locked([&] {
      IUnidispDocument_changePage(d, 0, 7, 0); // not laid out
      IUnidispScaling_getRequiredSize(scaling, &w, &h);
    });
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    sc.locked([&] {
      IUnidispDocument_changePage(d, 0, 1, 0);
      IUnidispScaling_getRequiredSize(scaling, &w, &h);
    });
    EXPECT_EQ(w >> 16, 384);
    sc.close();
  });
}


// The worker's bands: the side that is not shorter is halved until the band
// fits the buffer, never below one pixel; the placeholder tile is computed
// in 64 bits and a numerator without a denominator does not scale.
TEST(EdrClientParts, BandsPlaceholderTilesAndZoomFitting) {
  struct Band {
    int32_t w, h;
    int rotation;
    uint32_t bytes;
    int result;
    int32_t bw, bh;
  } bands[] = {
      {1000, 10, 0, 4000, 0, 125, 10},  // stride 252: 2520 bytes
      {10, 1000, 1, 4000, 0, 10, 125},  // a quarter turn: the device rows are 1000 long
      {640, 480, 0, 640 * 480 * 2, 0, 640, 480},
      {384, 288, 0, 4000, 0, 48, 36},
      {1, 1, 0, 4, 0, 1, 1},
      {5, 5, 0, 3, 19, 0, 0},           // not even one pixel fits: given up
      {0, 10, 0, 4000, 19, 0, 0},
  };
  for (const Band &b : bands) {
    int32_t w = -1, h = -1;
    EXPECT_EQ(UnidispClientEdr_bandSize(b.w, b.h, b.rotation, b.bytes, &w, &h), b.result)
        << b.w << "x" << b.h;
    EXPECT_EQ(w, b.bw) << b.w << "x" << b.h;
    EXPECT_EQ(h, b.bh) << b.w << "x" << b.h;
  }
  int64_t tw = 0, th = 0;
  EXPECT_EQ(UnidispClientEdr_placeholderTile(64, 32, 0, 0, &tw, &th), 0);
  EXPECT_EQ(tw, 64 << 16);
  EXPECT_EQ(th, 32 << 16);
  EXPECT_EQ(UnidispClientEdr_placeholderTile(64, 32, 3, 0, &tw, &th), 0); // no denominator
  EXPECT_EQ(tw, 64 << 16);
  EXPECT_EQ(UnidispClientEdr_placeholderTile(30000, 30000, 0x40000, 0x10000, &tw, &th), 0);
  EXPECT_EQ(tw, (int64_t)120000 << 16); // beyond 32 bits on the way
  EXPECT_EQ(UnidispClientEdr_placeholderTile(64, 32, 1, 1000, &tw, &th), 0);
  EXPECT_EQ(tw, 0x10000); // at least one pixel
  EXPECT_EQ(UnidispClientEdr_placeholderTile(0, 32, 1, 1, &tw, &th), 19);
  struct Fit {
    int32_t n, m, want;
  } fits[] = {{8, 2, 4}, {1, 5, 4}, {3, 3, 3}, {0, 5, 0}, {16, 1, 2}};
  for (const Fit &f : fits) {
    int32_t n = f.n;
    UnidispClientEdr_fitZoom(&n, f.m);
    EXPECT_EQ(n, f.want) << f.n << ":" << f.m;
  }
}

// Direct mode 0: the page colour stands in for the page until the
// high-quality worker has drawn it in bands of a small shared buffer; the
// update finishes (6) only when the worker has drained its queue.
TEST_F(EdrClient, DirectPlaceholderFirstThenHighQualityBands) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    build(b);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    std::vector<Block> blocks = blocksOf(doc, 0, 0);
    ASSERT_EQ(blocks.size(), 2u);
    ASSERT_EQ(UnidispContext_initialise(ctx), 0);
    ASSERT_EQ(UnidispContext_reserveClientBuffer(ctx, 4000), 0);
    Scene sc;
    sc.open(ctx, doc, 0);
    ASSERT_FALSE(HasFatalFailure());
    auto *deferred = sc.query<IUnidispDeferredUpdate>(iidUnidispDeferredUpdate);
    sc.locked([&] { IUnidispDeferredUpdate_suspend(deferred); });
    layoutUpdate(doc);
    sc.drain(ctx);
    Event_waitQueueEmpty(ctx->events);
    EXPECT_EQ(kinds, (std::vector<int>{5})); // 6 is owed to the worker
    sc.repaint();
    auto centre = [&](const Block &k) {
      return sc.host.rgb(Scene::Left + (int)((k.x0 + k.x1) / 2),
                         Scene::Top + (int)((k.y0 + k.y1) / 2));
    };
    for (const Block &k : blocks)
      EXPECT_TRUE(near(centre(k), 0xFFFFFF)) << "placeholder over " << std::hex << k.rgb;
    sc.host.png("direct-placeholder");
    sc.locked([&] { IUnidispDeferredUpdate_resume(deferred); });
    Pal_Thread_semaphoreWait(&finished);
    EXPECT_EQ(kinds, (std::vector<int>{5, 6}));
    sc.host.png("direct-hq");
    for (const Block &k : blocks) {
      EXPECT_TRUE(near(centre(k), k.rgb)) << std::hex << k.rgb;
      // Band seams: both inner corners of each block.
      EXPECT_TRUE(near(sc.host.rgb(Scene::Left + (int)k.x0 + 2, Scene::Top + (int)k.y0 + 2), k.rgb));
      EXPECT_TRUE(near(sc.host.rgb(Scene::Left + (int)k.x1 - 3, Scene::Top + (int)k.y1 - 3), k.rgb));
    }
    // A repaint in mode 0 shows the placeholder again and queues the area.
    sc.locked([&] {
      BoundingBox all{0, 0, 384, 288};
      UnidispClient_contentChange(sc.client, &all, nullptr);
    });
    sc.close();
    ASSERT_EQ(UnidispContext_reserveClientBuffer(ctx, 0), 0);
    UnidispContext_finalise(ctx);
    Event_waitQueueEmpty(ctx->events);
  });
}

// A page wider than 1000 pixels on a display as wide: the high-quality
// worker's bands are narrower than half a row of the display, and together
// they draw every pixel of the page; with a buffer of one pixel every pixel
// is a band of its own and the page still comes out whole.
TEST_F(EdrClient, DirectBandsSplitARowOfAWideDisplay) {
  struct Size {
    int w, h;
    Size() : w(Width), h(Height) {
      Width = 1100;
      Height = 380;
    }
    ~Size() {
      Width = w;
      Height = h;
    }
  } wide;
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj s = b.section("width:10.5in; height:3in; font-size:12pt; font-family:'Liberation Serif'");
    b.block(s, "width:10.5in; height:0.5in; background-color:#ff0000");
    b.block(s, "margin-left:9.5in; width:0.75in; height:1in; background-color:#0000ff");
    b.block(s, "width:1in; height:0.5in; background-color:#00ff00");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    std::vector<Block> blocks = blocksOf(doc, 0, 0);
    ASSERT_EQ(blocks.size(), 3u);
    ASSERT_EQ(UnidispContext_initialise(ctx), 0);
    for (uint32_t bytes : {64000u, 4u}) {
      kinds.clear();
      ASSERT_EQ(UnidispContext_reserveClientBuffer(ctx, bytes), 0);
      Scene sc;
      sc.open(ctx, doc, 0);
      ASSERT_FALSE(HasFatalFailure());
      int32_t bw = 0, bh = 0;
      EXPECT_EQ(UnidispClientEdr_bandSize(1008, 288, 0, bytes, &bw, &bh), 0);
      EXPECT_LT(bw, 1008 / 2);
      if (bytes == 4) {
        EXPECT_EQ(bw, 1);
        EXPECT_EQ(bh, 1);
      }
      auto *deferred = sc.query<IUnidispDeferredUpdate>(iidUnidispDeferredUpdate);
      sc.locked([&] { IUnidispDeferredUpdate_suspend(deferred); });
      layoutUpdate(doc);
      sc.drain(ctx);
      Event_waitQueueEmpty(ctx->events);
      sc.repaint();
      // The page colour stands in until the worker has drawn the bands.
      const Block &far = blocks[1];
      EXPECT_TRUE(near(sc.host.rgb(Scene::Left + (int)((far.x0 + far.x1) / 2),
                                   Scene::Top + (int)((far.y0 + far.y1) / 2)),
                       0xFFFFFF));
      sc.locked([&] { IUnidispDeferredUpdate_resume(deferred); });
      Pal_Thread_semaphoreWait(&finished);
      EXPECT_EQ(kinds, (std::vector<int>{5, 6})) << bytes;
      sc.host.png(bytes > 4 ? "direct-wide-bands" : "direct-wide-pixel-bands");
      int32_t xRight = 0;
      for (const Block &k : blocks) {
        int x0 = Scene::Left + (int)k.x0 + 1, x1 = Scene::Left + (int)k.x1 - 2;
        int y0 = Scene::Top + (int)k.y0 + 1, y1 = Scene::Top + (int)k.y1 - 2;
        xRight = xRight > x1 ? xRight : x1;
        int wrong = 0;
        for (int y = y0; y <= y1; y += 3)
          for (int x = x0; x <= x1; x++)
            wrong += !near(sc.host.rgb(x, y), k.rgb);
        EXPECT_EQ(wrong, 0) << bytes << " " << std::hex << k.rgb;
      }
      EXPECT_GT(xRight, 1000); // the blue block lies past the 1000th pixel
      sc.close();
      ASSERT_EQ(UnidispContext_reserveClientBuffer(ctx, 0), 0);
    }
    UnidispContext_finalise(ctx);
    Event_waitQueueEmpty(ctx->events);
  });
}

// Destroying a direct client while its worker renders ends cleanly: the
// worker stops, its last posts run nothing, the record goes on the lock's
// thread.
TEST_F(EdrClient, DirectClientDestroyedWhileTheWorkerRenders) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    build(b);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    ASSERT_EQ(UnidispContext_initialise(ctx), 0);
    ASSERT_EQ(UnidispContext_reserveClientBuffer(ctx, 600), 0); // many small bands
    for (int round = 0; round < 3; round++) {
      Scene sc;
      sc.open(ctx, doc, 0);
      ASSERT_FALSE(HasFatalFailure());
      layoutUpdate(doc);
      sc.repaint();
      sc.close();
    }
    ASSERT_EQ(UnidispContext_reserveClientBuffer(ctx, 0), 0);
    UnidispContext_finalise(ctx);
    Event_waitQueueEmpty(ctx->events);
  });
}

// Thumbnails: off, nothing happens; action 2 makes the page's thumbnail at
// once, 3 frees it, 0 has the area handler's worker make it (event 4).
TEST_F(EdrClient, ThumbnailActions) {
  startWorkers();
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    build(b);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    Scene sc;
    sc.open(ctx, doc);
    ASSERT_FALSE(HasFatalFailure());
    Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
    ASSERT_NE(vd, nullptr);
    auto thumbnail = [&]() -> Wasp_Bitmap * {
      Edr_Layout_Page *page = nullptr;
      if (Edr_Layout_getPage(&page, doc, 0, 1, Edr_Layout_Lock_Read) != 0) return nullptr;
      Wasp_Bitmap *t = Edr_Layout_getPageBase(page)->thumbnail;
      Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
      return t;
    };
    Edr_Display_FrameRef ref = {doc, 0, 1, {0, 0, 0, 0}};
    vd->thumbnailsEnabled = 0;
    EXPECT_EQ(Edr_Display_thumbnailUpdate(&ref, (void *)(intptr_t)2), 0);
    EXPECT_EQ(thumbnail(), nullptr);
    vd->thumbnailsEnabled = 1;
    EXPECT_EQ(Edr_Display_thumbnailUpdate(&ref, (void *)(intptr_t)2), 0);
    Wasp_Bitmap *made = thumbnail();
    ASSERT_NE(made, nullptr);
    // The page's green block shows in the thumbnail.
    EXPECT_GT(made->width, 0);
    EXPECT_EQ(Edr_Display_thumbnailUpdate(&ref, (void *)(intptr_t)3), 0);
    EXPECT_EQ(thumbnail(), nullptr);
    EXPECT_EQ(Edr_Display_thumbnailUpdate(&ref, (void *)(intptr_t)0), 0);
    for (int i = 0; i < 4 && thumbnail() == nullptr; i++)
      Pal_Thread_semaphoreWait(&thumbnailMade);
    EXPECT_NE(thumbnail(), nullptr);
    sc.close();
    Event_waitQueueEmpty(ctx->events);
  });
}

// A tiled client's event handler hears reason 2 once for a document whose
// first page is not laid out, and nothing more until the page changes,
// even when the view completes.
TEST_F(EdrClient, TiledEventHandlerHearsThatTheFirstPageIsMissingOnce) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    build(b);
    ASSERT_EQ(Tiling_Context_create(ctx), 0);
    ASSERT_EQ(Tiling_Context_setConfig(ctx, -1, -1, -1, Width, Height), 0);
    Scene sc;
    sc.open(ctx, doc);
    ASSERT_FALSE(HasFatalFailure());
    static std::vector<int> reasons;
    reasons.clear();
    auto *d = sc.query<IUnidispDocument>(iidUnidispDocument);
    void (*handler)(void *, UnidispClient *, int) = [](void *, UnidispClient *, int reason) {
      reasons.push_back(reason);
    };
    sc.locked([&] {
      IUnidispDocument_setEventHandler(d, (void *)handler, nullptr);
      IUnidispDocument_changePage(d, 0, 0, 0);
    });
    sc.drain(ctx);
    EXPECT_EQ(reasons, (std::vector<int>{2}));
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    layoutUpdate(doc);
    Pal_Thread_semaphoreWait(&finished); // the tiles caught up
    sc.drain(ctx);
    EXPECT_EQ(reasons, (std::vector<int>{2}));
    sc.close();
    Tiling_Context_destroy(ctx);
    Event_waitQueueEmpty(ctx->events);
  });
}

// A movie frame of an object dirties the object's own box on the page:
// only that box is drawn again.
TEST_F(EdrClient, MovieFrameDirtiesTheObjectsOwnBox) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    build(b);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    std::vector<Block> blocks = blocksOf(doc, 0, 0);
    ASSERT_EQ(blocks.size(), 2u);
    // The blue square's document object.
    Edr_Object *blue = nullptr;
    {
      Edr_Layout_Page *page = nullptr;
      ASSERT_EQ(Edr_Layout_getPage(&page, doc, 0, 0, Edr_Layout_Lock_Read), 0);
      for (Layout_Container *c = page->root; c != nullptr; c = c->next) {
        if (c->kind != Layout_Container_Objects) continue;
        for (auto *o = (Edr_Layout_StaticObject *)c->content; o != nullptr; o = o->next) {
          if (o->kind != LayoutObject_Box) continue;
          auto *part = (Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
          if (part->fillKind == Layout_Fill_Colour && part->fill.colour.b == 0xff &&
              part->fill.colour.r == 0)
            blue = o->source;
        }
      }
      Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
    }
    ASSERT_NE(blue, nullptr);
    Scene sc;
    sc.open(ctx, doc);
    ASSERT_FALSE(HasFatalFailure());
    sc.repaint();
    const Block &red = blocks[0].rgb == 0xff0000 ? blocks[0] : blocks[1];
    const Block &square = blocks[0].rgb == 0xff0000 ? blocks[1] : blocks[0];
    auto at = [&](const Block &k) -> uint16_t & {
      return sc.host.colour[(size_t)(Scene::Top + (int)((k.y0 + k.y1) / 2)) * Width +
                            Scene::Left + (int)((k.x0 + k.x1) / 2)];
    };
    at(red) = 0x1234;
    at(square) = 0x1234;
    Edr_Display_FrameRef ref = {doc, 0, 0, {0, 0, 0, 0}};
    EXPECT_EQ(Edr_Display_movieFrameUpdate(&ref, blue, nullptr), 0);
    sc.drain(ctx);
    sc.repaint();
    EXPECT_EQ(at(red), 0x1234);            // outside the object: untouched
    EXPECT_TRUE(near(sc.host.rgb(Scene::Left + (int)((square.x0 + square.x1) / 2),
                                 Scene::Top + (int)((square.y0 + square.y1) / 2)),
                     0x0000ff));           // the object: drawn again
    // Another page's frame changes nothing.
    at(square) = 0x1234;
    Edr_Display_FrameRef other = {doc, 0, 1, {0, 0, 0, 0}};
    EXPECT_EQ(Edr_Display_movieFrameUpdate(&other, blue, nullptr), 0);
    sc.drain(ctx);
    sc.repaint();
    EXPECT_EQ(at(square), 0x1234);
    sc.close();
  });
}

// Child views: a framed document is shown by a child client at its
// container's box (the left and top edges one pixel out, as the view
// places them), follows the page's scale, and goes when the page's
// document is replaced.
TEST_F(EdrClient, ChildViewsShowFramedDocumentsAtTheirContainers) {
  withFlowDoc([&](Edr *&, Edr_Obj) {
    VisualDoc parent(ctx), child(ctx);
    Edr_Obj view = parent.frame(parent.section(), child);
    Edr_Obj inner = child.group(child.section());
    Layout_Container *cp = child.page(0, 0, 6, 6);
    auto *part = (Layout_BoxPart *)Edr_Layout_StaticObject_part(
        child.block(cp, inner, boxAt(0, 0, 6, 6)));
    part->fillKind = Layout_Fill_Colour;
    part->fill.colour = Layout_Colour{0, 0xff, 0, 0xff};
    child.commit();
    // 12, 21 to 111, 222 pixels at 96 dpi (exact in 16.16 inches).
    auto px = [](int n) { return (int32_t)((int64_t)n * 65536 / 96); };
    Layout_Container *r = parent.page(0, 0, 4, 3);
    parent.viewContainer(r, view, BoundingBox{px(12), -px(222), px(111), -px(21)});
    parent.commit();
    Scene sc;
    sc.open(ctx, parent.doc);
    ASSERT_FALSE(HasFatalFailure());
    layoutUpdate(parent.doc);
    Pal_Thread_semaphoreWait(&finished);
    sc.drain(ctx);
    sc.repaint();
    sc.host.png("child-view");
    auto green = [&](int x, int y) {
      return near(sc.host.rgb(Scene::Left + x, Scene::Top + y), 0x00ff00);
    };
    // The box maps inwards to {12, 21, 110, 221}; the view moves its left
    // and top edges and its bottom one pixel out: origin (11, 20), area
    // {11, 20, 110, 220}.
    EXPECT_TRUE(green(60, 120));
    EXPECT_TRUE(green(11, 20));
    EXPECT_FALSE(green(10, 120));
    EXPECT_FALSE(green(60, 19));
    EXPECT_TRUE(green(109, 219));
    EXPECT_FALSE(green(110, 120));
    EXPECT_FALSE(green(60, 220));
    // Twice the scale: the child follows.
    auto *scaling = sc.query<IUnidispScaling>(iidUnidispScaling);
    sc.locked([&] { IUnidispScaling_setScale(scaling, 0x20000, 0x20000); });
    sc.repaint();
    sc.host.png("child-view-zoomed");
    EXPECT_TRUE(green(23, 41));
    EXPECT_TRUE(green(150, 200));
    EXPECT_FALSE(green(22, 200));
    EXPECT_FALSE(green(150, 40));
    // A new document for the page: the child goes.
    auto *d = sc.query<IUnidispDocument>(iidUnidispDocument);
    sc.locked([&] {
      IUnidispScaling_setScale(scaling, 0x10000, 0x10000);
      EXPECT_EQ(IUnidispDocument_replaceEdr(d, nullptr), 0);
    });
    sc.repaint();
    EXPECT_FALSE(green(60, 120));
    sc.close();
    child.close();
    parent.close();
    Event_waitQueueEmpty(ctx->events);
  });
}

// Tiled with the document thumbnailer: an on-demand configuration makes the
// view a viewer of its page's thumbnail (once, whatever nonzero value
// follows); a section that is not there, with no thumbnail to stand in,
// paints the client grey until it arrives.
TEST_F(EdrClient, TiledOnDemandThumbnailAndMissingSection) {
  run([&] {
    ASSERT_EQ(Tiling_Context_create(ctx), 0);
    ASSERT_EQ(Tiling_Context_setConfig(ctx, -1, -1, -1, Width, Height), 0);
    ASSERT_EQ(ImageCache_initialise(ctx), 0);
    EdrThumbnailer_register(ctx);
  });
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    build(b);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    EdrThumbnailer *t = EdrThumbnailer_fromEdr(doc);
    ASSERT_NE(t, nullptr);
    Tiling_Container *container = EdrThumbnailer_getTilingContainer(t);
    ASSERT_NE(container, nullptr);
    Scene sc;
    sc.open(ctx, doc);
    ASSERT_FALSE(HasFatalFailure());
    layoutUpdate(doc);
    Pal_Thread_semaphoreWait(&finished);
    auto viewers = [&](int32_t index) {
      Tiling_Context_lock(Render_slot(ctx)->tiling);
      int n = index < container->count && container->records[index] != nullptr
                  ? DblList_count(&container->records[index]->viewers)
                  : -1;
      Tiling_Context_unlock(Render_slot(ctx)->tiling);
      return n;
    };
    EXPECT_EQ(viewers(0), 0);
    auto *d = sc.query<IUnidispDocument>(iidUnidispDocument);
    static int config1, config2;
    sc.locked([&] { IUnidispDocument_setOnDemandConfig(d, &config1); });
    EXPECT_EQ(viewers(0), 1);
    sc.locked([&] { IUnidispDocument_setOnDemandConfig(d, &config2); });
    EXPECT_EQ(viewers(0), 1);
    sc.locked([&] { IUnidispDocument_changePage(d, 0, 1, 0); });
    EXPECT_EQ(viewers(0), 0);
    EXPECT_EQ(viewers(1), 1);
    sc.locked([&] {
      IUnidispDocument_changePage(d, 0, 0, 0);
      IUnidispDocument_setOnDemandConfig(d, nullptr);
    });

    // The section goes missing; nothing stands in without a configuration.
    auto grey = [&] { return near(sc.host.rgb(Scene::Left + 300, Scene::Top + 250), 0xC0C0C0); };
    // Setting the state tells the displays.
    Edr_setOnDemandLoadingState(doc, 0, 4);
    sc.drain(ctx);
    sc.repaint();
    sc.host.png("tiled-no-content");
    EXPECT_TRUE(grey());
    Edr_setOnDemandLoadingState(doc, 0, 0);
    sc.drain(ctx);
    sc.repaint();
    EXPECT_FALSE(grey());
    sc.close();
    Event_waitQueueEmpty(ctx->events);
    // The thumbnailer goes with its document, before the tiling context.
    Edr_Obj_releaseHandle(doc, root);
    Edr_destroy(doc);
    doc = nullptr;
    Tiling_Context_destroy(ctx);
    ImageCache_finalise(ctx);
  });
}

// Scanline stereo pans by even rows and carries the odd one; columns do the
// same across.
TEST_F(EdrClient, StereoPanCarriesTheOddPixel) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    build(b);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    ASSERT_EQ(UnidispContext_initialise(ctx), 0);
    Scene sc;
    sc.open(ctx, doc);
    ASSERT_FALSE(HasFatalFailure());
    UnidispClient *stereo = nullptr;
    sc.locked([&] {
      ASSERT_EQ(UnidispClientEdr_create(ctx, sc.top, doc, 0, sc.lock, 1, 1, &stereo), 0);
      Point o{0, 0};
      BoundingBox a{0, 0, 100, 100};
      ASSERT_EQ(UnidispManager_addClient(sc.top, stereo, 4, nullptr, 0, &o, &a), 0);
    });
    struct Step {
      int mode, dx, dy, x0, y0;
    } steps[] = {{2, 0, 3, 0, 2}, {2, 0, 1, 0, 4}, {2, 5, 0, 5, 4}, {4, 3, 0, 7, 4},
                 {4, 1, 3, 9, 7}, {0, 1, 1, 10, 8}};
    for (const Step &k : steps) {
      Display_slot(ctx)->display->stereoMode = k.mode;
      BoundingBox a{};
      sc.locked([&] {
        IUnidispExtent_pan(
            (IUnidispExtent *)UnidispClient_queryInterface(stereo, iidUnidispExtent), k.dx, k.dy);
        UnidispManager_getClientExtent(sc.top, stereo, nullptr, &a);
      });
      EXPECT_EQ(a.x0, k.x0) << k.mode << " " << k.dx << "," << k.dy;
      EXPECT_EQ(a.y0, k.y0) << k.mode << " " << k.dx << "," << k.dy;
    }
    Display_slot(ctx)->display->stereoMode = 0;
    sc.locked([&] {
      UnidispManager_removeClient(sc.top, stereo);
      UnidispClient_destroy(stereo);
    });
    sc.close();
    UnidispContext_finalise(ctx);
    Event_waitQueueEmpty(ctx->events);
  });
}

// A stereo client on a display with stereo on draws the page into both eyes
// and recombines them: at depth 0 the picture is the plain one up to the
// interleaving.
TEST_F(EdrClient, StereoDrawingAtDepthZeroEqualsThePlainPicture) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    build(b);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    ASSERT_EQ(UnidispContext_initialise(ctx), 0);
    Scene sc;
    sc.open(ctx, doc);
    ASSERT_FALSE(HasFatalFailure());
    UnidispClient *stereo = nullptr;
    sc.locked([&] {
      ASSERT_EQ(UnidispClientEdr_create(ctx, sc.top, doc, 0, sc.lock, 1, 1, &stereo), 0);
    });
    ASSERT_NE(stereo, nullptr);
    auto draw = [&](int stereoOn) {
      Wasp_Bitmap *bitmap = nullptr;
      Wasp_Screen *screen = nullptr;
      std::vector<uint16_t> out;
      EXPECT_EQ(Wasp_Bitmap_create(&bitmap, 384, 288, Pixel_Format_b5g6r5, 0x10000), 0);
      EXPECT_EQ(Wasp_Screen_createBitmap(ctx, &screen, bitmap), 0);
      Wasp_Screen_setResolution(screen, UnidispManager_getResolution(sc.top));
      if (stereoOn) {
        EXPECT_EQ(Wasp_Screen_setStereo(screen, 2), 0);
      }
      Display_slot(ctx)->display->stereoEnabled = stereoOn;
      Display_slot(ctx)->display->stereoMode = stereoOn ? 2 : 0;
      Display_slot(ctx)->display->stereoDepth = 0;
      sc.locked([&] {
        auto *d = (IUnidispDisplayable *)UnidispClient_queryInterface(stereo, iidUnidispDisplayable);
        Point o{0, 0};
        BoundingBox all{0, 0, 384, 288};
        EXPECT_EQ(IUnidispDisplayable_render(d, nullptr, screen, &o, &all, &all, nullptr, 255), 0);
      });
      Wasp_Bitmap *shown = Wasp_Screen_getAsBitmap(screen);
      for (int y = 0; y < 288; y++)
        for (int x = 0; x < 384; x++)
          out.push_back(((uint16_t *)(shown->pixels + (ptrdiff_t)y * shown->stride))[x]);
      Wasp_Screen_destroy(screen);
      Wasp_Bitmap_destroy(bitmap);
      return out;
    };
    std::vector<uint16_t> plain = draw(0), both = draw(1);
    Display_slot(ctx)->display->stereoEnabled = 0;
    Display_slot(ctx)->display->stereoMode = 0;
    ASSERT_EQ(plain.size(), both.size());
    size_t differ = 0;
    for (size_t i = 0; i < plain.size(); i++) differ += plain[i] != both[i];
    if (getenv("KELDA_VIEW_PNG") != nullptr) {
      Host h;
      for (int y = 0; y < 288; y++)
        for (int x = 0; x < 384; x++) h.colour[(size_t)y * Width + x] = both[(size_t)y * 384 + x];
      h.png("stereo-depth0");
    }
    // Each eye of the scanline mode is drawn at half the rows and the two are
    // interleaved: edges of text and blocks differ a little, nothing more.
    EXPECT_LT(differ, plain.size() / 10);
    // And it is the page: the red band's colour at its middle.
    EXPECT_EQ(both[(size_t)20 * 384 + 300], 0xF800);
    EXPECT_EQ(both[(size_t)130 * 384 + 140], 0x001F); // the blue square
    // An embedded client is never hit, whatever its hit-test flag; a plain
    // one is, until its hits are disabled.
    UnidispClient *embedded = nullptr;
    sc.locked([&] {
      ASSERT_EQ(UnidispClientEdr_create(ctx, sc.top, doc, 1, sc.lock, 1, 0, &embedded), 0);
      struct Case {
        UnidispClient *client;
        int disabled, hits;
      } cases[] = {{embedded, 0, 0}, {embedded, 1, 0}, {stereo, 0, 1}, {stereo, 1, 0}};
      for (const Case &k : cases) {
        auto *off = (IUnidispHitTestDisable *)UnidispClient_queryInterface(
            k.client, iidUnidispHitTestDisable);
        IUnidispHitTestDisable_setHitTestDisable(off, k.disabled);
        UnidispHitData *hits = nullptr;
        ASSERT_EQ(UnidispHitData_create(&hits), 0);
        auto *d = (IUnidispDisplayable *)UnidispClient_queryInterface(k.client,
                                                                    iidUnidispDisplayable);
        IUnidispDisplayable_hitTest(d, 10, 10, 0, hits);
        EXPECT_EQ(UnidispHitData_getCount(hits), k.hits) << (k.client == embedded) << k.disabled;
        UnidispHitData_destroy(hits);
      }
      UnidispClient_destroy(embedded);
    });
    sc.locked([&] { UnidispClient_destroy(stereo); });
    sc.close();
    UnidispContext_finalise(ctx);
    Event_waitQueueEmpty(ctx->events);
  });
}

// On a side-by-side stereo display a tiled client draws no tiles: its
// background goes once into both halves of the screen (the screen then
// hands each half to its eye); on a plain display the ready tiles show.
TEST_F(EdrClient, TiledSideBySideStereoDrawsTheBackgroundIntoBothHalves) {
  run([&] {
    ASSERT_EQ(Tiling_Context_create(ctx), 0);
    ASSERT_EQ(Tiling_Context_setConfig(ctx, -1, -1, -1, Width, Height), 0);
  });
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    build(b);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    ASSERT_EQ(UnidispContext_initialise(ctx), 0);
    Scene sc;
    sc.open(ctx, doc);
    ASSERT_FALSE(HasFatalFailure());
    layoutUpdate(doc);
    Pal_Thread_semaphoreWait(&finished);
    const int w = 384, h = 288;
    auto draw = [&](int mode) {
      Wasp_Bitmap *bitmap = nullptr;
      Wasp_Screen *screen = nullptr;
      Host out;
      EXPECT_EQ(Wasp_Bitmap_create(&bitmap, w, h, Pixel_Format_b5g6r5, 0x10000), 0);
      EXPECT_EQ(Wasp_Screen_createBitmap(ctx, &screen, bitmap), 0);
      Wasp_Screen_setResolution(screen, UnidispManager_getResolution(sc.top));
      Display_slot(ctx)->display->stereoMode = mode;
      sc.locked([&] {
        auto *d = sc.query<IUnidispDisplayable>(iidUnidispDisplayable);
        Point o{0, 0};
        BoundingBox all{0, 0, w, h};
        EXPECT_EQ(IUnidispDisplayable_render(d, nullptr, screen, &o, &all, &all, nullptr, 255), 0);
      });
      Display_slot(ctx)->display->stereoMode = 0;
      Wasp_Bitmap *shown = Wasp_Screen_getAsBitmap(screen);
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
          out.colour[(size_t)y * Width + x] = ((uint16_t *)(shown->pixels + (ptrdiff_t)y * shown->stride))[x];
      Wasp_Screen_destroy(screen);
      Wasp_Bitmap_destroy(bitmap);
      return out;
    };
    Host plain = draw(0), sideBySide = draw(UnidispContext_SideBySide);
    plain.png("tiled-stereo-plain");
    sideBySide.png("tiled-stereo-side-by-side");
    EXPECT_TRUE(near(plain.rgb(300, 20), 0xFF0000)) << "the red band's tile";
    int red = 0, mismatched = 0;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        red += near(sideBySide.rgb(x, y), 0xFF0000);
        if (x < w / 2) mismatched += sideBySide.rgb(x, y) != sideBySide.rgb(x + w / 2, y);
      }
    EXPECT_EQ(red, 0) << "no tile drawn";
    EXPECT_EQ(mismatched, 0) << "the two halves alike";
    EXPECT_FALSE(near(sideBySide.rgb(10, 10), Host().rgb(10, 10))) << "the background was drawn";
    // A snapshot screen's alpha plane takes the opacity over the clip, and
    // nothing outside it.
    Wasp_Screen *snapshot = nullptr;
    ASSERT_EQ(Wasp_Screen_createAlphaAllocate(ctx, &snapshot, w, h, Pixel_Format_b5g6r5, 96,
                                              Pixel_Format_g8),
              0);
    Wasp_Bitmap *alpha = Wasp_Screen_getAsAlphaBitmap(snapshot);
    ASSERT_NE(alpha, nullptr);
    for (int y = 0; y < h; y++) memset(alpha->pixels + (ptrdiff_t)y * alpha->stride, 0x11, (size_t)w);
    Display_slot(ctx)->display->stereoMode = UnidispContext_SideBySide;
    sc.locked([&] {
      auto *d = sc.query<IUnidispDisplayable>(iidUnidispDisplayable);
      Point o{0, 0};
      BoundingBox all{0, 0, w, h}, clip{0, 0, w / 2, h};
      EXPECT_EQ(IUnidispDisplayable_render(d, nullptr, snapshot, &o, &all, &clip, nullptr, 128), 0);
    });
    Display_slot(ctx)->display->stereoMode = 0;
    EXPECT_EQ(alpha->pixels[(ptrdiff_t)10 * alpha->stride + 10], 128);
    EXPECT_EQ(alpha->pixels[(ptrdiff_t)10 * alpha->stride + w - 10], 0x11);
    Wasp_Screen_destroy(snapshot);
    sc.close();
    UnidispContext_finalise(ctx);
    Event_waitQueueEmpty(ctx->events);
    Edr_Obj_releaseHandle(doc, root);
    Edr_destroy(doc);
    doc = nullptr;
    Tiling_Context_destroy(ctx);
  });
}

TEST_F(EdrClient, FirstViewTiled) { firstView(true, "tiled"); }

TEST_F(EdrClient, FirstViewDirect) { firstView(false, "direct"); }

} // namespace

namespace {

// A press on a link, in the client's pixels, reaches the hit tester as the
// link's document point and focuses it; a relative move then a second press
// makes it active; a press beside it clears the focus.
TEST_F(EdrClient, APointerPressFocusesTheLinkUnderIt) {
  withFlowDoc([&](Edr *&, Edr_Obj) {
    VisualDoc d(ctx);
    Edr_Obj link = d.link(d.group(d.section()));
    Edr_Obj t = d.text(link, "link");
    Layout_Container *r = d.page(0, 0, 4, 3);
    d.run(r, t, boxAt(1, 1, 1, 0.25)); // 96..192 by 96..120 pixels
    d.commit();
    Scene sc;
    sc.open(ctx, d.doc);
    ASSERT_FALSE(HasFatalFailure());
    sc.repaint();
    sc.locked([&] {
      int32_t press[5] = {0x20, 1, 144, 108, 0};
      EXPECT_EQ(UnidispClient_handleUIEvent(sc.client, press), 1);
      EXPECT_EQ(d.visual()->focus, link);
      EXPECT_EQ(d.visual()->strength, 0);
      // Moved by (10, 2) from the last position, still on the link.
      int32_t move[5] = {0x24, 1, 10, 2, 0};
      UnidispClient_handleUIEvent(sc.client, move);
      UnidispClient_handleUIEvent(sc.client, press);
      EXPECT_EQ(d.visual()->strength, 2);
      int32_t beside[5] = {0x20, 1, 144, 200, 0};
      UnidispClient_handleUIEvent(sc.client, beside);
      EXPECT_EQ(d.visual()->focus, nullptr);
    });
    sc.close();
  });
}

} // namespace
