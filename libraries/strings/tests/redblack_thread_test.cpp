// A synchronised tree under real soft threads: a walk that yields while it
// holds the tree's lock keeps a writer out until it ends.
#include <gtest/gtest.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/tests/soft_thread_harness.h"
#include "libraries/strings/containers/redblack.h"

namespace {

int compareWords(const void *a, const void *b) {
  uintptr_t x = (uintptr_t)a, y = (uintptr_t)b;
  return x < y ? -1 : x > y ? 1 : 0;
}
void noFree(void *) {}

struct Shared {
  RedBlack *tree;
  Kelda_Context *ctx;
  SoftThreads_Log log;
};

void walker(void *data) {
  Shared *sh = (Shared *)data;
  RedBlack_enumerateTree(
      sh->tree,
      [](void *key, void *, void *user) {
        Shared *s = (Shared *)user;
        s->log.add((int)(uintptr_t)key);
        Pal_Thread_yield(s->ctx);  // the writer gets the processor, not the tree
        return 0;
      },
      sh);
}

void writer(void *data) {
  Shared *sh = (Shared *)data;
  sh->log.add(-1);
  RedBlack_add(sh->tree, (void *)(uintptr_t)100, nullptr);
  sh->log.add(-2);
}

class RedBlackThreads : public SoftThreads {};

TEST_F(RedBlackThreads, WalkHoldsTheLockAcrossYields) {
  Shared sh{};
  sh.ctx = ctx;
  ASSERT_EQ(0, RedBlack_createTree(compareWords, nullptr, noFree, 1, ctx, &sh.tree));
  for (uintptr_t k = 1; k <= 4; ++k) ASSERT_EQ(0, RedBlack_add(sh.tree, (void *)k, nullptr));
  Pal_Thread_detach(spawn(1, walker, &sh, "walker"));
  Pal_Thread_detach(spawn(1, writer, &sh, "writer"));
  EXPECT_FALSE(enter());
  // The writer starts during the walk but adds only after it.
  EXPECT_EQ((std::vector<int>{1, -1, 2, 3, 4, -2}), sh.log.all());
  void *data;
  EXPECT_EQ(0, RedBlack_get(sh.tree, (void *)(uintptr_t)100, &data));
  RedBlack_destroyTree(sh.tree);
}

}  // namespace
