// File types and MIME types: the static table of extensions and the list of
// types learnt from the host at run time; see file.h.
#include <string.h>

#include "libraries/files/file_service.h"
#include "libraries/files/url_text.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/text/ustring.h"

// The u"" in front turns the adjacent narrow literal into a UTF-16 one by literal concatenation;
// the cast then gives it the uint16_t type the lookups compare with.
#define U16(text) ((const uint16_t *)u"" text)

namespace {

// One type may take several rows, so each lookup column can repeat. Type 26 has four MIME
// spellings, and its first row makes "application/powerpoint" the one given back for the number.
// Moving rows therefore changes answers.
struct TypeRow {
  const char *extension;
  const uint16_t *mime;
  // Has to stay below File_Type_FirstRuntime, because the reverse lookups take a number from there
  // on for a place in the run-time list.
  uint32_t type;
};

// The first matching row wins; the empty last row ends every walk.
const TypeRow kTypes[] = {
    {"html", U16("text/html"), 11},
    {"htm", U16("text/html"), 11},
    {"shtml", U16("text/html"), 11},
    {"stm", U16("text/html"), 11},
    {"php", U16("text/html"), 11},
    {"js", U16("text/javascript"), 12},
    {"js", U16("application/javascript"), 12},
    {"js", U16("application/x-javascript"), 12},
    {"js", U16("text/jscript"), 13},
    {"js", U16("text/ecmascript"), 14},
    {"js", U16("application/ecmascript"), 14},
    {"vbs", U16("text/vbscript"), 15},
    {"xml", U16("text/xml"), 34},
    {"xml", U16("application/xml"), 34},
    {"doc", U16("application/msword"), 6},
    {"swf", U16("application/x-shockwave-flash"), 9},
    {"ui", U16("application/x-shockwave-flash"), 9},
    {"pdf", U16("application/pdf"), 24},
    {"rtf", U16("application/rtf"), 28},
    {"txt", U16("text/plain"), 29},
    {"gif", U16("image/gif"), 10},
    {"jpg", U16("image/jpeg"), 16},
    {"jpeg", U16("image/jpeg"), 16},
    {"jps", U16("image/x-jps"), 17},
    {"pngs", U16("image/x-pngs"), 18},
    {"png", U16("image/png"), 25},
    {"bmp", U16("image/x-ms-bmp"), 4},
    {"bmp", U16("image/x-windows-bmp"), 4},
    {"wbmp", U16("image/vnd.wap.wbmp"), 37},
    {"draw", U16("application/vnd.riscos.drawfile"), 7},
    {"ppt", U16("application/powerpoint"), 26},
    {"ppt", U16("application/vnd.ms-powerpoint"), 26},
    {"ppt", U16("application/mspowerpoint"), 26},
    {"ppt", U16("application/x-mspowerpoint"), 26},
    {"pps", U16("application/powerpoint"), 27},
    {"pps", U16("application/vnd.ms-powerpoint"), 27},
    {"pps", U16("application/mspowerpoint"), 27},
    {"pps", U16("application/x-mspowerpoint"), 27},
    {"zip", U16("application/zip"), 35},
    {"wmf", U16("image/x-wmf"), 32},
    {"wmf", U16("application/x-msmetafile"), 32},
    {"wmf", U16("windows/metafile"), 32},
    {"emf", U16("image/x-emf"), 8},
    {"csv", U16("text/comma-separated-values"), 5},
    {"mpg", U16("video/mpeg"), 22},
    {"mpeg", U16("video/mpeg"), 22},
    {"pav", U16("video/vnd.quarel.pav"), 23},
    {"avi", U16("video/x-msvideo"), 3},
    {"mov", U16("video/quicktime"), 20},
    {"amr", U16("audio/amr"), 30},
    {"wav", U16("audio/x-wav"), 31},
    {"mp3", U16("audio/mpeg"), 21},
    {"xls", U16("application/vnd.ms-excel"), 33},
    {"xls", U16("application/excel"), 33},
    {"xls", U16("application/x-excel"), 33},
    {"xls", U16("application/x-msexcel"), 33},
    {"efif", U16("application/vnd.quarel"), 36},
    {"mht", U16("multipart/related"), 19},
    {"mhtm", U16("multipart/related"), 19},
    {"mhtml", U16("multipart/related"), 19},
    {"eml", U16("multipart/related"), 19},
    {"dmt", U16("multipart/related"), 19},
    {"mcf", U16("application/vnd.quarel.mcf"), 38},
    {"hwp", U16("application/hangul"), 39},
    {"widget", U16("application/widget"), 51},
    {"plug", U16("application/vnd.quarel.plugin"), 52},
    {"wmv", U16("video/x-ms-wmv"), 40},
    {"wvx", U16("video/x-ms-wvx"), 41},
    {"asx", U16("video/x-ms-asf"), 42},
    {"asf", U16("video/x-ms-asf"), 42},
    {"nsc", U16("video/x-ms-asf"), 42},
    {"wma", U16("audio/x-ms-wma"), 43},
    {"wax", U16("audio/x-ms-wax"), 44},
    {"docx", U16("application/vnd.openxmlformats-officedocument.wordprocessingml.document"), 45},
    {"pptx", U16("application/vnd.openxmlformats-officedocument.presentationml.presentation"), 46},
    {"ppsx", U16("application/vnd.openxmlformats-officedocument.presentationml.slideshow"), 47},
    {"xlsx", U16("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"), 48},
    {"3gp", U16("video/3gpp"), 49},
    {"3g2", U16("video/3gpp"), 49},
    {"mp4", U16("video/mp4"), 50},
    {"skm", U16("application/x-koan"), 53},
    {"dcf", U16("application/vnd.oma.drm.dcf"), 54},
    {"odf", U16("application/vnd.oma.drm.dcf"), 55},
    {"tif", U16("image/tif"), 56},
    {"", U16("application/octet-stream"), File_Type_Unknown},
};
// Counts the closing row too. Walks test i + 1 < kRowCount to leave that row out, and
// kTypes[kRowCount - 1].mime is the default MIME type.
const size_t kRowCount = sizeof kTypes / sizeof kTypes[0];

// A type learnt at run time: the extension (8-bit) and its MIME type.
struct RuntimeType {
  // An entry's distance from the head is part of its type number: the third entry is
  // File_Type_FirstRuntime + 2. Entries are therefore added at the tail, and removing or
  // reordering one would renumber those behind it.
  RuntimeType *next;
  char *extension;
  // Lookups hand out this pointer without copying it, so it has to stay valid until
  // File_Types_finalise.
  uint16_t *mime;
};

// Folds ASCII letters only: 'Q' (81) becomes 'q' (113), while an accented capital stays as it is
// and matches just itself.
uint16_t fold(uint16_t u) { return (u < 384 && u >= 'A' && u <= 'Z') ? (uint16_t)(u + 32) : u; }

// A 16-bit extension against an 8-bit one, letters folded.
bool sameExtension(const uint16_t *ext, const char *row) {
  size_t i = 0;
  for (; ext[i] != 0 && row[i] != 0; i++) {
    // The step through unsigned char keeps a byte such as 0xC3 at 0x00C3; a signed char would
    // widen to 0xFFC3.
    if (fold(ext[i]) != fold((uint16_t)(unsigned char)row[i])) return false;
  }
  // Both texts must end together, otherwise "htm" would match the row "html".
  return ext[i] == 0 && row[i] == 0;
}

// Two 16-bit extensions, letters folded.
bool sameExtension16(const uint16_t *a, const uint16_t *b) {
  size_t i = 0;
  for (; a[i] != 0 && b[i] != 0; i++) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return a[i] == 0 && b[i] == 0;
}

// A MIME text of exactly length units against a 16-bit MIME type.
bool sameMime(const uint16_t *mime, size_t length, const uint16_t *row) {
  // The text needs no terminator, since at most length units of it are read. The row's own end is
  // tested first, so a long text cannot run past a short row.
  size_t i = 0;
  for (; i < length; i++) {
    if (row[i] == 0 || fold(mime[i]) != fold(row[i])) return false;
  }
  // Refuses a text that is just the start of a row: "video/3gp" with length 9 stops before the
  // last "p" of "video/3gpp".
  return row[i] == 0;
}

// Compares the whole answer, so parameters defeat the match: "text/html; charset=utf-8" meets the
// end of the row "text/html" at index 9.
bool sameMime8(const char *mime, const uint16_t *row) {
  size_t i = 0;
  for (; mime[i] != 0; i++) {
    if (row[i] == 0 || fold((uint16_t)(unsigned char)mime[i]) != fold(row[i])) return false;
  }
  return row[i] == 0;
}

Kelda_Context *runningContext() { return Pal_Thread_context(nullptr); }

// Gives the address of the head field, not the first node, so that appendRuntime can link into an
// empty list the same way as behind a tail.
RuntimeType **listHead(Kelda_Context *context) {
  Fs *fs = Fs_get(context);
  return fs != nullptr ? (RuntimeType **)&fs->fileTypes : nullptr;
}

// Appends a run-time entry; its position in *index.
int appendRuntime(RuntimeType **head, const uint16_t *ext, const uint16_t *mime, RuntimeType **made,
                  uint32_t *index) {
  char *ext8 = UrlText_toUtf8(ext);
  if (ext8 == nullptr) return Error_OutOfMemory;
  uint16_t *mimeCopy = ustrdup(mime);
  RuntimeType *node = (RuntimeType *)Pal_Mem_calloc(1, sizeof(RuntimeType));
  // Everything is allocated before the list is touched, so running out of memory leaves the list
  // and its numbering as they were.
  if (mimeCopy == nullptr || node == nullptr) {
    Pal_Mem_free(ext8);
    Pal_Mem_free(mimeCopy);
    Pal_Mem_free(node);
    return Error_OutOfMemory;
  }
  node->extension = ext8;
  node->mime = mimeCopy;
  // One walk finds the tail and counts the entries before it: with two present, n ends at 2.
  // Duplicates are not looked for here; the caller has already searched the list.
  uint32_t n = 0;
  RuntimeType **at = head;
  while (*at != nullptr) {
    at = &(*at)->next;
    n++;
  }
  *at = node;
  *made = node;
  *index = n;
  return 0;
}

} // namespace

void File_Types_finalise(Fs *fs) {
  if (fs == nullptr) return;
  RuntimeType *node = (RuntimeType *)fs->fileTypes;
  while (node != nullptr) {
    // Read before the node is freed, as the link lives inside it.
    RuntimeType *next = node->next;
    Pal_Mem_free(node->extension);
    Pal_Mem_free(node->mime);
    Pal_Mem_free(node);
    node = next;
  }
  // A second call, or a later lookup, then finds an empty list instead of freed nodes.
  fs->fileTypes = nullptr;
}

// Searches the table, then the learnt types, then asks the host, whose answer is appended so that
// the next lookup of this extension ends in the list. The return value has no room for an error:
// memory trouble is passed to the Error_ functions and the type comes back as File_Type_Unknown.
uint32_t File_getTypeFromFileExtension(const uint16_t *name, const uint16_t **mime) {
  // Set before anything can fail, so the early returns leave the default MIME type behind.
  if (mime != nullptr) *mime = kTypes[kRowCount - 1].mime;
  if (name == nullptr) return File_Type_Unknown;
  const uint16_t *slash = nullptr;
  for (const uint16_t *p = name; *p != 0; p++) {
    if (*p == '/') slash = p;
  }
  // Dots in folder names must not count: "/a.b/readme" has no extension, though its last dot
  // stands before "b/readme".
  if (slash != nullptr) name = slash;
  const uint16_t *dot = nullptr;
  // The last dot decides, so "archive.tar.gz" is looked up as "gz".
  for (const uint16_t *p = name; *p != 0; p++) {
    if (*p == '.') dot = p;
  }
  if (dot == nullptr) return File_Type_Unknown;
  const uint16_t *ext = dot + 1;
  for (size_t i = 0; i + 1 < kRowCount; i++) {
    if (sameExtension(ext, kTypes[i].extension)) {
      if (mime != nullptr) *mime = kTypes[i].mime;
      return kTypes[i].type;
    }
  }
  Kelda_Context *context = runningContext();
  RuntimeType **head = listHead(context);
  if (head == nullptr) return File_Type_Unknown;
  uint32_t n = 0;
  for (RuntimeType *node = *head; node != nullptr; node = node->next, n++) {
    // The list keeps UTF-8: a non-ASCII extension is compared in 16 bits.
    uint16_t *nodeExt = UrlText_fromUtf8(node->extension);
    if (nodeExt == nullptr) {
      Error_setIgnoreErrOom();
      return File_Type_Unknown;
    }
    bool match = sameExtension16(ext, nodeExt);
    // Freed before the result is used, so that both the match and the next round are rid of the
    // copy.
    Pal_Mem_free(nodeExt);
    if (match) {
      if (mime != nullptr) *mime = node->mime;
      return File_Type_FirstRuntime + n;
    }
  }
  // Not null here: listHead got the same service from this context and returned a head.
  Fs *fs = Fs_get(context);
  Fss *local = &fs->services[Fs_Slot_File];
  if (local->name == nullptr || local->getMimeType == nullptr) return File_Type_Unknown;
  char *ext8 = UrlText_toUtf8(ext);
  if (ext8 == nullptr) {
    Error_setIgnoreErrOom();
    return File_Type_Unknown;
  }
  const char *answer = nullptr;
  int err = local->getMimeType(context, ext8, &answer);
  Pal_Mem_free(ext8);
  // An empty answer counts as none. Nothing is stored for it, so the next lookup of the extension
  // asks the host again.
  if (err != 0 || answer == nullptr || answer[0] == 0) {
    Error_signalOomIfOom(err);
    return File_Type_Unknown;
  }
  uint16_t *answer16 = UrlText_fromUtf8(answer);
  if (answer16 == nullptr) {
    Error_setIgnoreErrOom();
    return File_Type_Unknown;
  }
  RuntimeType *made = nullptr;
  uint32_t index = 0;
  err = appendRuntime(head, ext, answer16, &made, &index);
  Pal_Mem_free(answer16);
  if (err != 0) {
    Error_setIgnoreErrOom();
    return File_Type_Unknown;
  }
  // The list's own copy is handed out because answer16 is already freed.
  if (mime != nullptr) *mime = made->mime;
  return File_Type_FirstRuntime + index;
}

// Works on a MIME text alone and does not ask the host. Where types share a MIME string the
// earlier row wins: "application/vnd.oma.drm.dcf" gives 54, not 55.
uint32_t File_getTypeFromMimeString(const uint16_t *mime, size_t length) {
  if (mime == nullptr) return File_Type_Unknown;
  for (size_t i = 0; i + 1 < kRowCount; i++) {
    if (sameMime(mime, length, kTypes[i].mime)) return kTypes[i].type;
  }
  RuntimeType **head = listHead(runningContext());
  if (head == nullptr) return File_Type_Unknown;
  uint32_t n = 0;
  for (RuntimeType *node = *head; node != nullptr; node = node->next, n++) {
    // Two learnt extensions may carry the same MIME type; the one learnt first is returned.
    if (sameMime(mime, length, node->mime)) return File_Type_FirstRuntime + n;
  }
  return File_Type_Unknown;
}

namespace {
// Callers check that type is at least File_Type_FirstRuntime; a smaller number would skip the loop
// and yield the first entry. A number beyond the end of the list gives null.
RuntimeType *runtimeAt(uint32_t type) {
  RuntimeType **head = listHead(runningContext());
  if (head == nullptr) return nullptr;
  RuntimeType *node = *head;
  for (uint32_t n = File_Type_FirstRuntime; node != nullptr && n < type; n++) node = node->next;
  return node;
}
} // namespace

// Several MIME strings can stand for one type, and the first row's is given: 12 yields
// "text/javascript". The closing row is not walked, so a number found nowhere leaves null rather
// than the default MIME type.
void File_getMimeStringFromType(uint32_t type, const uint16_t **mime) {
  *mime = nullptr;
  if (type >= File_Type_FirstRuntime) {
    RuntimeType *node = runtimeAt(type);
    if (node != nullptr) *mime = node->mime;
    return;
  }
  for (size_t i = 0; i + 1 < kRowCount; i++) {
    if (kTypes[i].type == type) {
      *mime = kTypes[i].mime;
      return;
    }
  }
}

// The text belongs to the table or the run-time list and is not the caller's to free. Type 16
// gives "jpg", the first of its two rows.
const char *File_getFileExtensionFromType(uint32_t type) {
  if (type >= File_Type_FirstRuntime) {
    RuntimeType *node = runtimeAt(type);
    return node != nullptr ? node->extension : nullptr;
  }
  for (size_t i = 0; i + 1 < kRowCount; i++) {
    if (kTypes[i].type == type && kTypes[i].extension[0] != 0) return kTypes[i].extension;
  }
  return nullptr;
}

uint32_t File_getTypeFromFile(File *file, const uint16_t **mime) {
  *mime = kTypes[kRowCount - 1].mime;
  Kelda_Context *context = file != nullptr && file->context != nullptr ? file->context : runningContext();
  Fs *fs = Fs_get(context);
  if (fs == nullptr) return File_Type_Unknown;
  Fss *local = &fs->services[Fs_Slot_File];
  // Only the local service's own files can be looked at by their content:
  // the lookup reads the file's service handle as the local service's.
  if (local->name == nullptr || local->getMimeTypeFromFile == nullptr || file == nullptr ||
      file->slot != Fs_Slot_File)
    return File_Type_Unknown;
  const char *answer = nullptr;
  int err = local->getMimeTypeFromFile(context, file, &answer);
  if (err != 0 || answer == nullptr) {
    Error_signalOomIfOom(err);
    return File_Type_Unknown;
  }
  // A content answer is matched against the table but not learnt: an unlisted MIME type ends as
  // File_Type_Unknown with the default MIME.
  for (size_t i = 0; i + 1 < kRowCount; i++) {
    if (sameMime8(answer, kTypes[i].mime)) {
      *mime = kTypes[i].mime;
      return kTypes[i].type;
    }
  }
  return File_Type_Unknown;
}

int File_getType(File *file, const uint16_t **mime, uint32_t *type) {
  // Zero marks a type not worked out yet. Later calls return the stored pair without looking at
  // the name or the content again.
  if (file->fileType == 0) {
    uint16_t *path = nullptr;
    // Fails before anything is stored, so a later call tries again. Without a Url the path stays
    // null, the name lookup gives File_Type_Unknown and the content gets its turn.
    if (file->url != nullptr && !Url_extractSegment(file->url, Url_Path, &path)) return Error_OutOfMemory;
    const uint16_t *found = nullptr;
    uint32_t id = File_getTypeFromFileExtension(path, &found);
    Pal_Mem_free(path);
    file->mimeType = found;
    // The content is asked just when the name says nothing, and its MIME result then replaces the
    // name's.
    if (id == File_Type_Unknown) {
      id = File_getTypeFromFile(file, &found);
      file->mimeType = found;
    }
    file->fileType = id;
  }
  if (mime != nullptr) *mime = file->mimeType;
  if (type != nullptr) *type = file->fileType;
  return 0;
}

// Judges by the path alone, there being no open file whose content could be asked, and stores
// nothing in the Url.
int File_getTypeFromUrl(const Url *url, const uint16_t **mime, uint32_t *type) {
  uint16_t *path = nullptr;
  if (url != nullptr && !Url_extractSegment(url, Url_Path, &path)) return Error_OutOfMemory;
  const uint16_t *found = nullptr;
  uint32_t id = File_getTypeFromFileExtension(path, &found);
  Pal_Mem_free(path);
  if (mime != nullptr) *mime = found;
  if (type != nullptr) *type = id;
  return 0;
}
