// Region lists: merging insert, excision, clipping and copy-safe ordering.
#include "libraries/display/region/region.h"

#include "libraries/platform/memory/pal_mem.h"

// Keeps a set of boxes in a pool of nodes whose size is fixed at creation, at least one. Live
// nodes form a doubly linked list and spare ones a chain through next alone. Adding merges a box
// with its neighbours before taking a node; excision takes the list apart and adds the remaining
// pieces again, while clipping edits boxes in place. Sorting orders the regions so that copying
// them one by one does not overwrite pixels a later one still reads. Boxes are half-open: x1 and
// y1 lie just outside. Nothing here locks, so callers must serialise access.
DispKit_RegionList *DispKit_RegionList_create(int capacity, int flags) {
  if (capacity < 1)
    capacity = 1;
  DispKit_RegionList *list = (DispKit_RegionList *)Pal_Mem_calloc(1, sizeof(DispKit_RegionList));
  if (!list)
    return nullptr;
  list->nodes = (DispKit_RegionNode *)Pal_Mem_calloc((size_t)capacity, sizeof(DispKit_RegionNode));
  if (!list->nodes) {
    Pal_Mem_free(list);
    return nullptr;
  }
  list->capacity = capacity;
  list->flags = flags;
  for (int i = 0; i < capacity; i++)
    list->nodes[i].next = i + 1 < capacity ? &list->nodes[i + 1] : nullptr;
  list->free = &list->nodes[0];
  return list;
}

void DispKit_RegionList_destroy(DispKit_RegionList *list) {
  if (!list)
    return;
  Pal_Mem_free(list->nodes);
  Pal_Mem_free(list);
}

void DispKit_RegionList_setCombineLimit(DispKit_RegionList *list, int64_t area) {
  list->combineLimit = area;
}
// This is the capacity of the pool, not the number of regions held.
int DispKit_RegionList_size(const DispKit_RegionList *list) { return list->capacity; }
int DispKit_RegionList_isEmpty(const DispKit_RegionList *list) { return list->first == nullptr; }

void DispKit_RegionList_empty(DispKit_RegionList *list) {
  if (!list->first)
    return;
  // Moves the whole chain to the free list in one step. Stale prev links do no harm, as the free
  // list follows only next and appendNode sets prev again.
  list->last->next = list->free;
  list->free = list->first;
  list->first = list->last = nullptr;
}

static void unlinkNode(DispKit_RegionList *list, DispKit_RegionNode *n) {
  if (n->prev)
    n->prev->next = n->next;
  else
    list->first = n->next;
  if (n->next)
    n->next->prev = n->prev;
  else
    list->last = n->prev;
}

static void freeNode(DispKit_RegionList *list, DispKit_RegionNode *n) {
  unlinkNode(list, n);
  // Overwrites n's links, so a loop that frees nodes must read the neighbour it needs beforehand.
  n->next = list->free;
  n->prev = nullptr;
  list->free = n;
}

static void appendNode(DispKit_RegionList *list, DispKit_RegionNode *n, const BoundingBox *b) {
  // Assumes n is the head of the free list; any other node would cut off the spare nodes before
  // it.
  list->free = n->next;
  n->box = *b;
  n->next = nullptr;
  n->prev = list->last;
  if (list->last)
    list->last->next = n;
  else
    list->first = n;
  list->last = n;
}

static int64_t area(const BoundingBox *b) {
  // Widened before subtracting, because a width can exceed 32 bits: from -2000000000 to 2000000000
  // is 4000000000.
  return (int64_t)(b->x1 - (int64_t)b->x0) * (int64_t)(b->y1 - (int64_t)b->y0);
}

static bool touches(const BoundingBox *a, const BoundingBox *b) {
  // Shared edges and corners count, so x 0 to 10 touches 10 to 20 though they have no pixel in
  // common. This is what lets adjacent regions be joined.
  return a->x0 <= b->x1 && b->x0 <= a->x1 && a->y0 <= b->y1 && b->y0 <= a->y1;
}

static bool inside(const BoundingBox *inner, const BoundingBox *outer) {
  return outer->x0 <= inner->x0 && outer->y0 <= inner->y0 && inner->x1 <= outer->x1 &&
         inner->y1 <= outer->y1;
}

static BoundingBox unite(const BoundingBox *a, const BoundingBox *b) {
  BoundingBox u = *a;
  if (b->x0 < u.x0)
    u.x0 = b->x0;
  if (b->y0 < u.y0)
    u.y0 = b->y0;
  if (b->x1 > u.x1)
    u.x1 = b->x1;
  if (b->y1 > u.y1)
    u.y1 = b->y1;
  return u;
}

// The walk of add from the last region backwards; 1 when b is already covered.
static int mergeWalk(DispKit_RegionList *list, BoundingBox *b) {
  // b may grow at each step and is compared with the remaining regions in its grown form. Without
  // the combine flag, regions that partly overlap but share neither their full x nor y span both
  // stay, so the list is not necessarily disjoint.
  bool combine = (list->flags & DispKit_RegionList_Combine) != 0;
  for (DispKit_RegionNode *n = list->last; n;) {
    DispKit_RegionNode *prev = n->prev;
    bool remove = false;
    // Touching boxes with the same columns or the same rows unite without covering an extra pixel:
    // rows 0 to 5 and 5 to 9 of equal width become rows 0 to 9.
    if (touches(b, &n->box) && ((b->x0 == n->box.x0 && b->x1 == n->box.x1) ||
                                (b->y0 == n->box.y0 && b->y1 == n->box.y1))) {
      *b = unite(b, &n->box);
      remove = true;
    }
    // Regions already absorbed in this walk need not be restored: b covers them, and this region
    // covers b.
    if (!remove && inside(b, &n->box))
      return 1;
    if (!remove && inside(&n->box, b))
      remove = true;
    if (!remove && combine && touches(b, &n->box)) {
      BoundingBox u = unite(b, &n->box);
      // The limit is the extra area a merge may cost. Two 10 by 10 boxes offset by (5, 5) unite to
      // 225 against a sum of 200, so they merge with a limit of 25 but not with 0.
      if (area(&u) <= area(b) + area(&n->box) + list->combineLimit) {
        *b = u;
        remove = true;
      }
    }
    if (remove)
      freeNode(list, n);
    n = prev;
  }
  return 0;
}

int DispKit_RegionList_add(DispKit_RegionList *list, const BoundingBox *box) {
  BoundingBox b = *box;
  for (;;) {
    if (mergeWalk(list, &b))
      return 0;
    if (list->free) {
      appendNode(list, list->free, &b);
      return 0;
    }
    // Nothing has changed when this error is returned: had the walk absorbed a region, a free node
    // would exist.
    if (!(list->flags & DispKit_RegionList_Combine))
      return DispKit_Err_RegionListFull;
    // Full in combine mode: the last region absorbs the box; walk again.
    DispKit_RegionNode *last = list->last;
    // Uniting may make the box reach further regions, hence another walk. The node freed here
    // guarantees room, so the second round is the last.
    b = unite(&b, &last->box);
    freeNode(list, last);
  }
}

static int appendIterator(void *data, BoundingBox *box) {
  return DispKit_RegionList_add((DispKit_RegionList *)data, box);
}

// Stops at the first error, leaving the regions added so far in the list.
int DispKit_RegionList_append(DispKit_RegionList *list, DispKit_RegionList *other) {
  return DispKit_RegionList_iterate(other, appendIterator, list);
}

int DispKit_RegionList_excise(DispKit_RegionList *list, const BoundingBox *c) {
  if (c->x0 >= c->x1 || c->y0 >= c->y1)
    return 0;
  DispKit_RegionNode *n = list->first;
  // The old chain is detached and walked by hand while the list is rebuilt from nothing. Each node
  // is freed before its pieces are added, so an untouched region always finds room; a region split
  // into four can need three more nodes, which is how a list without combine mode may run out.
  list->first = list->last = nullptr;
  while (n) {
    // Must be read first, because the freed node's next is rewritten and add may reuse the node at
    // once.
    DispKit_RegionNode *next = n->next;
    BoundingBox r = n->box;
    n->next = list->free;
    n->prev = nullptr;
    list->free = n;
    int err = 0;
    if (r.x0 >= c->x1 || c->x0 >= r.x1 || r.y0 >= c->y1 || c->y0 >= r.y1) {
      err = DispKit_RegionList_add(list, &r);
    } else {
      BoundingBox piece;
      // Left and right pieces take the full height, top and bottom only the columns between, so
      // pieces never overlap. Cutting x 3 to 6, y 4 to 7 out of a 10 by 10 box leaves areas 30,
      // 40, 12 and 9, together 91.
      if (r.x0 < c->x0) {
        piece = {r.x0, r.y0, c->x0, r.y1};
        err = DispKit_RegionList_add(list, &piece);
      }
      if (!err && c->x1 < r.x1) {
        piece = {c->x1, r.y0, r.x1, r.y1};
        err = DispKit_RegionList_add(list, &piece);
      }
      // Clamps the cut's columns to the region, for a cut that reaches past its sides.
      int32_t mx0 = c->x0 > r.x0 ? c->x0 : r.x0;
      int32_t mx1 = r.x1 < c->x1 ? r.x1 : c->x1;
      if (!err && r.y0 < c->y0) {
        piece = {mx0, r.y0, mx1, c->y0};
        err = DispKit_RegionList_add(list, &piece);
      }
      if (!err && c->y1 < r.y1) {
        piece = {mx0, c->y1, mx1, r.y1};
        err = DispKit_RegionList_add(list, &piece);
      }
    }
    if (err) {
      // The regions not yet processed are dropped.
      while (next) {
        DispKit_RegionNode *after = next->next;
        next->next = list->free;
        next->prev = nullptr;
        list->free = next;
        next = after;
      }
      return err;
    }
    n = next;
  }
  return 0;
}

static int exciseIterator(void *data, BoundingBox *box) {
  return DispKit_RegionList_excise((DispKit_RegionList *)data, box);
}

// The two lists must differ, since each excision relinks every node of list while other is being
// walked.
int DispKit_RegionList_exciseList(DispKit_RegionList *list, DispKit_RegionList *other) {
  return DispKit_RegionList_iterate(other, exciseIterator, list);
}

void DispKit_RegionList_intersect(DispKit_RegionList *list, const BoundingBox *c) {
  if (!list->first)
    return;
  if (c->x0 >= c->x1 || c->y0 >= c->y1) {
    DispKit_RegionList_empty(list);
    return;
  }
  // Clips in place without merging, so the order is kept and no node is needed; regions left empty
  // are freed.
  for (DispKit_RegionNode *n = list->first; n;) {
    DispKit_RegionNode *next = n->next;
    BoundingBox_intersect(&n->box, c);
    if (n->box.x0 >= n->box.x1 || n->box.y0 >= n->box.y1)
      freeNode(list, n);
    n = next;
  }
}

/* ---- sort ------------------------------------------------------------------------- */

typedef bool Precedes(const BoundingBox *a, const BoundingBox *b);

// a reads pixels that b writes: b overlaps a moved by (dx, dy), where a's
// pixels come from. The side rules alone miss a diagonal move, where a
// region's source can reach a neighbour that shares neither rows nor columns.
static bool readsFrom(const BoundingBox *a, const BoundingBox *b, int dx, int dy) {
  // For example, x and y 0 to 10 moved by (5, 5) reads 5 to 15 and so reaches a box at 10 to 20,
  // its diagonal neighbour. The sums are widened so that they cannot overflow.
  int64_t x0 = (int64_t)a->x0 + dx, x1 = (int64_t)a->x1 + dx;
  int64_t y0 = (int64_t)a->y0 + dy, y1 = (int64_t)a->y1 + dy;
  return x0 < b->x1 && b->x0 < x1 && y0 < b->y1 && b->y0 < y1;
}

static bool rowsOverlap(const BoundingBox *a, const BoundingBox *b) {
  return a->y0 < b->y1 && b->y0 < a->y1;
}
static bool colsOverlap(const BoundingBox *a, const BoundingBox *b) {
  return a->x0 < b->x1 && b->x0 < a->x1;
}
static bool leftOfOrAbove(const BoundingBox *a, const BoundingBox *b) {
  return (b->x0 >= a->x1 && rowsOverlap(a, b)) || (b->y0 >= a->y1 && colsOverlap(a, b));
}
static bool rightOfOrAbove(const BoundingBox *a, const BoundingBox *b) {
  return (b->x1 <= a->x0 && rowsOverlap(a, b)) || (b->y0 >= a->y1 && colsOverlap(a, b));
}
static bool leftOfOrBelow(const BoundingBox *a, const BoundingBox *b) {
  return (b->x0 >= a->x1 && rowsOverlap(a, b)) || (b->y1 <= a->y0 && colsOverlap(a, b));
}
static bool rightOfOrBelow(const BoundingBox *a, const BoundingBox *b) {
  return (b->x1 <= a->x0 && rowsOverlap(a, b)) || (b->y1 <= a->y0 && colsOverlap(a, b));
}

static void swapNodes(DispKit_RegionNode *a, DispKit_RegionNode *b) {
  // Swaps links along with boxes, which breaks any chain through these nodes; sort may do this
  // only because it rebuilds every link afterwards.
  DispKit_RegionNode t = *a;
  *a = *b;
  *b = t;
}

// Works on the node array instead of the chain: packs the live boxes at the front, rebuilds the
// free list from the rest, then links the live nodes in an order where a region comes before those
// that overwrite its source. Here (dx, dy) leads from a region to where its pixels come from.
void DispKit_RegionList_sort(DispKit_RegionList *list, int dx, int dy) {
  DispKit_RegionNode *nodes = list->nodes;
  int cap = list->capacity;
  // Marks spare nodes as empty so that the scan of the array can tell them from live ones. Live
  // regions with empty boxes are dropped by the same test.
  for (DispKit_RegionNode *f = list->free; f; f = f->next)
    f->box = BoundingBox{0, 0, 0, 0};
  auto empty = [](const DispKit_RegionNode *n) {
    return n->box.x0 >= n->box.x1 || n->box.y0 >= n->box.y1;
  };
  // Compaction: non-empty boxes to the front.
  int j = 0, i = cap - 1;
  for (;;) {
    while (j < cap && !empty(&nodes[j]))
      j++;
    while (i >= 0 && empty(&nodes[i]))
      i--;
    // The indices have met or crossed, so every non-empty box now lies before every empty one.
    // This also ends the loop for a pool that is all full or all empty.
    if (j >= i)
      break;
    swapNodes(&nodes[j], &nodes[i]);
  }
  int m = 0;
  while (m < cap && !empty(&nodes[m]))
    m++;
  list->free = nullptr;
  for (int k = m; k < cap; k++) {
    nodes[k].next = list->free;
    nodes[k].prev = nullptr;
    list->free = &nodes[k];
  }
  // Pixels coming from the right (dx positive) mean the left region must go first: with dx = 4,
  // columns 0 to 10 read 4 to 14, which a copy into 10 to 20 would already have changed. The other
  // directions mirror this.
  Precedes *p = dx >= 0 ? (dy >= 0 ? leftOfOrAbove : leftOfOrBelow)
                        : (dy >= 0 ? rightOfOrAbove : rightOfOrBelow);
  auto precedes = [p, dx, dy](const BoundingBox *a, const BoundingBox *b) {
    return p(a, b) || readsFrom(a, b, dx, dy);
  };
  list->first = list->last = nullptr;
  if (m == 0)
    return;
  DispKit_RegionNode *head = nullptr;
  if (m == 1) {
    nodes[0].next = nullptr;
    head = &nodes[0];
  } else {
    uint8_t *visited = (uint8_t *)Pal_Mem_calloc((size_t)m, 1);
    // One block holds two arrays of m + 1 entries. The depth cannot exceed m, since a node is
    // stacked only once.
    int *stack = visited ? (int *)Pal_Mem_malloc((size_t)(m + 1) * 2 * sizeof(int)) : nullptr;
    if (stack) {
      // Depth-first: a node goes to the front of the result once all the
      // nodes it must precede are placed, which gives a topological order.
      int *resume = stack + (m + 1); // where each stacked node's scan continues
      for (int root = 0; root < m; root++) {
        if (visited[root])
          continue;
        int sp = 0;
        visited[root] = 1;
        stack[sp] = root;
        resume[sp] = 0;
        sp++;
        while (sp > 0) {
          int u = stack[sp - 1];
          int v = resume[sp - 1];
          // Looks for the next unplaced node that u must precede. Suppose node 0 is x 10 to 20,
          // node 1 is 0 to 10 and dx = 4: node 0 has no successor and is placed, then node 1 goes
          // in front of it.
          while (v < m && (visited[v] || v == u || !precedes(&nodes[u].box, &nodes[v].box)))
            v++;
          if (v < m) {
            resume[sp - 1] = v + 1;
            // Marking on entry, not on completion, keeps the loop finite even when overlapping
            // boxes each have to precede the other.
            visited[v] = 1;
            stack[sp] = v;
            resume[sp] = 0;
            sp++;
          } else {
            sp--;
            nodes[u].next = head;
            head = &nodes[u];
          }
        }
      }
      // The chain links nodes by address; nothing moves.
    } else {
      // Selection: at each position the first candidate no other remaining
      // node must precede.
      for (int k = 0; k < m; k++) {
        for (int cnd = k; cnd < m; cnd++) {
          bool blocked = false;
          for (int o = k; o < m && !blocked; o++)
            blocked = o != cnd && precedes(&nodes[o].box, &nodes[cnd].box);
          // If every candidate is blocked, as with boxes that must precede each other, no swap
          // happens and position k keeps the node it has.
          if (!blocked) {
            if (cnd != k)
              swapNodes(&nodes[k], &nodes[cnd]);
            break;
          }
        }
      }
      // The swaps moved the nodes themselves, so array order is now the result and the links
      // follow it.
      for (int k = 0; k < m; k++)
        nodes[k].next = k + 1 < m ? &nodes[k + 1] : nullptr;
      head = &nodes[0];
    }
    Pal_Mem_free(stack);
    Pal_Mem_free(visited);
  }
  // Both methods set only next; this pass fills in prev and finds the last node.
  DispKit_RegionNode *prev = nullptr;
  for (DispKit_RegionNode *n = head; n; n = n->next) {
    n->prev = prev;
    prev = n;
  }
  list->first = head;
  list->last = prev;
}

// Answers 1 when a region was taken from the front, unlike the queue's pop, where 0 means success.
// On an empty list box is left untouched.
int DispKit_RegionList_pop(DispKit_RegionList *list, BoundingBox *box) {
  DispKit_RegionNode *n = list->first;
  if (!n)
    return 0;
  *box = n->box;
  freeNode(list, n);
  return 1;
}

int DispKit_RegionList_iterate(DispKit_RegionList *list, DispKit_RegionCallback *callback,
                               void *data) {
  for (DispKit_RegionNode *n = list->first; n;) {
    // The callback gets the stored box itself and may change it, but it must not free this node,
    // because next is read afterwards. A nonzero answer ends the walk and is returned.
    int r = callback(data, &n->box);
    if (r)
      return r;
    n = n->next;
  }
  return 0;
}
