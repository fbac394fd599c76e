// Display clients: id identity, tolerant calls, claiming forwarders, the
// default show and resize, background showing and hit lists.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/client.h"
#include "libraries/display/simple_clients.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/platform/memory/pal_mem_test.h"

namespace {

// A manager that records what its clients ask of it.
struct FakeManager {
  // Holds one placement at a time: a second add overwrites placed, origin and area. The kind of -1
  // means that no add has arrived yet.
  UnidispClient base;
  IUnidispManClient manClient;
  UnidispClient *placed = nullptr;
  Point origin{};
  BoundingBox area{};
  int kind = -1;
  int adds = 0;
  int panX = 0, panY = 0;
};

void *fakeQuery(void *object, UnidispIid iid) {
  FakeManager *m = (FakeManager *)object;
  if (iid == iidUnidispManClient)
    return &m->manClient;
  return nullptr;
}
// The fakes live on the test's stack, so destroying one must not free anything.
void noDestroy(void *) {}

// Origin and area are copied out of the caller's memory and dereferenced unchecked, so both must
// be non-null. The reference client and z are dropped, so tests can't check them through this
// fake.
int fakeAdd(void *o, UnidispClient *client, int kind, UnidispClient *, int, const Point *origin,
            const BoundingBox *area) {
  FakeManager *m = (FakeManager *)o;
  m->placed = client;
  m->kind = kind;
  m->origin = *origin;
  m->area = *area;
  m->adds++;
  return 0;
}
// Clears placed whichever client is passed. Origin and area keep their last values, so a test must
// look at placed to see a removal.
void fakeRemove(void *o, UnidispClient *) { ((FakeManager *)o)->placed = nullptr; }
void fakeMove(void *o, UnidispClient *, const Point *origin, const BoundingBox *area) {
  FakeManager *m = (FakeManager *)o;
  m->origin = *origin;
  m->area = *area;
}
// Pans are summed apart from the area, which stays put, so a test can tell a pan from a move.
void fakePan(void *o, UnidispClient *, int dx, int dy) {
  FakeManager *m = (FakeManager *)o;
  m->panX += dx;
  m->panY += dy;
}
// For a client other than the placed one it returns 0 and leaves both outputs untouched. A null
// origin is accepted, a null area is not.
int fakeExtent(void *o, UnidispClient *client, Point *origin, BoundingBox *area) {
  FakeManager *m = (FakeManager *)o;
  if (m->placed != client)
    return 0;
  if (origin)
    *origin = m->origin;
  *area = m->area;
  return 1;
}

// Object must point back at m in both records, because the callbacks cast it to FakeManager. The
// memset leaves the slots that are not assigned below null.
void fakeInit(FakeManager *m) {
  UnidispClient_initialise(&m->base, fakeQuery, noDestroy);
  m->base.object = m;
  memset(&m->manClient, 0, sizeof m->manClient);
  m->manClient.object = m;
  m->manClient.addClient = fakeAdd;
  m->manClient.removeClient = fakeRemove;
  m->manClient.moveClient = fakeMove;
  m->manClient.panClient = fakePan;
  m->manClient.getClientExtent = fakeExtent;
}

// A client with the default records and a scaling interface.
struct ScaledClient {
  // The records live inside the client, so the pointers scaledQuery hands out are valid only as
  // long as the client is. w and h are the required size in 16.16 fixed point.
  UnidispClient base;
  IUnidispRefMan refMan;
  IUnidispChangeMan changeMan;
  IUnidispShowing showing;
  IUnidispExtent extent;
  IUnidispChangeable changeable;
  IUnidispScaling scaling;
  int64_t w, h;
  bool background;
};

void *scaledQuery(void *object, UnidispIid iid) {
  ScaledClient *c = (ScaledClient *)object;
  if (iid == iidUnidispRefMan)
    return &c->refMan;
  if (iid == iidUnidispChangeMan)
    return &c->changeMan;
  if (iid == iidUnidispShowing)
    return &c->showing;
  if (iid == iidUnidispExtent)
    return &c->extent;
  // A background client answers null for this id although scaledInit fills the record in either
  // way.
  if (iid == iidUnidispChangeable && !c->background)
    return &c->changeable;
  if (iid == iidUnidispScaling)
    return &c->scaling;
  return nullptr;
}
// Ignores the scale, so scaledGet reports exactly the w and h that the test stored.
void scaledSet(void *, int32_t, int32_t) {}
void scaledGet(void *o, int64_t *w, int64_t *h) {
  *w = ((ScaledClient *)o)->w;
  *h = ((ScaledClient *)o)->h;
}

// The client reaches the manager through refMan, which is given m's base, and changeMan is in turn
// given refMan. w and h are not set here: a test that asks for the required size must fill them in
// first.
void scaledInit(ScaledClient *c, FakeManager *m, bool background) {
  UnidispClient_initialise(&c->base, scaledQuery, noDestroy);
  c->background = background;
  IUnidispRefMan_initialise(&c->refMan, &m->base);
  IUnidispChangeMan_defaultInit(&c->changeMan, &c->refMan);
  if (background)
    IUnidispShowing_backgroundInit(&c->showing, &c->base);
  else
    IUnidispShowing_defaultInit(&c->showing, &c->base);
  IUnidispExtent_defaultFullInit(&c->extent, &c->base);
  IUnidispChangeable_defaultInit(&c->changeable, &c->base);
  c->scaling = {c, scaledSet, scaledGet};
}

TEST(Client, IdsAreComparedByAddress) {
  FakeManager m;
  fakeInit(&m);
  ScaledClient c;
  scaledInit(&c, &m, false);
  // A separate array with the same text has its own address, so it passes the string comparison
  // but matches no id in scaledQuery, which compares pointers.
  static const char copy[] = "unidisp.showing";
  EXPECT_STREQ(copy, iidUnidispShowing);
  EXPECT_EQ(UnidispClient_queryInterface(&c.base, copy), nullptr);
  EXPECT_EQ(UnidispClient_queryInterface(&c.base, iidUnidispShowing), &c.showing);
  EXPECT_EQ(IUnidispClient_queryInterface(&c.base, iidUnidispShowing), &c.showing);
  EXPECT_STREQ(iidUnidispOverlayOutline, "unidisp.overlay.outline");
  EXPECT_STREQ(iidUnidispControl, "unidisp.control");
  UnidispClient_destroy(nullptr);
}

TEST(Client, TolerantCallsReturnZeroWithoutTheInterface) {
  FakeManager m;
  fakeInit(&m);
  ScaledClient c;
  scaledInit(&c, &m, false);
  int dummy = 0;
  EXPECT_EQ(UnidispClient_handleUIEvent(&c.base, &dummy), 0);
  EXPECT_EQ(UnidispClient_setShadow(&c.base, &dummy), 0);
  EXPECT_EQ(UnidispClient_setReflection(&c.base, &dummy), 0);
  EXPECT_EQ(UnidispClient_addFillEffect(&c.base, &dummy), 0);
  EXPECT_EQ(UnidispClient_removeBitmapEffects(&c.base), 0);
  EXPECT_EQ(UnidispClient_effectEnable(nullptr, &c.base, 1, 2), 0);
  EXPECT_EQ(UnidispEffectPrep_addEffectLayer(&c.base, 3), 0);
  EXPECT_EQ(UnidispClient_setPanLimits(&c.base, &dummy), 0);
  EXPECT_EQ(UnidispClient_hide(nullptr), 0);
  UnidispClient_setZ(nullptr, 3);
  EXPECT_EQ(UnidispManager_displayDetach(nullptr), nullptr);
  // Nothing reached the manager.
  EXPECT_EQ(m.adds, 0);

  // A null setZ slot does nothing; unplaced extents are zero.
  c.showing.setZ = nullptr;
  // Goes through the slot that was just set to null, so the call has to test the slot as well as
  // the interface.
  UnidispClient_setZ(&c.base, 4);
  // Starts at ones because fakeExtent writes nothing for an unplaced client: the zeros must come
  // from getExtent itself. The OR of the four fields is 0 only when each of them is 0.
  BoundingBox area{1, 1, 1, 1};
  EXPECT_EQ(UnidispClient_getExtent(&c.base, &area), 0);
  EXPECT_EQ(area.x0 | area.y0 | area.x1 | area.y1, 0);
  // The accurate extent falls back to the showing extent, scaled to 16.16.
  m.placed = &c.base;
  // Setting placed and area by hand makes fakeExtent answer without an add. The negative edge
  // checks the sign: -3 * 65536 is -196608.
  m.area = {-3, 2, 10, 20};
  int64_t acc[4];
  UnidispAccurateExtent_getAccExtent(&c.base, acc);
  EXPECT_EQ(acc[0], -196608);
  EXPECT_EQ(acc[1], 2 * 65536);
  EXPECT_EQ(acc[2], 10 * 65536);
  EXPECT_EQ(acc[3], 20 * 65536);
}

// A claimable that counts claims and releases and hands out one record.
struct Claimer {
  // Changing wanted after the forwarder is built makes the next claim fail, while claims and
  // releases keep counting.
  IUnidispClaimable claimable;
  void *record;
  UnidispIid wanted;
  int claims, releases;
};
void *claim(void *o, UnidispIid iid) {
  Claimer *c = (Claimer *)o;
  c->claims++;
  return iid == c->wanted ? c->record : nullptr;
}
void release(void *o) { ((Claimer *)o)->releases++; }

// The odd result 42 and okPan's returned dx show that a forwarder passes back what its target
// returned, not a fixed success code.
int failingMove(void *, const Point *, const BoundingBox *) { return 42; }
int okPan(void *, int dx, int) { return dx; }
void countEnable(void *o, intptr_t a, intptr_t) { *(int *)o += (int)a; }

TEST(Client, ClaimingForwardersReleaseExactlyOnce) {
  IUnidispExtent target = {nullptr, failingMove, okPan};
  Claimer cl{{nullptr, claim, release}, &target, iidUnidispExtent, 0, 0};
  cl.claimable.object = &cl;
  IUnidispExtent fwd;
  IUnidispExtent_claimingIndirectInit(&fwd, &cl.claimable);
  BoundingBox box{0, 0, 1, 1};
  EXPECT_EQ(IUnidispExtent_move(&fwd, nullptr, &box), 42);
  EXPECT_EQ(cl.claims, 1);
  EXPECT_EQ(cl.releases, 1);
  EXPECT_EQ(IUnidispExtent_pan(&fwd, 7, 0), 7);
  EXPECT_EQ(cl.claims, 2);
  EXPECT_EQ(cl.releases, 2);

  // The effect forwarder skips the call on a failed claim but still releases.
  int enabled = 0;
  IUnidispEffect effect = {&enabled, countEnable};
  Claimer ce{{nullptr, claim, release}, &effect, iidUnidispEffect, 0, 0};
  ce.claimable.object = &ce;
  IUnidispEffect efwd;
  IUnidispEffect_claimingIndirectInit(&efwd, &ce.claimable);
  IUnidispEffect_enable(&efwd, 5, 0);
  EXPECT_EQ(enabled, 5);
  // The claimer now hands out its record for another id, so the forwarder's claim gets null. Had
  // the call gone through, enabled would have risen from 5 to 10.
  ce.wanted = iidUnidispPanzoom;
  IUnidispEffect_enable(&efwd, 5, 0);
  EXPECT_EQ(enabled, 5);
  EXPECT_EQ(ce.claims, 2);
  EXPECT_EQ(ce.releases, 2);

  // The claiming document record has no event handler.
  IUnidispDocument doc;
  // Filled with ones so that the null handler checked below must have been written by the init.
  memset(&doc, 0xff, sizeof doc);
  IUnidispDocument_claimingIndirectInit(&doc, &cl.claimable);
  EXPECT_EQ(doc.setEventHandler, nullptr);
  IUnidispDocument_setEventHandler(&doc, nullptr, nullptr);
  // Still 2 from the extent calls above: neither the init nor the call through the null slot made
  // a claim.
  EXPECT_EQ(cl.claims, 2);
}

TEST(Client, DefaultShowSizesToTheRequiredSizeRoundedHalfUp) {
  // Sizes go in as 16.16 and come out as whole pixels, as if 0x8000 were added before dropping the
  // fraction: 10.5 gives 11, just under 3.5 gives 3, and 0.5 gives 1.
  struct Case {
    int64_t w, h;
    int ew, eh;
  } cases[] = {
      {100 << 16, 50 << 16, 100, 50},
      {(10 << 16) + 0x8000, (3 << 16) + 0x7fff, 11, 3},
      {0x8000, 0, 1, 0},
  };
  for (const Case &k : cases) {
    FakeManager m;
    fakeInit(&m);
    ScaledClient c;
    scaledInit(&c, &m, false);
    c.w = k.w;
    c.h = k.h;
    ASSERT_EQ(UnidispClient_show(&c.base, 5, 7), 0);
    EXPECT_EQ(m.kind, 1);
    EXPECT_EQ(m.area.x0, 5);
    EXPECT_EQ(m.area.y0, 7);
    EXPECT_EQ(m.area.x1, 5 + k.ew);
    EXPECT_EQ(m.area.y1, 7 + k.eh);
    EXPECT_EQ(m.origin.x, 5);
    EXPECT_EQ(m.origin.y, 7);
  }
}

TEST(Client, BackgroundShowingIgnoresOriginAndPosition) {
  FakeManager m;
  fakeInit(&m);
  ScaledClient c;
  scaledInit(&c, &m, true);
  Point origin{30, 40};
  BoundingBox area{30, 40, 50, 60};
  // The origin and area passed here are replaced by origin 0,0 and the maximal area.
  ASSERT_EQ(UnidispClient_showWithExtent(&c.base, 4, nullptr, 2, &origin, &area), 0);
  EXPECT_EQ(m.origin.x, 0);
  EXPECT_EQ(m.origin.y, 0);
  EXPECT_TRUE(BoundingBox_isMax(&m.area));
  // Reports success, but no pan reaches the manager, so both sums stay 0.
  EXPECT_EQ(UnidispClient_setPosition(&c.base, 9, 9), 0);
  EXPECT_EQ(m.panX, 0);
  EXPECT_EQ(m.panY, 0);
  BoundingBox got;
  EXPECT_EQ(UnidispClient_getExtent(&c.base, &got), 1);
  EXPECT_TRUE(BoundingBox_isMax(&got));
  EXPECT_EQ(UnidispClient_hide(&c.base), 0);
  EXPECT_EQ(m.placed, nullptr);
}

TEST(HitData, GrowsAndEmptiesAfterAFailedGrowth) {
  UnidispHitData *list = nullptr;
  ASSERT_EQ(UnidispHitData_create(&list), 0);
  // The list stores pointers and the test compares addresses, so the clients need no initialising.
  UnidispClient clients[40];
  UnidispHitData_removeClient(list);
  EXPECT_EQ(UnidispHitData_getCount(list), 0);
  for (int i = 0; i < 17; i++)
    ASSERT_EQ(UnidispHitData_addClient(list, &clients[i]), 0);
  EXPECT_EQ(UnidispHitData_getCount(list), 17);
  // The 17 clients fit in a capacity of 32. The next loop fills it exactly, so that the add after
  // it has to allocate.
  EXPECT_EQ(list->capacity, 32);
  for (int i = 0; i < 17; i++)
    EXPECT_EQ(UnidispHitData_getClient(list, i), &clients[i]);
  for (int i = 17; i < 32; i++)
    ASSERT_EQ(UnidispHitData_addClient(list, &clients[i]), 0);
  Pal_Mem_Test_failAllocation(1, 1);
  EXPECT_EQ(UnidispHitData_addClient(list, &clients[32]), 1);
  Pal_Mem_Test_disarm();
  EXPECT_EQ(UnidispHitData_getCount(list), 0);
  // After a failed growth the list stays empty: a later add returns 0 yet stores nothing, so 0
  // does not prove that the client is in the list.
  EXPECT_EQ(UnidispHitData_addClient(list, &clients[33]), 0);
  EXPECT_EQ(UnidispHitData_getCount(list), 0);
  UnidispHitData_destroy(list);
  UnidispHitData_destroy(nullptr);
}

TEST(SimpleClients, BoxSizesUnderScaleAndRotation) {
  Kelda_Context *ctx = KeldaTest_context();
  FakeManager m;
  fakeInit(&m);
  // A box counts as transparent when the flag is set or, as the third case shows, when the top
  // byte of the colour is 0x80 instead of 0xff.
  struct Case {
    uint32_t colour;
    int transparent;
    int wantTransparent;
  } cases[] = {{0xff0000ffu, 0, 0}, {0xff0000ffu, 1, 1}, {0x800000ffu, 0, 1}};
  for (const Case &k : cases) {
    UnidispClient *box = nullptr;
    ASSERT_EQ(UnidispClientBox_create(ctx, &m.base, 100, 50, k.colour, k.transparent, &box), 0);
    EXPECT_EQ(UnidispClient_isTransparent(box), k.wantTransparent);
    UnidispClient_destroy(box);
  }
  UnidispClient *box = nullptr;
  ASSERT_EQ(UnidispClientBox_create(ctx, &m.base, 100, 50, 0xff00ff00u, 0, &box), 0);
  IUnidispScaling *scaling = (IUnidispScaling *)UnidispClient_queryInterface(box, iidUnidispScaling);
  // Scales are 16.16, so this is 2 across and 1 down: the 100 by 50 box is shown as 200 by 50.
  // Rotation 1 then swaps the sides to 50 by 200.
  IUnidispScaling_setScale(scaling, 2 << 16, 1 << 16);
  ASSERT_EQ(UnidispClient_show(box, 10, 20), 0); // shown, started, sized
  EXPECT_EQ(m.area.x1 - m.area.x0, 200);
  EXPECT_EQ(m.area.y1 - m.area.y0, 50);
  ASSERT_EQ(UnidispClient_setRotation(box, 1), 0);
  EXPECT_EQ(m.area.x1 - m.area.x0, 50);
  EXPECT_EQ(m.area.y1 - m.area.y0, 200);
  int r = 0;
  UnidispClient_getRotation(box, &r);
  EXPECT_EQ(r, 1);
  // The planted 1 by 1 area is a marker: a resize reaching fakeMove would overwrite it.
  m.area = {0, 0, 1, 1}; // the same rotation again does not resize
  ASSERT_EQ(UnidispClient_setRotation(box, 1), 0);
  EXPECT_EQ(m.area.x1, 1);
  UnidispClient_destroy(box);

  // The null client: default showing, no render, no changeable.
  UnidispClient *null = nullptr;
  ASSERT_EQ(UnidispClientNull_create(&m.base, &null), 0);
  EXPECT_EQ(UnidispClient_queryInterface(null, iidUnidispChangeable), nullptr);
  ASSERT_EQ(UnidispClient_show(null, 3, 4), 0);
  // The null client has no width, so its left and right edges coincide at the shown position.
  EXPECT_EQ(m.area.x0, m.area.x1);
  UnidispClient_destroy(null);
}

TEST(SimpleClients, ColourAndAlphaClearOnASoftwareScreen) {
  Kelda_Context *ctx = KeldaTest_context();
  FakeManager m;
  fakeInit(&m);
  // Both planes start with marker values, so an untouched pixel can be told from a painted one.
  // Pixel (x, y) is at index y * 32 + x.
  std::vector<uint16_t> pixels(32 * 16, 0x1234);
  std::vector<uint8_t> alpha(32 * 16, 0x77);
  Wasp_Screen *screen = nullptr;
  ASSERT_EQ(Wasp_Screen_createAlpha(ctx, &screen, 32, 16, 5, 96, pixels.data(), 1, alpha.data()), 0);
  UnidispClient *colour = nullptr;
  ASSERT_EQ(UnidispClientColour_create(ctx, &m.base, 0x000000ffu, &colour), 0); // pure red
  EXPECT_EQ(UnidispClient_isTransparent(colour), 0);
  EXPECT_EQ(IUnidispDisplayable_getCapabilities(
                (IUnidispDisplayable *)UnidispClient_queryInterface(colour, iidUnidispDisplayable)),
            1);
  Point origin{0, 0};
  BoundingBox area = *BoundingBox_getMax();
  // The right and bottom edges are exclusive: columns 4 to 11 are painted. The checks below probe
  // column 12 and rows 1 and 6, just outside the clip.
  BoundingBox clip{4, 2, 12, 6}; // y down: memory rows 2..5
  ASSERT_EQ(UnidispClient_render(colour, nullptr, screen, &origin, &area, &clip, nullptr, 200), 0);
  // Red sits in the low byte of the client's colour but in the top five bits of the 16-bit pixel,
  // hence 0xf800. The last argument of render, 200, lands in the alpha plane.
  EXPECT_EQ(pixels[3 * 32 + 5], 0xf800);
  EXPECT_EQ(alpha[3 * 32 + 5], 200);
  EXPECT_EQ(pixels[3 * 32 + 12], 0x1234);
  EXPECT_EQ(pixels[6 * 32 + 5], 0x1234);
  EXPECT_EQ(pixels[1 * 32 + 5], 0x1234);

  UnidispClient *clear = nullptr;
  ASSERT_EQ(UnidispClientAlphaClear_create(ctx, &m.base, &clear), 0);
  EXPECT_EQ(UnidispClient_isTransparent(clear), 1);
  // Covers columns 6 and 7 of row 3. The clear writes 0 there although render is passed 255, and
  // column 5 keeps the 200 from the colour client.
  BoundingBox hole{6, 3, 8, 4};
  ASSERT_EQ(UnidispClient_render(clear, nullptr, screen, &origin, &area, &hole, nullptr, 255), 0);
  EXPECT_EQ(alpha[3 * 32 + 6], 0);
  EXPECT_EQ(alpha[3 * 32 + 5], 200);
  // Both are background clients: shown at 0,0 over the whole plane.
  ASSERT_EQ(UnidispClient_show(clear, 5, 5), 0);
  EXPECT_TRUE(BoundingBox_isMax(&m.area));
  UnidispClient_destroy(clear);
  UnidispClient_destroy(colour);
  Wasp_Screen_destroy(screen);
}

} // namespace
