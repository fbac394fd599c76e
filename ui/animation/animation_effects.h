// The animation effects layer: every animatable control puts it around its
// display client. It takes over the client's base record in place (saving
// the client's own three words as the inner client), so the client keeps
// its place in its manager and gains an opacity, an animatee that accepts
// the numbered animation properties, and a manager role towards its own
// content. When the properties call for it, exactly one effect client is
// inserted between the content and the manager (a transform, a render
// cache, a 3D flip, a Flux transition, a page turn or a warp); neutral
// values remove it again, so a control at rest costs nothing.
#pragma once

#include <stdint.h>

#include "libraries/display/animatee.h"
#include "libraries/display/client.h"
#include "libraries/gpu/gpu_maths.h"
#include "ui/animation/effect_transform.h"
#include "ui/animation/flux_settings.h"

enum UnidispAnimation_Kind {
  UnidispAnimation_None = 0,
  UnidispAnimation_Cache = 1,
  UnidispAnimation_3D = 3,
  UnidispAnimation_Flux = 4,
  UnidispAnimation_Pageturn = 5,
  UnidispAnimation_Transform = 6,
  UnidispAnimation_Warp = 7
};

// Property numbers the layer handles itself.
enum : uint32_t {
  UnidispAnimation_Alpha = 9,
  UnidispAnimation_OriginX = 10, // 10-17: origin offset x, y, scale, scale x, scale y,
  UnidispAnimation_TranslateY = 17, // rotation (16.16 degrees), translation x, y
  UnidispAnimation_PageturnFirst = 18,
  UnidispAnimation_PageturnLast = 24,
  UnidispAnimation_Perspective = 25,
  UnidispAnimation_Mode3D = 26,
  UnidispAnimation_Alignment3D = 27,
  UnidispAnimation_StepKind = 28,  // 28-37
  UnidispAnimation_StepValue = 38, // 38-47
  UnidispAnimation_WarpMesh = 61,
  UnidispAnimation_Matrix = 62,
  UnidispAnimation_Caching = 83,
  UnidispAnimation_Matrix3D = 84,
  UnidispAnimation_Commit = 86
};

// Property 62 as the layer takes it: a-d and the translation all in 16.16.
struct UnidispAnimation_Matrix62 {
  int32_t a, b, c, d, tx, ty;
};

// The 3D steps, made on the first 3D property.
struct UnidispAnimation_Steps {
  FlipOp op;             // ten steps; op.output is the layer's 3D matrix
  int32_t alignment;     // property 27
  uint8_t mode;          // property 26
  int32_t perspective;   // property 25
  int send25, send26, send27;
};

// The effect clients the layer makes; a test may give an engine recording
// ones.
struct UnidispAnimation_EffectMakers {
  int (*transform)(Kelda_Context *ctx, UnidispClient *layered, UnidispClient *content, int directGpuModels,
                   UnidispClient *manager, UnidispClient **client);
  int (*cache)(Kelda_Context *ctx, UnidispClient *layered, UnidispClient *content, UnidispClient *manager,
               int mode, UnidispClient **client);
  int (*threeD)(Kelda_Context *ctx, UnidispClient *layered, UnidispClient *content, UnidispClient *manager,
                UnidispClient **client);
  int (*flux)(Kelda_Context *ctx, UnidispClient *layered, UnidispClient *content, UnidispClient *manager,
              UnidispClient **client);
  int (*pageturn)(Kelda_Context *ctx, UnidispClient *layered, UnidispClient *content, UnidispClient *manager,
                  UnidispClient **client);
  int (*warp)(Kelda_Context *ctx, UnidispClient *layered, UnidispClient *content, UnidispClient *manager,
              UnidispClient **client);
};
// Test seam: the layers on ctx's engine make their effects through makers
// (null: the layer's own again); other engines are untouched. 0, or
// Error_OutOfMemory.
int UnidispAnimation_Test_setEffects(Kelda_Context *ctx, const UnidispAnimation_EffectMakers *makers);

struct UnidispAnimation {
  Kelda_Context *ctx;
  UnidispClient *wrapped; // the control's client record, as the manager holds it
  IUnidispClaimable claimable;
  IUnidispDisplayable displayable;
  IUnidispGpu gpu;
  Animatee animatee;
  IUnidispAlpha alpha;
  UnidispClient ownClient; // the content's manager from now on
  IUnidispManClient manClient;
  UnidispClient *realManager;
  IUnidispChangeMan changeMan;
  UnidispClient inner; // the wrapped client's own words
  int kind;
  UnidispClient *effect;
  uint8_t alphaValue;
  uint8_t cachingMode;
  uint8_t appliedCachingMode;
  EffectFluxSettings flux;
  int32_t transformParams[8]; // properties 10-17
  UnidispAnimation_Matrix62 matrix;
  EffectTransform_Matrix62 combined;
  int identity;
  UnidispAnimation_Steps *steps;
  Matrix matrix3D;
  int32_t pageturn[7]; // properties 18-24
};

// Takes the client over (the engine reaches it through
// UnidispAnimation_prepareForAnimation). 0, or 1 when memory runs out (the
// client unchanged); a client without a manager role is left as it is.
int UnidispAnimation_wrap(Kelda_Context *ctx, UnidispClient *client);
// Fills the engine's hook to the layer and starts the transition registry;
// finalise undoes both.
int UnidispAnimation_initialise(Kelda_Context *ctx);
void UnidispAnimation_finalise(Kelda_Context *ctx);

// The render cache, the 3D plane and the warp (ui/animation/effects/).
int UnidispEffectCache_create(Kelda_Context *ctx, UnidispClient *layered, UnidispClient *content,
                              UnidispClient *manager, int mode, UnidispClient **client);
int UnidispEffect3D_create(Kelda_Context *ctx, UnidispClient *layered, UnidispClient *content,
                           UnidispClient *manager, UnidispClient **client);
int UnidispEffectWarp_create(Kelda_Context *ctx, UnidispClient *layered, UnidispClient *content,
                             UnidispClient *manager, UnidispClient **client);
