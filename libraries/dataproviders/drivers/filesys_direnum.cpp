/*
 * Brings the index's Directory and File rows into line with the folders on disk, one refresh at a
 * time. FileSys_DirEnum_loadFiles opens a transaction, scans the start folder and, when the
 * refresh is recursive, the subfolders it queues and the recorded folders it did not reach. The
 * scan of a folder merges its sorted listing with its sorted rows and only collects the
 * differences in a change list; the folder's own row is written at once. The collected changes are
 * applied after the last scan, just before the COMMIT. The compiled statements stay in the
 * statement's data by slot, so a user of one must leave it reset for the next.
 */
#include <string.h>

#include "libraries/dataproviders/drivers/filesys_driver.h"
#include "libraries/dataproviders/drivers/sqlite_driver.h"
#include "libraries/files/file.h"
#include "libraries/files/file_path.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/strings/containers/arraylist.h"
#include "libraries/strings/text/ustring.h"

namespace {

// The SQL of the enumerator, by slot. Folders below a folder are matched by
// prefix (the folder and a separator), never by a pattern, so that names
// holding "*", "?" or "[" match only themselves.
const char *const Sql[FileSys_Sql_Count] = {
    "SELECT dir_id, path, checkSum, lastVisitedFull, lastVisitedPartial, search FROM  Directory "
    "WHERE path=?1 OR substr(path, 1, length(?2))=?2;",
    "SELECT dir_id, checkSum, lastVisitedFull, lastVisitedPartial, search FROM Directory WHERE path=?;",
    "INSERT INTO Directory (path, checkSum, lastVisitedFull, lastVisitedPartial, search) VALUES (?, ?, ?, ?, ?);",
    "UPDATE Directory SET checkSum=?, lastVisitedFull=?, lastVisitedPartial=?, search=? WHERE dir_id=?;",
    "UPDATE Directory SET checkSum=?, lastVisitedFull=?, lastVisitedPartial=? WHERE dir_id=?;",
    "SELECT attrib, File.dir_id, path FROM File LEFT OUTER JOIN Directory ON File.dir_id=Directory.dir_id WHERE id=?;",
    "DELETE FROM Thumbnail WHERE file_id IN (SELECT id FROM File LEFT OUTER JOIN Directory ON "
    "File.dir_id=Directory.dir_id WHERE path=?1 OR substr(path, 1, length(?2))=?2);",
    "DELETE FROM Image WHERE file_id IN (SELECT id FROM File LEFT OUTER JOIN Directory ON "
    "File.dir_id=Directory.dir_id WHERE path=?1 OR substr(path, 1, length(?2))=?2);",
    "DELETE FROM Document WHERE file_id IN (SELECT id FROM File LEFT OUTER JOIN Directory ON "
    "File.dir_id=Directory.dir_id WHERE path=?1 OR substr(path, 1, length(?2))=?2);",
    "DELETE FROM File WHERE dir_id IN (SELECT dir_id FROM Directory WHERE path=?1 OR substr(path, 1, "
    "length(?2))=?2);",
    "DELETE FROM Directory WHERE path=?1 OR substr(path, 1, length(?2))=?2;",
    "DELETE FROM File WHERE id=?;",
    "UPDATE File SET modifiedTime=?, fileSize=?, attrib=? WHERE id=?;",
    "INSERT INTO File (name, type, modifiedTime,createTime, attrib, ranking, fileSize, dir_id) VALUES ( ?, ?, ?, "
    "?, ?, ?, ?, ? );",
    "SELECT id, name, modifiedTime, fileSize, attrib FROM File WHERE dir_id=? ORDER BY name;",
    "DELETE FROM Thumbnail WHERE file_id=?;",
    "DELETE FROM Image WHERE file_id=?;",
    "DELETE FROM Document WHERE file_id=?;"};

// Compiles the slot's SQL on first use and keeps it in d->sql, so later calls get the same
// statement back. *err is written only on failure, so callers set it to 0 beforehand. A failed
// slot stays null and is tried again by the next call.
sqlite3_stmt *prepared(FileSys_StatementData *d, int slot, int *err) {
  if (d->sql[slot] == nullptr && sqlite3_prepare_v2(d->db, Sql[slot], -1, &d->sql[slot], nullptr) != SQLITE_OK) {
    *err = Db_Util_Err_Prepare;
    return nullptr;
  }
  return d->sql[slot];
}

// Null comes back both for a null text and when memory runs out, so callers that accept a null
// text test the source before they take null as a failure.
char *copyText(const char *text) { return text != nullptr ? Ustring_strdup(text) : nullptr; }

bool sameSearch(const char *a, const char *b) {
  // Null means no filter and equals only null: a folder indexed in full (null) and one scanned
  // with the empty filter "" count as different.
  if (a == nullptr || b == nullptr) return a == b;
  return Pal_strcmp(a, b) == 0;
}

char *toUtf8(const uint16_t *s) {
  size_t bytes = 0, units = 0;
  Ustring_calculateUtf8AndUnicodeSizes(s, &bytes, &units);
  char *out = (char *)Pal_Mem_malloc(bytes + 1);
  if (out != nullptr) Ustring_copyUnicodeToUtf8(out, s);
  return out;
}

// "%s/%s" of a folder and a name, without a double separator.
char *joinPath(const char *folder, const char *name) {
  size_t a = Pal_strlen(folder), b = Pal_strlen(name);
  bool slash = a > 0 && folder[a - 1] == '/';
  // The two extra bytes are for the separator and the terminator; when the folder already ends in
  // "/" one of them stays unused. "/a" with "b" and "/a/" with "b" both give "/a/b", and an empty
  // name gives "/a/".
  char *out = (char *)Pal_Mem_malloc(a + b + 2);
  if (out == nullptr) return nullptr;
  memcpy(out, folder, a);
  size_t n = a;
  if (!slash) out[n++] = '/';
  memcpy(out + n, name, b + 1);
  return out;
}

// The prefix of every folder below path: path and one separator.
char *belowPrefix(const char *path) { return joinPath(path, ""); }

// Returns 0 or 1 rather than SQLite's code, so that several binds can be joined with | into one
// abandon flag. SQLITE_TRANSIENT makes SQLite copy the text, so the caller may free it straight
// after. A null text is bound as SQL NULL.
int bindText(sqlite3_stmt *st, int index, const char *text) {
  return (text != nullptr ? sqlite3_bind_text(st, index, text, -1, SQLITE_TRANSIENT) : sqlite3_bind_null(st, index)) ==
                 SQLITE_OK
             ? 0
             : 1;
}

int bindInt(sqlite3_stmt *st, int index, int64_t value) { return sqlite3_bind_int64(st, index, value) == SQLITE_OK ? 0 : 1; }

// The caller owns the result and frees it with FileSys_DirEnum_destroyDirInfo. A modifiedTime of 0
// means the time is not known, which makes the scan list the folder instead of trusting the stored
// visit times. The zeroed memory leaves dirId, visited and search unset.
FileSys_DirInfo *newDirInfo(const char *path, uint32_t modifiedTime) {
  FileSys_DirInfo *i = (FileSys_DirInfo *)Pal_Mem_calloc(1, sizeof *i);
  if (i == nullptr) return nullptr;
  if ((i->path = copyText(path)) == nullptr) {
    Pal_Mem_free(i);
    return nullptr;
  }
  i->modifiedTime = modifiedTime;
  return i;
}

// Appends one change: kind 0 inserts a file row, 1 removes one, 2 updates one. The name is copied,
// so the change outlives the listing it came from. A removal passes no entry and is known by its
// id alone; an insert passes id 0.
int addChange(ArrayListPtr *list, int kind, const char *name, const FileSys_DirectoryEntry *e, int32_t id) {
  FileSys_ChangeListEntry *c = (FileSys_ChangeListEntry *)Pal_Mem_calloc(1, sizeof *c);
  if (c == nullptr) return Error_OutOfMemory;
  c->kind = kind;
  c->id = id;
  if (name != nullptr && (c->name = copyText(name)) == nullptr) {
    Pal_Mem_free(c);
    return Error_OutOfMemory;
  }
  if (e != nullptr) {
    c->modifiedTime = e->modifiedTime;
    c->createTime = e->createTime;
    c->fileSize = e->size;
    c->attrib = e->attrib;
    c->dirId = e->dirId;
  }
  // The list owns the change only once the add has succeeded; until then it has to be freed here.
  if (ArrayListPtr_add(list, c) != 0) {
    FileSys_DirEnum_destroyChangeListEntry(c);
    return Error_OutOfMemory;
  }
  return 0;
}

// What FileSys_DirEnum_getPathAttribAndId reads about a row that is to be removed. The path is
// that of the folder holding the entry, a heap copy that applyChange frees.
struct Removed {
  int found;
  uint32_t attrib;
  int32_t dirId;
  char *path;
};

// Applies one change. 0 or the first failure.
int applyChange(FileSys_StatementData *d, FileSys_ChangeListEntry *c) {
  int err = 0;
  if (c->kind == 1) {
    Removed r = {};
    sqlite3_stmt *st = prepared(d, FileSys_Sql_RemovedEntry, &err);
    if (st == nullptr) return err;
    err = Db_Util_executeSql(d->db, Sql[FileSys_Sql_RemovedEntry], -1, 1, 1, &c->id,
                             FileSys_DirEnum_getPathAttribAndId, &r, &d->sql[FileSys_Sql_RemovedEntry]);
    // A removed folder takes its whole subtree with it. The path is the parent's, so it is joined
    // with the name first: "/a" and "b" give the folder "/a/b" and the prefix "/a/b/", which match
    // "/a/b" and "/a/b/c" but not "/a/bc". When the parent's row is missing the path is null and
    // only the entry's own rows go.
    if (err == 0 && r.found && (r.attrib & File_Attr_Directory) != 0 && r.path != nullptr && c->name != nullptr) {
      char *folder = joinPath(r.path, c->name);
      char *prefix = folder != nullptr ? belowPrefix(folder) : nullptr;
      if (prefix == nullptr) err = Error_OutOfMemory;
      // The slots must stay consecutive and in this order. Thumbnails, images and documents are
      // found through File and Directory rows, and files through Directory rows; deleting the
      // folders first would leave the other statements nothing to match.
      for (int slot = FileSys_Sql_DeleteThumbnails; err == 0 && slot <= FileSys_Sql_DeleteDirectories; slot++) {
        sqlite3_stmt *del = prepared(d, slot, &err);
        if (del == nullptr) break;
        int abandon = bindText(del, 1, folder) | bindText(del, 2, prefix);
        err = Db_Util_stepAndReset(del, abandon);
      }
      Pal_Mem_free(folder);
      Pal_Mem_free(prefix);
    }
    Pal_Mem_free(r.path);
    // The file's own rows go with it: its thumbnail, picture facts and
    // document history name a file that is gone.
    static const int Slots[] = {FileSys_Sql_DeleteFileThumbnail, FileSys_Sql_DeleteFileImage,
                                FileSys_Sql_DeleteFileDocument, FileSys_Sql_DeleteFile};
    // The File row goes last because the other three tables refer to it by file_id. This step also
    // removes a folder's own entry in its parent, which the subtree deletion above does not touch.
    for (int slot : Slots) {
      if (err != 0) break;
      sqlite3_stmt *del = prepared(d, slot, &err);
      if (del == nullptr) break;
      err = Db_Util_stepAndReset(del, bindInt(del, 1, c->id));
    }
    return err;
  }
  // An update writes only the time, size and attributes. Name, type, creation time and ranking
  // stay as they were inserted.
  if (c->kind == 2) {
    sqlite3_stmt *st = prepared(d, FileSys_Sql_UpdateFile, &err);
    if (st == nullptr) return err;
    int abandon = bindInt(st, 1, c->modifiedTime) | bindInt(st, 2, (int64_t)c->fileSize) | bindInt(st, 3, c->attrib) |
                  bindInt(st, 4, c->id);
    return Db_Util_stepAndReset(st, abandon);
  }
  sqlite3_stmt *st = prepared(d, FileSys_Sql_InsertFile, &err);
  if (st == nullptr) return err;
  // File.name is NOT NULL in the schema, so a missing name is stored as empty text. The folder id
  // comes from the listing entry, which must therefore have had its dirId set before the change
  // was made.
  int abandon = bindText(st, 1, c->name != nullptr ? c->name : "") | bindInt(st, 2, c->type) |
                bindInt(st, 3, c->modifiedTime) | bindInt(st, 4, c->createTime) | bindInt(st, 5, c->attrib) |
                bindInt(st, 6, c->ranking) | bindInt(st, 7, (int64_t)c->fileSize) | bindInt(st, 8, c->dirId);
  return Db_Util_stepAndReset(st, abandon);
}

// The folder's row: dir_id 0 when it has none.
int readDirectory(FileSys_StatementData *d, FileSys_DirInfo *info) {
  int err = 0;
  if (prepared(d, FileSys_Sql_FindDirectory, &err) == nullptr) return err;
  // The row callback runs only when a row is found, so the id is cleared first; a 0 left
  // afterwards tells the caller that the folder is not recorded.
  info->dirId = 0;
  return Db_Util_executeSql(d->db, Sql[FileSys_Sql_FindDirectory], -1, 1, 2, info->path, FileSys_DirEnum_setInfo,
                            info, &d->sql[FileSys_Sql_FindDirectory]);
}

bool passes(const char *name, size_t length, ArrayListPtr *extensions, bool directory) {
  // Folders pass whatever the filter, so that a filtered recursive scan can still go down into
  // them. A null list means no filter.
  if (directory || extensions == nullptr) return true;
  int n = ArrayListPtr_size(extensions);
  for (int i = 0; i < n; i++) {
    void *p = nullptr;
    ArrayListPtr_get(extensions, i, &p);
    const char *piece = (const char *)p;
    if (piece == nullptr) break;
    size_t k = Pal_strlen(piece);
    // The name must be longer than the piece: with ".txt", "a.txt" passes and a file called just
    // ".txt" does not. The bytes are compared as they are, so "A.TXT" does not pass either. An
    // empty piece lets every non-empty name through.
    if (length > k && memcmp(name + length - k, piece, k) == 0) return true;
  }
  return false;
}

void freeText(void *p) { Pal_Mem_free(p); }

// The extension list: "extensions" split at each ",", empty pieces kept,
// the text after the last comma added when not empty.
int splitExtensions(const char *text, ArrayListPtr **list) {
  *list = nullptr;
  // No text gives no list, which lets all names pass. An empty text gives an empty list instead,
  // which lets only folders pass.
  if (text == nullptr) return 0;
  if (ArrayListPtr_create(4, 4, freeText, list) != 0) return Error_OutOfMemory;
  const char *start = text;
  for (const char *p = text;; p++) {
    // The test p > start drops an empty last piece: ".txt,,.doc" gives ".txt", "" and ".doc",
    // while ".txt," gives only ".txt".
    if (*p == ',' || (*p == 0 && p > start)) {
      size_t n = (size_t)(p - start);
      char *piece = (char *)Pal_Mem_malloc(n + 1);
      // The list takes the piece before it is filled; it holds the same pointer, so the text
      // written below is seen through it. If the add fails the piece still belongs to this
      // function and is freed here.
      if (piece == nullptr || ArrayListPtr_add(*list, piece) != 0) {
        Pal_Mem_free(piece);
        ArrayListPtr_destroy(list);
        return Error_OutOfMemory;
      }
      memcpy(piece, start, n);
      piece[n] = 0;
      start = p + 1;
    }
    if (*p == 0) break;
  }
  return 0;
}

// Hands SQLite's code back to the caller, who decides whether the failure matters; the log line is
// written either way.
int execLogged(sqlite3 *db, const char *sql, const char *format) {
  char *message = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
  if (rc != SQLITE_OK) Debug_printf(format, rc, message != nullptr ? message : "");
  sqlite3_free(message);
  return rc;
}

} // namespace

/* ---- small operations -------------------------------------------------------------------------- */

uint32_t FileSys_DirEnum_entryHash(const uint16_t *name, uint32_t modifiedTime, uint32_t createTime,
                                   uint32_t attributes, uint32_t sizeLow) {
  // The arithmetic wraps at 32 bits and depends on the order of the fields. For the name "a" (97)
  // with the other values 0, the name gives 97 * 17 = 1649 and the three later multiplications
  // give 8101537. The folder checksums kept in the database are built from this value, so a
  // changed formula makes stored folders look altered and be merged again.
  uint32_t h = 0;
  bool any = false;
  for (const uint16_t *u = name; u != nullptr && *u != 0; u++) {
    h = (h * 17u) ^ *u;
    any = true;
  }
  if (any) h *= 17u;
  return ((((((h ^ modifiedTime) * 17u) ^ createTime) * 17u) ^ attributes) * 17u) ^ sizeLow;
}

// Tells a folder that is gone from one that merely could not be read. The scan treats the first as
// an empty listing, which removes its file rows, so adding a code here makes that failure delete
// rows.
int FileSys_DirEnum_isNotFound(int openError) {
  return openError == File_Err_NoFolder || openError == File_Err_Open || openError == File_Err_NotFound;
}

// Row callback for FileSys_Sql_FindDirectory; the column numbers follow that SELECT, which has no
// path column.
int FileSys_DirEnum_setInfo(sqlite3_stmt *st, void *data) {
  FileSys_DirInfo *i = (FileSys_DirInfo *)data;
  i->dirId = sqlite3_column_int(st, 0);
  i->checkSum = (uint32_t)sqlite3_column_int64(st, 1);
  i->lastVisitedFull = (uint32_t)sqlite3_column_int64(st, 2);
  i->lastVisitedPartial = (uint32_t)sqlite3_column_int64(st, 3);
  // The same record is read twice when a folder is new, so the earlier filter text is freed before
  // it is replaced. A NULL column leaves search null, which marks a folder indexed in full.
  Pal_Mem_free(i->search);
  i->search = nullptr;
  const char *search = (const char *)sqlite3_column_text(st, 4);
  if (search != nullptr && (i->search = copyText(search)) == nullptr) return Error_OutOfMemory;
  return 0;
}

// Row callback for FileSys_Sql_KnownDirectories. Here the path is column 1, so the later columns
// lie one further on than in FileSys_DirEnum_setInfo. The list owns the record once it has been
// added.
int FileSys_DirEnum_addToKnownDirectories(sqlite3_stmt *st, void *data) {
  ArrayListPtr *known = (ArrayListPtr *)data;
  const char *path = (const char *)sqlite3_column_text(st, 1);
  FileSys_DirInfo *i = newDirInfo(path != nullptr ? path : "", 0);
  if (i == nullptr) return Error_OutOfMemory;
  i->dirId = sqlite3_column_int(st, 0);
  i->checkSum = (uint32_t)sqlite3_column_int64(st, 2);
  i->lastVisitedFull = (uint32_t)sqlite3_column_int64(st, 3);
  i->lastVisitedPartial = (uint32_t)sqlite3_column_int64(st, 4);
  const char *search = (const char *)sqlite3_column_text(st, 5);
  if ((search != nullptr && (i->search = copyText(search)) == nullptr) || ArrayListPtr_add(known, i) != 0) {
    FileSys_DirEnum_destroyDirInfo(i);
    return Error_OutOfMemory;
  }
  return 0;
}

// Row callback for FileSys_Sql_RemovedEntry. The query uses a left join, so a file whose folder
// row is missing still gives a row, with a null path.
int FileSys_DirEnum_getPathAttribAndId(sqlite3_stmt *st, void *data) {
  Removed *r = (Removed *)data;
  r->found = 1;
  r->attrib = (uint32_t)sqlite3_column_int(st, 0);
  r->dirId = sqlite3_column_int(st, 1);
  Pal_Mem_free(r->path);
  r->path = nullptr;
  const char *path = (const char *)sqlite3_column_text(st, 2);
  if (path != nullptr && (r->path = copyText(path)) == nullptr) return Error_OutOfMemory;
  return 0;
}

// The list hands over pointers to its elements, which are pointers themselves, hence the double
// indirection. Sorting the known folders and looking one up must both use this order.
int FileSys_DirEnum_compareDirInfo(const void *a, const void *b) {
  const FileSys_DirInfo *x = *(const FileSys_DirInfo *const *)a;
  const FileSys_DirInfo *y = *(const FileSys_DirInfo *const *)b;
  return Pal_strcmp(x->path, y->path);
}

// The merge depends on this order being the same as that of ORDER BY name, which compares the
// bytes of the text. Another order here would turn unchanged files into pairs of inserts and
// removals.
int FileSys_DirEnum_compareOneDirectoryEntry(const void *a, const void *b) {
  const FileSys_DirectoryEntry *x = *(const FileSys_DirectoryEntry *const *)a;
  const FileSys_DirectoryEntry *y = *(const FileSys_DirectoryEntry *const *)b;
  return strcmp(x->utf8, y->utf8); // bytes as unsigned: code-point order
}

int FileSys_DirEnum_addInsertToChangeList(ArrayListPtr *changeList, const FileSys_DirectoryEntry *entry) {
  int err = addChange(changeList, 0, entry->utf8, entry, 0);
  if (err != 0) return err;
  // addChange does not return the change it made, so it is fetched back as the last element in
  // order to fill in the type and ranking, which are derived from the name alone.
  void *p = nullptr;
  ArrayListPtr_get(changeList, ArrayListPtr_size(changeList) - 1, &p);
  FileSys_ChangeListEntry *c = (FileSys_ChangeListEntry *)p;
  uint32_t category = 0, rank = 0;
  c->type = FilePath_fileType(entry->utf8, &category, &rank) | category;
  c->ranking = rank;
  return 0;
}

int FileSys_DirEnum_addRemoveToChangeList(ArrayListPtr *changeList, int32_t id, const char *name) {
  return addChange(changeList, 1, name, nullptr, id);
}

// Copies the row's name into a buffer that belongs to the statement data, so the result holds only
// until the next call. The buffer grows with room to spare: a 30-byte name makes it 130 bytes,
// enough for later names of up to 129. When growing fails the old buffer is kept and null is
// returned.
const char *FileSys_DirEnum_getNameString(FileSys_StatementData *d, sqlite3_stmt *st) {
  const char *name = (const char *)sqlite3_column_text(st, 1);
  size_t n = name != nullptr ? Pal_strlen(name) : 0;
  if (d->nameBuffer == nullptr || d->nameCapacity < n + 1) {
    char *grown = (char *)Pal_Mem_realloc(d->nameBuffer, n + 100);
    if (grown == nullptr) return nullptr;
    d->nameBuffer = grown;
    d->nameCapacity = n + 100;
  }
  if (n > 0) memcpy(d->nameBuffer, name, n);
  d->nameBuffer[n] = 0;
  return d->nameBuffer;
}

// Null is accepted by this and the two functions below, so failure paths can call them with a
// record that was never made. All three also serve as the element destructors of their lists.
void FileSys_DirEnum_destroyDirInfo(void *p) {
  FileSys_DirInfo *i = (FileSys_DirInfo *)p;
  if (i == nullptr) return;
  Pal_Mem_free(i->path);
  Pal_Mem_free(i->search);
  Pal_Mem_free(i);
}

void FileSys_DirEnum_destroyDirectoryEntry(void *p) {
  FileSys_DirectoryEntry *e = (FileSys_DirectoryEntry *)p;
  if (e == nullptr) return;
  Pal_Mem_free(e->name);
  Pal_Mem_free(e->utf8);
  Pal_Mem_free(e);
}

void FileSys_DirEnum_destroyChangeListEntry(void *p) {
  FileSys_ChangeListEntry *c = (FileSys_ChangeListEntry *)p;
  if (c == nullptr) return;
  Pal_Mem_free(c->name);
  Pal_Mem_free(c);
}

/* ---- one folder ---------------------------------------------------------------------------------- */

int FileSys_pathUrl(const char *path, Url **url) {
  static const char Local[] = "file://localhost/";
  if (path != nullptr && Ustring_strncasecmp(path, Local, sizeof Local - 1) == 0)
    return Url_fromFilename(path + sizeof Local - 2, url, 0);
  return Url_fromFilename(path, url, 1);
}

int FileSys_DirEnum_loadFilesFromOneDirectory(DataProvider_Statement *statement, FileSys_StatementData *d,
                                              FileSys_DirInfo *dir, const char *extensionsText,
                                              ArrayListPtr *extensionList, ArrayListPtr **changeList) {
  // Scans one folder: reads its row, skips it if its time shows no change, otherwise lists it,
  // compares checksums, merges the listing with the rows and writes the folder's new state. File
  // rows are not touched here; their changes are appended to *changeList. The caller keeps
  // ownership of dir.
  Kelda_Context *engine = statement->base.context != nullptr ? statement->base.context->engine : nullptr;
  int err = readDirectory(d, dir);
  if (err != 0) return err;
  // Marked before anything can return, so a folder that is skipped or fails is not queued again as
  // one the walk missed. The lookup needs the list sorted by path.
  if (d->known != nullptr) {
    void *p = nullptr;
    ArrayListPtr_findSorted(d->known, FileSys_DirEnum_compareDirInfo, &dir, &p);
    if (p != nullptr) {
      ((FileSys_DirInfo *)p)->visited = 1;
      dir->visited = 1;
    }
  }
  // Nothing is listed when the folder's time equals that of its last full scan, or of its last
  // filtered scan with the same filter. With time 500, a stored full visit of 500 skips it; a
  // partial visit of 500 made for ".txt" does not skip a scan for ".doc". Skipping also means that
  // its subfolders are not queued; FileSys_DirEnum_loadFiles picks up the recorded ones
  // afterwards.
  if (dir->dirId != 0 && dir->modifiedTime != 0 &&
      (dir->modifiedTime == dir->lastVisitedFull ||
       (dir->modifiedTime == dir->lastVisitedPartial && sameSearch(dir->search, extensionsText))))
    return 0;

  // The listing.
  Url *url = nullptr;
  // Such a path is already the text of a URL and is used unchanged; the others are turned into one
  // by FileSys_pathUrl.
  if (Pal_strncmp(dir->path, "pop:", 4) == 0) {
    url = Url_createFromUtf8(dir->path);
    if (url == nullptr) return Error_OutOfMemory;
  } else if ((err = FileSys_pathUrl(dir->path, &url)) != 0) {
    return err;
  }
  File *file = nullptr;
  err = File_open(url, File_Mode_List, &file, nullptr, engine);
  Url_destroy(url);
  if (err != 0) {
    file = nullptr;
    // Only a folder that is not there lists as empty; any other failure
    // leaves what the index holds for it.
    if (!FileSys_DirEnum_isNotFound(err)) return err;
    err = 0;
  }
  ArrayListPtr *entries = nullptr;
  if (ArrayListPtr_create(64, 64, FileSys_DirEnum_destroyDirectoryEntry, &entries) != 0) {
    (void)File_close(file); // read only: nothing to tell
    return Error_OutOfMemory;
  }
  // The entry hashes are combined with exclusive or, so the order in which the folder lists its
  // names does not matter. An empty listing gives 1. The full sum covers the entries that are not
  // hidden, the partial one only those that also pass the filter.
  uint32_t full = 1, partial = 1;
  while (file != nullptr) {
    const uint16_t *name = nullptr;
    if ((err = File_enumerateDirectory(file, &name)) != 0 || name == nullptr) break;
    // Without this a recursive refresh would queue the folder itself and its parent again.
    if ((name[0] == '.' && name[1] == 0) || (name[0] == '.' && name[1] == '.' && name[2] == 0)) continue;
    File_Info info = {};
    // An entry whose information cannot be had (a link leading out of the
    // file folder, one gone since it was listed) is left out; the folder's
    // other entries are listed.
    if ((err = File_getLastEnumInfo(file, 0x1F0000, &info)) != 0) {
      if (err == Error_OutOfMemory) break;
      err = 0;
      continue;
    }
    // Hidden entries are left out before the checksum, so hiding a file changes the sum and the
    // merge then removes its row.
    if (info.attributes & File_Attr_Hidden) continue;
    uint32_t hash = FileSys_DirEnum_entryHash(name, info.modificationTime, info.creationTime, info.attributes,
                                              info.sizeLow);
    full ^= hash;
    bool directory = (info.attributes & File_Attr_Directory) != 0;
    char *utf8 = toUtf8(name);
    if (utf8 == nullptr) {
      err = Error_OutOfMemory;
      break;
    }
    size_t length = Pal_strlen(utf8);
    if (!passes(utf8, length, extensionList, directory)) {
      Pal_Mem_free(utf8);
      continue;
    }
    partial ^= hash;
    FileSys_DirectoryEntry *e = (FileSys_DirectoryEntry *)Pal_Mem_calloc(1, sizeof *e);
    // Until the entry has taken the UTF-8 name over, a failure must free the two separately.
    if (e == nullptr || (e->name = ustrdup(name)) == nullptr) {
      Pal_Mem_free(e);
      Pal_Mem_free(utf8);
      err = Error_OutOfMemory;
      break;
    }
    e->utf8 = utf8;
    e->nameLength = ustrlen(name);
    e->modifiedTime = info.modificationTime;
    e->createTime = info.creationTime;
    // The two halves make one 64-bit size: a high half of 1 and a low half of 5 give 4294967301.
    e->size = ((uint64_t)info.sizeHigh << 32) | info.sizeLow;
    e->attrib = info.attributes;
    // Still 0 for a folder that has no row yet; it is filled in below once the row has been
    // inserted.
    e->dirId = dir->dirId;
    if (ArrayListPtr_add(entries, e) != 0) {
      FileSys_DirEnum_destroyDirectoryEntry(e);
      err = Error_OutOfMemory;
      break;
    }
    if (directory) {
      // The queue exists only in a recursive refresh. The subfolder takes its time from this
      // listing, which lets its own scan be skipped when nothing changed.
      if (d->queue != nullptr) {
        char *sub = joinPath(dir->path, utf8);
        FileSys_DirInfo *q = sub != nullptr ? newDirInfo(sub, info.modificationTime) : nullptr;
        Pal_Mem_free(sub);
        if (q == nullptr || ArrayListPtr_add(d->queue, q) != 0) {
          FileSys_DirEnum_destroyDirInfo(q);
          err = Error_OutOfMemory;
          break;
        }
      }
    } else if (File_getTypeFromFileExtension(name, nullptr) == 35) {
      // The merge stores and later compares this value, so an unchanged archive causes no update.
      // The checksum above was taken from the attributes as listed.
      e->attrib = 2; // a ZIP archive, shown as a folder
    }
  }
  int closed = File_close(file);
  // The first error is kept. After an error the listing is dropped and the folder's rows stay as
  // they are, since a partial listing would make the names not reached look deleted; subfolders
  // queued so far remain queued.
  if (err == 0) err = closed;
  if (err != 0) {
    ArrayListPtr_destroy(&entries);
    return err;
  }
  ArrayListPtr_sort(entries, FileSys_DirEnum_compareOneDirectoryEntry);
  bool partialScan = extensionsText != nullptr;

  // A new folder gets its row before the merge, because the file rows need its dir_id. For a
  // filtered scan the refresh time stands in the row until the update at the end writes the
  // folder's own time.
  if (dir->dirId == 0) {
    sqlite3_stmt *st = prepared(d, FileSys_Sql_InsertDirectory, &err);
    if (st != nullptr) {
      int abandon = bindText(st, 1, dir->path);
      if (partialScan)
        abandon |= bindInt(st, 2, partial) | bindInt(st, 3, 0) | bindInt(st, 4, d->refreshTime) |
                   bindText(st, 5, extensionsText);
      else
        abandon |= bindInt(st, 2, full) | bindInt(st, 3, dir->modifiedTime) | bindInt(st, 4, 0) |
                   bindText(st, 5, nullptr);
      err = Db_Util_stepAndReset(st, abandon);
    }
    // Read back to learn the id the database gave the row. This also loads the filter and checksum
    // just written, which the decisions below use.
    if (err == 0) err = readDirectory(d, dir);
    if (err == 0 && dir->dirId == 0) err = FileSys_Err_NoStatement;
    int n = ArrayListPtr_size(entries);
    for (int i = 0; err == 0 && i < n; i++) {
      void *p = nullptr;
      ArrayListPtr_get(entries, i, &p);
      ((FileSys_DirectoryEntry *)p)->dirId = dir->dirId;
    }
  } else {
    // An equal checksum means an unchanged listing, so the merge is skipped. A folder indexed in
    // full is compared by its full sum even in a filtered scan; one indexed through a filter
    // counts only when the filter is the same. The stored visit times are not renewed on this
    // path.
    uint32_t stored = dir->checkSum;
    if ((dir->search == nullptr && stored == full) ||
        (dir->search != nullptr && sameSearch(dir->search, extensionsText) && stored == partial)) {
      ArrayListPtr_destroy(&entries);
      return 0;
    }
  }

  // A filtered scan of a folder indexed in full leaves the names the filter
  // hides as they are, and the folder's full checksum with them, so that
  // the next full scan still compares the whole listing.
  bool keepHidden = partialScan && dir->search == nullptr;

  // The merge of the sorted listing with the folder's rows.
  ArrayListPtr *changes = *changeList;
  sqlite3_stmt *rows = err == 0 ? prepared(d, FileSys_Sql_FolderRows, &err) : nullptr;
  if (rows != nullptr) {
    int n = ArrayListPtr_size(entries), i = 0;
    int abandon = bindInt(rows, 1, dir->dirId);
    int rc = abandon ? SQLITE_ERROR : sqlite3_step(rows);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) err = abandon ? Db_Util_Err_Bind : Db_Util_Err_Step;
    // Walks both sorted sequences together. With "a" and "c" listed and rows for "b" and "c", "a"
    // is inserted, "b" is removed and "c" is compared with its row.
    while (err == 0 && (rc == SQLITE_ROW || i < n)) {
      FileSys_DirectoryEntry *e = nullptr;
      if (i < n) {
        void *p = nullptr;
        ArrayListPtr_get(entries, i, &p);
        e = (FileSys_DirectoryEntry *)p;
      }
      // The rows are used up, so the loop condition guarantees a listed entry here and the rest
      // are new files.
      if (rc != SQLITE_ROW) {
        err = FileSys_DirEnum_addInsertToChangeList(changes, e);
        i++;
        continue;
      }
      const char *name = FileSys_DirEnum_getNameString(d, rows);
      if (name == nullptr) {
        err = Error_OutOfMemory;
        break;
      }
      // When the listing is used up, 1 makes the remaining rows count as missing from the folder.
      int order = e != nullptr ? strcmp(e->utf8, name) : 1;
      if (order < 0) {
        // Only the listing moves on: the same row is compared with the next entry.
        err = FileSys_DirEnum_addInsertToChangeList(changes, e);
        i++;
        continue;
      }
      int32_t id = sqlite3_column_int(rows, 0);
      if (order > 0) {
        uint32_t attrib = (uint32_t)sqlite3_column_int64(rows, 4);
        // In a filtered scan of a fully indexed folder, a row the filter hides is not in the
        // listing anyway, so its absence proves nothing. With ".txt", a missing "a.txt" is removed
        // while the row of "b.doc" stays.
        if (!keepHidden || passes(name, Pal_strlen(name), extensionList, (attrib & File_Attr_Directory) != 0))
          err = FileSys_DirEnum_addRemoveToChangeList(changes, id, name);
      } else {
        // The creation time is not compared, and an update would not store it either.
        if ((uint32_t)sqlite3_column_int64(rows, 2) != e->modifiedTime ||
            (uint64_t)sqlite3_column_int64(rows, 3) != e->size || (uint32_t)sqlite3_column_int64(rows, 4) != e->attrib)
          err = addChange(changes, 2, e->utf8, e, id);
        i++;
      }
      rc = sqlite3_step(rows);
    }
    if (err == 0 && rc != SQLITE_DONE && rc != SQLITE_ROW) err = Db_Util_Err_Step;
    // The statement is shared by the scans of a refresh, and SQLite refuses to bind values to one
    // that has not been reset after a step.
    sqlite3_reset(rows);
  }
  ArrayListPtr_destroy(&entries);
  if (err != 0) return err;

  // The folder's new state.
  bool searchChanged = dir->search != nullptr && !sameSearch(dir->search, extensionsText);
  // Three cases: a fully indexed folder scanned through a filter keeps its old full sum, a folder
  // indexed through a filter and scanned with one takes the partial sum, and an unfiltered scan
  // takes the full sum.
  uint32_t checkSum = keepHidden ? dir->checkSum : partialScan && dir->search != nullptr ? partial : full;
  // Only the kind of scan just made records a time; the other is set to 0. A filtered scan of a
  // folder with time 700 stores 0 and 700, so a later unfiltered scan cannot be skipped because of
  // it.
  int64_t visitedFull = partialScan ? 0 : dir->modifiedTime, visitedPartial = partialScan ? dir->modifiedTime : 0;
  sqlite3_stmt *st = prepared(d, searchChanged ? FileSys_Sql_UpdateDirectorySearch : FileSys_Sql_UpdateDirectory, &err);
  if (st == nullptr) return err;
  int abandon = bindInt(st, 1, checkSum) | bindInt(st, 2, visitedFull) | bindInt(st, 3, visitedPartial);
  // Only the first statement writes the search column, which moves dir_id from parameter 4 to 5.
  // An unfiltered scan of a folder that had a filter sets the column to NULL, marking it indexed
  // in full.
  if (searchChanged) abandon |= bindText(st, 4, partialScan ? extensionsText : nullptr) | bindInt(st, 5, dir->dirId);
  else abandon |= bindInt(st, 4, dir->dirId);
  return Db_Util_stepAndReset(st, abandon);
}

/* ---- the refresh ---------------------------------------------------------------------------------- */

int FileSys_DirEnum_loadFiles(DataProvider_Statement *statement) {
  // Runs one refresh from the statement's parameters "path", "extensions" and "recursive". Returns
  // 0 or the first failure among the start folder, the changes and the commit; failures in
  // subfolders are not reported. The queue and the list of known folders last for this call only.
  FileSys_StatementData *d = statement != nullptr ? (FileSys_StatementData *)statement->driver : nullptr;
  if (d == nullptr) return FileSys_Err_NoStatement;
  const char *path = DataProvider_Base_Internal_getValue(&statement->base, "path");
  if (path == nullptr) return 0;
  const char *extensionsText = DataProvider_Base_Internal_getValue(&statement->base, "extensions");
  const char *recursiveText = DataProvider_Base_Internal_getValue(&statement->base, "recursive");
  ArrayListPtr *extensions = nullptr, *changes = nullptr;
  int err = splitExtensions(extensionsText, &extensions);
  if (err == 0 && DataProvider_Base_Internal_convertToInt(recursiveText) != 0)
    err = ArrayListPtr_create(16, 16, FileSys_DirEnum_destroyDirInfo, &d->queue) != 0 ? Error_OutOfMemory : 0;
  if (err == 0 && ArrayListPtr_create(16, 16, FileSys_DirEnum_destroyDirInfo, &d->known) != 0) err = Error_OutOfMemory;
  if (err == 0 && ArrayListPtr_create(64, 64, FileSys_DirEnum_destroyChangeListEntry, &changes) != 0)
    err = Error_OutOfMemory;
  d->refreshTime = Pal_time(nullptr);
  // A refresh whose COMMIT and ROLLBACK both failed (memory ran out) left
  // its transaction open; one the connection did not begin is ended here.
  const FileSys_ConnectionData *cd =
      statement->connection != nullptr ? (const FileSys_ConnectionData *)statement->connection->driver : nullptr;
  if (err == 0 && !sqlite3_get_autocommit(d->db) && (cd == nullptr || !cd->transactionOpen))
    execLogged(d->db, "ROLLBACK;", "TRANSACTION ROLLBACK FAILED err=%d, errmsg=%s\n");
  // SQLite does not nest BEGIN, so a transaction the connection itself holds open makes the
  // refresh fail here with nothing changed.
  if (err == 0 && execLogged(d->db, "BEGIN;", "TRANSACTION BEGIN FAILED err=%d, errmsg=%s\n") != SQLITE_OK)
    err = DataProvider_Err_Begin;
  if (err != 0) {
    ArrayListPtr_destroy(&extensions);
    ArrayListPtr_destroy(&changes);
    if (d->queue != nullptr) ArrayListPtr_destroy(&d->queue);
    if (d->known != nullptr) ArrayListPtr_destroy(&d->known);
    return err;
  }

  int result = 0;
  // The presence of the parameter is enough to load the recorded folders, but they are scanned
  // only when its value is not 0, since that is what creates the queue.
  if (recursiveText != nullptr) {
    char *prefix = belowPrefix(path);
    sqlite3_stmt *st = prefix != nullptr ? prepared(d, FileSys_Sql_KnownDirectories, &result) : nullptr;
    if (prefix == nullptr) result = Error_OutOfMemory;
    if (st != nullptr) {
      // The prefix is bound by hand because the call below is given only the path. Bindings
      // survive a reset, so they are cleared afterwards.
      result = bindText(st, 2, prefix) != 0 ? Db_Util_Err_Bind : 0;
      if (result == 0)
        result = Db_Util_executeSql(d->db, Sql[FileSys_Sql_KnownDirectories], -1, 1, 2, path,
                                    FileSys_DirEnum_addToKnownDirectories, d->known,
                                    &d->sql[FileSys_Sql_KnownDirectories]);
      sqlite3_clear_bindings(st);
    }
    Pal_Mem_free(prefix);
    // The lookup in the scan searches this list as a sorted one, so it must be sorted before the
    // first folder is scanned.
    if (result == 0) ArrayListPtr_sort(d->known, FileSys_DirEnum_compareDirInfo);
  }

  if (result == 0) {
    // With time 0 the start folder is listed on each refresh; its failure becomes the result, yet
    // the queue is still worked off and the collected changes are still applied.
    FileSys_DirInfo *start = newDirInfo(path, 0);
    if (start == nullptr) {
      result = Error_OutOfMemory;
    } else {
      result = FileSys_DirEnum_loadFilesFromOneDirectory(statement, d, start, extensionsText, extensions, &changes);
      FileSys_DirEnum_destroyDirInfo(start);
    }
    // Alternates between emptying the queue and refilling it with recorded folders not yet
    // visited. If "/a/b" is skipped as unchanged, its recorded child "/a/b/c" is never queued by a
    // listing and gets its turn in the second round. It ends because a recorded folder is refilled
    // at most once.
    while (d->queue != nullptr) {
      while (ArrayListPtr_size(d->queue) > 0) {
        void *p = nullptr;
        ArrayListPtr_pop(d->queue, &p);
        FileSys_DirInfo *next = (FileSys_DirInfo *)p;
        // A subfolder's failure leaves its rows and does not stop the refresh.
        int e = FileSys_DirEnum_loadFilesFromOneDirectory(statement, d, next, extensionsText, extensions, &changes);
        if (e == Error_OutOfMemory) Error_setIgnoreErrOom();
        FileSys_DirEnum_destroyDirInfo(next);
      }
      // Recorded folders the walk did not come to are scanned too.
      int queued = 0, n = ArrayListPtr_size(d->known);
      for (int i = 0; i < n; i++) {
        void *p = nullptr;
        ArrayListPtr_get(d->known, i, &p);
        FileSys_DirInfo *k = (FileSys_DirInfo *)p;
        if (k->visited) continue;
        // Marked even if queueing fails below; otherwise the folder would come up again in each
        // round.
        k->visited = 1;
        // Time 0 forces a listing, so a recorded folder that no longer exists is noticed and its
        // file rows are removed.
        FileSys_DirInfo *q = newDirInfo(k->path, 0);
        if (q == nullptr || ArrayListPtr_add(d->queue, q) != 0) {
          FileSys_DirEnum_destroyDirInfo(q);
          Error_setIgnoreErrOom();
          continue;
        }
        queued++;
      }
      if (queued == 0) break;
    }
    int n = ArrayListPtr_size(changes);
    int applied = 0;
    // Changes are applied in the order they were collected and stop at the first failure.
    for (int i = 0; applied == 0 && i < n; i++) {
      void *p = nullptr;
      ArrayListPtr_get(changes, i, &p);
      applied = applyChange(d, (FileSys_ChangeListEntry *)p);
    }
    if (result == 0) result = applied;
  }
  // The commit is made after a failure as well, so the folders and changes completed until then
  // are kept.
  int committed = execLogged(d->db, "COMMIT;", "TRANSACTION COMMIT FAILED err=%d, errmsg=%s\n");
  if (committed != SQLITE_OK) {
    // A transaction left open would refuse every later refresh's BEGIN.
    if (!sqlite3_get_autocommit(d->db)) execLogged(d->db, "ROLLBACK;", "TRANSACTION ROLLBACK FAILED err=%d, errmsg=%s\n");
    // An earlier failure takes precedence over that of the commit.
    if (result == 0) result = DataProvider_Err_Commit;
  }
  ArrayListPtr_destroy(&extensions);
  ArrayListPtr_destroy(&changes);
  // The compiled statements and the name buffer are left in place for the next refresh.
  if (d->queue != nullptr) ArrayListPtr_destroy(&d->queue);
  if (d->known != nullptr) ArrayListPtr_destroy(&d->known);
  return result;
}
