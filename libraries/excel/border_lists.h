// Border segment lists: for every grid line of a sheet, the runs of cells
// along it that share one line style, colour and slant, computed from the
// cells' XFs. Layout draws these instead of looking at cells.
#pragma once

#include "libraries/excel/compact_table.h"

enum {
  CompactTable_Border_RebuildNow = 0,
  CompactTable_Border_RebuildIfMarked = 1,
  CompactTable_Border_Mark = 2
};

// Colour kind of a grid line that takes the sheet's own grid colour.
enum { CompactTable_GridColour = 15 };

// One line: rebuild now (mode 0), only when marked (1), or mark it (2).
// 8 for a line beyond the sheet, 16 for a null sheet, 1 out of memory (the
// line keeps its old segments and stays marked).
int createVerticalBorder(CompactTable *sheet, int32_t column, int mode);
int createHorizontalBorder(CompactTable *sheet, int32_t row, int mode);
// Every line of a list, yielding before each when ctx is given; the first
// error stops. A line looks only at the positions around the cells, default
// runs and merge areas beside it: a stretch with none of them takes one
// value, so the work follows the styled content, not the sheet's size.
int recalculateVerticalBorders(Kelda_Context *ctx, CompactTable *sheet, int mode);
int recalculateHorizontalBorders(Kelda_Context *ctx, CompactTable *sheet, int mode);

// What one cell contributes to a line while it is rebuilt.
typedef struct CompactTable_LineSegment {
  int32_t style;
  uint8_t kind;
  uint8_t colour[4];
  int16_t left, right;
} CompactTable_LineSegment;

// Every position of the line, address by address.
void calculateLineSegmentPerCell(const CompactTable *sheet, CompactTable_LineSegment *lines, int32_t line,
                                 int horizontal);
// One position of the line.
void calculateLineSegmentAt(const CompactTable *sheet, CompactTable_LineSegment *segment, int32_t line,
                            int32_t position, int horizontal);
int equalLineSegments(const CompactTable_LineSegment *a, const CompactTable_LineSegment *b);
int32_t calculateNumberOfUniqueLineSegments(const CompactTable_LineSegment *lines, int32_t count);
int createBorderFromLineSegments(CompactTable_BorderLine *entry, const CompactTable_LineSegment *lines, int32_t count);

// Shared lines. Lines of equal segments (the plain grid lines of a sheet,
// the lines under a styled column span) point at one block the lists hold;
// a writer makes a line its own before it changes it, so no edit of one
// line reaches another.
//
// Makes the line point at the lists' block of segments equal to its own
// (made when there is none) and frees its own block. An empty or shared
// line stays as it is, and so does a line whose block cannot be made for
// want of memory: sharing saves memory, it is never needed.
void CompactTable_BorderLists_share(CompactTable_BorderLists *lists, CompactTable_BorderLine *line);
// Every line of both lists shared (rows and columns of the sheet).
void CompactTable_BorderLists_shareAll(CompactTable_BorderLists *lists, int32_t rows, int32_t columns);
// Gives the line a copy of count segments, shared with the lines of equal
// segments (its own copy without lists). 0, 16 for a null line, 1 out of
// memory (the line as it was).
int CompactTable_BorderLists_setLine(CompactTable_BorderLists *lists, CompactTable_BorderLine *line,
                                     const CompactTable_BorderSegment *segments, int32_t count);
// Gives the line the segments of from: the same shared block, or a copy of
// its own when from holds its own. 0, 16 for a null line, 1 out of memory
// (the line as it was).
int CompactTable_BorderLists_setLineAs(CompactTable_BorderLine *line, const CompactTable_BorderLine *from);
// Gives a shared line its own copy of its segments, with room for at least
// capacity of them, so that it may be written. 0 (an own line stays as it
// is), 16 for a null line, 1 out of memory (the line as it was).
int CompactTable_BorderLine_own(CompactTable_BorderLine *line, int32_t capacity);
// Lets the line's segments go (its own block freed, a shared one held by
// one line fewer); the line is left empty. Null allowed.
void CompactTable_BorderLine_clear(CompactTable_BorderLine *line);
// The horizontal line along the top of row line made a run of its own
// (the lines down to it covered by runs, copies of the rest's) so that it
// may be written; null out of memory or for a negative line. The pointer
// holds until the lists next change (another line stored, runs joined).
CompactTable_BorderLine *CompactTable_BorderLists_storeRow(CompactTable_BorderLists *lists, int32_t line);
// Shares the horizontal line line (its run's, or the rest's) and joins its
// run with the runs beside it (and the rest) where they hold the same
// segments: a writer calls it once done with the line.
void CompactTable_BorderLists_shareRow(CompactTable_BorderLists *lists, int32_t line);
// Joins every run with the next where they hold the same segments.
void CompactTable_BorderLists_joinAll(CompactTable_BorderLists *lists);
// The horizontal lines first to end - 1 given the segments of from, as
// one run joined with those beside it. 0, 16 for a null argument, 1 out of
// memory (the lines as they were, or split into more runs of the same
// segments).
int CompactTable_BorderLists_setRows(CompactTable_BorderLists *lists, int32_t first, int32_t end,
                                     const CompactTable_BorderLine *from);
// Room for at least runs runs of horizontal lines. 0 or 1 out of memory.
int CompactTable_BorderLists_reserveRuns(CompactTable_BorderLists *lists, int32_t runs);
// The runs of horizontal lines a rebuild of every line has set aside.
typedef struct CompactTable_RunsAside {
  CompactTable_BorderLine *lines;
  int32_t *firsts;
  int32_t runs, capacity, end;
} CompactTable_RunsAside;
// Starts a rebuild of the horizontal lines 0 to lines - 1 in order: the
// runs go aside and the lists hold none, so each line rebuilt lands at the
// runs' end and joins only the run before it (no run moves). 0 when set
// aside; 1 when they stay in place, for runs reaching past lines or a rest
// marked for rebuilding (the lines are then rebuilt among them, line by
// line, with the same outcome).
int CompactTable_BorderLists_setRunsAside(CompactTable_BorderLists *lists, int32_t lines, CompactTable_RunsAside *aside);
// Ends that rebuild: with keep, the runs set aside are let go; without, the
// rebuilt ones are and those set aside come back, as they were.
void CompactTable_BorderLists_endRunsAside(CompactTable_BorderLists *lists, CompactTable_RunsAside *aside, int keep);
// An empty horizontal line put in at at, the lines from it on moving down
// one; with dropLast the last of the lines lines goes (the sheet is full).
// 0 or 1 out of memory (nothing changed). With a run starting at at (or at
// at the runs' end or past it) and room for one run more, it cannot fail.
int CompactTable_BorderLists_insertRow(CompactTable_BorderLists *lists, int32_t at, int32_t lines, int dropLast);
// The horizontal line at at taken out, those below moving up one.
void CompactTable_BorderLists_removeRow(CompactTable_BorderLists *lists, int32_t at);
// Clears the first lines of both lists, frees the lists and all they hold.
// Null allowed.
void CompactTable_BorderLists_destroy(CompactTable_BorderLists *lists, int64_t verticalCount, int64_t horizontalCount);
// Whether two lines hold the same segments, field by field.
int CompactTable_BorderLine_equal(const CompactTable_BorderLine *a, const CompactTable_BorderLine *b);

// Ranked placement, for readers that lay borders, blanks and grid lines
// onto the lines one segment at a time. Ranks by style, strongest first:
// double, thick, medium, thin, mediumDashed, mediumDashDot, slantDashDot,
// mediumDashDotDot, dashed, dotted, dashDot, dashDotDot, hair, blank
// (None), no border (Grid).
int CompactTable_lineStyleRank(int32_t style);
// Lays segment over its [first, last] on the line piece by piece: gaps take
// it; a piece held by a segment of equal attributes stays; otherwise the
// piece takes it when force is set or its rank is higher than the holder's.
// Where it covers exactly the range of a held segment, slants carry over
// (the old ones when the new segment has none; the new non-zero ones onto
// a segment that stays). Neighbours of equal attributes join. The line
// stays sorted and free of overlaps. 0, 16 for a null argument, 1 out of
// memory (the line as it was).
int CompactTable_BorderLine_place(CompactTable_BorderLine *line, const CompactTable_BorderSegment *segment, int force);
// The index of the segment covering position, or -1 with *insert the
// number of segments that start before it.
int32_t CompactTable_BorderLine_find(const CompactTable_BorderLine *line, int32_t position, int32_t *insert);
// Fills every gap of the line within [first, last] with copies of the
// segment. 0, 16, 1 out of memory.
int CompactTable_BorderLine_fillGaps(CompactTable_BorderLine *line, const CompactTable_BorderSegment *segment,
                                     int32_t first, int32_t last);
