// The creche layer: an inner manager behind a client's identity.
#include "libraries/display/creche_layer.h"

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

// Turns a client into a container by swapping its object word, queryInterface and destroy for the
// layer's own. From then on a man-client call that names the container goes to the outer manager
// when it concerns its place there, while calls naming a child go to the inner manager. Updates
// travel upwards: the inner manager calls the manageable table, which passes them to the outer
// manager under the container's identity, and rendering comes back down through the displayable
// table. Whenever the container's placement changes, the inner extent and the inner window extent
// have to follow, so those handlers end by recomputing the latter.
typedef UnidispLayerCreche C;

static int isEmpty(const BoundingBox *b) { return b->x0 >= b->x1 || b->y0 >= b->y1; }

static IUnidispManager *innerManager(C *c) {
  return (IUnidispManager *)UnidispClient_queryInterface(c->inner, iidUnidispManager);
}
static IUnidispManClient *innerClients(C *c) {
  return (IUnidispManClient *)UnidispClient_queryInterface(c->inner, iidUnidispManClient);
}
// Read afresh on each call, because changeMan is set up over the same refMan record. It can be
// null while the container has no manager.
static UnidispClient *outer(C *c) { return c->refMan.manager; }

static IUnidispDisplayable *contentDisplayable(C *c) {
  return (IUnidispDisplayable *)c->content.queryInterface(c->content.object,
                                                          iidUnidispDisplayable);
}

// Tells the inner manager what of the container its children can see.
static void recomputeWindowExtent(C *c) {
  Point o = {0, 0};
  BoundingBox a = {0, 0, 0, 0};
  if (outer(c))
    UnidispManager_getClientExtent(outer(c), c->client, &o, &a);
  // With pass-through on, children are measured against the window extent last reported to the
  // container; otherwise against the container's own area in the outer manager.
  BoundingBox box = c->passThrough ? c->windowExtent : a;
  // Outer coordinates become container coordinates: origin (10, 20) and box (10, 20, 110, 70) give
  // (0, 0, 100, 50). Empty and maximal boxes go through unshifted, since subtracting from their
  // edges would spoil their special meaning.
  if (!isEmpty(&box) && !BoundingBox_isMax(&box))
    box = {box.x0 - o.x, box.y0 - o.y, box.x1 - o.x, box.y1 - o.y};
  IUnidispManager_setWindowExtent(innerManager(c), &box);
}

// The inner extent is the area relative to the container's origin, so origin (100, 50) with area
// (90, 50, 300, 200) gives (-10, 0, 200, 150). The origin is not read when the area is null or
// empty, which lets removeClient pass null for both.
static void setInnerExtent(C *c, const Point *origin, const BoundingBox *area) {
  BoundingBox e = {0, 0, 0, 0};
  // An empty area (the seed box of a hidden client) has no inner extent.
  if (area && area->x0 < area->x1 && area->y0 < area->y1)
    e = {area->x0 - origin->x, area->y0 - origin->y, area->x1 - origin->x, area->y1 - origin->y};
  Error_signalOomIfOom(IUnidispManager_setExtent(innerManager(c), &e));
}

/* ---- displayable ----------------------------------------------------------------------- */

static int render(void *object, Unidisp_WaspContext *dc, Wasp_Screen *screen, const Point *origin,
                  const BoundingBox *, const BoundingBox *clip, const UnidispChange *change,
                  int alpha) {
  C *c = (C *)object;
  // Undoes the wrapping made by updateArea: the inner manager's own change record sits in the data
  // of the outer one. A null change stays null.
  const UnidispChange *inner = change ? (const UnidispChange *)change->data : nullptr;
  return IUnidispManager_render(innerManager(c), dc, screen, origin, clip, inner, alpha);
}

// Only the content is asked, as it lies beneath the children. Content that offers no displayable
// counts as transparent.
static int isTransparent(void *object) {
  IUnidispDisplayable *d = contentDisplayable((C *)object);
  return d ? IUnidispDisplayable_isTransparent(d) : 1;
}

// Drops a trailing entry that names the container's insides.
static void dropInner(C *c, UnidispHitData *hits, int start) {
  int n = UnidispHitData_getCount(hits);
  // Entries before start were in the list before this hit test and must stay, so the last entry is
  // looked at only if something was added.
  if (n > start) {
    UnidispClient *last = UnidispHitData_getClient(hits, n - 1);
    if (last == &c->content || last == c->client)
      UnidispHitData_removeClient(hits);
  }
}

static int hitTest(void *object, int x, int y, int flags, UnidispHitData *hits) {
  C *c = (C *)object;
  if (c->hitTestDisabled)
    return 0;
  // The sheltered path goes round the inner manager, so children are never found, and naming the
  // client in the hit list is left to the content itself.
  if (c->sheltered) {
    IUnidispDisplayable *d = contentDisplayable(c);
    return d ? IUnidispDisplayable_hitTest(d, x, y, flags, hits) : 0;
  }
  int start = UnidispHitData_getCount(hits);
  int err = IUnidispManager_hitTest(innerManager(c), x, y, flags, hits);
  // An unchanged count means that nothing inside was hit, so the container must not be named
  // either.
  if (err || UnidispHitData_getCount(hits) == start)
    return err;
  // Entries run from the innermost client outwards. If the inner test adds only the content
  // record, the result is just the container; if it adds a child, the result is the child followed
  // by the container.
  dropInner(c, hits, start);
  return UnidispHitData_addClient(hits, c->client);
}

static void informWindowExtent(void *object, const BoundingBox *box) {
  C *c = (C *)object;
  // Kept even while pass-through is off, so that switching it on later can use the latest box
  // without waiting for another report.
  c->windowExtent = *box;
  IUnidispDisplayable *d = contentDisplayable(c);
  if (d)
    IUnidispDisplayable_informWindowExtent(d, box);
  if (c->passThrough)
    recomputeWindowExtent(c);
}

static int getCapabilities(void *) { return 1; }

/* ---- manageable: what the inner manager calls ------------------------------------------ */

static int enumerateSubareas(void *object, const BoundingBox *box, UnidispAreaCallback *callback,
                             void *data) {
  C *c = (C *)object;
  if (isEmpty(box) || !outer(c))
    return 0;
  return UnidispManager_enumerateClientSubareas(outer(c), c->client, box, callback, data);
}

static void updateArea(void *object, const BoundingBox *box, const UnidispChange *change) {
  C *c = (C *)object;
  if (isEmpty(box) || !outer(c))
    return;
  // The change record travels as the client data and comes back to render.
  UnidispManager_updateClientArea(outer(c), c->client, box, change);
}

// These two stubs fill the last slots of the manageable table: the first answers 0 and the second
// copies nothing.
static int noBlockcopy(void *) { return 0; }
static void blockcopyNothing(void *, const BoundingBox *, DispKit_Brush *) {}

/* ---- man-client ------------------------------------------------------------------------ */

static int addClient(void *object, UnidispClient *client, int kind, UnidispClient *reference,
                     int z, const Point *origin, const BoundingBox *area) {
  C *c = (C *)object;
  if (client != c->client)
    return IUnidispManClient_addClient(innerClients(c), client, kind, reference, z, origin, area);
  // The inner manager gets its size before the outer manager learns of the container, so it is
  // already sized if the outer call leads to drawing.
  setInnerExtent(c, origin, area);
  int err = UnidispManager_addClient(outer(c), client, kind, reference, z, origin, area);
  // Has to come after the outer call, because it reads the placement back from the outer manager.
  // It runs after a failed add too and then uses whatever that manager reports.
  recomputeWindowExtent(c);
  return err;
}

static void replaceClient(void *object, UnidispClient *oldClient, UnidispClient *newClient) {
  C *c = (C *)object;
  if (oldClient == c->client)
    UnidispManager_replaceClient(outer(c), oldClient, newClient);
  else
    IUnidispManClient_replaceClient(innerClients(c), oldClient, newClient);
}

static void removeClient(void *object, UnidispClient *client) {
  C *c = (C *)object;
  if (client != c->client) {
    IUnidispManClient_removeClient(innerClients(c), client);
    return;
  }
  // Null arguments collapse the inner extent to the zero box, so the children have no area while
  // the container is out of its manager.
  setInnerExtent(c, nullptr, nullptr);
  UnidispManager_removeClient(outer(c), client);
  recomputeWindowExtent(c);
}

static void moveClient(void *object, UnidispClient *client, const Point *origin,
                       const BoundingBox *area) {
  C *c = (C *)object;
  if (client != c->client) {
    IUnidispManClient_moveClient(innerClients(c), client, origin, area);
    return;
  }
  setInnerExtent(c, origin, area);
  UnidispManager_moveClient(outer(c), client, origin, area);
  recomputeWindowExtent(c);
}

static void panClient(void *object, UnidispClient *client, int dx, int dy) {
  C *c = (C *)object;
  if (client != c->client) {
    IUnidispManClient_panClient(innerClients(c), client, dx, dy);
    return;
  }
  // No setInnerExtent here: this relies on a pan shifting origin and area by the same amount,
  // which leaves their difference, the inner extent, as it was.
  UnidispManager_panClient(outer(c), client, dx, dy);
  recomputeWindowExtent(c);
}

static int setZ(void *object, UnidispClient *client, int z) {
  C *c = (C *)object;
  return client == c->client ? UnidispManager_setZ(outer(c), client, z)
                             : IUnidispManClient_setZ(innerClients(c), client, z);
}

static int getZ(void *object, UnidispClient *client) {
  C *c = (C *)object;
  return client == c->client ? UnidispManager_getZ(outer(c), client)
                             : IUnidispManClient_getZ(innerClients(c), client);
}

static void updateClientArea(void *object, UnidispClient *client, const BoundingBox *box,
                             const UnidispChange *data) {
  C *c = (C *)object;
  // Unlike a move, an update naming the container concerns its content, which the inner manager
  // knows as &c->content. That manager then reports outwards through updateArea, which calls the
  // outer manager directly, so the update does not loop back here.
  IUnidispManClient_updateClientArea(innerClients(c), client == c->client ? &c->content : client,
                                     box, data);
}

static void updateClientTransparency(void *object, UnidispClient *client) {
  C *c = (C *)object;
  if (client != c->client) {
    IUnidispManClient_updateClientTransparency(innerClients(c), client);
    return;
  }
  // Both managers are concerned: the inner one stacks the content under the children, and the
  // outer one sees the same answer through isTransparent.
  IUnidispManClient_updateClientTransparency(innerClients(c), &c->content);
  UnidispManager_updateClientTransparency(outer(c), client);
}

static int enumerateClientSubareas(void *object, UnidispClient *client, const BoundingBox *box,
                                   UnidispAreaCallback *callback, void *data) {
  C *c = (C *)object;
  // The container's name is exchanged for the content record, so the inner manager can take
  // account of children lying over the content. It reaches the outer manager through
  // enumerateSubareas.
  return IUnidispManClient_enumerateClientSubareas(
      innerClients(c), client == c->client ? &c->content : client, box, callback, data);
}

static int getClientExtent(void *object, UnidispClient *client, Point *origin, BoundingBox *area) {
  C *c = (C *)object;
  return client == c->client ? UnidispManager_getClientExtent(outer(c), client, origin, area)
                             : IUnidispManClient_getClientExtent(innerClients(c), client, origin,
                                                                 area);
}

/* ---- creche, hit-test switch and GPU --------------------------------------------------- */

static void setChildClipping(void *object, const BoundingBox *box) {
  IUnidispManager_setChildClipping(innerManager((C *)object), box);
}

static void setPassThroughWindowExtent(void *object, int flag) {
  C *c = (C *)object;
  // The flag must be stored first, since recomputeWindowExtent chooses its source box by it.
  c->passThrough = flag;
  recomputeWindowExtent(c);
}

static int findAt(void *object, int x, int y, int flags, UnidispHitData **out) {
  C *c = (C *)object;
  *out = nullptr;
  UnidispHitData *hits = nullptr;
  int err = UnidispHitData_create(&hits);
  if (err)
    return err;
  // Goes straight to the inner manager, so neither the hit-test switch nor sheltering applies to
  // this search.
  err = IUnidispManager_hitTest(innerManager(c), x, y, flags, hits);
  if (err) {
    UnidispHitData_destroy(hits);
    return err;
  }
  int n = UnidispHitData_getCount(hits);
  // A hit on the bare content leaves an empty list, not a null one. The container is not appended
  // as hitTest does. On success the caller owns the list; on failure *out stays null.
  if (n > 0 && UnidispHitData_getClient(hits, n - 1) == &c->content)
    UnidispHitData_removeClient(hits);
  *out = hits;
  return 0;
}

static void setHitTestDisable(void *object, int flag) { ((C *)object)->hitTestDisabled = flag; }

static int addModelsToList(void *object, Unidisp_WaspContext *dc, Wasp_Screen *screen,
                           const Point *origin, const BoundingBox *clip, int alpha, void *models) {
  C *c = (C *)object;
  IUnidispGpu *g = (IUnidispGpu *)UnidispClient_queryInterface(c->inner, iidUnidispGpu);
  // Returns 1 when the inner manager has no GPU interface.
  return g ? IUnidispGpu_addModelsToList(g, dc, screen, origin, clip, alpha, models) : 1;
}

/* ---- installation ---------------------------------------------------------------------- */

static void *layerQuery(void *object, UnidispIid iid) {
  C *c = (C *)object;
  if (iid == iidUnidispDisplayable)
    return &c->displayable;
  if (iid == iidUnidispManClient)
    return &c->manClient;
  // Answered by the outer manager, and null while there is none; the cache interface below comes
  // from the inner manager instead.
  if (iid == iidUnidispManMain)
    return outer(c) ? UnidispClient_queryInterface(outer(c), iid) : nullptr;
  if (iid == iidUnidispManCache)
    return UnidispClient_queryInterface(c->inner, iid);
  if (iid == iidUnidispCreche)
    return &c->creche;
  if (iid == iidUnidispHitTestDisable)
    return &c->hitTestDisable;
  if (iid == iidUnidispChangeMan)
    return &c->changeMan;
  if (iid == iidUnidispGpu)
    return &c->gpu;
  // Whatever the layer does not answer goes to the client's former self through the copied record.
  return c->content.queryInterface(c->content.object, iid);
}

static void layerDestroy(void *object) {
  C *c = (C *)object;
  if (c->content.destroy)
    c->content.destroy(c->content.object);
  // The inner manager was given pointers to manageable and content, which both live inside c, so c
  // is freed last.
  UnidispClient_destroy(c->inner);
  Pal_Mem_free(c);
}

static int install(Kelda_Context *engine, UnidispClient *constructor, UnidispClient *client,
                   int sheltered) {
  IUnidispCreateMan *create =
      (IUnidispCreateMan *)UnidispClient_queryInterface(constructor, iidUnidispCreateMan);
  if (!create)
    return 8;
  C *c = (C *)Pal_Mem_calloc(1, sizeof(C));
  if (!c)
    return 1;
  c->client = client;
  c->engine = engine;
  c->sheltered = sheltered;
  c->windowExtent = *BoundingBox_getMinInvalid();
  // The manager has to be read before the content's manager is redirected to the client further
  // down; afterwards the content would name the container itself.
  IUnidispRefMan_initialise(&c->refMan, UnidispRefMan_getManager(client));
  IUnidispChangeMan_defaultInit(&c->changeMan, &c->refMan);
  c->displayable = {c, render, isTransparent, hitTest, informWindowExtent, getCapabilities};
  c->manageable = {c, enumerateSubareas, updateArea, noBlockcopy, blockcopyNothing};
  c->manClient = {c,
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
  c->creche = {c, setChildClipping, setPassThroughWindowExtent, findAt};
  c->hitTestDisable = {c, setHitTestDisable};
  c->gpu = {c, addModelsToList};
  // Copied before the client is overwritten; a later copy would hold layerQuery and layerDestroy,
  // which would then call themselves. The placement is cleared because the copy gets its own place
  // in the inner manager and must not share the client's place in the outer one.
  c->content = *client;
  c->content.placement = nullptr;
  int err = IUnidispCreateMan_createManager(create, engine, client, &c->manageable, &c->content,
                                            &c->inner);
  // Nothing in the client has been changed up to here, so freeing c is all the undoing needed.
  if (err) {
    Pal_Mem_free(c);
    return err;
  }
  // The content's own updates, addressed to its manager, now reach the layer.
  IUnidispChangeMan *former =
      (IUnidispChangeMan *)UnidispClient_queryInterface(client, iidUnidispChangeMan);
  // This query must precede the swap of queryInterface, or it would return the layer's own
  // changeMan and overwrite the outer manager with the client.
  if (former)
    IUnidispChangeMan_setManager(former, client);
  client->object = c;
  client->queryInterface = layerQuery;
  client->destroy = layerDestroy;
  // Shown already: the inner manager takes the container's size now.
  Point o;
  BoundingBox a;
  if (outer(c) && UnidispManager_getClientExtent(outer(c), client, &o, &a))
    setInnerExtent(c, &o, &a);
  recomputeWindowExtent(c);
  return 0;
}

int UnidispLayerCreche_addCreche(Kelda_Context *engine, UnidispClient *constructor,
                                 UnidispClient *client) {
  return install(engine, constructor, client, 0);
}

int UnidispLayerCreche_addCrecheSheltered(Kelda_Context *engine, UnidispClient *constructor,
                                          UnidispClient *client) {
  return install(engine, constructor, client, 1);
}
