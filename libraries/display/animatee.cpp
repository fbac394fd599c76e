// Animation targets and the claiming forwarder of display clients.
#include "libraries/display/animatee.h"

#include "libraries/display/client.h"
#include "libraries/platform/memory/pal_mem.h"

intptr_t Animatee_sendMessage(Animatee *animatee, int message, intptr_t a, intptr_t b) {
  return animatee->message(animatee, message, a, b);
}

namespace {
struct ClaimingAnimatee {
  Animatee animatee; // first: the record handed out
  IUnidispClaimable *claimable;
};
} // namespace

static intptr_t forwardMessage(Animatee *animatee, int message, intptr_t a, intptr_t b) {
  IUnidispClaimable *claimable = ((ClaimingAnimatee *)animatee)->claimable;
  Animatee *target = (Animatee *)IUnidispClaimable_claimInterface(claimable, iidUnidispAnimatee);
  intptr_t result = target->message(target, message, a, b);
  IUnidispClaimable_release(claimable);
  return result;
}

static void freeAnimatee(Animatee *animatee) { Pal_Mem_free(animatee); }

int IUnidispAnimatee_claimingIndirectInit(Animatee **out, IUnidispClaimable *claimable) {
  *out = nullptr;
  ClaimingAnimatee *c = (ClaimingAnimatee *)Pal_Mem_calloc(1, sizeof(ClaimingAnimatee));
  if (!c)
    return 1;
  c->animatee.message = forwardMessage;
  c->animatee.destroy = freeAnimatee;
  c->claimable = claimable;
  *out = &c->animatee;
  return 0;
}
