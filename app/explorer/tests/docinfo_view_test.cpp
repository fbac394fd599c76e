// The document information view: what it offers per document and
// configuration, page taps, leaving, layout and rotation, and its dates.
#include <gtest/gtest.h>

#include <string>

#include "app/explorer/docinfo/docinfo_anim.h"
#include "app/explorer/docinfo/docinfo_calendar.h"
#include "app/explorer/docinfo/docinfo_preview.h"
#include "app/explorer/docinfo/docinfo_view.h"
#include "app/explorer/explorer/visual_explorer_index.h"
#include "app/explorer/tests/docinfo_fixture.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/time/pal_locale.h"
#include "ui/ue2/ue2_textfield.h"
#include "ui/component/ue2/ue2_client.h"
#include "libraries/platform/kelda_context.h"

using namespace docinfotest;

namespace {

class ViewTest : public DocInfoTest {
protected:
  void SetUp() override {
    DocInfoTest::SetUp();
    // The configuration keys the view reads.
    if (ctx->properties == nullptr) ctx->properties = ownProperties = Pal_Properties_initialise(ctx, (const uint16_t *)u"docinfotest");
    run([&] {
      ASSERT_EQ(text(UE2Panel_create(app, nullptr, 0, 0, 0, &window)), "");
      ASSERT_EQ(text(UE2Panel_create(app, nullptr, 0, 0, 0, &document)), "");
      record.mainWindow = (UE2Control *)window;
      record.fileViewer = (UE2FileViewer *)document;
      record.screenWidth = 480;
      record.screenHeight = 800;
      record.explorerMetaData = &meta;
      meta.fileId = 7;
    });
  }
  void TearDown() override {
    run([&] {
      DocumentInfoView_destroy(view);
      Pal_Mem_free(record.selectedName);
      Pal_Mem_free(record.selectedUrl);
      Pal_Mem_free(record.selectedFolder);
      Pal_Mem_free(record.explorerFolderUrl);
      UE2Panel_destroy(document);
      UE2Panel_destroy(window);
    });
    if (ownProperties != nullptr) {
      Pal_Properties_finalise(ctx, ownProperties);
      ctx->properties = nullptr;
    }
    DocInfoTest::TearDown();
  }
  static char *dup(const char *s) {
    char *c = (char *)Pal_Mem_malloc(strlen(s) + 1);
    strcpy(c, s);
    return c;
  }
  // A view loaded for folder/name.
  void open(const char *folder, const char *name) {
    Pal_Mem_free(record.selectedName);
    Pal_Mem_free(record.selectedUrl);
    Pal_Mem_free(record.selectedFolder);
    record.selectedName = dup(name);
    record.selectedFolder = dup(folder);
    record.selectedUrl = dup((std::string(folder) + "/" + name).c_str());
    record.selectedSize = 2048;
    DocumentInfoView_destroy(view);
    view = nullptr;
    ASSERT_EQ(text(DocumentInfoView_create(app, 0, &view)), "");
    ASSERT_EQ(text(DocumentInfoView_loadFileInfo(view)), "");
  }
  void config(const char *key, int value) { Pal_Properties_setInt(ctx, ctx->properties, key, (uint32_t)value, 0); }
  bool hasAction(int id) {
    for (int i = 0; i < view->actionBar->count; i++) {
      int32_t bid = -1;
      EXPECT_EQ(text(UE2Button_getID(view->actionBar->items[i]->button, &bid)), "");
      if (bid == id) return true;
    }
    return false;
  }
  int actionEnabled(int id) {
    for (int i = 0; i < view->actionBar->count; i++) {
      int32_t bid = -1;
      EXPECT_EQ(text(UE2Button_getID(view->actionBar->items[i]->button, &bid)), "");
      if (bid == id) return enabled(view->actionBar->items[i]->cell);
    }
    return -1;
  }
  bool hasItem(int id) {
    DocumentInfoView_Metadata *m = view->preview->metadata;
    for (int i = 0; i < m->count; i++) {
      int32_t vid = -1;
      EXPECT_EQ(text(UE2TextField_getID(m->items[i].value, &vid)), "");
      if (vid == id) return true;
    }
    return false;
  }
  std::string item(int id) {
    DocumentInfoView_Metadata *m = view->preview->metadata;
    for (int i = 0; i < m->count; i++) {
      int32_t vid = -1;
      EXPECT_EQ(text(UE2TextField_getID(m->items[i].value, &vid)), "");
      if (vid != id) continue;
      char *t = nullptr;
      EXPECT_EQ(text(UE2TextField_getText(m->items[i].value, &t)), "");
      std::string s = t != nullptr ? t : "";
      UE2Mem_free(t);
      return s;
    }
    return "(none)";
  }
  UE2Panel *window = nullptr, *document = nullptr;
  VisualExplorerMetaData meta{};
  DocumentInfoView *view = nullptr;
  Pal_Properties *ownProperties = nullptr;
};

TEST_F(ViewTest, OffersTheActionsAndItemsThatApply) {
  struct Case {
    const char *name;
    int email, printing;
    bool slideshow, share, print;
  } cases[] = {
      {"Talk.pptx", 0, 0, true, false, false},
      {"Sums.xlsx", 0, 0, false, false, false},
      {"Sums.xlsx", 1, 0, false, true, false},
      {"Letter.docx", 1, 1, false, true, true},
  };
  run([&] {
    for (const Case &k : cases) {
      SCOPED_TRACE(k.name);
      config("QuarelConfig_emailSupported", k.email);
      config("QuarelConfig_printingSupported", k.printing);
      open("file://localhost/docs", k.name);
      EXPECT_EQ(hasAction(141), k.slideshow);
      EXPECT_EQ(hasItem(412), k.slideshow);
      EXPECT_EQ(hasAction(138), k.share);
      EXPECT_EQ(hasItem(408), k.share);
      EXPECT_EQ(hasAction(139), k.print);
      EXPECT_EQ(hasItem(409), k.print);
      EXPECT_TRUE(hasAction(136));
      EXPECT_EQ(actionEnabled(136), 1);
      EXPECT_EQ(actionEnabled(140), 1);
      EXPECT_EQ(item(407), "2.0 KB");
      // The bar waits for the document.
      EXPECT_EQ(enabled(view->actionBar->panel), 0);
    }
  });
}
}
