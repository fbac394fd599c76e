// Shared by the document information view's tests: the widget fixture's
// real controls, animation engine on a stepped clock and file-viewer record,
// over a UI model that gives the view's panels, cells, paddings, icons and
// labels known sizes, and a string table for the item titles.
#pragma once

#include <string>

#include "app/blades/tests/widget_fixture.h"
#include "app/blades/widgets/page_selector_populator.h"
#include "ui/controls/tests/widgets_fixture.h"
#include "ui/ue2/base/ue2_members.h"

namespace docinfotest {

using widgettest::text;

// Action cells 100 × 60 and buttons 40 × 40; metadata icons 20 × 20 and
// titles 16 high; the calendar cell 80 × 40 at (4, 2) with paddings 10 × 8
// (portrait) and 6 × 12 (landscape); view paddings 8 × 6, margins 4 × 2.
inline const char *Model = R"(#metadata {
 name: docinfo-test;
 version: 1;
}
panel.default {
}
panel.documentInfoView {
}
panel.documentInfoView.pages {
}
dummy.breadCrumb.padding {
 width: 12;
}
dummy.documentInfoView.padding {
 width: 8;
 height: 6;
}
panel.documentInfoView.margin {
 width: 4;
 height: 2;
}
panel.documentInfoView.action {
 width: 300;
 height: 60;
}
panel.documentInfoView.action.landscape {
 width: 70;
 height: 300;
}
panel.documentInfoView.action.cell {
 width: 100;
 height: 60;
}
button.documentInfoView-actions-copy {
 width: 40;
 height: 40;
}
button.documentInfoView-actions-rename {
 width: 40;
 height: 40;
}
button.documentInfoView-actions-slideshow {
 width: 40;
 height: 40;
}
button.documentInfoView-actions-share {
 width: 40;
 height: 40;
}
button.documentInfoView-actions-print {
 width: 40;
 height: 40;
}
button.documentInfoView-actions-delete {
 width: 40;
 height: 40;
}
panel.documentInfoView.metaData {
}
image.icon20 {
 width: 20;
 height: 20;
}
label.documentInfoView.metaData.title {
 height: 16;
}
textField.documentInfoView.metaData.value {
 width: 60;
 height: 18;
}
panel.documentInfoView.calendar.container {
}
panel.documentInfoView.calendar {
}
panel.documentInfoview.calendar.flip {
}
label.documentInfoView.calendar.item {
}
panel.documentInfoView.calendar.cell {
 x: 4;
 y: 2;
 width: 80;
 height: 40;
}
panel.documentInfoView.calendar.padding {
 width: 10;
 height: 8;
}
panel.documentInfoView.calendar.padding.landscape {
 width: 6;
 height: 12;
}
panel.documentInfoView.preview {
}
panel.documentInfoView.location {
 height: 40;
}
panel.documentInfoView.preview.blankPage {
 width: 10;
 height: 10;
}
image.documentInfoView.metaData.location.default {
 width: 24;
 height: 24;
}
label.documentInfoView.metaData.location.title {
 height: 16;
}
textField.documentInfoView.metaData.location.value {
 height: 20;
}
textField.documentInfoView.metaData.location.value.font {
 size: 14;
}
dummy.documentInfoView.metaData.location.grid.offset {
 y: 4;
}
)";

inline const char *Strings = R"(MaxStringId = 412
[a]
Id = 403
Value = "Location"
[b]
Id = 405
Value = "Viewed"
[c]
Id = 406
Value = "Edited"
[d]
Id = 407
Value = "Size"
[e]
Id = 408
Value = "Shared"
[f]
Id = 409
Value = "Printed"
[g]
Id = 410
Value = "Unknown"
[h]
Id = 411
Value = "Never"
[i]
Id = 412
Value = "Presented"
)";

class DocInfoTest : public widgettest::WidgetTest {
protected:
  void SetUp() override {
    WidgetTest::SetUp();
    write("docinfo/docinfo.model", Model);
    write("docinfo/en-gb/string-table.src", Strings);
    run([&] {
      // Text fields lay their text out with the DejaVu fonts.
      ASSERT_TRUE(fonts.start(ctx)) << "the DejaVu fonts are missing";
      ASSERT_EQ(UE2Application_setResourcePath(app, "file:///docinfo/"), nullptr);
      ASSERT_EQ(UE2Application_loadModel(app, "docinfo.model"), nullptr);
    });
  }
  void TearDown() override {
    run([&] {
      UE2Event_queueWaitEmpty(ctx);
      fonts.stop();
    });
    WidgetTest::TearDown();
  }
  WidgetFonts fonts;
};

struct Box {
  int x, y, w, h;
  bool operator==(const Box &o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
inline std::ostream &operator<<(std::ostream &os, const Box &b) {
  return os << "(" << b.x << ", " << b.y << ", " << b.w << " x " << b.h << ")";
}
inline Box boxOf(void *c) {
  int32_t x = 0, y = 0, w = 0, h = 0;
  EXPECT_EQ(text(UE2Control_getPosition((UE2Control *)c, &x, &y)), "");
  EXPECT_EQ(text(UE2Control_getDimensions((UE2Control *)c, &w, &h)), "");
  return {x, y, w, h};
}
inline int visible(void *c) {
  int32_t v = -1;
  EXPECT_EQ(text(UE2Control_getVisible((UE2Control *)c, &v)), "");
  return v;
}
// Page thumbnails as plain 60 × 80 panels whose data is their page, in
// place of the document's real pages.
inline UE2Error *pageCreate(PageSelectorPopulator *p, int, UE2Control **item) {
  UE2Panel *panel = nullptr;
  UE2Error *e = UE2Panel_create(p->application, nullptr, 0, 0, 0, &panel);
  if (e == nullptr) e = UE2Panel_setDimensions(panel, 60, 80);
  *item = (UE2Control *)panel;
  return e;
}
inline UE2Error *pageLay(PageSelectorPopulator *, UE2Control *item, int32_t page, int) {
  return UE2Control_setData(item, page);
}
inline UE2Error *pageSize(PageSelectorPopulator *, int32_t, int32_t *w, int32_t *h) {
  *w = 60, *h = 80;
  return nullptr;
}
inline const PageSelectorPopulator_ItemFunctions TestPages = {pageCreate, pageLay, pageSize};

inline int enabled(void *c) {
  int32_t v = -1;
  EXPECT_EQ(text(UE2Control_getEnabled((UE2Control *)c, &v)), "");
  return v;
}

} // namespace docinfotest
