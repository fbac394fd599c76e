// The display and the root display client: commits and atomic brackets,
// pending areas, attaching at a rotation, rotating, screenshots, locks that
// re-point only on new buffers and locks that fail half way.
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <string>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/context.h"
#include "libraries/display/manager_default.h"
#include "libraries/display/tests/display_fixture.h"
#include "libraries/files/file.h"
#include "libraries/files/file_fss.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/rasteriser/screen.h"

namespace {

// A host, a display on it and a root client, not yet attached to each other. Tests that need
// drawing attach the display themselves; the lock tests use it directly.
struct Root {
  Kelda_Context *ctx = KeldaTest_context();
  TestHost host;
  UnidispDisplay *display = nullptr;
  UnidispClient *constructor = nullptr;
  UnidispClient *root = nullptr;

  // The display keeps calling back into the host through the pointer passed here, so the host has
  // to outlive it.
  Root(int w, int h, int stereoAtDisplay = 0) : host(w, h) {
    EXPECT_EQ(UnidispDisplay_create(ctx, w, h, 96, TestHost::lock, TestHost::unlock,
                                    TestHost::update, TestHost::alphaBuffer, TestHost::rightBuffer,
                                    &host, stereoAtDisplay, &display),
              0);
    EXPECT_EQ(UnidispManagerDefaultConstructor_create(0, 0, &constructor), 0);
    EXPECT_EQ(UnidispClientDisplay_create(ctx, constructor, &root), 0);
  }
  ~Root() {
    // Detaching hands back the attached display, which is destroyed while the host it calls into
    // still exists.
    UnidispDisplay_destroy(UnidispManager_displayDetach(root));
    UnidispClient_destroy(root);
    UnidispClient_destroy(constructor);
  }
  // Reaches the record behind the root client, so that a test can read its pending area.
  UnidispClientDisplay *rec() { return (UnidispClientDisplay *)root->object; }
};

struct Seen {
  Observe_Observer observer;
  int calls = 0;
  std::string message;
};

int onMessage(void *user, Observe_Subject *, void *, void *message) {
  Seen *s = (Seen *)user;
  s->calls++;
  // The text is copied, so the test can compare it after the callback has returned.
  s->message = (const char *)message;
  return 0;
}

TEST(RootDisplay, AttachingAtAQuarterTurnRendersCommitsAndTellsObservers) {
  Root r(480, 800);
  Seen seen;
  seen.observer = {onMessage, &seen};
  ASSERT_EQ(UnidispObservable_addObserver(r.root, &seen.observer, nullptr), 0);
  EXPECT_EQ(UnidispManager_displayRotate(r.root, 1), 0); // no display: only stored
  // The rotation set before attaching is kept and applied by the attach below.
  EXPECT_EQ(UnidispManager_getRotation(r.root), 1);
  EXPECT_EQ(UnidispManager_displayAttach(r.root, r.display), 1);
  BoundingBox area;
  UnidispManager_getDisplayArea(r.root, &area);
  // A quarter turn swaps the sides: the 480 by 800 buffer is laid out as 800 by 480.
  EXPECT_TRUE((area.x0 == 0 && area.y0 == 0 && area.x1 == 800 && area.y1 == 480));
  EXPECT_EQ(UnidispManager_getResolution(r.root), 96);
  ASSERT_EQ(r.host.reported.size(), 1u); // the whole buffer, unrotated
  EXPECT_TRUE((r.host.reported[0].x1 - r.host.reported[0].x0 == 480 &&
               r.host.reported[0].y1 - r.host.reported[0].y0 == 800));
  // Exactly one message: the rotation stored before attaching sent none.
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.message, "unidisp.display.resize");
  EXPECT_EQ(r.host.locks, r.host.unlocks);
  int w, h, rot;
  // This query gives the buffer's own size with the rotation beside it, while the rotated query
  // below gives the size as laid out.
  UnidispManager_getScreenSizeOrientation(r.root, &w, &h, &rot);
  EXPECT_TRUE((w == 480 && h == 800 && rot == 1));
  UnidispManager_getScreenSizeRotated(r.root, &w, &h);
  EXPECT_TRUE((w == 800 && h == 480));
  // Rotating to the current rotation does nothing; another one re-attaches.
  EXPECT_EQ(UnidispManager_displayRotate(r.root, 1), 0);
  EXPECT_EQ(seen.calls, 1);
  // The result is 1 when the display was re-attached and 0 when nothing changed, and a re-attach
  // sends the observers one more message.
  EXPECT_EQ(UnidispManager_displayRotate(r.root, -1), 1);
  EXPECT_EQ(seen.calls, 2);
  UnidispManager_getScreenSizeOrientation(r.root, &w, &h, &rot);
  EXPECT_TRUE((w == 480 && h == 800 && rot == -1));
  UnidispObservable_removeObserver(r.root, &seen.observer);
  // The rotation still succeeds with the observer gone; only the count stays at 2.
  EXPECT_EQ(UnidispManager_displayRotate(r.root, 0), 1);
  EXPECT_EQ(seen.calls, 2);
}

TEST(RootDisplay, AtomicBracketsAndDisabledRenderingHoldCommitsBack) {
  Root r(64, 48);
  ASSERT_EQ(UnidispManager_displayAttach(r.root, r.display), 1);
  // Attaching already reported the whole buffer; it is dropped so that the counts below cover only
  // the brackets.
  r.host.reported.clear();
  BoundingBox box{4, 4, 20, 20};
  // Brackets nest. With two open, the explicit commit and the first stop report nothing; the
  // second stop closes the outer bracket and commits the box itself.
  UnidispManager_startAtomicUpdate(r.root);
  UnidispManager_startAtomicUpdate(r.root);
  UnidispManager_updateDisplayArea(r.root, &box);
  UnidispManager_commitUpdates(r.root);
  EXPECT_TRUE(r.host.reported.empty());
  UnidispManager_stopAtomicUpdate(r.root);
  EXPECT_TRUE(r.host.reported.empty());
  UnidispManager_stopAtomicUpdate(r.root);
  ASSERT_EQ(r.host.reported.size(), 1u);
  EXPECT_TRUE(BoundingBox_eq(&r.host.reported[0], &box));
  // Rendering disabled: the closing stop does not commit, a commit does.
  r.host.reported.clear();
  UnidispManager_enableRendering(r.root, 0);
  UnidispManager_startAtomicUpdate(r.root);
  UnidispManager_updateDisplayArea(r.root, &box);
  UnidispManager_stopAtomicUpdate(r.root);
  EXPECT_TRUE(r.host.reported.empty());
  // The area asked for inside the bracket was kept, so this explicit commit still has something to
  // report.
  UnidispManager_commitUpdates(r.root);
  EXPECT_EQ(r.host.reported.size(), 1u);
}

// The root is behind the host from the moment an area is asked for until
// the commit that hands it over: pending, drawn but not committed, or held
// in an atomic bracket; without a display it is always behind.
TEST(RootDisplay, IsBehindTheHostUntilWhatItWasAskedToShowIsCommitted) {
  Root r(64, 48);
  EXPECT_EQ(UnidispClientDisplay_behind(r.root), 1);
  ASSERT_EQ(UnidispManager_displayAttach(r.root, r.display), 1);
  EXPECT_EQ(UnidispClientDisplay_behind(r.root), 0);
  BoundingBox box{4, 4, 20, 20};
  UnidispManager_updateDisplayArea(r.root, &box);
  EXPECT_EQ(UnidispClientDisplay_behind(r.root), 1) << "pending";
  // Drawing empties the pending area, so a check of that area alone would call the root up to date
  // here; it must also remember what was drawn and not handed over.
  UnidispManager_doPendingUpdates(r.root);
  EXPECT_EQ(UnidispClientDisplay_behind(r.root), 1) << "drawn, not committed";
  UnidispManager_commitUpdates(r.root);
  EXPECT_EQ(UnidispClientDisplay_behind(r.root), 0);
  UnidispManager_startAtomicUpdate(r.root);
  EXPECT_EQ(UnidispClientDisplay_behind(r.root), 1) << "atomic bracket open";
  UnidispManager_updateDisplayArea(r.root, &box);
  // No explicit commit is needed: closing the outermost bracket commits the box.
  UnidispManager_stopAtomicUpdate(r.root);
  EXPECT_EQ(UnidispClientDisplay_behind(r.root), 0);
  EXPECT_EQ(UnidispClientDisplay_behind(nullptr), 1);
}

TEST(RootDisplay, PendingAreasAreClippedToTheDisplay) {
  Root r(64, 48);
  // No display: nothing happens and nothing fails.
  UnidispManager_doPendingUpdates(r.root);
  EXPECT_EQ(UnidispManager_saveScreenshot(r.root, "file://localhost/never.bmp"), 0);
  ASSERT_EQ(UnidispManager_displayAttach(r.root, r.display), 1);
  // The order matters because pending areas accumulate: the first box must leave the area empty
  // for the second to be compared alone. On 64 by 48, the second has x0 raised from -10 to 0 and
  // y1 lowered from 60 to 48.
  const BoundingBox cases[][2] = {
      {{100, 100, 120, 120}, *BoundingBox_getMinInvalid()}, // wholly outside: unchanged
      {{-10, 30, 10, 60}, {0, 30, 10, 48}},                 // partly outside: clipped
  };
  for (const auto &k : cases) {
    UnidispManager_updateDisplayArea(r.root, &k[0]);
    BoundingBox p = r.rec()->pending;
    EXPECT_TRUE(BoundingBox_eq(&p, &k[1])) << p.x0 << "," << p.y0 << "," << p.x1 << "," << p.y1;
  }
  r.host.reported.clear();
  UnidispManager_doPendingUpdates(r.root); // renders, does not commit
  EXPECT_TRUE(r.host.reported.empty());
  EXPECT_TRUE(BoundingBox_eq(&r.rec()->pending, BoundingBox_getMinInvalid()));
  // Nothing is pending any more, yet the area drawn by the previous step is still owed to the host
  // and is reported now.
  UnidispManager_commitUpdates(r.root);
  EXPECT_EQ(r.host.reported.size(), 1u);
}

TEST(RootDisplay, SideBySideStereoWidensDirtyBoxesAcrossTheDisplay) {
  Kelda_Context *ctx = KeldaTest_context();
  // The test puts its own properties into the shared context, so the old ones are kept to be put
  // back for later tests.
  Pal_Properties *saved = ctx->properties;
  Pal_Properties *p = Pal_Properties_initialise(ctx, (const uint16_t *)u"RootDisplayStereo");
  ASSERT_NE(p, nullptr);
  ctx->properties = p;
  // Both properties are set before the display context is initialised, and the mode is checked
  // straight after.
  Pal_Properties_setInt(ctx, p, "Quarel_enableStereo", 1, 0);
  Pal_Properties_setInt(ctx, p, "Quarel_stereoMode", 5, 0); // side by side
  ASSERT_EQ(UnidispContext_initialise(ctx), 0);
  // The property and the context number the modes differently: 5 in the property reads back as 10.
  ASSERT_EQ(UnidispContext_getStereoMode(ctx), 10);
  // The widening must hold with the root setting both off and on.
  for (int atRoot : {0, 1}) {
    UnidispContext_setStereoUseRoot(ctx, atRoot);
    Root r(480, 64, 1);
    TestRect *bg = TestRect_create(ctx, 0x00336699, 0);
    Point o{0, 0};
    ASSERT_EQ(UnidispManager_addClient(r.root, &bg->base, 4, nullptr, 0, &o, BoundingBox_getMax()),
              0);
    ASSERT_EQ(UnidispManager_displayAttach(r.root, r.display), 1);
    r.host.reported.clear();
    BoundingBox box{10, 20, 30, 40};
    UnidispManager_updateDisplayArea(r.root, &box);
    UnidispManager_commitUpdates(r.root);
    ASSERT_EQ(r.host.reported.size(), 1u) << atRoot;
    // Only the columns widen. Each half of the display carries one eye's view, so columns 10 to 30
    // become 0 to 480 while rows 20 to 40 stay.
    BoundingBox want{0, 20, 480, 40};
    EXPECT_TRUE(BoundingBox_eq(&r.host.reported[0], &want)) << atRoot;
    // The client leaves the root before its memory is freed, since the root lives until the end of
    // this pass.
    UnidispManager_removeClient(r.root, &bg->base);
    TestRect_destroy(bg);
  }
  UnidispContext_setStereoUseRoot(ctx, 0);
  UnidispContext_finalise(ctx);
  // The old properties return before the test's own set is finalised, so the context never points
  // at a finalised set.
  ctx->properties = saved;
  Pal_Properties_finalise(ctx, p);
}

TEST(RootDisplay, ScreenshotWritesTheColourBuffer) {
  Root r(32, 16);
  ASSERT_EQ(UnidispManager_displayAttach(r.root, r.display), 1);
  // A writable array, because mkdtemp replaces the X characters in place.
  char dir[] = "/tmp/display-shotXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  // The screenshot's file URL is resolved under this folder. The other two variables are cleared
  // so that the caller's environment cannot send the file elsewhere, and all of this comes before
  // the file system starts.
  setenv("KELDA_DIRECTORY", dir, 1);
  unsetenv("KELDA_DIRECTORY_RO");
  unsetenv("KELDA_FSROOT");
  ASSERT_EQ(Fs_initialise(r.ctx, Fs_Systems_registerFileFss), 0);
  EXPECT_EQ(UnidispManager_saveScreenshot(r.root, "file://localhost/shot.bmp"), 0);
  Fs_finalise(r.ctx, Fs_Systems_registerFileFss);
  std::string path = std::string(dir) + "/shot.bmp";
  FILE *f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  fseek(f, 0, SEEK_END);
  // 54 bytes of headers and 16 rows. A row of 32 * 3 = 96 bytes is already a multiple of four and
  // needs no padding, giving 1590 in all.
  EXPECT_EQ(ftell(f), 54 + 32 * 3 * 16); // 24-bit rows of 96 bytes
  fclose(f);
  // The file goes first, as rmdir removes only an empty folder.
  unlink(path.c_str());
  rmdir(dir);
  EXPECT_EQ(r.host.locks, r.host.unlocks);
}

TEST(Display, LockRepointsOnlyOnNewBuffers) {
  Root r(16, 8);
  ASSERT_EQ(UnidispDisplay_lock(r.display), 1);
  EXPECT_TRUE(UnidispDisplay_isUsable(r.display));
  Wasp_Screen *screen = UnidispDisplay_getScreen(r.display);
  // The first lock has no earlier buffer to compare with, so it points the screen at the host's.
  EXPECT_EQ((uint16_t *)screen->colour.pixels, r.host.colour.data());
  UnidispDisplay_unlock(r.display);
  EXPECT_FALSE(UnidispDisplay_isUsable(r.display));
  // Same buffer: the screen is left alone (a marker written into it stays).
  uint8_t *marker = (uint8_t *)r.host.colour.data() + 2;
  // One pixel past the start of the buffer: a lock that re-pointed the screen would move it back
  // to the start and show itself.
  screen->colour.pixels = marker;
  ASSERT_EQ(UnidispDisplay_lock(r.display), 1);
  EXPECT_EQ(screen->colour.pixels, marker);
  UnidispDisplay_unlock(r.display);
  // A new alpha buffer: both planes are re-pointed.
  r.host.useAlpha = true;
  ASSERT_EQ(UnidispDisplay_lock(r.display), 1);
  // The colour buffer is unchanged, yet the marker is gone: a change in one plane re-points them
  // all.
  EXPECT_EQ((uint16_t *)screen->colour.pixels, r.host.colour.data());
  EXPECT_EQ(Wasp_Screen_getAsAlphaBitmap(screen)->pixels, r.host.alpha.data());
  UnidispDisplay_unlock(r.display);
  // The host cannot lock: nothing to unlock.
  r.host.failLock = true;
  // The host returns null before counting a lock, so an unlock now would have no lock to match.
  int unlocks = r.host.unlocks;
  EXPECT_EQ(UnidispDisplay_lock(r.display), 0);
  EXPECT_EQ(r.host.unlocks, unlocks);
  EXPECT_FALSE(UnidispDisplay_isUsable(r.display));
}

TEST(Display, AFailureAfterTheHostLockedUnlocksIt) {
  Root r(16, 8);
  r.host.useRight = true;
  // Dual-screen stereo needs memory for the eye screens: fail it.
  Pal_Mem_Test_failAllocation(1, 0);
  int ok = UnidispDisplay_lock(r.display);
  Pal_Mem_Test_disarm();
  EXPECT_EQ(ok, 0);
  // The host had already locked when the allocation failed, so the display must give that lock
  // back itself: one of each.
  EXPECT_EQ(r.host.locks, 1);
  EXPECT_EQ(r.host.unlocks, 1);
  EXPECT_FALSE(UnidispDisplay_isUsable(r.display));
  // With memory the same buffers lock (they were not taken as current).
  ASSERT_EQ(UnidispDisplay_lock(r.display), 1);
  uint32_t mode;
  Wasp_Screen *left, *right;
  Wasp_Screen_getStereo(UnidispDisplay_getScreen(r.display), &mode, &left, &right);
  EXPECT_NE(right, nullptr);
  UnidispDisplay_unlock(r.display);
}

} // namespace
