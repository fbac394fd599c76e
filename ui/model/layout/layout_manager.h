// Layout managers: how a panel places, sizes and scrolls its children.
//
// A panel's layout object (a LayoutContainer) owns one LayoutManager and
// asks it to lay the children out; every child takes part through its own
// layout object (a LayoutElement). A manager reads and writes geometry only
// through these two operation tables, which the control implementations
// fill in the slot order below. Children carry LayoutProperties (their
// constraints, layout_properties.h) and one pointer of manager data that
// belongs to the manager of their parent.
//
// One LayoutManagerContext per engine context holds the operation table of
// every kind of manager; instances point into it, so every manager must be
// destroyed before LayoutManager_finalise.
//
// Geometry: pairs are two signed 32-bit integers ({x, y} or {width,
// height}), in display space (y grows downwards); scales are 16.16 fixed
// point. Display positions of the one-dimensional kinds count children in
// 1/256 steps.
//
// Everything here runs under the component lock; nothing takes a lock of
// its own.
#pragma once

#include <stdint.h>

struct Kelda_Context;
// The component layer's enumerators (reset, moveNext, move, getCurrent,
// close through a table in their first word); the managers walk children
// with the containers' foreach and never call them.
typedef struct Enumerator Enumerator;

struct LayoutManager;
struct LayoutContainer;
struct LayoutElement;
struct LayoutProperty;
struct LayoutProperties;

struct LayoutPair {
  int32_t x; // or width
  int32_t y; // or height
};

// Per-child manager data: a record whose first word is its destroy
// function, called with the record.
struct LayoutManagerData;
typedef void (*LayoutManagerData_DestroyFn)(struct LayoutManagerData *data);
struct LayoutManagerData {
  LayoutManagerData_DestroyFn destroy;
};

typedef int (*LayoutProperties_Fn)(struct LayoutProperty *property, void *data);
typedef void (*LayoutManager_DoneFn)(void *userData);

/* ---- the element's operations (slots 0 to 37) ------------------------------ */

// Results are error codes (0 success) unless said otherwise.
struct LayoutElement_Methods {
  int (*getDimension)(LayoutElement *e, LayoutPair *out);                  // 0
  int (*setDimension)(LayoutElement *e, const LayoutPair *size);           // 1
  int (*getTranslation)(LayoutElement *e, LayoutPair *out);                // 2
  int (*setTranslation)(LayoutElement *e, const LayoutPair *position);     // 3
  int (*getScale)(LayoutElement *e, LayoutPair *out);                      // 4
  int (*setScale)(LayoutElement *e, const LayoutPair *scale);              // 5
  int (*getRotation)(LayoutElement *e, LayoutPair *out);                   // 6 {angle, 0}
  int (*setRotation)(LayoutElement *e, int32_t angle);                     // 7
  int (*getHighlight)(LayoutElement *e, int32_t *out);                     // 8
  int (*setHighlight)(LayoutElement *e, int32_t level);                    // 9
  int (*getMinimumSize)(LayoutElement *e, LayoutPair *out);                // 10
  int (*getPreferredSize)(LayoutElement *e, LayoutPair *out);              // 11
  int (*getMaximumSize)(LayoutElement *e, LayoutPair *out);                // 12
  int (*hitTest)(LayoutElement *e, const LayoutPair *point);               // 13 nonzero: hit
  int (*getVisibility)(LayoutElement *e);                                  // 14 0 or 1
  int (*setVisibility)(LayoutElement *e, int visible);                     // 15
  int (*getEnabled)(LayoutElement *e);                                     // 16 0 or 1
  int (*setEnabled)(LayoutElement *e, int enabled);                        // 17
  int (*getAlpha)(LayoutElement *e);                                       // 18 0 to 255
  int (*setAlpha)(LayoutElement *e, int alpha);                            // 19
  int32_t (*getZ)(LayoutElement *e);                                       // 20
  int (*setZ)(LayoutElement *e, int32_t z);                                // 21
  int (*getOrigin)(LayoutElement *e, LayoutPair *out);                     // 22
  int (*setAnimationProperty)(LayoutElement *e, int property, int32_t value); // 23
  LayoutManagerData *(*getManagerData)(LayoutElement *e);                  // 24
  // 25: destroys the data held before (once) and stores the new pointer.
  int (*setManagerData)(LayoutElement *e, LayoutManagerData *data);
  int (*addProperty)(LayoutElement *e, LayoutProperty *property);          // 26 takes it
  int (*removeProperty)(LayoutElement *e, LayoutProperty *property);       // 27
  int (*foreachProperty)(LayoutElement *e, LayoutProperties_Fn fn, const LayoutProperty *filter,
                         void *data);                                      // 28
  int (*getProperties)(LayoutElement *e, const LayoutProperty *filter, Enumerator **out); // 29
  int (*enableProperties)(LayoutElement *e, const LayoutProperty *filter); // 30
  int (*disableProperties)(LayoutElement *e, const LayoutProperty *filter); // 31
  int (*queryProperties)(LayoutElement *e, const LayoutProperty *filter);  // 32 1: any match
  // 33 to 37: the 3D attributes, in the control implementations' own
  // records (a matrix, a camera, a bounding box).
  int (*getMatrix3D)(LayoutElement *e, void *out);                         // 33
  int (*setMatrix3D)(LayoutElement *e, const void *matrix);                // 34
  int (*getCamera3D)(LayoutElement *e, void *out);                         // 35
  int (*setCamera3D)(LayoutElement *e, const void *camera);                // 36
  int (*getLocalBounds3D)(LayoutElement *e, void *out);                    // 37
};

// A child's layout object: its first word is its operation table.
struct LayoutElement {
  const LayoutElement_Methods *methods;
};

/* ---- the container's operations (slots 38 to 46) --------------------------- */

typedef int (*LayoutContainer_ForeachFn)(LayoutElement *element, void *data);

struct LayoutContainer_Methods {
  LayoutElement_Methods element;                                           // 0 to 37
  // 38: runs the manager's layout; a call while one runs returns 0.
  int (*layout)(LayoutContainer *c);
  // 39: the manager's layoutElement, or its layout when that slot is empty.
  int (*layoutElement)(LayoutContainer *c, LayoutElement *element);
  int (*getLayoutManager)(LayoutContainer *c, LayoutManager **out);        // 40
  // 41: discards every child's manager data, destroys the old manager,
  // installs the new one.
  int (*setLayoutManager)(LayoutContainer *c, LayoutManager *manager);
  int (*getDirection)(LayoutContainer *c, int *out);                       // 42 0 to 3
  int (*setDirection)(LayoutContainer *c, int direction);                  // 43
  int (*getNumElements)(LayoutContainer *c);                               // 44 the count
  // 45: fn(element, data) for each child in order (null for a missing
  // one); a zero result stops the walk.
  int (*foreach)(LayoutContainer *c, LayoutContainer_ForeachFn fn, void *data);
  // 46: an enumerator over the children's LayoutElements in child order.
  int (*getEnumerator)(LayoutContainer *c, Enumerator **out);
};

// A panel's layout object; it is itself a LayoutElement of its parent.
struct LayoutContainer {
  const LayoutContainer_Methods *methods;
};

inline LayoutElement *LayoutContainer_element(LayoutContainer *c) { return (LayoutElement *)c; }

/* ---- the manager's operations (slots 0 to 15) ------------------------------ */

struct LayoutManager_Methods {
  int (*layout)(LayoutManager *lm, LayoutContainer *c);                                   // 0
  int (*layoutElement)(LayoutManager *lm, LayoutContainer *c, LayoutElement *e);          // 1 optional
  void (*destroy)(LayoutManager *lm);                                                     // 2
  int (*animateIn)(LayoutManager *lm, LayoutContainer *c, int32_t profile, int32_t reserved,
                   int32_t duration, int32_t stagger, void *userData,
                   LayoutManager_DoneFn done);                                            // 3 optional
  int (*stopAnimateIn)(LayoutManager *lm);                                                // 4 optional
  int (*dragElementStart)(LayoutManager *lm, LayoutContainer *c, int index, int32_t x,
                          int32_t y);                                                     // 5 optional
  int (*dragElement)(LayoutManager *lm, int32_t x, int32_t y);                            // 6 optional
  int (*dragElementSwitch)(LayoutManager *lm, int index);                                 // 7 optional
  int (*dragElementStop)(LayoutManager *lm);                                              // 8 optional
  int (*getRelativeScale)(LayoutManager *lm, int32_t *x, int32_t *y);                     // 9 optional
  int (*setRelativeScale)(LayoutManager *lm, int32_t x, int32_t y);                       // 10 optional
  // 11: returns a change stamp.
  int (*getVisibleRangeChange)(LayoutManager *lm, LayoutContainer *c, int *first, int *last,
                               int *count);
  int (*getDisplayPos)(LayoutManager *lm, int32_t *out);                                  // 12
  int (*setDisplayPos)(LayoutManager *lm, int32_t position);                              // 13
  int (*calculateDragPos)(LayoutManager *lm, LayoutContainer *c, int32_t startX, int32_t startY,
                          int32_t startPos, int32_t penX, int32_t penY, int32_t *out);    // 14
  int (*getSteppedSelectionCoord)(LayoutManager *lm, LayoutContainer *c, int32_t x, int32_t y,
                                  int *index);                                            // 15
};

// The instance header of every kind; each kind appends its own fields.
struct LayoutManager {
  const LayoutManager_Methods *methods; // the kind's table inside the context
  Kelda_Context *context;
};

/* ---- the kinds' own operations ----------------------------------------------- */

// The grid's highlight callback: called with its user data when the grid
// moved the highlight itself; flag is the caller's final flag when the
// grid's type asks for it (0x20000), else 1, or 0 for an unreported move.
typedef void (*LayoutManagerGrid_HighlightFn)(void *userData, int flag);
// Converts a pair of units to pixels at a 16.16 zoom.
typedef void (*LayoutManagerGrid_UnitConverterFn)(void *userData, const LayoutPair *in,
                                                  int32_t zoom, LayoutPair *out);

// The Grid kind: the common slots 0 to 11 (its 12 to 15 stay empty), then
// its own operations. Bounds are {min x, min y, max x + 1, max y + 1}.
struct LayoutManagerGrid_Methods {
  LayoutManager_Methods base;
  int (*getDisplayPos2d)(LayoutManager *lm, LayoutPair *out);
  int (*setDisplayPos2d)(LayoutManager *lm, int32_t x, int32_t y);
  int (*getDragPos)(LayoutManager *lm, LayoutContainer *c, LayoutPair *drag, int32_t bounds[4],
                    int32_t elastic);
  int (*setDragPos)(LayoutManager *lm, LayoutContainer *c, LayoutPair *drag, int final,
                    int32_t elastic);
  int (*calculateDragPos2d)(LayoutManager *lm, LayoutContainer *c, int32_t penX, int32_t penY,
                            int32_t dragX, int32_t dragY, int32_t downX, int32_t downY,
                            LayoutPair *out);
  // nudge: in {dx, dy}, out the target cell's position.
  int (*adjustNudge)(LayoutManager *lm, LayoutContainer *c, const LayoutPair *display,
                     LayoutPair *nudge);
  int (*getSteppedSelectionCoord2d)(LayoutManager *lm, LayoutContainer *c, int32_t x, int32_t y,
                                    LayoutPair *out);
  int (*getSteppedCoord2d)(LayoutManager *lm, LayoutContainer *c, int32_t x, int32_t y,
                           LayoutPair *out);
  int (*getPositionForIndex)(LayoutManager *lm, const LayoutPair *index, LayoutPair *out);
  int (*getIndexForPosition)(LayoutManager *lm, const LayoutPair *position, LayoutPair *out);
  int (*setElasticMargins)(LayoutManager *lm, int32_t left, int32_t right, int32_t maxY,
                           int32_t minY);
  int (*getRows)(LayoutManager *lm, int *out);
  int (*setRows)(LayoutManager *lm, LayoutContainer *c, int rows);
  int (*getCols)(LayoutManager *lm, int *out);
  int (*setCols)(LayoutManager *lm, LayoutContainer *c, int columns);
  int (*getRealCounts)(LayoutManager *lm, LayoutContainer *c, int *columns, int *rows,
                       int32_t *rangeX, int32_t *rangeY);
  int (*getType)(LayoutManager *lm, int *out);
  int (*setType)(LayoutManager *lm, LayoutContainer *c, int type);
  int (*getStep)(LayoutManager *lm, int32_t *x, int32_t *y);
  int (*setStep)(LayoutManager *lm, LayoutContainer *c, int32_t x, int32_t y);
  int (*getWrapType)(LayoutManager *lm, int *out);
  int (*setWrapType)(LayoutManager *lm, int type);
  int (*setUnitConverter)(LayoutManager *lm, LayoutManagerGrid_UnitConverterFn fn, void *userData);
  int (*setCellSizeByIndex)(LayoutManager *lm, int index, int32_t width, int32_t height);
  int (*setZoomFactor)(LayoutManager *lm, int32_t zoom);
  int (*getZoomFactor)(LayoutManager *lm, int32_t *out);
  int (*setCellSeparation)(LayoutManager *lm, int32_t x, int32_t y);
  int (*getCellSeparation)(LayoutManager *lm, int32_t *x, int32_t *y);
  int (*getScrollForCell)(LayoutManager *lm, int index, int32_t *x, int32_t *y);
  int (*getCellAtPosition)(LayoutManager *lm, int32_t x, int32_t y, int *index, int32_t *outX,
                           int32_t *outY);
  int (*onChange)(LayoutManager *lm, int flags);
};

// The MathPath kind (slots 0 to 15, then 16 to 22).
struct LayoutManagerMathPath_Methods {
  LayoutManager_Methods base;
  int (*getType)(LayoutManager *lm, int32_t *out);
  int (*setType)(LayoutManager *lm, int32_t type);
  int (*getDisplayRange)(LayoutManager *lm, LayoutPair *out);        // {start, end}
  int (*setDisplayRange)(LayoutManager *lm, const LayoutPair *range); // null: {0, 0}
  int (*getDepthProperties)(LayoutManager *lm, int32_t *scale, int32_t *alpha);
  int (*setDepthProperties)(LayoutManager *lm, int32_t scale, int32_t alpha);
  // Places one child; g its position along the path from the display
  // position, n the number displayed.
  int (*positionElement)(LayoutManager *lm, const LayoutPair *containerSize, LayoutElement *e,
                         int32_t g, int32_t n, int32_t negatedDisplayPos, int32_t highlight);
};

// The MathPath3d kind: the MathPath slots, then 23 and 24 (matrices are the
// GPU layer's 16.16 Matrix).
struct LayoutManagerMathPath3d_Methods {
  LayoutManagerMathPath_Methods mathPath;
  int (*get3DBaseMatrixNormal)(LayoutManager *lm, LayoutContainer *c, void *matrix);
  int (*get3DBaseMatrixSelectedFillView)(LayoutManager *lm, LayoutContainer *c, void *matrix);
};

// The MathPathFunc kind: the MathPath slots, then 23 and 24.
struct LayoutManagerMathPathFunc_Methods {
  LayoutManagerMathPath_Methods mathPath;
  int (*getInputSettings)(LayoutManager *lm, int32_t *mode, int32_t *scale);
  int (*setInputSettings)(LayoutManager *lm, int32_t mode, int32_t scale);
};

// The TransitionList kind (slots 0 to 15, then 16 to 19).
struct LayoutManagerTransitionList_Methods {
  LayoutManager_Methods base;
  int (*getInputSettings)(LayoutManager *lm, int32_t *direction, int32_t *scale);
  int (*setInputSettings)(LayoutManager *lm, int32_t direction, int32_t scale);
  int (*getWrapping)(LayoutManager *lm, int32_t *out);
  int (*setWrapping)(LayoutManager *lm, int32_t flag);
};

// The table of the layout-property enumerators: the slot order of every
// enumerator's table (its first word), the move slot empty.
struct LayoutPropertyEnumerator_Methods {
  int (*reset)(Enumerator *e);
  int (*moveNext)(Enumerator *e);
  int (*move)(Enumerator *e, int n);
  int (*getCurrent)(Enumerator *e, void **out);
  void (*close)(Enumerator *e);
};

// One per engine context (UiModel_Slot::layoutManagers). The kind tables
// are filled once at creation; instances point into them.
struct LayoutManagerContext {
  Kelda_Context *context;
  LayoutPropertyEnumerator_Methods propertyEnumerator;
  LayoutManager_Methods border;
  LayoutManager_Methods box;
  LayoutManagerGrid_Methods grid;
  LayoutManagerMathPath_Methods mathPath;
  LayoutManager_Methods constrained;
  LayoutManagerMathPath3d_Methods mathPath3d;
  LayoutManagerMathPathFunc_Methods mathPathFunc;
  LayoutManagerTransitionList_Methods transitionList;
  int liveManagers; // instances not yet destroyed
};

/* ---- the framework ---------------------------------------------------------- */

// Creates the context of ctx. 8 without ctx, 1 when memory runs out (nothing
// stored), else 0.
int LayoutManager_initialise(Kelda_Context *ctx);
// Frees the context; every manager must have been destroyed. Harmless when
// either is missing; 0.
int LayoutManager_finalise(Kelda_Context *ctx);

// Fills the base defaults of a kind's table: the animate-in and drag slots
// empty, slot 11 the base visible-range report.
void LayoutManagerImpl_initialise(LayoutManager_Methods *table);
// Stores the engine context in the header and counts the instance. 0, or 8
// when ctx has no layout-manager context.
int LayoutManagerImpl_instantiate(Kelda_Context *ctx, LayoutManager *lm);
// The base part of destruction (the instance leaves the count).
void LayoutManagerImpl_destroyInstance(LayoutManager *lm);
// first 0, last and count the container's child count; always stamp 1.
int LayoutManagerImpl_getVisibleRangeChange(LayoutManager *lm, LayoutContainer *c, int *first,
                                            int *last, int *count);

// Creators: 0, 1 when memory runs out, 8 without a layout-manager context,
// 16 without a place for the result. The instance is destroyed through its
// table's slot 2.
int LayoutManager_createLayoutManagerBox(Kelda_Context *ctx, LayoutManager **out);
int LayoutManager_createLayoutManagerConstrained(Kelda_Context *ctx, LayoutManager **out);
int LayoutManager_createLayoutManagerBorder(Kelda_Context *ctx, LayoutManager **out);
// The grid (out cleared first): type, configured rows and columns (a count,
// -1 as many as fit, -2 from the child count), the cell step in units (a
// negative step sizes that axis by the children), and the highlight
// callback with its user data (either may be null).
int LayoutManager_createLayoutManagerGrid(Kelda_Context *ctx, int type, int rows, int columns,
                                          int32_t stepX, int32_t stepY,
                                          LayoutManagerGrid_HighlightFn highlightCallback,
                                          void *userData, LayoutManager **out);

// A kind's whole table, from an instance of that kind (its table starts
// with the common slots).
inline const LayoutManagerGrid_Methods *LayoutManagerGrid_methods(const LayoutManager *lm) {
  return (const LayoutManagerGrid_Methods *)(const void *)lm->methods;
}
inline const LayoutManagerMathPath_Methods *LayoutManagerMathPath_methods(const LayoutManager *lm) {
  return (const LayoutManagerMathPath_Methods *)(const void *)lm->methods;
}
inline const LayoutManagerMathPath3d_Methods *
LayoutManagerMathPath3d_methods(const LayoutManager *lm) {
  return (const LayoutManagerMathPath3d_Methods *)(const void *)lm->methods;
}
inline const LayoutManagerMathPathFunc_Methods *
LayoutManagerMathPathFunc_methods(const LayoutManager *lm) {
  return (const LayoutManagerMathPathFunc_Methods *)(const void *)lm->methods;
}
inline const LayoutManagerTransitionList_Methods *
LayoutManagerTransitionList_methods(const LayoutManager *lm) {
  return (const LayoutManagerTransitionList_Methods *)(const void *)lm->methods;
}

// The math-path kinds (out cleared first): type is the path type, bit 30
// (0x40000000) the no-wrap flag. MathPath draws types 0 to 5 (others as
// the ellipse), MathPath3d types 6 to 8, MathPathFunc type 9 with its drag
// mode (1 vertical, 2 circular, else horizontal) and 16.16 drag scale.
int LayoutManager_createLayoutManagerMathPath(Kelda_Context *ctx, int32_t type, LayoutManager **out);
int LayoutManager_createLayoutManagerMathPath3d(Kelda_Context *ctx, int32_t type,
                                                LayoutManager **out);
int LayoutManager_createLayoutManagerMathPathFunc(Kelda_Context *ctx, int32_t type,
                                                  int32_t dragMode, int32_t dragScale,
                                                  LayoutManager **out);
// True for the three-dimensional path types 6, 7 and 8 (bit 30 ignored).
int LayoutManager_is3DMathPathType(int32_t type);
// The 16-bit screen angle of (x, y) seen from (cx, cy), clockwise from the
// positive x axis (below the centre is 0x4000).
int32_t LayoutManagerMathPath_getLlamaAngle(int32_t x, int32_t y, int32_t cx, int32_t cy);
// The pages kind (out cleared first).
int LayoutManager_createLayoutManagerTransitionList(Kelda_Context *ctx, LayoutManager **out);

// Drops every child's manager data (each record is destroyed once).
void LayoutContainer_Helper_discardManagerData(LayoutContainer *c);

// Between origin-relative and translation coordinates: adds (or subtracts)
// the element's origin.
void LayoutManager_Position_shiftByOrigin(LayoutElement *e, LayoutPair *position);
void LayoutManager_Position_shiftBackByOrigin(LayoutElement *e, LayoutPair *position);

// The relative scale of one axis when a panel's size changes from oldSize to
// newSize: newSize × 0x10000 / oldSize in 64 bits, 1.0 (0x10000) when either
// size is 0 or below, and clamped to the 32-bit range.
int32_t LayoutManager_relativeScale(int32_t oldSize, int32_t newSize);
