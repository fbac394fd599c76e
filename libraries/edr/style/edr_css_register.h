// Starting and stopping the CSS module: its shorthand data and the parser's
// function table, registered with the document model's DOM style layer
// (libraries/edr/style/edr_dom_style.h).
#pragma once

#include "libraries/platform/alien_types.h"

// Starts the CSS module once: registers its functions with the DOM style
// layer. 0, or 1 when memory is short (nothing registered then).
int Css_initialise(Kelda_Context *context);
// Deregisters and frees what Css_initialise made; safe to call twice.
void Css_finalise(Kelda_Context *context);
