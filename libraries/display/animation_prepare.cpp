#include "libraries/display/animation_prepare.h"

int UnidispAnimation_prepareForAnimation(struct Kelda_Context *, struct UnidispClient *) { return 0; }
