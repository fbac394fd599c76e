// Word tables into the document. Word keeps a table as ordinary
// paragraphs: those in cells carry fInTable, a cell ends with a cell mark
// and a row ends with a row-end paragraph (fTtp) whose table properties
// describe the whole row. The reader asks, for every paragraph, under
// which group its content goes (MSWord_Edr_Table_getParent) and reports
// after it how the table changed (MSWord_Edr_Table_checkState). Complete
// rows are styled (cell widths, padding, merges, alignment, shading,
// borders, row indent and height); vertical merges become row spans and the
// cells' edges column spans when the table closes. A table inside a cell
// (a paragraph's table depth above 1) is a table group inside that cell's
// group, kept by a state of its own hanging off the outer one.
#pragma once

#include <stdint.h>

#include "libraries/edr/style/edr_style_rule_index.h"
#include "libraries/word/word_records.h"

struct Edr;
struct Edr_Object;
struct Edr_StyleRule;
struct Edr_StyleSheet;

// The reader's shared rules: a rule equal to one made before gets that
// one's style name; a new one gets the next name and joins the sheet.
typedef struct MSWord_Styling {
  struct Edr_StyleSheet *sheet;
  int32_t firstStyle; // names below are the sheet's default rules
  int32_t nextStyle;
  Edr_StyleRuleIndex index; // the sheet's rules by their properties
} MSWord_Styling;

// Frees the index; the sheet is the caller's.
void MSWord_Styling_release(MSWord_Styling *styling);

// Takes the rule (*rule is destroyed or handed to the sheet, and nulled
// either way) and gives the style name of an equal shared rule in *id.
int MSWord_Styling_intern(MSWord_Styling *styling, struct Edr_StyleRule **rule, int32_t *id);

enum { MSWord_Table_Cells = 64, MSWord_Table_Recorded = 200, MSWord_Table_Spans = 64 };
// Tables nested deeper than this go into the deepest one.
enum { MSWord_Table_Depth = 16 };

// Group types of the table groups.
enum { MSWord_Group_Table = 20, MSWord_Group_TableCell = 21, MSWord_Group_TableRow = 22, MSWord_Group_TableRowGroup = 23 };

typedef struct MSWord_RowSpan {
  struct Edr_Object *cell; // null: the slot is free
  int32_t rows, left, right;
} MSWord_RowSpan;

typedef struct MSWord_RecordedCell {
  struct Edr_Object *cell;
  int32_t left, right;
} MSWord_RecordedCell;

typedef struct MSWord_TableState {
  struct Edr *doc;
  MSWord_Styling *styling;
  struct Edr_Object *baseParent; // not owned
  struct Edr_Object *table, *body, *row;
  int32_t rowCount;
  int rowComplete;
  int32_t cellCount;
  int nextCell;
  struct Edr_Object *cells[MSWord_Table_Cells];
  WordTAP finished; // the row's properties taken at its end
  int32_t bounds[MSWord_Table_Cells];
  int32_t boundCount;
  MSWord_RecordedCell recorded[MSWord_Table_Recorded];
  int32_t recordedCount;
  MSWord_RowSpan spans[MSWord_Table_Spans];
  int error; // the first styling error
  struct MSWord_TableState *inner; // the table open in the current cell, owned
} MSWord_TableState;

// What the table asks of a paragraph.
typedef struct MSWord_ParagraphContext {
  MSWord_TableState *table;
  const WordPAP *pap;
  const WordTAP *tap; // the row's properties, for a row-end paragraph
  int cellEnd;        // the paragraph ended with a cell mark
} MSWord_ParagraphContext;

// The table depth of a paragraph: 0 outside tables, else 1 to
// MSWord_Table_Depth.
int MSWord_Edr_Table_depth(const WordPAP *pap);
// Whether the paragraph ends a row (of a table at its depth); such a
// paragraph carries the row's properties and shows nothing.
int MSWord_Edr_Table_isRowEnd(const WordPAP *pap);

// Empties the state (keeping doc, styling and the base parent), releasing
// what it holds without styling it.
int MSWord_Edr_Table_initialise(MSWord_TableState *state);
// The group the paragraph's content goes under: the base parent outside a
// table (closing any open one), else the current cell, made as needed.
// *parent is the state's (not a new handle).
int MSWord_Edr_Table_getParent(MSWord_ParagraphContext *paragraph, struct Edr_Object **parent);
// After a paragraph: closes the table when it was not in one, else notes a
// cell end or a row end.
int MSWord_Edr_Table_checkState(MSWord_ParagraphContext *paragraph);
// Closes any open table; gives the first styling error.
int MSWord_Edr_Table_finalise(MSWord_TableState *state);

// Table-look position (0-15) of cell i of a row of the given kind (1 first,
// 2 and 3 alternating body rows, 4 last, 5 only).
int MSWord_Edr_Table_lookPosition(const WordTLP *tlp, int rowKind, int cell, int cells);
// The Word 97 shading of a table look at a position (look above 42 as 0).
WordSHD80 MSWord_Edr_Table_lookShading(uint32_t look, int position);

// ---- property lists. These work on property lists (the properties one
// object collects before its rule exists), not on document rules: a list
// becomes a rule shared with every equal list through the styling state.
typedef struct MSWord_Edr_StyleList {
  struct Edr_Style_Property *properties; // owned copies
  int32_t count, capacity;
} MSWord_Edr_StyleList;

void MSWord_Edr_StyleRule_initialise(MSWord_Edr_StyleList *list);
void MSWord_Edr_StyleRule_finalise(MSWord_Edr_StyleList *list);
// Adds a copy of the property (type 0 is ignored); 1 on out of memory.
int MSWord_Edr_StyleRule_addStyle(MSWord_Edr_StyleList *list, const struct Edr_Style_Property *property,
                                  MSWord_Styling *state);
// A new rule with the list's properties in order (null list: null rule).
int MSWord_Edr_StyleRule_createEdrRule(const MSWord_Edr_StyleList *list, struct Edr_StyleRule **rule,
                                       MSWord_Styling *state);
// The style name of the rule for the list (0 for an empty or null list).
int MSWord_Edr_StyleRule_getReference(const MSWord_Edr_StyleList *list, int32_t *styleNameId, MSWord_Styling *state);
// One border side (0 top, 1 left, 2 bottom, 3 right, 6 and 7 diagonals).
int MSWord_Edr_StyleRule_addBorderStyle(const WordBRC *brc, int side, MSWord_Edr_StyleList *list,
                                        MSWord_Styling *state);
// A Word 2 paragraph border code: 1 top, 2 bottom, 15 box, 16 bar (left).
int MSWord_Edr_StyleRule_addBrcpBrcl(int brcp, int brcl, MSWord_Edr_StyleList *list, MSWord_Styling *state);
// Frees what the state owns: its reference to the style sheet.
void MSWord_Edr_Styling_releaseState(MSWord_Styling *state);
