// The information view's metadata panel: columns in one or two rows, the
// list, removal and updates by item id.
#include <gtest/gtest.h>

#include <string>

#include "app/explorer/docinfo/docinfo_metadata.h"
#include "app/explorer/tests/docinfo_fixture.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/ue2/text/ue2_text.h"
#include "ui/ue2/text/ue2_textfield.h"

using namespace docinfotest;

namespace {

// Lays a metadata panel out as columns and as a list, then removes and updates items, comparing
// the icon, title and value boxes with positions worked out from the fixture's model. In each
// entry the first number is both the title's string and the id by which remove and update find the
// item, and the second is the string the value starts with, such as 411 for "Never". make creates
// and sizes a panel and value reads one item's text. Items are also addressed by table position,
// which shifts down when an earlier item is removed.
const DocumentInfoView_MetadataEntry Items[] = {
    {"edited", "image.icon20", 406, 411},  {"viewed", "image.icon20", 405, 411},
    {"size", "image.icon20", 407, 410},    {"shared", "image.icon20", 408, 411},
    {"printed", "image.icon20", 409, 411}, {"presented", "image.icon20", 412, 411},
};

class MetadataTest : public DocInfoTest {
protected:
  DocumentInfoView_Metadata *make(int32_t type, int32_t w, int32_t h, int32_t n = 6) {
    DocumentInfoView_Metadata *m = nullptr;
    EXPECT_EQ(text(DocumentInfoView_Metadata_create(app, Items, n, type, &m)), "");
    if (m != nullptr) EXPECT_EQ(text(DocumentInfoView_Metadata_setDimensions(m, w, h)), "");
    return m;
  }
  // The text returned by UE2TextField_getText belongs to the caller, so it is copied before being
  // freed; a null text reads as an empty string.
  std::string value(DocumentInfoView_Metadata *m, int i) {
    char *t = nullptr;
    EXPECT_EQ(text(UE2TextField_getText(m->items[i].value, &t)), "");
    std::string s = t != nullptr ? t : "";
    Pal_Mem_free(t);
    return s;
  }
};

TEST_F(MetadataTest, ColumnsTakeOneRowWhenTheyFitAndTwoWhenNot) {
  run([&] {
    DocumentInfoView_Metadata *m = make(0, 3000, 100);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(value(m, 2), "Unknown");
    EXPECT_EQ(value(m, 0), "Never");
    // One row of six: the first flush left, the others centred in their cells.
    int cw = 3000 / 6;
    EXPECT_EQ(boxOf(m->items[0].icon).x, 0);
    for (int i = 1; i < 6; i++) {
      Box title = boxOf(m->items[i].title);
      // Titles are as wide as their text, so the test reads the width instead of fixing it. A
      // title 30 wide would put item 1's icon at 500 + (500 - 20 - 30) / 2 = 725.
      EXPECT_GT(title.w, 0);
      EXPECT_EQ(boxOf(m->items[i].icon).x, i * cw + (cw - 20 - title.w) / 2) << i;
      EXPECT_EQ(title.x, boxOf(m->items[i].icon).x + 20);
      EXPECT_EQ(title.y, 0);
    }
    Box v = boxOf(m->items[1].value);
    EXPECT_EQ(v.w, cw);
    EXPECT_EQ(v.y, boxOf(m->items[1].title).h);
    // Narrower than icons and titles together: two rows of three.
    ASSERT_EQ(text(DocumentInfoView_Metadata_setDimensions(m, 120, 100)), "");
    // Cells are now 120 / 3 = 40 by 100 / 2 = 50 and filled row by row, so item 4 is in the second
    // column of the second row.
    EXPECT_EQ(boxOf(m->items[4].icon).x, 40);
    EXPECT_EQ(boxOf(m->items[4].icon).y, 50);
    EXPECT_EQ(boxOf(m->items[2].icon).x, 80);
    EXPECT_EQ(boxOf(m->items[2].icon).y, 0);
    Box v4 = boxOf(m->items[4].value);
    EXPECT_EQ(v4.w, 40);
    // The value takes what the title's height before this layout leaves.
    EXPECT_EQ(v4.h, 50 - boxOf(m->items[4].title).h);
    EXPECT_EQ(v4.y, 50 + boxOf(m->items[4].title).h);
    DocumentInfoView_Metadata_destroy(m);

    // Five items in two rows use three columns: the second row holds two.
    m = make(0, 120, 100, 5);
    EXPECT_EQ(boxOf(m->items[3].icon).x, 0);
    EXPECT_EQ(boxOf(m->items[3].icon).y, 50);
    EXPECT_EQ(boxOf(m->items[4].icon).x, 40);
    EXPECT_EQ(boxOf(m->items[4].icon).y, 50);
    DocumentInfoView_Metadata_destroy(m);
  });
}

TEST_F(MetadataTest, ListRowsCentreIconAndTitleAboveTheFullWidthValue) {
  run([&] {
    DocumentInfoView_Metadata *m = make(1, 200, 360);
    ASSERT_NE(m, nullptr);
    // Rows 60 high; the value keeps its 18 and takes the width.
    for (int i = 0; i < 6; i++) {
      Box title = boxOf(m->items[i].title), v = boxOf(m->items[i].value), icon = boxOf(m->items[i].icon);
      // Title and value are centred as one block, and the icon is centred with the value by its
      // own height. With a title 16 high the title starts 13 below the row's top, the icon 11 and
      // the value 29.
      int y = i * 60, ty = y + (60 - 18 - title.h) / 2;
      EXPECT_EQ(icon, (Box{0, y + (60 - 20 - 18) / 2, 20, 20})) << i;
      EXPECT_EQ(title.x, 20);
      EXPECT_EQ(title.y, ty);
      EXPECT_EQ(v, (Box{0, ty + title.h, 200, 18})) << i;
    }
    // Other types lay nothing out.
    ASSERT_EQ(text(DocumentInfoView_Metadata_setType(m, 5)), "");
    ASSERT_EQ(text(DocumentInfoView_Metadata_setDimensions(m, 100, 100)), "");
    // The value keeps the 200 of the list layout although the panel is now 100 wide.
    EXPECT_EQ(boxOf(m->items[5].value).w, 200);
    DocumentInfoView_Metadata_destroy(m);
  });
}

TEST_F(MetadataTest, RemovedItemsAreGoneAndUpdatesFindItemsById) {
  run([&] {
    DocumentInfoView_Metadata *m = make(1, 200, 360);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(text(DocumentInfoView_Metadata_remove(m, 408)), "");
    ASSERT_EQ(text(DocumentInfoView_Metadata_remove(m, 409)), "");
    // Removing an id that is already gone succeeds, whereas the update functions below report an
    // id they cannot find.
    EXPECT_EQ(text(DocumentInfoView_Metadata_remove(m, 409)), "");
    ASSERT_EQ(m->count, 4);
    int32_t children = 0;
    EXPECT_EQ(text(UE2Panel_getControlCount(m->panel, &children)), "");
    // Each item owns three controls, icon, title and value, so four items leave twelve in the
    // panel.
    EXPECT_EQ(children, 12);
    // Four rows of 90 now; the presented item is the fourth.
    EXPECT_EQ(boxOf(m->items[3].icon).y, 270 + (90 - 20 - 18) / 2);

    EXPECT_EQ(text(DocumentInfoView_Metadata_update(m, 408, "x")), "DocumentInfoView_Metadata_update cannot find match item");
    EXPECT_EQ(text(DocumentInfoView_Metadata_updateIcon(m, 409, "image.icon20")),
              "DocumentInfoView_Metadata_updateIcon cannot find match item");
    EXPECT_EQ(text(DocumentInfoView_Metadata_updateTitleColour(m, 403, 0)),
              "DocumentInfoView_Metadata_updateTitleColour cannot find match item");
    // With 408 and 409 gone, 412 has moved from items[5] to items[3].
    ASSERT_EQ(text(DocumentInfoView_Metadata_update(m, 412, "1 May 2025")), "");
    EXPECT_EQ(value(m, 3), "1 May 2025");
    ASSERT_EQ(text(DocumentInfoView_Metadata_updateTitleColour(m, 407, 0x2962B5)), "");
    UE2TextParams *params = nullptr;
    // The parameters are handed to the caller, who destroys them once the colour is read.
    ASSERT_EQ(text(UE2Label_getTextParams(m->items[2].title, &params)), "");
    uint32_t colour = 0;
    EXPECT_EQ(text(UE2TextParams_getColour(params, &colour)), "");
    UE2TextParams_destroy(params);
    // Only the low 24 bits are compared, so the top byte may hold anything.
    EXPECT_EQ(colour & 0xFFFFFF, 0x2962B5u);
    // The fixture's model has no image.other, and naming it is still no error.
    EXPECT_EQ(text(DocumentInfoView_Metadata_updateIcon(m, 406, "image.other")), "");
    EXPECT_EQ(text(DocumentInfoView_Metadata_update(nullptr, 406, "x")), "DocumentInfoView_Metadata_update invalid params");
    EXPECT_EQ(text(DocumentInfoView_Metadata_update(m, 406, nullptr)), "DocumentInfoView_Metadata_update invalid params");
    DocumentInfoView_Metadata_destroy(m);
    DocumentInfoView_Metadata_destroy(nullptr);
  });
}

} // namespace
