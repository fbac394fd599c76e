// Positioned content: objects placed at explicit origins instead of flowing
// (the texts, pictures and shapes of slides and drawings). An inline style
// object holding positioned origins sets the origin; each text, image or
// path that follows is placed at the origin, texts aligned on it by their
// TextAlign and VerticalAlign; block-level groups become text boxes there.
#include "libraries/edr/edr_object.h"
#include "libraries/fonts/font.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/layout_flow.h"
#include "libraries/layout/layout_status.h"
#include "libraries/layout/layout_style.h"
#include "libraries/layout/path_object.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/render/layout_objects.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_context.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_values.h"

namespace {

int32_t sat(int64_t v) {
  if (v > 0x7FFFFFFF) return 0x7FFFFFFF;
  if (v < -0x7FFFFFFF) return -0x7FFFFFFF;
  return (int32_t)v;
}

int32_t valueOf(const Edr_Style_Context *style, int32_t property) {
  int32_t v = 0;
  if (style != nullptr) Layout_Style_getValue(style, property, &v);
  return v;
}

// A text object for the item's text from its offset, its box measured, at
// (x, y) aligned by the style. *out null for an empty text.
int positionedText(Layout_State *s, const Layout_Item *item, int32_t x, int32_t y,
                   Edr_Layout_StaticObject **out) {
  *out = nullptr;
  Edr_Text *t = Edr_getTextData(item->object);
  if (t == nullptr || t->chars == nullptr || item->offset >= t->length) return 0;
  const uint16_t *text = t->chars + item->offset;
  int32_t length = t->length - item->offset;
  Layout_TextAttrs attrs;
  int err = Layout_getTextAttrs(s, item->style, &attrs);
  if (err != 0) return err;
  Font_Decoration deco;
  Layout_TextAttrs_decoration(&attrs, &deco);
  int32_t box[4] = {};
  int fit = 0;
  err = Font_measureText(attrs.font, attrs.fontSize, attrs.decoration, &deco, Font_NoLimit, text,
                         length, attrs.letterSpacing, attrs.wordSpacing, &fit, box);
  if (err != 0) return err;
  Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_Text, 0);
  if (o == nullptr) return 1;
  Layout_TextPart *part = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
  part->text = (uint16_t *)Pal_Mem_malloc(sizeof(uint16_t) * (size_t)(length + 1));
  if (part->text == nullptr) {
    Edr_Layout_StaticObject_destroy(o);
    return 1;
  }
  for (int32_t i = 0; i < length; i++) part->text[i] = text[i];
  part->text[length] = 0;
  part->length = length;
  o->flags1 |= Layout_Flag1_OwnsData;
  if (Layout_TextAttrs_getCached(&s->layoutContext->cache, &attrs, &part->attrs) != 0) {
    Edr_Layout_StaticObject_destroy(o);
    return 1;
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
  o->dx = sat((int64_t)x + dx);
  o->dy = sat((int64_t)y - dy);
  *out = o;
  return 0;
}

} // namespace

int Layout_handlePositionedOrigins(Layout_State **state, Layout_Iter *iter,
                                   Edr_Style_Context *style, int32_t x, int32_t y, int flipImages) {
  Layout_State *s = *state;
  Edr_Layout_List *list = s->list;
  Edr_Layout_List *own = nullptr;
  int32_t z = 0;
  if (style != nullptr && Layout_Style_getNumber(style, Edr_StyleP_Zindex, &z)) {
    own = Edr_Layout_List_create();
    if (own == nullptr) return 1;
    list = own;
  }
  int32_t ox = 0, oy = 0;
  int err = 0;
  uint32_t count = 0;
  for (;;) {
    Layout_Item item = {};
    err = Layout_Iter_getNextObj(iter, &item);
    if (err != 0 || item.object == nullptr) break;
    if (++count % 256 == 0) Pal_Thread_allowYield(s->ctx);
    int32_t px = sat((int64_t)x + ox), py = sat(-((int64_t)y + oy));
    Edr_ObjectType type = Edr_getObjectType(item.object);
    if (type == Edr_ObjectType_Group) {
      if (s->mode != 2 && Layout_isBlockLevel(item.style, item.object)) {
        Edr_Layout_List *saved = s->list;
        s->list = list;
        err = Layout_processTextBox(state, &item, px, py);
        s = *state;
        s->list = saved;
        if (err != 0) break;
      }
      continue;
    }
    if (type == Edr_ObjectType_Style) {
      const Edr_Style_Property *p = Edr_getStyleData(item.object);
      if (p != nullptr && p->type == Edr_StyleP_Position &&
          p->valueCode == Edr_StyleV__PositionedOrigins) {
        ox = p->value.i;
        oy = p->extra.i;
      }
      continue;
    }
    Edr_Layout_StaticObject *objects[2] = {nullptr, nullptr};
    if (type == Edr_ObjectType_Text) {
      err = positionedText(s, &item, px, py, &objects[0]);
    } else if (type == Edr_ObjectType_Image) {
      err = Layout_makeImageUrlObject(s, &objects[0], &item);
      if (err == 0) err = Layout_applyScalingToImage(s, item.style, objects[0], 0, 0);
      if (err == Layout_Status_NothingToShow) {
        Edr_Layout_StaticObject_destroy(objects[0]);
        objects[0] = nullptr;
        err = 0;
      } else if (err == 0) {
        objects[0]->dx = px - objects[0]->box.x0;
        objects[0]->dy = py - objects[0]->box.y1;
        if (!flipImages) objects[0]->dy = py - objects[0]->box.y0;
      }
    } else if (type == Edr_ObjectType_Path) {
      // The fill first, so that the outline is drawn over it.
      err = Layout_makePathObjects(s, &item, &objects[1], &objects[0]);
      for (Edr_Layout_StaticObject *o : objects)
        if (o != nullptr) {
          o->dx = px;
          o->dy = py;
        }
    }
    if (err != 0) {
      for (Edr_Layout_StaticObject *o : objects) Edr_Layout_StaticObject_destroy(o);
      break;
    }
    if (Edr_Layout_List_setZorder(list, Layout_ZOrder_Normal) == nullptr) {
      for (Edr_Layout_StaticObject *o : objects) Edr_Layout_StaticObject_destroy(o);
      err = 1;
      break;
    }
    for (Edr_Layout_StaticObject *o : objects) {
      if (o == nullptr) continue;
      Edr_Layout_List_addToEnd(list, o);
      Layout_Box_joinObject(&s->blockBox, o);
    }
  }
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
