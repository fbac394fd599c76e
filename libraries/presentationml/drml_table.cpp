// DrawingML tables of graphic frames: the grid, rows and cells, each cell
// a shape group of the table with its own borders as line groups, and the
// fix-up at the table's end that lays the table style over the cells,
// stretches row-spanning cells and resolves shared edges (see
// drml_tablestyles.cpp for the styles themselves).
#include <string.h>

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/drawing/edr_drawing.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/presentationml/pptx_internal.h"
#include "libraries/styles/edr_style_rule.h"

// A cell kept for the fix-up: its group and line groups are claimed.
struct Drml_CellFixup {
  Edr_Obj group;
  // These are fixed when the cell ends. The height stays that of the first row even after stretch
  // has lengthened the cell, because stretch changes the anchors and not this field.
  int32_t top, left, width, height; // EMU: the first row's height
  // Position in the grid and the spans as read; Drml_Table_tblEnd cuts rowSpan to the rows that
  // exist before the fix-up uses it.
  int32_t row, col, rowSpan, gridSpan;
  int32_t lastRow; // the last row it spans, within the table
  // Indexed by Side_Top to Side_BlToTr; null where the cell has no line on that side.
  Edr_Obj lines[6];
};

namespace {

// The order is shared by the cell's borders, the kept lines, the rows in sideBox and the borders
// of a style part, so it must not change in one place alone. The first six are lines of a cell;
// the two inside values exist only in styles, where they stand for edges between cells.
enum { Side_Top, Side_Left, Side_Right, Side_Bottom, Side_TlToBr, Side_BlToTr, Side_InsideH, Side_InsideV };

} // namespace

struct Drml_TableIntList {
  int32_t *items;
  int32_t count, capacity;
};

namespace {

// Adds a value, growing the array by ten entries when it is full. On failure the list keeps its
// old items and count, since the new pointer is stored only after the reallocation has succeeded.
int append(Drml_TableIntList *l, int32_t v) {
  if (l->count == l->capacity) {
    if (l->capacity > 0x1000000) return Error_OutOfMemory;
    int32_t capacity = l->capacity + 10;
    int32_t *grown = (int32_t *)Pal_Mem_realloc(l->items, (size_t)capacity * sizeof(int32_t));
    if (grown == nullptr) return Error_OutOfMemory;
    l->items = grown;
    l->capacity = capacity;
  }
  l->items[l->count++] = v;
  return 0;
}

} // namespace

struct Drml_TableContext {
  Edr *doc;
  Edr_Obj table; // the table's group (borrowed from its node)
  // The grid position of the cell being read. The row is used again by the fix-up in
  // Drml_Table_tblEnd.
  int32_t row, column;
  // Column widths and row heights in EMU, in document order. Their counts are taken as the size of
  // the grid.
  Drml_TableIntList widths, heights;
  // All in EMU: left and top are the table's origin, x and y the corner of the current cell.
  // During the fix-up y has another meaning, the bottom edge of the row in hand.
  int32_t rowHeight, width, x, y, left, top;
  int32_t rowSpan, gridSpan;
  int hMerge, vMerge;
  int firstRow, firstCol, lastRow, lastCol, bandRow, bandCol;
  // Belongs to the current cell although it is stored on the table: set by tcPrStart, used and
  // cleared in Drml_Table_tcEnd.
  int marginGiven[4]; // left, right, top, bottom
  int32_t margin[4];
  Drml_CellFixup **cells; // in the order the cells ended
  int32_t cellCount, cellCapacity;
  // Borrowed from the shared table styles and not freed with the table.
  const Drml_TableStyle *style;
  Edr_Obj previousCell; // claimed
  char styleId[64];
  // A value equal to the size of styleId marks a name that was too long.
  int32_t styleIdLength;
};

namespace {

int32_t inches(int64_t emu) { return Drml_fix(emu, 914400); }

Drml_ShapeContext *shapeAt(Drml_Parser_Node *node) {
  return (Drml_ShapeContext *)Drml_Parser_findRecord(node, Drml_Record_Shape);
}

// The table open above node.
Drml_TableContext *tableOf(Drml_Parser_Node *node) {
  // A cell is a shape too but has no table of its own, so the search goes on upwards past it. The
  // nearest open table wins.
  for (Drml_Parser_Node *n = Drml_Parser_findRecordNode(node, Drml_Record_Shape); n != nullptr;
       n = Drml_Parser_findRecordNode(Drml_Parser_parent(n), Drml_Record_Shape)) {
    Drml_ShapeContext *s = (Drml_ShapeContext *)Drml_Parser_userData(n);
    if (s->table != nullptr) return s->table;
  }
  return nullptr;
}

// Replaces the size's height or the position's y of an anchor property
// (or adds (first, value)).
int setAnchorPart(Edr_StyleRule *rule, int32_t type, int32_t first, int32_t value, int second) {
  Edr_Style_Property *p = Edr_StyleRule_getProperty(rule, type);
  if (p != nullptr && p->valueCode == Edr_StyleV__PositionedOrigins) {
    // The property is changed in place, and the half that was not asked for keeps its value; the
    // argument first matters only when the property has to be added.
    if (second) p->extra.i = value;
    else p->value.i = value;
    return 0;
  }
  return second ? Drml_addPosition(rule, type, first, value) : Drml_addPosition(rule, type, value, 0);
}

// Gives back the references and frees the record. The groups themselves stay in the document.
void destroyCell(Edr *doc, Drml_CellFixup *c) {
  if (c == nullptr) return;
  for (Edr_Obj l : c->lines)
    if (l != nullptr) Edr_Obj_releaseHandle(doc, l);
  if (c->group != nullptr) Edr_Obj_releaseHandle(doc, c->group);
  Pal_Mem_free(c);
}

// A line group of the table: the border rule (taken) as its inline rule.
int insertLine(Drml_TableContext *t, Edr_StyleRule **border, int32_t x, int32_t y, int32_t w, int32_t h, int flip,
               Edr_Obj *line) {
  *line = nullptr;
  // No border or an empty one is a success without a line: the caller sees a null line and still
  // owns the rule.
  if (*border == nullptr || Edr_StyleRule_isEmpty(*border)) return 0;
  int32_t type = 0;
  int err = Edr_Dict_addCharString(t->doc, "line", &type);
  Edr_Obj group = nullptr;
  // Lines are children of the table's group, not of the cell, so their positions are given in the
  // same space as the cells'.
  if (err == 0) err = Edr_Primitive_group(t->doc, t->table, Edr_InsertPosition_LastChild, type, &group);
  if (err != 0) return err;
  err = Edr_Drawing_shapeTypeAdded(t->doc);
  Edr_StyleRule *attr = nullptr;
  if (err == 0) err = Edr_StyleRule_create(&attr);
  if (err == 0) err = Drml_addPosition(attr, Edr_StyleP_Drawing_ClientAnchorSize, inches(w), inches(h));
  if (err == 0) err = Drml_addPosition(attr, Edr_StyleP_Drawing_ClientAnchorPos, inches(x), inches(y));
  // A line is described by its box alone, which cannot tell one diagonal from the other. The flip
  // turns the box's diagonal into the one from bottom left to top right.
  if (err == 0 && flip) err = Drml_addKeyword(attr, Edr_StyleP_Drawing_flip, Edr_StyleV_Top);
  if (err == 0) {
    // The group takes the rule even on failure, so the caller's pointer is cleared right after the
    // call and the caller cannot free it again.
    err = Edr_Obj_setGroupInlineStyleRule(t->doc, group, *border);
    *border = nullptr;
  }
  if (err == 0) {
    err = Edr_Obj_setGroupAttrStyleRule(t->doc, group, attr);
    attr = nullptr;
  }
  Edr_StyleRule_destroy(attr);
  // A group that could not be given its rules is taken out of the document again, so no line
  // without a border or an anchor is left behind.
  if (err != 0) {
    Edr_Obj_releaseHandle(t->doc, group);
    if (Edr_Obj_destroy(t->doc, group) == Error_OutOfMemory) Error_setIgnoreErrOom();
    return err;
  }
  *line = group;
  return 0;
}

// Geometry of a side (x, y, w, h, flip) of a cell w wide and h high.
void sideBox(int side, int32_t x, int32_t y, int32_t w, int32_t h, int32_t box[5]) {
  int32_t bottom = (int32_t)((int64_t)y + h), right = (int32_t)((int64_t)x + w);
  // One row per side in the order of the Side values; sides from 6 up have no row here. For x 100,
  // y 200, w 300, h 50 the right side is {400, 200, 0, 50, 0} and the bottom {100, 250, 300, 0,
  // 0}. Both diagonals use the whole box and differ in the last value.
  int32_t boxes[6][5] = {{x, y, w, 0, 0}, {x, y, 0, h, 0}, {right, y, 0, h, 0},
                         {x, bottom, w, 0, 0}, {x, y, w, h, 0}, {x, y, w, h, 1}};
  memcpy(box, boxes[side], sizeof boxes[side]);
}

} // namespace

/* ---- recording cells ---- */

int Drml_TableStyles_insertIntoFixupList(Drml_TableContext *t, Drml_CellContext *cell, int32_t width, int *release) {
  // The flag goes to 0 once the list holds the cell, and stays 0 if a later step fails, because
  // the entry then already exists.
  if (release != nullptr) *release = 1;
  if (t == nullptr || cell == nullptr || cell->shape.group == nullptr) return Error_MissingArgument;
  if (t->cellCount == t->cellCapacity) {
    if (t->cellCapacity > 0x1000000) return Error_OutOfMemory;
    int32_t capacity = t->cellCapacity + 10;
    Drml_CellFixup **grown = (Drml_CellFixup **)Pal_Mem_realloc(t->cells, (size_t)capacity * sizeof(Drml_CellFixup *));
    if (grown == nullptr) return Error_OutOfMemory;
    t->cells = grown;
    t->cellCapacity = capacity;
  }
  Drml_CellFixup *c = (Drml_CellFixup *)Pal_Mem_calloc(1, sizeof(Drml_CellFixup));
  if (c == nullptr) return Error_OutOfMemory;
  // The group is needed until the table ends, long after the cell's own node is done, so the entry
  // claims a reference of its own.
  int err = Edr_Object_claimReference(t->doc, cell->shape.group);
  if (err != 0) {
    Pal_Mem_free(c);
    return err;
  }
  c->group = cell->shape.group;
  // Takes the table's running position, so this must be called before Drml_Table_tcEnd moves on to
  // the next column.
  c->top = t->y;
  c->left = t->x;
  c->width = width;
  c->height = t->rowHeight;
  c->row = t->row;
  c->col = t->column;
  c->rowSpan = t->rowSpan;
  c->gridSpan = t->gridSpan;
  // The entry joins the list before the steps that may still fail, so the clean-up in
  // Drml_Table_tblEnd releases it and whatever lines it has got by then.
  t->cells[t->cellCount++] = c;
  if (release != nullptr) *release = 0;
  Edr_StyleRule *attr = cell->shape.attrRule;
  if (attr != nullptr) {
    err = Drml_addPosition(attr, Edr_StyleP_Drawing_ClientAnchorSize, inches(width), inches(t->rowHeight));
    if (err == 0) err = Drml_addPosition(attr, Edr_StyleP_Drawing_ClientAnchorPos, inches(t->x), inches(t->y));
  }
  for (int side = 0; err == 0 && side < 6; side++) {
    int32_t b[5];
    sideBox(side, t->x, t->y, width, t->rowHeight, b);
    // Borders that become lines are taken from the cell and set to null there; empty ones stay
    // with the cell, which frees them at its end.
    err = insertLine(t, &cell->borders[side], b[0], b[1], b[2], b[3], b[4], &c->lines[side]);
  }
  return err;
}

/* ---- the fix-up ---- */

namespace {

// Merging lets the later rule win, and the order of calls in styleCell depends on that. A missing
// or empty source changes nothing.
int merge(Edr_StyleRule *into, const Edr_StyleRule *from) {
  return from != nullptr && !Edr_StyleRule_isEmpty(from) ? Edr_StyleRule_mergeRule(into, from, 0, nullptr) : 0;
}

// rules: cell, text, then the eight borders.
int mergePart(Edr_StyleRule *rules[10], const Drml_TableStylePart *part) {
  if (part == nullptr) return 0;
  int err = merge(rules[0], part->cell);
  if (err == 0) err = merge(rules[1], part->cellText);
  for (int b = 0; err == 0 && b < 8; b++) err = merge(rules[2 + b], part->borders[b]);
  return err;
}

// An absent property reads as 0; callers that must tell that from a stored 0 pass present.
int32_t numberOf(const Edr_StyleRule *rule, int32_t type, int *present) {
  const Edr_Style_Property *p = Edr_StyleRule_getProperty(rule, type);
  if (present != nullptr) *present = p != nullptr;
  return p != nullptr ? p->value.i : 0;
}

int setNumber(Edr_StyleRule *rule, int32_t type, int32_t value) {
  Edr_Style_Property *p = Edr_StyleRule_getProperty(rule, type);
  if (p != nullptr) {
    p->value.i = value;
    return 0;
  }
  return Drml_addNumber(rule, type, value);
}

// The style's parts over one cell, in their order of precedence.
int styleCell(Drml_TableContext *t, Drml_CellFixup *c, Edr_StyleRule *rules[10]) {
  const Drml_TableStyle *style = t->style;
  int32_t lastRow = t->heights.count - 1, lastCol = t->widths.count - 1;
  int32_t row = c->row, col = c->col;
  int err = 0;
  // Parts are merged from the general to the special: the whole table, bands, first or last
  // column, first and last row, then corners. As later merges win, moving one of these steps
  // changes which part decides where they overlap.
  const Drml_TableStylePart *whole = style->parts[1];
  if (whole != nullptr) {
    err = merge(rules[0], whole->cell);
    if (err == 0) err = merge(rules[1], whole->cellText);
    const Edr_StyleRule *const *b = whole->borders;
    Edr_StyleRule **r = rules + 2;
    // The whole-table part has outer and inside borders, and the cell's place decides which it
    // gets. In a table of three columns, column 0 takes the outer left and the inside border,
    // column 1 the inside border twice, and column 2 the inside and the outer right.
    const Edr_StyleRule *left = col == 0 ? b[Side_Left] : b[Side_InsideV];
    const Edr_StyleRule *right = col != 0 && col == lastCol ? b[Side_Right] : b[Side_InsideV];
    const Edr_StyleRule *top = row == 0 ? b[Side_Top] : b[Side_InsideH];
    const Edr_StyleRule *bottom = row != 0 && row == lastRow ? b[Side_Bottom] : b[Side_InsideH];
    if (err == 0) err = merge(r[Side_Left], left);
    if (err == 0) err = merge(r[Side_Right], right);
    if (err == 0) err = merge(r[Side_Top], top);
    if (err == 0) err = merge(r[Side_Bottom], bottom);
    if (err == 0) err = merge(r[Side_TlToBr], b[Side_TlToBr]);
    if (err == 0) err = merge(r[Side_BlToTr], b[Side_BlToTr]);
  }
  // The bands start after the header row. With firstRow on, row 0 picks part 3, row 1 part 2 and
  // row 2 part 3; with it off, row 0 picks part 2 and row 1 part 3. The first body row thus gets
  // part 2 in both cases. Columns work alike with parts 4 and 5.
  if (err == 0 && t->bandRow) err = mergePart(rules, style->parts[((row % 2 == 0) == (t->firstRow != 0)) ? 3 : 2]);
  if (err == 0 && t->bandCol) err = mergePart(rules, style->parts[((col % 2 == 0) == (t->firstCol != 0)) ? 5 : 4]);
  if (err == 0) {
    // If a single column is both first and last, the first-column part is used and the other is
    // not.
    if (t->firstCol && col == 0) err = mergePart(rules, style->parts[7]);
    else if (t->lastCol && col == lastCol) err = mergePart(rules, style->parts[6]);
  }
  // Rows come after columns, so a header row overrides the first column in the cell where they
  // meet, unless a corner part below says otherwise.
  if (err == 0 && t->firstRow && row == 0) err = mergePart(rules, style->parts[11]);
  if (err == 0 && t->lastRow && row == lastRow) err = mergePart(rules, style->parts[8]);
  if (err == 0) {
    // The first condition that holds decides. In a table of one cell with all four flags on, that
    // is part 13. A corner counts only if both its row flag and its column flag are on.
    int corner = t->firstRow && t->firstCol && row == 0 && col == 0                ? 13
                 : t->firstRow && t->lastCol && row == 0 && col == lastCol         ? 12
                 : t->lastRow && t->firstCol && row == lastRow && col == 0         ? 10
                 : t->lastRow && t->lastCol && row == lastRow && col == lastCol    ? 9
                                                                                    : 0;
    if (corner != 0) err = mergePart(rules, style->parts[corner]);
  }
  if (err != 0) return err;
  Edr *doc = t->doc;
  // The fill: the cell's own properties win, except that the style may
  // switch its fill on.
  Edr_StyleRule *own = nullptr;
  if (!Edr_StyleRule_isEmpty(rules[0])) err = Edr_Obj_getGroupInlineStyleRule(doc, c->group, &own);
  if (err == 0 && own != nullptr) {
    Edr_StyleRule *next = nullptr;
    // The style is merged over a copy of the cell's rule and the cell's rule is merged over that
    // again. The result has the style's properties where the cell sets none, and the cell's own
    // elsewhere.
    err = Edr_StyleRule_copy(&next, own);
    if (err == 0) err = merge(next, rules[0]);
    int present = 0;
    // The fill flags are read while the style's values are on top, because the second merge puts
    // the cell's own back.
    int32_t noted = err == 0 ? numberOf(next, Edr_StyleP_Drawing_fNoFillHitTest, &present) : 0;
    if (err == 0) err = merge(next, own);
    if (err == 0 && present) {
      int32_t after = numberOf(next, Edr_StyleP_Drawing_fNoFillHitTest, nullptr);
      // Combines the noted flags with just the 0x10 bit of the cell's final ones. Noted 0x01 and a
      // final 0x12 give 0x11: the 0x02 is dropped.
      err = setNumber(next, Edr_StyleP_Drawing_fNoFillHitTest, noted | (after & 0x10));
    }
    if (err == 0) {
      err = Edr_Obj_setGroupInlineStyleRule(doc, c->group, next);
      next = nullptr;
    }
    Edr_StyleRule_destroy(next);
  }
  Edr_StyleRule_destroy(own);
  // The text: the runs of the first paragraph only.
  if (err == 0 && !Edr_StyleRule_isEmpty(rules[1])) {
    Edr_Obj body = nullptr;
    // Looks for the "TxOther" or "DefaultText" group. A cell without one gets no text styling, and
    // that is no error.
    err = Drml_Common_findTxBodySubGroup(doc, c->group, 0, &body);
    Edr_Obj paragraph = body != nullptr ? Edr_getFirstObjectInGroup(body) : nullptr;
    if (paragraph != nullptr && Edr_getObjectType(paragraph) != Edr_ObjectType_Group) paragraph = nullptr;
    for (Edr_Obj run = paragraph != nullptr ? Edr_getFirstObjectInGroup(paragraph) : nullptr; err == 0 && run != nullptr;
         run = Edr_getNextObjectInGroup(run)) {
      // Children that are not groups, or that cannot be claimed, are passed over. The reference
      // keeps the run in hand while its rule is replaced, and is released at the end of the pass.
      if (Edr_getObjectType(run) != Edr_ObjectType_Group || Edr_Object_claimReference(doc, run) != 0) continue;
      Edr_StyleRule *mine = nullptr, *next = nullptr;
      err = Edr_Obj_getGroupInlineStyleRule(doc, run, &mine);
      if (err == 0 && mine != nullptr) {
        err = Edr_StyleRule_copy(&next, mine);
        // The same two merges as for the fill: style first, then the run's own properties, so
        // direct formatting wins.
        if (err == 0) err = merge(next, rules[1]);
        if (err == 0) err = merge(next, mine);
        if (err == 0) {
          err = Edr_Obj_setGroupInlineStyleRule(doc, run, next);
          next = nullptr;
        }
      }
      Edr_StyleRule_destroy(next);
      Edr_StyleRule_destroy(mine);
      Edr_Obj_releaseHandle(doc, run);
    }
  }
  // The lines: the cell's own with the style's under them, or new ones.
  for (int side = 0; err == 0 && side < 6; side++) {
    Edr_StyleRule *&border = rules[2 + side];
    if (Edr_StyleRule_isEmpty(border)) continue;
    if (c->lines[side] != nullptr) {
      Edr_StyleRule *mine = nullptr, *next = nullptr;
      err = Edr_Obj_getGroupInlineStyleRule(doc, c->lines[side], &mine);
      if (err == 0 && mine != nullptr) {
        int present = 0;
        int32_t flags = numberOf(mine, Edr_StyleP_Drawing_fNoLineDrawDash, &present);
        err = Edr_StyleRule_copy(&next, mine);
        if (err == 0) err = merge(next, border);
        if (err == 0) err = merge(next, mine);
        // The line's own flag word is put back as it was before the merges, so a line that sets
        // its flags keeps exactly those. A line without them takes the style's.
        if (err == 0 && present) err = setNumber(next, Edr_StyleP_Drawing_fNoLineDrawDash, flags);
        if (err == 0) {
          err = Edr_Obj_setGroupInlineStyleRule(doc, c->lines[side], next);
          next = nullptr;
        }
      }
      Edr_StyleRule_destroy(next);
      Edr_StyleRule_destroy(mine);
    } else {
      Edr_StyleRule *copy = nullptr;
      // insertLine takes the rule it is given, but the ten rules belong to
      // Drml_TableStyles_fixupTc, which destroys them. A copy is therefore handed over, and the
      // pointer is null afterwards if it was taken.
      err = Edr_StyleRule_copy(&copy, border);
      int32_t b[5];
      // A new line gets the height of the first row, like the lines made when the cell was read;
      // stretch corrects both kinds afterwards.
      sideBox(side, c->left, c->top, c->width, c->height, b);
      if (err == 0) err = insertLine(t, &copy, b[0], b[1], b[2], b[3], b[4], &c->lines[side]);
      Edr_StyleRule_destroy(copy);
    }
  }
  return err;
}

// A cell spanning rows takes the height down to the bottom of its last
// row (t->y); its side lines too, and its bottom line moves there.
int stretch(Drml_TableContext *t, Drml_CellFixup *c) {
  if (c->rowSpan == 1) return 0;
  // Relies on t->y being the bottom of the cell's last row. With the table at 0 and rows of
  // 370840, a cell in row 0 spanning two rows has t->y at 741680 and takes that as its height.
  int32_t h = inches((int64_t)t->y - c->top);
  Edr *doc = t->doc;
  struct Target {
    Edr_Obj group;
    // The horizontal half of the anchor, needed only if the anchor has to be created: the cell's
    // width, 0 for the upright lines, and the left edge for the bottom line.
    int32_t type, first;
  } targets[4] = {{c->group, Edr_StyleP_Drawing_ClientAnchorSize, inches(c->width)},
                  {c->lines[Side_Left], Edr_StyleP_Drawing_ClientAnchorSize, 0},
                  {c->lines[Side_Right], Edr_StyleP_Drawing_ClientAnchorSize, 0},
                  {c->lines[Side_Bottom], Edr_StyleP_Drawing_ClientAnchorPos, inches(c->left)}};
  int err = 0;
  for (int i = 0; err == 0 && i < 4; i++) {
    if (targets[i].group == nullptr) continue;
    Edr_StyleRule *attr = nullptr;
    err = Edr_Obj_getGroupAttrStyleRule(doc, targets[i].group, &attr);
    if (err == 0 && attr == nullptr) err = Edr_StyleRule_create(&attr);
    // The cell and its side lines get a new height, while the bottom line keeps its size and gets
    // a new y.
    int32_t value = i == 3 ? inches(t->y) : h;
    if (err == 0) err = setAnchorPart(attr, targets[i].type, targets[i].first, value, 1);
    if (err == 0) {
      err = Edr_Obj_setGroupAttrStyleRule(doc, targets[i].group, attr);
      attr = nullptr;
    }
    Edr_StyleRule_destroy(attr);
  }
  return err;
}

} // namespace

// Expects cells that end on the same row, with t->y already at that row's bottom. Each cell is
// styled before it is stretched, since styling may create side and bottom lines that then need the
// full height.
int Drml_TableStyles_fixupTc(Drml_TableContext *t, Drml_CellFixup **cells, int32_t count) {
  if (t == nullptr) return Error_MissingArgument;
  int err = 0;
  for (int32_t i = 0; err == 0 && i < count; i++) {
    Drml_CellFixup *c = cells[i];
    if (t->style != nullptr) {
      Edr_StyleRule *rules[10] = {};
      for (int k = 0; err == 0 && k < 10; k++) err = Edr_StyleRule_create(&rules[k]);
      if (err == 0) err = styleCell(t, c, rules);
      // Runs after a failure as well; rules that were not created are still null.
      for (Edr_StyleRule *r : rules) Edr_StyleRule_destroy(r);
    }
    if (err == 0) err = stretch(t, c);
  }
  return err;
}

namespace {

// A line is drawn when its line is switched on and its colour shows.
int drawn(Edr *doc, Edr_Obj line) {
  if (line == nullptr) return 0;
  Edr_StyleRule *rule = nullptr;
  // A line whose rule cannot be read counts as not drawn, so it does not cause a neighbour's line
  // to be hidden.
  if (Edr_Obj_getGroupInlineStyleRule(doc, line, &rule) != 0 || rule == nullptr) return 0;
  int present = 0;
  int32_t flags = numberOf(rule, Edr_StyleP_Drawing_fNoLineDrawDash, &present);
  // Without flags the line counts as on; with them the 0x8 bit decides. A missing colour also
  // counts as showing, while a colour with alpha 0 does not.
  int on = !present || (flags & 0x8) != 0;
  const Edr_Style_Property *colour = Edr_StyleRule_getProperty(rule, Edr_StyleP_Drawing_lineColor);
  if (on && colour != nullptr && colour->valueCode == Edr_StyleV__Color) {
    const uint8_t *rgba = Edr_Style_getPropertyColor(colour);
    if (rgba != nullptr && rgba[3] == 0) on = 0;
  }
  Edr_StyleRule_destroy(rule);
  return on;
}

int hide(Edr *doc, Edr_Obj line) {
  if (line == nullptr) return 0;
  Edr_StyleRule *rule = nullptr;
  int err = Edr_Obj_getGroupInlineStyleRule(doc, line, &rule);
  if (err != 0 || rule == nullptr) return err;
  // Changes both things that drawn looks at, the 0x8 bit and the colour, so a hidden line also
  // reads as not drawn when its own cell is reached later. The line's group stays in the document.
  err = Drml_Common_updateFlagsProp(rule, Edr_StyleP_Drawing_fNoLineDrawDash, 0x8, 0);
  if (err == 0) {
    const uint8_t transparent[4] = {0, 0, 0, 0};
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    Edr_Style_setPropertyColor(&p, Edr_StyleP_Drawing_lineColor, transparent);
    err = Drml_addProperty(rule, &p, 1);
  }
  if (err == 0) {
    err = Edr_Obj_setGroupInlineStyleRule(doc, line, rule);
    rule = nullptr;
  }
  Edr_StyleRule_destroy(rule);
  return err;
}

} // namespace

// Leaves one line on an edge shared by two cells. The right or bottom line of the cell before the
// edge wins if it is drawn, and the neighbour's left or top line is hidden. If it is not drawn,
// the neighbour's line is left as it is. Needs lastRow, which Drml_Table_tblEnd fills in.
int Drml_TableStyles_purgeTcBdrLines(Drml_TableContext *t) {
  if (t == nullptr) return Error_MissingArgument;
  int32_t rows = t->heights.count, cols = t->widths.count;
  // Which cell starts at or covers each grid position; a grid too large
  // to map keeps every line.
  if (rows <= 0 || cols <= 0 || (int64_t)rows * cols > 0x40000) return 0;
  int32_t *owner = (int32_t *)Pal_Mem_malloc((size_t)rows * cols * sizeof(int32_t));
  if (owner == nullptr) return Error_OutOfMemory;
  // Here -1 means no recorded cell. Cells merged into another are not recorded, so their places
  // belong to the spanning cell that covers them.
  for (int32_t i = 0; i < rows * cols; i++) owner[i] = -1;
  for (int32_t i = 0; i < t->cellCount; i++) {
    Drml_CellFixup *c = t->cells[i];
    // If spans overlap, the first cell in the list keeps the position, since only places still at
    // -1 are filled.
    for (int32_t r = c->row; r <= c->lastRow && r < rows; r++)
      for (int32_t k = c->col; k < c->col + c->gridSpan && k < cols; k++)
        if (r >= 0 && k >= 0 && owner[r * cols + k] < 0) owner[r * cols + k] = i;
  }
  int err = 0;
  for (int32_t i = 0; err == 0 && i < t->cellCount; i++) {
    Drml_CellFixup *c = t->cells[i];
    // The first column and the first row beyond the cell. At the table's outer edge they reach
    // cols or rows, and there is no neighbour to look at.
    int32_t right = c->col + c->gridSpan, below = c->lastRow + 1;
    if (right < cols && drawn(t->doc, c->lines[Side_Right])) {
      int32_t last = -1;
      for (int32_t r = c->row; err == 0 && r <= c->lastRow; r++) {
        int32_t n = owner[r * cols + right];
        // A cell spanning rows can have several neighbours on its right, and a tall neighbour
        // shows up in several rows but needs hiding once. A neighbour that does not start in this
        // column has its left line elsewhere, so it is skipped.
        if (n < 0 || n == last || t->cells[n]->col != right) continue;
        last = n;
        err = hide(t->doc, t->cells[n]->lines[Side_Left]);
      }
    }
    if (err == 0 && below < rows && drawn(t->doc, c->lines[Side_Bottom])) {
      int32_t last = -1;
      for (int32_t k = c->col; err == 0 && k < right && k < cols; k++) {
        int32_t n = owner[below * cols + k];
        // The same along the bottom. If a cell covers columns 0 and 1 and two cells start below
        // it, both lose their top line; a cell that began in a higher row is left alone.
        if (n < 0 || n == last || t->cells[n]->row != below) continue;
        last = n;
        err = hide(t->doc, t->cells[n]->lines[Side_Top]);
      }
    }
  }
  Pal_Mem_free(owner);
  return err;
}

/* ---- the table frame ---- */

void Drml_Table_tblStart(Drml_Parser_Node *node, const char **) {
  // The group has to exist first, because the table context and the lines inserted later hang from
  // it.
  Drml_Shape_groupStart(node);
  Drml_ShapeContext *s = (Drml_ShapeContext *)Drml_Parser_userData(node);
  if (s == nullptr || s->group == nullptr || Drml_Parser_checkError(node, 0)) return;
  Drml_ShapeContext *frame = shapeAt(Drml_Parser_parent(node));
  int32_t box[4] = {0, 0, 0, 0};
  int err = Drml_Common_copyBoundingBox(s, frame, box);
  Drml_TableContext *t = err == 0 ? (Drml_TableContext *)Pal_Mem_calloc(1, sizeof(Drml_TableContext)) : nullptr;
  if (err == 0 && t == nullptr) err = Error_OutOfMemory;
  if (err == 0) {
    t->doc = s->doc;
    t->table = s->group;
    // The box is in 1/65536 inch while the grid is in EMU, so it is converted back: 65536 becomes
    // 914400. The product needs 64 bits. A frame without an anchor puts the table at 0, 0.
    t->left = (int32_t)((int64_t)box[0] * 914400 / 65536);
    t->top = (int32_t)((int64_t)box[1] * 914400 / 65536);
    t->width = (int32_t)(((int64_t)box[2] - box[0]) * 914400 / 65536);
    t->y = t->top;
    // Set last, once the context is complete. A table whose start failed has no context, and the
    // handlers that look for one then leave early.
    s->table = t;
  }
  Drml_Parser_checkError(node, err);
}

// Runs the fix-up if parsing went well, then frees the context in either case and ends the shape.
// The fix-up waits until here because last row, last column and row spans depend on the whole
// grid.
void Drml_Table_tblEnd(Drml_Parser_Node *node) {
  Drml_ShapeContext *s = (Drml_ShapeContext *)Drml_Parser_userData(node);
  Drml_TableContext *t = s != nullptr ? s->table : nullptr;
  if (t != nullptr) {
    if (!Drml_Parser_checkError(node, 0)) {
      int32_t rows = t->heights.count;
      // Each cell is fixed up with the row it ends on, in the order the
      // cells ended; a span past the last row ends on the last row.
      int32_t *firstOf = rows > 0 ? (int32_t *)Pal_Mem_calloc((size_t)rows + 1, sizeof(int32_t)) : nullptr;
      Drml_CellFixup **order = t->cellCount > 0 ? (Drml_CellFixup **)Pal_Mem_malloc((size_t)t->cellCount * sizeof(Drml_CellFixup *)) : nullptr;
      int err = (rows > 0 && firstOf == nullptr) || (t->cellCount > 0 && order == nullptr) ? Error_OutOfMemory : 0;
      for (int32_t i = 0; err == 0 && i < t->cellCount; i++) {
        Drml_CellFixup *c = t->cells[i];
        // In a table of three rows, a cell in row 1 with rowSpan 5 would end on row 5. That is cut
        // to row 2, and the span becomes 2.
        int64_t last = (int64_t)c->row + c->rowSpan - 1;
        if (last >= rows) last = rows - 1;
        if (last < c->row) last = c->row;
        c->rowSpan = (int32_t)(last - c->row + 1);
        c->lastRow = (int32_t)last;
        // Counts cells by their last row, shifted by one place so that the sums below become start
        // positions.
        if (rows > 0 && last < rows) firstOf[last + 1]++;
      }
      // Turns counts into starts. Three cells ending on rows 0, 0 and 1 give 0, 2, 3: row 0 owns
      // entries 0 and 1 of the order, row 1 entry 2.
      for (int32_t r = 0; err == 0 && r < rows; r++) firstOf[r + 1] += firstOf[r];
      if (err == 0 && rows > 0) {
        int32_t *fill = (int32_t *)Pal_Mem_malloc((size_t)rows * sizeof(int32_t));
        if (fill == nullptr) err = Error_OutOfMemory;
        else {
          // Filling moves the positions forward, so it works on a copy; firstOf must stay intact,
          // as it marks where each row's cells begin and end.
          memcpy(fill, firstOf, (size_t)rows * sizeof(int32_t));
          for (int32_t i = 0; i < t->cellCount; i++)
            if (t->cells[i]->lastRow < rows) order[fill[t->cells[i]->lastRow]++] = t->cells[i];
          Pal_Mem_free(fill);
        }
      }
      // A row's failure is recorded; the other rows and the edges go on.
      t->y = t->top;
      for (int32_t r = 0; err == 0 && r < rows; r++) {
        // The height is added before the row's cells are handled, so that t->y is the bottom edge
        // stretch expects.
        t->y = (int32_t)((int64_t)t->y + t->heights.items[r]);
        t->row = r;
        Drml_Parser_checkError(node, Drml_TableStyles_fixupTc(t, order + firstOf[r], firstOf[r + 1] - firstOf[r]));
      }
      // Must follow the rows, because styling adds lines and changes colours, and both decide
      // which line of a shared edge is drawn.
      if (err == 0) Drml_Parser_checkError(node, Drml_TableStyles_purgeTcBdrLines(t));
      if (err == 0 && t->style != nullptr && t->style->background != nullptr &&
          !Edr_StyleRule_isEmpty(t->style->background) && s->inlineRule != nullptr)
        err = Edr_StyleRule_mergeRule(s->inlineRule, t->style->background, 0, nullptr);
      Pal_Mem_free(firstOf);
      Pal_Mem_free(order);
      Drml_Parser_checkError(node, err);
    }
    // From here on this also runs after a parse error, so cells recorded before the error are
    // released too.
    for (int32_t i = 0; i < t->cellCount; i++) destroyCell(t->doc, t->cells[i]);
    Pal_Mem_free(t->cells);
    Pal_Mem_free(t->widths.items);
    Pal_Mem_free(t->heights.items);
    if (t->previousCell != nullptr) Edr_Obj_releaseHandle(t->doc, t->previousCell);
    Pal_Mem_free(t);
    s->table = nullptr;
  }
  Drml_Shape_end(node);
}

// The flags read here choose the style parts used in styleCell. They only need to be set before
// the table ends, since styling happens there.
void Drml_Table_tblPrStart(Drml_Parser_Node *node, const char **attributes) {
  Drml_Common_spPrStart(node);
  Drml_ShapeContext *s = shapeAt(Drml_Parser_parent(node));
  Drml_TableContext *t = s != nullptr ? s->table : nullptr;
  if (t == nullptr || Drml_Parser_checkError(node, 0)) return;
  int err = 0;
  for (const char **a = attributes; err == 0 && a != nullptr && a[0] != nullptr; a += 2) {
    // A flag is on only if the value parses to exactly 1, whereas "rtl" accepts a non-zero result.
    int on = Drml_parseBool(a[1]) == 1;
    if (strcmp(a[0], "rtl") == 0 && s->inlineRule != nullptr)
      err = Drml_addKeyword(s->inlineRule, Edr_StyleP_Direction, Drml_parseBool(a[1]) ? Edr_StyleV_Rtl : Edr_StyleV_Ltr);
    else if (strcmp(a[0], "firstRow") == 0) t->firstRow = on;
    else if (strcmp(a[0], "firstCol") == 0) t->firstCol = on;
    else if (strcmp(a[0], "lastRow") == 0) t->lastRow = on;
    else if (strcmp(a[0], "lastCol") == 0) t->lastCol = on;
    else if (strcmp(a[0], "bandRow") == 0) t->bandRow = on;
    else if (strcmp(a[0], "bandCol") == 0) t->bandCol = on;
  }
  Drml_Parser_checkError(node, err);
}

namespace {

// The text may come in several pieces, so each is added to what is there.
void styleIdText(Drml_Parser_Node *node, const char *text, int length) {
  Drml_TableContext *t = tableOf(node);
  if (t == nullptr || length <= 0) return;
  for (int i = 0; i < length; i++) {
    if (t->styleIdLength >= (int32_t)sizeof t->styleId - 1) {
      // The length then equals the buffer's size, which no accepted name can reach, as those stop
      // at 63 characters. Later pieces hit the same test, and Drml_Table_styleIdEnd ignores the
      // name.
      t->styleIdLength = (int32_t)sizeof t->styleId; // too long to name a style
      return;
    }
    t->styleId[t->styleIdLength++] = text[i];
  }
}

} // namespace

void Drml_Table_styleIdStart(Drml_Parser_Node *node, const char **) {
  Drml_TableContext *t = tableOf(node);
  if (t == nullptr || Drml_Parser_checkError(node, 0)) return;
  t->styleIdLength = 0;
  Drml_Parser_setCharacterHandler(node, styleIdText);
}

void Drml_Table_styleIdEnd(Drml_Parser_Node *node) {
  Drml_TableContext *t = tableOf(node);
  Pptx_Shared *shared = Drml_shared(node);
  // A style already found is kept. The length test also leaves room for the terminator written
  // next.
  if (t == nullptr || shared == nullptr || t->style != nullptr || t->styleIdLength >= (int32_t)sizeof t->styleId) return;
  t->styleId[t->styleIdLength] = 0;
  t->style = Drml_TableStyles_find(shared->tableStyles, t->styleId);
}

void Drml_Table_gridColStart(Drml_Parser_Node *node, const char **attributes) {
  Drml_TableContext *t = tableOf(node);
  if (t == nullptr || Drml_Parser_checkError(node, 0)) return;
  // The column's index is its place in the list, so the order of these elements defines the grid.
  Drml_Parser_checkError(node, append(&t->widths, Drml_attrInt(Drml_attr(attributes, "w"))));
}

void Drml_Table_trStart(Drml_Parser_Node *node, const char **attributes) {
  Drml_TableContext *t = tableOf(node);
  if (t == nullptr || Drml_Parser_checkError(node, 0)) return;
  t->rowHeight = Drml_attrInt(Drml_attr(attributes, "h"));
  t->column = 0;
  t->x = t->left;
  // Adds the row to the list, whose count is the number of rows in the fix-up. Column and x start
  // again at the left, while y is moved on by Drml_Table_trEnd.
  Drml_Parser_checkError(node, append(&t->heights, t->rowHeight));
}

void Drml_Table_trEnd(Drml_Parser_Node *node) {
  Drml_TableContext *t = tableOf(node);
  if (t == nullptr) return;
  t->y = (int32_t)((int64_t)t->y + t->rowHeight);
  t->row++;
}

void Drml_Table_tcStart(Drml_Parser_Node *node, const char **attributes) {
  // The search begins at the parent, as the cell's own record is a shape and has no table yet.
  Drml_TableContext *t = tableOf(Drml_Parser_parent(node));
  if (t == nullptr || Drml_Parser_checkError(node, 0)) return;
  // The table context is shared by its cells, so spans and merge marks are reset before the
  // attributes are read.
  t->rowSpan = t->gridSpan = 1;
  t->hMerge = t->vMerge = 0;
  for (const char **a = attributes; a != nullptr && a[0] != nullptr; a += 2) {
    if (strcmp(a[0], "rowSpan") == 0) t->rowSpan = Drml_attrInt(a[1]);
    else if (strcmp(a[0], "gridSpan") == 0) t->gridSpan = Drml_attrInt(a[1]);
    else if (strcmp(a[0], "hMerge") == 0) t->hMerge = Drml_parseBool(a[1]) != 0;
    else if (strcmp(a[0], "vMerge") == 0) t->vMerge = Drml_parseBool(a[1]) != 0;
  }
  // Spans below one are read as one; rows past the table's last are cut
  // at its end.
  if (t->rowSpan < 1) t->rowSpan = 1;
  if (t->gridSpan < 1) t->gridSpan = 1;
  // The previous cell's group is passed on here and must stay claimed until the call returns;
  // after that the new cell takes its place.
  Drml_Shape_start(node, t->previousCell);
  Drml_CellContext *cell = (Drml_CellContext *)Drml_Parser_userData(node);
  if (cell == nullptr || cell->shape.group == nullptr) return;
  if (t->previousCell != nullptr) Edr_Obj_releaseHandle(t->doc, t->previousCell);
  t->previousCell = nullptr;
  if (Edr_Object_claimReference(t->doc, cell->shape.group) == 0) t->previousCell = cell->shape.group;
}

void Drml_Table_tcEnd(Drml_Parser_Node *node) {
  Drml_CellContext *cell = (Drml_CellContext *)Drml_Parser_userData(node);
  Drml_TableContext *t = tableOf(Drml_Parser_parent(node));
  if (cell != nullptr && t != nullptr && !Drml_Parser_checkError(node, 0) && cell->shape.group != nullptr) {
    int err = 0;
    int64_t width = 0;
    // A cell reaching past the grid is an error, which also keeps the sum below inside the widths
    // array.
    if ((int64_t)t->column + t->gridSpan > t->widths.count) err = Error_OutOfMemory; // spans past the grid
    // With widths of 914400 and 457200, a cell in column 0 with gridSpan 2 is 1371600 wide.
    for (int32_t i = 0; err == 0 && i < t->gridSpan; i++) width += t->widths.items[t->column + i];
    if (width > INT32_MAX) width = INT32_MAX;
    int release = 1;
    // Cells merged into a neighbour are not recorded, so they get no anchor, lines or style; the
    // spanning cell covers their area.
    if (err == 0 && !t->hMerge && !t->vMerge)
      err = Drml_TableStyles_insertIntoFixupList(t, cell, (int32_t)width, &release);
    // Moves on by one column even for a cell that spans several, because the columns it covers
    // follow as merged cells with elements of their own.
    if (t->column < t->widths.count) t->x = (int32_t)((int64_t)t->x + t->widths.items[t->column]);
    t->column++;
    if (err == 0 && (t->marginGiven[0] || t->marginGiven[1] || t->marginGiven[2] || t->marginGiven[3])) {
      Edr_Obj body = nullptr;
      err = Drml_Common_findTxBodySubGroup(t->doc, cell->shape.group, 1, &body);
      Edr_StyleRule *rule = nullptr;
      // A body that cannot be claimed is treated as missing, and the margins are then left out.
      if (err == 0 && body != nullptr && Edr_Object_claimReference(t->doc, body) != 0) body = nullptr;
      if (err == 0 && body != nullptr) err = Edr_Obj_getGroupInlineStyleRule(t->doc, body, &rule);
      if (err == 0 && body != nullptr && rule == nullptr) err = Edr_StyleRule_create(&rule);
      // Must have the order of the margin names in tcPrStart: left, right, top, bottom.
      static const int32_t types[4] = {Edr_StyleP_Drawing_dxTextLeft, Edr_StyleP_Drawing_dxTextRight,
                                       Edr_StyleP_Drawing_dyTextTop, Edr_StyleP_Drawing_dyTextBottom};
      for (int i = 0; err == 0 && rule != nullptr && i < 4; i++) {
        // A margin not given is not written, so a value already in the body's rule stays.
        if (!t->marginGiven[i]) continue;
        Edr_Style_Property p;
        Edr_Style_clearProperty(&p);
        Edr_Style_setPropertyLength(&p, types[i], inches(t->margin[i]));
        err = Drml_addProperty(rule, &p, 1);
      }
      if (err == 0 && rule != nullptr) {
        err = Edr_Obj_setGroupInlineStyleRule(t->doc, body, rule);
        rule = nullptr;
      }
      Edr_StyleRule_destroy(rule);
      if (body != nullptr) Edr_Obj_releaseHandle(t->doc, body);
    }
    Drml_Parser_checkError(node, err);
  }
  // Cleared even after an error, or the next cell would take over these margins.
  if (t != nullptr) memset(t->marginGiven, 0, sizeof t->marginGiven);
  Drml_Shape_end(node);
  // Borders that became lines are already null. What remains belongs to merged cells, empty
  // borders or cells that failed, and is freed here.
  if (cell != nullptr)
    for (Edr_StyleRule *&b : cell->borders) {
      Edr_StyleRule_destroy(b);
      b = nullptr;
    }
}

/* ---- cell content and properties ---- */

namespace {

void txBodyStart(Drml_Parser_Node *node, const char **) { Drml_Text_bodyStart(node, shapeAt(Drml_Parser_parent(node))); }
void txBodyEnd(Drml_Parser_Node *node) { Drml_Text_bodyEnd(node, nullptr); }

void tcPrStart(Drml_Parser_Node *node, const char **attributes) {
  Drml_Common_spPrStart(node);
  Drml_ShapeContext *cell = shapeAt(Drml_Parser_parent(node));
  Drml_TableContext *t = tableOf(Drml_Parser_parent(node));
  if (cell == nullptr || t == nullptr || Drml_Parser_checkError(node, 0)) return;
  int err = 0;
  for (const char **a = attributes; err == 0 && a != nullptr && a[0] != nullptr; a += 2) {
    static const char *const margins[4] = {"marL", "marR", "marT", "marB"};
    for (int i = 0; i < 4; i++)
      if (strcmp(a[0], margins[i]) == 0) {
        // Margins are kept on the table until Drml_Table_tcEnd writes them to the text body's
        // rule.
        t->margin[i] = Drml_attrInt(a[1]);
        t->marginGiven[i] = 1;
      }
    // The attributes below write into the cell's own rule; margins do not, so they are read before
    // this test.
    if (cell->inlineRule == nullptr) continue;
    if (strcmp(a[0], "anchor") == 0) {
      static const char *const names[] = {"t", "ctr", "b", "just", "dist"};
      // Matches the names above by position: "ctr" is 1, "b" is 2, and the rest are anchored like
      // "t". Another name writes nothing.
      static const int32_t values[] = {0, 1, 2, 0, 0};
      for (int i = 0; i < 5; i++)
        if (strcmp(a[1], names[i]) == 0) err = Drml_addNumber(cell->inlineRule, Edr_StyleP_Drawing_anchorText, values[i]);
    } else if (strcmp(a[0], "horzOverflow") == 0) {
      err = Drml_addKeyword(cell->inlineRule, Edr_StyleP_Overflow,
                            strcmp(a[1], "overflow") == 0 ? Edr_StyleV_Visible : Edr_StyleV_Hidden);
    }
  }
  Drml_Parser_checkError(node, err);
}

// The cell's own borders: a:lnT, a:lnL ... write into the cell's rule of
// that side.
void lnSide(Drml_Parser_Node *node, const char **attributes, int side) {
  Drml_LineContext *l = (Drml_LineContext *)Drml_Parser_userData(node);
  Drml_Parser_Node *cellNode = Drml_Parser_findRecordNode(Drml_Parser_parent(node), Drml_Record_Shape);
  // The tag is checked because the cast below holds only for a cell's record; other shapes have no
  // borders.
  if (l == nullptr || cellNode == nullptr || Drml_Parser_tagId(cellNode) != Drml_A("tc") || Drml_Parser_checkError(node, 0))
    return;
  Drml_CellContext *cell = (Drml_CellContext *)Drml_Parser_userData(cellNode);
  l->doc = cell->shape.doc;
  l->ctx = cell->shape.ctx;
  // The rule is made on first use. A second element for the same side writes into the same rule.
  if (cell->borders[side] == nullptr && Drml_Parser_checkError(node, Edr_StyleRule_create(&cell->borders[side]))) return;
  // Lent to the line context; the cell goes on owning it until insertLine takes it or the cell
  // ends.
  l->rule = cell->borders[side];
  Drml_Common_lnAtts(node, l, attributes);
}

// A start handler is not told which side it serves, so there is one small handler for each.
void lnTStart(Drml_Parser_Node *n, const char **a) { lnSide(n, a, Side_Top); }
void lnLStart(Drml_Parser_Node *n, const char **a) { lnSide(n, a, Side_Left); }
void lnRStart(Drml_Parser_Node *n, const char **a) { lnSide(n, a, Side_Right); }
void lnBStart(Drml_Parser_Node *n, const char **a) { lnSide(n, a, Side_Bottom); }
void lnTlToBrStart(Drml_Parser_Node *n, const char **a) { lnSide(n, a, Side_TlToBr); }
void lnBlToTrStart(Drml_Parser_Node *n, const char **a) { lnSide(n, a, Side_BlToTr); }

void blipFillStart(Drml_Parser_Node *node, const char **attributes) { Drml_Common_blipFillStart(node, attributes); }
void gradFillStart(Drml_Parser_Node *node, const char **attributes) { Drml_Common_gradFillStart(node, attributes); }
void gradFillEnd(Drml_Parser_Node *node) { Drml_Common_gradFillEnd(node); }
void noFillStart(Drml_Parser_Node *node, const char **) { Drml_Common_noFillStart(node); }

} // namespace

void Drml_Fill_solidFillStart(Drml_Parser_Node *node, const char **attributes);
void Drml_Fill_solidFillEnd(Drml_Parser_Node *node);

// Uses set and row of the function around it and makes that function return -1 if a row cannot be
// added. The first argument is the name of a member of set.
#define ROW(table, tag, start, end, child)                                                                           \
  do {                                                                                                                \
    row = Drml_Parser_Tables_addRow(set, &set->table, row, tag, start, end, child, 0);                              \
    if (row < 0) return -1;                                                                                           \
  } while (0)

int Drml_Parser_Tables_tc_create(Drml_Parser_Tables *set, int row) {
  // The record is marked as a shape but has the size of a cell context. Code that looks for shapes
  // reads the same memory as a Drml_ShapeContext, so shape has to stay the first member of
  // Drml_CellContext.
  Drml_Parser_Tables_begin(&set->tc, set->rows, row, Drml_Record_Shape, sizeof(Drml_CellContext));
  // The text body is accepted in both the presentation and the drawing namespace, with the same
  // handlers.
  ROW(tc, Drml_P("txBody"), txBodyStart, txBodyEnd, &set->txBody);
  ROW(tc, Drml_A("txBody"), txBodyStart, txBodyEnd, &set->txBody);
  ROW(tc, Drml_A("tcPr"), tcPrStart, nullptr, &set->tcPr);
  return row;
}

int Drml_Parser_Tables_tcPr_create(Drml_Parser_Tables *set, int row) {
  Drml_Parser_Tables_begin(&set->tcPr, set->rows, row, Drml_Record_SpPr, sizeof(Drml_SpPrContext));
  // The six line elements differ in their start handler and share one child table, which writes to
  // whichever rule lnSide has set.
  ROW(tcPr, Drml_A("lnL"), lnLStart, nullptr, &set->ln);
  ROW(tcPr, Drml_A("lnR"), lnRStart, nullptr, &set->ln);
  ROW(tcPr, Drml_A("lnT"), lnTStart, nullptr, &set->ln);
  ROW(tcPr, Drml_A("lnB"), lnBStart, nullptr, &set->ln);
  ROW(tcPr, Drml_A("lnTlToBr"), lnTlToBrStart, nullptr, &set->ln);
  ROW(tcPr, Drml_A("lnBlToTr"), lnBlToTrStart, nullptr, &set->ln);
  ROW(tcPr, Drml_A("blipFill"), blipFillStart, nullptr, &set->blipFill);
  ROW(tcPr, Drml_A("solidFill"), Drml_Fill_solidFillStart, Drml_Fill_solidFillEnd, &set->clr);
  ROW(tcPr, Drml_A("gradFill"), gradFillStart, gradFillEnd, &set->gradient);
  ROW(tcPr, Drml_A("noFill"), noFillStart, nullptr, nullptr);
  return row;
}

int Drml_Parser_Tables_unprocessed_create(Drml_Parser_Tables *set, int row) {
  // No record and no rows: row is returned unchanged, as the table takes up no space in the shared
  // array.
  Drml_Parser_Tables_begin(&set->unprocessed, set->rows, row, Drml_Record_None, 0);
  return row;
}
