// List editing of .doc documents: the list handler the Word edit context
// calls (its queries of a paragraph's list and level), the removal of a
// paragraph's list, and the reading and rewriting of single property values
// inside a list level's property lists (the left indent, the first tab
// stop, the bullet's font and colour) as a modifier walk handler.
#pragma once

#include <stdint.h>

#include "libraries/word/word_edit_context.h"
#include "libraries/word/word_sprm.h"

// What readOrSetSprmVal looks for and where the value goes: the modifier
// code sought, the value (16-bit operands as their low 16 bits), mode 0
// reads and 1 writes it into the list's bytes, *found tells whether it was
// met. 16-bit values: 0x840F, 0x8411, 0x845E, 0x4A4F; 32-bit: 0x6870; the
// first added tab of 0xC60D and 0xC615.
typedef struct MSWord_SprmProbe {
  uint16_t sprm;
  int32_t *value;
  int mode;
  int *found;
} MSWord_SprmProbe;

// The modifier walk handler (MSWord_SprmHandler): stops at the sought
// modifier and reads or writes its value. Every access to the operand is
// checked against its size first; a tab operand too short for its deletion
// list, or with no added tab, marks nothing found. 8 for a null probe.
int readOrSetSprmVal(SprmInfo *sprm, int *stop, void *probe);

struct Edr;
struct Edr_Object;
struct Word_Edit;
struct Export_Lst;
struct Export_Lvl;

// A list style as the editing layer asks for it (the editing layer's list
// property record): kind 0 no list, 1 bulleted, 2 numbered; the style
// keyword (Edr_StyleV_Disc, _Square, _Dashed, _Decimal, _UpperRoman,
// _LowerRoman, _UpperAlpha, _LowerAlpha or _Auto); startGiven 1: the
// numbering restarts here at start.
typedef ListProperty MSWord_ListStyle;

// Applies a list style to one level object (level 0-8): a bullet style
// makes its text the one bullet character with format 23; a numbered style
// sets the format, the start value (cut to 780 for letters, 32767 for the
// others, at least 1 except decimal's 0) and, unless the text already holds
// one number, the text "<number>." (roman numbers aligned right). 1 on out
// of memory.
int updateLvl(struct Export_Lvl *level, int number, const MSWord_ListStyle *style);

// Adds a new list to the document's lists under the lowest lsid from 1 up
// that no list uses (*lsid): nine numbered levels ("<n>.", start 1) whose
// left indents step by 720 twips from the paragraph's left margin (plus
// 720 when it is not yet in a list), with its first-line indent (-359 when
// it is not in a list) and one tab at the left indent. 8 without the
// document's record, 1 on out of memory.
int registerNewList(struct Word_Edit *context, struct Edr_Object *paragraph, int32_t *lsid);

// The paragraph's list (its record's, null when none) and its level: the
// highest level 9 down to 1 holding a level object, with that object (0
// and null when none).
void getLstLvlAndLevel(struct Edr *doc, struct Edr_Object *paragraph, struct Export_Lst **list,
                       struct Export_Lvl **level, int *number);
// *flag 1 when the paragraph's record holds a list.
int isList(struct Word_Edit *context, struct Edr_Object *paragraph, int *flag);
// The paragraph's list level (1-9), 0 when it has none.
int getIndent(struct Word_Edit *context, struct Edr_Object *paragraph);
// The document's list entry of lsid (the last one with it), or null.
struct Export_Lst *getLevelList(struct Edr *document, int32_t lsid);
// The deepest level (0-8) of the paragraph's list whose left indent fits
// width (16.16 inches): a level without its left indent, or wider, ends
// the walk; 0 for a paragraph outside a list or a list without levels.
int getMaxIndent(struct Word_Edit *context, struct Edr_Object *paragraph, int32_t width);
// Installs the eight list slots in the edit context (nothing for null).
void MsWord_Edit_registerListHandler(struct Word_Edit *context);
// 1 when the paragraph is the first member of its list; 8 without a list.
int isFirstItem(struct Word_Edit *context, struct Edr_Object *paragraph, int *flag);
// Renumbers the paragraph's list when the paragraph is numbered.
int refreshList(struct Word_Edit *context, struct Edr_Object *paragraph);
// The list style of the object's paragraph; the start is its current
// number.
int getListProp(struct Word_Edit *context, struct Edr_Object *object, ListProperty *style);
// Applies a list style to the object's paragraph: a new list, a new style
// or start for the list, or (any other kind) the paragraph out of its list.
int setListProp(struct Word_Edit *context, struct Edr_Object *object, ListProperty *style);
// Moves the paragraph from level current to level (from 0); the first
// item at the first level moves the whole list. 8 for a negative level or
// a paragraph without a list.
int setIndent(struct Word_Edit *context, struct Edr_Object *paragraph, int current, int level);
// Moves the paragraph's level object from level `from` to `to` (1-9),
// refills it from the list's definition, renumbers and re-indents.
int indentListLevel(struct Word_Edit *context, struct Edr_Object *paragraph, int from, int to);
// The list's members in document order with their list types: 0
// bulleted, 1 numbered, 2 no list.
int getListMembersById(struct Edr *document, int32_t lsid, Word_ListMembers *members);
int getListType(struct Edr *document, struct Edr_Object *paragraph);
// Rewrites the number texts of the numbered members.
int updateEdrNumbering(struct Edr *document, const Word_ListMembers *members);
// The font a bullet character is shown in: "Wingdings", "Symbol",
// "Courier New" or null.
const char *getFontNameBySymbol(uint16_t character);
// Removes the paragraph's list from its record: 16 for a null document, 8
// for a null paragraph, 0 otherwise (also when it had none).
int MsWord_Edit_removeListPrivData(struct Edr *document, struct Edr_Object *paragraph);
