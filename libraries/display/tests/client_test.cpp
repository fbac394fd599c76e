// Display clients: id identity, tolerant calls, claiming forwarders, the
// default show and resize, background showing and hit lists.
#include <gtest/gtest.h>

#include <string.h>

#include "libraries/display/client.h"
#include "libraries/platform/memory/pal_mem_test.h"

namespace {

// A manager that records what its clients ask of it.
struct FakeManager {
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
void noDestroy(void *) {}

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
void fakeRemove(void *o, UnidispClient *) { ((FakeManager *)o)->placed = nullptr; }
void fakeMove(void *o, UnidispClient *, const Point *origin, const BoundingBox *area) {
  FakeManager *m = (FakeManager *)o;
  m->origin = *origin;
  m->area = *area;
}
void fakePan(void *o, UnidispClient *, int dx, int dy) {
  FakeManager *m = (FakeManager *)o;
  m->panX += dx;
  m->panY += dy;
}
int fakeExtent(void *o, UnidispClient *client, Point *origin, BoundingBox *area) {
  FakeManager *m = (FakeManager *)o;
  if (m->placed != client)
    return 0;
  if (origin)
    *origin = m->origin;
  *area = m->area;
  return 1;
}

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
  if (iid == iidUnidispChangeable && !c->background)
    return &c->changeable;
  if (iid == iidUnidispScaling)
    return &c->scaling;
  return nullptr;
}
void scaledSet(void *, int32_t, int32_t) {}
void scaledGet(void *o, int64_t *w, int64_t *h) {
  *w = ((ScaledClient *)o)->w;
  *h = ((ScaledClient *)o)->h;
}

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
  UnidispClient_setZ(&c.base, 4);
  BoundingBox area{1, 1, 1, 1};
  EXPECT_EQ(UnidispClient_getExtent(&c.base, &area), 0);
  EXPECT_EQ(area.x0 | area.y0 | area.x1 | area.y1, 0);
  // The accurate extent falls back to the showing extent, scaled to 16.16.
  m.placed = &c.base;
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
  ce.wanted = iidUnidispPanzoom;
  IUnidispEffect_enable(&efwd, 5, 0);
  EXPECT_EQ(enabled, 5);
  EXPECT_EQ(ce.claims, 2);
  EXPECT_EQ(ce.releases, 2);

  // The claiming document record has no event handler.
  IUnidispDocument doc;
  memset(&doc, 0xff, sizeof doc);
  IUnidispDocument_claimingIndirectInit(&doc, &cl.claimable);
  EXPECT_EQ(doc.setEventHandler, nullptr);
  IUnidispDocument_setEventHandler(&doc, nullptr, nullptr);
  EXPECT_EQ(cl.claims, 2);
}

TEST(Client, DefaultShowSizesToTheRequiredSizeRoundedHalfUp) {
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
  ASSERT_EQ(UnidispClient_showWithExtent(&c.base, 4, nullptr, 2, &origin, &area), 0);
  EXPECT_EQ(m.origin.x, 0);
  EXPECT_EQ(m.origin.y, 0);
  EXPECT_TRUE(BoundingBox_isMax(&m.area));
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
  UnidispClient clients[40];
  UnidispHitData_removeClient(list);
  EXPECT_EQ(UnidispHitData_getCount(list), 0);
  for (int i = 0; i < 17; i++)
    ASSERT_EQ(UnidispHitData_addClient(list, &clients[i]), 0);
  EXPECT_EQ(UnidispHitData_getCount(list), 17);
  EXPECT_EQ(list->capacity, 32);
  for (int i = 0; i < 17; i++)
    EXPECT_EQ(UnidispHitData_getClient(list, i), &clients[i]);
  for (int i = 17; i < 32; i++)
    ASSERT_EQ(UnidispHitData_addClient(list, &clients[i]), 0);
  Pal_Mem_Test_failAllocation(1, 1);
  EXPECT_EQ(UnidispHitData_addClient(list, &clients[32]), 1);
  Pal_Mem_Test_disarm();
  EXPECT_EQ(UnidispHitData_getCount(list), 0);
  EXPECT_EQ(UnidispHitData_addClient(list, &clients[33]), 0);
  EXPECT_EQ(UnidispHitData_getCount(list), 0);
  UnidispHitData_destroy(list);
  UnidispHitData_destroy(nullptr);
}

} // namespace
