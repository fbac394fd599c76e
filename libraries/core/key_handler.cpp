/*
 * Makes up key repeats and key releases from two timers for hosts that do not send them. A host
 * press enters through KeyHandler_generateSoftEvents, which arms the repeat or the release timer
 * by the core's behaviour words. The timer steps queue made-up key events to the core, and
 * KeyHandler_keyReleased ends the cycle. The one record hangs on the core's host slot, and its
 * state word tells a late timer step whether it may still act.
 */
#include "libraries/core/key_handler.h"

#include "libraries/core/core_slot.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/core/os_hooks.h"
#include "libraries/platform/error.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"

static KeyHandler *handlerOf(Kelda_Context *ctx) {
  return ctx != nullptr && ctx->core != nullptr ? Core_hostSlot(ctx->core)->keyHandler : nullptr;
}

static void removeTimer(Kelda_Context *ctx, int *id) {
  if (*id != 0 && ctx->events != nullptr) Event_deregisterTimerById(ctx->events, id);
  *id = 0;
}

static int registerTimer(Kelda_Context *ctx, int delay, int flags, Event_TimerFn fn, int *id) {
  // Without an event system there are no timers: this succeeds and leaves the id as it was.
  if (ctx->events == nullptr) return 0;
  int err = Event_registerTimerFunctionRetId(ctx, ctx->events, delay, flags, fn, nullptr, id);
  Error_signalOomIfOom(err);
  return err;
}

int KeyHandler_initialise(Kelda_Context *ctx, void *data, KeyHandler_ReleaseFn release) {
  if (ctx == nullptr || ctx->core == nullptr) return Error_MissingArgument;
  KeyHandler *k = (KeyHandler *)Pal_Mem_calloc(1, sizeof *k);
  if (k == nullptr) return Error_OutOfMemory;
  k->repeatKey = KeyHandler_NoKey;
  k->lastKey = KeyHandler_NoKey;
  k->data = data;
  k->releaseFunction = release;
  k->repeatDelay = 250;
  k->repeatRate = 40;
  k->configDirty = 1;
  Core_hostSlot(ctx->core)->keyHandler = k;
  return 0;
}

void KeyHandler_finalise(Kelda_Context *ctx) {
  KeyHandler *k = handlerOf(ctx);
  if (k == nullptr) return;
  // The timers go first, so that neither step can fire for a record about to be freed.
  removeTimer(ctx, &k->repeatTimer);
  removeTimer(ctx, &k->releaseTimer);
  if (k->lastKey != KeyHandler_NoKey && k->releaseFunction != nullptr)
    k->releaseFunction(ctx->core, k->lastKey);
  Pal_Mem_free(k);
  Core_hostSlot(ctx->core)->keyHandler = nullptr;
}

// Fires once after the repeat delay and then at the repeat rate. In state 2 neither branch runs,
// so a key whose release is pending queues no further press.
static void repeatStep(Kelda_Context *ctx, void *infoWord) {
  KeyHandler *k = handlerOf(ctx);
  Event_TimerInfo *info = (Event_TimerInfo *)infoWord;
  if (k == nullptr) return;
  k->repeatCount++;
  if (k->state == 1) {
    if (OsHooks_queueInternalKeyPress(ctx->core, k->repeatKey, k->repeatCount) == 1)
      Error_setIgnoreErrOom();
    if (k->repeatCount == 1) {
      // The first repeat came after the delay; the rest come at the rate.
      info->flags &= ~Event_Timer_Repeating;
      k->repeatTimer = 0;
      // With a delay of 250 and a rate of 40, a held key repeats at about 250, 290 and 330 ms,
      // with counts 1, 2 and 3.
      registerTimer(ctx, k->repeatRate, Event_Timer_Repeating, repeatStep, &k->repeatTimer);
    }
  } else if (k->state == 0) {
    info->flags &= ~Event_Timer_Repeating;
    if (k->repeatTimer == info->id) {
      k->repeatTimer = 0;
    } else if (k->repeatTimer != 0) {
      removeTimer(ctx, &k->repeatTimer);
    }
  }
}

static void releaseStep(Kelda_Context *ctx, void *infoWord) {
  KeyHandler *k = handlerOf(ctx);
  (void)infoWord;
  if (k == nullptr) return;
  // The timer was registered to fire once, so its id is dropped here and must not be deregistered
  // later.
  k->releaseTimer = 0;
  if (OsHooks_queueInternalKeyRelease(ctx->core, k->lastKey) == 1) Error_setIgnoreErrOom();
}

void KeyHandler_generateSoftEvents(Kelda_Context *ctx, int key, int hostRepeat) {
  KeyHandler *k = handlerOf(ctx);
  if (k == nullptr) return;
  Quarel_Context *core = ctx->core;
  if (k->configDirty) {
    k->repeatDelay = (int)Pal_Properties_getInt(ctx, ctx->properties, "Quarel_keyAutorepeatDelay", 250);
    k->repeatRate = (int)Pal_Properties_getInt(ctx, ctx->properties, "Quarel_keyAutorepeatRate", 40);
    k->actionAllReleases =
        Pal_Properties_getInt(ctx, ctx->properties, "Quarel_actionAllSoftKeyReleases", 0) != 0;
    k->configDirty = 0;
  }
  if (core->keyBehaviour == 1 && core->keyBehaviourArgument == 0) {
    // Only a fresh press starts a repeat; a running repeat timer is left alone.
    if (hostRepeat == 0 && k->repeatTimer == 0) {
      k->repeatCount = 0;
      k->state = 1;
      k->repeatKey = key;
      registerTimer(ctx, k->repeatDelay, 0, repeatStep, &k->repeatTimer);
    }
  } else if (core->keyBehaviour == 0 && core->keyBehaviourArgument == 1) {
    if (k->releaseTimer != 0) {
      removeTimer(ctx, &k->releaseTimer);
      // The earlier key never got its timed release. Pressing A and then B 100 ms later releases A
      // here at once, while A pressed twice is released in between only when actionAllReleases is
      // set.
      if ((key != k->lastKey || k->actionAllReleases) && k->releaseFunction != nullptr)
        k->releaseFunction(core, k->lastKey);
    }
    k->state = 2;
    registerTimer(ctx, 300, 0, releaseStep, &k->releaseTimer);
  }
  // Set last, because the release above still needs the previous key.
  k->lastKey = key;
}

void KeyHandler_keyReleased(Kelda_Context *ctx) {
  KeyHandler *k = handlerOf(ctx);
  if (k == nullptr) return;
  k->lastKey = KeyHandler_NoKey;
  removeTimer(ctx, &k->repeatTimer);
  k->state = 0;
}

void KeyHandler_setKeyReleasePending(Kelda_Context *ctx) {
  KeyHandler *k = handlerOf(ctx);
  if (k != nullptr) k->state = 2;
}

int KeyHandler_getRepeats(Kelda_Context *ctx) {
  KeyHandler *k = handlerOf(ctx);
  return k != nullptr ? k->repeatCount : 0;
}

void KeyHandler_flagUpdateConfig(Kelda_Context *ctx) {
  KeyHandler *k = handlerOf(ctx);
  if (k != nullptr) k->configDirty = 1;
}
