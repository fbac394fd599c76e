// Box lists: rectangles in document coordinates, each tagged with an owner
// (the pieces of a text selection, a focused link, a marquee), and the
// perimeter of their union as one path, drawn as the highlight.
//
// A list is a pointer to its first node. An empty list is one node whose
// used flag is 0; the first BoxList_addBox fills it.
#pragma once

#include <stdint.h>

#include "libraries/rasteriser/box.h"

struct Wasp_Path;

typedef struct BoxList {
  int32_t x0, y0, x1, y1;
  struct BoxList *next;
  struct BoxList *prev;
  int32_t mark; // connected, or visited while tracing
  int32_t used; // holds a box; active while tracing
  void *owner;  // not owned
} BoxList;

int BoxList_createList(BoxList **list);
int BoxList_addBox(BoxList *list, void *owner, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void BoxList_emptyList(BoxList **list);
void BoxList_destroyList(BoxList **list);
void BoxList_concatenate(BoxList **list, BoxList **other);
typedef int (*BoxList_Fn)(const BoundingBox *box, void *owner, void *data);
int BoxList_iterate(BoxList *list, BoxList_Fn fn, void *data);
void BoxList_getBounds(const BoxList *list, BoundingBox *box);
void BoxList_getFirstBox(const BoxList *list, BoundingBox *box);
void BoxList_getLastBox(const BoxList *list, BoundingBox *box);
// Keeps only the boxes connected (touching counts) to owner's boxes.
void BoxList_ensureConnected(BoxList **list, void *owner);
// *path = the outline of the union (counter-clockwise, y up), or null for an
// empty list. 0 or the path layer's error (*path then null).
int BoxList_findPerimeter(BoxList *list, struct Wasp_Path **path);
