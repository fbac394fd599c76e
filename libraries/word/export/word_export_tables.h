// The .doc writer's tables built from the document's style rules and the
// reader's kept data:
// - modifier lists (Export_Grpprl) and the conversion of style properties
//   into character, paragraph, border and section modifiers;
// - the row definition a table row's end mark carries;
// - the font table (Sttbfffn), grown from the fonts the reader kept;
// - the style sheet (STSH), every style written as its differences from
//   its base;
// - the formatted disk pages of runs and paragraphs with their bin tables,
//   and the section descriptors with their SEPXs;
// - the list definitions and overrides (PlcfLst, PlfLfo, SttbListNames).
// Every field is packed little-endian byte by byte; in-memory records are
// never written as they lie. The save driver creates the writers, feeds
// them in text order and writes their tables into the output's streams.
#pragma once

#include <stdint.h>

#include "libraries/word/word_export.h"
#include "libraries/word/word_lists.h"
#include "libraries/word/word_privdata.h"

struct Edr;
struct Edr_StyleRule;
struct Edr_StyleSheet;

enum {
  Export_Err_NoRowRule = Word_Err_NoRowRule,
  Export_PageSize = 512,
  Export_MaxPagePapx = 487,    // longer paragraph lists go to the "Data" stream
  Export_MaxChpx = 255,        // a CHPX's count is one byte
  Export_MaxTabs = 64,         // tab stops one paragraph carries
  Export_MaxColumns = 45,      // columns one section carries
  Export_MaxW2000ShadedCells = 25,
  Export_MaxFfn = 170          // the largest FFN a reader takes (cbFfnM1 169)
};

// ---- modifier lists.

typedef struct Export_Grpprl {
  uint32_t length;
  uint8_t *bytes;
} Export_Grpprl;

int Export_Grpprl_create(Export_Grpprl **list);
void Export_Grpprl_destroy(Export_Grpprl *list);
void Export_Grpprl_removeAll(Export_Grpprl *list);
void Export_Grpprl_get(const Export_Grpprl *list, const uint8_t **bytes, uint32_t *length);
int Export_Grpprl_addPrl(Export_Grpprl *list, const uint8_t *bytes, uint32_t length);
int Export_Grpprl_append(Export_Grpprl *list, const Export_Grpprl *other);
int Export_Grpprl_copy(const Export_Grpprl *list, Export_Grpprl **copy);
// 0 when both hold the same bytes.
int Export_Grpprl_cmp(const Export_Grpprl *a, const Export_Grpprl *b);

// The opcodes the style sheet asks for, zero-terminated, in writing order.
extern const uint32_t chpSprms[];
extern const uint32_t papSprms[];
// The 17 Word colours (red, green, blue, alpha).
extern const uint8_t standardColor[17][4];
// The index of the first standard colour equal to all four bytes, or 17.
int exportStandardColor(const uint8_t colour[4]);

// Document lengths (16.16 inches) in Word units, halves rounded up.
int32_t Export_toTwips(int32_t length);
int32_t Export_toHalfPoints(int32_t length);
int32_t Export_toEighthPoints(int32_t length);

typedef struct Export_Stylesheet Export_Stylesheet;

// Appends, for each opcode of the list whose property the rule holds, its
// modifier. The style sheet gives the font table (null: font modifiers are
// not written).
int Export_Stylesheet_parseSprm(Export_Stylesheet *sheet, const struct Edr_StyleRule **rule, const uint32_t *opcodes,
                                Export_Grpprl *list);
// The Word 97 border of the rule's side (opcode 0x6424-0x6427), 0 without
// a width; always 0.
int Export_Stylesheet_parseBrc(const struct Edr_StyleRule *rule, uint32_t opcode, uint32_t *brc);
int Export_Stylesheet_parseRawBrc(const struct Edr_StyleRule *rule, int32_t styleType, int32_t colourType,
                                  int32_t widthType, uint32_t *brc);
// The section modifiers of a section rule (or of its header rule) in a new
// buffer the caller frees.
int MSWord_convertEdrPropertyToSepx(const struct Edr_StyleRule *rule, uint8_t **buffer, uint32_t *length,
                                    int isHeaderRule);
// Appends bytes to a buffer whose length stays within 16 bits; 1 out of
// memory, 8 when the total would pass 65535.
int MSWord_exportAppendBuffer(const uint8_t *bytes, uint32_t length, uint8_t **buffer, uint32_t *bufferLength);

// ---- table rows.

// The row description (modifiers) of a row whose rule is named rowSelector
// and whose cells' rules are named by the zero-terminated lists
// cellSelectors[0..cellCount-1]. *buffer is new (caller frees).
int MSWord_builtSprmTDefTable(MSWord_ExportContext *writer, struct Edr *document, int32_t rowSelector,
                              const int32_t *const *cellSelectors, int32_t cellCount, uint8_t **buffer,
                              uint32_t *length);

// ---- fonts.

// The index of the font named exactly name, appended when new.
int MSWord_Export_appendFontList(Export_PrivData *data, const uint16_t *name, int32_t *index);
// Writes Sttbfffn at the table stream's position; nothing without fonts.
int MSWord_exportFontInfo(MSWord_ExportContext *context);

// ---- the style sheet.

typedef struct Export_Stshi Export_Stshi;
typedef struct Export_Std Export_Std;

int Export_Stshi_create(Export_Stshi **header);
void Export_Stshi_destroy(Export_Stshi *header);
void Export_Stshi_setCstd(Export_Stshi *header, uint16_t value);
uint16_t Export_Stshi_getCstd(const Export_Stshi *header);
void Export_Stshi_setCbSTDBaseInFile(Export_Stshi *header, uint16_t value);
void Export_Stshi_setFStdStylenamesWritten(Export_Stshi *header, int on);
void Export_Stshi_setStiMaxWhenSaved(Export_Stshi *header, uint16_t value);
void Export_Stshi_setIstdMaxFixedWhenSaved(Export_Stshi *header, uint16_t value);
uint16_t Export_Stshi_getIstdMaxFixedWhenSaved(const Export_Stshi *header);
void Export_Stshi_setNVerBuiltInNamesWhenSaved(Export_Stshi *header, uint16_t value);
void Export_Stshi_setRgFtc(Export_Stshi *header, int index, uint16_t font);
uint16_t Export_Stshi_getRgFtc(const Export_Stshi *header, int index);
int Export_Stshi_writeSTSHI(const Export_Stshi *header, Ole_stream *stream, uint32_t *fc, uint32_t *lcb);

int Export_Std_create(Export_Std **std);
void Export_Std_destroy(Export_Std *std);
void Export_Std_setSti(Export_Std *std, uint16_t sti);
uint16_t Export_Std_getSti(const Export_Std *std);
void Export_Std_setSgc(Export_Std *std, uint16_t sgc);
void Export_Std_setIstdBase(Export_Std *std, uint16_t istd);
void Export_Std_setIstdNext(Export_Std *std, uint16_t istd);
void Export_Std_setGrfstd(Export_Std *std, uint16_t flags);
// The 8 bytes of the longer (18-byte) header; null for the 10-byte one.
void Export_Std_setLaterHeader(Export_Std *std, const uint8_t *later);
// Each takes the list (also on failure); at most two lists.
int Export_Std_addPapxUpx(Export_Std *std, uint16_t istd, Export_Grpprl *list);
int Export_Std_addChpxUpx(Export_Std *std, Export_Grpprl *list);
// The lists as a source held them (count lists, each a 16-bit length and
// its bytes, back to back), taken (also on failure), written in place of
// any added list.
int Export_Std_setUpxAsRead(Export_Std *std, uint8_t *lists, uint32_t length, uint32_t count);
int Export_Std_setXstzName(Export_Std *std, const uint16_t *name);
int Export_Std_writeSTD(Export_Std *std, Ole_stream *stream, uint32_t *fc, uint32_t *lcb);

// writer: its document, its kept data (privData) and its table stream.
int Export_Stylesheet_create(MSWord_ExportContext *writer, Export_Stylesheet **sheet);
void Export_Stylesheet_destroy(Export_Stylesheet *sheet);
int Export_Stylesheet_add(Export_Stylesheet *sheet, uint16_t sti, const uint16_t *name, int32_t paragraphSelector,
                          int32_t characterSelector, uint16_t *istd);
// The style's index, or 4095.
uint16_t Export_Stylesheet_find(const Export_Stylesheet *sheet, uint16_t sti, const uint16_t *name,
                                int32_t paragraphSelector, int32_t characterSelector);
// The writer's default tab width in twips (720 unless the document says).
int32_t Export_Stylesheet_getDefaultTabWidth(const Export_Stylesheet *sheet);
// The rule named selector in the document's first style sheet, or null.
const struct Edr_StyleRule *MSWord_Export_findStyleRule(struct Edr *document, int32_t selector);
int Export_Stylesheet_buildGrpprl(Export_Stylesheet *sheet, int sgc, int32_t selector, Export_Grpprl *list);
int Export_Stylesheet_diff(Export_Stylesheet *sheet, uint16_t baseIndex, int32_t paragraphSelector,
                           int32_t characterSelector, Export_Grpprl *list);
// A run's character modifiers under the paragraph style baseIndex: with a
// character style (characterStyle, the index of one) it starts with that
// style (sprmCIstd) and holds the run's differences from the paragraph
// style with the character style over it; with none (4095, or an index
// that is no character style) it is Export_Stylesheet_diff's.
int Export_Stylesheet_diffRun(Export_Stylesheet *sheet, uint16_t baseIndex, uint16_t characterStyle,
                              int32_t characterSelector, Export_Grpprl *list);
int Export_Stylesheet_compare(Export_Stylesheet *sheet, const struct Edr_StyleRule *baseRule,
                              const struct Edr_StyleRule *rule, const uint32_t *opcodes, Export_Grpprl *list);
int Export_Stylesheet_write(Export_Stylesheet *sheet, Ole_stream *stream, uint32_t *fc, uint32_t *lcb);
// The list writer that the list overrides of styles kept as read are
// written into (none: they are written as no list).
void Export_Stylesheet_setLists(Export_Stylesheet *sheet, struct Export_List *lists);
// 1 when the style as read, or the base it takes it from, puts its
// paragraphs in a list.
int Export_Stylesheet_styleHasList(const Export_Stylesheet *sheet, uint16_t istd);

// ---- formatting pages, bin tables and sections.

typedef struct Export_Bte Export_Bte;

int MSWord_ExpMgr_FKP_addCHPX(MSWord_ExportContext *context, uint32_t fcStart, uint32_t fcEnd, uint32_t length,
                              const uint8_t *modifiers);
int MSWord_ExpMgr_FKP_addPAPX(MSWord_ExportContext *context, uint32_t fcStart, uint32_t fcEnd, const uint8_t phe[12],
                              uint32_t length, const uint8_t *modifiers);
int MSWord_ExpMgr_FKP_writeChpxBufferToStream(MSWord_ExportContext *context);
int MSWord_ExpMgr_FKP_writePapxBufferToStream(MSWord_ExportContext *context);
int writeFkpBufferToStream(Ole_stream *stream, const uint8_t *page, uint32_t offset);

int Export_Bte_create(MSWord_ExportContext *context, Export_Bte **table);
int Export_Bte_addEntry(Export_Bte *table, uint32_t fcStart, uint32_t fcEnd, uint32_t page);
int Export_Bte_writePlcfBte(const Export_Bte *table, Ole_stream *stream, uint32_t *fc, uint32_t *lcb);
void Export_Bte_destroy(Export_Bte *table);

int MSWord_ExpMgr_addSED(MSWord_ExportContext *context, int32_t startCp, int32_t endCp, MSWord_ExportSED **sed);
int MSWord_ExpMgr_Sepx_addSepx(MSWord_ExportSED *sed, uint32_t length, const uint8_t *modifiers);
int MSWord_ExpMgr_Sepx_writeSepxBufferToStream(MSWord_ExportContext *context);
// Writes the section table (Plcfsed) at the table stream's position.
int MSWord_ExpMgr_writePlcfsed(MSWord_ExportContext *context, uint32_t *fc, uint32_t *lcb);

// ---- lists.

typedef struct Export_List Export_List;
typedef struct Export_Lfo Export_Lfo;
typedef struct Export_LfoLvl Export_LfoLvl;

// tables: the save's export tables (unused here, may be null).
int Export_List_create(MSWord_ExportContext *context, void *tables, Export_List **list);
void Export_List_destroy(Export_List *list);
// Each takes the object (also on failure).
int Export_List_addLst(Export_List *list, Export_Lst *definition);
int Export_List_addLfo(Export_List *list, Export_Lfo *override);
Export_Lst *Export_List_findLstById(const Export_List *list, int32_t id);
Export_Lst *Export_List_findLstByLsid(const Export_List *list, int32_t lsid);
int32_t Export_List_findLfoIndex(const Export_List *list, const Export_Lfo *override);
int32_t Export_List_getNoOfLfo(const Export_List *list);
Export_Lfo *Export_List_getLfoByIndex(const Export_List *list, int32_t index);
// The written override (1-based, 0 when none yet) that stands for the
// source's override ilfo, with the levels (bit L for level L) already
// decided on it.
int32_t Export_List_getSourceLfo(const Export_List *list, int32_t ilfo, uint16_t *levels);
// Records that the source's override ilfo is written as override index;
// 0, 1 on out of memory, 8 for an index or ilfo out of range.
int Export_List_setSourceLfo(Export_List *list, int32_t ilfo, int32_t index, uint16_t levels);
// 1 when some source override is written as override index.
int Export_List_isLfoClaimed(const Export_List *list, int32_t index);
// New modifier bytes (caller frees).
int Export_List_getSprmPIlfo(const Export_List *list, uint16_t ilfo, uint8_t **bytes, uint32_t *length);
int Export_List_getSprmPIlvl(const Export_List *list, int level, uint8_t **bytes, uint32_t *length);
void Export_List_initialiseDefaultLst(const Export_List *list, Export_Lst *definition);
void Export_List_initialiseDefaultLfo(const Export_List *list, Export_Lfo *override);
void Export_List_initialiseDefaultLvl(const Export_List *list, Export_Lvl *level);
int Export_List_convertLvlfToLvl(const Export_Lvl *source, Export_Lvl *level);
int Export_List_writeRgLst(Export_List *list, Ole_stream *stream, uint32_t *fc, uint32_t *lcb);
int Export_List_writeHpllfo(Export_List *list, Ole_stream *stream, uint32_t *fc, uint32_t *lcb);
int Export_List_writeSttbListNames(Export_List *list, Ole_stream *stream, uint32_t *fc, uint32_t *lcb);

int Export_Lfo_create(Export_Lfo **override);
void Export_Lfo_destroy(Export_Lfo *override);
void Export_Lfo_setLsid(Export_Lfo *override, int32_t lsid);
int32_t Export_Lfo_getLsid(const Export_Lfo *override);
// Stores the level override for level 1-9 (taken) and counts it.
int Export_Lfo_addLfoLvl(Export_Lfo *override, int level, Export_LfoLvl *levelOverride);
Export_LfoLvl *Export_Lfo_getLfoLvl(const Export_Lfo *override, int level);
Export_LfoLvl *Export_Lfo_getNthLfoLvl(const Export_Lfo *override, int index);
uint8_t Export_Lfo_getClfolvl(const Export_Lfo *override);
int Export_Lfo_pack(const Export_Lfo *override, uint8_t **bytes, uint32_t *length);
void Export_Lfo_dump(const Export_Lfo *override);

int Export_LfoLvl_create(Export_LfoLvl **levelOverride);
int Export_LfoLvl_copy(const Export_LfoLvl *levelOverride, Export_LfoLvl **copy);
void Export_LfoLvl_destroy(Export_LfoLvl *levelOverride);
void Export_LfoLvl_setIStartAt(Export_LfoLvl *levelOverride, int level, int32_t value);
// Takes the level.
void Export_LfoLvl_setLvl(Export_LfoLvl *levelOverride, int level, Export_Lvl *value);
Export_Lvl *Export_LfoLvl_getLvl(const Export_LfoLvl *levelOverride);
int Export_LfoLvl_getILvl(const Export_LfoLvl *levelOverride);
int Export_LfoLvl_isfFormatting(const Export_LfoLvl *levelOverride);
int Export_LfoLvl_isfStartAt(const Export_LfoLvl *levelOverride);
int32_t Export_LfoLvl_getIStartAt(const Export_LfoLvl *levelOverride);
int Export_LfoLvl_pack(const Export_LfoLvl *levelOverride, uint8_t **bytes, uint32_t *length);
