// Path objects of layout, in their least form: destroying a path static
// object with its path, attributes and fill. Building paths in layout comes
// with the path and image layout code.
#pragma once

#include "libraries/layout/static_object.h"

// Frees a LayoutObject_Path object and what it owns; null allowed.
void Layout_PathObject_destroy(Edr_Layout_StaticObject *object);
