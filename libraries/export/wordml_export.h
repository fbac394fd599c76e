// The .docx writer and what the .docx reader installs with it.
//
// A .docx document is saved back into a package: the writer reopens the
// package the document was read from, copies every part it does not edit
// byte for byte, and writes the main document part, the numbering part and
// the header and footer parts again from the document tree and the records
// the reader left on it (wordml_records.h). The output goes to a new
// temporary file in the target's folder, renamed over the target only when
// complete, so a failed save leaves target and source as they were.
//
// The pieces: this file's save entry and shared XML helpers
// (wordml_export.cpp), the property writers and value maps
// (wordml_export_props.cpp), the block-level traversal with paragraphs,
// runs, text, fields, hyperlinks and sections (wordml_export_blocks.cpp),
// tables (wordml_export_tables.cpp), numbering, headers and footers
// (wordml_export_parts.cpp) and drawings (wordml_export_drawing.cpp).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/platform/error.h"

struct Kelda_Context;
struct Edr;
struct Edr_Object;
struct Url;
struct Word_Edit;
struct XmlWriter;
struct Opc;
struct File;
struct Opc_Part;
struct Opc_Rels;
struct Opc_Rel;
struct Styles;
struct Numbering;
struct Settings;
struct Theme;
struct RunPr;
struct ParagraphPr;
struct SectionPr;
struct Numbering_Lvl;

enum {
  WordML_Export_Error_NoWriter = 0x611, // the document cannot be saved in its own format
  WordML_Export_Error_NotDocx = 9,      // the document did not come from the .docx reader
  WordML_Export_Error_NoImage = 1577    // an inserted picture without an image object
};

// A master page (header or footer group) a section names, claimed before
// the save takes the document's read lock.
typedef struct ExportMaster {
  int32_t number;
  int kind; // 0 header, 1 footer
  struct Edr_Object *group;
} ExportMaster;

// The record of one save, handed to every writer.
typedef struct ExportInfo {
  struct Edr *document;           // borrowed
  struct Kelda_Context *context;  // borrowed
  struct Url *sourceUrl;          // owned
  struct Url *targetUrl;          // owned: the temporary file written
  struct Opc *sourcePackage;      // owned
  struct Opc *targetPackage;      // owned
  struct Styles *styles;          // borrowed from the document record
  struct Numbering *numbering;    // borrowed, may be null
  struct Settings *settings;      // borrowed
  struct Theme *theme;            // borrowed
  ExportMaster *masters;          // owned, claimed groups
  int32_t masterCount;
  struct File *sourceFile;        // owned
  struct File *targetFile;        // owned
  const uint16_t *mainPartName;   // borrowed during the save
  const uint16_t *writingPartName; // the part being written (new media go beside it)
  int32_t drawingCounter;         // drawing ids for groups without one
  const uint16_t *package;        // borrowed: the pack URI the document was read from, or null
} ExportInfo;

// The save-as callback of .docx documents: writes the document as a
// package at target. 16 on a null argument, 9 when the document carries no
// .docx record; the file, package and writer errors otherwise. The target is
// replaced only on success.
int WordML_Export_save(struct Kelda_Context *context, struct Edr *document, const struct Url *target);
// Writes the main document part into part. 16 on a null argument.
int WordML_Export_documentPart(ExportInfo *info, struct Opc_Part *part, struct Opc_Rels *newRels,
                               struct Opc_Rels *sourceRels);
// Destroys the URL copies and both packages and frees info; the result of
// finishing the target package. Null gives 0.
int ExportInfo_finalise(ExportInfo *info);

// A new NUL-terminated UTF-8 copy of a 16-bit string, with the characters
// XML cannot hold left out (see Export_filterUnicode). 16, 1.
int Export_getUtf8FromUnicode(const uint16_t *string, char **text);
// The same for an 8-bit UTF-8 string taken from the document.
int Export_getCleanUtf8(const char *text, char **out);
// Copies count units of text into out (which has room for count units),
// dropping C0 controls other than tab, line feed, vertical tab and carriage
// return, U+FFFE and U+FFFF, and turning lone surrogates into U+FFFD; the
// number of units written.
size_t Export_filterUnicode(const uint16_t *text, size_t count, uint16_t *out);
// Declares the seven prefixes every rewritten part's root carries. 16.
int Export_writeXmlNamespace(struct XmlWriter *writer);
// One complete empty element with count name/value pairs. 16 for a null
// writer or name, 8 for a negative count, the writer's code otherwise (a
// null value fails with 16).
int Export_writeElementWithAttrs(struct XmlWriter *writer, const char *name, int count, ...);
// Writes, on the root element just started, every namespace declaration
// and the mc:Ignorable list of the source part's root that the seven
// standard ones do not already make, so that kept markup stays
// well-formed. A missing source part writes nothing.
int Export_writeSourceNamespaces(ExportInfo *info, struct XmlWriter *writer, const uint16_t *sourcePartName);

// The object's private record when its destroy function is destroy (so of
// that record type), else null.
void *Export_privateRecord(struct Edr *document, struct Edr_Object *object, void (*destroy)(void *, struct Edr_Object *, uint32_t));

// Adds a relationship to newRels under the lowest id "rIdN" that neither
// set holds, and the same to sourceRels (when given) so that later ids
// stay distinct in both. out (may be null) gets the new set's entry.
int Export_addRelFreeInBoth(struct Opc_Rels *newRels, struct Opc_Rels *sourceRels, const uint16_t *target,
                            const uint16_t *type, int mode, const struct Url *url, struct Opc_Rel **out);

// ---- property writers and value maps ----

int Export_RunPr_write(const struct RunPr *runPr, struct XmlWriter *writer);
// The same with the property elements kept as read (an XmlTree whose root
// holds them, or null) among them, each where the schema puts it.
int Export_RunPr_writeKept(const struct RunPr *runPr, const void *kept, struct XmlWriter *writer);
// Writes the elements a kept tree's root holds (an XmlTree, null for none),
// as they were read.
int Export_writeKeptElements(const void *kept, struct XmlWriter *writer);
int Export_ParagraphPr_write(const struct ParagraphPr *pPr, const struct RunPr *markRPr,
                             const struct SectionPr *sectPr, struct XmlWriter *writer);
int Export_SectionPr_write(const struct SectionPr *sectPr, struct XmlWriter *writer);
// A tracked change's attributes (each null when absent).
typedef struct Export_Revision {
  const char *id, *author, *date;
} Export_Revision;
// Starts a w:del (or a w:ins) with the change's attributes (an id of 0 and
// an empty author stand in for missing ones) and leaves it open.
int Export_Deletion_start(const Export_Revision *deletion, struct XmlWriter *writer);
int Export_Insertion_start(const Export_Revision *insertion, struct XmlWriter *writer);
// Export_ParagraphPr_write for a paragraph whose mark is a tracked
// insertion or deletion (markInsertion, markDeletion null: it is not).
int Export_ParagraphPr_writeMarked(const struct ParagraphPr *pPr, const struct RunPr *markRPr,
                                   const Export_Revision *markInsertion, const Export_Revision *markDeletion,
                                   const struct SectionPr *sectPr, struct XmlWriter *writer);
// The same with the paragraph's and its mark's property elements kept as
// read (XmlTrees whose roots hold them, or null) among them.
int Export_ParagraphPr_writeKept(const struct ParagraphPr *pPr, const void *kept, const struct RunPr *markRPr,
                                 const void *markKept, const Export_Revision *markInsertion,
                                 const Export_Revision *markDeletion, const struct SectionPr *sectPr,
                                 struct XmlWriter *writer);

const char *Export_Schema_MapSt_numberFormat(int32_t value);
const char *Export_Schema_MapSt_multiLevelType(int32_t value);
const char *Export_Schema_MapSt_onOff(int32_t value);
const char *Export_Schema_MapSt_levelSuffix(int32_t value);
const char *Export_Schema_MapSt_underline(int32_t value);
const char *Export_Schema_MapSt_verticalAlign(int32_t value);
const char *Export_Schema_MapSt_tabJc(int32_t value);
const char *Export_Schema_MapSt_tabTlc(int32_t value);
const char *Export_Schema_MapSt_lineSpacingRule(int32_t value);
const char *Export_Schema_MapSt_jc(int32_t value);
const char *Export_Schema_MapSt_tblLayoutType(int32_t value);
const char *Export_Schema_MapSt_hAnchor(int32_t value);
const char *Export_Schema_MapSt_xAlign(int32_t value);
const char *Export_Schema_MapSt_yAlign(int32_t value);
const char *Export_Schema_MapSt_tblWidth(int32_t value);
const char *Export_Schema_MapSt_border(int32_t value);
const char *Export_Schema_MapSt_themeColor(int32_t value);
const char *Export_Schema_MapSt_highlightColor(int32_t value);
const char *Export_Schema_MapSt_theme(int32_t value);
const char *Export_Schema_MapSt_hint(int32_t value);
const char *Export_Schema_MapSt_Shd(int32_t value);
const char *Export_Schema_MapSt_merge(int32_t value);
const char *Export_Schema_MapSt_verticalJc(int32_t value);
// Formatting maps: write into buffer (size bytes) and return it; null for a
// null buffer (and, for cnf, a value of 4096 or more or size 12 or less).
char *Export_Schema_MapSt_cnf(uint32_t value, char *buffer, size_t size);
char *Export_Schema_MapSt_uCharHexNumber(uint32_t value, char *buffer, size_t size);
char *Export_Schema_MapSt_hexColor(int32_t isAuto, uint32_t rgb, char *buffer, size_t size);
char *Export_Schema_MapSt_decimalNumber(int32_t value, char *buffer, size_t size);
// A 16.16 length in inches as twips, rounded half up and truncated toward
// zero, computed in 64 bits.
char *Export_Schema_MapSt_signedTwipsMeasure(int32_t value, char *buffer, size_t size);

// ---- block-level writers ----

// The state of one block-level traversal.
typedef struct BlockWriterContext {
  ExportInfo *info;
  struct XmlWriter *writer;
  struct Opc_Rels *newRels;
  struct Opc_Rels *sourceRels;
  const struct SectionPr *pendingSection;
  void *currentParagraph; // Wordml_Paragraph of the open paragraph, or null
  int paragraphOpen;      // a w:p is open
  int heldOpen;
  int rootIsSection;
  int sectionWritten;    // the pending section's w:sectPr went into a paragraph
  struct Edr_Object *root;
  int32_t openText;      // elements a text object left open (0 or 1)
} BlockWriterContext;

// Writes the subtree under root (root included). 16, 8 for a null root.
int WordML_Export_blockLevelWriter(ExportInfo *info, struct Edr_Object *root, struct XmlWriter *writer,
                                   struct Opc_Rels *newRels, struct Opc_Rels *sourceRels);
int WordML_Export_paragraphWriter(BlockWriterContext *context, struct Edr_Object *paragraph);
int WordML_Export_sectionWriter(BlockWriterContext *context, struct Edr_Object *section);
int WordML_Export_textRunWriter(BlockWriterContext *context, struct Edr_Object *run, int *skip);
int Wordml_Export_closeTextRunWriter(BlockWriterContext *context, struct Edr_Object *run);
int WordML_Export_textWriter(BlockWriterContext *context, struct Edr_Object *text, struct XmlWriter *writer);
// Field groups: the group's private data, when present, is the field
// instruction as UTF-8 text.
int Export_Field_writeFieldBegin(BlockWriterContext *context, struct Edr_Object *field);
int Export_Field_writeFieldEnd(BlockWriterContext *context, struct Edr_Object *field);

// ---- tables ----

int WordML_Export_tablePr(ExportInfo *info, struct Edr_Object *group, struct XmlWriter *writer);
int WordML_Export_tableRowWriter(ExportInfo *info, struct Edr_Object *row, struct XmlWriter *writer);
int WordML_Export_tableCellWriter(ExportInfo *info, struct Edr_Object *cell, struct XmlWriter *writer);

// ---- numbering, headers and footers ----

int Export_Numbering_write(const struct Numbering *numbering, struct XmlWriter *writer);
int Export_Numbering_writeLvl(int index, const struct Numbering_Lvl *level, struct XmlWriter *writer);
int Export_Numbering_generatePart(ExportInfo *info, const uint16_t *partName);
int Export_Header_create(ExportInfo *info, struct Opc_Rels *newRels);

// ---- drawings and pictures ----

int WordML_Export_Drawing(ExportInfo *info, struct Edr_Object *group, int32_t groupType, struct XmlWriter *writer,
                          struct Opc_Rels *newRels, struct Opc_Rels *sourceRels);
int WordML_Export_Picture(ExportInfo *info, struct Edr_Object *group, struct XmlWriter *writer,
                          struct Opc_Rels *newRels, struct Opc_Rels *sourceRels);
int EdrParser_WordMl_isSelectable(struct Edr *document, struct Edr_Object *object, int *selectable);
int EdrParser_WordMl_TextObj_isEditable(struct Edr *document, struct Edr_Object *object, int *editable);

// ---- what the reader installs for editing ----

// Installs the .docx list handler in the edit context's list slots
// (nothing for null).
void Wordml_Edit_registerListHandler(struct Word_Edit *edit);
// Registers the .docx edit callbacks on the document.
int WordML_Edit_addDocumentCallbacks(struct Edr *document);

// Test hook: the next save on ctx's engine fails with 0x7FFF0000 + where
// after writing its parts (1) or before the rename (2); 0 clears it. Other
// engines are untouched. 0, or Error_OutOfMemory.
int WordML_Export_Test_injectFailure(struct Kelda_Context *ctx, int where);
