// GIF animations played in the background: each input is decoded by the
// "imageJob" workers with animation allowed, once on the detached worker's
// frame ring and once in low-memory mode (the frame table scanned after the
// first frame, each frame replayed from it when claimed), while the engine
// clock steps through frame times with a claim at each step. Every run must
// end without reading or writing outside its buffers, without hanging and
// without leaking. Seeds: the corpus's gif/ folder.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/images/gif/gif_decoder.h"
#include "libraries/images/image.h"
#include "libraries/images/image_decoder.h"
#include "libraries/images/image_internal.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/streams/estream.h"
#include "libraries/images/images_slot.h"

namespace {

Kelda_Context *engine;
Quarel_Context *core;

void onSoftThread(void (*fn)(void *), void *data) {
  Pal_Thread *t = nullptr;
  if (Pal_Thread_create(engine, &t, 2, fn, data, "fuzz", 0) != 0) return;
  Pal_Thread_detach(t);
  KeldaTest_runSchedulerToIdle();
}

// Engine time moves on by ms; the timers due by then fire.
void advance(uint32_t ms) {
  core->clockBase += ms;
  Kelda_Timer_updateSystemTime(core);
  KeldaTest_runSchedulerToIdle();
}

struct Run {
  const uint8_t *data;
  size_t size;
  int lowMemory;
  Image_Handle *h;
  int startErr;
};

void create(void *p) {
  Run *r = (Run *)p;
  Images_slot(engine)->images->lowMemoryAnimations = r->lowMemory;
  EStream *s = EStream_fromMemory(r->data, r->size);
  if (s == nullptr) return;
  if (Image_createFromEStream(engine, s, nullptr, nullptr, 0, 0, 0x8 | 0x4 | Image_Flag_NoShare, &r->h) != 0)
    r->h = nullptr;
}

void claim(void *p) {
  Run *r = (Run *)p;
  Wasp_Bitmap *b = nullptr, *a = nullptr;
  Image_Claim *c = nullptr;
  if (Image_claim(r->h, Pixel_Format_b5g6r5, Pixel_Format_g8, nullptr, nullptr, 0, nullptr, &b, &a, nullptr, &c) ==
      0)
    Image_release(r->h, c);
}

void destroy(void *p) {
  Run *r = (Run *)p;
  Image_destroy(r->h);
  r->h = nullptr;
}

void startUp(void *p) {
  Run *r = (Run *)p;
  r->startErr = ShutdownCallbacks_initialise(engine);
  if (r->startErr == 0) r->startErr = Event_initialise(engine, &engine->events);
  if (r->startErr == 0) r->startErr = Event_startTimer(engine, engine->events);
  if (r->startErr == 0) r->startErr = Image_initialise(engine, nullptr, 0, Pixel_Format_b5g6r5);
  if (r->startErr == 0) r->startErr = Image_registerDecoder(engine, Image_Gif_getDecoder());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = KeldaTest_startEngine();
  if (err == 0) err = KeldaTest_startSoftThreads();
  if (err != 0) return err;
  engine = KeldaTest_context();
  core = KeldaTest_core();
  // Engine time moves only when the run moves it.
  engine->deterministicClock = 1;
  core->clockBase = 1000;
  core->clockCalls = 0;
  core->clockShift = 32;
  Run r = {};
  r.startErr = -1;
  onSoftThread(startUp, &r);
  return r.startErr;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 18) return 0;
  size_t before = Heap_getAllocCount();
  for (int lowMemory = 0; lowMemory < 2; lowMemory++) {
    Run r = {data, size, lowMemory, nullptr, 0};
    onSoftThread(create, &r);
    if (r.h == nullptr) continue;
    // Steps shorter and longer than the shortest frame time (100 ms).
    static const uint32_t steps[] = {100, 100, 250, 100, 700, 100, 100, 2000};
    for (uint32_t ms : steps) {
      advance(ms);
      onSoftThread(claim, &r);
    }
    onSoftThread(destroy, &r);
  }
  // The engine heap is not seen by the leak checker: what the run made must
  // be back. The worker and timer records the engine keeps between runs
  // change by a few hundred bytes; a lost frame, table or bitmap is more.
  size_t after = Heap_getAllocCount();
  if (after > before + 4096) {
    fprintf(stderr, "engine heap: %zu bytes before the run, %zu after\n", before, after);
    abort();
  }
  return 0;
}
