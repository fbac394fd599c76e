// The text selection kind: a caret or a range of characters in flowing
// text, which may run over several text objects, paragraphs and the
// pictures between them; and its content operations (normalising,
// deleting, typing, reading as text, styling, copying to and pasting from
// snippets).
//
// A position is an object and a character offset in it; the length of a
// text object is its character count, of any other object 1. The end is
// exclusive; a caret has the same object and offset at both ends. Movement
// visits only selectable objects: those the document's editing hooks judge
// editable and that are their own edit target (groups and shapes are passed
// over). A paragraph is a block group; it ends with a paragraph mark, a
// text object holding U+2029 alone in its own span.
#pragma once

#include <stdint.h>

#include "libraries/editing/edr_selection.h"
#include "libraries/platform/runtime/kelda_seams.h"

struct Edr;
struct Edr_Object;
struct UString_Buffer;

// The kind's private data.
typedef struct Edr_Sel_TextData {
  intptr_t start;
  intptr_t end;
  intptr_t swapped;            // flipped when a handle drag crosses the ends
  struct Edr_Object *lastReset; // claimed: the target of the drag that made this block
  intptr_t lastResetOffset;
  intptr_t lastResetAfter;
  intptr_t lastResetMode;
  struct Edr_Object *first; // claimed
  struct Edr_Object *last;  // claimed
  struct Edr_StyleRule *holding; // owned: the rule for text typed at the caret
  // Claimed, or null: where the word of a word selection ends before the
  // spaces that follow it in the selection. Typing over the selection
  // replaces the word and keeps those spaces; moving either end drops it.
  struct Edr_Object *wordLast;
  intptr_t wordEnd;
} Edr_Sel_TextData;

// A new text kind block (template ignored); 1 on out of memory.
int Edr_Sel_createTextVTable(Edr_Sel_VTable *tmpl, Edr_Sel_VTable **out);

// Constructors: *out cleared first; spreadsheets get no selection (0).
int Edr_Sel_Internal_createCharacterSelection(struct Edr *doc, struct Edr_Object *obj, int32_t offset,
                                              Edr_Sel **out);
int Edr_Sel_Internal_createCaretSelection(struct Edr *doc, struct Edr_Object *obj, int32_t offset, int after,
                                          Edr_Sel **out);
int Edr_Sel_Internal_createWordSelection(struct Edr *doc, struct Edr_Object *obj, int32_t offset, Edr_Sel **out);
int Edr_Sel_Internal_Text_createGroupSelection(struct Edr *doc, struct Edr_Object *obj, Edr_Sel **out);
int Edr_Sel_Internal_createAutoSelection(struct Edr *doc, struct Edr_Object *obj, Edr_Sel **out);
// A selection from (first, start) to (last, end) as given.
int Edr_Sel_Internal_createRangeSelection(struct Edr *doc, struct Edr_Object *first, int32_t start,
                                          struct Edr_Object *last, int32_t end, Edr_Sel **out);

// The data of a text block; null for any other kind.
Edr_Sel_TextData *Edr_Sel_textData(Edr_Sel *sel);

// Appends count characters to buffer; a piece that is exactly one U+2029
// becomes the line-ending string ("Quarel_lineEnding", by default LF).
int Edr_Sel_accumulateText(struct Edr *doc, const uint16_t *chars, int32_t count, struct UString_Buffer *buffer);
// The same into a buffer that grows by doubling (for long texts).
struct Ustrbuffer;
int Edr_Sel_accumulateTextInto(struct Edr *doc, const uint16_t *chars, int32_t count, struct Ustrbuffer *buffer);
// obj's block ancestor and the block's child holding obj, both claimed.
int Edr_Sel_getBlockAndAncestor(struct Edr *doc, struct Edr_Object *obj, struct Edr_Object **block,
                                struct Edr_Object **ancestor);

// The nearest selectable object after (next 1) or before (0) obj, claimed
// in *found (null when none); depth counts the levels climbed, contiguous
// is 0 when an object that may not be edited lay between.
int Edr_Sel_Text_getNearestObj(struct Edr *doc, int next, struct Edr_Object *obj, struct Edr_Object **found,
                               int *depth, int *contiguous);
// The selection kinds' walk counters on one engine (for measuring). No walk
// counts until a test first asks an Edr_Sel_*_visitCount of the engine,
// which makes the record; other engines are untouched.
struct Edr_Sel_Counters {
  struct Kelda_Seams header;
  uint64_t textVisits; // objects the text searches for neighbours visited
  uint64_t cellVisits; // cell records the cell kind's block operations visited
};
// ctx's counters, or null while no test asked for them.
struct Edr_Sel_Counters *Edr_Sel_counters(struct Kelda_Context *ctx);
// ctx's counters, made (zero) when absent; null when out of memory.
struct Edr_Sel_Counters *Edr_Sel_makeCounters(struct Kelda_Context *ctx);
// How many objects the searches for neighbours on ctx's engine visited since
// the engine was first asked (0 then, and when out of memory).
uint64_t Edr_Sel_Text_visitCount(struct Kelda_Context *ctx);

// Helpers of the text kind kept beside the public operations: parses CSS
// declarations into rule; resizes the picture under obj; the highlight
// geometry of one laid-out text fragment (mode 0 its whole box, 1 the two
// points, 2 nothing).
int Edr_Sel_mergeCss(struct Edr *doc, struct Edr_StyleRule *rule, const uint16_t *css);
int Edr_Sel_resizePicture(struct Edr *doc, struct Edr_Object *obj, int32_t width, int32_t height);
int Edr_Sel_textPopulateBoxList(struct Edr *doc, Edr_Sel_VTable *vt, Edr_Layout_StaticObject *laidOut,
                                Point *start, Point *end, int *mode);
