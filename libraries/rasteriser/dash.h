// The dasher: cuts a path into dashes through a dash pattern, writing a new
// path of moves and lines only (one open piece per dash), its points mapped
// through a transform.
//
// A pattern is an array of signed 32-bit lengths in stroke units that ends
// with a negative entry,
// alternately drawn and skipped, starting drawn; a negative entry ends it and
// the walk goes on from the first entry. A first entry of 0 or less draws
// nothing. Every subpath restarts the pattern; a gap keeps its position; a
// dash running into a closed subpath's start continues over its first dash.
// When the pattern makes no progress (one period times the scale under one
// unit) or a path would give more than Wasp_Dash_MaxDashes dashes, the rest
// of the path is drawn solid.
#pragma once

#include <stdint.h>

#include "libraries/rasteriser/wasp_error.h"
#include "libraries/rasteriser/transform.h"

struct Wasp_Path;

enum { Wasp_Dash_MaxDashes = 1 << 16 };

// Appends the dashes of path to out. dashScale (16.16) maps pattern lengths
// into the transformed space. 0, Error_Wasp_BadTag, or Error_OutOfMemory
// (out then holds the dashes written so far).
int Wasp_Path_dash(void *context, const Wasp_Path *path, Wasp_Path *out,
                   const Wasp_Transform *transform, const int32_t *pattern, int32_t dashScale);
