// Text from outside pasted into a document: the input, as UTF-8, becomes a
// clipboard snippet that is pasted at a caret in a two-paragraph document,
// once as it is and once as plain text, and both pastes are undone; it is
// also pasted into a block of cells of a workbook (any source-address
// markers coming from the input) and undone. Nothing may read outside the
// input, crash, hang, or leave the tree in a state that undo cannot
// restore.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "fuzz/fuzz_engine_thread.h"
#include "libraries/start/kelda_start.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/editing/edr_changeset.h"
#include "libraries/editing/edr_sel_cell.h"
#include "libraries/editing/edr_sel_text.h"
#include "libraries/editing/edr_selection.h"
#include "libraries/editing/edr_snippet.h"
#include "libraries/excel/compact_table.h"
#include "libraries/excel/workbook.h"
#include "libraries/formula/ssheet_language.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/edr/style/edr_css_register.h"
#include "libraries/styles/css.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

// The string is borrowed: LLVMFuzzerTestOneInput owns the copy and frees it once
// FuzzEngineThread_run has returned, so nothing started by paste may hold on to the pointer beyond
// that.
struct Input {
  const char *utf8;
};

// Edit hook for both documents. It answers yes through ok for whichever object is asked about, so
// the hook itself never turns a paste away; the 0 returned means no error.
int editable(Edr *, Edr_Obj, int *ok, void *) {
  *ok = 1;
  return 0;
}

// A group with display given as CSS, last child of parent.
Edr_Obj group(Edr *doc, Edr_Obj parent, const char *css) {
  Edr_Obj g = nullptr;
  if (Edr_Primitive_group(doc, parent, Edr_InsertPosition_LastChild, 0, &g) != 0) return nullptr;
  if (css != nullptr) {
    // The buffer holds 32 units and the loop copies without a bound, so css may have at most 32
    // characters. The longest passed here, "display:inline", has 14. The copy gets no terminator
    // because css_parseline is given the length. Widening char by char is enough for ASCII.
    uint16_t wide[32];
    size_t n = strlen(css);
    for (size_t i = 0; i < n; i++) wide[i] = (uint16_t)css[i];
    Edr_StyleRule *rule = nullptr;
    // If the rule can't be created the group is still returned, only without its display style.
    if (Edr_StyleRule_create(&rule) == 0) {
      css_parseline(Edr_getContext(doc), wide, (long)n, rule);
      Edr_Obj_setGroupInlineStyleRule(doc, g, rule);
    }
  }
  return g;
}

// s must end in a zero unit. The length handed on counts UTF-16 units without that terminator, so
// "second" goes in as 6. A failed insertion isn't reported separately: t starts as null and is
// returned as it stands.
Edr_Obj text(Edr *doc, Edr_Obj parent, const char16_t *s) {
  Edr_Obj t = nullptr;
  size_t n = 0;
  while (s[n] != 0) n++;
  Edr_Primitive_text(doc, parent, Edr_InsertPosition_LastChild, &t, (const uint16_t *)s, (int)n);
  return t;
}

// The input pasted into two cells of a small workbook, then undone: the
// sheet keeps its cell count.
void pasteIntoWorkbook(Kelda_Context *ctx, const char *utf8) {
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  if (Edr_create(ctx, &doc, &root) != 0) return;
  doc->docType = 303;
  Edr_DocumentEditCallbacks hooks = {};
  hooks.editable = 1;
  hooks.isObjEditable = editable;
  Edr_setDocumentEditCallback(doc, &hooks);
  CompactTable_Workbook *wb = nullptr;
  CompactTable *t = nullptr;
  Edr_Obj section = group(doc, root, nullptr), table = nullptr;
  CompactTable_TableSizes *sizes = CompactTable_createTableSizes(20, 6, 6002);
  // ok carries the setup from here on: each step runs only if the ones before it succeeded, and a
  // failure falls through to the shared cleanup at the end instead of returning early.
  bool ok = section != nullptr && CompactTable_Workbook_create(0, &wb) == 0;
  // Until the document has accepted the workbook it belongs to this function, so a failed add
  // destroys it here. After a successful add nothing here frees it. The table follows the same
  // rule at CompactTable_Workbook_addTable.
  if (ok && CompactTable_Workbook_addToEdr(wb, doc) != 0) {
    CompactTable_Workbook_destroy(wb);
    ok = false;
  }
  CompactTable_XF xf = {};
  // Asks for the index of sixteen formats that differ only in their font number, 0 to 15. A
  // negative index counts as failure and ends the loop, so defaultXf is set to 15 only when all
  // sixteen went through.
  for (int i = 0; ok && i < 16; i++) {
    xf.font = (uint16_t)i;
    ok = CompactTable_Workbook_XF_getIndex(wb, &xf, 0) >= 0;
  }
  if (ok) wb->defaultXf = 15;
  ok = ok && sizes != nullptr && CompactTable_create(&sizes, &t) == 0;
  // Runs whether or not the table was made: sizes was created before ok was known, so a failed
  // workbook would otherwise leave it behind.
  CompactTable_destroyTableSizes(&sizes);
  if (ok && CompactTable_Workbook_addTable(wb, t, nullptr, nullptr) != 0) {
    CompactTable_destroy(t);
    ok = false;
  }
  ok = ok && Edr_Primitive_compactTable(doc, section, Edr_InsertPosition_LastChild, &table, t) == 0;
  // A failed setup leaves clip null, which skips the paste and the check but still reaches the
  // cleanup.
  Clipboard_Object *clip = ok ? Clipboard_Object_create() : nullptr;
  if (clip != nullptr && Clipboard_Object_setText(clip, doc, utf8) == 0) {
    // A table without a store counts as zero cells, here and after the undo. A paste that creates
    // the store therefore passes as long as the undo leaves it empty.
    int32_t before = t->store != nullptr ? t->store->count : 0;
    CompactTable_CellAddress start = {3, 1}, end = {4, 1};
    int pasted = 0;
    // Neither a refused selection nor the paste's own result matters. The switch to version 0 and
    // the count check follow in every case, since an attempt that did nothing must leave the count
    // alone too.
    if (Edr_Sel_setTableColumnRow(doc, table, &start, &end) == 0)
      Edr_Sel_pasteClip(doc, Clipboard_Object_getDocSnippet(clip), 0, 0, 0, 0, &pasted);
    Edr_ChangeSet_switchToVersion(doc, 0);
    if ((t->store != nullptr ? t->store->count : 0) != before) abort();
  }
  // The clip was filled with the help of doc, and the handles are released through doc, so all of
  // them go before Edr_destroy.
  Clipboard_Object_destroy(clip);
  if (table != nullptr) Edr_Obj_releaseHandle(doc, table);
  if (section != nullptr) Edr_Obj_releaseHandle(doc, section);
  Edr_Obj_releaseHandle(doc, root);
  Edr_destroy(doc);
}

// Runs on the engine thread. It starts the document engine for this one input, does the text
// document and then the workbook, and takes down what it started in reverse order. The workbook
// part runs even if the text document could not be created.
void paste(void *data) {
  Input *in = (Input *)data;
  Kelda_Context *ctx = KeldaTest_context();
  if (Kelda_Start_subset(ctx, Kelda_StartSubset_DocumentEngine, nullptr) != 0) return;
  // Events are finalised at the end only if this run created them. If ctx already had them, or
  // creating them failed, ownEvents is false and they are left alone.
  bool ownEvents = ctx->events == nullptr;
  if (ownEvents && Event_initialiseWithOptions(ctx, &ctx->events, Event_Flag_Polled) != 0) ownEvents = false;
  Css_initialise(ctx);
  // Set before either document is created, since both are later undone through change sets.
  if (ctx->properties != nullptr) Pal_Properties_setInt(ctx, ctx->properties, "EdrChangesetSupport", 1, 0);
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  if (Edr_create(ctx, &doc, &root) == 0) {
    Edr_StyleSheet *sheet = nullptr;
    // The sheet is destroyed here only if it was created but not accepted; once added to the style
    // data it is no longer this function's to free.
    if (Edr_StyleSheet_create(ctx, Edr_StyleSheet_Author, &sheet) == 0 &&
        Edr_StyleData_addStyleSheet(doc->styleData, sheet) != 0)
      Edr_StyleSheet_destroy(sheet);
    Edr_DocumentEditCallbacks hooks = {};
    hooks.editable = 1;
    hooks.isObjEditable = editable;
    Edr_setDocumentEditCallback(doc, &hooks);
    Edr_Obj section = group(doc, root, nullptr);
    Edr_Obj caretText = nullptr;
    // Each paragraph is a block with two inline groups, one for its words and one for the
    // paragraph separator U+2029. The separator thus sits in a text object of its own, and
    // caretText, the first paragraph's words, keeps a length that can be checked after the undo.
    for (const char16_t *p : {u"first paragraph", u"second"}) {
      Edr_Obj block = group(doc, section, "display:block");
      Edr_Obj t = text(doc, group(doc, block, "display:inline"), p);
      text(doc, group(doc, block, "display:inline"), u"\u2029");
      if (caretText == nullptr) caretText = t;
    }
    Clipboard_Object *clip = Clipboard_Object_create();
    if (clip != nullptr && caretText != nullptr && Clipboard_Object_setText(clip, doc, in->utf8) == 0) {
      // One clip serves both rounds, flags 0 for the paste as it is and 2 for plain text. The
      // second round relies on the undo at the end of the first to start from the same document.
      for (int flags : {0, 2}) {
        Edr_Sel *sel = nullptr;
        // Offset 5 puts the caret right after "first", inside the text and not at an edge. A
        // selection that the document doesn't take must be destroyed here; one that it takes must
        // not.
        if (Edr_Sel_Internal_createCaretSelection(doc, caretText, 5, 0, &sel) == 0 && Edr_Sel_set(doc, sel) != 0)
          Edr_Sel_destroy(doc, sel);
        int pasted = 0;
        Edr_Sel_pasteClip(doc, Clipboard_Object_getDocSnippet(clip), flags, 0, 0, 0, &pasted);
        // Reads the text back while the pasted content is still in place, so that the reader meets
        // it too. The result is only freed.
        uint16_t *back = nullptr;
        Edr_Sel_getAsText(doc, &back);
        Pal_Mem_free(back);
        // Undone, the document holds its two paragraphs again.
        Edr_ChangeSet_switchToVersion(doc, 0);
        // "first paragraph" has 15 units: 5, a space and 9. Another length means that the undo
        // left pasted text behind or removed some of the original.
        if (Edr_getTextData(caretText)->length != 15) abort();
      }
      char *utf8 = nullptr;
      Clipboard_Object_getText(clip, &utf8);
      Pal_Mem_free(utf8);
    }
    Clipboard_Object_destroy(clip);
    Edr_Obj_releaseHandle(doc, root);
    Edr_destroy(doc);
  }
  if (SSheet_initialise(ctx) == 0) {
    pasteIntoWorkbook(ctx, in->utf8);
    SSheet_finalise(ctx);
  }
  if (ownEvents) Event_finalise(&ctx->events);
  Kelda_Stop_subset(ctx, Kelda_StartSubset_DocumentEngine);
}

} // namespace

// paste sets a property for each input but doesn't create the property store, so it is made here
// once, if starting the engine thread left none.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = FuzzEngineThread_start();
  Kelda_Context *ctx = KeldaTest_context();
  if (err == 0 && ctx->properties == nullptr)
    ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"ClipboardPaste");
  return err;
}

// Inputs above 4096 bytes are skipped. The rest are copied into a block of exactly size + 1 bytes,
// because the clipboard call takes a pointer and no length. A zero byte inside the input therefore
// ends the text early: "ab", zero, "cd" is pasted as "ab".
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  char *utf8 = (char *)malloc(size + 1);
  if (utf8 == nullptr) return 0;
  memcpy(utf8, data, size);
  utf8[size] = 0;
  Input in = {utf8};
  FuzzEngineThread_run(paste, &in, "clipboardPaste");
  free(utf8);
  return 0;
}
