#include <string.h>

#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font_context.h"
#include "libraries/fonts/font_error.h"
#include "libraries/fonts/font_lang.h"
#include "libraries/fonts/font_object.h"
#include "libraries/fonts/font_stream.h"
#include "libraries/fonts/font_truetype.h"
#include "libraries/fonts/fonts_slot.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"

namespace {

char *copyText(const char *s, size_t n) {
  char *c = (char *)Pal_Mem_malloc(n + 1);
  if (c == nullptr) return nullptr;
  memcpy(c, s, n);
  c[n] = 0;
  return c;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Strips [begin, end) of white space at both ends.
void strip(const char *&begin, const char *&end) {
  while (begin < end && isBlank(*begin)) begin++;
  while (end > begin && isBlank(end[-1])) end--;
}

bool equalNoCase(const char *a, size_t n, const char *word) {
  size_t m = Pal_strlen(word);
  if (n != m) return false;
  for (size_t i = 0; i < n; i++)
    if (Pal_tolower((unsigned char)a[i]) != Pal_tolower((unsigned char)word[i])) return false;
  return true;
}

// A digest of a url's path, never 0; 0 where it cannot tell urls apart: no
// path, or a scheme whose comparison takes an empty path for "/". Urls whose
// digests are both known and differ have different paths, so they compare
// unequal.
uint32_t pathKey(const Url *url) {
  int scheme = Url_getScheme(url);
  if (url == nullptr || (scheme >= Url_SchemeHttp && scheme <= Url_SchemeBoxdotnet)) return 0;
  uint16_t *path = nullptr;
  if (!Url_extractSegment(url, Url_Path, &path) || path == nullptr) return 0;
  uint32_t h = 2166136261u;
  for (const uint16_t *p = path; *p; p++) h = (h ^ *p) * 16777619u;
  Pal_Mem_free(path);
  return h ? h : 1;
}

bool hasUrl(const Font_Local *lib, const Url *url) {
  uint32_t key = pathKey(url);
  for (int i = 0; i < lib->count; i++) {
    const Font_LibraryEntry &e = lib->entries[i];
    if (e.url == nullptr || (key && e.pathKey && key != e.pathKey)) continue;
    if (Url_cmp(e.url, url, 0xFFFF) == 0) return true;
  }
  return false;
}

// Appends ":" and alias to a font's names unless the result would pass 256 bytes.
int appendName(Font_Object *font, const char *alias) {
  size_t have = font->names ? Pal_strlen(font->names) : 0, add = Pal_strlen(alias);
  if (have + (have ? 1 : 0) + add + 1 > 256) return 0;
  char *n = (char *)Pal_Mem_realloc(font->names, have + add + 2);
  if (n == nullptr) return Error_OutOfMemory;
  if (have) n[have++] = ':';
  memcpy(n + have, alias, add + 1);
  font->names = n;
  return 0;
}

bool holdsBits(const Font_Lang *set, const int *bits, int n) {
  if (set == nullptr) return false;
  for (int i = 0; i < n; i++)
    if (!(set->words[bits[i] >> 5] & (1u << (bits[i] & 31)))) return false;
  return true;
}

int selectFallback(Font_Local *lib) {
  uint32_t largest = 0;
  for (int i = 0; i < lib->count; i++) {
    Font_Object *f = lib->entries[i].font;
    size_t len = f->names ? Pal_strlen(f->names) : 0;
    if (len <= 247 && f->glyphCount > largest) largest = f->glyphCount;
  }
  for (int i = 0; i < lib->count; i++) {
    Font_Object *f = lib->entries[i].font;
    if (f->names == nullptr || (f->flags & Font_Object_Flag_Clone)) continue;
    char *u = Pal_strstr(f->names, "unicode");
    if (u) *(u == f->names ? u : u - 1) = 0;
  }
  for (int i = 0; i < lib->count; i++) {
    Font_Object *f = lib->entries[i].font;
    if (f->glyphCount == largest) {
      int e = appendName(f, "unicode");
      if (e) return e;
    }
  }
  static const int symbol[] = {0, 2, 3, 4, 28, 32, 34, 36, 37, 38, 45, 46};
  static const int wingdings[] = {12, 28, 36, 38, 41, 44, 45, 46};
  for (int i = 0; i < lib->count; i++)
    if (holdsBits(lib->entries[i].font->lang, symbol, 12)) {
      int e = appendName(lib->entries[i].font, "Symbol");
      if (e) return e;
      break;
    }
  for (int i = 0; i < lib->count; i++)
    if (holdsBits(lib->entries[i].font->lang, wingdings, 8)) {
      int e = appendName(lib->entries[i].font, "Wingdings");
      if (e) return e;
      break;
    }
  return 0;
}

} // namespace

Url *Font_Local_resolveName(const Url *directory, const char *name) {
  uint16_t *wide = ustrdupchar(name);
  if (wide == nullptr) return nullptr;
  // A complete URL stands as written; a file name is resolved against the
  // directory as a private reference, so that it reaches the same files.
  // Only a text holding ":" can name a scheme.
  Url *ref = Pal_strchr(name, ':') ? Url_create(wide) : nullptr;
  if (ref != nullptr && Url_getScheme(ref) != 0) {
    Pal_Mem_free(wide);
    return ref;
  }
  Url_destroy(ref);
  ref = Url_createPrivate(wide);
  Pal_Mem_free(wide);
  if (ref == nullptr) return nullptr;
  Url *out = Url_resolve(directory, ref);
  Url_destroy(ref);
  return out;
}

namespace {

// Loads the faces of one file and appends them, with names from a map row when given.
int addFile(Kelda_Context *ctx, Font_Local *lib, const Url *url, const char *rowNames, uint32_t word,
            const Font_Lang *lang) {
  Font_Object *faces[Font_Object_MaxFaces] = {};
  int count = 0;
  int error = Font_Object_loadFont(ctx, url, faces, &count);
  if (error) return error;
  if (rowNames && count) {
    error = Font_Object_setCharacteristics(faces[0], rowNames, word);
    if (error == 0 && lang) Font_Lang_fromOs2(faces[0]->lang, lang->words);
  }
  int added = 0;
  for (int i = 0; error == 0 && i < count; i++) {
    error = Font_Local_addLibraryFont(lib, url, faces[i]);
    if (error == 0) added++;
  }
  if (error) {
    for (int i = added; i < count; i++) Font_Object_destroy(faces[i]);
    // Faces already added stay with the library.
  }
  return error;
}

// The names of a folder's entries, read once: a map row naming a plain file
// the folder does not hold is passed over without trying to open it (the
// open would fail, which skips the row all the same). null names: unknown,
// every row is tried.
struct FolderNames {
  uint16_t **names;
  int count;
};

// A plain ASCII file name that the folder's listing shows as it stands: no
// path, no URL, no escapes, no hidden file.
bool isPlainLeaf(const char *name, size_t length) {
  if (length == 0 || name[0] == '.') return false;
  for (size_t i = 0; i < length; i++) {
    unsigned char c = (unsigned char)name[i];
    if (c < 0x20 || c >= 0x7F || c == '/' || c == '\\' || c == ':' || c == '%' || c == '?' || c == '#') return false;
  }
  return true;
}

// Whether the folder may hold the file name[0, length): true unless the name
// is a plain leaf and no entry has it (ASCII letters compared without case).
bool mayHold(const FolderNames *folder, const char *name, size_t length) {
  if (folder == nullptr || folder->names == nullptr || !isPlainLeaf(name, length)) return true;
  for (int i = 0; i < folder->count; i++) {
    const uint16_t *e = folder->names[i];
    size_t k = 0;
    while (k < length && *e && Pal_tolower((unsigned char)name[k]) == (*e < 0x80 ? Pal_tolower((int)*e) : -1)) k++, e++;
    if (k == length && *e == 0) return true;
  }
  return false;
}

void freeFolderNames(FolderNames *folder) {
  for (int i = 0; folder->names && i < folder->count; i++) Pal_Mem_free(folder->names[i]);
  Pal_Mem_free(folder->names);
  folder->names = nullptr;
  folder->count = 0;
}

// Lists the folder's entry names, in listing order; on any failure the
// names stay unknown and the error (the open's, the listing's, the close's
// or out of memory) is returned.
int listFolder(Kelda_Context *ctx, const Url *directory, FolderNames *folder) {
  folder->names = nullptr;
  folder->count = 0;
  File *listing = nullptr;
  int error = File_open(directory, File_Mode_List, &listing, nullptr, ctx);
  if (error) return error;
  int capacity = 0;
  uint16_t **names = nullptr;
  int n = 0;
  while (error == 0) {
    const uint16_t *name = nullptr;
    error = File_enumerateDirectory(listing, &name);
    if (error || name == nullptr) break;
    if (n == capacity) {
      int cap = capacity ? capacity * 2 : 32;
      uint16_t **grown = (uint16_t **)Pal_Mem_realloc(names, (size_t)cap * sizeof *grown);
      if (grown == nullptr) {
        error = Error_OutOfMemory;
        break;
      }
      names = grown, capacity = cap;
    }
    names[n] = ustrdup(name);
    if (names[n] == nullptr) error = Error_OutOfMemory;
    else n++;
  }
  int closeError = File_close(listing);
  if (error == 0) error = closeError;
  folder->names = names;
  folder->count = n;
  if (error) freeFolderNames(folder);
  return error;
}

int parseLibrary(Kelda_Context *ctx, Font_Local *lib, const Url *directory, const FolderNames *folder,
                 const char *line) {
  const char *fields[7][2];
  const char *p = line;
  for (int i = 0; i < 7; i++) {
    const char *end = i < 6 ? Pal_strchr(p, ',') : p + Pal_strlen(p);
    if (end == nullptr) return Error_Font;
    fields[i][0] = p;
    fields[i][1] = end;
    strip(fields[i][0], fields[i][1]);
    p = end + (i < 6 ? 1 : 0);
  }
  // A row for a file the folder does not hold is passed over before
  // anything else of it is read: the map is read for every folder, and most
  // rows name files of another.
  if (!mayHold(folder, fields[6][0], (size_t)(fields[6][1] - fields[6][0]))) return 0;
  uint32_t word = 3;
  if (equalNoCase(fields[1][0], (size_t)(fields[1][1] - fields[1][0]), "Italic")) word |= 0x100;
  else if (equalNoCase(fields[1][0], (size_t)(fields[1][1] - fields[1][0]), "Oblique")) word |= 0x200;
  if (equalNoCase(fields[3][0], (size_t)(fields[3][1] - fields[3][0]), "Bold")) word = (word & ~0xFu) | 6;
  else if (equalNoCase(fields[3][0], (size_t)(fields[3][1] - fields[3][0]), "Black")) word = (word & ~0xFu) | 8;
  char coverage[40] = {0};
  size_t clen = (size_t)(fields[5][1] - fields[5][0]);
  if (clen < sizeof coverage) memcpy(coverage, fields[5][0], clen);
  Font_Lang lang = {{0, 0, 0, 0}, -1};
  Font_Lang_fromOs2String(&lang, coverage);
  char *names = copyText(fields[0][0], (size_t)(fields[0][1] - fields[0][0]));
  char *file = copyText(fields[6][0], (size_t)(fields[6][1] - fields[6][0]));
  int error = names && file ? 0 : Error_OutOfMemory;
  Url *url = nullptr;
  if (error == 0) {
    url = Font_Local_resolveName(directory, file);
    if (url == nullptr) error = Error_OutOfMemory;
    else if (!hasUrl(lib, url)) error = addFile(ctx, lib, url, names, word, &lang);
  }
  Url_destroy(url);
  Pal_Mem_free(names);
  Pal_Mem_free(file);
  return error;
}

int parseDefaults(Font_Local *lib, const char *line) {
  const char *colon = Pal_strchr(line, ':');
  if (colon == nullptr) return Error_Font;
  const char *vb = colon + 1, *ve = line + Pal_strlen(line);
  strip(vb, ve);
  if (lib->aliasCount == lib->aliasCapacity) {
    int cap = lib->aliasCapacity ? lib->aliasCapacity * 2 : 4;
    Font_Alias *a = (Font_Alias *)Pal_Mem_realloc(lib->aliases, (size_t)cap * sizeof *a);
    if (a == nullptr) return Error_OutOfMemory;
    lib->aliases = a;
    lib->aliasCapacity = cap;
  }
  char *key = copyText(line, (size_t)(colon - line));
  char *value = copyText(vb, (size_t)(ve - vb));
  if (key == nullptr || value == nullptr) {
    Pal_Mem_free(key);
    Pal_Mem_free(value);
    return Error_OutOfMemory;
  }
  lib->aliases[lib->aliasCount++] = Font_Alias{key, value};
  return 0;
}

bool tolerated(int error) {
  return error == Error_Font_HeadRange || error == Error_Font_Unsupported ||
         error == Error_Font_MissingTables || error == File_Err_Open;
}

} // namespace

int Font_Local_create(Font_Local **library) {
  *library = (Font_Local *)Pal_Mem_calloc(1, sizeof(Font_Local));
  return *library ? 0 : Error_OutOfMemory;
}

void Font_Local_destroy(Font_Local *lib) {
  if (lib == nullptr) return;
  for (int i = 0; i < lib->aliasCount; i++) {
    Pal_Mem_free(lib->aliases[i].key);
    Pal_Mem_free(lib->aliases[i].value);
  }
  Pal_Mem_free(lib->aliases);
  for (int i = lib->count - 1; i >= 0; i--) {
    Url_destroy(lib->entries[i].url);
    Font_Object_destroy(lib->entries[i].font);
  }
  Pal_Mem_free(lib->entries);
  Pal_Mem_free(lib);
}

int Font_Local_addLibraryFont(Font_Local *lib, const Url *url, Font_Object *font) {
  if (lib->count == lib->capacity) {
    int cap = lib->capacity ? lib->capacity * 2 : 4;
    Font_LibraryEntry *e = (Font_LibraryEntry *)Pal_Mem_realloc(lib->entries, (size_t)cap * sizeof *e);
    if (e == nullptr) return Error_OutOfMemory;
    lib->entries = e;
    lib->capacity = cap;
  }
  Url *copy = url ? Url_copy(url) : nullptr;
  if (url && copy == nullptr) return Error_OutOfMemory;
  lib->entries[lib->count++] = Font_LibraryEntry{copy, font, pathKey(copy)};
  return 0;
}

int Font_Local_checkFonts(const Font_Local *lib) {
  return lib == nullptr || lib->count == 0 ? Error_Font_NoFonts : 0;
}

void Font_Local_closeStreams(Font_Local *lib) {
  for (int i = 0; lib && i < lib->count; i++)
    if (lib->entries[i].font->stream) Error_signalOomIfOom(Font_Stream_close(lib->entries[i].font->stream));
}

void Font_Local_minimise(Font_Local *lib) {
  for (int i = 0; lib && i < lib->count; i++) {
    Font_Object *f = lib->entries[i].font;
    if (f->destroyObject == Font_TrueType_destroyObject) Font_TrueType_minimise(f);
  }
}

namespace {

// Gathers the map's lines and applies them.
struct MapReader {
  Kelda_Context *ctx;
  Font_Local *lib;
  const Url *directory;
  const FolderNames *folder;
  char line[256];
  size_t used;
  int section; // 0 none or other, 1 library, 2 defaults

  int feed(const unsigned char *bytes, size_t length) {
    int error = 0;
    size_t i = 0;
    while (error == 0 && i < length) {
      const unsigned char *nl = (const unsigned char *)memchr(bytes + i, '\n', length - i);
      size_t stop = nl ? (size_t)(nl - bytes) : length;
      size_t take = stop - i, room = sizeof line - 1 - used;
      memcpy(line + used, bytes + i, take < room ? take : room); // a longer line is cut
      used += take < room ? take : room;
      i = stop;
      if (nl == nullptr) break;
      i++; // the line's end
      if (used && line[used - 1] == '\r') used--;
      line[used] = 0;
      size_t n = used;
      used = 0;
      if (n == 0 || line[0] == '#') continue;
      if (line[0] == '[' && line[n - 1] == ']') {
        section = equalNoCase(line, n, "[Library]") ? 1 : equalNoCase(line, n, "[Defaults]") ? 2 : 0;
        continue;
      }
      if (section == 1) error = parseLibrary(ctx, lib, directory, folder, line);
      else if (section == 2) error = parseDefaults(lib, line);
      if (tolerated(error)) error = 0;
    }
    return error;
  }
};

} // namespace

namespace {

// The map's rows for the folder; folder: its names, or null to list them
// here. Unknown names (a failed listing) let every row be tried.
int readLibraryListed(Kelda_Context *ctx, Font_Local *lib, const Url *directory, const FolderNames *listed) {
  Font_Context *fc = Fonts_slot(ctx)->fonts;
  FolderNames folder = {nullptr, 0};
  MapReader reader = {ctx, lib, directory, listed ? listed : &folder, {0}, 0, 0};
  Url *map = fc && fc->fontsDirectory ? Font_Local_resolveName(fc->fontsDirectory, "map") : nullptr;
  if (fc && fc->fontsDirectory && map == nullptr) return Error_OutOfMemory;
  File *file = nullptr;
  int error = map ? File_open(map, File_Mode_Read, &file, nullptr, ctx) : File_Err_Open;
  Url_destroy(map);
  if (error != 0 && error != File_Err_Open) return error;
  if (listed == nullptr) (void)listFolder(ctx, directory, &folder);
  if (error == File_Err_Open) {
    // No map in the fonts directory: the built-in one.
    error = reader.feed((const unsigned char *)Font_builtInMap, Pal_strlen(Font_builtInMap));
    freeFolderNames(&folder);
    return error;
  }
  unsigned char chunk[256];
  while (error == 0) {
    const unsigned char *data = nullptr;
    size_t length = 0;
    error = File_read(file, sizeof chunk, &data, &length);
    if (error) break;
    if (length > sizeof chunk) length = sizeof chunk;
    if (length) memcpy(chunk, data, length);
    error = File_readDone(file, length);
    if (error || length == 0) break;
    error = reader.feed(chunk, length);
  }
  freeFolderNames(&folder);
  int closeError = File_close(file);
  return error ? error : closeError;
}

// The font files among a folder's listed names (see Font_Internal_getFontList).
int fontListOf(Kelda_Context *ctx, const Url *directory, const FolderNames *folder, Url ***urls, int *count,
               int includeEf1) {
  *urls = nullptr;
  *count = 0;
  int error = 0;
  Url *dir = Url_copy(directory);
  if (dir == nullptr || Url_ensureTrailingSlash(dir) != 0) error = Error_OutOfMemory;
  Font_Context *fc = Fonts_slot(ctx)->fonts;
  Url **list = nullptr;
  int n = 0, capacity = 0;
  for (int i = 0; error == 0 && i < folder->count; i++) {
    const uint16_t *name = folder->names[i];
    Url *ref = Url_createPrivate(name);
    Url *url = ref ? Url_resolve(dir, ref) : nullptr;
    Url_destroy(ref);
    if (url == nullptr) {
      error = Error_OutOfMemory;
      break;
    }
    uint32_t kind = Font_Kind_Unknown;
    error = Font_Internal_getFormat(url, &kind);
    bool wanted = kind != Font_Kind_Unknown && (kind != Font_Kind_Ef1 || includeEf1) &&
                  (kind != Font_Kind_Stroke || (fc && fc->stroke));
    if (error == 0 && wanted && n == capacity) {
      int cap = capacity ? capacity * 2 : 32;
      Url **grown = (Url **)Pal_Mem_realloc(list, (size_t)cap * sizeof *grown);
      if (grown == nullptr) error = Error_OutOfMemory;
      else list = grown, capacity = cap;
    }
    if (error == 0 && wanted) list[n++] = url;
    else Url_destroy(url);
  }
  Url_destroy(dir);
  if (error) {
    while (n > 0) Url_destroy(list[--n]);
    Pal_Mem_free(list);
    return error;
  }
  *urls = list;
  *count = n;
  return 0;
}

// Adds the font files among a folder's names (listed: null to list them
// here; a failed listing's error otherwise).
int addFolderListed(Kelda_Context *ctx, Font_Local *lib, const Url *directory, int includeEf1,
                    const FolderNames *listed, int listError) {
  Url **urls = nullptr;
  int count = 0;
  int error = listed ? listError : 0;
  if (error == 0)
    error = listed ? fontListOf(ctx, directory, listed, &urls, &count, includeEf1)
                   : Font_Internal_getFontList(ctx, directory, &urls, &count, includeEf1);
  if (error) return error;
  for (int i = 0; i < count; i++) {
    if (error == 0 && !hasUrl(lib, urls[i])) {
      error = addFile(ctx, lib, urls[i], nullptr, 0, nullptr);
      // A damaged or unsupported file is skipped; out of memory ends it.
      if (error && error != Error_OutOfMemory) error = 0;
    }
    Url_destroy(urls[i]);
  }
  Pal_Mem_free(urls);
  if (error) return error;
  return selectFallback(lib);
}

} // namespace

int Font_Local_readLibrary(Kelda_Context *ctx, Font_Local *lib, const Url *directory) {
  return readLibraryListed(ctx, lib, directory, nullptr);
}

int Font_Internal_getFontList(Kelda_Context *ctx, const Url *directory, Url ***urls, int *count, int includeEf1) {
  *urls = nullptr;
  *count = 0;
  FolderNames folder = {nullptr, 0};
  int error = listFolder(ctx, directory, &folder);
  if (error == 0) error = fontListOf(ctx, directory, &folder, urls, count, includeEf1);
  freeFolderNames(&folder);
  return error;
}

int Font_Local_installFonts(Kelda_Context *ctx, Font_Local *lib, const Url *directory, int includeEf1) {
  int error = Font_Local_addFolder(ctx, lib, directory, includeEf1);
  if (error == 0 && Fonts_slot(ctx)->fonts) Font_Match_prime(ctx, Fonts_slot(ctx)->fonts);
  return error;
}

int Font_Local_addFolder(Kelda_Context *ctx, Font_Local *lib, const Url *directory, int includeEf1) {
  return addFolderListed(ctx, lib, directory, includeEf1, nullptr, 0);
}

int Font_Local_installFolder(Kelda_Context *ctx, Font_Local *lib, const Url *directory, int includeEf1, int prime) {
  // One listing serves both the map's rows and the scan.
  FolderNames folder = {nullptr, 0};
  int listError = listFolder(ctx, directory, &folder);
  int error = readLibraryListed(ctx, lib, directory, &folder);
  if (error == 0) error = addFolderListed(ctx, lib, directory, includeEf1, &folder, listError);
  freeFolderNames(&folder);
  if (error == 0 && prime && Fonts_slot(ctx)->fonts) Font_Match_prime(ctx, Fonts_slot(ctx)->fonts);
  return error;
}
