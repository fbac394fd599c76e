// Numbered and bulleted lists of a .doc file. Word 97 files describe them
// in two tables of the table stream: the list definitions (each with one or
// nine level definitions) and the list overrides that paragraphs name
// through their ilfo and ilvl. Word 6/95 files number per paragraph (ANLD)
// and per section (OLST); they get four fixed lists into which their
// numbering is converted. The model keeps each list's running numbers;
// MSWord_listNumber gives the number text a paragraph shows and the
// character properties it is shown in.
//
// Every count and offset of the tables is bounded by the bytes read: a
// level's fixed part, its property lists and its text are read through a
// bounded cursor, levels of 9 or more are ignored.
#pragma once

#include <stdint.h>

#include "libraries/word/word_doc_info.h"

typedef struct ListLevel {
  int32_t iStartAt;
  uint8_t nfc;
  uint8_t flags; // jc:2 fLegal fNoRestart fPrev fPrevSpace fWord6
  uint8_t rgbxchNums[9];
  uint8_t ixchFollow;
  int32_t dxaSpace, dxaIndent;
  uint16_t cbGrpprlChpx, cbGrpprlPapx;
  uint16_t textLength;
  uint8_t *grpprlChpx; // 16-bit length first; null when none
  uint8_t *grpprlPapx;
  uint16_t *text;      // textLength units; null when empty
} ListLevel;

enum { ListLevel_fLegal = 4, ListLevel_fNoRestart = 8, ListLevel_fPrev = 16, ListLevel_fPrevSpace = 32, ListLevel_fWord6 = 64 };

typedef struct LfoLevelOverride {
  int32_t iStartAt;
  uint8_t flags; // ilvl:4 fStartAt fFormatting
  ListLevel *level;
} LfoLevelOverride;

typedef struct LevelListEntry {
  int32_t lsid, tplc;
  uint16_t rgistd[9];
  uint8_t flags; // fSimpleList fRestartHdn
  ListLevel *levels[9];
  int32_t numbers[9];
  uint8_t shown[9];
  const LfoLevelOverride *override[9]; // in force at each level
  int32_t firstIndentCount, firstIndentBefore, firstIndentAfter;
} LevelListEntry;

typedef struct LfoEntry {
  int32_t lsid;
  uint8_t clfolvl;
  LfoLevelOverride overrides[9];
} LfoEntry;

typedef struct WordLists {
  LevelListEntry *lists;
  int32_t listCount;
  LfoEntry *lfos;
  int32_t lfoCount;
} WordLists;

// Reads both tables into info->lists (created on demand); the first error.
int buildLists(wordDocInfo *info);
int createLevelList(wordDocInfo *info);
int createLfoList(wordDocInfo *info);
void destroyLevelList(wordDocInfo *info);
void destroyLfoList(wordDocInfo *info);
void destroyListLevel(ListLevel *level);
int copyListLevel(const ListLevel *level, ListLevel **copy);
int getListLevelIndex(int32_t lsid, int32_t *index, wordDocInfo *info);
int resetListNumbering(int32_t list, wordDocInfo *info);
int resetListLevelNumbering(int32_t list, int level, wordDocInfo *info);
// Converts a Word 6 ANLD into level `level` of the list whose lsid is
// that of override number `lfo` (counted from 1).
int convertAnldToLvlf(const WordANLD *anld, int lfo, int level, wordDocInfo *info);
// The number in the numbering format of nfc, NUL-terminated (owned).
int getListLevelNumberText(int32_t number, int nfc, uint16_t **text);

// The list override (1-based, 0xFFFF none) and level of a paragraph.
int getListAndLevel(const WordPAP *pap, wordDocInfo *info, int *ilfo, int *ilvl);
// The number of a numbered paragraph: its text (NUL-terminated, owned) and
// the level's character and paragraph property lists (pointers into the
// model, 16-bit length first, null when none). Both texts null for a
// paragraph without a number. The level's running number advances.
int MSWord_listNumber(const WordPAP *pap, wordDocInfo *info, uint16_t **text, const uint8_t **grpprlChpx,
                      const uint8_t **grpprlPapx);
// The next number at the paragraph's level repeats the current one.
int MSWord_Paragraph_reuseLastNumbering(const WordPAP *pap, wordDocInfo *info);

// ---- the portable list objects the paragraph builder, the list editor and
// the writer exchange. Levels and lists are addressed from 1 (level 1-9,
// rgistd and rgbxchNums positions 1-9); a missing object reads as 0.
typedef struct Export_Lvl {
  uint8_t flags; // jc:2 fLegal fNoRestart fPrev fPrevSpace fWord6
  uint8_t nfc;
  uint8_t rgbxchNums[9];
  uint8_t ixchFollow;
  uint8_t cbGrpprlChpx, cbGrpprlPapx;
  uint16_t reserved;
  int32_t iStartAt, dxaSpace, dxaIndent;
  uint8_t *grpprlPapx, *grpprlChpx; // owned, no length prefix
  uint16_t *xst;                    // owned
  uint16_t cch;
} Export_Lvl;

typedef struct Export_Lst {
  int32_t id;
  uint8_t flags; // fSimpleList, fRestartHdn, bit 4 set on creation
  uint8_t spare;
  uint16_t rgistd[9];
  int32_t lsid, tplc;
  Export_Lvl *levels[9];
} Export_Lst;

int Export_Lvl_create(Export_Lvl **out);
void Export_Lvl_destroy(Export_Lvl *level);
int Export_Lvl_copy(const Export_Lvl *level, Export_Lvl **copy);
// 2 when the levels number differently (format, alignment, legal and
// restart flags, follow, property lists, text or placeholders), 1 when
// only the start differs, 0 when equal.
int Export_Lvl_cmp(const Export_Lvl *a, const Export_Lvl *b);
// The file form (owned bytes, caller frees); 1 on out of memory.
int Export_Lvl_pack(const Export_Lvl *level, uint8_t **bytes, uint32_t *length);
void Export_Lvl_dump(const Export_Lvl *level);
void Export_Lvl_setIStartAt(Export_Lvl *level, int32_t value);
int32_t Export_Lvl_getIStartAt(const Export_Lvl *level);
void Export_Lvl_setNfc(Export_Lvl *level, uint8_t value);
uint8_t Export_Lvl_getNfc(const Export_Lvl *level);
void Export_Lvl_setJc(Export_Lvl *level, uint8_t value);
uint8_t Export_Lvl_getJc(const Export_Lvl *level);
void Export_Lvl_setFLegal(Export_Lvl *level, int on);
void Export_Lvl_setFNoRestart(Export_Lvl *level, int on);
void Export_Lvl_setFPrev(Export_Lvl *level, int on);
void Export_Lvl_setFPrevSpace(Export_Lvl *level, int on);
void Export_Lvl_setFWord6(Export_Lvl *level, int on);
void Export_Lvl_setRgbxchNums(Export_Lvl *level, int position, uint8_t value);
uint8_t Export_Lvl_getRgbxchNums(const Export_Lvl *level, int position);
void Export_Lvl_setIxchFollow(Export_Lvl *level, uint8_t value);
uint8_t Export_Lvl_getIxchFollow(const Export_Lvl *level);
void Export_Lvl_setDxaSpace(Export_Lvl *level, int32_t value);
void Export_Lvl_setDxaIndent(Export_Lvl *level, int32_t value);
// The setters copy (an absent or empty source leaves the value empty);
// the getters give the level's own bytes and their count.
int Export_Lvl_setXst(Export_Lvl *level, const uint16_t *text, uint16_t count);
const uint16_t *Export_Lvl_getXst(const Export_Lvl *level, uint16_t *count);
int Export_Lvl_setGrpprlChpx(Export_Lvl *level, const uint8_t *bytes, uint8_t count);
const uint8_t *Export_Lvl_getGrpprlChpx(const Export_Lvl *level, uint8_t *count);
int Export_Lvl_setGrpprlPapx(Export_Lvl *level, const uint8_t *bytes, uint8_t count);
const uint8_t *Export_Lvl_getGrpprlPapx(const Export_Lvl *level, uint8_t *count);

int Export_Lst_create(Export_Lst **out);
void Export_Lst_destroy(Export_Lst *list);
int Export_Lst_copy(const Export_Lst *list, Export_Lst **copy);
// The 28-byte LSTF (owned bytes).
int Export_Lst_pack(const Export_Lst *list, uint8_t **bytes, uint32_t *length);
void Export_Lst_dump(const Export_Lst *list);
Export_Lvl *Export_Lst_getLvl(const Export_Lst *list, int level);
// Takes the level (the old one is destroyed).
void Export_Lst_setLvl(Export_Lst *list, int level, Export_Lvl *value);
// 1 when the level moved, 0 when nothing changed.
int Export_Lst_moveLvl(Export_Lst *list, int from, int to);
int Export_Lst_findFirstValidLevel(const Export_Lst *list);
void Export_Lst_setId(Export_Lst *list, int32_t value);
int32_t Export_Lst_getId(const Export_Lst *list);
void Export_Lst_setLsid(Export_Lst *list, int32_t value);
int32_t Export_Lst_getLsid(const Export_Lst *list);
void Export_Lst_setTplc(Export_Lst *list, int32_t value);
int32_t Export_Lst_getTplc(const Export_Lst *list);
void Export_Lst_setFSimpleList(Export_Lst *list, int on);
int Export_Lst_getFSimpleList(const Export_Lst *list);
void Export_Lst_setFRestartHdn(Export_Lst *list, int on);
int Export_Lst_getFRestartHdn(const Export_Lst *list);
void Export_Lst_setRgistd(Export_Lst *list, int position, uint16_t value);
uint16_t Export_Lst_getRgistd(const Export_Lst *list, int position);

// A list of the model as a portable list: every level it defines, or only
// level `level` (0-8) when level is not negative. *out is new.
int MSWord_exportList(const LevelListEntry *list, int level, Export_Lst **out);
