// Display clients: everything the display manager draws is a client, an
// object that answers interface ids with interface records.
//
// An interface id is one constant text object ("unidisp.showing"); lookups
// compare ids by address, never by text. An interface record is a row of
// pointer-sized words: word 0 is the object handed to every operation,
// the rest are the operations in slot order. A client embeds its records
// behind its UnidispClient base record and queryInterface returns their
// addresses, so a lookup never allocates. IUnidispX_op dispatches slot op
// of record X; UnidispClient_op looks the interface up and calls it.
// Managers keep clients in a client table (clientdb.h); the placement link
// of the base record belongs to that table.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/rasteriser/box.h"

struct Kelda_Context;
struct Wasp_Screen;
struct Unidisp_WaspContext;
struct UnidispClientRec;
struct UnidispDisplay;
struct DispKit_Brush;

typedef const char *UnidispIid;

/* ---- interface ids ----------------------------------------------------------------- */

extern const char iidUnidispClient[];
extern const char iidUnidispDisplayable[];
extern const char iidUnidispShowing[];
extern const char iidUnidispExtent[];
extern const char iidUnidispChangeable[];
extern const char iidUnidispScaling[];
extern const char iidUnidispRotation[];
extern const char iidUnidispRefMan[];
extern const char iidUnidispChangeMan[];
extern const char iidUnidispClaimable[];
extern const char iidUnidispOpaqueData[];
extern const char iidUnidispHitTestDisable[];
extern const char iidUnidispAlpha[];
extern const char iidUnidispObservable[];
extern const char iidUnidispGpu[];
extern const char iidUnidispManager[];
extern const char iidUnidispManClient[];
extern const char iidUnidispManMain[];
extern const char iidUnidispManDisplay[];
extern const char iidUnidispManageable[];
extern const char iidUnidispCreateMan[];
extern const char iidUnidispManCache[];
extern const char iidUnidispCreche[];
extern const char iidUnidispDocument[];
extern const char iidUnidispPanzoom[];
extern const char iidUnidispAccurateExtent[];
extern const char iidUnidispDeferredUpdate[];
extern const char iidUnidispRuler[];
extern const char iidUnidispEvent[];
extern const char iidUnidispDefaultConfig[];
extern const char iidUnidispFitTo[];
extern const char iidUnidispEffect[];
extern const char iidUnidispEffectPrep[];
extern const char iidUnidispBitmapEffect[];
extern const char iidUnidispOverlayOutline[];
extern const char iidUnidispCamera3D[];
extern const char iidUnidispScene3D[];
extern const char iidUnidispControl[];
extern const char iidUnidispAnimatee[];

/* ---- base record ------------------------------------------------------------------- */

// The base record, also the "unidisp.client" interface record.
struct UnidispClient {
  void *object;
  void *(*queryInterface)(void *object, UnidispIid iid);
  void (*destroy)(void *object);
  UnidispClientRec *placement; // owned by the client table that places the client
};

// The list a hit test fills, innermost client first.
struct UnidispHitData {
  int count;
  int capacity;
  int failed;
  UnidispClient **clients;
};

// What caused an immediate repaint: handed up with an area update and back
// to the changed client's render.
struct UnidispChange {
  UnidispClient *client;
  void *data;
  int transparentOnly;
};

// Called once per visible part of an area; a nonzero result stops the walk.
typedef int UnidispAreaCallback(void *data, const BoundingBox *box);

// Sets word 0 to the client, stores the two functions, clears the placement.
void UnidispClient_initialise(UnidispClient *client, void *(*queryInterface)(void *, UnidispIid),
                              void (*destroy)(void *));
// The record of the interface, or null. The client must not be null.
void *UnidispClient_queryInterface(UnidispClient *client, UnidispIid iid);
void *IUnidispClient_queryInterface(UnidispClient *client, UnidispIid iid);
// Null does nothing.
void UnidispClient_destroy(UnidispClient *client);
void IUnidispClient_destroy(UnidispClient *client);

/* ---- hit data ---------------------------------------------------------------------- */

int UnidispHitData_create(UnidispHitData **list);
void UnidispHitData_destroy(UnidispHitData *list);
// 1 when growing fails: the list is then emptied and ignores later adds.
int UnidispHitData_addClient(UnidispHitData *list, UnidispClient *client);
void UnidispHitData_removeClient(UnidispHitData *list);
int UnidispHitData_getCount(const UnidispHitData *list);
UnidispClient *UnidispHitData_getClient(const UnidispHitData *list, int index);

/* ---- interface records and dispatchers --------------------------------------------- */

// "unidisp.ref-man": one word, the client's manager (a "unidisp.man-client" client).
struct IUnidispRefMan {
  UnidispClient *manager;
};
void IUnidispRefMan_initialise(IUnidispRefMan *record, UnidispClient *manager);
void IUnidispRefMan_setManager(IUnidispRefMan *record, UnidispClient *manager);
UnidispClient *IUnidispRefMan_getManager(IUnidispRefMan *record);

struct IUnidispDisplayable {
  void *object;
  int (*render)(void *object, Unidisp_WaspContext *dc, Wasp_Screen *screen, const Point *origin,
                const BoundingBox *area, const BoundingBox *clip, const UnidispChange *change,
                int opacity);
  int (*isTransparent)(void *object);
  int (*hitTest)(void *object, int x, int y, int flags, UnidispHitData *hits);
  void (*informWindowExtent)(void *object, const BoundingBox *extent);
  int (*getCapabilities)(void *object);
};
inline int IUnidispDisplayable_render(IUnidispDisplayable *record, Unidisp_WaspContext *dc,
                                      Wasp_Screen *screen, const Point *origin,
                                      const BoundingBox *area, const BoundingBox *clip,
                                      const UnidispChange *change, int opacity) {
  return record->render(record->object, dc, screen, origin, area, clip, change, opacity);
}
inline int IUnidispDisplayable_isTransparent(IUnidispDisplayable *record) {
  return record->isTransparent(record->object);
}
inline int IUnidispDisplayable_hitTest(IUnidispDisplayable *record, int x, int y, int flags,
                                       UnidispHitData *hits) {
  return record->hitTest(record->object, x, y, flags, hits);
}
inline void IUnidispDisplayable_informWindowExtent(IUnidispDisplayable *record,
                                                   const BoundingBox *extent) {
  if (record->informWindowExtent)
    record->informWindowExtent(record->object, extent);
}
inline int IUnidispDisplayable_getCapabilities(IUnidispDisplayable *record) {
  return record->getCapabilities ? record->getCapabilities(record->object) : 0;
}

struct IUnidispShowing {
  void *object;
  int (*show)(void *object, int kind, UnidispClient *reference, int z, const Point *origin,
              const BoundingBox *area);
  int (*hide)(void *object);
  int (*setZ)(void *object, int z);
  int (*setPosition)(void *object, int x, int y);
  int (*getExtent)(void *object, BoundingBox *area);
  int (*getFullExtent)(void *object, Point *origin, BoundingBox *area);
};
inline int IUnidispShowing_show(IUnidispShowing *record, int kind, UnidispClient *reference, int z,
                                const Point *origin, const BoundingBox *area) {
  return record->show(record->object, kind, reference, z, origin, area);
}
inline int IUnidispShowing_hide(IUnidispShowing *record) { return record->hide(record->object); }
inline int IUnidispShowing_setZ(IUnidispShowing *record, int z) {
  return record->setZ ? record->setZ(record->object, z) : 0;
}
inline int IUnidispShowing_setPosition(IUnidispShowing *record, int x, int y) {
  return record->setPosition(record->object, x, y);
}
inline int IUnidispShowing_getExtent(IUnidispShowing *record, BoundingBox *area) {
  return record->getExtent(record->object, area);
}
inline int IUnidispShowing_getFullExtent(IUnidispShowing *record, Point *origin,
                                         BoundingBox *area) {
  return record->getFullExtent(record->object, origin, area);
}

struct IUnidispExtent {
  void *object;
  int (*move)(void *object, const Point *origin, const BoundingBox *area);
  int (*pan)(void *object, int dx, int dy);
};
inline int IUnidispExtent_move(IUnidispExtent *record, const Point *origin,
                               const BoundingBox *area) {
  return record->move(record->object, origin, area);
}
inline int IUnidispExtent_pan(IUnidispExtent *record, int dx, int dy) {
  return record->pan(record->object, dx, dy);
}

struct IUnidispChangeable {
  void *object;
  int (*start)(void *object);
  int (*resize)(void *object);
};
inline int IUnidispChangeable_start(IUnidispChangeable *record) {
  return record->start(record->object);
}
inline int IUnidispChangeable_resize(IUnidispChangeable *record) {
  return record->resize(record->object);
}

struct IUnidispScaling {
  void *object;
  void (*setScale)(void *object, int32_t sx, int32_t sy);
  void (*getRequiredSize)(void *object, int64_t *width, int64_t *height);
};
inline void IUnidispScaling_setScale(IUnidispScaling *record, int32_t sx, int32_t sy) {
  record->setScale(record->object, sx, sy);
}
inline void IUnidispScaling_getRequiredSize(IUnidispScaling *record, int64_t *width,
                                            int64_t *height) {
  record->getRequiredSize(record->object, width, height);
}

struct IUnidispRotation {
  void *object;
  int (*setRotation)(void *object, int rotation);
  void (*getRotation)(void *object, int *rotation);
};
inline int IUnidispRotation_setRotation(IUnidispRotation *record, int rotation) {
  return record->setRotation(record->object, rotation);
}
inline void IUnidispRotation_getRotation(IUnidispRotation *record, int *rotation) {
  record->getRotation(record->object, rotation);
}

struct IUnidispChangeMan {
  void *object;
  void (*setManager)(void *object, UnidispClient *manager);
  UnidispClient *(*getManager)(void *object);
};
inline void IUnidispChangeMan_setManager(IUnidispChangeMan *record, UnidispClient *manager) {
  record->setManager(record->object, manager);
}
inline UnidispClient *IUnidispChangeMan_getManager(IUnidispChangeMan *record) {
  return record->getManager(record->object);
}

struct IUnidispClaimable {
  void *object;
  void *(*claimInterface)(void *object, UnidispIid iid);
  void (*release)(void *object);
};
inline void *IUnidispClaimable_claimInterface(IUnidispClaimable *record, UnidispIid iid) {
  return record->claimInterface(record->object, iid);
}
inline void IUnidispClaimable_release(IUnidispClaimable *record) {
  record->release(record->object);
}

struct IUnidispOpaqueData {
  void *object;
  void (*store)(void *object, void *data);
  void *(*retrieve)(void *object);
};
inline void IUnidispOpaqueData_store(IUnidispOpaqueData *record, void *data) {
  record->store(record->object, data);
}
inline void *IUnidispOpaqueData_retrieve(IUnidispOpaqueData *record) {
  return record->retrieve(record->object);
}

struct IUnidispHitTestDisable {
  void *object;
  void (*setHitTestDisable)(void *object, int flag);
};
inline void IUnidispHitTestDisable_setHitTestDisable(IUnidispHitTestDisable *record, int flag) {
  record->setHitTestDisable(record->object, flag);
}

struct IUnidispAlpha {
  void *object;
  void (*setAlpha)(void *object, int opacity);
  int (*getAlpha)(void *object);
};
inline void IUnidispAlpha_setAlpha(IUnidispAlpha *record, int opacity) {
  record->setAlpha(record->object, opacity);
}
inline int IUnidispAlpha_getAlpha(IUnidispAlpha *record) {
  return record->getAlpha(record->object);
}

struct IUnidispObservable {
  void *object;
  int (*addObserver)(void *object, void *key, void *data);
  void (*removeObserver)(void *object, void *key);
};
inline int IUnidispObservable_addObserver(IUnidispObservable *record, void *key, void *data) {
  return record->addObserver(record->object, key, data);
}
inline void IUnidispObservable_removeObserver(IUnidispObservable *record, void *key) {
  record->removeObserver(record->object, key);
}

struct IUnidispGpu {
  void *object;
  int (*addModelsToList)(void *object, Unidisp_WaspContext *dc, Wasp_Screen *screen,
                         const Point *origin, const BoundingBox *clip, int opacity, void *models);
};
inline int IUnidispGpu_addModelsToList(IUnidispGpu *record, Unidisp_WaspContext *dc,
                                       Wasp_Screen *screen, const Point *origin,
                                       const BoundingBox *clip, int opacity, void *models) {
  return record->addModelsToList(record->object, dc, screen, origin, clip, opacity, models);
}

struct IUnidispManager {
  void *object;
  int (*setExtent)(void *object, const BoundingBox *box);
  void (*setWindowExtent)(void *object, const BoundingBox *box);
  int (*render)(void *object, Unidisp_WaspContext *dc, Wasp_Screen *screen, const Point *origin,
                const BoundingBox *clip, const UnidispChange *change, int opacity);
  int (*hitTest)(void *object, int x, int y, int flags, UnidispHitData *hits);
  void (*setChildClipping)(void *object, const BoundingBox *box);
};
inline int IUnidispManager_setExtent(IUnidispManager *record, const BoundingBox *box) {
  return record->setExtent(record->object, box);
}
inline void IUnidispManager_setWindowExtent(IUnidispManager *record, const BoundingBox *box) {
  record->setWindowExtent(record->object, box);
}
inline int IUnidispManager_render(IUnidispManager *record, Unidisp_WaspContext *dc,
                                  Wasp_Screen *screen, const Point *origin, const BoundingBox *clip,
                                  const UnidispChange *change, int opacity) {
  return record->render(record->object, dc, screen, origin, clip, change, opacity);
}
inline int IUnidispManager_hitTest(IUnidispManager *record, int x, int y, int flags,
                                   UnidispHitData *hits) {
  return record->hitTest(record->object, x, y, flags, hits);
}
inline void IUnidispManager_setChildClipping(IUnidispManager *record, const BoundingBox *box) {
  record->setChildClipping(record->object, box);
}

struct IUnidispManClient {
  void *object;
  int (*addClient)(void *object, UnidispClient *client, int kind, UnidispClient *reference, int z,
                   const Point *origin, const BoundingBox *area);
  void (*replaceClient)(void *object, UnidispClient *oldClient, UnidispClient *newClient);
  void (*removeClient)(void *object, UnidispClient *client);
  void (*moveClient)(void *object, UnidispClient *client, const Point *origin,
                     const BoundingBox *area);
  void (*panClient)(void *object, UnidispClient *client, int dx, int dy);
  int (*setZ)(void *object, UnidispClient *client, int z);
  int (*getZ)(void *object, UnidispClient *client);
  void (*updateClientArea)(void *object, UnidispClient *client, const BoundingBox *box,
                           const UnidispChange *change);
  void (*updateClientTransparency)(void *object, UnidispClient *client);
  int (*enumerateClientSubareas)(void *object, UnidispClient *client, const BoundingBox *box,
                                 UnidispAreaCallback *callback, void *data);
  int (*getClientExtent)(void *object, UnidispClient *client, Point *origin, BoundingBox *area);
};
inline int IUnidispManClient_addClient(IUnidispManClient *record, UnidispClient *client, int kind,
                                       UnidispClient *reference, int z, const Point *origin,
                                       const BoundingBox *area) {
  return record->addClient(record->object, client, kind, reference, z, origin, area);
}
inline void IUnidispManClient_replaceClient(IUnidispManClient *record, UnidispClient *oldClient,
                                            UnidispClient *newClient) {
  record->replaceClient(record->object, oldClient, newClient);
}
inline void IUnidispManClient_removeClient(IUnidispManClient *record, UnidispClient *client) {
  record->removeClient(record->object, client);
}
inline void IUnidispManClient_moveClient(IUnidispManClient *record, UnidispClient *client,
                                         const Point *origin, const BoundingBox *area) {
  record->moveClient(record->object, client, origin, area);
}
inline void IUnidispManClient_panClient(IUnidispManClient *record, UnidispClient *client, int dx,
                                        int dy) {
  record->panClient(record->object, client, dx, dy);
}
inline int IUnidispManClient_setZ(IUnidispManClient *record, UnidispClient *client, int z) {
  return record->setZ(record->object, client, z);
}
inline int IUnidispManClient_getZ(IUnidispManClient *record, UnidispClient *client) {
  return record->getZ(record->object, client);
}
inline void IUnidispManClient_updateClientArea(IUnidispManClient *record, UnidispClient *client,
                                               const BoundingBox *box,
                                               const UnidispChange *change) {
  record->updateClientArea(record->object, client, box, change);
}
inline void IUnidispManClient_updateClientTransparency(IUnidispManClient *record,
                                                       UnidispClient *client) {
  record->updateClientTransparency(record->object, client);
}
inline int IUnidispManClient_enumerateClientSubareas(IUnidispManClient *record,
                                                     UnidispClient *client, const BoundingBox *box,
                                                     UnidispAreaCallback *callback, void *data) {
  return record->enumerateClientSubareas(record->object, client, box, callback, data);
}
inline int IUnidispManClient_getClientExtent(IUnidispManClient *record, UnidispClient *client,
                                             Point *origin, BoundingBox *area) {
  return record->getClientExtent(record->object, client, origin, area);
}

struct IUnidispManMain {
  void *object;
  int (*getResolution)(void *object);
  void (*getScreenSizeOrientation)(void *object, int *width, int *height, int *rotation);
  int (*getRotation)(void *object);
  void (*getScreenSizeRotated)(void *object, int *width, int *height);
  void (*rotatePoint)(void *object, int x, int y, int *xOut, int *yOut);
  void (*getDisplayArea)(void *object, BoundingBox *box);
  UnidispDisplay *(*getDisplay)(void *object);
  int (*findAt)(void *object, int x, int y, UnidispHitData **hits);
  void (*updateDisplayArea)(void *object, const BoundingBox *box);
  void (*doPendingUpdates)(void *object);
  void (*commitUpdates)(void *object);
  void (*startAtomicUpdate)(void *object);
  void (*stopAtomicUpdate)(void *object);
  void (*enableRendering)(void *object, int flag);
};
inline int IUnidispManMain_getResolution(IUnidispManMain *record) {
  return record->getResolution(record->object);
}
inline void IUnidispManMain_getScreenSizeOrientation(IUnidispManMain *record, int *width,
                                                     int *height, int *rotation) {
  record->getScreenSizeOrientation(record->object, width, height, rotation);
}
inline int IUnidispManMain_getRotation(IUnidispManMain *record) {
  return record->getRotation(record->object);
}
inline void IUnidispManMain_getScreenSizeRotated(IUnidispManMain *record, int *width, int *height) {
  record->getScreenSizeRotated(record->object, width, height);
}
inline void IUnidispManMain_rotatePoint(IUnidispManMain *record, int x, int y, int *xOut,
                                        int *yOut) {
  record->rotatePoint(record->object, x, y, xOut, yOut);
}
inline void IUnidispManMain_getDisplayArea(IUnidispManMain *record, BoundingBox *box) {
  record->getDisplayArea(record->object, box);
}
inline UnidispDisplay *IUnidispManMain_getDisplay(IUnidispManMain *record) {
  return record->getDisplay(record->object);
}
inline int IUnidispManMain_findAt(IUnidispManMain *record, int x, int y, UnidispHitData **hits) {
  return record->findAt(record->object, x, y, hits);
}
inline void IUnidispManMain_updateDisplayArea(IUnidispManMain *record, const BoundingBox *box) {
  record->updateDisplayArea(record->object, box);
}
inline void IUnidispManMain_doPendingUpdates(IUnidispManMain *record) {
  record->doPendingUpdates(record->object);
}
inline void IUnidispManMain_commitUpdates(IUnidispManMain *record) {
  record->commitUpdates(record->object);
}
inline void IUnidispManMain_startAtomicUpdate(IUnidispManMain *record) {
  record->startAtomicUpdate(record->object);
}
inline void IUnidispManMain_stopAtomicUpdate(IUnidispManMain *record) {
  record->stopAtomicUpdate(record->object);
}
inline void IUnidispManMain_enableRendering(IUnidispManMain *record, int flag) {
  record->enableRendering(record->object, flag);
}

struct IUnidispManDisplay {
  void *object;
  int (*displayAttach)(void *object, UnidispDisplay *display);
  UnidispDisplay *(*displayDetach)(void *object);
  int (*displayRotate)(void *object, int rotation);
  int (*saveScreenshot)(void *object, const char *path);
};
inline int IUnidispManDisplay_displayAttach(IUnidispManDisplay *record, UnidispDisplay *display) {
  return record->displayAttach(record->object, display);
}
inline UnidispDisplay *IUnidispManDisplay_displayDetach(IUnidispManDisplay *record) {
  return record->displayDetach(record->object);
}
inline int IUnidispManDisplay_displayRotate(IUnidispManDisplay *record, int rotation) {
  return record->displayRotate(record->object, rotation);
}
inline int IUnidispManDisplay_saveScreenshot(IUnidispManDisplay *record, const char *path) {
  return record->saveScreenshot(record->object, path);
}

struct IUnidispManageable {
  void *object;
  int (*enumerateSubareas)(void *object, const BoundingBox *box, UnidispAreaCallback *callback,
                           void *data);
  void (*updateArea)(void *object, const BoundingBox *box, const UnidispChange *change);
  int (*isBlockcopySupported)(void *object);
  void (*blockcopyArea)(void *object, const BoundingBox *box, DispKit_Brush *brush);
};
inline int IUnidispManageable_enumerateSubareas(IUnidispManageable *record, const BoundingBox *box,
                                                UnidispAreaCallback *callback, void *data) {
  return record->enumerateSubareas(record->object, box, callback, data);
}
inline void IUnidispManageable_updateArea(IUnidispManageable *record, const BoundingBox *box,
                                          const UnidispChange *change) {
  record->updateArea(record->object, box, change);
}
inline int IUnidispManageable_isBlockcopySupported(IUnidispManageable *record) {
  return record->isBlockcopySupported(record->object);
}
inline void IUnidispManageable_blockcopyArea(IUnidispManageable *record, const BoundingBox *box,
                                             DispKit_Brush *brush) {
  record->blockcopyArea(record->object, box, brush);
}

struct IUnidispCreateMan {
  void *object;
  int (*createManager)(void *object, Kelda_Context *engine, UnidispClient *parent,
                       IUnidispManageable *manageable, void *parentData, UnidispClient **manager);
};
inline int IUnidispCreateMan_createManager(IUnidispCreateMan *record, Kelda_Context *engine,
                                           UnidispClient *parent, IUnidispManageable *manageable,
                                           void *parentData, UnidispClient **manager) {
  return record->createManager(record->object, engine, parent, manageable, parentData, manager);
}

struct Wasp_Transform;
// The opaque cache of a default manager. setMode's hint, when not null, asks
// for the visible part to be drawn before the margins.
struct IUnidispManCache {
  void *object;
  int (*setSize)(void *object, int width, int height);
  int (*setMode)(void *object, int mode, void *hint);
  int (*getMode)(void *object);
  int (*panAll)(void *object, int dx, int dy);
  int (*setTransform)(void *object, const Wasp_Transform *transform, uint32_t background,
                      int gesture);
  int (*redraw)(void *object);
  int (*refresh)(void *object);
  // Scrolling one child's content where the child stays: between begin and
  // end the child's own updates are held back while what it shows moves;
  // end moves the pixels already drawn by (dx, dy) and draws only what the
  // scroll reveals. The child promises that all it draws moved by (dx, dy)
  // or looks the same anywhere (a plain fill); anything else held back, or
  // no cache to move, draws the child's visible area again instead.
  void (*beginScroll)(void *object, UnidispClient *client);
  void (*endScroll)(void *object, UnidispClient *client, int dx, int dy);
};
inline int IUnidispManCache_setSize(IUnidispManCache *record, int width, int height) {
  return record->setSize(record->object, width, height);
}
inline int IUnidispManCache_setMode(IUnidispManCache *record, int mode, void *hint) {
  return record->setMode(record->object, mode, hint);
}
inline int IUnidispManCache_getMode(IUnidispManCache *record) {
  return record->getMode(record->object);
}
inline int IUnidispManCache_panAll(IUnidispManCache *record, int dx, int dy) {
  return record->panAll(record->object, dx, dy);
}
inline int IUnidispManCache_setTransform(IUnidispManCache *record, const Wasp_Transform *transform,
                                         uint32_t background, int gesture) {
  return record->setTransform(record->object, transform, background, gesture);
}
inline int IUnidispManCache_redraw(IUnidispManCache *record) {
  return record->redraw(record->object);
}
inline int IUnidispManCache_refresh(IUnidispManCache *record) {
  return record->refresh(record->object);
}
inline void IUnidispManCache_beginScroll(IUnidispManCache *record, UnidispClient *client) {
  record->beginScroll(record->object, client);
}
inline void IUnidispManCache_endScroll(IUnidispManCache *record, UnidispClient *client, int dx,
                                       int dy) {
  record->endScroll(record->object, client, dx, dy);
}

struct IUnidispCreche {
  void *object;
  void (*setChildClipping)(void *object, const BoundingBox *box);
  void (*setPassThroughWindowExtent)(void *object, int flag);
  int (*findAt)(void *object, int x, int y, int flags, UnidispHitData **hits);
};
inline void IUnidispCreche_setChildClipping(IUnidispCreche *record, const BoundingBox *box) {
  record->setChildClipping(record->object, box);
}
inline void IUnidispCreche_setPassThroughWindowExtent(IUnidispCreche *record, int flag) {
  record->setPassThroughWindowExtent(record->object, flag);
}
inline int IUnidispCreche_findAt(IUnidispCreche *record, int x, int y, int flags,
                                 UnidispHitData **hits) {
  return record->findAt(record->object, x, y, flags, hits);
}

struct IUnidispDocument {
  void *object;
  int (*replaceEdr)(void *object, void *document);
  void *(*getDoc)(void *object);
  void (*changePage)(void *object, int section, int page, int flag);
  int (*getPageNumber)(void *object, int *section, int *page, int *pageNumber);
  void (*updateThumbnail)(void *object);
  void (*setReflowOn)(void *object, int flag);
  int (*getReflowOn)(void *object);
  void (*setCacheZooming)(void *object, int flag);
  void (*setOnDemandConfig)(void *object, void *config);
  void (*setSynchronous)(void *object, int flag);
  void (*setEventHandler)(void *object, void *callback, void *data);
};
inline int IUnidispDocument_replaceEdr(IUnidispDocument *record, void *document) {
  return record->replaceEdr(record->object, document);
}
inline void *IUnidispDocument_getDoc(IUnidispDocument *record) {
  return record->getDoc(record->object);
}
inline void IUnidispDocument_changePage(IUnidispDocument *record, int section, int page, int flag) {
  record->changePage(record->object, section, page, flag);
}
inline int IUnidispDocument_getPageNumber(IUnidispDocument *record, int *section, int *page,
                                          int *pageNumber) {
  return record->getPageNumber(record->object, section, page, pageNumber);
}
inline void IUnidispDocument_updateThumbnail(IUnidispDocument *record) {
  record->updateThumbnail(record->object);
}
inline void IUnidispDocument_setReflowOn(IUnidispDocument *record, int flag) {
  record->setReflowOn(record->object, flag);
}
inline int IUnidispDocument_getReflowOn(IUnidispDocument *record) {
  return record->getReflowOn(record->object);
}
inline void IUnidispDocument_setCacheZooming(IUnidispDocument *record, int flag) {
  record->setCacheZooming(record->object, flag);
}
inline void IUnidispDocument_setOnDemandConfig(IUnidispDocument *record, void *config) {
  record->setOnDemandConfig(record->object, config);
}
inline void IUnidispDocument_setSynchronous(IUnidispDocument *record, int flag) {
  record->setSynchronous(record->object, flag);
}
inline void IUnidispDocument_setEventHandler(IUnidispDocument *record, void *callback, void *data) {
  if (record->setEventHandler)
    record->setEventHandler(record->object, callback, data);
}

struct IUnidispPanzoom {
  void *object;
  void (*setPanLimits)(void *object, const void *limits);
  void (*setZoomOrig)(void *object, int x, int y);
  int (*setZoomScale)(void *object, int32_t sx, int32_t sy);
  int32_t (*getZoomScale)(void *object);
  int (*pan)(void *object, int dx, int dy);
  int (*zoom)(void *object, int32_t value);
  void (*setFitToMode)(void *object, int mode);
  void (*setSensibleZoomOrigin)(void *object);
  void (*centreOnBox)(void *object, const BoundingBox *box);
};
inline void IUnidispPanzoom_setPanLimits(IUnidispPanzoom *record, const void *limits) {
  record->setPanLimits(record->object, limits);
}
inline void IUnidispPanzoom_setZoomOrig(IUnidispPanzoom *record, int x, int y) {
  record->setZoomOrig(record->object, x, y);
}
inline int IUnidispPanzoom_setZoomScale(IUnidispPanzoom *record, int32_t sx, int32_t sy) {
  return record->setZoomScale(record->object, sx, sy);
}
inline int32_t IUnidispPanzoom_getZoomScale(IUnidispPanzoom *record) {
  return record->getZoomScale(record->object);
}
inline int IUnidispPanzoom_pan(IUnidispPanzoom *record, int dx, int dy) {
  return record->pan(record->object, dx, dy);
}
inline int IUnidispPanzoom_zoom(IUnidispPanzoom *record, int32_t value) {
  return record->zoom(record->object, value);
}
inline void IUnidispPanzoom_setFitToMode(IUnidispPanzoom *record, int mode) {
  record->setFitToMode(record->object, mode);
}
inline void IUnidispPanzoom_setSensibleZoomOrigin(IUnidispPanzoom *record) {
  record->setSensibleZoomOrigin(record->object);
}
inline void IUnidispPanzoom_centreOnBox(IUnidispPanzoom *record, const BoundingBox *box) {
  record->centreOnBox(record->object, box);
}

struct IUnidispAccurateExtent {
  void *object;
  void (*getAccExtent)(void *object, int64_t *extent);
};
inline void IUnidispAccurateExtent_getAccExtent(IUnidispAccurateExtent *record, int64_t *extent) {
  record->getAccExtent(record->object, extent);
}

struct IUnidispDeferredUpdate {
  void *object;
  void (*suspend)(void *object);
  void (*resume)(void *object);
};
inline void IUnidispDeferredUpdate_suspend(IUnidispDeferredUpdate *record) {
  record->suspend(record->object);
}
inline void IUnidispDeferredUpdate_resume(IUnidispDeferredUpdate *record) {
  record->resume(record->object);
}

struct IUnidispRuler {
  void *object;
  void (*setDocument)(void *object, void *document);
  void (*setPage)(void *object, int section, int page);
  void (*setDocOffset)(void *object, int32_t offset);
  // Takes up the page followed when it was not laid out yet as it was
  // chosen (its later layout otherwise reaches the ruler only through
  // the lock's queue); nothing once the ruler has seen it. Lock held.
  void (*catchUp)(void *object);
};
inline void IUnidispRuler_setDocument(IUnidispRuler *record, void *document) {
  record->setDocument(record->object, document);
}
inline void IUnidispRuler_setPage(IUnidispRuler *record, int section, int page) {
  record->setPage(record->object, section, page);
}
inline void IUnidispRuler_setDocOffset(IUnidispRuler *record, int32_t offset) {
  record->setDocOffset(record->object, offset);
}
inline void IUnidispRuler_catchUp(IUnidispRuler *record) {
  if (record->catchUp != nullptr) record->catchUp(record->object);
}

struct IUnidispEvent {
  void *object;
  int (*handleUIEvent)(void *object, void *event);
};
inline int IUnidispEvent_handleUIEvent(IUnidispEvent *record, void *event) {
  return record->handleUIEvent(record->object, event);
}

struct IUnidispDefaultConfig {
  void *object;
  void (*notifyNoScaleDimensionsUpdate)(void *object, int width, int height);
  int (*useFullExtentMode)(void *object);
};
inline void IUnidispDefaultConfig_notifyNoScaleDimensionsUpdate(IUnidispDefaultConfig *record,
                                                                int width, int height) {
  record->notifyNoScaleDimensionsUpdate(record->object, width, height);
}
inline int IUnidispDefaultConfig_useFullExtentMode(IUnidispDefaultConfig *record) {
  return record->useFullExtentMode(record->object);
}

struct IUnidispFitTo {
  void *object;
  void (*setConfigMode)(void *object, int mode);
};
inline void IUnidispFitTo_setConfigMode(IUnidispFitTo *record, int mode) {
  record->setConfigMode(record->object, mode);
}

struct IUnidispEffect {
  void *object;
  void (*enable)(void *object, intptr_t a, intptr_t b);
};
inline void IUnidispEffect_enable(IUnidispEffect *record, intptr_t a, intptr_t b) {
  record->enable(record->object, a, b);
}

struct IUnidispEffectPrep {
  void *object;
  int (*addEffectLayer)(void *object, intptr_t value);
};
inline int IUnidispEffectPrep_addEffectLayer(IUnidispEffectPrep *record, intptr_t value) {
  return record->addEffectLayer(record->object, value);
}

struct IUnidispBitmapEffect {
  void *object;
  int (*setShadow)(void *object, const void *params);
  int (*setReflection)(void *object, const void *params);
  int (*addFillEffect)(void *object, const void *params);
  int (*remove)(void *object);
};
inline int IUnidispBitmapEffect_setShadow(IUnidispBitmapEffect *record, const void *params) {
  return record->setShadow(record->object, params);
}
inline int IUnidispBitmapEffect_setReflection(IUnidispBitmapEffect *record, const void *params) {
  return record->setReflection(record->object, params);
}
inline int IUnidispBitmapEffect_addFillEffect(IUnidispBitmapEffect *record, const void *params) {
  return record->addFillEffect(record->object, params);
}
inline int IUnidispBitmapEffect_remove(IUnidispBitmapEffect *record) {
  return record->remove(record->object);
}

struct IUnidispOverlayOutline {
  void *object;
  void (*enable)(void *object, int flag);
  void (*setColour)(void *object, uint32_t colour);
};
inline void IUnidispOverlayOutline_enable(IUnidispOverlayOutline *record, int flag) {
  record->enable(record->object, flag);
}
inline void IUnidispOverlayOutline_setColour(IUnidispOverlayOutline *record, uint32_t colour) {
  record->setColour(record->object, colour);
}

struct IUnidispCamera3D {
  void *object;
  void *(*getCamera3D)(void *object);
};
inline void *IUnidispCamera3D_getCamera3D(IUnidispCamera3D *record) {
  return record->getCamera3D(record->object);
}

struct IUnidispControl {
  void *object;
  void *(*control)(void *object);
};
inline void *IUnidispControl_control(IUnidispControl *record) {
  return record->control(record->object);
}

/* ---- record fillers ---------------------------------------------------------------- */

void IUnidispDisplayable_defaultInit(IUnidispDisplayable *record, void *object,
                                     int (*render)(void *, Unidisp_WaspContext *, Wasp_Screen *,
                                                   const Point *, const BoundingBox *,
                                                   const BoundingBox *, const UnidispChange *, int),
                                     int transparent);
void IUnidispShowing_defaultInit(IUnidispShowing *record, UnidispClient *client);
void IUnidispShowing_defaultFullInit(IUnidispShowing *record, UnidispClient *client);
void IUnidispShowing_backgroundInit(IUnidispShowing *record, UnidispClient *client);
void IUnidispExtent_defaultInit(IUnidispExtent *record, UnidispClient *client);
void IUnidispExtent_defaultFullInit(IUnidispExtent *record, UnidispClient *client);
void IUnidispChangeable_defaultInit(IUnidispChangeable *record, UnidispClient *client);
void IUnidispChangeable_nullInit(IUnidispChangeable *record, UnidispClient *client);
void IUnidispChangeMan_defaultInit(IUnidispChangeMan *record, IUnidispRefMan *refMan);
void IUnidispGpu_defaultFullInit(IUnidispGpu *record, UnidispClient *client);
// The default capabilities: 0.
int UnidispClient_getDefaultCaps(void *object);

// Indirect records: every call looks the interface up on the target again.
void IUnidispExtent_indirectInit(IUnidispExtent *record, UnidispClient *target);
void IUnidispChangeable_indirectInit(IUnidispChangeable *record, UnidispClient *target);
void IUnidispScaling_indirectInit(IUnidispScaling *record, UnidispClient *target);
// Word 0 is the variable holding the target, read on every call.
void IUnidispManClient_indirectInit(IUnidispManClient *record, UnidispClient **target);
// Word 0 is the observer subject. The key is the subject's observer record
// (an Observe_Observer) and data the argument it is called with; removing
// detaches the most recent attachment of that observer.
typedef struct Observe_Node Observe_Node;
typedef Observe_Node *Observe_Subject;
void IUnidispObservable_indirectInit(IUnidispObservable *record, Observe_Subject *subject);

// Claiming records: each call claims the interface from the claimable,
// forwards, and releases exactly once whatever the result.
void IUnidispDisplayable_claimingIndirectInit(IUnidispDisplayable *record,
                                              IUnidispClaimable *claimable);
void IUnidispShowing_claimingIndirectInit(IUnidispShowing *record, IUnidispClaimable *claimable);
void IUnidispExtent_claimingIndirectInit(IUnidispExtent *record, IUnidispClaimable *claimable);
void IUnidispChangeable_claimingIndirectInit(IUnidispChangeable *record,
                                             IUnidispClaimable *claimable);
void IUnidispManClient_claimingIndirectInit(IUnidispManClient *record,
                                            IUnidispClaimable *claimable);
void IUnidispDocument_claimingIndirectInit(IUnidispDocument *record, IUnidispClaimable *claimable);
void IUnidispPanzoom_claimingIndirectInit(IUnidispPanzoom *record, IUnidispClaimable *claimable);
void IUnidispAccurateExtent_claimingIndirectInit(IUnidispAccurateExtent *record,
                                                 IUnidispClaimable *claimable);
// Skips the call (still releasing) when the claim yields no record.
void IUnidispEffect_claimingIndirectInit(IUnidispEffect *record, IUnidispClaimable *claimable);
// The animatee forwarder: IUnidispAnimatee_claimingIndirectInit in animatee.h.

/* ---- convenience calls ------------------------------------------------------------- */
// Unless noted, the client must offer the interface.

int UnidispClient_render(UnidispClient *client, Unidisp_WaspContext *dc, Wasp_Screen *screen,
                         const Point *origin, const BoundingBox *area, const BoundingBox *clip,
                         const UnidispChange *change, int opacity);
int UnidispClient_isTransparent(UnidispClient *client);
int UnidispClient_hitTest(UnidispClient *client, int x, int y, int flags, UnidispHitData *hits);

int UnidispClient_show(UnidispClient *client, int x, int y);
int UnidispClient_showAboveOrBelow(UnidispClient *client, int kind, UnidispClient *reference, int z,
                                   int x, int y);
int UnidispClient_showWithExtent(UnidispClient *client, int kind, UnidispClient *reference, int z,
                                 const Point *origin, const BoundingBox *area);
// Null client: 0.
int UnidispClient_hide(UnidispClient *client);
// Null client or null slot: nothing.
void UnidispClient_setZ(UnidispClient *client, int z);
int UnidispClient_setPosition(UnidispClient *client, int x, int y);
int UnidispClient_getExtent(UnidispClient *client, BoundingBox *area);
int UnidispClient_getFullExtent(UnidispClient *client, Point *origin, BoundingBox *area);

int UnidispClient_Extent_move(UnidispClient *client, const BoundingBox *area);
int UnidispClient_Extent_moveWithOrigin(UnidispClient *client, const Point *origin,
                                        const BoundingBox *area);
int UnidispClient_Extent_pan(UnidispClient *client, int dx, int dy);
int UnidispClient_Extent_setSize(UnidispClient *client, int width, int height);
int UnidispClient_start(UnidispClient *client);
int UnidispClient_resize(UnidispClient *client);
int UnidispClient_setRotation(UnidispClient *client, int rotation);
void UnidispClient_getRotation(UnidispClient *client, int *rotation);

UnidispClient *UnidispRefMan_getManager(UnidispClient *client);
void UnidispClient_contentChange(UnidispClient *client, const BoundingBox *box,
                                 const UnidispChange *change);
void UnidispChangeMan_setManager(UnidispClient *client, UnidispClient *manager);
UnidispClient *UnidispChangeMan_getManager(UnidispClient *client);
int UnidispObservable_addObserver(UnidispClient *client, void *key, void *data);
void UnidispObservable_removeObserver(UnidispClient *client, void *key);

int UnidispManager_addClient(UnidispClient *manager, UnidispClient *client, int kind,
                             UnidispClient *reference, int z, const Point *origin,
                             const BoundingBox *area);
void UnidispManager_replaceClient(UnidispClient *manager, UnidispClient *oldClient,
                                  UnidispClient *newClient);
void UnidispManager_removeClient(UnidispClient *manager, UnidispClient *client);
void UnidispManager_moveClient(UnidispClient *manager, UnidispClient *client, const Point *origin,
                               const BoundingBox *area);
void UnidispManager_panClient(UnidispClient *manager, UnidispClient *client, int dx, int dy);
int UnidispManager_setZ(UnidispClient *manager, UnidispClient *client, int z);
int UnidispManager_getZ(UnidispClient *manager, UnidispClient *client);
void UnidispManager_updateClientArea(UnidispClient *manager, UnidispClient *client,
                                     const BoundingBox *box, const UnidispChange *change);
void UnidispManager_updateClientTransparency(UnidispClient *manager, UnidispClient *client);
int UnidispManager_enumerateClientSubareas(UnidispClient *manager, UnidispClient *client,
                                           const BoundingBox *box, UnidispAreaCallback *callback,
                                           void *data);
int UnidispManager_getClientExtent(UnidispClient *manager, UnidispClient *client, Point *origin,
                                   BoundingBox *area);
// Null manager: null.
UnidispDisplay *UnidispManager_displayDetach(UnidispClient *manager);

// Document views and effects. The tolerant ones return 0 when the client
// does not offer the interface.
int UnidispClient_setPanLimits(UnidispClient *client, const void *limits);
void UnidispClient_setZoomOrig(UnidispClient *client, int x, int y);
int UnidispClient_setZoomScale(UnidispClient *client, int32_t sx, int32_t sy);
int32_t UnidispClient_getZoomScale(UnidispClient *client);
int UnidispClient_pan(UnidispClient *client, int dx, int dy);
int UnidispClient_zoom(UnidispClient *client, int32_t value);
void UnidispPanzoom_setFitToMode(UnidispClient *client, int mode);
void UnidispPanzoom_setSensibleZoomOrigin(UnidispClient *client);
void UnidispPanzoom_centreOnBox(UnidispClient *client, const BoundingBox *box);
int UnidispClient_panToPosition(UnidispClient *client, int x, int y);
int UnidispClient_handleUIEvent(UnidispClient *client, void *event);
int UnidispClient_effectEnable(void *unused, UnidispClient *client, intptr_t a, intptr_t b);
int UnidispEffectPrep_addEffectLayer(UnidispClient *client, intptr_t value);
int UnidispClient_setShadow(UnidispClient *client, const void *params);
int UnidispClient_setReflection(UnidispClient *client, const void *params);
int UnidispClient_addFillEffect(UnidispClient *client, const void *params);
int UnidispClient_removeBitmapEffects(UnidispClient *client);
void *UnidispClient_getCamera3D(UnidispClient *client);
// Four 64-bit 16.16 values; without the interface, the Showing extent scaled.
void UnidispAccurateExtent_getAccExtent(UnidispClient *client, int64_t extent[4]);
