// The effect cache display client: stands between a manager and one child
// client and keeps a rendered image of the child, so that a costly subtree
// is drawn once and then only copied while it moves or fades. In software
// the image is a run-length image with alpha registered in the engine's
// evictable image cache; on a GPU screen it is a texture. The animation
// effects layer makes it for a nonzero caching value (property 83) with bit
// 0 clear and forwards that property to it.
#pragma once

#include <stdint.h>

#include "libraries/display/animatee.h"
#include "libraries/display/client.h"
#include "libraries/gpu/gpu.h"
#include "libraries/images/image_cache.h"

struct Wasp_Squim;

// Caching flags (the value of property 83).
enum : uint32_t {
  EffectCache_Cache = 2,   // make an image when none exists
  EffectCache_Hold = 4,    // child updates keep the image, remembered as pending
  EffectCache_Refresh = 8, // repaint now when no image exists; never stored
  EffectCache_Pending = 0x10
};

struct UnidispEffectCache {
  UnidispClient base;
  IUnidispRefMan refMan;
  IUnidispDisplayable displayable;
  Animatee animatee;
  IUnidispManClient manClient;
  IUnidispGpu gpu;
  Kelda_Context *ctx;
  UnidispClient *owner;
  UnidispClient *child;
  int32_t cachedWidth, cachedHeight;
  int32_t cachedOriginX, cachedOriginY;
  uint32_t cachedStereo;
  int32_t cachedRotation;
  Wasp_Squim *image;
  Wasp_Squim *secondImage;
  Gpu_Model model;
  int modelValid;
  ImageCache_Entry entry; // image fields and entry touched only under CacheMan_lock
  uint32_t flags;
};

// 0, or 1 when memory is exhausted (*client null). Refresh in flags asks
// the manager to repaint the owner at once.
int UnidispEffectCache_create(Kelda_Context *ctx, UnidispClient *owner, UnidispClient *child,
                              UnidispClient *manager, int flags, UnidispClient **client);
