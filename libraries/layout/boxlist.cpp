#include "libraries/layout/boxlist.h"

#include "libraries/platform/memory/pal_mem.h"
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

struct Pt {
  int32_t x, y;
  bool operator==(const Pt &o) const { return x == o.x && y == o.y; }
};

Pt startCorner(const BoxList *b, int d) {
  switch (d) {
  case 0: return {b->x0, b->y0};
  case 1: return {b->x1, b->y0};
  case 2: return {b->x1, b->y1};
  default: return {b->x0, b->y1};
  }
}

Pt endCorner(const BoxList *b, int d) { return startCorner(b, (d + 1) & 3); }

// The first box met on the segment P-E in direction d, or null.
BoxList *obstruction(BoxList *list, const BoxList *cur, int d, Pt p, Pt e) {
  BoxList *best = nullptr;
  for (BoxList *b = list; b != nullptr; b = b->next) {
    if (!b->used || b == cur) continue;
    switch (d) {
    case 0:
      if (p.x <= b->x0 && b->x0 <= e.x && b->y0 <= p.y && p.y <= b->y1 &&
          (best == nullptr || b->x0 < best->x0))
        best = b;
      break;
    case 1:
      if (p.y <= b->y0 && b->y0 <= e.y && b->x0 <= p.x && p.x <= b->x1 &&
          (best == nullptr || b->y0 < best->y0))
        best = b;
      break;
    case 2:
      if (e.x <= b->x1 && b->x1 <= p.x && b->y0 <= p.y && p.y <= b->y1 &&
          (best == nullptr || b->x1 > best->x1))
        best = b;
      break;
    default:
      if (e.y <= b->y1 && b->y1 <= p.y && b->x0 <= e.x && e.x <= b->x1 &&
          (best == nullptr || b->y1 > best->y1))
        best = b;
      break;
    }
  }
  return best;
}

void cleanUp(BoxList *list) {
  for (BoxList *n = list; n != nullptr; n = n->next) {
    n->used = 1;
    n->mark = 0;
  }
  for (BoxList *s = list; s != nullptr; s = s->next) {
    if (!s->used) continue;
    for (BoxList *f = s->next; f != nullptr; f = f->next) {
      if (!f->used) continue;
      int fInS = s->x0 <= f->x0 && f->y1 <= s->y1 && f->x1 <= s->x1;
      if (s->y0 < f->y0) {
        if (fInS) f->used = 0;
        continue;
      }
      if (f->x0 <= s->x0 && s->y1 <= f->y1 && s->x1 <= f->x1) {
        s->used = 0;
        break;
      }
      if (s->y0 == f->y0) {
        if (fInS)
          f->used = 0;
        else if (s->x0 == f->x0) {
          if (s->x1 < f->x1)
            s->y0 = f->y1;
          else
            f->y0 = s->y1;
        }
      }
    }
  }
}

enum { MaxSteps = 502, MaxOutlines = 502, Limit = 500 };

// Traces every outline; 0, -1 when a limit was reached, or a path error.
int trace(BoxList *list, Wasp_Path *path) {
  int d = 0, outlines = 0, steps = 0;
  for (;;) {
    BoxList *cur = nullptr;
    for (BoxList *b = list; b != nullptr; b = b->next)
      if (b->used && !b->mark &&
          (cur == nullptr || b->y0 < cur->y0 || (b->y0 == cur->y0 && b->x0 < cur->x0)))
        cur = b;
    if (cur == nullptr) break;
    if (++outlines >= MaxOutlines) return -1;
    Pt s = startCorner(cur, d), p = s, e = endCorner(cur, d);
    int err = Wasp_Path_moveTo(path, s.x, s.y);
    if (err != 0) return err;
    steps = 0;
    do {
      if (++steps >= MaxSteps) return -1;
      BoxList *hit = obstruction(list, cur, d, p, e);
      if (hit != nullptr) {
        Pt h = d == 0 ? Pt{hit->x0, p.y}
               : d == 1 ? Pt{p.x, hit->y0}
               : d == 2 ? Pt{hit->x1, p.y}
                        : Pt{e.x, hit->y1};
        if (!(h == p) && (err = Wasp_Path_lineTo(path, h.x, h.y)) != 0) return err;
        cur = hit;
        e = startCorner(hit, d);
        d = (d + 3) & 3;
        p = h;
      } else {
        d = (d + 1) & 3;
        Pt k = startCorner(cur, d);
        if (!(k == s) && (err = Wasp_Path_lineTo(path, k.x, k.y)) != 0) return err;
        e = endCorner(cur, d);
        p = k;
      }
      cur->mark = 1;
    } while (!(p == s));
    if ((err = Wasp_Path_close(path)) != 0) return err;
    int visited = 0;
    for (BoxList *b = list; b != nullptr; b = b->next) visited += b->mark;
    if (visited > 3) {
      for (int changed = 1; changed;) {
        changed = 0;
        for (BoxList *b = list; b != nullptr; b = b->next) {
          if (!b->used || b->mark) continue;
          for (BoxList *v = list; v != nullptr; v = v->next)
            if (v->mark && touches(b, v)) {
              b->used = 0;
              b->mark = 1;
              changed = 1;
              break;
            }
        }
      }
    }
  }
  return outlines > Limit || steps > Limit ? -1 : 0;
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
  cleanUp(list);
  err = trace(list, p);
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
