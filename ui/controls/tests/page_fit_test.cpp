// A page control fitted into a box over a laid-out document: its dimensions
// become the fitted page's, with the page's shape, as soon as the page is
// laid out, so that a caller can read them right after fitting; a size set
// afterwards stands.
#include <gtest/gtest.h>

#include <stdint.h>

#include <unistd.h>

#include <functional>
#include <string>

#include "libraries/display/client.h"
#include "libraries/edr/events/edr_display.h"
#include "libraries/fonts/font.h"
#include "libraries/layout/tests/support/flow_doc.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/render/renderer.h"
#include "libraries/start/kelda_start.h"
#include "ui/controls/document/page.h"
#include "ui/controls/tests/fileviewer_fixture.h"
#include "ui/controls/tests/image_rig.h"
#include "libraries/core/tests/support/test_fonts.h"

namespace {

const int32_t Unbounded = 0x7FFFFFFF;

// The document engine with fonts on the controls' engine, whose soft
// threads stay up for the whole run.
class PageFit : public ControlsTest {
protected:
  void SetUp() override {
    ControlsTest::SetUp();
    size_t threadsBefore = Pal_Mem_Test_allocatedBytes();
    ASSERT_EQ(KeldaTest_startSoftThreads(), 0);
    before += Pal_Mem_Test_allocatedBytes() - threadsBefore;
    ImageRig_run([this] {
      ASSERT_EQ(Kelda_Start_subset(ctx, Kelda_StartSubset_DocumentEngine, nullptr), 0);
      ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
      char tmpl[] = "/tmp/kelda_pagefit_XXXXXX";
      ASSERT_NE(mkdtemp(tmpl), nullptr);
      fontDir = tmpl;
      Url *engine = ImageRig_url("file://root" + fontDir + "/");
      ASSERT_EQ(Font_initialise(ctx, engine), 0);
      Url_destroy(engine);
      fonts = true;
      Url *liberation = ImageRig_url(KeldaTest_fontFolderUrl("liberation2"));
      EXPECT_EQ(Font_installFonts(ctx, liberation), 0);
      Url_destroy(liberation);
      if (ctx->properties == nullptr) {
        ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"controls-tests");
        ownStore = true;
      }
      ASSERT_EQ(Renderer_initialiseCore(ctx), 0);
    });
  }
  void TearDown() override {
    ImageRig_run([this] {
      Edr_Renderer_finalise(ctx);
      if (ownStore) Pal_Properties_finalise(ctx, ctx->properties), ctx->properties = nullptr;
      if (fonts) Font_finalise(ctx);
      Fs_finalise(ctx, Fs_Systems_registerFileFss);
      Kelda_Stop_subset(ctx, Kelda_StartSubset_DocumentEngine);
    });
    if (!fontDir.empty()) rmdir(fontDir.c_str());
    ControlsTest::TearDown();
  }
  // Runs body on a soft thread with a new document.
  void withDoc(std::function<void(Edr *doc, Edr_Obj root)> body) {
    ImageRig_run([&] {
      Edr *doc = nullptr;
      Edr_Obj rootObj = nullptr;
      ASSERT_EQ(Edr_create(ctx, &doc, &rootObj), 0);
      body(doc, rootObj);
      Edr_Obj_releaseHandle(doc, rootObj);
      Edr_destroy(doc);
    });
  }

  // A landscape page of 4 × 3 inches (section 0) and a portrait one of
  // 3 × 4 inches (section 1), not laid out.
  static void build(Edr *doc, Edr_Obj root) {
    FlowDoc b(doc, root);
    Edr_Obj wide = b.section("width:4in; height:3in; font-size:12pt; font-family:'Liberation Serif'");
    b.para(wide, nullptr, "A landscape page.");
    Edr_Obj tall = b.section("width:3in; height:4in; font-size:12pt; font-family:'Liberation Serif'");
    b.para(tall, nullptr, "A portrait page.");
  }

  // A screen at 96 dpi (an inch is 96 pixels) with a control context whose
  // posted work waits for lock.run(), and a 300 × 100 page control showing
  // doc, shown nowhere.
  void open(Edr *doc) {
    openScreen(640, 480, 96);
    UIControlContext_setLockingBase(uc, &lock.base);
    ASSERT_EQ(UIControl_Page_create(uc, &page), 0);
    ASSERT_EQ(UIControl_Page_setEdr(page, doc, (void *)(intptr_t)1), 0);
    ASSERT_EQ(UIControl_Control_init(control(), uc), 0);
    UIControl_Control_setDimensions(control(), 300, 100);
  }
  void close() {
    lock.drop();
    if (page != nullptr) UIControl_Object_destroy(&control()->object);
    page = nullptr;
    closeScreen();
  }

  UIControl_Control *control() { return (UIControl_Control *)page; }
  std::pair<int32_t, int32_t> size() {
    int32_t w = -1, h = -1;
    UIControl_Control_getDimensions(control(), &w, &h);
    return {w, h};
  }
  // The layout's report that section s's first page was laid out, and the
  // display client's work that follows it.
  void laidOut(Edr *doc, int32_t section) {
    Edr_Display_FrameRef ref = {doc, section, 0, {0, 0, 0, 0}};
    intptr_t one = 1;
    Edr_Display_documentUpdate((void *)(intptr_t)3, nullptr, &ref, nullptr, nullptr, &one);
    lock.run();
  }

  bool ownStore = false, fonts = false;
  std::string fontDir;
  TestLock lock;
  UIControl_Page *page = nullptr;
};

// Rounded as the display client rounds the scaled page: within a pixel.
#define EXPECT_SIZE(got, w, h, what)                                                               \
  do {                                                                                             \
    EXPECT_NEAR((got).first, (w), 1) << (what);                                                    \
    EXPECT_NEAR((got).second, (h), 1) << (what);                                                   \
  } while (0)

TEST_F(PageFit, TheControlTakesTheFittedPagesShapeAtOnce) {
  withDoc([&](Edr *doc, Edr_Obj rootObj) {
    build(doc, rootObj);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    open(doc);
    ASSERT_FALSE(HasFatalFailure());
    // Landscape 384 × 288 and portrait 288 × 384 pixels at their own size.
    struct Case {
      int32_t section, boxW, boxH, w, h;
      const char *what;
    } cases[] = {
        {0, 200, Unbounded, 200, 150, "width only"},
        {0, 300, 300, 300, 225, "the width binds"},
        {0, 1000, 150, 200, 150, "the height binds"},
        {1, 300, 300, 225, 300, "portrait"},
        {1, Unbounded, 200, 150, 200, "height only"},
        {0, 768, 1000, 768, 576, "larger than the page"},
    };
    for (const Case &c : cases) {
      ASSERT_EQ(UIControl_Page_setSectionAndPage(page, c.section, 0, 0), 0);
      ASSERT_EQ(UIControl_Page_fitTo(page, c.boxW, c.boxH), 0);
      EXPECT_SIZE(size(), c.w, c.h, c.what);
    }
    // A size given afterwards stands, also when the page changes.
    UIControl_Control_setDimensions(control(), 50, 60);
    laidOut(doc, 0);
    EXPECT_EQ(size(), std::make_pair(50, 60));
    close();
  });
}

// A page not laid out yet has no size: the control keeps its own until the
// page is laid out, then follows.
TEST_F(PageFit, APageLaidOutLaterSizesTheControlThen) {
  withDoc([&](Edr *doc, Edr_Obj rootObj) {
    build(doc, rootObj);
    open(doc);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(UIControl_Page_setSectionAndPage(page, 1, 0, 0), 0);
    ASSERT_EQ(UIControl_Page_fitTo(page, 300, 300), 0);
    EXPECT_EQ(size(), std::make_pair(300, 100));
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    laidOut(doc, 1);
    EXPECT_SIZE(size(), 225, 300, "laid out");
    close();
  });
}

} // namespace
