// The information view's calendar: its labels in portrait and landscape,
// the flip between its faces and a box too small for its paddings.
#include <gtest/gtest.h>

#include <string>

#include "app/explorer/docinfo/docinfo_calendar.h"
#include "app/explorer/tests/docinfo_fixture.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/ue2/text/ue2_label.h"

using namespace docinfotest;

namespace {

class CalendarTest : public DocInfoTest {
protected:
  DocumentInfoView_Calendar *make(int32_t type, int32_t w, int32_t h) {
    DocumentInfoView_Calendar *c = nullptr;
    EXPECT_EQ(text(DocumentInfoView_Calendar_create(app, type, &c)), "");
    if (c != nullptr) EXPECT_EQ(text(DocumentInfoView_Calendar_setDimensions(c, w, h)), "");
    return c;
  }
  int rotation(UE2Label *l) {
    uint16_t r = 0;
    EXPECT_EQ(text(UE2Label_getRotation(l, &r)), "");
    return r;
  }
};

TEST_F(CalendarTest, LabelsRunAlongTheBottomInPortraitAndUpTheRightInLandscape) {
  run([&] {
    DocumentInfoView_Calendar *c = make(0, 400, 300);
    ASSERT_NE(c, nullptr);
    char *t = nullptr;
    ASSERT_EQ(text(UE2Label_getText(c->backLabels[2], &t)), "");
    EXPECT_STREQ(t, "EDITED");
    Pal_Mem_free(t);
    // Paddings 10 × 8: faces 380 × 284; the pitch (380 - 4) / 4 = 94.
    EXPECT_EQ(boxOf(c->front), (Box{10, 8, 380, 284}));
    EXPECT_EQ(boxOf(c->back), (Box{10, 8, 380, 284}));
    for (int i = 0; i < 4; i++) {
      EXPECT_EQ(boxOf(c->frontLabels[i]), (Box{4 + 94 * i, 284 + 2 - 40, 90, 36})) << i;
      EXPECT_EQ(boxOf(c->backLabels[i]), boxOf(c->frontLabels[i]));
      EXPECT_EQ(rotation(c->frontLabels[i]), 0);
    }
    EXPECT_EQ(visible(c->front), 1);
    EXPECT_EQ(visible(c->back), 0);
    // Landscape: paddings 6 × 12, faces 388 × 276, pitch (276 - 2) / 4 = 68;
    // CREATED is the lowest label, PRINTED the highest.
    ASSERT_EQ(text(DocumentInfoView_Calendar_setType(c, 1)), "");
    EXPECT_EQ(boxOf(c->front), (Box{6, 12, 388, 276}));
    for (int i = 0; i < 4; i++) {
      EXPECT_EQ(boxOf(c->frontLabels[i]), (Box{388 + 4 - 80, (4 - i) * 68, 66, 72})) << i;
      EXPECT_EQ(rotation(c->frontLabels[i]), 270);
    }
    // Another type leaves the labels and empties the faces.
    ASSERT_EQ(text(DocumentInfoView_Calendar_setType(c, 3)), "");
    EXPECT_EQ(boxOf(c->front), (Box{0, 0, 0, 0}));
    EXPECT_EQ(boxOf(c->frontLabels[0]).y, 4 * 68);
    DocumentInfoView_Calendar_destroy(c);
  });
}

TEST_F(CalendarTest, ABoxSmallerThanItsPaddingsGivesEmptyLabels) {
  run([&] {
    for (int type : {0, 1}) {
      DocumentInfoView_Calendar *c = make(type, 10, 10);
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(boxOf(c->front).w, 0);
      EXPECT_EQ(boxOf(c->front).h, 0);
      for (int i = 0; i < 4; i++) {
        Box b = boxOf(c->frontLabels[i]);
        EXPECT_EQ(b.w, 0) << type << " " << i;
        EXPECT_GE(b.h, 0);
        EXPECT_LT(b.y, 100);
      }
      DocumentInfoView_Calendar_destroy(c);
    }
  });
}

TEST_F(CalendarTest, ATapFlipsToTheOtherFaceAndARotationKeepsIt) {
  DocumentInfoView_Calendar *c = nullptr;
  run([&] { c = make(0, 400, 300); });
  ASSERT_NE(c, nullptr);
  run([&] {
    calendarSelectHandler((uintptr_t)app, (uintptr_t)c->front, 8, 0, c);
    // The flag turns before the flip starts.
    EXPECT_EQ(c->flipped, 1);
    EXPECT_NE(c->flip, nullptr);
    // A tap on neither face does nothing.
    calendarSelectHandler((uintptr_t)app, (uintptr_t)c->container, 8, 0, c);
    EXPECT_EQ(c->flipped, 1);
  });
  at(2000);
  run([] {}); // the command thread runs what the animations posted
  run([&] {
    EXPECT_EQ(c->flip, nullptr);
    EXPECT_EQ(visible(c->front), 0);
    EXPECT_EQ(visible(c->back), 1);
    ASSERT_EQ(text(DocumentInfoView_Calendar_setType(c, 1)), "");
    EXPECT_EQ(visible(c->back), 1);
    EXPECT_EQ(visible(c->front), 0);
    // Flip back and destroy while it runs: nothing is left to call back.
    calendarSelectHandler((uintptr_t)app, (uintptr_t)c->back, 8, 0, c);
    EXPECT_EQ(c->flipped, 0);
    EXPECT_NE(c->flip, nullptr);
    DocumentInfoView_Calendar_destroy(c);
  });
  at(4000);
  run([] {}); // nothing left to call back
  run([&] {
    DocumentInfoView_Calendar_destroy(nullptr);
    DocumentInfoView_Calendar *out = (DocumentInfoView_Calendar *)1;
    EXPECT_EQ(text(DocumentInfoView_Calendar_create(nullptr, 0, &out)), "DocumentInfoView_Calendar_create invalid params");
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(text(DocumentInfoView_Calendar_setType(nullptr, 0)), "DocumentInfoView_Calendar_setType invalid params");
  });
}

} // namespace
