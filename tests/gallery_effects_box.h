// The box of the UI gallery's effects screens ("effects", "effects3d"): a
// display client that paints the screens' box pattern at its origin (or,
// as the background, grey over everything), through the GPU layer when
// the frame goes through it and into the screen's pixels otherwise. The
// screens put the animation effects layers over such boxes.
#pragma once

#include "libraries/display/client.h"

struct GalleryEffectsBox {
  UnidispClient base;
  IUnidispRefMan refMan;
  IUnidispChangeMan changeMan;
  IUnidispDisplayable displayable;
  IUnidispShowing showing;
  IUnidispExtent extent;
  Point origin;
  BoundingBox area;
  bool background;
  int renders; // how many times the box has painted itself
};

// Clears b and makes it a client whose interfaces serve the box; a
// background box paints the grey.
void GalleryEffectsBox_initialise(GalleryEffectsBox *b, bool background);
