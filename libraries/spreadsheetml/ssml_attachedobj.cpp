// Attached sheet objects on the reader's side: the records of each kind,
// their destructors (which are also the kinds' keys on a table), the
// reader lists, and the reference markers of defined names.
#include <string.h>

#include "libraries/excel/compact_table.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/spreadsheetml/ssml_internal.h"
#include "libraries/strings/text/ustring.h"


// Like the other freeRecord functions, releases what the record points to but not the record
// itself, which its holder frees. That lets the reader lists and the table destructors share them.
static void freeRecordDefinedNameData(void *data) {
  Ssml_DefinedNameData *d = (Ssml_DefinedNameData *)data;
  if (d == nullptr) return;
  Pal_Mem_free(d->sheetName);
  // A record with a non-zero referenceNumber does not own its name and formula, so freeing them
  // here would release another holder's strings. Its sheetName is its own in either case.
  if (d->referenceNumber == 0) {
    Pal_Mem_free(d->name);
    Pal_Mem_free(d->formula);
  }
}

static void freeRecordHyperlink(void *data) {
  Ssml_HyperlinkData *d = (Ssml_HyperlinkData *)data;
  if (d == nullptr) return;
  Pal_Mem_free(d->relId);
  Pal_Mem_free(d->location);
  Pal_Mem_free(d->tooltip);
  Pal_Mem_free(d->display);
  Pal_Mem_free(d->target);
}

static void freeRecordPane(void *data) {
  Ssml_PaneData *d = (Ssml_PaneData *)data;
  if (d == nullptr) return;
  Pal_Mem_free(d->xSplit);
  Pal_Mem_free(d->ySplit);
  Pal_Mem_free(d->activePane);
}

static void freeRecordComment(void *data) {
  Ssml_CommentData *d = (Ssml_CommentData *)data;
  if (d == nullptr) return;
  Pal_Mem_free(d->author);
  Pal_Mem_free(d->text);
  // Each run's font goes before the array that holds the pointers.
  for (int32_t i = 0; i < d->runCount; i++) Pal_Mem_free(d->runs[i].font);
  Pal_Mem_free(d->runs);
  // The fields are cleared, so running this again on the same record frees nothing twice.
  d->author = d->text = nullptr;
  d->runs = nullptr;
  d->runCount = 0;
}

static void freeRecordPivot(void *data) {
  if (data != nullptr) Pal_Mem_free(((Ssml_NamedObjectData *)data)->name);
}

static void freeRecordTable(void *data) {
  if (data != nullptr) Pal_Mem_free(((Ssml_NamedObjectData *)data)->name);
}

static void freeRecordSheetProperties(void *data) {
  Ssml_SheetPropertiesData *d = (Ssml_SheetPropertiesData *)data;
  if (d == nullptr) return;
  Pal_Mem_free(d->view);
  Pal_Mem_free(d->defaultColWidth);
  for (char *text : d->headerFooter) Pal_Mem_free(text);
}

// Fields not set here stay zero from calloc, so the text pointers start as null and can be freed
// unset. 0xFD sets all of the low eight bits except bit 1. The caller owns the record.
Ssml_SheetPropertiesData *Ssml_AttachedObj_SheetProperties_create(void) {
  Ssml_SheetPropertiesData *d = (Ssml_SheetPropertiesData *)Pal_Mem_calloc(1, sizeof *d);
  if (d == nullptr) return nullptr;
  d->colourId = 64;
  d->workbookViewId = 0;
  d->viewFlags = 0xFD;
  return d;
}

void Ssml_AttachedObj_destroyList(Ssml_AttachedNode *head) {
  if (head == nullptr) return;
  void (*destroy)(void *) = nullptr;
  // The destructor is chosen once, from the first node, so a list must hold records of a single
  // kind.
  switch (head->kind) {
  case Ssml_Obj_Comment: destroy = freeRecordComment; break;
  case Ssml_Obj_DefinedName: destroy = freeRecordDefinedNameData; break;
  case Ssml_Obj_Hyperlink: destroy = freeRecordHyperlink; break;
  case Ssml_Obj_Pane: destroy = freeRecordPane; break;
  case Ssml_Obj_Table: destroy = freeRecordTable; break;
  case Ssml_Obj_Pivot: destroy = freeRecordPivot; break;
  default: break;
  }
  while (head != nullptr) {
    // Read before the node is freed, as the link lies inside it.
    Ssml_AttachedNode *next = head->next;
    if (destroy != nullptr) destroy(head->data);
    Pal_Mem_free(head->data);
    Pal_Mem_free(head);
    head = next;
  }
}

// The node itself stays, with null data. Only sheet properties have their strings freed; for other
// kinds just the record block goes, so their strings must have another owner.
void Ssml_AttachedObj_destroyObjData(Ssml_AttachedNode *node) {
  if (node == nullptr) return;
  if (node->kind == Ssml_Obj_SheetProperties) freeRecordSheetProperties(node->data);
  Pal_Mem_free(node->data);
  node->data = nullptr;
}

// Takes over name on success only; after an error the caller still has to free it. The formula is
// copied, so its buffer can be reused. Nodes are appended, which keeps the names in the order they
// were added.
int Ssml_AttachedObj_DefinedName_add(Ssml_AttachedList *list, uint16_t *name, int32_t localSheetId,
                                     const char *formula, int32_t length) {
  if (list == nullptr) return Error_MissingArgument;
  Ssml_AttachedNode *node = (Ssml_AttachedNode *)Pal_Mem_calloc(1, sizeof *node);
  Ssml_DefinedNameData *d = (Ssml_DefinedNameData *)Pal_Mem_calloc(1, sizeof *d);
  char *copy = nullptr;
  if (node != nullptr && d != nullptr && formula != nullptr && length > 0) {
    // The source is counted, not terminated, so one byte is added for the zero: "A1:B2" with
    // length 5 takes 6 bytes.
    copy = (char *)Pal_Mem_malloc((size_t)length + 1);
    if (copy != nullptr) {
      memcpy(copy, formula, (size_t)length);
      copy[length] = 0;
    }
  }
  // A null or empty formula is no failure and is stored as null. Only a copy that was wanted and
  // not obtained counts as out of memory.
  if (node == nullptr || d == nullptr || (formula != nullptr && length > 0 && copy == nullptr)) {
    Pal_Mem_free(node);
    Pal_Mem_free(d);
    return Error_OutOfMemory;
  }
  d->name = name;
  d->formula = copy;
  d->formulaLength = length;
  d->localSheetId = localSheetId;
  node->kind = Ssml_Obj_DefinedName;
  node->data = d;
  if (list->tail != nullptr) list->tail->next = node;
  else list->head = node;
  list->tail = node;
  return 0;
}

Ssml_AttachedNode *Ssml_AttachedObj_DefinedName_find(Ssml_AttachedList *list, const Ssml_DefinedNameData *record) {
  if (list == nullptr || record == nullptr || record->name == nullptr) return nullptr;
  for (Ssml_AttachedNode *n = list->head; n != nullptr; n = n->next) {
    const Ssml_DefinedNameData *d = (const Ssml_DefinedNameData *)n->data;
    // Name and localSheetId must both agree, as one name may be defined separately for several
    // sheets. The node returned stays in the list.
    if (d != nullptr && d->name != nullptr && d->localSheetId == record->localSheetId &&
        ustrcmp(d->name, record->name) == 0)
      return n;
  }
  return nullptr;
}

int Ssml_AttachedObj_Hyperlink_setTarget(Ssml_AttachedList *list, const uint16_t *relId, const uint16_t *target) {
  if (list == nullptr || relId == nullptr || target == nullptr) return Error_MissingArgument;
  for (Ssml_AttachedNode *n = list->head; n != nullptr; n = n->next) {
    Ssml_HyperlinkData *d = (Ssml_HyperlinkData *)n->data;
    if (d == nullptr || d->relId == nullptr || ustrcmpchar(relId, d->relId) != 0) continue;
    if (target[0] == 0) return 0;
    size_t utf8Size = 0, utf16Size = 0;
    Ustring_calculateUtf8AndUnicodeSizes(target, &utf8Size, &utf16Size);
    // The size includes the terminating zero, as the buffer is allocated from it: "abc" gives 4,
    // and 1 means no text.
    if (utf8Size <= 1) return 0;
    char *utf8 = (char *)Pal_Mem_malloc(utf8Size);
    if (utf8 == nullptr) return Error_OutOfMemory;
    Ustring_copyUnicodeToUtf8(utf8, target);
    // The old target is released only after the new one is allocated, so running out of memory
    // leaves the link as it was.
    Pal_Mem_free(d->target);
    d->target = utf8;
    return 0;
  }
  // No link with this id is not an error: the caller passes each hyperlink relationship of the
  // part, used or not.
  return 0;
}

// Finds the reference after a sheet name and returns a pointer into text just past the '!'. For
// "Sheet1!$A$1" that is offset 7, "$A$1"; "Sheet1!A1" gives null, as only '$' counts. With flag
// set, a second '!' counts too, which finds the markers of insertCellRefMarker.
const char *Ssml_AttachedObj_nextCellRef(const char *text, size_t length, int flag) {
  if (text == nullptr || length == 0) return nullptr;
  // Written as i + 1 < length so the look at the next character stays inside the counted text,
  // which need not end in a zero.
  for (size_t i = 0; i + 1 < length; i++) {
    if (text[i] != '!') continue;
    char next = text[i + 1];
    if (next == '$' || (flag && next == '!')) return text + i + 1;
  }
  return nullptr;
}

int Ssml_AttachedObj_insertCellRefMarker(char *position) {
  if (position == nullptr) return 0;
  // Writes six bytes, the zero included, but returns 5, so text appended at the returned offset
  // overwrites the zero. The caller must have room for all six.
  memcpy(position, "!REF!", 6);
  return 5;
}

void Ssml_AttachedObj_replaceCellRefMarkers(char *text, size_t length) {
  if (text == nullptr) return;
  // Turns the marker into its final form: "Sheet1!!REF!" becomes "Sheet1!#REF!". Until then the
  // doubled '!' is what nextCellRef recognises.
  for (size_t i = 0; i + 1 < length; i++)
    if (text[i] == '!' && text[i + 1] == '!') text[++i] = '#';
}

/* ---- the kinds' keys on a table ------------------------------------------------------------- */

void Ssml_AttachedObj_Comments_destructor(CompactTable_AttachedObject *o) {
  if (o != nullptr) freeRecordComment(CompactTable_attachedObjectData(o));
}
// Nothing to free, but the function's address is the key of its kind on a table, so columns and
// rows each need a function of their own.
void Ssml_AttachedObj_Column_destructor(CompactTable_AttachedObject *) {}
void Ssml_AttachedObj_Row_destructor(CompactTable_AttachedObject *) {}
void Ssml_AttachedObj_DefinedNameData_destructor(CompactTable_AttachedObject *o) {
  if (o != nullptr) freeRecordDefinedNameData(CompactTable_attachedObjectData(o));
}
void Ssml_AttachedObj_Hyperlink_destructor(CompactTable_AttachedObject *o) {
  if (o != nullptr) freeRecordHyperlink(CompactTable_attachedObjectData(o));
}
void Ssml_AttachedObj_Pane_destructor(CompactTable_AttachedObject *o) {
  if (o != nullptr) freeRecordPane(CompactTable_attachedObjectData(o));
}
void Ssml_AttachedObj_Pivot_destructor(CompactTable_AttachedObject *o) {
  if (o != nullptr) freeRecordPivot(CompactTable_attachedObjectData(o));
}
void Ssml_AttachedObj_Table_destructor(CompactTable_AttachedObject *o) {
  if (o != nullptr) freeRecordTable(CompactTable_attachedObjectData(o));
}
void Ssml_AttachedObj_SheetProperties_destructor(CompactTable_AttachedObject *o) {
  if (o != nullptr) freeRecordSheetProperties(CompactTable_attachedObjectData(o));
}

// Copies each object's position on the table back into its comment record, so the two agree again
// after objects have moved. The destructor serves as the key to the list.
void Ssml_AttachedObj_Comments_update(CompactTable *table) {
  CompactTable_AttachedKind *list = CompactTable_getAttachedObjectList(table, Ssml_AttachedObj_Comments_destructor);
  if (list == nullptr) return;
  for (CompactTable_AttachedObject *o = list->first; o != nullptr; o = o->next) {
    Ssml_CommentData *d = (Ssml_CommentData *)CompactTable_attachedObjectData(o);
    d->row = o->firstRow;
    d->column = o->firstColumn;
  }
}
