// The font engine's per-engine state, reached from the engine context
// (Kelda_Context::fonts): the character-map driver registry, the
// stroke-font driver and the shaper registry.
#pragma once

struct Font_Cmap_Registry;
struct Font_Stroke_Driver;
struct Shaper_Registry;

struct Font_Context {
  struct Font_Cmap_Registry *cmap;
  struct Font_Stroke_Driver *stroke; // null until the CJK fonts are registered
  struct Shaper_Registry *shapers;
};
