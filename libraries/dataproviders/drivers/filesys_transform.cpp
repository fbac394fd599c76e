/*
 * Rewrites one parsed SELECT over the virtual file columns into up to four SQL texts: the main
 * query, a count query, and two paging queries that fetch the rows after or before a boundary row.
 * p_kelda_transformSQL first walks the tree with AnalysisTable, which fills a
 * FileSys_TransformState with the columns used, their result positions and up to three ordering
 * columns. It then completes that state and walks the same tree once per text with a different
 * printer table, calling resetPrinting before each walk. The printers share the state through
 * SqlPrintData's user pointer. The forward walk also records a map that gives, for each
 * placeholder in text order, the result column supplying its value, or -1 for a parameter of the
 * statement itself.
 */
#include "libraries/dataproviders/drivers/filesys_transform.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/strings/containers/arraylist.h"

namespace {

// Names of the virtual columns by index; null where an index names none.
const char *const ColumnNames[FileSysColumn_Count] = {
    "id",         "name",      "type",         "",          "createTime",   "modifiedTime", "fileSize",
    "attrib",     "captureTime", "width",      "height",    "pageCount",    "wordCount",    "pictureCount",
    "viewingTime", "editCount", "acquisitionMethod", "thumbWidth", "thumbHeight", "thumb", "ranking",
    "path",       "",          "File",         "accessTime"};

const uint32_t DirectoryColumns = 1u << FileSysColumn_Path;
// The masks rely on neighbouring column indexes: 0x3F covers the six from pageCount to
// acquisitionMethod, and 7 covers three in a row. One used column out of a mask is enough to join
// that table.
const uint32_t DocumentColumns = (0x3Fu << FileSysColumn_PageCount) | (1u << FileSysColumn_AccessTime);
const uint32_t ImageColumns = 7u << FileSysColumn_CaptureTime;
const uint32_t ThumbnailColumns = 7u << FileSysColumn_ThumbWidth;

// Where a virtual column stands in "SELECT *" of File and the tables joined
// for the usage set: each table's columns in the order the schema creates
// them, the tables in the join's order. 0 for File (the table name).
int32_t starPosition(uint32_t usage, int column) {
  // The entries must stand in the order in which joinSourcePrinter writes its joins, and each
  // width must equal the table's column count, or every later position shifts.
  struct Table {
    uint32_t columns;
    int32_t width;
  } const tables[] = {{0, 9}, {DirectoryColumns, 6}, {DocumentColumns, 18}, {ImageColumns, 5}, {ThumbnailColumns, 5}};
  // 1-based place of each column inside its own table.
  static const int8_t place[FileSysColumn_Count] = {1, 2, 3, 0, 4, 5, 6, 7, 2, 3, 4, 2, 3,
                                                    4, 5, 6, 7, 2, 3, 4, 8, 2, 0, 0, 14};
  if (place[column] == 0) return 0;
  // Example: with path and width in use, File adds 9 and Directory adds 6, Document is not joined
  // and adds nothing, and width is third in Image, so the result is 9 + 6 + 3 = 18.
  int32_t offset = 0;
  for (int t = 0; t < 5; t++) {
    bool joined = t == 0 || (usage & tables[t].columns) != 0;
    // File has no mask of its own: it holds whichever columns none of the other four masks claims.
    bool inTable = t == 0 ? ((1u << column) & (DirectoryColumns | DocumentColumns | ImageColumns | ThumbnailColumns)) == 0
                          : ((1u << column) & tables[t].columns) != 0;
    if (inTable) return joined ? offset + place[column] : 0;
    if (joined) offset += tables[t].width;
  }
  return 0;
}

// Valid only during the printing walks, where the visitor's data is a SqlPrintData. The analysis
// walk passes an Analysis instead and must use analysisOf.
FileSys_TransformState *stateOf(SqlVisitor *v) { return (FileSys_TransformState *)((SqlPrintData *)v->data)->user; }
SqlPrintData *printOf(SqlVisitor *v) { return (SqlPrintData *)v->data; }

void put(SqlPrintData *d, const char *text) { SqlPrint_append(d, text, strlen(text)); }

bool textIs(const SqlNode *node, const char *text) {
  size_t n = 0;
  const char *t = SqlNode_text(node, &n);
  // The length is compared first, so memcmp stays inside both texts. The match is exact and
  // case-sensitive.
  return n == strlen(text) && memcmp(t, text, n) == 0;
}

// 1 when the terminal is followed by "." in its text (a table qualifier).
bool qualifies(const SqlNode *node) {
  if (node->source == nullptr) return false;
  // Looks in the source text just past the terminal, because the dot is not part of the node. The
  // loop skips blanks and stops at the terminating zero.
  const unsigned char *p = (const unsigned char *)node->source + node->end;
  while (*p == ' ' || (*p >= 0x09 && *p <= 0x0D) || *p == 0xA0) p++;
  return *p == '.';
}

// The virtual column a terminal names, or -1.
int columnOf(const SqlNode *node) {
  if (node->code != SqlTok_Identifier) return -1;
  // Indexes with an empty name can never match. The first matching index wins.
  for (int i = 0; i < FileSysColumn_Count; i++)
    if (ColumnNames[i][0] != 0 && textIs(node, ColumnNames[i])) return i;
  return -1;
}

SqlNode *childAt(SqlNode *node, int i) {
  void *c = nullptr;
  ArrayListPtr_get(node->children, i, &c);
  return (SqlNode *)c;
}
int children(SqlNode *node) { return node->children != nullptr ? ArrayListPtr_size(node->children) : 0; }

int visitOne(SqlNode *node, SqlVisitor *v) {
  // Callers see only three outcomes: success, out of memory, or a general walk error that stands
  // for everything else.
  int err = visit(node, v);
  return err == 0 || err == Error_OutOfMemory ? err : SqlParser_Err_Walk;
}

// Notes a placeholder of the texts being written, in text order.
void record(SqlPrintData *d, FileSys_TransformState *s, int32_t value) {
  if (!s->recording || d->buffer == nullptr) return;
  if (s->mapCount == s->mapCapacity) {
    // Capacity grows 8, 16, 32 and so on, so the array is rarely moved.
    int32_t capacity = s->mapCapacity < 8 ? 8 : s->mapCapacity * 2;
    int32_t *grown = (int32_t *)Pal_Mem_realloc(s->map, (size_t)capacity * sizeof(int32_t));
    if (grown == nullptr) {
      // The printers have no way to return this error from here, so it is kept in the state and
      // printWith turns it into Error_OutOfMemory. The old array stays in s->map and is freed at
      // the end.
      s->failed = 1;
      return;
    }
    s->map = grown;
    s->mapCapacity = capacity;
  }
  s->map[s->mapCount++] = value;
}

int32_t positionOf(FileSys_TransformState *s, int column) {
  int32_t p = s->resultPosition[column];
  // When the select list does not name id, the first result column stands in for it. Any other
  // column without a position yields 0.
  if (p == 0 && column == FileSysColumn_Id) p = 1;
  return p;
}

int filledSlots(FileSys_TransformState *s) {
  int n = 0;
  while (n < 3 && s->slots[n].column >= 0) n++;
  return n;
}

bool plainId(FileSys_TransformState *s) {
  // True when the leading ordering is plain ascending id. Since id alone decides the order, one
  // comparison replaces the whole nested condition.
  return s->slots[0].column == FileSysColumn_Id && !s->slots[0].descending && !s->slots[0].collated;
}

// One comparison of the paging condition.
void compare(SqlPrintData *d, FileSys_TransformState *s, const FileSys_OrderSlot &slot, bool strict) {
  int c = slot.column;
  bool silent = c == FileSysColumn_Thumb || c == FileSysColumn_File;
  // For attrib, both the column and the bound value are masked with 6, so rows that differ only in
  // other bits count as equal.
  if (c == FileSysColumn_Attrib) put(d, "(attrib&6)");
  else if (!silent) put(d, ColumnNames[c]);
  if (strict && slot.collated) put(d, "COLLATE NOCASE");
  if (!strict) {
    put(d, "=");
  } else {
    // Forward paging (mode 2) wants larger values of an ascending column and smaller ones of a
    // descending column. Backward paging flips both.
    bool greater = (s->mode == 2) != (slot.descending != 0);
    put(d, greater ? ">" : "<");
  }
  if (c == FileSysColumn_Attrib) {
    put(d, "(?&6)");
    record(d, s, positionOf(s, c));
  } else if (!silent) {
    put(d, "?");
    record(d, s, positionOf(s, c));
  }
}

void pagingCondition(SqlPrintData *d, FileSys_TransformState *s) {
  // Spells out a row comparison over the ordering columns. For name, fileSize DESC, id, the
  // forward text reads (name>?) OR (name=? AND fileSize<?) OR (name=? AND fileSize=? AND id>?),
  // with six placeholders. The mode changes only the operators, so the map recorded for the
  // forward text fits the backward one too.
  int n = filledSlots(s);
  put(d, "(");
  for (int k = 0; k < n; k++) {
    if (k > 0) put(d, "OR");
    put(d, "(");
    for (int j = 0; j < k; j++) {
      compare(d, s, s->slots[j], false);
      put(d, "AND");
    }
    compare(d, s, s->slots[k], true);
    put(d, ")");
  }
  put(d, ")");
}

void plainIdCondition(SqlPrintData *d, FileSys_TransformState *s) {
  put(d, s->mode == 2 ? "id > ?" : "id < ?");
  record(d, s, positionOf(s, FileSysColumn_Id));
}

// The paging condition where the select statement's ORDER BY or LIMIT
// begins.
void insertCondition(SqlPrintData *d, FileSys_TransformState *s) {
  put(d, s->wherePrinted ? "AND" : "WHERE");
  if (plainId(s)) plainIdCondition(d, s);
  else pagingCondition(d, s);
  s->wherePrinted = 0;
  s->conditionPrinted = 1;
}

void printLimit(SqlPrintData *d, int limit) {
  char text[32];
  // The longest result is 6 characters plus 11 for the smallest int and the terminator, 18 bytes
  // in all, so 32 are enough.
  usnprintfchar(text, sizeof text, "LIMIT %d", limit);
  put(d, text);
}

// What a paging text still lacks at the end of its statement.
void finishPaging(SqlPrintData *d, FileSys_TransformState *s) {
  // Reached when no GROUP BY, ORDER BY or LIMIT has already triggered the condition. Without an
  // ordering, id alone defines the page.
  if (!s->conditionPrinted) {
    put(d, s->wherePrinted ? "AND" : "WHERE");
    plainIdCondition(d, s);
    s->conditionPrinted = 1;
  }
  // Backward paging reads away from the boundary row, so id must descend as well. With limit 50
  // and no clauses of its own, a statement ends in WHERE id < ? ORDER BY id DESC LIMIT 50, and its
  // rows arrive in reverse order.
  if (s->mode == 1 && !s->orderingHasId) {
    if (s->noOrderBy) {
      // selectPrinter has already written this ordering if the statement had a LIMIT, and a second
      // ORDER BY would be a syntax error.
      if (!s->idOrderPrinted) put(d, "ORDER BY id DESC");
    } else {
      put(d, ",");
      put(d, "id DESC");
    }
    s->idOrderPrinted = 1;
  }
  if (s->limit > 0) printLimit(d, s->limit);
}

/* ---- the analysis walk ------------------------------------------------------------------------- */

struct Analysis {
  FileSys_TransformState *state;
  int lastSlot; // the slot filled last, or -1
};

Analysis *analysisOf(SqlVisitor *v) { return (Analysis *)v->data; }

} // namespace

int findColumnsStatement(SqlNode *node, SqlVisitor *visitor) { return SqlVisitor_visitChildren(node, visitor); }
int findColumnsSelectCore(SqlNode *node, SqlVisitor *visitor) {
  FileSys_TransformState *s = analysisOf(visitor)->state;
  // Only the first core visited is counted. Later cores of a compound or nested SELECT must not
  // add to the number of result columns.
  if (!s->coreSeen) {
    s->coreSeen = 1;
    int n = children(node);
    for (int i = 0; i < n; i++) {
      SqlNode *c = childAt(node, i);
      if (c->kind != SqlNode_ResultColumn) continue;
      s->resultColumns++;
      SqlNode *first = children(c) > 0 ? childAt(c, 0) : nullptr;
      if (first != nullptr && first->kind == SqlNode_Terminal && first->code == SqlTok_Star) s->star = 1;
    }
  }
  return SqlVisitor_visitChildren(node, visitor);
}

int findColumnsSelect(SqlNode *node, SqlVisitor *visitor) {
  FileSys_TransformState *s = analysisOf(visitor)->state;
  int n = children(node);
  for (int i = 0; i < n; i++) {
    SqlNode *c = childAt(node, i);
    if (c->kind == SqlNode_Terminal) {
      // The flag is set before the following siblings are visited, so findColumnsTerminal can tell
      // ordering columns from all others.
      if (c->code == SqlTok_Order) s->inOrderBy = 1;
      else if (c->code == SqlTok_Limit) s->inOrderBy = 0;
    }
    int err = visitOne(c, visitor);
    if (err != 0) return err;
  }
  return 0;
}

int findColumnsTerminal(SqlNode *node, SqlVisitor *visitor) {
  Analysis *a = analysisOf(visitor);
  FileSys_TransformState *s = a->state;
  switch (node->code) {
  case SqlTok_Distinct:
    s->usage |= 1u << FileSysColumn_Distinct;
    return 0;
  case SqlTok_Parameter:
    s->parameterCount++;
    return 0;
  case SqlTok_From:
  case SqlTok_Where:
    // From here on, columns no longer belong to the select list. The flag is not cleared again, so
    // the select list of a subquery after this point gets no result positions.
    s->afterFrom = 1;
    return 0;
  case SqlTok_Desc:
    // lastSlot is still -1 when the ordering has begun with something other than a virtual column.
    // The test keeps the write inside the array.
    if (s->inOrderBy && a->lastSlot >= 0) s->slots[a->lastSlot].descending = 1;
    return 0;
  case SqlTok_Collate:
    if (s->inOrderBy) {
      // COLLATE follows its column, so it belongs to the highest slot filled so far.
      int k = s->slots[2].column >= 0 ? 2 : s->slots[1].column >= 0 ? 1 : 0;
      if (s->slots[k].column >= 0) s->slots[k].collated = 1;
    }
    return 0;
  default:
    break;
  }
  int column = columnOf(node);
  if (column < 0) return 0;
  s->usage |= 1u << column;
  // File names the table ("File.id"), not a column of the result.
  if (column == FileSysColumn_File) return 0;
  // Positions are 1-based, which leaves 0 to mean not selected. A column listed twice keeps its
  // later position: in name, id, name it ends up as 3.
  if (!s->afterFrom) s->resultPosition[column] = ++s->runningPosition;
  if (s->inOrderBy) {
    for (int k = 0; k < 3; k++) {
      if (s->slots[k].column < 0) {
        s->slots[k].column = column;
        a->lastSlot = k;
        break;
      }
    }
  }
  return 0;
}

/* ---- the printers ------------------------------------------------------------------------------ */

int terminalPrinter(SqlNode *node, SqlVisitor *visitor) {
  SqlPrintData *d = printOf(visitor);
  FileSys_TransformState *s = stateOf(visitor);
  if (node->code == SqlTok_EndOfText || node->code == SqlTok_Asc) return 0;
  if (node->code == SqlTok_Identifier && textIs(node, "knownFiles")) {
    put(d, "File");
    return 0;
  }
  // The join prints the table itself; a qualifier such as "File.id" in a
  // condition or an ordering still needs its table name.
  if (s->joinPrinted && textIs(node, "File") && !qualifies(node)) return 0;
  // This is the end of the outermost select list, which is where p_kelda_transformSQL numbered the
  // extra columns. Subqueries have a greater depth, and the count text has no list to extend.
  if (node->code == SqlTok_From && s->selectDepth == 1 && !s->countText) {
    for (int k = 0; k < s->extraCount; k++) {
      put(d, ",");
      put(d, ColumnNames[s->extra[k]]);
    }
  }
  int err = printTerminal(node, visitor);
  // Recorded after printing, so the map follows the order of the placeholders in the text.
  if (node->code == SqlTok_Parameter) record(d, s, -1);
  if (node->code == SqlTok_Select && (s->usage & (1u << FileSysColumn_File)) != 0 &&
      (s->usage & (1u << FileSysColumn_Distinct)) == 0)
    put(d, "DISTINCT");
  return err;
}

int countTerminalPrinter(SqlNode *node, SqlVisitor *visitor) {
  FileSys_TransformState *s = stateOf(visitor);
  if (node->code == SqlTok_Select) {
    // From SELECT on, terminals are swallowed until FROM or WHERE, where count(*) is written
    // first. DISTINCT and ALL still pass through.
    s->counting = 1;
    s->countPrinted = 0;
    return terminalPrinter(node, visitor);
  }
  if (s->counting) {
    if (node->code == SqlTok_From || node->code == SqlTok_Where) {
      put(printOf(visitor), "count(*)");
      s->counting = 0;
      s->countPrinted = 1;
    } else if (node->code != SqlTok_Distinct && node->code != SqlTok_All) {
      // The whole select list gives way to count(*), qualified names and
      // expressions included.
      return 0;
    }
  }
  return terminalPrinter(node, visitor);
}

int joinSourcePrinter(SqlNode *node, SqlVisitor *visitor) {
  SqlPrintData *d = printOf(visitor);
  FileSys_TransformState *s = stateOf(visitor);
  bool directory = (s->usage & DirectoryColumns) != 0, document = (s->usage & DocumentColumns) != 0,
       image = (s->usage & ImageColumns) != 0, thumbnail = (s->usage & ThumbnailColumns) != 0;
  if (!directory && !document && !image && !thumbnail) return SqlVisitor_visitChildren(node, visitor);
  // Each joined table on its own condition. The untyped key columns
  // (File.dir_id, Document.file_id, Thumbnail.file_id) can be looked up in
  // their indexes only by a value without affinity: the condition is also
  // written with "+" on the typed side, so that a folder's files are found
  // from its row and a file's document and thumbnail rows from the file,
  // where the typed form alone walked every row of the table.
  put(d, "File");
  // Outer joins keep a File row that has no partner in the joined table. The order of the joins
  // must stay the one starPosition assumes.
  if (directory) put(d, "LEFT OUTER JOIN Directory ON File.dir_id=Directory.dir_id AND File.dir_id=+Directory.dir_id");
  if (document) put(d, "LEFT OUTER JOIN Document ON File.id=Document.file_id AND Document.file_id=+File.id");
  if (image) put(d, "LEFT OUTER JOIN Image ON File.id=Image.file_id");
  if (thumbnail) put(d, "LEFT OUTER JOIN Thumbnail ON File.id=Thumbnail.file_id AND Thumbnail.file_id=+File.id");
  // Tells terminalPrinter to drop later unqualified File terminals. The original source children
  // are not visited at all.
  s->joinPrinted = 1;
  return 0;
}

int selectPrinter2(SqlNode *node, SqlVisitor *visitor) {
  SqlPrintData *d = printOf(visitor);
  FileSys_TransformState *s = stateOf(visitor);
  int32_t savedJoin = s->joinPrinted;
  s->joinPrinted = 0;
  s->selectDepth++;
  // A nonzero end on the SELECT node keeps the window's LIMIT out of the main text.
  bool ownLimit = node->end != 0, limitPrinted = false;
  int n = children(node);
  int err = 0;
  for (int i = 0; err == 0 && i < n; i++) {
    SqlNode *c = childAt(node, i);
    // The LIMIT has to come before the semicolon. A statement without one gets it after the loop.
    if (c->kind == SqlNode_Terminal && c->code == SqlTok_Semicolon && !ownLimit && !limitPrinted && s->limit > 0) {
      printLimit(d, s->limit);
      limitPrinted = true;
    }
    err = visitOne(c, visitor);
  }
  if (err == 0 && !ownLimit && !limitPrinted && s->limit > 0) printLimit(d, s->limit);
  s->joinPrinted = savedJoin;
  s->selectDepth--;
  return err;
}

int selectPrinter(SqlNode *node, SqlVisitor *visitor) {
  SqlPrintData *d = printOf(visitor);
  FileSys_TransformState *s = stateOf(visitor);
  // A nested SELECT enters this function while the outer one is half printed, so the flags are
  // saved. The struct is not copied back whole, because record may have reallocated the map
  // meanwhile and the saved pointer would be stale.
  FileSys_TransformState saved = *s;
  s->wherePrinted = 0;
  s->conditionPrinted = 0;
  s->joinPrinted = 0;
  s->idOrderPrinted = 0;
  s->inOrderBy = 0;
  s->skipping = 0;
  s->selectDepth++;
  bool finished = false;
  int n = children(node);
  int err = 0;
  for (int i = 0; err == 0 && i < n; i++) {
    SqlNode *c = childAt(node, i);
    if (c->kind == SqlNode_Terminal) {
      // The condition belongs to WHERE, so it must be written before the ORDER BY or LIMIT keyword
      // goes out.
      if ((c->code == SqlTok_Order || c->code == SqlTok_Limit) && !s->conditionPrinted) {
        insertCondition(d, s);
        if (s->mode == 1 && s->noOrderBy && !s->idOrderPrinted) {
          put(d, "ORDER BY id DESC");
          s->idOrderPrinted = 1;
        }
      }
      if (c->code == SqlTok_Order) s->inOrderBy = 1;
      if (c->code == SqlTok_Limit) {
        // The paging texts carry the window's LIMIT only.
        s->inOrderBy = 0;
        // Drops the LIMIT keyword and the terminals after it, up to the semicolon or the last
        // child.
        s->skipping = 1;
      }
      // finishPaging runs once and before this terminal is printed, which keeps its additions
      // ahead of a semicolon. If no terminal child triggers it, the call after the loop does.
      if (!finished && (c->code == SqlTok_Semicolon || i == n - 1)) {
        s->skipping = 0;
        s->inOrderBy = 0;
        finishPaging(d, s);
        finished = true;
      }
      if (s->skipping) continue;
    }
    err = visitOne(c, visitor);
  }
  if (err == 0 && !finished) finishPaging(d, s);
  // The flags belong to this statement; the recorded map stays.
  s->wherePrinted = saved.wherePrinted;
  s->conditionPrinted = saved.conditionPrinted;
  s->joinPrinted = saved.joinPrinted;
  s->idOrderPrinted = saved.idOrderPrinted;
  s->inOrderBy = saved.inOrderBy;
  s->skipping = saved.skipping;
  s->selectDepth = saved.selectDepth;
  return err;
}

int selectCorePrinter(SqlNode *node, SqlVisitor *visitor) {
  SqlPrintData *d = printOf(visitor);
  FileSys_TransformState *s = stateOf(visitor);
  int n = children(node);
  for (int i = 0; i < n; i++) {
    SqlNode *c = childAt(node, i);
    // SQL allows no WHERE after GROUP BY, so the condition goes in here. Setting conditionPrinted
    // then stops selectPrinter and finishPaging from adding another.
    if (c->kind == SqlNode_Terminal && c->code == SqlTok_Group && !s->conditionPrinted) {
      if (!s->wherePrinted) {
        put(d, "WHERE");
        plainIdCondition(d, s);
      } else {
        put(d, "AND");
        pagingCondition(d, s);
      }
      s->conditionPrinted = 1;
    }
    // Set before the clause itself is visited. A SELECT nested in the clause resets the flag for
    // its own use and restores it on return.
    if (c->kind == SqlNode_Terminal && c->code == SqlTok_Where) s->wherePrinted = 1;
    int err = visitOne(c, visitor);
    if (err != 0) return err;
  }
  return 0;
}

int orderingTermPrinter(SqlNode *node, SqlVisitor *visitor) {
  FileSys_TransformState *s = stateOf(visitor);
  // Terms outside an ORDER BY keep their form.
  if (!s->inOrderBy) return SqlVisitor_visitChildren(node, visitor);
  bool descending = false;
  int n = children(node);
  for (int i = 0; i < n; i++) {
    SqlNode *c = childAt(node, i);
    if (c->kind == SqlNode_Terminal && (c->code == SqlTok_Asc || c->code == SqlTok_Desc)) {
      if (c->code == SqlTok_Desc) descending = true;
      continue;
    }
    int err = visitOne(c, visitor);
    if (err != 0) return err;
  }
  // Each direction is inverted: an ascending term gains DESC, while a descending one loses it and
  // falls back to SQL's ascending default.
  if (!descending) put(printOf(visitor), "DESC");
  return 0;
}

namespace {

// Each table is indexed by node kind, so its entries must follow the order of the SqlNode kinds. A
// new kind needs an entry in all five tables.
const SqlVisitFn AnalysisTable[SqlNode_KindCount] = {
    findColumnsStatement, findColumnsSelect,    findColumnsSelectCore, findColumnsStatement,
    findColumnsStatement, findColumnsStatement, findColumnsStatement,  findColumnsStatement,
    findColumnsStatement, findColumnsStatement, findColumnsStatement,  findColumnsTerminal};

const SqlVisitFn MainTable[SqlNode_KindCount] = {
    printStatement,    selectPrinter2,    printSelectCore,        printResultColumn,
    joinSourcePrinter, printSingleSource, printJoinOp,            printJoinConstraint,
    printOrderingTerm, printCompoundOperation, printExpression,   terminalPrinter};

const SqlVisitFn CountTable[SqlNode_KindCount] = {
    printStatement,    selectPrinter2,    printSelectCore,        printResultColumn,
    joinSourcePrinter, printSingleSource, printJoinOp,            printJoinConstraint,
    printOrderingTerm, printCompoundOperation, printExpression,   countTerminalPrinter};

const SqlVisitFn ForwardTable[SqlNode_KindCount] = {
    printStatement,    selectPrinter,     selectCorePrinter,      printResultColumn,
    joinSourcePrinter, printSingleSource, printJoinOp,            printJoinConstraint,
    printOrderingTerm, printCompoundOperation, printExpression,   terminalPrinter};

// Differs from ForwardTable only in the ordering term, which is reversed here.
const SqlVisitFn BackwardTable[SqlNode_KindCount] = {
    printStatement,      selectPrinter,     selectCorePrinter,      printResultColumn,
    joinSourcePrinter,   printSingleSource, printJoinOp,            printJoinConstraint,
    orderingTermPrinter, printCompoundOperation, printExpression,   terminalPrinter};

// Clears what a single walk changes and leaves the analysis results, the map and the failed flag
// alone. Since it also clears recording and countText, callers set those afterwards.
void resetPrinting(FileSys_TransformState *s, int mode, int limit) {
  s->mode = mode;
  s->limit = limit;
  s->countPrinted = 0;
  s->wherePrinted = 0;
  s->inOrderBy = 0;
  s->conditionPrinted = 0;
  s->joinPrinted = 0;
  s->idOrderPrinted = 0;
  s->skipping = 0;
  s->counting = 0;
  s->recording = 0;
  s->selectDepth = 0;
  s->countText = 0;
}

int printWith(Kelda_Context *context, SqlTree *tree, const SqlVisitFn *table, FileSys_TransformState *s,
              char **out) {
  SqlPrintData d = {};
  d.user = s;
  int err = walkStatement(context, tree, table, &d);
  if (err == 0 && s->failed) err = Error_OutOfMemory;
  if (err != 0) {
    // On failure the partial text is released here. On success the buffer passes to the caller
    // through out.
    Pal_Mem_free(d.buffer);
    return err;
  }
  *out = d.buffer;
  return 0;
}

} // namespace

int p_kelda_transformSQL(Kelda_Context *context, SqlTree *tree, const char *, int limit, char **main,
                         char **backward, char **forward, char **count, int32_t *mapCount, int32_t **map) {
  // Outputs are cleared before anything can fail, so after an error the caller finds null pointers
  // and a count of 0.
  char **outs[4] = {main, backward, forward, count};
  for (char **o : outs)
    if (o != nullptr) *o = nullptr;
  if (mapCount != nullptr) *mapCount = 0;
  if (map != nullptr) *map = nullptr;
  if (tree == nullptr || main == nullptr) return SqlParser_Err_Visitor;

  FileSys_TransformState s = {};
  // Column 0 is a real column, so zeroed slots would look filled. -1 marks them empty.
  for (FileSys_OrderSlot &slot : s.slots) slot.column = -1;
  Analysis a = {&s, -1};
  int err = walkStatement(context, tree, AnalysisTable, &a);
  if (err != 0) return err;
  // Ordering completion: id orders rows that compare equal.
  s.noOrderBy = s.slots[0].column < 0;
  for (const FileSys_OrderSlot &slot : s.slots)
    if (slot.column == FileSysColumn_Id) s.orderingHasId = 1;
  // noOrderBy had to be taken before this step, because id may now fill slot 0. orderingHasId
  // stays 0 for an added id, which tells finishPaging to write id into the backward ordering.
  if (!s.orderingHasId) {
    for (FileSys_OrderSlot &slot : s.slots) {
      if (slot.column < 0) {
        slot.column = FileSysColumn_Id;
        break;
      }
    }
  }

  // An ordering column that is not selected is added after the select list
  // (not where "*" selects everything, nor under DISTINCT, which it would
  // change); the paging texts read its boundary value from there. id keeps
  // its stand-in, the first result column.
  if (!s.star && (s.usage & (1u << FileSysColumn_Distinct)) == 0) {
    for (const FileSys_OrderSlot &slot : s.slots) {
      int c = slot.column;
      if (c < 0 || c == FileSysColumn_Id || c == FileSysColumn_Thumb || c == FileSysColumn_File ||
          s.resultPosition[c] != 0)
        continue;
      // Example: selecting id and name ordered by fileSize gives two result columns and one extra,
      // so fileSize is read from position 3.
      s.extra[s.extraCount++] = c;
      s.resultPosition[c] = s.resultColumns + s.extraCount;
    }
  }

  // "*" alone selects the joined tables' columns in the schema's order.
  if (s.star && s.resultColumns == 1) {
    // For a lone star ordered by path, File contributes 9 columns and path is second in Directory,
    // which gives position 11.
    for (const FileSys_OrderSlot &slot : s.slots)
      if (slot.column >= 0 && s.resultPosition[slot.column] == 0)
        s.resultPosition[slot.column] = starPosition(s.usage, slot.column);
  }

  char *texts[4] = {};
  resetPrinting(&s, 0, limit);
  err = printWith(context, tree, MainTable, &s, &texts[0]);
  if (err == 0 && count != nullptr) {
    // Limit 0 keeps any window LIMIT out, so the count covers the whole result and not one page.
    resetPrinting(&s, 1, 0);
    s.countText = 1;
    err = printWith(context, tree, CountTable, &s, &texts[3]);
  }
  if (err == 0) {
    // The forward text is always printed: it records the map.
    resetPrinting(&s, 2, limit);
    s.recording = 1;
    s.mapCount = 0;
    err = printWith(context, tree, ForwardTable, &s, &texts[2]);
    s.recording = 0;
  }
  if (err == 0 && backward != nullptr) {
    resetPrinting(&s, 1, limit);
    err = printWith(context, tree, BackwardTable, &s, &texts[1]);
  }
  if (err != 0) {
    // texts began as null pointers, so only the texts finished before the error hold memory here.
    for (char *t : texts) Pal_Mem_free(t);
    Pal_Mem_free(s.map);
    return err;
  }
  if (forward == nullptr) {
    Pal_Mem_free(texts[2]);
    texts[2] = nullptr;
  }
  // Ownership of the requested texts passes to the caller.
  for (int i = 0; i < 4; i++)
    if (outs[i] != nullptr) *outs[i] = texts[i];
  if (map != nullptr && mapCount != nullptr) {
    *map = s.map;
    *mapCount = s.mapCount;
  } else {
    // The map is useless without its length, so it is handed over only when the caller asked for
    // both.
    Pal_Mem_free(s.map);
  }
  return 0;
}
