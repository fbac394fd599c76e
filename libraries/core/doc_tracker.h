// The document tracker: the documents being loaded for each view and their
// progress.
//
// This build holds the tracker's start and stop only; with no tracker every
// load is untracked.
#pragma once

#include "libraries/platform/alien_types.h"

// 0; the tracker slot stays empty.
int DocTracker_initialise(Kelda_Context *ctx);
void DocTracker_finalise(Kelda_Context *ctx);
