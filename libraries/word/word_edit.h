// The Word edit context of a word-processing document: the format callbacks
// through which the shared editing logic reaches the importer's data, and
// the edit operations on paragraphs, lists and tables built on them. The
// style helpers the Word readers share are in libraries/word/word_style.h.
#pragma once

#include <stdint.h>
#include <stddef.h>

#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/word/word_edit_context.h"

struct Edr;
struct Edr_Object;


/* ---- the edit context's helpers ------------------------------------------------------------ */

struct Edr_EditObjData;

// Private-data kinds handed to the importer through updatePrivData (u)
// and removePrivData (r).
enum {
  Word_PrivData_Alignment = 2,  // u: a TextAlign keyword (uint16_t)
  Word_PrivData_RunStyle = 4,   // u: a style rule of a run's character properties
  Word_PrivData_List = 8,       // r: the paragraph leaves its list
  Word_PrivData_TableAlign = 16, // u: an alignment keyword (uint16_t) of a new table
  Word_PrivData_Cell = 32,      // u: a Word_CellProps; r: merging and grid span dropped
  Word_PrivData_Indent = 64,    // u: a left indent (int32_t); r: indent reset
  Word_PrivData_IndentList = 72, // r: kinds 64 and 8 together
  Word_PrivData_CellColumn = 128 // u: the column (int32_t) of a resized cell
};

// A cell's property block: up to 17 style properties and their count.
typedef struct Word_CellProps {
  struct Edr_Style_Property *properties;
  int32_t count;
} Word_CellProps;

// The importer's test of one object: may clear *flag.
typedef int (*Word_Edit_TestFn)(struct Edr *document, struct Edr_Object *object, int *flag);

// Forwarders to the context's private-data slots: an empty slot succeeds
// without effect. 16 for a null context (or data), 8 for a null object.
int Word_Edit_updatePrivData(Word_Edit *context, struct Edr_Object *object, void *data, int kind);
int Word_Edit_removePrivData(Word_Edit *context, struct Edr_Object *object, int kind);
int Word_Edit_removeFieldCodeProperties(Word_Edit *context, struct Edr_Object *object);

// The TextIndent of the group's style (0 when it has none).
int Word_Edit_getTextIndent(Word_Edit *context, struct Edr_Object *group, int32_t *length);
// The paragraph's MarginLeft; with firstLine set a list item's TextIndent
// is added (the position of its first line).
int Word_Edit_getMarginLeft(Word_Edit *context, struct Edr_Object *paragraph, int withFirstLine, int32_t *length);
// The indent level (half inches, may be negative) of the object's
// paragraph; a list item reports its list level.
int Word_Edit_getIndentLevel(Word_Edit *context, struct Edr_Object *object, int32_t *level);
// The highest level the selection's paragraph can take in its container.
int Word_Edit_getMaxIndentLevel(Word_Edit *context, int32_t *maximum);
// Both, a negative level reported as 0 with the maximum raised by it.
int Word_Edit_getIndent(Word_Edit *context, struct Edr_Object *object, int32_t *level, int32_t *maximum);
// Moves the object's paragraph to level; 8 above the maximum.
int Word_Edit_setIndent(Word_Edit *context, struct Edr_Object *object, int32_t level);
// *flag: whether the current selection's first object lies in a table
// block; unchanged without a selection.
int Word_Edit_isInTable(struct Edr *document, int *flag);
// Drops KeldaUnderlineType and Color from the object's own rule.
int Word_Edit_removeHyperlinkStyle(struct Edr *document, struct Edr_Object *object);
// The selectable and editable tests over the object and its ancestors.
int Word_Edit_isSelectable(struct Edr *document, struct Edr_Object *object, Word_Edit_TestFn test, int *flag);
int Word_Edit_isEditable(struct Edr *document, struct Edr_Object *object, Word_Edit_TestFn test, int *flag,
                         struct Edr_EditObjData *data);
// Deletes the object and the ancestors it leaves without content; a
// paragraph of a table cell is kept with a fresh paragraph mark.
int Word_EditText_deleteObject(Word_Edit *context, struct Edr *document, struct Edr_Object *object);
// The next text run (claimed) from object, stepping into bookmarks and
// hyperlinks; *run null when none.
int Word_EditUtils_getNextTextSibling(struct Edr *document, struct Edr_Object *object, struct Edr_Object **run);
// The first group of groupType in start's subtree (start included),
// claimed; with skipObjects set pictures and embedded objects are not
// entered. *out is left as it was when none is found.
int Word_EditUtils_getSuccessorOfType(struct Edr *document, struct Edr_Object *start, int32_t groupType,
                                      int skipObjects, struct Edr_Object **out);

/* ---- lists ------------------------------------------------------------------------------- */

// The paragraph of object (itself or its ancestor), claimed; null when none.
struct Edr_Object *Word_Edit_paragraphOf(struct Edr *document, struct Edr_Object *object);

// The list formatting of a paragraph as the user interface sees it.

// Wrappers of the list slots: 16 null context, 8 null object, 9 when the
// importer installed no callback.
int Word_EditList_getListProp(Word_Edit *context, struct Edr_Object *object, ListProperty *property);
int Word_EditList_setListProp(Word_Edit *context, struct Edr_Object *object, ListProperty *property);
int Word_EditList_refresh(Word_Edit *context, struct Edr_Object *paragraph);
int Word_EditList_isList(Word_Edit *context, struct Edr_Object *object, int *flag);
int Word_EditList_isFirstItem(Word_Edit *context, struct Edr_Object *paragraph, int *flag);
int Word_EditList_setIndent(Word_Edit *context, struct Edr_Object *paragraph, int current, int level);
// 0 when unknown.
int Word_EditList_getMaxIndent(Word_Edit *context, struct Edr_Object *paragraph, int32_t width);
// The list level plus one, 0 when unknown.
int Word_EditList_getIndent(Word_Edit *context, struct Edr_Object *paragraph);
// 1 when the two records ask for the same list formatting.
int Word_EditList_isEqual(const ListProperty *a, const ListProperty *b);
// An Auto style becomes the kind's default (Disc, Decimal).
void Word_EditList_ResetStyle(ListProperty *property);


void Word_ListMembers_initialise(Word_ListMembers *members);
int Word_ListMembers_add(struct Edr *document, Word_ListMembers *members, struct Edr_Object *object, int32_t type);
void Word_ListMembers_finalise(struct Edr *document, Word_ListMembers *members);
// The type of the object's first entry; 2 when it is not a member.
int32_t Word_ListMembers_getType(const Word_ListMembers *members, struct Edr_Object *object);

/* ---- tables ------------------------------------------------------------------------------ */

// All act at the current selection's first object; *done tells whether
// the document changed. Positions: 4 before, 5 after.
int Word_EditTable_insertRow(Word_Edit *context, int position, int *done);
int Word_EditTable_insertColumn(Word_Edit *context, int position, int *done);
// Kind 0 the table, 1 the row, 2 the column; 0x616 without a selection.
int Word_EditTable_deleteElement(Word_Edit *context, int kind, int *deleted, int *selectionCleared);
// 1-32 rows, 1-24 columns, placed at position relative to the current
// paragraph.
int Word_EditTable_insertNew(Word_Edit *context, int rows, int columns, int position, int *done);
// The 1-based position of cell in row (the number of cells when it is
// not a child of the row).
int Word_calculateTableCellPosition(struct Edr *document, struct Edr_Object *cell, struct Edr_Object *row,
                                    int32_t *index);
