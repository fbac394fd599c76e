// The convenience calls: look an interface up on a client and call it.
#include "libraries/display/client.h"

// Asks the client for the interface that belongs to the id and casts the answer to the record
// type. The cast is unchecked, so R and the id must describe the same interface. Whatever the
// query returns is passed on as it is, which is why the callers that treat an interface as
// optional test the result themselves.
template <typename R> static R *find(UnidispClient *client, UnidispIid iid) {
  return (R *)IUnidispClient_queryInterface(client, iid);
}

// Builds the record type and the id from one token, so the two cannot drift apart: REC(Extent,
// client) becomes find<IUnidispExtent>(client, iidUnidispExtent). A new interface needs both names
// to follow this pattern.
#define REC(X, client) find<IUnidisp##X>(client, iidUnidisp##X)

// The record is looked up afresh on each call and nothing is cached here, so the result always
// reflects what the client answers at that moment.
int UnidispClient_render(UnidispClient *client, Unidisp_WaspContext *dc, Wasp_Screen *screen,
                         const Point *origin, const BoundingBox *area, const BoundingBox *clip,
                         const UnidispChange *change, int opacity) {
  return IUnidispDisplayable_render(REC(Displayable, client), dc, screen, origin, area, clip,
                                    change, opacity);
}
int UnidispClient_isTransparent(UnidispClient *client) {
  return IUnidispDisplayable_isTransparent(REC(Displayable, client));
}
int UnidispClient_hitTest(UnidispClient *client, int x, int y, int flags, UnidispHitData *hits) {
  return IUnidispDisplayable_hitTest(REC(Displayable, client), x, y, flags, hits);
}

// Shows the client with kind 1, no reference client and z 0. The area has both corners on the
// given point, so it carries a position but no size: x 10, y 20 gives {10, 20, 10, 20}. Use
// UnidispClient_showWithExtent to supply a real size.
int UnidispClient_show(UnidispClient *client, int x, int y) {
  Point origin = {x, y};
  BoundingBox area = {x, y, x, y};
  return IUnidispShowing_show(REC(Showing, client), 1, nullptr, 0, &origin, &area);
}
int UnidispClient_showAboveOrBelow(UnidispClient *client, int kind, UnidispClient *reference,
                                   int z, int x, int y) {
  // Both structures live on this stack frame, so the pointers handed to the show call are good
  // only until it returns.
  Point origin = {x, y};
  BoundingBox area = {x, y, x, y};
  return IUnidispShowing_show(REC(Showing, client), kind, reference, z, &origin, &area);
}
int UnidispClient_showWithExtent(UnidispClient *client, int kind, UnidispClient *reference, int z,
                                 const Point *origin, const BoundingBox *area) {
  return IUnidispShowing_show(REC(Showing, client), kind, reference, z, origin, area);
}
// A null client is accepted and gives 0 without any lookup, so callers may hide a client that was
// never created.
int UnidispClient_hide(UnidispClient *client) {
  return client ? IUnidispShowing_hide(REC(Showing, client)) : 0;
}
void UnidispClient_setZ(UnidispClient *client, int z) {
  if (client)
    IUnidispShowing_setZ(REC(Showing, client), z);
}
int UnidispClient_setPosition(UnidispClient *client, int x, int y) {
  return IUnidispShowing_setPosition(REC(Showing, client), x, y);
}
// The extent comes back through the caller's box. UnidispClient_Extent_setSize,
// UnidispClient_panToPosition and the fallback in UnidispAccurateExtent_getAccExtent all do their
// arithmetic on this result.
int UnidispClient_getExtent(UnidispClient *client, BoundingBox *area) {
  return IUnidispShowing_getExtent(REC(Showing, client), area);
}
int UnidispClient_getFullExtent(UnidispClient *client, Point *origin, BoundingBox *area) {
  return IUnidispShowing_getFullExtent(REC(Showing, client), origin, area);
}

// Passes a null origin along with the new area; UnidispClient_Extent_moveWithOrigin is the variant
// for callers that have an origin to give.
int UnidispClient_Extent_move(UnidispClient *client, const BoundingBox *area) {
  return IUnidispExtent_move(REC(Extent, client), nullptr, area);
}
int UnidispClient_Extent_moveWithOrigin(UnidispClient *client, const Point *origin,
                                        const BoundingBox *area) {
  return IUnidispExtent_move(REC(Extent, client), origin, area);
}
int UnidispClient_Extent_pan(UnidispClient *client, int dx, int dy) {
  return IUnidispExtent_pan(REC(Extent, client), dx, dy);
}
// Resizing is done as a move that keeps the top left corner and recomputes the opposite one. With
// a current extent of {10, 20, 110, 70}, a width of 200 and a height of 80 give {10, 20, 210,
// 100}.
int UnidispClient_Extent_setSize(UnidispClient *client, int width, int height) {
  BoundingBox area;
  UnidispClient_getExtent(client, &area);
  // The origin sent is the top left corner of the current extent, not the origin that
  // UnidispClient_getFullExtent would report.
  Point origin = {area.x0, area.y0};
  BoundingBox sized = {area.x0, area.y0, area.x0 + width, area.y0 + height};
  return IUnidispExtent_move(REC(Extent, client), &origin, &sized);
}
int UnidispClient_start(UnidispClient *client) {
  return IUnidispChangeable_start(REC(Changeable, client));
}
int UnidispClient_resize(UnidispClient *client) {
  return IUnidispChangeable_resize(REC(Changeable, client));
}
int UnidispClient_setRotation(UnidispClient *client, int rotation) {
  return IUnidispRotation_setRotation(REC(Rotation, client), rotation);
}
void UnidispClient_getRotation(UnidispClient *client, int *rotation) {
  IUnidispRotation_getRotation(REC(Rotation, client), rotation);
}

// Redrawing goes through the manager that holds the client: the client is passed on as an
// argument, and the interface is looked up on the manager.
void UnidispClient_contentChange(UnidispClient *client, const BoundingBox *box,
                                 const UnidispChange *change) {
  UnidispClient *manager = UnidispRefMan_getManager(client);
  if (manager) // a client in no manager has nothing on screen to redraw
    UnidispManager_updateClientArea(manager, client, box, change);
}
// Takes a client rather than an interface record, despite the prefix, and does the lookup itself.
// The key given here is also what UnidispObservable_removeObserver takes, so the caller has to
// keep it.
int UnidispObservable_addObserver(UnidispClient *client, void *key, void *data) {
  return IUnidispObservable_addObserver(REC(Observable, client), key, data);
}
void UnidispObservable_removeObserver(UnidispClient *client, void *key) {
  IUnidispObservable_removeObserver(REC(Observable, client), key);
}

/* ---- manager side ------------------------------------------------------------------ */

int UnidispManager_addClient(UnidispClient *manager, UnidispClient *client, int kind,
                             UnidispClient *reference, int z, const Point *origin,
                             const BoundingBox *area) {
  // Managers are clients too, so the same lookup works on them. The interface comes from the
  // manager, and the client acted on is an ordinary argument; swapping the two would still
  // compile.
  return IUnidispManClient_addClient(REC(ManClient, manager), client, kind, reference, z, origin,
                                     area);
}
void UnidispManager_replaceClient(UnidispClient *manager, UnidispClient *oldClient,
                                  UnidispClient *newClient) {
  IUnidispManClient_replaceClient(REC(ManClient, manager), oldClient, newClient);
}
void UnidispManager_removeClient(UnidispClient *manager, UnidispClient *client) {
  IUnidispManClient_removeClient(REC(ManClient, manager), client);
}
void UnidispManager_moveClient(UnidispClient *manager, UnidispClient *client, const Point *origin,
                               const BoundingBox *area) {
  IUnidispManClient_moveClient(REC(ManClient, manager), client, origin, area);
}
void UnidispManager_panClient(UnidispClient *manager, UnidispClient *client, int dx, int dy) {
  IUnidispManClient_panClient(REC(ManClient, manager), client, dx, dy);
}
// Unlike UnidispClient_setZ, this one goes through the manager, makes no null test and returns the
// call's result.
int UnidispManager_setZ(UnidispClient *manager, UnidispClient *client, int z) {
  return IUnidispManClient_setZ(REC(ManClient, manager), client, z);
}
int UnidispManager_getZ(UnidispClient *manager, UnidispClient *client) {
  return IUnidispManClient_getZ(REC(ManClient, manager), client);
}
void UnidispManager_updateClientArea(UnidispClient *manager, UnidispClient *client,
                                     const BoundingBox *box, const UnidispChange *change) {
  IUnidispManClient_updateClientArea(REC(ManClient, manager), client, box, change);
}
void UnidispManager_updateClientTransparency(UnidispClient *manager, UnidispClient *client) {
  IUnidispManClient_updateClientTransparency(REC(ManClient, manager), client);
}
int UnidispManager_enumerateClientSubareas(UnidispClient *manager, UnidispClient *client,
                                           const BoundingBox *box, UnidispAreaCallback *callback,
                                           void *data) {
  return IUnidispManClient_enumerateClientSubareas(REC(ManClient, manager), client, box, callback,
                                                   data);
}
int UnidispManager_getClientExtent(UnidispClient *manager, UnidispClient *client, Point *origin,
                                   BoundingBox *area) {
  return IUnidispManClient_getClientExtent(REC(ManClient, manager), client, origin, area);
}
// A null manager yields a null display, so teardown code can call this without testing first.
UnidispDisplay *UnidispManager_displayDetach(UnidispClient *manager) {
  return manager ? IUnidispManDisplay_displayDetach(REC(ManDisplay, manager)) : nullptr;
}

/* ---- document views and effects ---------------------------------------------------- */

int UnidispClient_setPanLimits(UnidispClient *client, const void *limits) {
  // Pan limits are optional: a client without this interface is left alone. The result is 0 either
  // way, so a caller cannot tell from it whether the limits were applied.
  IUnidispPanzoom *r = REC(Panzoom, client);
  if (r)
    IUnidispPanzoom_setPanLimits(r, limits);
  return 0;
}
void UnidispClient_setZoomOrig(UnidispClient *client, int x, int y) {
  IUnidispPanzoom_setZoomOrig(REC(Panzoom, client), x, y);
}
// The two axes are set separately, while UnidispClient_getZoomScale returns a single value.
int UnidispClient_setZoomScale(UnidispClient *client, int32_t sx, int32_t sy) {
  return IUnidispPanzoom_setZoomScale(REC(Panzoom, client), sx, sy);
}
int32_t UnidispClient_getZoomScale(UnidispClient *client) {
  return IUnidispPanzoom_getZoomScale(REC(Panzoom, client));
}
int UnidispClient_pan(UnidispClient *client, int dx, int dy) {
  return IUnidispPanzoom_pan(REC(Panzoom, client), dx, dy);
}
int UnidispClient_zoom(UnidispClient *client, int32_t value) {
  return IUnidispPanzoom_zoom(REC(Panzoom, client), value);
}
void UnidispPanzoom_setFitToMode(UnidispClient *client, int mode) {
  IUnidispPanzoom_setFitToMode(REC(Panzoom, client), mode);
}
void UnidispPanzoom_setSensibleZoomOrigin(UnidispClient *client) {
  IUnidispPanzoom_setSensibleZoomOrigin(REC(Panzoom, client));
}
void UnidispPanzoom_centreOnBox(UnidispClient *client, const BoundingBox *box) {
  IUnidispPanzoom_centreOnBox(REC(Panzoom, client), box);
}
// Turns an absolute target into the relative distance that UnidispClient_pan expects. With the
// extent's corner at (10, 20), a target of (0, 0) becomes a pan by (-10, -20).
int UnidispClient_panToPosition(UnidispClient *client, int x, int y) {
  BoundingBox area;
  UnidispClient_getExtent(client, &area);
  return UnidispClient_pan(client, x - area.x0, y - area.y0);
}
int UnidispClient_handleUIEvent(UnidispClient *client, void *event) {
  IUnidispEvent *r = REC(Event, client);
  // A client that does not offer the event interface gives 0 instead of an error.
  return r ? IUnidispEvent_handleUIEvent(r, event) : 0;
}
// The first parameter is unnamed and ignored. The result is 0 whether or not the client has the
// effect interface.
int UnidispClient_effectEnable(void *, UnidispClient *client, intptr_t a, intptr_t b) {
  IUnidispEffect *r = REC(Effect, client);
  if (r)
    IUnidispEffect_enable(r, a, b);
  return 0;
}
int UnidispEffectPrep_addEffectLayer(UnidispClient *client, intptr_t value) {
  IUnidispEffectPrep *r = REC(EffectPrep, client);
  return r ? IUnidispEffectPrep_addEffectLayer(r, value) : 0;
}
// This and the other bitmap effect calls below treat the interface as optional and return 0 when
// the client lacks it, so they can be tried on any valid client.
int UnidispClient_setShadow(UnidispClient *client, const void *params) {
  IUnidispBitmapEffect *r = REC(BitmapEffect, client);
  return r ? IUnidispBitmapEffect_setShadow(r, params) : 0;
}
int UnidispClient_setReflection(UnidispClient *client, const void *params) {
  IUnidispBitmapEffect *r = REC(BitmapEffect, client);
  return r ? IUnidispBitmapEffect_setReflection(r, params) : 0;
}
int UnidispClient_addFillEffect(UnidispClient *client, const void *params) {
  IUnidispBitmapEffect *r = REC(BitmapEffect, client);
  return r ? IUnidispBitmapEffect_addFillEffect(r, params) : 0;
}
int UnidispClient_removeBitmapEffects(UnidispClient *client) {
  IUnidispBitmapEffect *r = REC(BitmapEffect, client);
  return r ? IUnidispBitmapEffect_remove(r) : 0;
}
void *UnidispClient_getCamera3D(UnidispClient *client) {
  return IUnidispCamera3D_getCamera3D(REC(Camera3D, client));
}
// Fills four values in the order x0, y0, x1, y1. The array parameter is really a pointer, so the
// caller must provide room for all four. When the client has no accurate interface, the
// whole-number extent is scaled by 65536 instead: {10, 20, 110, 70} becomes 655360, 1310720,
// 7208960 and 4587520.
void UnidispAccurateExtent_getAccExtent(UnidispClient *client, int64_t extent[4]) {
  IUnidispAccurateExtent *r = REC(AccurateExtent, client);
  if (r) {
    IUnidispAccurateExtent_getAccExtent(r, extent);
    // Leaving here keeps the fallback from overwriting the accurate values with rounded ones.
    return;
  }
  BoundingBox area;
  UnidispClient_getExtent(client, &area);
  // The cast must come before the multiplication. In 32 bits a coordinate of 32768 or more would
  // overflow, for example 40000 * 65536 = 2621440000.
  extent[0] = (int64_t)area.x0 * 65536;
  extent[1] = (int64_t)area.y0 * 65536;
  extent[2] = (int64_t)area.x1 * 65536;
  extent[3] = (int64_t)area.y1 * 65536;
}
