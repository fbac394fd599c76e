// The Flux registry and transition instances against a recording module.
#include <gtest/gtest.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/rasteriser/bitmap.h"
#include "ui/animation/animation_slot.h"
#include "ui/animation/flux.h"

namespace {

// What the recording module was asked, shared by every instance.
struct Calls {
  // A creation that fails adds nothing here, so an empty vector means that no instance was made.
  std::vector<uint32_t> created; // parameter words
  // Holds -1 until a creation succeeds, a count that no test passes in.
  int frames = -1;
  int destroyed = 0;
  // Any value but 0 makes recCreate fail with that value.
  int createResult = 0;
  bool acceptParameters = true;
  std::vector<int32_t> progress;
  std::vector<void *> drawings;
  std::vector<void *> amounts;
  int skips = 0;
  // One size from each side and one of each kind: with 30, 40, 50, 60 passed in, 30 and 60 must
  // arrive here, so swapped arguments show up.
  int widthA = 0, heightB = 0;
  Gpu_Texture *textureA = nullptr;
} calls;

// Hands out the shared record itself as the instance data. The other functions cast that pointer
// back to Calls, so all instances count into one record and there is nothing to free.
int recCreate(void **data, uint32_t parameter, int frames, const void *, Wasp_Bitmap *, Wasp_Bitmap *,
              Wasp_Bitmap *, Wasp_Bitmap *, Gpu_Texture *textureA, Gpu_Texture *, int widthA, int,
              int, int heightB, Kelda_Context *) {
  // Fails before anything is recorded and leaves *data unset.
  if (calls.createResult) return calls.createResult;
  calls.created.push_back(parameter);
  calls.frames = frames;
  calls.widthA = widthA;
  calls.heightB = heightB;
  calls.textureA = textureA;
  *data = &calls;
  return 0;
}
// Has the same signature as recCreate but another address, which is enough to make a module count
// as a different one.
int otherCreate(void **, uint32_t, int, const void *, Wasp_Bitmap *, Wasp_Bitmap *, Wasp_Bitmap *,
                Wasp_Bitmap *, Gpu_Texture *, Gpu_Texture *, int, int, int, int, Kelda_Context *) {
  return 0;
}
// Adds up over all instances since the record was last reset.
void recDestroy(void *data, Kelda_Context *) { ((Calls *)data)->destroyed++; }
int recCheck(uint32_t, const void *, Kelda_Context *) { return calls.acceptParameters; }
// The 77 lets a test see that the module's own result is handed back to the caller.
int recSetProperties(void *, const void *, Kelda_Context *) { return 77; }
int recAdvance(void *data, Kelda_Context *, void *amount) {
  ((Calls *)data)->amounts.push_back(amount);
  return 5;
}
// Returns the running count, so the first call gives 1 and the second 2, and the result alone
// proves that the call arrived.
int recSkip(void *data, Kelda_Context *) { return ++((Calls *)data)->skips; }
void recProgress(void *data, Kelda_Context *, int32_t progress, void *drawing) {
  ((Calls *)data)->progress.push_back(progress);
  ((Calls *)data)->drawings.push_back(drawing);
}

// Initialised by position, so the order must follow the fields of FluxModule. Tests that need a
// variant copy it and change one field.
const FluxModule Recording = {recCreate, recDestroy, recCheck, recSetProperties,
                              recAdvance, recSkip,   recProgress};

// Holds one registry reference and four bitmaps for the length of a test. A test that calls
// Flux_initialise again must finalise as often, or the null check in the destructor fails.
struct Registry {
  Kelda_Context *ctx = KeldaTest_context();
  // a and b match in size and format and form the valid pair; small differs in width alone, g8 in
  // format alone.
  Wasp_Bitmap *a = nullptr, *b = nullptr, *small = nullptr, *g8 = nullptr;
  Registry() {
    // The record is global and outlives a test, so counts from the one before must be cleared.
    calls = Calls();
    // With a registry already present, the call below would merely add a reference, and the
    // destructor's single finalise would not empty the slot.
    EXPECT_EQ(Animation_slot(ctx)->flux, nullptr);
    EXPECT_EQ(Flux_initialise(ctx), 0);
    EXPECT_EQ(Wasp_Bitmap_create(&a, 20, 10, 8, 96), 0);
    EXPECT_EQ(Wasp_Bitmap_create(&b, 20, 10, 8, 96), 0);
    EXPECT_EQ(Wasp_Bitmap_create(&small, 19, 10, 8, 96), 0);
    EXPECT_EQ(Wasp_Bitmap_create(&g8, 20, 10, 1, 96), 0);
  }
  // Runs after the test body, so instances have to be destroyed there, while the registry and the
  // bitmaps still exist.
  ~Registry() {
    Flux_finalise(ctx);
    EXPECT_EQ(Animation_slot(ctx)->flux, nullptr);
    for (Wasp_Bitmap *x : {a, b, small, g8}) Wasp_Bitmap_destroy(x);
  }
};

TEST(FluxRegistry, CountsReferencesAndRegistersEachIndexOnce) {
  Registry r;
  // A null context gives 16; refused values further down, such as a bad index, give 8.
  EXPECT_EQ(Flux_initialise(nullptr), 16);
  EXPECT_EQ(Flux_initialise(r.ctx), 0); // a second reference
  FluxRegistry *kept = Animation_slot(r.ctx)->flux;
  // The count goes from 2 to 1, so the registry must stay at the same address; the destructor
  // takes it to 0.
  Flux_finalise(r.ctx);
  EXPECT_EQ(Animation_slot(r.ctx)->flux, kept);

  EXPECT_EQ(Flux_registerModule(r.ctx, FluxModule_Wipe, &Recording), 0);
  EXPECT_EQ(Flux_registerModule(r.ctx, FluxModule_Wipe, &Recording), 0); // same module again
  FluxModule other = Recording;
  // One differing function is enough for the registration to be refused, because the entry is
  // already taken.
  other.create = otherCreate;
  EXPECT_EQ(Flux_registerModule(r.ctx, FluxModule_Wipe, &other), 8);
  // The refusal must leave the first module in place.
  EXPECT_EQ(Animation_slot(r.ctx)->flux->modules[FluxModule_Wipe].create, recCreate);

  FluxModule noSkip = Recording;
  // A module without skip is refused, unlike one without setProgress below.
  noSkip.skip = nullptr;
  FluxModule noProgress = Recording;
  noProgress.setProgress = nullptr; // optional
  EXPECT_EQ(Flux_registerModule(r.ctx, FluxModule_Fly, &noSkip), 8);
  EXPECT_EQ(Flux_registerModule(r.ctx, 7, &Recording), 8);
  EXPECT_EQ(Flux_registerModule(r.ctx, -1, &Recording), 8);
  EXPECT_EQ(Flux_registerModule(r.ctx, FluxModule_Fly, nullptr), 16);
  EXPECT_EQ(Flux_registerModule(nullptr, FluxModule_Fly, &Recording), 16);
  // Succeeds only because the refused calls above left the Fly entry empty; had one of them stored
  // its module, this different one would get 8.
  EXPECT_EQ(Flux_registerModule(r.ctx, FluxModule_Fly, &noProgress), 0);

  // The module's own answer comes back, with true as 1.
  EXPECT_EQ(Flux_checkParameters(FluxModule_Wipe, 0x100, nullptr, r.ctx), 1);
  EXPECT_EQ(Flux_checkParameters(FluxModule_Dissolve, 0, nullptr, r.ctx), 0); // empty entry
  // This function answers yes or no, so a bad index or a null context gives 0 and not an error
  // code.
  EXPECT_EQ(Flux_checkParameters(9, 0, nullptr, r.ctx), 0);
  EXPECT_EQ(Flux_checkParameters(FluxModule_Wipe, 0, nullptr, nullptr), 0);
}

TEST(FluxRegistry, WithoutRegistryNothingIsRegisteredOrRun) {
  Kelda_Context *ctx = KeldaTest_context();
  // The whole test rests on an empty slot, so it stops here if a registry exists.
  ASSERT_EQ(Animation_slot(ctx)->flux, nullptr);
  EXPECT_EQ(Flux_registerModule(ctx, 0, &Recording), 8);
  // A junk value that is not null, so that the check below proves Flux_create clears the
  // out-parameter even when it refuses.
  FluxInstance *f = (FluxInstance *)1;
  Wasp_Bitmap *a = nullptr, *b = nullptr;
  // Two distinct bitmaps of equal size and format, so the 8 below comes from the missing registry
  // and not from the arguments.
  ASSERT_EQ(Wasp_Bitmap_create(&a, 4, 4, 8, 96), 0);
  ASSERT_EQ(Wasp_Bitmap_create(&b, 4, 4, 8, 96), 0);
  EXPECT_EQ(Flux_create(&f, 0, 0, 60, nullptr, a, nullptr, b, nullptr, ctx), 8);
  EXPECT_EQ(f, nullptr);
  // For the missing registry the texture variant answers 16, where Flux_create answers 8.
  EXPECT_EQ(Flux_createForGpu(&f, 0, 0, nullptr, (Gpu_Texture *)a, (Gpu_Texture *)b, 1, 1, 1, 1, ctx),
            16);
  // A zeroed instance names module 0 and has no data, so the calls below must return before they
  // use either.
  FluxInstance fake = {};
  Flux_setProgress(&fake, ctx, 0x8000, nullptr); // nothing happens
  EXPECT_EQ(Flux_advance(&fake, ctx, nullptr), 0);
  EXPECT_EQ(Flux_skip(&fake, ctx), 0);
  // The instance doubles as a properties pointer, because null properties would be refused with 16
  // for another reason.
  EXPECT_EQ(Flux_setProperties(&fake, &fake, ctx), 8);
  Flux_finalise(ctx); // no registry: nothing
  Wasp_Bitmap_destroy(a);
  Wasp_Bitmap_destroy(b);
}

TEST(FluxRegistry, CreateRefusals) {
  Registry r;
  // Slide is the one registered entry, which makes Flip the empty one in the table below.
  ASSERT_EQ(Flux_registerModule(r.ctx, FluxModule_Slide, &Recording), 0);
  FluxInstance *f = nullptr;
  // Each row departs from a valid call in one point, so its result belongs to that point.
  struct Case {
    const char *what;
    FluxInstance **out;
    int index, frames;
    Wasp_Bitmap *a, *b;
    Kelda_Context *ctx;
    bool accept;
    int createResult;
    int want;
  } cases[] = {
      {"no out-parameter", nullptr, FluxModule_Slide, 60, r.a, r.b, r.ctx, true, 0, 16},
      {"no bitmap A", &f, FluxModule_Slide, 60, nullptr, r.b, r.ctx, true, 0, 16},
      {"no bitmap B", &f, FluxModule_Slide, 60, r.a, nullptr, r.ctx, true, 0, 16},
      {"no context", &f, FluxModule_Slide, 60, r.a, r.b, nullptr, true, 0, 16},
      {"no frames", &f, FluxModule_Slide, 0, r.a, r.b, r.ctx, true, 0, 8},
      {"same bitmap twice", &f, FluxModule_Slide, 60, r.a, r.a, r.ctx, true, 0, 8},
      {"other width", &f, FluxModule_Slide, 60, r.a, r.small, r.ctx, true, 0, 8},
      {"other format", &f, FluxModule_Slide, 60, r.a, r.g8, r.ctx, true, 0, 8},
      {"rejected parameter", &f, FluxModule_Slide, 60, r.a, r.b, r.ctx, false, 0, 8},
      {"empty entry", &f, FluxModule_Flip, 60, r.a, r.b, r.ctx, true, 0, 8},
      {"index out of range", &f, 7, 60, r.a, r.b, r.ctx, true, 0, 8},
      {"module's own error", &f, FluxModule_Slide, 60, r.a, r.b, r.ctx, true, 0x123, 0x123},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Both switches are set on every round, so that one row's refusal does not carry over into the
    // next.
    calls.acceptParameters = c.accept;
    calls.createResult = c.createResult;
    // Refilled with junk each time; otherwise a null left by the previous row would pass the check
    // below.
    f = (FluxInstance *)&calls;
    EXPECT_EQ(Flux_create(c.out, c.index, 0x11, c.frames, nullptr, c.a, nullptr, c.b, nullptr, c.ctx),
              c.want);
    // Rows with a null pointer argument are left out: nothing is claimed about f there.
    if (c.out != nullptr && c.ctx != nullptr && c.a != nullptr && c.b != nullptr) {
      EXPECT_EQ(f, nullptr);
    }
  }
  // The last row does reach recCreate, but that returns its error before recording.
  EXPECT_TRUE(calls.created.empty());
}

TEST(FluxRegistry, InstancesReachTheirModule) {
  Registry r;
  ASSERT_EQ(Flux_registerModule(r.ctx, FluxModule_PageTurn, &Recording), 0);
  FluxInstance *f = nullptr;
  // g8 is accepted as mask B, although the same bitmap is refused as bitmap B for its format.
  ASSERT_EQ(Flux_create(&f, FluxModule_PageTurn, 0x6, 60, nullptr, r.a, nullptr, r.b, r.g8, r.ctx), 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->module, FluxModule_PageTurn);
  EXPECT_EQ(f->frames, 60);
  EXPECT_EQ(f->bitmapA, r.a);
  EXPECT_EQ(f->maskB, r.g8);
  EXPECT_EQ(calls.created, std::vector<uint32_t>{0x6});
  EXPECT_EQ(calls.frames, 60);
  // Flux_create is given no sizes, so 20 and 10 must have been read from the bitmaps.
  EXPECT_EQ(calls.widthA, 20);
  EXPECT_EQ(calls.heightB, 10);

  int drawing = 0;
  Flux_setProgress(f, r.ctx, 0x4000, &drawing);
  Flux_setProgress(f, r.ctx, 0x10000, nullptr);
  // Progress values reach the module unscaled and in call order.
  EXPECT_EQ(calls.progress, (std::vector<int32_t>{0x4000, 0x10000}));
  EXPECT_EQ(calls.drawings[0], &drawing);
  EXPECT_EQ(Flux_advance(f, r.ctx, &drawing), 5);
  EXPECT_EQ(calls.amounts, std::vector<void *>{&drawing});
  EXPECT_EQ(Flux_skip(f, r.ctx), 1);
  EXPECT_EQ(Flux_skip(f, r.ctx), 2);
  EXPECT_EQ(Flux_setProperties(f, &drawing, r.ctx), 77);
  // Null properties are refused before the module is asked, or the result would be 77.
  EXPECT_EQ(Flux_setProperties(f, nullptr, r.ctx), 16);
  // Without a context the result is 0, not the module's 5.
  EXPECT_EQ(Flux_advance(f, nullptr, nullptr), 0);
  Flux_destroy(f, r.ctx);
  EXPECT_EQ(calls.destroyed, 1);

  // A texture instance has one frame and no bitmaps.
  Gpu_Texture *ta = (Gpu_Texture *)&drawing, *tb = (Gpu_Texture *)&calls;
  // A missing second texture gives 16, while rejected parameters below give 8.
  EXPECT_EQ(Flux_createForGpu(&f, FluxModule_PageTurn, 0x2, nullptr, ta, nullptr, 1, 1, 1, 1, r.ctx), 16);
  calls.acceptParameters = false;
  EXPECT_EQ(Flux_createForGpu(&f, FluxModule_PageTurn, 0x2, nullptr, ta, tb, 1, 1, 1, 1, r.ctx), 8);
  calls.acceptParameters = true;
  // The texture pointers really lead to an int and to the record, so they may be passed on and
  // compared but never read through. The four sizes differ, so a mix-up would show.
  ASSERT_EQ(Flux_createForGpu(&f, FluxModule_PageTurn, 0x2, nullptr, ta, tb, 30, 40, 50, 60, r.ctx), 0);
  EXPECT_EQ(f->frames, 1);
  EXPECT_EQ(f->bitmapA, nullptr);
  EXPECT_EQ(calls.frames, 1);
  EXPECT_EQ(calls.textureA, ta);
  EXPECT_EQ(calls.widthA, 30);
  EXPECT_EQ(calls.heightB, 60);
  Flux_destroy(f, r.ctx);
  // One from the bitmap instance and one from the texture instance, both counted in the shared
  // record.
  EXPECT_EQ(calls.destroyed, 2);
}

TEST(FluxRegistry, ProgressWithoutTheOptionalFunctionDoesNothing) {
  Registry r;
  FluxModule m = Recording;
  // Registration allows this null, so Flux_setProgress has to test for it before calling, or it
  // would jump through a null pointer.
  m.setProgress = nullptr;
  ASSERT_EQ(Flux_registerModule(r.ctx, FluxModule_Dissolve, &m), 0);
  FluxInstance *f = nullptr;
  ASSERT_EQ(Flux_create(&f, FluxModule_Dissolve, 0, 60, nullptr, r.a, nullptr, r.b, nullptr, r.ctx), 0);
  Flux_setProgress(f, r.ctx, 0x8000, nullptr);
  EXPECT_TRUE(calls.progress.empty());
  Flux_destroy(f, r.ctx);
}

} // namespace
