// The built-in transition modules, registered in a fixed order at engine
// start-up (after Flux_initialise).
#include "libraries/platform/kelda_context.h"
#include "ui/animation/animation_slot.h"
#include "ui/animation/flux.h"
#include "ui/animation/transitions/transition_common.h"

// Registers the transition modules one after another, stopping at the first non-zero code and
// handing it back; modules registered before that stay registered. Needs a context whose animation
// slot already holds the flux state, otherwise nothing is registered.
int Flux_registerAllModules(struct Kelda_Context *ctx) {
  if (ctx == nullptr) return 16;
  if (Animation_slot(ctx)->flux == nullptr) return 8;
  int (*const order[])(Kelda_Context *) = {Flux_Dissolve_register, Flux_Flip_register,
                                           Flux_PageTurn_register, Flux_Slide_register,
                                           Flux_Wipe_register,     Flux_PageTurnHQ_register,
                                           Flux_Fly_register};
  for (auto reg : order) {
    int rc = reg(ctx);
    if (rc != 0) return rc;
  }
  return 0;
}
