// A page container's decorations (highlights and similar overlays the
// document view keeps), in their least form: no container has any yet. The
// renderer locks them around each walk of a container's decorations.
#pragma once

struct Layout_Container;
typedef struct Edr_Layout_StaticObject Edr_Layout_StaticObject;

// Locks the container's decorations and returns their first object (null
// when none). Every call is matched by Edr_Layout_unlockDecorations.
Edr_Layout_StaticObject *Edr_Layout_lockDecorations(struct Layout_Container *container);
void Edr_Layout_unlockDecorations(struct Layout_Container *container);

// Test seam: where lock finds a container's decorations (null: none). Only
// tests call this.
typedef Edr_Layout_StaticObject *(*Edr_Layout_DecorationSourceFn)(struct Layout_Container *c);
void Edr_Layout_Test_setDecorationSource(Edr_Layout_DecorationSourceFn source);
