// The packer: the free space of a layout area (a page, a cell, a column
// block, a positioned block) while content is placed in it. Free space is a
// set of possibly overlapping rectangles; placing a box cuts it out of every
// free area it overlaps and adds the pieces around it. Free areas are handed
// out from the top down, in the direction of writing, clipped to the margin
// box. An area can be split into several layout areas (columns); the
// iteration moves on from one to the next.
//
// Coordinates are 16.16 inches, y upwards; a box is empty when x0 >= x1 or
// y0 >= y1.
#pragma once

#include <stdint.h>

#include "libraries/rasteriser/box.h"

typedef struct Packer_LayoutArea {
  BoundingBox box;
  struct Packer_LayoutArea *next;
} Packer_LayoutArea;

typedef struct Packer {
  BoundingBox area;   // the current layout area
  BoundingBox margin; // the area less the margins
  BoundingBox used;   // join of everything placed, clipped to the area
  BoundingBox *free;
  int32_t capacity;
  int32_t count;
  int32_t sorted;
  int32_t direction; // 1 left to right, 2 right to left
  int32_t cursor;
  int32_t firstCandidates; // -1 not computed
  int32_t lastIndex;       // -1 none
  int32_t clearance;
  int32_t topMargin;
  BoundingBox handed; // the free area handed out last, clipped
  int32_t overrun;
  int32_t startedNew;
  Packer_LayoutArea *firstArea;
  Packer_LayoutArea *currentArea;
} Packer;

enum { Packer_LeftToRight = 1, Packer_RightToLeft = 2 };

int Packer_create(const BoundingBox *area, Packer **packer);
void Packer_destroy(Packer *packer);
const BoundingBox *Packer_getLayoutArea(const Packer *packer);
int32_t Packer_maxWidth(const Packer *packer);
int Packer_usedArea(Packer *packer, BoundingBox **box);
void Packer_setMargins(Packer *packer, int32_t left, int32_t right, int32_t top, int32_t bottom);
void Packer_getMargins(const Packer *packer, int32_t *left, int32_t *right, int32_t *top,
                       int32_t *bottom);
int32_t Packer_getClearance(const Packer *packer);
void Packer_setClearance(Packer *packer, int32_t clearance);
void Packer_setOverrun(Packer *packer, int flag);
int Packer_canOverrun(const Packer *packer);
// Returns the flag and clears it.
int Packer_hasStartedNewLayoutArea(Packer *packer);
int Packer_wasLayoutAreaChanged(const Packer *packer);
// *area = the first / next free area (a pointer into the packer), or null.
void Packer_firstFreeArea(Packer *packer, BoundingBox **area, int direction);
void Packer_nextFreeArea(Packer *packer, BoundingBox **area);
int Packer_moreSpaceOnLine(Packer *packer, const BoundingBox *box);
int32_t Packer_topMaxWidth(const Packer *packer);
// 0 or 1 (out of memory; the areas split so far stay).
int Packer_place(Packer *packer, const BoundingBox *box);
void Packer_dropFirstFreeArea(Packer *packer);
int Packer_clear(Packer *packer, int side);
void Packer_setLayoutArea(Packer *packer, const BoundingBox *box);
int Packer_addLayoutArea(Packer *packer, const BoundingBox *box);
void Packer_nextLayoutArea(Packer *packer, Packer_LayoutArea **node);
