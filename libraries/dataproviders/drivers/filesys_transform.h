// Query rewriting onto the file index: a parsed query on the virtual table
// knownFiles (one flat row per file with the File columns, the folder path
// and the document, image and thumbnail facts) becomes SQL over the real
// tables of the index, File joined with just the tables whose columns the
// query uses, each on its own condition.
//
// Besides the main query the rewrite gives a count query and two paging
// queries that read the rows after (forward) or before (backward) a known
// boundary row in the query's order, and the parameter map: one entry per
// "?" of the paging texts in text order, -1 for a parameter of the query
// itself, else the 1-based result position of the column whose value in
// the boundary row fills it.
#pragma once

#include <stdint.h>

#include "libraries/dataproviders/drivers/sql_parser.h"

struct Kelda_Context;

// Indexes of the virtual columns (bits of the usage set).
enum {
  FileSysColumn_Id = 0,
  FileSysColumn_Name = 1,
  FileSysColumn_Type = 2,
  FileSysColumn_CreateTime = 4,
  FileSysColumn_ModifiedTime = 5,
  FileSysColumn_FileSize = 6,
  FileSysColumn_Attrib = 7,
  FileSysColumn_CaptureTime = 8,
  FileSysColumn_Width = 9,
  FileSysColumn_Height = 10,
  FileSysColumn_PageCount = 11,
  FileSysColumn_AccessTime = 24,
  FileSysColumn_ThumbWidth = 17,
  FileSysColumn_Thumb = 19,
  FileSysColumn_Ranking = 20,
  FileSysColumn_Path = 21,
  FileSysColumn_Distinct = 22, // the query has DISTINCT
  FileSysColumn_File = 23,     // the query names File
  FileSysColumn_Count = 25
};

typedef struct FileSys_OrderSlot {
  int32_t column; // -1: empty
  int32_t descending;
  int32_t collated;
} FileSys_OrderSlot;

// The rewrite's state: filled by the analysis walk, read by the printers.
typedef struct FileSys_TransformState {
  uint32_t usage;
  int32_t parameterCount;
  FileSys_OrderSlot slots[3];
  int32_t resultPosition[FileSysColumn_Count];
  int32_t runningPosition;
  int32_t afterFrom;
  int32_t countPrinted;
  int32_t wherePrinted;
  int32_t inOrderBy;
  int32_t conditionPrinted;
  int32_t joinPrinted;
  int32_t orderingHasId;
  int32_t noOrderBy;
  int32_t idOrderPrinted;
  int32_t skipping;   // paging texts: inside the query's own LIMIT clause
  int32_t limit;
  int32_t mode;       // 0 main, 1 backward and count, 2 forward
  int32_t counting;   // the count rule is in force
  // The placeholders printed, in text order (recorded while writing).
  int32_t *map;
  int32_t mapCount;
  int32_t mapCapacity;
  int32_t recording;
  int32_t failed;     // out of memory while recording
  // Ordering columns the select list lacks: printed after it in the main
  // and paging texts so that the boundary row carries their values.
  int32_t extra[3];
  int32_t extraCount;
  int32_t resultColumns; // result columns of the first select core
  int32_t star;          // its select list has "*"
  int32_t coreSeen;
  int32_t selectDepth;   // printing: nesting of select statements
  int32_t countText;     // printing the count text
} FileSys_TransformState;

// Rewrites a parsed query on knownFiles. limit is the LIMIT of the main and
// paging texts (none when 0 or less). backward, forward and count may be
// null; the map is made in every case. The texts and the map are new
// engine blocks that the caller frees. 0, 1 (out of memory), or the walk's
// error (0x981A, 0x981B) with no texts.
int p_kelda_transformSQL(struct Kelda_Context *context, SqlTree *tree, const char *text, int limit, char **main,
                         char **backward, char **forward, char **count, int32_t *mapCount, int32_t **map);

// The analysis visitor.
int findColumnsStatement(SqlNode *node, SqlVisitor *visitor);
int findColumnsSelect(SqlNode *node, SqlVisitor *visitor);
int findColumnsSelectCore(SqlNode *node, SqlVisitor *visitor);
int findColumnsTerminal(SqlNode *node, SqlVisitor *visitor);

// The printers of the rewritten texts.
int selectPrinter2(SqlNode *node, SqlVisitor *visitor);
int selectPrinter(SqlNode *node, SqlVisitor *visitor);
int selectCorePrinter(SqlNode *node, SqlVisitor *visitor);
int joinSourcePrinter(SqlNode *node, SqlVisitor *visitor);
int orderingTermPrinter(SqlNode *node, SqlVisitor *visitor);
int terminalPrinter(SqlNode *node, SqlVisitor *visitor);
int countTerminalPrinter(SqlNode *node, SqlVisitor *visitor);
