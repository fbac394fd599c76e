/*
 * Moves the focus to a neighbouring item, either by geometry or by the document's link order; bit
 * 0 of the navigation setting decides which. The geometric search turns boxes so that the wanted
 * direction is increasing x, scores the candidates, passes over those with something in the way
 * and returns a held record. The link walk goes down into framed documents and climbs back out to
 * the frame. Both can offer a candidate to an accept callback: 0 takes it, 1 goes on from it,
 * another answer ends the step. Records and places carry a document reference and an object claim,
 * so a plain copy moves the hold and just one copy may be released.
 */
#include "libraries/docview/geo_nav.h"

#include "libraries/docview/docview_slot.h"
#include "libraries/docview/edr_visual.h"
#include "libraries/layout/visual_traverse.h"
#include "libraries/docview/visual_update.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_domref.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/render/layout_objects.h"

namespace {

const int32_t Max = 0x7FFFFFFF, Min = (int32_t)0x80000000;

int boxEmpty(const BoundingBox &b) { return b.x0 >= b.x1 || b.y0 >= b.y1; }
int sameBox(const BoundingBox &a, const BoundingBox &b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}
int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

} // namespace

uint32_t GeoNav_getNavigationSetting(Kelda_Context *ctx) { return ctx == nullptr ? 0 : Docview_slot(ctx)->navigationSetting; }

void GeoNav_transformCoords(BoundingBox *out, const BoundingBox *box, int direction) {
  BoundingBox b = *box;
  if (direction & 0x500) b = BoundingBox{box->y0, box->x0, box->y1, box->x1};
  if (direction & 0x900) {
    int32_t x0 = b.x0;
    b.x0 = -b.x1;
    b.x1 = -x0;
  }
  *out = b;
}

namespace {

// Beyond plain overlap, an interval b that hangs over one end of a must either reach a tenth of
// a's length inside or have its middle inside. With a = 0..1000, b = -300..50 fails (50 < 100,
// middle -125), while -300..150 and -40..60 pass.
int axisInside(int32_t alo, int32_t ahi, int32_t blo, int32_t bhi) {
  if (!(bhi > alo && ahi > blo)) return 0;
  int32_t tenth = (int32_t)(((int64_t)ahi - alo) / 10);
  int32_t mid = (int32_t)(((int64_t)blo + bhi) / 2);
  if (alo > blo && bhi < alo + tenth && mid < alo) return 0;
  if (alo <= blo && bhi > ahi && blo > ahi - tenth && mid > ahi) return 0;
  return 1;
}

} // namespace

int GeoNav_isSufficientlyInside(const BoundingBox *a, const BoundingBox *b) {
  return axisInside(a->x0, a->x1, b->x0, b->x1) && axisInside(a->y0, a->y1, b->y0, b->y1);
}

// Gives back the claim before the reference, since the handle belongs to the document. The record
// is cleared afterwards, so a second release does nothing.
void GeoNav_Record_release(GeoNav_Record *r) {
  if (r->doc != nullptr) {
    Edr_Obj_releaseHandle(r->doc, r->obj);
    Edr_destroy(r->doc);
  }
  *r = GeoNav_Record{};
}

/* ---- candidates ------------------------------------------------------------------------------ */

namespace {

struct Enum {
  Edr_Obj focused;
  GeoNav_CandidateFn fn;
  void *data;
  int direction;
  const BoundingBox *visible;
  int err;
};

// Adapts the layout traversal to a candidate function. The record it builds is borrowed: a
// callback that keeps it must take its own reference and claim, as setBest does.
int enumCb(Edr *doc, Edr_Obj obj, Edr_Layout_StaticObject *area, const BoundingBox *box, void *data,
           int position, int *stop) {
  Enum *e = (Enum *)data;
  // Visibility is tested on the untransformed box, so visible must be given in document
  // coordinates, not in search coordinates.
  if (e->visible != nullptr && !GeoNav_isSufficientlyInside(e->visible, box)) return 0;
  // Areas with this bit are dropped when nothing is focused, or when the walk up from obj meets
  // the focused object before another object that may receive focus. An area owned by a nested
  // focusable object is therefore still offered.
  if (position & 1) {
    if (e->focused == nullptr) return 0;
    for (Edr_Obj o = obj; o != nullptr; o = Edr_getParentObject(o)) {
      if (o == e->focused) return 0;
      if (o != obj && Edr_Object_mayReceiveFocus(doc, o)) break;
    }
  }
  GeoNav_Record r = {doc, obj, area, {0, 0, 0, 0}, position, *box};
  GeoNav_transformCoords(&r.box, box, e->direction);
  return e->fn(&r, e->data, stop);
}

} // namespace

int GeoNav_traverseNotFocusedObjects(Edr *doc, Edr_Obj focused, GeoNav_CandidateFn fn, void *data,
                                     int direction, int32_t pageIndex, const BoundingBox *visible) {
  Enum e = {focused, fn, data, direction, visible, 0};
  return Edr_Layout_traverseFocusableAreas(doc, enumCb, pageIndex, &e);
}

/* ---- obstruction ------------------------------------------------------------------------------ */

namespace {

// The corridor between the current box k and the best box b, in search coordinates: a four-sided
// shape whose top and bottom run straight from k's x1 edge to b's x0 edge. verdict is 0 for clear,
// 1 for partly covered, 2 for cut right across.
struct Obstruction {
  BoundingBox k, b;
  int64_t gap, dy0, dy1;
  int64_t minY0, maxY0, minY1, maxY1;
  int verdict;
};

// y ≤ top(x) (le) or y ≥ top(x), exactly: top(x) = K.y0 + dy0 (x − K.x1) / gap.
int belowTop(const Obstruction *o, int64_t y, int64_t x) {
  // Multiplying by gap instead of dividing keeps the test exact, and the inequality keeps its
  // sense because gap is above 0. With k.y0 = 0, dy0 = 100, gap = 50 and x 25 past k.x1, the top
  // is at 50: y = 50 passes and 51 does not.
  return (y - o->k.y0) * o->gap <= o->dy0 * (x - o->k.x1);
}
int aboveBottom(const Obstruction *o, int64_t y, int64_t x) {
  return (y - o->k.y1) * o->gap >= o->dy1 * (x - o->k.x1);
}

int overlaps(const BoundingBox &a, const BoundingBox &b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// Weighs one candidate as an obstacle. The first three tests drop boxes that do not reach into the
// gap, that start before the current box's far edge while sharing its y range, or that overlap the
// destination; the current box and the destination themselves fall out here too.
int obstructionCb(const GeoNav_Record *q, void *data, int *stop) {
  Obstruction *o = (Obstruction *)data;
  const BoundingBox &Q = q->box, &K = o->k, &B = o->b;
  if (!(Q.x1 > K.x1 && Q.x0 < B.x0)) return 0;
  if (!(Q.x0 >= K.x1 || Q.y0 >= K.y1 || Q.y1 <= K.y0)) return 0;
  if (overlaps(Q, B)) return 0;
  // Only the stretch of the candidate that lies within the gap counts.
  int64_t lo = Q.x0 > K.x1 ? Q.x0 : K.x1, hi = Q.x1 < B.x0 ? Q.x1 : B.x0;
  if (o->verdict == 0) {
    // xa is where the top side has its smallest y within lo..hi and xb where the bottom side has
    // its largest. A candidate ending before the one or starting after the other lies wholly
    // outside the corridor.
    int64_t xa = o->dy0 >= 0 ? lo : hi, xb = o->dy1 >= 0 ? hi : lo;
    if (Q.y1 <= o->minY0 || (Q.y1 < o->maxY0 && belowTop(o, Q.y1, xa)) || Q.y0 >= o->maxY1 ||
        (Q.y0 > o->minY1 && aboveBottom(o, Q.y0, xb)))
      return 0;
    o->verdict = 1;
  }
  // Here the opposite ends are taken, so the test asks whether the candidate touches both sides
  // somewhere in lo..hi. A rectangle that does so cuts the corridor completely, even if it meets
  // the two sides at different x.
  int64_t xc = o->dy0 >= 0 ? hi : lo, xd = o->dy1 >= 0 ? lo : hi;
  if (Q.y0 <= o->maxY0 && (Q.y0 <= o->minY0 || belowTop(o, Q.y0, xc)) && Q.y1 >= o->minY1 &&
      (Q.y1 >= o->maxY1 || aboveBottom(o, Q.y1, xd))) {
    // Nothing can be worse than a full cut, so the traversal ends. After a verdict of 1 it has to
    // go on, because a later candidate may still block everything.
    o->verdict = 2;
    *stop = 1;
  }
  return 0;
}

} // namespace

// Returns 0, 1 or 2 as in Obstruction. Both records must already hold transformed boxes for the
// same direction.
int GeoNav_isObstructed(Edr *doc, const GeoNav_Record *current, const GeoNav_Record *best,
                        int32_t pageIndex, int direction, const BoundingBox *visible) {
  Obstruction o = {};
  o.k = current->box;
  o.b = best->box;
  o.gap = (int64_t)o.b.x0 - o.k.x1;
  // Boxes that touch or overlap along x leave no room for an obstacle; this also guarantees the
  // positive gap that belowTop and aboveBottom rely on.
  if (o.gap <= 0) return 0;
  o.dy0 = (int64_t)o.b.y0 - o.k.y0;
  o.dy1 = (int64_t)o.b.y1 - o.k.y1;
  o.minY0 = o.k.y0 < o.b.y0 ? o.k.y0 : o.b.y0;
  o.maxY0 = o.k.y0 < o.b.y0 ? o.b.y0 : o.k.y0;
  o.minY1 = o.k.y1 < o.b.y1 ? o.k.y1 : o.b.y1;
  o.maxY1 = o.k.y1 < o.b.y1 ? o.b.y1 : o.k.y1;
  // With no focused object given, enumCb leaves out the areas whose position has bit 0 set, so
  // these never count as obstacles.
  int err = GeoNav_traverseNotFocusedObjects(doc, nullptr, obstructionCb, &o, direction, pageIndex, visible);
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  return o.verdict;
}

/* ---- the main search -------------------------------------------------------------------------- */

namespace {

// State shared by the rounds of one search. current is only borrowed from the caller, while best
// and fallback own their holds.
struct Search {
  GeoNav_Record current;
  GeoNav_Record best;
  int32_t centre;
  // Score of the best so far and thus the limit for the next candidate; Max while there is none.
  int32_t bestDistance;
  int32_t bestCentreDiff;
  // Scores up to and including this one were dealt with in earlier rounds; Min lets the first
  // round see everything.
  int32_t floor;
  // Area rejected last, kept only to recognise its place in the traversal and never dereferenced.
  Edr_Layout_StaticObject *skipped;
  // First candidate that was only partly obstructed, used when no clear one turns up.
  GeoNav_Record fallback;
};

// Takes the new reference and claim before releasing the old best, so a document or object common
// to both stays held throughout. If the claim fails, the old best stays in place.
void setBest(Search *s, const GeoNav_Record *q, int32_t score, int32_t centreDiff) {
  Edr_Obj held = nullptr;
  Edr_createReference(q->doc);
  if (Edr_Obj_claimHandle(q->doc, q->obj, &held) != 0) {
    Edr_destroy(q->doc);
    return;
  }
  GeoNav_Record_release(&s->best);
  s->best = *q;
  s->best.obj = held;
  s->bestDistance = score;
  s->bestCentreDiff = centreDiff;
}

// Scores a candidate as its distance along x plus its sideways distance; the lowest score above
// floor wins. With the current box at x 0..100, y 0..20, a candidate starting at x 130, y 45
// scores 130 + 25 = 155.
int scoreCb(const GeoNav_Record *q, void *data, int *) {
  Search *s = (Search *)data;
  const BoundingBox &Q = q->box, &K = s->current.box;
  if (Q.x0 < K.x0) return 0;
  int64_t gap = (int64_t)Q.x0 - K.x1;
  // The score is never below this gap, so a larger gap cannot win.
  if (gap > s->bestDistance) return 0;
  if (q->area != nullptr && q->area == s->skipped) {
    // Lets through candidates that tie with the rejected one but come later in the traversal.
    // After a rejected score of 155, floor is 155 up to that area and 154 behind it, so ties are
    // tried one after another without repeating earlier ones.
    s->floor -= 1;
    return 0;
  }
  int64_t mid = ((int64_t)Q.y0 + Q.y1) / 2;
  // Unless the candidate overlaps along x and its centre lies within the current y range, it must
  // not be further off sideways than it is ahead. With a gap of 30, a sideways distance of 25
  // passes and 40 fails.
  if (!(gap < 0 && mid > K.y0 && mid < K.y1)) {
    if (!(gap >= (int64_t)K.y0 - Q.y1 && gap >= (int64_t)Q.y0 - K.y1)) return 0;
  }
  int64_t d = (int64_t)Q.x0 - K.x0;
  // A candidate starting at the same x edge is no progress unless its position has bit 4 set.
  if (d == 0 && !(q->position & 4)) return 0;
  if (sameBox(Q, K)) return 0;
  int64_t cross = K.y1 < Q.y0 ? (int64_t)Q.y0 - K.y1 : K.y0 > Q.y1 ? (int64_t)K.y0 - Q.y1 : 0;
  int64_t score = d + cross;
  int64_t centreDiff = abs64(mid - s->centre);
  if (score <= s->floor || score > s->bestDistance) return 0;
  // On equal scores the centre nearer to the current centre wins; if those are equal too, the
  // later candidate replaces the earlier.
  if (score == s->bestDistance && s->best.doc != nullptr && centreDiff > s->bestCentreDiff) return 0;
  setBest(s, q, (int32_t)score, (int32_t)(centreDiff > Max ? Max : centreDiff));
  return 0;
}

// Second pass for a best that lies off to the side: looks for the nearest box straight ahead that
// covers much the same x stretch as the best so far.
int tableCb(const GeoNav_Record *q, void *data, int *) {
  Search *s = (Search *)data;
  const BoundingBox &Q = q->box, &K = s->current.box, &B = s->best.box;
  if (!(Q.x0 >= K.x1 && Q.y0 < K.y1 && K.y0 < Q.y1)) return 0;
  int64_t gap = (int64_t)Q.x0 - K.x1;
  if (gap >= s->bestDistance) return 0;
  int64_t w = (int64_t)B.x1 - Q.x0;
  // Rejects a box shifted past the best, at both ends, by at least the length from its own start
  // to the best's end. Against 100..200, a box at 160..260 is rejected (60 and 60 against 40),
  // while 120..220 is taken (20 against 80).
  if ((int64_t)Q.x1 - B.x1 >= w && (int64_t)Q.x0 - B.x0 >= w) return 0;
  BoundingBox keep = B;
  (void)keep;
  setBest(s, q, (int32_t)gap, 0);
  return 0;
}

} // namespace

// Replaces *current with the destination, which the caller must release, or with an empty record
// when there is none. The incoming hold is not released here, so the caller must keep a copy of it
// and release that after the call.
int GeoNav_calculateNextDest(Edr *doc, GeoNav_Record *current, int direction, int32_t pageIndex,
                             const BoundingBox *visible) {
  Search s = {};
  s.current = *current;
  s.centre = (int32_t)(((int64_t)current->box.y0 + current->box.y1) / 2);
  s.floor = Min;
  int accepted = 0;
  // Each round finds the best score above floor and tests it for obstacles. Rejecting it raises
  // floor to its score, so the next round continues with the next candidate instead of finding the
  // same one again.
  for (;;) {
    GeoNav_Record_release(&s.best);
    s.bestDistance = s.bestCentreDiff = Max;
    int err = GeoNav_traverseNotFocusedObjects(doc, current->obj, scoreCb, &s, direction, pageIndex, visible);
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    if (s.best.doc == nullptr) break;
    // A score of 0 means the same starting edge and no sideways distance, so there is no gap to
    // examine.
    if (s.bestDistance <= 0) {
      accepted = 1;
      break;
    }
    int verdict = GeoNav_isObstructed(doc, &s.current, &s.best, pageIndex, direction, visible);
    if (verdict == 0) {
      accepted = 1;
      break;
    }
    s.floor = s.bestDistance;
    s.skipped = s.best.area;
    if (verdict == 1 && s.fallback.doc == nullptr) {
      s.fallback = s.best;
      // The hold has moved to fallback; emptying best keeps the next round's release from dropping
      // it.
      s.best = GeoNav_Record{};
    } else {
      GeoNav_Record_release(&s.best);
    }
  }
  if (!accepted && s.fallback.doc != nullptr) {
    s.best = s.fallback;
    s.fallback = GeoNav_Record{};
  }
  GeoNav_Record_release(&s.fallback);
  const BoundingBox &K = s.current.box;
  // True when the choice shares no part of the current y range. The second pass gets no visible
  // box, so it may pick an item outside the visible area.
  if (s.best.doc != nullptr && (K.y0 >= s.best.box.y1 || K.y1 <= s.best.box.y0)) {
    s.bestDistance = Max;
    int err = GeoNav_traverseNotFocusedObjects(doc, current->obj, tableCb, &s, direction, pageIndex, nullptr);
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  }
  *current = s.best.doc != nullptr ? s.best : GeoNav_Record{};
  return 0;
}

/* ---- stepping ------------------------------------------------------------------------------------- */

namespace {

struct FocusBox {
  BoundingBox box;
  Point origin;
};

// Joins the boxes of the laid-out objects that carry the full focus mask into one box. Objects
// without a source and those of type View are left out.
int focusBoxCb(Edr_Layout_StaticObject *o, void *data, Edr_Layout_Page *, Layout_Container *,
               Point offset, int *) {
  FocusBox *f = (FocusBox *)data;
  if ((o->flags1 & Layout_Flag1_FocusMask) != Layout_Flag1_FocusMask || o->source == nullptr) return 0;
  if (Edr_getObjectType(o->source) == Edr_ObjectType_View) return 0;
  int32_t dx = o->dx + offset.x + f->origin.x, dy = o->dy + offset.y + f->origin.y;
  BoundingBox b = {o->box.x0 + dx, o->box.y0 + dy, o->box.x1 + dx, o->box.y1 + dy};
  // The first box replaces the empty start value; joining it would stretch the result to the
  // origin.
  if (boxEmpty(f->box)) {
    f->box = b;
  } else {
    if (b.x0 < f->box.x0) f->box.x0 = b.x0;
    if (b.y0 < f->box.y0) f->box.y0 = b.y0;
    if (b.x1 > f->box.x1) f->box.x1 = b.x1;
    if (b.y1 > f->box.y1) f->box.y1 = b.y1;
  }
  return 0;
}

// Gives an empty box when nothing is marked as focused, which ends the geometric step.
BoundingBox currentFocusBox(Edr *doc) {
  FocusBox f = {{0, 0, 0, 0}, {0, 0}};
  Edr_Visual_traverseStaticObjsInDocFamily(doc, focusBoxCb, &f, -1, &f.origin);
  return f.box;
}

// Moves box from doc's coordinates into start's, through the frames.
void toStart(Edr *start, Edr *doc, BoundingBox *box) {
  Edr *d = doc;
  Edr_createReference(d);
  // Holds one reference at a time, exchanging the child's for the parent's at each level. If the
  // chain breaks before start, the box stays in the coordinates reached so far.
  while (d != start) {
    Edr *parent = nullptr;
    Edr_getParent(d, &parent);
    Edr_Obj view = nullptr;
    Edr_getParentView(d, &view);
    if (parent == nullptr || view == nullptr) {
      if (parent != nullptr) Edr_destroy(parent);
      break;
    }
    BoundingBox vb;
    Edr_Layout_getObjBox(parent, view, &vb, nullptr);
    Edr_Obj_releaseHandle(parent, view);
    box->x0 += vb.x0;
    box->x1 += vb.x0;
    // Framed y coordinates count from the frame's y1 edge, x coordinates from its x0 edge. With a
    // frame at x0 = 200, y1 = 900, a box at x 10..40, y -50..-30 becomes x 210..240, y 850..870.
    box->y0 += vb.y1;
    box->y1 += vb.y1;
    Edr_destroy(d);
    d = parent;
  }
  Edr_destroy(d);
}

int boxContains(const BoundingBox &a, const BoundingBox &b) {
  return a.x0 <= b.x0 && a.y0 <= b.y0 && a.x1 >= b.x1 && a.y1 >= b.y1;
}

} // namespace

// One bare search without accept or focus change. The in/out document and object are overwritten
// without being released, so the caller keeps its old hold and also owns the returned one.
int GeoNav_Destinations_nextDest(Edr *doc, int direction, Edr **destDoc, Edr_Obj *destObj,
                                 Edr_Layout_StaticObject **area, const BoundingBox *current,
                                 int32_t pageIndex, const BoundingBox *visible) {
  GeoNav_Record r = {};
  r.doc = *destDoc;
  r.obj = *destObj;
  r.area = *area;
  r.raw = *current;
  GeoNav_transformCoords(&r.box, current, direction);
  int err = GeoNav_calculateNextDest(doc, &r, direction, pageIndex, visible);
  *destDoc = r.doc;
  *destObj = r.obj;
  *area = r.area;
  return err;
}

// Repeats the search until a destination is taken or the search runs dry. *status stays 2 unless
// accept was asked, and with commit 0 the focus is left alone.
int stepFocus_GeoNav(Edr *D, int direction, const BoundingBox *visible, GeoNav_AcceptFn accept,
                     void *data, int *status, int commit) {
  if (status != nullptr) *status = 2;
  if (D == nullptr) return Error_MissingArgument;
  int32_t pageIndex = -1;
  Edr *fdoc = nullptr;
  Edr_Obj focused = nullptr;
  void *area = nullptr;
  Edr_Focus_getEdr(D, &pageIndex, nullptr, &fdoc, &focused, &area, nullptr);
  // A page index from a framed document does not apply to D's pages, so -1 is passed instead.
  if (fdoc != D) pageIndex = -1;
  GeoNav_Record cur = {};
  if (fdoc != nullptr) {
    // cur gets its own hold beside fdoc and focused: it moves on with the search, while those two
    // stay needed for comparison and are released at the end.
    Edr_createReference(fdoc);
    cur.doc = fdoc;
    cur.obj = focused;
    if (focused != nullptr) Edr_Obj_claimHandle(fdoc, focused, &cur.obj);
  }
  cur.area = (Edr_Layout_StaticObject *)area;
  int known = 0;
  int result = 0;
  for (;;) {
    // Only the starting box is measured; later rounds take the box that came with the destination.
    if (!known) {
      cur.raw = currentFocusBox(D);
      known = 1;
    }
    if (boxEmpty(cur.raw)) break;
    GeoNav_transformCoords(&cur.box, &cur.raw, direction);
    GeoNav_Record dest = cur;
    if (dest.doc != nullptr) {
      Edr_createReference(dest.doc);
      if (dest.obj != nullptr) Edr_Obj_claimHandle(dest.doc, dest.obj, &dest.obj);
    }
    // The search takes over dest's hold and gives back the destination's.
    GeoNav_Record heldCurrent = dest;
    GeoNav_calculateNextDest(D, &dest, direction, pageIndex, visible);
    GeoNav_Record_release(&heldCurrent);
    if (dest.doc == nullptr || dest.obj == cur.obj) {
      GeoNav_Record_release(&dest);
      break;
    }
    // Without an area the object itself becomes the target; with one, the target is the focusable
    // group around the object.
    if (dest.area != nullptr && dest.area->kind == LayoutObject_Path) dest.area = nullptr;
    Edr_Obj target = nullptr; // claimed
    BoundingBox targetBox = dest.raw;
    if (dest.area != nullptr) {
      if (Edr_Obj_findFocusableGroup(dest.doc, dest.obj, &target) != 0 || target == nullptr) {
        GeoNav_Record_release(&dest);
        break;
      }
      Edr_Layout_getObjBox(dest.doc, target, &targetBox, nullptr);
    } else {
      Edr_Obj_claimHandle(dest.doc, dest.obj, &target);
    }
    if (accept != nullptr && dest.area != nullptr && dest.doc == fdoc && focused != nullptr) {
      int related = Edr_Object_isAncestor(dest.obj, focused) || Edr_Object_isAncestor(focused, dest.obj);
      if (!related) {
        BoundingBox fb, gb = targetBox;
        Edr_Layout_getObjBox(fdoc, focused, &fb, nullptr);
        int groupRelated = Edr_Object_isAncestor(target, focused) || Edr_Object_isAncestor(focused, target);
        // Skips an area that is unrelated to the focus in the tree and neither contains nor lies
        // in its box, when its group is related to the focus or encloses it.
        if (!boxContains(dest.raw, fb) && !boxContains(fb, dest.raw) &&
            (groupRelated || boxContains(gb, fb))) {
          // Part of the focus's own group: go on from it.
          Edr_Obj_releaseHandle(dest.doc, target);
          GeoNav_Record_release(&cur);
          // The hold passes from dest to cur, so dest must not be released on this path.
          cur = dest;
          direction = (direction & ~0xFF) | 1;
          continue;
        }
      }
      int check = canSetFocus(dest.doc, target, dest.area);
      if (check != 0) {
        Edr_Obj_releaseHandle(dest.doc, target);
        GeoNav_Record_release(&dest);
        result = check;
        break;
      }
    }
    int answer = 0;
    if (accept != nullptr) {
      // accept sees the whole group's box for an area, in the coordinates of D.
      BoundingBox inStart = dest.area != nullptr ? targetBox : dest.raw;
      toStart(D, dest.doc, &inStart);
      answer = accept(D, dest.doc, target, &inStart, direction, data);
      if (answer == 1) {
        Edr_Obj_releaseHandle(dest.doc, target);
        GeoNav_Record_release(&cur);
        cur = dest;
        direction = (direction & ~0xFF) | 1;
        continue;
      }
      if (status != nullptr) *status = answer;
    }
    if (commit && answer == 0) {
      if (Edr_Focus_remove(D) == Error_OutOfMemory) Error_setIgnoreErrOom();
      result = Edr_Focus_set(dest.doc, target, dest.area, 0);
    }
    Edr_Obj_releaseHandle(dest.doc, target);
    GeoNav_Record_release(&dest);
    break;
  }
  GeoNav_Record_release(&cur);
  if (fdoc != nullptr) {
    Edr_Obj_releaseHandle(fdoc, focused);
    Edr_destroy(fdoc);
  }
  return result;
}

/* ---- link order ---------------------------------------------------------------------------------- */

namespace {

// Frames inside frames deeper than this are not entered (a document framing
// itself would otherwise never end).
constexpr int MaxFrameDepth = 16;
// Links looked at in one step at most (a guard against orders that never
// come back to where they began).
constexpr int MaxMoves = 1 << 16;

// A place in the link order of a document family: a link of doc, or the
// start (end, walking backwards) of doc's links when obj is null. Both are
// held: a reference to doc, a claim on obj.
struct Place {
  Edr *doc;
  Edr_Obj obj;
};

void release(Place *p) {
  if (p->obj != nullptr) Edr_Obj_releaseHandle(p->doc, p->obj);
  if (p->doc != nullptr) Edr_destroy(p->doc);
  *p = Place{nullptr, nullptr};
}

// Moves to the start of doc's links.
void enter(Place *p, Edr *doc) {
  // The new reference comes first, because doc may be kept alive only by what p holds.
  Edr_createReference(doc);
  release(p);
  *p = Place{doc, nullptr};
}

// Moves to the frame showing p's document, in the document holding it.
int climb(Place *p) {
  Place up = {nullptr, nullptr};
  int err = Edr_getFrameFromDoc(p->doc, &up.doc, &up.obj);
  if (err == 0 && up.doc == nullptr) err = Error_Edr_DeadHandle;
  if (err != 0) return err;
  // p is released only after the frame was found, so on failure it is unchanged and still valid.
  release(p);
  *p = up;
  return 0;
}

} // namespace

int stepFocus(Edr *D, int direction, const BoundingBox *, GeoNav_AcceptFn accept, void *data,
              int *status) {
  if (status != nullptr) *status = 2;
  if (D == nullptr) return Error_MissingArgument;
  Edr *fdoc = nullptr;
  Edr_Obj focused = nullptr;
  Edr_Focus_getEdr(D, nullptr, nullptr, &fdoc, &focused, nullptr, nullptr);
  // A frame focused as a whole reports its document with nothing in it.
  if (focused == nullptr && (fdoc == nullptr || fdoc == D)) {
    if (fdoc != nullptr) Edr_destroy(fdoc);
    return 0;
  }
  int backwards = (direction & (GeoNav_Up | GeoNav_Left)) != 0;
  // Asks for one link per call; steps are counted in the loop below, where frames and undrawable
  // links must not use one up.
  int flags = (int)Edr_Dom_NextLink_Frames | (backwards ? (int)GeoNav_Left : (int)GeoNav_Right) | 1;
  int steps = direction & 0xFF;
  if (steps == 0) steps = 1;
  // The walk follows the document's link order; a frame stands for its
  // document's links, at their end the order goes on after the frame, and
  // only the starting document wraps. A frame focused as a whole starts at
  // its document's links (forwards) or at the frame (backwards).
  Place at = {nullptr, nullptr};
  enter(&at, fdoc);
  int result = focused != nullptr ? Edr_Object_claimReference(fdoc, focused) : 0;
  if (result == 0) at.obj = focused;
  if (focused == nullptr && backwards) result = climb(&at);
  int depth = 0, wraps = 0;
  Place first = {nullptr, nullptr}; // compared only, not held
  for (int moves = 0; result == 0 && moves < MaxMoves; moves++) {
    Edr_Obj next = nullptr;
    int found = 0;
    result = Edr_Dom_nextLink(at.doc, at.obj, &next, flags, &found);
    if (result != 0) break;
    if (!found) {
      if (at.doc != D) {
        result = climb(&at);
        depth--;
        continue;
      }
      // A second end without a link in between means the order is empty, so wrapping again would
      // never finish.
      if ((direction & GeoNav_NoWrap) || ++wraps > 1) break;
      enter(&at, D);
      continue;
    }
    wraps = 0;
    if (at.obj != nullptr) Edr_Obj_releaseHandle(at.doc, at.obj);
    at.obj = next;
    // Back at the focus, or at the first link met (the focus is not in
    // the order): a whole round found nothing.
    if ((next == focused && at.doc == fdoc) || (next == first.obj && at.doc == first.doc)) break;
    if (first.obj == nullptr) first = Place{at.doc, next};
    if (Edr *framed = Edr_Dom_getFramedDocument(next)) {
      // A frame at the depth limit is passed over: at already stands on it, so the walk goes on
      // behind it.
      if (depth < MaxFrameDepth) {
        enter(&at, framed);
        depth++;
      }
      continue;
    }
    int check = canSetFocus(at.doc, next, nullptr);
    if (check == Edr_Visual_NothingToDraw) continue;
    if (check != 0) {
      result = check;
      break;
    }
    if (--steps > 0) continue;
    int answer = 0;
    if (accept != nullptr) {
      BoundingBox box;
      Edr_Layout_getObjBox(at.doc, next, &box, nullptr);
      toStart(D, at.doc, &box);
      answer = accept(D, at.doc, next, &box, direction, data);
      if (status != nullptr) *status = answer;
      if (answer == 1) {
        // After a refusal the very next drawable link is offered, whatever the original count was.
        steps = 1;
        continue;
      }
    }
    if (answer == 0) {
      // Into or out of a frame: the old focus goes first.
      if (at.doc != fdoc && Edr_Focus_remove(D) == Error_OutOfMemory) Error_setIgnoreErrOom();
      result = Edr_Focus_set(at.doc, next, nullptr, 0);
    }
    break;
  }
  release(&at);
  if (focused != nullptr) Edr_Obj_releaseHandle(fdoc, focused);
  Edr_destroy(fdoc);
  return result;
}

int Edr_Focus_step(Edr *doc, int direction, const BoundingBox *visible) {
  if (GeoNav_getNavigationSetting(Edr_getContext(doc)) & 1)
    return stepFocus_GeoNav(doc, direction, visible, nullptr, nullptr, nullptr, 1);
  return stepFocus(doc, direction, visible, nullptr, nullptr, nullptr);
}

int Edr_Focus_stepWithCheck(Edr *doc, int direction, const BoundingBox *visible,
                            GeoNav_AcceptFn accept, void *data, int *status) {
  if (GeoNav_getNavigationSetting(Edr_getContext(doc)) & 1)
    return stepFocus_GeoNav(doc, direction, visible, accept, data, status, 1);
  return stepFocus(doc, direction, visible, accept, data, status);
}

// Probes directions without moving the focus, whatever the navigation setting. Bits 0 to 3 of mask
// stand for up, down, left and right, so 5 tries up and left. Returns 0 when no focus is active,
// otherwise 1.
int Edr_FocusItemsNearby(Edr *doc, int mask, const BoundingBox *visible, GeoNav_AcceptFn accept,
                         void *data, int *outMask) {
  if (outMask != nullptr) *outMask = 0;
  if (!Edr_Focus_anyActive(doc)) return 0;
  static const int directions[4] = {GeoNav_Up, GeoNav_Down, GeoNav_Left, GeoNav_Right};
  for (int i = 0; i < 4; i++) {
    if (!(mask & (1 << i))) continue;
    int status = 2;
    int err = stepFocus_GeoNav(doc, directions[i], visible, accept, data, &status, 0);
    // Only an accept answer of 0 sets the bit; without accept, status stays 2 and *outMask stays
    // 0.
    if (err == 0 && status == 0 && outMask != nullptr) *outMask |= 1 << i;
  }
  return 1;
}
