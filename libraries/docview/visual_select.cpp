/*
 * Turns two display positions into highlight outlines, one measured piece at a time.
 * Layout_selectText walks the pages from the start's to the end's and passes each laid-out object
 * to selectTextCb, which ignores objects until the start object turns up. A text piece is measured
 * untransformed, placed in its container's coordinates to be joined to the piece before it, and
 * given to drawPiece as a box; sheet cells take a shorter way through selectSheetCells. One Select
 * record carries the state between callbacks and across pages, so the start object must be met
 * before the end object.
 */
#include "libraries/docview/visual_select.h"

#include "libraries/docview/edr_visual.h"
#include "libraries/docview/visual_extract.h"
#include "libraries/layout/visual_traverse.h"
#include "libraries/docview/visual_update.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/events/edr_display.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_iterator.h"
#include "libraries/fonts/font.h"
#include "libraries/layout/boxlist.h"
#include "libraries/layout/layout_hooks.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/static_object.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/platform/error.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/render/compact_text.h"
#include "libraries/render/layout_objects.h"

namespace {

// How a piece of text is measured and placed.
struct Measure {
  BoundingBox box;   // untransformed
  Point position;    // the run's placement
  int32_t letterSpacing;
  int rtl;
  // Borrowed from the laid-out object, so a Measure must not outlive it.
  const Wasp_Transform *transform; // the run's, or null
};

// The kind decides what the part behind the object is, so it is tested before the cast. Other
// kinds give null, which widthOf measures as 0 and untransformedBox takes as left to right without
// letter spacing.
const Layout_TextAttrs *attrsOf(Edr_Layout_StaticObject *o) {
  if (o->kind == LayoutObject_Text)
    return ((const Layout_TextPart *)Edr_Layout_StaticObject_part(o))->attrs;
  if (o->kind == LayoutObject_CompactText)
    return ((const Layout_CompactTextPart *)Edr_Layout_StaticObject_part(o))->attrs;
  return nullptr;
}

// An empty range has width 0 without a measuring call, so untransformedBox can ask for the units
// before the first one even when there are none.
int widthOf(const Layout_TextAttrs *attrs, const uint16_t *text, int32_t count, int32_t *w) {
  *w = 0;
  if (attrs == nullptr || count <= 0) return 0;
  return Layout_TextAttrs_measure(attrs, text, count, w);
}

// Both extents must be above zero, so {0, 0, 0, 0} counts as no box; selectTextCb stores that box
// when there is no previous piece to join.
int isValid(const BoundingBox &b) { return b.x0 < b.x1 && b.y0 < b.y1; }

// The untransformed box of units first..last of the record's current piece.
int untransformedBox(Layout_Extract *r, const uint16_t *text, int32_t length, int32_t first,
                     int32_t last, Measure *m) {
  Edr_Layout_StaticObject *o = r->object;
  const Layout_TextAttrs *attrs = attrsOf(o);
  m->transform = o->transform;
  m->rtl = attrs != nullptr && (attrs->decoration & Layout_Text_Rtl) != 0;
  m->letterSpacing = attrs != nullptr ? attrs->letterSpacing : 0;
  m->position = Point{o->dx, o->dy};
  int err = 0;
  // One compact object holds several pieces, so box and placement come from the record's current
  // piece, not from the object.
  if (r->compact != nullptr) {
    int32_t ws = 0;
    err = CompactText_getInfo(r->compact, o, &m->box, &m->letterSpacing, &ws, &m->position, 0);
    if (err != 0) return err;
  } else {
    m->box = o->box;
    int32_t w = 0;
    if (o->transform != nullptr) {
      // Measured from the run's left edge.
      err = widthOf(attrs, text, length, &w);
      if (err != 0) return err;
      m->box.x1 = m->box.x0 + w;
    } else if (r->trailing > 0 && r->trailing <= length && !m->rtl) {
      // White space of the document after the run lies beyond its box.
      err = widthOf(attrs, text + length - r->trailing, r->trailing, &w);
      if (err != 0) return err;
      m->box.x1 += w;
    }
  }
  if (first == 0 && last == length - 1) return 0;
  // Narrowed to the units: the units before them measure how far in they
  // start, from the left edge or, right to left, from the right edge.
  int32_t before = 0, w = 0;
  err = widthOf(attrs, text, first, &before);
  if (err == 0) err = widthOf(attrs, text + first, last - first + 1, &w);
  if (err != 0) return err;
  // Example: the box runs from 100 to 200, the units before the range are 20 wide and the range is
  // 30 wide. Left to right this gives 120 to 150; right to left it counts back from 200 and gives
  // 150 to 180.
  if (m->rtl) {
    m->box.x1 -= before;
    m->box.x0 = m->box.x1 - w;
  } else {
    m->box.x0 += before;
    m->box.x1 = m->box.x0 + w;
  }
  return 0;
}

// Transform first, then placement; fromPage undoes them in the opposite order. The result is in
// the container's coordinates, without the container's own offset on the page.
BoundingBox toPage(BoundingBox b, const Measure &m) {
  if (m.transform != nullptr) BoundingBox_transform(&b, m.transform);
  return BoundingBox{b.x0 + m.position.x, b.y0 + m.position.y, b.x1 + m.position.x,
                     b.y1 + m.position.y};
}

// Needed whenever a box was changed after toPage: the box list holds untransformed boxes, because
// drawPiece applies transform and placement itself.
BoundingBox fromPage(BoundingBox b, const Measure &m) {
  b = BoundingBox{b.x0 - m.position.x, b.y0 - m.position.y, b.x1 - m.position.x,
                  b.y1 - m.position.y};
  if (m.transform != nullptr) BoundingBox_transformInverse(&b, m.transform);
  return b;
}

struct Select {
  Edr *doc;
  Edr_VisualData *vd;
  const Layout_DisplayPosition *start, *end;
  // Set at the start object and not cleared again, so on later pages the objects count from the
  // first one.
  int started;
  Edr_Obj block; // paragraph of the start object, or null
  Layout_Extract *extract;
  // Holds only the boxes of the piece in hand; drawPiece empties it each time.
  BoxList *list;
  // In the start container's coordinates; a y0 of 0x7FFFFFFF means that no piece has been added
  // yet.
  BoundingBox firstLine;
  Point firstOffset;
  BoundingBox previous; // the last piece's page box
  Layout_Container *previousContainer;
  // Far edge of the last piece before its letter spacing was cut off: the right edge, or the left
  // one in right-to-left text.
  int32_t lastEdge;
  int mode;
};

// Gives the list's outline to container c's decorations.
int drawPiece(Select *s, Layout_Container *c, const Measure &m) {
  Wasp_Path *path = nullptr;
  int err = BoxList_findPerimeter(s->list, &path);
  // Emptied before the error test, so that a failed outline leaves no boxes behind.
  BoxList_emptyList(&s->list);
  if (err != 0 || path == nullptr) return err;
  if (m.transform == nullptr) {
    Wasp_Path_translate(path, m.position.x, m.position.y);
  } else {
    Wasp_Transform t = *m.transform;
    // Adding the placement to the translation does in one step what toPage does in two, so outline
    // and joined box agree.
    t.tx += m.position.x;
    t.ty += m.position.y;
    Wasp_Path *moved = nullptr;
    err = Wasp_Path_create(&moved, 0x10000);
    if (err == 0) err = Wasp_Path_ensureSpaceForCopy(moved, path);
    if (err == 0) err = Wasp_Path_transform(moved, path, &t);
    // The untransformed outline is finished with whether or not the copy succeeded.
    Wasp_Path_destroy(path);
    if (err != 0) {
      Wasp_Path_destroy(moved);
      return err;
    }
    path = moved;
  }
  // Example: MadeCurrent is 5 (1 + 4), so it takes the search colours and passes 2 as the last
  // argument below; Demoted is 6 (2 + 4), so it takes the list colours and also passes 2.
  int listed = (s->mode & 2) != 0;
  Edr_VisualData *vd = s->vd;
  Edr_Visual_Colour f = listed ? vd->searchListFill : vd->searchFill;
  Edr_Visual_Colour b = listed ? vd->searchListBorder : vd->searchBorder;
  int32_t width = listed ? vd->searchListBorderWidth : vd->searchBorderWidth;
  const uint8_t fill[4] = {f.r, f.g, f.b, f.a}, border[4] = {b.r, b.g, b.b, b.a};
  Edr_Display_FrameRef update = {c->doc, c->section, c->page, {0, 0, 0, 0}};
  return Layout_updateDecorations(Edr_getContext(s->doc), &update, c, Point{0, 0}, path, nullptr,
                                  width, border, 1, fill, (s->mode & 4) ? 2 : 0);
}

// A selection in a sheet's cells (a piece is a cell, by its index in the
// sheet): the boxes of the cells from the start's to the end's that this
// page shows.
int selectSheetCells(Select *s, Edr_Layout_StaticObject *o, Layout_Container *c, Point offset) {
  // A sheet can be shown by several objects. Only the start's object has a lower limit and only
  // the end's an upper one; for one in between, the page's rows alone set the limits.
  int32_t first = o == s->start->object ? s->start->substring : 0;
  int32_t last = o == s->end->object ? s->end->substring : INT32_MAX;
  const Layout_Hooks *hooks = Layout_hooksOfDocument(s->doc);
  Layout_CompactTable_Extract *cursor = hooks != nullptr ? hooks->startExtract(o) : nullptr;
  if (cursor == nullptr) return 0;
  int32_t firstRow = 0, lastRow = -1;
  hooks->sheetPageRows(o, &firstRow, &lastRow);
  // The later of the page's first cell and the selection's first cell. With the page starting at
  // cell 30 and the selection at 40, the loop begins at 40.
  int32_t from = hooks->firstCellOfRow(cursor, firstRow);
  if (from < first) from = first;
  int err = 0;
  int32_t row = -1, column = -1;
  for (int32_t i = from; err == 0 && i <= last && hooks->cellAddress(cursor, i, &row, &column); i++) {
    // Relies on cell indexes running row by row: the first cell below the page's last row ends the
    // loop.
    if (row > lastRow) break;
    BoundingBox box;
    if (!hooks->sheetCellBox(o, row, column, &box)) continue;
    Measure m = {box, Point{0, 0}, 0, 0, nullptr};
    err = BoxList_addBox(s->list, o, box.x0, box.y0, box.x1, box.y1);
    if (err != 0) break;
    if (c == s->start->container && (s->firstLine.y0 == 0x7FFFFFFF || s->firstLine.y0 == box.y0)) {
      BoundingBox_join(&s->firstLine, &box);
      s->firstOffset = offset;
    }
    err = drawPiece(s, c, m);
  }
  // Errors leave the loop instead of returning, so that the cursor is closed on every way out.
  hooks->finishExtract(cursor);
  return err;
}

int selectTextCb(Edr_Layout_StaticObject *o, void *data, Edr_Layout_Page *, Layout_Container *c,
                 Point offset, int *stop) {
  Select *s = (Select *)data;
  if (!s->started) {
    if (o != s->start->object) return 0;
    s->started = 1;
  }
  int isStart = o == s->start->object, isEnd = o == s->end->object;
  // Set before any of the returns below, so the walk ends at the end object even if nothing in it
  // gets highlighted.
  if (isEnd) *stop = 1;
  const Layout_Hooks *hooks = Layout_hooksOfDocument(s->doc);
  if (hooks != nullptr && o->kind == hooks->sheetCells) return selectSheetCells(s, o, c, offset);
  if (o->kind != LayoutObject_Text && o->kind != LayoutObject_CompactText) return 0;
  const uint16_t *whole = nullptr;
  int32_t wholeLength = 0;
  Layout_extractObjectFullText(o, &whole, &wholeLength, nullptr);
  // Other runs of text objects count only within the start's paragraph.
  if (!isStart && o->kind == LayoutObject_Text &&
      (whole == nullptr || (o->source != nullptr && Layout_paragraphOf(s->doc, o->source) != s->block)))
    return 0;
  int err = Layout_extractRestart(s->extract, o);
  if (err != 0) return err;
  int32_t pieces = Layout_extractCountSubstrings(o);
  for (int32_t i = 0; i < pieces; i++) {
    const uint16_t *text = nullptr;
    int32_t length = 0;
    // Fetched for skipped pieces too: the record moves on piece by piece, and leaving one out
    // would put i out of step with the text.
    err = Layout_extractText(s->extract, &text, &length, whole, wholeLength, 1);
    if (err != 0) return err;
    int endPiece = isEnd && i == s->end->substring;
    if (length <= 0 || (isStart && i < s->start->substring)) {
      // An empty end piece must still end the loop, or the pieces after it would be highlighted.
      if (endPiece) break;
      continue;
    }
    // Offsets are clamped to the piece: 2 to 9 in a piece of 6 units becomes 2 to 5, while a start
    // offset of 6 leaves nothing and the piece is skipped.
    int32_t first = isStart && i == s->start->substring ? s->start->offset : 0;
    int32_t last = endPiece ? s->end->offset : length - 1;
    if (first < 0) first = 0;
    if (last > length - 1) last = length - 1;
    if (first > last) {
      if (endPiece) break;
      continue;
    }
    Measure m;
    err = untransformedBox(s->extract, text, length, first, last, &m);
    if (err != 0) return err;
    BoundingBox box = m.box, page = toPage(box, m);
    // Pieces of one line meet: no gap is closed, no overlap kept. Lines are
    // compared only within one container (so within one page), and a piece
    // wholly under the previous one keeps its own box.
    if (c != s->previousContainer) s->previous = BoundingBox{0, 0, 0, 0};
    s->previousContainer = c;
    // Example, left to right: the last piece ran from 100 to 200 with a spacing of 10, so lastEdge
    // is 200 and previous.x1 is 190. A piece from 200 to 260 now starts at 190. One starting at
    // 205 lies past lastEdge and stays as it is.
    if (isValid(s->previous) && s->previous.y0 == page.y0) {
      int changed = 0;
      if (!m.rtl && page.x0 <= s->lastEdge && s->previous.x1 < page.x1) {
        page.x0 = s->previous.x1;
        changed = 1;
      } else if (m.rtl && page.x1 >= s->lastEdge && s->previous.x0 > page.x0) {
        page.x1 = s->previous.x0;
        changed = 1;
      }
      if (changed) box = fromPage(page, m);
    }
    // Must be taken before the spacing is cut off below, else a piece following directly would
    // seem to lie apart.
    s->lastEdge = m.rtl ? page.x0 : page.x1;
    // The spacing after the last letter is not part of the text.
    if (m.letterSpacing > 0 && page.x1 - page.x0 > m.letterSpacing) {
      if (m.rtl)
        page.x0 += m.letterSpacing;
      else
        page.x1 -= m.letterSpacing;
      box = fromPage(page, m);
    }
    s->previous = page;
    err = BoxList_addBox(s->list, o, box.x0, box.y0, box.x1, box.y1);
    if (err != 0) return err;
    // The first piece in the start's container fixes the line's y0; later pieces join only with
    // the same y0.
    if (c == s->start->container &&
        (s->firstLine.y0 == 0x7FFFFFFF || s->firstLine.y0 == page.y0)) {
      BoundingBox_join(&s->firstLine, &page);
      s->firstOffset = offset;
    }
    err = drawPiece(s, c, m);
    if (err != 0) return err;
    if (endPiece) break;
  }
  return 0;
}

// Goes down into nested groups; containers of other kinds are passed over.
void deselectContainers(Layout_Container *c) {
  for (; c != nullptr; c = c->next) {
    if (c->kind == Layout_Container_Objects)
      Layout_removeFocus(c, 0);
    else if (c->kind == Layout_Container_Nested)
      deselectContainers((Layout_Container *)c->content);
  }
}

} // namespace

// Selection compares these results by pointer, so both sides must get the same fallback to the
// parent when no block is found.
Edr_Obj Layout_paragraphOf(Edr *doc, Edr_Obj obj) {
  if (obj == nullptr) return nullptr;
  Edr_Obj block = nullptr;
  if (Edr_Internal_Obj_findAncestorBlock(doc, obj, &block) == 0 && block != nullptr) return block;
  return Edr_getParentObject(obj);
}

int Layout_getSubstringBox(Layout_Extract *record, const uint16_t *text, int32_t length,
                           int32_t first, int32_t last, BoundingBox *box) {
  // The record must still stand on the piece that text came from. Unlike selection, a range
  // outside the text is refused, not clamped, so an empty piece gives Error_BadArgument. Letter
  // spacing after the last unit stays in the box.
  if (record == nullptr || record->object == nullptr || box == nullptr) return Error_MissingArgument;
  if (first < 0 || last >= length || first > last) return Error_BadArgument;
  Measure m;
  int err = untransformedBox(record, text, length, first, last, &m);
  if (err != 0) return err;
  *box = toPage(m.box, m);
  return 0;
}

int Layout_selectText(Edr *doc, const Layout_DisplayPosition *start,
                      const Layout_DisplayPosition *end, BoundingBox *firstLine, int mode) {
  const BoundingBox none = {0x7FFFFFFF, 0x7FFFFFFF, (int32_t)-0x80000000, (int32_t)-0x80000000};
  // Set before the checks, so that every return leaves a defined box.
  if (firstLine != nullptr) *firstLine = none;
  if (doc == nullptr || start == nullptr || end == nullptr || start->object == nullptr)
    return Error_MissingArgument;
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  if (vd == nullptr) return Error_MissingArgument;
  Select s = {};
  s.doc = doc;
  s.vd = vd;
  s.start = start;
  s.end = end;
  s.mode = mode;
  s.firstLine = none;
  s.previous = BoundingBox{0, 0, 0, 0};
  if (start->object->source != nullptr) s.block = Layout_paragraphOf(doc, start->object->source);
  int err = Layout_extractStart(&s.extract, nullptr);
  if (err != 0) return err;
  err = BoxList_createList(&s.list);
  if (err != 0) {
    Layout_extractFinish(s.extract);
    return err;
  }
  Edr_Layout_Page *page = vd->pages;
  // Page numbers count steps along the list from 0. For pages 3 to 5 this takes three steps, and
  // the loop below then visits three pages; a list that ends sooner is no error.
  for (int32_t i = 0; page != nullptr && i < start->pageNumber; i++) page = page->next;
  for (int32_t n = start->pageNumber; page != nullptr && n <= end->pageNumber && err == 0;
       n++, page = page->next) {
    int stop = 0;
    err = Edr_Visual_traverseStaticObjsInSinglePage(page, selectTextCb, &s, &stop);
  }
  BoxList_destroyList(&s.list);
  Layout_extractFinish(s.extract);
  // Also done after an error, for the pieces added before it. The test keeps the offset from being
  // added to the extreme values of an untouched box, which would overflow.
  if (firstLine != nullptr && s.firstLine.x0 <= s.firstLine.x1)
    *firstLine = BoundingBox{s.firstLine.x0 + s.firstOffset.x, s.firstLine.y0 + s.firstOffset.y,
                             s.firstLine.x1 + s.firstOffset.x, s.firstLine.y1 + s.firstOffset.y};
  return err;
}

void Layout_deselectAll(Edr *doc) {
  Edr_VisualData *vd = doc == nullptr ? nullptr : Edr_Internal_getVisualData(doc);
  if (vd == nullptr) return;
  for (Edr_Layout_Page *p = vd->pages; p != nullptr; p = p->next) deselectContainers(p->root);
}
