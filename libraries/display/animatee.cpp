// Animatees and the claiming forwarder of display clients.
#include "libraries/display/animatee.h"

#include "libraries/display/client.h"
#include "libraries/platform/memory/pal_mem.h"

void Animatee_initialise(Animatee *animatee, Kelda_Context *engine, Animatee_MessageFn message,
                         Animatee_DestroyFn destroy) {
  animatee->engine = engine;
  animatee->refCount = 1;
  animatee->message = message;
  animatee->destroy = destroy;
}

void Animatee_claimReference(Animatee *animatee) {
  if (animatee != nullptr) animatee->refCount++;
}

void Animatee_destroy(Animatee *animatee) {
  if (animatee == nullptr) return;
  // A record at count 1 drops to 0 and is destroyed. The claiming forwarder starts at 0, so
  // without a prior claim this would take it to -1 and free nothing.
  if (--animatee->refCount == 0 && animatee->destroy != nullptr) animatee->destroy(animatee);
}

int Animatee_sendMessage(Animatee *animatee, uint32_t message, intptr_t value, int32_t size) {
  return animatee->message(animatee, message, value, size);
}

Kelda_Context *Animatee_getKeldaContext(Animatee *animatee) {
  return animatee != nullptr ? animatee->engine : nullptr;
}

namespace {
struct ClaimingAnimatee {
  Animatee animatee; // first: the record handed out
  // Stored without a claim and not released by freeAnimatee, so the claimable must outlive this
  // record.
  IUnidispClaimable *claimable;
};
} // namespace

// Looks the target up again for each message, so a changed target is picked up at once; with none,
// the answer is 0, not handled.
static int forwardMessage(Animatee *animatee, uint32_t message, intptr_t value, int32_t size) {
  IUnidispClaimable *claimable = ((ClaimingAnimatee *)animatee)->claimable;
  Animatee *target = (Animatee *)IUnidispClaimable_claimInterface(claimable, iidUnidispAnimatee);
  int result = target != nullptr ? target->message(target, message, value, size) : 0;
  // Comes after the target has answered, because its pointer was obtained under the claim.
  IUnidispClaimable_release(claimable);
  return result;
}

static void freeAnimatee(Animatee *animatee) { Pal_Mem_free(animatee); }

int IUnidispAnimatee_claimingIndirectInit(Animatee **out, IUnidispClaimable *claimable) {
  *out = nullptr;
  // Zeroed memory leaves engine null, so Animatee_getKeldaContext answers null for a forwarder.
  ClaimingAnimatee *c = (ClaimingAnimatee *)Pal_Mem_calloc(1, sizeof(ClaimingAnimatee));
  if (!c)
    return 1;
  c->animatee.message = forwardMessage;
  c->animatee.destroy = freeAnimatee;
  c->claimable = claimable;
  *out = &c->animatee;
  return 0;
}
