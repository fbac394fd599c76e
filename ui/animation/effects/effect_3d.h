// The 3D effect display client: shows one child client as a flat plane
// transformed in 3D and seen in perspective, optionally with a mirrored
// reflection below it. The animation effects layer makes it for a caching
// value with bit 0 set and sends it the transform (84), the perspective
// distance (25), the reflection (26) and the pivot (27).
//
// To its manager it reports the projected extent of the plane; to the child
// it acts as the manager, keeping the child's untransformed origin and
// extent. In software the child is rendered into an offscreen buffer kept
// in the image cache (re-rendered only over what changed) and drawn as a
// textured quad through the FX 3D core. On a GPU screen the child's own GPU
// models are redrawn through the plane every frame (a child without them
// shows nothing there); the reflection is drawn in software only.
#pragma once

#include <stdint.h>

#include "libraries/display/animatee.h"
#include "libraries/display/client.h"
#include "libraries/gpu/gpu_camera.h"
#include "libraries/gpu/gpu_maths.h"
#include "libraries/images/image_cache.h"

struct FXBuffer;
struct FXCore;
struct FXCore3D_Object;
struct Wasp_Bitmap;
struct Wasp_Screen;

enum {
  Effect3D_Perspective = 25,
  Effect3D_Reflection = 26,
  Effect3D_Alignment = 27,
  Effect3D_Transform = 84
};

struct UnidispEffect3D {
  UnidispClient base;
  IUnidispRefMan refMan;
  IUnidispDisplayable displayable;
  IUnidispManClient manClient;
  Animatee animatee;
  Kelda_Context *ctx;
  UnidispClient *owner;
  UnidispClient *child;
  Point origin;
  BoundingBox extent; // untransformed; empty when x0 >= x1 or y0 >= y1
  // Buffers, quad and entry are touched only under CacheMan_lock.
  Wasp_Bitmap *colour;
  Wasp_Bitmap *alpha;
  Wasp_Screen *screen;
  ImageCache_Entry entry;
  BoundingBox dirty; // buffer coordinates; empty when clean
  int initialised;
  FXCore *core;
  FXBuffer *fxBuffer;
  Camera *camera;
  FXCore3D_Object *quad;
  Matrix transform;
  Matrix combined; // transform x perspective
  int32_t distance; // 16.16
  uint8_t reflection;
  int reflectionDirty;
  int32_t alignment;
};

// 0, or 1 when memory is exhausted (nothing left allocated).
int UnidispEffect3D_create(Kelda_Context *ctx, UnidispClient *owner, UnidispClient *child,
                           UnidispClient *manager, UnidispClient **client);
// The plane matrix: the pivot's translation x combined x (pivot type 0) the
// translation back.
void UnidispEffect3D_planeMatrix(const UnidispEffect3D *e, Matrix *out);
// The extent the plane covers on screen, grown by one pixel; the unbounded
// box when a corner lies at or behind the eye; zeros for an empty extent.
BoundingBox UnidispEffect3D_transformedExtent(const UnidispEffect3D *e);
