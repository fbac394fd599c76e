#include "libraries/layout/boxlist.h"

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/rasteriser/path.h"

int BoxList_createList(BoxList **list) {
  *list = (BoxList *)Pal_Mem_calloc(1, sizeof(BoxList));
  return *list == nullptr ? 1 : 0;
}

int BoxList_addBox(BoxList *list, void *owner, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  BoxList *n = list;
  if (list->used) {
    n = (BoxList *)Pal_Mem_calloc(1, sizeof(BoxList));
    if (n == nullptr) return 1;
    BoxList *last = list;
    while (last->next != nullptr) last = last->next;
    last->next = n;
    n->prev = last;
  }
  n->owner = owner;
  n->x0 = x0;
  n->y0 = y0;
  n->x1 = x1;
  n->y1 = y1;
  n->used = 1;
  n->mark = 0;
  return 0;
}

void BoxList_emptyList(BoxList **list) {
  BoxList *first = *list;
  if (first == nullptr) return;
  BoxList *n = first->next;
  while (n != nullptr) {
    BoxList *next = n->next;
    Pal_Mem_free(n);
    n = next;
  }
  first->next = nullptr;
  first->used = 0;
  first->mark = 0;
  first->x0 = first->y0 = first->x1 = first->y1 = 0;
}

void BoxList_destroyList(BoxList **list) {
  if (*list == nullptr) return;
  BoxList_emptyList(list);
  Pal_Mem_free(*list);
  *list = nullptr;
}

void BoxList_concatenate(BoxList **list, BoxList **other) {
  if (*other == nullptr || !(*other)->used) {
    BoxList_destroyList(other);
    return;
  }
  if (*list != nullptr && (*list)->used) {
    BoxList *last = *list;
    while (last->next != nullptr) last = last->next;
    last->next = *other;
    (*other)->prev = last;
    *other = nullptr;
    return;
  }
  BoxList_destroyList(list);
  *list = *other;
  *other = nullptr;
}

int BoxList_iterate(BoxList *list, BoxList_Fn fn, void *data) {
  for (BoxList *n = list; n != nullptr; n = n->next) {
    if (!n->used) continue;
    BoundingBox b = {n->x0, n->y0, n->x1, n->y1};
    int r = fn(&b, n->owner, data);
    if (r != 0) return r;
  }
  return 0;
}

void BoxList_getBounds(const BoxList *list, BoundingBox *box) {
  *box = BoundingBox{list->x0, list->y0, list->x1, list->y1};
  for (const BoxList *n = list->next; n != nullptr; n = n->next) {
    if (n->x0 < box->x0) box->x0 = n->x0;
    if (n->y0 < box->y0) box->y0 = n->y0;
    if (n->x1 > box->x1) box->x1 = n->x1;
    if (n->y1 > box->y1) box->y1 = n->y1;
  }
}

void BoxList_getFirstBox(const BoxList *list, BoundingBox *box) {
  *box = BoundingBox{list->x0, list->y0, list->x1, list->y1};
}

void BoxList_getLastBox(const BoxList *list, BoundingBox *box) {
  while (list->next != nullptr) list = list->next;
  *box = BoundingBox{list->x0, list->y0, list->x1, list->y1};
}

namespace {

int touches(const BoxList *s, const BoxList *r) {
  return s->x0 <= r->x1 && r->x0 <= s->x1 && s->y0 <= r->y1 && r->y0 <= s->y1;
}

} // namespace

void BoxList_ensureConnected(BoxList **list, void *owner) {
  int any = 0;
  for (BoxList *n = *list; n != nullptr; n = n->next) {
    n->mark = n->owner == owner;
    any |= n->mark;
  }
  if (!any) return;
  for (int changed = 1; changed;) {
    changed = 0;
    for (BoxList *n = *list; n != nullptr; n = n->next) {
      if (n->mark) continue;
      for (BoxList *m = *list; m != nullptr; m = m->next)
        if (m->mark && touches(n, m)) {
          n->mark = 1;
          changed = 1;
          break;
        }
    }
  }
  BoxList *n = *list;
  while (n != nullptr) {
    BoxList *next = n->next;
    if (!n->mark) {
      if (n->prev != nullptr) n->prev->next = next;
      if (next != nullptr) next->prev = n->prev;
      if (*list == n) *list = next;
      Pal_Mem_free(n);
    }
    n = next;
  }
}

namespace {

// The outline is traced band by band: between two neighbouring heights at
// which boxes start or end, the boxes covering the band make a few runs
// across it (touching boxes one run). Every side of a run, and every part
// of a band's runs that the band below (or above) does not cover, is an
// edge, directed so that the covered area lies on its left
// (counter-clockwise with y upwards). Edges are then joined into closed
// outlines, lowest and leftmost first, each starting along a bottom edge,
// turning left first where outlines meet at a corner. The cost follows
// the edges the outline has, not the square of the boxes.

int compareInt(const void *a, const void *b) {
  int32_t x = *(const int32_t *)a, y = *(const int32_t *)b;
  return x < y ? -1 : x > y;
}

struct Run {
  int32_t x0, x1;
};
int compareRun(const void *a, const void *b) {
  const Run *x = (const Run *)a, *y = (const Run *)b;
  return x->x0 < y->x0 ? -1 : x->x0 > y->x0 ? 1 : x->x1 < y->x1 ? -1 : x->x1 > y->x1;
}

int compareByBottom(const void *a, const void *b) {
  const BoxList *x = *(const BoxList *const *)a, *y = *(const BoxList *const *)b;
  return x->y0 < y->y0 ? -1 : x->y0 > y->y0;
}

// An edge from (x, y) in direction dir: 0 +x, 1 +y, 2 -x, 3 -y, to (x2, y2).
struct Edge {
  int32_t x, y, x2, y2;
  int32_t dir, used;
};
int compareEdge(const void *a, const void *b) {
  const Edge *p = (const Edge *)a, *q = (const Edge *)b;
  if (p->y != q->y) return p->y < q->y ? -1 : 1;
  if (p->x != q->x) return p->x < q->x ? -1 : 1;
  return p->dir < q->dir ? -1 : p->dir > q->dir;
}

// A growing array of T; 0, or 1 when out of memory.
template <typename T> struct Grow {
  T *items = nullptr;
  int32_t count = 0, capacity = 0;
  int push(const T &t) {
    if (count == capacity) {
      int32_t more = capacity < 16 ? 16 : capacity * 2;
      T *n = (T *)Pal_Mem_realloc(items, (size_t)more * sizeof(T));
      if (n == nullptr) return 1;
      items = n;
      capacity = more;
    }
    items[count++] = t;
    return 0;
  }
  void free() { Pal_Mem_free(items); }
};

// The parts of runs a not covered by runs b (both sorted, apart), as edges
// along y: +x (bottom edges) when forward, else -x (top edges).
int uncovered(const Run *a, int32_t na, const Run *b, int32_t nb, int32_t y, bool forward, Grow<Edge> *edges) {
  int32_t k = 0;
  for (int32_t i = 0; i < na; i++) {
    int32_t x = a[i].x0;
    while (k < nb && b[k].x1 <= x) k++;
    for (int32_t m = k; x < a[i].x1; m++) {
      int32_t end = m < nb && b[m].x0 < a[i].x1 ? b[m].x0 : a[i].x1;
      if (end > x) {
        Edge e = forward ? Edge{x, y, end, y, 0, 0} : Edge{end, y, x, y, 2, 0};
        if (edges->push(e)) return 1;
      }
      if (m >= nb || b[m].x0 >= a[i].x1) break;
      x = b[m].x1 > x ? b[m].x1 : x;
    }
  }
  return 0;
}

// 0, 1 out of memory, or a path error.
int outline(const BoxList *list, Wasp_Path *path) {
  int32_t n = 0;
  for (const BoxList *b = list; b != nullptr; b = b->next)
    if (b->used && b->x0 < b->x1 && b->y0 < b->y1) n++;
  if (n == 0) return 0;
  const BoxList **boxes = (const BoxList **)Pal_Mem_malloc(sizeof(BoxList *) * (size_t)n);
  const BoxList **active = (const BoxList **)Pal_Mem_malloc(sizeof(BoxList *) * (size_t)n);
  int32_t *ys = (int32_t *)Pal_Mem_malloc(sizeof(int32_t) * 2 * (size_t)n);
  Run *runs[2] = {(Run *)Pal_Mem_malloc(sizeof(Run) * (size_t)n), (Run *)Pal_Mem_malloc(sizeof(Run) * (size_t)n)};
  Grow<Edge> edges;
  int err = boxes == nullptr || active == nullptr || ys == nullptr || runs[0] == nullptr || runs[1] == nullptr;
  if (err == 0) {
    int32_t k = 0;
    for (const BoxList *b = list; b != nullptr; b = b->next)
      if (b->used && b->x0 < b->x1 && b->y0 < b->y1) {
        ys[2 * k] = b->y0;
        ys[2 * k + 1] = b->y1;
        boxes[k++] = b;
      }
    Pal_qsort(boxes, (size_t)n, sizeof *boxes, compareByBottom);
    Pal_qsort(ys, (size_t)2 * n, sizeof *ys, compareInt);
    int32_t ny = 0;
    for (int32_t i = 0; i < 2 * n; i++)
      if (ny == 0 || ys[ny - 1] != ys[i]) ys[ny++] = ys[i];
    // Band j lies between ys[j] and ys[j + 1]; the runs of the band below
    // are kept in runs[1 - cur].
    int32_t next = 0, live = 0, below = 0, cur = 0;
    for (int32_t j = 0; j < ny && err == 0; j++) {
      int32_t y = ys[j], count = 0;
      if (j + 1 < ny) {
        int32_t kept = 0;
        for (int32_t i = 0; i < live; i++)
          if (active[i]->y1 > y) active[kept++] = active[i];
        live = kept;
        while (next < n && boxes[next]->y0 <= y) active[live++] = boxes[next++];
        for (int32_t i = 0; i < live; i++) runs[cur][i] = {active[i]->x0, active[i]->x1};
        Pal_qsort(runs[cur], (size_t)live, sizeof(Run), compareRun);
        for (int32_t i = 0; i < live; i++) {
          if (count > 0 && runs[cur][i].x0 <= runs[cur][count - 1].x1) {
            if (runs[cur][i].x1 > runs[cur][count - 1].x1) runs[cur][count - 1].x1 = runs[cur][i].x1;
          } else {
            runs[cur][count++] = runs[cur][i];
          }
        }
      }
      const Run *now = runs[cur], *before = runs[1 - cur];
      err = uncovered(now, count, before, below, y, true, &edges);
      if (err == 0) err = uncovered(before, below, now, count, y, false, &edges);
      for (int32_t i = 0; i < count && err == 0; i++) {
        err = edges.push(Edge{now[i].x1, y, now[i].x1, ys[j + 1], 1, 0});
        if (err == 0) err = edges.push(Edge{now[i].x0, ys[j + 1], now[i].x0, y, 3, 0});
      }
      below = count;
      cur = 1 - cur;
    }
  }
  Pal_Mem_free(boxes);
  Pal_Mem_free(active);
  Pal_Mem_free(ys);
  Pal_Mem_free(runs[0]);
  Pal_Mem_free(runs[1]);
  if (err != 0) {
    edges.free();
    return err;
  }
  Edge *e = edges.items;
  const int32_t m = edges.count;
  Pal_qsort(e, (size_t)m, sizeof(Edge), compareEdge);
  // The first edge from (x, y), or m.
  auto from = [&](int32_t x, int32_t y) {
    int32_t lo = 0, hi = m;
    while (lo < hi) {
      int32_t mid = lo + (hi - lo) / 2;
      if (e[mid].y < y || (e[mid].y == y && e[mid].x < x)) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  };
  for (int32_t s = 0; s < m && err == 0; s++) {
    if (e[s].used) continue;
    Edge *at = &e[s];
    int32_t d = at->dir;
    err = Wasp_Path_moveTo(path, at->x, at->y);
    while (err == 0 && at != nullptr) {
      at->used = 1;
      d = at->dir;
      // Left turn first, so that boxes meeting at a corner stay apart.
      static const int order[3] = {1, 0, 3};
      Edge *following = nullptr;
      int32_t first = from(at->x2, at->y2);
      for (int t = 0; t < 3 && following == nullptr; t++) {
        int32_t want = (d + order[t]) & 3;
        for (int32_t i = first; i < m && e[i].x == at->x2 && e[i].y == at->y2; i++)
          if (!e[i].used && e[i].dir == want) {
            following = &e[i];
            break;
          }
      }
      if (following != nullptr && following->dir != d) err = Wasp_Path_lineTo(path, at->x2, at->y2);
      at = following;
    }
    if (err == 0) err = Wasp_Path_close(path);
  }
  edges.free();
  return err;
}

} // namespace

int BoxList_findPerimeter(BoxList *list, Wasp_Path **path) {
  *path = nullptr;
  if (list == nullptr || (!list->used && list->next == nullptr)) return 0;
  BoundingBox bounds;
  BoxList_getBounds(list, &bounds);
  Wasp_Path *p = nullptr;
  int err = Wasp_Path_create(&p, 0x10000);
  if (err != 0) return err;
  err = outline(list, p);
  if (err != 0) {
    Wasp_Path_destroy(p);
    return err;
  }
  *path = p;
  return 0;
}
