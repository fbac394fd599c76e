// The scrapbook blade over real controls: the open book on phone layouts
// and none on the tablet, a scrap's picture fitted to the left page (tilted
// when slightly too wide), its text on the right page and on the system
// clipboard, the placeholder (sized by the model) for a clip without a picture, and who keeps
// the clip when adding it fails.
#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <filesystem>

#include <string>
#include <vector>

#include "app/blades/blades/scrapbook_blade.h"
#include "app/blades/tests/widget_fixture.h"
#include "app/fileviewer/editing/fileviewer_clip.h"
#include "app/fileviewer/editing/fileviewer_livescrap.h"
#include "libraries/core/tests/support/test_fonts.h"
#include "libraries/edr/edr.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/editing/edr_snippet.h"
#include "ui/component/system.h"
#include "ui/interfaces/ctrl_fileviewer.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "ui/ue2/text/ue2_textfield.h"

using namespace widgettest;

namespace {

// A 100-high blade whose pages are 80 high; the picture keeps 5 pixels
// from the left page's edges, the text 4; the placeholder is 30 × 20.
const char *const ScrapbookModel = R"(
blade.scrapbook {
 width: 10;
 height: 100;
}
image.blade-scrapbook-left {
 width: 50;
 height: 80;
}
image.blade-scrapbook-right {
 width: 50;
 height: 80;
}
panel.blade-scrapbook-contents-left {
 x: 5;
 y: 5;
 width: 5;
 height: 5;
}
panel.blade-scrapbook-contents-right {
 x: 4;
 y: 4;
 width: 4;
 height: 4;
}
image.documentInfoView.metaData.location.text {
 width: 30;
 height: 20;
}
textField.blade-scrapbook-textfield {
 width: 60;
 height: 12;
}
)";

// The system component's clipboard, as the host would receive it.
std::vector<std::string> clipboard;
ISystem_Methods clipboardMethods;
IErrorClass *recordClipboard(ISystemClass *, const char *text) {
  clipboard.push_back(text != nullptr ? text : "(null)");
  return nullptr;
}

void dismissed(Blade *, void *) {}

class ScrapbookTest : public WidgetTest {
protected:
  void SetUp() override {
    WidgetTest::SetUp();
    clipboard.clear();
    write("blades/scrapbook.model", std::string(widgettest::Model) + ScrapbookModel);
    // The clip and live scrap calls the file viewer gives the blade.
    LiveScrap_fillBladesHost(&record);
    // The text field lays its text out in DejaVu Sans, as the viewer would.
    const std::string dejavuFolder = KeldaTest_fontFolder("dejavu");
    const char *dejavu = dejavuFolder.c_str();
    if (access(dejavu, R_OK) != 0) GTEST_SKIP() << "no DejaVu fonts";
    std::filesystem::create_directories(dir + "/fonts");
    run([&] {
      Url *engine = url("file://root" + dir + "/fonts/"), *installed = url(std::string("file://root") + dejavu);
      fontsStarted = Font_initialise(ctx, engine) == 0;
      EXPECT_TRUE(fontsStarted);
      if (fontsStarted) EXPECT_EQ(Font_installFonts(ctx, installed), 0);
      Url_destroy(engine);
      Url_destroy(installed);
      ASSERT_EQ(UE2Application_loadModel(app, "scrapbook.model"), nullptr);
      ASSERT_EQ(SystemClass_create(ctx, &system), 0);
      clipboardMethods = *(ISystem_Methods *)system->base.methodTable;
      clipboardMethods.setClipboardText = recordClipboard;
      system->base.methodTable = (IUnknown_Methods *)&clipboardMethods;
      Comp_lock(ctx);
      EXPECT_EQ(ComponentManager_registerComponent(components, &system->base), nullptr);
      Comp_unlock(ctx);
      ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
    });
  }
  void TearDown() override {
    run([&] {
      ScrapbookBlade_destroy(book);
      Edr_Obj_releaseHandle(doc, root);
      Edr_destroy(doc);
      Comp_lock(ctx);
      ComponentManager_unregisterComponent(components, &system->base);
      IUnknown_release(system);
      Comp_unlock(ctx);
      UE2Event_queueWaitEmpty(ctx);
      if (fontsStarted) Font_finalise(ctx);
    });
    WidgetTest::TearDown();
  }
  void create(int layoutSize) {
    record.blades.layoutSize = layoutSize;
    run([&] { ASSERT_EQ(text(ScrapbookBlade_create(app, nullptr, dismissed, nullptr, &book)), ""); });
    ASSERT_NE(book, nullptr);
  }
  // A clip holding text (when given).
  UE2FileViewerClip *clip(const char *words) {
    UE2FileViewerClip *c = nullptr;
    run([&] {
      ASSERT_EQ(text(UE2FileViewerClip_create(app, nullptr, &c)), "");
      Clipboard_Object *object = IClipClass_getObject((IClipClass *)UE2FileViewerClip_getInterface(c));
      if (words != nullptr) ASSERT_EQ(Clipboard_Object_setText(object, doc, words), 0);
    });
    return c;
  }
  std::string add(UE2FileViewerClip *c, int cut = 0) {
    std::string t;
    run([&] { t = text(ScrapbookBlade_addScrap(book, c, cut)); });
    return t;
  }
  void box(void *c, int32_t out[4]) {
    run([&] {
      EXPECT_EQ(text(UE2Control_getPosition((UE2Control *)c, &out[0], &out[1])), "");
      EXPECT_EQ(text(UE2Control_getDimensions((UE2Control *)c, &out[2], &out[3])), "");
    });
  }
  int32_t children(UE2Panel *panel) {
    int32_t n = -1;
    run([&] { EXPECT_EQ(text(UE2Panel_getControlCount(panel, &n)), ""); });
    return n;
  }
  static Url *url(const std::string &text) {
    uint16_t *wide = ustrdupchar(text.c_str());
    Url *u = Url_createPrivate(wide);
    Pal_Mem_free(wide);
    return u;
  }
  bool fontsStarted = false;
  ISystemClass *system = nullptr;
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  ScrapbookBlade *book = nullptr;
};

TEST(ScrapbookFit, PicturesFitTheLeftPage) {
  struct Case {
    uint32_t aw, ah, pw, ph;
    uint32_t scale, w, h;
    int32_t rotation, raise;
  } cases[] = {
      // The width ratio, with its 7 % allowance, is the smaller: up to 7 %
      // too wide, tilted and 5 higher.
      {100, 100, 200, 100, 53, 106, 53, 355, 5},
      // The height ratio is the smaller: never tilted.
      {100, 50, 100, 100, 50, 50, 50, 0, 0},
      // Equal ratios below 100 % give that ratio.
      {100, 40, 214, 80, 50, 107, 40, 355, 5},
      // A small picture is not enlarged.
      {100, 100, 30, 20, 100, 30, 20, 0, 0},
      // A picture of 0 × 0 (or 0 on one side) divides by nothing.
      {100, 100, 0, 0, 100, 0, 0, 0, 0},
      {100, 50, 0, 100, 50, 0, 50, 0, 0},
      {100, 50, 400, 0, 26, 104, 0, 355, 5},
      // No area at all.
      {0, 0, 30, 20, 0, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    ScrapbookBlade_Fit fit;
    ScrapbookBlade_fitPicture(c.aw, c.ah, c.pw, c.ph, &fit);
    std::string at = std::to_string(c.pw) + "x" + std::to_string(c.ph) + " in " + std::to_string(c.aw) + "x" +
                     std::to_string(c.ah);
    EXPECT_EQ(fit.scale, c.scale) << at;
    EXPECT_EQ(fit.width, c.w) << at;
    EXPECT_EQ(fit.height, c.h) << at;
    EXPECT_EQ(fit.rotation, c.rotation) << at;
    EXPECT_EQ(fit.raise, c.raise) << at;
  }
}

TEST_F(ScrapbookTest, ChecksItsArguments) {
  run([&] {
    ScrapbookBlade *b = (ScrapbookBlade *)1;
    EXPECT_EQ(text(ScrapbookBlade_create(app, nullptr, nullptr, nullptr, &b)), "ScrapbookBlade_create invalid params");
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(text(ScrapbookBlade_create(nullptr, nullptr, dismissed, nullptr, &b)),
              "ScrapbookBlade_create invalid params");
    EXPECT_EQ(text(ScrapbookBlade_addScrap(nullptr, nullptr, 0)), "ScrapbookBlade_addScrap invalid params");
    EXPECT_EQ(ScrapbookBlade_getScrap(nullptr), nullptr);
    EXPECT_EQ(ScrapbookBlade_isVisible(nullptr), 0);
    EXPECT_EQ(ScrapbookBlade_updateSelection(nullptr), 0);
    ScrapbookBlade_destroy(nullptr);
    ScrapbookBlade_destroyScrap(nullptr);
  });
}

// The 160-wide phone screen: margin (160 − 400) ÷ 2 is below 10, so 10;
// pages 70 wide, 80 high, 10 from the blade's top; the picture's area is
// 60 × 70 at (15, 15), the text's 62 × 72 at (84, 14).
TEST_F(ScrapbookTest, APhoneShowsTheOpenBookWithPictureAndText) {
  create(480);
  ASSERT_NE(book->leftPage, nullptr);
  int32_t left[4], right[4];
  box(book->leftPage, left);
  box(book->rightPage, right);
  EXPECT_EQ(std::vector<int32_t>(left, left + 4), (std::vector<int32_t>{10, 10, 70, 80}));
  EXPECT_EQ(std::vector<int32_t>(right, right + 4), (std::vector<int32_t>{80, 10, 70, 80}));

  // A clip without a picture shows the 30 × 20 placeholder, not enlarged,
  // in the middle of the area (gaps 15 and 25, under 40: the holder spans
  // the area).
  UE2FileViewerClip *c = clip("Cut words");
  EXPECT_EQ(add(c), "");
  EXPECT_EQ(ScrapbookBlade_getScrap(book), c);
  EXPECT_EQ(clipboard, std::vector<std::string>{"Cut words"});
  int32_t holder[4], picture[4], field[4];
  box(book->holder, holder);
  box(book->picture, picture);
  EXPECT_EQ(std::vector<int32_t>(holder, holder + 4), (std::vector<int32_t>{15, 15, 60, 70}));
  EXPECT_EQ(std::vector<int32_t>(picture, picture + 4), (std::vector<int32_t>{15, 25, 30, 20}));
  int32_t sx = 0, sy = 0;
  int16_t rotation = -1;
  uint8_t alpha = 1;
  char *words = nullptr;
  run([&] {
    EXPECT_EQ(text(UE2Control_getScale((UE2Control *)book->picture, &sx, &sy)), "");
    EXPECT_EQ(text(UE2Control_getRotation((UE2Control *)book->picture, &rotation)), "");
    EXPECT_EQ(text(UE2Control_getAlpha((UE2Control *)book->hitImage, &alpha)), "");
    EXPECT_EQ(text(UE2TextField_getText(book->textField, &words)), "");
  });
  EXPECT_EQ(sx, 100);
  EXPECT_EQ(rotation, 0);
  EXPECT_EQ(alpha, 0);
  EXPECT_STREQ(words, "Cut words");
  UE2Mem_free(words);
  // The text keeps 4 from the right page's sides and is centred in the 72
  // of height it has when shorter.
  box(book->textField, field);
  EXPECT_EQ(field[0], 84);
  EXPECT_EQ(field[2], 62);
  EXPECT_GT(field[3], 0);
  EXPECT_LE(field[3], 72);
  EXPECT_EQ(field[1], 14 + (72 - field[3]) / 2);

  // A 120 × 50 picture: wide = 64 × 100 ÷ 120 = 53, high 140, so 53 %:
  // 63 × 26, wider than the area: tilted and 5 higher; the vertical gap 22
  // keeps the holder the area's height.
  write("blades/wide.model", std::string(widgettest::Model) + ScrapbookModel +
                                 "image.documentInfoView.metaData.location.text { width: 120; height: 50; }\n");
  run([&] { ASSERT_EQ(UE2Application_loadModel(app, "wide.model"), nullptr); });
  UE2FileViewerClip *wide = clip("Second");
  EXPECT_EQ(add(wide), "");
  EXPECT_EQ(ScrapbookBlade_getScrap(book), wide);
  EXPECT_EQ(clipboard, (std::vector<std::string>{"Cut words", "Second"}));
  box(book->holder, holder);
  box(book->picture, picture);
  EXPECT_EQ(std::vector<int32_t>(holder, holder + 4), (std::vector<int32_t>{15, 10, 60, 70}));
  EXPECT_EQ(std::vector<int32_t>(picture, picture + 4), (std::vector<int32_t>{0, 22, 120, 50}));
  run([&] {
    EXPECT_EQ(text(UE2Control_getScale((UE2Control *)book->picture, &sx, &sy)), "");
    EXPECT_EQ(text(UE2Control_getRotation((UE2Control *)book->picture, &rotation)), "");
  });
  EXPECT_EQ(sx, 53);
  EXPECT_EQ(sy, 53);
  EXPECT_EQ(rotation, 355);
  // Adding the scrap it already holds shows it again and keeps it alive.
  EXPECT_EQ(add(wide), "");
  EXPECT_EQ(ScrapbookBlade_getScrap(book), wide);
  EXPECT_EQ(children(book->base.contentPanel), 4);
}

TEST_F(ScrapbookTest, TheTabletHasNoBookAndNoLayout) {
  create(600);
  EXPECT_EQ(book->leftPage, nullptr);
  EXPECT_EQ(book->rightPage, nullptr);
  EXPECT_EQ(add(clip("Tablet")), "");
  int32_t holder[4];
  box(book->holder, holder);
  EXPECT_EQ(holder[0], 0);
  EXPECT_EQ(holder[1], 0);
  EXPECT_EQ(clipboard, std::vector<std::string>{"Tablet"});
}

// A cut that cannot reach the document leaves the clip with the caller; a
// clip taken but not shown (it has no text to show) stays the scrap, so
// nothing cut out of the document is lost.
TEST_F(ScrapbookTest, WhoKeepsTheClipWhenAddingFails) {
  create(480);
  UE2FileViewerClip *kept = clip("Kept");
  EXPECT_EQ(add(kept), "");
  UE2FileViewerClip *refused = clip("Refused");
  EXPECT_NE(add(refused, 1), "");
  EXPECT_EQ(ScrapbookBlade_getScrap(book), nullptr);
  run([&] { UE2FileViewerClip_destroy(refused); });

  UE2FileViewerClip *silent = clip(nullptr);
  EXPECT_NE(add(silent), "");
  EXPECT_EQ(ScrapbookBlade_getScrap(book), silent);
  EXPECT_EQ(book->holder, nullptr);
  EXPECT_EQ(book->picture, nullptr);
  EXPECT_EQ(book->textField, nullptr);
  EXPECT_EQ(children(book->base.contentPanel), 2); // the pages only
  run([&] { ScrapbookBlade_destroyScrap(book); });
  EXPECT_EQ(ScrapbookBlade_getScrap(book), nullptr);
}

} // namespace
