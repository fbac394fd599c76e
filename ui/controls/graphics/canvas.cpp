// The canvas control and its 2D drawing context (see canvas.h).
#include "ui/controls/graphics/canvas.h"

#include "libraries/display/tree/disptree.h"
#include "libraries/gpu/canvas/canvas.h"
#include "libraries/gpu/canvas/canvas2d.h"
#include "libraries/images/image.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "ui/controls/graphics/bitmap.h"
#include "ui/controls/graphics/shape.h"

namespace {

// Implements a canvas control whose 2D context turns drawing calls into numbered engine commands.
// The control owns the pixel canvas; the context, made on first request, owns the drawing object
// and points back to the control. Calls made through sendAndRefresh draw, then have
// UIControl_Canvas_refresh copy the pixels into an image shown by a shape beside the control's
// own. Resizing replaces the canvas and resets the context onto it. Destroying the control
// invalidates the context first, since a caller may still hold it. Styles are separate heap
// objects holding a colour or a gradient reference.
UIControl_Canvas *C(UIControl_Control *c) { return (UIControl_Canvas *)c; }
UIControl_Control *controlOf(UIControl_Canvas *k) { return &k->interactive.control; }

const char *canvasGetType(UIControl_Object *) { return "canvas"; }
const char *contextGetType(UIControl_Object *) { return "canvas2d"; }

// Packs a command as its number in word 0 and up to six arguments after it. Unused words are zero,
// so the same helper builds the queries whose answers come back in these words.
Canvas2D_Command record(int number, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0,
                        intptr_t d = 0, intptr_t e = 0, intptr_t f = 0) {
  Canvas2D_Command r = {};
  r.word[0] = number;
  r.word[1] = a;
  r.word[2] = b;
  r.word[3] = c;
  r.word[4] = d;
  r.word[5] = e;
  r.word[6] = f;
  return r;
}

// The engine's coordinates, lengths, line widths and mitre limits are whole
// pixels; the context's are 16.16 (rounded to the nearest pixel). Scale
// factors, angles, the arc's radius and colour-stop offsets travel in
// 16.16 on both sides; gradient geometry is converted like coordinates.
intptr_t px(int32_t v) { return (intptr_t)(((int64_t)v + 0x8000) >> 16); }

// The back pointer to the control doubles as the validity mark; invalidate clears it when the
// control goes away.
bool valid(UIControl_CanvasContext2D *k) { return k && k->canvas; }

// Needs only a drawing object, not a living control. Calls that use send directly therefore still
// reach the engine after invalidate, whereas those through sendValid are refused.
int send(UIControl_CanvasContext2D *k, const Canvas2D_Command &r) {
  if (!k || !k->drawing)
    return Error_MissingArgument;
  return Canvas2D_cmd(k->drawing, &r);
}

// Commands refused by an invalid context.
int sendValid(UIControl_CanvasContext2D *k, const Canvas2D_Command &r) {
  return valid(k) ? send(k, r) : Error_MissingArgument;
}

// Commands that change what is seen: the picture follows.
int sendAndRefresh(UIControl_CanvasContext2D *k, const Canvas2D_Command &r) {
  // A refused or failed command leaves the shown picture alone. After success k->canvas is known
  // to be set, because sendValid checked it.
  int err = sendValid(k, r);
  if (!err)
    err = UIControl_Canvas_refresh(k->canvas);
  return err;
}

/* ---- styles ------------------------------------------------------------------------------- */

// 0xRRGGBBAA or an opaque 0xRRGGBB as the bytes red, green, blue, alpha.
uint32_t bytesOf(uint32_t rgba) {
  // Reverses the byte order: 0x11223344 becomes 0x44332211, which a little-endian machine stores
  // as 11 22 33 44, red first.
  return (rgba >> 24) | ((rgba >> 8) & 0xFF00u) | ((rgba << 8) & 0xFF0000u) | (rgba << 24);
}

// Fills the command that installs this style: the style type goes in word 1 and its payload in
// word 2. For a gradient the payload is the pointer itself, and no reference is added here.
int styleGetCmd(const UIControl_Context2D_Style *s, int number, Canvas2D_Command *r) {
  *r = record(number);
  switch (s->kind) {
  case UIControl_Context2D_Colour:
    r->word[1] = Canvas2D_Style_Colour;
    // The cast through uint32_t keeps a colour with a high alpha byte from being sign-extended
    // into a wider word.
    r->word[2] = (intptr_t)(uint32_t)s->value;
    break;
  case UIControl_Context2D_LinearGradient:
  case UIControl_Context2D_RadialGradient:
    r->word[1] = Canvas2D_Style_Gradient;
    r->word[2] = s->value;
    break;
  default:
    r->word[1] = Canvas2D_Style_Pattern;
    r->word[2] = 0;
    break;
  }
  return 0;
}

// Takes over what value refers to only on success. When this fails the caller still owns its
// gradient reference and must drop it, as gradientStyle does.
int styleCreate(int32_t kind, intptr_t value, UIControl_Context2D_Style **out) {
  if (!out)
    return Error_MissingArgument;
  *out = nullptr;
  if (kind < 0 || kind > UIControl_Context2D_Pattern)
    return Error_BadArgument;
  UIControl_Context2D_Style *s =
      (UIControl_Context2D_Style *)Pal_Mem_calloc(1, sizeof(UIControl_Context2D_Style));
  if (!s)
    return Error_OutOfMemory;
  s->kind = kind;
  s->value = value;
  s->getCmd = styleGetCmd;
  *out = s;
  return 0;
}

// Lets the style build its own command, so this code need not know the style kinds. The style
// remains the caller's.
int setStyle(UIControl_CanvasContext2D *k, int number, const UIControl_Context2D_Style *s) {
  if (!k)
    return Error_MissingArgument;
  Canvas2D_Command r;
  int err = UIControl_Context2D_Style_getCmd(s, number, &r);
  return err ? err : send(k, r);
}

// Leaves the check for a missing drawing object to createFromCanvas2D, which refuses null.
int getStyle(UIControl_CanvasContext2D *k, int number, UIControl_Context2D_Style **out) {
  if (!k || !out)
    return Error_MissingArgument;
  return UIControl_Context2D_Style_createFromCanvas2D(k->drawing, number, out);
}

/* ---- the context object ------------------------------------------------------------------- */

void contextDestroy(UIControl_Object *o) {
  UIControl_CanvasContext2D *k = (UIControl_CanvasContext2D *)o;
  Canvas2D_destroy(k->drawing);
  k->drawing = nullptr;
  UIControl_Object_Internal_destroy(o);
}

// Queries use the number of the matching set command, and the engine's answer is read from word 1.
// The output is written only on success, so callers can convert it safely after checking the
// error.
int readState(UIControl_CanvasContext2D *k, int number, int32_t *out, bool needValid) {
  if (!k || !out || (needValid && !valid(k)) || !k->drawing)
    return Error_MissingArgument;
  Canvas2D_Command q = record(number);
  int err = Canvas2D_get(k->drawing, &q);
  if (!err)
    *out = (int32_t)q.word[1];
  return err;
}

// Composite modes: the index is the API value, the entry the engine's
// operation (-1: no such mode).
const int8_t EngineComposite[12] = {1, -1, 10, 6, 8, 4, 0, 9, 5, 7, 3, 11};

/* ---- the control -------------------------------------------------------------------------- */

void canvasDestroy(UIControl_Object *o) {
  UIControl_Canvas *k = (UIControl_Canvas *)o;
  // The context is invalidated before the canvas is destroyed, because callers of getContext2D may
  // hold further references. Without that step such a context would keep a pointer to a dead
  // control and a drawing object on a dead canvas. The destroy call then drops only the control's
  // own reference.
  if (k->context2d) {
    UIControl_CanvasContext2D_invalidate(k->context2d);
    UIControl_CanvasContext2D_destroy(k->context2d);
    k->context2d = nullptr;
  }
  Canvas_destroy(k->canvas);
  k->canvas = nullptr;
  if (k->shown)
    UIControl_Object_destroy(&k->shown->object);
  k->shown = nullptr;
  if (k->picture)
    UIControl_Object_destroy(&k->picture->object);
  k->picture = nullptr;
  // The base part goes last, after the members that were built on top of it.
  UIControl_Interactive_Internal_destroy(o);
}

} // namespace

/* ---- the control -------------------------------------------------------------------------- */

int UIControl_Canvas_create(UIControlContext *context, UIControl_Canvas **out) {
  if (!out)
    return Error_MissingArgument;
  *out = nullptr;
  UIControl_Control *c = nullptr;
  // Registers canvasDestroy as the destroy function; the two control entries replaced below route
  // initialisation and resizing through this file, so the pixel canvas follows the control's size.
  int err = UIControl_Control_Internal_make(context, sizeof(UIControl_Canvas), UIControl_Type_Canvas, 40,
                                            UIControl_Interactive_Internal_create, canvasDestroy, &c);
  if (err)
    return err;
  UIControl_Vtable *t = c->object.vtable;
  t->getType = canvasGetType;
  t->control.init = Canvas_init;
  t->control.setDimensions = Canvas_setDimensions;
  *out = (UIControl_Canvas *)c;
  return 0;
}

int Canvas_init(UIControl_Control *c, UIControlContext *context) {
  // The base initialisation has to come first: the canvas is created from the control's context,
  // width and height.
  int err = UIControl_Control_Internal_init(c, context);
  return err ? err : Canvas_initNewCanvas(c);
}

// Creates a canvas of the control's current size and swaps it in. A context that already exists
// still draws through the previous one, so a caller must reset it afterwards, as
// Canvas_setDimensions does.
int Canvas_initNewCanvas(UIControl_Control *c) {
  // The context keeps whole dots per inch; canvases take them in 16.16.
  int32_t dpi = c->context->resolution > 0 && c->context->resolution < 0x8000
                    ? c->context->resolution
                    : 96;
  Canvas *canvas = nullptr;
  // A resolution of 0x8000 or more would not fit a signed 16.16 value after the shift, so such
  // values and those of 0 or less were replaced by 96, which becomes 0x600000.
  int err = Canvas_create(c->context->engine, c->width, c->height, Pixel_Format_b5g6r5, dpi << 16,
                          &canvas);
  if (err)
    return err;
  // The old canvas is destroyed only once the new one exists, so a failed creation leaves the
  // control with a usable canvas.
  Canvas_destroy(C(c)->canvas);
  C(c)->canvas = canvas;
  return 0;
}

int Canvas_setDimensions(UIControl_Control *c, int32_t width, int32_t height) {
  // An unchanged size must return early: going on would replace the canvas and lose what has been
  // drawn.
  if (c->width == width && c->height == height)
    return 0;
  int err = UIControl_Control_Internal_setDimensions(c, width, height);
  if (err)
    return err;
  err = Canvas_initNewCanvas(c);
  if (err)
    return err;
  UIControl_Canvas *k = C(c);
  // The context object stays the same, so references held by callers remain good, but it now draws
  // on the new canvas. The refresh that follows replaces the picture of the old size.
  if (k->context2d) {
    err = UIControl_CanvasContext2D_reset(k->context2d, c->context->engine, k->canvas);
    if (err)
      return err;
  }
  return UIControl_Canvas_refresh(k);
}

// The first call creates the context and later calls return the same one. The control keeps its
// own reference and each successful call adds one for the caller, who must release it with
// UIControl_CanvasContext2D_destroy.
int UIControl_Canvas_getContext2D(UIControl_Canvas *k, UIControl_CanvasContext2D **out) {
  if (!k || !out)
    return Error_MissingArgument;
  *out = nullptr;
  if (!k->context2d) {
    int err = UIControl_CanvasContext2D_createContext(controlOf(k)->context->engine, k, k->canvas,
                                                      &k->context2d);
    if (err)
      return err;
  }
  UIControl_Object_addRef(&k->context2d->object);
  *out = k->context2d;
  return 0;
}

// Publishes the current pixels: copies both planes, wraps them in an image and a bitmap, and makes
// that the only background of the picture shape. The shape is created on the first call and
// reused, while the image is new each time.
int UIControl_Canvas_refresh(UIControl_Canvas *k) {
  if (!k || !k->canvas)
    return Error_MissingArgument;
  UIControl_Control *c = controlOf(k);
  if (!k->picture) {
    UIControl_Shape *shape = nullptr;
    int err = UIControl_Shape_create(c->context, &shape);
    if (err)
      return err;
    UIControl_Object_setParent(&shape->object, &c->object);
    err = UIControl_Shape_Internal_init(shape, c->context, c->tree, c->root);
    if (err) {
      UIControl_Object_destroy(&shape->object);
      return err;
    }
    // The shape's own colour is made fully transparent, so that clear parts of the canvas show
    // what lies behind. A failure here is only signalled and does not stop the refresh.
    Error_signalOomIfOom(UIControl_Shape_setBgColourAlpha(shape, 0));
    // Stored only after the shape is initialised, so a failed attempt leaves no half-built shape
    // and the next refresh starts afresh.
    k->picture = shape;
  }
  int err = UIControl_Shape_setDimensions(k->picture, c->width, c->height);
  if (err)
    return err;
  Wasp_Bitmap *colour = nullptr, *alpha = nullptr, *colourCopy = nullptr, *alphaCopy = nullptr;
  Canvas_getBitmaps(k->canvas, &colour, &alpha);
  // The picture needs planes of its own, because later commands go on drawing into the canvas's
  // bitmaps.
  err = Wasp_Bitmap_copy(colour, &colourCopy);
  if (err)
    return err;
  err = Wasp_Bitmap_copy(alpha, &alphaCopy);
  if (err) {
    Wasp_Bitmap_destroy(colourCopy);
    return err;
  }
  // Gives the copies the resolution that bitmap.cpp uses for the display tree, so canvas pixels
  // map onto the tree without further scaling.
  colourCopy->resolution = alphaCopy->resolution = 0x10000;
  Image_Handle *image = nullptr;
  err = Image_createFromWaspBitmap(c->context->engine, colourCopy, alphaCopy, nullptr, nullptr,
                                   &image);
  // No image was made, so both copies are still owned here; after a success they belong to the
  // image and are not freed separately.
  if (err) {
    Wasp_Bitmap_destroy(colourCopy);
    Wasp_Bitmap_destroy(alphaCopy);
    return err;
  }
  UIControl_Bitmap *bitmap = nullptr;
  err = UIControl_Bitmap_create(c->context, &bitmap);
  if (!err)
    err = UIControl_Bitmap_initFromImage(bitmap, c->context->engine, image);
  // Only the creation can fail at this point, since initFromImage returns 0 for a bitmap that
  // exists. The image has therefore not been handed over and is destroyed here.
  if (err) {
    if (bitmap)
      UIControl_Object_destroy(&bitmap->object);
    Image_destroy(image);
    return err;
  }
  if (k->shown)
    UIControl_Object_destroy(&k->shown->object);
  k->shown = bitmap;
  // The previous background is removed first, otherwise each refresh would add another layer to
  // the shape.
  UIControl_Shape_removeBackground(k->picture);
  Error_signalOomIfOom(UIControl_Shape_setBackgroundTile(k->picture, 0));
  err = UIControl_Shape_addBackground(k->picture, bitmap);
  DispTree_Object *node = UIControl_Shape_getNode(k->picture);
  DispTree_Object *own = c->shape ? UIControl_Shape_getNode(c->shape) : nullptr;
  // Moves the picture's node to directly after the control's own shape node under the root. The
  // move is skipped when either node, the tree or the root is missing.
  if (!err && node && own && c->tree && c->root) {
    // The move unlinks the node: the extra reference keeps it alive.
    DispTree_Object_createReference(c->tree, node);
    DispTree_Object_remove(c->tree, node);
    err = DispTree_Object_insertAfter(c->tree, c->root, node, own);
    // Drops the extra reference taken above, whether or not the insertion worked.
    DispTree_Object_destroy(c->tree, node);
  }
  // Runs even when adding the background or moving the node failed, because the shape has already
  // been changed by then; the error is still returned.
  UIControl_Control_Internal_unidispUpdateClientArea(c);
  return err;
}

/* ---- the drawing context ------------------------------------------------------------------ */

int UIControl_CanvasContext2D_createContext(Kelda_Context *engine, UIControl_Canvas *control,
                                            Canvas *canvas, UIControl_CanvasContext2D **out) {
  if (!out)
    return Error_MissingArgument;
  *out = nullptr;
  if (!engine || !canvas || !control)
    return Error_MissingArgument;
  UIControlContext *uc = controlOf(control)->context;
  UIControl_Object *o = nullptr;
  int err = UIControl_Object_Internal_make(uc, sizeof(UIControl_CanvasContext2D), UIControl_Type_Canvas2D, 3, &o);
  if (err)
    return err;
  UIControl_CanvasContext2D *k = (UIControl_CanvasContext2D *)o;
  UIControl_Object_Internal_create(uc, &k->object);
  k->object.vtable->getType = contextGetType;
  k->object.vtable->destroy = contextDestroy;
  // Attaches the drawing object through the same path that a resize uses, so the two cannot
  // differ.
  err = UIControl_CanvasContext2D_reset(k, engine, canvas);
  if (err) {
    UIControl_Object_destroy(&k->object);
    return err;
  }
  // A plain pointer with no reference taken: the control owns the context, and a counted link back
  // would keep both alive. canvasDestroy clears it through invalidate.
  k->canvas = control;
  *out = k;
  return 0;
}

// Starts over with a new drawing object on the given canvas. Styles, line settings and path set
// through the old one are not carried over.
int UIControl_CanvasContext2D_reset(UIControl_CanvasContext2D *k, Kelda_Context *engine,
                                    Canvas *canvas) {
  if (!k || !engine || !canvas)
    return Error_MissingArgument;
  Canvas2D_destroy(k->drawing);
  // Cleared before the creation, so that after a failure the commands find no drawing object and
  // are refused instead of using a destroyed one.
  k->drawing = nullptr;
  return Canvas2D_create(engine, canvas, nullptr, &k->drawing);
}

int UIControl_CanvasContext2D_isValid(UIControl_CanvasContext2D *k) { return valid(k) ? 1 : 0; }

void UIControl_CanvasContext2D_invalidate(UIControl_CanvasContext2D *k) {
  if (!k)
    return;
  k->canvas = nullptr;
  // The canvas goes with its control: nothing may draw on it any more.
  Canvas2D_detach(k->drawing);
}

// Gives back one reference; the context lives on while the control or another caller holds it.
void UIControl_CanvasContext2D_destroy(UIControl_CanvasContext2D *k) {
  if (k)
    UIControl_Object_destroy(&k->object);
}

// Fractions are lost here: a width of 2.5 (0x28000) is sent as 3 and reads back as 0x30000.
int UIControl_CanvasContext2D_setLineWidth(UIControl_CanvasContext2D *k, int32_t width) {
  return sendValid(k, record(Canvas2D_SetLineWidth, px(width)));
}

int UIControl_CanvasContext2D_setLineJoin(UIControl_CanvasContext2D *k, int32_t join) {
  // The API counts joins from 1 and the engine from 0 in another order, so 3 becomes 0 while 1 and
  // 2 stay. Another value is sent as -1, not refused here. getLineJoin holds the inverse mapping
  // and must change with this one.
  int32_t engine = join == 1 ? 1 : join == 2 ? 2 : join == 3 ? 0 : -1;
  return sendValid(k, record(Canvas2D_SetLineJoin, engine));
}

int UIControl_CanvasContext2D_setLineCap(UIControl_CanvasContext2D *k, int32_t cap) {
  // Caps 1, 2 and 3 become 0, 1 and 2; getLineCap reverses this.
  int32_t engine = cap == 1 ? 0 : cap == 2 ? 1 : cap == 3 ? 2 : -1;
  return sendValid(k, record(Canvas2D_SetLineCap, engine));
}

int UIControl_CanvasContext2D_setMitreLimit(UIControl_CanvasContext2D *k, int32_t limit) {
  return sendValid(k, record(Canvas2D_SetMitreLimit, px(limit)));
}

int UIControl_CanvasContext2D_setFillStyle(UIControl_CanvasContext2D *k,
                                           const UIControl_Context2D_Style *s) {
  return setStyle(k, Canvas2D_SetFillStyle, s);
}

int UIControl_CanvasContext2D_setStrokeStyle(UIControl_CanvasContext2D *k,
                                             const UIControl_Context2D_Style *s) {
  return setStyle(k, Canvas2D_SetStrokeStyle, s);
}

int UIControl_CanvasContext2D_setAlpha(UIControl_CanvasContext2D *k, int32_t alpha) {
  // Only the low byte counts, so 0xFF passes unchanged and 0x100 turns into 0.
  return sendValid(k, record(Canvas2D_SetGlobalAlpha, alpha & 0xFF));
}

int UIControl_CanvasContext2D_setCompositeMode(UIControl_CanvasContext2D *k, int32_t mode) {
  if (!k)
    return Error_MissingArgument;
  // The range test must precede the table lookup, since mode is the index. Mode 1 is in range but
  // has the entry -1, so it is refused as well.
  if (mode < 0 || mode >= 12 || EngineComposite[mode] < 0)
    return Error_BadArgument;
  return send(k, record(Canvas2D_SetGlobalCompOp, EngineComposite[mode]));
}

int UIControl_CanvasContext2D_beginPath(UIControl_CanvasContext2D *k) {
  return sendValid(k, record(Canvas2D_BeginPath));
}
int UIControl_CanvasContext2D_closePath(UIControl_CanvasContext2D *k) {
  return sendValid(k, record(Canvas2D_ClosePath));
}
int UIControl_CanvasContext2D_moveTo(UIControl_CanvasContext2D *k, int32_t x, int32_t y) {
  // Only extends the path, so no refresh is needed; the picture changes once fill or stroke runs.
  return send(k, record(Canvas2D_MoveTo, px(x), px(y)));
}
int UIControl_CanvasContext2D_lineTo(UIControl_CanvasContext2D *k, int32_t x, int32_t y) {
  return send(k, record(Canvas2D_LineTo, px(x), px(y)));
}
int UIControl_CanvasContext2D_rect(UIControl_CanvasContext2D *k, int32_t x, int32_t y, int32_t w,
                                   int32_t h) {
  return sendValid(k, record(Canvas2D_Rect, px(x), px(y), px(w), px(h)));
}
int UIControl_CanvasContext2D_quadraticCurveTo(UIControl_CanvasContext2D *k, int32_t cx,
                                               int32_t cy, int32_t x, int32_t y) {
  return send(k, record(Canvas2D_Quadratic, px(cx), px(cy), px(x), px(y)));
}
int UIControl_CanvasContext2D_bezierCurveTo(UIControl_CanvasContext2D *k, int32_t c1x,
                                            int32_t c1y, int32_t c2x, int32_t c2y, int32_t x,
                                            int32_t y) {
  return send(k, record(Canvas2D_Bezier, px(c1x), px(c1y), px(c2x), px(c2y), px(x), px(y)));
}
int UIControl_CanvasContext2D_arc(UIControl_CanvasContext2D *k, int32_t x, int32_t y,
                                  int32_t radius, int32_t start, int32_t end, int32_t direction) {
  // Only the centre is converted to whole pixels. Radius and angles pass unchanged in 16.16, so
  // running them through px would ruin them.
  return send(k, record(Canvas2D_Arc, px(x), px(y), radius, start, end, direction));
}
int UIControl_CanvasContext2D_clearRect(UIControl_CanvasContext2D *k, int32_t x, int32_t y,
                                        int32_t w, int32_t h) {
  return sendAndRefresh(k, record(Canvas2D_ClearRect, px(x), px(y), px(w), px(h)));
}
int UIControl_CanvasContext2D_fillRect(UIControl_CanvasContext2D *k, int32_t x, int32_t y,
                                       int32_t w, int32_t h) {
  // Each call copies the whole canvas for display, so many small rectangles cost more than one
  // path that is filled once.
  return sendAndRefresh(k, record(Canvas2D_FillRect, px(x), px(y), px(w), px(h)));
}
int UIControl_CanvasContext2D_strokeRect(UIControl_CanvasContext2D *k, int32_t x, int32_t y,
                                         int32_t w, int32_t h) {
  return sendAndRefresh(k, record(Canvas2D_StrokeRect, px(x), px(y), px(w), px(h)));
}
int UIControl_CanvasContext2D_clip(UIControl_CanvasContext2D *k) {
  return sendAndRefresh(k, record(Canvas2D_Clip));
}
int UIControl_CanvasContext2D_drawImage(UIControl_CanvasContext2D *, void *, int32_t, int32_t) {
  return 0;
}
int UIControl_CanvasContext2D_fill(UIControl_CanvasContext2D *k) {
  return sendAndRefresh(k, record(Canvas2D_Fill));
}
int UIControl_CanvasContext2D_stroke(UIControl_CanvasContext2D *k) {
  return sendAndRefresh(k, record(Canvas2D_Stroke));
}
int UIControl_CanvasContext2D_rotate(UIControl_CanvasContext2D *k, int32_t angle) {
  // The angle stays in 16.16; the scale factors below do too, so 0x8000 means half size there and
  // must not be rounded to a whole number.
  return sendAndRefresh(k, record(Canvas2D_Rotate, angle));
}
int UIControl_CanvasContext2D_scale(UIControl_CanvasContext2D *k, int32_t x, int32_t y) {
  return sendAndRefresh(k, record(Canvas2D_Scale, x, y));
}
int UIControl_CanvasContext2D_translate(UIControl_CanvasContext2D *k, int32_t x, int32_t y) {
  return send(k, record(Canvas2D_Translate, px(x), px(y)));
}
int UIControl_CanvasContext2D_save(UIControl_CanvasContext2D *k) {
  return sendValid(k, record(Canvas2D_Save));
}
int UIControl_CanvasContext2D_restore(UIControl_CanvasContext2D *k) {
  return sendValid(k, record(Canvas2D_Restore));
}

int UIControl_CanvasContext2D_getLineWidth(UIControl_CanvasContext2D *k, int32_t *out) {
  int err = readState(k, Canvas2D_SetLineWidth, out, true);
  // Turns whole pixels back into 16.16. The shift is done unsigned because shifting a negative
  // signed value is not portable.
  if (!err)
    *out = (int32_t)((uint32_t)*out << 16);
  return err;
}
int UIControl_CanvasContext2D_getLineJoin(UIControl_CanvasContext2D *k, int32_t *out) {
  int32_t engine = 0;
  int err = readState(k, Canvas2D_SetLineJoin, &engine, true);
  // The output is written only on success. Engine value 0 maps back to join 3, as does a value
  // other than 1 or 2.
  if (!err)
    *out = engine == 1 ? 1 : engine == 2 ? 2 : 3;
  return err;
}
int UIControl_CanvasContext2D_getLineCap(UIControl_CanvasContext2D *k, int32_t *out) {
  int32_t engine = 0;
  int err = readState(k, Canvas2D_SetLineCap, &engine, true);
  if (!err)
    *out = engine == 0 ? 1 : engine == 1 ? 2 : 3;
  return err;
}
int UIControl_CanvasContext2D_getMitreLimit(UIControl_CanvasContext2D *k, int32_t *out) {
  int err = readState(k, Canvas2D_SetMitreLimit, out, true);
  if (!err)
    *out = (int32_t)((uint32_t)*out << 16);
  return err;
}
int UIControl_CanvasContext2D_getAlpha(UIControl_CanvasContext2D *k, int32_t *out) {
  int err = readState(k, Canvas2D_SetGlobalAlpha, out, true);
  if (!err)
    *out &= 0xFF;
  return err;
}
int UIControl_CanvasContext2D_getCompositeMode(UIControl_CanvasContext2D *k, int32_t *out) {
  int32_t engine = 0;
  // Does not ask for a valid context, matching setCompositeMode, which also needs only the drawing
  // object.
  int err = readState(k, Canvas2D_SetGlobalCompOp, &engine, false);
  if (err)
    return err;
  // Searches the table backwards from entry to index. The engine operations in it are all
  // different, so one match is enough: operation 6 gives mode 3. An operation with no entry, such
  // as 2, ends in Error_BadArgument.
  for (int32_t mode = 0; mode < 12; mode++) {
    if (EngineComposite[mode] == engine) {
      *out = mode;
      return 0;
    }
  }
  return Error_BadArgument;
}
int UIControl_CanvasContext2D_getFillStyle(UIControl_CanvasContext2D *k,
                                           UIControl_Context2D_Style **out) {
  return getStyle(k, Canvas2D_SetFillStyle, out);
}
int UIControl_CanvasContext2D_getStrokeStyle(UIControl_CanvasContext2D *k,
                                             UIControl_Context2D_Style **out) {
  return getStyle(k, Canvas2D_SetStrokeStyle, out);
}

/* ---- styles ------------------------------------------------------------------------------- */

int UIControl_Context2D_Style_createColour(uint32_t colour, UIControl_Context2D_Style **out) {
  // The colour is 0xRRGGBB and always becomes opaque: 0x112233 is widened to 0x112233FF and stored
  // as 0xFF332211. Bits above the low 24 are ignored.
  return styleCreate(UIControl_Context2D_Colour,
                     (intptr_t)bytesOf(((colour & 0xFFFFFFu) << 8) | 0xFFu), out);
}

// Shared end of both gradient constructors. On success the style owns the gradient's reference; if
// the style cannot be made, the gradient is destroyed here, so the constructors need no cleanup of
// their own.
static int gradientStyle(int32_t kind, CanvasGradient *gradient, int err,
                         UIControl_Context2D_Style **out) {
  if (err) {
    if (out)
      *out = nullptr;
    return err;
  }
  err = styleCreate(kind, (intptr_t)gradient, out);
  if (err)
    CanvasGradient_destroy(gradient);
  return err;
}

int UIControl_Context2D_Style_createLinearGradient(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                                   UIControl_Context2D_Style **out) {
  // Checked before the gradient is created, so nothing has to be undone for a missing output.
  if (!out)
    return Error_MissingArgument;
  const int32_t geometry[4] = {(int32_t)px(x0), (int32_t)px(y0), (int32_t)px(x1), (int32_t)px(y1)};
  CanvasGradient *g = nullptr;
  int err = CanvasGradient_createLinear(geometry, &g);
  return gradientStyle(UIControl_Context2D_LinearGradient, g, err, out);
}

int UIControl_Context2D_Style_createRadialGradient(int32_t x0, int32_t y0, int32_t r0, int32_t x1,
                                                   int32_t y1, int32_t r1,
                                                   UIControl_Context2D_Style **out) {
  if (!out)
    return Error_MissingArgument;
  // Each circle is given as centre x, centre y and radius. Unlike the radius of an arc, these
  // radii are rounded to whole pixels.
  const int32_t geometry[6] = {(int32_t)px(x0), (int32_t)px(y0), (int32_t)px(r0),
                                (int32_t)px(x1), (int32_t)px(y1), (int32_t)px(r1)};
  CanvasGradient *g = nullptr;
  int err = CanvasGradient_createRadial(geometry, &g);
  return gradientStyle(UIControl_Context2D_RadialGradient, g, err, out);
}

int UIControl_Context2D_Style_createPattern(void *, int32_t, UIControl_Context2D_Style **out) {
  return styleCreate(UIControl_Context2D_Pattern, 0, out);
}

int UIControl_Context2D_Style_addColourStop(UIControl_Context2D_Style *s, int32_t offset,
                                            uint32_t colour) {
  if (!s)
    return Error_MissingArgument;
  // The kind has to be tested before value is used as a pointer, because in a colour style it
  // holds a number.
  if (s->kind != UIControl_Context2D_LinearGradient && s->kind != UIControl_Context2D_RadialGradient)
    return Error_BadArgument;
  if (!s->value)
    return Error_MissingArgument;
  // Unlike createColour, the colour here is 0xRRGGBBAA with its own alpha: 0x112233FF is an opaque
  // stop, while 0x112233 would mean red 0, green 0x11, blue 0x22 and alpha 0x33. The offset stays
  // in 16.16, so 0x8000 is halfway.
  CanvasGradient_Stop stop = {offset, bytesOf(colour)};
  return CanvasGradient_addColourStop((CanvasGradient *)s->value, &stop);
}

int UIControl_Context2D_Style_getCmd(const UIControl_Context2D_Style *s, int number,
                                     Canvas2D_Command *r) {
  if (!s || !r || !s->getCmd)
    return Error_MissingArgument;
  return s->getCmd(s, number, r);
}

int UIControl_Context2D_Style_createFromCanvas2D(Canvas2D *drawing, int number,
                                                 UIControl_Context2D_Style **out) {
  if (!drawing || !out)
    return Error_MissingArgument;
  Canvas2D_Command q = record(number);
  int err = Canvas2D_get(drawing, &q);
  if (err)
    return err;
  // The engine's value is already in the stored byte order, so it must not go through bytesOf
  // again.
  if (q.word[1] == Canvas2D_Style_Colour)
    return styleCreate(UIControl_Context2D_Colour, (intptr_t)(uint32_t)q.word[2], out);
  if (q.word[1] != Canvas2D_Style_Gradient)
    return 0; // a pattern: no style
  CanvasGradient *g = (CanvasGradient *)q.word[2];
  int type = CanvasGradient_getType(g);
  if (type != CanvasGradient_Linear && type != CanvasGradient_Radial) {
    *out = nullptr;
    return Error_BadArgument;
  }
  err = styleCreate(type == CanvasGradient_Linear ? UIControl_Context2D_LinearGradient
                                                  : UIControl_Context2D_RadialGradient,
                    (intptr_t)g, out);
  // The drawing object keeps its own hold on the gradient, so the new style needs a reference to
  // balance the one its destruction drops. It is added only after the style exists, which leaves
  // nothing to release on failure.
  if (!err)
    CanvasGradient_addRef(g);
  return err;
}

void UIControl_Context2D_Style_destroy(UIControl_Context2D_Style *s) {
  if (!s)
    return;
  // Only the gradient kinds hold a reference in value; for a colour it is a plain number that must
  // not be passed to the gradient code.
  if (s->kind == UIControl_Context2D_LinearGradient || s->kind == UIControl_Context2D_RadialGradient)
    CanvasGradient_destroy((CanvasGradient *)s->value);
  Pal_Mem_free(s);
}
