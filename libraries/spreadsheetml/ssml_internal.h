// What the SpreadsheetML part readers share: the import context every
// reader gets as its expat user data, the records it keeps (sheets,
// workbook views, fonts, fills, borders, table styles, attached-object
// nodes), and the toolkit of the readers (tag ids with a root check, a
// shallow element stack, a text buffer, the relationship ids met in a part,
// A1 references).
//
// Handlers never return errors through expat: they store the first error in
// the context and set its stop flag; every later handler returns at once,
// and the part's parse ends after the chunk.
#pragma once

#include <expat.h>
#include <stddef.h>
#include <stdint.h>

#include "libraries/edr/edr.h"
#include "libraries/excel/compact_table.h"
#include "libraries/excel/workbook.h"
#include "libraries/ooxml/ooxml_context.h"
#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/spreadsheetml/spreadsheetml.h"

struct CompactTable_Workbook;
struct CompactTable_Worksheet;
struct CompactTable_SharedString;
struct CompactTable_Font;
struct Drawingml_Theme;
struct Edr_StyleRule;

/* ---- the toolkit ---------------------------------------------------------------------------- */

// A ring of 8 one-byte element codes; top is -1 when empty.
typedef struct Ssml_ElementStack {
  uint8_t codes[8];
  int top;
} Ssml_ElementStack;

void Ssml_Utils_pushElement(Ssml_ElementStack *stack, uint8_t code);
void Ssml_Utils_popElement(Ssml_ElementStack *stack);
uint8_t Ssml_Utils_peekElement(const Ssml_ElementStack *stack);
uint8_t Ssml_Utils_peekParent(const Ssml_ElementStack *stack);

// Element codes the readers push.
enum {
  Ssml_El_Border = 2, Ssml_El_Borders = 3, Ssml_El_CellXfs = 4, Ssml_El_Dxf = 5, Ssml_El_Fills = 6,
  Ssml_El_Font = 7, Ssml_El_Fonts = 8, Ssml_El_GradientStop = 9, Ssml_El_NumFmts = 10, Ssml_El_PatternFill = 11,
  Ssml_El_Si = 12, Ssml_El_C = 13, Ssml_El_CustomSheetViews = 15, Ssml_El_HeaderFooter = 16, Ssml_El_Is = 17,
  Ssml_El_OddFooter = 18, Ssml_El_OddHeader = 19, Ssml_El_Phonetic = 21, Ssml_El_T = 23, Ssml_El_V = 24,
  Ssml_El_Worksheet = 25, Ssml_El_F = 26, Ssml_El_EvenFooter = 27, Ssml_El_EvenHeader = 28,
  Ssml_El_FirstFooter = 29, Ssml_El_FirstHeader = 30, Ssml_El_DefinedName = 43, Ssml_El_Chartsheet = 44,
  Ssml_El_RowItems = 45, Ssml_El_ColItems = 46, Ssml_El_Anchor = 47, Ssml_El_NoteRow = 48,
  Ssml_El_NoteColumn = 49, Ssml_El_CellStyleXfs = 50
};

// 8-bit text: inline while it fits 24 bytes with its terminator, else a
// heap block of exactly the size it needs.
typedef struct Ssml_TextBuffer {
  char *text; // the inline area or the heap block; null when empty
  char *heap;
  size_t length;
  size_t capacity; // of the heap block
  char inlineArea[24];
} Ssml_TextBuffer;

// Appends at most length bytes (-1: up to the NUL). 0, 16, 1 (the text
// stays as it was).
int Ssml_Utils_createOrAppendChar(const char *text, int length, Ssml_TextBuffer *buffer);
// Hands the text to the caller (the caller frees it) and empties the
// buffer; *out null when there is none. 0 or 1.
int Ssml_Utils_claimTempBuffer(Ssml_TextBuffer *buffer, char **out);
// The buffer's text becomes the UTF-8 form of text; a failure leaves it.
int Ssml_Utils_setTempBufferString(Ssml_TextBuffer *buffer, const uint16_t *text, struct Kelda_Context *ctx);
void Ssml_Utils_freeTempBuffer(Ssml_TextBuffer *buffer);

// Relationship ids met in a part, in order.
typedef struct Ssml_RelEntry {
  uint16_t *id;
  int type;
} Ssml_RelEntry;
typedef struct Ssml_Rels {
  Ssml_RelEntry *entries;
  int count;
} Ssml_Rels;

enum {
  Ssml_Rel_CalcChain = 0, Ssml_Rel_Chart = 1, Ssml_Rel_Chartsheet = 2, Ssml_Rel_Comments = 3,
  Ssml_Rel_Dialogsheet = 4, Ssml_Rel_Drawing = 5, Ssml_Rel_Hyperlink = 6, Ssml_Rel_PivotTable = 7,
  Ssml_Rel_SharedStrings = 8, Ssml_Rel_Styles = 9, Ssml_Rel_Table = 10, Ssml_Rel_VmlDrawing = 11,
  Ssml_Rel_OfficeDocument = 12, Ssml_Rel_Worksheet = 13, Ssml_Rel_Other = 14
};

Ssml_Rels *Ssml_Rels_create(void);
// Takes id over: 0, 16 without a list, 1 (id freed, the list unchanged).
int Ssml_Rels_add(Ssml_Rels *rels, uint16_t *id, int type);
void Ssml_Rels_destroy(Ssml_Rels *rels);
int Ssml_Rels_getType(const uint16_t *typeUri);

/* ---- records -------------------------------------------------------------------------------- */

// A font: fixed fields, then the name (the record is reallocated to hold it).
typedef struct Ssml_Font {
  uint16_t size;   // twentieths of a point
  uint16_t weight; // 31 normal, 34 bold
  uint8_t colourIndex;
  uint8_t colour[4]; // red, green, blue, alpha
  int32_t vertAlign; // 0 baseline, 1 superscript, 2 subscript
  int32_t underline; // 0, 1, 2, 33, 34
  uint16_t flags;
  // The colour as the part named it, and the colour and index read with
  // it (a font whose colour was changed since no longer has that name).
  CompactTable_ColourRef colourRef;
  uint8_t namedColour[4];
  uint8_t namedIndex;
  // The family class, character set and scheme as read, kept for saving
  // (CompactTable_KeptFont_* bits in kept).
  uint8_t kept;
  uint8_t scheme;
  int16_t family;
  int16_t charset;
  uint8_t hasName;
  uint16_t name[1]; // NUL-terminated when hasName
} Ssml_Font;

enum {
  Ssml_Font_Italic = 0x02, Ssml_Font_Strike = 0x08, Ssml_Font_Outline = 0x10, Ssml_Font_Shadow = 0x20,
  Ssml_Font_ColourGiven = 0x100, Ssml_Font_ItalicGiven = 0x200, Ssml_Font_StrikeGiven = 0x400,
  Ssml_Font_BoldGiven = 0x800, Ssml_Font_UnderlineGiven = 0x1000, Ssml_Font_SizeGiven = 0x2000,
  Ssml_Font_VertAlignGiven = 0x4000, Ssml_Font_AutoColour = 0x8000
};

typedef struct Ssml_Fill {
  uint8_t background[4];
  uint8_t foreground[4];
  int32_t pattern;
  uint8_t backgroundIndex, foregroundIndex;
} Ssml_Fill;

typedef struct Ssml_Border {
  uint8_t colourIndex[6];
  uint8_t colour[6][4];
  int32_t style[6];
  int32_t side; // the side being read
  int32_t diagonalDown, diagonalUp, outline;
} Ssml_Border;

typedef struct Ssml_TableStyleElement {
  int32_t type;
  int32_t dxfId;
  int32_t size;
} Ssml_TableStyleElement;

typedef struct Ssml_TableStyle {
  uint16_t *name;
  int32_t capacity, count;
  Ssml_TableStyleElement *elements;
} Ssml_TableStyle;

typedef struct Ssml_WorkbookView {
  int32_t visibility;
  int32_t minimized, minimizedGiven;
  int32_t showHorizontalScroll, showHorizontalScrollGiven;
  int32_t showVerticalScroll, showVerticalScrollGiven;
  int32_t showSheetTabs, showSheetTabsGiven;
  int32_t xWindow, yWindow; // signed; 2147483647 when not given
  int16_t windowWidth, windowHeight, tabRatio, firstSheet, activeTab;
  int32_t autoFilterDateGrouping, autoFilterDateGroupingGiven;
  struct Ssml_WorkbookView *next;
} Ssml_WorkbookView;

// A node of a reader-side attached-object list.
typedef struct Ssml_AttachedNode {
  int32_t kind;
  void *data;
  int32_t firstRow, firstColumn, lastRow, lastColumn;
  struct Ssml_AttachedNode *next;
} Ssml_AttachedNode;

typedef struct Ssml_AttachedList {
  Ssml_AttachedNode *head, *tail;
} Ssml_AttachedList;

enum {
  Ssml_Obj_Comment = 0, Ssml_Obj_DefinedName = 1, Ssml_Obj_Hyperlink = 2, Ssml_Obj_Pane = 3,
  Ssml_Obj_Pivot = 4, Ssml_Obj_SheetProperties = 5, Ssml_Obj_Table = 6
};

typedef struct Ssml_DefinedNameData {
  uint16_t *sheetName; // the sheet the node belongs to (owned by every node)
  uint16_t *name;      // owned by the first node
  char *formula;       // owned by the first node
  int32_t formulaLength;
  int32_t localSheetId; // -1: global
  int32_t referenceCount;
  int32_t referenceNumber; // 0 for the first node
} Ssml_DefinedNameData;

typedef struct Ssml_HyperlinkData {
  char *relId, *location, *tooltip, *display, *target;
} Ssml_HyperlinkData;

typedef struct Ssml_PaneData {
  char *xSplit, *ySplit, *activePane;
  int32_t state; // 0 frozen, 1 frozenSplit, 2 split
  int32_t topLeftRow, topLeftColumn;
} Ssml_PaneData;

// A run of a comment's text: where it starts (16-bit units into the text)
// and its font; without a font the note's own is used.
typedef struct Ssml_CommentRun {
  uint32_t first;
  struct CompactTable_Font *font; // owned
} Ssml_CommentRun;

// A comment: its cell, its author and its text with the text's runs (each
// owned; none when the part gives none).
typedef struct Ssml_CommentData {
  int32_t row, column;
  uint16_t *author;
  uint16_t *text;
  Ssml_CommentRun *runs;
  int32_t runCount;
} Ssml_CommentData;

typedef struct Ssml_NamedObjectData {
  uint16_t *name;
} Ssml_NamedObjectData;

typedef struct Ssml_SheetPropertiesData {
  char *view;
  int32_t colourId;
  int32_t workbookViewId;
  char *defaultColWidth;
  double margins[6]; // left, right, top, bottom, header, footer
  char *headerFooter[6]; // odd header, odd footer, even header, even footer, first header, first footer
  uint16_t viewFlags;
} Ssml_SheetPropertiesData;

typedef struct Ssml_ColumnData {
  int32_t style, outlineLevel, collapsed, hidden, phonetic;
  uint16_t width;
} Ssml_ColumnData;

typedef struct Ssml_RowData {
  int32_t style, outlineLevel, collapsed, hidden, phonetic;
  int32_t height;
} Ssml_RowData;

// Row information: one per row element that carries any of its attributes,
// or for a run of rows one after another whose elements say the same (a
// sheet may style every row alike).
typedef struct Ssml_RowInfo {
  int32_t row;
  int32_t height; // 16.16 inches, 0 when not given
  uint16_t style; // XF index
  uint8_t customFormat : 1, collapsed : 1, hidden : 1, phonetic : 1;
  uint8_t outlineLevel;
  uint32_t more; // the rows after row the record stands for too
} Ssml_RowInfo;

// The last row the record stands for.
static inline int32_t Ssml_RowInfo_last(const Ssml_RowInfo *info) { return info->row + (int32_t)info->more; }
// Whether two records say the same of their rows.
static inline int Ssml_RowInfo_alike(const Ssml_RowInfo *a, const Ssml_RowInfo *b) {
  return a->style == b->style && a->height == b->height && a->customFormat == b->customFormat &&
         a->collapsed == b->collapsed && a->hidden == b->hidden && a->phonetic == b->phonetic &&
         a->outlineLevel == b->outlineLevel;
}

// Column information: a span of columns, spans not overlapping.
typedef struct Ssml_ColumnInfo {
  int32_t firstColumn, lastColumn;
  uint16_t width; // 1/256 character
  uint16_t style;
  int32_t collapsed, hidden, phonetic, outlineLevel;
} Ssml_ColumnInfo;

// One sheet of the workbook part.
typedef struct Ssml_Sheet {
  int32_t sheetId;
  uint16_t *name;
  uint16_t *relId;
  uint16_t *vmlPartName;
  uint16_t *oddHeader, *oddFooter;
  int32_t state; // 1 visible, 2 hidden, 3 very hidden
  int32_t kind;  // 0 worksheet, 1 chart sheet
  double margins[6];
  uint32_t flags;
  int32_t mergeCount;
  int32_t lastRow, lastColumn;
  Ssml_RowInfo *rows; // sorted by row
  int32_t rowCount, rowCapacity;
  Ssml_ColumnInfo *columns; // sorted by first column
  uint16_t columnCount, columnCapacity;
  struct Ssml_Sheet *next;
  Ssml_AttachedNode properties; // kind 5
} Ssml_Sheet;

/* ---- worksheets ---------------------------------------------------------------------------- */

struct CompactTable_Formula;
struct CompactTable_MergeArea;
struct ArrayListPtr;

// Sheet-record flags.
enum {
  Ssml_Sheet_ViewRead = 0x01, Ssml_Sheet_RightToLeft = 0x02, Ssml_Sheet_ShowGrid = 0x04,
  Ssml_Sheet_ThickBottom = 0x08, Ssml_Sheet_ThickTop = 0x10
};

// A shared formula's first cell, found by its shared index.
typedef struct Ssml_SharedMaster {
  int32_t index; // -1: an empty slot
  struct CompactTable_Formula *formula;
} Ssml_SharedMaster;

// A number value read for a cell of no t or t="n" is kept in the cell
// record itself until the table is built: the cell is of type Number and
// the place of its text holds the value (an integer as an exact double).
double Ssml_cellNumber(const struct CompactTable_CellData *cell);
void Ssml_setCellNumber(struct CompactTable_CellData *cell, double value);
// The number kind of a value text without t (Int or Double: *valueType is
// set to Double for a floating value) and its value.
void Ssml_readNumberText(const char *text, int32_t *valueType, int32_t *integer, double *number);

// The address of a formula cell read without a value.
// A formula cell read without a value, kept until the whole workbook is
// read: its table, its cell and the cell's style rule before its result's
// alignment.
typedef struct Ssml_Unvalued {
  struct CompactTable *table;
  int32_t row, column;
  uint16_t rule;
} Ssml_Unvalued;

typedef struct Ssml_CellAt {
  int32_t row, column;
} Ssml_CellAt;

// What the worksheet reader collects of one worksheet part until the
// sheet's table is built.
typedef struct Ssml_Worksheet {
  int started; // the worksheet root was met
  int32_t rowCount, columnCount, usedRows;
  int32_t defaultRowHeight, defaultColumnWidth, charWidth;
  uint16_t defaultColumnChars;
  // Cells in the order read, in chunks; as a chunk fills, its plain numbers
  // are given their final form and packed into number runs
  // (Ssml_Worksheet_packCells). Sorted (stably) when the table is built,
  // the table taking the store over.
  CompactTable_CellStore cells;
  // The value type read for each cell (CompactTable_Value_*), or
  // Ssml_Value_Packed for a cell given its final form when packed.
  uint8_t *valueTypes;
  int32_t typeCapacity;
  int unsorted; // cells out of order, or an address twice: sorted once read
  // The address of the last cell read, and the greatest column of any.
  int32_t lastCellRow, lastCellColumn, widestColumn;
  // The cells the dimension element's range holds (0 without one), and
  // how room for the cells was taken (0 not yet, 1 once for all, 2 by the
  // dimension, counted when the cells outgrow it).
  int64_t dimensionCells;
  int presized;
  int32_t current; // the open cell, -1 none
  struct CompactTable_MergeArea *merges;
  int32_t mergeCount, mergeCapacity;
  int32_t row, nextColumn;
  // The formula being read.
  int32_t formulaKind, formulaShared;
  int formulaHasRange;
  int32_t formulaRange[4]; // first row, first column, last row, last column
  uint8_t formulaFlags;
  int formulaHasInput[2];
  int32_t formulaInput[2][2]; // row, column
  // Shared-formula first cells, hashed by index.
  Ssml_SharedMaster *masters;
  int32_t masterCount, masterCapacity;
  // Formulas in the order read (owned until the table takes them).
  struct CompactTable_Formula **formulas;
  int32_t formulaCount, formulaCapacity;
  int formulasUnsorted;
  // The address of the last formula read (anyFormula set once one was).
  int32_t lastFormulaRow, lastFormulaColumn;
  int anyFormula;
  // Formulas of valued cells held in runs down their columns as they are
  // read (the table takes them); for each column the run it may grow (-1
  // none) and its last formula kept as a record (null none); room for a
  // formula's code to compare.
  CompactTable_FormulaRuns formulaRuns;
  int32_t *columnRun;
  struct CompactTable_Formula **columnLast;
  int32_t columnSlots;
  uint8_t *foldCode;
  uint32_t foldCodeSize;
  // Whether the open cell got a formula and a value element.
  int cellFormula, cellValue;
  // Formula cells read without a value (their results are worked out when
  // the table is built).
  Ssml_CellAt *unvalued;
  int32_t unvaluedCount, unvaluedCapacity;
  // Short value texts of the cells, packed many to a block (the table
  // takes them with the cells).
  struct CompactTable_TextBlock *texts;
  int32_t customViews; // depth of customSheetViews
  // The built table and its workbook entry (the workbook owns the entry).
  struct CompactTable *table;
  struct CompactTable_Worksheet *entry;
} Ssml_Worksheet;

// Gives the formulas of the worksheet reader's runs records of their own,
// after the records kept (which are then out of order). 0 or 1 out of
// memory (nothing changed).
int Ssml_Worksheet_expandRuns(Ssml_Worksheet *ws);

// The value type of a cell packed as it was read (its value held, its
// rule derived): only a merge area met later changes it.
enum { Ssml_Value_Packed = 0xFE };
// Gives the plain numbers of the reader's last chunk of cells their final
// form and packs them into number runs (nothing once the cells came out of
// order). 0 or 1 out of memory.
int Ssml_Worksheet_packCells(struct Ssml_Context *c);

// A derived display rule: a cell format's rule with another alignment or
// a number-format colour, shared by every cell that needs the same.
typedef struct Ssml_DerivedRule {
  uint32_t key[3]; // base rule index + 1 (0: an empty slot), kind, value
  uint16_t index;
} Ssml_DerivedRule;

/* ---- the import context --------------------------------------------------------------------- */

typedef struct Ssml_Context {
  Ooxml_Context *ooxml;
  int error;
  int stop;
  int rootSeen;
  int editable;
  OoxmlTagId expectedRoot;
  const uint16_t *partName; // the part being parsed (borrowed), or null
  char *prefixes[Ooxml_Slot_Count];
  // The declarations below the part's root, each lasting until its element
  // ends, and the elements open in the part.
  Ooxml_XmlnsScopes xmlnsScopes;
  int depth;
  // Bumped whenever a prefix may have been bound or unbound (the part's
  // root, a declaration below it taking effect or ending).
  uint32_t xmlnsGeneration;
  // Tag ids of short names met lately, by the name as written (empty: a
  // free entry): one holds while the prefixes are bound as they were when
  // it was kept (its generation the context's).
  struct {
    char name[16];
    uint32_t generation;
    OoxmlTagId id;
  } tagMemo[16];
  struct CompactTable_Workbook *workbook;
  struct CompactTable_Worksheet *currentSheet;
  // Shared strings being built.
  int32_t sstCount, sstCapacity;
  // The last entry's text: its length and the characters its block holds
  // (it grows geometrically as a string's runs add their texts).
  size_t sstTextLength, sstTextCapacity;
  struct CompactTable_SharedString *sst;
  Ssml_Font *runFont;
  int32_t sectionCount;
  Ssml_WorkbookView *viewsHead, *viewsTail;
  Ssml_Sheet *sheetsHead, *sheetsTail, *sheet;
  // The styles part.
  Ssml_Font **fonts;
  int32_t fontCount, fontCapacity;
  Ssml_Fill *fills;
  int32_t fillCapacity, fillCount, fillSlot; // slot: the fill being read
  Ssml_Border *borders;
  int32_t borderCapacity, borderCount;
  Ssml_Border *border; // the border being read
  int alignmentApplies;
  uint32_t xfDrop; // bits 1 font, 2 fill, 4 border, 8 number format: cleared at the xf's end
  int32_t paletteCounter;
  Ssml_TableStyle *tableStyles;
  int32_t tableStyleCount, tableStyleCapacity;
  uint16_t *defaultTableStyle, *defaultPivotStyle;
  int sawStyles; // the styles part had fonts, fills, borders and cell formats
  int stringsLeftOut; // the shared strings are not in the package: their cells show empty
  Ssml_Font **fontHolder; // the font being read (a slot, a DXF's, or the spare)
  Ssml_Font *spareFont;   // a font past the last slot, read and dropped
  Ssml_Fill *fill;        // the fill being read
  // The colours of the fill (foreground, background) and border of the
  // part's lists being read, as the part named them.
  CompactTable_ColourRef fillRefs[2], borderRefs[6];
  struct CompactTable_XF *xf; // the cell format being read, until its end
  int32_t xfsCompleted;       // cell formats already completed
  // The font records completion gave cell formats, freed with the styles:
  // a format copied from one (a cell style made while reading) shares its
  // record, so the formats themselves never free them.
  void **fontRefs;
  int32_t fontRefCount, fontRefCapacity;
  Ssml_AttachedList names;
  uint32_t sheetFlags; // bit 0 show zero values, bit 1 the 1904 date system
  Ssml_ElementStack stack;
  Ssml_TextBuffer text;
  Ssml_Rels *rels;
  struct Drawingml_Theme *theme;
  uint16_t *themePartName;
  int32_t styleRefCounter;
  Ssml_AttachedList hyperlinks, comments, tables, pivots, panes;
  void *locale;
  struct Edr_StyleSheet *styleSheet; // the document's spreadsheet style sheet
  Ssml_Worksheet ws;
  Ssml_DerivedRule *derived; // open-addressed by key
  int32_t derivedCount, derivedCapacity;
  // The key and rule of the last derived rule asked for (a key of zeros
  // names none), which the next cell most often asks for again.
  uint32_t lastDerivedKey[3];
  uint16_t lastDerivedIndex;
  struct Ssml_TableState *tableState;
  struct Ssml_SsDrawing *drawing;
  struct Vml_Info *vml;
  struct Ssml_VmlAnchor *vmlAnchors, *vmlAnchorsTail;
  struct Ssml_VmlNote *vmlNotes, *vmlNotesTail;
  struct Ssml_CommentIndex *commentIndex; // the sheet's comments by cell
  // The formulas of all sheets read without a value, and whether one of
  // them refers to another sheet (they are then worked out again together
  // once every sheet is read).
  Ssml_Unvalued *unvalued;
  int32_t unvaluedCount, unvaluedCapacity;
  int unvaluedReachOthers;
  // The workbook's sheet names in upper case (8-bit UTF-8), made when a
  // formula first names a sheet.
  char **sheetKeys;
  int32_t sheetKeyCount;
  // The relationship-id cache of resolveRId.
  struct {
    void *package;
    const uint16_t *part;
    char *id;
    char *name;
  } ridCache;
} Ssml_Context;

// Stores err (when none is stored yet) and stops the import.
void Ssml_fail(Ssml_Context *c, int err);

OoxmlTagId Ssml_Utils_getStartTagId(Ssml_Context *c, const char *name, const char **attributes);
OoxmlTagId Ssml_Utils_getEndTagId(Ssml_Context *c, const char *name);
// The namespace declarations among the attributes of the element at
// c->depth take effect (the root's for the whole part), until
// Ssml_Utils_leaveXmlns at that depth: 1, or 0 when memory fails.
int Ssml_Utils_declareXmlns(Ssml_Context *c, const char **attributes);
// Ends the declarations of the elements at c->depth and deeper.
void Ssml_Utils_leaveXmlns(Ssml_Context *c);
int Ssml_Utils_isRelId(Ssml_Context *c, const char *attributeName);
void Ssml_Utils_storeRel(Ssml_Context *c, const char **attributes, int type);
// A1 references: 0-based indexes; a whole row gives last column 0x3FFF, a
// whole column last row 0xFFFFF. 16, or Ssml_Err_BadReference.
int Ssml_Utils_resolveRefs(const char *text, int32_t *firstColumn, int32_t *firstRow, int32_t *lastColumn,
                           int32_t *lastRow, const char **end);
int Ssml_Utils_getUniqueStyleRef(Ssml_Context *c, int32_t *out);
// "1" and "true" are true, "0" and "false" false; anything else is def.
int Ssml_Utils_readBool(const char *value, int def);
// A UTF-8 text as a new 16-bit string: 0, 16 for null text, 1.
int Ssml_Utils_toUnicode(const char *text, size_t length, uint16_t **out);
// The attribute's value, or null.
const char *Ssml_Utils_attribute(const char **attributes, const char *name);

/* ---- cells, rows and columns ----------------------------------------------------------------- */

struct CompactTable;
struct CompactTable_CellData;
struct CompactTable_CellStore;

// The value type and cell kind of a cell's t attribute.
typedef struct Ssml_CellType {
  char text[12];
  int32_t valueType; // 1 boolean, 3 number, 4 error, 5 string, 8 unknown
  int32_t kind;      // the cell record's type: 1 own text, 128 shared string, 0 unknown
} Ssml_CellType;

// Reading (text given): *valueType and cell->type from the text. Writing
// (text null): the entry to write for the cell of table, and whether it is
// written as a formula's string result. 0 or 16.
int Ssml_Utils_getCellType(const struct CompactTable *table, const char *text, int32_t *valueType,
                           struct CompactTable_CellData *cell, const Ssml_CellType **entry, int *formula);
// The row's information record, or null. ctx is yielded to in the search.
Ssml_RowInfo *Ssml_Utils_getRowInfo(struct Kelda_Context *ctx, const Ssml_Sheet *sheet, int32_t row);
// The row's custom-format flag (0 without information) with its style and
// record (each output optional).
int Ssml_Utils_rowHasCustomFormat(struct Kelda_Context *ctx, const Ssml_Sheet *sheet, int32_t row, int32_t *style,
                                  Ssml_RowInfo **record);
// 1 and the span's style when column information covers the column, else 0.
int Ssml_Utils_columnHasCustomFormat(struct Kelda_Context *ctx, const Ssml_Sheet *sheet, int32_t column,
                                     int32_t *style);
// With last: the row's first cell (null when the row has none), and *last
// its last cell. Without: the first cell whose row is not before row.
struct CompactTable_CellData *Ssml_Utils_findFirstCellInRow(struct Kelda_Context *ctx,
                                                            const struct CompactTable_CellStore *cells, int32_t row,
                                                            struct CompactTable_CellData **last);
// 1 (and its index) when the cell exists, else 0.
int Ssml_Utils_cellExists(struct Kelda_Context *ctx, const struct CompactTable_CellStore *cells, int32_t column,
                          int32_t row, int32_t *index);

/* ---- the part readers ----------------------------------------------------------------------- */

void Ssml_Workbook_setHandlers(XML_Parser parser);
Ssml_WorkbookView *Ssml_Workbook_createWorkbookViewInfo(void);
void Ssml_Workbook_readWorkbookViewInfo(Ssml_WorkbookView *view, const char **attributes);
void Ssml_Sheet_destroy(Ssml_Sheet *sheet);

void Ssml_Stylesheet_setHandlers(XML_Parser parser);
void Ssml_Stylesheet_startElementHandler(void *ctx, const char *name, const char **attributes);
void Ssml_Stylesheet_endElementHandler(void *ctx, const char *name);
int Ssml_Stylesheet_addDefaults(Ssml_Context *c);
int Ssml_Stylesheet_createCtStyleRules(Ssml_Context *c);
int Ssml_Stylesheet_getDefaultCharWidth(const Ssml_Font *font, int32_t *out);
int Ssml_Stylesheet_getFontIndex(Ssml_Context *c, Ssml_Font *font, int32_t *out);
int Ssml_Stylesheet_setFontProperty(Ssml_Context *c, const char **attributes, Ssml_Font **holder, int type);
void Ssml_Stylesheet_adjustThemeIndex(int32_t *index);
// 1 when a font's style rule holds a colour, which goes into out (red
// first); else 0 and out is left alone.
int Ssml_Stylesheet_fontRuleColour(const struct Edr_StyleRule *rule, uint8_t out[4]);
void Ssml_Stylesheet_initialiseFill(Ssml_Fill *fill);
void Ssml_Stylesheet_initialiseBorder(Ssml_Context *c, Ssml_Border *border, int32_t style);
void Ssml_Stylesheet_addBorder(Ssml_Context *c, const char **attributes);
void Ssml_Stylesheet_addFont(Ssml_Context *c, const char **attributes);
void Ssml_Stylesheet_addXf(Ssml_Context *c, const char **attributes);
void Ssml_Stylesheet_setCellPatternFill(Ssml_Context *c, const char **attributes);
void Ssml_Stylesheet_setNumberFormat(Ssml_Context *c, const char **attributes);
void Ssml_Stylesheet_setFontGrbit(Ssml_Context *c, const char **attributes, Ssml_Font *font, int type, int inDxf);
void Ssml_Stylesheet_addTableStyle(Ssml_Context *c, const char **attributes);
int Ssml_Stylesheet_completeXf(Ssml_Context *c);
// A new font with the defaults (11 points, normal, black, no name), or null.
Ssml_Font *Ssml_Font_create(void);
// The model's form of a font, for style rules; null out of memory.
struct CompactTable_Font *Ssml_Font_toCompactTable(const Ssml_Font *font);
void Ssml_Stylesheet_destroy(Ssml_Context *c);

void Ssml_Sst_setHandlers(XML_Parser parser);
int Ssml_Sst_initialiseRichText(Ssml_Context *c);
void Ssml_Sst_addText(Ssml_Context *c);
void Ssml_Sst_addRichText(Ssml_Context *c);
void Ssml_Sst_setRichTextProp(Ssml_Context *c);
void Ssml_Sst_endText(Ssml_Context *c);
// Gives back what the last string's text block holds past its end, once
// the string is whole.
void Ssml_Sst_fitText(Ssml_Context *c);
void Ssml_Sst_endRichText(Ssml_Context *c);
void Ssml_Sst_endRichTextProp(Ssml_Context *c);
void Ssml_Sst_setFontFace(Ssml_Context *c, const char **attributes);
void Ssml_Sst_setFontUnderline(Ssml_Context *c, const char **attributes);
void Ssml_Sst_setFontItalic(Ssml_Context *c, const char **attributes);
void Ssml_Sst_setFontStrike(Ssml_Context *c, const char **attributes);
void Ssml_Sst_setFontOutline(Ssml_Context *c, const char **attributes);
void Ssml_Sst_setFontShadow(Ssml_Context *c, const char **attributes);
void Ssml_Sst_setFontSize(Ssml_Context *c, const char **attributes);
void Ssml_Sst_setFontName(Ssml_Context *c, const char **attributes);
void Ssml_Sst_setFontColour(Ssml_Context *c, const char **attributes);
void Ssml_Sst_setFontSupSub(Ssml_Context *c, const char **attributes);
// Frees the entries of the builder.
void Ssml_Sst_destroy(Ssml_Context *c);

/* ---- attached objects ----------------------------------------------------------------------- */

// The kinds' keys on a table: each frees the strings its object's record
// owns.
void Ssml_AttachedObj_Comments_destructor(struct CompactTable_AttachedObject *object);
void Ssml_AttachedObj_DefinedNameData_destructor(struct CompactTable_AttachedObject *object);
void Ssml_AttachedObj_Hyperlink_destructor(struct CompactTable_AttachedObject *object);
void Ssml_AttachedObj_Pane_destructor(struct CompactTable_AttachedObject *object);
void Ssml_AttachedObj_Pivot_destructor(struct CompactTable_AttachedObject *object);
void Ssml_AttachedObj_SheetProperties_destructor(struct CompactTable_AttachedObject *object);
void Ssml_AttachedObj_Table_destructor(struct CompactTable_AttachedObject *object);
void Ssml_AttachedObj_Column_destructor(struct CompactTable_AttachedObject *object);
void Ssml_AttachedObj_Row_destructor(struct CompactTable_AttachedObject *object);
// Writes each comment object's current cell into its record.
void Ssml_AttachedObj_Comments_update(struct CompactTable *table);
void Ssml_AttachedObj_destroyList(Ssml_AttachedNode *head);
void Ssml_AttachedObj_destroyObjData(Ssml_AttachedNode *node);
int Ssml_AttachedObj_DefinedName_add(Ssml_AttachedList *list, uint16_t *name, int32_t localSheetId,
                                     const char *formula, int32_t length);
Ssml_AttachedNode *Ssml_AttachedObj_DefinedName_find(Ssml_AttachedList *list, const Ssml_DefinedNameData *record);
int Ssml_AttachedObj_Hyperlink_setTarget(Ssml_AttachedList *list, const uint16_t *relId, const uint16_t *target);
const char *Ssml_AttachedObj_nextCellRef(const char *text, size_t length, int flag);
int Ssml_AttachedObj_insertCellRefMarker(char *position);
void Ssml_AttachedObj_replaceCellRefMarkers(char *text, size_t length);
// The sheet-properties record of a new sheet: colour id 64, view 0, flags
// 0xFD; null out of memory.
Ssml_SheetPropertiesData *Ssml_AttachedObj_SheetProperties_create(void);

/* ---- the worksheet reader ------------------------------------------------------------------- */

void Ssml_Worksheet_setHandlers(XML_Parser parser);
void Ssml_Worksheet_startElementHandler(void *ctx, const char *name, const char **attributes);
void Ssml_Worksheet_endElementHandler(void *ctx, const char *name);
void Ssml_Worksheet_characterDataHandler(void *ctx, const char *text, int length);
void Ssml_Worksheet_setRowInfo(Ssml_Context *c, const char **attributes);
void Ssml_Worksheet_setColInfo(Ssml_Context *c, const char **attributes);
void Ssml_Worksheet_setSheetFormatPr(Ssml_Context *c, const char **attributes);
// Grows the sheet to at least columns and rows (objects anchored beyond
// the cells). 16 for a null context, else 0.
int Ssml_Worksheet_updateSheetSize(void *ctx, int32_t columns, int32_t rows);
// Builds the sheet's table from what the parse collected and adds it to
// the workbook: 0 or the error (also stored in the context).
int Ssml_Worksheet_createSheet(Ssml_Context *c);
// Grid lines, defined names, hyperlinks, panes, the sheet's properties,
// comments, tables and pivot tables onto the built table.
int Ssml_Worksheet_completeSheet(Ssml_Context *c);
// Once every sheet is read: works out again, across the sheets, the
// formulas read without a value when one of them refers to another sheet,
// in the order they read each other. 0, or out of memory.
int Ssml_Worksheet_evaluateAcrossSheets(Ssml_Context *c);
// Frees the workbook-wide formula state (the kept cells and sheet names).
void Ssml_Worksheet_freeAcrossSheets(Ssml_Context *c);
// Frees what the worksheet reader holds (cells, merges, formulas) and
// resets it; a table not yet handed to the document is destroyed when
// destroyTable is set.
void Ssml_Worksheet_reset(Ssml_Context *c, int destroyTable);
void Ssml_Worksheet_setHeader(Ssml_Context *c, const char **attributes);
void Ssml_Worksheet_setFooter(Ssml_Context *c, const char **attributes);
void Ssml_Worksheet_endHeader(Ssml_Context *c);
void Ssml_Worksheet_endFooter(Ssml_Context *c);
void Ssml_Worksheet_endHeaderFooter(Ssml_Context *c);
void Ssml_Worksheet_addCustomSheetViews(Ssml_Context *c, const char **attributes);
void Ssml_Worksheet_endCustomSheetViews(Ssml_Context *c);
void Ssml_Worksheet_drawingRel(Ssml_Context *c, const char **attributes);
void Ssml_Worksheet_vmlRel(Ssml_Context *c, const char **attributes);

// The line model's operations for the table reader: one position of a
// boundary list, forced (keep: a non-grid line stays unless it is of
// keptStyle, for style 0 only in the default grid colour); and the inner
// lines of a range made blank without force.
struct CompactTable_BorderLine;
struct CompactTable_BorderLists;
int Ssml_Worksheet_putLine(struct CompactTable_BorderLine *list, int32_t position, int32_t style,
                           const uint8_t colour[4], int keep, int32_t keptStyle);
int Ssml_Worksheet_setInnerBordersNone(struct CompactTable_BorderLists *lines, int32_t firstRow, int32_t lastRow,
                                       int32_t firstColumn, int32_t lastColumn);
// The cell's display rule for a derived kind (1 alignment, with value the
// alignment 1 left, 2 centre, 3 right; 2 the colour value, red in the low
// byte): found, or made and appended to the workbook's rules. 0 or an error.
int Ssml_Worksheet_deriveRule(Ssml_Context *c, struct CompactTable_CellData *cell, int kind, uint32_t value);

/* ---- drawings, chart sheets, comments and VML ------------------------------------------------ */

struct Drawingml_AutoShape;
struct CompactTable_TableSizes;

// An anchor of a drawing: kind 0 none, 1 absolute, 2 one-cell, 3
// two-cell; markers {column offset, row offset, column, row} and pos, ext
// in EMU.
typedef struct Ssml_Anchor {
  int32_t kind;
  int64_t from[4], to[4];
  int64_t pos[2], ext[2];
} Ssml_Anchor;

// A top-level object of a drawing with the index of its anchor.
typedef struct Ssml_DrawingObject {
  struct Drawingml_AutoShape *shape;
  int32_t anchor;
  int32_t placed;  // box holds the placed box
  int32_t box[4];  // {left, top, right, bottom}, 16.16 inches
} Ssml_DrawingObject;

typedef struct Ssml_SsDrawing Ssml_SsDrawing;

int Ssml_SsDrawing_initialise(Ssml_SsDrawing **out, Ooxml_Context *ooxml, const uint16_t *partName,
                              int (*sizeCallback)(void *ctx, int32_t columns, int32_t rows), void *callbackContext);
int Ssml_SsDrawing_parse(Ssml_SsDrawing *drawing);
// Places each object by its anchor over the sheet's rows and columns
// (layout may be null: a chart sheet), offsets in 16.16 inches.
int Ssml_SsDrawing_process(Ssml_SsDrawing *drawing, const struct CompactTable_TableSizes *layout, int32_t left,
                           int32_t top);
void Ssml_SsDrawing_finalise(Ssml_SsDrawing *drawing);
// The drawing's objects in document order.
int32_t Ssml_SsDrawing_objectCount(const Ssml_SsDrawing *drawing);
Ssml_DrawingObject *Ssml_SsDrawing_object(Ssml_SsDrawing *drawing, int32_t index);
const uint16_t *Ssml_SsDrawing_partName(const Ssml_SsDrawing *drawing);
// 16.16 inches of a column or row edge plus an EMU offset.
int32_t toInchesX(const struct CompactTable_TableSizes *layout, int64_t column, int64_t emu);
int32_t toInchesY(const struct CompactTable_TableSizes *layout, int64_t row, int64_t emu);

void Ssml_Chartsheet_setHandlers(XML_Parser parser);
int Ssml_Chartsheet_createSheet(Ssml_Context *c);
int Ssml_Chartsheet_addRule(Ssml_Context *c, Edr_Obj *group);

void Ssml_Comments_setHandlers(XML_Parser parser);
// Reads a sheet's comments part: each comment's cell, author and text
// join the context's comment list (a later comment of a cell already
// commented is left out). 0 or the parse's error.
int Ssml_Comments_read(Ssml_Context *c, const uint16_t *partName);
// Frees the comment index of the sheet (the comments stay on their list).
void Ssml_Comments_destroyIndex(Ssml_Context *c);

// A VML shape's Excel anchor: its left column and top row with their
// offsets in 16.16 inches.
typedef struct Ssml_VmlAnchor {
  void *object;
  int32_t leftColumn, leftOffset, topRow, topOffset;
  struct Ssml_VmlAnchor *next;
} Ssml_VmlAnchor;

// A note shape of the sheet's VML drawing and the cell its ClientData
// names (-1 until its Row and Column are read).
typedef struct Ssml_VmlNote {
  void *object;
  int32_t row, column;
  struct Ssml_VmlNote *next;
} Ssml_VmlNote;

void Ssml_Vml_setHandlers(XML_Parser parser);
void Ssml_Vml_updateObjPositions(Ssml_VmlAnchor *anchors, const struct CompactTable_TableSizes *layout);
// Frees the anchor and note nodes and empties both lists.
void Ssml_Vml_destroyObjList(Ssml_Context *c);
// Takes the hidden shapes (notes not shown) out of the sheet's VML drawing,
// gives each note shown the text of its cell's comment, and adds a mark in
// the top right corner of each comment's cell (into a drawing of its own
// when the sheet has no VML drawing). 0 or an error.
int Ssml_Vml_addCommentMarks(Ssml_Context *c, const struct CompactTable_TableSizes *layout);

/* ---- tables and pivot tables ---------------------------------------------------------------- */

void Ssml_Table_setHandlers(XML_Parser parser);
void Ssml_Table_startElementHandler(void *ctx, const char *name, const char **attributes);
void Ssml_Table_endElementHandler(void *ctx, const char *name);
void Ssml_Table_endTable(Ssml_Context *c);
void Ssml_Table_destroy(struct Ssml_TableState *state);
void Ssml_PivotTable_setHandlers(XML_Parser parser);
void Ssml_PivotTable_startElementHandler(void *ctx, const char *name, const char **attributes);
void Ssml_PivotTable_endElementHandler(void *ctx, const char *name);

/* ---- the sheet in the document -------------------------------------------------------------- */

int Ssml_Edr_createEdr(Ssml_Context *c, int32_t sheetNumber);
// The relationship-id service of drawings: the absolute part name of the
// drawing part's relationship into buffer; 1 when copied, else 0 with
// *needed the size wanted (-1 when none).
int resolveRId(void *context, const char *id, char *buffer, int size, int *needed);

/* ---- the import ------------------------------------------------------------------------------ */

// Spreadsheetml_translateDoc with a look at the import context, and the
// import's result, just before the context is freed (inspect may be null).
int Ssml_translate(Ooxml_Context *ooxml, void (*inspect)(const Ssml_Context *c, int err, void *data), void *data);

/* ---- parsing one part ----------------------------------------------------------------------- */

// Streams partName through the reader that setHandlers installs, expecting
// root as the root element.
int Ssml_parsePart(Ssml_Context *c, const uint16_t *partName, OoxmlTagId root, void (*setHandlers)(XML_Parser));
// The colour of a theme colour-scheme index (after Ssml_Stylesheet_adjustThemeIndex).
int Ssml_themeColour(Ssml_Context *c, int32_t index, uint8_t rgba[4]);

// Splits text (not taken) by its runs into the cell's text and a chain of
// run records after the cell, each with its own copy of its piece: the text
// before the first run in the cell's own font, then each run's. The cell
// becomes a Unicode cell. 0 or Error_OutOfMemory (what was split stays on
// the cell).
int Ssml_splitRuns(struct CompactTable_CellData *cell, const uint16_t *text, const struct CompactTable_Run *runs,
                   uint32_t count);
