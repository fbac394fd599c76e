/*
 * Answers 0 to both animation calls without reading the control argument.
 */
#include "ui/controls/control_animation.h"

int UIControl_Control_Animation_getAnimatee(void *, Animatee **out) {
  if (out != nullptr) *out = nullptr;
  return 0;
}

int UIControl_Control_Animation_resetAnimatee(void *) { return 0; }
