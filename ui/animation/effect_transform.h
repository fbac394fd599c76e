// The transform display client: inserted around a control's display client
// by its effects layer while the control's transform differs from the
// identity, it draws the control's content through a two-dimensional affine
// transform from a cached copy (a bitmap in the image cache on bitmap
// screens, a texture on GPU screens), tells the manager the transformed
// extent and maps hit tests back through the inverse transform.
//
// The transform works in a y-up frame whose origin is the bottom-left corner
// of the content as shown: a point (x, y) maps to (tx + a x + c y, ty + b x
// + d y), a-d in 16.16, tx and ty in whole pixels (property 62).
#pragma once

#include <stdint.h>

#include "libraries/display/animatee.h"
#include "libraries/display/client.h"
#include "libraries/gpu/gpu.h"
#include "libraries/images/image_cache.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/transform.h"

struct ComplexFill_CacheHandle;

enum : uint32_t { EffectTransform_Matrix = 62 };

// Property 62 as the transform client takes it: whole-pixel translation.
struct EffectTransform_Matrix62 {
  int32_t a, b, c, d; // 16.16
  int32_t tx, ty;     // whole pixels
};

struct UnidispEffectTransform {
  UnidispClient base;
  IUnidispRefMan refMan;
  IUnidispDisplayable displayable;
  Animatee animatee;
  IUnidispManClient manClient;
  Kelda_Context *ctx;
  UnidispClient *layered; // the control's client as its manager sees it
  UnidispClient *content; // the control's own client record
  Point childOrigin;
  BoundingBox childExtent; // untransformed
  int active;              // set by the first non-identity transform, for good
  Pal_Thread_Mutex mutex;
  int32_t cacheWidth, cacheHeight;
  Point cacheOffset;
  ImageCache_Entry entry; // the cached bitmap's place in the image cache
  Wasp_Bitmap *bitmap;
  Wasp_Bitmap *mask;
  Gpu_Model model;
  Gpu_Texture *texture;
  Gpu_VertexBuffer *vertexBuffer;
  Point textureOffset;
  EffectTransform_Matrix62 transform;
  ComplexFill_CacheHandle *fillHandles[2]; // colour, alpha
  int directGpuModels;
  int smooth; // bilinear sampling (the default); 0 for nearest
};

// 0, 1 when memory runs out or the mutex's error; *client null on failure.
// Answers "unidisp.ref-man", "unidisp.displayable", "unidisp.animatee" and
// "unidisp.man-client".
int UnidispEffectTransform_create(Kelda_Context *ctx, UnidispClient *layered, UnidispClient *content,
                                  int directGpuModels, UnidispClient *manager, UnidispClient **client);
// The extent the manager is given for a child at origin with the
// untransformed extent: the bounding box of the transformed corners grown by
// one pixel; (0, 0, 0, 0) for an empty extent.
BoundingBox UnidispEffectTransform_transformedExtent(const EffectTransform_Matrix62 *t, const Point *origin,
                                                     const BoundingBox *extent);
