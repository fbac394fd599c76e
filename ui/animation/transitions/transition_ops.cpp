// The built-in transition modules and their registration.
#include "libraries/platform/kelda_context.h"
#include "ui/animation/flux.h"
#include "ui/animation/transitions/transition_common.h"

// Returns the address of a constant table that lives as long as the program, so the caller has
// nothing to free. Each index is paired with its table here and again in the register functions
// below; a new module needs both, or lookup and registration will disagree.
const FluxModule *FluxTransition_ops(int index) {
  switch (index) {
    case FluxModule_Dissolve: return &FluxTransition_dissolveOps;
    case FluxModule_Wipe: return &FluxTransition_wipeOps;
    case FluxModule_Flip: return &FluxTransition_flipOps;
    case FluxModule_Slide: return &FluxTransition_slideOps;
    case FluxModule_PageTurn: return &FluxTransition_pageTurnOps;
    case FluxModule_PageTurnHQ: return &FluxTransition_pageTurnHQOps;
    case FluxModule_Fly: return &FluxTransition_flyOps;
    default: return nullptr;
  }
}

// The module's table is passed by address under the same index that FluxTransition_ops answers to,
// and the registry's result goes back to the caller unchanged.
int Flux_Dissolve_register(Kelda_Context *ctx) {
  return Flux_registerModule(ctx, FluxModule_Dissolve, &FluxTransition_dissolveOps);
}
int Flux_Wipe_register(Kelda_Context *ctx) {
  return Flux_registerModule(ctx, FluxModule_Wipe, &FluxTransition_wipeOps);
}
int Flux_Flip_register(Kelda_Context *ctx) {
  return Flux_registerModule(ctx, FluxModule_Flip, &FluxTransition_flipOps);
}
int Flux_Slide_register(Kelda_Context *ctx) {
  return Flux_registerModule(ctx, FluxModule_Slide, &FluxTransition_slideOps);
}
int Flux_PageTurn_register(Kelda_Context *ctx) {
  return Flux_registerModule(ctx, FluxModule_PageTurn, &FluxTransition_pageTurnOps);
}
int Flux_PageTurnHQ_register(Kelda_Context *ctx) {
  return Flux_registerModule(ctx, FluxModule_PageTurnHQ, &FluxTransition_pageTurnHQOps);
}
int Flux_Fly_register(Kelda_Context *ctx) {
  return Flux_registerModule(ctx, FluxModule_Fly, &FluxTransition_flyOps);
}
