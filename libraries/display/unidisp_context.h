// The display context as the rasteriser's device screen sees it: the stereo
// mode the display was set to. The display manager owns the context.
#pragma once

struct Kelda_Context;

// The display's stereo mode as a rasteriser stereo value: 0 when stereo is
// off, otherwise twice the configured mode.
int UnidispContext_getStereoMode(Kelda_Context *ctx);
