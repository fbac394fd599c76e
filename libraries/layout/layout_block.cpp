// Block elements: pushing a block, positioning floats and absolute and
// relative blocks, and placing a block's content line by line into the
// free areas of the page's packer.
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_iterator.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/layout/block_background.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/layout_fill.h"
#include "libraries/layout/layout_flow.h"
#include "libraries/layout/layout_hooks.h"
#include "libraries/layout/layout_marquee.h"
#include "libraries/layout/layout_status.h"
#include "libraries/layout/layout_style.h"
#include "libraries/layout/layout_table.h"
#include "libraries/layout/packer.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/path_object.h"
#include "libraries/layout/reflow_hooks.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/render/layout_objects.h"
#include "libraries/styles/edr_style.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_values.h"

namespace {

const int32_t Unbounded = (int32_t)0x80000000;

int32_t valueOf(const Edr_Style_Context *style, int32_t property) {
  int32_t v = 0;
  Layout_Style_getValue(style, property, &v);
  return v;
}

int isGroup(Edr_Obj o) { return o != nullptr && Edr_getObjectType(o) == Edr_ObjectType_Group; }

// A chart's container: a box with text-box alignment that no positioning
// object places, laid out in the flow where it stands.
int holdsChart(Layout_State *s, Edr_Obj o) {
  Edr_Obj first = isGroup(o) ? Edr_getFirstObjectInGroup(o) : nullptr;
  const Layout_Hooks *hooks = Layout_hooksOf(s->ctx);
  return first != nullptr && hooks != nullptr &&
         hooks->isChart(s->doc, first, s->shared != nullptr ? &s->shared->chartTypes : nullptr);
}

int lineHasText(const Edr_Layout_List *list) {
  for (Edr_Layout_Level *l = list->first; l != nullptr; l = l->next)
    for (Edr_Layout_StaticObject *o = l->first; o != nullptr; o = o->next)
      if (o->kind == LayoutObject_Text) return 1;
  return 0;
}

} // namespace

/* ---- small predicates -------------------------------------------------------------- */

int Layout_isBlockLevel(const Edr_Style_Context *style, Edr_Obj object) {
  return isGroup(object) && Layout_isDisplayBlock(style);
}

int Layout_isAbsolutePosition(const Edr_Style_Context *style, Edr_Obj object) {
  return isGroup(object) && valueOf(style, Edr_StyleP_Display) != Edr_StyleV_None &&
         Layout_Style_getPosition(style) == Edr_StyleV_Absolute;
}

int Layout_isStateBreak(const Edr_Style_Context *style) {
  int32_t b = valueOf(style, Edr_StyleP_KeldaBreak);
  return b >= Edr_StyleV_BreakPage && b <= Edr_StyleV_BreakSamePage;
}

int32_t Layout_horizontalAlignment(int32_t textAlign, int32_t whiteSpace, int32_t direction,
                                   int32_t slack) {
  if (slack < 0 && whiteSpace != Edr_StyleV_Nowrap && whiteSpace != Edr_StyleV_Pre) return 0;
  int rtl = direction == Edr_StyleV_Rtl;
  switch (textAlign) {
  case Edr_StyleV_Left: return rtl ? -slack : 0;
  case Edr_StyleV_Right: return rtl ? 0 : slack;
  case Edr_StyleV_Center: return rtl ? -(slack / 2) : slack / 2;
  default: return 0;
  }
}

int32_t Layout_PowerPoint_lineHeight(const Layout_State *state, int32_t value) {
  uint64_t a = ((uint64_t)(uint32_t)state->lineFontSize * 78507u) >> 16;
  return (int32_t)((a * (uint32_t)value) >> 16);
}

int Layout_processClear(Layout_State *state, const Edr_Style_Context *style) {
  int side = -1;
  switch (valueOf(style, Edr_StyleP_Clear)) {
  case Edr_StyleV_Left: side = 0; break;
  case Edr_StyleV_Right: side = 1; break;
  case Edr_StyleV_Both: side = 2; break;
  default: return 0;
  }
  if (state->block.savedClearance == Unbounded)
    state->block.savedClearance = Packer_getClearance(state->packer);
  return Packer_clear(state->packer, side);
}

int nextPageFirstArea(Layout_State **state, BoundingBox **area, int direction,
                      const Margin *margin) {
  Layout_State *s = *state;
  if (s->breakFn == nullptr) return 0;
  Margin m;
  if (margin != nullptr)
    m = *margin;
  else
    Margin_init(&m);
  int broke = 0;
  int err = s->breakFn(state, 212, &broke, &m);
  if (err != 0) return err;
  if (!broke) return 0;
  Layout_State *n = *state;
  if (area != nullptr) Packer_firstFreeArea(n->packer, area, direction);
  return 0;
}

int Layout_Utils_makeBorderObject(Layout_State *state, Edr_Layout_List *list,
                                  const Edr_Style_Context *style, Edr_Obj source,
                                  const BoundingBox *box, const Layout_Edges *borders, int force,
                                  int pageBackground, int keepHyperlink,
                                  Edr_Layout_StaticObject **out) {
  *out = nullptr;
  Layout_BorderSide sides[6] = {};
  static const int32_t props[4] = {Edr_StyleP_BorderLeftStyle, Edr_StyleP_BorderTopStyle,
                                   Edr_StyleP_BorderBottomStyle, Edr_StyleP_BorderRightStyle};
  int visible = 0;
  for (int i = 0; i < 4; i++) {
    if (!Layout_setOneBorder(&sides[i], style, props[i])) continue;
    if (borders != nullptr) {
      // The edges the block was laid out with (outlines, sides it leaves off).
      const int32_t widths[4] = {borders->left, borders->top, borders->bottom, borders->right};
      sides[i].width = widths[i];
    }
    if (sides[i].stroke != 0 && sides[i].width > 0) visible = 1;
  }
  // The fill covers the content and the padding, inside the borders.
  BoundingBox fillBox = *box;
  if (borders != nullptr) {
    fillBox.x0 += borders->left;
    fillBox.x1 -= borders->right;
    fillBox.y0 += borders->bottom;
    fillBox.y1 -= borders->top;
  }
  int err = 0;
  int pageTakes = 0;
  Layout_PageSequence *seq = state != nullptr ? state->pageSequence : nullptr;
  if (!pageBackground && seq != nullptr && seq->pageStyle == nullptr &&
      valueOf(style, Edr_StyleP_KeldaBackgroundOrigin) == Edr_StyleV_Page) {
    // The page draws this background over its whole area.
    seq->pageStyle = (Edr_Style_Context *)style;
    Edr_Style_Context_newRef(seq->pageStyle);
    pageTakes = 1;
  } else {
    int32_t fillId = 0;
    if (list != nullptr && state != nullptr &&
        Layout_Style_getNumber(style, Edr_StyleP_KeldaFillId, &fillId) && fillId != 0) {
      // A picture or pattern fill under the content.
      Layout_Fill_Params *params = nullptr;
      err = Layout_Fill_Params_create(style, fillId, &fillBox, &params);
      if (err == 0) err = Layout_Fill_addBackground(state, list, params, source);
      Layout_Fill_Params_destroy(params);
      if (err != 0) return err;
    }
  }
  // The box holds its sides up to the last that is not none (a side of
  // none and width 0 draws nothing and takes no room, whatever its
  // colour): none for a paragraph's box as a rule, the four edges for a
  // cell's.
  int held = 6;
  while (held > 0 && sides[held - 1].stroke == 0 && sides[held - 1].width == 0) held--;
  held = held == 0 ? 0 : held <= 4 ? 4 : 6;
  Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_createBox(held);
  if (o == nullptr) return 1;
  Layout_BoxPart *b = (Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
  for (int i = 0; i < held; i++) b->sides[i] = sides[i];
  o->box = *box;
  o->source = source;
  int inheritedHidden = state != nullptr && (state->flags & Layout_Flag_Hidden) != 0;
  if (Layout_Style_isHidden(style, 0, inheritedHidden)) o->flags1 |= Layout_Flag1_Hidden;
  int keep = visible || force;
  Edr_Style_Word w[2] = {};
  uint16_t code = 0;
  Edr_Style_getProperty(style, Edr_StyleP_KeldaGradient, &code, w);
  if (code == Edr_StyleV__Gradient && w[0].p != nullptr &&
      valueOf(style, Edr_StyleP_Color) != Edr_StyleV_GradientFilled) {
    Edr_Style_Word pw[2] = {};
    uint16_t pc = 0;
    Edr_Style_getProperty(style, Edr_StyleP_KeldaPalette, &pc, pw);
    const Edr_Style_Palette *palette =
        pc == Edr_StyleV__Palette ? (const Edr_Style_Palette *)pw[0].p : nullptr;
    Layout_FillOut fill = {};
    err = Layout_addGradientFill(&fill, (const Edr_Style_Gradient *)w[0].p, &fillBox, palette);
    if (err != 0 && err != 8) {
      Edr_Layout_StaticObject_destroy(o);
      return err;
    }
    err = 0;
    b->fillKind = fill.kind;
    if (fill.kind == Layout_Fill_Gradient)
      b->fill.gradient = fill.gradient;
    else
      b->fill.colour = fill.colour;
    keep = 1;
  } else {
    Layout_Colour fill = {0, 0, 0, 0};
    if (!pageTakes) {
      Layout_Style_getColor(style, Edr_StyleP_BackgroundColor, &fill, 17);
      if (fill.a == 0) {
        // A shading colour shows where the background is transparent.
        Layout_Colour shade;
        Layout_Style_getColor(style, Edr_StyleP_BackgroundShadingColor, &shade, 17);
        if (shade.a != 0) fill = shade;
      }
    }
    if (fill.a != 0) {
      b->fillKind = Layout_Fill_Colour;
      b->fill.colour = fill;
      keep = 1;
    } else if (pageBackground) {
      // A page's box shows the default page colour; the page's container
      // draws that colour already, so it alone keeps no box.
      Edr_Style_Color page;
      Edr_Style_setStandardColor(&page, 16);
      b->fillKind = Layout_Fill_Colour;
      b->fill.colour = Layout_Colour{page.r, page.g, page.b, page.a};
    }
  }
  if (!keep && source != nullptr && !pageBackground) {
    // Named boxes and boxes of a set size stay, for links and hit tests
    // (a page is found by its container).
    int32_t v = 0;
    auto sizedBy = [&](int32_t property) {
      return Layout_Style_getLength(style, property, &v) ||
             valueOf(style, property) == Edr_StyleV__Percent;
    };
    int sized = sizedBy(Edr_StyleP_Width) && sizedBy(Edr_StyleP_Height);
    keep = Edr_Obj_hasNameOrId(source) || (sized && !Edr_Object_isImageGroup(source)) ||
           (keepHyperlink && Edr_Object_isHyperlink(source));
  }
  if (!keep) {
    Edr_Layout_StaticObject_destroy(o);
    return 0;
  }
  *out = o;
  return 0;
}

/* ---- floats ------------------------------------------------------------------------ */

int Layout_handleFloats(Layout_State **state, Layout_Iter *iter, BoundingBox *floatBox) {
  for (;;) {
    Layout_Item item = {};
    int err = Layout_Iter_getNextDeferred(iter, &item);
    if (err != 0) return err;
    if (item.object == nullptr || !isGroup(item.object)) return 0;
    Layout_State *s = *state;
    BoundingBox saved = s->blockBox;
    if (floatBox != nullptr) Layout_Box_invalidate(&s->blockBox);
    Margin m;
    Margin_init(&m);
    err = Layout_processBlockObject(state, &item, 0, 0, &m, 0);
    s = *state;
    if (floatBox != nullptr) {
      Layout_Box_join(floatBox, &s->blockBox);
      s->blockBox = saved;
    }
    if (err != 0) return err;
  }
}

namespace {

// Places a laid-out float's list: the first free area wide and tall enough
// in the float's direction, else the next page's first area.
int placeFloat(Layout_State **state, Edr_Layout_List *list, BoundingBox box, int right,
               int32_t *dx, int32_t *dy) {
  Layout_State *s = *state;
  int32_t w = box.x1 - box.x0, h = box.y1 - box.y0;
  int dir = right ? Packer_RightToLeft : Packer_LeftToRight;
  BoundingBox *a = nullptr, chosen = {0, 0, 0, 0};
  int have = 0;
  Packer_firstFreeArea(s->packer, &a, dir);
  while (a != nullptr) {
    int64_t aw = (int64_t)a->x1 - a->x0, ah = (int64_t)a->y1 - a->y0;
    if (a->y0 == Unbounded) ah = INT64_MAX;
    chosen = *a;
    have = 1;
    if (aw >= (int64_t)w - 22 && ah >= h) break;
    Packer_nextFreeArea(s->packer, &a);
  }
  if (a == nullptr) {
    BoundingBox *n = nullptr;
    Layout_State *before = *state;
    int err = nextPageFirstArea(state, &n, dir, nullptr);
    if (err != 0) return err;
    if (*state != before && n != nullptr) {
      chosen = *n;
      have = 1;
    }
  }
  (void)list;
  if (!have || chosen.x0 >= chosen.x1) return Layout_Status_NoRoom;
  s = *state;
  int32_t x = right ? chosen.x1 - w : chosen.x0;
  int32_t top = chosen.y1;
  *dx = x - box.x0;
  *dy = top - box.y1;
  const BoundingBox *la = Packer_getLayoutArea(s->packer);
  BoundingBox obstacle = right ? BoundingBox{x, top - h, la->x1, 0x7FFFFFFF}
                               : BoundingBox{la->x0, top - h, x + w, 0x7FFFFFFF};
  return Packer_place(s->packer, &obstacle);
}

// The horizontal move that puts a block whose auto margins align it to
// the right or the centre of the room from v to e; never left of v.
int32_t alignMove(const Layout_State *s, const BoundingBox *box, int64_t v, int64_t e) {
  int64_t dx = 0;
  switch (s->block.blockAlign) {
  case Edr_StyleV_Left:
    dx = v - box->x0;
    break;
  case Edr_StyleV_Right:
    dx = e - box->x1;
    break;
  case Edr_StyleV_Center:
    dx = ((v - box->x0) + (e - box->x1)) / 2;
    break;
  default:
    return 0;
  }
  if (box->x0 + dx < v) dx = v - box->x0;
  return Pal_saturate32(dx);
}

// As alignMove, between the margins in the column.
int32_t autoMarginMove(const Layout_State *s, const BoundingBox *box, const Layout_Edges *margins,
                       int32_t leftInset, int32_t rightInset) {
  const BoundingBox *la = Packer_getLayoutArea(s->packer);
  return alignMove(s, box, (int64_t)la->x0 + leftInset + margins->left,
                   (int64_t)la->x1 - rightInset - margins->right);
}

// Where each level of a list began and ended, so that what a block adds
// to it (at either end of any level, or in new levels) can be moved.
typedef struct ListMark {
  Edr_Layout_Level *level;
  Edr_Layout_StaticObject *first;
  Edr_Layout_StaticObject **lastLink;
} ListMark;

ListMark *markList(const Edr_Layout_List *list, int32_t *count) {
  int32_t n = 0;
  for (Edr_Layout_Level *l = list->first; l != nullptr; l = l->next) n++;
  *count = n;
  ListMark *marks = (ListMark *)Pal_Mem_malloc(sizeof(ListMark) * (size_t)(n > 0 ? n : 1));
  if (marks == nullptr) return nullptr;
  n = 0;
  for (Edr_Layout_Level *l = list->first; l != nullptr; l = l->next)
    marks[n++] = ListMark{l, l->first, l->lastLink};
  return marks;
}

void moveAdded(Edr_Layout_List *list, const ListMark *marks, int32_t count, int32_t dx,
               int32_t dy) {
  for (Edr_Layout_Level *l = list->first; l != nullptr; l = l->next) {
    const ListMark *m = nullptr;
    for (int32_t i = 0; i < count && m == nullptr; i++)
      if (marks[i].level == l) m = &marks[i];
    Edr_Layout_StaticObject *o = l->first;
    if (m != nullptr && m->first != nullptr) {
      for (; o != nullptr && o != m->first; o = o->next) Edr_Layout_StaticObject_moveByOffset(o, dx, dy);
      o = *m->lastLink;
    }
    for (; o != nullptr; o = o->next) Edr_Layout_StaticObject_moveByOffset(o, dx, dy);
  }
}

// A block laid out in place, then moved without moving what follows: by
// its offsets when relative, between its margins when they are auto.
int positionedInPlace(Layout_State **state, const Layout_Item *item, Margin *margin, int autoAligned, int relative,
                      Layout_Edges margins, int32_t leftInset, int32_t rightInset) {
  Layout_State *s = *state;
  int err = 0;
  Edr_Layout_List *list = s->list;
  Edr_Layout_Level *level = list->current;
  int32_t count = 0;
  ListMark *marks = markList(list, &count);
  if (marks == nullptr) return 1;
  BoundingBox saved = s->blockBox;
  Layout_Box_invalidate(&s->blockBox);
  err = Layout_processBlockObjectIgnorePosition(state, item, margin);
  if (*state != s || s->list != list || list->current != level) {
    Pal_Mem_free(marks);
    return err;
  }
  BoundingBox bb = s->blockBox;
  s->blockBox = saved;
  if (err != 0) {
    Pal_Mem_free(marks);
    return err;
  }
  int32_t containing = s->containingWidth;
  int32_t left = 0, top = 0, dx = 0, dy = 0;
  if (autoAligned && Layout_Box_valid(&bb)) {
    dx = autoMarginMove(s, &bb, &margins, leftInset, rightInset);
    bb.x0 += dx;
    bb.x1 += dx;
  }
  if (Layout_Box_valid(&bb)) Layout_Box_join(&s->blockBox, &bb);
  if (relative) {
    if (Layout_Style_getRelOrAbsLength(item->style, Edr_StyleP_Left, &left, containing))
      dx += left;
    else if (Layout_Style_getRelOrAbsLength(item->style, Edr_StyleP_Right, &left, containing))
      dx -= left;
    if (Layout_Style_getRelOrAbsLength(item->style, Edr_StyleP_Top, &top, containing))
      dy = -top;
    else if (Layout_Style_getRelOrAbsLength(item->style, Edr_StyleP_Bottom, &top, containing))
      dy = top;
  }
  if (dx != 0 || dy != 0) moveAdded(list, marks, count, dx, dy);
  Pal_Mem_free(marks);
  return 0;
}

// An absolute block takes no room in the flow. Its offsets and auto
// margins place it in the box it is positioned in (outer); its own
// positioned box already stands its offsets, margins and borders in from
// there. *dx and *dy get the move of its content (bb as laid out).
void placeAbsolute(Layout_State *s, const Layout_CurrentBlock *b, const Layout_Item *item, BoundingBox *bb,
                   const Layout_Edges &margins, int autoAligned, int32_t *dx, int32_t *dy) {
  const BoundingBox &outer =
      s->shared->top != nullptr ? s->shared->top->positionedBox : s->positionedBox;
  const BoundingBox &pb = s->positionedBox;
  int32_t containing = Pal_saturate32((int64_t)outer.x1 - outer.x0);
  int32_t v = 0;
  if (autoAligned) {
    // Between its margins; centred between two offsets, it also moves
    // by half their difference.
    int32_t m = alignMove(s, bb, (int64_t)outer.x0 + margins.left,
                          (int64_t)outer.x1 - margins.right);
    uint32_t centred = Layout_Flag_LeftSet | Layout_Flag_RightSet | Layout_Flag_HasWidth;
    int32_t l = 0, rr = 0;
    if (b->blockAlign == Edr_StyleV_Center && (s->flags & centred) == centred &&
        Layout_Style_getRelOrAbsLength(item->style, Edr_StyleP_Left, &l, containing) &&
        Layout_Style_getRelOrAbsLength(item->style, Edr_StyleP_Right, &rr, containing))
      m = Pal_saturate32((int64_t)m + ((int64_t)l - rr) / 2);
    *dx += m;
  }
  // Placed by its right offset: the border box ends at the positioned
  // box's right edge.
  if (valueOf(item->style, Edr_StyleP_Left) == Edr_StyleV_Auto &&
      Layout_Style_getRelOrAbsLength(item->style, Edr_StyleP_Right, &v, containing))
    *dx = Pal_saturate32((int64_t)pb.x1 + b->borders.right - bb->x1 + s->moveX);
  if (valueOf(item->style, Edr_StyleP_Top) == Edr_StyleV_Auto &&
      Layout_Style_getRelOrAbsLength(item->style, Edr_StyleP_Bottom, &v, containing)) {
    // Placed by its bottom offset: the border box sits on the positioned
    // box's bottom. In a box without a bottom, a block of no height has
    // as bottom the offset above the default page's foot, which its
    // margin box meets; one of a height was placed by it in the flow.
    int32_t height = 0;
    int unshrunk = outer.y0 < -1431655763 &&
                   !(Layout_Style_getHeight(item->style, &height, 0, containing) && height > 0);
    int64_t edge = unshrunk ? (int64_t)pb.y0 + margins.bottom : (int64_t)pb.y0 - b->borders.bottom;
    *dy = Pal_saturate32(edge - bb->y0);
  }
  bb->x0 += *dx - s->moveX;
  bb->x1 += *dx - s->moveX;
  if (bb->x1 > s->rightmostX) s->rightmostX = bb->x1;
  if (bb->y0 + *dy < s->lowestY) s->lowestY = bb->y0 + *dy;
  Layout_Box_invalidate(&s->blockBox);
}

int positioned(Layout_State **state, const Layout_Item *item, Margin *margin, int autoAligned) {
  Layout_State *s = *state;
  Layout_CurrentBlock *b = &s->block;
  int absolute = (s->flags & Layout_Flag_Absolute) != 0;
  int floated = (s->flags & Layout_Flag_Floated) != 0;
  int relative = !absolute && !floated && (s->flags & Layout_Flag_Relative) != 0;
  // A block in a context of its own (a new context block, hidden or
  // overflowing content) lies beside floats instead of around them.
  int context = !absolute && !floated && !relative && Layout_State_blockNeedsPacker(s);
  Layout_Edges margins = b->margins;
  int32_t leftInset = b->leftInset, rightInset = b->rightInset;
  if (s->flags & Layout_Flag_Overflow) autoAligned = 0;
  int err = 0;
  if (!absolute) err = Layout_processClear(s, item->style);
  if (err != 0) return err;
  s->moveX = s->moveY = 0;
  if (!absolute && !floated && !context)
    return positionedInPlace(state, item, margin, autoAligned, relative, margins, leftInset, rightInset);
  Edr_Layout_List *savedList = s->list;
  Packer *savedPacker = s->packer;
  int32_t savedWidth = s->containingWidth;
  Edr_Layout_List *list = Edr_Layout_List_create();
  if (list == nullptr) return 1;
  int32_t r = absolute ? s->positionedBox.x1 - s->positionedBox.x0 : s->containingWidth;
  int marquee = (s->flags & Layout_Flag_Marquee) != 0;
  int64_t p = (s->flags & Layout_Flag_HasWidth) ? (int64_t)b->width + margins.left + margins.right
                                                : (int64_t)r;
  if (p <= 0) p = r;
  // A flowing view keeps blocks within the width they are given; only a
  // marquee runs on beyond it.
  if (s->mode != 0 && !marquee && p > r) p = r;
  BoundingBox box;
  if (absolute) {
    // The positioned box (inside the margins and borders) grown back to the
    // block's margin edges.
    const BoundingBox &pb = s->positionedBox;
    box = BoundingBox{Pal_saturate32((int64_t)pb.x0 - margins.left - b->borders.left), Unbounded,
                      Pal_saturate32((int64_t)pb.x1 + margins.right + b->borders.right),
                      Pal_saturate32((int64_t)pb.y1 + margins.top + b->borders.top)};
  } else if (context) {
    // From the first free area, as wide as it at least.
    BoundingBox *free = nullptr;
    Packer_firstFreeArea(s->packer, &free, Packer_LeftToRight);
    const BoundingBox *la = Packer_getLayoutArea(s->packer);
    int overflowing = (s->flags & Layout_Flag_Overflow) &&
                      !(s->flags & Layout_Flag_OverflowHidden) &&
                      b->display != Edr_StyleV_KeldaNewContextBlock;
    int32_t x0 = overflowing ? Pal_saturate32((int64_t)la->x0 + b->leftInset) : free != nullptr ? free->x0 : 0;
    int64_t w = (s->flags & Layout_Flag_HasWidth) ? (int64_t)b->width + margins.left + margins.right
                                                  : (int64_t)margins.left + margins.right;
    if (s->mode != 0 && !marquee && w > r) w = r;
    int64_t x1 = (int64_t)x0 + (w > 0 ? w : 0);
    if (marquee) {
      // The room the marquee shows its content in: the free width where
      // it starts.
      int64_t end = (int64_t)la->x1 - b->rightInset;
      if (free != nullptr && free->x1 < end) end = free->x1;
      b->freeWidth = end > x0 ? Pal_saturate32(end - x0) : 0;
    }
    if (free != nullptr && x1 < free->x1) x1 = free->x1;
    box = BoundingBox{x0, Unbounded, Pal_saturate32(x1), free != nullptr ? free->y1 : 0};
    b->leftInset = b->rightInset = 0; // the box starts at the parent's content edge
  } else {
    box = BoundingBox{0, Unbounded, (int32_t)(p > r ? p : r), 0};
  }
  if (box.x0 >= box.x1) box.x1 = box.x0 + 1;
  Packer *packer = nullptr;
  if (Packer_create(&box, &packer) != 0) {
    Edr_Layout_List_destroy(list);
    return 1;
  }
  s->list = list;
  s->packer = packer;
  s->containingWidth = box.x1 - box.x0 - margins.left - margins.right;
  Layout_BreakFn savedBreak = s->breakFn;
  s->breakFn = Layout_Page_neverBreak;
  Margin fresh;
  Margin_init(&fresh);
  err = Layout_processBlockObjectIgnorePosition(state, item, &fresh);
  s = *state;
  s->breakFn = savedBreak;
  Packer_destroy(packer);
  s->list = savedList;
  s->packer = savedPacker;
  s->containingWidth = savedWidth;
  if (err == 0 && Layout_Box_valid(&s->blockBox)) {
    BoundingBox bb = s->blockBox;
    // A shrink-to-fit block aligned right or centred was laid out across
    // the whole width and keeps its content's left edge: move it back.
    int32_t dx = floated ? 0 : s->moveX, dy = 0;
    bb.x0 += dx;
    bb.x1 += dx;
    if (context && autoAligned) {
      int32_t m = autoMarginMove(s, &bb, &margins, leftInset, rightInset);
      bb.x0 += m;
      bb.x1 += m;
      dx += m;
    }
    if (floated) {
      if ((s->flags & Layout_Flag_HasWidth) && b->display != Edr_StyleV_Table &&
          b->display != Edr_StyleV_TableCell) {
        if (bb.x1 > bb.x0 + b->width) s->rightmostX = bb.x1;
        bb.x1 = bb.x0 + b->width;
      }
      bb.x0 -= margins.left;
      bb.x1 += margins.right;
      bb.y1 += margins.top;
      bb.y0 -= margins.bottom;
      err = placeFloat(state, list, bb, b->floating == Edr_StyleV_Right, &dx, &dy);
      s = *state;
      if (err == 0) {
        bb.x0 += dx;
        bb.x1 += dx;
        bb.y0 += dy;
        bb.y1 += dy;
        s->blockBox = bb;
      }
    } else if (context) {
      // Laid out in place; everything beside it up to its bottom is taken.
      bb.y1 += margins.top;
      bb.y0 -= margins.bottom;
      BoundingBox band = {(int32_t)0x80000000, bb.y0, 0x7FFFFFFF, 0x7FFFFFFF};
      err = Packer_place(s->packer, &band);
      s->blockBox = bb;
    } else {
      placeAbsolute(s, b, item, &bb, margins, autoAligned, &dx, &dy);
    }
    if (err == 0) Edr_Layout_List_moveByOffset(list, dx, dy);
  }
  if (err == 0 && absolute) {
    int32_t z = 0;
    if (Layout_Style_getNumber(item->style, Edr_StyleP_Zindex, &z))
      Edr_Layout_List_foldZordering(list, Edr_Layout_ZOrderFromCssZIndex(z), 0);
    else
      Edr_Layout_List_foldZordering(list, 4, 1);
  }
  if (err == 0)
    err = Edr_Layout_List_concatenate(s->list, list);
  else
    Edr_Layout_List_destroyContent(list);
  Edr_Layout_List_destroy(list);
  s->moveX = s->moveY = 0;
  return err;
}

} // namespace

/* ---- block objects ------------------------------------------------------------------- */

int Layout_processBlockObject(Layout_State **state, const Layout_Item *item, int32_t leftInset,
                              int32_t rightInset, Margin *margin, int32_t suppressionMask) {
  Layout_State *s = *state;
  int err = Pal_Thread_testShutdown(s->ctx);
  if (err != 0) return err;
  int32_t display = valueOf(item->style, Edr_StyleP_Display);
  if (display == Edr_StyleV_None) return 0;
  int hypertext = Edr_Internal_docType(s->doc) == 302;
  if (hypertext && s->mode != 2 && display == Edr_StyleV_Table && s->tablePass != nullptr &&
      *s->tablePass == 0) {
    // A table of a hypertext document first lays out what it holds outside
    // its cells and caption (stray text and blocks): above the table, in
    // the style of the table's parent. A pass that finds nothing changes
    // nothing, not even the margin pending above the table.
    BoundingBox saved = s->blockBox;
    Layout_Box_invalidate(&s->blockBox);
    Margin inside = *margin;
    *s->tablePass = 1;
    err = Layout_processBlockObject(state, item, leftInset, rightInset, &inside, suppressionMask);
    s = *state;
    *s->tablePass = 0;
    int placed = Layout_Box_valid(&s->blockBox);
    Layout_Box_join(&s->blockBox, &saved);
    if (err != 0) return err;
    if (placed) *margin = inside;
  }
  const Layout_Hooks *hooks = Layout_hooksOf(s->ctx);
  if (Edr_getManagerType(item->object) == Edr_Manager_Drawing)
    return hooks != nullptr ? hooks->processDrawing(s, item) : 0;
  if (hooks != nullptr && hooks->isChart(s->doc, item->object, s->shared != nullptr ? &s->shared->chartTypes : nullptr))
    return hooks->processChart(s, item);
  if (Layout_State_pushBlock(s) != 0) return 1;
  Layout_State_CurrentBlock_init(s, item->style, leftInset, rightInset);
  s->block.marginInterruptions = Margin_getInterruptions(margin);
  if (Layout_Style_isHidden(item->style, 0, 0))
    s->flags |= Layout_Flag_Hidden;
  else
    s->flags &= ~(uint32_t)Layout_Flag_Hidden;
  s->marginSuppress = suppressionMask;
  int absolute = (s->flags & Layout_Flag_Absolute) != 0;
  // Auto margins align a hypertext block whatever its width: it is laid
  // out, then moved between its margins.
  int autoAligned = hypertext && s->block.blockAlign != 0 &&
                    (valueOf(item->style, Edr_StyleP_MarginLeft) == Edr_StyleV_Auto ||
                     valueOf(item->style, Edr_StyleP_MarginRight) == Edr_StyleV_Auto);
  int special = s->mode != 2 &&
                ((s->flags & (Layout_Flag_Floated | Layout_Flag_Absolute | Layout_Flag_Relative)) != 0 ||
                 (hypertext && (Layout_State_blockNeedsPacker(s) || autoAligned))) &&
                item->object != s->block.sectionObject;
  if (special)
    err = positioned(state, item, margin, autoAligned);
  else
    err = Layout_processBlockObjectIgnorePosition(state, item, margin);
  s = *state;
  if (Margin_getInterruptions(margin) == s->block.marginInterruptions && !absolute)
    Margin_interrupt(margin);
  Layout_State_popBlock(s);
  return err;
}

int Layout_processBlockObjectIgnorePosition(Layout_State **state, const Layout_Item *item,
                                            Margin *margin) {
  Layout_State *s = *state;
  Edr_Style_Context *style = item->style;
  switch (s->block.display) {
  case Edr_StyleV_None:
  case Edr_StyleV_KeldaInlineScale:
    return 0;
  case Edr_StyleV_Drawing: {
    const Layout_Hooks *hooks = Layout_hooksOf(s->ctx);
    return hooks != nullptr ? hooks->processDrawing(s, item) : 0;
  }
  case Edr_StyleV_ListItem: {
    int32_t type = valueOf(style, Edr_StyleP_ListStyleType);
    if (type != Edr_StyleV_Circle && type != Edr_StyleV_Disc && type != Edr_StyleV_Square &&
        type != Edr_StyleV_None)
      Layout_Counter_increment(s);
    return s->processBlock(state, style, item->object, margin);
  }
  case Edr_StyleV_Table: {
    if (s->tablePass != nullptr && *s->tablePass) {
      // What the table holds outside its cells, in its parent's style.
      Edr_Style_Context *parent = Edr_Style_Context_getParent(style);
      int err = s->processBlock(state, parent != nullptr ? parent : style, item->object, margin);
      Edr_Style_Context_destroy(parent);
      return err;
    }
    uint32_t flags = s->flags;
    s->flags &= ~(uint32_t)Layout_Flag_ShrinkToFit;
    int err = Layout_processClear(s, style);
    if (err == 0) err = Layout_processTable(state, style, item->object, margin);
    if (err == Layout_Status_NoRoom) err = s->processBlock(state, style, item->object, margin);
    Margin_interrupt(margin);
    (*state)->flags = ((*state)->flags & ~(uint32_t)Layout_Flag_ShrinkToFit) |
                      (flags & Layout_Flag_ShrinkToFit);
    return err;
  }
  case Edr_StyleV_TableCell:
    if (s->tablePass != nullptr && *s->tablePass) return 0; // laid out by its table
    break;
  case Edr_StyleV_KeldaMultiColumn:
    return Layout_processColumns(state, style, item->object, margin);
  case Edr_StyleV_KeldaFramesVertical:
  case Edr_StyleV_KeldaFramesHorizontal:
    if (s->mode == 2 && s->tabular == nullptr && s->tabularContext == nullptr) break;
    return Layout_processFrameset(state, style, item->object, s->block.display, margin);
  default:
    break;
  }
  return s->processBlock(state, style, item->object, margin);
}

int Layout_processBlockOriginal(Layout_State **state, Edr_Style_Context *style, Edr_Obj block,
                                Margin *margin) {
  Layout_State *s = *state;
  Kelda_Context *ctx = s->ctx;
  if (ctx != nullptr && Pal_Thread_self(ctx) != nullptr &&
      Pal_Thread_getFreeStackSize(ctx, Pal_Thread_self(ctx)) <= Layout_StackGuard) {
    // The branch is cut off: tell the document, then fail so that the
    // section stays changed.
    if (Edr_Event_dispatchInfoActual(ctx, Layout_Info_StackExhausted, s->doc, 0) == 1)
      Error_setIgnoreErrOom();
    return Layout_Status_StackExhausted;
  }
  Layout_Iter *iter = nullptr;
  int err = Layout_Iter_create(&iter, s, block, style, s->mode == 2);
  if (err != 0) return err;
  s->block.iter = iter;
  Layout_CounterFrame frame;
  int pushed = 0;
  if (valueOf(style, Edr_StyleP_CounterReset) == Edr_StyleV_ListItem) {
    if (Layout_Counter_getCounter(s) > 0) s->marginSuppress = 12;
    Layout_Counter_push(&frame, s);
    pushed = 1;
  }
  Edr_Lineage *lineage = s->shared->lineage;
  if (lineage != nullptr && lineage->count > 0) {
    Edr_Obj target = lineage->objects[lineage->count - 1];
    if (target == block) {
      Pal_Mem_free(lineage);
      s->shared->lineage = nullptr;
    } else if (lineage->block == block) {
      Layout_Item item = {};
      for (;;) {
        err = Layout_Iter_getNextObj(iter, &item);
        if (err != 0 || item.object == nullptr || item.object == target) break;
      }
      if (err == 0 && item.object == target) {
        const intptr_t *request = s->shared->restart;
        item.offset = request != nullptr ? (int32_t)request[Layout_Request_Offset] : 0;
        err = Layout_Iter_requeueFrom(iter, &item);
        Layout_Iter_flushLine(iter);
      }
      Pal_Mem_free(lineage);
      s->shared->lineage = nullptr;
      s->shared->restartReached = 1;
    }
  }
  if (err == 0) err = Layout_placeBlock(state, block, iter, style, margin);
  s = *state;
  if (pushed) Layout_Counter_pop(s);
  Layout_Iter_destroy(iter);
  s->block.iter = nullptr;
  return err;
}

/* ---- placing a block's content ------------------------------------------------------ */

namespace {

typedef struct Place {
  Layout_Edges margins, borders, padding;
  int32_t contentLeft, contentRight, contentWidth;
  int32_t available;
  int32_t indent;
  int32_t textAlign;
  int32_t direction;
  int32_t height; // -1 when absent
  int32_t specKind, specValue; // kind -1: no line-height rule
  int32_t grid;
  int fixedWidth;
  BoundingBox contentBox, floatBox;
  int32_t firstTop;
  int32_t lineCount;
  int firstLine;
  int firstThing;
} Place;

int32_t readWhiteSpace(Layout_State *s, const Edr_Style_Context *style) {
  int32_t ws = valueOf(style, Edr_StyleP_WhiteSpace);
  if (ws == 0) ws = Edr_StyleV_Normal;
  if (ws == Edr_StyleV_Nowrap && s->insideTable != nullptr && *s->insideTable &&
      (s->flags & Layout_Flag_CellWidth))
    ws = Edr_StyleV_Normal;
  return ws;
}

// Space above and below a line of content height ch.
void lineSpacing(Layout_State *s, const Edr_Style_Context *style, const Place *pl, int32_t ascent,
                 int32_t ch, int hasText, int32_t *above, int32_t *below) {
  int32_t a = 0, b = 0;
  int32_t g = pl->grid;
  int word = (s->flags & Layout_Flag_WordDoc) != 0;
  int32_t type = Edr_Internal_docType(s->doc);
  int presentation = type == 305 || type == 311;
  if (pl->specKind < 0 && g <= 0) {
    int32_t l = 0;
    if (hasText && Layout_Style_getLineHeight(style, s->lineFontSize, &l)) {
      if (l > s->lineHeight) s->lineHeight = l;
      a = b = (s->lineHeight - ch) / 2;
    }
  } else {
    if (g > 0 && word && ch > 0) g = (int32_t)(((int64_t)ch + g - 1) / g * g);
    int32_t v = pl->specValue;
    switch (pl->specKind) {
    case 0: {
      int32_t t = v > g ? v : g;
      a = b = (t - ch) / 2;
      break;
    }
    case 1: {
      int64_t t;
      if (presentation) {
        t = Layout_PowerPoint_lineHeight(s, v);
        a = (int32_t)(((int64_t)s->lineFontSize * v >> 16) - ascent);
      } else {
        t = (int64_t)ch * v >> 16;
        a = 0;
      }
      if (t < g) t = g;
      if (g >= 1 && word) a = (int32_t)((t - ch) / 2);
      b = (int32_t)(t - ch - a);
      break;
    }
    case 2: {
      int32_t t = ch > v ? ch : v;
      if (g > t) t = g;
      a = b = (t - ch) / 2;
      break;
    }
    case 3:
      a = b = v >= 1 ? v / 2 : 0;
      break;
    default:
      if (g > 0 && hasText) a = b = (g - ch) / 2;
      break;
    }
  }
  *above = a;
  *below = b;
}

// A column break: the rest of the current layout area (column) is taken;
// layout goes on in the next one, or on the next page after the last.
int columnBreak(Layout_State **state, const Margin *margin) {
  Layout_State *s = *state;
  // A bottomless last area that cannot break (a table cell, a section
  // without pages) has no next column: taking all of it would leave no
  // room for what follows, so the break only ends the line.
  const Packer *p = s->packer;
  if (s->breakFn == Layout_Page_neverBreak && Packer_getLayoutArea(p)->y0 == Unbounded &&
      (p->currentArea == nullptr || p->currentArea->next == nullptr))
    return 0;
  BoundingBox whole = *Packer_getLayoutArea(s->packer);
  int err = Packer_place(s->packer, &whole);
  BoundingBox *f = nullptr;
  Packer_firstFreeArea(s->packer, &f, Packer_LeftToRight);
  if (err == 0 && f == nullptr) err = nextPageFirstArea(state, nullptr, 1, margin);
  return err;
}

int stateBreak(Layout_State **state, const Edr_Style_Context *style, const Margin *margin) {
  if (valueOf(style, Edr_StyleP_KeldaBreak) == Edr_StyleV_BreakColumn)
    return columnBreak(state, margin);
  return nextPageFirstArea(state, nullptr, 1, margin);
}

// The top of the first free area (the layout area's top when none).
int32_t firstFreeTop(Layout_State *s) {
  BoundingBox *f = nullptr;
  Packer_firstFreeArea(s->packer, &f, Packer_LeftToRight);
  return f != nullptr ? f->y1 : Packer_getLayoutArea(s->packer)->y1;
}

} // namespace

namespace {

// Places content that flows as one piece of a line (a block, an absolute
// group or positioned content with inline text wrapping): laid out at the
// line start with its top `Height` above the baseline, then moved along the
// line by its width. Layout_Status_NoRoom when it does not fit the rest of a
// line that has content (it is put back); 0 or an error otherwise.
int placeInlineContent(Layout_State **state, Layout_Iter *iter, Layout_Item *item,
                       int64_t availableHeight, int lineEmpty, int rtl) {
  Layout_State *s = *state;
  Layout_CurrentBlock *cb = &s->block;
  int32_t w = 0, h = 0;
  int hasWidth = Layout_Style_getLength(item->style, Edr_StyleP_Width, &w) && w >= 0;
  if (!hasWidth) w = 0;
  int32_t rest = cb->lineEndX - cb->lineStartX;
  if (w > rest && !lineEmpty && s->mode != 2) {
    int err = Layout_Iter_requeueFrom(iter, item);
    return err != 0 ? err : Layout_Status_NoRoom;
  }
  if (!Layout_Style_getLength(item->style, Edr_StyleP_Height, &h) || h < 0 || h > availableHeight)
    h = 0;
  Edr_Layout_List *own = Edr_Layout_List_create();
  if (own == nullptr) return 1;
  Edr_Layout_List *savedList = s->list;
  BoundingBox savedBox = s->blockBox;
  s->list = own;
  int32_t x = rtl ? cb->lineEndX - w : cb->lineStartX;
  int err = 0;
  if (isGroup(item->object)) {
    err = Layout_processTextBox(state, item, x, h);
  } else {
    // Positioned content: up to the next group or the end of the group the
    // object stands in.
    err = Layout_Iter_requeueFrom(iter, item);
    if (err == 0) {
      Layout_Iter_StopAtGroup(iter);
      Layout_Iter_StopOutside(iter, Edr_getParentObject(item->object));
      err = Layout_handlePositionedOrigins(state, iter, nullptr, x, -h, 0, 0);
      Layout_Iter_StopOutside(iter, nullptr);
      Layout_Iter_AllowGroup(iter);
    }
  }
  s = *state;
  cb = &s->block;
  s->list = savedList;
  s->blockBox = savedBox;
  BoundingBox box;
  Edr_Layout_List_getBoundingBox(own, &box);
  int32_t width = w;
  if (!hasWidth && Layout_Box_valid(&box) && box.x1 > box.x0) width = box.x1 - box.x0;
  if (err == 0 && s->mode == 2 && width > rest && rest > 0) {
    // Too wide for the rest of a reflowed line: scaled down to fit.
    int32_t scale = (int32_t)(((int64_t)rest << 16) / width);
    Wasp_Transform t = {scale, 0, 0, scale, 0, 0};
    err = Edr_Layout_List_transform(s, own, Point{x, 0}, &t);
    width = rest;
  }
  if (err == 0) err = Edr_Layout_List_concatenate(s->lineList, own);
  if (err != 0) Edr_Layout_List_destroyContent(own);
  Edr_Layout_List_destroy(own);
  if (err != 0) return err;
  if (rtl)
    cb->lineEndX -= width;
  else
    cb->lineStartX += width;
  return 0;
}

// Lays the content after an absolutely positioning object (up to the next
// one) out as a block of its own in the region that the positioned box's
// Left, Top, Width and Height give.
int placeRegion(Layout_State **state, Layout_Iter *iter, Edr_Obj object,
                Edr_Style_Context *style) {
  Layout_State *s = *state;
  int32_t left = 0, top = 0, w = 0x2AAAAAAA, h = 0x2AAAAAAA;
  int err = 0;
  for (;;) {
    // The style objects that follow give the region's place and size.
    Layout_Item next = {};
    err = Layout_Iter_getNextObj(iter, &next);
    if (err != 0) return err;
    if (next.object == nullptr) break;
    const Edr_Style_Property *p = Edr_getObjectType(next.object) == Edr_ObjectType_Style
                                      ? Edr_getStyleData(next.object)
                                      : nullptr;
    int32_t *slot = p == nullptr                       ? nullptr
                    : p->type == Edr_StyleP_Left   ? &left
                    : p->type == Edr_StyleP_Top    ? &top
                    : p->type == Edr_StyleP_Width  ? &w
                    : p->type == Edr_StyleP_Height ? &h
                                                   : nullptr;
    if (slot == nullptr) {
      err = Layout_Iter_requeueFrom(iter, &next);
      if (err != 0) return err;
      break;
    }
    if (p->valueCode == Edr_StyleV__Length) *slot = p->value.i;
  }
  const BoundingBox pb = s->positionedBox;
  BoundingBox region = {Pal_saturate32((int64_t)pb.x0 + left), Pal_saturate32((int64_t)pb.y1 - top - h),
                        Pal_saturate32((int64_t)pb.x0 + left + w), Pal_saturate32((int64_t)pb.y1 - top)};
  Layout_Iter_StopAtInlinePositioning(iter);
  if (region.x0 >= region.x1 || region.y0 >= region.y1) {
    // Nowhere to show it: its content is passed over.
    Layout_Item item = {};
    do err = Layout_Iter_getNextObj(iter, &item);
    while (err == 0 && item.object != nullptr);
  } else {
    Packer *packer = nullptr;
    err = Packer_create(&region, &packer);
    if (err == 0) Packer_setOverrun(packer, 1); // content taller than the region spills over
    if (err == 0 && (err = Layout_State_pushBlock(s)) != 0) Packer_destroy(packer);
    if (err == 0) {
      Layout_State_CurrentBlock_init(s, style, 0, 0);
      s->block.margins.left = s->block.margins.right = 0;
      Layout_FlowTarget saved;
      BoundingBox savedArea = s->area;
      Layout_State_redirectFlow(s, s->list, packer, &region, &saved);
      s->positionedBox = pb;
      s->area = region;
      Margin m;
      Margin_init(&m);
      err = Layout_placeBlock(state, object, iter, style, &m);
      s = *state;
      if (err == Layout_Status_NoRoom) {
        // What found no room in the region is not shown.
        Layout_Item rest = {};
        do err = Layout_Iter_getNextObj(iter, &rest);
        while (err == 0 && rest.object != nullptr);
      }
      BoundingBox inner = s->blockBox;
      Layout_State_restoreFlow(s, &saved);
      s->area = savedArea;
      Layout_Box_join(&s->blockBox, &inner);
      Packer_destroy(packer);
      Layout_State_popBlock(s);
    }
  }
  Layout_Iter_AllowInlinePositioning(iter);
  Layout_Iter_flushLine(iter);
  return err;
}

// 1 when item is a table caption or lies inside one below block.
int inCaption(Edr *doc, const Layout_Item &item, Edr_Obj block) {
  if (valueOf(item.style, Edr_StyleP_Display) == Edr_StyleV_TableCaption) return 1;
  for (Edr_Obj o = Edr_getParentObject(item.object); o != nullptr && o != block;
       o = Edr_getParentObject(o))
    if (Edr_Obj_Internal_getStyleValue(doc, o, Edr_StyleP_Display) == Edr_StyleV_TableCaption)
      return 1;
  return 0;
}

// Turns a marquee block's laid-out list into a marquee: a container of
// the page with clip as its box and clip path takes every object of the
// list (behind a hidden box that marks where the block's content starts),
// its moving parameters come from KeldaMarquee or the defaults, and a
// hidden box in the list stands for the container, so that moving the
// block moves the marquee. contentWidth and contentHeight are the size of
// the content that moves. 0 or 1.
int makeMarquee(Layout_State *s, Edr_Obj block, const Edr_Style_Context *style,
                const BoundingBox *clip, int32_t contentWidth, int32_t contentHeight) {
  Layout_Container *root = s->container;
  if (root == nullptr) return 0;
  Layout_Container *c = nullptr;
  int err = Layout_Container_create(&c, root, nullptr);
  if (err != 0) return err;
  Layout_Marquee *m = (Layout_Marquee *)Pal_Mem_calloc(1, sizeof(Layout_Marquee));
  if (m == nullptr) {
    Edr_Layout_destroyContainerList(c);
    return 1;
  }
  c->aux = m;
  c->box = *clip;
  // In the page's chain from now on: the page destroys it with its content.
  c->next = root->next;
  root->next = c;
  if (s->pageSequence != nullptr) s->pageSequence->marquee = 1;
  int32_t w = clip->x1 - clip->x0, h = clip->y1 - clip->y0;
  Point at = {clip->x0, clip->y0};
  err = Layout_boxForCntr(s, s->list, block, style, w, h, &at, nullptr);
  if (err != 0) return err;
  Edr_Layout_List_aggregateZordered(s->list, c);
  Edr_Style_Marquee params;
  Edr_Style_Marquee_setDefaults(&params);
  uint16_t code = 0;
  Edr_Style_Word value[2] = {};
  Edr_Style_getProperty(style, Edr_StyleP_KeldaMarquee, &code, value);
  if (code == Edr_StyleV__Marquee && value[0].p != nullptr)
    params = *(const Edr_Style_Marquee *)value[0].p;
  m->tag = Layout_Marquee_Tag;
  m->behaviour = params.behaviour;
  m->direction = params.direction;
  m->amount = params.scrollAmount;
  m->delay = params.scrollDelay;
  m->loop = params.loop;
  Layout_Marquee_initialise(c, contentWidth, contentHeight);
  err = Layout_boxForCntr(s, s->list, block, style, w, h, &at, c);
  if (err != 0) return err;
  // Drawn through a clip of its box; without memory for it the marquee
  // simply is not clipped beyond its box.
  Wasp_Path *path = nullptr;
  Edr_Layout_Clip *clipRecord = nullptr;
  if (Wasp_Path_create(&path, 0x10000) == 0 && Wasp_Path_box(path, &c->box) == 0 &&
      (clipRecord = (Edr_Layout_Clip *)Pal_Mem_calloc(1, sizeof(Edr_Layout_Clip))) != nullptr) {
    clipRecord->path = path;
    clipRecord->ownsPath = 1;
    c->clips = clipRecord;
  } else {
    Wasp_Path_destroy(path);
    Error_setIgnoreErrOom();
  }
  return 0;
}

} // namespace

namespace {

/* ---- placing a block: its measures, its top, its lines, its end -------------------- */
//
// Layout_placeBlock lays out one block in steps, each below with its own
// inputs: the block's kind and measures (measureBlock, startMarker), its top
// (placeBlockTop), then line after line (startLine, fillLine, endLine) with
// what follows each line (placeFollowing: nested blocks, breaks, positioning
// objects), and its end (finishBlock: content box, clip, border, the band it
// takes). Place holds the block's measures and what its lines have placed;
// Line holds one line being filled.

// What kind of block is placed, read once before it is measured.
typedef struct BlockKind {
  int32_t docType;    // the document's type
  int isTable;        // a table or a table cell
  int tablePass;      // a table's stray-content pass is running
  int tablePassTable; // ... and this block is the table itself
  int absolute;       // an absolutely positioned block
  int groupBlock;     // a group, not a lone object
} BlockKind;

// One line being filled.
typedef struct Line {
  BoundingBox area;       // the free area the line starts in
  const BoundingBox *la;  // the packer's layout area
  int32_t ws;             // the block's white-space rule
  int32_t savedIndent;    // the block's indent, restored when the line is undone
  int32_t top;            // the line's top
  int64_t availH;         // the height left in the area
  int32_t maxWidth;       // the packer's widest free width
  int32_t contentStart;   // the content's left edge on the page
  int32_t extent;         // how far the content reaches past the widest width
  int rtl;                // the block runs right to left
  int32_t startX, endX;   // the line's edges before its indent
  int32_t edge;           // where the line's first object starts
  int pendingSpace, tabPending;
  int status;             // how the line ended (Layout_Status_*), -1 while it is open
  int newPartition;       // the line starts again in the next reflow partition
  int hasContent;
  // The line's objects; those whose direction is not the block's are
  // collected apart and placed as one run where they began.
  Edr_Layout_List *main, *opposite;
} Line;

// A measured line: the height of its content, the space above and below.
typedef struct LineMetrics {
  int32_t above;  // the content's extent above the baseline
  int32_t ch;     // the content's height
  int32_t A;      // the space above the content
  int32_t lineH;  // the whole line's height
} LineMetrics;

BlockKind kindOf(Layout_State *s, Edr_Obj block) {
  const Layout_CurrentBlock *cb = &s->block;
  BlockKind k;
  k.docType = Edr_Internal_docType(s->doc);
  k.isTable = cb->display == Edr_StyleV_Table || cb->display == Edr_StyleV_TableCell;
  k.tablePass = s->tablePass != nullptr && *s->tablePass;
  k.tablePassTable = k.tablePass && cb->display == Edr_StyleV_Table;
  k.absolute = (s->flags & Layout_Flag_Absolute) != 0;
  k.groupBlock = isGroup(block);
  return k;
}

// The content's edges and width from the margins, borders, padding and the
// block's own width; auto margins centre or push a block of a fixed width.
void contentEdges(Layout_State *s, const BlockKind *kind, const Edr_Style_Context *style,
                  int32_t areaWidth, Place *pl) {
  Layout_CurrentBlock *cb = &s->block;
  int32_t avail = pl->available;
  pl->contentLeft = pl->margins.left + pl->borders.left + pl->padding.left + cb->leftInset;
  pl->contentRight = pl->margins.right + pl->borders.right + pl->padding.right + cb->rightInset;
  pl->contentWidth = avail - (pl->contentLeft - cb->leftInset) - (pl->contentRight - cb->rightInset);
  if (pl->fixedWidth) {
    // An absolute block's area is its margin box.
    int32_t w = kind->absolute ? Pal_saturate32((int64_t)avail - pl->margins.left - pl->margins.right)
                               : cb->width;
    pl->contentWidth = w - pl->borders.left - pl->borders.right - pl->padding.left - pl->padding.right;
    pl->contentRight = areaWidth - pl->contentLeft - pl->contentWidth;
    if (pl->contentRight < 0) {
      pl->contentWidth += pl->contentRight;
      pl->contentRight = 0;
    }
  }
  if (pl->fixedWidth && !kind->absolute) {
    // Auto margins align a block of a fixed width within the column.
    int leftAuto = valueOf(style, Edr_StyleP_MarginLeft) == Edr_StyleV_Auto;
    int rightAuto = valueOf(style, Edr_StyleP_MarginRight) == Edr_StyleV_Auto;
    int64_t spare = (int64_t)avail - cb->width - pl->margins.left - pl->margins.right;
    int64_t shift = leftAuto && rightAuto ? spare / 2 : leftAuto ? spare : 0;
    if (shift > 0) {
      pl->contentLeft += (int32_t)shift;
      pl->contentRight -= (int32_t)shift;
    }
  }
  cb->contentLeft = pl->contentLeft;
  cb->contentRight = pl->contentRight;
}

// The block's height, its line-height rule and line grid, and the indent a
// list position takes back from a block that is no list item.
void lineRules(Layout_State *s, const BlockKind *kind, Edr_Style_Context *style, Place *pl) {
  int32_t v = 0;
  pl->height = Layout_Style_getHeight(style, &v, 1, s->containingWidth) ? v : -1;
  // The stray-content pass of a table lays the table out in its parent's
  // style: the parent's height is not the height of that content.
  if (kind->tablePassTable) pl->height = -1;
  Edr_Style_Word w[2] = {};
  uint16_t code = 0;
  Edr_Style_getProperty(style, Edr_StyleP_KeldaLineHeight, &code, w);
  pl->specKind = -1;
  if (code == Edr_StyleV__LineHeight && w[0].p != nullptr) {
    const Edr_Style_LineHeight *lh = (const Edr_Style_LineHeight *)w[0].p;
    pl->specKind = lh->kind;
    pl->specValue = Layout_Style_clampLength(lh->kind == 1 ? lh->value / 100 : lh->value);
  }
  pl->grid = 0;
  if (valueOf(style, Edr_StyleP_KeldaSnapToGrid) != Edr_StyleV_Off)
    Layout_Style_getLength(style, Edr_StyleP_KeldaLineGridHeight, &pl->grid);
  if (s->block.display != Edr_StyleV_ListItem) {
    int32_t ml = 0;
    uint16_t pos = 0;
    Edr_Style_getProperty(style, Edr_StyleP_ListStylePosition, &pos, nullptr);
    if (pos == Edr_StyleV__Length && Layout_Style_getLength(style, Edr_StyleP_MarginLeft, &ml))
      pl->indent -= ml;
  }
}

// The block's measures: margins, borders and padding less the sides the
// caller suppresses, the content's edges, the first line's indent, the
// alignment, direction, height and line rules.
void measureBlock(Layout_State *s, const BlockKind *kind, Edr_Style_Context *style, Place *pl) {
  Layout_CurrentBlock *cb = &s->block;
  const BoundingBox *la = Packer_getLayoutArea(s->packer);
  int32_t areaWidth = la->x1 - la->x0;
  int32_t avail = areaWidth - cb->leftInset - cb->rightInset;
  pl->available = avail;
  pl->margins = cb->margins;
  pl->borders = cb->borders;
  pl->padding = cb->padding;
  int32_t mask = s->marginSuppress;
  if (mask == 0) s->flags |= Layout_Flag_AtTop;
  if (mask & 1) pl->margins.left = pl->borders.left = pl->padding.left = 0;
  if (mask & 2) pl->margins.right = pl->borders.right = pl->padding.right = 0;
  if (mask & 4) pl->margins.top = pl->borders.top = pl->padding.top = 0;
  if (mask & 8) pl->margins.bottom = pl->borders.bottom = pl->padding.bottom = 0;
  if (mask != 0 && mask != 15) s->flags |= Layout_Flag_AtTop;
  if (mask == 16 && kind->docType == 302 && s->insideTable != nullptr && *s->insideTable &&
      !Edr_Style_isExplicitProperty(style, Edr_StyleP_MarginTop))
    pl->margins.top = 0;
  // An absolute block of no width between two offsets fills the space
  // between them; with one offset it shrinks to its content, as a float.
  int shrinkAbsolute = kind->absolute && (s->flags & Layout_Flag_ShrinkToFit);
  if (!kind->isTable && ((kind->absolute && !shrinkAbsolute) ||
                         ((s->flags & Layout_Flag_HasWidth) &&
                          (int64_t)cb->width + pl->margins.left + pl->margins.right <= areaWidth)))
    pl->fixedWidth = 1;
  pl->indent = 0;
  if (valueOf(style, Edr_StyleP_KeldaTextBoxVerticalAlignment) == 0 ||
      Edr_Style_isExplicitProperty(style, Edr_StyleP_TextIndent))
    Layout_Style_getRelOrAbsLength(style, Edr_StyleP_TextIndent, &pl->indent, avail);
  contentEdges(s, kind, style, areaWidth, pl);
  pl->textAlign = cb->textAlign;
  pl->direction = cb->direction;
  lineRules(s, kind, style, pl);
}

// A list item's marker, built for its first line (*marker, or null); in a
// flow mode an outside marker makes room in the content.
int startMarker(Layout_State *s, const BlockKind *kind, Edr_Style_Context *style, Edr_Obj block,
                Place *pl, Edr_Layout_StaticObject **marker) {
  Layout_CurrentBlock *cb = &s->block;
  *marker = nullptr;
  // A region laid out for a positioning object is no list item of its own.
  if (cb->display != Edr_StyleV_ListItem || !kind->groupBlock) return 0;
  int err = Layout_Marker_build(s, style, block);
  if (err != 0) return err;
  *marker = s->shared->marker;
  pl->indent = Layout_Marker_firstLineIndent(s, pl->indent, pl->contentLeft);
  if (*marker != nullptr && s->shared->markerKind == Edr_StyleV_Outside && s->mode != 0) {
    // In a flow mode the margin an outside marker would hang in may be
    // off the screen: the content makes room for it instead.
    int32_t W = s->shared->markerWidth;
    if (pl->direction == Edr_StyleV_Rtl)
      pl->contentRight = Pal_saturate32((int64_t)pl->contentRight + W);
    else
      pl->contentLeft = Pal_saturate32((int64_t)pl->contentLeft + W);
    pl->contentWidth = pl->contentWidth > W ? pl->contentWidth - W : 0;
    cb->contentLeft = pl->contentLeft;
    cb->contentRight = pl->contentRight;
  }
  return 0;
}

// The block's top: the first free area (the next page's when none is left
// here), the collapsed top margin, the band its top border and padding
// take, and the shapes anchored in it that its text wraps around.
// pl->firstTop is where its content starts.
int placeBlockTop(Layout_State **state, Layout_Iter *iter, const BlockKind *kind,
                  Edr_Style_Context *style, Edr_Obj block, Margin *margin, Place *pl) {
  Layout_State *s = *state;
  Packer_setMargins(s->packer, 0, 0, 0, 0);
  BoundingBox *area = nullptr;
  int err = 0;
  Packer_firstFreeArea(s->packer, &area, Packer_LeftToRight);
  if (area == nullptr) {
    err = nextPageFirstArea(state, &area, Packer_LeftToRight, margin);
    s = *state;
    if (err == 0 && area == nullptr) err = Layout_Status_NoRoom;
  }
  int32_t top = 0;
  const BoundingBox *la = nullptr;
  if (err == 0) {
    la = Packer_getLayoutArea(s->packer);
    int32_t collapsed = Margin_value(margin);
    top = area->y1 - (collapsed > pl->margins.top ? collapsed : pl->margins.top);
    if (s->shared->restartReached) {
      const intptr_t *request = s->shared->restart;
      int32_t pending = request != nullptr ? (int32_t)request[Layout_Request_TopMargin] : 0;
      int32_t used = la->y1 - area->y1;
      top = la->y1 - (used > pending ? used : pending);
      pl->indent = request != nullptr ? (int32_t)request[Layout_Request_Indent] : 0;
      s->shared->restartReached = 0;
    }
    top -= pl->padding.top + pl->borders.top;
    if ((s->tablePass == nullptr || *s->tablePass == 0) &&
        (pl->borders.top >= 1 || pl->padding.top >= 1)) {
      BoundingBox band = {la->x0, top, la->x1, la->y1};
      err = Packer_place(s->packer, &band);
      Margin_interrupt(margin);
    }
    Margin_collapse(margin, pl->margins.top);
    Packer_setMargins(s->packer, pl->contentLeft, pl->contentRight, la->y1 - top, 0);
  }
  if (err == 0 && s->shared->lineage != nullptr)
    err = Layout_Iter_advanceToObjectLineage(iter, s->shared->lineage);
  pl->firstTop = top;
  if (err == 0 && kind->groupBlock && s->handleWrapping != nullptr)
    err = s->handleWrapping(state, style, block, la->x0 + pl->contentLeft, top);
  Layout_Box_invalidate(&pl->contentBox);
  Layout_Box_invalidate(&pl->floatBox);
  pl->firstLine = 1;
  pl->firstThing = 1;
  return err;
}

/* ---- one line ------------------------------------------------------------------------ */

// Starts a line: the block's wrapping rule, the floats before it, and the
// free area it goes in (the next one when the last try did not fit, the
// next page's first when none is left). Sets the line's edges and takes
// the block's first-line indent. *retry is cleared on a new page.
int startLine(Layout_State **state, Layout_Iter *iter, Edr_Style_Context *style,
              const BlockKind *kind, Margin *margin, Place *pl, int *retry, Line *line) {
  Layout_State *s = *state;
  s->containingWidth = Packer_maxWidth(s->packer);
  line->ws = readWhiteSpace(s, style);
  if (Layout_isDisplayBlock(style)) {
    if (line->ws != Edr_StyleV_Nowrap)
      s->flags |= Layout_Flag_Wrap;
    else
      s->flags &= ~(uint32_t)Layout_Flag_Wrap;
  }
  int err = Layout_handleFloats(state, iter, &pl->floatBox);
  if (err != 0) return err;
  s = *state;
  Layout_CurrentBlock *cb = &s->block;
  Layout_Iter_setCheckPoint(iter);
  line->savedIndent = pl->indent;
  BoundingBox *area = nullptr;
  Packer_firstFreeArea(s->packer, &area, Packer_LeftToRight);
  if (*retry && area != nullptr) {
    BoundingBox *next = area;
    Packer_nextFreeArea(s->packer, &next);
    if (next != nullptr) area = next;
  }
  if (area == nullptr) {
    err = nextPageFirstArea(state, &area, Packer_LeftToRight, margin);
    if (err != 0) return err;
    s = *state;
    cb = &s->block;
    if (s->pageSequence != nullptr) {
      s->pageSequence->start[3] = pl->indent;
      s->pageSequence->start[4] = 0;
    }
    const BoundingBox *la = Packer_getLayoutArea(s->packer);
    BoundingBox *first = nullptr;
    Packer_firstFreeArea(s->packer, &first, Packer_LeftToRight);
    Packer_setMargins(s->packer, pl->contentLeft, pl->contentRight,
                      first != nullptr ? la->y1 - first->y1 : 0, 0);
    area = nullptr;
    Packer_firstFreeArea(s->packer, &area, Packer_LeftToRight);
    if (area == nullptr) return Layout_Status_NoRoom;
    Layout_Box_invalidate(&pl->contentBox);
    pl->firstTop = area->y1;
    *retry = 0;
  }
  line->la = Packer_getLayoutArea(s->packer);
  line->area = *area;
  line->top = line->area.y1;
  cb->lineStartX = line->area.x0;
  cb->lineEndX = line->area.x1;
  cb->alignedTab = nullptr;
  s->lineFontSize = 0;
  s->lineHeight = 0;
  const BoundingBox &a = line->area;
  line->availH = a.y0 == Unbounded ? (int64_t)0x7FFFFFFF - (a.y1 < 0 ? -(int64_t)a.y1 : a.y1)
                                   : (int64_t)a.y1 - a.y0;
  line->pendingSpace = 1;
  line->tabPending = 0;
  line->maxWidth = Packer_maxWidth(s->packer);
  line->contentStart = line->la->x0 + pl->contentLeft;
  line->extent = Pal_saturate32((int64_t)line->la->x1 + pl->contentRight - line->contentStart -
                                line->maxWidth);
  line->rtl = pl->direction == Edr_StyleV_Rtl;
  line->startX = cb->lineStartX;
  line->endX = cb->lineEndX;
  if (pl->indent != 0) {
    int word = kind->docType == 301 || kind->docType == 309;
    if (!line->rtl && !(word && pl->indent < 0 && line->startX > line->contentStart))
      cb->lineStartX += pl->indent;
    if (line->rtl && !(word && pl->indent > 0 && line->endX < line->extent))
      cb->lineEndX -= pl->indent;
  }
  pl->indent = 0;
  if (cb->markerTab && Layout_Marker_indent(s) > 0)
    Layout_Marker_tab(s, style, line->maxWidth, line->contentStart, line->extent, pl->direction);
  line->edge = line->rtl ? cb->lineEndX : cb->lineStartX;
  line->status = -1;
  line->newPartition = 0;
  line->hasContent = 0;
  line->main = s->lineList;
  line->opposite = nullptr;
  return 0;
}

int lineEmpty(const Line *line) {
  return !Edr_Layout_List_hasContent(line->main) &&
         (line->opposite == nullptr || !Edr_Layout_List_hasContent(line->opposite));
}

// The objects collected against the block's direction, placed as one run
// where they began.
void placeOpposite(Layout_State *s, const Place *pl, Line *line) {
  if (line->opposite == nullptr) return;
  s->lineList = line->main;
  Layout_Utils_placeInlineList(line->main, &line->opposite, pl->direction, &s->block.lineStartX,
                               &s->block.lineEndX);
}

// A block-level, absolute or inline-positioned object met in the line: it
// flows in the line as one piece when its wrapping is inline, else it ends
// the line and is put back.
int lineItemInBlock(Layout_State *s, Layout_State **state, Layout_Iter *iter, Layout_Item *item,
                    const Place *pl, Line *line) {
  int32_t wrapping = valueOf(item->style, Edr_StyleP_KeldaTextWrapping);
  if (wrapping == Edr_StyleV_Inline || (s->mode == 2 && wrapping != 0)) {
    placeOpposite(s, pl, line);
    int r = placeInlineContent(state, iter, item, line->availH, lineEmpty(line), line->rtl);
    if (r == Layout_Status_NoRoom) {
      line->status = 0;
      return 0;
    }
    if (r != 0) return r;
    line->pendingSpace = 0;
    return 0;
  }
  int err = Layout_Iter_requeueFrom(iter, item);
  line->status = Layout_Status_BlockEndsLine;
  return err;
}

// An inline group: a scaled run is laid out as one; an inline element's
// start-side margin, border and padding move the line's edge.
int lineItemGroup(Layout_State *s, Layout_Iter *iter, Layout_Item *item, int itemRtl, Line *line) {
  Layout_CurrentBlock *cb = &s->block;
  int32_t d = valueOf(item->style, Edr_StyleP_Display);
  if (d == Edr_StyleV_KeldaInlineScale || d == Edr_StyleV_KeldaInlineExpand) {
    int r = Layout_processInlineScale(s, iter, item);
    if (r == Layout_Status_NoRoom)
      line->status = 0;
    else if (r != 0)
      return r;
    return 0;
  }
  if (d == Edr_StyleV_Inline) {
    Layout_Edges m, b, p;
    Layout_Style_getMargins(item->style, &m, &b, &p, s->containingWidth);
    if (itemRtl)
      cb->lineEndX -= m.right + b.right + p.right;
    else
      cb->lineStartX += m.left + b.left + p.left;
  }
  return 0;
}

// A picture, a path, a nested document's view or a sheet in the line.
int lineItemEmbedded(Layout_State *s, Layout_Iter *iter, Layout_Item *item, Edr_ObjectType t,
                     Line *line) {
  Layout_CurrentBlock *cb = &s->block;
  int r = 0;
  if (t == Edr_ObjectType_Image && s->mode == 2 && s->tabularContext != nullptr) {
    r = Layout_processImageTessalin(s, iter, item, &line->newPartition);
    if (r != 0 && r != Layout_Status_NoRoom) return r;
    if (line->newPartition) return 0; // the line starts again in the next partition
  } else if (t == Edr_ObjectType_Image || t == Edr_ObjectType_Path) {
    r = t == Edr_ObjectType_Image ? Layout_processImage(s, iter, item)
                                  : Layout_processPath(s, iter, item);
  } else if (t == Edr_ObjectType_View && s->mode == 2 && s->tabularContext != nullptr) {
    // The view's document follows in the reflow structure, on lines of
    // its own.
    if ((int64_t)cb->lineEndX - cb->lineStartX < s->containingWidth) {
      int err = Layout_Iter_requeueFrom(iter, item);
      line->status = Layout_Status_LineBreak;
      return err;
    }
    int err = Layout_processViewTessalin(s, item->object);
    if (err != 0) return err;
    line->newPartition = 1;
    return 0;
  } else if (t == Edr_ObjectType_View) {
    r = Layout_processInlineView(s, iter, item, item->object);
  } else {
    // A sheet: its grid on this line, its cells' text as the view draws it.
    const Layout_Hooks *hooks = Layout_hooksOf(s->ctx);
    return hooks != nullptr ? hooks->processCompactTable(s, item) : 0;
  }
  if (r == Layout_Status_NoRoom)
    line->status = 0;
  else if (r != 0)
    return r;
  return 0;
}

// The end of inline elements: the end-side margin, border and padding of
// each element that the text item ends follow it.
void closeInlineElements(Layout_State *s, const Layout_Item *item, int itemRtl) {
  Layout_CurrentBlock *cb = &s->block;
  Edr_Obj o = item->object;
  Edr_Style_Context *ctx = item->style, *owned = nullptr;
  while (ctx != nullptr && Edr_getNextObjectInGroup(o) == nullptr &&
         valueOf(ctx, Edr_StyleP_Display) == Edr_StyleV_Inline && isGroup(Edr_getParentObject(o))) {
    Layout_Edges m, b, p;
    Layout_Style_getMargins(ctx, &m, &b, &p, s->containingWidth);
    if (itemRtl)
      cb->lineEndX -= m.left + b.left + p.left;
    else
      cb->lineStartX += m.right + b.right + p.right;
    o = Edr_getParentObject(o);
    ctx = Edr_Style_Context_getParent(ctx);
    Edr_Style_Context_destroy(owned);
    owned = ctx;
  }
  Edr_Style_Context_destroy(owned);
}

// A text item: as much of it as fits the line, with the block's tabs; what
// is left is put back for the next line.
int lineItemText(Layout_State *s, Layout_Iter *iter, Layout_Item *item, Edr_Style_Context *style,
                 const Place *pl, Line *line, int32_t itemWs, int itemRtl) {
  Layout_CurrentBlock *cb = &s->block;
  Layout_TextAttrs attrs;
  int err = Layout_getTextAttrs(s, item->style, &attrs);
  if (err != 0) return err;
  int32_t L = (s->flags & Layout_Flag_WordDoc) ? Packer_topMaxWidth(s->packer) : Packer_maxWidth(s->packer);
  if (line->maxWidth < L) {
    L = line->maxWidth;
    cb->lineEndX = line->contentStart + line->maxWidth;
  }
  Layout_Tabs tabsRecord;
  Layout_Tabs *tabs = Layout_applyTabbing(style, &tabsRecord, L, s->mode == 2);
  if (tabs != nullptr) {
    tabs->lineStart = line->contentStart;
    tabs->extent = line->extent;
    tabs->direction = pl->direction;
  }
  if (itemWs == Edr_StyleV_Pre || itemWs == Edr_StyleV_Wrap)
    attrs.decoration &= ~(uint32_t)Layout_Text_Collapse;
  int textLeft = 0;
  const Edr_Text *td = Edr_getTextData(item->object);
  int lineBreak = td != nullptr && item->offset >= 0 && item->offset < td->length &&
                  Edr_Text_at(td, item->offset) == 11;
  int r = Layout_processText(s, &attrs, tabs, item, L, &line->pendingSpace, &line->tabPending,
                             itemWs, &textLeft);
  if (r != 0 && r != Layout_Status_NoRoom && r != Layout_Status_NothingToShow) return r;
  if (!textLeft && r == 0) closeInlineElements(s, item, itemRtl);
  if (textLeft) {
    if (r == Layout_Status_NoRoom && itemWs == Edr_StyleV_Wrap) err = Layout_skipSpaces(s, nullptr, item);
    if (err == 0) err = Layout_Iter_requeueFrom(iter, item);
    if (err != 0) return err;
  }
  if (r == Layout_Status_NoRoom || r == Layout_Status_NothingToShow) line->status = 0;
  if (r == 0 && lineBreak) line->status = Layout_Status_LineBreak; // a vertical tab
  return 0;
}

// Places one object of the line, or defers, skips or ends the line at it.
int placeLineItem(Layout_State *s, Layout_State **state, Layout_Iter *iter, Layout_Item *item,
                  Edr_Obj block, Edr_Style_Context *style, const BlockKind *kind, const Place *pl,
                  Line *line) {
  if (item->object == nullptr) {
    line->status = Layout_Status_BlockEndsLine;
    return 0;
  }
  if (kind->tablePass && inCaption(s->doc, *item, block)) return 0; // the table lays it out
  if (item->floatGroup) {
    int err = Layout_Iter_defer(iter, item);
    if (err != 0) return err;
    if (lineEmpty(line)) line->status = Layout_Status_FloatsOnly;
    return 0;
  }
  if (s->mode != 2 && ((valueOf(item->style, Edr_StyleP_KeldaTextBoxVerticalAlignment) != 0 &&
                        !holdsChart(s, item->object)) ||
                       (valueOf(item->style, Edr_StyleP_KeldaTextWrapping) != 0 &&
                        valueOf(item->style, Edr_StyleP_KeldaTextWrapping) != Edr_StyleV_Inline)))
    return 0; // belongs to a text box or the wrapping handler
  if (Layout_isBlockLevel(item->style, item->object) ||
      Layout_isAbsolutePosition(item->style, item->object) || Layout_isInlinePosition(item->object))
    return lineItemInBlock(s, state, iter, item, pl, line);
  int32_t itemWs = readWhiteSpace(s, item->style);
  int32_t brk = valueOf(item->style, Edr_StyleP_KeldaBreak);
  int isBreak = brk >= Edr_StyleV_BreakPage && brk <= Edr_StyleV_BreakLine;
  if (!isBreak && (itemWs == Edr_StyleV_Pre || itemWs == Edr_StyleV_Wrap) &&
      Layout_Text_consumeLineBreak(item)) {
    int err = Layout_Iter_requeueFrom(iter, item);
    line->status = Layout_Status_LineBreak;
    return err;
  }
  if (isBreak) {
    if (!Layout_isStateBreak(item->style))
      line->status = Layout_Status_LineBreak;
    else
      line->status = brk == Edr_StyleV_BreakColumn ? Layout_Status_ColumnBreak : Layout_Status_PageBreak;
    return 0; // the break object itself takes no room
  }
  Edr_ObjectType t = Edr_getObjectType(item->object);
  int itemRtl = valueOf(item->style, Edr_StyleP_Direction) == Edr_StyleV_Rtl;
  if (itemRtl != line->rtl && line->opposite == nullptr && s->mode != 2) {
    line->opposite = Edr_Layout_List_create();
    if (line->opposite == nullptr) return 1;
    s->lineList = line->opposite;
  } else if (itemRtl == line->rtl && line->opposite != nullptr) {
    placeOpposite(s, pl, line);
  }
  switch (t) {
  case Edr_ObjectType_Group: return lineItemGroup(s, iter, item, itemRtl, line);
  case Edr_ObjectType_Image:
  case Edr_ObjectType_Path:
  case Edr_ObjectType_View:
  case Edr_ObjectType_CompactTable: return lineItemEmbedded(s, iter, item, t, line);
  case Edr_ObjectType_Text: return lineItemText(s, iter, item, style, pl, line, itemWs, itemRtl);
  default: return 0;
  }
}

// Fills the line with the block's objects until one does not fit, a break,
// a new reflow partition or the block's end; line->status says which.
int fillLine(Layout_State **state, Layout_Iter *iter, Edr_Obj block, Edr_Style_Context *style,
             const BlockKind *kind, const Place *pl, Line *line) {
  Layout_State *s = *state;
  int err = 0;
  while (line->status < 0 && !line->newPartition) {
    Layout_Item item = {};
    err = Layout_Iter_getNextObj(iter, &item);
    if (err == 0) err = placeLineItem(s, state, iter, &item, block, style, kind, pl, line);
    if (err != 0) break;
  }
  if (line->opposite != nullptr) {
    if (err != 0 || line->newPartition) {
      Edr_Layout_List_destroyContent(line->opposite);
      Edr_Layout_List_destroy(line->opposite);
      line->opposite = nullptr;
      s->lineList = line->main;
    } else {
      placeOpposite(s, pl, line);
    }
  }
  return err;
}

// The line's height: its content's, an empty line's font height, and the
// space its line rule or grid puts above and below.
void lineMetrics(Layout_State *s, Edr_Style_Context *style, Margin *margin, const Place *pl,
                 const Line *line, LineMetrics *m) {
  int32_t below = 0, above = 0;
  int allText = 0;
  Edr_Layout_List_getMinMaxExtent(s->lineList, nullptr, &below, &above, &allText);
  if (!line->hasContent && line->status == Layout_Status_LineBreak) {
    // An empty line has the height of its font.
    int32_t fa = 0, fd = 0;
    if (Layout_getFontHeight(s, style, &fa, &fd) == 0) {
      above = fa;
      below = fd;
    }
  }
  int32_t ch = above + below;
  if (s->lineFontSize == 0) {
    int32_t fs = 0;
    s->lineFontSize = Layout_Style_getLength(style, Edr_StyleP_FontSize, &fs) ? fs : ch;
  }
  int hasText = lineHasText(s->lineList);
  int32_t A = 0, B = 0;
  lineSpacing(s, style, pl, above, ch, hasText, &A, &B);
  if (pl->firstLine && (pl->specKind >= 0 || pl->grid > 0) && Margin_getInterruptions(margin) > 0) {
    uint16_t mc = 0;
    Edr_Style_Word mw[2] = {};
    Edr_Style_getProperty(style, Edr_StyleP_MarginTop, &mc, mw);
    if (mc == Edr_StyleV__LineHeight && mw[0].p != nullptr) {
      const Edr_Style_LineHeight *lh = (const Edr_Style_LineHeight *)mw[0].p;
      A += Layout_Style_clampLength(lh->kind == 1 ? Layout_PowerPoint_lineHeight(s, lh->value) / 100 : lh->value);
    }
  }
  m->above = above;
  m->ch = ch;
  m->A = A;
  m->lineH = A + B + ch;
}

// Aligns (and justifies) the line on its baseline and places its marker and
// bar tabs; an empty line of a hypertext list item still shows its marker.
int alignLine(Layout_State *s, Edr_Style_Context *style, const BlockKind *kind, const Place *pl,
              Line *line, LineMetrics *m, int32_t *offset, int32_t *slack) {
  Layout_CurrentBlock *cb = &s->block;
  int32_t baseline = line->top - m->A - m->above;
  *offset = 0;
  *slack = cb->lineEndX - cb->lineStartX;
  if (line->hasContent) {
    *offset = Layout_horizontalAlignment(pl->textAlign, line->ws, pl->direction, *slack);
    if (pl->textAlign == Edr_StyleV_Justify && *slack > 0 && line->status == 0 &&
        Edr_Layout_List_widen(s->lineList, *slack, pl->direction, &s->layoutContext->cache))
      *slack = 0;
    Edr_Layout_List_moveByOffset(s->lineList, *offset, baseline);
    int err = Layout_Marker_place(s, s->lineList, baseline, line->rtl);
    // Bar stops rule the paragraph's lines where they stand (left to
    // right, outside the reflow modes).
    if (err == 0 && !line->rtl && s->mode != 2)
      err = Layout_addBarTabs(s, style, line->maxWidth, line->top - m->lineH, line->top, baseline);
    return err;
  }
  if (kind->docType == 302 && s->shared->marker != nullptr) {
    // A hypertext list item shows its marker on its first line even when
    // that line is empty (its content starts with a block, or it has
    // none); the line is then at least as tall as the marker.
    int32_t h = Layout_Marker_placeOnEmptyLine(s, s->lineList, line->top, line->edge, line->rtl);
    if (m->lineH == 0) m->lineH = h;
    line->hasContent = 1;
  }
  return 0;
}

// Moves the line into the block's list and takes its band from the packer.
int placeLineBand(Layout_State *s, Margin *margin, Place *pl, const Line *line,
                  const LineMetrics *m, int32_t offset, int32_t slack) {
  BoundingBox lineBox = {line->startX, line->top - m->lineH, line->endX, line->top};
  int keepsBand = line->status == Layout_Status_ColumnBreak || line->status == Layout_Status_PageBreak ||
                  (line->status == Layout_Status_LineBreak && !line->hasContent);
  if (line->hasContent || keepsBand) Margin_interrupt(margin);
  int err = Edr_Layout_List_concatenate(s->list, s->lineList);
  Edr_Layout_List_clear(s->lineList);
  if (err != 0 || (!line->hasContent && m->lineH <= 0)) return err;
  BoundingBox used = lineBox;
  if ((s->flags & Layout_Flag_ShrinkToFit) && !pl->fixedWidth && line->hasContent && slack > 0) {
    // A shrink-to-fit block is as wide as its text, not its lines.
    used.x0 = line->startX + offset;
    used.x1 = line->endX - (slack - offset);
    if (used.x1 < used.x0) used.x1 = used.x0;
  }
  Layout_Box_join(&pl->contentBox, &used);
  BoundingBox band = {line->la->x0, line->top - m->lineH, line->la->x1, line->la->y1};
  if (Packer_moreSpaceOnLine(s->packer, &lineBox)) {
    if (line->rtl)
      band.x0 = line->area.x0;
    else
      band.x1 = line->area.x1;
  }
  err = Packer_place(s->packer, &band);
  if (err != 0) return err;
  if (Packer_hasStartedNewLayoutArea(s->packer)) {
    Layout_Box_invalidate(&pl->contentBox);
    Layout_Box_invalidate(&s->blockBox);
    BoundingBox *f = nullptr;
    Packer_firstFreeArea(s->packer, &f, Packer_LeftToRight);
    if (f != nullptr) pl->firstTop = f->y1;
  }
  return 0;
}

// Keeps a measured line: aligned, moved into the block's list, its band
// taken; then the floats after it and the column or page break it ends with.
int keepLine(Layout_State **state, Layout_Iter *iter, Edr_Style_Context *style, const BlockKind *kind,
             Margin *margin, Place *pl, Line *line, LineMetrics *m) {
  Layout_State *s = *state;
  int32_t offset = 0, slack = 0;
  int err = alignLine(s, style, kind, pl, line, m, &offset, &slack);
  if (err == 0) err = placeLineBand(s, margin, pl, line, m, offset, slack);
  if (err != 0) return err;
  if (line->hasContent) pl->firstLine = 0;
  Layout_Iter_flushLine(iter);
  err = Layout_handleFloats(state, iter, &pl->floatBox);
  if (err != 0) return err;
  s = *state;
  if (++pl->lineCount % 32 == 0) Pal_Thread_allowYield(s->ctx);
  if (line->status == Layout_Status_ColumnBreak) {
    err = columnBreak(state, margin);
    Layout_Box_invalidate(&pl->contentBox);
  } else if (line->status == Layout_Status_PageBreak) {
    // Without a next page the rest continues below.
    err = nextPageFirstArea(state, nullptr, 1, margin);
    Layout_Box_invalidate(&pl->contentBox);
    // A break that ends the layout (the last page a restart asked for is
    // done) has finished the page, whose packer is gone.
    if (err == 0) pl->firstTop = firstFreeTop(*state);
  }
  return err;
}

// Ends a filled line. *again is set when the line is to be filled anew: a
// new reflow partition replaced its lists, it held floats alone, nothing
// fitted the area, or it is too tall for the area (undone, tried further
// down or on the next page). Otherwise it is measured and kept.
int endLine(Layout_State **state, Layout_Iter *iter, Edr_Style_Context *style, const BlockKind *kind,
            Margin *margin, Place *pl, Line *line, int *retry, int *again) {
  Layout_State *s = *state;
  *again = 1;
  if (line->newPartition) {
    // The lists and the packer were replaced (reflow): nothing of the
    // line is left; the next line starts at the new partition's top.
    Layout_Iter_flushLine(iter);
    Layout_Box_invalidate(&pl->contentBox);
    pl->firstTop = firstFreeTop(s);
    pl->indent = line->savedIndent;
    pl->firstThing = 0;
    return 0;
  }
  int err = Layout_settleAlignedTab(s);
  if (err != 0) return err;
  line->hasContent = Edr_Layout_List_hasContent(s->lineList);
  if (line->status == Layout_Status_FloatsOnly) {
    Layout_Iter_flushLine(iter);
    pl->indent = line->savedIndent;
    return 0;
  }
  if (line->status == 0 && !line->hasContent && Layout_Iter_stillAtCheckPoint(iter)) {
    // Nothing fitted: try the next area.
    Packer_dropFirstFreeArea(s->packer);
    pl->indent = line->savedIndent;
    *retry = 1;
    return 0;
  }
  LineMetrics m;
  lineMetrics(s, style, margin, pl, line, &m);
  if (line->hasContent && (int64_t)m.A + m.ch > line->availH && !Packer_canOverrun(s->packer)) {
    // Does not fit here: undo and retry further down or on the next page.
    Edr_Layout_List_destroyContent(s->lineList);
    Edr_Layout_List_clear(s->lineList);
    Layout_Iter_revertToCheckPoint(iter);
    pl->indent = line->savedIndent;
    if (*retry || line->area.y0 == Unbounded) {
      BoundingBox a = line->area;
      err = Packer_place(s->packer, &a);
    } else {
      Packer_dropFirstFreeArea(s->packer);
    }
    *retry = 1;
    return err;
  }
  *retry = 0;
  *again = 0;
  return keepLine(state, iter, style, kind, margin, pl, line, &m);
}

/* ---- what follows a line ------------------------------------------------------------ */

// A nested block after a line, laid out inside this block's content edges;
// its box joins the content box.
int placeNestedBlock(Layout_State **state, Layout_Iter *iter, Layout_Item *next, Margin *margin,
                     Place *pl) {
  Layout_State *s = *state;
  if (Layout_isStateBreak(next->style)) {
    int err = stateBreak(state, next->style, margin);
    if (err != 0) return err;
    s = *state;
    Layout_Box_invalidate(&pl->contentBox);
  }
  BoundingBox saved = s->blockBox;
  Layout_Box_invalidate(&s->blockBox);
  int err = Layout_processBlockObject(state, next, pl->contentLeft, pl->contentRight, margin,
                                      pl->firstThing ? 16 : 0);
  Layout_Iter_flushLine(iter);
  s = *state;
  if (err == 0 && Layout_Box_valid(&s->blockBox)) Layout_Box_join(&pl->contentBox, &s->blockBox);
  s->blockBox = saved;
  pl->firstThing = 0;
  return err;
}

// A positioning object after a line: what follows it, up to the next one,
// is a block of its own in the region it gives, or is placed at the origins
// it gives within the positioned box.
int placePositioned(Layout_State **state, Layout_Iter *iter, const Layout_Item *next,
                    Edr_Style_Context *style) {
  Layout_State *s = *state;
  const Edr_Style_Property *pos = Edr_getStyleData(next->object);
  Layout_Iter_flushLine(iter);
  if (pos->valueCode != Edr_StyleV__PositionedOrigins) return placeRegion(state, iter, next->object, style);
  int32_t ox = pos->value.i, oy = pos->extra.i;
  Layout_Iter_StopAtInlinePositioning(iter);
  int err = Layout_handlePositionedOrigins(state, iter, style, Pal_saturate32((int64_t)s->positionedBox.x0 + ox),
                                           Pal_saturate32((int64_t)oy - s->positionedBox.y1), 0, 0);
  Layout_Iter_AllowInlinePositioning(iter);
  Layout_Iter_flushLine(iter);
  return err;
}

// What follows a line up to the next one: nested blocks, state breaks and
// positioning objects are placed; the first inline object is put back for
// the next line. *done is set at the block's end.
int placeFollowing(Layout_State **state, Layout_Iter *iter, Edr_Style_Context *style, Margin *margin,
                   Place *pl, int *done) {
  for (;;) {
    Layout_State *s = *state;
    Layout_Item next = {};
    int err = Layout_Iter_getNextObj(iter, &next);
    if (err != 0 || next.object == nullptr) {
      if (err == 0) *done = 1;
      return err;
    }
    int32_t nextWrap = valueOf(next.style, Edr_StyleP_KeldaTextWrapping);
    int blockLevel = Layout_isBlockLevel(next.style, next.object) ||
                     Layout_isAbsolutePosition(next.style, next.object);
    if ((nextWrap == Edr_StyleV_Inline || (s->mode == 2 && nextWrap != 0)) && blockLevel) {
      // A piece of a line (an inline picture) put back at the end of a
      // full line: the next line places it.
      return Layout_Iter_requeueFrom(iter, &next);
    }
    if (blockLevel) {
      err = placeNestedBlock(state, iter, &next, margin, pl);
    } else if (Layout_isStateBreak(next.style)) {
      err = stateBreak(state, next.style, margin);
      Layout_Box_invalidate(&pl->contentBox);
      if (err == 0) pl->firstTop = firstFreeTop(*state);
      Layout_Iter_flushLine(iter);
    } else if (Layout_isInlinePosition(next.object)) {
      err = placePositioned(state, iter, &next, style);
    } else {
      err = Layout_Iter_requeueFrom(iter, &next);
      if (err == 0 && valueOf(next.style, Edr_StyleP_Clear) != 0 &&
          valueOf(next.style, Edr_StyleP_Clear) != Edr_StyleV_None) {
        err = Layout_processClear(s, next.style);
        BoundingBox *f = nullptr;
        Packer_firstFreeArea(s->packer, &f, Packer_LeftToRight);
        if (f != nullptr && Layout_Box_valid(&pl->contentBox) && f->y1 < pl->contentBox.y0)
          pl->contentBox.y0 = f->y1;
      }
      return err;
    }
    if (err != 0) return err;
  }
}

/* ---- the block's end ---------------------------------------------------------------- */

// The content box at the block's end: the floats inside it when the block
// encloses them, its left edge, and how far content after the block clears
// floats. *passEnds is set when a table's stray-content pass found nothing.
int closeContentBox(Layout_State *s, Edr_Style_Context *style, Edr_Obj block, const BlockKind *kind,
                    Place *pl, int *passEnds) {
  const BoundingBox *la = Packer_getLayoutArea(s->packer);
  uint32_t encloses = Layout_Flag_Floated | Layout_Flag_Absolute | Layout_Flag_OverflowHidden |
                      Layout_Flag_HasWidth;
  if ((s->flags & encloses) || valueOf(style, Edr_StyleP_Height) != Edr_StyleV_Auto)
    Layout_Box_join(&pl->contentBox, &pl->floatBox);
  int32_t c = la->x0 + pl->contentLeft;
  // A table's stray-content pass that found nothing ends here: no box,
  // no border, nothing taken from the packer.
  *passEnds = kind->tablePass && !Layout_Box_valid(&pl->contentBox);
  if (Layout_Box_valid(&pl->contentBox)) {
    if (pl->contentBox.y1 < pl->firstTop) pl->contentBox.y1 = pl->firstTop;
    if (!((s->flags & Layout_Flag_ShrinkToFit) && !pl->fixedWidth &&
          (pl->textAlign == Edr_StyleV_Right || pl->textAlign == Edr_StyleV_Center)))
      pl->contentBox.x0 = c;
    else
      s->moveX = c - pl->contentBox.x0;
  } else {
    pl->contentBox = BoundingBox{c, pl->firstTop, c, pl->firstTop};
  }
  if (*passEnds || !Edr_Style_Context_hasAfterPseudoElem(style)) return 0;
  // Content after the block may clear floats: the block reaches down to
  // where that content would start.
  Edr_Style_Context *after = nullptr;
  int err = Edr_Style_Context_createAfterPseudo(s->doc, style, block, &after);
  if (err == 0 && after != nullptr) {
    err = Layout_processClear(s, after);
    BoundingBox *f = nullptr;
    Packer_firstFreeArea(s->packer, &f, Packer_LeftToRight);
    if (f != nullptr && f->y1 < pl->contentBox.y0) pl->contentBox.y0 = f->y1;
  }
  Edr_Style_Context_destroy(after);
  return err;
}

// A hypertext block that keeps its width (and height): a marquee shows its
// content moving through that window, hidden overflow is cut away. The
// block's list is its own here.
int clipBlockContent(Layout_State *s, Edr_Style_Context *style, Edr_Obj block, const BlockKind *kind,
                     Place *pl) {
  Layout_CurrentBlock *cb = &s->block;
  int marquee = (s->flags & Layout_Flag_Marquee) && kind->docType == 302 && s->mode != 2;
  int hiddenOverflow = !marquee && (s->flags & Layout_Flag_OverflowHidden) && kind->docType == 302 &&
                       s->mode != 2;
  if (!(marquee || hiddenOverflow) || !Edr_Layout_List_hasContent(s->list)) return 0;
  int32_t contentWidth = pl->contentBox.x1 - pl->contentBox.x0;
  int32_t contentHeight = pl->contentBox.y1 - pl->contentBox.y0;
  int32_t w = contentWidth;
  if (marquee) {
    int32_t parentWidth = s->shared->top != nullptr ? s->shared->top->containingWidth : s->containingWidth;
    if (!Layout_Style_getWidth(style, &w, 1, parentWidth) || w < 0)
      w = cb->freeWidth < parentWidth ? cb->freeWidth : parentWidth;
  } else if (pl->fixedWidth) {
    w = pl->contentWidth;
  } else if (w > pl->available) {
    w = pl->available;
  }
  pl->contentBox.x1 = Pal_saturate32((int64_t)pl->contentBox.x0 + w);
  if (pl->height >= 0) pl->contentBox.y0 = Pal_saturate32((int64_t)pl->contentBox.y1 - pl->height);
  s->rightmostX = s->lowestY = 0;
  BoundingBox clip = {pl->contentBox.x0 - pl->padding.left, pl->contentBox.y0 - pl->padding.bottom,
                      pl->contentBox.x1 + pl->padding.right, pl->contentBox.y1 + pl->padding.top};
  if (marquee) return makeMarquee(s, block, style, &clip, contentWidth, contentHeight);
  return Edr_Layout_List_cropToBox(s->list, &clip, 0);
}

// Whether block is the only object of the table cell being laid out.
int soleBlockOfCell(const Layout_State *s, Edr_Obj block) {
  const Layout_CellData *cell = s->cellData;
  return cell != nullptr && cell->cell != nullptr && Edr_getParentObject(block) == cell->cell &&
         Edr_getFirstObjectInGroup(cell->cell) == block && Edr_getNextObjectInGroup(block) == nullptr;
}

// The block's box (its content box grown to its width, height, padding and
// borders) and the border object drawn behind its content.
int drawBlockBorder(Layout_State *s, Edr_Style_Context *style, Edr_Obj block, const BlockKind *kind,
                    Place *pl, BoundingBox *box) {
  const Layout_CurrentBlock *cb = &s->block;
  int shrink = (s->flags & Layout_Flag_ShrinkToFit) != 0;
  if (!pl->fixedWidth && !shrink && pl->available < 0x1FFFFFFF && box->x1 - box->x0 < pl->contentWidth)
    box->x1 = box->x0 + pl->contentWidth;
  if (pl->fixedWidth && !shrink && (s->flags & Layout_Flag_Marquee) == 0)
    box->x1 = box->x0 + pl->contentWidth;
  if (pl->height >= 0 && box->y1 - box->y0 < pl->height) box->y0 = box->y1 - pl->height;
  box->x0 -= pl->padding.left + pl->borders.left;
  box->x1 += pl->padding.right + pl->borders.right;
  box->y1 += pl->padding.top + pl->borders.top;
  box->y0 -= pl->padding.bottom + pl->borders.bottom;
  Edr_Layout_StaticObject *border = nullptr;
  int err = 0;
  // A cell's borders and background are drawn by its table, and so are a
  // table's in its stray-content pass. A block keeps its box though it
  // draws nothing, for the hit tests that look for the innermost group
  // under a point; but the one block of a table cell has the cell's box for
  // that (the same text under it), and a document of many small tables
  // holds such blocks by the ten thousand: its box stays only where it
  // draws something or is named, sized or a link.
  if (cb->display != Edr_StyleV_TableCell && kind->groupBlock && !kind->tablePassTable) {
    int force = !soleBlockOfCell(s, block);
    err = Layout_Utils_makeBorderObject(s, s->list, style, block, box, &pl->borders, force, 0, 1, &border);
  }
  if (err != 0 || border == nullptr) return err;
  if (Edr_Layout_List_setZorder(s->list, 0) == nullptr) {
    Edr_Layout_StaticObject_destroy(border);
    return 1;
  }
  Edr_Layout_storeObject(s, s->list, border, Layout_Store_AtBeginning);
  Edr_Layout_List_setZorder(s->list, Layout_ZOrder_Normal);
  return 0;
}

// The band a block at the top of its flow takes from the packer: its box,
// its height, and its bottom border and padding with the margin before them.
int takeBlockBand(Layout_State *s, Margin *margin, const Place *pl, const BoundingBox *box) {
  const BoundingBox *la = Packer_getLayoutArea(s->packer);
  BoundingBox band = *box;
  if (pl->height >= 0 && band.y1 - band.y0 < pl->height) band.y0 = band.y1 - pl->height;
  if (pl->borders.bottom >= 1 || pl->padding.bottom >= 1) {
    band.y0 -= Margin_value(margin);
    Layout_Box_join(&s->blockBox, &band);
    Margin_interrupt(margin);
  }
  band.x0 = la->x0;
  band.x1 = la->x1;
  band.y1 = la->y1;
  return band.y0 < band.y1 ? Packer_place(s->packer, &band) : 0;
}

// The block's end: its content box, clip, border and the band it takes; its
// bottom margin collapses with what follows, and the floats after it.
int finishBlock(Layout_State **state, Layout_Iter *iter, Edr_Style_Context *style, Edr_Obj block,
                const BlockKind *kind, Margin *margin, Place *pl) {
  Layout_State *s = *state;
  const Layout_CurrentBlock *cb = &s->block;
  int passEnds = 0;
  int err = closeContentBox(s, style, block, kind, pl, &passEnds);
  if (err == 0 && !passEnds) err = clipBlockContent(s, style, block, kind, pl);
  BoundingBox box = pl->contentBox;
  int sectionChild = Edr_getParentObject(block) == Edr_getRootGroup(s->doc);
  int textBox = Edr_Style_isExplicitProperty(style, Edr_StyleP_KeldaTextBoxVerticalAlignment);
  if (err == 0 && !passEnds && !sectionChild && !textBox) err = drawBlockBorder(s, style, block, kind, pl, &box);
  if (!passEnds) Layout_Box_join(&s->blockBox, &box);
  if (err == 0 && !passEnds && (s->flags & Layout_Flag_AtTop) && !textBox &&
      !(kind->isTable && s->insideTable != nullptr && *s->insideTable))
    err = takeBlockBand(s, margin, pl, &box);
  if (err != 0) return err;
  if (!Packer_canOverrun(s->packer)) Margin_collapse(margin, pl->margins.bottom);
  err = Layout_handleFloats(state, iter, nullptr);
  s = *state;
  Packer_setMargins(s->packer, cb->leftInset, cb->rightInset, 0, 0);
  return err;
}

} // namespace

int Layout_placeBlock(Layout_State **state, Edr_Obj block, Layout_Iter *iter,
                      Edr_Style_Context *style, Margin *margin) {
  Layout_State *s = *state;
  int32_t v = 0;
  if (Layout_Style_getLength(style, Edr_StyleP_Width, &v) && s->block.display == Edr_StyleV_TableCell)
    s->flags |= Layout_Flag_CellWidth;
  int err = Layout_processClear(s, style);
  if (err != 0) return err;
  BlockKind kind = kindOf(s, block);
  Place pl = {};
  measureBlock(s, &kind, style, &pl);
  Edr_Layout_StaticObject *marker = nullptr;
  err = startMarker(s, &kind, style, block, &pl, &marker);
  if (err != 0) return err;
  Edr_Layout_List *savedLine = s->lineList;
  s->lineList = Edr_Layout_List_create();
  if (s->lineList == nullptr) {
    s->lineList = savedLine;
    return 1;
  }
  err = placeBlockTop(state, iter, &kind, style, block, margin, &pl);
  int retry = 0, done = 0;
  while (err == 0 && !done) {
    Line line = {};
    int again = 0;
    err = startLine(state, iter, style, &kind, margin, &pl, &retry, &line);
    if (err == 0) err = fillLine(state, iter, block, style, &kind, &pl, &line);
    if (err == 0) err = endLine(state, iter, style, &kind, margin, &pl, &line, &retry, &again);
    if (err != 0 || again) continue;
    err = placeFollowing(state, iter, style, margin, &pl, &done);
    if (line.hasContent || line.status != Layout_Status_BlockEndsLine) pl.firstThing = 0;
  }
  if (err == 0) err = finishBlock(state, iter, style, block, &kind, margin, &pl);
  s = *state;
  if (s->lineList != nullptr) {
    Edr_Layout_List_destroyContent(s->lineList);
    Edr_Layout_List_destroy(s->lineList);
  }
  s->lineList = savedLine;
  // An item without a line of content shows no marker.
  if (marker != nullptr && s->shared->marker == marker) Layout_Marker_drop(s);
  return err;
}

/* ---- text boxes --------------------------------------------------------------------- */

int Layout_processTextBox(Layout_State **state, const Layout_Item *item, int32_t x, int32_t top) {
  Layout_State *s = *state;
  Edr_Style_Context *style = item->style;
  int32_t w = 0x2AAAAAAA, h = 0x2AAAAAAA;
  Layout_Style_getLength(style, Edr_StyleP_Width, &w);
  Layout_Style_getLength(style, Edr_StyleP_Height, &h);
  int32_t align = valueOf(style, Edr_StyleP_KeldaTextBoxVerticalAlignment);
  // An empty or negative width, or no top: nothing to lay out. A right edge
  // past the integer range stops at its end.
  if (w <= 0 || top == Unbounded) return 0;
  int32_t x1 = Pal_saturate32((int64_t)x + w);
  if (x1 <= x) return 0;
  BoundingBox box = {x, Unbounded, x1, top};
  Packer *packer = nullptr;
  if (Packer_create(&box, &packer) != 0) return 1;
  Edr_Layout_List *list = Edr_Layout_List_create();
  if (list == nullptr) {
    Packer_destroy(packer);
    return 1;
  }
  const Wasp_Transform *transform =
      (const Wasp_Transform *)Layout_Style_getTransform(style, Edr_StyleP_KeldaTransform);
  Layout_FlowTarget saved;
  int32_t savedInTextBox = s->inTextBox;
  intptr_t savedTransformed = s->block.hasTransform;
  Layout_State_redirectFlow(s, list, packer, &box, &saved);
  s->inTextBox = 1;
  // Pictures inside become shapes that turn with the text.
  s->block.hasTransform = transform != nullptr || savedTransformed != 0;
  Margin m;
  Margin_init(&m);
  int err = Layout_processBlockObject(state, item, 0, 0, &m, 0);
  s = *state;
  BoundingBox content = s->blockBox;
  int32_t used = Layout_Box_valid(&content) ? content.y1 - content.y0 + Margin_value(&m) : 0;
  if (err == 0) {
    int32_t dy = 0;
    if (align == Edr_StyleV_Bottom) dy = -(h - used);
    if (align == Edr_StyleV_Middle) dy = -((h - used) / 2);
    Edr_Layout_List_moveByOffset(list, 0, dy);
    if (Layout_Box_valid(&content)) {
      content.y0 += dy;
      content.y1 += dy;
    }
    if (used > h && Layout_Style_isOverflowHidden(style)) {
      int32_t ascent = 0, descent = 0;
      err = Layout_getFontHeight(s, style, &ascent, &descent);
      BoundingBox cut = {x, Pal_saturate32((int64_t)top - h - ascent - descent), x1, top};
      if (err == 0) err = Edr_Layout_List_cropToBox(list, &cut, 0);
    }
    if (err == 0 && transform != nullptr) {
      // Turned or scaled about the box's centre.
      if (h == 0x2AAAAAAA) h = used;
      Point centre = {Pal_saturate32((int64_t)x + w / 2), Pal_saturate32((int64_t)top - h / 2)};
      err = Edr_Layout_List_transform(s, list, centre, transform);
    }
  }
  if (err == 0) {
    Edr_Layout_List_foldZordering(list, Layout_ZOrder_Normal, 0);
    err = Edr_Layout_List_concatenate(saved.list, list);
  } else {
    Edr_Layout_List_destroyContent(list);
  }
  Edr_Layout_List_destroy(list);
  Packer_destroy(packer);
  Layout_State_restoreFlow(s, &saved);
  s->inTextBox = savedInTextBox;
  s->block.hasTransform = savedTransformed;
  if (err == 0) Layout_Box_join(&s->blockBox, &content);
  return err;
}
