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
#include "ui/ue2/text/ue2_textfield.h"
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
      record.blades.mainWindow = (UE2Control *)window;
      record.blades.fileViewer = (UE2FileViewer *)document;
      record.blades.screenWidth = 480;
      record.blades.screenHeight = 800;
      record.explorer.explorerMetaData = &meta;
      meta.fileId = 7;
    });
  }
  void TearDown() override {
    run([&] {
      DocumentInfoView_destroy(view);
      Pal_Mem_free(record.explorer.selectedName);
      Pal_Mem_free(record.explorer.selectedUrl);
      Pal_Mem_free(record.explorer.selectedFolder);
      Pal_Mem_free(record.explorer.explorerFolderUrl);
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
    Pal_Mem_free(record.explorer.selectedName);
    Pal_Mem_free(record.explorer.selectedUrl);
    Pal_Mem_free(record.explorer.selectedFolder);
    record.explorer.selectedName = dup(name);
    record.explorer.selectedFolder = dup(folder);
    record.explorer.selectedUrl = dup((std::string(folder) + "/" + name).c_str());
    record.explorer.selectedSize = 2048;
    DocumentInfoView_destroy(view);
    view = nullptr;
    ASSERT_EQ(text(DocumentInfoView_create(app, 0, &view)), "");
    ASSERT_EQ(text(DocumentInfoView_loadFileInfo(view)), "");
    view->preview->itemFunctions = &TestPages;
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

namespace {

TEST_F(ViewTest, TemplatesAndCloudDocumentsLimitTheFileActions) {
  struct Case {
    const char *folder, *name;
    int copy, rename, remove;
  } cases[] = {
      {"file://localhost/docs", "Plain.docx", 1, 1, 1},
      {"file://localhost/res/templates.mcf/word", "Blank.docx", 0, 0, 0},
      {"dropbox://api-content.dropbox.com/0/files/Work", "Plan.docx", 0, 0, 1},
  };
  run([&] {
    for (const Case &k : cases) {
      SCOPED_TRACE(k.folder);
      open(k.folder, k.name);
      EXPECT_EQ(actionEnabled(136), k.copy);
      EXPECT_EQ(actionEnabled(137), k.rename);
      EXPECT_EQ(actionEnabled(140), k.remove);
    }
    // An online document without an extension: the default kind's icons,
    // no size, and nothing it can be copied, renamed or deleted as.
    open("https://docs.google.com/feeds/documents", "Meeting notes");
    EXPECT_EQ(item(407), "n/a");
    EXPECT_EQ(actionEnabled(136), 0);
    EXPECT_EQ(actionEnabled(140), 0);
    EXPECT_EQ(view->category, 0u);
    open("dropbox://api-content.dropbox.com/0/files/Work", "Plan.docx");
    // A cloud document's bar waits for the whole document.
    ASSERT_EQ(text(DocumentInfoView_updateNumberOfPages(view, 3, 0)), "");
    EXPECT_EQ(enabled(view->actionBar->panel), 0);
    ASSERT_EQ(text(DocumentInfoView_updateNumberOfPages(view, 3, 1)), "");
    EXPECT_EQ(enabled(view->actionBar->panel), 1);
    open("file://localhost/docs", "Plain.docx");
    ASSERT_EQ(text(DocumentInfoView_updateNumberOfPages(view, 2, 0)), "");
    EXPECT_EQ(enabled(view->actionBar->panel), 1);
  });
}

int sent = 0;
UE2Error *countSend(ExplorerHost *) {
  sent++;
  return nullptr;
}

const DocumentInfoView_Services Sending = {countSend, nullptr};

TEST_F(ViewTest, ShareWaitsForTheDocument) {
  run([&] {
    config("QuarelConfig_emailSupported", 1);
    open("file://localhost/docs", "Letter.docx");
    record.explorerHost.infoViewServices = &Sending;
    // Another application in the process keeps its own services.
    UE2FileViewerApp *other = (UE2FileViewerApp *)Pal_Mem_calloc(1, sizeof *other);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(DocumentInfoView_servicesOf(&other->explorerHost)->sendDocument, nullptr);
    EXPECT_EQ(DocumentInfoView_servicesOf(&record.explorerHost), &Sending);
    Pal_Mem_free(other);
    sent = 0;
    actionSelectHandler(view->actionBar, 138, nullptr, view);
    EXPECT_EQ(sent, 0);
    ASSERT_EQ(text(DocumentInfoView_updateNumberOfPages(view, 1, 1)), "");
    actionSelectHandler(view->actionBar, 138, nullptr, view);
    EXPECT_EQ(sent, 1);
    // The bar stays greyed while the message is made.
    EXPECT_EQ(enabled(view->actionBar->panel), 0);
    record.explorerHost.infoViewServices = nullptr;
    // Without a way to send, the bar comes back at once.
    actionSelectHandler(view->actionBar, 138, nullptr, view);
    EXPECT_EQ(enabled(view->actionBar->panel), 1);
  });
}

TEST_F(ViewTest, ATapOnTheCurrentPageWaitsForTheDocumentViewOnLongerDocuments) {
  struct Case {
    int pages, currentPage, tapped;
    bool waits, transition;
  } cases[] = {
      {1, 1, 0, false, true},
      {2, 1, 1, false, true},
      {3, 1, 2, true, false},
      {3, 3, 2, false, true},
  };
  run([&] {
    for (const Case &k : cases) {
      SCOPED_TRACE(k.pages);
      open("file://localhost/docs", "Letter.docx");
      // Without a document control only the waiting is seen.
      view->fileViewer = nullptr;
      view->pageCount = k.pages;
      record.currentPage = k.currentPage;
      showPreviewPageHandler(view->preview, k.tapped, view);
      EXPECT_EQ(view->pendingPage, k.waits ? k.tapped + 1 : 0);
      EXPECT_EQ(view->transitionAnimation != nullptr, k.transition);
      if (k.waits) {
        // Another page changes nothing; the page tapped starts the way in.
        ASSERT_EQ(text(DocumentInfoView_docViewCurrentPage(view, 2)), "");
        EXPECT_EQ(view->transitionAnimation, nullptr);
        ASSERT_EQ(text(DocumentInfoView_docViewCurrentPage(view, k.tapped + 1)), "");
        EXPECT_NE(view->transitionAnimation, nullptr);
        EXPECT_EQ(view->pendingPage, 0);
      }
    }
  });
}

TEST_F(ViewTest, ClosingReturnsTheExplorerToWhereItShould) {
  struct Case {
    const char *folder;
    int copy;
    const char *expected;
  } cases[] = {
      {"file://localhost/docs", 0, "file://last/"},
      {"file://localhost/docs", 1, "file://localhost/docs"},
      {"file://localhost/res/templates.mcf/word", 1, "file://mydocs/"},
  };
  run([&] {
    for (const Case &k : cases) {
      SCOPED_TRACE(k.expected);
      open(k.folder, "Letter.docx");
      Pal_Mem_free(record.explorer.explorerFolderUrl);
      record.explorer.explorerFolderUrl = nullptr;
      record.explorer.copyFromInfo = k.copy;
      ASSERT_EQ(text(DocumentInfoView_close(view)), "");
      EXPECT_EQ(view->preview, nullptr);
      ASSERT_NE(record.explorer.explorerFolderUrl, nullptr);
      EXPECT_STREQ(record.explorer.explorerFolderUrl, k.expected);
    }
    record.explorer.copyFromInfo = 0;
  });
}

TEST_F(ViewTest, ARotationEndsTheShowAndTheSameSizeChangesNothing) {
  run([&] {
    open("file://localhost/docs", "Letter.docx");
    UE2Control *metadata = nullptr;
    ASSERT_EQ(text(DocumentInfoView_Preview_getControl(view->preview, 2, &metadata)), "");
    ASSERT_EQ(text(DocumentInfoView_show(view)), "");
    ASSERT_NE(view->showAnimation, nullptr);
    uint8_t alpha = 255;
    EXPECT_EQ(text(UE2Control_getAlpha(metadata, &alpha)), "");
    EXPECT_EQ(alpha, 0);
    // The same size: nothing, the show goes on.
    ASSERT_EQ(text(DocumentInfoView_resize(view, 480, 800)), "");
    EXPECT_NE(view->showAnimation, nullptr);
    ASSERT_EQ(text(DocumentInfoView_resize(view, 800, 480)), "");
    EXPECT_EQ(view->showAnimation, nullptr);
    EXPECT_EQ(text(UE2Control_getAlpha(metadata, &alpha)), "");
    EXPECT_EQ(alpha, 255);
    EXPECT_EQ(visible(view->actionBar->panel), 1);
    EXPECT_EQ(visible(view->preview->panel), 1);
    // Phone landscape: the bar stands along the right edge.
    Box bar = boxOf(view->actionBar->panel);
    EXPECT_EQ(bar.h, 480);
    EXPECT_EQ(bar.x + bar.w + 4, 800);
    // The mode alone waits for the next size change.
    record.blades.screenWidth = 800;
    record.blades.screenHeight = 480;
    ASSERT_EQ(text(DocumentInfoView_setMode(view, 1)), "");
    EXPECT_EQ(visible(view->preview->panel), 1);
    EXPECT_EQ(visible(view->calendar->container), 0);
    ASSERT_EQ(text(DocumentInfoView_resize(view, 480, 800)), "");
    EXPECT_EQ(visible(view->preview->panel), 0);
    EXPECT_EQ(visible(view->calendar->container), 1);
    EXPECT_EQ(DocumentInfoView_isVisible(nullptr), 0);
    EXPECT_EQ(text(DocumentInfoView_resize(nullptr, 1, 1)), "DocumentInfoView_resize invalid params");
  });
}

TEST_F(ViewTest, GesturesSwitchFacesOnlyFromTheirOwnFace) {
  run([&] {
    open("file://localhost/docs", "Letter.docx");
    // Portrait: left on the preview brings the calendar.
    onGestureHandler((uintptr_t)app, (uintptr_t)view->panel, 2, 0, view);
    EXPECT_EQ(view->switchAnimation, nullptr);
    onGestureHandler((uintptr_t)app, (uintptr_t)view->preview->panel, 3, 0, view);
    EXPECT_EQ(view->switchAnimation, nullptr);
    onGestureHandler((uintptr_t)app, (uintptr_t)view->preview->panel, 2, 0, view);
    EXPECT_NE(view->switchAnimation, nullptr);
    EXPECT_EQ(view->mode, 1);
    EXPECT_EQ(visible(view->calendar->container), 1);
    onGestureHandler((uintptr_t)app, (uintptr_t)view->calendar->container, 3, 0, view);
    EXPECT_EQ(view->mode, 0);
  });
}

// Each switch slides the leaving face off the screen; the next switch
// brings it back to where the layout put it, not from and to where it
// was left.
TEST_F(ViewTest, FacesReturnToTheirPlaceAfterARoundTrip) {
  Box preview{}, calendar{};
  run([&] {
    open("file://localhost/docs", "Letter.docx");
    preview = boxOf(view->preview->panel);
    calendar = boxOf(view->calendar->container);
    ASSERT_EQ(preview, calendar);
  });
  uint32_t t = 2000;
  for (int mode : {1, 0, 1, 0}) {
    SCOPED_TRACE(mode);
    run([&] { ASSERT_EQ(text(mode == 1 ? switchToCalendarMode(view, 1) : switchToPreviewMode(view, 1)), ""); });
    at(t += 1000);
    run([&] {
      EXPECT_EQ(view->switchAnimation, nullptr);
      void *shown = mode == 1 ? (void *)view->calendar->container : (void *)view->preview->panel;
      EXPECT_EQ(visible(shown), 1);
      EXPECT_EQ(boxOf(shown), preview);
    });
  }
  // A switch cut short by the next one still ends in place.
  run([&] {
    ASSERT_EQ(text(switchToCalendarMode(view, 1)), "");
    ASSERT_EQ(text(switchToPreviewMode(view, 1)), "");
  });
  at(t += 1000);
  run([&] { EXPECT_EQ(boxOf(view->preview->panel), preview); });
}

TEST_F(ViewTest, DatesTakeTheLocalesFormAndLongDatesFit) {
  run([&] {
    // The host's short date forms of two locales.
    char *saved = core->dateFormats[1];
    char english[] = "%d/%m/%Y", japanese[] = "%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5";
    core->dateFormats[1] = english;
    char date[64];
    // 12 May 2025, noon.
    DocumentInfoView_formatDate(1747051200u, date, sizeof date);
    EXPECT_STREQ(date, "12/05/2025");
    // Seventeen bytes: more than a twelve-byte buffer holds, shown whole.
    core->dateFormats[1] = japanese;
    DocumentInfoView_formatDate(1747051200u, date, sizeof date);
    EXPECT_STREQ(date, "2025\xE5\xB9\xB4" "05\xE6\x9C\x88" "12\xE6\x97\xA5");
    // Through the view, onto the item.
    open("file://localhost/docs", "Letter.docx");
    ASSERT_EQ(text(DocumentInfoView_updateMetaDataTime(view, 406, 1747051200u)), "");
    EXPECT_EQ(item(406), date);
    // A buffer too small cuts between characters, never inside one.
    DocumentInfoView_formatDate(1747051200u, date, 9);
    EXPECT_STREQ(date, "2025\xE5\xB9\xB4" "0");
    core->dateFormats[1] = saved;
  });
  // Cutting never splits a character.
  char text[] = "2025\xE5\xB9\xB4" "5\xE6\x9C\x88";
  DocumentInfoView_cutUtf8(text, 7);
  EXPECT_STREQ(text, "2025");
  char ascii[] = "abcdef";
  DocumentInfoView_cutUtf8(ascii, 4);
  EXPECT_STREQ(ascii, "abc");
}

} // namespace

namespace {

// The show's stages play one after another and its own end is heard: the
// action bar ends where it stood, after its bounce.
TEST_F(ViewTest, TheShowEndsByItselfWithEveryPartInPlace) {
  Box bar{};
  run([&] {
    open("file://localhost/docs", "Letter.docx");
    bar = boxOf(view->actionBar->panel);
    ASSERT_EQ(text(DocumentInfoView_show(view)), "");
    ASSERT_NE(view->showAnimation, nullptr);
  });
  // Each step of the clock ends one stage and starts the next: the
  // location and blank page, the metadata, the bar, its nudge and return.
  for (uint32_t t = 2000; t <= 6000; t += 1000) {
    run([&] { EXPECT_NE(view->showAnimation, nullptr) << t; });
    at(t);
    run([] {}); // the command thread runs what the animations posted
  }
  run([&] {
    EXPECT_EQ(view->showAnimation, nullptr);
    EXPECT_EQ(boxOf(view->actionBar->panel), bar);
    EXPECT_EQ(visible(view->preview->panel), 1);
    EXPECT_EQ(visible(view->actionBar->panel), 1);
  });
}

TEST_F(ViewTest, DestroyingAViewMidAnimationLeavesNothingToCallBack) {
  run([&] {
    open("file://localhost/docs", "Letter.docx");
    ASSERT_EQ(text(DocumentInfoView_show(view)), "");
    ASSERT_EQ(text(switchToCalendarMode(view, 1)), "");
    ASSERT_EQ(text(DocumentInfoView_hideAndClose(view, nullptr, nullptr)), "");
    ASSERT_NE(view->showAnimation, nullptr);
    ASSERT_NE(view->switchAnimation, nullptr);
    ASSERT_NE(view->hideAnimation, nullptr);
    DocumentInfoView_destroy(view);
    view = nullptr;
  });
  // The clock runs on past every end: the view's callbacks must not run.
  for (uint32_t t = 2000; t <= 6000; t += 1000) {
    at(t);
    run([] {}); // the command thread runs what the animations posted
  }
}

} // namespace
