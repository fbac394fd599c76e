// The default compositing manager: visible regions, exact updates, the
// area renderer, block-copy panning and hit testing. The opaque cache is in
// manager_default_cache.cpp.
#include "libraries/display/manager_default.h"

#include <stdint.h>

#include "libraries/display/clientdb.h"
#include "libraries/display/manager_default_internal.h"
#include "libraries/display/region/brush.h"
#include "libraries/gpu/gpu.h"
#include "libraries/display/region/region.h"
#include "libraries/display/snapshot.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"

/* ---- small helpers --------------------------------------------------------------------- */

int MgrDef_isEmpty(const BoundingBox *b) { return b->x0 >= b->x1 || b->y0 >= b->y1; }

// An edge moved by d, held at the ends of the int range: an unbounded
// edge stays unbounded rather than wrapping round.
static int movedEdge(int edge, int d) {
  int64_t v = (int64_t)edge + d;
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int)v;
}

// The max box comes back unshifted, so BoundingBox_isMax still recognises it afterwards. Any other
// box moves edge by edge: {0, 0, 100, 50} by (10, -5) gives {10, -5, 110, 45}.
BoundingBox MgrDef_moved(const BoundingBox *b, int dx, int dy) {
  if (BoundingBox_isMax(b))
    return *b;
  return BoundingBox{movedEdge(b->x0, dx), movedEdge(b->y0, dy), movedEdge(b->x1, dx), movedEdge(b->y1, dy)};
}

int MgrDef_isTransparent(UnidispClientRec *rec) {
  return UnidispClient_isTransparent(rec->client);
}

// A new manager starts in mode 1, so at first the bitmap alone decides; mode 0 turns the cache off
// for drawing even while the bitmap exists.
int MgrDef_cacheActive(const UnidispManagerDefault *m) { return m->cacheBitmap && m->mode != 0; }

// Where visible content lives: the extent, or the whole cache box when the
// cache is active (so its margins stay up to date).
static BoundingBox visibleFrame(const UnidispManagerDefault *m) {
  // cacheBox is in bitmap coordinates, and taking cacheOrigin off brings it back to the manager's.
  // Painting goes the other way: with cacheOrigin.x at 16, a region at x 40 is painted at 56 in
  // the bitmap.
  if (MgrDef_cacheActive(m))
    return MgrDef_moved(&m->cacheBox, -m->cacheOrigin.x, -m->cacheOrigin.y);
  return m->extent;
}

/* ---- the pool of working lists --------------------------------------------------------- */

int MgrDef_takeList(UnidispManagerDefault *m, DispKit_RegionList **out) {
  int n = UnidispClientDB_count(m->db);
  // Room for the pieces that cutting out the other children can leave, plus the slack: with
  // listSlack 32, one client asks for 33 nodes and five ask for 6 * 4 + 32 = 56. The size is a
  // guess, not a bound, so every excise can still report a full list.
  int need = (n <= 1 ? 1 : 6 * (n - 1)) + m->listSlack;
  *out = nullptr;
  // Only the most recently returned list is tried. One made when there were fewer clients may be
  // too small now; it is destroyed and a larger one takes its place, so the pool grows with the
  // client count.
  if (m->poolCount > 0) {
    DispKit_RegionList *l = m->pool[--m->poolCount];
    if (l->capacity >= need) {
      DispKit_RegionList_empty(l);
      *out = l;
      return 0;
    }
    DispKit_RegionList_destroy(l);
  }
  *out = DispKit_RegionList_create(need, 0);
  return *out ? 0 : 1;
}

// Null is accepted, which lets callers hand back every list variable on their way out whether or
// not it was filled. Lists beyond the pool's size are destroyed, and a pooled list is emptied at
// once.
void MgrDef_giveList(UnidispManagerDefault *m, DispKit_RegionList *list) {
  if (!list)
    return;
  if (m->poolCount == UnidispManagerDefault_PoolSize) {
    DispKit_RegionList_destroy(list);
    return;
  }
  DispKit_RegionList_empty(list);
  m->pool[m->poolCount++] = list;
}

/* ---- visible regions ------------------------------------------------------------------- */

// Fills list with the parts of rec's area (within box, when not null) that
// no opaque child above covers, inside the visible frame. When the list
// fills up it holds the unexcised area instead and *whole is set: callers
// then repaint that area in full.
static void visibleInto(UnidispManagerDefault *m, UnidispClientRec *rec, const BoundingBox *box,
                        DispKit_RegionList *list, int *whole) {
  BoundingBox a = rec->area;
  if (box)
    BoundingBox_intersect(&a, box);
  BoundingBox frame = visibleFrame(m);
  BoundingBox_intersect(&a, &frame);
  DispKit_RegionList_empty(list);
  if (MgrDef_isEmpty(&a))
    return;
  DispKit_RegionList_add(list, &a);
  int count = UnidispClientDB_count(m->db);
  // The database is ordered bottom to top, so only the records after rec can cover it. Transparent
  // ones are skipped because rec shows through them and still has to be drawn there.
  for (int j = UnidispClientDB_findIndex(m->db, rec) + 1; j < count; j++) {
    UnidispClientRec *above = UnidispClientDB_item(m->db, j);
    if (MgrDef_isTransparent(above))
      continue;
    // A full list may be cut only in part, so it is rebuilt from the whole area. *whole is set
    // here but never cleared: callers start it at 0, and may share one flag between several calls
    // to learn whether any of them overflowed.
    if (DispKit_RegionList_excise(list, &above->area) == DispKit_Err_RegionListFull) {
      DispKit_RegionList_empty(list);
      DispKit_RegionList_add(list, &a);
      *whole = 1;
      return;
    }
  }
}

// Takes a list and fills it with rec's visible regions.
static int visible(UnidispManagerDefault *m, UnidispClientRec *rec, const BoundingBox *box,
                   DispKit_RegionList **list, int *whole) {
  int err = MgrDef_takeList(m, list);
  if (err)
    return err;
  visibleInto(m, rec, box, *list, whole);
  return 0;
}

// Keeps the regions whose pixels, moved back by (dx, dy), were visible:
// inside the frame and under no child above (transparent ones too when
// asked). 0x5900 when the list fills up.
static int restrictShifted(UnidispManagerDefault *m, UnidispClientRec *rec,
                           DispKit_RegionList *list, int dx, int dy, int withTransparent) {
  // The list holds destinations, so the frame and the children above are shifted by the same (dx,
  // dy) before they are applied. With dx 10, a child above at x 100 to 150 hid the source of
  // destinations 110 to 160, and those are cut out.
  BoundingBox frame = visibleFrame(m);
  BoundingBox f = MgrDef_moved(&frame, dx, dy);
  DispKit_RegionList_intersect(list, &f);
  int count = UnidispClientDB_count(m->db);
  for (int j = UnidispClientDB_findIndex(m->db, rec) + 1; j < count; j++) {
    UnidispClientRec *above = UnidispClientDB_item(m->db, j);
    // Transparent children matter when the copy reads a surface they have been drawn on, since
    // their pixels would be dragged along. The opaque cache does not contain them, so copies
    // within it can ignore them.
    if (!withTransparent && MgrDef_isTransparent(above))
      continue;
    BoundingBox a = MgrDef_moved(&above->area, dx, dy);
    int err = DispKit_RegionList_excise(list, &a);
    if (err)
      return err;
  }
  return 0;
}

/* ---- pushing updates ------------------------------------------------------------------- */

void MgrDef_push(UnidispManagerDefault *m, DispKit_RegionList *list, UnidispClient *client,
                 void *data, int transparentOnly) {
  if (!list)
    return;
  // The change record lives on this stack frame and is valid only while the updateArea calls below
  // run. With no client, or with plainUpdates set, the parent gets null instead and has no target
  // to narrow its drawing to.
  UnidispChange change = {client, data, transparentOnly};
  const UnidispChange *c = client && !m->plainUpdates ? &change : nullptr;
  for (DispKit_RegionNode *n = list->first; n; n = n->next)
    IUnidispManageable_updateArea(m->parentManageable, &n->box, c);
}

void MgrDef_pushBox(UnidispManagerDefault *m, const BoundingBox *box) {
  IUnidispManageable_updateArea(m->parentManageable, box, nullptr);
}

/* ---- the area renderer ----------------------------------------------------------------- */

static int renderChild(UnidispManagerDefault *m, UnidispClientRec *rec, Unidisp_WaspContext *dc,
                       Wasp_Screen *screen, const Point *origin, const BoundingBox *area,
                       const BoundingBox *clip, const UnidispChange *change, int alpha) {
  // Counts the renders made through this helper; one child drawn in three pieces counts three
  // times.
  m->childRenders++;
  return UnidispClient_render(rec->client, dc, screen, origin, area, clip, change, alpha);
}

int MgrDef_renderArea(UnidispManagerDefault *m, Unidisp_WaspContext *dc, Wasp_Screen *screen,
                      const Point *origin, const BoundingBox *area, UnidispClientRec *target,
                      void *targetData, int alpha, int flags) {
  // Children are drawn bottom to top, each clipped to what the opaque children above leave
  // visible. From the target upward, or after an overflow, the clipping by regions stops and plain
  // painting order gives the right result. Area and origin are in screen coordinates, while the
  // records are in the manager's, hence the shifts by origin.
  int err = 0;
  if (flags & MgrDef_CacheBackground) {
    err = MgrDef_drawCacheBackground(m, screen, origin, area);
    if (err)
      return err;
  }
  int count = UnidispClientDB_count(m->db);
  int s = 0, e = count;
  // Starting at the target skips everything below it, which is only right for an opaque target
  // that hides what it covers. Without the transparent flag the range ends at the target itself,
  // so exactly one child is drawn.
  if ((flags & MgrDef_FromTarget) && target) {
    s = UnidispClientDB_findIndex(m->db, target);
    if (s < 0)
      return 0;
    e = (flags & MgrDef_Transparent) ? count : s + 1;
  }
  DispKit_RegionList *list = nullptr;
  int reached = 0, whole = 0;
  for (int i = s; i < e && !err; i++) {
    UnidispClientRec *rec = UnidispClientDB_item(m->db, i);
    int transparent = MgrDef_isTransparent(rec);
    // Opaque children are normally left out of a transparent-only pass because their pixels are
    // already in place. Once whole is set they must be drawn again, since the child below them was
    // painted without being cut and has run over them.
    int draw = transparent ? (flags & MgrDef_Transparent) != 0
                           : (flags & (MgrDef_FromTarget | MgrDef_Opaque)) != 0 || whole;
    if (!draw)
      continue;
    if (rec == target)
      reached = 1;
    BoundingBox childArea = MgrDef_moved(&rec->area, origin->x, origin->y);
    Point childOrigin = {rec->origin.x + origin->x, rec->origin.y + origin->y};
    BoundingBox part = *area;
    BoundingBox_intersect(&part, &childArea);
    if (MgrDef_isEmpty(&part))
      continue;
    UnidispChange change = {rec->client, targetData, 0};
    const UnidispChange *c = rec == target ? &change : nullptr;
    // The change record goes to the target alone; any other child gets null and draws its clip in
    // full.
    if (reached || whole) {
      err = renderChild(m, rec, dc, screen, &childOrigin, &childArea, &part, c, alpha);
      continue;
    }
    // The list is taken on first need and reused for later children, so a pass that starts at its
    // target never touches the pool.
    if (!list && (err = MgrDef_takeList(m, &list)) != 0)
      break;
    DispKit_RegionList_empty(list);
    DispKit_RegionList_add(list, &part);
    // The inner loop runs to count and not to e, because opaque children outside the drawn range
    // still hide this one.
    for (int j = i + 1; j < count; j++) {
      UnidispClientRec *above = UnidispClientDB_item(m->db, j);
      if (MgrDef_isTransparent(above))
        continue;
      BoundingBox a = MgrDef_moved(&above->area, origin->x, origin->y);
      if (DispKit_RegionList_excise(list, &a) == DispKit_Err_RegionListFull) {
        // Too many pieces: draw this child and everything opaque above it
        // in full, bottom to top, which paints the same pixels.
        whole = 1;
        break;
      }
    }
    if (whole) {
      err = renderChild(m, rec, dc, screen, &childOrigin, &childArea, &part, c, alpha);
      continue;
    }
    for (DispKit_RegionNode *n = list->first; n && !err; n = n->next)
      err = renderChild(m, rec, dc, screen, &childOrigin, &childArea, &n->box, c, alpha);
  }
  MgrDef_giveList(m, list);
  return err;
}

/* ---- man-client ------------------------------------------------------------------------ */

static void informWindowExtent(UnidispClient *client, const BoundingBox *box) {
  IUnidispDisplayable *d =
      (IUnidispDisplayable *)UnidispClient_queryInterface(client, iidUnidispDisplayable);
  if (d)
    IUnidispDisplayable_informWindowExtent(d, box);
}

// In mode 3 with the cache enabled, opaque children are frozen: callers still record their new
// place or remove them, but paint and push nothing. Transparent children are never frozen, as
// their drawing does not come from the cache.
static int frozen(UnidispManagerDefault *m, UnidispClientRec *rec) {
  return m->mode == 3 && m->cacheEnabled && !MgrDef_isTransparent(rec);
}

// Repaints the client's visible regions (or, after an overflow, its whole
// visible area without change record, so that everything there is drawn).
static void repaintVisible(UnidispManagerDefault *m, UnidispClientRec *rec,
                           DispKit_RegionList *list, int whole, void *data) {
  // After an overflow the list covers parts that belong to children above, so drawing rec alone
  // there would paint over them. The cache is therefore redrawn from all children, and the parent
  // is told of no client.
  if (whole) {
    MgrDef_cacheRenderAll(m, list, nullptr);
    MgrDef_push(m, list, nullptr, nullptr, 0);
  } else {
    MgrDef_cacheRenderClient(m, rec, data, list);
    MgrDef_push(m, list, rec->client, data, 0);
  }
}

static int addClient(void *object, UnidispClient *client, int kind, UnidispClient *reference,
                     int z, const Point *origin, const BoundingBox *area) {
  UnidispManagerDefault *m = (UnidispManagerDefault *)object;
  UnidispClientRec *rec = nullptr;
  int err = UnidispClientDB_add(m->db, client, kind, reference, z, origin, area, &rec);
  if (err)
    return err;
  informWindowExtent(client, &m->windowExtent);
  if (frozen(m, rec))
    return 0;
  DispKit_RegionList *list = nullptr;
  int whole = 0;
  err = visible(m, rec, nullptr, &list, &whole);
  // Without a list the new child could not be shown, so its record is taken out again and the
  // caller sees a failed add with nothing left in the database.
  if (err) {
    UnidispClientDB_remove(rec);
    return err;
  }
  repaintVisible(m, rec, list, whole, nullptr);
  MgrDef_giveList(m, list);
  return 0;
}

static void replaceClient(void *object, UnidispClient *oldClient, UnidispClient *newClient) {
  UnidispManagerDefault *m = (UnidispManagerDefault *)object;
  UnidispClientDB_replace(m->db, oldClient, newClient);
}

static void removeClient(void *object, UnidispClient *client) {
  UnidispManagerDefault *m = (UnidispManagerDefault *)object;
  UnidispClientRec *rec = UnidispClientDB_find(m->db, client);
  if (!rec)
    return;
  // A scroll in progress ends with its client; endScroll then finds no match and returns without
  // using the stale pointer.
  if (client == m->scrollClient)
    m->scrollClient = nullptr;
  if (frozen(m, rec)) {
    UnidispClientDB_remove(rec);
    return;
  }
  // Transparency and the visible regions are read while the record still exists. The repaint comes
  // after the removal, so that the children underneath are what gets drawn there.
  int transparent = MgrDef_isTransparent(rec);
  DispKit_RegionList *list = nullptr;
  int whole = 0;
  int err = visible(m, rec, nullptr, &list, &whole);
  UnidispClientDB_remove(rec);
  informWindowExtent(client, BoundingBox_getMinInvalid());
  if (err) {
    Error_signalOomIfOom(err);
    return;
  }
  // A transparent child was never in the opaque cache, so its removal leaves the cache correct and
  // only the push is needed.
  if (!transparent)
    MgrDef_cacheRenderAll(m, list, nullptr);
  MgrDef_push(m, list, nullptr, nullptr, 0);
  MgrDef_giveList(m, list);
}

static BoundingBox inFrame(UnidispManagerDefault *m, const BoundingBox *area) {
  BoundingBox frame = visibleFrame(m);
  BoundingBox a = *area;
  BoundingBox_intersect(&a, &frame);
  return a;
}

static void moveClient(void *object, UnidispClient *client, const Point *origin,
                       const BoundingBox *area) {
  UnidispManagerDefault *m = (UnidispManagerDefault *)object;
  UnidispClientRec *rec = UnidispClientDB_find(m->db, client);
  if (!rec)
    return;
  if (frozen(m, rec)) {
    UnidispClientRec_setOriginAndArea(rec, origin, area);
    UnidispClientDB_invalidateModel(rec);
    return;
  }
  // The old box and old regions must be taken before the record changes, since both are worked out
  // from rec->area.
  BoundingBox oldBox = inFrame(m, &rec->area);
  DispKit_RegionList *old = nullptr, *now = nullptr;
  int whole = 0;
  int err = visible(m, rec, nullptr, &old, &whole);
  UnidispClientRec_setOriginAndArea(rec, origin, area);
  UnidispClientDB_invalidateModel(rec);
  if (!err)
    err = visible(m, rec, nullptr, &now, &whole);
  if (err) {
    // Cutting the new area out of the old regions leaves what the move uncovered. A child at x 0
    // to 100 moved to 30 to 130 leaves 0 to 30 for the children below, while the child itself is
    // drawn over all its visible regions. If either region list overflowed, or the cut does, both
    // boxes are repainted in full.
    Error_signalOomIfOom(err);
  } else if (whole || DispKit_RegionList_excise(old, &rec->area) == DispKit_Err_RegionListFull) {
    BoundingBox newBox = inFrame(m, &rec->area);
    MgrDef_repaintBox(m, &oldBox);
    MgrDef_repaintBox(m, &newBox);
  } else {
    MgrDef_cacheRenderAll(m, old, nullptr);
    MgrDef_cacheRenderClient(m, rec, nullptr, now);
    MgrDef_push(m, old, nullptr, nullptr, 0);
    MgrDef_push(m, now, client, nullptr, 0);
  }
  MgrDef_giveList(m, old);
  MgrDef_giveList(m, now);
}

static int overlaps(const BoundingBox *a, const BoundingBox *b) {
  return a->x0 < b->x1 && b->x0 < a->x1 && a->y0 < b->y1 && b->y0 < a->y1;
}

// Copying the regions in list order moves every pixel from where it was:
// no region reads pixels that an earlier one has already overwritten. Some
// layouts have no such order; they are repainted instead.
static int copyOrderIsSafe(DispKit_RegionList *list, int dx, int dy) {
  // Each region is compared with all earlier ones. With dx 10, regions 20 to 30 then 30 to 40
  // fail, because the second reads 20 to 30, already overwritten; in the opposite order they pass.
  // A region overlapping its own source is not tested, so a single copy has to cope with that
  // itself.
  for (DispKit_RegionNode *a = list->first; a; a = a->next)
    for (DispKit_RegionNode *b = a->next; b; b = b->next) {
      BoundingBox source = MgrDef_moved(&b->box, -dx, -dy);
      if (overlaps(&source, &a->box))
        return 0;
    }
  return 1;
}

static void panClient(void *object, UnidispClient *client, int dx, int dy) {
  UnidispManagerDefault *m = (UnidispManagerDefault *)object;
  UnidispClientRec *rec = UnidispClientDB_find(m->db, client);
  if (!rec || (dx == 0 && dy == 0))
    return;
  if (frozen(m, rec)) {
    UnidispClientRec_pan(rec, dx, dy);
    UnidispClientDB_invalidateModel(rec);
    return;
  }
  // Pixels of a transparent child are mixed with what lies below, which does not move with it, so
  // only opaque children are copied. The copy happens inside the cache when that is active,
  // otherwise on the parent's surface if it supports block copies.
  int transparent = MgrDef_isTransparent(rec);
  int copy = !transparent && (MgrDef_cacheActive(m) ||
                              IUnidispManageable_isBlockcopySupported(m->parentManageable));
  if (copy && !MgrDef_cacheActive(m)) {
    // Copies read the screen: areas still pending there must be drawn
    // first, while the client is at its old place.
    IUnidispManMain *mm =
        m->parent ? (IUnidispManMain *)UnidispClient_queryInterface(m->parent, iidUnidispManMain)
                  : nullptr;
    if (mm)
      IUnidispManMain_doPendingUpdates(mm);
  }
  // Three lists describe the pan: uncovered is what the child leaves behind, copied is what can be
  // moved, and revealed is what must be drawn anew. Take a child at x 0 to 100 panned by 30, under
  // an opaque child at 60 to 80. Uncovered is 0 to 30; copied is 30 to 60, 80 to 90 and 110 to
  // 130; revealed is 90 to 110, whose source was hidden.
  BoundingBox oldBox = inFrame(m, &rec->area);
  DispKit_RegionList *uncovered = nullptr, *revealed = nullptr, *copied = nullptr;
  int whole = 0;
  int err = visible(m, rec, nullptr, &uncovered, &whole);
  UnidispClientRec_pan(rec, dx, dy);
  UnidispClientDB_invalidateModel(rec);
  // Any failure to cut is treated like an overflow, and the later steps are skipped because whole
  // already forces a repaint of both boxes.
  if (!err && !whole && DispKit_RegionList_excise(uncovered, &rec->area))
    whole = 1;
  if (!err)
    err = visible(m, rec, nullptr, &revealed, &whole);
  // Copied starts as a second copy of the regions visible at the new place, is narrowed to those
  // with a visible source, and is then cut out of revealed. The two lists therefore never overlap,
  // and nothing copied is drawn again by the child.
  if (!err && !whole && copy) {
    err = visible(m, rec, nullptr, &copied, &whole);
    if (!err && !whole &&
        (restrictShifted(m, rec, copied, dx, dy, !m->cacheBitmap) ||
         DispKit_RegionList_exciseList(revealed, copied)))
      whole = 1;
    if (!err && !whole) {
      // The sort is against the direction of movement, so that regions furthest along are copied
      // first. It does not settle every layout, which is why the result is checked before any
      // pixel is touched.
      DispKit_RegionList_sort(copied, -dx, -dy);
      if (!copyOrderIsSafe(copied, dx, dy))
        whole = 1;
    }
  }
  if (err) {
    Error_signalOomIfOom(err);
  } else if (whole) {
    BoundingBox newBox = inFrame(m, &rec->area);
    MgrDef_repaintBox(m, &oldBox);
    MgrDef_repaintBox(m, &newBox);
  } else {
    // The copies come before any cache drawing: rendering uncovered or revealed first would
    // overwrite pixels that the copies still have to read.
    if (copied && !DispKit_RegionList_isEmpty(copied)) {
      DispKit_Brush_setBlockCopy(m->brush, dx, dy);
      for (DispKit_RegionNode *n = copied->first; n; n = n->next) {
        // Cache copies need bitmap coordinates, whereas the parent takes the manager's own. A
        // failing paint signals only running out of memory and the loop goes on.
        if (MgrDef_cacheActive(m)) {
          BoundingBox c = MgrDef_moved(&n->box, m->cacheOrigin.x, m->cacheOrigin.y);
          Error_signalOomIfOom(DispKit_Brush_paint(m->brush, m->cacheBitmap, &c));
        } else {
          IUnidispManageable_blockcopyArea(m->parentManageable, &n->box, m->brush);
        }
      }
    }
    if (!transparent)
      MgrDef_cacheRenderAll(m, uncovered, nullptr);
    MgrDef_cacheRenderClient(m, rec, nullptr, revealed);
    // Copied regions first: with nothing pending, the parent draws only
    // the transparent clients over them, once.
    if (copied)
      MgrDef_push(m, copied, client, nullptr, m->cacheBitmap ? 0 : 1);
    MgrDef_push(m, uncovered, nullptr, nullptr, 0);
    MgrDef_push(m, revealed, client, nullptr, 0);
  }
  // Every branch ends here, including the failing ones; lists that were never taken are null.
  MgrDef_giveList(m, uncovered);
  MgrDef_giveList(m, revealed);
  MgrDef_giveList(m, copied);
}

void MgrDef_beginScroll(void *object, UnidispClient *client) {
  UnidispManagerDefault *m = (UnidispManagerDefault *)object;
  UnidispClientRec *rec = UnidispClientDB_find(m->db, client);
  // From here until endScroll, updateClient only notes this client's updates and paints nothing.
  // An unknown client leaves no scroll active. Starting again resets both flags and the remembered
  // place.
  m->scrollClient = rec ? client : nullptr;
  m->scrollHeld = m->scrollHeldChange = 0;
  if (rec) {
    m->scrollOrigin = rec->origin;
    m->scrollArea = rec->area;
  }
}

// The copy in endScroll assumes the content moved inside an unmoved child. If origin or area
// changed since beginScroll, the old pixels are not where the copy would look for them.
static int samePlace(const UnidispManagerDefault *m, const UnidispClientRec *rec) {
  const BoundingBox &a = rec->area, &b = m->scrollArea;
  return rec->origin.x == m->scrollOrigin.x && rec->origin.y == m->scrollOrigin.y &&
         a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

void MgrDef_endScroll(void *object, UnidispClient *client, int dx, int dy) {
  UnidispManagerDefault *m = (UnidispManagerDefault *)object;
  if (!client || client != m->scrollClient)
    return;
  // The scroll is closed before any drawing, so updates that arrive from now on are handled
  // normally. The flags are read out first because they are cleared along with it.
  m->scrollClient = nullptr;
  int held = m->scrollHeld, change = m->scrollHeldChange;
  m->scrollHeld = m->scrollHeldChange = 0;
  UnidispClientRec *rec = UnidispClientDB_find(m->db, client);
  // With nothing held back, the child asked for no update during the scroll and its pixels still
  // stand.
  if (!rec || !held || frozen(m, rec))
    return;
  // Copies need the opaque cache, an opaque child where it was, and
  // nothing held back but the moves.
  int copy = (dx != 0 || dy != 0) && !change && MgrDef_cacheActive(m) &&
             !MgrDef_isTransparent(rec) && samePlace(m, rec);
  DispKit_RegionList *shown = nullptr, *copied = nullptr;
  int whole = 0;
  int err = visible(m, rec, nullptr, &shown, &whole);
  if (!err && copy && !whole)
    err = visible(m, rec, nullptr, &copied, &whole);
  if (!err && copy && !whole) {
    // Copied: shown now, and shown before from inside the child's area.
    BoundingBox source = MgrDef_moved(&rec->area, dx, dy);
    // Unlike in panClient, the child's area stays put, so a destination has a source only where
    // the area shifted by (dx, dy) covers it. For an area at x 0 to 100 and dx 20, 20 to 100 is
    // copied and 0 to 20 stays in shown to be drawn.
    DispKit_RegionList_intersect(copied, &source);
    if (restrictShifted(m, rec, copied, dx, dy, 0) ||
        DispKit_RegionList_exciseList(shown, copied)) {
      whole = 1;
    } else {
      DispKit_RegionList_sort(copied, -dx, -dy);
      if (!copyOrderIsSafe(copied, dx, dy))
        whole = 1;
    }
  }
  // updateClient returns before invalidating the model while updates are held, so it is done here
  // for all of them at once.
  UnidispClientDB_invalidateModel(rec);
  if (err) {
    Error_signalOomIfOom(err);
  } else if (!copy || whole) {
    // The attempt to copy may already have cut pieces out of shown, so the list is filled again
    // from scratch. The flag is reset first because visibleInto only ever sets it.
    whole = 0;
    visibleInto(m, rec, nullptr, shown, &whole);
    repaintVisible(m, rec, shown, whole, nullptr);
  } else {
    DispKit_Brush_setBlockCopy(m->brush, dx, dy);
    for (DispKit_RegionNode *n = copied->first; n; n = n->next) {
      BoundingBox c = MgrDef_moved(&n->box, m->cacheOrigin.x, m->cacheOrigin.y);
      Error_signalOomIfOom(DispKit_Brush_paint(m->brush, m->cacheBitmap, &c));
    }
    // What is left of the shown regions is what the scroll revealed.
    MgrDef_cacheRenderClient(m, rec, nullptr, shown);
    MgrDef_push(m, copied, client, nullptr, 0);
    MgrDef_push(m, shown, client, nullptr, 0);
  }
  MgrDef_giveList(m, shown);
  MgrDef_giveList(m, copied);
}

static int setZ(void *object, UnidispClient *client, int z) {
  UnidispManagerDefault *m = (UnidispManagerDefault *)object;
  UnidispClientRec *rec = UnidispClientDB_find(m->db, client);
  if (!rec)
    return 0;
  UnidispClientDB_setZ(m->db, client, z);
  // The client's descendants moved with it: redraw their areas too.
  int count = UnidispClientDB_count(m->db);
  // The index is looked up after the z change, at the client's new place. The loop relies on
  // descendants directly following their ancestor and stops at the first record that is not one.
  for (int i = UnidispClientDB_findIndex(m->db, rec); i < count; i++) {
    UnidispClientRec *r = UnidispClientDB_item(m->db, i);
    if (r != rec && !UnidispClientRec_isDescendentOf(r, rec))
      break;
    if (MgrDef_isEmpty(&r->area))
      continue;
    // Full areas are used here instead of visible regions, so the cache is redrawn from all
    // children, which keeps those above correct.
    if (!MgrDef_isTransparent(r))
      MgrDef_cacheRenderAllBox(m, &r->area);
    MgrDef_pushBox(m, &r->area);
  }
  return 0;
}

static int getZ(void *object, UnidispClient *client) {
  UnidispManagerDefault *m = (UnidispManagerDefault *)object;
  return UnidispClientDB_getZ(m->db, client);
}

static void updateClient(UnidispManagerDefault *m, UnidispClient *client, const BoundingBox *box,
                         void *data, int transparencyChanged) {
  UnidispClientRec *rec = UnidispClientDB_find(m->db, client);
  if (!rec || frozen(m, rec))
    return;
  // During a scroll the update is only remembered. Data or a change of transparency means that
  // more than the position of the content changed, which rules out copying in endScroll.
  if (client == m->scrollClient) {
    m->scrollHeld = 1;
    if (data || transparencyChanged)
      m->scrollHeldChange = 1;
    return;
  }
  BoundingBox b = rec->area;
  // The box is in the client's coordinates: with origin (20, 10), a box from (0, 0) to (50, 30)
  // becomes (20, 10) to (70, 40), then is cut to the client's area. The max box simply means the
  // whole area.
  if (!BoundingBox_isMax(box)) {
    b = MgrDef_moved(box, rec->origin.x, rec->origin.y);
    BoundingBox_intersect(&b, &rec->area);
  }
  DispKit_RegionList *list = nullptr;
  int whole = 0;
  int err = visible(m, rec, &b, &list, &whole);
  if (err) {
    Error_signalOomIfOom(err);
    return;
  }
  UnidispClientDB_invalidateModel(rec);
  // A client that has just become transparent must leave the opaque cache, so the regions are
  // redrawn from all children. One that became opaque is drawn into it by the other branch.
  if (whole || (transparencyChanged && MgrDef_isTransparent(rec))) {
    MgrDef_cacheRenderAll(m, list, nullptr);
    MgrDef_push(m, list, whole ? nullptr : client, data, 0);
  } else {
    MgrDef_cacheRenderClient(m, rec, data, list);
    MgrDef_push(m, list, client, data, 0);
  }
  MgrDef_giveList(m, list);
}

static void updateClientArea(void *object, UnidispClient *client, const BoundingBox *box,
                             const UnidispChange *change) {
  // The client's change record travels as the data of the record that MgrDef_push builds. On the
  // way back, render passes change->data to the target, so with nested managers each level unwraps
  // one layer.
  updateClient((UnidispManagerDefault *)object, client, box, (void *)change, 0);
}

static void updateClientTransparency(void *object, UnidispClient *client) {
  updateClient((UnidispManagerDefault *)object, client, BoundingBox_getMax(), nullptr, 1);
}

// Carries one enumeration through the parent's callback, which takes only a data pointer. It lives
// on the stack of enumerateClientSubareas, and that function gives the list back.
struct EnumerateState {
  UnidispManagerDefault *m;
  UnidispClientRec *rec;
  DispKit_RegionList *list;
  UnidispAreaCallback *callback;
  void *data;
};

// Gives the callback each region, cut to clip (when not null), in the
// client's coordinates.
static int enumerateRegions(EnumerateState *st, const BoundingBox *clip) {
  for (DispKit_RegionNode *n = st->list->first; n; n = n->next) {
    BoundingBox b = n->box;
    if (clip)
      BoundingBox_intersect(&b, clip);
    if (MgrDef_isEmpty(&b))
      continue;
    BoundingBox c = MgrDef_moved(&b, -st->rec->origin.x, -st->rec->origin.y);
    // A nonzero result stops the enumeration at once and becomes the result of the whole call.
    int r = st->callback(st->data, &c);
    if (r)
      return r;
  }
  return 0;
}

// Called for each part the parent reports; the same region list is walked again every time, cut to
// that part.
static int enumerateParentPart(void *data, const BoundingBox *box) {
  return enumerateRegions((EnumerateState *)data, box);
}

static int enumerateClientSubareas(void *object, UnidispClient *client, const BoundingBox *box,
                                   UnidispAreaCallback *callback, void *data) {
  UnidispManagerDefault *m = (UnidispManagerDefault *)object;
  UnidispClientRec *rec = UnidispClientDB_find(m->db, client);
  if (!rec || MgrDef_isEmpty(box))
    return 0;
  // The max box is unbounded in either coordinate system, so it needs no shift by the origin.
  BoundingBox b = BoundingBox_isMax(box) ? *box : MgrDef_moved(box, rec->origin.x, rec->origin.y);
  EnumerateState st = {m, rec, nullptr, callback, data};
  int whole = 0;
  int err = visible(m, rec, &b, &st.list, &whole);
  if (err) {
    Error_signalOomIfOom(err);
    return 0;
  }
  int result;
  // An opaque child under an active cache is drawn into the bitmap, so what the parent's surface
  // shows does not limit its regions. Otherwise the parent is asked which parts of the area it
  // has, and each is intersected with the child's regions.
  if (MgrDef_cacheActive(m) && !MgrDef_isTransparent(rec)) {
    result = enumerateRegions(&st, nullptr);
  } else {
    BoundingBox all = rec->area;
    BoundingBox_intersect(&all, &b);
    result = IUnidispManageable_enumerateSubareas(m->parentManageable, &all, enumerateParentPart,
                                                  &st);
  }
  MgrDef_giveList(m, st.list);
  return result;
}

static int getClientExtent(void *object, UnidispClient *client, Point *origin, BoundingBox *area) {
  return UnidispClientDB_getExtent(((UnidispManagerDefault *)object)->db, client, origin, area);
}

/* ---- manager --------------------------------------------------------------------------- */

static int setExtent(void *object, const BoundingBox *box) {
  UnidispManagerDefault *m = (UnidispManagerDefault *)object;
  if (BoundingBox_eq(&m->extent, box))
    return 0;
  m->extent = *box;
  // The base client always fills the manager: its origin is (0, 0) and its area is the extent. The
  // cache is resized last, when both are up to date.
  if (m->baseClient) {
    UnidispClientRec *rec = UnidispClientDB_find(m->db, m->baseClient);
    if (rec) {
      Point zero = {0, 0};
      UnidispClientRec_setOriginAndArea(rec, &zero, box);
      UnidispClientDB_invalidateModel(rec);
    }
  }
  return MgrDef_cacheResize(m);
}

static void setWindowExtent(void *object, const BoundingBox *box) {
  UnidispManagerDefault *m = (UnidispManagerDefault *)object;
  if (BoundingBox_eq(&m->windowExtent, box))
    return;
  m->windowExtent = *box;
  int count = UnidispClientDB_count(m->db);
  for (int i = 0; i < count; i++) {
    UnidispClient *c = UnidispClientDB_item(m->db, i)->client;
    // The base client is left out of this round; the others are told only when the box differs
    // from the stored one.
    if (c != m->baseClient)
      informWindowExtent(c, box);
  }
}

static int render(void *object, Unidisp_WaspContext *dc, Wasp_Screen *screen, const Point *origin,
                  const BoundingBox *area, const UnidispChange *change, int alpha) {
  UnidispManagerDefault *m = (UnidispManagerDefault *)object;
  // On the GPU every child is drawn bottom to top without cutting out covered parts, and the
  // opaque cache is not consulted. Children lacking capability bit 1 go through a snapshot. A
  // child receives the change record only if the change names it.
  if (Wasp_Screen_getUsingGpu(screen)) {
    int count = UnidispClientDB_count(m->db);
    for (int i = 0; i < count; i++) {
      UnidispClientRec *rec = UnidispClientDB_item(m->db, i);
      BoundingBox a = MgrDef_moved(&rec->area, origin->x, origin->y);
      BoundingBox part = *area;
      BoundingBox_intersect(&part, &a);
      if (MgrDef_isEmpty(&part))
        continue;
      IUnidispDisplayable *d =
          (IUnidispDisplayable *)UnidispClient_queryInterface(rec->client, iidUnidispDisplayable);
      if (!d)
        continue;
      Point o = {rec->origin.x + origin->x, rec->origin.y + origin->y};
      UnidispChange c = {rec->client, change ? change->data : nullptr, 0};
      int err;
      if (IUnidispDisplayable_getCapabilities(d) & 1)
        err = renderChild(m, rec, dc, screen, &o, &a, &part,
                          change && change->client == rec->client ? &c : nullptr, alpha);
      else
        err = Unidisp_gpuSnapshotAndRender(m->engine, rec, rec->client, d, dc, screen, &o, &a,
                                           &part, alpha);
      if (err)
        return err;
    }
    return 0;
  }
  // The cache already holds the opaque children, so its bitmap is drawn as the background and only
  // the transparent ones are added. The change record is not needed for that.
  if (MgrDef_cacheActive(m)) {
    if (Gpu_SingleImage_isEnabled())
      return 0;
    return MgrDef_renderArea(m, dc, screen, origin, area, nullptr, nullptr, alpha,
                             MgrDef_CacheBackground | MgrDef_Transparent);
  }
  // Without the cache, the change decides how much to draw. After a block copy only transparent
  // children are missing. An opaque target hides what is below it, so drawing starts there. A
  // transparent or unknown target needs everything underneath as well, so all children are drawn
  // and none receives the change.
  UnidispClientRec *target = change ? UnidispClientDB_find(m->db, change->client) : nullptr;
  int flags;
  if (change && change->transparentOnly)
    flags = MgrDef_Transparent;
  else if (!target || MgrDef_isTransparent(target))
    flags = MgrDef_Opaque | MgrDef_Transparent;
  else
    flags = MgrDef_FromTarget | MgrDef_Transparent;
  return MgrDef_renderArea(m, dc, screen, origin, area,
                           flags & MgrDef_FromTarget ? target : nullptr,
                           change ? change->data : nullptr, alpha, flags);
}

static int hitTest(void *object, int x, int y, int flags, UnidispHitData *hits) {
  UnidispManagerDefault *m = (UnidispManagerDefault *)object;
  return UnidispClientDB_hitTest(m->db, x, y, flags, hits);
}

static void setChildClipping(void *, const BoundingBox *) {}

static int addModelsToList(void *object, Unidisp_WaspContext *dc, Wasp_Screen *screen,
                           const Point *origin, const BoundingBox *clip, int alpha, void *models) {
  UnidispManagerDefault *m = (UnidispManagerDefault *)object;
  return Unidisp_addClientModelsToList(m->engine, m->db, dc, screen, origin, clip, alpha, models);
}

/* ---- client ---------------------------------------------------------------------------- */

static void *managerQuery(void *object, UnidispIid iid) {
  UnidispManagerDefault *m = (UnidispManagerDefault *)object;
  if (iid == iidUnidispManClient)
    return &m->manClient;
  if (iid == iidUnidispManager)
    return &m->manager;
  if (iid == iidUnidispGpu)
    return &m->gpu;
  // The cache interface is offered only when the cache was enabled at creation; callers must be
  // ready for null.
  if (iid == iidUnidispManCache && m->cacheEnabled)
    return &m->cache;
  return nullptr;
}

// Also called by UnidispManagerDefault_create when a step fails, so db, cacheDc and brush may
// still be null. Only pooled lists are destroyed here, so each list taken must have been given
// back before.
static void managerDestroy(void *object) {
  UnidispManagerDefault *m = (UnidispManagerDefault *)object;
  MgrDef_cacheFree(m);
  for (int i = 0; i < m->poolCount; i++)
    DispKit_RegionList_destroy(m->pool[i]);
  DispKit_Brush_destroy(m->brush);
  Unidisp_WaspContext_destroy(m->cacheDc);
  UnidispClientDB_destroy(m->db);
  Pal_Mem_free(m);
}

int UnidispManagerDefault_create(Kelda_Context *engine, UnidispClient *parent,
                                 IUnidispManageable *parentManageable, UnidispClient *base,
                                 int cacheEnabled, int plainUpdates, UnidispClient **manager) {
  *manager = nullptr;
  UnidispManagerDefault *m =
      (UnidispManagerDefault *)Pal_Mem_calloc(1, sizeof(UnidispManagerDefault));
  if (!m)
    return 1;
  // The query and destroy callbacks cast their object straight back to the manager, which ties
  // them to the base set up here. The record comes from calloc, so fields not assigned below start
  // as zero.
  UnidispClient_initialise(&m->base, managerQuery, managerDestroy);
  m->manClient = {m,
                  addClient,
                  replaceClient,
                  removeClient,
                  moveClient,
                  panClient,
                  setZ,
                  getZ,
                  updateClientArea,
                  updateClientTransparency,
                  enumerateClientSubareas,
                  getClientExtent};
  m->manager = {m, setExtent, setWindowExtent, render, hitTest, setChildClipping};
  MgrDef_cacheInitRecord(m, cacheEnabled);
  m->gpu = {m, addModelsToList};
  m->engine = engine;
  m->parent = parent;
  m->parentManageable = parentManageable;
  m->baseClient = base;
  m->cacheEnabled = cacheEnabled;
  m->plainUpdates = plainUpdates;
  m->mode = 1;
  m->listSlack = 32;
  Wasp_Transform_setId(&m->transform);
  int err = UnidispClientDB_create(engine, base, &m->db);
  if (!err) {
    m->cacheDc = Unidisp_WaspContext_create();
    if (!m->cacheDc)
      err = 1;
  }
  if (!err)
    err = DispKit_Brush_create(engine, &m->brush);
  // From the first allocation after the record itself, failures share this exit; *manager stays
  // null.
  if (err) {
    managerDestroy(m);
    return err;
  }
  *manager = &m->base;
  return 0;
}

/* ---- constructor ----------------------------------------------------------------------- */

struct ManagerDefaultConstructor {
  // Must stay the first member: the callbacks receive the client and cast it to this struct, and
  // constructorDestroy frees that same pointer.
  UnidispClient base;
  IUnidispCreateMan createMan;
  int cacheEnabled;
  int plainUpdates;
};

static void *constructorQuery(void *object, UnidispIid iid) {
  ManagerDefaultConstructor *c = (ManagerDefaultConstructor *)object;
  return iid == iidUnidispCreateMan ? &c->createMan : nullptr;
}

static void constructorDestroy(void *object) { Pal_Mem_free(object); }

// The two options stored in the constructor apply to each manager it makes. The manager keeps its
// own copies, so it does not depend on the constructor afterwards.
static int createManager(void *object, Kelda_Context *engine, UnidispClient *parent,
                         IUnidispManageable *manageable, void *base, UnidispClient **manager) {
  ManagerDefaultConstructor *c = (ManagerDefaultConstructor *)object;
  return UnidispManagerDefault_create(engine, parent, manageable, (UnidispClient *)base,
                                      c->cacheEnabled, c->plainUpdates, manager);
}

int UnidispManagerDefaultConstructor_create(int cacheEnabled, int plainUpdates,
                                            UnidispClient **constructor) {
  *constructor = nullptr;
  ManagerDefaultConstructor *c =
      (ManagerDefaultConstructor *)Pal_Mem_calloc(1, sizeof(ManagerDefaultConstructor));
  if (!c)
    return 1;
  UnidispClient_initialise(&c->base, constructorQuery, constructorDestroy);
  c->createMan = {c, createManager};
  c->cacheEnabled = cacheEnabled;
  c->plainUpdates = plainUpdates;
  *constructor = &c->base;
  return 0;
}
