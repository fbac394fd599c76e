// The SQL subset parser: a tokenizer and recursive-descent parser for one
// SELECT statement as SQLite writes it, a visitor framework over the parse
// tree, and three ready visitors (a printer, a copier and an information
// gatherer).
//
// Every token becomes a terminal node under the rule node that used it, so
// the leaves of the tree, read in order, are the tokens of the text. The
// text is not copied: terminals point into it, so it must outlive the tree
// and stay unchanged while the tree is printed. Operators have no
// precedence (a right operand takes the rest of the expression); rules may
// nest at most SqlParser_MaxDepth deep.
//
// The file-index driver parses queries on its virtual table with this
// module and rewrites them with printing visitors of its own
// (filesys_transform.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

struct ArrayListPtr;
struct Kelda_Context;

// Codes of this module.
enum {
  SqlParser_Err_Syntax = 0x9819,  // null arguments, a syntax error, or nesting too deep
  SqlParser_Err_Walk = 0x981A,    // a visitor callback failed during a walk
  SqlParser_Err_Visitor = 0x981B  // a null node or visitor, or a malformed LIMIT
};

// The deepest nesting of rules a parse accepts.
enum { SqlParser_MaxDepth = 256 };

// Token codes: 0 to 79 the keyword and operator table, then the classes.
enum {
  SqlTok_Comma = 0,
  SqlTok_Dot = 1,
  SqlTok_Semicolon = 2,
  SqlTok_Open = 3,
  SqlTok_Close = 4,
  SqlTok_Concat = 5,
  SqlTok_Star = 6,
  SqlTok_Plus = 9,
  SqlTok_Minus = 10,
  SqlTok_In = 24,
  SqlTok_Like = 25,
  SqlTok_Glob = 26,
  SqlTok_Match = 27,
  SqlTok_Regexp = 28,
  SqlTok_And = 29,
  SqlTok_Or = 30,
  SqlTok_Order = 31,
  SqlTok_By = 32,
  SqlTok_Limit = 33,
  SqlTok_Offset = 34,
  SqlTok_Select = 35,
  SqlTok_Distinct = 36,
  SqlTok_All = 37,
  SqlTok_From = 38,
  SqlTok_Where = 39,
  SqlTok_Group = 40,
  SqlTok_Having = 41,
  SqlTok_As = 42,
  SqlTok_Indexed = 43,
  SqlTok_Not = 44,
  SqlTok_Natural = 45,
  SqlTok_Left = 46,
  SqlTok_Outer = 47,
  SqlTok_Join = 48,
  SqlTok_Inner = 49,
  SqlTok_Cross = 50,
  SqlTok_On = 51,
  SqlTok_Using = 52,
  SqlTok_Collate = 53,
  SqlTok_Asc = 54,
  SqlTok_Desc = 55,
  SqlTok_Union = 56,
  SqlTok_Intersect = 58,
  SqlTok_Exists = 59,
  SqlTok_Except = 60,
  SqlTok_Raise = 61,
  SqlTok_Ignore = 62,
  SqlTok_Rollback = 63,
  SqlTok_Abort = 64,
  SqlTok_Fail = 65,
  SqlTok_Cast = 66,
  SqlTok_Case = 67,
  SqlTok_When = 68,
  SqlTok_Then = 69,
  SqlTok_Else = 70,
  SqlTok_End = 71,
  SqlTok_Between = 72,
  SqlTok_Escape = 73,
  SqlTok_IsNull = 74,
  SqlTok_NotNull = 75,
  SqlTok_Null = 76,
  SqlTok_CurrentTime = 77,
  SqlTok_CurrentDate = 78,
  SqlTok_CurrentTimestamp = 79,
  SqlTok_Identifier = 80,
  SqlTok_Integer = 81,
  SqlTok_Number = 82,
  SqlTok_String = 83,
  SqlTok_Blob = 84,
  SqlTok_Parameter = 85,
  SqlTok_NamedParameter = 86,
  SqlTok_EndOfText = 87
};

// Node kinds, also the callback slots of a visitor.
enum {
  SqlNode_Statement = 0,
  SqlNode_Select = 1,
  SqlNode_SelectCore = 2,
  SqlNode_ResultColumn = 3,
  SqlNode_JoinSource = 4,
  SqlNode_SingleSource = 5,
  SqlNode_JoinOp = 6,
  SqlNode_JoinConstraint = 7,
  SqlNode_OrderingTerm = 8,
  SqlNode_CompoundOperation = 9,
  SqlNode_Expression = 10,
  SqlNode_Terminal = 11,
  SqlNode_KindCount = 12
};

// A parse-tree node. For a terminal: start and end are byte offsets into
// source, code its token code, children null. For a select statement:
// start is 1 when it has an ORDER BY clause, end 1 when it has a LIMIT
// clause. Other kinds leave the three integers 0.
typedef struct SqlNode {
  int32_t references;
  struct ArrayListPtr *children; // SqlNode pointers, destroyed with destroySqlNode
  int32_t kind;
  int32_t start;
  int32_t end;
  int32_t code;
  const char *source; // terminals: the parsed text
} SqlNode;

// A tree: a list holding the statement node.
typedef struct ArrayListPtr SqlTree;

struct SqlVisitor;
typedef int (*SqlVisitFn)(SqlNode *node, struct SqlVisitor *visitor);

typedef struct SqlVisitor {
  SqlVisitFn callbacks[SqlNode_KindCount];
  void *data;
} SqlVisitor;

// The printer's data: a running length, the output (null during the sizing
// pass) and a pointer for the caller's use.
typedef struct SqlPrintData {
  size_t length;
  char *buffer;
  void *user;
} SqlPrintData;

// The copier's data: the target tree and the current target parent.
typedef struct SqlCopyData {
  SqlTree *target;
  SqlNode *parent;
} SqlCopyData;

// The gatherer's data.
typedef struct SqlGatherData {
  int32_t state;
  SqlNode *firstColumn; // the first result column's identifier terminal
  int32_t star;
  int32_t hasLimit;
  int32_t limit;
  int32_t offset;
} SqlGatherData;

/* ---- parsing and trees ------------------------------------------------------------------ */

// Parses one SELECT statement of text. 0 and *tree, or 0x9819 (null
// context or text, a syntax error, nesting deeper than SqlParser_MaxDepth)
// or 1 (out of memory) with *tree null.
int parseSQL(struct Kelda_Context *context, const char *text, SqlTree **tree);
int createSqlTree(SqlTree **tree);
void freeSqlTree(SqlTree *tree);
// Drops one reference; the last frees the node and its children. Null
// accepted. Takes void * to serve as a list's destroy function.
void destroySqlNode(void *node);
// A new node of the same kind and integers with an empty child list, or null.
SqlNode *copyNode(const SqlNode *node);
// The token text of a terminal and its length.
const char *SqlNode_text(const SqlNode *node, size_t *length);

/* ---- walking ---------------------------------------------------------------------------- */

// Visits each node of the tree's list; 0x981A when a callback fails.
int walkStatement(struct Kelda_Context *context, SqlTree *tree, const SqlVisitFn *visitorTable, void *data);
// Dispatches entry (a SqlNode) to the callback of its kind: unknown kinds
// give 0; a null node or visitor 1 (visit) or 0x981B (visit2).
int visit(void *entry, SqlVisitor *visitor);
int visit2(void *entry, SqlVisitor *visitor);
// Visits the node's children in order; 0x981A when one fails.
int SqlVisitor_visitChildren(SqlNode *node, SqlVisitor *visitor);

/* ---- the printing visitor ------------------------------------------------------------- */

// Appends text and one blank to the print data (only counts while the
// buffer is null).
void SqlPrint_append(SqlPrintData *data, const char *text, size_t length);
// Prints the statement twice: first sizing, then writing into a new zeroed
// buffer of length + 2 bytes (data->buffer).
int printStatement(SqlNode *node, SqlVisitor *visitor);
int printSelect(SqlNode *node, SqlVisitor *visitor);
int printSelectCore(SqlNode *node, SqlVisitor *visitor);
int printResultColumn(SqlNode *node, SqlVisitor *visitor);
int printJoinSource(SqlNode *node, SqlVisitor *visitor);
int printSingleSource(SqlNode *node, SqlVisitor *visitor);
int printJoinOp(SqlNode *node, SqlVisitor *visitor);
int printJoinConstraint(SqlNode *node, SqlVisitor *visitor);
int printOrderingTerm(SqlNode *node, SqlVisitor *visitor);
int printCompoundOperation(SqlNode *node, SqlVisitor *visitor);
int printExpression(SqlNode *node, SqlVisitor *visitor);
// The token's text and a blank; the end of text prints nothing.
int printTerminal(SqlNode *node, SqlVisitor *visitor);
// The plain printer's table.
extern const SqlVisitFn SqlPrinter_table[SqlNode_KindCount];
// The tree printed as text (new string; the caller frees it), or null.
char *SqlTree_print(SqlTree *tree);

/* ---- the copying visitor ----------------------------------------------------------------- */

int copyTreeStatement(SqlNode *node, SqlVisitor *visitor);
int copyTreeNode(SqlNode *node, SqlVisitor *visitor);
int copyTreeTerminal(SqlNode *node, SqlVisitor *visitor);
extern const SqlVisitFn SqlCopier_table[SqlNode_KindCount];

/* ---- the gathering visitor ----------------------------------------------------------------- */

int gatherInfoStatement(SqlNode *node, SqlVisitor *visitor);
int gatherInfoSelect(SqlNode *node, SqlVisitor *visitor);
int gatherInfoSelectCore(SqlNode *node, SqlVisitor *visitor);
int gatherInfoResultColumn(SqlNode *node, SqlVisitor *visitor);
int gatherInfoJoinSource(SqlNode *node, SqlVisitor *visitor);
int gatherInfoSingleSource(SqlNode *node, SqlVisitor *visitor);
int gatherInfoJoinOp(SqlNode *node, SqlVisitor *visitor);
int gatherInfoJoinConstraint(SqlNode *node, SqlVisitor *visitor);
int gatherInfoOrderingTerm(SqlNode *node, SqlVisitor *visitor);
int gatherInfoCompoundOperation(SqlNode *node, SqlVisitor *visitor);
int gatherInfoExpression(SqlNode *node, SqlVisitor *visitor);
int gatherInfoTerminal(SqlNode *node, SqlVisitor *visitor);
extern const SqlVisitFn SqlGatherer_table[SqlNode_KindCount];
