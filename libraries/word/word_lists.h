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
