// The hybrid compositing manager: the light compositor. It keeps children
// in a client table like the default manager but no region lists, cache or
// block copies: every change goes to the parent as one bounding box, and
// occlusion is resolved while rendering, by splitting the requested area
// around opaque children from the top down. All children but the base
// client can be clipped to a child-clipping box.
//
// The manager takes no locks: callers hold the display-manager lock.
#pragma once

#include "libraries/display/client.h"

struct UnidispClientDB;

struct UnidispManagerHybrid {
  UnidispClient base;
  IUnidispManClient manClient;
  IUnidispManager manager;
  IUnidispGpu gpu;
  Kelda_Context *engine;
  IUnidispManageable *parentManageable;
  UnidispClient *baseClient;
  UnidispClientDB *db;
  BoundingBox extent;
  BoundingBox windowExtent;
  BoundingBox childClip; // the max box: no clipping
};

// A constructor client answering only "unidisp.create-man". 0 or 1.
int UnidispManagerHybridConstructor_create(UnidispClient **constructor);
// base may be null. 0, 1 or the client table's error (*manager null).
int UnidispManagerHybrid_create(Kelda_Context *engine, IUnidispManageable *parentManageable,
                                UnidispClient *base, UnidispClient **manager);
