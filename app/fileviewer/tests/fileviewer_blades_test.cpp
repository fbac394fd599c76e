// The editing blades on real controls over the viewer's own UI model, with
// a blade manager whose slides run on the test's clock: which blade a
// selection gets and that it is made once; the options the capability word
// enables; blades freed or kept when they finish hiding; the colour picker
// replaced while on show; the cut/copy/paste popup's hold on the option
// that opened it; paste without a scrap; and the tables of the commands.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>

#include "app/blades/blades/blade_manager.h"
#include "app/blades/blades/format_blades.h"
#include "app/blades/blades/option_blade.h"
#include "app/blades/blades/scrapbook_blade.h"
#include "app/blades/blades/text_format_blades.h"
#include "app/blades/popups/option_popup.h"
#include "app/blades/widgets/top_bar.h"
#include "app/fileviewer/fileviewer_app.h"
#include "app/fileviewer/blades/fileviewer_blades.h"
#include "app/fileviewer/editing/fileviewer_clip.h"
#include "app/fileviewer/editing/fileviewer_livescrap.h"
#include "app/blades/option_ids.h"
#include "app/fileviewer/editing/fileviewer_search.h"
#include "app/blades/popups/dialog_popup.h"
#include "libraries/platform/memory/pal_mem.h"
#include "app/fileviewer/editing/fileviewer_selection.h"
#include "app/fileviewer/tests/fileviewer_screen_fixture.h"
#include "libraries/platform/properties/pal_properties.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace editblades {

// 1 or 0 for an option the blade holds, -1 for one it does not.
int enabled(OptionBlade *blade, int id) {
  if (blade == nullptr) return -1;
  OptionGrid *g = blade->optionGrid;
  for (unsigned i = 0; i < g->count; i++)
    if (g->options[i].optionId == id) return g->options[i].enabled != 0;
  return -1;
}

class EditBlades : public fvtest::ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    if (HasFatalFailure()) return;
    run([&] {
      ASSERT_EQ(UE2Panel_create(app, nullptr, 1, 0, 0, &window), nullptr);
      ASSERT_EQ(UE2Panel_setDimensions(window, 480, 800), nullptr);
      record.application = app;
      record.engineContext = ctx;
      record.blades.mainWindow = (UE2Control *)window;
      record.blades.screenWidth = 480;
      record.blades.screenHeight = 800;
      record.blades.layoutSize = 480;
      record.blades.fileType = BladeFile_Word;
      record.selectionState = Selection_HandlesWanted | Selection_Shown;
      LiveScrap_fillBladesHost(&record);
      UE2Application_setUserData(app, &record);
      ASSERT_EQ(BladeManager_create(app, window, nullptr, &record.blades.bladeManager), nullptr);
    });
  }
  void TearDown() override {
    run([&] {
      UE2FileViewerApp_destroyBlades(&record);
      UE2Panel_destroy(window);
    });
    ModelTest::TearDown();
  }
  int showing(void *blade) {
    int s = 0;
    run([&] { s = BladeManager_isShowing(record.blades.bladeManager, (Blade *)blade); });
    return s;
  }
  // Runs body on the engine's thread; the error it gives must be null.
  void ok(const std::function<UE2Error *()> &body) {
    run([&] {
      UE2Error *e = body();
      EXPECT_EQ(e, nullptr);
      UE2Error_destroy(e);
    });
  }
  UE2FileViewerApp record = {};
  UE2Panel *window = nullptr;
};

TEST_F(EditBlades, EachKindOfSelectionGetsItsBladeMadeOnce) {
  record.selectionCapabilities = BladeCap_Format | BladeCap_EditText;
  ok([&] { return UE2FileViewerApp_setSelectionBlade(&record, 1); });
  OptionBlade *text = record.selectionBlade;
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(record.currentSelectionBlade, text);
  ok([&] { return UE2FileViewerApp_setSelectionBlade(&record, 1); });
  EXPECT_EQ(record.selectionBlade, text);
  run([&] { EXPECT_EQ(BladeManager_getNumShowing(record.blades.bladeManager), 1); });
  // The add option is offered in word processing.
  run([&] { EXPECT_EQ(text->optionGrid->options[3].visible, 1); });

  // A shape: its own blade, the text blade slides out and is freed; in word
  // processing its line, colour and arrange options are off.
  record.selectionCapabilities = BladeCap_Shape;
  ok([&] { return UE2FileViewerApp_setSelectionBlade(&record, 1); });
  ASSERT_NE(record.autoshapesSelectionBlade, nullptr);
  EXPECT_TRUE(showing(record.autoshapesSelectionBlade));
  for (int id : {32, 37, 38}) EXPECT_EQ(enabled(record.autoshapesSelectionBlade, id), 0) << id;
  after(1000);
  EXPECT_EQ(record.selectionBlade, nullptr);

  // Spreadsheets have theirs whatever the capabilities.
  record.blades.fileType = BladeFile_Sheet;
  ok([&] { return UE2FileViewerApp_setSelectionBlade(&record, 1); });
  EXPECT_NE(record.spreadsheetSelectionBlade, nullptr);
  EXPECT_EQ(record.currentSelectionBlade, record.spreadsheetSelectionBlade);
  ok([&] { return UE2FileViewerApp_setSelectionBlade(&record, 0); });
  after(1000);
  EXPECT_EQ(record.spreadsheetSelectionBlade, nullptr);
  EXPECT_EQ(record.currentSelectionBlade, nullptr);
}

TEST_F(EditBlades, TheTabletAndAShowingScrapbookKeepTheSelectionBladeDown) {
  record.blades.layoutSize = 600;
  ok([&] { return UE2FileViewerApp_setSelectionBlade(&record, 1); });
  ok([&] { return UE2FileViewerApp_setInsertionBlade(&record, 1); });
  EXPECT_EQ(record.selectionBlade, nullptr);
  EXPECT_EQ(record.insertionBlade, nullptr);

  record.blades.layoutSize = 480;
  ok([&] { return createScrapbookBlade(&record); });
  ok([&] { return BladeManager_showBlade(record.blades.bladeManager, &record.scrapbookBlade->base); });
  ok([&] { return UE2FileViewerApp_setSelectionBlade(&record, 1); });
  ASSERT_NE(record.selectionBlade, nullptr);
  EXPECT_FALSE(showing(record.selectionBlade));
  // Dismissing the scrapbook keeps it and brings the selection's blade.
  run([&] { bladeDismissedCallback(&record.scrapbookBlade->base, &record); });
  after(1000);
  ASSERT_NE(record.scrapbookBlade, nullptr);
  EXPECT_FALSE(showing(record.scrapbookBlade));
  EXPECT_TRUE(showing(record.selectionBlade));
}

TEST_F(EditBlades, CapabilitiesEnableTheOptions) {
  // The host's camera and picker settings come from the property store.
  bool ownStore = false;
  run([&] {
    if (ctx->properties != nullptr) return;
    ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"editblades");
    ownStore = ctx->properties != nullptr;
  });
  ASSERT_NE(ctx->properties, nullptr);
  ok([&] { return UE2FileViewerApp_setSelectionBlade(&record, 1); });
  ok([&] { return createInsertionBlade(&record); });
  ok([&] { return createAddBlade(&record); });
  const int32_t all = BladeCap_Format | BladeCap_EditText | BladeCap_CutCopy | BladeCap_Paste | BladeCap_InsertImage |
                      BladeCap_InsertShape;
  // Each row: selection shown, capabilities, camera, then the expected
  // state of selection options 8, 10, 13, 15, insertion 2, 4, 5, 6 and add
  // 98, 99, 100.
  const struct {
    int shown;
    int32_t caps;
    int camera;
    int expect[11];
  } rows[] = {
      {1, all, 1, {1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1}},  // no scrap: nothing to paste
      {0, all, 1, {1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1}},  // options follow the word even without a selection
      {1, 0, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {1, BladeCap_InsertImage, 0, {0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0}}, // no camera: no photo
      {1, BladeCap_InsertShape, 1, {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0}},
  };
  for (const auto &row : rows) {
    record.selectionState = Selection_HandlesWanted | (row.shown ? Selection_Shown : 0);
    run([&] { Pal_Properties_setInt(ctx, ctx->properties, "QuarelConfig_cameraSupported", row.camera, 0); });
    ok([&] { return updateBladesForCapabilities(&record, row.caps); });
    const struct {
      OptionBlade *blade;
      int id;
    } probes[] = {{record.selectionBlade, 8},  {record.selectionBlade, 10}, {record.selectionBlade, 13},
                  {record.selectionBlade, 15}, {record.insertionBlade, 2},  {record.insertionBlade, 4},
                  {record.insertionBlade, 5},  {record.insertionBlade, 6},  {record.addBlade, 98},
                  {record.addBlade, 99},       {record.addBlade, 100}};
    for (int i = 0; i < 11; i++)
      EXPECT_EQ(enabled(probes[i].blade, probes[i].id), row.expect[i])
          << "caps " << row.caps << " shown " << row.shown << " option " << probes[i].id;
  }

  // The popup's cut, copy and paste need a shown selection besides.
  ok([&] { return createCCPPopup(&record); });
  record.selectionState = Selection_HandlesWanted;
  ok([&] { return updateBladesForCapabilities(&record, all); });
  run([&] {
    OptionGrid *g = record.optionPopup->grid;
    for (unsigned i = 0; i < g->count; i++) EXPECT_EQ(g->options[i].enabled, 0) << g->options[i].optionId;
  });
  // With the popup open, the blades' cut/paste option waits for it.
  record.selectionState |= Selection_Shown;
  ok([&] { return updateBladesForCapabilities(&record, all); });
  EXPECT_EQ(enabled(record.selectionBlade, 13), 0);
  run([&] {
    if (!ownStore) return;
    Pal_Properties_finalise(ctx, ctx->properties);
    ctx->properties = nullptr;
  });
}

TEST_F(EditBlades, ScrapbookOptionsStayAloneInSpreadsheets) {
  ok([&] { return UE2FileViewerApp_setSelectionBlade(&record, 1); });
  ok([&] { return createInsertionBlade(&record); });
  run([&] { UE2FileViewerApp_enableScrapbook(&record, 0); });
  EXPECT_EQ(enabled(record.selectionBlade, 15), 0);
  EXPECT_EQ(enabled(record.insertionBlade, 7), 0);
  record.blades.fileType = BladeFile_Sheet;
  run([&] { UE2FileViewerApp_enableScrapbook(&record, 1); });
  EXPECT_EQ(enabled(record.selectionBlade, 15), 0);
  EXPECT_EQ(enabled(record.insertionBlade, 7), 0);
}

TEST_F(EditBlades, HiddenLineStyleBladesStayAndOthersGo) {
  record.selectionCapabilities = BladeCap_Shape;
  ok([&] { return UE2FileViewerApp_setSelectionBlade(&record, 1); });
  run([&] {
    selectionAutoshapesBladeCallback(record.autoshapesSelectionBlade, 38, &record);
    linePropertiesBladeCallback(nullptr, 34, &record);
  });
  ASSERT_NE(record.arrangeBlade, nullptr);
  ASSERT_NE(record.lineTypeBlade, nullptr);
  LineTypeBlade *lineType = record.lineTypeBlade;
  EXPECT_TRUE(showing(lineType));
  ok([&] { return BladeManager_hideBlade(record.blades.bladeManager, &record.arrangeBlade->base, bladeHiddenCallback); });
  after(1000);
  EXPECT_EQ(record.arrangeBlade, nullptr);
  EXPECT_EQ(record.lineTypeBlade, lineType);
  // Shown again, the kept blade is the same one.
  run([&] { linePropertiesBladeCallback(nullptr, 34, &record); });
  EXPECT_EQ(record.lineTypeBlade, lineType);
}

TEST_F(EditBlades, AFormatBladesSubBladesGoWithItWhenTheSelectionBladeHides) {
  record.selectionCapabilities = BladeCap_Format | BladeCap_EditText;
  ok([&] { return UE2FileViewerApp_setSelectionBlade(&record, 1); });
  run([&] { selectionBladeCallback(record.selectionBlade, 8, &record); });
  ASSERT_NE(record.formattingBlade, nullptr);
  EXPECT_EQ(record.currentFormatBlade, &record.formattingBlade->base.base);
  // The text colour and the font open over the formatting blade.
  run([&] {
    OptionGrid *grid = record.formattingBlade->base.optionGrid;
    grid->selectCallback(grid, BaseFormatBlade_TextColour, grid->userData);
    grid->selectCallback(grid, BaseFormatBlade_Font, grid->userData);
  });
  ASSERT_NE(record.formattingBlade->base.colourPickerBlade, nullptr);
  run([&] { EXPECT_EQ(BladeManager_getNumShowing(record.blades.bladeManager), 4); });
  // Hiding the selection blade slides out everything above it; the sub-blades
  // are the formatting blade's and go with it, not as blades of the viewer.
  ok([&] { return UE2FileViewerApp_setSelectionBlade(&record, 0); });
  after(1000);
  EXPECT_EQ(record.selectionBlade, nullptr);
  EXPECT_EQ(record.formattingBlade, nullptr);
  EXPECT_EQ(record.currentFormatBlade, nullptr);
  run([&] {
    EXPECT_EQ(BladeManager_getNumShowing(record.blades.bladeManager), 0);
    EXPECT_EQ(BladeManager_getNumHiding(record.blades.bladeManager), 0);
  });
}

TEST_F(EditBlades, AColourPickerForTheOtherTargetReplacesTheShownOne) {
  record.selectionCapabilities = BladeCap_Shape;
  ok([&] { return UE2FileViewerApp_setSelectionBlade(&record, 1); });
  run([&] { selectionAutoshapesBladeCallback(record.autoshapesSelectionBlade, 37, &record); });
  ColourPickerBlade *fill = record.colourPickerBlade;
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(record.colourPickerKind, 3);
  EXPECT_TRUE(showing(fill));
  // The same target reuses it.
  ok([&] { return createColourPickerBlade(&record, 3); });
  EXPECT_EQ(record.colourPickerBlade, fill);
  // The line colour: a new picker, and the manager holds only live blades
  // (the slides below run over every blade it holds).
  run([&] { linePropertiesBladeCallback(nullptr, 36, &record); });
  ASSERT_NE(record.colourPickerBlade, nullptr);
  EXPECT_EQ(record.colourPickerKind, 2);
  EXPECT_TRUE(showing(record.colourPickerBlade));
  run([&] {
    BladeManager *m = record.blades.bladeManager;
    for (int32_t i = 0; i < m->showingCount; i++)
      EXPECT_TRUE(m->showing[i] == &record.colourPickerBlade->base ||
                  m->showing[i] == &record.autoshapesSelectionBlade->base);
    EXPECT_EQ(m->hidingCount, 0);
  });
  after(1000);
  run([&] {
    UE2Error *e = createColourPickerBlade(nullptr, 2);
    EXPECT_NE(e, nullptr);
    UE2Error_destroy(e);
  });
}

TEST_F(EditBlades, TheCutCopyPastePopupHoldsItsOptionUntilItHides) {
  record.selectionCapabilities = BladeCap_CutCopy;
  ok([&] { return UE2FileViewerApp_setSelectionBlade(&record, 1); });
  record.blades.fileType = BladeFile_Sheet;
  ok([&] { return UE2FileViewerApp_setSelectionBlade(&record, 1); });
  after(1000);
  record.blades.fileType = BladeFile_Word;
  ok([&] { return UE2FileViewerApp_setSelectionBlade(&record, 1); });
  ASSERT_NE(record.selectionBlade, nullptr);
  run([&] { selectionBladeCallback(record.selectionBlade, 13, &record); });
  ASSERT_NE(record.optionPopup, nullptr);
  EXPECT_EQ(enabled(record.selectionBlade, 13), 0);
  // Nothing to paste yet.
  run([&] {
    OptionGrid *g = record.optionPopup->grid;
    for (unsigned i = 0; i < g->count; i++)
      if (g->options[i].optionId == 79) EXPECT_EQ(g->options[i].enabled, 0);
  });
  // Hidden, it gives the option back on every selection blade and goes.
  if (record.spreadsheetSelectionBlade != nullptr)
    ok([&] { return OptionBlade_enableOption(record.spreadsheetSelectionBlade, 30, 0); });
  run([&] { BasePopup_hideImmediate(&record.optionPopup->container.base); });
  EXPECT_EQ(record.optionPopup, nullptr);
  EXPECT_EQ(enabled(record.selectionBlade, 13), 1);
  if (record.spreadsheetSelectionBlade != nullptr) EXPECT_EQ(enabled(record.spreadsheetSelectionBlade, 30), 1);
}

TEST_F(EditBlades, PasteWithoutAScrapOrASelectionDoesNothing) {
  ok([&] { return UE2FileViewerApp_setSelectionBlade(&record, 1); });
  // No scrap: no call reaches the (absent) document control.
  ok([&] { return pasteClip(&record); });
  EXPECT_EQ(enabled(record.selectionBlade, 15), 1);
  record.selectionState = Selection_HandlesWanted;
  ok([&] { return pasteClip(&record); });
  EXPECT_EQ(enabled(record.selectionBlade, 15), 1);
  // A copy without a document fails and leaves the options as they were.
  run([&] {
    UE2Error *e = cutCopySelection(&record, 1);
    EXPECT_NE(e, nullptr);
    UE2Error_destroy(e);
  });
  EXPECT_EQ(enabled(record.selectionBlade, 15), 1);
  EXPECT_EQ(UE2FileViewerApp_hasScrap(&record), 0);
}

TEST(EditBladeTables, ArrangeDeclarationsShapesAndRowsAndColumns) {
  const struct {
    int id;
    const char *declaration;
  } arrange[] = {{73, "shape-zorder:back"},
                 {74, "shape-zorder:backwards"},
                 {75, "shape-zorder:forwards"},
                 {76, "shape-zorder:front"},
                 {72, nullptr},
                 {77, nullptr}};
  for (const auto &a : arrange) {
    char out[44] = "unchanged";
    EXPECT_EQ(UE2FileViewerApp_arrangeDeclaration(a.id, out), a.declaration != nullptr) << a.id;
    if (a.declaration != nullptr) EXPECT_STREQ(out, a.declaration);
  }
  const struct {
    int id;
    const char *name, *extra;
  } shapes[] = {{83, "Arrow", nullptr}, {90, "Line", nullptr}, {91, "Line", "end-decoration:arrow"},
                {94, "RtTriangle", nullptr}, {97, "TextBox", nullptr}, {82, nullptr, nullptr},
                {98, nullptr, nullptr}};
  for (const auto &s : shapes) {
    const char *name = nullptr, *extra = nullptr;
    EXPECT_EQ(UE2FileViewerApp_autoshapeName(s.id, &name, &extra), s.name != nullptr) << s.id;
    if (s.name == nullptr) continue;
    EXPECT_STREQ(name, s.name);
    EXPECT_EQ(extra == nullptr, s.extra == nullptr);
    if (s.extra != nullptr) EXPECT_STREQ(extra, s.extra);
  }
  // Ids outside 45-50 never reach the control; those inside do (and fail
  // here, without one).
  UE2FileViewerApp record = {};
  for (int id : {44, 51, 0}) EXPECT_EQ(UE2FileViewerApp_insertRowCol(&record, id), nullptr) << id;
  for (int id : {45, 50}) {
    UE2Error *e = UE2FileViewerApp_insertRowCol(&record, id);
    EXPECT_NE(e, nullptr) << id;
    UE2Error_destroy(e);
  }
  // The context popup's kind per file type and selection.
  EXPECT_EQ(UE2FileViewerApp_contextPopupType(BladeFile_Word, BladeCap_Shape), 0);
  EXPECT_EQ(UE2FileViewerApp_contextPopupType(BladeFile_Slides, 0), 1);
  EXPECT_EQ(UE2FileViewerApp_contextPopupType(BladeFile_Slides, BladeCap_Shape), 2);
  EXPECT_EQ(UE2FileViewerApp_contextPopupType(BladeFile_Sheet, 0), 3);
  EXPECT_EQ(UE2FileViewerApp_contextPopupType(5, 0), -1);
}

// The option tables and the commands agree on the ids: every shape a table
// offers (the shapes blade and the top bar's shapes page) inserts a named
// shape, every arrange option has its declaration and every row or column
// option reaches the document control (and fails here, without one).
TEST(EditBladeTables, EveryTableOptionHasItsCommand) {
  struct Table {
    const char *what;
    const GridOptionProperties *options;
    int count;
  };
  const Table shapeTables[] = {{"shapes blade", FileViewerBlades_autoshapesOptions, 15},
                               {"top bar shapes page", &TopBar_popupsOptions[25], 15}};
  for (const Table &t : shapeTables)
    for (int i = 0; i < t.count; i++) {
      int id = t.options[i].optionId;
      const char *name = nullptr, *extra = nullptr;
      EXPECT_TRUE(id >= FileViewerOption_ShapeFirst && id <= FileViewerOption_ShapeLast) << t.what << " " << i;
      EXPECT_EQ(UE2FileViewerApp_autoshapeName(id, &name, &extra), 1) << t.what << " " << i;
    }
  for (const GridOptionProperties &o : FileViewerBlades_arrangeOptions) {
    char out[44] = "";
    EXPECT_EQ(UE2FileViewerApp_arrangeDeclaration(o.optionId, out), 1) << o.imageName;
  }
  UE2FileViewerApp record = {};
  for (const GridOptionProperties &o : FileViewerBlades_rowColOptions) {
    UE2Error *e = UE2FileViewerApp_insertRowCol(&record, o.optionId);
    EXPECT_NE(e, nullptr) << o.imageName;
    UE2Error_destroy(e);
  }
}

} // namespace editblades

namespace editblades {

// The scrapbook keeps the one clip it is given; a cut that cannot take the
// selection out of the document leaves no scrap and the clip with the
// caller.
TEST_F(EditBlades, TheScrapbookKeepsOneClip) {
  ok([&] { return createScrapbookBlade(&record); });
  ScrapbookBlade *book = record.scrapbookBlade;
  ASSERT_NE(book, nullptr);
  UE2FileViewerClip *first = nullptr, *second = nullptr;
  ok([&] { return UE2FileViewerClip_create(app, nullptr, &first); });
  ok([&] { return UE2FileViewerClip_create(app, nullptr, &second); });
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  run([&] {
    UE2Error *e = ScrapbookBlade_addScrap(nullptr, first, 0);
    EXPECT_NE(e, nullptr);
    UE2Error_destroy(e);
    // No document to cut from: the clip stays the caller's.
    e = ScrapbookBlade_addScrap(book, second, 1);
    EXPECT_NE(e, nullptr);
    UE2Error_destroy(e);
    EXPECT_EQ(ScrapbookBlade_getScrap(book), nullptr);
    UE2FileViewerClip_destroy(second);
    UE2Error_destroy(ScrapbookBlade_addScrap(book, first, 0));
    EXPECT_EQ(ScrapbookBlade_getScrap(book), first);
    EXPECT_EQ(UE2FileViewerApp_hasScrap(&record), 1);
  });
  // With a scrap the paste option of the insertion blade follows the word.
  ok([&] { return createInsertionBlade(&record); });
  ok([&] { return updateBladesForCapabilities(&record, BladeCap_Paste); });
  EXPECT_EQ(enabled(record.insertionBlade, 5), 1);
}

// The search blade's replace options open the replace dialog with the
// texts searched and to put in; cancel hides it, and once hidden it is
// gone from the record.
TEST_F(EditBlades, TheReplaceDialogOpensWithTheSearchTextAndGoesOnCancel) {
  record.searchString = (char *)Pal_Mem_malloc(5);
  strcpy(record.searchString, "word");
  // The dialog's labels come from the viewer's string table.
  write("res/en-gb/string-table.src", fvtest::modelSourceText("en-gb/string-table.src"));
  run([&] { ASSERT_EQ(UE2Application_setResourcePath(app, "file:///res"), nullptr); });
  run([&] { searchBladeCallback(nullptr, Search_ReplaceAll, &record); });
  ASSERT_NE(record.replaceDialog, nullptr);
  ReplaceDialogPopup *dialog = record.replaceDialog;
  run([&] {
    EXPECT_EQ(ReplaceDialogPopup_isReplaceAll(dialog), 1);
    EXPECT_TRUE(ReplaceDialogPopup_isVisible(dialog));
    char *text = nullptr;
    EXPECT_EQ(ReplaceDialogPopup_getSearchString(dialog, &text), nullptr);
    EXPECT_STREQ(text, "word");
    UE2Mem_free(text);
  });
  // Replace itself changes nothing; cancel hides it.
  run([&] { replaceDialogButtonSelectedCallback(&dialog->dialog, DialogPopup_ResultReplace, &record); });
  after(1000);
  EXPECT_EQ(record.replaceDialog, dialog);
  run([&] { replaceDialogButtonSelectedCallback(&dialog->dialog, DialogPopup_ResultCancel, &record); });
  after(1000);
  EXPECT_EQ(record.replaceDialog, nullptr);
  run([&] { Search_finalise(&record); });
  EXPECT_EQ(record.searchString, nullptr);
}

} // namespace editblades
