/*
 * Looks up a container's decorations through one replaceable source function and answers null
 * while none is set; unlocking does nothing.
 */
#include "libraries/docview/decorations.h"

namespace {
Edr_Layout_DecorationSourceFn source = nullptr;
} // namespace

Edr_Layout_StaticObject *Edr_Layout_lockDecorations(Layout_Container *container) {
  return source != nullptr ? source(container) : nullptr;
}

void Edr_Layout_unlockDecorations(Layout_Container *) {}

void Edr_Layout_Test_setDecorationSource(Edr_Layout_DecorationSourceFn fn) { source = fn; }
