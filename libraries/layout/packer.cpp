/*
 * Hands out free rectangles from one array, shared by the whole chain of layout areas.
 * Packer_firstFreeArea sorts the array if Packer_place or a change of direction has disturbed its
 * order, and rewinds the cursor; Packer_nextFreeArea then returns clipped copies and steps to the
 * next layout area when the array runs out. Margins and clearance shape the clipping box alone, so
 * changing them leaves the array as it is and marks firstCandidates for recomputing. Placing a box
 * commits the layout area reached, by freeing the nodes before it.
 */
#include "libraries/layout/packer.h"

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_stdlib.h"

namespace {

const int32_t Huge = 1431655764;

int isEmpty(const BoundingBox &b) { return b.x0 >= b.x1 || b.y0 >= b.y1; }

int contains(const BoundingBox &outer, const BoundingBox &inner) {
  return outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && inner.x1 <= outer.x1 &&
         inner.y1 <= outer.y1;
}

// Zero-width entries sort last, so that Packer_firstFreeArea can trim them from the tail. The rest
// go by highest top, then leftmost, then widest.
int compareTopLeft(const void *pa, const void *pb) {
  const BoundingBox *a = (const BoundingBox *)pa, *b = (const BoundingBox *)pb;
  int ea = a->x0 == a->x1, eb = b->x0 == b->x1;
  if (ea != eb) return ea - eb;
  if (a->y1 != b->y1) return a->y1 > b->y1 ? -1 : 1;
  if (a->x0 == b->x0) return a->x1 == b->x1 ? 0 : (a->x1 > b->x1 ? -1 : 1);
  return a->x0 < b->x0 ? -1 : 1;
}

int compareTopRight(const void *pa, const void *pb) {
  const BoundingBox *a = (const BoundingBox *)pa, *b = (const BoundingBox *)pb;
  int ea = a->x0 == a->x1, eb = b->x0 == b->x1;
  if (ea != eb) return ea - eb;
  if (a->y1 != b->y1) return a->y1 > b->y1 ? -1 : 1;
  if (a->x1 == b->x1) return a->x0 == b->x0 ? 0 : (a->x0 < b->x0 ? -1 : 1);
  return a->x1 > b->x1 ? -1 : 1;
}

// The larger of top margin and clearance sets the top edge: with area.y1 1000, top 100 and
// clearance 250, margin.y1 is 750 while topMargin keeps 100. A box left without room is made one
// unit wide or high, so that it does not become empty.
void applyMargins(Packer *p, int32_t left, int32_t right, int32_t top, int32_t bottom) {
  p->topMargin = top;
  BoundingBox m;
  m.x0 = p->area.x0 + left;
  m.x1 = p->area.x1 - right;
  m.y0 = p->area.y0 + bottom;
  m.y1 = p->area.y1 - (top > p->clearance ? top : p->clearance);
  if (m.x1 <= m.x0) m.x1 = m.x0 + 1;
  if (m.y1 <= m.y0) m.y1 = m.y0 + 1;
  p->margin = m;
  p->firstCandidates = -1;
}

// Counts the leading areas that reach the top of the margin box. Once clipped they share one top,
// so they are handed out by horizontal position instead of list order. Counting stops at the first
// lower area and so relies on the sorted order.
void computeCandidates(Packer *p) {
  int32_t n = 0;
  while (n < p->count && p->free[n].y1 >= p->margin.y1) n++;
  // A lone candidate needs no horizontal choice; the plain cursor walk returns it.
  p->firstCandidates = n == 1 ? 0 : n;
  p->lastIndex = -1;
}

void setCurrentLayoutArea(Packer *p, Packer_LayoutArea *node) {
  if (node != p->currentArea) {
    int32_t l, r, t, b;
    // Read before area is overwritten, since left, right and bottom are differences between area
    // and margin. They carry over to the new area, while top margin and clearance restart at 0.
    Packer_getMargins(p, &l, &r, &t, &b);
    p->currentArea = node;
    if (node != nullptr) {
      p->area = node->box;
      p->clearance = 0;
      applyMargins(p, l, r, 0, b);
    }
    p->cursor = 0;
    computeCandidates(p);
    return;
  }
  if (p->firstCandidates >= 0) return;
  computeCandidates(p);
}

// The array may move, so references into free do not survive this call. On failure the old array
// stays in place.
int addArea(Packer *p, const BoundingBox &b) {
  if (p->count == p->capacity) {
    int32_t cap = p->capacity * 2;
    BoundingBox *n = (BoundingBox *)Pal_Mem_realloc(p->free, sizeof(BoundingBox) * (size_t)cap);
    if (n == nullptr) return 1;
    p->free = n;
    p->capacity = cap;
  }
  p->free[p->count++] = b;
  return 0;
}

// The smaller key comes first in the direction of writing: from right to left, right edges 500 and
// 300 give -500 and -300, so the area ending at 500 leads.
int32_t keyOf(const Packer *p, int32_t i) {
  return p->direction == Packer_RightToLeft ? -p->free[i].x1 : p->free[i].x0;
}

} // namespace

int Packer_create(const BoundingBox *area, Packer **packer) {
  *packer = nullptr;
  Packer *p = (Packer *)Pal_Mem_calloc(1, sizeof(Packer));
  if (p == nullptr) return 1;
  p->free = (BoundingBox *)Pal_Mem_malloc(sizeof(BoundingBox) * 8);
  if (p->free == nullptr) {
    Pal_Mem_free(p);
    return 1;
  }
  p->capacity = 8;
  p->count = 1;
  // Free space starts far wider than the area and is cut down by the margin box when handed out,
  // so the array can stay the same when the layout area changes.
  p->free[0] = BoundingBox{-Huge, -Huge, Huge, Huge};
  p->area = p->margin = *area;
  p->used = BoundingBox{0, 0, 0, 0};
  p->sorted = 1;
  p->direction = Packer_LeftToRight;
  p->lastIndex = -1;
  p->overrun = 1;
  *packer = p;
  return 0;
}

void Packer_destroy(Packer *packer) {
  if (packer == nullptr) return;
  Packer_setLayoutArea(packer, &packer->area);
  Pal_Mem_free(packer->free);
  Pal_Mem_free(packer);
}

const BoundingBox *Packer_getLayoutArea(const Packer *packer) { return &packer->area; }

int32_t Packer_maxWidth(const Packer *packer) { return packer->margin.x1 - packer->margin.x0; }

int Packer_usedArea(Packer *packer, BoundingBox **box) {
  *box = &packer->used;
  return 0;
}

void Packer_setMargins(Packer *packer, int32_t left, int32_t right, int32_t top, int32_t bottom) {
  applyMargins(packer, left, right, top, bottom);
}

void Packer_getMargins(const Packer *p, int32_t *left, int32_t *right, int32_t *top,
                       int32_t *bottom) {
  *left = p->margin.x0 - p->area.x0;
  *right = p->area.x1 - p->margin.x1;
  *bottom = p->margin.y0 - p->area.y0;
  *top = p->topMargin;
}

int32_t Packer_getClearance(const Packer *packer) { return packer->clearance; }

void Packer_setClearance(Packer *p, int32_t clearance) {
  p->clearance = clearance;
  p->margin.y1 = p->area.y1 - (clearance > p->topMargin ? clearance : p->topMargin);
  if (p->margin.y1 <= p->margin.y0) p->margin.y1 = p->margin.y0 + 1;
  p->firstCandidates = -1;
}

void Packer_setOverrun(Packer *packer, int flag) { packer->overrun = flag; }
int Packer_canOverrun(const Packer *packer) { return packer->overrun; }

int Packer_hasStartedNewLayoutArea(Packer *packer) {
  int f = packer->startedNew;
  packer->startedNew = 0;
  return f;
}

// Also true once the iteration has run out, because currentArea is then null.
int Packer_wasLayoutAreaChanged(const Packer *packer) {
  return packer->firstArea != nullptr && packer->currentArea != packer->firstArea;
}

void Packer_nextFreeArea(Packer *p, BoundingBox **area) {
  for (;;) {
    int32_t idx = -1;
    if (p->cursor < p->firstCandidates) {
      // Picks the next key after the last one, with ties going by index: candidates with left
      // edges 300, 0, 300 are handed out as indices 1, 0, 2.
      int32_t lastKey = p->lastIndex >= 0 ? keyOf(p, p->lastIndex) : 0;
      for (int32_t i = 0; i < p->firstCandidates; i++) {
        int32_t k = keyOf(p, i);
        if (p->lastIndex >= 0) {
          if (k < lastKey) continue;
          if (i <= p->lastIndex && k == lastKey) continue;
        }
        if (idx < 0 || k < keyOf(p, idx)) idx = i;
      }
      if (idx >= 0) p->lastIndex = idx;
    } else if (p->cursor < p->count) {
      idx = p->cursor;
    }
    p->cursor++;
    if (idx < 0) {
      if (p->currentArea != nullptr && p->currentArea->next != nullptr) {
        setCurrentLayoutArea(p, p->currentArea->next);
        continue;
      }
      p->currentArea = nullptr;
      *area = nullptr;
      return;
    }
    BoundingBox a = p->free[idx];
    if (isEmpty(a)) continue;
    BoundingBox_intersect(&a, &p->margin);
    if (isEmpty(a)) continue;
    // The caller sees this one copy, which holds until the next area is handed out.
    p->handed = a;
    *area = &p->handed;
    return;
  }
}

void Packer_firstFreeArea(Packer *p, BoundingBox **area, int direction) {
  if (direction != p->direction) {
    p->direction = direction;
    p->sorted = 0;
  }
  if (!p->sorted) {
    Pal_qsort(p->free, (size_t)p->count, sizeof(BoundingBox),
              direction == Packer_RightToLeft ? compareTopRight : compareTopLeft);
    while (p->count > 0 && isEmpty(p->free[p->count - 1])) p->count--;
    p->sorted = 1;
    p->firstCandidates = -1;
  }
  p->cursor = 0;
  p->lastIndex = -1;
  setCurrentLayoutArea(p, p->firstArea);
  Packer_nextFreeArea(p, area);
}

int Packer_moreSpaceOnLine(Packer *p, const BoundingBox *box) {
  int32_t cursor = p->cursor, last = p->lastIndex, cand = p->firstCandidates;
  Packer_LayoutArea *current = p->currentArea;
  // With no current layout area the scan ends with this array; otherwise it could step on to the
  // next layout area and replace area and margin. The fields saved above are put back afterwards,
  // but handed is not.
  p->currentArea = nullptr;
  int found = 0;
  for (;;) {
    BoundingBox *a = nullptr;
    Packer_nextFreeArea(p, &a);
    if (a == nullptr) break;
    if (a->y1 < box->y1) continue;
    if (p->direction == Packer_RightToLeft ? a->x1 < box->x0 : a->x0 > box->x1) {
      found = 1;
      break;
    }
  }
  p->cursor = cursor;
  p->lastIndex = last;
  p->firstCandidates = cand;
  p->currentArea = current;
  return found;
}

// First finds the highest line with free space, at most the margin top, then measures from the
// leftmost to the rightmost free edge on it. Gaps count: areas 0 to 200 and 400 to 600 within
// margins 0 to 600 give 600.
int32_t Packer_topMaxWidth(const Packer *p) {
  if (p->count == 0) return 0;
  const BoundingBox &m = p->margin;
  int32_t line = 0;
  int haveLine = 0;
  for (int32_t i = 0; i < p->count; i++) {
    const BoundingBox &a = p->free[i];
    if (isEmpty(a) || !(a.x0 < m.x1 && m.x0 < a.x1)) continue;
    if (a.y0 >= m.y1) continue;
    if (a.y1 < m.y1) {
      if (!haveLine || a.y1 > line) line = a.y1;
      haveLine = 1;
    } else {
      line = m.y1;
      haveLine = 1;
      break;
    }
  }
  if (!haveLine) return 0;
  int32_t f = m.x0, e = m.x1;
  int haveF = 0, haveE = 0;
  for (int32_t i = 0; i < p->count; i++) {
    const BoundingBox &a = p->free[i];
    if (isEmpty(a) || a.y0 > line || a.y1 < line) continue;
    if (a.x1 > m.x0 && (!haveF || a.x0 < f)) {
      f = a.x0;
      haveF = 1;
    }
    if (a.x0 < m.x1 && (!haveE || a.x1 > e)) {
      e = a.x1;
      haveE = 1;
    }
  }
  if (!haveF) f = m.x0;
  if (!haveE) e = m.x1;
  return (e < m.x1 ? e : m.x1) - (f > m.x0 ? f : m.x0);
}

int Packer_place(Packer *p, const BoundingBox *box) {
  const BoundingBox &b = *box;
  int32_t n = p->count;
  for (int32_t i = 0; i < n; i++) {
    BoundingBox a = p->free[i];
    if (isEmpty(a)) continue;
    if (!(b.x0 < a.x1 && a.x0 < b.x1 && b.y0 < a.y1 && a.y0 < b.y1)) continue;
    // Blanked before the pieces are tested, since the old rectangle contains each of them and
    // would make them all count as covered.
    p->free[i] = BoundingBox{0, 0, 0, 0};
    p->sorted = 0;
    // The pieces overlap at the corners. Cutting (100,200)-(300,500) from (0,0)-(600,800) leaves x
    // 0 to 100 and x 300 to 600 at full height, and y 0 to 200 and y 500 to 800 at full width.
    // Where the box sticks out, the piece is inverted and skipped as empty.
    const BoundingBox parts[4] = {{a.x0, a.y0, b.x0, a.y1},
                                  {b.x1, a.y0, a.x1, a.y1},
                                  {a.x0, a.y0, a.x1, b.y0},
                                  {a.x0, b.y1, a.x1, a.y1}};
    for (const BoundingBox &part : parts) {
      if (isEmpty(part)) continue;
      int covered = 0;
      for (int32_t j = 0; j < p->count && !covered; j++)
        covered = !isEmpty(p->free[j]) && contains(p->free[j], part);
      if (covered) continue;
      if (addArea(p, part) != 0) return 1;
    }
  }
  // Content now stands in the current layout area, so the earlier ones are dropped and a later
  // rewind starts here.
  if (p->currentArea != nullptr) {
    while (p->firstArea != p->currentArea) {
      Packer_LayoutArea *next = p->firstArea->next;
      Pal_Mem_free(p->firstArea);
      p->firstArea = next;
      p->startedNew = 1;
    }
  }
  BoundingBox c = b;
  BoundingBox_intersect(&c, &p->area);
  if (isEmpty(p->used))
    p->used = c;
  else
    BoundingBox_join(&p->used, &c);
  p->overrun = 0;
  return 0;
}

void Packer_dropFirstFreeArea(Packer *p) {
  if (p->count == 0) return;
  for (int32_t i = 1; i < p->count; i++) p->free[i - 1] = p->free[i];
  p->count--;
  // The remaining order still holds, so no new sort is needed, but the candidate count does not.
  p->firstCandidates = -1;
}

int Packer_clear(Packer *p, int side) {
  BoundingBox margin = p->margin;
  int32_t top = p->topMargin;
  // Side margins are lifted so that areas can touch the edges of the layout area; an existing
  // clearance still limits the search.
  applyMargins(p, 0, 0, 0, 0);
  BoundingBox *a = nullptr;
  for (Packer_firstFreeArea(p, &a, Packer_LeftToRight); a != nullptr; Packer_nextFreeArea(p, &a)) {
    int left = a->x0 <= p->area.x0, right = a->x1 >= p->area.x1;
    if (side == 0 ? left : side == 1 ? right : (left && right)) {
      // With area.y1 1000 and the first matching area topping out at 700, the clearance becomes
      // 300. Without a match it is left alone.
      p->clearance = p->area.y1 - a->y1;
      break;
    }
  }
  p->margin = margin;
  p->topMargin = top;
  if (p->area.y1 - p->clearance < p->margin.y1) p->margin.y1 = p->area.y1 - p->clearance;
  if (p->margin.y1 <= p->margin.y0) p->margin.y1 = p->margin.y0 + 1;
  p->firstCandidates = -1;
  return 0;
}

void Packer_setLayoutArea(Packer *p, const BoundingBox *box) {
  // Copied first, as box may point into a node that is freed below.
  BoundingBox b = *box;
  while (p->firstArea != nullptr) {
    Packer_LayoutArea *next = p->firstArea->next;
    Pal_Mem_free(p->firstArea);
    p->firstArea = next;
  }
  p->currentArea = nullptr;
  p->area = b;
}

int Packer_addLayoutArea(Packer *p, const BoundingBox *box) {
  Packer_LayoutArea *n = (Packer_LayoutArea *)Pal_Mem_calloc(1, sizeof(Packer_LayoutArea));
  if (n == nullptr) return 1;
  n->box = *box;
  // The first split also turns the present area into a node, so that iteration begins there. Both
  // nodes are allocated before linking, so a failure leaves the chain unchanged.
  if (p->firstArea == nullptr) {
    Packer_LayoutArea *f = (Packer_LayoutArea *)Pal_Mem_calloc(1, sizeof(Packer_LayoutArea));
    if (f == nullptr) {
      Pal_Mem_free(n);
      return 1;
    }
    f->box = p->area;
    p->firstArea = p->currentArea = f;
  }
  Packer_LayoutArea *last = p->firstArea;
  while (last->next != nullptr) last = last->next;
  last->next = n;
  return 0;
}

void Packer_nextLayoutArea(Packer *p, Packer_LayoutArea **node) {
  *node = nullptr;
  // At the last layout area the position stays put, whereas Packer_nextFreeArea clears currentArea
  // when it runs out.
  if (p->currentArea == nullptr || p->currentArea->next == nullptr) return;
  p->cursor = 0;
  p->lastIndex = -1;
  setCurrentLayoutArea(p, p->currentArea->next);
  *node = p->currentArea;
}
