// Animation targets: sending messages and the claiming forwarder.
#include <gtest/gtest.h>

#include "libraries/display/client.h"
#include "libraries/display/animatee.h"

namespace {

intptr_t sum(Animatee *self, int message, intptr_t a, intptr_t b) {
  return (intptr_t)self->refCount * 1000 + message * 100 + a + b;
}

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
  EXPECT_EQ(Animatee_sendMessage(fwd, 1, 10, 20), 7130);
  EXPECT_EQ(c.claims, 1);
  EXPECT_EQ(c.releases, 1);
  fwd->destroy(fwd);
}

} // namespace
