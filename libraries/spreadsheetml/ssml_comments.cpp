// Comments of a worksheet: the comments part gives each comment's cell
// (its texts are left in the part); the sheet's VML drawing holds the note
// shapes, whose Excel anchors place them over the cells.
#include <string.h>

#include "libraries/drawingml/drawingml_vml.h"
#include "libraries/excel/compact_table.h"
#include "libraries/styles/edr_style_values.h"
#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/spreadsheetml/ssml_internal.h"
#include "libraries/spreadsheetml/ssml_tags.h"

namespace {

void queue(Ssml_AttachedList *list, Ssml_AttachedNode *node) {
  if (list->tail != nullptr) list->tail->next = node;
  else list->head = node;
  list->tail = node;
}

void comment(Ssml_Context *c, const char **attributes) {
  const char *ref = nullptr;
  for (int i = 0; attributes[i] != nullptr && attributes[i][0] != 0 && attributes[i + 1] != nullptr; i += 2)
    if (strcmp(attributes[i], "ref") == 0) {
      ref = attributes[i + 1];
      break;
    }
  if (ref == nullptr) return;
  int32_t column = 0, row = 0;
  int err = Ssml_Utils_resolveRefs(ref, &column, &row, nullptr, nullptr, nullptr);
  if (err != 0) return Ssml_fail(c, err);
  auto *d = (Ssml_CommentData *)Pal_Mem_malloc(sizeof(Ssml_CommentData));
  auto *node = (Ssml_AttachedNode *)Pal_Mem_calloc(1, sizeof(Ssml_AttachedNode));
  if (d == nullptr || node == nullptr) {
    Pal_Mem_free(d);
    Pal_Mem_free(node);
    return Ssml_fail(c, Error_OutOfMemory);
  }
  d->row = row;
  d->column = column;
  node->kind = Ssml_Obj_Comment;
  node->data = d;
  node->firstRow = node->lastRow = row;
  node->firstColumn = node->lastColumn = column;
  queue(&c->comments, node);
}

void XMLCALL commentsStart(void *user, const char *name, const char **attributes) {
  Ssml_Context *c = (Ssml_Context *)user;
  if (c == nullptr || c->stop) return;
  if (Ssml_Utils_getStartTagId(c, name, attributes) == S_comment) comment(c, attributes);
}

/* ---- the sheet's VML drawing ---- */

const int32_t PixelsPerInch = 96;
const int32_t CommentMarkPixels = 6; // the side of a comment's mark

int32_t pixelsToUnits(int32_t pixels) { return (int32_t)((int64_t)pixels * 65536 / PixelsPerInch); }

bool isAnchor(OoxmlTagId id) { return id == Ooxml_TagId_make(Ooxml_Slot_VmlExcel, 0); }

bool worksheetVml(Ssml_Context *c) { return c->sheet != nullptr && c->sheet->kind == 0; }

bool isVisibleMark(Ssml_Context *c, const char *name) {
  const char *colon = strrchr(name, ':');
  const char *local = colon != nullptr ? colon + 1 : name;
  return strcmp(local, "Visible") == 0 && Ooxml_getNsId(name, c->prefixes) == Ooxml_Slot_VmlExcel;
}

// Where a column starts and a row ends on the sheet, in 16.16 inches; past
// the layout's last column or row the defaults continue.
int64_t columnLeft(const CompactTable_TableSizes *layout, int32_t column) {
  int64_t x = 0;
  for (int32_t col = 0; col < column && col < layout->columnCount; col++) x += layout->columnWidths[col];
  if (column > layout->columnCount) x += (int64_t)(column - layout->columnCount) * layout->defaultColumnWidth;
  return x;
}

int64_t rowTop(const CompactTable_TableSizes *layout, int32_t row) {
  if (row <= 0) return 0;
  int32_t above = row - 1;
  if (above < layout->rowCount) return layout->rowBottoms[above];
  return layout->totalHeight + (int64_t)(above + 1 - layout->rowCount) * layout->defaultRowHeight;
}

int32_t clampUnits(int64_t v) { return (int32_t)(v > 0x7FFFFFFF ? 0x7FFFFFFF : v < -0x7FFFFFFF ? -0x7FFFFFFF : v); }

void endAnchor(Ssml_Context *c) {
  Ssml_Utils_popElement(&c->stack);
  int32_t *values = nullptr, count = 0;
  int err = c->text.text != nullptr ? Vml_parseNumbersList(nullptr, c->text.text, nullptr, &values, &count) : 0;
  Ssml_Utils_freeTempBuffer(&c->text);
  if (err != 0) return Ssml_fail(c, err);
  Vml_Obj *object = c->vml != nullptr ? Vml_StackObj_getLastData(&c->vml->objStack) : nullptr;
  if (count > 0 && object != nullptr) {
    auto *a = (Ssml_VmlAnchor *)Pal_Mem_calloc(1, sizeof(Ssml_VmlAnchor));
    if (a == nullptr) {
      Pal_Mem_free(values);
      return Ssml_fail(c, Error_OutOfMemory);
    }
    a->object = object;
    a->leftColumn = values[0] < 0 ? 0 : values[0];
    a->leftOffset = count > 1 ? pixelsToUnits(values[1]) : 0;
    a->topRow = count > 2 && values[2] > 0 ? values[2] : 0;
    a->topOffset = count > 3 ? pixelsToUnits(values[3]) : 0;
    if (c->vmlAnchorsTail != nullptr) c->vmlAnchorsTail->next = a;
    else c->vmlAnchors = a;
    c->vmlAnchorsTail = a;
  }
  // The anchor's last cell is part of the sheet; an anchor of fewer than
  // eight numbers names none.
  if (count >= 8 && values[4] >= 0 && values[6] >= 0)
    Ssml_Worksheet_updateSheetSize(c, values[4] + 1, values[6] + 1);
  Pal_Mem_free(values);
}

void XMLCALL vmlStart(void *user, const char *name, const char **attributes) {
  Ssml_Context *c = (Ssml_Context *)user;
  if (c == nullptr || c->stop) return;
  if (Ooxml_processXmlns(nullptr, c->prefixes, attributes, 0) == 0) return Ssml_fail(c, Error_OutOfMemory);
  OoxmlTagId id = Ooxml_getTagId(name, c->prefixes, c->ooxml->names);
  if (isAnchor(id) && worksheetVml(c)) {
    Ssml_Utils_freeTempBuffer(&c->text);
    Ssml_Utils_pushElement(&c->stack, Ssml_El_Anchor);
    return;
  }
  Ssml_fail(c, Vml_startElement(c->vml, id, name, attributes));
  // A note the sheet shows: its box is drawn, not only its mark.
  if (!c->stop && worksheetVml(c) && isVisibleMark(c, name)) {
    Vml_Obj *object = c->vml != nullptr ? Vml_StackObj_getLastData(&c->vml->objStack) : nullptr;
    if (object != nullptr) object->hidden = 0;
  }
}

void XMLCALL vmlEnd(void *user, const char *name) {
  Ssml_Context *c = (Ssml_Context *)user;
  if (c == nullptr || c->stop) return;
  OoxmlTagId id = Ooxml_getTagId(name, c->prefixes, c->ooxml->names);
  if (isAnchor(id) && worksheetVml(c) && Ssml_Utils_peekElement(&c->stack) == Ssml_El_Anchor) return endAnchor(c);
  Ssml_fail(c, Vml_endElement(c->vml));
}

void XMLCALL vmlCharacters(void *user, const char *text, int length) {
  Ssml_Context *c = (Ssml_Context *)user;
  if (c == nullptr || c->stop) return;
  if (Ssml_Utils_peekElement(&c->stack) == Ssml_El_Anchor)
    Ssml_fail(c, Ssml_Utils_createOrAppendChar(text, length, &c->text));
  else
    Ssml_fail(c, Vml_characterData(c->vml, text, length));
}

} // namespace

void Ssml_Comments_setHandlers(XML_Parser parser) {
  XML_SetElementHandler(parser, commentsStart, nullptr);
  XML_SetCharacterDataHandler(parser, nullptr);
}

void Ssml_Vml_setHandlers(XML_Parser parser) {
  XML_SetElementHandler(parser, vmlStart, vmlEnd);
  XML_SetCharacterDataHandler(parser, vmlCharacters);
}

void Ssml_Vml_updateObjPositions(Ssml_VmlAnchor *anchors, const CompactTable_TableSizes *layout) {
  if (anchors == nullptr || layout == nullptr) return;
  for (Ssml_VmlAnchor *a = anchors; a != nullptr; a = a->next)
    Vml_updateObjPosition((Vml_Obj *)a->object, clampUnits(a->leftOffset + columnLeft(layout, a->leftColumn)),
                          clampUnits(a->topOffset + rowTop(layout, a->topRow)));
}

int Ssml_Vml_addCommentMarks(Ssml_Context *c, const CompactTable_TableSizes *layout) {
  if (c == nullptr || c->vml == nullptr || layout == nullptr) return 0;
  Vml_Obj *drawing = Vml_StackObj_getLastData(&c->vml->startStack);
  if (drawing == nullptr) return 0;
  // Hidden shapes (notes not shown) are not drawn.
  Vml_Group *shapes = &drawing->group;
  int32_t kept = 0;
  for (int32_t i = 0; i < shapes->childCount; i++) {
    Vml_Obj *o = shapes->children[i];
    if (o == nullptr || !o->hidden) {
      shapes->children[kept++] = o;
      continue;
    }
    for (Ssml_VmlAnchor *a = c->vmlAnchors; a != nullptr; a = a->next)
      if (a->object == o) a->object = nullptr;
    Vml_Obj_cleanup(c->vml->document, o);
  }
  shapes->childCount = kept;
  const int32_t size = pixelsToUnits(CommentMarkPixels);
  for (Ssml_AttachedNode *n = c->comments.head; n != nullptr; n = n->next) {
    const Ssml_CommentData *d = (const Ssml_CommentData *)n->data;
    if (d == nullptr || d->row < 0 || d->column < 0) continue;
    // A red triangle in the cell's top right corner.
    int64_t right = columnLeft(layout, d->column + 1), top = rowTop(layout, d->row);
    int64_t width = right - columnLeft(layout, d->column);
    int32_t side = width < size ? (int32_t)(width > 0 ? width : 0) : size;
    if (side <= 0) continue; // a hidden column
    Vml_Obj *mark = nullptr;
    int err = Vml_Obj_create(Vml_Tag_polyline, &mark);
    if (err == 0 && (mark->points = (int32_t *)Pal_Mem_malloc(8 * sizeof(int32_t))) == nullptr)
      err = Error_OutOfMemory;
    if (err == 0) err = Vml_Group_addChild(&drawing->group, mark);
    if (err != 0) {
      Vml_Obj_cleanup(c->vml->document, mark);
      return err;
    }
    const int32_t points[8] = {0, 0, side, 0, side, side, 0, 0};
    memcpy(mark->points, points, sizeof points);
    mark->pointCount = 8;
    mark->position = Edr_StyleV_Absolute;
    mark->marginLeft = clampUnits(right - side);
    mark->marginTop = clampUnits(top);
    mark->width = mark->height = side;
    mark->zIndex = 1;
    mark->stroked = 0;
    mark->fillColor[0] = 255, mark->fillColor[1] = 0, mark->fillColor[2] = 0, mark->fillColor[3] = 255;
  }
  return 0;
}

void Ssml_Vml_destroyObjList(Ssml_Context *c) {
  if (c == nullptr) return;
  for (Ssml_VmlAnchor *a = c->vmlAnchors; a != nullptr;) {
    Ssml_VmlAnchor *next = a->next;
    Pal_Mem_free(a);
    a = next;
  }
  c->vmlAnchors = c->vmlAnchorsTail = nullptr;
}
