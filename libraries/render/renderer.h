// The renderer core: drives chains of layout objects through the operation
// tables of their kinds.
//
// Every laid-out or display-list object starts with the static-object header
// (libraries/layout/static_object.h) whose kind points at a {draw, cost,
// getBBox} table. The loops here cull each object against the visible area
// (the target's pixel area, one pixel wider on every side, mapped back into
// document units), then ask the kind to draw or cost it. Geometry: document
// units map to screen units through a 16.16 Wasp_Transform (object transform,
// then position, then the view transform), and screen units map to pixels
// through the screen's resolution word (pixels × 65536 / resolution = screen
// units). Screens are y-up, like document space.
//
// The per-engine record (gamma table, grey level and the four fill-effect
// chains) lives in Render_Slot::renderer from engine start to engine end
// and is read-only in between. Loops only read the chains they walk; the
// caller keeps them unchanged for the duration of a call. Thread shut-down
// (51) ends every loop; an out-of-memory result of one object is recorded
// with Error_setIgnoreErrOom and drawing goes on.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/wasp_effect.h"

struct Wasp_Screen;
struct Wasp_Transform;
struct Wasp_Path;
typedef struct Edr_Layout_StaticObject Edr_Layout_StaticObject;

// Result codes of the renderers.
enum {
  Error_Renderer_Nothing = 266,     // the rasteriser found nothing to draw
  Error_Renderer_BadStyle = 4868,   // a path style kind other than fill or stroke
  Error_Renderer_CostLimit = 4871,  // a container walk passed the cost limit
  Error_Renderer_Shutdown = 51      // the drawing thread was asked to shut down
};

// Where a draw goes: the screen, an optional pixel clip on it (null for the
// whole screen) and the pixel position of the screen-unit origin.
typedef struct Renderer_Target {
  struct Wasp_Screen *screen;
  BoundingBox *clip;
  int32_t originX;
  int32_t originY;
} Renderer_Target;

enum {
  Renderer_Flag_FinishedImagesOnly = 0x1,
  Renderer_Flag_Coarse = 0x2,        // flatness 1 for paths, image scaling quality 0
  Renderer_Flag_NoShutdownTest = 0x4,
  Renderer_Flag_StereoEffect = 0x10, // the stereo loop forces effect bit 2
  Renderer_Flag_LeftEye = 0x20,
  Renderer_Flag_RightEye = 0x40,
  Renderer_Flag_PartialDecode1 = 0x80,
  Renderer_Flag_PartialDecode2 = 0x100
};

// Drawing options, filled from the property store by
// Renderer_initialiseOptions.
typedef struct Renderer_Options {
  uint32_t flags;
  uint32_t reserved;
  uint32_t boxQuality;
  uint32_t imageQuality;
  uint32_t pathQuality;
  uint32_t textQuality;
  uint32_t uiQuality;
  uint32_t waQuality;
  uint32_t costLimit;
  uint32_t costPath;
  uint32_t costPathStroked;
  uint32_t costImage;
  uint32_t costImageUncached;
  uint32_t costGlyph;
  uint32_t costGlyphUncached;
  uint32_t costUi;
  int32_t previewResolution;
} Renderer_Options;

enum { Renderer_Info_Reported = 2 };

// What a draw reports back; callers that do not care pass null.
typedef struct Renderer_Info {
  uint32_t subsampled; // 1: a picture was drawn from a subsampled decode
  uint32_t flags; // Renderer_Info_Reported: an object with its report bit was met
} Renderer_Info;

// The per-engine record. Effect node k (1-4) is effects[k - 1].
typedef struct Renderer_Core {
  uint8_t gamma[256];
  uint32_t greyLevel;
  Wasp_Effect effects[4];
} Renderer_Core;

/* ---- engine start and end ------------------------------------------------------------ */

// Allocates and fills the engine's record; 0, or 1 with the field left null.
int Renderer_initialiseCore(Kelda_Context *ctx);
// The engine start step; Renderer_initialiseCore's result.
int Edr_Renderer_initialise(Kelda_Context *ctx);
// Frees the record and clears the field; nothing when already cleared.
void Edr_Renderer_finalise(Kelda_Context *ctx);

/* ---- records ----------------------------------------------------------------------------- */

void Renderer_initialiseOptions(Kelda_Context *ctx, Renderer_Options *options);
void Renderer_initialiseInfo(Renderer_Info *info);
// The effect chain of fill-effect kind 1-4; null for anything else or
// before the core exists.
const Wasp_Effect *Renderer_getFillEffects(Kelda_Context *ctx, int kind);
// The target's visible pixel area (one pixel wider on every side) in
// document units, through the inverse of transform.
void Renderer_convertBoxToDoc(const Renderer_Target *target, const struct Wasp_Transform *transform,
                              BoundingBox *box);
// The drawing loops' yield point: 0, or 51 when the thread is asked to shut
// down (never tested with Renderer_Flag_NoShutdownTest).
int Renderer_testShutdown(Kelda_Context *ctx, const Renderer_Options *options);
// Path flatness (anti-aliasing level) for the given quality (0-15).
int32_t Renderer_flatness(const Renderer_Options *options, uint32_t quality);

/* ---- loops --------------------------------------------------------------------------------- */

// Draws the chain from first; clip in document units (may be the max box).
// 0, the opening shut-down test's error, or 51.
int Renderer_renderDisplayList(Kelda_Context *ctx, Edr_Layout_StaticObject *first,
                               const BoundingBox *clip, const struct Wasp_Transform *transform,
                               Renderer_Target *target, Renderer_Options *options,
                               Renderer_Info *info);
// Draws one stereo eye: each object is copied and shifted by eye offset ×
// its depth along the screen's rotated x axis. decorations is 1 when the
// chain is a container's decorations.
int Renderer_renderDisplayListStereo(Kelda_Context *ctx, Edr_Layout_StaticObject *first,
                                     const BoundingBox *clip,
                                     const struct Wasp_Transform *transform,
                                     Renderer_Target *target, Renderer_Options *options,
                                     Renderer_Info *info, int32_t eyeOffset, int decorations);
// The stereo depth of an object for an eye offset (-40..40; 0 for offset 0).
int32_t Renderer_getStereoDepth(const Edr_Layout_StaticObject *object, int32_t eyeOffset,
                                int decorations);
// Cost of drawing the chain: 0x10000 for an empty chain, 0 for an empty area;
// stops once the running sum passes the options' cost limit. 0 or the first
// error of a kind's cost.
int Renderer_getCost(Kelda_Context *ctx, Edr_Layout_StaticObject *first, const BoundingBox *clip,
                     const struct Wasp_Transform *transform, Renderer_Target *target,
                     Renderer_Options *options, uint32_t *cost);
// 1 when some non-hidden object of the chain is visible, else 0.
int Renderer_checkForVisibleObjects(Kelda_Context *ctx, Edr_Layout_StaticObject *first,
                                    const BoundingBox *clip,
                                    const struct Wasp_Transform *transform,
                                    Renderer_Target *target);

/* ---- helpers of the kind renderers ---------------------------------------------------------- */

// A closed rectangle path of box grown by margin; 0, 1 or the path's error
// (then *path is null and nothing stays allocated).
int Renderer_createPathFromBox(struct Wasp_Path **path, const BoundingBox *box, int32_t resolution,
                               int32_t margin);
// 0 nearest, 1 interpolating, 2 high quality.
int Renderer_Image_getScaleQuality(int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
                                   int32_t dstHeight, int format, int suppress);
// The grid of tile copies covering area: columns, rows and the first copy's
// corner; all zero for a missing or empty area or an empty tile.
void Renderer_getTileInfo(const BoundingBox *area, const BoundingBox *tile, int32_t *columns,
                          int32_t *rows, int32_t *firstX, int32_t *firstY);
