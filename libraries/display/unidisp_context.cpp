// The display manager is not built yet: stereo is always off.
#include "libraries/display/unidisp_context.h"

int UnidispContext_getStereoMode(Kelda_Context *) { return 0; }
