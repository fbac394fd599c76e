// A control's animation entry points: its animatee, which the animation
// element facet hands to animations, and the reset of that animatee's
// state. In this build controls have no animatee yet: the calls answer 0
// and hand out nothing.
#pragma once

struct Animatee;

// The control's animatee with a reference for the caller, or null. 0 or an
// error code; *out is cleared first.
int UIControl_Control_Animation_getAnimatee(void *control, struct Animatee **out);
// Resets the animatee's state from the control's current values. 0.
int UIControl_Control_Animation_resetAnimatee(void *control);
