// The canvas, 2D-context and canvas-style interface classes (see
// ctrl_selector.h).
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/thread/pal_thread.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ierror.h"
#include "ui/controls/graphics/canvas.h"
#include "ui/interfaces/ctrl_selector.h"

namespace {

// Exposes a canvas control, its 2D drawing context and its fill and stroke styles as
// reference-counted interface objects over the UIControl implementation. IControlCanvasClass_new
// describes the class to the shared base constructor, passing fillCanvas, initialise and
// makeCanvas as callbacks. The canvas builds its context wrapper on the first getContext2D call
// and caches it; drawing calls go through that wrapper's method table to the implementation, whose
// integer codes become error objects. A style object holds one implementation style, which its
// create methods swap and the context's setters read. Callers must already hold the lock of the
// object's Kelda_Context, because the code here asserts it and does not take it.
typedef IControlBaseClass B;

// Stands in for an object's context when self is null. It yields null, so errors made for a null
// self carry no context.
Kelda_Context *threadContext() { return nullptr; }
void locked(Kelda_Context *ctx) {
  // Asserts that the caller holds the lock rather than acquiring it. An object without a context
  // has no lock to check, so null is skipped.
  if (ctx != nullptr) Comp_mutexHeldAssert(ctx, 1);
}
IErrorClass *bad(Kelda_Context *ctx) { return IError_createError(ctx, Error_BadArgument); }

/* ---- the canvas control ---- */

IErrorClass *initialise(B *self, const char *, intptr_t, UiModel *model) {
  if (self == nullptr) return bad(threadContext());
  // The string and integer arguments are ignored; the setup is left to the interactive base class.
  // A zero code comes back as a null error, which means success.
  int code = IControlInteractiveClass_initialise(self, model);
  return code != 0 ? IError_createError(self->base.context, code) : nullptr;
}

void fillCanvas(void *table) {
  IControlCanvas_Methods *t = (IControlCanvas_Methods *)table;
  // The whole interactive template has to be copied before the lines below, since it would
  // overwrite the canvas's own queryInterface and loadUiModel if it came later.
  t->interactive = IControlInteractive_Template;
  t->interactive.common.unknown.queryInterface = IControlCanvasClass_queryInterface;
  t->interactive.common.loadUiModel = IControlBaseClass_loadUiModel;
  t->getContext2D = IControlCanvasClass_getContext2D;
}

int makeCanvas(UIControlContext *context, UIControl_Control **out) {
  UIControl_Canvas *k = nullptr;
  // k starts null, so if creation fails without setting it, the caller receives a null control
  // along with the code and not an uninitialised pointer.
  int code = UIControl_Canvas_create(context, &k);
  *out = (UIControl_Control *)k;
  return code;
}

/* ---- the 2D context ---- */

ICtx2D *X(ICtx2D *o) { return o; }
// Yields a borrowed pointer; no reference is added for the caller.
UIControl_CanvasContext2D *ctxOf(ICtx2D *o) { return o != nullptr ? o->context : nullptr; }
// Needs a non-null object, because it reads the context from it. CTX_CALL guarantees that by
// returning early for a null self.
IErrorClass *result(ICtx2D *o, int code) { return IError_createError(o->base.context, code); }

// Forms the complete body of a drawing method. Because expr is pasted in as text, it is evaluated
// after the null check and the lock assertion, so the implementation is not reached with a null
// self. The macro expands to several statements with returns, so it must stand alone in a function
// body and not follow an unbraced if.
#define CTX_CALL(expr)                                                                                            \
  if (self == nullptr) return bad(threadContext());                                                             \
  locked(self->base.context);                                                                                    \
  return result(self, expr)

IErrorClass *beginPath(ICtx2D *self) { CTX_CALL(UIControl_CanvasContext2D_beginPath(ctxOf(self))); }
IErrorClass *closePath(ICtx2D *self) { CTX_CALL(UIControl_CanvasContext2D_closePath(ctxOf(self))); }
IErrorClass *rect(ICtx2D *self, int32_t x, int32_t y, int32_t w, int32_t h) {
  CTX_CALL(UIControl_CanvasContext2D_rect(ctxOf(self), x, y, w, h));
}
IErrorClass *clearRect(ICtx2D *self, int32_t x, int32_t y, int32_t w, int32_t h) {
  CTX_CALL(UIControl_CanvasContext2D_clearRect(ctxOf(self), x, y, w, h));
}
IErrorClass *fillRect(ICtx2D *self, int32_t x, int32_t y, int32_t w, int32_t h) {
  CTX_CALL(UIControl_CanvasContext2D_fillRect(ctxOf(self), x, y, w, h));
}
IErrorClass *strokeRect(ICtx2D *self, int32_t x, int32_t y, int32_t w, int32_t h) {
  CTX_CALL(UIControl_CanvasContext2D_strokeRect(ctxOf(self), x, y, w, h));
}
IErrorClass *drawImage(ICtx2D *, void *, int32_t, int32_t) { return nullptr; }
IErrorClass *moveTo(ICtx2D *self, int32_t x, int32_t y) { CTX_CALL(UIControl_CanvasContext2D_moveTo(ctxOf(self), x, y)); }
IErrorClass *lineTo(ICtx2D *self, int32_t x, int32_t y) { CTX_CALL(UIControl_CanvasContext2D_lineTo(ctxOf(self), x, y)); }
IErrorClass *clip(ICtx2D *self) { CTX_CALL(UIControl_CanvasContext2D_clip(ctxOf(self))); }
IErrorClass *fill(ICtx2D *self) { CTX_CALL(UIControl_CanvasContext2D_fill(ctxOf(self))); }
IErrorClass *stroke(ICtx2D *self) { CTX_CALL(UIControl_CanvasContext2D_stroke(ctxOf(self))); }
IErrorClass *arc(ICtx2D *self, int32_t x, int32_t y, int32_t r, int32_t start, int32_t end, int32_t direction) {
  CTX_CALL(UIControl_CanvasContext2D_arc(ctxOf(self), x, y, r, start, end, direction));
}
IErrorClass *bezierCurveTo(ICtx2D *self, int32_t a, int32_t b, int32_t c, int32_t d, int32_t x, int32_t y) {
  CTX_CALL(UIControl_CanvasContext2D_bezierCurveTo(ctxOf(self), a, b, c, d, x, y));
}
IErrorClass *quadraticCurveTo(ICtx2D *self, int32_t a, int32_t b, int32_t x, int32_t y) {
  CTX_CALL(UIControl_CanvasContext2D_quadraticCurveTo(ctxOf(self), a, b, x, y));
}
IErrorClass *translate(ICtx2D *self, int32_t x, int32_t y) {
  CTX_CALL(UIControl_CanvasContext2D_translate(ctxOf(self), x, y));
}
IErrorClass *setFillStyle(ICtx2D *self, IStyle *style) {
  // The wrapper is unpacked to its implementation style. A null wrapper, or one that holds no
  // style, passes null on to the implementation.
  CTX_CALL(UIControl_CanvasContext2D_setFillStyle(ctxOf(self), IControlCanvasStyleClass_getStyle(style)));
}
IErrorClass *setStrokeStyle(ICtx2D *self, IStyle *style) {
  CTX_CALL(UIControl_CanvasContext2D_setStrokeStyle(ctxOf(self), IControlCanvasStyleClass_getStyle(style)));
}
IErrorClass *setMitreLimit(ICtx2D *self, int32_t v) { CTX_CALL(UIControl_CanvasContext2D_setMitreLimit(ctxOf(self), v)); }
IErrorClass *setLineCap(ICtx2D *self, int32_t v) { CTX_CALL(UIControl_CanvasContext2D_setLineCap(ctxOf(self), v)); }
IErrorClass *setLineJoin(ICtx2D *self, int32_t v) { CTX_CALL(UIControl_CanvasContext2D_setLineJoin(ctxOf(self), v)); }
IErrorClass *setLineWidth(ICtx2D *self, int32_t v) { CTX_CALL(UIControl_CanvasContext2D_setLineWidth(ctxOf(self), v)); }
IErrorClass *setAlpha(ICtx2D *self, int32_t v) { CTX_CALL(UIControl_CanvasContext2D_setAlpha(ctxOf(self), v)); }
IErrorClass *setCompositeMode(ICtx2D *self, int32_t v) {
  CTX_CALL(UIControl_CanvasContext2D_setCompositeMode(ctxOf(self), v));
}
IErrorClass *rotate(ICtx2D *self, int32_t a) { CTX_CALL(UIControl_CanvasContext2D_rotate(ctxOf(self), a)); }
IErrorClass *scale(ICtx2D *self, int32_t x, int32_t y) { CTX_CALL(UIControl_CanvasContext2D_scale(ctxOf(self), x, y)); }
IErrorClass *save(ICtx2D *self) { CTX_CALL(UIControl_CanvasContext2D_save(ctxOf(self))); }
IErrorClass *restore(ICtx2D *self) { CTX_CALL(UIControl_CanvasContext2D_restore(ctxOf(self))); }

// Shared body of the integer getters. These have no error object to return, so a failing getter
// shows up just as the fallback, unless it wrote to value before failing. For example, getLineCap
// on a null self gives 1 and getLineJoin gives 3.
int32_t readValue(ICtx2D *self, int (*get)(UIControl_CanvasContext2D *, int32_t *), int32_t fallback) {
  if (self == nullptr) return fallback;
  locked(self->base.context);
  int32_t value = fallback;
  // Of the possible failures, running out of memory is the one passed on, through the error
  // library's signal; other codes are dropped here.
  Error_signalOomIfOom(get(ctxOf(self), &value));
  return value;
}
int32_t getMitreLimit(ICtx2D *self) { return readValue(self, UIControl_CanvasContext2D_getMitreLimit, 0); }
int32_t getLineCap(ICtx2D *self) { return readValue(self, UIControl_CanvasContext2D_getLineCap, 1); }
int32_t getLineJoin(ICtx2D *self) { return readValue(self, UIControl_CanvasContext2D_getLineJoin, 3); }
int32_t getLineWidth(ICtx2D *self) { return readValue(self, UIControl_CanvasContext2D_getLineWidth, 0); }
// Keeps the low eight bits, so the result lies between 0 and 255 whatever the implementation
// reports: 0x1FF becomes 255 and 0x100 becomes 0.
uint32_t getAlpha(ICtx2D *self) { return (uint32_t)readValue(self, UIControl_CanvasContext2D_getAlpha, 0) & 0xFF; }
int32_t getCompositeMode(ICtx2D *self) { return readValue(self, UIControl_CanvasContext2D_getCompositeMode, 10); }

// Shared body of the two style getters. Each successful call builds a new wrapper around the style
// the implementation hands out, so two calls in a row give two distinct wrapper objects, both
// owned by the caller.
IStyle *styleOf(ICtx2D *self, int (*get)(UIControl_CanvasContext2D *, UIControl_Context2D_Style **)) {
  if (self == nullptr) return nullptr;
  locked(self->base.context);
  UIControl_Context2D_Style *style = nullptr;
  int code = get(ctxOf(self), &style);
  Error_signalOomIfOom(code);
  if (code != 0 || style == nullptr) return nullptr;
  IStyle *object = IControlCanvasStyleClass_createFromStyle(self->base.context, style);
  // The wrapper takes over the style reference only when it was created. If that failed, the
  // reference still belongs to this function and would leak without the destroy.
  if (object == nullptr) UIControl_Context2D_Style_destroy(style);
  return object;
}
IStyle *getFillStyle(ICtx2D *self) { return styleOf(self, UIControl_CanvasContext2D_getFillStyle); }
IStyle *getStrokeStyle(ICtx2D *self) { return styleOf(self, UIControl_CanvasContext2D_getStrokeStyle); }

void fillContext(void *table) {
  IControlCanvasContext2D_Methods *t = (IControlCanvasContext2D_Methods *)table;
  // Fills the common reference-counting slots first; queryInterface is then replaced by the
  // context's own, so the order of these two steps matters.
  IUnknownBaseClass_fillMethods(&t->unknown);
  t->unknown.queryInterface = IControlCanvasContext2DClass_queryInterface;
  t->beginPath = beginPath;
  t->closePath = closePath;
  t->rect = rect;
  t->clearRect = clearRect;
  t->fillRect = fillRect;
  t->strokeRect = strokeRect;
  t->drawImage = drawImage;
  t->moveTo = moveTo;
  t->lineTo = lineTo;
  t->clip = clip;
  t->fill = fill;
  t->stroke = stroke;
  t->arc = arc;
  t->bezierCurveTo = bezierCurveTo;
  t->quadraticCurveTo = quadraticCurveTo;
  t->translate = translate;
  t->setFillStyle = setFillStyle;
  t->getFillStyle = getFillStyle;
  t->setStrokeStyle = setStrokeStyle;
  t->getStrokeStyle = getStrokeStyle;
  t->setMitreLimit = setMitreLimit;
  t->getMitreLimit = getMitreLimit;
  t->setLineCap = setLineCap;
  t->getLineCap = getLineCap;
  t->setLineJoin = setLineJoin;
  t->getLineJoin = getLineJoin;
  t->setLineWidth = setLineWidth;
  t->getLineWidth = getLineWidth;
  t->getAlpha = getAlpha;
  t->setAlpha = setAlpha;
  t->getCompositeMode = getCompositeMode;
  t->setCompositeMode = setCompositeMode;
  t->rotate = rotate;
  t->scale = scale;
  t->save = save;
  t->restore = restore;
}

void contextDestructor(IUnknownBaseClass *object) {
  ICtx2D *self = (ICtx2D *)object;
  locked(self->base.context);
  // Gives back the reference that IControlCanvasContext2DClass_create took. The context itself
  // lives on if the implementation still holds others.
  UIControl_CanvasContext2D_destroy(self->context);
  self->context = nullptr;
}

/* ---- styles ---- */

void fillStyle(void *table) {
  IControlCanvasStyle_Methods *t = (IControlCanvasStyle_Methods *)table;
  // As with the context table, the common slots come first so that the style's own queryInterface
  // is the one that stays.
  IUnknownBaseClass_fillMethods(&t->unknown);
  t->unknown.queryInterface = IControlCanvasStyleClass_queryInterface;
  t->createLinearGradient = IControlCanvasStyleClass_createLinearGradient;
  t->createRadialGradient = IControlCanvasStyleClass_createRadialGradient;
  t->createPattern = IControlCanvasStyleClass_createPattern;
  t->createFromColour = IControlCanvasStyleClass_createFromColour;
  t->addColourStop = IControlCanvasStyleClass_addColourStop;
}

void styleDestructor(IUnknownBaseClass *object) {
  IStyle *self = (IStyle *)object;
  locked(self->base.context);
  // The wrapper owns its style, whether a create method made it or createFromStyle took it over,
  // so it is destroyed here without asking where it came from.
  UIControl_Context2D_Style_destroy(self->style);
  self->style = nullptr;
}

// Replaces the held style by what make produced (none on failure).
IErrorClass *replace(IStyle *self, int code, UIControl_Context2D_Style *made) {
  // The old style goes even when code reports a failure, leaving the wrapper empty. getStyle then
  // returns null until a later create call succeeds. Callers make the new style before coming
  // here, so the old one is still intact while that runs.
  UIControl_Context2D_Style_destroy(self->style);
  self->style = code == 0 ? made : nullptr;
  return IError_createError(self->base.context, code);
}

} // namespace

/* ---- the canvas control ------------------------------------------------------------------- */

IUnknownBaseClass *IControlCanvasClass_new(Kelda_Context *ctx) {
  // The fields are filled by position. The two sizes, first the method table and then the object,
  // have the same type, so swapping them would compile without complaint and give the constructor
  // the wrong allocation sizes.
  IControlBase_ClassInfo info = {IControlCanvasClass_ID, IControlCanvas_SlotCount, sizeof(IControlCanvas_Methods),
                                 sizeof(IControlCanvasClass), fillCanvas, 7, IControlCanvasClass_destructor,
                                 initialise, makeCanvas};
  return (IUnknownBaseClass *)IControlBaseClass_construct(ctx, &info);
}

IUnknownBaseClass *IControlCanvasClass_queryInterface(IUnknownBaseClass *self, InterfaceID id) {
  // The ids this class answers to beyond what the base query handles. The count passed below must
  // match the length of this array.
  static const InterfaceID ids[] = {IControlCanvasClass_ID};
  return IControlBaseClass_queryClass(self, id, ids, 1);
}

// Returns the canvas's one context wrapper with a reference added for the caller, who must release
// it. Repeated calls give the same object, so drawing state set through one result is seen through
// the next. Null means a null self or a failed creation; a failure is not cached, so the next call
// tries again.
IUnknownBaseClass *IControlCanvasClass_getContext2D(B *self) {
  if (self == nullptr) return nullptr;
  locked(self->base.context);
  IControlCanvasClass *k = (IControlCanvasClass *)self;
  if (k->context2d == nullptr) {
    UIControl_CanvasContext2D *context = nullptr;
    int code = UIControl_Canvas_getContext2D((UIControl_Canvas *)GetControlImpl(self), &context);
    // There is no error object to return, so running out of memory is signalled separately. The
    // null test that follows covers the other failures.
    Error_signalOomIfOom(code);
    if (context == nullptr) return nullptr;
    IControlCanvasContext2DClass *wrapper = IControlCanvasContext2DClass_create(self->base.context, context);
    // The wrapper has taken its own reference by now, so the local one is dropped whether or not
    // the wrapper exists. Dropping it before the create call could free the context too early.
    UIControl_Object_destroy(&context->object);
    if (wrapper == nullptr) return nullptr;
    // The cache keeps the reference that came with creation; the destructor releases it.
    k->context2d = &wrapper->base;
  }
  // Runs on the first call as well, so the cache and the caller hold separate references and
  // either can let go first.
  IUnknownBaseClass_addRef(k->context2d);
  return k->context2d;
}

void IControlCanvasClass_destructor(IUnknownBaseClass *base) {
  B *self = (B *)base;
  if (self == nullptr) return;
  locked(self->base.context);
  IControlCanvasClass *k = (IControlCanvasClass *)self;
  // Drops just the cache's reference. An application that still holds the wrapper can keep it, and
  // through it the implementation context, beyond the life of the canvas.
  IUnknown_release(k->context2d);
  k->context2d = nullptr;
  IControlInteractiveClass_finalise(self);
  IControlBaseClass_destructor(base);
  // The implementation goes last, after the interactive and base clean-up, so those steps can
  // still reach the control through this object. Clearing the field afterwards leaves no pointer
  // to a released control.
  if (self->data.implementation != nullptr) UIControl_Object_destroy(&self->data.implementation->object);
  self->data.implementation = nullptr;
}

/* ---- the 2D context ----------------------------------------------------------------------- */

IControlCanvasContext2DClass *IControlCanvasContext2DClass_create(Kelda_Context *ctx,
                                                                  UIControl_CanvasContext2D *context) {
  if (ctx == nullptr || context == nullptr) return nullptr;
  ICtx2D *o = (ICtx2D *)IUnknownBaseClass_new(ctx, sizeof(ICtx2D), IControlCanvasContext2DClass_ID,
                                              IControlCanvasContext2D_SlotCount, fillContext, contextDestructor);
  if (o == nullptr) return nullptr;
  // The reference is taken once the wrapper exists, so the early returns above leave the context's
  // count unchanged. The caller keeps its own reference and must drop it separately, as
  // IControlCanvasClass_getContext2D does.
  UIControl_Object_addRef(&context->object);
  o->context = context;
  return X(o);
}

IUnknownBaseClass *IControlCanvasContext2DClass_queryInterface(IUnknownBaseClass *self, InterfaceID id) {
  // Accepts id 0 as well as the class's own id. A match adds a reference that the caller must
  // release; a mismatch changes nothing.
  if (self == nullptr || (id != 0 && id != IControlCanvasContext2DClass_ID)) return nullptr;
  IUnknownBaseClass_addRef(self);
  return self;
}

/* ---- styles ------------------------------------------------------------------------------- */

IControlCanvasStyleClass *IControlCanvasStyleClass_create(Kelda_Context *ctx, UiModel *) {
  if (ctx == nullptr) return nullptr;
  // The style field is not set here, yet replace and styleDestructor both pass it to the destroy
  // function. The code therefore relies on IUnknownBaseClass_new to hand back a cleared object.
  return (IStyle *)IUnknownBaseClass_new(ctx, sizeof(IStyle), IControlCanvasStyleClass_ID,
                                         IControlCanvasStyle_SlotCount, fillStyle, styleDestructor);
}

IControlCanvasStyleClass *IControlCanvasStyleClass_createFromStyle(Kelda_Context *ctx,
                                                                   UIControl_Context2D_Style *style) {
  if (ctx == nullptr || style == nullptr) return nullptr;
  IStyle *o = IControlCanvasStyleClass_create(ctx, nullptr);
  // Ownership of style moves into the wrapper with no extra reference. When null is returned, the
  // style still belongs to the caller, which styleOf relies on.
  if (o != nullptr) o->style = style;
  return o;
}

// The result is borrowed: it stays valid until the next create call on the wrapper or the
// wrapper's destruction, so callers must not destroy it.
UIControl_Context2D_Style *IControlCanvasStyleClass_getStyle(IStyle *self) {
  return self != nullptr ? self->style : nullptr;
}

IUnknownBaseClass *IControlCanvasStyleClass_queryInterface(IUnknownBaseClass *self, InterfaceID id) {
  if (self == nullptr || (id != 0 && id != IControlCanvasStyleClass_ID)) return nullptr;
  IUnknownBaseClass_addRef(self);
  return self;
}

IErrorClass *IControlCanvasStyleClass_createLinearGradient(IStyle *self, int32_t x0, int32_t y0, int32_t x1,
                                                           int32_t y1) {
  if (self == nullptr) return bad(threadContext());
  locked(self->base.context);
  UIControl_Context2D_Style *made = nullptr;
  int code = UIControl_Context2D_Style_createLinearGradient(x0, y0, x1, y1, &made);
  // Whatever was held before, even a plain colour, is discarded along with its colour stops.
  return replace(self, code, made);
}

IErrorClass *IControlCanvasStyleClass_createRadialGradient(IStyle *self, int32_t x0, int32_t y0, int32_t r0,
                                                           int32_t x1, int32_t y1, int32_t r1) {
  if (self == nullptr) return bad(threadContext());
  locked(self->base.context);
  UIControl_Context2D_Style *made = nullptr;
  int code = UIControl_Context2D_Style_createRadialGradient(x0, y0, r0, x1, y1, r1, &made);
  return replace(self, code, made);
}

IErrorClass *IControlCanvasStyleClass_createPattern(IStyle *self, void *, int32_t) {
  if (self == nullptr) return bad(threadContext());
  return nullptr;
}

IErrorClass *IControlCanvasStyleClass_createFromColour(IStyle *self, uint32_t colour) {
  if (self == nullptr) return bad(threadContext());
  locked(self->base.context);
  UIControl_Context2D_Style *made = nullptr;
  int code = UIControl_Context2D_Style_createColour(colour, &made);
  // One wrapper can change kind: a gradient it held is replaced by the colour.
  return replace(self, code, made);
}

IErrorClass *IControlCanvasStyleClass_addColourStop(IStyle *self, int32_t offset, uint32_t colour) {
  if (self == nullptr) return bad(threadContext());
  locked(self->base.context);
  // Edits the held style in place instead of swapping it, so stops must be added after the
  // gradient is created. A later create call throws them away with the old style.
  return IError_createError(self->base.context, UIControl_Context2D_Style_addColourStop(self->style, offset, colour));
}
