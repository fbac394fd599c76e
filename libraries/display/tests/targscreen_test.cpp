// The device screen against a host stand-in whose configuration each test
// sets: resolution, allocation and alignment, formats, updates, areas per
// rotation, control codes and the search by rotation.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "libraries/core/core_slot.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/core/screen_db.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/display/targscreen.h"
#include "libraries/rasteriser/wasp_error.h"

namespace {

// Drives the device screen through a fake host and checks what it stores and what it sends. The
// fake's two callbacks share the globals below: one hands out config when the screen code asks for
// it, the other appends a record to sent for an update. A test therefore sets config before
// start(), then works the screen through its control and request pointers or the TargScreen
// functions, and reads the outcome from sent or the screen's fields. The fixture resets both
// globals before each test, since they outlive it.
AlienScreenConfiguration config;

struct Sent {
  unsigned w, h, stride, x, y, aw, ah;
  void *buffer;
};
std::vector<Sent> sent;

// The struct copy would wipe the alignment the caller filled in beforehand, so it is saved and put
// back when config gives 0. A test that leaves alignment at 0 thus sees the caller's own default.
void fakeConfiguration(Alien_Context *, AlienScreenConfiguration *c) {
  BufferAlignment a = c->alignment;
  *c = config;
  if (config.alignment == 0) c->alignment = a;
}

// Keeps the buffer's address, not its pixels, and drops the format.
void fakeUpdate(Alien_Context *, void *buffer, QuarelScreenFormat, unsigned w, unsigned h,
                unsigned stride, unsigned x, unsigned y, unsigned aw, unsigned ah) {
  sent.push_back({w, h, stride, x, y, aw, ah, buffer});
}

class DeviceScreen : public ::testing::Test {
protected:
  Kelda_Context *ctx = KeldaTest_context();
  void SetUp() override {
    config = {};
    config.quarelScreenWidth = config.physicalScreenWidth = 1024;
    config.quarelScreenHeight = config.physicalScreenHeight = 600;
    config.format = QuarelScreenFormat_b5g6r5;
    // Counted per thousand inches: 170000 / 1000 gives the resolution of 170 that the first test
    // expects.
    config.pixelsPerThousandInchesWidth = config.pixelsPerThousandInchesHeight = 170000;
    sent.clear();
    ASSERT_EQ(TargScreen_Test_setHost(ctx, fakeConfiguration, fakeUpdate), 0);
    ASSERT_EQ(ScreenDB_initialise(ctx), 0);
  }
  void TearDown() override {
    ScreenDB_finalise(ctx);
    EXPECT_EQ(TargScreen_Test_setHost(ctx, nullptr, nullptr), 0);
    // Only the alpha test sets this hook. Clearing it here covers a test ended early by a failed
    // ASSERT, which would otherwise leave the hook on the context for later tests.
    ctx->core->screenUpdateAlpha = nullptr;
  }
  // Takes the last screen in the list, so a second call in one test returns the newer one. It uses
  // EXPECT because a fatal ASSERT cannot stand in a function that returns a value.
  Kelda_Screen *start() {
    EXPECT_EQ(TargScreen_initialise(ctx), 0);
    return Kelda_Screen_get(ctx, Kelda_Screen_getCount(ctx) - 1);
  }
  // The cast holds only for screens made by TargScreen_initialise, whose provider is this struct.
  TargScreen_Info *info(Kelda_Screen *s) { return (TargScreen_Info *)s->provider; }
};

TEST_F(DeviceScreen, ResolutionAllocationAndAlignment) {
  Kelda_Screen *s = start();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->resolution, 170);
  EXPECT_EQ(s->pixelFormat, 5);
  EXPECT_EQ(s->width, 1024);
  EXPECT_EQ(s->word2, 50);
  EXPECT_NE(s->flags & Kelda_Screen_Flag_Indirect, 0u);
  // 1024 × 600 pixels × 2 bytes = 1228800, with no padding counted.
  EXPECT_EQ(info(s)->capacity, 1228800u);
  EXPECT_EQ(info(s)->buffer, info(s)->rawBlock);
  // No alpha update hook is set here, so there is no alpha plane; AlphaPlaneAndGrowth shows the
  // other case.
  EXPECT_EQ(s->alphaBase, nullptr);
  ScreenDB_finalise(ctx);
  ASSERT_EQ(ScreenDB_initialise(ctx), 0);

  // With one density at zero the other is not used alone: the result is 106, not 170.
  config.pixelsPerThousandInchesHeight = 0;
  config.alignment = BufferAlignment16;
  s = start();
  EXPECT_EQ(s->resolution, 106);
  EXPECT_EQ((uintptr_t)info(s)->buffer % 16, 0u);
  // Aligning moves the start by 0 to 15 bytes inside the raw block.
  EXPECT_LT((uint8_t *)info(s)->buffer - (uint8_t *)info(s)->rawBlock, 16);
  ScreenDB_finalise(ctx);
  ASSERT_EQ(ScreenDB_initialise(ctx), 0);

  config.alignment = (BufferAlignment)64; // not a supported value: ignored
  s = start();
  EXPECT_EQ(info(s)->buffer, info(s)->rawBlock);
}

TEST_F(DeviceScreen, FormatsAndHostileSizes) {
  // Rows with error 32 make no screen, so their format of 0 is never compared.
  struct {
    int host, format, err;
  } cases[] = {{QuarelScreenFormat_g8, 1, 0},       {QuarelScreenFormat_r5g5b5x1, 4, 0},
               {QuarelScreenFormat_b5g6r5, 5, 0},   {QuarelScreenFormat_r8g8b8x8, 8, 0},
               {QuarelScreenFormat_b4g4r4x4, 2, 0}, {QuarelScreenFormat_r8g8b8, 0, 32},
               {QuarelScreenFormat_uyvy, 0, 32}};
  for (auto &c : cases) {
    config.format = (QuarelScreenFormat)c.host;
    // Measured before the call, so that a refused format must give back whatever it had allocated.
    size_t before = Pal_Mem_Test_allocatedBytes();
    EXPECT_EQ(TargScreen_initialise(ctx), c.err) << c.host;
    if (c.err == 0) {
      EXPECT_EQ(Kelda_Screen_get(ctx, 0)->pixelFormat, c.format);
      ScreenDB_finalise(ctx);
      ASSERT_EQ(ScreenDB_initialise(ctx), 0);
    } else {
      EXPECT_EQ(Kelda_Screen_getCount(ctx), 0);
      EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
    }
  }
  // The loop ends on a refused format. A valid one is set again so that the error 8 below can come
  // only from the size.
  config.format = QuarelScreenFormat_b5g6r5;
  for (int side : {0, -5, 40000}) {
    // Only the physical width changes; the other width stays at 1024, so it is the physical size
    // that is being refused.
    config.physicalScreenWidth = side;
    EXPECT_EQ(TargScreen_initialise(ctx), 8) << side;
  }
  EXPECT_EQ(Kelda_Screen_getCount(ctx), 0);
}

TEST_F(DeviceScreen, EveryAllocationFailureLeavesNothing) {
  config.quarelScreenWidth = config.physicalScreenWidth = 64;
  config.quarelScreenHeight = config.physicalScreenHeight = 32;
  struct W {
    // Static, because the failure harness takes a plain function and a data pointer. It has to
    // leave the context as it found it, since it is run repeatedly.
    static int run(void *data) {
      Kelda_Context *c = (Kelda_Context *)data;
      int err = TargScreen_initialise(c);
      if (err == 0 && Kelda_Screen_getCount(c) != 1) err = -1;
      // Removal comes before finalising so that index 0 moves on to the next screen and the loop
      // can end.
      while (Kelda_Screen *s = Kelda_Screen_get(c, 0)) {
        Screen_remove(c, s);
        Kelda_Screen_finalise(s);
      }
      return err;
    }
  };
  W::run(ctx); // settings read at start-up are stored once, outside the count
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(W::run, ctx, Pal_Mem_Test_OnlyThatOne, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault;
}

TEST_F(DeviceScreen, BlockedPendingAndForcedUpdates) {
  Kelda_Screen *s = start();
  int32_t rows[4] = {0, 0, 1024, 10};
  Kelda_Screen_AreaList area = {0, 1, rows, 0};
  ASSERT_EQ(s->control(s, s->provider, Kelda_Screen_Show, &area), 0);
  ASSERT_EQ(sent.size(), 1u);
  // Rotation 0: the bottom 10 rows (row-up box) are buffer rows 590-599.
  EXPECT_EQ(sent[0].y, 590u);
  EXPECT_EQ(sent[0].ah, 10u);
  // The stride is in bytes: 1024 pixels × 2.
  EXPECT_EQ(sent[0].stride, 2048u);
  EXPECT_EQ(TargScreen_updateCount(s), 1u);
  EXPECT_EQ(Core_hostSlot(ctx->core)->lastUpdatedScreen, s);
  // Held back from the host while blocked and until the update that came
  // meanwhile is sent.
  EXPECT_EQ(TargScreen_updateHeld(s), 0);
  s->control(s, s->provider, Kelda_Screen_Block, nullptr);
  EXPECT_EQ(TargScreen_updateHeld(s), 1);
  s->control(s, s->provider, Kelda_Screen_Show, &area);
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_EQ(TargScreen_updatesPending(s), 1);
  s->control(s, s->provider, Kelda_Screen_Unblock, nullptr);
  EXPECT_EQ(sent.size(), 1u); // unblocking sends nothing
  EXPECT_EQ(TargScreen_updateHeld(s), 1);
  s->control(s, s->provider, Kelda_Screen_Show, &area); // pending: the whole buffer
  ASSERT_EQ(sent.size(), 2u);
  // The request names 10 rows but all 600 go out, which covers anything drawn while the screen was
  // blocked.
  EXPECT_EQ(sent[1].ah, 600u);
  EXPECT_EQ(TargScreen_updatesPending(s), 0);
  EXPECT_EQ(TargScreen_updateHeld(s), 0);
  EXPECT_EQ(TargScreen_updateHeld(nullptr), 0);
  s->control(s, s->provider, Kelda_Screen_Block, nullptr);
  // ForceShow gets through the block; so does TargScreen_doUpdate below, while TargScreen_update
  // does not.
  s->control(s, s->provider, Kelda_Screen_ForceShow, &area);
  EXPECT_EQ(sent.size(), 3u);
  TargScreen_update(s); // blocked
  EXPECT_EQ(sent.size(), 3u);
  TargScreen_doUpdate(s);
  EXPECT_EQ(sent.size(), 4u);
  // Areas outside the buffer send nothing.
  s->control(s, s->provider, Kelda_Screen_Unblock, nullptr);
  int32_t away[4] = {2000, 0, 3000, 10};
  Kelda_Screen_AreaList far = {0, 1, away, 0};
  s->control(s, s->provider, Kelda_Screen_Show, &far);
  EXPECT_EQ(sent.size(), 4u);
}

// The wanted boxes count rows from the top of the buffer. Rotation 0 flips y: 60 - 15 = 45 to 60 -
// 5 = 55. Rotation 1 swaps the axes, rotation 2 mirrors x (100 - 30 = 70 to 100 - 10 = 90), and
// rotation 3 swaps and mirrors both (60 - 15 = 45, 100 - 30 = 70).
TEST_F(DeviceScreen, AreasPerRotation) {
  config.quarelScreenWidth = config.physicalScreenWidth = 100;
  config.quarelScreenHeight = config.physicalScreenHeight = 60;
  Kelda_Screen *s = start();
  int32_t box[4] = {10, 5, 30, 15}; // (a, b, c, d) in the current orientation, row-up
  Kelda_Screen_AreaList area = {0, 1, box, 0};
  struct {
    int rotation;
    BoundingBox want;
  } cases[] = {{0, {10, 45, 30, 55}}, {1, {5, 10, 15, 30}}, {2, {70, 5, 90, 15}},
               {3, {45, 70, 55, 90}}}; // rotations 1 and 3: natural size 60 x 100
  for (auto &c : cases) {
    // Bits 8 and 9 hold the rotation. They are cleared first because OR alone would turn 1
    // followed by 2 into 3. Width and height stay 100 × 60.
    s->flags = (s->flags & ~(3u << 8)) | (uint32_t)c.rotation << 8;
    sent.clear();
    s->control(s, s->provider, Kelda_Screen_Show, &area);
    ASSERT_EQ(sent.size(), 1u) << c.rotation;
    EXPECT_EQ((int)sent[0].x, c.want.x0) << c.rotation;
    EXPECT_EQ((int)sent[0].y, c.want.y0) << c.rotation;
    EXPECT_EQ((int)sent[0].aw, c.want.x1 - c.want.x0) << c.rotation;
    EXPECT_EQ((int)sent[0].ah, c.want.y1 - c.want.y0) << c.rotation;
  }
}

TEST_F(DeviceScreen, AlphaPlaneAndGrowth) {
  // Static, so that the lambda needs no capture and can convert to a function pointer. It is
  // zeroed on entry because its value survives a repeated run.
  static int alphaUpdates;
  alphaUpdates = 0;
  // Set before start(), as the alpha plane is laid out when the screen is made.
  ctx->core->screenUpdateAlpha = [](Alien_Context *, void *, QuarelScreenFormat, unsigned,
                                    unsigned, unsigned, void *, unsigned, unsigned, unsigned,
                                    unsigned, unsigned, int, int) { alphaUpdates++; };
  config.quarelScreenWidth = config.physicalScreenWidth = 300;
  config.quarelScreenHeight = config.physicalScreenHeight = 200;
  Kelda_Screen *s = start();
  TargScreen_Info *in = info(s);
  ASSERT_NE(s->alphaBase, nullptr);
  // The alpha plane begins right after the colour plane: 300 × 200 × 2 = 120000 bytes in.
  EXPECT_EQ(in->alphaOffset, 300u * 200 * 2);
  // Control code 2 with rotation 1 and the box (0, 0, 300, 400): 400 wide,
  // 300 high, the buffer grown and the planes kept apart.
  s->flags |= 1u << 8;
  int32_t grow[5] = {0, 0, 0, 300, 400};
  ASSERT_EQ(s->request(s, s->provider, 2, grow), 0);
  EXPECT_EQ(s->width, 400);
  EXPECT_EQ(s->height, 300);
  // Three bytes a pixel: two of colour and one of alpha, 360000 in all.
  EXPECT_GE(in->capacity, 400u * 300 * 3);
  EXPECT_EQ(in->alphaOffset, 400u * 300 * 2);
  s->control(s, s->provider, Kelda_Screen_Lock, nullptr);
  // base and alphaBase point to cells that hold the plane addresses, hence the double indirection.
  // The addresses are read after the growth and under the lock.
  uint8_t *colour = *(uint8_t **)s->base, *alpha = *(uint8_t **)s->alphaBase;
  EXPECT_EQ(alpha - colour, 400 * 300 * 2);
  memset(colour, 0x11, 400 * 300 * 2); // the whole colour plane, then the alpha plane
  memset(alpha, 0x22, 400 * 300);
  s->control(s, s->provider, Kelda_Screen_Unlock, nullptr);
  TargScreen_doUpdate(s);
  EXPECT_EQ(alphaUpdates, 1);
  // With the hook set, the update goes to it instead of fakeUpdate.
  EXPECT_EQ(sent.size(), 0u);
  // Code 3 restores the box, read at the buffer rotation now in force.
  ASSERT_EQ(s->request(s, s->provider, 3, nullptr), 0);
  // The 300 × 200 box is read at rotation 1, so its sides swap.
  EXPECT_EQ(s->width, 200);
  EXPECT_EQ(s->height, 300);
  EXPECT_EQ(s->request(s, s->provider, 77, nullptr), Error_Wasp_UnsupportedControl);
  // Growth that cannot be allocated keeps the old size, buffer and planes.
  uint8_t *before = in->buffer;
  Pal_Mem_Test_failAllocation(1, 1);
  int32_t huge[5] = {0, 0, 0, 30000, 30000};
  EXPECT_EQ(s->request(s, s->provider, 2, huge), 1);
  // Disarmed before the checks, so that no later allocation is made to fail.
  Pal_Mem_Test_disarm();
  EXPECT_EQ(s->width, 200);
  EXPECT_EQ(in->buffer, before);
  // Filled with -1 so that a 0 afterwards proves the request wrote it.
  int32_t topLeft[2] = {-1, -1};
  EXPECT_EQ(s->request(s, s->provider, 9, topLeft), 0);
  EXPECT_EQ(topLeft[0], 0);
}

TEST_F(DeviceScreen, RotationsAndScreenSearch) {
  Kelda_Screen *s = start();
  // Puts 1 in bits 8-9 and 2 in bits 10-11. Turning by 3 adds to both modulo 4: 1 + 3 gives 0 and
  // 2 + 3 gives 1. Turning by 0 then changes nothing.
  s->flags = (s->flags & ~(0xFu << 8)) | 1u << 8 | 2u << 10;
  Screen_updateRotation(s, 3);
  EXPECT_EQ((s->flags >> 8) & 3, 0u);
  EXPECT_EQ((s->flags >> 10) & 3, 1u);
  Screen_updateRotation(s, 0);
  EXPECT_EQ((s->flags >> 10) & 3, 1u);
  // A second screen over the same state at rotation 1.
  Kelda_Screen *t = start();
  t->flags |= 1u << 8;
  int index = -1;
  EXPECT_EQ(TargScreen_getScreen(ctx, 0, &index), s);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(TargScreen_getScreen(ctx, 1, &index), t); // bit 0 of 65537 allows screen 1
  EXPECT_EQ(index, 1);
  // When no screen matches, the index comes back as 2, the number of screens.
  EXPECT_EQ(TargScreen_getScreen(ctx, 2, &index), nullptr);
  EXPECT_EQ(index, 2);
  // Screens past 0 only when their bit of the setting is set.
  Pal_Properties *saved = ctx->properties;
  // Properties made here are finalised and cleared below, and an existing set gets 65537 written
  // back, because the context is shared with other tests.
  if (saved == nullptr) ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"T");
  ASSERT_NE(ctx->properties, nullptr);
  Pal_Properties_setInt(ctx, ctx->properties, "Quarel_rotatedScreens", 0, 0);
  EXPECT_EQ(TargScreen_getScreen(ctx, 1, &index), nullptr);
  // With screen 1 ruled out by the setting, this search still returns screen 0, although its
  // rotation is 0.
  EXPECT_EQ(TargScreen_getScreenAll(ctx, 1, &index), s);
  int32_t words[3] = {1, -1, -1};
  EXPECT_EQ(s->request(s, s->provider, 10, words), 0);
  EXPECT_EQ(words[1], 0);
  EXPECT_EQ(words[2], 2);
  if (saved == nullptr) {
    Pal_Properties_finalise(ctx, ctx->properties);
    ctx->properties = nullptr;
  } else {
    Pal_Properties_setInt(ctx, ctx->properties, "Quarel_rotatedScreens", 65537, 0);
  }
  int w, h;
  uint8_t *buffer;
  Screen_getLastScreen(t, &w, &h, &buffer);
  // At rotation 1 the 1024 × 600 sides are reported swapped.
  EXPECT_EQ(w, 600);
  EXPECT_EQ(h, 1024);
  EXPECT_EQ(buffer, TargScreen_getAlienBase(t));
}

TEST_F(DeviceScreen, DefaultsAndDrawingThroughTheCells) {
  Kelda_Screen *s = start();
  TargScreen_setDefaultTopLeft(s, 5, 7);
  int32_t x, y, w, h;
  TargScreen_getDefaultTopLeft(s, &x, &y);
  TargScreen_getDefaultSize(s, &w, &h);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(w, 1024);
  TargScreen_setDefaultSize(s, 10, 20);
  TargScreen_getDefaultSize(s, &w, &h);
  EXPECT_EQ(h, 20);
  // Changing config has no effect on the defaults until the call below asks the host again.
  config.xTopLeft = 3;
  config.quarelScreenWidth = 50;
  TargScreen_updateDefaultsFromAlien(ctx, s);
  TargScreen_getDefaultTopLeft(s, &x, &y);
  TargScreen_getDefaultSize(s, &w, &h);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(w, 50);
  // An indirect rasteriser screen over the base cell draws into the buffer.
  Wasp_Screen *ws = nullptr;
  // Gets the cell's address, not the buffer's, so drawing follows the cell to wherever the buffer
  // is; the lock is held around the drawing.
  ASSERT_EQ(Wasp_Screen_createEx(ctx, &ws, s->width, s->height, s->pixelFormat, s->resolution,
                                 s->base, Wasp_Screen_Indirect),
            0);
  s->control(s, s->provider, Kelda_Screen_Lock, nullptr);
  ASSERT_EQ(Wasp_Screen_clearRgb(ws, 0xFF), 0);
  s->control(s, s->provider, Kelda_Screen_Unlock, nullptr);
  // The clear colour has red in its low byte: 0xFF becomes 31 in the top five bits, 0xF800.
  EXPECT_EQ(*(uint16_t *)TargScreen_getAlienBase(s), 0xF800);
  Wasp_Screen_destroy(ws);
}

} // namespace
