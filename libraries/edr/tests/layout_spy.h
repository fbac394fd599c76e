// The layout module under the document manager's tests, watched: every
// pass and page mutation the manager asks for is counted and then done by
// the real layout, except that a test may make the next passes fail with a
// code of its choice (a failure the real layout gives only when memory runs
// out) or answer every mutation itself.
#pragma once

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "libraries/edr/loading/edr_manager.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/page_list.h"

struct LayoutSpy {
  int walks = 0;
  std::vector<int> walkResults; // consumed one per pass; 0: the real pass
  int mutationResult = -1;      // -1: the real mutation
  int mutationsApplied = 0;
  int mutationsReleased = 0;
  std::vector<Layout_Mutation> applied;
  int prunes = 0;
  std::function<void(Edr *)> duringWalk; // called inside each pass, after the real walk
};

inline LayoutSpy layoutSpy;

inline int spyWalk(Edr *doc, const Layout_RestartRequest *request) {
  layoutSpy.walks++;
  if (!layoutSpy.walkResults.empty()) {
    int result = layoutSpy.walkResults.front();
    layoutSpy.walkResults.erase(layoutSpy.walkResults.begin());
    if (result != 0) return result;
  }
  int err = Layout_walkEdr(doc, request);
  if (layoutSpy.duringWalk) layoutSpy.duringWalk(doc);
  return err;
}

inline int spyApply(Edr *doc, const Layout_Mutation *m) {
  layoutSpy.mutationsApplied++;
  layoutSpy.applied.push_back(*m);
  if (layoutSpy.mutationResult >= 0) return layoutSpy.mutationResult;
  return Layout_Mutation_apply(doc, m);
}

inline void spyRelease(Edr *doc) {
  layoutSpy.mutationsReleased++;
  Layout_Mutation_release(doc);
}

inline int spyIsLaidOut(Edr *doc) { return Edr_Layout_isLaidOut(doc); }

inline int spyPrune(Edr *doc, int32_t section) {
  layoutSpy.prunes++;
  return Edr_Layout_pruneSections(doc, section);
}

inline const Edr_DocManager_LayoutFns layoutSpyFns = {
    .walk = spyWalk,
    .applyMutation = spyApply,
    .releaseMutation = spyRelease,
    .isLaidOut = spyIsLaidOut,
    .pruneSections = spyPrune,
};

// Puts the spy in (fresh) on an engine, for as long as the engine lives.
struct LayoutSpyScope {
  void install(Kelda_Context *ctx) {
    layoutSpy = LayoutSpy();
    ASSERT_EQ(Edr_DocManager_setLayoutFns(ctx, &layoutSpyFns), 0);
  }
};
