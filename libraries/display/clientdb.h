// The client table of a compositing manager: one placement record per shown
// client, ordered bottom to top, each with its origin, area, z, parent record
// and the GPU model the manager draws it with.
//
// Placement kinds: 0 above the reference, 1 below it, 2 its top child,
// 3 its bottom child, 4 by z among its children (or the top level), 5 pinned
// on top. A record and its descendants always form one contiguous block
// directly above it. A placed client's placement link points at its record,
// so finding a client's record costs one read.
#pragma once

#include <stdint.h>

#include "libraries/display/client.h"
#include "libraries/gpu/gpu.h"

struct UnidispClientDB;

struct UnidispClientRec {
  UnidispClient *client;
  Point origin;
  BoundingBox area; // in the manager's space
  UnidispClientDB *db;
  UnidispClientRec *parent; // null at the top level
  int32_t z;
  Gpu_Model model;
  int modelValid;
};

struct UnidispClientDB {
  Kelda_Context *engine;
  int count;
  int capacity;
  UnidispClientRec **records; // index 0 at the bottom
  UnidispClient *base;        // when set, index 0 is its record
  UnidispClientRec *pinnedTop;
};

enum {
  UnidispPlace_Above = 0,
  UnidispPlace_Below = 1,
  UnidispPlace_TopChild = 2,
  UnidispPlace_BottomChild = 3,
  UnidispPlace_ByZ = 4,
  UnidispPlace_PinnedTop = 5
};

// Errors: 8 a reference that is not placed, a second pinned-top record or an
// unknown kind; 1 out of memory (the table unchanged).
int UnidispClientDB_create(Kelda_Context *engine, UnidispClient *base, UnidispClientDB **table);
void UnidispClientDB_destroy(UnidispClientDB *table);
int UnidispClientDB_add(UnidispClientDB *table, UnidispClient *client, int kind,
                        UnidispClient *reference, int32_t z, const Point *origin,
                        const BoundingBox *area, UnidispClientRec **record);
void UnidispClientDB_remove(UnidispClientRec *record);
// Not for a table with a base client.
void UnidispClientDB_removeAll(UnidispClientDB *table);
void UnidispClientDB_replace(UnidispClientDB *table, UnidispClient *oldClient,
                             UnidispClient *newClient);
// Moves the client's block to its new place by z; an unplaced client is left alone.
void UnidispClientDB_setZ(UnidispClientDB *table, UnidispClient *client, int32_t z);
int32_t UnidispClientDB_getZ(UnidispClientDB *table, UnidispClient *client);
UnidispClientRec *UnidispClientDB_find(UnidispClientDB *table, UnidispClient *client);
// The placed client's origin and area (either may be null): 1, or 0 when the
// client is not placed (nothing written).
int UnidispClientDB_getExtent(UnidispClientDB *table, UnidispClient *client, Point *origin, BoundingBox *area);
int UnidispClientDB_findIndex(UnidispClientDB *table, const UnidispClientRec *record);
int UnidispClientDB_findIndexFromClient(UnidispClientDB *table, const UnidispClient *client);
int UnidispClientDB_count(const UnidispClientDB *table);
// Hit-tests the table's clients from the top down at (x, y): the first
// client whose area holds the point and that adds hits ends the search, and
// its ancestors are added after them. 0 or the first error.
int UnidispClientDB_hitTest(UnidispClientDB *table, int x, int y, int flags,
                            UnidispHitData *hits);
UnidispClientRec *UnidispClientDB_item(const UnidispClientDB *table, int index);

UnidispClient *UnidispClientRec_getClient(const UnidispClientRec *record);
UnidispClient *UnidispClientDB_getClient(const UnidispClientRec *record);
Point *UnidispClientRec_getOrigin(UnidispClientRec *record);
BoundingBox *UnidispClientRec_getArea(UnidispClientRec *record);
void UnidispClientRec_setOriginAndArea(UnidispClientRec *record, const Point *origin,
                                       const BoundingBox *area);
// A record whose area is the maximal box does not move.
void UnidispClientRec_pan(UnidispClientRec *record, int dx, int dy);
UnidispClientRec *UnidispClientRec_getParentRec(const UnidispClientRec *record);
int UnidispClientRec_isDescendentOf(const UnidispClientRec *record,
                                    const UnidispClientRec *ancestor);

Gpu_Model *UnidispClientDB_getModel(UnidispClientRec *record);
void UnidispClientDB_invalidateModel(UnidispClientRec *record);
void UnidispClientDB_setModelValid(UnidispClientRec *record);
int UnidispClientDB_isModelValid(const UnidispClientRec *record);
