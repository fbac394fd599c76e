// A layout the tests drive, put into the document manager in place of the
// layout module: a pass reports one page area per section to the
// document's displays (or fails as the test says), page mutations answer
// what the test sets, and the laid-out state follows the passes.
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "libraries/edr/events/edr_display.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/layout/layout.h"

struct FakeLayout {
  int walks = 0;
  std::vector<int> walkResults; // consumed one per pass; 0 when empty
  int mutationResult = 0;
  int mutationsApplied = 0;
  int mutationsReleased = 0;
  std::vector<Layout_Mutation> applied;
  bool laidOut = false;
  int prunes = 0;
  int pagesReported = 0;
};

inline FakeLayout fakeLayout;

// The page reference handed to the displays: document, section, page, box.
struct FakePageRef {
  Edr *doc;
  intptr_t section;
  intptr_t page;
  intptr_t box[4];
};

inline int fakeWalk(Edr *doc, const Layout_RestartRequest *) {
  fakeLayout.walks++;
  int result = 0;
  if (!fakeLayout.walkResults.empty()) {
    result = fakeLayout.walkResults.front();
    fakeLayout.walkResults.erase(fakeLayout.walkResults.begin());
  }
  if (result != 0) return result;
  int section = 0;
  for (Edr_Obj s = Edr_getGroupData(Edr_getRootGroup(doc))->first; s != nullptr; s = s->next, section++) {
    FakePageRef ref = {doc, section, 0, {0, 0, 100, 100}};
    Edr_Display_documentUpdate((void *)3, nullptr, &ref, nullptr, nullptr, nullptr);
    fakeLayout.pagesReported++;
  }
  fakeLayout.laidOut = true;
  return 0;
}

inline int fakeApply(Edr *, const Layout_Mutation *m) {
  fakeLayout.mutationsApplied++;
  fakeLayout.applied.push_back(*m);
  return fakeLayout.mutationResult;
}

inline void fakeRelease(Edr *) { fakeLayout.mutationsReleased++; }
inline int fakeIsLaidOut(Edr *) { return fakeLayout.laidOut ? 1 : 0; }
inline int fakePrune(Edr *, int32_t) {
  fakeLayout.prunes++;
  fakeLayout.laidOut = false;
  return 0;
}

inline const Edr_DocManager_LayoutFns fakeLayoutFns = {
    .walk = fakeWalk,
    .applyMutation = fakeApply,
    .releaseMutation = fakeRelease,
    .isLaidOut = fakeIsLaidOut,
    .pruneSections = fakePrune,
};

// Puts the fake in (fresh) on an engine, for as long as the engine lives.
struct FakeLayoutScope {
  void install(Kelda_Context *ctx) {
    fakeLayout = FakeLayout();
    ASSERT_EQ(Edr_DocManager_setLayoutFns(ctx, &fakeLayoutFns), 0);
  }
};
