// Shared by the dashboard's tests: the widget fixture's real controls,
// animation engine on a stepped clock and file-viewer record, over a UI
// model that gives every dashboard entry a known size and a string table
// for the tiles' captions.
#pragma once

#include <string.h>

#include <string>

#include "app/blades/tests/widget_fixture.h"
#include "app/explorer/dashboard/dashboard.h"
#include "app/explorer/tests/docinfo_fixture.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/properties/pal_properties.h"
#include "ui/controls/tests/widgets_fixture.h"
#include "ui/ue2/base/ue2_members.h"

namespace dashtest {

using docinfotest::Box;
using docinfotest::boxOf;
using docinfotest::visible;
using widgettest::text;

// Icons 40 × 40 (badges 12 × 12 signed in, 14 × 14 not); caption panels 16 high with paddings of
// 4 × 2; my-documents cells 100 × 80 under a 24-high sub-header; the news
// slot 50 high; the services panel 120 × 100 and its action grid 200 × 90
// with cells of 70 × 60; thumbnails 60 × 80; pinch threshold 30.
inline std::string model() {
  // The tests' expected boxes are worked out from these sizes, so a change here means changing
  // them too. For example, the 24-high sub-header leaves a my-documents section 120 high a grid of
  // 96, and a caption panel of 16 over a 40-high icon makes a tile 56 high.
  std::string m = R"(#metadata {
 name: dashboard-test;
 version: 1;
}
panel.dashboard {
}
panel.dashboard.mydocs {
}
grid.dashboard.mydocs {
}
panel.dashboard.servicecategory {
}
panel.restrictedItem {
}
padding.restrictedItem.text {
 width: 4;
 height: 2;
}
panel.restrictedItem.text {
 height: 16;
}
label.restrictedItem.text {
}
.lozenge-label-big {
}
label.dashboard.signedIn {
 width: 12;
 height: 12;
}
label.dashboard.notSignedIn {
 width: 14;
 height: 14;
}
cell.dashboard.mydocs {
 width: 100;
 height: 80;
}
panel.dashboard.mydocs.subheader {
}
image.dashboard.mydocs.subheader {
 height: 24;
}
label.dashboard.mydocs.subheader {
 width: 90;
 height: 14;
}
panel.dashboard.pinchThreshold {
 y: 30;
}
panel.dashboard.news {
 width: 10;
 height: 50;
}
panel.dashboard.news.gridContainer {
 width: 10;
 height: 50;
}
grid.dashboard.news {
}
panel.dashboard.news.item {
 width: 100;
 height: 50;
}
image.dashboard.news.item {
}
image.dashboard.news.item.dimensions {
 width: 40;
 height: 30;
}
textfield.dashboard.news.item {
}
dummy.dashboard.news.item.padding {
 width: 4;
 height: 4;
}
panel.dashboard.services {
 width: 120;
 height: 100;
}
grid.dashboard.serviceActions {
 width: 200;
 height: 90;
}
dummy.dashboard.serviceActions.cell {
 width: 70;
 height: 60;
}
panel.dashboard.thumbnail {
 width: 60;
 height: 80;
}
image.dashboard.carousel {
 width: 200;
 height: 40;
}
image.dashboard.carousel-landscape {
 width: 40;
 height: 200;
}
)";
  // The service buttons share one size, so their entries are generated; a further button needs
  // only its name in this list.
  for (const char *b : {"button.dashboard.prevService", "button.dashboard.nextService",
                        "button.dashboard.prevService-down", "button.dashboard.nextService-up"})
    m += std::string(b) + " {\n width: 30;\n height: 20;\n}\n";
  // Every icon is 40 x 40 but image.icon80, which is 80 x 30: wide enough that a short caption
  // fits beneath it and the icon decides the tile's width.
  for (const char *i : {"image.dashboard.hierarchy", "image.dashboard.timeline", "image.dashboard.create",
                        "label.dashboard.community", "label.dashboard.recommend", "label.dashboard.rate",
                        "label.dashboard.help", "label.dashboard.onlinehelp", "label.dashboard.gettingstarted",
                        "label.dashboard.support", "label.dashboard.cloud", "label.dashboard.dropbox",
                        "label.dashboard.googledocs", "label.dashboard.print", "label.dashboard.testprint",
                        "label.dashboard.present", "label.dashboard.testpresent", "image.icon80"})
    m += std::string(i) + (strcmp(i, "image.icon80") == 0 ? " {\n width: 80;\n height: 30;\n}\n"
                                                           : " {\n width: 40;\n height: 40;\n}\n");
  return m;
}

inline std::string strings() {
  // MaxStringId equals the highest id in the rows below, so keep the two in step when adding a
  // caption.
  std::string s = "MaxStringId = 443\n";
  // The ids are the ones tiles name for their captions: a tile made with 433 shows "Getting
  // started".
  const struct {
    int id;
    const char *text;
  } rows[] = {{154, "My documents"}, {158, "Dropbox"},        {159, "Google Docs"},   {428, "Recommend"},
              {429, "Rate"},         {430, "Folders"},        {431, "Timeline"},      {432, "New document"},
              {433, "Getting started"}, {434, "Support"},     {437, "Print tutorial"}, {438, "Presenting"},
              {440, "Online help"},  {441, "Try this"},       {442, "Hello. "},       {443, "%s %s %s %s"}};
  // Each row becomes one section, so {158, "Dropbox"} gives the heading [s158], then Id = 158 and
  // the quoted value.
  for (const auto &r : rows)
    s += "[s" + std::to_string(r.id) + "]\nId = " + std::to_string(r.id) + "\nValue = \"" + r.text + "\"\n";
  return s;
}

class DashTest : public widgettest::WidgetTest {
protected:
  // The order matters: the base fixture provides ctx and app, the model and string files must be
  // written before the application loads them, and the window needs the loaded application.
  void SetUp() override {
    WidgetTest::SetUp();
    write("dash/dash.model", model());
    write("dash/en-gb/string-table.src", strings());
    // A property store is made only when the base fixture left none. ownProperties remembers that,
    // so TearDown frees just the store made here.
    if (ctx->properties == nullptr)
      ctx->properties = ownProperties = Pal_Properties_initialise(ctx, (const uint16_t *)u"dashtest");
    run([&] {
      ASSERT_TRUE(fonts.start(ctx)) << "the DejaVu fonts are missing";
      // The resource path comes first, because the model is then loaded by its bare file name.
      ASSERT_EQ(UE2Application_setResourcePath(app, "file:///dash/"), nullptr);
      ASSERT_EQ(UE2Application_loadModel(app, "dash.model"), nullptr);
      ASSERT_EQ(text(UE2Panel_create(app, nullptr, 0, 0, 0, &window)), "");
      // The record only borrows the window; the fixture owns it and destroys it in TearDown.
      record.blades.mainWindow = (UE2Control *)window;
    });
  }
  void TearDown() override {
    run([&] {
      // Queued events are finished while the window and the fonts still exist; only then are those
      // taken down.
      UE2Event_queueWaitEmpty(ctx);
      UE2Panel_destroy(window);
      fonts.stop();
    });
    if (ownProperties != nullptr) {
      Pal_Properties_finalise(ctx, ownProperties);
      // Cleared so that the base TearDown, which runs next, does not find a pointer to the
      // finalised store.
      ctx->properties = nullptr;
    }
    WidgetTest::TearDown();
  }
  // Sets a whole-number property. The value is stored unsigned, so -1 goes in as 0xFFFFFFFF.
  void config(const char *key, int value) { Pal_Properties_setInt(ctx, ctx->properties, key, (uint32_t)value, 0); }
  WidgetFonts fonts;
  UE2Panel *window = nullptr;
  // Stays null when ctx already had its properties, and then TearDown leaves them alone.
  Pal_Properties *ownProperties = nullptr;
};

// Takes void * so that panels, labels and other controls can be passed without a cast; the pointer
// must still be a real UE2 control. If the call fails, the expectation reports it and the result
// is normally 0.
inline int alphaOf(void *c) {
  uint8_t a = 0;
  EXPECT_EQ(text(UE2Control_getAlpha((UE2Control *)c, &a)), "");
  return a;
}

} // namespace dashtest
