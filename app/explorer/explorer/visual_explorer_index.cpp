// The explorer's statements on the document index.
#include "app/explorer/explorer/visual_explorer_index.h"

#include <stdio.h>
#include <string.h>

#include "libraries/files/file_path.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/time/pal_clock.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/ue2/graphics/ue2_bitmap.h"

namespace {

// A growing text; failed is set once memory ran out.
struct VxText {
  // Null until the first append; after that it ends in a zero byte.
  char *text;
  // Counts the text without its closing zero.
  size_t length;
  // The size of the block, with room for the closing zero.
  size_t capacity;
  // Stays set: later appends do nothing, so a long chain of appends needs one check, in vxTake.
  int failed;
};

// Adds n bytes and closes the text with a zero. A new block gets 64 bytes to spare: 10 bytes added
// to an empty text allocate 75, and a further 60 need 71 and fit without growing.
void vxAppend(VxText *t, const char *part, size_t n) {
  if (t->failed) return;
  if (t->length + n + 1 > t->capacity) {
    size_t capacity = t->length + n + 1 + 64;
    // The new block is held apart until it is known to exist. After a failure t->text still points
    // to the old one, which vxTake frees.
    char *grown = (char *)Pal_Mem_realloc(t->text, capacity);
    if (grown == nullptr) {
      t->failed = 1;
      return;
    }
    t->text = grown;
    t->capacity = capacity;
  }
  memcpy(t->text + t->length, part, n);
  t->length += n;
  t->text[t->length] = 0;
}

void vxAppend(VxText *t, const char *part) { vxAppend(t, part, strlen(part)); }

// The finished text (the caller frees it), or null when memory ran out.
char *vxTake(VxText *t) {
  // Null also comes back when nothing was ever appended, so a text that may be empty needs at
  // least one empty append. Length and capacity are not reset: a taken VxText must not be appended
  // to again.
  if (t->failed || t->text == nullptr) {
    Pal_Mem_free(t->text);
    t->text = nullptr;
    return nullptr;
  }
  char *text = t->text;
  t->text = nullptr;
  return text;
}

// An array and not a pointer, so that sizeof gives its length: 17 characters and the closing zero.
const char kLocalPrefix[] = "file://localhost/";

bool vxHasPrefix(const char *text, const char *prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// True when url leads into a ZIP archive (a ".zip/" in any case).
bool vxInArchive(const char *url) {
  // Each dot is tried, so "a.b.zip/c" is found. "a.zip" alone is not, because the "/" must follow.
  // Setting bit 0x20 makes the letters small, and at the end of the text the first compare fails,
  // so nothing behind the zero is read.
  for (const char *p = strchr(url, '.'); p != nullptr; p = strchr(p + 1, '.'))
    if ((p[1] | 0x20) == 'z' && (p[2] | 0x20) == 'i' && (p[3] | 0x20) == 'p' && p[4] == '/') return true;
  return false;
}

// Plain ASCII ranges, independent of the locale. VisualExplorer_statement puts filter elements
// into its SQL without quoting, which holds only while quotes and pattern characters are refused
// here.
bool vxFilterCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The filter's elements (each 1-5 letters or digits; longer ones cut to
// five), at most 16. -1 when an element has another character.
int vxSplitFilter(const char *filter, char elements[16][6]) {
  // "doc,,docx" gives two elements, "numbers" is cut to "numbe", and "doc,x-y" gives -1.
  int count = 0;
  const char *p = filter;
  while (p != nullptr && *p != 0) {
    const char *end = strchr(p, ',');
    size_t n = end != nullptr ? (size_t)(end - p) : strlen(p);
    // The whole element is checked, also the part that is cut off afterwards.
    for (size_t i = 0; i < n; i++)
      if (!vxFilterCharacter(p[i])) return -1;
    // Empty elements are passed over and not counted. A seventeenth real one makes the filter
    // invalid; it is not dropped.
    if (n > 0) {
      if (count == 16) return -1;
      size_t kept = n < 5 ? n : 5;
      memcpy(elements[count], p, kept);
      elements[count][kept] = 0;
      count++;
    }
    p = end != nullptr ? end + 1 : nullptr;
  }
  return count;
}

// folder quoted for a GLOB pattern: "*", "?" and "[" match themselves.
char *vxGlobEscape(const char *folder) {
  // A character inside brackets stands for itself, so "a[1]" becomes "a[[]1]". A lone "]" has no
  // special meaning and needs no brackets.
  VxText t = {};
  // The empty append makes sure a block exists, so an empty folder gives "" and null is left to
  // mean that memory ran out.
  vxAppend(&t, "", 0);
  for (const char *p = folder; *p != 0; p++) {
    if (*p == '*' || *p == '?' || *p == '[') {
      char escaped[4] = {'[', *p, ']', 0};
      vxAppend(&t, escaped);
    } else {
      vxAppend(&t, p, 1);
    }
  }
  return vxTake(&t);
}

// Appends text quoted as an SQL literal body.
void vxAppendQuoted(VxText *t, const char *text) {
  char *quoted = nullptr;
  // A failed quoting is kept in the VxText like a failed append, and the caller sees it as a null
  // from vxTake.
  if (VisualExplorer_sqlQuote(text, strlen(text), &quoted) != 0) {
    t->failed = 1;
    return;
  }
  vxAppend(t, quoted);
  Pal_Mem_free(quoted);
}

UE2Error *vxNoMemory(VisualExplorer *explorer) {
  return UE2Error_createOutOfMemory(explorer != nullptr ? explorer->client : nullptr);
}

// Prepares sql and binds the (type, value) list of UE2Statement_setParameters.
template <typename... Values>
UE2Error *vxPrepare(VisualExplorer *explorer, const char *sql, UE2Statement **statement, Values... values) {
  *statement = nullptr;
  // On success the statement is the caller's to destroy; after a failure it is already gone and
  // *statement is null.
  UE2Error *e = UE2Connection_prepareStatement(explorer->connection, sql, statement);
  // A statement without values skips the binding call.
  if (e == nullptr && sizeof...(values) > 0) e = UE2Statement_setParameters(*statement, values..., UE2Statement_End);
  if (e != nullptr && *statement != nullptr) {
    UE2Statement_destroy(*statement);
    *statement = nullptr;
  }
  return e;
}

// Runs a bound statement without a result.
template <typename... Values>
UE2Error *vxRun(VisualExplorer *explorer, const char *sql, Values... values) {
  // For statements whose rows nobody wants: the statement lives only inside this call, whatever
  // the outcome.
  UE2Statement *s = nullptr;
  UE2Error *e = vxPrepare(explorer, sql, &s, values...);
  if (e == nullptr) e = UE2Statement_execute(s);
  UE2Statement_destroy(s);
  return e;
}

// Runs a bound query; *resultSet is positioned before its first row.
template <typename... Values>
UE2Error *vxSelect(VisualExplorer *explorer, const char *sql, UE2Statement **statement, UE2ResultSet **resultSet,
                   Values... values) {
  *resultSet = nullptr;
  // On success the caller destroys the rows and then the statement. After a failure both are null,
  // so callers can run the same two destroy calls on either path.
  UE2Error *e = vxPrepare(explorer, sql, statement, values...);
  if (e == nullptr) e = UE2Statement_executeQuery(*statement, resultSet);
  if (e != nullptr) {
    UE2ResultSet_destroy(*resultSet);
    UE2Statement_destroy(*statement);
    *resultSet = nullptr;
    *statement = nullptr;
  }
  return e;
}

// Moves to the first row; false (and no error) when there is none.
bool vxFirst(UE2ResultSet *r) {
  // An empty set is a normal answer to "is this in the index?", so it must not turn into an error.
  // Callers therefore test e first and then vxFirst, and go on with their defaults when it is
  // false.
  int32_t size = 0;
  UE2Error *e = UE2ResultSet_getSize(r, &size);
  if (e != nullptr || size == 0) {
    UE2Error_dropExpected(e); // a set that cannot tell its size is asked for its first row
    if (e == nullptr) return false;
  }
  e = UE2ResultSet_first(r);
  if (e != nullptr) {
    UE2Error_dropExpected(e); // no first row: the set is empty
    return false;
  }
  return true;
}

// A column's 64-bit value read by name; errors leave *value as it was.
void vxLong(UE2ResultSet *r, const char *name, int64_t *value) {
  // Read into a copy first, so that a failed read cannot disturb the caller's value.
  int64_t v = 0;
  UE2Error *e = UE2ResultSet_getLongByName(r, name, &v);
  if (e == nullptr)
    *value = v;
  else
    UE2Error_dropExpected(e);
}

// Cuts to the nearest end of the range where a plain cast would give another number: 3000000000
// becomes 2147483647.
int32_t vxClampInt(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v; }
// A time before zero becomes 0, and 5000000000 becomes 4294967295.
uint32_t vxClampTime(int64_t v) { return v < 0 ? 0 : v > UINT32_MAX ? UINT32_MAX : (uint32_t)v; }

void vxInt(UE2ResultSet *r, const char *name, int32_t *value) {
  // Starts from the present value, so a column that cannot be read leaves the field as it was.
  int64_t v = *value;
  vxLong(r, name, &v);
  *value = vxClampInt(v);
}

void vxTime(UE2ResultSet *r, const char *name, uint32_t *value) {
  int64_t v = *value;
  vxLong(r, name, &v);
  *value = vxClampTime(v);
}

} // namespace

/* ---- helpers ---- */

int VisualExplorer_sqlQuote(const char *text, size_t length, char **out) {
  // Returns 0 for success, 1 when memory ran out and 8 for a bad argument. *out is null unless the
  // result is 0, and the caller frees it with Pal_Mem_free.
  if (out == nullptr) return 8;
  *out = nullptr;
  if (text == nullptr) return 8;
  size_t quotes = 0;
  for (size_t i = 0; i < length; i++) {
    // A zero byte inside the given length is refused, as it would end the finished text too early.
    if (text[i] == 0) return 8;
    if (text[i] == '\'') quotes++;
  }
  // One byte more for each quote and one for the closing zero: "it's" takes 4 + 1 + 1 = 6 bytes
  // and becomes "it''s". The surrounding quotes are left to the caller.
  char *q = (char *)Pal_Mem_malloc(length + quotes + 1);
  if (q == nullptr) return 1;
  char *o = q;
  for (size_t i = 0; i < length; i++) {
    *o++ = text[i];
    if (text[i] == '\'') *o++ = '\'';
  }
  *o = 0;
  *out = q;
  return 0;
}

char *VisualExplorer_folderPath(const char *folder) {
  if (folder == nullptr) return nullptr;
  VxText t = {};
  if (folder[0] == '/') {
    while (folder[0] == '/') folder++;
    vxAppend(&t, kLocalPrefix);
  } else if (vxHasPrefix(folder, "file:///")) {
    folder += 8;
    vxAppend(&t, kLocalPrefix);
  }
  vxAppend(&t, folder);
  char *text = vxTake(&t);
  if (text == nullptr) return nullptr;
  size_t n = strlen(text);
  // A trailing "/" goes, but not the one that ends "file://localhost/".
  while (n > 0 && text[n - 1] == '/' && n > sizeof kLocalPrefix - 1) text[--n] = 0;
  return text;
}

// Percent-encodes a value for a parameter list. "/" and ":" stay readable, while "&" and "=" are
// encoded and cannot end the value or start another one: "a b&c" becomes "a%20b%26c". The caller
// frees the result with Pal_Mem_free.
UE2Error *VisualExplorer_partialEscape(VisualExplorer *explorer, const char *text, char **result) {
  if (result != nullptr) *result = nullptr;
  if (text == nullptr || result == nullptr)
    return VisualExplorer_error(explorer, UE2Error_BadArgument, "VisualExplorer_partialEscape invalid params");
  static const char hex[] = "0123456789ABCDEF";
  size_t n = 0;
  // The first pass counts, the second writes. Both must use the same test for plain characters, or
  // the block would not fit the text.
  for (const unsigned char *p = (const unsigned char *)text; *p != 0; p++) {
    bool plain = vxFilterCharacter((char)*p) || strchr("-._~/:", *p) != nullptr;
    n += plain ? 1 : 3;
  }
  char *o = (char *)Pal_Mem_malloc(n + 1);
  if (o == nullptr) return vxNoMemory(explorer);
  char *w = o;
  // Read as unsigned bytes, so that those from 0x80 up give an index from 8 to 15 into hex; as
  // signed ones they could be negative.
  for (const unsigned char *p = (const unsigned char *)text; *p != 0; p++) {
    if (vxFilterCharacter((char)*p) || strchr("-._~/:", *p) != nullptr) {
      *w++ = (char)*p;
    } else {
      *w++ = '%';
      *w++ = hex[*p >> 4];
      *w++ = hex[*p & 15];
    }
  }
  *w = 0;
  *result = o;
  return nullptr;
}

// Frees what the record owns, its path and its bitmap, and nulls both, so that a second call is
// harmless. The record itself and its plain numbers are left alone.
void VisualExplorer_releaseMetaData(VisualExplorerMetaData *record) {
  if (record == nullptr) return;
  Pal_Mem_free(record->path);
  record->path = nullptr;
  if (record->thumbBitmap != nullptr) UE2Bitmap_destroy(record->thumbBitmap);
  record->thumbBitmap = nullptr;
}

// The explorer may be null, so a method can report a missing explorer through this too.
UE2Error *VisualExplorer_error(VisualExplorer *explorer, int number, const char *text) {
  return UE2Error_create(explorer != nullptr ? explorer->client : nullptr, 0, number, text, nullptr);
}

/* ---- the listing ---- */

char *VisualExplorer_statement(VisualExplorer *explorer, const char *path, const char *filter, int sortOrder) {
  // The place in this table is the sort order number. Most entries put rows with one of the attrib
  // bits of 6 ahead of the rest and settle ties by name; the last two go by access time and settle
  // ties by id.
  static const char *const orders[] = {
      "(attrib&6) DESC, name COLLATE NOCASE",
      "(attrib&6) DESC, name COLLATE NOCASE DESC",
      "(attrib&6) DESC, fileSize ASC, name COLLATE NOCASE",
      "(attrib&6) DESC, fileSize DESC, name COLLATE NOCASE",
      "(attrib&6) DESC, modifiedTime ASC, name COLLATE NOCASE",
      "(attrib&6) DESC, modifiedTime DESC, name COLLATE NOCASE",
      "(attrib&6) DESC, ranking ASC, name COLLATE NOCASE",
      "(attrib&6) DESC, ranking DESC, name COLLATE NOCASE",
      "accessTime ASC, id ASC",
      "accessTime DESC, id DESC",
  };
  // A number outside 0 to 9 falls back to the order by name.
  const char *order = sortOrder >= 0 && sortOrder <= 9 ? orders[sortOrder] : orders[0];
  VxText t = {};
  vxAppend(&t, "SELECT id,name,type,path,fileSize,modifiedTime,attrib,accessTime,ranking FROM knownFiles WHERE ");
  // The documents by their last use: every document of the index (the
  // recent list, without a folder), or those of the folder given.
  bool everyDocument = sortOrder < 0 || sortOrder > 8;
  // With a folder given, the test is joined by " AND " to the folder test below. Without one the
  // condition is complete here, which is why the next branch is empty.
  if (everyDocument) vxAppend(&t, "editCount >= 0");
  if (everyDocument && path != nullptr) vxAppend(&t, " AND ");
  if (everyDocument && path == nullptr) {
  } else {
    char elements[16][6];
    // -1 stands for a filter that was refused. It marks the text as failed, so the null returned
    // at the end means a bad filter as well as no memory.
    int count = filter != nullptr ? vxSplitFilter(filter, elements) : 0;
    char *folder = VisualExplorer_folderPath(path != nullptr ? path : "");
    char *globbed = folder != nullptr && explorer != nullptr && explorer->recursive ? vxGlobEscape(folder) : nullptr;
    bool recursive = explorer != nullptr && explorer->recursive;
    if (count < 0 || folder == nullptr || (recursive && globbed == nullptr)) {
      t.failed = 1;
    } else {
      // The folder test.
      if (recursive) {
        vxAppend(&t, "path GLOB '");
        vxAppendQuoted(&t, globbed);
        vxAppend(&t, "/*' AND ");
      } else {
        vxAppend(&t, "path='");
        vxAppendQuoted(&t, folder);
        vxAppend(&t, "'");
      }
      if (count > 0) {
        // The name test; folders and archives stay listed beside it.
        if (!recursive) vxAppend(&t, " AND (");
        // With the filter "doc,xls" and no recursion the pieces join to AND ((name GLOB '*.doc' OR
        // name GLOB '*.xls') OR attrib&6). The inner brackets are added only for two or more
        // elements. A recursive listing already has its " AND " from the folder test and does not
        // let folders through beside the names.
        for (int i = 0; i < count; i++) {
          vxAppend(&t, count == 1 ? "name GLOB '*." : i == 0 ? "(name GLOB '*." : "OR name GLOB '*.");
          vxAppend(&t, elements[i]);
          vxAppend(&t, count == 1 || i == 0 ? "' " : "'");
        }
        if (count > 1) vxAppend(&t, ")");
        if (!recursive) vxAppend(&t, " OR attrib&6)");
      } else if (explorer != nullptr && (explorer->options & VisualExplorer_Option_FoldersOnly) != 0) {
        // The recursive folder test has left its " AND " at the end, so only the other form brings
        // its own.
        vxAppend(&t, recursive ? "(attrib&6)" : " AND (attrib&6)");
      } else if (recursive) {
        // Neither a filter nor the folder option followed, and an AND without a right side would
        // be invalid SQL.
        t.length -= 5; // the " AND " after the folder test
        t.text[t.length] = 0;
      }
    }
    Pal_Mem_free(folder);
    Pal_Mem_free(globbed);
  }
  vxAppend(&t, " ORDER BY ");
  vxAppend(&t, order);
  return vxTake(&t);
}

namespace {

void vxDropListing(VisualExplorer *explorer) {
  // Rows before the statement that made them. Both members are nulled, so a listing can be dropped
  // again before a new one exists.
  UE2ResultSet_destroy(explorer->resultSet);
  UE2Statement_destroy(explorer->statement);
  explorer->resultSet = nullptr;
  explorer->statement = nullptr;
}

// The listing parameters of a folder: "path", "recursive" and
// "extensions" (each element with its dot), values percent-encoded.
UE2Error *vxListingParameters(VisualExplorer *explorer, const char *folder, const char *filter, char **out) {
  *out = nullptr;
  char *encodedPath = nullptr;
  UE2Error *e = VisualExplorer_partialEscape(explorer, folder, &encodedPath);
  if (e != nullptr) return e;
  VxText t = {};
  if (explorer->recursive) vxAppend(&t, "recursive=true&");
  char elements[16][6];
  int count = filter != nullptr ? vxSplitFilter(filter, elements) : 0;
  if (count > 0) {
    vxAppend(&t, "extensions=");
    for (int i = 0; i < count; i++) {
      vxAppend(&t, i > 0 ? ",." : ".");
      vxAppend(&t, elements[i]);
    }
    vxAppend(&t, "&");
  }
  vxAppend(&t, "path=");
  vxAppend(&t, encodedPath);
  Pal_Mem_free(encodedPath);
  *out = vxTake(&t);
  return *out == nullptr ? vxNoMemory(explorer) : nullptr;
}

UE2Error *vxZipListing(VisualExplorer *explorer, const char *path) {
  // The last archive is closed before the new one is opened, the connection ahead of its data
  // source. The caller has already dropped the listing that was read through it.
  UE2Connection_destroy(explorer->zipConnection);
  UE2DataSource_destroy(explorer->zipDataSource);
  explorer->zipConnection = nullptr;
  explorer->zipDataSource = nullptr;
  // The first five characters are cut off below, so a shorter Url is refused here.
  if (explorer->archiveUrl == nullptr || strlen(explorer->archiveUrl) < 5)
    return VisualExplorer_error(explorer, UE2Error_BadArgument, "VisualExplorer_query invalid params");
  VxText name = {};
  vxAppend(&name, "ZIP:");
  vxAppend(&name, explorer->archiveUrl + 5);
  char *specifier = vxTake(&name);
  if (specifier == nullptr) return vxNoMemory(explorer);
  UE2Error *e = UE2DataSource_createZip(explorer->application, specifier, &explorer->zipDataSource);
  Pal_Mem_free(specifier);
  char *encoded = nullptr;
  // The folder inside the archive travels as the "dir" parameter: "my docs" is sent as
  // dir=my%20docs, and a null path as an empty value.
  if (e == nullptr) e = VisualExplorer_partialEscape(explorer, path != nullptr ? path : "", &encoded);
  VxText parameters = {};
  vxAppend(&parameters, "dir=");
  if (encoded != nullptr) vxAppend(&parameters, encoded);
  Pal_Mem_free(encoded);
  char *text = vxTake(&parameters);
  if (e == nullptr && text == nullptr) e = vxNoMemory(explorer);
  if (e == nullptr) e = UE2DataSource_getConnection(explorer->zipDataSource, text, &explorer->zipConnection);
  Pal_Mem_free(text);
  if (e == nullptr) e = UE2Connection_prepareStatement(explorer->zipConnection, "", &explorer->statement);
  // The rows land in the same two members as an index listing, so whoever reads the listing need
  // not know where it came from.
  if (e == nullptr) e = UE2Statement_executeQuery(explorer->statement, &explorer->resultSet);
  // The archive is read on the first look at the rows: a damaged one fails
  // the listing here, not later in the entries.
  int32_t size = 0;
  if (e == nullptr) e = UE2ResultSet_getSize(explorer->resultSet, &size);
  return e;
}

} // namespace

UE2Error *VisualExplorer_query(VisualExplorer *explorer, const char *path, const char *filter, int sortOrder) {
  if (explorer == nullptr)
    return VisualExplorer_error(nullptr, UE2Error_BadArgument, "VisualExplorer_query invalid params");
  // The old listing goes before anything else is tried, so a failed query leaves no listing at all
  // and never the old one.
  vxDropListing(explorer);
  UE2Error *e = nullptr;
  // The archive mode is tested ahead of the index connection, because it opens a connection of its
  // own and works without the index.
  if ((explorer->mode & VisualExplorer_Mode_Zip) != 0) {
    e = vxZipListing(explorer, path);
  } else if (explorer->connection == nullptr) {
    e = VisualExplorer_error(explorer, UE2Error_BadArgument, "VisualExplorer_query invalid params");
  } else if ((explorer->mode & VisualExplorer_Mode_Recent) != 0) {
    // The recent list ignores the path, filter and order it was called with: a null path and order
    // 9 select the documents of the whole index, the last used one first.
    char *sql = VisualExplorer_statement(explorer, nullptr, nullptr, 9);
    e = sql == nullptr ? vxNoMemory(explorer)
                       : UE2Connection_prepareStatement(explorer->connection, sql, &explorer->statement);
    Pal_Mem_free(sql);
    if (e == nullptr) e = UE2Statement_executeQuery(explorer->statement, &explorer->resultSet);
  } else {
    char *sql = VisualExplorer_statement(explorer, path, filter, sortOrder);
    // The folder goes into the statement as a condition and into the parameters as the place to
    // list. Both come from VisualExplorer_folderPath, so the two spellings agree.
    char *folder = VisualExplorer_folderPath(path != nullptr ? path : "");
    char *parameters = nullptr;
    if (sql == nullptr || folder == nullptr) e = vxNoMemory(explorer);
    if (e == nullptr) e = vxListingParameters(explorer, folder, filter, &parameters);
    if (e == nullptr) e = UE2Connection_prepareStatement(explorer->connection, sql, &explorer->statement);
    // parameters is bound as a single text, separate from the values of the statement, and freed
    // only after the query has run.
    if (e == nullptr)
      e = UE2Statement_setParameters(explorer->statement, UE2Statement_ParameterString, parameters,
                                     UE2Statement_End);
    if (e == nullptr) e = UE2Statement_executeQuery(explorer->statement, &explorer->resultSet);
    Pal_Mem_free(sql);
    Pal_Mem_free(folder);
    Pal_Mem_free(parameters);
  }
  // A listing that failed half way is removed, so both members are set or both are null.
  if (e != nullptr) vxDropListing(explorer);
  return e;
}

UE2Error *VisualExplorer_execQuery(VisualExplorer *explorer, const char *sql, UE2Statement **statement,
                                   UE2ResultSet **resultSet) {
  // Both outputs are cleared first. Without an index the call succeeds with no rows, so a caller
  // has to look at the connection or at the outputs before it reads.
  if (statement != nullptr) *statement = nullptr;
  if (resultSet != nullptr) *resultSet = nullptr;
  if (explorer == nullptr || explorer->connection == nullptr) return nullptr;
  UE2Statement *s = nullptr;
  UE2Error *e = UE2Connection_prepareStatement(explorer->connection, sql, &s);
  if (e == nullptr) e = resultSet != nullptr ? UE2Statement_executeQuery(s, resultSet) : UE2Statement_execute(s);
  // The statement goes to the caller only if there is a place for it; otherwise it is destroyed
  // here. Pass one whenever rows are wanted, since they are read through it.
  if (e == nullptr && statement != nullptr) {
    *statement = s;
  } else {
    if (e != nullptr && resultSet != nullptr) {
      UE2ResultSet_destroy(*resultSet);
      *resultSet = nullptr;
    }
    UE2Statement_destroy(s);
  }
  return e;
}

UE2Error *VisualExplorer_execSingleton(VisualExplorer *explorer, const char *sql, int32_t *value) {
  // Reads column 1 of the first row. A query without rows is an error here, unlike with vxFirst,
  // so this suits statements such as SELECT COUNT(*) that always give a row. Without an index
  // *value is not touched.
  if (explorer == nullptr || explorer->connection == nullptr || value == nullptr) return nullptr;
  UE2Statement *s = nullptr;
  UE2ResultSet *r = nullptr;
  UE2Error *e = VisualExplorer_execQuery(explorer, sql, &s, &r);
  if (e == nullptr) e = UE2ResultSet_first(r);
  if (e == nullptr) e = UE2ResultSet_getInt(r, 1, value);
  UE2ResultSet_destroy(r);
  UE2Statement_destroy(s);
  return e;
}

/* ---- document metadata ---- */

namespace {

// The dir_id of folder, or 0 when the index has none.
UE2Error *vxFindDirectory(VisualExplorer *explorer, const char *folder, int32_t *dirId) {
  *dirId = 0;
  // The folder must already be in the form VisualExplorer_folderPath gives, because the path is
  // compared as it stands.
  UE2Statement *s = nullptr;
  UE2ResultSet *r = nullptr;
  UE2Error *e = vxSelect(explorer, "SELECT dir_id FROM Directory WHERE path = ?", &s, &r, UE2Statement_String, folder);
  if (e == nullptr && vxFirst(r)) e = UE2ResultSet_getInt(r, 1, dirId);
  UE2ResultSet_destroy(r);
  UE2Statement_destroy(s);
  return e;
}

// Looks up a file by folder and exact name. *id is 0 when the index has none, and *modified is
// then left as it was.
UE2Error *vxFindFile(VisualExplorer *explorer, int32_t dirId, const char *name, int32_t *id, uint32_t *modified) {
  *id = 0;
  UE2Statement *s = nullptr;
  UE2ResultSet *r = nullptr;
  UE2Error *e = vxSelect(explorer, "SELECT id, modifiedTime FROM File WHERE dir_id = ? AND name = ?", &s, &r,
                         UE2Statement_Integer, dirId, UE2Statement_String, name);
  if (e == nullptr && vxFirst(r)) {
    e = UE2ResultSet_getInt(r, 1, id);
    vxTime(r, "modifiedTime", modified);
  }
  UE2ResultSet_destroy(r);
  UE2Statement_destroy(s);
  return e;
}

} // namespace

UE2Error *VisualExplorer_newMetaData(VisualExplorer *explorer, VisualExplorerMetaData *record) {
  if (record == nullptr)
    return VisualExplorer_error(explorer, UE2Error_BadArgument, "VisualExplorer_newMetaData invalid params");
  // Set before any return: -1 means "not in the index", and the methods that read or write
  // metadata test for it. Only a call that gets through to the end replaces it.
  record->fileId = -1;
  if (explorer == nullptr || explorer->connection == nullptr || record->url == nullptr) return nullptr;
  const char *slash = strrchr(record->url, '/');
  if (slash == nullptr || slash[1] == 0) return nullptr;
  const char *name = slash + 1;
  char *parent = UE2String_nDuplicate(record->url, (size_t)(slash - record->url));
  char *folder = parent != nullptr ? VisualExplorer_folderPath(parent) : nullptr;
  // parent comes from UE2String_nDuplicate and goes back through UE2Mem_free, while folder is
  // freed with Pal_Mem_free; the two are not mixed.
  UE2Mem_free(parent);
  if (folder == nullptr) return vxNoMemory(explorer);
  UE2Error *e = nullptr;
  // Only folders of the device and the templates are indexed; the inside
  // of an archive is not.
  if ((!vxHasPrefix(folder, kLocalPrefix) && !vxHasPrefix(folder, "file://templates")) || vxInArchive(record->url)) {
    Pal_Mem_free(folder);
    return nullptr;
  }
  int32_t dirId = 0, fileId = 0;
  uint32_t modified = 0;
  // Directory, File and Document are looked up in this order and added where missing, as each row
  // holds the id of the one before. A second call for the same Url finds the rows and adds none.
  e = vxFindDirectory(explorer, folder, &dirId);
  if (e == nullptr && dirId == 0) {
    e = vxRun(explorer,
              "INSERT INTO Directory (dir_id, path, checkSum, lastVisitedFull, lastVisitedPartial) "
              "VALUES (NULL,?,0,0,0)",
              UE2Statement_String, folder);
    // The row was added with a NULL id for the index to fill in, so it is looked up again to learn
    // the number.
    if (e == nullptr) e = vxFindDirectory(explorer, folder, &dirId);
  }
  if (e == nullptr && dirId != 0) e = vxFindFile(explorer, dirId, name, &fileId, &modified);
  if (e == nullptr && dirId != 0 && fileId == 0) {
    uint32_t group = 0, rank = 0;
    // The group's bits are joined into the type, and the seeding of placeholders picks files by
    // them with "File.type & group".
    uint32_t type = FilePath_fileType(name, &group, &rank) | group;
    uint32_t now = Pal_time(nullptr);
    char numbers[96];
    // The numbers follow the column list below: type, both times, size 0, attrib 0, ranking and
    // folder id; the ")" closes VALUES. Only the name is free text, so only the name is bound.
    snprintf(numbers, sizeof numbers, "%u,%u,%u,0,0,%u,%d)", type, now, now, rank, dirId);
    VxText sql = {};
    vxAppend(&sql, "INSERT INTO File (id, name, type, createTime, modifiedTime, fileSize, attrib, ranking, dir_id) "
                   "VALUES (NULL,?,");
    vxAppend(&sql, numbers);
    char *text = vxTake(&sql);
    e = text == nullptr ? vxNoMemory(explorer) : vxRun(explorer, text, UE2Statement_String, name);
    Pal_Mem_free(text);
    if (e == nullptr) e = vxFindFile(explorer, dirId, name, &fileId, &modified);
    // The Document row below takes its times from here.
    modified = now;
  }
  if (e == nullptr && fileId != 0) {
    int32_t docId = 0;
    UE2Statement *s = nullptr;
    UE2ResultSet *r = nullptr;
    e = vxSelect(explorer, "SELECT doc_id FROM Document WHERE file_id = ?", &s, &r, UE2Statement_Integer, fileId);
    if (e == nullptr && vxFirst(r)) e = UE2ResultSet_getInt(r, 1, &docId);
    UE2ResultSet_destroy(r);
    UE2Statement_destroy(s);
    // An existing Document row is kept with its counts and times. A new one starts with the file's
    // modification time as viewing and access time, as in VisualExplorer_loadDirectoryMetaData.
    if (e == nullptr && docId == 0) {
      char sql[320];
      snprintf(sql, sizeof sql,
               "INSERT INTO Document (doc_id, pageCount, wordCount, pictureCount, viewingTime, editCount, "
               "accessTime, sendTime, printTime, presentTime, acquisitionMethod, file_id) "
               "VALUES (NULL,0,0,0,%u,0,%u,0,0,0,0,%d)",
               modified, modified, fileId);
      e = vxRun(explorer, sql);
    }
  }
  if (e == nullptr && fileId != 0) record->fileId = fileId;
  Pal_Mem_free(folder);
  return e;
}

// Fills the parts of the record that flags ask for. A part without a row in the index keeps the
// values it came with, so the caller sets the defaults beforehand.
UE2Error *VisualExplorer_getMetaData(VisualExplorer *explorer, int flags, VisualExplorerMetaData *record) {
  if (record == nullptr)
    return VisualExplorer_error(explorer, UE2Error_BadArgument, "VisualExplorer_getMetaData invalid params");
  if ((flags & VisualExplorer_Meta_ThumbnailIfNone) != 0) record->thumbBitmap = nullptr;
  // Asking about a file that is not indexed is an error, whereas VisualExplorer_setMetaData
  // quietly does nothing for it.
  if (explorer == nullptr || explorer->connection == nullptr || record->fileId == -1)
    return UE2Error_createErrorNum(explorer != nullptr ? explorer->client : nullptr, VisualExplorer_Err_NotFound);
  UE2Statement *s = nullptr;
  UE2ResultSet *r = nullptr;
  UE2Error *e = vxSelect(explorer,
                         "SELECT doc_id,page,flowMode,zoomLevel,xScroll,yScroll,layoutWidth,sendTime,printTime,"
                         "presentTime,accessTime,viewingTime FROM Document WHERE file_id = ?",
                         &s, &r, UE2Statement_Integer, record->fileId);
  if (e == nullptr && vxFirst(r)) {
    if (flags & VisualExplorer_Meta_View) {
      vxInt(r, "page", &record->page);
      vxInt(r, "flowMode", &record->flowMode);
      vxInt(r, "zoomLevel", &record->zoomLevel);
      vxInt(r, "xScroll", &record->xScroll);
      vxInt(r, "yScroll", &record->yScroll);
      vxInt(r, "layoutWidth", &record->layoutWidth);
    }
    if (flags & VisualExplorer_Meta_Send) vxTime(r, "sendTime", &record->sendTime);
    if (flags & VisualExplorer_Meta_Print) vxTime(r, "printTime", &record->printTime);
    if (flags & VisualExplorer_Meta_Present) vxTime(r, "presentTime", &record->presentTime);
    if (flags & VisualExplorer_Meta_Access) vxTime(r, "accessTime", &record->accessTime);
    if (flags & VisualExplorer_Meta_Viewing) vxTime(r, "viewingTime", &record->viewingTime);
  }
  // s and r serve the three queries one after the other, so each pair is destroyed before the next
  // query overwrites it.
  UE2ResultSet_destroy(r);
  UE2Statement_destroy(s);
  if (e == nullptr && (flags & VisualExplorer_Meta_ThumbnailIfNone) != 0) {
    e = vxSelect(explorer, "SELECT thumb_id, thumbWidth, thumbHeight, thumb FROM Thumbnail WHERE file_id = ?", &s, &r,
                 UE2Statement_Integer, record->fileId);
    if (e == nullptr && vxFirst(r)) {
      // The bitmap belongs to the record from here on; if filling it fails, the release at the end
      // destroys it.
      e = UE2Bitmap_create(explorer->application, nullptr, &record->thumbBitmap);
      if (e == nullptr) e = UE2ResultSet_useColumnForBitmapImage(r, record->thumbBitmap, 4);
      if (e == nullptr) {
        // v starts from the record's value, so a number that cannot be read is reported and keeps
        // its old value while the picture is still delivered.
        int64_t v = record->thumbId;
        UE2Error_report(UE2ResultSet_getLong(r, 1, &v));
        record->thumbId = vxClampInt(v);
        v = record->thumbWidth;
        UE2Error_report(UE2ResultSet_getLong(r, 2, &v));
        record->thumbWidth = vxClampInt(v);
        v = record->thumbHeight;
        UE2Error_report(UE2ResultSet_getLong(r, 3, &v));
        record->thumbHeight = vxClampInt(v);
      }
    }
    UE2ResultSet_destroy(r);
    UE2Statement_destroy(s);
  }
  if (e == nullptr && (flags & VisualExplorer_Meta_Path) != 0) {
    e = vxSelect(explorer,
                 "SELECT path, name FROM Directory, File WHERE Directory.dir_id = File.dir_id AND File.id = ?", &s, &r,
                 UE2Statement_Integer, record->fileId);
    if (e == nullptr && vxFirst(r)) {
      // Both texts bounded: a damaged index cannot ask for more.
      int32_t pathLength = 0, nameLength = 0;
      // Called without a buffer, this only tells the length, so both can be checked before memory
      // is asked for.
      e = UE2ResultSet_getString(r, 1, nullptr, &pathLength);
      if (e == nullptr) e = UE2ResultSet_getString(r, 2, nullptr, &nameLength);
      if (e == nullptr && (pathLength < 1 || nameLength < 1 || pathLength > VisualExplorer_MaxIndexString ||
                           nameLength > VisualExplorer_MaxIndexString))
        e = UE2Error_createErrorNum(explorer->client, VisualExplorer_Err_NotFound);
      if (e == nullptr) {
        // An earlier path is freed here, so on entry record->path must be null or a block from
        // Pal_Mem_malloc or its relatives.
        Pal_Mem_free(record->path);
        record->path = (char *)Pal_Mem_calloc(1, (size_t)pathLength + (size_t)nameLength + 2);
        if (record->path == nullptr) e = vxNoMemory(explorer);
      }
      if (e == nullptr) {
        // n goes in as the room in the buffer, with one byte for the closing zero.
        int32_t n = pathLength + 1;
        e = UE2ResultSet_getString(r, 1, record->path, &n);
        // Measured on the text itself, so the "/" follows its last character even if it is shorter
        // than was announced. The zeroed block keeps this valid when the read failed.
        size_t used = strlen(record->path);
        record->path[used] = '/';
        n = nameLength + 1;
        if (e == nullptr) e = UE2ResultSet_getString(r, 2, record->path + used + 1, &n);
      }
    }
    UE2ResultSet_destroy(r);
    UE2Statement_destroy(s);
  }
  // After an error the record owns neither a path nor a bitmap, so the caller has nothing to free.
  if (e != nullptr) VisualExplorer_releaseMetaData(record);
  return e;
}

namespace {

// Writes the thumbnail of the record (flags 0x10 or 0x20).
UE2Error *vxWriteThumbnail(VisualExplorer *explorer, int flags, VisualExplorerMetaData *record) {
  UE2Error *e = nullptr;
  // The first round changes the row that is there. If there is none, an empty one is added and the
  // second round fills it, so the picture is loaded by the same code in both cases.
  for (int attempt = 0; e == nullptr && attempt < 2; attempt++) {
    UE2Statement *s = nullptr;
    UE2ResultSet *r = nullptr;
    // The key column first: a changed row is written back by it.
    e = vxSelect(explorer, "SELECT file_id, thumbWidth, thumbHeight, thumb FROM Thumbnail WHERE file_id = ?", &s, &r,
                 UE2Statement_Integer, record->fileId);
    bool found = e == nullptr && vxFirst(r);
    if (found) {
      // A thumbnail that was there before stays with 0x20.
      if (attempt == 0 && (flags & VisualExplorer_Meta_ThumbnailIfNone) != 0) {
        // Only the first round may stop here, since in the second the row found is the empty one
        // just added. A row seeded with a placeholder counts as being there too.
        UE2ResultSet_destroy(r);
        UE2Statement_destroy(s);
        return nullptr;
      }
      // Columns count from 1: 2 and 3 are the size and 4 is the picture. An image file takes
      // precedence over a bitmap when the record has both.
      e = UE2ResultSet_setInt(r, 2, record->thumbWidth);
      if (e == nullptr) e = UE2ResultSet_setInt(r, 3, record->thumbHeight);
      if (e == nullptr)
        e = record->thumbImageFile != nullptr
                ? UE2ResultSet_loadBlobFromImageFileForColumn(r, record->thumbImageFile, 4)
                : UE2ResultSet_useBitmapImageForColumn(r, record->thumbBitmap, 4);
      if (e == nullptr) e = UE2ResultSet_updateRow(r);
    }
    UE2ResultSet_destroy(r);
    UE2Statement_destroy(s);
    // The row was found and written, or something failed; in either case a second round is not
    // needed.
    if (e != nullptr || found) return e;
    char sql[96];
    // The values go by position, in the column order thumb_id, thumbWidth, thumbHeight, thumb,
    // file_id.
    snprintf(sql, sizeof sql, "INSERT INTO Thumbnail VALUES (NULL,0,0,NULL,%d)", record->fileId);
    e = vxRun(explorer, sql);
  }
  return e;
}

} // namespace

// Writes the parts of the record named in flags, one statement after another, and stops at the
// first error; what was written before it stays. A record that is not indexed is passed over
// without an error.
UE2Error *VisualExplorer_setMetaData(VisualExplorer *explorer, int flags, VisualExplorerMetaData *record) {
  if (record == nullptr)
    return VisualExplorer_error(explorer, UE2Error_BadArgument, "VisualExplorer_setMetaData invalid params");
  if (explorer == nullptr || explorer->connection == nullptr || record->fileId == -1) return nullptr;
  UE2Error *e = nullptr;
  // The statements formatted into this buffer take only numbers and fixed column names, so nothing
  // needs quoting and the length stays bounded.
  char sql[256];
  int id = record->fileId;
  // Either flag writes both counts, so both must be right in the record. Each such call also adds
  // 1 to editCount.
  if (flags & (VisualExplorer_Meta_PageCount | VisualExplorer_Meta_WordCount)) {
    // The access time is written only together with the counts, and it is the present time, not
    // record->accessTime.
    if (flags & VisualExplorer_Meta_Access)
      snprintf(sql, sizeof sql,
               "UPDATE Document SET pageCount=%d, wordCount=%d, editCount=editCount+1,accessTime=%u WHERE file_id = %d",
               record->pageCount, record->wordCount, (unsigned)Pal_time(nullptr), id);
    else
      snprintf(sql, sizeof sql,
               "UPDATE Document SET pageCount=%d, wordCount=%d, editCount=editCount+1 WHERE file_id = %d",
               record->pageCount, record->wordCount, id);
    e = vxRun(explorer, sql);
  }
  // Without a picture, or with a width or height of 0, the thumbnail is skipped and the other
  // parts are still written.
  if (e == nullptr && (flags & (VisualExplorer_Meta_Thumbnail | VisualExplorer_Meta_ThumbnailIfNone)) != 0 &&
      (record->thumbImageFile != nullptr || record->thumbBitmap != nullptr) && record->thumbWidth != 0 &&
      record->thumbHeight != 0)
    e = vxWriteThumbnail(explorer, flags, record);
  if (e == nullptr && (flags & VisualExplorer_Meta_View) != 0) {
    snprintf(sql, sizeof sql,
             "UPDATE Document SET page=%d, flowMode =%d, zoomLevel=%d, xScroll=%d, yScroll=%d, layoutWidth=%d "
             "WHERE file_id = %d",
             record->page, record->flowMode, record->zoomLevel, record->xScroll, record->yScroll, record->layoutWidth,
             id);
    e = vxRun(explorer, sql);
  }
  // Ties each flag to its column and to the place of its value in the record, so that one loop
  // serves all three. The fields must stay uint32_t, as the loop reads them as that type.
  static const struct {
    int flag;
    const char *column;
    size_t offset;
  } times[] = {{VisualExplorer_Meta_Send, "sendTime", offsetof(VisualExplorerMetaData, sendTime)},
               {VisualExplorer_Meta_Print, "printTime", offsetof(VisualExplorerMetaData, printTime)},
               {VisualExplorer_Meta_Present, "presentTime", offsetof(VisualExplorerMetaData, presentTime)}};
  for (const auto &t : times) {
    // After an error the remaining entries are passed over, so the first error is the one
    // returned.
    if (e != nullptr || (flags & t.flag) == 0) continue;
    uint32_t value = *(const uint32_t *)((const char *)record + t.offset);
    snprintf(sql, sizeof sql, "UPDATE Document SET %s=%u WHERE file_id = %d", t.column, value, id);
    e = vxRun(explorer, sql);
  }
  return e;
}

UE2Error *VisualExplorer_setPageCount(VisualExplorer *explorer, const VisualExplorerMetaData *record) {
  if (record == nullptr)
    return VisualExplorer_error(explorer, UE2Error_BadArgument, "VisualExplorer_setPageCount invalid params");
  // Unlike VisualExplorer_setMetaData this leaves wordCount and editCount alone, so it suits a
  // count that becomes known without an edit.
  if (explorer == nullptr || explorer->connection == nullptr || record->fileId == -1) return nullptr;
  char sql[96];
  snprintf(sql, sizeof sql, "UPDATE Document SET pageCount=%d WHERE file_id = %d", record->pageCount, record->fileId);
  return vxRun(explorer, sql);
}

// Calls back for each printed or each presented document, the latest first. Any other value of
// which gives a count of 0, no calls and no error.
UE2Error *VisualExplorer_enumerateMetaData(VisualExplorer *explorer, VisualExplorer_EnumerateFn callback, int which,
                                           void *userData, int32_t *count) {
  if (count != nullptr) *count = 0;
  if (which != VisualExplorer_Meta_Print && which != VisualExplorer_Meta_Present) return nullptr;
  if (explorer == nullptr || explorer->connection == nullptr) return nullptr;
  bool print = which == VisualExplorer_Meta_Print;
  UE2Error *e = nullptr;
  // Counted before the first call back. It is the number of matching rows, so it can be higher
  // than the number of calls if the callback stops early.
  if (count != nullptr)
    e = VisualExplorer_execSingleton(explorer,
                                     print ? "SELECT COUNT(*) FROM Document WHERE printTime > 0"
                                           : "SELECT COUNT(*) FROM Document WHERE presentTime > 0",
                                     count);
  if (e != nullptr) return e;
  UE2Statement *s = nullptr;
  UE2ResultSet *r = nullptr;
  e = VisualExplorer_execQuery(explorer,
                               print ? "SELECT file_id FROM Document WHERE printTime > 0 ORDER BY printTime DESC"
                                     : "SELECT file_id FROM Document WHERE presentTime > 0 ORDER BY presentTime DESC",
                               &s, &r);
  bool more = e == nullptr && vxFirst(r);
  while (e == nullptr && more) {
    // A fresh zeroed record for each row: VisualExplorer_getMetaData frees an old path and leaves
    // fields it cannot fill, so nothing may be carried over from the row before.
    VisualExplorerMetaData record = {};
    e = UE2ResultSet_getIntByName(r, "file_id", &record.fileId);
    if (e == nullptr) e = VisualExplorer_getMetaData(explorer, 0x7E8, &record);
    int goOn = 1;
    // A return of 0 ends the walk. The record's path and bitmap are released right after the call,
    // so a callback copies what it wants to keep.
    if (e == nullptr && callback != nullptr) goOn = callback(explorer, &record, userData);
    VisualExplorer_releaseMetaData(&record);
    // A row whose metadata cannot be read ends the walk, and its error is returned.
    if (e != nullptr || goOn == 0) break;
    UE2Error *next = UE2ResultSet_next(r);
    if (next != nullptr) {
      UE2Error_dropExpected(next); // past the last row
      more = false;
    }
  }
  UE2ResultSet_destroy(r);
  UE2Statement_destroy(s);
  return e;
}

int VisualExplorer_hasMetaData(const char *url) {
  return url == nullptr || strstr(url, "templates.mcf/") == nullptr;
}
