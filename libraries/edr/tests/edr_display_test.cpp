// Display callback sets on documents and the engine's update-callback registry.
#include <gtest/gtest.h>

#include <string>

#include "libraries/edr/edr_slot.h"
#include "libraries/edr/events/edr_display.h"
#include "libraries/edr/tests/edr_fixture.h"

namespace {

std::string calls;

int updA(void *owner, void *, void *, void *, void *, void *, void *) {
  calls += "A" + std::to_string((intptr_t)owner);
  return 0;
}
int updStop(void *owner, void *, void *, void *, void *, void *, void *) {
  calls += "S" + std::to_string((intptr_t)owner);
  return 7;
}
int thumb(void *owner, void *, void *) {
  calls += "T" + std::to_string((intptr_t)owner);
  return 0;
}
int loading(void *owner, void *, void *state) {
  calls += "L" + std::to_string((intptr_t)owner) + ":" + std::to_string((intptr_t)state);
  return 5;
}

int thumbNotShown(void *owner, void *, void *) {
  calls += "N" + std::to_string((intptr_t)owner);
  return Edr_Display_ThumbnailNotShown;
}
int thumbFails(void *owner, void *, void *) {
  calls += "F" + std::to_string((intptr_t)owner);
  return 9;
}

class Display : public EdrTest {};

// A display that does not show a page passes its thumbnail update on to the
// later ones; its answer stands only when nobody else answers.
TEST_F(Display, ThumbnailUpdatesPassOverDisplaysNotShowingThePage) {
  typedef int (*Fn)(void *, void *, void *);
  struct Case {
    Fn sets[3];
    int result;
    const char *calls;
  } cases[] = {
      {{thumbNotShown, thumb, nullptr}, 0, "N1T2"},
      {{thumbNotShown, nullptr, nullptr}, Edr_Display_ThumbnailNotShown, "N1"},
      {{thumbNotShown, thumbNotShown, nullptr}, Edr_Display_ThumbnailNotShown, "N1N2"},
      {{thumbNotShown, thumbFails, thumb}, 9, "N1F2"},
      {{thumb, thumbNotShown, thumb}, 0, "T1N2T3"},
      {{thumbFails, thumb, nullptr}, 9, "F1"},
  };
  for (const Case &c : cases) {
    withDoc([&](Edr *&doc, Edr_Obj) {
      Edr *ref[1] = {doc};
      for (intptr_t i = 0; i < 3; i++) {
        if (c.sets[i] != nullptr) {
          ASSERT_EQ(Edr_Display_registerUpdateFns(doc, (void *)(i + 1), nullptr, nullptr, c.sets[i],
                                                  nullptr), 0);
        }
      }
      calls.clear();
      EXPECT_EQ(Edr_Display_thumbnailUpdate(ref, nullptr), c.result) << c.calls;
      EXPECT_EQ(calls, c.calls);
    });
  }
}

TEST_F(Display, SetsAreCalledInOrderUntilOneAnswers) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    Edr *ref[1] = {doc};
    calls.clear();
    EXPECT_EQ(Edr_Display_documentUpdate(nullptr, nullptr, ref, nullptr, nullptr, nullptr), 0x8C00);
    ASSERT_EQ(Edr_Display_registerUpdateFns(doc, (void *)1, updA, nullptr, nullptr, loading), 0);
    ASSERT_EQ(Edr_Display_registerUpdateFns(doc, (void *)2, updStop, nullptr, thumb, nullptr), 0);
    ASSERT_EQ(Edr_Display_registerUpdateFns(doc, (void *)3, updA, nullptr, nullptr, loading), 0);
    EXPECT_EQ(Edr_Display_documentUpdate(nullptr, nullptr, ref, nullptr, nullptr, nullptr), 7);
    EXPECT_EQ(calls, "A1S2");
    calls.clear();
    EXPECT_EQ(Edr_Display_thumbnailUpdate(ref, nullptr), 0);
    EXPECT_EQ(calls, "T2");
    // No set has a movie-frame function; a null frame is refused first.
    Edr_Display_FrameRef frame = {doc, 0, 0, {0, 0, 0, 0}};
    EXPECT_EQ(Edr_Display_movieFrameUpdate(&frame, nullptr, nullptr), 0x8C00);
    EXPECT_EQ(Edr_Display_movieFrameUpdate(nullptr, nullptr, nullptr), Error_MissingArgument);
    calls.clear();
    Edr_Display_onDemandLoadingStateUpdate(ref, (void *)4);
    EXPECT_EQ(calls, "L1:4L3:4");
    // Removing the stopping set lets the later one run.
    Edr_Display_deregisterUpdateFns(doc, (void *)2, updStop, nullptr, thumb, nullptr);
    calls.clear();
    EXPECT_EQ(Edr_Display_documentUpdate(nullptr, nullptr, ref, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(calls, "A1A3");
    // Sets still registered go with the document.
  });
}

TEST_F(Display, EqualSetsAreMarkedAndRemovedFirstFirst) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    Edr *ref[1] = {doc};
    ASSERT_EQ(Edr_Display_registerUpdateFns(doc, (void *)1, updA, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(Edr_Display_registerUpdateFns(doc, (void *)1, updA, nullptr, nullptr, nullptr), 0);
    // A fresh set shows page {0, 0}.
    EXPECT_EQ(Edr_Display_isPageViewed(doc, 0, 0), 1);
    Edr_Display_setPageViewed(doc, (void *)1, updA, nullptr, nullptr, 2, 5);
    EXPECT_EQ(Edr_Display_isPageViewed(doc, 2, 5), 1);
    EXPECT_EQ(Edr_Display_isPageViewed(doc, 0, 0), 1); // the second set
    Edr_Display_deregisterUpdateFns(doc, (void *)1, updA, nullptr, nullptr, nullptr);
    EXPECT_EQ(Edr_Display_isPageViewed(doc, 2, 5), 0);
    EXPECT_EQ(Edr_Display_isPageViewed(doc, 0, 0), 1);
    // A set differing in the loading-state function does not match.
    Edr_Display_deregisterUpdateFns(doc, (void *)1, updA, nullptr, nullptr, loading);
    calls.clear();
    EXPECT_EQ(Edr_Display_documentUpdate(nullptr, nullptr, ref, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(calls, "A1");
    Edr_Display_deregisterUpdateFns(doc, (void *)1, updA, nullptr, nullptr, nullptr);
    EXPECT_EQ(Edr_Display_isPageViewed(doc, 0, 0), 0);
    EXPECT_EQ(Edr_Display_isPageViewed(nullptr, 0, 0), 0);
    EXPECT_EQ(Edr_Display_registerUpdateFns(nullptr, nullptr, updA, nullptr, nullptr, nullptr), 0);
  });
}

TEST_F(Display, DefaultSetIsRegisteredOnNewDocuments) {
  run([&] { Edr_Display_setDefault(ctx, (void *)9, updA, nullptr, nullptr); });
  withDoc([&](Edr *&doc, Edr_Obj) {
    Edr *ref[1] = {doc};
    calls.clear();
    EXPECT_EQ(Edr_Display_documentUpdate(nullptr, nullptr, ref, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(calls, "A9");
  });
}

int regCb(Kelda_Context *, void *userData, void *word) {
  calls += std::to_string((intptr_t)userData) + "/" + std::to_string((intptr_t)word);
  return 3;
}

TEST_F(Display, UpdateCallbacksAreFoundByHandle) {
  run([&] {
    void *h1 = Edr_Display_registerCallback(ctx, regCb, (void *)11);
    void *h2 = Edr_Display_registerCallback(ctx, regCb, (void *)22);
    ASSERT_NE(h1, nullptr);
    ASSERT_NE(h2, nullptr);
    calls.clear();
    Edr_Display_UpdateRequest req = {{nullptr, nullptr}, h1, nullptr};
    EXPECT_EQ(Edr_Display_doUpdateCallback(ctx, &req, (void *)4), 3);
    req.userData = (void *)33; // the request's own data wins
    req.handle = h2;
    EXPECT_EQ(Edr_Display_doUpdateCallback(ctx, &req, (void *)5), 3);
    EXPECT_EQ(calls, "11/433/5");
    EXPECT_EQ(Edr_Display_doUpdateCallback(ctx, nullptr, nullptr), Error_MissingArgument);
    EXPECT_EQ(Edr_Display_deregisterCallback(ctx, h1), 0);
    EXPECT_EQ(Edr_Display_deregisterCallback(ctx, h1), 0x8C01);
    EXPECT_EQ(Edr_Display_deregisterCallback(ctx, nullptr), 0);
    req.handle = h1;
    EXPECT_EQ(Edr_Display_doUpdateCallback(ctx, &req, nullptr), 0x8C01);
    // h2 stays registered: shut-down frees it.
  });
}

TEST_F(Display, EngineStateDefaults) {
  run([&] {
    EXPECT_EQ(Cde_getThumbResolution(ctx), 8);
    EXPECT_EQ(Cde_getThumbResolution(nullptr), 8);
    EXPECT_EQ(Edr_slot(ctx)->cde->thumbMinSize, 32);
    EXPECT_EQ(Edr_slot(ctx)->cde->thumbHqMultiplier, 1);
    EXPECT_EQ(Edr_slot(ctx)->cde->flowFontSize, 0x80000);
    EXPECT_EQ(Cde_createExternalDocument(ctx, nullptr, nullptr, nullptr), 21252);
    EXPECT_EQ(Cde_canUrlBeHandledExternally(ctx, nullptr, "x"), 0);
    Cde_setNavigationMode(ctx, 2);
    EXPECT_EQ(Cde_getNavigationMode(ctx), 2);
    EXPECT_EQ(Cde_extendedRenderBufferInUse(ctx), 0);
  });
}

} // namespace
