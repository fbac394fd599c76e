// Result codes of the rasteriser's screens that lie outside its error block.
//
// The block codes (Error_Wasp_*) are in the engine's error list; the two
// below are the host-screen codes the device screen returns.
#pragma once

#include "libraries/platform/error.h"

enum {
  Error_Wasp_UnsupportedScreenFormat = 32, // the host's pixel format has no drawing format
  Error_Wasp_UnsupportedControl = 58       // a screen control code nobody handles
};

// Stand-in until the rasteriser's block reaches the engine's error list.
#ifndef ERROR_WASP_BLOCK_LISTED
enum {
  Error_Wasp_UnsupportedFormat = 0x108,
  Error_Wasp_NoPlotter = 0x109,
  Error_Wasp_BlockTooSmall = 0x111
};
#endif
