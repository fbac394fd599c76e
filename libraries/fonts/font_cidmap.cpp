// CMaps and charsets: binary and text files, the predefined encodings, and
// the conversion of byte strings.
#include "libraries/fonts/font_cidmap.h"

#include <string.h>

#include "libraries/files/file.h"
#include "libraries/streams/file_stream.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font.h"
#include "libraries/fonts/font_context.h"
#include "libraries/fonts/font_pslex.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/streams/estream.h"
#include "libraries/streams/zlib_glue.h"
#include "libraries/strings/codepages/uconv.h"

namespace {

// Bounds the recursion loadNamed, readBinary or loadText, loadParent, loadNamed; a ninth nested
// CMap is refused with Error_CMap_Unknown.
const int kMaxChain = 8;

// The names of the CMaps being loaded, outermost first (lower case).
struct Chain {
  // 68 bytes hold the longest name isPlainName lets through (64) and its NUL, so loadNamed can
  // copy without measuring again.
  char names[kMaxChain][68];
  int depth;
};

bool isNameByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

// CMap names come from documents: only plain file names of [A-Za-z0-9._-],
// 1 to 64 bytes, not starting with ".", may reach the file system.
bool isPlainName(const char *name) {
  // The 64-byte limit is what the fixed buffers of loadNamed and the 96 bytes in openCMapFile are
  // built on; raise it and those must grow too. Separators are refused by isNameByte, so the name
  // cannot leave the CMap directory.
  size_t n = Pal_strlen(name);
  if (n == 0 || n > 64 || name[0] == '.') return false;
  for (size_t i = 0; i < n; i++)
    if (!isNameByte(name[i])) return false;
  return true;
}

// Changes ASCII letters only and writes the NUL; out must have room for the whole name, which
// loadNamed ensures by calling isPlainName first.
void lowerInto(char *out, const char *name) {
  size_t i = 0;
  for (; name[i]; i++) out[i] = (name[i] >= 'A' && name[i] <= 'Z') ? (char)(name[i] + 32) : name[i];
  out[i] = 0;
}

// Opens fileName (a plain name) in the binary (binary != 0) or text CMap
// directory. 0, 1, or the file service's error (the file is absent).
int openCMapFile(Kelda_Context *ctx, int binary, const char *fileName, EStream **stream) {
  *stream = nullptr;
  // May be null. Then a configured directory is taken as a host path, and without a configured one
  // there is nowhere to look.
  const Url *base = Font_getLibrary(ctx);
  // Owned here once fetched, so it has to be freed on each way out below.
  uint16_t *setting = nullptr;
  if (ctx && ctx->properties)
    setting = Pal_Properties_getString(ctx, ctx->properties, binary ? "Fonts_Bincmaps" : "Fonts_Cmaps",
                                       nullptr);
  Url *url = nullptr;
  if (setting && setting[0]) {
    size_t n = 0;
    while (setting[n]) n++;
    size_t nameLength = Pal_strlen(fileName);
    static const char kRoot[] = "file://root";
    // Worst case: 11 units of root, a "/" after it, n units of setting, a "/" before the name, the
    // name and the NUL, which is n + nameLength + 14. sizeof kRoot counts its own NUL, so the sum
    // allocates one unit more than that.
    uint16_t *text = (uint16_t *)Pal_Mem_malloc((n + nameLength + sizeof kRoot + 3) * sizeof(uint16_t));
    if (text == nullptr) {
      Pal_Mem_free(setting);
      return Error_OutOfMemory;
    }
    size_t o = 0;
    // A path of the host's file system (always so when absolute, as the
    // host gives it); a relative one with a fonts directory becomes that
    // URL's path instead.
    int host = base == nullptr || setting[0] == '/' || setting[0] == '\\';
    if (host) {
      for (const char *r = kRoot; *r; r++) text[o++] = (uint16_t)*r;
      if (setting[0] != '/' && setting[0] != '\\') text[o++] = '/';
    }
    // Backslashes become slashes, so a setting such as "\fonts\cmaps" gives the path
    // "/fonts/cmaps/" and the test for a closing slash has one character to look for.
    for (size_t i = 0; i < n; i++) text[o++] = setting[i] == '\\' ? (uint16_t)'/' : setting[i];
    if (text[o - 1] != '/') text[o++] = '/';
    for (size_t i = 0; i < nameLength; i++) text[o++] = (uint8_t)fileName[i];
    text[o] = 0;
    if (host) url = Url_createPrivate(text);
    else {
      url = Url_copy(base);
      // A half-altered copy must not be opened, so it is dropped, and the null url is reported as
      // lack of memory below.
      if (url && !Url_alterSegment(url, Url_Path, text)) {
        Url_destroy(url);
        url = nullptr;
      }
    }
    Pal_Mem_free(text);
    Pal_Mem_free(setting);
    if (url == nullptr) return Error_OutOfMemory;
  } else {
    Pal_Mem_free(setting);
    // With neither a setting nor a fonts library the file counts as absent, which lets loadNamed
    // go on to its next source.
    if (base == nullptr) return File_Err_Open;
    // The longest content is "bincmaps/" (9), a 64-byte name, ".dat" and the NUL: 78 bytes.
    char relative[96];
    const char *dir = binary ? "bincmaps/" : "cmaps/";
    Pal_strcpy(relative, dir);
    Pal_strcat(relative, fileName);
    url = Font_Local_resolveName(base, relative);
    if (url == nullptr) return Error_OutOfMemory;
  }
  File *file = nullptr;
  int error = File_open(url, File_Mode_Read, &file, nullptr, ctx);
  Url_destroy(url);
  if (error) return error;
  error = EStream_createFromFs(file, stream, 0, 1);
  // When no stream was made, the open file still belongs to this function.
  if (error) (void)File_close(file); // read only: nothing to tell
  return error;
}

// ---- Reading bytes of a binary file.

struct Reader {
  // Borrowed. readBinary and readBinaryCharset switch it to the inflating stream partway, so the
  // same calls read the plain header and then the packed body.
  EStream *s;
  // Keeps the first failure; later reads do not overwrite it. Callers may therefore leave their
  // loops on a false result and pick the reason up once at the end.
  int error;
  bool byte(int *out) {
    int c = EStream_getByte(s);
    // -2 means the buffer has run dry, not that the data has ended: refill it and take the first
    // new byte. Other negative values count as the end.
    if (c == -2) c = EStream_fillBuffer(s, 0) > 0 ? *s->cursor++ : -1;
    if (c < 0) {
      if (error == 0) {
        // An error of the stream itself takes precedence over the plain "ended too early".
        int e = s->lastError;
        error = e ? e : Error_CMap_Truncated;
      }
      return false;
    }
    *out = c;
    return true;
  }
  bool u16(uint32_t *out) {
    int a, b;
    if (!byte(&a) || !byte(&b)) return false;
    *out = (uint32_t)(a << 8 | b);
    return true;
  }
  bool bytes(uint8_t *out, int n) {
    for (int i = 0; i < n; i++) {
      int c;
      if (!byte(&c)) return false;
      out[i] = (uint8_t)c;
    }
    return true;
  }
  // A NUL-terminated text of at most limit bytes, NUL included.
  bool text(char *out, int limit, int missingNul) {
    // The limit counts the NUL, so limit 32 accepts 31 characters. Text without a NUL within the
    // limit fails with missingNul, while the end of the data reports the error set by byte().
    for (int i = 0; i < limit; i++) {
      int c;
      if (!byte(&c)) return false;
      out[i] = (char)c;
      if (c == 0) return true;
    }
    error = missingNul;
    return false;
  }
};

// ---- Tables and ranges.

int compareKey(const uint8_t *key, const Font_CMap_Range *r) {
  // Six bytes can be compared whatever the code length, because addRange pads low with 00 and high
  // with FF. A range 81 30 81 to 81 30 84 is stored as 813081000000 to 813084FFFFFF, so the window
  // 81 30 82 39 00 00 falls inside it and the bytes after the code have no influence.
  if (memcmp(key, r->low, 6) < 0) return -1;
  if (memcmp(key, r->high, 6) > 0) return 1;
  return 0;
}

// For ranges that do not overlap, placing the low end of a against b gives their ascending order,
// the one convertChar's binary search needs.
int compareRanges(const void *a, const void *b) {
  return compareKey(((const Font_CMap_Range *)a)->low, (const Font_CMap_Range *)b);
}

// Codes of one or two bytes go into flat tables indexed by the code, other lengths into the range
// array. After the last call sortRanges must run, since the array is filled in file order. On
// failure the CMap stays valid for Font_CMap_destroy.
int addRange(Font_CMap *cm, int length, const uint8_t *low, const uint8_t *high, uint32_t cid) {
  if (length == 1 || length == 2) {
    uint32_t lo = length == 1 ? low[0] : (uint32_t)(low[0] << 8 | low[1]);
    uint32_t hi = length == 1 ? high[0] : (uint32_t)(high[0] << 8 | high[1]);
    uint16_t **table = length == 1 ? &cm->oneByte : &cm->twoByte;
    // Tables are made on first use and zeroed: 0 stands for "no mapping", and a null table tells
    // convertChar that the CMap has no codes of that length.
    if (*table == nullptr) {
      *table = (uint16_t *)Pal_Mem_calloc(length == 1 ? 256 : 65536, sizeof(uint16_t));
      if (*table == nullptr) return Error_OutOfMemory;
    }
    // Later entries overwrite earlier ones, CIDs wrap at 16 bits, and a range with high below low
    // adds nothing. Low 20, high 22 and CID 100 set entries 0x20, 0x21 and 0x22 to 100, 101 and
    // 102.
    for (uint32_t c = lo; c <= hi; c++) (*table)[c] = (uint16_t)(cid + (c - lo));
    return 0;
  }
  if (cm->count == cm->capacity) {
    int capacity = cm->capacity ? cm->capacity * 2 : 1024;
    Font_CMap_Range *grown =
        (Font_CMap_Range *)Pal_Mem_realloc(cm->ranges, (size_t)capacity * sizeof(Font_CMap_Range));
    // The old array is still held by cm->ranges here, so the caller's destroy frees it.
    if (grown == nullptr) return Error_OutOfMemory;
    cm->ranges = grown;
    cm->capacity = capacity;
  }
  Font_CMap_Range *r = &cm->ranges[cm->count++];
  // The padding has to come before the copies, which overwrite just the leading bytes of the code;
  // compareKey depends on it.
  memset(r->low, 0, 6);
  memset(r->high, 0xFF, 6);
  memcpy(r->low, low, (size_t)length);
  memcpy(r->high, high, (size_t)length);
  r->length = (uint16_t)length;
  r->cid = (uint16_t)cid;
  return 0;
}

void sortRanges(Font_CMap *cm) {
  if (cm->count > 1) Pal_qsort(cm->ranges, (size_t)cm->count, sizeof(Font_CMap_Range), compareRanges);
}

// Looks the 6-byte window up; *length 0 when nothing matched.
void convertChar(const Font_CMap *cm, const uint8_t *window, uint32_t *cid, int *length) {
  *cid = 0;
  *length = 0;
  // This result stands unless a table or range below replaces it. CMaps made for the Identity
  // names have none, so there each pair of bytes is its own CID.
  if (cm->identity) {
    *cid = (uint32_t)(window[0] << 8 | window[1]);
    *length = 2;
  }
  if (cm->oneByte) {
    *cid = cm->oneByte[window[0]];
    *length = 1;
    // CID 0 does not end the search, but *length stays set. If 0x41 is unmapped as one byte and
    // 0x41 0x42 as two, the result is CID 0 with length 2, so the caller skips both bytes.
    if (*cid) return;
  }
  if (cm->twoByte) {
    *cid = cm->twoByte[window[0] << 8 | window[1]];
    *length = 2;
    if (*cid) return;
  }
  if (cm->count) {
    int lo = 0, hi = cm->count - 1;
    // Needs the order made by sortRanges. Without a match *cid and *length keep what the tables
    // above left in them.
    while (lo <= hi) {
      int mid = lo + (hi - lo) / 2;
      int c = compareKey(window, &cm->ranges[mid]);
      if (c < 0) hi = mid - 1;
      else if (c > 0) lo = mid + 1;
      else {
        const Font_CMap_Range *r = &cm->ranges[mid];
        uint64_t difference = 0;
        // The offset is that of big-endian numbers, with a carry between bytes: from low 00 00 FF
        // to window 00 01 02 the steps give 0, 1, then 256 + 2 - 255 = 3. The window is not below
        // low here, so no step goes negative.
        for (int i = 0; i < r->length; i++) difference = difference * 256 + window[i] - r->low[i];
        *length = r->length;
        *cid = (uint32_t)(r->cid + difference);
        return;
      }
    }
  }
}

// The lookup of a CMap, falling back on its usecmap chain for CID 0.
void lookup(const Font_CMap *cm, const uint8_t *window, uint32_t *cid, int *length) {
  // The child's own mapping wins. Each parent that is asked overwrites the length as well as the
  // CID, so for a code that none of them maps, the length is the one left by the last parent.
  convertChar(cm, window, cid, length);
  for (const Font_CMap *p = cm->parent; *cid == 0 && p; p = p->parent) convertChar(p, window, cid, length);
}

Font_CMap *newTableCMap() {
  // Zeroed memory matters: Font_CMap_destroy can then run on a CMap at whatever stage loading
  // fails.
  Font_CMap *cm = (Font_CMap *)Pal_Mem_calloc(1, sizeof(Font_CMap));
  if (cm) cm->kind = Font_CMap_Kind_Table;
  return cm;
}

// ---- Charsets.

int loadCharsetFile(Kelda_Context *ctx, const char *ordering, Font_Charset **charset);

int loadCharsetFor(Kelda_Context *ctx, const Font_CIDSystemInfo *info, const char *ordering,
                   Font_CMap *cm) {
  // A null info means a parent in a usecmap chain, which gets no charset of its own. A charset
  // already present must be kept, as Font_Charset_load would first overwrite the pointer with
  // null.
  if (info == nullptr || cm->charset) return 0;
  return Font_Charset_load(ctx, ordering, &cm->charset);
}

// Token helpers for the text forms.
struct Tokens {
  PSType1_ObjectStream *os;
  // The current token, owned by this struct until next() replaces it or take() hands it over.
  // There is no destructor, so each user destroys t and os at its end.
  PSType1_Object *t;
  int error;

  // Takes the next token into t (destroying the last); false at the end.
  bool next() {
    PSType1_Object_destroy(t);
    t = PSType1_ObjectStream_next(os);
    if (t == nullptr) {
      int e = PSType1_ObjectStream_lastError(os);
      // Running out of tokens is an error, as a complete CMap is left at endcmap before its stream
      // ends. An error set earlier by the parser is kept.
      if (error == 0) error = e ? e : Error_CMap_Truncated;
      return false;
    }
    return true;
  }
  // A token the caller keeps; null at the end (error set).
  PSType1_Object *take() {
    if (!next()) return nullptr;
    PSType1_Object *o = t;
    // Clearing t passes ownership on; otherwise the following next() would destroy the token the
    // caller still uses.
    t = nullptr;
    return o;
  }
  bool skipTo(const char *name) {
    while (next())
      if (PSType1_Object_hasName(t, name)) return true;
    return false;
  }
};

// Nulls the pointers as well, so the clean-up at the end of the parsers can destroy the same
// variables again after an early exit.
void release(PSType1_Object **a, PSType1_Object **b, PSType1_Object **c) {
  PSType1_Object_destroy(*a);
  PSType1_Object_destroy(*b);
  PSType1_Object_destroy(*c);
  *a = *b = *c = nullptr;
}

bool isString(const PSType1_Object *o) { return o && o->type == PSType1_Object_String; }

// Call only after shortCode has accepted the token; it reads one byte or two and ignores the
// length beyond that.
uint32_t bigEndian(const PSType1_Object *o) {
  return o->length == 1 ? o->bytes[0] : (uint32_t)(o->bytes[0] << 8 | o->bytes[1]);
}

bool shortCode(const PSType1_Object *o) { return o->length == 1 || o->length == 2; }

int parseCharsetText(EStream *stream, Font_Charset *cs) {
  // Codes the text does not list map to themselves. A binary charset differs: its unlisted entries
  // stay 0, which Font_CMap_toCharacterCode turns into U+FFFD.
  for (uint32_t i = 0; i < 65536; i++) cs->table[i] = (uint16_t)i;
  Tokens tk = {nullptr, nullptr, 0};
  if (PSType1_ObjectStream_createFromEStream(stream, &tk.os)) return Error_OutOfMemory;
  int error = 0;
  PSType1_Object *a = nullptr, *b = nullptr, *c = nullptr;
  if (!tk.skipTo("begincmap")) error = tk.error;
  while (error == 0) {
    if (!tk.next()) {
      error = tk.error;
      break;
    }
    if (PSType1_Object_hasName(tk.t, "endcmap")) break;
    if (PSType1_Object_hasName(tk.t, "beginbfchar")) {
      for (;;) {
        if ((a = tk.take()) == nullptr) break;
        // The type test keeps a string whose bytes happen to spell "endbfchar" from closing the
        // block.
        if (PSType1_Object_hasName(a, "endbfchar") && !isString(a)) break;
        if ((b = tk.take()) == nullptr) break;
        if (!isString(a) || !isString(b)) {
          tk.error = Error_CMap_BadBfChar;
          break;
        }
        // Pairs with a longer code or a longer destination, such as several characters for one
        // code, are skipped without an error and the entry keeps its former value.
        if (shortCode(a) && shortCode(b)) cs->table[bigEndian(a)] = (uint16_t)bigEndian(b);
        PSType1_Object_destroy(a);
        PSType1_Object_destroy(b);
        a = b = nullptr;
      }
    } else if (PSType1_Object_hasName(tk.t, "beginbfrange")) {
      for (;;) {
        if ((a = tk.take()) == nullptr) break;
        if (PSType1_Object_hasName(a, "endbfrange") && !isString(a)) break;
        if ((b = tk.take()) == nullptr || (c = tk.take()) == nullptr) break;
        if (PSType1_Object_hasName(c, "[") && c->type == PSType1_Object_Name) {
          // An array of destinations: the first one stands for the range.
          PSType1_Object_destroy(c);
          if ((c = tk.take()) == nullptr) break;
          // An empty array is closed at once, leaving "]" in c, and is then refused by the string
          // test below with Error_CMap_BadBfRange.
          bool closed = PSType1_Object_hasName(c, "]") && c->type == PSType1_Object_Name;
          while (!closed) {
            if (!tk.next()) break;
            if (PSType1_Object_hasName(tk.t, "]") && tk.t->type == PSType1_Object_Name) closed = true;
            else if (tk.t->length < 2) {
              tk.error = Error_CMap_Truncated;
              break;
            }
          }
          if (!closed) break;
        }
        if (!isString(a) || !isString(b) || !isString(c)) {
          tk.error = Error_CMap_BadBfRange;
          break;
        }
        if (shortCode(a) && shortCode(b) && shortCode(c)) {
          uint32_t lo = bigEndian(a), hi = bigEndian(b), dst = bigEndian(c);
          // lo and hi are at most 0xFFFF, so the index stays inside the table; destinations wrap
          // at 16 bits. <20> <22> <0041> sets entries 0x20 to 0x22 to 0x41, 0x42 and 0x43.
          for (uint32_t code = lo; code <= hi; code++) cs->table[code] = (uint16_t)(dst + (code - lo));
        }
        PSType1_Object_destroy(a);
        PSType1_Object_destroy(b);
        PSType1_Object_destroy(c);
        a = b = c = nullptr;
      }
    }
    // Reached after a clean block end and after a failure alike; it frees the closing operator in
    // a or whatever tokens the failure left, before tk.error decides whether to go on.
    release(&a, &b, &c);
    error = tk.error;
  }
  PSType1_Object_destroy(a);
  PSType1_Object_destroy(b);
  PSType1_Object_destroy(c);
  PSType1_Object_destroy(tk.t);
  PSType1_ObjectStream_destroy(tk.os);
  return error;
}

// Layout: 8 bytes of magic, a 16-bit count, then that many 16-bit values, where the index is the
// CID. The table must arrive zeroed, since entries from n on are not written.
int readBinaryCharset(EStream *stream, Font_Charset *cs) {
  Reader rd = {stream, 0};
  uint8_t magic[8];
  if (!rd.bytes(magic, 8)) return rd.error;
  bool packed = memcmp(magic, "BINCMAP2", 8) == 0;
  if (!packed && memcmp(magic, "BINCMAP0", 8) != 0) return Error_CMap_BadMagic;
  uint32_t n = 0;
  if (!rd.u16(&n)) return rd.error;
  EStream *inflated = nullptr;
  if (packed) {
    // The count lies outside the compressed data, so the inflater may be created only after it has
    // been read.
    int e = EStream_createInflate(stream, &inflated);
    if (e) return e;
    rd.s = inflated;
  }
  uint32_t previous = 0;
  for (uint32_t j = 0; j < n; j++) {
    uint32_t v = 0;
    if (!rd.u16(&v)) break;
    // Packed values hold the gap to the previous one, less 1: stored 5, 0, 2 stand for 5, 6, 9.
    // The mask lets a value lower than its predecessor be stored as a wrapped gap.
    if (packed && j > 0) v = (v + previous + 1) & 0xFFFF;
    cs->table[j] = (uint16_t)v;
    previous = v;
  }
  EStream_destroy(inflated);
  // A short file leaves the table partly filled, with the error set; loadCharsetFile then throws
  // the table away.
  return rd.error;
}

// Only the start of the ordering counts: "Japan1" leads to adobe-japan1-ucs2.dat. Other orderings,
// null included, succeed without a charset. If the file is in neither directory the error is
// returned, and the CMap being loaded fails with it.
int loadCharsetFile(Kelda_Context *ctx, const char *ordering, Font_Charset **charset) {
  static const char *const kPrefixes[4][2] = {{"CNS", "cns"}, {"GB", "gb"}, {"Japan", "japan"}, {"Korea", "korea"}};
  const char *word = nullptr;
  for (int i = 0; i < 4 && ordering && word == nullptr; i++)
    if (Pal_strncmp(ordering, kPrefixes[i][0], Pal_strlen(kPrefixes[i][0])) == 0) word = kPrefixes[i][1];
  if (word == nullptr) return 0;
  char fileName[32];
  Pal_strcpy(fileName, "adobe-");
  Pal_strcat(fileName, word);
  Pal_strcat(fileName, "1-ucs2.dat");
  EStream *stream = nullptr;
  int binary = 1;
  int error = openCMapFile(ctx, 1, fileName, &stream);
  // The file has the same name in both directories, so the directory it was found in decides which
  // parser runs. Lack of memory is no sign of absence and ends the search.
  if (error && error != Error_OutOfMemory) {
    binary = 0;
    error = openCMapFile(ctx, 0, fileName, &stream);
  }
  if (error) return error;
  Font_Charset *cs = (Font_Charset *)Pal_Mem_calloc(1, sizeof(Font_Charset));
  if (cs == nullptr) error = Error_OutOfMemory;
  else if (binary) error = readBinaryCharset(stream, cs);
  else error = parseCharsetText(stream, cs);
  EStream_destroy(stream);
  // A file that is found but cannot be read gives no charset.
  if (error) {
    Pal_Mem_free(cs);
    return 0;
  }
  *charset = cs;
  return 0;
}

// ---- Loading CMaps.

int loadNamed(Kelda_Context *ctx, const Font_CIDSystemInfo *info, const char *name, EStream *toUnicode,
              Chain *chain, Font_CMap **out);

// The parent becomes the property of cm and is freed with it. It is loaded with a null info, hence
// without a charset; the charset is looked up in the child only. If the parent cannot be loaded,
// the child fails too.
int loadParent(Kelda_Context *ctx, Font_CMap *cm, const char *name, Chain *chain) {
  size_t n = Pal_strlen(name);
  cm->usecmap = (char *)Pal_Mem_malloc(n + 1);
  if (cm->usecmap == nullptr) return Error_OutOfMemory;
  memcpy(cm->usecmap, name, n + 1);
  return loadNamed(ctx, nullptr, name, nullptr, chain, &cm->parent);
}

int loadText(Kelda_Context *ctx, const Font_CIDSystemInfo *info, EStream *stream, Chain *chain,
             Font_CMap **out) {
  Font_CMap *cm = newTableCMap();
  if (cm == nullptr) return Error_OutOfMemory;
  Tokens tk = {nullptr, nullptr, 0};
  if (PSType1_ObjectStream_createFromEStream(stream, &tk.os)) {
    Font_CMap_destroy(cm);
    return Error_OutOfMemory;
  }
  int error = 0;
  // The operand comes before its operator, as in "/Name usecmap", so the first loop has to keep
  // the token before the current one.
  PSType1_Object *prev = nullptr, *a = nullptr, *b = nullptr, *c = nullptr;
  bool ordered = false, ended = false;
  if (!tk.skipTo("begincmap")) error = tk.error;
  // Up to the ordering: usecmap and /Ordering.
  while (error == 0 && !ordered) {
    if (!tk.next()) {
      error = tk.error;
      break;
    }
    // Only the first usecmap counts, and only ahead of /Ordering, because the loop for the
    // mappings does not look for it.
    if (PSType1_Object_hasName(tk.t, "usecmap") && tk.t->type == PSType1_Object_Name && prev &&
        prev->type == PSType1_Object_Literal && cm->usecmap == nullptr) {
      error = loadParent(ctx, cm, (const char *)prev->bytes, chain);
    } else if (PSType1_Object_hasName(tk.t, "Ordering") && tk.t->type == PSType1_Object_Literal) {
      if (!tk.next()) {
        error = tk.error;
        break;
      }
      // 31 bytes and a NUL are the same limit readBinary sets for this field. A NUL inside is
      // refused because the ordering is used as a C string from here on.
      if (!isString(tk.t) || tk.t->length > 31 || memchr(tk.t->bytes, 0, tk.t->length)) {
        error = Error_CMap_BadOrdering;
        break;
      }
      memcpy(cm->ordering, tk.t->bytes, tk.t->length + 1);
      ordered = true;
      error = loadCharsetFor(ctx, info, cm->ordering, cm);
    }
    // The current token moves into prev and t is cleared, so the next call of next() does not
    // destroy it.
    PSType1_Object_destroy(prev);
    prev = tk.t;
    tk.t = nullptr;
  }
  // The mappings, up to endcmap.
  while (error == 0 && !ended) {
    if (!tk.next()) {
      error = tk.error;
      break;
    }
    // Operators are plain names; strings, numbers and literals between the blocks are passed over.
    if (tk.t->type != PSType1_Object_Name) continue;
    if (PSType1_Object_hasName(tk.t, "endcmap")) ended = true;
    else if (PSType1_Object_hasName(tk.t, "begincidchar")) {
      for (;;) {
        if ((a = tk.take()) == nullptr) break;
        if (a->type == PSType1_Object_Name && PSType1_Object_hasName(a, "endcidchar")) break;
        if ((b = tk.take()) == nullptr) break;
        if (!isString(a) || b->type != PSType1_Object_Integer) {
          tk.error = Error_CMap_BadCidChar;
          break;
        }
        // Six bytes is the width of the range keys and of the lookup window.
        if (a->length > 6) {
          tk.error = Error_CMap_CodeLength;
          break;
        }
        // A single character is a range whose two ends are equal.
        int e = addRange(cm, (int)a->length, a->bytes, a->bytes, (uint32_t)b->value);
        if (e) {
          tk.error = e;
          break;
        }
        PSType1_Object_destroy(a);
        PSType1_Object_destroy(b);
        a = b = nullptr;
      }
      error = tk.error;
    } else if (PSType1_Object_hasName(tk.t, "begincidrange")) {
      for (;;) {
        if ((a = tk.take()) == nullptr) break;
        if (a->type == PSType1_Object_Name && PSType1_Object_hasName(a, "endcidrange")) break;
        if ((b = tk.take()) == nullptr || (c = tk.take()) == nullptr) break;
        if (!isString(a) || !isString(b) || c->type != PSType1_Object_Integer) {
          tk.error = Error_CMap_BadCidRange;
          break;
        }
        if (a->length > 6 || b->length > 6) {
          tk.error = Error_CMap_CodeLength;
          break;
        }
        // addRange takes one length for both ends, so they have to agree.
        if (a->length != b->length) {
          tk.error = Error_CMap_BadCidRange;
          break;
        }
        int e = addRange(cm, (int)a->length, a->bytes, b->bytes, (uint32_t)c->value);
        if (e) {
          tk.error = e;
          break;
        }
        PSType1_Object_destroy(a);
        PSType1_Object_destroy(b);
        PSType1_Object_destroy(c);
        a = b = c = nullptr;
      }
      error = tk.error;
    }
    release(&a, &b, &c);
  }
  PSType1_Object_destroy(prev);
  PSType1_Object_destroy(a);
  PSType1_Object_destroy(b);
  PSType1_Object_destroy(c);
  PSType1_Object_destroy(tk.t);
  PSType1_ObjectStream_destroy(tk.os);
  if (error) {
    Font_CMap_destroy(cm);
    return error;
  }
  sortRanges(cm);
  *out = cm;
  return 0;
}

// Applies the deltas of a packed block entry of code length L (1 or 2).
struct Deltas {
  // The bases added to the next entry's CID and code. They start at 0 in each block and do not
  // carry over to the next one.
  uint32_t cidBase, codeBase;
};

// After the magic come the ordering and the usecmap name, both uncompressed, then the blocks,
// which in the packed form are deflated. The parent is loaded between the two, so its errors end
// the work before the mappings are read.
int readBinary(Kelda_Context *ctx, const Font_CIDSystemInfo *info, EStream *stream, Chain *chain,
               Font_CMap **out) {
  Reader rd = {stream, 0};
  uint8_t magic[8];
  if (!rd.bytes(magic, 8)) return rd.error;
  bool packed = memcmp(magic, "BINCMAP3", 8) == 0;
  if (!packed && memcmp(magic, "BINCMAP1", 8) != 0) return Error_CMap_BadMagic;
  Font_CMap *cm = newTableCMap();
  if (cm == nullptr) return Error_OutOfMemory;
  char usecmap[65];
  int error = 0;
  EStream *inflated = nullptr;
  if (!rd.text(cm->ordering, 32, Error_CMap_BadName)) error = rd.error;
  if (error == 0) error = loadCharsetFor(ctx, info, cm->ordering, cm);
  if (error == 0 && !rd.text(usecmap, 65, Error_CMap_BadName)) error = rd.error;
  // An empty name means the CMap has no parent.
  if (error == 0 && usecmap[0]) error = loadParent(ctx, cm, usecmap, chain);
  if (error == 0 && packed) {
    error = EStream_createInflate(stream, &inflated);
    rd.s = inflated;
  }
  while (error == 0) {
    uint32_t count = 0;
    int header = 0;
    if (!rd.u16(&count)) break;
    // A block with a count of 0 ends the mappings; data that stops without one is an error through
    // rd.error.
    if (count == 0) break;
    if (!rd.byte(&header)) break;
    bool range = (header & 0x80) != 0;
    // The low three bits give the code length for the whole block and the top bit tells ranges
    // from single codes.
    int length = header & 7;
    uint32_t mask = length == 1 ? 0xFF : 0xFFFF;
    Deltas d = {0, 0};
    for (uint32_t i = 0; i < count && error == 0; i++) {
      uint32_t cid = 0;
      uint8_t low[8] = {0}, high[8] = {0};
      if (!rd.u16(&cid) || !rd.bytes(low, length) || (range && !rd.bytes(high, length))) break;
      if (!range) memcpy(high, low, (size_t)length);
      // Only codes of one or two bytes are stored as deltas; longer ones are given in full even in
      // a packed file.
      if (packed && length >= 1 && length <= 2) {
        uint32_t lo = length == 1 ? low[0] : (uint32_t)(low[0] << 8 | low[1]);
        uint32_t hi = length == 1 ? high[0] : (uint32_t)(high[0] << 8 | high[1]);
        cid = (cid + d.cidBase) & 0xFFFF;
        // Single codes are stored as the gap after the previous one: 20, 00, 00 in a block stand
        // for 0x20, 0x21 and 0x22. The mask keeps the sum within the code length.
        lo = (lo + d.codeBase) & mask;
        if (range) {
          // The high end is stored as its distance from the low end, less 1. Low 20 and stored
          // high 1F give 0x20 + 0x1F + 1 = 0x40, and the next code then counts from 0x41.
          hi = (lo + hi + 1) & mask;
          d.codeBase = (hi + 1) & mask;
          d.cidBase = (cid + (hi - lo)) & 0xFFFF;
        } else {
          hi = lo;
          d.codeBase = (lo + 1) & mask;
          d.cidBase = (cid + 1) & 0xFFFF;
        }
        if (length == 1) {
          low[0] = (uint8_t)lo;
          high[0] = (uint8_t)hi;
        } else {
          low[0] = (uint8_t)(lo >> 8), low[1] = (uint8_t)lo;
          high[0] = (uint8_t)(hi >> 8), high[1] = (uint8_t)hi;
        }
      }
      error = addRange(cm, length, low, high, cid);
    }
    if (rd.error) break;
  }
  // Failed reads merely leave the loops above; here their error becomes the result.
  if (error == 0) error = rd.error;
  EStream_destroy(inflated);
  if (error) {
    Font_CMap_destroy(cm);
    return error;
  }
  sortRanges(cm);
  *out = cm;
  return 0;
}

// The rules are tried in order and the first hit decides, so "UniGB-UCS2-H" gets 2 from the first
// one. The comparison is case-sensitive and uses the name as given, not the lower-case one used
// for files. 0 means the name is not known.
int predefinedKind(const char *name) {
  struct Rule {
    int match; // 0 contains, 1 begins with, 2 equals
    const char *text;
    int kind;
  };
  static const Rule kRules[] = {
      {0, "-UCS2-", 2},        {1, "GB-EUC-", 38},     {1, "GBpc-EUC-", 38}, {1, "GBK-EUC-", 38},
      {1, "ETen-B5-", 37},     {1, "ETenms-B5-", 37},  {1, "B5pc-", 37},     {1, "90ms-RKSJ-", 34},
      {1, "90msp-RKSJ-", 34},  {2, "H", 35},           {2, "V", 35},         {2, "EUC-H", 36},
      {2, "EUC-V", 36},        {0, "-RKSJ-", 34},      {0, "-UHC-", 33},
  };
  for (const Rule &r : kRules) {
    bool hit = r.match == 0   ? Pal_strstr(name, r.text) != nullptr
               : r.match == 1 ? Pal_strncmp(name, r.text, Pal_strlen(r.text)) == 0
                              : Pal_strcmp(name, r.text) == 0;
    if (hit) return r.kind;
  }
  return 0;
}

// Sources in order: the Identity names, a binary file, a text file, the predefined names. A file
// therefore overrides a predefined encoding of the same name. *out is set only on success, and the
// caller owns the result.
int loadNamed(Kelda_Context *ctx, const Font_CIDSystemInfo *info, const char *name, EStream *toUnicode,
              Chain *chain, Font_CMap **out) {
  *out = nullptr;
  if (name == nullptr) return Error_CMap_Unknown;
  if (Pal_strcmp(name, "Identity-H") == 0 || Pal_strcmp(name, "Identity-V") == 0) {
    Font_CMap *cm = newTableCMap();
    if (cm == nullptr) return Error_OutOfMemory;
    cm->identity = 1;
    int error = info ? Font_Charset_load(ctx, info->ordering, &cm->charset) : 0;
    // toUnicode is a fallback for the Identity names alone, used when the ordering has yielded no
    // charset.
    if (error == 0 && cm->charset == nullptr && toUnicode) error = Font_Charset_loadFromEStream(toUnicode, &cm->charset);
    if (error) {
      Font_CMap_destroy(cm);
      return error;
    }
    *out = cm;
    return 0;
  }
  if (!isPlainName(name)) return Error_CMap_Unknown;
  char lower[68];
  lowerInto(lower, name);
  // A usecmap chain ends at 8 CMaps and never names one of its own again.
  if (chain->depth >= kMaxChain) return Error_CMap_Unknown;
  // Compared in lower case, as the file names are, so a loop is found even if the names in it
  // differ in case.
  for (int i = 0; i < chain->depth; i++)
    if (Pal_strcmp(chain->names[i], lower) == 0) return Error_CMap_Unknown;
  Pal_strcpy(chain->names[chain->depth++], lower);
  char fileName[72];
  Pal_strcpy(fileName, lower);
  Pal_strcat(fileName, ".dat");
  EStream *stream = nullptr;
  int error = openCMapFile(ctx, 1, fileName, &stream);
  // A binary file that exists but is faulty fails the load; the text directory is tried only when
  // the binary file could not be opened.
  if (error == 0) error = readBinary(ctx, info, stream, chain, out);
  else if (error != Error_OutOfMemory) {
    error = openCMapFile(ctx, 0, fileName, &stream);
    if (error == 0) error = loadText(ctx, info, stream, chain, out);
    else if (error != Error_OutOfMemory) {
      int kind = predefinedKind(name);
      if (kind == 0) error = Error_CMap_Unknown;
      else {
        Font_CMap *cm = (Font_CMap *)Pal_Mem_calloc(1, sizeof(Font_CMap));
        error = cm ? 0 : Error_OutOfMemory;
        if (cm) {
          // Such a CMap has no tables; its kind alone tells Font_CMap_toCharacterCode how to
          // convert.
          cm->kind = kind;
          if (info) error = Font_Charset_load(ctx, info->ordering, &cm->charset);
          if (error) Font_CMap_destroy(cm);
          else *out = cm;
        }
      }
    }
  }
  EStream_destroy(stream);
  // Must match the increment above, so the chain lists just the CMaps still being loaded.
  chain->depth--;
  return error;
}

} // namespace

int Font_CMap_load(Kelda_Context *ctx, const Font_CIDSystemInfo *cidSystemInfo, const char *name,
                   EStream *toUnicodeStream, Font_CMap **cmap) {
  Chain chain;
  chain.depth = 0;
  return loadNamed(ctx, cidSystemInfo, name, toUnicodeStream, &chain, cmap);
}

int Font_CMap_loadFromEStream(Kelda_Context *ctx, const Font_CIDSystemInfo *cidSystemInfo, EStream *stream,
                              Font_CMap **cmap) {
  *cmap = nullptr;
  // The stream has no name to enter, so the chain starts empty and the check for loops covers its
  // parents only.
  Chain chain;
  chain.depth = 0;
  return loadText(ctx, cidSystemInfo, stream, &chain, cmap);
}

// Writes a NUL-terminated array that the caller frees. Predefined kinds convert straight to
// Unicode and ignore codeMode; table CMaps go through CIDs, one unit for each code. Bytes that
// cannot be matched end the conversion early without an error.
int Font_CMap_toCharacterCode(const Font_CMap *cmap, int codeMode, const uint8_t *bytes, size_t length,
                              uint16_t **codes, Kelda_Context *converterContext) {
  *codes = nullptr;
  if (cmap->kind >= Uconv_Encoding_Cp949 && cmap->kind <= Uconv_Encoding_Gb)
    return Uconv_toUnicodeN(bytes, length, codes, cmap->kind, converterContext);
  if (cmap->kind == Font_CMap_Kind_Ucs2) {
    uint16_t *out = (uint16_t *)Pal_Mem_malloc((length / 2 + 1) * sizeof(uint16_t));
    if (out == nullptr) return Error_OutOfMemory;
    size_t n = 0;
    // An odd last byte is dropped: 5 bytes give 2 units.
    for (size_t i = 0; i + 1 < length; i += 2) out[n++] = (uint16_t)(bytes[i] << 8 | bytes[i + 1]);
    out[n] = 0;
    *codes = out;
    return 0;
  }
  // Every code takes at least one byte.
  uint16_t *out = (uint16_t *)Pal_Mem_malloc((length + 1) * sizeof(uint16_t));
  if (out == nullptr) return Error_OutOfMemory;
  size_t n = 0, next = 0;
  // Holds the next six bytes, padded with zeros near the end of the input; real counts those that
  // came from the input.
  uint8_t window[6] = {0};
  int real = 0;
  while (real < 6 && next < length) window[real++] = bytes[next++];
  while (real > 0) {
    uint32_t cid = 0;
    int matched = 0;
    lookup(cmap, window, &cid, &matched);
    // A length of 0 would make no progress, and one above real would take padding for input. With
    // an identity CMap the bytes 00 41 00 give one unit, and the lone last byte is left out.
    if (matched == 0 || matched > real) break;
    uint16_t unit;
    if (codeMode == Font_CMap_CodeMode_Unicode) {
      if (cmap->charset) {
        // CIDs from long ranges can pass 16 bits, so the index is capped; an entry of 0 becomes
        // U+FFFD and does not look like the end of the array.
        unit = cmap->charset->table[cid > 0xFFFE ? 0xFFFE : cid];
        if (unit == 0) unit = 0xFFFD;
      } else unit = (uint16_t)cid;
    } else unit = cid >= 0xFFFE ? 0xFFFF : (uint16_t)(cid + 1);
    out[n++] = unit;
    memmove(window, window + matched, (size_t)(6 - matched));
    // Clears the vacated places; otherwise old bytes could match as part of a code once the input
    // has run out.
    memset(window + 6 - matched, 0, (size_t)matched);
    real -= matched;
    while (real < 6 && next < length) window[real++] = bytes[next++];
  }
  out[n] = 0;
  *codes = out;
  return 0;
}

// The charset still belongs to the CMap and goes away with it; use Font_Charset_copy for one that
// must live longer.
Font_Charset *Font_CMap_getCharset(const Font_CMap *cmap) { return cmap ? cmap->charset : nullptr; }

void Font_CMap_destroy(Font_CMap *cmap) {
  while (cmap) {
    // Read before cmap is freed. Each CMap owns its parent, so the loop releases the whole chain.
    Font_CMap *parent = cmap->parent;
    Pal_Mem_free(cmap->charset);
    Pal_Mem_free(cmap->oneByte);
    Pal_Mem_free(cmap->twoByte);
    Pal_Mem_free(cmap->ranges);
    Pal_Mem_free(cmap->usecmap);
    Pal_Mem_free(cmap);
    cmap = parent;
  }
}

// Success does not imply a charset: *charset stays null for an unknown ordering or an unreadable
// file, so callers have to test the pointer.
int Font_Charset_load(Kelda_Context *ctx, const char *ordering, Font_Charset **charset) {
  *charset = nullptr;
  return loadCharsetFile(ctx, ordering, charset);
}

int Font_Charset_loadFromEStream(EStream *stream, Font_Charset **charset) {
  *charset = nullptr;
  // No zeroing is needed, because parseCharsetText fills the table before it reads a token. Unlike
  // Font_Charset_load, this function reports a parsing error to its caller.
  Font_Charset *cs = (Font_Charset *)Pal_Mem_malloc(sizeof(Font_Charset));
  if (cs == nullptr) return Error_OutOfMemory;
  int error = parseCharsetText(stream, cs);
  if (error) {
    Pal_Mem_free(cs);
    return error;
  }
  *charset = cs;
  return 0;
}

uint16_t Font_Charset_toUnicode(const Font_Charset *charset, uint32_t code) {
  // Undoes the CID + 1 that Font_CMap_toCharacterCode writes outside Unicode mode: code 1 reads
  // entry 0, and 0xFFFF reads entry 0xFFFE. Code 0 wraps to 0xFFFF. Without a charset the CID
  // itself is the result.
  uint32_t i = (code - 1) & 0xFFFF;
  return charset ? charset->table[i] : (uint16_t)i;
}

int Font_Charset_copy(Font_Charset **copy, const Font_Charset *charset) {
  *copy = nullptr;
  // Copying nothing succeeds and leaves *copy null.
  if (charset == nullptr) return 0;
  Font_Charset *cs = (Font_Charset *)Pal_Mem_malloc(sizeof(Font_Charset));
  if (cs == nullptr) return Error_OutOfMemory;
  memcpy(cs, charset, sizeof(Font_Charset));
  *copy = cs;
  return 0;
}

void Font_Charset_destroy(Font_Charset *charset) { Pal_Mem_free(charset); }
