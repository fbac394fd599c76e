// The default compositing manager: a client that keeps child clients in a
// client table, turns every change of a child into the exact regions of
// the screen that changed, renders any area by drawing only the visible
// parts of each child, and scrolls opaque children by block copy.
//
// Coordinates are the manager's own, y down; each child has an origin and
// an area in them. Index 0 of the table is the bottom (the base client, when
// one is given). Updates go to the parent through its manageable record:
// without a change record they only mark an area, with one they ask for an
// immediate repaint, and the record comes back to render.
//
// With the cache enabled the manager can keep an opaque cache: an off-screen
// b5g6r5 image of its opaque children, larger than the extent, centred on it
// (mode 1), following pans until the extent leaves it (mode 2), frozen during
// zoom gestures and drawn through a scale (mode 3), or the size of the extent
// (mode 4). Transparent children are drawn over it on every render.
//
// The manager takes no locks: callers hold the display-manager lock.
#pragma once

#include <stdint.h>

#include "libraries/display/client.h"
#include "libraries/rasteriser/transform.h"

struct DispKit_Brush;
struct DispKit_RegionList;
struct UnidispClientDB;
struct Wasp_Bitmap;

enum { UnidispManagerDefault_PoolSize = 3 };

struct UnidispManagerDefault {
  UnidispClient base;
  IUnidispManClient manClient;
  IUnidispManager manager;
  IUnidispManCache cache; // object null when the cache is not enabled
  IUnidispGpu gpu;
  Kelda_Context *engine;
  UnidispClient *parent;
  IUnidispManageable *parentManageable;
  UnidispClient *baseClient;
  int cacheEnabled;
  int plainUpdates;
  UnidispClientDB *db;
  BoundingBox extent;
  BoundingBox windowExtent;
  int requestedWidth, requestedHeight;
  int mode;
  Wasp_Bitmap *cacheBitmap;
  Wasp_Screen *cacheScreen;
  Unidisp_WaspContext *cacheDc;
  BoundingBox cacheBox;
  Point cacheOrigin; // cache coordinates = manager coordinates + origin
  Wasp_Transform transform;
  uint32_t background; // r8g8b8x8, red in the low byte
  int cacheStale;      // a full render was due but the extent was empty
  DispKit_Brush *brush;
  int poolCount;
  DispKit_RegionList *pool[UnidispManagerDefault_PoolSize];
  // Room added to every working list beyond 6 per client (tests set 0 to
  // make lists fill up).
  int listSlack;
  // The child whose content is scrolling (see beginScroll): its updates are
  // held back; held is set when one came, heldChange when one carried a
  // change record or a transparency change; scrollOrigin and scrollArea
  // are where the child was when the scroll began.
  UnidispClient *scrollClient;
  int scrollHeld, scrollHeldChange;
  Point scrollOrigin;
  BoundingBox scrollArea;
  // Counts renders of children into the screen and into the cache (for
  // tests and measurements; never read by the manager).
  int64_t childRenders;
};

// A constructor client answering only "unidisp.create-man"; its managers
// get the two flags. Freed with UnidispClient_destroy. 0 or 1 (*out null).
int UnidispManagerDefaultConstructor_create(int cacheEnabled, int plainUpdates,
                                            UnidispClient **constructor);
// parentManageable is where updates go; parent answers "unidisp.man-main"
// (rotation and resolution for the cache). base may be null. 0 or 1.
int UnidispManagerDefault_create(Kelda_Context *engine, UnidispClient *parent,
                                 IUnidispManageable *parentManageable, UnidispClient *base,
                                 int cacheEnabled, int plainUpdates, UnidispClient **manager);
