// The spreadsheet workbook model: what the sheets of a workbook share (the
// ordered sheet list, shared strings with reference counts, number-format
// strings, cell formats (XFs), style rules, differential formats, the
// palette, external-sheet tables, strings removed by edits, the kept
// source records and the kept lists of an .xlsx source's styles part).
// Each worksheet's cells live in a CompactTable (compact_table.h) that
// points back here. A workbook is kept on a document as the private data
// of its root.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/excel/kept_records.h"

typedef struct Edr Edr;
struct Edr_StyleRule;
struct Url;
typedef struct CompactTable CompactTable;
typedef struct ArrayListStruct ArrayListStruct;

enum {
  CompactTable_Visible = 1,
  CompactTable_Hidden = 2,
  CompactTable_VeryHidden = 3
};

enum {
  CompactTable_SheetKind_Worksheet = 0,
  CompactTable_SheetKind_Chart = 1,
  CompactTable_SheetKind_Module = 2,
  CompactTable_SheetKind_Macro = 3
};

// One sheet of the workbook, reference counted.
typedef struct CompactTable_Worksheet {
  int32_t visibility; // 1 visible, 2 hidden, 3 very hidden (0 reads as visible)
  int32_t references;
  int32_t kind;  // CompactTable_SheetKind_*
  void *content; // kind 0: its CompactTable (not owned); 2, 3: a kept block (owned)
  CompactTable_Record *keptFirst, *keptLast;     // kept sheet records (owned)
  CompactTable_Record *drawingFirst, *drawingLast; // kept drawing records (owned)
  void *drawing;                                 // drawing model (owned)
  uint16_t *name;
  struct CompactTable_Worksheet *next;
  uint16_t *sourcePart; // the package part a reader read the sheet from (owned), or null
} CompactTable_Worksheet;

typedef struct CompactTable_Run {
  uint32_t first; // first character of the run
  uint32_t font;  // font index
} CompactTable_Run;

typedef struct CompactTable_SharedString {
  uint16_t *text;
  uint16_t runCount;
  CompactTable_Run *runs; // runCount entries, or null
  uint32_t extra; // CompactTable_SharedString_Inline, or 0
  uint32_t references;
  // The string's phonetic settings (a .xlsx si's phoneticPr) as read, for
  // saving: 0 for none, else CompactTable_Phonetic_Given with the font
  // index in the low 16 bits and the type and alignment (each 1-4, in the
  // order of their names) above.
  uint32_t phonetic;
} CompactTable_SharedString;

// The extra word of a string that no shared-strings part holds: the text
// of cells written inline, kept once in the table as shared texts are (a
// save writes such cells inline again and leaves the string out of the
// shared-strings part). Equal texts of the two kinds stay apart.
enum { CompactTable_SharedString_Inline = 1 };

enum {
  CompactTable_Phonetic_Given = 1u << 31,
  CompactTable_Phonetic_FontGiven = 1u << 16,
  CompactTable_Phonetic_TypeShift = 17,
  CompactTable_Phonetic_AlignmentShift = 20
};

// Border positions of a cell format.
enum {
  CompactTable_Border_Bottom = 0,
  CompactTable_Border_Top = 1,
  CompactTable_Border_Left = 2,
  CompactTable_Border_Right = 3,
  CompactTable_Border_DiagonalUp = 4,
  CompactTable_Border_DiagonalDown = 5
};

// Border line styles; Grid is the sheet's grid line.
enum {
  CompactTable_Line_None = 0,
  CompactTable_Line_Thin,
  CompactTable_Line_Medium,
  CompactTable_Line_Dashed,
  CompactTable_Line_Dotted,
  CompactTable_Line_Thick,
  CompactTable_Line_Double,
  CompactTable_Line_Hair,
  CompactTable_Line_MediumDashed,
  CompactTable_Line_DashDot,
  CompactTable_Line_MediumDashDot,
  CompactTable_Line_DashDotDot,
  CompactTable_Line_MediumDashDotDot,
  CompactTable_Line_SlantedDashDot,
  CompactTable_Line_Grid
};

// A colour-index byte of this value means the colour stored beside it.
enum { CompactTable_OwnColour = 240 };

// A cell format. grbit2: bits 0-2 horizontal alignment, bit 3 wrap, bits
// 4-6 vertical alignment, bit 7 justify last line, bits 8-15 rotation.
typedef struct CompactTable_XF {
  uint16_t font;
  void *fontRef;
  uint16_t ifmt;
  uint16_t *pfmt; // a format code of the XF's own, or null
  uint16_t parent;
  uint8_t editFlags; // bit 0 locked, bit 1 hidden, bit 2 quote prefix
  int32_t style;     // 1 for a style XF
  uint16_t grbit2;
  uint8_t cIndent;
  uint32_t order;
  uint32_t fls; // 0 none, 1 solid, 2+ patterned
  uint8_t icvFore, icvBack;
  // The fill's colour indexes as a binary workbook gave them where they
  // name a system colour (64 and above: the window's text and background,
  // automatic), else 0: shown through their palette slot above, written
  // back as read.
  uint8_t systemFore, systemBack;
  uint8_t rgbFore[4], rgbBack[4]; // red, green, blue, alpha
  uint8_t borderIndex[6];
  uint8_t borderColour[6][4];
  uint32_t borderStyle[6];
  // Of a format read from an .xlsx styles part: the named style's format it
  // derives from (its xfId), and the fill and border of the part it took
  // (id + 1; 0 none), whose colours as named there a writer may reuse.
  uint16_t styleXf;
  uint32_t fillSource, borderSource;
} CompactTable_XF;

// A colour as a styles part named it, kept so that a writer names it the
// same way: each attribute the element gave (CompactTable_ColourRef_*
// bits), an element read without attributes, or none read at all (0).
enum {
  CompactTable_ColourRef_Rgb = 1,
  CompactTable_ColourRef_Indexed = 2,
  CompactTable_ColourRef_Theme = 4,
  CompactTable_ColourRef_Tint = 8,
  CompactTable_ColourRef_Auto = 16,
  CompactTable_ColourRef_Read = 32 // the element was there
};

typedef struct CompactTable_ColourRef {
  uint8_t given;     // CompactTable_ColourRef_* bits
  uint8_t automatic; // auto's value
  char rgb[10];      // the hex digits as written
  int32_t indexed;
  int32_t theme;
  char tint[32]; // the number as written
} CompactTable_ColourRef;

// The font, fill and border lists of the styles part a workbook was read
// from, in their order, each with the colour the model took from it and
// the colours as the part named them; and the number of named-style
// formats the part held. A writer names a colour as the part did only
// while the model still holds the colour it took.
// A font's family class, character set and theme scheme (major, minor,
// none) are the part's as read, written back while the font keeps the
// name it was read with (nameHash, a hash of its UTF-16 units).
enum { CompactTable_KeptFont_Family = 1, CompactTable_KeptFont_Charset = 2, CompactTable_KeptFont_Scheme = 4 };

typedef struct CompactTable_KeptFont {
  uint8_t colour[4];
  uint8_t hasColour; // the font's rule holds a colour
  uint8_t named;     // ref names the colour (else it is written by RGB)
  CompactTable_ColourRef ref;
  uint8_t given;  // CompactTable_KeptFont_* bits
  uint8_t scheme; // 1 major, 2 minor, 3 none
  int16_t family;
  int16_t charset;
  uint32_t nameHash;
} CompactTable_KeptFont;

// The hash a kept font's name is compared by (FNV-1a over the UTF-16
// units up to the terminator; null hashes as empty).
uint32_t CompactTable_KeptFont_nameHash(const uint16_t *name);

typedef struct CompactTable_KeptFill {
  uint32_t pattern;
  uint8_t fore[4], back[4];
  CompactTable_ColourRef foreRef, backRef;
} CompactTable_KeptFill;

typedef struct CompactTable_KeptBorder {
  uint8_t index[6];
  uint8_t colour[6][4];
  uint32_t style[6];
  CompactTable_ColourRef ref[6];
} CompactTable_KeptBorder;

typedef struct CompactTable_KeptStyles {
  CompactTable_KeptFont *fonts;
  int32_t fontCount, fontCapacity;
  CompactTable_KeptFill *fills;
  int32_t fillCount, fillCapacity;
  CompactTable_KeptBorder *borders;
  int32_t borderCount, borderCapacity;
  int32_t styleXfCount;
} CompactTable_KeptStyles;

// A differential format: four owned parts.
typedef struct CompactTable_Dxf {
  void *borders;
  void *borderDetail;
  void *font;
  void *fill;
} CompactTable_Dxf;

typedef struct CompactTable_SupportingWorkbook {
  char *file; // null for the workbook itself
  uint16_t nameCount;
  uint16_t **names;
  struct CompactTable_SupportingWorkbook *next;
} CompactTable_SupportingWorkbook;

typedef struct CompactTable_ExternalSheet {
  int32_t supportingWorkbook;
  int32_t firstSheet;
  int32_t lastSheet;
} CompactTable_ExternalSheet;

// A string removed by an edit, held until the document takes the list.
typedef struct CompactTable_DeletedString {
  uint16_t *text;
  struct CompactTable_DeletedString *next;
} CompactTable_DeletedString;

typedef struct CompactTable_CellRules {
  uint16_t count;
  struct Edr_StyleRule **rules; // a null entry holds no rule
} CompactTable_CellRules;

// A font as a reader decodes it, the input of a font style rule.
typedef struct CompactTable_Font {
  uint16_t height; // twips
  uint16_t weight;
  uint32_t colour; // palette slot
  uint32_t ownColour; // RGBA, red in the low byte, when colour is 240
  uint32_t escapement; // 0 none, 1 superscript, 2 subscript
  uint32_t underline;
  uint32_t options; // low 16 bits option bits (italic 0x02, strike 0x08); bits 16-23 name options
  uint16_t name[1]; // NUL-terminated, allocated to its length
} CompactTable_Font;

typedef struct CompactTable_IndexHash CompactTable_IndexHash;

typedef struct CompactTable_Workbook {
  int32_t lastRow;
  int32_t lastColumn;
  CompactTable_Worksheet *sheets;
  uint16_t fontRuleCount;
  struct Edr_StyleRule **fontRules;
  CompactTable_SharedString *sharedStrings;
  int32_t sharedStringCount;
  uint32_t *builtInStyles;
  int32_t builtInStyleCount;
  CompactTable_CellRules *cellRules;
  CompactTable_XF *xfs;
  uint16_t xfCount;
  uint16_t defaultXf;
  ArrayListStruct *dxfs[2];
  uint16_t **formats;
  uint16_t formatCount;
  int32_t formatLimit;
  uint8_t palette[56][4];
  uint16_t supportingWorkbookCount;
  CompactTable_SupportingWorkbook *supportingWorkbooks;
  uint16_t externalSheetCount;
  CompactTable_ExternalSheet *externalSheets;
  CompactTable_DeletedString *deletedStrings;
  CompactTable_DeletedString *deletedStringsLast; // the list's last entry, null when it is empty
  int32_t textLimit;
  struct Url *source;
  CompactTable_Record *keptFirst, *keptLast;
  // Lookup indexes and capacities kept beside the lists.
  int32_t sharedStringCapacity;
  int32_t xfCapacity;
  CompactTable_IndexHash *stringIndex;
  CompactTable_IndexHash *xfIndex;
  CompactTable_KeptStyles *keptStyles; // owned, or null
} CompactTable_Workbook;

/* ---- creation, attachment, destruction ---- */

// Does nothing (0) when *workbook is set; else a new empty workbook with the
// large (OOXML) or binary limits. 16 for a null slot, 1 out of memory.
int CompactTable_Workbook_create(int large, CompactTable_Workbook **workbook);
// Keeps the workbook as the private data of the document's root, which then
// owns it. 16 for a null argument.
int CompactTable_Workbook_addToEdr(CompactTable_Workbook *workbook, Edr *doc);
// The workbook kept on the document, or null.
CompactTable_Workbook *CompactTable_Workbook_retrieveFromEdr(Edr *doc);
// The same for a caller that holds the document's lock.
CompactTable_Workbook *CompactTable_Workbook_retrieveFromEdrLocked(Edr *doc);
// Frees the workbook and all it owns; the tables of its sheets stay but no
// longer name it. Null allowed.
void CompactTable_Workbook_destroy(CompactTable_Workbook *workbook);
// "CompactTable_Workbook" (a new 8-bit string), for document dumps.
char *CompactTable_Workbook_dump(void *workbook);

/* ---- sheets (positions count every record from 0) ---- */

// Null for kind 4 or more or out of memory; the name is copied.
CompactTable_Worksheet *CompactTable_Worksheet_create(int kind, void *content, const uint16_t *name);
int CompactTable_Workbook_addTable(CompactTable_Workbook *workbook, CompactTable *table,
                                   const uint16_t *name, CompactTable_Worksheet **out);
int CompactTable_Workbook_addChart(CompactTable_Workbook *workbook, const uint16_t *name,
                                   CompactTable_Worksheet **out);
int CompactTable_Workbook_addGenericSheet(int kind, CompactTable_Workbook *workbook, void *content,
                                          const uint16_t *name, CompactTable_Worksheet **out);
// Inserts the record at the position with a reference of its own; 19 when
// the list is shorter.
int CompactTable_Workbook_addWorksheetByIndex(CompactTable_Workbook *workbook,
                                              CompactTable_Worksheet *record, int position);
int CompactTable_Workbook_moveWorksheet(CompactTable_Workbook *workbook, int from, int to);
int CompactTable_Workbook_deleteWorksheet(CompactTable_Workbook *workbook, int position);
CompactTable_Worksheet *CompactTable_Workbook_getWorksheetByIndex(CompactTable_Workbook *workbook,
                                                                  int position);
// The same with a reference for the caller.
CompactTable_Worksheet *CompactTable_Workbook_getWorksheetRefByIndex(CompactTable_Workbook *workbook,
                                                                     int position);
CompactTable_Worksheet *CompactTable_Workbook_getTableWorksheetByIndex(CompactTable_Workbook *workbook,
                                                                       int position);
CompactTable_Worksheet *CompactTable_Workbook_getTableWorksheetByPtr(CompactTable_Workbook *workbook,
                                                                     const CompactTable *table);
CompactTable_Worksheet *CompactTable_Workbook_getWorksheetByName(CompactTable_Workbook *workbook,
                                                                 const uint16_t *name);
// Position counting only worksheets and chart sheets: 16 null argument, 8
// for a module or macro sheet, 19 not in the list.
int CompactTable_Workbook_getWorksheetIndex(CompactTable_Workbook *workbook,
                                            const CompactTable_Worksheet *record, uint16_t *index);
int CompactTable_Worksheet_setVisibility(CompactTable_Worksheet *record, int visibility);
// The sheet name (16-bit, NUL-terminated) or null.
const uint16_t *CompactTable_Worksheet_getName(const CompactTable_Worksheet *sheet);
// Drops one reference; frees the record at the last.
void CompactTable_Worksheet_destroy(CompactTable_Worksheet *record);
// Unlinks and destroys the record that holds the table and clears the
// table's workbook.
void CompactTable_Workbook_removeTable(CompactTable *table);
// "Sheet<n>" not yet used by the workbook's naming; owned by the caller.
uint16_t *CompactTable_Workbook_getUniqueNewSheetName(CompactTable_Workbook *workbook);

/* ---- shared strings ---- */

// Finds the first equal entry (text, runs, extra) and adds a reference,
// freeing the offered text and runs, or appends the entry with one
// reference. 16 null argument, 1 out of memory (the offer freed).
int CompactTable_SharedStrings_addString(CompactTable_Workbook *workbook,
                                         CompactTable_SharedString *entry, int32_t *index);
void CompactTable_SharedString_addRef(CompactTable_Workbook *workbook, int32_t index);
// At the last reference the text moves to the deleted strings.
void CompactTable_SharedString_release(CompactTable_Workbook *workbook, int32_t index);
// Appends text (owned) to the deleted strings.
void CompactTable_storeDeletedString(CompactTable_Workbook *workbook, uint16_t *text);
// Replaces the table with entries (an owned array of count entries).
void CompactTable_Workbook_setSst(CompactTable_Workbook *workbook, CompactTable_SharedString *entries,
                                  int32_t count);
// Hands the deleted-string list over (the workbook's becomes empty) and puts
// one back in front of any list gathered since.
CompactTable_DeletedString *CompactTable_Workbook_takeDeletedStrings(CompactTable_Workbook *workbook);
void CompactTable_Workbook_restoreDeletedStrings(CompactTable_Workbook *workbook,
                                                 CompactTable_DeletedString *list);

/* ---- formats, XFs, styles ---- */

// Stores text (owned; freed on failure) at the index. 16 null workbook, 14
// index above the limit, 1 out of memory.
int CompactTable_Workbook_setFormatString(CompactTable_Workbook *workbook, int index, uint16_t *text);
const uint16_t *CompactTable_Workbook_getFormatStringByIndex(const CompactTable_Workbook *workbook,
                                                             int index);
// Index of the first XF equal to xf (search set), else of a new copy; -1 for
// a null argument, out of memory or a full list.
int CompactTable_Workbook_XF_getIndex(CompactTable_Workbook *workbook, const CompactTable_XF *xf,
                                      int search);
// Whether two XFs are equal; own colours count only where their index is
// 240. The fill and border sources are not compared.
int CompactTable_XF_isEqual(const CompactTable_XF *a, const CompactTable_XF *b);
// The shared append behind every XF lookup: 0 and *index, 14 when the list
// is full (0xFFFF stays free to mean none), 1 out of memory. The workbook
// keeps its own copy of the XF's format code.
int CompactTable_Workbook_appendXF(CompactTable_Workbook *workbook, const CompactTable_XF *xf, int *index);
// The first equal XF, or -1.
int CompactTable_Workbook_findXF(CompactTable_Workbook *workbook, const CompactTable_XF *xf);
// The first XF equal to xf apart from the font reference and the own
// format code, or -1.
int CompactTable_Workbook_findXFFormat(CompactTable_Workbook *workbook, const CompactTable_XF *xf);
// Changes the format index of a stored XF, refreshing its cached code.
void CompactTable_Workbook_XF_setFormat(CompactTable_Workbook *workbook, int index, uint16_t ifmt);
// Call after changing a stored XF in place: the lookup index is rebuilt.
void CompactTable_Workbook_xfChanged(CompactTable_Workbook *workbook);
int CompactTable_XF_getRotationAngle(const CompactTable_XF *xf);
// Whether some XF of the workbook turns its text (1), else 0 (also for a
// null workbook): without one no cell's text, or line beside it, slants.
int CompactTable_Workbook_turnsText(const CompactTable_Workbook *workbook);
void CompactTable_XF_setRotationAngle(CompactTable_XF *xf, int degrees);
// The WhiteSpace style value: Wrap or Nowrap.
int CompactTable_XF_getWrap(const CompactTable_XF *xf);
int CompactTable_Workbook_addStyle(CompactTable_Workbook *workbook, uint32_t value);
// The workbook's kept styles, made empty when it has none; null for a null
// workbook or out of memory.
CompactTable_KeptStyles *CompactTable_Workbook_keptStyles(CompactTable_Workbook *workbook);
// Room for one more entry in a kept list of count entries of size bytes
// (capacity grows geometrically): 0, 1 out of memory or too many.
int CompactTable_KeptStyles_reserve(void **list, int32_t *capacity, int32_t count, size_t size);
int CompactTable_createDxfList(CompactTable_Workbook *workbook, int list, int initialCount);
CompactTable_Dxf *CompactTable_addDxf(CompactTable_Workbook *workbook, int list);
CompactTable_Dxf *CompactTable_nthDxf(CompactTable_Workbook *workbook, int list, int index);
CompactTable_Dxf *CompactTable_lastDxf(CompactTable_Workbook *workbook, int list);

/* ---- external sheets ---- */

int CompactTable_Linked_getWorksheetIndex(CompactTable_Workbook *workbook, int externalIndex,
                                          uint16_t *sheet, int *external);
// The worksheet table a reference to another sheet names by its 16-bit
// sheet field: an index into the external-sheet list when the workbook has
// one (a sheet of this workbook, one sheet only), else the sheet's
// position. Null when there is no such worksheet.
CompactTable *CompactTable_Workbook_referencedTable(CompactTable_Workbook *workbook, uint32_t field);
// The worksheet record such a field names (a chart sheet too), or null.
CompactTable_Worksheet *CompactTable_Workbook_referencedWorksheet(CompactTable_Workbook *workbook, uint32_t field);
// The names of the sheets references name, for printing formulas: a
// callback (data a CompactTable_SheetNames) giving the UTF-8 name of the
// sheet the field names, kept in name until the next call; null when the
// field names no single sheet or memory runs out. The caller frees name
// when the printing is done.
typedef struct CompactTable_SheetNames {
  CompactTable_Workbook *workbook;
  char *name;
} CompactTable_SheetNames;
const char *CompactTable_SheetNames_get(void *names, int field);
// *indexes is owned by the caller (null when *count is 0).
int CompactTable_getLinkedWorksheetIndices(CompactTable_Workbook *workbook,
                                           const CompactTable_Worksheet *record, int *count,
                                           int **indexes);
// Adjusts the ranges of the table's attached objects after rows or columns
// were inserted or deleted (change kinds of CompactTable_CellAddress_adjustRange).
int CompactTable_Workbook_updateTableStructure(CompactTable_Workbook *workbook, CompactTable *table,
                                               int change, int position, int count);
