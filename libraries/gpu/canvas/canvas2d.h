// The 2D canvas context: immediate-mode drawing over a Canvas, driven by
// numbered command records.
//
// The context keeps a stack of drawing states (line settings, fill and
// stroke styles, global alpha, compositing operator, user transform, clip),
// a current path whose points are stored already mapped through the user
// transform, and a context-wide screen transform applied, with a fixed base
// transform, when the path is rasterised. Callers post command records one
// at a time or in batches and read state back with query records of the
// same shape. Drawing goes through the rasteriser's paths, edge buffers and
// figures and the pixel cores' gradient ramps, complex fills and
// compositor. One thread drives a context.
#pragma once

#include <stdint.h>

#include "libraries/rasteriser/transform.h"

struct Canvas;
struct Kelda_Context;
struct Wasp_EdgeBuffer;
struct Wasp_Path;

enum {
  Canvas2D_Style_Colour = 0,
  Canvas2D_Style_Gradient = 1,
  Canvas2D_Style_Pattern = 2
};

// A colour (alpha in the top byte), a CanvasGradient or a CanvasPattern.
struct Canvas2D_FillStrokeStyle {
  intptr_t type;
  intptr_t value;
};

enum Canvas2D_CommandNumber {
  Canvas2D_SetLineWidth = 0,
  Canvas2D_SetLineJoin = 1,
  Canvas2D_SetLineCap = 2,
  Canvas2D_SetMitreLimit = 3,
  Canvas2D_SetFillStyle = 4,
  Canvas2D_SetStrokeStyle = 5,
  Canvas2D_SetGlobalAlpha = 6,
  Canvas2D_SetGlobalCompOp = 7,
  Canvas2D_BeginPath = 8,
  Canvas2D_ClosePath = 9,
  Canvas2D_MoveTo = 10,
  Canvas2D_LineTo = 11,
  Canvas2D_Rect = 12,
  Canvas2D_Quadratic = 13,
  Canvas2D_Bezier = 14,
  Canvas2D_Arc = 15,
  Canvas2D_ClearRect = 16,
  Canvas2D_FillRect = 17,
  Canvas2D_StrokeRect = 18,
  Canvas2D_Clip = 19,
  Canvas2D_DrawImage = 20,
  Canvas2D_Fill = 21,
  Canvas2D_Stroke = 22,
  Canvas2D_Rotate = 23,
  Canvas2D_Scale = 24,
  Canvas2D_Translate = 25,
  Canvas2D_Reset = 26,
  Canvas2D_Save = 27,
  Canvas2D_Restore = 28,
  Canvas2D_SetQuality = 29,
  Canvas2D_ScreenRotate = 30,
  Canvas2D_ScreenScale = 31,
  Canvas2D_ScreenTranslate = 32,
  Canvas2D_ScreenReset = 33
};

// Word 0 the command (or query item) number, words 1-10 its arguments (or
// the answer). Words are pointer-sized so that a style word can carry a
// gradient or pattern; numbers keep their 32-bit values.
struct Canvas2D_Command {
  intptr_t word[11];
};

struct Canvas2D_State {
  int32_t lineWidth;
  int32_t lineJoin;
  int32_t lineCap;
  int32_t mitreLimit;
  Canvas2D_FillStrokeStyle fillStyle;
  Canvas2D_FillStrokeStyle strokeStyle;
  uint8_t globalAlpha;
  int32_t compositeOperator; // 3 source-over
  Wasp_Transform userTransform;
  Wasp_EdgeBuffer *clip; // device space; owned
  int32_t clipEmpty;     // clipped to nothing at all
};

struct Canvas2D {
  Kelda_Context *context;
  Canvas *target;    // not owned
  Canvas *offscreen; // for operators other than source-over
  int32_t quality;   // 0..3
  Wasp_Transform screenTransform;
  Wasp_Transform baseTransform;
  Wasp_Transform compoundTransform; // screen, then base
  Canvas2D_State *stack;
  Canvas2D_State *current;
  int32_t stackCapacity;
  Wasp_Path *path;
};

// 0 with a context over target; base (null: a y flip over the target's
// height) maps canvas space to the screen. 1, or the surface's or path's
// error, with nothing left behind.
int Canvas2D_create(Kelda_Context *context, Canvas *target, const Wasp_Transform *base, Canvas2D **out);
void Canvas2D_destroy(Canvas2D *context);
// 16 for null pointers, and for a painting command of a detached context;
// 0 (nothing done) for a number outside 0..33; otherwise the command's
// result.
int Canvas2D_cmd(Canvas2D *context, const Canvas2D_Command *command);
// Points the context at no target (its canvas is about to go): the
// commands that paint then answer 16, path, transform and style commands
// still run. Null accepted.
void Canvas2D_detach(Canvas2D *context);
// Runs count records in order, stopping at the first failure (returned).
int Canvas2D_cmds(Canvas2D *context, const Canvas2D_Command *commands, int count);
// Reads item word[0] into word[1] (and word[2] for styles, with no
// reference added): 0, 16 for null, 8 for an item that cannot be read.
int Canvas2D_get(const Canvas2D *context, Canvas2D_Command *query);
