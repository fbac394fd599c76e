// The explorer screen without its controls: display-mode words, where a
// template thumbnail lands when it grows into a page, the selected entry's
// folder, availability, back requests, stored view states, and the file
// operations on a temporary folder with the index beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "libraries/core/tests/support/test_files.h"
#include "app/explorer/screen/explorer_screen.h"
#include "app/explorer/tests/explorer_index_fixture.h"
#include "app/fileviewer/fileviewer_app.h"
#include "ui/component/ue2/ue2_mem.h"

namespace {

namespace fs = std::filesystem;

// Modes 2, 3 and 4 have the text field and neither dismiss button nor buttons; mode 7 has the
// buttons but no dismiss button. Being able to save adds 0x80 in mode 3, turning 0x48045 into
// 0x480C5. Clearing 0x12 takes 0x400D7 to 0x400C5 but leaves 0x48045 as it is, because neither bit
// is set there, so the last row comes to 0xC8045.
TEST(ExplorerScreenModes, WordsFollowModeEditionAndDashboard) {
  struct Case {
    int mode, canSaveAs, edition, dashboard;
    int textField, dismiss, buttons;
    uint32_t word;
  } cases[] = {
      {0, 0, 0, 0, 0, 1, 1, 0x400D7},
      {1, 0, 0, 0, 0, 1, 1, 0x400D7},
      {2, 0, 0, 0, 1, 0, 0, 0x48045},
      {3, 1, 0, 0, 1, 0, 0, 0x480C5},
      {3, 0, 0, 0, 1, 0, 0, 0x48045},
      {4, 0, 0, 0, 1, 0, 0, 0x48045},
      {5, 0, 0, 0, 0, 1, 1, 0x400D7},
      {6, 0, 0, 0, 0, 1, 1, 0x400D7},
      {7, 0, 0, 0, 0, 0, 1, 0x400D7},
      // The edition adds bit 19; the dashboard clears bits 0x12.
      {1, 0, 1, 0, 0, 1, 1, 0x400D7 | 0x80000},
      {1, 0, 0, 1, 0, 1, 1, 0x400D7 & ~0x12u},
      {2, 0, 1, 1, 1, 0, 0, (0x48045 | 0x80000) & ~0x12u},
  };
  for (const Case &c : cases) {
    UE2FileViewerExplorer_ModeInfo info;
    UE2FileViewerExplorer_modeInfo(c.mode, c.canSaveAs, c.edition, c.dashboard, &info);
    EXPECT_EQ(info.textField, c.textField) << c.mode;
    EXPECT_EQ(info.dismissButton, c.dismiss) << c.mode;
    EXPECT_EQ(info.buttons, c.buttons) << c.mode;
    EXPECT_EQ(info.word, c.word) << c.mode << " " << c.edition << " " << c.dashboard;
  }
  // The arguments are edition and dashboard. Without the dashboard the bits 0x12 are added, which
  // gives 0x400D7, the same word as display mode 0; the edition adds bit 19 here too.
  EXPECT_EQ(UE2FileViewerExplorer_createWord(0, 1), 0x400C5u);
  EXPECT_EQ(UE2FileViewerExplorer_createWord(0, 0), 0x400C5u | 0x12);
  EXPECT_EQ(UE2FileViewerExplorer_createWord(1, 1), 0x400C5u | 0x80000);
}

// Modes 3 and 5 ignore the folder they are given and open their own. Mode 1 uses the given folder
// and falls back to the last one when there is none.
TEST(ExplorerScreenModes, StartFolders) {
  EXPECT_STREQ(UE2FileViewerExplorer_startFolder(3, "file://localhost/x"), "file://mydocs/");
  EXPECT_STREQ(UE2FileViewerExplorer_startFolder(5, "file://localhost/x"), "file://templates/");
  EXPECT_STREQ(UE2FileViewerExplorer_startFolder(6, nullptr), "file://recentdocs/");
  EXPECT_STREQ(UE2FileViewerExplorer_startFolder(1, "file://localhost/x"), "file://localhost/x");
  EXPECT_STREQ(UE2FileViewerExplorer_startFolder(1, nullptr), "file://last/");
  EXPECT_STREQ(UE2FileViewerExplorer_startFolder(0, nullptr), "file://last/");
}

// In portrait the page takes the full width and the height follows the thumbnail's shape: 600 x
// 260 / 200 = 780, and (1024 - 780) / 2 = 122 centres it. For the sheet the ruler takes 40 from
// the width only; the height still comes from the full 600, 600 x 100 / 200 = 300.
TEST(ExplorerScreenTransitions, TemplateThumbnailsLandOnTheFirstPage) {
  struct Case {
    const char *what;
    // The input begins with the screen's size and then the thumbnail's. On a landscape screen the
    // height is fixed and the width follows: 600 x 200 / 260 = 461 for a portrait page. Two of
    // those and the gap of 20 take 942 of 1024, so the first starts at 41. One landscape page is
    // 600 x 300 / 200 = 900 wide and starts at 62.
    UE2FileViewerExplorer_TransitionInput in;
    // Positions never go below 0 in these cases: a page 1200 wide on a 1024 screen would start at
    // -88 and is put at 0. A thumbnail width of 0 is divided as 1, so the height becomes 600 x 260
    // = 156000 and y is held at 0 in the same way.
    int32_t x, y, w, h;
  } cases[] = {
      // Portrait: the page spans the width, centred vertically.
      {"portrait", {600, 1024, 200, 260, 8, 1, 0, 0, 0, 0, 0}, 0, 122, 600, 780},
      // A spreadsheet leaves the ruler at the left.
      {"portrait sheet", {600, 1024, 200, 100, 9, 1, 0, 40, 0, 0, 0}, 40, 362, 560, 300},
      // Two portrait-shaped pages side by side with the gap between them.
      {"two pages", {1024, 600, 200, 260, 8, 3, 0, 0, 20, 0, 0}, 41, 0, 461, 600},
      {"one landscape page", {1024, 600, 300, 200, 8, 1, 0, 0, 0, 0, 0}, 62, 0, 900, 600},
      // A presentation on the tablet keeps clear of the drag panel.
      {"tablet show", {1024, 600, 300, 200, 10, 1, 1, 0, 0, 0, 100}, 12, 0, 900, 600},
      // Height 0 counts as 1; a page wider than the screen starts at 0.
      {"height 0", {1024, 600, 2, 0, 8, 1, 0, 0, 0, 0, 0}, 0, 0, 1200, 600},
      // Width 0 gives an empty page instead of a division by zero.
      {"width 0", {600, 1024, 0, 260, 8, 1, 0, 0, 0, 0, 0}, 0, 0, 600, 156000},
      // A drag panel wider than the screen leaves no room, not a wrapped size.
      {"drag panel too wide", {600, 1024, 200, 260, 10, 1, 1, 0, 0, 700, 0}, 0, 512, 0, 0},
  };
  // The last two inputs are the drag panel's size, the first for portrait and the second for
  // landscape. A landscape panel of 100 leaves 924 for the 900 wide page, hence x = 12. A portrait
  // panel of 700 on a 600 wide screen gives size 0, and y = 512 is the middle of the height.
  for (const Case &c : cases) {
    int32_t x = -1, y = -1, w = -1, h = -1;
    UE2FileViewerExplorer_transitionTarget(&c.in, &x, &y, &w, &h);
    EXPECT_EQ(x, c.x) << c.what;
    EXPECT_EQ(y, c.y) << c.what;
    EXPECT_EQ(w, c.w) << c.what;
    EXPECT_EQ(h, c.h) << c.what;
  }
  // The rotation finishes at the nearer upright position: beyond 180 it goes on to 360. Exactly
  // 180 is equally far from both and goes back to 0.
  EXPECT_EQ(UE2FileViewerExplorer_rotationTarget(200), 360);
  EXPECT_EQ(UE2FileViewerExplorer_rotationTarget(180), 0);
  EXPECT_EQ(UE2FileViewerExplorer_rotationTarget(181), 360);
}

// The name shown is the display name or, when that is null, the last part of the URL. The folder
// must not be found by taking the name's length off the URL: the long name has 26 characters, the
// URL only 14. The folder is stored without its closing slash.
TEST(ExplorerScreenSelection, TheFolderEndsAtTheUrlsOwnLastSeparator) {
  struct Case {
    const char *url, *displayName, *name, *folder;
  } cases[] = {
      {"file://a/b.doc", "b.doc", "b.doc", "file://a"},
      {"file://a/b.doc", nullptr, "b.doc", "file://a"},
      // Display names are shown only: longer or shorter, the folder holds.
      {"file://a/b.doc", "A much longer display name", "A much longer display name", "file://a"},
      {"file://localhost/docs/Report 2026.docx", "R", "R", "file://localhost/docs"},
      {"file://templates/letter.dotx", "Letter", "Letter", "file://templates"},
  };
  for (const Case &c : cases) {
    // A fresh, zeroed application for each case, so no selection is left over from the one before.
    // The call gets only the host member, yet the results appear in the explorer member beside it.
    UE2FileViewerApp app = {};
    VisualExplorerEntryInfo entry = {};
    // The entry only borrows these literals. The selection keeps copies of its own, which is why
    // the three strings are freed at the end of each case and the entry's are not.
    entry.path = (char *)c.url;
    entry.displayName = (char *)c.displayName;
    entry.fileSize = 77;
    ASSERT_EQ(parseAndSaveFileInfo(&app.explorerHost, 4, &entry), nullptr);
    EXPECT_STREQ(app.explorer.selectedName, c.name);
    EXPECT_STREQ(app.explorer.selectedFolder, c.folder) << c.displayName;
    EXPECT_STREQ(app.explorer.selectedUrl, c.url);
    EXPECT_EQ(app.explorer.selectedIndex, 4);
    EXPECT_EQ(app.explorer.selectedSize, 77);
    UE2Mem_free(app.explorer.selectedName);
    UE2Mem_free(app.explorer.selectedFolder);
    UE2Mem_free(app.explorer.selectedUrl);
  }
}

// Puts a viewer application on top of the index fixture, so the screen's functions run against a
// real visual explorer, its index and a temporary folder. No controls are built.
class ExplorerScreenTest : public ExplorerIndexFixture {
protected:
  void SetUp() override {
    // The base comes first because the context, the client and the visual explorer copied below
    // are its own.
    ExplorerIndexFixture::SetUp();
    viewer.engineContext = ctx;
    viewer.client = client;
    viewer.explorer.visualExplorer = x;
    // The pointer is good for a null test and nothing else; code that followed it would crash.
    viewer.blades.fileViewer = (UE2FileViewer *)1; // a document control stands behind the metadata calls
    viewer.shutdownArgument = 1;           // a close stays inside the record
    // Index 0 is a real entry, so "nothing selected" has to be -1 and not the zero the viewer
    // starts with.
    viewer.explorer.selectedIndex = -1;
  }
  // Frees the strings the viewer gathered while the base fixture is still up, in the reverse order
  // of SetUp. Which of them are set depends on the test; one that chose nothing still has null
  // here.
  void TearDown() override {
    run([&] {
      char **strings[] = {&viewer.explorer.selectedUrl, &viewer.explorer.selectedName, &viewer.explorer.selectedFolder,
                          &viewer.explorer.explorerFolderUrl, &viewer.explorer.explorerPendingUrl};
      for (char **s : strings) UE2Mem_free(*s);
    });
    ExplorerIndexFixture::TearDown();
  }
  // The entry at url chosen, as a long press chooses it.
  void choose(const std::string &url) {
    // With no display name set, the selected name is taken from the URL. A failed ASSERT leaves
    // only the lambda, so the test itself goes on after a failed choice.
    VisualExplorerEntryInfo entry = {};
    entry.path = (char *)url.c_str();
    run([&] { ASSERT_EQ(parseAndSaveFileInfo(&viewer.explorerHost, 0, &entry), nullptr); });
  }
  std::string read(const std::string &name) {
    return KeldaTest_readFile(dir + "/" + name);
  }
  // Reads the index database directly instead of asking the explorer, so it shows what was really
  // stored. Directories are kept as URLs without a closing slash, and the ordering makes the list
  // comparable. The folder goes into the statement as it is, so it must not contain a quote.
  std::vector<std::string> indexed(const std::string &folder) {
    return sqlite("SELECT name FROM File JOIN Directory USING (dir_id) WHERE path = 'file://localhost/" + folder +
                  "' ORDER BY name");
  }
  UE2FileViewerApp viewer = {};
};

// Only edition 1 depends on the key, and a missing key counts like 0. Editions 0 and 2 are allowed
// whatever the key holds in these cases.
TEST_F(ExplorerScreenTest, TheEditionFlagNeedsTheConfigurationKey) {
  struct Case {
    int edition, key;
    bool set;
    int allowed;
  } cases[] = {{0, 0, false, 1}, {1, 0, false, 0}, {1, 0, true, 0}, {1, 1, true, 1}, {2, 0, true, 1}};
  for (const Case &c : cases) {
    // A property stays set for the cases that follow, so those that need it missing have to come
    // first in the table.
    if (c.set) Pal_Properties_setInt(ctx, ctx->properties, "QuarelConfigKyl_enableVisualExplorer", (uint32_t)c.key, 0);
    viewer.explorer.explorerEdition = c.edition;
    EXPECT_EQ(UE2FileViewerExplorer_isAllowed(&viewer.explorerHost), c.allowed) << c.edition << " " << c.key;
  }
  // Without a host there is nothing to forbid the explorer, and the answer is yes.
  EXPECT_EQ(UE2FileViewerExplorer_isAllowed(nullptr), 1);
}

// A back request is consumed only when both conditions hold: the folder is one of the roots and
// the dashboard is on. A root without the dashboard and an ordinary folder with it both return 0.
TEST_F(ExplorerScreenTest, BackAtARootClosesOnlyWithTheDashboard) {
  struct Case {
    const char *folder;
    uint32_t mode;
    int dashboard, consumed;
  } cases[] = {
      {"file://home/", VisualExplorer_Mode_Home, 1, 1},
      {"file://templates/", VisualExplorer_Mode_Templates, 1, 1},
      {"file://recentdocs/", VisualExplorer_Mode_Recent, 1, 1},
      {"file://home/", VisualExplorer_Mode_Home, 0, 0},
      {"file://templates/", VisualExplorer_Mode_Templates, 0, 0},
      {"file://localhost/docs", VisualExplorer_Mode_Folder, 1, 0},
  };
  for (const Case &c : cases) {
    run([&] {
      // The explorer owns its current folder, so the old string is released and the new one comes
      // from the same allocator, with room for the closing zero. Folder and mode are set together
      // to describe the same place.
      Pal_Mem_free(x->cwd);
      x->cwd = (char *)Pal_Mem_malloc(strlen(c.folder) + 1);
      memcpy(x->cwd, c.folder, strlen(c.folder) + 1);
      x->mode = c.mode;
      viewer.explorer.explorerDashboard = c.dashboard;
      // Notification 4 is the back request; the return value says whether the screen consumed it.
      EXPECT_EQ(UE2FileViewerExplorer_notifyCb(x, 4, &viewer.explorerHost), c.consumed)
          << c.folder << " " << c.dashboard;
    });
  }
}

// A second show while the first waits for its folder is ignored; at home a
// long press opens nothing.
TEST_F(ExplorerScreenTest, WaitingShowsAreNotRepeatedAndHomeHasNoPopup) {
  run([&] {
    // Set by hand to stand for a first show that is still waiting for its folder.
    viewer.explorer.explorerShowPending = 1;
    // Static, because the lambda is passed as a plain function pointer and so cannot capture
    // anything.
    static int called = 0;
    // The ignored show is no error. Its callback is neither called nor stored, so the caller of a
    // second show will not hear when the first one finishes.
    EXPECT_EQ(UE2FileViewerExplorer_animate(
                  &viewer.explorerHost, 1, [](void *) { called++; }, nullptr),
              nullptr);
    EXPECT_EQ(viewer.explorer.explorerDoneCallback, nullptr);
    EXPECT_EQ(called, 0);
    // Cleared again so that the long press below is judged by the home mode alone.
    viewer.explorer.explorerShowPending = 0;
    x->mode = VisualExplorer_Mode_Home;
    VisualExplorerEntryInfo entry = {};
    entry.path = (char *)"file://localhost/docs/a.doc";
    UE2FileViewerExplorer_mouseHoldCb(x, nullptr, 2, &entry, &viewer.explorerHost);
    // At home the long press stops before the entry is even saved as the selection.
    EXPECT_EQ(viewer.explorer.selectedUrl, nullptr);
    EXPECT_EQ(viewer.explorer.explorerPopup, nullptr);
  });
}

TEST_F(ExplorerScreenTest, AStoredPageOfZeroGivesNoViewState) {
  file("docs/a.doc");
  file("docs/b.doc");
  run([&] {
    // The query comes first so that both documents are in the index before anything is stored for
    // them.
    ASSERT_TRUE(ok(VisualExplorer_query(x, "/docs", nullptr, 0)));
    // Every other field holds a usable value, so only the page of 0 can be the reason that no
    // state comes back.
    UE2FileViewerExplorer_ViewState zero = {nullptr, 0, 1, 0x10000, 5, 6, 700};
    UE2FileViewerExplorer_ViewState third = {nullptr, 3, 1, 0x20000, 7, 8, 800};
    uint32_t sent = 1234;
    ASSERT_TRUE(ok(UE2FileViewerExplorer_setDocMetaData(&viewer.explorerHost, "file://localhost/docs/a.doc", &zero,
                                                        &sent, nullptr, nullptr)));
    ASSERT_TRUE(ok(UE2FileViewerExplorer_setDocMetaData(&viewer.explorerHost, "file://localhost/docs/b.doc", &third,
                                                        nullptr, nullptr, nullptr)));
    UE2FileViewerExplorer_ViewState *state = nullptr;
    uint32_t sendTime = 0;
    ASSERT_TRUE(ok(UE2FileViewerExplorer_getDocMetaData(&viewer.explorerHost, "file://localhost/docs/a.doc", &state,
                                                        &sendTime, nullptr, nullptr, nullptr, nullptr)));
    // Page 0 marks the absence of a view state even though a zoom and a width were stored with it.
    // The send time is independent of that and still comes back.
    EXPECT_EQ(state, nullptr);
    EXPECT_EQ(sendTime, 1234u);
    ASSERT_TRUE(ok(UE2FileViewerExplorer_getDocMetaData(&viewer.explorerHost, "file://localhost/docs/b.doc", &state,
                                                        nullptr, nullptr, nullptr, nullptr, nullptr)));
    ASSERT_NE(state, nullptr);
    // The state was stored with a null URL; the one returned carries the URL of the document asked
    // for.
    EXPECT_STREQ(state->url, "file://localhost/docs/b.doc");
    EXPECT_EQ(state->page, 3);
    EXPECT_EQ(state->zoomLevel, 0x20000);
    EXPECT_EQ(state->layoutWidth, 800);
    // The returned state belongs to the caller and has its own release function, which also covers
    // the URL inside it.
    UE2FileViewerExplorer_freeViewState(state);
  });
}

// Renames: the same name, an empty name, a name leaving the folder, an
// existing target, then one that goes through; the disk and the index
// follow only the last.
TEST_F(ExplorerScreenTest, RenameChecksTheNameBeforeAnythingMoves) {
  // Different contents make an overwritten or swapped file visible, which mere existence would
  // not.
  write("docs/a.doc", "A");
  write("docs/b.doc", "B");
  run([&] { ASSERT_TRUE(ok(VisualExplorer_query(x, "/docs", nullptr, 0))); });
  choose("file://localhost/docs/a.doc");
  // Message 39 stands for the unchanged name, 40 for a target that exists and 41 for a name that
  // cannot be used. The file "a.doc" exists too, so the check for the same name has to come before
  // the one for existing targets.
  struct Case {
    const char *name;
    int message;
  } refused[] = {{"a.doc", 39}, {"", 41}, {"../x.doc", 41}, {"a/b.doc", 41}, {"..", 41}, {"b.doc", 40}};
  for (const Case &c : refused) {
    run([&] {
      // Reset for each case, so a message cannot be left over from the previous name.
      viewer.explorer.explorerMessage = 0;
      // A refusal is not an error: the call returns null and the message is the only sign that
      // nothing was renamed.
      EXPECT_EQ(UE2FileViewerExplorer_renameFile(&viewer.explorerHost, viewer.explorer.selectedUrl,
                                                 "file://localhost/docs", c.name),
                nullptr);
      EXPECT_EQ(UE2FileViewerExplorer_lastMessage(&viewer.explorerHost), c.message) << c.name;
    });
  }
  EXPECT_EQ(read("docs/a.doc"), "A");
  EXPECT_EQ(read("docs/b.doc"), "B");
  // These are the places where "../x.doc" and "a/b.doc" would have left something: a file above
  // the folder and a new folder inside it.
  EXPECT_FALSE(fs::exists(dir + "/x.doc"));
  EXPECT_FALSE(fs::exists(dir + "/docs/a"));
  run([&] {
    EXPECT_EQ(UE2FileViewerExplorer_renameFile(&viewer.explorerHost, viewer.explorer.selectedUrl,
                                               "file://localhost/docs", "c.doc"),
              nullptr);
    // Nothing resets the message by hand after the last refusal, so the 0 has to come from the
    // calls themselves.
    EXPECT_EQ(UE2FileViewerExplorer_lastMessage(&viewer.explorerHost), 0);
    EXPECT_STREQ(viewer.explorer.explorerFolderUrl, "file://localhost/docs");
    // The folder is queried again before the index is read, so that the list reflects the renamed
    // file.
    ASSERT_TRUE(ok(VisualExplorer_query(x, "/docs", nullptr, 0)));
  });
  EXPECT_FALSE(fs::exists(dir + "/docs/a.doc"));
  EXPECT_EQ(read("docs/c.doc"), "A");
  EXPECT_EQ(indexed("docs"), (std::vector<std::string>{"b.doc", "c.doc"}));
}

// Copies: no empty-name check of their own (the folder itself exists), an
// existing target copies nothing, a name leaving the folder is refused,
// and a copy into another folder leaves both files.
TEST_F(ExplorerScreenTest, CopyReportsExistingTargetsAndCopiesIntoAnotherFolder) {
  write("docs/a.doc", "A");
  // The target's contents differ from the source's, so a copy over it would show.
  write("other/a.doc", "old");
  run([&] { ASSERT_TRUE(ok(VisualExplorer_query(x, "/docs", nullptr, 0))); });
  choose("file://localhost/docs/a.doc");
  // Copying onto itself gives 39, ahead of the check for existing targets, just as for a rename.
  // The last name would land above the folder and gives 41.
  struct Case {
    const char *folder, *name;
    int message;
  } refused[] = {{"file://localhost/docs", "a.doc", 39},
                 {"file://localhost/other", "a.doc", 40},
                 {"file://localhost/other", "", 40},
                 {"file://localhost/other", "../a2.doc", 41}};
  for (const Case &c : refused) {
    run([&] {
      viewer.explorer.explorerMessage = 0;
      EXPECT_EQ(UE2FileViewerExplorer_copyFile(&viewer.explorerHost, viewer.explorer.selectedUrl, c.folder, c.name),
                nullptr);
      EXPECT_EQ(UE2FileViewerExplorer_lastMessage(&viewer.explorerHost), c.message) << c.folder << " " << c.name;
    });
  }
  // None of the refusals may touch the existing file or leave one where "../a2.doc" points.
  EXPECT_EQ(read("other/a.doc"), "old");
  EXPECT_FALSE(fs::exists(dir + "/a2.doc"));
  // The name changes along with the folder, so the free target "b.doc" in the other folder takes
  // the copy.
  run([&] {
    EXPECT_EQ(UE2FileViewerExplorer_copyFile(&viewer.explorerHost, viewer.explorer.selectedUrl,
                                             "file://localhost/other", "b.doc"),
              nullptr);
    EXPECT_EQ(UE2FileViewerExplorer_lastMessage(&viewer.explorerHost), 0);
    // Only "/docs" has been queried so far; this brings the other folder into the index, with its
    // old file and the new copy.
    ASSERT_TRUE(ok(VisualExplorer_query(x, "/other", nullptr, 0)));
  });
  EXPECT_EQ(read("docs/a.doc"), "A");
  EXPECT_EQ(read("other/b.doc"), "A");
  EXPECT_EQ(indexed("other"), (std::vector<std::string>{"a.doc", "b.doc"}));
}

// Both outcomes return null, so callers have to tell them apart by the message: 0 for a deleted
// file, 28 for one that could not be deleted.
TEST_F(ExplorerScreenTest, DeleteRemovesTheFileOrSaysItCouldNot) {
  write("docs/a.doc", "A");
  run([&] {
    ASSERT_TRUE(ok(VisualExplorer_query(x, "/docs", nullptr, 0)));
    EXPECT_EQ(UE2FileViewerExplorer_deleteFile(&viewer.explorerHost, "file://localhost/docs/a.doc"), nullptr);
    EXPECT_EQ(UE2FileViewerExplorer_lastMessage(&viewer.explorerHost), 0);
  });
  EXPECT_FALSE(fs::exists(dir + "/docs/a.doc"));
  // The person is told; why it failed goes to the debug output.
  std::string said;
  run([&] {
    // The capture appends, since a report may arrive in several pieces. It holds the address of a
    // local string and is therefore removed again right after the call.
    Pal_Debug_setCapture([](const char *t, void *data) { *(std::string *)data += t; }, &said);
    EXPECT_EQ(UE2FileViewerExplorer_deleteFile(&viewer.explorerHost, "file://localhost/docs/missing.doc"), nullptr);
    Pal_Debug_setCapture(nullptr, nullptr);
    EXPECT_EQ(UE2FileViewerExplorer_lastMessage(&viewer.explorerHost), 28);
  });
  // Looks only for the start of the report, the function's name and an opening bracket, and leaves
  // the details open.
  EXPECT_NE(said.find("UE2FileViewerExplorer_deleteFile ("), std::string::npos) << said;
}

// Each call gets a null host and must return an error that carries its own name, so a report leads
// straight to the function that refused.
TEST_F(ExplorerScreenTest, OperationsWithoutAnApplicationNameThemselves) {
  struct Case {
    const char *name;
    // A plain function pointer is enough, as none of the lambdas captures anything; the extra
    // arguments are fixed inside each.
    UE2Error *(*call)();
  } cases[] = {
      {"UE2FileViewerExplorer_setDisplayMode invalid params",
       [] { return UE2FileViewerExplorer_setDisplayMode(nullptr, 1); }},
      {"UE2FileViewerExplorer_copyTo invalid params", [] { return UE2FileViewerExplorer_copyTo(nullptr, "a"); }},
      {"UE2FileViewerExplorer_renameAs invalid params", [] { return UE2FileViewerExplorer_renameAs(nullptr, "a"); }},
      {"UE2FileViewerExplorer_cancelCopy invalid params", [] { return UE2FileViewerExplorer_cancelCopy(nullptr); }},
      {"UE2FileViewerExplorer_cancelRename invalid params", [] { return UE2FileViewerExplorer_cancelRename(nullptr); }},
      {"UE2FileViewerExplorer_cancelSaveAs invalid params", [] { return UE2FileViewerExplorer_cancelSaveAs(nullptr); }},
      {"UE2FileViewerExplorer_showSaveAsBlade invalid params",
       [] { return UE2FileViewerExplorer_showSaveAsBlade(nullptr); }},
      {"UE2FileViewerExplorer_openDocumentInfoView invalid params",
       [] { return UE2FileViewerExplorer_openDocumentInfoView(nullptr); }},
      {"UE2FileViewerExplorer_closeDocumentInfoView invalid params",
       [] { return UE2FileViewerExplorer_closeDocumentInfoView(nullptr, 1); }},
      {"UE2FileViewerExplorer_getStorageLocation invalid params",
       [] {
         // The output pointer is valid, which leaves the missing host as the one parameter to
         // complain about.
         char *out = nullptr;
         return UE2FileViewerExplorer_getStorageLocation(nullptr, "file://a", &out);
       }},
  };
  for (const Case &c : cases) {
    run([&] {
      // The error and the text taken from it both belong to the test and are released separately.
      // The ASSERT guards the calls below against a null error.
      UE2Error *e = c.call();
      ASSERT_NE(e, nullptr) << c.name;
      char *text = nullptr;
      UE2Error_getError(e, &text);
      EXPECT_STREQ(text, c.name);
      UE2Mem_free(text);
      UE2Error_destroy(e);
    });
  }
  // Without a visual explorer the flows cannot start either.
  run([&] {
    // Here the host is present and only the visual explorer inside it is null, which is a later
    // check than the one above; the text of the error is left open.
    UE2FileViewerApp bare = {};
    UE2Error *e = UE2FileViewerExplorer_copyTo(&bare.explorerHost, "a");
    EXPECT_NE(e, nullptr);
    UE2Error_destroy(e);
  });
}

} // namespace
