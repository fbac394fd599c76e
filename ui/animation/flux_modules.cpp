// The built-in transition modules. None is built in yet: every entry of the
// registry stays empty, so a transition cannot be created and a control
// keeps showing its plain content.
#include "ui/animation/flux.h"

int Flux_registerAllModules(struct Kelda_Context *) { return 0; }
