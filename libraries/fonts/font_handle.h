// Font handles and the open-font set (inside the fonts library; others use
// font.h).
#pragma once

#include <stdint.h>

#include "libraries/fonts/font_context.h"
#include "libraries/rasteriser/transform.h"

struct Font_Object;

// One opened font object, shared by every handle that draws with it.
struct Font_OpenFont {
  int refs;
  struct Font_Object *object;
  struct Font_Figure *figure; // drawing state, set up for each run
  struct Font_Lines *lines;   // decoration lines, set up for each run
};

struct Font_Handle {
  Font_Context *context;
  Wasp_Transform transform;
  Font_OpenFont *fonts[Font_MaxHandleFonts];
  int count;
  int primaryCount;
  Font_OpenFont *altered; // the open record of an altered font among the requested ones, or null
  int refs;
  uint32_t symbolFlags; // 1 Zapf Dingbats, 2 Symbol, 4 Wingdings
};
