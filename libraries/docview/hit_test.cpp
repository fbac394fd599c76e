#include "libraries/docview/hit_test.h"

#include "libraries/docview/docview_slot.h"
#include "libraries/docview/edr_visual.h"
#include "libraries/docview/geo_nav.h"
#include "libraries/docview/visual_extract.h"
#include "libraries/layout/visual_traverse.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/edr_hooks.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/layout/layout_hooks.h"
#include "libraries/layout/layout_utils.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/docview/visual_update.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/render/layout_objects.h"
#include "libraries/render/text_path_renderer.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"

namespace {

// Whether the document's current selection is a caret (the caller holds
// the locks); never without editing.
int isCaret(Edr *doc) {
  const Edr_Hooks *hooks = Edr_hooksOfDocument(doc);
  return hooks != nullptr && hooks->selInternalIsCaret(doc);
}

int32_t scratchResolution(int32_t resolution) {
  return 96 * (resolution > 0 && resolution < 0x10000 ? resolution : 1);
}

} // namespace

int Edr_Hittest_create(Kelda_Context *ctx, Edr *doc, int32_t resolution, Edr_Hittest **out) {
  *out = (Edr_Hittest *)Pal_Mem_calloc(1, sizeof(Edr_Hittest));
  if (*out == nullptr) return Error_OutOfMemory;
  (*out)->context = ctx;
  (*out)->doc = doc;
  (*out)->resolution = resolution;
  (*out)->scale = 0x10000;
  (*out)->keyDownCount = -1;
  int err = Wasp_Screen_create(ctx, &(*out)->scratch, 10, 10, 5, scratchResolution(resolution),
                               nullptr);
  if (err != 0) {
    Edr_Hittest_destroy(*out);
    *out = nullptr;
  }
  return err;
}

void Edr_Hittest_destroy(Edr_Hittest *t) {
  if (t == nullptr) return;
  Wasp_Screen_destroy(t->scratch);
  Pal_Mem_free(t);
}

void Edr_Hittest_getTransform(const Edr_Hittest *t, Point p, Wasp_Transform *out) {
  // Paths count 65536 units to the inch and the scratch screen 96 ×
  // resolution pixels: the transform zooms in document units and puts the
  // point in the middle of the scratch pixel.
  int64_t perInch = scratchResolution(t->resolution);
  *out = Wasp_Transform{0x10000, 0, 0, 0x10000, -p.x, -p.y};
  Wasp_Transform_scale(out, t->scale > 0 ? t->scale : 0x10000);
  int32_t centre = (int32_t)(((int64_t)(2 * Edr_Hittest_ScratchPixel + 1) << 16) / (2 * perInch));
  out->tx += centre;
  out->ty += centre;
}
void Edr_Hittest_setScale(Edr_Hittest *t, int32_t scale) { t->scale = scale; }
void Edr_Hittest_changeDoc(Edr_Hittest *t, Edr *doc) { t->doc = doc; }

/* ---- the object at a point -------------------------------------------------------------------- */

namespace {

struct PointQuery {
  Edr *doc;
  Point query;
  Point local; // of the hit, relative to the object's box corner
  Edr_Layout_StaticObject *hit;
  BoundingBox box;
  Edr_Layout_Page *first;
  Edr_Layout_Page *page;
  Wasp_Screen *screen;
  Point screenPoint;
  const Wasp_Transform *transform;
  uint32_t classFlags;
  int32_t textOffset;
  int after;
  int err;
};

int changedSinceLayout(Edr_Obj obj) {
  for (Edr_Obj o = obj; o != nullptr; o = Edr_getParentObject(o))
    if (Edr_isObjectChanged(o)) return 1;
  return 0;
}

int testHitPoint(Edr_Layout_StaticObject *o, void *data, Edr_Layout_Page *, Layout_Container *,
                 Point offset, int *stop) {
  PointQuery *q = (PointQuery *)data;
  if (o->source == nullptr || Edr_getParentObject(o->source) == nullptr) return 0;
  if (changedSinceLayout(o->source)) {
    *stop = 1;
    q->err = Edr_Hittest_ChangedSinceLayout;
    return Edr_Hittest_ChangedSinceLayout;
  }
  if (o->box.x1 < o->box.x0 || o->box.y1 < o->box.y0) {
    Debug_printf("***   testHitPoint(): invalid bounding box [%d, %d; %d, %d]\n", o->box.x0,
                 o->box.y0, o->box.x1, o->box.y1);
    return 0;
  }
  if (o->flags1 & Layout_Flag1_Hidden) return 0;
  Point l = {q->query.x - offset.x - o->dx, q->query.y - offset.y - o->dy};
  if (l.x < o->box.x0 || l.x >= o->box.x1 || l.y < o->box.y0 || l.y >= o->box.y1) return 0;
  if (q->classFlags & Edr_Nearest_EditableSelected) {
    // Selected editable objects: only where a selection is drawn, which a
    // caret never is.
    if (isCaret(q->doc)) return 0;
    int in = 0;
    if (Edr_Visual_pointIsWithinDecorationLimits(q->doc, q->page, nullptr, q->screen, q->transform,
                                                 q->screenPoint, &in) != 0 ||
        !in)
      return 0;
  } else if (o->kind == LayoutObject_Path && q->screen != nullptr) {
    // Paths hit exactly: drawn through the view moved by the origin.
    Wasp_Transform view = {0x10000, 0, 0, 0x10000, offset.x, offset.y};
    if (q->transform != nullptr) Wasp_Transform_update(&view, q->transform);
    int in = 0;
    if (Edr_Renderer_Path_checkPoint(o, &view, q->screen, q->screenPoint.x, q->screenPoint.y, 0, 0,
                                     &in) != 0 ||
        !in)
      return 0;
  }
  q->hit = o;
  q->local = Point{l.x - o->box.x0, l.y - o->box.y0};
  q->box = BoundingBox{o->box.x0 + o->dx, o->box.y0 + o->dy, o->box.x1 + o->dx, o->box.y1 + o->dy};
  if (o->kind == LayoutObject_Text) {
    q->err = Edr_Visual_getTextOffsetAtObjPoint(q->doc, o, q->first, l.x - o->box.x0,
                                                l.y - o->box.y0, &q->textOffset, &q->after);
    if (q->err != 0) {
      *stop = 1;
      return q->err;
    }
  } else {
    // On a page of a tall sheet the offset is the page's first row, so
    // that the point, relative to the page's rows, names a cell.
    int32_t firstRow = 0, lastRow = 0;
    const Layout_Hooks *hooks = Layout_hooksOfDocument(q->doc);
    q->textOffset = hooks != nullptr && hooks->sheetPageRows(o, &firstRow, &lastRow) ? firstRow : 0;
    q->after = (o->box.x0 + o->box.x1) / 2 < l.x;
  }
  return 0;
}

} // namespace

int Edr_Layout_getObjectAtDocPoint(Edr *doc, Edr_Obj *obj, Point *point,
                                   Edr_Layout_StaticObject **area, BoundingBox *box,
                                   Wasp_Screen *screen, int32_t *textOffset, int *after,
                                   Point screenPoint, const Wasp_Transform *transform,
                                   Edr_Layout_Page *page, uint32_t classFlags) {
  if (obj != nullptr) *obj = nullptr;
  if (doc == nullptr || point == nullptr || page == nullptr) return Error_MissingArgument;
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  PointQuery q = {doc, *point, {0, 0}, nullptr, {0, 0, 0, 0},
                  vd == nullptr ? page : vd->pages, page, screen, screenPoint,
                  transform, classFlags, 0, 0, 0};
  int stop = 0;
  int err = Edr_Visual_traverseStaticObjsInSinglePage(page, testHitPoint, &q, &stop);
  if (err == 0) err = q.err;
  if (err != 0) return err;
  if (q.hit == nullptr) return 0;
  Edr_Obj held = q.hit->source;
  Edr_readLockDocument(doc);
  err = Edr_Object_claimReference(doc, held);
  Edr_readUnlockDocument(doc);
  if (err != 0) return err;
  if (obj != nullptr)
    *obj = held;
  else
    Edr_Obj_releaseHandle(doc, held);
  *point = q.local;
  Kelda_Context *ctx = Edr_getContext(doc);
  if (area != nullptr && ctx != nullptr && (Docview_slot(ctx)->navigationSetting & 1)) *area = q.hit;
  if (box != nullptr) *box = q.box;
  if (textOffset != nullptr) *textOffset = q.textOffset;
  if (after != nullptr) *after = q.after;
  return 0;
}

int Edr_Hittest_getObjectAtDocPoint(Edr_Hittest *t, Edr_Obj *obj, Edr **innerDoc, Point *point,
                                    Edr_Layout_StaticObject **area, int32_t *textOffset,
                                    int *after, Edr_Layout_Page *page, uint32_t classFlags) {
  if (obj != nullptr) *obj = nullptr;
  if (innerDoc != nullptr) *innerDoc = nullptr;
  if (t == nullptr || point == nullptr || page == nullptr) return Error_MissingArgument;
  Edr *doc = t->doc;
  Edr_Layout_Page *current = page, *held = nullptr;
  Point p = *point;
  for (;;) {
    Layout_Container *view = nullptr;
    for (Layout_Container *c = current->root; c != nullptr; c = c->next)
      if (c->kind == Layout_Container_View && c->content != nullptr && p.x >= c->box.x0 &&
          p.x < c->box.x1 && p.y >= c->box.y0 && p.y < c->box.y1)
        view = c;
    if (view == nullptr) break;
    Edr_View *v = Edr_getViewData((Edr_Obj)view->content);
    if (v->document == nullptr) break;
    Edr_Layout_Page *sub = nullptr;
    int err = Edr_Layout_getPage(&sub, v->document, v->section, v->page, Edr_Layout_Lock_Read);
    if (err != 0) {
      if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
      break;
    }
    // Into the shown page: from the frame's top-left corner, back through
    // the container's transform and the view's (a view without one shows
    // its page unscaled).
    p = Point{p.x - view->box.x0, p.y - view->box.y1};
    if (view->transform != nullptr && Wasp_Transform_determinant(view->transform) != 0)
      Wasp_Transform_transformPointInverse(&p, p, view->transform);
    Wasp_Transform vt = {v->transform[0], v->transform[1], v->transform[2],
                         v->transform[3], v->transform[4], v->transform[5]};
    if (Wasp_Transform_determinant(&vt) != 0) Wasp_Transform_transformPointInverse(&p, p, &vt);
    if (held != nullptr) Edr_Layout_releasePage(held, Edr_Layout_Lock_Read);
    held = sub;
    current = sub;
    doc = v->document;
  }
  *point = p;
  Wasp_Transform transform;
  Edr_Hittest_getTransform(t, p, &transform);
  Point pixel = {Edr_Hittest_ScratchPixel, Edr_Hittest_ScratchPixel};
  int err = Edr_Layout_getObjectAtDocPoint(doc, obj, point, area, nullptr, t->scratch, textOffset,
                                           after, pixel, &transform, current, classFlags);
  if (err == 0 && innerDoc != nullptr) {
    Edr_createReference(doc);
    *innerDoc = doc;
  }
  if (held != nullptr) Edr_Layout_releasePage(held, Edr_Layout_Lock_Read);
  return err;
}

/* ---- the nearest object ------------------------------------------------------------------------ */

namespace {

struct Nearest {
  Edr *doc; // current document
  Point query;
  BoundingBox ref;
  uint32_t flags;
  int geometric;
  Point pageOrigin;
  int32_t best;
  Edr_Layout_StaticObject *bestArea;
  Edr *bestDoc;
  Point bestOrigin;
  BoundingBox bestBox;
  Edr_Obj containingGroup;
  Edr_Obj containingShape; // the innermost drawing group holding text under the point (mode 4)
  int bestInDrawing; // the best is a drawing or lies in one (mode 4)
  // The frame of the slide shape holding the last candidate's parent
  // (mode 4), kept for the candidates after it: most share the parent.
  Edr_Obj frameParent;
  Edr_Obj frameShape; // null when the frame is not known
  BoundingBox frame;
  int err;
};

int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

int isContentless(Edr_Obj obj) {
  int type = Edr_getObjectType(obj);
  if (type == 0 || type == 1 || type == 4 || type == 5 || type == 10) return 1;
  if (type != Edr_ObjectType_Text) return 0;
  Edr_Text *t = Edr_getTextData(obj);
  if (t->length == 0) return 1;
  if (t->length > 1) return 0;
  uint16_t c = Edr_Text_at(t, 0);
  return c == 0 || c == 9 || c == 10 || c == 11 || c == 13 || c == 0x20 || c == 0x2029;
}

// The object after o in a walk of group's tree (children first), or null at
// the walk's end (read lock held).
Edr_Obj nextWithin(Edr_Obj o, Edr_Obj group) {
  Edr_Obj child = Edr_isParentObject(o) ? Edr_getFirstObjectInGroup(o) : nullptr;
  if (child != nullptr) return child;
  while (o != nullptr && o != group && Edr_getNextObjectInGroup(o) == nullptr) o = Edr_getParentObject(o);
  return o == nullptr || o == group ? nullptr : Edr_getNextObjectInGroup(o);
}

// Whether a group holds a text object with content (read lock held).
int holdsText(Edr_Obj group) {
  Edr_Obj o = Edr_getFirstObjectInGroup(group);
  while (o != nullptr && o != group) {
    if (Edr_getObjectType(o) == Edr_ObjectType_Text && !isContentless(o)) return 1;
    o = nextWithin(o, group);
  }
  return 0;
}

// The slide shape holding obj (itself included) and its frame as its own
// anchor gives it, in slide coordinates (y upward from the slide's top):
// the innermost drawing group with an anchor of its own. Null where that
// anchor is a child anchor (a shape inside a group shape, whose frame is in
// its group's coordinates) or where no group gives one (a placeholder that
// takes its frame from its layout). Read lock held.
Edr_Obj shapeFrame(Edr *doc, Edr_Obj obj, BoundingBox *frame) {
  for (Edr_Obj a = obj; a != nullptr; a = Edr_getParentObject(a)) {
    if (Edr_getObjectType(a) != Edr_ObjectType_Group || Edr_getManagerType(a) != Edr_Manager_Drawing) continue;
    Edr_StyleRule *rule = nullptr;
    if (Edr_Internal_Obj_getGroupStyleRule(doc, a, Edr_RuleKind_AttrStyle, &rule) != 0) {
      Error_setIgnoreErrOom();
      return nullptr;
    }
    if (rule == nullptr) continue;
    const Edr_Style_Property *pos = Edr_StyleRule_getProperty(rule, Edr_StyleP_Drawing_ClientAnchorPos);
    const Edr_Style_Property *size = Edr_StyleRule_getProperty(rule, Edr_StyleP_Drawing_ClientAnchorSize);
    int child = Edr_StyleRule_getProperty(rule, Edr_StyleP_Drawing_ChildAnchorPos) != nullptr;
    int known = pos != nullptr && size != nullptr && pos->valueCode == Edr_StyleV__PositionedOrigins &&
                size->valueCode == Edr_StyleV__PositionedOrigins && size->value.i >= 0 && size->extra.i >= 0;
    if (known) {
      int64_t left = pos->value.i, top = pos->extra.i;
      *frame = BoundingBox{(int32_t)left, Pal_saturate32(-(top + size->extra.i)),
                           Pal_saturate32(left + size->value.i), Pal_saturate32(-top)};
    }
    Edr_StyleRule_destroy(rule);
    if (known) return a;
    if (child) return nullptr;
  }
  return nullptr;
}

// Whether the document's editing hooks edit obj (claimed by the caller) as
// the object itself, edit kind 0, rather than as a shape or through another
// object.
int editsAsText(Edr *doc, Edr_Obj obj) {
  Edr_EditObjData ed = {};
  int editable = 0;
  ed.object = obj; // held by the caller's claim
  int err = Edr_Document_Edit_isObjEditable(doc, obj, &editable, &ed);
  int kind = (int)ed.kind;
  if (kind >= 1 && kind <= 3 && ed.second != nullptr) Edr_Object_releaseReference(doc, ed.second);
  if ((kind == 2 || kind == 3) && ed.third != nullptr) Edr_Object_releaseReference(doc, ed.third);
  return err == 0 && editable && kind == 0;
}

int nearestCb(Edr_Layout_StaticObject *o, void *data, Edr_Layout_Page *page, Layout_Container *,
              Point offset, int *) {
  Nearest *n = (Nearest *)data;
  if (o->source == nullptr) return 0;
  Edr *doc = page->doc != nullptr ? page->doc : n->doc;
  if (n->flags & Edr_Nearest_Focusable) {
    if ((o->flags1 & Layout_Flag1_FocusMask) == Layout_Flag1_FocusCreated)
      Layout_Utils_setFocusability(doc, o);
    if ((o->flags1 & Layout_Flag1_FocusMask) == 0) return 0;
  } else if (!(n->flags & Edr_Nearest_Groups) && Edr_isParentObject(o->source)) {
    return 0;
  }
  uint32_t cls = n->flags & 0x3980;
  if ((cls & Edr_Nearest_Annotations) && !Edr_Object_isAnnotation(o->source)) return 0;
  if ((cls & Edr_Nearest_NoAnnotations) && Edr_Object_isAnnotation(o->source)) return 0;
  // A group that is not editable itself is no candidate; in the innermost
  // group search it may still be the shape under the point whose text is.
  int uneditable = 0;
  if (cls & (Edr_Nearest_Editable | Edr_Nearest_EditableSelected)) {
    // The editability test walks the object's ancestors as handles: a
    // laid-out object's source nobody holds would read as dead and never
    // count (every shape drawn as a path), so hold it while asking.
    int editable = 0;
    Edr_readLockDocument(doc);
    int claimed = Edr_Object_claimReference(doc, o->source) == 0;
    Edr_readUnlockDocument(doc);
    if (claimed) {
      Edr_Document_Edit_isObjEditable(doc, o->source, &editable, nullptr);
      Edr_Obj_releaseHandle(doc, o->source);
    }
    if (!editable && !((n->flags & Edr_Nearest_ModeMask) == 4 && Edr_isParentObject(o->source))) return 0;
    uneditable = !editable;
    if ((cls & Edr_Nearest_EditableSelected) && isCaret(doc)) return 0;
  }
  if ((cls & Edr_Nearest_Content) && isContentless(o->source)) return 0;

  int64_t ox = (int64_t)o->dx + offset.x + n->pageOrigin.x, oy = (int64_t)o->dy + offset.y + n->pageOrigin.y;
  int64_t x0 = o->box.x0 + ox, y0 = o->box.y0 + oy, x1 = o->box.x1 + ox, y1 = o->box.y1 + oy;
  int64_t cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  int64_t px = n->query.x, py = n->query.y;
  const BoundingBox &R = n->ref;
  int mode = (int)(n->flags & Edr_Nearest_ModeMask);
  int strict = (n->flags & Edr_Nearest_Strict) != 0;
  int64_t dx = 0, dy = 0;
  int64_t score;
  int candidateInDrawing = 0;
  const int64_t big = 1LL << 30;
  if (n->geometric && (n->flags & Edr_Nearest_Geometric)) {
    BoundingBox b = {(int32_t)x0, (int32_t)y0, (int32_t)x1, (int32_t)y1};
    if (!GeoNav_isSufficientlyInside(&R, &b)) return 0;
    switch (mode) {
    case 8:
      if (R.x0 <= x0 || px <= x1) dx = abs64(x0 - R.x0);
      else {
        dx = R.x0 + big - x1;
        dy = (cy - py) / 16;
      }
      break;
    case 10:
      if (x1 <= R.x1 || x0 <= px) dx = abs64(R.x1 - x1);
      else {
        dx = x0 - R.x1 + big;
        dy = (cy - py) / 16;
      }
      break;
    case 12:
      if (y1 <= R.y1 || y0 <= py) dy = abs64(R.y1 - y1);
      else {
        dy = y0 - R.y1 + big;
        dx = (cx - px) / 16;
      }
      break;
    case 14:
      if (R.y0 <= y0 || py <= y1) dy = abs64(y0 - R.y0);
      else {
        dy = R.y0 + big - y1;
        dx = (cx - px) / 16;
      }
      break;
    default:
      dx = px - cx;
      dy = py - cy;
      break;
    }
    score = abs64(dx) + abs64(dy);
  } else {
    switch (mode) {
    case 8:
      if (!(R.y0 <= cy && cy <= R.y1 && x1 <= R.x1)) return 0;
      if (R.x0 <= x0 || px <= x1) {
        if (strict) return 0;
        dx = x0 - R.x0;
        dy = 0;
      } else {
        dx = R.x0 + big - x1;
        dy = (cy - py) / 16;
      }
      break;
    case 10:
      if (!(R.y0 <= cy && cy <= R.y1 && x0 >= R.x0)) return 0;
      if (x1 <= R.x1 || x0 <= px) {
        if (strict) return 0;
        dx = R.x1 - x1;
      } else {
        dx = x0 - R.x1 + big;
        dy = (cy - py) / 16;
      }
      break;
    case 12:
      if (!(R.x0 <= cx && cx <= R.x1 && y0 >= R.y0)) return 0;
      if (y1 <= R.y1 || y0 <= py) {
        if (strict) return 0;
        dy = R.y1 - y1;
      } else {
        dy = y0 - R.y1 + big;
        dx = (cx - px) / 16;
      }
      break;
    case 14:
      if (!(R.x0 <= cx && cx <= R.x1 && y1 <= R.y1)) return 0;
      if (R.y0 <= y0 || py <= y1) {
        if (strict) return 0;
        dy = y0 - R.y0;
      } else {
        dy = R.y0 + big - y1;
        dx = (cx - px) / 16;
      }
      break;
    case 4: {
      // Innermost group: a group under the point holds the candidates, and
      // among them the vertical distance decides first, so that a point
      // beside a line finds that line's text. Drawings and what they hold
      // stay candidates whatever group holds the point.
      int inside = px >= x0 && px < x1 && py >= y0 && py < y1;
      int group = 0, inDrawing = 0, outsideGroup = 0, textShape = 0, inTextShape = 0, textBeside = 0;
      int content = 0; // text in a slide shape whose frame is known, or a group holding it
      int64_t frameDistance = 0;
      Edr_readLockDocument(doc);
      int claimed = Edr_Object_claimReference(doc, o->source) == 0;
      if (claimed) {
        group = Edr_getObjectType(o->source) == Edr_ObjectType_Group;
        for (Edr_Obj a = o->source; a != nullptr && !inDrawing; a = Edr_getParentObject(a))
          inDrawing = Edr_getObjectType(a) == Edr_ObjectType_Group && Edr_getManagerType(a) == Edr_Manager_Drawing;
        Edr_Obj parent = Edr_getParentObject(o->source);
        if (inDrawing && parent != nullptr) {
          if (parent != n->frameParent) {
            n->frameParent = parent;
            n->frameShape = shapeFrame(doc, parent, &n->frame);
          }
          // Its text and what holds that text (paragraphs, a table's
          // parts), not a path or picture the shape draws itself.
          content = n->frameShape != nullptr && n->frameShape != o->source &&
                    (group || Edr_getObjectType(o->source) == Edr_ObjectType_Text);
        }
        if (content) {
          // A shape's own frame holds the point, or the text it draws
          // there: the empty rest of a line whose text spills out of its
          // shape lies under nobody's tap.
          int64_t fx = (int64_t)offset.x + n->pageOrigin.x, fy = (int64_t)offset.y + n->pageOrigin.y;
          int64_t f0 = n->frame.x0 + fx, f1 = n->frame.x1 + fx, g0 = n->frame.y0 + fy, g1 = n->frame.y1 + fy;
          int inFrame = px >= f0 && px < f1 && py >= g0 && py < g1;
          if (!inFrame && o->kind != LayoutObject_Text) inside = 0;
          frameDistance = (px < f0 ? f0 - px : px > f1 ? px - f1 : 0) + (py < g0 ? g0 - py : py > g1 ? py - g1 : 0);
        }
        outsideGroup = n->containingGroup != nullptr && !Edr_Object_isAncestor(o->source, n->containingGroup);
        textShape = group && inDrawing && inside && holdsText(o->source);
        textBeside = group && inDrawing && !inside && !textShape && holdsText(o->source);
        // Not the drawing itself, which holds every shape of the slide.
        if (uneditable) textShape = textShape && Edr_getManagerType(o->source) != Edr_Manager_Drawing;
        inTextShape = n->containingShape != nullptr && Edr_Object_isAncestor(o->source, n->containingShape);
      }
      Edr_readUnlockDocument(doc);
      // A shape of a drawing that is not editable itself but holds text
      // (a title or body whose text is edited, never the shape) is the
      // shape under the point as well.
      // So is a group holding text inside a slide shape's frame (its text
      // body, a paragraph), though the shape is what its edits go through:
      // a tap there is on that text's lines.
      if (textShape && !uneditable && !content) textShape = editsAsText(doc, o->source);
      if (claimed) Edr_Obj_releaseHandle(doc, o->source);
      if (!claimed || (uneditable && !textShape)) return 0;
      // Beside a shape holding text, its text is the candidate, line by
      // line, never the shape: a tap there places a caret at that text.
      if (textBeside) return 0;
      if (group && !inDrawing && inside) {
        n->containingGroup = o->source;
        if (!n->bestInDrawing) {
          n->best = 0x7FFFFFFF;
          n->bestArea = nullptr;
        }
        return 0;
      }
      if (textShape) {
        // A group of a drawing under the point that holds text and that a
        // tap would edit as text (a title, a subtitle: not a shape a tap
        // selects) is no candidate itself: its text is, line by line, so
        // that a point beside a line finds that line, not the whole group.
        n->containingShape = o->source;
        n->best = 0x7FFFFFFF;
        n->bestArea = nullptr;
        return 0;
      }
      // Beside the text of the shape under the point, other shapes count
      // only where they lie under the point too (drawn over it).
      if (inDrawing && !inTextShape && n->containingShape != nullptr && !inside) return 0;
      candidateInDrawing = inDrawing;
      if (inDrawing && !inTextShape) {
        if (!inside && content) {
          // What a shape holds, beside its frame: the nearest frame first,
          // then the line nearest to the point's height (the horizontal
          // distance counts little), so that a point just beside a text
          // box finds the line level with it, not a far table cell whose
          // centre lies nearer.
          int64_t ey = py < y0 ? y0 - py : py > y1 ? py - y1 : 0;
          int64_t ex = px < x0 ? x0 - px : px > x1 ? px - x1 : 0;
          dx = frameDistance;
          dy = ey + ex / 64;
          break;
        }
        // Shapes and their text by their centres, as in mode 0: a thin
        // connector is found beside the point as well as a tall shape.
        if (!inside) dx = px - cx, dy = py - cy;
        break;
      }
      if (outsideGroup) return 0;
      int64_t ey = py < y0 ? y0 - py : py > y1 ? py - y1 : 0;
      int64_t ex = px < x0 ? x0 - px : px > x1 ? px - x1 : 0;
      dy = ey >= (1 << 23) ? 0x7FFF0000 : (ey & 0x7FFF00) << 8;
      dx = ex >= (1 << 24) ? 0xFFFF : ex >> 8;
      break;
    }
    default:
      if (px >= x0 && px < x1 && py >= y0 && py < y1) {
        dx = dy = 0;
      } else {
        dx = px - cx;
        dy = py - cy;
      }
      break;
    }
    score = abs64(dx) + abs64(dy);
    if ((n->flags & Edr_Nearest_Geometric) &&
        !(R.x0 <= x0 && x1 < R.x1 && R.y0 <= y0 && y1 < R.y1))
      score = 0x7FFFFFFF;
  }
  if (score > 0x7FFFFFFF) score = 0x7FFFFFFF;
  int laterWins = mode == 4 || mode == 6 || mode == 12 || mode == 14;
  if (score < n->best || (score == n->best && laterWins && n->bestArea != nullptr)) {
    n->best = (int32_t)score;
    n->bestArea = o;
    n->bestInDrawing = candidateInDrawing;
    n->bestDoc = doc;
    n->bestOrigin = Point{(int32_t)(ox - o->dx), (int32_t)(oy - o->dy)};
    n->bestBox = BoundingBox{(int32_t)x0, (int32_t)y0, (int32_t)x1, (int32_t)y1};
  }
  return 0;
}

int walkNearest(Nearest *n, Edr *doc, Edr_Layout_Page *page, int onlyThis) {
  for (Edr_Layout_Page *p = page; p != nullptr; p = onlyThis ? nullptr : p->next) {
    int stop = 0;
    Edr *saved = n->doc;
    n->doc = doc;
    int err = Edr_Visual_traverseStaticObjsInSinglePage(p, nearestCb, n, &stop);
    if (err != 0) return err;
    if (onlyThis) break;
    for (Layout_Container *c = p->root; c != nullptr; c = c->next) {
      if (c->kind != Layout_Container_View || c->content == nullptr) continue;
      Edr *sub = Edr_getViewData((Edr_Obj)c->content)->document;
      if (sub == nullptr) continue;
      Point o = n->pageOrigin;
      n->pageOrigin = Point{o.x + c->box.x0, o.y + c->box.y1};
      Edr_readLockDocument(sub);
      Edr_readLockVisualData(sub);
      Edr_VisualData *vd = Edr_Internal_getVisualData(sub);
      err = vd == nullptr ? 0 : walkNearest(n, sub, vd->pages, 0);
      Edr_readUnlockVisualData(sub);
      Edr_readUnlockDocument(sub);
      n->pageOrigin = o;
      if (err != 0) return err;
    }
    n->doc = saved;
  }
  return 0;
}

} // namespace

int Edr_Layout_getEmptyParagraphMark(Edr *doc, Edr_Obj group, Edr_Obj *mark) {
  if (mark == nullptr) return Error_MissingArgument;
  *mark = nullptr;
  if (doc == nullptr || group == nullptr) return Error_MissingArgument;
  Edr_Obj first = nullptr;
  int other = 0;
  Edr_readLockDocument(doc);
  Edr_Obj o = Edr_getObjectType(group) == Edr_ObjectType_Group ? Edr_getFirstObjectInGroup(group) : nullptr;
  while (o != nullptr && o != group && !other) {
    if (Edr_getObjectType(o) == Edr_ObjectType_Text) {
      const Edr_Text *t = Edr_getTextData(o);
      for (int32_t i = 0; t != nullptr && i < t->length && !other; i++) {
        uint16_t c = Edr_Text_at(t, i);
        other = c != 0x2029 && c != 13 && c != 10 && c != 11;
      }
      if (first == nullptr) first = o;
    } else if (Edr_getObjectType(o) != Edr_ObjectType_Group) {
      other = 1; // a picture or a drawing in the paragraph
    }
    o = nextWithin(o, group);
  }
  int err = first != nullptr && !other ? Edr_Object_claimReference(doc, first) : 0;
  Edr_readUnlockDocument(doc);
  if (err == 0 && !other) *mark = first;
  return err;
}

int Edr_Layout_getNearestLinkObject(Edr *doc, Edr_Obj *obj, Point *point,
                                    Edr_Layout_StaticObject **area, BoundingBox *box,
                                    int32_t *textOffset, int *after, Edr_Layout_Page *page,
                                    const BoundingBox *ref, uint32_t flags, Edr **objDoc,
                                    Wasp_Screen *screen, const Wasp_Transform *transform,
                                    Edr_Layout_Page *decorationPage) {
  if (obj != nullptr) *obj = nullptr;
  if (objDoc != nullptr) *objDoc = nullptr;
  if (area != nullptr) *area = nullptr;
  if (doc == nullptr || point == nullptr || page == nullptr) return 0;
  if ((flags & Edr_Nearest_EditableSelected) && screen != nullptr && transform != nullptr &&
      decorationPage != nullptr) {
    // Selected objects only under a drawn selection: the same test for
    // every candidate, so made once.
    Point t;
    Wasp_Transform_transformPoint(&t, *point, transform);
    int64_t res = screen->colour.resolution > 0 ? screen->colour.resolution : 0x10000;
    Point pixel = {(int32_t)(((int64_t)t.x * res) >> 16), (int32_t)(((int64_t)t.y * res) >> 16)};
    int in = 0;
    if (Edr_Visual_pointIsWithinDecorationLimits(doc, decorationPage, nullptr, screen, transform,
                                                 pixel, &in) != 0 ||
        !in)
      return 0;
  }
  Kelda_Context *ctx = Edr_getContext(doc);
  Nearest n = {};
  n.doc = doc;
  n.query = *point;
  n.ref = ref != nullptr ? *ref : BoundingBox{(int32_t)0x80000000, (int32_t)0x80000000, 0x7FFFFFFF, 0x7FFFFFFF};
  n.flags = flags;
  n.geometric = ctx != nullptr && (Docview_slot(ctx)->navigationSetting & 1);
  n.best = 0x7FFFFFFF;
  int err = walkNearest(&n, doc, page, (flags & Edr_Nearest_ThisPage) != 0);
  if (err != 0) return err;
  if (n.bestArea == nullptr) return 0;
  Edr_Layout_StaticObject *o = n.bestArea;
  *point = Point{point->x - n.bestOrigin.x - o->dx - o->box.x0, point->y - n.bestOrigin.y - o->dy - o->box.y0};
  if (textOffset != nullptr) {
    *textOffset = 0;
    if (after != nullptr) *after = 0;
    if (o->kind == LayoutObject_Text) {
      Edr_VisualData *vd = Edr_Internal_getVisualData(n.bestDoc);
      int a = 0;
      Edr_Visual_getTextOffsetAtObjPoint(n.bestDoc, o, vd == nullptr ? nullptr : vd->pages, point->x,
                                         point->y, textOffset, &a);
      if (after != nullptr) *after = a;
    }
  }
  Edr_Obj held = o->source;
  Edr_readLockDocument(n.bestDoc);
  int claimed = Edr_Object_claimReference(n.bestDoc, held);
  Edr_readUnlockDocument(n.bestDoc);
  if (claimed != 0) {
    Error_signalOomIfOom(claimed);
    return 0;
  }
  if (obj != nullptr)
    *obj = held;
  else
    Edr_Obj_releaseHandle(n.bestDoc, held);
  if (area != nullptr) *area = o;
  if (box != nullptr) *box = n.bestBox;
  if (objDoc != nullptr) {
    Edr_createReference(n.bestDoc);
    *objDoc = n.bestDoc;
  }
  return 0;
}

/* ---- UI events ---------------------------------------------------------------------------------- */

namespace {

int directionOf(int32_t key) {
  switch (key) {
  case Edr_UIKey_Up:
    return GeoNav_Up;
  case Edr_UIKey_Down:
    return GeoNav_Down;
  case Edr_UIKey_Left:
    return GeoNav_Left;
  default:
    return GeoNav_Right;
  }
}

int modeOf(int32_t key) {
  switch (key) {
  case Edr_UIKey_Up:
    return 14;
  case Edr_UIKey_Down:
    return 12;
  case Edr_UIKey_Left:
    return 10;
  default:
    return 8;
  }
}

int acceptAll(Edr *, Edr *, Edr_Obj, const BoundingBox *, int, void *) { return 0; }

int stepFocusByKey(Edr_Hittest *t, Edr_Layout_Page *page, const BoundingBox *visible, int32_t key) {
  Edr_Obj focused = nullptr;
  Edr *fdoc = nullptr;
  (void)Edr_Focus_getEdr(t->doc, nullptr, nullptr, &fdoc, &focused, nullptr, nullptr); // cannot fail: the outs stay null without a focus
  if (fdoc != nullptr) {
    Edr_Obj_releaseHandle(fdoc, focused);
    Edr_destroy(fdoc);
  }
  if (focused != nullptr) {
    int status = 2;
    int err = Edr_Focus_stepWithCheck(t->doc, directionOf(key) | 0x1001, visible, acceptAll, nullptr, &status);
    if (err != 0) {
      Edr_Focus_remove(t->doc);
      return 0;
    }
    return status == 0;
  }
  Point p = {0, 0};
  Edr_Obj found = nullptr;
  Edr *foundDoc = nullptr;
  Edr_Layout_getNearestLinkObject(t->doc, &found, &p, nullptr, nullptr, nullptr, nullptr, page,
                                  visible, (uint32_t)modeOf(key) | 0x41, &foundDoc);
  if (found == nullptr) {
    if (foundDoc != nullptr) Edr_destroy(foundDoc);
    return 0;
  }
  // The object's focusable group takes the focus, as a press on it would.
  Edr_Obj group = nullptr;
  if (Edr_Obj_findFocusableGroup(foundDoc, found, &group) != 0) group = nullptr;
  Edr_Focus_set(foundDoc, group != nullptr ? group : found, nullptr, 0);
  Edr_Obj_releaseHandle(foundDoc, group);
  Edr_Obj_releaseHandle(foundDoc, found);
  Edr_destroy(foundDoc);
  return 1;
}

void sendToFocussed(Edr *doc, const Edr_UIEvent *e, int pointerDown) {
  int32_t ev[14] = {};
  if (e->kind == Edr_UI_KeyDown || e->kind == Edr_UI_KeyUp) {
    ev[0] = 1;
    ev[4] = e->code;
    if (e->kind == Edr_UI_KeyDown) {
      for (int type = 12; type <= 13; type++) {
        ev[1] = type;
        if (Edr_Focus_sendEvent(doc, ev) == Error_OutOfMemory) Error_setIgnoreErrOom();
      }
      return;
    }
    ev[1] = 14;
  } else {
    ev[0] = 2;
    ev[1] = pointerDown ? 15 : 18;
    ev[3] = e->x;
    ev[4] = e->y;
  }
  if (Edr_Focus_sendEvent(doc, ev) == Error_OutOfMemory) Error_setIgnoreErrOom();
}

int isDirection(int32_t k) { return k >= Edr_UIKey_Up && k <= Edr_UIKey_Right; }
int isSelect(int32_t k) { return k == 0x10007 || k == 0x10008 || k == 0x1000F; }

} // namespace

int Edr_Hittest_handleUIEvent(Edr_Hittest *t, Edr_Layout_Page *page, const Edr_UIEvent *e,
                              const BoundingBox *visible) {
  if (t == nullptr || e == nullptr) return 0;
  Edr *doc = t->doc;
  switch (e->kind) {
  case Edr_UI_KeyDown: {
    t->keyDownCount++;
    if (isSelect(e->code)) {
      if (Edr_Focus_getStrength(doc) == 2) {
        sendToFocussed(doc, e, 0);
        Edr_UIEvent p = {Edr_UI_PointerDown, 1, 0, 0};
        sendToFocussed(doc, &p, 1);
        sendToFocussed(doc, &p, 0);
      } else {
        Edr *fdoc = nullptr;
        Edr_Obj obj = nullptr;
        (void)Edr_Focus_getEdr(doc, nullptr, nullptr, &fdoc, &obj, nullptr, nullptr); // cannot fail: the outs stay null without a focus
        if (obj != nullptr) Edr_Focus_set(fdoc, obj, nullptr, 2);
        if (fdoc != nullptr) {
          Edr_Obj_releaseHandle(fdoc, obj);
          Edr_destroy(fdoc);
        }
      }
      return 1;
    }
    if (isDirection(e->code)) return t->keyDownCount == 0 ? stepFocusByKey(t, page, visible, e->code) : 0;
    if (e->code == 0x10005 || e->code == 0x10006) return 0;
    if (Edr_Focus_getStrength(doc) == 2) {
      sendToFocussed(doc, e, 0);
      return 1;
    }
    return 0;
  }
  case Edr_UI_KeyUp: {
    int count = t->keyDownCount;
    t->keyDownCount = -1;
    if (isDirection(e->code)) {
      if (count != 0) stepFocusByKey(t, page, visible, e->code);
      return 0;
    }
    if (e->code == 0x10005 || e->code == 0x10006) return 0;
    sendToFocussed(doc, e, 0);
    return 1;
  }
  case Edr_UI_PointerDown: {
    if (e->code != 1) return 0;
    Point p = {e->x, e->y};
    Edr_Obj hit = nullptr;
    Edr *hitDoc = nullptr;
    Edr_Hittest_getObjectAtDocPoint(t, &hit, &hitDoc, &p, nullptr, nullptr, nullptr, page, 0);
    Edr_Obj group = nullptr;
    if (hit != nullptr && Edr_Obj_findFocusableGroup(hitDoc, hit, &group) == 0 && group != nullptr) {
      Edr_Obj current = nullptr;
      int strength = 0;
      Edr_Focus_get(hitDoc, &current, nullptr, &strength);
      if (current != group)
        Edr_Focus_set(hitDoc, group, nullptr, 0);
      else if (strength != 2)
        Edr_Focus_set(hitDoc, group, nullptr, 2);
      Edr_Obj_releaseHandle(hitDoc, current);
      Edr_Obj_releaseHandle(hitDoc, group);
    } else {
      Edr_Focus_remove(doc);
    }
    if (hitDoc != nullptr) {
      Edr_Obj_releaseHandle(hitDoc, hit);
      Edr_destroy(hitDoc);
    }
    sendToFocussed(doc, e, 1);
    return 1;
  }
  case Edr_UI_PointerUp: {
    int strength = 0;
    Edr_Focus_get(doc, nullptr, nullptr, &strength);
    if (strength == 2) sendToFocussed(doc, e, 0);
    return 1;
  }
  default:
    return 0;
  }
}
