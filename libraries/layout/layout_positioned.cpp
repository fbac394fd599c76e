// Positioned content: objects placed at explicit origins instead of flowing
// (the texts, pictures and shapes of slides and drawings). An inline style
// object holding positioned origins sets the origin; each text, image or
// path that follows is placed at the origin, texts aligned on it by their
// TextAlign and VerticalAlign; block-level groups become text boxes there.
#include <stddef.h>

#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/fonts/font.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/number.h"
#include "libraries/layout/layout_flow.h"
#include "libraries/layout/layout_status.h"
#include "libraries/layout/layout_style.h"
#include "libraries/layout/packer.h"
#include "libraries/layout/path_object.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/render/compact_path.h"
#include "libraries/render/layout_objects.h"
#include "libraries/styles/edr_style.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_values.h"

namespace {

int32_t valueOf(const Edr_Style_Context *style, int32_t property) {
  int32_t v = 0;
  if (style != nullptr) Layout_Style_getValue(style, property, &v);
  return v;
}

// The item's text from its offset, or its page number in the style's
// numbering; *owned receives a copy to free for the page number.
const uint16_t *itemText(const Layout_State *s, const Layout_Item *item, int32_t *length,
                         uint16_t **owned, int *err) {
  *length = 0;
  *owned = nullptr;
  *err = 0;
  int32_t insert = valueOf(item->style, Edr_StyleP_KeldaInsertPageNumber);
  if (insert != 0 && insert != Edr_StyleV_None) {
    const Layout_PageSequence *rec = s->pageSequence;
    int32_t value = rec != nullptr ? rec->page + rec->docPageBase + 1 : 1;
    int32_t n = Number_num2string(value, insert, nullptr);
    if (n <= 0 || item->offset >= n) return nullptr;
    uint16_t *number = (uint16_t *)Pal_Mem_malloc(sizeof(uint16_t) * (size_t)(n + 1));
    if (number == nullptr) {
      *err = 1;
      return nullptr;
    }
    Number_num2string(value, insert, number);
    number[n] = 0;
    *owned = number;
    *length = n - item->offset;
    return number + item->offset;
  }
  Edr_Text *t = Edr_getTextData(item->object);
  if (t == nullptr || item->offset >= t->length || (t->chars == nullptr && t->length <= 0)) return nullptr;
  *length = t->length - item->offset;
  if (t->chars == nullptr) {
    // A narrow text: its 16-bit form, the caller's to free.
    *owned = Edr_Text_dupChars(t, item->offset, *length);
    if (*owned == nullptr) *err = 1;
    return *owned;
  }
  return t->chars + item->offset;
}

// A text object for the item's text at (x, y), aligned on that point by the
// style's TextAlign and VerticalAlign; with a transform the alignment offset
// is transformed too and the text takes the transform. *out null for an
// empty text.
int positionedText(Layout_State *s, const Layout_Item *item, int32_t x, int32_t y,
                   const Wasp_Transform *transform, Edr_Layout_StaticObject **out) {
  *out = nullptr;
  int32_t length = 0;
  uint16_t *number = nullptr;
  int err = 0;
  const uint16_t *text = itemText(s, item, &length, &number, &err);
  if (text == nullptr || length <= 0) {
    Pal_Mem_free(number);
    return err;
  }
  Layout_TextAttrs attrs;
  Edr_Layout_StaticObject *o = nullptr;
  Layout_TextPart *part = nullptr;
  int32_t box[4] = {};
  int fit = 0;
  err = Layout_getTextAttrs(s, item->style, &attrs);
  if (err == 0) {
    Font_Decoration deco;
    Layout_TextAttrs_decoration(&attrs, &deco);
    err = Font_measureText(attrs.font, attrs.fontSize, attrs.decoration, &deco, Font_NoLimit, text,
                           length, attrs.letterSpacing, attrs.wordSpacing, &fit, box);
  }
  if (err == 0) {
    o = Edr_Layout_StaticObject_create(LayoutObject_Text, 0);
    if (o == nullptr) err = 1;
  }
  if (err == 0) {
    part = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
    o->flags1 |= Layout_Flag1_OwnsData;
    if (number != nullptr && item->offset == 0) {
      part->text = number;
      number = nullptr;
    } else {
      part->text = (uint16_t *)Pal_Mem_malloc(sizeof(uint16_t) * (size_t)(length + 1));
      if (part->text == nullptr) {
        err = 1;
      } else {
        for (int32_t i = 0; i < length; i++) part->text[i] = text[i];
        part->text[length] = 0;
      }
    }
    part->length = length;
  }
  Pal_Mem_free(number);
  if (err == 0 && Layout_TextAttrs_getCached(&s->layoutContext->cache, &attrs, &part->attrs) != 0)
    err = 1;
  if (err != 0) {
    Edr_Layout_StaticObject_destroy(o);
    return err;
  }
  o->flags2 |= Layout_Flag2_CachedAttrs;
  Layout_Style_getColor(item->style, Edr_StyleP_Color, &part->colour, 1);
  if (Layout_Style_isHidden(item->style, 0, (s->flags & Layout_Flag_Hidden) != 0))
    o->flags1 |= Layout_Flag1_Hidden;
  o->source = item->object;
  o->box = BoundingBox{0, box[1], box[2] - box[0], box[3]};
  int32_t w = o->box.x1 - o->box.x0;
  int32_t align = Layout_Style_getTextAlign(item->style);
  int32_t dx = align == Edr_StyleV_Center ? -(w / 2) : align == Edr_StyleV_Right ? -o->box.x1 : 0;
  int32_t va = valueOf(item->style, Edr_StyleP_VerticalAlign);
  int32_t dy = va == Edr_StyleV_Middle   ? (o->box.y1 - o->box.y0) / 2
               : va == Edr_StyleV_Top    ? o->box.y1
               : va == Edr_StyleV_Bottom ? o->box.y0
                                         : 0;
  Point offset = {dx, -dy};
  if (transform != nullptr) {
    Point turned;
    Wasp_Transform_transformPoint(&turned, offset, transform);
    offset = turned;
    err = Layout_copyTransform(s, o, transform);
    if (err != 0) {
      Edr_Layout_StaticObject_destroy(o);
      return err;
    }
  }
  o->dx = Layout_sat((int64_t)x + offset.x);
  o->dy = Layout_sat((int64_t)y + offset.y);
  *out = o;
  return 0;
}

// A compact-text object for the item's compact text, in the style's text
// attributes (white space kept as it is, unkerned) and colour. *out null
// when it has no extent.
int compactText(Layout_State *s, const Layout_Item *item, Edr_Layout_StaticObject **out) {
  *out = nullptr;
  Edr_CompactText *data = Edr_getCompactTextData(item->object);
  if (data == nullptr || data->length <= 0) return 0;
  Layout_TextAttrs attrs;
  int err = Layout_getTextAttrs(s, item->style, &attrs);
  if (err != 0) return err;
  // The runs were placed by their maker, which measured them without
  // kerning: drawing them kerned would move glyphs off those places.
  attrs.decoration &= ~(uint32_t)(Layout_Text_Collapse | Layout_Text_Kern);
  Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_CompactText, 0);
  if (o == nullptr) return 1;
  Layout_CompactTextPart *part = (Layout_CompactTextPart *)Edr_Layout_StaticObject_part(o);
  if (Layout_TextAttrs_getCached(&s->layoutContext->cache, &attrs, &part->attrs) != 0) {
    Edr_Layout_StaticObject_destroy(o);
    return 1;
  }
  o->flags2 |= Layout_Flag2_CachedAttrs;
  Layout_Style_getColor(item->style, Edr_StyleP_Color, &part->colour, 1);
  part->data = data->bytes; // the document's
  part->length = data->length;
  part->mode = valueOf(item->style, Edr_StyleP_Direction);
  o->source = item->object;
  if (Layout_Style_isHidden(item->style, 0, (s->flags & Layout_Flag_Hidden) != 0))
    o->flags1 |= Layout_Flag1_Hidden;
  err = o->kind->getBBox(s->ctx, o, &o->box);
  if (err != 0 || o->box.x0 >= o->box.x1 || o->box.y0 >= o->box.y1) {
    Edr_Layout_StaticObject_destroy(o);
    return err == 1 ? 1 : 0; // a text that cannot be measured shows nothing
  }
  *out = o;
  return 0;
}

// A compact drawing: the object points at the document's block, which has
// the drawable layout from its box on. *out null when it has no extent.
static_assert(offsetof(Edr_CompactPathBlock, count) - offsetof(Edr_CompactPathBlock, box) ==
                      4 * sizeof(int32_t) &&
                  offsetof(Edr_CompactPathBlock, words) - offsetof(Edr_CompactPathBlock, box) ==
                      CompactPath_BlockHead * sizeof(int32_t),
              "a document block is drawable from its box on");

int compactPath(Layout_State *s, const Layout_Item *item, Edr_Layout_StaticObject **out) {
  *out = nullptr;
  Edr_CompactPathBlock *block = *Edr_getCompactPathData(item->object);
  if (block == nullptr || block->count <= 0) return 0;
  Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_CompactPath, 0);
  if (o == nullptr) return 1;
  ((Layout_CompactPathPart *)Edr_Layout_StaticObject_part(o))->block = block->box;
  o->source = item->object;
  if (Layout_Style_isHidden(item->style, 0, (s->flags & Layout_Flag_Hidden) != 0))
    o->flags1 |= Layout_Flag1_Hidden;
  int err = o->kind->getBBox(s->ctx, o, &o->box);
  if (err != 0 || o->box.x0 >= o->box.x1 || o->box.y0 >= o->box.y1) {
    Edr_Layout_StaticObject_destroy(o);
    return err;
  }
  *out = o;
  return 0;
}

// Joins the object's placed box, cut to the clip box when that is valid,
// into box.
void joinClipped(BoundingBox *box, const Edr_Layout_StaticObject *o, const BoundingBox *clip) {
  BoundingBox b = {Layout_sat((int64_t)o->box.x0 + o->dx), Layout_sat((int64_t)o->box.y0 + o->dy),
                   Layout_sat((int64_t)o->box.x1 + o->dx), Layout_sat((int64_t)o->box.y1 + o->dy)};
  if (Layout_Box_valid(clip)) {
    if (b.x0 < clip->x0) b.x0 = clip->x0;
    if (b.y0 < clip->y0) b.y0 = clip->y0;
    if (b.x1 > clip->x1) b.x1 = clip->x1;
    if (b.y1 > clip->y1) b.y1 = clip->y1;
    if (b.x0 > b.x1 || b.y0 > b.y1) return; // clipped away
  }
  Layout_Box_join(box, &b);
}

} // namespace

int Layout_copyTransform(Layout_State *state, Edr_Layout_StaticObject *object,
                         const Wasp_Transform *transform) {
  if (transform == nullptr) return 0;
  if (object->transform != nullptr) {
    Wasp_Transform_update(object->transform, transform);
  } else if (Wasp_Transform_dup(transform, &object->transform) != 0) {
    return 1;
  }
  int err = object->kind->getBBox(state->ctx, object, &object->box);
  if (err != 0) {
    Pal_Mem_free(object->transform);
    object->transform = nullptr;
  }
  return err;
}

int Layout_handlePositionedOrigins(Layout_State **state, Layout_Iter *iter,
                                   Edr_Style_Context *style, int32_t x, int32_t y, int flipImages,
                                   int transformOrigins) {
  Layout_State *s = *state;
  Edr_Layout_List *savedList = s->list;
  Edr_Layout_List *own = nullptr;
  int32_t z = 0;
  if (style != nullptr && Layout_Style_getNumber(style, Edr_StyleP_Zindex, &z)) {
    own = Edr_Layout_List_create();
    if (own == nullptr) return 1;
    s->list = own;
  }
  int32_t ox = 0, oy = 0;
  int err = 0;
  uint32_t count = 0;
  BoundingBox clipBox; // the last clip pushed here
  Layout_Box_invalidate(&clipBox);
  for (;;) {
    Layout_Item item = {};
    err = Layout_Iter_getNextObj(iter, &item);
    if (err != 0 || item.object == nullptr) break;
    if (++count % 256 == 0) Pal_Thread_allowYield(s->ctx);
    int32_t px = Layout_sat((int64_t)x + ox), py = Layout_sat(-((int64_t)y + oy));
    Edr_ObjectType type = Edr_getObjectType(item.object);
    if (type == Edr_ObjectType_Group) {
      if (s->mode != 2 && Layout_isBlockLevel(item.style, item.object)) {
        err = Layout_processTextBox(state, &item, px, py);
        s = *state;
        if (err != 0) break;
      }
      continue;
    }
    const Wasp_Transform *T =
        item.style != nullptr
            ? (const Wasp_Transform *)Layout_Style_getTransform(item.style, Edr_StyleP_KeldaTransform)
            : nullptr;
    if (type == Edr_ObjectType_Style) {
      const Edr_Style_Property *p = Edr_getStyleData(item.object);
      if (p == nullptr) continue;
      if (p->type == Edr_StyleP_KeldaClipPath) {
        const int32_t at[2] = {px, py};
        BoundingBox box;
        Layout_Box_invalidate(&box);
        err = Layout_processClip(s, item.object, T, at, &box);
        if (err != 0) break;
        clipBox = box; // a pop leaves no clip box
      } else if (p->type == Edr_StyleP_Position && p->valueCode == Edr_StyleV__PositionedOrigins) {
        Point origin = {p->value.i, p->extra.i};
        if (transformOrigins && T != nullptr) Wasp_Transform_transformPoint(&origin, origin, T);
        ox = origin.x;
        oy = origin.y;
      }
      continue;
    }
    Edr_Layout_StaticObject *objects[2] = {nullptr, nullptr};
    if (type == Edr_ObjectType_Text) {
      err = positionedText(s, &item, px, py, T, &objects[0]);
    } else if (type == Edr_ObjectType_Image) {
      err = Layout_makeImageUrlObject(s, &objects[0], &item);
      if (err == 0)
        err = T != nullptr ? Layout_copyTransform(s, objects[0], T)
                           : Layout_applyScalingToImage(s, item.style, objects[0], 0, 0);
      if (err == Layout_Status_NothingToShow) {
        Edr_Layout_StaticObject_destroy(objects[0]);
        objects[0] = nullptr;
        err = 0;
      } else if (err == 0) {
        // Hanging from the origin, or standing on it.
        objects[0]->dx = Layout_sat((int64_t)px - objects[0]->box.x0);
        objects[0]->dy = Layout_sat((int64_t)py - (flipImages ? objects[0]->box.y1 : objects[0]->box.y0));
      }
    } else if (type == Edr_ObjectType_Path || type == Edr_ObjectType_CompactText ||
               type == Edr_ObjectType_CompactPath) {
      if (type == Edr_ObjectType_Path) // the fill first, so that the outline is drawn over it
        err = Layout_makePathObjects(s, &item, &objects[1], &objects[0]);
      else if (type == Edr_ObjectType_CompactText)
        err = compactText(s, &item, &objects[0]);
      else
        err = compactPath(s, &item, &objects[0]);
      for (Edr_Layout_StaticObject *&o : objects) {
        if (err != 0 || o == nullptr) continue;
        err = Layout_copyTransform(s, o, T);
        o->dx = px;
        o->dy = py;
      }
    }
    if (err == 0 && (objects[0] != nullptr || objects[1] != nullptr) &&
        Edr_Layout_List_setZorder(s->list, Layout_ZOrder_Normal) == nullptr)
      err = 1;
    if (err != 0) {
      for (Edr_Layout_StaticObject *o : objects) Edr_Layout_StaticObject_destroy(o);
      break;
    }
    for (Edr_Layout_StaticObject *o : objects) {
      if (o == nullptr) continue;
      Edr_Layout_storeObject(s, s->list, o, 0);
      joinClipped(&s->blockBox, o, &clipBox);
    }
  }
  s = *state;
  s->list = savedList;
  if (own != nullptr) {
    if (err == 0) {
      Edr_Layout_List_foldZordering(own, Edr_Layout_ZOrderFromCssZIndex(z), 0);
      err = Edr_Layout_List_concatenate(s->list, own);
    }
    if (err != 0) Edr_Layout_List_destroyContent(own);
    Edr_Layout_List_destroy(own);
  }
  return err;
}

namespace {

bool isWrapping(int32_t w) {
  return w == Edr_StyleV_Square || w == Edr_StyleV_Tight || w == Edr_StyleV_Behind ||
         w == Edr_StyleV_Front || w == Edr_StyleV_TopAndBottom || w == Edr_StyleV_Through;
}

int32_t lengthOr0(const Edr_Style_Context *style, int32_t property) {
  int32_t v = 0;
  return Layout_Style_getLength(style, property, &v) ? v : 0;
}

// Lays one anchored shape out, or the rest of one after a group in it, and
// reserves its area. iter hands out the shape's content; it is stopped at
// groups and at the shape's end. x, y: the block's content left edge and
// top; (ox, oy): an origin the content starts from, added to Left and Top.
int wrapShape(Layout_State **state, Layout_Iter *iter, Edr_Obj shape, Edr_Style_Context *style,
              Edr_Style_Context *blockStyle, int32_t x, int32_t y, int32_t ox, int32_t oy) {
  Layout_State *s = *state;
  int32_t wrap = valueOf(style, Edr_StyleP_KeldaTextWrapping);
  int32_t left = Layout_sat((int64_t)lengthOr0(style, Edr_StyleP_Left) + ox);
  int32_t top = Layout_sat((int64_t)lengthOr0(style, Edr_StyleP_Top) + oy);
  int32_t width = lengthOr0(style, Edr_StyleP_Width), height = lengthOr0(style, Edr_StyleP_Height);
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  int32_t h = valueOf(style, Edr_StyleP_KeldaImageAnchorHorizontal);
  int64_t X = h == Edr_StyleV_Page ? (int64_t)s->positionedBox.x0 + left
              : (h == Edr_StyleV_Margin || h == Edr_StyleV_Paragraph || h == Edr_StyleV_Column ||
                 h == Edr_StyleV_Character)
                  ? (int64_t)x + left
                  : x;
  if (top < 0 && wrap != Edr_StyleV_Front) top = 0;
  int32_t v = valueOf(style, Edr_StyleP_KeldaImageAnchorVertical);
  int64_t Y = y;
  if (v == Edr_StyleV_Page) {
    Y = (int64_t)s->positionedBox.y1 - top;
  } else if (v == Edr_StyleV_Margin) {
    int64_t margins = 0;
    for (Edr_Style_Context *a = Edr_Style_Context_getParent(blockStyle); a != nullptr;) {
      margins += lengthOr0(a, Edr_StyleP_MarginTop);
      Edr_Style_Context *next = Edr_Style_Context_getParent(a);
      Edr_Style_Context_destroy(a);
      a = next;
    }
    Y = (int64_t)s->positionedBox.y1 - margins - top;
  } else if (v == Edr_StyleV_Paragraph || v == Edr_StyleV_Line || v == Edr_StyleV_Column) {
    Y = (int64_t)y - top;
  }
  const BoundingBox *la = Packer_getLayoutArea(s->packer);
  if (wrap == Edr_StyleV_Square || wrap == Edr_StyleV_Through || wrap == Edr_StyleV_Tight ||
      wrap == Edr_StyleV_TopAndBottom) {
    if (X + width > la->x1) X = (int64_t)la->x1 - width;
    if (X < la->x0) X = la->x0;
    if (Y > la->y1) Y = la->y1;
    if (la->y0 != (int32_t)0x80000000 && Y - height < la->y0) Y = (int64_t)la->y0 + height;
  }
  Edr_Layout_List *list = Edr_Layout_List_create();
  if (list == nullptr) return 1;
  Edr_Layout_List *saved = s->list;
  BoundingBox savedBox = s->blockBox;
  s->list = list;
  Layout_Iter_StopAtGroup(iter);
  Layout_Iter_StopOutside(iter, shape);
  int err = Layout_handlePositionedOrigins(state, iter, style, Layout_sat(X), Layout_sat(-Y), 1, 1);
  Layout_Iter_StopOutside(iter, nullptr);
  Layout_Iter_AllowGroup(iter);
  s = *state;
  s->list = saved;
  if (err == 0 && (wrap == Edr_StyleV_Behind || wrap == Edr_StyleV_Front)) {
    // Drawn behind or over the page's content; no text moves.
    s->blockBox = savedBox;
    if (wrap == Edr_StyleV_Behind) {
      Edr_Layout_List_moveBehind(list, Layout_ZOrder_Normal);
      err = Edr_Layout_List_concatenate(s->list, list);
    } else {
      if (s->joinList == nullptr) s->joinList = Edr_Layout_List_create();
      err = s->joinList == nullptr ? 1 : Edr_Layout_List_concatenate(s->joinList, list);
    }
  } else if (err == 0) {
    err = Edr_Layout_List_concatenate(s->list, list);
    Layout_Edges m, b, p;
    Layout_Style_getMargins(style, &m, &b, &p, s->containingWidth);
    BoundingBox r = {Layout_sat(X - m.left), Layout_sat(Y - height - m.bottom), Layout_sat(X + width + m.right),
                     Layout_sat(Y + m.top)};
    if (wrap == Edr_StyleV_TopAndBottom) {
      r.x0 = la->x0;
      r.x1 = la->x1;
    } else {
      int32_t type = valueOf(style, Edr_StyleP_KeldaTextWrappingType);
      if (type == Edr_StyleV_LargestSide)
        type = X - x >= (int64_t)la->x1 - (X + width) ? Edr_StyleV_LeftSide : Edr_StyleV_RightSide;
      if (type == Edr_StyleV_LeftSide) r.x1 = 0x7FFFFFFF;
      if (type == Edr_StyleV_RightSide) r.x0 = (int32_t)0x80000000;
    }
    if (err == 0 && r.x0 < r.x1 && r.y0 < r.y1) err = Packer_place(s->packer, &r);
    if (Packer_hasStartedNewLayoutArea(s->packer)) Layout_Box_invalidate(&s->blockBox);
  }
  if (err != 0) Edr_Layout_List_destroyContent(list);
  Edr_Layout_List_destroy(list);
  return err;
}

int wrapWalk(Layout_State **state, Layout_Iter *iter, Edr_Style_Context *blockStyle, int32_t x,
             int32_t y, int depth);

// One object of the walk over a wrapping block whose style wraps text: a
// shape group, or what follows a group inside a shape.
int wrapItem(Layout_State **state, Layout_Iter *iter, Layout_Item *item,
             Edr_Style_Context *blockStyle, int32_t x, int32_t y, int depth) {
  Edr_Obj parent = Edr_getParentObject(item->object);
  if (Edr_getObjectType(item->object) == Edr_ObjectType_Group) {
    if (Layout_Iter_isInside(iter, item->object))
      return wrapShape(state, iter, item->object, item->style, blockStyle, x, y, 0, 0);
    // A group the walk does not go into (a block, a drawing): its content
    // through a walk of its own.
    if (depth >= 32) return 0;
    Layout_Iter *own = nullptr;
    int err = Layout_Iter_create(&own, *state, item->object, item->style, (*state)->mode == 2);
    if (err == 0) err = wrapShape(state, own, item->object, item->style, blockStyle, x, y, 0, 0);
    if (err == 0) err = wrapWalk(state, own, blockStyle, x, y, depth + 1);
    Layout_Iter_destroy(own);
    return err;
  }
  if (parent == nullptr) return 0; // the walk's own marker before a group
  // The rest of a shape after a group in it: a positioned origin it starts
  // with moves the shape's anchor; anything else is its first object.
  int32_t ox = 0, oy = 0;
  const Edr_Style_Property *p =
      Edr_getObjectType(item->object) == Edr_ObjectType_Style ? Edr_getStyleData(item->object)
                                                               : nullptr;
  if (p != nullptr && p->type == Edr_StyleP_Position &&
      p->valueCode == Edr_StyleV__PositionedOrigins) {
    ox = p->value.i;
    oy = p->extra.i;
  } else {
    int err = Layout_Iter_requeueFrom(iter, item);
    if (err != 0) return err;
  }
  return wrapShape(state, iter, parent, item->style, blockStyle, x, y, ox, oy);
}

// Lays out every shape the walk hands out. depth: walks of groups it does
// not go into, one inside another.
int wrapWalk(Layout_State **state, Layout_Iter *iter, Edr_Style_Context *blockStyle, int32_t x,
             int32_t y, int depth) {
  int err = 0;
  while (err == 0) {
    Layout_Iter_flushLine(iter);
    Layout_Item item = {};
    err = Layout_Iter_getNextObj(iter, &item);
    if (err != 0 || item.object == nullptr) break;
    if (isWrapping(valueOf(item.style, Edr_StyleP_KeldaTextWrapping)))
      err = wrapItem(state, iter, &item, blockStyle, x, y, depth);
  }
  return err;
}

} // namespace

int Layout_handleWrappingObjects(Layout_State **state, Edr_Style_Context *style, Edr_Obj block,
                                 int32_t x, int32_t y) {
  Layout_State *s = *state;
  if (!Edr_isWrappingGroupOf(s->doc, block)) return 0;
  Layout_Iter *iter = nullptr;
  int err = Layout_Iter_create(&iter, s, block, style, s->mode == 2);
  if (err != 0) return err;
  // The walk is the block's while its shapes are laid out.
  Layout_Iter *blockIter = s->block.iter;
  s->block.iter = iter;
  err = wrapWalk(state, iter, style, x, y, 0);
  (*state)->block.iter = blockIter;
  Layout_Iter_destroy(iter);
  return err;
}
