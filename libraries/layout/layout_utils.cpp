/*
 * Works out where inline content sits on a line and keeps the bookkeeping that flow layout needs
 * around it. Vertical placement writes an object's dy and the alignment bits of flags1, while the
 * placing functions write horizontal positions and advance the caller's line cursors. Margins are
 * gathered one value at a time and read as a single sum. Inline groups form an intrusive doubly
 * linked list that can be taken from either end, and a group must be unlinked before it is
 * destroyed.
 */
#include "libraries/layout/layout_utils.h"

#include "libraries/fonts/font.h"
#include "libraries/layout/layout_flow.h"
#include "libraries/layout/text_attrs.h"

#include "libraries/edr/tree/edr_focus.h"
#include "libraries/edr/tree/edr_iterator.h"
#include "libraries/layout/layout_style.h"
#include "libraries/layout/static_object.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/render/layout_objects.h"
#include "libraries/edr/style/edr_style_context.h"

/* ---- vertical alignment ------------------------------------------------------------ */

namespace {

// Ascent and descent (negative) of the font of style's parent; 0 or an error.
int parentExtent(Layout_State *state, const Edr_Style_Context *style, int32_t *a, int32_t *d) {
  // Callers test only for 0, so this or another error leaves the object's dy at 0.
  if (state == nullptr) return 16;
  // The parent reference is held here and released after the font query. A style without a parent
  // is measured against its own font.
  Edr_Style_Context *parent = Edr_Style_Context_getParent((Edr_Style_Context *)style);
  const Edr_Style_Context *s = parent != nullptr ? parent : style;
  Layout_TextAttrs attrs;
  int err = Layout_getTextAttrs(state, s, &attrs);
  if (err == 0) err = Font_getVerticalExtent(attrs.font, attrs.fontSize, a, d);
  Edr_Style_Context_destroy(parent);
  return err;
}

// The size of a text object's font; 0 for other objects.
int32_t textSize(Edr_Layout_StaticObject *o) {
  if (o->kind != LayoutObject_Text) return 0;
  Layout_TextPart *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
  return t->attrs != nullptr ? t->attrs->fontSize : 0;
}

} // namespace

void Layout_getVerticalAlignment(Layout_State *state, const Edr_Style_Context *style,
                                 Edr_Layout_StaticObject *o) {
  // Both results are reset first: the Middle case adds to dy and the last statement ORs in the
  // alignment bits, so old values would otherwise survive a second call.
  o->flags1 &= (uint8_t)~Layout_Flag1_AlignMask;
  o->dy = 0;
  if (style == nullptr || Layout_isDisplayBlock(style)) return;
  uint16_t code = 0;
  Edr_Style_Word w[2] = {};
  Edr_Style_getProperty(style, Edr_StyleP_VerticalAlign, &code, w);
  int align = 0;
  int32_t a = 0, d = 0;
  switch (code) {
  case Edr_StyleV__Length:
    o->dy = w[0].i;
    break;
  case Edr_StyleV__Percent: {
    int32_t lineHeight = 0;
    // A LineHeight that is not available as a length leaves dy at 0.
    if (Layout_Style_getLength(style, Edr_StyleP_LineHeight, &lineHeight))
      o->dy = percentage(lineHeight, w[0].i);
    break;
  }
  case Edr_StyleV_Middle:
    // Puts the box's centre on the centre of the parent's extent. With a = 800, d = -200 and a box
    // from 0 to 400, dy is 100, so the box spans 100 to 500 around 300.
    if (parentExtent(state, style, &a, &d) == 0)
      o->dy += (int32_t)(((int64_t)a + d - o->box.y0 - o->box.y1) / 2);
    break;
  case Edr_StyleV_TextBottom:
    // Brings the bottom edge to the descent: d = -200 and y0 = -50 give dy = -150.
    if (parentExtent(state, style, &a, &d) == 0) o->dy = d - o->box.y0;
    break;
  case Edr_StyleV_TextTop:
    if (parentExtent(state, style, &a, &d) == 0) o->dy = a - o->box.y1;
    break;
  case Edr_StyleV_Sub:
    if (o->kind != LayoutObject_Text)
      align = 2;
    else
      o->dy = -kelda_QEV_Font_getSize(nullptr, 1, textSize(o));
    break;
  case Edr_StyleV_Super:
    if (o->kind != LayoutObject_Text)
      align = 1;
    else
      o->dy = kelda_QEV_Font_getSize(nullptr, 3, textSize(o));
    break;
  case Edr_StyleV_Bottom:
    align = 2;
    break;
  case Edr_StyleV_Top:
    align = 1;
    break;
  default: // Baseline
    break;
  }
  o->flags1 = (uint8_t)(o->flags1 | (align << Layout_Flag1_AlignShift));
}

/* ---- margins --------------------------------------------------------------------- */

void Margin_init(Margin *m) { m->positive = m->negative = m->interruptions = 0; }

// The largest positive and the most negative value are kept apart, so the order of calls does not
// matter: 10, 20 and -5 leave 20 and -5, which Margin_value reads as 15.
void Margin_collapse(Margin *m, int32_t v) {
  if (v < 0) {
    if (v < m->negative) m->negative = v;
  } else if (v > m->positive) {
    m->positive = v;
  }
}

int32_t Margin_value(const Margin *m) {
  int64_t v = (int64_t)m->positive + m->negative;
  // A negative sum counts as no margin: 10 and -30 give 0.
  return v > 0 ? (int32_t)v : 0;
}

// Drops the margins gathered so far but keeps counting, so a caller can compare counts to see
// whether a run was broken.
void Margin_interrupt(Margin *m) {
  m->positive = m->negative = 0;
  m->interruptions++;
}

int32_t Margin_getInterruptions(const Margin *m) { return m->interruptions; }

/* ---- inline groups ------------------------------------------------------------------ */

void Layout_InlineGroup_addEnd(Layout_InlineGroupList *list, Layout_InlineGroup *group) {
  // The group's links are overwritten, so it must not be in a list already.
  group->next = nullptr;
  group->prev = list->last;
  if (list->last != nullptr)
    list->last->next = group;
  else
    list->first = group;
  list->last = group;
}

Layout_InlineGroup *Layout_InlineGroup_getFirst(Layout_InlineGroupList *list) {
  Layout_InlineGroup *g = list->first;
  if (g == nullptr) return nullptr;
  list->first = g->next;
  // When the last element leaves, both ends must become null, or the next addEnd would link to a
  // group no longer in the list.
  if (list->first != nullptr)
    list->first->prev = nullptr;
  else
    list->last = nullptr;
  g->next = g->prev = nullptr;
  return g;
}

Layout_InlineGroup *Layout_InlineGroup_getLast(Layout_InlineGroupList *list) {
  Layout_InlineGroup *g = list->last;
  if (g == nullptr) return nullptr;
  list->last = g->prev;
  if (list->last != nullptr)
    list->last->next = nullptr;
  else
    list->first = nullptr;
  g->next = g->prev = nullptr;
  return g;
}

Layout_InlineGroup *Layout_InlineGroup_findFirst(const Layout_InlineGroupList *list) {
  return list != nullptr ? list->first : nullptr;
}

Layout_InlineGroup *Layout_InlineGroup_findLast(const Layout_InlineGroupList *list) {
  return list != nullptr ? list->last : nullptr;
}

// Does not unlink the group or touch its words; whatever those refer to stays with the caller.
void Layout_InlineGroup_destroy(Layout_InlineGroup *group) {
  if (group == nullptr) return;
  Edr_Iterator_destroy(group->iter);
  Edr_Style_Context_destroy(group->style);
  Pal_Mem_free(group);
}

void Layout_InlineGroup_rewindList(Layout_InlineGroupList *list, Layout_InlineGroup *mark) {
  // The mark itself survives: A, B, C with mark A leaves A. A null mark, or one not in the list,
  // empties it.
  while (list->last != nullptr && list->last != mark)
    Layout_InlineGroup_destroy(Layout_InlineGroup_getLast(list));
}

/* ---- focus ------------------------------------------------------------------------- */

int Layout_Utils_setFocusability(Edr *doc, Edr_Layout_StaticObject *o) {
  o->flags1 &= (uint8_t)~Layout_Flag1_FocusMask;
  if (o->source == nullptr || (o->flags1 & Layout_Flag1_Hidden) || o->box.x0 >= o->box.x1 ||
      o->box.y0 >= o->box.y1)
    return 0;
  int focusable = Edr_isFocusableObject(doc, o->source);
  if (focusable) o->flags1 |= Layout_Flag1_FocusLink;
  return focusable;
}

void Edr_Layout_storeObject(Layout_State *, Edr_Layout_List *list, Edr_Layout_StaticObject *object,
                            int flags) {
  if (flags & Layout_Store_AtBeginning)
    Edr_Layout_List_addToBeginning(list, object);
  else
    Edr_Layout_List_addToEnd(list, object);
}

int Layout_addAccessKeyHint(Layout_State *state, Edr_Obj object, const Edr_Style_Context *style,
                            Edr_Layout_List *list, Point offset, const BoundingBox *box) {
  if (style == nullptr || object == nullptr) return 0;
  uint16_t key = 0;
  Edr_Style_Word w[2] = {};
  Edr_Style_getProperty(style, Edr_StyleP_WapAccessKey, &key, w);
  if (key != Edr_StyleV__Number && key != Edr_StyleV__String) return 0;
  Edr_Obj group = Edr_findFocusableGroup(state->doc, object);
  // Limits the hint to one per group rather than one per leaf.
  if (group == nullptr || !Edr_Object_isFirstVisibleLeaf(object, group)) return 0;
  Edr_Layout_StaticObject *hint = Edr_Layout_StaticObject_create(LayoutObject_Box, 0);
  if (hint == nullptr) return 1;
  // The box reaches down from its own origin, so dx and dy are its top-left corner. For x0 = 100,
  // y1 = 800 and offset (20, 30) that corner is (120, 830).
  hint->box = BoundingBox{0, -5000, 5000, 0};
  hint->dx = box->x0 + offset.x;
  hint->dy = box->y1 + offset.y;
  Layout_BoxPart *b = (Layout_BoxPart *)Edr_Layout_StaticObject_part(hint);
  b->fillKind = Layout_Fill_Colour;
  b->fill.colour = Layout_Colour{0, 0, 255, 128};
  Edr_Layout_storeObject(state, list, hint, 0);
  return 0;
}

/* ---- placing ------------------------------------------------------------------------ */

void Layout_Utils_placeInlineList(Edr_Layout_List *destination, Edr_Layout_List **list,
                                  int32_t direction, int32_t *lineX, int32_t *lineEnd) {
  Edr_Layout_List *l = *list;
  *list = nullptr;
  if (l == nullptr) return;
  BoundingBox box;
  Edr_Layout_List_getBoundingBox(l, &box);
  // Nothing visible to place, so the line cursors stay unchanged.
  if (!Edr_Layout_List_hasContent(l) || !Layout_Box_valid(&box) || box.x0 >= box.x1 ||
      box.y0 >= box.y1) {
    Edr_Layout_List_destroyContent(l);
    Edr_Layout_List_destroy(l);
    return;
  }
  int32_t w = box.x1 - box.x0;
  // The right edge goes to lineEnd and both cursors move left by the width. With lineEnd 1000 and
  // a box from 50 to 250, the shift is 750 and lineEnd becomes 800.
  if (direction == 135) {
    Edr_Layout_List_moveByOffset(l, *lineEnd - box.x1, 0);
    *lineEnd -= w;
    *lineX -= w;
  } else {
    Edr_Layout_List_moveByOffset(l, *lineX - box.x0, 0);
    *lineX += w;
    *lineEnd += w;
  }
  if (Edr_Layout_List_concatenate(destination, l) != 0) Error_setIgnoreErrOom();
  Edr_Layout_List_destroy(l);
}

int Layout_Utils_placeInlineObject(Edr_Layout_StaticObject *o, const Edr_Style_Context *style,
                                   int32_t *lineX, int32_t *lineEnd, int32_t leftExtra,
                                   int32_t rightExtra) {
  int32_t w = o->box.x1 - o->box.x0;
  if (style != nullptr && Layout_Style_propHasValue(style, Edr_StyleP_Direction, Edr_StyleV_Rtl)) {
    *lineEnd -= w + leftExtra + rightExtra;
    // Uses lineEnd after it was lowered. From 1000, with width 200 and extras 10 and 20, lineEnd
    // is 770 and dx 780, leaving 20 free on the right.
    o->dx = *lineEnd + leftExtra;
    return 1;
  }
  // Read before lineX advances, so the left extra lies between the old position and the object.
  o->dx = *lineX + leftExtra;
  *lineX += w + leftExtra + rightExtra;
  return 0;
}
