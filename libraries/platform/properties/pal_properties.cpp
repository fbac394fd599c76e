// The property store: sections of keyed 16-bit values, its file reader and
// writer, and the getters and setters of section "default".
#include "libraries/platform/properties/pal_properties.h"

#include <string.h>

#include "libraries/platform/kelda_context.h"
#include "libraries/files/file.h"
#include "libraries/platform/alien_config.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/platform/properties/properties_map.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/strings/text/ustring_number.h"
#include "libraries/strings/text/ustring_text.h"

namespace {

// Entries and sections as the maps hold them: word 0 the key, word 1 the
// value (owned, freed by the map).
struct Pal_Properties_Entry {
  char *name;
  uint16_t *value; // null: no value
  int persistent;
};

struct Pal_Properties_Section {
  char *name;
  void *none; // the map's value word: unused, always null
  properties_map *keys;
  int persistent;
};

const char kDefaultSection[] = "default";
// The first line of a file whose values carry escapes.
const char kEscapeMarker[] = "#escaped-values";
const uint32_t kEnd = 0xFFFF;
const size_t kGrowUnits = 1024;
const size_t kLoan = 4096;

} // namespace

struct Pal_Properties {
  char *path;
  uint16_t *parse;
  size_t capacity;
  File *file;
  Pal_Thread_Mutex mutex;
  properties_map *sections;
  properties_map *current;
  int dirty;
  int readFlag;
  int byteOrder; // 0 none seen, 1 big-endian, 2 little-endian
  Kelda_Context *ctx;
  int escaped; // the file being read marks its values as escaped
  int held;    // Pal_Properties_holdSaves calls not yet released: sets wait to be saved
};

/* ---- small helpers ------------------------------------------------------------------------ */

static int isBlank(uint32_t c) { return (c >= 9 && c <= 13) || c == 32; }
static int isEnd(uint32_t c) { return c == 0 || c == 0xFFFF; }

static uint16_t *dupUnits(const uint16_t *s, size_t n) {
  uint16_t *d = (uint16_t *)Pal_Mem_malloc((n + 1) * sizeof *d);
  if (d == nullptr) return nullptr;
  if (n != 0) memcpy(d, s, n * sizeof *d);
  d[n] = 0;
  return d;
}

static char *dupChars(const char *s) {
  size_t n = Pal_strlen(s);
  char *d = (char *)Pal_Mem_malloc(n + 1);
  if (d != nullptr) memcpy(d, s, n + 1);
  return d;
}

// 16-bit text to 8-bit Latin-1; units above 255 become '?'.
static char *narrow(const uint16_t *s, size_t n) {
  char *d = (char *)Pal_Mem_malloc(n + 1);
  if (d == nullptr) return nullptr;
  for (size_t i = 0; i < n; i++) d[i] = s[i] > 255 ? '?' : (char)s[i];
  d[n] = 0;
  return d;
}

static void formatUnsigned(uint32_t value, uint16_t out[11]) {
  uint16_t digits[10];
  int n = 0;
  do {
    digits[n++] = (uint16_t)('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = 0; i < n; i++) out[i] = digits[n - 1 - i];
  out[n] = 0;
}

static void freeSection(Pal_Properties_Section *section) {
  if (section == nullptr) return;
  properties_map_finalise(section->keys, nullptr);
  section->keys = nullptr;
}

// Frees every section's key map, then the sections map.
static void freeSections(Pal_Properties *store) {
  if (store->sections == nullptr) return;
  void *it = nullptr;
  while (properties_map_get_next(store->sections, it, &it) == 0 && it != nullptr)
    freeSection((Pal_Properties_Section *)it);
  properties_map_finalise(store->sections, nullptr);
  store->sections = nullptr;
}

// Adds a new empty section named name (taken over), replacing one of the
// same name with all its keys. 0 or an error; name is freed on failure.
static int addSection(Pal_Properties *store, char *name, int persistent,
                      Pal_Properties_Section **out) {
  *out = nullptr;
  Pal_Properties_Section *section = (Pal_Properties_Section *)Pal_Mem_calloc(1, sizeof *section);
  if (section == nullptr) {
    Pal_Mem_free(name);
    return Error_OutOfMemory;
  }
  section->name = name;
  section->persistent = persistent;
  int err = properties_map_initialise(store->ctx, &section->keys, properties_map_Key8);
  if (err == 0) {
    void *old = nullptr;
    properties_map_find(store->sections, name, properties_map_Key8, &old);
    // The map frees the replaced section's record, not its key map.
    properties_map *oldKeys = old != nullptr ? ((Pal_Properties_Section *)old)->keys : nullptr;
    err = properties_map_add(store->sections, section);
    if (err == 0) {
      properties_map_finalise(oldKeys, nullptr);
      *out = section;
      return 0;
    }
  }
  properties_map_finalise(section->keys, nullptr);
  Pal_Mem_free(name);
  Pal_Mem_free(section);
  return err;
}

static Pal_Properties_Section *findSection(Pal_Properties *store, const char *name) {
  void *found = nullptr;
  if (store->sections != nullptr)
    properties_map_find(store->sections, name, properties_map_Key8, &found);
  return (Pal_Properties_Section *)found;
}

static Pal_Properties_Entry *findEntry(Pal_Properties_Section *section, const char *name) {
  void *found = nullptr;
  if (section != nullptr) properties_map_find(section->keys, name, properties_map_Key8, &found);
  return (Pal_Properties_Entry *)found;
}

// The store's file Url. An absolute path names a host file directly, so its
// Url is a private one on the "root" authority, which only the engine's own
// Urls may use; any other path lies under the engine's directory.
static int fileUrl(const char *path, Url **url) {
  int err = Url_fromFilename(path, url, 0);
  if (err != 0 || path[0] != '/') return err;
  static const uint16_t kRoot[] = {'r', 'o', 'o', 't', 0};
  if (!Url_alterSegment(*url, Url_Authority, kRoot)) {
    Url_destroy(*url);
    *url = nullptr;
    return Error_OutOfMemory;
  }
  Url_setPrivate(*url, 1);
  return 0;
}

/* ---- storing ------------------------------------------------------------------------------ */

// Sets name in section "default" to value (null or empty: no value) with the
// persistent flag; the caller holds the mutex. 0, or 1 with the store as it
// was for a new key and the old value kept for an existing one.
static int storeValue(Pal_Properties *store, const char *name, const uint16_t *value,
                      int persist) {
  Pal_Properties_Section *section = findSection(store, kDefaultSection);
  if (section == nullptr) {
    char *sectionName = dupChars(kDefaultSection);
    if (sectionName == nullptr) return Error_OutOfMemory;
    int err = addSection(store, sectionName, persist != 0, &section);
    if (err != 0) return err;
  } else if (persist == 1 && !section->persistent) {
    section->persistent = 1;
  }
  size_t n = value != nullptr ? (size_t)ustrlen(value) : 0;
  uint16_t *copy = nullptr;
  Pal_Properties_Entry *entry = findEntry(section, name);
  if (entry != nullptr) {
    if (n == 0) {
      Pal_Mem_free(entry->value);
      entry->value = nullptr;
    } else if (entry->value != nullptr && (size_t)ustrlen(entry->value) == n) {
      memcpy(entry->value, value, n * sizeof *value);
    } else {
      copy = dupUnits(value, n);
      if (copy == nullptr) return Error_OutOfMemory;
      Pal_Mem_free(entry->value);
      entry->value = copy;
    }
    entry->persistent = persist;
  } else {
    entry = (Pal_Properties_Entry *)Pal_Mem_calloc(1, sizeof *entry);
    char *key = dupChars(name);
    if (n != 0) copy = dupUnits(value, n);
    if (entry == nullptr || key == nullptr || (n != 0 && copy == nullptr)) {
      Pal_Mem_free(entry);
      Pal_Mem_free(key);
      Pal_Mem_free(copy);
      return Error_OutOfMemory;
    }
    *entry = Pal_Properties_Entry{.name = key, .value = copy, .persistent = persist};
    int err = properties_map_add(section->keys, entry);
    if (err != 0) {
      Pal_Mem_free(entry);
      Pal_Mem_free(key);
      Pal_Mem_free(copy);
      return err;
    }
  }
  if (persist == 1) store->dirty = 1;
  return 0;
}

/* ---- reading the file -------------------------------------------------------------------- */

// The next unit of the file, or kEnd at its end, an odd last byte or an
// error.
static uint32_t nextUnit(Pal_Properties *store) {
  const unsigned char *data = nullptr;
  size_t length = 0;
  if (File_read(store->file, 2, &data, &length) != 0) return kEnd;
  if (length < 2) {
    (void)File_readDone(store->file, 0); // the loan ends: nothing to tell
    return kEnd;
  }
  uint32_t unit = store->byteOrder == 2 ? (uint32_t)(data[0] | data[1] << 8)
                                        : (uint32_t)(data[0] << 8 | data[1]);
  if (File_readDone(store->file, 2) != 0) return kEnd;
  return unit;
}

static uint32_t nextNonBlank(Pal_Properties *store) {
  uint32_t c;
  do c = nextUnit(store);
  while (isBlank(c) && c != 0x0A);
  return c;
}

// Makes index a valid position for a store (below capacity − 1). 0 or 1.
static int ensure(Pal_Properties *store, size_t index) {
  while (index >= store->capacity - 1) {
    size_t capacity = store->capacity + kGrowUnits;
    uint16_t *grown = (uint16_t *)Pal_Mem_realloc(store->parse, capacity * sizeof *grown);
    if (grown == nullptr) return Error_OutOfMemory;
    store->parse = grown;
    store->capacity = capacity;
  }
  return 0;
}

static int put(Pal_Properties *store, size_t index, uint32_t unit) {
  if (ensure(store, index) != 0) return 1;
  store->parse[index] = (uint16_t)unit;
  return 0;
}

// Index of the last non-blank unit of parse[from … pos), or -1.
static long lastNonBlank(const Pal_Properties *store, size_t from, size_t pos) {
  for (size_t i = pos; i > from; i--) {
    if (!isBlank(store->parse[i - 1])) return (long)(i - 1);
  }
  return -1;
}

static int hexValue(uint32_t c) {
  if (c >= '0' && c <= '9') return (int)(c - '0');
  if (c >= 'a' && c <= 'f') return (int)(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return (int)(c - 'A' + 10);
  return -1;
}

// Decodes the escapes of a value in place: "\\" "\n" "\r" and "\uHHHH"; any
// other backslash stays as it is. The new length.
static size_t unescape(uint16_t *s, size_t n) {
  size_t o = 0;
  for (size_t i = 0; i < n; i++) {
    uint16_t c = s[i];
    if (c == '\\' && i + 1 < n) {
      uint16_t e = s[i + 1];
      if (e == '\\' || e == 'n' || e == 'r') {
        s[o++] = e == 'n' ? 0x0A : e == 'r' ? 0x0D : '\\';
        i++;
        continue;
      }
      if (e == 'u' && i + 5 < n) {
        int h[4];
        for (int k = 0; k < 4; k++) h[k] = hexValue(s[i + 2 + k]);
        uint32_t unit = (uint32_t)(h[0] << 12 | h[1] << 8 | h[2] << 4 | h[3]);
        if (h[0] >= 0 && h[1] >= 0 && h[2] >= 0 && h[3] >= 0 && unit != 0) {
          s[o++] = (uint16_t)unit;
          i += 5;
          continue;
        }
      }
    }
    s[o++] = c;
  }
  return o;
}

enum ReadStep { Read_Continue, Read_End, Read_Stop };

enum NameStep { Name_Next, Name_LineEnd, Name_NoMemory };

// One unit *c of a section or key name in parse[0 … *end): a blank run
// becomes one space; a line end continues the name on the next line when
// the last non-blank unit is "-" (dropped), else ends it (Name_LineEnd);
// any other unit is kept. *c becomes the next unit to look at.
static NameStep nameUnit(Pal_Properties *store, uint32_t *c, size_t *pos, size_t *end) {
  if (*c == 0x0A) {
    long i = lastNonBlank(store, 0, *pos);
    if (i < 0 || store->parse[i] != '-') return Name_LineEnd;
    *pos = (size_t)i;
    *end = (i > 0 && store->parse[i - 1] == ' ') ? (size_t)i - 1 : (size_t)i;
    *c = nextUnit(store);
  } else if (isBlank(*c)) {
    if (put(store, *end, ' ') != 0) return Name_NoMemory;
    *pos = *end + 1;
    *c = nextNonBlank(store);
  } else {
    if (put(store, *pos, *c) != 0) return Name_NoMemory;
    *end = ++*pos;
    *c = nextUnit(store);
  }
  return Name_Next;
}

// A comment line: consumes it up to its line end and returns that unit. A
// first line equal to the escape marker turns unescaping on.
static uint32_t readComment(Pal_Properties *store, uint32_t c) {
  size_t n = 0;
  int matches = store->current == nullptr; // only before the first section
  const size_t markerLength = sizeof kEscapeMarker - 1;
  for (;;) {
    if (matches && (n >= markerLength || c != (unsigned char)kEscapeMarker[n])) matches = 0;
    n++;
    c = nextUnit(store);
    if (c == 0x0A || isEnd(c)) break;
  }
  if (matches && n == markerLength) store->escaped = 1;
  return c;
}

// A section header; the "[" has been read.
static ReadStep readHeader(Pal_Properties *store) {
  size_t end = 0, pos = 0;
  uint32_t c = nextNonBlank(store);
  for (;;) {
    if (isEnd(c)) return Read_End;
    if (c == ']') {
      if (end == 0) return Read_Stop;
      char *name = narrow(store->parse, end);
      Pal_Properties_Section *section;
      if (name == nullptr || addSection(store, name, 1, &section) != 0) return Read_Stop;
      store->current = section->keys;
      do c = nextUnit(store);
      while (c != 0x0A && !isEnd(c));
      return Read_Continue;
    }
    if (nameUnit(store, &c, &pos, &end) != Name_Next) return Read_Stop;
  }
}

// The value of a key line whose key is parse[0 … keyEnd).
static ReadStep readValue(Pal_Properties *store, size_t keyEnd) {
  size_t start = keyEnd + 1, pos = start, mark = start;
  uint32_t c = nextNonBlank(store);
  for (;;) {
    if (isEnd(c)) break;
    if (c == 0x0A) {
      long i = lastNonBlank(store, start, pos);
      if (i < 0 || store->parse[i] != '-') break;
      pos = mark = (size_t)i;
      c = nextUnit(store);
    } else if (c == 0x0D) {
      c = nextUnit(store);
    } else {
      if (put(store, pos, c) != 0) return Read_Stop;
      pos++;
      if (!isBlank(c)) mark = pos;
      c = nextUnit(store);
    }
  }
  if (store->current == nullptr) return Read_Stop;
  size_t n = mark - start;
  if (store->escaped) n = unescape(store->parse + start, n);
  Pal_Properties_Entry *entry = (Pal_Properties_Entry *)Pal_Mem_calloc(1, sizeof *entry);
  char *key = narrow(store->parse, keyEnd);
  uint16_t *value = n != 0 ? dupUnits(store->parse + start, n) : nullptr;
  if (entry == nullptr || key == nullptr || (n != 0 && value == nullptr)) {
    Pal_Mem_free(entry);
    Pal_Mem_free(key);
    Pal_Mem_free(value);
    return Read_Stop;
  }
  *entry = Pal_Properties_Entry{.name = key, .value = value, .persistent = 1};
  if (properties_map_add(store->current, entry) != 0) {
    Pal_Mem_free(entry);
    Pal_Mem_free(key);
    Pal_Mem_free(value);
    return Read_Stop;
  }
  return Read_Continue;
}

// A key line starting with c.
static ReadStep readKeyLine(Pal_Properties *store, uint32_t c) {
  size_t end = 0, pos = 0;
  for (;;) {
    if (isEnd(c)) return Read_Continue;
    if (c == '=') {
      if (end == 0) return Read_Stop;
      if (put(store, end, 0) != 0 || put(store, end + 1, 0) != 0) return Read_Stop;
      return readValue(store, end);
    }
    NameStep step = nameUnit(store, &c, &pos, &end);
    if (step == Name_LineEnd) return Read_Continue; // a line without "=": ignored
    if (step == Name_NoMemory) return Read_Stop;
  }
}

// Reads the open file after its byte-order mark; everything added stays.
static void readFile(Pal_Properties *store) {
  store->capacity = kGrowUnits;
  store->parse = (uint16_t *)Pal_Mem_malloc(store->capacity * sizeof *store->parse);
  if (store->parse != nullptr) {
    uint32_t c = nextNonBlank(store);
    for (;;) {
      if (isEnd(c)) break;
      if (c == '#' || c == ';') {
        c = readComment(store, c);
        continue;
      }
      if (c == 0x0A || c == '\\') {
        c = nextNonBlank(store);
        continue;
      }
      ReadStep step = c == '[' ? readHeader(store) : readKeyLine(store, c);
      if (step != Read_Continue) break;
      c = nextNonBlank(store);
    }
  }
  Pal_Mem_free(store->parse);
  store->parse = nullptr;
  store->capacity = 0;
  store->current = nullptr;
  store->escaped = 0;
  (void)File_close(store->file); // read only: nothing to tell
  store->file = nullptr;
}

static void load(Pal_Properties *store) {
  Url *url = nullptr;
  if (fileUrl(store->path, &url) != 0) {
    Error_setIgnoreErrOom();
    return;
  }
  int exists = 0;
  if (File_exists(store->ctx, url, &exists) == 0 && exists &&
      File_open(url, File_Mode_Read | File_Mode_LargeBlocks, &store->file, nullptr, store->ctx) ==
          0) {
    const unsigned char *data = nullptr;
    size_t length = 0;
    store->byteOrder = 1;
    if (File_read(store->file, 2, &data, &length) == 0) {
      if (length >= 2 && data[0] == 0xFF && data[1] == 0xFE) store->byteOrder = 2;
      // A loan that cannot be ended fails the reads below, which keep what
      // they read.
      (void)File_readDone(store->file, length >= 2 ? 2 : length);
    }
    store->readFlag = 1;
    if (length >= 2) {
      readFile(store);
    } else {
      (void)File_close(store->file); // read only: nothing to tell
      store->file = nullptr;
    }
  }
  Url_destroy(url);
}

/* ---- writing the file --------------------------------------------------------------------- */

namespace {

// Streams bytes through the file's write loans.
struct Writer {
  File *file;
  unsigned char *buffer;
  size_t space; // bytes lent
  size_t used;
  int err;
};

} // namespace

static void commit(Writer *w) {
  if (w->buffer != nullptr && w->err == 0) w->err = File_writeDone(w->file, w->used);
  w->buffer = nullptr;
  w->space = w->used = 0;
}

static void putByte(Writer *w, unsigned char b) {
  if (w->err != 0) return;
  if (w->buffer == nullptr || w->used == w->space) {
    commit(w);
    if (w->err != 0) return;
    w->err = File_write(w->file, kLoan, &w->buffer, &w->space);
    if (w->err == 0 && (w->buffer == nullptr || w->space == 0)) w->err = File_Err_Write;
    if (w->err != 0) {
      w->buffer = nullptr;
      return;
    }
  }
  w->buffer[w->used++] = b;
}

static void putUnit(Writer *w, uint32_t unit) {
  putByte(w, (unsigned char)(unit & 0xFF));
  putByte(w, (unsigned char)(unit >> 8));
}

static void putChars(Writer *w, const char *s) {
  for (; *s != 0; s++) putUnit(w, (unsigned char)*s);
}

static void putEscapedUnit(Writer *w, uint32_t unit) {
  static const char hex[] = "0123456789ABCDEF";
  putUnit(w, '\\');
  putUnit(w, 'u');
  for (int shift = 12; shift >= 0; shift -= 4) putUnit(w, (unsigned char)hex[(unit >> shift) & 15]);
}

// Whether a value would not read back as written without escapes.
static int needsEscapes(const uint16_t *value) {
  if (value == nullptr || value[0] == 0) return 0;
  size_t n = (size_t)ustrlen(value);
  if (isBlank(value[0]) || isBlank(value[n - 1])) return 1;
  for (size_t i = 0; i < n; i++) {
    if (value[i] == 0x0A || value[i] == 0x0D || value[i] == 0xFFFF) return 1;
  }
  size_t last = n;
  while (last > 0 && isBlank(value[last - 1])) last--;
  return last > 0 && value[last - 1] == '-';
}

static void putValue(Writer *w, const uint16_t *value, int escaped) {
  if (value == nullptr) return;
  size_t n = (size_t)ustrlen(value);
  if (!escaped) {
    for (size_t i = 0; i < n; i++) putUnit(w, value[i]);
    return;
  }
  size_t first = 0, last = n;
  while (first < n && isBlank(value[first])) first++;
  while (last > first && isBlank(value[last - 1])) last--;
  for (size_t i = 0; i < n; i++) {
    uint16_t c = value[i];
    if (c == '\\') {
      putUnit(w, '\\');
      putUnit(w, '\\');
    } else if (c == 0x0A) {
      putUnit(w, '\\');
      putUnit(w, 'n');
    } else if (c == 0x0D) {
      putUnit(w, '\\');
      putUnit(w, 'r');
    } else if (c == 0xFFFF || (isBlank(c) && (i < first || i >= last)) ||
               (c == '-' && i + 1 == last)) {
      putEscapedUnit(w, c);
    } else {
      putUnit(w, c);
    }
  }
}

// Calls fn for every persistent entry of every persistent section, newest
// first; fn(section, entry or null for the header, data).
template <typename Fn> static void forEachPersistent(Pal_Properties *store, Fn fn) {
  void *s = nullptr;
  while (properties_map_get_next(store->sections, s, &s) == 0 && s != nullptr) {
    Pal_Properties_Section *section = (Pal_Properties_Section *)s;
    if (!section->persistent) continue;
    fn(section, (Pal_Properties_Entry *)nullptr);
    void *e = nullptr;
    while (properties_map_get_next(section->keys, e, &e) == 0 && e != nullptr) {
      Pal_Properties_Entry *entry = (Pal_Properties_Entry *)e;
      if (entry->persistent) fn(section, entry);
    }
  }
}

static int writeStore(Pal_Properties *store, File *file) {
  int escaped = 0;
  forEachPersistent(store, [&](Pal_Properties_Section *, Pal_Properties_Entry *entry) {
    if (entry != nullptr && needsEscapes(entry->value)) escaped = 1;
  });
  Writer w{.file = file, .buffer = nullptr, .space = 0, .used = 0, .err = 0};
  putByte(&w, 0xFF);
  putByte(&w, 0xFE);
  if (escaped) {
    putChars(&w, kEscapeMarker);
    putUnit(&w, 0x0A);
  }
  forEachPersistent(store, [&](Pal_Properties_Section *section, Pal_Properties_Entry *entry) {
    if (entry == nullptr) {
      putUnit(&w, '[');
      putChars(&w, section->name);
      putUnit(&w, ']');
    } else {
      putChars(&w, entry->name);
      putUnit(&w, '=');
      putValue(&w, entry->value, escaped);
    }
    putUnit(&w, 0x0A);
  });
  commit(&w);
  return w.err;
}

// Writes the store to "<path>.tmp" and renames it over the file, so that a
// failure part-way leaves the old file whole. The caller holds the mutex.
static int saveLocked(Pal_Properties *store) {
  if (!store->dirty) return 1;
  if (store->path == nullptr || store->sections == nullptr) return 0;
  size_t n = Pal_strlen(store->path);
  char *tmpPath = (char *)Pal_Mem_malloc(n + 5);
  if (tmpPath == nullptr) return 0;
  memcpy(tmpPath, store->path, n);
  memcpy(tmpPath + n, ".tmp", 5);
  Url *url = nullptr, *tmpUrl = nullptr;
  int err = fileUrl(store->path, &url);
  if (err == 0) err = fileUrl(tmpPath, &tmpUrl);
  Pal_Mem_free(tmpPath);
  File *file = nullptr;
  if (err == 0) err = File_open(tmpUrl, File_Mode_Write, &file, nullptr, store->ctx);
  if (err == 0) {
    err = writeStore(store, file);
    int closeErr = File_close(file);
    if (err == 0) err = closeErr;
    if (err == 0) err = File_rename(store->ctx, tmpUrl, url);
    if (err != 0) (void)File_delete(store->ctx, tmpUrl); // a file left behind is harmless
  }
  Url_destroy(url);
  Url_destroy(tmpUrl);
  if (err != 0) return 0;
  store->dirty = 0;
  return 1;
}

/* ---- creation ----------------------------------------------------------------------------- */

// "<dir>/<name>.dat", the name in Latin-1; null on failure.
static char *makePath(const char *dir, const uint16_t *name) {
  size_t dirLen = Pal_strlen(dir);
  size_t nameLen = name != nullptr ? (size_t)ustrlen(name) : 0;
  int slash = dirLen == 0 || dir[dirLen - 1] != '/';
  char *path = (char *)Pal_Mem_malloc(dirLen + (size_t)slash + nameLen + 5);
  if (path == nullptr) return nullptr;
  char *o = path;
  memcpy(o, dir, dirLen);
  o += dirLen;
  if (slash) *o++ = '/';
  for (size_t i = 0; i < nameLen; i++) *o++ = name[i] > 255 ? '?' : (char)name[i];
  memcpy(o, ".dat", 5);
  return path;
}

Pal_Properties *Pal_Properties_initialise(Kelda_Context *ctx, const uint16_t *name) {
  Pal_Properties *store = (Pal_Properties *)Pal_Mem_calloc(1, sizeof *store);
  if (store == nullptr) return nullptr;
  store->ctx = ctx;
  if (Pal_Thread_mutexInit(ctx, &store->mutex) != 0) {
    Pal_Mem_free(store);
    return nullptr;
  }
  Alien_Context *ac = ctx != nullptr && ctx->core != nullptr ? ctx->core->alienContext : nullptr;
  char *dir = nullptr;
  if (ac != nullptr && AlienConfig_getPropertiesPath(ac, &dir) == 0 && dir != nullptr) {
    store->path = makePath(dir, name);
    if (store->path == nullptr) Error_setIgnoreErrOom();
  }
  if (ac != nullptr) AlienConfig_getPropertiesPathDone(ac, dir);
  if (properties_map_initialise(ctx, &store->sections, properties_map_Key8) != 0) {
    store->sections = nullptr;
    Pal_Properties_finalise(ctx, store);
    return nullptr;
  }
  if (store->path != nullptr) load(store);
  store->dirty = 0;
  return store;
}

void Pal_Properties_finalise(Kelda_Context *ctx, Pal_Properties *store) {
  (void)ctx;
  if (store == nullptr) return;
  // The last chance to keep the run's settings: a store with a file that
  // cannot be written says so rather than lose them unseen.
  if (Pal_Properties_save(store) == 0 && store->path != nullptr && store->dirty)
    Pal_Debug_report("Settings could not be written to %s: this run's changes to them are lost\n", store->path);
  freeSections(store);
  Pal_Mem_free(store->path);
  Pal_Thread_doMutexDestroy(&store->mutex);
  Pal_Mem_free(store);
}

int Pal_Properties_save(Pal_Properties *store) {
  if (store == nullptr || store->sections == nullptr) return 0;
  Pal_Thread_doMutexLock(&store->mutex);
  int result = saveLocked(store);
  Pal_Thread_doMutexUnlock(&store->mutex);
  return result;
}

void Pal_Properties_holdSaves(Pal_Properties *store) {
  if (store == nullptr) return;
  Pal_Thread_doMutexLock(&store->mutex);
  store->held++;
  Pal_Thread_doMutexUnlock(&store->mutex);
}

int Pal_Properties_releaseSaves(Pal_Properties *store) {
  if (store == nullptr) return 0;
  Pal_Thread_doMutexLock(&store->mutex);
  if (store->held > 0) store->held--;
  int result = store->held == 0 ? saveLocked(store) : 1;
  Pal_Thread_doMutexUnlock(&store->mutex);
  return result;
}

/* ---- getters ------------------------------------------------------------------------------ */

// The entry of name in section "default", or null; the caller holds the
// mutex.
static Pal_Properties_Entry *lookup(Pal_Properties *store, const char *name) {
  return findEntry(findSection(store, kDefaultSection), name);
}

static uint16_t *copyOrNull(const uint16_t *s) {
  if (s == nullptr) return nullptr;
  uint16_t *copy = dupUnits(s, (size_t)ustrlen(s));
  if (copy == nullptr) Error_setIgnoreErrOom();
  return copy;
}

uint16_t *Pal_Properties_getString(Kelda_Context *ctx, Pal_Properties *store, const char *name,
                                   const uint16_t *def) {
  (void)ctx;
  if (store == nullptr || store->sections == nullptr || name == nullptr) return copyOrNull(def);
  Pal_Thread_doMutexLock(&store->mutex);
  Pal_Properties_Entry *entry = lookup(store, name);
  uint16_t *result;
  if (entry != nullptr) {
    result = copyOrNull(entry->value);
  } else {
    Error_signalOomIfOom(storeValue(store, name, def, 0));
    result = copyOrNull(def);
  }
  Pal_Thread_doMutexUnlock(&store->mutex);
  return result;
}

int Pal_Properties_hasKey(Kelda_Context *ctx, Pal_Properties *store, const char *name) {
  (void)ctx;
  if (store == nullptr || store->sections == nullptr || name == nullptr) return 0;
  Pal_Thread_doMutexLock(&store->mutex);
  int found = lookup(store, name) != nullptr;
  Pal_Thread_doMutexUnlock(&store->mutex);
  return found;
}

uint32_t Pal_Properties_getInt(Kelda_Context *ctx, Pal_Properties *store, const char *name,
                               uint32_t def) {
  (void)ctx;
  if (store == nullptr || store->sections == nullptr || name == nullptr) return def;
  Pal_Thread_doMutexLock(&store->mutex);
  Pal_Properties_Entry *entry = lookup(store, name);
  uint32_t result = def;
  if (entry != nullptr && entry->value != nullptr) {
    uint32_t value;
    if (Ustring_strToU32(entry->value, nullptr, nullptr, &value)) result = value;
  } else {
    uint16_t text[11];
    formatUnsigned(def, text);
    Error_signalOomIfOom(storeValue(store, name, text, 0));
  }
  Pal_Thread_doMutexUnlock(&store->mutex);
  return result;
}

unsigned char *Pal_Properties_getData(Kelda_Context *ctx, Pal_Properties *store, const char *name,
                                      int *length) {
  (void)ctx;
  if (store == nullptr || store->sections == nullptr || name == nullptr || length == nullptr)
    return nullptr;
  Pal_Thread_doMutexLock(&store->mutex);
  Pal_Properties_Entry *entry = lookup(store, name);
  unsigned char *bytes = nullptr;
  if (entry != nullptr && entry->value != nullptr) {
    size_t n = (size_t)ustrlen(entry->value) / 2;
    if (n != 0 && n <= 0x7FFFFFFF) {
      bytes = (unsigned char *)Pal_Mem_malloc(n);
      if (bytes == nullptr) {
        Error_setIgnoreErrOom();
      } else {
        for (size_t i = 0; i < n; i++) {
          int hi = hexValue(entry->value[2 * i]), lo = hexValue(entry->value[2 * i + 1]);
          bytes[i] = (unsigned char)((hi < 0 ? 0 : hi) << 4 | (lo < 0 ? 0 : lo));
        }
        *length = (int)n;
      }
    }
  }
  Pal_Thread_doMutexUnlock(&store->mutex);
  return bytes;
}

/* ---- setters ------------------------------------------------------------------------------ */

static void setValue(Kelda_Context *ctx, Pal_Properties *store, const char *name,
                     const uint16_t *value, int persist, int type) {
  if (store == nullptr || store->sections == nullptr || name == nullptr) return;
  Pal_Thread_doMutexLock(&store->mutex);
  int err = storeValue(store, name, value, persist);
  Pal_Thread_doMutexUnlock(&store->mutex);
  if (err != 0) {
    Error_signalOomIfOom(err);
    return;
  }
  Pal_Thread_doMutexLock(&store->mutex);
  // A failed write leaves the store dirty: the next set or the final save
  // writes it again, and the final one says when it cannot.
  if (store->held == 0) (void)saveLocked(store);
  Pal_Thread_doMutexUnlock(&store->mutex);
  Pal_Properties_callback(ctx, name, type);
}

void Pal_Properties_setString(Kelda_Context *ctx, Pal_Properties *store, const char *name,
                              const uint16_t *value, int persist) {
  setValue(ctx, store, name, value, persist, Pal_Properties_Change_String);
}

void Pal_Properties_setInt(Kelda_Context *ctx, Pal_Properties *store, const char *name,
                           uint32_t value, int persist) {
  uint16_t text[11];
  formatUnsigned(value, text);
  setValue(ctx, store, name, text, persist, Pal_Properties_Change_Int);
}

void Pal_Properties_setData(Kelda_Context *ctx, Pal_Properties *store, const char *name,
                            const unsigned char *bytes, int length, int persist) {
  if (length < 0 || (length > 0 && bytes == nullptr)) return;
  uint16_t *text = (uint16_t *)Pal_Mem_malloc(4 * (size_t)length + 2);
  if (text == nullptr) return;
  Ustring_escapeBytesToUnicode(bytes, text, (size_t)length);
  setValue(ctx, store, name, text, persist, Pal_Properties_Change_Data);
  Pal_Mem_free(text);
}
