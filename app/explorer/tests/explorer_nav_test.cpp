// The explorer's navigation: resolving symbolic places, moves and archive
// URLs, going up from roots, the history moves that do nothing, titles, and
// a folder change that ends at once on an empty listing.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "app/explorer/explorer/explorer_listing.h"
#include "app/explorer/explorer/explorer_nav.h"
#include "app/explorer/explorer/visual_explorer_view.h"
#include "app/explorer/screen/explorer_screen.h"
#include "app/explorer/tests/explorer_fixture.h"
#include "app/fileviewer/fileviewer_app.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/ue2/text/ue2_label.h"

using namespace explorertest;

namespace {

// The volume list takes this as its element callback, so the record arrives as an untyped pointer.
void destroyVolume(void *v) { VisualExplorer_destroyVolumeInfo(v); }

// A volume record named name in the record's list.
void addVolume(VisualExplorer *x, const char *name) {
  // The list is made on the first call and reused by later ones. A failing ASSERT returns from
  // this helper alone, so the calling test would carry on without its volume.
  if (x->volumes == nullptr) ASSERT_EQ(ArrayListPtr_create(2, 2, destroyVolume, &x->volumes), 0);
  VisualExplorerVolumeInfo *v = (VisualExplorerVolumeInfo *)Pal_Mem_calloc(1, sizeof *v);
  v->name = UE2String_duplicate(name);
  ASSERT_EQ(ArrayListPtr_add(x->volumes, v), 0);
}

// Holds the answer in a std::string, so a test can compare it after the C string from the explorer
// has been released.
struct Resolved {
  std::string url;
  uint32_t mode;
  int32_t fromHistory;
};

Resolved resolve(VisualExplorer *x, const char *url) {
  // The outputs start at values that no test expects, so a result that getPath leaves unwritten
  // shows up as a mismatch instead of passing as 0. The last two outputs have to be supplied but
  // are not checked.
  uint32_t mode = 99;
  int32_t history = 9, a = 9, b = 9;
  char *r = VisualExplorer_getPath(x, url, &mode, &history, &a, &b);
  // A null result becomes visible text, because building a std::string from a null pointer is
  // undefined. The copy has to be made before the free on the next line.
  Resolved out{r != nullptr ? r : "<null>", mode, history};
  UE2Mem_free(r);
  return out;
}

void setCwd(VisualExplorer *x, const char *url) {
  // The old string goes before the new one is copied, so url must not point into x->cwd.
  UE2Mem_free(x->cwd);
  x->cwd = UE2String_duplicate(url);
}

TEST_F(ExplorerTest, SymbolicPlacesAndArchivesResolve) {
  // An ASSERT that fails inside this body leaves the lambda, not the whole test function.
  run([&] {
    record();
    x->myDocuments = UE2String_duplicate("file://localhost/home/user/Documents");
    // Besides the symbolic names, the table holds incomplete URLs, such as an empty string or a
    // bare scheme, which fall back to home. The a.zipper row checks that .zip must end a path
    // component before it counts as an archive.
    struct Case {
      const char *url, *result;
      uint32_t mode;
    } cases[] = {
        {"file://home/", "file://home/", VisualExplorer_Mode_Home},
        {"file://templates/", "file://templates/", VisualExplorer_Mode_Templates},
        {"file://recentdocs/", "file://recentdocs/", VisualExplorer_Mode_Recent},
        {"file://mydocs/", "file://localhost/home/user/Documents", VisualExplorer_Mode_Folder},
        {"file://mypics/", "file://home/", VisualExplorer_Mode_Home}, // unset: nowhere, so home
        {"file://dropbox/", "dropbox://api.dropbox.com/", VisualExplorer_Mode_Dropbox},
        {"file://googledocs/", "https://docs.google.com/", VisualExplorer_Mode_GoogleDocs},
        {"file://localhost/a/b", "file://localhost/a/b", VisualExplorer_Mode_Folder},
        {"file:/", "file://home/", VisualExplorer_Mode_Home},
        {"", "file://home/", VisualExplorer_Mode_Home},
        {"file://localhost/", "file://home/", VisualExplorer_Mode_Home},
        {"https://", "file://home/", VisualExplorer_Mode_Home},
        {"file://localhost/x/a.zip", "file://localhost/x/a.zip", VisualExplorer_Mode_Zip},
        {"file://localhost/x/a.zipper/b", "file://localhost/x/a.zipper/b", VisualExplorer_Mode_Folder},
    };
    for (const Case &c : cases) {
      Resolved r = resolve(x, c.url);
      EXPECT_EQ(r.url, c.result) << c.url;
      EXPECT_EQ(r.mode, c.mode) << c.url;
      EXPECT_EQ(r.fromHistory, 0) << c.url;
    }
    // Through two archives: the inner one is the archive.
    Resolved r = resolve(x, "file://localhost/x/outer.zip/in/inner.zip/doc");
    EXPECT_EQ(r.mode, (uint32_t)VisualExplorer_Mode_Zip);
    // Resolving also records the archive in x as a side effect. The recorded URL ends at
    // inner.zip, without the /doc that follows it.
    EXPECT_STREQ(x->archiveUrl, "file://localhost/x/outer.zip/in/inner.zip");
  });
}

TEST_F(ExplorerTest, GoingUpFromRootsLandsHomeOrOnTheServiceRoot) {
  run([&] {
    record();
    addVolume(x, "/accounts/1000/shared");
    // The volume itself goes up to home, although its path has parents, while docs one level below
    // goes up to the volume and loses the trailing slash. Leaving a.zip/dir lands on the archive,
    // which is still in Zip mode.
    struct Case {
      const char *cwd, *result;
      uint32_t mode;
    } cases[] = {
        {"file://localhost/accounts/1000/shared/", "file://home/", VisualExplorer_Mode_Home},
        {"file://localhost/accounts/1000/shared/docs/", "file://localhost/accounts/1000/shared",
         VisualExplorer_Mode_Folder},
        {"dropbox://api.dropbox.com/Work/", "dropbox://api.dropbox.com/", VisualExplorer_Mode_Dropbox},
        {"https://docs.google.com/Notes", "https://docs.google.com/", VisualExplorer_Mode_GoogleDocs},
        {"file://recentdocs/", "file://home/", VisualExplorer_Mode_Home},
        {"file://localhost/x/a.zip/dir", "file://localhost/x/a.zip", VisualExplorer_Mode_Zip},
    };
    for (const Case &c : cases) {
      setCwd(x, c.cwd);
      Resolved r = resolve(x, "file://up/");
      EXPECT_EQ(r.url, c.result) << c.cwd;
      EXPECT_EQ(r.mode, c.mode) << c.cwd;
      EXPECT_EQ(r.fromHistory, 1) << c.cwd;
    }
    // The root check accepts a URL without a trailing slash and, on the next line, a plain path
    // with one.
    EXPECT_TRUE(VisualExplorer_isRoot(x, "file://localhost/accounts/1000/shared"));
    EXPECT_TRUE(VisualExplorer_isRoot(x, "/accounts/1000/shared/"));
    EXPECT_FALSE(VisualExplorer_isRoot(x, "file://localhost/accounts/1000/shared/docs"));
  });
}

TEST_F(ExplorerTest, HistoryMovesThatHaveNowhereToGoDoNothing) {
  run([&] {
    record();
    // Back with no history resolves home; the actions themselves refuse.
    Resolved r = resolve(x, "file://back/");
    EXPECT_EQ(r.url, "file://home/");
    EXPECT_EQ(r.fromHistory, 0);
    // After both places are added the current one is b, so the back move that follows yields a.
    ASSERT_EQ(VisualExplorer_History_add(&x->history, "file://localhost/a", 0, 0), 0);
    ASSERT_EQ(VisualExplorer_History_add(&x->history, "file://localhost/b", 0, 0), 0);
    // Resolving a history move also shifts the current position, so the order of these calls
    // matters: back goes from b to a, and the forward after it returns to b.
    r = resolve(x, "file://back/");
    EXPECT_EQ(r.url, "file://localhost/a");
    EXPECT_EQ(r.fromHistory, 1);
    r = resolve(x, "file://forward/");
    EXPECT_EQ(r.url, "file://localhost/b");
    // At the newest place, forward is no move: home.
    r = resolve(x, "file://forward/");
    EXPECT_EQ(r.url, "file://home/");
    // The failed forward has not disturbed the history: the last place is still b.
    r = resolve(x, "file://last/");
    EXPECT_EQ(r.url, "file://localhost/b");
  });
}

TEST_F(ExplorerTest, TitlesAreTheLastComponentAndTheUpButtonNamesTheParent) {
  run([&] {
    record();
    x->myDocuments = UE2String_duplicate("file://localhost/home/user/Documents");
    // The documents folder has an empty title of its own and Home as its parent. A top-level
    // folder such as /media also names Home, while home itself has neither title nor parent.
    struct Case {
      const char *url, *title, *parent;
    } cases[] = {
        {"file://localhost/media/card/Work", "Work", "card"},
        {"file://localhost/media", "media", "Home"},
        {"file://localhost/home/user/Documents", "", "Home"},
        {"file://home/", "", ""},
    };
    for (const Case &c : cases) {
      char title[80], parent[80];
      VisualExplorer_titleOf(x, c.url, title, parent);
      EXPECT_STREQ(title, c.title) << c.url;
      EXPECT_STREQ(parent, c.parent) << c.url;
    }
    // A long name of Japanese characters is cut at a character boundary.
    std::string name;
    // Each character takes 3 bytes, so the name is 90 bytes long. An 80-byte buffer leaves 79 for
    // text, and 26 whole characters fill 78 of them; using the 79th byte would split the 27th
    // character.
    for (int i = 0; i < 30; i++) name += "\xE6\x97\xA5";
    char title[80], parent[80];
    VisualExplorer_titleOf(x, ("file://localhost/d/" + name).c_str(), title, parent);
    EXPECT_EQ(strlen(title), 78u);
    EXPECT_EQ(std::string(title), name.substr(0, 78));
  });
}

// Kept at file level because onNotify is a plain function and can't capture a local. It
// accumulates, so a test clears it before the step it wants to observe.
std::vector<int> notified;
int onNotify(VisualExplorer *, int32_t code, void *) {
  notified.push_back(code);
  return 0;
}

TEST_F(ExplorerTest, EnteringAnEmptyFolderEndsWithoutAPopulation) {
  run([&] {
    record();
    openIndex();
    x->ui.root = nullptr;
    UE2Grid *g = grid(300, 300);
    ASSERT_EQ(number(VisualExplorer_Panel_init(x, g, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)),
              0);
    // Installed after the panel is initialised, so the codes collected below come from the
    // navigation.
    x->ui.notify.fn = onNotify;
    notified.clear();
    ASSERT_EQ(number(VisualExplorer_cd(x, 0, "file://localhost/nothing-here", nullptr)), 0);
    // Both codes are already there when cd returns, in this order: with nothing to list, the
    // change finishes inside the call.
    EXPECT_EQ(notified, (std::vector<int>{2, 3}));
    EXPECT_STREQ(x->cwd, "file://localhost/nothing-here");
    EXPECT_EQ(x->entryCount, 0);
    // The change of folder entered its destination in the history, which leaves one place and so
    // nowhere to go back or forward to.
    EXPECT_EQ(VisualExplorer_History_count(&x->history), 1);
    // Back with one place and forward at the newest do nothing.
    notified.clear();
    EXPECT_EQ(number(VisualExplorer_action(x, 0, 3)), 0);
    EXPECT_EQ(number(VisualExplorer_action(x, 0, 4)), 0);
    EXPECT_TRUE(notified.empty());
    // A navigation is dropped while the record holds a running one.
    x->ui.cdAnimation = (UE2Animation *)1;
    // cd reports success for a dropped navigation, unlike changeCwd below, which returns
    // AlreadyStarted. The return value of cd therefore doesn't tell whether the move happened.
    EXPECT_EQ(number(VisualExplorer_cd(x, 0, "file://home/", nullptr)), 0);
    EXPECT_TRUE(notified.empty());
    // An entry's move meanwhile is refused as such, before it tells the
    // cloud services that a navigation tears their connections down.
    x->dropbox.dataSource = (UE2DataSource *)1;
    EXPECT_EQ(number(VisualExplorer_changeCwd(x, VisualExplorer_Entry_Folder, 1, "file://localhost/elsewhere")),
              UE2Error_AlreadyStarted);
    EXPECT_EQ(number(VisualExplorer_changeCwd(x, VisualExplorer_Entry_RecentDocuments, 0, nullptr)),
              UE2Error_AlreadyStarted);
    EXPECT_EQ(x->dropbox.suppress, 0);
    x->dropbox.dataSource = nullptr;
    EXPECT_TRUE(notified.empty());
    EXPECT_STREQ(x->cwd, "file://localhost/nothing-here");
    // A completion from an animation the record does not hold changes nothing.
    VisualExplorer_cdAnimCb(0, 0x1234, 2, x);
    EXPECT_EQ(x->ui.cdAnimation, (UE2Animation *)1);
    x->ui.cdAnimation = nullptr;
  });
}

// The screen's change of folder asked while the explorer still animates
// the last one is refused, and the callback waiting for that one stays.
TEST_F(ExplorerTest, AScreenMoveRefusedWhileAnotherRunsKeepsItsCallback) {
  run([&] {
    record();
    UE2Grid *root = grid(300, 300); // any container stands for the built screen
    x->ui.cdAnimation = (UE2Animation *)1;
    UE2FileViewerApp viewer = {};
    viewer.explorer.visualExplorer = x;
    x->ui.root = &root->panel;
    // Two distinct addresses serve as callback arguments; their contents don't matter. They show
    // whose argument is stored after the refused call.
    static int waiting, asked;
    UE2FileViewerExplorer_CwdCallback first = [](void *, int, ExplorerHost *) {};
    UE2FileViewerExplorer_CwdCallback second = [](void *, int, ExplorerHost *) {};
    viewer.explorer.explorerCwdCallback = first;
    viewer.explorer.explorerCwdArgument = &waiting;
    EXPECT_EQ(
        number(UE2FileViewerExplorer_changeCwd(&viewer.explorerHost, 2, 0, "file://localhost/docs", second, &asked)),
        UE2Error_AlreadyStarted);
    // Callback and argument have to survive as a pair, since the old callback given the new
    // argument would be just as wrong.
    EXPECT_EQ(viewer.explorer.explorerCwdCallback, first);
    EXPECT_EQ(viewer.explorer.explorerCwdArgument, &waiting);
    // The record borrows a pointer into the grid, so it is cleared before the grid is destroyed.
    x->ui.root = nullptr;
    x->ui.cdAnimation = nullptr;
    UE2Grid_destroy(root);
  });
}

TEST(ExplorerListing, WantedRowsKeepAMarginAndStopAtTheLastRow) {
  // Both wanted ends are inclusive, which is why an empty listing gives 0 to -1. Rows 40 to 45 of
  // 100 gain two on either side, 38 to 47, while the exact request 2 to 9 of 6 gets no margin and
  // has just its end cut to 5.
  struct Case {
    int32_t first, last, count;
    int exact;
    int32_t wantFirst, wantLast;
  } cases[] = {
      {3, 4, 10, 0, 0, 9},      // a span of 7, doubled, covers the listing
      {40, 45, 100, 0, 38, 47}, //
      {0, 5, 6, 0, 0, 5},       // never past the last row
      {2, 9, 6, 1, 2, 5},       // exact, clamped to the last row
      {0, 0, 0, 0, 0, -1},      // an empty listing populates nothing
      {0, 3, 1, 0, 0, 0},
  };
  for (const Case &c : cases) {
    // No case expects -7, so an output that is never written fails even for the empty listing.
    int32_t f = -7, l = -7;
    VisualExplorer_wantedRange(c.first, c.last, c.count, c.exact, &f, &l);
    EXPECT_EQ(f, c.wantFirst) << c.first << "-" << c.last << " of " << c.count;
    EXPECT_EQ(l, c.wantLast) << c.first << "-" << c.last << " of " << c.count;
  }
}

TEST_F(ExplorerTest, CapabilitiesFollowThePlace) {
  run([&] {
    record();
    EXPECT_EQ(VisualExplorer_control(x, 6), nullptr);
    x->mode = VisualExplorer_Mode_Zip;
    EXPECT_TRUE(VisualExplorer_isWriteable(x));
    EXPECT_TRUE(VisualExplorer_supportsCopyRename(x));
    // The answer follows the URL: a component ending in .zip refuses the save in either letter
    // case, while a.zipper.doc is accepted although the record is still in Zip mode.
    EXPECT_FALSE(VisualExplorer_canSave(x, "file://localhost/a.zip/b.doc", nullptr));
    EXPECT_FALSE(VisualExplorer_canSave(x, "file://localhost/A.ZIP/b.doc", nullptr));
    EXPECT_TRUE(VisualExplorer_canSave(x, "file://localhost/a.zipper.doc", nullptr));
    EXPECT_TRUE(VisualExplorer_canSave(nullptr, nullptr, nullptr));
    const uint32_t readOnly[] = {VisualExplorer_Mode_Home, VisualExplorer_Mode_Recent, VisualExplorer_Mode_Templates,
                                 VisualExplorer_Mode_Dropbox, VisualExplorer_Mode_GoogleDocs};
    for (uint32_t m : readOnly) {
      x->mode = m;
      EXPECT_FALSE(VisualExplorer_isWriteable(x)) << m;
      EXPECT_FALSE(VisualExplorer_supportsCopyRename(x)) << m;
    }
    x->mode = VisualExplorer_Mode_Dropbox;
    // Dropbox was read-only in the loop above; the login flag alone makes the same mode writeable.
    x->dropboxLoggedIn = 1;
    EXPECT_TRUE(VisualExplorer_isWriteable(x));
    // An online document is never deleted, and that is no error.
    int32_t deleted = -1;
    EXPECT_EQ(number(VisualExplorer_deleteFile(x, "https://docs.google.com/document/d/abc", nullptr, &deleted)), 0);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(number(VisualExplorer_renameFile(x, nullptr, "b")), 8);
    EXPECT_EQ(number(VisualExplorer_copyFile(x, "a", nullptr)), 8);
    // Without a grid no row counts as visible.
    EXPECT_FALSE(VisualExplorer_isInVisibleRange(x, 0));
  });
}

TEST_F(ExplorerTest, VisibleRowsAreThoseTheGridHeightHoldsFromTheFirstVisible) {
  run([&] {
    record();
    UE2Grid *g = grid(300, 300);
    ASSERT_EQ(number(VisualExplorer_Panel_init(x, g, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)),
              0);
    UE2Label *entry = nullptr;
    ASSERT_EQ(number(UE2Label_create(app, nullptr, 1001, 0, 0, &entry)), 0);
    // The count and capacity set next must match the 8 slots allocated here. The slots start
    // zeroed, and just the one for row 2 receives a control.
    x->ui.slots = (VisualExplorerSlot *)Pal_Mem_calloc(8, sizeof(VisualExplorerSlot));
    x->ui.slotCount = x->ui.slotCapacity = 8;
    x->ui.slots[2].control = &entry->control; // the slot's reference
    // The first visible row is the one whose slot holds the label, so its height is there to be
    // measured.
    x->firstVisible = 2;
    // An entry of no height: nothing can be said, and nothing divides by it.
    ASSERT_EQ(number(UE2Control_setDimensions(&entry->control, 100, 0)), 0);
    EXPECT_FALSE(VisualExplorer_isInVisibleRange(x, 2));
    // 300 high with entries of 100: rows 2, 3 and 4.
    ASSERT_EQ(number(UE2Control_setDimensions(&entry->control, 100, 100)), 0);
    // Rows 1 and 5 lie just outside the window on either side, which catches an error of one at
    // both ends: 300 / 100 gives three rows, so the first row past the window is 2 + 3 = 5.
    const struct {
      int32_t index;
      bool visible;
    } cases[] = {{1, false}, {2, true}, {4, true}, {5, false}};
    for (const auto &c : cases) EXPECT_EQ(VisualExplorer_isInVisibleRange(x, c.index) != 0, c.visible) << c.index;
  });
}

} // namespace
