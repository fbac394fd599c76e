// The take-over animation (see panel_takeover.h).
#include "ui/controls/panels/panel_takeover.h"

#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/animation/animator.h"
#include "ui/animation/conductor.h"
#include "ui/controls/base/control.h"

struct PanelTakeOver {
  Kelda_Context *ctx;
  PanelTakeOver_Move *moves;
  int count, room;
  int32_t profile, delay;
  uint32_t duration;
  uint32_t startTime;
  void *record;
  void (*done)(void *record);
};

namespace {

int32_t between(int32_t from, int32_t to, int32_t progress) {
  int64_t v = (int64_t)from + (((int64_t)to - from) * progress >> 16);
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

void place(PanelTakeOver *t, int32_t progress) {
  for (int i = 0; i < t->count; i++) {
    const PanelTakeOver_Move &m = t->moves[i];
    UIControl_Control_setPosition(m.control, between(m.fromX, m.toX, progress), between(m.fromY, m.toY, progress));
    UIControl_Control_setScale(m.control, between(m.fromScaleX, m.toScaleX, progress),
                               between(m.fromScaleY, m.toScaleY, progress));
  }
}

// Every child at its target, the completion, then the record goes.
void finish(PanelTakeOver *t) {
  place(t, 0x10000);
  void *record = t->record;
  void (*done)(void *) = t->done;
  PanelTakeOver_destroy(t);
  if (done != nullptr) done(record);
}

int32_t step(void *data, uint32_t, uint32_t now) {
  PanelTakeOver *t = (PanelTakeOver *)data;
  int32_t elapsed = (int32_t)(now - t->startTime);
  if (elapsed < t->delay) return t->delay - elapsed;
  int64_t run = (int64_t)elapsed - t->delay;
  if (run >= (int64_t)t->duration) {
    finish(t);
    return Conductor_Remove;
  }
  int32_t progress = (int32_t)((run << 16) / t->duration);
  place(t, Animation_Interpolate_applyProfile(progress, t->profile));
  return Conductor_NextFrame;
}

// The Conductor stops under a running take-over: it ends where it would.
void shutdown(void *data) { finish((PanelTakeOver *)data); }

} // namespace

PanelTakeOver *PanelTakeOver_create(Kelda_Context *ctx, int count) {
  PanelTakeOver *t = (PanelTakeOver *)Pal_Mem_calloc(1, sizeof *t);
  if (t == nullptr) return nullptr;
  t->ctx = ctx;
  if (count > 0) {
    t->moves = (PanelTakeOver_Move *)Pal_Mem_calloc((size_t)count, sizeof *t->moves);
    if (t->moves == nullptr) {
      Pal_Mem_free(t);
      return nullptr;
    }
  }
  t->room = count;
  return t;
}

void PanelTakeOver_add(PanelTakeOver *t, const PanelTakeOver_Move *move) {
  if (t == nullptr || move == nullptr || t->count >= t->room) return;
  t->moves[t->count++] = *move;
  IUnknown_addRef(move->child);
}

void PanelTakeOver_destroy(PanelTakeOver *t) {
  if (t == nullptr) return;
  for (int i = 0; i < t->count; i++) IUnknown_release(t->moves[i].child);
  Pal_Mem_free(t->moves);
  Pal_Mem_free(t);
}

int PanelTakeOver_start(PanelTakeOver *t, int32_t profile, uint32_t duration, int32_t delay, void *record,
                        void (*done)(void *record)) {
  if (t == nullptr || duration == 0) return Error_BadArgument;
  t->profile = profile;
  t->duration = duration;
  t->delay = delay > 0 ? delay : 0;
  t->record = record;
  t->done = done;
  t->startTime = Conductor_getTime(t->ctx);
  int err = Conductor_register(t->ctx, step, shutdown, t);
  if (err != 0) {
    t->record = nullptr;
    t->done = nullptr;
    return err == Error_OutOfMemory ? Error_OutOfMemory : Error_BadArgument;
  }
  return 0;
}
