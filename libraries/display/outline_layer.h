// The outline overlay: installed in place into a client, it draws a
// one-pixel frame in a chosen colour along the edge of the client's area,
// over the client's own drawing. It is switched on and off and recoloured
// through "unidisp.overlay.outline"; every other interface stays the
// client's own.
#pragma once

#include <stdint.h>

#include "libraries/display/client.h"
#include "libraries/gpu/gpu.h"

struct DispKit_Brush;

struct UnidispOverlayOutline {
  uint32_t outline; // bits 0-23 the colour (red low), 24-31 0xff when enabled
  DispKit_Brush *brush;
  UnidispClient content; // the client's former self word, queryInterface and destroy
  IUnidispDisplayable displayable;
  IUnidispGpu gpu;
  IUnidispOverlayOutline record;
  UnidispClient *client;
  Gpu_Model model; // the frame on GPU screens: a strip of ten vertices
  int modelWidth, modelHeight;
};

// 0, 1 when memory runs out (the client then unchanged).
int UnidispOverlayOutline_initialise(Kelda_Context *engine, UnidispClient *client);
