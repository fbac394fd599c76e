// The decorations of a layout container: the highlights drawn over a page
// (the focus outline, selection and search highlights), kept per leaf
// container beside the laid-out content as a chain of path objects and
// drawn after it. The document view makes and changes them
// (libraries/docview/visual_update.h); layout destroys them with their
// container, and the container drawing draws them. They are read and changed
// only between Edr_Layout_lockDecorations and Edr_Layout_unlockDecorations.
// Fill and outline of one highlight share one path, owned by the outline (or
// by the fill when there is no outline).
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/rasteriser/box.h"

struct Layout_Container;
typedef struct Edr_Layout_StaticObject Edr_Layout_StaticObject;

enum { Edr_Layout_Unset = (int32_t)0x80000000 };

typedef struct Edr_Layout_Decorations {
  Edr_Layout_StaticObject *objects;
  Point limits[2][2]; // [set][first, second point]
  BoundingBox bounds;
  Point attach;
} Edr_Layout_Decorations;

// Flag bits of a decoration object (flag byte 1).
enum { Edr_Decoration_OwnsPath = 0x01, Edr_Decoration_Focus = 0x04 };

// The first decoration object (null when none), with the container's lock
// taken when its lock functions are set.
Edr_Layout_StaticObject *Edr_Layout_lockDecorations(struct Layout_Container *container);
void Edr_Layout_unlockDecorations(struct Layout_Container *container);
// Destroys a record and its objects (null allowed); layout calls it when it
// destroys a container.
void Edr_Layout_destroyDecorations(void *decorations);
// Destroys a chain of decoration objects: the objects sharing a path first,
// then the ones owning it. Null allowed.
void Edr_Layout_destroyDecorationChain(Edr_Layout_StaticObject *chain);
