// Background decoding with the synthetic decoder: the "imageJob" workers,
// suspension, stopping and halting, destruction during a decode, the
// presentation clock, and animations on the detached worker timed by it.
#include <gtest/gtest.h>

#include <list>
#include <vector>

#include <stdlib.h>

#include <string>

#include "libraries/files/cache/cache_fss.h"
#include "libraries/images/images_slot.h"
#include "libraries/start/file_registrars.h"
#include "libraries/files/file_service.h"
#include "libraries/files/url.h"
#include "libraries/images/gif/gif_decoder.h"
#include "libraries/images/image_internal.h"
#include "libraries/images/plugin_control.h"
#include "libraries/images/tests/gif_lzw.h"
#include "libraries/images/tests/image_threads_fixture.h"
#include "libraries/images/tests/reference_images.h"
#include "libraries/images/tests/synthetic_decoder.h"
#include "libraries/network/network_fss.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/event/event_internal.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/tests/engine_fixture.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/squim.h"
#include "libraries/streams/estream.h"
#include "libraries/strings/text/ustring.h"

#ifdef KELDA_HAVE_GIFLIB
#include <gif_lib.h>
#endif

namespace {

class Workers : public ImageThreads {
protected:
  void SetUp() override {
    ImageThreads::SetUp();
    Synthetic_reset();
    deterministicClock(true);
    core->clockBase = 1000;
    startEvents();
    run([this] {
      ASSERT_EQ(Event_startTimer(ctx, ctx->events), 0);
      ASSERT_EQ(Image_initialise(ctx, nullptr, 0, Pixel_Format_b5g6r5), 0);
      Images_slot(ctx)->images->flags &= ~(uint32_t)Image_SystemFlag_FixedSubsample;
      ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &started, 0, 100), 0);
      ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &gate, 0, 100), 0);
    });
  }
  // Engine time to t, delivering the host's timer expiry.
  void at(uint32_t t) {
    core->clockBase = t;
    Kelda_Timer_updateSystemTime(core);
    enter();
  }
  void add(SyntheticControl *c) { EXPECT_EQ(Image_registerDecoder(ctx, Synthetic_getDecoder(c)), 0); }
  Image_Handle *fromBytes(const std::vector<uint8_t> &bytes, uint32_t flags = 0) { return imageOver(bytes, flags); }
  // Resets c so that its decodes signal started and then wait at the gate.
  void holdAtGate(SyntheticControl *c) {
    *c = SyntheticControl{};
    c->started = &started;
    c->gate = &gate;
  }
  // Registers the synthetic decoder over c and opens its picture of width x
  // height whose pixels start at first, on the engine's thread.
  Image_Handle *openSynthetic(SyntheticControl *c, int32_t width, int32_t height, uint8_t first, uint32_t flags = 0) {
    Image_Handle *h = nullptr;
    run([&] {
      add(c);
      h = fromBytes(Synthetic_picture(90, width, height, first), flags);
    });
    return h;
  }
  // The first byte of the claimed bitmap (-1 without one) and the info flags.
  int firstByte(Image_Handle *h, uint32_t *flags = nullptr) {
    Wasp_Bitmap *b = nullptr;
    Image_Claim *claim = nullptr;
    int status = 0;
    EXPECT_EQ(Image_claim(h, Pixel_Format_b5g6r5, Pixel_Format_g8, nullptr, nullptr, Image_Claim_NeverDecode,
                          nullptr, &b, nullptr, &status, &claim),
              0);
    int v = b == nullptr ? -1 : *Wasp_Bitmap_pixelAt(b, 0, 0);
    if (flags != nullptr) Image_getInfoClaimed(h, claim, nullptr, nullptr, flags);
    Image_release(h, claim);
    return v;
  }
  // Pixel (x, y) of the claimed picture in b5g6r5 and its alpha (-1 without).
  std::pair<int, int> pixel(Image_Handle *h, int x, int y) {
    Wasp_Bitmap *b = nullptr, *a = nullptr;
    Image_Claim *claim = nullptr;
    EXPECT_EQ(Image_claim(h, Pixel_Format_b5g6r5, Pixel_Format_g8, nullptr, nullptr, Image_Claim_NeverDecode,
                          nullptr, &b, &a, nullptr, &claim),
              0);
    std::pair<int, int> v = {b == nullptr ? -1 : *(uint16_t *)Wasp_Bitmap_pixelAt(b, x, y),
                             a == nullptr ? -1 : *Wasp_Bitmap_pixelAt(a, x, y)};
    Image_release(h, claim);
    return v;
  }
  int state(Image_Handle *h) { return h->imdec == nullptr ? 0 : h->imdec->state; }
};

TEST_F(Workers, QueuedImagesAreDecodedInTheBackground) {
  static SyntheticControl c;
  c = SyntheticControl{};
  Image_Handle *a = nullptr, *b = nullptr;
  run([&] {
    add(&c);
    EXPECT_EQ(Images_slot(ctx)->images->workerCount, 2);
    a = fromBytes(Synthetic_picture(90, 40, 30, 7));
    b = fromBytes(Synthetic_picture(90, 20, 10, 9));
    EXPECT_EQ(state(a), Image_State_Local);
    EXPECT_EQ(firstByte(a), -1); // nothing decoded yet, and a claim never decodes it here
    EXPECT_EQ(Image_pendingDecodes(ctx), 2);
    Error_readIgnoreErrOom();
  });
  // The scheduler ran until idle: the workers took both.
  run([&] {
    EXPECT_EQ(state(a), Image_State_Idle);
    EXPECT_EQ(state(b), Image_State_Idle);
    EXPECT_EQ(Image_pendingDecodes(ctx), 0);
    EXPECT_EQ(Error_readIgnoreErrOom(), 0); // passes with memory to spare report no shortage
    EXPECT_EQ(firstByte(a), 7);
    EXPECT_EQ(firstByte(b), 9);
    Image_Info info = {};
    EXPECT_EQ(Image_getInfo(a, &info, nullptr, nullptr), 0);
    EXPECT_EQ(info.width, 40);
    EXPECT_EQ(c.converts, 2);
    Image_destroy(a);
    Image_destroy(b);
  });
}

TEST_F(Workers, ImageWaitWaitsForTheWorkersPass) {
  static SyntheticControl c;
  c = SyntheticControl{};
  run([&] {
    add(&c);
    Image_Handle *a = fromBytes(Synthetic_picture(90, 33, 22, 5));
    EXPECT_EQ(Image_wait(a, 1), 0);
    Image_Info info = {};
    EXPECT_EQ(Image_getInfo(a, &info, nullptr, nullptr), 0);
    EXPECT_EQ(info.width, 33);
    EXPECT_TRUE(info.dimensionsFinal);
    Image_destroy(a);
  });
}

TEST_F(Workers, SuspendedWorkersStillDecodeLocalSourcesAndDeferRemoteOnes) {
  static SyntheticControl c;
  c = SyntheticControl{};
  Image_Handle *local = nullptr, *remote = nullptr;
  run([&] {
    add(&c);
    Image_suspendWorkers(ctx);
    local = fromBytes(Synthetic_picture(90, 8, 8, 1));
    remote = fromBytes(Synthetic_picture(90, 8, 8, 2));
    remote->imdec->state = Image_State_Remote; // as a URL on a server
  });
  run([&] {
    EXPECT_EQ(state(local), Image_State_Idle);
    EXPECT_EQ(state(remote), Image_State_Remote);
    EXPECT_GE(Images_slot(ctx)->images->deferredWakeups, 1);
    Image_resumeWorkers(ctx);
    EXPECT_EQ(Images_slot(ctx)->images->deferredWakeups, 0);
  });
  run([&] {
    EXPECT_EQ(state(remote), Image_State_Idle);
    EXPECT_EQ(firstByte(remote), 2);
    Image_destroy(local);
    Image_destroy(remote);
  });
}

// A remote picture whose source says it is not ready: the workers pass it
// over, unopened, until it is ready and queued again.
bool sourceReady;
int gatedIsReady(Kelda_Context *, Image_Source *) { return sourceReady ? 1 : 0; }

TEST_F(Workers, ARemoteSourceWaitsUntilItIsReady) {
  static SyntheticControl c;
  c = SyntheticControl{};
  sourceReady = false;
  Image_Handle *h = nullptr;
  run([&] {
    add(&c);
    h = fromBytes(Synthetic_picture(90, 6, 5, 0x37));
    h->imdec->state = Image_State_Remote; // as a URL on a server
    h->imdec->source->isReady = gatedIsReady;
  });
  run([&] {
    EXPECT_EQ(state(h), Image_State_Remote);
    EXPECT_EQ(c.recogniseCalls, 0);
    EXPECT_EQ(c.converts, 0);
    sourceReady = true;
    Image_Internal_queued(h->imdec);
  });
  run([&] {
    EXPECT_EQ(state(h), Image_State_Idle);
    EXPECT_EQ(c.converts, 1);
    EXPECT_EQ(firstByte(h), 0x37);
    Image_destroy(h);
  });
}

TEST_F(Workers, StoppingARunningDecodeLeavesAStillCopyAndInterruptsTheWorker) {
  static SyntheticControl c;
  holdAtGate(&c);
  Image_Handle *h = nullptr;
  int oldId = 0;
  run([&] {
    add(&c);
    h = fromBytes(Synthetic_picture(90, 16, 12, 0x42));
    oldId = Image_getId(h);
  });
  run([&] {
    EXPECT_EQ(state(h), Image_State_Decoding); // caught at the gate
    EXPECT_EQ(Image_pendingDecodes(ctx), 1);
    EXPECT_EQ(Image_stopPending(h), 0);        // only queued decodes: nothing happens
    EXPECT_EQ(Image_getId(h), oldId);
    EXPECT_EQ(Image_stop(h), 0);
    EXPECT_NE(Image_getId(h), oldId);
    EXPECT_EQ(state(h), Image_State_Idle);
    EXPECT_EQ(c.interrupted, 1);
    uint32_t flags = 0;
    EXPECT_EQ(firstByte(h, &flags), 0x42); // what was decoded so far
    EXPECT_TRUE(flags & Image_Status_StillCopy);
    Image_Info info = {};
    EXPECT_EQ(Image_getInfo(h, &info, nullptr, nullptr), 0);
    EXPECT_EQ(info.width, 16);
    // The instance left is the copy only.
    EXPECT_EQ(Images_slot(ctx)->images->first, h->imdec);
    EXPECT_EQ(Images_slot(ctx)->images->last, h->imdec);
    Image_destroy(h);
  });
}

// What a claim held while the worker decodes is not accounted in the image
// cache when released; once the image is finished it is.
TEST_F(Workers, AReleaseDuringDecodingLeavesTheBitmapOutsideTheCache) {
  static SyntheticControl c;
  holdAtGate(&c);
  Image_Handle *h = nullptr;
  size_t before = 0;
  auto cached = [this] {
    size_t n = 0;
    ImageCache_getCurrentSize(ctx, &n);
    return n;
  };
  run([&] {
    add(&c);
    before = cached();
    h = fromBytes(Synthetic_picture(90, 16, 12, 0x42));
  });
  run([&] {
    ASSERT_EQ(state(h), Image_State_Decoding); // caught at the gate
    EXPECT_EQ(firstByte(h), 0x42);             // claimed and released
    EXPECT_EQ(cached(), before);
    Pal_Thread_semaphoreSignal(&gate);
  });
  run([&] {
    // The worker's pass ended on a finished image: its entry went in.
    EXPECT_EQ(state(h), Image_State_Idle);
    EXPECT_EQ(cached(), before + 12 * Wasp_Bitmap_naturalStride(16, 5));
    EXPECT_EQ(firstByte(h), 0x42);
    EXPECT_EQ(cached(), before + 12 * Wasp_Bitmap_naturalStride(16, 5));
    Image_destroy(h);
    EXPECT_EQ(cached(), before);
  });
}

TEST_F(Workers, StopPendingOnAQueuedImageLeavesAFailedStillWithTheOldSize) {
  static SyntheticControl c;
  c = SyntheticControl{};
  run([&] {
    add(&c);
    Image_Handle *h = nullptr;
    store.push_back(Synthetic_picture(90, 64, 48, 3));
    EStream *s = EStream_fromMemory(store.back().data(), store.back().size());
    ASSERT_EQ(Image_createFromEStream(ctx, s, nullptr, nullptr, 50, 40, 0, &h), 0);
    EXPECT_EQ(state(h), Image_State_Local);
    int sizes[2] = {0, 0};
    struct Cb {
      static void resize(void *u, int w, int hh, int) {
        ((int *)u)[0] = w;
        ((int *)u)[1] = hh;
      }
    };
    Image_setCallBackFunctions(h, nullptr, Cb::resize, sizes);
    EXPECT_EQ(Image_stopPending(h), 0);
    EXPECT_EQ(state(h), Image_State_Failed);
    EXPECT_EQ(sizes[0], 50); // told the size it keeps
    EXPECT_EQ(sizes[1], 40);
    EXPECT_EQ(firstByte(h), -1);
    Image_destroy(h);
  });
  run([&] { EXPECT_EQ(c.converts, 0); });
}

TEST_F(Workers, DestroyingDuringADecodeWaitsForTheWorker) {
  static SyntheticControl c;
  holdAtGate(&c);
  Image_Handle *h = openSynthetic(&c, 16, 12, 1), *second = nullptr;
  run([&] {
    EXPECT_EQ(state(h), Image_State_Decoding);
    ASSERT_EQ(Image_createFromImage(h, &second), 0);
    Image_halt(h); // another handle holds the instance: it stays
    EXPECT_EQ(h->imdec, nullptr);
    EXPECT_NE(Images_slot(ctx)->images->first, nullptr);
    Image_destroy(h);
    Image_destroy(second); // the last: the worker is interrupted and waited for
    EXPECT_EQ(c.interrupted, 1);
    EXPECT_EQ(Images_slot(ctx)->images->first, nullptr);
  });
}

/* ---- the presentation clock ----------------------------------------------------------------- */

std::vector<uint32_t> alarms;
std::vector<int> changes;
PluginControl *rearming = nullptr;

void onAlarm(Kelda_Context *, void *data) {
  alarms.push_back(Pal_ms_clock());
  if (data != nullptr && alarms.size() == 1) {
    PluginControl_setAlarmInAlarm(rearming, 0, 900);
    PluginControl_setAlarmInAlarm(rearming, 0, 800);
  }
}
void onChange(PluginControl *, void *, const PluginControl_Change *change) {
  changes.push_back(change->oldState * 10 + change->newState);
}

TEST_F(Workers, ClockPausesResumesAndRewinds) {
  alarms.clear();
  changes.clear();
  PluginControl *p = nullptr;
  run([&] {
    ASSERT_EQ(PluginControl_create(ctx, &p), 0);
    PluginControl_setStreamAlarmHandler(p, 0, onAlarm, nullptr);
    PluginControl_setStreamStateChangeHandler(p, 0, onChange, nullptr);
    EXPECT_EQ(PluginControl_start(p), 0);
  });
  at(1700);
  uint32_t ms = 0;
  run([&] {
    PluginControl_pause(p);
    PluginControl_read(p, &ms);
    EXPECT_EQ(ms, 700u);
    EXPECT_EQ(PluginControl_setAlarm(p, 0, 1000), 0);
    EXPECT_EQ(PluginControl_setAlarm(p, 0, 2000), 0); // the first alarm stays
  });
  at(6700); // five seconds later: still paused
  run([&] {
    PluginControl_read(p, &ms);
    EXPECT_EQ(ms, 700u);
    EXPECT_EQ(PluginControl_start(p), 0);
  });
  at(6999);
  EXPECT_TRUE(alarms.empty());
  at(7000); // 300 ms after the restart
  EXPECT_EQ(alarms, (std::vector<uint32_t>{7000}));
  run([&] {
    EXPECT_EQ(PluginControl_setAlarm(p, 1, 5000), 0);
    PluginControl_stop(p);
    PluginControl_read(p, &ms);
    EXPECT_EQ(ms, 0u);
    EXPECT_EQ(PluginControl_start(p), 0); // from 0, with no alarm left
  });
  at(20000);
  EXPECT_EQ(alarms.size(), 1u);
  run([&] {
    PluginControl_read(p, &ms);
    EXPECT_EQ(ms, 13000u);
    PluginControl_deactivate(p);
    PluginControl_deactivate(p);
    EXPECT_EQ(PluginControl_start(p), 0);
    EXPECT_EQ(PluginControl_getState(p), PluginControl_Deactivated);
    PluginControl_destroy(p);
  });
  // stopped->playing, playing->paused, paused->playing, playing->stopped,
  // stopped->playing, playing->deactivated.
  EXPECT_EQ(changes, (std::vector<int>{1, 12, 21, 10, 1, 14}));
}

TEST_F(Workers, AnAlarmRearmedTwiceFromItsHandlerKeepsTheEarlierTime) {
  alarms.clear();
  run([&] {
    ASSERT_EQ(PluginControl_create(ctx, &rearming), 0);
    PluginControl_setStreamAlarmHandler(rearming, 0, onAlarm, (void *)1);
    EXPECT_EQ(PluginControl_start(rearming), 0);
    EXPECT_EQ(PluginControl_setAlarm(rearming, 0, 100), 0);
  });
  at(1100);
  at(1850);
  EXPECT_EQ(alarms, (std::vector<uint32_t>{1100, 1850})); // re-armed at 800, not 900
  run([&] { PluginControl_destroy(rearming); });
}

/* ---- animations ------------------------------------------------------------------------------ */

TEST_F(Workers, AnimationFramesFollowTheClockOnTheDetachedWorker) {
  static SyntheticControl c;
  c = SyntheticControl{};
  c.frames = 4;
  c.ring = 2;
  Image_Handle *h = nullptr;
  static int notified;
  notified = 0;
  struct Cb {
    static void changed(void *, int, int, int, int) { notified++; }
  };
  run([&] {
    add(&c);
    h = fromBytes(Synthetic_picture(90, 10, 10, 20));
    Image_setCallBackFunctions(h, Cb::changed, nullptr, nullptr);
  });
  uint32_t flags = 0;
  run([&] {
    EXPECT_EQ(state(h), Image_State_Detached);
    EXPECT_EQ(Images_slot(ctx)->images->detachedWorker >= 0, true);
    EXPECT_EQ(firstByte(h, &flags), 20);
    EXPECT_TRUE(flags & Image_Info_Animated);
    // Both ring frames are shown (0 and 100): the decoder was told to wait.
    // Every other frame request on the detached worker yields to the other
    // animations (0x1C08) before it is served.
    EXPECT_EQ(c.published, 2);
    EXPECT_EQ(c.stepResults,
              (std::vector<int>{Image_Anim_FrameReady, Image_Anim_MoreToDo, Image_Anim_NothingToDo}));
    EXPECT_EQ(Image_Internal_pendingFrames(h->imdec), 1);
  });
  int before = notified;
  at(1100); // frame 1 due: frame 0 is freed and the decoder fills it
  run([&] {
    EXPECT_EQ(firstByte(h), 21);
    EXPECT_GT(notified, before);
    EXPECT_EQ(c.published, 3);
  });
  at(1250);
  at(1300);
  run([&] {
    EXPECT_EQ(firstByte(h), 23);
    EXPECT_EQ(c.published, 4);
  });
  at(1400);
  run([&] {
    // After the last frame the decoder ends the animation; its last frame stays.
    EXPECT_EQ(state(h), Image_State_Idle);
    EXPECT_EQ(firstByte(h), 23);
    Image_destroy(h);
  });
}

TEST_F(Workers, TheAlarmMakesTheLastDueFrameCurrentAndRearmsForTheNext) {
  static SyntheticControl c;
  c = SyntheticControl{};
  c.frames = 5;
  c.ring = 4;
  Image_Handle *h = openSynthetic(&c, 4, 4, 50);
  // A decoder step makes one frame per wake-up of the detached worker.
  for (int k = 0; k < 4 && c.published < 4; k++) run([&] { Image_Internal_wakeupDetached(ctx); });
  run([&] { EXPECT_EQ(c.published, 4); }); // 0, 100, 200 and 300 shown ahead of the clock
  at(1250);                                // the alarm for 100 comes late
  run([&] {
    EXPECT_EQ(firstByte(h), 52); // 200 is current; 0 and 100 expired
    Image_Frame *f = h->imdec->shown;
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->time, 200u);
    ASSERT_NE(f->next, nullptr);
    EXPECT_EQ(f->next->time, 300u);
    EXPECT_EQ(c.published, 5); // a freed frame took the last picture
  });
  at(1300);
  run([&] {
    EXPECT_EQ(firstByte(h), 53);
    Image_destroy(h);
  });
}

TEST_F(Workers, StoppingTheClockRewindsThroughTheDecodersAnimationControl) {
  static SyntheticControl c;
  c = SyntheticControl{};
  c.frames = 100;
  c.ring = 2;
  Image_Handle *h = openSynthetic(&c, 4, 4, 10);
  at(1100);
  run([&] {
    EXPECT_EQ(firstByte(h), 11);
    EXPECT_EQ(Image_stop(h), 0); // a detached animation: only its clock stops
    EXPECT_EQ(state(h), Image_State_Detached);
  });
  run([&] {
    EXPECT_EQ(c.animCtrlCalls, 1);
    EXPECT_EQ(c.lastCommand & (Image_AnimCommand_Changed | Image_AnimCommand_Rewind),
              Image_AnimCommand_Changed | Image_AnimCommand_Rewind);
    // Flushed: the current frame starts the clock again at 0.
    EXPECT_EQ(h->imdec->shown->time, 0u);
    EXPECT_EQ(firstByte(h), 11);
    EXPECT_EQ(Image_startAnimation(h), 0);
  });
  run([&] {
    EXPECT_EQ(c.lastCommand & Image_AnimCommand_Playing, Image_AnimCommand_Playing);
    EXPECT_EQ(Image_pauseAnimation(h), 0);
    EXPECT_EQ(PluginControl_getState(h->imdec->control), PluginControl_Paused);
    Image_halt(h); // the last handle: the animation and its clock go
    EXPECT_EQ(Images_slot(ctx)->images->first, nullptr);
    EXPECT_EQ(Images_slot(ctx)->images->firstDetached, nullptr);
    Image_destroy(h);
  });
}

TEST_F(Workers, PlayOnceStopsAdvancingAfterTheFirstLoop) {
  static SyntheticControl c;
  c = SyntheticControl{};
  c.frames = 50;
  c.ring = 2;
  c.loopFrom = 2;
  Image_Handle *h = openSynthetic(&c, 4, 4, 10, Image_Flag_PlayOnce);
  at(1100);
  at(1200); // frame 2 carries loop 1
  int published = 0;
  run([&] {
    EXPECT_EQ(firstByte(h), 12);
    int loop = -1;
    EXPECT_EQ(Image_getInfo(h, nullptr, &loop, nullptr), 0);
    EXPECT_EQ(loop, 1);
    published = c.published;
  });
  at(1300);
  at(1400);
  run([&] {
    EXPECT_EQ(c.published, published); // the detached worker skips it now
    Image_destroy(h);
  });
}

/* ---- animated GIF ------------------------------------------------------------------------------ */

struct GifFrameSpec {
  int left, top, width, height;
  int delay, disposal, transparent; // transparent -1 for none
  std::vector<uint8_t> indices;
};

// A 2 x 2 GIF89a of red, green and blue (exact in b5g6r5) with a looping
// extension asking for loops repeats.
std::vector<uint8_t> animatedGif(const std::vector<GifFrameSpec> &frames, int loops) {
  std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x81, 0, 0,
                            0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  const uint8_t app[] = {'!', 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0',
                         3, 1, (uint8_t)loops, 0, 0};
  g.insert(g.end(), app, app + sizeof app);
  for (const GifFrameSpec &f : frames) {
    uint8_t packed = (uint8_t)((f.disposal << 2) | (f.transparent >= 0 ? 1 : 0));
    const uint8_t gce[] = {'!', 0xF9, 4, packed, (uint8_t)f.delay, 0, (uint8_t)(f.transparent < 0 ? 0 : f.transparent), 0};
    g.insert(g.end(), gce, gce + 8);
    const uint8_t d[] = {',', (uint8_t)f.left, 0, (uint8_t)f.top, 0, (uint8_t)f.width, 0, (uint8_t)f.height, 0, 0};
    g.insert(g.end(), d, d + 10);
    g.push_back(2);
    std::vector<uint8_t> data = literalLzw(f.indices, 2);
    g.push_back((uint8_t)data.size());
    g.insert(g.end(), data.begin(), data.end());
    g.push_back(0);
  }
  g.push_back(';');
  return g;
}

// Animated GIFs in both modes: frames from the ring of the detached worker,
// or with "LowMemoryAnimations" on rendered by the decoder when claimed and
// dropped when released.
class AnimatedGif : public Workers, public testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    Workers::SetUp();
    run([this] { Images_slot(ctx)->images->lowMemoryAnimations = GetParam(); });
  }
  bool lowMemory() const { return GetParam(); }
  // Registers the GIF decoder and opens gif as an animation on the
  // engine's thread.
  Image_Handle *openGif(const std::vector<uint8_t> &gif) {
    Image_Handle *h = nullptr;
    run([&] {
      EXPECT_EQ(Image_registerDecoder(ctx, Image_Gif_getDecoder()), 0);
      h = fromBytes(gif, 0x8 | 0x4);
    });
    return h;
  }
  // Frames holding bitmaps (between claims a low-memory animation keeps
  // none once its first frame has had its time).
  int framesWithBitmaps(Image_Handle *h) {
    int n = 0;
    Image_Imdec *i = h->imdec;
    for (int k = 0; i != nullptr && i->frames != nullptr && k < i->frameCapacity; k++)
      n += i->frames[k].bitmap != nullptr || i->frames[k].alpha != nullptr;
    return n;
  }
};

INSTANTIATE_TEST_SUITE_P(Modes, AnimatedGif, testing::Bool(), [](const testing::TestParamInfo<bool> &p) {
  return std::string(p.param ? "LowMemory" : "Ring");
});

TEST_P(AnimatedGif, FramesComposeAndLoopOnTheClock) {
  enum { Red = 0xF800, Green = 0x07E0, Blue = 0x001F };
  auto gif = animatedGif({{0, 0, 2, 2, 10, 0, -1, {1, 1, 1, 1}},   // red, 100 ms
                          {1, 1, 1, 1, 20, 2, -1, {2}},            // green dot, 200 ms, then cleared
                          {0, 0, 2, 2, 5, 0, 0, {0, 3, 0, 0}}},    // blue dot over the rest, 100 ms
                         1);                                       // one repeat: two passes
  Image_Handle *h = openGif(gif);
  run([&] {
    EXPECT_EQ(state(h), lowMemory() ? Image_State_LowMemoryAnim : Image_State_Detached);
    EXPECT_EQ((h->imdec->flags & Image_Flag_LowMemoryAnimation) != 0, lowMemory());
    EXPECT_EQ(pixel(h, 0, 0), std::make_pair((int)Red, 255));
  });
  at(1100);
  run([&] {
    EXPECT_EQ(pixel(h, 0, 0), std::make_pair((int)Red, 255)); // built on the first frame
    EXPECT_EQ(pixel(h, 1, 1), std::make_pair((int)Green, 255));
    if (lowMemory()) {
      EXPECT_EQ(framesWithBitmaps(h), 0);
      EXPECT_EQ(Images_slot(ctx)->images->firstDetached, nullptr); // never on the detached worker
    }
  });
  at(1300);
  run([&] {
    EXPECT_EQ(pixel(h, 1, 0), std::make_pair((int)Blue, 255));
    EXPECT_EQ(pixel(h, 0, 0), std::make_pair((int)Red, 255)); // transparent: what was there stays
    EXPECT_EQ(pixel(h, 1, 1).second, 0);                       // the green dot was disposed of
  });
  at(1400); // the second pass starts over
  run([&] {
    EXPECT_EQ(pixel(h, 1, 0), std::make_pair((int)Red, 255));
    int loop = 0;
    EXPECT_EQ(Image_getInfo(h, nullptr, &loop, nullptr), 0);
    EXPECT_EQ(loop, 1);
  });
  at(1500);
  at(1700);
  at(1800);
  at(2500);
  run([&] {
    // Two passes played: the last frame stays.
    EXPECT_EQ(pixel(h, 1, 0), std::make_pair((int)Blue, 255));
    EXPECT_EQ(pixel(h, 0, 0), std::make_pair((int)Red, 255));
    EXPECT_EQ(state(h), lowMemory() ? Image_State_AnimEnded : Image_State_Detached);
    int loop = 0;
    EXPECT_EQ(Image_getInfo(h, nullptr, &loop, nullptr), 0);
    EXPECT_EQ(loop, 1);
    Image_destroy(h);
  });
}

// Scaled and squim claims of an animation serve the current frame; a
// low-memory animation renders it for them and keeps nothing afterwards.
TEST_P(AnimatedGif, ScaledAndSquimClaimsShowTheCurrentFrame) {
  enum { Red = 0xF800, Green = 0x07E0 };
  auto gif = animatedGif({{0, 0, 2, 2, 10, 0, 0, {1, 1, 1, 0}}, // red, a transparent corner
                          {1, 1, 1, 1, 10, 0, -1, {2}}},        // green dot in it
                         0);
  Image_Handle *h = openGif(gif);
  at(1100);
  run([&] {
    const Image_Transform t = {4, 4, 0, 0, 0, 4, 4};
    Wasp_Bitmap *b = nullptr, *a = nullptr;
    Image_Claim *claim = nullptr;
    ASSERT_EQ(Image_claim(h, Pixel_Format_b5g6r5, Pixel_Format_g8, nullptr, nullptr, Image_Claim_NeverDecode, &t, &b,
                          &a, nullptr, &claim),
              0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, 4);
    EXPECT_EQ(*(uint16_t *)Wasp_Bitmap_pixelAt(b, 0, 0), Red);
    EXPECT_EQ(*(uint16_t *)Wasp_Bitmap_pixelAt(b, 3, 3), Green);
    Image_release(h, claim);
    if (lowMemory()) {
      EXPECT_EQ(framesWithBitmaps(h), 0);
    }
    Wasp_Squim *squim = nullptr;
    ASSERT_EQ(Image_claimSquim(h, Pixel_Format_b5g6r5, Pixel_Format_g8, nullptr, nullptr, Image_Claim_NeverDecode,
                               &t, &squim, nullptr, &claim),
              0);
    ASSERT_NE(squim, nullptr);
    EXPECT_EQ(Wasp_Squim_getWidth(squim), 4);
    EXPECT_EQ(Wasp_Squim_getHeight(squim), 4);
    EXPECT_EQ(Wasp_Squim_isTransparent(squim), 0); // the green dot filled the corner
    Image_release(h, claim);
    if (lowMemory()) {
      EXPECT_EQ(framesWithBitmaps(h), 0);
    }
    Image_destroy(h);
  });
}

TEST_P(AnimatedGif, AFrameRestoredToPreviousLeavesTheDisposalBeforeItInForce) {
  enum { Red = 0xF800, Green = 0x07E0, Blue = 0x001F };
  auto gif = animatedGif({{0, 0, 2, 2, 10, 0, -1, {1, 1, 1, 1}}, // red
                          {1, 1, 1, 1, 10, 2, -1, {2}},          // green dot, then cleared
                          {0, 0, 1, 1, 10, 3, -1, {3}},          // blue dot, then restored
                          {1, 0, 1, 1, 10, 0, -1, {3}}},         // blue dot on what is left
                         0);
  Image_Handle *h = openGif(gif);
  at(1100);
  at(1200);
  run([&] {
    EXPECT_EQ(pixel(h, 0, 0), std::make_pair((int)Blue, 255));
    EXPECT_EQ(pixel(h, 1, 1).second, 0); // the green dot's area was cleared
  });
  at(1300);
  run([&] {
    EXPECT_EQ(pixel(h, 0, 0), std::make_pair((int)Red, 255)); // the blue dot restored away
    EXPECT_EQ(pixel(h, 1, 0), std::make_pair((int)Blue, 255));
    EXPECT_EQ(pixel(h, 1, 1).second, 0); // still cleared
    EXPECT_EQ(pixel(h, 0, 1), std::make_pair((int)Red, 255));
    Image_destroy(h);
  });
}

TEST_P(AnimatedGif, RestartingAfterTheLastLoopPlaysFromTheFirstFrame) {
  enum { Red = 0xF800, Green = 0x07E0, Blue = 0x001F };
  auto gif = animatedGif({{0, 0, 2, 2, 10, 0, -1, {1, 1, 1, 1}},  // red, 100 ms
                          {0, 0, 2, 2, 10, 0, -1, {2, 2, 2, 2}},  // green, 100 ms
                          {0, 0, 2, 2, 10, 0, -1, {3, 3, 3, 3}}}, // blue, 100 ms
                         0);
  // The looping extension asks for 0 repeats, which is endless: drop it to
  // play once.
  gif.erase(gif.begin() + 25, gif.begin() + 44);
  Image_Handle *h = openGif(gif);
  for (uint32_t t : {1100u, 1200u, 1300u, 1400u}) at(t);
  run([&] {
    EXPECT_EQ(pixel(h, 0, 0).first, (int)Blue); // played once: the last frame stays
    if (lowMemory()) {
      EXPECT_EQ(state(h), Image_State_AnimEnded);
    }
    EXPECT_EQ(Image_restartAnimation(h), 0);
  });
  at(1401);
  run([&] {
    EXPECT_EQ(pixel(h, 0, 0).first, (int)Red);
    if (lowMemory()) {
      EXPECT_EQ(state(h), Image_State_LowMemoryAnim);
    }
  });
  at(1501);
  run([&] { EXPECT_EQ(pixel(h, 0, 0).first, (int)Green); });
  // Paused, the clock and the picture stay; started again, it goes on.
  run([&] { EXPECT_EQ(Image_pauseAnimation(h), 0); });
  at(3000);
  run([&] {
    EXPECT_EQ(pixel(h, 0, 0).first, (int)Green);
    EXPECT_EQ(Image_startAnimation(h), 0);
  });
  at(3100);
  run([&] {
    EXPECT_EQ(pixel(h, 0, 0).first, (int)Blue);
    Image_destroy(h);
  });
}

// An endless animation over a stream that cannot go back plays once and
// keeps its last frame; a restart leaves it so. Neither fails the picture.
TEST_F(Workers, AnAnimationOverAStreamThatCannotSeekPlaysOnce) {
  enum { Green = 0x07E0 };
  auto gif = animatedGif({{0, 0, 2, 2, 10, 0, -1, {1, 1, 1, 1}}, {0, 0, 2, 2, 10, 0, -1, {2, 2, 2, 2}}}, 0);
  Image_Handle *h = nullptr;
  run([&] {
    EXPECT_EQ(Image_registerDecoder(ctx, Image_Gif_getDecoder()), 0);
    h = fromBytes(gif, 0x8 | 0x4);
  });
  run([&] {
    ASSERT_EQ(state(h), Image_State_Detached);
    h->imdec->stream->seek = nullptr; // from here on the stream only reads forwards
  });
  for (uint32_t t : {1100u, 1200u, 1300u, 1400u}) at(t);
  run([&] {
    EXPECT_NE(state(h), Image_State_Failed);
    EXPECT_EQ(pixel(h, 0, 0).first, (int)Green);
    EXPECT_EQ(Image_restartAnimation(h), 0);
  });
  at(1500);
  run([&] {
    EXPECT_NE(state(h), Image_State_Failed);
    EXPECT_EQ(pixel(h, 0, 0).first, (int)Green);
    Image_destroy(h);
  });
}

// A claim of a low-memory animation renders its frame: every allocation
// failure on the way ends with no picture and nothing left behind, and a
// stop leaves a still copy of the frame the clock is at.
TEST_F(Workers, LowMemoryFramesRenderCleanlyAndStopLeavesTheCurrentOne) {
  auto gif = animatedGif({{0, 0, 2, 2, 10, 0, -1, {1, 1, 1, 1}},  // red
                          {1, 1, 1, 1, 10, 0, -1, {2}},           // green dot
                          {0, 0, 2, 2, 10, 0, 0, {0, 3, 0, 0}}},  // blue dot over the rest
                         0);
  static Image_Handle *h;
  h = nullptr;
  run([&] {
    Images_slot(ctx)->images->lowMemoryAnimations = 1;
    EXPECT_EQ(Image_registerDecoder(ctx, Image_Gif_getDecoder()), 0);
    h = fromBytes(gif, 0x8 | 0x4);
  });
  at(1100);
  at(1200); // the third frame, built on both before it
  struct Work {
    static int claimOnce(void *) {
      Wasp_Bitmap *b = nullptr, *a = nullptr;
      Image_Claim *claim = nullptr;
      int err = Image_claim(h, Pixel_Format_b5g6r5, Pixel_Format_g8, nullptr, nullptr, 0, nullptr, &b, &a, nullptr,
                            &claim);
      if (err != 0) return err;
      bool right = b != nullptr && a != nullptr && *(uint16_t *)Wasp_Bitmap_pixelAt(b, 1, 0) == 0x001F &&
                   *(uint16_t *)Wasp_Bitmap_pixelAt(b, 1, 1) == 0x07E0 && *Wasp_Bitmap_pixelAt(a, 0, 1) == 255;
      Image_release(h, claim);
      return right ? 0 : Error_OutOfMemory;
    }
  };
  expectEveryFailureClean(Work::claimOnce, 10);
  run([&] {
    EXPECT_EQ(state(h), Image_State_LowMemoryAnim);
    int oldId = Image_getId(h);
    EXPECT_EQ(Image_stop(h), 0);
    EXPECT_NE(Image_getId(h), oldId);
    EXPECT_EQ(state(h), Image_State_Idle);
    uint32_t flags = 0;
    firstByte(h, &flags);
    EXPECT_TRUE(flags & Image_Status_StillCopy);
    EXPECT_EQ(pixel(h, 0, 0), std::make_pair(0xF800, 255));
    EXPECT_EQ(pixel(h, 1, 0), std::make_pair(0x001F, 255));
    EXPECT_EQ(pixel(h, 1, 1), std::make_pair(0x07E0, 255));
    Image_destroy(h);
  });
}

TEST_F(Workers, ALowMemoryAnimationPlayedOnceEndsAtTheStartOfItsSecondPass) {
  auto gif = animatedGif({{0, 0, 2, 2, 10, 0, -1, {1, 1, 1, 1}}, {0, 0, 2, 2, 10, 0, -1, {2, 2, 2, 2}}}, 0);
  Image_Handle *h = nullptr;
  run([&] {
    Images_slot(ctx)->images->lowMemoryAnimations = 1;
    EXPECT_EQ(Image_registerDecoder(ctx, Image_Gif_getDecoder()), 0);
    h = fromBytes(gif, 0x8 | 0x4 | Image_Flag_PlayOnce);
  });
  at(1100);
  at(1200); // the second pass, loop 1
  run([&] { EXPECT_EQ(state(h), Image_State_LowMemoryAnim); });
  at(1300);
  at(1400);
  run([&] {
    EXPECT_EQ(state(h), Image_State_AnimEnded);
    EXPECT_EQ(pixel(h, 0, 0).first, 0xF800);
    Image_destroy(h);
  });
}

// Cut files and the corpus's GIFs, damaged ones included, in low-memory
// mode: an animation needs two whole frames; the rest stay still pictures,
// and claims along the clock never fail.
TEST_F(Workers, LowMemoryAnimationsOfDamagedFilesEndCleanly) {
  std::vector<GifFrameSpec> frames = {{0, 0, 2, 2, 10, 0, -1, {1, 1, 1, 1}},
                                      {1, 1, 1, 1, 10, 2, -1, {2}},
                                      {0, 0, 2, 2, 3, 3, 0, {0, 3, 0, 0}}};
  auto gif = animatedGif(frames, 0);
  // Where the second frame's data ends (its block terminator included).
  size_t secondEnd = animatedGif({frames[0], frames[1]}, 0).size() - 1;
  std::vector<std::vector<uint8_t>> files;
  for (size_t n = 30; n < gif.size(); n++) files.emplace_back(gif.begin(), gif.begin() + n);
  size_t cuts = files.size();
  std::string dir = std::string(KELDA_CORPUS_DIR) + "/gif/";
  for (const char *name : {"any-disposal.gif", "dispose_bgnd.gif", "fire.gif", "iss634.gif",
                                  "issue-208-block-type-beta.gif", "decompression_bomb_extents.gif", "zero_width.gif",
                                  "alpha_gif_a.gif", "x-trans.gif", "multiple_comments.gif"})
    if (access((dir + name).c_str(), R_OK) == 0) files.push_back(readFile(dir + name));
  run([&] {
    Images_slot(ctx)->images->lowMemoryAnimations = 1;
    EXPECT_EQ(Image_registerDecoder(ctx, Image_Gif_getDecoder()), 0);
  });
  uint32_t time = core->clockBase;
  for (size_t k = 0; k < files.size(); k++) {
    Image_Handle *h = nullptr;
    run([&] { h = fromBytes(files[k], 0x8 | 0x4); });
    if (k < cuts) {
      bool animates = files[k].size() >= secondEnd;
      run([&] { EXPECT_EQ(state(h) == Image_State_LowMemoryAnim, animates) << files[k].size(); });
    }
    for (int step = 0; step < 6; step++) {
      time += 100;
      at(time);
      run([&] {
        Wasp_Bitmap *b = nullptr;
        Image_Claim *claim = nullptr;
        EXPECT_EQ(Image_claim(h, Pixel_Format_b5g6r5, Pixel_Format_g8, nullptr, nullptr, Image_Claim_NeverDecode,
                              nullptr, &b, nullptr, nullptr, &claim),
                  0)
            << k;
        Image_release(h, claim);
      });
    }
    run([&] { Image_destroy(h); });
  }
}

TEST_F(Workers, AGifDecodedOnDemandStaysAStillOfItsFirstFrame) {
  auto gif = animatedGif({{0, 0, 2, 2, 10, 0, -1, {1, 1, 1, 1}}, {0, 0, 2, 2, 10, 0, -1, {2, 2, 2, 2}}}, 0);
  run([&] {
    EXPECT_EQ(Image_registerDecoder(ctx, Image_Gif_getDecoder()), 0);
    Image_Handle *h = fromBytes(gif, 0x8 | 0x4 | Image_Flag_Synchronous);
    Wasp_Bitmap *b = nullptr;
    Image_Claim *claim = nullptr;
    ASSERT_EQ(Image_claim(h, Pixel_Format_b5g6r5, Pixel_Format_g8, nullptr, nullptr, 0, nullptr, &b, nullptr, nullptr,
                          &claim),
              0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(*(uint16_t *)Wasp_Bitmap_pixelAt(b, 1, 1), 0xF800);
    Image_release(h, claim);
    EXPECT_EQ(state(h), Image_State_Idle);
    Image_destroy(h);
  });
}

// The composited frames of animated corpus GIFs, taken from the animation
// as its clock reaches each frame's time, against the reference decoder's
// coalesced frames: equal colour where both are opaque, transparent where
// the reference is.
TEST_P(AnimatedGif, CorpusFilesMatchTheReferenceFrameByFrame) {
  const char *names[] = {"any-disposal.gif", "dispose_bgnd.gif", "fire.gif", "multiple_comments.gif", "iss634.gif"};
  std::string dir = std::string(KELDA_CORPUS_DIR) + "/gif/";
  if (access(dir.c_str(), R_OK) != 0) GTEST_SKIP() << "corpus absent";
  if (!referenceDecoderPresent()) GTEST_SKIP() << "reference decoder absent";
  run([&] { EXPECT_EQ(Image_registerDecoder(ctx, Image_Gif_getDecoder()), 0); });
  for (const char *name : names) {
    std::string path = dir + name;
    std::string info = runCommand(std::string(ReferenceConvert) + " '" + path + "' -coalesce -format '%w %h %T\\n' info:");
    std::vector<int> delays;
    int width = 0, height = 0;
    for (size_t at = 0; at < info.size();) {
      size_t end = info.find('\n', at);
      if (end == std::string::npos) end = info.size();
      int w = 0, h = 0, d = 0;
      if (sscanf(info.substr(at, end - at).c_str(), "%d %d %d", &w, &h, &d) == 3) {
        width = w;
        height = h;
        delays.push_back(d);
      }
      at = end + 1;
    }
    std::string rgba = runCommand(std::string(ReferenceConvert) + " '" + path + "' -coalesce -depth 8 rgba:-");
    size_t frameBytes = (size_t)width * height * 4;
    ASSERT_EQ(rgba.size(), frameBytes * delays.size()) << name;
    std::vector<uint8_t> bytes = readFile(path);
    Image_Handle *h = nullptr;
    uint32_t time = core->clockBase + 1000; // engine time only moves forwards
    at(time);
    run([&] { h = fromBytes(bytes, 0x8 | 0x4); });
    size_t frames = std::min<size_t>(delays.size(), 12);
    for (size_t k = 0; k < frames; k++) {
      if (k > 0) time += (uint32_t)(delays[k - 1] < 10 ? 10 : delays[k - 1]) * 10;
      at(time);
      run([&] {
        Wasp_Bitmap *b = nullptr, *a = nullptr;
        Image_Claim *claim = nullptr;
        ASSERT_EQ(Image_claim(h, Pixel_Format_b5g6r5, Pixel_Format_g8, nullptr, nullptr, Image_Claim_NeverDecode,
                              nullptr, &b, &a, nullptr, &claim),
                  0);
        ASSERT_NE(b, nullptr) << name << " frame " << k;
        ASSERT_EQ(b->width, width) << name;
        ASSERT_EQ(b->height, height) << name;
        const uint8_t *ref = (const uint8_t *)rgba.data() + frameBytes * k;
        std::vector<uint8_t> rgbx(ref, ref + frameBytes);
        std::vector<uint8_t> expect = toB5g6r5(ctx, rgbx.data(), width, height);
        int wrong = 0;
        for (int y = 0; y < height; y++) {
          for (int x = 0; x < width; x++) {
            int refAlpha = ref[((size_t)y * width + x) * 4 + 3];
            int ours = a == nullptr ? 255 : *Wasp_Bitmap_pixelAt(a, x, y);
            if (refAlpha == 0) {
              wrong += ours != 0;
            } else {
              uint16_t want = *(const uint16_t *)&expect[((size_t)y * width + x) * 2];
              wrong += ours != 255 || *(const uint16_t *)Wasp_Bitmap_pixelAt(b, x, y) != want;
            }
          }
        }
        EXPECT_EQ(wrong, 0) << name << " frame " << k;
        Image_release(h, claim);
        if (lowMemory() && k > 0) {
          EXPECT_EQ(framesWithBitmaps(h), 0) << name << " frame " << k;
        }
      });
    }
    run([&] { Image_destroy(h); });
  }
}

// ---- A remote picture: the caching file service with a scripted fetch
// that holds its response until the test lets it go.

struct RemoteFetch {
  Kelda_Context *ctx = nullptr;
  HttpFss_FetchCallback callback = nullptr;
  void *data = nullptr;
  HttpFss_ProgressCallback progress = nullptr;
  Pal_Thread_Semaphore *go = nullptr;
  std::vector<uint8_t> body;
  int opens = 0;
};
RemoteFetch remote;
const uint32_t kRemoteSlot = 12;

int remoteClose(File *) { return 0; }
int remoteGetInfo(File *, uint32_t item, void **value) {
  static uint64_t length;
  static int32_t status = 200;
  *value = nullptr;
  if (item == File_Info_Length) {
    length = remote.body.size();
    *value = &length;
    return 0;
  }
  if (item == File_Info_HttpStatus) {
    *value = &status;
    return 0;
  }
  return File_Err_UnknownItem;
}
int remoteGetHeader(File *, const char *, const char **value) {
  *value = nullptr;
  return 0;
}
int remoteGetAllHeaders(File *, const char **text) {
  *text = "";
  return 0;
}

File *remoteFile() {
  File *f = nullptr;
  EXPECT_EQ(fs_createFcb(nullptr, &f), 0);
  f->context = remote.ctx;
  f->slot = kRemoteSlot;
  return f;
}

// The response in two pieces, each with its progress report.
void remoteScript(void *) {
  Pal_Thread_semaphoreWait(remote.go);
  HttpFss_FetchEvent record = {};
  File *response = remoteFile();
  record.response = response;
  record.newContent = 1;
  int more = remote.callback(nullptr, HttpFss_Event_ResponseStart, remote.data, &record);
  File_close(response);
  const size_t half = remote.body.size() / 2;
  const size_t pieces[2][2] = {{0, half}, {half, remote.body.size()}};
  for (const auto &piece : pieces) {
    if (!more) return;
    record = {};
    record.data = remote.body.data() + piece[0];
    record.count = piece[1] - piece[0];
    more = remote.callback(nullptr, HttpFss_Event_Data, remote.data, &record);
    remote.progress(remote.ctx, remote.data, (uint32_t)record.count, (uint32_t)remote.body.size());
    Pal_Thread_yield(remote.ctx);
  }
  record = {};
  if (more) remote.callback(nullptr, HttpFss_Event_Complete, remote.data, &record);
}

int remoteOpenAsync(Kelda_Context *context, const Url *, int, uint32_t, uint32_t, HttpFss_FetchCallback callback,
                    void *data, uint32_t, const char *, HttpFss_ProgressCallback progress, File **file) {
  remote.opens++;
  remote.callback = callback;
  remote.data = data;
  remote.progress = progress;
  Pal_Thread *t = nullptr;
  int err = Pal_Thread_create(context, &t, 1, remoteScript, nullptr, "fetch", 0);
  if (err != 0) return err;
  Pal_Thread_detach(t);
  *file = remoteFile();
  return 0;
}

struct ProgressLog {
  std::vector<std::vector<int>> calls; // (received, total growth, phase) after creation's (0, 0, 3)
};
int logProgress(Kelda_Context *, void *data, int a, int b, int c, int d) {
  ((ProgressLog *)data)->calls.push_back({a, b, c, d});
  return 0;
}

// A picture at an http: URL is opened when it is created: it waits in the
// remote queue (not ready) until its response starts, then a worker decodes
// it while the rest arrives, and the creator's progress callback hears the
// bytes as they come.
TEST_F(Workers, ARemotePictureOpensAtOnceAndIsDecodedWhenItsResponseStarts) {
  static SyntheticControl c;
  c = SyntheticControl{};
  char tmpl[] = "/tmp/kelda-remote-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  setenv("KELDA_DIRECTORY", tmpl, 1);
  remote = RemoteFetch{};
  remote.ctx = ctx;
  remote.body = Synthetic_picture(90, 12, 9, 0x5A);
  remote.body.resize(64, 0);
  static Pal_Thread_Semaphore go;
  static ProgressLog log;
  log = ProgressLog{};
  Image_Handle *h = nullptr;
  run([&] {
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerLegacy), 0);
    Fss &service = Fs_get(ctx)->services[kRemoteSlot];
    service.name = "Remote";
    service.close = remoteClose;
    service.getInfo = remoteGetInfo;
    service.getHeader = remoteGetHeader;
    service.getAllHeaders = remoteGetAllHeaders;
    CacheFss_get(ctx)->openAsync = remoteOpenAsync;
    ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &go, 0, 1), 0);
    remote.go = &go;
    add(&c);
    Url *url = Url_create((const uint16_t *)u"http://example.test/picture.syn");
    ASSERT_NE(url, nullptr);
    ASSERT_EQ(Image_create(ctx, url, logProgress, &log, nullptr, nullptr, 0, 0, 0, &h), 0);
    Url_destroy(url);
    EXPECT_EQ(remote.opens, 1); // opened at once
  });
  run([&] {
    EXPECT_EQ(state(h), Image_State_Remote); // not ready: no worker took it
    EXPECT_EQ(h->imdec->source->isReady(ctx, h->imdec->source), 0);
    EXPECT_EQ(c.converts, 0);
    Pal_Thread_semaphoreSignal(&go);
  });
  run([&] {
    EXPECT_EQ(state(h), Image_State_Idle);
    EXPECT_EQ(firstByte(h), 0x5A);
    EXPECT_EQ(c.converts, 1);
    EXPECT_EQ(remote.opens, 1); // the early open was decoded, not a second one
    // Creation's report, then the bytes as they came.
    ASSERT_GE(log.calls.size(), 3u);
    EXPECT_EQ(log.calls[0], (std::vector<int>{0, 0, 3, 0}));
    EXPECT_EQ(log.calls[1][2], 0);
    int received = 0, total = 0;
    for (size_t k = 1; k < log.calls.size(); k++) {
      received += log.calls[k][0];
      total += log.calls[k][1];
      if (k > 1) {
        EXPECT_EQ(log.calls[k][2], 1);
      }
    }
    EXPECT_EQ(received, 64);
    EXPECT_EQ(total, 64);
    Image_destroy(h);
    Pal_Thread_semaphoreDestroy(&go);
    Fs_get(ctx)->services[kRemoteSlot] = Fss{};
    Fs_finalise(ctx, Fs_Systems_registerLegacy);
  });
  EXPECT_EQ(system((std::string("rm -rf ") + tmpl).c_str()), 0);
}

#ifdef KELDA_HAVE_GIFLIB
// An animated GIF as giflib reads it: each frame composed from the rasters
// with the file's disposals (restore-to-background leaves the area
// transparent, as there is no background colour), the time each frame is
// shown (delays of 0-9 hundredths count as 10) and the passes to play (the
// last looping extension's count + 1; 0 for endless; 1 without one).
struct GiflibAnimation {
  int width = 0, height = 0;
  std::vector<std::vector<uint8_t>> rgba; // one composed frame each
  std::vector<uint32_t> shownMs;
  int passes = 1;
};

bool giflibAnimation(const std::string &path, GiflibAnimation *out) {
  int error = 0;
  GifFileType *gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) return false;
  bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 2 && gif->SWidth > 0 && gif->SHeight > 0 &&
            (size_t)gif->SWidth * gif->SHeight <= 1000000;
  if (!ok) {
    DGifCloseFile(gif, &error);
    return false;
  }
  out->width = gif->SWidth;
  out->height = gif->SHeight;
  auto loops = [&](const ExtensionBlock *blocks, int count) {
    bool looping = false;
    for (int k = 0; k < count; k++) {
      const ExtensionBlock &b = blocks[k];
      if (b.Function == APPLICATION_EXT_FUNC_CODE)
        looping = b.ByteCount >= 11 && (memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0 || memcmp(b.Bytes, "ANIMEXTS1.0", 11) == 0);
      else if (b.Function == CONTINUE_EXT_FUNC_CODE && looping && b.ByteCount >= 3 && (b.Bytes[0] & 7) == 1) {
        int n = b.Bytes[1] | b.Bytes[2] << 8;
        out->passes = n == 0 ? 0 : n + 1;
      }
    }
  };
  std::vector<uint8_t> canvas((size_t)out->width * out->height * 4, 0);
  for (int f = 0; f < gif->ImageCount; f++) {
    const SavedImage &image = gif->SavedImages[f];
    loops(image.ExtensionBlocks, image.ExtensionBlockCount);
    const GifImageDesc &d = image.ImageDesc;
    const ColorMapObject *map = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
    GraphicsControlBlock gcb = {0, false, 0, NO_TRANSPARENT_COLOR};
    DGifSavedExtensionToGCB(gif, f, &gcb);
    std::vector<uint8_t> before = canvas;
    for (int y = 0; y < d.Height && d.Top + y < out->height; y++) {
      for (int x = 0; x < d.Width && d.Left + x < out->width; x++) {
        int index = image.RasterBits[(size_t)y * d.Width + x];
        if (index == gcb.TransparentColor) continue;
        GifColorType c = map != nullptr && index < map->ColorCount ? map->Colors[index] : GifColorType{0, 0, 0};
        uint8_t *p = &canvas[((size_t)(d.Top + y) * out->width + d.Left + x) * 4];
        p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue, p[3] = 255;
      }
    }
    out->rgba.push_back(canvas);
    out->shownMs.push_back((uint32_t)(gcb.DelayTime < 10 ? 10 : gcb.DelayTime) * 10);
    if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
      for (int y = d.Top; y < d.Top + d.Height && y < out->height; y++)
        for (int x = d.Left; x < d.Left + d.Width && x < out->width; x++) canvas[((size_t)y * out->width + x) * 4 + 3] = 0;
    } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
      canvas = before;
    }
  }
  loops(gif->ExtensionBlocks, gif->ExtensionBlockCount);
  DGifCloseFile(gif, &error);
  return true;
}

// Every animated corpus GIF that giflib reads, played on the clock through
// its first pass and into the next one (or past its end when it plays
// once): each frame as composed from giflib's rasters, shown for its delay.
TEST_P(AnimatedGif, CorpusAnimationsPlayAsComposedFromGiflibsRasters) {
  std::vector<std::string> paths;
  std::string dir = std::string(KELDA_CORPUS_DIR) + "/gif/";
  for (const char *name : {"any-disposal.gif", "decompression_bomb_extents.gif", "dispose_bgnd.gif",
                           "duplicate_number_of_loops.gif", "fire.gif", "iss634.gif", "multiple_comments.gif"})
    if (access((dir + name).c_str(), R_OK) == 0) paths.push_back(dir + name);
  if (paths.empty()) GTEST_SKIP() << "corpus absent";
  run([&] { EXPECT_EQ(Image_registerDecoder(ctx, Image_Gif_getDecoder()), 0); });
  int played = 0;
  for (const std::string &path : paths) {
    std::string name = path.substr(path.rfind('/') + 1);
    GiflibAnimation ref;
    if (!giflibAnimation(path, &ref)) continue;
    played++;
    // The frame each instant shows: k over the first pass, then the first
    // frame of the second pass (or the last frame again when it plays once).
    size_t n = ref.rgba.size();
    std::vector<std::pair<size_t, int>> expected; // frame, loop number
    for (size_t k = 0; k < n; k++) expected.push_back({k, 0});
    expected.push_back(ref.passes == 1 ? std::make_pair(n - 1, 0) : std::make_pair((size_t)0, 1));
    Image_Handle *h = nullptr;
    uint32_t time = core->clockBase + 1000;
    at(time);
    run([&] { h = fromBytes(readFile(path), 0x8 | 0x4); });
    for (size_t step = 0; step < expected.size(); step++) {
      if (step > 0) time += ref.shownMs[step - 1];
      at(time);
      run([&] {
        auto [k, loop] = expected[step];
        Wasp_Bitmap *b = nullptr, *a = nullptr;
        Image_Claim *claim = nullptr;
        ASSERT_EQ(Image_claim(h, Pixel_Format_b5g6r5, Pixel_Format_g8, nullptr, nullptr, Image_Claim_NeverDecode,
                              nullptr, &b, &a, nullptr, &claim),
                  0);
        ASSERT_NE(b, nullptr) << name << " step " << step;
        ASSERT_EQ(b->width, ref.width) << name;
        ASSERT_EQ(b->height, ref.height) << name;
        std::vector<uint8_t> rgbx = ref.rgba[k];
        std::vector<uint8_t> want = toB5g6r5(ctx, rgbx.data(), ref.width, ref.height);
        int wrong = 0;
        for (int y = 0; y < ref.height; y++) {
          for (int x = 0; x < ref.width; x++) {
            size_t at = (size_t)y * ref.width + x;
            int ours = a == nullptr ? 255 : *Wasp_Bitmap_pixelAt(a, x, y);
            if (ref.rgba[k][at * 4 + 3] == 0)
              wrong += ours != 0;
            else
              wrong += ours != 255 || *(const uint16_t *)Wasp_Bitmap_pixelAt(b, x, y) != *(const uint16_t *)&want[at * 2];
          }
        }
        EXPECT_EQ(wrong, 0) << name << " step " << step << " frame " << k;
        if (lowMemory()) {
          EXPECT_EQ(framesWithBitmaps(h), 1) << name << " step " << step; // the claimed one alone
        }
        int shownLoop = -1;
        Image_getInfoClaimed(h, claim, nullptr, &shownLoop, nullptr);
        EXPECT_EQ(shownLoop, loop) << name << " step " << step;
        Image_release(h, claim);
      });
    }
    if (lowMemory() && ref.passes == 1) {
      run([&] { EXPECT_EQ(state(h), Image_State_AnimEnded) << name; });
    }
    run([&] { Image_destroy(h); });
  }
  EXPECT_GE(played, 5);
}
#endif

} // namespace
