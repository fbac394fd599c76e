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

// The outline is traced on the grid made by the boxes' edges: a cell is
// filled when a box covers it, and every side between a filled and an empty
// cell is an edge directed so that the filled cell lies on its left
// (counter-clockwise with y upwards). Edges are then joined into closed
// outlines, lowest and leftmost first, each starting along a bottom edge.

enum { MaxBoxes = 256, MaxOutlines = 500 };

int compareInt(const void *a, const void *b) {
  int32_t x = *(const int32_t *)a, y = *(const int32_t *)b;
  return x < y ? -1 : x > y;
}

// Sorted distinct values; returns their count.
int32_t distinct(int32_t *v, int32_t n) {
  Pal_qsort(v, (size_t)n, sizeof(int32_t), compareInt);
  int32_t k = 0;
  for (int32_t i = 0; i < n; i++)
    if (k == 0 || v[k - 1] != v[i]) v[k++] = v[i];
  return k;
}

int32_t indexOf(const int32_t *v, int32_t n, int32_t x) {
  int32_t lo = 0, hi = n - 1;
  while (lo < hi) {
    int32_t mid = (lo + hi) / 2;
    if (v[mid] < x)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

struct Grid {
  int32_t *xs, *ys;
  int32_t nx, ny;  // grid lines
  uint8_t *filled; // (nx - 1) * (ny - 1) cells
  uint8_t *out;    // nx * ny vertices: bit d = an unused edge in direction d
  int cell(int32_t i, int32_t j) const {
    return i >= 0 && j >= 0 && i < nx - 1 && j < ny - 1 && filled[j * (nx - 1) + i];
  }
};

// 0, 1 out of memory, -1 too many boxes or outlines, or a path error.
int outline(const BoxList *list, Wasp_Path *path) {
  int32_t n = 0;
  for (const BoxList *b = list; b != nullptr; b = b->next)
    if (b->used && b->x0 < b->x1 && b->y0 < b->y1) n++;
  if (n == 0) return 0;
  if (n > MaxBoxes) return -1;
  Grid g = {};
  int err = 1;
  g.xs = (int32_t *)Pal_Mem_malloc(sizeof(int32_t) * 2 * (size_t)n);
  g.ys = (int32_t *)Pal_Mem_malloc(sizeof(int32_t) * 2 * (size_t)n);
  if (g.xs != nullptr && g.ys != nullptr) {
    int32_t k = 0;
    for (const BoxList *b = list; b != nullptr; b = b->next)
      if (b->used && b->x0 < b->x1 && b->y0 < b->y1) {
        g.xs[k] = b->x0;
        g.xs[k + 1] = b->x1;
        g.ys[k] = b->y0;
        g.ys[k + 1] = b->y1;
        k += 2;
      }
    g.nx = distinct(g.xs, k);
    g.ny = distinct(g.ys, k);
    g.filled = (uint8_t *)Pal_Mem_calloc((size_t)(g.nx - 1) * (size_t)(g.ny - 1), 1);
    g.out = (uint8_t *)Pal_Mem_calloc((size_t)g.nx * (size_t)g.ny, 1);
  }
  if (g.filled != nullptr && g.out != nullptr) {
    err = 0;
    for (const BoxList *b = list; b != nullptr; b = b->next) {
      if (!(b->used && b->x0 < b->x1 && b->y0 < b->y1)) continue;
      int32_t i0 = indexOf(g.xs, g.nx, b->x0), i1 = indexOf(g.xs, g.nx, b->x1);
      int32_t j0 = indexOf(g.ys, g.ny, b->y0), j1 = indexOf(g.ys, g.ny, b->y1);
      for (int32_t j = j0; j < j1; j++)
        for (int32_t i = i0; i < i1; i++) g.filled[j * (g.nx - 1) + i] = 1;
    }
    for (int32_t j = 0; j < g.ny - 1; j++)
      for (int32_t i = 0; i < g.nx - 1; i++) {
        if (!g.cell(i, j)) continue;
        if (!g.cell(i, j - 1)) g.out[j * g.nx + i] |= 1;               // bottom, +x
        if (!g.cell(i + 1, j)) g.out[j * g.nx + i + 1] |= 2;           // right, +y
        if (!g.cell(i, j + 1)) g.out[(j + 1) * g.nx + i + 1] |= 4;     // top, -x
        if (!g.cell(i - 1, j)) g.out[(j + 1) * g.nx + i] |= 8;         // left, -y
      }
    static const int32_t di[4] = {1, 0, -1, 0}, dj[4] = {0, 1, 0, -1};
    int outlines = 0;
    for (int32_t v = 0; v < g.nx * g.ny && err == 0; v++) {
      while (g.out[v] != 0 && err == 0) {
        if (++outlines > MaxOutlines) {
          err = -1;
          break;
        }
        int32_t i = v % g.nx, j = v / g.nx;
        int d = (g.out[v] & 1) ? 0 : (g.out[v] & 2) ? 1 : (g.out[v] & 4) ? 2 : 3;
        err = Wasp_Path_moveTo(path, g.xs[i], g.ys[j]);
        int first = 1;
        while (err == 0) {
          int32_t at = j * g.nx + i;
          // Left turn first, so that boxes meeting at a corner stay apart.
          static const int order[3] = {1, 0, 3};
          int next = -1;
          for (int t = 0; t < 3 && next < 0; t++) {
            int c = (d + order[t]) & 3;
            if (first && c != d) continue;
            if (g.out[at] & (1 << c)) next = c;
          }
          if (next < 0) break; // back at the start
          if (!first && next != d) err = Wasp_Path_lineTo(path, g.xs[i], g.ys[j]);
          first = 0;
          g.out[at] &= (uint8_t) ~(1 << next);
          d = next;
          i += di[d];
          j += dj[d];
        }
        if (err == 0) err = Wasp_Path_close(path);
      }
    }
  }
  Pal_Mem_free(g.xs);
  Pal_Mem_free(g.ys);
  Pal_Mem_free(g.filled);
  Pal_Mem_free(g.out);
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
  if (err == -1) {
    err = 0;
    if (bounds.x0 < bounds.x1 && bounds.y0 < bounds.y1) {
      Wasp_Path_clear(p);
      err = Wasp_Path_box(p, &bounds);
    }
  }
  if (err != 0) {
    Wasp_Path_destroy(p);
    return err;
  }
  *path = p;
  return 0;
}
