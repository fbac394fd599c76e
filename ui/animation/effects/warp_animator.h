// The warp animator: interpolates a warp mesh from a start mesh to an end
// mesh of the same grid through a profile and sends it to an animatee as
// property 61 on every frame. When the end mesh is the regular one, the
// last frame sends property 61 without a value, which removes the
// deformation.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ui/animation/animator.h"

struct Animation_WarpSettings {
  int32_t profile;      // an AnimationProfile code
  const int32_t *start; // meshes as the warp effect client takes them
  const int32_t *end;
};

struct Animation_Warp {
  Animator animator;
  Animatee *animatee; // one reference
  uint32_t duration;
  int32_t frameInterval;
  int32_t firstUpdate;
  int32_t profile;
  int32_t *start; // own copies: the caller's meshes may go while the run goes on
  int32_t *end;
  int32_t *current;
  size_t meshBytes;
  int32_t endIsRegular;
};

// The animator, or null when memory is exhausted or the meshes are missing,
// of a size outside 2 to 256 points a side, or of different grids. Claims a
// reference on the animatee when one is given.
Animator *Animation_Warp_create(Kelda_Context *ctx, uint32_t duration, int32_t frameInterval,
                                const Animation_WarpSettings *settings, Animatee *animatee);
