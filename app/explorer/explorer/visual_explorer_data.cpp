// The explorer's data side: bringing the index connection, history, home
// and templates up and down, and seeding a folder's placeholder thumbnails.
#include <stdio.h>
#include <string.h>

#include "app/explorer/explorer/visual_explorer_index.h"
#include "app/explorer/explorer/visual_explorer_volumes.h"
#include "libraries/files/file.h"
#include "libraries/files/file_path.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/strings/containers/arraylist.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_mem.h"

namespace {

// The width and height of a PNG file; false when it is not one.
bool vxPngSize(VisualExplorer *explorer, const char *name, int32_t *width, int32_t *height) {
  // The name is turned into a Url only for the open and destroyed at once, so no later return has
  // to think of it. The engine is looked up with a null check, as an explorer may have no client.
  Url *url = nullptr;
  if (Url_fromFilename(name, &url, 1) != 0) return false;
  File *file = nullptr;
  Kelda_Context *ctx = explorer->client != nullptr ? explorer->client->engine : nullptr;
  int err = File_open(url, File_Mode_Read, &file, nullptr, ctx);
  Url_destroy(url);
  if (err != 0) return false;
  const unsigned char *data = nullptr;
  size_t length = 0;
  // A PNG file starts with 8 signature bytes, a 4-byte chunk length, the letters IHDR, then width
  // and height of 4 bytes each, which makes the 24 bytes asked for. The length test comes before
  // the compares, so a short file is never looked at past its end.
  bool ok = File_read(file, 24, &data, &length) == 0 && length >= 24 && memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0 &&
            memcmp(data + 12, "IHDR", 4) == 0;
  if (ok) {
    // The sizes are stored with the high byte first: bytes 00 00 01 00 give 256. They are put
    // together while the data is still on loan from the file, so this has to stay ahead of
    // File_readDone.
    uint32_t w = (uint32_t)data[16] << 24 | (uint32_t)data[17] << 16 | (uint32_t)data[18] << 8 | data[19];
    uint32_t h = (uint32_t)data[20] << 24 | (uint32_t)data[21] << 16 | (uint32_t)data[22] << 8 | data[23];
    // Zero and anything above the int32_t range are refused. The outputs are written even then, so
    // a caller goes by the return value and not by the numbers.
    ok = w > 0 && h > 0 && w <= 0x7fffffff && h <= 0x7fffffff;
    *width = (int32_t)w;
    *height = (int32_t)h;
  }
  if (data != nullptr) (void)File_readDone(file, 0); // the loan ends: nothing to tell
  (void)File_close(file); // read only: nothing to tell
  return ok;
}

// Prepares sql, binds the (type, value) pairs and runs it. Without resultSet the statement is
// finished and destroyed before the return. With resultSet a success hands both objects to the
// caller, who destroys the rows first and the statement second; after a failure both are null. The
// old *statement is overwritten unseen, so a variable used again must have been destroyed before.
template <typename... Values>
UE2Error *vxBound(VisualExplorer *explorer, const char *sql, UE2Statement **statement, UE2ResultSet **resultSet,
                  Values... values) {
  *statement = nullptr;
  if (resultSet != nullptr) *resultSet = nullptr;
  UE2Error *e = UE2Connection_prepareStatement(explorer->connection, sql, statement);
  if (e == nullptr) e = UE2Statement_setParameters(*statement, values..., UE2Statement_End);
  if (e == nullptr)
    e = resultSet != nullptr ? UE2Statement_executeQuery(*statement, resultSet) : UE2Statement_execute(*statement);
  // Reached on any failure, and on success when no rows were asked for: in both cases nothing is
  // left for the caller to destroy.
  if (e != nullptr || resultSet == nullptr) {
    if (resultSet != nullptr) {
      UE2ResultSet_destroy(*resultSet);
      *resultSet = nullptr;
    }
    UE2Statement_destroy(*statement);
    *statement = nullptr;
  }
  return e;
}

// Seeds one group's placeholder: every thumbnail-less document of the
// group in the folder gets the placeholder picture. The seeds walk from the
// folder's row to its files (Dir_idx: "+" takes the integer affinity off
// the folder's id, which File's untyped dir_id column could not be looked
// up by) and to their thumbnails, never over every file or thumbnail of
// the index.
UE2Error *vxSeedGroup(VisualExplorer *explorer, const char *folder, uint32_t group, const char *picture) {
  char sql[640];
  UE2Statement *s = nullptr;
  UE2ResultSet *r = nullptr;
  // OR IGNORE passes over a row that would break a uniqueness rule instead of failing the whole
  // insert. The group mask is a number and can be printed into the text; the folder is text and is
  // bound.
  snprintf(sql, sizeof sql,
           "INSERT OR IGNORE INTO Thumbnail (thumb_id,thumbWidth,thumbHeight,thumb,file_id) "
           "SELECT NULL,0,0,NULL,File.id FROM Directory CROSS JOIN File WHERE ((File.dir_id = +Directory.dir_id) "
           "AND (Directory.path = ?) AND (File.type & %u <> 0));",
           group);
  UE2Error *e = vxBound(explorer, sql, &s, nullptr, UE2Statement_String, folder);
  // Without a placeholder folder the work ends here: the new rows keep size 0 by 0 and a NULL
  // thumb.
  if (e != nullptr || explorer->placeholderFolder == nullptr) return e;
  // The two extra bytes are the "/" and the closing zero: "/res" and "a.png" need 4 + 5 + 2 = 11.
  size_t n = strlen(explorer->placeholderFolder) + strlen(picture) + 2;
  char *image = (char *)Pal_Mem_malloc(n);
  if (image == nullptr) return UE2Error_createOutOfMemory(explorer->client);
  snprintf(image, n, "%s/%s", explorer->placeholderFolder, picture);
  int32_t width = 0, height = 0;
  // The size is read before any row is touched, because the width and height columns are filled
  // from it. A picture that cannot be measured is an error, which also ends the caller's walk over
  // the groups.
  if (!vxPngSize(explorer, image, &width, &height)) {
    Pal_Mem_free(image);
    return UE2Error_createErrorDetails(explorer->client, UE2Error_BadArgument, picture);
  }
  // The first thumbnail-less row of the group gets the picture (the key
  // column first: the row is written back by it) ...
  snprintf(sql, sizeof sql,
           "SELECT file_id,thumbWidth,thumbHeight,thumb,thumb_id FROM Thumbnail WHERE thumb_id = "
           "(SELECT MIN(Thumbnail.thumb_id) FROM Directory CROSS JOIN File CROSS JOIN Thumbnail WHERE "
           "((Thumbnail.file_id = +File.id) AND (File.dir_id = +Directory.dir_id) AND (Directory.path = ?) AND "
           "(File.type & %u <> 0) AND (Thumbnail.thumb IS NULL)))",
           group);
  // s can be used again, since the insert above ran without a result set and left it null.
  e = vxBound(explorer, sql, &s, &r, UE2Statement_String, folder);
  int32_t thumbId = 0;
  // No first row means that no document of the group lacks a picture. That is no failure, so the
  // error is dropped; thumbId stays 0 and the copy below is skipped.
  UE2Error *none = e == nullptr ? UE2ResultSet_first(r) : nullptr;
  UE2Error_destroy(none);
  if (e == nullptr && none == nullptr) {
    // Columns count from 1 in the order of the SELECT: 2 and 3 are the size, 4 the picture and 5
    // the thumb_id, which the copy needs. The row is written back only after each of the three
    // values was set.
    e = UE2ResultSet_getInt(r, 5, &thumbId);
    if (e == nullptr) e = UE2ResultSet_setInt(r, 2, width);
    if (e == nullptr) e = UE2ResultSet_setInt(r, 3, height);
    if (e == nullptr) e = UE2ResultSet_loadBlobFromImageFileForColumn(r, image, 4);
    if (e == nullptr) e = UE2ResultSet_updateRow(r);
  }
  // Both are destroyed on every path before s is handed to vxBound again, which would overwrite
  // it.
  UE2ResultSet_destroy(r);
  UE2Statement_destroy(s);
  Pal_Mem_free(image);
  // ... and is copied to the group's other rows of this folder only.
  if (e == nullptr && thumbId != 0) {
    // The picture file is loaded once and the rest is done inside the index. If row 7 got the
    // picture, rows 8 and 9 of the same group take their thumb from row 7; row 7 itself no longer
    // matches, as its thumb is not NULL any more.
    snprintf(sql, sizeof sql,
             "UPDATE Thumbnail SET thumbWidth = %d, thumbHeight = %d, "
             "thumb = (SELECT thumb FROM Thumbnail WHERE thumb_id = %d) "
             "WHERE thumb_id IN (SELECT Thumbnail.thumb_id FROM Directory CROSS JOIN File CROSS JOIN Thumbnail "
             "WHERE Thumbnail.file_id = +File.id AND File.dir_id = +Directory.dir_id AND Directory.path = ? AND "
             "(File.type & %u <> 0) AND Thumbnail.thumb IS NULL)",
             width, height, thumbId, group);
    e = vxBound(explorer, sql, &s, nullptr, UE2Statement_String, folder);
  }
  return e;
}

// Whether the engine was given a settings folder, where the index is kept.
bool haveSettingsFolder(UE2ClientContext *client) {
  // Without an engine or its properties the question cannot be asked, and the answer is true, so
  // the index is then not sent to memory. A setting that is absent or has no first character
  // counts as no folder.
  Kelda_Context *ctx = client != nullptr ? client->engine : nullptr;
  if (ctx == nullptr || ctx->properties == nullptr) return true;
  uint16_t *settings = Pal_Properties_getString(ctx, ctx->properties, "Quarel_settingsPath", nullptr);
  bool have = settings != nullptr && settings[0] != 0;
  Pal_Mem_free(settings);
  return have;
}

} // namespace

// Gives a folder's files their Document and Thumbnail rows. It goes through VisualExplorer_query,
// so the explorer's open listing is replaced. Without an index connection there is nothing to
// seed, and that is a success.
UE2Error *VisualExplorer_loadDirectoryMetaData(VisualExplorer *explorer, const char *folder) {
  if (explorer == nullptr || !UE2String_isValid(folder))
    return VisualExplorer_error(explorer, UE2Error_BadArgument, "VisualExplorer_loadDirectoryMetaData invalid params");
  if (explorer->connection == nullptr) return nullptr;
  UE2Error *e = VisualExplorer_query(explorer, folder, nullptr, 9);
  char *path = e == nullptr ? VisualExplorer_folderPath(folder) : nullptr;
  if (e == nullptr && path == nullptr) e = UE2Error_createOutOfMemory(explorer->client);
  if (e == nullptr) {
    char sql[640];
    UE2Statement *s = nullptr;
    // A new document starts with its file's modification time as access and viewing time, so one
    // that was never opened still has a place when sorted by last use. The editCount of 0 meets
    // the "editCount >= 0" test of that listing.
    snprintf(sql, sizeof sql,
             "INSERT OR IGNORE INTO Document (doc_id,pageCount,wordCount,pictureCount,viewingTime,editCount,"
             "accessTime,sendTime,printTime,presentTime,acquisitionMethod,file_id) "
             "SELECT NULL,0,0,0,File.modifiedTime,0,File.modifiedTime,0,0,0,0,File.id FROM Directory CROSS JOIN "
             "File WHERE ((File.dir_id = +Directory.dir_id) AND (Directory.path = ?) AND (File.type & %u <> 0));",
             (unsigned)VisualExplorer_Group_All);
    e = vxBound(explorer, sql, &s, nullptr, UE2Statement_String, path);
  }
  // The order counts when a file's type has bits of two groups: the first one fills its thumb, and
  // the later ones only touch rows whose thumb is still NULL.
  static const struct {
    uint32_t group;
    const char *picture;
  } groups[] = {{VisualExplorer_Group_Doc, "explorer-empty-file-doc.png"},
                {VisualExplorer_Group_Xls, "explorer-empty-file-xls.png"},
                {VisualExplorer_Group_Ppt, "explorer-empty-file-ppt.png"},
                {VisualExplorer_Group_Pdf, "explorer-empty-file-pdf.png"},
                {VisualExplorer_Group_Text, "explorer-empty-file-txt.png"},
                {VisualExplorer_Group_Image, "explorer-empty-file-img.png"},
                {VisualExplorer_Group_Hwp, "explorer-empty-file-hwp.png"}};
  for (const auto &g : groups) {
    // The first error ends the loop. It also keeps a null path away from vxSeedGroup, since path
    // is null only when e is set.
    if (e != nullptr) break;
    e = vxSeedGroup(explorer, path, g.group, g.picture);
  }
  Pal_Mem_free(path);
  return e;
}

namespace {

// The index's folder path and name of a local file's Url; false when it is
// not a local file or memory ran out.
bool vxIndexPlace(const char *url, char **folder, char **name) {
  *folder = *name = nullptr;
  if (url == nullptr || !(url[0] == '/' || strncmp(url, "file://", 7) == 0)) return false;
  const char *slash = strrchr(url, '/');
  // A Url that ends in "/" has no file name, so it has no place among the files.
  if (slash == nullptr || slash[1] == 0) return false;
  size_t n = (size_t)(slash - url);
  char *parent = (char *)Pal_Mem_malloc(n + 1);
  if (parent == nullptr) return false;
  memcpy(parent, url, n);
  parent[n] = 0;
  *folder = VisualExplorer_folderPath(parent);
  Pal_Mem_free(parent);
  *name = FilePath_percentUnencode(slash + 1);
  // Both texts or neither: if one could not be made the other is freed, so a false result leaves
  // nothing to clean up.
  if (*folder != nullptr && *name != nullptr) return true;
  Pal_Mem_free(*folder);
  Pal_Mem_free(*name);
  *folder = *name = nullptr;
  return false;
}

} // namespace

// Follows a file that was moved or renamed. The File row is changed in place and keeps its id, so
// the Document and Thumbnail rows that point to it by file_id stay attached. Without an index, or
// when either end is no local file, nothing changes and no error is returned.
UE2Error *VisualExplorer_moveIndexRows(VisualExplorer *explorer, const char *from, const char *to) {
  if (explorer == nullptr || explorer->connection == nullptr) return nullptr;
  char *oldFolder = nullptr, *oldName = nullptr, *newFolder = nullptr, *newName = nullptr;
  UE2Error *e = nullptr;
  if (vxIndexPlace(from, &oldFolder, &oldName) && vxIndexPlace(to, &newFolder, &newName)) {
    // What the index still holds under the new name goes first, or two rows would share one place.
    // The File row is deleted last, because the other three statements find their file_id through
    // it.
    static const char *const Stale[] = {
        "DELETE FROM Thumbnail WHERE file_id IN (SELECT id FROM File WHERE name = ? AND dir_id = (SELECT dir_id "
        "FROM Directory WHERE path = ?))",
        "DELETE FROM Image WHERE file_id IN (SELECT id FROM File WHERE name = ? AND dir_id = (SELECT dir_id FROM "
        "Directory WHERE path = ?))",
        "DELETE FROM Document WHERE file_id IN (SELECT id FROM File WHERE name = ? AND dir_id = (SELECT dir_id FROM "
        "Directory WHERE path = ?))",
        "DELETE FROM File WHERE name = ? AND dir_id = (SELECT dir_id FROM Directory WHERE path = ?)"};
    UE2Statement *s = nullptr;
    for (const char *sql : Stale) {
      if (e != nullptr) break;
      e = vxBound(explorer, sql, &s, nullptr, UE2Statement_String, newName, UE2Statement_String, newFolder);
    }
    // EXISTS guards the new folder: if the index does not have it, the inner SELECT would set
    // dir_id to NULL, so the row is left as it was. The values follow the question marks: new
    // name, new folder, old name, old folder, and the new folder again.
    if (e == nullptr)
      e = vxBound(explorer,
                  "UPDATE File SET name = ?, dir_id = (SELECT dir_id FROM Directory WHERE path = ?) WHERE name = ? "
                  "AND dir_id = (SELECT dir_id FROM Directory WHERE path = ?) AND EXISTS (SELECT 1 FROM Directory "
                  "WHERE path = ?)",
                  &s, nullptr, UE2Statement_String, newName, UE2Statement_String, newFolder, UE2Statement_String,
                  oldName, UE2Statement_String, oldFolder, UE2Statement_String, newFolder);
  }
  Pal_Mem_free(oldFolder);
  Pal_Mem_free(oldName);
  Pal_Mem_free(newFolder);
  Pal_Mem_free(newName);
  return e;
}

// Builds the explorer step by step, each step running only while e is null, and hands it out when
// all went well. The block is zeroed, so after a failure VisualExplorer_finaliseData can take down
// whatever had been built by then.
UE2Error *VisualExplorer_initialise(UE2Application *application, const char *placeholderFolder,
                                    VisualExplorer **explorer) {
  if (explorer != nullptr) *explorer = nullptr;
  if (application == nullptr || explorer == nullptr)
    return UE2Error_create(nullptr, 0, UE2Error_BadArgument, "Explorer[initialise]", nullptr);
  UE2ClientContext *client = UE2Application_getClientContext(application);
  VisualExplorer *x = (VisualExplorer *)Pal_Mem_calloc(1, sizeof *x);
  if (x == nullptr) return UE2Error_createOutOfMemory(client);
  x->application = application;
  x->client = client;
  x->pendingSelection = -1;
  UE2Error *e = nullptr;
  if (placeholderFolder != nullptr) {
    x->placeholderFolder = UE2String_duplicate(placeholderFolder);
    if (x->placeholderFolder == nullptr)
      e = UE2Error_create(client, 0, 1, "Explorer UE2String_duplicate failed", nullptr);
    // Placeholders are seeded at the start only when a folder with their pictures was given.
    x->seed = 1;
  }
  if (e == nullptr && VisualExplorer_History_init(&x->history) != 0)
    e = UE2Error_create(client, 0, 1, "Explorer[history]", nullptr);
  if (e == nullptr) e = UE2DataSource_createFileSys(application, "FileSys:files.db", &x->dataSource);
  // Without a settings folder the index is kept in memory for this run.
  if (e == nullptr)
    e = UE2DataSource_getConnection(x->dataSource, haveSettingsFolder(client) ? "" : "databasePath=:memory:",
                                    &x->connection);
  if (e == nullptr) e = VisualExplorer_Home_initialise(x);
  if (e == nullptr) e = VisualExplorer_Template_initialise(x);
  // The zeroed block holds no myDocuments, so it can only have been set by the home or template
  // step; seeding has to come after both. Its error is reported and does not stop the explorer
  // from starting.
  if (e == nullptr && x->seed && UE2String_isValid(x->myDocuments))
    UE2Error_report(VisualExplorer_loadDirectoryMetaData(x, x->myDocuments));
  if (e == nullptr && client != nullptr && client->engine != nullptr) {
    Kelda_Context *ctx = client->engine;
    // A login setting that is absent reads as 0, not logged in.
    x->dropboxLoggedIn = (int32_t)Pal_Properties_getInt(ctx, ctx->properties, "QuarelConfig_dropboxLoggedIn", 0);
    x->googleDocsLoggedIn =
        (int32_t)Pal_Properties_getInt(ctx, ctx->properties, "QuarelConfig_googledocsLoggedIn", 0);
  }
  if (e != nullptr) {
    VisualExplorer_finaliseData(&x);
    return e;
  }
  *explorer = x;
  return nullptr;
}

// Takes the explorer down, also a half-built one, and nulls the caller's pointer, so a second call
// does nothing.
void VisualExplorer_finaliseData(VisualExplorer **explorer) {
  if (explorer == nullptr || *explorer == nullptr) return;
  VisualExplorer *x = *explorer;
  // The listing goes first: its rows and statement may belong to the archive's connection or to
  // the index's, and both connections are destroyed further down.
  UE2ResultSet_destroy(x->resultSet);
  UE2Statement_destroy(x->statement);
  UE2Connection_destroy(x->zipConnection);
  UE2DataSource_destroy(x->zipDataSource);
  VisualExplorer_Dropbox_finalise(x);
  VisualExplorer_GoogleDocs_finalise(x);
  if (x->volumes != nullptr) ArrayListPtr_destroy(&x->volumes);
  VisualExplorer_History_finalise(&x->history);
  VisualExplorer_Home_finalise(x);
  VisualExplorer_Template_finalise(x);
  // The index connection outlives history, home and templates and goes just before the data source
  // it was opened from.
  UE2Connection_destroy(x->connection);
  UE2DataSource_destroy(x->dataSource);
  Pal_Mem_free(x->placeholderFolder);
  Pal_Mem_free(x->cwd);
  Pal_Mem_free(x->filter);
  Pal_Mem_free(x->archiveUrl);
  Pal_Mem_free(x);
  *explorer = nullptr;
}
