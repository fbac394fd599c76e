// Embedded views in the line: a view object shows a page of another
// document in a container of the page, which a hidden placeholder box
// carries along wherever the line moves.
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/layout/layout_flow.h"
#include "libraries/layout/layout_status.h"
#include "libraries/layout/layout_style.h"
#include "libraries/layout/packer.h"
#include "libraries/layout/path_object.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/reflow_hooks.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/render/layout_objects.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_values.h"

namespace {

const int32_t DefaultViewWidth = 204800, DefaultViewHeight = 102400;

void subdocNotify(Edr *sub) { Error_signalOomIfOom(Edr_notifyParentLayout(sub)); }

// A view's container is made again each time the view is laid out (a line
// undone and laid out once more): the old one goes.
void dropOldContainer(Layout_Container *root, Edr_Obj view) {
  for (Layout_Container **link = &root->next; *link != nullptr; link = &(*link)->next) {
    Layout_Container *c = *link;
    if (c->kind == Layout_Container_View && c->content == view) {
      *link = c->next;
      c->next = nullptr;
      Edr_Layout_destroyContainerList(c);
      return;
    }
  }
}

// A hidden box of w x h at the origin with no borders and a clear fill,
// standing for source. Null when out of memory.
Edr_Layout_StaticObject *hiddenBox(Edr_Obj source, int32_t w, int32_t h) {
  Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_Box, 0);
  if (o == nullptr) return nullptr;
  o->box = BoundingBox{0, 0, w, h};
  o->source = source;
  o->flags1 |= Layout_Flag1_Hidden;
  Layout_BoxPart *part = (Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
  for (int i = 0; i < 4; i++) part->sides[i] = Layout_BorderSide{0, Layout_Colour{0, 0, 0, 255}, 0};
  part->fillKind = Layout_Fill_Colour;
  part->fill.colour = Layout_Colour{0, 0, 0, 0};
  return o;
}

} // namespace

int Layout_getViewSize(Edr_Obj view, int32_t *width, int32_t *height) {
  *width = *height = 0;
  Edr_View *data = view != nullptr ? Edr_getViewData(view) : nullptr;
  if (data == nullptr || data->document == nullptr) return 0;
  Edr_Layout_Page *page = nullptr;
  int err = Edr_Layout_getPage(&page, data->document, data->section, data->page,
                               Edr_Layout_Lock_Read);
  if (err == 0 && page != nullptr) {
    Layout_Container *base = Edr_Layout_getPageBase(page);
    if (base != nullptr && base->box.x1 > base->box.x0 && base->box.y1 > base->box.y0) {
      *width = base->box.x1 - base->box.x0;
      *height = base->box.y1 - base->box.y0;
    }
    Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
  } else {
    Error_signalOomIfOom(err);
  }
  // Whatever size the page has now, the parent lays out again when it
  // changes.
  Edr_DocManager_setNotifyHandler(data->document, subdocNotify, *width, *height);
  return 0;
}

void Layout_View_scaleToWidth(int32_t newWidth, int32_t *width, int32_t *height,
                              Wasp_Transform *transform) {
  if (*width == 0 || *height == 0) return;
  int64_t h = (int64_t)*height * newWidth / *width;
  int32_t newHeight = h > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)h;
  if (transform != nullptr) {
    int64_t sx = ((int64_t)newWidth << 16) / *width, sy = ((int64_t)newHeight << 16) / *height;
    *transform = Wasp_Transform{(int32_t)sx, 0, 0, (int32_t)sy, 0, 0};
  }
  *width = newWidth;
  *height = newHeight;
}

int Layout_boxForCntr(Layout_State *state, Edr_Layout_List *list, Edr_Obj object,
                      const Edr_Style_Context *style, int32_t width, int32_t height,
                      const Point *position, Layout_Container *container) {
  Edr_Layout_StaticObject *o = hiddenBox(object, width, height);
  if (o == nullptr) return 1;
  ((Layout_BoxPart *)Edr_Layout_StaticObject_part(o))->container = container;
  if (position != nullptr) {
    o->dx = position->x;
    o->dy = position->y;
  } else {
    Layout_getVerticalAlignment(state, style, o);
    Layout_Utils_placeInlineObject(o, style, &state->block.lineStartX, &state->block.lineEndX, 0,
                                   0);
  }
  if (container != nullptr)
    container->box = BoundingBox{o->box.x0 + o->dx, o->box.y0 + o->dy, o->box.x1 + o->dx,
                                 o->box.y1 + o->dy};
  if (Edr_Layout_List_setZorder(list, container != nullptr ? Layout_ZOrder_Normal : 0) == nullptr) {
    Edr_Layout_StaticObject_destroy(o);
    return 1;
  }
  if (container != nullptr)
    Edr_Layout_storeObject(state, list, o, 0);
  else
    Edr_Layout_storeObject(state, list, o, Layout_Store_AtBeginning);
  if (container == nullptr) Edr_Layout_List_setZorder(list, Layout_ZOrder_Normal);
  return 0;
}

namespace {

// As Layout_processInlineView; without iter a view that does not fit gives
// 4099 and nothing is put back (the caller decides).
int inlineView(Layout_State *state, Layout_Iter *iter, Layout_Item *item, Edr_Obj view);

} // namespace

int Layout_processInlineView(Layout_State *state, Layout_Iter *iter, Layout_Item *item,
                             Edr_Obj view) {
  return inlineView(state, iter, item, view);
}

namespace {

int inlineView(Layout_State *state, Layout_Iter *iter, Layout_Item *item, Edr_Obj view) {
  Edr_View *data = Edr_getViewData(view);
  if (data == nullptr || state->container == nullptr) return 0;
  const Edr_Style_Context *style = item->style;
  int32_t width = DefaultViewWidth, height = DefaultViewHeight;
  int expand = style != nullptr &&
               Layout_Style_propHasValue(style, Edr_StyleP_Display, Edr_StyleV_KeldaInlineExpand);
  if (expand || state->mode != 0) {
    int err = Layout_getViewSize(view, &width, &height);
    if (err != 0) return err;
  } else if (style != nullptr) {
    Layout_Style_getRelOrAbsLength(style, Edr_StyleP_Width, &width, state->containingWidth);
    int32_t base = state->area.y0 == (int32_t)0x80000000 ? state->containingWidth
                                                          : state->area.y1 - state->area.y0;
    Layout_Style_getRelOrAbsLength(style, Edr_StyleP_Height, &height, base);
  }
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  Layout_CurrentBlock *cb = &state->block;
  int64_t free = (int64_t)cb->lineEndX - cb->lineStartX;
  Wasp_Transform scale = {0x10000, 0, 0, 0x10000, 0, 0};
  int scaled = 0;
  if (free < width) {
    int lineHasContent = free < state->containingWidth;
    if (lineHasContent && item->requeueCount < 50) {
      if (iter == nullptr) return Layout_Status_NoRoom;
      item->requeueCount++;
      int err = Layout_Iter_requeueFrom(iter, item);
      return err != 0 ? err : Layout_Status_NoRoom;
    }
    if (state->mode != 0 && free > 0) {
      // A reflowable document is laid out to the width; others are scaled.
      if (data->document != nullptr && Edr_Internal_Class_test(data->document, 1)) {
        width = (int32_t)free;
      } else {
        Layout_View_scaleToWidth((int32_t)free, &width, &height, &scale);
        scaled = 1;
      }
    }
  }
  Layout_Container *root = state->container;
  dropOldContainer(root, view);
  Layout_Container *c = nullptr;
  int err = Layout_Container_create(&c, root, view);
  if (err != 0) return err;
  if (scaled) {
    c->transform = (Wasp_Transform *)Pal_Mem_malloc(sizeof(Wasp_Transform));
    if (c->transform == nullptr) {
      Edr_Layout_destroyContainerList(c);
      return 1;
    }
    *c->transform = scale;
  }
  // The container stays with its placeholder, which the line moves.
  err = Layout_boxForCntr(state, state->lineList, view, style, width, height, nullptr, c);
  if (err != 0) {
    Edr_Layout_destroyContainerList(c);
    return err;
  }
  c->next = root->next;
  root->next = c;
  return 0;
}

} // namespace

/* ---- scaled inline groups ------------------------------------------------------------ */

namespace {

// An invisible box of w x h placed in the line: the canvas drawings are
// scaled onto. *canvas is the placed object (owned by the line list).
int placeCanvas(Layout_State *state, const Edr_Style_Context *style, Edr_Obj source, int32_t w,
                int32_t h, Edr_Layout_StaticObject **canvas) {
  *canvas = nullptr;
  Edr_Layout_StaticObject *o = hiddenBox(source, w, h);
  if (o == nullptr) return 1;
  Layout_Utils_placeInlineObject(o, style, &state->block.lineStartX, &state->block.lineEndX, 0, 0);
  if (Edr_Layout_List_setZorder(state->lineList, Layout_ZOrder_Normal) == nullptr) {
    Edr_Layout_StaticObject_destroy(o);
    return 1;
  }
  Edr_Layout_storeObject(state, state->lineList, o, 0);
  *canvas = o;
  return 0;
}

// A group without a type of its own (a plain group) only holds other
// objects: it is not a drawing even when it starts with a path.
int isPlainContainer(Edr_Obj group) {
  const Edr_Group *g = Edr_getGroupData(group);
  return g != nullptr && g->type == 0;
}

// The fill of the drawing (a group whose first child is a path) scaled onto
// the canvas: both axes by the canvas's width over the group's Width when
// those differ, or each on its own (canvas over drawing size) when the
// group's EmptyCells is Show; the y axis flipped so that the drawing's top
// is the canvas's top; cut to the canvas.
int drawOnCanvas(Layout_State *state, const Layout_Item *group, Edr_Obj drawing,
                 const Edr_Layout_StaticObject *canvas, Edr_Layout_List *list) {
  Edr_Style_Context *ds = nullptr;
  int err = Edr_Style_Context_create(state->doc, &ds, group->style, drawing);
  if (err != 0) return err;
  Layout_Item pathItem = {ds, Edr_getFirstObjectInGroup(drawing), 0, 0, 0, 0};
  Edr_Layout_StaticObject *stroke = nullptr, *fill = nullptr;
  err = Layout_makePathObjects(state, &pathItem, &stroke, &fill);
  Edr_Style_Context_destroy(ds);
  Layout_PathObject_destroy(stroke); // the drawing's stroke is not used here
  if (err != 0 || fill == nullptr) return err;
  BoundingBox pb = fill->box;
  int32_t cw = canvas->box.x1 - canvas->box.x0, ch = canvas->box.y1 - canvas->box.y0;
  int32_t pw = pb.x1 - pb.x0, ph = pb.y1 - pb.y0;
  int64_t sx = 0x10000, sy = 0x10000;
  int32_t width = 0;
  if (Layout_Style_propHasValue(group->style, Edr_StyleP_EmptyCells, Edr_StyleV_Show)) {
    if (pw > 0) sx = ((int64_t)cw << 16) / pw;
    if (ph > 0) sy = ((int64_t)ch << 16) / ph;
  } else if (Layout_Style_getLength(group->style, Edr_StyleP_Width, &width) && width > 0 &&
             width != cw) {
    sx = sy = ((int64_t)cw << 16) / width;
  }
  // Saturated here, so that the offsets below stay within 64 bits.
  sx = Layout_sat(sx);
  sy = Layout_sat(sy);
  Wasp_Transform *t = (Wasp_Transform *)Pal_Mem_malloc(sizeof(Wasp_Transform));
  if (t == nullptr) {
    Layout_PathObject_destroy(fill);
    return 1;
  }
  // x' = sx (x - x0); y' = ch - sy (y - y0): the drawing's first row at the
  // canvas's top.
  *t = Wasp_Transform{(int32_t)sx, 0, 0, (int32_t)-sy, Layout_sat(-(sx * pb.x0 >> 16)),
                      Layout_sat(ch + (sy * pb.y0 >> 16))};
  Pal_Mem_free(fill->transform);
  fill->transform = t;
  err = fill->kind->getBBox(state->ctx, fill, &fill->box);
  if (err != 0) {
    Layout_PathObject_destroy(fill);
    return err;
  }
  BoundingBox &b = fill->box;
  if (b.x0 < 0) b.x0 = 0;
  if (b.y0 < 0) b.y0 = 0;
  if (b.x1 > cw) b.x1 = cw;
  if (b.y1 > ch) b.y1 = ch;
  fill->dx = canvas->dx + canvas->box.x0;
  fill->dy = canvas->dy + canvas->box.y0;
  if (Edr_Layout_List_setZorder(list, Layout_ZOrder_Normal) == nullptr) {
    Layout_PathObject_destroy(fill);
    return 1;
  }
  Edr_Layout_storeObject(state, list, fill, Layout_Store_AtBeginning);
  return 0;
}

// An empty group of a set size: an empty box of that size in the line.
int keepEmptyGroupRoom(Layout_State *state, const Layout_Item *item, const Layout_Edges &m) {
  const Edr_Style_Context *style = item->style;
  Layout_CurrentBlock *cb = &state->block;
  int32_t w = 0, h = 0;
  if (style == nullptr || !Layout_Style_getLength(style, Edr_StyleP_Width, &w) ||
      !Layout_Style_getLength(style, Edr_StyleP_Height, &h) || w <= 0 || h <= 0)
    return 0;
  Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_Box, 0);
  if (o == nullptr) return 1;
  o->box = BoundingBox{0, 0, w, h};
  o->source = item->object;
  if (Layout_Style_isHidden(style, 0, (state->flags & Layout_Flag_Hidden) != 0))
    o->flags1 |= Layout_Flag1_Hidden;
  Layout_BoxPart *part = (Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
  for (int i = 0; i < 4; i++) part->sides[i] = Layout_BorderSide{0, Layout_Colour{0, 0, 0, 255}, 0};
  part->fillKind = Layout_Fill_Colour;
  part->fill.colour = Layout_Colour{0, 0, 0, 0};
  Layout_Utils_placeInlineObject(o, style, &cb->lineStartX, &cb->lineEndX, m.left, m.right);
  if (Edr_Layout_List_setZorder(state->lineList, Layout_ZOrder_Normal) == nullptr) {
    Edr_Layout_StaticObject_destroy(o);
    return 1;
  }
  Edr_Layout_storeObject(state, state->lineList, o, 0);
  return 0;
}

// The group's border and background around its pictures, views and
// canvas (what own holds), under them in the line.
int borderAround(Layout_State *state, Edr_Layout_List *line, Edr_Layout_List *own, const Edr_Style_Context *style,
                 Edr_Obj group, const Layout_Edges &p, const Layout_Edges &b) {
  BoundingBox around;
  Edr_Layout_List_getBoundingBox(own, &around);
  if (around.x0 > around.x1 || around.y0 > around.y1) return 0;
  around.x0 = Layout_sat((int64_t)around.x0 - p.left - b.left);
  around.x1 = Layout_sat((int64_t)around.x1 + p.right + b.right);
  around.y0 = Layout_sat((int64_t)around.y0 - p.bottom - b.bottom);
  around.y1 = Layout_sat((int64_t)around.y1 + p.top + b.top);
  Edr_Layout_StaticObject *border = nullptr;
  int e = Layout_Utils_makeBorderObject(state, line, style, group, &around, &b, 0, 0, 0, &border);
  if (e == 0 && border != nullptr) {
    if (Edr_Layout_List_setZorder(line, 0) == nullptr) {
      Edr_Layout_StaticObject_destroy(border);
      e = 1;
    } else {
      Edr_Layout_storeObject(state, line, border, 0);
    }
    if (Edr_Layout_List_setZorder(line, Layout_ZOrder_Normal) == nullptr) e = 1;
  }
  return e;
}

} // namespace

int Layout_processInlineScale(Layout_State *state, Layout_Iter *iter, Layout_Item *item) {
  const Edr_Style_Context *style = item->style;
  Layout_Edges m = {}, b = {}, p = {};
  if (style != nullptr) Layout_Style_getMargins(style, &m, &b, &p, state->containingWidth);
  Layout_CurrentBlock *cb = &state->block;
  Edr_Obj first = Edr_getFirstObjectInGroup(item->object);
  // An empty group of a set size keeps its room in the line.
  if (first == nullptr) return keepEmptyGroupRoom(state, item, m);
  // The pictures and views of the group, one after the other in the line,
  // inside the group's margin, border and padding.
  int rtl = style != nullptr && Layout_Style_propHasValue(style, Edr_StyleP_Direction, Edr_StyleV_Rtl);
  int32_t startExtra = Layout_sat((int64_t)m.left + b.left + p.left);
  int32_t endExtra = Layout_sat((int64_t)m.right + b.right + p.right);
  int32_t savedStart = cb->lineStartX, savedEnd = cb->lineEndX;
  if (rtl)
    cb->lineEndX = Layout_sat((int64_t)cb->lineEndX - startExtra);
  else
    cb->lineStartX = Layout_sat((int64_t)cb->lineStartX + startExtra);
  // The group's objects gather in a list of their own so that the border
  // and background can be drawn around them, under them, in the line.
  Edr_Layout_List *line = state->lineList;
  Edr_Layout_List *own = Edr_Layout_List_create();
  if (own == nullptr) return 1;
  state->lineList = own;
  int placed = 0, err = 0, requeued = 0;
  Edr_Layout_StaticObject *canvas = nullptr; // the placed canvas, owned by the line list
  Edr_Layout_List *drawings = nullptr;       // drawings scaled onto it
  for (Edr_Obj child = first; child != nullptr && err == 0; child = Edr_getNextObjectInGroup(child)) {
    Edr_ObjectType t = Edr_getObjectType(child);
    Edr_Obj firstOfChild = t == Edr_ObjectType_Group ? Edr_getFirstObjectInGroup(child) : nullptr;
    if (firstOfChild != nullptr && Edr_getObjectType(firstOfChild) == Edr_ObjectType_Path &&
        !isPlainContainer(child)) {
      // A drawing: onto the canvas, made of the group's size when nothing
      // was placed yet.
      int32_t w = 0, h = 0;
      if (canvas == nullptr && !placed && style != nullptr &&
          Layout_Style_getLength(style, Edr_StyleP_Width, &w) &&
          Layout_Style_getLength(style, Edr_StyleP_Height, &h) && w > 0 && h > 0) {
        err = placeCanvas(state, style, item->object, w, h, &canvas);
        if (err != 0) break;
        placed = 1;
      }
      if (canvas != nullptr) {
        if (drawings == nullptr) {
          drawings = Edr_Layout_List_create();
          if (drawings == nullptr) {
            err = 1;
            break;
          }
        }
        err = drawOnCanvas(state, item, child, canvas, drawings);
      }
      continue;
    }
    if (t != Edr_ObjectType_View && t != Edr_ObjectType_Image) break; // anything else ends it
    // Pictures and views take the group's style.
    Edr_Style_Context *cs = item->style;
    if (cs != nullptr) Edr_Style_Context_newRef(cs);
    Layout_Item ci = {cs, child, 0, 0, 0, item->requeueCount};
    int r, lineFull = 0;
    if (t == Edr_ObjectType_View) {
      r = inlineView(state, nullptr, &ci, child);
    } else {
      // The group goes to the next line when its first picture does not fit
      // after what the line holds. Otherwise a picture too wide is placed
      // all the same in pages and ends the line; in the flow modes it is
      // fitted to what is left of the line.
      r = -1;
      if (!placed && iter != nullptr && item->requeueCount < 50 &&
          (int64_t)savedEnd - savedStart < state->containingWidth) {
        int32_t w = 0;
        r = Layout_Image_getWidth(state, &ci, &w);
        if (r == 0) r = (int64_t)cb->lineEndX - cb->lineStartX < w ? Layout_Status_NoRoom : -1;
      }
      if (r == -1) {
        r = Layout_processImageWithin(state, iter, &ci, 0x7FFFFFFE);
        if (r == Layout_Status_NoRoom) {
          lineFull = 1;
          int64_t free = (int64_t)cb->lineEndX - cb->lineStartX;
          r = 0;
          if (state->mode != 0 && free > 0) {
            r = Layout_processImageWithin(state, iter, &ci, (int32_t)free);
            if (r == Layout_Status_NoRoom) r = 0;
          }
        }
      }
    }
    Edr_Style_Context_destroy(cs);
    if (lineFull) {
      placed = 1;
      if (r == 0) r = Layout_Status_NoRoom;
      err = r;
      break;
    }
    if (r == Layout_Status_NoRoom) {
      if (!placed && iter != nullptr && (int64_t)savedEnd - savedStart < state->containingWidth &&
          item->requeueCount < 50) {
        // Nothing of the group fits after what the line holds: next line.
        cb->lineStartX = savedStart;
        cb->lineEndX = savedEnd;
        item->requeueCount++;
        err = Layout_Iter_requeueFrom(iter, item);
        if (err == 0) err = Layout_Status_NoRoom;
        requeued = 1;
      }
      break;
    }
    if (r != 0) {
      err = r;
      break;
    }
    placed = 1;
  }
  state->lineList = line;
  if (placed && !requeued && (err == 0 || err == Layout_Status_NoRoom) && style != nullptr) {
    int e = borderAround(state, line, own, style, item->object, p, b);
    if (e != 0) err = e;
  }
  // The line list owns what was placed, whatever happened.
  if (Edr_Layout_List_concatenate(line, own) != 0) {
    Edr_Layout_List_destroyContent(own);
    if (err == 0 || err == Layout_Status_NoRoom) err = 1;
  }
  Edr_Layout_List_destroy(own);
  if (drawings != nullptr) {
    if (err == 0 || err == Layout_Status_NoRoom) {
      int e = Edr_Layout_List_concatenate(line, drawings);
      if (e != 0) err = e;
    }
    if (err != 0 && err != Layout_Status_NoRoom) Edr_Layout_List_destroyContent(drawings);
    Edr_Layout_List_destroy(drawings);
  }
  if (requeued) return err;
  if (rtl)
    cb->lineEndX = Layout_sat((int64_t)cb->lineEndX - endExtra);
  else
    cb->lineStartX = Layout_sat((int64_t)cb->lineStartX + endExtra);
  return err;
}

/* ---- framesets ----------------------------------------------------------------------- */

namespace {

const int MaxFramesetDepth = 16;

int isFrameset(int32_t display) {
  return display == Edr_StyleV_KeldaFramesVertical || display == Edr_StyleV_KeldaFramesHorizontal;
}

// One frame's view at position, b inside the frame's border B.
int placeFrame(Layout_State *state, Edr_Obj view, const Layout_BorderSide *B, int32_t b,
               const Point *position, int32_t *width, int32_t *height) {
  int err = Layout_getViewSize(view, width, height);
  if (err != 0) return err;
  Layout_Container *root = state->container;
  if (root == nullptr) return 0;
  Wasp_Transform scale = {0x10000, 0, 0, 0x10000, 0, 0};
  int scaled = 0;
  int64_t left = (int64_t)state->area.x1 - position->x;
  if (state->mode != 0 && left > 0 && *width > left) {
    Layout_View_scaleToWidth((int32_t)left, width, height, &scale);
    scaled = 1;
  }
  dropOldContainer(root, view);
  Layout_Container *c = nullptr;
  err = Layout_Container_create(&c, root, view);
  if (err != 0) return err;
  if (scaled) {
    c->transform = (Wasp_Transform *)Pal_Mem_malloc(sizeof(Wasp_Transform));
    if (c->transform == nullptr) {
      Edr_Layout_destroyContainerList(c);
      return 1;
    }
    *c->transform = scale;
  }
  int32_t x = position->x, y = position->y;
  c->box = BoundingBox{Layout_sat(x + (int64_t)b), Layout_sat((int64_t)y - b - *height),
                       Layout_sat((int64_t)x + b + *width), Layout_sat((int64_t)y - b)};
  Layout_Box_join(&state->blockBox, &c->box);
  if (state->doc != nullptr && !state->doc->isRoot && state->list != nullptr) {
    // The frame's border around the view.
    Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_Box, 0);
    if (o == nullptr) {
      Edr_Layout_destroyContainerList(c);
      return 1;
    }
    o->box = BoundingBox{0, Layout_sat(-(int64_t)*height - 2 * (int64_t)b), Layout_sat((int64_t)*width + 2 * (int64_t)b), 0};
    o->dx = x;
    o->dy = y;
    o->source = view;
    Layout_BoxPart *part = (Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
    for (int i = 0; i < 4; i++) part->sides[i] = *B;
    part->fillKind = Layout_Fill_Colour;
    part->fill.colour = Layout_Colour{0, 0, 0, 0};
    if (Edr_Layout_List_setZorder(state->list, Layout_ZOrder_Normal) == nullptr) {
      Edr_Layout_StaticObject_destroy(o);
      Edr_Layout_destroyContainerList(c);
      return 1;
    }
    Edr_Layout_storeObject(state, state->list, o, 0);
  }
  c->next = root->next;
  root->next = c;
  return 0;
}

} // namespace

int Layout_processFrames(Layout_State *state, const Layout_Item *item, int32_t display,
                         Point *position, Point *size, int depth) {
  if (size != nullptr) *size = Point{0, 0};
  if (item == nullptr || item->object == nullptr || depth >= MaxFramesetDepth) return 0;
  int horizontal = display == Edr_StyleV_KeldaFramesHorizontal && state->mode == 0;
  const int32_t x0 = position->x, y0 = position->y;
  int64_t cross = 0;
  int err = 0;
  for (Edr_Obj child = Edr_getFirstObjectInGroup(item->object); child != nullptr && err == 0;
       child = Edr_getNextObjectInGroup(child)) {
    if (Edr_getObjectType(child) != Edr_ObjectType_Group) continue;
    Edr_Style_Context *cs = nullptr;
    err = Edr_Style_Context_create(state->doc, &cs, item->style, child);
    if (err != 0) break;
    Layout_BorderSide B = {0, Layout_Colour{0, 0, 0, 255}, 0};
    int32_t b = 0;
    if (Layout_setOneBorder(&B, cs, Edr_StyleP_BorderTopStyle) && B.stroke != 0 && B.width > 0)
      b = B.width;
    else
      B = Layout_BorderSide{0, Layout_Colour{0, 0, 0, 255}, 0};
    int32_t childDisplay = 0;
    Layout_Style_getValue(cs, Edr_StyleP_Display, &childDisplay);
    int32_t w = 0, h = 0;
    int placed = 0;
    if (isFrameset(childDisplay)) {
      Layout_Item nested = {cs, child, 0, 0, 0, 0};
      Point p = *position, sz = {0, 0};
      err = Layout_processFrames(state, &nested, childDisplay, &p, &sz, depth + 1);
      w = sz.x;
      h = sz.y;
      b = 0;
      placed = 1;
    } else {
      Edr_Obj view = Edr_getFirstObjectInGroup(child);
      if (view != nullptr && Edr_getObjectType(view) == Edr_ObjectType_View) {
        if (state->mode == 2 && state->tabularContext != nullptr) {
          err = Layout_processViewTessalin(state, view);
        } else {
          err = placeFrame(state, view, &B, b, position, &w, &h);
          placed = 1;
        }
      }
    }
    Edr_Style_Context_destroy(cs);
    if (err != 0 || !placed) continue;
    int64_t along = horizontal ? (int64_t)w + 2 * (int64_t)b : (int64_t)h + 2 * (int64_t)b;
    int64_t across = horizontal ? (int64_t)h + 2 * (int64_t)b : (int64_t)w + 2 * (int64_t)b;
    if (across > cross) cross = across;
    if (horizontal)
      position->x = Layout_sat(position->x + along);
    else
      position->y = Layout_sat(position->y - along);
  }
  if (size != nullptr) {
    int32_t c = Layout_sat(cross);
    *size = horizontal ? Point{Layout_sat((int64_t)position->x - x0), c}
                       : Point{c, Layout_sat((int64_t)y0 - position->y)};
  }
  return err;
}

int Layout_processFrameset(Layout_State **state, Edr_Style_Context *style, Edr_Obj frameset,
                           int32_t display, Margin *margin) {
  Layout_State *s = *state;
  if (s->packer == nullptr) return 0;
  BoundingBox *a = nullptr;
  Packer_firstFreeArea(s->packer, &a, Packer_LeftToRight);
  if (a == nullptr) return Layout_Status_NoRoom;
  Point position = {a->x0, Layout_sat((int64_t)a->y1 - Margin_value(margin))};
  const int32_t top = position.y;
  Layout_Item item = {style, frameset, 0, 0, 0, 0};
  Point size = {0, 0};
  int err = Layout_processFrames(s, &item, display, &position, &size, 0);
  if (err != 0) return err;
  Margin_interrupt(margin);
  if (size.y <= 0) return 0;
  // Nothing flows beside the frameset.
  BoundingBox band = {(int32_t)0x80000000, Layout_sat((int64_t)top - size.y), 0x7FFFFFFF, 0x7FFFFFFF};
  return Packer_place(s->packer, &band);
}
