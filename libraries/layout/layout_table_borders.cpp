// The boxes of a part of a table: its cells' and its own borders and
// backgrounds, and the border sides equal cells share.
#include "libraries/layout/layout_table.h"
#include <string.h>

#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/fonts/font.h"
#include "libraries/layout/block_background.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/layout_flow.h"
#include "libraries/layout/layout_status.h"
#include "libraries/layout/layout_style.h"
#include "libraries/layout/packer.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/kelda_seams.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/render/layout_objects.h"
#include "libraries/styles/edr_style.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_values.h"

#include "libraries/layout/layout_table_internal.h"

namespace layout_table {

// A cell's box draws the sides its context keeps once for all equal
// cells, in a shorter record; left as it is when the context keeps no
// more sets or the box holds no sides.
int shareCellSides(Table *t, Edr_Layout_StaticObject **box) {
  Layout_BoxPart *b = (Layout_BoxPart *)Edr_Layout_StaticObject_part(*box);
  if (t->state->layoutContext == nullptr || b->missingSides == 6 || b->missingSides == Layout_BoxPart_SharedSides)
    return 0;
  Layout_BorderSide sides[6];
  for (int i = 0; i < 6; i++) sides[i] = *Layout_BoxPart_side(b, i);
  const Layout_BorderSide *shared = Layout_Table_sharedSides(t->state->layoutContext, sides);
  return shared != nullptr ? Edr_Layout_StaticObject_shareBoxSides(box, shared) : 0;
}

// A box object for the table or a cell over box.
int makeBox(Table *t, Edr_Style_Context *style, Edr_Obj object, const BoundingBox *box, int hidden,
            int cell, Edr_Layout_StaticObject **out) {
  int err = Layout_Utils_makeBorderObject(t->state, nullptr, style, object, box, nullptr, 1, 0, 0,
                                          out);
  if (err != 0 || *out == nullptr) return err;
  if (cell && t->cellBorders) {
    if (Edr_Layout_StaticObject_giveBoxSides(out) != 0) {
      Edr_Layout_StaticObject_destroy(*out);
      *out = nullptr;
      return 1;
    }
    Layout_BoxPart *b = (Layout_BoxPart *)Edr_Layout_StaticObject_part(*out);
    for (int i = 0; i < 4; i++) {
      b->sides[i].stroke = 4;
      b->sides[i].width = OnePixel;
    }
    (*out)->flags1 &= ~(uint32_t)Layout_Flag1_Hidden;
  }
  if (hidden) (*out)->flags1 |= Layout_Flag1_Hidden;
  if (cell && shareCellSides(t, out) != 0) {
    Edr_Layout_StaticObject_destroy(*out);
    *out = nullptr;
    return 1;
  }
  return 0;
}

// The picture fill (KeldaFillId) of the table or a cell, over its box inside
// the borders, drawn above the box's colour and below the content.
int addBackground(Table *t, Edr_Style_Context *style, Edr_Obj object, const BoundingBox *box,
                  const Layout_Edges *border, int hidden, Edr_Layout_List *list) {
  int32_t fillId = 0;
  if (style == nullptr || !Layout_Style_getNumber(style, Edr_StyleP_KeldaFillId, &fillId) ||
      fillId == 0)
    return 0;
  BoundingBox fb = {Layout_sat((int64_t)box->x0 + border->left), Layout_sat((int64_t)box->y0 + border->bottom),
                    Layout_sat((int64_t)box->x1 - border->right), Layout_sat((int64_t)box->y1 - border->top)};
  if (fb.x0 >= fb.x1 || fb.y0 >= fb.y1) return 0;
  Layout_Fill_Params *params = nullptr;
  int err = Layout_Fill_Params_create(style, fillId, &fb, &params);
  Edr_Layout_StaticObject *o = nullptr;
  if (err == 0) err = Layout_Fill_makeBackground(t->state, params, object, &o);
  Layout_Fill_Params_destroy(params);
  if (o != nullptr) {
    if (hidden) o->flags1 |= Layout_Flag1_Hidden;
    Edr_Layout_storeObject(t->state, list, o, 0);
  }
  return err;
}

// Takes box (and the margin below it) from the packer and joins it to the
// state's block box. Nothing flows beside a table that does not float.
int placeBand(Layout_State *s, const Placement *pl, BoundingBox box, int32_t bottomMargin) {
  Layout_Box_join(&s->blockBox, &box);
  if (pl->result != nullptr) Layout_Box_join(pl->result, &box);
  box.y0 = Layout_sat((int64_t)box.y0 - bottomMargin);
  const BoundingBox *la = Packer_getLayoutArea(s->packer);
  if (!pl->floats) {
    if (box.x0 > la->x0) box.x0 = la->x0;
    if (box.x1 < la->x1) box.x1 = la->x1;
  }
  return box.y0 < box.y1 ? Packer_place(s->packer, &box) : 0;
}

// Emits rows [r0, r1) with the part's top at top and its left edge at x:
// the table's box, each cell's box and content, into the state's list;
// the part's box goes into the packer. *height gets the part's height.
int emitPart(Layout_State *s, Table *t, const Placement *pl, int32_t r0, int32_t r1, int32_t x,
             int32_t top, int32_t bottomMargin, int32_t *height) {
  int32_t hy2 = t->spacingY;
  int32_t rows = sumRange(t->rowHeight, r0, r1);
  int32_t h = Layout_sat((int64_t)t->border.top + t->border.bottom + hy2 + rows);
  *height = h;
  BoundingBox tb = {x, Layout_sat((int64_t)top - h), Layout_sat((int64_t)x + pl->width), top};
  Edr_Layout_List *part = Edr_Layout_List_create();
  if (part == nullptr) return 1;
  int err = 0;
  // Word documents keep their tables' boxes over what lies behind the text.
  int32_t docType = t->doc != nullptr ? t->doc->docType : 0;
  if (Edr_Layout_List_setZorder(part, docType == 301 || docType == 309 ? 2 : 0) == nullptr) err = 1;
  int hidden = Layout_Style_isHidden(t->style, 1, 0);
  Edr_Layout_StaticObject *box = nullptr;
  if (err == 0) err = makeBox(t, t->style, t->object, &tb, hidden, 0, &box);
  if (box != nullptr) Edr_Layout_storeObject(s, part, box, 0);
  if (err == 0) err = addBackground(t, t->style, t->object, &tb, &t->border, hidden, part);
  int32_t dxPart = x - pl->X;
  for (int32_t i = t->firstLive; i < t->cellCount && err == 0; i++) {
    Cell *c = cellAt(t, i);
    if (c->row < r0 || c->row >= r1 || !inStrip(t, c)) continue;
    int32_t bx0, bx1;
    cellColumns(t, c, x, &bx0, &bx1);
    int32_t above = sumRange(t->rowHeight, r0, c->row);
    int32_t end = c->row + c->rowSpan > t->rows ? t->rows : c->row + c->rowSpan;
    int32_t cy1 = Layout_sat((int64_t)top - t->border.top - hy2 - above);
    int32_t cy0 = Layout_sat((int64_t)cy1 - (sumRange(t->rowHeight, c->row, end) - hy2));
    if (cy0 > cy1) cy0 = cy1;
    int32_t shiftX = 0;
    if (t->rtl) {
      int32_t nx0 = Layout_sat((int64_t)tb.x0 + tb.x1 - bx1);
      shiftX = nx0 - bx0;
      bx1 = Layout_sat((int64_t)nx0 + (bx1 - bx0));
      bx0 = nx0;
    }
    BoundingBox cb = {bx0, cy0, bx1, cy1};
    // A cell below the cut of a split run shows on the next page only.
    if (t->bandSplit && cy0 >= cy1 && (c->list == nullptr || !Edr_Layout_List_hasContent(c->list)))
      continue;
    Edr_Layout_StaticObject *cellBox = nullptr;
    Edr_Style_Context *style = nullptr;
    err = cellStyle(t, c, &style);
    if (err == 0) err = makeBox(t, style, c->object, &cb, c->hidden || hidden, 1, &cellBox);
    if (err != 0) {
      Edr_Style_Context_destroy(style);
      break;
    }
    if (cellBox != nullptr && t->wordLayout) {
      // Word cells whose top and bottom borders match reach up over the
      // border above them by their own top border.
      const Layout_BoxPart *bp = (const Layout_BoxPart *)Edr_Layout_StaticObject_part(cellBox);
      const Layout_BorderSide &top = *Layout_BoxPart_side(bp, Layout_Side_Top);
      const Layout_BorderSide &bottom = *Layout_BoxPart_side(bp, Layout_Side_Bottom);
      if (top.stroke == bottom.stroke && top.width == bottom.width && top.width > 0) {
        cb.y1 = Layout_sat((int64_t)cb.y1 + top.width);
        cellBox->box.y1 = cb.y1;
      }
    }
    if (cellBox != nullptr) Edr_Layout_storeObject(s, part, cellBox, 0);
    err = addBackground(t, style, c->object, &cb, &c->border, c->hidden || hidden, part);
    Edr_Style_Context_destroy(style);
    if (err != 0) break;
    // Vertical alignment of the content within the cell.
    int32_t T = cb.y1 - c->border.top - c->padding.top;
    int32_t B = cb.y0 + c->border.bottom + c->padding.bottom;
    int32_t U = Layout_Box_valid(&c->used) ? c->used.y0 : 0;
    int32_t A = 0;
    int32_t dy;
    int32_t va = c->valign;
    if (va == Edr_StyleV_Baseline && !pl->paginated) va = Edr_StyleV_Middle;
    if (va == Edr_StyleV_Bottom)
      dy = B - U;
    else if (va == Edr_StyleV_Middle)
      dy = (int32_t)(((int64_t)B + T - A - U) / 2);
    else
      dy = T - A;
    if (c->list != nullptr) Edr_Layout_List_moveByOffset(c->list, dxPart + shiftX, dy);
  }
  if (err == 0 && Edr_Layout_List_setZorder(part, Layout_ZOrder_Normal) == nullptr) err = 1;
  for (int32_t i = t->firstLive; i < t->cellCount && err == 0; i++) {
    Cell *c = cellAt(t, i);
    if (c->row < r0 || c->row >= r1 || c->list == nullptr || !inStrip(t, c)) continue;
    err = Edr_Layout_List_concatenate(part, c->list);
    Edr_Layout_List_destroy(c->list);
    c->list = nullptr;
  }
  if (err == 0) err = Edr_Layout_List_concatenate(s->list, part);
  if (err != 0) Edr_Layout_List_destroyContent(part);
  Edr_Layout_List_destroy(part);
  if (err != 0) return err;
  return placeBand(s, pl, tb, bottomMargin);
}

} // namespace layout_table

struct Layout_SharedSides {
  Layout_SharedSides *next;
  Layout_BorderSide sides[6];
};

const Layout_BorderSide *Layout_Table_sharedSides(Layout_Context *context, const Layout_BorderSide sides[6]) {
  Layout_SharedSides **link = &context->sharedSides;
  for (Layout_SharedSides *s = *link; s != nullptr; link = &s->next, s = s->next) {
    if (memcmp(s->sides, sides, sizeof s->sides) != 0) continue;
    // The set met last goes first: a table's cells mostly repeat it.
    *link = s->next;
    s->next = context->sharedSides;
    context->sharedSides = s;
    return s->sides;
  }
  if (context->sharedSideSets >= Layout_Table_SharedSideSets) return nullptr;
  Layout_SharedSides *s = (Layout_SharedSides *)Pal_Mem_malloc(sizeof(Layout_SharedSides));
  if (s == nullptr) return nullptr; // the box keeps its own sides
  memcpy(s->sides, sides, sizeof s->sides);
  s->next = context->sharedSides;
  context->sharedSides = s;
  context->sharedSideSets++;
  return s->sides;
}

void Layout_Table_freeSharedSides(Layout_Context *context) {
  while (context->sharedSides != nullptr) {
    Layout_SharedSides *next = context->sharedSides->next;
    Pal_Mem_free(context->sharedSides);
    context->sharedSides = next;
  }
  context->sharedSideSets = 0;
}
