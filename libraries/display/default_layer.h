// The default command target: installed in place into a scalable client
// (one answering "unidisp.scaling"), it makes the client a pannable,
// zoomable view inside its manager: pan limits, a zoom origin that stays
// put on screen while the scale changes, fit modes (fit width, fit page,
// stretch …), centring on a box and a logarithmic zoom in 1/128-octave
// steps. The client keeps its identity: the layer takes over its base
// record and forwards every other interface to the client's former self.
// It moves the client through the client's own extent interface.
#pragma once

#include <stdint.h>

#include "libraries/display/client.h"

struct UnidispCommandTargetDefault {
  void *data;
  UnidispClient *client;
  int fitMode;
  int fitConfig;
  BoundingBox limits;
  Point zoomOrigin;
  int64_t offsetX, offsetY; // 16.16 from the content's exact edges to the zoom origin
  int64_t refWidth, refHeight; // 16.16 required size when the zoom origin was set
  int32_t subX, subY;          // 16.16 fractions of the content's exact position
  int automatic;
  int32_t scaleX, scaleY;
  int32_t minScale; // exact scale of the linear minimum
  int linear, linearMin, linearMax;
  IUnidispChangeable changeable;
  IUnidispPanzoom panzoom;
  IUnidispAccurateExtent accurateExtent;
  IUnidispFitTo fitTo;
  IUnidispScaling *scaling;
  UnidispClient content; // the client's former self word, queryInterface and destroy
};

enum {
  UnidispFit_None = 0,
  UnidispFit_Width = 1,
  UnidispFit_Height = 2,
  UnidispFit_Configured = 3,
  UnidispFit_Page = 4,
  UnidispFit_Stretch = 5,
  UnidispFit_NoScaling = 6,
  UnidispFit_Fill = 7,
  UnidispFit_PageInPlace = 8,
  UnidispFit_PageExtentKept = 9
};

// 0, 1 when memory runs out, 8 when the client is not scalable.
int UnidispCommandTargetDefault_initialise(UnidispClient *client, void *data);

// v in 1/128-octave steps to a 16.16 scale 2^(v/128).
int32_t UnidispCommandTarget_linearToExp(int v);
// The largest v whose scale does not exceed s; s must be positive.
int UnidispCommandTarget_expToLinear(int32_t s);
