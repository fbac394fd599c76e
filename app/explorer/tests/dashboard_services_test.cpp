// The dashboard's services carousel and its categories: which categories
// it holds, the remembered category, the action cells, thumbnails of
// recent documents and what the print, present and help actions open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/explorer/explorer/visual_explorer_index.h"
#include "app/explorer/tests/dashboard_fixture.h"
#include "libraries/images/image.h"
#include "libraries/images/image_formats.h"
#include "ui/ue2/graphics/ue2_bitmap.h"
#include "ui/ue2/panels/ue2_grid.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/panels/ue2_selector.h"
#include "ui/ue2/animation/ue2_transitionlist.h"

using namespace dashtest;

namespace {

void noChoice(Dashboard *, int32_t, void *) {}

// What the categories asked of the application.
struct Opened {
  std::string url;
  int mode;
};
std::vector<Opened> opened;
int started = 0;
int refuse = 0;
void openDocument(ExplorerHost *, const char *url, int mode, void *) { opened.push_back({url, mode}); }
UE2Error *startView(ExplorerHost *app) {
  started++;
  return refuse ? UE2Error_create((*app->application)->client, 4, UE2Error_BadArgument, "refused", nullptr) : nullptr;
}

// A 3 × 2 PNG picture.
const unsigned char kPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x03, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0x12, 0x16, 0xf1, 0x4d, 0x00, 0x00, 0x00, 0x10, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x30, 0x68, 0xb8, 0x00, 0x41, 0x0c, 0x70, 0x16, 0x00, 0x56, 0x54, 0x09, 0x01,
    0x51, 0x30, 0x6c, 0xa2, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

const Dashboard_Services Services = {startView, startView, openDocument, nullptr};

class ServicesTest : public DashTest {
protected:
  void SetUp() override {
    DashTest::SetUp();
    write("dash/thumb.png", std::string((const char *)kPng, sizeof kPng));
    // Thumbnails are pictures: the image system decodes them.
    run([&] {
      ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers | Image_Start_AsyncQueue, 5), 0);
      ASSERT_EQ(Image_Formats_initialise((struct Kelda_Context *)ctx), 0);
    });
    record.explorerHost.dashboardServices = &Services;
    opened.clear();
    started = refuse = 0;
  }
  void TearDown() override {
    record.explorerHost.dashboardServices = nullptr;
    run([&] {
      UE2Event_queueWaitEmpty(ctx);
      Image_finalise(ctx);
    });
    DashTest::TearDown();
  }
  Dashboard *make(int32_t category = 0) {
    Dashboard *d = nullptr;
    EXPECT_EQ(text(Dashboard_create(app, 0, category, noChoice, nullptr, &d)), "");
    return d;
  }
  static std::vector<int32_t> ids(Dashboard *d) {
    std::vector<int32_t> out;
    for (Dashboard_ServiceCategory *c = d->firstCategory; c != nullptr; c = c->next) out.push_back(c->id);
    return out;
  }
  static int32_t children(void *container) {
    int32_t n = -1;
    EXPECT_EQ(text(UE2Panel_getControlCount((UE2Panel *)container, &n)), "");
    return n;
  }
  static int32_t highlight(Dashboard *d) {
    int32_t h = -2;
    EXPECT_EQ(text(UE2TransitionList_getHighlight(d->categoryList, &h)), "");
    return h;
  }
  // A thumbnail picture (its size is the one the index records).
  UE2Bitmap *bitmap(int, int) {
    UE2Bitmap *b = nullptr;
    EXPECT_EQ(text(UE2Bitmap_create(app, nullptr, &b)), "");
    EXPECT_EQ(text(UE2Bitmap_setPath(b, "file:///dash/thumb.png")), "");
    return b;
  }
};

TEST_F(ServicesTest, TheCarouselHoldsWhatIsConfiguredAndRemembersItsPlace) {
  struct Case {
    const char *what;
    int email, printing, remembered;
    std::vector<int32_t> ids;
    int32_t index, item;
  } cases[] = {
      // Without e-mail or a rate address there is no community page, and
      // without printing no print page: three pages.
      {"least", 0, 0, 1, {1, 2, 4}, 0, 1},
      // The remembered present page is the third child, not the fifth.
      {"remembered after a gap", 0, 0, 4, {1, 2, 4}, 2, 4},
      // A page this carousel lacks, or no page at all: the first.
      {"remembered page left out", 0, 0, 3, {1, 2, 4}, 0, 1},
      {"remembered nonsense", 0, 0, 97, {1, 2, 4}, 0, 1},
      {"everything", 1, 1, 4, {0, 1, 2, 3, 4}, 4, 4},
      {"printing", 0, 1, 3, {1, 2, 3, 4}, 2, 3},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    config("QuarelConfig_emailSupported", k.email);
    config("QuarelConfig_printingSupported", k.printing);
    run([&] {
      Dashboard *d = make(k.remembered);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(ids(d), k.ids);
      EXPECT_EQ(children(d->categoryList), (int32_t)k.ids.size());
      EXPECT_EQ(highlight(d), k.index);
      int32_t item = -1;
      EXPECT_EQ(text(Dashboard_getServicesItem(d, &item)), "");
      EXPECT_EQ(item, k.item);
      EXPECT_EQ(Dashboard_Community_hasContents(d), k.email);
      Dashboard_destroy(d);
    });
  }
}

TEST_F(ServicesTest, TheHighlightFollowsTheListAndTheButtonsMoveIt) {
  run([&] {
    Dashboard *d = make(1);
    ASSERT_NE(d, nullptr);
    onCategoryHighlight((uintptr_t)app, (uintptr_t)d->categoryList, 0, 2, d);
    EXPECT_EQ(Dashboard_Services_getServicesItem(d), 4);
    // An index past the pages changes nothing.
    onCategoryHighlight((uintptr_t)app, (uintptr_t)d->categoryList, 0, 7, d);
    EXPECT_EQ(Dashboard_Services_getServicesItem(d), 4);
    ASSERT_EQ(text(UE2TransitionList_setHighlight(d->categoryList, 0)), "");
    nextButtonHandler((uintptr_t)app, 0, d);
    EXPECT_EQ(highlight(d), 1);
    prevButtonHandler((uintptr_t)app, 0, d);
    EXPECT_EQ(highlight(d), 0);
    Dashboard_destroy(d);
  });
}

TEST_F(ServicesTest, ActionCellsShareTheGridByTheirCount) {
  // Action cells are 70 × 60; the grid runs under the 120 × 100 heading
  // (portrait) or beside it (landscape).
  struct Case {
    const char *what;
    int W, H, landscape;
    Box grid;
    int help, cloud, present; // the cell's length along the grid
  } cases[] = {
      {"portrait", 300, 190, 0, {0, 100, 300, 90}, 100, 150, 300},
      {"portrait, narrow", 180, 190, 0, {0, 100, 180, 90}, 70, 90, 180},
      {"landscape", 320, 250, 1, {120, 0, 200, 250}, 83, 125, 250},
      // Shorter than three of the style's cells: a third each still, down
      // to what the captionless tiles (their icons) need, so all three show.
      {"landscape, short", 320, 120, 1, {120, 0, 200, 120}, 40, 60, 120},
  };
  run([&] {
    Dashboard *d = make();
    ASSERT_NE(d, nullptr);
    for (const Case &k : cases) {
      SCOPED_TRACE(k.what);
      ASSERT_EQ(text(Dashboard_Services_resize(d, 0, 50, k.W, k.H, k.landscape)), "");
      EXPECT_EQ(boxOf(d->servicesPanel), (Box{0, 50, k.W, k.H}));
      const struct {
        Dashboard_ServiceCategory *c;
        int along;
      } rows[] = {{&d->help, k.help}, {&d->cloud, k.cloud}, {&d->present.base, k.present}};
      for (const auto &r : rows) {
        EXPECT_EQ(boxOf(r.c->grid), k.grid) << r.c->id;
        int32_t cw = 0, ch = 0;
        EXPECT_EQ(text(UE2Grid_getCellSize(r.c->grid, &cw, &ch)), "");
        EXPECT_EQ(k.landscape ? ch : cw, r.along) << r.c->id;
        EXPECT_EQ(k.landscape ? cw : ch, k.landscape ? 70 : 60) << r.c->id;
        // The action tiles fill their cells and show captions in portrait only.
        Box tile = boxOf(r.c->actions[0]->panel);
        EXPECT_EQ(tile.w, cw);
        EXPECT_EQ(tile.h, ch);
        EXPECT_EQ(r.c->actions[0]->captionVisible, !k.landscape);
      }
    }
    Dashboard_destroy(d);
  });
}

TEST_F(ServicesTest, ActionsGrowRemoveAndAreFoundById) {
  run([&] {
    Dashboard *d = make();
    ASSERT_NE(d, nullptr);
    Dashboard_ServiceCategory *c = &d->help;
    EXPECT_EQ(c->capacity, 5);
    for (int32_t id = 10; id < 14; id++) {
      RestrictedItemInfo info = {id, "label.dashboard.support", -1, 1};
      ASSERT_EQ(text(Dashboard_ServiceCategory_addAction(c, &info)), "");
    }
    EXPECT_EQ(c->count, 7);
    EXPECT_EQ(c->capacity, 10);
    EXPECT_EQ(children(c->grid), 7);
    ASSERT_EQ(text(Dashboard_ServiceCategory_removeAction(c, 1)), "");
    EXPECT_EQ(c->count, 6);
    EXPECT_EQ(children(c->grid), 6);
    EXPECT_EQ(c->actions[1]->id, 2) << "later actions move down";
    intptr_t place = -1;
    EXPECT_EQ(text(UE2Panel_getData(c->actions[1]->panel, &place)), "");
    EXPECT_EQ(place, 1) << "and report their new place when tapped";
    EXPECT_EQ(text(Dashboard_ServiceCategory_removeAction(c, 99)), "");
    EXPECT_EQ(c->count, 6);
    RestrictedItem *found = nullptr;
    EXPECT_EQ(text(Dashboard_ServiceCategory_getAction(c, 13, &found)), "");
    EXPECT_EQ(found, c->actions[5]);
    EXPECT_EQ(text(Dashboard_ServiceCategory_getAction(c, 1, &found)),
              "Dashboard_ServiceCategory_getAction cannot found action");
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(text(Dashboard_ServiceCategory_addAction(nullptr, nullptr)),
              "Dashboard_ServiceCategory_addAction invalid params");
    Dashboard_destroy(d);
  });
}

TEST_F(ServicesTest, ThumbnailsFitThePanelAndAreFramedInTheirFilesColour) {
  struct Case {
    const char *what;
    int w, h;
    Box image;
  } cases[] = {
      {"wide picture: to the width", 120, 80, {0, 20, 60, 40}},
      {"tall picture: to the height", 30, 120, {20, 0, 20, 80}},
      {"the panel's own shape", 30, 40, {0, 0, 60, 80}},
  };
  run([&] {
    Dashboard *d = make();
    ASSERT_NE(d, nullptr);
    UE2Grid *grid = d->present.base.grid;
    int32_t before = children(grid);
    for (const Case &k : cases) {
      SCOPED_TRACE(k.what);
      UE2Bitmap *b = bitmap(k.w, k.h);
      ASSERT_EQ(text(Dashboard_Services_addThumbnail(d, &d->present.base, "file://localhost/a.pptx", 2, b, k.w, k.h)),
                "");
      UE2Bitmap_destroy(b);
      UE2Control *panel = nullptr, *image = nullptr;
      ASSERT_EQ(text(UE2Grid_getControlByIndex(grid, children(grid) - 1, &panel)), "");
      EXPECT_EQ(boxOf(panel).w, 60);
      ASSERT_EQ(text(UE2Panel_getControlByIndex((UE2Panel *)panel, 0, &image)), "");
      EXPECT_EQ(boxOf(image), k.image);
      UE2Control_destroy(image);
      UE2Control_destroy(panel);
    }
    // No picture, or a picture without size: no tile.
    UE2Bitmap *b = bitmap(4, 4);
    EXPECT_EQ(text(Dashboard_Services_addThumbnail(d, &d->present.base, "x.pptx", 2, nullptr, 4, 4)), "");
    EXPECT_EQ(text(Dashboard_Services_addThumbnail(d, &d->present.base, "x.pptx", 2, b, 0, 4)), "");
    UE2Bitmap_destroy(b);
    EXPECT_EQ(children(grid), before + 3);
    Dashboard_destroy(d);
  });
}

// The print category keeps the first nine printed documents that have a
// thumbnail; tapping the k-th thumbnail prints the k-th of them once the
// dashboard has shrunk away, even when a document without thumbnail came
// between them.
TEST_F(ServicesTest, EachRecentThumbnailOpensItsOwnDocument) {
  config("QuarelConfig_printingSupported", 1);
  Dashboard *d = nullptr;
  std::vector<std::string> expected;
  run([&] {
    d = make(Dashboard_Print);
    ASSERT_NE(d, nullptr);
    record.dashboard = d;
    UE2Bitmap *b = bitmap(8, 6);
    std::vector<std::string> urls;
    for (int i = 1; i <= 12; i++) urls.push_back("file://localhost/printed/doc" + std::to_string(i) + ".pdf");
    int goOn = 1, calls = 0;
    for (int i = 0; i < 12 && goOn; i++, calls++) {
      VisualExplorerMetaData m = {};
      m.path = (char *)urls[i].c_str();
      // The second document has no thumbnail.
      if (i != 1) {
        m.thumbBitmap = b;
        m.thumbWidth = 8;
        m.thumbHeight = 6;
        expected.push_back(urls[i]);
      }
      goOn = dashboardMetaDataCb(nullptr, &m, &d->print);
    }
    UE2Bitmap_destroy(b);
    EXPECT_EQ(calls, 10) << "the walk stops once the grid holds the action and nine thumbnails";
    EXPECT_EQ(children(d->print.base.grid), 10);
    expected.resize(9);
    for (int k = 0; k < 9; k++) EXPECT_EQ(d->print.slots[k], expected[k]) << k;
    EXPECT_EQ(d->print.slots[9], nullptr);
  });
  for (int k = 1; k <= 9; k++) {
    SCOPED_TRACE(k);
    run([&] {
      UE2Control *tile = nullptr;
      ASSERT_EQ(text(UE2Grid_getControlByIndex(d->print.base.grid, k, &tile)), "");
      // The thumbnail's own tap reports its place in the grid.
      actionTileTapped((uintptr_t)app, (uintptr_t)tile, 1, 0, &d->print.base);
      UE2Control_destroy(tile);
      EXPECT_TRUE(opened.empty()) << "nothing opens before the dashboard has gone";
    });
    at(2000 + 1000 * k);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].url, expected[k - 1]);
    EXPECT_EQ(opened[0].mode, 2);
    opened.clear();
  }
  EXPECT_EQ(started, 9);
  run([&] {
    // The tutorial tile: the print-room guide in print mode.
    record.printRoomGuidePath = (char *)"file://localhost/help.mcf/print-room-ui.pdf";
    actionTileTapped((uintptr_t)app, (uintptr_t)d->print.base.actions[0]->panel, 1, 0, &d->print.base);
  });
  at(12000);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].url, "file://localhost/help.mcf/print-room-ui.pdf");
  EXPECT_EQ(opened[0].mode, 2);
  opened.clear();
  run([&] {
    // A presentation that cannot start opens nothing.
    refuse = 1;
    record.presenterGuidePath = (char *)"file://localhost/help.mcf/presenter-ui.pptx";
    presentActionSelect((uintptr_t)app, 0, (uintptr_t)d->present.base.actions[0]->panel, 0, d);
  });
  at(13000);
  EXPECT_TRUE(opened.empty());
  run([&] {
    refuse = 0;
    presentActionSelect((uintptr_t)app, 0, (uintptr_t)d->present.base.actions[0]->panel, 0, d);
  });
  at(14000);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].mode, 1);
  opened.clear();
  run([&] {
    // Getting started opens its document at once, in ordinary mode.
    record.gettingStartedPath = (char *)"file://localhost/help.mcf/getting-started.pptx";
    helpActionSelect((uintptr_t)app, 0, (uintptr_t)d->help.actions[1]->panel, 1, d);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].url, "file://localhost/help.mcf/getting-started.pptx");
    EXPECT_EQ(opened[0].mode, 0);
    record.printRoomGuidePath = record.presenterGuidePath = record.gettingStartedPath = nullptr;
    record.dashboard = nullptr;
    Dashboard_destroy(d);
  });
}

} // namespace

namespace {

struct Composed {
  std::vector<std::pair<std::string, std::string>> messages;
  static char *compose(void *data, const char *subject, const char *body) {
    ((Composed *)data)->messages.push_back({subject, body});
    return nullptr;
  }
};

// Recommending writes a message from the string table: the store links go
// into string 443 only when it is the four-link format it was written as.
TEST_F(ServicesTest, RecommendingComposesFromTheStringTableOnlyWithItsOwnFormat) {
  struct Case {
    const char *what, *format, *body;
  } cases[] = {
      {"four links", "Get it: %s|%s|%s|%s", "Hello. Get it: |||"},
      {"a conversion of another kind", "Get it: %s %s %s %n", "Hello. "},
      {"too few links", "Get it: %s %s", "Hello. "},
      {"a plain percent", "100%% free: %s %s %s %s", "Hello. 100% free:    "},
  };
  config("QuarelConfig_emailSupported", 1);
  Composed composed;
  record.hostCallbacks[UE2FileViewerApp_MessageEdit] = {(void *)Composed::compose, &composed};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    std::string table = strings();
    table.replace(table.find("%s %s %s %s"), 11, k.format);
    write("dash/en-gb/string-table.src", table);
    composed.messages.clear();
    run([&] {
      // The string table is read afresh for this application.
      ASSERT_EQ(UE2Application_setResourcePath(app, "file:///dash/"), nullptr);
      Dashboard *d = nullptr;
      ASSERT_EQ(text(Dashboard_create(app, 0, 0, [](Dashboard *, int32_t, void *) {}, nullptr, &d)), "");
      ASSERT_EQ(Dashboard_Community_hasContents(d), 1);
      RestrictedItem *recommend = nullptr;
      ASSERT_EQ(text(Dashboard_ServiceCategory_getAction(&d->community.base, 1, &recommend)), "");
      communityActionSelect((uintptr_t)app, 0, (uintptr_t)recommend->panel, 0, d);
      Dashboard_destroy(d);
    });
    ASSERT_EQ(composed.messages.size(), 1u);
    EXPECT_EQ(composed.messages[0].first, "Try this");
    EXPECT_EQ(composed.messages[0].second, k.body);
  }
}

} // namespace
