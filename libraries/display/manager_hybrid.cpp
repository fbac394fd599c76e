// The hybrid compositing manager: bounding-box updates and a render that
// splits the area around opaque children.
#include "libraries/display/manager_hybrid.h"

#include "libraries/display/clientdb.h"
#include "libraries/display/snapshot.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/screen.h"

// Tells the parent which boxes to repaint when children change, and draws an area by walking the
// client table from the top down with a stack of boxes. Updates are coarse: one box holds both the
// old and the new place of a child, and overlap with other children is left for render to sort
// out. Most operations look up the client's record first and do nothing if it has none. A child's
// change record travels up wrapped with the child's name and comes back through render, where
// drawClient hands it to that child alone.
typedef UnidispManagerHybrid H;

static int isEmpty(const BoundingBox *b) { return b->x0 >= b->x1 || b->y0 >= b->y1; }

static BoundingBox moved(const BoundingBox *b, int dx, int dy) {
  // The max box stays unbounded; an empty box (a hidden client's seed box)
  // stays empty without its edges overflowing.
  if (BoundingBox_isMax(b) || isEmpty(b))
    return *b;
  return BoundingBox{b->x0 + dx, b->y0 + dy, b->x1 + dx, b->y1 + dy};
}

// A null change only marks the area, while a record asks for an immediate repaint. Empty boxes
// never reach the parent.
static void push(H *h, const BoundingBox *box, const UnidispChange *change) {
  if (!isEmpty(box))
    IUnidispManageable_updateArea(h->parentManageable, box, change);
}

static void informWindowExtent(UnidispClient *client, const BoundingBox *box) {
  IUnidispDisplayable *d =
      (IUnidispDisplayable *)UnidispClient_queryInterface(client, iidUnidispDisplayable);
  if (d)
    IUnidispDisplayable_informWindowExtent(d, box);
}

/* ---- man-client ------------------------------------------------------------------------ */

static int addClient(void *object, UnidispClient *client, int kind, UnidispClient *reference,
                     int z, const Point *origin, const BoundingBox *area) {
  H *h = (H *)object;
  UnidispClientRec *rec = nullptr;
  int err = UnidispClientDB_add(h->db, client, kind, reference, z, origin, area, &rec);
  // The test is on the record, not on err: whenever the table hands one back, the client learns
  // the window extent and its area is repainted.
  if (rec) {
    informWindowExtent(client, &h->windowExtent);
    push(h, area, nullptr);
  }
  return err;
}

static void replaceClient(void *object, UnidispClient *oldClient, UnidispClient *newClient) {
  UnidispClientDB_replace(((H *)object)->db, oldClient, newClient);
}

static void removeClient(void *object, UnidispClient *client) {
  H *h = (H *)object;
  UnidispClientRec *rec = UnidispClientDB_find(h->db, client);
  if (!rec)
    return;
  // Copied because the record can't be read once it is removed.
  BoundingBox area = rec->area;
  UnidispClientDB_remove(rec);
  // The invalid box tells the client that it no longer has a place in a window.
  informWindowExtent(client, BoundingBox_getMinInvalid());
  push(h, &area, nullptr);
}

// An empty box has no say in the result: 0,0,0,0 and 100,100,200,200 give 100,100,200,200, not a
// box stretched to the corner. If both are empty so is the result, and push drops it.
static BoundingBox unionOf(const BoundingBox *a, const BoundingBox *b) {
  if (isEmpty(a))
    return *b;
  if (isEmpty(b))
    return *a;
  BoundingBox u = *a;
  BoundingBox_join(&u, b);
  return u;
}

static void moveClient(void *object, UnidispClient *client, const Point *origin,
                       const BoundingBox *area) {
  H *h = (H *)object;
  UnidispClientRec *rec = UnidispClientDB_find(h->db, client);
  if (!rec)
    return;
  // Has to be computed before the record takes the new area. A child moved from x 0..50 to
  // 200..250 repaints 0..250, the gap included.
  BoundingBox box = unionOf(&rec->area, area);
  UnidispClientRec_setOriginAndArea(rec, origin, area);
  UnidispClientDB_invalidateModel(rec);
  push(h, &box, nullptr);
}

static void panClient(void *object, UnidispClient *client, int dx, int dy) {
  H *h = (H *)object;
  UnidispClientRec *rec = UnidispClientDB_find(h->db, client);
  if (!rec)
    return;
  // A copy, since the pan below changes the area in the record.
  BoundingBox old = rec->area;
  UnidispClientRec_pan(rec, dx, dy);
  BoundingBox box = unionOf(&old, &rec->area);
  push(h, &box, nullptr);
}

static int setZ(void *object, UnidispClient *client, int z) {
  H *h = (H *)object;
  UnidispClientRec *rec = UnidispClientDB_find(h->db, client);
  if (!rec)
    return 0;
  UnidispClientDB_setZ(h->db, client, z);
  // The client's descendants moved with it: their areas change too.
  int count = UnidispClientDB_count(h->db);
  // The table keeps descendants right behind their client, so the loop can stop at the first
  // record that isn't one. The index is looked up only now because setZ may have moved the record.
  BoundingBox box = rec->area;
  for (int i = UnidispClientDB_findIndex(h->db, rec) + 1; i < count; i++) {
    UnidispClientRec *r = UnidispClientDB_item(h->db, i);
    if (!UnidispClientRec_isDescendentOf(r, rec))
      break;
    box = unionOf(&box, &r->area);
  }
  push(h, &box, nullptr);
  return 0;
}

static int getZ(void *object, UnidispClient *client) {
  return UnidispClientDB_getZ(((H *)object)->db, client);
}

static void updateClientArea(void *object, UnidispClient *client, const BoundingBox *box,
                             const UnidispChange *data) {
  H *h = (H *)object;
  UnidispClientRec *rec = UnidispClientDB_find(h->db, client);
  if (!rec)
    return;
  BoundingBox b = rec->area;
  // A max box stands for the whole client; any other box is in the client's coordinates and is cut
  // to its area.
  if (!BoundingBox_isMax(box)) {
    b = moved(box, rec->origin.x, rec->origin.y);
    BoundingBox_intersect(&b, &rec->area);
  }
  UnidispClientDB_invalidateModel(rec);
  // The child's own record goes in as data, under the child's name. The wrapper lives on the
  // stack, so it is valid only until push returns.
  UnidispChange change = {client, (void *)data, 0};
  push(h, &b, data ? &change : nullptr);
}

static void updateClientTransparency(void *object, UnidispClient *client) {
  updateClientArea(object, client, BoundingBox_getMax(), nullptr);
}

static int enumerateClientSubareas(void *object, UnidispClient *client, const BoundingBox *box,
                                   UnidispAreaCallback *callback, void *data) {
  H *h = (H *)object;
  UnidispClientRec *rec = UnidispClientDB_find(h->db, client);
  if (!rec || isEmpty(box))
    return 0;
  BoundingBox b = rec->area;
  if (!BoundingBox_isMax(box)) {
    BoundingBox m = moved(box, rec->origin.x, rec->origin.y);
    BoundingBox_intersect(&b, &m);
  }
  if (isEmpty(&b))
    return 0;
  // The callback runs at most once, with a box back in the client's coordinates, and its result is
  // returned. Parts covered by other clients are not taken out.
  BoundingBox c = moved(&b, -rec->origin.x, -rec->origin.y);
  return callback(data, &c);
}

static int getClientExtent(void *object, UnidispClient *client, Point *origin, BoundingBox *area) {
  return UnidispClientDB_getExtent(((H *)object)->db, client, origin, area);
}

/* ---- manager --------------------------------------------------------------------------- */

static int setExtent(void *object, const BoundingBox *box) {
  H *h = (H *)object;
  if (BoundingBox_eq(&h->extent, box))
    return 0;
  h->extent = *box;
  UnidispClientRec *rec = h->baseClient ? UnidispClientDB_find(h->db, h->baseClient) : nullptr;
  // The base client always fills the extent from (0, 0). Nothing is pushed here.
  if (rec) {
    Point zero = {0, 0};
    UnidispClientRec_setOriginAndArea(rec, &zero, box);
    UnidispClientDB_invalidateModel(rec);
  }
  return 0;
}

static void setWindowExtent(void *object, const BoundingBox *box) {
  H *h = (H *)object;
  if (BoundingBox_eq(&h->windowExtent, box))
    return;
  h->windowExtent = *box;
  int count = UnidispClientDB_count(h->db);
  for (int i = 0; i < count; i++) {
    UnidispClient *c = UnidispClientDB_item(h->db, i)->client;
    if (c != h->baseClient)
      informWindowExtent(c, box);
  }
}

static void setChildClipping(void *object, const BoundingBox *box) {
  H *h = (H *)object;
  if (BoundingBox_eq(&h->childClip, box))
    return;
  // Both what the old clip showed and what the new one shows can change, so the two are repainted
  // together.
  BoundingBox u = unionOf(&h->childClip, box);
  h->childClip = *box;
  push(h, &u, nullptr);
}

// Work still to do in one box. An index k above 0 means clients k down to 0 are yet to be looked
// at there; -k means client k is next to be drawn, once the entries above it on the stack are
// done. Index 0 has no negative form, but needs none: nothing lies below it, so it is drawn
// straight away.
struct Entry {
  BoundingBox box;
  int index;
};

static int drawClient(H *h, UnidispClientRec *rec, Unidisp_WaspContext *dc, Wasp_Screen *screen,
                      const Point *origin, const BoundingBox *box, const UnidispChange *change,
                      int alpha) {
  BoundingBox a = moved(&rec->area, origin->x, origin->y);
  Point o = {rec->origin.x + origin->x, rec->origin.y + origin->y};
  // On a GPU screen a client that isn't displayable is left out, and one without capability bit 1
  // is drawn through a snapshot, which gets no change record.
  if (Wasp_Screen_getUsingGpu(screen)) {
    IUnidispDisplayable *d =
        (IUnidispDisplayable *)UnidispClient_queryInterface(rec->client, iidUnidispDisplayable);
    if (!d)
      return 0;
    if (!(IUnidispDisplayable_getCapabilities(d) & 1))
      return Unidisp_gpuSnapshotAndRender(h->engine, rec, rec->client, d, dc, screen, &o, &a, box,
                                          alpha);
  }
  UnidispChange c = {rec->client, change ? change->data : nullptr, 0};
  // Only the client named in the change may draw just the difference; the others get null.
  const UnidispChange *mine = change && change->client == rec->client ? &c : nullptr;
  return UnidispClient_render(rec->client, dc, screen, &o, &a, box, mine, alpha);
}

static int render(void *object, Unidisp_WaspContext *dc, Wasp_Screen *screen, const Point *origin,
                  const BoundingBox *area, const UnidispChange *change, int alpha) {
  H *h = (H *)object;
  int n = UnidispClientDB_count(h->db);
  if (n == 0)
    return 0;
  // Each client below the top adds at most four entries to the stack, so 1 + 4(n - 1) is the
  // deepest it gets: 9 of the 13 allocated for three clients. The pushes below rely on this and
  // check no bound.
  Entry *stack = (Entry *)Pal_Mem_malloc(sizeof(Entry) * (size_t)(4 * n + 1));
  if (!stack)
    return 1;
  int sp = 0, err = 0;
  // The area is in screen coordinates, so child areas and the clip are moved by origin before they
  // are compared with it.
  stack[sp++] = {*area, n - 1};
  BoundingBox clip = moved(&h->childClip, origin->x, origin->y);
  int clipping = !BoundingBox_isMax(&h->childClip);
  while (sp > 0 && !err) {
    Entry *e = &stack[sp - 1];
    // The strips pushed below are often empty; dropping them here saves testing each one.
    if (isEmpty(&e->box)) {
      sp--;
      continue;
    }
    int k = e->index;
    UnidispClientRec *rec = UnidispClientDB_item(h->db, k < 0 ? -k : k);
    // Everything beneath this client in the box has been drawn by now, so it can go on top.
    if (k < 0) {
      err = drawClient(h, rec, dc, screen, origin, &e->box, change, alpha);
      sp--;
      continue;
    }
    // A copy, because the entry behind e is overwritten before the strips are cut from b.
    BoundingBox b = e->box;
    BoundingBox in = b;
    BoundingBox a = moved(&rec->area, origin->x, origin->y);
    BoundingBox_intersect(&in, &a);
    // The child clip holds for every client but the base, which still fills the space outside it.
    if (clipping && rec->client != h->baseClient)
      BoundingBox_intersect(&in, &clip);
    // The client doesn't touch this box: try the next one down, and drop the entry after index 0.
    if (isEmpty(&in)) {
      if (--e->index < 0)
        sp--;
    } else if (k == 0) {
      e->box = in;
      err = drawClient(h, rec, dc, screen, origin, &in, change, alpha);
      sp--;
    } else if (alpha == 255 && !UnidispClient_isTransparent(rec->client)) {
      *e = {in, -k};
      // An opaque client hides what is under it, so lower clients get only the four strips around
      // it. With b 0,0,100,100 and in 20,30,60,70 these are 0,70,100,100, then 0,30,20,70, then
      // 60,30,100,70, then 0,0,100,30. This needs alpha 255; at less, what lies below shows
      // through.
      stack[sp++] = {{b.x0, in.y1, b.x1, b.y1}, k - 1};
      stack[sp++] = {{b.x0, in.y0, in.x0, in.y1}, k - 1};
      stack[sp++] = {{in.x1, in.y0, b.x1, in.y1}, k - 1};
      stack[sp++] = {{b.x0, b.y0, b.x1, in.y0}, k - 1};
    } else {
      *e = {in, -k};
      // What is below can be seen, so the lower clients draw the whole box first and this one is
      // blended over it.
      stack[sp++] = {b, k - 1};
    }
  }
  Pal_Mem_free(stack);
  return err;
}

static int hitTest(void *object, int x, int y, int flags, UnidispHitData *hits) {
  H *h = (H *)object;
  return UnidispClientDB_hitTest(h->db, x, y, flags, hits);
}

static int addModelsToList(void *object, Unidisp_WaspContext *dc, Wasp_Screen *screen,
                           const Point *origin, const BoundingBox *clip, int alpha, void *models) {
  H *h = (H *)object;
  return Unidisp_addClientModelsToList(h->engine, h->db, dc, screen, origin, clip, alpha, models);
}

/* ---- client and constructor ------------------------------------------------------------ */

static void *hybridQuery(void *object, UnidispIid iid) {
  // The records are part of the manager, so the pointers are good only as long as it lives. Any
  // other interface, the cache one included, gives null.
  H *h = (H *)object;
  if (iid == iidUnidispManClient)
    return &h->manClient;
  if (iid == iidUnidispManager)
    return &h->manager;
  if (iid == iidUnidispGpu)
    return &h->gpu;
  return nullptr;
}

static void hybridDestroy(void *object) {
  H *h = (H *)object;
  UnidispClientDB_destroy(h->db);
  Pal_Mem_free(h);
}

int UnidispManagerHybrid_create(Kelda_Context *engine, IUnidispManageable *parentManageable,
                                UnidispClient *base, UnidispClient **manager) {
  *manager = nullptr;
  H *h = (H *)Pal_Mem_calloc(1, sizeof(H));
  if (!h)
    return 1;
  // Only the address of base is passed on, yet the callbacks cast their object to the whole struct
  // and free it, so base must stay the first member.
  UnidispClient_initialise(&h->base, hybridQuery, hybridDestroy);
  h->manClient = {h,
                  addClient,
                  replaceClient,
                  removeClient,
                  moveClient,
                  panClient,
                  setZ,
                  getZ,
                  updateClientArea,
                  updateClientTransparency,
                  enumerateClientSubareas,
                  getClientExtent};
  h->manager = {h, setExtent, setWindowExtent, render, hitTest, setChildClipping};
  h->gpu = {h, addModelsToList};
  h->engine = engine;
  h->parentManageable = parentManageable;
  h->baseClient = base;
  // The zeroed memory would otherwise leave an empty clip, which hides every child except the
  // base.
  BoundingBox_setMax(&h->childClip);
  int err = UnidispClientDB_create(engine, base, &h->db);
  if (err) {
    // No table exists yet, so a plain free takes the place of hybridDestroy, which would destroy
    // one.
    Pal_Mem_free(h);
    return err;
  }
  *manager = &h->base;
  return 0;
}

struct HybridConstructor {
  UnidispClient base;
  IUnidispCreateMan createMan;
};

static void *constructorQuery(void *object, UnidispIid iid) {
  return iid == iidUnidispCreateMan ? &((HybridConstructor *)object)->createMan : nullptr;
}

static void constructorDestroy(void *object) { Pal_Mem_free(object); }

// The parent client is ignored; updates go through the manageable record alone.
static int createManager(void *, Kelda_Context *engine, UnidispClient *, IUnidispManageable *manageable,
                         void *base, UnidispClient **manager) {
  return UnidispManagerHybrid_create(engine, manageable, (UnidispClient *)base, manager);
}

int UnidispManagerHybridConstructor_create(UnidispClient **constructor) {
  *constructor = nullptr;
  HybridConstructor *c = (HybridConstructor *)Pal_Mem_calloc(1, sizeof(HybridConstructor));
  if (!c)
    return 1;
  UnidispClient_initialise(&c->base, constructorQuery, constructorDestroy);
  c->createMan = {c, createManager};
  *constructor = &c->base;
  return 0;
}
