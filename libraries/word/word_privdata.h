// What the .doc reader leaves in the document for the writer and for
// editing: the paragraph record on every paragraph group (its list, its
// style's identity and frame anchors), the document record on the root
// (fonts, lists, styles, the style-rule counter and the Word edit
// context), the queries over them, and the editing hooks the driver
// installs on the document.
#pragma once

#include <stdint.h>

#include "libraries/word/word_lists.h"

struct Edr;
struct Edr_Object;
struct Edr_StyleSheet;
struct Word_Edit;

typedef struct MSWord_ParagraphPrivData {
  Export_Lst *list; // owned; null when the paragraph is not in a list
  uint16_t ilfo;    // the source's list override of the list (1-based); 0 when none or the list was changed
  uint16_t sti;     // built-in style identifier, 4094 for a user style
  uint16_t *styleName; // owned
  uint8_t pcHorz, pcVert; // 3: not positioned
  int16_t dxaAbs, dyaAbs;
  uint16_t outlineLevel;
  uint32_t outlineGiven;
  int32_t markStyle; // the rule of its mark's character properties (fonts and all), 0 for none
  // Of the last paragraph of a row's last cell: the rule of the row's end
  // mark's character properties, 0 for none.
  int32_t rowMarkStyle;
} MSWord_ParagraphPrivData;

typedef struct Export_PrivDataStyle {
  uint16_t *name; // owned
  int32_t sti, istd;
  int32_t istdBase;                              // 4095 for none
  int32_t paragraphSelector, characterSelector; // the style's rules, 0 for none
  int32_t sgc;                                  // its kind as read (1 paragraph, 2 character, 3 table, 4 list), 0 unknown
  int32_t istdNext;                             // the style of a paragraph after one of this style, 4095 for none
  // Of a Word 97 source's description: its flags word (grfstd), and the
  // 8 bytes of the longer header of later versions (linked style, revision
  // id, priority) when the file's descriptions have it.
  uint16_t grfstd;
  uint8_t later[8];
  // Its property lists (UPX) as the file holds them (a Word 6/95 source's in
  // Word 97 modifiers): upxCount lists, each a 16-bit length and its bytes,
  // back to back (no pad bytes); a paragraph list starts with its style
  // index. upxKept is 0 when nothing was kept (the writer then builds the
  // lists from the rules).
  uint8_t *upx; // owned
  uint32_t upxLength;
  int32_t upxCount, upxKept;
} Export_PrivDataStyle;

// A font as the writer writes it: flags prq (bits 0-1), fTrueType (bit 2),
// ff (bits 3-5); the name may hold an alternative after a comma.
typedef struct Export_PrivDataFont {
  uint8_t flags;
  uint8_t chs;
  uint16_t wWeight;
  uint8_t panose[10];
  uint32_t fs[6];
  uint16_t *name; // owned
} Export_PrivDataFont;

typedef struct Export_PrivData {
  Export_PrivDataFont *fonts;
  int32_t fontCount;
  Export_Lst **lists;
  int32_t listCount;
  Export_PrivDataStyle *styles;
  int32_t styleCount;
  int32_t istdMaxFixed; // of the source's style sheet
  int32_t stdBaseSize;  // a Word 97 source's style description header size (10, or 18 with the later fields)
  int32_t *lfoLsids;    // the list each of the source's list overrides names (by lsid), for the kept style lists
  int32_t lfoCount;
  struct Edr_StyleSheet *sheet; // the reader's rules (a counted reference)
  int32_t styleCounter;         // the next style name of new rules
  struct Word_Edit *edit;
  // The source's document properties (DOP) as its file holds them, at
  // least 500 bytes; null for none (the writer then writes its defaults).
  uint8_t *dop; // owned
  uint32_t dopLength;
  // The source style sheet's default fonts (ASCII, far-east, other) as
  // indexes into fonts, when defaultFontsKept is set.
  uint16_t defaultFonts[3];
  int defaultFontsKept;
} Export_PrivData;

// Keeps the property lists of style istd as the file holds them, those of a
// Word 6/95 file in Word 97 modifiers (nothing for an empty slot, nor for
// lists that cannot be so written). 0 or 1 (out of memory).
int MSWord_keepStyleUpx(wordDocInfo *info, int istd, Export_PrivDataStyle *kept);

int Export_copyParagraphPrivData(void *data, void **copy);
void Export_releaseParagraphPrivData(void *data);
// "\"name\" h:%d, v:%d, x:%d, y:%d, outline level:%d" (at most 80
// characters, caller frees), the level -1 when none is given.
char *Export_dumpParagraphPrivData(void *data);
char *Export_dumpPrivData(void *data);
void Export_releasePrivData(void *data);

// What a section keeps of its source for the writer: how it starts (the
// break kind, bkc: 0 continuous, 1 new column, 2 new page, 3 even page, 4
// odd page), and a Word 97 source's own section modifiers (its SEPX without
// the length word; null for none), of which the writer keeps those it does
// not set.
typedef struct MSWord_SectionPrivData {
  uint8_t bkc;
  uint8_t *sprms; // owned
  uint32_t sprmLength;
} MSWord_SectionPrivData;

// Attaches a section record with the break kind and a copy of the source's
// modifiers (sprms may be null) to a section group. 0 or 1 (out of memory).
int MSWord_Edr_Section_setPrivData(struct Edr *doc, struct Edr_Object *section, uint8_t bkc, const uint8_t *sprms,
                                   uint32_t sprmLength);
// The break kind a section group was read with; 2 (new page) when it has
// no section record.
uint8_t MSWord_Edr_Section_getBreakKind(struct Edr *doc, struct Edr_Object *section);
// The source's modifiers a section group was read with; null and 0 when
// none.
void MSWord_Edr_Section_getSourceSprms(struct Edr *doc, struct Edr_Object *section, const uint8_t **sprms,
                                       uint32_t *sprmLength);

// Attaches a paragraph record (taken over) to a paragraph group.
int MSWord_Edr_Paragraph_setPrivData(struct Edr *doc, struct Edr_Object *paragraph, MSWord_ParagraphPrivData *data);
MSWord_ParagraphPrivData *MSWord_Edr_Paragraph_getPrivData(struct Edr *doc, struct Edr_Object *paragraph);

// ---- queries.
int EdrParser_TextGroup_getFieldType(struct Edr *doc, struct Edr_Object *run, int level, int32_t *type);
int EdrParser_TextGroup_isField(struct Edr *doc, struct Edr_Object *run);
int EdrParser_TextGroup_isNumberText(struct Edr *doc, struct Edr_Object *run);
// The paragraph's list, or null; cannot fail.
void EdrParser_Paragraph_getList(struct Edr *doc, struct Edr_Object *paragraph, Export_Lst **list);
int EdrParser_Paragraph_containsPageBreak(struct Edr *doc, struct Edr_Object *paragraph);
int EdrParser_isSelectable(struct Edr *doc, struct Edr_Object *object, int *selectable);
int EdrParser_TextObj_isEditable(struct Edr *doc, struct Edr_Object *text, int *editable);

// ---- editing hooks.
int MSWord_Edit_setDocumentCallbacks(struct Edr *doc);
void MsWord_Edit_registerPrivDataHandler(struct Word_Edit *context);
void MsWord_Edit_registerFieldCodeHandler(struct Word_Edit *context);
int MSWord_Edit_copyParagraphPrivData(struct Edr *doc, struct Edr_Object *from, struct Edr_Object *to);
// The root's record (fonts, lists, styles, edit context), or null.
Export_PrivData *MSWord_Edr_Document_getPrivData(struct Edr *doc);
// The Word edit context of the root's record; 8 when there is none.
int MSWord_Edit_getEditContext(struct Edr *doc, struct Word_Edit **context);
