// Dashed outlines of Office drawing shapes: the on/off length list of a
// line dashing style and width, and a path cut into those dashes.
#pragma once

#include <stdint.h>

struct Wasp_Path;

enum { Escher_Cap_Round = 0, Escher_Cap_Square = 1, Escher_Cap_Flat = 2 };

// Up to six lengths (document units), on and off alternating, ended by -1;
// the caller frees it. Null when out of memory.
int32_t *Escher_makeDashPattern(int style, int cap, int32_t width);
// A new 16.16 path holding the dashes of path; the caller owns it. A width
// below one unit gives the undashed copy of path.
int Escher_dashPath(void *context, const struct Wasp_Path *path, int style, int cap, int32_t width,
                    struct Wasp_Path **dashed);
