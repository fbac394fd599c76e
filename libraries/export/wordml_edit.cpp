// The editing hooks of documents read from .docx: style changes stored as
// named rules with the kept WordprocessingML properties brought in line,
// deletions, table edits with the table grid rebuilt after column changes,
// hyperlinks, indent levels and lists through the Word edit context.
#include "libraries/export/wordml_edit.h"

#include <string.h>

#include "libraries/export/wordml_export.h"

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/edr/edr_edit_calls.h"
#include "libraries/word/word_edit.h"
#include "libraries/word/word_style.h"
#include "libraries/files/url.h"
#include "libraries/ooxml/wordml/document_reader.h"
#include "libraries/ooxml/wordml/wordml_records.h"
#include "libraries/ooxml/wordml/wordml_shared.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// Gives -1 for null and for objects that are not groups, so callers can compare the result with a
// group type without testing the handle first; linkRun relies on this when it found no field
// begin.
int32_t typeOf(Edr *doc, Edr_Obj obj) {
  int32_t t = -1;
  if (obj != nullptr && Edr_Obj_isGroup(doc, obj)) Edr_Obj_getGroupType(doc, obj, &t);
  return t;
}

void release(Edr *doc, Edr_Obj obj) {
  if (obj != nullptr) Edr_Obj_releaseHandle(doc, obj);
}

// The .docx document record on the root group, or null.
Wordml_Document *documentRecord(Edr *doc, int *err) {
  *err = 0;
  Edr_Obj root = nullptr;
  *err = Edr_getRoot(doc, &root);
  // A document without a root gives null while *err stays 0, so callers test the error and the
  // record separately.
  if (*err != 0 || root == nullptr) return nullptr;
  void *data = Export_privateRecord(doc, root, Wordml_Opaque_destroyDocument);
  // Only the handle on the root is given back here. The record still belongs to the root group, so
  // callers borrow it and must not free it.
  Edr_Obj_releaseHandle(doc, root);
  return (Wordml_Document *)data;
}

} // namespace

// A generated style name as 16-bit text (".class<n>"): the reader's
// generator widened.
uint16_t *WordML_Edit_genStyleName(int32_t n) {
  // setStyle passes this function to Word_Style_addRuleUnique as the name generator, so its
  // signature has to go on fitting that callback. The 8-bit name is only a step on the way and is
  // freed whether or not the widening worked.
  char *name = Wordml_genStyleName(n);
  if (name == nullptr) return nullptr;
  uint16_t *wide = Ustring_dupLatin1ToUnicode(name);
  Pal_Mem_free(name);
  return wide;
}

int getEditContext(Edr *document, Word_Edit **context) {
  // The output is cleared before the document is looked at, so after any later error the caller
  // holds null and not an old context. The context handed out is borrowed from the document
  // record.
  if (context == nullptr) return Error_MissingArgument;
  *context = nullptr;
  if (document == nullptr) return Error_MissingArgument;
  int err = 0;
  Wordml_Document *record = documentRecord(document, &err);
  if (err != 0) return err;
  if (record == nullptr || record->edit == nullptr) return Error_BadArgument;
  *context = record->edit;
  return 0;
}

namespace {

/* ---- forwarders --------------------------------------------------------------------------- */

template <typename Fn> int withContext(Edr *doc, Fn fn) {
  // Runs fn only when the document has an edit context; otherwise the lookup error is the result
  // and fn is not called. Hooks that need the context for one call go through here, so they all
  // fail alike.
  Word_Edit *context = nullptr;
  int err = getEditContext(doc, &context);
  if (err != 0) return err;
  return fn(context);
}

int insertTableRow(Edr *doc, void *position, int *done) {
  // The position is a small integer carried in the pointer argument, not an address. It is cast
  // through intptr_t and must not be dereferenced; the table hooks below treat their void *
  // counts, positions and kinds the same way.
  return withContext(doc, [&](Word_Edit *c) { return Word_EditTable_insertRow(c, (int)(intptr_t)position, done); });
}

// The filter for the walk in insertNewTable. It picks every table group, with or without a grid;
// whether the grid is missing is decided later, in giveGrid.
int tableWithoutGrid(Edr *, Edr_Obj obj, int *, int *, void *, int *include) {
  *include = Edr_getObjectType(obj) == Edr_ObjectType_Group && Edr_getGroupData(obj)->type == Wordml_Group_TableRowGroup;
  return 0;
}

// Rebuilds only an empty grid, so tables that already have their columns keep them exactly. A
// table without a kept record is passed over without an error.
int giveGrid(Edr *doc, Edr_Obj table, void *) {
  Wordml_Table *kept = (Wordml_Table *)Export_privateRecord(doc, table, Wordml_Table_destroy);
  return kept != nullptr && kept->grid.count == 0 ? updateTableGridColumn(doc, table) : 0;
}

int insertNewTable(Edr *doc, void *rows, void *columns, void *position, int *done) {
  int err = withContext(doc, [&](Word_Edit *c) {
    return Word_EditTable_insertNew(c, (int)(intptr_t)rows, (int)(intptr_t)columns, (int)(intptr_t)position, done);
  });
  // A new table has no column grid yet: the saved table needs one.
  Edr_Obj root = nullptr;
  if (err == 0 && done != nullptr && *done) err = Edr_getRoot(doc, &root);
  // The edit call hands back no handle to the table it made, so the whole tree is walked from the
  // root. Any older table with an empty grid gets one in the same pass. When done is null or comes
  // back 0, root stays null and nothing is walked.
  if (err == 0 && root != nullptr) err = Edr_traverseHandleWriteable(doc, tableWithoutGrid, giveGrid, nullptr, 1, root);
  release(doc, root);
  return err;
}

int deleteObject(Edr *doc, Edr_Obj object) {
  return withContext(doc, [&](Word_Edit *c) { return Word_EditText_deleteObject(c, doc, object); });
}

int getIndentLevel(Edr *doc, Edr_Obj object, void *level, void *maximum) {
  return withContext(doc, [&](Word_Edit *c) { return Word_Edit_getIndent(c, object, (int32_t *)level, (int32_t *)maximum); });
}

int setIndentLevel(Edr *doc, Edr_Obj object, int level) {
  return withContext(doc, [&](Word_Edit *c) { return Word_Edit_setIndent(c, object, level); });
}

int getListProperty(Edr *doc, Edr_Obj object, int32_t record[6]) {
  // The caller's array is used directly as a ListProperty, which holds only while that struct is
  // six 32-bit integers in this order. setListProperty fills its copy in the same order.
  return withContext(doc, [&](Word_Edit *c) { return Word_EditList_getListProp(c, object, (ListProperty *)record); });
}

int setListProperty(Edr *doc, Edr_Obj object, const int32_t record[6]) {
  ListProperty copy = {record[0], record[1], record[2], record[3], record[4], record[5]};
  return withContext(doc, [&](Word_Edit *c) { return Word_EditList_setListProp(c, object, &copy); });
}

int isInTable(Edr *doc, void *flag, void *) { return Word_Edit_isInTable(doc, (int *)flag); }

int selectionDefaultUnit(int *unit) {
  if (unit != nullptr) *unit = 1;
  return 0;
}

/* ---- the table grid ----------------------------------------------------------------------- */

// The table (group 23) around the current selection, claimed; null
// without one.
Edr_Obj getSelectedTable(Edr *doc) {
  Edr_Sel *sel = nullptr;
  Edr_Obj first = nullptr, table = nullptr;
  // Failures in here are not reported: they come out as a null table, which insertTableColumn and
  // deleteTableElement take as "nothing to do" and answer with 0.
  if (Edr_Hooks_selGet(doc, &sel) == 0 && sel != nullptr) Edr_Hooks_selFirstHandle(doc, sel, &first);
  Edr_Hooks_selDestroy(doc, sel);
  if (first != nullptr) {
    // When the selection begins at the table group itself, a second handle is claimed, so that
    // first can be released below while the caller still owns and releases table.
    if (typeOf(doc, first) == Wordml_Group_TableRowGroup) Edr_Obj_claimHandle(doc, first, &table);
    else Edr_Obj_getAncestorOfType(doc, first, Wordml_Group_TableRowGroup, &table);
  }
  release(doc, first);
  return table;
}

// A cell's width for the grid: its Width, a quarter inch without one.
int32_t cellWidth(Edr *doc, Edr_Obj cell) {
  int32_t name = 0;
  uint16_t kind = 0;
  uintptr_t value = 0;
  // The width is read through the group's first style name (index 0). kind starts at 0, so a cell
  // with no style, a failed lookup or a width that is not a length all end at the default below.
  Edr_Obj_getGroupStyleByIndex(doc, cell, 0, &name);
  int err = name != 0 ? Word_Style_getStyleValue(doc, name, Edr_StyleP_Width, &kind, &value) : 0;
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  if (kind == Edr_StyleV__Length) return (int32_t)(uint32_t)value;
  // Widths are 16.16 inches: 0x4000 / 0x10000 = 0.25.
  return 0x4000;
}

// The column edges of a table, measured from its left side in 16.16 inches, ascending and without
// duplicates. updateTableGridColumn owns the array and frees it; count is the part in use,
// capacity the part allocated.
struct Boundaries {
  int32_t *at;
  int32_t count, capacity;
};

// Sorted insert. Adding 0x10000 to {0, 0x8000, 0x18000} stops at i = 2, moves 0x18000 up to index
// 3 and gives {0, 0x8000, 0x10000, 0x18000}. An edge already there is dropped, so rows that share
// an edge add it once; edges that differ by a single unit stay separate columns.
int addBoundary(Boundaries *b, int32_t value) {
  int32_t i = 0;
  while (i < b->count && b->at[i] < value) i++;
  if (i < b->count && b->at[i] == value) return 0;
  if (b->count == b->capacity) {
    int32_t capacity = b->capacity == 0 ? 16 : b->capacity * 2;
    int32_t *bigger = (int32_t *)Pal_Mem_realloc(b->at, (size_t)capacity * sizeof *bigger);
    // A failed realloc leaves the old block alive and b->at still points to it, so the caller's
    // free stays correct.
    if (bigger == nullptr) return Error_OutOfMemory;
    b->at = bigger;
    b->capacity = capacity;
  }
  // Runs from the end downwards, since going upwards would overwrite entries not yet moved.
  for (int32_t j = b->count; j > i; j--) b->at[j] = b->at[j - 1];
  b->at[i] = value;
  b->count++;
  return 0;
}

// Calls fn(cell, running total after it) for every cell of every row.
template <typename Fn> int eachCell(Edr *doc, Edr_Obj table, Fn fn) {
  // Walks rows, then cells, holding one handle of each and releasing it once the next sibling is
  // known, so fn must not keep the cell handle. An error from fn ends the walk and is returned;
  // setting stop ends it with whatever fn returned, which may be 0.
  Edr_Obj row = nullptr;
  int err = Edr_Obj_getFirstChild(doc, table, &row);
  int rowIndex = 0;
  while (err == 0 && row != nullptr) {
    Edr_Obj cell = nullptr;
    int64_t total = 0;
    err = Edr_Obj_getFirstChild(doc, row, &cell);
    bool stop = false;
    while (err == 0 && cell != nullptr && !stop) {
      total += cellWidth(doc, cell);
      // The sum is 64-bit and capped, so the cast below can't wrap to a negative position. Once a
      // row has reached the cap, its further cells end at the same edge and add no column.
      if (total > INT32_MAX) total = INT32_MAX;
      err = fn(cell, (int32_t)total, rowIndex, &stop);
      Edr_Obj next = nullptr;
      if (err == 0 && !stop) err = Edr_Obj_getNextSibling(doc, cell, &next);
      release(doc, cell);
      cell = next;
    }
    release(doc, cell);
    if (stop) break;
    Edr_Obj next = nullptr;
    if (err == 0) err = Edr_Obj_getNextSibling(doc, row, &next);
    release(doc, row);
    row = next;
    rowIndex++;
  }
  release(doc, row);
  return err;
}

} // namespace

// Works in two passes: the first collects the edges of all rows, the second finds how many columns
// each cell covers. Rows with cells of 0x10000, 0x10000 and 0x8000, 0x18000 give edges 0, 0x8000,
// 0x10000, 0x20000 and columns of 0x8000, 0x8000, 0x10000. The first row's cells then span 2 and
// 1, the second row's 1 and 2.
int updateTableGridColumn(Edr *document, Edr_Obj table) {
  if (document == nullptr || table == nullptr) return Error_MissingArgument;
  int err = 0;
  Wordml_Table *kept = Opaque_Edr_writableTable(document, table, &err);
  if (kept == nullptr) return err;
  Boundaries b = {nullptr, 0, 0};
  // The left side of the table must be an edge too: the first column's width is measured from it,
  // and the first cell of each row looks it up as its start.
  err = addBoundary(&b, 0);
  if (err == 0)
    err = eachCell(document, table, [&](Edr_Obj, int32_t total, int, bool *) { return addBoundary(&b, total); });
  if (err == 0) {
    // The grid stays in 16.16 inches; the table writer converts.
    TableGrid grid;
    // The new grid is built aside and swapped in only when complete, so a failure halfway leaves
    // the kept one as it was. The assignment hands over its memory, which is why grid is finalised
    // only in the failing branch.
    TableGrid_initialise(&grid);
    for (int32_t i = 1; err == 0 && i < b.count; i++) err = TableGrid_add(&grid, b.at[i] - b.at[i - 1]);
    if (err == 0) {
      TableGrid_finalise(&kept->grid);
      kept->grid = grid;
    } else {
      TableGrid_finalise(&grid);
    }
  }
  if (err == 0) {
    int32_t previousEnd = 0, lastRow = -1;
    err = eachCell(document, table, [&](Edr_Obj cell, int32_t total, int row, bool *stop) {
      // Each row starts again at the left side. lastRow begins at -1 so that row 0 counts as a
      // change as well.
      if (row != lastRow) {
        previousEnd = 0;
        lastRow = row;
      }
      int copied = 0;
      Wordml_TableCell *c = Opaque_Edr_writableTableCell(document, cell, &copied);
      if (c == nullptr) {
        *stop = true;
        return copied;
      }
      int32_t from = -1, to = -1;
      // Exact comparison finds both edges because this pass adds up the same widths as the first.
      // The widths must therefore not change between the two.
      for (int32_t i = 0; i < b.count; i++) {
        if (b.at[i] == previousEnd) from = i;
        if (b.at[i] == total) to = i;
      }
      // A cell of no width, or one beyond the cap, starts and ends at the same edge; it covers no
      // column and its span is left as it was.
      if (from >= 0 && to > from) TableCellPr_setGridSpan(&c->tcPr, to - from);
      previousEnd = total;
      return 0;
    });
  }
  Pal_Mem_free(b.at);
  return err;
}

namespace {

int insertTableColumn(Edr *doc, void *position, int *done) {
  Word_Edit *context = nullptr;
  int err = getEditContext(doc, &context);
  if (err != 0) return err;
  // The table is claimed before the edit, while the selection is still the one the user made, and
  // the handle is then used to rebuild the grid of that same table. With no table selected the
  // hook succeeds and leaves done untouched.
  Edr_Obj table = getSelectedTable(doc);
  if (table == nullptr) return 0;
  err = Word_EditTable_insertColumn(context, (int)(intptr_t)position, done);
  if (err == 0) err = updateTableGridColumn(doc, table);
  release(doc, table);
  return err;
}

int deleteTableElement(Edr *doc, void *kind, int *deleted, void *cleared) {
  Word_Edit *context = nullptr;
  int err = getEditContext(doc, &context);
  if (err != 0) return err;
  Edr_Obj table = getSelectedTable(doc);
  if (table == nullptr) return 0;
  int dummy = 0;
  int k = (int)(intptr_t)kind;
  // The caller may pass null for cleared, but the edit call is still given somewhere to write. The
  // table handle taken above is held across the deletion, so the test below can ask whether the
  // table is still in the document.
  err = Word_EditTable_deleteElement(context, k, deleted, cleared != nullptr ? (int *)cleared : &dummy);
  // A column gone: the grid follows, unless the whole table went with it.
  if (err == 0 && k == 2 && Edr_Obj_isInDocumentTree(doc, table)) err = updateTableGridColumn(doc, table);
  release(doc, table);
  return err;
}

/* ---- the editable test -------------------------------------------------------------------- */

int isObjEditable(Edr *doc, Edr_Obj object, int *flag, void *data) {
  if (flag == nullptr) return Error_MissingArgument;
  *flag = 1;
  // The flag starts at 1 and the tests can take it away. The editable test runs only for an object
  // found selectable, so a 0 from the first test stands.
  int err = Word_Edit_isSelectable(doc, object, EdrParser_WordMl_isSelectable, flag);
  if (err == 0 && *flag)
    err = Word_Edit_isEditable(doc, object, EdrParser_WordMl_TextObj_isEditable, flag, (Edr_EditObjData *)data);
  return err;
}

/* ---- style changes ------------------------------------------------------------------------ */

// The text-align keyword of rule, 0 when it has none.
uint16_t alignOf(const Edr_StyleRule *rule) {
  // A null rule is allowed: setStyle passes null on when a style is removed, and that reads the
  // same as a rule without text-align.
  const Edr_Style_Property *p = rule != nullptr ? Edr_StyleRule_getProperty(rule, Edr_StyleP_TextAlign) : nullptr;
  return p != nullptr ? Edr_Style_getPropertyValue(p) : 0;
}

// What a paragraph or run kept and showed before an edit, taken before the
// edit changes it: the first edit of the group keeps it in the group's
// record as the group's state as read.
struct AsRead {
  // Owns what it points to. A paragraph fills pPr and a run rPr, never both. A null rule means
  // nothing was taken, or that it has been handed over to the group's record.
  ParagraphPr *pPr;
  RunPr *rPr;
  Edr_StyleRule *rule;
};

// Resets the struct at the end, so a second call does no harm: takeAsRead frees on failure, and
// setStyle frees again on its way out. Pointers handed over to a record are null by then and are
// not freed here.
void freeAsRead(AsRead *a) {
  if (a->pPr != nullptr) ParagraphPr_finalise(a->pPr);
  if (a->rPr != nullptr) RunPr_finalise(a->rPr);
  Pal_Mem_free(a->pPr);
  Pal_Mem_free(a->rPr);
  Edr_StyleRule_destroy(a->rule);
  *a = AsRead{};
}

// Copies of the group's kept properties (none without a record) and rule,
// unless its record already holds them.
int takeAsRead(Edr *doc, Edr_Obj group, bool paragraph, AsRead *out) {
  *out = AsRead{};
  const Wordml_Paragraph *p =
      paragraph ? (Wordml_Paragraph *)Export_privateRecord(doc, group, Wordml_Paragraph_destroy) : nullptr;
  const Wordml_Run *r = paragraph ? nullptr : (Wordml_Run *)Export_privateRecord(doc, group, Wordml_Run_destroy);
  // The first state taken wins. With one already in the record, out stays empty and the callers
  // compare against the record, so a second edit can't pass off the result of the first as the
  // state read.
  if ((p != nullptr && p->readRule != nullptr) || (r != nullptr && r->readRule != nullptr)) return 0;
  int err = Edr_Obj_getStyleRule(doc, group, &out->rule);
  // A group without a rule gets an empty one, which keeps null free to mean "not taken" and lets a
  // later edit back to no style compare equal.
  if (err == 0 && out->rule == nullptr) err = Edr_StyleRule_create(&out->rule);
  if (err == 0 && paragraph) {
    out->pPr = (ParagraphPr *)Pal_Mem_malloc(sizeof *out->pPr);
    if (out->pPr == nullptr) err = Error_OutOfMemory;
    else ParagraphPr_initialise(doc, out->pPr);
    if (err == 0 && p != nullptr) err = ParagraphPr_applyTo(&p->pPr, out->pPr);
  } else if (err == 0) {
    out->rPr = (RunPr *)Pal_Mem_malloc(sizeof *out->rPr);
    if (out->rPr == nullptr) err = Error_OutOfMemory;
    else RunPr_initialise(out->rPr);
    if (err == 0 && r != nullptr) err = RunPr_applyTo(&r->rPr, out->rPr);
  }
  if (err != 0) freeAsRead(out);
  return err;
}

// Hands what was taken to the paragraph's record, unless it has its own.
void keepParagraphAsRead(Wordml_Paragraph *p, AsRead *taken) {
  // Rule and properties move together or not at all, as readers of the record need both. Whatever
  // isn't moved stays with taken for its owner to free.
  if (p == nullptr || p->readRule != nullptr || taken->rule == nullptr || taken->pPr == nullptr) return;
  p->readRule = taken->rule;
  p->readPPr = taken->pPr;
  taken->rule = nullptr;
  taken->pPr = nullptr;
}

// In WordprocessingML a numId of 0 switches numbering off, so having the property set is not
// enough to make a list item.
bool listItem(const ParagraphPr *p) { return ParagraphPr_isSet(p, ParagraphPr_NumId) && p->numId != 0; }

// The indents of w:ind, as kept.
constexpr uint32_t IndentMask = ParagraphPr_Left | ParagraphPr_LeftChars | ParagraphPr_Right |
                                ParagraphPr_RightChars | ParagraphPr_FirstLine | ParagraphPr_FirstLineChars |
                                ParagraphPr_Hanging | ParagraphPr_HangingChars;

// The paragraph's kept alignment and indents after its rule became rule:
// the alignment read when the rule shows the alignment read, else the
// rule's own; for a paragraph outside lists, the indents read when it
// shows the left margin read again, else the rule's left margin (list
// edits keep list items' indents themselves).
int keepParagraph(Edr *doc, Word_Edit *edit, Edr_Obj paragraph, const Edr_StyleRule *rule, AsRead *before) {
  uint16_t align = alignOf(rule);
  Wordml_Paragraph *p = (Wordml_Paragraph *)Export_privateRecord(doc, paragraph, Wordml_Paragraph_destroy);
  // A paragraph read without properties gets an empty record, to keep its
  // state as read in before an edit gives it some.
  if (p == nullptr) {
    int made = Opaque_Edr_Paragraph(doc, paragraph, nullptr, nullptr, 0);
    if (made != 0) return made;
    p = (Wordml_Paragraph *)Export_privateRecord(doc, paragraph, Wordml_Paragraph_destroy);
  }
  // before->rule is empty when the record already held its state as read, so the record is asked
  // first.
  const Edr_StyleRule *read = p != nullptr && p->readRule != nullptr ? p->readRule : before->rule;
  bool alignAsRead = p != nullptr && read != nullptr && alignOf(read) == align;
  int err = 0;
  if (!alignAsRead && align != 0) {
    err = Word_Edit_updatePrivData(edit, paragraph, &align, Word_PrivData_Alignment);
    // The record is looked up again after the update instead of trusting the pointer from before
    // it.
    p = (Wordml_Paragraph *)Export_privateRecord(doc, paragraph, Wordml_Paragraph_destroy);
  }
  if (err != 0 || p == nullptr) return err;
  // Handing over after the alignment update is still right, because before was copied ahead of any
  // change.
  keepParagraphAsRead(p, before);
  const ParagraphPr *asRead = p->readPPr;
  if (asRead == nullptr || p->readRule == nullptr) return 0;
  if (alignAsRead) {
    p->pPr.jc = asRead->jc;
    // The value counts only while its mask bit is set, so both are restored. If the paragraph was
    // read without jc and an edit centred it, undoing that clears the bit again and no alignment
    // is left behind.
    p->pPr.mask = (p->pPr.mask & ~(uint32_t)ParagraphPr_Jc) | (asRead->mask & ParagraphPr_Jc);
  }
  const Edr_Style_Property *margin = rule != nullptr ? Edr_StyleRule_getProperty(rule, Edr_StyleP_MarginLeft) : nullptr;
  const Edr_Style_Property *marginRead = Edr_StyleRule_getProperty(p->readRule, Edr_StyleP_MarginLeft);
  // Both margins missing counts as the same, just one missing as different; values are compared
  // only when both exist.
  bool sameMargin = margin == nullptr || marginRead == nullptr ? margin == marginRead
                                                               : Edr_Style_arePropertiesEqual(margin, marginRead) != 0;
  if (!sameMargin && margin != nullptr && margin->valueCode == Edr_StyleV__Length && !listItem(&p->pPr)) {
    // A margin other than the one read (an indent given again by redo):
    // kept as an indent edit keeps it.
    int32_t left = Edr_Style_getPropertyLength(margin);
    return Word_Edit_updatePrivData(edit, paragraph, &left, Word_PrivData_Indent);
  }
  if (sameMargin && !listItem(&p->pPr) && !listItem(asRead)) {
    // All eight indents go back as one set, mask bits included. If only Left was read and an edit
    // added Hanging, the Hanging bit is dropped here; restoring just the left margin would leave
    // it behind.
    p->pPr.mask = (p->pPr.mask & ~IndentMask) | (asRead->mask & IndentMask);
    p->pPr.left = asRead->left;
    p->pPr.leftChars = asRead->leftChars;
    p->pPr.right = asRead->right;
    p->pPr.rightChars = asRead->rightChars;
    p->pPr.firstLine = asRead->firstLine;
    p->pPr.firstLineChars = asRead->firstLineChars;
    p->pPr.hanging = asRead->hanging;
    p->pPr.hangingChars = asRead->hangingChars;
  }
  return 0;
}

// The run's character properties after its rule became rule (null for
// none): those read when the rule is the one read, else the rule's.
int keepRunProperties(Edr *doc, Word_Edit *edit, Edr_Obj run, Edr_StyleRule *rule, AsRead *before) {
  Edr_StyleRule *none = nullptr;
  // An empty rule stands in for "no style" so that it can be compared with the rule read, which
  // takeAsRead also made empty for a run without one. Removing the style from such a run is then
  // seen as going back to the state read.
  int err = rule == nullptr ? Edr_StyleRule_create(&none) : 0;
  const Edr_StyleRule *now = rule != nullptr ? rule : none;
  Wordml_Run *r = (Wordml_Run *)Export_privateRecord(doc, run, Wordml_Run_destroy);
  const Edr_StyleRule *read = r != nullptr && r->readRule != nullptr ? r->readRule : before->rule;
  bool asRead = err == 0 && r != nullptr && read != nullptr && Edr_StyleRule_areRulesEqual(now, read);
  if (err == 0 && !asRead && rule != nullptr) {
    err = Word_Edit_updatePrivData(edit, run, rule, Word_PrivData_RunStyle);
    r = (Wordml_Run *)Export_privateRecord(doc, run, Wordml_Run_destroy);
  }
  Edr_StyleRule_destroy(none);
  if (err != 0 || r == nullptr) return err;
  if (r->readRule == nullptr && before->rule != nullptr && before->rPr != nullptr) {
    r->readRule = before->rule;
    r->readRPr = before->rPr;
    before->rule = nullptr;
    before->rPr = nullptr;
  }
  if (!asRead || r->readRPr == nullptr) return 0;
  // The copy is completed before the run's own properties are dropped, so a failure leaves them
  // whole. readRPr itself stays in the record for the next undo; the assignment below hands over
  // restored, which must not be finalised after it.
  RunPr restored;
  RunPr_initialise(&restored);
  err = RunPr_applyTo(r->readRPr, &restored);
  if (err != 0) {
    RunPr_finalise(&restored);
    return err;
  }
  RunPr_finalise(&r->rPr);
  r->rPr = restored;
  return 0;
}

// Takes over *rule: on every path, errors included, it is destroyed and set to null at the end.
int setStyle(Edr *doc, void *groupArg, void *ruleArg, void *) {
  Edr_Obj group = (Edr_Obj)groupArg;
  Edr_StyleRule **rule = (Edr_StyleRule **)ruleArg;
  Edr_StyleRule *copy = nullptr;
  int32_t type = typeOf(doc, group);
  bool paragraph = type == Wordml_Group_Paragraph;
  // Only text runs keep character properties of their own.
  bool textRun = type == Wordml_Group_TextGroup;
  int err = 0;
  // The rule goes to Word_Style_addRuleUnique by address, so *rule can't be counted on afterwards.
  // The copy is what the kept properties are compared with and updated from.
  if ((paragraph || textRun) && rule != nullptr && *rule != nullptr) err = Edr_StyleRule_copy(&copy, *rule);
  Wordml_Document *record = err == 0 ? documentRecord(doc, &err) : nullptr;
  if (err == 0 && (record == nullptr || record->styleSheet == nullptr)) err = Error_BadArgument;
  AsRead before = {};
  // Has to come before Edr_Obj_setGroupStyles: from then on the group shows the new rule, and the
  // old state could no longer be read from it.
  if (err == 0 && (paragraph || textRun)) err = takeAsRead(doc, group, paragraph, &before);
  if (err == 0 && rule != nullptr && *rule != nullptr) {
    int32_t name = 0;
    err = Word_Style_addRuleUnique(doc, record->styleSheet, &record->styleCounter, WordML_Edit_genStyleName, rule,
                                   &name, nullptr);
    // The list of style names ends with 0, hence a count of 2 for one name; removing the style
    // below passes the 0 alone.
    int32_t ids[2] = {name, 0};
    if (err == 0) err = Edr_Obj_setGroupStyles(doc, group, ids, 2);
  } else if (err == 0) {
    static const int32_t none[1] = {0};
    err = Edr_Obj_setGroupStyles(doc, group, none, 1);
  }
  // The kept properties follow the new rule; a rule that is the one read
  // gives back the properties read, so that an undone edit is not saved.
  if (err == 0 && paragraph) err = keepParagraph(doc, record->edit, group, copy, &before);
  else if (err == 0 && textRun) err = keepRunProperties(doc, record->edit, group, copy, &before);
  freeAsRead(&before);
  Edr_StyleRule_destroy(copy);
  if (rule != nullptr) {
    Edr_StyleRule_destroy(*rule);
    *rule = nullptr;
  }
  return err;
}

/* ---- hyperlinks --------------------------------------------------------------------------- */

int collectRun(Edr *doc, Edr_Obj obj, int *, void *data) {
  if (!Edr_Obj_isText(doc, obj)) return 0;
  Edr_Obj paragraph = nullptr, run = nullptr;
  Edr_Obj_getAncestorOfType(doc, obj, Wordml_Group_Paragraph, &paragraph);
  int err = 0;
  if (paragraph != nullptr) err = Edr_Obj_getParent(doc, obj, &run);
  Edr_HandleArray *runs = (Edr_HandleArray *)data;
  // A run with several text objects is met once for each of them but must be linked only once.
  // Text outside a paragraph is left out.
  if (err == 0 && run != nullptr && !Edr_HandleArray_isIn(runs, run)) err = Edr_HandleArray_addItem(doc, runs, run);
  release(doc, run);
  release(doc, paragraph);
  return err;
}

// The kept properties of a run leaving its hyperlink: no "Hyperlink"
// character style, no underline, automatic colour.
void unlinkKeptRun(Edr *doc, Edr_Obj run) {
  Wordml_Run *r = (Wordml_Run *)Export_privateRecord(doc, run, Wordml_Run_destroy);
  if (r == nullptr) return;
  if (r->rPr.rStyle != nullptr && Pal_strcmp(r->rPr.rStyle, "Hyperlink") == 0) {
    Pal_Mem_free(r->rPr.rStyle);
    r->rPr.rStyle = nullptr;
    RunPr_unset(&r->rPr, RunPr_RStyle);
  }
  // Underline and colour are set to explicit values, not just cleared, so the run states them
  // itself and doesn't take them from a style.
  r->rPr.underline = 11;
  RunPr_set(&r->rPr, RunPr_Underline);
  r->rPr.colorAuto = 1;
  r->rPr.themeColor = 17;
  RunPr_set(&r->rPr, RunPr_Color);
}

// Moves every run of the hyperlink out to where it stood and removes it.
int removeLink(Edr *doc, Edr_Obj link) {
  Edr_Obj first = nullptr;
  int err = Edr_Obj_getFirstChild(doc, link, &first);
  Edr_HandleArray moved;
  Edr_HandleArray_initialise(&moved);
  for (Edr_Obj at = first; err == 0 && at != nullptr;) {
    // The children are noted before the move, because afterwards their sibling chain would run on
    // into the text that follows the link.
    err = Edr_HandleArray_addItem(doc, &moved, at);
    Edr_Obj next = nullptr;
    if (err == 0) err = Edr_Obj_getNextSibling(doc, at, &next);
    if (at != first) release(doc, at);
    at = next;
  }
  if (err == 0 && first != nullptr) err = Edr_insertObject(doc, link, Edr_InsertPosition_Before, first, nullptr);
  release(doc, first);
  Edr_Obj doomed = nullptr;
  // The destroy call gets a handle of its own, since linkRun still releases the one it passed in.
  // The link is empty by now, as its children were moved out first.
  if (err == 0) err = Edr_Obj_claimHandle(doc, link, &doomed);
  if (err == 0) err = Edr_Obj_destroy(doc, doomed);
  for (int i = 0; err == 0 && i < moved.count; i++) {
    if (typeOf(doc, moved.items[i]) != Wordml_Group_TextGroup) continue;
    err = Word_Edit_removeHyperlinkStyle(doc, moved.items[i]);
    if (err == 0) unlinkKeptRun(doc, moved.items[i]);
  }
  Edr_HandleArray_finalise(doc, &moved);
  return err;
}

void freeText(void *data, Edr_Obj, uint32_t) { Pal_Mem_free(data); }

// Replaces the field's kept code by "HYPERLINK <url>".
int rewriteFieldCode(Edr *doc, Edr_Obj field, const Url *url) {
  char *target = Url_toUtf8String(url, 0);
  if (target == nullptr) return Error_OutOfMemory;
  size_t n = Pal_strlen(target);
  // Ten characters of "HYPERLINK ", n of the address and the terminator: n = 20 needs 31 bytes.
  // The second copy takes n + 1 bytes and so brings the terminator along.
  char *code = (char *)Pal_Mem_malloc(n + 11);
  if (code == nullptr) {
    Pal_Mem_free(target);
    return Error_OutOfMemory;
  }
  memcpy(code, "HYPERLINK ", 10);
  memcpy(code + 10, target, n + 1);
  Pal_Mem_free(target);
  int err = Edr_Obj_setPrivData(doc, field, code, nullptr, nullptr, freeText);
  // Once set, the text belongs to the field and freeText releases it; only on failure is it still
  // ours to free.
  if (err != 0) Pal_Mem_free(code);
  return err;
}

int linkRun(Edr *doc, Edr_Obj run, const Url *url, bool remove) {
  Edr_Obj parent = nullptr, previous = nullptr, fieldBegin = nullptr;
  int err = Edr_Obj_getParent(doc, run, &parent);
  if (err != 0 || parent == nullptr) return err;
  if (typeOf(doc, parent) == Wordml_Group_Hyperlink) {
    // Removing a link takes out all its runs at once. Further selected runs of the same link then
    // have another parent, fall through both branches and are left alone.
    err = remove ? removeLink(doc, parent) : Edr_Obj_setHyperlink(doc, parent, url, 0);
  } else if (!remove) {
    // A link stored as a field is recognised by the group just before the run, whose first child
    // is the field begin. There the run's own link and the kept field code are changed together,
    // so that both name the same target.
    err = Edr_Obj_getPreviousSibling(doc, run, &previous);
    if (err == 0 && previous != nullptr && Edr_Obj_isGroup(doc, previous)) err = Edr_Obj_getFirstChild(doc, previous, &fieldBegin);
    if (err == 0 && typeOf(doc, fieldBegin) == Wordml_Group_FieldBegin) {
      err = Edr_Obj_setHyperlink(doc, run, url, 0);
      if (err == 0) err = rewriteFieldCode(doc, fieldBegin, url);
    } else if (err == 0) {
      Edr_Obj link = nullptr;
      // The link goes in directly before the run and then receives it, so it ends up where the run
      // stood. Each selected run outside a link gets a link of its own this way.
      err = Edr_Primitive_group(doc, run, Edr_InsertPosition_Before, Wordml_Group_Hyperlink, &link);
      if (err == 0) err = Edr_Obj_setHyperlink(doc, link, url, 0);
      if (err == 0) {
        // The run alone moves in; its siblings stay after the link.
        err = Edr_writeLockDocument(doc);
        // The internal insert is made under the document's write lock. Its error is kept and not
        // returned at once, so the unlock is reached either way.
        if (err == 0) {
          err = Edr_insertObjectInternal(doc, link, Edr_InsertPosition_LastChild, run, run, 0, nullptr);
          Edr_writeUnlockDocument(doc);
        }
      }
      release(doc, link);
    }
  }
  release(doc, fieldBegin);
  release(doc, previous);
  release(doc, parent);
  return err;
}

int wordMLEditHyperlink(Edr *doc, void *urlText, void *removeFlag) {
  const uint16_t *text = (const uint16_t *)urlText;
  // Without text the hook does nothing, even when asked to remove a link.
  if (text == nullptr) return 0;
  Edr_Sel *sel = nullptr;
  int err = Edr_Hooks_selGet(doc, &sel);
  if (err != 0 || sel == nullptr) return err;
  Url *url = Url_createFromUserInput(text);
  if (url == nullptr) {
    Edr_Hooks_selDestroy(doc, sel);
    return Error_OutOfMemory;
  }
  Edr_HandleArray runs;
  Edr_HandleArray_initialise(&runs);
  // The runs are gathered first and changed only after the selection is gone, because linkRun
  // moves and destroys groups that the selection walk would still be passing through.
  err = Edr_Hooks_selForeachObject(doc, sel, collectRun, &runs);
  Edr_Hooks_selDestroy(doc, sel);
  // The flag is an integer carried in the pointer; any value but 0 means remove.
  bool remove = removeFlag != nullptr && (intptr_t)removeFlag != 0;
  for (int i = 0; err == 0 && i < runs.count; i++) err = linkRun(doc, runs.items[i], url, remove);
  Edr_HandleArray_finalise(doc, &runs);
  Url_destroy(url);
  return err;
}

} // namespace

int WordML_Edit_keepParagraphAsRead(Edr *document, Edr_Obj paragraph) {
  if (document == nullptr || paragraph == nullptr) return Error_MissingArgument;
  Wordml_Paragraph *p = (Wordml_Paragraph *)Export_privateRecord(document, paragraph, Wordml_Paragraph_destroy);
  // Must be called before the paragraph is changed, since what it shows at this moment becomes the
  // state that keepParagraph later restores.
  if (p == nullptr || p->readRule != nullptr) return 0;
  AsRead taken;
  int err = takeAsRead(document, paragraph, true, &taken);
  if (err == 0) keepParagraphAsRead(p, &taken);
  freeAsRead(&taken);
  return err;
}

int WordML_Edit_addDocumentCallbacks(Edr *document) {
  // Starts zeroed, so any hook not assigned below is null.
  Edr_DocumentEditCallbacks hooks = {};
  hooks.editable = 1;
  hooks.setStyle = setStyle;
  hooks.deleteObject = deleteObject;
  hooks.insertNewTable = insertNewTable;
  hooks.editHyperlink = wordMLEditHyperlink;
  hooks.deleteTableElement = deleteTableElement;
  hooks.insertTableRow = insertTableRow;
  hooks.insertTableColumn = insertTableColumn;
  hooks.getIndentLevel = getIndentLevel;
  hooks.setIndentLevel = setIndentLevel;
  hooks.getListProperty = getListProperty;
  hooks.setListProperty = setListProperty;
  hooks.isInTable = isInTable;
  hooks.isObjEditable = isObjEditable;
  hooks.selectionDefaultUnit = selectionDefaultUnit;
  return Edr_setDocumentEditCallback(document, &hooks);
}
