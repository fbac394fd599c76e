/*
 * Counts references to an animation, passes its events to the one registered callback, and runs
 * the start, stop and destroy functions its kind supplied, skipping any left null. The finished
 * flag ties events to stopping: Animation_event sets it, and Animation_stop reads it to decide
 * whether to report an early end. The count is a plain integer, so calls for one animation must
 * not overlap between threads.
 */
#include "ui/animation/animation.h"

#include "libraries/platform/error.h"
#include "ui/animation/conductor.h"

Animation *Animation_initialise(Animation *animation, Kelda_Context *ctx,
                                Animation_DestroyFn destroy, Animation_StartAtFn startAt,
                                Animation_StopFn stop) {
  animation->context = ctx;
  animation->refCount = 1;
  animation->finished = 0;
  animation->destroy = destroy;
  animation->startAt = startAt;
  animation->stop = stop;
  animation->callback = nullptr;
  animation->userData = nullptr;
  return animation;
}

void Animation_claimReference(Animation *animation) {
  if (animation != nullptr) animation->refCount++;
}

void Animation_destroy(Animation *animation) {
  if (animation == nullptr) return;
  // The record may be freed by this call, so the caller must not use the pointer afterwards.
  if (--animation->refCount == 0 && animation->destroy != nullptr) animation->destroy(animation);
}

void Animation_registerCallback(Animation *animation, Animation_EventFn callback, void *userData) {
  animation->callback = callback;
  animation->userData = userData;
}

void Animation_deregisterCallback(Animation *animation) {
  animation->callback = nullptr;
  animation->userData = nullptr;
}

void Animation_event(Animation *animation, int event) {
  if (animation == nullptr || animation->callback == nullptr) return;
  // Set before the callback runs, so a callback that answers by calling Animation_stop does not
  // get a stopped event as well.
  if (event == Animation_Finished) animation->finished = 1;
  animation->callback(animation, animation->userData, event);
}

int Animation_startAt(Animation *animation, uint32_t startTime) {
  if (animation == nullptr || animation->startAt == nullptr) return 0;
  return animation->startAt(animation, startTime);
}

int Animation_start(Animation *animation) {
  if (animation == nullptr) return 0;
  return Animation_startAt(animation, Conductor_getTime(animation->context));
}

int Animation_stop(Animation *animation) {
  if (animation == nullptr) return 0;
  // The callback may drop the last reference its owner holds.
  Animation_claimReference(animation);
  if (animation->callback != nullptr && !animation->finished)
    Animation_event(animation, Animation_Stopped);
  // Runs for a finished animation too. The result is kept in a local because the next line may
  // free the record.
  int result = animation->stop != nullptr ? animation->stop(animation) : 0;
  Animation_destroy(animation);
  return result;
}

Kelda_Context *Animation_getKeldaContext(Animation *animation) {
  return animation != nullptr ? animation->context : nullptr;
}
