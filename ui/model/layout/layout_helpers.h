// Helpers shared by the layout-manager kinds: the animate-in of a panel's
// children, the dragging of one child, and the instances of the Box,
// Constrained and Border kinds (the Border kind extends the Constrained).
//
// Animate-in: animateIn captures each child's geometry into a record held
// as the child's manager data; a conductee on the Conductor then lays the
// panel out once per frame, and every layout pass blends each child's new
// geometry with the captured one by an eased progress (preAnimate before
// the children, animate per child, postAnimate after). Attributes the
// manager does not set (scale, highlight, z, alpha) return to neutral.
//
// Drag-drop: while a child is dragged, the manager's layouts hand it to
// the drag state, which shows it under the pen and above its siblings and
// remembers where the layout would have put it.
#pragma once

#include <stdint.h>

#include "ui/model/layout/layout_manager.h"

// Bit of the animate-in profile (not part of the easing code): children
// off the panel both before and after are not animated.
enum { LayoutAnimateIn_SkipOffPanel = 0x40000000 };

struct LayoutAnimateInData {
  int active;
  int inConductee;
  int abandon;
  Kelda_Context *context;
  int32_t profile;
  int32_t reserved;
  int32_t duration; // ms
  int32_t stagger;  // ms between the starts of successive children
  uint32_t startTime;
  LayoutContainer *container;
  int32_t stepCount;   // elapsed / stagger this frame, -1 without stagger
  int32_t progress;    // eased progress of this frame, 16.16 (without stagger)
  int32_t blended;     // children blended this frame
  int32_t started;     // children started so far this frame
  uint32_t elapsed;    // elapsed time of this frame
  void *userData;
  LayoutManager_DoneFn done;
};

// The per-child record captured by animateIn (the child's manager data).
struct LayoutAnimateInChild {
  LayoutManagerData base; // destroy
  LayoutPair dimension;
  LayoutPair translation;
  LayoutPair scale;
  LayoutPair rotation;
  int32_t highlight;
  int32_t z;
  int32_t alpha;
  int32_t state; // 0 not started, 1 started, 2 skipped
};

void LayoutManager_Helper_clearAnimateInData(LayoutAnimateInData *data);
// Starts an animate-in of the container's current children. 0, 1 when
// memory runs out, or the container's enumeration error (left inactive).
int LayoutManager_Helper_animateIn(Kelda_Context *ctx, LayoutContainer *c,
                                   LayoutAnimateInData *data, int32_t profile, int32_t reserved,
                                   int32_t duration, int32_t stagger, void *userData,
                                   LayoutManager_DoneFn done);
// Asks a running animate-in to finish at its next frame.
void LayoutManager_Helper_abandonAnimateIn(LayoutAnimateInData *data);
void LayoutManager_Helper_preAnimate(Kelda_Context *ctx, LayoutAnimateInData *data);
// Blends the attributes passed (each may be null) from the child's captured
// values; attributes not passed are set on the element toward neutral.
void LayoutManager_Helper_animate(LayoutAnimateInData *data, LayoutElement *e, LayoutPair *size,
                                  LayoutPair *position, LayoutPair *scale, LayoutPair *rotation,
                                  int32_t *highlight, int32_t *z, int32_t *alpha);
void LayoutManager_Helper_postAnimate(LayoutAnimateInData *data);
// Ends a running animate-in at once (its done callback runs).
void LayoutManager_Helper_destroy(LayoutAnimateInData *data);

struct LayoutDragDrop {
  LayoutContainer *container;
  LayoutElement *element; // the dragged element; null when none
  int32_t penX, penY;
  int32_t topZ;
  LayoutPair laidOut; // where the last layout put the dragged element
  int32_t laidOutZ;
  LayoutPair translation; // where it is shown
};

// 0, 1 when memory runs out, or an enumeration error. No child at index:
// *out stays null and the call succeeds.
int LayoutManager_DragDrop_create(LayoutContainer *c, int index, int32_t x, int32_t y,
                                  LayoutDragDrop **out);
void LayoutManager_DragDrop_drag(LayoutDragDrop *state, int32_t x, int32_t y);
// -1 forgets the dragged element; 16 without a state.
int LayoutManager_DragDrop_switch(LayoutDragDrop *state, int index);
// True when it took over the element (position and z replaced).
int LayoutManager_DragDrop_layoutElement(LayoutDragDrop *state, LayoutElement *e,
                                         LayoutPair *position, int32_t *z);
void LayoutManager_DragDrop_getOriginalTranslation(LayoutDragDrop *state, LayoutElement *e,
                                                   LayoutPair *out);
void LayoutManager_DragDrop_destroy(LayoutDragDrop *state);

/* ---- the kinds' instances ---- */

struct LayoutManagerBox {
  LayoutManager base;
  int32_t displayPos;
  LayoutAnimateInData animateIn;
};

struct LayoutManagerConstrained {
  LayoutManager base;
  LayoutAnimateInData animateIn;
  LayoutDragDrop *drag;
  int32_t relativeX, relativeY;
};

struct LayoutManagerBorder {
  LayoutManagerConstrained constrained;
  LayoutPair top, left, right, bottom;
};

int LayoutManagerConstrainedImpl_instantiate(Kelda_Context *ctx, LayoutManager *lm);
void LayoutManagerConstrainedImpl_destroyInstance(LayoutManager *lm);
int LayoutManagerConstrainedImpl_applyConstraints(LayoutManager *lm, LayoutElement *e,
                                                  const LayoutPair *containerSize,
                                                  int32_t filterKind, LayoutPair *position,
                                                  LayoutPair *size);

// The kinds' table initialisers, run in order by LayoutManager_initialise.
void LayoutManagerBoxImpl_initialise(LayoutManager_Methods *table);
void LayoutManagerConstrainedImpl_initialise(LayoutManager_Methods *table);
void LayoutManagerBorderImpl_initialise(LayoutManager_Methods *table);
void LayoutManagerGridImpl_initialise(LayoutManagerGrid_Methods *table);

// The MathPath kinds' record (the 3-D and function kinds extend it).
struct LayoutManagerMathPath {
  LayoutManager base;
  int32_t type; // path type with the no-wrap flag (bit 30)
  int32_t displayPos;
  int32_t rangeStart, rangeEnd;
  int32_t depthScale, depthAlpha; // 16.16
  LayoutAnimateInData animateIn;
  LayoutDragDrop *drag;
  int32_t positionChanged;
  int32_t lastCount, lastFirst, lastLast;
  int32_t changeCounter;
};

struct LayoutManagerMathPathFunc {
  LayoutManagerMathPath mathPath;
  int32_t dragMode;  // 1 vertical, 2 circular, else horizontal
  int32_t dragScale; // 16.16
};

enum { LayoutMathPath_NoWrap = 0x40000000 };

// atnTbl[i] = round(atan(i / 16) × 32768 / π); sinTbl[i] = sin(2π i / 64)
// × 65536 truncated toward zero.
extern const int32_t atnTbl[17];
extern const int32_t sinTbl[65];

// 16.16 table sine of a 16-bit angle, and the depth (1 - cos a) / 2.
int32_t LayoutManagerMathPath_sin(int32_t angle);
int32_t LayoutManagerMathPath_depth(int32_t angle);
// The number of children displayed along the path for count children.
int32_t LayoutManagerMathPath_maxDisplayed(const LayoutManagerMathPath *mp, int32_t count);
// Sets up the record of a path kind of type (table left to the caller).
int LayoutManagerMathPathImpl_instantiate(Kelda_Context *ctx, LayoutManagerMathPath *mp,
                                          int32_t type);
// Releases the path kinds' common parts (not the record).
void LayoutManagerMathPathImpl_destroyInstance(LayoutManagerMathPath *mp);

void LayoutManagerMathPath_initialise(LayoutManagerMathPath_Methods *table);
void LayoutManagerMathPathFunc_initialise(LayoutManagerMathPathFunc_Methods *table);
void LayoutManagerMathPath3d_initialise(LayoutManagerMathPath3d_Methods *table);
void LayoutManagerTransitionList_initialise(LayoutManagerTransitionList_Methods *table);
