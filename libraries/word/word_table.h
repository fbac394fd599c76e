// Word tables into the document. Word keeps a table as ordinary
// paragraphs: those in cells carry fInTable, a cell ends with a cell mark
// and a row ends with a row-end paragraph (fTtp) whose table properties
// describe the whole row. The reader asks, for every paragraph, under
// which group its content goes (MSWord_Edr_Table_getParent) and reports
// after it how the table changed (MSWord_Edr_Table_checkState). Complete
// rows are styled (cell widths, padding, merges, alignment, shading,
// borders, row indent and height); vertical merges become row spans and the
// cells' edges column spans when the table closes.
#pragma once

#include <stdint.h>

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
} MSWord_Styling;

// Takes the rule (*rule is destroyed or handed to the sheet, and nulled
// either way) and gives the style name of an equal shared rule in *id.
int MSWord_Styling_intern(MSWord_Styling *styling, struct Edr_StyleRule **rule, int32_t *id);

enum { MSWord_Table_Cells = 64, MSWord_Table_Recorded = 200, MSWord_Table_Spans = 64 };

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
} MSWord_TableState;

// What the table asks of a paragraph.
typedef struct MSWord_ParagraphContext {
  MSWord_TableState *table;
  const WordPAP *pap;
  const WordTAP *tap; // the row's properties, for a row-end paragraph
  int cellEnd;        // the paragraph ended with a cell mark
} MSWord_ParagraphContext;

// Empties the state (keeping doc, styling and the base parent).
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
