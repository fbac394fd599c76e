// The cloud folder driver's listings (both services), rows and metadata.
#include <string.h>

#include "libraries/dataproviders/drivers/cloud_driver.h"
#include "libraries/files/file_path.h"
#include "libraries/files/url.h"
#include "libraries/network/cloud/dropbox.h"
#include "libraries/network/cloud/google_docs_fss.h"
#include "libraries/network/cloud/rest_utility.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/platform/time/pal_calendar.h"
#include "libraries/platform/time/time_text.h"
#include "libraries/strings/containers/arraylist.h"
#include "libraries/strings/text/ustring.h"

typedef DataProvider_ResultSet RSet;

namespace {

const char *resultSetType(DataProvider_Base *) { return "CloudResultSet"; }

const char *const ColumnNames[9] = {"name", "attrib", "type", "modifiedTime", "size",
                                    "thumb", "path", "resourceId", "accessTime"};
const int32_t ColumnTypes[9] = {SingleRow_Type_String,  SingleRow_Type_Integer, SingleRow_Type_Integer,
                                SingleRow_Type_Integer, SingleRow_Type_Integer, SingleRow_Type_Integer,
                                SingleRow_Type_String,  SingleRow_Type_String,  SingleRow_Type_Integer};

Cloud_ConnectionData *connData(RSet *r) {
  DataProvider_Connection *c = r != nullptr && r->statement != nullptr ? r->statement->connection : nullptr;
  return c != nullptr ? (Cloud_ConnectionData *)c->driver : nullptr;
}
Kelda_Context *engineOf(RSet *r) { return r != nullptr && r->base.context != nullptr ? r->base.context->engine : nullptr; }

// Values of a reply's tree, each only when it has the kind asked for: a
// service's reply may hold any kind under any key.
StringMap *mapOf(Any *a) {
  return a != nullptr && a->kind == Any_Kind_StringMap ? (StringMap *)a->value.pointer : nullptr;
}
Any *valueOf(StringMap *m, const char *key) {
  return m != nullptr && m->table != nullptr ? (Any *)Hashtable_search(m->table, key) : nullptr;
}
const char *text(StringMap *m, const char *key) {
  Any *a = valueOf(m, key);
  return a != nullptr && a->kind == Any_Kind_Utf8 ? (const char *)a->value.pointer : nullptr;
}
StringMap *mapAt(StringMap *m, const char *key) { return StringMap_getMap(m, key); }
ArrayListStruct *arrayAt(StringMap *m, const char *key) { return StringMap_getArray(m, key); }
// map[key]["$t"]
const char *dollarT(StringMap *m, const char *key) { return text(mapAt(m, key), "$t"); }

Any *element(ArrayListStruct *list, int i) {
  void *p = nullptr;
  ArrayListStruct_getPtr(list, i, &p);
  return (Any *)p;
}

bool startsWith(const char *s, const char *prefix) {
  return s != nullptr && prefix != nullptr && Pal_strncmp(s, prefix, Pal_strlen(prefix)) == 0;
}

char *join(const char *a, const char *b) {
  size_t na = Pal_strlen(a), nb = Pal_strlen(b);
  char *out = (char *)Pal_Mem_malloc(na + nb + 1);
  if (out == nullptr) return nullptr;
  memcpy(out, a, na);
  memcpy(out + na, b, nb + 1);
  return out;
}

// "https://" host "/" for a service host setting.
char *baseOf(Kelda_Context *engine, int which) {
  char *host = FilePath_serviceHost(engine, which);
  char *a = host != nullptr ? join("https://", host) : nullptr;
  char *out = a != nullptr ? join(a, "/") : nullptr;
  Pal_Mem_free(host);
  Pal_Mem_free(a);
  return out;
}

int kindType(const char *kind) {
  static const struct {
    const char *kind;
    int type;
  } Kinds[] = {{"document", 6}, {"drawing", 16}, {"file", 0}, {"folder", 1},
               {"pdf", 24},     {"presentation", 46}, {"spreadsheet", 48}};
  for (const auto &k : Kinds)
    if (Pal_strcmp(kind, k.kind) == 0) return k.type;
  return 57;
}

// Seconds east of UTC of a zone text: "+hhmm", "+hh:mm", "Z", "UT", "GMT".
int64_t zoneOffset(const char *z) {
  if (z == nullptr || (z[0] != '+' && z[0] != '-')) return 0;
  int digits[4] = {0, 0, 0, 0}, n = 0;
  for (const char *p = z + 1; *p != 0 && n < 4; p++) {
    if (*p == ':') continue;
    if (*p < '0' || *p > '9') break;
    digits[n++] = *p - '0';
  }
  if (n != 4) return 0;
  int64_t seconds = (int64_t)(digits[0] * 10 + digits[1]) * 3600 + (digits[2] * 10 + digits[3]) * 60;
  return z[0] == '-' ? -seconds : seconds;
}

// The zone of an ISO 8601 time: what follows the seconds and their fraction.
const char *isoZone(const char *text) {
  const char *t = text != nullptr ? Pal_strchr(text, 'T') : nullptr;
  if (t == nullptr) return nullptr;
  for (const char *p = t + 1; *p != 0; p++)
    if (*p == 'Z' || *p == '+' || *p == '-') return p;
  return nullptr;
}

void freeLinks(ArrayListPtr *visited) { ArrayListPtr_destroy(&visited); }

// A page's address without its "alt=json" parameters, as pages are compared.
char *pageKey(const char *link) {
  char *out = Ustring_strdup(link);
  if (out == nullptr) return nullptr;
  for (char *at; (at = strstr(out, "alt=json")) != nullptr;) {
    char *end = at + 8;
    if (at > out && (at[-1] == '?' || at[-1] == '&')) at--;
    if (*at == '?' && *end == '&') {
      at++;
      end++;
    }
    memmove(at, end, Pal_strlen(end) + 1);
  }
  return out;
}

// Records a page; true when it was seen before (or cannot be recorded).
bool seenBefore(ArrayListPtr *visited, const char *link) {
  char *key = pageKey(link);
  if (key == nullptr) return true;
  for (int i = 0; i < ArrayListPtr_size(visited); i++) {
    void *p = nullptr;
    ArrayListPtr_get(visited, i, &p);
    if (Pal_strcmp((const char *)p, key) == 0) {
      Pal_Mem_free(key);
      return true;
    }
  }
  if (ArrayListPtr_add(visited, key) != 0) {
    Pal_Mem_free(key);
    return true;
  }
  return false;
}

} // namespace

/* ---- statements ---------------------------------------------------------------------------- */

int Cloud_extractFolderPath(const char *sql, char **folderPath) {
  *folderPath = nullptr;
  const char *q = sql != nullptr ? Pal_strchr(sql, '\'') : nullptr;
  if (q == nullptr) return 0;
  size_t n = Pal_strlen(q + 1);
  char *out = (char *)Pal_Mem_malloc(n + 1);
  if (out == nullptr) return Error_OutOfMemory;
  size_t k = 0;
  for (const char *p = q + 1; *p != 0; p++) {
    if (*p == '\'') {
      if (p[1] != '\'') break; // the closing quote
      p++;                     // a doubled quote stands for one
    }
    out[k++] = *p;
  }
  out[k] = 0;
  *folderPath = out;
  return 0;
}

/* ---- rows ---------------------------------------------------------------------------------- */

int ResultSet_Common_createColumnNames(Single_Row **namesRow, int32_t **columnTypes, int32_t *columnCount) {
  return ReadOnly_makeColumns(ColumnNames, ColumnTypes, 9, namesRow, columnTypes, columnCount);
}

uint64_t Cloud_parseSize(const char *t) {
  const uint64_t Largest = (uint64_t)INT64_MAX;
  uint64_t v = 0;
  int fraction = -1;
  bool tooLarge = false;
  const char *p = t != nullptr ? t : "";
  for (; *p != 0; p++) {
    if (*p >= '0' && *p <= '9') {
      if (v > (UINT64_MAX - 9) / 10) tooLarge = true;
      else v = v * 10 + (uint64_t)(*p - '0');
      if (fraction >= 0) fraction++;
    } else if (*p == '.' && fraction < 0) {
      fraction = 0;
    } else {
      break;
    }
  }
  while (*p == ' ') p++;
  uint64_t scale = 1;
  if (*p == 'K' || *p == 'k') scale = (uint64_t)1 << 10;
  else if (*p == 'M' || *p == 'm') scale = (uint64_t)1 << 20;
  else if (*p == 'G' || *p == 'g') scale = (uint64_t)1 << 30;
  uint64_t divisor = 1;
  if (fraction > 0 && fraction <= 9)
    for (int i = 0; i < fraction; i++) divisor *= 10;
  // v × scale ÷ divisor, split so that no step overflows where the result
  // fits: the remainder is below 10^9 and the scale at most 2^30.
  uint64_t whole = v / divisor, rest = v % divisor;
  if (tooLarge || whole > Largest / scale) return Largest;
  uint64_t bytes = whole * scale + rest * scale / divisor;
  return bytes > Largest ? Largest : bytes;
}

int64_t parseDate(int format, const char *t) {
  if (t == nullptr || t[0] == 0) return 0;
  Pal_tm tm = {};
  char zone[8] = {0};
  int err = format == 2 ? Time_parseISO8601Date(t, (int)Pal_strlen(t), &tm, zone)
                        : Time_parseRfc2822Date(t, (int)Pal_strlen(t), &tm, zone);
  if (err != 0) {
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    return 0;
  }
  // A time in its own zone: UTC is the clock time less the zone's offset.
  int64_t seconds = Time_mktimeUtc(&tm);
  seconds -= format == 2 ? zoneOffset(isoZone(t)) : zoneOffset(zone);
  return seconds < 0 ? 0 : seconds;
}

int ResultSet_Common_writeDirRow(int format, ArrayListPtr *rows, int32_t *counter, const char *date, const char *name,
                                 const char *path, const char *isDirectory, const char *size, const char *thumb,
                                 const char *kind, const char *resourceId) {
  int32_t number = (*counter)++;
  Single_Row *row = ResultSetWindow_newRow(number, 9);
  if (row == nullptr) return Error_OutOfMemory;
  bool directory = Pal_strcmp(isDirectory != nullptr ? isDirectory : "false", "true") == 0 ||
                   (kind != nullptr && Pal_strcmp(kind, "folder") == 0);
  int type = (int)FilePath_fileType(name, nullptr, nullptr);
  if (type == 57 && kind != nullptr) type = kindType(kind);
  int64_t when = parseDate(format, date);
  int err = ReadOnly_appendString(row, name);
  if (err == 0) err = ReadOnly_appendInt(row, directory ? 4 : 0);
  if (err == 0) err = ReadOnly_appendInt(row, type);
  if (err == 0) err = ReadOnly_appendInt(row, when);
  if (err == 0) err = ReadOnly_appendInt(row, (int64_t)Cloud_parseSize(size != nullptr ? size : "0"));
  if (err == 0) err = ReadOnly_appendInt(row, Pal_strcmp(thumb != nullptr ? thumb : "false", "true") == 0 ? 1 : 0);
  if (err == 0) err = ReadOnly_appendString(row, path);
  if (err == 0) err = ReadOnly_appendString(row, resourceId);
  if (err == 0) err = ReadOnly_appendInt(row, when);
  if (err != 0) {
    Single_Row_destroy(row);
    return err;
  }
  return ReadOnly_addRow(rows, row);
}

/* ---- the cloud-storage listing ---------------------------------------------------------------- */

int DropBox_writeToResultSet(Any *entry, ArrayListPtr *rows, Cloud_ConnectionData *, int32_t *counter,
                             const char *apiHost) {
  StringMap *m = mapOf(entry);
  if (m == nullptr) return 0;
  const char *path = text(m, "path");
  if (path == nullptr) path = "";
  const char *slash = Pal_strrchr(path, '/');
  const char *name = slash != nullptr ? slash + 1 : path;
  char *parent = nullptr;
  if (slash != nullptr) {
    char *prefix = join("dropbox://", apiHost != nullptr ? apiHost : "");
    char *folder = Ustring_strndup(path, (size_t)(slash - path));
    if (prefix != nullptr && folder != nullptr) parent = join(prefix, folder);
    Pal_Mem_free(prefix);
    Pal_Mem_free(folder);
  }
  int err = ResultSet_Common_writeDirRow(1, rows, counter, text(m, "modified"), name, parent != nullptr ? parent : "",
                                         text(m, "is_dir"), text(m, "size"), text(m, "thumb_exists"), nullptr, "");
  Pal_Mem_free(parent);
  return err;
}

int Cloud_storageRows(StringMap *folder, ArrayListPtr *rows, const char *apiHost) {
  ArrayListStruct *contents = folder != nullptr ? arrayAt(folder, "contents") : nullptr;
  if (contents == nullptr) return 0;
  int32_t counter = ArrayListPtr_size(rows) + 1;
  for (int pass = 0; pass < 2; pass++) {
    for (int i = 0; i < ArrayListStruct_size(contents); i++) {
      StringMap *m = mapOf(element(contents, i));
      if (m == nullptr) continue;
      bool directory = Pal_strcmp(text(m, "is_dir") != nullptr ? text(m, "is_dir") : "", "true") == 0;
      if (directory != (pass == 0)) continue;
      int err = DropBox_writeToResultSet(element(contents, i), rows, nullptr, &counter, apiHost);
      if (err != 0) return err;
    }
  }
  return 0;
}

int DropBox_initialLoad(void *owner, int32_t, ArrayListPtr *rows, Single_Row **namesRow, int32_t *,
                        int32_t *columnCount, int32_t *, int32_t **columnTypes) {
  RSet *r = (RSet *)owner;
  Cloud_ConnectionData *d = connData(r);
  Cloud_DropboxData *s = d != nullptr ? (Cloud_DropboxData *)d->serviceData : nullptr;
  if (s == nullptr || s->dropbox == nullptr) return Cloud_Err_Unusable;
  int err = ResultSet_Common_createColumnNames(namesRow, columnTypes, columnCount);
  if (err != 0) return err;
  const char *folder = Cloud_Statement_Internal_folderPath(r->statement);
  DropboxEntry *entry = nullptr;
  err = Dropbox_metadata(s->dropbox, "", folder != nullptr ? folder : "", 10000, "", 1, &entry);
  if (err != 0) {
    DropboxEntry_destroy(&entry);
    return err;
  }
  if (entry != nullptr && entry->contents != nullptr) {
    char *api = FilePath_serviceHost(engineOf(r), FilePath_Host_StorageApi);
    StringMap *holder = StringMap_create();
    if (api == nullptr || holder == nullptr) err = Error_OutOfMemory;
    else {
      ArrayListStruct_addReference(entry->contents);
      err = StringMap_putArray(holder, "contents", entry->contents);
      if (err == 0) err = Cloud_storageRows(holder, rows, api);
    }
    StringMap_destroy(&holder);
    Pal_Mem_free(api);
  }
  DropboxEntry_destroy(&entry);
  return err;
}

/* ---- the online-documents listing -------------------------------------------------------------- */

int GoogleDocs_writeToResultSet(Any *entry, ArrayListPtr *rows, Cloud_ConnectionData *, const char *listedPath,
                                GoogleDocsFss_PathMap *pathMap, int32_t *counter, const char *documentsBase,
                                const char *spreadsheetsBase) {
  StringMap *m = mapOf(entry);
  if (m == nullptr) return 0;
  const char *title = dollarT(m, "title");
  const char *updated = dollarT(m, "updated");
  const char *resourceId = dollarT(m, "gd$resourceId");
  if (resourceId == nullptr) return 0;
  StringMap *content = mapAt(m, "content");
  const char *src = text(content, "src");
  const char *colon = Pal_strchr(resourceId, ':');
  char *kind = colon != nullptr ? Ustring_strndup(resourceId, (size_t)(colon - resourceId)) : Ustring_strdup(resourceId);
  if (kind == nullptr) return Error_OutOfMemory;
  char *path = nullptr;
  int err = 0;
  if (Pal_strcmp(kind, "folder") == 0 && src != nullptr) {
    path = FilePath_concat(documentsBase, listedPath != nullptr ? listedPath : "", title != nullptr ? title : "",
                           (const char *)nullptr);
    if (path == nullptr) err = Error_OutOfMemory;
    else if (pathMap != nullptr && pathMap->folders != nullptr) err = StringMap_put(pathMap->folders, path, src);
  } else if (Pal_strcmp(kind, "spreadsheet") == 0 && startsWith(src, documentsBase)) {
    path = join(spreadsheetsBase, src + Pal_strlen(documentsBase));
    if (path == nullptr) err = Error_OutOfMemory;
  }
  if (err == 0)
    err = ResultSet_Common_writeDirRow(2, rows, counter, updated, title != nullptr ? title : "",
                                       path != nullptr ? path : src != nullptr ? src : "", nullptr, nullptr, nullptr,
                                       kind, resourceId);
  Pal_Mem_free(path);
  Pal_Mem_free(kind);
  return err;
}

int Cloud_documentsRows(StringMap *feed, ArrayListPtr *rows, const char *listedPath, GoogleDocsFss_PathMap *pathMap,
                        const char *documentsBase, const char *spreadsheetsBase) {
  ArrayListStruct *entries = feed != nullptr ? arrayAt(feed, "entry") : nullptr;
  if (entries == nullptr) return 0;
  int32_t counter = ArrayListPtr_size(rows) + 1;
  for (int pass = 0; pass < 2; pass++) {
    for (int i = 0; i < ArrayListStruct_size(entries); i++) {
      StringMap *m = mapOf(element(entries, i));
      const char *id = dollarT(m, "gd$resourceId");
      bool folder = startsWith(id, "folder") && (id[6] == ':' || id[6] == 0);
      if (folder != (pass == 0)) continue;
      int err = GoogleDocs_writeToResultSet(element(entries, i), rows, nullptr, listedPath, pathMap, &counter,
                                            documentsBase, spreadsheetsBase);
      if (err != 0) return err;
    }
  }
  return 0;
}

int GoogleDocs_load(RSet *r, const char *url, ArrayListPtr *rows) {
  Cloud_ConnectionData *d = connData(r);
  if (d == nullptr || r->driver == nullptr) return Cloud_Err_Unusable;
  char *next = (char *)r->driver[1];
  r->driver[1] = nullptr;
  if (url == nullptr) url = next;
  if (url == nullptr) return 0;
  char *request = join(url, Pal_strchr(url, '?') != nullptr ? "&alt=json" : "?alt=json");
  Pal_Mem_free(next);
  if (request == nullptr) return Error_OutOfMemory;
  Kelda_Context *engine = engineOf(r);
  Url *u = Url_createFromUtf8(request);
  Pal_Mem_free(request);
  StringMap *reply = nullptr;
  int err = u != nullptr && Url_addHeaders(u, "GData-Version: 3.0\r\n") == 0 ? 0 : Cloud_Err_Listing;
  if (err == 0 && (RESTUtility_executeRequest(engine, u, &reply) != 0 || reply == nullptr ||
                   StringMap_exists(reply, "ERROR")))
    err = Cloud_Err_Listing;
  StringMap *body = reply != nullptr ? mapAt(reply, "body") : nullptr;
  StringMap *feed = body != nullptr ? mapAt(body, "feed") : nullptr;
  if (err == 0 && feed == nullptr) err = Cloud_Err_Listing;
  if (err == 0) {
    ArrayListStruct *links = arrayAt(feed, "link");
    for (int i = 0; links != nullptr && i < ArrayListStruct_size(links); i++) {
      StringMap *l = mapOf(element(links, i));
      if (l == nullptr || Pal_strcmp(text(l, "rel") != nullptr ? text(l, "rel") : "", "next") != 0) continue;
      const char *href = text(l, "href");
      if (href != nullptr && (r->driver[1] = Ustring_strdup(href)) == nullptr) err = Error_OutOfMemory;
      break;
    }
  }
  char *documentsBase = baseOf(engine, FilePath_Host_Documents);
  char *spreadsheetsBase = baseOf(engine, FilePath_Host_Spreadsheets);
  if (err == 0 && (documentsBase == nullptr || spreadsheetsBase == nullptr)) err = Error_OutOfMemory;
  if (err == 0)
    err = Cloud_documentsRows(feed, rows, Cloud_Statement_Internal_folderPath(r->statement),
                              GoogleDocsFss_Translate_getPathMap(engine), documentsBase, spreadsheetsBase);
  Pal_Mem_free(documentsBase);
  Pal_Mem_free(spreadsheetsBase);
  StringMap_destroy(&reply);
  Url_destroy(u);
  return err;
}

int GoogleDocs_initialLoad(void *owner, int32_t, ArrayListPtr *rows, Single_Row **namesRow, int32_t *,
                           int32_t *columnCount, int32_t *, int32_t **columnTypes) {
  RSet *r = (RSet *)owner;
  Kelda_Context *engine = engineOf(r);
  GoogleDocsFss_PathMap *map = GoogleDocsFss_Translate_getPathMap(engine);
  if (connData(r) == nullptr || map == nullptr) return Cloud_Err_Unusable;
  int err = ResultSet_Common_createColumnNames(namesRow, columnTypes, columnCount);
  if (err != 0) return err;
  char *documentsBase = baseOf(engine, FilePath_Host_Documents);
  char *spreadsheetsBase = baseOf(engine, FilePath_Host_Spreadsheets);
  const char *folder = Cloud_Statement_Internal_folderPath(r->statement);
  char *key = documentsBase != nullptr ? FilePath_concat(documentsBase, folder != nullptr ? folder : "", (const char *)nullptr)
                                       : nullptr;
  if (key != nullptr) FilePath_terminalSlash(key, 0);
  const char *feed = key != nullptr && folder != nullptr && Pal_strcmp(folder, "/") != 0 && map->folders != nullptr
                         ? text(map->folders, key)
                         : nullptr;
  char *root = documentsBase != nullptr ? join(documentsBase, "feeds/default/private/full/folder%3Aroot/contents") : nullptr;
  ArrayListPtr *visited = nullptr;
  if (documentsBase == nullptr || spreadsheetsBase == nullptr || key == nullptr || root == nullptr ||
      ArrayListPtr_create(8, 8, Pal_Mem_free, &visited) != 0)
    err = Error_OutOfMemory;
  const char *first = feed != nullptr ? feed : root;
  if (err == 0) {
    (void)seenBefore(visited, first);
    err = GoogleDocs_load(r, first, rows);
  }
  for (int pages = 1; err == 0 && r->driver[1] != nullptr; pages++) {
    // Only the service's own https pages are followed, each once, and not
    // without end.
    const char *link = (const char *)r->driver[1];
    bool allowed = startsWith(link, documentsBase) || startsWith(link, spreadsheetsBase);
    if (!allowed || pages >= Cloud_MaxFeedPages || seenBefore(visited, link)) {
      Pal_Mem_free(r->driver[1]);
      r->driver[1] = nullptr;
      break;
    }
    err = GoogleDocs_load(r, nullptr, rows);
  }
  if (visited != nullptr) freeLinks(visited);
  Pal_Mem_free(documentsBase);
  Pal_Mem_free(spreadsheetsBase);
  Pal_Mem_free(key);
  Pal_Mem_free(root);
  return err;
}

int GoogleDocs_loadForward(void *, ArrayListPtr *, int32_t, int32_t *, int32_t, int32_t *, ArrayListPtr *) { return 0; }
int GoogleDocs_loadBackward(void *, ArrayListPtr *, int32_t, int32_t *, int32_t, int32_t *, ArrayListPtr *) { return 0; }

/* ---- result sets ---------------------------------------------------------------------------- */

void Cloud_ResultSet_Class_initVtable(DataProviderContext *context, DataProvider_Base *object) {
  DataProvider_ResultSet_Class_initVtable(context, object);
  DataProvider_ResultSetVtable *t = DataProvider_vtable(DataProvider_ResultSetVtable, object);
  t->base.getType = resultSetType;
  t->base.destroy = Cloud_ResultSet_Internal_destroy;
  t->base.init = Cloud_ResultSet_Internal_init;
  t->getRow = Cloud_ResultSet_Internal_getRow;
  t->deleteRow = Cloud_ResultSet_Internal_deleteRow;
}

int Cloud_ResultSet_Internal_init(DataProvider_Base *) { return 0; }
void Cloud_ResultSet_Internal_destroy(DataProvider_Base *object) {
  RSet *r = (RSet *)object;
  if (r->driver != nullptr) {
    Pal_Mem_free(r->driver[1]);
    r->driver[1] = nullptr;
  }
  ReadOnly_ResultSet_destroy(r);
}

int Cloud_ResultSet_Private_executeQuery(RSet *resultSet, DataProvider_Statement *statement) {
  if (statement == nullptr || resultSet == nullptr || resultSet->base.context == nullptr) return Cloud_Err_Unusable;
  Cloud_ConnectionData *d = statement->connection != nullptr ? (Cloud_ConnectionData *)statement->connection->driver
                                                              : nullptr;
  bool documents = d != nullptr && d->service == Cloud_Service_Documents;
  return ReadOnly_ResultSet_setUp(resultSet, statement, (int)DataProvider_Class_DriverResultSet + DataProvider_Driver_Cloud,
                                  Cloud_ResultSet_Class_initVtable, 2,
                                  documents ? GoogleDocs_initialLoad : DropBox_initialLoad, Cloud_writeRow,
                                  Cloud_deleteRow);
}

int Cloud_ResultSet_Internal_getRow(RSet *resultSet, DataProvider_Row *rowObject) {
  Single_Row *row = nullptr, *names = nullptr;
  int err = ResultSetWindow_getRow(resultSet->window, &row, &names);
  if (err != 0) return err;
  return Cloud_Row_Internal_create(resultSet->base.context, resultSet, row, names, rowObject);
}

int Cloud_ResultSet_Internal_deleteRow(RSet *resultSet) {
  int err = ResultSetWindow_getRow(resultSet->window, nullptr, nullptr);
  return err != 0 ? err : Cloud_Err_Unusable;
}

int Cloud_writeRow(void *, Single_Row *, Single_Row *, int32_t *, int) { return Cloud_Err_Unusable; }
int Cloud_deleteRow(void *, Single_Row *, Single_Row *) { return Cloud_Err_Unusable; }

/* ---- metadata ------------------------------------------------------------------------------- */

int Cloud_MetaData_Internal_setTable(RSet *resultSet, const char *displayName, const char *country,
                                     int64_t quotaQuota, int64_t quotaNormal, int64_t quotaShared, int64_t uid,
                                     const char *email) {
  static const char *const Names[7] = {"displayName", "country", "quotaQuota", "quotaNormal",
                                       "quotaShared", "uid",     "email"};
  int err = DataProvider_ResultSet_Call_insertRow(resultSet);
  for (int i = 0; i < 7 && err == 0; i++) err = DataProvider_ResultSet_Call_setString(resultSet, -(i + 1), Names[i]);
  if (err == 0) err = DataProvider_ResultSet_Call_setString(resultSet, 1, displayName != nullptr ? displayName : "");
  if (err == 0) err = DataProvider_ResultSet_Call_setString(resultSet, 2, country != nullptr ? country : "");
  if (err == 0) err = DataProvider_ResultSet_Call_setLong(resultSet, 3, quotaQuota);
  if (err == 0) err = DataProvider_ResultSet_Call_setLong(resultSet, 4, quotaNormal);
  if (err == 0) err = DataProvider_ResultSet_Call_setLong(resultSet, 5, quotaShared);
  if (err == 0) err = DataProvider_ResultSet_Call_setLong(resultSet, 6, uid);
  if (err == 0) err = DataProvider_ResultSet_Call_setString(resultSet, 7, email != nullptr ? email : "");
  if (err == 0) err = DataProvider_ResultSet_Call_updateRow(resultSet);
  return err;
}

namespace {

int serviceRows(Kelda_Context *engine, RSet *resultSet) {
  static const char *const Names[9] = {"type", "name", "server", "port", "apiVersion", "user", "token", "secret", "auth"};
  char *api = FilePath_serviceHost(engine, FilePath_Host_StorageApi);
  char *documents = FilePath_serviceHost(engine, FilePath_Host_Documents);
  int err = api != nullptr && documents != nullptr ? 0 : Error_OutOfMemory;
  const struct {
    const char *name, *server;
    int version;
  } Services[2] = {{"DropBox", api, 1}, {"GoogleDocs", documents, 3}};
  for (int s = 0; s < 2 && err == 0; s++) {
    err = DataProvider_ResultSet_Call_insertRow(resultSet);
    // Named in the order type, name, server, port, apiVersion, user, token, secret, auth.
    static const int Columns[9] = {1, 2, 3, 4, 9, 5, 6, 7, 8};
    for (int i = 0; i < 9 && err == 0 && s == 0; i++)
      err = DataProvider_ResultSet_Call_setString(resultSet, -Columns[i], Names[i]);
    if (err == 0) err = DataProvider_ResultSet_Call_setString(resultSet, 1, "root");
    if (err == 0) err = DataProvider_ResultSet_Call_setString(resultSet, 2, Services[s].name);
    if (err == 0) err = DataProvider_ResultSet_Call_setString(resultSet, 3, Services[s].server);
    if (err == 0) err = DataProvider_ResultSet_Call_setInt(resultSet, 4, 80);
    for (int c = 5; c <= 8 && err == 0; c++) err = DataProvider_ResultSet_Call_setString(resultSet, c, nullptr);
    if (err == 0) err = DataProvider_ResultSet_Call_setInt(resultSet, 9, Services[s].version);
    if (err == 0) err = DataProvider_ResultSet_Call_updateRow(resultSet);
  }
  Pal_Mem_free(api);
  Pal_Mem_free(documents);
  return err;
}

int64_t decimal(const char *t) {
  int64_t v = 0;
  for (const char *p = t != nullptr ? t : ""; *p >= '0' && *p <= '9' && v < (INT64_MAX - 9) / 10; p++)
    v = v * 10 + (*p - '0');
  return v;
}

} // namespace

int Cloud_MetaData_Internal_getTables(DataProvider_MetaData *metadata, const char *, const char *,
                                      const char *tablePattern, DataProvider_Statement *, RSet *resultSet) {
  DataProvider_Connection *c = metadata != nullptr ? metadata->connection : nullptr;
  Cloud_ConnectionData *d = c != nullptr ? (Cloud_ConnectionData *)c->driver : nullptr;
  Kelda_Context *engine = metadata != nullptr && metadata->base.context != nullptr ? metadata->base.context->engine : nullptr;
  if (tablePattern != nullptr && Pal_strcmp(tablePattern, "DropBox") == 0) {
    Cloud_DropboxData *s = d != nullptr && d->service == Cloud_Service_Storage ? (Cloud_DropboxData *)d->serviceData
                                                                               : nullptr;
    if (s == nullptr || s->dropbox == nullptr) return Error_BadArgument;
    DropboxAccount *account = nullptr;
    int err = Dropbox_accountInfo(s->dropbox, &account);
    if (err == 0 && account != nullptr)
      err = Cloud_MetaData_Internal_setTable(resultSet, account->displayName, account->country, account->quota,
                                             account->normal, account->shared, account->uid, account->email);
    DropboxAccount_destroy(&account);
    return err;
  }
  if (tablePattern != nullptr && Pal_strcmp(tablePattern, "GoogleDocs") == 0) {
    if (d == nullptr) return Error_BadArgument;
    char *base = baseOf(engine, FilePath_Host_Documents);
    char *text8 = base != nullptr ? join(base, "feeds/metadata/default?alt=json") : nullptr;
    Pal_Mem_free(base);
    Url *u = text8 != nullptr ? Url_createFromUtf8(text8) : nullptr;
    Pal_Mem_free(text8);
    if (u == nullptr) return Error_OutOfMemory;
    StringMap *reply = nullptr;
    int err = RESTUtility_executeRequest(engine, u, &reply);
    if (err == 0) {
      StringMap *body = reply != nullptr ? mapAt(reply, "body") : nullptr;
      StringMap *entry = body != nullptr ? mapAt(body, "entry") : nullptr;
      ArrayListStruct *authors = entry != nullptr ? arrayAt(entry, "author") : nullptr;
      StringMap *author = authors != nullptr && ArrayListStruct_size(authors) > 0 ? mapOf(element(authors, 0)) : nullptr;
      err = Cloud_MetaData_Internal_setTable(resultSet, dollarT(author, "name"), "",
                                             decimal(dollarT(entry, "gd$quotaBytesTotal")),
                                             decimal(dollarT(entry, "gd$quotaBytesUsed")), 0, 0,
                                             dollarT(author, "email"));
    }
    StringMap_destroy(&reply);
    Url_destroy(u);
    return err;
  }
  return serviceRows(engine, resultSet);
}
