// Saving a workbook as .xlsx. The save walks the source package's
// relationship graph from its root and visits every internal part once:
// what the workbook model owns (the workbook, its sheets, styles, shared
// strings, comments, note drawings, table, pivot and chart ranges) is
// rewritten, most of it by streaming the source part through a filter that
// copies everything and replaces only what the model owns; every other part
// is copied byte for byte; the calculation chain is dropped. Sheets the
// source lacks are written whole. Without a source every part comes from the
// model.
//
// The package is written to a new temporary file beside the target and
// renamed onto it only when complete, so the source (which may be the
// target) is never damaged; a failed save deletes the temporary.
//
// Filters compare local names: the prefix the source binds to its main
// namespace is resolved once at the root, and replacements are written in
// that prefix.
#pragma once

#include <expat.h>
#include <stdint.h>

#include "libraries/spreadsheetml/ssml_internal.h"

struct Opc;
struct Opc_Part;
struct Opc_Rels;
struct File;
struct Url;
struct XmlWriter;
struct CompactTable;

enum {
  Ssml_Save_Err_BadChart = 30474,    // a chart series or reference the writer cannot place
  Ssml_Save_Err_Malformed = 30214    // a source part that is no well-formed XML
};

// One worksheet or chart sheet of the workbook, in workbook order.
typedef struct Ssml_SaveSheet {
  struct CompactTable_Worksheet *sheet;
  uint16_t *relId;           // the workbook relationship naming its part (owned)
  const uint16_t *partName;  // its part in the new package (not owned), null until known
  int written;               // its part has been written
  struct Ssml_SaveSheet *next;
} Ssml_SaveSheet;

// One internal part reached in the source package.
typedef struct Ssml_SavePart {
  uint16_t *name; // absolute (owned)
  int kind;       // Ssml_Rel_*
  Ssml_SaveSheet *owner;
  int dropped;    // reached only from a sheet no longer in the model
  struct Ssml_SavePart *next;
} Ssml_SavePart;

// A shared formula's box, found in one pass over the sheet's formulas.
typedef struct Ssml_SharedBox {
  int32_t index; // -1 empty slot
  int32_t firstRow, firstColumn, lastRow, lastColumn;
} Ssml_SharedBox;

typedef struct Ssml_SaveVmlState {
  char *prefix; // bound to the Excel namespace by the root
  int prefixLength;
  int note;
  int32_t row, column;
  // A binding made on an element inside (some writers bind the prefixes
  // on each shape's elements), in force until the element at localDepth
  // ends.
  char *localPrefix;
  int localLength, localDepth, depth;
} Ssml_SaveVmlState;

typedef struct Ssml_SaveName Ssml_SaveName;

typedef struct Ssml_SaveContext {
  int error;
  Edr *document;
  Kelda_Context *context;
  struct Opc *source;
  struct Opc *destination;
  struct Opc_Rels *workbookRels;
  struct File *sourceFile;
  const struct Url *target;
  Ssml_TextBuffer text;
  struct CompactTable_Workbook *workbook;
  Ssml_WorkbookView *viewsHead, *viewsTail;
  Ssml_SaveSheet *currentSheet;
  Ssml_ElementStack stack;
  int skipping;
  int partFlag;
  int sharedStringsWritten, stylesWritten;
  Ssml_SaveSheet *sheetsHead, *sheetsTail;
  Ssml_SavePart *partsHead, *partsTail;
  void *chartState;
  Ssml_SaveVmlState *vml;
  struct Opc_Part *part;
  struct XmlWriter *writer;
  Ssml_AttachedList definedNames;
  char *pivotBuffer;
  CompactTable_AttachedObject *nextPane;
  // The part being filtered: the prefix its root binds to the main
  // namespace ("" for the default namespace) and a scratch name.
  char *mainPrefix;
  char qualified[64];
  // The main namespace of the source workbook (strict or transitional).
  const char *mainNamespace;
  uint16_t *workbookPart;
  // Shared-formula boxes and array ranges of the current sheet.
  Ssml_SharedBox *boxes;
  int32_t boxCapacity;
  CompactTable_MergeArea *arrays;
  int32_t arrayCount;
  // The skipped element's name and depth, to know its end.
  int skipDepth;
  int depth;
  // Top-left cells corrected by pane writing, committed after success.
  // The defined names gathered from the sheets written.
  struct Ssml_SaveName *names;
  // Each shared string's index in the shared-strings part written (-1 for
  // a string of inline cells), made on first use; null while every string
  // goes into the part at its own index.
  int32_t *stringIndexes;
  int stringsIndexed;
} Ssml_SaveContext;

typedef void (*Ssml_Save_Installer)(XML_Parser parser);

// The number of the workbook's shared strings that go into its
// shared-strings part (those of inline cells stay out).
int32_t Ssml_Save_partStringCount(const struct CompactTable_Workbook *workbook);
// *out: the index in the shared-strings part of the workbook's string at
// index (in range), -1 for a string written inline. 0, or Error_OutOfMemory.
int Ssml_Save_partStringIndex(Ssml_SaveContext *ctx, int32_t index, int32_t *out);

// The save-as callback of .xlsx workbooks.
int Ssml_Save_saveAsCallback(Kelda_Context *ctx, Edr *doc, const struct Url *target);

// The filter toolkit shared by every part writer.
int Ssml_Save_createPart(Ssml_SaveContext *ctx, const uint16_t *partName);
int Ssml_Save_closePart(Ssml_SaveContext *ctx);
int Ssml_Save_parsePart(Ssml_SaveContext *ctx, const uint16_t *partName, Ssml_Save_Installer installer);
int Ssml_Save_startElement(Ssml_SaveContext *ctx, const char *name, const char **attributes);
int Ssml_Save_endElement(Ssml_SaveContext *ctx);
// Writes the buffered text into the element open now (text that stands
// before a child) and empties the buffer.
int Ssml_Save_flushText(Ssml_SaveContext *ctx);
void XMLCALL Ssml_Save_charDataHandler(void *ctx, const char *text, int length);
int Ssml_Save_getNsPrefix(const char **attributes, const char *uri, char **prefix, int *length);
char *Ssml_Save_createElement(const char *prefix, const char *localName);
int Ssml_Save_addContentType(Ssml_SaveContext *ctx, const uint16_t *partName, const char *contentType);
int Ssml_Save_addWorkbookRel(Ssml_SaveContext *ctx, const uint16_t *target, const char *type, struct Opc_Rel **out);

// The local name of an element of the part's main namespace, or null for
// an element of another namespace.
const char *Ssml_Save_localName(Ssml_SaveContext *ctx, const char *name);
// localName in the part's main prefix (valid until the next call).
const char *Ssml_Save_name(Ssml_SaveContext *ctx, const char *localName);
// At a part's root: remembers the prefix its attributes bind to the main
// namespace.
int Ssml_Save_rootPrefix(Ssml_SaveContext *ctx, const char **attributes);
// Stores err in the context when none is stored yet.
void Ssml_Save_fail(Ssml_SaveContext *ctx, int err);
// The end-element handler of filters that copy what they do not skip: the
// end of a skipped element closes the skip, any other is written.
void XMLCALL Ssml_Save_copyEnd(void *user, const char *name);
// Writers' shorthands: an element with attribute pairs (null-ended), and
// an element holding text.
int Ssml_Save_open(Ssml_SaveContext *ctx, const char *localName, const char *const *pairs);
int Ssml_Save_leaf(Ssml_SaveContext *ctx, const char *localName, const char *const *pairs);
int Ssml_Save_textElement(Ssml_SaveContext *ctx, const char *localName, const char *text, int preserve);
int Ssml_Save_close(Ssml_SaveContext *ctx);
// An attribute of the open start tag.
int Ssml_Save_attr(Ssml_SaveContext *ctx, const char *name, const char *value);
int Ssml_Save_attrInt(Ssml_SaveContext *ctx, const char *name, int64_t value);
// A reference "A1" or "A1:B2" (a one-cell range written twice when
// always is set) into out (32 bytes).
void Ssml_Save_rangeText(int32_t firstRow, int32_t firstColumn, int32_t lastRow, int32_t lastColumn, int always,
                         char *out);
// Text as UTF-8 (a new string; null for null text); 1 out of memory.
int Ssml_Save_utf8(const uint16_t *text, char **out);
// 1 when text begins or ends with white space.
int Ssml_Save_needsPreserve(const char *text);

// Gathers the defined-name references the sheet's objects hold; frees
// what was gathered.
int Ssml_Save_gatherDefinedNames(Ssml_SaveContext *ctx, struct CompactTable *table);
void Ssml_Save_freeDefinedNames(Ssml_SaveContext *ctx);

// Part writers.
int Ssml_Save_Stylesheet_savePart(Ssml_SaveContext *ctx, const uint16_t *partName);
int Ssml_Save_Stylesheet_writeFontProps(Ssml_SaveContext *ctx, int fontIndex);
int Ssml_Save_Table_savePart(Ssml_SaveContext *ctx, const uint16_t *partName, int pivot);
int Ssml_Save_Chart_savePart(Ssml_SaveContext *ctx, const uint16_t *partName);
int Ssml_Save_Worksheet_savePart(Ssml_SaveContext *ctx, const uint16_t *partName);
int Ssml_Save_Worksheet_saveUnprocessed(Ssml_SaveContext *ctx);
const uint16_t *Ssml_Save_Workbook_getDefaultName(void);
int Ssml_Save_Workbook_parsePart(Ssml_SaveContext *ctx, const uint16_t *partName);
int Ssml_Save_Workbook_savePart(Ssml_SaveContext *ctx, const uint16_t *partName);
int Ssml_Save_Sst_savePart(Ssml_SaveContext *ctx, const uint16_t *partName);
int Ssml_Save_Comments_savePart(Ssml_SaveContext *ctx, const uint16_t *partName);
int Ssml_Save_Vml_savePart(Ssml_SaveContext *ctx, const uint16_t *partName);

// Number text: mode 2 "%.2f", else "%.15g"; trailing zeros of a fraction
// removed. Returns buffer (32 bytes).
char *Ssml_Save_doubleToStr(double value, int mode, char *buffer);
// The sheet's table, or null.
struct CompactTable *Ssml_Save_table(const Ssml_SaveSheet *sheet);
// The workbook is in the 1904 date system.
int Ssml_Save_is1904(const struct CompactTable_Workbook *workbook);

// For tests: the next save on ctx's engine fails at its rename (1) or while
// writing its first worksheet (2), with error Ssml_Save_InjectedError; other
// engines are untouched. 0, or Error_OutOfMemory.
enum { Ssml_Save_InjectedError = 3607 };
int Ssml_Save_Test_injectFailure(Kelda_Context *ctx, int where);
// The injected error when the next save on ctx's engine is to fail at where
// (the seam then cleared), else 0.
int Ssml_Save_injected(Kelda_Context *ctx, int where);
