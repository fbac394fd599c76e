/*
 * Keeps the highlight objects and selection limits that hang on layout containers, walks focusable
 * objects, and decides which page thumbnails to request and renders them. Highlights share one
 * record per container, reached through c->decorations: the list operations change it between lock
 * and unlock, then free objects and send frame updates once the lock is released. Thumbnail
 * requests follow a window of page indexes in the document's visual data, read and written under
 * the focus data lock, which is released before a request goes out. Rendering takes a page read
 * lock, works out size and units per pixel, paints white and then draws the container tree.
 */
#include "libraries/docview/visual_update.h"

#include <string.h>

#include "libraries/docview/docview_slot.h"
#include "libraries/docview/edr_visual.h"
#include "libraries/docview/visual_thumbnail.h"
#include "libraries/layout/visual_traverse.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/events/edr_display.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/layout/layout_utils.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/path_object.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/render/layout_objects.h"
#include "libraries/render/renderer.h"
#include "libraries/render/text_path_renderer.h"

namespace {

// Inverted extremes, so the first joinBox onto it takes over the other box's edges unchanged.
// isEmpty reports it as empty because x0 is greater than x1.
const BoundingBox emptyBox = {0x7FFFFFFF, 0x7FFFFFFF, (int32_t)0x80000000, (int32_t)0x80000000};

int isEmpty(const BoundingBox &b) { return b.x0 >= b.x1 || b.y0 >= b.y1; }

void joinBox(BoundingBox *a, const BoundingBox &b) {
  if (b.x0 < a->x0) a->x0 = b.x0;
  if (b.y0 < a->y0) a->y0 = b.y0;
  if (b.x1 > a->x1) a->x1 = b.x1;
  if (b.y1 > a->y1) a->y1 = b.y1;
}

// An object's box is kept without its offset; dx and dy have to be added to get its place in the
// container. A box 0..10 wide with dx 5 covers 5..15.
BoundingBox placedBox(const Edr_Layout_StaticObject *o) {
  return BoundingBox{o->box.x0 + o->dx, o->box.y0 + o->dy, o->box.x1 + o->dx, o->box.y1 + o->dy};
}

Edr_Layout_Decorations *recordOf(Layout_Container *c) { return (Edr_Layout_Decorations *)c->decorations; }

// Zeroed memory gives an empty object list, but zero is a valid coordinate, so limits, bounds and
// attach point need their explicit unset values. Returns null when memory runs out.
Edr_Layout_Decorations *newRecord() {
  Edr_Layout_Decorations *d = (Edr_Layout_Decorations *)Pal_Mem_calloc(1, sizeof(*d));
  if (d == nullptr) return nullptr;
  for (auto &set : d->limits)
    for (Point &p : set) p = Point{Edr_Layout_Unset, Edr_Layout_Unset};
  d->bounds = emptyBox;
  d->attach = Point{Edr_Layout_Unset, Edr_Layout_Unset};
  return d;
}

void destroyDecoration(Edr_Layout_StaticObject *o) { Layout_PathObject_destroy(o); }

// Movie-frame update of box on container's page; nobody listening is no
// failure.
int sendUpdate(Layout_Container *c, const BoundingBox &box) {
  // The box is copied into the frame reference, so the caller's box may be a local one. A
  // container without a document has nobody to tell and counts as success.
  Edr_Display_FrameRef ref = {c->doc, c->section, c->page, {box.x0, box.y0, box.x1, box.y1}};
  if (c->doc == nullptr) return 0;
  int err = Edr_Display_movieFrameUpdate(&ref, nullptr, nullptr);
  return err == Edr_Display_Error_NoFunction ? 0 : err;
}

} // namespace

// The record is made on first use; if that allocation fails, nothing is stored and a later get
// still answers unset. Any non-zero set selects the second pair of points.
void Edr_Layout_setDecorationLimits(Layout_Container *c, int set, Point first, Point second) {
  if (c->decorations == nullptr && (c->decorations = newRecord()) == nullptr) return;
  recordOf(c)->limits[set != 0][0] = first;
  recordOf(c)->limits[set != 0][1] = second;
}

// A container without a record reads the same as one whose points were not set, so callers test
// for Edr_Layout_Unset and need not look for the record.
void Edr_Layout_getDecorationLimits(Layout_Container *c, int set, Point *first, Point *second) {
  Edr_Layout_Decorations *d = recordOf(c);
  Point unset = {Edr_Layout_Unset, Edr_Layout_Unset};
  *first = d == nullptr ? unset : d->limits[set != 0][0];
  *second = d == nullptr ? unset : d->limits[set != 0][1];
}

void Edr_Layout_setDecorationBounds(Layout_Container *c, const BoundingBox *box) {
  if (c->decorations == nullptr && (c->decorations = newRecord()) == nullptr) return;
  recordOf(c)->bounds = *box;
}

void Edr_Layout_getDecorationBounds(Layout_Container *c, BoundingBox *box) {
  *box = recordOf(c) == nullptr ? emptyBox : recordOf(c)->bounds;
}

void Edr_Layout_setDecorationAttachPoint(Layout_Container *c, Point point) {
  if (c->decorations == nullptr && (c->decorations = newRecord()) == nullptr) return;
  recordOf(c)->attach = point;
}

void Edr_Layout_getDecorationAttachPoint(Layout_Container *c, Point *point) {
  *point = recordOf(c) == nullptr ? Point{Edr_Layout_Unset, Edr_Layout_Unset} : recordOf(c)->attach;
}

/* ---- building and removing ---------------------------------------------------------------- */

namespace {

// Builds one fill or stroke object around path without taking ownership: the caller sets
// Edr_Decoration_OwnsPath on one object of the pair afterwards. The origin goes into dx and dy,
// not into the box. Returns null when the object or its style cannot be allocated, with the path
// left to the caller.
Edr_Layout_StaticObject *makeDecoration(Kelda_Context *ctx, Wasp_Path *path, int stroke,
                                        int32_t width, const uint8_t colour[4], Point origin,
                                        int focus) {
  Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_Path, 0);
  if (o == nullptr) return nullptr;
  Renderer_PathStyle *style = (Renderer_PathStyle *)Pal_Mem_calloc(1, sizeof(*style));
  if (style == nullptr) {
    Pal_Mem_free(o);
    return nullptr;
  }
  style->kind = stroke ? Renderer_PathStyle_Stroke : Renderer_PathStyle_Fill;
  if (stroke) {
    style->stroke.width = width;
    style->stroke.mitreLimit = 182000;
    style->stroke.triangleHalfBase = 9100;
    style->stroke.triangleLength = 18200;
  }
  Layout_PathPart *part = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
  part->path = path;
  part->attrs = style;
  part->fillKind = Layout_Fill_Colour;
  part->fill.colour = Layout_Colour{colour[0], colour[1], colour[2], colour[3]};
  o->flags1 = focus ? Edr_Decoration_Focus : 0;
  o->dx = origin.x;
  o->dy = origin.y;
  // The object's own box is preferred; if it cannot be worked out, the bounds of the bare path
  // stand in, so o->box is filled either way.
  if (LayoutObject_Path->getBBox(ctx, o, &o->box) != 0) Wasp_Path_getRawBoundingBox(nullptr, path, &o->box);
  return o;
}

// Bounds of the path alone, without style or offset. The fill and the outline of one highlight
// share a path and therefore give the same result here.
BoundingBox rawBounds(const Edr_Layout_StaticObject *o) {
  BoundingBox b;
  Wasp_Path_getRawBoundingBox(nullptr, ((const Layout_PathPart *)Edr_Layout_StaticObject_part(
                                            (Edr_Layout_StaticObject *)o))->path, &b);
  return b;
}

} // namespace

// Makes the new objects before taking the lock, then swaps them into the container's list in one
// locked step. The path is consumed on every return except the one for a null path: it ends up in
// the list, or is destroyed when there is nothing to draw or memory runs out.
int Layout_updateDecorations(Kelda_Context *ctx, Edr_Display_FrameRef *update, Layout_Container *c,
                             Point origin, Wasp_Path *path, BoundingBox *outBox, int32_t borderWidth,
                             const uint8_t borderColour[4], int fill, const uint8_t fillColour[4],
                             int flags) {
  if (path == nullptr) return Error_MissingArgument;
  int focus = flags & 1;
  Edr_Layout_StaticObject *fillObj = nullptr, *outline = nullptr;
  if (fill && (fillObj = makeDecoration(ctx, path, 0, 0, fillColour, origin, focus)) == nullptr)
    goto oom;
  if (borderWidth > 0 &&
      (outline = makeDecoration(ctx, path, 1, borderWidth, borderColour, origin, focus)) == nullptr)
    goto oom;
  // Neither a fill nor a border was asked for. The path is still consumed, outBox stays unwritten
  // and no update is sent.
  if (fillObj == nullptr && outline == nullptr) {
    Wasp_Path_destroy(path);
    return 0;
  }
  {
    // Exactly one object may own the shared path, or it would be released twice. The outline is
    // preferred, and its box also serves as the area reported to the caller.
    Edr_Layout_StaticObject *owner = outline != nullptr ? outline : fillObj;
    BoundingBox newRaw;
    Wasp_Path_getRawBoundingBox(nullptr, path, &newRaw);
    Edr_Layout_StaticObject *removed = nullptr;
    Edr_Layout_lockDecorations(c);
    if (c->decorations == nullptr && (c->decorations = newRecord()) == nullptr) {
      Edr_Layout_unlockDecorations(c);
      goto oom;
    }
    Edr_Layout_Decorations *d = recordOf(c);
    // An old object matches when focus class, raw path bounds and offset are all equal. Colour and
    // width are not compared, so the same highlight in a new colour replaces the old one. Fill and
    // outline of the old highlight match together, so neither stays behind with a path the other
    // owned.
    if (flags & 2) {
      // A repeated highlight replaces the old one.
      Edr_Layout_StaticObject **link = &d->objects;
      while (*link != nullptr) {
        Edr_Layout_StaticObject *o = *link;
        BoundingBox raw = rawBounds(o);
        if (o->kind == LayoutObject_Path && ((o->flags1 & Edr_Decoration_Focus) != 0) == (focus != 0) &&
            raw.x0 == newRaw.x0 && raw.y0 == newRaw.y0 && raw.x1 == newRaw.x1 && raw.y1 == newRaw.y1 &&
            o->dx == origin.x && o->dy == origin.y) {
          *link = o->next;
          // Matches are only moved to a private chain here; they are destroyed after the lock is
          // released.
          o->next = removed;
          removed = o;
        } else {
          link = &o->next;
        }
      }
    }
    // The flag is set once nothing can fail any more. Until then neither object owns the path, and
    // the failure branch below destroys it itself.
    owner->flags1 |= Edr_Decoration_OwnsPath;
    // Both go in at the head, outline first, so the list reads fill, outline, older decorations.
    if (outline != nullptr) {
      outline->next = d->objects;
      d->objects = outline;
    }
    if (fillObj != nullptr) {
      fillObj->next = d->objects;
      d->objects = fillObj;
    }
    // Copied while the lock is held: after the unlock another caller may remove and free the
    // owner.
    BoundingBox box = owner->box;
    Edr_Layout_unlockDecorations(c);
    Edr_Layout_destroyDecorationChain(removed);
    BoundingBox moved = {box.x0 + origin.x, box.y0 + origin.y, box.x1 + origin.x, box.y1 + origin.y};
    if (outBox != nullptr) *outBox = moved;
    if (update == nullptr) return 0;
    update->box[0] = moved.x0;
    update->box[1] = moved.y0;
    update->box[2] = moved.x1;
    update->box[3] = moved.y1;
    int err = Edr_Display_movieFrameUpdate(update, nullptr, nullptr);
    return err == Edr_Display_Error_NoFunction ? 0 : err;
  }
// Both objects may point at the same path, so it is detached from each before they are destroyed,
// and then destroyed exactly once.
oom:
  if (fillObj != nullptr) {
    ((Layout_PathPart *)Edr_Layout_StaticObject_part(fillObj))->path = nullptr;
    destroyDecoration(fillObj);
  }
  if (outline != nullptr) {
    ((Layout_PathPart *)Edr_Layout_StaticObject_part(outline))->path = nullptr;
    destroyDecoration(outline);
  }
  Wasp_Path_destroy(path);
  return Error_OutOfMemory;
}

// Moves the matching objects to a private chain under the lock, then works out the area to redraw
// and frees them outside it. A value of which other than 1 selects the decorations that are not
// focus ones.
void Layout_removeFocus(Layout_Container *c, int which) {
  Edr_Layout_StaticObject *removed = nullptr;
  Edr_Layout_Decorations *freed = nullptr;
  Edr_Layout_lockDecorations(c);
  Edr_Layout_Decorations *d = recordOf(c);
  if (d != nullptr) {
    Edr_Layout_StaticObject **link = &d->objects;
    // Appending through tail keeps the removed objects in their list order.
    Edr_Layout_StaticObject **tail = &removed;
    while (*link != nullptr) {
      Edr_Layout_StaticObject *o = *link;
      if (((o->flags1 & Edr_Decoration_Focus) != 0) == (which == 1)) {
        *link = o->next;
        o->next = nullptr;
        *tail = o;
        tail = &o->next;
      } else {
        link = &o->next;
      }
    }
    // With the last object gone the whole record goes too, including the limits, bounds and attach
    // point stored in it; the getters then answer unset. This also happens when the record held no
    // objects to begin with.
    if (d->objects == nullptr) {
      freed = d;
      c->decorations = nullptr;
    }
  }
  Edr_Layout_unlockDecorations(c);
  Pal_Mem_free(freed);
  if (removed == nullptr) return;
  BoundingBox box = emptyBox;
  // The boxes have to be joined before the chain is destroyed. At least one object is present
  // here, so the margin below is applied to real edges and not to the extremes of emptyBox, where
  // it would overflow.
  for (Edr_Layout_StaticObject *o = removed; o != nullptr; o = o->next) joinBox(&box, placedBox(o));
  Edr_Layout_destroyDecorationChain(removed);
  box.x0 -= Edr_Visual_FocusMargin;
  box.y0 -= Edr_Visual_FocusMargin;
  box.x1 += Edr_Visual_FocusMargin;
  box.y1 += Edr_Visual_FocusMargin;
  sendUpdate(c, box);
}

// Recolours the existing focus decorations in place, without rebuilding them, and sends one joined
// update per container that had any. A null vd is ignored.
void Layout_FocusBox_setStrength(Edr_VisualData *vd, int strong) {
  if (vd == nullptr) return;
  Edr_Visual_Colour border = strong ? vd->activeBorder : vd->focusBorder;
  Edr_Visual_Colour fill = strong ? vd->activeFill : vd->focusFill;
  for (Edr_Layout_Page *p = vd->pages; p != nullptr; p = p->next) {
    for (Layout_Container *c = p->root; c != nullptr; c = c->next) {
      if (c->kind != Layout_Container_Objects) continue;
      BoundingBox box = emptyBox;
      Edr_Layout_StaticObject *o = Edr_Layout_lockDecorations(c);
      for (; o != nullptr; o = o->next) {
        if (!(o->flags1 & Edr_Decoration_Focus)) continue;
        Layout_PathPart *part = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
        // The style kind tells the two halves of a highlight apart: a stroke takes the border
        // colour, anything else the fill colour.
        Edr_Visual_Colour col = ((Renderer_PathStyle *)part->attrs)->kind == Renderer_PathStyle_Stroke ? border : fill;
        part->fill.colour = Layout_Colour{col.r, col.g, col.b, col.a};
        joinBox(&box, placedBox(o));
      }
      Edr_Layout_unlockDecorations(c);
      // Sent after the unlock, and only if a focus decoration gave the container a non-empty area.
      if (!isEmpty(box)) sendUpdate(c, box);
    }
  }
}

void Layout_FocusBox_getBBox(Edr_Layout_Page *pages, BoundingBox *box) {
  *box = emptyBox;
  for (Edr_Layout_Page *p = pages; p != nullptr; p = p->next) {
    for (Layout_Container *c = p->root; c != nullptr; c = c->next) {
      if (c->kind != Layout_Container_Objects) continue;
      Edr_Layout_StaticObject *o = Edr_Layout_lockDecorations(c);
      for (; o != nullptr; o = o->next) {
        if (!(o->flags1 & Edr_Decoration_Focus)) continue;
        // The first box found replaces the starting value, and so does any box that follows an
        // empty one, such as a zero-width box; otherwise the boxes are joined.
        if (isEmpty(*box))
          *box = placedBox(o);
        else
          joinBox(box, placedBox(o));
      }
      Edr_Layout_unlockDecorations(c);
    }
  }
}

// Tests the containers in chain order and stops at the first hit or the first error. Only whether
// which is null matters; it is not dereferenced.
int Edr_Visual_pointIsWithinDecorationLimits(Edr *doc, Edr_Layout_Page *page, const void *which,
                                             Wasp_Screen *screen, const Wasp_Transform *transform,
                                             Point point, int *hit) {
  if (hit == nullptr) return Error_MissingArgument;
  *hit = 0;
  if (doc == nullptr || page == nullptr || screen == nullptr) return Error_MissingArgument;
  int focus = which != nullptr;
  for (Layout_Container *c = page->root; c != nullptr && !*hit; c = c->next) {
    int err = 0;
    // The lock is taken in the loop's first clause and hands back the head of the list. An error
    // therefore breaks out instead of returning, so that the unlock below still runs.
    for (Edr_Layout_StaticObject *o = Edr_Layout_lockDecorations(c); o != nullptr && !*hit;
         o = o->next) {
      if (o->kind != LayoutObject_Path || ((o->flags1 & Edr_Decoration_Focus) != 0) != focus)
        continue;
      err = Edr_Renderer_Path_checkPoint(o, transform, screen, point.x, point.y, 0, 0, hit);
      if (err != 0) break;
    }
    Edr_Layout_unlockDecorations(c);
    if (err != 0) return err;
  }
  return 0;
}

namespace {

// Carries the caller's output pointers through the tree walk; attach and bounds may be null, the
// others may not.
struct LimitsWalk {
  int set;
  int *hasFirst, *hasSecond;
  Point *first, *second, *attach;
  BoundingBox *bounds;
};

// One container of the page's tree: its decoration limits, bounds and
// attach point; the walk ends once both limits are found.
int limitsOfContainer(Edr_Layout_Page *, Layout_Container *c, void *data, int *stop) {
  LimitsWalk *w = (LimitsWalk *)data;
  Point a, b;
  Edr_Layout_getDecorationLimits(c, w->set, &a, &b);
  BoundingBox cb;
  Edr_Layout_getDecorationBounds(c, &cb);
  if (w->attach != nullptr) {
    Point at;
    Edr_Layout_getDecorationAttachPoint(c, &at);
    // Only x is tested for the unset value, here and for both limits below.
    if (at.x != Edr_Layout_Unset) *w->attach = at;
  }
  if (w->bounds != nullptr && !isEmpty(cb)) joinBox(w->bounds, cb);
  if (a.x != Edr_Layout_Unset) {
    *w->first = a;
    *w->hasFirst = 1;
  }
  if (b.x != Edr_Layout_Unset) {
    *w->second = b;
    *w->hasSecond = 1;
    // A second point ends the walk only if a first one is known. Both may come from the same
    // container, since its first point was stored just above. A second point met before any first
    // lets the walk go on.
    if (*w->hasFirst) *stop = 1;
  }
  return 0;
}

} // namespace

// The outputs are reset before the page is looked up, so they hold defined values even when the
// lookup fails. The exception is attach, which is written only when a container has an attach
// point.
int Edr_Visual_getDecorationLimits(Edr *doc, int32_t section, int32_t pageNumber, int set,
                                   int *hasFirst, int *hasSecond, Point *first, Point *second,
                                   Point *attach, BoundingBox *bounds) {
  if (doc == nullptr || hasFirst == nullptr || hasSecond == nullptr || first == nullptr ||
      second == nullptr)
    return Error_MissingArgument;
  *first = Point{0x7FFFFFFF, Edr_Layout_Unset};
  *second = Point{Edr_Layout_Unset, 0x7FFFFFFF};
  if (bounds != nullptr) *bounds = emptyBox;
  *hasFirst = *hasSecond = 0;
  Edr_Layout_Page *page = nullptr;
  int err = Edr_Layout_getPage(&page, doc, section, pageNumber, Edr_Layout_Lock_Read);
  if (err != 0) return err;
  // The selection's decorations hang on the containers that hold its
  // objects, nested ones included (a slide's shapes and text boxes).
  LimitsWalk w = {set, hasFirst, hasSecond, first, second, attach, bounds};
  int stop = 0;
  // The walk runs under the page's read lock, which is released whether or not it succeeds. Bounds
  // cover only the containers visited before the walk stopped.
  err = Edr_Visual_traverseStaticContainerTree(page, page->root, limitsOfContainer, &w, &stop);
  Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
  return err;
}

/* ---- focusable areas ------------------------------------------------------------------------ */

namespace {

// State of one traversal. origin is handed to the family walk by address and added to each box as
// it stands at that callback; afterFocus stays set once the focused object has been passed.
struct Areas {
  Edr_FocusableAreaFn fn;
  void *data;
  Point origin;
  int afterFocus;
};

int areaCb(Edr_Layout_StaticObject *o, void *data, Edr_Layout_Page *page, Layout_Container *,
           Point offset, int *stop) {
  Areas *a = (Areas *)data;
  Edr *doc = page->doc;
  if (o->source == nullptr || doc == nullptr) return 0;
  // Focusability that is not settled yet is worked out now, and the bits are read again below
  // because that call may change them.
  if ((o->flags1 & Layout_Flag1_FocusMask) == Layout_Flag1_FocusCreated)
    Layout_Utils_setFocusability(doc, o);
  int bits = o->flags1 & Layout_Flag1_FocusMask;
  if (bits == 0) return 0;
  int position = 0;
  // All mask bits set marks the focused object. With three focusable objects and the second one
  // focused, fn gets positions 0, 5 and 4.
  if (bits == Layout_Flag1_FocusMask) {
    position = 5;
    a->afterFocus = 1;
  } else if (a->afterFocus) {
    position = 4;
  }
  BoundingBox box = {o->box.x0 + offset.x + o->dx + a->origin.x, o->box.y0 + offset.y + o->dy + a->origin.y,
                     o->box.x1 + offset.x + o->dx + a->origin.x, o->box.y1 + offset.y + o->dy + a->origin.y};
  Edr_Obj h = o->source;
  // The handle is held across the callback and released whatever fn returns; fn's result is passed
  // on after that.
  int err = Edr_Object_claimReference(doc, h); // the family walk holds the read lock
  if (err != 0) return err;
  int r = a->fn(doc, h, o, &box, a->data, position, stop);
  Edr_Obj_releaseHandle(doc, h);
  return r;
}

} // namespace

int Edr_Layout_traverseFocusableAreas(Edr *doc, Edr_FocusableAreaFn fn, int32_t pageIndex,
                                      void *data) {
  if (doc == nullptr || fn == nullptr) return Error_MissingArgument;
  Areas a = {fn, data, Point{0, 0}, 0};
  return Edr_Visual_traverseStaticObjsInDocFamily(doc, areaCb, &a, pageIndex, &a.origin);
}

/* ---- thumbnails ---------------------------------------------------------------------------- */

namespace {

// Turns a document-wide page index into section and page, since the frame reference needs both.
// The request kind travels as an integer in the data pointer, and a missing listener is not an
// error.
int requestThumbnail(Edr *doc, int32_t index, int kind) {
  int32_t section = 0, page = 0;
  int err = Edr_Layout_getSectionAndPage(&section, &page, doc, index);
  if (err != 0) return err;
  Edr_Display_FrameRef ref = {doc, section, page, {0, 0, 0, 0}};
  err = Edr_Display_thumbnailUpdate(&ref, (void *)(intptr_t)kind);
  return err == Edr_Display_Error_NoFunction ? 0 : err;
}

} // namespace

int Edr_Layout_thumbnailsEnabled(Edr *doc) {
  Edr_VisualData *vd = doc == nullptr ? nullptr : Edr_Internal_getVisualData(doc);
  return vd == nullptr ? 0 : vd->thumbnailsEnabled;
}

// Without a window (maximum 0, or not the top document) every call leads to a request, and force
// only changes its kind. With a window 3..7, page 5 is requested, page 9 is ignored, and force
// requests either as a refresh.
int Edr_Layout_thumbnailUpdateRequired(Edr *doc, int32_t section, int32_t page, int force) {
  if (doc == nullptr) return Error_Edr_NoDocument;
  int32_t index = 0;
  int err = Edr_Layout_getDocumentPageNumber(&index, doc, section, page);
  if (err != 0) return err;
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  if (vd == nullptr) return 0;
  Edr_Focus_lockData(doc);
  int32_t max = vd->thumbnailsMax, first = vd->thumbnailFirst, last = vd->thumbnailLast;
  Edr_Focus_unlockData(doc);
  if (max == 0 || !Edr_isTop(doc)) return requestThumbnail(doc, index, force ? Edr_Thumbnail_Refresh : Edr_Thumbnail_Create);
  if (force) return requestThumbnail(doc, index, Edr_Thumbnail_Refresh);
  if (first >= 0 && index >= first && index <= last) return requestThumbnail(doc, index, Edr_Thumbnail_Create);
  return 0;
}

int Edr_Layout_refreshThumbnailForPage(Edr *doc, int32_t pageNumber) {
  if (doc == nullptr) return Error_Edr_NoDocument;
  if (!Edr_Layout_thumbnailsEnabled(doc)) return 0;
  return requestThumbnail(doc, pageNumber, Edr_Thumbnail_Create);
}

int Edr_Layout_updateThumbnailsForPage(Edr *doc, int32_t page) {
  if (doc == nullptr) return Error_Edr_NoDocument;
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  if (vd == nullptr || !Edr_Internal_isAutoDisplay(doc)) return 0;
  int32_t n = 0;
  int err = Edr_Layout_countPages(doc, &n);
  if (err != 0) return err;
  Edr_Focus_lockData(doc);
  int32_t m = vd->thumbnailsMax;
  int32_t oldFirst = vd->thumbnailFirst, oldLast = vd->thumbnailLast, viewed = vd->lastViewedPage;
  int32_t first, last;
  if (Edr_Internal_getOnDemandLoading(doc)) {
    first = last = page;
  } else if (m <= 0) {
    first = last = -1;
  } else {
    // Centres m pages on the viewed one and shifts the window back at the end of the document.
    // With 12 pages and m 5, page 10 first gives 8..12, which becomes 7..11; page 1 gives 0..4.
    first = page - m / 2 > 0 ? page - m / 2 : 0;
    last = first + m - 1;
    if (last >= n) {
      last = n - 1;
      first = n - m > 0 ? n - m : 0;
    }
  }
  vd->thumbnailFirst = first;
  vd->thumbnailLast = last;
  Edr_Focus_unlockData(doc);
  Kelda_Context *ctx = Edr_getContext(doc);
  // Result 0x1012 is tolerated like 0, so it does not end the request loops or reset the window.
  auto ok = [](int e) { return e == 0 || e == 0x1012; };
  err = 0;
  if (oldFirst >= 0)
    for (int32_t i = oldFirst; i <= oldLast && ok(err); i++)
      if (first < 0 || i < first || i > last) err = requestThumbnail(doc, i, Edr_Thumbnail_Drop);
  if (ok(err) && ctx != nullptr && Docview_slot(ctx)->thumbnailLevel >= 2) {
    // The old page is unmarked before the new one is marked, so viewing the same page again still
    // ends with it current.
    if (viewed >= 0) err = requestThumbnail(doc, viewed, Edr_Thumbnail_NotCurrent);
    if (ok(err)) err = requestThumbnail(doc, page, Edr_Thumbnail_Current);
    Edr_Focus_lockData(doc);
    vd->lastViewedPage = page;
    Edr_Focus_unlockData(doc);
  }
  if (first >= 0)
    for (int32_t i = first; i <= last && ok(err); i++)
      if (oldFirst < 0 || i < oldFirst || i > oldLast) err = requestThumbnail(doc, i, Edr_Thumbnail_Create);
  if (ok(err)) return 0;
  Edr_Focus_lockData(doc);
  // After a failure it is unclear which pages were served. Clearing the window makes the next call
  // treat every page of its window as new.
  vd->thumbnailFirst = vd->thumbnailLast = -1;
  Edr_Focus_unlockData(doc);
  return err;
}

// Sizes and limits are whole units and pixels; scale and maxAspect are 16.16 fixed point, where
// 0x10000 is 1.0. A scale from 1.0 up ignores the limits: 600 by 800 at 0x10000 gives 600 by 800
// and d 1.
int Edr_Layout_thumbnailSize(int32_t w, int32_t h, int32_t maxWidth, int32_t maxHeight,
                             int32_t scale, int32_t maxAspect, int32_t *width, int32_t *height,
                             int64_t *d) {
  if (w <= 0 || h <= 0) return Error_BadArgument;
  if (scale >= 0x10000) {
    int64_t ww = ((int64_t)w * scale) >> 16, hh = ((int64_t)h * scale) >> 16;
    if (ww <= 0 || hh <= 0 || ww > 0x7FFFFFFF || hh > 0x7FFFFFFF) return Error_BadArgument;
    *d = w / ww;
    if (*d <= 0) return Error_BadArgument;
    *width = (int32_t)ww;
    *height = (int32_t)hh;
    return 0;
  }
  if (maxWidth <= 0 || maxHeight <= 0 || maxAspect <= 0) return Error_BadArgument;
  // A is the longer side and B the shorter, so a single calculation serves both orientations; the
  // limits are swapped in the same way and the result is swapped back at the end.
  int landscape = w >= h;
  int64_t A = landscape ? w : h, B = landscape ? h : w;
  int64_t LA = landscape ? maxWidth : maxHeight, LB = landscape ? maxHeight : maxWidth;
  int64_t ratio = (A << 16) / B;
  // A long strip is cut to the largest allowed ratio: 10000 by 1000 with limits of 100 and
  // maxAspect 2.0 becomes 100 by 50, not 100 by 10.
  if (ratio > maxAspect) ratio = maxAspect;
  if (ratio > 0x7FFFFFFE) return Error_BadArgument;
  int64_t t = (LA << 16) / LB;
  int64_t sizeA, sizeB;
  // The side that meets its limit first sets d. A page of 6000 by 8000 with both limits 100 has
  // ratio 1.33 against t 1.0, so the long side decides: d is 80, and the size 75 by 100.
  if (ratio < t) {
    *d = B / LB;
    if (*d <= 0) return Error_BadArgument;
    sizeB = B / *d;
    sizeA = (ratio * sizeB) >> 16;
  } else {
    *d = A / LA;
    if (*d <= 0) return Error_BadArgument;
    sizeA = A / *d;
    sizeB = (sizeA << 16) / ratio;
  }
  if (sizeA <= 0 || sizeB <= 0 || sizeA > 0x7FFFFFFF || sizeB > 0x7FFFFFFF) return Error_BadArgument;
  *width = (int32_t)(landscape ? sizeA : sizeB);
  *height = (int32_t)(landscape ? sizeB : sizeA);
  return 0;
}

namespace {

// Draws the page's containers into bitmap at d document units per pixel,
// the page's top-left corner at the bitmap's top-left corner (h pixels up
// from the bottom), or at the clip box's corner when one is given.
int drawThumbnail(Edr *doc, Edr_Layout_Page *page, Wasp_Bitmap *bitmap, int32_t h, int64_t d,
                  const BoundingBox *clip) {
  Kelda_Context *ctx = Edr_getContext(doc);
  if (ctx == nullptr) return Error_MissingArgument;
  Wasp_Screen *screen = nullptr;
  int err = Wasp_Screen_createBitmap(ctx, &screen, bitmap);
  if (err != 0) return err;
  int64_t res = screen->colour.resolution > 0 ? screen->colour.resolution : 0x10000;
  // The 16.16 scale from document units to the screen's units: resolution 0x10000 and d 80 give
  // 819, about 1/80. The clamps keep it from becoming zero or leaving 32 bits.
  int64_t s = ((int64_t)1 << 32) / (d * res);
  if (s < 1) s = 1;
  if (s > 0x7FFFFFFF) s = 0x7FFFFFFF;
  Wasp_Transform t = {(int32_t)s, 0, 0, (int32_t)s, 0, 0};
  int32_t originX = 0, originY = h;
  // A positive y0 counts up from the page's bottom: with h 100 and y0 30 the page's top lies at
  // 70. A negative y0 counts down from the top: -40 puts the top at 40. Zero, or a y0 below -h,
  // leaves it at h.
  if (clip != nullptr && clip->x1 > clip->x0 && clip->y1 > clip->y0) {
    originX = -clip->x0;
    if (clip->y0 > 0)
      originY = h - clip->y0;
    else if (clip->y0 < 0 && -(int64_t)clip->y0 <= h)
      originY = -clip->y0;
  }
  Renderer_Options options;
  Renderer_initialiseOptions(ctx, &options);
  options.flags |= Renderer_Flag_FinishedImagesOnly | 0x8;
  // The whole bitmap, with the page's top-left corner at the box's (x0, y1):
  // the pages that view containers show are drawn into their places.
  BoundingBox area = {originX, originY < 0 ? originY : 0,
                      bitmap->width > originX ? bitmap->width : originX, originY};
  err = renderContainerTree(Edr_Layout_getPageBase(page), &area, screen, &t, &options, ctx);
  Wasp_Screen_destroy(screen);
  return err;
}

} // namespace

// A bitmap passed in stays the caller's even on failure, when it may already be partly painted;
// one created here is destroyed on failure. The page's read lock is held from the lookup until
// drawing is done.
int Edr_Layout_generateThumbnailForPage(Edr *doc, int32_t pageNumber, Wasp_Bitmap **bitmap,
                                        int32_t maxWidth, int32_t maxHeight, int32_t scale,
                                        const BoundingBox *clip, int32_t maxAspect) {
  if (doc == nullptr || bitmap == nullptr) return Error_MissingArgument;
  Wasp_Bitmap *given = *bitmap;
  Edr_Layout_Page *page = nullptr;
  int err = Edr_Layout_getPageContainer(&page, doc, pageNumber, Edr_Layout_Lock_Read);
  if (err != 0) {
    if (given == nullptr) *bitmap = nullptr;
    return err;
  }
  if (page->evicted) {
    // Its content was given back: taking it asked for it to be laid out
    // again, which asks for its thumbnail anew. No empty picture meanwhile.
    Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
    if (given == nullptr) *bitmap = nullptr;
    return Error_NotFound;
  }
  Layout_Container *root = page->root;
  // The page's top is at y 0 and its content lies at negative y, so the height is -y0: a box with
  // y0 -800 is 800 high.
  int32_t W = root->box.x1, H = -root->box.y0;
  int32_t width = 0, height = 0;
  int64_t d = 0;
  err = Edr_Layout_thumbnailSize(W, H, maxWidth, maxHeight, scale, maxAspect, &width, &height, &d);
  // Kept from before the clip shrinks height, because drawThumbnail positions the page by its full
  // height.
  int32_t fullHeight = height;
  if (err == 0 && clip != nullptr && clip->x1 > clip->x0 && clip->y1 > clip->y0) {
    // The clip can only reduce the bitmap: 75 by 100 with a clip 50 wide and 200 high gives 50 by
    // 100.
    if (clip->x1 - clip->x0 < width) width = clip->x1 - clip->x0;
    if (clip->y1 - clip->y0 < height) height = clip->y1 - clip->y0;
  }
  Wasp_Bitmap *out = given;
  if (err == 0) {
    if (given != nullptr) {
      // A stride may be negative, so its magnitude is used for the capacity check.
      int64_t stride = given->stride < 0 ? -(int64_t)given->stride : given->stride;
      int64_t need = (int64_t)width * Pixel_getSize(given->format) * height;
      if (given->width < width || given->height < height || stride * given->height < need)
        err = Error_BadArgument;
    } else {
      err = Wasp_Bitmap_create(&out, width, height, Pixel_bestFormat(5), 0x10000);
    }
  }
  if (err == 0) {
    // White paper under the page's containers.
    int bpp = Pixel_getSize(out->format);
    // Cleared row by row through the stride, which may be negative or wider than the row. In a
    // larger bitmap from the caller, pixels beyond width and height are not cleared.
    for (int32_t y = 0; y < height; y++)
      memset(out->pixels + (ptrdiff_t)y * out->stride, 0xFF, (size_t)width * (size_t)bpp);
    err = drawThumbnail(doc, page, out, fullHeight, d, clip);
  }
  Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
  if (err != 0) {
    if (given == nullptr) {
      Wasp_Bitmap_destroy(out);
      *bitmap = nullptr;
    }
    return err;
  }
  *bitmap = out;
  return 0;
}
