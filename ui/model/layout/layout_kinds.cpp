// The Box, Constrained and Border kinds of layout manager.
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "ui/model/layout/layout_helpers.h"
#include "ui/model/layout/layout_properties.h"
#include "ui/model/ui_model_slot.h"

namespace {

/* ---- shared ---- */

LayoutAnimateInData *animateInOf(LayoutManager *lm);

// Shared by the Box, Constrained and Border tables; animateInOf finds the record inside the
// instance, since it sits at a different offset in a Box than in the other two.
int kindAnimateIn(LayoutManager *lm, LayoutContainer *c, int32_t profile, int32_t reserved,
                  int32_t duration, int32_t stagger, void *userData, LayoutManager_DoneFn done) {
  return LayoutManager_Helper_animateIn(lm->context, c, animateInOf(lm), profile, reserved, duration,
                                        stagger, userData, done);
}

// Only leaves a request in the record: the animation finishes at its next frame, so it is still
// running when this returns.
int kindStopAnimateIn(LayoutManager *lm) {
  LayoutManager_Helper_abandonAnimateIn(animateInOf(lm));
  return 0;
}

/* ---- Box ---- */

LayoutManagerBox *box(LayoutManager *lm) { return (LayoutManagerBox *)lm; }

// One Box pass: child slots are counted from 0, null ones included.
struct BoxWalk {
  LayoutManagerBox *box;
  // Held in 64 bits so that the products with 16.16 fractions in boxStep do not overflow.
  int64_t W, H;
  int n;
  int direction;
  int index;
};

int boxStep(LayoutElement *e, void *data);

// Lays the children out in n equal slots along the container's direction. Each way out after
// preAnimate goes through postAnimate, so that the pair stays matched. A container with no area or
// no children succeeds without touching a child.
int boxLayout(LayoutManager *lm, LayoutContainer *c) {
  LayoutManagerBox *b = box(lm);
  LayoutManager_Helper_preAnimate(lm->context, &b->animateIn);
  LayoutPair size = {0, 0};
  int rc = c->methods->element.getDimension(LayoutContainer_element(c), &size);
  int64_t W = size.x, H = size.y;
  int n = c->methods->getNumElements(c);
  if (rc != 0 || W == 0 || H == 0 || n <= 0) {
    LayoutManager_Helper_postAnimate(&b->animateIn);
    return rc;
  }
  // The direction starts at 0, which boxStep's default case handles as left to right.
  BoxWalk w = {b, W, H, n, 0, 0};
  c->methods->getDirection(c, &w.direction);
  rc = c->methods->foreach(c, boxStep, &w);
  LayoutManager_Helper_postAnimate(&b->animateIn);
  return rc;
}

// Places one child at its slot: the slot gives the coordinate along the direction, and the child
// is centred across it. Returning 1 keeps the walk going, for null children too.
int boxStep(LayoutElement *e, void *data) {
  BoxWalk *w = (BoxWalk *)data;
  // Counted before the null test, so that an empty slot still takes up its share of the length.
  int64_t i = w->index++;
  if (e == nullptr) return 1;
  int64_t W = w->W, H = w->H;
  LayoutPair cs = {0, 0};
  e->methods->getDimension(e, &cs);
  // Start of the slot as a 16.16 fraction of the container, where displayPos counts 256 to a slot.
  // With n = 4, i = 1 and displayPos = 128, t is 384 × 256 / 4 = 24576, or 0.375, so a width of
  // 400 gives x = 150.
  int64_t t = (((int64_t)w->box->displayPos + 256 * i) * 256) / w->n;
  int64_t x, y;
  switch (w->direction) {
  case 1:
    // Mirrored: the slot is measured from the far edge and the child's own width comes off, so its
    // right edge lies on the slot's start. W = 400, t = 16384 and a width of 50 give 300 - 50 =
    // 250.
    x = ((W * (0x10000 - t)) >> 16) - cs.x;
    y = (H - cs.y) >> 1;
    break;
  case 2:
    x = (W - cs.x) >> 1;
    y = (H * t) >> 16;
    break;
  case 3:
    x = (W - cs.x) >> 1;
    y = ((H * (0x10000 - t)) >> 16) - cs.y;
    break;
  default:
    x = (W * t) >> 16;
    y = (H - cs.y) >> 1;
    break;
  }
  LayoutPair pos = {(int32_t)x, (int32_t)y};
  // Only the position is blended. A Box never sets a child's dimension, so there is no size to
  // pass.
  LayoutManager_Helper_animate(&w->box->animateIn, e, nullptr, &pos, nullptr, nullptr, nullptr,
                               nullptr, nullptr);
  e->methods->setTranslation(e, &pos);
  return 1;
}

// The order matters: ending the animate-in may run its done callback, which needs the manager
// still whole; the base part then clears the context, and the memory goes last.
void boxDestroy(LayoutManager *lm) {
  if (lm == nullptr) return;
  LayoutManager_Helper_destroy(&box(lm)->animateIn);
  LayoutManagerImpl_destroyInstance(lm);
  Pal_Mem_free(lm);
}

int boxGetDisplayPos(LayoutManager *lm, int32_t *out) {
  if (out != nullptr) *out = box(lm)->displayPos;
  return 0;
}

int boxSetDisplayPos(LayoutManager *lm, int32_t position) {
  box(lm)->displayPos = position;
  return 0;
}

// Succeeds without writing the output, so the caller's value stands.
int boxCalculateDragPos(LayoutManager *, LayoutContainer *, int32_t, int32_t, int32_t, int32_t,
                        int32_t, int32_t *) {
  return 0;
}

// Whatever the coordinates, the answer is index 0.
int boxGetSteppedSelectionCoord(LayoutManager *, LayoutContainer *, int32_t, int32_t, int *index) {
  if (index != nullptr) *index = 0;
  return 0;
}

/* ---- Constrained ---- */

LayoutManagerConstrained *constrained(LayoutManager *lm) { return (LayoutManagerConstrained *)lm; }

// (a × b) >> 16 in 64 bits, kept in the 32-bit range.
int32_t mul16(int32_t a, int32_t b) {
  // A 16.16 factor: 100 × 0x18000 >> 16 = 150. The shift rounds negative products downward.
  int64_t v = ((int64_t)a * b) >> 16;
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

// State of one relative-scale enumeration. The used flags let each of the four values be scaled
// once at most, however many properties name it.
struct RelativePass {
  int32_t sx, sy;
  bool usedX, usedY, usedW, usedH;
  LayoutPair *pos, *size;
};

// Kinds 2 and 3 scale x and y, 4 both; 5 and 6 scale width and height, 7 both. With kind 2
// followed by kind 4, x is scaled by the first and only y by the second.
int applyRelative(LayoutProperty *p, void *data) {
  RelativePass *r = (RelativePass *)data;
  int k = p->kind;
  if ((k == 2 || k == 4) && !r->usedX) {
    r->pos->x = mul16(r->pos->x, r->sx);
    r->usedX = true;
  }
  if ((k == 3 || k == 4) && !r->usedY) {
    r->pos->y = mul16(r->pos->y, r->sy);
    r->usedY = true;
  }
  if ((k == 5 || k == 7) && !r->usedW) {
    r->size->x = mul16(r->size->x, r->sx);
    r->usedW = true;
  }
  if ((k == 6 || k == 7) && !r->usedH) {
    r->size->y = mul16(r->size->y, r->sy);
    r->usedH = true;
  }
  // Property callbacks return 0 to go on, the reverse of the child callbacks, which return 1.
  return 0;
}

// The container's size, and the geometry that the constraints rewrite in place, each one seeing
// the result of those before it.
struct ConstraintPass {
  int32_t W, H;
  LayoutPair *pos, *size;
};

// Which axis scales a kind's value: 0 width, 1 height, -1 none.
int axisOf(int kind) {
  switch (kind) {
  case 8: case 9: case 12: case 13: case 14: case 19: case 20: case 22: case 23: return 0;
  case 10: case 11: case 15: case 16: case 17: case 18: case 21: case 24: case 25: return 1;
  default: return -1;
  }
}

// Applies one constraint to the running geometry. Kinds 9, 10, 18 and 19 place the child by its
// size at that moment, so a size constraint enumerated after them does not move it again.
int applyConstraint(LayoutProperty *p, void *data) {
  ConstraintPass *cp = (ConstraintPass *)data;
  int axis = axisOf(p->kind);
  int type = p->value.type;
  // Kinds without an axis and values of other types are passed over, not reported as errors.
  if (axis < 0 || (type != LayoutValue_Number && type != LayoutValue_Scale)) return 0;
  // Read as signed, so that negative offsets and scales work.
  int64_t raw = (int32_t)p->value.data.word;
  int64_t extent = axis == 0 ? cp->W : cp->H;
  // A scale is a 16.16 share of the container's extent, so 0x8000 of 400 is 200; a number is taken
  // as it is.
  int64_t v = type == LayoutValue_Scale ? (raw * extent) >> 16 : raw;
  bool number = type == LayoutValue_Number;
  LayoutPair &pos = *cp->pos, &size = *cp->size;
  switch (p->kind) {
  case 8:
    pos.x = Pal_saturate32(v);
    break;
  case 9:
    // Puts the right edge at W + v: W = 400, v = -10 and a width of 100 give x = 290.
    pos.x = Pal_saturate32(cp->W + v - size.x);
    break;
  case 10:
    pos.y = Pal_saturate32(cp->H + v - size.y);
    break;
  case 11:
    pos.y = Pal_saturate32(v);
    break;
  case 12:
    // A lower bound, as kind 14 is an upper one. When they conflict the later wins: a width of 80
    // with minimum 120 and then maximum 100 ends at 100.
    if (v > size.x)
      size.x = Pal_saturate32(v);
    break;
  case 13:
  case 20:
    // A number is an offset from the container's width and a scale is a share of it: with W = 400,
    // -20 gives 380 and 0x8000 gives 200.
    size.x = Pal_saturate32(number ? cp->W + v : v);
    break;
  case 14:
    if (v < size.x)
      size.x = Pal_saturate32(v);
    break;
  case 15:
    if (v > size.y)
      size.y = Pal_saturate32(v);
    break;
  case 16:
  case 21:
    size.y = Pal_saturate32(number ? cp->H + v : v);
    break;
  case 17:
    if (v < size.y)
      size.y = Pal_saturate32(v);
    break;
  case 18:
    // Centres the child on v: v = 200 and a height of 50 give y = 175.
    pos.y = Pal_saturate32(v - (size.y >> 1));
    break;
  case 19:
    pos.x = Pal_saturate32(v - (size.x >> 1));
    break;
  case 22:
  case 23:
    // Adds to the width reached so far, unlike kinds 13 and 20, which replace it.
    size.x = Pal_saturate32(size.x + v);
    break;
  case 24:
  case 25:
    size.y = Pal_saturate32(size.y + v);
    break;
  default: break;
  }
  return 0;
}

int constrainedGetRelativeScale(LayoutManager *lm, int32_t *x, int32_t *y) {
  if (x != nullptr) *x = constrained(lm)->relativeX;
  if (y != nullptr) *y = constrained(lm)->relativeY;
  return 0;
}

int constrainedSetRelativeScale(LayoutManager *lm, int32_t x, int32_t y) {
  constrained(lm)->relativeX = x;
  constrained(lm)->relativeY = y;
  return 0;
}

// Back to 1.0 on both axes, so that a relative scale serves one layout pass only. It goes through
// the table, whose entry may be null.
void resetRelativeScale(LayoutManager *lm) {
  if (lm->methods->setRelativeScale != nullptr) lm->methods->setRelativeScale(lm, 0x10000, 0x10000);
}

struct ConstrainedWalk {
  LayoutManagerConstrained *lm;
  LayoutPair size;
  // Carries a child's error out of the walk, as the callback's return value only says whether to
  // go on.
  int rc;
};

// Starts from the child's present geometry, so whatever no constraint touches keeps its value. On
// an error the values reached so far are still written, and then the walk stops.
int constrainedStep(LayoutElement *e, void *data) {
  ConstrainedWalk *w = (ConstrainedWalk *)data;
  if (e == nullptr) return 1;
  LayoutPair pos = {0, 0}, size = {0, 0};
  e->methods->getTranslation(e, &pos);
  e->methods->getDimension(e, &size);
  int32_t z = e->methods->getZ(e);
  LayoutManager *lm = &w->lm->base;
  w->rc = LayoutManagerConstrainedImpl_applyConstraints(lm, e, &w->size, LayoutFilter_All, &pos,
                                                         &size);
  // A dragged child follows the drag state and is not blended; its size still comes from the
  // constraints.
  if (!LayoutManager_DragDrop_layoutElement(w->lm->drag, e, &pos, &z))
    LayoutManager_Helper_animate(&w->lm->animateIn, e, &size, &pos, nullptr, nullptr, nullptr, &z,
                                 nullptr);
  e->methods->setTranslation(e, &pos);
  e->methods->setDimension(e, &size);
  e->methods->setZ(e, z);
  return w->rc == 0 ? 1 : 0;
}

int constrainedLayout(LayoutManager *lm, LayoutContainer *c) {
  LayoutManagerConstrained *m = constrained(lm);
  LayoutManager_Helper_preAnimate(lm->context, &m->animateIn);
  ConstrainedWalk w = {m, {0, 0}, 0};
  c->methods->element.getDimension(LayoutContainer_element(c), &w.size);
  if (w.size.x != 0 && w.size.y != 0 && c->methods->getNumElements(c) > 0)
    c->methods->foreach(c, constrainedStep, &w);
  // Must come after the walk, because applyConstraints reads the scale anew for every child. It
  // also runs when there was nothing to lay out.
  resetRelativeScale(lm);
  LayoutManager_Helper_postAnimate(&m->animateIn);
  return w.rc;
}

// The Constrained parts go first, while the context is still set; the base part clears it.
void constrainedDestroy(LayoutManager *lm) {
  if (lm == nullptr) return;
  LayoutManagerConstrainedImpl_destroyInstance(lm);
  LayoutManagerImpl_destroyInstance(lm);
  Pal_Mem_free(lm);
}

int constrainedDragStart(LayoutManager *lm, LayoutContainer *c, int index, int32_t x, int32_t y) {
  LayoutManagerConstrained *m = constrained(lm);
  // A drag still in progress is dropped first. With the pointer null, an index without a child
  // leaves the manager with no drag.
  LayoutManager_DragDrop_destroy(m->drag);
  m->drag = nullptr;
  return LayoutManager_DragDrop_create(c, index, x, y, &m->drag);
}

int constrainedDrag(LayoutManager *lm, int32_t x, int32_t y) {
  LayoutManager_DragDrop_drag(constrained(lm)->drag, x, y);
  return 0;
}

// Without a drag in progress the helper's 16 is returned.
int constrainedDragSwitch(LayoutManager *lm, int index) {
  return LayoutManager_DragDrop_switch(constrained(lm)->drag, index);
}

int constrainedDragStop(LayoutManager *lm) {
  LayoutManagerConstrained *m = constrained(lm);
  LayoutManager_DragDrop_destroy(m->drag);
  // Later layouts hand this pointer to the drag helper, so it must not outlive the state.
  m->drag = nullptr;
  return 0;
}

/* ---- Border ---- */

LayoutManagerBorder *border(LayoutManager *lm) { return (LayoutManagerBorder *)lm; }

// The five slots are indexed by the region kind's distance from LayoutKind_TopRegion.
struct RegionScan {
  LayoutElement **region;
  int rc;
};

// The first enabled region property of a child (kinds 26 to 30).
int firstRegion(LayoutProperty *p, void *data) {
  *(int32_t *)data = p->kind;
  return 1;
}

// A child claims the region of its first region property; a later child
// claiming the same region replaces an earlier one.
int scanRegion(LayoutElement *e, void *data) {
  RegionScan *scan = (RegionScan *)data;
  if (e == nullptr) return 1;
  LayoutProperty regions = {};
  regions.kind = LayoutFilter_Regions;
  int32_t kind = 0;
  // firstRegion stops the enumeration by returning 1, so a nonzero result is an error only when no
  // kind was stored.
  int rc = e->methods->foreachProperty(e, firstRegion, &regions, &kind);
  if (rc != 0 && kind == 0) {
    scan->rc = rc;
    return 0;
  }
  // A child without a region property gets no slot, and this layout leaves its geometry alone.
  if (kind >= LayoutKind_TopRegion && kind <= LayoutKind_CentreRegion)
    scan->region[kind - LayoutKind_TopRegion] = e;
  return 1;
}

// Top and bottom take full-width bands, left and right share the height between them, and the
// centre gets what remains. In 400 × 300 with top 40, bottom 30, left 80 and right 60, the centre
// lies at (80, 40) and measures 260 × 230.
int borderLayout(LayoutManager *lm, LayoutContainer *c) {
  LayoutManagerBorder *b = border(lm);
  LayoutAnimateInData *anim = &b->constrained.animateIn;
  LayoutManager_Helper_preAnimate(lm->context, anim);
  LayoutPair cs = {0, 0};
  c->methods->element.getDimension(LayoutContainer_element(c), &cs);
  int32_t W = cs.x, H = cs.y;
  int rc = 0;
  if (W == 0 || H == 0 || c->methods->getNumElements(c) <= 0) {
    resetRelativeScale(lm);
    LayoutManager_Helper_postAnimate(anim);
    return 0;
  }
  // Cleared on every pass, so that a region without a child takes no space and old sizes do not
  // linger.
  b->top = b->left = b->right = b->bottom = LayoutPair{0, 0};
  LayoutElement *region[5] = {};

  RegionScan scan = {region, 0};
  rc = c->methods->foreach(c, scanRegion, &scan);
  if (rc == 0) rc = scan.rc;

  // Regions in order: top, bottom, left, right, centre.
  static const int order[5] = {0, 1, 2, 3, 4};
  // Indexed by region. The 0 for the centre means that no constraints are applied to it.
  static const int32_t filters[5] = {49, 50, 51, 52, 0};
  for (int k = 0; rc == 0 && k < 5; k++) {
    int r = order[k];
    LayoutElement *e = region[r];
    if (e == nullptr) continue;
    // Final only once top and bottom are done, which is why those two come first in the order.
    int32_t midY = b->top.y, midH = H - b->top.y - b->bottom.y;
    LayoutPair pos = {0, 0}, size = {W, H};
    if (r == 2 || r == 3) {
      pos = {0, midY};
      size = {W, midH};
    } else if (r == 4) {
      pos = {b->left.x, midY};
      size = {W - b->left.x - b->right.x, midH};
    }
    int result = 0;
    // Scales are measured against the whole container, even for left and right, whose starting
    // height is the middle band.
    if (filters[r] != 0)
      result = LayoutManagerConstrainedImpl_applyConstraints(lm, e, &cs, filters[r], &pos, &size);
    switch (r) {
    // Recorded before the blend below, so that during an animate-in the neighbours are laid out
    // against the final sizes and not the passing ones.
    case 0: b->top.y = size.y; break;
    // The far edge is fixed here, whatever position the constraints gave: H = 300 and a height of
    // 30 give y = 270.
    case 1: b->bottom.y = size.y; pos.y = H - size.y; break;
    case 2: b->left.x = size.x; break;
    case 3: b->right.x = size.x; pos.x = W - size.x; break;
    default: break;
    }
    LayoutManager_Helper_animate(anim, e, &size, &pos, nullptr, nullptr, nullptr, nullptr, nullptr);
    e->methods->setTranslation(e, &pos);
    e->methods->setDimension(e, &size);
    // An error ends the loop, but only after this region's geometry has been written.
    rc = result;
  }
  resetRelativeScale(lm);
  LayoutManager_Helper_postAnimate(anim);
  return rc;
}

// The four band sizes are plain values, so a Border has nothing more to release than a
// Constrained.
void borderDestroy(LayoutManager *lm) { constrainedDestroy(lm); }

// Tells the kinds apart by their table's address, so context and methods must be set. A Border
// takes the second path, as its Constrained part is its first member.
LayoutAnimateInData *animateInOf(LayoutManager *lm) {
  LayoutManagerContext *lmc = lm->context != nullptr ? UiModel_slot(lm->context)->layoutManagers : nullptr;
  if (lmc != nullptr && lm->methods == &lmc->box) return &box(lm)->animateIn;
  return &constrained(lm)->animateIn;
}

// Checks the arguments and allocates a zeroed record; *out is left for the caller to write once
// the instance is set up.
template <typename T> int createKind(Kelda_Context *ctx, LayoutManager **out, T **instance) {
  if (out == nullptr) return Error_MissingArgument;
  if (ctx == nullptr || UiModel_slot(ctx)->layoutManagers == nullptr) return Error_BadArgument;
  T *lm = (T *)Pal_Mem_calloc(1, sizeof(T));
  if (lm == nullptr) return Error_OutOfMemory;
  *instance = lm;
  return 0;
}

} // namespace

/* ---- tables ---- */

void LayoutManagerBoxImpl_initialise(LayoutManager_Methods *t) {
  // The base goes first, as it nulls entries that are filled in below. The drag entries stay null
  // for a Box.
  LayoutManagerImpl_initialise(t);
  t->layout = boxLayout;
  t->destroy = boxDestroy;
  t->animateIn = kindAnimateIn;
  t->stopAnimateIn = kindStopAnimateIn;
  t->getDisplayPos = boxGetDisplayPos;
  t->setDisplayPos = boxSetDisplayPos;
  t->calculateDragPos = boxCalculateDragPos;
  t->getSteppedSelectionCoord = boxGetSteppedSelectionCoord;
}

void LayoutManagerConstrainedImpl_initialise(LayoutManager_Methods *t) {
  LayoutManagerImpl_initialise(t);
  t->layout = constrainedLayout;
  t->destroy = constrainedDestroy;
  t->animateIn = kindAnimateIn;
  t->stopAnimateIn = kindStopAnimateIn;
  t->dragElementStart = constrainedDragStart;
  t->dragElement = constrainedDrag;
  t->dragElementSwitch = constrainedDragSwitch;
  t->dragElementStop = constrainedDragStop;
  t->getRelativeScale = constrainedGetRelativeScale;
  t->setRelativeScale = constrainedSetRelativeScale;
}

void LayoutManagerBorderImpl_initialise(LayoutManager_Methods *t) {
  // Brings in the drag and relative-scale entries, which a Border keeps; only what follows is set
  // again.
  LayoutManagerConstrainedImpl_initialise(t);
  t->layout = borderLayout;
  t->destroy = borderDestroy;
  t->animateIn = kindAnimateIn;
  t->stopAnimateIn = kindStopAnimateIn;
}

/* ---- creation ---- */

int LayoutManager_createLayoutManagerBox(Kelda_Context *ctx, LayoutManager **out) {
  LayoutManagerBox *b = nullptr;
  int rc = createKind(ctx, out, &b);
  if (rc != 0) return rc;
  // Cannot fail here: createKind has already checked the context and its tables.
  LayoutManagerImpl_instantiate(ctx, &b->base);
  b->base.methods = &UiModel_slot(ctx)->layoutManagers->box;
  LayoutManager_Helper_clearAnimateInData(&b->animateIn);
  *out = &b->base;
  return 0;
}

// Also the first step for a Border, which then replaces the table set here.
int LayoutManagerConstrainedImpl_instantiate(Kelda_Context *ctx, LayoutManager *lm) {
  int rc = LayoutManagerImpl_instantiate(ctx, lm);
  if (rc != 0) return rc;
  LayoutManagerConstrained *m = constrained(lm);
  lm->methods = &UiModel_slot(ctx)->layoutManagers->constrained;
  LayoutManager_Helper_clearAnimateInData(&m->animateIn);
  m->drag = nullptr;
  // The zero left by the allocation would shrink relative values to nothing; 0x10000 is 1.0.
  m->relativeX = 0x10000;
  m->relativeY = 0x10000;
  return 0;
}

// Leaves the base part and the record to the caller, and must run before the base part is
// destroyed.
void LayoutManagerConstrainedImpl_destroyInstance(LayoutManager *lm) {
  if (lm == nullptr) return;
  LayoutManagerConstrained *m = constrained(lm);
  LayoutManager_Helper_destroy(&m->animateIn);
  LayoutManager_DragDrop_destroy(m->drag);
  m->drag = nullptr;
}

int LayoutManager_createLayoutManagerConstrained(Kelda_Context *ctx, LayoutManager **out) {
  LayoutManagerConstrained *m = nullptr;
  int rc = createKind(ctx, out, &m);
  if (rc != 0) return rc;
  LayoutManagerConstrainedImpl_instantiate(ctx, &m->base);
  *out = &m->base;
  return 0;
}

int LayoutManager_createLayoutManagerBorder(Kelda_Context *ctx, LayoutManager **out) {
  LayoutManagerBorder *b = nullptr;
  int rc = createKind(ctx, out, &b);
  if (rc != 0) return rc;
  LayoutManagerConstrainedImpl_instantiate(ctx, &b->constrained.base);
  // Must follow the instantiate call, which installs the Constrained table.
  b->constrained.base.methods = &UiModel_slot(ctx)->layoutManagers->border;
  *out = &b->constrained.base;
  return 0;
}

// Two passes over the child's properties: the relative scale first, then the constraints of
// filterKind, which therefore have the last word. A width of 100 scaled by 0x18000 becomes 150,
// and a maximum of 120 then cuts it to 120.
int LayoutManagerConstrainedImpl_applyConstraints(LayoutManager *lm, LayoutElement *e,
                                                  const LayoutPair *containerSize,
                                                  int32_t filterKind, LayoutPair *position,
                                                  LayoutPair *size) {
  LayoutManagerConstrained *m = constrained(lm);
  // At 1.0 on both axes the first pass would change nothing and is skipped.
  if (m->relativeX != 0x10000 || m->relativeY != 0x10000) {
    RelativePass r = {m->relativeX, m->relativeY, false, false, false, false, position, size};
    LayoutProperty filter = {};
    filter.kind = LayoutFilter_Relative;
    int rc = e->methods->foreachProperty(e, applyRelative, &filter, &r);
    if (rc != 0) return rc;
  }
  ConstraintPass cp = {containerSize->x, containerSize->y, position, size};
  LayoutProperty filter = {};
  filter.kind = filterKind;
  return e->methods->foreachProperty(e, applyConstraint, &filter, &cp);
}
