// Animation targets: sending messages and the claiming forwarder.
#include <gtest/gtest.h>

#include "libraries/display/client.h"
#include "libraries/display/animatee.h"

namespace {

// Packs all four inputs into one number so a single comparison checks them: refCount counts
// thousands, message hundreds, then value and size are added. With refCount 7, message 2, value 3
// and size 4 the result is 7207.
int sum(Animatee *self, uint32_t message, intptr_t value, int32_t size) {
  return self->refCount * 1000 + (int)message * 100 + (int)value + size;
}

int destroyed = 0;
void countDestroy(Animatee *) { destroyed++; }

struct Claimer {
  IUnidispClaimable claimable;
  Animatee *target;
  int claims, releases;
};
void *claim(void *o, UnidispIid iid) {
  Claimer *c = (Claimer *)o;
  c->claims++;
  return iid == iidUnidispAnimatee ? c->target : nullptr;
}
void *claimNothing(void *o, UnidispIid) {
  ((Claimer *)o)->claims++;
  return nullptr;
}
void release(void *o) { ((Claimer *)o)->releases++; }

TEST(Animatee, ClaimingForwarderPassesTheClaimedRecordFirst) {
  Animatee target = {nullptr, 7, sum, nullptr};
  EXPECT_EQ(Animatee_sendMessage(&target, 2, 3, 4), 7207);
  Claimer c{{nullptr, claim, release}, &target, 0, 0};
  c.claimable.object = &c;
  Animatee *fwd = nullptr;
  ASSERT_EQ(IUnidispAnimatee_claimingIndirectInit(&fwd, &c.claimable), 0);
  EXPECT_EQ(fwd->refCount, 0);
  EXPECT_EQ(fwd->engine, nullptr);
  // The thousands digit tells which record sum received. The forwarder's own refCount is 0 and
  // would give 130, so 7130 shows that the claimed target, with refCount 7, was passed.
  EXPECT_EQ(Animatee_sendMessage(fwd, 1, 10, 20), 7130);
  EXPECT_EQ(c.claims, 1);
  EXPECT_EQ(c.releases, 1);
  fwd->destroy(fwd);
}

TEST(Animatee, ReferencesEndInOneDestroy) {
  Animatee a;
  destroyed = 0;
  Animatee_initialise(&a, nullptr, sum, countDestroy);
  EXPECT_EQ(a.refCount, 1);
  // The count goes from 1 to 2 here, the first destroy takes it back to 1, and the second ends it
  // and runs countDestroy.
  Animatee_claimReference(&a);
  Animatee_destroy(&a);
  EXPECT_EQ(destroyed, 0);
  Animatee_destroy(&a);
  EXPECT_EQ(destroyed, 1);
  Animatee_destroy(nullptr);
  EXPECT_EQ(destroyed, 1);
}

TEST(Animatee, ForwarderWithoutATargetAnswersZero) {
  Claimer c{{nullptr, claimNothing, release}, nullptr, 0, 0};
  c.claimable.object = &c;
  Animatee *fwd = nullptr;
  ASSERT_EQ(IUnidispAnimatee_claimingIndirectInit(&fwd, &c.claimable), 0);
  EXPECT_EQ(Animatee_sendMessage(fwd, 1, 10, 0), 0);
  // A claim that yields null is still paired with one release.
  EXPECT_EQ(c.releases, 1);
  fwd->destroy(fwd);
}

} // namespace
