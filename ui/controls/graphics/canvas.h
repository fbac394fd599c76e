// The canvas control: an interactive control showing a picture that the
// application draws through an immediate-mode 2D drawing context (paths,
// rectangles, arcs and curves, fills and strokes with colours or gradients,
// global alpha, composite modes, clipping, transforms and saved states).
// The pixels live in an engine canvas (libraries/gpu/canvas); each call of
// the context is one command record for Canvas2D_cmd. After a command that
// can change what is seen the control copies the canvas into an image and
// shows it as the background of a picture shape just above the control's
// own background.
//
// The drawing context is made on the first request, is reference counted
// and may outlive its canvas: it is then invalid, refuses the commands
// that need the canvas and keeps its drawing state pointed at no canvas.
// Styles are plain records describing a colour, a linear or radial
// gradient (one reference held) or a pattern (which carries no picture).
#pragma once

#include <stdint.h>

#include "ui/controls/base/interactive.h"

struct Canvas;
struct Canvas2D;
struct Canvas2D_Command;
struct UIControl_Bitmap;
struct UIControl_Shape;
struct UIControl_CanvasContext2D;

struct UIControl_Canvas {
  UIControl_Interactive interactive;
  Canvas *canvas;                       // owned
  UIControl_CanvasContext2D *context2d; // one reference, or null
  UIControl_Shape *picture;             // owned
  UIControl_Bitmap *shown;              // owned
};

struct UIControl_CanvasContext2D {
  UIControl_Object object;
  UIControl_Canvas *canvas; // null once invalidated; not a reference
  Canvas2D *drawing;        // owned; null after a failed reset
};

enum {
  UIControl_Context2D_Colour = 0,
  UIControl_Context2D_LinearGradient = 1,
  UIControl_Context2D_RadialGradient = 2,
  UIControl_Context2D_Pattern = 3
};

struct UIControl_Context2D_Style {
  int32_t kind;
  intptr_t value; // the colour (bytes red, green, blue, alpha) or the gradient
  int (*getCmd)(const UIControl_Context2D_Style *style, int number, Canvas2D_Command *record);
};

/* ---- the control ------------------------------------------------------------------------- */

// 0 with a new, uninitialised canvas control; 1 when memory is exhausted.
int UIControl_Canvas_create(UIControlContext *context, UIControl_Canvas **out);
// The common init, then a canvas of the control's size.
int Canvas_init(UIControl_Control *control, UIControlContext *context);
// A changed size: the common step, a new canvas (the drawing is discarded),
// the drawing context reset onto it and the picture refreshed.
int Canvas_setDimensions(UIControl_Control *control, int32_t width, int32_t height);
// A canvas of the control's size; the old one is replaced only on success.
int Canvas_initNewCanvas(UIControl_Control *control);
// The context (made on the first request) with a reference for the caller.
int UIControl_Canvas_getContext2D(UIControl_Canvas *canvas, UIControl_CanvasContext2D **out);
// Shows the canvas pixels; a failure leaves the previous picture.
int UIControl_Canvas_refresh(UIControl_Canvas *canvas);

/* ---- the drawing context (16 for a null context) ---------------------------------------- */

int UIControl_CanvasContext2D_createContext(Kelda_Context *engine, UIControl_Canvas *control,
                                            Canvas *canvas, UIControl_CanvasContext2D **out);
int UIControl_CanvasContext2D_reset(UIControl_CanvasContext2D *context, Kelda_Context *engine,
                                    Canvas *canvas);
int UIControl_CanvasContext2D_isValid(UIControl_CanvasContext2D *context);
void UIControl_CanvasContext2D_invalidate(UIControl_CanvasContext2D *context);
// Drops one reference; null accepted.
void UIControl_CanvasContext2D_destroy(UIControl_CanvasContext2D *context);

// Numbers are 16.16, angles radians in 16.16.
int UIControl_CanvasContext2D_setLineWidth(UIControl_CanvasContext2D *context, int32_t width);
// 1 round → 1, 2 bevel → 2, 3 mitre → 0, anything else −1.
int UIControl_CanvasContext2D_setLineJoin(UIControl_CanvasContext2D *context, int32_t join);
// 1 butt → 0, 2 round → 1, 3 square → 2, anything else −1.
int UIControl_CanvasContext2D_setLineCap(UIControl_CanvasContext2D *context, int32_t cap);
int UIControl_CanvasContext2D_setMitreLimit(UIControl_CanvasContext2D *context, int32_t limit);
int UIControl_CanvasContext2D_setFillStyle(UIControl_CanvasContext2D *context,
                                           const UIControl_Context2D_Style *style);
int UIControl_CanvasContext2D_setStrokeStyle(UIControl_CanvasContext2D *context,
                                             const UIControl_Context2D_Style *style);
int UIControl_CanvasContext2D_setAlpha(UIControl_CanvasContext2D *context, int32_t alpha);
// 8 for the modes 1 and 12 and above (nothing sent).
int UIControl_CanvasContext2D_setCompositeMode(UIControl_CanvasContext2D *context, int32_t mode);
int UIControl_CanvasContext2D_beginPath(UIControl_CanvasContext2D *context);
int UIControl_CanvasContext2D_closePath(UIControl_CanvasContext2D *context);
int UIControl_CanvasContext2D_moveTo(UIControl_CanvasContext2D *context, int32_t x, int32_t y);
int UIControl_CanvasContext2D_lineTo(UIControl_CanvasContext2D *context, int32_t x, int32_t y);
int UIControl_CanvasContext2D_rect(UIControl_CanvasContext2D *context, int32_t x, int32_t y,
                                   int32_t width, int32_t height);
int UIControl_CanvasContext2D_quadraticCurveTo(UIControl_CanvasContext2D *context, int32_t cx,
                                               int32_t cy, int32_t x, int32_t y);
int UIControl_CanvasContext2D_bezierCurveTo(UIControl_CanvasContext2D *context, int32_t c1x,
                                            int32_t c1y, int32_t c2x, int32_t c2y, int32_t x,
                                            int32_t y);
int UIControl_CanvasContext2D_arc(UIControl_CanvasContext2D *context, int32_t x, int32_t y,
                                  int32_t radius, int32_t start, int32_t end, int32_t direction);
int UIControl_CanvasContext2D_clearRect(UIControl_CanvasContext2D *context, int32_t x, int32_t y,
                                        int32_t width, int32_t height);
int UIControl_CanvasContext2D_fillRect(UIControl_CanvasContext2D *context, int32_t x, int32_t y,
                                       int32_t width, int32_t height);
int UIControl_CanvasContext2D_strokeRect(UIControl_CanvasContext2D *context, int32_t x, int32_t y,
                                         int32_t width, int32_t height);
int UIControl_CanvasContext2D_clip(UIControl_CanvasContext2D *context);
// Draws nothing: 0.
int UIControl_CanvasContext2D_drawImage(UIControl_CanvasContext2D *context, void *image, int32_t x,
                                        int32_t y);
int UIControl_CanvasContext2D_fill(UIControl_CanvasContext2D *context);
int UIControl_CanvasContext2D_stroke(UIControl_CanvasContext2D *context);
int UIControl_CanvasContext2D_rotate(UIControl_CanvasContext2D *context, int32_t angle);
int UIControl_CanvasContext2D_scale(UIControl_CanvasContext2D *context, int32_t x, int32_t y);
int UIControl_CanvasContext2D_translate(UIControl_CanvasContext2D *context, int32_t x, int32_t y);
int UIControl_CanvasContext2D_save(UIControl_CanvasContext2D *context);
int UIControl_CanvasContext2D_restore(UIControl_CanvasContext2D *context);

// Readers: 16 for a null context or out (and, but for the composite
// mode, an invalid context).
int UIControl_CanvasContext2D_getLineWidth(UIControl_CanvasContext2D *context, int32_t *out);
int UIControl_CanvasContext2D_getLineJoin(UIControl_CanvasContext2D *context, int32_t *out);
int UIControl_CanvasContext2D_getLineCap(UIControl_CanvasContext2D *context, int32_t *out);
int UIControl_CanvasContext2D_getMitreLimit(UIControl_CanvasContext2D *context, int32_t *out);
int UIControl_CanvasContext2D_getAlpha(UIControl_CanvasContext2D *context, int32_t *out);
// 8 for the engine operation 2, which has no mode.
int UIControl_CanvasContext2D_getCompositeMode(UIControl_CanvasContext2D *context, int32_t *out);
// A new style of the state's fill or stroke (none for a pattern).
int UIControl_CanvasContext2D_getFillStyle(UIControl_CanvasContext2D *context,
                                           UIControl_Context2D_Style **out);
int UIControl_CanvasContext2D_getStrokeStyle(UIControl_CanvasContext2D *context,
                                             UIControl_Context2D_Style **out);

/* ---- styles ------------------------------------------------------------------------------ */

// Coordinates and radii in 16.16, as the context's. colour 0xRRGGBB, opaque.
int UIControl_Context2D_Style_createColour(uint32_t colour, UIControl_Context2D_Style **out);
int UIControl_Context2D_Style_createLinearGradient(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                                   UIControl_Context2D_Style **out);
int UIControl_Context2D_Style_createRadialGradient(int32_t x0, int32_t y0, int32_t r0, int32_t x1,
                                                   int32_t y1, int32_t r1,
                                                   UIControl_Context2D_Style **out);
// The image and repetition are not used.
int UIControl_Context2D_Style_createPattern(void *image, int32_t repetition,
                                            UIControl_Context2D_Style **out);
// colour 0xRRGGBBAA; 16 for no gradient, 8 for a style that is no gradient.
int UIControl_Context2D_Style_addColourStop(UIControl_Context2D_Style *style, int32_t offset,
                                            uint32_t colour);
// Writes number and the style's engine arguments into record.
int UIControl_Context2D_Style_getCmd(const UIControl_Context2D_Style *style, int number,
                                     Canvas2D_Command *record);
// From the drawing state's style 4 (fill) or 5 (stroke).
int UIControl_Context2D_Style_createFromCanvas2D(Canvas2D *drawing, int number,
                                                 UIControl_Context2D_Style **out);
void UIControl_Context2D_Style_destroy(UIControl_Context2D_Style *style);
