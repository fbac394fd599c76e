// The MathPath kind of layout manager: children along a closed path (an
// ellipse, a decaying sine, a ring seen edge-on, whole or its front half),
// smaller, fainter and further back the further they are along it; and the
// MathPathFunc kind, which only tells each child its place along the path.
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "ui/model/layout/layout_helpers.h"
#include "ui/model/ui_model_slot.h"

// round(atan(i / 16) × 32768 / π), i = 0..16.
const int32_t atnTbl[17] = {0,    651,  1297, 1933, 2555, 3159, 3742, 4302, 4836,
                            5344, 5826, 6282, 6712, 7117, 7498, 7856, 8192};

// sin(2π i / 64) × 65536 truncated toward zero, i = 0..64.
const int32_t sinTbl[65] = {
    0, 6423, 12785, 19024, 25079, 30893, 36409, 41575, 46340, 50660, 54491,
    57797, 60547, 62714, 64276, 65220, 65536, 65220, 64276, 62714, 60547, 57797,
    54491, 50660, 46340, 41575, 36409, 30893, 25079, 19024, 12785, 6423, 0,
    -6423, -12785, -19024, -25079, -30893, -36409, -41575, -46340, -50660, -54491, -57797,
    -60547, -62714, -64276, -65220, -65536, -65220, -64276, -62714, -60547, -57797, -54491,
    -50660, -46340, -41575, -36409, -30893, -25079, -19024, -12785, -6423, 0};

namespace {

// The table sine before its final shift (2^26 for 1.0).
int64_t sinRaw(int32_t angle) {
  // The 16-bit angle is a full turn, and the mask folds negative or larger angles into it. The top
  // 6 bits pick one of 64 table steps and the low 10 bits blend towards the next entry; i ends at
  // 63, so i + 1 still reads the closing entry 64. For 0x0200, i is 0 and f is 512, giving 512 ×
  // 6423, which is 3211 after the callers' shift by 10.
  uint32_t a = (uint32_t)angle & 0xFFFF;
  uint32_t i = a >> 10, f = a & 0x3FF;
  return (int64_t)sinTbl[i] * 1024 + (int64_t)f * (sinTbl[i + 1] - sinTbl[i]);
}

// Reduction toward minus infinity.
int64_t floorMod(int64_t v, int64_t m) {
  // A modulus of 0 or below leaves v as it is, which also avoids the division by zero. C++'s %
  // keeps the sign of v, so a negative remainder is lifted by m: -128 modulo 1024 becomes 896.
  if (m <= 0) return v;
  int64_t r = v % m;
  return r < 0 ? r + m : r;
}

// Both casts need the common header at the very start of the kind's record, and the function
// kind's MathPath record at the start of its own.
LayoutManagerMathPath *mathPath(LayoutManager *lm) { return (LayoutManagerMathPath *)lm; }
LayoutManagerMathPathFunc *func(LayoutManager *lm) { return (LayoutManagerMathPathFunc *)lm; }

bool wraps(const LayoutManagerMathPath *mp) { return (mp->type & LayoutMathPath_NoWrap) == 0; }

LayoutPair sizeOf(LayoutContainer *c) {
  LayoutPair v = {0, 0};
  c->methods->element.getDimension(LayoutContainer_element(c), &v);
  return v;
}

/* ---- layout ---- */

struct PathWalk {
  // State of one layout pass, handed to pathStep for each child. lo, hi, total and display are in
  // 1/256 child steps, index counts the slots walked, and rc keeps the first placement error.
  LayoutManagerMathPath *mp;
  LayoutContainer *c;
  LayoutPair size;
  int64_t count, total, lo, hi, display;
  int32_t n;
  int64_t index;
  int rc;
};

// The highlight is 256 for a child exactly at position 0 and falls in a straight line to 0 one
// child away on either side.
int32_t levelAt(int64_t g, int64_t count, int64_t total) {
  // On a wrapped path a child just before position 0 sits just below total. With 5 children, g =
  // 1216 gives 1216 - 1024 = 192, the same level as g = -64 gives on an open path.
  if ((count - 1) * 256 < g && g < total)
    return Pal_saturate32(g - (count - 1) * 256);
  if (g >= 0 && g <= 255)
    return Pal_saturate32(256 - g);
  if (g >= -255 && g <= -1)
    return Pal_saturate32(256 + g);
  return 0;
}

int pathStep(LayoutElement *e, void *data) {
  PathWalk *w = (PathWalk *)data;
  // The index advances before the null test, so a missing child still takes up its place and the
  // ones after it do not move.
  int64_t p = 256 * w->index++;
  if (e == nullptr) return 1;
  bool wrap = wraps(w->mp);
  int64_t g = p - w->display;
  if (wrap) g = floorMod(g, w->total);
  // When the reduced window runs across position 0, lo is no longer below hi and the window is the
  // two outer pieces. Equal bounds also take this branch and show every child, which is the case
  // for the initial range {0, -1}.
  bool visible = w->lo < w->hi ? (w->lo <= g && g < w->hi) : (g >= w->lo || g < w->hi);
  if (visible) {
    // The visible stretch is closed up so that it fills the path. With 10 children and range 0 to
    // 2, lo is 2432 and hi is 640; a child at g = 2500 moves to 2500 + 640 - 2432 = 708, near the
    // end of the 3 × 256 positions.
    if (wrap) {
      if (w->lo < w->hi) g -= w->lo;
      else if (g >= w->lo) g += w->hi - w->lo;
    }
    int32_t level = levelAt(g, w->count, w->total);
    const LayoutManagerMathPath_Methods *t = LayoutManagerMathPath_methods(&w->mp->base);
    // Called through the instance's own table, so a kind that replaces only positionElement shares
    // the whole walk. An error is noted but does not end the walk, and the remaining children are
    // still placed.
    int rc = t->positionElement(&w->mp->base, &w->size, e, Pal_saturate32(g), w->n, -w->mp->displayPos, level);
    if (rc != 0 && w->rc == 0) w->rc = rc;
  }
  // Children outside the window are only hidden; their old position, scale and depth stay on them
  // until they come back into view.
  e->methods->setVisibility(e, visible ? 1 : 0);
  // A zero would stop the container's walk, so errors travel through w->rc instead.
  return 1;
}

int mathPathLayout(LayoutManager *lm, LayoutContainer *c) {
  LayoutManagerMathPath *mp = mathPath(lm);
  int count = c->methods->getNumElements(c);
  // Leaves before the animation helpers run and before a total of 0 could reach the reductions
  // below.
  if (count <= 0) return 0;
  LayoutManager_Helper_preAnimate(lm->context, &mp->animateIn);
  PathWalk w = {};
  w.mp = mp;
  w.c = c;
  w.size = sizeOf(c);
  w.count = count;
  w.n = LayoutManagerMathPath_maxDisplayed(mp, count);
  // The window reaches half a child beyond both ends of the range, so a child is shown or hidden
  // midway between two steps. Range 0 to 2 gives -128 to 640, room for three children.
  w.lo = (int64_t)mp->rangeStart * 256 - 128;
  w.hi = (int64_t)mp->rangeEnd * 256 + 128;
  w.total = (int64_t)count * 256;
  w.display = mp->displayPos;
  if (wraps(mp)) {
    w.display = floorMod(w.display, w.total);
    w.lo = floorMod(w.lo, w.total);
    w.hi = floorMod(w.hi, w.total);
    // The reduced position is written back, so getDisplayPos and the next drag start from it. With
    // 10 children, 2600 is stored as 40.
    mp->displayPos = (int32_t)w.display;
  }
  int rc = c->methods->foreach(c, pathStep, &w);
  LayoutManager_Helper_postAnimate(&mp->animateIn);
  // A failure of the walk itself takes precedence over the first error a child reported.
  return rc != 0 ? rc : w.rc;
}

int mathPathPositionElement(LayoutManager *lm, const LayoutPair *size, LayoutElement *e, int32_t g,
                            int32_t n, int32_t, int32_t level) {
  LayoutManagerMathPath *mp = mathPath(lm);
  // n is the divisor below; a range on an open path can make it 0 or negative, and the child then
  // keeps its geometry.
  if (n <= 0) return 0;
  // Spreads the n displayed children over one full turn: with n = 4, g = 256 (one child along)
  // gives 0x4000, a quarter turn. The mask folds the negative g of an open path into the turn.
  int32_t a = (int32_t)((((int64_t)g << 8) / n) & 0xFFFF);
  int64_t cx = size->x >> 1, cy = size->y >> 1;
  int64_t x = cx, y = cy, m = 0;
  int type = mp->type & ~LayoutMathPath_NoWrap;
  auto sin16 = [](int32_t angle) { return sinRaw(angle) >> 10; };
  switch (type) {
  case 1: {
    // The swing to either side makes two full waves along the path while the growing divisor damps
    // it. Meanwhile y goes from a quarter to about three quarters of the height and depth from 0
    // to nearly 1.0: halfway, at a = 0x8000 with cy = 200, y is 100 + 150 = 250 and m is 0xC000,
    // or 0.75.
    x = cx + (sin16((2 * a) & 0xFFFF) * 2 * cx) / (3 * (int64_t)a + 0x18000);
    y = cy / 2 + ((3 * cy / 2) * a) / ((int64_t)a + 0x8000);
    m = 4 * ((((int64_t)3 * a) << 13) / ((int64_t)a + 0x8000));
    break;
  }
  case 2:
    // Only x moves, by up to a third of the panel width each way. The children on the far half
    // pass behind the near ones and are told apart by depth alone.
    x = cx + ((sin16(a) * 2 * cx) / 3 >> 16);
    m = LayoutManagerMathPath_depth(a);
    break;
  case 3:
    y = cy + ((sin16(a) * 2 * cy) / 3 >> 16);
    m = LayoutManagerMathPath_depth(a);
    break;
  case 4:
  case 5: {
    // Half the angle covers only half a turn, and the jump by 0x8000 moves its second part to the
    // last quarter, so the path uses the near side only: a = 0x9000 becomes 0x4800, then 0xC800.
    int32_t h = a >> 1;
    if (h > 0x4000) h += 0x8000;
    if (type == 4) x = cx + ((sin16(h) * 2 * cx) / 3 >> 16);
    else y = cy + ((sin16(h) * 2 * cy) / 3 >> 16);
    // The near half reaches only depth 0x8000, so doubling it makes these paths span the full 0 to
    // 1.0 as well.
    m = 2 * (int64_t)LayoutManagerMathPath_depth(h);
    break;
  }
  default:
    // Angle 0 is the top of the ellipse, since y grows downwards, and rising angles run clockwise
    // on the screen. The radii are a third of the panel's width and height.
    x = cx + ((sin16(a) * 2 * cx) / 3 >> 16);
    y = cy - ((sin16(a + 0x4000) * 2 * cy) / 3 >> 16);
    m = LayoutManagerMathPath_depth(a);
    break;
  }
  // Depth × scale and depth × alpha are 16.16 products taken in 64 bits
  // and rounded; the alpha is 255 × (1 - depth × depthAlpha), rounded.
  auto product = [](int64_t a, int64_t b) { return (a * b + 0x8000) >> 16; };
  int64_t alpha = (255 * (0x10000 - product(m, mp->depthAlpha)) + 0x8000) >> 16;
  // The depth factors are stored unchecked by setDepthProperties, so the result can leave the 0 to
  // 255 that setAlpha takes; the scale is likewise kept from going negative.
  alpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
  int64_t s = 0x10000 - product(m, mp->depthScale);
  if (s < 0) s = 0;
  int32_t scale = Pal_saturate32(s);
  // Deeper children get a lower z, and the hit test prefers the higher one.
  int32_t z = Pal_saturate32(-m);
  int32_t alpha32 = (int32_t)alpha;
  LayoutPair dim = {0, 0};
  e->methods->getDimension(e, &dim);
  // The path gives the child's centre, so half its scaled size is taken off. The shift by 17 is
  // the 16.16 product and the halving in one: width 100 at scale 0x8000 moves it 25 to the left.
  LayoutPair pos = {Pal_saturate32(x - (((int64_t)dim.x * scale) >> 17)),
                    Pal_saturate32(y - (((int64_t)dim.y * scale) >> 17))};
  LayoutPair scales = {scale, scale};
  // A nonzero result means the drag has placed this child, and neither the origin shift nor the
  // animation is applied. Both helpers take the values by address, so they must run before the
  // setters below.
  if (!LayoutManager_DragDrop_layoutElement(mp->drag, e, &pos, &z)) {
    LayoutManager_Position_shiftByOrigin(e, &pos);
    LayoutManager_Helper_animate(&mp->animateIn, e, nullptr, &pos, &scales, nullptr, &level, &z,
                                 &alpha32);
  }
  e->methods->setTranslation(e, &pos);
  e->methods->setHighlight(e, level);
  e->methods->setZ(e, z);
  e->methods->setAlpha(e, alpha32);
  e->methods->setScale(e, &scales);
  return 0;
}

/* ---- pen and hit tests ---- */

int mathPathCalculateDragPos(LayoutManager *lm, LayoutContainer *c, int32_t downX, int32_t downY,
                             int32_t downPos, int32_t x, int32_t y, int32_t *out) {
  LayoutManagerMathPath *mp = mathPath(lm);
  if (out == nullptr) return 0;
  int64_t n = LayoutManagerMathPath_maxDisplayed(mp, c->methods->getNumElements(c));
  LayoutPair at = {0, 0};
  c->methods->element.getTranslation(LayoutContainer_element(c), &at);
  LayoutPair size = sizeOf(c);
  // W and H are the extents the path covers, two thirds of the panel, so a drag is measured
  // against the path and not the whole panel.
  int64_t W = (2 * (int64_t)size.x) / 3, H = (2 * (int64_t)size.y) / 3;
  // Start minus current: moving the pen left or up raises the position in the linear cases.
  int64_t dx = (int64_t)downX - x, dy = (int64_t)downY - y;
  int64_t r = downPos;
  switch (mp->type) {
  case 0: {
    int32_t cx = Pal_saturate32(at.x + (int64_t)size.x / 2), cy = Pal_saturate32(at.y + (int64_t)size.y / 2);
    // The turn since pen-down in 1/256 of a circle, times n, gives position steps: a quarter turn
    // with n = 5 adds 5 × 64 = 320. The mask turns a backward move into a forward one of up to
    // 255, which lands on the same place after wrapping when all children are displayed.
    int32_t d = ((LayoutManagerMathPath_getLlamaAngle(downX, downY, cx, cy) -
                  LayoutManagerMathPath_getLlamaAngle(x, y, cx, cy)) >> 8) & 0xFF;
    r += n * d;
    break;
  }
  case 1:
    if (W != 0) r += (n * (dx << 5)) / W;
    if (H != 0) r += (n * (dy << 5)) / H;
    break;
  case 3:
    if (H != 0) r += (n * (dy << 7)) / H;
    break;
  case 4:
    // Front-half paths spread the whole turn over one crossing of W, hence twice the factor of the
    // default case, where a crossing is half a turn.
    if (W != 0) r += (n * (dx << 8)) / W;
    break;
  case 5:
    if (H != 0) r += (n * (dy << 8)) / H;
    break;
  default:
    // With W = 200, dx = 100 and n = 6 this adds 6 × 12800 / 200 = 384, one and a half children.
    if (W != 0) r += (n * (dx << 7)) / W;
    break;
  }
  *out = Pal_saturate32(r);
  return 0;
}

struct HitWalk {
  LayoutManagerMathPath *mp;
  int32_t x, y;
  int index, at;
  int64_t best;
};

int hitStep(LayoutElement *e, void *data) {
  HitWalk *w = (HitWalk *)data;
  if (e == nullptr) return 1;
  int i = w->at++;
  LayoutPair dim = {0, 0}, pos = {0, 0}, scale = {0x10000, 0x10000};
  e->methods->getDimension(e, &dim);
  e->methods->getTranslation(e, &pos);
  e->methods->getScale(e, &scale);
  int32_t z = e->methods->getZ(e);
  int visible = e->methods->getVisibility(e);
  // Undoes the origin added when the child was placed, giving its upper left corner. The drag
  // helper then gets the position by address, so that a child being dragged can be tested at its
  // original place.
  LayoutManager_Position_shiftBackByOrigin(e, &pos);
  LayoutManager_DragDrop_getOriginalTranslation(w->mp->drag, e, &pos);
  int64_t wdt = ((int64_t)dim.x * scale.x) >> 16, hgt = ((int64_t)dim.y * scale.y) >> 16;
  // The right and bottom edges are outside, so a child scaled to nothing is never hit. Overlaps go
  // to the highest z and ties to the later child. Visibility must be tested too, because hidden
  // children keep stale geometry.
  if (pos.x <= w->x && w->x < pos.x + wdt && pos.y <= w->y && w->y < pos.y + hgt && z >= w->best &&
      visible) {
    w->index = i;
    w->best = z;
  }
  return 1;
}

int mathPathGetSteppedSelectionCoord(LayoutManager *lm, LayoutContainer *c, int32_t x, int32_t y,
                                     int *index) {
  // The index stays -1 when no child is hit, and the lowest possible z lets any child win the
  // first comparison.
  HitWalk w = {mathPath(lm), x, y, -1, 0, INT32_MIN};
  int rc = c->methods->foreach(c, hitStep, &w);
  if (index != nullptr) *index = w.index;
  return rc;
}

int mathPathGetVisibleRangeChange(LayoutManager *lm, LayoutContainer *c, int *first, int *last,
                                  int *count) {
  LayoutManagerMathPath *mp = mathPath(lm);
  int n = c->methods->getNumElements(c);
  if (count != nullptr) *count = n;
  // While no new position was set and the child count is the same, the last answer and its stamp
  // are repeated without computing.
  if (!mp->positionChanged && n == mp->lastCount) {
    if (first != nullptr) *first = mp->lastFirst;
    if (last != nullptr) *last = mp->lastLast;
    return mp->changeCounter;
  }
  mp->positionChanged = 0;
  // {0, -1} stands for an empty range; it is also what a container without children reports.
  int32_t f = 0, l = -1;
  if (n > 0) {
    int64_t total = 256 * (int64_t)n;
    int64_t d = wraps(mp) ? floorMod(mp->displayPos, total) : mp->displayPos;
    int64_t a = d + 256 * (int64_t)mp->rangeStart;
    int64_t b = d + 256 * (int64_t)mp->rangeEnd;
    if (a < 0) a = 0;
    if (b > 256 * ((int64_t)n - 1)) b = 256 * ((int64_t)n - 1);
    if (wraps(mp)) {
      a = floorMod(a, total);
      b = floorMod(b, total);
    }
    if (a != b) {
      // First rounds down and last rounds up, so partly passed children count. With 10 children,
      // position 300 and range 0 to 2, a = 300 and b = 812 give first 1 and last 4.
      f = Pal_saturate32(a >> 8);
      l = Pal_saturate32((b + 255) >> 8);
      if (f == l) {
        f = 0;
        l = -1;
      }
    }
  }
  if (f != mp->lastFirst || l != mp->lastLast || n != mp->lastCount) {
    mp->lastFirst = f;
    mp->lastLast = l;
    mp->lastCount = n;
    // The stamp moves only when the reported values differ. Starting at 1 and rising by 2, it
    // stays odd and so is never 0.
    mp->changeCounter += 2;
  }
  if (first != nullptr) *first = f;
  if (last != nullptr) *last = l;
  return mp->changeCounter;
}

/* ---- accessors ---- */

int getDisplayPos(LayoutManager *lm, int32_t *out) {
  if (out != nullptr) *out = mathPath(lm)->displayPos;
  return 0;
}
int setDisplayPos(LayoutManager *lm, int32_t position) {
  // Stored as given; a wrapping path reduces it at the next layout. The flag makes the next
  // visible-range query compute afresh.
  mathPath(lm)->displayPos = position;
  mathPath(lm)->positionChanged = 1;
  return 0;
}
int getType(LayoutManager *lm, int32_t *out) {
  if (out != nullptr) *out = mathPath(lm)->type;
  return 0;
}
int setType(LayoutManager *lm, int32_t type) {
  mathPath(lm)->type = type;
  return 0;
}
int getDisplayRange(LayoutManager *lm, LayoutPair *out) {
  if (out != nullptr) *out = {mathPath(lm)->rangeStart, mathPath(lm)->rangeEnd};
  return 0;
}
int setDisplayRange(LayoutManager *lm, const LayoutPair *range) {
  // Null gives {0, 0}, a window of half a child around the display position, unlike the {0, -1}
  // set at creation, which shows all children.
  mathPath(lm)->rangeStart = range != nullptr ? range->x : 0;
  mathPath(lm)->rangeEnd = range != nullptr ? range->y : 0;
  return 0;
}
int getDepthProperties(LayoutManager *lm, int32_t *scale, int32_t *alpha) {
  if (scale != nullptr) *scale = mathPath(lm)->depthScale;
  if (alpha != nullptr) *alpha = mathPath(lm)->depthAlpha;
  return 0;
}
int setDepthProperties(LayoutManager *lm, int32_t scale, int32_t alpha) {
  mathPath(lm)->depthScale = scale;
  mathPath(lm)->depthAlpha = alpha;
  return 0;
}

int pathAnimateIn(LayoutManager *lm, LayoutContainer *c, int32_t profile, int32_t reserved,
                  int32_t duration, int32_t stagger, void *userData, LayoutManager_DoneFn done) {
  return LayoutManager_Helper_animateIn(lm->context, c, &mathPath(lm)->animateIn, profile, reserved,
                                        duration, stagger, userData, done);
}
int pathStopAnimateIn(LayoutManager *lm) {
  LayoutManager_Helper_abandonAnimateIn(&mathPath(lm)->animateIn);
  return 0;
}
int pathDragStart(LayoutManager *lm, LayoutContainer *c, int index, int32_t x, int32_t y) {
  LayoutManagerMathPath *mp = mathPath(lm);
  // A drag still in progress is ended first, and the pointer is cleared before the create call so
  // that a failed start cannot leave it pointing at the destroyed record.
  LayoutManager_DragDrop_destroy(mp->drag);
  mp->drag = nullptr;
  return LayoutManager_DragDrop_create(c, index, x, y, &mp->drag);
}
int pathDrag(LayoutManager *lm, int32_t x, int32_t y) {
  LayoutManager_DragDrop_drag(mathPath(lm)->drag, x, y);
  return 0;
}
int pathDragSwitch(LayoutManager *lm, int index) {
  return LayoutManager_DragDrop_switch(mathPath(lm)->drag, index);
}
int pathDragStop(LayoutManager *lm) {
  LayoutManager_DragDrop_destroy(mathPath(lm)->drag);
  // mathPathPositionElement hands this pointer to the drag helper at each placement, so it must
  // not outlive the record.
  mathPath(lm)->drag = nullptr;
  return 0;
}

void mathPathDestroy(LayoutManager *lm) {
  if (lm == nullptr) return;
  // Releases what the record owns before the record itself. The function kind uses this too: its
  // MathPath part comes first, so lm is the start of the allocated block.
  LayoutManagerMathPathImpl_destroyInstance(mathPath(lm));
  Pal_Mem_free(lm);
}

/* ---- the function kind ---- */

int funcPositionElement(LayoutManager *lm, const LayoutPair *, LayoutElement *e, int32_t g,
                        int32_t n, int32_t, int32_t) {
  LayoutManagerMathPath *mp = mathPath(lm);
  int64_t v = g;
  // Children wrapped to the end of the displayed stretch get their negative place back. With range
  // -1 to 1, n is 3 and the limit 384, so a child at 568 becomes 568 - 768 = -200.
  if (v > (int64_t)mp->rangeEnd * 256 + 128) v -= (int64_t)n * 256;
  // The shift turns 1/256 steps into 16.16, one child being 0x10000. Position, scale, alpha and
  // highlight are left alone here.
  return e->methods->setAnimationProperty(e, 49, Pal_saturate32(v << 8));
}

int funcGetSteppedSelectionCoord(LayoutManager *lm, LayoutContainer *, int32_t, int32_t,
                                 int *index) {
  // The point plays no part: the answer is the child at the display position, rounded down, so 700
  // gives 2.
  if (index != nullptr) *index = mathPath(lm)->displayPos >> 8;
  return 0;
}

int funcCalculateDragPos(LayoutManager *lm, LayoutContainer *c, int32_t downX, int32_t downY,
                         int32_t downPos, int32_t x, int32_t y, int32_t *out) {
  LayoutManagerMathPathFunc *f = func(lm);
  if (out == nullptr) return 0;
  int64_t n = LayoutManagerMathPath_maxDisplayed(&f->mathPath, c->methods->getNumElements(c));
  LayoutPair at = {0, 0};
  c->methods->element.getTranslation(LayoutContainer_element(c), &at);
  LayoutPair size = sizeOf(c);
  int64_t scale = f->dragScale;
  int64_t r = downPos;
  if (f->dragMode == 2) {
    int32_t cx = Pal_saturate32(at.x + (int64_t)size.x / 2), cy = Pal_saturate32(at.y + (int64_t)size.y / 2);
    int32_t d = ((LayoutManagerMathPath_getLlamaAngle(downX, downY, cx, cy) -
                  LayoutManagerMathPath_getLlamaAngle(x, y, cx, cy)) >> 8) & 0xFF;
    r += (scale * n * d) >> 16;
  } else {
    // A scale of 0 or a panel without extent leaves the position.
    bool vertical = f->dragMode == 1;
    int64_t extent = vertical ? size.y : size.x;
    int64_t delta = vertical ? (int64_t)downY - y : (int64_t)downX - x;
    // The scale shortens the distance a full drag needs: extent 400 at scale 2.0 gives 200, and a
    // move of 100 with n = 6 adds 384, twice as much as at 1.0. The divisor itself is tested
    // because a large scale can also round it to 0.
    int64_t divisor = scale != 0 ? (extent << 16) / scale : 0;
    if (divisor != 0) r += (n * (delta << 7)) / divisor;
  }
  *out = Pal_saturate32(r);
  return 0;
}

int funcGetInputSettings(LayoutManager *lm, int32_t *mode, int32_t *scale) {
  if (mode != nullptr) *mode = func(lm)->dragMode;
  if (scale != nullptr) *scale = func(lm)->dragScale;
  return 0;
}
int funcSetInputSettings(LayoutManager *lm, int32_t mode, int32_t scale) {
  func(lm)->dragMode = mode;
  func(lm)->dragScale = scale;
  return 0;
}

} // namespace

int32_t LayoutManagerMathPath_sin(int32_t angle) { return (int32_t)(sinRaw(angle) >> 10); }

int32_t LayoutManagerMathPath_depth(int32_t angle) {
  // This is (1 - cos) / 2 in 16.16: 0 at angle 0, 0x8000 at a quarter turn and 0x10000 at half a
  // turn, the far point of the path.
  return (int32_t)((sinRaw(angle - 0x4000) >> 11) + 0x8000);
}

int32_t LayoutManagerMathPath_getLlamaAngle(int32_t x, int32_t y, int32_t cx, int32_t cy) {
  int64_t dx = (int64_t)x - cx, dy = (int64_t)y - cy;
  // The centre has no direction; returning here keeps large above 0 for the division.
  if (dx == 0 && dy == 0) return 0;
  int64_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
  int64_t small = ax < ay ? ax : ay, large = ax < ay ? ay : ax;
  // Dividing the smaller distance by the larger keeps the ratio within 0 to 1.0, the span of the
  // table. Its top bits choose the sixteenth and the low 12 bits interpolate; a ratio of exactly
  // 1.0 uses the last entry directly, as there is no entry after it.
  int64_t r = (small << 16) / large;
  int64_t i = r >> 12;
  int64_t a = i >= 16 ? (int64_t)atnTbl[16] * 4096
                      : (int64_t)atnTbl[i] * 4096 + (r & 0xFFF) * (atnTbl[i + 1] - atnTbl[i]);
  a >>= 12;
  // The first-octant angle is mirrored into place, and the order matters: swapped axes first, then
  // above the centre, then left of it. For (-10, -10) the table gives 0x2000, dy makes it -0x2000
  // and dx makes it 0xA000, halfway between left and up.
  if (ax < ay) a = 0x4000 - a;
  if (dy < 0) a = -a;
  if (dx < 0) a = 0x8000 - a;
  return (int32_t)(a & 0xFFFF);
}

int32_t LayoutManagerMathPath_maxDisplayed(const LayoutManagerMathPath *mp, int32_t count) {
  if (count <= 0) return 0;
  bool wrap = wraps(mp);
  int64_t s = mp->rangeStart, e = mp->rangeEnd;
  if (wrap) {
    s = floorMod(s, count);
    e = floorMod(e, count);
  }
  // Both ends of the range are included, so -1 to 1 over 10 children wraps to 9 and 1 and gives 10
  // + 1 + 1 - 9 = 3, and {0, -1} gives the full count. Equal ends count as the whole path.
  if (s == e) return count;
  int64_t r = e > s ? e + 1 - s : (int64_t)count + 1 + e - s;
  // Only a wrapping path is limited to the child count; an open one may have a range longer than
  // its children, which then fill just part of the path.
  if (r == 0 || (r > count && wrap)) return count;
  return Pal_saturate32(r);
}

int LayoutManager_is3DMathPathType(int32_t type) {
  static const int table[3] = {1, 1, 1};
  // The unsigned subtraction turns types below 6 into huge values, so one comparison rejects both
  // sides and guards the table index.
  uint32_t t = (uint32_t)(type & ~LayoutMathPath_NoWrap) - 6u;
  return t < 3 ? table[t] : 0;
}

int LayoutManagerMathPathImpl_instantiate(Kelda_Context *ctx, LayoutManagerMathPath *mp,
                                          int32_t type) {
  int rc = LayoutManagerImpl_instantiate(ctx, &mp->base);
  if (rc != 0) return rc;
  // The instance points into the context's table and does not copy it, so the context has to
  // outlive it.
  mp->base.methods = &UiModel_slot(ctx)->layoutManagers->mathPath.base;
  mp->type = type;
  mp->displayPos = 0;
  mp->rangeStart = 0;
  // An end one before the start is the whole path, for wrapping and open types alike.
  mp->rangeEnd = -1;
  mp->depthScale = 0;
  mp->depthAlpha = 0;
  LayoutManager_Helper_clearAnimateInData(&mp->animateIn);
  mp->drag = nullptr;
  // Forces the first visible-range query to compute. The remembered values below are those of an
  // empty container, so the stamp stays 1 until there are children to report.
  mp->positionChanged = 1;
  mp->lastCount = 0;
  mp->lastFirst = 0;
  mp->lastLast = -1;
  mp->changeCounter = 1;
  return 0;
}

void LayoutManagerMathPathImpl_destroyInstance(LayoutManagerMathPath *mp) {
  if (mp == nullptr) return;
  // Ends the animation and any drag before the instance leaves the live count. The memory stays
  // with the caller, since the record may be embedded in a larger one.
  LayoutManager_Helper_destroy(&mp->animateIn);
  LayoutManager_DragDrop_destroy(mp->drag);
  mp->drag = nullptr;
  LayoutManagerImpl_destroyInstance(&mp->base);
}

void LayoutManagerMathPath_initialise(LayoutManagerMathPath_Methods *t) {
  // The base defaults go in first because the assignments below overwrite some of them.
  LayoutManagerImpl_initialise(&t->base);
  t->base.layout = mathPathLayout;
  t->base.destroy = mathPathDestroy;
  t->base.animateIn = pathAnimateIn;
  t->base.stopAnimateIn = pathStopAnimateIn;
  t->base.dragElementStart = pathDragStart;
  t->base.dragElement = pathDrag;
  t->base.dragElementSwitch = pathDragSwitch;
  t->base.dragElementStop = pathDragStop;
  t->base.getVisibleRangeChange = mathPathGetVisibleRangeChange;
  t->base.getDisplayPos = getDisplayPos;
  t->base.setDisplayPos = setDisplayPos;
  t->base.calculateDragPos = mathPathCalculateDragPos;
  t->base.getSteppedSelectionCoord = mathPathGetSteppedSelectionCoord;
  t->getType = getType;
  t->setType = setType;
  t->getDisplayRange = getDisplayRange;
  t->setDisplayRange = setDisplayRange;
  t->getDepthProperties = getDepthProperties;
  t->setDepthProperties = setDepthProperties;
  t->positionElement = mathPathPositionElement;
}

void LayoutManagerMathPathFunc_initialise(LayoutManagerMathPathFunc_Methods *t) {
  // Takes over the whole MathPath table and then replaces the three operations that depend on a
  // drawn path; layout, animation and dragging of children are shared.
  LayoutManagerMathPath_initialise(&t->mathPath);
  t->mathPath.base.calculateDragPos = funcCalculateDragPos;
  t->mathPath.base.getSteppedSelectionCoord = funcGetSteppedSelectionCoord;
  t->mathPath.positionElement = funcPositionElement;
  t->getInputSettings = funcGetInputSettings;
  t->setInputSettings = funcSetInputSettings;
}

int LayoutManager_createLayoutManagerMathPath(Kelda_Context *ctx, int32_t type, LayoutManager **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  // Checked before allocating, so a missing context costs no memory and the instantiation below
  // finds the tables it needs. The cleared result stays null on failure.
  if (ctx == nullptr || UiModel_slot(ctx)->layoutManagers == nullptr) return Error_BadArgument;
  LayoutManagerMathPath *mp = (LayoutManagerMathPath *)Pal_Mem_calloc(1, sizeof(*mp));
  if (mp == nullptr) return Error_OutOfMemory;
  LayoutManagerMathPathImpl_instantiate(ctx, mp, type);
  *out = &mp->base;
  return 0;
}

int LayoutManager_createLayoutManagerMathPathFunc(Kelda_Context *ctx, int32_t type,
                                                  int32_t dragMode, int32_t dragScale,
                                                  LayoutManager **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  if (ctx == nullptr || UiModel_slot(ctx)->layoutManagers == nullptr) return Error_BadArgument;
  LayoutManagerMathPathFunc *f = (LayoutManagerMathPathFunc *)Pal_Mem_calloc(1, sizeof(*f));
  if (f == nullptr) return Error_OutOfMemory;
  LayoutManagerMathPathImpl_instantiate(ctx, &f->mathPath, type);
  f->dragMode = dragMode;
  f->dragScale = dragScale;
  // Must follow the instantiation, which installs the plain MathPath table; without this the drag
  // settings would never be used.
  f->mathPath.base.methods = &UiModel_slot(ctx)->layoutManagers->mathPathFunc.mathPath.base;
  *out = &f->mathPath.base;
  return 0;
}
