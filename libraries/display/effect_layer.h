// The bitmap-effect layer: installed in place into a client, it gives the
// client a drop shadow or a reflection, a list of fill effects and an
// opacity, by rendering the client off screen and drawing the processed
// picture. It stands between the client and its manager, so the area the
// client registers is widened by the effect (the shadow's margins, the
// reflection below). The processed picture is kept in the image cache,
// where memory pressure may evict it; the next render rebuilds it. On GPU
// screens the picture becomes one texture.
#pragma once

#include <stdint.h>

#include "libraries/display/client.h"
#include "libraries/gpu/gpu.h"
#include "libraries/images/image_cache.h"
#include "libraries/pixelcores/convolve.h"

struct EffectList;

// The processed picture: colour and alpha of the whole effect extent, kept
// in the image cache (the entry first, so the cache hands it back).
struct UnidispBitmapEffectResult {
  ImageCache_Entry entry;
  struct UnidispLayerBitmapEffect *layer; // cleared when the layer lets go of a picture still drawn
  Wasp_Bitmap *colour;
  Wasp_Bitmap *alpha;
  int32_t width, height, rotation;
  uint32_t stereo;
};


enum {
  UnidispBitmapEffect_Shadow = 1,
  UnidispBitmapEffect_Reflection = 2,
  UnidispBitmapEffect_Fill = 4
};

struct UnidispLayerBitmapEffect {
  UnidispClient *client;
  IUnidispRefMan refMan; // the outer manager
  IUnidispChangeMan changeMan;
  IUnidispDisplayable displayable;
  IUnidispAlpha alpha;
  UnidispClient managerProxy; // the wrapped client's manager from now on
  IUnidispManClient manClient;
  UnidispClient content; // the client's former self word, queryInterface and destroy
  IUnidispBitmapEffect effects;
  Kelda_Context *engine;
  Point ownOrigin; // as the client gave them, not widened
  BoundingBox ownArea;
  UnidispBitmapEffectResult *result; // the processed picture, or null
  uint8_t opacity;
  uint32_t kinds;
  Shadow shadow;
  Reflection reflection;
  EffectList *fillEffects;
  Gpu_Model model;
  int modelValid;
  int modelWidth, modelHeight;
};

// 0, or 1 when memory runs out (the client then unchanged). The client's
// own opacity moves to the layer.
int UnidispLayerBitmapEffect_initialise(Kelda_Context *engine, UnidispClient *client);
