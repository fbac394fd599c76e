// The warp animator.
#include "ui/animation/effects/warp_animator.h"

#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "ui/animation/conductor.h"
#include "ui/animation/effects/effect_warp.h"

namespace {

// Turns the time into a 16.16 progress, blends the start and end meshes by it and sends the result
// to the animatee, until the duration is reached and the animator asks to be removed. Creation
// validates and copies both meshes and decides once whether the end is the regular grid, which
// lets the last update send an empty message instead of a mesh.
int32_t update(Animator *animator, uint32_t, uint32_t now) {
  Animation_Warp *w = (Animation_Warp *)animator;
  uint32_t duration = w->duration;
  uint32_t t = now > duration ? duration : now;
  // Time 250 of 500 gives 32768, half of 0x10000. A zero duration counts as complete, which avoids
  // dividing by zero.
  int32_t progress = duration == 0 ? 0x10000 : (int32_t)(((uint64_t)t << 16) / duration);
  if (progress >= 0x10000 && w->endIsRegular) {
    if (w->animatee) Animatee_sendMessage(w->animatee, EffectWarp_Mesh, 0, 0);
  } else {
    int64_t e = Animation_Interpolate_applyProfile(progress, w->profile);
    size_t words = w->meshBytes / 4;
    // Words 0 and 1 are the columns and rows, already in current from the copied start mesh. At e
    // = 32768 a value going from 0 to 65536 becomes 32768.
    for (size_t i = 2; i < words; i++)
      w->current[i] = (int32_t)(w->start[i] + (((int64_t)w->end[i] - w->start[i]) * e >> 16));
    if (w->animatee) Animatee_sendMessage(w->animatee, EffectWarp_Mesh, (intptr_t)w->current, (int32_t)w->meshBytes);
  }
  w->firstUpdate = 0;
  if (t == duration) {
    Animation_event(&animator->animation, Animation_Finished);
    // The duration is read again after the event: if it changed during the event, the animator
    // stays and goes on. The event must therefore not free w.
    if (w->duration == duration) return Conductor_Remove;
  }
  return w->frameInterval;
}

void destroy(Animation *animation) {
  Animation_Warp *w = (Animation_Warp *)animation;
  Animatee_destroy(w->animatee);
  Pal_Mem_free(w->start);
  Pal_Mem_free(w->end);
  Pal_Mem_free(w->current);
  Pal_Mem_free(w);
}

int32_t *copyOf(const int32_t *mesh, size_t bytes) {
  int32_t *m = (int32_t *)Pal_Mem_malloc(bytes);
  if (m) memcpy(m, mesh, bytes);
  return m;
}

} // namespace

Animator *Animation_Warp_create(Kelda_Context *ctx, uint32_t duration, int32_t frameInterval,
                                const Animation_WarpSettings *settings, Animatee *animatee) {
  if (settings == nullptr || settings->start == nullptr || settings->end == nullptr) return nullptr;
  const int32_t *s = settings->start, *e = settings->end;
  size_t bytes = UnidispEffectWarp_meshBytes(s[0], s[1]);
  if (bytes == 0 || s[0] != e[0] || s[1] != e[1]) return nullptr;
  Animation_Warp *w = (Animation_Warp *)Pal_Mem_calloc(1, sizeof *w);
  if (w == nullptr) return nullptr;
  w->start = copyOf(s, bytes);
  w->end = copyOf(e, bytes);
  // Starts as a full copy so that its header is valid; update rewrites only the points.
  w->current = copyOf(s, bytes);
  if (!w->start || !w->end || !w->current) {
    Pal_Mem_free(w->start);
    Pal_Mem_free(w->end);
    Pal_Mem_free(w->current);
    Pal_Mem_free(w);
    return nullptr;
  }
  Animator_initialise(&w->animator, ctx, destroy, update);
  w->duration = duration;
  w->frameInterval = frameInterval;
  w->firstUpdate = 1;
  w->profile = settings->profile;
  w->meshBytes = bytes;
  int32_t columns = s[0], rows = s[1];
  w->endIsRegular = 1;
  for (int32_t i = 0; i < rows && w->endIsRegular; i++)
    for (int32_t j = 0; j < columns; j++) {
      // Regular positions are even fractions of 65536: three columns give 0, 32768 and 65536. A
      // difference of up to 16 still counts as regular, which absorbs rounding. The size check
      // above ensures at least 2 columns and rows, so neither divisor is zero.
      int32_t rx = (j << 16) / (columns - 1), ry = (i << 16) / (rows - 1);
      const int32_t *p = e + 2 + 2 * (i * columns + j);
      if (p[0] - rx > 16 || rx - p[0] > 16 || p[1] - ry > 16 || ry - p[1] > 16) {
        w->endIsRegular = 0;
        break;
      }
    }
  // Claimed after the last failure return, so those paths have no reference to give back; destroy
  // releases it.
  if (animatee != nullptr) Animatee_claimReference(animatee);
  w->animatee = animatee;
  return &w->animator;
}
