// The rasteriser's state outside its drawing targets: the edge tuning
// table of each engine context (through which every anti-aliased coverage
// computed from an edge buffer passes once), start-up and shut-down, and the
// drawing context (DC) the display manager hands to the clients it asks to
// draw: which screen, where the client's origin lies on it, and the clip box.
//
// Rasteriser screens are y-up; the display manager's clients are y-down in
// the screen's rotated orientation; Unidisp_WaspContext_getDc converts.
#pragma once

#include <stdint.h>

#include "libraries/rasteriser/box.h"

struct Kelda_Context;
struct Wasp_Screen;
struct DblList;

// Installs the built-in table in the context's slot. A table already there
// is kept (its tuning too). 0, or 1 with the slot empty.
int Wasp_initialise(Kelda_Context *ctx);
// Frees the table and clears the slot.
void Wasp_finalise(Kelda_Context *ctx);
// Rebuilds the context's table with the gamma builder; nothing without one.
void Wasp_modifyEdgeTuningLut(Kelda_Context *ctx, double intensity, int brightness,
                              int contrast);
// The built-in table (constant).
const uint8_t *Wasp_getDefaultEdgeTuningTable(void);

// 8 for a null context, else Wasp_initialise's result.
int Rendering_initialise(Kelda_Context *ctx);
void Rendering_finalise(Kelda_Context *ctx);

struct Unidisp_WaspContext {
  Wasp_Screen *screen;
  BoundingBox *clip; // null: no clip beyond the screen; a new DC points at clipBox
  int32_t originX;   // unrotated screen pixels, y up
  int32_t originY;
  BoundingBox clipBox;
  int32_t suppressFuzzyRedraw;
  DblList *modelList;
};

// Null when out of memory.
Unidisp_WaspContext *Unidisp_WaspContext_create(void);
void Unidisp_WaspContext_destroy(Unidisp_WaspContext *context);
// Fills the DC for a client whose top-left corner is point and whose area to
// draw is box (both y-down in the rotated screen), height high. display is
// not used. Returns the context.
Unidisp_WaspContext *Unidisp_WaspContext_getDc(void *display, Unidisp_WaspContext *context,
                                               Wasp_Screen *screen, const Point *point,
                                               const BoundingBox *box, int32_t height);
void Unidisp_WaspContext_setSuppressFuzzyRedraw(Unidisp_WaspContext *context, int32_t flag);
int32_t Unidisp_WaspContext_getSuppressFuzzyRedraw(const Unidisp_WaspContext *context);
void Wasp_Context_setModelList(Unidisp_WaspContext *context, DblList *list);
DblList *Wasp_Context_getModelList(const Unidisp_WaspContext *context);
