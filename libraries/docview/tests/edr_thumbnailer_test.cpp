// The document thumbnailer over a laid-out document: page thumbnails drawn
// on the tiling thread, the count following document updates, and the
// plug-in's life with and without a tiling context.
#include <memory>
#include <string>
#include <vector>

#include "libraries/docview/tests/support/visual_fixture.h"
#include "libraries/edr/loading/cde_ondemand.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/images/image_cache.h"
#include "libraries/layout/layout.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/render/renderer.h"
#include "libraries/render/tests/tiling_fixture.h"
#include "libraries/docview/edr_thumbnailer.h"

namespace {

// 8-bit red, green and blue of a b5g6r5 pixel.
uint32_t rgb(const Wasp_Bitmap *b, int x, int y) {
  uint16_t v = *(const uint16_t *)Wasp_Bitmap_pixelAt((Wasp_Bitmap *)b, x, y);
  return (uint32_t)((v >> 11) << 3) << 16 | (uint32_t)(((v >> 5) & 63) << 2) << 8 |
         (uint32_t)((v & 31) << 3);
}

void writePng(const Wasp_Bitmap *b, const char *name) {
  std::vector<unsigned char> rgba((size_t)b->width * b->height * 4);
  for (int y = 0; y < b->height; y++)
    for (int x = 0; x < b->width; x++) {
      uint32_t c = rgb(b, x, y);
      unsigned char *p = &rgba[((size_t)y * b->width + x) * 4];
      p[0] = (unsigned char)(c >> 16), p[1] = (unsigned char)(c >> 8), p[2] = (unsigned char)c;
      p[3] = 255;
    }
  std::string path = ::testing::TempDir() + "thumbnailer-" + name + "-" + std::to_string(getpid()) + ".png";
  TabletPlatform_writePng(path.c_str(), rgba.data(), b->width, b->height, b->width * 4, 0);
}

int noTiles(void *, Tiling_Item *, Wasp_Screen *, const Point *, const BoundingBox *) { return 0; }

class Thumbnailer : public VisualTest {
protected:
  void SetUp() override {
    VisualTest::SetUp();
    run([this] {
      // Without a property store "render.on.demand" would read as 0
      // whatever a test sets.
      if (ctx->properties == nullptr) {
        ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"render-tests");
        ownStore = true;
      }
      ASSERT_EQ(Wasp_initialise(ctx), 0);
      ASSERT_EQ(Renderer_initialiseCore(ctx), 0);
      ASSERT_EQ(ImageCache_initialise(ctx), 0);
    });
  }
  void TearDown() override {
    run([this] {
      ImageCache_finalise(ctx);
      Edr_Renderer_finalise(ctx);
      Wasp_finalise(ctx);
      if (ownStore) {
        Pal_Properties_finalise(ctx, ctx->properties);
        ctx->properties = nullptr;
        ownStore = false;
      }
    });
    VisualTest::TearDown();
  }
  bool ownStore = false;
  // A page of 4 by 8 inches with a block of colour at 1, 2 inches, 2 by 1.
  void drawPages(int onDemand);
  void pageWithBlock(VisualDoc &d, Edr_Obj s, int32_t number, Layout_Colour colour) {
    Layout_Container *root = d.page(0, number, 4, 8);
    Edr_Layout_StaticObject *o = d.block(root, s, boxAt(1, 2, 2, 1));
    Layout_BoxPart *part = (Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
    part->fillKind = Layout_Fill_Colour;
    part->fill.colour = colour;
  }
};

// Two pages, red and blue, viewed in turn (requesting them from the
// document engine when onDemand), then a page that is not laid out.
void Thumbnailer::drawPages(int onDemand) {
  std::unique_ptr<VisualDoc> d;
  Tiling_Container *c = nullptr;
  Tiling_Item *viewer = nullptr;
  run([&] {
    ASSERT_EQ(Tiling_Context_create(ctx), 0);
    ASSERT_EQ(Tiling_Context_setConfig(ctx, 64, 64, 20, 0, 0), 0);
    Pal_Properties_setInt(ctx, ctx->properties, "render.on.demand", (uint32_t)onDemand, 0);
    EdrThumbnailer_register(ctx);
    d = std::make_unique<VisualDoc>(ctx);
    EdrThumbnailer *t = EdrThumbnailer_fromEdr(d->doc);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->renderOnDemand, onDemand);
    c = EdrThumbnailer_getTilingContainer(t);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->count, 0);
    Edr_Obj s = d->section();
    pageWithBlock(*d, s, 0, Layout_Colour{255, 0, 0, 255});
    pageWithBlock(*d, s, 1, Layout_Colour{0, 0, 255, 255});
    d->commit();
    // The layout reports the second page: the count follows the document.
    Layout_DisplayRecord rec = {d->doc, 0, 1, {0, 0, 0, 0}};
    EXPECT_EQ(Layout_Display_queueUpdate(&rec, 0, 0), 0);
    EXPECT_EQ(c->count, 2);
    // An update of another document changes nothing.
    VisualDoc other(ctx);
    Layout_DisplayRecord foreign = {other.doc, 0, 5, {0, 0, 0, 0}};
    (void)Layout_Display_queueUpdate(&foreign, 0, 0);
    EXPECT_EQ(c->count, 2);

    ASSERT_EQ(Tiling_Item_create(ctx, nullptr, noTiles, nullptr, &viewer), 0);
    BoundingBox e = {0, 0, 100, 200};
    Tiling_Item_setExtent(viewer, &e, 0x10000, 0x10000, 1);
    Tiling_Item_setWindow(viewer, &e);
  });
  ASSERT_NE(c, nullptr);
  const uint32_t white = 0xF8FCF8;
  struct { int32_t page; uint32_t colour; const char *name; } pages[] = {
      {0, 0xF80000, "page0"}, {1, 0x0000F8, "page1"}};
  for (auto &p : pages) {
    run([&] { ASSERT_EQ(Tiling_Item_setContainerAndIndexViewed(viewer, c, p.page, onDemand), 0); });
    // The tiling thread has drawn it by the time the scheduler is idle.
    Wasp_Bitmap *b = Tiling_Container_getThumbnail(c, p.page);
    ASSERT_NE(b, nullptr) << p.name;
    EXPECT_EQ(Tiling_Container_getThumbnailFailed(c, p.page), 0);
    writePng(b, p.name);
    // A 4 by 8 inch page fits 128 by 256 pixels: 32 to the inch.
    ASSERT_EQ(b->width, 128);
    ASSERT_EQ(b->height, 256);
    struct { int x, y; uint32_t colour; } probes[] = {
        {34, 66, p.colour}, {93, 93, p.colour}, {64, 80, p.colour}, // the block
        {28, 80, white}, {100, 80, white}, {64, 60, white}, {64, 100, white},
        {5, 5, white}, {120, 250, white}};
    for (auto &q : probes)
      EXPECT_EQ(rgb(b, q.x, q.y), q.colour) << p.name << " " << q.x << "," << q.y;
  }
  // A thumbnail asked for a page the layout has not made fails, and no
  // request is left behind.
  run([&] {
    ASSERT_EQ(Tiling_Container_setNumThumbnailItems(c, 3), 0);
    ASSERT_EQ(Tiling_Item_setContainerAndIndexViewed(viewer, c, 2, onDemand), 0);
  });
  EXPECT_EQ(Tiling_Container_getThumbnail(c, 2), nullptr);
  EXPECT_EQ(Tiling_Container_getThumbnailFailed(c, 2), 1);
  EXPECT_EQ(EdrThumbnailer_fromEdr(d->doc)->requests, nullptr);
  run([&] {
    Tiling_Item_destroy(viewer);
    d.reset();
    Tiling_Context_destroy(ctx);
  });
}

TEST_F(Thumbnailer, PagesGetThumbnailsOfTheirContent) { drawPages(0); }

// The document does not load on demand: every request is answered at once.
TEST_F(Thumbnailer, PagesRequestedOnDemandAreDrawnAtOnceWhenLoaded) { drawPages(1); }

// The document engine's queued requests other than the test's own place
// holder, under its mutex.
int queuedRequests(CdeOnDemand *od, CdeOnDemandRequest *holder) {
  int n = 0;
  Pal_Thread_doMutexLock(&od->mutex);
  for (CdeOnDemandRequest *q = od->requests; q != nullptr; q = q->next)
    if (q != holder) n++;
  Pal_Thread_doMutexUnlock(&od->mutex);
  return n;
}

// A document that loads page by page: a thumbnail asked on demand waits for
// its page, is drawn once the page arrives and its request is then ended;
// a request whose viewer leaves first is cancelled. The test plays the
// document engine's page processor: it holds the head of the request queue
// (so that no load job starts) and announces pages as the processor does,
// under the mutex, on the queued request.
TEST_F(Thumbnailer, APageRequestedOnDemandIsDrawnWhenItArrives) {
  std::unique_ptr<VisualDoc> d;
  Tiling_Container *c = nullptr;
  Tiling_Item *viewer = nullptr;
  EdrThumbnailer *t = nullptr;
  CdeOnDemand *od = nullptr;
  CdeOnDemandRequest *holder = nullptr;
  run([&] {
    ASSERT_EQ(Tiling_Context_create(ctx), 0);
    ASSERT_EQ(Tiling_Context_setConfig(ctx, 64, 64, 20, 0, 0), 0);
    Pal_Properties_setInt(ctx, ctx->properties, "render.on.demand", 1, 0);
    Pal_Properties_setInt(ctx, ctx->properties, "page.on.demand", 1, 0);
    EdrThumbnailer_register(ctx);
    d = std::make_unique<VisualDoc>(ctx);
    ASSERT_EQ(Edr_Class_set(d->doc, Edr_Class_OnDemand), 0);
    ASSERT_EQ(Edr_getOnDemandLoading(d->doc), 1);
    od = Edr_getCdeOnDemandData(d->doc);
    ASSERT_NE(od, nullptr);
    holder = (CdeOnDemandRequest *)Pal_Mem_calloc(1, sizeof(CdeOnDemandRequest));
    ASSERT_NE(holder, nullptr);
    holder->page = -1;
    od->requests = holder;
    t = EdrThumbnailer_fromEdr(d->doc);
    ASSERT_NE(t, nullptr);
    c = EdrThumbnailer_getTilingContainer(t);
    Edr_Obj s = d->section();
    pageWithBlock(*d, s, 0, Layout_Colour{255, 0, 0, 255});
    pageWithBlock(*d, s, 1, Layout_Colour{0, 0, 255, 255});
    d->commit();
    ASSERT_EQ(Tiling_Container_setNumThumbnailItems(c, 2), 0);
    ASSERT_EQ(Tiling_Item_create(ctx, nullptr, noTiles, nullptr, &viewer), 0);
    BoundingBox e = {0, 0, 100, 200};
    Tiling_Item_setExtent(viewer, &e, 0x10000, 0x10000, 1);
    Tiling_Item_setWindow(viewer, &e);
    ASSERT_EQ(Tiling_Item_setContainerAndIndexViewed(viewer, c, 1, 1), 0);
  });
  ASSERT_NE(od, nullptr);
  // Asked, not drawn: the thumbnailer waits for the page.
  EXPECT_EQ(Tiling_Container_getThumbnail(c, 1), nullptr);
  EXPECT_EQ(Tiling_Container_getThumbnailFailed(c, 1), 0);
  ASSERT_NE(t->requests, nullptr);
  EXPECT_EQ(t->requests->page, 1);
  EXPECT_EQ(t->requests->loaded, 0);
  EXPECT_EQ(queuedRequests(od, holder), 1);
  // The page arrives.
  run([&] {
    Pal_Thread_doMutexLock(&od->mutex);
    for (CdeOnDemandRequest *q = od->requests; q != nullptr; q = q->next)
      if (q != holder && q->page == 1) {
        q->notify(q->userData, q, 1);
        q->done = 1;
      }
    Pal_Thread_doMutexUnlock(&od->mutex);
  });
  Wasp_Bitmap *b = Tiling_Container_getThumbnail(c, 1);
  ASSERT_NE(b, nullptr);
  writePng(b, "ondemand-page1");
  EXPECT_EQ(rgb(b, 64, 80), 0x0000F8u);
  EXPECT_EQ(rgb(b, 5, 5), 0xF8FCF8u);
  EXPECT_EQ(t->requests, nullptr);
  EXPECT_EQ(queuedRequests(od, holder), 0);
  // A second page is asked, and its only viewer leaves before it arrives.
  run([&] { ASSERT_EQ(Tiling_Item_setContainerAndIndexViewed(viewer, c, 0, 1), 0); });
  ASSERT_NE(t->requests, nullptr);
  EXPECT_EQ(t->requests->page, 0);
  EXPECT_EQ(queuedRequests(od, holder), 1);
  run([&] { Tiling_Item_setContainerAndIndexViewed(viewer, nullptr, -1, 0); });
  EXPECT_EQ(t->requests, nullptr);
  EXPECT_EQ(queuedRequests(od, holder), 0);
  EXPECT_EQ(Tiling_Container_getThumbnail(c, 0), nullptr);
  run([&] {
    Pal_Thread_doMutexLock(&od->mutex);
    od->requests = holder->next;
    Pal_Thread_doMutexUnlock(&od->mutex);
    Pal_Mem_free(holder);
    Tiling_Item_destroy(viewer);
    d.reset();
    Tiling_Context_destroy(ctx);
    Pal_Properties_setInt(ctx, ctx->properties, "page.on.demand", 0, 0);
  });
}

TEST_F(Thumbnailer, WithoutTilingThereIsNoContainer) {
  run([&] {
    EdrThumbnailer_register(ctx);
    VisualDoc plain(ctx);
    EdrThumbnailer *t = EdrThumbnailer_fromEdr(plain.doc);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(EdrThumbnailer_getTilingContainer(t), nullptr);
    plain.close();
    EXPECT_EQ(EdrThumbnailer_fromEdr(nullptr), nullptr);
    EXPECT_EQ(EdrThumbnailer_getTilingContainer(nullptr), nullptr);
  });
}

} // namespace
