// Asynchronous images with the synthetic decoder: information and decode
// requests at once and on the queue thread, shared entries, the hold-back
// after a delivery, priorities, and destruction during a queued decode.
#include <gtest/gtest.h>

#include <list>
#include <vector>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "libraries/files/file_fss.h"
#include "libraries/files/url.h"
#include "libraries/images/async_image.h"
#include "libraries/images/image_internal.h"
#include "libraries/images/images_slot.h"
#include "libraries/images/jpeg/jpeg_decoder.h"
#include "libraries/images/jpeg/jpeg_encoder.h"
#include "libraries/images/tests/exif_segment.h"
#include "libraries/images/tests/image_threads_fixture.h"
#include "libraries/images/tests/synthetic_decoder.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/cacheman.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/tests/engine_fixture.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/streams/estream.h"

namespace {

// Checks asynchronous images from the bare job queue up to pictures loaded by URL. The fixture
// starts the image library with its queue and prepares two semaphores, and the tests call the
// library inside run blocks. Work queued in one run block is usually asserted in a later one, so
// joining two blocks would change what is tested. Callbacks append to vectors at file level, and a
// test that reads such a vector empties it first. The decoder's control block counts conversions,
// which tells a shared or cached picture from a fresh decode.
class AsyncImages : public ImageThreads {
protected:
  // The base fixture is set up first, since run and ctx below are inherited. A failed ASSERT
  // inside a run block leaves only that lambda, so the code after the block still executes.
  void SetUp() override {
    ImageThreads::SetUp();
    Synthetic_reset();
    run([this] {
      ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers | Image_Start_AsyncQueue, Pixel_Format_b5g6r5),
                0);
      ASSERT_NE(Images_slot(ctx)->images->queue, nullptr);
      // Both semaphores start at zero, so a wait on either blocks until somebody signals it.
      ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &started, 0, 100), 0);
      ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &gate, 0, 100), 0);
    });
  }
  // Makes a handle with the asynchronous flag always set and further flags merged in. Callers pass
  // temporary vectors and have the image decoded later, so the handle must not depend on the
  // vector staying alive.
  Image_Handle *fromBytes(const std::vector<uint8_t> &bytes, uint32_t flags = 0) {
    return imageOver(bytes, Image_Flag_Async | flags);
  }
};

std::vector<int> delivered;
// Packs the requester's number and the outcome into one int: requester 3 gives 30 on success and
// 31 on an error. The order of the entries is the order of delivery.
void onDecode(void *data, Image_AsyncHandle *, int error, int) { delivered.push_back((int)(intptr_t)data * 10 + (error != 0)); }
std::vector<int> infos;
// Records 0 for success and the kind of failure otherwise.
void onInfo(void *, Image_Handle *, int error, int kind) { infos.push_back(error == 0 ? 0 : kind); }

// The queue on its own: higher priorities first and equal ones in arrival
// order; blockable jobs wait while decodes are blocked, others run; a job
// cleared before it ran has only its destroy function called.
struct QueueLog {
  // The job functions append to these. The test reads them after waiting on done, so the entries
  // it compares were written before the signal.
  std::vector<int> ran, destroyed;
  Pal_Thread_Semaphore *done = nullptr;
  // Id of the job whose run signals done. It has to be set before that job can start, or the
  // signal is missed and the wait never returns.
  int last = 0;
} queueLog;
// The job's id travels in the data pointer itself. The id is logged before the signal, so a woken
// waiter finds it in the list.
void logRun(Image_Imdec *, void *data) {
  queueLog.ran.push_back((int)(intptr_t)data);
  if ((int)(intptr_t)data == queueLog.last) Pal_Thread_semaphoreSignal(queueLog.done);
}
void logDestroy(Image_Imdec *, void *data) { queueLog.destroyed.push_back((int)(intptr_t)data); }
// Reports readiness at once, which leaves priority and blocking as the things that decide when a
// job runs.
int alwaysReady(Image_Imdec *, void *) { return 1; }

TEST_F(AsyncImages, TheQueueRunsByPriorityAndHoldsBlockableJobsBack) {
  // The log is global, so entries from an earlier run of the test are dropped here.
  queueLog = QueueLog{};
  queueLog.done = &started;
  run([&] {
    Image_AsyncQueue *q = Images_slot(ctx)->images->queue;
    Image_Imdec *owner = (Image_Imdec *)&queueLog; // only handed back to the job functions
    auto add = [&](int id, int priority, int blockable, Image_AsyncJobFn destroy = nullptr) {
      EXPECT_EQ(Image_AsyncQueue_add(q, owner, logRun, alwaysReady, destroy, (void *)(intptr_t)id, priority, blockable),
                0);
    };
    // Blocking comes before the first add. Otherwise job 1 could start before job 2 arrived, and
    // the order would depend on timing rather than on priority.
    Image_AsyncQueue_setBlockDecode(q, 1);
    add(1, 1, 1);
    add(2, 2, 1);
    add(3, 1, 1);
    add(4, 0, 1);
    add(5, 2, 1, logDestroy);
    // Job 5 is still held back at this point, so clearing it takes it out before it runs. With
    // priority 2 it would otherwise have run right after job 2.
    Image_AsyncQueue_clear(q, owner, logRun, (void *)(intptr_t)5, 0);
    queueLog.last = 9;
    add(9, 0, 0); // not blockable: runs while the others wait
    Pal_Thread_semaphoreWait(&started);
    // Job 9 has the lowest priority in use, 0, yet runs ahead of jobs with 1 and 2, so it is being
    // unblockable that lets it through.
    EXPECT_EQ(queueLog.ran, std::vector<int>({9}));
    // Job 4 has the lowest priority of those waiting and therefore runs last, so its signal means
    // that the list is complete. The id is set before the queue is unblocked.
    queueLog.last = 4;
    Image_AsyncQueue_setBlockDecode(q, 0);
    Pal_Thread_semaphoreWait(&started);
    // After 9 comes priority 2 (job 2), then priority 1 in arrival order (1, 3), then priority 0
    // (job 4).
    EXPECT_EQ(queueLog.ran, std::vector<int>({9, 2, 1, 3, 4}));
    EXPECT_EQ(queueLog.destroyed, std::vector<int>({5}));
  });
}

TEST_F(AsyncImages, InformationAtOnceAndOnTheQueue) {
  // Static, because the decoder is given its address and the object must outlive this function's
  // locals. A static also keeps its values if the test is repeated, hence the reset on the next
  // line.
  static SyntheticControl c;
  c = SyntheticControl{};
  infos.clear();
  Image_Handle *a = nullptr, *b = nullptr;
  run([&] {
    EXPECT_EQ(Image_registerDecoder(ctx, Synthetic_getDecoder(&c)), 0);
    a = fromBytes(Synthetic_picture(90, 40, 30, 1));
    b = fromBytes(Synthetic_picture(90, 20, 10, 2));
    int state = -1, kind = 0;
    int32_t w = 0, h = 0;
    // A request made with Now completes inside the call, so the state is already 2, known, and the
    // size is filled in.
    EXPECT_EQ(Image_asyncInfoRequest(a, Image_Async_Now, &state, &kind, &w, &h, nullptr, nullptr), 0);
    EXPECT_EQ(state, 2);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    // The callback is set before the request, so the completion cannot slip past it. Image a gets
    // no callback, which is why one entry is expected later.
    Image_asyncInfoSetCallback(b, onInfo, nullptr);
    EXPECT_EQ(Image_asyncInfoRequest(b, Image_Async_Queue, &state, nullptr, &w, &h, nullptr, nullptr), 0);
    EXPECT_EQ(state, 1);
    // w still held 40 from the first image, so 0 shows that a pending request overwrites the size
    // rather than leaving it alone.
    EXPECT_EQ(w, 0);
    EXPECT_EQ(c.converts, 0); // a size read only
  });
  run([&] {
    EXPECT_EQ(infos, (std::vector<int>{0}));
    int state = -1;
    int32_t w = 0;
    // Report asks for what is already known; the reading was done by the queue after the previous
    // block's request.
    EXPECT_EQ(Image_asyncInfoRequest(b, Image_Async_Report, &state, nullptr, &w, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(state, 2);
    EXPECT_EQ(w, 20);
    // Four bytes that no registered decoder recognises: the request returns the error itself, and
    // the state becomes 3, failed, with the kind of failure beside it.
    Image_Handle *bad = fromBytes({'n', 'o', 'p', 'e'});
    int kind = 0;
    EXPECT_EQ(Image_asyncInfoRequest(bad, Image_Async_Now, &state, &kind, nullptr, nullptr, nullptr, nullptr),
              Image_Error_UnknownFormat);
    EXPECT_EQ(state, 3);
    EXPECT_EQ(kind, Image_Failure_Format);
    Image_destroy(bad);
    Image_destroy(a);
    Image_destroy(b);
  });
}

TEST_F(AsyncImages, RequestersOfTheSameLevelsShareOneDecode) {
  static SyntheticControl c;
  c = SyntheticControl{};
  run([&] {
    EXPECT_EQ(Image_registerDecoder(ctx, Synthetic_getDecoder(&c)), 0);
    Image_Handle *img = fromBytes(Synthetic_picture(90, 16, 16, 0x55));
    Image_AsyncHandle *x = nullptr, *y = nullptr, *z = nullptr;
    // x and y are created with equal settings and z differs in the last two, 1 and 3 instead of 0
    // and 0. Equal settings give equal ids, and the shared id stands for one shared decode.
    ASSERT_EQ(Image_asyncDecodeCreate(img, 5, 1, 0, 0, nullptr, nullptr, &x), 0);
    ASSERT_EQ(Image_asyncDecodeCreate(img, 5, 1, 0, 0, nullptr, nullptr, &y), 0);
    ASSERT_EQ(Image_asyncDecodeCreate(img, 5, 1, 1, 3, nullptr, nullptr, &z), 0);
    EXPECT_EQ(Image_asyncDecodeGetId(img, x), Image_asyncDecodeGetId(img, y));
    EXPECT_NE(Image_asyncDecodeGetId(img, x), Image_asyncDecodeGetId(img, z));
    EXPECT_EQ(Image_asyncDecodeCompareSettings(img, z, 5, 1, 1, 3), 1);
    int state = -1;
    Wasp_Bitmap *b1 = nullptr, *b2 = nullptr;
    EXPECT_EQ(Image_asyncDecodeClaim(img, x, Image_Async_Now, &state, nullptr, &b1, nullptr), 0);
    EXPECT_EQ(state, 3);
    ASSERT_NE(b1, nullptr);
    EXPECT_EQ(*Wasp_Bitmap_pixelAt(b1, 0, 0), 0x55);
    // y has not decoded anything itself. Report hands it the bitmap that x's claim produced, so
    // both pointers are equal and the count stays at 1.
    EXPECT_EQ(Image_asyncDecodeClaim(img, y, Image_Async_Report, &state, nullptr, &b2, nullptr), 0);
    EXPECT_EQ(state, 3);
    EXPECT_EQ(b2, b1); // one decode for both
    EXPECT_EQ(c.converts, 1);
    // Released by both, the entry keeps its picture in the image cache for
    // the next claim, which takes it out again.
    auto cached = [this] {
      size_t n = 0;
      ImageCache_getCurrentSize(ctx, &n);
      return n;
    };
    // The baseline is taken while x and y hold the picture, so it does not include it. The
    // picture's size is 16 rows times the natural row length for a width of 16, with the same 5
    // the handles were created with.
    size_t before = cached(), decoded = 16 * Wasp_Bitmap_naturalStride(16, 5);
    Image_asyncDecodeRelease(img, x);
    EXPECT_EQ(cached(), before); // y still holds it
    Image_asyncDecodeRelease(img, y);
    EXPECT_EQ(cached(), before + decoded);
    // Report never starts a decode here, so state 3 with the count still at 1 means the picture
    // came out of the cache. The cache shrinks back to the baseline because the picture is held
    // again.
    EXPECT_EQ(Image_asyncDecodeClaim(img, x, Image_Async_Report, &state, nullptr, &b2, nullptr), 0);
    EXPECT_EQ(state, 3);
    EXPECT_EQ(c.converts, 1);
    EXPECT_EQ(cached(), before);
    // Evicted while nobody holds it: the next claim decodes again.
    Image_asyncDecodeRelease(img, x);
    // The eviction is called with the cache manager's lock held, and the lock is dropped before
    // the cache is measured again.
    CacheMan_lock(ctx);
    // The largest int asks for far more than the cache holds, so the released picture is bound to
    // go.
    int bytes = 0x7FFFFFFF;
    ImageCache_Internal_evict(ctx, &bytes, CACHEMAN_COST_NOTHING);
    CacheMan_unlock(ctx);
    EXPECT_EQ(cached(), before);
    EXPECT_EQ(Image_asyncDecodeClaim(img, x, Image_Async_Report, &state, nullptr, &b2, nullptr), 0);
    EXPECT_EQ(state, 0); // nothing to hand out without a decode
    // Cleared so that the check below cannot pass on the pointer left from an earlier claim.
    b2 = nullptr;
    EXPECT_EQ(Image_asyncDecodeClaim(img, x, Image_Async_Now, &state, nullptr, &b2, nullptr), 0);
    EXPECT_EQ(state, 3);
    ASSERT_NE(b2, nullptr);
    // The last pixel of the 16 x 16 picture, which shows that the second decode reached the end.
    EXPECT_EQ(*Wasp_Bitmap_pixelAt(b2, 15, 15), 0x55);
    EXPECT_EQ(c.converts, 2);
    Image_asyncDecodeRelease(img, x);
    EXPECT_EQ(cached(), before + decoded);
    Image_asyncDecodeDestroy(img, x);
    Image_asyncDecodeDestroy(img, y);
    Image_asyncDecodeDestroy(img, z);
    // A null handle goes through the same call, so destroying has to accept one.
    Image_asyncDecodeDestroy(img, nullptr);
    Image_destroy(img);
  });
}

TEST_F(AsyncImages, AQueuedDeliveryHoldsBackDecodesUntilAcknowledged) {
  static SyntheticControl c;
  c = SyntheticControl{};
  delivered.clear();
  Image_Handle *one = nullptr, *two = nullptr, *thumb = nullptr, *later = nullptr;
  Image_AsyncHandle *h1 = nullptr, *h2 = nullptr, *ht = nullptr;
  run([&] {
    EXPECT_EQ(Image_registerDecoder(ctx, Synthetic_getDecoder(&c)), 0);
    one = fromBytes(Synthetic_picture(90, 8, 8, 1));
    two = fromBytes(Synthetic_picture(90, 8, 8, 2));
    // The thumbnail flag is what moves this image forward: it is claimed last and still delivered
    // first.
    thumb = fromBytes(Synthetic_picture(90, 4, 4, 3), Image_Flag_Thumbnail);
    // The numbers 1, 2 and 3 passed as data come back as 10, 20 and 30 in the delivered list.
    ASSERT_EQ(Image_asyncDecodeCreate(one, 5, 1, 0, 0, onDecode, (void *)1, &h1), 0);
    ASSERT_EQ(Image_asyncDecodeCreate(two, 5, 1, 0, 0, onDecode, (void *)2, &h2), 0);
    ASSERT_EQ(Image_asyncDecodeCreate(thumb, 5, 1, 0, 0, onDecode, (void *)3, &ht), 0);
    int state = -1;
    EXPECT_EQ(Image_asyncDecodeClaim(one, h1, Image_Async_Queue, &state, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(Image_asyncDecodeClaim(two, h2, Image_Async_Queue, &state, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(Image_asyncDecodeClaim(thumb, ht, Image_Async_Queue, &state, nullptr, nullptr, nullptr), 0);
  });
  // The thumbnail went first, then the queue held the rest back.
  EXPECT_EQ(delivered, (std::vector<int>{30}));
  run([&] {
    int state = -1;
    Wasp_Bitmap *b = nullptr;
    EXPECT_EQ(Image_asyncDecodeClaim(thumb, ht, Image_Async_Report, &state, nullptr, &b, nullptr), 0);
    // State 2 comes with a bitmap too, but the delivery has not been acknowledged yet; the direct
    // claims in the sharing test report 3.
    EXPECT_EQ(state, 2);
    ASSERT_NE(b, nullptr);
    // Information still runs while decodes are held.
    later = fromBytes(Synthetic_picture(90, 7, 7, 4));
    EXPECT_EQ(Image_asyncInfoRequest(later, Image_Async_Queue, &state, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  });
  run([&] {
    int state = -1;
    EXPECT_EQ(Image_asyncInfoRequest(later, Image_Async_Report, &state, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(state, 2);
    // Still one delivery: reading the information of another image did not let the waiting decodes
    // go.
    EXPECT_EQ(delivered.size(), 1u);
    // Acknowledging lifts the hold for one delivery. The decode of one is then delivered and holds
    // the queue again, so two has to wait for the next acknowledgement.
    Image_asyncDecodeAcknowl(thumb, ht);
  });
  EXPECT_EQ(delivered, (std::vector<int>{30, 10}));
  run([&] { Image_asyncDecodeAcknowl(one, h1); });
  EXPECT_EQ(delivered, (std::vector<int>{30, 10, 20}));
  run([&] {
    // Handles go before their images, since destroying a handle needs its image. The delivery for
    // two was never acknowledged, and its handle is destroyed in that state.
    Image_asyncDecodeDestroy(one, h1);
    Image_asyncDecodeDestroy(two, h2);
    Image_asyncDecodeDestroy(thumb, ht);
    Image_destroy(one);
    Image_destroy(two);
    Image_destroy(thumb);
    Image_destroy(later);
  });
}

TEST_F(AsyncImages, DestroyingDuringAQueuedDecodeInterruptsItAndWaits) {
  static SyntheticControl c;
  c = SyntheticControl{};
  // The decoder signals started when it reaches the gate and then waits there. This test never
  // signals the gate, so the decode can end only by being interrupted.
  c.started = &started;
  c.gate = &gate;
  Image_Handle *img = nullptr;
  Image_AsyncHandle *h = nullptr;
  run([&] {
    EXPECT_EQ(Image_registerDecoder(ctx, Synthetic_getDecoder(&c)), 0);
    img = fromBytes(Synthetic_picture(90, 8, 8, 1));
    ASSERT_EQ(Image_asyncDecodeCreate(img, 5, 1, 0, 0, nullptr, nullptr, &h), 0);
    EXPECT_EQ(Image_asyncDecodeClaim(img, h, Image_Async_Queue, nullptr, nullptr, nullptr, nullptr), 0);
  });
  run([&] {
    unsigned waiting = 0;
    Pal_Thread_semaphoreValue(&started, &waiting);
    EXPECT_EQ(waiting, 1u); // the decode is at the gate
    Image_asyncDecodeDestroy(img, h); // the queued job still holds a reference
    // The checks follow without any further waiting, so the destroy must not return before the
    // decode has noticed the interruption and let go of the image. An empty list then shows that
    // the image is gone from the context.
    Image_destroy(img);
    EXPECT_EQ(c.interrupted, 1);
    EXPECT_EQ(Images_slot(ctx)->images->first, nullptr);
  });
}

std::vector<uint32_t> statuses;
// Keeps the raw status words in order, so a step that is skipped or reported twice makes the
// comparison fail.
void onStatus(void *, AsyncImage *, uint32_t status, int) { statuses.push_back(status); }

// An asynchronous image by URL through the local file service: its
// information and full picture come through the queue, with the status word
// following each step; a missing file fails its information.
TEST_F(AsyncImages, AnAsyncImageFollowsItsStatusThroughTheQueue) {
  // A writable array, because mkdtemp replaces the X characters in place.
  char tmpl[] = "/tmp/kelda-async-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  auto bytes = Synthetic_picture(90, 12, 9, 0x66);
  FILE *f = fopen((dir + "/pic.syn").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  setenv("KELDA_DIRECTORY", dir.c_str(), 1);
  ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
  static SyntheticControl c;
  c = SyntheticControl{};
  statuses.clear();
  AsyncImage *a = nullptr, *missing = nullptr;
  run([&] {
    EXPECT_EQ(Image_registerDecoder(ctx, Synthetic_getDecoder(&c)), 0);
    Url *url = Url_createFromUtf8("file:///pic.syn");
    ASSERT_EQ(AsyncImage_create(ctx, url, 96, nullptr, 0, &a), 0);
    // The Url is destroyed straight after the create, although the file is read later, so the
    // image may not rely on the caller's object.
    Url_destroy(url);
    AsyncImage_setCallback(a, onStatus, nullptr, nullptr, nullptr);
    int pending = 0, id = 0;
    EXPECT_EQ(AsyncImage_claim(a, AsyncImage_Claim_Full, 0, 0, &pending, &id), Error_BadArgument); // no information yet
    // Set before the information is requested, so that the request goes through the queue and not
    // through the calling thread.
    AsyncImage_setConfig(a, AsyncImage_Config_Queue);
    AsyncImage_requestInfo(a);
    EXPECT_EQ(AsyncImage_setPlaceholder(a, 5, nullptr), Error_BadArgument);
    Url *gone = Url_createFromUtf8("file:///gone.syn");
    ASSERT_EQ(AsyncImage_create(ctx, gone, 96, nullptr, 1, &missing), 0);
    Url_destroy(gone);
    AsyncImage_requestInfo(missing);
  });
  run([&] {
    int32_t w = 0, h = 0;
    EXPECT_EQ(AsyncImage_getInfo(a, &w, &h, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(w, 12);
    EXPECT_EQ(h, 9);
    int pending = 0, id = 0;
    // The claim is accepted now that the information is known. It returns with pending set, and
    // the picture itself is looked for in the next block.
    EXPECT_EQ(AsyncImage_claim(a, AsyncImage_Claim_Full, 0, 0, &pending, &id), 0);
    EXPECT_EQ(pending, 1);
    EXPECT_NE(id, -1);
    uint32_t status = 0;
    AsyncImage_getStatus(a, &status, nullptr);
    EXPECT_TRUE(status & AsyncImage_Pending);
    uint32_t bad = 0;
    int error = 0;
    AsyncImage_getStatus(missing, &bad, &error);
    // 0x9 is 0x1, information asked, together with 0x8, which is set here because reading it
    // failed.
    EXPECT_EQ(bad & 0x9u, 0x9u);
    EXPECT_NE(error, 0);
  });
  run([&] {
    uint32_t status = 0;
    AsyncImage_getStatus(a, &status, nullptr);
    EXPECT_EQ(status & 0x304u, 0x304u); // the awaited full picture arrived
    int got = 0;
    Wasp_Bitmap *b = nullptr;
    EXPECT_EQ(AsyncImage_getBitmaps(a, &got, &b, nullptr), 0);
    EXPECT_EQ(got, 1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(*Wasp_Bitmap_pixelAt(b, 0, 0), 0x66);
    // Asked, then known, then pending, then arrived.
    std::vector<uint32_t> expect = {0x1, 0x3, 0x23, 0x327};
    EXPECT_EQ(statuses, expect);
    AsyncImage *copy = nullptr;
    ASSERT_EQ(AsyncImage_copy(a, &copy), 0);
    uint32_t copied = 0;
    AsyncImage_getStatus(copy, &copied, nullptr);
    // A copy takes over the low five bits and none of the picture's own bits: 0x327 & 0x1F leaves
    // 0x07.
    EXPECT_EQ(copied, status & 0x1F);
    // The flags are cleared first and the bitmaps released after. Together these leave the bits in
    // 0x3E0 at zero, ready for another claim.
    AsyncImage_clearDecodeFlags(a, 0);
    AsyncImage_release(a);
    AsyncImage_getStatus(a, &status, nullptr);
    EXPECT_EQ(status & 0x3E0u, 0u);
    AsyncImage_destroy(copy);
    AsyncImage_destroy(missing);
    // Released, the picture waits in the image cache for the next claim.
    int pending = 1;
    EXPECT_EQ(AsyncImage_claim(a, AsyncImage_Claim_Full, 0, 0, &pending, nullptr), 0);
    EXPECT_EQ(pending, 0);
    AsyncImage_release(a);
    EXPECT_EQ(c.converts, 1);
    // Evicted, the next claim decodes it again.
    CacheMan_lock(ctx);
    int bytes = 0x7FFFFFFF;
    ImageCache_Internal_evict(ctx, &bytes, CACHEMAN_COST_NOTHING);
    CacheMan_unlock(ctx);
    EXPECT_EQ(AsyncImage_claim(a, AsyncImage_Claim_Full, 0, 0, &pending, nullptr), 0);
    EXPECT_EQ(pending, 1);
  });
  run([&] {
    int got = 0;
    Wasp_Bitmap *b = nullptr;
    EXPECT_EQ(AsyncImage_getBitmaps(a, &got, &b, nullptr), 0);
    EXPECT_EQ(got, 1);
    ASSERT_NE(b, nullptr);
    // Column 11 and row 8 are the last of the 12 x 9 picture.
    EXPECT_EQ(*Wasp_Bitmap_pixelAt(b, 11, 8), 0x66);
    EXPECT_EQ(c.converts, 2);
    AsyncImage_release(a);
    AsyncImage_destroy(a);
  });
  // The file service is shut down after the last image that reads through it has been destroyed.
  Fs_finalise(ctx, Fs_Systems_registerFileFss);
  unsetenv("KELDA_DIRECTORY");
  // The file goes first, because rmdir removes only an empty directory.
  unlink((dir + "/pic.syn").c_str());
  rmdir(dir.c_str());
}

// A copy made while the information is still being read (as a shape keeps
// its own copy of a background) learns of it as the source does; a copy
// made afterwards knows it at once. Without that the copy stays at
// "information asked" and its picture is never claimed.
TEST_F(AsyncImages, ACopyMadeWhileTheInformationIsPendingLearnsIt) {
  char tmpl[] = "/tmp/kelda-async-copy-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  auto bytes = Synthetic_picture(90, 12, 9, 0x66);
  FILE *f = fopen((dir + "/pic.syn").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  setenv("KELDA_DIRECTORY", dir.c_str(), 1);
  ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
  static SyntheticControl c;
  c = SyntheticControl{};
  AsyncImage *a = nullptr, *early = nullptr, *late = nullptr;
  run([&] {
    EXPECT_EQ(Image_registerDecoder(ctx, Synthetic_getDecoder(&c)), 0);
    Url *url = Url_createFromUtf8("file:///pic.syn");
    ASSERT_EQ(AsyncImage_create(ctx, url, 96, nullptr, 0, &a), 0);
    Url_destroy(url);
    AsyncImage_setConfig(a, AsyncImage_Config_Queue);
    AsyncImage_requestInfo(a);
    // Copied in the same block as the request, before the information has arrived.
    ASSERT_EQ(AsyncImage_copy(a, &early), 0);
    uint32_t status = 0;
    AsyncImage_getStatus(early, &status, nullptr);
    // Proves that the copy really was taken while the information was pending; if it were known
    // already, this would test the same case as the late copy.
    EXPECT_EQ(status & AsyncImage_InfoKnown, 0u);
  });
  run([&] {
    // The source and the early copy must pass the same checks, although the early copy never
    // requested anything itself.
    for (AsyncImage *copy : {a, early}) {
      uint32_t status = 0;
      AsyncImage_getStatus(copy, &status, nullptr);
      EXPECT_EQ(status & 0x3u, 0x3u) << (copy == a ? "source" : "early copy");
      int32_t w = 0, h = 0;
      EXPECT_EQ(AsyncImage_getInfo(copy, &w, &h, nullptr, nullptr, nullptr), 1);
      EXPECT_TRUE(w == 12 && h == 9) << w << " " << h;
    }
    ASSERT_EQ(AsyncImage_copy(a, &late), 0);
    // Checked in the block that made the copy, so the late copy cannot have learnt the information
    // from a later turn of the queue.
    uint32_t status = 0;
    AsyncImage_getStatus(late, &status, nullptr);
    EXPECT_EQ(status & 0x3u, 0x3u);
    // Both copies can claim the picture now.
    int pending = 0;
    EXPECT_EQ(AsyncImage_claim(early, AsyncImage_Claim_Full, 0, 0, &pending, nullptr), 0);
    // Released right after the claim without waiting for the picture, so releasing and destroying
    // have to work whether or not it has arrived.
    AsyncImage_release(early);
    AsyncImage_destroy(late);
    AsyncImage_destroy(early);
    AsyncImage_destroy(a);
  });
  Fs_finalise(ctx, Fs_Systems_registerFileFss);
  unsetenv("KELDA_DIRECTORY");
  unlink((dir + "/pic.syn").c_str());
  rmdir(dir.c_str());
}

// A grey width x height JPEG from the engine's encoder.
std::vector<uint8_t> greyJpeg(int32_t width, int32_t height) {
  Wasp_Bitmap *b = nullptr;
  // EXPECT is used because a fatal ASSERT is allowed only in functions that return void.
  EXPECT_EQ(Wasp_Bitmap_create(&b, width, height, Pixel_Format_b5g6r5, 72), 0);
  // Each row's address is asked for separately, so padding between rows does no harm. 0x8410
  // splits into 16, 32 and 16 for the 5, 6 and 5 bit channels, about half of each range.
  for (int32_t y = 0; y < height; y++)
    for (int32_t x = 0; x < width; x++) ((uint16_t *)Wasp_Bitmap_pixelAt(b, 0, y))[x] = 0x8410;
  uint8_t *data = nullptr;
  size_t length = 0;
  EXPECT_EQ(Jpeg_fromBitmap(b, &data, &length, 90), 0);
  // The encoder's buffer belongs to the caller and goes back through Pal_Mem_free, so the bytes
  // are copied out first.
  std::vector<uint8_t> out(data, data + length);
  Pal_Mem_free(data);
  Wasp_Bitmap_destroy(b);
  return out;
}

// A JPEG carrying a thumbnail: the first full claim waits for the
// thumbnail as a preview, which holds the queue until it is acknowledged,
// and then for the full picture. A 64 x 48 fixture with a 16 x 12
// thumbnail made here, and the corpus's flower2.jpg when present.
TEST_F(AsyncImages, AJpegThumbnailComesFirstAsAPreview) {
  char tmpl[] = "/tmp/kelda-async-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string fixtures = tmpl;
  std::vector<uint8_t> main, exif;
  run([&] {
    main = greyJpeg(64, 48);
    exif = exifThumbnailSegment(greyJpeg(16, 12));
  });
  // The splice below starts two bytes into main, which must therefore be at least that long.
  ASSERT_GT(main.size(), 2u);
  // Start of image, then an APP1 marker with its length, high byte first. The length counts its
  // own two bytes: a payload of 500 gives 502, written as 0x01 0xF6. The field ends at 65535, so
  // the payload may have at most 65533 bytes.
  std::vector<uint8_t> file = {0xFF, 0xD8, 0xFF, 0xE1, (uint8_t)((exif.size() + 2) >> 8), (uint8_t)(exif.size() + 2)};
  file.insert(file.end(), exif.begin(), exif.end());
  // The first two bytes of main are its own start marker, which the new header already supplies.
  file.insert(file.end(), main.begin() + 2, main.end());
  FILE *f = fopen((fixtures + "/thumbed.jpg").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(file.data(), 1, file.size(), f);
  fclose(f);
  // The width is that of the full picture and tells it from the smaller preview.
  struct Case {
    std::string dir, name;
    int32_t width;
  };
  std::vector<Case> cases = {{fixtures, "thumbed.jpg", 64}};
  std::string corpus = std::string(KELDA_CORPUS_DIR) + "/jpeg";
  if (access((corpus + "/flower2.jpg").c_str(), R_OK) == 0) cases.push_back({corpus, "flower2.jpg", 300});
  run([&] { EXPECT_EQ(Image_registerDecoder(ctx, Image_Jpeg_getDecoder()), 0); });
  for (const Case &c : cases) {
    // Each case has its own directory, so the variable is overwritten and the file service started
    // again on every pass.
    setenv("KELDA_DIRECTORY", c.dir.c_str(), 1);
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
    AsyncImage *a = nullptr;
    run([&] {
      Url *url = Url_createFromUtf8(("file:///" + c.name).c_str());
      ASSERT_EQ(AsyncImage_create(ctx, url, 96, nullptr, 0, &a), 0);
      Url_destroy(url);
      AsyncImage_setConfig(a, AsyncImage_Config_Queue);
      AsyncImage_requestInfo(a);
    });
    run([&] {
      int thumbnail = 0;
      int32_t w = 0;
      ASSERT_EQ(AsyncImage_getInfo(a, &w, nullptr, &thumbnail, nullptr, nullptr), 1) << c.name;
      EXPECT_EQ(w, c.width);
      EXPECT_EQ(thumbnail, 1) << c.name;
      int pending = 0;
      // This single claim brings both the preview and the full picture; nothing is claimed again
      // below.
      EXPECT_EQ(AsyncImage_claim(a, AsyncImage_Claim_Full, 0, 0, &pending, nullptr), 0);
      EXPECT_EQ(pending, 1);
      uint32_t status = 0;
      AsyncImage_getStatus(a, &status, nullptr);
      // The mask covers pending (0x20), preview (0x80) and full picture (0x300). Just after the
      // claim only the pending bit may be set.
      EXPECT_EQ(status & 0x3A0u, 0x20u) << c.name;
    });
    run([&] {
      uint32_t status = 0;
      AsyncImage_getStatus(a, &status, nullptr);
      // 0xA0 is 0x20 + 0x80, and the bits of 0x300 are still clear.
      EXPECT_EQ(status & 0x3A0u, 0xA0u) << c.name; // the preview is there; the full picture waits
      int present = 0;
      int32_t tw = 0;
      EXPECT_EQ(AsyncImage_getThumbInfo(a, &present, &tw, nullptr), 0);
      EXPECT_GT(tw, 0);
      EXPECT_LT(tw, c.width);
      // This acknowledges the preview and so lifts the hold on the queue; without it the full
      // picture would not arrive for the next block.
      AsyncImage_clearDecodeFlags(a, 1); // the preview was shown
    });
    run([&] {
      uint32_t status = 0;
      AsyncImage_getStatus(a, &status, nullptr);
      EXPECT_EQ(status & 0x304u, 0x304u) << c.name;
      int got = 0;
      Wasp_Bitmap *b = nullptr;
      EXPECT_EQ(AsyncImage_getBitmaps(a, &got, &b, nullptr), 0);
      EXPECT_EQ(got, 1);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->width, c.width);
      // Destroyed while it still has its bitmap, with no release before, and ahead of the file
      // service's shutdown.
      AsyncImage_destroy(a);
    });
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
  }
  unsetenv("KELDA_DIRECTORY");
  // Only the file written here is removed; the corpus picture is left in place.
  unlink((fixtures + "/thumbed.jpg").c_str());
  rmdir(fixtures.c_str());
}

} // namespace
