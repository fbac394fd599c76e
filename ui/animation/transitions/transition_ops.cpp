#include "ui/animation/transitions/transition_common.h"


const FluxTransitionOps *FluxTransition_ops(int id) {
  switch (id) {
    case FluxModule_Dissolve: return &FluxTransition_dissolveOps;
    case FluxModule_Slide: return &FluxTransition_slideOps;
    case FluxModule_Wipe: return &FluxTransition_wipeOps;
    case FluxModule_Flip: return &FluxTransition_flipOps;
    case FluxModule_Fly: return &FluxTransition_flyOps;
    default: return nullptr;
  }
}
