// Table edits of word-processing documents: rows, columns and whole tables
// inserted and deleted at the current selection, each change told to the
// importer's private data through the Word edit context. See word_edit.h.
#include "libraries/word/word_edit.h"
#include "libraries/word/word_style.h"

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/edr_edit_calls.h"
#include "libraries/word/word_edit_internal.h"
#include "libraries/platform/error.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

using namespace word_edit;

namespace {

// Lengths in this code run at 65536 to the inch, so 0x4000 (16384) is a quarter. It is the floor
// for computed cell widths, in resized rows as well as in new tables.
constexpr int32_t MinimumCell = 0x4000; // a quarter inch
// Twice the 4915 left or right padding that newCellLook gives a cell. Added to the width of a
// body, text box or section, it lets a table reach past the text area by one padding on each side.
constexpr int32_t ContainerSlack = 9830; // 0.15 inch
constexpr int Error_NoSelection = 0x616;

// Rows and columns are placed beside an existing sibling, so placements such as LastChild are
// refused before the document is touched.
bool validPosition(int position) {
  return position == Edr_InsertPosition_Before || position == Edr_InsertPosition_After;
}

// The row's n-th cell (1-based; the first for n <= 1, the last when the
// row is shorter), claimed; null for a negative n or a non-row.
Edr_Obj getTableCellHandle(Edr *doc, Edr_Obj row, int32_t n) {
  // A count of 0 passes this test and acts like 1, since the loop below then never runs. With n =
  // 3 in a row of two cells, the first pass moves to cell 2, the second finds no sibling and
  // breaks, and cell 2 is returned.
  if (n < 0 || groupType(doc, row) != G_Row) return nullptr;
  Edr_Obj cell = nullptr;
  if (Edr_Obj_getFirstChild(doc, row, &cell) != 0) return nullptr;
  for (int32_t i = 1; cell != nullptr && i < n; i++) {
    Edr_Obj next = nullptr;
    (void)Edr_Obj_getNextSibling(doc, cell, &next); // null when there is none
    if (next == nullptr) break;
    release(doc, cell);
    cell = next;
  }
  return cell;
}

// A null object or a failed parent lookup counts as "not a link", so callers leave the hyperlink
// style alone in those cases.
bool parentIsHyperlink(Edr *doc, Edr_Obj obj) {
  Edr_Obj parent = nullptr;
  if (obj == nullptr || Edr_Obj_getParent(doc, obj, &parent) != 0) return false;
  bool link = groupType(doc, parent) == G_Hyperlink;
  release(doc, parent);
  return link;
}

// Meant for a run just copied from existing text: the field code properties go in every case, the
// hyperlink style only when the source sat inside a hyperlink, which the caller has to find out
// from the source run.
int removeFieldCodeAndLinkStyle(Word_Edit *context, Edr_Obj run, bool link) {
  int err = Word_Edit_removeFieldCodeProperties(context, run);
  if (err == 0 && link) err = Word_Edit_removeHyperlinkStyle(context->document, run);
  return err;
}

// A shallow copy of paragraph at position to ref holding a copy of run
// (or a new empty run) with one paragraph mark; both handed back claimed.
int insertNewParagraphWithText(Edr *doc, Edr_Obj ref, int position, Edr_Obj paragraph, Edr_Obj run,
                               Edr_Obj *newParagraph, Edr_Obj *newRunOut) {
  // The order matters: the paragraph must exist before a run can go into it, and the run before it
  // can take the mark.
  Edr_Obj p = nullptr, r = nullptr;
  int err = shallowCopy(doc, paragraph, ref, position, &p);
  if (err == 0) err = newRun(doc, p, run, &r);
  if (err == 0) err = paragraphMark(doc, r);
  // Ownership passes to the caller only on success and only for a non-null out pointer; otherwise
  // the claim is dropped here. On failure the out parameters are not written, so callers start
  // them at null and can release them regardless.
  if (newParagraph != nullptr && err == 0) *newParagraph = p;
  else release(doc, p);
  if (newRunOut != nullptr && err == 0) *newRunOut = r;
  else release(doc, r);
  return err;
}

// The run whose hyperlink decides the copy's styling: the first run, or
// for a list item the text run after it (none: nothing to decide).
Edr_Obj linkTestRun(Word_Edit *context, Edr_Obj paragraph, Edr_Obj firstRun, int *err) {
  // The result is claimed on both paths, even when it is firstRun itself, so the caller releases
  // it in the same way each time. A failing isList callback is taken as "not a list"; a failing
  // sibling search is reported through err.
  Edr *doc = context->document;
  Edr_Obj out = nullptr;
  int list = 0;
  if (context->isList != nullptr && context->isList(context, paragraph, &list) != 0) list = 0;
  if (list) *err = Word_EditUtils_getNextTextSibling(doc, firstRun, &out);
  else Edr_Obj_claimHandle(doc, firstRun, &out);
  return out;
}

// Nothing to search in is not an error: a null within gives 0 and a null out. Callers therefore
// test both the error and the handle.
int firstOfType(Edr *doc, Edr_Obj within, int32_t type, Edr_Obj *out) {
  *out = nullptr;
  if (within == nullptr) return 0;
  return Word_EditUtils_getSuccessorOfType(doc, within, type, 1, out);
}

// Fills newCell from source (its first paragraph with one empty run in
// the source's styles), then copies the cells after source the same way.
int copyTableCell(Word_Edit *context, Edr_Obj newCell, Edr_Obj source) {
  // Both cells are claimed again because the loop releases its pair on every pass, while the
  // caller still holds and releases its own handles. newCell must already stand in the new row;
  // the cells after it are created here.
  Edr *doc = context->document;
  Edr_Obj target = nullptr, from = nullptr;
  int err = Edr_Obj_claimHandle(doc, newCell, &target);
  if (err == 0) err = Edr_Obj_claimHandle(doc, source, &from);
  while (err == 0 && target != nullptr && from != nullptr) {
    Edr_Obj paragraph = nullptr, firstRun = nullptr, newPara = nullptr, run = nullptr;
    err = firstOfType(doc, from, G_Paragraph, &paragraph);
    // A source cell with no paragraph leaves its copy empty, as each later step is skipped while
    // newPara is null.
    if (err == 0 && paragraph != nullptr) err = shallowCopy(doc, paragraph, target, Edr_InsertPosition_LastChild, &newPara);
    if (err == 0 && newPara != nullptr) err = firstOfType(doc, paragraph, G_Run, &firstRun);
    if (err == 0 && firstRun != nullptr) {
      Edr_Obj copied = linkTestRun(context, paragraph, firstRun, &err);
      if (err == 0 && copied != nullptr) {
        err = shallowCopy(doc, copied, newPara, Edr_InsertPosition_LastChild, &run);
        if (err == 0) err = removeFieldCodeAndLinkStyle(context, run, parentIsHyperlink(doc, firstRun));
      }
      release(doc, copied);
    }
    // Reached without a run when the source paragraph has none, or when a list item has no text
    // run after its first. The paragraph still gets an empty run, so there is something to hold
    // the mark.
    if (err == 0 && newPara != nullptr && run == nullptr) err = newRun(doc, newPara, nullptr, &run);
    // The shallow copy of a list item's paragraph would otherwise keep its list data, and the
    // empty cell would count as one more item.
    if (err == 0 && newPara != nullptr) err = Word_Edit_removePrivData(context, newPara, Word_PrivData_List);
    if (err == 0 && run != nullptr) err = paragraphMark(doc, run);
    release(doc, paragraph);
    release(doc, firstRun);
    release(doc, newPara);
    release(doc, run);
    Edr_Obj next = nullptr, nextCopy = nullptr;
    if (err == 0) err = Edr_Obj_getNextSibling(doc, from, &next);
    // The next target is made straight after the current one, so the new row grows in the source's
    // order: with source cells A, B, C and A' given, B' goes after A' and C' after B'.
    if (err == 0 && next != nullptr) err = shallowCopy(doc, next, target, Edr_InsertPosition_After, &nextCopy);
    release(doc, from);
    release(doc, target);
    // The pair moves on even when a step failed, so that the two releases after the loop cover
    // whatever the failing pass had claimed.
    from = next;
    target = nextCopy;
    if (err != 0) break;
  }
  release(doc, from);
  release(doc, target);
  return err;
}

// Makes one side's border of every cell of the row a copy of the other
// side's; stops at the first cell without a border width.
int copyTopOrBottomBorderStyle(Word_Edit *context, Edr_Obj row, bool top) {
  Edr *doc = context->document;
  Edr_Obj cell = nullptr;
  int err = Edr_Obj_getFirstChild(doc, row, &cell);
  while (err == 0 && cell != nullptr) {
    // With top set, the bottom edge is read and the top edge written; otherwise the reverse. Style
    // and width are carried over, while the border colour is not touched.
    int32_t fromStyle = top ? Edr_StyleP_BorderBottomStyle : Edr_StyleP_BorderTopStyle;
    int32_t fromWidth = top ? Edr_StyleP_BorderBottomWidth : Edr_StyleP_BorderTopWidth;
    int32_t width = 0;
    // Leaving here is not an error: err is still 0, and the cells already handled keep their new
    // border. The current cell is released after the loop.
    if (!length(doc, cell, fromWidth, &width)) break;
    Edr_StyleRule *rule = nullptr;
    uint16_t keyword = 0;
    if (Edr_Obj_getStyleRule(doc, cell, &rule) == 0 && rule != nullptr) keyword = Edr_StyleRule_getPropertyValue(rule, fromStyle);
    Edr_StyleRule_destroy(rule);
    Edr_Style_Property p[2];
    Edr_Style_initialiseProperty(&p[0]);
    Edr_Style_initialiseProperty(&p[1]);
    // A source edge with no style keyword is written as None rather than skipped, so the target
    // edge does not keep its former style.
    Edr_Style_setPropertyType(&p[0], top ? Edr_StyleP_BorderTopStyle : Edr_StyleP_BorderBottomStyle,
                              keyword != 0 ? keyword : (uint16_t)Edr_StyleV_None);
    Edr_Style_setPropertyLength(&p[1], top ? Edr_StyleP_BorderTopWidth : Edr_StyleP_BorderBottomWidth, width);
    err = setOwnProperties(doc, cell, p, 2, 0);
    Edr_Obj next = nullptr;
    if (err == 0) err = Edr_Obj_getNextSibling(doc, cell, &next);
    release(doc, cell);
    cell = next;
  }
  release(doc, cell);
  return err;
}

// Whether row is its table's first (or, with last set, last) row.
bool isEndRow(Edr *doc, Edr_Obj row, bool last) {
  Edr_Obj table = nullptr, end = nullptr;
  (void)Edr_Obj_getParent(doc, row, &table); // null when there is none
  if (table != nullptr) {
    if (last) (void)Edr_Obj_getLastChild(doc, table, &end); // null when there is none
    else Edr_Obj_getFirstChild(doc, table, &end);
  }
  bool yes = end == row;
  release(doc, end);
  release(doc, table);
  return yes;
}

bool isFirstRow(Edr *doc, Edr_Obj row) { return isEndRow(doc, row, false); }
bool isLastRow(Edr *doc, Edr_Obj row) { return isEndRow(doc, row, true); }

// The width a table may take in container (0 when unknown).
int32_t calculateTheLengthOfAvailSpace(Edr *doc, Edr_Obj container) {
  int32_t type = groupType(doc, container), width = 0;
  // A body 557056 wide (8.5 inches) with margins of 65536 on each side leaves 425984, and the
  // slack makes it 435814. A missing margin counts as 0, but a missing width makes the whole
  // result 0.
  if (type == G_Body || type == G_TextBox) {
    if (!length(doc, container, Edr_StyleP_Width, &width)) return 0;
    return width - lengthOr0(doc, container, Edr_StyleP_MarginLeft) - lengthOr0(doc, container, Edr_StyleP_MarginRight) +
           ContainerSlack;
  }
  // A section is measured by its narrowest column, so the table fits whichever column it lands in.
  // With no column found, just the slack is left, and callers dividing it end up at MinimumCell.
  if (type == G_Section) {
    int found = 0;
    int32_t least = smallestColumn(doc, container, &found);
    return (found ? least : 0) + ContainerSlack;
  }
  // Inside a cell the paddings are taken off and no slack is added, so a nested table stays within
  // the cell's content width.
  if (type == G_Cell) {
    if (!length(doc, container, Edr_StyleP_Width, &width)) return 0;
    return width - lengthOr0(doc, container, Edr_StyleP_PaddingLeft) - lengthOr0(doc, container, Edr_StyleP_PaddingRight);
  }
  return 0;
}

// The width is written twice, to the cell's own style and to the importer's private cell data, so
// that the two agree. Change widths through this function rather than by the style alone.
int setCellWidth(Word_Edit *context, Edr_Obj cell, int32_t width) {
  Edr_Style_Property p;
  Edr_Style_initialiseProperty(&p);
  Edr_Style_setPropertyLength(&p, Edr_StyleP_Width, width);
  int err = setOwnProperties(context->document, cell, &p, 1, 0);
  Word_CellProps block = {&p, 1};
  if (err == 0) err = Word_Edit_updatePrivData(context, cell, &block, Word_PrivData_Cell);
  return err;
}

// Shares the container's width among the row's cells when they overflow it.
int resizeAllCellsWidth(Word_Edit *context, Edr_Obj row) {
  Edr *doc = context->document;
  // The sum is 64-bit so that adding many 32-bit widths cannot overflow.
  int64_t sum = 0;
  int32_t count = 0;
  Edr_Obj cell = nullptr;
  int err = Edr_Obj_getFirstChild(doc, row, &cell);
  while (err == 0 && cell != nullptr) {
    int32_t w = 0;
    // One cell without a width makes the total unknowable, so the row is left as it is and success
    // is returned.
    if (!length(doc, cell, Edr_StyleP_Width, &w)) {
      release(doc, cell);
      return 0;
    }
    sum += w;
    count++;
    Edr_Obj next = nullptr;
    err = Edr_Obj_getNextSibling(doc, cell, &next);
    release(doc, cell);
    cell = next;
  }
  if (err != 0 || count == 0) return err;
  // The width comes from the body when the table block sits directly in it, otherwise from the
  // nearest section above the row. With neither, the row is left unchanged.
  Edr_Obj block = ancestor(doc, row, G_TableBlock), parent = nullptr, container = nullptr;
  if (block != nullptr) (void)Edr_Obj_getParent(doc, block, &parent); // null when there is none
  if (parent != nullptr) {
    if (groupType(doc, parent) == G_Body) Edr_Obj_claimHandle(doc, parent, &container);
    else container = ancestor(doc, row, G_Section);
  }
  int32_t avail = container != nullptr ? calculateTheLengthOfAvailSpace(doc, container) : 0;
  release(doc, block);
  release(doc, parent);
  if (container == nullptr || avail >= sum) {
    release(doc, container);
    return 0;
  }
  release(doc, container);
  // Four cells of 145271 make 581084; in 435814 of space each becomes 108953. The floor wins over
  // the fit: 30 cells would get 14527 each, are raised to 16384, and the row then still exceeds
  // the container.
  int32_t width = avail / count;
  if (width < MinimumCell) width = MinimumCell;
  err = Edr_Obj_getFirstChild(doc, row, &cell);
  for (int32_t i = 0; err == 0 && cell != nullptr; i++) {
    err = setCellWidth(context, cell, width);
    // The recorded column is counted from 0, unlike the 1-based position used by
    // getTableCellHandle and Word_calculateTableCellPosition. It is renewed for the whole row, as
    // an inserted cell shifts those after it.
    if (err == 0) err = Word_Edit_updatePrivData(context, cell, &i, Word_PrivData_CellColumn);
    Edr_Obj next = nullptr;
    if (err == 0) err = Edr_Obj_getNextSibling(doc, cell, &next);
    release(doc, cell);
    cell = next;
  }
  release(doc, cell);
  return err;
}

// A new cell of width beside cell, holding an empty paragraph in the
// styles of the cell's first paragraph and run.
int insertNewTableCell(Word_Edit *context, Edr_Obj cell, int32_t width, int position) {
  Edr *doc = context->document;
  Edr_Obj copy = nullptr, paragraph = nullptr, run = nullptr, newPara = nullptr, newRunObj = nullptr;
  int err = shallowCopy(doc, cell, cell, position, &copy);
  if (err == 0) err = setCellWidth(context, copy, width);
  if (err == 0) err = Word_Edit_removePrivData(context, copy, Word_PrivData_Cell);
  if (err == 0) err = firstOfType(doc, cell, G_Paragraph, &paragraph);
  if (err == 0 && paragraph != nullptr) err = firstOfType(doc, paragraph, G_Run, &run);
  // Without a paragraph or run in the source cell the new cell stays empty, and that is still a
  // success.
  if (err == 0 && run != nullptr) {
    err = insertNewParagraphWithText(doc, copy, Edr_InsertPosition_LastChild, paragraph, run, &newPara, &newRunObj);
    if (err == 0) err = Word_Edit_removePrivData(context, newPara, Word_PrivData_List);
    // The test is made on the source paragraph, not on the copy, because the new run no longer has
    // the hyperlink as its parent.
    Edr_Obj tested = err == 0 ? linkTestRun(context, paragraph, run, &err) : nullptr;
    if (err == 0 && tested != nullptr) err = removeFieldCodeAndLinkStyle(context, newRunObj, parentIsHyperlink(doc, tested));
    release(doc, tested);
  }
  release(doc, copy);
  release(doc, paragraph);
  release(doc, run);
  release(doc, newPara);
  release(doc, newRunObj);
  return err;
}

// Calls fn on every row of the table but row, one step up and one step
// down at a time, until both ends are passed.
template <typename Fn> int outward(Edr *doc, Edr_Obj row, Fn fn) {
  // From row 2 of five, the calls go to rows 1, 3, 4 and 5. The starting row is left to the
  // caller, which can treat it before or after the others. The first error ends the walk, and rows
  // already visited keep their changes.
  Edr_Obj up = nullptr, down = nullptr;
  int err = Edr_Obj_getPreviousSibling(doc, row, &up);
  if (err == 0) err = Edr_Obj_getNextSibling(doc, row, &down);
  while (err == 0 && (up != nullptr || down != nullptr)) {
    if (up != nullptr) {
      // The following row is fetched before fn runs, because fn may destroy the row it is given
      // and the way onward would be lost. The row is released here afterwards, so fn must not give
      // up this claim.
      Edr_Obj next = nullptr;
      err = Edr_Obj_getPreviousSibling(doc, up, &next);
      if (err == 0) err = fn(up);
      release(doc, up);
      up = next;
    }
    if (err == 0 && down != nullptr) {
      Edr_Obj next = nullptr;
      err = Edr_Obj_getNextSibling(doc, down, &next);
      if (err == 0) err = fn(down);
      release(doc, down);
      down = next;
    }
  }
  release(doc, up);
  release(doc, down);
  return err;
}

// Destroying uses up the caller's claim, so a handle passed in must not be released again; callers
// set it to null. A null object counts as already gone.
int destroyClaimed(Edr *doc, Edr_Obj obj) { return obj != nullptr ? Edr_Obj_destroy(doc, obj) : 0; }

} // namespace

// Counts from 1 by walking the row and comparing handles, which gives the number
// getTableCellHandle takes to find the same column in another row. Index is set to 0 before the
// row is checked, so a null row still leaves it defined.
int Word_calculateTableCellPosition(Edr *document, Edr_Obj cell, Edr_Obj row, int32_t *index) {
  if (document == nullptr || index == nullptr) return Error_MissingArgument;
  *index = 0;
  if (row == nullptr) return Error_BadArgument;
  Edr_Obj at = nullptr;
  int err = Edr_Obj_getFirstChild(document, row, &at);
  int32_t n = 0;
  bool found = false;
  while (err == 0 && at != nullptr) {
    n++;
    if (at == cell) {
      found = true;
      break;
    }
    Edr_Obj next = nullptr;
    err = Edr_Obj_getNextSibling(document, at, &next);
    release(document, at);
    at = next;
  }
  release(document, at);
  *index = n;
  (void)found;
  return err;
}

// The new row is a shallow copy of the selected one, filled by copyTableCell from its first cell
// onward. Done is set to 1 on success and otherwise not written: outside a table the result is 0
// with done untouched, so the caller should clear it first.
int Word_EditTable_insertRow(Word_Edit *context, int position, int *done) {
  if (context == nullptr || done == nullptr) return Error_MissingArgument;
  if (!validPosition(position)) return Error_BadArgument;
  Edr *doc = context->document;
  Edr_Obj first = selectionFirst(doc);
  Edr_Obj row = selfOrAncestor(doc, first, G_Row);
  release(doc, first);
  if (row == nullptr) return 0;
  Edr_Obj newRow = nullptr, firstCell = nullptr, newCell = nullptr;
  int err = shallowCopy(doc, row, row, position, &newRow);
  if (err == 0) err = Edr_Obj_getFirstChild(doc, row, &firstCell);
  if (err == 0 && firstCell != nullptr) err = shallowCopy(doc, firstCell, newRow, Edr_InsertPosition_LastChild, &newCell);
  if (err == 0 && newCell != nullptr) err = copyTableCell(context, newCell, firstCell);
  // The copy takes over the outer edge of an end row, which is wrong on an edge that now lies
  // between two rows. Inserting after the first row of several, the new row's top still has the
  // table's outer border and is given the look of its own bottom. Inserting after the last, the
  // old row's bottom has become an inner edge and is given the look of its top.
  if (err == 0) {
    if (position == Edr_InsertPosition_After) {
      if (isFirstRow(doc, row)) err = copyTopOrBottomBorderStyle(context, newRow, true);
      else if (isLastRow(doc, newRow)) err = copyTopOrBottomBorderStyle(context, row, false);
    } else {
      if (isFirstRow(doc, newRow)) err = copyTopOrBottomBorderStyle(context, row, true);
      else if (isLastRow(doc, row)) err = copyTopOrBottomBorderStyle(context, newRow, false);
    }
  }
  if (err == 0) *done = 1;
  release(doc, newCell);
  release(doc, firstCell);
  release(doc, newRow);
  release(doc, row);
  return err;
}

// The selected row is treated first, then the others through outward. Each new cell takes the
// selected cell's width, and each row is then resized on its own. As with rows, done is written
// only on success.
int Word_EditTable_insertColumn(Word_Edit *context, int position, int *done) {
  if (context == nullptr || done == nullptr) return Error_MissingArgument;
  if (!validPosition(position)) return Error_BadArgument;
  Edr *doc = context->document;
  Edr_Obj first = selectionFirst(doc);
  Edr_Obj row = selfOrAncestor(doc, first, G_Row);
  Edr_Obj cell = selfOrAncestor(doc, first, G_Cell);
  release(doc, first);
  int err = 0;
  if (row != nullptr && cell != nullptr) {
    int32_t width = lengthOr0(doc, cell, Edr_StyleP_Width), n = 0;
    // The position must be taken before the insertion: a new cell placed before cell 2 would push
    // it to 3, and the other rows would then be changed one column too far right.
    err = Word_calculateTableCellPosition(doc, cell, row, &n);
    if (err == 0) err = insertNewTableCell(context, cell, width, position);
    if (err == 0) err = resizeAllCellsWidth(context, row);
    if (err == 0)
      err = outward(doc, row, [&](Edr_Obj other) {
        // A row shorter than n gives its last cell, so the new cell goes beside that one; a row
        // with no cells is skipped.
        Edr_Obj c = getTableCellHandle(doc, other, n);
        int e = c != nullptr ? insertNewTableCell(context, c, width, position) : 0;
        release(doc, c);
        if (e == 0) e = resizeAllCellsWidth(context, other);
        return e;
      });
    if (err == 0) *done = 1;
  }
  release(doc, cell);
  release(doc, row);
  return err;
}

// Kind 0 deletes the table, 1 the row and 2 the column at the start of the selection. The two
// results are written only when they become 1, so the caller should clear them first.
int Word_EditTable_deleteElement(Word_Edit *context, int kind, int *deleted, int *selectionCleared) {
  if (context == nullptr || deleted == nullptr || selectionCleared == nullptr) return Error_MissingArgument;
  if (kind < 0 || kind > 2) return Error_BadArgument;
  Edr *doc = context->document;
  Edr_Sel *sel = nullptr;
  int err = Edr_Hooks_selGet(doc, &sel);
  if (err != 0) return err;
  // No selection at all is reported as an error, while a selection outside a table returns 0 with
  // nothing deleted.
  if (sel == nullptr) return Error_NoSelection;
  Edr_Obj first = nullptr;
  err = Edr_Hooks_selFirstHandle(doc, sel, &first);
  Edr_Hooks_selDestroy(doc, sel);
  if (err != 0 || first == nullptr) return err;
  Edr_Obj block = selfOrAncestor(doc, first, G_TableBlock);
  Edr_Obj row = selfOrAncestor(doc, first, G_Row);
  Edr_Obj cell = selfOrAncestor(doc, first, G_Cell);
  release(doc, first);
  Edr_Obj target = kind == 0 ? block : kind == 1 ? row : cell;
  if (target != nullptr && block != nullptr) {
    // The selection starts inside what is about to be destroyed, so it is cleared before any
    // object goes. The flag is set at once and stays 1 even if the deletion then fails, because
    // the selection is gone either way.
    err = Edr_Hooks_selClear(doc);
    if (err == 0) *selectionCleared = 1;
    if (err == 0 && kind == 0) {
      err = destroyClaimed(doc, block);
      block = nullptr;
    } else if (err == 0 && kind == 1) {
      Edr_Obj table = nullptr;
      err = Edr_Obj_getParent(doc, row, &table);
      // The last remaining row takes the whole block with it, so no table without rows is left
      // behind. The count is read before anything is destroyed, hence the comparison with 1.
      bool only = table != nullptr && Edr_Obj_countChildren(doc, table) == 1;
      release(doc, table);
      if (err == 0 && only) {
        err = destroyClaimed(doc, block);
        block = nullptr;
      } else if (err == 0) {
        err = destroyClaimed(doc, row);
        row = nullptr;
      }
    } else if (err == 0) {
      int32_t n = 0;
      err = Word_calculateTableCellPosition(doc, cell, row, &n);
      if (err == 0)
        err = outward(doc, row, [&](Edr_Obj other) {
          int e = destroyClaimed(doc, getTableCellHandle(doc, other, n));
          if (e == 0 && Edr_Obj_countChildren(doc, other) == 0) {
            // The walk in outward still releases its own handle to this row, and destroying uses
            // up a claim, so the emptied row is claimed a second time for the destroy.
            Edr_Obj claimed = nullptr;
            e = Edr_Obj_claimHandle(doc, other, &claimed);
            if (e == 0) e = destroyClaimed(doc, claimed);
          }
          return e;
        });
      // The selected row comes last because its handles anchor the walk over the others. Its cell
      // is still present, so a count of 1 means that the row would be left empty, and the block is
      // destroyed instead.
      if (err == 0 && Edr_Obj_countChildren(doc, row) == 1) {
        err = destroyClaimed(doc, block);
        block = nullptr;
      } else if (err == 0) {
        err = destroyClaimed(doc, cell);
        cell = nullptr;
      }
    }
    if (err == 0) *deleted = 1;
  }
  // Whichever handle was destroyed is null by now; the others are still claimed and have to be
  // released, even if the object lay inside a destroyed block.
  release(doc, block);
  release(doc, row);
  release(doc, cell);
  return err;
}

namespace {

// The look of a new cell: 17 properties.
void newCellLook(Edr_Style_Property p[17], int32_t width) {
  // Slots 0 to 4 hold display, width, the two paddings and the background. The borders follow in
  // threes of style, colour and width: side s starts at 5 + 3 * s, so the last side fills 14, 15
  // and 16. Adding a property means changing the 17 here and in Word_EditTable_insertNew.
  static const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF}, black[4] = {0, 0, 0, 0xFF};
  for (int i = 0; i < 17; i++) Edr_Style_initialiseProperty(&p[i]);
  Edr_Style_setPropertyType(&p[0], Edr_StyleP_Display, Edr_StyleV_TableCell);
  Edr_Style_setPropertyLength(&p[1], Edr_StyleP_Width, width);
  Edr_Style_setPropertyLength(&p[2], Edr_StyleP_PaddingLeft, 4915);
  Edr_Style_setPropertyLength(&p[3], Edr_StyleP_PaddingRight, 4915);
  Edr_Style_setPropertyColor(&p[4], Edr_StyleP_BackgroundColor, white);
  static const int32_t sides[4][3] = {
      {Edr_StyleP_BorderBottomStyle, Edr_StyleP_BorderBottomColor, Edr_StyleP_BorderBottomWidth},
      {Edr_StyleP_BorderTopStyle, Edr_StyleP_BorderTopColor, Edr_StyleP_BorderTopWidth},
      {Edr_StyleP_BorderRightStyle, Edr_StyleP_BorderRightColor, Edr_StyleP_BorderRightWidth},
      {Edr_StyleP_BorderLeftStyle, Edr_StyleP_BorderLeftColor, Edr_StyleP_BorderLeftWidth}};
  for (int s = 0; s < 4; s++) {
    Edr_Style_setPropertyType(&p[5 + 3 * s], sides[s][0], Edr_StyleV_Solid);
    Edr_Style_setPropertyColor(&p[6 + 3 * s], sides[s][1], black);
    Edr_Style_setPropertyLength(&p[7 + 3 * s], sides[s][2], 910);
  }
}

bool carriesTransform(Edr *doc, Edr_Obj group) {
  uint16_t kind = 0;
  uintptr_t value = 0;
  int32_t name = 0;
  Edr_Obj_getGroupStyleByIndex(doc, group, 0, &name);
  // A named style decides alone: the inline rule is read only when the group has no style name.
  // Running out of memory in the lookup is marked as ignorable and does not stop the edit.
  if (name != 0) {
    if (Word_Style_getStyleValue(doc, name, Edr_StyleP_KeldaTransform, &kind, &value) == Error_OutOfMemory)
      Error_setIgnoreErrOom();
    return kind != 0;
  }
  Edr_StyleRule *rule = nullptr;
  bool has = false;
  if (Edr_Obj_getGroupInlineStyleRule(doc, group, &rule) == 0 && rule != nullptr)
    has = Edr_StyleRule_getProperty(rule, Edr_StyleP_KeldaTransform) != nullptr;
  Edr_StyleRule_destroy(rule);
  return has;
}

} // namespace

// Builds the table from the outside in: block, table, rows, then cells that each hold an empty
// paragraph modelled on the one at the selection. With the selection already in a table, the new
// one goes beside that table, not into the selected cell. Done is written only on success, and a
// place that cannot take a table returns 0.
int Word_EditTable_insertNew(Word_Edit *context, int rows, int columns, int position, int *done) {
  if (context == nullptr || done == nullptr) return Error_MissingArgument;
  if (rows < 1 || rows > 32 || columns < 1 || columns > 24) return Error_BadArgument;
  Edr *doc = context->document;
  Edr_Obj first = selectionFirst(doc);
  if (first == nullptr) return 0;
  Edr_Obj run = nullptr;
  (void)Edr_Obj_getParent(doc, first, &run); // null when there is none
  Edr_Obj paragraph = selfOrAncestor(doc, first, G_Paragraph);
  Edr_Obj enclosing = ancestor(doc, first, G_TableBlock);
  release(doc, first);
  Edr_Obj reference = nullptr, container = nullptr, block = nullptr, table = nullptr, separator = nullptr;
  int err = 0;
  bool nested = false;
  // The jumps to out are legal because every variable still in scope there is declared above; the
  // later ones sit in their own braces. Keep new initialised variables out of this stretch.
  if (run == nullptr || paragraph == nullptr) goto out;
  if (enclosing != nullptr) {
    Edr_Obj outerCell = ancestor(doc, enclosing, G_Cell);
    // Nested means that the enclosing table itself lies in a cell of another table, so the new
    // table will share that outer cell.
    nested = outerCell != nullptr;
    release(doc, outerCell);
    (void)Edr_Obj_getParent(doc, enclosing, &reference); // null when there is none
  } else {
    (void)Edr_Obj_getParent(doc, paragraph, &reference); // null when there is none
  }
  if (reference == nullptr) goto out;
  if (groupType(doc, reference) == G_TextBox || nested) {
    // A text box or outer cell with a transform is passed over: nothing is inserted, and 0 is
    // returned with done untouched.
    if (carriesTransform(doc, reference)) goto out;
    Edr_Obj_claimHandle(doc, reference, &container);
  } else {
    // Directly in the body, the body is measured; elsewhere the nearest section is, with the body
    // as fallback when there is none.
    container = groupType(doc, reference) == G_Body ? nullptr : selfOrAncestor(doc, reference, G_Section);
    if (container == nullptr) container = selfOrAncestor(doc, reference, G_Body);
  }
  {
    // With 435814 available, three columns get 145271 each. An unknown width comes back as 0, and
    // the floor then makes each cell 16384.
    int32_t cellWidth = calculateTheLengthOfAvailSpace(doc, container) / columns;
    if (cellWidth < MinimumCell) cellWidth = MinimumCell;
    if (enclosing != nullptr) {
      // A paragraph is put between the two tables so that they do not touch. The block is then
      // placed on the far side of it: for After the order is old table, separator, new table, and
      // for Before the reverse.
      err = insertNewParagraphWithText(doc, enclosing, position, paragraph, run, &separator, nullptr);
      if (err == 0) err = Edr_Primitive_group(doc, separator, position, G_TableBlock, &block);
    } else {
      err = Edr_Primitive_group(doc, paragraph, position, G_TableBlock, &block);
    }
    if (err == 0) err = Edr_Primitive_group(doc, block, Edr_InsertPosition_LastChild, G_Table, &table);
    if (err == 0) {
      Edr_Style_Property align;
      Edr_Style_initialiseProperty(&align);
      Edr_Style_setPropertyType(&align, Edr_StyleP_TextAlign, Edr_StyleV_Left);
      err = setOwnProperties(doc, block, &align, 1, 0);
      uint16_t left = Edr_StyleV_Left;
      if (err == 0) err = Word_Edit_updatePrivData(context, table, &left, Word_PrivData_TableAlign);
    }
    bool link = parentIsHyperlink(doc, run);
    bool textRun = groupType(doc, run) == G_Run;
    for (int r = 0; err == 0 && r < rows; r++) {
      Edr_Obj row = nullptr;
      err = Edr_Primitive_group(doc, table, Edr_InsertPosition_LastChild, G_Row, &row);
      if (err == 0) {
        Edr_Style_Property indent;
        Edr_Style_initialiseProperty(&indent);
        // The negative margin cancels the 4915 left padding of the first cell, bringing its text
        // level with the text around the table. In an outer cell the row stays at 0, so it does
        // not run over that cell's edge.
        Edr_Style_setPropertyLength(&indent, Edr_StyleP_MarginLeft, nested ? 0 : -4915);
        err = setOwnProperties(doc, row, &indent, 1, 0);
      }
      for (int c = 0; err == 0 && c < columns; c++) {
        Edr_Obj cell = nullptr, p = nullptr, newRunObj = nullptr;
        err = Edr_Primitive_group(doc, row, Edr_InsertPosition_LastChild, G_Cell, &cell);
        Edr_Style_Property look[17];
        newCellLook(look, cellWidth);
        if (err == 0) err = setOwnProperties(doc, cell, look, 17, 0);
        // The same 17 properties go to the style and to the private data, so both describe the
        // cell alike; the count has to match the array.
        Word_CellProps props = {look, 17};
        if (err == 0) err = Word_Edit_updatePrivData(context, cell, &props, Word_PrivData_Cell);
        if (err == 0)
          err = insertNewParagraphWithText(doc, cell, Edr_InsertPosition_LastChild, paragraph, run, &p, &newRunObj);
        // The copied paragraph brings the source's indent and list data along, which would make
        // every cell a list item when the table is inserted at one.
        if (err == 0) err = Word_Edit_removePrivData(context, p, Word_PrivData_IndentList);
        // The source paragraph's margin and first-line indent are set to 0, as they would take
        // room from a narrow cell.
        if (err == 0 && textRun) {
          Edr_Style_Property margin;
          Edr_Style_initialiseProperty(&margin);
          Edr_Style_setPropertyLength(&margin, Edr_StyleP_MarginLeft, 0);
          err = setOwnProperties(doc, p, &margin, 1, 0);
          Edr_Style_Property indent;
          Edr_Style_initialiseProperty(&indent);
          Edr_Style_setPropertyLength(&indent, Edr_StyleP_TextIndent, 0);
          if (err == 0) err = setOwnProperties(doc, p, &indent, 1, 1);
        }
        if (err == 0) err = removeFieldCodeAndLinkStyle(context, newRunObj, link);
        release(doc, cell);
        release(doc, p);
        release(doc, newRunObj);
      }
      release(doc, row);
    }
    // An empty paragraph always follows the block, whichever position was asked for, so there is a
    // place for text after the table. It is cleared of list data, or it would continue the list of
    // the source paragraph.
    Edr_Obj after = nullptr;
    if (err == 0)
      err = insertNewParagraphWithText(doc, block, Edr_InsertPosition_After, paragraph, nullptr, &after, nullptr);
    if (err == 0) err = Word_Edit_removePrivData(context, after, Word_PrivData_List);
    release(doc, after);
    if (err == 0) *done = 1;
  }
// Early exits and failures arrive here as well as success, so each handle above starts at null and
// is released in this one place.
out:
  release(doc, run);
  release(doc, paragraph);
  release(doc, enclosing);
  release(doc, reference);
  release(doc, container);
  release(doc, block);
  release(doc, table);
  release(doc, separator);
  return err;
}
