// Region lists: fixed-capacity lists of dirty rectangles. Adding merges
// with what is there, excising cuts a box out, intersecting clips, and
// sorting orders the regions so that a block copy over them never reads a
// pixel it has already overwritten. No operation allocates after creation
// except sort's work arrays (and sort still works without them).
//
// In combine mode adding never fails: a full list degrades into fewer,
// larger regions, and two touching regions are joined when their union wastes
// no more than the combine limit of area.
#pragma once

#include <stdint.h>

#include "libraries/rasteriser/box.h"

enum { DispKit_RegionList_Combine = 1 };
enum { DispKit_Err_RegionListFull = 0x5900 };

struct DispKit_RegionNode {
  BoundingBox box;
  DispKit_RegionNode *next;
  DispKit_RegionNode *prev;
};

struct DispKit_RegionList {
  DispKit_RegionNode *first;
  DispKit_RegionNode *last;
  DispKit_RegionNode *free;
  DispKit_RegionNode *nodes;
  int32_t capacity;
  int32_t flags;
  int64_t combineLimit;
};

typedef int DispKit_RegionCallback(void *data, BoundingBox *box);

// Null when memory runs out.
DispKit_RegionList *DispKit_RegionList_create(int capacity, int flags);
void DispKit_RegionList_destroy(DispKit_RegionList *list);
void DispKit_RegionList_setCombineLimit(DispKit_RegionList *list, int64_t area);
int DispKit_RegionList_size(const DispKit_RegionList *list);
int DispKit_RegionList_isEmpty(const DispKit_RegionList *list);
void DispKit_RegionList_empty(DispKit_RegionList *list);
// 0, or 0x5900 when the list is full outside combine mode (box not stored).
int DispKit_RegionList_add(DispKit_RegionList *list, const BoundingBox *box);
int DispKit_RegionList_append(DispKit_RegionList *list, DispKit_RegionList *other);
int DispKit_RegionList_excise(DispKit_RegionList *list, const BoundingBox *box);
int DispKit_RegionList_exciseList(DispKit_RegionList *list, DispKit_RegionList *other);
void DispKit_RegionList_intersect(DispKit_RegionList *list, const BoundingBox *box);
// Orders the regions for a block copy moving pixels by (-dx, -dy).
void DispKit_RegionList_sort(DispKit_RegionList *list, int dx, int dy);
// 1 with the first region removed into box, 0 when empty.
int DispKit_RegionList_pop(DispKit_RegionList *list, BoundingBox *box);
// First nonzero callback result, else 0.
int DispKit_RegionList_iterate(DispKit_RegionList *list, DispKit_RegionCallback *callback,
                               void *data);
