// The client table: placement, z order by subtree blocks, removal.
#include "libraries/display/clientdb.h"

#include <string.h>

#include "libraries/platform/memory/pal_mem.h"

// Keeps placed clients in one array of record pointers, bottom to top, and turns each placement
// request into an index, a parent and a z. Adding runs place, recordCreate and insertAt in that
// order, so a refused request allocates nothing. Each subtree has to stay contiguous directly
// above its root, because blockTop, belowPinned, byZ and setZ find block ends by walking parent
// links. The array slot and the client's placement link describe the same fact and must change
// together. Hit tests walk the array from its end, so the order also decides who is hit first.
static const int32_t ZMin = INT32_MIN;
static const int32_t ZMax = INT32_MAX;

// Fills a zeroed record but does not link it: insertAt sets the client's placement, so a failed
// insert leaves the client as it was. Null when memory runs out.
static UnidispClientRec *recordCreate(UnidispClientDB *table, UnidispClient *client,
                                      const Point *origin, const BoundingBox *area,
                                      UnidispClientRec *parent, int32_t z) {
  UnidispClientRec *r = (UnidispClientRec *)Pal_Mem_calloc(1, sizeof(UnidispClientRec));
  if (!r)
    return nullptr;
  r->client = client;
  r->origin = *origin;
  r->area = *area;
  r->db = table;
  r->parent = parent;
  r->z = z;
  for (int i = 0; i < 16; i++)
    r->model.transform.m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  r->model.colour = 0xFFFFFFFFu;
  r->model.primitiveType = AlienPrimitiveType_TriangleStrip;
  return r;
}

static void recordDestroy(UnidispClientRec *r) {
  // Cleared only while the link still points here; a client whose placement has moved on to
  // another record must keep that link.
  if (r->client && r->client->placement == r)
    r->client->placement = nullptr;
  Gpu_destroyTexture(r->model.texture);
  Gpu_destroyVertexBuffer(r->model.vertexBuffer);
  Pal_Mem_free(r);
}

// Inserts r at index (0 to count) and shifts the records above it up by one. The array starts at 4
// slots and doubles when full. If it cannot grow, 1 is returned with nothing changed and r still
// belongs to the caller.
static int insertAt(UnidispClientDB *t, int index, UnidispClientRec *r) {
  if (t->count == t->capacity) {
    if (t->capacity > (1 << 26))
      return 1;
    int capacity = t->capacity ? t->capacity * 2 : 4;
    UnidispClientRec **grown = (UnidispClientRec **)Pal_Mem_realloc(
        t->records, (size_t)capacity * sizeof(UnidispClientRec *));
    if (!grown)
      return 1;
    t->records = grown;
    t->capacity = capacity;
  }
  memmove(&t->records[index + 1], &t->records[index],
          (size_t)(t->count - index) * sizeof(UnidispClientRec *));
  t->records[index] = r;
  t->count++;
  r->client->placement = r;
  return 0;
}

int UnidispClientRec_isDescendentOf(const UnidispClientRec *record,
                                    const UnidispClientRec *ancestor) {
  for (const UnidispClientRec *p = record->parent; p; p = p->parent)
    if (p == ancestor)
      return 1;
  return 0;
}

static int firstPlaceable(const UnidispClientDB *t) { return t->base ? 1 : 0; }

static int indexOf(const UnidispClientDB *t, const UnidispClientRec *r) {
  for (int i = 0; i < t->count; i++)
    if (t->records[i] == r)
      return i;
  return -1;
}

// Index just above the block of record ref.
static int blockTop(const UnidispClientDB *t, const UnidispClientRec *ref) {
  int first = firstPlaceable(t);
  // Scanning from the top makes the first match the highest record of the block. With base, A, A1
  // (child of A), B and ref A, index 2 matches and 3 is returned.
  for (int i = t->count - 1; i >= first; i--) {
    const UnidispClientRec *r = t->records[i];
    if (r == ref || UnidispClientRec_isDescendentOf(r, ref))
      return i + 1;
  }
  return first;
}

// Index below the pinned-top record and its descendants.
static int belowPinned(const UnidispClientDB *t) {
  int first = firstPlaceable(t);
  int i = t->count;
  while (i > first && t->pinnedTop &&
         (t->records[i - 1] == t->pinnedTop ||
          UnidispClientRec_isDescendentOf(t->records[i - 1], t->pinnedTop)))
    i--;
  return i;
}

struct Placement {
  int index;
  UnidispClientRec *parent;
  int32_t z;
};

// Finds the slot for z among ref's children, or at the top level when ref is null. Equal values
// are stepped over, so the newest goes on top: among z 1, 5, 5, 9 a new 5 lands just below the 9.
// Both place and setZ depend on this.
static int byZ(const UnidispClientDB *t, UnidispClientRec *ref, int refIndex, int32_t z,
               Placement *p) {
  p->z = z;
  if (ref) {
    p->parent = ref;
    int i = refIndex + 1;
    for (; i < t->count; i++) {
      UnidispClientRec *r = t->records[i];
      // Only direct children are compared. Deeper descendants are walked past so that no sibling's
      // block is split, and the first record outside the subtree ends the search.
      if (r->parent == ref) {
        if (r->z > z)
          break;
      } else if (!UnidispClientRec_isDescendentOf(r, ref)) {
        break;
      }
    }
    p->index = i;
    return 0;
  }
  p->parent = nullptr;
  int i = firstPlaceable(t);
  for (; i < t->count; i++) {
    UnidispClientRec *r = t->records[i];
    if (r->parent)
      continue;
    // The pinned record stops the search whatever z is, even ZMax.
    if (r->z > z || r == t->pinnedTop)
      break;
  }
  p->index = i;
  return 0;
}

// Works out index, parent and z without touching the table. Only ByZ uses the z argument; the
// other kinds copy the reference's z or take ZMin or ZMax, so that the new record fits the
// ascending z of its siblings.
static int place(const UnidispClientDB *t, int kind, UnidispClient *reference, int32_t z,
                 Placement *p) {
  if (kind < 0 || kind > 5)
    return 8;
  UnidispClientRec *ref = nullptr;
  int refIndex = -1;
  // Searches this table instead of reading the client's placement link, so a client placed in
  // another table counts as not placed here.
  if (reference) {
    for (int i = 0; i < t->count; i++)
      if (t->records[i]->client == reference) {
        ref = t->records[i];
        refIndex = i;
        break;
      }
    if (!ref)
      return 8;
  }
  bool refIsBase = ref && t->base && refIndex == 0;
  int first = firstPlaceable(t);
  switch (kind) {
  case UnidispPlace_Above:
    if (ref) {
      p->index = blockTop(t, ref);
      p->parent = ref->parent;
      p->z = ref->z;
    } else {
      p->index = first;
      p->parent = nullptr;
      p->z = ZMin;
    }
    return 0;
  case UnidispPlace_Below:
    if (ref) {
      // Nothing goes below the base record: directly above it instead.
      p->index = refIsBase ? 1 : refIndex;
      p->parent = ref->parent;
      p->z = ref->z;
    } else {
      p->index = belowPinned(t);
      p->parent = nullptr;
      p->z = ZMax;
    }
    return 0;
  case UnidispPlace_TopChild:
    if (ref) {
      p->index = blockTop(t, ref);
      p->parent = ref;
      p->z = ZMax;
    } else {
      p->index = belowPinned(t);
      p->parent = nullptr;
      p->z = ZMax;
    }
    return 0;
  case UnidispPlace_BottomChild:
    if (ref) {
      p->index = refIndex + 1;
      p->parent = ref;
      p->z = ZMin;
    } else {
      p->index = first;
      p->parent = nullptr;
      p->z = ZMin;
    }
    return 0;
  case UnidispPlace_ByZ:
    return byZ(t, ref, refIndex, z, p);
  default: // pinned top
    if (t->pinnedTop)
      return 8;
    p->index = t->count;
    p->parent = nullptr;
    p->z = ZMax;
    return 0;
  }
}

int UnidispClientDB_create(Kelda_Context *engine, UnidispClient *base, UnidispClientDB **table) {
  *table = nullptr;
  UnidispClientDB *t = (UnidispClientDB *)Pal_Mem_calloc(1, sizeof(UnidispClientDB));
  if (!t)
    return 1;
  t->engine = engine;
  if (base) {
    // The empty area keeps the base out of hitTest until a real area is set.
    Point zero = {0, 0};
    BoundingBox none = {0, 0, 0, 0};
    UnidispClientRec *r = recordCreate(t, base, &zero, &none, nullptr, ZMin);
    if (!r || insertAt(t, 0, r)) {
      if (r)
        recordDestroy(r);
      Pal_Mem_free(t->records);
      Pal_Mem_free(t);
      return 1;
    }
    t->base = base;
  }
  *table = t;
  return 0;
}

// Frees the records but keeps the array and its capacity, so later adds can reuse them.
void UnidispClientDB_removeAll(UnidispClientDB *table) {
  for (int i = 0; i < table->count; i++)
    recordDestroy(table->records[i]);
  table->count = 0;
  table->pinnedTop = nullptr;
}

void UnidispClientDB_destroy(UnidispClientDB *table) {
  if (!table)
    return;
  UnidispClientDB_removeAll(table);
  Pal_Mem_free(table->records);
  Pal_Mem_free(table);
}

int UnidispClientDB_add(UnidispClientDB *table, UnidispClient *client, int kind,
                        UnidispClient *reference, int32_t z, const Point *origin,
                        const BoundingBox *area, UnidispClientRec **record) {
  if (record)
    *record = nullptr;
  Placement p;
  int err = place(table, kind, reference, z, &p);
  if (err)
    return err;
  UnidispClientRec *r = recordCreate(table, client, origin, area, p.parent, p.z);
  if (!r)
    return 1;
  if (insertAt(table, p.index, r)) {
    // insertAt failed before it set the client's placement, and the new record owns no GPU objects
    // yet, so freeing the memory is enough.
    Pal_Mem_free(r);
    return 1;
  }
  if (kind == UnidispPlace_PinnedTop)
    table->pinnedTop = r;
  if (record)
    *record = r;
  return 0;
}

// Direct children become top-level records with their index and z unchanged, while deeper
// descendants keep their parents. One pass both finds the record and cuts those links, which has
// to happen before the record is freed.
void UnidispClientDB_remove(UnidispClientRec *record) {
  UnidispClientDB *t = record->db;
  int index = -1;
  for (int i = 0; i < t->count; i++) {
    if (t->records[i] == record)
      index = i;
    else if (t->records[i]->parent == record)
      t->records[i]->parent = nullptr;
  }
  if (index >= 0) {
    memmove(&t->records[index], &t->records[index + 1],
            (size_t)(t->count - index - 1) * sizeof(UnidispClientRec *));
    t->count--;
  }
  if (t->pinnedTop == record)
    t->pinnedTop = nullptr;
  recordDestroy(record);
}

// The record changes hands in place: index, z, parent, area, model and modelValid stay as they
// were. Nothing happens when oldClient is not placed.
void UnidispClientDB_replace(UnidispClientDB *table, UnidispClient *oldClient,
                             UnidispClient *newClient) {
  if (!table || !oldClient || !newClient || !oldClient->placement)
    return;
  UnidispClientRec *r = oldClient->placement;
  r->client = newClient;
  oldClient->placement = nullptr;
  newClient->placement = r;
}

// Rotates records [a, b) so that the element at m comes first.
static void rotate(UnidispClientRec **v, int a, int m, int b) {
  auto reverse = [v](int i, int j) {
    for (j--; i < j; i++, j--) {
      UnidispClientRec *x = v[i];
      v[i] = v[j];
      v[j] = x;
    }
  };
  // Reversing each part and then the whole swaps the two parts but keeps the order inside each: A
  // | B C becomes A | C B, then B C A.
  reverse(a, m);
  reverse(m, b);
  reverse(a, b);
}

void UnidispClientDB_setZ(UnidispClientDB *table, UnidispClient *client, int32_t z) {
  UnidispClientRec *r = client->placement;
  if (!r || r->db != table)
    return;
  int s = indexOf(table, r);
  if (s < 0)
    return;
  int e = s + 1;
  while (e < table->count && UnidispClientRec_isDescendentOf(table->records[e], r))
    e++;
  Placement p;
  int refIndex = r->parent ? indexOf(table, r->parent) : -1;
  // The scan still sees r in its old place with its old z. It stops only at a sibling or at the
  // end of the siblings' range, never inside r's own block, so n is at most s or at least e.
  byZ(table, r->parent, refIndex, z, &p);
  r->z = z;
  int n = p.index;
  // With A (1), B (5), B1 (child of B) and C (9), setting A to 7 gives s 0, e 1, n 3, and the
  // rotation yields B, B1, A, C. When n equals s or e the block is already in place.
  if (n < s)
    rotate(table->records, n, s, e);
  else if (n > e)
    rotate(table->records, s, e, n);
}

int32_t UnidispClientDB_getZ(UnidispClientDB *, UnidispClient *client) {
  return client->placement ? client->placement->z : 0;
}

// The table is not consulted: the answer is the client's record in whichever table holds it,
// unlike findIndexFromClient, which searches this one.
UnidispClientRec *UnidispClientDB_find(UnidispClientDB *, UnidispClient *client) {
  return client->placement;
}

int UnidispClientDB_getExtent(UnidispClientDB *table, UnidispClient *client, Point *origin, BoundingBox *area) {
  UnidispClientRec *rec = UnidispClientDB_find(table, client);
  if (!rec)
    return 0;
  if (origin)
    *origin = rec->origin;
  if (area)
    *area = rec->area;
  return 1;
}

int UnidispClientDB_findIndex(UnidispClientDB *table, const UnidispClientRec *record) {
  return indexOf(table, record);
}

int UnidispClientDB_findIndexFromClient(UnidispClientDB *table, const UnidispClient *client) {
  for (int i = 0; i < table->count; i++)
    if (table->records[i]->client == client)
      return i;
  return -1;
}

int UnidispClientDB_count(const UnidispClientDB *table) { return table->count; }
UnidispClientRec *UnidispClientDB_item(const UnidispClientDB *table, int index) {
  return table->records[index];
}

UnidispClient *UnidispClientRec_getClient(const UnidispClientRec *record) {
  return record->client;
}
UnidispClient *UnidispClientDB_getClient(const UnidispClientRec *record) { return record->client; }
Point *UnidispClientRec_getOrigin(UnidispClientRec *record) { return &record->origin; }
BoundingBox *UnidispClientRec_getArea(UnidispClientRec *record) { return &record->area; }

void UnidispClientRec_setOriginAndArea(UnidispClientRec *record, const Point *origin,
                                       const BoundingBox *area) {
  record->origin = *origin;
  record->area = *area;
}

void UnidispClientRec_pan(UnidispClientRec *record, int dx, int dy) {
  if (BoundingBox_isMax(&record->area))
    return;
  record->origin.x += dx;
  record->origin.y += dy;
  record->area.x0 += dx;
  record->area.x1 += dx;
  record->area.y0 += dy;
  record->area.y1 += dy;
}

UnidispClientRec *UnidispClientRec_getParentRec(const UnidispClientRec *record) {
  return record->parent;
}

// A null record is accepted here and by isModelValid; invalidateModel and setModelValid need a
// real one.
Gpu_Model *UnidispClientDB_getModel(UnidispClientRec *record) {
  return record ? &record->model : nullptr;
}
void UnidispClientDB_invalidateModel(UnidispClientRec *record) { record->modelValid = 0; }
void UnidispClientDB_setModelValid(UnidispClientRec *record) { record->modelValid = 1; }
int UnidispClientDB_isModelValid(const UnidispClientRec *record) {
  return record ? record->modelValid : 0;
}

int UnidispClientDB_hitTest(UnidispClientDB *table, int x, int y, int flags,
                            UnidispHitData *hits) {
  int start = UnidispHitData_getCount(hits);
  for (int i = UnidispClientDB_count(table) - 1; i >= 0; i--) {
    UnidispClientRec *rec = UnidispClientDB_item(table, i);
    const BoundingBox *a = &rec->area;
    // Right and bottom edges lie outside: an area from 10 to 20 takes x 10 to 19. Empty areas are
    // passed over.
    if (a->x0 >= a->x1 || a->y0 >= a->y1 || x < a->x0 || x >= a->x1 || y < a->y0 || y >= a->y1)
      continue;
    int err = UnidispClient_hitTest(rec->client, x - rec->origin.x, y - rec->origin.y, flags, hits);
    if (err)
      return err;
    // Comparing with start keeps hits that were in the list before the call from ending the
    // search. Ancestors follow from the nearest upward, whether or not their areas hold the point.
    if (UnidispHitData_getCount(hits) > start) {
      for (UnidispClientRec *p = rec->parent; p; p = p->parent)
        if ((err = UnidispHitData_addClient(hits, p->client)) != 0)
          return err;
      return 0;
    }
  }
  return 0;
}
