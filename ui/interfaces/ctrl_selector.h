// The selector panels and the canvas as interface classes.
//
// A math-path panel (0x1060010) and a transition list (0x106001F) are panel
// interface objects over the one-dimensional selector panels of
// ui/controls/panels/mathpath.h: they pass highlights, path types, display ranges,
// depth, input settings, drag margins and the settle animation through,
// flush the UE2 property cache in one batch, and turn the panels' select,
// highlight, visible-range and scroll events into calls of the client's
// selector event object.
//
// A canvas (0x1060002) is an interactive control whose one own slot hands
// out its drawing context (0x1060003), an interface object over the canvas
// control's 2D context; fill and stroke styles (0x1060004) are value
// objects over one style record each.
#pragma once

#include <stdint.h>

#include "ui/interfaces/ctrl_panel.h"

// Declared by name alone, since this header passes them by pointer; a caller that has to supply a
// Matrix needs its full definition from elsewhere.
struct Matrix;
struct UIControl_CanvasContext2D;
struct UIControl_Context2D_Style;

// The counts follow from the tables they extend: 103 panel slots plus 24 give 127 for math paths,
// 103 plus 16 give 119 for transition lists, and 73 interactive slots plus one give 74 for the
// canvas. The context and style tables start from the three unknown slots and add 36 and 5, for 39
// and 8.
enum {
  IControlMathPathClass_ID = 0x1060010,
  IControlTransitionListClass_ID = 0x106001F,
  IControlCanvasClass_ID = 0x1060002,
  IControlCanvasContext2DClass_ID = 0x1060003,
  IControlCanvasStyleClass_ID = 0x1060004,
  IControlMathPath_SlotCount = 127,
  IControlTransitionList_SlotCount = 119,
  IControlCanvas_SlotCount = 74,
  IControlCanvasContext2D_SlotCount = 39,
  IControlCanvasStyle_SlotCount = 8
};

// The selector events (select, changed, visible range, scroll) of math
// paths and transition lists to the client's selector event object.
uint32_t IControlSelector_deliver(void *record, struct UIControl_Control *source,
                                  const struct UIControl_Event *event);

/* ---- math paths --------------------------------------------------------------------------- */

typedef struct IControlMathPath_Methods {
  // The panel's table comes first and whole, so code that knows nothing but panels can use a math
  // path's table unchanged. The same holds for the transition list, grid, slider and list tables
  // below.
  IControlPanel_Methods panel;
  // The five highlight methods have the same order and slots, 103 to 107, in math paths,
  // transition lists, grids and lists. From 108 on the tables part: that slot is setType here,
  // getInputSettings in a transition list, setHighlight2d in a grid and getSelectionMode in a
  // list. A table must therefore be read through the type of its own class.
  void (*setHighlight)(IControlObj *self, int32_t index);                                  // 103
  int32_t (*getHighlight)(IControlObj *self);                                              // 104
  // Takes a signed distance, not an index as setHighlight does. The two signatures are equal, so a
  // wrong choice between them is not caught by the compiler.
  void (*nudgeHighlight)(IControlObj *self, int32_t step);                                 // 105
  int32_t (*getHighlightStyle)(IControlObj *self);                                         // 106
  IErrorClass *(*setHighlightStyle)(IControlObj *self, int32_t style);                     // 107
  IErrorClass *(*setType)(IControlObj *self, int32_t type);                                // 108
  int32_t (*getType)(IControlObj *self);                                                   // 109
  IErrorClass *(*pauseAnimation)(IControlObj *self);                                       // 110
  IErrorClass *(*resumeAnimation)(IControlObj *self);                                      // 111
  // The two ends travel together in both directions; to change one of them, read the pair first
  // and pass the other back as it was.
  IErrorClass *(*getDisplayRange)(IControlObj *self, int32_t *first, int32_t *second);     // 112
  IErrorClass *(*setDisplayRange)(IControlObj *self, int32_t first, int32_t second);       // 113
  IErrorClass *(*getDepthProperties)(IControlObj *self, int32_t *a, int32_t *b);           // 114
  IErrorClass *(*setDepthProperties)(IControlObj *self, int32_t a, int32_t b);             // 115
  IErrorClass *(*getInputSettings)(IControlObj *self, int32_t *a, int32_t *b);             // 116
  IErrorClass *(*setInputSettings)(IControlObj *self, int32_t a, int32_t b);               // 117
  // Fills a matrix that the caller provides; the pointer is an output, and the result says whether
  // it was filled.
  IErrorClass *(*get3dBaseMatrixNormal)(IControlObj *self, struct Matrix *matrix);         // 118
  IErrorClass *(*get3dBaseMatrixSelectedFillView)(IControlObj *self, struct Matrix *matrix); // 119
  IErrorClass *(*getDragMargins)(IControlObj *self, int32_t *a, int32_t *b);               // 120
  IErrorClass *(*setDragMargins)(IControlObj *self, int32_t a, int32_t b);                 // 121
  // Type and options are set in one call, so a caller that wants to change just the options has to
  // read the type with the getter below first. The duration has its own pair of slots.
  IErrorClass *(*setSettleAnimationType)(IControlObj *self, int32_t type, int32_t options); // 122
  IErrorClass *(*getSettleAnimationType)(IControlObj *self, int32_t *type, int32_t *options); // 123
  IErrorClass *(*setSettleAnimationDuration)(IControlObj *self, int32_t duration);         // 124
  int32_t (*getSettleAnimationDuration)(IControlObj *self);                                // 125
  // Two things differ from updatePanel: there are no scroll values, so mode3d follows extent
  // directly, and flags is not the last parameter, for inputA and inputB come behind it. The
  // integers convert into each other silently, so an argument list copied from another update
  // method would compile and arrive shifted.
  IErrorClass *(*updateMathPath)(IControlObj *self, const int32_t *values, const uint32_t *dirty,
                                 int32_t originX, int32_t originY, int32_t visible, int32_t enabled,
                                 intptr_t userData, int32_t caching, int32_t clipping, int32_t extent,
                                 int32_t mode3d, int32_t zBuffer, int32_t focusMode, int32_t rangeFirst,
                                 int32_t rangeSecond, int32_t type, int32_t highlight, int32_t style,
                                 int32_t depthA, int32_t depthB, uint32_t flags, int32_t inputA,
                                 int32_t inputB); // 126
} IControlMathPath_Methods;
// The four slots named here cut the table into stretches: an added or lost method moves the next
// named one away from its number. The size check below covers what lies behind the last.
ICONTROL_SLOT(IControlMathPath_Methods, setHighlight, 103);
ICONTROL_SLOT(IControlMathPath_Methods, setType, 108);
ICONTROL_SLOT(IControlMathPath_Methods, get3dBaseMatrixNormal, 118);
ICONTROL_SLOT(IControlMathPath_Methods, updateMathPath, 126);
static_assert(sizeof(IControlMathPath_Methods) == IControlMathPath_SlotCount * sizeof(void *));

// Returns the general interface pointer, as the other constructor functions in this header do. The
// name, argument and model are no part of this call; they belong to initialise, declared next.
IUnknownBaseClass *IControlMathPathClass_new(Kelda_Context *ctx);
IErrorClass *IControlMathPathClass_initialise(IControlBaseClass *self, const char *name, intptr_t argument,
                                              struct UiModel *model);
// Answers for the class's own id, 0x1060010; asking through it is how a holder of a bare interface
// pointer can find out whether the math-path slots from 103 on may be used.
IUnknownBaseClass *IControlMathPathClass_queryInterface(IUnknownBaseClass *self, InterfaceID id);
// The event set is split over maskLow and maskHigh, and deregisterEventHandler takes the same list
// of arguments. Use the same client pointer and mask words in both, so that the call that ends a
// registration describes the one that began it.
IErrorClass *IControlMathPathClass_registerEventHandler(IControlBaseClass *self, intptr_t ignored,
                                                        uint32_t maskLow, uint32_t maskHigh,
                                                        IUnknownBaseClass *client);
IErrorClass *IControlMathPathClass_deregisterEventHandler(IControlBaseClass *self, intptr_t ignored,
                                                          uint32_t maskLow, uint32_t maskHigh,
                                                          IUnknownBaseClass *client);
// Has the shape of the loader slot that setStyle and applyStyle reach through the table, so
// math-path properties of a style are picked up without the caller knowing the class.
IErrorClass *IControlMathPathClass_loadUiModel(IControlBaseClass *self, struct UiModel *model,
                                               const char *name, int32_t trigger);
// One property per call: number says which, value may carry a number or a text, and self is the
// object as an untyped pointer. Handlers of this shape return 0 in the base class to let the
// enumeration go on, and a new one should keep to that.
int IControlMathPathClass_handleMathPathProperty(struct UiModel *model, int32_t number,
                                                 const struct UiModel_Value *value, void *self);
// The first argument is the registration's record and not the math path. Passing the object here
// would compile, because the parameter is a void pointer.
uint32_t IControlMathPathClass_onEventhandler(void *record, struct UIControl_Control *source,
                                              const struct UIControl_Event *event);
// Returns nothing, so a caller that needs to know whether the index was taken has to ask
// getHighlight afterwards.
void IControlMathPathClass_setHighlight(IControlBaseClass *self, int32_t index);
int32_t IControlMathPathClass_getHighlight(IControlBaseClass *self);
void IControlMathPathClass_nudgeHighlight(IControlBaseClass *self, int32_t step);
int32_t IControlMathPathClass_getHighlightStyle(IControlBaseClass *self);
// Reports through an error object, unlike setHighlight above; the result has to be tested against
// null and released if it is not.
IErrorClass *IControlMathPathClass_setHighlightStyle(IControlBaseClass *self, int32_t style);
// Client kinds 1 to 10 (bit 30 kept); others set kind 0 and give error 8.
IErrorClass *IControlMathPathClass_setType(IControlBaseClass *self, int32_t type);
// Implementation kinds 4, 5 and 9 (and above) read back as 1.
int32_t IControlMathPathClass_getType(IControlBaseClass *self);
// Pausing and resuming are two calls without an argument, and neither hands back a state; a caller
// that pauses has to remember to resume on each of its own ways out.
IErrorClass *IControlMathPathClass_pauseAnimation(IControlBaseClass *self);
IErrorClass *IControlMathPathClass_resumeAnimation(IControlBaseClass *self);
IErrorClass *IControlMathPathClass_getDisplayRange(IControlBaseClass *self, int32_t *first, int32_t *second);
IErrorClass *IControlMathPathClass_setDisplayRange(IControlBaseClass *self, int32_t first, int32_t second);
// Defaults (0, 0) go into the non-null outs first; a null out gives 8.
IErrorClass *IControlMathPathClass_getDepthProperties(IControlBaseClass *self, int32_t *a, int32_t *b);
IErrorClass *IControlMathPathClass_setDepthProperties(IControlBaseClass *self, int32_t a, int32_t b);
// Defaults (0, 0x10000) go into the non-null outs first; a null out gives 8.
IErrorClass *IControlMathPathClass_getInputSettings(IControlBaseClass *self, int32_t *a, int32_t *b);
IErrorClass *IControlMathPathClass_setInputSettings(IControlBaseClass *self, int32_t a, int32_t b);
// The two matrix getters have the same signature and differ in which of the two views they
// describe, so the name is the one thing that tells them apart at the call.
IErrorClass *IControlMathPathClass_get3dBaseMatrixNormal(IControlBaseClass *self, struct Matrix *matrix);
IErrorClass *IControlMathPathClass_get3dBaseMatrixSelectedFillView(IControlBaseClass *self,
                                                                   struct Matrix *matrix);
IErrorClass *IControlMathPathClass_getDragMargins(IControlBaseClass *self, int32_t *a, int32_t *b);
IErrorClass *IControlMathPathClass_setDragMargins(IControlBaseClass *self, int32_t a, int32_t b);
// Type comes before options here and in the getter; both are int32_t, so the compiler does not
// notice an exchange.
IErrorClass *IControlMathPathClass_setSettleAnimationType(IControlBaseClass *self, int32_t type, int32_t options);
IErrorClass *IControlMathPathClass_getSettleAnimationType(IControlBaseClass *self, int32_t *type,
                                                          int32_t *options);
IErrorClass *IControlMathPathClass_setSettleAnimationDuration(IControlBaseClass *self, int32_t duration);
int32_t IControlMathPathClass_getSettleAnimationDuration(IControlBaseClass *self);
// Carries the math path's own values behind the panel's, in pairs: range, then type, highlight and
// style, then depth, then flags, then input. Values whose flag is not set need no meaningful
// content, but their places in the argument list still have to be filled.
IErrorClass *IControlMathPathClass_updateMathPath(IControlBaseClass *self, const int32_t *values,
                                                  const uint32_t *dirty, int32_t originX, int32_t originY,
                                                  int32_t visible, int32_t enabled, intptr_t userData,
                                                  int32_t caching, int32_t clipping, int32_t extent,
                                                  int32_t mode3d, int32_t zBuffer, int32_t focusMode,
                                                  int32_t rangeFirst, int32_t rangeSecond, int32_t type,
                                                  int32_t highlight, int32_t style, int32_t depthA,
                                                  int32_t depthB, uint32_t flags, int32_t inputA,
                                                  int32_t inputB);

/* ---- transition lists --------------------------------------------------------------------- */

typedef struct IControlTransitionList_Methods {
  // Has 16 slots of its own. Compared with the math path's 24, the ten for type, pausing, display
  // range, depth and matrices are absent and the two for wrapping are new: 24 - 10 + 2 = 16.
  IControlPanel_Methods panel;
  void (*setHighlight)(IControlObj *self, int32_t index);                                  // 103
  int32_t (*getHighlight)(IControlObj *self);                                              // 104
  void (*nudgeHighlight)(IControlObj *self, int32_t step);                                 // 105
  int32_t (*getHighlightStyle)(IControlObj *self);                                         // 106
  IErrorClass *(*setHighlightStyle)(IControlObj *self, int32_t style);                     // 107
  // Slot 108 here, but 116 in a math path, although name and signature agree. The two tables are
  // not interchangeable beyond slot 107.
  IErrorClass *(*getInputSettings)(IControlObj *self, int32_t *a, int32_t *b);             // 108
  IErrorClass *(*setInputSettings)(IControlObj *self, int32_t a, int32_t b);               // 109
  IErrorClass *(*getDragMargins)(IControlObj *self, int32_t *a, int32_t *b);               // 110
  IErrorClass *(*setDragMargins)(IControlObj *self, int32_t a, int32_t b);                 // 111
  IErrorClass *(*setSettleAnimationType)(IControlObj *self, int32_t type, int32_t options); // 112
  IErrorClass *(*getSettleAnimationType)(IControlObj *self, int32_t *type, int32_t *options); // 113
  IErrorClass *(*setSettleAnimationDuration)(IControlObj *self, int32_t duration);         // 114
  int32_t (*getSettleAnimationDuration)(IControlObj *self);                                // 115
  // The flag is an int32_t in both directions; the getter returns it directly and so has no way to
  // report a failure.
  IErrorClass *(*setWrapping)(IControlObj *self, int32_t wrapping);                        // 116
  int32_t (*getWrapping)(IControlObj *self);                                               // 117
  // Like updateMathPath it leaves out the scroll values and puts inputA and inputB behind the
  // flags. Range, type and depth are absent, so highlight follows focusMode at once.
  IErrorClass *(*updateTransitionList)(IControlObj *self, const int32_t *values, const uint32_t *dirty,
                                       int32_t originX, int32_t originY, int32_t visible,
                                       int32_t enabled, intptr_t userData, int32_t caching,
                                       int32_t clipping, int32_t extent, int32_t mode3d, int32_t zBuffer,
                                       int32_t focusMode, int32_t highlight, int32_t style,
                                       uint32_t flags, int32_t inputA, int32_t inputB); // 118
} IControlTransitionList_Methods;
// Slot 108 is the first one that differs from the math path's table, which makes it the place
// where a mix-up of the two would begin to show.
ICONTROL_SLOT(IControlTransitionList_Methods, getInputSettings, 108);
ICONTROL_SLOT(IControlTransitionList_Methods, updateTransitionList, 118);
static_assert(sizeof(IControlTransitionList_Methods) == IControlTransitionList_SlotCount * sizeof(void *));

// Creates an object whose table has 119 slots, against 127 for a math path; calling a math-path
// slot above 118 on it would read past the end of the table.
IUnknownBaseClass *IControlTransitionListClass_new(Kelda_Context *ctx);
IErrorClass *IControlTransitionListClass_initialise(IControlBaseClass *self, const char *name,
                                                    intptr_t argument, struct UiModel *model);
IUnknownBaseClass *IControlTransitionListClass_queryInterface(IUnknownBaseClass *self, InterfaceID id);
// The first argument after self is ignored, but it still has to be passed, since the slot's
// signature is shared with the other control classes.
IErrorClass *IControlTransitionListClass_registerEventHandler(IControlBaseClass *self, intptr_t ignored,
                                                              uint32_t maskLow, uint32_t maskHigh,
                                                              IUnknownBaseClass *client);
IErrorClass *IControlTransitionListClass_deregisterEventHandler(IControlBaseClass *self, intptr_t ignored,
                                                                uint32_t maskLow, uint32_t maskHigh,
                                                                IUnknownBaseClass *client);
IErrorClass *IControlTransitionListClass_loadUiModel(IControlBaseClass *self, struct UiModel *model,
                                                     const char *name, int32_t trigger);
// Takes a record, an event source and the event, the same shape as IControlSelector_deliver, which
// serves the events that math paths and transition lists have in common.
uint32_t IControlTransitionListClass_onEventhandler(void *record, struct UIControl_Control *source,
                                                    const struct UIControl_Event *event);
// The functions from here to updateTransitionList follow the order of slots 103 to 118, so a new
// one is best put at the same place in both lists; the table decides which slot it gets.
void IControlTransitionListClass_setHighlight(IControlBaseClass *self, int32_t index);
int32_t IControlTransitionListClass_getHighlight(IControlBaseClass *self);
void IControlTransitionListClass_nudgeHighlight(IControlBaseClass *self, int32_t step);
int32_t IControlTransitionListClass_getHighlightStyle(IControlBaseClass *self);
IErrorClass *IControlTransitionListClass_setHighlightStyle(IControlBaseClass *self, int32_t style);
IErrorClass *IControlTransitionListClass_getInputSettings(IControlBaseClass *self, int32_t *a, int32_t *b);
IErrorClass *IControlTransitionListClass_setInputSettings(IControlBaseClass *self, int32_t a, int32_t b);
IErrorClass *IControlTransitionListClass_getDragMargins(IControlBaseClass *self, int32_t *a, int32_t *b);
IErrorClass *IControlTransitionListClass_setDragMargins(IControlBaseClass *self, int32_t a, int32_t b);
IErrorClass *IControlTransitionListClass_setSettleAnimationType(IControlBaseClass *self, int32_t type,
                                                                int32_t options);
IErrorClass *IControlTransitionListClass_getSettleAnimationType(IControlBaseClass *self, int32_t *type,
                                                                int32_t *options);
IErrorClass *IControlTransitionListClass_setSettleAnimationDuration(IControlBaseClass *self, int32_t duration);
int32_t IControlTransitionListClass_getSettleAnimationDuration(IControlBaseClass *self);
IErrorClass *IControlTransitionListClass_setWrapping(IControlBaseClass *self, int32_t wrapping);
int32_t IControlTransitionListClass_getWrapping(IControlBaseClass *self);
// The flag word is the third parameter from the end. Adding a value means extending the table
// entry, this declaration and the calls together, or the arguments shift against the parameters.
IErrorClass *IControlTransitionListClass_updateTransitionList(
    IControlBaseClass *self, const int32_t *values, const uint32_t *dirty, int32_t originX, int32_t originY,
    int32_t visible, int32_t enabled, intptr_t userData, int32_t caching, int32_t clipping, int32_t extent,
    int32_t mode3d, int32_t zBuffer, int32_t focusMode, int32_t highlight, int32_t style, uint32_t flags,
    int32_t inputA, int32_t inputB);

/* ---- canvases ----------------------------------------------------------------------------- */

typedef struct IControlCanvasClass {
  // First member, so that the canvas can be handled through a pointer to its interactive or base
  // part.
  IControlInteractiveClass interactive;
  // Null until a context interface has been made. Once set, the cache holds its own reference, and
  // getContext2D adds another for the caller, so the interface is counted twice while one caller
  // holds it. A caller that forgets to release keeps it alive beyond the canvas.
  IUnknownBaseClass *context2d; // the cached 2D-context interface (one reference), or null
} IControlCanvasClass;

typedef struct IControlCanvas_Methods {
  IControlInteractive_Methods interactive;
  // Returns the interface itself and not an error object. The one slot past the interactive table
  // is number 73, the same number that show has in a panel, so a canvas must never be treated as a
  // panel.
  IUnknownBaseClass *(*getContext2D)(IControlObj *self); // 73
} IControlCanvas_Methods;
static_assert(sizeof(IControlCanvas_Methods) == IControlCanvas_SlotCount * sizeof(void *));

typedef struct IControlCanvasContext2DClass {
  IUnknownBaseClass base;
  // The reference keeps the drawing context in existence while an interface object points at it,
  // whatever happens to the canvas control in the meantime.
  struct UIControl_CanvasContext2D *context; // one reference
} IControlCanvasContext2DClass;

typedef struct IControlCanvasStyleClass {
  IUnknownBaseClass base;
  // Freed with the object, and replaced when another kind of style is made in it. It is null in an
  // object fresh from create, so code that reads it has to be ready for that.
  struct UIControl_Context2D_Style *style; // owned, or null
} IControlCanvasStyleClass;

// Short names that keep the two tables below readable; they are the same types as the long names.
typedef IControlCanvasContext2DClass ICtx2D;
typedef IControlCanvasStyleClass IStyle;
// Drawing goes through 36 slots after the three unknown ones. Apart from the getters they return
// an error object or null, so each drawing call leaves something to check and, on failure, to
// release.
typedef struct IControlCanvasContext2D_Methods {
  IUnknown_Methods unknown;
  IErrorClass *(*beginPath)(ICtx2D *self);                                                  // 3
  IErrorClass *(*closePath)(ICtx2D *self);                                                  // 4
  IErrorClass *(*rect)(ICtx2D *self, int32_t x, int32_t y, int32_t w, int32_t h);           // 5
  IErrorClass *(*clearRect)(ICtx2D *self, int32_t x, int32_t y, int32_t w, int32_t h);      // 6
  IErrorClass *(*fillRect)(ICtx2D *self, int32_t x, int32_t y, int32_t w, int32_t h);       // 7
  IErrorClass *(*strokeRect)(ICtx2D *self, int32_t x, int32_t y, int32_t w, int32_t h);     // 8
  // The image is an untyped pointer, so the compiler cannot check what is passed; x and y place
  // it, and there are no parameters for a size.
  IErrorClass *(*drawImage)(ICtx2D *self, void *image, int32_t x, int32_t y);               // 9
  IErrorClass *(*moveTo)(ICtx2D *self, int32_t x, int32_t y);                               // 10
  IErrorClass *(*lineTo)(ICtx2D *self, int32_t x, int32_t y);                               // 11
  IErrorClass *(*clip)(ICtx2D *self);                                                       // 12
  IErrorClass *(*fill)(ICtx2D *self);                                                       // 13
  IErrorClass *(*stroke)(ICtx2D *self);                                                     // 14
  // Seven arguments after the object count, six of them int32_t here: centre, radius, start, end
  // and direction. Start and end are easily exchanged, and the direction is what tells the two
  // possible arcs between them apart.
  IErrorClass *(*arc)(ICtx2D *self, int32_t x, int32_t y, int32_t r, int32_t start, int32_t end,
                      int32_t direction);                                                   // 15
  // The two control points come first and the end point last; the curve's start is not a
  // parameter, because it is the point the path has reached so far. The quadratic form below works
  // the same way with one control point.
  IErrorClass *(*bezierCurveTo)(ICtx2D *self, int32_t c1x, int32_t c1y, int32_t c2x, int32_t c2y, int32_t x,
                                int32_t y);                                                 // 16
  IErrorClass *(*quadraticCurveTo)(ICtx2D *self, int32_t cx, int32_t cy, int32_t x, int32_t y); // 17
  IErrorClass *(*translate)(ICtx2D *self, int32_t x, int32_t y);                            // 18
  // Styles are passed as interface objects, not as colours: a plain colour first needs a style
  // object filled by createFromColour.
  IErrorClass *(*setFillStyle)(ICtx2D *self, IStyle *style);                                // 19
  IStyle *(*getFillStyle)(ICtx2D *self);                                                    // 20
  IErrorClass *(*setStrokeStyle)(ICtx2D *self, IStyle *style);                              // 21
  IStyle *(*getStrokeStyle)(ICtx2D *self);                                                  // 22
  IErrorClass *(*setMitreLimit)(ICtx2D *self, int32_t limit);                               // 23
  int32_t (*getMitreLimit)(ICtx2D *self);                                                   // 24
  IErrorClass *(*setLineCap)(ICtx2D *self, int32_t cap);                                    // 25
  int32_t (*getLineCap)(ICtx2D *self);                                                      // 26
  IErrorClass *(*setLineJoin)(ICtx2D *self, int32_t join);                                  // 27
  int32_t (*getLineJoin)(ICtx2D *self);                                                     // 28
  IErrorClass *(*setLineWidth)(ICtx2D *self, int32_t width);                                // 29
  int32_t (*getLineWidth)(ICtx2D *self);                                                    // 30
  // From here to slot 34 the getter comes before the setter, while slots 19 to 30 have the setter
  // first. The getter also returns uint32_t where the setter takes int32_t. Sorting the pairs to
  // match would change the slot numbers.
  uint32_t (*getAlpha)(ICtx2D *self);                                                       // 31
  IErrorClass *(*setAlpha)(ICtx2D *self, int32_t alpha);                                    // 32
  int32_t (*getCompositeMode)(ICtx2D *self);                                                // 33
  IErrorClass *(*setCompositeMode)(ICtx2D *self, int32_t mode);                             // 34
  IErrorClass *(*rotate)(ICtx2D *self, int32_t angle);                                      // 35
  IErrorClass *(*scale)(ICtx2D *self, int32_t x, int32_t y);                                // 36
  // Save and restore belong in pairs: style, transform or clip changes made between them are meant
  // to last until the restore.
  IErrorClass *(*save)(ICtx2D *self);                                                       // 37
  IErrorClass *(*restore)(ICtx2D *self);                                                    // 38
} IControlCanvasContext2D_Methods;
static_assert(sizeof(IControlCanvasContext2D_Methods) == IControlCanvasContext2D_SlotCount * sizeof(void *));

// The create methods fill the object they are called on and return an error or null; they do not
// return a new style object. One object can thus be given a gradient first and a colour later.
typedef struct IControlCanvasStyle_Methods {
  IUnknown_Methods unknown;
  IErrorClass *(*createLinearGradient)(IStyle *self, int32_t x0, int32_t y0, int32_t x1, int32_t y1); // 3
  IErrorClass *(*createRadialGradient)(IStyle *self, int32_t x0, int32_t y0, int32_t r0, int32_t x1, int32_t y1,
                                       int32_t r1);                                                  // 4
  // Takes an untyped image pointer like drawImage; repetition is a plain number, so neither
  // argument is checked by the compiler.
  IErrorClass *(*createPattern)(IStyle *self, void *image, int32_t repetition);                      // 5
  IErrorClass *(*createFromColour)(IStyle *self, uint32_t colour);                                   // 6
  // Colour stops are part of a gradient, so one of the two gradient methods has to be called on
  // the object first.
  IErrorClass *(*addColourStop)(IStyle *self, int32_t offset, uint32_t colour);                      // 7
} IControlCanvasStyle_Methods;
static_assert(sizeof(IControlCanvasStyle_Methods) == IControlCanvasStyle_SlotCount * sizeof(void *));

IUnknownBaseClass *IControlCanvasClass_new(Kelda_Context *ctx);
IUnknownBaseClass *IControlCanvasClass_queryInterface(IUnknownBaseClass *self, InterfaceID id);
// The same context interface on every call, with a reference for the
// caller; null for a null object or when it cannot be made.
IUnknownBaseClass *IControlCanvasClass_getContext2D(IControlBaseClass *self);
// Has the cached context interface to release besides what an interactive control gives up. A
// caller's own reference on that interface is not touched by this.
void IControlCanvasClass_destructor(IUnknownBaseClass *self);

// Null for a null engine context or context; takes its own reference.
IControlCanvasContext2DClass *IControlCanvasContext2DClass_create(Kelda_Context *ctx,
                                                                  struct UIControl_CanvasContext2D *context);
// Answers for 0x1060003, the id of the drawing context. The canvas has 0x1060002 and its own query
// function, so the way from one to the other is getContext2D and not a query.
IUnknownBaseClass *IControlCanvasContext2DClass_queryInterface(IUnknownBaseClass *self, InterfaceID id);

// A style object holding no style (the model is not used).
IControlCanvasStyleClass *IControlCanvasStyleClass_create(Kelda_Context *ctx, struct UiModel *model);
// Takes style over; null (the style left to the caller) on failure.
IControlCanvasStyleClass *IControlCanvasStyleClass_createFromStyle(Kelda_Context *ctx,
                                                                   struct UIControl_Context2D_Style *style);
// Returns the record the object owns, which may be null. The pointer is good as long as the object
// lives and keeps that style; a caller must not free it.
struct UIControl_Context2D_Style *IControlCanvasStyleClass_getStyle(IControlCanvasStyleClass *self);
IUnknownBaseClass *IControlCanvasStyleClass_queryInterface(IUnknownBaseClass *self, InterfaceID id);
// The two points arrive as four coordinates, start before end. The radial form puts a radius
// behind each point, so its third argument is a radius where this one has the second point's x.
IErrorClass *IControlCanvasStyleClass_createLinearGradient(IStyle *self, int32_t x0, int32_t y0, int32_t x1,
                                                           int32_t y1);
IErrorClass *IControlCanvasStyleClass_createRadialGradient(IStyle *self, int32_t x0, int32_t y0, int32_t r0,
                                                           int32_t x1, int32_t y1, int32_t r1);
IErrorClass *IControlCanvasStyleClass_createPattern(IStyle *self, void *image, int32_t repetition);
// The colour is an unsigned word, as in addColourStop, where it follows the offset.
IErrorClass *IControlCanvasStyleClass_createFromColour(IStyle *self, uint32_t colour);
IErrorClass *IControlCanvasStyleClass_addColourStop(IStyle *self, int32_t offset, uint32_t colour);

/* ---- grids -------------------------------------------------------------------------------- */

enum {
  IControlGridClass_ID = 0x106000F,
  IControlGrid_SlotCount = 135,
  IControlGrid_TypeFlags = 0x3F000 // passed to and from the grid unchanged
};

typedef struct IControlGridClass {
  IControlPanelClass panel;
  // Counted, so the attached slider stays in existence while the grid may still use it. The grid's
  // own destructor has this reference to give back, or the slider would never be freed.
  IUnknownBaseClass *slider; // the attached slider interface (one reference), or null
} IControlGridClass;

// Adds 32 slots, 103 to 134, to the panel's. Many of the setters here return void, so a refused
// value is not reported; the ones with an IErrorClass result follow the usual rule of null for
// success.
typedef struct IControlGrid_Methods {
  IControlPanel_Methods panel;
  void (*setHighlight)(IControlObj *self, int32_t index);                                   // 103
  int32_t (*getHighlight)(IControlObj *self);                                               // 104
  void (*nudgeHighlight)(IControlObj *self, int32_t step);                                  // 105
  int32_t (*getHighlightStyle)(IControlObj *self);                                          // 106
  IErrorClass *(*setHighlightStyle)(IControlObj *self, int32_t style);                      // 107
  // Names a cell by column and row, in this order, where setHighlight uses one running index. The
  // getter and the nudge below keep the same order.
  void (*setHighlight2d)(IControlObj *self, int32_t column, int32_t row);                   // 108
  void (*getHighlight2d)(IControlObj *self, int32_t *column, int32_t *row);                 // 109
  void (*nudgeHighlight2d)(IControlObj *self, int32_t columns, int32_t rows);               // 110
  void (*setInertiaConfig)(IControlObj *self, int32_t a, int32_t b);                        // 111
  void (*getInertiaConfig)(IControlObj *self, int32_t *a, int32_t *b);                      // 112
  void (*setColumnCount)(IControlObj *self, int32_t count);                                 // 113
  int32_t (*getColumnCount)(IControlObj *self);                                             // 114
  void (*setRowCount)(IControlObj *self, int32_t count);                                    // 115
  int32_t (*getRowCount)(IControlObj *self);                                                // 116
  // The word holds a kind and flags. The flag part, 0x3F000, is bits 12 to 17 and passes through
  // unchanged: in 0x5002 the flags are 0x5000, and what remains is the kind that
  // IControlGrid_typeToGrid translates.
  void (*setType)(IControlObj *self, int32_t type);                                         // 117
  int32_t (*getType)(IControlObj *self);                                                    // 118
  void (*setCellSize)(IControlObj *self, int32_t width, int32_t height);                    // 119
  void (*getCellSize)(IControlObj *self, int32_t *width, int32_t *height);                  // 120
  // The unit has a setter and no getter, so a caller that needs to know it later has to remember
  // what it set.
  void (*setCellSizeUnits)(IControlObj *self, int32_t units);                               // 121
  // Sets the size of one cell by its index, where setCellSize gives one size for the grid; index
  // comes first, then width and height.
  IErrorClass *(*setCellSizeByIndex)(IControlObj *self, int32_t index, int32_t width, int32_t height); // 122
  void (*setZoomFactor)(IControlObj *self, int32_t factor);                                 // 123
  void (*getZoomFactor)(IControlObj *self, int32_t *factor);                                // 124
  void (*setCellSeparation)(IControlObj *self, int32_t x, int32_t y);                       // 125
  void (*getCellSeparation)(IControlObj *self, int32_t *x, int32_t *y);                     // 126
  IErrorClass *(*getScrollForCell)(IControlObj *self, int32_t index, int32_t *x, int32_t *y); // 127
  // Four values come out but setScrollDetails takes two, so what was read here cannot be passed
  // back as it stands.
  IErrorClass *(*getScrollDetails)(IControlObj *self, int32_t *a, int32_t *b, int32_t *c, int32_t *d); // 128
  IErrorClass *(*setScrollDetails)(IControlObj *self, int32_t x, int32_t y);                // 129
  // A grid scrolls in two directions and has four margins; math paths, transition lists and lists
  // have methods of the same name with two. A call written for one of those does not fit this
  // table.
  IErrorClass *(*getDragMargins)(IControlObj *self, int32_t *a, int32_t *b, int32_t *c, int32_t *d); // 130
  IErrorClass *(*setDragMargins)(IControlObj *self, int32_t a, int32_t b, int32_t c, int32_t d); // 131
  // Not the last slot, unlike the update methods of the other classes: attachSlider and
  // setActiveArea follow it. The highlight can be given as an index and as column and row;
  // separate parameters carry the two forms, and flags is the last argument again.
  IErrorClass *(*updateGrid)(IControlObj *self, const int32_t *values, const uint32_t *dirty, int32_t originX,
                             int32_t originY, int32_t visible, int32_t enabled, intptr_t userData,
                             int32_t caching, int32_t clipping, int32_t extent, int32_t mode3d, int32_t zBuffer,
                             int32_t focusMode, int32_t columns, int32_t rows, int32_t cellWidth,
                             int32_t cellHeight, int32_t type, int32_t highlight, int32_t highlightColumn,
                             int32_t highlightRow, int32_t style, int32_t inertiaA, int32_t inertiaB,
                             uint32_t flags); // 132
  IErrorClass *(*attachSlider)(IControlObj *self, IUnknownBaseClass *slider);               // 133
  void (*setActiveArea)(IControlObj *self, int32_t x0, int32_t y0, int32_t x1, int32_t y1); // 134
} IControlGrid_Methods;
// The last named slot, 133, sits one before the end, so a method added in front of attachSlider is
// noticed here and one added behind it by the size check.
ICONTROL_SLOT(IControlGrid_Methods, setHighlight, 103);
ICONTROL_SLOT(IControlGrid_Methods, setType, 117);
ICONTROL_SLOT(IControlGrid_Methods, attachSlider, 133);
static_assert(sizeof(IControlGrid_Methods) == IControlGrid_SlotCount * sizeof(void *));

IUnknownBaseClass *IControlGridClass_new(Kelda_Context *ctx);
void IControlGridClass_destructor(IUnknownBaseClass *self);
IErrorClass *IControlGridClass_initialise(IControlBaseClass *self, const char *name, intptr_t argument,
                                          struct UiModel *model);
IUnknownBaseClass *IControlGridClass_queryInterface(IUnknownBaseClass *self, InterfaceID id);
// The client and the two mask words have to be the same in the matching deregister call, as for
// the other classes.
IErrorClass *IControlGridClass_registerEventHandler(IControlBaseClass *self, intptr_t ignored, uint32_t maskLow,
                                                    uint32_t maskHigh, IUnknownBaseClass *client);
IErrorClass *IControlGridClass_deregisterEventHandler(IControlBaseClass *self, intptr_t ignored,
                                                      uint32_t maskLow, uint32_t maskHigh,
                                                      IUnknownBaseClass *client);
IErrorClass *IControlGridClass_loadUiModel(IControlBaseClass *self, struct UiModel *model, const char *name,
                                           int32_t trigger);
int IControlGridClass_handleGridProperty(struct UiModel *model, int32_t number, const struct UiModel_Value *value,
                                         void *self);
// Also the list's delivery of the grid's events.
uint32_t IControlGridClass_onEventhandler(void *record, struct UIControl_Control *source,
                                          const struct UIControl_Event *event);
// Has the signature of panel slot 96, with getFocusMode matching slot 97, so a caller who knows
// nothing but the panel's table can reach a grid's own version.
IErrorClass *IControlGridClass_setFocusMode(IControlBaseClass *self, int32_t mode);
int32_t IControlGridClass_getFocusMode(IControlBaseClass *self);
// Client type word -> the grid's (kind 3 kept) and back (kind 3 -> 0).
int32_t IControlGrid_typeToGrid(int32_t type);
// Not an exact inverse of typeToGrid: kind 3 is kept on the way in and becomes 0 on the way out,
// so a client that sets kind 3 must not expect to read it back.
int32_t IControlGrid_typeFromGrid(int32_t type);
void IControlGridClass_setHighlight(IControlBaseClass *self, int32_t index);
int32_t IControlGridClass_getHighlight(IControlBaseClass *self);
void IControlGridClass_nudgeHighlight(IControlBaseClass *self, int32_t step);
int32_t IControlGridClass_getHighlightStyle(IControlBaseClass *self);
IErrorClass *IControlGridClass_setHighlightStyle(IControlBaseClass *self, int32_t style);
void IControlGridClass_setHighlight2d(IControlBaseClass *self, int32_t column, int32_t row);
void IControlGridClass_getHighlight2d(IControlBaseClass *self, int32_t *column, int32_t *row);
void IControlGridClass_nudgeHighlight2d(IControlBaseClass *self, int32_t columns, int32_t rows);
void IControlGridClass_setInertiaConfig(IControlBaseClass *self, int32_t a, int32_t b);
void IControlGridClass_getInertiaConfig(IControlBaseClass *self, int32_t *a, int32_t *b);
void IControlGridClass_setColumnCount(IControlBaseClass *self, int32_t count);
int32_t IControlGridClass_getColumnCount(IControlBaseClass *self);
void IControlGridClass_setRowCount(IControlBaseClass *self, int32_t count);
int32_t IControlGridClass_getRowCount(IControlBaseClass *self);
void IControlGridClass_setType(IControlBaseClass *self, int32_t type);
int32_t IControlGridClass_getType(IControlBaseClass *self);
void IControlGridClass_setCellSize(IControlBaseClass *self, int32_t width, int32_t height);
void IControlGridClass_getCellSize(IControlBaseClass *self, int32_t *width, int32_t *height);
void IControlGridClass_setCellSizeUnits(IControlBaseClass *self, int32_t units);
IErrorClass *IControlGridClass_setCellSizeByIndex(IControlBaseClass *self, int32_t index, int32_t width,
                                                  int32_t height);
void IControlGridClass_setZoomFactor(IControlBaseClass *self, int32_t factor);
void IControlGridClass_getZoomFactor(IControlBaseClass *self, int32_t *factor);
void IControlGridClass_setCellSeparation(IControlBaseClass *self, int32_t x, int32_t y);
void IControlGridClass_getCellSeparation(IControlBaseClass *self, int32_t *x, int32_t *y);
// Answers for a cell index with a scroll position in two outputs; it reports, and setScrollDetails
// is the call that moves the grid, taking x and y in the same order.
IErrorClass *IControlGridClass_getScrollForCell(IControlBaseClass *self, int32_t index, int32_t *x, int32_t *y);
IErrorClass *IControlGridClass_getScrollDetails(IControlBaseClass *self, int32_t *a, int32_t *b, int32_t *c,
                                                int32_t *d);
IErrorClass *IControlGridClass_setScrollDetails(IControlBaseClass *self, int32_t x, int32_t y);
IErrorClass *IControlGridClass_getDragMargins(IControlBaseClass *self, int32_t *a, int32_t *b, int32_t *c,
                                              int32_t *d);
IErrorClass *IControlGridClass_setDragMargins(IControlBaseClass *self, int32_t a, int32_t b, int32_t c, int32_t d);
IErrorClass *IControlGridClass_updateGrid(IControlBaseClass *self, const int32_t *values, const uint32_t *dirty,
                                          int32_t originX, int32_t originY, int32_t visible, int32_t enabled,
                                          intptr_t userData, int32_t caching, int32_t clipping, int32_t extent,
                                          int32_t mode3d, int32_t zBuffer, int32_t focusMode, int32_t columns,
                                          int32_t rows, int32_t cellWidth, int32_t cellHeight, int32_t type,
                                          int32_t highlight, int32_t highlightColumn, int32_t highlightRow,
                                          int32_t style, int32_t inertiaA, int32_t inertiaB, uint32_t flags);
// The new slider's reference is taken before the old one is released, so
// re-attaching the only reference keeps the slider alive.
IErrorClass *IControlGridClass_attachSlider(IControlBaseClass *self, IUnknownBaseClass *slider);
// Takes the two corners of the area, first x0 and y0, then x1 and y1, and returns nothing.
void IControlGridClass_setActiveArea(IControlBaseClass *self, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

/* ---- slider base, slider and scrollbar ---------------------------------------------------- */

enum {
  // The slider base has 103 + 16 = 119 slots. Slider and scrollbar add the same three and share
  // the count 122, so the number of slots cannot tell them apart; the interface id does.
  IControlSliderBaseClass_ID = 0x1060016,
  IControlSliderClass_ID = 0x1060017,
  IControlScrollbarClass_ID = 0x1060013,
  IControlSliderBase_SlotCount = 119,
  IControlSlider_SlotCount = 122
};

typedef struct IControlSliderBaseClass {
  IControlPanelClass panel;
  // One word remembers one thumb. It has to be saved before the slider changes the thumb's
  // setting, since afterwards the earlier value could no longer be read from the thumb.
  int32_t thumbDragSupport; // the thumb's drag support before it was added
} IControlSliderBaseClass;

// The getters deliver through an output and return an error, so a limit or value may be any
// int32_t without being taken for a failure. The update applies both limits before the value, so
// the value meets the new range: moving from 0..10 to 0..100 with value 50 needs the flags 0x8000
// | 0x10000 = 0x18000 in one call.
typedef struct IControlSliderBase_Methods {
  IControlPanel_Methods panel;
  IErrorClass *(*getMin)(IControlObj *self, int32_t *out);                        // 103
  IErrorClass *(*setMin)(IControlObj *self, int32_t value);                       // 104
  IErrorClass *(*getMax)(IControlObj *self, int32_t *out);                        // 105
  IErrorClass *(*setMax)(IControlObj *self, int32_t value);                       // 106
  IErrorClass *(*getValue)(IControlObj *self, int32_t *out);                      // 107
  IErrorClass *(*setValue)(IControlObj *self, int32_t value);                     // 108
  IErrorClass *(*getStep)(IControlObj *self, int32_t *out);                       // 109
  IErrorClass *(*setStep)(IControlObj *self, int32_t value);                      // 110
  IErrorClass *(*getProfileType)(IControlObj *self, int32_t *out);                // 111
  // Goes before the option in a combined update although its flag, 0x80000, is the higher of the
  // two; the order of the calls matters here and not the order of the bits.
  IErrorClass *(*setProfileType)(IControlObj *self, int32_t value);               // 112
  IErrorClass *(*getProfileOption)(IControlObj *self, int32_t *out);              // 113
  IErrorClass *(*setProfileOption)(IControlObj *self, int32_t value);             // 114
  IErrorClass *(*addPoint)(IControlObj *self, int32_t x, int32_t y);              // 115
  // Takes the position in front of the coordinates, while addPoint has coordinates alone; the
  // third int32_t moves the others by one place.
  IErrorClass *(*insertPoint)(IControlObj *self, int32_t index, int32_t x, int32_t y); // 116
  // Has no index, so points cannot be dropped one by one; to change one, remove them and add the
  // wanted ones again.
  IErrorClass *(*removePoints)(IControlObj *self);                                // 117
  // The control and container values as updatePanel takes them, then the
  // slider's: min 0x4000, max 0x8000, value 0x10000, step 0x20000, profile
  // type 0x80000, profile option 0x40000, applied in that order.
  IErrorClass *(*updateSliderBase)(IControlObj *self, const int32_t *values, const uint32_t *dirty,
                                   int32_t originX, int32_t originY, int32_t visible, int32_t enabled,
                                   intptr_t userData, int32_t caching, int32_t clipping, int32_t extent,
                                   int32_t scrollX, int32_t scrollY, int32_t mode3d, int32_t zBuffer,
                                   int32_t focusMode, int32_t min, int32_t max, int32_t value, int32_t step,
                                   int32_t profileType, int32_t profileOption, uint32_t flags); // 118
} IControlSliderBase_Methods;
ICONTROL_SLOT(IControlSliderBase_Methods, getMin, 103);
// The flags for the slider's six values together are 0xFC000, bits 14 to 19. A new value needs a
// bit above 0x100000, which the slider's and scrollbar's extra value already uses.
ICONTROL_SLOT(IControlSliderBase_Methods, updateSliderBase, 118);
static_assert(sizeof(IControlSliderBase_Methods) == IControlSliderBase_SlotCount * sizeof(void *));

// The slider's snap and the scrollbar's page step share the slots.
typedef struct IControlSlider_Methods {
  // The whole slider-base table, itself starting with the panel's, so slots 0 to 118 mean the same
  // for the three classes.
  IControlSliderBase_Methods base;
  // What the number means depends on the class behind the table: setExtra with 5 makes a snap of 5
  // on a slider and a page step of 5 on a scrollbar. Code that has just the table must ask the
  // object for its id first.
  IErrorClass *(*getExtra)(IControlObj *self, int32_t *out); // 119 getSnap / getPageStep
  IErrorClass *(*setExtra)(IControlObj *self, int32_t value); // 120 setSnap / setPageStep
  // updateSliderBase's values with the snap (page step) before the flags;
  // the extra value (0x100000) goes last, after a successful base update.
  IErrorClass *(*update)(IControlObj *self, const int32_t *values, const uint32_t *dirty, int32_t originX,
                         int32_t originY, int32_t visible, int32_t enabled, intptr_t userData, int32_t caching,
                         int32_t clipping, int32_t extent, int32_t scrollX, int32_t scrollY, int32_t mode3d,
                         int32_t zBuffer, int32_t focusMode, int32_t min, int32_t max, int32_t value, int32_t step,
                         int32_t profileType, int32_t profileOption, int32_t extra,
                         uint32_t flags); // 121 updateSlider / updateScrollbar
} IControlSlider_Methods;
// Size check for the slider and the scrollbar at once, since both use this one table type: 119 + 3
// = 122 pointers.
static_assert(sizeof(IControlSlider_Methods) == IControlSlider_SlotCount * sizeof(void *));

// Three constructors for three ids; the base can be made by itself and offers the slots up to 118,
// so the extra value and its update must not be called on it.
IUnknownBaseClass *IControlSliderBaseClass_new(Kelda_Context *ctx);
IUnknownBaseClass *IControlSliderClass_new(Kelda_Context *ctx);
IUnknownBaseClass *IControlScrollbarClass_new(Kelda_Context *ctx);
void IControlSliderBaseClass_destructor(IUnknownBaseClass *self);
void IControlSliderClass_destructor(IUnknownBaseClass *self);
void IControlScrollbarClass_destructor(IUnknownBaseClass *self);
// The three initialise functions have one signature and differ in the class they prepare; the
// function has to match the constructor used, which the compiler cannot check.
IErrorClass *IControlSliderBaseClass_initialise(IControlBaseClass *self, const char *name, intptr_t argument,
                                                struct UiModel *model);
IErrorClass *IControlSliderClass_initialise(IControlBaseClass *self, const char *name, intptr_t argument,
                                            struct UiModel *model);
IErrorClass *IControlScrollbarClass_initialise(IControlBaseClass *self, const char *name, intptr_t argument,
                                               struct UiModel *model);
IUnknownBaseClass *IControlSliderBaseClass_queryInterface(IUnknownBaseClass *self, InterfaceID id);
IUnknownBaseClass *IControlSliderClass_queryInterface(IUnknownBaseClass *self, InterfaceID id);
IUnknownBaseClass *IControlScrollbarClass_queryInterface(IUnknownBaseClass *self, InterfaceID id);
// Registration has a function per class, just as there is an onEventhandler per class, while one
// deregister function stands for the slider family. The mask words and the client have to match
// between the two calls.
IErrorClass *IControlSliderBaseClass_registerEventHandler(IControlBaseClass *self, intptr_t ignored,
                                                          uint32_t maskLow, uint32_t maskHigh,
                                                          IUnknownBaseClass *client);
IErrorClass *IControlSliderClass_registerEventHandler(IControlBaseClass *self, intptr_t ignored, uint32_t maskLow,
                                                      uint32_t maskHigh, IUnknownBaseClass *client);
IErrorClass *IControlScrollbarClass_registerEventHandler(IControlBaseClass *self, intptr_t ignored,
                                                         uint32_t maskLow, uint32_t maskHigh,
                                                         IUnknownBaseClass *client);
IErrorClass *IControlSliderBaseClass_deregisterEventHandler(IControlBaseClass *self, intptr_t ignored,
                                                            uint32_t maskLow, uint32_t maskHigh,
                                                            IUnknownBaseClass *client);
// Three loaders stand beside three property handlers, one pair per class. A property that slider
// and scrollbar share belongs in the base handler, or it would have to be kept in two places.
IErrorClass *IControlSliderBaseClass_loadUiModel(IControlBaseClass *self, struct UiModel *model,
                                                 const char *name, int32_t trigger);
IErrorClass *IControlSliderClass_loadUiModel(IControlBaseClass *self, struct UiModel *model, const char *name,
                                             int32_t trigger);
IErrorClass *IControlScrollbarClass_loadUiModel(IControlBaseClass *self, struct UiModel *model, const char *name,
                                                int32_t trigger);
// A reload of the style starts the custom points afresh: "...-point0"
// removes the points there are before it inserts.
int IControlSliderBaseClass_handleModelProperty(struct UiModel *model, int32_t number,
                                                const struct UiModel_Value *value, void *self);
// Receives the object as a void pointer, so the caller must make sure that it really is a slider;
// a scrollbar passed here would have its page step treated as a snap.
int IControlSliderClass_handleModelProperty(struct UiModel *model, int32_t number,
                                            const struct UiModel_Value *value, void *self);
int IControlScrollbarClass_handleModelProperty(struct UiModel *model, int32_t number,
                                               const struct UiModel_Value *value, void *self);
// The four event functions have the same type, but the first argument is a registration record in
// the onEventhandler ones and the object itself in onEventInternal.
uint32_t IControlSliderBaseClass_onEventhandler(void *record, struct UIControl_Control *source,
                                                const struct UIControl_Event *event);
uint32_t IControlSliderClass_onEventhandler(void *record, struct UIControl_Control *source,
                                            const struct UIControl_Event *event);
uint32_t IControlScrollbarClass_onEventhandler(void *record, struct UIControl_Control *source,
                                               const struct UIControl_Event *event);
uint32_t IControlSliderBaseClass_onEventInternal(void *self, struct UIControl_Control *source,
                                                 const struct UIControl_Event *event);
// The slider's own form of panel slots 75 and 76. The thumb's drag support is looked after in this
// pair, so adding a thumb with the panel's function directly would leave thumbDragSupport without
// its saved value.
IErrorClass *IControlSliderBaseClass_addControl(IControlBaseClass *self, IUnknownBaseClass *child);
IErrorClass *IControlSliderBaseClass_removeControl(IControlBaseClass *self, IUnknownBaseClass *child);

/* ---- lists -------------------------------------------------------------------------------- */

enum { IControlListClass_ID = 0x106000A, IControlList_SlotCount = 124 };

// Adds 21 slots, 103 to 123, to the panel's 103, for the count of 124.
typedef struct IControlList_Methods {
  IControlPanel_Methods panel;
  void (*setHighlight)(IControlObj *self, int32_t index);                          // 103
  int32_t (*getHighlight)(IControlObj *self);                                      // 104
  void (*nudgeHighlight)(IControlObj *self, int32_t step);                         // 105
  int32_t (*getHighlightStyle)(IControlObj *self);                                 // 106
  IErrorClass *(*setHighlightStyle)(IControlObj *self, int32_t style);             // 107
  // Delivers through an output, in contrast to getHighlightStyle right above, which returns its
  // value; the result here is an error object or null.
  IErrorClass *(*getSelectionMode)(IControlObj *self, int32_t *out);               // 108
  IErrorClass *(*setSelectionMode)(IControlObj *self, int32_t mode);               // 109
  // The enumerator covers the selected children, while the panel's enumerateControls covers the
  // list itself.
  IErrorClass *(*getSelectedEnumerator)(IControlObj *self, struct IEnumeratorClass **out); // 110
  // Selects by interface pointer, the next method by position; both carry the same flag word
  // behind the child or index.
  IErrorClass *(*selectControl)(IControlObj *self, IUnknownBaseClass *child, int32_t flag); // 111
  IErrorClass *(*selectByIndex)(IControlObj *self, int32_t index, int32_t flag);   // 112
  IErrorClass *(*resetSelected)(IControlObj *self, int32_t flag);                  // 113
  IErrorClass *(*getSelectedCount)(IControlObj *self, int32_t *out);               // 114
  // A list has one cell size and a grid has two, width and height, under the same method name.
  IErrorClass *(*getCellSize)(IControlObj *self, int32_t *out);                    // 115
  IErrorClass *(*setCellSize)(IControlObj *self, int32_t size);                    // 116
  IErrorClass *(*getOrientation)(IControlObj *self, int32_t *out);                 // 117
  IErrorClass *(*setOrientation)(IControlObj *self, int32_t orientation);          // 118
  // Two values come out, range before position, but the setter takes the position alone: the range
  // can be read here and not set.
  IErrorClass *(*getScrollDetails)(IControlObj *self, int32_t *range, int32_t *position); // 119
  IErrorClass *(*setScrollDetails)(IControlObj *self, int32_t position);           // 120
  IErrorClass *(*getDragMargins)(IControlObj *self, int32_t *a, int32_t *b);       // 121
  IErrorClass *(*setDragMargins)(IControlObj *self, int32_t a, int32_t b);         // 122
  // Ends the table and has its flags last. Highlight, style, selection mode, orientation and cell
  // size follow the focus mode, and the scroll values of updatePanel have no place in it.
  IErrorClass *(*updateList)(IControlObj *self, const int32_t *values, const uint32_t *dirty, int32_t originX,
                             int32_t originY, int32_t visible, int32_t enabled, intptr_t userData,
                             int32_t caching, int32_t clipping, int32_t extent, int32_t mode3d, int32_t zBuffer,
                             int32_t focusMode, int32_t highlight, int32_t style, int32_t selectionMode,
                             int32_t orientation, int32_t cellSize, uint32_t flags); // 123
} IControlList_Methods;
// Slot 108 is the first after the highlight methods that lists share with the other selector
// classes, so this line fixes where the list's own part begins.
ICONTROL_SLOT(IControlList_Methods, getSelectionMode, 108);
ICONTROL_SLOT(IControlList_Methods, updateList, 123);
static_assert(sizeof(IControlList_Methods) == IControlList_SlotCount * sizeof(void *));

// One allocation: the panel object, the selected set and the list's own
// table (not shared, not registered).
typedef struct IControlListClass {
  // Stays first so that the list can be handled as a panel; the set and the table behind it are
  // out of reach for code that knows the panel part alone.
  IControlPanelClass panel;
  // The entries rely on the references in the panel's children list. A child has to leave this set
  // before the panel gives up its reference, or the set would keep a pointer to a freed object.
  struct Collection *selected; // interface objects, not counted
  // Lies inside the object, so it lives exactly as long as the list: a pointer to it must not be
  // kept after the list is gone, and a change to it concerns this one list.
  IControlList_Methods table;
} IControlListClass;

IUnknownBaseClass *IControlListClass_new(Kelda_Context *ctx);
// The selected set goes without releasing its entries, because they were never counted. The
// children list, whose entries are counted, belongs to the panel part.
void IControlListClass_destructor(IUnknownBaseClass *self);
IErrorClass *IControlListClass_initialise(IControlBaseClass *self, const char *name, intptr_t argument,
                                          struct UiModel *model);
IUnknownBaseClass *IControlListClass_queryInterface(IUnknownBaseClass *self, InterfaceID id);
IErrorClass *IControlListClass_registerEventHandler(IControlBaseClass *self, intptr_t ignored, uint32_t maskLow,
                                                    uint32_t maskHigh, IUnknownBaseClass *client);
IErrorClass *IControlListClass_loadUiModel(IControlBaseClass *self, struct UiModel *model, const char *name,
                                           int32_t trigger);
// The list is handed over as the last, untyped argument; number and value describe a single
// property.
int IControlListClass_handleListProperty(struct UiModel *model, int32_t number, const struct UiModel_Value *value,
                                         void *self);
// The list event reaches slot 19 of a client made for lists only (more
// than 19 methods, not one of the selector event classes whose slot 19
// means something else); other clients do not hear it.
uint32_t IControlListClass_onEventhandler(void *record, struct UIControl_Control *source,
                                          const struct UIControl_Event *event);
// Matches panel slot 96, so a focus mode set through the panel's table can be handled in the
// list's own way.
IErrorClass *IControlListClass_setFocusMode(IControlBaseClass *self, int32_t mode);
// Built at call time from the list's own selected set, so a child taken
// out of the list is never enumerated.
IErrorClass *IControlListClass_getSelectedEnumerator(IControlBaseClass *self, struct IEnumeratorClass **out);
