/*
 * Parses a SELECT statement by recursive descent into a tree of nodes, and supplies visitors that
 * print, copy and examine such a tree. parseSQL keeps one token of look-ahead: the rule functions
 * decide by its code, and consume hangs its terminal under the current node and scans the next
 * one. walkStatement then dispatches nodes by kind through a callback table, with the visitor's
 * data pointer as the state the callbacks share. Terminals hold offsets into the caller's text
 * instead of copies, so that text must outlive the tree and its copies.
 */
#include "libraries/dataproviders/drivers/sql_parser.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/containers/arraylist.h"

namespace {

// The keyword and operator table in code order; "all" stands twice and a
// lookup takes the first.
const char *const Keywords[80] = {
    ",",        ".",       ";",     "(",      ")",       "||",        "*",      "/",
    "%",        "+",       "-",     "<<",     ">>",      "&",         "|",      "<",
    "<=",       ">",       ">=",    "=",      "==",      "!=",        "<>",     "is",
    "in",       "like",    "glob",  "match",  "regexp",  "and",       "or",     "order",
    "by",       "limit",   "offset", "select", "distinct", "all",     "from",   "where",
    "group",    "having",  "as",    "indexed", "not",    "natural",   "left",   "outer",
    "join",     "inner",   "cross", "on",     "using",   "collate",   "asc",    "desc",
    "union",    "all",     "intersect", "exists", "except", "raise",  "ignore", "rollback",
    "abort",    "fail",    "cast",  "case",   "when",    "then",      "else",   "end",
    "between",  "escape",  "isnull", "notnull", "null",  "current_time", "current_date",
    "current_timestamp"};

// Works on single bytes: tab to carriage return, the blank and 0xA0 separate tokens.
bool isSpace(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0xA0; }
// Bytes from 0xC0 up count as letters except 0xD7 and 0xF7, the multiplication and division signs
// of Latin-1, so accented Latin-1 names scan as words.
bool isLetter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c != 0xD7 && c != 0xF7) || c == 0xAA ||
         c == 0xB5 || c == 0xBA;
}
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isQuote(unsigned char c) { return c == '\'' || c == '"'; }

// The index in Keywords is the token code, so the table and the SqlTok values must change
// together. Letters in the text are folded to lower case first; the table's entries must therefore
// be lower case.
int lookup(const char *text, size_t n) {
  for (int code = 0; code < 80; code++) {
    const char *k = Keywords[code];
    size_t i = 0;
    for (; i < n && k[i] != 0; i++)
      if (Pal_tolower((unsigned char)text[i]) != (unsigned char)k[i]) break;
    // Both must end together: "in" does not match "inner", nor "orders" the entry "order".
    if (i == n && k[i] == 0) return code;
  }
  // Whatever is not in the table counts as an identifier, runs of symbols included; expression
  // relies on that for "(*)".
  return SqlTok_Identifier;
}

// State of one parse. The offsets tokenStart and tokenEnd are half open, and after a consume the
// code is that of the pending terminal, the look-ahead the rules test.
struct Parser {
  const char *text;
  size_t length;
  size_t position;
  size_t tokenStart;
  size_t tokenEnd;
  int code;
  SqlNode *pending; // the newest terminal, not yet placed
  // Rules entered and not yet left. A failing rule does not count back down, as an error ends the
  // whole parse.
  int depth;
};

// Returns a zeroed node with one reference, which belongs to the caller until a list takes the
// node. Null means out of memory.
SqlNode *newNode(int kind) {
  SqlNode *n = (SqlNode *)Pal_Mem_calloc(1, sizeof *n);
  if (n == nullptr) return nullptr;
  n->references = 1;
  n->kind = kind;
  // Terminals get no child list, so children is null for them and childCount gives 0. The other
  // kinds have their list from the start, and the rules append to it unchecked.
  if (kind != SqlNode_Terminal && ArrayListPtr_create(0, 100, destroySqlNode, &n->children) != 0) {
    Pal_Mem_free(n);
    return nullptr;
  }
  return n;
}

// Reads one token at the position into tokenStart, tokenEnd and code.
void scan(Parser *p) {
  const unsigned char *t = (const unsigned char *)p->text;
  size_t n = p->length, i = p->position;
  while (i < n && isSpace(t[i])) i++;
  // The token starts after the white space. In "a <= 10" the three tokens are 0 to 1, 2 to 4 and 5
  // to 7.
  size_t s = i;
  int code;
  if (i >= n) {
    // The position stays at the end, so a further scan gives the end of text again.
    code = SqlTok_EndOfText;
  } else if (isLetter(t[i])) {
    // Tested before the word rule, or the x of x'0F' would become an identifier followed by a
    // string. A blob without its closing quote runs to the end of the text.
    if ((t[i] == 'x' || t[i] == 'X') && i + 1 < n && t[i + 1] == '\'') {
      i += 2;
      while (i < n && t[i] != '\'') i++;
      if (i < n) i++;
      code = SqlTok_Blob;
    } else {
      while (i < n && (isLetter(t[i]) || isDigit(t[i]) || t[i] == '_')) i++;
      code = lookup(p->text + s, i - s);
    }
  } else if (t[i] == '?') {
    i++;
    while (i < n && isDigit(t[i])) i++;
    code = SqlTok_Parameter;
  } else if (t[i] == ':' || t[i] == '@') {
    i++;
    if (i < n && isLetter(t[i]))
      while (i < n && (isLetter(t[i]) || isDigit(t[i]))) i++;
    code = SqlTok_NamedParameter;
  } else if (t[i] == '%') {
    // The name may hold "::" between its parts and end in a bracketed suffix, all one token:
    // "%a::b(c d)" is taken whole, blanks inside the brackets included.
    i++;
    if (i < n && isLetter(t[i])) {
      for (;;) {
        if (i < n && (isLetter(t[i]) || isDigit(t[i]))) {
          i++;
        } else if (i + 1 < n && t[i] == ':' && t[i + 1] == ':') {
          i += 2;
        } else {
          break;
        }
      }
      if (i < n && t[i] == '(') {
        while (i < n && t[i] != ')') i++;
        if (i < n) i++;
      }
    }
    code = SqlTok_NamedParameter;
  } else if (isQuote(t[i])) {
    // The quotes stay part of the token, and both kinds of quote give the string code.
    unsigned char q = t[i++];
    for (;;) {
      if (i >= n) break;
      if (t[i] == q) {
        // A doubled quote is a quote inside the string, so both bytes are skipped and the token
        // goes on: 'it''s' is one token of seven bytes.
        if (i + 1 < n && t[i + 1] == q) {
          i += 2;
          continue;
        }
        i++;
        break;
      }
      i++;
    }
    code = SqlTok_String;
  } else if (isDigit(t[i])) {
    // A dot makes the difference between the codes: "42" is an integer, "4.2" a number. A sign is
    // never part of it; expression takes that as a token of its own.
    bool dot = false;
    while (i < n && (isDigit(t[i]) || t[i] == '.')) {
      if (t[i] == '.') dot = true;
      i++;
    }
    code = dot ? SqlTok_Number : SqlTok_Integer;
  } else if (t[i] == ')') {
    // A closing bracket stands alone, so "))" closes two levels with two tokens.
    i++;
    code = SqlTok_Close;
  } else {
    // Other symbols are gathered into one run up to white space, a letter, a digit, a quote or
    // just past a ")". That makes "<=" one token, and "(*)" and "()" as well.
    i++;
    // "((" is two tokens: glued into one it would end the expression there.
    while (i < n && !isSpace(t[i]) && !isLetter(t[i]) && !isDigit(t[i]) && !isQuote(t[i]) &&
           !(t[i] == '(' && t[i - 1] == '(')) {
      if (t[i++] == ')') break;
    }
    // The whole run must match a table entry; "(*)" does not and becomes an identifier.
    code = lookup(p->text + s, i - s);
  }
  p->tokenStart = s;
  p->tokenEnd = i;
  p->position = i;
  p->code = code;
}

// Places the pending terminal under node, then reads the next token as
// the new pending terminal. 0 or 1.
int consume(Parser *p, SqlNode *node) {
  // Nothing is pending at the very first call, nor after a select has kept its closing token; then
  // the call just reads on.
  if (p->pending != nullptr) {
    if (ArrayListPtr_add(node->children, p->pending) != 0) return Error_OutOfMemory;
    // The list owns the terminal now. Left set, the pointer would let parseSQL release it a second
    // time after an error.
    p->pending = nullptr;
  }
  scan(p);
  SqlNode *t = newNode(SqlNode_Terminal);
  if (t == nullptr) return Error_OutOfMemory;
  t->start = (int32_t)p->tokenStart;
  t->end = (int32_t)p->tokenEnd;
  t->code = p->code;
  // Borrowed from the caller of parseSQL; the text is not copied.
  t->source = p->text;
  p->pending = t;
  return 0;
}

// On a mismatch nothing is consumed, and the syntax error travels up through TRY.
int expect(Parser *p, SqlNode *node, int code) {
  return p->code == code ? consume(p, node) : SqlParser_Err_Syntax;
}

// A rule's node, appended to its parent; the nesting depth checked.
int enter(Parser *p, SqlNode *parent, int kind, SqlNode **node) {
  *node = nullptr;
  // The rules that call each other again pass through here, so this bounds the recursion of the
  // parser and the depth of the tree that later walks descend into.
  if (p->depth >= SqlParser_MaxDepth) return SqlParser_Err_Syntax;
  SqlNode *n = newNode(kind);
  if (n == nullptr) return Error_OutOfMemory;
  if (ArrayListPtr_add(parent->children, n) != 0) {
    destroySqlNode(n);
    return Error_OutOfMemory;
  }
  // Counted only once the node is in place. The rule must lower it again on its successful way
  // out, or siblings would add up as if they were nested.
  p->depth++;
  *node = n;
  return 0;
}

// Leaves the enclosing function with the first code other than 0. Nodes need no release on that
// path, as each already hangs in the tree that parseSQL frees.
#define TRY(x)                                                                                                   \
  do {                                                                                                           \
    int e_ = (x);                                                                                                \
    if (e_ != 0) return e_;                                                                                      \
  } while (0)

// Declared ahead because the rules are mutually recursive: an expression may hold a select after
// IN, and a source may hold a select or a bracketed join.
int selectStatement(Parser *p, SqlNode *parent);
int expression(Parser *p, SqlNode *parent);
int joinSource(Parser *p, SqlNode *parent);

// Serves GROUP BY as well as ORDER BY, so ASC and DESC are accepted in both.
int orderingTerm(Parser *p, SqlNode *parent) {
  SqlNode *n;
  TRY(enter(p, parent, SqlNode_OrderingTerm, &n));
  TRY(expression(p, n));
  // After a plain column, expression has taken COLLATE itself. It is still here when the
  // expression ended in a call, as in "lower(a) collate nocase".
  if (p->code == SqlTok_Collate) {
    TRY(consume(p, n));
    TRY(expect(p, n, SqlTok_Identifier));
  }
  if (p->code == SqlTok_Asc || p->code == SqlTok_Desc) TRY(consume(p, n));
  p->depth--;
  return 0;
}

// The part of an expression after a call, COLLATE or NOT.
int afterCall(Parser *p, SqlNode *n) {
  switch (p->code) {
  case SqlTok_Like:
  case SqlTok_Glob:
  case SqlTok_Regexp:
  case SqlTok_Match:
    TRY(consume(p, n));
    TRY(expression(p, n));
    // ESCAPE lies outside the operator range that expression continues with, so the pattern stops
    // before it.
    if (p->code == SqlTok_Escape) {
      TRY(consume(p, n));
      TRY(expression(p, n));
    }
    return 0;
  case SqlTok_In:
    TRY(consume(p, n));
    if (p->code == SqlTok_Open) {
      TRY(consume(p, n));
      if (p->code == SqlTok_Select) {
        TRY(selectStatement(p, n));
      } else {
        TRY(expression(p, n));
        while (p->code == SqlTok_Comma) {
          TRY(consume(p, n));
          TRY(expression(p, n));
        }
      }
      return expect(p, n, SqlTok_Close);
    }
    // Without a bracket, IN names a table, optionally with its schema.
    TRY(expect(p, n, SqlTok_Identifier));
    if (p->code == SqlTok_Dot) {
      TRY(consume(p, n));
      TRY(expect(p, n, SqlTok_Identifier));
    }
    return 0;
  case SqlTok_IsNull:
  case SqlTok_NotNull:
  case SqlTok_Null:
    return consume(p, n);
  case SqlTok_Between:
    TRY(consume(p, n));
    TRY(expression(p, n));
    TRY(expect(p, n, SqlTok_And));
    return expression(p, n);
  case SqlTok_Exists:
    return SqlParser_Err_Syntax;
  default:
    return 0;
  }
}

// Operators have no precedence here: after an operand the rest of the expression becomes a nested
// node. "a + b * c" gives [a + [b * [c]]], and "a * b + c" gives [a * [b + [c]]]. The tree keeps
// the order of the tokens, not the order of evaluation.
int expression(Parser *p, SqlNode *parent) {
  SqlNode *n;
  TRY(enter(p, parent, SqlNode_Expression, &n));
  bool parenthesised = false;
  switch (p->code) {
  case SqlTok_Null:
  case SqlTok_Integer:
  case SqlTok_Number:
  case SqlTok_String:
  case SqlTok_Blob:
  case SqlTok_Parameter:
  case SqlTok_NamedParameter:
  case SqlTok_CurrentTime:
  case SqlTok_CurrentDate:
  case SqlTok_CurrentTimestamp:
    TRY(consume(p, n));
    break;
  case SqlTok_Open:
    TRY(consume(p, n));
    TRY(expression(p, n));
    TRY(expect(p, n, SqlTok_Close));
    // After "(a)" another "(" is not an argument list, so the call form of the tail is barred.
    parenthesised = true;
    break;
  case SqlTok_Plus:
  case SqlTok_Minus:
    // The sign's operand is a full expression, so "-a + b" nests as [- [a + [b]]].
    TRY(consume(p, n));
    TRY(expression(p, n));
    break;
  case SqlTok_Raise:
    TRY(consume(p, n));
    TRY(expect(p, n, SqlTok_Open));
    if (p->code == SqlTok_Ignore) {
      TRY(consume(p, n));
    } else if (p->code == SqlTok_Rollback || p->code == SqlTok_Abort || p->code == SqlTok_Fail) {
      TRY(consume(p, n));
      TRY(expect(p, n, SqlTok_Comma));
      // Any one token may stand as the message, except the end of the text.
      if (p->code == SqlTok_EndOfText) return SqlParser_Err_Syntax;
      TRY(consume(p, n));
    } else {
      return SqlParser_Err_Syntax;
    }
    TRY(expect(p, n, SqlTok_Close));
    break;
  case SqlTok_Cast:
    TRY(consume(p, n));
    TRY(expect(p, n, SqlTok_Open));
    TRY(expression(p, n));
    TRY(expect(p, n, SqlTok_As));
    TRY(expect(p, n, SqlTok_Identifier));
    TRY(expect(p, n, SqlTok_Close));
    break;
  case SqlTok_Case:
    TRY(consume(p, n));
    // The look-ahead tells the two forms apart: with WHEN directly after CASE there is no operand.
    // At least one WHEN and THEN pair is required in both.
    if (p->code != SqlTok_When) TRY(expression(p, n));
    TRY(expect(p, n, SqlTok_When));
    TRY(expression(p, n));
    TRY(expect(p, n, SqlTok_Then));
    TRY(expression(p, n));
    while (p->code == SqlTok_When) {
      TRY(consume(p, n));
      TRY(expression(p, n));
      TRY(expect(p, n, SqlTok_Then));
      TRY(expression(p, n));
    }
    if (p->code == SqlTok_Else) {
      TRY(consume(p, n));
      TRY(expression(p, n));
    }
    TRY(expect(p, n, SqlTok_End));
    break;
  case SqlTok_Identifier:
    TRY(consume(p, n));
    // The second identifier may be a symbol run from scan: "count(*)" arrives as "count" and
    // "(*)", and "t.*" as "t" and ".*". An alias without AS, as in "a b", is taken here too.
    if (p->code == SqlTok_Identifier) TRY(consume(p, n));
    // A qualified name: table "." column, or schema "." table "." column.
    for (int k = 0; k < 2 && p->code == SqlTok_Dot; k++) {
      TRY(consume(p, n));
      TRY(expect(p, n, SqlTok_Identifier));
    }
    break;
  default:
    return SqlParser_Err_Syntax;
  }
  // The tail, taken once.
  if (p->code >= SqlTok_Concat && p->code <= SqlTok_Or) {
    TRY(consume(p, n));
    TRY(expression(p, n));
  } else if (!parenthesised && p->code == SqlTok_Open) {
    TRY(consume(p, n));
    // Reached when white space splits the brackets, as in "f( )"; written "f()" they are a single
    // identifier token taken above.
    if (p->code == SqlTok_Close) {
      TRY(consume(p, n));
    } else if (p->code == SqlTok_Star) {
      TRY(consume(p, n));
      TRY(expect(p, n, SqlTok_Close));
    } else {
      if (p->code == SqlTok_Distinct) TRY(consume(p, n));
      TRY(expression(p, n));
      while (p->code == SqlTok_Comma) {
        TRY(consume(p, n));
        TRY(expression(p, n));
      }
      TRY(expect(p, n, SqlTok_Close));
    }
    TRY(afterCall(p, n));
  } else if (p->code == SqlTok_Collate) {
    TRY(consume(p, n));
    TRY(expect(p, n, SqlTok_Identifier));
    TRY(afterCall(p, n));
  } else if (p->code == SqlTok_Not) {
    TRY(consume(p, n));
    TRY(afterCall(p, n));
  }
  p->depth--;
  return 0;
}

int resultColumn(Parser *p, SqlNode *parent) {
  SqlNode *n;
  TRY(enter(p, parent, SqlNode_ResultColumn, &n));
  if (p->code == SqlTok_Star) {
    TRY(consume(p, n));
  } else {
    TRY(expression(p, n));
    if (p->code == SqlTok_As) {
      TRY(consume(p, n));
      // The alias stays in the result column's node, after the node of its expression.
      TRY(expect(p, n, SqlTok_Identifier));
    } else if (p->code == SqlTok_Identifier) {
      TRY(consume(p, n));
    }
  }
  p->depth--;
  return 0;
}

// May match nothing and still succeed, leaving an empty node. INNER JOIN and CROSS JOIN depend on
// that.
int singleSource(Parser *p, SqlNode *parent) {
  SqlNode *n;
  TRY(enter(p, parent, SqlNode_SingleSource, &n));
  if (p->code == SqlTok_Open) {
    TRY(consume(p, n));
    if (p->code == SqlTok_Select) {
      TRY(selectStatement(p, n));
      // The inner select has already kept the ")" as its own last child. This checks the code,
      // which is still that of the bracket, and reads on.
      TRY(expect(p, n, SqlTok_Close));
      if (p->code == SqlTok_As) {
        TRY(consume(p, n));
        TRY(expect(p, n, SqlTok_Identifier));
      } else if (p->code == SqlTok_Identifier) {
        TRY(consume(p, n));
      }
    } else {
      // A bracket without SELECT holds a whole join, as in "(a join b)".
      TRY(joinSource(p, n));
      TRY(expect(p, n, SqlTok_Close));
    }
  } else {
    if (p->code == SqlTok_Identifier) {
      TRY(consume(p, n));
      if (p->code == SqlTok_Dot) {
        TRY(consume(p, n));
        TRY(expect(p, n, SqlTok_Identifier));
      }
    }
    if (p->code == SqlTok_As) {
      TRY(consume(p, n));
      TRY(expect(p, n, SqlTok_Identifier));
    } else if (p->code == SqlTok_Identifier) {
      TRY(consume(p, n));
    }
    if (p->code == SqlTok_Indexed) {
      TRY(consume(p, n));
      TRY(expect(p, n, SqlTok_By));
      TRY(expect(p, n, SqlTok_Identifier));
    } else if (p->code == SqlTok_Not) {
      TRY(consume(p, n));
      TRY(expect(p, n, SqlTok_Indexed));
    }
  }
  p->depth--;
  return 0;
}

bool startsJoinOp(int code) {
  return code == SqlTok_Comma || code == SqlTok_Natural || code == SqlTok_Left || code == SqlTok_Outer ||
         code == SqlTok_Join || code == SqlTok_Inner || code == SqlTok_Cross;
}

// For "a inner join b" this takes INNER alone. The loop in joinSource then adds an empty source
// and an empty constraint, comes back for JOIN, and reads b as the next source.
int joinOp(Parser *p, SqlNode *parent) {
  SqlNode *n;
  TRY(enter(p, parent, SqlNode_JoinOp, &n));
  if (p->code == SqlTok_Comma) {
    TRY(consume(p, n));
  } else {
    if (p->code == SqlTok_Natural) TRY(consume(p, n));
    if (p->code == SqlTok_Inner || p->code == SqlTok_Cross) {
      // JOIN follows as an empty source and a join operator of its own.
      TRY(consume(p, n));
    } else {
      if (p->code == SqlTok_Left) TRY(consume(p, n));
      if (p->code == SqlTok_Outer) TRY(consume(p, n));
      TRY(expect(p, n, SqlTok_Join));
    }
  }
  p->depth--;
  return 0;
}

// The node is appended even when neither ON nor USING follows, so after the first source the
// children of a join come in threes: operator, source, constraint.
int joinConstraint(Parser *p, SqlNode *parent) {
  SqlNode *n;
  TRY(enter(p, parent, SqlNode_JoinConstraint, &n));
  if (p->code == SqlTok_On) {
    TRY(consume(p, n));
    TRY(expression(p, n));
  } else if (p->code == SqlTok_Using) {
    TRY(consume(p, n));
    TRY(expect(p, n, SqlTok_Open));
    TRY(expect(p, n, SqlTok_Identifier));
    while (p->code == SqlTok_Comma) {
      TRY(consume(p, n));
      TRY(expect(p, n, SqlTok_Identifier));
    }
    TRY(expect(p, n, SqlTok_Close));
  }
  p->depth--;
  return 0;
}

// The source, operator and constraint nodes are siblings in text order; the joins are not nested
// to the left or right.
int joinSource(Parser *p, SqlNode *parent) {
  SqlNode *n;
  TRY(enter(p, parent, SqlNode_JoinSource, &n));
  TRY(singleSource(p, n));
  while (startsJoinOp(p->code)) {
    TRY(joinOp(p, n));
    TRY(singleSource(p, n));
    TRY(joinConstraint(p, n));
  }
  p->depth--;
  return 0;
}

int selectCore(Parser *p, SqlNode *parent) {
  SqlNode *n;
  TRY(enter(p, parent, SqlNode_SelectCore, &n));
  TRY(expect(p, n, SqlTok_Select));
  if (p->code == SqlTok_Distinct || p->code == SqlTok_All) TRY(consume(p, n));
  TRY(resultColumn(p, n));
  while (p->code == SqlTok_Comma) {
    TRY(consume(p, n));
    TRY(resultColumn(p, n));
  }
  if (p->code == SqlTok_From) {
    TRY(consume(p, n));
    TRY(joinSource(p, n));
  }
  if (p->code == SqlTok_Where) {
    TRY(consume(p, n));
    TRY(expression(p, n));
  }
  if (p->code == SqlTok_Group) {
    TRY(consume(p, n));
    TRY(expect(p, n, SqlTok_By));
    TRY(orderingTerm(p, n));
    while (p->code == SqlTok_Comma) {
      TRY(consume(p, n));
      TRY(orderingTerm(p, n));
    }
    // HAVING is looked for only after GROUP BY.
    if (p->code == SqlTok_Having) {
      TRY(consume(p, n));
      TRY(expression(p, n));
    }
  }
  p->depth--;
  return 0;
}

int selectStatement(Parser *p, SqlNode *parent) {
  SqlNode *n;
  TRY(enter(p, parent, SqlNode_Select, &n));
  TRY(selectCore(p, n));
  while (p->code == SqlTok_Union || p->code == SqlTok_Intersect || p->code == SqlTok_Except) {
    SqlNode *op;
    // This node has no rule function of its own, so the depth raised by enter is lowered by hand
    // below.
    TRY(enter(p, n, SqlNode_CompoundOperation, &op));
    bool unionOp = p->code == SqlTok_Union;
    TRY(consume(p, op));
    // ALL may follow UNION but not INTERSECT or EXCEPT, and the keyword must be remembered because
    // consume has already moved the look-ahead past it.
    if (unionOp && p->code == SqlTok_All) TRY(consume(p, op));
    p->depth--;
    TRY(selectCore(p, n));
  }
  if (p->code == SqlTok_Order) {
    // On a select node start and end are flags, not offsets: start 1 means there is an ORDER BY,
    // end 1 a LIMIT. SqlNode_text is not misled by them, as such a node has no source.
    n->start = 1;
    TRY(consume(p, n));
    TRY(expect(p, n, SqlTok_By));
    TRY(orderingTerm(p, n));
    while (p->code == SqlTok_Comma) {
      TRY(consume(p, n));
      TRY(orderingTerm(p, n));
    }
  }
  if (p->code == SqlTok_Limit) {
    n->end = 1;
    TRY(consume(p, n));
    // The count and the offset must be integer literals; a parameter here is a syntax error.
    TRY(expect(p, n, SqlTok_Integer));
    if (p->code == SqlTok_Offset || p->code == SqlTok_Comma) {
      TRY(consume(p, n));
      TRY(expect(p, n, SqlTok_Integer));
    }
  }
  // The token that ended the statement stays with it.
  if (p->pending != nullptr) {
    if (ArrayListPtr_add(n->children, p->pending) != 0) return Error_OutOfMemory;
    p->pending = nullptr;
  }
  p->depth--;
  return 0;
}

#undef TRY

// The pointer is borrowed: the list keeps its reference.
SqlNode *child(SqlNode *node, int i) {
  void *c = nullptr;
  ArrayListPtr_get(node->children, i, &c);
  return (SqlNode *)c;
}

int childCount(SqlNode *node) { return node != nullptr && node->children != nullptr ? ArrayListPtr_size(node->children) : 0; }

SqlPrintData *printData(SqlVisitor *v) { return (SqlPrintData *)v->data; }

} // namespace

/* ---- trees ------------------------------------------------------------------------------------ */

int createSqlTree(SqlTree **tree) {
  if (tree == nullptr) return Error_BadArgument;
  *tree = nullptr;
  return ArrayListPtr_create(1, 100, destroySqlNode, tree) != 0 ? Error_OutOfMemory : 0;
}

// Takes the pointer by value, so the caller's own variable is not cleared and must not be used
// afterwards.
void freeSqlTree(SqlTree *tree) {
  if (tree != nullptr) ArrayListPtr_destroy(&tree);
}

// Gives up one reference and frees the node with the last one. It is also the element callback of
// the node lists, which is why it takes an untyped pointer; null is accepted.
void destroySqlNode(void *pointer) {
  SqlNode *node = (SqlNode *)pointer;
  if (node == nullptr || --node->references > 0) return;
  if (node->children != nullptr) ArrayListPtr_destroy(&node->children);
  Pal_Mem_free(node);
}

// Copies the node without its children: the copy has one reference and an empty list. The source
// pointer is shared, so the copy needs the same text to stay alive.
SqlNode *copyNode(const SqlNode *node) {
  if (node == nullptr) return nullptr;
  SqlNode *n = newNode(node->kind);
  if (n == nullptr) return nullptr;
  n->start = node->start;
  n->end = node->end;
  n->code = node->code;
  n->source = node->source;
  return n;
}

// The result points into the source and is not terminated there, so callers must use the length.
// In "select a" the second terminal has start 7 and end 8, which gives "a" with length 1.
const char *SqlNode_text(const SqlNode *node, size_t *length) {
  if (node == nullptr || node->source == nullptr || node->end < node->start) {
    *length = 0;
    return "";
  }
  *length = (size_t)(node->end - node->start);
  return node->source + node->start;
}

// On success the caller owns the tree and releases it with freeSqlTree; on failure the result is
// null. Empty text is a syntax error, because the first token must be SELECT.
int parseSQL(Kelda_Context *context, const char *text, SqlTree **tree) {
  if (tree != nullptr) *tree = nullptr;
  if (context == nullptr || text == nullptr || tree == nullptr) return SqlParser_Err_Syntax;
  SqlTree *t = nullptr;
  int err = createSqlTree(&t);
  if (err != 0) return err;
  SqlNode *statement = newNode(SqlNode_Statement);
  if (statement == nullptr || ArrayListPtr_add(t, statement) != 0) {
    destroySqlNode(statement);
    freeSqlTree(t);
    return Error_OutOfMemory;
  }
  Parser p = {};
  p.text = text;
  p.length = Pal_strlen(text);
  // Loads the look-ahead before any rule runs. Nothing is pending yet, so the statement node gets
  // no child from this call.
  err = consume(&p, statement);
  if (err == 0) err = selectStatement(&p, statement);
  // After an error the look-ahead may not have been placed in the tree, so freeing the tree would
  // miss it. After success it is null.
  destroySqlNode(p.pending);
  if (err != 0) {
    freeSqlTree(t);
    return err;
  }
  *tree = t;
  return 0;
}

/* ---- walking ------------------------------------------------------------------------------------ */

int visit(void *entry, SqlVisitor *visitor) {
  SqlNode *node = (SqlNode *)entry;
  if (node == nullptr || visitor == nullptr) return 1;
  // A kind without a callback counts as visited, and its subtree is skipped, since descending is
  // left to the callbacks.
  if (node->kind < 0 || node->kind >= SqlNode_KindCount || visitor->callbacks[node->kind] == nullptr) return 0;
  return visitor->callbacks[node->kind](node, visitor);
}

int visit2(void *entry, SqlVisitor *visitor) {
  if (entry == nullptr || visitor == nullptr) return SqlParser_Err_Visitor;
  return visit(entry, visitor);
}

// Children are visited in text order up to the first failure. Codes other than out of memory
// become the general walk error, so a callback's own code does not reach the caller.
int SqlVisitor_visitChildren(SqlNode *node, SqlVisitor *visitor) {
  int n = childCount(node);
  for (int i = 0; i < n; i++) {
    int err = visit(child(node, i), visitor);
    if (err != 0) return err == Error_OutOfMemory ? err : SqlParser_Err_Walk;
  }
  return 0;
}

int walkStatement(Kelda_Context *, SqlTree *tree, const SqlVisitFn *visitorTable, void *data) {
  if (tree == nullptr || visitorTable == nullptr) return SqlParser_Err_Visitor;
  SqlVisitor v;
  // Copies a whole table, so visitorTable must have an entry, possibly null, for every node kind,
  // in the order of the kinds.
  memcpy(v.callbacks, visitorTable, sizeof v.callbacks);
  v.data = data;
  int n = ArrayListPtr_size(tree);
  for (int i = 0; i < n; i++) {
    void *node = nullptr;
    ArrayListPtr_get(tree, i, &node);
    int err = visit(node, &v);
    if (err != 0) return err == Error_OutOfMemory ? err : SqlParser_Err_Walk;
  }
  return 0;
}

/* ---- printing ------------------------------------------------------------------------------------ */

void SqlPrint_append(SqlPrintData *data, const char *text, size_t length) {
  // Without a buffer the call only counts. Both passes of printStatement run through here, so the
  // space measured is the space written.
  if (data->buffer != nullptr) {
    memcpy(data->buffer + data->length, text, length);
    data->buffer[data->length + length] = ' ';
  }
  data->length += length + 1;
}

// Walks the children twice, first to measure and then to write. "select a" counts 6 + 1 and 1 + 1,
// so 9; the buffer gets 11 zeroed bytes and ends as "select a " with its terminator.
int printStatement(SqlNode *node, SqlVisitor *visitor) {
  SqlPrintData *d = printData(visitor);
  Pal_Mem_free(d->buffer);
  // A null buffer is what turns the next walk into the measuring one.
  d->buffer = nullptr;
  d->length = 0;
  int err = SqlVisitor_visitChildren(node, visitor);
  if (err != 0) return err;
  size_t size = d->length + 2;
  d->buffer = (char *)Pal_Mem_calloc(size, 1);
  if (d->buffer == nullptr) return Error_OutOfMemory;
  d->length = 0;
  err = SqlVisitor_visitChildren(node, visitor);
  if (err != 0) {
    Pal_Mem_free(d->buffer);
    d->buffer = nullptr;
  }
  return err;
}

// This and the callbacks below add no text themselves. Output comes from the terminals alone, and
// as child lists keep the text order, the tokens come out in their original sequence, one blank
// after each: "a.b" prints as "a . b ".
int printSelect(SqlNode *node, SqlVisitor *visitor) { return SqlVisitor_visitChildren(node, visitor); }
int printSelectCore(SqlNode *node, SqlVisitor *visitor) { return SqlVisitor_visitChildren(node, visitor); }
int printResultColumn(SqlNode *node, SqlVisitor *visitor) { return SqlVisitor_visitChildren(node, visitor); }
int printJoinSource(SqlNode *node, SqlVisitor *visitor) { return SqlVisitor_visitChildren(node, visitor); }
int printSingleSource(SqlNode *node, SqlVisitor *visitor) { return SqlVisitor_visitChildren(node, visitor); }
int printJoinOp(SqlNode *node, SqlVisitor *visitor) { return SqlVisitor_visitChildren(node, visitor); }
int printJoinConstraint(SqlNode *node, SqlVisitor *visitor) { return SqlVisitor_visitChildren(node, visitor); }
int printOrderingTerm(SqlNode *node, SqlVisitor *visitor) { return SqlVisitor_visitChildren(node, visitor); }
int printCompoundOperation(SqlNode *node, SqlVisitor *visitor) { return SqlVisitor_visitChildren(node, visitor); }
int printExpression(SqlNode *node, SqlVisitor *visitor) { return SqlVisitor_visitChildren(node, visitor); }

int printTerminal(SqlNode *node, SqlVisitor *visitor) {
  // The end of text is a terminal too but has no characters; printing it would add a stray blank.
  if (node->code == SqlTok_EndOfText) return 0;
  size_t n = 0;
  const char *text = SqlNode_text(node, &n);
  SqlPrint_append(printData(visitor), text, n);
  return 0;
}

// Indexed by node kind, as are the copier and gatherer tables below; a new kind needs an entry at
// the same place in all three.
const SqlVisitFn SqlPrinter_table[SqlNode_KindCount] = {
    printStatement,    printSelect,        printSelectCore,     printResultColumn,
    printJoinSource,   printSingleSource,  printJoinOp,         printJoinConstraint,
    printOrderingTerm, printCompoundOperation, printExpression, printTerminal};

// Returns a new string the caller must free, or null when the tree is null or the walk fails.
char *SqlTree_print(SqlTree *tree) {
  SqlPrintData d = {};
  if (walkStatement((Kelda_Context *)nullptr, tree, SqlPrinter_table, &d) != 0) {
    Pal_Mem_free(d.buffer);
    return nullptr;
  }
  return d.buffer;
}

/* ---- copying --------------------------------------------------------------------------------------- */

namespace {

// Copies one level and lets visit handle the deeper ones: it comes back through copyTreeNode,
// which finds the node to fill in d->parent.
int copyChildren(SqlNode *node, SqlVisitor *visitor, SqlNode *target) {
  SqlCopyData *d = (SqlCopyData *)visitor->data;
  int n = childCount(node);
  for (int i = 0; i < n; i++) {
    SqlNode *c = child(node, i);
    SqlNode *copy = copyNode(c);
    if (copy == nullptr) return Error_OutOfMemory;
    if (ArrayListPtr_add(target->children, copy) != 0) {
      destroySqlNode(copy);
      return Error_OutOfMemory;
    }
    // A terminal has no children, so its copy is already complete.
    if (c->kind == SqlNode_Terminal) continue;
    SqlNode *saved = d->parent;
    d->parent = copy;
    int err = visit(c, visitor);
    // Put back before the error check, so that later siblings and the callers find their own
    // parent again.
    d->parent = saved;
    if (err != 0) return err;
  }
  return 0;
}

} // namespace

// Needs a target tree made by the caller. After an error the part copied so far remains in that
// tree and is freed with it.
int copyTreeStatement(SqlNode *node, SqlVisitor *visitor) {
  SqlCopyData *d = (SqlCopyData *)visitor->data;
  if (d == nullptr || d->target == nullptr) return SqlParser_Err_Visitor;
  SqlNode *copy = copyNode(node);
  if (copy == nullptr) return Error_OutOfMemory;
  if (ArrayListPtr_add(d->target, copy) != 0) {
    destroySqlNode(copy);
    return Error_OutOfMemory;
  }
  d->parent = copy;
  return copyChildren(node, visitor, copy);
}

int copyTreeNode(SqlNode *node, SqlVisitor *visitor) {
  SqlCopyData *d = (SqlCopyData *)visitor->data;
  if (d == nullptr || d->parent == nullptr) return SqlParser_Err_Visitor;
  return copyChildren(node, visitor, d->parent);
}

int copyTreeTerminal(SqlNode *, SqlVisitor *) { return 0; }

const SqlVisitFn SqlCopier_table[SqlNode_KindCount] = {
    copyTreeStatement, copyTreeNode, copyTreeNode, copyTreeNode, copyTreeNode, copyTreeNode,
    copyTreeNode,      copyTreeNode, copyTreeNode, copyTreeNode, copyTreeNode, copyTreeTerminal};

/* ---- gathering --------------------------------------------------------------------------------------- */

int gatherInfoStatement(SqlNode *node, SqlVisitor *visitor) { return SqlVisitor_visitChildren(node, visitor); }
// Like most callbacks of this table it just passes the walk on, so selects nested in a source or a
// condition are reached as well.
int gatherInfoSelectCore(SqlNode *node, SqlVisitor *visitor) { return SqlVisitor_visitChildren(node, visitor); }
int gatherInfoJoinSource(SqlNode *node, SqlVisitor *visitor) { return SqlVisitor_visitChildren(node, visitor); }
int gatherInfoSingleSource(SqlNode *node, SqlVisitor *visitor) { return SqlVisitor_visitChildren(node, visitor); }
int gatherInfoJoinOp(SqlNode *node, SqlVisitor *visitor) { return SqlVisitor_visitChildren(node, visitor); }
int gatherInfoJoinConstraint(SqlNode *node, SqlVisitor *visitor) { return SqlVisitor_visitChildren(node, visitor); }
int gatherInfoOrderingTerm(SqlNode *node, SqlVisitor *visitor) { return SqlVisitor_visitChildren(node, visitor); }
int gatherInfoCompoundOperation(SqlNode *node, SqlVisitor *visitor) {
  return SqlVisitor_visitChildren(node, visitor);
}
int gatherInfoExpression(SqlNode *node, SqlVisitor *visitor) { return SqlVisitor_visitChildren(node, visitor); }
int gatherInfoTerminal(SqlNode *, SqlVisitor *) { return 0; }

// Goes through the column's whole subtree with its own stack, not through visit, so a select
// inside a result column does not reach gatherInfoSelect.
int gatherInfoResultColumn(SqlNode *node, SqlVisitor *visitor) {
  SqlGatherData *d = (SqlGatherData *)visitor->data;
  if (d == nullptr) return SqlParser_Err_Visitor;
  // The result column's terminals, its own and those of its expressions.
  SqlNode *stack[SqlParser_MaxDepth + 2];
  int index[SqlParser_MaxDepth + 2];
  int top = 0;
  stack[0] = node;
  index[0] = 0;
  while (top >= 0) {
    SqlNode *n = stack[top];
    if (index[top] >= childCount(n)) {
      top--;
      continue;
    }
    // The index moves on before the child is pushed, so the loop continues with the next sibling
    // once that child is done.
    SqlNode *c = child(n, index[top]++);
    if (c->kind != SqlNode_Terminal) {
      if (top + 1 < SqlParser_MaxDepth + 2) {
        stack[++top] = c;
        index[top] = 0;
      }
      continue;
    }
    if (c->code == SqlTok_Star) {
      d->star = 1;
    } else if (c->code == SqlTok_Identifier && d->firstColumn == nullptr) {
      // Borrowed from the tree without adding a reference, and set once: later columns find it
      // filled. It is valid as long as the tree is.
      d->firstColumn = c;
    } else if (c->code == SqlTok_Identifier) {
      size_t n2 = 0;
      const char *t = SqlNode_text(c, &n2);
      // For "count(*)" the name has become firstColumn, and "(*)" comes as a later identifier of
      // length 3 that ends in ")" and contains "*".
      if (n2 >= 1 && t[n2 - 1] == ')' && memchr(t, '*', n2) != nullptr) d->star = 1; // "(*)"
    }
  }
  return 0;
}

// Reads LIMIT from the select's own terminals with a small state machine: 0 waits for LIMIT, 1 for
// the first number, 2 for OFFSET or a comma, 3 and 4 for the second number after either, and 5 is
// finished.
int gatherInfoSelect(SqlNode *node, SqlVisitor *visitor) {
  SqlGatherData *d = (SqlGatherData *)visitor->data;
  if (d == nullptr) return SqlParser_Err_Visitor;
  int n = childCount(node);
  int first = 0;
  d->state = 0;
  for (int i = 0; i < n; i++) {
    SqlNode *c = child(node, i);
    if (c->kind != SqlNode_Terminal) {
      int err = visit(c, visitor);
      if (err != 0) return SqlParser_Err_Walk;
      continue;
    }
    size_t length = 0;
    const char *text = SqlNode_text(c, &length);
    int value = 0;
    // Nine digits at most are read, as 999999999 still fits an int and the multiplication cannot
    // overflow.
    if (c->code == SqlTok_Integer)
      for (size_t k = 0; k < length && k < 9; k++) value = value * 10 + (text[k] - '0');
    switch (d->state) {
    case 0:
      if (c->code == SqlTok_Limit) d->state = 1;
      break;
    case 1:
      if (c->code != SqlTok_Integer) return SqlParser_Err_Visitor;
      // Kept in first as well, since a comma afterwards changes its meaning.
      d->limit = first = value;
      d->hasLimit = 1;
      d->state = 2;
      break;
    case 2:
      if (c->code == SqlTok_Offset) d->state = 3;
      else if (c->code == SqlTok_Comma) d->state = 4;
      else d->state = 5;
      break;
    case 3:
    case 4:
      if (c->code != SqlTok_Integer) return SqlParser_Err_Visitor;
      // The two forms order their numbers differently: "limit 25 offset 10" and "limit 10, 25"
      // both give limit 25 and offset 10.
      if (d->state == 3) {
        d->offset = value;
      } else {
        d->offset = first;
        d->limit = value;
      }
      d->state = 5;
      break;
    default:
      break;
    }
  }
  return 0;
}

const SqlVisitFn SqlGatherer_table[SqlNode_KindCount] = {
    gatherInfoStatement,    gatherInfoSelect,         gatherInfoSelectCore,     gatherInfoResultColumn,
    gatherInfoJoinSource,   gatherInfoSingleSource,   gatherInfoJoinOp,         gatherInfoJoinConstraint,
    gatherInfoOrderingTerm, gatherInfoCompoundOperation, gatherInfoExpression, gatherInfoTerminal};
