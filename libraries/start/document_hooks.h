// The hooks of the document model, layout and the document view into the
// editing, drawing, chart, sheet and export code above them (edr_hooks.h,
// layout_hooks.h): the start list puts both tables in the engine context
// as it starts the document model and takes them out as it stops it.
#pragma once

#include "libraries/platform/alien_types.h"

void DocumentHooks_install(Kelda_Context *ctx);
void DocumentHooks_remove(Kelda_Context *ctx);
