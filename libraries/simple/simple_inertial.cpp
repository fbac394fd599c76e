// Inertial scrolling: a drag follows the finger (at half speed past an
// edge), a release keeps gliding under friction and springs back when it
// ends past an edge; zooms and programmatic moves animate back inside the
// bounds. Frames run on the display side's locking object under the
// component lock, or bounce back to the core thread; while a glide runs,
// a pacer on the Conductor posts each next frame one frame time after the
// one before, so that a glide draws at the display's pace instead of
// running frame after frame for its whole length.
#include <math.h>

#include "libraries/simple/simple_view_internal.h"
#include "libraries/platform/event/locking.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/platform/ui_hooks.h"

using namespace simple_view;

enum { Samples = 32 };

struct Simple_InertialState {
  SimpleLib *lib;
  Locking_Base *lock;
  int fetched;
  int runDirectly;
  int32_t target[4];  // x0, y0, x1, y1
  int32_t content[4]; // x0, y0, x1, y1
  int panOpen;
  int tracking;
  int count;
  int index;
  int32_t xs[Samples], ys[Samples];
  uint32_t times[Samples];
  int axis[2];
  uint32_t stepTime[2];
  float position[2];
  float velocity[2];
  float returnTime[2];
  int32_t springEnd[2]; // where a spring back comes to rest, in the glide's pixels
  int32_t applied[2];
  float decay[3];
  uint32_t (*clock)(void *);
  void *clockData;
  int (*post)(void *, SimpleLib *);
  void *postData;
  int paced;       // the pacer is registered with the Conductor
  int pacerIdle;   // it waits until a frame is asked for
  int frameWanted; // a frame asked for, posted at the pacer's next run
};

namespace {

enum { Idle = 0, Gliding = 1, Returning = 4 };

int roundHalf(float v) { return (int)floorf(v + 0.5f); }

uint32_t now(Simple_InertialState *s) { return s->clock != nullptr ? s->clock(s->clockData) : Pal_ms_clock(); }

float getFloatFromPalProperty(SimpleLib *lib, const char *key, double fallback) {
  int32_t v = (int32_t)viewProp(lib, key, (uint32_t)(int32_t)(fallback * 65536));
  return (float)(v / 65536.0);
}

void updateClipInfo(Simple_InertialState *s) {
  BoundingBox limits, box;
  SimpleControl_getClipAllInfo(s->lib, SimpleDocument_getCurrent(s->lib), &limits, &box);
  s->target[0] = limits.x0, s->target[1] = limits.y0, s->target[2] = limits.x1, s->target[3] = limits.y1;
  s->content[0] = box.x0, s->content[1] = box.y0, s->content[2] = box.x1, s->content[3] = box.y1;
}

void logicalFromPointer(int rotation, int x, int y, int *lx, int *ly) {
  switch (rotation) {
  case 1: *lx = y; *ly = x; break;
  case 2: *lx = -x; *ly = y; break;
  case 3: *lx = -y; *ly = -x; break;
  default: *lx = x; *ly = -y; break;
  }
}

void panExLogical(Simple_InertialState *s, int dx, int dy, int kind) {
  s->content[0] += dx, s->content[2] += dx;
  s->content[1] += dy, s->content[3] += dy;
  int x, y;
  switch (SimpleScreen_rotation(s->lib->screen)) {
  case 1: x = dy; y = dx; break;
  case 2: x = -dx; y = dy; break;
  case 3: x = -dy; y = -dx; break;
  default: x = dx; y = -dy; break;
  }
  AppSimple_panEx(s->lib, x, y, kind, (void *)1);
  if (kind == 0x10006) s->panOpen = 0;
}

int calcClip(const Simple_InertialState *s, int axis, int shift, int tolerant) {
  int t = tolerant ? 4 : 0;
  int T0 = s->target[axis], T1 = s->target[axis + 2];
  int C0 = s->content[axis] + shift, C1 = s->content[axis + 2] + shift;
  // The centre of each box is its ends' sum halved: halving each end on its
  // own loses a pixel when both are odd, and a fit that centred the page
  // exactly would then be moved back and forth by one pixel.
  if (C1 - C0 <= T1 - T0) return (int)(((int64_t)C0 + C1) / 2 - ((int64_t)T0 + T1) / 2);
  if (C0 > T0 + t) return C0 - (T0 + t);
  if (C1 < T1 - t) return C1 - (T1 - t);
  return 0;
}

bool moving(const Simple_InertialState *s) { return s->axis[0] != Idle || s->axis[1] != Idle; }

void stopAll(Simple_InertialState *s) { s->axis[0] = s->axis[1] = Idle; }

void sendPanEnd(Simple_InertialState *s) {
  stopAll(s);
  panExLogical(s, 0, 0, 0x10006);
}

void startGlide(Simple_InertialState *s, int axis, float velocity, uint32_t t) {
  s->axis[axis] = Gliding;
  s->position[axis] = 0.0f;
  s->applied[axis] = 0;
  s->stepTime[axis] = t - 20;
  s->velocity[axis] = velocity;
}

void addPoint(Simple_InertialState *s, int x, int y, uint32_t time, int kind) {
  if (kind == 0x10004) {
    updateClipInfo(s);
    int d[2] = {x, y};
    for (int a = 0; a < 2; a++) {
      int C0 = s->content[a], C1 = s->content[a + 2], T0 = s->target[a], T1 = s->target[a + 2];
      if (C1 - C0 <= T1 - T0)
        d[a] = 0;
      else if (C0 > T0 || C1 < T1)
        d[a] /= 2;
    }
    x = d[0];
    y = d[1];
  }
  s->xs[s->index] = x;
  s->ys[s->index] = y;
  s->times[s->index] = time;
  if (s->count < Samples) s->count++;
  s->index = (s->index + 1) % Samples;
  if (kind == 0x10003) {
    s->panOpen = 1;
    panExLogical(s, 0, 0, 0x10003);
  } else if (kind == 0x10004) {
    panExLogical(s, x, y, 0x10004);
  }
}

void pressSetup(Simple_InertialState *s) {
  s->tracking = 1;
  s->count = s->index = 0;
  stopAll(s);
  updateClipInfo(s);
}

} // namespace

// The posted frame: data is the handle, so that the state is looked up
// again under the component lock (destroy empties the slot under it).
void Simple_InertialScrolling_postedFrame(void *, void *data) {
  auto *lib = (SimpleLib *)data;
  Kelda_Context *ctx = lib->ctx;
  const Kelda_CompLockHooks *hooks = ctx != nullptr ? ctx->compLockHooks : nullptr;
  if (hooks != nullptr) hooks->lock(ctx);
  Simple_InertialOps *ops = inertial(lib);
  Simple_InertialState *s = ops != nullptr ? ops->state : nullptr;
  bool direct = s != nullptr && s->runDirectly;
  if (direct) {
    Simple_InertialScrolling_frame(s);
  } else if (s != nullptr && lib->core != nullptr) {
    viewIgnoreOom(OsHooks_queueCustomEventCompLock(lib->core, Simple_InertialScrolling_handleScroll, nullptr, nullptr));
  }
  if (hooks != nullptr) hooks->unlock(ctx);
  if (s != nullptr && !direct && ctx != nullptr) Pal_Thread_yieldToHostEnvironment(ctx);
}

namespace {

// 1 when the frame was posted to the display side's locking object.
int postFrame(Simple_InertialState *s) {
  int err = Locking_Callback_post(Locking_Base_getCallback(s->lock), s, s->lib, Simple_InertialScrolling_postedFrame, nullptr, nullptr);
  if (err != 0) {
    viewIgnoreOom(err);
    return 0;
  }
  return 1;
}

// The pacer (the Conductor runs it under the component lock, its data the
// handle): posts the frame asked for since its last run and comes back a
// frame time later, or waits until the next is asked for.
int32_t pacedFrame(void *data, uint32_t, uint32_t) {
  Simple_InertialOps *ops = inertial((SimpleLib *)data);
  Simple_InertialState *s = ops != nullptr ? ops->state : nullptr;
  if (s == nullptr) return Conductor_Remove;
  if (!s->frameWanted) {
    s->pacerIdle = 1;
    return Conductor_Forever;
  }
  s->frameWanted = 0;
  if (!postFrame(s)) {
    sendPanEnd(s);
    s->pacerIdle = 1;
    return Conductor_Forever;
  }
  return Conductor_NextFrame;
}

// Asks the pacer for the next frame: at once when it waits idle (the
// first frame of a glide), else at its next run. 0 when there is no
// Conductor to pace frames (the frame is then posted at once).
int askPacedFrame(Simple_InertialState *s) {
  Kelda_Context *ctx = s->lib->ctx;
  const Kelda_ConductorHooks *conductor = ctx != nullptr ? ctx->conductorHooks : nullptr;
  const Kelda_CompLockHooks *hooks = ctx != nullptr ? ctx->compLockHooks : nullptr;
  if (conductor == nullptr || hooks == nullptr) return 0;
  hooks->lock(ctx);
  s->frameWanted = 1;
  if (s->paced && s->pacerIdle) s->paced = conductor->reschedule(ctx, pacedFrame, s->lib, 0) != 0;
  if (!s->paced) s->paced = conductor->registerConductee(ctx, pacedFrame, nullptr, s->lib) == 0;
  if (s->paced) s->pacerIdle = 0;
  else s->frameWanted = 0;
  int paced = s->paced;
  hooks->unlock(ctx);
  return paced;
}

// 1 when the next frame was queued.
int queueNextScroll(Simple_InertialState *s) {
  if (s->post != nullptr) return s->post(s->postData, s->lib);
  if (!s->fetched) {
    UnidispClient *manager = nullptr;
    int shared = 0;
    CommonDispman_getUnidispManager(s->lib->dispman, &manager, &s->lock, &shared);
    // With an embedder's shared display the posted work already runs
    // where the frame may; otherwise it goes back to the core thread.
    s->runDirectly = shared != 0;
    s->fetched = 1;
  }
  if (s->lock == nullptr) return 0;
  if (askPacedFrame(s)) return 1;
  return postFrame(s);
}

void queueOrEnd(Simple_InertialState *s) {
  if (!moving(s) || !queueNextScroll(s)) sendPanEnd(s);
}

int updateEngine(Simple_InertialState *s, int a, uint32_t t) {
  if (s->axis[a] == Gliding) {
    while ((int32_t)(t - s->stepTime[a]) >= 10) {
      s->stepTime[a] += 10;
      float start = s->velocity[a];
      s->position[a] += start * 10.0f;
      int overshoot = calcClip(s, a, roundHalf(s->position[a]) - s->applied[a], 1);
      float v = start;
      float dec = 10.0f * (s->decay[0] + s->decay[1] * fabsf(v) + s->decay[2] * v * v);
      if (v > 0) {
        v -= dec;
        if (v < 0.0001f) v = 0;
      } else {
        v += dec;
        if (v > -0.0001f) v = 0;
      }
      if (overshoot != 0) {
        v += (overshoot > 0 ? -0.005f : 0.005f) - 0.002f * (float)overshoot;
        bool reversing = overshoot > 0 ? (v < 0.0001f && start < 0.0001f) : (v > 0.0001f && start > 0.0001f);
        s->velocity[a] = v;
        if (reversing && fabsf(v) < fabsf(start) && v != 0) {
          s->axis[a] = Returning;
          s->returnTime[a] = -2.0f * (float)overshoot / v;
          s->springEnd[a] = roundHalf(s->position[a]) - overshoot;
          break;
        }
      } else {
        s->velocity[a] = v;
      }
      if (overshoot == 0 && v == 0) {
        s->axis[a] = Idle;
        return roundHalf(s->position[a]);
      }
    }
    if (s->axis[a] == Gliding) return roundHalf(s->position[a] + (float)(int32_t)(t - s->stepTime[a]) * s->velocity[a]);
  }
  if (s->axis[a] == Returning) {
    float e = (float)(uint32_t)(t - s->stepTime[a]);
    // The end is the edge the spring aims at, not the sum of the float
    // steps towards it, which could round to a pixel either side.
    if (e >= s->returnTime[a]) {
      s->axis[a] = Idle;
      return s->springEnd[a];
    }
    float c = s->returnTime[a] > 0 ? e / s->returnTime[a] : 1.0f;
    return roundHalf(s->position[a] + e * s->velocity[a] * (1.0f - c / 2.0f));
  }
  return s->applied[a];
}

void coerceSpringBack(Simple_InertialState *s, int a, int *result) {
  int c0 = calcClip(s, a, 0, 1);
  int c1 = calcClip(s, a, *result - s->applied[a], 1);
  if (c0 != 0 && ((c0 > 0 && c1 <= 0) || (c0 < 0 && c1 >= 0))) {
    *result = s->applied[a] - c0;
    s->axis[a] = Idle;
  }
  if (s->axis[a] == Idle) *result -= calcClip(s, a, *result - s->applied[a], 1);
}

} // namespace

/* ---- the feature ------------------------------------------------------------------------------ */

int Quarel_Feature_inertialScrolling(SimpleLib *lib) {
  if (lib == nullptr || lib->features == nullptr) return 0;
  if (lib->features->slot[FeatureAccess_Inertial] != nullptr) return 1;
  auto *ops = (Simple_InertialOps *)Pal_Mem_calloc(1, sizeof(Simple_InertialOps));
  auto *s = (Simple_InertialState *)Pal_Mem_calloc(1, sizeof(Simple_InertialState));
  if (ops == nullptr || s == nullptr) {
    Pal_Mem_free(ops);
    Pal_Mem_free(s);
    return 0;
  }
  s->lib = lib;
  s->decay[0] = getFloatFromPalProperty(lib, "FV_inertialScrollingDecay0", 0.0005);
  s->decay[1] = getFloatFromPalProperty(lib, "FV_inertialScrollingDecay1", 0.001);
  s->decay[2] = getFloatFromPalProperty(lib, "FV_inertialScrollingDecay2", 0.002);
  *ops = {s, Simple_InertialScrolling_pan, Simple_InertialScrolling_scrollToInsideBounds,
          Simple_InertialScrolling_repositionForBounds, Simple_InertialScrolling_destroy};
  lib->features->slot[FeatureAccess_Inertial] = ops;
  return 1;
}

void Simple_InertialScrolling_pan(Simple_InertialState *s, int dx, int dy, uint32_t time, int kind) {
  if (s == nullptr) return;
  int rotation = SimpleScreen_rotation(s->lib->screen);
  switch (kind) {
  case 0x10003:
    pressSetup(s);
    addPoint(s, 0, 0, time, 0x10003);
    break;
  case 0x10004: {
    if (!s->tracking) pressSetup(s);
    int lx, ly;
    logicalFromPointer(rotation, dx, dy, &lx, &ly);
    addPoint(s, lx, ly, time, 0x10004);
    break;
  }
  case 0x10005: {
    addPoint(s, 0, 0, time, 0x10005);
    int last = (s->index + Samples - 1) % Samples;
    float sum[2] = {0, 0};
    uint32_t elapsed = 0;
    if (s->count > 1) {
      uint32_t releaseTime = s->times[last];
      uint32_t earliest = releaseTime;
      for (int k = 1; k < s->count; k++) {
        int i = (last + Samples - k) % Samples;
        sum[0] += (float)s->xs[i];
        sum[1] += (float)s->ys[i];
        earliest = s->times[i];
        if ((int32_t)(releaseTime - s->times[i]) > 99) break;
      }
      elapsed = releaseTime - earliest;
    }
    bool overshoots = calcClip(s, 0, 0, 1) != 0 || calcClip(s, 1, 0, 1) != 0;
    if (sum[0] != 0 || sum[1] != 0 || overshoots) {
      uint32_t t = now(s);
      float div = (float)(elapsed > 10 ? elapsed : 10);
      for (int a = 0; a < 2; a++) {
        float v = sum[a] / div;
        if (v > 7.0f) v = 7.0f;
        if (v < -7.0f) v = -7.0f;
        startGlide(s, a, v, t);
      }
    }
    s->tracking = 0;
    s->count = s->index = 0;
    queueOrEnd(s);
    break;
  }
  case 0x10006:
    if (moving(s) || s->panOpen) sendPanEnd(s);
    break;
  default:
    break;
  }
}

void Simple_InertialScrolling_frame(Simple_InertialState *s) {
  if (s == nullptr || !moving(s)) return;
  uint32_t t = now(s);
  // The bounds are read only for a frame that uses them: one where a glide
  // takes a step (and measures its overshoot) or the view moves (and is
  // held to the bounds). A frame between two steps that moves nothing, as
  // most are, leaves them as they are.
  bool bounds = false;
  for (int a = 0; a < 2; a++) bounds |= s->axis[a] == Gliding && (int32_t)(t - s->stepTime[a]) >= 10;
  if (bounds) updateClipInfo(s);
  int result[2];
  for (int a = 0; a < 2; a++) result[a] = updateEngine(s, a, t);
  if (result[0] != s->applied[0] || result[1] != s->applied[1]) {
    if (!bounds) updateClipInfo(s);
    for (int a = 0; a < 2; a++) coerceSpringBack(s, a, &result[a]);
    int dx = result[0] - s->applied[0], dy = result[1] - s->applied[1];
    s->applied[0] = result[0];
    s->applied[1] = result[1];
    if (dx != 0 || dy != 0) panExLogical(s, dx, dy, 0x10004);
  }
  queueOrEnd(s);
}

void Simple_InertialScrolling_scrollToInsideBounds(Simple_InertialState *s) {
  if (s == nullptr) return;
  updateClipInfo(s);
  if (s->content[0] > s->content[2] || s->content[1] > s->content[3]) return;
  uint32_t t = now(s);
  for (int a = 0; a < 2; a++)
    if (calcClip(s, a, 0, 1) != 0) startGlide(s, a, 0.0f, t);
  s->panOpen = 1;
  panExLogical(s, 0, 0, 0x10003);
  queueOrEnd(s);
}

void Simple_InertialScrolling_repositionForBounds(Simple_InertialState *s, int force) {
  if (s == nullptr) return;
  if (moving(s) || s->panOpen) sendPanEnd(s);
  updateClipInfo(s);
  // Nothing laid out yet (an empty box) has no place to be put in: the
  // box stays empty wherever the document is moved, so each call would
  // add the same move again.
  if (s->content[0] >= s->content[2] || s->content[1] >= s->content[3]) return;
  int ox = calcClip(s, 0, 0, 0), oy = calcClip(s, 1, 0, 0);
  if (force == 0 && ox == 0 && oy == 0) return;
  panExLogical(s, -ox, -oy, 0x10003);
  panExLogical(s, 0, 0, 0x10006);
}

void Simple_InertialScrolling_placeComingContent(Simple_InertialState *s) {
  if (s == nullptr) return;
  if (moving(s) || s->panOpen) sendPanEnd(s);
  updateClipInfo(s);
  if (s->content[0] < s->content[2] && s->content[1] < s->content[3]) return;
  int dy = s->target[3] - SimpleScreen_height(s->lib->screen);
  if (dy >= 0) return;
  panExLogical(s, 0, dy, 0x10003);
  panExLogical(s, 0, 0, 0x10006);
}

void Simple_InertialScrolling_handleScroll(Quarel_Context *core, void *) {
  SimpleLib *lib = SimpleContext_self(core);
  Simple_InertialOps *ops = inertial(lib);
  if (ops != nullptr) Simple_InertialScrolling_frame(ops->state);
}

void Simple_InertialScrolling_destroy(SimpleLib *lib) {
  if (lib == nullptr || lib->features == nullptr) return;
  auto *ops = (Simple_InertialOps *)lib->features->slot[FeatureAccess_Inertial];
  if (ops == nullptr) return;
  // Under the component lock: a frame posted to the display side runs
  // under it too, so once the slot is empty and the work withdrawn no
  // frame can reach the freed state.
  Kelda_Context *ctx = lib->ctx;
  const Kelda_CompLockHooks *hooks = ctx != nullptr ? ctx->compLockHooks : nullptr;
  if (hooks != nullptr) hooks->lock(ctx);
  lib->features->slot[FeatureAccess_Inertial] = nullptr;
  Simple_InertialState *s = ops->state;
  if (s != nullptr && s->paced && ctx != nullptr && ctx->conductorHooks != nullptr)
    ctx->conductorHooks->deregisterConductee(ctx, pacedFrame, lib);
  // Work still posted is withdrawn while the facade (and its lock) lives;
  // once the facade is gone its queue went with it.
  if (s != nullptr && s->lock != nullptr && lib->dispman != nullptr) {
    UnidispClient *manager = nullptr;
    Locking_Base *lock = nullptr;
    int shared = 0;
    CommonDispman_getUnidispManager(lib->dispman, &manager, &lock, &shared);
    if (lock != nullptr) Locking_Callback_clear(Locking_Base_getCallback(lock), s);
  }
  Pal_Mem_free(s);
  Pal_Mem_free(ops);
  if (hooks != nullptr) hooks->unlock(ctx);
}

void Simple_InertialScrolling_setClock(Simple_InertialState *s, uint32_t (*clock)(void *), void *data) {
  if (s == nullptr) return;
  s->clock = clock;
  s->clockData = data;
}

void Simple_InertialScrolling_setPoster(Simple_InertialState *s, int (*post)(void *, SimpleLib *), void *data) {
  if (s == nullptr) return;
  s->post = post;
  s->postData = data;
}

int Simple_InertialScrolling_moving(const Simple_InertialState *s) { return s != nullptr && moving(s); }

float Simple_InertialScrolling_velocity(const Simple_InertialState *s, int axis) {
  return s != nullptr && (axis == 0 || axis == 1) ? s->velocity[axis] : 0.0f;
}
