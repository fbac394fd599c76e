// What the .doc writer's table files share among themselves.
#pragma once

#include "libraries/word/export/word_export_tables.h"
#include "libraries/word/export/word_export_objects.h"

// The kept data whose font table the style sheet's font modifiers grow;
// null for a null sheet or one without kept data.
Export_PrivData *Export_Stylesheet_privData(Export_Stylesheet *sheet);
// Appends the modifier of one opcode for the rule; *made 0 when the rule
// does not hold its property.
int Export_modifierOf(Export_Stylesheet *sheet, const struct Edr_StyleRule *rule, uint32_t opcode,
                      Export_Grpprl *list, int *made);

// The document's first style sheet with a reference the caller drops: the
// one the reader kept when there is one (a document lookup adds a reference
// of its own that would outlive the document), else the document's.
struct Edr_StyleSheet *MSWord_Export_firstSheet(struct Edr *document);

// The field type (flt) of a field's code from its keyword (ASCII letters
// in any case, after blanks; "=" an expression); 0 for an unknown keyword.
uint8_t Export_fieldTypeOfCode(const uint16_t *code, int32_t n);

// Little-endian stores.
static inline void Export_put16(uint8_t *b, uint32_t v) {
  b[0] = (uint8_t)v;
  b[1] = (uint8_t)(v >> 8);
}
static inline void Export_put32(uint8_t *b, uint32_t v) {
  Export_put16(b, v);
  Export_put16(b + 2, v >> 16);
}
// Writes bytes at the stream's position; *fc the position, *lcb the count
// once written (each may be null).
int Export_writeTable(Ole_stream *stream, const uint8_t *bytes, uint32_t length, uint32_t *fc, uint32_t *lcb);

// What one save's walks share: the style sheet, the list and bookmark
// writers, the modifiers of the main story's last paragraph and the style
// ids of each section's odd header and odd footer master pages (pairs).
typedef struct MSWord_ExportTables {
  Export_Stylesheet *sheet;
  Export_List *lists;
  Export_Grpprl *lastParaMods;
  int32_t *headerIds;
  int32_t headerIdCount;
} MSWord_ExportTables;

enum { Walk_Text = 1, Walk_Fkp = 2, Walk_Headers = 3 };
enum { Story_Main = 1, Story_Headers = 2, Story_Textboxes = 3, Story_HeaderTextboxes = 4 };
enum { Walk_MaxCells = 64, Walk_MaxDepth = 64 };
// The most cells a row description holds; a longer row's later cells are
// written into its last cell.
enum { Word_MaxRowCells = 63 };

// One walk of a story: the text pass writes its characters, the formatting
// pass counts the same characters into runs, paragraphs, rows and sections.
typedef struct EdrParser_Walk {
  int mode; // Walk_*, 0 once finished
  int story; // Story_*
  MSWord_ExportContext *x;
  struct Edr *doc;
  MSWord_ExportTables *tables;
  // text pass
  Ole_stream *out;
  Export_Plcffld *fields;
  int32_t firstCp; // of the story in its sub-document
  int32_t chars;
  int32_t captured; // style id of a header master page
  // formatting pass
  uint32_t runStart, runEnd, paraStart, paraEnd;
  int32_t cp, sectionStart;
  Export_Grpprl *runMods, *paraMods;
  int inTable;
  int32_t cells;
  int32_t *cellStyles[Walk_MaxCells];
  int32_t paragraphStyle;
  int32_t bookmarkBase; // the story's first cp among all stories
  MSWord_ParagraphPrivData *paragraphData;
  int32_t rowMarkStyle; // the character rule of the next row end mark, 0 for none
  int32_t nextHeaderPair;
  // both
  int objects;   // open object groups
  int inTextbox; // inside a text box of a text-box story
  int pageBreakWritten;
  int32_t cellStart[Walk_MaxDepth];
  int cellDepth;
  int fieldDepth;
} EdrParser_Walk;

// A text walk over story (fields its field table, firstCp its start).
void EdrParser_initialiseText(EdrParser_Walk *walk, MSWord_ExportContext *context, MSWord_ExportTables *tables,
                              int story, Export_Plcffld *fields, int32_t firstCp);
// A formatting walk (context, tables and doc set first) starting at the
// file position; 1 out of memory.
int EdrParser_initialiseFkp(EdrParser_Walk *walk, int story, uint32_t firstFc);
int EdrParser_finaliseFkp(EdrParser_Walk *walk);
int EdrParser_Fkp_setNextRunText(EdrParser_Walk *walk);
int EdrParser_Fkp_setNextParaText(EdrParser_Walk *walk);
// Adds the paragraph's list modifiers (sprmPIlfo, sprmPIlvl) to the
// pending paragraph modifiers; nothing for a paragraph not in a list.
int EdrParser_Fkp_parseList(EdrParser_Walk *walk, struct Edr *document, struct Edr_Object *paragraph);
// One walk of the tree under root (claimed by the caller).
int EdrParser_walk(EdrParser_Walk *walk, struct Edr_Object *root);
// Writes (text walk) or counts (formatting walk) one paragraph mark.
int EdrParser_paragraphMark(EdrParser_Walk *walk);

// Header, footer and text-box stories; mode Walk_Text or Walk_Fkp.
int parseHeaderFooter(MSWord_ExportTables *tables, MSWord_ExportContext *context, int mode);
int parseTextboxText(MSWord_ExportTables *tables, MSWord_ExportContext *context, int story);
int parseTextboxFKP(MSWord_ExportTables *tables, MSWord_ExportContext *context, int story);

// The storage copy, bounded to 32 nested storages.
int MSWord_copyOleDirectoryAt(Ole_docFile *source, uint32_t sourceParent, Ole_docFile *output, uint32_t outputParent,
                              int depth);
