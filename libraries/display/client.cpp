// Display clients: ids, lookup, hit lists, the default operations and the
// forwarding records.
#include "libraries/display/client.h"

#include "libraries/platform/event/shutdown.h"
#include "libraries/platform/memory/pal_mem.h"

const char iidUnidispClient[] = "unidisp.client";
const char iidUnidispDisplayable[] = "unidisp.displayable";
const char iidUnidispShowing[] = "unidisp.showing";
const char iidUnidispExtent[] = "unidisp.extent";
const char iidUnidispChangeable[] = "unidisp.changeable";
const char iidUnidispScaling[] = "unidisp.scaling";
const char iidUnidispRotation[] = "unidisp.rotation";
const char iidUnidispRefMan[] = "unidisp.ref-man";
const char iidUnidispChangeMan[] = "unidisp.change-man";
const char iidUnidispClaimable[] = "unidisp.claimable";
const char iidUnidispOpaqueData[] = "unidisp.opaquedata";
const char iidUnidispHitTestDisable[] = "unidisp.hittestdisable";
const char iidUnidispAlpha[] = "unidisp.alpha";
const char iidUnidispObservable[] = "unidisp.observable";
const char iidUnidispGpu[] = "unidisp.gpu";
const char iidUnidispManager[] = "unidisp.manager";
const char iidUnidispManClient[] = "unidisp.man-client";
const char iidUnidispManMain[] = "unidisp.man-main";
const char iidUnidispManDisplay[] = "unidisp.man-display";
const char iidUnidispManageable[] = "unidisp.manageable";
const char iidUnidispCreateMan[] = "unidisp.create-man";
const char iidUnidispManCache[] = "unidisp.man-cache";
const char iidUnidispCreche[] = "unidisp.creche";
const char iidUnidispDocument[] = "unidisp.document";
const char iidUnidispPanzoom[] = "unidisp.panzoom";
const char iidUnidispAccurateExtent[] = "unidisp.accurateextent";
const char iidUnidispDeferredUpdate[] = "unidisp.deferredupdate";
const char iidUnidispRuler[] = "unidisp.ruler";
const char iidUnidispEvent[] = "unidisp.event";
const char iidUnidispDefaultConfig[] = "unidisp.default-config";
const char iidUnidispFitTo[] = "unidisp.fitto";
const char iidUnidispEffect[] = "unidisp.effect";
const char iidUnidispEffectPrep[] = "unidisp.effectprep";
const char iidUnidispBitmapEffect[] = "unidisp.bitmap-effect";
const char iidUnidispOverlayOutline[] = "unidisp.overlay.outline";
const char iidUnidispCamera3D[] = "unidisp.camera3d";
const char iidUnidispScene3D[] = "unidisp.3dscene";
const char iidUnidispControl[] = "unidisp.control";
const char iidUnidispAnimatee[] = "unidisp.animatee";

/* ---- base record ------------------------------------------------------------------- */

void UnidispClient_initialise(UnidispClient *client, void *(*queryInterface)(void *, UnidispIid),
                              void (*destroy)(void *)) {
  client->object = client;
  client->queryInterface = queryInterface;
  client->destroy = destroy;
  client->placement = nullptr;
}

void *UnidispClient_queryInterface(UnidispClient *client, UnidispIid iid) {
  return client->queryInterface(client->object, iid);
}

void *IUnidispClient_queryInterface(UnidispClient *client, UnidispIid iid) {
  return client->queryInterface(client->object, iid);
}

void UnidispClient_destroy(UnidispClient *client) {
  if (client)
    client->destroy(client->object);
}

void IUnidispClient_destroy(UnidispClient *client) { client->destroy(client->object); }

/* ---- hit data ---------------------------------------------------------------------- */

int UnidispHitData_create(UnidispHitData **list) {
  *list = (UnidispHitData *)Pal_Mem_calloc(1, sizeof(UnidispHitData));
  return *list ? 0 : 1;
}

void UnidispHitData_destroy(UnidispHitData *list) {
  if (!list)
    return;
  Pal_Mem_free(list->clients);
  Pal_Mem_free(list);
}

int UnidispHitData_addClient(UnidispHitData *list, UnidispClient *client) {
  if (list->failed)
    return 0;
  if (list->count < list->capacity) {
    list->clients[list->count++] = client;
    return 0;
  }
  // Twice the room, at least 16; a capacity that cannot double fails.
  int capacity = list->capacity > (1 << 28) ? 0 : list->capacity * 2;
  if (list->capacity <= (1 << 28) && capacity <= 15)
    capacity = 16;
  UnidispClient **grown =
      capacity ? (UnidispClient **)Pal_Mem_calloc((size_t)capacity, sizeof(UnidispClient *))
               : nullptr;
  if (!grown) {
    Pal_Mem_free(list->clients);
    list->clients = nullptr;
    list->count = 0;
    list->capacity = 0;
    list->failed = 1;
    return 1;
  }
  for (int i = 0; i < list->count; i++)
    grown[i] = list->clients[i];
  Pal_Mem_free(list->clients);
  list->clients = grown;
  list->capacity = capacity;
  list->clients[list->count++] = client;
  return 0;
}

void UnidispHitData_removeClient(UnidispHitData *list) {
  if (list->count > 0)
    list->count--;
}

int UnidispHitData_getCount(const UnidispHitData *list) { return list->count; }

UnidispClient *UnidispHitData_getClient(const UnidispHitData *list, int index) {
  return list->clients[index];
}

/* ---- ref-man and change-man -------------------------------------------------------- */

void IUnidispRefMan_initialise(IUnidispRefMan *record, UnidispClient *manager) {
  record->manager = manager;
}
void IUnidispRefMan_setManager(IUnidispRefMan *record, UnidispClient *manager) {
  record->manager = manager;
}
UnidispClient *IUnidispRefMan_getManager(IUnidispRefMan *record) { return record->manager; }

UnidispClient *UnidispRefMan_getManager(UnidispClient *client) {
  return ((IUnidispRefMan *)IUnidispClient_queryInterface(client, iidUnidispRefMan))->manager;
}

static void changeManSet(void *object, UnidispClient *manager) {
  ((IUnidispRefMan *)object)->manager = manager;
}
static UnidispClient *changeManGet(void *object) { return ((IUnidispRefMan *)object)->manager; }

void IUnidispChangeMan_defaultInit(IUnidispChangeMan *record, IUnidispRefMan *refMan) {
  record->object = refMan;
  record->setManager = changeManSet;
  record->getManager = changeManGet;
}

void UnidispChangeMan_setManager(UnidispClient *client, UnidispClient *manager) {
  IUnidispChangeMan_setManager(
      (IUnidispChangeMan *)IUnidispClient_queryInterface(client, iidUnidispChangeMan), manager);
}
UnidispClient *UnidispChangeMan_getManager(UnidispClient *client) {
  return IUnidispChangeMan_getManager(
      (IUnidispChangeMan *)IUnidispClient_queryInterface(client, iidUnidispChangeMan));
}

/* ---- displayable defaults ---------------------------------------------------------- */

static int transparentYes(void *) { return 1; }
static int transparentNo(void *) { return 0; }
static int defaultHitTest(void *object, int, int, int, UnidispHitData *hits) {
  return UnidispHitData_addClient(hits, (UnidispClient *)object);
}
int UnidispClient_getDefaultCaps(void *) { return 0; }

void IUnidispDisplayable_defaultInit(IUnidispDisplayable *record, void *object,
                                     int (*render)(void *, Unidisp_WaspContext *, Wasp_Screen *,
                                                   const Point *, const BoundingBox *,
                                                   const BoundingBox *, const UnidispChange *,
                                                   int),
                                     int transparent) {
  record->object = object;
  record->render = render;
  record->isTransparent = transparent ? transparentYes : transparentNo;
  record->hitTest = defaultHitTest;
  record->informWindowExtent = nullptr;
  record->getCapabilities = UnidispClient_getDefaultCaps;
}

static int gpuAddNothing(void *, Unidisp_WaspContext *, Wasp_Screen *, const Point *,
                         const BoundingBox *, int, void *) {
  return 0;
}
void IUnidispGpu_defaultFullInit(IUnidispGpu *record, UnidispClient *client) {
  record->object = client;
  record->addModelsToList = gpuAddNothing;
}

/* ---- showing defaults -------------------------------------------------------------- */

static UnidispClient *managerOf(UnidispClient *client) { return UnidispRefMan_getManager(client); }

static int showDefault(void *object, int kind, UnidispClient *reference, int z,
                       const Point *origin, const BoundingBox *) {
  UnidispClient *client = (UnidispClient *)object;
  BoundingBox empty = {origin->x, origin->y, origin->x, origin->y};
  int err = UnidispManager_addClient(managerOf(client), client, kind, reference, z, origin, &empty);
  if (err == 0 && IUnidispClient_queryInterface(client, iidUnidispChangeable))
    return UnidispClient_start(client);
  return err;
}

static int showFull(void *object, int kind, UnidispClient *reference, int z, const Point *origin,
                    const BoundingBox *area) {
  UnidispClient *client = (UnidispClient *)object;
  return UnidispManager_addClient(managerOf(client), client, kind, reference, z, origin, area);
}

static int showBackground(void *object, int kind, UnidispClient *reference, int z, const Point *,
                          const BoundingBox *) {
  UnidispClient *client = (UnidispClient *)object;
  Point zero = {0, 0};
  return UnidispManager_addClient(managerOf(client), client, kind, reference, z, &zero,
                                  BoundingBox_getMax());
}

static int hideDefault(void *object) {
  UnidispClient *client = (UnidispClient *)object;
  UnidispManager_removeClient(managerOf(client), client);
  return 0;
}

static int setZDefault(void *object, int z) {
  UnidispClient *client = (UnidispClient *)object;
  return UnidispManager_setZ(managerOf(client), client, z);
}

static int setPositionDefault(void *object, int x, int y) {
  UnidispClient *client = (UnidispClient *)object;
  UnidispClient *manager = managerOf(client);
  BoundingBox area = {0, 0, 0, 0};
  if (!UnidispManager_getClientExtent(manager, client, nullptr, &area))
    area = BoundingBox{0, 0, 0, 0};
  UnidispManager_panClient(manager, client, x - area.x0, y - area.y0);
  return 0;
}

static int setPositionNothing(void *, int, int) { return 0; }

static int getExtentDefault(void *object, BoundingBox *area) {
  UnidispClient *client = (UnidispClient *)object;
  if (UnidispManager_getClientExtent(managerOf(client), client, nullptr, area))
    return 1;
  *area = BoundingBox{0, 0, 0, 0};
  return 0;
}

static int getFullExtentDefault(void *object, Point *origin, BoundingBox *area) {
  UnidispClient *client = (UnidispClient *)object;
  Point o;
  BoundingBox a;
  if (UnidispManager_getClientExtent(UnidispChangeMan_getManager(client), client, &o, &a)) {
    if (origin)
      *origin = o;
    if (area)
      *area = a;
    return 1;
  }
  if (origin)
    *origin = Point{0, 0};
  if (area)
    *area = BoundingBox{0, 0, 0, 0};
  return 0;
}

static void showingFill(IUnidispShowing *record, UnidispClient *client) {
  record->object = client;
  record->show = showDefault;
  record->hide = hideDefault;
  record->setZ = setZDefault;
  record->setPosition = setPositionDefault;
  record->getExtent = getExtentDefault;
  record->getFullExtent = getFullExtentDefault;
}

void IUnidispShowing_defaultInit(IUnidispShowing *record, UnidispClient *client) {
  showingFill(record, client);
}
void IUnidispShowing_defaultFullInit(IUnidispShowing *record, UnidispClient *client) {
  showingFill(record, client);
  record->show = showFull;
}
void IUnidispShowing_backgroundInit(IUnidispShowing *record, UnidispClient *client) {
  showingFill(record, client);
  record->show = showBackground;
  record->setPosition = setPositionNothing;
}

/* ---- extent and changeable defaults ------------------------------------------------ */

static int moveDefault(void *object, const Point *, const BoundingBox *area) {
  UnidispClient *client = (UnidispClient *)object;
  Point topLeft = {area->x0, area->y0};
  UnidispManager_moveClient(managerOf(client), client, &topLeft, area);
  return 0;
}
static int moveFull(void *object, const Point *origin, const BoundingBox *area) {
  UnidispClient *client = (UnidispClient *)object;
  UnidispManager_moveClient(managerOf(client), client, origin, area);
  return 0;
}
static int panDefault(void *object, int dx, int dy) {
  UnidispClient *client = (UnidispClient *)object;
  UnidispManager_panClient(managerOf(client), client, dx, dy);
  return 0;
}

void IUnidispExtent_defaultInit(IUnidispExtent *record, UnidispClient *client) {
  record->object = client;
  record->move = moveDefault;
  record->pan = panDefault;
}
void IUnidispExtent_defaultFullInit(IUnidispExtent *record, UnidispClient *client) {
  record->object = client;
  record->move = moveFull;
  record->pan = panDefault;
}

static int startDefault(void *object) { return UnidispClient_resize((UnidispClient *)object); }

static int resizeDefault(void *object) {
  UnidispClient *client = (UnidispClient *)object;
  IUnidispScaling *scaling =
      (IUnidispScaling *)IUnidispClient_queryInterface(client, iidUnidispScaling);
  int64_t w = 0, h = 0;
  IUnidispScaling_getRequiredSize(scaling, &w, &h);
  BoundingBox area;
  if (!UnidispManager_getClientExtent(managerOf(client), client, nullptr, &area))
    return 0;
  Point origin = {area.x0, area.y0};
  BoundingBox sized = {area.x0, area.y0, (int32_t)(area.x0 + ((w + 0x8000) >> 16)),
                       (int32_t)(area.y0 + ((h + 0x8000) >> 16))};
  return IUnidispExtent_move(
      (IUnidispExtent *)IUnidispClient_queryInterface(client, iidUnidispExtent), &origin, &sized);
}

static int resizeNothing(void *) { return 0; }

void IUnidispChangeable_defaultInit(IUnidispChangeable *record, UnidispClient *client) {
  record->object = client;
  record->start = startDefault;
  record->resize = resizeDefault;
}
void IUnidispChangeable_nullInit(IUnidispChangeable *record, UnidispClient *client) {
  record->object = client;
  record->start = startDefault;
  record->resize = resizeNothing;
}

/* ---- forwarding records ------------------------------------------------------------ */

static int claimingDisplayable_render(void *object, Unidisp_WaspContext *dc, Wasp_Screen *screen, const Point *origin, const BoundingBox *area, const BoundingBox *clip, const UnidispChange *change, int opacity) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispDisplayable *record = (IUnidispDisplayable *)IUnidispClaimable_claimInterface(claimable, iidUnidispDisplayable);
  int result = IUnidispDisplayable_render(record, dc, screen, origin, area, clip, change, opacity);
  IUnidispClaimable_release(claimable);
  return result;
}
static int claimingDisplayable_isTransparent(void *object) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispDisplayable *record = (IUnidispDisplayable *)IUnidispClaimable_claimInterface(claimable, iidUnidispDisplayable);
  int result = IUnidispDisplayable_isTransparent(record);
  IUnidispClaimable_release(claimable);
  return result;
}
static int claimingDisplayable_hitTest(void *object, int x, int y, int flags, UnidispHitData *hits) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispDisplayable *record = (IUnidispDisplayable *)IUnidispClaimable_claimInterface(claimable, iidUnidispDisplayable);
  int result = IUnidispDisplayable_hitTest(record, x, y, flags, hits);
  IUnidispClaimable_release(claimable);
  return result;
}
void IUnidispDisplayable_claimingIndirectInit(IUnidispDisplayable *record, IUnidispClaimable *claimable) {
  record->object = claimable;
  record->render = claimingDisplayable_render;
  record->isTransparent = claimingDisplayable_isTransparent;
  record->hitTest = claimingDisplayable_hitTest;
}

static int claimingShowing_show(void *object, int kind, UnidispClient *reference, int z, const Point *origin, const BoundingBox *area) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispShowing *record = (IUnidispShowing *)IUnidispClaimable_claimInterface(claimable, iidUnidispShowing);
  int result = IUnidispShowing_show(record, kind, reference, z, origin, area);
  IUnidispClaimable_release(claimable);
  return result;
}
static int claimingShowing_hide(void *object) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispShowing *record = (IUnidispShowing *)IUnidispClaimable_claimInterface(claimable, iidUnidispShowing);
  int result = IUnidispShowing_hide(record);
  IUnidispClaimable_release(claimable);
  return result;
}
static int claimingShowing_setZ(void *object, int z) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispShowing *record = (IUnidispShowing *)IUnidispClaimable_claimInterface(claimable, iidUnidispShowing);
  int result = IUnidispShowing_setZ(record, z);
  IUnidispClaimable_release(claimable);
  return result;
}
static int claimingShowing_setPosition(void *object, int x, int y) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispShowing *record = (IUnidispShowing *)IUnidispClaimable_claimInterface(claimable, iidUnidispShowing);
  int result = IUnidispShowing_setPosition(record, x, y);
  IUnidispClaimable_release(claimable);
  return result;
}
static int claimingShowing_getExtent(void *object, BoundingBox *area) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispShowing *record = (IUnidispShowing *)IUnidispClaimable_claimInterface(claimable, iidUnidispShowing);
  int result = IUnidispShowing_getExtent(record, area);
  IUnidispClaimable_release(claimable);
  return result;
}
static int claimingShowing_getFullExtent(void *object, Point *origin, BoundingBox *area) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispShowing *record = (IUnidispShowing *)IUnidispClaimable_claimInterface(claimable, iidUnidispShowing);
  int result = IUnidispShowing_getFullExtent(record, origin, area);
  IUnidispClaimable_release(claimable);
  return result;
}
void IUnidispShowing_claimingIndirectInit(IUnidispShowing *record, IUnidispClaimable *claimable) {
  record->object = claimable;
  record->show = claimingShowing_show;
  record->hide = claimingShowing_hide;
  record->setZ = claimingShowing_setZ;
  record->setPosition = claimingShowing_setPosition;
  record->getExtent = claimingShowing_getExtent;
  record->getFullExtent = claimingShowing_getFullExtent;
}

static int claimingExtent_move(void *object, const Point *origin, const BoundingBox *area) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispExtent *record = (IUnidispExtent *)IUnidispClaimable_claimInterface(claimable, iidUnidispExtent);
  int result = IUnidispExtent_move(record, origin, area);
  IUnidispClaimable_release(claimable);
  return result;
}
static int claimingExtent_pan(void *object, int dx, int dy) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispExtent *record = (IUnidispExtent *)IUnidispClaimable_claimInterface(claimable, iidUnidispExtent);
  int result = IUnidispExtent_pan(record, dx, dy);
  IUnidispClaimable_release(claimable);
  return result;
}
void IUnidispExtent_claimingIndirectInit(IUnidispExtent *record, IUnidispClaimable *claimable) {
  record->object = claimable;
  record->move = claimingExtent_move;
  record->pan = claimingExtent_pan;
}

static int claimingChangeable_start(void *object) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispChangeable *record = (IUnidispChangeable *)IUnidispClaimable_claimInterface(claimable, iidUnidispChangeable);
  int result = IUnidispChangeable_start(record);
  IUnidispClaimable_release(claimable);
  return result;
}
static int claimingChangeable_resize(void *object) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispChangeable *record = (IUnidispChangeable *)IUnidispClaimable_claimInterface(claimable, iidUnidispChangeable);
  int result = IUnidispChangeable_resize(record);
  IUnidispClaimable_release(claimable);
  return result;
}
void IUnidispChangeable_claimingIndirectInit(IUnidispChangeable *record, IUnidispClaimable *claimable) {
  record->object = claimable;
  record->start = claimingChangeable_start;
  record->resize = claimingChangeable_resize;
}

static int claimingManClient_addClient(void *object, UnidispClient *client, int kind, UnidispClient *reference, int z, const Point *origin, const BoundingBox *area) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispManClient *record = (IUnidispManClient *)IUnidispClaimable_claimInterface(claimable, iidUnidispManClient);
  int result = IUnidispManClient_addClient(record, client, kind, reference, z, origin, area);
  IUnidispClaimable_release(claimable);
  return result;
}
static void claimingManClient_replaceClient(void *object, UnidispClient *oldClient, UnidispClient *newClient) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispManClient *record = (IUnidispManClient *)IUnidispClaimable_claimInterface(claimable, iidUnidispManClient);
  IUnidispManClient_replaceClient(record, oldClient, newClient);
  IUnidispClaimable_release(claimable);
}
static void claimingManClient_removeClient(void *object, UnidispClient *client) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispManClient *record = (IUnidispManClient *)IUnidispClaimable_claimInterface(claimable, iidUnidispManClient);
  IUnidispManClient_removeClient(record, client);
  IUnidispClaimable_release(claimable);
}
static void claimingManClient_moveClient(void *object, UnidispClient *client, const Point *origin, const BoundingBox *area) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispManClient *record = (IUnidispManClient *)IUnidispClaimable_claimInterface(claimable, iidUnidispManClient);
  IUnidispManClient_moveClient(record, client, origin, area);
  IUnidispClaimable_release(claimable);
}
static void claimingManClient_panClient(void *object, UnidispClient *client, int dx, int dy) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispManClient *record = (IUnidispManClient *)IUnidispClaimable_claimInterface(claimable, iidUnidispManClient);
  IUnidispManClient_panClient(record, client, dx, dy);
  IUnidispClaimable_release(claimable);
}
static int claimingManClient_setZ(void *object, UnidispClient *client, int z) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispManClient *record = (IUnidispManClient *)IUnidispClaimable_claimInterface(claimable, iidUnidispManClient);
  int result = IUnidispManClient_setZ(record, client, z);
  IUnidispClaimable_release(claimable);
  return result;
}
static int claimingManClient_getZ(void *object, UnidispClient *client) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispManClient *record = (IUnidispManClient *)IUnidispClaimable_claimInterface(claimable, iidUnidispManClient);
  int result = IUnidispManClient_getZ(record, client);
  IUnidispClaimable_release(claimable);
  return result;
}
static void claimingManClient_updateClientArea(void *object, UnidispClient *client, const BoundingBox *box, const UnidispChange *change) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispManClient *record = (IUnidispManClient *)IUnidispClaimable_claimInterface(claimable, iidUnidispManClient);
  IUnidispManClient_updateClientArea(record, client, box, change);
  IUnidispClaimable_release(claimable);
}
static void claimingManClient_updateClientTransparency(void *object, UnidispClient *client) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispManClient *record = (IUnidispManClient *)IUnidispClaimable_claimInterface(claimable, iidUnidispManClient);
  IUnidispManClient_updateClientTransparency(record, client);
  IUnidispClaimable_release(claimable);
}
static int claimingManClient_enumerateClientSubareas(void *object, UnidispClient *client, const BoundingBox *box, UnidispAreaCallback *callback, void *data) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispManClient *record = (IUnidispManClient *)IUnidispClaimable_claimInterface(claimable, iidUnidispManClient);
  int result = IUnidispManClient_enumerateClientSubareas(record, client, box, callback, data);
  IUnidispClaimable_release(claimable);
  return result;
}
static int claimingManClient_getClientExtent(void *object, UnidispClient *client, Point *origin, BoundingBox *area) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispManClient *record = (IUnidispManClient *)IUnidispClaimable_claimInterface(claimable, iidUnidispManClient);
  int result = IUnidispManClient_getClientExtent(record, client, origin, area);
  IUnidispClaimable_release(claimable);
  return result;
}
void IUnidispManClient_claimingIndirectInit(IUnidispManClient *record, IUnidispClaimable *claimable) {
  record->object = claimable;
  record->addClient = claimingManClient_addClient;
  record->replaceClient = claimingManClient_replaceClient;
  record->removeClient = claimingManClient_removeClient;
  record->moveClient = claimingManClient_moveClient;
  record->panClient = claimingManClient_panClient;
  record->setZ = claimingManClient_setZ;
  record->getZ = claimingManClient_getZ;
  record->updateClientArea = claimingManClient_updateClientArea;
  record->updateClientTransparency = claimingManClient_updateClientTransparency;
  record->enumerateClientSubareas = claimingManClient_enumerateClientSubareas;
  record->getClientExtent = claimingManClient_getClientExtent;
}

static int claimingDocument_replaceEdr(void *object, void *document) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispDocument *record = (IUnidispDocument *)IUnidispClaimable_claimInterface(claimable, iidUnidispDocument);
  int result = IUnidispDocument_replaceEdr(record, document);
  IUnidispClaimable_release(claimable);
  return result;
}
static void * claimingDocument_getDoc(void *object) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispDocument *record = (IUnidispDocument *)IUnidispClaimable_claimInterface(claimable, iidUnidispDocument);
  void * result = IUnidispDocument_getDoc(record);
  IUnidispClaimable_release(claimable);
  return result;
}
static void claimingDocument_changePage(void *object, int section, int page, int flag) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispDocument *record = (IUnidispDocument *)IUnidispClaimable_claimInterface(claimable, iidUnidispDocument);
  IUnidispDocument_changePage(record, section, page, flag);
  IUnidispClaimable_release(claimable);
}
static int claimingDocument_getPageNumber(void *object, int *section, int *page, int *pageNumber) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispDocument *record = (IUnidispDocument *)IUnidispClaimable_claimInterface(claimable, iidUnidispDocument);
  int result = IUnidispDocument_getPageNumber(record, section, page, pageNumber);
  IUnidispClaimable_release(claimable);
  return result;
}
static void claimingDocument_updateThumbnail(void *object) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispDocument *record = (IUnidispDocument *)IUnidispClaimable_claimInterface(claimable, iidUnidispDocument);
  IUnidispDocument_updateThumbnail(record);
  IUnidispClaimable_release(claimable);
}
static void claimingDocument_setReflowOn(void *object, int flag) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispDocument *record = (IUnidispDocument *)IUnidispClaimable_claimInterface(claimable, iidUnidispDocument);
  IUnidispDocument_setReflowOn(record, flag);
  IUnidispClaimable_release(claimable);
}
static int claimingDocument_getReflowOn(void *object) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispDocument *record = (IUnidispDocument *)IUnidispClaimable_claimInterface(claimable, iidUnidispDocument);
  int result = IUnidispDocument_getReflowOn(record);
  IUnidispClaimable_release(claimable);
  return result;
}
static void claimingDocument_setCacheZooming(void *object, int flag) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispDocument *record = (IUnidispDocument *)IUnidispClaimable_claimInterface(claimable, iidUnidispDocument);
  IUnidispDocument_setCacheZooming(record, flag);
  IUnidispClaimable_release(claimable);
}
static void claimingDocument_setOnDemandConfig(void *object, void *config) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispDocument *record = (IUnidispDocument *)IUnidispClaimable_claimInterface(claimable, iidUnidispDocument);
  IUnidispDocument_setOnDemandConfig(record, config);
  IUnidispClaimable_release(claimable);
}
static void claimingDocument_setSynchronous(void *object, int flag) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispDocument *record = (IUnidispDocument *)IUnidispClaimable_claimInterface(claimable, iidUnidispDocument);
  IUnidispDocument_setSynchronous(record, flag);
  IUnidispClaimable_release(claimable);
}
void IUnidispDocument_claimingIndirectInit(IUnidispDocument *record, IUnidispClaimable *claimable) {
  record->object = claimable;
  record->replaceEdr = claimingDocument_replaceEdr;
  record->getDoc = claimingDocument_getDoc;
  record->changePage = claimingDocument_changePage;
  record->getPageNumber = claimingDocument_getPageNumber;
  record->updateThumbnail = claimingDocument_updateThumbnail;
  record->setReflowOn = claimingDocument_setReflowOn;
  record->getReflowOn = claimingDocument_getReflowOn;
  record->setCacheZooming = claimingDocument_setCacheZooming;
  record->setOnDemandConfig = claimingDocument_setOnDemandConfig;
  record->setSynchronous = claimingDocument_setSynchronous;
  record->setEventHandler = nullptr;
}

static void claimingPanzoom_setPanLimits(void *object, const void *limits) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispPanzoom *record = (IUnidispPanzoom *)IUnidispClaimable_claimInterface(claimable, iidUnidispPanzoom);
  IUnidispPanzoom_setPanLimits(record, limits);
  IUnidispClaimable_release(claimable);
}
static void claimingPanzoom_setZoomOrig(void *object, int x, int y) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispPanzoom *record = (IUnidispPanzoom *)IUnidispClaimable_claimInterface(claimable, iidUnidispPanzoom);
  IUnidispPanzoom_setZoomOrig(record, x, y);
  IUnidispClaimable_release(claimable);
}
static int claimingPanzoom_setZoomScale(void *object, int32_t sx, int32_t sy) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispPanzoom *record = (IUnidispPanzoom *)IUnidispClaimable_claimInterface(claimable, iidUnidispPanzoom);
  int result = IUnidispPanzoom_setZoomScale(record, sx, sy);
  IUnidispClaimable_release(claimable);
  return result;
}
static int32_t claimingPanzoom_getZoomScale(void *object) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispPanzoom *record = (IUnidispPanzoom *)IUnidispClaimable_claimInterface(claimable, iidUnidispPanzoom);
  int32_t result = IUnidispPanzoom_getZoomScale(record);
  IUnidispClaimable_release(claimable);
  return result;
}
static int claimingPanzoom_pan(void *object, int dx, int dy) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispPanzoom *record = (IUnidispPanzoom *)IUnidispClaimable_claimInterface(claimable, iidUnidispPanzoom);
  int result = IUnidispPanzoom_pan(record, dx, dy);
  IUnidispClaimable_release(claimable);
  return result;
}
static int claimingPanzoom_zoom(void *object, int32_t value) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispPanzoom *record = (IUnidispPanzoom *)IUnidispClaimable_claimInterface(claimable, iidUnidispPanzoom);
  int result = IUnidispPanzoom_zoom(record, value);
  IUnidispClaimable_release(claimable);
  return result;
}
static void claimingPanzoom_setFitToMode(void *object, int mode) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispPanzoom *record = (IUnidispPanzoom *)IUnidispClaimable_claimInterface(claimable, iidUnidispPanzoom);
  IUnidispPanzoom_setFitToMode(record, mode);
  IUnidispClaimable_release(claimable);
}
static void claimingPanzoom_setSensibleZoomOrigin(void *object) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispPanzoom *record = (IUnidispPanzoom *)IUnidispClaimable_claimInterface(claimable, iidUnidispPanzoom);
  IUnidispPanzoom_setSensibleZoomOrigin(record);
  IUnidispClaimable_release(claimable);
}
static void claimingPanzoom_centreOnBox(void *object, const BoundingBox *box) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispPanzoom *record = (IUnidispPanzoom *)IUnidispClaimable_claimInterface(claimable, iidUnidispPanzoom);
  IUnidispPanzoom_centreOnBox(record, box);
  IUnidispClaimable_release(claimable);
}
void IUnidispPanzoom_claimingIndirectInit(IUnidispPanzoom *record, IUnidispClaimable *claimable) {
  record->object = claimable;
  record->setPanLimits = claimingPanzoom_setPanLimits;
  record->setZoomOrig = claimingPanzoom_setZoomOrig;
  record->setZoomScale = claimingPanzoom_setZoomScale;
  record->getZoomScale = claimingPanzoom_getZoomScale;
  record->pan = claimingPanzoom_pan;
  record->zoom = claimingPanzoom_zoom;
  record->setFitToMode = claimingPanzoom_setFitToMode;
  record->setSensibleZoomOrigin = claimingPanzoom_setSensibleZoomOrigin;
  record->centreOnBox = claimingPanzoom_centreOnBox;
}

static void claimingAccurateExtent_getAccExtent(void *object, int64_t *extent) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispAccurateExtent *record = (IUnidispAccurateExtent *)IUnidispClaimable_claimInterface(claimable, iidUnidispAccurateExtent);
  IUnidispAccurateExtent_getAccExtent(record, extent);
  IUnidispClaimable_release(claimable);
}
void IUnidispAccurateExtent_claimingIndirectInit(IUnidispAccurateExtent *record, IUnidispClaimable *claimable) {
  record->object = claimable;
  record->getAccExtent = claimingAccurateExtent_getAccExtent;
}

static int indirectExtent_move(void *object, const Point *origin, const BoundingBox *area) {
  return IUnidispExtent_move((IUnidispExtent *)IUnidispClient_queryInterface((UnidispClient *)object, iidUnidispExtent), origin, area);
}
static int indirectExtent_pan(void *object, int dx, int dy) {
  return IUnidispExtent_pan((IUnidispExtent *)IUnidispClient_queryInterface((UnidispClient *)object, iidUnidispExtent), dx, dy);
}
void IUnidispExtent_indirectInit(IUnidispExtent *record, UnidispClient *target) {
  record->object = target;
  record->move = indirectExtent_move;
  record->pan = indirectExtent_pan;
}

static int indirectChangeable_start(void *object) {
  return IUnidispChangeable_start((IUnidispChangeable *)IUnidispClient_queryInterface((UnidispClient *)object, iidUnidispChangeable));
}
static int indirectChangeable_resize(void *object) {
  return IUnidispChangeable_resize((IUnidispChangeable *)IUnidispClient_queryInterface((UnidispClient *)object, iidUnidispChangeable));
}
void IUnidispChangeable_indirectInit(IUnidispChangeable *record, UnidispClient *target) {
  record->object = target;
  record->start = indirectChangeable_start;
  record->resize = indirectChangeable_resize;
}

static void indirectScaling_setScale(void *object, int32_t sx, int32_t sy) {
  IUnidispScaling_setScale((IUnidispScaling *)IUnidispClient_queryInterface((UnidispClient *)object, iidUnidispScaling), sx, sy);
}
static void indirectScaling_getRequiredSize(void *object, int64_t *width, int64_t *height) {
  IUnidispScaling_getRequiredSize((IUnidispScaling *)IUnidispClient_queryInterface((UnidispClient *)object, iidUnidispScaling), width, height);
}
void IUnidispScaling_indirectInit(IUnidispScaling *record, UnidispClient *target) {
  record->object = target;
  record->setScale = indirectScaling_setScale;
  record->getRequiredSize = indirectScaling_getRequiredSize;
}

static int indirectManClient_addClient(void *object, UnidispClient *client, int kind, UnidispClient *reference, int z, const Point *origin, const BoundingBox *area) {
  return IUnidispManClient_addClient((IUnidispManClient *)IUnidispClient_queryInterface(*(UnidispClient **)object, iidUnidispManClient), client, kind, reference, z, origin, area);
}
static void indirectManClient_replaceClient(void *object, UnidispClient *oldClient, UnidispClient *newClient) {
  IUnidispManClient_replaceClient((IUnidispManClient *)IUnidispClient_queryInterface(*(UnidispClient **)object, iidUnidispManClient), oldClient, newClient);
}
static void indirectManClient_removeClient(void *object, UnidispClient *client) {
  IUnidispManClient_removeClient((IUnidispManClient *)IUnidispClient_queryInterface(*(UnidispClient **)object, iidUnidispManClient), client);
}
static void indirectManClient_moveClient(void *object, UnidispClient *client, const Point *origin, const BoundingBox *area) {
  IUnidispManClient_moveClient((IUnidispManClient *)IUnidispClient_queryInterface(*(UnidispClient **)object, iidUnidispManClient), client, origin, area);
}
static void indirectManClient_panClient(void *object, UnidispClient *client, int dx, int dy) {
  IUnidispManClient_panClient((IUnidispManClient *)IUnidispClient_queryInterface(*(UnidispClient **)object, iidUnidispManClient), client, dx, dy);
}
static int indirectManClient_setZ(void *object, UnidispClient *client, int z) {
  return IUnidispManClient_setZ((IUnidispManClient *)IUnidispClient_queryInterface(*(UnidispClient **)object, iidUnidispManClient), client, z);
}
static int indirectManClient_getZ(void *object, UnidispClient *client) {
  return IUnidispManClient_getZ((IUnidispManClient *)IUnidispClient_queryInterface(*(UnidispClient **)object, iidUnidispManClient), client);
}
static void indirectManClient_updateClientArea(void *object, UnidispClient *client, const BoundingBox *box, const UnidispChange *change) {
  IUnidispManClient_updateClientArea((IUnidispManClient *)IUnidispClient_queryInterface(*(UnidispClient **)object, iidUnidispManClient), client, box, change);
}
static void indirectManClient_updateClientTransparency(void *object, UnidispClient *client) {
  IUnidispManClient_updateClientTransparency((IUnidispManClient *)IUnidispClient_queryInterface(*(UnidispClient **)object, iidUnidispManClient), client);
}
static int indirectManClient_enumerateClientSubareas(void *object, UnidispClient *client, const BoundingBox *box, UnidispAreaCallback *callback, void *data) {
  return IUnidispManClient_enumerateClientSubareas((IUnidispManClient *)IUnidispClient_queryInterface(*(UnidispClient **)object, iidUnidispManClient), client, box, callback, data);
}
static int indirectManClient_getClientExtent(void *object, UnidispClient *client, Point *origin, BoundingBox *area) {
  return IUnidispManClient_getClientExtent((IUnidispManClient *)IUnidispClient_queryInterface(*(UnidispClient **)object, iidUnidispManClient), client, origin, area);
}
void IUnidispManClient_indirectInit(IUnidispManClient *record, UnidispClient **target) {
  record->object = target;
  record->addClient = indirectManClient_addClient;
  record->replaceClient = indirectManClient_replaceClient;
  record->removeClient = indirectManClient_removeClient;
  record->moveClient = indirectManClient_moveClient;
  record->panClient = indirectManClient_panClient;
  record->setZ = indirectManClient_setZ;
  record->getZ = indirectManClient_getZ;
  record->updateClientArea = indirectManClient_updateClientArea;
  record->updateClientTransparency = indirectManClient_updateClientTransparency;
  record->enumerateClientSubareas = indirectManClient_enumerateClientSubareas;
  record->getClientExtent = indirectManClient_getClientExtent;
}

static int observableAdd(void *object, void *key, void *data) {
  return Observe_Subject_attach((Observe_Subject *)object, data, (Observe_Observer *)key);
}
static void observableRemove(void *object, void *key) {
  Observe_Subject_detach((Observe_Subject *)object, (Observe_Observer *)key);
}
void IUnidispObservable_indirectInit(IUnidispObservable *record, Observe_Subject *subject) {
  record->object = subject;
  record->addObserver = observableAdd;
  record->removeObserver = observableRemove;
}

static void claimingEffect_enable(void *object, intptr_t a, intptr_t b) {
  IUnidispClaimable *claimable = (IUnidispClaimable *)object;
  IUnidispEffect *record =
      (IUnidispEffect *)IUnidispClaimable_claimInterface(claimable, iidUnidispEffect);
  if (record)
    IUnidispEffect_enable(record, a, b);
  IUnidispClaimable_release(claimable);
}
void IUnidispEffect_claimingIndirectInit(IUnidispEffect *record, IUnidispClaimable *claimable) {
  record->object = claimable;
  record->enable = claimingEffect_enable;
}
