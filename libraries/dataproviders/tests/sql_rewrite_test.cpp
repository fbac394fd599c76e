// The SQL subset parser, its visitors, and the rewriting of knownFiles
// queries onto the file index (texts checked as they stand, and prepared
// on an in-memory database with the index's schema).
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <vector>

#include "libraries/dataproviders/drivers/filesys_transform.h"
#include "libraries/dataproviders/drivers/sql_parser.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/arraylist.h"

namespace {

// The parser only asks for a context to be given.
Kelda_Context *const Ctx = (Kelda_Context *)&Ctx;

std::string printed(const char *sql, int *err = nullptr) {
  SqlTree *tree = nullptr;
  int e = parseSQL(Ctx, sql, &tree);
  if (err != nullptr) *err = e;
  if (e != 0) return "<" + std::to_string(e) + ">";
  char *text = SqlTree_print(tree);
  std::string out = text != nullptr ? text : "<null>";
  Pal_Mem_free(text);
  freeSqlTree(tree);
  return out;
}

SqlNode *childOf(SqlNode *n, int i) {
  void *c = nullptr;
  ArrayListPtr_get(n->children, i, &c);
  return (SqlNode *)c;
}
int countOf(SqlNode *n) { return n->children != nullptr ? ArrayListPtr_size(n->children) : 0; }

// The tokens of a text as "code:text" pairs, read off the tree's leaves.
void leaves(SqlNode *n, std::vector<std::string> &out) {
  if (n->kind == SqlNode_Terminal) {
    size_t len = 0;
    const char *t = SqlNode_text(n, &len);
    out.push_back(std::to_string(n->code) + ":" + std::string(t, len));
    return;
  }
  for (int i = 0; i < countOf(n); i++) leaves(childOf(n, i), out);
}

std::vector<std::string> tokens(const char *sql) {
  SqlTree *tree = nullptr;
  std::vector<std::string> out;
  if (parseSQL(Ctx, sql, &tree) != 0) return out;
  void *root = nullptr;
  ArrayListPtr_get(tree, 0, &root);
  leaves((SqlNode *)root, out);
  freeSqlTree(tree);
  return out;
}

TEST(SqlParser, EveryTokenIsALeafAndThePrinterSeparatesThemByOneBlank) {
  SqlTree *tree = nullptr;
  ASSERT_EQ(parseSQL(Ctx, "SELECT id,name FROM knownFiles", &tree), 0);
  void *root = nullptr;
  ArrayListPtr_get(tree, 0, &root);
  SqlNode *statement = (SqlNode *)root;
  ASSERT_EQ(statement->kind, SqlNode_Statement);
  SqlNode *select = childOf(statement, 0);
  ASSERT_EQ(select->kind, SqlNode_Select);
  SqlNode *core = childOf(select, 0);
  ASSERT_EQ(core->kind, SqlNode_SelectCore);
  // SELECT, ",", FROM are the core's own terminals; the names sit under
  // their result columns and the join source.
  std::vector<int> kinds;
  for (int i = 0; i < countOf(core); i++) kinds.push_back(childOf(core, i)->kind);
  EXPECT_EQ(kinds, (std::vector<int>{SqlNode_Terminal, SqlNode_ResultColumn, SqlNode_Terminal,
                                     SqlNode_ResultColumn, SqlNode_Terminal, SqlNode_JoinSource}));
  EXPECT_EQ(childOf(core, 0)->code, SqlTok_Select);
  EXPECT_EQ(childOf(core, 2)->code, SqlTok_Comma);
  EXPECT_EQ(childOf(core, 4)->code, SqlTok_From);
  // The end of text stays with the select statement.
  EXPECT_EQ(childOf(select, countOf(select) - 1)->code, SqlTok_EndOfText);
  freeSqlTree(tree);
  EXPECT_EQ(printed("SELECT id,name FROM knownFiles"), "SELECT id , name FROM knownFiles ");
}

TEST(SqlParser, Tokens) {
  struct Case {
    const char *sql;
    std::vector<std::string> want;
  } cases[] = {
      // Keywords ignore case; a longer word is an identifier.
      {"select SELECTED from t", {"35:select", "80:SELECTED", "38:from", "80:t", "87:"}},
      {"SELECT (attrib&6) FROM t",
       {"35:SELECT", "3:(", "80:attrib", "13:&", "81:6", "4:)", "38:FROM", "80:t", "87:"}},
      // Two quotes in a row stay inside one string token.
      {"SELECT 'Bob''s' x FROM t", {"35:SELECT", "83:'Bob''s'", "80:x", "38:FROM", "80:t", "87:"}},
      // An unclosed literal runs to the end of the text.
      {"SELECT a FROM t WHERE b='open", {"35:SELECT", "80:a", "38:FROM", "80:t", "39:WHERE", "80:b", "19:=",
                                         "83:'open", "87:"}},
      // count(*) is two code-80 tokens; DISTINCT inside parentheses is a call.
      {"SELECT count(*) FROM t", {"35:SELECT", "80:count", "80:(*)", "38:FROM", "80:t", "87:"}},
      {"SELECT count(DISTINCT name) FROM t",
       {"35:SELECT", "80:count", "3:(", "36:DISTINCT", "80:name", "4:)", "38:FROM", "80:t", "87:"}},
      {"SELECT a FROM t WHERE b = ? AND c = :x AND d = X'00' AND e = 1.5",
       {"35:SELECT", "80:a", "38:FROM", "80:t", "39:WHERE", "80:b", "19:=", "85:?", "29:AND", "80:c", "19:=", "86::x",
        "29:AND", "80:d", "19:=", "84:X'00'", "29:AND", "80:e", "19:=", "82:1.5", "87:"}},
      // A qualified column.
      {"SELECT File.id FROM File", {"35:SELECT", "80:File", "1:.", "80:id", "38:FROM", "80:File", "87:"}},
      // Nested parentheses open one at a time.
      {"SELECT a FROM t WHERE ((b) OR c)", {"35:SELECT", "80:a", "38:FROM", "80:t", "39:WHERE", "3:(", "3:(", "80:b",
                                            "4:)", "30:OR", "80:c", "4:)", "87:"}},
  };
  for (const Case &c : cases) EXPECT_EQ(tokens(c.sql), c.want) << c.sql;
}

TEST(SqlParser, TextAfterTheStatementAndRejectedTexts) {
  // The word that stopped the statement is printed, the next is not.
  EXPECT_EQ(printed("SELECT a FROM t ORDER BY a DESC stray words"), "SELECT a FROM t ORDER BY a DESC stray ");
  const char *bad[] = {"", "   ", "UPDATE t SET a=1", "SELECT", "SELECT a FROM t WHERE", "SELECT a FROM t LIMIT x",
                       "SELECT a FROM t WHERE a NOT BETWEEN 1 AND 2", "SELECT a FROM t WHERE a NOT EXISTS (SELECT 1)"};
  for (const char *sql : bad) {
    int err = 0;
    printed(sql, &err);
    EXPECT_EQ(err, SqlParser_Err_Syntax) << sql;
  }
  SqlTree *tree = (SqlTree *)1;
  EXPECT_EQ(parseSQL(nullptr, "SELECT a FROM t", &tree), SqlParser_Err_Syntax);
  EXPECT_EQ(tree, nullptr);
  EXPECT_EQ(parseSQL(Ctx, nullptr, &tree), SqlParser_Err_Syntax);
}

TEST(SqlParser, DeepNestingIsRefusedNotRecursedInto) {
  for (const char *unit : {"( ", "a OR "}) {
    std::string sql = "SELECT id FROM knownFiles WHERE ";
    for (int i = 0; i < 10000; i++) sql += unit;
    sql += "1";
    int err = 0;
    printed(sql.c_str(), &err);
    EXPECT_EQ(err, SqlParser_Err_Syntax) << unit;
  }
  // A list well inside the bound parses.
  std::string sql = "SELECT id FROM knownFiles WHERE ";
  for (int i = 0; i < 100; i++) sql += "name GLOB '*.doc' OR ";
  sql += "0";
  int err = 0;
  printed(sql.c_str(), &err);
  EXPECT_EQ(err, 0);
}

TEST(SqlParser, CopierAndGatherer) {
  SqlTree *tree = nullptr;
  const char *sql = "SELECT name, count(*) FROM t GROUP BY name ORDER BY name LIMIT 10, 20";
  ASSERT_EQ(parseSQL(Ctx, sql, &tree), 0);
  SqlTree *copy = nullptr;
  ASSERT_EQ(createSqlTree(&copy), 0);
  SqlCopyData c = {copy, nullptr};
  ASSERT_EQ(walkStatement(Ctx, tree, SqlCopier_table, &c), 0);
  char *a = SqlTree_print(tree), *b = SqlTree_print(copy);
  EXPECT_STREQ(a, b);
  Pal_Mem_free(a);
  Pal_Mem_free(b);
  SqlGatherData g = {};
  ASSERT_EQ(walkStatement(Ctx, tree, SqlGatherer_table, &g), 0);
  EXPECT_EQ(g.hasLimit, 1);
  EXPECT_EQ(g.offset, 10); // the comma form: offset first
  EXPECT_EQ(g.limit, 20);
  EXPECT_EQ(g.star, 1);
  ASSERT_NE(g.firstColumn, nullptr);
  size_t n = 0;
  EXPECT_EQ(std::string(SqlNode_text(g.firstColumn, &n), 3), "nam");
  freeSqlTree(copy);
  freeSqlTree(tree);
  EXPECT_EQ(visit2(nullptr, nullptr), SqlParser_Err_Visitor);
  EXPECT_EQ(visit(nullptr, nullptr), 1);
}

/* ---- rewriting ----------------------------------------------------------------------------------- */

struct Rewrite {
  int err = 0;
  std::string main, backward, forward, count;
  std::vector<int> map;
};

Rewrite rewrite(const char *sql, int limit = 100) {
  Rewrite r;
  SqlTree *tree = nullptr;
  r.err = parseSQL(Ctx, sql, &tree);
  if (r.err != 0) return r;
  char *t[4] = {};
  int32_t n = 0, *map = nullptr;
  r.err = p_kelda_transformSQL(Ctx, tree, sql, limit, &t[0], &t[1], &t[2], &t[3], &n, &map);
  freeSqlTree(tree);
  if (r.err != 0) return r;
  r.main = t[0];
  r.backward = t[1];
  r.forward = t[2];
  r.count = t[3];
  for (char *x : t) Pal_Mem_free(x);
  r.map.assign(map, map + n);
  Pal_Mem_free(map);
  return r;
}

const char Schema[] =
    "CREATE TABLE Directory ( dir_id INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL, checkSum INTEGER, "
    "lastVisitedFull INTEGER, lastVisitedPartial INTEGER, search TEXT );"
    "CREATE TABLE File ( id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,  type INTEGER NOT NULL,  "
    "createTime INTEGER, modifiedTime INTEGER, fileSize INTEGER NOT NULL, attrib INTEGER NOT NULL,  ranking INTEGER "
    "NOT NULL,  dir_id REFERENCES Directory(dir_id) NOT NULL );"
    "CREATE TABLE Image ( image_id INTEGER PRIMARY KEY AUTOINCREMENT, captureTime INTEGER, width INTEGER, height "
    "INTEGER, file_id );"
    "CREATE TABLE Document ( doc_id INTEGER PRIMARY KEY AUTOINCREMENT, pageCount INTEGER, wordCount INTEGER, "
    "pictureCount INTEGER, viewingTime INTEGER, editCount INTEGER, acquisitionMethod INTEGER, page INTEGER, "
    "flowMode INTEGER, zoomLevel INTEGER, xScroll INTEGER, yScroll INTEGER, layoutWidth INTEGER, accessTime "
    "INTEGER, sendTime INTEGER, printTime INTEGER, presentTime INTEGER, file_id, UNIQUE (file_id) );"
    "CREATE TABLE Thumbnail ( thumb_id INTEGER PRIMARY KEY AUTOINCREMENT, thumbWidth INTEGER, thumbHeight INTEGER, "
    "thumb BLOB, file_id, UNIQUE (file_id) );";

// 0 when every text prepares on the schema; the parameter counts of the
// paging texts in *pagingParameters.
int prepareAll(const Rewrite &r, int *pagingParameters = nullptr) {
  sqlite3 *db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db, Schema, nullptr, nullptr, nullptr);
  int failures = 0;
  for (const std::string *t : {&r.main, &r.backward, &r.forward, &r.count}) {
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, t->c_str(), -1, &st, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sqlite3_errmsg(db) << ": " << *t;
      failures++;
    } else if (pagingParameters != nullptr && t == &r.forward) {
      *pagingParameters = sqlite3_bind_parameter_count(st);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return failures;
}

TEST(FileSysRewrite, TheFolderListingOfTheExplorer) {
  Rewrite r = rewrite("SELECT id,name,type,path,fileSize,modifiedTime,attrib,accessTime,ranking FROM knownFiles "
                      "WHERE path='/accounts/1000/shared/documents' ORDER BY (attrib&6) DESC, name COLLATE NOCASE");
  ASSERT_EQ(r.err, 0);
  const std::string head =
      "SELECT id , name , type , path , fileSize , modifiedTime , attrib , accessTime , ranking FROM File LEFT OUTER "
      "JOIN Directory ON File.dir_id=Directory.dir_id AND File.dir_id=+Directory.dir_id LEFT OUTER JOIN Document ON File.id=Document.file_id AND Document.file_id=+File.id WHERE "
      "path = '/accounts/1000/shared/documents' ";
  EXPECT_EQ(r.main, head + "ORDER BY ( attrib & 6 ) DESC , name COLLATE NOCASE LIMIT 100 ");
  EXPECT_EQ(r.backward, head + "AND ( ( (attrib&6) > (?&6) ) OR ( (attrib&6) = (?&6) AND name COLLATE NOCASE < ? ) OR "
                               "( (attrib&6) = (?&6) AND name = ? AND id < ? ) ) ORDER BY ( attrib & 6 ) , name "
                               "COLLATE NOCASE DESC , id DESC LIMIT 100 ");
  EXPECT_EQ(r.forward, head + "AND ( ( (attrib&6) < (?&6) ) OR ( (attrib&6) = (?&6) AND name COLLATE NOCASE > ? ) OR "
                              "( (attrib&6) = (?&6) AND name = ? AND id > ? ) ) ORDER BY ( attrib & 6 ) DESC , name "
                              "COLLATE NOCASE LIMIT 100 ");
  EXPECT_EQ(r.count,
            "SELECT count(*) FROM File LEFT OUTER JOIN Directory ON File.dir_id=Directory.dir_id AND File.dir_id=+Directory.dir_id LEFT OUTER JOIN "
            "Document ON File.id=Document.file_id AND Document.file_id=+File.id WHERE path = '/accounts/1000/shared/documents' ORDER BY ( attrib & "
            "6 ) DESC , name COLLATE NOCASE ");
  EXPECT_EQ(r.map, (std::vector<int>{7, 7, 2, 7, 2, 1}));
  EXPECT_EQ(prepareAll(r), 0);
}

// A filter of several extensions nests its conditions; the whole WHERE and
// the ordering after it stay in the rewrite.
TEST(FileSysRewrite, NestedConditionsKeepTheirTail) {
  Rewrite r = rewrite("SELECT id,name FROM knownFiles WHERE path='/d' AND ((name GLOB '*.doc' OR name GLOB "
                      "'*.docx') OR attrib&6) ORDER BY name");
  ASSERT_EQ(r.err, 0);
  EXPECT_NE(r.main.find("( ( name GLOB '*.doc' OR name GLOB '*.docx' ) OR attrib & 6 ) ORDER BY name LIMIT 100 "),
            std::string::npos)
      << r.main;
  EXPECT_EQ(prepareAll(r), 0);
}

TEST(FileSysRewrite, JoinsConditionsAndMaps) {
  struct Case {
    const char *sql;
    const char *mainHas;     // a piece of the main text
    const char *forwardHas;  // a piece of the forward text
    const char *backwardHas; // a piece of the backward text
    std::vector<int> map;
  } cases[] = {
      // File columns only: File in place of knownFiles, no join; no ORDER BY:
      // the plain id condition, and the backward text orders by id.
      {"SELECT id, name FROM knownFiles", "SELECT id , name FROM File LIMIT 100 ", "FROM File WHERE id > ? LIMIT 100 ",
       "FROM File WHERE id < ? ORDER BY id DESC LIMIT 100 ", {1}},
      // thumb joins Thumbnail on its own condition.
      {"SELECT id, thumb FROM knownFiles WHERE id = ?",
       "FROM File LEFT OUTER JOIN Thumbnail ON File.id=Thumbnail.file_id AND Thumbnail.file_id=+File.id WHERE id = ? ", "WHERE id = ? AND id > ? ",
       "AND id < ? ORDER BY id DESC ", {-1, 1}},
      // Three orderings without id: no id in the condition, ", id DESC" in
      // the backward ordering. Image and Document joined in order.
      {"SELECT name, width, pageCount FROM knownFiles ORDER BY name, width DESC, pageCount",
       "FROM File LEFT OUTER JOIN Document ON File.id=Document.file_id AND Document.file_id=+File.id LEFT OUTER JOIN Image ON File.id=Image.file_id ",
       "WHERE ( ( name > ? ) OR ( name = ? AND width < ? ) OR ( name = ? AND width = ? AND pageCount > ? ) ) ",
       "ORDER BY name DESC , width , pageCount DESC , id DESC LIMIT 100 ", {1, 1, 2, 1, 2, 3}},
      // Ordered by id first: one placeholder, and the map holds one entry.
      {"SELECT name, id FROM knownFiles WHERE path = ? ORDER BY id, name", "ORDER BY id , name LIMIT 100 ",
       "WHERE path = ? AND id > ? ORDER BY id , name LIMIT 100 ", "AND id < ? ORDER BY id DESC , name DESC LIMIT 100 ",
       {-1, 2}},
      // A query naming File gets DISTINCT after SELECT in every text.
      {"SELECT File.id, name FROM knownFiles", "SELECT DISTINCT File . id , name FROM File ",
       "SELECT DISTINCT File . id", "SELECT DISTINCT File . id", {1}},
      // A qualified name after the join keeps its table name.
      {"SELECT id, path FROM knownFiles WHERE File.id > ? ORDER BY File.id",
       "JOIN Directory ON File.dir_id=Directory.dir_id AND File.dir_id=+Directory.dir_id WHERE File . id > ? ORDER BY File . id LIMIT 100 ",
       "WHERE File . id > ? AND id > ? ORDER BY File . id LIMIT 100 ",
       "WHERE File . id > ? AND id < ? ORDER BY File . id DESC LIMIT 100 ", {-1, 1}},
      // Ordering columns the select list lacks follow it in the main and
      // paging texts, and the map reads them there.
      {"SELECT id, type FROM knownFiles WHERE path = ? ORDER BY name",
       "SELECT id , type , name FROM File LEFT OUTER JOIN Directory ON File.dir_id=Directory.dir_id AND File.dir_id=+Directory.dir_id WHERE path = ? "
       "ORDER BY name LIMIT 100 ",
       "SELECT id , type , name FROM File LEFT OUTER JOIN Directory ON File.dir_id=Directory.dir_id AND File.dir_id=+Directory.dir_id WHERE path = ? "
       "AND ( ( name > ? ) OR ( name = ? AND id > ? ) ) ",
       "SELECT id , type , name FROM", {-1, 3, 3, 1}},
      {"SELECT id, name FROM knownFiles ORDER BY (attrib&6) DESC, accessTime, name",
       "SELECT id , name , attrib , accessTime FROM File LEFT OUTER JOIN Document ON File.id=Document.file_id AND Document.file_id=+File.id ",
       "( ( (attrib&6) < (?&6) ) OR ( (attrib&6) = (?&6) AND accessTime > ? ) OR ( (attrib&6) = (?&6) AND "
       "accessTime = ? AND name > ? ) )",
       "SELECT id , name , attrib , accessTime FROM", {3, 3, 4, 3, 4, 2}},
      // Its own LIMIT: the main text keeps it, the paging texts carry the
      // window's only.
      {"SELECT id, name FROM knownFiles ORDER BY name LIMIT 5", "ORDER BY name LIMIT 5 ",
       "ORDER BY name LIMIT 100 ", "ORDER BY name DESC , id DESC LIMIT 100 ", {2, 2, 1}},
  };
  for (const Case &c : cases) {
    Rewrite r = rewrite(c.sql);
    ASSERT_EQ(r.err, 0) << c.sql;
    EXPECT_NE(r.main.find(c.mainHas), std::string::npos) << c.sql << "\n" << r.main;
    EXPECT_NE(r.forward.find(c.forwardHas), std::string::npos) << c.sql << "\n" << r.forward;
    EXPECT_NE(r.backward.find(c.backwardHas), std::string::npos) << c.sql << "\n" << r.backward;
    EXPECT_EQ(r.map, c.map) << c.sql;
    // The count text never carries a LIMIT of the window and drops the list.
    EXPECT_EQ(r.count.find("LIMIT 100"), std::string::npos) << r.count;
    EXPECT_NE(r.count.find("count(*) FROM"), std::string::npos) << r.count;
    // Every placeholder of the paging text has its map entry.
    int parameters = -1;
    EXPECT_EQ(prepareAll(r, &parameters), 0) << c.sql;
    EXPECT_EQ(parameters, (int)r.map.size()) << c.sql;
  }
}

// The names of the main text's result columns that the map's entries
// point at (own parameters left out).
std::vector<std::string> mappedNames(const Rewrite &r) {
  sqlite3 *db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db, Schema, nullptr, nullptr, nullptr);
  sqlite3_stmt *st = nullptr;
  std::vector<std::string> names;
  if (sqlite3_prepare_v2(db, r.main.c_str(), -1, &st, nullptr) == SQLITE_OK) {
    for (int position : r.map) {
      if (position < 0) continue;
      const char *name = position >= 1 ? sqlite3_column_name(st, position - 1) : nullptr;
      names.push_back(name != nullptr ? name : "<" + std::to_string(position) + ">");
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return names;
}

TEST(FileSysRewrite, TheMapPointsAtTheOrderingColumnsInTheRow) {
  struct Case {
    const char *sql;
    std::vector<std::string> names;
  } cases[] = {
      {"SELECT id, type FROM knownFiles WHERE path = ? ORDER BY name", {"name", "name", "id"}},
      {"SELECT * FROM knownFiles ORDER BY name", {"name", "name", "id"}},
      {"SELECT * FROM knownFiles WHERE path = ? ORDER BY accessTime DESC, ranking",
       {"accessTime", "accessTime", "ranking", "accessTime", "ranking", "id"}},
      {"SELECT * FROM knownFiles ORDER BY thumbHeight, width, path",
       {"thumbHeight", "thumbHeight", "width", "thumbHeight", "width", "path"}},
  };
  for (const Case &c : cases) {
    Rewrite r = rewrite(c.sql);
    ASSERT_EQ(r.err, 0) << c.sql;
    EXPECT_EQ(mappedNames(r), c.names) << c.sql << "\n" << r.main;
  }
}

TEST(FileSysRewrite, NoLimitWithoutAWindow) {
  Rewrite r = rewrite("SELECT id, name FROM knownFiles WHERE name = 'x';", 0);
  ASSERT_EQ(r.err, 0);
  EXPECT_EQ(r.main, "SELECT id , name FROM File WHERE name = 'x' ; ");
  EXPECT_EQ(r.forward, "SELECT id , name FROM File WHERE name = 'x' AND id > ? ; ");
  Rewrite limited = rewrite("SELECT id, name FROM knownFiles WHERE name = 'x';", 50);
  EXPECT_EQ(limited.main, "SELECT id , name FROM File WHERE name = 'x' LIMIT 50 ; ");
}

} // namespace
