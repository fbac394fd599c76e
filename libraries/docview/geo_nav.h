// Moving the focus with direction keys, in one of two ways chosen by bit 0
// of the engine's navigation setting: link order (the document's links in
// focus order) or geometric navigation (the nearest focusable area on the
// screen in the pressed direction, passing over candidates that something
// obstructs, preferring straight moves inside table-like layouts, asking
// the caller whether a candidate is acceptable).
//
// Directions are flag words: 0x400 up (towards larger y), 0x100 down, 0x800
// left, 0x200 right; the low byte carries a step count, 0x1000 forbids
// wrapping in link order. Geometric boxes are turned into a forward frame
// in which every move goes towards larger x.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/rasteriser/box.h"

struct Edr;
struct Edr_Object;
typedef struct Edr_Layout_StaticObject Edr_Layout_StaticObject;

enum { GeoNav_Up = 0x400, GeoNav_Down = 0x100, GeoNav_Left = 0x800, GeoNav_Right = 0x200,
       GeoNav_NoWrap = 0x1000 };

// Asked for each destination: the starting document, the candidate's
// document, its focusable group (or the object), its box in the starting
// document's coordinates, the direction and the caller's data. 0 accept, 1
// skip and go on from it, anything else stop.
typedef int (*GeoNav_AcceptFn)(struct Edr *start, struct Edr *candidateDoc,
                               struct Edr_Object *obj, const BoundingBox *box, int direction,
                               void *data);

// One focusable area as the geometric search sees it.
typedef struct GeoNav_Record {
  struct Edr *doc;         // a reference when held by a search
  struct Edr_Object *obj;  // claimed when held by a search
  Edr_Layout_StaticObject *area;
  BoundingBox box;         // in the forward frame
  int32_t position;        // 5 the focused object's, 4 after it, 0 before
  BoundingBox raw;         // the same box in the starting document's frame
} GeoNav_Record;

uint32_t GeoNav_getNavigationSetting(Kelda_Context *ctx);
void GeoNav_transformCoords(BoundingBox *out, const BoundingBox *box, int direction);
// 1 when candidate lies enough inside ref on both axes.
int GeoNav_isSufficientlyInside(const BoundingBox *ref, const BoundingBox *candidate);

typedef int (*GeoNav_CandidateFn)(const GeoNav_Record *candidate, void *data, int *stop);
// Every focusable area of doc's family (page pageIndex of doc, every page of
// framed documents) not part of the focused object, inside the visible box
// when one is given, transformed for direction.
int GeoNav_traverseNotFocusedObjects(struct Edr *doc, struct Edr_Object *focused,
                                     GeoNav_CandidateFn fn, void *data, int direction,
                                     int32_t pageIndex, const BoundingBox *visible);
// 0 clear, 1 partly and 2 fully obstructed path from current to best.
int GeoNav_isObstructed(struct Edr *doc, const GeoNav_Record *current, const GeoNav_Record *best,
                        int32_t pageIndex, int direction, const BoundingBox *visible);
// Replaces *current (box in the forward frame) by the best destination, or
// zeros. The record's doc and obj are then held (released by the caller
// with GeoNav_Record_release).
int GeoNav_calculateNextDest(struct Edr *doc, GeoNav_Record *current, int direction,
                             int32_t pageIndex, const BoundingBox *visible);
void GeoNav_Record_release(GeoNav_Record *record);
// One step from the destination (document, object, area) whose box in the
// starting document's frame is current: the next destination in direction
// replaces the three (then a document reference and a claimed object the
// caller gives back), or they are cleared when there is none. 0 or an error.
int GeoNav_Destinations_nextDest(struct Edr *doc, int direction, struct Edr **destDoc,
                                 struct Edr_Object **destObj, Edr_Layout_StaticObject **area,
                                 const BoundingBox *current, int32_t pageIndex,
                                 const BoundingBox *visible);

int Edr_Focus_step(struct Edr *doc, int direction, const BoundingBox *visible);
int Edr_Focus_stepWithCheck(struct Edr *doc, int direction, const BoundingBox *visible,
                            GeoNav_AcceptFn accept, void *data, int *status);
int stepFocus_GeoNav(struct Edr *doc, int direction, const BoundingBox *visible,
                     GeoNav_AcceptFn accept, void *data, int *status, int commit);
int stepFocus(struct Edr *doc, int direction, const BoundingBox *visible, GeoNav_AcceptFn accept,
              void *data, int *status);
// Bits 1, 2, 4, 8 of mask (up, down, left, right) that have an acceptable
// destination go to *outMask; 1 when something is focused.
int Edr_FocusItemsNearby(struct Edr *doc, int mask, const BoundingBox *visible,
                         GeoNav_AcceptFn accept, void *data, int *outMask);
