// The dashboard's tile: packing with and without its caption, the layout
// inside a given size, the signed-in badge, dimming, the small screen's
// caption lozenge and the argument checks.
#include <gtest/gtest.h>

#include "app/explorer/dashboard/restricted_item.h"
#include "app/explorer/tests/dashboard_fixture.h"
#include "app/fileviewer/pages/fileviewer_lozenge.h"
#include "ui/ue2/text/ue2_label.h"

using namespace dashtest;

namespace {

class ItemTest : public DashTest {
protected:
  RestrictedItem *make(const RestrictedItemInfo &info) {
    RestrictedItem *t = nullptr;
    EXPECT_EQ(text(RestrictedItem_create(app, &info, &t)), "");
    return t;
  }
  // The caption's measured size (the layout gives it exactly that).
  static Box caption(RestrictedItem *t) { return boxOf(t->caption); }
};

TEST_F(ItemTest, PacksToItsIconOrItsCaptionAndLaysOutInsideAnySize) {
  run([&] {
    // No caption: exactly the icon, centred in any size given.
    RestrictedItem *bare = make({7, "label.dashboard.help", -1, 0});
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(boxOf(bare->panel), (Box{0, 0, 40, 40}));
    EXPECT_EQ(boxOf(bare->icon), (Box{0, 0, 40, 40}));
    EXPECT_EQ(visible(bare->textPanel), 0);
    ASSERT_EQ(text(RestrictedItem_setDimensions(bare, 100, 90)), "");
    EXPECT_EQ(boxOf(bare->icon), (Box{30, 25, 40, 40}));
    int32_t id = -1;
    EXPECT_EQ(text(RestrictedItem_getID(bare, &id)), "");
    EXPECT_EQ(id, 7);

    // A caption wider than the icon widens the tile to caption + twice the
    // padding; the icon stands on the text panel, both centred.
    RestrictedItem *wide = make({1, "label.dashboard.gettingstarted", 433, 1});
    ASSERT_NE(wide, nullptr);
    Box label = caption(wide);
    ASSERT_GT(label.w + 8, 40) << "the caption should be wider than the icon";
    Box tile = boxOf(wide->panel);
    EXPECT_EQ(tile.w, label.w + 8);
    EXPECT_EQ(tile.h, 16 + 40);
    EXPECT_EQ(boxOf(wide->textPanel), (Box{0, 40, label.w + 8, 16}));
    EXPECT_EQ(boxOf(wide->icon), (Box{(tile.w - 40) / 2, 0, 40, 40}));
    EXPECT_EQ(label.x, 4);
    // Taller: the icon stays on the caption, at the foot.
    ASSERT_EQ(text(RestrictedItem_setHeight(wide, 100)), "");
    EXPECT_EQ(boxOf(wide->icon).y, 100 - 16 - 40);
    EXPECT_EQ(boxOf(wide->textPanel).y, 100 - 16);

    // A short caption under a wider icon: the icon's width.
    RestrictedItem *narrow = make({2, "image.icon80", -1, 1});
    ASSERT_NE(narrow, nullptr);
    ASSERT_EQ(text(RestrictedItem_setText(narrow, "a")), "");
    ASSERT_EQ(text(RestrictedItem_pack(narrow)), "");
    EXPECT_EQ(boxOf(narrow->panel), (Box{0, 0, 80, 16 + 30}));
    // Hiding the caption shrinks it to the icon.
    ASSERT_EQ(text(RestrictedItem_setTextVisible(narrow, 0)), "");
    EXPECT_EQ(boxOf(narrow->panel), (Box{0, 0, 80, 30}));
    for (RestrictedItem *t : {bare, wide, narrow}) RestrictedItem_destroy(t);
  });
}

TEST_F(ItemTest, CloudTilesCarryTheirSignInBadgeUnderTheIconsMiddle) {
  run([&] {
    RestrictedItem *cloud = make({0, "label.dashboard.dropbox", 158, 0});
    RestrictedItem *other = make({0, "label.dashboard.help", 158, 0});
    ASSERT_NE(cloud, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->badge, nullptr);
    ASSERT_NE(cloud->badge, nullptr);
    ASSERT_EQ(text(RestrictedItem_setDimensions(cloud, 100, 60)), "");
    // Without an explorer to ask, the service is not signed in (the 14 × 14
    // badge). Icon at (30, 10): the badge's middle under the icon's, its
    // foot on the icon's.
    EXPECT_EQ(boxOf(cloud->badge), (Box{30 + 20 - 7, 10 + 40 - 14, 14, 14}));
    RestrictedItem_destroy(cloud);
    RestrictedItem_destroy(other);
  });
}

TEST_F(ItemTest, DisablingDimsAndEnablingRestores) {
  run([&] {
    RestrictedItem *t = make({0, "label.dashboard.help", -1, 0});
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(RestrictedItem_isEnabled(t), 1);
    ASSERT_EQ(text(RestrictedItem_setEnabled(t, 0)), "");
    EXPECT_EQ(RestrictedItem_isEnabled(t), 0);
    EXPECT_EQ(alphaOf(t->panel), 63);
    EXPECT_EQ(docinfotest::enabled(t->panel), 0);
    ASSERT_EQ(text(RestrictedItem_setEnabled(t, 1)), "");
    EXPECT_EQ(alphaOf(t->panel), 255);
    EXPECT_EQ(docinfotest::enabled(t->panel), 1);
    RestrictedItem_destroy(t);
  });
}

TEST_F(ItemTest, TheSmallestScreensShowTheCaptionInTheLozengeOnHold) {
  record.blades.layoutSize = 240;
  run([&] {
    RestrictedItem *blank = make({0, "label.dashboard.help", -1, 1});
    RestrictedItem *named = make({1, "label.dashboard.onlinehelp", 440, 1});
    ASSERT_NE(blank, nullptr);
    ASSERT_NE(named, nullptr);
    // The caption is hidden whatever the table says.
    EXPECT_EQ(blank->captionVisible, 0);
    EXPECT_EQ(blank->lozengeEnabled, 1);
    EXPECT_EQ(boxOf(named->panel), (Box{0, 0, 40, 40}));
    ASSERT_EQ(text(RestrictedItem_setText(blank, " ")), "");
    itemMouseHandler((uintptr_t)app, 0, 32, 0, blank);
    EXPECT_EQ(record.dashboardLozenge, nullptr);
    // A disabled tile shows nothing either.
    ASSERT_EQ(text(RestrictedItem_setEnabled(named, 0)), "");
    itemMouseHandler((uintptr_t)app, 0, 32, 0, named);
    EXPECT_EQ(record.dashboardLozenge, nullptr);
    ASSERT_EQ(text(RestrictedItem_setEnabled(named, 1)), "");
    itemMouseHandler((uintptr_t)app, 0, 32, 0, named);
    ASSERT_NE(record.dashboardLozenge, nullptr);
    char *shown = nullptr;
    EXPECT_EQ(text(UE2Label_getText(record.dashboardLozenge->label, &shown)), "");
    EXPECT_STREQ(shown, "Online help");
    UE2Mem_free(shown);
    // The lozenge is shared: destroying any tile takes it down.
    RestrictedItem_destroy(blank);
    EXPECT_EQ(record.dashboardLozenge, nullptr);
    RestrictedItem_destroy(named);
  });
}

TEST_F(ItemTest, MissingTilesAndArgumentsAreRefusedByName) {
  run([&] {
    RestrictedItem *t = nullptr;
    RestrictedItemInfo info = {0, "label.dashboard.help", -1, 0};
    EXPECT_EQ(text(RestrictedItem_create(nullptr, &info, &t)), "RestrictedItem_create invalid params");
    EXPECT_EQ(text(RestrictedItem_create(app, nullptr, &t)), "RestrictedItem_create invalid params");
    EXPECT_EQ(text(RestrictedItem_setWidth(nullptr, 10)), "RestrictedItem_setWidth invalid params");
    EXPECT_EQ(text(RestrictedItem_pack(nullptr)), "RestrictedItem_pack invalid params");
    EXPECT_EQ(text(RestrictedItem_setEnabled(nullptr, 1)), "RestrictedItem_setEnabled invalid params");
    EXPECT_EQ(RestrictedItem_isEnabled(nullptr), 0);
    RestrictedItem_hideLozenge(nullptr);
    RestrictedItem_destroy(nullptr);
  });
}

} // namespace
