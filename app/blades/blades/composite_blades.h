// The cell number format blade. This is its plain form: a blade of one row
// with no controls in it, which the viewer opens, shows and frees as it
// will the full one. The text format blades are in text_format_blades.h.
#pragma once

#include "app/blades/blades/blade.h"

struct UE2Application;
struct UE2Control;
struct UE2Error;

typedef struct CellFormatBlade {
  Blade base;
} CellFormatBlade;

// Needs an application ("<name>_create invalid params" without one);
// *out is cleared first.
struct UE2Error *CellFormatBlade_create(struct UE2Application *application, struct UE2Control *window,
                                        Blade_DismissCallback dismissCallback, void *ownerData,
                                        CellFormatBlade **out);
// Null is ignored.
void CellFormatBlade_destroy(CellFormatBlade *blade);
