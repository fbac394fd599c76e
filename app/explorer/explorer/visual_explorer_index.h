// The explorer's statements on the document index "files.db": the listing
// query with its sort orders and name filters, registering a document and
// reading or writing its metadata (view state, counters, times,
// thumbnail), walking printed or presented documents, and seeding
// placeholder thumbnails for a folder.
//
// Folder paths in the index have one form, "file://localhost/..." without a
// trailing "/" (VisualExplorer_folderPath). Every text embedded in SQL goes
// through VisualExplorer_sqlQuote; statements whose texts are not fixed by
// their callers bind their values instead.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/explorer/explorer/visual_explorer.h"

// The document-metadata record. The caller zeroes it before use; url is the
// caller's; path (flag 0x400) and thumbBitmap (flag 0x20) are handed to the
// caller by a read and released by VisualExplorer_releaseMetaData.
typedef struct VisualExplorerMetaData {
  int32_t fileId;          // File.id; -1 when the document has no index entry
  int32_t unused;
  int32_t pageCount;
  int32_t wordCount;
  const char *url;         // the document's URL
  char *path;              // folder + "/" + name (flag 0x400)
  int32_t thumbId;
  const char *thumbImageFile; // URL of an image whose bytes become the thumbnail
  UE2Bitmap *thumbBitmap;
  int32_t thumbHeight;
  int32_t thumbWidth;
  int32_t page;
  int32_t flowMode;
  int32_t zoomLevel;
  int32_t xScroll;
  int32_t yScroll;
  int32_t layoutWidth;
  uint32_t sendTime;
  uint32_t printTime;
  uint32_t presentTime;
  uint32_t accessTime;
  uint32_t viewingTime;
} VisualExplorerMetaData;

// Flags selecting the groups a read or a write touches.
enum {
  VisualExplorer_Meta_PageCount = 0x1,
  VisualExplorer_Meta_WordCount = 0x2,
  VisualExplorer_Meta_View = 0x4,
  VisualExplorer_Meta_Access = 0x8,
  VisualExplorer_Meta_Thumbnail = 0x10,
  VisualExplorer_Meta_ThumbnailIfNone = 0x20,
  VisualExplorer_Meta_Send = 0x40,
  VisualExplorer_Meta_Print = 0x80,
  VisualExplorer_Meta_Present = 0x100,
  VisualExplorer_Meta_Viewing = 0x200,
  VisualExplorer_Meta_Path = 0x400
};

// File-group masks of File.type.
enum {
  VisualExplorer_Group_Image = 0x10000,
  VisualExplorer_Group_Text = 0x100000,
  VisualExplorer_Group_Xls = 0x200000,
  VisualExplorer_Group_Doc = 0x400000,
  VisualExplorer_Group_Ppt = 0x800000,
  VisualExplorer_Group_Pdf = 0x1000000,
  VisualExplorer_Group_Hwp = 0x2000000,
  VisualExplorer_Group_All = 0x3f10000
};

// Number of the error a read gives without a file id or connection.
enum { VisualExplorer_Err_NotFound = 19 };

// Longest text the index hands back for one string value (hostile rows are
// cut there).
enum { VisualExplorer_MaxIndexString = 4096 };

typedef int (*VisualExplorer_EnumerateFn)(VisualExplorer *explorer, VisualExplorerMetaData *record, void *userData);

/* ---- helpers ---- */

// text as an SQL literal body: every "'" doubled. length is the bytes to
// take; a NUL inside them is refused. Returns 0 and a new string, 1 (out of
// memory) or 8 (NUL inside, null text) with *out null.
int VisualExplorer_sqlQuote(const char *text, size_t length, char **out);
// The index's form of a folder: "file://localhost/..." without a trailing
// "/". A plain path ("/x/y") gains the prefix; "file:///x" becomes
// "file://localhost/x"; other URLs (archives, cloud, templates) are copied
// less a trailing "/". New string or null (out of memory, null folder).
char *VisualExplorer_folderPath(const char *folder);
// Percent-encodes text for a parameter value: every byte but letters,
// digits, "-", ".", "_", "~", "/" and ":" becomes %XX.
UE2Error *VisualExplorer_partialEscape(VisualExplorer *explorer, const char *text, char **result);
// Releases what a read handed to the record (path and bitmap).
void VisualExplorer_releaseMetaData(VisualExplorerMetaData *record);

/* ---- statements ---- */

// A new SQL text of the listing query of path with filter (null or a
// comma-separated list of extensions, each 1-5 letters or digits) and
// sortOrder; null when memory runs out or the filter has an element of
// other characters.
char *VisualExplorer_statement(VisualExplorer *explorer, const char *path, const char *filter, int sortOrder);
// Replaces the current listing by a new listing of path (by the explorer's
// mode: archive, recent documents or a folder).
UE2Error *VisualExplorer_query(VisualExplorer *explorer, const char *path, const char *filter, int sortOrder);
// Prepares sql on the index connection; with resultSet runs it as a query,
// else as a plain statement; with statement the statement is handed back
// (the caller destroys both). Null without effect when the explorer or the
// connection is missing.
UE2Error *VisualExplorer_execQuery(VisualExplorer *explorer, const char *sql, UE2Statement **statement,
                                   UE2ResultSet **resultSet);
// Runs a one-row query and stores column 1 of its first row.
UE2Error *VisualExplorer_execSingleton(VisualExplorer *explorer, const char *sql, int32_t *value);

/* ---- document metadata ---- */

// Finds or creates the Directory, File and Document rows of record->url
// and sets record->fileId (-1 for URLs the index does not hold).
UE2Error *VisualExplorer_newMetaData(VisualExplorer *explorer, VisualExplorerMetaData *record);
// Reads the groups selected by flags for record->fileId.
UE2Error *VisualExplorer_getMetaData(VisualExplorer *explorer, int flags, VisualExplorerMetaData *record);
// Writes the groups selected by flags. Nothing for fileId -1.
UE2Error *VisualExplorer_setMetaData(VisualExplorer *explorer, int flags, VisualExplorerMetaData *record);
// Writes record->pageCount alone (the pages of a document found after its
// counts were written). Nothing for fileId -1.
UE2Error *VisualExplorer_setPageCount(VisualExplorer *explorer, const VisualExplorerMetaData *record);
// Walks the documents with a print time (which 128) or present time (256),
// newest first; callback returns nonzero to go on. count may be null.
UE2Error *VisualExplorer_enumerateMetaData(VisualExplorer *explorer, VisualExplorer_EnumerateFn callback, int which,
                                           void *userData, int32_t *count);
// Seeds Document and Thumbnail rows (placeholder thumbnails) for the
// documents of one folder; the folder's listing becomes the current one.
UE2Error *VisualExplorer_loadDirectoryMetaData(VisualExplorer *explorer, const char *folder);
// After a local file was renamed from one Url to another: its File row
// takes the new name (and folder, when that is indexed), so that its
// Document, Thumbnail and Image rows, which name it by id, stay its own.
// Rows left under the new name go, as the file they named did.
UE2Error *VisualExplorer_moveIndexRows(VisualExplorer *explorer, const char *from, const char *to);
// True unless url is a document template.
int VisualExplorer_hasMetaData(const char *url);
